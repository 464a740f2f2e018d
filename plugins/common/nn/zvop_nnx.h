/* Flat interface of the neural-network framework: device contexts, graphs read from model packages,
 * engines that run a graph's nodes, node commands, JSON documents and model file names.
 *
 * Calling order: ZVOP_NNX_Ctx_Create, ZVOP_NNX_Graph_Create, optionally ZVOP_NNX_Graph_SetOpt,
 * ZVOP_NNX_Engine_Create, the name and value queries; per frame ZVOP_NNX_Engine_SetInputImg,
 * ZVOP_NNX_Engine_Run, ZVOP_NNX_Engine_GetResult; then ZVOP_NNX_Engine_Destroy,
 * ZVOP_NNX_Graph_Destroy, ZVOP_NNX_Ctx_Destroy. Every function returns ZVOP_NNX_SOK (0) or -1 and
 * logs under the module "zvnnx"; handles are checked on every call. One graph builds one engine. */
#ifndef KV_PLUGIN_NN_ZVOP_NNX_H
#define KV_PLUGIN_NN_ZVOP_NNX_H

#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZVOP_NNX_SOK 0
#define ZVOP_NNX_EFAIL (-1)
/* A node's working matrix could not be made (its shape taken from another, or created). */
#define ZVOP_NNX_EMATRIX (-2)

typedef void* zvop_ctx_t;
typedef void* zvop_graph_t;
typedef void* zvop_engine_t;
typedef void* zvop_nnx_json_t;
typedef char zvop_char_t;

/* Value types of a parameter read (the numbers are part of the interface). */
#define ZVOP_ValueString 0
#define ZVOP_ValueFloat 1
#define ZVOP_ValueInt 2
#define ZVOP_ValueArrayFloat 3
#define ZVOP_ValueArrayInt 4
#define ZVOP_ValueArrayString 5

/* One value read from a model parameter or a JSON document. Texts and arrays of a graph read live
 * as long as the graph; of a JSON document read, texts are the caller's to free() and number arrays
 * live as long as the document. */
typedef struct {
    int32_t type;
    uint32_t num;
    union {
        const char* str;
        float f32;
        int32_t s32;
        const float* f32_array;
        const int32_t* s32_array;
        char** str_array;
        void* ptr;
    } value;
    uint32_t reserved[6];
} zvop_nnx_value_t;

typedef struct {
    const char* json_path;
    uint32_t reserved[30];
} zvop_nnx_json_param_t;

/* Register-type nodes: an operator given as a table of callbacks over one shared record. Both
 * records are 256 bytes with a fixed layout, since applications build op tables themselves. */
typedef struct RegisterNodeShare RegisterNodeShare;
typedef int32_t (*RegisterNodeFunc)(RegisterNodeShare* p_shared);
typedef int32_t (*RegisterGetParamFunc)(void* ctx, const char* key, zvop_nnx_value_t* value);

struct RegisterNodeShare {
    void* handle;               /* the op's private handle (node_parse) */
    zvop_matrix_t* input_blob;  /* input_num slots, in bottom order */
    zvop_matrix_t* output_blob; /* output_num slots, in top order */
    int32_t input_num;
    int32_t output_num;
    int32_t batch;
    int32_t created; /* the op sets 1 once it could set itself up */
    void* param_ctx;
    RegisterGetParamFunc get_param; /* reads keys such as "/top_num" below the node's "param" */
    const void* ctx_cfg;            /* the platform configuration of the net's context */
    void* memory_handle;
    void* alg_utils;
    int32_t print_params;
    int32_t cmd;
    void* control_param;
    uint32_t host_mem_lo;
    uint32_t dev_mem_lo;
    uint32_t host_mem_hi;
    uint32_t dev_mem_hi;
    uint8_t reserved[144];
};

typedef struct {
    char name[128]; /* found by a Register node's "/register_name" */
    RegisterNodeFunc node_parse;
    RegisterNodeFunc dump_params;
    RegisterNodeFunc create;  /* required */
    RegisterNodeFunc destroy; /* required */
    RegisterNodeFunc process; /* required */
    RegisterNodeFunc control;
    uint8_t reserved[80];
} graph_register_node_param_t;

typedef graph_register_node_param_t RegisterNodeParam;

/* Graph options. */
#define ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE 0

/* Result kinds of ZVOP_NNX_Engine_GetResult, by the node that produces the blob. */
#define ZVOP_NNX_RESULT_TENSOR 0
#define ZVOP_NNX_RESULT_YOLO 1
#define ZVOP_NNX_RESULT_TOPN 2
#define ZVOP_NNX_RESULT_TRANSFORM 3
#define ZVOP_NNX_RESULT_YOLO_POLY 4
#define ZVOP_NNX_RESULT_VL_FUSION 5
#define ZVOP_NNX_RESULT_DETR 6

/* Node commands of ZVOP_NNX_Node_Control. */
#define ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS 1u
#define ZVOP_NNX_NODE_YOLO_UPDATE_THRESH 2u
#define ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM 3u
#define ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE 0x102u
#define ZVOP_NNX_NODE_GET_MEMINFO 0xFFFF1000u
#define ZVOP_NNX_NODE_SET_NET_SIZE 0xFFFF1001u
#define NNX_NODE_SET_INPUT_CS_BY_NAME 0xFFFF1002u
#define ZVOP_NNX_NODE_GET_PERFINFO 0xFFFF1003u
#define ZVOP_NNX_NODE_SET_PERF_SWITCH 0xFFFF1004u
#define ZVOP_NNX_NODE_SET_DUMP_SWITCH 0xFFFF1005u
#define NNX_NODE_GET_DEBUG_BOTTOM_MATRIX 0xFFFF1006u
#define NNX_NODE_CMD_MAX_NUM 0xFFFF1007u

/* Commands of the YOLO node and their records. The rectification record (command 0) is also the
 * one a pre-processing node hands the detector heads registered with it after every run. */
#define ZVOP_NNX_NODE_YOLO_SET_RECTIFY_PARAMS 0u
#define ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM 4u
#define ZVOP_NNX_NODE_YOLO_SET_OPT_MODE 5u

typedef struct {
    uint32_t imgNum;            /* images described, 1 to the net's batch */
    uint32_t fix_mode;          /* 0 the image fills the input, 1 to 3 fixed-scale placements */
    const zvop_image_t* pImage; /* imgNum images, in batch order */
    int32_t correct_align_size; /* 0 to 2 */
    uint32_t reserved;
} yolo_rectify_param;

/* Filled by ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS; the arrays belong to the node (valid until the
 * engine is destroyed, rewritten by every query). */
typedef struct {
    int32_t layer_num;
    int32_t max_obj_num;
    int32_t coords;
    int32_t classes;
    const float* thresh;     /* classes score thresholds */
    const int32_t* numboxes; /* anchors of each layer */
    const float* anchors;    /* anchor pairs of all layers, layer after layer */
    int32_t activate_type;   /* 0 logistic, 1 smooth logistic */
    uint32_t reserved[5];
} yolo_det_params;

typedef struct {
    uint32_t classNum; /* must equal the node's class count */
    const float* thresh;
} yolo_thresh_param;

/* Commands of the vision-language fusion head and the DETR node. Images are registered with
 * yolo_rectify_param, thresholds replaced with yolo_thresh_param, the maximum detection count per
 * image set with an int32. */
#define ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS 0x300u
#define ZVOP_NNX_NODE_VL_UPDATE_THRESH 0x302u
#define ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM 0x303u
#define ZVOP_NNX_NODE_VL_SET_CLASS_GROUPS 0x304u /* zvop_nnx_class_groups_t */
#define ZVOP_NNX_NODE_DETR_SET_RECTIFY_PARAMS 0x500u
#define ZVOP_NNX_NODE_DETR_UPDATE_THRESH 0x501u
#define ZVOP_NNX_NODE_DETR_UPDATE_MAX_DET_NUM 0x502u

/* One class of the vision-language head: the logit-channel index lists whose scores make it. */
typedef struct {
    int32_t class_id;
    int32_t list_num;
    const int32_t* list_len;     /* list_num lengths */
    const int32_t* const* lists; /* list_num lists of list_len[j] indexes */
    void* reserved;
} zvop_nnx_class_group_t;

typedef struct {
    int32_t count;
    const zvop_nnx_class_group_t* entries;
} zvop_nnx_class_groups_t;

/* The 64-byte detection record of the vision-language and DETR heads. */
typedef struct {
    float cx, cy, w, h; /* fractions of the source image */
    float score;
    int32_t class_id;
    int32_t image; /* index within the run */
    int32_t decoder_word;
    uint8_t decoder_bytes[32];
} zvop_nnx_head_record_t;

/* Commands of the pre-processing node and their records (0x100, the resize size as two int16,
 * is NnxCommands.h's ZVOP_NNX_NODE_PREPROC_GET_RESO). */
#define ZVOP_NNX_NODE_PREPROC_GET_CS 0x101u      /* uint32 image colour space */
#define ZVOP_NNX_NODE_PREPROC_ALIGN_RECT 0x103u  /* zvop_nnx_align_rect_t */
#define ZVOP_NNX_NODE_PREPROC_GET_PARAMS 0x105u  /* CNNPreProcessParam with caller arrays */
#define ZVOP_NNX_NODE_PREPROC_SET_DST_ROI 0x106u /* zvop_nnx_dst_roi_t */

/* Rectangles aligned to the grid of each image's colour format; mode 0 down, 1 up, 2 shrink,
 * 3 grow. */
typedef struct {
    int32_t num;
    uint32_t mode;
    const zvop_image_t* image;
    const ZVOP_Rect_t* pRectIn;
    ZVOP_Rect_t* pRectOut;
} zvop_nnx_align_rect_t;

/* Destination regions of the network input: one rectangle for every image or one per image;
 * fill flag 2 means a single {0, 0, 1, 1}. */
typedef struct {
    const ZVOP_Rect_t* rects;
    int32_t num;
    int32_t fill_flag;
} zvop_nnx_dst_roi_t;

/* Record of ZVOP_NNX_NODE_GET_MEMINFO: the sizes in bytes from a node, in KiB from the net. */
typedef struct {
    uint32_t host_lo;
    uint32_t dev_lo;
    uint32_t host_hi;
    uint32_t dev_hi;
    uint32_t reserved[12];
} zvop_nnx_meminfo_t;

/* Record of ZVOP_NNX_NODE_SET_PERF_SWITCH. */
typedef struct {
    int32_t on;
    int32_t count; /* runs per report; 0 keeps the current count */
    int32_t save;  /* non-zero: write the profile file */
    int32_t reserved0;
    const char* dir; /* NULL keeps the current directory */
} zvop_nnx_perf_switch_t;

/* Answer of ZVOP_NNX_NODE_GET_PERFINFO. */
typedef struct {
    int32_t batch;
    float total_ms;
    float infer_ms;
    float infer_share;
    uint32_t reserved[12];
} zvop_nnx_perf_info_t;

/* Record of ZVOP_NNX_NODE_SET_DUMP_SWITCH. */
typedef struct {
    int32_t on;
    int32_t count; /* dumps allowed; 0 keeps the current count */
    int32_t format;
    int32_t direction;  /* 0 outputs, 1 inputs, 2 both */
    const char* dir;    /* NULL keeps the current directory */
    const char* prefix; /* NULL keeps the current prefix */
} zvop_nnx_dump_switch_t;

/* Record of NNX_NODE_GET_DEBUG_BOTTOM_MATRIX. */
typedef struct {
    char name[128];
    zvop_matrix_t matrix[8];
} zvop_nnx_debug_matrix_info_t;

typedef struct {
    zvop_nnx_debug_matrix_info_t* infos;
    uint32_t num;
} zvop_nnx_debug_matrix_t;

int32_t ZVOP_NNX_Ctx_Create(zvop_ctx_t* ctx, zvivs_platform_config_t* config);
int32_t ZVOP_NNX_Ctx_Destroy(zvop_ctx_t ctx);

int32_t ZVOP_NNX_Graph_Create(zvop_graph_t* graph, const char* model_file, const char* key);
int32_t ZVOP_NNX_Graph_Create_inner(zvop_graph_t* graph, const char* model_file, const char* key,
                                    const void* mem, uint64_t size,
                                    const graph_register_node_param_t* params, int32_t num);
int32_t ZVOP_NNX_Graph_Destroy(zvop_graph_t graph);
int32_t ZVOP_NNX_Graph_GetInputBlobNames(zvop_graph_t graph, const char** names, uint32_t* num);
int32_t ZVOP_NNX_Graph_GetOutputBlobNames(zvop_graph_t graph, const char** names, uint32_t* num);
int32_t ZVOP_NNX_Graph_GetNodeNamesByType(zvop_graph_t graph, const char* type, const char** names,
                                          uint32_t* num);
int32_t ZVOP_NNX_Graph_GetNodeValue(zvop_graph_t graph, const char* node_name, const char* key,
                                    zvop_nnx_value_t* value);
int32_t ZVOP_NNX_Graph_SetOpt(zvop_graph_t graph, int32_t opt);

int32_t ZVOP_NNX_Engine_Create(zvop_engine_t* engine, zvop_graph_t graph, zvop_ctx_t ctx);
int32_t ZVOP_NNX_Engine_Destroy(zvop_engine_t engine);
int32_t ZVOP_NNX_Engine_GetBatchSize(zvop_engine_t engine);
int32_t ZVOP_NNX_Engine_SetInputImg(zvop_engine_t engine, const char* blob_name,
                                    const zvop_image_t* image, int32_t num);
int32_t ZVOP_NNX_Engine_GetInput(zvop_engine_t engine, const char* blob_name, zvop_matrix_t* input);
int32_t ZVOP_NNX_Engine_Run(zvop_engine_t engine);
int32_t ZVOP_NNX_Engine_GetResult(zvop_engine_t engine, const char* name, int32_t* type,
                                  zvop_matrix_t* result);
int32_t ZVOP_NNX_Node_Control(zvop_engine_t engine, const char* node_name, uint32_t cmd,
                              void* param);

int32_t ZVOP_NNX_Utils_JsonCreate(zvop_nnx_json_t* handle, const zvop_nnx_json_param_t* param);
int32_t ZVOP_NNX_Utils_JsonRead(zvop_nnx_json_t handle, const char* key, zvop_nnx_value_t* value);
int32_t ZVOP_NNX_Utils_JsonDestroy(zvop_nnx_json_t handle);

/* "<model_dir>/<alg_name>_<platform>_<engine>.nnx" for the configuration's platform type. */
int32_t ZVOP_NNX_Utils_GetModelPath(const char* model_dir, const char* alg_name,
                                    zvop_char_t* model_path, int32_t len,
                                    const zvivs_platform_config_t* pplatform_config);

/* "[zvnnx] V..." followed by the lines of the libraries it builds on; checked once per process. */
int32_t nnx_get_version(const char** text);

/* The memory kind of the plug-in's picture buffers: 1 (cached media memory) on this platform. */
int32_t nnx_mem_type_query(void);

#ifdef __cplusplus
}
#endif

#endif
