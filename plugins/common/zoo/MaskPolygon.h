// Turning one instance mask of logits into one polygon of at most 30 picture pixels: binarise
// inside the object's box, close the mask ten times at twice the prototype resolution, trace the
// outer contours, keep the largest simplified one, remove its crossings and fall back to the convex
// hull when the outline stays degenerate or crossed. The images belong to one model object and are
// made once; each object takes the closing's scratch matrix and the contour work buffer for the
// time of its call.
#ifndef KV_PLUGIN_ZOO_MASK_POLYGON_H
#define KV_PLUGIN_ZOO_MASK_POLYGON_H

#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/zoo/ZooRecords.h"

// Owned by the instance-segmentation model; one caller thread at a time.
struct balg_mask_polygon_state_t {
    int32_t width = 0;  // prototype size W x H
    int32_t height = 0;
    zvivs_pic_t feature_img_{};                      // W x H grey, the current object's binary mask
    zvivs_pic_t inner_img_{};                        // 2W x 2H grey, closed and traced
    zvop_matrix_t inner_mat_ = nullptr;              // matrix over inner_img_'s plane
    ZVIVS_ALG_UTILS_HANDLE utils_handle_ = nullptr;  // borrowed from the model
};

// 0, -15 on a bad size or a missing handle, -1 when memory runs out (nothing left allocated).
int32_t mask_polygon_state_create(balg_mask_polygon_state_t* state, int32_t width, int32_t height,
                                  ZVIVS_ALG_UTILS_HANDLE utils_handle);
void mask_polygon_state_destroy(balg_mask_polygon_state_t* state);

// 0 to 10 points in picture pixels; empty when nothing of the mask lies inside the box.
zvivs_alg_polygon_t closing_morphology_delete_vertex(balg_mask_polygon_state_t* state,
                                                     const float* mask, int32_t w, int32_t h,
                                                     const zvivs_rect_tag& rect, int32_t pic_width,
                                                     int32_t pic_height, int32_t keep_aspect);
zvivs_alg_polygon_t greedy_fix_self_intersection(const zvivs_alg_polygon_t& polygon);
// The outline after the fix when it is simple and not degenerate, else the hull of the outline
// before it.
zvivs_alg_polygon_t validate_fixed_polygon(const zvivs_alg_polygon_t& before,
                                           const zvivs_alg_polygon_t& after, int32_t pic_width,
                                           int32_t pic_height);

// The three steps in their order for one object: the traced outline, its crossings removed, and
// the validation. The caller keeps a result of more than 2 points.
zvivs_alg_polygon_t mask_to_polygon(balg_mask_polygon_state_t* state, const float* mask, int32_t w,
                                    int32_t h, const zvivs_rect_tag& rect, int32_t pic_width,
                                    int32_t pic_height, int32_t keep_aspect);

#endif
