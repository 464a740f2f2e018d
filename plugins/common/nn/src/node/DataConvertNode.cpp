// Copies the first matrix of each input blob into the blob's other matrices, converting the
// element type on the way. create() fetches the shared utility handle from the workspace, and
// run() passes control to convert_buffer(), which stops at the first error. Blobs converted before
// that error keep their new values.
#define KV_SOURCE_NAME "src/node/DataConvertNode"

#include "plugins/common/nn/src/node/DataConvertNode.h"

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {

CDataConvertNode::CDataConvertNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {}

CDataConvertNode::~CDataConvertNode() {
    destroy();
}

int32_t CDataConvertNode::create() {
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    if (!m_alg_utils) {
        NNX_LOGE("Please create algtuils handle first\n");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t CDataConvertNode::destroy() {
    // The handle belongs to the workspace, so it is forgotten here and not released.
    m_alg_utils = nullptr;
    return 0;
}

int32_t CDataConvertNode::run() {
    return convert_buffer();
}

// The buffer is read in place: a run copies no record of it.
int32_t CDataConvertNode::convert_buffer() {
    for (const std::string& blob : m_bottom_name) {
        BufferInfo* buf = m_workspace->get_buffer(blob);
        if (!buf) {
            NNX_LOGE("get_buffer_info %s 's buff is null\n", blob.c_str());
            NNX_LOGE("%s\n", "0 == ret");
            return ZVOP_NNX_EFAIL;
        }
        // The first matrix is always the source. An empty list becomes a null handle and fails the
        // validity test below.
        zvop_matrix_t first = buf->mats.empty() ? nullptr : buf->mats[0];
        if (!ZVOP_Matrix_Is_Valid(first)) {
            NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(matrix1)");
            return ZVOP_NNX_EFAIL;
        }
        int32_t start = 0, length = 0;
        if (ZVOP_Matrix_GetActiveRange(first, 0, &start, &length) != 0) {
            NNX_LOGE("%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // A blob with a single matrix has nothing to convert and passes through unchanged.
        for (size_t k = 1; k < buf->mats.size(); ++k) {
            zvop_matrix_t other = buf->mats[k];
            if (!ZVOP_Matrix_Is_Valid(other)) {
                NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(matrix2)");
                return ZVOP_NNX_EFAIL;
            }
            // The target takes over the active batch length of the source before the conversion;
            // otherwise it would keep the count of an earlier run.
            if (nodeutil::setBatch(other, length) != 0) {
                NNX_LOGE("%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
            zvop_matrix_t src[1] = {first}, dst[1] = {other};
            if (ZVIVS_ALG_Utils_DataTypeConvert(m_alg_utils, src, 1, dst) != 0) {
                NNX_LOGE("data Convert error\n");
                return ZVOP_NNX_EFAIL;
            }
        }
    }
    return 0;
}

int32_t CDataConvertNode::control(uint32_t cmd, void* param) {
    return nodeutil::answerCommon(*this, cmd, param, false);
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeDataConvert, CDataConvertNode)
