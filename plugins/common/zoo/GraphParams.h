// The one reader of a model's parameters: node parameters of the graph (the key's "/param"
// prefix removed) or, in the JSON parameter mode, the JSON document beside the model (the key read
// whole); with a desired-type check and an optional array-length check. Plus the operations on
// the YOLO output nodes of a running engine: their detection parameters, their maximum detection
// counts and their per-class score thresholds.
#ifndef KV_PLUGIN_ZOO_GRAPH_PARAMS_H
#define KV_PLUGIN_ZOO_GRAPH_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/nn/zvop_nnx.h"

// Destination of a single text read: 128 characters, cut to 127 and terminated.
#define BALG_OX_PARAM_TEXT_LEN 128

// One detection head's new thresholds (32 bytes; its head is the framework's yolo_thresh_param).
struct balg_od_thresh_param_t {
    int32_t class_num;
    int32_t reserved0;
    float* thresh;
    uint8_t reserved1[16];
};
static_assert(sizeof(balg_od_thresh_param_t) == 32, "threshold record of 32 bytes");
static_assert(sizeof(yolo_det_params) == 64, "detection-parameter record of 64 bytes");

// `handle` is a zvop_nnx_json_t when node_name is "json", else a zvop_graph_t.
int32_t zvop_get_value(void* handle, const char* node_name, const char* key, int32_t desired_type,
                       void* prm, int32_t verifyArrayLen);
int32_t get_and_check_value(const zvop_nnx_value_t& value, const char* key, int32_t desired_type,
                            void* prm, int32_t verifyArrayLen);
int32_t get_value_size(void* handle, const char* node_name, const char* key,
                       zvop_nnx_value_t* value);
int32_t zvop_get_batch_float_value(void* handle, const char* node_name, const char* key,
                                   std::vector<float>& list);
int32_t zvop_get_batch_int_value(void* handle, const char* node_name, const char* key,
                                 std::vector<int32_t>& list);
int32_t zvop_get_batch_string_value(void* handle, const char* node_name, const char* key,
                                    std::vector<std::string>& list);

// cmd 2051: params holds one yolo_det_params per node; cmd 2052: one balg_od_thresh_param_t per
// node.
int32_t zvop_yolo_det_params_operator(zvop_engine_t hEngine,
                                      const std::vector<std::string>& bottom_names, int32_t cmd,
                                      void* params);
int32_t zvop_yolo_det_num_update(zvop_engine_t hEngine,
                                 const std::vector<std::string>& bottom_names,
                                 const std::vector<float>& max_num_scale, int32_t max_od_num);
int32_t zvop_get_model_src_thresh(zvop_engine_t hEngine,
                                  const std::vector<std::string>& bottom_names,
                                  std::vector<std::vector<float>>& src_thresh);

#endif
