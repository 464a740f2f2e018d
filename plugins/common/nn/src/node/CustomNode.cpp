// Runs one built-in image operation, PlateGrayEdge, on the first input blob and writes to the
// first output blob. The constructor turns the type text of the definition into a number, and
// create() and run() refuse any number but 0. The colour space of an input is not part of its
// matrix: control() stores it by blob name, and PlateGrayEdge() reads it at each run to decide
// whether the matrix layout is acceptable. It therefore has to be set before the first run.
#define KV_SOURCE_NAME "src/node/CustomNode"

#include <algorithm>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

// Accepts the two code ranges 0 to 9 and 100 to 126. The code arrives as a signed value and is
// cast to unsigned first, so a negative one becomes very large and is refused.
bool colourSpaceCode(uint32_t cs) {
    return cs <= 9 || (cs >= 100 && cs <= 126);
}

}  // namespace

CCustomNode::CCustomNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    // Any other type text becomes 1, which does not fail here but in create(). If the definition
    // is of another class, the cast gives null and the member keeps its initial value.
    if (const CCustomNodeDef* d = dynamic_cast<const CCustomNodeDef*>(def))
        m_custom_type = d->m_custom_type == "PlateGrayEdge" ? 0 : 1;
    // Each input starts with a placeholder that the layout tests in PlateGrayEdge() do not name,
    // so a run before the colour space is set ends in an error.
    for (const std::string& b : m_bottom_name) m_map_input_cs[b] = ZVOP_IVS_COLORSPACE_NR;
}

CCustomNode::~CCustomNode() {
    destroy();
}

int32_t CCustomNode::create() {
    if (m_custom_type != 0) {
        NNX_LOGE("Unsupport custom node type:%d\n", m_custom_type);
        return ZVOP_NNX_EFAIL;
    }
    NNX_CHECK_RET(m_bottom_name.size() == 1, ZVOP_NNX_EFAIL);
    // Two outputs are allowed, but PlateGrayEdge() fills only the first.
    NNX_CHECK_RET((m_top_name.size() == 1) || (m_top_name.size() == 2), ZVOP_NNX_EFAIL);
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    return 0;
}

int32_t CCustomNode::destroy() {
    return 0;
}

int32_t CCustomNode::run() {
    const int32_t batch = get_bottom_batch();
    if (batch < 0) {
        NNX_LOGE("get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    if (m_custom_type != 0) return ZVOP_NNX_EFAIL;
    return PlateGrayEdge(batch);
}

int32_t CCustomNode::PlateGrayEdge(int32_t batch) {
    const uint32_t cs = m_map_input_cs[m_bottom_name[0]];
    zvop_matrix_t bottom = nullptr, top = nullptr;
    if (m_workspace->get_buffer_matrix(m_bottom_name[0], m_name, &bottom) != 0 ||
        !ZVOP_Matrix_Is_Valid(bottom)) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(bottomMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    int32_t start = 0, bottomLength = 0;
    // Dimension 1 is the channel count, and it is the active length that is tested, not the
    // allocated size.
    ZVOP_Matrix_GetActiveRange(bottom, 1, &start, &bottomLength);
    const int32_t bottomType = ZVOP_Matrix_Type(bottom);
    // Four layouts pass: three or four separate planes of float32 or 8-bit values, one 8-bit luma
    // plane, and packed pixels of four or three bytes. Packed pixels count as one channel here
    // because their components are part of the element type. RGB appears twice, so the channel
    // count and the element type decide which form is meant.
    const bool planes = (bottomLength == 3 || bottomLength == 4) &&
                        (cs == ZVOP_IVS_COLORSPACE_BGRP || cs == ZVOP_IVS_COLORSPACE_RGBP ||
                         cs == ZVOP_IVS_COLORSPACE_RGB) &&
                        (bottomType == ZVOP_MATRIX_32F || bottomType == ZVOP_MATRIX_8U);
    const bool luma = bottomLength == 1 &&
                      (cs == ZVOP_IVS_COLORSPACE_Y || cs == ZVOP_IVS_COLORSPACE_YUV420SP ||
                       cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU) &&
                      bottomType == ZVOP_MATRIX_8U;
    const bool argb = bottomLength == 1 && cs == ZVOP_IVS_COLORSPACE_ARGB &&
                      bottomType == static_cast<int32_t>(ZVOP_MATRIX_8UC4);
    const bool rgb = bottomLength == 1 && cs == ZVOP_IVS_COLORSPACE_RGB &&
                     bottomType == static_cast<int32_t>(ZVOP_MATRIX_8UC3);
    if (!planes && !luma && !argb && !rgb) {
        NNX_LOGE("%s\n",
                 "(((3 == bottomLength) || (4 == bottomLength)) && ((ZVOP_IVS_COLORSPACE_BGRP == "
                 "preproc_dst_cs) || (ZVOP_IVS_COLORSPACE_RGBP == preproc_dst_cs) || "
                 "(ZVOP_IVS_COLORSPACE_RGB == preproc_dst_cs)) && ((ZVOP_MATRIX_32F == "
                 "bottomType) || (ZVOP_MATRIX_8U == bottomType))) || ((1 == bottomLength) && "
                 "((ZVOP_IVS_COLORSPACE_Y == preproc_dst_cs) || (ZVOP_IVS_COLORSPACE_YUV420SP == "
                 "preproc_dst_cs) || (ZVOP_IVS_COLORSPACE_YUV420SP_VU == preproc_dst_cs)) && "
                 "(ZVOP_MATRIX_8U == bottomType)) || ((1 == bottomLength) && "
                 "(ZVOP_IVS_COLORSPACE_ARGB == preproc_dst_cs) && (ZVOP_MATRIX_8UC4 == "
                 "bottomType)) || ((1 == bottomLength) && (ZVOP_IVS_COLORSPACE_RGB == "
                 "preproc_dst_cs) && (ZVOP_MATRIX_8UC3 == bottomType))");
        return ZVOP_NNX_EFAIL;
    }
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &top) != 0 ||
        !ZVOP_Matrix_Is_Valid(top)) {
        NNX_LOGE("%s\n", "ZVOP_Matrix_Is_Valid(topMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    int32_t topLength = 0;
    const int32_t ret = ZVOP_Matrix_GetActiveRange(top, 1, &start, &topLength);
    const int32_t topType = ZVOP_Matrix_Type(top);
    // The output has either one channel of any element type or four channels of float32.
    if (!((0 == ret) && ((1 == topLength) || ((4 == topLength) && (ZVOP_MATRIX_32F == topType))))) {
        NNX_LOGE("%s\n",
                 "(0 == s32Ret) && ((1 == topLength) || ((4 == topLength) && (ZVOP_MATRIX_32F == "
                 "topType)))");
        return ZVOP_NNX_EFAIL;
    }
    zvivs_alg_utils_plate_gray_edge_param_tag ctrl;
    std::memset(&ctrl, 0, sizeof ctrl);
    ctrl.src_cs = cs;
    // When input and output are the same four-channel matrix, the source is passed as null and the
    // operation gets the shared matrix only as its destination.
    const bool inPlace = bottom == top && bottomLength == 4;
    if (ZVIVS_ALG_Utils_PlateGrayEdge(m_alg_utils, inPlace ? nullptr : bottom, top, &ctrl) != 0) {
        NNX_LOGE("%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    if (nodeutil::setBatch(top, batch) != 0) NNX_LOGE_FN("update_result", "%s\n", "s32Ret == 0");
    return 0;
}

int32_t CCustomNode::control(uint32_t cmd, void* param) {
    // A null parameter goes straight to the common handler, so the case below can read its
    // parameter without another test.
    if (!param) return nodeutil::answerCommon(*this, cmd, param, false);
    switch (cmd) {
        case NNX_NODE_SET_INPUT_CS_BY_NAME: {
            const InputCsParam* p = static_cast<const InputCsParam*>(param);
            const uint32_t cs = static_cast<uint32_t>(p->cs);
            if (!colourSpaceCode(cs)) {
                NNX_LOGE("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :%d > %d\n", p->cs, 9);
                return ZVOP_NNX_EFAIL;
            }
            // The name comes from a fixed-size field, so its size is passed along to bound the
            // read.
            const std::string name = nodeutil::fieldText(p->name, sizeof p->name);
            auto it = m_map_input_cs.find(name);
            if (it == m_map_input_cs.end()) {
                NNX_LOGE("NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match %s in m_map_input_cs\n",
                         name.c_str());
                return ZVOP_NNX_EFAIL;
            }
            // The name has to be a current input as well as a key of the map, which was filled
            // from the input list at construction.
            if (std::find(m_bottom_name.begin(), m_bottom_name.end(), name) ==
                m_bottom_name.end()) {
                NNX_LOGE(
                    "NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match %s in bottom name list\n",
                    name.c_str());
                return ZVOP_NNX_EFAIL;
            }
            // No rebuild is needed: the next run looks the value up again.
            it->second = cs;
            return 0;
        }
        default:
            return nodeutil::answerCommon(*this, cmd, param, false);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeCustom, CCustomNode)
