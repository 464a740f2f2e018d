#include "plugins/common/nn/test/TestNodes.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/Workspace.h"

namespace nntest {

using namespace ZVOP::NNX;

namespace {

const char kSuffix[] = "_transpose89757";

// Answers a list query with (name, value) items, refusing a list that is too short.
int32_t answerList(void* param, const std::vector<std::pair<std::string, int32_t>>& items) {
    NameValueList* list = static_cast<NameValueList*>(param);
    if (!list || list->num < items.size()) return -1;
    uint32_t k = 0;
    for (const auto& item : items) {
        std::snprintf(list->items[k].name, sizeof list->items[k].name, "%s", item.first.c_str());
        list->items[k].value = item.second;
        ++k;
    }
    list->num = k;
    return 0;
}

int32_t answerMatrices(void* param, const std::vector<std::pair<std::string, zvop_matrix_t>>& m) {
    NameValueList* list = static_cast<NameValueList*>(param);
    if (!list || list->num < m.size()) return -1;
    uint32_t k = 0;
    for (const auto& item : m) {
        std::snprintf(list->items[k].name, sizeof list->items[k].name, "%s", item.first.c_str());
        list->items[k].matrix = item.second;
        ++k;
    }
    list->num = k;
    return 0;
}

std::vector<std::string> paramList(const INodeDef* def, const char* key) {
    std::vector<std::string> out;
    if (def && def->CfgValue) def->m_utilsFunc.get_value(*def->CfgValue, key, out);
    return out;
}

int32_t activeLength(zvop_matrix_t m) {
    int32_t start = 0, length = 0;
    return ZVOP_Matrix_GetActiveRange(m, 0, &start, &length) == 0 ? length : -1;
}

}  // namespace

TestNode::TestNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {}

TestNode::~TestNode() {
    for (zvop_matrix_t m : m_own) ZVOP_Matrix_Destroy(m);
}

int32_t TestNode::destroy() {
    return 0;
}

zvop_matrix_t TestNode::ownMatrix(const std::string& blob, std::vector<int32_t> sizes,
                                  uint32_t type) {
    zvop_matrix_t m = nullptr;
    if (ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr, type,
                            nullptr, nullptr, 0) != 0)
        return nullptr;
    m_own.push_back(m);
    m_workspace->set_buffer_matrix(blob, m_name, m);
    int64_t bytes = ZVOP_Matrix_ElementSize(m);
    for (int32_t s : sizes) bytes *= s;
    m_host_mem_size += static_cast<uint64_t>(bytes);
    return m;
}

int32_t TestNode::control(uint32_t cmd, void* param) {
    m_commands.push_back(cmd);
    if (!param) return -1;
    switch (cmd) {
        case ZVOP_NNX_NODE_GET_MEMINFO:
            nodeMemInfo(m_host_mem_size, m_dev_mem_size, param);
            return 0;
        case kCmdSetRunResult:
            m_run_result = *static_cast<int32_t*>(param);
            return 0;
        case NNX_NODE_SET_INPUT_CS_BY_NAME: {
            const InputCsParam* cs = static_cast<const InputCsParam*>(param);
            m_set_types[std::string("cs:") + cs->name] = cs->cs;
            return 0;
        }
        case NODE_CMD_REGISTER_NODE: {
            const RegisterNodeRecord* r = static_cast<const RegisterNodeRecord*>(param);
            m_listeners.emplace_back(r->sub_code, r->node);
            return 0;
        }
        case NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE:
        case NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE:
        case NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE: {
            const NameValueList* list = static_cast<const NameValueList*>(param);
            for (uint32_t k = 0; k < list->num; ++k)
                m_set_types[std::to_string(cmd & 0xFu) + ":" + list->items[k].name] =
                    list->items[k].value;
            return 0;
        }
        default:
            return -1;
    }
}

// ---- pre-processing ----

int32_t TestPreprocNode::create() {
    const CPreprocNodeDef* def = dynamic_cast<const CPreprocNodeDef*>(m_node_def);
    if (!def) return -1;
    if (!m_top_name.empty() && !m_bottom_name.empty() && m_top_name[0] != m_bottom_name[0])
        m_out =
            ownMatrix(m_top_name[0],
                      {std::max(m_batch_size, 1), 1, def->m_resize_height, def->m_resize_width}, 0);
    return 0;
}

int32_t TestPreprocNode::run() {
    ++m_runs;
    if (!m_out) return m_run_result;
    if (m_workspace->get_buffer_image(m_bottom_name[0], m_name, &m_images) != 0) return -1;
    const int32_t n =
        std::min<int32_t>(static_cast<int32_t>(m_images.size()), ZVOP_Matrix_Size(m_out, 0));
    const int32_t rows = ZVOP_Matrix_Size(m_out, 2), cols = ZVOP_Matrix_Size(m_out, 3);
    ZVOP_Matrix_Write(m_out);
    for (int32_t k = 0; k < n; ++k) {
        zvop_matrix_t plane = ZVOP_Image_GetMatrix(m_images[static_cast<size_t>(k)], 0);
        ZVOP_Matrix_Read(plane);
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t at[4] = {k, 0, r, 0};
            std::memcpy(ZVOP_Matrix_Ptr2(m_out, at), ZVOP_Matrix_Ptr(plane, r, 0),
                        static_cast<size_t>(cols));
        }
    }
    ZVOP_Matrix_SetActiveRange(m_out, 0, 0, n);
    return m_run_result;
}

int32_t TestPreprocNode::control(uint32_t cmd, void* param) {
    const CPreprocNodeDef* def = dynamic_cast<const CPreprocNodeDef*>(m_node_def);
    if (!param) return TestNode::control(cmd, param);
    switch (cmd) {
        case NODE_CMD_PREPROC_SET_INFER_ENGINE:
            m_commands.push_back(cmd);
            m_engine_name = static_cast<const char*>(param);
            return 0;
        case NNX_NODE_PREPROC_GET_OUTPUT_CS: {
            m_commands.push_back(cmd);
            InputCsParam* cs = static_cast<InputCsParam*>(param);
            std::snprintf(cs->name, sizeof cs->name, "%s", m_top_name.at(0).c_str());
            cs->cs = 1;
            return 0;
        }
        case NNX_NODE_PREPROC_SET_INFER_FEEDBACK:
            m_commands.push_back(cmd);
            return 0;
        case ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE:
            m_commands.push_back(cmd);
            *static_cast<int32_t*>(param) = def ? def->m_iIsFixedScale : 0;
            return 0;
        case ZVOP_NNX_NODE_PREPROC_GET_RESO: {
            m_commands.push_back(cmd);
            uint16_t* reso = static_cast<uint16_t*>(param);
            reso[0] = static_cast<uint16_t>(def ? def->m_resize_width : 0);
            reso[1] = static_cast<uint16_t>(def ? def->m_resize_height : 0);
            return 0;
        }
        default:
            return TestNode::control(cmd, param);
    }
}

// ---- inference ----

TestInferNode::~TestInferNode() {
    destroy();
}

int32_t TestInferNode::destroy() {
    if (m_engine) iat::releaseInferEngine(m_engine);
    m_engine = nullptr;
    return 0;
}

int32_t TestInferNode::create() {
    const CInferenceNodeDef* def = dynamic_cast<const CInferenceNodeDef*>(m_node_def);
    if (!def) return -1;
    int32_t npu = 0;
    def->m_utilsFunc.get_value(*def->CfgValue, "param/test_npu", npu);
    const int32_t batch = std::max(m_batch_size, 1);
    m_dev_mem_size = def->m_weight_size;
    if (npu) {
        std::snprintf(m_desc.model_name, sizeof m_desc.model_name, "%s", "test");
        m_info.model_desc = &m_desc;
        m_info.algutils_handle = m_workspace->algUtils();
        m_engine =
            iat::createInfernceEngine_u64("npu", 0, 0, batch, nullptr, nullptr, nullptr,
                                          def->m_weight_data, def->m_weight_size, 4, 0, &m_info);
        if (!m_engine) return -1;
        m_in = m_engine->get_input_matrix("data");
        if (!m_in) return -1;
        for (const std::string& t : m_top_name) {
            auto it = def->m_map_output_name.find(t);
            if (it == def->m_map_output_name.end() || it->second.empty()) return -1;
            zvop_matrix_t m = m_engine->get_output_matrix(it->second.front());
            if (!m || m_workspace->set_buffer_matrix(t, m_name, m) != 0) return -1;
            m_outputs[t] = m;
        }
        return 0;
    }
    int32_t own_inputs = 0;
    def->m_utilsFunc.get_value(*def->CfgValue, "param/test_own_inputs", own_inputs);
    if (own_inputs)
        for (const std::string& b : m_bottom_name) ownMatrix(b, {batch, 1, 2, 2});
    for (const std::string& t : m_top_name) m_outputs[t] = ownMatrix(t, {batch, 1, 2, 2});
    return 0;
}

int32_t TestInferNode::run() {
    ++m_runs;
    if (m_engine) {
        zvop_matrix_t src = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name.at(0), m_name, &src) != 0) return -1;
        const int32_t n = activeLength(src);
        if (n <= 0) return -1;
        ZVOP_Matrix_Read(src);
        ZVOP_Matrix_Write(m_in);
        const int32_t rows = ZVOP_Matrix_Size(src, 2), cols = ZVOP_Matrix_Size(src, 3);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t r = 0; r < rows; ++r) {
                const int32_t at[4] = {k, 0, r, 0};
                std::memcpy(ZVOP_Matrix_Ptr2(m_in, at), ZVOP_Matrix_Ptr2(src, at),
                            static_cast<size_t>(cols));
            }
        if (m_engine->run_inference(n) < 0) return -1;
        return m_run_result;
    }
    for (auto& out : m_outputs) {
        ZVOP_Matrix_Write(out.second);
        float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(out.second, nullptr));
        const int32_t* sizes = ZVOP_Matrix_Sizes(out.second);
        const int32_t count = sizes[0] * sizes[1] * sizes[2] * sizes[3];
        for (int32_t i = 0; i < count; ++i) p[i] = static_cast<float>(m_runs);
    }
    return m_run_result;
}

int32_t TestInferNode::control(uint32_t cmd, void* param) {
    const CInferenceNodeDef* def = dynamic_cast<const CInferenceNodeDef*>(m_node_def);
    if (!param || !def) return TestNode::control(cmd, param);
    auto typed = [&](const std::vector<std::string>& names, const std::vector<std::string>& types) {
        std::vector<std::pair<std::string, int32_t>> items;
        for (size_t k = 0; k < names.size() && k < types.size(); ++k)
            items.emplace_back(names[k], convertStrToMatDt(types[k]));
        std::sort(items.begin(), items.end());
        return items;
    };
    switch (cmd) {
        case NODE_CMD_INFER_GET_ENGINE_NAME:
            m_commands.push_back(cmd);
            std::snprintf(static_cast<char*>(param), 32, "%s", def->m_cnn_engin.c_str());
            return 0;
        case NNX_NODE_INFER_GET_5D_INPUT_DIM2:
            m_commands.push_back(cmd);
            *static_cast<int32_t*>(param) = 1;
            return 0;
        case NNX_NODE_INFER_GET_INPUT_RESO: {
            m_commands.push_back(cmd);
            uint16_t* reso = static_cast<uint16_t*>(param);
            reso[0] = 16;
            reso[1] = 8;
            return 0;
        }
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE:
            m_commands.push_back(cmd);
            return answerList(param, typed(m_bottom_name, paramList(def, "param/test_net_types")));
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE:
            m_commands.push_back(cmd);
            return answerList(param, typed(m_bottom_name, def->m_bottom_data_type));
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE:
            m_commands.push_back(cmd);
            return answerList(param, typed(m_top_name, def->m_top_data_type));
        case NODE_CMD_INFER_GET_INPUT_CS_BY_NAME: {
            m_commands.push_back(cmd);
            const std::vector<std::string> unset = paramList(def, "param/test_cs_unset");
            std::vector<std::pair<std::string, int32_t>> items;
            for (const std::string& b : m_bottom_name)
                items.emplace_back(b, std::count(unset.begin(), unset.end(), b) ? 1 : 0);
            return answerList(param, items);
        }
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX: {
            m_commands.push_back(cmd);
            std::vector<std::pair<std::string, zvop_matrix_t>> items;
            for (const std::string& b : m_bottom_name) {
                zvop_matrix_t m = m_in;
                if (!m) m_workspace->get_buffer_matrix(b, m_name, &m);
                if (m) items.emplace_back(b, m);
            }
            return answerMatrices(param, items);
        }
        case NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX: {
            m_commands.push_back(cmd);
            std::vector<std::pair<std::string, zvop_matrix_t>> items(m_outputs.begin(),
                                                                     m_outputs.end());
            return answerMatrices(param, items);
        }
        case NODE_CMD_INFER_GET_INFER_TYPE:
            m_commands.push_back(cmd);
            std::snprintf(static_cast<char*>(param), 32, "%s", "fp32");
            return 0;
        case NODE_CMD_INFER_GET_MODEL_SIZE:
            m_commands.push_back(cmd);
            *static_cast<uint64_t*>(param) = def->m_weight_size;
            return 0;
        case NODE_CMD_INFER_GET_BATCH:
            m_commands.push_back(cmd);
            *static_cast<int32_t*>(param) = m_batch_size;
            return 0;
        case NODE_CMD_INFER_GET_MODEL_VERSION:
            m_commands.push_back(cmd);
            std::snprintf(static_cast<char*>(param), 128, "%s", def->m_infer_version.c_str());
            return 0;
        default:
            break;
    }
    return TestNode::control(cmd, param);
}

// ---- custom, transpose and data-convert ----

int32_t TestCustomNode::create() {
    const CCustomNodeDef* def = dynamic_cast<const CCustomNodeDef*>(m_node_def);
    m_kind = def ? def->m_custom_type : "copy";
    const int32_t batch = std::max(m_batch_size, 1);
    if (m_kind == "own_bottom" && !m_bottom_name.empty()) ownMatrix(m_bottom_name[0], {batch, 4});
    if (m_top_name.empty()) return 0;
    if (m_kind == "sum")
        ownMatrix(m_top_name[0], {batch, 1});
    else
        for (const std::string& t : m_top_name) ownMatrix(t, {batch, 4});
    return 0;
}

int32_t TestCustomNode::run() {
    ++m_runs;
    if (m_top_name.empty()) return m_run_result;
    zvop_matrix_t src = nullptr;
    if (!m_bottom_name.empty() &&
        m_workspace->get_buffer_matrix(m_bottom_name[0], m_name, &src) != 0)
        src = nullptr;
    zvop_matrix_t dst = nullptr;
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &dst) != 0) return -1;
    ZVOP_Matrix_Write(dst);
    if (m_kind == "sum") {
        if (!src) return -1;
        const int32_t n = activeLength(src);
        const int32_t* sizes = ZVOP_Matrix_Sizes(src);
        ZVOP_Matrix_Read(src);
        for (int32_t k = 0; k < n && k < ZVOP_Matrix_Size(dst, 0); ++k) {
            double sum = 0;
            for (int32_t c = 0; c < sizes[1]; ++c)
                for (int32_t r = 0; r < sizes[2]; ++r)
                    for (int32_t x = 0; x < sizes[3]; ++x) {
                        const int32_t at[4] = {k, c, r, x};
                        sum += *static_cast<const float*>(ZVOP_Matrix_Ptr2(src, at));
                    }
            const int32_t out[2] = {k, 0};
            *static_cast<float*>(ZVOP_Matrix_Ptr2(dst, out)) = static_cast<float>(sum);
        }
        ZVOP_Matrix_SetActiveRange(dst, 0, 0, n);
        return m_run_result;
    }
    const int32_t rows = ZVOP_Matrix_Size(dst, 0);
    for (int32_t k = 0; k < rows; ++k)
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t at[2] = {k, c};
            *static_cast<float*>(ZVOP_Matrix_Ptr2(dst, at)) = static_cast<float>(m_runs);
        }
    return m_run_result;
}

int32_t TestTransposeNode::create() {
    if (m_name.find(kSuffix) == std::string::npos) return -1;
    for (size_t i = 0; i < m_bottom_name.size() && i < m_top_name.size(); ++i) {
        const std::string& b = m_bottom_name[i];
        const std::string& t = m_top_name[i];
        zvop_matrix_t m = nullptr;
        if (m_is_output_transpose) {
            if (m_workspace->get_buffer_matrix(b, "", &m) != 0) return -1;
            if (m_workspace->set_buffer_matrix(t + kSuffix, m_name, m) != 0) return -1;
            m_renamed[t] = t + kSuffix;
            continue;
        }
        if (m_workspace->get_buffer_matrix(t, "", &m) != 0) return -1;
        if (m_set_types["7:" + t] == m_set_types["5:" + t]) {
            if (m_workspace->set_buffer_matrix(t + kSuffix, m_name, m) != 0) return -1;
            continue;
        }
        std::vector<int32_t> sizes(ZVOP_Matrix_Sizes(m),
                                   ZVOP_Matrix_Sizes(m) + ZVOP_Matrix_Ndims(m));
        if (!ownMatrix(b + kSuffix, sizes, static_cast<uint32_t>(m_set_types["7:" + t]))) return -1;
        m_renamed[b] = b + kSuffix;
    }
    m_created = 1;
    return 0;
}

int32_t TestTransposeNode::control(uint32_t cmd, void* param) {
    if (cmd != NODE_CMD_TRANSPOSE_GET_BLOB_NAME || !param) return TestNode::control(cmd, param);
    m_commands.push_back(cmd);
    BlobRenameRecord* r = static_cast<BlobRenameRecord*>(param);
    auto it = m_renamed.find(std::string(r->name, strnlen(r->name, sizeof r->name)));
    r->found = it != m_renamed.end() ? 1 : 0;
    if (r->found) std::snprintf(r->name, sizeof r->name, "%s", it->second.c_str());
    return 0;
}

int32_t TestDataConvertNode::create() {
    return 0;
}

}  // namespace nntest
