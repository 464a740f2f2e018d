/*
 * Records when packets pass named points in the pipeline and prints those times as a table. Trace
 * points live in the OperatorIO payload, under its mutex, so all copies of a packet add to the
 * same record. PrintPacketTrace copies the points out, sorts them by time and writes the table
 * under the profiler's mutex. Nothing is recorded unless time_en is set, and printing needs
 * time_print as well.
 */
#include "plugins/ids/pipeline/Profiler.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "plugins/ids/pipeline/TableUtil.h"

namespace zvpipe {
namespace {

// In static storage and never destroyed: trace calls may still run on worker threads while the
// process exits. It holds nothing on the heap but the name of a file that timing prints go to, so
// unloading the library leaves nothing behind.
Profiler& Instance() {
    // Raw storage with placement new means that no destructor is registered for process exit.
    alignas(Profiler) static unsigned char storage[sizeof(Profiler)];
    static Profiler* p = new (storage) Profiler();
    return *p;
}

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::shared_ptr<Profiler> Profiler::Get() {
    // Owns nothing: the profiler is never freed.
    return std::shared_ptr<Profiler>(std::shared_ptr<Profiler>(), &Instance());
}

bool Profiler::TimeEnabled() {
    return Instance().time_en.load(std::memory_order_relaxed);
}

void Profiler::SetTimePrint(bool enable, int32_t new_epoch, const std::string& file, int32_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    time_print.store(enable);
    // Kept at 1 or more because PrintPacketTrace divides by it.
    epoch.store(new_epoch >= 1 ? new_epoch : 1);
    if (!enable) {
        epoch.store(1);
        print_count.store(0);
    }
    if (file.empty())
        std::string().swap(full_path_log_file);
    else
        full_path_log_file = file;
    log_file_size = size;
}

void Packet::AddTracePoint(const std::string& name, int32_t value) {
    // The payload test comes before Get, which is fatal on an empty packet.
    if (!Profiler::TimeEnabled() || !HasPayload()) return;
    OperatorIO& io = Get();
    std::lock_guard<std::mutex> lock(io.mutex);
    // A name that was already recorded is overwritten, so the latest pass counts.
    TracePoint& tp = io.trace[name];
    tp.tid = static_cast<int32_t>(::syscall(SYS_gettid));
    tp.value = value;
    tp.tick = MonotonicNs();
}

void AddPacketTracePoint(const Packet& packet, const std::string& name, int32_t value) {
    if (!Profiler::TimeEnabled()) return;
    // The caller's packet is const, so a copy does the work; the point still lands in the shared
    // payload.
    Packet copy(packet);
    copy.AddTracePoint(name, value);
}

std::string PrintPacketTrace(const Packet& packet) {
    std::shared_ptr<Profiler> prof = Profiler::Get();
    if (!prof->time_en.load() || !prof->time_print.load() || !packet.HasPayload()) return {};
    const int32_t count = prof->print_count.fetch_add(1) + 1;
    const int32_t epoch = std::max<int32_t>(prof->epoch.load(), 1);
    // Prints every epoch-th call. With an epoch of 5, calls 5 and 10 print and call 12 does not.
    if (count % epoch != 0) return {};
    struct Point {
        std::string name;
        TracePoint tp;
    };
    std::vector<Point> points;
    {
        OperatorIO& io = packet.Get();
        std::lock_guard<std::mutex> lock(io.mutex);
        // Copied under the payload's mutex, which is released before the profiler's mutex is
        // taken, so the two are never held together here.
        for (const auto& kv : io.trace) points.push_back({kv.first, kv.second});
    }
    if (points.empty()) return {};
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.tp.tick < b.tp.tick; });
    // Delays count from "pipe_in"; without that point the base stays 0. With a base of 5000000 ns,
    // a tick of 17500000 shows as 12 ms, the fraction being cut off.
    int64_t base = 0;
    for (const auto& p : points)
        if (p.name == "pipe_in") base = p.tp.tick;
    std::lock_guard<std::mutex> lock(prof->mutex);
    TableUtil table(prof->full_path_log_file, prof->log_file_size);
    table.SetTitle("TimeStamp with frame");
    table.SetHeader("id", "Op type", "Tid", "camera_id", "frame_id", "TimePoint(tick)", "Delay_ms",
                    "QueSize");
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        // The value column is filled for queue entry points and left blank for others.
        const bool queue = p.name.find("_inQ_in") != std::string::npos;
        table.AddRow(static_cast<uint64_t>(i), p.name, static_cast<uint32_t>(p.tp.tid),
                     packet.camera_id(), static_cast<int32_t>(packet.frame_id()), p.tp.tick,
                     (p.tp.tick - base) / 1000000,
                     queue ? std::to_string(p.tp.value) : std::string(" "));
    }
    return table.Print();
}

}  // namespace zvpipe
