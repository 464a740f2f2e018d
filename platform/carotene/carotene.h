// Stand-in of the NEON image kit (OpenCV's carotene HAL) that the NEON unit calls for element-type
// conversion of planes and for sums and weighted sums, written here in NEON intrinsics (through
// SIMDe away from an Arm core). Planes are width x height elements with row strides in bytes.
//
// convert: widening is exact, narrowing saturates, float to integer truncates toward zero and
// saturates (NaN gives 0), integer to float rounds to nearest. convertScale: each element times
// alpha plus beta in single precision, stored as convert stores. OpenCV's own convertTo rounds
// float to integer to nearest instead; the kit truncates, as here.
#ifndef KV_PLATFORM_CAROTENE_CAROTENE_H
#define KV_PLATFORM_CAROTENE_CAROTENE_H

#include <cstddef>
#include <cstdint>

namespace kvcarotene {

struct Size2D {
    size_t width;
    size_t height;
};

// Defined for every pair of uint8_t, int8_t, uint16_t, int16_t, int32_t and float.
template <typename S, typename D>
void convert(const Size2D& size, const S* src, ptrdiff_t srcStride, D* dst, ptrdiff_t dstStride);
template <typename S, typename D>
void convertScale(const Size2D& size, const S* src, ptrdiff_t srcStride, D* dst,
                  ptrdiff_t dstStride, double alpha, double beta);

// dst = a + b; the 32-bit integer form saturates. dst may be b.
void add(const Size2D& size, const float* a, ptrdiff_t aStride, const float* b, ptrdiff_t bStride,
         float* dst, ptrdiff_t dstStride);
void add(const Size2D& size, const int32_t* a, ptrdiff_t aStride, const int32_t* b,
         ptrdiff_t bStride, int32_t* dst, ptrdiff_t dstStride);
// dst = alpha * a + beta * b + gamma with fused multiply-adds (beta * b + gamma first); the 32-bit
// integer form computes in float, rounds to nearest (ties to even) and saturates. dst may be b.
void addWeighted(const Size2D& size, const float* a, ptrdiff_t aStride, const float* b,
                 ptrdiff_t bStride, float* dst, ptrdiff_t dstStride, float alpha, float beta,
                 float gamma);
void addWeighted(const Size2D& size, const int32_t* a, ptrdiff_t aStride, const int32_t* b,
                 ptrdiff_t bStride, int32_t* dst, ptrdiff_t dstStride, float alpha, float beta,
                 float gamma);

}  // namespace kvcarotene

#endif
