#define KV_SOURCE_NAME "src/node/FlattenNode"

#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"

namespace ZVOP {
namespace NNX {

CFlattenNode::CFlattenNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    if (const CFlattenNodeDef* d = dynamic_cast<const CFlattenNodeDef*>(def)) {
        m_axis = d->m_axis;
        m_end_axis = d->m_end_axis;
    }
}

int32_t CFlattenNode::create() {
    NNX_CHECK_RET(m_bottom_name.size() == 1, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET((m_axis > 0) && (m_axis < 3), ZVOP_NNX_EFAIL);
    NNX_CHECK_RET((m_end_axis > m_axis) && (m_end_axis <= 3), ZVOP_NNX_EFAIL);
    return 0;
}

int32_t CFlattenNode::run() {
    const int32_t batch = get_bottom_batch();
    if (batch < 0) {
        NNX_LOGE("get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t bottom = nullptr, top = nullptr;
    if (m_workspace->get_buffer_matrix(m_bottom_name[0], m_name, &bottom) != 0) {
        NNX_LOGE("%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(bottom) || ZVOP_Matrix_Ndims(bottom) != 4) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(bottomMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t* bs = ZVOP_Matrix_Sizes(bottom);
    const int32_t N = bs[0], C = bs[1], H = bs[2], W = bs[3];
    const int32_t s0 = ZVOP_Matrix_Stepi(bottom, 0), s1 = ZVOP_Matrix_Stepi(bottom, 1),
                  s2 = ZVOP_Matrix_Stepi(bottom, 2);
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &top) != 0 ||
        !ZVOP_Matrix_Is_Valid(top)) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(topMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    if (m_axis != 2 || m_end_axis != 3) {
        NNX_LOGE("not support m_axis:%d m_end_axis:%d\n", m_axis, m_end_axis);
        return ZVOP_NNX_EFAIL;
    }
    const int32_t d = ZVOP_Matrix_Ndims(top);
    if (d < 3) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Ndims(topMatrix) >= 3");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t* ts = ZVOP_Matrix_Sizes(top);
    const int32_t L = d == 3 ? ts[2] : ts[d - 2];
    const int32_t r = d == 3 ? ZVOP_Matrix_Stepi(top, 1) : ZVOP_Matrix_Stepi(top, d - 3);
    const int32_t t0 = ZVOP_Matrix_Stepi(top, 0);
    if (C != ts[1] || static_cast<int64_t>(H) * W != ts[2]) {
        NNX_LOGE(
            "bottom_size1(%d) != top_size1(%d)    bottom_size2(%d) * bottom_size3(%d) != "
            "top_size2:%d   bottom <%d %d %d %d> top <%d %d %d> top_name %s\n",
            C, ts[1], H, W, ts[2], N, C, H, W, ts[0], ts[1], ts[2], m_top_name[0].c_str());
        return ZVOP_NNX_EFAIL;
    }
    // The copy moves elements of the input's own size, row by row, and stays inside both
    // matrices: the output holds the active batch and rows of the same element type.
    const int32_t es = ZVOP_Matrix_ElementSize(bottom);
    if (ZVOP_Matrix_ElementSize(top) != es || batch > ts[0] || batch > N ||
        ZVOP_Matrix_Stepi(top, d == 3 ? 2 : d - 2) != es || L != H * W) {
        NNX_LOGE("bottom <%d %d %d %d> type %d does not fit top <%d %d %d> type %d of %s\n", N, C,
                 H, W, ZVOP_Matrix_Type(bottom), ts[0], ts[1], ts[2], ZVOP_Matrix_Type(top),
                 m_top_name[0].c_str());
        return ZVOP_NNX_EFAIL;
    }
    const int32_t origin[4] = {0, 0, 0, 0};
    ZVOP_Matrix_Read(bottom);
    const uint8_t* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(bottom, origin));
    ZVOP_Matrix_Write(top);
    uint8_t* q = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(top, origin));
    if (!p || !q) {
        NNX_LOGE("%s\n", "(NULL != pData) && (NULL != pTopData)");
        return ZVOP_NNX_EFAIL;
    }
    const size_t row = static_cast<size_t>(W) * static_cast<size_t>(es);
    for (int32_t n = 0; n < batch; ++n)
        for (int32_t c = 0; c < C; ++c) {
            const uint8_t* src = p + static_cast<int64_t>(n) * s0 + static_cast<int64_t>(c) * s1;
            uint8_t* dst = q + static_cast<int64_t>(n) * t0 + static_cast<int64_t>(c) * r;
            for (int32_t h = 0; h < H; ++h)
                std::memcpy(dst + static_cast<size_t>(h) * row, src + static_cast<int64_t>(h) * s2,
                            row);
        }
    ZVOP_Matrix_Write(top);
    // Consumers read the output's batch extent: a run that could not set it has failed.
    if (nodeutil::setBatch(top, batch) != 0) {
        NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t CFlattenNode::control(uint32_t cmd, void* param) {
    return nodeutil::answerCommon(*this, cmd, param, false);
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeFlatten, CFlattenNode)
