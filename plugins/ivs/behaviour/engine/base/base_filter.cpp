#include "plugins/ivs/behaviour/engine/base/base_filter.h"

#include <cmath>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"

namespace {

bool supportedType(int32_t t) {
    return t == 0 || t == 1 || t == 2 || t == 8 || t == 17 || t == 24 || t == 31 || t == 34 ||
           t == 0x10000;
}

uint32_t typeBit(int32_t t) {
    switch (t) {
        case 0:
            return 0x2000;
        case 1:
            return 0x2;
        case 2:
            return 0x4;
        case 8:
            return 0x100;
        case 17:
            return 0x20000;
        case 24:
            return 0x1000000;
        case 31:
            return 0x40;
        case 34:
            return 0x20;
        case 0x10000:
            return 0x80000000u;
        default:
            return 0;
    }
}

int32_t checkRect(const zvivs_iaa_size_filter_t& f, int32_t w, int32_t h) {
    if ((f.method & ZVIVS_FILTER_METHOD_WIDTH_HEIGHT) == 0) return 0;
    const zvivs_rect_t& r = f.filter_rect;
    const bool allZero = r.ul.x == 0 && r.ul.y == 0 && r.lr.x == 0 && r.lr.y == 0;
    if (allZero) {
        if (f.coupled_size_filtering == ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_AND_HEIGHT)
            return h > 0 ? 1 : 0;
        return 0;
    }
    const bool wIn = w >= r.ul.x && w <= r.lr.x;
    const bool hIn = h >= r.ul.y && h <= r.lr.y;
    if (f.coupled_size_filtering == ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_AND_HEIGHT)
        return (wIn && hIn) ? 0 : 1;
    if (f.coupled_size_filtering == ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_OR_HEIGHT)
        return (wIn || hIn) ? 0 : 1;
    return 0;
}

int32_t checkArea(const zvivs_iaa_size_filter_t& f, int32_t w, int32_t h) {
    if ((f.method & ZVIVS_FILTER_METHOD_AREA) == 0) return 0;
    if (f.filter_area.min == 0 && f.filter_area.max == 0) return 0;
    const int64_t a = static_cast<int64_t>(w) * h;
    return (a < f.filter_area.min || a > f.filter_area.max) ? 1 : 0;
}

int32_t rowOf(const zvivs_rect_t& r) {
    return (r.ul.y + r.lr.y) / 2;
}
int32_t heightOf(const zvivs_rect_t& r) {
    return r.lr.y - r.ul.y;
}

// The two groups between which the object's row is interpolated.
int32_t choosePair(const zvivs_filter_group_t* g, int32_t n, zvivs_point_t center, int32_t* a,
                   int32_t* b) {
    if (n == 2) {
        const bool firstFar = heightOf(g[0].max_size) <= heightOf(g[1].max_size);
        *a = firstFar ? 0 : 1;
        *b = firstFar ? 1 : 0;
        return 1;
    }
    if (n == 3) {
        int32_t far_idx = 0, near_idx = 0, mid_idx = 0;
        get_far_mid_near_index(g, &far_idx, &near_idx, &mid_idx);
        const int32_t mid_max_center_y = g[mid_idx].max_size.ul.y + g[mid_idx].max_size.lr.y;
        const int32_t mid_min_center_y = g[mid_idx].min_size.ul.y + g[mid_idx].min_size.lr.y;
        const int32_t average_mid_center_y = (mid_max_center_y / 2 + mid_min_center_y / 2) / 2;
        if (average_mid_center_y < 1)
            BALG_LOGE(" %s failed. %s\n", "(average_mid_center_y > 0)",
                      "average_mid_center_y > 0 is error");
        if (mid_min_center_y < 2 || mid_max_center_y < 2)
            BALG_LOGE(" %s failed. %s\n", "(mid_min_center_y > 0) && (mid_max_center_y > 0)",
                      "(mid)center_(max/min)_y > 0 is error");
        if (average_mid_center_y < center.y) {
            *a = mid_idx;
            *b = near_idx;
        } else {
            *a = far_idx;
            *b = mid_idx;
        }
        return 1;
    }
    return 0;
}

float sizeAt(float slope, int32_t intercept, int32_t row) {
    return slope * static_cast<float>(row) + static_cast<float>(intercept);
}

}  // namespace

int32_t obj_type_filter(int32_t obj_type, uint32_t mask, const int32_t* obj_type_ext,
                        int32_t ext_num) {
    if (ext_num > 0) {
        BALG_CHECK(obj_type_ext != nullptr, "(obj_type_ext != NULL)",
                   "obj_type_ext_filter obj_type_ext is null");
        for (int32_t i = 0; i < ext_num; ++i)
            if (obj_type_ext[i] == 0 || obj_type_ext[i] == obj_type) return 0;
        return 1;
    }
    if (mask & 0x1u) return 0;
    if (obj_type == 161) {
        BALG_LOGD("[%s]obj type(%d) is filter\n", "obj_type_filter", obj_type);
        return 1;
    }
    const uint32_t bit = typeBit(obj_type);
    if (bit != 0 && (mask & bit)) return 0;
    if (!supportedType(obj_type))
        BALG_LOGW("[%s]unsupport type(%d)\n", "obj_type_filter", obj_type);
    return 1;
}

int32_t obj_type_is_named(int32_t pub_type) {
    // A named type is supported (no warning) and is not 161 (no debug line); the conversion names
    // it from its table or from types 2 and 3 (no line), "anything" (0) and the custom types
    // above 0x10000 being what it says a line for.
    return pub_type != 0 && pub_type < 0x10000 && supportedType(pub_type) ? 1 : 0;
}

int32_t get_far_mid_near_index(const zvivs_filter_group_t* groups, int32_t* far_idx,
                               int32_t* near_idx, int32_t* mid_idx) {
    BALG_CHECK(groups != nullptr && far_idx != nullptr && near_idx != nullptr && mid_idx != nullptr,
               "(filter_group != NULL)", "get_far_mid_near_index argument is null");
    int32_t f = 0, n = 0;
    for (int32_t i = 1; i < 3; ++i) {
        if (heightOf(groups[i].max_size) > heightOf(groups[n].max_size)) n = i;
        if (heightOf(groups[i].max_size) < heightOf(groups[f].max_size)) f = i;
    }
    int32_t m = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (i != f && i != n) m = i;  // the last index that is neither
    *far_idx = f;
    *near_idx = n;
    *mid_idx = m < 0 ? 0 : m;
    return 0;
}

int32_t get_slope_intercept(const zvivs_rect_t* F, const zvivs_rect_t* N, float* slope,
                            int32_t* intercept, int32_t measure) {
    BALG_CHECK(F != nullptr && N != nullptr && slope != nullptr && intercept != nullptr,
               "(far_rect != NULL)", "get_slope_intercept argument is null");
    const int32_t fy = rowOf(*F), ny = rowOf(*N);
    const auto scale = [measure](const zvivs_rect_t& r) -> int32_t {
        const int32_t w = r.lr.x - r.ul.x, h = r.lr.y - r.ul.y;
        return measure == 0 ? w : measure == 1 ? h : w * h;
    };
    const int32_t fs = scale(*F), ns = scale(*N);
    if (F->ul.y + F->lr.y < 2 || N->ul.y + N->lr.y < 2)
        BALG_LOGE(" %s failed. %s\n", "(far_center_y > 0) && (near_center_y > 0)",
                  "(near/far)center_y > 0 is error");
    if (ny - fy <= 0)
        BALG_LOGE(" %s failed. %s\n", "(near_center_y - far_center_y > 0)",
                  "(near)center_y - (far)center_y > 0 is error");
    if (ns < 1 || fs < 1)
        BALG_LOGE(" %s failed. %s\n", "(near_scale > 0) && (far_scale > 0)",
                  "(near/far)fiter_w_h > 0 is error");
    if (ny == fy) {
        // Equal rows give no slope: the size is the mean of the two references at every row.
        *slope = 0.0f;
        *intercept = static_cast<int32_t>((static_cast<int64_t>(fs) + ns) / 2);
        return 0;
    }
    *slope = static_cast<float>(ns - fs) / static_cast<float>(ny - fy);
    *intercept = static_cast<int32_t>(
        (static_cast<int64_t>(fs) * ny - static_cast<int64_t>(ns) * fy) / (ny - fy));
    return 0;
}

int32_t get_filter_rect(const zvivs_filter_group_t* far_group,
                        const zvivs_filter_group_t* near_group, zvivs_point_t center,
                        zvivs_rect_t* out) {
    BALG_CHECK(far_group != nullptr && near_group != nullptr && out != nullptr,
               "(far_group != NULL)", "get_filter_rect argument is null");
    const auto clamp = [](float v) -> int16_t {
        if (!(v > 0.0f)) return 0;
        if (v > 1023.0f) return 1023;
        return static_cast<int16_t>(v);
    };
    float slope = 0;
    int32_t icpt = 0;
    BALG_CALL(get_slope_intercept(&far_group->max_size, &near_group->max_size, &slope, &icpt, 0));
    out->lr.x = clamp(sizeAt(slope, icpt, center.y));
    BALG_CALL(get_slope_intercept(&far_group->max_size, &near_group->max_size, &slope, &icpt, 1));
    out->lr.y = clamp(sizeAt(slope, icpt, center.y));
    BALG_CALL(get_slope_intercept(&far_group->min_size, &near_group->min_size, &slope, &icpt, 0));
    out->ul.x = clamp(sizeAt(slope, icpt, center.y));
    BALG_CALL(get_slope_intercept(&far_group->min_size, &near_group->min_size, &slope, &icpt, 1));
    out->ul.y = clamp(sizeAt(slope, icpt, center.y));
    return 0;
}

int32_t get_filter_area(const zvivs_filter_group_t* far_group,
                        const zvivs_filter_group_t* near_group, zvivs_point_t center,
                        zvivs_value_range_t* out) {
    BALG_CHECK(far_group != nullptr && near_group != nullptr && out != nullptr,
               "(far_group != NULL)", "get_filter_area argument is null");
    const auto clamp = [](float v) -> int32_t {
        if (!(v > 0.0f)) return 0;
        if (v > 1048576.0f) return 1048576;
        return static_cast<int32_t>(v);
    };
    float slope = 0;
    int32_t icpt = 0;
    BALG_CALL(get_slope_intercept(&far_group->max_size, &near_group->max_size, &slope, &icpt, 2));
    out->max = clamp(sizeAt(slope, icpt, center.y));
    BALG_CALL(get_slope_intercept(&far_group->min_size, &near_group->min_size, &slope, &icpt, 2));
    out->min = clamp(sizeAt(slope, icpt, center.y));
    return 0;
}

int32_t obj_size_filter(const zvivs_iaa_size_filter_t* filter, int32_t pix_w, int32_t pix_h,
                        int32_t real_w, int32_t real_h, zvivs_point_t center, int32_t pub_type) {
    if (filter == nullptr) return 0;
    switch (filter->mode) {
        case ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL:
            if (checkRect(*filter, pix_w, pix_h)) return 1;
            return checkArea(*filter, pix_w, pix_h);
        case ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL:
            if (pub_type == 2) return 0;
            if (checkRect(*filter, real_w, real_h)) return 1;
            return checkArea(*filter, real_w, real_h);
        case ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL: {
            if (filter->filter_group_num == 0 && filter->filter_group_num_area == 0) {
                BALG_LOGW(
                    "zvivs_iaa_size_filter_t p_size_filter->mode == 3, filter_group_num(_area) "
                    "must be > 0, "
                    "default no filter");
                return 0;
            }
            zvivs_iaa_size_filter_t p_normalize_size = *filter;
            if (filter->method & ZVIVS_FILTER_METHOD_WIDTH_HEIGHT) {
                int32_t a = 0, b = 0;
                if (choosePair(filter->filter_group, filter->filter_group_num, center, &a, &b)) {
                    const int32_t ret =
                        get_filter_rect(&filter->filter_group[a], &filter->filter_group[b], center,
                                        &p_normalize_size.filter_rect);
                    if (ret < 0) {
                        BALG_REPORT_CALL(
                            "get_filter_rect(&p_filter_group[far_idx], &p_filter_group[near_idx], "
                            "p_obj_center, &p_normal_size->filter_rect)",
                            ret);
                        BALG_REPORT_CALL(
                            "get_multi_pixel_filter_width_height_size(&p_normalize_size, "
                            "p_normalize_size.filter_group_num, p_obj_center)",
                            ret);
                        return ret;
                    }
                }
                if (checkRect(p_normalize_size, pix_w, pix_h)) return 1;
            }
            if (filter->method & ZVIVS_FILTER_METHOD_AREA) {
                int32_t a = 0, b = 0;
                if (choosePair(filter->filter_group_area, filter->filter_group_num_area, center, &a,
                               &b)) {
                    const int32_t ret = get_filter_area(&filter->filter_group_area[a],
                                                        &filter->filter_group_area[b], center,
                                                        &p_normalize_size.filter_area);
                    if (ret < 0) {
                        BALG_REPORT_CALL(
                            "get_filter_area(&p_filter_group[far_idx], &p_filter_group[near_idx], "
                            "p_obj_center, &p_normal_size->filter_area)",
                            ret);
                        BALG_REPORT_CALL(
                            "get_multi_pixel_filter_area_size(&p_normalize_size, "
                            "p_normalize_size.filter_group_num_area, p_obj_center)",
                            ret);
                        return ret;
                    }
                }
                return checkArea(p_normalize_size, pix_w, pix_h);
            }
            return 0;
        }
        default:
            return 0;
    }
}

int32_t obj_sensity_count_min(int32_t sensity) {
    switch (sensity) {
        case 1:
            return 7;
        case 2:
        case 3:
            return 6;
        case 4:
        case 5:
        case 6:
        case 7:
            return 5;
        case 8:
            return 3;
        case 9:
            return 2;
        case 10:
            return INT32_MIN;
        default:
            BALG_LOGW("sensity is illegal, check it\n");
            return 5;
    }
}
int32_t obj_sensity_count_filter(int32_t count, int32_t sensity) {
    return count < obj_sensity_count_min(sensity) ? 1 : 0;
}
balg_motion_limits_t obj_sensity_motion_limits(int32_t max_len, int32_t sensity) {
    switch (sensity) {
        case 1:
            return {0, 0.9f, max_len - 1};  // t < max_len
        case 2:
        case 3:
            return {0, 0.7f, 2 * max_len / 3};
        case 8:
            return {0, 0.2f, max_len / 4};
        case 9:
            return {0, 0.1f, max_len / 5};
        case 10:
            return {1, 0.0f, 0};
        case 4:
        case 5:
        case 6:
        case 7:
            break;
        default:
            BALG_LOGW("sensity is illegal, check it\n");
            break;
    }
    return {0, 0.5f, max_len / 2};
}
int32_t obj_sensity_motion_filter(const balg_obj_statu_stat_t* stat, int32_t max_len,
                                  int32_t sensity) {
    if (stat == nullptr) return 1;
    const balg_motion_limits_t limits = obj_sensity_motion_limits(max_len, sensity);
    return obj_sensity_motion_check(stat, &limits);
}

int32_t base_db_filter(const zvivs_alert_info_t* alert, int32_t require) {
    if (alert == nullptr || alert->function_info_ptr[0] == nullptr) return 1;
    const void* block = alert->function_info_ptr[0];
    const uint32_t type = BALG_TBA_STRUCT_TYPE(block);
    const zvivs_rule_cfg_t* rule = alert->rule;
    const int rule_id = rule ? static_cast<int>(rule->rule_id) : -1;
    int32_t result = 0;
    if (type != ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION &&
        type != ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE) {
        const uint32_t status = static_cast<const zvivs_iaa_func_head_t*>(block)->status;
        if ((type == ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE &&
             status == ZVIVS_IAA_ALARM_STATUS_TAKEN_AWAY) ||
            (type == ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION &&
             status == ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE)) {
            BALG_LOGI("[%s] rule_id:%d, func_type:%d, alarm_status:%d, db filtered do nothing\n",
                      "balg_tba", rule_id, static_cast<int>(type), static_cast<int>(status));
            result = 1;
        }
    }
    if (!require) return result;
    const zvivs_rule_func_ext_info_t* ext = rule ? rule->function_info_ext : nullptr;
    if (ext != nullptr && ext->db_num > 0 && ext->db_info != nullptr) return result;
    BALG_LOGI("[%s] rule_id:%d, function_info_ext or db_num or db_info is null, db do nothing\n",
              "balg_tba", rule_id);
    return 1;
}

const zvivs_obj_attr_t* find_result_attr(int32_t n, zvivs_vds_result_t* const* results,
                                         uint32_t type) {
    if (type != ZVIVS_OBJ_ATTR_FEATURE && type != ZVIVS_OBJ_ATTR_QBIC) return nullptr;
    if (results == nullptr) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_vds_result_t* r = results[i];
        if (r == nullptr || r->obj_ptr == nullptr) continue;
        for (int32_t k = 0; k < r->obj_nr; ++k) {
            const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
            const int32_t m = o.attr_num < ZVIVS_OBJ_ATTR_MAX ? o.attr_num : ZVIVS_OBJ_ATTR_MAX;
            for (int32_t a = 0; a < m; ++a)
                if (o.attr_data[a] != nullptr && o.attr_data[a]->attrType == type)
                    return o.attr_data[a];
        }
    }
    return nullptr;
}

int32_t rmoc_choice_filter(const tba_mot_obj* obj, const tba_param_t* param) {
    if (obj == nullptr || param == nullptr) return 1;
    const zvivs_rect_t& r = obj->base_info.rect;
    const int32_t W = param->basic_param.video_info.image.width,
                  H = param->basic_param.video_info.image.height;
    const int32_t func = param->basic_param.func_type, sub = param->basic_param.sub_func_type;
    const int32_t small = (r.lr.x - r.ul.x) * (r.lr.y - r.ul.y) <= 256 ? 1 : 0;
    int32_t board = 0, type = 0;
    if (func == 8 && sub != 7) {
        const int32_t m = static_cast<int32_t>(static_cast<float>(W < H ? W : H) * 0.015f);
        const int32_t low = r.ul.x < r.ul.y ? r.ul.x : r.ul.y;
        board = (low < m || r.lr.x > W - m || r.lr.y > H - m) ? 1 : 0;
    }
    if (func == 8 && sub == 7) type = obj->base_info.obj_type != 2 ? 1 : 0;
    const int32_t lost = obj->base_info.state > 2 ? 1 : 0;
    const balg_geometry_stat_t& g = obj->statistics_info.geomotry_pack.global_geometry_stat;
    BALG_LOGI(
        "[rmoc]choice:id:%4d,pix_board_type_lost(%d-%d-%d-%d),pri:%d,motion:%d,count:%3d,velocity_"
        "xy:%6.3f\n",
        obj->id, small, board, type, obj->base_info.state, obj->attr_info.rm_priority,
        obj->attr_info.geometry_motion_state, obj->statistics_info.oc_statistics.oc_count,
        static_cast<double>(std::fabs(g.velocity_x_mean) + std::fabs(g.velocity_y_mean)));
    return (small || board || type || lost) ? 1 : 0;
}
