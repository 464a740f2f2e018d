// Grey-level dilation and erosion of 8-bit matrices on the NEON unit: a vertical pass over
// kernel_y rows, then a horizontal pass over kernel_x columns, both row kernels of the row
// pipeline working on 64-byte blocks. Maximum and minimum are associative, so the two passes give
// the window's result; pixels outside the image enter as 0 (dilation) or 255 (erosion), which is
// the same as leaving them out.
#include <algorithm>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"
#include "plugins/common/units/src/arm/RowPipeline.h"

namespace {

struct StageParams {
    int32_t k;  // kernel size
    int32_t a;  // anchor
};

template <bool Max>
inline uint8x16_t pick(uint8x16_t x, uint8x16_t y) {
    return Max ? vmaxq_u8(x, y) : vminq_u8(x, y);
}

template <bool Max>
void verticalRow(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                 int32_t n, const void* params) {
    if (n <= 0) return;
    const auto* p = static_cast<const StageParams*>(params);
    uint8_t* const* rows = in[0];
    uint8_t* dst = out[0][r];
    const int32_t blocks = (n + 63) / 64;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t x = c + 64 * b;
        const uint8_t* s = rows[r - p->a] + x;
        uint8x16_t v0 = vld1q_u8(s), v1 = vld1q_u8(s + 16), v2 = vld1q_u8(s + 32),
                   v3 = vld1q_u8(s + 48);
        for (int32_t k = 1; k < p->k; ++k) {
            const uint8_t* t = rows[r - p->a + k] + x;
            v0 = pick<Max>(v0, vld1q_u8(t));
            v1 = pick<Max>(v1, vld1q_u8(t + 16));
            v2 = pick<Max>(v2, vld1q_u8(t + 32));
            v3 = pick<Max>(v3, vld1q_u8(t + 48));
        }
        vst1q_u8(dst + x, v0);
        vst1q_u8(dst + x + 16, v1);
        vst1q_u8(dst + x + 32, v2);
        vst1q_u8(dst + x + 48, v3);
    }
}

// The register a shifted by d columns toward higher columns, bytes taken from the register before
// it (left), or toward lower columns from the one after it (right).
inline uint8x16_t fromLeft(uint8x16_t before, uint8x16_t a, int d) {
    switch (d) {
#define KV_EXT_LEFT(n) \
    case n:            \
        return vextq_u8(before, a, 16 - n);
        KV_EXT_LEFT(1)
        KV_EXT_LEFT(2)
        KV_EXT_LEFT(3)
        KV_EXT_LEFT(4)
        KV_EXT_LEFT(5)
        KV_EXT_LEFT(6)
        KV_EXT_LEFT(7)
        KV_EXT_LEFT(8)
        KV_EXT_LEFT(9)
        KV_EXT_LEFT(10)
        KV_EXT_LEFT(11)
        KV_EXT_LEFT(12)
        KV_EXT_LEFT(13)
        KV_EXT_LEFT(14)
        KV_EXT_LEFT(15)
#undef KV_EXT_LEFT
        default:
            return a;
    }
}

inline uint8x16_t fromRight(uint8x16_t a, uint8x16_t after, int d) {
    switch (d) {
#define KV_EXT_RIGHT(n) \
    case n:             \
        return vextq_u8(a, after, n);
        KV_EXT_RIGHT(1)
        KV_EXT_RIGHT(2)
        KV_EXT_RIGHT(3)
        KV_EXT_RIGHT(4)
        KV_EXT_RIGHT(5)
        KV_EXT_RIGHT(6)
        KV_EXT_RIGHT(7)
        KV_EXT_RIGHT(8)
        KV_EXT_RIGHT(9)
        KV_EXT_RIGHT(10)
        KV_EXT_RIGHT(11)
        KV_EXT_RIGHT(12)
        KV_EXT_RIGHT(13)
        KV_EXT_RIGHT(14)
        KV_EXT_RIGHT(15)
#undef KV_EXT_RIGHT
        default:
            return a;
    }
}

template <bool Max>
void horizontalRow(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                   int32_t n, const void* params) {
    const auto* p = static_cast<const StageParams*>(params);
    // Reach of at most 15 columns on each side (the public calls keep kernel_x below 16).
    const int left = std::min(p->a, 15), right = std::min(p->k - 1 - p->a, 15);
    const uint8_t* src = in[0][r];
    uint8_t* dst = out[0][r];
    const int32_t blocks = n <= 0 ? 1 : (n + 63) / 64;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t x = c + 64 * b;
        uint8x16_t reg[6];
        reg[0] = left > 0 ? vld1q_u8(src + x - 16) : vdupq_n_u8(0);
        for (int j = 0; j < 4; ++j) reg[1 + j] = vld1q_u8(src + x + 16 * j);
        reg[5] = right > 0 ? vld1q_u8(src + x + 64) : vdupq_n_u8(0);
        for (int j = 1; j <= 4; ++j) {
            uint8x16_t v = reg[j];
            for (int d = 1; d <= left; ++d) v = pick<Max>(v, fromLeft(reg[j - 1], reg[j], d));
            for (int d = 1; d <= right; ++d) v = pick<Max>(v, fromRight(reg[j], reg[j + 1], d));
            vst1q_u8(dst + x + 16 * (j - 1), v);
        }
    }
}

// The four row kernels of the chain: vertical then horizontal, maximum for dilation, minimum for
// erosion.
void vertical_max_u8(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                     int32_t n, const void* params) {
    verticalRow<true>(in, out, c, r, n, params);
}

void vertical_min_u8(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                     int32_t n, const void* params) {
    verticalRow<false>(in, out, c, r, n, params);
}

void horizontal_max_u8(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                       int32_t n, const void* params) {
    horizontalRow<true>(in, out, c, r, n, params);
}

void horizontal_min_u8(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                       int32_t n, const void* params) {
    horizontalRow<false>(in, out, c, r, n, params);
}

uint8_t* takeScratch(void* owner, size_t bytes) {
    return static_cast<AlgUtilsACCUnit*>(owner)->update_scratch(bytes);
}

// One pair through the two-stage chain; the line buffers come from the arena (or the pipeline's
// own memory). -1 when there is no memory for them.
int rectPair(bool dilate, const uint8_t* src, int32_t sstep, uint8_t* dst, int32_t dstep,
             int32_t cols, int32_t rows, int32_t kx, int32_t ky, int32_t ax, int32_t ay,
             const kvunits::RowArena* arena) {
    if (ax < 0) ax = kx / 2;
    if (ay < 0) ay = ky / 2;
    const uint8_t border = dilate ? 0 : 255;
    const StageParams vp{ky, ay}, hp{kx, ax};
    kvunits::RowStageDesc chain[2] = {};
    chain[0].kernel = dilate ? &vertical_max_u8 : &vertical_min_u8;
    chain[0].blockWidth = 64;
    chain[0].params = &vp;
    chain[0].inputCount = 1;
    chain[0].inputs[0] = {1, 1, ky, 0, ay, 0, &border};
    chain[0].outputCount = 1;
    chain[0].outputElemSizes[0] = 1;
    chain[1].kernel = dilate ? &horizontal_max_u8 : &horizontal_min_u8;
    chain[1].blockWidth = 64;
    chain[1].params = &hp;
    chain[1].inputCount = 1;
    chain[1].inputs[0] = {1, kx, 1, ax, 0, 0, &border};
    chain[1].outputCount = 1;
    chain[1].outputElemSizes[0] = 1;
    kvunits::RowPipeline pipeline(arena);
    pipeline.build(chain, 2);
    const uint8_t* in[1] = {src};
    uint8_t* out[1] = {dst};
    const int32_t is[1] = {sstep}, os[1] = {dstep};
    if (cols <= 0 || rows <= 0) return 0;
    return pipeline.run(in, is, 1, out, os, 1, cols, rows) == 0 ? 0 : ZVOP_EFAIL;
}

}  // namespace

void dilate_rect_u8(const uint8_t* src, int32_t sstep, uint8_t* dst, int32_t dstep, int32_t cols,
                    int32_t rows, int32_t kernel_x, int32_t kernel_y, int32_t ax, int32_t ay) {
    rectPair(true, src, sstep, dst, dstep, cols, rows, kernel_x, kernel_y, ax, ay, nullptr);
}

void erode_rect_u8(const uint8_t* src, int32_t sstep, uint8_t* dst, int32_t dstep, int32_t cols,
                   int32_t rows, int32_t kernel_x, int32_t kernel_y, int32_t ax, int32_t ay) {
    rectPair(false, src, sstep, dst, dstep, cols, rows, kernel_x, kernel_y, ax, ay, nullptr);
}

AlgCheckRegistry& AlgUtils_ArmCheckRegistry() {
    static AlgCheckRegistry registry;
    return registry;
}

int dilate_erode_arm_constraints(std::string* text, int describe, zvop_matrix_t* src, uint32_t num,
                                 zvop_matrix_t*,
                                 const zvivs_alg_utils_dilate_erode_param_tag* ctrl) {
    AlgRuleText r(text, (describe & 0xFF) != 0);
    r.rule("ctrl->templates == NULL", [&] { return ctrl->templates == nullptr; });
    r.each(num, [&](uint32_t i) {
        r.rule("ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U",
               [&] { return ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U; });
    });
    return r.result();
}

namespace {

const AlgCheckRegistrar kRegistrar(&AlgUtils_ArmCheckRegistry, "DilateErode",
                                   &dilate_erode_arm_constraints);

}  // namespace

int DilateErode_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                    const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate) {
    const int32_t kx = ctrl->kernel_x, ky = ctrl->kernel_y;
    // Only a mask that is a full rectangle (every byte 1 or 255, the operator's member values) is
    // served here. A byte of another non-zero value leaves its position out of the window, which
    // the separable passes cannot do: such a mask is declined like one with a zero byte, so the
    // call gets the same answer whichever unit serves it.
    if (ctrl->templates && kx * ky > 0)
        for (int32_t k = 0; k < kx * ky; ++k)
            if (ctrl->templates[k] != 1 && ctrl->templates[k] != 255) return ZVOP_EFAIL;
    const int32_t ax = ctrl->point_x >= 0 ? ctrl->point_x : kx >> 1;
    const int32_t ay = ctrl->point_y >= 0 ? ctrl->point_y : ky >> 1;
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    const kvunits::RowArena arena{&takeScratch, unit};
    for (uint32_t i = 0; i < num; ++i) {
        const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src[i], 0, 0));
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst[i], 0, 0));
        const int32_t ss = ZVOP_Matrix_Step(src[i]), ds = ZVOP_Matrix_Step(dst[i]);
        const int32_t cols = ZVOP_Matrix_Cols(src[i]), rows = ZVOP_Matrix_Rows(src[i]);
        const int type = ZVOP_Matrix_Type(src[i]);
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        if (type != ZVOP_MATRIX_8U || !s || !d) return ZVOP_EFAIL;
        if (rectPair(dilate != 0, s, ss, d, ds, cols, rows, kx, ky, ax, ay, &arena) != 0)
            return ZVOP_EFAIL;
    }
    return 0;
}
