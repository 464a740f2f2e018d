/* The VDS plug-in contract: what the program and an algorithm plug-in exchange. Both plug-ins of
 * the product answer it, the program's workflows and its VDS service drive it, and the model zoo
 * reads its picture records.
 *
 * Exports (C linkage, looked up by name): ZVIVS_VDS_SetCfgFile, ZVIVS_VDS_Init, ZVIVS_VDS_UnInit,
 * ZVIVS_VDS_GetCap, ZVIVS_VDS_CreateHandle, ZVIVS_VDS_GetVersion, ZVIVS_VDS_CheckRelations.
 * Order: SetCfgFile (optional), Init, GetCap, CreateHandle; on the handle the three callback
 * registrations, SetParamConsole, UpdateAlgorithmInfo(0x2000 set-up), GetVersion, rules, SetEnable,
 * frames and results; Destroy; UnInit once per Init.
 *
 * Layout rules: little-endian, natural alignment, 64-bit pointers. Every record that crosses the
 * boundary begins with its byte size; the receiver checks it where this header says so. Bytes that
 * are not named are reserved. Coordinates lie in a 1024 x 1024 space when the create record's
 * support_rel_coordinate is non-zero, else in picture pixels.
 *
 * Ownership: a result and everything it points to is the plug-in's memory, lent to the host until
 * ReleaseResults; a submitted picture is lent to the plug-in until the release-image callback hands
 * it back (as the copy kept with the result, whose private word at 384 is the host's); capability,
 * version and command records are the caller's. */
#ifndef KV_SHARED_VDS_ZVIVS_VDS_API_H
#define KV_SHARED_VDS_ZVIVS_VDS_API_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_pic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes --------------------------------------------------------------------------- */
#define ZVIVS_VDS_OK (0)
#define ZVIVS_VDS_EFAIL (-1)        /* allocation, refusal, link failure */
#define ZVIVS_VDS_EPARAM (-2)       /* argument, record size, missing object */
#define ZVIVS_VDS_ECOLORSPACE (-3)  /* a picture of a colour space the plug-in does not take */
#define ZVIVS_VDS_EPICSIZE (-4)     /* a picture size, stride or origin outside the limits */
#define ZVIVS_VDS_ENOFEATURE (-7)   /* feature not enabled */
#define ZVIVS_VDS_ENOCHANNEL (-15)  /* no container channel, record or handle for a camera */
#define ZVIVS_VDS_ENOTREADY (-91)   /* container or algorithm handle not created yet */
#define ZVIVS_VDS_ENOCHN (-100)     /* no container channel added yet */
#define ZVIVS_VDS_ENORESULT (-107)  /* no result queued */
#define ZVIVS_VDS_EDISABLED (-2003) /* processing not enabled */

/* ---- record sizes --------------------------------------------------------------------------- */
#define ZVIVS_CAPS_BYTES (1024)
#define ZVIVS_LIB_VERSION_BYTES (520)
#define ZVIVS_ITF_VERSION_BYTES (64)
#define ZVIVS_HANDLE_BYTES (928)
#define ZVIVS_PIC_V2_BYTES (536)
#define ZVIVS_PIC_V1_BYTES (104)
#define ZVIVS_RESULT_BYTES (176)
#define ZVIVS_PUB_OBJ_BYTES (216)
#define ZVIVS_ALERT_BYTES (312)
#define ZVIVS_RULE_BYTES (224)
#define ZVIVS_SCENE_INFO_BYTES (128)

/* The interface version a host accepts: major 2, minor at most 2, third 0. */
#define ZVIVS_VDS_API_VERSION (0x02020000u)

/* Schedule and source modes of the capability record. */
#define ZVIVS_SCHEDULE_SYNC (1)
#define ZVIVS_SCHEDULE_ASYNC (2)
#define ZVIVS_SOURCE_VIDEO (1)
#define ZVIVS_SOURCE_PICTURE (2)

#define ZVIVS_MAX_CAMERAS (16)
#define ZVIVS_OBJ_ATTR_MAX (16)
#define ZVIVS_ALERT_OBJ_MAX (10)
#define ZVIVS_RULE_FUNC_MAX (8)

/* ---- callback pair -------------------------------------------------------------------------- */
typedef struct {
    void* fn;
    void* user;
} zvivs_cb_info_t;

/* ---- capability and create record (1024 bytes) --------------------------------------------- */
typedef struct {
    uint32_t byte_size; /* 1024 */
    int32_t schedule_mode;
    int32_t max_image_width;
    int32_t max_image_height;
    int32_t max_channel_nr;        /* 16 */
    int32_t max_rule_nr;           /* 20 */
    int32_t max_alert_nr;          /* 24 */
    int32_t caps_valid;            /* 28 */
    uint8_t alg_support_bits[512]; /* 32: GetCap sets every byte to 0xFF */
    uint8_t reserved0[4];
    int32_t support_rel_coordinate; /* 548 */
    int32_t chip_id;                /* 552 */
    uint8_t reserved1[116];
    int32_t batch_size;     /* 672 */
    uint32_t scene_mask;    /* 676: the pipeline type */
    int32_t source_mode;    /* 680 */
    int32_t input_pic_type; /* 684: 0, the only picture type taken */
    int64_t func_mask;      /* 688 */
    uint64_t caller_word;   /* 696: kept by GetCap as the caller set it */
    int32_t create_word;    /* 704: a create field the plug-in reads, its meaning its own */
    uint8_t reserved2[4];
    const char* pcfg_file;  /* 712 */
    uint32_t sub_solu_type; /* 720 */
    uint8_t reserved3[4];
    void* alg_caps; /* 728: caller-owned zvivs_alg_caps_t or null */
    uint8_t reserved4[288];
} zvivs_caps_t;

/* Caller-owned channel capabilities (at least 76 bytes). */
typedef struct {
    int32_t reserved[2];
    int32_t supported_channel_num; /* at most 16 */
    int32_t supported_channels[16];
} zvivs_alg_caps_t;

/* ---- version records ------------------------------------------------------------------------ */
typedef struct {
    uint32_t byte_size; /* 520, set by the caller */
    uint32_t revision;
    char version[32];
    char build_date[32];
    char build_time[32];
    uint8_t reserved0[32];
    char lib_version[128]; /* 136 */
    uint8_t reserved1[256];
} zvivs_lib_version_info_t;

typedef struct zvivs_feature_version zvivs_feature_version_t;

typedef struct {
    uint32_t byte_size;   /* 64, set by the plug-in */
    uint32_t api_version; /* major in bits 24-31, minor 16-23, third 8-15 */
    const char* sdk_version;
    zvivs_feature_version_t* feature_version; /* 16: left as the caller set it when none exists */
    const char* solution_version;             /* 24 */
    uint8_t reserved[32];
} zvivs_interface_version_t;

/* Feature versions of a handle (128 bytes): byte size, item array (128-byte items, byte 8 non-zero
 * for a valid item) and item count. */
struct zvivs_feature_version {
    uint32_t byte_size; /* 128 */
    uint32_t reserved0;
    uint8_t* items;  /* 8 */
    int32_t item_nr; /* 16 */
    uint8_t reserved1[108];
};

/* ---- picture records ------------------------------------------------------------------------ */
/* The compact picture the algorithms take (104 bytes). */
typedef zvivs_pic_t zvivs_pic_v1_t;

/* The picture the host hands in (536 bytes). The plug-in copies it; 384 is the host's private word
 * and travels unchanged into the copy that results and the release-image callback hand back. */
typedef struct zvivs_pic_v2 {
    int32_t width;  /* 1..65536 */
    int32_t height; /* 1..65536 */
    int32_t stride; /* bytes between rows of plane 1 */
    int32_t channel;
    int32_t color_space; /* 0, 12 or 15 */
    int32_t uv_stride;   /* 20 */
    uint32_t camera_id;  /* 24 */
    int32_t rotate_flags;
    int16_t start_x; /* 32: 0..256 */
    int16_t start_y;
    uint32_t timestamp_low;   /* 36 */
    uint32_t timestamp_hight; /* 40 */
    int32_t fps;              /* 44: frame rate x 100 */
    int8_t light;             /* 48: light type */
    int8_t lens;              /* 49: the byte after it (lens type) */
    uint8_t reserved0[2];
    int16_t crop[4]; /* 52 */
    uint8_t reserved1[4];
    uint64_t word64; /* 64 */
    uint8_t reserved2[56];
    zvivs_pic_vir_addr_t buffer_addr1; /* 128: CPU addresses of planes 1-3 */
    uint8_t reserved3[104];
    zvivs_pic_phy_addr_t buffer_addr2; /* 256: physical addresses of planes 1-3 */
    uint8_t reserved4[104];
    void* priv;          /* 384: the host's own word */
    void* pic_ext;       /* 392: rewritten by the plug-in while a call runs */
    void* per_frame_cfg; /* 400: zvivs_vds_per_frame_cfg_t or null */
    uint32_t byte_size;  /* 408: 536 */
    uint32_t index;      /* 412: frame index */
    uint8_t reserved5[8];
    uint64_t word424;
    uint8_t reserved6[104];
} zvivs_pic_v2_t;

/* ---- scene record of an algorithm's create record (256 bytes) ------------------------------- */
/* Picture kinds of imagelight: 1 visible light, 2 infrared, 3 thermal. */
typedef struct {
    uint32_t byte_size; /* 256 */
    int32_t reserved0;
    int32_t scene; /* 8: scene type */
    int32_t func;  /* 12: function type (8 IVS, 11 SMD, 15 OM, 17 PTZT, 20 IVEA, 26 TIDS) */
    int32_t reserved1[3];
    int32_t imagelight; /* 28: picture kind */
    int32_t daynight;   /* 32 */
    int32_t reserved2;
    int32_t angle; /* 40 */
    int32_t reserved3[6];
    int32_t sub_func; /* 68: sub-function type */
    int32_t subscene; /* 72: sub-scene type */
    int32_t channels; /* 76: camera count */
    uint8_t reserved4[176];
} zvivs_alg_scene_info_t;

/* ---- per-frame configuration (128 bytes), pointed to by a picture -----------------------------
 */
#define ZVIVS_PER_FRAME_CFG_TYPE (2)

typedef struct {
    uint32_t byte_size;
    int32_t type;        /* 4: 2 is the only type handled */
    void* func_mask;     /* 8: record with a 64-bit mask at its byte 8 */
    void* radar;         /* 16 */
    void* ext_objs;      /* 24: externally tracked objects, 1152 bytes each */
    int32_t ext_obj_nr;  /* 32 */
    int32_t last_frame;  /* 36: 1 ends the camera after this frame */
    void* region_filter; /* 40 */
    uint8_t reserved0[24];
    void* image_ext; /* 72 */
    uint8_t reserved1[16];
    void* rules; /* 96: {?, value at 4, rules at 8, count at 16} */
    uint8_t reserved2[8];
    void** in_alg_results;    /* 112: pointers to input algorithm results */
    int32_t in_alg_result_nr; /* 120 */
    uint8_t reserved3[4];
} zvivs_vds_per_frame_cfg_t;

/* ---- rule record (224 bytes) ---------------------------------------------------------------- */
/* The geometry blocks, function blocks and the rule's database extension that the pointers lead
 * to are in plugins/common/zvivs_vds_rule_info.h. The behaviour engine calls the base type `type`,
 * the word at 12 `rule_en` and the word at 96 `alarm_pos`; both names reach the same words. */
typedef struct zvivs_rule_func_ext_info zvivs_rule_func_ext_info_t;

typedef struct {
    uint32_t byte_size; /* 224 */
    uint32_t rule_id;
    union {
        uint32_t base_type; /* 8: 0 line, 1 region, 3 fence */
        uint32_t type;
    };
    union {
        uint32_t word12; /* 12: the rule's enable flag */
        uint32_t rule_en;
    };
    void* base_info;     /* 16: 160 bytes (line, region) or 268 bytes (fence) */
    int32_t function_nr; /* 24 */
    uint32_t reserved0;
    void* function_info_ptr[ZVIVS_RULE_FUNC_MAX]; /* 32 */
    union {
        uint32_t word96; /* 96: where on an object's box the alarm point lies */
        uint32_t alarm_pos;
    };
    uint32_t camera_id; /* 100 */
    uint32_t word104;
    uint32_t reserved1;
    zvivs_rule_func_ext_info_t* function_info_ext; /* 112: database extension or null */
    uint8_t reserved2[104];
} zvivs_rule_cfg_t;

/* Every function information starts with {byte size, function type (0x10000..)}. */
typedef struct {
    uint32_t byte_size;
    uint32_t func_type;
} zvivs_func_info_head_t;

/* ---- result records ------------------------------------------------------------------------- */
/* Every attribute record starts with its byte size and attribute type. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
} zvivs_obj_attr_t;

typedef struct {
    uint32_t byte_size; /* 216 */
    uint32_t id;
    int16_t rect[4]; /* 8: left, top, right, bottom */
    int32_t type;    /* 16: public object type */
    int32_t state;   /* 20 */
    int32_t conf;    /* 24: percent */
    int32_t sub_type;
    uint8_t reserved0[48];
    int32_t attr_num; /* 80 */
    uint32_t reserved1;
    zvivs_obj_attr_t* attr_data[ZVIVS_OBJ_ATTR_MAX]; /* 88 */
} zvivs_pub_obj_info_t;

typedef struct {
    uint32_t word0;
    uint32_t alarm; /* 4 */
    int32_t obj_nr; /* 8: 1 for a single-object alert */
    uint32_t reserved0;
    zvivs_pub_obj_info_t* obj_info[ZVIVS_ALERT_OBJ_MAX]; /* 16 */
    zvivs_rule_cfg_t* rule;                              /* 96 */
    int32_t function_nr;                                 /* 104 */
    uint32_t reserved1;
    void* function_info_ptr[ZVIVS_RULE_FUNC_MAX]; /* 112 */
    uint32_t word176;
    uint32_t word180;
    uint32_t reserved2;
    int32_t obj_nr_ext;                  /* 188 */
    zvivs_pub_obj_info_t** obj_info_ext; /* 192 */
    uint8_t reserved3[112];
} zvivs_alert_info_t;

/* Scene information (128 bytes) and its entries {byte size 128, entry type, ...}. */
#define ZVIVS_SCENE_ENTRY_HEATMAP (1)
#define ZVIVS_SCENE_ENTRY_OD (49)
#define ZVIVS_SCENE_ENTRY_MAX (15)

typedef struct {
    uint32_t byte_size;
    int32_t entry_nr;
    void* entries[ZVIVS_SCENE_ENTRY_MAX];
} zvivs_scene_info_t;

typedef struct {
    uint32_t byte_size;
    uint32_t type; /* 1 */
    int32_t width;
    int32_t height;
    uint8_t* image_ptr; /* 16 */
    uint8_t reserved[104];
} zvivs_scene_heatmap_t;

typedef struct {
    uint32_t byte_size;
    uint32_t type;              /* 49 */
    zvivs_pub_obj_info_t* objs; /* 8 */
    int32_t obj_nr;             /* 16 */
    uint8_t reserved[108];
} zvivs_scene_od_t;

typedef struct {
    uint32_t byte_size; /* 176 */
    uint8_t reserved0[12];
    int32_t alert_nr; /* 16 */
    uint32_t reserved1;
    zvivs_alert_info_t* alert_info_ptr; /* 24 */
    int32_t obj_nr;                     /* 32 */
    uint32_t reserved2;
    zvivs_pub_obj_info_t* obj_ptr; /* 40 */
    uint32_t camera_id;            /* 48 */
    uint32_t frame_id;             /* 52 */
    zvivs_pic_v2_t* image;         /* 56: the plug-in's copy of the submitted picture */
    uint32_t timestamp_low;        /* 64 */
    uint32_t timestamp_hight;      /* 68 */
    int32_t word72;
    uint8_t reserved3[12];
    zvivs_scene_info_t* scene_info_ptr; /* 88 */
    uint8_t reserved4[80];
} zvivs_vds_result_t;

/* Attribute types and their records. */
#define ZVIVS_OBJ_ATTR_FEATURE (44)
#define ZVIVS_OBJ_ATTR_QBIC (46)
#define ZVIVS_OBJ_ATTR_PLATE (53)
#define ZVIVS_OBJ_ATTR_VEHICLE_TRACK (58)
#define ZVIVS_OBJ_ATTR_HUMAN_TRACK (59)
#define ZVIVS_OBJ_ATTR_NONMOTOR_TRACK (61)
#define ZVIVS_OBJ_ATTR_MEASURE (66)
#define ZVIVS_OBJ_ATTR_REGION (90)
#define ZVIVS_OBJ_ATTR_TEXT (91)
#define ZVIVS_OBJ_ATTR_MOTION (104)
#define ZVIVS_OBJ_ATTR_CUSTOM (112)
#define ZVIVS_OBJ_ATTR_RV_FUSION (135)
#define ZVIVS_OBJ_ATTR_TRAJECTORY (137)
#define ZVIVS_OBJ_ATTR_INSTANCE_SEG (141)
#define ZVIVS_OBJ_ATTR_ALARM_FILTER (171)
#define ZVIVS_OBJ_ATTR_SHIP_CARGO (190)
#define ZVIVS_OBJ_ATTR_VEHICLE_CARGO (196)

/* 58, 59, 61: a track's base attribute; the fit-size flag sits at 36 for 59 and at 40 for 58, 61.
 */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t attrType;
    uint8_t reserved0[8];
    int16_t rect[4]; /* 16 */
    int32_t move;    /* 24: 0 unknown, 1 still, 2 moving */
    int32_t inout;   /* 28 */
    int32_t one;     /* 32 */
    int32_t fit36;   /* 36 */
    int32_t fit40;   /* 40 */
    uint8_t reserved1[84];
} zvivs_attr_track_t;

/* 90: a detection's region attribute. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
    int16_t rect[4]; /* 8 */
    int32_t move;    /* 16 */
    int32_t inout;   /* 20 */
    int32_t one;     /* 24 */
    uint8_t reserved[100];
} zvivs_attr_region_t;

/* 104: motion of any other object. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
    int32_t move;  /* 8 */
    int32_t inout; /* 12 */
    int32_t fit;   /* 16 */
    uint8_t reserved[108];
} zvivs_attr_motion_t;

/* 112: the picture's light byte and the byte after it. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
    uint8_t reserved0[4];
    uint8_t light; /* 12 */
    uint8_t lens;  /* 13 */
    uint8_t reserved1[114];
} zvivs_attr_custom_t;

/* 137: a trajectory, oldest point first. */
typedef struct {
    int16_t x;
    int16_t y;
} zvivs_traj_point_t;

typedef struct {
    int32_t w;
    int32_t h;
} zvivs_traj_size_t;

typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t attrType;
    zvivs_traj_point_t* center_point; /* 8 */
    zvivs_traj_size_t* size;          /* 16 */
    int32_t point_nr;                 /* 24 */
    uint8_t reserved[100];
} zvivs_attr_traj_t;

/* 141: an instance-segmentation item; its polygon holds at most 30 points. */
#define ZVIVS_SEG_POINT_MAX (30)
#define ZVIVS_SEG_ITEM_MAX (10)

typedef struct {
    int32_t point_nr;
    zvivs_traj_point_t points[ZVIVS_SEG_POINT_MAX];
} zvivs_seg_polygon_t;

typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
    uint8_t word8[8];  /* 8 */
    int32_t word16[4]; /* 16 */
    uint8_t reserved0[8];
    zvivs_seg_polygon_t* polygon; /* 40 */
    uint8_t reserved1[8];
    int32_t word56; /* 56 */
    uint8_t reserved2[68];
} zvivs_attr_instance_seg_t;

/* 44: a feature vector. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;
    int32_t obj_type; /* 8 */
    uint32_t reserved0;
    uint8_t* feature; /* 16 */
    int32_t length;   /* 24 */
    uint32_t reserved1;
    uint8_t* version;  /* 32: 16 bytes */
    int32_t one;       /* 40 */
    int32_t kind;      /* 44 */
    int32_t sub_type;  /* 48 */
    uint8_t word52[8]; /* 52 */
    uint8_t reserved2[68];
} zvivs_attr_feature_t;

/* ---- command records of UpdateAlgorithmInfo ------------------------------------------------- */
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT 0x2000
/* The other command codes; each record's byte size is fixed by its code (64, 128 or 256) and its
 * payload is read by byte offset after the 8-byte head. */
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER 0x2001
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER 0x2002
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE 0x2003
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SCENE 0x2004
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TEST_CALIBRATE 0x2005
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DISABLE_CHANNEL 0x2006
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE_HANDLE 0x2007
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_HEATMAP_OUTPUT 0x200A
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_IMAGE_TYPE 0x200C
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SENSITIVITY 0x200D
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ACTIVE_DB 0x200E
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FLUSH 0x200F
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ALERT_FUNCTION_TYPE 0x2010
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_QBIC_HANDLE 0x2012
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FUNCTION_MASK 0x2014
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REBUILD_MD_BACKGROUND 0x2015
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_BASE_MAP 0x2018
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MAX_OBJECT_NUM 0x201B
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MULTIPLE_ALG_PARAMS 0x201C
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SOT_OBJ_ID 0x201D
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_IMAGE_INFO 0x201F
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_OBJ_CONVERT_FUNC 0x2026
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE_RECT 0x2028
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_VERIFY_CALIBRATE_RECT 0x2029
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_RT_OBJ_IN_REGION 0x2035
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_PRESET_INFO 0x2038
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TRANS_DATA_CALLBACK 0x2039
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_RV_FUSION 0x2057
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ACCURATE_MODE 0x2058
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SOLUTION_FUNCTION 0x206A
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FEATURE_EXTRACT_HANDLE 0x206C
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CAMERA_PARAM 0x3006
#define ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MEASURE_CAL_PARAM 0x3007

typedef struct {
    uint32_t byte_size; /* 64, 128 or 256, fixed per command */
    uint32_t type;      /* the command code; the payload follows */
} zvivs_vds_algorithm_t;

/* Set-up command (0x2000, 128 bytes). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t type;      /* 0x2000 */
    void* ext;          /* 8: 512-byte extension record or null */
    uint8_t word16[8];
    void* max_obj;      /* 24: object-limit entries (64 bytes each) */
    int32_t max_obj_nr; /* 32: 1..213 */
    uint32_t reserved0;
    const char* path_prefix; /* 40 */
    uint8_t reserved1[80];
} zvivs_vds_init_cmd_t;

typedef struct {
    uint32_t byte_size; /* 64 */
    uint32_t obj_type;  /* 0 all, 1 bodies, 6 faces */
    int32_t max_num;
    uint8_t reserved[52];
} zvivs_vds_max_obj_t;

/* ---- the handle: common interface and interface block --------------------------------------- */
typedef struct zvivs_common_interface zvivs_common_interface_t;

/* The host's log writer registered through RegLogWrite. */
typedef int32_t (*zvivs_log_write_fn)(void* user, int32_t category, const char* format,
                                      va_list args);
typedef int32_t (*zvivs_process_done_fn)(void* user);
typedef int32_t (*zvivs_release_image_fn)(void* user, zvivs_pic_v2_t** images, int32_t count);

/* Functions of the common interface take its address (block + 8) first. */
struct zvivs_common_interface {
    int32_t (*UpdateVideoInfo)(zvivs_common_interface_t* itf, void* video); /* block 8 */
    void* slot16;
    int32_t (*SetEnable)(zvivs_common_interface_t* itf, int32_t enable); /* 24 */
    void* slot32;
    void* slot40;
    int32_t (*SetParamConsole)(zvivs_common_interface_t* itf, const char* command); /* 48 */
    int32_t (*UpdateRuleInfo)(zvivs_common_interface_t* itf, int32_t count,
                              zvivs_rule_cfg_t* rules);                     /* 56 */
    int32_t (*UpdateSceneInfo)(zvivs_common_interface_t* itf, void* scene); /* 64 */
    int32_t (*UpdateAlgorithmInfo)(zvivs_common_interface_t* itf,
                                   zvivs_vds_algorithm_t* record); /* 72 */
    void* slot80[4];
    int32_t (*Destroy)(zvivs_common_interface_t* itf); /* 112 */
    void* slot120[3];
    int32_t (*Debug)(zvivs_common_interface_t* itf, int32_t argc, char** argv); /* 144 */
    int32_t (*RegisterExceptionCb)(zvivs_common_interface_t* itf, void* reg);   /* 152 */
    int32_t (*GetVersion)(zvivs_common_interface_t* itf,
                          zvivs_interface_version_t* version); /* 160 */
    void* slot168[2];
    int32_t (*RegLogWrite)(zvivs_common_interface_t* itf, const zvivs_cb_info_t* cb); /* 184 */
    void* slot192[41];
};

typedef struct ivs_handle ivs_handle_t;

struct ivs_handle {
    void* obj;                       /* 0: the plug-in's object */
    zvivs_common_interface_t common; /* 8 */
    /* 520: *result receives, in synchronous mode, the array of n result pointers. */
    int32_t (*ProcessImageMulti)(ivs_handle_t* h, uint32_t n, zvivs_pic_v2_t** pictures,
                                 zvivs_vds_result_t*** result);
    int32_t (*RegProcessDoneCallBack)(ivs_handle_t* h, const zvivs_cb_info_t* cb);  /* 528 */
    int32_t (*RegReleaseImageCallBack)(ivs_handle_t* h, const zvivs_cb_info_t* cb); /* 536 */
    int32_t (*RegInputSignalCallback)(ivs_handle_t* h, const zvivs_cb_info_t* cb);  /* 544 */
    /* 552: in, *nums the number wanted (0 or less: all); out, the number handed out and the
     * plug-in's pointer array, valid until the next GetResults. */
    int32_t (*GetResults)(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t*** results);
    int32_t (*ReleaseResults)(ivs_handle_t* h, int32_t count,
                              zvivs_vds_result_t** results); /* 560 */
    /* 568: into the caller's array of *nums entries; *end 1 when every queued result was taken. */
    int32_t (*GetResultsV2)(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t** results,
                            int32_t* end);
    int32_t (*RegResultMemCallBack)(ivs_handle_t* h, const void* cb); /* 576 */
    int32_t (*RegInputSPCallBack)(ivs_handle_t* h, const void* cb);   /* 584 */
    void* slot592[42];
};

/* ---- exports --------------------------------------------------------------------------------- */
int32_t ZVIVS_VDS_SetCfgFile(const char* path);
int32_t ZVIVS_VDS_Init(void);
int32_t ZVIVS_VDS_UnInit(void);
int32_t ZVIVS_VDS_GetCap(zvivs_caps_t* caps);
int32_t ZVIVS_VDS_CreateHandle(ivs_handle_t** out, zvivs_caps_t* caps);
int32_t ZVIVS_VDS_GetVersion(zvivs_lib_version_info_t* version);
/* Writes 1 (allowed) into each of the count results. */
int32_t ZVIVS_VDS_CheckRelations(const void* a, const void* b, int32_t count, int32_t unused,
                                 int32_t* results);

typedef int32_t (*ZVIVS_VDS_SetCfgFileFn)(const char*);
typedef int32_t (*ZVIVS_VDS_InitFn)(void);
typedef int32_t (*ZVIVS_VDS_UnInitFn)(void);
typedef int32_t (*ZVIVS_VDS_GetCapFn)(zvivs_caps_t*);
typedef int32_t (*ZVIVS_VDS_CreateHandleFn)(ivs_handle_t**, zvivs_caps_t*);
typedef int32_t (*ZVIVS_VDS_GetVersionFn)(zvivs_lib_version_info_t*);
typedef int32_t (*ZVIVS_VDS_CheckRelationsFn)(const void*, const void*, int32_t, int32_t, int32_t*);

#ifdef __cplusplus
}
#define ZVIVS_VDS_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_VDS_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_VDS_ASSERT(sizeof(zvivs_caps_t) == 1024, "capability record is 1024 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, alg_support_bits) == 32, "caps 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, support_rel_coordinate) == 548, "caps 548");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, chip_id) == 552, "caps 552");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, batch_size) == 672, "caps 672");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, scene_mask) == 676, "caps 676");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, source_mode) == 680, "caps 680");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, create_word) == 704, "caps 704");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, func_mask) == 688, "caps 688");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, caller_word) == 696, "caps 696");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, pcfg_file) == 712, "caps 712");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, sub_solu_type) == 720, "caps 720");
ZVIVS_VDS_ASSERT(offsetof(zvivs_caps_t, alg_caps) == 728, "caps 728");
ZVIVS_VDS_ASSERT(sizeof(zvivs_alg_caps_t) == 76, "channel capabilities are 76 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_cb_info_t) == 16, "callback pair is 16 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_lib_version_info_t) == 520, "library version is 520 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_lib_version_info_t, build_date) == 40, "version 40");
ZVIVS_VDS_ASSERT(offsetof(zvivs_lib_version_info_t, lib_version) == 136, "version 136");
ZVIVS_VDS_ASSERT(sizeof(zvivs_interface_version_t) == 64, "interface version is 64 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_interface_version_t, solution_version) == 24,
                 "interface version 24");
ZVIVS_VDS_ASSERT(sizeof(zvivs_feature_version_t) == 128, "feature version is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_pic_v1_t) == 104, "compact picture is 104 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_pic_v2_t) == 536, "picture is 536 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_alg_scene_info_t) == 256, "scene record is 256 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, scene) == 8, "scene 8");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, func) == 12, "scene 12");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, imagelight) == 28, "scene 28");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, angle) == 40, "scene 40");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, sub_func) == 68, "scene 68");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, subscene) == 72, "scene 72");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alg_scene_info_t, channels) == 76, "scene 76");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, camera_id) == 24, "picture 24");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, start_x) == 32, "picture 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, fps) == 44, "picture 44");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, light) == 48, "picture 48");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, crop) == 52, "picture 52");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, word64) == 64, "picture 64");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, buffer_addr1) == 128, "picture 128");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, buffer_addr2) == 256, "picture 256");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, priv) == 384, "picture 384");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, pic_ext) == 392, "picture 392");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, per_frame_cfg) == 400, "picture 400");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, byte_size) == 408, "picture 408");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, index) == 412, "picture 412");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pic_v2_t, word424) == 424, "picture 424");
ZVIVS_VDS_ASSERT(sizeof(zvivs_vds_per_frame_cfg_t) == 128, "per-frame configuration is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, ext_obj_nr) == 32, "per-frame 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, region_filter) == 40, "per-frame 40");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, image_ext) == 72, "per-frame 72");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, rules) == 96, "per-frame 96");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, in_alg_results) == 112, "per-frame 112");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_per_frame_cfg_t, in_alg_result_nr) == 120, "per-frame 120");
ZVIVS_VDS_ASSERT(sizeof(zvivs_rule_cfg_t) == 224, "rule record is 224 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, base_info) == 16, "rule 16");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, function_nr) == 24, "rule 24");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, function_info_ptr) == 32, "rule 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, word96) == 96, "rule 96");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, camera_id) == 100, "rule 100");
ZVIVS_VDS_ASSERT(offsetof(zvivs_rule_cfg_t, function_info_ext) == 112, "rule 112");
ZVIVS_VDS_ASSERT(sizeof(zvivs_pub_obj_info_t) == 216, "public object is 216 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pub_obj_info_t, type) == 16, "object 16");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pub_obj_info_t, sub_type) == 28, "object 28");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pub_obj_info_t, attr_num) == 80, "object 80");
ZVIVS_VDS_ASSERT(offsetof(zvivs_pub_obj_info_t, attr_data) == 88, "object 88");
ZVIVS_VDS_ASSERT(sizeof(zvivs_alert_info_t) == 312, "alert is 312 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, obj_info) == 16, "alert 16");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, rule) == 96, "alert 96");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, function_nr) == 104, "alert 104");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, function_info_ptr) == 112, "alert 112");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, word176) == 176, "alert 176");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, obj_nr_ext) == 188, "alert 188");
ZVIVS_VDS_ASSERT(offsetof(zvivs_alert_info_t, obj_info_ext) == 192, "alert 192");
ZVIVS_VDS_ASSERT(sizeof(zvivs_scene_info_t) == 128, "scene information is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_scene_heatmap_t) == 128, "heat-map entry is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_scene_od_t) == 128, "scene detection entry is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_vds_result_t) == 176, "result is 176 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, alert_nr) == 16, "result 16");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, alert_info_ptr) == 24, "result 24");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, obj_nr) == 32, "result 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, obj_ptr) == 40, "result 40");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, camera_id) == 48, "result 48");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, image) == 56, "result 56");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, timestamp_low) == 64, "result 64");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, word72) == 72, "result 72");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_result_t, scene_info_ptr) == 88, "result 88");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_track_t) == 128, "track attribute is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_track_t, rect) == 16, "track attribute 16");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_track_t, fit40) == 40, "track attribute 40");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_region_t) == 128, "region attribute is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_motion_t) == 128, "motion attribute is 128 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_custom_t) == 128, "custom attribute is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_custom_t, light) == 12, "custom attribute 12");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_traj_t) == 128, "trajectory attribute is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_traj_t, point_nr) == 24, "trajectory attribute 24");
ZVIVS_VDS_ASSERT(sizeof(zvivs_seg_polygon_t) == 124, "segmentation polygon is 124 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_instance_seg_t) == 128, "segmentation attribute is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_instance_seg_t, polygon) == 40, "segmentation attribute 40");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_instance_seg_t, word56) == 56, "segmentation attribute 56");
ZVIVS_VDS_ASSERT(sizeof(zvivs_attr_feature_t) == 128, "feature attribute is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_feature_t, version) == 32, "feature attribute 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_attr_feature_t, word52) == 52, "feature attribute 52");
ZVIVS_VDS_ASSERT(sizeof(zvivs_vds_init_cmd_t) == 128, "set-up command is 128 bytes");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_init_cmd_t, max_obj_nr) == 32, "set-up 32");
ZVIVS_VDS_ASSERT(offsetof(zvivs_vds_init_cmd_t, path_prefix) == 40, "set-up 40");
ZVIVS_VDS_ASSERT(sizeof(zvivs_vds_max_obj_t) == 64, "object limit is 64 bytes");
ZVIVS_VDS_ASSERT(sizeof(zvivs_common_interface_t) == 512, "common interface is 512 bytes");
ZVIVS_VDS_ASSERT(sizeof(ivs_handle_t) == 928, "interface block is 928 bytes");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common) == 8, "common interface at 8");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.SetEnable) == 24, "slot 24");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.SetParamConsole) == 48, "slot 48");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.UpdateRuleInfo) == 56, "slot 56");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.UpdateAlgorithmInfo) == 72, "slot 72");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.Destroy) == 112, "slot 112");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.Debug) == 144, "slot 144");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.RegisterExceptionCb) == 152, "slot 152");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.GetVersion) == 160, "slot 160");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, common.RegLogWrite) == 184, "slot 184");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, ProcessImageMulti) == 520, "slot 520");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, RegInputSignalCallback) == 544, "slot 544");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, GetResults) == 552, "slot 552");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, ReleaseResults) == 560, "slot 560");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, GetResultsV2) == 568, "slot 568");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, RegResultMemCallBack) == 576, "slot 576");
ZVIVS_VDS_ASSERT(offsetof(ivs_handle_t, RegInputSPCallBack) == 584, "slot 584");

#undef ZVIVS_VDS_ASSERT

#endif
