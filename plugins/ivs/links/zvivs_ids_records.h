/* Records the IVS plug-in's business layer builds for the link objects: the platform configuration
 * embedded in every create record, the video record of a camera, what a frame carries through the
 * meta buffer (picture message, type 1, with its extension; region filter, type 55;
 * algorithm-common record, type 131, with its rule configuration and radar record), and the create
 * records of the algorithms this build carries no link object for. */
#ifndef ZVIVS_IDS_RECORDS_H
#define ZVIVS_IDS_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Platform configuration handed to every algorithm (112 bytes): six engine settings after the
 * initialised flag; defaults 1, 0 (DSP core), 1 (VGS on), 0, 1 (IVE on), 1. */
typedef struct {
    uint32_t byte_size;     /* 112 */
    uint32_t platform_type; /* 75 */
    uint32_t zero;
    int32_t batch_size; /* 12 */
    uint8_t reserved0[16];
    uint32_t inited; /* 32 */
    int32_t setting[6];
    uint8_t reserved1[52];
} zvivs_platform_config_t;

/* Video record of a camera (64 bytes): the image description's first eight words, its start point,
 * its frame rate and its word at 36. */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t word12;
    int32_t color_space;
    int32_t word20;
    int32_t camera_id;
    int32_t word28;
    int16_t start_x; /* 32 */
    int16_t start_y;
    int32_t fps;    /* 36 */
    int32_t word40; /* the description's word at 36 */
    int32_t reserved[5];
} zvivs_video_info_t;

/* ---- what a frame carries ------------------------------------------------------------------ */
/* The frame extension: the compact picture's and the copy's extension pointers address it. */
typedef struct {
    uint64_t word0;
    void* arena; /* the frame's scratch arena, or null */
} zvivs_ids_frame_ext_t;

/* Picture message (meta-buffer type 1): the compact picture, the host picture's copy (type 63). */
typedef struct {
    zvivs_pic_v1_t v1;
    zvivs_pic_v2_t v2;         /* 104 */
    zvivs_ids_frame_ext_t ext; /* 640 */
} zvivs_ids_pic_msg_t;

/* Polygon list (1244 bytes): at most 10 polygons of at most 30 points. */
#define ZVIVS_IDS_POLYGON_MAX (10)
#define ZVIVS_IDS_POLYGON_POINT_MAX (30)

typedef struct {
    int16_t x;
    int16_t y;
} zvivs_ids_point_t;

typedef struct {
    int32_t point_nr;
    zvivs_ids_point_t points[ZVIVS_IDS_POLYGON_POINT_MAX];
} zvivs_ids_polygon_t;

typedef struct {
    int32_t polygon_nr;
    zvivs_ids_polygon_t polygons[ZVIVS_IDS_POLYGON_MAX];
} zvivs_ids_area_list_t;

/* Region filter of a frame (meta-buffer type 55), the form the region test reads: detect areas
 * include, mask areas exclude. A row's lists belong to the record and survive a reset. */
#define ZVIVS_IDS_REGION_ROWS (6)

typedef struct {
    uint32_t value;
    uint32_t reserved0;
    zvivs_ids_area_list_t* detect; /* 8 */
    zvivs_ids_area_list_t* mask;   /* 16 */
    int32_t camera_id;             /* 24 */
    uint32_t reserved1;
    uint8_t* sub;        /* 32: sub-record {8-byte buffer pointer, 4-byte buffer pointer} */
    int32_t filter_type; /* 40: public object type, 0 every type */
    uint32_t reserved2;
    zvivs_ids_area_list_t* list3; /* 48 */
    zvivs_ids_area_list_t* list4; /* 56 */
    uint8_t reserved3[64];
} zvivs_ids_region_row_t;

typedef struct {
    int32_t camera_id; /* -1: a free cache row */
    int32_t row_nr;    /* 0..6 */
    zvivs_ids_region_row_t rows[ZVIVS_IDS_REGION_ROWS];
} zvivs_ids_region_filter_t;

/* The host's region filter as the frame's arena copy keeps it (128 bytes). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t value;
    zvivs_ids_area_list_t* detect; /* 8 */
    zvivs_ids_area_list_t* mask;   /* 16 */
    int32_t camera_id;             /* 24 */
    uint8_t reserved0[12];
    int32_t filter_type; /* 40 */
    uint8_t reserved1[84];
} zvivs_ids_region_copy_t;

/* Rule configuration of a frame (byte size 128). */
typedef struct {
    uint32_t byte_size;      /* 128 */
    uint32_t value;          /* the rule set's word at 4 */
    zvivs_rule_cfg_t* rules; /* 8 */
    int32_t rule_nr;         /* 16 */
    uint8_t reserved[108];
} zvivs_ids_rule_frame_t;

/* Radar record (16404 bytes). */
#define ZVIVS_IDS_RADAR_OBJ_MAX (128)

typedef struct {
    uint32_t byte_size; /* 16404 */
    uint32_t reserved;
    uint32_t source_value;                      /* 8 */
    uint32_t list_value;                        /* 12 */
    uint32_t obj_nr;                            /* 16 */
    uint8_t objs[ZVIVS_IDS_RADAR_OBJ_MAX][128]; /* 20 */
} zvivs_ids_radar_t;

/* Algorithm-common record (meta-buffer type 131). */
typedef struct {
    int32_t type; /* 8 picture input, else 4 */
    uint32_t reserved0;
    zvivs_ids_radar_t* radar;        /* 8 */
    zvivs_ids_rule_frame_t* rules;   /* 16 */
    int32_t ext_flag;                /* 24 */
    int32_t ext[3];                  /* 28 */
    zvivs_ids_region_copy_t* region; /* 40: in the frame's arena */
} zvivs_ids_alg_comm_t;

/* Host tracking input of a frame (meta-buffer type 62), laid out as the tracker's output. */
typedef struct {
    int32_t frame_id;
    uint32_t obj_nr;
    void** objs; /* zvivs_ot_result_t pointers */
} zvivs_ids_in_ot_t;

/* ---- create records of the algorithms without a link object in this build ------------------- */
/* OD and OD_TEXT (384 bytes). */
typedef struct {
    int32_t scene_type;
    int32_t scene_type2;
    int32_t sub_scene;
    int32_t image_type;
    int32_t sensitivity;
    int32_t scene_func;
    int32_t scene_subfunc;
    int32_t word1;
    const char* model_path;  /* 32 */
    const char* model_path2; /* 40 */
    int32_t min_width, min_height, alg_type_valid, func_type, alg_type, use_feat, conf_threshold,
        fd_fill_in_od, batch_size, source_word, sw;
    int32_t max_obj_num, max_face_num, max_body_num, pic_num; /* 92 */
    zvivs_platform_config_t platform;                         /* 108 */
    uint8_t reserved[164];
} zvivs_ids_od_create_t;

/* OT. */
typedef struct {
    int32_t flag;
    uint8_t camera36[36];
    uint8_t camera[128];
    int32_t max_obj[3];
    int32_t word1, word4;
    const char* model_path;
    int32_t scene, max_active, suppress_static, pic_num;
    zvivs_platform_config_t platform;
} zvivs_ids_ot_create_t;

/* FAOA. */
typedef struct {
    int32_t batch_size;
    uint32_t reserved;
    const char* model_path;
    zvivs_video_info_t* video;
    zvivs_platform_config_t platform;
} zvivs_ids_faoa_create_t;

/* VPR. */
typedef struct {
    const char* model_path;
    int32_t max_obj_num, alg_mode, country_code, area_code, scene_type, pic_num, batch_size,
        source_word;
    zvivs_platform_config_t platform;
} zvivs_ids_plate_create_t;

/* VPD: the detector keeps its own copy of the model path (at most 1023 characters). */
#define ZVIVS_IDS_VPD_MODEL_PATH_LEN (1024)
typedef struct {
    char model_path[ZVIVS_IDS_VPD_MODEL_PATH_LEN];
    int32_t max_obj_num, alg_mode, country_code, area_code, scene_type, pic_num, batch_size,
        source_word;
    zvivs_platform_config_t platform;
} zvivs_ids_vpd_create_t;

typedef struct {
    int32_t max_video_obj, max_radar_obj, max_output_obj, rv_fusion_method;
    zvivs_platform_config_t platform;
} zvivs_ids_rvfusion_create_t;

typedef struct {
    int32_t batch_size, use_alg_scene, alg_scene_sub_func;
    uint32_t reserved;
    const char* model_path;
    zvivs_platform_config_t platform;
} zvivs_ids_tr_create_t;

/* COMMON_VOTE: no platform configuration of its own. */
typedef struct {
    uint8_t obj_max_num, item_max_num, update_mode, vote_policy, max_pic_num;
    uint8_t reserved[3];
    int32_t batch_size;
} zvivs_ids_vote_create_t;

typedef struct {
    int32_t flag;
    uint8_t camera36[36];
    int32_t fps;
    zvivs_platform_config_t platform;
} zvivs_ids_measure_create_t;

typedef struct {
    int32_t batch_size, flag;
    const char* model_path;
    const char* model_path2;
    int32_t max_obj_num, flags;
    int32_t zero[4];
    zvivs_platform_config_t platform;
} zvivs_ids_cbir_create_t;

#ifdef __cplusplus
}
#define ZVIVS_IDS_REC_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_IDS_REC_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_platform_config_t) == 112, "platform configuration is 112 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_platform_config_t, inited) == 32, "platform 32");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_video_info_t) == 64, "video record is 64 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_video_info_t, fps) == 36, "video 36");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_pic_msg_t, v2) == 104, "picture copy at 104");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_area_list_t) == 1244, "polygon list is 1244 bytes");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_polygon_t) == 124, "polygon is 124 bytes");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_region_row_t) == 128, "region row is 128 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_region_row_t, filter_type) == 40, "region row 40");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_region_filter_t, rows) == 8, "region rows at 8");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_region_copy_t) == 128, "region copy is 128 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_region_copy_t, filter_type) == 40, "region copy 40");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_rule_frame_t) == 128, "rule configuration is 128 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_rule_frame_t, rule_nr) == 16, "rule configuration 16");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_radar_t) == 16404, "radar record is 16404 bytes");
ZVIVS_IDS_REC_ASSERT(offsetof(zvivs_ids_alg_comm_t, region) == 40, "algorithm-common 40");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_in_ot_t) == 16, "tracking input is 16 bytes");
ZVIVS_IDS_REC_ASSERT(sizeof(zvivs_ids_od_create_t) == 384, "OD create record is 384 bytes");

#undef ZVIVS_IDS_REC_ASSERT

#endif
