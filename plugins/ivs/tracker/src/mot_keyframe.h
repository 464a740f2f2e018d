// Key-frame selection: per configured object type, at most max_kf_num output objects a frame are
// marked as key frames, moving ones first and among equals the one that waited longest.
#pragma once

#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

struct kf_create_t {
    int32_t max_trk_obj_num;
    zvivs_alg_mem_cfg_t* mem_cfg;
    const void* image_info;
    const void* platform;
    const mot_kf_param_t* kf_param;
};

struct kf_mem_prm_t {
    const kf_create_t* create_prm;
    zvivs_alg_mem_cfg_t* mem_info;
};

struct kf_process_in_t {
    uint32_t size;
    uint32_t reserved;
    mot_output_t* mot_output;
};

struct kf_process_out_t {
    uint32_t size;
    uint32_t reserved;
    mot_output_t* mot_output;
};

int32_t ZV_KEYFRAME_Create(void** out, const void* create);
int32_t ZV_KEYFRAME_ConfigUpdate(void* handle, int32_t cmd, void* prm);
int32_t ZV_KEYFRAME_Process(void* handle, const void* in, void* out);
int32_t ZV_KEYFRAME_Release(void* handle);

}  // namespace zvmot
