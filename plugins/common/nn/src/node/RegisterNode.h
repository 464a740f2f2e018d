// The node behind the types served by an op table of callbacks instead of a class of their own:
// TopN, Proposal, RoiAlign and Algutils (tables filled by the framework) and Register (a table the
// application handed to graph creation, chosen by "/register_name"). The node copies the
// definition's table, points at the definition's shared record and moves matrices between that
// record and the workspace; the op does the work.
#ifndef KV_PLUGIN_NN_NODE_REGISTER_NODE_H
#define KV_PLUGIN_NN_NODE_REGISTER_NODE_H

#include <vector>

#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CRegisterNode : public INode {
public:
    CRegisterNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CRegisterNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

    // The matrices last published in the workspace, by bottom and by top position.
    std::vector<zvop_matrix_t> m_published_inputs;
    std::vector<zvop_matrix_t> m_published_outputs;

private:
    void takeFromWorkspace(const std::vector<std::string>& names, zvop_matrix_t* slots,
                           std::vector<zvop_matrix_t>& published);
    int32_t publish(const std::vector<std::string>& names, const zvop_matrix_t* slots,
                    std::vector<zvop_matrix_t>& published, bool changed_only);
    int32_t updateInput(void* param);
    bool m_op_destroyed = false;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
