/* What the link objects of the IVS plug-in leave in a meta buffer and the control record that
 * carries commands to them: the detector's result (type 61), the tracker's (62), the
 * detection-with-motion result (81) and the behaviour engine's frame result (56). Kept apart from
 * the create records (zvivs_sdk_alg_records.h) so that the bridges, which also see their library's
 * own records, can read them. Offsets named here are fixed. */
#ifndef ZVIVS_SDK_ALG_RESULTS_H
#define ZVIVS_SDK_ALG_RESULTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control record of a link command (ConfigChannel entries, Config command 6). */
#define ZVIVS_SDK_ALG_CTRL_CONFIG (0)
#define ZVIVS_SDK_ALG_CTRL_FLUSH (1)
#define ZVIVS_SDK_ALG_CTRL_SOLU_FUNC (5)
#define ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB (6)

typedef struct zvivs_sdk_alg_od_control_s {
    uint32_t byte_size; /* 24, 32, 12 or 0; no link checks it */
    uint32_t kind;      /* ZVIVS_SDK_ALG_CTRL_* */
    uint32_t cmd;       /* the algorithm's command; for a flush the camera id */
    uint32_t reserved0;
    void* param;   /* 16 */
    uint32_t type; /* 24: behaviour-engine sub-command */
    uint32_t reserved1;
} zvivs_sdk_alg_od_control_t;

/* One detection (104 bytes). */
typedef struct {
    uint32_t zero;
    uint32_t id;     /* 4: running index within the frame */
    int16_t rect[4]; /* 8: pixels */
    int32_t type;    /* 16: algorithm type */
    float conf;      /* 20: 0..1 */
    int32_t word24[4];
    int32_t det_mode;    /* 40 */
    int32_t region_flag; /* 44: 1 rejected by the region filter but kept */
    int32_t sub_type;    /* 48 */
    int32_t word52;
    int32_t word56;
    uint8_t reserved0[28];
    void* seg; /* 88: instance-segmentation container or null */
    uint8_t reserved1[8];
} zvivs_od_obj_t;

#define ZVIVS_OD_RESULT_OBJ_MAX (100)

/* Detector output, meta-buffer type 61 (11528 bytes). */
typedef struct {
    int32_t feat_layer_nr;
    uint8_t reserved0[4];
    uint8_t feat_layers[8][104]; /* 8 */
    int32_t obj_nr;              /* 840 */
    uint8_t reserved1[4];
    zvivs_od_obj_t objs[ZVIVS_OD_RESULT_OBJ_MAX]; /* 848 */
    int32_t image_type;                           /* 11248 */
    uint8_t reserved2[12];
    int32_t word256; /* 11264 */
    uint8_t reserved3[4];
    int32_t scene_type; /* 11272 */
    int32_t scene_func; /* 11276 */
    uint8_t reserved4[52];
    int32_t scene_subfunc; /* 11332 */
    int32_t sub_scene;     /* 11336 */
    uint8_t reserved5[180];
    void* arena; /* 11520 */
} zvivs_od_result_t;

/* Segmentation container of a detection (kind 5), its items laid out as attribute 141. */
typedef struct {
    uint32_t byte_size;
    int32_t kind;    /* 4: 5 */
    void* items[10]; /* 8 */
    int32_t item_nr; /* 88 */
    uint8_t reserved[36];
} zvivs_od_seg_t;

/* One tracked object (1032 bytes). The tracker's own 256-byte object lies at 24 (the behaviour
 * engine reads it from there); the bridge clears the block before use and keeps its four arrays. */
typedef struct {
    int32_t id; /* 0 */
    uint8_t reserved0[4];
    int32_t state; /* 8 */
    uint8_t reserved1[12];
    uint8_t reserved2[4]; /* 24: the tracker's object starts here */
    int32_t trk_id;       /* 28 */
    int32_t trk_state;    /* 32: 1, 2, 3 (left), 4 (ended) */
    int16_t rect[4];      /* 36: pixels */
    int32_t type;         /* 44: algorithm type */
    int32_t sub_type;     /* 48 */
    uint8_t reserved3[8];
    int32_t traj_len;           /* 60 */
    int16_t (*obj_center)[2];   /* 64 */
    int32_t (*obj_size)[2];     /* 72 */
    int32_t* createByOt;        /* 80 */
    int32_t* obj_motion_status; /* 88 */
    uint8_t reserved4[48];
    int16_t box[4]; /* 144 */
    uint8_t reserved5[40];
    int32_t word192; /* 192 */
    float trk_conf;  /* 196 */
    uint8_t reserved6[80];
    float conf; /* 280 */
    uint8_t reserved7[40];
    int32_t out_region; /* 324 */
    int32_t fit_size;   /* 328 */
    int8_t light;       /* 332: the picture's light byte and the byte after it */
    int8_t lens;
    uint8_t reserved8[698];
} zvivs_ot_result_t;

/* Tracker output, meta-buffer type 62 (16 bytes). */
typedef struct {
    int32_t frame_id;
    uint32_t obj_nr;
    zvivs_ot_result_t** objs; /* 8 */
} zvivs_ot_results_t;

/* Detection-and-motion output, meta-buffer type 81 (10536 bytes). */
typedef struct {
    int32_t obj_nr;
    uint8_t reserved0[4];
    zvivs_od_obj_t objs[ZVIVS_OD_RESULT_OBJ_MAX]; /* 8 */
    uint8_t motion[128];                          /* 10408 */
} zvivs_od_mov_result_t;

/* Behaviour-engine output, meta-buffer type 56 (1096 bytes). Alerts are laid out as the public
 * alert record (zvivs_alert_info_t), objects as the public object (zvivs_pub_obj_info_t), both in
 * the relative space. */
typedef struct {
    int32_t frame_id;
    int32_t alert_nr;   /* 4 */
    void* alerts;       /* 8: alerts-per-frame records of 312 bytes */
    void* heatmap;      /* 16: 128-byte header: width at 8, height at 12, map pointer at 16 */
    int32_t ext_obj_nr; /* 24 */
    uint8_t reserved0[4];
    void* obj_ptr[128];  /* 32 */
    int32_t obj_info_nr; /* 1056 */
    uint8_t reserved1[4];
    void* obj_info;            /* 1064: 216-byte objects */
    int32_t* obj_inout_region; /* 1072 */
    int32_t* obj_fitSize;      /* 1080 */
    int32_t* obj_inoutRegion;  /* 1088 */
} zvivs_tba_frame_result_t;

#ifdef __cplusplus
}
#define ZVIVS_ALG_RES_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_ALG_RES_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_sdk_alg_od_control_t) == 32, "control record is 32 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_sdk_alg_od_control_t, param) == 16, "control 16");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_sdk_alg_od_control_t, type) == 24, "control 24");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_od_obj_t) == 104, "detection is 104 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_obj_t, det_mode) == 40, "detection 40");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_obj_t, sub_type) == 48, "detection 48");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_obj_t, seg) == 88, "detection 88");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_od_result_t) == 11528, "detector result is 11528 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_result_t, obj_nr) == 840, "od result 840");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_result_t, objs) == 848, "od result 848");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_result_t, image_type) == 11248, "od result 11248");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_result_t, scene_subfunc) == 11332, "od result 11332");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_result_t, arena) == 11520, "od result 11520");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_od_seg_t) == 128, "segmentation container is 128 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_seg_t, item_nr) == 88, "segmentation 88");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_ot_result_t) == 1032, "tracked object is 1032 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, trk_id) == 28, "track 28");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, rect) == 36, "track 36");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, type) == 44, "track 44");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, traj_len) == 60, "track 60");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, obj_center) == 64, "track 64");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, obj_motion_status) == 88, "track 88");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, box) == 144, "track 144");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, trk_conf) == 196, "track 196");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, conf) == 280, "track 280");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, out_region) == 324, "track 324");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_ot_result_t, fit_size) == 328, "track 328");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_ot_results_t) == 16, "tracker output is 16 bytes");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_od_mov_result_t) == 10536, "motion-merge result is 10536 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_od_mov_result_t, motion) == 10408, "mov result 10408");
ZVIVS_ALG_RES_ASSERT(sizeof(zvivs_tba_frame_result_t) == 1096, "behaviour result is 1096 bytes");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_ptr) == 32, "tba result 32");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_info_nr) == 1056, "tba result 1056");
ZVIVS_ALG_RES_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_inoutRegion) == 1088,
                     "tba result 1088");

#undef ZVIVS_ALG_RES_ASSERT

#endif
