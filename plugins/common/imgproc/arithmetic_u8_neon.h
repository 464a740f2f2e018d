/* The NEON unit's element-wise arithmetic on 8-bit rows: saturating add (0), weighted sum (1),
 * saturating subtract (2), absolute difference (3), bitwise and (6) and or (7). Rows of two
 * interleaved channels are passed as rows of twice the width. Returns 0, or -1 for another mode
 * (nothing written). */
#ifndef KV_PLUGIN_IMGPROC_ARITHMETIC_U8_NEON_H
#define KV_PLUGIN_IMGPROC_ARITHMETIC_U8_NEON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int arithmetic_u8_neon(const uint8_t* src1, const uint8_t* src2, int32_t src_step, uint8_t* dst,
                       int32_t dst_step, int32_t width, int32_t height, int32_t mode, float alpha,
                       float beta);

#ifdef __cplusplus
}
#endif

#endif
