/* The picture record of the plug-in function interface, as far as the image layer reads and writes
 * it. */
#ifndef KV_PLUGIN_DATA_ZVIVS_PIC_IMG_H
#define KV_PLUGIN_DATA_ZVIVS_PIC_IMG_H

#include <stdint.h>

typedef struct {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t channel;
    int32_t color_space;
    int32_t chroma_stride;
    uint64_t reserved0[2];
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

typedef struct zvvis_pic_v2_tag {
    zvivs_pic_info_t image_info;
    zvivs_pic_vir_addr_t buffer_addr1;
    zvivs_pic_phy_addr_t buffer_addr2;
    uint64_t reserved1[2];
} zvvis_pic_v2_tag;

#endif
