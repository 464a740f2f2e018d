#define KV_SOURCE_NAME "src/node/ResultTransformNode"

#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr int32_t kRecordBytes = 64;

// The fields of a detection record that the YOLO record has at the same places.
struct TransformRecord {
    float x, y, w, h, score;
    int32_t unwritten0;
    int32_t image;
};

}  // namespace

CResultTransformNode::CResultTransformNode(INodeDef* def, IGraph* graph, Context* ctx,
                                           CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    if (const CResultTransformNodeDef* d = dynamic_cast<const CResultTransformNodeDef*>(def))
        m_trans_type = d->m_trans_type;
}

CResultTransformNode::~CResultTransformNode() {
    destroy();
}

int32_t CResultTransformNode::create() {
    if (m_trans_type != "ssd") {
        NNX_LOGE("not support m_trans_type:%s\n", m_trans_type.c_str());
        return ZVOP_NNX_EFAIL;
    }
    NNX_CHECK_RET(m_bottom_name.size() == 1, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    return 0;
}

int32_t CResultTransformNode::destroy() {
    if (nodeutil::destroyAll(m_own_matrices, "destroy") != 0) return ZVOP_NNX_EFAIL;
    m_pResults = nullptr;
    return 0;
}

int32_t CResultTransformNode::run() {
    if (m_trans_type != "ssd") return 0;
    if (ssd_run() != 0) {
        NNX_LOGE("%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t CResultTransformNode::ssd_run() {
    const char* fn = "ssd_run";
    zvop_matrix_t bottom = nullptr;
    if (m_workspace->get_buffer_matrix(m_bottom_name[0], m_name, &bottom) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(bottom)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(bottomMat)");
        return ZVOP_NNX_EFAIL;
    }
    // Seven floats a row are read through the row step.
    if (ZVOP_Matrix_Ndims(bottom) != 4 || ZVOP_Matrix_Type(bottom) != ZVOP_MATRIX_32F) {
        NNX_LOGE_FN(fn, "%s\n",
                    "(4 == ZVOP_Matrix_Ndims(bottomMat)) && (ZVOP_MATRIX_32F == "
                    "ZVOP_Matrix_Type(bottomMat))");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Size(bottom, 0) != 1) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Size(bottomMat, 0) == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Size(bottom, 1) != 1) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Size(bottomMat, 1) == 1");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t h = ZVOP_Matrix_Size(bottom, 2);
    if (h <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "h > 0");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Size(bottom, 3) != 7) {
        NNX_LOGE_FN(fn, "%s\n", "w == 7");
        return ZVOP_NNX_EFAIL;
    }
    if (!m_pResults) {
        zvop_matrix_t results = nullptr;
        const int32_t sizes[2] = {h, kRecordBytes};
        if (ZVOP_Matrix_Create2(&results, 2, sizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr,
                                0x20) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (!ZVOP_Matrix_Is_Valid(results)) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
        if (m_workspace->set_buffer_matrix(m_top_name[0], m_name, results) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
            ZVOP_Matrix_Destroy(results);
            return ZVOP_NNX_EFAIL;
        }
        m_own_matrices.push_back(results);
        m_pResults = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(results, nullptr));
        if (!m_pResults) {
            NNX_LOGE_FN(fn, "%s\n", "m_pResults != NULL");
            return ZVOP_NNX_EFAIL;
        }
        m_result_rows = h;
        m_host_mem_size += static_cast<uint64_t>(h) * kRecordBytes;
    }
    // The records were sized by the first run; a longer list would not fit them.
    if (h > m_result_rows) {
        NNX_LOGE_FN(fn, "bottom rows %d > result rows %d of the first run\n", h, m_result_rows);
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t top = nullptr;
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &top) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(top)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(topMat)");
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Read(bottom);
    ZVOP_Matrix_Write(top);
    int32_t i = 0;
    for (; i < h; ++i) {
        const int32_t at[4] = {0, 0, i, 0};
        const float* row = static_cast<const float*>(ZVOP_Matrix_Ptr2(bottom, at));
        const int32_t out[2] = {i, 0};
        uint8_t* rec = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(top, out));
        if (!row || !rec) break;
        // Truncated toward zero; a negative index (or no number) ends the list.
        const float index = row[0];
        if (!(index > -1.0f)) break;
        const int32_t image = index < 2147483520.0f ? static_cast<int32_t>(index) : INT32_MAX;
        TransformRecord r;
        std::memcpy(&r, rec, sizeof r);
        r.x = (row[3] + row[5]) * 0.5f;
        r.y = (row[4] + row[6]) * 0.5f;
        r.w = row[5] - row[3];
        r.h = row[6] - row[4];
        r.score = row[2];
        r.image = image;
        std::memcpy(rec, &r, sizeof r);
    }
    if (nodeutil::setBatch(top, i) != 0) NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
    return 0;
}

int32_t CResultTransformNode::control(uint32_t cmd, void* param) {
    return nodeutil::answerCommon(*this, cmd, param, false);
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeResultTransform, CResultTransformNode)
