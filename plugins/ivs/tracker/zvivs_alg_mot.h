/* Multi-object tracker of the intrusion/behaviour plug-in: the flat interface and the records that
 * cross it.
 *
 * Calling order: ZVIVS_ALG_MOT_Init; ZVIVS_ALG_MOT_Control(NULL, ZVIVS_ALG_CMD_MEM, &mem) for the
 * size of a handle; allocate that block; ZVIVS_ALG_MOT_Create with the block in the create record's
 * mem_cfg; per frame ZVIVS_ALG_MOT_Control(handle, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &process),
 * other commands between frames; ZVIVS_ALG_MOT_Release; free the block; ZVIVS_ALG_MOT_DeInit.
 *
 * Everything of a handle lives in the caller's block: nothing is allocated per frame, no thread is
 * started and nothing is locked, so a handle belongs to one thread at a time. The output record and
 * the arrays it points to stay valid until the next per-frame call of the same handle.
 *
 * Byte positions of every record are fixed (static_assert at the end): callers in other libraries
 * fill and read them. */
#ifndef KV_IVS_TRACKER_ZVIVS_ALG_MOT_H
#define KV_IVS_TRACKER_ZVIVS_ALG_MOT_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- return codes ------------------------------------------------------------------------------
 */
#define MOT_RET_FAIL (-1) /* a general failure: memory, a model, a sub-module */
#define ZVIVS_ALG_RET_ERROR_INVALID_HANDLE (-2)
#define ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD (-3)
#define MOT_RET_SOT_NO_FEATURE (-10) /* no feature patch: no picture, or the target off it */
#define MOT_RET_INVALID_ARG (-15)    /* a failed argument check of the PTZ location */
#define MOT_RET_INVALID_INOUT (-1000)
#define MOT_RET_INVALID_PRM (-1002)
#define MOT_RET_INVALID_IN (-1003)
#define MOT_RET_INVALID_ENVIRO (-1005)
#define MOT_RET_INVALID_TRACKER (-1006)
#define MOT_RET_INVALID_TRACKER_ID (-1007)
#define MOT_RET_TRACKER_ID_NOT_FOUND (-1008)
#define MOT_RET_CONFIG_FILE_ERROR (-1009)

/* ---- commands of ZVIVS_ALG_MOT_Control ----------------------------------------------------------
 */
#define ZVIVS_ALG_CMD_MEM 3
#define ZVIVS_ALG_CMD_GET_VERSION 5
#define ZVIVS_ALG_CMD_FLUSH 7
#define ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC 8
#define ZVIVS_ALG_CMD_SET_SCENE 11
#define ZVIVS_ALG_CMD_SET_REGION 12
#define ZVIVS_ALG_UPDATE_IMAGE_INFO 14
#define ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK 29
#define ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE 30
#define ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION 31
#define ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS 1024
#define ZVIVS_ALG_CMD_MOT_UPDATE_INFO 1028
#define ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM 1030
#define ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS 1034
#define ZVIVS_ALG_CMD_MOT_FUSED_PROCESS 1035
#define ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL 1036
#define ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD 1037
#define ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK 1039
#define ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS 1080
#define ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE 1096

/* Key-frame selector commands (parameter: mot_kf_param_t). */
#define ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE 1024
#define ZVIVS_ALG_CMD_KEYFRAME_ENABLE 1025

/* Object types of detections, tracks and outputs. */
#define MOT_OBJ_HUMAN 1
#define MOT_OBJ_VEHICLE 2
#define MOT_OBJ_NONMOTOR 3
#define MOT_OBJ_BIGCAR 5
#define MOT_OBJ_FACE 6
#define MOT_OBJ_UMBRELLA 7
#define MOT_OBJ_PLATE 13

/* Output states of an output object. */
#define MOT_OUT_STATE_NEW 0
#define MOT_OUT_STATE_CONFIRMED 1
#define MOT_OUT_STATE_TRACKED 2
#define MOT_OUT_STATE_LOST 3
#define MOT_OUT_STATE_DELETED 4

/* ---- memory
 * -------------------------------------------------------------------------------------- The memory
 * configuration of a module (48 bytes): the size query writes byte_size 48 and the size into
 * heap_size; creation reads the block from heap_addr and heap_size. The further pairs are neither
 * read nor filled. */
typedef struct {
    uint32_t byte_size; /* 48 */
    uint32_t heap_size;
    void* heap_addr; /* 8 */
    uint32_t size2;  /* 16 */
    uint32_t reserved0;
    void* addr2; /* 24 */
    uint32_t size3;
    uint32_t reserved1;
    void* addr3; /* 40 */
} zvivs_alg_mem_cfg_t;

/* ---- creation -----------------------------------------------------------------------------------
 */
typedef struct {
    uint32_t reserved[2];
    uint32_t enable; /* 8 */
    int32_t min;     /* 12 */
    int32_t max;     /* 16 */
} mot_id_range_t;

/* One entry of the key-frame parameters (128 bytes). */
typedef struct {
    int32_t obj_id;
    int32_t which_obj_type;
    int32_t obj_type;
    int32_t sub_type;
    int32_t max_kf_num;
    int32_t qa_score_th;
    uint8_t reserved[104];
} mot_kf_obj_type_param_t;

/* A region set of the key-frame region filter (1244 bytes). */
typedef struct {
    int32_t point_num;
    struct {
        int16_t x;
        int16_t y;
    } points[30];
} mot_kf_region_t;

typedef struct {
    int32_t region_num;
    mot_kf_region_t regions[10];
} mot_kf_region_set_t;

/* Size filter entry (128 bytes). */
typedef struct {
    uint8_t reserved0[8];
    int32_t min_width;  /* 8 */
    int32_t max_width;  /* 12 */
    int32_t min_height; /* 16 */
    int32_t max_height; /* 20 */
    int32_t which_obj_type;
    int32_t type;
    int32_t sub_type;
    int32_t disable; /* 36 */
    uint8_t reserved1[88];
} mot_kf_size_filter_t;

/* Region filter entry (128 bytes). */
typedef struct {
    uint8_t reserved0[8];
    mot_kf_region_set_t* detect; /* 8 */
    mot_kf_region_set_t* mask;   /* 16 */
    uint8_t reserved1[32];
    int32_t which_obj_type; /* 56 */
    int32_t type;
    int32_t sub_type;
    uint8_t reserved2[60];
} mot_kf_region_filter_t;

/* A group of filter entries. */
typedef struct {
    uint8_t reserved[8];
    void* entries; /* 8: mot_kf_size_filter_t or mot_kf_region_filter_t */
    int32_t num;   /* 16 */
    uint8_t reserved1[4];
} mot_kf_filter_group_t;

/* Key-frame parameters: the selector runs when the pointer is set and enable is non-zero. */
typedef struct {
    uint32_t reserved0;
    uint32_t enable; /* 4 */
    uint32_t reserved1;
    uint32_t obj_type_num;                       /* 12 */
    mot_kf_obj_type_param_t* obj_type_params;    /* 16 */
    mot_kf_filter_group_t* multi_regions_filter; /* 24 */
    mot_kf_filter_group_t* size_filter;          /* 32 */
} mot_kf_param_t;

/* Per-type track quotas: only logged. */
typedef struct {
    uint32_t reserved[2];
    int32_t obj_type;
    int32_t sub_type;
    int32_t obj_num;
    uint32_t reserved1[3];
} mot_specific_type_entry_t;

typedef struct {
    uint64_t reserved;
    mot_specific_type_entry_t* entries; /* 8 */
    int32_t num;                        /* 16 */
    uint32_t reserved1;
} mot_specific_type_trk_num_t;

/* Create extension ("Create_Ext"): every pointer may be null. */
typedef struct {
    uint64_t reserved[3];
    mot_kf_param_t* kf_param; /* 24 */
    uint32_t running_mode;    /* 32 */
    uint32_t reserved1;
    mot_specific_type_trk_num_t* specific_type_trk_num; /* 40 */
    uint32_t enable_rel_output;                         /* 48 */
    uint32_t reserved2;
    mot_id_range_t* id_range; /* 56 */
    /* 64: Base64 key of the re-identification and face-quality model packages (88 characters);
     * null or empty leaves those networks unloaded. Never printed. */
    const char* model_key;
    uint64_t reserved3[3];
} mot_create_ext_t;

/* The create record (208 bytes); the tracker reads it and never writes it. */
typedef struct {
    uint32_t struct_size; /* 208 */
    uint32_t reserved0;
    const void* platform; /* 8: zvivs_platform_config_t (112 bytes) */
    uint32_t reserved1[2];
    uint32_t max_det_obj_num;     /* 24: clamped to [5, 600] */
    uint32_t max_trk_obj_num;     /* 28: clamped to [5, 600] */
    uint32_t max_trajectory_num;  /* 32: always becomes 100 */
    uint32_t image_desc[5];       /* 36: the caller's picture size words; not read */
    zvivs_alg_mem_cfg_t mem_cfg;  /* 56 */
    uint32_t reserved2;           /* 104 */
    uint32_t sensity;             /* 108: 0 gives 60; 1..9 are taken as 60 */
    uint32_t suppress_static_obj; /* 112 */
    uint32_t image_type;          /* 116: not read */
    int32_t alg_type;             /* 120 */
    uint32_t reserved3;
    const void* scene_info; /* 128: zvivs_alg_scene_info_t (256 bytes) or null */
    const char* model_path; /* 136 */
    const char* cfg_path;   /* 144: a .json/.conf file, or a directory with mot_init_config.json */
    const void* image_info; /* 152: zvivs_pic_v2_t of the stream; its first 128 bytes are read */
    uint32_t reserved4;
    uint32_t alg_qaf_enable;      /* 164 */
    mot_create_ext_t* create_ext; /* 168 */
    uint32_t reserved5[8];
} zvivs_alg_mot_create_t;

/* Parameter of ZVIVS_ALG_CMD_MEM: the create record and the memory configuration to fill. */
typedef struct {
    uint64_t reserved;
    const zvivs_alg_mot_create_t* create_prm; /* 8 */
    zvivs_alg_mem_cfg_t* mem_cfg;             /* 16 */
} zvivs_alg_mot_mem_prm_t;

/* Parameter of ZVIVS_ALG_CMD_GET_VERSION: the text's address lands in version. */
typedef struct {
    uint64_t reserved;
    const char* version; /* 8 */
} zvivs_alg_mot_version_t;

/* Parameter of ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: the host's registration function (it receives a
 * 128-byte record: the name "mot" in its first 32 bytes, the handler after them). */
typedef int32_t (*mot_debug_func_t)(int32_t argc, char** argv);
typedef struct {
    char name[32];
    mot_debug_func_t func; /* 32 */
    uint8_t reserved[88];
} mot_debug_cmd_reg_t;
typedef int32_t (*mot_debug_reg_fn)(const mot_debug_cmd_reg_t* cmd);
typedef struct {
    uint64_t reserved;
    mot_debug_reg_fn reg_func; /* 8 */
} zvivs_alg_mot_debug_reg_t;

/* ---- per-frame input
 * ----------------------------------------------------------------------------- */
/* A plate reading. Several readings come as candidates of the first. */
typedef struct mot_plate_info {
    float conf; /* 0..1 */
    int32_t type;
    int32_t color;
    char str[32];     /* 12: NUL-terminated; a byte >= 0x80 begins a two-byte character */
    int32_t cand_num; /* 44 */
    struct mot_plate_info* cands; /* 48: cand_num readings, or null */
    uint8_t reserved[8];
} mot_plate_info_t;

/* Detector metadata kinds. */
#define MOT_MD_KIND_RELATION 2
#define MOT_MD_KIND_RELATION_META 19
#define MOT_MD_KIND_FEATURE 44
#define MOT_MD_KIND_PARTS 63
#define MOT_MD_KIND_ATTR 100
#define MOT_MD_KIND_QUEUED_RELATION 999999

/* Every metadata record begins with a word and its kind. */
typedef struct {
    uint32_t word;
    int32_t kind;
} mot_md_head_t;

typedef struct {
    mot_md_head_t head;
    const void* feature;  /* 8: floats */
    int32_t feature_size; /* 16: bytes */
} mot_md_feature_t;

typedef struct {
    mot_md_head_t head;
    uint8_t face_attr[12];
    uint8_t body_attr[16];
    uint32_t vehicle_attr;
} mot_md_attr_t;

#define MOT_MD_MAX_PARTS 8
typedef struct {
    mot_md_head_t head;
    int32_t part_num;
    int32_t part_type[MOT_MD_MAX_PARTS];
    int16_t part_rect[MOT_MD_MAX_PARTS][4];
} mot_md_parts_t;

/* Relation records of the detector: a node lists the objects of one person. */
typedef struct {
    int32_t cls; /* 6 (kind 2) or 21 (kind 19) */
    int32_t det_id;
} mot_md_rel_obj_t;

typedef struct {
    int32_t rel_type; /* 1: one person's objects */
    int32_t rel_obj_num;
    mot_md_rel_obj_t** rel_obj_info; /* 8 */
} mot_md_rel_node_t;

typedef struct {
    mot_md_head_t head;
    mot_md_rel_node_t* nodes; /* 8 */
    int32_t node_num;         /* 16 */
} mot_md_relation_t;

typedef void (*mot_md_release_fn)(uint64_t arg0, uint64_t arg1);
typedef struct {
    int32_t rel_type;
    int32_t rel_obj_num;
    const int32_t* det_ids; /* 8: bare det_id words */
} mot_md_queue_node_t;
typedef struct {
    mot_md_queue_node_t* nodes;
    int32_t node_num;
} mot_md_queue_relation_t;
typedef struct {
    mot_md_head_t head;
    int32_t camera_id;                 /* 8 */
    int32_t frame_index;               /* 12 */
    uint64_t arg0;                     /* 16 */
    uint64_t arg1;                     /* 24 */
    mot_md_release_fn release;         /* 32 */
    mot_md_queue_relation_t* relation; /* 40 */
} mot_md_queued_relation_t;

/* One detection of the caller (128 bytes). */
typedef struct {
    uint32_t reserved0;
    int32_t type;     /* 4 */
    int16_t rect[4];  /* 8: left, top, right, bottom in image pixels */
    float conf;       /* 16 */
    int32_t cell_id;  /* 20: the detector's cell, carried along; the tracker does not read it */
    int32_t det_id;   /* 24 */
    int32_t sub_type; /* 28 */
    void* ud;         /* 32: handed back as the output's userdata */
    int32_t layer_id; /* 40: the detector's layer, carried along like the cell */
    uint8_t reserved2[28];
    int32_t det_type; /* 72 */
    uint32_t reserved3;
    const mot_md_head_t* md; /* 80 */
    uint32_t is_out_region;  /* 88: low byte used */
    uint32_t reserved4;
    const mot_plate_info_t* plate_info; /* 96 */
    uint8_t reserved5[24];
} mot_det_item_t;

/* Motion-detection input. */
typedef struct {
    uint8_t reserved[16];
    int32_t md_num; /* 16 */
} mot_md_count_t;
typedef struct {
    uint64_t reserved;
    const void* fg_image;          /* 8: zvivs_pic_v2_t of the foreground mask */
    const mot_md_count_t* md_info; /* 16 */
    int32_t is_invalid;            /* 24 */
    int32_t datamode;              /* 28 */
} mot_mov_input_t;

/* Per-frame information: the camera's PTZ value (pan and tilt times 100, zoom). */
typedef struct {
    float p;
    float t;
    float z;
} mot_ptz_value_t;
typedef struct {
    uint64_t reserved;
    const mot_ptz_value_t* ptz_info; /* 8 */
} mot_per_frame_info_t;

/* One frame's input (128 bytes). */
typedef struct {
    uint64_t reserved0;
    const void* image;    /* 8: zvivs_pic_v2_t, required */
    int32_t obj_info_num; /* 16 */
    int32_t face_info_num;
    int32_t plate_info_num;
    uint32_t reserved1;
    const mot_det_item_t* obj_info;             /* 32 */
    const mot_det_item_t* face_info;            /* 40 */
    const mot_det_item_t* plate_info;           /* 48 */
    const void* od_metadata;                    /* 56 */
    const mot_mov_input_t* mov_input;           /* 64 */
    const mot_per_frame_info_t* per_frame_info; /* 72 */
    uint8_t reserved2[48];
} mot_input_t;

/* ---- per-frame output
 * ---------------------------------------------------------------------------- */
/* One output object (256 bytes). The four arrays hold trk_len entries, the newest last. */
typedef struct {
    uint32_t reserved0;
    int32_t obj_id;  /* 4 */
    int32_t state;   /* 8 */
    int16_t rect[4]; /* 12 */
    int32_t type;    /* 20 */
    int32_t sub_type;
    int32_t is_keyframe; /* 28: 0 unset, 1 key frame, 2 not */
    uint32_t reserved1;
    int32_t trk_len;           /* 36 */
    int16_t (*traj_points)[2]; /* 40: centre x, y */
    int32_t (*traj_sizes)[2];  /* 48: width, height */
    int32_t* source;           /* 56: 1 when the track was not matched in that frame */
    int32_t* motion;           /* 64: move flag */
    uint8_t reserved2[56];
    void* userdata;                     /* 128 */
    int32_t is_invalid;                 /* 136 */
    float conf;                         /* 140 */
    int32_t match_frames;               /* 144 */
    int32_t age;                        /* 148 */
    const void* link;                   /* 152: plate record of the matched detection */
    const mot_plate_info_t* plate_info; /* 160 */
    const void* projection;             /* 168 */
    int32_t lost_frames;                /* 176 */
    uint8_t reserved3[76];
} mot_output_obj_t;

/* One output slot (128 bytes). */
typedef struct {
    uint32_t reserved0;
    int32_t sec_obj_num;         /* 4 */
    mot_output_obj_t* major_obj; /* 8 */
    mot_output_obj_t* sec_objs;  /* 16 */
    uint8_t reserved1[104];
} mot_output_slot_t;

/* Relation member (64 bytes) and relation (128 bytes). */
typedef struct {
    uint32_t byte_size; /* 64 */
    int32_t id;
    int32_t type; /* 1 person, 2 vehicle */
    int32_t sub_type;
    const void* metaData; /* 16: the output slot of that id */
    uint8_t reserved[40];
} mot_rel_member_t;

typedef struct {
    uint64_t reserved0;
    int32_t rel_type;          /* 8 */
    int32_t rel_num;           /* 12 */
    mot_rel_member_t* members; /* 16 */
    uint8_t reserved1[104];
} mot_relation_t;

/* One frame's output (128 bytes). */
typedef struct {
    uint64_t reserved0;
    int32_t obj_trk_num;        /* 8 */
    int32_t obj_rel_num;        /* 12 */
    mot_output_slot_t* obj_trk; /* 16 */
    mot_relation_t* obj_rel;    /* 24 */
    uint8_t reserved1[96];
} mot_output_t;

/* Parameter of the per-frame commands (128 bytes). */
typedef struct {
    uint32_t struct_size; /* 128 */
    uint32_t reserved0;
    const mot_input_t* ot_input; /* 8 */
    mot_output_t* ot_output;     /* 16: written with the tracker's output record */
    uint8_t reserved1[104];
} mot_multifused_process_t;

/* ---- control records
 * ----------------------------------------------------------------------------- */
/* Scene record: zvivs_alg_scene_info_t of plugins/common/zvivs_vds_api.h (its func is the scene
 * mode, sub_func the scene-mode parameter). */

/* Region record (256 bytes) of ZVIVS_ALG_CMD_SET_REGION; points on the 1024 x 1024 grid. */
typedef struct {
    uint32_t struct_size;
    uint32_t reserved0;
    int32_t enable;
    int32_t camera_id;
    int32_t region_id;
    int32_t region_type; /* 1 include, 2 exclude */
    int32_t point_num;
    struct {
        int16_t x;
        int16_t y;
    } points[30];
    int32_t region_dir; /* 148 */
    uint8_t reserved1[104];
} mot_region_t;

typedef struct {
    uint64_t reserved;
    const mot_region_t* regions; /* 8 */
    int32_t region_num;          /* 16 */
} mot_region_cfg_prm_t;

/* Callback record of commands 29 and 1039. The PTZ convert callback receives a 64-byte request. */
typedef int32_t (*mot_trans_data_fn)(void* user, void* request);
typedef struct {
    uint64_t reserved;
    mot_trans_data_fn callback_func; /* 8 */
    void* handle;                    /* 16 */
} mot_trans_data_cb_t;

/* Parking rule (command 30); points on the 1024 x 1024 grid. */
typedef struct {
    uint64_t reserved0;
    int32_t camera_id;        /* 8 */
    float leaving_line_slope; /* 12 */
    int32_t point_num;        /* 16 */
    struct {
        int16_t x;
        int16_t y;
    } points[30];              /* 20 */
    int16_t leaving_line[4];   /* 140: start x, y, end x, y */
    int32_t parking_area_type; /* 148 */
    int32_t reserved1[3];
    int32_t camera_height_fix_type; /* 164 */
    int32_t parking_map_sensity;    /* 168 */
    uint8_t reserved2[84];
} mot_parking_rule_t;

/* Solution function (command 31): type 5 is the scan mode. */
typedef struct {
    uint64_t reserved0;
    uint32_t reserved1;
    int32_t solution_function; /* 12 */
    int32_t value;             /* 16 */
} mot_solution_func_t;

/* Clear targets (command 1024): id -1 clears all. */
typedef struct {
    uint32_t reserved;
    int32_t id;
} mot_clear_targets_t;

/* Update info (command 1028). */
typedef struct {
    uint64_t reserved0;
    int32_t sensity; /* 8 */
    uint32_t reserved1[3];
    int32_t running_mode; /* 24 */
} mot_update_info_t;

/* ITS parameters (command 1030); points on the 1024 x 1024 grid. */
typedef struct {
    int16_t x;
    int16_t y;
} mot_point16_t;
typedef struct {
    mot_point16_t start;
    mot_point16_t end;
} mot_line16_t;
typedef struct {
    mot_line16_t leftLane;
    mot_line16_t rightLane;
    mot_line16_t line_stop;
    mot_line16_t line_far;
    int32_t videoType;
    int32_t parking;
    int32_t headMode;
    int32_t regTop;
    int32_t regBottom;
    int32_t restrain;
    int32_t occl_restrain_level;
    int32_t pad_occl_restrain_level;
    mot_line16_t left_turn_line;
    mot_line16_t right_turn_line;
} mot_its_param_t;

/* Parameter of ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE. */
typedef struct {
    uint32_t reserved;
    int32_t alg_type;     /* 4 */
    int32_t alg_sub_type; /* 8 */
} mot_alg_type_t;

/* ---- entry points
 * -------------------------------------------------------------------------------- */
int32_t ZVIVS_ALG_MOT_Init(void);
int32_t ZVIVS_ALG_MOT_DeInit(void);
int32_t ZVIVS_ALG_MOT_Create(void** out, const zvivs_alg_mot_create_t* prm);
int32_t ZVIVS_ALG_MOT_Control(void* handle, int32_t cmd, void* prm);
int32_t ZVIVS_ALG_MOT_Release(void* handle);

#ifdef __cplusplus
}

static_assert(sizeof(zvivs_alg_mem_cfg_t) == 48, "memory configuration is 48 bytes");
static_assert(offsetof(zvivs_alg_mem_cfg_t, heap_addr) == 8, "mem 8");
static_assert(sizeof(zvivs_alg_mot_create_t) == 208, "create record is 208 bytes");
static_assert(offsetof(zvivs_alg_mot_create_t, max_det_obj_num) == 24, "create 24");
static_assert(offsetof(zvivs_alg_mot_create_t, mem_cfg) == 56, "create 56");
static_assert(offsetof(zvivs_alg_mot_create_t, sensity) == 108, "create 108");
static_assert(offsetof(zvivs_alg_mot_create_t, alg_type) == 120, "create 120");
static_assert(offsetof(zvivs_alg_mot_create_t, scene_info) == 128, "create 128");
static_assert(offsetof(zvivs_alg_mot_create_t, cfg_path) == 144, "create 144");
static_assert(offsetof(zvivs_alg_mot_create_t, alg_qaf_enable) == 164, "create 164");
static_assert(offsetof(zvivs_alg_mot_create_t, create_ext) == 168, "create 168");
static_assert(offsetof(mot_create_ext_t, kf_param) == 24, "ext 24");
static_assert(offsetof(mot_create_ext_t, id_range) == 56, "ext 56");
static_assert(offsetof(mot_create_ext_t, model_key) == 64, "ext 64");
static_assert(sizeof(mot_create_ext_t) == 96, "create extension is 96 bytes");
static_assert(sizeof(mot_kf_obj_type_param_t) == 128, "key-frame type entry is 128 bytes");
static_assert(sizeof(mot_kf_size_filter_t) == 128, "size filter entry is 128 bytes");
static_assert(sizeof(mot_kf_region_filter_t) == 128, "region filter entry is 128 bytes");
static_assert(sizeof(mot_kf_region_set_t) == 1244, "region set is 1244 bytes");
static_assert(sizeof(mot_det_item_t) == 128, "detection item is 128 bytes");
static_assert(offsetof(mot_det_item_t, ud) == 32, "item 32");
static_assert(offsetof(mot_det_item_t, cell_id) == 20, "item 20");
static_assert(offsetof(mot_det_item_t, layer_id) == 40, "item 40");
static_assert(offsetof(mot_det_item_t, det_type) == 72, "item 72");
static_assert(offsetof(mot_det_item_t, md) == 80, "item 80");
static_assert(offsetof(mot_det_item_t, plate_info) == 96, "item 96");
static_assert(sizeof(mot_input_t) == 128, "input is 128 bytes");
static_assert(sizeof(mot_output_obj_t) == 256, "output object is 256 bytes");
static_assert(offsetof(mot_output_obj_t, userdata) == 128, "object 128");
static_assert(offsetof(mot_output_obj_t, link) == 152, "object 152");
static_assert(sizeof(mot_output_slot_t) == 128, "output slot is 128 bytes");
static_assert(sizeof(mot_output_t) == 128, "output is 128 bytes");
static_assert(sizeof(mot_relation_t) == 128, "relation is 128 bytes");
static_assert(sizeof(mot_rel_member_t) == 64, "relation member is 64 bytes");
static_assert(sizeof(mot_multifused_process_t) == 128, "process record is 128 bytes");
static_assert(sizeof(mot_region_t) == 256, "region record is 256 bytes");
static_assert(sizeof(mot_parking_rule_t) == 256, "parking rule is 256 bytes");
#endif

#endif
