#define KV_SOURCE_NAME "include/inner/node/RegisterNode"

#include "plugins/common/nn/src/node/RegisterNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

// Slots of at least one entry, so that a node without bottoms or tops still holds a list.
zvop_matrix_t* allocSlots(int32_t n) {
    return static_cast<zvop_matrix_t*>(
        std::calloc(static_cast<size_t>(std::max(n, 1)), sizeof(zvop_matrix_t)));
}

// How many of the slots stand for a named blob: an op may have changed its counts, and the run
// refuses that, but no loop may walk past either list.
size_t usable(int32_t slots, size_t names) {
    return slots > 0 ? std::min(static_cast<size_t>(slots), names) : 0;
}

}  // namespace

CRegisterNode::CRegisterNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    const char* fn = "CRegisterNode";
    CRegisterNodeDef* d = dynamic_cast<CRegisterNodeDef*>(def);
    if (!d) {
        NNX_LOGE_FN(fn, "%s\n", "m_register_node_share != NULL");
        m_status = ZVOP_NNX_EFAIL;
        return;
    }
    m_registerNodeParam = d->m_registerNodeParam;
    m_register_node_share = &d->m_register_node_share;
    RegisterNodeShare* share = m_register_node_share;
    share->print_params = m_print_params;
    share->memory_handle = m_hMem;
    share->alg_utils = ws ? ws->algUtils() : nullptr;
    share->ctx_cfg = ctx ? &ctx->platform_config : nullptr;
    share->input_blob = allocSlots(share->input_num);
    if (!share->input_blob) {
        NNX_LOGE_FN(fn, "%s\n", "m_register_node_share->input_blob != NULL");
        m_status = ZVOP_NNX_EFAIL;
        return;
    }
    share->output_blob = allocSlots(share->output_num);
    if (!share->output_blob) {
        NNX_LOGE_FN(fn, "%s\n", "m_register_node_share->output_blob != NULL");
        m_status = ZVOP_NNX_EFAIL;
        return;
    }
    m_published_inputs.assign(m_bottom_name.size(), nullptr);
    m_published_outputs.assign(m_top_name.size(), nullptr);
}

CRegisterNode::~CRegisterNode() {
    destroy();
}

int32_t CRegisterNode::destroy() {
    RegisterNodeShare* share = m_register_node_share;
    if (!share) return 0;
    if (!m_op_destroyed && m_registerNodeParam.destroy) m_registerNodeParam.destroy(share);
    m_op_destroyed = true;
    std::free(share->input_blob);
    std::free(share->output_blob);
    share->input_blob = nullptr;
    share->output_blob = nullptr;
    return 0;
}

void CRegisterNode::takeFromWorkspace(const std::vector<std::string>& names, zvop_matrix_t* slots,
                                      std::vector<zvop_matrix_t>& published) {
    const size_t n = std::min(names.size(), published.size());
    for (size_t i = 0; i < n; ++i) {
        if (slots[i] || !nodeutil::hasMatrix(m_workspace, names[i])) continue;
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(names[i], m_name, &m) != 0 || !m) continue;
        slots[i] = m;
        published[i] = m;
    }
}

int32_t CRegisterNode::publish(const std::vector<std::string>& names, const zvop_matrix_t* slots,
                               std::vector<zvop_matrix_t>& published, bool changed_only) {
    const char* fn = "create";
    const size_t n = std::min(names.size(), published.size());
    for (size_t i = 0; i < n; ++i) {
        zvop_matrix_t m = slots[i];
        if (!m || (changed_only && m == published[i])) continue;
        if (!ZVOP_Matrix_Is_Valid(m)) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (!m_workspace->has_buffer(names[i])) {
            NNX_LOGE_FN("get_buffer", "Buffer for %s does not exist.\n", names[i].c_str());
            NNX_LOGE_FN("set_buffer_matrix", "%s\n", "(NULL != (buf))");
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (m_workspace->set_buffer_matrix(names[i], m_name, m) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        published[i] = m;
    }
    return 0;
}

int32_t CRegisterNode::create() {
    RegisterNodeShare* share = m_register_node_share;
    if (m_status != 0 || !share || !share->input_blob || !share->output_blob) return ZVOP_NNX_EFAIL;
    share->batch = m_batch_size;
    const size_t nin = usable(share->input_num, m_bottom_name.size());
    const size_t nout = usable(share->output_num, m_top_name.size());
    // Slots past the names stay the op's; only named ones meet the workspace.
    std::vector<zvop_matrix_t> pin(m_published_inputs.begin(), m_published_inputs.begin() + nin);
    std::vector<zvop_matrix_t> pout(m_published_outputs.begin(),
                                    m_published_outputs.begin() + nout);
    takeFromWorkspace(m_bottom_name, share->input_blob, pin);
    takeFromWorkspace(m_top_name, share->output_blob, pout);
    std::copy(pin.begin(), pin.end(), m_published_inputs.begin());
    std::copy(pout.begin(), pout.end(), m_published_outputs.begin());
    if (!share->created) {
        if (!m_registerNodeParam.create || m_registerNodeParam.create(share) < 0)
            return ZVOP_NNX_EFAIL;
    }
    m_created = share->created;
    if (publish(m_bottom_name, share->input_blob, pin, true) != 0) return ZVOP_NNX_EFAIL;
    if (publish(m_top_name, share->output_blob, pout, true) != 0) return ZVOP_NNX_EFAIL;
    std::copy(pin.begin(), pin.end(), m_published_inputs.begin());
    std::copy(pout.begin(), pout.end(), m_published_outputs.begin());
    return 0;
}

int32_t CRegisterNode::run() {
    RegisterNodeShare* share = m_register_node_share;
    if (!share) return ZVOP_NNX_EFAIL;
    if (share->input_num != static_cast<int32_t>(m_bottom_name.size()) ||
        share->output_num != static_cast<int32_t>(m_top_name.size())) {
        NNX_LOGE_FN("run",
                    "m_register_node_share->input_num:%d !=  m_bottom_name.size():%lu || "
                    "m_register_node_share->output_num:%d != m_top_name.size():%lu\n",
                    share->input_num, static_cast<unsigned long>(m_bottom_name.size()),
                    share->output_num, static_cast<unsigned long>(m_top_name.size()));
        return ZVOP_NNX_EFAIL;
    }
    if (!m_registerNodeParam.process) return ZVOP_NNX_EFAIL;
    return m_registerNodeParam.process(share);
}

int32_t CRegisterNode::updateInput(void* param) {
    const char* fn = "control";
    RegisterNodeShare* share = m_register_node_share;
    NodeParamValue v{};
    if (!share->get_param || share->get_param(share->param_ctx, "/alg_type", &v) != 0 ||
        v.type != ZVOP_ValueString || !v.value.str)
        return ZVOP_NNX_EFAIL;
    if (std::strcmp(v.value.str, "matmul_with_yoloseg") != 0) {
        NNX_LOGE_FN(fn, "not support alg_type:%s\n", v.value.str);
        return ZVOP_NNX_EFAIL;
    }
    const size_t nin = usable(share->input_num, m_bottom_name.size());
    for (size_t i = 0; i < nin; ++i) {
        if (!nodeutil::hasMatrix(m_workspace, m_bottom_name[i])) continue;
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[i], m_name, &m) != 0 || !m) {
            NNX_LOGE_FN(fn, "idx:%d bottom name:%s get matrix failed\n", static_cast<int>(i),
                        m_bottom_name[i].c_str());
            return ZVOP_NNX_EFAIL;
        }
        if (m != share->input_blob[i]) {
            share->input_blob[i] = m;
            m_published_inputs[i] = m;
        }
    }
    if (m_registerNodeParam.control) {
        share->cmd = static_cast<int32_t>(NODE_CMD_UPDATE_INPUT);
        share->control_param = param;
        const int32_t ret = m_registerNodeParam.control(share);
        if (ret != 0) {
            NNX_LOGE_FN(fn, "registerNodeParam.control failed, cmd is :%d\n",
                        static_cast<int32_t>(NODE_CMD_UPDATE_INPUT));
            return ret;
        }
    }
    const size_t nout = usable(share->output_num, m_top_name.size());
    for (size_t k = 0; k < nout; ++k) {
        zvop_matrix_t m = share->output_blob[k];
        if (!m) continue;
        if (m_workspace->set_buffer_matrix(m_top_name[k], m_name, m) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        m_published_outputs[k] = m;
    }
    return 0;
}

int32_t CRegisterNode::control(uint32_t cmd, void* param) {
    const char* fn = "control";
    RegisterNodeShare* share = m_register_node_share;
    if (!share) return ZVOP_NNX_EFAIL;
    if (cmd == ZVOP_NNX_NODE_GET_MEMINFO) {
        // The report is written through the parameter.
        if (!param) {
            NNX_LOGE_FN(fn, "%s\n", "(NULL != (param))");
            return ZVOP_NNX_EFAIL;
        }
        const uint32_t words[4] = {share->host_mem_lo, share->dev_mem_lo, share->host_mem_hi,
                                   share->dev_mem_hi};
        std::memcpy(param, words, sizeof words);
        return 0;
    }
    if (cmd == NODE_CMD_UPDATE_INPUT) return updateInput(param);
    if (!m_registerNodeParam.control) {
        NNX_LOGE_FN(fn, "error (%s) m_registerNodeParam.control is null\n", m_name.c_str());
        return ZVOP_NNX_EFAIL;
    }
    share->cmd = static_cast<int32_t>(cmd);
    share->control_param = param;
    return m_registerNodeParam.control(share);
}

// One class serves the five op-table types; each type gets its own factory row name.
using CTopNRegisterNode = CRegisterNode;
using CProposalRegisterNode = CRegisterNode;
using CRoiAlignRegisterNode = CRegisterNode;
using CAlgutilsRegisterNode = CRegisterNode;

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeRegister, CRegisterNode)
KV_NNX_NODE_ROW(NodeTypeTopN, CTopNRegisterNode)
KV_NNX_NODE_ROW(NodeTypeProposal, CProposalRegisterNode)
KV_NNX_NODE_ROW(NodeTypeROIAlign, CRoiAlignRegisterNode)
KV_NNX_NODE_ROW(NodeTypeAlgutils, CAlgutilsRegisterNode)
