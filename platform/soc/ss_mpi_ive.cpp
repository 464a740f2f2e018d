// The IVE image engine on the CPU. Every operator checks its records as the chip does (types,
// sizes, stride alignment, reachable physical memory) and computes its result at once.
#include "platform/soc/ss_mpi_ive.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Operators work straight on the caller's buffers: mapImage turns a descriptor's physical
// addresses into OpenCV matrices laid over that memory, so writing to a matrix writes the
// destination picture. binaryOp, morphology and thresholdAny hold the flow the simpler operators
// share, and the exported functions around them supply types and parameters. An operator that
// succeeds ends in finish, which hands out the next number from g_nextHandle. ss_mpi_ive_query
// looks up no operation by that number; beyond rejecting negative handles it answers from
// g_busyQueries. These two counters are the only state changed here between calls, since the GMM2
// model lives in memory the caller passes in.
std::atomic<int32_t> g_nextHandle{1};
// Number of coming queries that still have to answer busy; set by kv_ive_busy_next_queries and
// counted down by ss_mpi_ive_query.
std::atomic<uint32_t> g_busyQueries{0};

// Called last on the success path, so a failed operator leaves the caller's handle untouched. The
// mask clears the sign bit once the counter wraps, because ss_mpi_ive_query rejects negative
// handles; the first handle is 1, and the one after 0x7fffffff is 0.
int32_t finish(ot_ive_handle* handle) {
    *handle = g_nextHandle.fetch_add(1) & 0x7fffffff;
    return 0;
}

// Memory layout of an image type. elem and factor are kept apart because strides count elements: a
// packed three-channel U8 picture has elem 1 and factor 3, so a stride of 64 means 192 bytes on
// plane 0.
struct TypeInfo {
    int planes;
    int elem;    // bytes per element
    int factor;  // elements per pixel on plane 0
    // Only the cell size matters for some types: unsigned 32-bit pictures are mapped as CV_32SC1
    // and both 64-bit types as CV_64FC1.
    int cvType;  // OpenCV type of plane 0
};

// Looks the type up by its numeric value, so the table rows must stay in the order of
// ot_svp_img_type. On an unknown value t is left as it was.
bool typeInfo(int32_t type, TypeInfo& t) {
    static const TypeInfo table[16] = {
        {1, 1, 1, CV_8UC1},  {1, 1, 1, CV_8SC1},  {2, 1, 1, CV_8UC1},  {2, 1, 1, CV_8UC1},
        {3, 1, 1, CV_8UC1},  {3, 1, 1, CV_8UC1},  {1, 1, 2, CV_8UC2},  {2, 1, 1, CV_8UC1},
        {1, 2, 1, CV_16SC1}, {1, 2, 1, CV_16UC1}, {1, 1, 3, CV_8UC3},  {3, 1, 1, CV_8UC1},
        {1, 4, 1, CV_32SC1}, {1, 4, 1, CV_32SC1}, {1, 8, 1, CV_64FC1}, {1, 8, 1, CV_64FC1},
    };
    if (type < 0 || type > 15) return false;
    t = table[type];
    return true;
}

// Inclusive size range in pixels that an operator accepts. minH has to be at least 2, because
// mapImage subtracts one from the row count of a plane that may have half the height.
struct Limits {
    uint32_t minW, maxW, minH, maxH;
};

// Rows of plane p of an image of type `type` and height h.
uint32_t planeRows(int32_t type, int p, uint32_t h) {
    if (p == 0) return h;
    // Only the 4:2:0 types halve the height of their chroma planes; the 4:2:2 types keep all rows.
    // An odd height rounds down, so 65 rows of luma have 32 of chroma.
    if (type == OT_SVP_IMG_TYPE_YUV420SP || type == OT_SVP_IMG_TYPE_YUV420P) return h / 2;
    return h;
}

// Bytes per row of plane p (the width actually read or written).
uint32_t planeRowBytes(int32_t type, int p, uint32_t w, const TypeInfo& t) {
    // A packed pixel spans several elements: 100 pixels of packed three-channel U8 take 100 * 1 *
    // 3 = 300 bytes.
    if (p == 0) return w * t.elem * t.factor;
    if (type == OT_SVP_IMG_TYPE_YUV420SP || type == OT_SVP_IMG_TYPE_YUV422SP)
        return w;  // interleaved VU
    if (type == OT_SVP_IMG_TYPE_YUV420P || type == OT_SVP_IMG_TYPE_YUV422P) return w / 2;
    return w * t.elem;
}

// Checks one descriptor and maps its planes. Returns 0 or the engine's error.
int32_t mapImage(const ot_svp_img* img, const Limits& lim, std::vector<int32_t> types,
                 cv::Mat planes[3]) {
    if (!img) return OT_ERR_IVE_NULL_PTR;
    // The accepted types come from the operator, so a type that typeInfo knows can still be
    // refused here.
    if (std::find(types.begin(), types.end(), img->type) == types.end())
        return OT_ERR_IVE_ILLEGAL_PARAM;
    TypeInfo t;
    if (!typeInfo(img->type, t)) return OT_ERR_IVE_ILLEGAL_PARAM;
    if (img->width < lim.minW || img->width > lim.maxW || img->height < lim.minH ||
        img->height > lim.maxH)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    for (int p = 0; p < t.planes; p++) {
        // The factor applies to plane 0 only, because further planes hold one element per stride
        // unit. A U16 picture with stride 64 gets 128 bytes per row.
        uint32_t strideBytes = img->stride[p] * t.elem * (p == 0 ? t.factor : 1);
        uint32_t rowBytes = planeRowBytes(img->type, p, img->width, t);
        uint32_t rows = planeRows(img->type, p, img->height);
        // The alignment is 16 elements rather than 16 bytes for wider types: a U16 row must be a
        // multiple of 32 bytes. The stride must also cover the pixels of the row.
        if (strideBytes % (16u * t.elem) != 0 || strideBytes < rowBytes)
            return OT_ERR_IVE_ILLEGAL_PARAM;
        if (img->phys_addr[p] == 0) return OT_ERR_IVE_NULL_PTR;
        // The last row needs only its pixels, not its padding, so a buffer that ends right after
        // the last pixel is accepted. Width 100, stride 112 and 64 rows of U8 give 112 * 63 + 100
        // = 7156 bytes.
        uint64_t span = uint64_t(strideBytes) * (rows - 1) + rowBytes;
        void* v = kv_soc_phys_to_virt(img->phys_addr[p], span);
        if (!v) return OT_ERR_IVE_ILLEGAL_PARAM;
        int cvType = p == 0 ? t.cvType : CV_8UC1;
        int cols = p == 0 ? int(img->width) : int(rowBytes / t.elem);
        // The chroma plane of a semi-planar picture is seen as two-channel pixels at half width,
        // so resizing and warping interpolate each chroma component separately instead of mixing
        // neighbouring bytes.
        if (p > 0 &&
            (img->type == OT_SVP_IMG_TYPE_YUV420SP || img->type == OT_SVP_IMG_TYPE_YUV422SP)) {
            cvType = CV_8UC2;
            cols = int(img->width / 2);
        }
        // The matrix only borrows the memory and does not free it. Entries of planes beyond the
        // type's plane count stay empty.
        planes[p] = cv::Mat(int(rows), cols, cvType, v, strideBytes);
    }
    return 0;
}

// Maps plane 0 of a picture that must have exactly one given type. U8C1 is just the default;
// callers also pass S8C1 and U16C1.
int32_t mapU8(const ot_svp_img* img, const Limits& lim, cv::Mat& m,
              int32_t type = OT_SVP_IMG_TYPE_U8C1) {
    cv::Mat planes[3];
    int32_t r = mapImage(img, lim, {type}, planes);
    if (r == 0) m = planes[0];
    return r;
}

// Both pointers must be non-null, so callers run it after their null checks or after mapping. It
// also protects the outputs: OpenCV reallocates a destination matrix of the wrong size, and the
// result would then miss the caller's memory.
bool sameSize(const ot_svp_img* a, const ot_svp_img* b) {
    return a->width == b->width && a->height == b->height;
}

// Size range of the two-source operators and of the thresholds.
const Limits kArith{64, 1920, 64, 1080};

// Shared flow of the operators with two U8 sources: null checks, mapping, size comparison, then fn
// on the three matrices. fn runs only when all three pictures have one size, so it may index them
// with the same rows and columns, and it must fill o in place.
template <class Fn>
int32_t binaryOp(ot_ive_handle* handle, const ot_svp_img* s1, const ot_svp_img* s2,
                 const ot_svp_img* d, int32_t dstType, Fn fn) {
    if (!handle || !s1 || !s2 || !d) return OT_ERR_IVE_NULL_PTR;
    cv::Mat a, b, o;
    int32_t r;
    // The chain stops at the first failure and r keeps that error, so the sources are reported
    // before the destination.
    if ((r = mapU8(s1, kArith, a)) || (r = mapU8(s2, kArith, b)) ||
        (r = mapU8(d, kArith, o, dstType)))
        return r;
    if (!sameSize(s1, s2) || !sameSize(s1, d)) return OT_ERR_IVE_ILLEGAL_PARAM;
    fn(a, b, o);
    return finish(handle);
}

}  // namespace

extern "C" {

int32_t ss_mpi_ive_dma(ot_ive_handle* handle, const ot_svp_src_data* src,
                       const ot_svp_dst_data* dst, const ot_ive_dma_ctrl* ctrl, int32_t) {
    if (!handle || !src || !dst || !ctrl) return OT_ERR_IVE_NULL_PTR;
    if (ctrl->mode != 0) return OT_ERR_IVE_NOT_SUPPORT;  // only the direct copy is served
    // A height of 0 is refused here, which keeps the height - 1 in the spans below from wrapping
    // around.
    if (src->width < OT_IVE_DMA_MIN_WIDTH || src->width > OT_IVE_DMA_MAX_SIZE || src->height == 0 ||
        src->height > OT_IVE_DMA_MAX_SIZE || src->width != dst->width || src->height != dst->height)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    if (src->stride % 16 || dst->stride % 16 || src->stride < src->width ||
        dst->stride < dst->width)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    if (!src->phys_addr || !dst->phys_addr) return OT_ERR_IVE_NULL_PTR;
    // As in mapImage, the padding after the last row does not have to be reachable.
    uint64_t sSpan = uint64_t(src->stride) * (src->height - 1) + src->width;
    uint64_t dSpan = uint64_t(dst->stride) * (dst->height - 1) + dst->width;
    auto* s = static_cast<const uint8_t*>(kv_soc_phys_to_virt(src->phys_addr, sSpan));
    auto* d = static_cast<uint8_t*>(kv_soc_phys_to_virt(dst->phys_addr, dSpan));
    if (!s || !d) return OT_ERR_IVE_ILLEGAL_PARAM;
    // Copies row by row since the two strides may differ; bytes between the width and the stride
    // of the destination stay unchanged. memmove lets a row overlap its own target, as when a
    // plane is copied onto itself.
    for (uint32_t y = 0; y < src->height; y++)
        std::memmove(d + uint64_t(y) * dst->stride, s + uint64_t(y) * src->stride, src->width);
    return finish(handle);
}

int32_t ss_mpi_ive_and(ot_ive_handle* h, const ot_svp_src_img* a, const ot_svp_src_img* b,
                       const ot_svp_dst_img* d, int32_t) {
    return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_U8C1,
                    [](cv::Mat& x, cv::Mat& y, cv::Mat& o) { cv::bitwise_and(x, y, o); });
}

int32_t ss_mpi_ive_or(ot_ive_handle* h, const ot_svp_src_img* a, const ot_svp_src_img* b,
                      const ot_svp_dst_img* d, int32_t) {
    return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_U8C1,
                    [](cv::Mat& x, cv::Mat& y, cv::Mat& o) { cv::bitwise_or(x, y, o); });
}

int32_t ss_mpi_ive_xor(ot_ive_handle* h, const ot_svp_src_img* a, const ot_svp_src_img* b,
                       const ot_svp_dst_img* d, int32_t) {
    return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_U8C1,
                    [](cv::Mat& x, cv::Mat& y, cv::Mat& o) { cv::bitwise_xor(x, y, o); });
}

int32_t ss_mpi_ive_add(ot_ive_handle* h, const ot_svp_src_img* a, const ot_svp_src_img* b,
                       const ot_svp_dst_img* d, const ot_ive_add_ctrl* ctrl, int32_t) {
    if (!ctrl) return OT_ERR_IVE_NULL_PTR;
    // Widened to 32 bits so the sum is computed unsigned without overflow: the largest value is 2
    // * 65535 * 255 + 32768 = 33455618. Adding 32768 rounds to nearest: with x = y = 32768, pixels
    // 100 and 101 give 6619136 >> 16 = 101. The minimum with 255 handles weights that add up to
    // more than one.
    const uint32_t x = ctrl->x, y = ctrl->y;
    return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_U8C1, [x, y](cv::Mat& p, cv::Mat& q, cv::Mat& o) {
        for (int r = 0; r < p.rows; r++) {
            const uint8_t* pa = p.ptr<uint8_t>(r);
            const uint8_t* pb = q.ptr<uint8_t>(r);
            uint8_t* po = o.ptr<uint8_t>(r);
            for (int c = 0; c < p.cols; c++)
                po[c] = uint8_t(std::min<uint32_t>(255, (x * pa[c] + y * pb[c] + 32768) >> 16));
        }
    });
}

int32_t ss_mpi_ive_sub(ot_ive_handle* h, const ot_svp_src_img* a, const ot_svp_src_img* b,
                       const ot_svp_dst_img* d, const ot_ive_sub_ctrl* ctrl, int32_t) {
    if (!ctrl) return OT_ERR_IVE_NULL_PTR;
    if (ctrl->mode != 0 && ctrl->mode != 1) return OT_ERR_IVE_ILLEGAL_PARAM;
    // The mode decides the destination type too: the absolute difference needs U8, the halved
    // signed difference S8.
    if (ctrl->mode == 0)
        return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_U8C1,
                        [](cv::Mat& x, cv::Mat& y, cv::Mat& o) { cv::absdiff(x, y, o); });
    return binaryOp(h, a, b, d, OT_SVP_IMG_TYPE_S8C1, [](cv::Mat& p, cv::Mat& q, cv::Mat& o) {
        for (int r = 0; r < p.rows; r++) {
            const uint8_t* pa = p.ptr<uint8_t>(r);
            const uint8_t* pb = q.ptr<uint8_t>(r);
            int8_t* po = o.ptr<int8_t>(r);
            // Halving brings the range -255..255 into -128..127, so the cast loses nothing. The
            // shift rounds down rather than towards zero: 10 - 13 = -3 becomes -2.
            for (int c = 0; c < p.cols; c++) po[c] = int8_t((int(pa[c]) - int(pb[c])) >> 1);
        }
    });
}

// Common body of erode and dilate. The wrappers pass a null mask when their control record is
// null, so that case ends in the null pointer error here.
static int32_t morphology(ot_ive_handle* h, const ot_svp_img* s, const ot_svp_img* d,
                          const uint8_t* mask, bool dilate) {
    if (!h || !s || !d || !mask) return OT_ERR_IVE_NULL_PTR;
    static const Limits lim{64, 1920, 64, 1024};
    cv::Mat src, dst;
    int32_t r;
    if ((r = mapU8(s, lim, src)) || (r = mapU8(d, lim, dst))) return r;
    if (!sameSize(s, d)) return OT_ERR_IVE_ILLEGAL_PARAM;
    cv::Mat kernel(5, 5, CV_8UC1);
    for (int i = 0; i < 25; i++) {
        // Mask bytes other than 0 and 255 are refused, and this happens before anything is written
        // to the destination.
        if (mask[i] != 0 && mask[i] != 255) return OT_ERR_IVE_ILLEGAL_PARAM;
        kernel.data[i] = mask[i] ? 1 : 0;
    }
    // The filter writes to a matrix of its own. copyTo then finds dst already of the right size
    // and type and fills the mapped memory instead of allocating.
    cv::Mat out;
    if (dilate)
        cv::dilate(src, out, kernel, cv::Point(2, 2));
    else
        cv::erode(src, out, kernel, cv::Point(2, 2));
    out.copyTo(dst);
    return finish(h);
}

int32_t ss_mpi_ive_erode(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                         const ot_ive_erode_ctrl* c, int32_t) {
    return morphology(h, s, d, c ? c->mask : nullptr, false);
}

int32_t ss_mpi_ive_dilate(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                          const ot_ive_dilate_ctrl* c, int32_t) {
    return morphology(h, s, d, c ? c->mask : nullptr, true);
}

}  // extern "C"

namespace {

// Applies one threshold mode to a value; `ori` is the source value saturated to the output.
inline double thresholdValue(int mode, double v, double lo, double hi, double mn, double md,
                             double mx) {
    // A value equal to a threshold belongs to the lower range. Mode 3 with lo = 50 and hi = 100
    // gives mn for 50, md for 51 to 100 and mx from 101. The default branch is mode 7, as
    // thresholdAny lets only 0 to 7 through.
    switch (mode) {
        case 0:
            return v <= lo ? mn : mx;
        case 1:
            return v <= lo ? v : mx;
        case 2:
            return v <= lo ? mn : v;
        case 3:
            return v <= lo ? mn : (v <= hi ? md : mx);
        case 4:
            return v <= lo ? v : (v <= hi ? md : mx);
        case 5:
            return v <= lo ? mn : (v <= hi ? md : v);
        case 6:
            return v <= lo ? mn : (v <= hi ? v : mx);
        default:
            return v <= lo ? v : (v <= hi ? md : v);
    }
}

// One path for U8, U16 and S16 sources: pixels are widened to double, which holds all their values
// exactly, thresholded there and narrowed to the destination type at the end.
int32_t thresholdAny(ot_ive_handle* h, const ot_svp_img* s, const ot_svp_img* d, int32_t srcType,
                     int mode, double lo, double hi, double mn, double md, double mx) {
    if (!h || !s || !d) return OT_ERR_IVE_NULL_PTR;
    if (mode < 0 || mode > 7 || (mode >= 3 && lo > hi))
        return OT_ERR_IVE_ILLEGAL_PARAM;  // modes 0-2 ignore the high threshold
    cv::Mat sp[3], dp[3];
    int32_t r;
    if ((r = mapImage(s, kArith, {srcType}, sp))) return r;
    // A U8 source may only produce U8, while a 16-bit source can go to any of the four 8-bit and
    // 16-bit types.
    std::vector<int32_t> dstTypes =
        srcType == OT_SVP_IMG_TYPE_U8C1
            ? std::vector<int32_t>{OT_SVP_IMG_TYPE_U8C1}
            : std::vector<int32_t>{OT_SVP_IMG_TYPE_U8C1, OT_SVP_IMG_TYPE_S8C1,
                                   OT_SVP_IMG_TYPE_U16C1, OT_SVP_IMG_TYPE_S16C1};
    if ((r = mapImage(d, kArith, dstTypes, dp))) return r;
    if (!sameSize(s, d)) return OT_ERR_IVE_ILLEGAL_PARAM;
    cv::Mat src64, out64(sp[0].rows, sp[0].cols, CV_64FC1);
    sp[0].convertTo(src64, CV_64F);
    for (int y = 0; y < src64.rows; y++) {
        const double* in = src64.ptr<double>(y);
        double* o = out64.ptr<double>(y);
        for (int x = 0; x < src64.cols; x++) o[x] = thresholdValue(mode, in[x], lo, hi, mn, md, mx);
    }
    // Saturation matters in the modes that pass the source value through: a U16 pixel of 300 kept
    // by mode 1 becomes 255 in a U8 destination. dp[0] already has the size and type asked for, so
    // the result lands in the mapped memory.
    out64.convertTo(dp[0], dp[0].type());  // saturates; every value is already integral
    return finish(h);
}

}  // namespace

extern "C" {

int32_t ss_mpi_ive_threshold(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                             const ot_ive_threshold_ctrl* c, int32_t) {
    if (!c) return OT_ERR_IVE_NULL_PTR;
    return thresholdAny(h, s, d, OT_SVP_IMG_TYPE_U8C1, c->mode, c->low_thr, c->high_thr, c->min_val,
                        c->mid_val, c->max_val);
}

int32_t ss_mpi_ive_threshold_u16(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                                 const ot_ive_threshold_u16_ctrl* c, int32_t) {
    if (!c) return OT_ERR_IVE_NULL_PTR;
    return thresholdAny(h, s, d, OT_SVP_IMG_TYPE_U16C1, c->mode, c->low_thr, c->high_thr,
                        c->min_val, c->mid_val, c->max_val);
}

int32_t ss_mpi_ive_threshold_s16(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                                 const ot_ive_threshold_s16_ctrl* c, int32_t) {
    if (!c) return OT_ERR_IVE_NULL_PTR;
    // The three output bytes take the signedness of the destination (an 8-bit unsigned result
    // reads 0xFF as 255).
    if (d && d->type == OT_SVP_IMG_TYPE_U8C1)
        return thresholdAny(h, s, d, OT_SVP_IMG_TYPE_S16C1, c->mode, c->low_thr, c->high_thr,
                            uint8_t(c->min_val), uint8_t(c->mid_val), uint8_t(c->max_val));
    // For the other destinations the output bytes keep their sign, and a negative one saturates to
    // 0 in a U16 picture. A null d also comes this way and is refused by thresholdAny.
    return thresholdAny(h, s, d, OT_SVP_IMG_TYPE_S16C1, c->mode, c->low_thr, c->high_thr,
                        c->min_val, c->mid_val, c->max_val);
}

int32_t ss_mpi_ive_16bit_to_8bit(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* d,
                                 const ot_ive_16bit_to_8bit_ctrl* c, int32_t) {
    if (!h || !s || !d || !c) return OT_ERR_IVE_NULL_PTR;
    // The zero check guards the division below, and a numerator no larger than the denominator
    // means the scaling can only shrink a value.
    if (c->mode < 0 || c->mode > 3 || c->denominator == 0 || c->numerator > c->denominator)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    static const Limits lim{16, 1920, 16, 1080};
    // The mode fixes both types: only mode 3 reads unsigned pixels and only mode 0 writes signed
    // ones.
    int32_t srcType = c->mode == 3 ? OT_SVP_IMG_TYPE_U16C1 : OT_SVP_IMG_TYPE_S16C1;
    int32_t dstType = c->mode == 0 ? OT_SVP_IMG_TYPE_S8C1 : OT_SVP_IMG_TYPE_U8C1;
    cv::Mat sp[3], dp[3];
    int32_t r;
    if ((r = mapImage(s, lim, {srcType}, sp)) || (r = mapImage(d, lim, {dstType}, dp))) return r;
    if (!sameSize(s, d)) return OT_ERR_IVE_ILLEGAL_PARAM;
    const int64_t num = c->numerator, den = c->denominator, bias = c->bias;
    const int lo = c->mode == 0 ? -128 : 0, hi = c->mode == 0 ? 127 : 255;
    for (int y = 0; y < sp[0].rows; y++) {
        for (int x = 0; x < sp[0].cols; x++) {
            int64_t v = srcType == OT_SVP_IMG_TYPE_U16C1 ? int64_t(sp[0].at<uint16_t>(y, x))
                                                         : int64_t(sp[0].at<int16_t>(y, x));
            // The 64-bit value makes the absolute value of -32768 representable.
            if (c->mode == 1) v = v < 0 ? -v : v;
            // Integer division drops the fraction towards zero, and the bias is added afterwards;
            // mode 1 ignores it. In mode 2 with ratio 1/4 and bias 100, a pixel of -301 gives -75
            // + 100 = 25. The clamp comes before the narrowing cast, so a result of 300 is stored
            // as 255 and does not wrap.
            int64_t t = v * num / den + (c->mode == 1 ? 0 : bias);
            t = std::min<int64_t>(hi, std::max<int64_t>(lo, t));
            if (c->mode == 0)
                dp[0].at<int8_t>(y, x) = int8_t(t);
            else
                dp[0].at<uint8_t>(y, x) = uint8_t(t);
        }
    }
    return finish(h);
}

int32_t ss_mpi_ive_mag_and_ang(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_dst_img* mag,
                               const ot_svp_dst_img* ang, const ot_ive_mag_and_ang_ctrl* c,
                               int32_t) {
    if (!h || !s || !mag || !c) return OT_ERR_IVE_NULL_PTR;
    if (c->out_ctrl != 0 && c->out_ctrl != 1) return OT_ERR_IVE_ILLEGAL_PARAM;
    // The angle picture is needed only when it is asked for; with out_ctrl 0 the argument is
    // ignored and may be null.
    if (c->out_ctrl == 1 && !ang) return OT_ERR_IVE_NULL_PTR;
    static const Limits lim{64, 1920, 16, 1024};
    cv::Mat src, m, a;
    int32_t r;
    if ((r = mapU8(s, lim, src)) || (r = mapU8(mag, lim, m, OT_SVP_IMG_TYPE_U16C1))) return r;
    if (c->out_ctrl == 1 && (r = mapU8(ang, lim, a))) return r;
    if (!sameSize(s, mag) || (c->out_ctrl == 1 && !sameSize(s, ang)))
        return OT_ERR_IVE_ILLEGAL_PARAM;
    cv::Mat kx(5, 5, CV_32F), ky;
    // The mask is read row by row, and its transpose serves as the vertical filter, so one mask
    // describes both directions.
    for (int i = 0; i < 25; i++) kx.at<float>(i / 5, i % 5) = c->mask[i];
    ky = kx.t();
    cv::Mat gx, gy;
    cv::filter2D(src, gx, CV_32F, kx, cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
    cv::filter2D(src, gy, CV_32F, ky, cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
    for (int y = 0; y < src.rows; y++) {
        for (int x = 0; x < src.cols; x++) {
            float fx = gx.at<float>(y, x), fy = gy.at<float>(y, x);
            // Mask and pixels are integers and the sums stay below 2^24, so float holds them
            // exactly. The sum can reach 25 * 128 * 255 * 2 = 1632000, hence the cap at 65535.
            uint32_t v = std::min<uint32_t>(65535, uint32_t(std::fabs(fx) + std::fabs(fy)));
            if (v < c->thr) v = 0;
            m.at<uint16_t>(y, x) = uint16_t(v);
            if (c->out_ctrl == 1) {
                // v was already set to 0 below the threshold, so suppressed pixels get angle 0 as
                // well.
                double deg = v ? std::atan2(double(fy), double(fx)) * 180.0 / CV_PI : 0.0;
                if (deg < 0) deg += 360.0;
                // atan2 gives -180 to 180 degrees, moved above to 0 to 360 and halved here to fit
                // a byte: fx = 0, fy = -10 gives -90, then 270, then 135. An angle just below 360
                // rounds to 180, which the modulo turns back into 0.
                a.at<uint8_t>(y, x) = uint8_t(int(std::lround(deg / 2.0)) % 180);
            }
        }
    }
    return finish(h);
}

int32_t ss_mpi_ive_ccl(ot_ive_handle* h, const ot_svp_img* sd, const ot_svp_dst_mem_info* blob,
                       const ot_ive_ccl_ctrl* c, int32_t) {
    if (!h || !sd || !blob || !c) return OT_ERR_IVE_NULL_PTR;
    if (c->mode != 0 && c->mode != 1) return OT_ERR_IVE_ILLEGAL_PARAM;
    static const Limits lim{64, 1280, 64, 720};
    cv::Mat img;
    int32_t r;
    if ((r = mapU8(sd, lim, img))) return r;
    if (blob->size < sizeof(ot_ive_ccblob) || !blob->phys_addr) return OT_ERR_IVE_ILLEGAL_PARAM;
    auto* out =
        static_cast<ot_ive_ccblob*>(kv_soc_phys_to_virt(blob->phys_addr, sizeof(ot_ive_ccblob)));
    if (!out) return OT_ERR_IVE_ILLEGAL_PARAM;
    cv::Mat labels, stats, centroids;
    // Any non-zero pixel counts as foreground. Label 0 is the background, which is why the loops
    // over the statistics start at 1.
    int n = cv::connectedComponentsWithStats(img != 0, labels, stats, centroids,
                                             c->mode == 0 ? 4 : 8, CV_32S);
    uint32_t thr = c->init_area_thr;
    // Counts the regions that would survive an area threshold of t; an area equal to t survives.
    auto countAbove = [&](uint32_t t) {
        int k = 0;
        for (int i = 1; i < n; i++) k += uint32_t(stats.at<int>(i, cv::CC_STAT_AREA)) >= t;
        return k;
    };
    std::memset(out, 0, sizeof(*out));
    out->label_status = 0;
    // Raises the threshold step by step until the regions fit the table, and marks the blob with
    // -1 once it had to. The limit of 254 also lets the region numbers fit in a byte, with 0 left
    // for the background.
    while (countAbove(thr) > OT_IVE_MAX_REGION_NUM) {
        // The blob is already cleared at this point, but the picture still holds its source
        // pixels.
        if (c->step == 0) return OT_ERR_IVE_ILLEGAL_PARAM;  // the threshold could never grow
        thr += c->step;
        out->label_status = -1;
    }
    // Translates OpenCV labels into region numbers. Dropped regions keep 0 and so become
    // background. With areas 5, 100 and 40 and a threshold of 30, labels 1, 2 and 3 map to 0, 1
    // and 2.
    std::vector<uint8_t> number(size_t(n), 0);
    int k = 0;
    for (int i = 1; i < n; i++) {
        uint32_t area = uint32_t(stats.at<int>(i, cv::CC_STAT_AREA));
        if (area < thr) continue;
        ot_ive_region& g = out->region[k];
        g.area = area;
        g.left = uint16_t(stats.at<int>(i, cv::CC_STAT_LEFT));
        g.top = uint16_t(stats.at<int>(i, cv::CC_STAT_TOP));
        // The right and bottom edges are inclusive: left 10 with width 5 gives right 14.
        g.right = uint16_t(g.left + stats.at<int>(i, cv::CC_STAT_WIDTH) - 1);
        g.bottom = uint16_t(g.top + stats.at<int>(i, cv::CC_STAT_HEIGHT) - 1);
        // Number k belongs to region[k - 1], so a pixel value leads to its record by subtracting
        // one.
        number[size_t(i)] = uint8_t(++k);
    }
    out->region_num = uint8_t(k);
    out->cur_area_thr = uint16_t(std::min<uint32_t>(thr, 65535));
    // The picture is overwritten only now, after the labels have been computed from it.
    for (int y = 0; y < img.rows; y++)
        for (int x = 0; x < img.cols; x++)
            img.at<uint8_t>(y, x) = number[size_t(labels.at<int>(y, x))];
    return finish(h);
}

// GMM2 background model (Stauffer-Grimson style, per pixel, K = model_num Gaussians):
// - each Gaussian holds a weight w, a mean m and a variance v (floats, in the model memory);
// - the learning rate is a = 1 / min(frames seen, life_update_factor), so the model learns fast
//   at the start and settles to a steady rate;
// - a pixel value x matches the heaviest Gaussian with (x - m)^2 <= T * v, where T is var_thr
//   scaled by the sensitivity (global, and per pixel from the factor picture when sns_mode is 1);
// - the matched Gaussian: w += a (1 - w), m += a (x - m), v += a * var_rate ((x - m)^2 - v),
// clamped
//   to [min_var, max_var]; the others: w -= a w. Without a match the lightest Gaussian (or a free
//   slot) is replaced by {w = freq_init_val, m = x, v = init_var};
// - Gaussians are kept sorted by w; the first ones whose weights add up to bg_ratio form the
//   background. The pixel is foreground (255) unless it matched one of them;
// - background picture: the heaviest Gaussian's mean; match-model picture: 1 + index of the
//   matched Gaussian, 0 without a match.
int32_t ss_mpi_ive_gmm2(ot_ive_handle* h, const ot_svp_src_img* s, const ot_svp_src_img* factor,
                        const ot_svp_dst_img* fg, const ot_svp_dst_img* bg,
                        const ot_svp_dst_img* mm, const ot_svp_mem_info* model,
                        const ot_ive_gmm2_ctrl* c, int32_t) {
    if (!h || !s || !factor || !fg || !bg || !mm || !model || !c) return OT_ERR_IVE_NULL_PTR;
    // min_var must not exceed max_var, since the variance is clamped between the two. The model
    // count bounds the slots per pixel.
    if (c->model_num < 1 || c->model_num > 5 || c->min_var > c->max_var)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    static const Limits lim{64, 1280, 64, 720};
    cv::Mat src, fac, f, b, m;
    int32_t r;
    if ((r = mapU8(s, lim, src)) || (r = mapU8(factor, lim, fac, OT_SVP_IMG_TYPE_U16C1)) ||
        (r = mapU8(fg, lim, f)) || (r = mapU8(bg, lim, b)) || (r = mapU8(mm, lim, m)))
        return r;
    if (!sameSize(s, factor) || !sameSize(s, fg) || !sameSize(s, bg) || !sameSize(s, mm))
        return OT_ERR_IVE_ILLEGAL_PARAM;
    const int K = c->model_num;
    // The model is stored pixel after pixel with K slots each, without row padding. A later frame
    // must therefore come with the same width, height and model_num, or the slots would be read at
    // the wrong places.
    const uint32_t need = OT_IVE_GMM2_MODEL_SIZE(s->width, s->height, K);
    if (model->size < need || !model->phys_addr) return OT_ERR_IVE_ILLEGAL_PARAM;
    auto* g = static_cast<uint16_t*>(kv_soc_phys_to_virt(model->phys_addr, need));
    if (!g) return OT_ERR_IVE_ILLEGAL_PARAM;
    // Converts the fixed-point settings to floats: 16 fraction bits for the decay, 7 for variances
    // and 4 for the variance rate.
    const float keep = c->freq_redu_factor / 65536.0f;
    const float minV = c->min_var / 128.0f, maxV = c->max_var / 128.0f;
    const float varRate = c->var_rate / 16.0f;
    for (int y = 0; y < src.rows; y++) {
        for (int x = 0; x < src.cols; x++) {
            uint16_t* px = g + (size_t(y) * src.cols + x) * K * 4;  // K x {freq, mean, var, life}
            const float v = src.at<uint8_t>(y, x);
            const uint16_t pf = fac.at<uint16_t>(y, x);
            // The high byte of the factor pixel is its learning speed, the low byte its
            // sensitivity; each replaces the global setting only when its own mode is 1.
            uint32_t life = c->life_update_factor_mode == 1 ? pf >> 8 : c->glb_life_update_factor;
            uint32_t sns = c->sns_factor_mode == 1 ? pf & 0xff : c->glb_sns_factor;
            if (life == 0) life = 1;
            if (sns == 0) sns = 8;
            // Learning rate of mean and variance, capped at 1 so that an update cannot overshoot
            // the new value. A life of 64 gives 0.25.
            const float a = std::min(1.0f, life / 256.0f);
            bool empty = true;
            int match = -1;
            for (int k = 0; k < K; k++) {
                uint16_t* gk = px + k * 4;
                // A frequency of 0 marks a free slot, so a zeroed model starts with all slots
                // free.
                if (gk[0] == 0) continue;
                empty = false;
                const float d = v - gk[1] / 256.0f, var = gk[2] / 128.0f;
                // Slots are sorted by frequency, so the first hit is the most frequent Gaussian
                // close enough. With sns 8 and variance 16 the test is 2 * d * d <= 128, so a
                // distance of up to 8 matches.
                if (match < 0 && d * d * 2.0f <= float(sns) * var) match = k;
            }
            bool isBg = false;
            for (int k = 0; k < K; k++) {
                uint16_t* gk = px + k * 4;
                if (gk[0] == 0) continue;
                // All occupied slots decay in each frame; only the matched one gains frequency
                // again.
                float freq = gk[0] * keep;
                if (k == match) {
                    // The decision uses the frequency and life from before this frame's update, so
                    // the current match does not help the Gaussian qualify.
                    isBg = gk[0] >= c->freq_thr && gk[3] >= c->life_thr;
                    freq += c->freq_add_factor;
                    const float mu = gk[1] / 256.0f, d = v - mu;
                    float var = gk[2] / 128.0f;
                    // d was taken from the old mean, so the order of the two updates does not
                    // matter. With a = 0.25 and varRate 1, a pixel of 108 against mean 100 and
                    // variance 16 gives mean 102 and variance 16 + 0.25 * (64 - 16) = 28, if
                    // max_var allows it.
                    var += std::min(1.0f, a * varRate) * (d * d - var);
                    gk[1] = uint16_t(
                        std::lround(std::min(255.0f, std::max(0.0f, mu + a * d)) * 256.0f));
                    gk[2] = uint16_t(std::lround(std::min(maxV, std::max(minV, var)) * 128.0f));
                    // Life grows by the learning speed and stops at 65535; wrapping would turn an
                    // old background Gaussian into a new one.
                    gk[3] = uint16_t(std::min<uint32_t>(65535u, gk[3] + life));
                }
                // The floor of 1 keeps a decayed Gaussian from reading as a free slot.
                gk[0] = uint16_t(std::min(65535.0f, std::max(freq, 1.0f)));
            }
            if (match < 0) {
                // A new Gaussian takes an empty slot or the least frequent one; the first value a
                // pixel ever sees is its background.
                int slot = K - 1;
                for (int k = 0; k < K; k++)
                    if (px[k * 4] == 0) {
                        slot = k;
                        break;
                    }
                uint16_t* gk = px + slot * 4;
                // A configured 0 becomes 1, since 0 would leave the new slot marked as free.
                gk[0] = c->freq_init_val ? c->freq_init_val : 1;
                gk[1] = uint16_t(v * 256.0f);
                // The starting variance is the middle of the allowed range.
                gk[2] = uint16_t(std::lround((minV + maxV) * 0.5f * 128.0f));
                // The first Gaussian of a pixel starts with enough life to count as background;
                // later ones start at 0 and must earn it through matches.
                gk[3] = empty ? c->life_thr : 0;
                isBg = empty;
            }
            // Most frequent first (insertion sort of at most five).
            for (int i = 1; i < K; i++)
                for (int k = i; k > 0 && px[k * 4] > px[(k - 1) * 4]; k--)
                    for (int j = 0; j < 4; j++) std::swap(px[k * 4 + j], px[(k - 1) * 4 + j]);
            // The background value comes from the most frequent Gaussian with enough life. If none
            // has it, slot 0 is used, which is occupied because this frame matched or created a
            // Gaussian.
            int bgk = 0;
            for (int k = 0; k < K; k++)
                if (px[k * 4] != 0 && px[k * 4 + 3] >= c->life_thr) {
                    bgk = k;
                    break;
                }
            f.at<uint8_t>(y, x) = isBg ? 0 : 255;
            b.at<uint8_t>(y, x) =
                uint8_t((px[bgk * 4 + 1] + 128) >> 8 > 255 ? 255 : (px[bgk * 4 + 1] + 128) >> 8);
            // The number is the slot position at matching time, before this frame's sort; 0 means
            // that no Gaussian matched.
            m.at<uint8_t>(y, x) = uint8_t(match + 1);
        }
    }
    return finish(h);
}

int32_t ss_mpi_ive_persp_trans(ot_ive_handle* h, const ot_svp_src_img* s,
                               const ot_ive_rect_u32 roi[], const ot_svp_src_mem_info point_pair[],
                               const ot_svp_dst_img dst[], const ot_ive_persp_trans_ctrl* c,
                               int32_t) {
    if (!h || !s || !roi || !point_pair || !dst || !c) return OT_ERR_IVE_NULL_PTR;
    // Smallest number of point pairs for alg_mode 0, 1 and 2, used as the index only after the
    // mode has passed its range check.
    const int minPairs[3] = {2, 3, 3};
    if (c->alg_mode < 0 || c->alg_mode > 2 || c->roi_num < 1 || c->roi_num > OT_IVE_PERSP_MAX_ROI ||
        c->point_pair_num < minPairs[c->alg_mode] || c->point_pair_num > 68)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    static const Limits srcLim{20, 1920, 20, 1080}, dstLim{20, 256, 20, 256};
    cv::Mat sp[3];
    int32_t r;
    if ((r = mapImage(s, srcLim, {OT_SVP_IMG_TYPE_U8C1, OT_SVP_IMG_TYPE_YUV420SP}, sp))) return r;
    // Regions are checked and warped one by one, so an error in a later one leaves the earlier
    // destinations already written.
    for (uint32_t i = 0; i < c->roi_num; i++) {
        const ot_ive_rect_u32& q = roi[i];
        if (q.width < 20 || q.width > 1024 || q.height < 20 || q.height > 1024 ||
            q.x + q.width > s->width || q.y + q.height > s->height)
            return OT_ERR_IVE_ILLEGAL_PARAM;
        if (dst[i].type != s->type) return OT_ERR_IVE_ILLEGAL_PARAM;
        cv::Mat dp[3];
        if ((r = mapImage(&dst[i], dstLim, {s->type}, dp))) return r;
        uint32_t bytes = uint32_t(c->point_pair_num) * sizeof(ot_ive_persp_trans_point_pair);
        if (point_pair[i].size < bytes) return OT_ERR_IVE_ILLEGAL_PARAM;
        auto* pp = static_cast<const ot_ive_persp_trans_point_pair*>(
            kv_soc_phys_to_virt(point_pair[i].phys_addr, bytes));
        if (!pp) return OT_ERR_IVE_ILLEGAL_PARAM;
        std::vector<cv::Point2f> from, to;
        for (int k = 0; k < c->point_pair_num; k++) {
            // Coordinates carry two fraction bits: a stored 10 means 2.5 pixels.
            from.emplace_back(pp[k].src_x / 4.0f, pp[k].src_y / 4.0f);
            to.emplace_back(pp[k].dst_x / 4.0f, pp[k].dst_y / 4.0f);
        }
        cv::Mat M;  // maps destination points onto roi points
        // Modes 0 and 1 are similarities (reflection is not modelled), mode 2 the full affine map.
        if (c->alg_mode != 2)
            M = cv::estimateAffinePartial2D(to, from, cv::noArray(), cv::LMEDS);
        else
            M = cv::estimateAffine2D(to, from, cv::noArray(), cv::LMEDS);
        // The estimate comes back empty when no transform can be found for the points.
        if (M.empty()) return OT_ERR_IVE_ILLEGAL_PARAM;
        // The estimators return a 2x3 matrix; the row 0 0 1 makes it the 3x3 matrix that
        // warpPerspective and the chroma product below need.
        if (M.rows == 2) cv::vconcat(M, cv::Mat((cv::Mat_<double>(1, 3) << 0, 0, 1)), M);
        cv::Rect rr(int(q.x), int(q.y), int(q.width), int(q.height));
        cv::Mat out;
        // The source is only the roi, matching point coordinates that are relative to it. Samples
        // falling outside repeat the roi's edge pixels.
        cv::warpPerspective(sp[0](rr), out, M, dp[0].size(),
                            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        out.copyTo(dp[0]);
        if (s->type == OT_SVP_IMG_TYPE_YUV420SP) {
            // Chroma at half resolution: the same map in half-scale coordinates.
            cv::Mat S = (cv::Mat_<double>(3, 3) << 0.5, 0, 0, 0, 0.5, 0, 0, 0, 1);
            // S.inv() takes chroma coordinates up to full scale, M maps them, and S brings them
            // down again. The linear part stays the same and the shift halves: a move of 10 luma
            // pixels becomes 5 chroma pixels.
            cv::Mat Mc = S * M * S.inv();
            cv::Rect rc(rr.x / 2, rr.y / 2, rr.width / 2, rr.height / 2);
            cv::Mat outc;
            cv::warpPerspective(sp[1](rc), outc, Mc, dp[1].size(),
                                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
            outc.copyTo(dp[1]);
        }
    }
    return finish(h);
}

int32_t ss_mpi_ive_resize(ot_ive_handle* h, const ot_svp_src_img src[], const ot_svp_dst_img dst[],
                          const ot_ive_resize_ctrl* c, int32_t) {
    if (!h || !src || !dst || !c) return OT_ERR_IVE_NULL_PTR;
    if (c->mode != 0 || c->num < 1 || c->num > OT_IVE_RESIZE_MAX_NUM)
        return OT_ERR_IVE_ILLEGAL_PARAM;
    // The assist memory has to be present and reachable, but the scaling below does not use it.
    if (!c->mem.phys_addr || c->mem.size == 0 ||
        !kv_soc_phys_to_virt(c->mem.phys_addr, c->mem.size))
        return OT_ERR_IVE_ILLEGAL_PARAM;
    static const Limits lim{16, 1920, 16, 1080};
    const std::vector<int32_t> types{OT_SVP_IMG_TYPE_U8C1, OT_SVP_IMG_TYPE_YUV420SP,
                                     OT_SVP_IMG_TYPE_U8C3_PLANAR};
    // Pictures are handled in turn, and an error returns at once with the earlier ones already
    // resized. A destination must have the type of its source, while its size sets the scale.
    for (uint16_t i = 0; i < c->num; i++) {
        cv::Mat sp[3], dp[3];
        int32_t r;
        if ((r = mapImage(&src[i], lim, types, sp)) ||
            (r = mapImage(&dst[i], lim, {src[i].type}, dp)))
            return r;
        TypeInfo t{1, 1, 1, CV_8UC1};
        typeInfo(src[i].type, t);
        for (int p = 0; p < t.planes; p++) {
            cv::Mat out;
            // Each plane is scaled to the size of its own destination plane, so chroma follows its
            // subsampled dimensions.
            cv::resize(sp[p], out, dp[p].size(), 0, 0, cv::INTER_LINEAR);
            out.copyTo(dp[p]);
        }
    }
    return finish(h);
}

int32_t ss_mpi_ive_query(ot_ive_handle handle, int32_t* is_finish, int32_t) {
    if (!is_finish) return OT_ERR_IVE_NULL_PTR;
    if (handle < 0) return OT_ERR_IVE_ILLEGAL_PARAM;
    // Takes one from the busy count without letting it fall below zero, even with concurrent
    // queries. A failed exchange reloads busy, and after a successful one busy still holds the old
    // positive value, which selects the timeout answer below.
    uint32_t busy = g_busyQueries.load();
    while (busy > 0 && !g_busyQueries.compare_exchange_weak(busy, busy - 1)) {
    }
    if (busy > 0) {
        *is_finish = 0;
        return OT_ERR_IVE_QUERY_TIMEOUT;
    }
    *is_finish = 1;
    return 0;
}

void kv_ive_busy_next_queries(uint32_t count) {
    // Replaces the count rather than adding to it, so 0 cancels pending busy answers. After a
    // count of 2, two valid queries time out and the third reports done.
    g_busyQueries.store(count);
}

}  // extern "C"
