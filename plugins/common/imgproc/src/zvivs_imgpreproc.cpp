// The portable front of the picture library: checked batch entry points for resize, copy and
// conversion, letterbox placement and fill, and the plane plans that hand each plane to a kernel.
#define KV_SOURCE_NAME "src/imgpreprocess/common/zvivs_imgpreproc"

#include <cstring>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"

namespace {

// For these colour spaces resizeExt asks for an even letterbox, because chroma shared between
// neighbouring pixels cannot start or end at an odd position.
bool isYuvForLetterbox(uint32_t cs) {
    return cs == 0 || cs == 1 || cs == 2 || cs == 12 || cs == 15 || cs == 19 || cs == 20;
}

// Codes 8 and 17 hold three bytes per pixel in one plane, 16 and 18 use three planes. Callers that
// depend on the layout must still tell these two groups apart.
bool rgbFamily(uint32_t cs) {
    return cs == 8 || cs == 16 || cs == 17 || cs == 18;
}

// Applies a checked rectangle as the start point and size of a copy of the picture.
bool applyRect(const zvivs_rect_tag* r, zvivs_pic_t* p) {
    const zvivs_pic_info_t& i = p->image_info;
    // Both corners are inclusive, so the whole of a 640 by 480 picture is (0,0) to (639,479). The
    // reference i names the picture being changed, so all tests come before the first write, and a
    // refused rectangle leaves the copy as it was.
    if (r->ul.x < 0 || r->ul.y < 0 || r->lr.x >= i.width || r->lr.x < r->ul.x ||
        r->lr.y < r->ul.y || r->lr.y >= i.height)
        return false;
    p->image_info.start_x = r->ul.x;
    p->image_info.start_y = r->ul.y;
    // The far corner belongs to the rectangle: 10 to 19 is a width of 10.
    p->image_info.width = r->lr.x - r->ul.x + 1;
    p->image_info.height = r->lr.y - r->ul.y + 1;
    return true;
}

// Entry points that callers outside the library reach log under "AlgBaseFunc", the routines
// below them under "alg_basefunc".
void logRect(const char* fn, bool base, const char* text, const zvivs_rect_tag* r,
             const zvivs_pic_t* p) {
    // The text must take six integers: the four corner values, then the picture width and height
    // before the rectangle was applied.
    if (base)
        BASE_LOGE(fn, text, r->ul.x, r->ul.y, r->lr.x, r->lr.y, p->image_info.width,
                  p->image_info.height);
    else
        IMG_LOGE(fn, text, r->ul.x, r->ul.y, r->lr.x, r->lr.y, p->image_info.width,
                 p->image_info.height);
}

// The two pictures may share no memory.
bool sharesMemory(const zvivs_pic_t& s, const zvivs_pic_t& d, const char* fn) {
    // A null plane is simply absent, so two null planes do not count as shared. The first plane is
    // compared without this exception. Only equal plane addresses are detected, not ranges that
    // overlap.
    auto same = [](uintptr_t a, uintptr_t b) { return a != 0 && a == b; };
    const bool shared = s.buffer_addr1.addr1 == d.buffer_addr1.addr1 ||
                        same(reinterpret_cast<uintptr_t>(s.buffer_addr1.addr2),
                             reinterpret_cast<uintptr_t>(d.buffer_addr1.addr2)) ||
                        same(reinterpret_cast<uintptr_t>(s.buffer_addr1.addr3),
                             reinterpret_cast<uintptr_t>(d.buffer_addr1.addr3)) ||
                        same(s.buffer_addr2.addr1, d.buffer_addr2.addr1) ||
                        same(s.buffer_addr2.addr2, d.buffer_addr2.addr2) ||
                        same(s.buffer_addr2.addr3, d.buffer_addr2.addr3);
    if (shared)
        IMG_LOGE(fn,
                 "copy addr should be different: buffer1[%p %p %p | %p %p %p], buffer2[%p %p %p | "
                 "%p %p %p]\n",
                 s.buffer_addr1.addr1, s.buffer_addr1.addr2, s.buffer_addr1.addr3,
                 d.buffer_addr1.addr1, d.buffer_addr1.addr2, d.buffer_addr1.addr3,
                 reinterpret_cast<void*>(s.buffer_addr2.addr1),
                 reinterpret_cast<void*>(s.buffer_addr2.addr2),
                 reinterpret_cast<void*>(s.buffer_addr2.addr3),
                 reinterpret_cast<void*>(d.buffer_addr2.addr1),
                 reinterpret_cast<void*>(d.buffer_addr2.addr2),
                 reinterpret_cast<void*>(d.buffer_addr2.addr3));
    return shared;
}

uint8_t* at(void* plane, int64_t off) {
    return static_cast<uint8_t*>(plane) + off;
}

void fillBytes(uint8_t* row, int32_t pixels, const uint8_t* px, int bpp) {
    // A colour with equal bytes, such as 114, 114, 114, can be set with one memset per row; other
    // colours are written byte by byte.
    bool equal = true;
    for (int k = 1; k < bpp; ++k) equal = equal && px[k] == px[0];
    if (equal) {
        std::memset(row, px[0], static_cast<size_t>(pixels) * bpp);
        return;
    }
    for (int32_t x = 0; x < pixels; ++x)
        for (int k = 0; k < bpp; ++k) row[x * bpp + k] = px[k];
}

// The planes of one resize, in the plane plan of the source colour space.
int resizePlanes(const zvivs_pic_t& s, const zvivs_pic_t& d, const zvivs_csc_param_t* param,
                 kvimg::ImgScratch& scratch) {
    // Source planes are read from their very first byte, while the start point of the destination
    // is added to each plane address. The source must therefore come in with its rectangle already
    // applied, as resizeExt does through convert_to_unified_image.
    const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
    const int64_t w = s.image_info.width, h = s.image_info.height;
    const int64_t W = d.image_info.width, H = d.image_info.height;
    const int64_t S = d.image_info.stride, U = d.image_info.uv_stride;
    const int64_t X = d.image_info.start_x, Y = d.image_info.start_y;
    const size_t ss = static_cast<size_t>(s.image_info.stride);
    const size_t su = static_cast<size_t>(s.image_info.uv_stride);
    const size_t mode = param ? static_cast<size_t>(static_cast<uint32_t>(param->resize_mode)) : 0;
    auto plane = [&](const void* sp, size_t sw, size_t sh, size_t sstride, uint8_t* dp, size_t dw,
                     size_t dh, size_t dstride, size_t c) {
        return kvimg::simdResizeCommon(static_cast<const uint8_t*>(sp), sw, sh, sstride, dp, dw, dh,
                                       dstride, c, mode, scratch);
    };
    const size_t Ws = static_cast<size_t>(W), Hs = static_cast<size_t>(H);
    const size_t Sd = static_cast<size_t>(S), Ud = static_cast<size_t>(U);
    int rc = 0;
    // A luma-only destination needs just the first plane of these YUV sources; the chroma is left
    // out.
    if ((scs == 0 || scs == 1 || scs == 12 || scs == 15) && dcs == 3)
        return plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + X), Ws, Hs,
                     Sd, 1);
    switch (scs) {
        case 0:
            rc = plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + X), Ws, Hs,
                       Sd, 1);
            // Chroma is halved both ways, and so is the start point: a destination start of (10,
            // 6) begins 3 rows and 5 bytes into each chroma plane.
            for (int p = 1; p < 3 && rc == 0; ++p) {
                const void* sp = p == 1 ? s.buffer_addr1.addr2 : s.buffer_addr1.addr3;
                void* dp = p == 1 ? d.buffer_addr1.addr2 : d.buffer_addr1.addr3;
                rc = plane(sp, w >> 1, h >> 1, su, at(dp, (Y / 2) * U + X / 2), Ws >> 1, Hs >> 1,
                           Ud, 1);
            }
            return rc;
        case 1:
            rc = plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + X), Ws, Hs,
                       Sd, 1);
            // Here chroma is halved only across, so its rows follow the luma rows one to one.
            for (int p = 1; p < 3 && rc == 0; ++p) {
                const void* sp = p == 1 ? s.buffer_addr1.addr2 : s.buffer_addr1.addr3;
                void* dp = p == 1 ? d.buffer_addr1.addr2 : d.buffer_addr1.addr3;
                rc = plane(sp, w / 2, h, su, at(dp, Y * U + X / 2), Ws / 2, Hs, Ud, 1);
            }
            return rc;
        case 3:
            return plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + X), Ws,
                         Hs, Sd, 1);
        case 7:
        case 16:
        case 18: {
            const void* sp[3] = {s.buffer_addr1.addr1, s.buffer_addr1.addr2, s.buffer_addr1.addr3};
            void* dp[3] = {d.buffer_addr1.addr1, d.buffer_addr1.addr2, d.buffer_addr1.addr3};
            // All three planes have full size and use the first stride; uv_stride plays no part.
            for (int p = 0; p < 3 && rc == 0; ++p)
                rc = plane(sp[p], w, h, ss, at(dp[p], Y * S + X), Ws, Hs, Sd, 1);
            return rc;
        }
        case 8:
        case 17:
            return plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + 3 * X),
                         Ws, Hs, Sd, 3);
        case 12:
        case 15:
            rc = plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + X), Ws, Hs,
                       Sd, 1);
            // The two chroma values are interleaved and resized as one plane of two channels. (X /
            // 2) * 2 moves an odd start back to the beginning of a pair, so X = 5 starts at byte
            // 4.
            if (rc == 0)
                rc = plane(s.buffer_addr1.addr2, w >> 1, h >> 1, su,
                           at(d.buffer_addr1.addr2, (Y / 2) * U + (X / 2) * 2), Ws >> 1, Hs >> 1,
                           Ud, 2);
            return rc;
        case 14:
        case 21:
        case 22:
        case 23:
            return plane(s.buffer_addr1.addr1, w, h, ss, at(d.buffer_addr1.addr1, Y * S + 4 * X),
                         Ws, Hs, Sd, 4);
        case 20:
            // In packed YUYV two pixels share one chroma pair, so a kernel with plain channels
            // would mix luma and chroma. This format has its own bilinear routine, and area mode
            // is refused.
            if (mode == ZVIVS_RESIZE_MODE_AREA) {
                IMG_LOGE("ZVIVS_ImageResizeExt_c",
                         "color_space YUYV not support resize_mode ZVIVS_RESIZE_MODE_AREA\n");
                return ZVOP_EFAIL;
            }
            return kvimg::resizeBilinearYuyv(static_cast<const uint8_t*>(s.buffer_addr1.addr1), w,
                                             h, ss, at(d.buffer_addr1.addr1, Y * S + 2 * X), Ws, Hs,
                                             Sd, scratch);
        default:
            IMG_LOGE("ZVIVS_ImageResizeExt_c", "Not support color space:%d\n",
                     static_cast<int>(dcs));
            return ZVOP_EFAIL;
    }
}

// Bytes per row and plane layout of a copy, by the source colour space.
int copyPair(const zvivs_pic_t& s, const zvivs_pic_t& d) {
    const char* fn = "ZVIVS_ImageCopy_c";
    uint32_t cs = s.image_info.color_space;
    // Copying one of these YUV pictures into a luma-only one is handled as a copy of code 3, which
    // moves the first plane and needs no chroma buffers.
    if ((cs == 0 || cs == 1 || cs == 12 || cs == 15) && d.image_info.color_space == 3) cs = 3;
    // The size comes from the destination alone and the source size is never compared, so the
    // caller must make sure that both regions agree.
    const int64_t W = d.image_info.width, H = d.image_info.height;
    const int64_t sx = s.image_info.start_x, sy = s.image_info.start_y;
    const int64_t dx = d.image_info.start_x, dy = d.image_info.start_y;
    const int64_t ss = s.image_info.stride, ds = d.image_info.stride;
    const int64_t su = s.image_info.uv_stride, du = d.image_info.uv_stride;
    int planes = 1;
    switch (cs) {
        case 0:
        case 1:
        case 7:
        case 16:
        case 18:
            planes = 3;
            break;
        case 12:
        case 15:
        case 26:
            planes = 2;
            break;
        case 3:
        case 8:
        case 17:
        case 14:
        case 21:
        case 22:
        case 23:
        case 20:
        case 25:
            break;
        default:
            IMG_LOGE(fn, "Not support color space:%d\n", static_cast<int>(cs));
            return ZVOP_EFAIL;
    }
    void* const sp[3] = {s.buffer_addr1.addr1, s.buffer_addr1.addr2, s.buffer_addr1.addr3};
    void* const dp[3] = {d.buffer_addr1.addr1, d.buffer_addr1.addr2, d.buffer_addr1.addr3};
    for (int i = 0; i < planes; ++i) {
        // The planes are tested before the first row is copied, so a missing one leaves the
        // destination untouched.
        if (!sp[i] || !dp[i]) {
            IMG_LOGE(fn, "invalid buffer of plane %d. src:%p dst:%p\n", i, sp[i], dp[i]);
            return ZVOP_EFAIL;
        }
    }
    // Copies n rows of the given byte length. Offsets and steps are in bytes and separate for each
    // side, so pictures with different strides and starts can be combined.
    auto rows = [&](int p, int64_t sOff, int64_t sStep, int64_t dOff, int64_t dStep, int64_t n,
                    int64_t bytes) {
        for (int64_t r = 0; r < n; ++r)
            std::memcpy(at(dp[p], dOff + r * dStep), at(sp[p], sOff + r * sStep),
                        static_cast<size_t>(bytes));
    };
    switch (cs) {
        case 0:
            rows(0, sy * ss + sx, ss, dy * ds + dx, ds, H, W);
            for (int p = 1; p < 3; ++p)
                rows(p, (sy / 2) * su + sx / 2, su, (dy / 2) * du + dx / 2, du, H / 2, W / 2);
            break;
        case 1:
            rows(0, sy * ss + sx, ss, dy * ds + dx, ds, H, W);
            for (int p = 1; p < 3; ++p)
                rows(p, sy * su + sx / 2, su, dy * du + dx / 2, du, H, W / 2);
            break;
        case 3:
            rows(0, sy * ss + sx, ss, dy * ds + dx, ds, H, W);
            break;
        case 7:
        case 16:
        case 18:
            for (int p = 0; p < 3; ++p) rows(p, sy * ss + sx, ss, dy * ds + dx, ds, H, W);
            break;
        case 8:
        case 17:
            rows(0, sy * ss + 3 * sx, ss, dy * ds + 3 * dx, ds, H, 3 * W);
            break;
        case 12:
        case 15:
            rows(0, sy * ss + sx, ss, dy * ds + dx, ds, H, W);
            // The chroma row count rounds up, so a height of 5 copies 3 chroma rows. Each of them
            // is W bytes long, as W / 2 pairs of two bytes.
            rows(1, (sy / 2) * su + (sx / 2) * 2, su, (dy / 2) * du + (dx / 2) * 2, du, (H + 1) / 2,
                 W);
            break;
        case 14:
        case 21:
        case 22:
        case 23:
            rows(0, sy * ss + 4 * sx, ss, dy * ds + 4 * dx, ds, H, 4 * W);
            break;
        case 20:
        case 25:
            rows(0, sy * ss + 2 * sx, ss, dy * ds + 2 * dx, ds, H, 2 * W);
            break;
        case 26:
            // Both planes of this code are copied with the same stride, full height and two bytes
            // per pixel.
            for (int p = 0; p < 2; ++p)
                rows(p, sy * ss + 2 * sx, ss, dy * ds + 2 * dx, ds, H, 2 * W);
            break;
        default:
            break;
    }
    return 0;
}

// Two neighbouring YUYV pixels form one unit of four bytes, so an odd width would end in the
// middle of a unit.
bool yuyvOddWidth(const zvivs_pic_t& p) {
    return p.image_info.color_space == 20 && (p.image_info.width & 1);
}

bool batchGiven(const char* fn, bool base, const zvivs_pic_t* src, const zvivs_pic_t* dst,
                int32_t num) {
    // The batch loops rely on this: an empty or negative count is an error here, not a batch with
    // nothing to do.
    if (src && dst && num > 0) return true;
    if (base)
        BASE_LOGE(fn, "Null error. imageSrc:%p imageDst:%p imageNum:%d\n",
                  static_cast<const void*>(src), static_cast<const void*>(dst), num);
    else
        IMG_LOGE(fn, "Null error. imageSrc:%p imageDst:%p imageNum:%d\n",
                 static_cast<const void*>(src), static_cast<const void*>(dst), num);
    return false;
}

// The rectangles checked and applied to copies of the pair (s, d), then the pictures checked.
int checkRects(const char* fn, bool base, const zvivs_pic_t& src, const zvivs_rect_tag* sr,
               const zvivs_pic_t& dst, const zvivs_rect_tag* dr, const char* srcText,
               zvivs_pic_t* s, zvivs_pic_t* d) {
    *s = src;
    *d = dst;
    // The rectangles go to the copies s and d, never to the caller's pictures. A null rectangle
    // leaves the copy as the whole picture, and the message reports the size of the unchanged
    // picture.
    if (sr && !applyRect(sr, s)) {
        logRect(fn, base, srcText, sr, &src);
        return ZVIVS_IMG_ERECT;
    }
    if (dr && !applyRect(dr, d)) {
        logRect(fn, base, "dst rect[%d,%d][%d,%d] is out of image size[%d,%d]\n", dr, &dst);
        return ZVIVS_IMG_ERECT;
    }
    return 0;
}

int checkPair(const char* fn, const zvivs_pic_t& src, const zvivs_rect_tag* sr,
              const zvivs_pic_t& dst, const zvivs_rect_tag* dr, const char* srcText, zvivs_pic_t* s,
              zvivs_pic_t* d) {
    // Rectangles come first, so the validity check sees the regions that are really used.
    // applyRect leaves the plane addresses alone, so two separate regions of the same picture
    // still count as shared memory and are refused.
    int rc = checkRects(fn, false, src, sr, dst, dr, srcText, s, d);
    if (rc != 0) return rc;
    rc = image_valid_check(s, d);
    if (rc != 0) {
        IMG_LOGE(fn, "image_valid_check ret:%d\n", rc);
        return rc;
    }
    return sharesMemory(*s, *d, fn) ? ZVOP_EPARAM : 0;
}

}  // namespace

namespace kvimg {

// Finds the largest area with the source's aspect ratio inside W by H. Mode 0 stretches to the
// full area, mode 1 centres, mode 2 centres across but places a wide picture at the bottom, and
// other modes stay at the top left. The result is relative to the destination region.
void fixedScaleRect(int32_t mode, bool even, int32_t w, int32_t h, int32_t W, int32_t H, int32_t* x,
                    int32_t* y, int32_t* outW, int32_t* outH) {
    *x = *y = 0;
    *outW = W;
    *outH = H;
    if (mode == 0 || w < 1 || h < 1) return;
    // The mask clears the lowest bit for formats with shared chroma, so a computed height of 361
    // becomes 360.
    const int32_t mask = even ? ~1 : ~0;
    // Compares the two aspect ratios by cross multiplication, without rounding. Fitting 1920 by
    // 1080 into 640 by 640 compares 1228800 with 691200, so the width is the limit: the height
    // becomes 640 * 1080 / 1920 = 360 and y is 140 in mode 1 or 280 in mode 2.
    if (static_cast<int64_t>(H) * w <= static_cast<int64_t>(W) * h) {
        *outW = static_cast<int32_t>(static_cast<int64_t>(H) * w / h) & mask;
        *x = (mode == 1 || mode == 2) ? ((W - *outW) >> 1) & mask : 0;
    } else {
        *outH = static_cast<int32_t>(static_cast<int64_t>(W) * h / w) & mask;
        *y = mode == 1 ? ((H - *outH) >> 1) & mask : (mode == 2 ? H - *outH : 0);
    }
}

// Applies rectangle, letterbox and size limits to local copies, one pair after the other, then
// resizes plane by plane. The first failure ends the batch, and pictures finished before it keep
// their new content. The pairs are expected to share a colour space, which
// image_resize_param_check tests for the public callers.
int resizeExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
              const zvivs_rect_tag* dst_rect, int32_t num, const zvivs_csc_param_t* param,
              ImgScratch& scratch) {
    const char* fn = "ZVIVS_ImageResizeExt_c";
    const int32_t fixed = param ? param->is_fixed_scale : 0;
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_t s, d;
        if (convert_to_unified_image(&src[i], src_rect ? &src_rect[i] : nullptr, &s) != 0 ||
            convert_to_unified_image(&dst[i], dst_rect ? &dst_rect[i] : nullptr, &d) != 0)
            return ZVOP_EFAIL;
        if (!kvimg::cpuCovers(s) || !kvimg::cpuCovers(d)) {
            IMG_LOGE(fn, "picture %d has no CPU planes. src:%p dst:%p\n", i, s.buffer_addr1.addr1,
                     d.buffer_addr1.addr1);
            return ZVOP_EFAIL;
        }
        const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
        const int32_t w = s.image_info.width, h = s.image_info.height;
        const int32_t W = d.image_info.width, H = d.image_info.height;
        // The letterbox is used only when the aspect ratios differ. Equal ratios fill the whole
        // destination, so no fill colour is written.
        if (fixed != 0 && static_cast<int64_t>(w) * H != static_cast<int64_t>(h) * W) {
            // The fill covers the whole region and has to come before d is narrowed below; the
            // picture is then drawn over the middle of it.
            fill_image(&d, param->fill_color);
            // An empty source gives a picture of pure fill colour and counts as done.
            if (w < 1 || h < 1) continue;
            int32_t x, y, nw, nh;
            fixedScaleRect(fixed, isYuvForLetterbox(scs), w, h, W, H, &x, &y, &nw, &nh);
            // The letterbox offset is added to the start point, which resizePlanes later turns
            // into byte offsets.
            d.image_info.start_x = static_cast<int16_t>(d.image_info.start_x + x);
            d.image_info.start_y = static_cast<int16_t>(d.image_info.start_y + y);
            d.image_info.width = nw;
            d.image_info.height = nh;
        }
        // The limits apply to the size after letterboxing, so a very flat source can fail although
        // both pictures are large. A 2000 by 4 source in a 640 by 640 destination of code 0 gets
        // height 1, masked to 0, and is refused after the fill has been written.
        const long sw = s.image_info.width, sh = s.image_info.height;
        const long dw = d.image_info.width, dh = d.image_info.height;
        // Formats with chroma halved both ways need 4 pixels each way, which leaves the chroma
        // planes at least 2 by 2. Code 1 halves only the width, so a height of 2 is enough there.
        if (dcs == 0 || dcs == 12 || dcs == 15) {
            if (sw < 4 || sh < 4 || dw < 4 || dh < 4) {
                IMG_LOGE(fn,
                         "src_cs:%d dst_cs:%d src width:%ld src height:%ld dst width:%ld dst "
                         "height:%ld, must be greater than or equal to 4\n",
                         static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
                return ZVOP_EFAIL;
            }
        } else if (dcs == 1) {
            if (sh < 2 || dh < 2 || sw < 4 || dw < 4) {
                IMG_LOGE(fn,
                         "src_cs:%d dst_cs:%d src width:%ld src height:%ld dst width:%ld dst "
                         "height:%ld, height must be greater than or equal to 2, width must be "
                         "greater than or equal to 4\n",
                         static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
                return ZVOP_EFAIL;
            }
        } else if (sw < 2 || sh < 2 || dw < 2 || dh < 2) {
            IMG_LOGE(fn,
                     "src_cs:%d dst_cs:%d src_width:%ld src_height:%ld dst_width:%ld "
                     "dst_height:%ld, must be greater than or equal to 2\n",
                     static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
            return ZVOP_EFAIL;
        }
#ifdef KV_IMGPROC_IDS_RESIZE
        // The IDS build's bilinear pairs go through its own portable resize, one pair at a time.
        if (!param || param->resize_mode == ZVIVS_RESIZE_MODE_BILINEAR) {
            if (ZVIVS_ImageResize_c(&s, &d, 1) != 0) return ZVOP_EFAIL;
            continue;
        }
#endif
        if (resizePlanes(s, d, param, scratch) != 0) return ZVOP_EFAIL;
    }
    return 0;
}

// Joins the two steps through one temporary picture. With is_cvt_first the source region is
// converted at its own size and then resized; otherwise it is resized in its own colours and then
// converted. The param must not be null, as it is read at once.
int resizeAndConvertExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                        const zvivs_rect_tag* dst_rect, int32_t num, const zvivs_csc_param_t* param,
                        ImgScratch& scratch) {
    const char* fn = "ZVIVS_ImageResizeAndConvertExt_c";
    if (num < 1) return ZVOP_EFAIL;
    const bool cvtFirst = param->is_cvt_first != 0;
    int64_t wmax = 0, hmax = 0;
    // The temporary picture has source size when conversion comes first and destination size
    // otherwise. Full picture sizes are used, which also cover any rectangle inside them, and one
    // block is large enough for every pair of the batch. For 1920 by 1080 that is 8294400 bytes.
    for (int32_t i = 0; i < num; ++i) {
        const zvivs_pic_info_t& p = cvtFirst ? src[i].image_info : dst[i].image_info;
        if (p.width > wmax) wmax = p.width;
        if (p.height > hmax) hmax = p.height;
    }
    // Four bytes a pixel: the largest temporary picture any colour space needs.
    auto* block = scratch.picture(static_cast<size_t>(wmax * hmax * 4));
    if (!block) {
        IMG_LOGE(fn, "no memory for the temporary picture of %ldx%ld\n", static_cast<long>(wmax),
                 static_cast<long>(hmax));
        return ZVOP_EFAIL;
    }
    int rc = ZVOP_EFAIL;
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_t s = src[i], d = dst[i], probeS, probeD;
        const zvivs_rect_tag* sr = src_rect ? &src_rect[i] : nullptr;
        const zvivs_rect_tag* dr = dst_rect ? &dst_rect[i] : nullptr;
        // The check works on throwaway copies, because the conversion below applies the rectangles
        // itself to fresh copies. Applying them here as well would count them twice.
        if (checkRects(fn, false, src[i], sr, dst[i], dr,
                       "src rect[%d,%d][%d,%d] is out of image size[%d,%d]\n", &probeS,
                       &probeD) != 0)
            return ZVIVS_IMG_ERECT;
        if (sr) convert_to_unified_image(&src[i], sr, &s);
        if (dr) convert_to_unified_image(&dst[i], dr, &d);
        if (cvtFirst) {
            zvivs_pic_t tmp;
            // Pictures of the same colour space skip the conversion and are resized straight from
            // the source.
            if (s.image_info.color_space != d.image_info.color_space) {
                Image_Setup(&tmp, s.image_info.width, s.image_info.height, d.image_info.color_space,
                            block, 0);
                const int crc =
                    ZVIVS_ImageConvertExt_c(&s, nullptr, &tmp, nullptr, 1, param, nullptr);
                if (crc != 0) {
                    IMG_LOGE(fn, "ERROR: ImageConvertExt_c\n");
                    // The temporary picture was never written: resizing it would hand on whatever
                    // the scratch block held as this picture's result.
                    rc = crc;
                    continue;
                }
                s = tmp;
            }
            // The rectangles are null because s and d already stand for the chosen regions. In
            // this order the fill colour is written in the destination colour space.
            rc = resizeExt(&s, nullptr, &d, nullptr, 1, param, scratch);
            if (rc < 0) IMG_LOGE(fn, "ERROR: ImageResizeExt_c\n");
        } else {
            zvivs_pic_t tmp;
            // Equal sizes need no temporary picture, and the conversion reads the source directly.
            if (s.image_info.width != d.image_info.width ||
                s.image_info.height != d.image_info.height) {
                // The temporary picture keeps the source colour space. A letterbox is therefore
                // drawn before conversion, and its fill colour is read as a source colour here.
                Image_Setup(&tmp, d.image_info.width, d.image_info.height, s.image_info.color_space,
                            block, 0);
                if (resizeExt(&s, nullptr, &tmp, nullptr, 1, param, scratch) != 0)
                    IMG_LOGE(fn, "ERROR: ImageResizeExt_c\n");
                s = tmp;
            }
            rc = ZVIVS_ImageConvertExt_c(&s, nullptr, &d, nullptr, 1, param, nullptr);
            if (rc < 0) IMG_LOGE(fn, "ERROR: ImageConvertExt_c\n");
        }
    }
    return rc;
}

}  // namespace kvimg

extern "C" {

// Stops at the first bad pair and returns its code. Sizes are free to differ, but the colour
// spaces must be equal, so the luma-only shortcut of resizePlanes is not reachable through this
// check.
int image_resize_param_check(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                             const zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num) {
    const char* fn = "image_resize_param_check";
    if (!batchGiven(fn, false, src, dst, num)) return ZVOP_EPARAM;
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_t s, d;
        const int rc = checkPair(fn, src[i], src_rect ? &src_rect[i] : nullptr, dst[i],
                                 dst_rect ? &dst_rect[i] : nullptr,
                                 "src rect[%d,%d][%d,%d] is out of image size[%d,%d]\n", &s, &d);
        if (rc != 0) return rc;
        if (s.image_info.color_space != d.image_info.color_space) {
            IMG_LOGE(fn, "color space not same. src color:%d dst color:%d\n",
                     static_cast<int>(s.image_info.color_space),
                     static_cast<int>(d.image_info.color_space));
            return ZVIVS_IMG_ECOLOR;
        }
    }
    return 0;
}

int image_copy_param_check(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                           const zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num) {
    const char* fn = "image_copy_param_check";
    if (!batchGiven(fn, false, src, dst, num)) return ZVOP_EPARAM;
    for (int32_t i = 0; i < num; ++i) {
        // Colours are compared before the rectangles and buffers, so a mismatch is reported even
        // if those are wrong too.
        const uint32_t scs = src[i].image_info.color_space, dcs = dst[i].image_info.color_space;
        // Packed and planar RGB have different planes: only pictures of one packing copy.
        const bool sameFamily = rgbFamily(scs) && rgbFamily(dcs) &&
                                ((scs == 16 || scs == 18) == (dcs == 16 || dcs == 18));
        if (scs != dcs && !sameFamily) {
            IMG_LOGE(fn, "src cs:%d, dst cs:%d must be the same!!!!!!!!!\n", static_cast<int>(scs),
                     static_cast<int>(dcs));
            return ZVIVS_IMG_ECOLOR;
        }
        zvivs_pic_t s, d;
        const int rc = checkPair(fn, src[i], src_rect ? &src_rect[i] : nullptr, dst[i],
                                 dst_rect ? &dst_rect[i] : nullptr,
                                 "src rect[%d,%d][%d,%d] is out of image size[%d,%d\n", &s, &d);
        if (rc != 0) return rc;
        // The sizes are those after the rectangles were applied: two pictures of different size
        // pass when the chosen regions match. copyPair depends on this, since it takes its size
        // from the destination only.
        if (s.image_info.width != d.image_info.width ||
            s.image_info.height != d.image_info.height) {
            IMG_LOGE(fn, "image size not same: src [%d,%d]  dst [%d,%d]\n", s.image_info.width,
                     s.image_info.height, d.image_info.width, d.image_info.height);
            return ZVOP_EPARAM;
        }
    }
    return 0;
}

// The three low bytes of fill_color are used from the lowest up, and their meaning depends on the
// colour space: three colour channels, or luma and two chroma values.
int fill_image(zvivs_pic_t* pic, uint32_t fill_color) {
    const char* fn = "fill_image";
    const uint32_t cs = pic->image_info.color_space;
    const uint8_t b0 = fill_color & 0xFF, b1 = (fill_color >> 8) & 0xFF,
                  b2 = (fill_color >> 16) & 0xFF;
    const int32_t W = pic->image_info.width, H = pic->image_info.height;
    const int64_t S = pic->image_info.stride, U = pic->image_info.uv_stride;
    // Unknown colour spaces are turned away before the buffers are looked at, so the second switch
    // handles only codes from this list.
    switch (cs) {
        case 0:
        case 3:
        case 8:
        case 12:
        case 15:
        case 16:
        case 17:
        case 18:
            break;
        default:
            IMG_LOGE(fn, "Not support color space:%d\n", static_cast<int>(cs));
            return ZVOP_EFAIL;
    }
    if (!kvimg::cpuCovers(*pic) || W < 1 || H < 1) {
        IMG_LOGE(fn, "image is null\n");
        return ZVOP_EFAIL;
    }
    // Rows begin at the plane address itself. The start point of the picture is not added, so a
    // region has to be passed with its planes already pointing at it.
    auto plane = [&](void* p, int64_t step, int64_t rows, const uint8_t* px, int bpp, int32_t n) {
        for (int64_t y = 0; y < rows; ++y) fillBytes(at(p, y * step), n, px, bpp);
    };
    switch (cs) {
        case 8:
        case 17: {
            // Code 17 stores the channels in the reverse order of code 8. A fill_color of 0x0000FF
            // gives the bytes 255, 0, 0 for code 8 and 0, 0, 255 for code 17.
            const uint8_t px[3] = {cs == 8 ? b0 : b2, b1, cs == 8 ? b2 : b0};
            plane(pic->buffer_addr1.addr1, S, H, px, 3, W);
            break;
        }
        case 16:
        case 18: {
            const uint8_t v[3] = {cs == 16 ? b0 : b2, b1, cs == 16 ? b2 : b0};
            void* const p[3] = {pic->buffer_addr1.addr1, pic->buffer_addr1.addr2,
                                pic->buffer_addr1.addr3};
            // Each plane gets a single value, so every row ends up in the memset path of
            // fillBytes.
            for (int k = 0; k < 3; ++k) plane(p[k], S, H, &v[k], 1, W);
            break;
        }
        case 0:
            plane(pic->buffer_addr1.addr1, S, H, &b0, 1, W);
            plane(pic->buffer_addr1.addr2, U, H / 2, &b1, 1, W / 2);
            plane(pic->buffer_addr1.addr3, U, H / 2, &b2, 1, W / 2);
            break;
        case 12:
        case 15: {
            plane(pic->buffer_addr1.addr1, S, H, &b0, 1, W);
            // Codes 12 and 15 differ only in the order of the chroma pair: 12 stores the second
            // byte of the fill colour first, 15 the third.
            const uint8_t pair[2] = {cs == 12 ? b1 : b2, cs == 12 ? b2 : b1};
            plane(pic->buffer_addr1.addr2, U, H / 2, pair, 2, W / 2);
            break;
        }
        case 3:
            plane(pic->buffer_addr1.addr1, S, H, &b0, 1, W);
            break;
        default:
            break;
    }
    return 0;
}

int ZVIVS_ImageResizeExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                           const zvivs_rect_tag* dst_rect, int32_t num,
                           const zvivs_csc_param_t* param) {
    // The scratch memory belongs to this call, so calls running at the same time share none of it.
    kvimg::CallScratch scratch;
    return kvimg::resizeExt(src, src_rect, dst, dst_rect, num, param, scratch);
}

#ifndef KV_IMGPROC_IDS_RESIZE
int ZVIVS_ImageResize_c(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num) {
    zvivs_csc_param_t param;
    // All zero parameters mean no letterbox and resize mode 0, so the picture is stretched over
    // the whole destination.
    std::memset(&param, 0, sizeof param);
    return ZVIVS_ImageResizeExt_c(src, nullptr, dst, nullptr, num, &param);
}
#endif

int ZVIVS_ImageResize(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, const void* platform) {
    int rc = image_resize_param_check(src, nullptr, dst, nullptr, num);
    if (rc != 0) {
        BASE_LOGE("ZVIVS_ImageResize", "param invalid\n");
        return rc;
    }
    // A non-null platform selects the ARM routine for the whole batch; null selects the portable
    // one. Both run only after the parameter check has passed.
    if (platform) return BilinearResizeBatch_arm(src, dst, num);
    return ZVIVS_ImageResize_c(src, dst, num);
}

int ZVIVS_ImageResizeExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                         const zvivs_rect_tag* dst_rect, int32_t num, zvivs_csc_param_t param,
                         const void* platform) {
    int rc = image_resize_param_check(src, src_rect, dst, dst_rect, num);
    if (rc != 0) {
        BASE_LOGE("ZVIVS_ImageResizeExt", "param invalid\n");
        return rc;
    }
    // The param was passed by value, so its address is never null for the routines below, but it
    // is valid only until this function returns.
    if (platform) return ZVIVS_ImageResizeExt_arm(src, src_rect, dst, dst_rect, num, &param);
    return ZVIVS_ImageResizeExt_c(src, src_rect, dst, dst_rect, num, &param);
}

// Does no checking of sizes, rectangles or shared memory itself; ZVIVS_ImageCopy does that
// beforehand. The start points of both pictures are honoured by copyPair.
int ZVIVS_ImageCopy_c(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, void*) {
    for (int32_t i = 0; i < num; ++i) {
        int rc = copyPair(src[i], dst[i]);
        if (rc != 0) return rc;
    }
    return 0;
}

int ZVIVS_ImageCopyExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect, zvivs_pic_t* dst,
                         const zvivs_rect_tag* dst_rect, int32_t num, void* handle) {
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_t s = src[i], d = dst[i];
        // Sets the region without testing it against the picture, unlike applyRect. Callers must
        // pass rectangles that lie inside their pictures and have equal sizes.
        auto apply = [](const zvivs_rect_tag* r, zvivs_pic_t* p) {
            p->image_info.start_x = r->ul.x;
            p->image_info.start_y = r->ul.y;
            p->image_info.width = r->lr.x - r->ul.x + 1;
            p->image_info.height = r->lr.y - r->ul.y + 1;
        };
        if (src_rect) apply(&src_rect[i], &s);
        if (dst_rect) apply(&dst_rect[i], &d);
        int rc = ZVIVS_ImageCopy_c(&s, &d, 1, handle);
        if (rc != 0) {
            IMG_LOGE("ZVIVS_ImageCopyExt_c", "copy i:%d failed. ret:%d\n", i, rc);
            return rc;
        }
    }
    return 0;
}

int ZVIVS_ImageCopy(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num, const void* platform) {
    int rc = image_copy_param_check(src, nullptr, dst, nullptr, num);
    if (rc != 0) {
        BASE_LOGE("ZVIVS_ImageCopy", "param invalid\n");
        return rc;
    }
    // There is no platform version of the plain copy, so any non-null platform is refused, though
    // only after the parameters were checked.
    if (platform) {
        IMG_LOGE("ZVIVS_ImageCopy",
                 "this platform Not support ImageCopy,please use ALG_Utils_ImageCopy\n");
        return ZVOP_EFAIL;
    }
    return ZVIVS_ImageCopy_c(src, dst, num, nullptr);
}

// Handles the pairs in order and stops at the first failure. Equal colour spaces become a copy;
// all others go through a converter looked up by the two codes, with the region, chroma and width
// checks made before it runs.
int ZVIVS_ImageConvertExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                            zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                            const zvivs_csc_param_t* param, void* handle) {
    const char* fn = "ZVIVS_ImageConvertExt_c";
    for (int32_t i = 0; i < num; ++i) {
        const zvivs_pic_t& sp = src[i];
        zvivs_pic_t& dp = dst[i];
        if (!kvimg::cpuCovers(sp)) {
            IMG_LOGE(fn, "invalid src buffer[%d]. color:%d buffer:[%p %p %p]\n", i,
                     static_cast<int>(sp.image_info.color_space), sp.buffer_addr1.addr1,
                     sp.buffer_addr1.addr2, sp.buffer_addr1.addr3);
            return ZVOP_EPARAM;
        }
        if (!kvimg::cpuCovers(dp)) {
            IMG_LOGE(fn, "invalid dst buffer[%d]. color:%d buffer:[%p %p %p]\n", i,
                     static_cast<int>(dp.image_info.color_space), dp.buffer_addr1.addr1,
                     dp.buffer_addr1.addr2, dp.buffer_addr1.addr3);
            return ZVOP_EPARAM;
        }
        const uint32_t scs = sp.image_info.color_space, dcs = dp.image_info.color_space;
        if (scs == dcs) {
            int rc = ZVIVS_ImageCopy_c(&sp, &dp, 1, handle);
            if (rc != 0) {
                IMG_LOGE(fn, "ImageCopy failed, ret:%d\n", rc);
                return rc;
            }
            continue;
        }
        // The converter is looked up by direction: source to destination is a different entry from
        // the way back. A pair without an entry ends the batch.
        zvivs_cvt_cs_fn cvt = find_cvt_cs_func_c(scs, dcs);
        if (!cvt) {
            IMG_LOGE(fn, "Not support color %d -> %d.\n", static_cast<int>(scs),
                     static_cast<int>(dcs));
            return ZVIVS_IMG_ECOLOR;
        }
        zvivs_pic_t s, d;
        convert_to_unified_image(&sp, src_rect ? &src_rect[i] : nullptr, &s);
        convert_to_unified_image(&dp, dst_rect ? &dst_rect[i] : nullptr, &d);
        // Pairs of pixels share the chroma of yuyv: an odd width would run past the row.
        if (yuyvOddWidth(s) || yuyvOddWidth(d)) {
            IMG_LOGE(fn, "yuyv needs an even width. src width:%d dst width:%d\n",
                     s.image_info.width, d.image_info.width);
            return ZVIVS_IMG_ESIZE;
        }
        const zvivs_rect_tag* dr = dst_rect ? &dst_rect[i] : nullptr;
        // The conversion runs at the source size and does not scale, so the destination region may
        // be larger than the source but not smaller. The test uses the original picture and its
        // rectangle instead of the unified copy.
        if (!kvimg::regionHolds(dp, dr, s.image_info.width, s.image_info.height)) {
            IMG_LOGE(fn, "dst[%d] color:%d size:%dx%d is smaller than the source %dx%d\n", i,
                     static_cast<int>(dcs), dp.image_info.width, dp.image_info.height,
                     s.image_info.width, s.image_info.height);
            return ZVIVS_IMG_ESIZE;
        }
        // A region can hold the luma and still lack room for the chroma, so this is tested
        // separately.
        if (!kvimg::chromaFits(dp, dr, s.image_info.width, s.image_info.height)) {
            IMG_LOGE(fn,
                     "dst[%d] color:%d size:%dx%d has no room for the chroma of %dx%d at [%d,%d]\n",
                     i, static_cast<int>(dcs), dp.image_info.width, dp.image_info.height,
                     s.image_info.width, s.image_info.height, dr ? dr->ul.x : dp.image_info.start_x,
                     dr ? dr->ul.y : dp.image_info.start_y);
            return ZVIVS_IMG_ESIZE;
        }
        // The converters take plain arrays of three planes and three strides. They are filled from
        // the unified copies, whose planes already reflect the rectangles.
        int32_t ss[3], ds[3];
        Image_Stride(&s, ss);
        Image_Stride(&d, ds);
        uint8_t* const sPlanes[3] = {static_cast<uint8_t*>(s.buffer_addr1.addr1),
                                     static_cast<uint8_t*>(s.buffer_addr1.addr2),
                                     static_cast<uint8_t*>(s.buffer_addr1.addr3)};
        uint8_t* const dPlanes[3] = {static_cast<uint8_t*>(d.buffer_addr1.addr1),
                                     static_cast<uint8_t*>(d.buffer_addr1.addr2),
                                     static_cast<uint8_t*>(d.buffer_addr1.addr3)};
        int rc = cvt(sPlanes, ss, dPlanes, ds, s.image_info.width, s.image_info.height, param);
        if (rc != 0) {
            IMG_LOGE(fn, "convert failed. %d -> %d ret:%d\n", static_cast<int>(scs),
                     static_cast<int>(dcs), rc);
            return rc;
        }
    }
    return 0;
}

int ZVIVS_ImageResizeAndConvertExt_c(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                                     zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                                     const zvivs_csc_param_t* param, void*) {
    kvimg::CallScratch scratch;
    return kvimg::resizeAndConvertExt(src, src_rect, dst, dst_rect, num, param, scratch);
}

// Checks all pairs before the first one is processed, so an invalid pair leaves every destination
// unchanged. The param comes by value, which also guarantees the non-null pointer that
// resizeAndConvertExt needs.
int ZVIVS_ImageResizeAndConvertExt(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                                   zvivs_pic_t* dst, const zvivs_rect_tag* dst_rect, int32_t num,
                                   zvivs_csc_param_t param, void* handle) {
    const char* fn = "ZVIVS_ImageResizeAndConvertExt";
    if (!batchGiven(fn, true, src, dst, num)) return ZVOP_EPARAM;
    for (int32_t i = 0; i < num; ++i) {
        int rc = image_valid_check(&src[i], &dst[i]);
        if (rc != 0) {
            BASE_LOGE(fn, "image_valid_check ret:%d\n", rc);
            return rc;
        }
        // These copies serve only the check and are then dropped; the untouched pictures and
        // rectangles are passed on.
        zvivs_pic_t s, d;
        rc = checkRects(fn, true, src[i], src_rect ? &src_rect[i] : nullptr, dst[i],
                        dst_rect ? &dst_rect[i] : nullptr,
                        "src rect[%d,%d][%d,%d] is out of image size[%d,%d]\n", &s, &d);
        if (rc != 0) return rc;
    }
    return ZVIVS_ImageResizeAndConvertExt_c(src, src_rect, dst, dst_rect, num, &param, handle);
}

}  // extern "C"
