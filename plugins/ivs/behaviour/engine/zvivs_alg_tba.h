/* The behaviour-analysis engine ("alg_Article", log module "balg_tba"): its flat interface and the
 * records that cross it.
 *
 * Calling order: ZVIVS_ALG_TBA_Init once per process; ZVIVS_ALG_TBA_Control(NULL, 8, reg) to
 * register the console commands; per channel ZVIVS_ALG_TBA_Control(NULL, 3, mem) and
 * ZVIVS_ALG_TBA_Create; per frame ZVIVS_ALG_TBA_Process; commands at any time between frames (1024
 * sets the rules); at the end ZVIVS_ALG_TBA_Release, and ZVIVS_ALG_TBA_DeInit once. The
 * ZVIVS_ALG_TBA_ARTICLE_* names take the same arguments and reach the same engine.
 *
 * The engine takes its working memory at create (one block, sized from the capacities) and nothing
 * per frame. It has no thread: a handle is used by one thread at a time. The alert and object
 * arrays of an output belong to the engine and stay valid until its next call on the same handle.
 *
 * Codes: 0 success; -15 missing record or failed check; -2 unsupported command or mismatch; -1
 * memory budget exceeded; -7 unknown function type; -8 unknown rule type; configuration reading
 * adds -89 (version), -1001 (path too long) and -12003 (file or JSON). Byte positions are fixed
 * (static_assert at the end). */
#ifndef KV_IVS_BEHAVIOUR_ZVIVS_ALG_TBA_H
#define KV_IVS_BEHAVIOUR_ZVIVS_ALG_TBA_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- commands (one numbering with the plug-in's other algorithms) ---------------------------- */
#ifndef ZVIVS_ALG_CMD_MEM
#define ZVIVS_ALG_CMD_MEM 3
#endif
#ifndef ZVIVS_ALG_CMD_GET_VERSION
#define ZVIVS_ALG_CMD_GET_VERSION 5
#endif
#ifndef ZVIVS_ALG_CMD_FLUSH
#define ZVIVS_ALG_CMD_FLUSH 7
#endif
#ifndef ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC
#define ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC 8
#endif
#define ZVIVS_ALG_GET_FEATURE_VERSION 15
#define ZVIVS_ALG_CMD_SET_ALERT_POLICY 16
#define ZVIVS_ALG_CMD_GET_IMAGE_OUTPUT_FEATURE 22
#define ZVIVS_ALG_CMD_UPDATE_TRACK_INFO 28
#ifndef ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK
#define ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK 29
#endif
#ifndef ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION
#define ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION 31
#endif
#define ZVIVS_ALG_TBA_CMD_UPDATE_RULE 1024
#define ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO 1025
#define ZVIVS_ALG_TBA_CMD_GET_HEATMAPS 1027
#define ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO 1038
#define ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO 1039
#define ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION 1040
#define ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY 1041
#define ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP 1043
#define ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE 1045
#define ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE 1049
#define ZVIVS_ALG_TBA_CMD_UPDATE_DB 1051
#define ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT 1052
#define ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE 1054
#define ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE 1281
#define ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE 1536

/* Function types of the scene record. */
#define ZVIVS_ALG_FUNC_TYPE_IVS 8
#define ZVIVS_ALG_FUNC_TYPE_OM 15
#define ZVIVS_ALG_FUNC_TYPE_IVEA 20
#define ZVIVS_ALG_FUNC_TYPE_PIDS 21

/* ---- memory and console records ----------------------------------------------------------------
 */
/* A module's memory (48 bytes): heap_size written by the size query, heap_addr set before create.
 */
typedef struct {
    uint32_t byte_size; /* 48 */
    uint32_t heap_size;
    void* heap_addr; /* 8 */
    uint8_t reserved[32];
} zvivs_tba_mem_cfg_t;

/* Command 3: the memory configuration to fill is at 16. */
typedef struct {
    uint32_t byte_size;
    uint32_t reserved0;
    uint64_t word8;
    zvivs_tba_mem_cfg_t* mem_cfg; /* 16 */
    uint8_t reserved1[104];
} zvivs_alg_mem_t;

/* Command 5: the engine's version text lands at 8. */
typedef struct {
    uint32_t byte_size;
    uint32_t reserved0;
    const char* version; /* 8 */
    uint8_t reserved1[112];
} zvivs_alg_version_s;

/* A console command as the host's registration function takes it (128 bytes; the first 40 bytes
 * are ZVIVS_SDK_DebugCmd): a name of at most 31 characters and the handler. Command 1054 hands the
 * same record with only the name filled. */
typedef int32_t (*zvivs_alg_debug_func_t)(int32_t argc, char** argv);
typedef struct {
    char name[32];
    zvivs_alg_debug_func_t func; /* 32 */
    uint8_t reserved[88];
} balg_rule_callback_t;

/* Command 8 (and 1054): the host's registration function at 8 takes a balg_rule_callback_t. */
typedef int32_t (*zvivs_alg_debugcmd_cb_t)(void* reg);
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    zvivs_alg_debugcmd_cb_t cbFunc; /* 8 */
    uint8_t reserved1[112];
} zvivs_alg_debugcmd_reg_t;

/* ---- create -----------------------------------------------------------------------------------
 */
/* The first 60 bytes of the host's video record: the picture description's width and height, its
 * other words, and the frame rate (hundredths when above 99). */
typedef struct {
    struct {
        int32_t width;
        int32_t height;
        int32_t words[7];
    } image;
    int32_t rate; /* 36 */
    int32_t tail[5];
} balg_video_info_t;

typedef struct {
    int32_t article_disabled;
    int32_t attr_feat_disabled;
    int32_t db_compare_disabled;
} zvivs_alg_tba_switch_t;

/* The caller's limits (128 bytes): each only lowers the configured capacity. */
typedef struct {
    uint32_t byte_size;
    int32_t max_rule_num;   /* 4 */
    int32_t max_alarm_num;  /* 8 */
    int32_t max_od_obj_num; /* 12 */
    int32_t max_ot_obj_num; /* 16 */
    uint32_t reserved0;
    const zvivs_alg_tba_switch_t* switches; /* 24: may be null */
    uint8_t reserved1[96];
} zvivs_alg_tba_capability_t;

typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    const void* platform_config;          /* 8: 112-byte platform configuration */
    zvivs_tba_mem_cfg_t* p_mem_cfg;       /* 16: byte size 48 */
    const balg_video_info_t* pvideo_info; /* 24 */
    const char* article_weight_path;      /* 32: directory of the scene files */
    uint8_t reserved1[16];
    const zvivs_alg_scene_info_t* scene;          /* 56: byte size 256 */
    const zvivs_alg_tba_capability_t* capability; /* 64 */
    uint32_t reserved2;
    int32_t img_source_mode; /* 76: 1 selects the "balg_dba" scene files */
    uint8_t reserved3[48];
} zvivs_alg_tba_create_t;

/* ---- frame input ------------------------------------------------------------------------------
 */
/* One tracked object (256 bytes); the four arrays hold val_traj_len entries, the newest last. */
typedef struct {
    uint32_t word0;
    int32_t id;        /* 4 */
    int32_t state;     /* 8: 4 deleted */
    zvivs_rect_t rect; /* 12: picture pixels */
    int32_t type;      /* 20 */
    int32_t sub_type;  /* 24 */
    struct {
        int32_t word28;
        int32_t val_traj_len;   /* 36: at least 1 */
        zvivs_point_t* points;  /* 40 */
        int32_t (*sizes)[2];    /* 48: width, height */
        int32_t* create_by_ot;  /* 56 */
        int32_t* motion_status; /* 64 */
    } trajectory;
    uint8_t reserved0[100];
    float conf; /* 172 */
    uint8_t reserved1[80];
} zvivs_alg_tba_obj_t;

/* One detection (116 bytes, picture pixels). */
typedef struct {
    uint32_t word0;
    zvivs_rect_t rect; /* 4 */
    int32_t bold_type; /* 12 */
    float conf;        /* 16 */
    int32_t sub_type;  /* 20 */
    int32_t id;        /* 24 */
    uint8_t reserved[88];
} zvivs_alg_tba_det_t;

/* Foreground/background metadata (128 bytes, kind 3). */
typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t type;       /* 3 */
    int32_t height;
    int32_t width;
    int32_t channels;
    int32_t ivs_det_num;
    int32_t ivs_track_num;
    int32_t fg_bg_len;         /* 28 */
    uint8_t* fg_data;          /* 32 */
    uint8_t* bg_data;          /* 40 */
    zvivs_rect_t* det_rects;   /* 48 */
    zvivs_rect_t* track_rects; /* 56 */
    int32_t is_invalid;        /* 64 */
    uint8_t reserved[60];
} zvivs_alg_fgbg_info_t;

#define ZVIVS_ALG_TBA_META_FGBG 3
#define ZVIVS_ALG_TBA_META_PIC_V1 7
#define ZVIVS_ALG_TBA_META_PIC_V2 8
#define ZVIVS_ALG_TBA_META_MAX 15

/* A metadata item: byte size 128, kind; kinds 7 and 8 point to a picture at 8. */
typedef struct {
    uint32_t byte_size;
    int32_t kind; /* 4 */
    void* data;   /* 8 */
    uint8_t reserved[112];
} zvivs_alg_tba_meta_item_t;

typedef struct {
    uint32_t byte_size;                                       /* 128 */
    int32_t item_num;                                         /* 4 */
    zvivs_alg_tba_meta_item_t* items[ZVIVS_ALG_TBA_META_MAX]; /* 8 */
} zvivs_alg_tba_metadata_t;

/* PTZ position of the frame in scan mode: three floats. */
typedef struct {
    uint64_t word0;
    const float* ptz_info; /* 8 */
} zvivs_alg_tba_per_frame_info_t;

typedef struct {
    uint32_t byte_size;                  /* 128 */
    int32_t num;                         /* 4: at most max_ot_obj_num */
    const zvivs_alg_tba_obj_t* obj_info; /* 8 */
    const zvivs_pic_v1_t* image_info;    /* 16: required */
    const zvivs_alg_tba_det_t* det_info; /* 24 */
    int32_t det_num;                     /* 32 */
    uint32_t reserved0;
    void* const* plane_addr; /* 40: three plane addresses */
    uint8_t reserved1[24];
    const zvivs_alg_tba_metadata_t* metadata; /* 72: may be null */
    uint64_t word80;
    const zvivs_alg_tba_per_frame_info_t* per_frame_info; /* 88 */
    uint8_t reserved2[32];
} zvivs_alg_tba_input_t;

/* ---- frame output -----------------------------------------------------------------------------
 */
typedef struct {
    uint32_t byte_size; /* 176 */
    uint8_t reserved0[12];
    int32_t alert_nr; /* 16 */
    uint32_t reserved1;
    zvivs_alert_info_t* alert_info_ptr; /* 24 */
    int32_t obj_nr;                     /* 32 */
    uint32_t reserved2;
    zvivs_pub_obj_info_t* obj_ptr; /* 40 */
    uint8_t reserved3[128];
} zvivs_alg_tba_output_t;

/* Output-object metadata (128 bytes): kind 137 trajectory, kind 104 motion. */
typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t kind;       /* 4 */
    union {
        struct {
            zvivs_point_t* points; /* 8 */
            int32_t (*sizes)[2];   /* 16 */
            int32_t num;           /* 24 */
        } traj;
        int32_t motion; /* 8: 2 moving, 1 still, 0 other */
    } u;
    uint8_t reserved[96];
} zvivs_alg_tba_meta_t;

#define ZVIVS_MAX_ATTR_NUM_PER_OBJ 16

/* ---- command records --------------------------------------------------------------------------
 */
/* 16 */
typedef struct {
    uint32_t byte_size;
    int32_t kind;        /* 4: 44 */
    int32_t policy_type; /* 8: 0 one alert per object, else one per alarm status */
    uint8_t reserved[116];
} zvivs_alert_result_policy_t;

/* 28 */
typedef struct {
    uint8_t reserved[128];
} zvivs_alg_set_single_target_track_t;

/* 29 */
typedef struct {
    uint64_t word0;
    void* cb;   /* 8 */
    void* user; /* 16 */
    uint8_t reserved[40];
} zvivs_trans_data_cb_t;

/* 31 */
typedef struct {
    uint32_t byte_size;
    uint32_t reserved0[2];
    int32_t solution_function_type; /* 12: 1 SMD attribute, 4 gallery comparison, 5 scan mode */
    int32_t enable;                 /* 16 */
    uint8_t reserved1[108];
} zvivs_solution_function_config_t;

/* 1024 */
typedef struct {
    uint32_t byte_size;     /* 128 */
    int32_t num;            /* 4 */
    zvivs_rule_cfg_t* rule; /* 8: num records */
    uint8_t reserved[112];
} zvivs_alg_tba_rule_config_t;

/* 1027: the engine's 352 x 288 grid, one byte per cell. */
typedef struct {
    uint32_t byte_size; /* 120 */
    uint32_t reserved0;
    int32_t rows; /* 8: 288 */
    int32_t cols; /* 12: 352 */
    uint8_t* map; /* 16 */
    uint8_t reserved1[96];
} zvivs_alg_tba_heat_map_s;

/* 1040 */
typedef struct {
    uint32_t byte_size;
    uint32_t reserved0[2];
    int32_t point_num;         /* 12 */
    zvivs_point_t points[31];  /* 16 */
    int32_t max_obj_num;       /* 140 */
    zvivs_pub_obj_info_t* obj; /* 144 */
    int32_t obj_nr;            /* 152: out */
    uint8_t reserved1[100];
} zvivs_iaa_obj_info_in_region_s;

typedef int32_t zvivs_alg_tba_mot_output_policy_e;

/* 1043 */
typedef struct {
    uint8_t data[128];
} zvivs_alg_tba_base_map_t;

/* 1045, 1049: the host's algorithm handle (ivs_handle_t) and its use. */
typedef struct {
    uint64_t word0;
    void* alg_handle;  /* 8 */
    int32_t camera_id; /* 16 */
    uint32_t reserved0;
    int32_t enable; /* 24: 0 or 1 set, 2 remove */
    uint8_t reserved1[100];
} zvivs_alg_tba_handle_info_t;

/* 1052 */
typedef struct {
    uint64_t word0;
    zvivs_pub_obj_info_t* in_obj; /* 8 */
    int32_t in_obj_nr;            /* 16 */
    uint32_t reserved0;
    uint64_t word24;
    zvivs_pub_obj_info_t* out_obj; /* 32: room for 4 */
    int32_t out_obj_nr;            /* 40 */
    uint8_t reserved1[20];
} zvivs_filter_calirect_monocular_algorithm_info_t;

/* 1039 */
typedef struct {
    uint32_t byte_size; /* 64 */
    int32_t mode;       /* 4: 0 or 0x2029 size, otherwise distance of the corners */
    zvivs_rect_t rect;  /* 8: 1024 space */
    double rect_width;  /* 16 */
    double rect_height; /* 24 */
    uint8_t reserved[32];
} zvivs_calirect_verity_monocular_algorithm_info_t;

/* 1038 */
typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t word4;
    double camera_height; /* 8 */
    double camera_focus;  /* 16 */
    double camera_pitch;  /* 24: radians */
    double obj_height;    /* 32: real height of the reference objects */
    zvivs_rect_t* rects;  /* 40 */
    int32_t rect_num;     /* 48: at most 100 */
    int32_t image_width;  /* 52 */
    int32_t image_height; /* 56 */
    int32_t word60;
    uint8_t reserved[64];
} zvivs_calirect_monocular_algorithm_info_t;

/* A segment in the 1024 space. */
typedef struct {
    zvivs_point_t start;
    zvivs_point_t end;
} zvivs_calibrate_line_t;

/* The host's screen calibration: staff regions drawn on the picture (1336 bytes). A region holds
 * its polygon, its vertical staffs (objects of one real height, world_dist) and one horizontal
 * reference staff of a known length; the engine calibrates from exactly one region. */
#define ZVIVS_STAFF_MAX_POINTS 30
#define ZVIVS_STAFF_MAX_LINES 8
#define ZVIVS_STAFF_MAX_REGIONS 4
typedef struct {
    int32_t point_num;                                   /* 0 */
    zvivs_point_t points[ZVIVS_STAFF_MAX_POINTS];        /* 4 */
    int32_t line_nr;                                     /* 124: at most 8 */
    zvivs_calibrate_line_t lines[ZVIVS_STAFF_MAX_LINES]; /* 128 */
    int32_t world_dist;                                  /* 192 */
    zvivs_calibrate_line_t reference_line;               /* 196 */
    int32_t reference_length;                            /* 204 */
} zvivs_staff_region_t;

typedef struct {
    uint32_t byte_size;
    int32_t staff_region_nr; /* 4: must be 1 */
    int32_t word8;
    zvivs_staff_region_t regions[ZVIVS_STAFF_MAX_REGIONS]; /* 12 */
    uint8_t reserved[492];
} zvivs_staff_info_t;

/* ---- entry points -----------------------------------------------------------------------------
 */
typedef void* ZVIVS_ALG_TBA_HANDLE;

int32_t ZVIVS_ALG_TBA_Init(void);
int32_t ZVIVS_ALG_TBA_DeInit(void);
int32_t ZVIVS_ALG_TBA_Create(ZVIVS_ALG_TBA_HANDLE* pHandle, const zvivs_alg_tba_create_t* prm);
int32_t ZVIVS_ALG_TBA_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd, void* prm);
int32_t ZVIVS_ALG_TBA_Process(ZVIVS_ALG_TBA_HANDLE handle, const zvivs_alg_tba_input_t* input,
                              zvivs_alg_tba_output_t* alarm);
int32_t ZVIVS_ALG_TBA_Release(ZVIVS_ALG_TBA_HANDLE handle);

int32_t ZVIVS_ALG_TBA_ARTICLE_Init(void);
int32_t ZVIVS_ALG_TBA_ARTICLE_DeInit(void);
int32_t ZVIVS_ALG_TBA_ARTICLE_Create(ZVIVS_ALG_TBA_HANDLE* pHandle,
                                     const zvivs_alg_tba_create_t* prm);
int32_t ZVIVS_ALG_TBA_ARTICLE_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd, void* prm);
int32_t ZVIVS_ALG_TBA_ARTICLE_Process(ZVIVS_ALG_TBA_HANDLE handle,
                                      const zvivs_alg_tba_input_t* input,
                                      zvivs_alg_tba_output_t* output);
int32_t ZVIVS_ALG_TBA_ARTICLE_Release(ZVIVS_ALG_TBA_HANDLE handle);

/* Measures a screen segment with the engine's calibration: type 1 its width (any segment), any
 * other type its height (a vertical segment); the length lands in whole centimetres. */
int32_t ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(ZVIVS_ALG_TBA_HANDLE handle,
                                                         const zvivs_calibrate_line_t* pLine,
                                                         int32_t type, int32_t* pLength);
/* Fits the engine's calibration to the staff's lines (objects of the staff's world distance). */
int32_t ZVIVS_ALG_TBA_Test_set_calibrate_rect(ZVIVS_ALG_TBA_HANDLE handle,
                                              const zvivs_staff_info_t* staff,
                                              const balg_video_info_t* video_info);
/* Sets the engine's calibration from a staff record (byte size 1336) of exactly one region, whose
 * coordinates are given in a picture of width x height (the public space is 1024 x 1024). */
int32_t ZVIVS_ALG_TBA_Set_calibrate_with_staff(ZVIVS_ALG_TBA_HANDLE handle,
                                               const zvivs_staff_info_t* staff, int32_t width,
                                               int32_t height);

#ifdef __cplusplus
}
#define ZVIVS_ALG_TBA_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_ALG_TBA_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_tba_mem_cfg_t) == 48, "memory configuration is 48 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_mem_t, mem_cfg) == 16, "memory query 16");
ZVIVS_ALG_TBA_ASSERT(sizeof(balg_rule_callback_t) == 128, "console registration is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_debugcmd_reg_t) == 128,
                     "registration function record is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(balg_video_info_t) == 60, "video information is 60 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(balg_video_info_t, rate) == 36, "video 36");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_capability_t) == 128, "capability is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_capability_t, switches) == 24, "capability 24");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_create_t) == 128, "create record is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_create_t, article_weight_path) == 32, "create 32");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_create_t, scene) == 56, "create 56");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_create_t, capability) == 64, "create 64");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_create_t, img_source_mode) == 76, "create 76");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_obj_t) == 256, "tracked object is 256 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_obj_t, rect) == 12, "object 12");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_obj_t, trajectory.val_traj_len) == 36, "object 36");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_obj_t, trajectory.motion_status) == 64, "object 64");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_obj_t, conf) == 172, "object 172");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_det_t) == 116, "detection is 116 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_fgbg_info_t) == 128, "foreground record is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_fgbg_info_t, is_invalid) == 64, "foreground 64");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_meta_item_t) == 128, "metadata item is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_metadata_t) == 128, "metadata list is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_input_t) == 128, "input is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_input_t, det_num) == 32, "input 32");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_input_t, plane_addr) == 40, "input 40");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_input_t, metadata) == 72, "input 72");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_input_t, per_frame_info) == 88, "input 88");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_output_t) == 176, "output is 176 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_output_t, alert_nr) == 16, "output 16");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_output_t, obj_ptr) == 40, "output 40");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_meta_t) == 128, "object metadata is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_meta_t, u.traj.num) == 24, "metadata 24");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alert_result_policy_t) == 128, "alert policy is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_trans_data_cb_t) == 64, "transfer callback is 64 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_solution_function_config_t, enable) == 16, "solution 16");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_rule_config_t) == 128, "rule set is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_alg_tba_heat_map_s) == 120, "heat map is 120 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_iaa_obj_info_in_region_s, max_obj_num) == 140,
                     "region query 140");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_iaa_obj_info_in_region_s, obj_nr) == 152, "region query 152");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_alg_tba_handle_info_t, enable) == 24, "handle information 24");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_filter_calirect_monocular_algorithm_info_t, out_obj_nr) == 40,
                     "filter 40");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_calirect_verity_monocular_algorithm_info_t) == 64,
                     "verification is 64 bytes");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_calirect_monocular_algorithm_info_t) == 128,
                     "rectangle record is 128 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_calirect_monocular_algorithm_info_t, rect_num) == 48,
                     "rectangles 48");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_calirect_monocular_algorithm_info_t, word60) == 60,
                     "rectangles 60");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_staff_region_t) == 208, "staff region is 208 bytes");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_staff_info_t, regions) == 12, "staff regions 12");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_staff_info_t, regions[0].line_nr) == 136, "staff 136");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_staff_info_t, regions[0].world_dist) == 204, "staff 204");
ZVIVS_ALG_TBA_ASSERT(offsetof(zvivs_staff_info_t, regions[0].reference_length) == 216, "staff 216");
ZVIVS_ALG_TBA_ASSERT(sizeof(zvivs_staff_info_t) == 1336, "staff is 1336 bytes");

#undef ZVIVS_ALG_TBA_ASSERT

#endif
