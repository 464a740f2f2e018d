// Per-operator statistics: enter and leave counts of the operator's calls, per-frame processing
// times in epochs and overall, the last frame seen and the misses of expected input items.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

class OpProfiler {
public:
    explicit OpProfiler(const std::string& op_name);

    // One operator Process call: its duration (us) over the frames it took.
    void Update(int64_t duration_us, uint64_t frames, int64_t camera_id, int64_t frame_id,
                uint64_t time_stamp);
    // report_file: a dump-directory name from the console; refused outside it.
    Status Enable(bool enable, int32_t epoch, bool print_each_epoch, const std::string& report_file,
                  int32_t report_file_size);
    // Eleven values, or none before a counted frame.
    Status GetProfilerData(std::vector<int64_t>* out) const;
    Status GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const;
    // The call table; file: a dump-directory name from the console.
    Status PrintCallAlgApiCnt(const std::string& file, int32_t size_kb);
    void InputCheckFailOp(const std::string& input_name);

    // The call bracket's counters: the new enter (or leave) count of the API.
    int32_t Enter(const std::string& api);
    int32_t Leave(const std::string& api);
    std::pair<int32_t, int32_t> ApiCount(const std::string& api);

    void SetBusy() { busy_.store(true); }
    void MarkStarted();
    bool TracerEnabled() const { return tracer_enable_.load(); }
    void SetTracer(bool on) { tracer_enable_.store(on); }
    std::vector<int64_t> EpochSummary() const;

private:
    void PrintEpochTable();
    int64_t Seconds() const;
    int64_t FramesPerSecond() const;
    static int64_t NowNs();

    // The figures are written by the operator's thread and read by the console and the node-state
    // dump while frames flow.
    mutable std::mutex data_mutex_;
    bool started_ = false;
    std::mutex api_mutex_;
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> api_count_;
    std::string op_name_;
    bool enable_ = true;
    int32_t epoch_ = 1;
    uint64_t count_ = 0;
    int64_t epoch_total_us_ = 0;
    int64_t max_ = std::numeric_limits<int64_t>::min();
    int64_t min_ = std::numeric_limits<int64_t>::max();
    int64_t total_us_ = 0;
    int64_t total_max_ = std::numeric_limits<int64_t>::min();
    int64_t total_min_ = std::numeric_limits<int64_t>::max();
    int64_t last_camera_id_ = -1;
    int64_t last_frame_id_ = 0;
    uint64_t last_time_stamp_ = 0;
    std::atomic<bool> busy_{false};
    bool print_each_epoch_ = false;
    std::string report_file_;
    int32_t report_file_size_ = 0;
    std::vector<int64_t> epoch_summary_;
    std::unordered_map<std::string, int32_t> input_check_fail_;
    int64_t start_time_ = 0;
    int64_t last_time_ = 0;
    uint64_t frames_ = 0;
    int64_t all_frames_ = 0;
    std::atomic<bool> tracer_enable_{false};
    mutable std::mutex input_check_mutex_;
};

}  // namespace zvpipe
