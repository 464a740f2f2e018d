// Debug tables of a running graph: node scheduling, input queues, operator profiles and the inputs
// operators did not find; and the relay of console words to the executors. Values are read while
// frames flow: each one is consistent on its own, a row may mix moments.
#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/CalculatorNode.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/StreamOutput.h"
#include "plugins/ids/pipeline/TableUtil.h"

namespace zvpipe {
namespace {

constexpr int kTableLevel = 3;

// Two console commands must not interleave their executor reports.
std::mutex& ExecutorsDebugMutex() {
    static std::mutex m;
    return m;
}

// Appends a report line (the writer ends it); with a limit the file starts anew once the line would
// reach it.
int AppendReport(const std::string& path, const std::string& line, int32_t limit_kb) {
    if (limit_kb <= 0) return TextDumpToEndOfFile(path, line, false);
    return DumpWithSizeLimit(path, line, static_cast<uint64_t>(limit_kb), false);
}

int64_t Signed(uint64_t v) {
    return static_cast<int64_t>(v);
}

Status Printed(TableUtil& table, const std::string& path) {
    table.Print(kTableLevel);
    if (!table.written()) return Status(kInternal, " write failed: " + path);
    return Status();
}

}  // namespace

Status CalculatorGraph::ExecutorsDebug(int argc, const char* const* argv) {
    std::lock_guard<std::mutex> lock(ExecutorsDebugMutex());
    for (const auto& entry : executors_) {
        ZVPIPE_LOG(DEBUG) << "ThreadPool:" << (entry.first.empty() ? "default" : entry.first);
        if (!entry.second) {
            ZVPIPE_LOG(DEBUG) << "This ThreadPool did not been created! ";
            continue;
        }
        ZVPIPE_RETURN_IF_ERROR(entry.second->Debug(argc, argv));
    }
    return Status();
}

Status CalculatorGraph::PrintTaskInfo(const std::string& path, int32_t limit_kb) {
    std::vector<ScheduleCounters> counters;
    counters.reserve(nodes_.size());
    for (const auto& node : nodes_) {
        const InputStreamHandler* handler = node->GetInputStreamHandler();
        counters.push_back(handler ? handler->Counters() : ScheduleCounters());
    }
    TableUtil table(path, limit_kb);
    table.SetTitle("ThreadPool scheduler information");
    table.SetHeader("id", "Op Name", "Cb Cnt", "Not Ready", "Ready", "PacketCnt", "ScheduleCnt",
                    "MaxFrameSize", "MinFrameSize");
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const ScheduleCounters& c = counters[i];
        table.AddRow(static_cast<int32_t>(i), nodes_[i]->Name(), Signed(c.callback_count),
                     Signed(c.not_ready_count), Signed(c.ready_count), Signed(c.wait_count),
                     Signed(c.schedule_count), c.max_frame_size, c.min_frame_size);
    }
    return Printed(table, path);
}

Status CalculatorGraph::PrintInputSteamQueInfo(const std::string& path, int32_t limit_kb) {
    std::vector<std::pair<std::string, std::vector<uint64_t>>> queues;
    std::map<std::string, std::vector<uint64_t>> counts;
    for (const auto& node : nodes_) {
        const InputStreamHandler* handler = node->GetInputStreamHandler();
        if (!handler) continue;
        for (auto& q : handler->QueueSizeInfo()) queues.push_back(std::move(q));
    }
    for (const auto& node : nodes_) {
        const InputStreamHandler* handler = node->GetInputStreamHandler();
        if (!handler) continue;
        for (auto& c : handler->PacketCountInfo()) counts.emplace(c.first, std::move(c.second));
    }
    TableUtil table(path, limit_kb);
    table.SetTitle("Input Que Information");
    table.SetHeader("id", "Op Name", "MaxSize", "CurSize", "Recv", "Process", "Bypass", "Discard");
    for (size_t i = 0; i < queues.size(); ++i) {
        // The handler packs the current size above the limit.
        const uint64_t packed = queues[i].second.empty() ? 0 : queues[i].second[0];
        const int32_t max_size = static_cast<int32_t>(static_cast<uint32_t>(packed));
        const int32_t cur_size = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
        // Counters in the manager's order: received, bypassed, discarded, processed.
        std::vector<uint64_t> c(4, 0);
        auto it = counts.find(queues[i].first);
        if (it != counts.end())
            for (size_t k = 0; k < 4 && k < it->second.size(); ++k) c[k] = it->second[k];
        table.AddRow(static_cast<int32_t>(i), queues[i].first, max_size, cur_size, Signed(c[0]),
                     Signed(c[3]), Signed(c[1]), Signed(c[2]));
    }
    return Printed(table, path);
}

Status CalculatorGraph::PrintOpProfiler(const std::string& path, int32_t limit_kb) {
    std::vector<std::pair<std::string, std::vector<int64_t>>> rows;
    for (const auto& node : nodes_) {
        std::vector<int64_t> data;
        node->GetProfilerData(&data).IgnoreError();
        if (data.size() >= 6) rows.emplace_back(node->Name(), std::move(data));
    }
    if (rows.empty()) return Status();
    TableUtil table(path, limit_kb);
    table.SetTitle("Profiler Info");
    table.SetHeader("id", "Op Name", "TotalNum", "TotalTime", "Avg(us)", "Max(us)", "Min(us)",
                    "Throughout(fps)");
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<int64_t>& p = rows[i].second;
        table.AddRow(static_cast<int32_t>(i), rows[i].first, p[4], p[5], p[0], p[1], p[2], p[3]);
    }
    return Printed(table, path);
}

Status CalculatorGraph::PrintOpInputCheckFailInfo(const std::string& path, int32_t limit_kb) {
    std::vector<std::pair<std::string, std::unordered_map<std::string, int32_t>>> nodes;
    for (const auto& node : nodes_) {
        std::unordered_map<std::string, int32_t> fails;
        node->GetInputCheckFailInfo(&fails).IgnoreError();
        if (!fails.empty()) nodes.emplace_back(node->Name(), std::move(fails));
    }
    if (nodes.empty()) return Status();
    TableUtil table(path, limit_kb);
    table.SetHeader("Id", "Op Name", "NotFindInput", "Cnt");
    int32_t id = 0;
    for (const auto& n : nodes)
        for (const auto& f : n.second) table.AddRow(id++, n.first, f.first, f.second);
    return Printed(table, path);
}

void CalculatorGraph::PrintStreamRemainQueInfo(const std::string& path, int32_t limit_kb) {
    for (const auto& node : nodes_)
        if (const InputStreamHandler* handler = node->GetInputStreamHandler())
            handler->PrintRemainQueue(path, limit_kb);
}

void CalculatorGraph::PrintStreamShardQueueInfo(const std::string& path, int32_t limit_kb) {
    for (const auto& node : nodes_)
        if (InputStreamHandler* handler = node->GetInputStreamHandler())
            handler->PrintShardQueue(path, limit_kb);
}

// One line per request: the operators' run and creation times, keys in ascending order.
Status CalculatorGraph::SavePerformanceReport(const std::string& dir, const std::string& graph_name,
                                              int32_t limit_kb) {
    nlohmann::json report;
    report["pstContainerObj"] = graph_name;
    report["Alg_Values"] = nlohmann::json::array();
    for (const auto& node : nodes_) {
        auto* op = dynamic_cast<CustomizeOp*>(node->GetCalculator());
        if (!op) continue;
        std::vector<int64_t> create, prof;
        op->GetAlgCreateInfo(&create).IgnoreError();
        op->GetProfilerData(&prof).IgnoreError();
        if (create.size() < 2 || prof.size() < 7) continue;
        auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
        nlohmann::json entry;
        entry["Run_algName"] = node->Name();
        entry["Run_cameraId"] = i32(prof[6]);
        entry["Run_minTimeMs"] = i32(prof[2]);
        entry["Run_maxTimeMs"] = i32(prof[1]);
        entry["Run_avgTimeMs"] = i32(prof[0]);
        entry["Alg_fps"] = i32(prof[3]);
        entry["Create_algName"] = node->Name();
        entry["Create_cameraId"] = i32(create[0]);
        entry["Create_createTimeMs"] = i32(create[1]);
        report["Alg_Values"].push_back(std::move(entry));
    }
    // No operator with both records: nothing is written.
    if (report["Alg_Values"].empty()) return Status();
    const std::string path = dir + "/Alg_Time.json";
    // The directory is the operator's to make: a report into a missing one is lost, and the
    // command says so.
    if (AppendReport(path, report.dump(-1, ' ', false), limit_kb) != 0)
        return Status(kInternal, " write failed: " + path);
    return Status();
}

Status CalculatorGraph::SetNodeInfoInterval(int32_t interval_ms) {
    {
        std::lock_guard<std::mutex> lock(sample_mutex_);
        profiler_interval_ms_.store(interval_ms);
    }
    sample_cv_.notify_all();
    return Status();
}

void CalculatorGraph::StopNodeInfos() {
    {
        std::lock_guard<std::mutex> lock(sample_mutex_);
        profiler_enabled_ = false;
    }
    sample_cv_.notify_all();
}

Status CalculatorGraph::SampleNodeInfos(const std::string& prefix, const std::string& graph_name,
                                        int32_t interval_ms, int32_t limit_kb) {
    // The pacing interval is the one the console set before the thread started (or changed
    // since): storing the start value here could undo a change made while the thread starts.
    // Samples go to the prefix with ".json" added, whatever the prefix ends in.
    const std::string file = prefix + ".json";
    std::unique_lock<std::mutex> lock(sample_mutex_);
    while (profiler_enabled_.load()) {
        // Sleeps until one interval has passed since the last sample (or since profiling went
        // on); switching profiling off wakes it at once. An interval below 1 ms paces as 1 ms,
        // so the sampler never spins.
        bool due = false;
        while (profiler_enabled_.load()) {
            profiler_check_time_ = std::chrono::steady_clock::now();
            const auto next = profiler_start_time_ + std::chrono::milliseconds(std::max<int32_t>(
                                                         1, profiler_interval_ms_.load()));
            if (profiler_check_time_ >= next) {
                due = true;
                break;
            }
            sample_cv_.wait_until(lock, next);
        }
        if (!due) break;
        profiler_start_time_ = profiler_check_time_;
        lock.unlock();
        nlohmann::json report;
        report["graph_name"] = graph_name;
        report["record_time_interval"] = interval_ms;
        report["node_info"] = nlohmann::json::array();
        uint64_t stamp = 0;
        for (const auto& node : nodes_) {
            std::vector<int64_t> prof;
            node->GetProfilerData(&prof).IgnoreError();
            if (prof.size() < 11) continue;
            nlohmann::json entry;
            entry["node_name"] = node->Name();
            entry["ave_time"] = static_cast<uint32_t>(prof[0]);
            entry["camera_id"] = static_cast<int32_t>(prof[6]);
            entry["frame_id"] = static_cast<int32_t>(prof[7]);
            entry["runned_cnt"] = static_cast<int32_t>(prof[10]);
            entry["run_status"] = prof[9] != 0 ? "running" : "idle";
            stamp = static_cast<uint64_t>(prof[8]);
            report["node_info"].push_back(std::move(entry));
        }
        // Nothing has run yet, or nothing is timed: the sampler ends.
        if (report["node_info"].empty()) return Status();
        report["time_stamp"] = stamp;
        if (AppendReport(file, report.dump(-1, ' ', false), limit_kb) != 0)
            ZVPIPE_LOG(WARN) << "node info write failed: " << file;
        lock.lock();
    }
    return Status();
}

}  // namespace zvpipe
