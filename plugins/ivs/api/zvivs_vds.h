/* The VDS plug-in contract as host and plug-in exchange it: the exported entry points, the
 * 928-byte handle block of operation slots, and the fixed records that cross between them.
 *
 * All records are little-endian and keep their byte layout across builds: a record that names a
 * size carries it in its first word. Boxes and points exchanged with a plug-in lie in a 0..1023
 * space per axis. Bytes this header does not name are reserved and zero unless a record says
 * otherwise. */
#ifndef KV_PLUGINS_IVS_API_ZVIVS_VDS_H
#define KV_PLUGINS_IVS_API_ZVIVS_VDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- entry points ------------------------------------------------------------------------ */
typedef int (*ZVIVS_VDS_SetCfgFileFn)(const char* path);
typedef int (*ZVIVS_VDS_InitFn)(void);
typedef int (*ZVIVS_VDS_GetCapFn)(void* caps);
typedef int (*ZVIVS_VDS_CreateHandleFn)(void** handle, void* caps);
typedef int (*ZVIVS_VDS_UnInitFn)(void);
/* Similarity of two feature records (zvivs_feat_match_t), 0..100 or so; negative on failure. */
typedef int (*ZVIVS_CBIR_FeatMatchFn)(const void* a, const void* b, void* reserved);

/* ---- capability and create record (1024 bytes) -------------------------------------------- */
#define ZVIVS_CAPS_BYTES 1024
#define ZVIVS_SCHEDULE_SYNC 1
#define ZVIVS_SCHEDULE_ASYNC 2

typedef struct {
    uint32_t size; /* 1024 */
    uint32_t schedule_mode;
    uint32_t max_image_width;
    uint32_t max_image_height;
    uint32_t max_channel_nr;
    uint32_t max_rule_nr;
    uint32_t max_alert_nr;
    uint32_t reserved0;
    uint8_t preset_ff[512]; /* 32..543: GetCap presets 0xff */
    uint32_t reserved1;
    uint32_t support_rel_coordinate; /* 548 */
    uint32_t chip_id;                /* 552 */
    uint8_t reserved2[672 - 556];
    uint32_t batch_size;    /* 672 */
    uint32_t pipeline_type; /* 676 */
    uint32_t source_mode;   /* 680 */
    uint32_t reserved3;
    uint64_t func_mask;   /* 688 */
    uint64_t caller_word; /* 696: kept as the caller set it */
    uint64_t reserved4;
    const char* pcfg_file;  /* 712 */
    uint32_t sub_solu_type; /* 720 */
    uint32_t reserved5;
    void* alg_caps; /* 728: kept as the caller set it */
    uint8_t reserved6[1024 - 736];
} zvivs_caps_t;

/* ---- the handle block (928 bytes) ---------------------------------------------------------- */
typedef struct zvivs_vds_result zvivs_vds_result_t;
typedef struct zvivs_pic_v2 zvivs_pic_v2_t;
typedef struct zvivs_select_pic_info zvivs_select_pic_info_t;

typedef struct {
    void* fn;
    void* user;
} zvivs_cb_t;

/* What the plug-in calls back on its own threads (user is the registered user word). */
typedef int (*ZVIVS_ProcessDoneCbFn)(void* user);
typedef int (*ZVIVS_ReleaseImageCbFn)(void* user, zvivs_pic_v2_t** images, int32_t count);
typedef int (*ZVIVS_InputSignalCbFn)(void* user);
/* Writes the decision for the object into *decision (1 take, 0 skip, other values by workflow). */
typedef int (*ZVIVS_SelectPicCbFn)(void* user, zvivs_select_pic_info_t* info, void* reserved,
                                   uint64_t* decision);

/* Slots of the common interface take its address (handle + 8) first; the frame operations from
 * byte 520 on take the handle. A slot may be null. */
typedef struct {
    void* obj; /* 0: the plug-in's object */
    void* common_reserved0[2];
    int (*SetEnable)(void* ci, int32_t enable); /* 24 */
    void* common_reserved1[2];
    int (*SetParamConsole)(void* ci, const char* text);          /* 48 */
    int (*UpdateRuleInfo)(void* ci, int32_t count, void* rules); /* 56: zvivs_rule_cfg_t[count] */
    void* common_reserved2;
    int (*UpdateAlgorithmInfo)(void* ci, void* info); /* 72: zvivs_algorithm_info_t */
    void* common_reserved3[4];
    int (*Destroy)(void* ci); /* 112 */
    void* common_reserved4[3];
    int (*Debug)(void* ci, int32_t argc, char** argv); /* 144 */
    void* common_reserved5;
    int (*GetVersion)(void* ci, void* version); /* 160: zvivs_version_t */
    void* common_reserved6[44];
    int (*ProcessImageMulti)(void* h, int32_t count, zvivs_pic_v2_t** images,
                             zvivs_vds_result_t* result);          /* 520 */
    int (*RegProcessDoneCallBack)(void* h, const zvivs_cb_t* cb);  /* 528 */
    int (*RegReleaseImageCallBack)(void* h, const zvivs_cb_t* cb); /* 536 */
    int (*RegInputSignalCallBack)(void* h, const zvivs_cb_t* cb);  /* 544 */
    /* 552: *results receives the plug-in's array of count result pointers, valid until the
     * matching ReleaseResults. */
    int (*GetResults)(void* h, int32_t* count, zvivs_vds_result_t*** results);
    int (*ReleaseResults)(void* h, int32_t count, zvivs_vds_result_t** results); /* 560 */
    int (*GetResultsV2)(void* h, int32_t* count, zvivs_vds_result_t*** results); /* 568 */
    void* frame_reserved0;
    int (*RegInputSPCallBack)(void* h, const zvivs_cb_t* cb); /* 584 */
    uint8_t reserved[928 - 592];
} ivs_handle_t;

#define ZVIVS_CI(handle) ((void*)((uint8_t*)(handle) + 8))

/* ---- version record (64 bytes) -------------------------------------------------------------- */
typedef struct {
    uint32_t size;        /* 64 */
    uint32_t api_version; /* major in the top byte, then minor, then a third byte */
    char sdk_version[56];
} zvivs_version_t;

/* ---- input image record (536 bytes) -------------------------------------------------------- */
#define ZVIVS_PIX_NV12 12
#define ZVIVS_PIX_NV21 15

struct zvivs_pic_v2 {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t planes; /* 1 */
    uint32_t color_space;
    uint32_t chroma_stride;
    uint32_t camera_id; /* 24 */
    uint8_t reserved0[44 - 28];
    uint32_t frame_rate; /* 44 */
    uint8_t reserved1[128 - 48];
    uint64_t vir_addr[3]; /* 128: luma, chroma */
    uint8_t reserved2[256 - 152];
    uint64_t phy_addr[3]; /* 256 */
    uint8_t reserved3[384 - 280];
    void* priv; /* 384: the caller's reference, handed back unchanged */
    void* reserved4;
    void* per_frame_cfg; /* 400 */
    uint32_t size;       /* 408: 536 */
    uint32_t frame_seq;  /* 412 */
    uint8_t reserved5[536 - 416];
};

/* Per-frame configuration record: {size, kind, kind-specific fields}. */
#define ZVIVS_PFC_KIND_OBJECTS 2
#define ZVIVS_PFC_KIND_DETECTIONS 5
#define ZVIVS_PFC_KIND_REJUDGE 7

typedef struct {
    uint32_t size;
    uint32_t kind;
    uint8_t data[120];
} zvivs_vds_per_frame_cfg_t; /* 128 bytes; small sub-records are 64 */

/* ---- result records ------------------------------------------------------------------------ */
typedef struct zvivs_pub_obj zvivs_pub_obj_t;

/* Scene information (result +88, the contract's layout): a record of entry_nr entry records; its
 * first entry lists the objects the plug-in tracks (type 49). */
#define ZVIVS_SCENE_ENTRY_OD 49

typedef struct {
    uint32_t size; /* 128 */
    uint32_t type; /* 49 */
    struct zvivs_pub_obj* objs; /* 8 */
    int32_t obj_nr;             /* 16 */
    uint8_t reserved[128 - 20];
} zvivs_scene_od_t;

typedef struct {
    uint32_t size; /* 128 */
    int32_t entry_nr;
    void* entries[15];
} zvivs_scene_info_t;

struct zvivs_vds_result {
    uint32_t size; /* 176 */
    uint8_t reserved0[12];
    uint32_t alert_nr; /* 16 */
    uint32_t reserved1;
    struct zvivs_vds_alert* alerts; /* 24 */
    int32_t obj_nr;                 /* 32 */
    uint32_t reserved2;
    zvivs_pub_obj_t* objs; /* 40 */
    uint32_t reserved3;
    uint32_t freq;         /* 52 */
    zvivs_pic_v2_t* image; /* 56: a copy of the submitted record */
    uint8_t reserved4[88 - 64];
    zvivs_scene_info_t* scene_info; /* 88 */
    uint8_t reserved5[176 - 96];
};

#define ZVIVS_ALERT_OBJ_MAX 10

typedef struct {
    uint32_t size;
    uint32_t func_type; /* 4 */
    uint32_t id;
    uint32_t reserved;
    uint32_t value; /* 16: trigger cause */
    uint8_t reserved1[12];
} zvivs_func_info_t;

typedef struct zvivs_vds_alert {
    uint32_t size;
    uint32_t alarm; /* 4 */
    int32_t obj_nr; /* 8 */
    uint32_t reserved0;
    zvivs_pub_obj_t* objs[ZVIVS_ALERT_OBJ_MAX]; /* 16 */
    void* rule;                                 /* 96: zvivs_rule_cfg_t */
    uint32_t func_nr;                           /* 104 */
    uint32_t reserved1;
    zvivs_func_info_t* func_info; /* 112 */
    uint8_t reserved2[188 - 120];
    int32_t obj_nr2;        /* 188 */
    zvivs_pub_obj_t** objs2; /* 192: obj_nr2 object pointers (the contract's layout) */
    uint8_t reserved3[312 - 200];
} zvivs_vds_alert_t;

#define ZVIVS_OBJ_ATTR_MAX 16

struct zvivs_pub_obj {
    uint32_t size;
    uint32_t id;       /* 4 */
    int16_t rect[4];   /* 8: left, top, right, bottom */
    uint32_t type;     /* 16 */
    uint32_t state;    /* 20: 3 the object has left */
    int32_t conf;      /* 24 */
    uint32_t sub_type; /* 28 */
    uint8_t reserved0[80 - 32];
    uint32_t attr_nr; /* 80 */
    uint32_t reserved1;
    void* attrs[ZVIVS_OBJ_ATTR_MAX]; /* 88 */
};

/* Attribute records begin {uint32 size, uint32 kind}; the rest is by kind (byte offsets). */
#define ZVIVS_ATTR_FEATURE 44
#define ZVIVS_ATTR_FACE_BOX 49
#define ZVIVS_ATTR_FACE 50
#define ZVIVS_ATTR_VEHICLE 51
#define ZVIVS_ATTR_NONMOTOR 52
#define ZVIVS_ATTR_PLATE 53
#define ZVIVS_ATTR_VEHICLE_TRACK 58
#define ZVIVS_ATTR_HUMAN_TRACK 59
#define ZVIVS_ATTR_HUMAN 60
#define ZVIVS_ATTR_NONMOTOR_TRACK 61
#define ZVIVS_ATTR_FACE_ANGLE 67
#define ZVIVS_ATTR_PLATE_TRACK 68
#define ZVIVS_ATTR_REGION_FLAG 90
#define ZVIVS_ATTR_PART_BOX 92
#define ZVIVS_ATTR_QUALITY 103
#define ZVIVS_ATTR_MOTION 104
#define ZVIVS_ATTR_SELECT_OUT 115
#define ZVIVS_ATTR_TRAJECTORY 137
#define ZVIVS_ATTR_VERDICT 152

typedef struct {
    uint32_t size;
    uint32_t kind;
} zvivs_obj_attr_t;

/* Kind 44: a feature. */
typedef struct {
    uint32_t size;
    uint32_t kind;
    uint32_t feat_kind; /* 8: 6 face */
    uint32_t reserved;
    const void* data; /* 16 */
    int32_t length;   /* 24 */
    uint32_t reserved1;
    const char* version; /* 32 */
    uint8_t reserved2[128 - 40];
} zvivs_attr_feature_t;

/* Kinds 58, 59 and 61: a track element. Skip (out-of-region) flag at 28, motion state at 32,
 * a second skip (filter) flag at 36 for kind 59 and at 40 for kinds 58 and 61. */
typedef struct {
    uint32_t size;
    uint32_t kind;
    uint8_t reserved0[8];
    int16_t rect[4]; /* 16 */
    uint8_t reserved1[4];
    uint32_t skip_a;   /* 28 */
    uint32_t motion;   /* 32 */
    uint32_t skip_b59; /* 36 */
    uint32_t skip_b;   /* 40 */
    uint8_t reserved2[64 - 44];
} zvivs_attr_track_t;

/* Kind 137 (the contract's layout, plugins/common/zvivs_vds_api.h): point_nr centre points and
 * point_nr sizes in two arrays, oldest first. */
typedef struct {
    int16_t x, y;
} zvivs_traj_point_t;

typedef struct {
    int32_t w, h;
} zvivs_traj_size_t;

typedef struct {
    uint32_t size; /* 128 */
    uint32_t kind;
    const zvivs_traj_point_t* center_point; /* 8 */
    const zvivs_traj_size_t* sizes;         /* 16 */
    int32_t point_nr;                       /* 24 */
    uint8_t reserved1[128 - 28];
} zvivs_attr_traj_t;

/* Kind 152: the second stage's verdict {+12 4097, +16 data, +24 1}; data: class at +16,
 * confidence x 100 at +24, sub type at +28. */
typedef struct {
    uint32_t size; /* 128 */
    uint32_t kind;
    uint32_t reserved0;
    uint32_t value;   /* 12: 4097 */
    const void* data; /* 16 */
    uint32_t count;   /* 24: 1 */
    uint8_t reserved1[128 - 28];
} zvivs_attr_verdict_t;

typedef struct {
    uint8_t reserved0[16];
    uint32_t cls; /* 16 */
    uint32_t reserved1;
    uint32_t conf;     /* 24 */
    uint32_t sub_type; /* 28 */
    uint8_t reserved2[64 - 32];
} zvivs_verdict_data_t;

/* Feature record handed to ZVIVS_CBIR_FeatMatch (160 bytes). */
typedef struct {
    uint32_t size; /* 160 */
    uint32_t reserved0[3];
    const void* data; /* 16 */
    uint32_t length;  /* 24 */
    uint8_t reserved1[160 - 28];
} zvivs_feat_match_t;

/* ---- select-picture information ------------------------------------------------------------- */
struct zvivs_select_pic_info {
    uint32_t size;
    uint32_t reserved0;
    int16_t rect[4]; /* 8: pixels */
    uint32_t obj_id; /* 16 */
    uint32_t type;   /* 20 */
    uint32_t state;  /* 24 */
    uint32_t reserved1;
    uint32_t incomplete; /* 32 */
    uint32_t best;       /* 36 */
    uint32_t reserved2;
    float yaw; /* 44: face angle */
    uint32_t reserved3;
    float quality_summary; /* 52 */
    uint8_t reserved4[64 - 56];
    uint32_t camera_id; /* 64 */
    uint32_t frame_id;  /* 68 */
    uint32_t reserved5;
    uint32_t obj_relate; /* 76 */
    uint32_t count;      /* 80 */
    uint32_t is_updated; /* 84 */
    uint8_t reserved6[93 - 88];
    uint8_t out_all_relate_obj; /* 93 */
    uint8_t reserved7[128 - 94];
};

/* ---- rule record of UpdateRuleInfo (224 bytes) ---------------------------------------------- */
#define ZVIVS_RULE_FUNC_MAX 8

typedef struct {
    uint32_t size; /* 160, or 268 for two polylines */
    uint32_t point_nr;
    int16_t points[30][2];
    uint32_t point_nr2;
    int16_t points2[30][2];
    uint8_t reserved[268 - 252];
} zvivs_region_t;

typedef struct {
    uint32_t size; /* 224 */
    uint32_t rule_id;
    uint32_t base_type; /* 8: region kind 0, 1, 3 or 8 */
    uint32_t enable;
    zvivs_region_t* region; /* 16 */
    uint32_t func_nr;       /* 24 */
    uint32_t reserved0;
    void* funcs[ZVIVS_RULE_FUNC_MAX]; /* 32 */
    uint8_t reserved1[224 - 96];
} zvivs_rule_cfg_t;

/* Function record head: {size, type (0x10000..0x1FFFF), id, enable, ...}. */
typedef struct {
    uint32_t size;
    uint32_t func_type;
    uint32_t id;
    uint32_t enable;
    uint32_t alarm_mask; /* 16 */
    uint32_t obj_mask;   /* 20 */
    uint32_t track;      /* 24 */
} zvivs_func_head_t;

/* ---- UpdateAlgorithmInfo command records ---------------------------------------------------- */
#define ZVIVS_ALG_INIT 0x2000
#define ZVIVS_ALG_SIZE_FILTER 0x2001
#define ZVIVS_ALG_REGION_FILTER 0x2002
#define ZVIVS_ALG_STAFF 0x2003
#define ZVIVS_ALG_STAFF_TEST 0x2005
#define ZVIVS_ALG_SENSITIVITY 0x200d
#define ZVIVS_ALG_FLUSH 0x200f
#define ZVIVS_ALG_DIRECTION_MODEL 0x2011
#define ZVIVS_ALG_PLATE_HINT 0x2013
#define ZVIVS_ALG_DATA_CONVERT_CB 0x2039
#define ZVIVS_ALG_SOLUTION_FUNC 0x206a

typedef struct {
    uint32_t size; /* 64 or 128 */
    uint32_t code;
    uint8_t payload[120];
} zvivs_algorithm_info_t;

/* The data-conversion callback of code 0x2039: (user, {uint32 mode, source, destination}). */
typedef int (*ZVIVS_DataConvertCbFn)(void* user, void* convert);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
#define ZVIVS_ASSERT_(cond, what) static_assert(cond, what)
#else
#define ZVIVS_ASSERT_(cond, what) _Static_assert(cond, what)
#endif
ZVIVS_ASSERT_(sizeof(zvivs_caps_t) == 1024, "capability record is 1024 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, support_rel_coordinate) == 548, "caps +548");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, batch_size) == 672, "caps +672");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, func_mask) == 688, "caps +688");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, pcfg_file) == 712, "caps +712");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, sub_solu_type) == 720, "caps +720");
ZVIVS_ASSERT_(offsetof(zvivs_caps_t, alg_caps) == 728, "caps +728");
ZVIVS_ASSERT_(sizeof(ivs_handle_t) == 928, "handle block is 928 bytes");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, SetEnable) == 24, "slot 24");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, SetParamConsole) == 48, "slot 48");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, UpdateRuleInfo) == 56, "slot 56");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, UpdateAlgorithmInfo) == 72, "slot 72");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, Destroy) == 112, "slot 112");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, Debug) == 144, "slot 144");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, GetVersion) == 160, "slot 160");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, ProcessImageMulti) == 520, "slot 520");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, RegInputSignalCallBack) == 544, "slot 544");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, GetResults) == 552, "slot 552");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, ReleaseResults) == 560, "slot 560");
ZVIVS_ASSERT_(offsetof(ivs_handle_t, RegInputSPCallBack) == 584, "slot 584");
ZVIVS_ASSERT_(sizeof(zvivs_version_t) == 64, "version record is 64 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_pic_v2_t) == 536, "image record is 536 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, frame_rate) == 44, "image +44");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, vir_addr) == 128, "image +128");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, phy_addr) == 256, "image +256");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, priv) == 384, "image +384");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, per_frame_cfg) == 400, "image +400");
ZVIVS_ASSERT_(offsetof(zvivs_pic_v2_t, frame_seq) == 412, "image +412");
ZVIVS_ASSERT_(sizeof(zvivs_vds_result_t) == 176, "result record is 176 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_vds_result_t, objs) == 40, "result +40");
ZVIVS_ASSERT_(offsetof(zvivs_vds_result_t, freq) == 52, "result +52");
ZVIVS_ASSERT_(offsetof(zvivs_vds_result_t, image) == 56, "result +56");
ZVIVS_ASSERT_(offsetof(zvivs_vds_result_t, scene_info) == 88, "result +88");
ZVIVS_ASSERT_(sizeof(zvivs_scene_info_t) == 128, "scene information is 128 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_scene_od_t) == 128, "scene object entry is 128 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_scene_od_t, obj_nr) == 16, "scene object entry +16");
ZVIVS_ASSERT_(sizeof(zvivs_vds_alert_t) == 312, "alert record is 312 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_vds_alert_t, rule) == 96, "alert +96");
ZVIVS_ASSERT_(offsetof(zvivs_vds_alert_t, func_info) == 112, "alert +112");
ZVIVS_ASSERT_(offsetof(zvivs_vds_alert_t, obj_nr2) == 188, "alert +188");
ZVIVS_ASSERT_(offsetof(zvivs_vds_alert_t, objs2) == 192, "alert +192");
ZVIVS_ASSERT_(sizeof(zvivs_pub_obj_t) == 216, "object record is 216 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_pub_obj_t, sub_type) == 28, "object +28");
ZVIVS_ASSERT_(offsetof(zvivs_pub_obj_t, attrs) == 88, "object +88");
ZVIVS_ASSERT_(offsetof(zvivs_attr_feature_t, version) == 32, "feature +32");
ZVIVS_ASSERT_(offsetof(zvivs_attr_track_t, skip_b) == 40, "track +40");
ZVIVS_ASSERT_(sizeof(zvivs_attr_traj_t) == 128, "trajectory record is 128 bytes");
ZVIVS_ASSERT_(offsetof(zvivs_attr_traj_t, sizes) == 16, "trajectory +16");
ZVIVS_ASSERT_(offsetof(zvivs_attr_traj_t, point_nr) == 24, "trajectory +24");
ZVIVS_ASSERT_(offsetof(zvivs_select_pic_info_t, out_all_relate_obj) == 93, "select +93");
ZVIVS_ASSERT_(sizeof(zvivs_select_pic_info_t) == 128, "select record is 128 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_region_t) == 268, "region block is 268 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_rule_cfg_t) == 224, "rule record is 224 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_algorithm_info_t) == 128, "command record is 128 bytes");
ZVIVS_ASSERT_(sizeof(zvivs_feat_match_t) == 160, "feature match record is 160 bytes");
#undef ZVIVS_ASSERT_

#endif
