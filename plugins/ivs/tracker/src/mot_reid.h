// Re-identification features: the network wrapper for "mot_reid_ped", the feature model around it
// and the tracker's model that attaches features to the frame's detections, plus the two rectangle
// helpers that the quality filter shares.
#pragma once

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

struct reid_request_t {
    const void* image;  // zvivs_pic_v2_t
    int16_t rect[4];
    int32_t index;
    void* object;
};
struct reid_request_list_t {
    reid_request_t* items;
    int32_t count;
};
struct reid_result_t {
    int32_t size;
    int32_t h, w, c;
    int32_t length;
    float* feature;
    int32_t index;
};
struct reid_result_list_t {
    int32_t count;
    reid_result_t* items;
};
struct reid_feature_t {
    int32_t index;
    float* feature;
    int32_t length;
    void* object;
};
struct reid_feature_list_t {
    int32_t count;
    reid_feature_t* items;
};

// One network: context, graph and engine, the blob names, the bound output and the image slots.
struct zv_nnx_cnn_t {
    ZVIVS_SDK_Utils_MemHndl mem;
    zvop_ctx_t ctx;
    zvop_graph_t graph;
    zvop_engine_t engine;
    int32_t batch;
    const char* input_node;
    uint32_t in_num;
    const char** in_names;
    uint32_t out_num;
    const char** out_names;
    const char* output_node;
    zvop_matrix_t output;
    char model_path[256];
    zvop_image_t* images;
    int32_t max_items;
    const char* model_key;
    int32_t qaf;
};

struct zv_nnx_cnn_prm_t {
    int32_t size;
    int32_t max_items;
    const char* model_dir;
    const char* model_key;
    const void* platform;
    const char* model_name;
    const char* input_node;
    const char* output_node;
    // Non-zero: the face-quality filter's network, with that filter's own checks and messages
    // (a batch size that must be above 0, a release that stops at the first failing step).
    int32_t qaf;
};
int32_t ZV_NNX_CNN_Create(zv_nnx_cnn_t** out, const zv_nnx_cnn_prm_t* prm);
int32_t ZV_DL_CNNProcess(zv_nnx_cnn_t* h, const reid_request_list_t* in, reid_result_list_t* out);
int32_t ZV_NNX_CNN_Release(zv_nnx_cnn_t* h);

struct zv_reid_t;
struct zv_reid_create_t {
    int32_t size;  // 40
    const void* platform;
    const char* model_dir;
    int32_t max_items;
    const char* model_key;
};
int32_t ZV_REID_Create(zv_reid_t** out, const zv_reid_create_t* prm);
int32_t ZV_REID_Process(zv_reid_t* m, const reid_request_list_t* in, reid_feature_list_t* out);
int32_t ZV_REID_Delete(zv_reid_t* m);
float ZV_REID_FeatureSimilarity(const float* a, int32_t la, const float* b, int32_t lb,
                                int32_t mode);

struct dec_reid_t {
    mot_enviro_t* env;
    zv_reid_create_t create;
    int32_t max_num;
    zv_reid_t* model;
    reid_request_list_t requests;
    int32_t* index;
    reid_feature_list_t features;
    int32_t (*FeatProcess)(zv_reid_t*, const reid_request_list_t*, reid_feature_list_t*);
    int32_t (*ProcODInput)(dec_reid_t*, const void* image, int32_t num, mot_det_t* dets);
    float (*FeatureCompare)(const float* a, const float* b, int32_t length);
};

uint32_t Model_REIDCalcMem(const mot_enviro_t* env);
dec_reid_t* Model_REIDCreate(mot_enviro_t* env);
int32_t Model_REIDRelease(dec_reid_t** r);
int32_t ProcODInput(dec_reid_t* r, const void* image, int32_t num, mot_det_t* dets);
float FeatureCompare(const float* a, const float* b, int32_t length);

int32_t ClipRectToImage(const int16_t* in, int16_t* out, const int32_t* size);
int32_t AlignRectForNode(zvop_engine_t engine, const char* node, zvop_image_t* image,
                         const int16_t* rect, ZVOP_Rect_t* out);

}  // namespace zvmot
