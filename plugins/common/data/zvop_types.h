/* Handles, element types, creation flags and colour spaces shared by the matrix, image and buffer
 * interfaces. */
#ifndef KV_PLUGIN_DATA_ZVOP_TYPES_H
#define KV_PLUGIN_DATA_ZVOP_TYPES_H

#include <stdint.h>

typedef void* zvop_matrix_t;
typedef void* zvop_image_t;
typedef void* zvop_buffer_t;

/* Failures of the operator library: a refused argument, and every other failure (with which a
 * unit's kernel also declines a call, so that the next unit is tried); some kernels decline an
 * element type (or shape) they do not serve with a code of its own. */
#define ZVOP_ENOTSERVED (-3)
#define ZVOP_EPARAM (-2)
#define ZVOP_EFAIL (-1)

/* Element type code: base type in bits 0-3, channels - 1 in bits 4-11, signed Q value in bits
 * 12-19. */
#define ZVOP_MATRIX_8U 0
#define ZVOP_MATRIX_8S 1
#define ZVOP_MATRIX_16U 2
#define ZVOP_MATRIX_16S 3
#define ZVOP_MATRIX_32S 4
#define ZVOP_MATRIX_32F 5
#define ZVOP_MATRIX_64F 6
#define ZVOP_MATRIX_16F 7

#define ZVOP_MATRIX_TYPE_BASE(t) ((uint32_t)(t)&0xFu)
#define ZVOP_MATRIX_TYPE_CHANNEL(t) ((int)((((uint32_t)(t)) >> 4) & 0xFFu) + 1)
#define ZVOP_MATRIX_TYPE_QVAL(t) ((int)(int8_t)((((uint32_t)(t)) >> 12) & 0xFFu))
#define ZVOP_MATRIX_MAKETYPE(base, channels) ((uint32_t)(base) + (((uint32_t)(channels)-1u) << 4))

#define ZVOP_MATRIX_8UC1 0x0u
#define ZVOP_MATRIX_8SC1 0x1u
#define ZVOP_MATRIX_16UC1 0x2u
#define ZVOP_MATRIX_16SC1 0x3u
#define ZVOP_MATRIX_32FC1 0x5u
#define ZVOP_MATRIX_8UC2 0x10u
#define ZVOP_MATRIX_32FC3 0x25u
#define ZVOP_MATRIX_64FC1 0x6u
#define ZVOP_MATRIX_8UC3 0x20u
#define ZVOP_MATRIX_8UC4 0x30u
#define ZVOP_MATRIX_32S_Q12 0xC004u

/* Creation flags of buffers, matrices and images. */
#define ZVOP_SYNC_CPU_VALID 0x01u
#define ZVOP_SYNC_HW_VALID 0x02u
#define ZVOP_SYNC_HOST_MEMORY 0x04u
#define ZVOP_SYNC_NO_DIRTY_CACHE 0x08u
#define ZVOP_SYNC_AUTO_VALID 0x20u
#define ZVOP_SYNC_EDGE_CARE 0x40u

/* Colour spaces of the image interface. */
#define ZVOP_IVS_COLORSPACE_YUV420 0
#define ZVOP_IVS_COLORSPACE_Y 1
#define ZVOP_IVS_COLORSPACE_YUV420SP 2
#define ZVOP_IVS_COLORSPACE_YUV420SP_VU 3
#define ZVOP_IVS_COLORSPACE_RGB 4
#define ZVOP_IVS_COLORSPACE_RGBP 5
#define ZVOP_IVS_COLORSPACE_BGR 6
#define ZVOP_IVS_COLORSPACE_BGRP 7
#define ZVOP_IVS_COLORSPACE_NR 9
#define ZVOP_IVS_COLORSPACE_ARGB 101
#define ZVOP_IVS_COLORSPACE_RGBA 102
#define ZVOP_IVS_COLORSPACE_ABGR 103
#define ZVOP_IVS_COLORSPACE_BGRA 104

/* The plug-in's planar G, B, R pictures (the picture library names the other codes). */
#define ZVIVS_COLORSPACE_GBRP 74

/* Rectangle with inclusive corners. */
typedef struct {
    int32_t x;
    int32_t y;
} ZVOP_Point_t;

typedef struct {
    ZVOP_Point_t ul;
    ZVOP_Point_t lr;
} ZVOP_Rect_t;

#endif
