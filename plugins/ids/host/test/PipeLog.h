// What the stand-in of the pipeline front end records per pipe object, shared by the host's tests
// and benchmark.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/ZvPipe.h"

namespace hosttest {

// What the double of the front end saw and answers; one per pipe object.
struct PipeLog {
    std::vector<zvpipe::NodeCtrlParam> controls;  // type 10 records
    std::vector<int32_t> control_types;
    struct Reg {
        std::string name, usage;
        bool flag;
        bool has_handler;
    };
    std::vector<Reg> registrations;
    std::vector<std::pair<int32_t, bool>> frame_counts;
    std::vector<zvpipe::ZvPipe::InitParam> init_params;
    struct Batch {
        uint64_t id;
        uint32_t num, index;
    };
    std::vector<Batch> batches;  // of every packet put
    std::vector<zvpipe::NodeCtrlParam> node_controls;  // type 11 records
    std::vector<std::pair<zvpipe::OpCallbackKind, size_t>> callback_regs;
    std::vector<std::set<int32_t>> flushes;  // camera set of each flush
    std::set<int32_t> attached;
    std::vector<std::vector<std::string>> debug_words;  // what reached the pipeline console
    zvpipe::Status control_answer;
    zvpipe::Status register_answer;
    zvpipe::Status deinit_answer;
};
PipeLog& LogOf(const zvpipe::ZvPipe* pipe);
void ForgetPipe(const zvpipe::ZvPipe* pipe);
// Directory of the committed graph files (and their alg_conf.json).
std::string GraphDir();

}  // namespace hosttest
