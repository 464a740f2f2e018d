// The simple motion tracker: detections are followed from frame to frame and only those that move
// (enough foreground in their box, and more of it than their overlap with the box of their last
// report) are reported.
#ifndef KV_IVS_MOTION_SRC_OD_MOV_SMD_H
#define KV_IVS_MOTION_SRC_OD_MOV_SMD_H

#include <cstdint>

#include "plugins/ivs/motion/src/od_mov_utils.h"
#include "plugins/ivs/motion/zvivs_od_mov.h"

namespace kvmotion {

struct smd_input_t {
    int32_t max_obj;
    int32_t obj_num;
    zvivs_od_obj_info_v2_t* objs;
    int32_t mask_height;
    int32_t mask_width;
    uint8_t* fg;
    uint8_t* bg;
    od_rect_t* md_rects;
    int32_t md_num;
    zvivs_pic_t* pic;
};

struct smd_track_list;
struct smd_output_t {
    int32_t capacity;
    int32_t count;
    zvivs_od_obj_info_v2_t* objs;
};

struct zvivs_smd_handle {
    int32_t max_num;
    int32_t track_capacity;
    int32_t pic_width;
    int32_t pic_height;
    smd_input_t* input;
    smd_track_list* tracks;
    smd_output_t* output;
    uint64_t reserved; /* cleared by the module before every run */
};

int64_t zvivs_smd_calc_memsize(int32_t max_num, int32_t width, int32_t height);
int zvivs_smd_create(zvivs_smd_handle** slot, uint8_t** cursor, int32_t max_num, int32_t width,
                     int32_t height);
int zvivs_smd_process(zvivs_smd_handle* handle);
int zvivs_smd_destory(zvivs_smd_handle* handle);

}  // namespace kvmotion

#endif
