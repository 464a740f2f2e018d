// Grey-level dilation and erosion of the portable unit over a rectangular element with an optional
// membership mask and a free anchor; positions outside the image are left out. Plain nested loops
// over the element for every output, without memory of their own: the faster separable and
// vectorised forms are the ARM and SD_IVE units' business.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/DilateErode_c"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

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

inline bool member(uint8_t b) {
    return b == 1 || b == 255;
}

// Every output position takes the extreme of the element's positions inside the image (and, with
// a mask, among its members), visited row by row from the start value.
template <bool Dilate, bool Masked, typename T>
void morphology(const Plane& src, const Plane& dst, const Element& e) {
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
                const uint8_t* m = Masked ? e.templates + ky * e.kx : nullptr;
                for (int kx = 0; kx < e.kx; ++kx) {
                    const int sx = x - e.ax + kx;
                    if (sx < 0 || sx >= cols) continue;
                    if (Masked && !member(m[kx])) continue;
                    v = pick<Dilate>(v, s[sx]);
                }
            }
            out[x] = v;
        }
    }
}

template <bool Dilate, typename T>
void runPair(const Plane& src, const Plane& dst, const Element& e) {
    if (e.templates)
        morphology<Dilate, true, T>(src, dst, e);
    else
        morphology<Dilate, false, T>(src, dst, e);
}

template <bool Dilate>
void byType(const Plane& src, const Plane& dst, const Element& e) {
    switch (ZVOP_MATRIX_TYPE_BASE(src.type)) {
        case ZVOP_MATRIX_8U:
            runPair<Dilate, uint8_t>(src, dst, e);
            break;
        case ZVOP_MATRIX_8S:
            runPair<Dilate, int8_t>(src, dst, e);
            break;
        case ZVOP_MATRIX_16U:
            runPair<Dilate, uint16_t>(src, dst, e);
            break;
        case ZVOP_MATRIX_16S:
            runPair<Dilate, int16_t>(src, dst, e);
            break;
        case ZVOP_MATRIX_32S:
            runPair<Dilate, int32_t>(src, dst, e);
            break;
        case ZVOP_MATRIX_32F:
            runPair<Dilate, float>(src, dst, e);
            break;
        case ZVOP_MATRIX_64F:
            runPair<Dilate, double>(src, dst, e);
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
int DilateErode_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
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
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        Plane s = kvkern::planeOf(src[i]);
        Plane d = kvkern::planeOf(dst[i]);
        // Both steps in the source's elements.
        d.step = s.esize > 0 ? ZVOP_Matrix_Step(dst[i]) / s.esize : 0;
        if (!s.data || !d.data) continue;
        if (dilate)
            byType<true>(s, d, e);
        else
            byType<false>(s, d, e);
    }
    return 0;
}

void kvkern::addDilateErodeRows(AlgUnitOps& ops) {
    ops.DilateErode = &DilateErode_c;
}
