// Multi-level threshold of the portable unit: per mode and element type one callback of the shared
// executor. A value v falls in the lower zone when v <= thresh_low, in the middle zone up to
// thresh_high, else in the upper zone (NaN included); each zone writes a fixed value or the source.
// For 8- and 16-bit types the float comparisons are made on integer thresholds that select the same
// values (v <= t holds for integers exactly when v <= floor(t)).
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/ImgThresh"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

enum Zone { kMin, kMid, kMax, kOri, kNone };

struct ModeZones {
    Zone lower, middle, upper;
};

constexpr ModeZones kModes[8] = {
    {kMin, kNone, kMax}, {kOri, kNone, kMax}, {kMin, kNone, kOri}, {kMin, kMid, kMax},
    {kOri, kMid, kMax},  {kMin, kMid, kOri},  {kMin, kOri, kMax},  {kOri, kMid, kOri},
};

// A fixed value in the element type: toward zero, then the type's low bits (NaN gives 0).
template <typename T>
T fixedValue(float f) {
    if constexpr (std::is_floating_point<T>::value) {
        return f;
    } else {
        if (std::isnan(f)) return 0;
        const double d = f;
        if (d >= 9.2e18 || d <= -9.2e18) return 0;
        return static_cast<T>(static_cast<int64_t>(d));
    }
}

// The largest integer of T's range plus one below that satisfies v <= t, as a comparison bound:
// values v of T with v <= bound are exactly those with v <= t.
template <typename T>
int32_t integerBound(float t) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (std::isnan(t)) return static_cast<int32_t>(lo);
    const double f = std::floor(static_cast<double>(t));
    return static_cast<int32_t>(f < lo ? lo : (f > hi ? hi : f));
}

// dst = f(src) over a plane.
template <typename T, typename F>
void mapRows(const T* s, ptrdiff_t sstep, T* d, ptrdiff_t dstep, int w, int h, F f) {
    for (int y = 0; y < h; ++y) {
        const T* sr = s + y * sstep;
        T* dr = d + y * dstep;
        for (int x = 0; x < w; ++x) dr[x] = f(sr[x]);
    }
}

template <int Mode, typename T>
void thresholdPlane(const T* s, ptrdiff_t sstep, T* d, ptrdiff_t dstep, int w, int h,
                    const zvivs_alg_utils_thresh_param_tag& p) {
    constexpr ModeZones z = kModes[Mode];
    const T vmin = fixedValue<T>(p.min_value), vmid = fixedValue<T>(p.mid_value),
            vmax = fixedValue<T>(p.max_value);
    auto zoneValue = [&](Zone zone, T v) -> T {
        return zone == kMin ? vmin : zone == kMid ? vmid : zone == kMax ? vmax : v;
    };
    if constexpr (sizeof(T) <= 2) {
        // Bounds below the type's range select no value; the others compare in the type itself.
        const int32_t tl = integerBound<T>(p.thresh_low), th = integerBound<T>(p.thresh_high);
        constexpr int32_t none = static_cast<int32_t>(std::numeric_limits<T>::min()) - 1;
        const T bl = static_cast<T>(tl == none ? 0 : tl), bh = static_cast<T>(th == none ? 0 : th);
        auto rows = [&](auto f) { mapRows(s, sstep, d, dstep, w, h, f); };
        if constexpr (z.middle == kNone) {
            if (tl == none)
                rows([&](T v) { return zoneValue(z.upper, v); });
            else
                rows([&](T v) { return v <= bl ? zoneValue(z.lower, v) : zoneValue(z.upper, v); });
        } else {
            if (tl == none && th == none)
                rows([&](T v) { return zoneValue(z.upper, v); });
            else if (tl == none)
                rows([&](T v) { return v <= bh ? zoneValue(z.middle, v) : zoneValue(z.upper, v); });
            else if (th == none)
                rows([&](T v) { return v <= bl ? zoneValue(z.lower, v) : zoneValue(z.upper, v); });
            else
                rows([&](T v) {
                    return v <= bl ? zoneValue(z.lower, v)
                                   : (v <= bh ? zoneValue(z.middle, v) : zoneValue(z.upper, v));
                });
        }
    } else {
        const float tl = p.thresh_low, th = p.thresh_high;
        for (int y = 0; y < h; ++y) {
            const T* sr = s + y * sstep;
            T* dr = d + y * dstep;
            for (int x = 0; x < w; ++x) {
                const T v = sr[x];
                const float fv = static_cast<float>(v);
                if constexpr (z.middle == kNone)
                    dr[x] = fv <= tl ? zoneValue(z.lower, v) : zoneValue(z.upper, v);
                else
                    dr[x] = fv <= tl   ? zoneValue(z.lower, v)
                            : fv <= th ? zoneValue(z.middle, v)
                                       : zoneValue(z.upper, v);
            }
        }
    }
}

template <int Mode, typename T>
int img_thresh_callback(void* const* src_addr, void* const* dst_addr, const uintptr_t*,
                        const uintptr_t*, const int32_t* src_width, const int32_t* src_height,
                        const int32_t* src_step, const int32_t*, const int32_t*,
                        const int32_t* dst_step, int32_t num,
                        const zvivs_alg_utils_thresh_block_t* param) {
    for (int32_t i = 0; i < num; ++i) {
        if (src_width[i] <= 0 || src_height[i] <= 0) continue;
        thresholdPlane<Mode, T>(static_cast<const T*>(src_addr[i]), src_step[i],
                                static_cast<T*>(dst_addr[i]), dst_step[i], src_width[i],
                                src_height[i], param->base_param);
    }
    return 0;
}

template <int Mode>
void setMode(img_thresh_kernel_table_t& t) {
    t[0] = &img_thresh_callback<Mode, uint8_t>;
    t[1] = &img_thresh_callback<Mode, int8_t>;
    t[2] = &img_thresh_callback<Mode, uint16_t>;
    t[3] = &img_thresh_callback<Mode, int16_t>;
    t[4] = &img_thresh_callback<Mode, int32_t>;
    t[5] = &img_thresh_callback<Mode, float>;
}

}  // namespace

int img_thresh_set_callbacks(uint32_t mode, img_thresh_kernel_table_t& table) {
    switch (mode) {
        case 0:
            setMode<0>(table);
            break;
        case 1:
            setMode<1>(table);
            break;
        case 2:
            setMode<2>(table);
            break;
        case 3:
            setMode<3>(table);
            break;
        case 4:
            setMode<4>(table);
            break;
        case 5:
            setMode<5>(table);
            break;
        case 6:
            setMode<6>(table);
            break;
        case 7:
            setMode<7>(table);
            break;
        default:
            break;
    }
    return 0;
}

// The refusal lines name the source of the unit that was called.
#define THRESH_BASE_CHECK(cond, text)                                                      \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            if (alg_log_get_base_level() > 1)                                              \
                alg_log_print("AlgBaseFunc", "Error", source, __LINE__, "img_thresh_base", \
                              "check parameter \"%s\" failed!\n", text);                   \
            return ZVOP_EPARAM;                                                            \
        }                                                                                  \
    } while (0)

int img_thresh_checked(zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       const zvivs_alg_utils_thresh_param_tag* ctrl,
                       void (*fill)(uint32_t mode, img_thresh_kernel_table_t& table), int hwMode,
                       const char* source) {
    if (!source) source = KV_SOURCE_NAME;
    THRESH_BASE_CHECK(src != nullptr, "srcImage != NULL");
    THRESH_BASE_CHECK(dst != nullptr, "dstImage != NULL");
    THRESH_BASE_CHECK(num > 0, "num > 0");
    THRESH_BASE_CHECK(ctrl != nullptr, "ctrl != NULL");
    THRESH_BASE_CHECK(ctrl->mode <= ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI, "0");
    img_thresh_kernel_table_t table = {};
    fill(ctrl->mode, table);
    // The executor and the callbacks read a copy; the caller's record is never written.
    zvivs_alg_utils_thresh_block_t block{};
    block.base_param = *ctrl;
    const int32_t pairs = num > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(num);
    return img_thresh(src, dst, pairs, &block, table, hwMode);
}

int img_thresh_base(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_thresh_param_tag* ctrl) {
    return img_thresh_checked(
        src, num, dst, ctrl,
        [](uint32_t mode, img_thresh_kernel_table_t& table) {
            img_thresh_set_callbacks(mode, table);
        },
        0, KV_SOURCE_NAME);
}

void kvkern::addThreshRows(AlgUnitOps& ops) {
    ops.img_thresh_base = &img_thresh_base;
}
