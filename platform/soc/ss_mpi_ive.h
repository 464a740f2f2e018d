/* Stand-in of the chip's IVE image engine, computed on the CPU. The engine reaches pixels
 * through physical addresses only (as the chip does); virtual addresses in the records are
 * ignored. Every operation finishes before it returns, so a query reports done (unless a test
 * makes it answer busy).
 * Our own declarations, written from what the plug-ins' SoC layer and IVE unit expect. */
#ifndef KV_PLATFORM_SOC_SS_MPI_IVE_H
#define KV_PLATFORM_SOC_SS_MPI_IVE_H

#include <stdint.h>

#include "platform/soc/ss_mpi_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the engine. */
#define OT_ERR_IVE_INVALID_DEVID ((int32_t)0xA01D8001)
#define OT_ERR_IVE_ILLEGAL_PARAM ((int32_t)0xA01D8003)
#define OT_ERR_IVE_NULL_PTR ((int32_t)0xA01D8006)
#define OT_ERR_IVE_NOT_SUPPORT ((int32_t)0xA01D8008)
#define OT_ERR_IVE_NOMEM ((int32_t)0xA01D800C)
#define OT_ERR_IVE_SYS_TIMEOUT ((int32_t)0xA01D8040)
#define OT_ERR_IVE_QUERY_TIMEOUT ((int32_t)0xA01D8041)

/* Image types (element layout of an image descriptor). */
typedef enum {
    OT_SVP_IMG_TYPE_U8C1 = 0,
    OT_SVP_IMG_TYPE_S8C1 = 1,
    OT_SVP_IMG_TYPE_YUV420SP = 2,
    OT_SVP_IMG_TYPE_YUV422SP = 3,
    OT_SVP_IMG_TYPE_YUV420P = 4,
    OT_SVP_IMG_TYPE_YUV422P = 5,
    OT_SVP_IMG_TYPE_S8C2_PACKAGE = 6,
    OT_SVP_IMG_TYPE_S8C2_PLANAR = 7,
    OT_SVP_IMG_TYPE_S16C1 = 8,
    OT_SVP_IMG_TYPE_U16C1 = 9,
    OT_SVP_IMG_TYPE_U8C3_PACKAGE = 10,
    OT_SVP_IMG_TYPE_U8C3_PLANAR = 11,
    OT_SVP_IMG_TYPE_S32C1 = 12,
    OT_SVP_IMG_TYPE_U32C1 = 13,
    OT_SVP_IMG_TYPE_S64C1 = 14,
    OT_SVP_IMG_TYPE_U64C1 = 15,
} ot_svp_img_type;

/* Image descriptor: strides are counted in elements. */
typedef struct {
    uint64_t phys_addr[3];
    uint64_t virt_addr[3];
    uint32_t stride[3];
    uint32_t width;
    uint32_t height;
    int32_t type; /* ot_svp_img_type */
} ot_svp_img;
typedef ot_svp_img ot_svp_src_img;
typedef ot_svp_img ot_svp_dst_img;

/* A plane of bytes (DMA). */
typedef struct {
    uint64_t phys_addr;
    uint64_t virt_addr;
    uint32_t stride; /* bytes */
    uint32_t width;  /* bytes */
    uint32_t height;
} ot_svp_data;
typedef ot_svp_data ot_svp_src_data;
typedef ot_svp_data ot_svp_dst_data;

typedef struct {
    uint64_t phys_addr;
    uint64_t virt_addr;
    uint32_t size;
} ot_svp_mem_info;
typedef ot_svp_mem_info ot_svp_src_mem_info;
typedef ot_svp_mem_info ot_svp_dst_mem_info;

typedef int32_t ot_ive_handle;

/* Engine limits shared by every operator. */
#define OT_IVE_MIN_SIZE 16u
#define OT_IVE_MAX_WIDTH 1920u
#define OT_IVE_MAX_HEIGHT 1080u

/* DMA: mode 0 copies the source plane to the destination plane. */
typedef struct {
    int32_t mode;
    uint64_t val;
    uint8_t hor_seg_size;
    uint8_t elem_size;
    uint8_t ver_seg_rows;
} ot_ive_dma_ctrl;
#define OT_IVE_DMA_MAX_SIZE 8192u
#define OT_IVE_DMA_MIN_WIDTH 32u

/* Weighted add: dst = (x*a + y*b + 32768) >> 16, saturated; x and y are 0.16 fixed point. */
typedef struct {
    uint16_t x;
    uint16_t y;
} ot_ive_add_ctrl;

/* Subtract: mode 0 absolute difference (U8 result), mode 1 (a - b) >> 1 (S8 result). */
typedef struct {
    int32_t mode;
} ot_ive_sub_ctrl;

/* Erode / dilate with a 5x5 mask (0 or 255 per byte) centred on the output pixel; pixels outside
 * the image do not take part. */
typedef struct {
    uint8_t mask[25];
} ot_ive_erode_ctrl;
typedef ot_ive_erode_ctrl ot_ive_dilate_ctrl;

/* Threshold modes (v = source value, L/H = low/high threshold):
 * 0 binary      v<=L ? min : max        4 ori_mid_max  v<=L ? v : v<=H ? mid : max
 * 1 trunc       v<=L ? v : max          5 min_mid_ori  v<=L ? min : v<=H ? mid : v
 * 2 to_minval   v<=L ? min : v          6 min_ori_max  v<=L ? min : v<=H ? v : max
 * 3 min_mid_max v<=L ? min : v<=H ? mid : max   7 ori_mid_ori  v<=L ? v : v<=H ? mid : v
 * "v" written to the destination is saturated to the destination's element type. */
typedef struct {
    int32_t mode;
    uint8_t low_thr;
    uint8_t high_thr;
    uint8_t min_val;
    uint8_t mid_val;
    uint8_t max_val;
} ot_ive_threshold_ctrl;
typedef struct {
    int32_t mode;
    uint16_t low_thr;
    uint16_t high_thr;
    uint8_t min_val;
    uint8_t mid_val;
    uint8_t max_val;
} ot_ive_threshold_u16_ctrl;
typedef struct {
    int32_t mode;
    int16_t low_thr;
    int16_t high_thr;
    int8_t min_val;
    int8_t mid_val;
    int8_t max_val;
} ot_ive_threshold_s16_ctrl;

/* 16-bit to 8-bit: t = v * numerator / denominator (truncating) + bias, saturated.
 * mode 0 S16->S8, 1 S16->U8 of |v|, 2 S16->U8 with bias, 3 U16->U8. numerator <= denominator. */
typedef struct {
    int32_t mode;
    uint16_t denominator;
    uint8_t numerator;
    int8_t bias;
} ot_ive_16bit_to_8bit_ctrl;

/* Magnitude and angle: gx = mask (x) src, gy = transposed mask (x) src (border replicated);
 * magnitude = |gx| + |gy| saturated to 16 bits, 0 below the threshold; angle (U8) =
 * atan2(gy, gx) in degrees over [0, 360) halved and rounded, 0..179 (0 where the magnitude is 0).
 */
typedef struct {
    int32_t out_ctrl; /* 0 magnitude, 1 magnitude and angle */
    uint16_t thr;
    int8_t mask[25];
} ot_ive_mag_and_ang_ctrl;

/* Connected components: regions below the area threshold are dropped; while more than 254
 * regions remain, the threshold grows by `step`. */
typedef struct {
    uint32_t area;
    uint16_t left;
    uint16_t right;
    uint16_t top;
    uint16_t bottom;
} ot_ive_region;
#define OT_IVE_MAX_REGION_NUM 254
typedef struct {
    uint16_t cur_area_thr;
    int8_t label_status; /* 0 all regions fit, -1 the threshold had to grow */
    uint8_t region_num;
    ot_ive_region region[OT_IVE_MAX_REGION_NUM];
} ot_ive_ccblob;
typedef struct {
    int32_t mode; /* 0 4-connected, 1 8-connected */
    uint16_t init_area_thr;
    uint16_t step;
} ot_ive_ccl_ctrl;

/* One-to-five Gaussians per pixel background model (see ss_mpi_ive_gmm2 in the source), 28 bytes
 * in the engine's control order. Fractions are 0.16 fixed point, variances 9.7. */
typedef struct {
    uint32_t life_update_factor_mode; /* 0 global, 1 the factor picture's high byte */
    uint32_t sns_factor_mode;         /* 0 global, 1 the factor picture's low byte */
    uint16_t glb_life_update_factor;  /* learning speed in 1/256 per frame (0 means 1) */
    uint16_t life_thr;                /* life a Gaussian needs to count as background */
    uint16_t freq_init_val;           /* frequency of a new Gaussian */
    uint16_t freq_redu_factor;        /* frequency kept per frame */
    uint16_t freq_add_factor;         /* frequency added when a Gaussian matches */
    uint16_t freq_thr;                /* frequency a Gaussian needs to count as background */
    uint16_t var_rate;                /* variance learning relative to the mean's, in 1/16 */
    uint16_t max_var;                 /* variance ceiling */
    uint16_t min_var;                 /* variance floor */
    uint8_t glb_sns_factor;           /* match distance: d^2 * 2 <= factor * variance (0 means 8) */
    uint8_t model_num;                /* Gaussians per pixel, 1..5 */
} ot_ive_gmm2_ctrl;
/* Model memory: width*height*model_num Gaussians of four 16-bit values {frequency, mean in 8.8,
 * variance in 9.7, life}. A zeroed model is an empty one: its first frame becomes background. */
#define OT_IVE_GMM2_MODEL_SIZE(w, h, k) ((uint32_t)(w) * (uint32_t)(h) * (uint32_t)(k)*8u)

/* Perspective transform of rois. Point pairs are u14.2 values {src x, src y, dst x, dst y};
 * source points are relative to the roi, destination points to the destination picture.
 * alg_mode 0 non-reflective similarity (2+ pairs), 1 similarity (3+), 2 affine (3+). Bilinear
 * sampling. */
typedef struct {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} ot_ive_rect_u32;
typedef struct {
    uint16_t src_x, src_y, dst_x, dst_y;
} ot_ive_persp_trans_point_pair;
typedef struct {
    int32_t alg_mode;
    uint32_t roi_num;
    uint16_t point_pair_num;
} ot_ive_persp_trans_ctrl;
#define OT_IVE_PERSP_MAX_ROI 64u

/* Resize (bilinear, pixel centres aligned) of up to 8 pictures; the assist memory is checked to
 * be present. Types: U8C1, YUV420SP, U8C3_PLANAR. */
typedef struct {
    int32_t mode;
    ot_svp_mem_info mem;
    uint16_t num;
} ot_ive_resize_ctrl;
#define OT_IVE_RESIZE_MAX_NUM 8u

KV_SOC_EXPORT int32_t ss_mpi_ive_dma(ot_ive_handle* handle, const ot_svp_src_data* src,
                                     const ot_svp_dst_data* dst, const ot_ive_dma_ctrl* ctrl,
                                     int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_and(ot_ive_handle* handle, const ot_svp_src_img* src1,
                                     const ot_svp_src_img* src2, const ot_svp_dst_img* dst,
                                     int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_or(ot_ive_handle* handle, const ot_svp_src_img* src1,
                                    const ot_svp_src_img* src2, const ot_svp_dst_img* dst,
                                    int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_xor(ot_ive_handle* handle, const ot_svp_src_img* src1,
                                     const ot_svp_src_img* src2, const ot_svp_dst_img* dst,
                                     int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_add(ot_ive_handle* handle, const ot_svp_src_img* src1,
                                     const ot_svp_src_img* src2, const ot_svp_dst_img* dst,
                                     const ot_ive_add_ctrl* ctrl, int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_sub(ot_ive_handle* handle, const ot_svp_src_img* src1,
                                     const ot_svp_src_img* src2, const ot_svp_dst_img* dst,
                                     const ot_ive_sub_ctrl* ctrl, int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_erode(ot_ive_handle* handle, const ot_svp_src_img* src,
                                       const ot_svp_dst_img* dst, const ot_ive_erode_ctrl* ctrl,
                                       int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_dilate(ot_ive_handle* handle, const ot_svp_src_img* src,
                                        const ot_svp_dst_img* dst, const ot_ive_dilate_ctrl* ctrl,
                                        int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_threshold(ot_ive_handle* handle, const ot_svp_src_img* src,
                                           const ot_svp_dst_img* dst,
                                           const ot_ive_threshold_ctrl* ctrl, int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_threshold_u16(ot_ive_handle* handle, const ot_svp_src_img* src,
                                               const ot_svp_dst_img* dst,
                                               const ot_ive_threshold_u16_ctrl* ctrl,
                                               int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_threshold_s16(ot_ive_handle* handle, const ot_svp_src_img* src,
                                               const ot_svp_dst_img* dst,
                                               const ot_ive_threshold_s16_ctrl* ctrl,
                                               int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_16bit_to_8bit(ot_ive_handle* handle, const ot_svp_src_img* src,
                                               const ot_svp_dst_img* dst,
                                               const ot_ive_16bit_to_8bit_ctrl* ctrl,
                                               int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_mag_and_ang(ot_ive_handle* handle, const ot_svp_src_img* src,
                                             const ot_svp_dst_img* mag, const ot_svp_dst_img* ang,
                                             const ot_ive_mag_and_ang_ctrl* ctrl, int32_t instant);
/* Labels in place: the source's pixels become region numbers (0 background). The blob memory
 * receives an ot_ive_ccblob. */
KV_SOC_EXPORT int32_t ss_mpi_ive_ccl(ot_ive_handle* handle, const ot_svp_img* src_dst,
                                     const ot_svp_dst_mem_info* blob, const ot_ive_ccl_ctrl* ctrl,
                                     int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_gmm2(ot_ive_handle* handle, const ot_svp_src_img* src,
                                      const ot_svp_src_img* factor, const ot_svp_dst_img* fg,
                                      const ot_svp_dst_img* bg,
                                      const ot_svp_dst_img* match_model_info,
                                      const ot_svp_mem_info* model, const ot_ive_gmm2_ctrl* ctrl,
                                      int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_persp_trans(ot_ive_handle* handle, const ot_svp_src_img* src,
                                             const ot_ive_rect_u32 roi[],
                                             const ot_svp_src_mem_info point_pair[],
                                             const ot_svp_dst_img dst[],
                                             const ot_ive_persp_trans_ctrl* ctrl, int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_resize(ot_ive_handle* handle, const ot_svp_src_img src[],
                                        const ot_svp_dst_img dst[], const ot_ive_resize_ctrl* ctrl,
                                        int32_t instant);
KV_SOC_EXPORT int32_t ss_mpi_ive_query(ot_ive_handle handle, int32_t* is_finish, int32_t is_block);

/* Test hook: the next `count` queries answer OT_ERR_IVE_QUERY_TIMEOUT (an engine still busy when
 * the blocking query gives up), the later ones report done again. */
KV_SOC_EXPORT void kv_ive_busy_next_queries(uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
