/* Records between the business layer and the link objects of the IVS plug-in: the control record
 * that carries commands to a link object, the platform configuration embedded in every create
 * record, the create records of the detector (algorithm 4), tracker (5), detection with motion (6),
 * motion detection (7) and behaviour (8) link objects, and the results they leave in a meta buffer
 * (types 61, 62, 81, 56). The records the business layer itself defines (platform configuration,
 * picture message, region filter, algorithm-common record) are in plugins/ivs/api/zvivs_ids_records.h.
 * The business layer fills the create records just before the container
 * call that carries them; a link object copies what it keeps. Offsets named here are fixed; the
 * link objects own the meaning of the fields they alone read. */
#ifndef ZVIVS_SDK_ALG_RECORDS_H
#define ZVIVS_SDK_ALG_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/api/zvivs_ids_records.h"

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

/* ---- detector (algorithm 4, "alg_od_cnn") ---------------------------------------------------- */
typedef struct {
    uint32_t multi_image_type; /* 0: one handle for image_type; bits 0..3: a handle per type */
    int32_t image_type;
    int32_t day_night;
    int32_t scene_type; /* 12 */
    const char* model_path; /* 16 */
    uint64_t word24;
    zvivs_platform_config_t platform; /* 32 */
    int32_t sensitivity;              /* 144 */
    uint8_t reserved0[12];
    int32_t channel_batch;  /* 160 */
    int32_t pic_num;        /* 164: pictures per channel, 0 = 16 */
    int32_t max_det_num;    /* 168 */
    int32_t min_width;      /* 172 */
    int32_t min_height;     /* 176 */
    int32_t coarse_class;   /* 180 */
    int32_t conf_threshold; /* 184: percent */
    uint8_t reserved1[4];
    int32_t keep_filtered; /* 192 */
    uint8_t reserved2[12];
    int32_t use_scene;     /* 208 */
    int32_t scene_func;    /* 212 */
    int32_t scene_subfunc; /* 216 */
    uint8_t pic_ext;       /* 220 */
    uint8_t reserved3[3];
    int32_t skip_frames; /* 224 */
    char name[32];       /* 228: written by Create */
    int32_t sub_scene;   /* 260 */
    int32_t cams_per_channel; /* 264 */
    int32_t instance_seg;     /* 268 */
    uint8_t reserved4[4];
    int32_t arena;            /* 276 */
    int32_t frame_rule;       /* 280: per-frame rules switch */
    int32_t frame_rule_source; /* 284: image-source code */
} zvivs_od_ivs_cnn_create_t;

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
    int32_t word256;     /* 11264 */
    uint8_t reserved3[4];
    int32_t scene_type;  /* 11272 */
    int32_t scene_func;  /* 11276 */
    uint8_t reserved4[52];
    int32_t scene_subfunc; /* 11332 */
    int32_t sub_scene;     /* 11336 */
    uint8_t reserved5[180];
    void* arena; /* 11520 */
} zvivs_od_result_t;

/* Segmentation container of a detection (kind 5), its items laid out as attribute 141. */
typedef struct {
    uint32_t byte_size;
    int32_t kind; /* 4: 5 */
    void* items[10]; /* 8 */
    int32_t item_nr; /* 88 */
    uint8_t reserved[36];
} zvivs_od_seg_t;

/* ---- tracker (algorithm 5, "alg_ot_cnn") ----------------------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type; /* 8 */
    int32_t sensitivity; /* 12 */
    zvivs_platform_config_t platform; /* 16 */
    int32_t max_active_trk_obj_num;   /* 128 */
    int32_t batch_size;               /* 132: set to 1 */
    int32_t max_det_obj_num;          /* 136 */
    int32_t max_trk_obj_num;          /* 140 */
    int32_t max_trajectory_num;       /* 144 */
    int32_t result_depth;             /* 148 */
    int32_t alg_type;                 /* 152 */
    int32_t max_channel_nr;           /* 156 */
    void* bridge_block;               /* 160: written by Create */
    uint8_t camera[36];               /* 168: the camera's image description, first 36 bytes */
    uint8_t reserved0[4];
    char name[32];                    /* 208: written by Create */
    int32_t use_scene;                /* 240 */
    int32_t scene_func;               /* 244 */
    int32_t scene_subfunc;            /* 248 */
    uint8_t reserved1[4];
    const char* model;                /* 256 */
    uint8_t reserved2[56];
} zvivs_ot_ivs_cnn_create_t;

/* One tracked object (1032 bytes). The tracker's own 256-byte object lies at 24 (the behaviour
 * engine reads it from there); the bridge clears the block before use and keeps its four arrays. */
typedef struct {
    int32_t id;    /* 0 */
    uint8_t reserved0[4];
    int32_t state; /* 8 */
    uint8_t reserved1[12];
    uint8_t reserved2[4];  /* 24: the tracker's object starts here */
    int32_t trk_id;        /* 28 */
    int32_t trk_state;     /* 32: 1, 2, 3 (left), 4 (ended) */
    int16_t rect[4];       /* 36: pixels */
    int32_t type;          /* 44: algorithm type */
    int32_t sub_type;      /* 48 */
    uint8_t reserved3[8];
    int32_t traj_len;      /* 60 */
    int16_t (*obj_center)[2];    /* 64 */
    int32_t (*obj_size)[2];      /* 72 */
    int32_t* createByOt;         /* 80 */
    int32_t* obj_motion_status;  /* 88 */
    uint8_t reserved4[48];
    int16_t box[4];              /* 144 */
    uint8_t reserved5[40];
    int32_t word192;             /* 192 */
    float trk_conf;              /* 196 */
    uint8_t reserved6[80];
    float conf;                  /* 280 */
    uint8_t reserved7[40];
    int32_t out_region;          /* 324 */
    int32_t fit_size;            /* 328 */
    int8_t light;                /* 332: the picture's light byte and the byte after it */
    int8_t lens;
    uint8_t reserved8[698];
} zvivs_ot_result_t;

/* Tracker output, meta-buffer type 62 (16 bytes). */
typedef struct {
    int32_t frame_id;
    uint32_t obj_nr;
    zvivs_ot_result_t** objs; /* 8 */
} zvivs_ot_results_t;

/* ---- detection with motion (algorithm 6, "alg_od_mov") --------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type;  /* 8 */
    int32_t sensitivity; /* 12 */
    const char* model_path; /* 16 */
    uint8_t reserved0[8];
    zvivs_platform_config_t platform; /* 32 */
    int32_t max_channel_nr;           /* 144 */
    int32_t use_scene;                /* 148 */
    int32_t scene_func;               /* 152 */
    int32_t scene_subfunc;            /* 156 */
    int32_t multiplier;               /* 160 */
    int32_t result_depth;             /* 164 */
    int32_t max_obj_num;              /* 168 */
    int32_t conf_threshold;           /* 172: percent; objects of motion alone have 0 */
    uint8_t reserved1[24];
    char name[32];           /* 200: written by Create */
    uint8_t fused_input;     /* 232 */
    uint8_t reserved2[3];
    int32_t gen_fgbg_data;   /* 236 */
    int32_t paired[3];       /* 240: 1, 8 and 16 together: paired-image mode */
    uint8_t trans_data[64];  /* 252: the host's transfer-data registration */
    uint8_t reserved3[4];
    int32_t skip_type0;      /* 320 */
    uint8_t reserved4[4];
} zvivs_od_cnn_mov_create_t;

/* Detection-and-motion output, meta-buffer type 81 (10536 bytes). */
typedef struct {
    int32_t obj_nr;
    uint8_t reserved0[4];
    zvivs_od_obj_t objs[ZVIVS_OD_RESULT_OBJ_MAX]; /* 8 */
    uint8_t motion[128];                          /* 10408 */
} zvivs_od_mov_result_t;

/* ---- motion detection (algorithm 7, "alg_md") ------------------------------------------------ */
typedef struct {
    int32_t alg_type;
    int32_t image_type;
    int32_t max_obj_num;
    int32_t max_channel_nr;
    int32_t use_scene;     /* 16 */
    int32_t scene_func;    /* 20 */
    int32_t scene_subfunc; /* 24 */
    int32_t pic_num;       /* 28 */
    zvivs_platform_config_t platform; /* 32 */
    uint8_t reserved[16];
} zvivs_md_create_t;

/* ---- behaviour engine (algorithm 8, "alg_Article") ------------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type;     /* 8 */
    int32_t sub_scene;      /* 12 */
    const char* model_path; /* 16 */
    zvivs_video_info_t* video; /* 24 */
    zvivs_platform_config_t platform; /* 32 */
    int32_t gpu_id;                   /* 144 */
    int32_t alert_obj_policy;         /* 148 */
    int32_t filter_take_left;         /* 152 */
    int32_t mount_angle;              /* 156 */
    int32_t max_channel_nr;           /* 160 */
    int32_t use_scene;                /* 164 */
    int32_t scene_subfunc;            /* 168 */
    int32_t source_code;              /* 172 */
    int32_t* scene;                   /* 176: {value, 0, 1} of the heat map */
    uint8_t reserved0[8];
    int32_t heatmap;   /* 192 */
    uint8_t reserved1[4];
    void* bridge_block; /* 200: written by Create */
    uint8_t reserved2[8];
    int32_t mode;       /* 216: the solution's scene function */
    uint8_t reserved3[4];
    void* mem;          /* 224: written by Create */
    uint8_t reserved4[16];
    int32_t max_alert_nr;   /* 248 */
    int32_t max_rule_nr;    /* 252 */
    int32_t det_capacity;   /* 256 */
    int32_t trk_capacity;   /* 260 */
    int32_t objs_per_alert; /* 264 */
    uint8_t reserved5[8];
    int32_t attr_types[5];  /* 276 */
    uint8_t reserved6[4];
    int32_t result_depth;   /* 300 */
    uint8_t reserved7[4];
    int32_t attr_feature_disabled; /* 308 */
    int32_t tag3;                  /* 312 */
    int32_t tag4;                  /* 316 */
    uint8_t reserved8[112];
    int32_t obj_info;  /* 432 */
    uint8_t reserved9[4];
} zvivs_tba_create_t;

/* Behaviour-engine output, meta-buffer type 56 (1096 bytes). Alerts are laid out as the public
 * alert record (zvivs_alert_info_t), objects as the public object (zvivs_pub_obj_info_t), both in
 * the relative space. */
typedef struct {
    int32_t frame_id;
    int32_t alert_nr; /* 4 */
    void* alerts;     /* 8: alerts-per-frame records of 312 bytes */
    void* heatmap;    /* 16: 128-byte header: width at 8, height at 12, map pointer at 16 */
    int32_t ext_obj_nr; /* 24 */
    uint8_t reserved0[4];
    void* obj_ptr[128]; /* 32 */
    int32_t obj_info_nr; /* 1056 */
    uint8_t reserved1[4];
    void* obj_info;           /* 1064: 216-byte objects */
    int32_t* obj_inout_region; /* 1072 */
    int32_t* obj_fitSize;      /* 1080 */
    int32_t* obj_inoutRegion;  /* 1088 */
} zvivs_tba_frame_result_t;

#ifdef __cplusplus
}
#define ZVIVS_ALG_REC_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_ALG_REC_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_sdk_alg_od_control_t) == 32, "control record is 32 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_sdk_alg_od_control_t, param) == 16, "control 16");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_sdk_alg_od_control_t, type) == 24, "control 24");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_ivs_cnn_create_t) == 288, "detector create record is 288 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, platform) == 32, "od 32");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, sensitivity) == 144, "od 144");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, channel_batch) == 160, "od 160");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, conf_threshold) == 184, "od 184");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, keep_filtered) == 192, "od 192");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, use_scene) == 208, "od 208");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, pic_ext) == 220, "od 220");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, name) == 228, "od 228");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, sub_scene) == 260, "od 260");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, arena) == 276, "od 276");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_ivs_cnn_create_t, frame_rule_source) == 284, "od 284");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_obj_t) == 104, "detection is 104 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_obj_t, det_mode) == 40, "detection 40");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_obj_t, sub_type) == 48, "detection 48");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_obj_t, seg) == 88, "detection 88");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_result_t) == 11528, "detector result is 11528 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_result_t, obj_nr) == 840, "od result 840");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_result_t, objs) == 848, "od result 848");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_result_t, image_type) == 11248, "od result 11248");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_result_t, scene_subfunc) == 11332, "od result 11332");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_result_t, arena) == 11520, "od result 11520");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_seg_t) == 128, "segmentation container is 128 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_seg_t, item_nr) == 88, "segmentation 88");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_ot_ivs_cnn_create_t) == 320, "tracker create record is 320 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, max_active_trk_obj_num) == 128, "ot 128");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, max_det_obj_num) == 136, "ot 136");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, result_depth) == 148, "ot 148");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, bridge_block) == 160, "ot 160");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, name) == 208, "ot 208");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, model) == 256, "ot 256");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_ot_result_t) == 1032, "tracked object is 1032 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, trk_id) == 28, "track 28");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, rect) == 36, "track 36");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, type) == 44, "track 44");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, traj_len) == 60, "track 60");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, obj_center) == 64, "track 64");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, obj_motion_status) == 88, "track 88");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, box) == 144, "track 144");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, trk_conf) == 196, "track 196");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, conf) == 280, "track 280");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, out_region) == 324, "track 324");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_result_t, fit_size) == 328, "track 328");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_ot_results_t) == 16, "tracker output is 16 bytes");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_cnn_mov_create_t) == 328, "motion-merge create record is 328 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, multiplier) == 160, "mov 160");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, max_obj_num) == 168, "mov 168");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, name) == 200, "mov 200");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, fused_input) == 232, "mov 232");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, gen_fgbg_data) == 236, "mov 236");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, paired) == 240, "mov 240");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, skip_type0) == 320, "mov 320");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_mov_result_t) == 10536, "motion-merge result is 10536 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_mov_result_t, motion) == 10408, "mov result 10408");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_md_create_t) == 160, "motion create record is 160 bytes");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_tba_create_t) == 440, "behaviour create record is 440 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, heatmap) == 192, "tba 192");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, bridge_block) == 200, "tba 200");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, mode) == 216, "tba 216");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, mem) == 224, "tba 224");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, max_alert_nr) == 248, "tba 248");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, objs_per_alert) == 264, "tba 264");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, attr_types) == 276, "tba 276");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, result_depth) == 300, "tba 300");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, attr_feature_disabled) == 308, "tba 308");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_create_t, obj_info) == 432, "tba 432");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_tba_frame_result_t) == 1096, "behaviour result is 1096 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_ptr) == 32, "tba result 32");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_info_nr) == 1056, "tba result 1056");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_tba_frame_result_t, obj_inoutRegion) == 1088, "tba result 1088");

#undef ZVIVS_ALG_REC_ASSERT

#endif
