// Plate grey edge of the portable unit: the gradient magnitude of the grey (or luma) image by
// central differences, normalised by its minimum and maximum over the interior, with a one-pixel
// frame of zeros. A four-plane float destination carries the colour planes in front of the edge
// plane and may be its own source.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/PlateGrayEdge_c"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// Byte-addressed view of a matrix laid out as image, plane, row, pixel. The steps are added to a
// byte pointer, so callers cast the result of plane() to the element type only afterwards. A
// default-built value has a null base and stands for an absent source.
struct Planes {
    uint8_t* base = nullptr;
    int64_t imageStep = 0, planeStep = 0, rowStep = 0;  // bytes
    uint8_t* plane(int64_t n, int64_t c) const { return base + n * imageStep + c * planeStep; }
};

Planes planesOf(zvop_matrix_t m) {
    Planes p;
    p.base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    p.imageStep = ZVOP_Matrix_Stepi(m, 0);
    p.planeStep = ZVOP_Matrix_Stepi(m, 1);
    p.rowStep = ZVOP_Matrix_Stepi(m, 2);
    return p;
}

const float kG = 0.587f, kR = 0.299f, kB = 0.114f;

// Only the green product is rounded by itself; the red and blue steps are fused. Changing the
// order of the terms can change the last bit of the grey value and so of every magnitude built on
// it.
inline float grayOf(float r, float g, float b) {
    float t = g * kG;
    t = std::fma(r, kR, t);
    return std::fma(b, kB, t);
}

// Interior magnitudes of a W x H grey function into out (row step `ostep` floats); keeps their
// minimum and maximum.
template <typename Gray>
void magnitudes(int W, int H, Gray gray, bool exactInts, float* out, int64_t ostep, float* mn,
                float* mx) {
    *mn = FLT_MAX;
    *mx = 0.0f;
    // Only pixels with all four neighbours are visited. The outermost rows and columns of out are
    // left unwritten here, and frame() zeroes them in the final plane.
    for (int r = 1; r < H - 1; ++r)
        for (int c = 1; c < W - 1; ++c) {
            float m;
            // Whole samples of 0 to 255 give a sum of squares of at most 130050, which int and
            // float both hold exactly. Left 10, right 13, above 20 and below 16 give h = -3, v = 4
            // and a magnitude of 5.
            if (exactInts) {
                const int h = static_cast<int>(gray(r, c - 1)) - static_cast<int>(gray(r, c + 1));
                const int v = static_cast<int>(gray(r - 1, c)) - static_cast<int>(gray(r + 1, c));
                m = std::sqrt(static_cast<float>(h * h + v * v));
            } else {
                const float h = gray(r, c - 1) - gray(r, c + 1);
                const float v = gray(r - 1, c) - gray(r + 1, c);
                m = std::sqrt(std::fma(h, h, v * v));
            }
            out[r * ostep + c] = m;
            // A NaN magnitude fails both comparisons, so it stays in out but does not disturb the
            // range.
            if (m < *mn) *mn = m;
            if (m > *mx) *mx = m;
        }
    if (H <= 2) {
        *mn = 0.0f;
        *mx = 1.0f;
    }
}

// Also true when W <= 2 leaves no interior column: mn is then still FLT_MAX and mx 0, so the
// difference is negative. Callers use it to avoid dividing by a vanishing range.
inline bool flat(float mn, float mx) {
    return static_cast<double>(mx) - static_cast<double>(mn) < 1e-5;
}

// rowStep is in bytes, hence the detour through uint8_t before the row is indexed as T. A width or
// height of 1 is covered too, as the first and last positions then coincide.
template <typename T>
void frame(T* plane, int64_t rowStep, int W, int H) {
    for (int r = 0; r < H; ++r) {
        T* row = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(plane) + r * rowStep);
        if (r == 0 || r == H - 1) {
            for (int c = 0; c < W; ++c) row[c] = 0;
        } else if (W > 0) {
            row[0] = 0;
            row[W - 1] = 0;
        }
    }
}

void floatImage(const Planes& s, bool hasSource, const Planes& d, int64_t n, int C, int W, int H,
                uint32_t cs, uint32_t range) {
    // Without a source the colour planes are read from the destination itself.
    const Planes& from = hasSource ? s : d;
    // Green is plane 1 in either order; red and blue swap between planes 0 and 2, so bi = 2 - ri
    // covers both layouts.
    const int ri = cs == ZVOP_IVS_COLORSPACE_RGBP ? 0 : 2, bi = 2 - ri;
    if (hasSource && C == 4)
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < H; ++r)
                std::memcpy(d.plane(n, k) + r * d.rowStep, s.plane(n, k) + r * s.rowStep,
                            static_cast<size_t>(W) * 4);
    const uint8_t* pr = from.plane(n, ri);
    const uint8_t* pg = from.plane(n, 1);
    const uint8_t* pb = from.plane(n, bi);
    const int64_t rs = from.rowStep;
    auto gray = [&](int r, int c) {
        const float* R = reinterpret_cast<const float*>(pr + r * rs);
        const float* G = reinterpret_cast<const float*>(pg + r * rs);
        const float* B = reinterpret_cast<const float*>(pb + r * rs);
        return grayOf(R[c], G[c], B[c]);
    };
    // The edge takes the last plane. With C = 4 that is plane 3, so an in-place run never
    // overwrites the colour planes 0 to 2 that it reads.
    auto* edge = reinterpret_cast<float*>(d.plane(n, C - 1));
    const int64_t es = d.rowStep / 4;
    float mn, mx;
    magnitudes(W, H, gray, false, edge, es, &mn, &mx);
    // Substituting the range 0 to 1 keeps the divisions below away from zero.
    if (flat(mn, mx)) mn = 0.0f, mx = 1.0f;
    float offset = 0.0f, scale = 0.0f;
    // Range 0 maps mn to -1 and mx to 1: with mn = 2 and mx = 10 the offset is 6 and the scale
    // 0.25. Range 1 maps them to 0 and 1. With other values the scale stays 0 and finite
    // magnitudes become zero.
    if (range == 0) offset = (mn + mx) * 0.5f, scale = 2.0f / (mx - mn);
    if (range == 1) offset = mn, scale = 1.0f / (mx - mn);
    for (int r = 1; r < H - 1; ++r)
        for (int c = 1; c < W - 1; ++c) edge[r * es + c] = (edge[r * es + c] - offset) * scale;
    // Comes after the scaling, so the border is a plain 0 whatever the range; under range 0 that
    // is the middle of the scale, not its lowest value.
    frame(edge, d.rowStep, W, H);
}

// The magnitudes go to a float work plane first, because no byte can be scaled before the minimum
// and maximum of the whole image are known. Rows in work are W floats apart, without padding.
template <typename Gray>
void byteImage(const Planes& d, int64_t n, int W, int H, Gray gray, bool exactInts, float* work) {
    float mn, mx;
    magnitudes(W, H, gray, exactInts, work, W, &mn, &mx);
    float offset = mn, scale = 0.0f;
    if (flat(mn, mx))
        offset = 0.0f, scale = 255.0f;
    else
        scale = 255.0f / (mx - mn);
    uint8_t* edge = d.plane(n, 0);
    for (int r = 1; r < H - 1; ++r) {
        uint8_t* row = edge + r * d.rowStep;
        for (int c = 1; c < W - 1; ++c) {
            const float v = (work[static_cast<int64_t>(r) * W + c] - offset) * scale;
            // The fraction is cut off, not rounded: with mn = 2 and mx = 10 a magnitude of 6 gives
            // 127.5 and is stored as 127. Converting a NaN or infinity to an integer is undefined,
            // so those become 0.
            row[c] = std::isfinite(v) ? static_cast<uint8_t>(static_cast<int64_t>(v)) : 0;
        }
    }
    frame(edge, d.rowStep, W, H);
}

}  // namespace

// An 8-bit destination without a source is refused (-1): every 8-bit path reads its pixels from
// the source.
int PlateGrayEdge_c(IAlgUtils* self, zvop_matrix_t src, zvop_matrix_t dst,
                    const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl) {
    const int W = ZVOP_Matrix_Size(dst, 3), H = ZVOP_Matrix_Size(dst, 2),
              C = ZVOP_Matrix_Size(dst, 1);
    // At least one plane is needed because the float path addresses its edge plane as C - 1.
    if (W < 0 || H < 0 || C < 1) return ZVOP_EFAIL;
    const bool floatPath = ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(dst)) == ZVOP_MATRIX_32F;
    if (!floatPath && !src) {
        KERN_LOGE("PlateGrayEdge", "an 8-bit edge plane needs a source\n");
        return ZVOP_EFAIL;
    }
    int32_t start = 0, count = 0;
    // The source's active range decides which images are processed when there is a source; the
    // same index n is then used in both matrices.
    ZVOP_Matrix_GetActiveRange(src ? src : dst, 0, &start, &count);
    if (src) ZVOP_Matrix_Read(src);
    ZVOP_Matrix_ReadWrite(dst);
    const Planes s = src ? planesOf(src) : Planes{};
    const Planes d = planesOf(dst);
    if (!d.base || (src && !s.base)) return ZVOP_EFAIL;
    const uint32_t cs = ctrl->src_cs;
    float* work = nullptr;
    if (!floatPath) {
        // One float per pixel of a single image; the area is reused for each image of the range.
        work = static_cast<float*>(
            kvkern::workArea(kvkern::unitOf(self), static_cast<uint64_t>(W) * H * 4));
        if (!work) return ZVOP_EFAIL;
    }
    for (int64_t n = start; n < static_cast<int64_t>(start) + count; ++n) {
        if (floatPath) {
            floatImage(s, src != nullptr, d, n, C, W, H, cs, ctrl->normalize_range);
            continue;
        }
        const uint8_t* p0 = s.plane(n, 0);
        const int64_t rs = s.rowStep;
        if (cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_ARGB) {
            // Packed pixels: ARGB takes 4 bytes and its colours start after the leading byte, RGB
            // takes 3 and starts at once.
            const int px = cs == ZVOP_IVS_COLORSPACE_RGB ? 3 : 4, at = px == 3 ? 0 : 1;
            auto gray = [&](int r, int c) {
                const uint8_t* q = p0 + r * rs + static_cast<int64_t>(c) * px + at;
                return grayOf(q[0], q[1], q[2]);
            };
            // The weighted grey has a fraction, so the integer differences would truncate it; the
            // float branch is used.
            byteImage(d, n, W, H, gray, false, work);
        } else {
            // Other colour spaces use the first plane directly as one grey byte per pixel, which
            // is whole and allows the exact integer differences.
            auto gray = [&](int r, int c) { return static_cast<float>(p0[r * rs + c]); };
            byteImage(d, n, W, H, gray, true, work);
        }
    }
    return 0;
}

void kvkern::addPlateGrayEdgeRows(AlgUnitOps& ops) {
    ops.PlateGrayEdge = &PlateGrayEdge_c;
}
