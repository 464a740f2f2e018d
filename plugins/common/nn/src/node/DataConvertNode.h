// The data-convert node that the net inserts after a producer whose output blob is also held in
// matrices of consumers that want another element type: after the producer ran, every further
// matrix of the blob gets the producer's values in its own type.
#ifndef KV_PLUGIN_NN_NODE_DATA_CONVERT_NODE_H
#define KV_PLUGIN_NN_NODE_DATA_CONVERT_NODE_H

#include "plugins/common/nn/Node.h"

namespace ZVOP {
namespace NNX {

class CDataConvertNode : public INode {
public:
    CDataConvertNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CDataConvertNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;

private:
    int32_t convert_buffer();
    void* m_alg_utils = nullptr;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
