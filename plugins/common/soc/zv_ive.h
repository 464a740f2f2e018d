/* The plug-in's wrappers of the chip's IVE image engine and VGS scaler. Images are plain arrays
 * (addresses, strides, sizes) or plug-in picture records; every wrapper checks its limits and
 * descriptors, submits one engine task per picture and waits once, on the last. */
#ifndef ZV_IVE_H
#define ZV_IVE_H

#include <stdint.h>

#include "platform/soc/ss_mpi_ive.h"
#include "plugins/common/imgproc/zvivs_pic.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_IVE_QUERY_TIMEOUT ((int32_t)0xA01D8041)

/* A size, element type, kernel or anchor that the engine cannot serve; other failures are
 * ZVIVS_SDK_FAIL. */
#define ZV_IVE_UNSUPPORTED (-2)

/* Colour spaces of the picture record used here. */
#define ZV_CS_GRAY 3
#define ZV_CS_NV12 12
#define ZV_CS_NV21 15
#define ZV_CS_RGBP 16
#define ZV_CS_BGRP 18

typedef struct {
    uint64_t src_pa;
    uint64_t src_va;
    uint64_t dst_pa;
    uint64_t dst_va;
    uint32_t src_stride; /* bytes; 0 stands for the width */
    uint32_t dst_stride;
    uint32_t width; /* bytes */
    uint32_t height;
} ZV_DMA_TASK;

#define ZV_DMA_MAX_TASKS 200
#define ZV_IMAGE_COPY_MAX_TASKS 47
#define ZV_IMAGE_COPY_FLUSH_AT 44

typedef struct {
    uint64_t phys_addr;
    uint64_t virt_addr;
    uint32_t size;
} ZV_MEM_INFO;

typedef struct {
    uint64_t virt_addr;
    uint64_t phys_addr;
    uint32_t size;
} ZV_POINT_MEM_INFO;

/* Threshold parameters of the operator framework. Element-type codes: 0 8-bit unsigned,
 * 2 16-bit unsigned, 3 16-bit signed. */
typedef struct {
    int32_t mode;
    float thresh_high;
    float thresh_low;
    float min_value;
    float mid_value;
    float max_value;
    int32_t src_type;
    int32_t dst_type;
} ZV_THRESH_PARAM;

/* One connected-component entry (32 bytes). */
typedef struct {
    int32_t label;
    uint16_t left;
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
    uint32_t area;
    uint8_t reserved[16];
} ZV_CCL_LABEL_INFO;

typedef struct {
    int16_t ul_x, ul_y, lr_x, lr_y; /* both corners inclusive */
} ZV_RECT16;

typedef struct {
    float src_x, src_y, dst_x, dst_y;
} ZV_POINT_PAIR_F;

/* The background model's parameters are the operator framework's 28-byte GMM2 control record. */
struct zvivs_alg_utils_gmm2_ive_param_tag;

int IveImageCheck(const ot_svp_img* images, int count, int minW, int maxW, int minH, int maxH,
                  int addrAlign, int sizeAlign, const char* name, int line);
int dmaCopy(ZV_DMA_TASK* tasks, int count);
int ImageCopyIVE(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count);

int and_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width,
                   int32_t* height);
int or_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                  void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width, int32_t* height);
int xor_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width,
                   int32_t* height);
int add_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width, int32_t* height,
                   uint16_t x, uint16_t y);
int sub_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int srcType, int count, int32_t* width,
                   int32_t* height, int mode);
int ErodeDilateIVECap(int width, int height, int pixType, int startX, int startY, int kernelW,
                      int kernelH);
int erode_dilate_ive_interf(void** sv, uint64_t* sp, int32_t* ss, void** dv, uint64_t* dp,
                            int32_t* ds, int count, int32_t* width, int32_t* height,
                            const uint8_t* kernel, int startX, int startY, int kernelW, int kernelH,
                            int dilate);
int thresh_binary_core_ive_interf(void** srcV, void** dstV, uint64_t* srcP, uint64_t* dstP,
                                  int32_t* srcW, int32_t* srcH, int32_t* srcS, int32_t* dstW,
                                  int32_t* dstH, int32_t* dstS, int count,
                                  const ZV_THRESH_PARAM* param);
int dataconvert_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* dst, int mode,
                           uint16_t denominator, uint8_t numerator, int8_t bias);
int magandang_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* mag, const zvivs_pic_t* ang,
                         int outMode, uint16_t thr, const int8_t mask[25]);

int ccl_ive_interf(void* va, uint64_t pa, int stride, int connectivity, uint16_t step,
                   uint16_t initArea, void* dst0, void* dst1, int width, int height,
                   ZV_CCL_LABEL_INFO* out, int* capCount, const ZV_MEM_INFO* blob);
int gmm2_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* factor, const zvivs_pic_t* fg,
                    const zvivs_pic_t* bg, const zvivs_pic_t* matchModel, const ZV_MEM_INFO* model,
                    const struct zvivs_alg_utils_gmm2_ive_param_tag* param);
int persp_trans_ive_interf(const zvivs_pic_t* src, const ZV_RECT16* rects, int roiNum, int pairNum,
                           const zvivs_pic_t* dst, int srcNum, const ZV_POINT_PAIR_F* pairs,
                           int algMode, const ZV_POINT_MEM_INFO* pointMem);
int resize_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count,
                      const ZV_MEM_INFO* assist, int mode);
uint32_t get_ive_assist_buf_size(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count);

/* VGS scaling of up to 32 NV21 or gray pairs in one job. */
#define ZV_VGS_MAX_PAIRS 32
int ImageResizeVGS(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count);
void check_pics(const zvivs_pic_t* pic, const char* label);
int Get_MPP_SDK_KO_Version(void);

#ifdef __cplusplus
}
#endif

#endif
