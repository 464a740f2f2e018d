// Node definitions: the typed, checked form of one node object of a model's network
// configuration. The model parser makes one per node object (CreatNodeDef), choosing the class by
// the node's "type"; the graph owns them; the net and the node factory build the nodes from them.
// A definition never throws for bad input: a failed required key is logged by its condition's
// text and leaves m_error_code at -1, and the parser then refuses the package.
#ifndef KV_PLUGIN_NN_NODE_DEF_H
#define KV_PLUGIN_NN_NODE_DEF_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/JsonUtils.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

// The value record of parameter reads (type, num, value), shared with the flat interface.
typedef zvop_nnx_value_t NodeParamValue;

// One CNN section of a package, as the parser hands it to the inference definitions: the
// unscrambled CNN data block and its 2048-byte descriptor (name at byte 12, sizes at 8 and 48).
struct CnnSection {
    void* cnn_data = nullptr;
    const uint8_t* cnn_desc = nullptr;
};
constexpr size_t kCnnDescSize = 2048;
constexpr size_t kCnnNameLen = 32;
std::string cnnSectionName(const CnnSection& s);
uint64_t cnnSectionSize(const CnnSection& s);
uint64_t cnnSectionOffset(const CnnSection& s);

using EngineVersions = std::unordered_map<std::string, std::string>;
using RegisteredOps = std::unordered_map<std::string, graph_register_node_param_t>;

class INodeDef {
public:
    explicit INodeDef(const JsonValue* cfg);
    // A definition that reads nothing: the context of the JSON reader's value reads.
    struct NoRead {};
    INodeDef(const JsonValue* cfg, NoRead);
    virtual ~INodeDef();
    INodeDef(const INodeDef&) = delete;
    INodeDef& operator=(const INodeDef&) = delete;

    // The class's own lines of the graph print (after dump_params).
    virtual void print_params() const {}

    struct ParamBuffer {
        void* ptr = nullptr;
        size_t bytes = 0;
    };

    int32_t m_error_code = 0;
    std::string m_name;
    uint32_t m_type = NodeTypeInvaild;
    std::vector<std::string> m_bottom;
    std::vector<std::string> m_top;
    std::vector<std::string> m_bottom_data_type;
    std::vector<std::string> m_top_data_type;
    std::string m_run_device;
    std::map<std::string, ParamBuffer> m_param_buffers;
    bool m_own_param_buffers = true;
    const JsonValue* CfgValue = nullptr;
    UtilsFunc m_utilsFunc;

protected:
    // Logs `text` (a failed condition) from `fn` and fails the definition; returns `ok`.
    bool need(bool ok, const char* fn, const char* text);
    // A required key read: on failure logs "m_utilsFunc.get_value(CfgValue, \"<key>\", <field>)
    // == ZVOP_NNX_SOK" and fails the definition.
    bool needKey(int32_t ret, const char* fn, const char* key, const char* field);
};

// Reads one parameter of any type. flag 0: `key` is a JSON Pointer below the member "param" of
// `value`; otherwise below `value` itself ("#" fragments accepted). Arrays are kept in the
// definition's buffers (valid as long as it lives); texts point into the document.
int32_t get_nodedef_value(INodeDef* def, const JsonValue& value, const char* key,
                          NodeParamValue* out, int32_t flag);
// The reader callback of register-type ops: context is the definition, scope "param".
int32_t get_nodedef_param(void* ctx, const char* key, NodeParamValue* out);
// Classifies a value into the six value types; 0 or -1.
int32_t adaptive_type_search(const JsonValue& value, int32_t* type);
// The common part of the graph print, on standard output.
void dump_params(const INodeDef* def);

class CPreprocNodeDef : public INodeDef {
public:
    explicit CPreprocNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_strResizeMode;
    int32_t m_iIsFixedScale = 0;
    int32_t m_aFillColorRGB[3] = {0, 0, 0};
    std::string m_strCscMode;
    int32_t m_is_cvt_first = 0;
    float m_pfMean[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_iMeanSize = 3;
    float m_pfNormalValue[3] = {1.0f, 1.0f, 1.0f};
    int32_t m_iNormalSize = 3;
    int32_t m_resize_width = -1;
    int32_t m_resize_height = -1;
    std::string m_color_space;
    std::vector<std::string> m_preproc_top_data_type;
};

class CResizeNodeDef : public INodeDef {
public:
    explicit CResizeNodeDef(const JsonValue* cfg);
    void print_params() const override;
    int32_t m_iWidth = -1;
    int32_t m_iHeight = -1;
    std::string m_strResizeMode;
    int32_t m_iIsFixedScale = 0;
    int32_t m_aFillColorRGB[3] = {0, 0, 0};
};

class CConvertNodeDef : public INodeDef {
public:
    explicit CConvertNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_strCscMode;
    std::string m_color_space;
};

class CMeanNodeDef : public INodeDef {
public:
    explicit CMeanNodeDef(const JsonValue* cfg);
    void print_params() const override;
    float m_pfMean[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_iMeanSize = 3;
};

class CNormNodeDef : public INodeDef {
public:
    explicit CNormNodeDef(const JsonValue* cfg);
    void print_params() const override;
    float m_pfNormalValue[3] = {1.0f, 1.0f, 1.0f};
    int32_t m_iNormalSize = 3;
};

class CConstantsNodeDef : public INodeDef {
public:
    explicit CConstantsNodeDef(const JsonValue* cfg);
};

class CInferenceNodeDef : public INodeDef {
public:
    CInferenceNodeDef(const JsonValue* cfg, const std::vector<CnnSection>& cnn,
                      const EngineVersions& versions);
    void print_params() const override;
    std::string m_cnn_engin;
    std::string m_infer_version;
    void* m_weight_data = nullptr;
    uint64_t m_weight_size = 0;
    int32_t m_batch = 0;
    std::string m_infer_type;
    int32_t m_max_roi_frame_cnt = 0;
    int32_t m_recurrent_tmax = 0;
    std::string m_net_type;
    int32_t m_core_num = 1;
    int32_t m_model_priority = 0;
    std::unordered_map<std::string, std::vector<std::string>> m_map_input_name;
    std::unordered_map<std::string, std::vector<std::string>> m_map_output_name;
    std::unordered_map<std::string, std::string> m_bottom_no_check;
    std::unordered_map<std::string, std::string> m_top_mem_type;
    std::vector<std::string> m_top_origin;
    std::vector<std::string> m_blobname_dim0_diff;
    std::vector<std::string> m_attr;
};

class CYoloPostNodeDef : public INodeDef {
public:
    explicit CYoloPostNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_str_proc_type;
    std::string m_str_activate_type;
    int32_t m_multi_objects = 0;
    std::vector<float> m_thresh;
    std::vector<float> m_nms_class_thresh;
    float m_nms_all = 0.0f;
    int32_t m_class_num = 0;
    int32_t m_max_obj_num = 0;
    int32_t m_batch_group_size = 0;
    int32_t m_layer_num = 0;
    int32_t m_user_data_chn_num = 0;
    std::vector<std::vector<float>> m_anchors;
    int32_t m_net_w = 0;
    int32_t m_net_h = 0;
    std::string m_input_protocol;
    std::string m_opt_mode;
};

class CVLFusionHeadNodeDef : public INodeDef {
public:
    explicit CVLFusionHeadNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::vector<float> m_min_attr_thresh;
    std::vector<float> m_thresh;
    std::vector<float> m_nms_class_thresh;
    float m_nms_all = 0.0f;
    int32_t m_class_num = 0;
    int32_t m_max_obj_num = 0;
    int32_t m_batch_group_size = 0;
    std::string m_score_agg = "MEAN";
    int32_t m_disable_minus_one = 0;
    int32_t m_pre_nms_top_n = 0;
    int32_t m_enable_centerness = 0;
};

class CDetrNodeDef : public INodeDef {
public:
    explicit CDetrNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::vector<float> m_thresh;
    std::vector<float> m_nms_class_thresh;
    float m_nms_all = 0.0f;
    int32_t m_class_num = 0;
    int32_t m_max_obj_num = 0;
    int32_t m_batch_group_size = 0;
};

class CSplitNodeDef : public INodeDef {
public:
    explicit CSplitNodeDef(const JsonValue* cfg);
    std::vector<std::string> m_split_top_data_type;
};

class CPermuteNodeDef : public INodeDef {
public:
    explicit CPermuteNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::vector<int32_t> m_order;
};

class CFlattenNodeDef : public INodeDef {
public:
    explicit CFlattenNodeDef(const JsonValue* cfg);
    void print_params() const override;
    int32_t m_axis = -1;
    int32_t m_end_axis = -1;
};

class CSTNNodeDef : public INodeDef {
public:
    explicit CSTNNodeDef(const JsonValue* cfg);
    void print_params() const override;
    float m_theta_1_1 = -1.0f, m_theta_1_2 = -1.0f, m_theta_1_3 = -1.0f;
    float m_theta_2_1 = -1.0f, m_theta_2_2 = -1.0f, m_theta_2_3 = -1.0f;
};

class CResultTransformNodeDef : public INodeDef {
public:
    explicit CResultTransformNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_trans_type;
};

class CCustomNodeDef : public INodeDef {
public:
    explicit CCustomNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_custom_type;
};

class CTransposeNodeDef : public INodeDef {
public:
    explicit CTransposeNodeDef(const JsonValue* cfg);
    // The definitions of the transpose nodes that the net inserts: no JSON object behind them.
    CTransposeNodeDef(const std::string& name, const std::vector<std::string>& bottom,
                      const std::vector<std::string>& top);
};

class CCnnProfileNodeDef : public INodeDef {
public:
    explicit CCnnProfileNodeDef(const JsonValue* cfg);
    void print_params() const override;
    std::string m_alg_name;
    std::string m_alg_version;
};

// TopN, Register, Proposal, RoiAlign and Algutils: a node bound to an op table of callbacks.
class CRegisterNodeDef : public INodeDef {
public:
    CRegisterNodeDef(const JsonValue* cfg, const RegisteredOps& registered);
    ~CRegisterNodeDef() override;
    void print_params() const override;
    RegisterNodeParam m_registerNodeParam;
    RegisterNodeShare m_register_node_share;
};

// The definition of a node that the net inserts itself (data-convert nodes): name, type and blob
// lists only.
class CInsertedNodeDef : public INodeDef {
public:
    CInsertedNodeDef(const std::string& name, uint32_t type, const std::vector<std::string>& bottom,
                     const std::vector<std::string>& top);
};

}  // namespace NNX
}  // namespace ZVOP

#endif
