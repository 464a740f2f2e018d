// The face algorithm plug-in's contract as the face workflows drive it: the entry points, the
// create record, the handle's slots (those before byte 520 are the common interface of the VDS
// contract and take the block address + 8; the others take the block address), the callbacks'
// records and the face attributes of a result object. Results, objects and pictures are the VDS
// contract's records (plugins/common/zvivs_vds_api.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Create record (1024 bytes): GetCap fills it, the caller sets these fields. */
typedef struct {
    uint32_t byte_size; /* 1024 */
    uint32_t reserved0;
    int32_t max_image_width;  /* 8 */
    int32_t max_image_height; /* 12 */
    int32_t max_channel_nr;   /* 16 */
    uint8_t reserved1[652];
    int32_t schedule_mode; /* 672 */
    uint32_t func_flags;   /* 676 */
    uint8_t reserved2[48];
    int32_t maxObjNum;    /* 728 */
    int32_t mallocSize;   /* 732 */
    int32_t feature_type; /* 736 */
    uint8_t reserved3[284];
} zvivs_face_caps_t;

/* Exception report and its registration (slot 152). */
typedef struct {
    int32_t pid;
    int32_t tid;
    int32_t algId;
    uint32_t reserved;
    const char* name; /* may be null */
    uint32_t runningMs;
    uint32_t reserved1;
} zvivs_face_except_t;
typedef int32_t (*zvivs_face_except_fn)(void* user, const zvivs_face_except_t* info);
typedef struct {
    void* fn; /* zvivs_face_except_fn */
    void* user;
    int32_t periodMs;  /* 1000 */
    int32_t timeoutMs; /* 1000 */
} zvivs_face_debug_reg_t;

/* Custom snapshot callback: the plug-in asks, per tracked face and frame, what to do. */
#define ZVIVS_FACE_SP_TRACK 0x1u
#define ZVIVS_FACE_SP_BEST 0x2u
#define ZVIVS_FACE_SP_SNAP 0x4u
#define ZVIVS_FACE_SP_LEAVE 0x8u
typedef struct {
    uint8_t reserved0[16];
    uint32_t obj_id; /* 16 */
    uint32_t reserved1;
    int32_t action; /* 24: 1 appear, 2 update, 3 leave, 4 update without a new quality */
    uint8_t reserved2[12];
    int32_t pitch;    /* 40 */
    int32_t yaw;      /* 44 */
    int32_t roll;     /* 48 */
    int32_t quality;  /* 52 */
    int32_t liveness; /* 56 */
    uint8_t reserved3[8];
    int32_t word68; /* 68 */
    uint8_t reserved4[56];
} zvivs_face_sp_obj_t;
typedef struct {
    uint8_t reserved0[8];
    uint32_t obj_id;     /* 8 */
    int32_t bestQuality; /* 12 */
    int32_t frames;      /* 16 */
    int32_t snapNum;     /* 20 */
    int32_t stop;        /* 24 */
    int32_t word28;      /* 28 */
    int32_t liveness;    /* 32 */
    uint32_t reserved1;
    int32_t pitch; /* 40 */
    int32_t yaw;   /* 44 */
    int32_t roll;  /* 48 */
    uint8_t reserved2[12];
} zvivs_face_sp_ctx_t;
/* ctx may be null (no track yet); mask null: the face's track is gone. */
typedef int32_t (*zvivs_face_sp_fn)(void* user, const zvivs_face_sp_obj_t* obj,
                                    zvivs_face_sp_ctx_t* ctx, uint32_t* mask);

typedef struct zvivs_face_handle zvivs_face_handle_t;
typedef int32_t (*zvivs_face_done_fn)(void* user);
typedef int32_t (*zvivs_face_release_fn)(void* user, zvivs_pic_v2_t** images, int32_t count);

struct zvivs_face_handle {
    void* obj; /* 0 */
    zvivs_common_interface_t
        common; /* 8: UpdateVideoInfo 8, SetParamConsole 48, UpdateAlgorithmInfo
                   72, Destroy 112, Debug 144, RegisterExceptionCb 152
                   (ZVIVS_Debug_RegCb), GetVersion 160 */
    int32_t (*RegProcessDoneCallBack)(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb);  /* 520 */
    int32_t (*RegReleaseFrameCallBack)(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb); /* 528 */
    int32_t (*ProcessImageMulti)(zvivs_face_handle_t* h, int32_t* count, zvivs_pic_v2_t** images,
                                 void* reserved); /* 536 */
    void* slot544;
    int32_t (*ReleaseResults)(zvivs_face_handle_t* h, int32_t count,
                              zvivs_vds_result_t** results); /* 552 */
    void* slot560;
    int32_t (*RegCustomSPCallBack)(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb); /* 568 */
    /* 576: in, *nums the room of the caller's array; out, the number taken; *done 1 when every
     * finished result was taken. */
    int32_t (*GetResultsV2)(zvivs_face_handle_t* h, int32_t* nums, zvivs_vds_result_t** results,
                            int32_t* done);
    void* slot584[43];
};

/* Video information of UpdateVideoInfo. */
typedef struct {
    int32_t width, height, stride, channel, color_space, uv_stride;
    uint8_t reserved0[12];
    int32_t rate; /* 36 */
    uint8_t reserved1[24];
} zvivs_face_video_t;

/* ---- face attributes of a result object -------------------------------------------------- */
#define ZVIVS_FACE_ATTR_FEATURE 44
#define ZVIVS_FACE_ATTR_QBIC 46
#define ZVIVS_FACE_ATTR_SNAP 47
#define ZVIVS_FACE_ATTR_DETECT 49
#define ZVIVS_FACE_ATTR_PROPS 50
#define ZVIVS_FACE_ATTR_POSE 67
#define ZVIVS_FACE_ATTR_QUALITY 71
#define ZVIVS_FACE_ATTR_FQS 103
#define ZVIVS_FACE_FEATURE_LEN 1024

typedef struct {
    uint32_t face_id;
    uint32_t db_id;
    float similarity; /* 0..1 */
    uint8_t reserved[52];
} zvivs_face_match_t;
typedef struct {
    uint8_t reserved0[8];
    zvivs_face_match_t* matches; /* 8 */
    int32_t match_nr;            /* 16 */
    uint8_t reserved1[12];
} zvivs_face_qbic_result_t;
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;                /* 46 */
    zvivs_face_qbic_result_t* result; /* 8 */
    uint8_t reserved[112];
} zvivs_face_attr_qbic_t;
typedef struct {
    uint32_t byte_size;
    uint32_t attrType; /* 49 */
    int32_t word8;     /* 8 */
    int32_t state;     /* 12: 1 appear, 2 update, 3 leave, 0 none */
    uint8_t reserved0[12];
    int32_t align;      /* 28 */
    int32_t confidence; /* 32: percent */
    uint8_t reserved1[92];
} zvivs_face_attr_detect_t;
typedef struct {
    uint32_t byte_size;
    uint32_t attrType; /* 50 */
    int32_t valid;     /* 8 */
    uint8_t reserved0[24];
    int32_t glasses; /* 36 */
    uint8_t reserved1[4];
    int32_t age; /* 44 */
    uint8_t reserved2[4];
    int32_t gender; /* 52: 1, 0 */
    uint8_t reserved3[12];
    int32_t expression; /* 68 */
    uint8_t reserved4[4];
    int32_t mask; /* 76 */
    uint8_t reserved5[8];
    int32_t score; /* 88 */
    uint8_t reserved6[4];
    int32_t beard; /* 96 */
    uint8_t reserved7[4];
    int32_t eye; /* 104 */
    uint8_t reserved8[4];
    int32_t mouth; /* 112 */
    uint8_t reserved9[20];
    int32_t colour; /* 136 */
    uint8_t reserved10[16];
    int32_t kind;       /* 156: 32 a de-duplication report */
    int32_t status;     /* 160 */
    uint32_t repFaceId; /* 164 */
    uint8_t reserved11[8];
    float repSim;         /* 176 */
    int32_t derepCount;   /* 180 */
    uint8_t recogSuccess; /* 184 */
    uint8_t reserved12[7];
} zvivs_face_attr_props_t;
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;        /* 67 */
    int32_t pitch, yaw, roll; /* 8 */
    uint8_t reserved[108];
} zvivs_face_attr_pose_t;
/* The quality report (103): only logged by the workflows. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;                                                              /* 103 */
    float clarity, saturation;                                                      /* 8, 12 */
    int32_t completeness, illumination;                                             /* 16, 20 */
    float leftEye, rightEye, nose, mouth, leftCheek, rightCheek, chinContour, brow; /* 24..52 */
    uint8_t reserved[72];
} zvivs_face_attr_fqs_t;
typedef struct {
    uint32_t byte_size;
    uint32_t attrType; /* 71 */
    int32_t quality;   /* 8 */
    uint8_t byte12;    /* 12 */
    uint8_t reserved0[3];
    float pitch, yaw, roll; /* 16 */
    uint8_t reserved1[4];
    int32_t confidence;  /* 32 */
    int32_t landmark_nr; /* 36 */
    float* landmarks;    /* 40: x, y pairs in the 0..1023 space */
    uint8_t reserved2[80];
} zvivs_face_attr_quality_t;

/* ---- entry points ------------------------------------------------------------------------ */
typedef int32_t (*ZVIVS_FACE_InitFn)(void); /* reads the environment's "IVS_CFG_FILE" */
typedef int32_t (*ZVIVS_FACE_GetCapFn)(zvivs_face_caps_t* caps);
typedef int32_t (*ZVIVS_FACE_CreateHandleFn)(zvivs_face_handle_t** handle, zvivs_face_caps_t* caps,
                                             void* reserved);
typedef int32_t (*ZVIVS_FACE_DeinitFn)(void);

#if defined(__cplusplus)
#define ZVIVS_FACE_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_FACE_ASSERT(c, m) _Static_assert(c, m)
#endif
ZVIVS_FACE_ASSERT(sizeof(zvivs_face_caps_t) == 1024, "face caps");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_caps_t, schedule_mode) == 672, "face caps 672");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_caps_t, maxObjNum) == 728, "face caps 728");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_handle_t, RegProcessDoneCallBack) == 520, "face 520");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_handle_t, ProcessImageMulti) == 536, "face 536");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_handle_t, ReleaseResults) == 552, "face 552");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_handle_t, RegCustomSPCallBack) == 568, "face 568");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_handle_t, GetResultsV2) == 576, "face 576");
ZVIVS_FACE_ASSERT(sizeof(zvivs_face_handle_t) == sizeof(ivs_handle_t), "face handle");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_sp_obj_t, word68) == 68, "sp obj 68");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_sp_ctx_t, roll) == 48, "sp ctx 48");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_video_t, rate) == 36, "video 36");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_attr_detect_t, confidence) == 32, "attr 49");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_attr_props_t, colour) == 136, "attr 50 136");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_attr_props_t, repSim) == 176, "attr 50 176");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_attr_props_t, recogSuccess) == 184, "attr 50 184");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_attr_quality_t, landmarks) == 40, "attr 71");
ZVIVS_FACE_ASSERT(offsetof(zvivs_face_qbic_result_t, match_nr) == 16, "qbic");

#ifdef __cplusplus
}
#endif
