// The results road: pipeline output packets queued, lent to the host by pointer and kept alive
// until released.
#include <cstring>

#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/Zvai.h"

namespace zvai {

void PacketRing::push_back(const zvpipe::Packet& p) {
    if (size_ == slots_.size()) {
        std::vector<zvpipe::Packet> bigger(slots_.empty() ? 64 : slots_.size() * 2);
        for (size_t i = 0; i < size_; ++i)
            bigger[i] = std::move(slots_[(head_ + i) & (slots_.size() - 1)]);
        slots_.swap(bigger);
        head_ = 0;
    }
    slots_[(head_ + size_) & (slots_.size() - 1)] = p;
    ++size_;
}

zvpipe::Packet PacketRing::pop_front() {
    zvpipe::Packet p = std::move(slots_[head_]);
    slots_[head_] = zvpipe::Packet();
    head_ = (head_ + 1) & (slots_.size() - 1);
    --size_;
    return p;
}

void PacketRing::clear() {
    while (size_) pop_front();
}

namespace {
size_t hashOf(void* key, size_t mask) {
    uint64_t x = reinterpret_cast<uintptr_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x) & mask;
}
}  // namespace

size_t LentMap::find(void* key) const {
    if (slots_.empty()) return SIZE_MAX;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(key, mask);; i = (i + 1) & mask) {
        if (slots_[i].key == key) return i;
        if (!slots_[i].key) return SIZE_MAX;
    }
}

void LentMap::grow() {
    std::vector<Slot> old(slots_.empty() ? 512 : slots_.size() * 2);
    old.swap(slots_);
    size_ = 0;
    for (Slot& s : old)
        if (s.key) insert(s.key, s.packet);
}

bool LentMap::insert(void* key, const zvpipe::Packet& packet) {
    if (find(key) != SIZE_MAX) return false;
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hashOf(key, mask);
    while (slots_[i].key) i = (i + 1) & mask;
    slots_[i].key = key;
    slots_[i].packet = packet;
    ++size_;
    return true;
}

bool LentMap::erase(void* key) {
    size_t i = find(key);
    if (i == SIZE_MAX) return false;
    const size_t mask = slots_.size() - 1;
    slots_[i].key = nullptr;
    slots_[i].packet = zvpipe::Packet();
    --size_;
    // Backward shift keeps every probe chain unbroken without tombstones.
    for (size_t j = (i + 1) & mask; slots_[j].key; j = (j + 1) & mask) {
        const size_t home = hashOf(slots_[j].key, mask);
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (between) continue;
        slots_[i].key = slots_[j].key;
        slots_[i].packet = std::move(slots_[j].packet);
        slots_[j].key = nullptr;
        slots_[j].packet = zvpipe::Packet();
        i = j;
    }
    return true;
}

void LentMap::clear() {
    for (Slot& s : slots_) {
        s.key = nullptr;
        s.packet = zvpipe::Packet();
    }
    size_ = 0;
}

void ZVAI::ResultCallback(std::shared_ptr<void> user, const zvpipe::Packet& packet) {
    auto* weak = static_cast<std::weak_ptr<ZVAI>*>(user.get());
    std::shared_ptr<ZVAI> self = weak ? weak->lock() : nullptr;
    if (!self) return;
    {
        std::lock_guard<std::mutex> lock(self->result_mutex_);
        if (!self->accepting_) {
            self->counters_.result_from_pipe_skip.fetch_add(1);
            ZVAI_LOG(WARN) << "AI handle has been destroy,pop ai result~";
            return;
        }
        const std::multiset<int32_t>& flushed = self->flushed_cameras_;
        if (!flushed.empty() && (flushed.count(-1) || flushed.count(packet.camera_id()))) {
            // Gone as if it had come before the flush emptied the queue: nothing to wake for.
            ZVAI_LOG(INFO) << "camera_id: " << packet.camera_id()
                           << " is being flushed, drop its result";
            return;
        }
        self->result_que_.push_back(packet);
        self->counters_.result_from_pipe.fetch_add(1);
    }
    std::unique_lock<std::mutex> policy(self->policy_mutex_);
    if (self->process_data_used_) {
        if (self->exec_mode_ == 0 && self->policy_sem_ &&
            ZVIVS_SDK_Osa_SemPost(self->policy_sem_) != 0)
            ZVAI_LOG(ERROR) << "ResultCallback SemPost failed!";
        return;
    }
    policy.unlock();
    if (self->processdone_cc_.sem && ZVIVS_SDK_Osa_SemPost(self->processdone_cc_.sem) != 0)
        ZVAI_LOG(ERROR) << "processdone_test ResultCallback SemPost failed!";
}

void ZVAI::PipeErrorCallback(std::shared_ptr<void> user, const std::string& message) {
    ZVAI_LOG(ERROR) << " Error: " << message;
    auto* weak = static_cast<std::weak_ptr<ZVAI>*>(user.get());
    std::shared_ptr<ZVAI> self = weak ? weak->lock() : nullptr;
    if (!self) return;
    self->pipe_failed_.store(true);
    std::lock_guard<std::mutex> policy(self->policy_mutex_);
    if (self->process_data_used_ && self->exec_mode_ == 0 && self->policy_sem_ &&
        ZVIVS_SDK_Osa_SemPost(self->policy_sem_) != 0)
        ZVAI_LOG(ERROR) << "PipeErrorCallback SemPost failed!";
}

int32_t ZVAI::GetResult(const char* key, int kind, uint32_t* count, void** results,
                        int32_t* all_taken) {
    ZVAI_LOG(INFO) << "ENTER GetResult";
    std::lock_guard<std::mutex> lock(result_mutex_);
    const size_t q = result_que_.size();
    const uint32_t w = *count;
    size_t n;
    if (w == 0) {
        n = q;
        *all_taken = 1;
    } else {
        n = std::min<size_t>(w, q);
        *all_taken = w >= q ? 1 : 0;
    }
    if (n == 0) {
        *count = 0;
        if (++empty_calls_[kind] > 1000) empty_calls_[kind] = 1;
        if (empty_calls_[kind] == 1) ZVAI_LOG(INFO) << "can not get result,result num is 0";
        return ZVAI_EFAIL;
    }
    uint32_t delivered = 0;
    for (size_t i = 0; i < n; ++i) {
        zvpipe::Packet packet = result_que_.pop_front();
        void* result = nullptr;
        if (packet.ValidateAsType().ok()) {
            zvpipe::OperatorIO& io = packet.Get();
            std::lock_guard<std::mutex> io_lock(io.mutex);
            for (size_t j = 0; j < io.outputs.size(); ++j) {
                if (io.outputs[j].name.find(key) == std::string::npos) continue;
                if (!packet.output_indices().count(static_cast<int32_t>(j))) continue;
                result = io.outputs[j].data.get();
                break;
            }
            if (alg_out_ && alg_out_->Enabled()) PrintResultAlgOut(io).IgnoreError();
        }
        if (!result) {
            // Fails this result alone: its packet goes, the rest of the batch is handed out.
            ZVAI_LOG(ERROR) << "Can't get result of " << key;
            ZVAI_LOG(ERROR) << "result[" << static_cast<int64_t>(i) << "] is nullptr!!";
            counters_.result_missing.fetch_add(1);
            continue;
        }
        results[delivered++] = result;
        std::lock_guard<std::mutex> lent_lock(lent_mutex_);
        counters_.result_to_app.fetch_add(1);
        lent_.insert(result, packet);
    }
    *count = delivered;
    if (delivered == 0) return ZVAI_EFAIL;
    return 0;
}

int32_t ZVAI::ReleaseResult(uint32_t count, void** results) {
    ZVAI_LOG(TRACE) << "ENTER ReleaseResult";
    if (count == 0) return 0;
    int32_t ret = 0;
    std::lock_guard<std::mutex> lock(lent_mutex_);
    for (uint32_t i = 0; i < count; ++i) {
        if (results && lent_.erase(results[i])) {
            counters_.release_from_app.fetch_add(1);
            continue;
        }
        counters_.result_release_invalid.fetch_add(1);
        ZVAI_LOG(ERROR) << " invalid result: " << (results ? results[i] : nullptr);
        ret = -1;
    }
    return ret;
}

zvpipe::Status ZVAI::ClearZvaiResultQue(int32_t camera_id) {
    std::lock_guard<std::mutex> lock(result_mutex_);
    if (camera_id == -1) {
        const size_t n = result_que_.size();
        result_que_.clear();
        ZVAI_LOG(INFO) << "clear " << static_cast<int64_t>(n) << " alg result in ZVAI success!";
    } else {
        result_que_.retain(
            [camera_id](const zvpipe::Packet& p) { return p.camera_id() != camera_id; });
    }
    return zvpipe::OkStatus;
}

void ZVAI::DropResultsOfFlush(int32_t camera_id, bool drop) {
    std::lock_guard<std::mutex> lock(result_mutex_);
    if (drop) {
        flushed_cameras_.insert(camera_id);
        return;
    }
    const auto it = flushed_cameras_.find(camera_id);
    if (it != flushed_cameras_.end()) flushed_cameras_.erase(it);
}

size_t ZVAI::QueuedResults() {
    std::lock_guard<std::mutex> lock(result_mutex_);
    return result_que_.size();
}

size_t ZVAI::LentResults() {
    std::lock_guard<std::mutex> lock(lent_mutex_);
    return lent_.size();
}

namespace {
int32_t getEntry(zvai_interface_tag* handle, const char* key, int kind, uint32_t* count,
                 void** results, int32_t* all_taken) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai || !count || !results || !all_taken) {
        ZVAI_LOG(ERROR) << "param error!";
        return ZVAI_EFAIL;
    }
    return ai->GetResult(key, kind, count, results, all_taken);
}
}  // namespace

int32_t GetZvaiResult(zvai_interface_tag* h, uint32_t* count, void** results, int32_t* all) {
    return getEntry(h, "zvai_result", 0, count, results, all);
}
int32_t GetDetectResult(zvai_interface_tag* h, uint32_t* count, void** results, int32_t* all) {
    return getEntry(h, "detect_result", 1, count, results, all);
}
int32_t GetCustomResult(zvai_interface_tag* h, uint32_t* count, void** results, int32_t* all) {
    return getEntry(h, "custom_result", 2, count, results, all);
}

int32_t ReleaseResult(zvai_interface_tag* handle, uint32_t count, void** results) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    return ai->ReleaseResult(count, results);
}

}  // namespace zvai
