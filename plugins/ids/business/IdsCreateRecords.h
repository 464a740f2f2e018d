/* Creation records the IDS business operator hands to the operators of its graphs. Every record
 * starts with its byte size; all memory of a record and of what it points to comes from the
 * business operator's memory handle, cleared on taking. Layouts are fixed byte by byte: the
 * operators reading them are built apart. */
#ifndef KV_IDS_BUSINESS_CREATE_RECORDS_H
#define KV_IDS_BUSINESS_CREATE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Base creation record (128 bytes), pointed to by every record. */
typedef struct {
    uint32_t byte_size; /* 128 when the "create" entry has a "base" object */
    uint32_t reserved0;
    int32_t max_obj_num;
    int32_t max_frame_depth;
    char* model_path;
    char* cfg_file_name;
    zvivs_platform_config_t* platform_config_ptr; /* 112 bytes */
    zvivs_alg_scene_info_t* scene;                /* 256 bytes */
    uint8_t reserved1[80];
} zvpipe_create_base_t;

/* The records that carry the base and a sensitivity: "od", "md" and the adapter. */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    zvpipe_create_base_t* base;
    int32_t sensity;
    uint8_t reserved1[108];
} zvpipe_create_sensity_t;

/* The records that carry only the base (128 bytes; offset 16 on is the type's own, left zero). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    zvpipe_create_base_t* base;
    uint8_t own[112];
} zvpipe_create_base_only_t;

typedef zvpipe_create_sensity_t zvpipe_create_od_tag;
typedef zvpipe_create_sensity_t zvpipe_md_create_tag;
typedef zvpipe_create_sensity_t zvpipe_create_adapter_tag;
typedef zvpipe_create_base_only_t zvpipe_create_oc_tag;
typedef zvpipe_create_base_only_t zvpipe_create_general_filter_tag;
typedef zvpipe_create_base_only_t zvpipe_create_rpc_tag;
typedef zvpipe_create_base_only_t zvpipe_create_cache_tag;
typedef zvpipe_create_base_only_t zvpipe_create_os_tag; /* own: batch_size at 16 */
typedef zvpipe_create_base_only_t zvpipe_create_func_ocr_tag;
typedef zvpipe_create_base_only_t zvpipe_create_func_ba_tag;
typedef zvpipe_create_base_only_t zvpipe_create_ig_tag; /* own: use_original_image at 16 */
typedef zvpipe_create_base_only_t zvpipe_create_vqa_tag;
typedef zvpipe_create_base_only_t zvpipe_create_ad_tag;
typedef zvpipe_create_base_only_t zvpipe_create_vlm_tag;
typedef zvpipe_create_base_only_t zvpipe_create_keypoint_tag;
typedef zvpipe_create_base_only_t zvpipe_create_vote_tag;

/* Picture information (128 bytes): the leading block of the host picture record. */
typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t channel;
    uint32_t color_space;
    uint32_t uv_stride;
    uint32_t camera_id;
    uint32_t rotate_flags;
    int16_t start_x;
    int16_t start_y;
    uint32_t timestamp_low;
    uint32_t timestamp_hight;
    uint32_t fps;
    uint32_t light;
    uint8_t reserved[76];
} zvpipe_image_info_t;

/* Identifier range of the tracker (64 bytes). */
typedef struct {
    uint32_t byte_size; /* 64 */
    uint32_t reserved0;
    int32_t enable;
    int32_t value_min;
    int32_t value_max;
    uint8_t reserved1[44];
} zvpipe_mot_id_range_t;

/* Tracking parameters (128 bytes). */
typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t obj_class_num;
    int32_t max_det_obj_num;
    int32_t max_trk_obj_num;
    int32_t max_active_trk_obj_num;
    int32_t sensity;
    uint32_t restrain_static_obj;
    uint8_t reserved0[12];
    zvpipe_mot_id_range_t* id_range;
    uint8_t reserved1[80];
} zvpipe_mota_param_t;

/* The tracker's record (256 bytes). */
typedef struct {
    uint32_t byte_size; /* 256 */
    int32_t sln_type;
    zvpipe_image_info_t image_info;
    zvpipe_create_base_t* base;
    zvpipe_mota_param_t* mota_param;
    uint8_t reserved[104];
} zvpipe_create_mot_tag;

/* Capability of the rule engine (128 bytes). */
typedef struct {
    uint32_t byte_size; /* 128 when "pcapability" is present */
    uint32_t reserved0;
    int32_t max_ruleno;
    int32_t max_alarmno;
    int32_t max_od_objno;
    int32_t max_ot_objno;
    uint8_t reserved1[104];
} zvpipe_tba_capability_t;

/* The rule engine's record (128 bytes). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    zvpipe_image_info_t* image_info;
    zvpipe_create_base_t* base;
    zvpipe_tba_capability_t* pcapability;
    uint8_t reserved1[96];
} zvpipe_create_tba_tag;

/* The "sp" operator's record (128 bytes): its own fields reach it as zero. */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    zvpipe_create_base_t* base;
    int32_t strategy;
    int32_t score_threshold;
    uint8_t reserved1[12];
    uint32_t no_encode_pic;
    uint32_t no_cut_pic;
    uint8_t reserved2[12];
    zvpipe_image_info_t* image_info;
    int32_t threshold;
    uint8_t reserved3[60];
} zvpipe_create_sp_tag;

/* The result operator's record (24 bytes); the host creation record is borrowed. */
typedef struct {
    uint64_t reserved0;
    zvpipe_create_base_t* base;
    const void* host_create;
} business_create_ids_t;

#ifdef __cplusplus
}
#endif

#endif
