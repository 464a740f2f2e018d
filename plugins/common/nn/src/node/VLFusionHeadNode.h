// The head of an open-vocabulary vision-language detector: per pyramid level a box-regression
// map, optionally a centerness map and the dot-product logits against text embeddings, decoded by
// the operator framework over the node's anchor grids, class thresholds and class groups into
// 64-byte detection records mapped back into the source images.
#ifndef KV_PLUGIN_NN_NODE_VL_FUSION_HEAD_NODE_H
#define KV_PLUGIN_NN_NODE_VL_FUSION_HEAD_NODE_H

#include <map>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/nn/src/node/DetHeadNode.h"

namespace ZVOP {
namespace NNX {

class CVLFusionHeadNode : public CDetHeadNode {
public:
    static constexpr int32_t kLevels = 5;

    CVLFusionHeadNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CVLFusionHeadNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    zvivs_alg_utils_vl_fusion_head_config_t m_cfg{};
    std::string m_score_agg = "MEAN";
    int32_t m_enable_centerness = 0;
    int32_t m_layer_num = 0;
    float m_base_anchor[kLevels][4] = {};
    zvop_matrix_t m_logits[kLevels] = {}, m_center[kLevels] = {}, m_box[kLevels] = {},
                  m_anchor[kLevels] = {};
    std::map<int32_t, std::vector<std::vector<int32_t>>> m_class_groups;
    zvop_matrix_t m_groups[2] = {};  // class ids, index table
    std::vector<float> m_scratch;

protected:
    CallGeometry geometry() override;
    int32_t decode() override;
    void printRuntime() override;
    const char* nodeKind() const override { return "VL_fusion_head"; }
    void countRebuild(int32_t old_count, int32_t count, uint64_t old_decoded_bytes) override;

private:
    int32_t init_workspace();
    int32_t init_config_params();
    int32_t init_layer_params();
    int32_t takeInputs();
    int32_t setClassGroups(const void* param);
};

}  // namespace NNX
}  // namespace ZVOP

#endif
