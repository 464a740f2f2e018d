// The detector feature-layer reader. Every value read from a layer is checked against the layer's
// own element count first: the layers come from the detector of the frame.
#define KV_SOURCE_NAME "src/feature_utils/zvivs_od_mov_feature_utils"

#include "plugins/ivs/motion/src/od_mov_feature_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

namespace kvmotion {

namespace {

constexpr int kRegmaxV8Max = 16;
constexpr float kBandOpen = 1000000.0f;

float sigmoid(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

// The layer's values that a decode may read: the element count, or 0 without data.
int64_t layerValues(const zvivs_od_feature_t* f) {
    return f->data && f->data_len > 0 ? f->data_len : 0;
}

struct RawBand {
    float lo, hi;
};

RawBand bandOf(float min_thresh, float max_thresh) {
    return {od_mov_sigmoid_or_logit(1, min_thresh), od_mov_sigmoid_or_logit(1, max_thresh)};
}

bool inBand(float raw, const RawBand& b) {
    return raw >= b.lo && raw <= b.hi;
}

void fillDecoded(search_obj_info* out, int32_t layer, int32_t m, int32_t a, int32_t cls, float obj,
                 float clsc) {
    out->class_id = cls;
    out->obj_conf = obj;
    out->cls_conf = clsc;
    out->score = obj * clsc;
    out->layerId = layer;
    out->cellId = m;
    out->anchorId = a;
}

// Anchor-based layouts: the box terms, the objectness, then the class scores of anchor a.
int decodeAnchorBased(const zvivs_od_feature_t* f, const feature_layer_params* p, int32_t x,
                      int32_t y, int32_t a, const RawBand& band, search_obj_info* out) {
    const int32_t L = f->coord_num + 1 + f->class_num;
    const int64_t m = x + static_cast<int64_t>(y) * f->width;
    const int64_t P = static_cast<int64_t>(f->width) * f->height;
    const int64_t total = layerValues(f);
    auto value = [&](int32_t k, bool* ok) -> float {
        int64_t idx;
        if (p->is_nhwc)
            idx = (m * f->anchor_num + a) * L + k;
        else
            idx = (static_cast<int64_t>(a) * L + k) * P + m;
        if (idx < 0 || idx >= total) {
            *ok = false;
            return 0.0f;
        }
        return f->data[idx];
    };
    bool ok = true;
    float t[4];
    for (int k = 0; k < 4; ++k) t[k] = value(k, &ok);
    const float o = value(f->coord_num, &ok);
    float scores[kFeatureMaxClasses];
    for (int32_t c = 0; c < f->class_num; ++c) scores[c] = value(f->coord_num + 1 + c, &ok);
    if (!ok || !inBand(o, band)) return 0;
    int32_t cls = 0;
    od_mov_argmax(scores, f->class_num, &cls);
    fillDecoded(out, p->layer_index, static_cast<int32_t>(m), a, cls, sigmoid(o),
                sigmoid(scores[cls]));
    const bool g = p->is_change_act == 1;
    auto off = [&](float v) { return g ? 2.0f * sigmoid(v) - 0.5f : sigmoid(v); };
    auto size = [&](float v) {
        const float s = sigmoid(v);
        return g ? 4.0f * s * s : std::exp(v);
    };
    const zvivs_meta_anchor_data_t* meta = f->meta_anchor_data;
    out->cx = (x + off(t[0])) / f->width;
    out->cy = (y + off(t[1])) / f->height;
    out->w = meta->anchors[a][0] * size(t[2]);
    out->h = meta->anchors[a][1] * size(t[3]);
    return 1;
}

// The anchor-free planar layout: per side a distance distribution over regmax bins.
int decodeAnchorFree(const zvivs_od_feature_t* f, const feature_layer_params* p, int32_t x,
                     int32_t y, int32_t a, const RawBand& band, search_obj_info* out) {
    const int32_t A = f->channel_num - f->class_num * f->anchor_num;
    const int32_t regmax = f->anchor_num > 0 ? A / (4 * f->anchor_num) : 0;
    if (regmax < 1 || A != 4 * f->anchor_num * regmax) {
        OD_LOGE("UNKNOWN output channel mode, please check");
        return 0;
    }
    if (regmax > kRegmaxV8Max) {
        OD_LOGE(
            "UNKNOWN output channel mode, please check, boxes_ptr:(%p) != NULL, regmax: (%d) <= "
            "REGMAX_V8_MAX\n",
            static_cast<const void*>(f->data), regmax);
        return 0;
    }
    const int64_t P = static_cast<int64_t>(f->width) * f->height;
    const int64_t m = x + static_cast<int64_t>(y) * f->width;
    const int64_t base = static_cast<int64_t>(a) * f->channel_num * P;
    const int64_t total = layerValues(f);
    const int64_t last =
        base + (static_cast<int64_t>(f->coord_num) * regmax + f->class_num - 1) * P + m;
    if (base + m < 0 || last >= total || (4 * regmax - 1) * P + base + m >= total) return 0;
    auto value = [&](int64_t ch) { return f->data[base + ch * P + m]; };
    float dist[4];
    for (int side = 0; side < 4; ++side) {
        if (regmax == 1) {
            dist[side] = value(side);
            continue;
        }
        float mx = value(side * regmax);
        for (int j = 1; j < regmax; ++j) mx = std::fmax(mx, value(side * regmax + j));
        float e[kRegmaxV8Max], sum = 0.0f;
        for (int j = 0; j < regmax; ++j) {
            float v = value(side * regmax + j) - mx;
            v = std::fmax(-88.3762626647949f, std::fmin(88.3762626647949f, v));
            e[j] = std::exp(v);
            sum += e[j];
        }
        float expect = 0.0f;
        for (int j = 0; j < regmax; ++j) expect += j * (e[j] / sum);
        dist[side] = expect;
    }
    const float cxc = x + 0.5f, cyc = y + 0.5f;
    const float x0 = cxc - dist[0], y0 = cyc - dist[1], x1 = cxc + dist[2], y1 = cyc + dist[3];
    if (x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0 || x1 > f->width || y1 > f->height) return 0;
    float scores[kFeatureMaxClasses];
    for (int32_t c = 0; c < f->class_num; ++c)
        scores[c] = value(static_cast<int64_t>(f->coord_num) * regmax + c);
    int32_t cls = 0;
    od_mov_argmax(scores, f->class_num, &cls);
    if (!inBand(scores[cls], band)) return 0;
    const float s = sigmoid(scores[cls]);
    out->class_id = cls;
    out->obj_conf = out->cls_conf = out->score = s;
    out->layerId = p->layer_index;
    out->cellId = static_cast<int32_t>(m);
    out->anchorId = a;
    out->cx = (x0 + x1) / 2 / f->width;
    out->cy = (y0 + y1) / 2 / f->height;
    out->w = (x1 - x0) * f->net_width / f->width;
    out->h = (y1 - y0) * f->net_height / f->height;
    return 1;
}

int decodeAnchor(const zvivs_od_feature_t* f, const feature_layer_params* p, int32_t x, int32_t y,
                 int32_t a, const RawBand& band, search_obj_info* out) {
    if (!f || !p || !out) {
        OD_LOGE(
            "[od_mov] p_feature: %p, p_result: %p, p_feature_inner_control_params: %p ! in %s: %d "
            "\n",
            static_cast<const void*>(f), static_cast<void*>(out), static_cast<const void*>(p),
            KV_SOURCE_FILE_NAME, __LINE__);
        return 0;
    }
    if (f->width < 1) {
        OD_LOGE("[od_mov] feature_width : %d ! in %s: %d \n", f->width, KV_SOURCE_FILE_NAME,
                __LINE__);
        return 0;
    }
    if (f->height < 1) {
        OD_LOGE("[od_mov] feature_height : %d ! in %s: %d \n", f->height, KV_SOURCE_FILE_NAME,
                __LINE__);
        return 0;
    }
    if (!p->valid || !f->data || !f->meta_anchor_data || a < 0 || a >= f->anchor_num) return 0;
    if (x < 0 || y < 0 || x >= f->width || y >= f->height) return 0;
    if (!p->is_nhwc && f->channel_num != f->anchor_num * (f->coord_num + f->class_num + 1))
        return decodeAnchorFree(f, p, x, y, a, band, out);
    return decodeAnchorBased(f, p, x, y, a, band, out);
}

int32_t evenDown(int32_t v) {
    return v & ~1;
}

// The source box of a decoded record in a picture of the region's size, moved into the picture.
void toSourceBox(search_obj_info* r, int32_t src_w, int32_t src_h, const od_region_t* region,
                 const feature_layer_params* p) {
    int32_t RW = 0, RH = 0;
    get_roi_size(src_w, src_h, region, &RW, &RH);
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const int32_t ulx = clamp(static_cast<int32_t>((r->cx - r->w / 2) * RW), 0, RW - 1);
    const int32_t uly = clamp(static_cast<int32_t>((r->cy - r->h / 2) * RH), 0, RH - 1);
    int32_t lrx = static_cast<int32_t>((r->cx + r->w / 2) * RW);
    int32_t lry = static_cast<int32_t>((r->cy + r->h / 2) * RH);
    lrx = lrx < ulx ? ulx : (lrx > RW - 1 ? RW - 1 : lrx);
    lry = lry < uly ? uly : (lry > RH - 1 ? RH - 1 : lry);
    r->box = {static_cast<int16_t>(ulx), static_cast<int16_t>(uly), static_cast<int16_t>(lrx),
              static_cast<int16_t>(lry)};
    roi_rect_to_src(&r->box, src_w, src_h, region);
    if (p && r->class_id >= 0 && r->class_id < kFeatureMaxClasses) {
        r->bold_type = p->bold_type[r->class_id];
        r->sub_type = p->sub_type[r->class_id];
    }
    r->detmode = 0;
}

bool regionSize(int32_t src_w, int32_t src_h, const od_region_t* region, int32_t* rw, int32_t* rh) {
    get_roi_size(src_w, src_h, region, rw, rh);
    return *rw >= 1 && *rh >= 1;
}

}  // namespace

int correct_rects_utils(search_obj_info* recs, int32_t n, int32_t W, int32_t H, int32_t net_width,
                        int32_t net_height, int32_t letterbox, int32_t) {
    if (net_width <= 0 || net_height <= 0 || W <= 0 || H <= 0) return 0;
    const int64_t wide = static_cast<int64_t>(net_width) * H,
                  tall = static_cast<int64_t>(net_height) * W;
    for (int32_t i = 0; i < n; ++i) {
        search_obj_info& r = recs[i];
        if (!letterbox || wide == tall) {
            r.w /= net_width;
            r.h /= net_height;
        } else if (wide < tall) {
            const int32_t nh = evenDown(net_width * H / W);
            const int32_t pad = evenDown((net_height - nh) / 2);
            if (nh <= 0) continue;
            r.cy = (r.cy - static_cast<float>(pad) / net_height) * net_height / nh;
            r.w /= net_width;
            r.h /= nh;
        } else {
            const int32_t nw = evenDown(net_height * W / H);
            const int32_t pad = evenDown((net_width - nw) / 2);
            if (nw <= 0) continue;
            r.cx = (r.cx - static_cast<float>(pad) / net_width) * net_width / nw;
            r.w /= nw;
            r.h /= net_height;
        }
    }
    return 0;
}

int feature_utils_get_feature_info(feature_utils_handle* h, const zvivs_od_feature_t* pfeature,
                                   int32_t det_layer_num, int32_t src_width, int32_t src_height) {
    if (det_layer_num > kFeatureMaxLayers || det_layer_num < 0) {
        OD_LOGE("det_layer_num %d is illegl in %s:%d \n", det_layer_num, KV_SOURCE_FILE_NAME,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!h || (det_layer_num > 0 && !pfeature)) {
        OD_LOGE(
            "[od_mov] input_param is NULL, p_feature_control_params: %p, p_feature: %p in %s: %d "
            "\n",
            static_cast<void*>(h), static_cast<const void*>(pfeature), KV_SOURCE_FILE_NAME,
            __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    std::memset(h, 0, sizeof(*h));
    h->layer_num = det_layer_num;
    h->src_width = src_width;
    h->src_height = src_height;
    if (det_layer_num == 0) return 0;
    h->net_width = pfeature[0].net_width;
    h->net_height = pfeature[0].net_height;
    int32_t anchors = 0;
    for (int32_t i = 0; i < det_layer_num; ++i) {
        const zvivs_od_feature_t* f = &pfeature[i];
        h->p_feature[i] = f;
        feature_layer_params& p = h->feature_inner_control_params[i];
        p.layer_num = det_layer_num;
        p.layer_index = i;
        p.anchor_offset = anchors;
        anchors += f->anchor_num;
        p.src_width = src_width;
        p.src_height = src_height;
        p.width = f->width;
        p.height = f->height;
        p.cell_num = f->width > 0 && f->height > 0 ? f->width * f->height : 0;
        p.class_num = f->class_num;
        const zvivs_meta_anchor_data_t* meta = f->meta_anchor_data;
        if (!meta) {
            OD_LOGE(
                "[od_mov] input_param is NULL, p_feature_control_params: %p, p_feature: %p in %s: "
                "%d \n",
                static_cast<void*>(&p), static_cast<const void*>(f), KV_SOURCE_FILE_NAME, __LINE__);
            OD_LOGE("%s return error! code:%d\n",
                    "get_one_layer_feature_control_params(p_handle->p_feature[i], i, "
                    "total_anchor_num, det_layer_num, anchors_bias_num[i],src_width, src_height, "
                    "&(p_handle->feature_inner_control_params[i]) )",
                    ZVIVS_MOTION_EPARAM);
            return ZVIVS_MOTION_EPARAM;
        }
        if (meta->magic != ZVIVS_META_ANCHOR_MAGIC || meta->version <= 518) {
            OD_LOGE(
                "FROM svn Version: 1361342, only support BASE STRUCT FEATURE, PLEASE UPDATE OD OR "
                "add --define BASE_META_ANCHOR_DATA=ON\n");
            OD_LOGE("%s return error! code:%d\n",
                    "get_one_layer_feature_control_params(p_handle->p_feature[i], i, "
                    "total_anchor_num, det_layer_num, anchors_bias_num[i],src_width, src_height, "
                    "&(p_handle->feature_inner_control_params[i]) )",
                    ZVIVS_MOTION_EFAIL);
            return ZVIVS_MOTION_EFAIL;
        }
        if (f->class_num < 1 || f->class_num > kFeatureMaxClasses) {
            OD_LOGE("[od_mov] class_num %d is illegal in %s:%d \n", f->class_num,
                    KV_SOURCE_FILE_NAME, __LINE__);
            continue;
        }
        if (meta->version != ZVIVS_META_ANCHOR_VERSION) {
            OD_LOGE("[od_mov] verity is error! in %s: %d \n", KV_SOURCE_FILE_NAME, __LINE__);
            continue;
        }
        if (meta->class_num != f->class_num) {
            OD_LOGE("[od_mov] feature class_num %d is illegal in %s:%d \n", meta->class_num,
                    KV_SOURCE_FILE_NAME, __LINE__);
            continue;
        }
        for (int32_t c = 0; c < f->class_num; ++c) {
            p.bold_type[c] = meta->bold_type[c];
            p.sub_type[c] = meta->sub_type[c];
        }
        const int32_t flags[3] = {meta->is_use_letterbox, meta->is_nhwc, meta->is_change_act};
        const char* names[3] = {"[od_mov] is_use_letterbox %d is illegal in %s:%d \n",
                                "[od_mov] is_nhwc %d is illegal in %s:%d \n",
                                "[od_mov] is_change_act %d is illegal in %s:%d \n"};
        bool flags_ok = true;
        for (int k = 0; k < 3 && flags_ok; ++k) {
            if (static_cast<uint32_t>(flags[k] & 0xFF) > 1) {
                OD_LOGE(names[k], flags[k], KV_SOURCE_FILE_NAME, __LINE__);
                flags_ok = false;
            }
        }
        if (!flags_ok) continue;
        p.is_use_letterbox = static_cast<uint8_t>(meta->is_use_letterbox & 0xFF);
        p.is_nhwc = static_cast<uint8_t>(meta->is_nhwc & 0xFF);
        p.is_change_act = static_cast<uint8_t>(meta->is_change_act & 0xFF);
        if (meta->width_stride < f->width) {
            OD_LOGE("[od_mov] width_stride %d is illegal in %s:%d \n", meta->width_stride,
                    KV_SOURCE_FILE_NAME, __LINE__);
            continue;
        }
        p.width_stride = meta->width_stride;
        p.region.enable = meta->roi_enable;
        std::memcpy(p.region.rect, meta->roi_rect, sizeof p.region.rect);
        if (meta->roi_enable) {
            const int16_t* r = meta->roi_rect;
            bool ok = true;
            for (int k = 0; k < 4; ++k) ok = ok && r[k] >= 0 && r[k] <= 1023;
            if (!ok || !(r[0] < r[2]) || !(r[1] < r[3]))
                OD_LOGE("[od_mov] roi_rect %d_%d_%d_%d is illegal in %s:%d \n", r[0], r[1], r[2],
                        r[3], KV_SOURCE_FILE_NAME, __LINE__);
        }
        // Layers with more anchors than the block describes are not decoded.
        p.valid = f->anchor_num >= 1 && f->anchor_num <= kFeatureMaxAnchors &&
                  meta->anchor_num == f->anchor_num && f->coord_num == 4 && p.cell_num > 0;
    }
    return 0;
}

int feature_utils_modify_od_result_cellid(const feature_utils_handle* h, search_obj_info* obj) {
    if (!h || !obj) {
        OD_LOGE("[od_mov] p_handle == NULL || p_result == NULL is NULL in %s:%d \n",
                KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (obj->layerId < 0 || obj->layerId >= h->layer_num) return 0;
    const feature_layer_params& p = h->feature_inner_control_params[obj->layerId];
    if (p.width_stride <= 0) {
        OD_LOGE("[od_mov] p_feature_inner_control_params->width_stride %d in %s:%d \n",
                p.width_stride, KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int32_t s = p.width_stride;
    if (s != p.width && obj->cellId >= 0)
        obj->cellId = (obj->cellId % s) + (obj->cellId / s) * p.width;
    return 0;
}

int feature_utils_get_result_by_single_layer_single_cell(const feature_utils_handle* h,
                                                         int32_t layer_index, int32_t cell_x,
                                                         int32_t cell_y,
                                                         feature_cell_result_handle* cells) {
    if (!h || !cells || layer_index < 0 || layer_index >= h->layer_num ||
        !h->p_feature[layer_index]) {
        OD_LOGE("[od_mov] p_feature is NULL in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const zvivs_od_feature_t* f = h->p_feature[layer_index];
    const feature_layer_params* p = &h->feature_inner_control_params[layer_index];
    const RawBand open{-kBandOpen, kBandOpen};
    search_obj_info local[kFeatureMaxClasses];
    int32_t n = 0;
    for (int32_t a = 0; a < f->anchor_num && n < kFeatureMaxClasses; ++a) {
        std::memset(&local[n], 0, sizeof local[n]);
        if (decodeAnchor(f, p, cell_x, cell_y, a, open, &local[n])) ++n;
    }
    int32_t RW = 0, RH = 0;
    if (!regionSize(h->src_width, h->src_height, &p->region, &RW, &RH)) {
        OD_LOGE("[od_mov] src_width: %d, src_height:%d in %s:%d \n", RW, RH, KV_SOURCE_FILE_NAME,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int crc =
        correct_rects_utils(local, n, RW, RH, f->net_width, f->net_height, p->is_use_letterbox, 2);
    if (crc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "correct_rects_utils(p_yolo_rects, rect_num, src_width, src_height, "
                "p_feature[0].net_width, p_feature[0].net_height, "
                "p_feature_inner_control_params->is_use_letterbox, 2)",
                crc);
        return crc;
    }
    int32_t written = 0;
    for (int32_t i = 0; i < n && written < cells->capacity; ++i) {
        toSourceBox(&local[i], h->src_width, h->src_height, &p->region, p);
        search_obj_info& d = cells->records[written++];
        d.box = local[i].box;
        d.obj_conf = local[i].obj_conf;
        d.cls_conf = local[i].cls_conf;
        d.layerId = local[i].layerId;
        d.cellId = local[i].cellId;
        d.anchorId = local[i].anchorId;
        d.score = local[i].score;
        d.bold_type = local[i].bold_type;
        d.sub_type = local[i].sub_type;
        d.detmode = 0;
    }
    cells->count = written;
    return 0;
}

int feature_utils_get_result_by_multi_layer_multi_rects(const feature_utils_handle* h,
                                                        int32_t rect_num, const od_rect_t* rects,
                                                        int32_t first_layer, int32_t end_layer,
                                                        feature_search_result_handle* s,
                                                        float min_thresh, float max_thresh) {
    if (!h || !s || !rects) {
        OD_LOGE(
            "[od_mov] p_handle == NULL || p_src_rect == NULL || p_search_result_handle == NULL in "
            "%s: %d \n",
            KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (rect_num < 0) {
        OD_LOGE("[od_mov] src_rect_num: %d ! in %s: %d \n", rect_num, KV_SOURCE_FILE_NAME,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int32_t queues = rect_num > s->max_support_md_num ? s->max_support_md_num : rect_num;
    std::memset(s->records, 0, sizeof(search_obj_info) * s->max_search_rect_num);
    std::memset(s->nodes, 0, sizeof(search_obj_node_t) * s->max_search_rect_num);
    s->now_queue_num = queues;
    s->result_num = 0;
    for (int32_t q = 0; q < queues; ++q) search_obj_queue_init(&s->p_queue[q]);
    // A reversed layer range is the caller's mistake even when the frame has no layers.
    if (end_layer < first_layer) {
        OD_LOGE("[od_mov] layer_idx is error in %s: %d \n", KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (h->layer_num < 1) return 0;
    const feature_layer_params& p0 = h->feature_inner_control_params[0];
    for (int32_t q = 0; q < queues; ++q)
        od_mov_map_rect_to_net(&rects[q], h->src_width, h->src_height, &s->p_queue_rect[q],
                               h->net_width, h->net_height, p0.is_use_letterbox, p0.region.enable,
                               &p0.region);
    const RawBand band = bandOf(min_thresh, max_thresh);
    const int32_t from = first_layer < 0 ? 0 : first_layer;
    const int32_t to = end_layer < h->layer_num ? end_layer : h->layer_num;
    for (int32_t ln = from; ln < to; ++ln) {
        const zvivs_od_feature_t* f = h->p_feature[ln];
        const feature_layer_params* p = &h->feature_inner_control_params[ln];
        if (f->width < 1 || f->height < 1) {
            if (f->width < 1)
                OD_LOGE("[od_mov] feature_width : %d ! in %s: %d \n", f->width, KV_SOURCE_FILE_NAME,
                        __LINE__);
            else
                OD_LOGE("[od_mov] feature_height : %d ! in %s: %d \n", f->height,
                        KV_SOURCE_FILE_NAME, __LINE__);
            OD_LOGE(
                "%s return error! code:%d\n",
                "get_one_layer_result_by_rects(p_feature, ln, "
                "p_search_result_handle->now_queue_num, "
                "p_search_result_handle->p_queue_correct_rect, min_thresh_deactivate, "
                "max_thresh_deactivate, p_search_result_handle, p_feature_inner_control_params)",
                ZVIVS_MOTION_EPARAM);
            return ZVIVS_MOTION_EPARAM;
        }
        for (int32_t q = 0; q < queues; ++q)
            rect_linear_trans_respose_rect(&s->p_queue_rect[q], h->net_width, h->net_height,
                                           &s->p_queue_correct_rect[q], f->width, f->height);
        const int32_t cells = f->width * f->height;
        for (int32_t m = 0; m < cells && s->result_num < s->max_search_rect_num; ++m) {
            const int32_t x = m % f->width, y = m / f->width;
            const int32_t owner = od_mov_find_rect_of_point(x, y, s->p_queue_correct_rect, queues);
            if (owner < 0) continue;
            for (int32_t a = 0; a < f->anchor_num && s->result_num < s->max_search_rect_num; ++a) {
                search_obj_info* r = &s->records[s->result_num];
                std::memset(r, 0, sizeof(*r));
                if (!decodeAnchor(f, p, x, y, a, band, r)) continue;
                search_obj_node_t* node = &s->nodes[s->result_num];
                node->record = r;
                search_obj_queue_push(&s->p_queue[owner], node);
                s->result_num += 1;
            }
        }
    }
    const od_region_t* region = &p0.region;
    int32_t RW = 0, RH = 0;
    get_roi_size(h->src_width, h->src_height, region, &RW, &RH);
    const int crc = correct_rects_utils(s->records, s->result_num, RW, RH, h->net_width,
                                        h->net_height, p0.is_use_letterbox, 2);
    if (crc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "correct_rects_utils(p_yolo_rects, total_rects_num, src_width, src_height, "
                "p_handle->net_width, p_handle->net_height, "
                "p_handle->feature_inner_control_params[0].is_use_letterbox, 2)",
                crc);
        return crc;
    }
    for (int32_t i = 0; i < s->result_num; ++i) {
        search_obj_info* r = &s->records[i];
        const int32_t ln = r->layerId >= 0 && r->layerId < h->layer_num ? r->layerId : 0;
        toSourceBox(r, h->src_width, h->src_height, region, &h->feature_inner_control_params[ln]);
    }
    return 0;
}

int feature_utils_get_result_by_cell_id(const zvivs_od_feature_t* layer, int32_t cell_index,
                                        int32_t anchor_index, int32_t layer_index,
                                        search_obj_info* obj, const feature_layer_params* p) {
    if (!layer || !obj || !p) {
        OD_LOGE(
            "[od_mov] p_feature || p_result || p_feature_inner_control param is NULL in %s:%d \n",
            KV_SOURCE_FILE_NAME, __LINE__);
        return 0;
    }
    if (cell_index < 0 || cell_index >= p->cell_num) {
        OD_LOGE("[od_mov] cell_id :  %d is illegl in %s:%d \n", cell_index, KV_SOURCE_FILE_NAME,
                __LINE__);
        return 0;
    }
    if (layer->width < 1) {
        OD_LOGE("[od_mov] p_feature->width :  %d is illegl in %s:%d \n", layer->width,
                KV_SOURCE_FILE_NAME, __LINE__);
        return 0;
    }
    const RawBand open{-kBandOpen, kBandOpen};
    if (!decodeAnchor(layer, p, cell_index % layer->width, cell_index / layer->width, anchor_index,
                      open, obj))
        return 0;
    obj->layerId = layer_index;
    int32_t RW = 0, RH = 0;
    get_roi_size(p->src_width, p->src_height, &p->region, &RW, &RH);
    const int crc = correct_rects_utils(obj, 1, RW, RH, layer->net_width, layer->net_height,
                                        p->is_use_letterbox, 2);
    if (crc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "correct_rects_utils(p_result, 1, src_width, src_height, net_width, net_height, "
                "p_feature_inner_control_params->is_use_letterbox, 2)",
                crc);
        return 0;
    }
    toSourceBox(obj, p->src_width, p->src_height, &p->region, p);
    return 1;
}

int feature_utils_print_feature_info(const feature_utils_handle* h) {
    if (!h) return 0;
    ZVIVS_SDK_Printf(
        "\x1b[1;33m************************[od_mov] feature_info*************************\x1b[m\n");
    ZVIVS_SDK_Printf("\x1b[1;33mnet_w:%d net_h:%d\x1b[m\n", h->net_width, h->net_height);
    ZVIVS_SDK_Printf("\x1b[1;33mclass_num:%d\x1b[m\n",
                     h->layer_num > 0 ? h->feature_inner_control_params[0].class_num : 0);
    for (int32_t i = 0; i < h->layer_num; ++i) {
        const zvivs_od_feature_t* f = h->p_feature[i];
        if (!f) continue;
        ZVIVS_SDK_Printf("\x1b[1;33mlayer_%d feat_w:%4d feat_h:%4d anchor_num:%d: ", i, f->width,
                         f->height, f->anchor_num);
        for (int32_t a = 0; f->meta_anchor_data && a < f->anchor_num && a < kFeatureMaxAnchors; ++a)
            std::printf("(%4d,%4d) ", static_cast<int>(f->meta_anchor_data->anchors[a][0]),
                        static_cast<int>(f->meta_anchor_data->anchors[a][1]));
        ZVIVS_SDK_Printf("\x1b[m\n");
    }
    ZVIVS_SDK_Printf(
        "\x1b[1;33m*********************************************************************\x1b[m\n");
    return 0;
}

int64_t feature_utils_calc_memsize_search_result_handle(int32_t max_support_md_num,
                                                        int32_t max_search_rect_num) {
    OD_LOGI("[od_mov] feature_utils_calc_memsize_search_result_handle begin \n");
    int64_t size = 0;
    addPiece(&size, 64 + static_cast<int64_t>(max_search_rect_num) * 220);
    addPiece(&size, static_cast<int64_t>(max_search_rect_num) * 16);
    addPiece(&size, static_cast<int64_t>(max_support_md_num) * 40);
    addPiece(&size, static_cast<int64_t>(max_support_md_num) * 8);
    size = alignUp(size);
    if (size < 0 || size > INT32_MAX) {
        OD_LOGE(
            " [od_mov] feature_utils_calc_memsize_search_result_handle memsize: %d is illegl in "
            "%s: %d \n",
            static_cast<int32_t>(size), KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    OD_LOGI("[od_mov] feature_utils_calc_memsize_search_result_handle end \n");
    return size;
}

int feature_utils_create_search_result_handle(feature_search_result_handle** slot, uint8_t** cursor,
                                              int32_t max_support_md_num,
                                              int32_t max_search_rect_num) {
    OD_LOGI("[od_mov] feature_utils_create_search_result_handle begin \n");
    if (!slot || !cursor || !*cursor) {
        OD_LOGE("[od_mov] p_temp_search_result_handle is NULL in %s:%d \n", KV_SOURCE_FILE_NAME,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    uint8_t* head =
        static_cast<uint8_t*>(carve(cursor, 64 + static_cast<size_t>(max_search_rect_num) * 220));
    auto* s = reinterpret_cast<feature_search_result_handle*>(head);
    s->records = reinterpret_cast<search_obj_info*>(head + 64);
    s->nodes = carveOf<search_obj_node_t>(cursor, static_cast<size_t>(max_search_rect_num));
    uint8_t* q = static_cast<uint8_t*>(carve(cursor, static_cast<size_t>(max_support_md_num) * 40));
    s->p_queue = reinterpret_cast<search_obj_queue_t*>(q);
    s->p_queue_rect =
        reinterpret_cast<od_rect_t*>(q + static_cast<size_t>(max_support_md_num) * 32);
    s->p_queue_correct_rect = carveOf<od_rect_t>(cursor, static_cast<size_t>(max_support_md_num));
    s->max_support_md_num = max_support_md_num;
    s->max_search_rect_num = max_search_rect_num;
    s->now_queue_num = 0;
    s->result_num = 0;
    *slot = s;
    OD_LOGI("[od_mov] feature_utils_create_search_result_handle end \n");
    return 0;
}

int feature_utils_destory_search_result_handle(feature_search_result_handle*) {
    OD_LOGI("[od_mov] feature_utils_destory_search_result_handle success \n");
    return 0;
}

int64_t feature_utils_calc_memsize_cell_result_handle(int32_t one_cell_max_search_rect_num,
                                                      int32_t neighborhood_num) {
    OD_LOGI("[od_mov] feature_utils_calc_memsize_cell_result_handle begin \n");
    const int64_t size =
        alignUp(32 + static_cast<int64_t>(one_cell_max_search_rect_num) * neighborhood_num * 220);
    if (size < 0 || size > INT32_MAX) {
        OD_LOGE(
            " [od_mov] feature_utils_calc_memsize_cell_result_handle memsize: %d is illegl in %s: "
            "%d \n",
            static_cast<int32_t>(size), KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    OD_LOGI("[od_mov] feature_utils_calc_memsize_cell_result_handle end \n");
    return size;
}

int feature_utils_create_cell_result_handle(feature_cell_result_handle** slot, uint8_t** cursor,
                                            int32_t one_cell_max_search_rect_num,
                                            int32_t neighborhood_num) {
    OD_LOGI("[od_mov] feature_utils_create_cell_result_handle begin \n");
    if (!slot || !cursor || !*cursor) {
        OD_LOGE("[od_mov] p_temp_cell_result_handle is NULL in %s:%d \n", KV_SOURCE_FILE_NAME,
                __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int32_t cap = one_cell_max_search_rect_num * neighborhood_num;
    uint8_t* head = static_cast<uint8_t*>(carve(cursor, 32 + static_cast<size_t>(cap) * 220));
    auto* c = reinterpret_cast<feature_cell_result_handle*>(head);
    c->capacity = cap;
    c->count = 0;
    c->records = reinterpret_cast<search_obj_info*>(head + 32);
    *slot = c;
    OD_LOGI("[od_mov] feature_utils_create_cell_result_handle end \n");
    return 0;
}

int feature_utils_destory_cell_result_handle(feature_cell_result_handle*) {
    return 0;
}

}  // namespace kvmotion
