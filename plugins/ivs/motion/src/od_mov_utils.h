// Small routines the object-merging steps share: a linked queue, an overwrite-oldest ring, sigmoid
// and logit, arg-max, box rescaling and point search, foreground counts and shares of boxes in a
// byte mask, clearing boxes in a mask, overlaps on a 1024 scale and mapping a box into a network
// input. They allocate nothing and keep no state.
#ifndef KV_IVS_MOTION_SRC_OD_MOV_UTILS_H
#define KV_IVS_MOTION_SRC_OD_MOV_UTILS_H

#include <cstdint>

#include "plugins/common/data/alg_log.h"

#define OD_LOG_AT(thr, sev, ...)                                                           \
    do {                                                                                   \
        if (alg_log_get_level("od_mov") > (thr))                                           \
            alg_log_print("od_mov", sev, KV_SOURCE_NAME, __LINE__, __func__, __VA_ARGS__); \
    } while (0)
#define OD_LOGF(...) OD_LOG_AT(0, "Fatal", __VA_ARGS__)
#define OD_LOGE(...) OD_LOG_AT(1, "Error", __VA_ARGS__)
#define OD_LOGW(...) OD_LOG_AT(2, "Warning", __VA_ARGS__)
#define OD_LOGI(...) OD_LOG_AT(3, "Info", __VA_ARGS__)
#define OD_LOGD(...) OD_LOG_AT(4, "Debug", __VA_ARGS__)

// A failed argument check: " %s failed. %s\n" with the condition's text and the message, -15.
#define OD_CHECK(cond, text, msg)                   \
    do {                                            \
        if (!(cond)) {                              \
            OD_LOGE(" %s failed. %s\n", text, msg); \
            return ZVIVS_MOTION_ENORECORD;          \
        }                                           \
    } while (0)

namespace kvmotion {

struct od_rect_t {
    int16_t ulx;
    int16_t uly;
    int16_t lrx;
    int16_t lry;
};
static_assert(sizeof(od_rect_t) == 8, "box is 8 bytes");

struct search_obj_info;

struct search_obj_node_t {
    search_obj_node_t* next;
    search_obj_info* record;
};

struct search_obj_queue_t {
    search_obj_node_t* head;
    search_obj_node_t* tail;
    int32_t count;
    int32_t valid;
    search_obj_node_t* best;
};
static_assert(sizeof(search_obj_queue_t) == 32, "queue is 32 bytes");

struct od_mov_ring_t {
    int32_t capacity;
    int32_t read;
    int32_t write;
    uint8_t* data;
    int32_t elem_size;
};

// The region a detector saw of the picture: x0, y0, x1, y1 in 1/1024 of it, inclusive.
struct od_region_t {
    int32_t enable;
    int16_t rect[4];
};

inline int32_t rectWidth(const od_rect_t& r) {
    return r.lrx - r.ulx;
}
inline int32_t rectHeight(const od_rect_t& r) {
    return r.lry - r.uly;
}
inline int32_t rectArea(const od_rect_t& r) {
    return rectWidth(r) * rectHeight(r);
}

int search_obj_queue_init(search_obj_queue_t* q);
int search_obj_queue_push(search_obj_queue_t* q, search_obj_node_t* node);
int od_mov_ring_init(od_mov_ring_t* ring, int32_t capacity, int32_t elem_size, void* data);
void od_mov_ring_push(od_mov_ring_t* ring, const void* element);
float od_mov_sigmoid_or_logit(int32_t mode, float x);
void od_mov_argmax(const float* values, int32_t count, int32_t* index);
int rect_linear_trans_respose_rect(const od_rect_t* box, int32_t src_w, int32_t src_h,
                                   od_rect_t* out, int32_t dst_w, int32_t dst_h);
int32_t od_mov_find_rect_of_point(int32_t x, int32_t y, const od_rect_t* boxes, int32_t count);
int32_t od_mov_count_fg_in_rect(const uint8_t* mask, int32_t width, int32_t height, int32_t x1,
                                int32_t y1, int32_t x2, int32_t y2);
void od_mov_fg_ratio_of_rects(const od_rect_t* boxes, float* ratios, int32_t count, int32_t box_w,
                              int32_t box_h, const uint8_t* mask, int32_t mask_w, int32_t mask_h);
void od_mov_clear_rects_in_mask(const od_rect_t* boxes, int32_t count, int32_t box_w, int32_t box_h,
                                uint8_t* mask, int32_t mask_w, int32_t mask_h);
// Modes: 1 over the smaller box, 2 intersection over union, 3 over the second box, other over the
// larger box; each x 1024, 0 without a positive overlap.
int64_t od_mov_rect_overlap_1024(od_rect_t a, od_rect_t b, int32_t mode);
void od_mov_map_rect_to_net(const od_rect_t* box, int32_t pic_w, int32_t pic_h, od_rect_t* out,
                            int32_t net_w, int32_t net_h, int32_t letterbox, int32_t region_flag,
                            const od_region_t* region);

// Region routines of the feature reader (also used by the mapping above).
void get_roi_size(int32_t w, int32_t h, const od_region_t* region, int32_t* rw, int32_t* rh);
void roi_rect_to_src(od_rect_t* box, int32_t w, int32_t h, const od_region_t* region);
void src_rect_to_roi(od_rect_t* box, int32_t w, int32_t h, const od_region_t* region);

// The foreground share of one box.
float od_mov_fg_ratio(const od_rect_t& box, int32_t box_w, int32_t box_h, const uint8_t* mask,
                      int32_t mask_w, int32_t mask_h);

}  // namespace kvmotion

#endif
