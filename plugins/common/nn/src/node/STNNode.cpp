#define KV_SOURCE_NAME "src/node/STNNode"

#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr int32_t kChroma = MAX_STN_ALG_BATCH_NUM;
constexpr int32_t kCsNv12 = 12, kCsNv21 = 15;

void destroyViews(zvop_matrix_t* views, std::vector<zvop_matrix_t>& own) {
    for (int32_t i = 0; i < 2 * MAX_STN_ALG_BATCH_NUM; ++i) {
        if (!views[i]) continue;
        for (auto it = own.begin(); it != own.end(); ++it) {
            if (*it == views[i]) {
                own.erase(it);
                break;
            }
        }
        ZVOP_Matrix_Destroy(views[i]);
        views[i] = nullptr;
    }
}

}  // namespace

CSTNNode::CSTNNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {}

CSTNNode::~CSTNNode() {
    destroy();
}

int32_t CSTNNode::create() {
    if (m_batch_size > MAX_STN_ALG_BATCH_NUM) {
        NNX_LOGE("m_batch_size:%d > MAX_STN_ALG_BATCH_NUM(%d)\n", m_batch_size,
                 MAX_STN_ALG_BATCH_NUM);
        return ZVOP_NNX_EFAIL;
    }
    NNX_CHECK_RET(m_bottom_name.size() == 2, ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(m_top_name.size() == 1, ZVOP_NNX_EFAIL);
    for (int32_t i = 0; i < m_batch_size; ++i) {
        for (int32_t k : {i, kChroma + i}) {
            if (m_affine[k]) continue;
            if (ZVOP_Matrix_Create(&m_affine[k], 2, 3, 12, ZVOP_MATRIX_32F, nullptr, nullptr, 32) !=
                0) {
                m_affine[k] = nullptr;
                NNX_LOGE("%s\n", "ZVOP_NNX_SOK == ret");
                return ZVOP_NNX_EFAIL;
            }
            m_own_matrices.push_back(m_affine[k]);
        }
    }
    if (const CSTNNodeDef* d = dynamic_cast<const CSTNNodeDef*>(m_node_def)) {
        const float theta[6] = {d->m_theta_1_1, d->m_theta_1_2, d->m_theta_1_3,
                                d->m_theta_2_1, d->m_theta_2_2, d->m_theta_2_3};
        for (int k = 0; k < 6; ++k) {
            m_theta[k] = theta[k];
            m_fixed[k] = static_cast<double>(theta[k]) >= -1e-12 ? 1 : 0;
        }
    }
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    return 0;
}

int32_t CSTNNode::destroy() {
    if (nodeutil::destroyAll(m_own_matrices, "destroy") != 0) return ZVOP_NNX_EFAIL;
    std::memset(m_affine, 0, sizeof m_affine);
    std::memset(m_src_view, 0, sizeof m_src_view);
    std::memset(m_dst_view, 0, sizeof m_dst_view);
    m_views_of_src = m_views_of_dst = nullptr;
    m_alg_utils = nullptr;
    return 0;
}

int32_t CSTNNode::create_matrix_from_yuv_matrix(int32_t i, zvop_matrix_t matrix,
                                                zvop_matrix_t* view, zvop_matrix_t* chroma,
                                                int32_t yuv) {
    const char* fn = "create_matrix_from_yuv_matrix";
    if (*view) return 0;
    if (ZVOP_Matrix_Ndims(matrix) != 4 || i >= ZVOP_Matrix_Size(matrix, 0)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t H = ZVOP_Matrix_Size(matrix, 2), W = ZVOP_Matrix_Size(matrix, 3);
    const int32_t step = ZVOP_Matrix_Stepi(matrix, 2);
    const int32_t type = ZVOP_Matrix_Type(matrix);
    const int32_t at[4] = {i, 0, 0, 0};
    uint8_t* va = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(matrix, at));
    uint8_t* pa = ZVOP_Matrix_Has_Ptr_HW(matrix)
                      ? static_cast<uint8_t*>(ZVOP_Matrix_Ptr2_HW(matrix, at))
                      : nullptr;
    const int32_t rows = yuv ? H / 3 * 2 : H;
    if (rows < 1 ||
        ZVOP_Matrix_Create(view, rows, W, step, static_cast<uint32_t>(type), va, pa, 0) != 0) {
        *view = nullptr;
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_own_matrices.push_back(*view);
    if (!yuv || type != ZVOP_MATRIX_8U) return 0;
    const size_t offset = static_cast<size_t>(rows) * static_cast<size_t>(step);
    if (H / 3 < 1 || W / 2 < 1 ||
        ZVOP_Matrix_Create(chroma, H / 3, W / 2, step, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2),
                           va ? va + offset : nullptr, pa ? pa + offset : nullptr, 0) != 0) {
        *chroma = nullptr;
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_own_matrices.push_back(*chroma);
    return 0;
}

int32_t CSTNNode::run() {
    const int32_t n = get_bottom_batch();
    if (n < 0) {
        NNX_LOGE("get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    // The affine matrices exist for the net's batch only.
    if (n > m_batch_size) {
        NNX_LOGE("imageNum:%d > m_batch_size:%d\n", n, m_batch_size);
        return ZVOP_NNX_EFAIL;
    }
    auto cs = m_map_input_cs.find(m_bottom_name[0]);
    const int32_t yuv =
        cs != m_map_input_cs.end() && (cs->second == kCsNv12 || cs->second == kCsNv21);
    zvop_matrix_t image = nullptr, theta = nullptr;
    for (const std::string& b : m_bottom_name) {
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(b, m_name, &m) != 0) {
            NNX_LOGE("%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        const int32_t c = ZVOP_Matrix_Size(m, 1);
        if (c >= 2 && c <= 6)
            theta = m;
        else
            image = m;
    }
    if (!image) {
        NNX_LOGE("bottomMatrix_gray is null.\n");
        return ZVOP_NNX_EFAIL;
    }
    // Views point into the memory of the matrices they were made over: others need new ones.
    if (image != m_views_of_src) {
        destroyViews(m_src_view, m_own_matrices);
        m_views_of_src = image;
    }
    for (int32_t i = 0; i < n; ++i)
        create_matrix_from_yuv_matrix(i, image, &m_src_view[i], &m_src_view[kChroma + i], yuv);
    if (!theta) {
        NNX_LOGE("bottomMatrix_theta is null.\n");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t top = nullptr;
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &top) != 0) {
        NNX_LOGE("%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t topType = ZVOP_Matrix_Type(top);
    if (topType != ZVOP_MATRIX_8U && topType != ZVOP_MATRIX_32F) {
        NNX_LOGE("topMatrixType:%d != MATRIX_8U(%d)\n", topType, 0);
        return ZVOP_NNX_EFAIL;
    }
    if (top != m_views_of_dst) {
        destroyViews(m_dst_view, m_own_matrices);
        m_views_of_dst = top;
    }
    for (int32_t i = 0; i < n; ++i)
        create_matrix_from_yuv_matrix(i, top, &m_dst_view[i], &m_dst_view[kChroma + i], yuv);

    // Row j of the theta blob holds the transform entries that the definition leaves open.
    int32_t open = 0;
    for (int k = 0; k < 6; ++k) open += m_fixed[k] ? 0 : 1;
    const int32_t thetaType = ZVOP_Matrix_Type(theta);
    if (ZVOP_Matrix_Size(theta, 0) < n || ZVOP_Matrix_Size(theta, 1) < open ||
        (thetaType != static_cast<int32_t>(ZVOP_MATRIX_32S_Q12) &&
         ZVOP_Matrix_ElementSize(theta) != 4)) {
        NNX_LOGE("theta matrix <%d %d> type %d can't give %d values to %d items\n",
                 ZVOP_Matrix_Size(theta, 0), ZVOP_Matrix_Size(theta, 1), thetaType, open, n);
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Read(theta);
    for (int32_t j = 0; j < n; ++j) {
        if (!m_src_view[j] || !m_dst_view[j] || !m_affine[j]) continue;
        float t[6];
        int32_t m = 0;
        for (int k = 0; k < 6; ++k) {
            if (m_fixed[k]) {
                t[k] = m_theta[k];
                continue;
            }
            int32_t at[5] = {j, m++, 0, 0, 0};
            const void* p = ZVOP_Matrix_Ptr2(theta, at);
            if (!p) {
                NNX_LOGE("%s\n", "NULL != theta");
                return ZVOP_NNX_EFAIL;
            }
            if (thetaType == static_cast<int32_t>(ZVOP_MATRIX_32S_Q12)) {
                int32_t q;
                std::memcpy(&q, p, sizeof q);
                t[k] = static_cast<float>(q) / 4096.0f;
            } else {
                std::memcpy(&t[k], p, sizeof(float));
            }
        }
        const float Hin = static_cast<float>(ZVOP_Matrix_Rows(m_src_view[j]));
        const float Win = static_cast<float>(ZVOP_Matrix_Cols(m_src_view[j]));
        const float Hout = static_cast<float>(ZVOP_Matrix_Rows(m_dst_view[j]));
        const float Wout = static_cast<float>(ZVOP_Matrix_Cols(m_dst_view[j]));
        const float a00 = Win * t[4] / Wout, a01 = Win * t[3] / Hout;
        const float a10 = Hin * t[1] / Wout, a11 = Hin * t[0] / Hout;
        const double tx = (static_cast<double>(t[5]) + 1.0 - t[3] - t[4]) * 0.5 * Win;
        const double ty = (static_cast<double>(t[2]) + 1.0 - t[0] - t[1]) * 0.5 * Hin;
        const float rows[2][3] = {{a00, a01, static_cast<float>(tx)},
                                  {a10, a11, static_cast<float>(ty)}};
        const float half[2][3] = {{a00, a01, static_cast<float>(tx * 0.5)},
                                  {a10, a11, static_cast<float>(ty * 0.5)}};
        for (int pass = 0; pass < (yuv ? 2 : 1); ++pass) {
            zvop_matrix_t M = m_affine[pass ? kChroma + j : j];
            if (!M) continue;
            ZVOP_Matrix_Write(M);
            for (int r = 0; r < 2; ++r)
                std::memcpy(ZVOP_Matrix_Ptr(M, r, 0), pass ? half[r] : rows[r], sizeof rows[r]);
        }
    }
    zvivs_alg_utils_warp_param_tag ctrl;
    std::memset(&ctrl, 0, sizeof ctrl);
    ctrl.flags = ZVIVS_ALG_UTILS_WARP_INVERSE_MAP;
    ctrl.borderType = ZVIVS_ALG_UTILS_BORDER_CONSTANT;
    ZVOP_Matrix_Read(image);
    ZVOP_Matrix_Write(top);
    if (yuv) ctrl.borderValue[0] = 128.0;
    uint32_t count = static_cast<uint32_t>(n);
    if (ZVIVS_ALG_Utils_WarpAffine(m_alg_utils, m_src_view, count, m_affine, m_dst_view, &ctrl) <
        0) {
        NNX_LOGE("ALG_Utils_WarpAffine error !!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    if (yuv) {
        ctrl.borderValue[1] = 128.0;
        if (ZVIVS_ALG_Utils_WarpAffine(m_alg_utils, m_src_view + kChroma, count, m_affine + kChroma,
                                       m_dst_view + kChroma, &ctrl) < 0) {
            NNX_LOGE("ALG_Utils_WarpAffine error !!!!\n");
            return ZVOP_NNX_EFAIL;
        }
    }
    if (nodeutil::setBatch(top, n) != 0) NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
    return 0;
}

int32_t CSTNNode::control(uint32_t cmd, void* param) {
    if (!param) return nodeutil::answerCommon(*this, cmd, param, false);
    switch (cmd) {
        case NNX_NODE_SET_INPUT_CS_BY_NAME: {
            const InputCsParam* p = static_cast<const InputCsParam*>(param);
            if (!((p->cs >= 0 && p->cs <= 9) || (p->cs >= 100 && p->cs <= 125))) {
                NNX_LOGE("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :%d >= %d\n", p->cs, 9);
                return ZVOP_NNX_EFAIL;
            }
            m_map_input_cs[nodeutil::fieldText(p->name, sizeof p->name)] =
                convertIvsCsToImageCs(p->cs);
            return 0;
        }
        default:
            return nodeutil::answerCommon(*this, cmd, param, false);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeSTN, CSTNNode)
