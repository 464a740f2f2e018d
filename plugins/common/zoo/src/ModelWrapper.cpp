// The model wrapper: creation of a model record from its file and key, batched processing,
// commands, features, versions, hidden state, the output check and the list of loaded models.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

// Loaded models by path, for the consoles' listing. Handles of several cameras create models
// from their own threads, so the list is locked.
struct LoadedModels {
    std::mutex mutex;
    std::map<std::string, balg_ox_model_t*> models;
};

LoadedModels& loaded() {
    static LoadedModels list;  // freed when the plug-in is unloaded
    return list;
}

// model_file with its last four characters (the ".nnx") replaced by `suffix`; empty when the
// path is too short to carry a suffix.
std::string besideModel(const char* model_file, const char* suffix) {
    const size_t n = std::strlen(model_file);
    if (n < 4) return std::string();
    return std::string(model_file, n - 4) + suffix;
}

// The key of step 2: the ".key" file beside the model when KEY_FILE is set and the file opens,
// else the service's key. The key is never printed.
std::string modelKey(const char* model_file, const char* key) {
    if (!std::getenv("KEY_FILE")) return key;
    const std::string path = besideModel(model_file, ".key");
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return key;
    std::string line;
    char buf[512];
    bool got = false;
    while (std::fgets(buf, sizeof buf, f)) {
        got = true;
        line += buf;
        if (!line.empty() && line.back() == '\n') break;
    }
    std::fclose(f);
    if (!got) {
        std::printf("文件为空或读取失败\n");
        return std::string();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// A package made with a key of its own does not open with the service's key; the usual cause on
// a fresh camera root is that nobody told the plug-in to read the key file beside it.
void warnOfUnusedKeyFile(const char* model_file) {
    if (std::getenv("KEY_FILE")) return;
    const std::string path = besideModel(model_file, ".key");
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return;
    std::fclose(f);
    ZOO_LOGE(
        BALG_OX_MODULE,
        "the model %s does not open with the built-in key, and its own key lies beside it (%s): "
        "set KEY_FILE=1 in the program's environment to read it\n",
        model_file, path.c_str());
}

enum class NameKind { Input, Output, Preproc, Inference, Constants };

constexpr int32_t kNullName = -1000;  // a query that gave a null name

// Fills `list` from one of the graph's name queries (room for 20 names).
int32_t push_back_blob_names(zvop_graph_t graph, NameKind kind, std::vector<std::string>& list) {
    list.clear();
    const char* names[20] = {};
    uint32_t num = 20;
    int32_t ret = 0;
    switch (kind) {
        case NameKind::Input:
            ret = ZVOP_NNX_Graph_GetInputBlobNames(graph, names, &num);
            break;
        case NameKind::Output:
            ret = ZVOP_NNX_Graph_GetOutputBlobNames(graph, names, &num);
            break;
        case NameKind::Preproc:
            ret = ZVOP_NNX_Graph_GetNodeNamesByType(graph, "Preproc", names, &num);
            break;
        case NameKind::Inference:
            ret = ZVOP_NNX_Graph_GetNodeNamesByType(graph, "Inference", names, &num);
            break;
        case NameKind::Constants:
            ret = ZVOP_NNX_Graph_GetNodeNamesByType(graph, "Constants", names, &num);
            break;
    }
    if (ret != 0) num = 0;
    for (uint32_t i = 0; i < num && i < 20; ++i) {
        if (!names[i]) {
            ZOO_LOGE(BALG_OX_MODULE,
                     "ZVOP_NNX_Graph_GetInputBlobNames gives a NULL char*: of Index:%d\n",
                     static_cast<int32_t>(i));
            return kNullName;
        }
        list.push_back(names[i]);
    }
    return ret;
}

void printNames(const char* title, const std::vector<std::string>& names) {
    zoo_print(ZOO_YELLOW, "\t%s:", title);
    for (const std::string& n : names) zoo_print(ZOO_YELLOW, "\t %s", n.c_str());
    zoo_print(ZOO_YELLOW, "\n");
}

void printSummary(const balg_ox_model_t* model) {
    if (model->alg) model->alg->Show();
    zoo_print(ZOO_YELLOW, "\tdescription:%s\n", model->description);
    zoo_print(ZOO_YELLOW, "\tversion:%s\n", model->version);
    zoo_print(ZOO_YELLOW, "\t(n, c, h, w) = (%d, 1, %d, %d), (max_obj_num) = (%d)\n",
              model->batch_size, model->height, model->width, model->max_obj_num);
    printNames("input", model->input_names);
    printNames("output", model->output_names);
    printNames("preproc", model->preproc_names);
    printNames("inference", model->inference_names);
    printNames("constants", model->constants_names);
    zoo_print(ZOO_YELLOW,
              "---------------------------------------------------------------------------\n");
}

int32_t balg_nnx_zvop_json_create(zvop_nnx_json_t* hJson, const char* model_file) {
    const std::string path = besideModel(model_file, ".json");
    if (path.empty()) return BALG_OX_EINVAL;
    zvop_nnx_json_param_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.json_path = path.c_str();
    return ZVOP_NNX_Utils_JsonCreate(hJson, &prm);
}

int32_t get_mode() {
    const char* v = std::getenv("PARSE_CONST_PARAM_MODE");
    int32_t mode = v ? static_cast<int32_t>(std::strtol(v, nullptr, 10)) : 0;
    if (mode > 1) mode = 0;
    std::printf("[%s]mode:%d\n", "get_mode", mode);
    return mode;
}

// Steps 11 to 14 of the creation: the parameter source, the class, the texts and the class's
// own creation.
int32_t create_alg_inner(balg_ox_model_t* model, const char* model_file, int32_t mode) {
    std::string node_name = "balg_ox";
    if (model->constants_names.size() == 1) node_name = model->constants_names[0];
    zvop_nnx_json_t hJson = nullptr;
    if (mode == 1) {
        ZOO_CALL(BALG_OX_MODULE, "balg_nnx_zvop_json_create(&hJson, model_file)",
                 balg_nnx_zvop_json_create(&hJson, model_file));
        node_name = "json";
    }
    void* handle = hJson ? static_cast<void*>(hJson) : static_cast<void*>(model->hGraph);
    char str_post_type[BALG_OX_PARAM_TEXT_LEN] = {};
    if (zvop_get_value(handle, node_name.c_str(), "/param/alg_type", ZVOP_ValueString,
                       str_post_type, 0) != 0)
        ZOO_LOGE(
            BALG_OX_MODULE, " %s failed. %s\n",
            "zvop_get_value(handle, str_node_name.c_str(), \"/param/alg_type\", ZVOP_ValueString, "
            "str_post_type)==ZVIVS_OK",
            "alg_type get failed");
    const std::string str_alg_type = str_post_type;
    AlgBase* alg = create_alg_by_name(str_alg_type);
    if (!alg) {
        if (hJson) ZVOP_NNX_Utils_JsonDestroy(hJson);
        ZOO_LOGE(BALG_OX_MODULE, " %s failed. %s\n", "(alg != NULL)",
                 "please check class /alg_type: ****  in register_table.h");
        return BALG_OX_EINVAL;
    }
    model->alg = alg;
    model->hJson = hJson;
    char text[BALG_OX_PARAM_TEXT_LEN];
    if (zvop_get_value(handle, node_name.c_str(), "/param/version", ZVOP_ValueString, text, 0) == 0)
        std::memcpy(model->version, text, sizeof model->version);
    else
        std::printf("cannot find /param/version please check nnx json config \n");
    if (zvop_get_value(handle, node_name.c_str(), "/param/description", ZVOP_ValueString, text,
                       0) == 0)
        std::memcpy(model->description, text, sizeof model->description);
    else
        std::printf("cannot find /param/description please check nnx json config \n");
    ZOO_CALL(BALG_OX_MODULE, "alg->Create(str_alg_type, node_name, model)",
             alg->Create(str_alg_type, node_name, model));
    printSummary(model);
    return 0;
}

// The output check of one blob.
int32_t zvop_data_check(zvop_engine_t hEngine, const char* name) {
    int32_t type = 65535;
    zvop_matrix_t mat = nullptr;
    const int32_t r = ZVOP_NNX_Engine_GetResult(hEngine, name, &type, &mat);
    if (r != 0) return r;
    static const int32_t kNchw[4] = {0, 1, 2, 3}, kNhwc[4] = {0, 2, 3, 1};
    int32_t is_nhwc = 0;
    if (ZVOP_Matrix_CheckStorageOrder(mat, kNchw) == 1) {
        is_nhwc = 0;
    } else if (ZVOP_Matrix_CheckStorageOrder(mat, kNhwc) == 1) {
        is_nhwc = 1;
    } else {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "out mat order not in [nchw, nhwc]\n");
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "%s return error! code:%d\n",
                 "data_order(p_out_mat, &is_nhwc)", BALG_OX_EFAIL);
        return BALG_OX_EFAIL;
    }
    const int32_t data_type = ZVOP_Matrix_Type(mat);
    const int32_t dims = ZVOP_Matrix_Ndims(mat);
    for (int32_t d = 0; d < 4 && d < dims; ++d)
        std::printf(
            "[PostProcess]outputname:%s, type:%d, data_type=%d is_nhwc=%d, size[%d]=%d, "
            "step[%d]=%d \n",
            name, type, data_type, is_nhwc, d, ZVOP_Matrix_Size(mat, d), d,
            ZVOP_Matrix_Stepi(mat, d));
    if (type != ZVOP_NNX_RESULT_TENSOR) return 0;
    ZOO_CHECK(BALG_COMMON_OD_MODULE, (data_type == ZVOP_MATRIX_32F), "data_type != ZVOP_MATRIX_32F",
              BALG_OX_EINVAL);
    if (is_nhwc && std::strstr(name, "hid") == nullptr) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "cannot find hid in bottom_name\n");
        return BALG_OX_EFAIL;
    }
    return 0;
}

int32_t zvop_engine_input_memset(zvop_engine_t hEngine, const char* name) {
    zvop_matrix_t mat = nullptr;
    if (ZVOP_NNX_Engine_GetInput(hEngine, name, &mat) != 0 || !mat) {
        ZOO_LOGE(BALG_OX_MODULE, "ZVOP_NNX_Engine_GetInput hid failed\n");
        return BALG_OX_EUNSUPPORTED;
    }
    ZVOP_Matrix_Write(mat);
    void* data = ZVOP_Matrix_Ptr2(mat, nullptr);
    if (!data) {
        ZOO_LOGE(BALG_OX_MODULE, "ZVOP_Matrix_Ptr2 hid hid_mat  failed\n");
        return BALG_OX_EUNSUPPORTED;
    }
    int32_t s[4] = {1, 1, 1, 1};
    const int32_t dims = ZVOP_Matrix_Ndims(mat);
    for (int32_t d = 0; d < 4 && d < dims; ++d) s[d] = ZVOP_Matrix_Size(mat, d);
    std::printf("%s has size %d %d %d %d %d\n", name, s[0], s[1], s[2], s[3],
                ZVOP_Matrix_Type(mat));
    // Every element through the matrix's steps: a padded row keeps its padding.
    const int64_t total = static_cast<int64_t>(s[0]) * s[1] * s[2] * s[3];
    const int32_t es = ZVOP_Matrix_ElementSize(mat);
    if (es <= 0) return BALG_OX_EUNSUPPORTED;
    if (dims <= 0) return BALG_OX_EUNSUPPORTED;
    const int32_t last = ZVOP_Matrix_Size(mat, dims - 1);
    const int64_t rows = last > 0 ? total / last : 0;
    const int32_t* steps = ZVOP_Matrix_Steps(mat);
    const int32_t* sizes = ZVOP_Matrix_Sizes(mat);
    if (!steps || !sizes) return BALG_OX_EUNSUPPORTED;
    for (int64_t r = 0; r < rows; ++r) {
        int64_t rest = r, off = 0;
        for (int32_t d = dims - 2; d >= 0; --d) {
            off += (rest % sizes[d]) * steps[d];
            rest /= sizes[d];
        }
        std::memset(static_cast<uint8_t*>(data) + off, 0,
                    static_cast<size_t>(last) * static_cast<size_t>(es));
    }
    return 0;
}

}  // namespace

int32_t zvop_matrix_data_conver(ZVIVS_ALG_UTILS_HANDLE utils, zvop_matrix_t in, zvop_matrix_t out) {
    ZVOP_Matrix_Write(in);
    ZVOP_Matrix_Read(out);
    int64_t in_buf_sizes = 1, out_buf_sizes = 1;
    for (int32_t d = 0; d < 4; ++d) {
        if (d < ZVOP_Matrix_Ndims(in)) in_buf_sizes *= ZVOP_Matrix_Size(in, d);
        if (d < ZVOP_Matrix_Ndims(out)) out_buf_sizes *= ZVOP_Matrix_Size(out, d);
    }
    ZOO_CHECK(BALG_OX_MODULE, (in_buf_sizes == out_buf_sizes), "input ouput size not equ",
              BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OX_MODULE, ZVOP_Matrix_Size(in, 0) == ZVOP_Matrix_Size(out, 0),
                "(sizes[0] == sizes_out[0])", "", BALG_OX_EINVAL);
    // The output holds the samples of the last run: the input takes the same active range.
    int32_t start = 0, len = 0;
    if (ZVOP_Matrix_GetActiveRange(out, 0, &start, &len) == 0)
        ZVOP_Matrix_SetActiveRange(in, 0, start, len);
    zvop_matrix_t src = out, dst = in;
    ZOO_CALL(BALG_OX_MODULE, "ZVIVS_ALG_Utils_DataTypeConvert(utils, &out, 1, &in)",
             ZVIVS_ALG_Utils_DataTypeConvert(utils, &src, 1, &dst));
    return 0;
}

void* AlgBase::get_zvop_handle() const {
    if (!nnx_model_) return nullptr;
    if (node_name_ == "json") return nnx_model_->hJson;
    return nnx_model_->hGraph;
}

int32_t balg_ox_model_create(balg_ox_model_t* model, const char* model_file, const char* key,
                             const balg_ox_param_t* param) {
    ZOO_CHECK(BALG_OX_MODULE, (model != NULL), "balg_ox_model_create model is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OX_MODULE, (model_file != NULL), "balg_ox_model_create model_file is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OX_MODULE, (key != NULL), "balg_ox_model_create key is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OX_MODULE, (param != NULL), "balg_ox_model_create param is null",
              BALG_OX_EINVAL);
    const std::string new_key = modelKey(model_file, key);
    zvivs_platform_config_t plat = param->plat_config;
    ZOO_CALL(BALG_OX_MODULE, "ZVOP_NNX_Ctx_Create(&model->hCtx, param->plat_config)",
             ZVOP_NNX_Ctx_Create(&model->hCtx, &plat));
    const int32_t graph_rc = ZVOP_NNX_Graph_Create(&model->hGraph, model_file, new_key.c_str());
    if (graph_rc < 0) {
        ZOO_LOG_RET(BALG_OX_MODULE, "ZVOP_NNX_Graph_Create(&model->hGraph, model_file, new_key)",
                    graph_rc);
        warnOfUnusedKeyFile(model_file);
        return graph_rc;
    }
    ZOO_CALL(BALG_OX_MODULE, "shit_graph_set_opt(model->hGraph)",
             shit_graph_set_opt(model->hGraph));
    ZOO_CALL(BALG_OX_MODULE, "ZVOP_NNX_Engine_Create(&model->hEngine, model->hGraph, model->hCtx)",
             ZVOP_NNX_Engine_Create(&model->hEngine, model->hGraph, model->hCtx));
    int32_t ret = push_back_blob_names(model->hGraph, NameKind::Input, model->input_names);
    if (ret == kNullName) return BALG_OX_EFAIL;
    if (ret != 0 || model->input_names.empty()) {
        ZOO_LOGE(BALG_OX_MODULE, "Get Input blob num failed(ret=%d, in_out_num(%d)==0)\n", ret,
                 static_cast<int32_t>(model->input_names.size()));
        return BALG_OX_EUNSUPPORTED;
    }
    ret = push_back_blob_names(model->hGraph, NameKind::Output, model->output_names);
    if (ret == kNullName) return BALG_OX_EFAIL;
    if (ret != 0 || model->output_names.empty()) {
        ZOO_LOGE(BALG_OX_MODULE, "Get Output blob num failed(ret=%d, in_out_num(%d)==0)\n", ret,
                 static_cast<int32_t>(model->output_names.size()));
        return BALG_OX_EUNSUPPORTED;
    }
    ret = push_back_blob_names(model->hGraph, NameKind::Preproc, model->preproc_names);
    if (ret == kNullName) return BALG_OX_EFAIL;
    if (ret != 0 || model->preproc_names.empty())
        ZOO_LOGE(BALG_OX_MODULE, "Get Preproc blob num failed(ret = %d, in_out_num(%d)!=1)\n", ret,
                 static_cast<int32_t>(model->preproc_names.size()));
    ret = push_back_blob_names(model->hGraph, NameKind::Inference, model->inference_names);
    if (ret == kNullName) return BALG_OX_EFAIL;
    if (ret != 0 || model->inference_names.size() != 1)
        ZOO_LOGW(BALG_OX_MODULE, "Get Inference blob num failed(ret = %d, in_out_num(%d)!= 1)\n",
                 ret, static_cast<int32_t>(model->inference_names.size()));
    // The resolution comes from the first inference node: a graph without one cannot be run.
    uint16_t reso[2] = {0, 0};
    ret = model->inference_names.empty()
              ? -1
              : ZVOP_NNX_Node_Control(model->hEngine, model->inference_names[0].c_str(),
                                      ZVOP::NNX::NNX_NODE_INFER_GET_INPUT_RESO, reso);
    if (ret != 0) {
        ZOO_LOGE(BALG_OX_MODULE, "INFER_GET_NET_RESO(ret= %d)\n", ret);
        return BALG_OX_EUNSUPPORTED;
    }
    model->width = reso[0];
    model->height = reso[1];
    model->batch_size = ZVOP_NNX_Engine_GetBatchSize(model->hEngine);
    std::printf("[balg_ox]net input width:%d, height:%d, batch_size:%d\n", model->width,
                model->height, model->batch_size);
    if (model->batch_size < 1 || model->batch_size > BALG_OX_MAX_BATCH_SIZE) {
        ZOO_LOGE(BALG_OX_MODULE, " %s failed. %s\n",
                 "(batch_size > 0 && batch_size <= BALG_OX_MAX_BATCH_SIZE)",
                 "engine batch size out of range");
        return BALG_OX_EUNSUPPORTED;
    }
    ret = push_back_blob_names(model->hGraph, NameKind::Constants, model->constants_names);
    if (ret == kNullName) return BALG_OX_EFAIL;
    if (ret != 0)
        ZOO_LOGE(BALG_OX_MODULE, "Get Constants blob num failed(ret = %d, in_out_num(%d)==0)\n",
                 ret, static_cast<int32_t>(model->constants_names.size()));
    model->nnx_param = param;
    model->max_obj_num = param->max_obj_num;
    const int32_t mode = get_mode();
    ret = create_alg_inner(model, model_file, mode);
    if (ret < 0) {
        ZOO_LOG_RET(BALG_OX_MODULE, "create_alg_inner(model, model_file, mode)", ret);
        ZOO_LOG_RET(BALG_OX_MODULE, "create_alg(model, model_file)", ret);
        return ret;
    }
    return 0;
}

int32_t balg_ox_models_create(balg_ox_models_t* models, const char* key,
                              const balg_ox_param_t* nnx_param) {
    if (!models) return BALG_OX_EINVAL;
    for (int32_t i = 0; i < models->num && i < MAX_MODEL_NUM; ++i) {
        balg_ox_model_t* hModel = &models->p_model[i];
        const char* model_file = models->pp_model_path[i];
        ZOO_CALL(BALG_OX_MODULE, "balg_ox_model_create(hModel, model_file, key, param)",
                 balg_ox_model_create(hModel, model_file, key, nnx_param));
        ZOO_CALL(BALG_OX_MODULE, "shit_output_data_check(hModel)", shit_output_data_check(hModel));
        LoadedModels& l = loaded();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.models[model_file] = hModel;
    }
    return 0;
}

int32_t balg_ox_models_destroy(balg_ox_models_t* hModels) {
    if (!hModels) return BALG_OX_EINVAL;
    ZOO_CHECK(BALG_OX_MODULE, (hModels->num != 0), "balg_ox_models_destroy is null",
              BALG_OX_EINVAL);
    if (hModels->num < 0) return 0;
    for (int32_t i = 0; i < hModels->num && i < MAX_MODEL_NUM; ++i) {
        balg_ox_model_t* model = &hModels->p_model[i];
        int32_t ret = 0;
        bool fromAlg = false;
        if (model->hEngine) {
            ret = ZVOP_NNX_Engine_Destroy(model->hEngine);
            if (ret == 0) model->hEngine = nullptr;
        }
        if (ret == 0 && model->hGraph) {
            ret = ZVOP_NNX_Graph_Destroy(model->hGraph);
            if (ret == 0) model->hGraph = nullptr;
        }
        if (ret == 0 && model->hCtx) {
            ret = ZVOP_NNX_Ctx_Destroy(model->hCtx);
            if (ret == 0) model->hCtx = nullptr;
        }
        if (ret == 0) {
            if (!model->alg) {
                ZOO_LOGE(BALG_OX_MODULE, "[balg_nnx]%s model->alg is null\n",
                         "balg_ox_models_destroy");
                ret = BALG_OX_EFAIL;
                fromAlg = true;
            } else {
                ret = model->alg->Destroy();
                if (ret < 0) ZOO_LOG_RET(BALG_OX_MODULE, "alg->Destroy()", ret);
                delete model->alg;
                model->alg = nullptr;
                fromAlg = ret < 0;
            }
        }
        if (ret == 0 && model->hJson) {
            ret = ZVOP_NNX_Utils_JsonDestroy(model->hJson);
            if (ret == 0) model->hJson = nullptr;
        }
        if (ret == 0) {
            model->input_names.clear();
            model->output_names.clear();
            model->preproc_names.clear();
            model->inference_names.clear();
            model->constants_names.clear();
        }
        if (ret != 0) {
            if (fromAlg) ZOO_LOG_RET(BALG_OX_MODULE, "destroy_algs(hModel->alg)", ret);
            ZOO_LOG_RET(BALG_OX_MODULE, "destroy_model(hModel)", ret);
            return ret;
        }
    }
    return 0;
}

int32_t balg_ox_model_forward(AlgBase* alg, balg_ox_nnx_input_t* input,
                              balg_ox_nnx_output_t* output, int32_t bs) {
    if (!alg) {
        ZOO_LOGE(BALG_OX_MODULE, "[balg_nnx]%s basealg is null\n", "balg_ox_model_forward");
        return BALG_OX_EFAIL;
    }
    ZOO_CALL(BALG_OX_MODULE, "basealg->Forward(input, output, bs)",
             alg->Forward(input, output, bs));
    return 0;
}

int32_t balg_ox_model_process(balg_ox_model_t* model, balg_ox_in_out_t* in_out,
                              balg_ox_convert_t convert) {
    if (!model || !in_out || !convert) return BALG_OX_EINVAL;
    if (in_out->debug_param && in_out->debug_param->disforward) {
        ZOO_LOGW(BALG_OX_MODULE, "set in_out->debug_param->disforward, now pass model forward:%d\n",
                 in_out->debug_param->disforward);
        return 0;
    }
    if (model->batch_size < 1) return BALG_OX_EINVAL;
    const int32_t total = in_out->end - in_out->start;
    int32_t remaining = total;
    for (int32_t done = 0; done < total; done += model->batch_size) {
        const int32_t chunk = remaining < model->batch_size ? remaining : model->batch_size;
        const int32_t start = in_out->start;
        in_out->end = start + chunk;
        ZOO_CALL(BALG_OX_MODULE, "in_out_convert(model, in_out)",
                 convert(model, in_out, start + chunk, start));
        ZOO_CALL(BALG_OX_MODULE,
                 "balg_ox_model_forward(model->alg, model->input, model->output, bs)",
                 balg_ox_model_forward(model->alg, model->input, model->output, chunk));
        in_out->start += chunk;
        remaining -= model->batch_size;
    }
    return 0;
}

int32_t balg_ox_model_control(balg_ox_model_t* model, int32_t cmd, void* prm) {
    if (!model) return BALG_OX_EINVAL;
    if (!model->alg) {
        ZOO_LOGE(BALG_OX_MODULE, "[balg_nnx]%s model->alg is null\n", "balg_ox_model_control");
        return BALG_OX_EFAIL;
    }
    ZOO_CALL(BALG_OX_MODULE, "alg->Control(cmd, prm)", model->alg->Control(cmd, prm));
    return 0;
}

int32_t balg_ox_model_get_feat(balg_ox_model_t* model, int32_t layer_id,
                               zvivs_od_feature_s** feature, int32_t num) {
    if (!model) return BALG_OX_EINVAL;
    ZOO_CHECK_T(BALG_OX_MODULE, num <= model->batch_size,
                "(num <= (ivs_sint32_t)model->batch_size)",
                "get feature num must be <= model->batch_szie", BALG_OX_EINVAL);
    if (!model->alg) {
        ZOO_LOGE(BALG_OX_MODULE, "[balg_nnx]%s model->alg is null\n", "balg_ox_model_get_feat");
        return BALG_OX_EFAIL;
    }
    auto* od = dynamic_cast<OdBase*>(model->alg);
    if (!od) {
        ZOO_LOGE(BALG_OX_MODULE, "[balg_nnx]%s model->alg is not a detector\n",
                 "balg_ox_model_get_feat");
        return BALG_OX_EFAIL;
    }
    if (num < 0 || !feature) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OX_MODULE, "alg->GetOdFeat(layer_id, feature, num)",
             od->GetOdFeat(layer_id, feature, num));
    return 0;
}

int32_t balg_ox_model_version(balg_ox_model_t* model, zvivs_feature_version_t* version_array) {
    if (!model || !version_array || !version_array->items) return BALG_OX_EINVAL;
    version_array->item_nr = 1;
    uint8_t* item = version_array->items;
    const uint32_t size = 128;
    std::memcpy(item, &size, sizeof size);
    ZOO_CHECK_T(BALG_OX_MODULE, strnlen(model->version, sizeof model->version) == 13,
                "(strlen(model->version) == 13)", "model version len must bu 13", BALG_OX_EINVAL);
    char* text = reinterpret_cast<char*>(item + 8);
    for (int i = 0; i < 13; ++i) {
        const auto mine = static_cast<unsigned char>(text[i]);
        const auto theirs = static_cast<unsigned char>(model->version[i]);
        text[i] = static_cast<char>(mine > theirs ? mine : theirs);
    }
    return 0;
}

int32_t balg_ox_model_init_hid(balg_ox_model_t* hModel,
                               const std::vector<std::string>& hid_in_names,
                               const std::vector<std::string>&) {
    if (!hModel) return BALG_OX_EINVAL;
    for (const std::string& name : hid_in_names)
        ZOO_CALL(BALG_OX_MODULE,
                 "zvop_engine_input_memset(hModel->hEngine, (const char*)hid_in_names[i].c_str())",
                 zvop_engine_input_memset(hModel->hEngine, name.c_str()));
    return 0;
}

int32_t balg_ox_model_set_hid(ZVIVS_ALG_UTILS_HANDLE utils, balg_ox_model_t* model,
                              const std::vector<std::string>& hid_in_names,
                              const std::vector<std::string>& hid_out_names) {
    if (!model) return BALG_OX_EINVAL;
    ZOO_CHECK_T(BALG_OX_MODULE, hid_in_names.size() == hid_out_names.size(),
                "(hid_in_names.size() == hid_out_names.size())",
                "hidden input and output lists differ", BALG_OX_EINVAL);
    for (size_t i = 0; i < hid_in_names.size(); ++i) {
        zvop_matrix_t in = nullptr, out = nullptr;
        int32_t type = 65535;
        ZOO_CALL_NZ(BALG_OX_MODULE,
                    "ZVOP_NNX_Engine_GetInput(model->hEngine, hid_in_names[i].c_str(), &in)",
                    ZVOP_NNX_Engine_GetInput(model->hEngine, hid_in_names[i].c_str(), &in));
        ZOO_CALL_NZ(
            BALG_OX_MODULE,
            "ZVOP_NNX_Engine_GetResult(model->hEngine, hid_out_names[i].c_str(), &type, &out)",
            ZVOP_NNX_Engine_GetResult(model->hEngine, hid_out_names[i].c_str(), &type, &out));
        ZOO_CALL(BALG_OX_MODULE, "zvop_matrix_data_conver(utils, in, out)",
                 zvop_matrix_data_conver(utils, in, out));
    }
    return 0;
}

int32_t shit_output_data_check(balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    if (const char* v = std::getenv("OUTPUT_DATA_CHECK_DIS")) {
#ifdef KV_ZOO_IDS_BUILD
        ZVIVS_SDK_Printf("\033[0;32mOUTPUT_DATA_CHECK_DIS=%s\n\033[m", v);
#else
        std::printf("OUTPUT_DATA_CHECK_DIS=%s\n", v);
#endif
        return 0;
    }
    for (const std::string& name : model->output_names) {
        const int32_t r = zvop_data_check(model->hEngine, name.c_str());
        if (r != 0) {
            ZOO_LOGE(BALG_COMMON_OD_MODULE, "%s return error! code:%d\n",
                     "zvop_data_check(model->hEngine, model->output_names[i].c_str())", r);
            return r;
        }
    }
    return 0;
}

int32_t shit_graph_set_opt(zvop_graph_t hGraph) {
    const char* v = std::getenv("CLOSE_TRANSPOSE");
    if (!v) return 0;
#ifdef KV_ZOO_IDS_BUILD
    ZVIVS_SDK_Printf("\033[0;32mCLOSE_TRANSPOSE=%s\n\033[m", v);
#else
    std::printf("CLOSE_TRANSPOSE=%s\n", v);
#endif
    const int32_t r = ZVOP_NNX_Graph_SetOpt(hGraph, ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE);
    if (r != 0) {
        ZOO_LOGE(BALG_COMMON_OD_MODULE, "%s return error! code:%d\n",
                 "ZVOP_NNX_Graph_SetOpt(hGraph, ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE)",
                 r);
        return r;
    }
    return 0;
}

int32_t use_direct_model_path(const balg_ox_param_t* nnx_param, balg_ox_models_t* models) {
    if (!nnx_param || !models) return BALG_OX_EFAIL;
    if (!std::strstr(nnx_param->p_model_path, ".nnx")) return BALG_OX_EFAIL;
    ZOO_LOGW(BALG_OX_MODULE, "p_model_path %s end with .nnx will use this .nnx!\n",
             nnx_param->p_model_path);
    models->num = 1;
    std::memcpy(models->pp_model_path[0], nnx_param->p_model_path, BALG_OX_PATH_LEN);
    return 0;
}

int32_t print_support_model() {
    std::printf(
        "--------------------------------SUPPORT MODEL START-------------------------------\n");
    LoadedModels& l = loaded();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        for (const auto& m : l.models) std::printf("|%50s|\n", m.first.c_str());
    }
    std::printf(
        "---------------------------------SUPPORT MODEL END--------------------------------\n");
    return 0;
}

void balg_ox_clear_loaded_models() {
    LoadedModels& l = loaded();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.models.clear();
}

int32_t model_debug_nnx_show(balg_ox_model_t* model) {
    if (!model) return BALG_OX_EINVAL;
    zoo_print(ZOO_YELLOW, "[show]--------------------model_debug_nnx_show---------------------\n");
    printSummary(model);
    return 0;
}

int32_t model_debug_profile_frequency(int32_t s_witch) {
    const uint32_t b = static_cast<uint32_t>(s_witch) & 0xFFu;
    if (b == 0) return 0;
    int k = 31 - __builtin_clz(b);
    return k > 5 ? 10 * (k - 2) : 0;
}

int32_t model_debug_nnx_profile(zvop_engine_t hEngine, int32_t s_witch) {
    // The profile files go below the camera root on this machine.
    const std::string dir = kv::cameraPath("/tmp");
    zvop_nnx_perf_switch_t sw;
    std::memset(&sw, 0, sizeof sw);
    sw.on = s_witch;
    sw.count = model_debug_profile_frequency(s_witch);
    sw.save = s_witch / 100;
    sw.dir = dir.c_str();
    zoo_print(ZOO_YELLOW,
              "[profile]s_witch:%d, profile_switch:%d, save_file_switch:%d, "
              "save_path:%s/profile.****.json "
              "ferquency:%d\n",
              s_witch, sw.on, sw.save, "/tmp", sw.count);
    ZOO_CALL_NZ(BALG_OX_MODULE,
                "ZVOP_NNX_Node_Control(hEngine, NULL, ZVOP_NNX_NODE_SET_PERF_SWITCH, &perf_switch)",
                ZVOP_NNX_Node_Control(hEngine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &sw));
    zvop_nnx_perf_info_t info;
    std::memset(&info, 0, sizeof info);
    ZOO_CALL_NZ(BALG_OX_MODULE,
                "ZVOP_NNX_Node_Control(hEngine, NULL, ZVOP_NNX_NODE_GET_PERFINFO, &perf_info)",
                ZVOP_NNX_Node_Control(hEngine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    zoo_print(ZOO_YELLOW, "[profile]batch:%d, Total:%0.2fms, Infer:%0.2fms, Ratio:%0.2f\n",
              info.batch, static_cast<double>(info.total_ms), static_cast<double>(info.infer_ms),
              static_cast<double>(info.infer_share));
    return 0;
}

int32_t model_debug_nnx_profile_off(zvop_engine_t hEngine, int32_t s_witch) {
    zoo_print(ZOO_YELLOW,
              "[profile]s_witch:%d, profile_switch:%d, save_file_switch:%d, "
              "save_path:./profile.****.json "
              "ferquency:%d\n",
              s_witch, 0, 0, 0);
    zvop_nnx_perf_switch_t sw;
    std::memset(&sw, 0, sizeof sw);
    ZOO_CALL_NZ(BALG_OX_MODULE,
                "ZVOP_NNX_Node_Control(hEngine, NULL, ZVOP_NNX_NODE_SET_PERF_SWITCH, &perf_switch)",
                ZVOP_NNX_Node_Control(hEngine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &sw));
    alg_log_set_level("zvnnx", 3);
    return 0;
}

int32_t model_debug_nnx_meminfo(zvop_engine_t hEngine) {
    int32_t mem[16] = {};
    ZOO_CALL_NZ(BALG_OX_MODULE,
                "ZVOP_NNX_Node_Control(hEngine, NULL, ZVOP_NNX_NODE_GET_MEMINFO, &mem_info)",
                ZVOP_NNX_Node_Control(hEngine, nullptr, ZVOP_NNX_NODE_GET_MEMINFO, mem));
    zoo_print(
        ZOO_YELLOW,
        "[mem]----------------------------model_debug_nnx_meminfo----------------------------\n");
    zoo_print(ZOO_YELLOW, "\thost_mem_size            |\t       %d(kb)\n", mem[0]);
    zoo_print(ZOO_YELLOW, "\tdev_mem_size             |\t       %d(kb)\n", mem[1]);
    return 0;
}

int32_t zvop_align_rect(zvop_engine_t hEngine, const char* pre_node_name, zvop_image_t* image,
                        const zvivs_rect_tag* rect, ZVOP_Rect_t* out, int32_t is_abs_corr) {
    if (!image || !rect || !out) return BALG_OX_EINVAL;
    const int32_t w = ZVOP_Image_Width(*image), h = ZVOP_Image_Height(*image);
    ZVOP_Rect_t req;
    if (is_abs_corr == 1) {
        req = {{rect->ul.x, rect->ul.y}, {rect->lr.x, rect->lr.y}};
    } else {
        req = {{rect->ul.x * w / 1024, rect->ul.y * h / 1024},
               {rect->lr.x * w / 1024, rect->lr.y * h / 1024}};
    }
    zvop_nnx_align_rect_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.num = 1;
    prm.image = image;
    prm.pRectIn = &req;
    prm.pRectOut = out;
    const int32_t r =
        ZVOP_NNX_Node_Control(hEngine, pre_node_name, ZVOP_NNX_NODE_PREPROC_ALIGN_RECT, &prm);
    if (r != 0) {
        std::printf(
            "error align rect1024[%hd_%hd_%hd_%hd] rect[%hd_%hd_%hd_%hd] in image[%d_%d] cs:%d "
            "failed\n\n",
            rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y, static_cast<short>(req.ul.x),
            static_cast<short>(req.ul.y), static_cast<short>(req.lr.x),
            static_cast<short>(req.lr.y), w, h, ZVOP_Image_ColorSpace(*image));
        return r;
    }
    return 0;
}

int32_t zvop_image_roi_set(zvop_engine_t hEngine, const char* pre_node_name, zvop_image_t* image,
                           int32_t roi_flag, const zvivs_rect_tag* rect, int32_t is_abs_corr) {
    if (roi_flag == 0) return 0;
    ZVOP_Rect_t op_rect;
    std::memset(&op_rect, 0, sizeof op_rect);
    ZOO_CALL_NZ(
        BALG_OX_MODULE,
        "zvop_align_rect(hEngine, pre_node_name, sync_image[0], rect, &op_rect, is_abs_corr)",
        zvop_align_rect(hEngine, pre_node_name, image, rect, &op_rect, is_abs_corr));
    const int32_t r4[4] = {op_rect.ul.x, op_rect.ul.y, op_rect.lr.x, op_rect.lr.y};
    ZOO_CALL_NZ(BALG_OX_MODULE, "ZVOP_Image_SetROI(sync_image[0], &op_rect)",
                ZVOP_Image_SetROI(*image, r4));
    return 0;
}

int32_t zvop_image_destroy(zvop_image_t* images, int32_t n) {
    if (!images) return 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!images[i]) continue;
        ZOO_CALL_NZ(BALG_OX_MODULE, "ZVOP_Image_Destroy(zvop_image[i])",
                    ZVOP_Image_Destroy(images[i]));
        images[i] = nullptr;
    }
    return 0;
}

int32_t zvop_operator_marix_data(zvop_engine_t hEngine, const char* name,
                                 balg_ox_mat_info_t* info) {
    if (!info) return BALG_OX_EINVAL;
    int32_t type = 65535;
    zvop_matrix_t p_out_mat = nullptr;
    ZOO_CALL_NZ(BALG_OX_MODULE,
                "ZVOP_NNX_Engine_GetResult(hEngine, bottom_name, &type, &p_out_mat)",
                ZVOP_NNX_Engine_GetResult(hEngine, name, &type, &p_out_mat));
    ZVOP_Matrix_Read(p_out_mat);
    info->data = ZVOP_Matrix_Ptr2(p_out_mat, nullptr);
    info->data_type = ZVOP_Matrix_Type(p_out_mat);
    info->dims = ZVOP_Matrix_Ndims(p_out_mat);
    for (int32_t d = 0; d < 4; ++d) info->size[d] = info->step[d] = 1;
    for (int32_t d = 0; d < 4 && d < info->dims; ++d) {
        info->size[d] = ZVOP_Matrix_Size(p_out_mat, d);
        info->step[d] = ZVOP_Matrix_Stepi(p_out_mat, d);
        ZOO_LOGI(BALG_OX_MODULE, "[PostProcess]outputname:%s, size[%d]=%d, step[%d]=%d \n", name, d,
                 info->size[d], d, info->step[d]);
    }
    return 0;
}
