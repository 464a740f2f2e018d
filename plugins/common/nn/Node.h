// The base of every node the serial net runs. A node is built by the node factory from its
// definition, receives the net's batch number before each creation pass, is created once its
// inputs are known, runs once per engine run and answers control commands; the net deletes it.
#ifndef KV_PLUGIN_NN_NODE_H
#define KV_PLUGIN_NN_NODE_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class Context;
class IGraph;
class CWorkspace;
class INodeDef;

class INodeBase {
public:
    INodeBase(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
    virtual ~INodeBase();
    INodeBase(const INodeBase&) = delete;
    INodeBase& operator=(const INodeBase&) = delete;

    // Sets the node up once its inputs are known; 0 on success.
    virtual int32_t create() = 0;
    // Releases what create acquired; the net never calls it, a node's destructor does.
    virtual int32_t destroy() = 0;
    // One forward pass: 0, 1 (success, and the net's pass ends after this node) or a failure.
    virtual int32_t run() = 0;
    // 0, or -1 for a command the node does not answer or a NULL parameter.
    virtual int32_t control(uint32_t cmd, void* param) = 0;

    // Enter name -> element type once; a second entry for a name keeps the first.
    int32_t set_input_data_type(const std::string& name, int32_t type);
    int32_t set_output_data_type(const std::string& name, int32_t type);

    RegisterNodeParam m_registerNodeParam;
    RegisterNodeShare* m_register_node_share = nullptr;
    std::map<std::string, zvop_matrix_t> m_debug_bottom_matrix;  // destroyed by the net
    int32_t m_status = 0;
    int32_t m_print_params = 0;
    INodeDef* m_node_def = nullptr;
    Context* m_context = nullptr;
    CWorkspace* m_workspace = nullptr;
    int32_t m_node_type = 0;
    std::string m_name;
    std::vector<std::string> m_bottom_name;
    std::vector<std::string> m_top_name;
    std::map<std::string, int32_t> m_bottom_data_type;
    std::map<std::string, int32_t> m_top_data_type;
    // How the dump writer names this node's blobs: -1 none, 0 plain name, 1 name + graph suffix.
    int32_t m_dump_name_mode = 0;
    int32_t m_bottom_dump_name_mode = 0;
};

class INode : public INodeBase {
public:
    INode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);

    // The batch shared by all inputs (active length of dimension 0, or the image count), or -1.
    // Bottoms named in `exempt` are not compared.
    int32_t get_bottom_batch(const std::unordered_map<std::string, std::string>* exempt = nullptr);

    void* m_hMem = nullptr;  // the workspace's memory handle
    int32_t m_batch_size = 0;
    uint64_t m_host_mem_size = 0;
    uint64_t m_dev_mem_size = 0;
    int32_t m_mem_type = 2;
    // Set by the net after a successful create, except Split and types 17 to 21, which set it
    // themselves when they could complete.
    int32_t m_created = 0;

    // Set by the net, read by two node classes: the inference node that gave the net its batch
    // (the first one in execution order), and the side of an inserted transpose node (1 output
    // side, the default; the net sets 0 for an input-side node before create).
    int32_t m_batchFromNet = 0;
    int32_t m_is_output_transpose = 1;
};

// Writes the four words of a memory report: host low, device low, host high, device high.
void nodeMemInfo(uint64_t host, uint64_t dev, void* record);

}  // namespace NNX
}  // namespace ZVOP

#endif
