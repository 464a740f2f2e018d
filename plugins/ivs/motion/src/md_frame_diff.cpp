// Frame difference (the method the parking scene forces) and the foreground-mask operations that
// turn a mask into boxes: 3 x 3 and vertical 3 x 1 dilations, a labelling and the label boxes.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

namespace {

// Marks the pixels that changed since the previous picture and widens the marks by one pixel into
// the mask it reports, without producing rectangles itself. The caller reserves the size from
// frame_diff_calc_memory, lets frame_diff_create carve its records and planes from that block,
// then calls the process step per frame. The other half is a chain of mask helpers: a dilated mask
// goes through mask_label, mask_label_boxes and md_boxes_to_rects to become rectangles in source
// coordinates. The labelling helpers expect packed masks, with rows exactly width bytes apart.
constexpr int kFrameDiffThreshold = 20;

// Both planes are packed, width bytes per row. The frames field counts only up to 2 and marks the
// start-up phase.
struct md_frame_diff_model_t {
    int32_t width;
    int32_t height;
    int32_t threshold;
    int32_t frames;
    uint8_t* diff;
    uint8_t* previous;
};

// The fg plane is the one handed out as the result; it stays separate from model->diff because the
// dilation cannot work in place.
struct md_frame_diff_handle_t {
    uint8_t* fg;
    md_frame_diff_model_t* model;
    struct {
        uint8_t* start;
        int64_t size;
    } carving;
};

// Used for both the reservation and the check in create, so the two cannot drift apart. It covers
// 128 bytes of records, three planes (fg, then diff and previous) and 1024 spare bytes. At 320 x
// 180 a plane is 57600 bytes and the three take 172800. The cast keeps the product in 64 bits.
int64_t frameDiffSize(int32_t w, int32_t h) {
    const int64_t area = static_cast<int64_t>(w) * h;
    int64_t size = 0;
    addPiece(&size, 128);
    addPiece(&size, area);
    addPiece(&size, 2 * area);
    return size + 1024;
}

int frame_diff_calc_memory(void**, int64_t* size_in_out, const md_bg_control_t* control) {
    // Adds to a running total, so several users can share one block. The total is aligned first
    // because create aligns its start in the same way.
    if (!size_in_out || !control) return ZVIVS_MOTION_EPARAM;
    *size_in_out = alignUp(*size_in_out) + frameDiffSize(control->bg_width, control->bg_height);
    return 0;
}

int frame_diff_create(void** bg_handle_out, uint8_t** cursor_in_out, md_bg_control_t* control) {
    if (!bg_handle_out || !cursor_in_out || !*cursor_in_out || !control) return ZVIVS_MOTION_EPARAM;
    const int32_t w = control->bg_width, hh = control->bg_height;
    const int64_t area = static_cast<int64_t>(w) * hh;
    uint8_t* start = alignPtr(*cursor_in_out);
    const int64_t reserved = frameDiffSize(w, hh);
    uint8_t* cursor = start;
    auto* h = carveOf<md_frame_diff_handle_t>(&cursor);
    auto* m = carveOf<md_frame_diff_model_t>(&cursor);
    // Ties the record sizes to the 128 bytes in frameDiffSize. A field added to either record
    // fails here at compile time instead of pushing the planes past the reservation.
    static_assert(sizeof(md_frame_diff_handle_t) + sizeof(md_frame_diff_model_t) + 32 <= 128,
                  "handle records fit their 128 bytes");
    h->fg = static_cast<uint8_t*>(carve(&cursor, area));
    m->diff = static_cast<uint8_t*>(carve(&cursor, area));
    m->previous = static_cast<uint8_t*>(carve(&cursor, area));
    // The caller's cursor is written only at the end, so this exit leaves it and the handle output
    // unchanged.
    if (cursor - start > reserved) {
        MD_LOGE("[MD] frame difference create failed in %s:%d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EFAIL;
    }
    m->width = w;
    m->height = hh;
    m->threshold = kFrameDiffThreshold;
    // Zero makes the first two process calls fill m->previous before comparing, so its starting
    // contents never matter.
    m->frames = 0;
    h->model = m;
    h->carving.start = start;
    h->carving.size = reserved;
    *cursor_in_out = cursor;
    *bg_handle_out = h;
    return 0;
}

int frame_diff_bg_process(void* bg_handle, md_bg_input_t* input, zvivs_bg_process_result_t* result,
                          md_bg_control_t* control) {
    const int rc = md_check_method_args(bg_handle, input, result, control, "[MD-VBPLUS]");
    if (rc != 0) return rc;
    if (!input->p_image->buffer_addr1.addr1) {
        MD_LOGE("p_bg_process_input->p_image is NULL in %s: %d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The request is simply acknowledged: the reference picture is replaced on every frame, so
    // there is no long-lived model to rebuild.
    control->rebuild_flag = 0;
    auto* h = static_cast<md_frame_diff_handle_t*>(bg_handle);
    md_frame_diff_model_t* m = h->model;
    const int32_t w = m->width, hh = m->height;
    const uint8_t* cur = static_cast<const uint8_t*>(input->p_image->buffer_addr1.addr1);
    const int32_t stride = input->p_image->image_info.stride;
    // For the first two frames the picture is compared with itself, which gives an empty mask
    // instead of a burst of false motion.
    if (m->frames < 2) {
        for (int32_t y = 0; y < hh; ++y)
            std::memcpy(m->previous + static_cast<size_t>(y) * w,
                        cur + static_cast<size_t>(y) * stride, static_cast<size_t>(w));
        m->frames += 1;
    }
    for (int32_t y = 0; y < hh; ++y) {
        const uint8_t* c = cur + static_cast<size_t>(y) * stride;
        uint8_t* p = m->previous + static_cast<size_t>(y) * w;
        uint8_t* dd = m->diff + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            // The larger value is tested first to get an absolute difference. With the threshold
            // of 20, 100 against 120 gives 255 and 100 against 119 gives 0. The old pixel must be
            // compared before it is overwritten below.
            const int32_t diff = c[x] > p[x] ? c[x] - p[x] : p[x] - c[x];
            dd[x] = diff >= m->threshold ? 255 : 0;
            p[x] = c[x];
        }
    }
    mask_dilate_3x3(m->diff, w, h->fg, w, w, hh);
    result->md_det_num = 0;
    result->md_track_num = 0;
    // Sets only the CPU address; the other fields stay as the caller left them. The pixels belong
    // to the handle and are overwritten by the next frame.
    if (result->fg_pic) result->fg_pic->buffer_addr1.addr1 = h->fg;
    return 0;
}

int frame_diff_release(void*) {
    // Nothing to free, because all the memory was carved from the caller's block.
    return 0;
}

}  // namespace

const md_function_ptr frame_diff_function_ptr = {&frame_diff_calc_memory, &frame_diff_create,
                                                 &frame_diff_bg_process, &frame_diff_release};

namespace {

// Both dilations: the border of dst is 0, inner pixels take `any` of the rows around them.
template <typename Any>
int dilateInner(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, Any any) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = dst + static_cast<size_t>(y) * dst_stride;
        // The first and last rows lack a neighbour on one side, so they are cleared instead of
        // read. As rows are read after others are written, src and dst must not overlap.
        if (y == 0 || y == height - 1) {
            std::memset(d, 0, static_cast<size_t>(width));
            continue;
        }
        const uint8_t* r0 = src + static_cast<size_t>(y - 1) * src_stride;
        const uint8_t* r1 = r0 + src_stride;
        const uint8_t* r2 = r1 + src_stride;
        d[0] = 0;
        for (int32_t x = 1; x < width - 1; ++x) d[x] = any(r0, r1, r2, x) ? 255 : 0;
        if (width > 1) d[width - 1] = 0;
    }
    return 0;
}

// The first x in [x, end) with p[x] != 0, or end: foreground is sparse, so the labelling walks
// skip empty stretches sixteen bytes at a time.
inline int32_t nextSet(const uint8_t* p, int32_t x, int32_t end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= end; x += 16) {
        // The comparison sets a bit for each zero byte, and the exclusive or turns that into a bit
        // for each set byte. If only bytes 5 and 9 are set, 0xFDDF becomes 0x0220 and the lowest
        // bit gives offset 5. The test for zero is needed because __builtin_ctz is undefined
        // there.
        const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero)) ^
                         0xFFFF;
        if (bits) return x + __builtin_ctz(static_cast<unsigned>(bits));
    }
#endif
    while (x < end && !p[x]) ++x;
    return x;
}

}  // namespace

int mask_dilate_3x3(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height) {
    // A single set pixel at (5, 5) becomes a block of 255 over x 4 to 6 and y 4 to 6. Any non-zero
    // source value counts as set.
    return dilateInner(src, src_stride, dst, dst_stride, width, height,
                       [](const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int32_t x) {
                           return r0[x - 1] | r0[x] | r0[x + 1] | r1[x - 1] | r1[x] | r1[x + 1] |
                                  r2[x - 1] | r2[x] | r2[x + 1];
                       });
}

int mask_dilate_3x1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height) {
    // Grows upwards and downwards only: a pixel at (5, 5) sets rows 4 to 6 of column 5. This joins
    // parts split by a horizontal gap without widening them.
    return dilateInner(src, src_stride, dst, dst_stride, width, height,
                       [](const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int32_t x) {
                           return r0[x] | r1[x] | r2[x];
                       });
}

// Shared argument check of the methods. It stops at the picture record, so a method that reads
// pixels must test the buffer address itself.
int md_check_method_args(const void* bg_handle, const md_bg_input_t* input, const void* result,
                         const void* control, const char* tag) {
    if (!bg_handle || !input || !result || !control) {
        MD_LOGE(
            "%s Input pic or handle or output_result is NULL, please check it or try to use other "
            "alg type in %s: %d\n",
            tag, __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!input->p_image) {
        MD_LOGE("p_bg_process_input->p_image is NULL in %s: %d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    return 0;
}

// Replaces each set pixel by its region number, in place, and returns the number of regions.
// Pixels join through the upper and left neighbour, so diagonal contact alone does not connect.
// The first pass gives provisional numbers and notes which ones meet; the second renumbers them
// without gaps from 1.
int mask_label(uint8_t* mask, int32_t width, int32_t height) {
    uint16_t parent[256];
    std::memset(parent, 0, sizeof parent);
    int32_t counter = 0;
    auto root = [&](int32_t l) {
        while (parent[l] != l) l = parent[l];
        return l;
    };
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = mask + static_cast<size_t>(y) * width;
        const uint8_t* up = y > 0 ? row - width : nullptr;
        for (int32_t x = nextSet(row, 0, width); x < width; x = nextSet(row, x + 1, width)) {
            const int32_t u = up ? up[x] : 0;
            const int32_t l = x > 0 ? row[x - 1] : 0;
            if (!u && !l) {
                // Labels must fit in a byte, so once 255 provisional numbers are used, further new
                // runs share number 255.
                if (counter < 255) ++counter;
                parent[counter] = static_cast<uint16_t>(counter);
                row[x] = static_cast<uint8_t>(counter);
            } else if (!u || !l || u == l) {
                row[x] = static_cast<uint8_t>(u ? u : l);
            } else {
                row[x] = static_cast<uint8_t>(u < l ? u : l);
                // Two different labels meet here. For the rows 1 0 1 and 1 1 1, the top row gets
                // labels 1 and 2; the last pixel sees 2 above and 1 to the left, takes 1 and makes
                // 1 the parent of 2, so one region is returned.
                const int32_t ru = root(u), rl = root(l);
                if (ru != rl) {
                    // The smaller root wins, so a parent is never larger than its child. The
                    // single ascending pass over final_no needs this, as it looks up the parent's
                    // number before the child's.
                    if (ru < rl)
                        parent[rl] = static_cast<uint16_t>(ru);
                    else
                        parent[ru] = static_cast<uint16_t>(rl);
                }
            }
        }
    }
    uint8_t final_no[256];
    std::memset(final_no, 0, sizeof final_no);
    int32_t next = 0;
    for (int32_t l = 1; l <= counter; ++l)
        final_no[l] = parent[l] == l ? static_cast<uint8_t>(++next) : final_no[parent[l]];
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = mask + static_cast<size_t>(y) * width;
        for (int32_t x = nextSet(row, 0, width); x < width; x = nextSet(row, x + 1, width))
            row[x] = final_no[row[x]];
    }
    return next;
}

// On entry *count_in_out is the highest label, on return the number of boxes kept. The boxes array
// needs room for the entry count (at most 255), because all the boxes are written before the small
// ones are removed.
int mask_label_boxes(const uint8_t* labels, int32_t width, int32_t height, md_mask_box_t* boxes,
                     int32_t* count_in_out) {
    const int32_t count = *count_in_out < 0 ? 0 : (*count_in_out > 255 ? 255 : *count_in_out);
    int16_t mnx[256], mny[256], mxx[256], mxy[256];
    uint32_t pix[256];
    for (int32_t j = 1; j <= count; ++j) {
        // The minima start above any expected coordinate, so pictures must stay within 10000
        // pixels per side for them to be found.
        mnx[j] = mny[j] = 10000;
        mxx[j] = mxy[j] = 0;
        pix[j] = 0;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = labels + static_cast<size_t>(y) * width;
        for (int32_t x = nextSet(row, 0, width); x < width; x = nextSet(row, x + 1, width)) {
            const int32_t l = row[x];
            if (l > count) continue;
            if (x < mnx[l]) mnx[l] = static_cast<int16_t>(x);
            if (y < mny[l]) mny[l] = static_cast<int16_t>(y);
            if (x > mxx[l]) mxx[l] = static_cast<int16_t>(x);
            if (y > mxy[l]) mxy[l] = static_cast<int16_t>(y);
            ++pix[l];
        }
    }
    int32_t valid = count;
    for (int32_t j = 1; j <= count; ++j) {
        md_mask_box_t& b = boxes[j - 1];
        std::memset(&b, 0, sizeof b);
        b.label = j;
        b.valid = 1;
        b.min_x = b.min_x2 = mnx[j];
        b.min_y = b.min_y2 = mny[j];
        b.max_x = b.max_x2 = mxx[j];
        b.max_y = b.max_y2 = mxy[j];
        b.count = pix[j];
        b.label2 = static_cast<int16_t>(j);
        // The maxima are inclusive, so the product is smaller than the pixel area: a 4 x 4 block
        // gives 3 * 3 = 9 and is dropped, a 5 x 4 block gives 12 and stays. A line one pixel wide
        // gives 0 and is dropped at any length.
        if (pix[j] < 5 || (mxx[j] - mnx[j]) * (mxy[j] - mny[j]) <= 10) {
            b.valid = 0;
            --valid;
        }
    }
    int32_t front = 0;
    // Moves the kept boxes to the front in their old order. They keep their label values, so after
    // a removal the label no longer equals the index plus 1.
    for (int32_t j = 0; j < count; ++j) {
        if (!boxes[j].valid) continue;
        if (front != j) boxes[front] = boxes[j];
        ++front;
    }
    *count_in_out = valid;
    return 1;
}

// Scales boxes from mask to source coordinates and returns how many were written; storing that
// count in the result is left to the caller. Both modes truncate: x 100 in a 320 wide mask becomes
// 600 in a 1920 wide source.
int md_boxes_to_rects(const md_mask_box_t* boxes, int32_t count, int32_t width, int32_t height,
                      const md_bg_control_t* control, zvivs_bg_process_result_t* result,
                      bool float_scale) {
    const int32_t sw = control->src_width, sh = control->src_height;
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < result->max_rect_num; ++i) {
        const md_mask_box_t& b = boxes[i];
        if (!b.valid) continue;
        int32_t x0, y0, x1, y1;
        if (float_scale) {
            x0 = static_cast<int32_t>(static_cast<float>(b.min_x) * sw / width);
            y0 = static_cast<int32_t>(static_cast<float>(b.min_y) * sh / height);
            x1 = static_cast<int32_t>(static_cast<float>(b.max_x) * sw / width);
            y1 = static_cast<int32_t>(static_cast<float>(b.max_y) * sh / height);
        } else {
            x0 = b.min_x * sw / width;
            y0 = b.min_y * sh / height;
            x1 = b.max_x * sw / width;
            y1 = b.max_y * sh / height;
        }
        if (x1 > sw - 1) x1 = sw - 1;
        if (y1 > sh - 1) y1 = sh - 1;
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 < 0) x1 = 0;
        if (y1 < 0) y1 = 0;
        // A box without area after clamping is skipped before n moves, so it uses up none of the
        // max_rect_num places.
        if ((x1 - x0) * (y1 - y0) <= 0) continue;
        result->md_det[n].x0 = static_cast<int16_t>(x0);
        result->md_det[n].y0 = static_cast<int16_t>(y0);
        result->md_det[n].x1 = static_cast<int16_t>(x1);
        result->md_det[n].y1 = static_cast<int16_t>(y1);
        ++n;
    }
    return n;
}

void md_set_gray_pic(zvivs_pic_v2_t* pic, int32_t width, int32_t height, int32_t stride, void* cpu,
                     uintptr_t hw) {
    pic->width = width;
    pic->height = height;
    pic->stride = stride;
    pic->channel = 1;
    pic->color_space = ZVIVS_COLORSPACE_GRAY;
    pic->uv_stride = 0;
    pic->buffer_addr1.addr1 = cpu;
    pic->buffer_addr2.addr1 = hw;
    // This is the size of the picture record itself, not of the pixels. The record only borrows
    // the two addresses.
    pic->byte_size = sizeof(zvivs_pic_v2_t);
}

}  // namespace kvmotion
