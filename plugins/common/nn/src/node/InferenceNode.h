// The inference node: one compiled network section of the model package run by an inference
// engine (the NPU one of this build). The engine's input and output matrices are bound into the
// workspace once at create, so that the node before it writes straight into the engine's input
// and the nodes after it read straight from its outputs; a forward pass is one engine call and
// the batch extent of each output.
#ifndef KV_PLUGIN_NN_NODE_INFERENCE_NODE_H
#define KV_PLUGIN_NN_NODE_INFERENCE_NODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/data/IInference.h"
#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

// The inference configuration (536 bytes), zero-filled at construction and handed by address to
// engine creation; it stays in place while the engine lives. Its head is the engine's create-info
// record: the engine takes the pointer at 0 as its model descriptor and reads the fields at 40 to
// 63 as its runtime options, output form and operator handle.
struct InferCfg {
    const zvivs_platform_config_t* platform_cfg;  // the context's platform configuration
    uint8_t reserved0[24];
    void* plat_priv;     // engine-private CPU memory of the node's memory handle, freed at destroy
    int32_t time_step;   // net type "lstm"
    int32_t q12_output;  // 1: the first output comes as int32_q12
    int32_t max_roi_frame_cnt;  // net type "roi"
    int32_t model_priority;
    void* algutils_handle;  // the workspace's operator handle
    int32_t is_llm;         // net type "llm"
    uint8_t reserved1[468];
};
static_assert(sizeof(InferCfg) == 536, "inference configuration of 536 bytes");
static_assert(offsetof(InferCfg, plat_priv) == 32 && offsetof(InferCfg, time_step) == 40 &&
                  offsetof(InferCfg, q12_output) == 44 &&
                  offsetof(InferCfg, max_roi_frame_cnt) == 48 &&
                  offsetof(InferCfg, model_priority) == 52 &&
                  offsetof(InferCfg, algutils_handle) == 56 && offsetof(InferCfg, is_llm) == 64,
              "inference configuration offsets");
static_assert(offsetof(InferCfg, platform_cfg) == offsetof(iat::CreateInfo, model_desc) &&
                  offsetof(InferCfg, time_step) == offsetof(iat::CreateInfo, option1) &&
                  offsetof(InferCfg, q12_output) == offsetof(iat::CreateInfo, output_dtype) &&
                  offsetof(InferCfg, model_priority) == offsetof(iat::CreateInfo, option2) &&
                  offsetof(InferCfg, algutils_handle) == offsetof(iat::CreateInfo, algutils_handle),
              "the engine reads the configuration as its create-info record");

struct InputReso {
    uint16_t width;
    uint16_t height;
};

// Element of the list of ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE (64 bytes).
struct InputShapeItem {
    const char* name;
    int64_t shape;
    int32_t value;
    uint8_t reserved[44];
};
static_assert(sizeof(InputShapeItem) == 64, "input shape item of 64 bytes");

struct InputShapeList {
    InputShapeItem* shape;
    uint32_t num;
};

// Command codes of the inference node.
constexpr uint32_t NNX_NODE_INFER_GET_INPUT_CS = 0x201u;
constexpr uint32_t NNX_NODE_INFER_SET_INPUT_CS = 0x202u;
constexpr uint32_t NNX_NODE_INFER_GET_CUDA_STREAM = 0x203u;
constexpr uint32_t NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO = 0x205u;
constexpr uint32_t ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE = 0x208u;

// The defaults of a recurrent net's TimeStep and of a region net's frame count below 1.
constexpr int32_t kDefaultTimeStep = 300;
constexpr int32_t kDefaultMaxRoiFrames = 1;

class CInferenceNode : public INode {
public:
    CInferenceNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CInferenceNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    // The common batch of the bottoms; bottoms marked "1" in the no-check table are not
    // compared, and give the batch when every bottom is marked.
    int32_t get_bottom_batch(const std::unordered_map<std::string, std::string>& no_check);

    std::string m_inferName;
    int32_t m_devType = 0;
    int32_t m_inferDataType = 7;
    std::string m_infer_type;
    std::string m_infer_version;
    int32_t m_inputPtrMask = 0;
    int32_t m_platformId = 0;
    void* m_weight_data = nullptr;
    uint64_t m_weight_size = 0;
    std::string m_net_type;
    const char* m_netTypeName = nullptr;
    InferCfg m_stInferCfg;
    iat::IInference* m_inferEngine = nullptr;
    uint16_t m_inputWidth = 0;
    uint16_t m_inputHeight = 0;
    uint32_t m_dataOrder = 0;
    std::unordered_map<std::string, std::vector<std::string>> m_map_input_name;
    std::unordered_map<std::string, std::vector<std::string>> m_map_output_name;
    std::unordered_map<std::string, int32_t> m_map_input_cs;
    std::unordered_map<std::string, InputReso> m_map_input_reso;
    std::unordered_map<std::string, int32_t> m_map_input_dtype;
    std::unordered_map<std::string, zvop_matrix_t> m_map_input_matrix;
    std::unordered_map<std::string, zvop_matrix_t> m_map_output_matrix;
    std::unordered_map<std::string, uint32_t> m_map_top_mem_type;
    std::unordered_map<std::string, std::string> m_bottom_no_check;
    std::vector<std::string> m_attr;
    std::vector<std::string> m_blobname_dim0_diff;
    std::vector<std::string> m_top_origin;

private:
    int32_t check_version();
    int32_t init_platform_params();
    int32_t init_workspace();
    int32_t create_intput_matrixs(const std::string& bottom);
    int32_t create_attr_matrixs(const std::string& attr);
    int32_t create_output_matrixs(const std::string& top);
    int32_t update_output(int32_t batch);
    const std::string* engineBlob(const std::string& name, bool input) const;
    int32_t controlList(uint32_t cmd, void* param);
};

}  // namespace NNX
}  // namespace ZVOP

#endif
