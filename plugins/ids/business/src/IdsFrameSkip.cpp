#include "plugins/ids/business/IdsFrameSkip.h"

#include <algorithm>

#include "plugins/ids/business/IdsCommon.h"

namespace zvai {

void IdsFrameSkip::Init(const IdsBusinessCfg& cfg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_skip_op_conf.clear();
    for (const auto& [type, n] : cfg.skip_op_conf) {
        if (n > 0) m_skip_op_conf.emplace(type, n);
    }
    m_extract_frame = cfg.extract_frame;
    for (auto& e : m_extract_frame) {
        if (e.in_cnt < 1 || e.out_cnt < 1) {
            e.in_cnt = 1;
            e.out_cnt = 1;
        }
    }
    m_extract_policy = (cfg.extract_policy == 1 && !m_extract_frame.empty()) ? 1 : 0;
    for (const auto& [type, n] : m_skip_op_conf) {
        (void)n;
        m_frame_count[type].clear();
    }
}

void IdsFrameSkip::SetTheSkipOpType(zvpipe::OperatorIO& io) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [type, n] : m_skip_op_conf) {
        uint32_t& count = m_frame_count[type][io.camera_id];
        ++count;
        if (count % static_cast<uint32_t>(n) != 0) {
            io.bypass_op_types.insert(type);
            IDS_LOG(INFO) << "opType: " + type +
                                 " skip the current cam:" + std::to_string(io.camera_id) +
                                 " frameId:" + std::to_string(io.frame_id);
        } else {
            count = 0;
        }
    }
}

void IdsFrameSkip::BeginDistribution() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_distribute_input_count;
}

void IdsFrameSkip::UpdateSkipFrameCount(int32_t camera_id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_extract_frame) {
        for (const auto& type : e.op_types) ++m_frame_count[type][camera_id];
    }
}

void IdsFrameSkip::LogFrame(const char* what, const std::string& type, const zvpipe::OperatorIO& io,
                            uint32_t count) const {
    IDS_LOG(INFO) << what << type << ", camera_id =" << io.camera_id
                  << ", frame_id =" << io.frame_id << ", frame_cnt =" << count
                  << ", distribute_input_count =" << m_distribute_input_count;
}

void IdsFrameSkip::SkipFramePolicy1Impl(const std::vector<zvpipe::OperatorIO*>& ios) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t n = m_distribute_input_count;
    for (const auto& e : m_extract_frame) {
        for (const auto& type : e.op_types) {
            auto& counts = m_frame_count[type];
            if (n % static_cast<uint32_t>(e.in_cnt) != 0) {
                for (auto* io : ios) {
                    io->bypass_op_types.insert(type);
                    auto it = counts.find(io->camera_id);
                    LogFrame("Skip frame : opType =", type, *io,
                             it == counts.end() ? 0 : it->second);
                }
                continue;
            }
            std::vector<std::pair<int32_t, uint32_t>> pairs(counts.begin(), counts.end());
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            const size_t limit = std::min(static_cast<size_t>(e.out_cnt), pairs.size());
            for (size_t r = 0; r < pairs.size(); ++r) {
                for (auto* io : ios) {
                    if (io->camera_id != pairs[r].first) continue;
                    if (r < limit && pairs[r].second != 0) {
                        LogFrame("Process frame : opType =", type, *io, counts[io->camera_id]);
                        counts[io->camera_id] = 0;
                    } else {
                        io->bypass_op_types.insert(type);
                        LogFrame("Skip frame : opType =", type, *io, counts[io->camera_id]);
                    }
                }
            }
        }
    }
}

uint32_t IdsFrameSkip::DistributeInputCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_distribute_input_count;
}

uint32_t IdsFrameSkip::FrameCount(const std::string& op_type, int32_t camera_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto t = m_frame_count.find(op_type);
    if (t == m_frame_count.end()) return 0;
    auto c = t->second.find(camera_id);
    return c == t->second.end() ? 0 : c->second;
}

size_t IdsFrameSkip::CounterCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& [type, cams] : m_frame_count) {
        (void)type;
        n += cams.size();
    }
    return n;
}

}  // namespace zvai
