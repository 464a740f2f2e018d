// The shape nodes: split (a blob under another name, or a copy in another element type),
// transpose (inserted by the net beside inference nodes, between the engine's layout and type and
// the declared ones), flatten (dimensions 2 and 3 into one) and permute (four dimensions
// reordered). Outputs are the input's matrix itself where neither type nor layout changes;
// matrices a node makes are dense, of their own memory, and destroyed by its destroy.
#ifndef KV_PLUGIN_NN_NODE_SHAPE_NODES_H
#define KV_PLUGIN_NN_NODE_SHAPE_NODES_H

#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CSplitNode : public INode {
public:
    CSplitNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CSplitNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    std::vector<int32_t> split_top_data_type;
    int32_t m_construct_ret = 0;
    std::vector<int32_t> m_need_convert;
    // One slot per pair; the pair's own matrix when it is converted.
    std::vector<zvop_matrix_t> m_own_matrices;

private:
    int32_t update_input();
    bool hasCode(size_t pair) const { return pair < split_top_data_type.size(); }
    void* m_alg_utils = nullptr;
};

class CTransposeNode : public INode {
public:
    CTransposeNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CTransposeNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    std::string m_transpose_suffix;
    std::unordered_map<std::string, int32_t> m_map_infer_bottom_matrix_type;
    std::unordered_map<std::string, int32_t> m_map_infer_json_bottom_data_type;
    std::unordered_map<std::string, int32_t> m_map_infer_json_top_data_type;
    std::unordered_map<std::string, int32_t> m_map_input_matrix_set;
    std::unordered_map<std::string, std::string> m_map_suffixed_blob;
    std::vector<int32_t> m_convert_modes;
    std::vector<zvop_matrix_t> m_own_matrices;

private:
    int32_t createOutputSide(size_t pair);
    int32_t createInputSide(size_t pair);
    int32_t setTypes(const void* param, std::unordered_map<std::string, int32_t>& map,
                     const char* what, const char* map_name);
    // Suffixed names of the pairs, made once at create.
    std::vector<std::string> m_suffixed_bottom, m_suffixed_top;
    void* m_alg_utils = nullptr;
};

class CFlattenNode : public INode {
public:
    CFlattenNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    int32_t create() override;
    int32_t destroy() override { return 0; }
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    int32_t m_axis = -1;
    int32_t m_end_axis = -1;
};

class CPermuteNode : public INode {
public:
    CPermuteNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CPermuteNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    std::vector<int32_t> m_order;
    uint32_t m_axes[4] = {0, 1, 2, 3};
    std::vector<zvop_matrix_t> m_own_matrices;

private:
    void* m_alg_utils = nullptr;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
