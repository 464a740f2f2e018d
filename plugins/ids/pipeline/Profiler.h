// Time points of packets on their way through the graph, and the trace table printed when a packet
// leaves. Recording and printing are switched by the console; off, a trace call is one flag test.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/ids/pipeline/Packet.h"

namespace zvpipe {

class Profiler {
public:
    // The process-wide profiler, made on first use; holders keep it alive.
    static std::shared_ptr<Profiler> Get();
    // Only a flag read: the switches are atomic.
    static bool TimeEnabled();

    void SetTimePrint(bool enable, int32_t epoch, const std::string& file, int32_t size);
    void SetTimeEnable(bool enable) { time_en.store(enable); }

    std::mutex mutex;
    std::atomic<bool> time_en{false};
    std::atomic<bool> time_print{false};
    std::atomic<int32_t> epoch{100};
    std::atomic<int32_t> print_count{0};
    std::string full_path_log_file;
    int32_t log_file_size = 0;
};

void AddPacketTracePoint(const Packet& packet, const std::string& name, int32_t value);
// Prints the packet's trace table when a print is due; returns the text printed (empty when none).
std::string PrintPacketTrace(const Packet& packet);

}  // namespace zvpipe
