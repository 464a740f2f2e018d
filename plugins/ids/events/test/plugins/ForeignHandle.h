// A stand-in for the algorithm handles of other plug-ins: the 928-byte handle table whose entries
// at 520, 640, 672 and 688 answer canned result lists written into the caller's result memory.
#pragma once

#include <string>
#include <vector>

#include "plugins/ids/events/RejudgeForeign.h"

namespace rjtest {

struct ForeignHandle {
    ForeignHandle();
    ivs_handle_t table{};
    int32_t mem_size = 4096;  // what GetResultMemInfo / GetFrameResultMemInfo answer
    std::vector<std::pair<int32_t, float>> records;  // comparison records: database id, similarity
    // Comparison records per call in turn (the k-th comparison gets answers[k]); records when
    // empty.
    std::vector<std::vector<std::pair<int32_t, float>>> answers;
    std::string verdict;         // classifier text (item 132); empty: a feature item (44)
    bool point_outside = false;  // the result list points past the result memory
    int32_t calls = 0;
    int32_t mem_calls = 0;               // result-memory size questions
    int32_t mem_rc = 0, process_rc = 0;  // a negative one fails the result-memory / process call
    int32_t in_alg_result_nr = -1;       // what the last process call's per-frame record listed
    // What the last process call was handed: the per-frame record's size, type and object count,
    // its result-memory record, the classifier's feature-input block 0 and the feature pointer it
    // lists, and the extraction's VLM input (size word, kind) with its polygon (x, y per point).
    uint32_t cfg_size = 0;
    int32_t cfg_type = 0, cfg_obj_nr = -1;
    ForeignMemInfo mem_seen{};
    std::vector<uint8_t> feature_input;
    const void* feature_seen = nullptr;
    const void* feature_item = nullptr;  // the feature item the last extraction wrote
    int32_t vlm_size = 0, vlm_kind = 0;
    std::vector<int16_t> polygon;
    std::vector<float> feature = std::vector<float>(16, 0.5f);
};

}  // namespace rjtest
