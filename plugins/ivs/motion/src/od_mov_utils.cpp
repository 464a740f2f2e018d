#define KV_SOURCE_NAME "include/local/zvivs_od_mov_utils"

#include "plugins/ivs/motion/src/od_mov_utils.h"

#include <cmath>
#include <cstring>

#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

namespace kvmotion {

int search_obj_queue_init(search_obj_queue_t* q) {
    q->head = nullptr;
    q->tail = nullptr;
    q->count = 0;
    q->valid = -1;
    q->best = nullptr;
    return 0;
}

int search_obj_queue_push(search_obj_queue_t* q, search_obj_node_t* node) {
    if (!q->head) {
        q->head = node;
    } else if (!q->head->next) {
        q->head->next = node;
    } else {
        q->tail->next = node;
    }
    q->tail = node;
    node->next = nullptr;
    q->count += 1;
    return 0;
}

int od_mov_ring_init(od_mov_ring_t* ring, int32_t capacity, int32_t elem_size, void* data) {
    ring->capacity = capacity;
    ring->elem_size = elem_size;
    ring->data = static_cast<uint8_t*>(data);
    ring->read = 0;
    ring->write = 0;
    return 0;
}

void od_mov_ring_push(od_mov_ring_t* ring, const void* element) {
    if (ring->capacity <= 0 || !ring->data) return;
    const int32_t next = (ring->write + 1) % ring->capacity;
    if (next == ring->read && ring->read != ring->write)
        ring->read = (ring->read + 1) % ring->capacity;
    std::memcpy(ring->data + static_cast<size_t>(ring->write) * ring->elem_size, element,
                static_cast<size_t>(ring->elem_size));
    ring->write = next;
}

float od_mov_sigmoid_or_logit(int32_t mode, float x) {
    if (mode == 0) return 1.0f / (1.0f + std::exp(-x));
    if (x <= 0.0f) return -1000000.0f;
    if (x >= 1.0f) return 1000000.0f;
    return std::log(x / (1.0f - x));
}

void od_mov_argmax(const float* values, int32_t count, int32_t* index) {
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i)
        if (values[i] > values[best]) best = i;
    if (index) *index = count <= 1 ? 0 : best;
}

int rect_linear_trans_respose_rect(const od_rect_t* box, int32_t src_w, int32_t src_h,
                                   od_rect_t* out, int32_t dst_w, int32_t dst_h) {
    const double sx = src_w ? static_cast<double>(dst_w) / src_w : 0.0;
    const double sy = src_h ? static_cast<double>(dst_h) / src_h : 0.0;
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    int32_t x1 = clamp(static_cast<int32_t>(std::floor(box->ulx * sx)), 0, dst_w - 1);
    int32_t y1 = clamp(static_cast<int32_t>(std::floor(box->uly * sy)), 0, dst_h - 1);
    int32_t x2 = static_cast<int32_t>(std::ceil(box->lrx * sx));
    int32_t y2 = static_cast<int32_t>(std::ceil(box->lry * sy));
    if (x2 < x1) x2 = x1;
    if (y2 < y1) y2 = y1;
    if (x2 > dst_w - 1) x2 = dst_w - 1;
    if (y2 > dst_h - 1) y2 = dst_h - 1;
    out->ulx = static_cast<int16_t>(x1);
    out->uly = static_cast<int16_t>(y1);
    out->lrx = static_cast<int16_t>(x2);
    out->lry = static_cast<int16_t>(y2);
    return 0;
}

int32_t od_mov_find_rect_of_point(int32_t x, int32_t y, const od_rect_t* boxes, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (boxes[i].ulx <= x && x <= boxes[i].lrx && boxes[i].uly <= y && y <= boxes[i].lry)
            return i;
    return -1;
}

int32_t od_mov_count_fg_in_rect(const uint8_t* mask, int32_t width, int32_t height, int32_t x1,
                                int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2 || y1 > y2 || x1 < 0 || x2 > width || y1 < 0 || y2 > height || !mask) {
        OD_LOGE("[od_mov]  coords is error \n");
        return ZVIVS_MOTION_EFAIL;
    }
    int32_t n = 0;
    for (int32_t y = y1; y < y2; ++y) {
        const uint8_t* row = mask + static_cast<size_t>(y) * width;
        for (int32_t x = x1; x < x2; ++x) n += row[x] != 0;
    }
    return n;
}

namespace {

od_rect_t toMaskSpace(const od_rect_t& b, int32_t box_w, int32_t box_h, int32_t mask_w,
                      int32_t mask_h) {
    od_rect_t m{};
    if (box_w != 0) {
        m.ulx = static_cast<int16_t>(b.ulx * mask_w / box_w);
        m.lrx = static_cast<int16_t>(b.lrx * mask_w / box_w);
    }
    if (box_h != 0) {
        m.uly = static_cast<int16_t>(b.uly * mask_h / box_h);
        m.lry = static_cast<int16_t>(b.lry * mask_h / box_h);
    }
    return m;
}

}  // namespace

float od_mov_fg_ratio(const od_rect_t& box, int32_t box_w, int32_t box_h, const uint8_t* mask,
                      int32_t mask_w, int32_t mask_h) {
    const od_rect_t m = toMaskSpace(box, box_w, box_h, mask_w, mask_h);
    const int32_t area = rectArea(m);
    if (area == 0) return 0.0f;
    const int32_t n = od_mov_count_fg_in_rect(mask, mask_w, mask_h, m.ulx, m.uly, m.lrx, m.lry);
    return n < 0 ? 0.0f : static_cast<float>(n) / static_cast<float>(area);
}

void od_mov_fg_ratio_of_rects(const od_rect_t* boxes, float* ratios, int32_t count, int32_t box_w,
                              int32_t box_h, const uint8_t* mask, int32_t mask_w, int32_t mask_h) {
    for (int32_t i = 0; i < count; ++i)
        ratios[i] = od_mov_fg_ratio(boxes[i], box_w, box_h, mask, mask_w, mask_h);
}

void od_mov_clear_rects_in_mask(const od_rect_t* boxes, int32_t count, int32_t box_w, int32_t box_h,
                                uint8_t* mask, int32_t mask_w, int32_t mask_h) {
    for (int32_t i = 0; i < count; ++i) {
        const od_rect_t m = toMaskSpace(boxes[i], box_w, box_h, mask_w, mask_h);
        if (m.ulx > m.lrx || m.uly > m.lry || m.ulx < 0 || m.lrx > mask_w || m.uly < 0 ||
            m.lry > mask_h || !mask) {
            OD_LOGE("[od_mov]  coords is error \n");
            continue;
        }
        for (int32_t y = m.uly; y < m.lry; ++y)
            std::memset(mask + static_cast<size_t>(y) * mask_w + m.ulx, 0,
                        static_cast<size_t>(m.lrx - m.ulx));
    }
}

int64_t od_mov_rect_overlap_1024(od_rect_t a, od_rect_t b, int32_t mode) {
    const int32_t x1 = a.ulx > b.ulx ? a.ulx : b.ulx, y1 = a.uly > b.uly ? a.uly : b.uly;
    const int32_t x2 = a.lrx < b.lrx ? a.lrx : b.lrx, y2 = a.lry < b.lry ? a.lry : b.lry;
    if (x2 - x1 <= 0 || y2 - y1 <= 0) return 0;
    const int64_t I = static_cast<int64_t>(x2 - x1) * (y2 - y1);
    const int64_t A = static_cast<int64_t>(rectWidth(a)) * rectHeight(a);
    const int64_t B = static_cast<int64_t>(rectWidth(b)) * rectHeight(b);
    const int64_t rA = A ? I * 1024 / A : 0, rB = B ? I * 1024 / B : 0;
    switch (mode) {
        case 1:
            return rA > rB ? rA : rB;
        case 2: {
            const int64_t u = A + B - I;
            return u ? I * 1024 / u : 0;
        }
        case 3:
            return rB;
        default:
            return rA < rB ? rA : rB;
    }
}

void get_roi_size(int32_t w, int32_t h, const od_region_t* region, int32_t* rw, int32_t* rh) {
    if (!region || !region->enable) {
        *rw = w;
        *rh = h;
        return;
    }
    const int32_t x0 = w * region->rect[0] / 1024, y0 = h * region->rect[1] / 1024;
    const int32_t x1 = w * region->rect[2] / 1024, y1 = h * region->rect[3] / 1024;
    *rw = x1 - x0 + 1;
    *rh = y1 - y0 + 1;
}

void roi_rect_to_src(od_rect_t* box, int32_t w, int32_t h, const od_region_t* region) {
    if (!region || !region->enable) return;
    const int32_t x0 = w * region->rect[0] / 1024, y0 = h * region->rect[1] / 1024;
    auto lim = [](int32_t v, int32_t hi) { return static_cast<int16_t>(v > hi ? hi : v); };
    box->ulx = lim(box->ulx + x0, w - 1);
    box->uly = lim(box->uly + y0, h - 1);
    box->lrx = lim(box->lrx + x0, w - 1);
    box->lry = lim(box->lry + y0, h - 1);
}

void src_rect_to_roi(od_rect_t* box, int32_t w, int32_t h, const od_region_t* region) {
    if (!region || !region->enable) return;
    const int32_t x0 = w * region->rect[0] / 1024, y0 = h * region->rect[1] / 1024;
    auto lim = [](int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : v); };
    box->ulx = lim(box->ulx - x0);
    box->uly = lim(box->uly - y0);
    box->lrx = lim(box->lrx - x0);
    box->lry = lim(box->lry - y0);
}

void od_mov_map_rect_to_net(const od_rect_t* box, int32_t pic_w, int32_t pic_h, od_rect_t* out,
                            int32_t net_w, int32_t net_h, int32_t letterbox, int32_t region_flag,
                            const od_region_t* region) {
    int32_t cw = pic_w, ch = pic_h;
    od_rect_t b = *box;
    if (region_flag) {
        get_roi_size(pic_w, pic_h, region, &cw, &ch);
        src_rect_to_roi(&b, pic_w, pic_h, region);
    }
    float cx = static_cast<float>((b.ulx + b.lrx) / 2),
          cy = static_cast<float>((b.uly + b.lry) / 2);
    float w = static_cast<float>(b.lrx - b.ulx), h = static_cast<float>(b.lry - b.uly);
    if (net_w <= 0 || net_h <= 0 || cw <= 0 || ch <= 0) {
        *out = od_rect_t{};
        return;
    }
    if (letterbox) {
        const int64_t lhs = static_cast<int64_t>(cw) * net_h,
                      rhs = static_cast<int64_t>(ch) * net_w;
        if (lhs == rhs) {
            const float k = static_cast<float>(cw) / net_w;
            cx /= k;
            cy /= k;
            w /= k;
            h /= k;
        } else if (lhs < rhs) {
            const float k = static_cast<float>(ch) / net_h;
            cx = (net_w - cw / k) / 2 + cx / k;
            cy /= k;
            w /= k;
            h /= k;
        } else {
            const float k = static_cast<float>(cw) / net_w;
            cy = (net_h - ch / k) / 2 + cy / k;
            cx /= k;
            w /= k;
            h /= k;
        }
    } else {
        const float kx = static_cast<float>(cw) / net_w, ky = static_cast<float>(ch) / net_h;
        cx /= kx;
        w /= kx;
        cy /= ky;
        h /= ky;
    }
    const int32_t icx = static_cast<int32_t>(cx), icy = static_cast<int32_t>(cy);
    const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
    out->ulx = static_cast<int16_t>(static_cast<int32_t>(icx - iw / 2.0f));
    out->uly = static_cast<int16_t>(static_cast<int32_t>(icy - ih / 2.0f));
    out->lrx = static_cast<int16_t>(static_cast<int32_t>(icx + iw / 2.0f));
    out->lry = static_cast<int16_t>(static_cast<int32_t>(icy + ih / 2.0f));
}

}  // namespace kvmotion
