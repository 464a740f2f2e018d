// The parameter reader of the model classes and the operations on a running engine's YOLO nodes.
#include "plugins/common/zoo/GraphParams.h"

#include <cstdlib>
#include <cstring>

#include "plugins/common/zoo/ZooLog.h"

namespace {

// The node name doubles as a switch: "json" means the handle is a JSON configuration, while any
// other name, or null, means it is a graph.
bool isJson(const char* node_name) {
    return node_name && std::strcmp(node_name, "json") == 0;
}

// The graph reads a node parameter without the key's "/param" prefix.
std::string graphKey(const char* key) {
    // The first six characters are dropped without being compared, so "/param/bottom" becomes
    // "/bottom". A null key or one of up to six characters gives an empty key.
    const size_t n = key ? std::strlen(key) : 0;
    return n > 6 ? std::string(key + 6) : std::string();
}

// Texts of a JSON read are the caller's; those of a graph read live with the graph.
void releaseJsonTexts(const zvop_nnx_value_t& v) {
    // Call this after the values have been copied out. The texts are freed one by one with
    // std::free, which accepts null entries; values of other types are left alone.
    if (v.type == ZVOP_ValueString) {
        std::free(const_cast<char*>(v.value.str));
    } else if (v.type == ZVOP_ValueArrayString && v.value.str_array) {
        for (uint32_t i = 0; i < v.num; ++i) std::free(v.value.str_array[i]);
    }
}

// dst must have room for BALG_OX_PARAM_TEXT_LEN bytes. strncpy writes no terminator when the
// source fills its limit, so the last byte is set by hand and longer text is cut. Null becomes an
// empty text.
void copyText(char* dst, const char* src) {
    std::strncpy(dst, src ? src : "", BALG_OX_PARAM_TEXT_LEN - 1);
    dst[BALG_OX_PARAM_TEXT_LEN - 1] = '\0';
}

// The reads for both kinds of handle meet here. value must not be null; it is zeroed first, so
// after a bad argument the caller finds no entries in it. With quiet set, the logging is left to
// the caller.
int32_t readRaw(void* handle, const char* node_name, const char* key, zvop_nnx_value_t* value,
                bool quiet) {
    std::memset(value, 0, sizeof *value);
    if (!handle || !key) return BALG_OX_EINVAL;
    if (isJson(node_name)) {
        const int32_t r = ZVOP_NNX_Utils_JsonRead(static_cast<zvop_nnx_json_t>(handle), key, value);
        if (r != 0 && !quiet)
            ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n",
                     "ZVOP_NNX_Utils_JsonRead((zvop_nnx_json_t)handle, nodeKey, param_value)", r);
        return r;
    }
    const std::string de_param = graphKey(key);
    const int32_t r = ZVOP_NNX_Graph_GetNodeValue(
        static_cast<zvop_graph_t>(handle), node_name ? node_name : "", de_param.c_str(), value);
    if (r != 0 && !quiet)
        ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n",
                 "ZVOP_NNX_Graph_GetNodeValue((zvop_graph_t)handle, nodeName, de_param.c_str(), "
                 "param_value)",
                 r);
    return r;
}

// Shared body of the list readers. list is emptied first, so it holds nothing after a failure; an
// empty array is a success with an empty list. fill takes entry i out of the value's union and
// runs after the type is confirmed, so it can name the array member directly.
template <class T, class Fill>
int32_t batchRead(void* handle, const char* node_name, const char* key, std::vector<T>& list,
                  int32_t want, const char* cond, const char* msg, Fill fill) {
    list.clear();
    zvop_nnx_value_t v;
    const int32_t r = get_value_size(handle, node_name, key, &v);
    if (r != 0) {
        ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n",
                 "get_value_size(handle, nodeName, nodeKey, &paramValue)", r);
        return r;
    }
    int32_t ret = 0;
    // A wrong type does not return at once, because a JSON value may still be a string or string
    // array whose texts must be freed below.
    if (v.type != want) {
        ZOO_LOGE(BALG_OX_MODULE, " %s failed. %s\n", cond, msg);
        ret = BALG_OX_EINVAL;
    } else {
        for (uint32_t i = 0; i < v.num; ++i) list.push_back(fill(v, i));
    }
    // fill has already copied the entries, strings included, so the list does not depend on the
    // freed texts.
    if (isJson(node_name)) releaseJsonTexts(v);
    return ret;
}

}  // namespace

// Copies a value into prm after an exact type match: an integer is not converted for a float
// request. Depending on desired_type, prm points to one number, a text buffer or an array.
int32_t get_and_check_value(const zvop_nnx_value_t& value, const char* key, int32_t desired_type,
                            void* prm, int32_t verifyArrayLen) {
    if (value.type != desired_type) {
        ZOO_LOGE(BALG_OX_MODULE, "key %s data type:%d is not right, desired type is %d\n", key,
                 value.type, desired_type);
        return BALG_OX_EUNSUPPORTED;
    }
    if (!prm) return BALG_OX_EINVAL;
    switch (desired_type) {
        case ZVOP_ValueString:
            copyText(static_cast<char*>(prm), value.value.str);
            return 0;
        case ZVOP_ValueFloat:
            *static_cast<float*>(prm) = value.value.f32;
            return 0;
        case ZVOP_ValueInt:
            *static_cast<int32_t*>(prm) = value.value.s32;
            return 0;
        case ZVOP_ValueArrayFloat:
        case ZVOP_ValueArrayInt:
        case ZVOP_ValueArrayString:
            break;
        default:
            ZOO_LOGE(BALG_OX_MODULE, "key %s desired  type:%d is not support \n", key,
                     desired_type);
            return BALG_OX_EUNSUPPORTED;
    }
    // A length of 0 turns the test off, and prm must then have room for whatever count the value
    // has. Otherwise 3 entries against an expected 4 fail before anything is written.
    if (verifyArrayLen != 0 && static_cast<int64_t>(value.num) != verifyArrayLen) {
        ZOO_LOGE(BALG_OX_MODULE, "key %s get array size num(%d) != verifyArrayLen(%d) error\n", key,
                 static_cast<int32_t>(value.num), verifyArrayLen);
        return BALG_OX_EUNSUPPORTED;
    }
    // For strings prm is an array of pointers, each to a buffer large enough for copyText.
    for (uint32_t i = 0; i < value.num; ++i) {
        if (desired_type == ZVOP_ValueArrayFloat)
            static_cast<float*>(prm)[i] = value.value.f32_array[i];
        else if (desired_type == ZVOP_ValueArrayInt)
            static_cast<int32_t*>(prm)[i] = value.value.s32_array[i];
        else
            copyText(static_cast<char**>(prm)[i], value.value.str_array[i]);
    }
    return 0;
}

// Reads one key and copies it to prm. A failed read is reported as BALG_OX_EUNSUPPORTED whatever
// the reader's own code was, while a failed check passes its code on. Detr::parse_alg_param uses
// the non-zero return to choose defaults.
int32_t zvop_get_value(void* handle, const char* node_name, const char* key, int32_t desired_type,
                       void* prm, int32_t verifyArrayLen) {
    const bool json = isJson(node_name);
    const char* outer = json ? "get_nnx_json_value((zvop_nnx_json_t)handle, nodeKey, desireType, "
                               "prm, verifyArrayLen)"
                             : "get_nnx_graph_value((zvop_graph_t)handle, nodeName, "
                               "de_param.c_str(), desireType, prm, "
                               "verifyArrayLen)";
    zvop_nnx_value_t v;
    if (readRaw(handle, node_name, key, &v, true) != 0) {
        ZOO_LOGE(BALG_OX_MODULE,
                 "[%s]can not find key(%s) value ,please check you code nodekey name!\n",
                 json ? "get_nnx_json_value" : "get_nnx_graph_value", key ? key : "");
        ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n", outer, BALG_OX_EUNSUPPORTED);
        return BALG_OX_EUNSUPPORTED;
    }
    const int32_t r = get_and_check_value(v, key, desired_type, prm, verifyArrayLen);
    // Freed after success and failure alike, once the check has copied what it needs.
    if (json) releaseJsonTexts(v);
    if (r != 0) {
        ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n",
                 "get_and_check_value(paramValue, nodeKey, desireType, prm, verifyArrayLen)", r);
        ZOO_LOGE(BALG_OX_MODULE, "%s return error! code:%d\n", outer, r);
    }
    return r;
}

// Hands back the whole value, not just its size. After a JSON read the caller owns the texts in
// it; batchRead frees them.
int32_t get_value_size(void* handle, const char* node_name, const char* key,
                       zvop_nnx_value_t* value) {
    if (!value) return BALG_OX_EINVAL;
    return readRaw(handle, node_name, key, value, false);
}

int32_t zvop_get_batch_float_value(void* handle, const char* node_name, const char* key,
                                   std::vector<float>& list) {
    return batchRead(handle, node_name, key, list, ZVOP_ValueArrayFloat,
                     "(paramValue.type == ZVOP_ValueArrayFloat)", "type is array float",
                     [](const zvop_nnx_value_t& v, uint32_t i) { return v.value.f32_array[i]; });
}

int32_t zvop_get_batch_int_value(void* handle, const char* node_name, const char* key,
                                 std::vector<int32_t>& list) {
    return batchRead(handle, node_name, key, list, ZVOP_ValueArrayInt,
                     "(paramValue.type == ZVOP_ValueArrayInt)", "type is array int",
                     [](const zvop_nnx_value_t& v, uint32_t i) { return v.value.s32_array[i]; });
}

int32_t zvop_get_batch_string_value(void* handle, const char* node_name, const char* key,
                                    std::vector<std::string>& list) {
    return batchRead(handle, node_name, key, list, ZVOP_ValueArrayString,
                     "(paramValue.type == ZVOP_ValueArrayString)", "type is array string",
                     [](const zvop_nnx_value_t& v, uint32_t i) {
                         // A std::string cannot be built from a null pointer, so a null entry
                         // becomes an empty string and keeps its position in the list.
                         const char* s = v.value.str_array[i];
                         return std::string(s ? s : "");
                     });
}

// Command 2051 reads the nodes' detection parameters into params, and 2052 sends them new
// thresholds. params is an array with one element per name, in the same order: yolo_det_params for
// reading, balg_od_thresh_param_t for writing. Without names there is nothing to do, and cmd and
// params are not looked at.
int32_t zvop_yolo_det_params_operator(zvop_engine_t hEngine,
                                      const std::vector<std::string>& bottom_names, int32_t cmd,
                                      void* params) {
    if (bottom_names.empty()) return 0;
    if (cmd != 2051 && cmd != 2052) {
        ZOO_LOGE(BALG_OX_MODULE, "%s cmd:%d not support\n", "zvop_yolo_det_params_operator", cmd);
        return BALG_OX_ETHRESHCMD;
    }
    if (!params) return BALG_OX_EINVAL;
    for (size_t i = 0; i < bottom_names.size(); ++i) {
        if (cmd == 2051) {
            auto* det_param = static_cast<yolo_det_params*>(params);
            ZOO_CALL_NZ(BALG_OX_MODULE,
                        "ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(), "
                        "ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, "
                        "(void*)&det_param[i])",
                        ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(),
                                              ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &det_param[i]));
        } else {
            auto* thresh_param = static_cast<balg_od_thresh_param_t*>(params);
            yolo_thresh_param t{static_cast<uint32_t>(thresh_param[i].class_num),
                                thresh_param[i].thresh};
            ZOO_CALL_NZ(BALG_OX_MODULE,
                        "ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(), "
                        "ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, "
                        "(void*)&thresh_param[i])",
                        ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(),
                                              ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &t));
        }
    }
    return 0;
}

// Sets a node's object limit to max_od_num times its own scale, cut to a whole number: 10 with
// scale 0.25 gives 2. Scales pair with names by index, so both lists must have the same length.
int32_t zvop_yolo_det_num_update(zvop_engine_t hEngine,
                                 const std::vector<std::string>& bottom_names,
                                 const std::vector<float>& max_num_scale, int32_t max_od_num) {
    ZOO_CHECK_T(BALG_OX_MODULE, bottom_names.size() == max_num_scale.size(),
                "(bottom_names.size() == max_obj_scale.size())",
                "output_names.size() !=  max_obj_scale.size() error", BALG_OX_EINVAL);
    for (size_t i = 0; i < bottom_names.size(); ++i) {
        yolo_det_params det_params;
        std::memset(&det_params, 0, sizeof det_params);
        ZOO_CALL_NZ(BALG_OX_MODULE,
                    "ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(), "
                    "ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, "
                    "&det_params)",
                    ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(),
                                          ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &det_params));
        uint32_t new_det_num =
            static_cast<uint32_t>(static_cast<float>(max_od_num) * max_num_scale[i]);
        // A node that already has this limit is not updated. Both counts are widened to 64 bits so
        // that they compare by value whatever their signedness.
        if (static_cast<int64_t>(det_params.max_obj_num) == static_cast<int64_t>(new_det_num))
            continue;
        ZOO_CALL_NZ(BALG_OX_MODULE,
                    "ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(), "
                    "ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &new_det_num)",
                    ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(),
                                          ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &new_det_num));
    }
    return 0;
}

// Collects the thresholds held by the engine's nodes, one row per node in the order of
// bottom_names. Rows from an earlier call are cleared first.
int32_t zvop_get_model_src_thresh(zvop_engine_t hEngine,
                                  const std::vector<std::string>& bottom_names,
                                  std::vector<std::vector<float>>& src_thresh) {
    src_thresh.clear();
    for (size_t i = 0; i < bottom_names.size(); ++i) {
        // The row is added before the query, so a node without thresholds still takes its place
        // and later rows keep their index.
        src_thresh.emplace_back();
        yolo_det_params det_params;
        std::memset(&det_params, 0, sizeof det_params);
        ZOO_CALL_NZ(BALG_OX_MODULE,
                    "ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(), "
                    "ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, "
                    "(void*)&det_params)",
                    ZVOP_NNX_Node_Control(hEngine, bottom_names[i].c_str(),
                                          ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &det_params));
        // A null threshold pointer or a class count of 0 leaves the row empty.
        for (int32_t k = 0; k < det_params.classes && det_params.thresh; ++k)
            src_thresh.back().push_back(det_params.thresh[k]);
    }
    return 0;
}
