// The head of a set-prediction (DETR) detector: per query a class index, a box and a score,
// decoded by the operator framework into 64-byte detection records mapped back into the source
// images. The IDS plug-in's build has no such node.
#define KV_SOURCE_NAME "src/node/DetrNode"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/DetHeadNode.h"
#include "plugins/common/nn/zvop_nnx.h"

#ifndef KV_NNX_NODE_TYPES_WITHOUT_DETR

namespace ZVOP {
namespace NNX {

class CDetrNode : public CDetHeadNode {
public:
    CDetrNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
        : CDetHeadNode(def, graph, ctx, ws) {}
    ~CDetrNode() override { destroy(); }
    int32_t create() override;
    int32_t destroy() override {
        m_in[0] = m_in[1] = m_in[2] = nullptr;
        return destroyCommon();
    }
    int32_t run() override { return runGroups(); }
    int32_t control(uint32_t cmd, void* param) override;

    zvivs_alg_utils_detr_config_t m_cfg{};
    zvop_matrix_t m_in[3] = {};

protected:
    CallGeometry geometry() override {
        return {&m_cfg.orig_width, &m_cfg.orig_height, &m_cfg.net_width, &m_cfg.net_height,
                &m_cfg.maxObjectNum, &m_cfg.batch_current, &m_cfg.batch_start,
                &m_cfg.correct_align_size,
                // The DETR record calls the fix mode its scale mode.
                &m_cfg.scale_mode};
    }
    int32_t checkRun() override {
        if (m_bottom_name.size() != 3) {
            NNX_LOGE_FN("run", "%s\n", "m_bottom_name.size() == 3");
            return ZVOP_NNX_EFAIL;
        }
        return 0;
    }
    int32_t decode() override;
    void printRuntime() override;
    const char* nodeKind() const override { return "Detr"; }
};

int32_t CDetrNode::create() {
    const char* fn = "create";
    const CDetrNodeDef* d = dynamic_cast<const CDetrNodeDef*>(m_node_def);
    if (!d || m_top_name.size() != 1) {
        NNX_LOGE_FN(fn, "%s\n", "m_top_name.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    if (allocGeometry() != 0) return ZVOP_NNX_EFAIL;
    max_obj_num = d->m_max_obj_num;
    int32_t ret = max_obj_num < 1 ? ZVOP_NNX_EFAIL : makeBuffers(max_obj_num);
    if (ret != 0) {
        NNX_LOGE_FN("init_workspace", "max_object_num:%d\n", max_obj_num);
    } else {
        if (!classesFit(d->m_class_num, d->m_thresh.size(), d->m_nms_class_thresh.size(),
                        "init_config_params")) {
            ret = ZVOP_NNX_EFAIL;
        } else {
            ret = makeThresholds(1, d->m_thresh, nullptr, d->m_nms_class_thresh, false);
        }
    }
    if (ret != 0) {
        NNX_LOGE_FN("init_params", "%s\n", "s32Ret == 0");
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    std::memset(&m_cfg, 0, sizeof m_cfg);
    m_cfg.classes = d->m_class_num;
    m_cfg.nms_all = d->m_nms_all;
    m_cfg.nms_class = m_nms;
    m_cfg.thresh = m_thresh;
    m_cfg.maxObjectNum = max_obj_num;
    m_cfg.batch_group_size = d->m_batch_group_size == -1 ? 1 : d->m_batch_group_size;
    m_cfg.orig_width = m_cfg.orig_height = m_cfg.net_width = m_cfg.net_height = 1;
    return 0;
}

int32_t CDetrNode::decode() {
    for (int32_t i = 0; i < 3; ++i) {
        if (m_workspace->get_buffer_matrix(m_bottom_name[static_cast<size_t>(i)], m_name,
                                           &m_in[i]) != 0 ||
            !m_in[i]) {
            NNX_LOGE_FN("run", "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
    }
    return ZVIVS_ALG_Utils_Detr(m_workspace->algUtils(), &m_cfg, m_in[0], m_in[1], m_in[2],
                                m_decoded) == 0
               ? 0
               : ZVOP_NNX_EFAIL;
}

void CDetrNode::printRuntime() {
    std::printf("***************Detr(%s) runtime params**************\n", m_name.c_str());
    std::printf(
        "Detr config : obj thresh[0]:%f [1]:%f [2]:%f maxObjectNum:%d nms_all:%f net_w:%d "
        "net_h:%d orig_w:%d orig_h:%d correct_align_size:%d",
        threshAt(0), threshAt(1), threshAt(2), m_cfg.maxObjectNum,
        static_cast<double>(m_cfg.nms_all), m_cfg.net_width, m_cfg.net_height, m_cfg.orig_width,
        m_cfg.orig_height, m_cfg.correct_align_size);
    printNmsAndEnd();
}

int32_t CDetrNode::control(uint32_t cmd, void* param) {
    bool handled = false;
    const int32_t ret = answerCommon(
        cmd, param, ZVOP_NNX_NODE_DETR_SET_RECTIFY_PARAMS, ZVOP_NNX_NODE_DETR_UPDATE_THRESH,
        ZVOP_NNX_NODE_DETR_UPDATE_MAX_DET_NUM, m_cfg.classes, &handled);
    if (handled) return ret;
    NNX_LOGE_FN("control", "unsupport cmd : %d\n", static_cast<int>(cmd));
    return ZVOP_NNX_EFAIL;
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeDetr, CDetrNode)

#else

// The row of this build constructs nothing: a "Detr" node is refused by its type.
extern const ::ZVOP::NNX::NodeFactoryRow kv_nnx_node_row_CDetrNode;
const ::ZVOP::NNX::NodeFactoryRow kv_nnx_node_row_CDetrNode = {::ZVOP::NNX::NodeTypeDetr,
                                                               "CDetrNode", nullptr};

#endif
