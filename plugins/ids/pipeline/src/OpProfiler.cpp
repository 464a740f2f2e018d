/*
 * Measures how long an operator takes per frame and counts its calls and its missing inputs.
 * Update takes in each measured run, keeping figures for the current epoch beside running totals,
 * and Enable sets the epoch length and the report file. EpochSummary returns the last closed
 * epoch, GetProfilerData the running figures. Three mutexes split the state: one for the timing
 * data, one for the input failures and one for the call counters, so these groups do not block
 * each other.
 */
#include "plugins/ids/pipeline/OpProfiler.h"

#include <chrono>
#include <cstdio>

#include "plugins/ids/pipeline/ConsoleFile.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TableUtil.h"

namespace zvpipe {

OpProfiler::OpProfiler(const std::string& op_name) : op_name_(op_name) {}

// The steady clock does not jump when the system time is changed, so differences between two
// readings stay meaningful. The value is no calendar time.
int64_t OpProfiler::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The integer division drops the fraction before the cast: 2.9 seconds count as 2. Takes no lock,
// because its callers already hold data_mutex_.
int64_t OpProfiler::Seconds() const {
    return static_cast<int64_t>(static_cast<float>((last_time_ - start_time_) / 1000000000));
}

// Uses whole seconds too, so 50 frames in 1.9 seconds give 50. Below one full second the result is
// 0, which also avoids a division by zero. The caller holds data_mutex_.
int64_t OpProfiler::FramesPerSecond() const {
    const float seconds = static_cast<float>((last_time_ - start_time_) / 1000000000);
    return seconds == 0.0f ? 0 : static_cast<int64_t>(static_cast<float>(frames_) / seconds);
}

// The first call sets the clock and later ones change nothing.
void OpProfiler::MarkStarted() {
    std::lock_guard<std::mutex> lock(data_mutex_);
    if (started_) return;
    start_time_ = last_time_ = NowNs();
    started_ = true;
}

void OpProfiler::Update(int64_t duration_us, uint64_t frames, int64_t camera_id, int64_t frame_id,
                        uint64_t time_stamp) {
    std::lock_guard<std::mutex> lock(data_mutex_);
    // The overall frame count and the last ids are kept even while profiling is off; everything
    // below needs enable_.
    all_frames_ += static_cast<int64_t>(frames);
    last_camera_id_ = camera_id;
    last_frame_id_ = frame_id;
    last_time_stamp_ = time_stamp;
    if (!enable_) return;
    if (epoch_ <= 0) {
        ZVPIPE_LOG(ERROR)
            << "the value of epoch_ must >=1, please check debug params of profiler_en";
        return;
    }
    // An epoch is closed by the update after the one that filled it. With epoch_ 100 and 30 frames
    // per call, count_ reaches 120 on the fourth call; the fifth closes the epoch, averages over
    // 120 frames and then counts its own 30 into the next one.
    if (count_ != 0 && count_ >= static_cast<uint64_t>(epoch_)) {
        if (print_each_epoch_) PrintEpochTable();
        // Average, maximum and minimum belong to the closed epoch, while the rate, the frame count
        // and the seconds run from the last start of the clock.
        epoch_summary_ = {static_cast<int64_t>(static_cast<uint64_t>(epoch_total_us_) / count_),
                          max_,
                          min_,
                          FramesPerSecond(),
                          static_cast<int64_t>(frames_),
                          Seconds()};
        count_ = 0;
        epoch_total_us_ = 0;
        // Opposite extremes, so that the first sample of the new epoch replaces both.
        max_ = std::numeric_limits<int64_t>::min();
        min_ = std::numeric_limits<int64_t>::max();
    }
    // Guards the division below. A call with no frames may still have closed an epoch above.
    if (frames == 0) {
        ZVPIPE_LOG(ERROR) << "duration: " << duration_us << " cnt:" << frames
                          << " count_: " << count_ << " max_" << max_;
        return;
    }
    // A run over a batch is spread evenly: 1000 us for 4 frames counts as 250 us per frame in the
    // extremes.
    const int64_t per_frame = duration_us / static_cast<int64_t>(frames);
    if (per_frame > max_) max_ = per_frame;
    if (per_frame > total_max_) total_max_ = per_frame;
    if (per_frame < min_) min_ = per_frame;
    if (per_frame < total_min_) total_min_ = per_frame;
    count_ += frames;
    frames_ += frames;
    epoch_total_us_ += duration_us;
    total_us_ += duration_us;
    busy_.store(false);
    last_time_ = NowNs();
}

// Update calls this with data_mutex_ held, so it reads the fields directly and must not call a
// getter that locks that mutex.
void OpProfiler::PrintEpochTable() {
    TableUtil table(report_file_, report_file_size_);
    table.SetTitle("op: " + op_name_ + " epoch:" + std::to_string(epoch_) +
                   " total frame:" + std::to_string(all_frames_) + " frame, consume informaion");
    table.SetHeader("Op Name", "Avg(us)", "Max(us)", "Min(us)", "Throughout(fps)");
    int64_t avg = 0, max = max_, min = min_;
    if (!epoch_summary_.empty()) {
        avg = epoch_summary_[0];
        max = epoch_summary_[1];
        min = epoch_summary_[2];
    } else if (count_ != 0) {
        avg = static_cast<int64_t>(static_cast<uint64_t>(epoch_total_us_) / count_);
    }
    const float seconds = static_cast<float>((last_time_ - start_time_) / 1000000000);
    char fps[64];
    std::snprintf(
        fps, sizeof(fps), "%f",
        seconds == 0.0f ? 0.0 : static_cast<double>(static_cast<float>(frames_) / seconds));
    table.AddRow(op_name_, avg, max, min, std::string(fps));
    table.Print();
}

Status OpProfiler::Enable(bool enable, int32_t epoch, bool print_each_epoch,
                          const std::string& report_file, int32_t report_file_size) {
    std::string file;
    // The path is checked before anything changes, so a refused file leaves the current settings
    // in force.
    if (!ConsoleDumpFile(report_file, &file))
        return Status(kInvalidArgument, "report file outside the dump directory: " + report_file);
    std::lock_guard<std::mutex> lock(data_mutex_);
    enable_ = enable;
    epoch_ = epoch;
    print_each_epoch_ = print_each_epoch;
    report_file_ = file;
    report_file_size_ = report_file_size;
    // The clock and the frame count restart together, since the rate is computed from both.
    start_time_ = last_time_ = NowNs();
    frames_ = 0;
    return Status();
}

// Empty until the first epoch has closed.
std::vector<int64_t> OpProfiler::EpochSummary() const {
    std::lock_guard<std::mutex> lock(data_mutex_);
    return epoch_summary_;
}

// With no frames measured, out is emptied. Otherwise the values are appended to what out already
// holds, so pass an empty vector to find them at fixed positions: average first, then maximum and
// minimum, overall frame count last.
Status OpProfiler::GetProfilerData(std::vector<int64_t>* out) const {
    std::lock_guard<std::mutex> lock(data_mutex_);
    if (frames_ == 0) {
        out->clear();
        return Status();
    }
    out->push_back(static_cast<int64_t>(static_cast<uint64_t>(total_us_) / frames_));
    out->push_back(total_max_);
    out->push_back(total_min_);
    out->push_back(FramesPerSecond());
    out->push_back(static_cast<int64_t>(frames_));
    out->push_back(Seconds());
    out->push_back(last_camera_id_);
    out->push_back(last_frame_id_);
    out->push_back(static_cast<int64_t>(last_time_stamp_));
    out->push_back(busy_.load() ? 1 : 0);
    out->push_back(all_frames_);
    return Status();
}

Status OpProfiler::GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const {
    std::lock_guard<std::mutex> lock(input_check_mutex_);
    *out = input_check_fail_;
    return Status();
}

void OpProfiler::InputCheckFailOp(const std::string& input_name) {
    std::lock_guard<std::mutex> lock(input_check_mutex_);
    auto it = input_check_fail_.find(input_name);
    if (it != input_check_fail_.end()) {
        // After the first warning, a repeated miss is logged at counts 101, 201 and so on, which
        // keeps a permanently missing input from flooding the log.
        if (++it->second % 100 == 1)
            ZVPIPE_LOG(INFO) << "op_name_: " << op_name_
                             << "can not find input_name: " << input_name << " CNT: " << it->second;
        return;
    }
    input_check_fail_.emplace(input_name, 1);
    ZVPIPE_LOG(WARN) << "op_name_: " << op_name_ << "can not find input_name: " << input_name
                     << " the first time!";
}

// Enter and Leave count separately; a first count above the second means that a call of this api
// has not yet returned.
int32_t OpProfiler::Enter(const std::string& api) {
    std::lock_guard<std::mutex> lock(api_mutex_);
    return ++api_count_[api].first;
}

int32_t OpProfiler::Leave(const std::string& api) {
    std::lock_guard<std::mutex> lock(api_mutex_);
    return ++api_count_[api].second;
}

// The lookup adds a 0/0 entry for an unknown name.
std::pair<int32_t, int32_t> OpProfiler::ApiCount(const std::string& api) {
    std::lock_guard<std::mutex> lock(api_mutex_);
    return api_count_[api];
}

Status OpProfiler::PrintCallAlgApiCnt(const std::string& file, int32_t size_kb) {
    std::string path;
    if (!ConsoleDumpFile(file, &path))
        return Status(kInvalidArgument, "file outside the dump directory: " + file);
    TableUtil table(path, size_kb);
    table.SetTitle("Op Name: " + op_name_ + " call alg api info");
    table.SetHeader("Api Name", "enter Count", "leave Count");
    {
        // The lock covers just the reading of the counters, so Enter and Leave do not wait while
        // the table is printed. An api not called so far shows up as 0 and 0.
        std::lock_guard<std::mutex> lock(api_mutex_);
        for (const char* api : {"create", "control", "process", "destroy"}) {
            const auto& c = api_count_[api];
            table.AddRow(std::string(api), c.first, c.second);
        }
    }
    table.Print();
    return Status();
}

}  // namespace zvpipe
