#include "plugins/common/zoo/DetUtils.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/zoo/ZooLog.h"

int32_t utils_zvivs_rect_area(const zvivs_rect_tag* rect) {
    if (!rect) return BALG_OX_EINVAL;
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (rect->lr.x >= rect->ul.x),
              "utils_zvivs_rect_area rect not correct", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (rect->lr.y >= rect->ul.y),
              "utils_zvivs_rect_area rect not correct", BALG_OX_EINVAL);
    return (static_cast<int32_t>(rect->lr.x) - rect->ul.x) *
           (static_cast<int32_t>(rect->lr.y) - rect->ul.y);
}

float utils_rect_overlap_ratio(const zvivs_rect_tag* a, const zvivs_rect_tag* b, uint32_t mode) {
    if (!a || !b) return 0.0f;
    const int32_t left = a->ul.x > b->ul.x ? a->ul.x : b->ul.x;
    const int32_t right = a->lr.x < b->lr.x ? a->lr.x : b->lr.x;
    const int32_t top = a->ul.y > b->ul.y ? a->ul.y : b->ul.y;
    const int32_t bottom = a->lr.y < b->lr.y ? a->lr.y : b->lr.y;
    if (left > right || top > bottom) return 0.0f;
    const int32_t area_a = utils_zvivs_rect_area(a), area_b = utils_zvivs_rect_area(b);
    if (area_a <= 0 || area_b <= 0) return 0.0f;
    const float I = static_cast<float>((right - left) * (bottom - top));
    const float fa = static_cast<float>(area_a), fb = static_cast<float>(area_b);
    switch (mode) {
        case 0:
            return I / (fa + fb - I);
        case 1:
            return I / fa;
        case 2:
            return I / fb;
        case 3:
            return I / (fa < fb ? fa : fb);
        case 4:
            return I / (fa > fb ? fa : fb);
        case 5:
            return area_b == (right - left) * (bottom - top) ? I / fa : 0.0f;
        default:
            return 0.0f;
    }
}

int32_t utils_pad_rect(int32_t mode, float rw, float rh, const zvivs_rect_tag* src,
                       zvivs_rect_tag* dst, int32_t W, int32_t H) {
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (src != NULL), "src rect is null error", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (dst != NULL), "dst rect is null error", BALG_OX_EINVAL);
    if (mode == 0) {
        *dst = *src;
        return 0;
    }
    if (mode != 1) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "not support mode(%d)\n", mode);
        return 0;
    }
    const float w = static_cast<float>(src->lr.x - src->ul.x + 1);
    const float h = static_cast<float>(src->lr.y - src->ul.y + 1);
    const float sx = static_cast<float>(src->ul.x + src->lr.x);
    const float sy = static_cast<float>(src->ul.y + src->lr.y);
    int32_t ulx = static_cast<int32_t>((sx - rw * w + 1) / 2);
    int32_t uly = static_cast<int32_t>((sy - rh * h + 1) / 2);
    int32_t lrx = static_cast<int32_t>((sx + rw * w - 1) / 2);
    int32_t lry = static_cast<int32_t>((sy + rh * h - 1) / 2);
    if (ulx < 0) ulx = 0;
    if (uly < 0) uly = 0;
    if (lrx >= W) lrx = W - 1;
    if (lry >= H) lry = H - 1;
    zvivs_rect_tag r{{static_cast<int16_t>(ulx), static_cast<int16_t>(uly)},
                     {static_cast<int16_t>(lrx), static_cast<int16_t>(lry)}};
    *dst = utils_zvivs_rect_area(&r) < 0 ? *src : r;
    return 0;
}

int32_t balg_utils_copy_obj_info_v2(zvivs_od_object_t* dst, const zvivs_od_object_t* src) {
    if (!dst || !src) return BALG_OX_EINVAL;
    if (dst != src) std::memmove(dst, src, offsetof(zvivs_od_object_t, tail) + sizeof src->tail);
    return 0;
}

int32_t utils_merge_object_match_flag(const zvivs_od_output_v2_t* output,
                                      const balg_merge_info_t* merge_info, int32_t* flags) {
    if (!output || !merge_info || !flags) return BALG_OX_EINVAL;
    const int32_t n = output->num;
    if (n <= 1 || !output->objects) return 0;
    const zvivs_od_object_t* o = output->objects;
    for (int32_t j = 0; j < n - 1; ++j) {
        const int32_t tj = o[j].bold_type;
        if (tj != merge_info->type_a && tj != merge_info->type_b) continue;
        for (int32_t k = j + 1; k < n; ++k) {
            const int32_t tk = o[k].bold_type;
            if (tj == merge_info->type_a && tk == merge_info->type_b) {
                if (utils_rect_overlap_ratio(&o[j].rect, &o[k].rect,
                                             static_cast<uint32_t>(merge_info->mode)) >
                    merge_info->thresh)
                    flags[k] = 1;
            } else if (tj == merge_info->type_b && tk == merge_info->type_a) {
                if (utils_rect_overlap_ratio(&o[k].rect, &o[j].rect,
                                             static_cast<uint32_t>(merge_info->mode)) >
                    merge_info->thresh)
                    flags[j] = 1;
            }
        }
    }
    return 0;
}

int32_t utils_merge_two_object(zvivs_od_output_v2_t* output, const balg_merge_info_t* merge_info) {
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (output != NULL), "person_motor_merge output is null",
              BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_COMMON_OD_MODULE, output->num <= BALG_OD_MAX_DETECT_NUM,
                "(output->num <= BALG_OD_MAX_DETECT_NUM)",
                "person_motor_merge detect num is more than BALG_OD_MAX_DETECT_NUM",
                BALG_OX_EINVAL);
    int32_t match_flag[BALG_OD_MAX_DETECT_NUM] = {};
    ZOO_CALL(BALG_COMMON_OD_MODULE, "utils_merge_object_match_flag(output, merge_info, match_flag)",
             utils_merge_object_match_flag(output, merge_info, match_flag));
    const int32_t before = output->num;
    int32_t cnt = 0;
    for (int32_t i = 0; i < before; ++i) {
        if (match_flag[i]) continue;
        if (cnt != i) balg_utils_copy_obj_info_v2(&output->objects[cnt], &output->objects[i]);
        ++cnt;
    }
    ZOO_LOGI(BALG_COMMON_OD_MODULE, "before merge obj num:%d, after merge obj num:%d\n", before,
             cnt);
    output->num = cnt;
    return 0;
}

int32_t utils_get_max_cls_with_stride(const float* src, const balg_cls_size_t* size, float* dst,
                                      int32_t stride) {
    if (!src || !size || !dst) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "utils_get_max_cls_with_stride error!\n");
        return BALG_OX_EFAIL;
    }
    const int32_t C = size->c < 1 ? 1 : size->c, R = size->r < 1 ? 1 : size->r,
                  N = size->n < 1 ? 1 : size->n;
    int32_t pos = 0, best = 0;
    for (int32_t c = 0; c < C; ++c)
        for (int32_t r = 0; r < R; ++r) {
            const float* row = src + (static_cast<int64_t>(c) * R + r) * stride;
            for (int32_t n = 0; n < N; ++n, ++pos) {
                dst[pos] = row[n];
                if (dst[pos] > dst[best]) best = pos;
            }
        }
    return best;
}
