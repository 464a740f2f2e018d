// CNN input preparation of the portable unit and the normalisation kernels every unit shares.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/CnnPreProc_c"

#include "plugins/common/imgproc/CnnPreProc_c.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"
#include "plugins/common/imgproc/src/UnitScratch.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"

namespace {

// Turns a batch of pictures into the input tensor of a network. For each image CnnPreProcessDraw
// picks the source rectangle, describes the destination as a picture over 8-bit memory, fills the
// border and copies, resizes or converts the pixels into place. When the whole batch is placed,
// the normalisation kernels subtract the mean and scale it into the tensor. A Tensors object holds
// the work matrices and one UnitScratch the temporary picture for the length of the call. With a
// draw argument the NEON steps are tried first and error messages are held back.
const char* kFn = "CnnPreProcess";

// The NEON unit's body reports its failures by its result alone: the portable unit, which the
// framework runs next, logs the same failures. Set for the length of one call on its thread.
thread_local bool tQuiet = false;

// Restores the value it found and not plain false, so a scope inside another leaves the outer
// setting intact on every way out of the function.
struct QuietScope {
    explicit QuietScope(bool quiet) : m_old(tQuiet) { tQuiet = quiet; }
    ~QuietScope() { tQuiet = m_old; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
    bool m_old;
};

// The do-while makes the macro one statement, so it can stand in an if without braces.
#define CNN_LOGE(...)                             \
    do {                                          \
        if (!tQuiet) BASE_LOGE(kFn, __VA_ARGS__); \
    } while (0)

// The 4:2:0 layouts. One chroma sample covers 2 x 2 pixels, so rectangles in these spaces need
// even edges.
bool yuvCode(int32_t cs) {
    return cs == ZVOP_IVS_COLORSPACE_YUV420 || cs == ZVOP_IVS_COLORSPACE_YUV420SP ||
           cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU;
}

// Layouts with full samples for each pixel, where a rectangle may start and end anywhere.
bool yOrRgbCode(int32_t cs) {
    return cs == ZVOP_IVS_COLORSPACE_Y || cs == ZVOP_IVS_COLORSPACE_RGB ||
           cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGR ||
           cs == ZVOP_IVS_COLORSPACE_BGRP;
}

// The environment variable wins over the caller's mode. The match is exact and case-sensitive; an
// unset or unknown value leaves the mode as it was.
int32_t cscModeFromEnv(int32_t mode) {
    const char* v = std::getenv("IMAGE_DECODE_CSC_MODE");
    if (!v) return mode;
    if (std::strcmp(v, "JPEG") == 0) return 2;
    if (std::strcmp(v, "BT601") == 0) return 1;
    if (std::strcmp(v, "BT709") == 0) return 3;
    return mode;
}

// One row of the conversion matrix applied to a colour: three factors and an offset. The order of
// the sums matters, since it can change the last bit and the result is truncated, not rounded:
// 127.9 gives 127. The negated tests also send a NaN to 0.
uint8_t fillComponent(const float* row, float r, float g, float b) {
    float t = g * row[1];
    t = kvimg::fmaExact(row[0], r, t);
    t = kvimg::fmaExact(row[2], b, t);
    t = t + row[3];
    if (!(t > 0.0f)) return 0;
    if (!(t < 255.0f)) return 255;
    return static_cast<uint8_t>(static_cast<int>(t));
}

// Fills pixels from up to but not including to, counted in pixels and not bytes. An empty or
// reversed range writes nothing. When all bytes of the pixel are equal, as for grey or a
// single-byte plane, one memset does the run.
void fillRun(uint8_t* p, int32_t from, int32_t to, const uint8_t* px, int bpp) {
    if (to <= from) return;
    bool equal = true;
    for (int k = 1; k < bpp; ++k) equal = equal && px[k] == px[0];
    if (equal) {
        std::memset(p + static_cast<size_t>(from) * bpp, px[0],
                    static_cast<size_t>(to - from) * bpp);
        return;
    }
    for (int32_t i = from; i < to; ++i)
        for (int k = 0; k < bpp; ++k) p[static_cast<size_t>(i) * bpp + k] = px[k];
}

// A plane of W x H pixels of `bpp` bytes outside the rectangle (or whole).
void fillPadAreas(void* plane, int64_t stride, int32_t W, int32_t H, int32_t x, int32_t y,
                  int32_t w, int32_t h, const uint8_t* px, int bpp, bool whole) {
    auto row = [&](int32_t r) { return static_cast<uint8_t*>(plane) + r * stride; };
    if (whole) {
        for (int32_t r = 0; r < H; ++r) fillRun(row(r), 0, W, px, bpp);
        return;
    }
    // The side strips run over all rows and the bands below over the full width, so corners may be
    // written twice with the same value. For a 640 x 360 rectangle at (0, 140) in 640 x 640 the
    // sides are skipped and only rows 0 to 139 and 500 to 639 are filled.
    if (w < W) {
        for (int32_t r = 0; r < H; ++r) {
            if (x > 0) fillRun(row(r), 0, x, px, bpp);
            if (x + w < W) fillRun(row(r), x + w, W, px, bpp);
        }
    }
    if (h < H) {
        for (int32_t r = 0; r < y; ++r) fillRun(row(r), 0, W, px, bpp);
        for (int32_t r = y + h; r < H; ++r) fillRun(row(r), 0, W, px, bpp);
    }
}

// The luma (or grey) plane with b0.
void fillPadAreasY(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b0,
                   bool whole) {
    fillPadAreas(pic->buffer_addr1.addr1, pic->image_info.stride, pic->image_info.width,
                 pic->image_info.height, x, y, w, h, &b0, 1, whole);
}

// Three-channel pictures: packed (8 "rgb24", 17 "bgr24") or in three planes (16 "rgb24p",
// 18 "bgr24p"); the bgr orders take the bytes reversed.
void fillPadAreasRGB24(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b0,
                       uint8_t b1, uint8_t b2, bool whole) {
    const uint32_t cs = pic->image_info.color_space;
    const int32_t W = pic->image_info.width, H = pic->image_info.height;
    const int64_t S = pic->image_info.stride;
    void* const p[3] = {pic->buffer_addr1.addr1, pic->buffer_addr1.addr2, pic->buffer_addr1.addr3};
    // A packed pixel is written as one three-byte unit. In the planar layouts each plane gets its
    // own byte, and all three share one stride.
    if (cs == 8 || cs == 17) {
        const uint8_t px[3] = {cs == 8 ? b0 : b2, b1, cs == 8 ? b2 : b0};
        fillPadAreas(p[0], S, W, H, x, y, w, h, px, 3, whole);
        return;
    }
    const uint8_t v[3] = {cs == 16 ? b0 : b2, b1, cs == 16 ? b2 : b0};
    for (int k = 0; k < 3; ++k) fillPadAreas(p[k], S, W, H, x, y, w, h, &v[k], 1, whole);
}

// Four bytes per pixel: (0, b0, b1, b2) for 14, (b0, b1, b2, 0) for 21, (b2, b1, b0, 0) for 23.
void fillPadAreasRGB32(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b0,
                       uint8_t b1, uint8_t b2, bool whole) {
    const uint32_t cs = pic->image_info.color_space;
    // Only 14, 21 and 23 set these bytes. fillFixedScalePadAreas is the only caller and has turned
    // other codes away or sent them elsewhere before it comes here.
    uint8_t px[4];
    if (cs == 14) px[0] = 0, px[1] = b0, px[2] = b1, px[3] = b2;
    if (cs == 21) px[0] = b0, px[1] = b1, px[2] = b2, px[3] = 0;
    if (cs == 23) px[0] = b2, px[1] = b1, px[2] = b0, px[3] = 0;
    fillPadAreas(pic->buffer_addr1.addr1, pic->image_info.stride, pic->image_info.width,
                 pic->image_info.height, x, y, w, h, px, 4, whole);
}

void fillPadAreasUV(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b1,
                    uint8_t b2, bool whole) {
    const int32_t W = pic->image_info.width, H = pic->image_info.height;
    const int64_t U = pic->image_info.uv_stride;
    // Code 12 stores b1 first in each pair, the other order stores b2 first.
    const uint8_t pair[2] = {pic->image_info.color_space == 12 ? b1 : b2,
                             pic->image_info.color_space == 12 ? b2 : b1};
    auto* plane = static_cast<uint8_t*>(pic->buffer_addr1.addr2);
    const int32_t rows = H / 2;
    // Takes byte positions. In an interleaved plane a luma column and its byte offset are the same
    // number, because one two-byte pair spans two columns; so x and W are passed on unchanged
    // while rows are halved.
    auto run = [&](int32_t r, int32_t fromByte, int32_t toByte) {
        uint8_t* p = plane + r * U;
        if (b1 == b2) {
            if (toByte > fromByte)
                std::memset(p + fromByte, b1, static_cast<size_t>(toByte - fromByte));
            return;
        }
        // Whole U/V pairs.
        fillRun(p, fromByte / 2, (toByte + 1) / 2, pair, 2);
    };
    if (whole) {
        for (int32_t r = 0; r < rows; ++r) run(r, 0, W);
        return;
    }
    if (w < W && H > 1) {
        for (int32_t r = 0; r < rows; ++r) {
            if (x > 0) run(r, 0, x);
            if (x + w < W) run(r, x + w, W);
        }
    }
    if (h < H) {
        // Luma rows map to half as many chroma rows: a rectangle from row 140 with height 360
        // leaves chroma rows 0 to 69 and, in a 640-row picture, 250 to 319 to fill.
        for (int32_t r = 0; r < y / 2; ++r) run(r, 0, W);
        for (int32_t r = (y + h) / 2; r < rows; ++r) run(r, 0, W);
    }
}

void fillPadAreasI420(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t b1,
                      uint8_t b2, bool whole) {
    const int32_t W = pic->image_info.width, H = pic->image_info.height;
    const int64_t U = pic->image_info.uv_stride;
    auto* pu = static_cast<uint8_t*>(pic->buffer_addr1.addr2);
    auto* pv = static_cast<uint8_t*>(pic->buffer_addr1.addr3);
    const int32_t cw = W / 2, ch = H / 2;
    if (H < 2) return;
    int32_t c0 = 0, c1 = 0, r0 = 0,
            r1 = 0;  // the chroma block kept: columns [c0, c1), rows [r0, r1)
    // For a whole fill the kept block stays empty, so no row counts as kept and each chroma sample
    // is written.
    if (!whole) {
        const int32_t xp = x < 0 ? 0 : (x > W - 1 ? W - 1 : x);
        const int32_t yp = y < 0 ? 0 : (y > H - 1 ? H - 1 : y);
        const int32_t r = (xp + w < W ? xp + w : W) - 1;
        const int32_t b = yp + h - 1;
        c0 = xp / 2;
        c1 = r / 2;
        r0 = yp / 2;
        r1 = b / 2;
    }
    for (int32_t row = 0; row < ch; ++row) {
        const bool keepRow = row >= r0 && row < r1;
        for (int32_t col = 0; col < cw; ++col) {
            if (keepRow && col >= c0 && col < c1) continue;
            pu[row * U + col] = b1;
            pv[row * U + col] = b2;
        }
    }
}

// A picture construct that names the image and rectangle when it fails.
bool sourcePicture(zvop_image_t image, int32_t i, const ZVOP_Rect_t& r, zvivs_pic_t* pic) {
    if (ZVOP_Image_Construct_ZvivsPicImg_Rect(image, pic, 1, &r) != 0) {
        CNN_LOGE("src_image[%d]_w_h(%d_%d), tmp_Rect_ul_x_y_(%d_%d)_lr_x_y(%d_%d)\n", i,
                 ZVOP_Image_Width(image), ZVOP_Image_Height(image), r.ul.x, r.ul.y, r.lr.x, r.lr.y);
        return false;
    }
    // Each matrix behind the image is announced for reading before the CPU touches its pixels, the
    // counterpart of the ZVOP_Matrix_Write calls on the destinations.
    const int n = ZVOP_Image_MatrixNumber(image);
    for (int k = 0; k < n; ++k) ZVOP_Matrix_Read(ZVOP_Image_GetMatrix(image, k));
    return true;
}

// The matrices of one call. The list may point at the member single, so an object must not be
// copied or moved. The work entries are either matrices created here, marked by ownWork, or plain
// aliases of the caller's tensors, which must not be destroyed.
struct Tensors {
    zvop_matrix_t single = nullptr;
    zvop_matrix_t* list = nullptr;  // the tensors
    int count = 0;
    zvop_matrix_t work[8] = {};  // the 8-bit matrices the pictures are placed into
    bool ownWork = false;
    // A 5-D tensor is [N, C, D, H, W]; the pictures are described over a view of it in the
    // N x D x C x H x W order of the framework's picture constructor.
    zvop_matrix_t view = nullptr;

    void destroyWork() {
        // The view goes first because it lies over the memory of work[0]. Clearing view and
        // ownWork makes a second call harmless, which matters because normalizeTensors calls this
        // and the destructor calls it again.
        if (view) ZVOP_Matrix_Destroy(view);
        view = nullptr;
        if (!ownWork) return;
        for (int i = 0; i < count; ++i)
            if (work[i]) ZVOP_Matrix_Destroy(work[i]);
        ownWork = false;
    }
    ~Tensors() { destroyWork(); }
};

bool sizesAtLeast2(const zvivs_pic_t& a, const zvivs_pic_t& b) {
    return a.image_info.width >= 2 && a.image_info.height >= 2 && b.image_info.width >= 2 &&
           b.image_info.height >= 2;
}

// A resize from a into b in the step named `what` ("src_img", "convert_dst_img",
// "resize_dst_img"): the picture of that name and the destination picture d must be at least
// 2 x 2. The resize itself refuses a source smaller than it can take.
int resizeStep(const char* what, const zvivs_pic_t& named, const zvivs_pic_t& a, zvivs_pic_t& b,
               const zvivs_pic_t& d, const zvivs_csc_param_t& csc, kvimg::UnitScratch& scratch,
               const CnnPreProcDraw* draw) {
    if (!sizesAtLeast2(named, d)) {
        CNN_LOGE(
            "%s width,height[%d:%d], dst_img width,height[%d:%d], must be greater than or "
            "equal to 2\n",
            what, named.image_info.width, named.image_info.height, d.image_info.width,
            d.image_info.height);
        return ZVOP_EFAIL;
    }
    // A NEON resize that returns an error is not fatal: the portable one runs next and writes the
    // whole destination again.
    if (draw && draw->neonResize && BilinearResizeBatch_arm(&a, &b, 1) == 0) return 0;
    const int rc = kvimg::resizeExt(&a, nullptr, &b, nullptr, 1, &csc, scratch);
    if (rc != 0) CNN_LOGE("ImageResize failed, ret:%d\n", rc);
    return rc;
}

int convertStep(const zvivs_pic_t& a, zvivs_pic_t& b, const zvivs_csc_param_t& csc,
                const CnnPreProcDraw* draw) {
    // The same fallback as for resizing: when the NEON conversion declines, the portable one does
    // the work, and only its result counts.
    if (draw && draw->neonConvert &&
        ZVIVS_ImageConvertExt_arm(&a, nullptr, &b, nullptr, 1, &csc, nullptr) == 0)
        return 0;
    const int rc = ZVIVS_ImageConvertExt_c(&a, nullptr, &b, nullptr, 1, &csc, nullptr);
    if (rc != 0) CNN_LOGE("ImageConvertExt failed, ret:%d\n", rc);
    return rc;
}

// A temporary picture in the unit's work buffer, four bytes a pixel.
bool tempPicture(int32_t w, int32_t h, uint32_t cs, kvimg::UnitScratch& scratch, zvivs_pic_t* t) {
    // Widened to size_t before multiplying, so large pictures do not overflow 32 bits. A 1920 x
    // 1080 picture takes 8,294,400 bytes, enough for layouts of up to four bytes a pixel. The
    // memory belongs to scratch; placePicture needs at most one such picture per call, so one
    // buffer serves.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    uint8_t* mem = scratch.picture(bytes);
    if (!mem) {
        CNN_LOGE("no work memory of %zu bytes\n", bytes);
        return false;
    }
    Image_Setup(t, w, h, cs, mem, 0);
    return true;
}

// Places, resizes and converts the source picture into the destination picture.
int placePicture(zvivs_pic_t& s, zvivs_pic_t& d, const zvivs_csc_param_t& csc,
                 kvimg::UnitScratch& scratch, const CnnPreProcDraw* draw) {
    // Sizes are those left after cropping, so d is only the part of the tensor that the source
    // covers. Up to two steps follow, and equal colour spaces or equal sizes save one or both.
    const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
    const bool sameSize =
        s.image_info.width == d.image_info.width && s.image_info.height == d.image_info.height;
    if (scs == dcs && sameSize) {
        const int rc = ZVIVS_ImageCopy_c(&s, &d, 1, nullptr);
        if (rc != 0) CNN_LOGE("ImageCopy failed, ret:%d\n", rc);
        return rc;
    }
    if (scs == dcs) return resizeStep("src_img", s, s, d, d, csc, scratch, draw);
    if (sameSize) return convertStep(s, d, csc, draw);
    zvivs_pic_t tmp;
    // Converting first needs a temporary picture of the source's size in the destination's
    // colours, converting last one of the destination's size in the source's colours. For 1920 x
    // 1080 NV12 into 640 x 360 RGB that means converting 2,073,600 pixels or 230,400.
    if (csc.is_cvt_first != 0) {
        if (!tempPicture(s.image_info.width, s.image_info.height, dcs, scratch, &tmp))
            return ZVOP_EFAIL;
        const int rc = convertStep(s, tmp, csc, draw);
        return rc != 0 ? rc : resizeStep("convert_dst_img", tmp, tmp, d, d, csc, scratch, draw);
    }
    if (!tempPicture(d.image_info.width, d.image_info.height, scs, scratch, &tmp))
        return ZVOP_EFAIL;
    const int rc = resizeStep("resize_dst_img", tmp, s, tmp, d, csc, scratch, draw);
    return rc != 0 ? rc : convertStep(tmp, d, csc, draw);
}

// ---- Normalisation.

struct Walk {
    // The loop bounds of a tensor: groups along dimension 0, depth for 5-D tensors (1 for 4-D),
    // then rows and elements per row. ndims tells rowStart which steps to use.
    int ndims;
    int groups, depth, rows, width;
};

bool walkOf(zvop_matrix_t m, uint32_t count, Walk* w) {
    w->ndims = ZVOP_Matrix_Ndims(m);
    if (w->ndims == 4) {
        w->groups = static_cast<int>(count);
        w->depth = 1;
        w->rows = ZVOP_Matrix_Size(m, 2);
        w->width = ZVOP_Matrix_Size(m, 3);
        return true;
    }
    if (w->ndims == 5) {
        w->depth = ZVOP_Matrix_Size(m, 2);
        if (w->depth < 1) return false;
        // The count is in images, and each group of a 5-D tensor holds depth of them: 8 images at
        // depth 4 give 2 groups. The check above keeps the divisor from being zero.
        w->groups = static_cast<int>(count) / w->depth;
        w->rows = ZVOP_Matrix_Size(m, 3);
        w->width = ZVOP_Matrix_Size(m, 4);
        return true;
    }
    return false;
}

// Steps are in bytes. The channel step, index 1, is left out on purpose: normalize adds it itself
// for planar layouts. In a 5-D tensor rows are dimension 3 and depth is dimension 2; in a 4-D one
// rows are dimension 2.
uint8_t* rowStart(zvop_matrix_t m, const Walk& w, int n, int d, int y) {
    const int32_t* st = ZVOP_Matrix_Steps(m);
    auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    if (!st || !base) return nullptr;
    int64_t off = static_cast<int64_t>(n) * st[0];
    if (w.ndims == 5)
        off += static_cast<int64_t>(d) * st[2] + static_cast<int64_t>(y) * st[3];
    else
        off += static_cast<int64_t>(y) * st[2];
    return base + off;
}

// Applies `op(value, channel, out)` to every element of the tensor rows.
template <typename Out, typename Op>
int normalize(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count, int32_t dst_cs, Op op) {
    int layout;  // 0 Y, 1 planar, 2 packed
    // The layout is settled before either matrix is touched, so an unknown colour space leaves the
    // tensor unchanged.
    switch (dst_cs) {
        case ZVOP_IVS_COLORSPACE_Y:
            layout = 0;
            break;
        case ZVOP_IVS_COLORSPACE_RGBP:
        case ZVOP_IVS_COLORSPACE_BGRP:
            layout = 1;
            break;
        case ZVOP_IVS_COLORSPACE_RGB:
        case ZVOP_IVS_COLORSPACE_BGR:
            layout = 2;
            break;
        default:
            IMG_LOGE("subMeanAndNormalize", "Not support color space:%d\n", dst_cs);
            return ZVOP_EPARAM;
    }
    ZVOP_Matrix_Read(src);
    ZVOP_Matrix_Write(dst);
    Walk w;
    // The bounds come from the destination alone, so the source must have at least the same shape.
    // The work matrices do, being created from the sizes of their tensors.
    if (!walkOf(dst, count, &w)) return ZVOP_EPARAM;
    // Each matrix uses its own channel step, because their elements may differ in size: a float
    // plane's step is four times that of its 8-bit twin.
    const int64_t sc1 = ZVOP_Matrix_Stepi(src, 1), dc1 = ZVOP_Matrix_Stepi(dst, 1);
    for (int n = 0; n < w.groups; ++n)
        for (int d = 0; d < w.depth; ++d)
            for (int y = 0; y < w.rows; ++y) {
                // Source and destination may be the same 8-bit matrix: op receives the value
                // before it writes the element at the same place, so nothing is read after being
                // overwritten.
                const uint8_t* s = rowStart(src, w, n, d, y);
                auto* o = reinterpret_cast<Out*>(rowStart(dst, w, n, d, y));
                if (!s || !o) return ZVOP_EPARAM;
                if (layout == 0) {
                    for (int x = 0; x < w.width; ++x) op(s[x], 0, &o[x]);
                } else if (layout == 1) {
                    for (int c = 0; c < 3; ++c) {
                        const uint8_t* sp = s + c * sc1;
                        // The step counts bytes, so the pointer goes through uint8_t; adding it to
                        // an Out pointer would move by a multiple of the element size.
                        Out* op_ = reinterpret_cast<Out*>(reinterpret_cast<uint8_t*>(o) + c * dc1);
                        for (int x = 0; x < w.width; ++x) op(sp[x], c, &op_[x]);
                    }
                } else {
                    for (int x = 0; x < w.width; ++x)
                        for (int c = 0; c < 3; ++c) op(s[3 * x + c], c, &o[3 * x + c]);
                }
            }
    return 0;
}

}  // namespace

// Tells which rectangles must have even edges: even_rect for the one cut from the source,
// need_align for the one written in the destination. What decides is the colour space in which the
// resize takes place. NV12 to planar RGB gives 1 and 1 when converting last, because the small
// picture is still 4:2:0, but 1 and 0 when converting first.
int getAlignFlags(int32_t* even_rect, int32_t* need_align, int32_t s, int32_t d,
                  int32_t cvt_first) {
    // YUV to Y uses the luma plane only, so neither side has chroma to line up with, and odd edges
    // are fine.
    if ((yuvCode(s) && d == ZVOP_IVS_COLORSPACE_Y) || (yOrRgbCode(s) && yOrRgbCode(d))) {
        *even_rect = 0;
        *need_align = 0;
    } else if (cvt_first) {
        *even_rect = yuvCode(s) || yuvCode(d);
        *need_align = yuvCode(d);
    } else if (yuvCode(s)) {
        *even_rect = 1;
        *need_align = 1;
    } else {
        *even_rect = 0;
        *need_align = yuvCode(d);
    }
    return 0;
}

// The caller's rectangle comes before disable_roi, and that before the image's region of interest.
// Corners are inclusive: a 1920 x 1080 image gives (0, 0) to (1919, 1079).
int getSrcRect(ZVOP_Rect_t* out, zvop_image_t* src_image, const ZVOP_Rect_t* src_rect,
               int32_t index, int32_t disable_roi, int32_t even_rect) {
    if (src_rect) {
        *out = src_rect[index];
    } else if (disable_roi) {
        *out = {{0, 0},
                {ZVOP_Image_Width(src_image[index]) - 1, ZVOP_Image_Height(src_image[index]) - 1}};
    } else {
        int32_t r[4] = {0, 0, 0, 0};
        ZVOP_Image_GetROI(src_image[index], r);
        *out = {{r[0], r[1]}, {r[2], r[3]}};
    }
    // The upper left corner moves down to an even coordinate and the lower right one to an odd
    // one, which makes both sides even. Columns 5 to 100 become 4 to 99, so 96 columns. Neither
    // corner ever moves up, so a rectangle inside the image cannot grow past its right or bottom
    // edge.
    if (even_rect) {
        out->ul.x &= ~1;
        out->ul.y &= ~1;
        out->lr.x = ((out->lr.x + 1) & ~1) - 1;
        out->lr.y = ((out->lr.y + 1) & ~1) - 1;
    }
    return 0;
}

// Turns inclusive corners into origin and size, hence the added 1: columns 5 to 100 are 96 wide.
int alignRectToSize(const ZVOP_Rect_t* rect, int32_t align, int32_t* x, int32_t* y, int32_t* width,
                    int32_t* height) {
    ZVOP_Rect_t r = *rect;
    // Alignment can leave nothing of a very small rectangle: the single column 4 becomes 4 to 3,
    // width 0. fitDestination turns such sizes away.
    if (align) {
        r.ul.x &= ~1;
        r.ul.y &= ~1;
        r.lr.x = ((r.lr.x + 1) & ~1) - 1;
        r.lr.y = ((r.lr.y + 1) & ~1) - 1;
    }
    *x = r.ul.x;
    *y = r.ul.y;
    *width = r.lr.x - r.ul.x + 1;
    *height = r.lr.y - r.ul.y + 1;
    return 0;
}

// Here w and h are the source's size, W and H the destination's. The results are the place and
// size of the scaled picture inside the destination.
int getFixedScaleRect(int32_t mode, int32_t need_align, int32_t w, int32_t h, int32_t W, int32_t H,
                      int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    kvimg::fixedScaleRect(mode, need_align != 0, w, h, W, H, x, y, width, height);
    return 0;
}

// Paints the area around the rectangle, or the whole picture. The fill colour has red in its
// lowest byte, then green, then blue. The checks come before the first write, so an error leaves
// the pixels as they were. Rectangle and picture size refer to the uncropped picture, so this must
// run before cropPicToRect.
int fillFixedScalePadAreas(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h,
                           uint32_t fill, int32_t mode, int32_t whole) {
    const char* fn = "fillFixedScalePadAreas";
    mode = cscModeFromEnv(mode);
    const uint32_t cs = pic->image_info.color_space;
    // Lets through the 11 layouts the fill functions can write, which is what allows the default
    // branch of the second switch to mean four bytes a pixel.
    switch (cs) {
        case 18:
        case 17:
        case 16:
        case 8:
        case 14:
        case 0:
        case 3:
        case 15:
        case 12:
        case 21:
        case 23:
            break;
        default:
            IMG_LOGE(fn, "not support fill color : %d only support %d colors\n",
                     static_cast<int>(cs), 11);
            return ZVIVS_IMG_EFILLCOLOR;
    }
    const bool yuv = cs == 0 || cs == 3 || cs == 12 || cs == 15;
    // Grey 0x808080 is written to the YUV planes as it stands, 128 in each component, and needs no
    // valid conversion mode. The mask leaves the top byte of the colour out of the comparison.
    if (yuv && (fill & 0xFFFFFFu) != 0x808080u) {
        const float(*M)[4] = zvivs_rgb2yuv_coeffs(mode);
        if (!M) {
            IMG_LOGE(fn, "not support csc mode: %d\n", mode);
            return ZVOP_EFAIL;
        }
        const float R = static_cast<float>(fill & 0xFF), G = static_cast<float>((fill >> 8) & 0xFF),
                    B = static_cast<float>((fill >> 16) & 0xFF);
        // From here on the low byte is Y, followed by U and V, so b0, b1 and b2 below mean YUV or
        // RGB depending on the layout.
        fill = fillComponent(M[0], R, G, B) | (fillComponent(M[1], R, G, B) << 8) |
               (fillComponent(M[2], R, G, B) << 16);
    }
    const uint8_t b0 = fill & 0xFF, b1 = (fill >> 8) & 0xFF, b2 = (fill >> 16) & 0xFF;
    void* const planes[3] = {pic->buffer_addr1.addr1, pic->buffer_addr1.addr2,
                             pic->buffer_addr1.addr3};
    if (Image_CheckBuffer(pic, planes) == 0) {
        IMG_LOGE(fn, "image is null\n");
        return ZVOP_EFAIL;
    }
    const bool all = whole != 0;
    switch (cs) {
        case 0:
        case 3:
        case 12:
        case 15:
            // The luma plane is common to all four YUV layouts. Code 3 has nothing else; the
            // others add their separate or interleaved chroma.
            fillPadAreasY(pic, x, y, w, h, b0, all);
            if (cs == 0) fillPadAreasI420(pic, x, y, w, h, b1, b2, all);
            if (cs == 12 || cs == 15) fillPadAreasUV(pic, x, y, w, h, b1, b2, all);
            break;
        case 8:
        case 16:
        case 17:
        case 18:
            fillPadAreasRGB24(pic, x, y, w, h, b0, b1, b2, all);
            break;
        default:
            fillPadAreasRGB32(pic, x, y, w, h, b0, b1, b2, all);
            break;
    }
    return 0;
}

// Makes the picture describe only the given rectangle by moving its plane pointers; no pixel is
// copied. The strides stay, so a step of one row still crosses the full original width.
int cropPicToRect(zvivs_pic_t* pic, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int64_t S = pic->image_info.stride, U = pic->image_info.uv_stride;
    int64_t off[3] = {0, 0, 0};
    bool known = true;
    switch (pic->image_info.color_space) {
        case 0:
            off[0] = x + y * S;
            // Half the columns and half the rows, in each of the two chroma planes.
            off[1] = off[2] = x / 2 + (y / 2) * U;
            break;
        case 3:
            off[0] = x + y * S;
            break;
        case 12:
        case 15:
            off[0] = x + y * S;
            // Interleaved chroma takes x unhalved, as pairs are two bytes wide, so x must be even
            // or the plane would start on the second byte of a pair. For a rectangle at (0, 140)
            // luma moves by 140 strides and chroma by 70.
            off[1] = x + (y / 2) * U;
            break;
        case 8:
        case 17:
            off[0] = 3 * static_cast<int64_t>(x) + y * S;
            break;
        case 16:
        case 18:
            off[0] = off[1] = off[2] = x + y * S;
            break;
        case 14:
        case 21:
        case 22:
        case 23:
            off[0] = 4 * static_cast<int64_t>(x) + y * S;
            break;
        // The pointers of an unlisted layout stay where they are, but its width and height are
        // still set below.
        default:
            known = false;
            break;
    }
    if (known) {
        void** cpu[3] = {&pic->buffer_addr1.addr1, &pic->buffer_addr1.addr2,
                         &pic->buffer_addr1.addr3};
        uintptr_t* hw[3] = {&pic->buffer_addr2.addr1, &pic->buffer_addr2.addr2,
                            &pic->buffer_addr2.addr3};
        // A null first plane means this set of addresses is not in use, so none of it is moved.
        // The second set gets the same offsets, so both keep pointing at the same pixels.
        if (*cpu[0])
            for (int i = 0; i < 3; ++i)
                if (*cpu[i]) *cpu[i] = static_cast<uint8_t*>(*cpu[i]) + off[i];
        if (*hw[0])
            for (int i = 0; i < 3; ++i)
                if (*hw[i]) *hw[i] += static_cast<uintptr_t>(off[i]);
    }
    pic->image_info.width = w;
    pic->image_info.height = h;
    return 0;
}

// Reports through ctrl how the border was made: 0 without fixed scale, 2 when the picture was
// resized in a 4:2:0 space, 1 otherwise. NV12 to RGB gives 2 when converting last and 1 when
// converting first. Only the first image is consulted.
int setPadColorSpaceType(AlgUtilsACCUnit*, zvop_image_t* src_image, const ZVOP_Rect_t*, uint32_t,
                         void*, const CNNPreProcessParam* param,
                         zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    const zvivs_csc_param_t* csc = param->csc_param;
    // The conversion settings, when given, replace the parameter's own fixed_scale entirely, even
    // if they say 0.
    const int32_t fixed = csc ? csc->is_fixed_scale : param->fixed_scale;
    if (fixed == 0) {
        ctrl->fixed_scale_status = 0;
        return 0;
    }
    const int32_t ref = (csc && csc->is_cvt_first) ? static_cast<int32_t>(ctrl->dst_cs)
                                                   : ZVOP_Image_ColorSpace(src_image[0]);
    ctrl->fixed_scale_status = yuvCode(ref) ? 2 : 1;
    return 0;
}

void getMeanAndScale(float mean[3], float scale[3], const CNNPreProcessParam* param,
                     int32_t dst_cs) {
    // Mean 0 and scale 1 leave pixel values unchanged, and they stay in force for unknown modes
    // and for null mean or norm arrays.
    for (int c = 0; c < 3; ++c) {
        mean[c] = 0.0f;
        scale[c] = 1.0f;
    }
    if (param->mean_mode == 2 && param->mean_value)
        for (int c = 0; c < 3; ++c) mean[c] = param->mean_value[c];
    if (param->mean_mode == 1 && param->mean_value)
        mean[0] = mean[1] = mean[2] = param->mean_value[0];
    float s = 1.0f;
    switch (param->norm_mode) {
        case 1: {
            // Slightly above 1/255, as the networks were trained with.
            const uint32_t bits = 0x3B808083u;
            // Copying the bits gives this exact float, free of any rounding of a decimal constant,
            // and memcpy does so without breaking the aliasing rules.
            std::memcpy(&s, &bits, sizeof s);
            scale[0] = scale[1] = scale[2] = s;
            break;
        }
        case 2:
            // This is 1/128, so with a mean of 128 the pixels 0 to 255 map to -1 up to 0.992.
            scale[0] = scale[1] = scale[2] = 0.0078125f;
            break;
        case 3:
            if (param->norm_value) scale[0] = scale[1] = scale[2] = param->norm_value[0];
            break;
        case 4:
            if (param->norm_value)
                for (int c = 0; c < 3; ++c) scale[c] = param->norm_value[c];
            break;
        default:
            break;
    }
    // Q12 keeps 12 fraction bits, so 1.0 is stored as 4096. With norm_mode 1 a pixel of 255 comes
    // out as 4096.
    if (param->dest_data_type == CNN_PREPROCESS_DEST_Q12)
        for (int c = 0; c < 3; ++c) scale[c] *= 4096.0f;
    // The caller gives its values in R, G, B order, while channel 0 of these layouts is blue. The
    // swap comes last, so it covers each of the modes above.
    if (dst_cs == ZVOP_IVS_COLORSPACE_BGR || dst_cs == ZVOP_IVS_COLORSPACE_BGRP) {
        std::swap(mean[0], mean[2]);
        std::swap(scale[0], scale[2]);
    }
}

// Writes (value - mean) * scale as a float. With mean 0 and norm_mode 2 a pixel of 64 becomes 0.5.
int subMeanAndNormalizeU8toF32(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                               const CNNPreProcessParam* param, int32_t dst_cs) {
    float m[3], s[3];
    getMeanAndScale(m, s, param, dst_cs);
    return normalize<float>(src, dst, count, dst_cs, [&](uint8_t v, int c, float* out) {
        const float t = static_cast<float>(v) - m[c];
        *out = t * s[c];
    });
}

int subMeanAndNormalizeU8toS32(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                               const CNNPreProcessParam* param, int32_t dst_cs) {
    float m[3], s[3];
    getMeanAndScale(m, s, param, dst_cs);
    return normalize<int32_t>(src, dst, count, dst_cs, [&](uint8_t v, int c, int32_t* out) {
        const float t = (static_cast<float>(v) - m[c]) * s[c];
        // Converting a NaN or a float outside the int32 range to an integer is undefined in C++,
        // so those cases are settled first. The rest are truncated towards zero: -0.9 becomes 0.
        if (!(t == t))
            *out = 0;
        else if (t >= 2147483647.0f)
            *out = INT32_MAX;
        else if (t <= -2147483648.0f)
            *out = INT32_MIN;
        else
            *out = static_cast<int32_t>(t);
    });
}

int subMeanAndNormalizeAndQuantizeU8toU8(zvop_matrix_t src, zvop_matrix_t dst, uint32_t count,
                                         const CNNPreProcessParam* param, int32_t dst_cs) {
    float m[3], s[3];
    getMeanAndScale(m, s, param, dst_cs);
    float qs = 1.0f, qb = 0.0f;
    ZVOP_Matrix_GetScaleAndBias(src, &qs, &qb);
    float sp[3], mp[3];
    for (int c = 0; c < 3; ++c) {
        sp[c] = qs * s[c];
        // Folds normalising and quantising into one subtraction and one multiplication: ((v - m) *
        // s) * qs + qb equals (v - mp) * sp. With m = 0, s = 1, qs = 2 and qb = 10, sp is 2 and mp
        // is -5, so 20 gives 25 * 2 = 50, the same as 20 * 2 + 10. This needs sp to be non-zero.
        mp[c] = m[c] - qb / sp[c];
    }
    return normalize<uint8_t>(src, dst, count, dst_cs, [&](uint8_t v, int c, uint8_t* out) {
        const float t = (static_cast<float>(v) - mp[c]) * sp[c];
        uint32_t u;
        if (!(t > 0.0f))
            u = 0;
        else if (t >= 4294967295.0f)
            u = UINT32_MAX;
        else
            u = static_cast<uint32_t>(t);
        *out = static_cast<uint8_t>(u & 0xFFu);
    });
}

namespace {

// The colour conversion settings: the caller's, else the fixed-scale flag with a grey fill.
zvivs_csc_param_t cscOf(const CNNPreProcessParam* param) {
    zvivs_csc_param_t csc;
    if (param->csc_param) {
        csc = *param->csc_param;
    } else {
        // Zeroing also sets is_cvt_first to 0, so a caller without conversion settings gets the
        // resize first and the conversion last.
        std::memset(&csc, 0, sizeof csc);
        csc.size = sizeof csc;
        csc.is_fixed_scale = param->fixed_scale == 1 ? 1 : 0;
        csc.fill_color = param->fixed_scale == 1 ? 0x808080u : 0u;
    }
    return csc;
}

// The tensor types with four-byte elements, which cannot take 8-bit pixels directly.
bool toWideTensor(uint32_t dt) {
    return dt == CNN_PREPROCESS_DEST_FLOAT32 || dt == CNN_PREPROCESS_DEST_Q12;
}

// The tensors and the 8-bit matrices the pictures go to (a float32 or Q12 tensor gets 8-bit work
// matrices of its shape, an 8-bit one is its own), with the view a 5-D tensor is described over.
int openTensors(AlgUtilsACCUnit* unit, void* dst, uint32_t src_num, const CNNPreProcessParam* param,
                const zvivs_alg_utils_cnnpre_param_tag* ctrl, Tensors& t) {
    // The untyped dst has two meanings: a single matrix handle when dst_matrix_num is 0, otherwise
    // an array of that many handles.
    if (ctrl->dst_matrix_num < 1) {
        t.single = dst;
        t.list = &t.single;
        t.count = 1;
    } else {
        t.list = static_cast<zvop_matrix_t*>(dst);
        t.count = static_cast<int>(ctrl->dst_matrix_num);
    }
    // The limit is the size of the work array in Tensors.
    if (t.count > 8) {
        CNN_LOGE("too many destination matrices: %d\n", t.count);
        return ZVOP_EFAIL;
    }
    const int ndims = ZVOP_Matrix_Ndims(t.list[0]);
    // The depth is a divisor in destinationPicture, so zero has to be turned away here.
    if (ndims == 5 && ZVOP_Matrix_Size(t.list[0], 2) < 1) return ZVOP_EFAIL;
    const uint32_t dt = param->dest_data_type;
    const uint32_t tensorType = static_cast<uint32_t>(ZVOP_Matrix_Type(t.list[0]));
    // Placing 8-bit pixels into a tensor of another element type would give garbage: only float32
    // and Q12 tensors get 8-bit work matrices, and the other types must be 8-bit themselves.
    const bool eightBit = ZVOP_MATRIX_TYPE_BASE(tensorType) == ZVOP_MATRIX_8U ||
                          ZVOP_MATRIX_TYPE_BASE(tensorType) == ZVOP_MATRIX_8S;
    if (!toWideTensor(dt) && !eightBit) {
        CNN_LOGE("dest_data_type %u with element type 0x%x is not served by this unit\n", dt,
                 tensorType);
        return ZVOP_EFAIL;
    }
    if (toWideTensor(dt)) {
        // Set before the first matrix is created, so that a failure half-way still lets the
        // destructor free those already made.
        t.ownWork = true;
        for (int i = 0; i < t.count; ++i) {
            const int nd = ZVOP_Matrix_Ndims(t.list[i]);
            int32_t sizes[5], steps[5];
            for (int k = 0; k < nd; ++k) {
                sizes[k] = ZVOP_Matrix_Size(t.list[i], k);
                // Turns the byte steps of four-byte elements into those of one-byte elements in
                // the same arrangement, any row padding included: a row step of 2560 for 640
                // floats becomes 640.
                steps[k] = ZVOP_Matrix_Stepi(t.list[i], k) / 4;
            }
            // Only as many images as are passed in this call, which can be fewer than the tensor
            // has room for.
            sizes[0] = static_cast<int32_t>(src_num);
            const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(t.list[i])) & 0xFF0u;
            if (ZVOP_Matrix_Create2(&t.work[i], nd, sizes, steps, type, nullptr, nullptr, 0) != 0) {
                CNN_LOGE("ZVOP_Matrix_Create2 failed.\n");
                return ZVOP_EFAIL;
            }
            if (unit && unit->platform_ctx && unit->platform_ctx->mem_handle)
                ZVOP_Matrix_AddMemHandle(t.work[i], unit->platform_ctx->mem_handle);
        }
    } else {
        // Aliases, not copies: the pictures are drawn straight into the caller's tensors, and
        // ownWork stays false so that they are never destroyed here.
        for (int i = 0; i < t.count; ++i) t.work[i] = t.list[i];
    }
    for (int i = 0; i < t.count; ++i) ZVOP_Matrix_Write(t.work[i]);
    if (ndims == 5 && ctrl->dst_matrix_num == 0) {
        int32_t sizes[5], steps[5];
        // Swaps the channel and depth dimensions by exchanging their sizes and steps over the same
        // memory, so nothing is moved: [2, 3, 4, H, W] is seen as [2, 4, 3, H, W]. Pixels drawn
        // through the view therefore land in work[0].
        const int from[5] = {0, 2, 1, 3, 4};
        for (int k = 0; k < 5; ++k) {
            sizes[k] = ZVOP_Matrix_Size(t.work[0], from[k]);
            steps[k] = ZVOP_Matrix_Stepi(t.work[0], from[k]);
        }
        void* base = ZVOP_Matrix_Ptr2(t.work[0], nullptr);
        if (!base || ZVOP_Matrix_Create2(&t.view, 5, sizes, steps,
                                         static_cast<uint32_t>(ZVOP_Matrix_Type(t.work[0])), base,
                                         nullptr, ZVOP_SYNC_CPU_VALID) != 0) {
            CNN_LOGE("ZVOP_Matrix_Create2 failed.\n");
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

// The picture of image i over the tensors: of the 5-D view (image i / D, depth i % D) or of the
// i-th image of each 4-D tensor.
int destinationPicture(Tensors& t, const zvivs_alg_utils_cnnpre_param_tag* ctrl, uint32_t i,
                       int32_t dstCs, zvivs_pic_t* dpic) {
    int rc;
    if (ZVOP_Matrix_Ndims(t.list[0]) == 5) {
        if (ctrl->dst_matrix_num != 0) {
            CNN_LOGE(
                "ZVOP_Matrix_Construct_ZvivsPicImg_Index5d not support "
                "zvop_matrix_t* !!!\n");
            return ZVOP_EFAIL;
        }
        // With depth 4, image 6 goes to group 6 / 4 = 1 at depth 6 % 4 = 2. An array of 5-D
        // tensors has no view and has been refused just above.
        const int D = ZVOP_Matrix_Size(t.list[0], 2);
        rc = ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(t.view, dpic, 1, static_cast<int32_t>(i) / D,
                                                       static_cast<int32_t>(i) % D, dstCs);
    } else {
        rc = ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(t.work, t.count, dpic, 1,
                                                            static_cast<int32_t>(i), dstCs);
    }
    if (rc != 0) {
        CNN_LOGE("destination picture %u cannot be built over the tensor, ret:%d\n", i, rc);
        return ZVOP_EFAIL;
    }
    return 0;
}

// Place goes on to draw the source, Filled means the image is finished without it, and Failed ends
// the whole call.
enum class Fit { Place, Filled, Failed };

// Cuts the destination picture to where the source goes: the fixed-scale rectangle (the rest
// filled) or the caller's rectangle i, which lies inside the picture; Filled when the caller asks
// for the whole picture filled instead.
Fit fitDestination(zvivs_pic_t* dpic, const zvivs_pic_t& spic, const zvivs_csc_param_t& csc,
                   const ZVOP_Rect_t* dstRects, uint32_t i, int32_t needAlign,
                   const zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    // Kept from before the crop, since cropPicToRect overwrites the picture's size. Fixed scale
    // has priority: when it is on, the caller's destination rectangles are not looked at.
    const int32_t W = dpic->image_info.width, H = dpic->image_info.height;
    if (csc.is_fixed_scale != 0) {
        int32_t x, y, w, h;
        getFixedScaleRect(csc.is_fixed_scale, needAlign, spic.image_info.width,
                          spic.image_info.height, W, H, &x, &y, &w, &h);
        // A very long or flat source can shrink to nothing on its short side, and there would be
        // no pixels to resize into.
        if (w == 0 || h == 0) {
            CNN_LOGE(
                "get fisedscale out rect width or height is 0. rect_width:%d  "
                "rect_height:%d, rect_left:%d rect_top:%d\n",
                w, h, x, y);
            CNN_LOGE(
                "src_img_w:%d src_img_h:%d dst_img_w:%d dst_img_h:%d  is_fixed_scale:%d "
                "dst_need_align:%d\n",
                spic.image_info.width, spic.image_info.height, W, H, csc.is_fixed_scale, needAlign);
            return Fit::Failed;
        }
        // The border must be painted before the crop, because afterwards the picture no longer
        // knows about the area outside the rectangle. When the rectangle covers everything, both
        // steps are left out.
        if (w < W || h < H) {
            if (fillFixedScalePadAreas(dpic, x, y, w, h, csc.fill_color, csc.csc_mode, 0) != 0)
                return Fit::Failed;
            cropPicToRect(dpic, x, y, w, h);
        }
    } else if (dstRects) {
        int32_t x, y, w, h;
        alignRectToSize(&dstRects[i], needAlign, &x, &y, &w, &h);
        // The rectangle comes with the call: it must lie inside the tensor's picture.
        if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > W || y + h > H) {
            CNN_LOGE("dst rect[%d](%d,%d %dx%d) is out of dst image size[%d,%d]\n",
                     static_cast<int>(i), x, y, w, h, W, H);
            return Fit::Failed;
        }
        // Flag 2 blanks the whole picture and skips the source; flag 1 below fills only the area
        // around the rectangle; with other values the surroundings keep their old contents.
        if (ctrl->dst_fill_flag == 2) {
            if (fillFixedScalePadAreas(dpic, 0, 0, W, H, csc.fill_color, csc.csc_mode, 1) != 0)
                return Fit::Failed;
            return Fit::Filled;
        }
        if (ctrl->dst_fill_flag == 1 &&
            fillFixedScalePadAreas(dpic, x, y, w, h, csc.fill_color, csc.csc_mode, 0) != 0)
            return Fit::Failed;
        cropPicToRect(dpic, x, y, w, h);
    }
    return Fit::Place;
}

// The placed 8-bit pixels made the tensor's values: mean taken off and scaled into a float32 or
// Q12 tensor, or quantised in place into an 8-bit one with a scale or bias.
int normalizeTensors(Tensors& t, uint32_t src_num, const CNNPreProcessParam* param, int32_t dstCs) {
    const uint32_t dt = param->dest_data_type;
    const uint32_t tensorType = static_cast<uint32_t>(ZVOP_Matrix_Type(t.list[0]));
    int rc = 0;
    if (toWideTensor(dt)) {
        // Each tensor is paired with its work matrix at the same index, and the first failure
        // stops the loop.
        for (int i = 0; i < t.count && rc == 0; ++i) {
            if (dt == CNN_PREPROCESS_DEST_FLOAT32) {
                rc = subMeanAndNormalizeU8toF32(t.work[i], t.list[i], src_num, param, dstCs);
                if (rc != 0) CNN_LOGE("subMeanAndNormalizeU8toF32 failed, ret:%d\n", rc);
            } else {
                rc = subMeanAndNormalizeU8toS32(t.work[i], t.list[i], src_num, param, dstCs);
                if (rc != 0) CNN_LOGE("subMeanAndNormalizeU8toS32 failed, ret:%d\n", rc);
            }
        }
        // Frees the 8-bit copies as soon as their values are in the tensors; for aliased tensors
        // nothing would be destroyed.
        t.destroyWork();
    } else if (dt == CNN_PREPROCESS_DEST_INT8 ||
               (dt == CNN_PREPROCESS_DEST_FOLLOW &&
                ZVOP_MATRIX_TYPE_BASE(tensorType) == ZVOP_MATRIX_8U)) {
        for (int i = 0; i < t.count && rc == 0; ++i) {
            float qs = 1.0f, qb = 0.0f;
            ZVOP_Matrix_GetScaleAndBias(t.list[i], &qs, &qb);
            // With scale 1 and bias 0 the placed pixels stay as they are, so the mean and norm
            // settings have no effect on such a tensor.
            if (qs == 1.0f && qb == 0.0f) continue;
            rc = subMeanAndNormalizeAndQuantizeU8toU8(t.list[i], t.list[i], src_num, param, dstCs);
            if (rc != 0) CNN_LOGE("subMeanAndNormalizeAndQuantizeU8toU8 failed, ret:%d\n", rc);
        }
    }
    return rc;
}

}  // namespace

// The portable entry: without a draw argument the NEON steps are not tried and failures are
// logged.
int CnnPreProcess(AlgUtilsACCUnit* unit, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                  uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                  zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    return CnnPreProcessDraw(unit, src_image, rect, src_num, dst, param, ctrl, nullptr);
}

int CnnPreProcessDraw(AlgUtilsACCUnit* unit, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                      uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                      zvivs_alg_utils_cnnpre_param_tag* ctrl, const CnnPreProcDraw* draw) {
    // Made before the first check, so it covers the messages of all the steps below.
    const QuietScope quiet(draw != nullptr);
    if (!unit) return ZVOP_EFAIL;
    // Rectangles by dst_rect_flag.
    const ZVOP_Rect_t* srcRects = rect;
    const ZVOP_Rect_t* dstRects = nullptr;
    // Flag 1 makes the rectangles destinations, and the sources fall back to the whole image or
    // its region of interest. With flag 2 the array holds both kinds, sources first: for two
    // images s0, s1, d0, d1, so it needs 2 * src_num entries. Otherwise they are source
    // rectangles.
    if (ctrl->dst_rect_flag == 1) {
        dstRects = rect;
        srcRects = nullptr;
    } else if (ctrl->dst_rect_flag == 2) {
        dstRects = rect + src_num;
    }
    const zvivs_csc_param_t csc = cscOf(param);
    const int32_t dstCs = static_cast<int32_t>(ctrl->dst_cs);
    int32_t evenRect = 0, needAlign = 0;
    // Worked out once from image 0 and applied to each image of the batch.
    getAlignFlags(&evenRect, &needAlign, ZVOP_Image_ColorSpace(src_image[0]), dstCs,
                  csc.is_cvt_first);
    Tensors t;
    if (openTensors(unit, dst, src_num, param, ctrl, t) != 0) return ZVOP_EFAIL;
    // One scratch object for the whole loop, so the images take turns with the unit's work buffer.
    kvimg::UnitScratch scratch(unit);
    for (uint32_t i = 0; i < src_num; ++i) {
        zvivs_pic_t dpic, spic;
        if (destinationPicture(t, ctrl, i, dstCs, &dpic) != 0) return ZVOP_EFAIL;
        ZVOP_Rect_t r;
        getSrcRect(&r, src_image, srcRects, static_cast<int32_t>(i),
                   static_cast<int32_t>(ctrl->disable_roi), evenRect);
        if (!sourcePicture(src_image[i], static_cast<int32_t>(i), r, &spic)) return ZVOP_EFAIL;
        // 4:2:0 work needs an even destination. This is tested on the full picture, before any
        // rectangle is cut from it.
        if (needAlign && ((dpic.image_info.width & 1) || (dpic.image_info.height & 1))) {
            CNN_LOGE("dst matrix is not even aligned with color space %d\n", dstCs);
            return ZVOP_EFAIL;
        }
        const Fit fit = fitDestination(&dpic, spic, csc, dstRects, i, needAlign, ctrl);
        if (fit == Fit::Failed) return ZVOP_EFAIL;
        if (fit == Fit::Filled) continue;
        const int32_t scs = ZVOP_Image_ColorSpace(src_image[i]);
        // Relabels the source as its luma plane alone. placePicture can then find equal colour
        // spaces and copies or resizes the luma without a conversion.
        if (yuvCode(scs) && dstCs == ZVOP_IVS_COLORSPACE_Y) spic.image_info.color_space = 3;
        if (placePicture(spic, dpic, csc, scratch, draw) != 0) return ZVOP_EFAIL;
    }
    // Runs once for the whole batch, after the last image has been placed, because the kernels
    // walk all src_num images of each tensor in one go.
    const int rc = normalizeTensors(t, src_num, param, dstCs);
    if (rc != 0) {
        CNN_LOGE("subMeanAndNormalize failed, ret:%d\n", rc);
        return rc;
    }
    setPadColorSpaceType(unit, src_image, rect, src_num, dst, param, ctrl);
    // Records on a single tensor that entries 0 to src_num of its first dimension are in use;
    // arrays of tensors are left without this mark.
    if (ctrl->dst_matrix_num < 1)
        ZVOP_Matrix_SetActiveRange(t.single, 0, 0, static_cast<int32_t>(src_num));
    return 0;
}
