/* Records between the business layer and the link objects of the IVS plug-in: the control record
 * that carries commands to a link object, the platform configuration embedded in every create
 * record, the create records of the detector (algorithm 4), tracker (5), detection with motion (6),
 * motion detection (7) and behaviour (8) link objects, and the results they leave in a meta buffer
 * (types 61, 62, 81, 56). The records the business layer itself defines (platform configuration,
 * picture message, region filter, algorithm-common record) are in
 * plugins/ivs/api/zvivs_ids_records.h. The business layer fills the create records just before the
 * container call that carries them; a link object copies what it keeps. Offsets named here are
 * fixed; the link objects own the meaning of the fields they alone read. */
#ifndef ZVIVS_SDK_ALG_RECORDS_H
#define ZVIVS_SDK_ALG_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/links/zvivs_ids_records.h"
#include "plugins/ivs/links/zvivs_sdk_alg_results.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- detector (algorithm 4, "alg_od_cnn") ---------------------------------------------------- */
typedef struct {
    uint32_t multi_image_type; /* 0: one handle for image_type; bits 0..3: a handle per type */
    int32_t image_type;
    int32_t day_night;
    int32_t scene_type;     /* 12 */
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
    int32_t skip_frames;      /* 224 */
    char name[32];            /* 228: written by Create */
    int32_t sub_scene;        /* 260 */
    int32_t cams_per_channel; /* 264 */
    int32_t instance_seg;     /* 268 */
    uint8_t reserved4[4];
    int32_t arena;             /* 276 */
    int32_t frame_rule;        /* 280: per-frame rules switch */
    int32_t frame_rule_source; /* 284: image-source code */
} zvivs_od_ivs_cnn_create_t;

/* ---- tracker (algorithm 5, "alg_ot_cnn") ----------------------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type;               /* 8 */
    int32_t sensitivity;              /* 12 */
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
    char name[32];         /* 208: written by Create */
    int32_t use_scene;     /* 240 */
    int32_t scene_func;    /* 244 */
    int32_t scene_subfunc; /* 248 */
    uint8_t reserved1[4];
    const char* model; /* 256 */
    uint8_t reserved2[56];
} zvivs_ot_ivs_cnn_create_t;

/* ---- detection with motion (algorithm 6, "alg_od_mov") --------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type;     /* 8 */
    int32_t sensitivity;    /* 12 */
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
    char name[32];       /* 200: written by Create */
    uint8_t fused_input; /* 232 */
    uint8_t reserved2[3];
    int32_t gen_fgbg_data;  /* 236 */
    int32_t paired[3];      /* 240: 1, 8 and 16 together: paired-image mode */
    uint8_t trans_data[64]; /* 252: the host's transfer-data registration */
    uint8_t reserved3[4];
    int32_t skip_type0; /* 320 */
    uint8_t reserved4[4];
} zvivs_od_cnn_mov_create_t;

/* ---- motion detection (algorithm 7, "alg_md") ------------------------------------------------ */
/* 328 bytes, one record from the builder to the library (the motion link keeps one handle, so
 * word 0 is no image-type mask here but the method the bridge passes on); the motion bridge
 * fills the foreground description (120) and the foreground/background policy (252) from the
 * library's answers, and the module sizes its result pictures from them. */
typedef struct {
    int32_t alg_type;                 /* 0: md.algType, the library's method */
    zvivs_platform_config_t platform; /* 4 */
    int32_t reserved116;
    int32_t fg_width;  /* 120: foreground description (128 bytes), filled by Create */
    int32_t fg_height; /* 124 */
    uint8_t fg_desc_rest[120];
    int32_t max_obj_num;    /* 248: motion boxes per result */
    int32_t fgbg_policy;    /* 252: bit 0 foreground, bit 1 background; filled by Create */
    int32_t use_scene;      /* 256 */
    int32_t scene_func;     /* 260 */
    int32_t scene_subfunc;  /* 264 */
    int32_t image_type;     /* 268 */
    int32_t pic_num;        /* 272: result records, 0 = 16 */
    char name[28];          /* 276: "md_%d", written by Create */
    int32_t max_channel_nr; /* 304 */
    int32_t skip_frames;    /* 308 */
    uint64_t word312;       /* 312: passed to the library */
    uint8_t reserved[8];
} zvivs_md_create_t;

/* ---- behaviour engine (algorithm 8, "alg_Article") ------------------------------------------- */
typedef struct {
    uint32_t multi_image_type;
    int32_t image_type;
    int32_t scene_type;               /* 8 */
    int32_t sub_scene;                /* 12 */
    const char* model_path;           /* 16 */
    zvivs_video_info_t* video;        /* 24 */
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
    int32_t heatmap; /* 192 */
    uint8_t reserved1[4];
    void* bridge_block; /* 200: written by Create */
    uint8_t reserved2[8];
    int32_t mode; /* 216: the solution's scene function */
    uint8_t reserved3[4];
    void* mem; /* 224: written by Create */
    uint8_t reserved4[16];
    int32_t max_alert_nr;   /* 248 */
    int32_t max_rule_nr;    /* 252 */
    int32_t det_capacity;   /* 256 */
    int32_t trk_capacity;   /* 260 */
    int32_t objs_per_alert; /* 264 */
    uint8_t reserved5[8];
    int32_t attr_types[5]; /* 276 */
    uint8_t reserved6[4];
    int32_t result_depth; /* 300 */
    uint8_t reserved7[4];
    int32_t attr_feature_disabled; /* 308 */
    int32_t tag3;                  /* 312 */
    int32_t tag4;                  /* 316 */
    uint8_t reserved8[112];
    int32_t obj_info; /* 432 */
    uint8_t reserved9[4];
} zvivs_tba_create_t;

#ifdef __cplusplus
}
#define ZVIVS_ALG_REC_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_ALG_REC_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_ivs_cnn_create_t) == 288,
                     "detector create record is 288 bytes");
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
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_ot_ivs_cnn_create_t) == 320,
                     "tracker create record is 320 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, max_active_trk_obj_num) == 128, "ot 128");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, max_det_obj_num) == 136, "ot 136");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, result_depth) == 148, "ot 148");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, bridge_block) == 160, "ot 160");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, name) == 208, "ot 208");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_ot_ivs_cnn_create_t, model) == 256, "ot 256");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_od_cnn_mov_create_t) == 328,
                     "motion-merge create record is 328 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, multiplier) == 160, "mov 160");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, max_obj_num) == 168, "mov 168");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, name) == 200, "mov 200");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, fused_input) == 232, "mov 232");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, gen_fgbg_data) == 236, "mov 236");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, paired) == 240, "mov 240");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_od_cnn_mov_create_t, skip_type0) == 320, "mov 320");
ZVIVS_ALG_REC_ASSERT(sizeof(zvivs_md_create_t) == 328, "motion create record is 328 bytes");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, alg_type) == 0, "md 0");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, platform) == 4, "md 4");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, fg_width) == 120, "md 120");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, max_obj_num) == 248, "md 248");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, use_scene) == 256, "md 256");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, image_type) == 268, "md 268");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, max_channel_nr) == 304, "md 304");
ZVIVS_ALG_REC_ASSERT(offsetof(zvivs_md_create_t, word312) == 312, "md 312");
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

#undef ZVIVS_ALG_REC_ASSERT

#endif
