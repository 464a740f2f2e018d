// Nodes after a network's outputs and beside it: the result transform (SSD detection rows into
// the framework's detection records), the custom node (the plate grey-edge operator on an image
// tensor) and the spatial transformer (images warped by predicted affine transforms).
#ifndef KV_PLUGIN_NN_NODE_HEAD_NODES_H
#define KV_PLUGIN_NN_NODE_HEAD_NODES_H

#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CResultTransformNode : public INode {
public:
    CResultTransformNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CResultTransformNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    std::string m_trans_type;
    std::vector<zvop_matrix_t> m_own_matrices;
    uint8_t* m_pResults = nullptr;
    int32_t m_result_rows = 0;

private:
    int32_t ssd_run();
};

class CCustomNode : public INode {
public:
    CCustomNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CCustomNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    int32_t m_custom_type = 1;  // 0: "PlateGrayEdge"
    std::unordered_map<std::string, uint32_t> m_map_input_cs;

private:
    int32_t PlateGrayEdge(int32_t batch);
    void* m_alg_utils = nullptr;
};

constexpr int32_t MAX_STN_ALG_BATCH_NUM = 128;

class CSTNNode : public INode {
public:
    CSTNNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CSTNNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    float m_theta[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int32_t m_fixed[6] = {0, 0, 0, 0, 0, 0};
    // Entry i serves the luma plane of batch item i, entry 128 + i its chroma plane.
    zvop_matrix_t m_affine[2 * MAX_STN_ALG_BATCH_NUM] = {};
    zvop_matrix_t m_src_view[2 * MAX_STN_ALG_BATCH_NUM] = {};
    zvop_matrix_t m_dst_view[2 * MAX_STN_ALG_BATCH_NUM] = {};
    std::unordered_map<std::string, int32_t> m_map_input_cs;
    std::vector<zvop_matrix_t> m_own_matrices;

private:
    int32_t create_matrix_from_yuv_matrix(int32_t i, zvop_matrix_t matrix, zvop_matrix_t* view,
                                          zvop_matrix_t* chroma, int32_t yuv);
    void* m_alg_utils = nullptr;
    // The image and output matrices the plane views were made over.
    zvop_matrix_t m_views_of_src = nullptr, m_views_of_dst = nullptr;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
