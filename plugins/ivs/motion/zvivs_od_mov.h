/* Object merging of the intrusion/behaviour plug-in ("od_mov"): frame by frame, the objects a
 * detector found, the motion-detection result of the same frame and the detector's raw feature
 * layers become one merged object list in the detector's object-record format. The routine set of
 * an instance comes from its scene record: the fusion of detections and motion, the simple motion
 * tracker, or a plain copy.
 *
 * Calling order: ZV_OD_MOV_Init once; ZV_OD_MOV_Control(NULL, 8, reg) for the console command;
 * per channel ZV_OD_MOV_Create, ZV_OD_MOV_Process per frame (batch count 1) and ZV_OD_MOV_Control
 * between frames, ZV_OD_MOV_Destroy; ZV_OD_MOV_DeInit last.
 *
 * An instance is one block taken at create; nothing is allocated per frame and nothing is locked.
 * Results are 0 or negative codes: -1 general, -2 invalid argument or failed step, -7 sensitivity
 * step, -15 destroy without memory. */
#ifndef KV_IVS_MOTION_ZVIVS_OD_MOV_H
#define KV_IVS_MOTION_ZVIVS_OD_MOV_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/zoo/zvivs_od_feature.h"
#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commands of object merging (besides 5, 7, 8, 14, 21 and 31). */
#define ZVIVS_OD_CMD_SET_THRESH 1028
#define ZVIVS_OD_CMD_GET_FG 1032
#define ZVIVS_OD_CMD_GET_FGBG_SIZE 1035
#define ZVIVS_OD_CMD_GET_FGBG_DATA 1036

/* Function codes of ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION. */
#define ZVIVS_OD_SOLU_FUNC_ANYTHING 2
#define ZVIVS_OD_SOLU_FUNC_SCAN 5

#define ZVIVS_OD_FG_BG_INFO_TYPE 3
#define ZVIVS_OD_OBJ_RECORD_BYTES 128

/* Creation record (176 bytes). */
typedef struct {
    int32_t size; /* 176; not checked */
    int32_t reserved0;
    int32_t reserved1;
    int32_t reserved2;
    uint64_t reserved3;                             /* 16 */
    uint64_t reserved4;                             /* 24 */
    const zvivs_platform_config_t* platform_config; /* 32 */
    int32_t sensitivity; /* 40: 0..100, the clamped value is written back */
    int32_t memsize;     /* 44: written by create */
    void* ext_mem;       /* 48: must be null */
    int32_t reserved5[3];
    int32_t reserved6;
    const zvivs_alg_scene_info_t* scene; /* 72 */
    int32_t max_rect_num;                /* 80: 0 or less gives 100 */
    uint8_t reserved7[92];
} zvivs_od_mov_create_prm_t;

/* Object record (128 bytes). Every copy moves the named fields and leaves the rest. */
typedef struct {
    uint32_t size; /* 128 */
    uint32_t reserved0;
    int16_t ulx; /* 8: the box in picture pixels */
    int16_t uly;
    int16_t lrx;
    int16_t lry;
    int32_t type;      /* 16: class code */
    float conf;        /* 20: 0..1 */
    int32_t word24;    /* 24: passed through */
    int32_t bold_type; /* 28: main class; 0 and 0x10000 mean none */
    int32_t cellId;    /* 32 */
    int32_t layerId;   /* 36 */
    int32_t anchorId;  /* 40 */
    int32_t detmode;   /* 44: 0 or 2 detector, 1 feature search or motion */
    int32_t reserved1[2];
    int32_t sub_type;   /* 56 */
    int32_t carried[2]; /* 60: carried through by the fusion */
    uint8_t reserved2[60];
} zvivs_od_obj_info_v2_t;

/* Object list (128 bytes) over the caller's records. */
typedef struct {
    uint32_t size; /* 128 */
    int32_t count;
    zvivs_od_obj_info_v2_t* objs; /* 8 */
    uint8_t reserved[112];
} zvivs_od_frame_result_v2_t;

/* Object record of the older list (80 bytes). */
typedef struct {
    int16_t ulx;
    int16_t uly;
    int16_t lrx;
    int16_t lry;
    uint32_t reserved0;
    float conf; /* 12 */
    uint32_t reserved1;
    int32_t bold_type; /* 20 */
    int32_t cellId;
    int32_t layerId;
    int32_t anchorId;
    int32_t detmode;
    int32_t sub_type;   /* 40 */
    int32_t carried[2]; /* 44 */
    uint8_t reserved2[28];
} zvivs_od_obj_info_t;

#define ZVIVS_OD_RESULT_V1_MAX 100

typedef struct {
    int32_t count;
    zvivs_od_obj_info_t objs[ZVIVS_OD_RESULT_V1_MAX];
} zvivs_od_frame_result_t;

/* Foreground/background metadata (type 3; also filled by command 1036). */
typedef struct {
    int32_t reserved0;
    int32_t type; /* 3 */
    int32_t height;
    int32_t width;
    int32_t valid;             /* 16 */
    int32_t md_det_num;        /* 20 */
    int32_t md_track_num;      /* 24 */
    int32_t data_len;          /* 28: width x height */
    uint8_t* fg_image;         /* 32 */
    uint8_t* bg_image;         /* 40 */
    zvivs_md_rect_t* md_det;   /* 48: motion-picture pixels */
    zvivs_md_rect_t* md_track; /* 56 */
    int32_t invalid_flag;      /* 64 */
    uint8_t reserved1[60];
} zvivs_od_fg_bg_info_t;

/* Input record of one frame (128 bytes). */
typedef struct {
    uint32_t size; /* 128 */
    uint32_t reserved0;
    zvivs_pic_v2_t* pic;                /* 8 */
    zvivs_od_feature_t* pfeature;       /* 16: det_layer_num records */
    zvivs_od_frame_result_v2_t* result; /* 24: the detections */
    void** metadata;                    /* 32: the first entry may be a zvivs_od_fg_bg_info_t */
    int32_t metadata_num;               /* 40 */
    int32_t det_layer_num;              /* 44 */
    uint8_t reserved1[80];
} zvivs_od_mov_input_t;

/* Parameter of command 31: the fourth word is the function code, the fifth its value. */
typedef struct {
    uint32_t words[3];
    int32_t func;  /* 12 */
    int32_t value; /* 16 */
    uint8_t reserved[108];
} zvivs_od_solu_func_t;

/* Parameter of command 1032: the size lands in the first two words, the mask in `dst`. */
typedef struct {
    int32_t width;
    int32_t height;
    uint8_t reserved0[32];
    uint8_t* dst; /* 40: the sixth pointer word */
    uint8_t reserved1[80];
} zvivs_od_fg_copy_t;

int ZV_OD_MOV_Init(void);
int ZV_OD_MOV_DeInit(void);
int ZV_OD_MOV_Create(void** handle, zvivs_od_mov_create_prm_t* prm);
int ZV_OD_MOV_Process(void* handle, zvivs_od_mov_input_t* input, zvivs_od_frame_result_v2_t* output,
                      int32_t batch);
int ZV_OD_MOV_Control(void* handle, int32_t cmd, void* param);
int ZV_OD_MOV_Destroy(void* handle);

#ifdef __cplusplus
}
#define KV_OD_MOV_ASSERT(c, m) static_assert(c, m)
#else
#define KV_OD_MOV_ASSERT(c, m) _Static_assert(c, m)
#endif

KV_OD_MOV_ASSERT(sizeof(zvivs_od_mov_create_prm_t) == 176, "creation record is 176 bytes");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, platform_config) == 32, "platform at 32");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, sensitivity) == 40, "sensitivity at 40");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, memsize) == 44, "memsize at 44");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, ext_mem) == 48, "external memory at 48");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, scene) == 72, "scene at 72");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_create_prm_t, max_rect_num) == 80, "count at 80");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_obj_info_v2_t) == 128, "object record is 128 bytes");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_v2_t, ulx) == 8, "box at 8");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_v2_t, conf) == 20, "confidence at 20");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_v2_t, bold_type) == 28, "type at 28");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_v2_t, detmode) == 44, "mode at 44");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_v2_t, sub_type) == 56, "sub type at 56");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_frame_result_v2_t) == 128, "object list is 128 bytes");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_obj_info_t) == 80, "older object record is 80 bytes");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_obj_info_t, bold_type) == 20, "older type at 20");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_frame_result_t) == 8004, "older object list is 8004 bytes");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_fg_bg_info_t) == 128, "metadata is 128 bytes");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_fg_bg_info_t, fg_image) == 32, "foreground at 32");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_fg_bg_info_t, bg_image) == 40, "background at 40");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_fg_bg_info_t, invalid_flag) == 64, "invalid flag at 64");
KV_OD_MOV_ASSERT(sizeof(zvivs_od_mov_input_t) == 128, "input record is 128 bytes");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_mov_input_t, metadata_num) == 40, "metadata count at 40");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_solu_func_t, func) == 12, "function code at 12");
KV_OD_MOV_ASSERT(offsetof(zvivs_od_fg_copy_t, dst) == 40, "destination at 40");

#undef KV_OD_MOV_ASSERT

#endif
