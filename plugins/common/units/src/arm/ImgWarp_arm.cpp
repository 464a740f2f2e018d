// Affine warp of 8-bit images of one to three channels on the NEON unit, with the portable
// kernel's coordinate arithmetic, rounding and border rules (so the same bytes): the destination
// in tiles of at most 32 x 32 whose source positions come from one rounded product per column and
// one per row, in 1/32 pixel. With a constant border a tile wholly outside the source is filled,
// one wholly inside samples without tests and only a tile across the edge tests each neighbour.
// A pure integer translation is a row copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// Also the row stride of the position and scratch arrays. It must stay a multiple of 8, so that a
// tile width rounded up to eight columns still fits in one stride.
constexpr int kTile = 32;

template <typename P>
inline int32_t roundTerm(P v) {
    // Halves round away from zero. The two tests below saturate, because casting a value outside
    // the int32_t range is undefined; NaN fails the first test and gives the minimum.
    const P r = std::round(v);
    if (!(r > static_cast<P>(-2147483648.0))) return std::numeric_limits<int32_t>::min();
    // In float the constant rounds to 2^31, so the largest value that passes is 2147483520, which
    // the cast can hold.
    if (!(r < static_cast<P>(2147483647.0))) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Saturated terms can push a sum past 32 bits, and signed overflow is undefined, so the addition
// is done unsigned: 2147483647 + 16 gives -2147483633.
inline int32_t addWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Truncates and keeps the low byte, so 300.7 gives 44; only values from 2^32 - 1 upward become
// 255. NaN and negatives give 0.
uint8_t borderByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 255;
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

// A view of the source pixels that owns nothing. The samplers need at least two columns and two
// rows, which WarpAffine_arm ensures.
struct Image {
    const uint8_t* data;
    int cols, rows;
    ptrdiff_t step;  // bytes
};

// Bilinear sample of the four neighbours with weights in 1/32, rounded by 10 bits.
template <int CN>
inline void blend(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                  int fx, int fy, uint8_t* out) {
    // The weights sum to 1024, so 512 is the rounding half and the result cannot exceed 255. With
    // fx = 8 and fy = 0 the weights are 768 and 256, and neighbours 100 and 200 give 125.
    const int w00 = (32 - fx) * (32 - fy), w10 = fx * (32 - fy), w01 = (32 - fx) * fy,
              w11 = fx * fy;
    for (int c = 0; c < CN; ++c)
        out[c] = static_cast<uint8_t>(
            (w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c] + 512) >> 10);
}

// Eight clamped pixels of one channel at a time: the weights and sums in vector lanes, the
// neighbours gathered lane by lane.
inline void clampedEight1(const Image& s, const int32_t* X, const int32_t* Y, uint8_t* out) {
    // Positions are in 1/32 pixel, so the last column lies at 32 * (cols - 1). Clamping to it
    // gives the replicated border.
    const int32x4_t maxX = vdupq_n_s32(32 * (s.cols - 1)), maxY = vdupq_n_s32(32 * (s.rows - 1));
    // The base pixel stops one short of the last, so that the right and lower neighbours exist.
    // With ten columns, position 288 gets base 256 and fraction 32: the left weight is 0 and
    // column 9 counts in full.
    const int32x4_t baseX = vdupq_n_s32(32 * (s.cols - 2)), baseY = vdupq_n_s32(32 * (s.rows - 2));
    const int32x4_t zero = vdupq_n_s32(0), low = vdupq_n_s32(~31);
    uint16x4_t res[2];
    for (int h = 0; h < 2; ++h) {
        const int32x4_t xc = vminq_s32(vmaxq_s32(vld1q_s32(X + 4 * h), zero), maxX);
        const int32x4_t yc = vminq_s32(vmaxq_s32(vld1q_s32(Y + 4 * h), zero), maxY);
        // Clearing the low five bits leaves a whole pixel position; the difference from the
        // clamped position is the fraction, 0 to 32.
        const int32x4_t bx = vandq_s32(vminq_s32(xc, baseX), low);
        const int32x4_t by = vandq_s32(vminq_s32(yc, baseY), low);
        const int32x4_t fx = vsubq_s32(xc, bx), fy = vsubq_s32(yc, by);
        const int32x4_t gx = vsubq_s32(vdupq_n_s32(32), fx), gy = vsubq_s32(vdupq_n_s32(32), fy);
        int32_t ix[4], iy[4];
        vst1q_s32(ix, vshrq_n_s32(bx, 5));
        vst1q_s32(iy, vshrq_n_s32(by, 5));
        int32_t p00[4], p10[4], p01[4], p11[4];
        for (int k = 0; k < 4; ++k) {
            // There is no vector gather here, so each lane reads its 2 x 2 block by address. The
            // base limits keep all four reads inside the image.
            const uint8_t* r0 = s.data + iy[k] * s.step + ix[k];
            p00[k] = r0[0];
            p10[k] = r0[1];
            p01[k] = r0[s.step];
            p11[k] = r0[s.step + 1];
        }
        int32x4_t acc = vmulq_s32(vmulq_s32(gx, gy), vld1q_s32(p00));
        acc = vmlaq_s32(acc, vmulq_s32(fx, gy), vld1q_s32(p10));
        acc = vmlaq_s32(acc, vmulq_s32(gx, fy), vld1q_s32(p01));
        acc = vmlaq_s32(acc, vmulq_s32(fx, fy), vld1q_s32(p11));
        // The rounding shift adds 512 before shifting by 10, which matches blend bit for bit.
        res[h] = vqrshrun_n_s32(acc, 10);
    }
    // Each lane is at most 255 by now, so this narrowing loses nothing.
    vst1_u8(out, vqmovn_u16(vcombine_u16(res[0], res[1])));
}

// The scalar counterpart of clampedEight1 for interleaved channels: the same clamping and base
// limits, with neighbours CN bytes apart.
template <int CN>
inline void clampedOne(const Image& s, int32_t X, int32_t Y, uint8_t* out) {
    const int32_t xc = std::min(std::max(X, 0), 32 * (s.cols - 1));
    const int32_t yc = std::min(std::max(Y, 0), 32 * (s.rows - 1));
    const int32_t bx = std::min(xc, 32 * (s.cols - 2)) & ~31,
                  by = std::min(yc, 32 * (s.rows - 2)) & ~31;
    const uint8_t* r0 = s.data + (by >> 5) * s.step + (bx >> 5) * CN;
    blend<CN>(r0, r0 + CN, r0 + s.step, r0 + s.step + CN, xc - bx, yc - by, out);
}

template <int CN>
inline void partialOne(const Image& s, int32_t X, int32_t Y, const uint8_t* border, uint8_t* out) {
    // The arithmetic shift rounds down and the mask keeps the fraction non-negative: X = -1 gives
    // x0 = -1 and fraction 31, so column 0 has weight 31 of 32.
    const int x0 = X >> 5, y0 = Y >> 5, x1 = x0 + 1, y1 = y0 + 1;
    // Each neighbour is tested by itself, and one outside the image is replaced by the border
    // pixel, so the source edge blends into the border colour.
    auto at = [&](int x, int y) -> const uint8_t* {
        return x >= 0 && x < s.cols && y >= 0 && y < s.rows ? s.data + y * s.step + x * CN : border;
    };
    blend<CN>(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), X & 31, Y & 31, out);
}

// k maps destination to source: source x = a * x + b * y + c and source y = d * x + e * y + f.
// Each tile first gets its positions, then a class, then its pixels by the sampler for that class.
template <int CN, typename P>
void warpRows(const Image& s, uint8_t* dst, int dcols, int drows, ptrdiff_t dstep, const P* k,
              uint32_t borderType, const double* borderValue) {
    uint8_t border[4] = {};
    for (int c = 0; c < CN; ++c) border[c] = borderByte(borderValue[c]);
    // Every other border type is handled as a constant border.
    const bool replicate = borderType == ZVIVS_ALG_UTILS_BORDER_REPLICATE;
    const P a = k[0], b = k[1], c = k[2], d = k[3], e = k[4], f = k[5];
    int32_t X[kTile * kTile + 16] = {}, Y[kTile * kTile + 16] = {};
    int32_t ax[kTile], dx[kTile];
    uint8_t scratch[kTile * kTile * 3];
    for (int ty = 0; ty < drows; ty += kTile) {
        const int th = std::min(kTile, drows - ty);
        for (int tx = 0; tx < dcols; tx += kTile) {
            const int tw = std::min(kTile, dcols - tx);
            // Rounding up lets clampedEight1 run without a tail. The extra columns would overrun
            // the destination row, so such a tile goes through scratch: with 70 columns the last
            // tile has tw = 6 and rw = 8, and six are copied.
            const int rw = (tw + 7) & ~7;  // the last tile of a row rounded up to eight columns
            const bool viaScratch = rw != tw;
            for (int j = 0; j < rw; ++j) {
                const P x = static_cast<P>(tx + j);
                // Column terms are in 1/1024 pixel and computed once per tile, since they do not
                // depend on the row.
                ax[j] = roundTerm<P>(a * x * static_cast<P>(1024));
                dx[j] = roundTerm<P>(d * x * static_cast<P>(1024));
            }
            for (int i = 0; i < th; ++i) {
                const P y = static_cast<P>(ty + i);
                // The row term carries the translation; the fused multiply-add rounds once.
                // Splitting or reordering these products would change the rounding and so the
                // output bytes.
                const int32_t by = roundTerm<P>(std::fma(b, y, c) * static_cast<P>(1024));
                const int32_t ey = roundTerm<P>(std::fma(e, y, f) * static_cast<P>(1024));
                for (int j = 0; j < rw; ++j) {
                    // Adding 16 and shifting by 5 rounds 1/1024 to 1/32 pixel. With a = 1, b = 0,
                    // c = 0.5 and column 3: 512 + 16 + 3072 = 3600, shifted to 112, which is 3.5
                    // pixels.
                    X[i * kTile + j] = addWrap(addWrap(by, 16), ax[j]) >> 5;
                    Y[i * kTile + j] = addWrap(addWrap(ey, 16), dx[j]) >> 5;
                }
            }
            // The tile's class from its corner positions (monotone in x and y).
            int kind = 0;  // 0 inside or replicate, 1 across the edge, 2 outside
            // A replicate border needs no class, because the clamped samplers accept any position.
            if (!replicate) {
                // The corners use rw and not tw, since the rounded-up columns are sampled too.
                const int corners[4] = {0, rw - 1, (th - 1) * kTile, (th - 1) * kTile + rw - 1};
                int32_t minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
                for (int q : corners) {
                    minX = std::min(minX, X[q]);
                    maxX = std::max(maxX, X[q]);
                    minY = std::min(minY, Y[q]);
                    maxY = std::max(maxY, Y[q]);
                }
                // At 32 * cols the left neighbour is already outside. At -32 column 0 has weight
                // 0, while at -31 it still has weight 1, hence the limit. A tile counts as inside
                // up to exactly 32 * (cols - 1), where the fraction is 0.
                if (minX >= 32 * s.cols || maxX < -31 || minY >= 32 * s.rows || maxY < -31)
                    kind = 2;
                else if (minX < 0 || maxX > 32 * (s.cols - 1) || minY < 0 ||
                         maxY > 32 * (s.rows - 1))
                    kind = 1;
            }
            for (int i = 0; i < th; ++i) {
                uint8_t* out = viaScratch
                                   ? scratch + i * kTile * CN
                                   : dst + (ty + i) * dstep + static_cast<ptrdiff_t>(tx) * CN;
                const int32_t* xs = X + i * kTile;
                const int32_t* ys = Y + i * kTile;
                if (kind == 2) {
                    for (int j = 0; j < rw; ++j) std::memcpy(out + j * CN, border, CN);
                } else if (kind == 1) {
                    for (int j = 0; j < rw; ++j)
                        partialOne<CN>(s, xs[j], ys[j], border, out + j * CN);
                } else if (CN == 1) {
                    // Steps of eight match because rw is a multiple of 8.
                    for (int j = 0; j < rw; j += 8) clampedEight1(s, xs + j, ys + j, out + j);
                } else {
                    for (int j = 0; j < rw; ++j) clampedOne<CN>(s, xs[j], ys[j], out + j * CN);
                }
            }
            // Copies only the tw real columns, so bytes beyond the destination row stay untouched.
            if (viaScratch)
                for (int i = 0; i < th; ++i)
                    std::memcpy(dst + (ty + i) * dstep + static_cast<ptrdiff_t>(tx) * CN,
                                scratch + i * kTile * CN, static_cast<size_t>(tw) * CN);
        }
    }
}

template <typename P>
void warpPair(const Image& s, uint8_t* dst, int dcols, int drows, ptrdiff_t dstep, int cn,
              const P* k, const zvivs_alg_utils_warp_param_tag* ctrl) {
    // Turns the run-time channel count into a template argument. The default case means three
    // channels, as servedType admits only one to three.
    switch (cn) {
        case 1:
            warpRows<1, P>(s, dst, dcols, drows, dstep, k, ctrl->borderType, ctrl->borderValue);
            break;
        case 2:
            warpRows<2, P>(s, dst, dcols, drows, dstep, k, ctrl->borderType, ctrl->borderValue);
            break;
        default:
            warpRows<3, P>(s, dst, dcols, drows, dstep, k, ctrl->borderType, ctrl->borderValue);
            break;
    }
}

// a = e = 1, b = d = 0 and whole non-negative c, f inside the source: the warp's bytes are the
// source window's.
template <typename P>
bool translated(const P* k, const Image& s, int dcols, int drows, int* tx, int* ty) {
    // Exact comparison on purpose: a coefficient that is even slightly off needs the full warp.
    if (k[0] != 1 || k[1] != 0 || k[3] != 0 || k[4] != 1) return false;
    // The negated test also rejects NaN, and the trunc comparisons reject fractional shifts, which
    // need blending.
    if (!(k[2] >= 0 && k[5] >= 0) || k[2] != std::trunc(k[2]) || k[5] != std::trunc(k[5]))
        return false;
    // Bounding the shifts first keeps the casts to int in range.
    if (k[2] > s.cols || k[5] > s.rows) return false;
    *tx = static_cast<int>(k[2]);
    *ty = static_cast<int>(k[5]);
    // The whole window must lie in the source, so no border pixel is needed: 100 source columns
    // and 64 destination columns allow a shift of 36 but not 37.
    return s.cols >= dcols + *tx && s.rows >= drows + *ty;
}

bool servedType(int t) {
    return t == ZVOP_MATRIX_8UC1 || t == static_cast<int>(ZVOP_MATRIX_8UC2) ||
           t == ZVOP_MATRIX_8UC3;
}

}  // namespace

int WarpAffine_arm(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M,
                   zvop_matrix_t* dst, const zvivs_alg_utils_warp_param_tag* ctrl) {
    // The call goes to the next unit before anything is written for a type of its own, and for a
    // source its vector steps cannot address or a size it cannot sample (which it would otherwise
    // leave unwritten).
    for (uint32_t i = 0; i < num; ++i) {
        // The minimum of 2 is what the clamped samplers need for their base at cols - 2 and rows -
        // 2; the maximum keeps positions such as 32 * cols far below the int32_t limit.
        const int cols = ZVOP_Matrix_Cols(src[i]), rows = ZVOP_Matrix_Rows(src[i]);
        if (!servedType(ZVOP_Matrix_Type(src[i])) || ZVOP_Matrix_Step(src[i]) >= 32768 ||
            cols < 2 || cols > 32767 || rows < 2 || rows > 32767)
            return ZVOP_EPARAM;
    }
    for (uint32_t i = 0; i < num; ++i) {
        const int mtype = ZVOP_Matrix_Type(M[i]);
        if (mtype != ZVOP_MATRIX_32FC1 && mtype != ZVOP_MATRIX_64FC1) return ZVOP_EPARAM;
        ZVOP_Matrix_Read(M[i]);
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const Image s{static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src[i], 0, 0)),
                      ZVOP_Matrix_Cols(src[i]), ZVOP_Matrix_Rows(src[i]), ZVOP_Matrix_Step(src[i])};
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst[i], 0, 0));
        const int dcols = ZVOP_Matrix_Cols(dst[i]), drows = ZVOP_Matrix_Rows(dst[i]);
        const ptrdiff_t dstep = ZVOP_Matrix_Step(dst[i]);
        const int cn = ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src[i]));
        if (!s.data || !d) return ZVOP_EPARAM;
        // Generic over the coefficient type, so float and double matrices share one path. The row
        // copy uses memcpy, which requires that source and destination do not overlap.
        auto apply = [&](const auto* k) {
            int tx = 0, ty = 0;
            if (translated(k, s, dcols, drows, &tx, &ty)) {
                for (int y = 0; y < drows; ++y)
                    std::memcpy(d + y * dstep, s.data + (y + ty) * s.step + tx * cn,
                                static_cast<size_t>(dcols) * cn);
                return;
            }
            if (drows > 0) warpPair(s, d, dcols, drows, dstep, cn, k, ctrl);
        };
        // Positions are computed in the matrix's own precision, so the same coefficients given as
        // float or as double can round to different positions.
        if (mtype == ZVOP_MATRIX_32FC1) {
            float k[6];
            if (warp_affine_coefficients(M[i], k, ctrl->flags) != 0) return ZVOP_EPARAM;
            apply(k);
        } else {
            double k[6];
            if (warp_affine_coefficients(M[i], k, ctrl->flags) != 0) return ZVOP_EPARAM;
            apply(k);
        }
    }
    return 0;
}
