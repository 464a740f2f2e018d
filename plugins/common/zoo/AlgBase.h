// The model zoo's model wrapper: every neural model runs as one model record (the framework's
// context, graph and engine built from one model file and its key) bound to an instance of a
// model class derived from AlgBase. Which class serves a file is the file's own "/param/alg_type",
// resolved through the register table (an explicit list: a static library drops objects that
// register themselves). Services own a models record of up to 12 models, create them in one call,
// run batches through balg_ox_model_process with a conversion callback of their own, send class
// commands through balg_ox_model_control and destroy the record.
#ifndef KV_PLUGIN_ZOO_ALG_BASE_H
#define KV_PLUGIN_ZOO_ALG_BASE_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/zoo/OdDebugParam.h"
#include "plugins/common/zoo/ZooRecords.h"

#define MAX_MODEL_NUM 12

// Model-class commands (each class answers the subset its family lists).
#define ZVOP_CMD_GET_FEATURE_SIZE 2049
#define ZVOP_CMD_GET_MULTI_DET_NUM 2050
#define ZVOP_CMD_GET_MODEL_DET_PARAMS 2051
#define ZVOP_CMD_SET_MODEL_THRESH 2052
#define ZVOP_CMD_GET_SRC_THRESH 2053
#define ZVOP_CMD_GET_OBJ_TYPE 2054
#define ZVOP_CMD_HIDX_RESET 2055

#ifndef ZVOP_BUFFER_F_READ_KEEP
#define ZVOP_BUFFER_F_READ_KEEP 32u
#endif

struct balg_ox_model_t;

// The model-class contract. Family bases implement Forward once (PreProcess, the engine run,
// PostProcess and, for detectors, BusinessLogic).
class AlgBase {
public:
    AlgBase() = default;
    AlgBase(const AlgBase&) = delete;
    AlgBase& operator=(const AlgBase&) = delete;

    virtual int32_t Create(const std::string& alg_type, const std::string& node_name,
                           balg_ox_model_t* model) = 0;
    virtual int32_t Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                            int32_t bs) = 0;
    virtual int32_t Control(int32_t cmd, void* prm) = 0;
    virtual int32_t Destroy() = 0;
    virtual int32_t Show() = 0;
    virtual ~AlgBase() = default;
    virtual int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) = 0;
    virtual int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                                int32_t bs) = 0;

    // The source of the class's parameters: the model's JSON document for node "json", else the
    // graph (whose node is node_name_).
    void* get_zvop_handle() const;

    ZVIVS_SDK_Utils_MemHndl p_mem_handle_ = nullptr;
    void* p_sys_mem_ = nullptr;
    ZVIVS_ALG_UTILS_HANDLE utils_handle_ = nullptr;
    std::string node_name_;
    std::string alg_name_;
    std::vector<std::string> bottom_names_;
    std::vector<std::string> top_names_;
    std::vector<int32_t> obj_type_;
    int32_t class_num_ = 0;
    std::vector<int32_t> sub_type_;
    balg_ox_model_t* nnx_model_ = nullptr;  // not owned
};

typedef AlgBase* (*balg_alg_creator_t)();

struct balg_ox_model_t {
    const balg_ox_param_t* nnx_param = nullptr;  // not owned
    zvop_ctx_t hCtx = nullptr;
    zvop_graph_t hGraph = nullptr;
    zvop_engine_t hEngine = nullptr;
    int32_t batch_size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t max_obj_num = 0;
    std::vector<std::string> input_names;
    std::vector<std::string> output_names;
    std::vector<std::string> preproc_names;
    std::vector<std::string> inference_names;
    std::vector<std::string> constants_names;
    zvop_image_t* sync_image = nullptr;   // batch_size handles, laid out by the class
    zvop_image_t* refer_image = nullptr;  // reference pictures of two-picture models
    AlgBase* alg = nullptr;               // owned
    balg_ox_nnx_input_t* input = nullptr;
    balg_ox_nnx_output_t* output = nullptr;
    zvop_nnx_json_t hJson = nullptr;
    char version[128] = {};
    char description[128] = {};
};

struct balg_ox_models_t {
    int32_t num = 0;
    balg_ox_model_t p_model[MAX_MODEL_NUM];
    char pp_model_path[MAX_MODEL_NUM][BALG_OX_PATH_LEN] = {};
    int32_t p_model_channelID_record[MAX_MODEL_NUM] = {};
};

// One request through balg_ox_model_process: the service's records pass through untouched,
// start..end (end exclusive) move batch by batch.
struct balg_ox_in_out_t {
    void* input = nullptr;
    void* output = nullptr;
    int32_t start = 0;
    int32_t end = 0;
    balg_od_debug_param_t* debug_param = nullptr;
    zvivs_od_roi_rects_t* roi_rects = nullptr;
};

// Fills the model's input (and prepares its output) for pictures start..end-1 of the request.
typedef int32_t (*balg_ox_convert_t)(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                     int32_t start);

// ---- register table ----
void register_alg(const std::string& name, balg_alg_creator_t creator);
AlgBase* create_alg_by_name(const std::string& name);

// ---- models ----
int32_t balg_ox_models_create(balg_ox_models_t* models, const char* key,
                              const balg_ox_param_t* nnx_param);
int32_t balg_ox_model_create(balg_ox_model_t* model, const char* model_file, const char* key,
                             const balg_ox_param_t* param);
int32_t balg_ox_models_destroy(balg_ox_models_t* models);
int32_t balg_ox_model_process(balg_ox_model_t* model, balg_ox_in_out_t* in_out,
                              balg_ox_convert_t convert);
int32_t balg_ox_model_forward(AlgBase* alg, balg_ox_nnx_input_t* input,
                              balg_ox_nnx_output_t* output, int32_t bs);
int32_t balg_ox_model_control(balg_ox_model_t* model, int32_t cmd, void* prm);
// feature: num pointers to the feature records of the OD service (zv_od_ivs_cnn.h).
struct zvivs_od_feature_s;
int32_t balg_ox_model_get_feat(balg_ox_model_t* model, int32_t layer_id,
                               struct zvivs_od_feature_s** feature, int32_t num);
int32_t balg_ox_model_version(balg_ox_model_t* model, zvivs_feature_version_t* version_array);
int32_t balg_ox_model_init_hid(balg_ox_model_t* model, const std::vector<std::string>& hid_in_names,
                               const std::vector<std::string>& hid_out_names);
int32_t balg_ox_model_set_hid(ZVIVS_ALG_UTILS_HANDLE utils, balg_ox_model_t* model,
                              const std::vector<std::string>& hid_in_names,
                              const std::vector<std::string>& hid_out_names);
int32_t shit_output_data_check(balg_ox_model_t* model);
int32_t shit_graph_set_opt(zvop_graph_t hGraph);
int32_t use_direct_model_path(const balg_ox_param_t* nnx_param, balg_ox_models_t* models);
int32_t print_support_model();
// Forgets the list of loaded models (for tests: it otherwise lives for the process).
void balg_ox_clear_loaded_models();

// ---- debug operations of the consoles ----
int32_t model_debug_nnx_show(balg_ox_model_t* model);
int32_t model_debug_nnx_profile(zvop_engine_t hEngine, int32_t s_witch);
int32_t model_debug_nnx_profile_off(zvop_engine_t hEngine, int32_t s_witch);
int32_t model_debug_nnx_meminfo(zvop_engine_t hEngine);
// The frequency of the profiling switch for a switch value (its low byte's highest bit).
int32_t model_debug_profile_frequency(int32_t s_witch);

// ---- engine and picture utilities of the model classes ----
int32_t zvop_image_roi_set(zvop_engine_t hEngine, const char* pre_node_name, zvop_image_t* image,
                           int32_t roi_flag, const zvivs_rect_tag* rect, int32_t is_abs_corr);
int32_t zvop_align_rect(zvop_engine_t hEngine, const char* pre_node_name, zvop_image_t* image,
                        const zvivs_rect_tag* rect, ZVOP_Rect_t* out, int32_t is_abs_corr);
int32_t zvop_image_destroy(zvop_image_t* images, int32_t n);
// Copies the matrix `out` into `in` (same element count), converting the element type.
int32_t zvop_matrix_data_conver(ZVIVS_ALG_UTILS_HANDLE utils, zvop_matrix_t in, zvop_matrix_t out);
int32_t zvop_operator_marix_data(zvop_engine_t hEngine, const char* name, balg_ox_mat_info_t* info);

#endif
