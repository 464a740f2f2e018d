#define KV_SOURCE_NAME "src/node/SplitNode"

#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"

namespace ZVOP {
namespace NNX {

CSplitNode::CSplitNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    const CSplitNodeDef* d = dynamic_cast<const CSplitNodeDef*>(def);
    if (!d) return;
    const std::vector<std::string>& names = d->m_split_top_data_type;
    // One type serves the first pair; more must name one type per output.
    if (names.size() > 1 && names.size() != m_top_name.size()) {
        m_construct_ret = -1;
        return;
    }
    for (const std::string& n : names) split_top_data_type.push_back(convertStrToMatDt(n));
}

CSplitNode::~CSplitNode() {
    destroy();
}

int32_t CSplitNode::create() {
    if (m_construct_ret != 0) {
        NNX_LOGE("%s\n", "ZVOP_NNX_SOK == m_construct_ret");
        return ZVOP_NNX_EFAIL;
    }
    if (m_bottom_name.size() != m_top_name.size()) {
        NNX_LOGE("%s\n", "m_bottom_name.size() == m_top_name.size()");
        return ZVOP_NNX_EFAIL;
    }
    if (!split_top_data_type.empty()) {
        for (size_t i = 0; i < m_bottom_name.size(); ++i) {
            if (m_bottom_name[i] == m_top_name[i]) {
                NNX_LOGE("[%d] m_bottom_name:%s can't == m_top_name\n", static_cast<int>(i),
                         m_bottom_name[i].c_str());
                return ZVOP_NNX_EFAIL;
            }
        }
    }
    // The producers publish their outputs in their own create; until then the split waits.
    for (const std::string& b : m_bottom_name) {
        if (!nodeutil::hasMatrix(m_workspace, b)) {
            m_created = 0;
            return 0;
        }
    }
    m_alg_utils = m_workspace->algUtils();
    if (!m_alg_utils) {
        NNX_LOGE("Please create algtuils handle first\n");
        return ZVOP_NNX_EFAIL;
    }
    m_need_convert.clear();
    m_own_matrices.assign(m_bottom_name.size(), nullptr);
    for (size_t i = 0; i < m_bottom_name.size(); ++i) {
        zvop_matrix_t in = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[i], m_name, &in) != 0) {
            NNX_LOGE("%s\n", "ZVOP_NNX_SOK == s32Ret");
            return ZVOP_NNX_EFAIL;
        }
        int32_t convert = 0;
        if (hasCode(i)) {
            const int32_t t = ZVOP_Matrix_Type(in);
            NNX_LOGI(
                " matrix type :  bottom matrix_type[%d]:%d split_top_data_type[%d]:%d "
                "MATRIX_32S_Q12:%d\n",
                static_cast<int>(i), t, static_cast<int>(i), split_top_data_type[i], 49156);
            convert = t != split_top_data_type[i] ? 1 : 0;
        }
        m_need_convert.push_back(convert);
        if (convert) {
            zvop_matrix_t own = nullptr;
            if (nodeutil::createLike(&own, in, split_top_data_type[i], 32) != 0) {
                NNX_LOGE("%s\n", "s32Ret == ZVOP_NNX_SOK");
                return ZVOP_NNX_EFAIL;
            }
            m_own_matrices[i] = own;
            if (m_workspace->set_buffer_matrix(m_top_name[i], m_name, own) != 0) {
                NNX_LOGE("%s\n", "s32Ret == ZVOP_NNX_SOK");
                return ZVOP_NNX_EFAIL;
            }
        } else if (m_bottom_name[i] != m_top_name[i]) {
            NNX_LOGI("[%d] m_top_name[i]:%s m_bottom_name[i]:%s\n", static_cast<int>(i),
                     m_top_name[i].c_str(), m_bottom_name[i].c_str());
            if (m_workspace->set_buffer_matrix(m_top_name[i], m_name, in) != 0) {
                NNX_LOGE("%s\n", "ZVOP_NNX_SOK == s32Ret");
                return ZVOP_NNX_EFAIL;
            }
        }
    }
    m_created = 1;
    return 0;
}

int32_t CSplitNode::destroy() {
    for (zvop_matrix_t& m : m_own_matrices) {
        if (!m) continue;
        if (ZVOP_Matrix_Destroy(m) != 0) {
            NNX_LOGE("%s\n", "ZVOP_NNX_SOK == ret");
            return ZVOP_NNX_EFAIL;
        }
        m = nullptr;
    }
    return 0;
}

int32_t CSplitNode::run() {
    for (size_t i = 0; i < m_need_convert.size(); ++i) {
        if (!m_need_convert[i]) continue;
        if (nodeutil::followBatch(m_workspace, m_bottom_name[i], m_top_name[i], m_alg_utils,
                                  true) != 0)
            return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t CSplitNode::update_input() {
    const char* fn = "update_input";
    for (size_t i = 0; i < m_bottom_name.size() && i < m_need_convert.size(); ++i) {
        zvop_matrix_t in = nullptr;
        if (m_workspace->get_buffer_matrix(m_bottom_name[i], m_name, &in) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
            return ZVOP_NNX_EFAIL;
        }
        if (m_need_convert[i]) {
            if (m_own_matrices[i]) {
                if (ZVOP_Matrix_Destroy(m_own_matrices[i]) != 0) {
                    NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
                    return ZVOP_NNX_EFAIL;
                }
                m_own_matrices[i] = nullptr;
            }
            zvop_matrix_t own = nullptr;
            if (nodeutil::createLike(&own, in, split_top_data_type[i], 32) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
                return ZVOP_NNX_EFAIL;
            }
            m_own_matrices[i] = own;
            if (m_workspace->set_buffer_matrix(m_top_name[i], m_name, own) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
                return ZVOP_NNX_EFAIL;
            }
        } else if (m_bottom_name[i] != m_top_name[i]) {
            NNX_LOGI_FN(fn, "[%d] m_top_name[i]:%s m_bottom_name[i]:%s\n", static_cast<int>(i),
                        m_top_name[i].c_str(), m_bottom_name[i].c_str());
            if (m_workspace->set_buffer_matrix(m_top_name[i], m_name, in) != 0) {
                NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
                return ZVOP_NNX_EFAIL;
            }
        }
    }
    return 0;
}

int32_t CSplitNode::control(uint32_t cmd, void* param) {
    if (!param) return nodeutil::answerCommon(*this, cmd, param, false);
    switch (cmd) {
        case NODE_CMD_UPDATE_INPUT:
            return update_input();
        default:
            return nodeutil::answerCommon(*this, cmd, param, false);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeSplit, CSplitNode)
