/* The plug-in's picture record and the records that every picture routine shares: the 104-byte
 * picture, its rectangle, the colour-space ids of the colour-format table and the 128-byte image
 * processing parameters. Header only: it is the picture record of the plug-in contract
 * (zvivs_vds_api.h), and the plug-ins' SoC layer, data model and picture library describe their
 * pictures with the same record. */
#ifndef KV_SHARED_VDS_ZVIVS_PIC_H
#define KV_SHARED_VDS_ZVIVS_PIC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour-space ids of the picture record (rows of the colour-format table). */
#define ZVIVS_COLORSPACE_I420 0
#define ZVIVS_COLORSPACE_I422 1
#define ZVIVS_COLORSPACE_GRAY 3
#define ZVIVS_COLORSPACE_I444 7
#define ZVIVS_COLORSPACE_RGB24 8
#define ZVIVS_COLORSPACE_NV12 12
#define ZVIVS_COLORSPACE_ARGB 14 /* "rgb32": alpha first */
#define ZVIVS_COLORSPACE_NV21 15
#define ZVIVS_COLORSPACE_RGB24P 16
#define ZVIVS_COLORSPACE_BGR24 17
#define ZVIVS_COLORSPACE_BGR24P 18
#define ZVIVS_COLORSPACE_YUYV 20
#define ZVIVS_COLORSPACE_RGBA 21
#define ZVIVS_COLORSPACE_ABGR 22
#define ZVIVS_COLORSPACE_BGRA 23
/* The two 16-bit layouts the operator framework's image constructors produce. */
#define ZVIVS_COLORSPACE_GRAY16 25
#define ZVIVS_COLORSPACE_GRAY16X2 26
/* Ids at or above this are not colour spaces of this library. */
#define ZVIVS_COLORSPACE_LIMIT 190

typedef struct {
    int32_t width;
    int32_t height;
    int32_t stride;  /* bytes between rows of plane 0 */
    int32_t channel; /* channel count of the colour space; set by the set-up routines */
    uint32_t color_space;
    int32_t uv_stride; /* bytes between rows of a chroma plane */
    int32_t camera_id;
    int32_t reserved;
    int16_t start_x; /* the picture's top-left pixel inside its planes */
    int16_t start_y;
    int32_t index; /* frame index */
} zvivs_pic_info_t;

typedef struct {
    void* addr1;
    void* addr2;
    void* addr3;
} zvivs_pic_vir_addr_t;

typedef struct {
    uintptr_t addr1;
    uintptr_t addr2;
    uintptr_t addr3;
} zvivs_pic_phy_addr_t;

typedef struct zvivs_pic_tag {
    zvivs_pic_info_t image_info;
    zvivs_pic_vir_addr_t buffer_addr1; /* CPU addresses of planes 0, 1, 2 */
    zvivs_pic_phy_addr_t buffer_addr2; /* hardware addresses of the same planes */
    uint32_t timestamp_low;
    uint32_t timestamp_high;
    int32_t* priv; /* non-null (value 1) when the pixel memory belongs to the caller */
} zvivs_pic_t;

typedef struct zvivs_point_tag {
    int16_t x;
    int16_t y;
} zvivs_point_tag;

/* Both corners lie inside the rectangle. */
typedef struct zvivs_rect_tag {
    zvivs_point_tag ul;
    zvivs_point_tag lr;
} zvivs_rect_tag;

/* Resize modes of zvivs_csc_param_t. */
#define ZVIVS_RESIZE_MODE_BILINEAR 0
#define ZVIVS_RESIZE_MODE_AREA 1

/* Image-processing parameters shared by resize, convert and CNN input preparation (128 bytes). */
typedef struct zvivs_csc_param_tag {
    int32_t size;     /* 128 */
    int32_t csc_mode; /* 0, 1 BT.601 limited; 2 JPEG full range; 3 BT.709 full range */
    int32_t is_cvt_first;
    int32_t is_fixed_scale; /* 0 stretch; 1 keep ratio, centred; 2 centred, bottom; else top-left */
    uint32_t fill_color;    /* byte 0 Y or R, byte 1 U or G, byte 2 V or B */
    int32_t resize_mode;
    uint8_t reserved[104];
} zvivs_csc_param_t;

#ifdef __cplusplus
}
#define KV_ZVIVS_PIC_ASSERT(c, m) static_assert(c, m)
#else
#define KV_ZVIVS_PIC_ASSERT(c, m) _Static_assert(c, m)
#endif

KV_ZVIVS_PIC_ASSERT(sizeof(zvivs_pic_info_t) == 40, "picture information is 40 bytes");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_info_t, start_x) == 32, "start point at byte 32");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_info_t, index) == 36, "index at byte 36");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_t, buffer_addr1) == 40, "CPU planes at byte 40");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_t, buffer_addr2) == 64, "hardware planes at byte 64");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_t, timestamp_low) == 88, "time stamp at byte 88");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_pic_t, priv) == 96, "ownership flag at byte 96");
KV_ZVIVS_PIC_ASSERT(sizeof(zvivs_pic_t) == 104, "picture record is 104 bytes");
KV_ZVIVS_PIC_ASSERT(sizeof(zvivs_rect_tag) == 8, "rectangle is 8 bytes");
KV_ZVIVS_PIC_ASSERT(sizeof(zvivs_csc_param_t) == 128, "image-processing parameters are 128 bytes");
KV_ZVIVS_PIC_ASSERT(offsetof(zvivs_csc_param_t, resize_mode) == 20, "resize mode at byte 20");

#undef KV_ZVIVS_PIC_ASSERT

#endif
