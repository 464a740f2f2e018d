/* Stand-in of the chip's VGS scaling engine: jobs of scale tasks, run on the CPU (bilinear) when
 * the job ends. Our own declarations, written from what the plug-ins' SoC layer expects. */
#ifndef KV_PLATFORM_SOC_SS_MPI_VGS_H
#define KV_PLATFORM_SOC_SS_MPI_VGS_H

#include <stdint.h>

#include "platform/soc/ss_mpi_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OT_ERR_VGS_INVALID_HANDLE ((int32_t)0xA0248002)
#define OT_ERR_VGS_ILLEGAL_PARAM ((int32_t)0xA0248003)
#define OT_ERR_VGS_NULL_PTR ((int32_t)0xA0248006)
#define OT_ERR_VGS_NOT_SUPPORT ((int32_t)0xA0248008)
#define OT_ERR_VGS_BUSY ((int32_t)0xA0248012)

#define OT_PIXEL_FORMAT_YVU_SEMIPLANAR_420 34 /* NV21: luma plane, interleaved V/U plane */
#define OT_PIXEL_FORMAT_YUV_400 48            /* luma only */
#define OT_VIDEO_FIELD_FRAME 4
#define OT_VGS_SCALE_COEF_NORM 0
#define OT_VGS_MAX_TASKS_PER_JOB 200

typedef int32_t ot_vgs_handle;

typedef struct {
    uint32_t width;
    uint32_t height;
    int32_t field;
    int32_t pixel_format;
    int32_t video_format;
    int32_t compress_mode;
    uint32_t stride[3];
    uint64_t phys_addr[3];
    uint64_t virt_addr[3];
    uint32_t time_ref;
    uint64_t pts;
} ot_video_frame;

typedef struct {
    ot_video_frame video_frame;
    uint32_t pool_id;
    int32_t mod_id;
} ot_video_frame_info;

typedef struct {
    ot_video_frame_info img_in;
    ot_video_frame_info img_out;
    uint64_t private_data[4];
    uint32_t reserved;
} ot_vgs_task_attr;

KV_SOC_EXPORT int32_t ss_mpi_vgs_begin_job(ot_vgs_handle* handle);
/* Checks the task and queues it; the pixels move when the job ends. */
KV_SOC_EXPORT int32_t ss_mpi_vgs_add_scale_task(ot_vgs_handle handle, const ot_vgs_task_attr* task,
                                                int32_t scale_coef_mode);
KV_SOC_EXPORT int32_t ss_mpi_vgs_end_job(ot_vgs_handle handle);
KV_SOC_EXPORT int32_t ss_mpi_vgs_cancel_job(ot_vgs_handle handle);

/* For tests: jobs open now, and makes the next `count` task adds fail. */
KV_SOC_EXPORT uint32_t kv_vgs_open_jobs(void);
KV_SOC_EXPORT void kv_vgs_fail_next_adds(uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
