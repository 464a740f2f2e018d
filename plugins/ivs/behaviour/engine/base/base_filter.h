/* Object filters: type by mask or explicit list, size (pixel, real-world, or pixel corrected for
 * perspective between a far and a near reference), sensitivity by observed count and by motion,
 * the database-filter exemption of an alert, the attribute search of a result list and the choice
 * of objects worth classifying again. Filters answer 1 when the object is filtered out, 0 when it
 * is kept, a negative code on an error. */
#ifndef KV_IVS_BEHAVIOUR_BASE_FILTER_H
#define KV_IVS_BEHAVIOUR_BASE_FILTER_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/balg_tba_obj.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"

int32_t obj_type_filter(int32_t obj_type, uint32_t mask, const int32_t* obj_type_ext,
                        int32_t ext_num);
/* 1 when obj_type_filter(pub_type, mask, NULL, 0) answers without a log line for any mask, and
 * pub_type is one convert_algtype_to_pub gives without one (a named type other than "anything"):
 * a caller may then keep the answer for further entries of the same engine type. */
int32_t obj_type_is_named(int32_t pub_type);
int32_t obj_size_filter(const zvivs_iaa_size_filter_t* filter, int32_t pix_w, int32_t pix_h,
                        int32_t real_w, int32_t real_h, zvivs_point_t center, int32_t pub_type);
int32_t get_far_mid_near_index(const zvivs_filter_group_t* groups, int32_t* far_idx,
                               int32_t* near_idx, int32_t* mid_idx);
int32_t get_filter_rect(const zvivs_filter_group_t* far_group,
                        const zvivs_filter_group_t* near_group, zvivs_point_t center,
                        zvivs_rect_t* out);
int32_t get_filter_area(const zvivs_filter_group_t* far_group,
                        const zvivs_filter_group_t* near_group, zvivs_point_t center,
                        zvivs_value_range_t* out);
/* measure 0 width, 1 height, 2 area: the size at row y is slope * y + intercept. */
int32_t get_slope_intercept(const zvivs_rect_t* far_rect, const zvivs_rect_t* near_rect,
                            float* slope, int32_t* intercept, int32_t measure);
int32_t obj_sensity_count_filter(int32_t count, int32_t sensity);
/* The fewest counted frames obj_sensity_count_filter keeps at a sensitivity (INT32_MIN: every
 * count), with its warning for an illegal one. */
int32_t obj_sensity_count_min(int32_t sensity);
int32_t obj_sensity_motion_filter(const balg_obj_statu_stat_t* stat, int32_t max_len,
                                  int32_t sensity);
/* What obj_sensity_motion_filter asks at one sensitivity and trajectory length, made once for many
 * objects: an object is kept when its moving share reaches `ratio` and its frames exceed `frames`;
 * `off` keeps every object that has statistics. */
typedef struct {
    int32_t off;
    float ratio;
    int32_t frames;
} balg_motion_limits_t;
/* The limits, with obj_sensity_motion_filter's warning for an illegal sensitivity. */
balg_motion_limits_t obj_sensity_motion_limits(int32_t max_len, int32_t sensity);
static inline int32_t obj_sensity_motion_check(const balg_obj_statu_stat_t* stat,
                                               const balg_motion_limits_t* limits) {
    if (stat == nullptr) return 1;
    if (limits->off) return 0;
    const int32_t t = stat->motion + stat->still;
    const float r = t > 0 ? static_cast<float>(stat->motion) / static_cast<float>(t) : 0.0f;
    return (r < limits->ratio || t <= limits->frames) ? 1 : 0;
}
int32_t base_db_filter(const zvivs_alert_info_t* alert, int32_t require);
/* The first attribute of type 44 or 46 among the results' objects, or null. */
const zvivs_obj_attr_t* find_result_attr(int32_t n, zvivs_vds_result_t* const* results,
                                         uint32_t type);
int32_t rmoc_choice_filter(const tba_mot_obj* obj, const tba_param_t* param);

#endif
