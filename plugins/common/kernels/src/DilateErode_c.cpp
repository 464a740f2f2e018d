// Grey-level dilation and erosion of the portable unit over a rectangular element with an optional
// membership mask and a free anchor; positions outside the image are left out. A full rectangle
// runs as a row pass and a column pass (the maximum over a clipped rectangle is the maximum of the
// row maxima), which visits the candidates in the same order as the direct form and so gives the
// same result, signed zeros and NaNs included.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/DilateErode_c"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

template <typename T>
struct Start {
    static T dilate() { return std::numeric_limits<T>::lowest(); }
    static T erode() { return std::numeric_limits<T>::max(); }
};
template <>
struct Start<float> {
    static float dilate() { return -1.0e38f; }
    static float erode() { return 1.0e38f; }
};
template <>
struct Start<double> {
    static double dilate() { return -1.0e308; }
    static double erode() { return 1.0e308; }
};

// The candidate replaces the kept value only on a strict comparison, so NaN never does.
template <bool Dilate, typename T>
inline T pick(T kept, T candidate) {
    if (Dilate) return candidate > kept ? candidate : kept;
    return candidate < kept ? candidate : kept;
}

struct Element {
    int kx, ky, ax, ay;
    const uint8_t* templates;
};

// The extreme of `N` candidate rows (row k at rows[k]) per column, the candidates of one output
// taken in ascending order from the start value; N fixed, so that the loop over the columns is
// the vectorised one.
template <bool Dilate, typename T, int N>
KV_ROW_CLONES void foldN(T* out, const T* const* rows, int n, T start) {
    const T* r[N];
    for (int k = 0; k < N; ++k) r[k] = rows[k];
    for (int x = 0; x < n; ++x) {
        T v = start;
        for (int k = 0; k < N; ++k) v = pick<Dilate>(v, r[k][x]);
        out[x] = v;
    }
}

template <bool Dilate, typename T>
void foldRows(T* out, const T* const* rows, int count, int n, T start) {
    switch (count) {
#define KV_FOLD_CASE(N)                           \
    case N:                                       \
        foldN<Dilate, T, N>(out, rows, n, start); \
        return;
        KV_FOLD_CASE(1)
        KV_FOLD_CASE(2)
        KV_FOLD_CASE(3)
        KV_FOLD_CASE(4)
        KV_FOLD_CASE(5)
        KV_FOLD_CASE(6)
        KV_FOLD_CASE(7)
        KV_FOLD_CASE(8)
        KV_FOLD_CASE(9)
        KV_FOLD_CASE(10)
        KV_FOLD_CASE(11)
        KV_FOLD_CASE(12)
        KV_FOLD_CASE(13)
        KV_FOLD_CASE(14)
        KV_FOLD_CASE(15)
#undef KV_FOLD_CASE
        default:
            for (int x = 0; x < n; ++x) out[x] = start;
            return;
    }
}

template <bool Dilate, typename T>
void rowPass(const T* s, T* h, int cols, const Element& e, T start) {
    // Interior columns see every offset; the edge columns only those inside the row.
    const int x0 = std::min(cols, e.ax), x1 = std::max(x0, cols - (e.kx - 1 - e.ax));
    const T* shifted[16];
    for (int k = 0; k < e.kx; ++k) shifted[k] = s + (x0 - e.ax + k);
    if (x1 > x0) foldRows<Dilate>(h + x0, shifted, e.kx, x1 - x0, start);
    for (int x = 0; x < cols; ++x) {
        if (x >= x0 && x < x1) {
            x = x1 - 1;
            continue;
        }
        T v = start;
        for (int k = 0; k < e.kx; ++k) {
            const int sx = x - e.ax + k;
            if (sx >= 0 && sx < cols) v = pick<Dilate>(v, s[sx]);
        }
        h[x] = v;
    }
}

template <bool Dilate, typename T>
void rectangle(const Plane& src, const Plane& dst, const Element& e, T* ring) {
    const T start = Dilate ? Start<T>::dilate() : Start<T>::erode();
    const int rows = src.rows, cols = src.cols;
    int computed = -1;  // the last source row whose row extremes are in the ring
    const T* candidates[16];
    for (int y = 0; y < rows; ++y) {
        const int r0 = std::max(0, y - e.ay), r1 = std::min(rows, y - e.ay + e.ky);
        for (int r = std::max(computed + 1, r0); r < r1; ++r) {
            rowPass<Dilate>(src.row<T>(r), ring + static_cast<size_t>(r % e.ky) * cols, cols, e,
                            start);
            computed = r;
        }
        for (int r = r0; r < r1; ++r)
            candidates[r - r0] = ring + static_cast<size_t>(r % e.ky) * cols;
        foldRows<Dilate>(dst.row<T>(y), candidates, r1 - r0, cols, start);
    }
}

inline bool member(uint8_t b) {
    return b == 1 || b == 255;
}

// The direct form: every member position of the element, row by row.
template <bool Dilate, typename T>
void direct(const Plane& src, const Plane& dst, const Element& e) {
    const T start = Dilate ? Start<T>::dilate() : Start<T>::erode();
    const int rows = src.rows, cols = src.cols;
    for (int y = 0; y < rows; ++y) {
        T* out = dst.row<T>(y);
        for (int x = 0; x < cols; ++x) {
            T v = start;
            for (int ky = 0; ky < e.ky; ++ky) {
                const int sy = y - e.ay + ky;
                if (sy < 0 || sy >= rows) continue;
                const T* s = src.row<T>(sy);
                const uint8_t* m = e.templates ? e.templates + ky * e.kx : nullptr;
                for (int kx = 0; kx < e.kx; ++kx) {
                    const int sx = x - e.ax + kx;
                    if (sx < 0 || sx >= cols) continue;
                    if (m && !member(m[kx])) continue;
                    v = pick<Dilate>(v, s[sx]);
                }
            }
            out[x] = v;
        }
    }
}

template <bool Dilate, typename T>
void runPair(AlgUtilsACCUnit* unit, const Plane& src, const Plane& dst, const Element& e) {
    if (!e.templates) {
        const size_t bytes = static_cast<size_t>(e.ky) * src.cols * sizeof(T);
        if (uint8_t* ring = unit->update_scratch(bytes)) {
            rectangle<Dilate, T>(src, dst, e, reinterpret_cast<T*>(ring));
            return;
        }
        // Without room for the row maxima the direct form still gives the same result.
    }
    direct<Dilate, T>(src, dst, e);
}

template <bool Dilate>
void byType(AlgUtilsACCUnit* unit, const Plane& src, const Plane& dst, const Element& e) {
    switch (ZVOP_MATRIX_TYPE_BASE(src.type)) {
        case ZVOP_MATRIX_8U:
            runPair<Dilate, uint8_t>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_8S:
            runPair<Dilate, int8_t>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_16U:
            runPair<Dilate, uint16_t>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_16S:
            runPair<Dilate, int16_t>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_32S:
            runPair<Dilate, int32_t>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_32F:
            runPair<Dilate, float>(unit, src, dst, e);
            break;
        case ZVOP_MATRIX_64F:
            runPair<Dilate, double>(unit, src, dst, e);
            break;
        default:
            break;
    }
}

}  // namespace

int dilate_erode_constraints(std::string* text, bool describe, zvop_matrix_t* src, uint32_t num,
                             zvop_matrix_t* dst,
                             const zvivs_alg_utils_dilate_erode_param_tag* ctrl) {
    AlgRuleText r(text, describe);
    r.rule("num > 0 && num <= 1024", [&] { return num > 0 && num <= 1024; });
    r.rule("ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x",
           [&] { return std::max(ctrl->point_x, 0) < ctrl->kernel_x && 0 < ctrl->kernel_x; });
    r.rule("ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y",
           [&] { return std::max(ctrl->point_y, 0) < ctrl->kernel_y && 0 < ctrl->kernel_y; });
    r.rule("ctrl->binary_value >= 0 && ctrl->binary_value <= 255",
           [&] { return ctrl->binary_value <= 255; });
    r.when(
        "ctrl->point_x < 0 || ctrl->point_y < 0",
        [&] { return ctrl->point_x < 0 || ctrl->point_y < 0; },
        [&] {
            r.rule("(ctrl->kernel_x & 1) == 1", [&] { return (ctrl->kernel_x & 1) == 1; });
            r.rule("(ctrl->kernel_y & 1) == 1", [&] { return (ctrl->kernel_y & 1) == 1; });
        });
    r.each(num, [&](uint32_t i) {
        r.rule("ZVOP_Matrix_Is_Valid(src[i])", [&] { return ZVOP_Matrix_Is_Valid(src[i]) != 0; });
        r.rule("ZVOP_Matrix_Is_Valid(dst[i])", [&] { return ZVOP_Matrix_Is_Valid(dst[i]) != 0; });
        r.rule("ZVOP_Matrix_Ndims(src[i]) == 2", [&] { return ZVOP_Matrix_Ndims(src[i]) == 2; });
        r.rule("ZVOP_Matrix_Ndims(dst[i]) == 2", [&] { return ZVOP_Matrix_Ndims(dst[i]) == 2; });
        r.rule("ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])",
               [&] { return ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]); });
        r.rule("ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])",
               [&] { return ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i]); });
        r.rule("ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src[i])) == 1",
               [&] { return ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src[i])) == 1; });
        r.rule("ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(dst[i])) == 1",
               [&] { return ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(dst[i])) == 1; });
        r.rule("ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0", [&] {
            const int es = ZVOP_Matrix_ElementSize(src[i]);
            return es > 0 && ZVOP_Matrix_Step(src[i]) % es == 0;
        });
        r.rule("ZVOP_Matrix_Step(dst[i]) % ZVOP_Matrix_ElementSize(dst[i]) == 0", [&] {
            const int es = ZVOP_Matrix_ElementSize(dst[i]);
            return es > 0 && ZVOP_Matrix_Step(dst[i]) % es == 0;
        });
        r.when(
            "ctrl->binary_value != 0", [&] { return ctrl->binary_value != 0; },
            [&] {
                r.rule("ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U",
                       [&] { return ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U; });
                r.rule("ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U",
                       [&] { return ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U; });
            });
    });
    return r.result();
}

namespace {

const AlgCheckRegistrar kRegistrar(&AlgUtils_CCheckRegistry, "DilateErode",
                                   &dilate_erode_constraints);

}  // namespace

// Every pair's type is looked at before any is written: the call is refused (-1) when a pair has
// an element type without a routine (16F), instead of leaving that destination unwritten and
// answering done.
int DilateErode_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate) {
    for (uint32_t i = 0; i < num; ++i) {
        const uint32_t base = ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(src[i]));
        if (base > ZVOP_MATRIX_64F) {
            KERN_LOGE("DilateErode", "data_type = %d is not supported.\n",
                      ZVOP_Matrix_Type(src[i]));
            return ZVOP_EFAIL;
        }
    }
    Element e{ctrl->kernel_x, ctrl->kernel_y,
              ctrl->point_x < 0 ? ctrl->kernel_x / 2 : ctrl->point_x,
              ctrl->point_y < 0 ? ctrl->kernel_y / 2 : ctrl->point_y, ctrl->templates};
    AlgUtilsACCUnit* unit = kvkern::unitOf(self);
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        Plane s = kvkern::planeOf(src[i]);
        Plane d = kvkern::planeOf(dst[i]);
        // Both steps in the source's elements.
        d.step = s.esize > 0 ? ZVOP_Matrix_Step(dst[i]) / s.esize : 0;
        if (!s.data || !d.data) continue;
        if (dilate)
            byType<true>(unit, s, d, e);
        else
            byType<false>(unit, s, d, e);
    }
    return 0;
}

void kvkern::addDilateErodeRows(AlgUnitOps& ops) {
    ops.DilateErode = &DilateErode_c;
}
