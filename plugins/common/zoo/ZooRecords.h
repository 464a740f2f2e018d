/* Records that travel between the model zoo's services, its model wrapper and its model classes:
 * the model input and output records, the detection (OD), classification (OC) and segmentation
 * (OS) results, the detection frame result of the older interface, the matrix information, the
 * model parameter record, the service create records it is made from and the region settings.
 * The two picture forms are the plug-in's: version 1 is zvivs_pic_t (imgproc/zvivs_pic.h),
 * version 2 and the scene record are the plug-in contract's (zvivs_vds_api.h). Offsets that other
 * subsystems share are fixed by static assertions. */
#ifndef KV_PLUGIN_ZOO_ZOO_RECORDS_H
#define KV_PLUGIN_ZOO_ZOO_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "shared/vds/zvivs_pic.h"
#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BALG_OX_MAX_BATCH_SIZE 32
#define BALG_OX_MAX_CAMERA_NUM 128
#define BALG_OX_MAX_MULTI_DET_NUM 3
#define BALG_OX_MAX_CLASS_PER_HEAD 100
#define BALG_OX_PATH_LEN 256
#define BALG_OX_PIC_AREA 544 /* bytes reserved per picture copy */
#define BALG_OX_MAX_DET_VALID 5201314
#define BALG_OD_MAX_DETECT_NUM 800
#define BALG_OD_RESULT_V1_MAX 100

/* ---- model input and output records -------------------------------------------------------- */
typedef struct {
    zvivs_pic_v2_t* pic_v2;    /* the slot's picture (a copy owned by the service) */
    zvivs_pic_v2_t* pic_v2_bg; /* reference picture of two-picture models */
    void* extinput;            /* external input (text, feature vector) */
    zvivs_rect_tag* roi_rect;  /* the slot's rectangles */
    int32_t roi_nr;            /* rectangles in use; 0 = the whole picture */
    int32_t reserved;
} balg_ox_nnx_input_t;

typedef struct {
    char name[128]; /* kind word: "od", "oc" or "os" */
    void* result;   /* the slot's result record of that kind */
} balg_ox_nnx_output_t;

/* ---- detection ------------------------------------------------------------------------------ */
typedef struct {
    int32_t tag; /* 128 */
    int32_t reserved0;
    zvivs_pic_v2_t* pic_v2; /* a 544-byte picture area */
    zvivs_rect_tag* rect;
    int32_t* rect_flag;
    int32_t rect_num;
    int32_t reserved1;
    ZVOP_Rect_t* rect32;
    uint8_t reserved2[80];
} zvivs_od_input_v2_t;

typedef struct {
    uint8_t reserved0[8];
    zvivs_rect_tag rect; /* 8: pixels of the frame */
    int32_t extra1;
    float confidence; /* 20: 0..1 */
    int32_t extra2;
    int32_t bold_type; /* 28: algorithm object type */
    int32_t cell_id;
    int32_t layer_id;
    int32_t anchor_id;
    int32_t det_type; /* 44: 0 ordinary, 2 motion layer */
    uint8_t reserved1[8];
    int32_t sub_type; /* 56 */
    int32_t extra3;
    int32_t extra4;
    int32_t index; /* 68 */
    int32_t extra5;
    uint8_t tail[16]; /* 76: copied with the object */
    uint8_t reserved2[36];
} zvivs_od_object_t;

typedef struct {
    int32_t tag; /* 128 */
    int32_t num;
    zvivs_od_object_t* objects;
    uint8_t cleared[8]; /* cleared with num */
    uint8_t reserved[104];
} zvivs_od_output_v2_t;

typedef struct {
    zvivs_rect_tag rect;
    int32_t extra1;
    float confidence;
    int32_t extra2;
    int32_t bold_type;
    int32_t cell_id;
    int32_t layer_id;
    int32_t anchor_id;
    int32_t det_type;
    int32_t sub_type;
    int32_t extra3;
    int32_t extra4;
    int32_t zero;
    uint8_t unwritten[24];
} zvivs_od_object_v1_t;

typedef struct {
    int32_t num; /* at most 100 */
    zvivs_od_object_v1_t objects[BALG_OD_RESULT_V1_MAX];
} zvivs_od_result_v1_t;

/* ---- classification ------------------------------------------------------------------------- */
typedef struct {
    uint8_t reserved0[8];
    zvivs_pic_t image;   /* 8 */
    zvivs_rect_tag rect; /* 112 */
    int32_t type;
    float confidence;
    int32_t id;
    int32_t sub_type;
    void* extinput; /* 136 */
    uint8_t reserved1[80];
} zvivs_alg_oc_input_obj_t;

typedef struct {
    int32_t reserved0;
    int32_t obj_num;
    zvivs_alg_oc_input_obj_t* obj;
    uint8_t reserved1[112];
} zvivs_alg_oc_input_t;

typedef struct {
    uint8_t reserved0[8];
    void* data; /* 8: the wrapped record */
    uint8_t reserved1[112];
} zvivs_alg_oc_wrapper_t;

typedef struct {
    int32_t tag;      /* 128 */
    int32_t capacity; /* bytes at data; 0 when the caller sized it by command 1288 */
    int32_t height;
    int32_t width;
    int32_t channels;
    int32_t feature_type;
    int32_t feature_norm;
    int32_t reserved1;
    float* data; /* 32 */
    uint8_t reserved2[88];
} zvivs_alg_oc_feature_t;

#define BALG_OC_MAX_ATTR_CLASS 32
typedef struct {
    int32_t reserved0;
    int32_t attr_type;
    int32_t bold_type;
    int32_t sub_type;
    float conf;
    int32_t class_num;
    int32_t out_type[BALG_OC_MAX_ATTR_CLASS];
    int32_t out_sub_type[BALG_OC_MAX_ATTR_CLASS];
    float out_conf[BALG_OC_MAX_ATTR_CLASS];
    uint8_t reserved1[104];
} zvivs_alg_oc_attr_t;

typedef struct {
    int32_t tag; /* 256 once a model has written the object */
    int32_t id;
    zvivs_rect_tag rect;
    int32_t bold_type;
    int32_t sub_type;
    float score;
    int32_t feat_num;
    zvivs_alg_oc_feature_t* feat; /* 32 */
    zvivs_alg_oc_attr_t* attr;    /* 40 */
    int32_t attr_capacity;        /* 48: groups at attr; 0 when sized by command 1288 */
    uint8_t reserved0[76];
    int32_t cleared; /* 128 */
    int32_t attr_num;
    uint8_t reserved1[120];
} zvivs_alg_oc_output_obj_t;

/* Output memory of the classification models: attribute groups, feature layers and the byte
 * size of each layer. */
#define BALG_OC_MAX_FEAT_LAYER 8
typedef struct {
    int32_t attr_num;
    int32_t feat_num;
    int32_t feat_bytes[BALG_OC_MAX_FEAT_LAYER];
} balg_oc_output_mem_t;

/* ---- segmentation --------------------------------------------------------------------------- */
#define BALG_OS_POLYGON_POINTS 30
typedef struct {
    uint32_t point_num;
    zvivs_point_tag points[BALG_OS_POLYGON_POINTS];
} zvivs_alg_polygon_t;

typedef struct {
    int32_t tag; /* 128 */
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t stride;
    uint8_t* data;
} zvivs_alg_os_mask_t;

typedef struct {
    uint8_t reserved0[8];
    zvivs_rect_tag rect;
    int32_t bold_type;
    int32_t sub_type;
    float score;
    int32_t instanceId;
    uint8_t reserved1[8];
    zvivs_alg_polygon_t* polygon; /* 40 */
    uint8_t reserved2[80];
} zvivs_alg_os_instance_t;

typedef struct {
    int32_t tag; /* 128 */
    int32_t reserved0;
    zvivs_alg_os_mask_t* mask;
    zvivs_alg_os_instance_t* instances;
    int32_t num_instances;
    int32_t reserved1;
} zvivs_alg_os_output_t;

/* ---- matrix information --------------------------------------------------------------------- */
typedef struct {
    void* data;
    int32_t data_type;
    int32_t dims;
    int32_t size[4];
    int32_t step[4];
} balg_ox_mat_info_t;

/* ---- model parameters ----------------------------------------------------------------------- */
typedef struct {
    int32_t scene_type;
    int32_t sub_scene_type;
    int32_t image_type; /* 2 infrared (picture kind 2), 1 thermal (kind 3), else 0 visible */
    int32_t func_type;
    int32_t sub_func_type;
    int32_t channels;
    int32_t channels_enable;
    int32_t batch_size;
    int32_t sensity;
    int32_t clip_mode;
    int32_t max_obj_num;
    zvivs_platform_config_t plat_config; /* its fourth word is the batch word */
    char p_model_path[BALG_OX_PATH_LEN];
} balg_ox_param_t;

/* ---- service create records (as far as the conversion reads them) --------------------------- */
typedef struct {
    int32_t byte_size; /* 176 */
    int32_t day_night;
    int32_t scene_type;
    int32_t reserved0;
    const char* weight_path; /* 16 */
    uint64_t word24;
    zvivs_platform_config_t* platform_config_ptr; /* 32 */
    int32_t sensity;                              /* 40 */
    int32_t memsize;                              /* 44: OD_IVS_CNN_CalcMemSize, not read */
    uint8_t reserved1[16];
    int32_t image_type; /* 64 */
    int32_t reserved2;
    const zvivs_alg_scene_info_t* scene; /* 72 */
    int32_t max_det_num;                 /* 80 */
    int32_t max_det_num_valid;           /* 84: 5201314 marks max_det_num valid */
    uint8_t reserved3[88];
} zvivs_od_algorithm_info_t;

typedef struct {
    int32_t byte_size;
    int32_t reserved0;
    zvivs_platform_config_t* platform_config; /* 8 */
    const char* model_path;                   /* 16 */
    uint8_t reserved1[48];
    const zvivs_alg_scene_info_t* scene; /* 72 */
    uint8_t reserved2[112];
} zvivs_alg_oc_create_t;

typedef struct {
    int32_t byte_size;
    int32_t reserved0;
    const char* model_path;                       /* 8 */
    zvivs_platform_config_t* platform_config_ptr; /* 16 */
    const zvivs_alg_scene_info_t* scene;          /* 24 */
    uint8_t reserved1[96];
} zvivs_alg_os_create_t;

typedef struct {
    int32_t byte_size;
    int32_t clip_mode;                        /* 4 */
    zvivs_platform_config_t* platform_config; /* 8 */
    const char* model_path;                   /* 16 */
    const zvivs_alg_scene_info_t* scene;      /* 24 */
    uint8_t reserved[96];
} zvivs_balg_clip_create_t;

/* ---- region settings ------------------------------------------------------------------------ */
/* Coordinate types: 0 the 0..1023 space with every value checked, 1 the 0..1023 space, 2 the
 * 0..8191 space, 3 pixels. */
typedef struct {
    int32_t reserved0;
    int32_t num; /* rectangles; 1 when set */
    zvivs_rect_tag* rect;
    int32_t camera_id; /* -1 matches every camera */
    int32_t axis_type;
    uint8_t reserved1[104];
} zvivs_od_roi_rect_t;

typedef struct {
    zvivs_od_roi_rect_t* rects;
    int32_t num; /* entries in use */
    int32_t reserved;
} zvivs_od_roi_rects_t;

/* The console's debug region: 0 off, 1 the rectangle in the 0..1024 space, 2 in pixels. */
typedef struct {
    int32_t mode;
    zvivs_rect_tag rect;
} balg_debug_roi_t;

#ifdef __cplusplus
}
#define ZOO_ASSERT(c, m) static_assert(c, m)
#else
#define ZOO_ASSERT(c, m) _Static_assert(c, m)
#endif

ZOO_ASSERT(sizeof(balg_ox_nnx_input_t) == 40, "model input record is 40 bytes");
ZOO_ASSERT(sizeof(balg_ox_nnx_output_t) == 136, "model output record is 136 bytes");
ZOO_ASSERT(sizeof(zvivs_od_input_v2_t) == 128, "OD input v2 is 128 bytes");
ZOO_ASSERT(offsetof(zvivs_od_input_v2_t, rect32) == 40, "OD input v2 rect32 at 40");
ZOO_ASSERT(sizeof(zvivs_od_output_v2_t) == 128, "OD output v2 is 128 bytes");
ZOO_ASSERT(sizeof(zvivs_od_object_t) == 128, "OD object is 128 bytes");
ZOO_ASSERT(offsetof(zvivs_od_object_t, rect) == 8, "OD object rect at 8");
ZOO_ASSERT(offsetof(zvivs_od_object_t, bold_type) == 28, "OD object type at 28");
ZOO_ASSERT(offsetof(zvivs_od_object_t, sub_type) == 56, "OD object sub type at 56");
ZOO_ASSERT(offsetof(zvivs_od_object_t, tail) == 76, "OD object tail at 76");
ZOO_ASSERT(sizeof(zvivs_od_object_v1_t) == 80, "OD object v1 is 80 bytes");
ZOO_ASSERT(offsetof(zvivs_od_object_v1_t, bold_type) == 20, "OD object v1 type at 20");
ZOO_ASSERT(offsetof(zvivs_od_object_v1_t, det_type) == 36, "OD object v1 mode at 36");
ZOO_ASSERT(offsetof(zvivs_od_object_v1_t, sub_type) == 40, "OD object v1 sub type at 40");
ZOO_ASSERT(sizeof(zvivs_od_result_v1_t) == 8004, "OD frame result v1 is 8004 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_oc_input_obj_t) == 224, "OC input entry is 224 bytes");
ZOO_ASSERT(offsetof(zvivs_alg_oc_input_obj_t, extinput) == 136, "OC input ext at 136");
ZOO_ASSERT(sizeof(zvivs_alg_oc_input_t) == 128, "OC input is 128 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_oc_wrapper_t) == 128, "OC wrapper is 128 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_oc_feature_t) == 128, "OC feature is 128 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_oc_attr_t) == 512, "OC attribute is 512 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_oc_output_obj_t) == 256, "OC output object is 256 bytes");
ZOO_ASSERT(offsetof(zvivs_alg_oc_output_obj_t, attr_num) == 132, "OC attr_num at 132");
ZOO_ASSERT(sizeof(zvivs_alg_polygon_t) == 124, "polygon is 124 bytes");
ZOO_ASSERT(sizeof(zvivs_alg_os_instance_t) == 128, "OS instance is 128 bytes");
ZOO_ASSERT(offsetof(balg_ox_param_t, plat_config) == 44, "platform configuration at 44");
ZOO_ASSERT(sizeof(zvivs_od_algorithm_info_t) == 176, "OD create record is 176 bytes");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, weight_path) == 16, "OD weight path at 16");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, platform_config_ptr) == 32, "OD platform at 32");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, sensity) == 40, "OD sensitivity at 40");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, image_type) == 64, "OD image type at 64");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, scene) == 72, "OD scene at 72");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, max_det_num) == 80, "OD max_det_num at 80");
ZOO_ASSERT(offsetof(zvivs_od_algorithm_info_t, max_det_num_valid) == 84, "OD validity at 84");
ZOO_ASSERT(sizeof(zvivs_alg_oc_create_t) == 192, "OC create record is 192 bytes");
ZOO_ASSERT(offsetof(zvivs_alg_oc_create_t, scene) == 72, "OC scene at 72");
ZOO_ASSERT(offsetof(zvivs_alg_os_create_t, scene) == 24, "OS scene at 24");
ZOO_ASSERT(offsetof(zvivs_balg_clip_create_t, scene) == 24, "CLIP scene at 24");
ZOO_ASSERT(sizeof(zvivs_od_roi_rect_t) == 128, "region entry is 128 bytes");
ZOO_ASSERT(offsetof(zvivs_od_roi_rect_t, camera_id) == 16, "region camera at 16");

#undef ZOO_ASSERT

#endif
