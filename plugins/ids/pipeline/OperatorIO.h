// The payload of every pipeline packet: one camera frame and its metadata, or an operator's
// results. Many packets share one record; its mutex guards the item lists and the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zvpipe {

struct io_ref_s;

// One named item of a payload; the data is owned by whoever produced it.
struct MetaBufEntry {
    std::string name;
    std::shared_ptr<void> data;
};

// A checkpoint a packet passed: recording thread, the caller's number, monotonic ns.
struct TracePoint {
    int32_t tid = 0;
    int32_t value = 0;
    int64_t tick = 0;
};

struct OperatorIO {
    int32_t camera_id = 0;
    int32_t frame_id = 0;
    int64_t pts = 0;
    mutable std::mutex mutex;
    // Named inputs of the frame; operators append their results to `outputs`, whose positions a
    // packet's output indices name.
    std::vector<MetaBufEntry> inputs;
    std::vector<MetaBufEntry> outputs;
    std::set<std::string> bypass_op_types;
    std::unordered_map<std::string, TracePoint> trace;
    // Set by data input to the input's reference record; released with the payload.
    std::shared_ptr<io_ref_s> io_ref;

    OperatorIO() = default;
    // Duplicating a record copies its items and its trace; the copy gets a mutex of its own.
    OperatorIO(const OperatorIO& other);
    OperatorIO& operator=(const OperatorIO& other);
};

}  // namespace zvpipe
