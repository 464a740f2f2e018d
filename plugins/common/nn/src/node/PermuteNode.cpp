// Reorders the four dimensions of one blob into another through the transpose operator. Creation
// checks the configured order and borrows the workspace's operator handle, which a run needs. The
// first run makes and registers the output matrix if the blob has none yet, and later runs find it
// there and reuse it. The node destroys the matrices it made itself and leaves those registered by
// others alone.
#define KV_SOURCE_NAME "src/node/PermuteNode"

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"

namespace ZVOP {
namespace NNX {

CPermuteNode::CPermuteNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    if (const CPermuteNodeDef* d = dynamic_cast<const CPermuteNodeDef*>(def)) m_order = d->m_order;
}

CPermuteNode::~CPermuteNode() {
    destroy();
}

int32_t CPermuteNode::create() {
    NNX_CHECK_RET(m_bottom_name.size() == 1, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(4 == m_order.size(), ZVOP_NNX_EFAIL);
    // The order indexes the input's sizes: only a permutation of 0 to 3 is taken.
    uint32_t seen = 0;
    // Each value sets its own bit. The order 0 2 3 1 takes the mask through 1, 5, 13 and 15, while
    // 0 2 2 1 stops at the third value because bit 2 is already set. With the size fixed at four,
    // four distinct values from 0 to 3 are a full permutation.
    for (int32_t v : m_order) {
        if (v < 0 || v > 3 || (seen & (1u << v))) {
            NNX_LOGE("order %d %d %d %d is not a permutation of 0 1 2 3\n", m_order[0], m_order[1],
                     m_order[2], m_order[3]);
            return ZVOP_NNX_EFAIL;
        }
        seen |= 1u << v;
    }
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    if (!m_alg_utils) {
        NNX_LOGE("Please create algtuils handle first\n");
        return ZVOP_NNX_EFAIL;
    }
    for (int k = 0; k < 4; ++k) m_axes[k] = static_cast<uint32_t>(m_order[static_cast<size_t>(k)]);
    return 0;
}

// The operator handle belongs to the workspace and is just forgotten. When a matrix refuses, it
// and those behind it stay listed for another call; on an empty list the call does nothing, so the
// destructor may follow an explicit destroy.
int32_t CPermuteNode::destroy() {
    m_alg_utils = nullptr;
    return nodeutil::destroyAll(m_own_matrices, "destroy");
}

int32_t CPermuteNode::run() {
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    const int32_t batch = get_bottom_batch();
    if (batch < 0) {
        NNX_LOGE("get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t bottom = nullptr;
    if (m_workspace->get_buffer_matrix(m_bottom_name[0], m_name, &bottom) != 0 ||
        !ZVOP_Matrix_Is_Valid(bottom)) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(bottomMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t* S = ZVOP_Matrix_Sizes(bottom);
    const int32_t T = ZVOP_Matrix_Type(bottom);
    // Moving the batch to another axis works just for a full batch, since the active range is kept
    // on dimension 0 and the unused entries would end up among the valid ones. Order 1 0 2 3 with
    // size 4 and active batch 2 is refused; order 0 2 3 1 takes the same input.
    if (m_axes[0] != 0 && S[0] != batch) {
        NNX_LOGE("when m_axis[0]:%d != 0    size[0]:%d need = active size[0]:%d\n",
                 static_cast<int>(m_axes[0]), S[0], batch);
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t top = nullptr;
    // Asked through hasMatrix because a missing matrix is normal on the first run and should not
    // leave an error line.
    if (nodeutil::hasMatrix(m_workspace, m_top_name[0])) {
        if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &top) != 0 ||
            !ZVOP_Matrix_Is_Valid(top)) {
            NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(topMatrix)");
            return ZVOP_NNX_EFAIL;
        }
    } else {
        // Output size k is the input's size at axis m_axes[k]: 2x3x224x320 with order 0 2 3 1
        // becomes 2x224x320x3. The full sizes are used, not the active batch, so later runs with a
        // larger batch still fit.
        const int32_t sizes[4] = {S[m_axes[0]], S[m_axes[1]], S[m_axes[2]], S[m_axes[3]]};
        if (ZVOP_Matrix_Create2(&top, 4, sizes, nullptr, static_cast<uint32_t>(T), nullptr, nullptr,
                                0) != 0) {
            NNX_LOGE("%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // Until it is in m_own_matrices nothing else would free the matrix, so a failed
        // registration destroys it on the spot.
        if (m_workspace->set_buffer_matrix(m_top_name[0], m_name, top) != 0) {
            NNX_LOGE("%s\n", "s32Ret == ZVOP_NNX_SOK");
            ZVOP_Matrix_Destroy(top);
            return ZVOP_NNX_EFAIL;
        }
        m_own_matrices.push_back(top);
        const uint64_t bytes = static_cast<uint64_t>(sizes[0]) * static_cast<uint64_t>(sizes[1]) *
                               static_cast<uint64_t>(sizes[2]) * static_cast<uint64_t>(sizes[3]) *
                               static_cast<uint64_t>(ZVOP_Matrix_ElementSize(top));
        m_host_mem_size += bytes;
        m_dev_mem_size += bytes;
    }
    if (ZVOP_Matrix_Type(top) != T) {
        NNX_LOGE("bottomMatrixType:%d !=  topMatrixType:%d\n", T, ZVOP_Matrix_Type(top));
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t src[1] = {bottom}, dst[1] = {top};
    if (ZVIVS_ALG_Utils_TransPose(m_alg_utils, src, 1, dst, m_axes) < 0) {
        NNX_LOGE("ALG_Utils_TransPose error\n");
        return ZVOP_NNX_EFAIL;
    }
    // The length is read from the output rather than taken from batch: when m_axes[0] is not 0,
    // dimension 0 of the output is no longer the batch.
    const int32_t length = nodeutil::activeLength(top);
    if (length < 0) {
        NNX_LOGE("%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // Consumers read the output's batch extent: a run that could not set it has failed.
    if (nodeutil::setBatch(top, length) != 0) {
        NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t CPermuteNode::control(uint32_t cmd, void* param) {
    return nodeutil::answerCommon(*this, cmd, param, false);
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypePermute, CPermuteNode)
