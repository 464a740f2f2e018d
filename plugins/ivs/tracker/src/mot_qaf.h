// Quality assessment filter: faces among the tracker's minor output objects are scored by the
// network "qaf_face"; a face below 0.4 keeps its track but loses its detection for the frame.
#pragma once

#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

struct qaf_create_t {
    uint32_t size;  // 128
    uint32_t word;  // 20
    const void* platform;
    const char* model_path;
    zvivs_alg_mem_cfg_t* mem_cfg;
    uint64_t zero;
    int32_t is_mot_input;
    const char* model_key;
};

struct qaf_process_in_t {
    uint32_t size;
    uint32_t reserved;
    uint64_t reserved1;
    const void* image;  // zvivs_pic_t (version 1)
    mot_output_t* vds_mot_output;
};

int32_t QAF_Create(void** out, const void* create);
int32_t QAF_Control(void* handle, int32_t cmd, void* prm);
int32_t QAF_Process(void* handle, const void* in, void* out, const void* picture);
int32_t QAF_Release(void* handle);

}  // namespace zvmot
