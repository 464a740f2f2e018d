// Threshold on the NEON unit: the portable kernel's executor and callbacks, with NEON routines for
// 8-bit unsigned data and no 32-bit float routine (such calls go to the next unit).
#define KV_SOURCE_NAME "src/algutils/acc_unit/arm/ImgThresh_arm"

#include <array>
#include <cmath>
#include <utility>

#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// The floor of a field as an unsigned 32-bit value, saturating (negative and NaN give 0), of
// which the low byte is used.
inline uint8_t byteOf(float v) {
    // A negated comparison, because NaN fails every ordered comparison: it leaves here and never
    // reaches the integer cast, which is undefined for NaN.
    if (!(v > 0.0f)) return 0;
    // 2^32 is the first value the 32-bit cast cannot hold; the saturated result 0xFFFFFFFF has the
    // low byte 0xFF.
    if (v >= 4294967296.0f) return 0xFF;
    // Below 2^32 the byte wraps instead of clamping: 255.9 gives 255, 256 gives 0 and 300.5 gives
    // 44.
    return static_cast<uint8_t>(static_cast<uint32_t>(std::floor(v)) & 0xFFu);
}

// The five parameters after byteOf. Scalar tails and both vector widths start from this one set,
// so a pixel's result does not depend on its column.
struct Bytes {
    uint8_t lo, hi, vmin, vmid, vmax;
};

// Per byte v, by mode: lower zone v <= L, upper zone v > H (three-zone modes), else the middle.
template <int Mode>
inline uint8_t zone(uint8_t v, const Bytes& c) {
    // Mode is a template constant, so the choice is made once per instantiation and not per pixel.
    // Example for mode 3 with lo = 50 and hi = 200: 50 gives vmin, 51 to 200 give vmid, 201 gives
    // vmax.
    switch (Mode) {
        case 0:
            return v <= c.lo ? c.vmin : c.vmax;
        case 1:
            return v <= c.lo ? v : c.vmax;
        case 2:
            return v <= c.lo ? c.vmin : v;
        case 3:
            return v <= c.lo ? c.vmin : (v > c.hi ? c.vmax : c.vmid);
        case 4:
            return v <= c.lo ? v : (v > c.hi ? c.vmax : c.vmid);
        case 5:
            return v <= c.lo ? c.vmin : (v > c.hi ? v : c.vmid);
        case 6:
            return v <= c.lo ? c.vmin : (v > c.hi ? c.vmax : v);
        default:
            return v <= c.lo ? v : (v > c.hi ? v : c.vmid);
    }
}

// The same decisions with compare masks and bit selects; the three-zone modes test the upper zone
// first (the executor admits them only with thresh_high >= thresh_low, so both orders agree).
template <int Mode, typename R, typename Ops>
inline R zoneVector(R v, const Ops& o) {
    // Each mask lane is all ones or all zeros, and bsl takes its second argument where the mask is
    // set. Modes 0 to 2 do not use the upper mask.
    const auto low = o.cle(v, o.lo);
    const auto up = o.cgt(v, o.hi);
    switch (Mode) {
        case 0:
            return o.bsl(low, o.vmin, o.vmax);
        case 1:
            return o.bsl(low, v, o.vmax);
        case 2:
            return o.bsl(low, o.vmin, v);
        case 3:
            return o.bsl(up, o.vmax, o.bsl(low, o.vmin, o.vmid));
        case 4:
            return o.bsl(up, o.vmax, o.bsl(low, v, o.vmid));
        case 5:
            return o.bsl(up, v, o.bsl(low, o.vmin, o.vmid));
        case 6:
            return o.bsl(up, o.vmax, o.bsl(low, o.vmin, v));
        default:
            return o.bsl(up, v, o.bsl(low, v, o.vmid));
    }
}

// Gives the 16-byte registers the operation names zoneVector expects; Ops8 does the same for 8
// bytes, so one template covers both widths.
struct Ops16 {
    uint8x16_t lo, hi, vmin, vmid, vmax;
    uint8x16_t cle(uint8x16_t a, uint8x16_t b) const { return vcleq_u8(a, b); }
    uint8x16_t cgt(uint8x16_t a, uint8x16_t b) const { return vcgtq_u8(a, b); }
    uint8x16_t bsl(uint8x16_t m, uint8x16_t a, uint8x16_t b) const { return vbslq_u8(m, a, b); }
};
struct Ops8 {
    uint8x8_t lo, hi, vmin, vmid, vmax;
    uint8x8_t cle(uint8x8_t a, uint8x8_t b) const { return vcle_u8(a, b); }
    uint8x8_t cgt(uint8x8_t a, uint8x8_t b) const { return vcgt_u8(a, b); }
    uint8x8_t bsl(uint8x8_t m, uint8x8_t a, uint8x8_t b) const { return vbsl_u8(m, a, b); }
};

// Each block is loaded completely before it is stored at the same offset, so a destination with
// the source's address and step works in place.
template <int Mode>
int img_thresh_u8_neon(void* const* src_addr, void* const* dst_addr, const uintptr_t*,
                       const uintptr_t*, const int32_t* src_width, const int32_t* src_height,
                       const int32_t* src_step, const int32_t*, const int32_t*,
                       const int32_t* dst_step, int32_t num,
                       const zvivs_alg_utils_thresh_block_t* param) {
    // Converted once, ahead of the image loop: all images of a call share these parameters.
    const auto& p = param->base_param;
    const Bytes c{byteOf(p.thresh_low), byteOf(p.thresh_high), byteOf(p.min_value),
                  byteOf(p.mid_value), byteOf(p.max_value)};
    const Ops16 q{vdupq_n_u8(c.lo), vdupq_n_u8(c.hi), vdupq_n_u8(c.vmin), vdupq_n_u8(c.vmid),
                  vdupq_n_u8(c.vmax)};
    const Ops8 h{vdup_n_u8(c.lo), vdup_n_u8(c.hi), vdup_n_u8(c.vmin), vdup_n_u8(c.vmid),
                 vdup_n_u8(c.vmax)};
    for (int32_t i = 0; i < num; ++i) {
        const int32_t w = src_width[i];
        for (int32_t y = 0; y < src_height[i]; ++y) {
            // The row offset is computed in ptrdiff_t so that a tall image with a large step does
            // not overflow 32 bits.
            const uint8_t* s =
                static_cast<const uint8_t*>(src_addr[i]) + static_cast<ptrdiff_t>(y) * src_step[i];
            uint8_t* d =
                static_cast<uint8_t*>(dst_addr[i]) + static_cast<ptrdiff_t>(y) * dst_step[i];
            int32_t x = 0;
            // Neither loads nor stores pass the row end. A width of 45 takes two 16-byte steps,
            // one 8-byte step at column 32 and five single bytes from column 40.
            for (; x < (w & ~15); x += 16) vst1q_u8(d + x, zoneVector<Mode>(vld1q_u8(s + x), q));
            if (w & 8) {
                vst1_u8(d + x, zoneVector<Mode>(vld1_u8(s + x), h));
                x += 8;
            }
            for (; x < w; ++x) d[x] = zone<Mode>(s[x], c);
        }
    }
    return 0;
}

// Entry M holds the instantiation for mode M, so the mode serves directly as the index.
template <size_t... M>
constexpr std::array<img_thresh_kernel_t, 8> neonRoutines(std::index_sequence<M...>) {
    return {{&img_thresh_u8_neon<static_cast<int>(M)>...}};
}
constexpr auto kNeonU8 = neonRoutines(std::make_index_sequence<8>());

int img_thresh_set_callbacks_arm(uint32_t mode, img_thresh_kernel_table_t& table) {
    table[5] = nullptr;
    // Keeps the kNeonU8 index within its eight entries; for a larger mode only entry 5 has been
    // changed.
    if (mode > 7) return 0;
    img_thresh_set_callbacks(mode, table);
    // Has to follow the portable fill, which would otherwise overwrite it. Entry 5 is cleared
    // again for the same reason.
    table[0] = kNeonU8[mode];
    table[5] = nullptr;
    return 0;
}

}  // namespace

int img_thresh_base_arm(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                        const zvivs_alg_utils_thresh_param_tag* ctrl) {
    return img_thresh_checked(
        src, num, dst, ctrl,
        [](uint32_t mode, img_thresh_kernel_table_t& table) {
            img_thresh_set_callbacks_arm(mode, table);
        },
        1, KV_SOURCE_NAME);
}
