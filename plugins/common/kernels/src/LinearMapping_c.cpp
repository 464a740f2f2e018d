// Linear mapping of the portable unit: dst = scale * src + bias per element (one fused
// multiply-add), brought back into the element range by saturation, truncation or zigzag
// reflection, inside an optional 8-bit mask; outside it the source is copied. The mapping depends
// on the source value only, so 8-bit planes go through a 256-entry table of the same values.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/LinearMapping_c"

#include <cmath>
#include <cstdint>
#include <string>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

// Maps integer planes value by value through scale, bias and a wrap mode. LinearMapping_c refuses
// unsupported types, pairs each source with its mask and calls mapPlane, which gets each result
// from mapValue and wrapValue within the limits given by rangeOf. The rules in
// linear_mapping_constraints are registered separately under the operator's name, and the kernel
// does not run them itself. They are narrower than the kernel, which also handles signed and
// 16-bit elements and other scales.
struct Range {
    float lo, hi, period;
};

// The period is the number of values in the type, hi - lo + 1, which truncation adds or subtracts.
// The default branch serves 16S, the one remaining type that mappable lets through.
Range rangeOf(int type) {
    switch (type) {
        case ZVOP_MATRIX_8U:
            return {0.0f, 255.0f, 256.0f};
        case ZVOP_MATRIX_8S:
            return {-128.0f, 127.0f, 256.0f};
        case ZVOP_MATRIX_16U:
            return {0.0f, 65535.0f, 65536.0f};
        default:
            return {-32768.0f, 32767.0f, 65536.0f};
    }
}

// Brings a mapped value back toward the element range. The result may still have a fraction, which
// mapValue drops afterwards.
inline float wrapValue(float u, const Range& r, uint32_t wrap) {
    switch (wrap) {
        case ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE:
            return u < r.lo ? r.lo : (u > r.hi ? r.hi : u);
        case ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE:
            while (u > r.hi) u -= r.period;
            while (u < r.lo) u += r.period;
            // For 8U, 300 becomes 44 and -1 becomes 255. A fraction just above the limit goes down
            // and up again: 255.5 turns into -0.5, then back into 255.5, which the cast in
            // mapValue makes 255.
            return u;
        default: {
            // Zigzag: reflecting at the bounds until inside is a fold of period 2 * (hi - lo),
            // taken here in one step so that values far outside (reached by calls beyond the
            // public call's limits) are folded as exactly as near ones, in bounded time.
            if (u >= r.lo && u <= r.hi) return u;
            // NaN and infinity must be settled before std::fmod, which would give NaN for both.
            if (std::isnan(u)) return r.lo;
            if (std::isinf(u)) return u > 0 ? r.hi : r.lo;
            // For 8U the span is 255 and the fold repeats every 510. An input of 300 gives t =
            // 300, which is above the span and becomes 510 - 300 = 210. An input of -20 gives t =
            // -20, then 490, then 20.
            const double span = static_cast<double>(r.hi) - r.lo;
            double t = std::fmod(static_cast<double>(u) - r.lo, 2 * span);
            if (t < 0) t += 2 * span;
            if (t > span) t = 2 * span - t;
            return static_cast<float>(r.lo + t);
        }
    }
}

// The cast through int32_t cuts the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2.
template <typename T>
inline T mapValue(T v, float scale, float bias, const Range& r, uint32_t wrap) {
    const float u = wrapValue(std::fma(scale, static_cast<float>(v), bias), r, wrap);
    return static_cast<T>(static_cast<int32_t>(u));
}

// T must match the source type, since the range is taken from s.type and the elements are read as
// T. The size also comes from the source. A null mask maps the whole plane; otherwise any nonzero
// mask byte selects the mapping.
template <typename T>
void mapPlane(const Plane& s, const Plane& d, const uint8_t* mask, ptrdiff_t maskStep,
              const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    const Range r = rangeOf(s.type);
    const float scale = ctrl->scale, bias = ctrl->bias;
    const uint32_t wrap = ctrl->wrap_mode;
    if constexpr (sizeof(T) == 1) {
        T table[256];
        // The table is indexed by the byte pattern, not by the value, so that signed elements work
        // too: v = 200 is -56 as int8_t and its result is stored at index 200, where the lookup
        // with the same cast finds it.
        for (int v = 0; v < 256; ++v) {
            const T t = static_cast<T>(v);
            table[static_cast<uint8_t>(t)] = mapValue<T>(t, scale, bias, r, wrap);
        }
        for (int y = 0; y < s.rows; ++y) {
            const T* in = s.row<T>(y);
            T* out = d.row<T>(y);
            const uint8_t* m = mask ? mask + y * maskStep : nullptr;
            if (m) {
                for (int x = 0; x < s.cols; ++x)
                    out[x] = m[x] ? table[static_cast<uint8_t>(in[x])] : in[x];
            } else {
                for (int x = 0; x < s.cols; ++x) out[x] = table[static_cast<uint8_t>(in[x])];
            }
        }
    } else {
        for (int y = 0; y < s.rows; ++y) {
            const T* in = s.row<T>(y);
            T* out = d.row<T>(y);
            const uint8_t* m = mask ? mask + y * maskStep : nullptr;
            // 16-bit elements are computed one by one. The null test has to come first, because
            // without a mask there is no row to read.
            for (int x = 0; x < s.cols; ++x)
                out[x] = (!m || m[x]) ? mapValue<T>(in[x], scale, bias, r, wrap) : in[x];
        }
    }
}

// The type switches in rangeOf and LinearMapping_c treat everything without a case as 16S, so a
// type added here needs its own case in both.
bool mappable(int type) {
    return type == ZVOP_MATRIX_8U || type == ZVOP_MATRIX_8S || type == ZVOP_MATRIX_16U ||
           type == ZVOP_MATRIX_16S;
}

}  // namespace

// States the operator's limits as pairs of a text and a test. The two halves are separate copies
// of one condition and must be changed together. The tests are passed as lambdas, so nothing is
// read from the arguments until the rule object runs them.
int linear_mapping_constraints(std::string* text, bool describe, zvop_matrix_t* src, uint32_t num,
                               zvop_matrix_t* mask, uint32_t maskNum, zvop_matrix_t* dst,
                               const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    AlgRuleText r(text, describe);
    r.rule("ctrl->scale == 1.0f || ctrl->scale == -1.0f",
           [&] { return ctrl->scale == 1.0f || ctrl->scale == -1.0f; });
    r.rule("num > 0 && num <= 1024", [&] { return num > 0 && num <= 1024; });
    r.rule("maskNum == 0 || maskNum == 1 || maskNum == num",
           [&] { return maskNum == 0 || maskNum == 1 || maskNum == num; });
    // The limits are tested before the conversion to int, which would be undefined for a float out
    // of range; NaN fails there as well. A bias of 12.5 converts to 12 and is refused.
    r.rule("(int)ctrl->bias == ctrl->bias && ctrl->bias >= -255 && ctrl->bias <= 255", [&] {
        const float b = ctrl->bias;
        return b >= -255 && b <= 255 && static_cast<float>(static_cast<int>(b)) == b;
    });
    r.rule("ctrl->wrap_mode < ZVIVS_ALG_UTILS_DATA_WRAP_MODE_NUMBER",
           [&] { return ctrl->wrap_mode < ZVIVS_ALG_UTILS_DATA_WRAP_MODE_NUMBER; });
    r.when(
        "maskNum", [&] { return maskNum != 0; },
        [&] { r.rule("mask != NULL", [&] { return mask != nullptr; }); });
    r.each(num, [&](uint32_t i) {
        r.rule("ZVOP_Matrix_Is_Valid(src[i])", [&] { return ZVOP_Matrix_Is_Valid(src[i]) != 0; });
        r.rule("ZVOP_Matrix_Is_Valid(dst[i])", [&] { return ZVOP_Matrix_Is_Valid(dst[i]) != 0; });
        r.rule("ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U",
               [&] { return ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U; });
        r.rule("ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U",
               [&] { return ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U; });
        r.rule("ZVOP_Matrix_Ndims(src[i]) == 2", [&] { return ZVOP_Matrix_Ndims(src[i]) == 2; });
        r.rule("ZVOP_Matrix_Ndims(dst[i]) == 2", [&] { return ZVOP_Matrix_Ndims(dst[i]) == 2; });
        r.rule("ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])",
               [&] { return ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]); });
        r.rule("ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])",
               [&] { return ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i]); });
    });
    // A single mask is shared by the whole batch, so it is checked once for itself and its size is
    // compared with every source.
    r.when(
        "maskNum == 1", [&] { return maskNum == 1; },
        [&] {
            r.rule("ZVOP_Matrix_Is_Valid(mask[0])",
                   [&] { return ZVOP_Matrix_Is_Valid(mask[0]) != 0; });
            r.rule("ZVOP_Matrix_Type(mask[0]) == ZVOP_MATRIX_8U",
                   [&] { return ZVOP_Matrix_Type(mask[0]) == ZVOP_MATRIX_8U; });
            r.rule("ZVOP_Matrix_Ndims(mask[0]) == 2",
                   [&] { return ZVOP_Matrix_Ndims(mask[0]) == 2; });
            r.each(num, [&](uint32_t i) {
                r.rule("ZVOP_Matrix_Cols(mask[0]) == ZVOP_Matrix_Cols(src[i])",
                       [&] { return ZVOP_Matrix_Cols(mask[0]) == ZVOP_Matrix_Cols(src[i]); });
                r.rule("ZVOP_Matrix_Rows(mask[0]) == ZVOP_Matrix_Rows(src[i])",
                       [&] { return ZVOP_Matrix_Rows(mask[0]) == ZVOP_Matrix_Rows(src[i]); });
            });
        });
    // The test for maskNum != 1 keeps this group apart from the one above when num is 1 as well.
    r.when(
        "maskNum != 1 && maskNum == num", [&] { return maskNum != 1 && maskNum == num; },
        [&] {
            r.each(num, [&](uint32_t i) {
                r.rule("ZVOP_Matrix_Is_Valid(mask[i])",
                       [&] { return ZVOP_Matrix_Is_Valid(mask[i]) != 0; });
                r.rule("ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U",
                       [&] { return ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U; });
                r.rule("ZVOP_Matrix_Ndims(mask[i]) == 2",
                       [&] { return ZVOP_Matrix_Ndims(mask[i]) == 2; });
                r.rule("ZVOP_Matrix_Cols(mask[i]) == ZVOP_Matrix_Cols(src[i])",
                       [&] { return ZVOP_Matrix_Cols(mask[i]) == ZVOP_Matrix_Cols(src[i]); });
                r.rule("ZVOP_Matrix_Rows(mask[i]) == ZVOP_Matrix_Rows(src[i])",
                       [&] { return ZVOP_Matrix_Rows(mask[i]) == ZVOP_Matrix_Rows(src[i]); });
            });
        });
    // This is the case of no masks, where the pointer must be null too. Other counts that land
    // here already break the maskNum rule near the top.
    r.when(
        "maskNum != 1 && maskNum != num", [&] { return maskNum != 1 && maskNum != num; },
        [&] { r.rule("mask == NULL", [&] { return mask == nullptr; }); });
    return r.result();
}

namespace {

// A namespace-scope object whose constructor runs during static initialisation, so the rules are
// registered without an explicit call.
const AlgCheckRegistrar kRegistrar(&AlgUtils_CCheckRegistry, "LinearMapping",
                                   &linear_mapping_constraints);

}  // namespace

// A pair of an element type without a mapping refuses the whole call (-1) before anything is
// written, rather than being skipped while the call answers done.
int LinearMapping_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mask,
                    uint32_t mask_num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    for (uint32_t i = 0; i < num; ++i) {
        const int t = ZVOP_Matrix_Type(src[i]);
        if (!mappable(t)) {
            KERN_LOGE("LinearMapping", "data_type = %d is not supported.\n", t);
            return ZVOP_EFAIL;
        }
    }
    // A single mask is resolved once before the loop and reused for each item. With mask_num = 0
    // the pointer stays null, which mapPlane takes as no mask.
    const uint8_t* shared = nullptr;
    ptrdiff_t sharedStep = 0;
    if (mask_num == 1) {
        ZVOP_Matrix_Read(mask[0]);
        shared = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(mask[0], 0, 0));
        sharedStep = ZVOP_Matrix_Step(mask[0]);
    }
    for (uint32_t i = 0; i < num; ++i) {
        const uint8_t* m = shared;
        ptrdiff_t mstep = sharedStep;
        // From two masks on, mask i belongs to source i, so the array must hold at least num
        // entries.
        if (mask_num > 1) {
            ZVOP_Matrix_Read(mask[i]);
            m = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(mask[i], 0, 0));
            mstep = ZVOP_Matrix_Step(mask[i]);
        }
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const Plane s = kvkern::planeOf(src[i]);
        Plane d = kvkern::planeOf(dst[i]);
        // The destination step is converted from bytes to elements with the source's element size,
        // so both planes must share one type. A 16-bit row of 1280 bytes gets step 640. The test
        // avoids a division by zero.
        d.step = s.esize > 0 ? ZVOP_Matrix_Step(dst[i]) / s.esize : 0;
        if (!s.data || !d.data) continue;
        switch (s.type) {
            case ZVOP_MATRIX_8U:
                mapPlane<uint8_t>(s, d, m, mstep, ctrl);
                break;
            case ZVOP_MATRIX_8S:
                mapPlane<int8_t>(s, d, m, mstep, ctrl);
                break;
            case ZVOP_MATRIX_16U:
                mapPlane<uint16_t>(s, d, m, mstep, ctrl);
                break;
            default:
                mapPlane<int16_t>(s, d, m, mstep, ctrl);
                break;
        }
    }
    return 0;
}

// Fills only the LinearMapping entry; portableRows calls this while it collects the record.
void kvkern::addLinearMappingRows(AlgUnitOps& ops) {
    ops.LinearMapping = &LinearMapping_c;
}
