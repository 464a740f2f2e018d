/* Conversions between the engine's side (picture pixels, its own object types and states, the
 * version-1 picture) and the plug-in's public side (the 1024 x 1024 space, public types and states,
 * the version-2 picture), and the reduction of a box to the point a rule tests. Stateless; every
 * output is the caller's. */
#ifndef KV_IVS_BEHAVIOUR_BASE_CONVERT_H
#define KV_IVS_BEHAVIOUR_BASE_CONVERT_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/balg_tba_obj.h"
#include "plugins/ivs/behaviour/engine/base/base_types.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

#define ZVIVS_ALG_OBJ_TYPE_UNKNOW 0
#define ZVIVS_ALG_OBJ_TYPE_CUSTOM_BASE 0x10000
#define ZVIVS_OBJ_TYPE_PRO_ANYTHING 0
#define ZVIVS_OBJ_TYPE_PRO_CUSTOM_BASE 0x10000
#define ZVIVS_ALG_OBJ_INIT 0
#define BALG_RECT_EMPTY 110

int32_t convert_image_rect_to_pub(const zvivs_rect_t* img_rect, int32_t width, int32_t height,
                                  zvivs_rect_t* pub_rect);
int32_t convert_image_point_to_pub(const zvivs_point_t* img_point, int32_t width, int32_t height,
                                   zvivs_point_t* pub_point);
/* convert_image_point_to_pub on n points (each as that call scales it), for a non-zero size. */
void convert_image_points_to_pub(const zvivs_point_t* img_points, int32_t n, int32_t width,
                                 int32_t height, zvivs_point_t* pub_points);
/* A trajectory of n entries to the public space, for a non-zero size: each point as
 * convert_image_point_to_pub scales it, each size (width, height) the same way (v * 1024 / size in
 * single precision, truncated, clamped to 0...1023). */
void convert_image_traj_to_pub(const zvivs_point_t* img_points, const int32_t (*img_sizes)[2],
                               int32_t n, int32_t width, int32_t height, zvivs_point_t* pub_points,
                               int32_t (*pub_sizes)[2]);
/* 0, BALG_RECT_EMPTY (110) when the result is empty, -15 on bad input. */
int32_t convert_rectpub_to_alg(const zvivs_rect_t* rect1024, int32_t width, int32_t height,
                               zvivs_rect_t* rectimg);
int32_t rect_area(const zvivs_rect_t* rect);
/* -1 for ZVIVS_ALARM_TRIGGER_FG_MASK (the centre stays filled). */
int32_t convert_rect_to_point_size(const zvivs_rect_t* rect1024, point_size_t* point_size,
                                   uint32_t alarm_position);
/* Its conversion without the checks and the log line, inline for the rule modules, which make one
 * per object per frame: 0, or -1 for ZVIVS_ALARM_TRIGGER_FG_MASK (the centre stays filled). */
static inline int32_t balg_rect_point_size(const zvivs_rect_t* r, point_size_t* p,
                                           uint32_t alarm_position) {
    p->x = (int16_t)((r->ul.x + r->lr.x) / 2);
    p->y = (int16_t)((r->ul.y + r->lr.y) / 2);
    p->width = r->lr.x - r->ul.x;
    p->height = r->lr.y - r->ul.y;
    switch (alarm_position) {
        case ZVIVS_ALARM_TRIGGER_TOP:
            p->y = r->ul.y;
            break;
        case ZVIVS_ALARM_TRIGGER_BOTTOM:
            p->y = r->lr.y;
            break;
        case ZVIVS_ALARM_TRIGGER_LEFT:
            p->x = r->ul.x;
            break;
        case ZVIVS_ALARM_TRIGGER_RIGHT:
            p->x = r->lr.x;
            break;
        case ZVIVS_ALARM_TRIGGER_RIGHT_BOTTOM:
            p->x = r->lr.x;
            p->y = r->lr.y;
            break;
        case ZVIVS_ALARM_TRIGGER_LEFT_BOTTOM:
            p->x = r->ul.x;
            p->y = r->lr.y;
            break;
        case ZVIVS_ALARM_TRIGGER_RIGHT_TOP:
            p->x = r->lr.x;
            p->y = r->ul.y;
            break;
        case ZVIVS_ALARM_TRIGGER_LEFT_TOP:
            p->x = r->ul.x;
            p->y = r->ul.y;
            break;
        case ZVIVS_ALARM_TRIGGER_FG_MASK:
            return -1;
        default:
            break;
    }
    return 0;
}
int32_t convert_image_rect_to_pub_point_size_with_position(const zvivs_rect_t* img_rect,
                                                           balg_image_size_t image_size,
                                                           point_size_t* point_size,
                                                           uint32_t alarm_position);
int32_t convert_image_rect_to_pub_point_size(const zvivs_rect_t* img_rect,
                                             balg_image_size_t image_size,
                                             point_size_t* point_size);
int32_t convert_picv1tov2(zvivs_pic_v2_t* image_v2, const zvivs_pic_v1_t* image_v1, int32_t num);
int32_t convert_picv2tov1(zvivs_pic_v1_t* dst_picv1, const zvivs_pic_v2_t* src_picv2, int32_t num);
int32_t convert_alg_state_to_pub(uint32_t state);
int32_t convert_algtype_to_pub(int32_t type, int32_t sub_type, int32_t id);
int32_t convert_alg_sub_type_to_pub(int32_t type, int32_t sub_type, int32_t id);
int32_t convert_pubtype_to_alg(int32_t type, int32_t id);
int32_t convert_rule_to_pub_obj_info(zvivs_pub_obj_info_t* pub, const zvivs_alg_tba_det_t* det,
                                     const balg_image_size_t* image_size);
int32_t convert_base_to_pub_obj_info(zvivs_pub_obj_info_t* pub, const tba_mot_obj* obj,
                                     const balg_image_size_t* image_size);
/* Fills num 1152-byte detection entries of the extractor's per-frame configuration. */
int32_t convert_pub_obj_to_vds_per_detect(void* detect, const zvivs_pub_obj_info_t* pub,
                                          int32_t num);
int32_t convert_image_type_to_alg(int32_t scene_image_type);
int32_t convert_image_type_to_pub(int32_t image_type);

#endif
