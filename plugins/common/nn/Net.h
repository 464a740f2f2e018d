// The serial net: the engine's nodes in execution order. It builds one node per definition of the
// graph, introduces the nodes to each other with control commands while it creates them, inserts
// conversion nodes where a consumer needs a blob in another form, runs the nodes one after the
// other on the caller's thread, routes control commands, and carries the diagnostics: profiling,
// node-blob dumps, the node information file and debug input matrices.
#ifndef KV_PLUGIN_NN_NET_H
#define KV_PLUGIN_NN_NET_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/NnxDump.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class Context;
class CWorkspace;
class IGraph;
class INode;
class INodeDef;

class INetBase {
public:
    virtual ~INetBase() = default;
    virtual int32_t run() = 0;
    virtual void profile() = 0;
    virtual int32_t control(const char* node_name, uint32_t cmd, void* param) = 0;

    std::string m_name;
    int32_t m_error_code = 0;
    uint64_t m_total_time = 0;
    uint64_t m_total_cpu_time = 0;
    int32_t m_batch = 0;
};

class CSerialNet : public INetBase {
public:
    CSerialNet(IGraph* graph, Context* ctx, CWorkspace* ws);
    ~CSerialNet() override;

    int32_t run() override;
    void profile() override;
    int32_t control(const char* node_name, uint32_t cmd, void* param) override;

    // Whether the node ran in the last run. Its outputs read as not produced only after a run
    // that ended before every node ran (a node answered 1 or failed).
    bool producerRan(const std::string& node) const;

    int32_t fill_debug_bottom_matrix(INode* node);
    int32_t control_get_debug_bottom_matrix(INode* node, void* param);
    int32_t dump_node_info(const std::vector<INode*>& nodes);

    bool m_profile_switch = false;
    bool m_node_dump_switch = false;
    bool m_node_info_dump_switch = false;
    bool m_profile_not_cover = false;
    int32_t m_profile_file_index = 0;
    std::string m_net_name;
    std::string m_dump_path;
    std::string m_profile_choose_name;
    int32_t m_dump_count = -1;
    int32_t m_run_batch_sum = 0;
    int32_t m_profile_runs = 0;
    int32_t m_profile_count = 1;
    int32_t m_profile_save = 1;
    int32_t m_dump_format = 0;
    std::string m_dump_prefix;
    int32_t m_dump_direction = 0;
    std::vector<INode*> m_nodes;
    std::vector<uint64_t> m_node_time;
    std::vector<uint64_t> m_node_cpu_time;
    std::vector<std::string> m_node_names;
    std::string m_cfg_version;
    std::string m_graph_name;
    std::string m_blob_suffix;
    int32_t m_saved_log_level = 0;
    IGraph* m_graph = nullptr;
    CWorkspace* m_workspace = nullptr;
    void* m_alg_utils = nullptr;
    std::unordered_map<std::string, std::string> m_input_rename;
    std::unordered_map<std::string, std::string> m_output_rename;
    // The definitions of the nodes the net inserted; kept as long as their nodes.
    std::vector<std::unique_ptr<INodeDef>> m_inserted_defs;

    // Run marks: node -> 1 once it ran in the last run. Consulted only while the switch is on
    // (the last run ended early); the override byte opens every output.
    bool m_mark_switch = false;
    std::unordered_map<std::string, int32_t> m_run_marks;
    bool m_mark_override = false;

private:
    struct RunBlob {
        std::string buffer;
        std::string node;
    };

    int32_t build(Context* ctx);
    int32_t creationPasses();
    int32_t exchange(INode* node);
    void prepareRun();
    int32_t syncBlobs(const std::vector<RunBlob>& blobs);
    void profileOn();
    void profileOff();
    void resetWindow();
    INode* nodeByName(const std::string& name) const;
    int32_t sendAll(INode* node, const std::vector<std::string>& targets, uint32_t cmd, void* param,
                    bool count_failure);

    std::unordered_map<std::string, INode*> m_by_name;
    std::vector<RunBlob> m_run_inputs, m_run_outputs;
    uint8_t m_exchange[192] = {};  // the record of 0x200, kept from call to call
    bool m_holds_log_level = false;
};

// The net over the graph's nodes, or NULL after "new CSerialNet failed!!!! \n".
CSerialNet* CreateNet(IGraph* graph, Context* ctx, CWorkspace* ws);

// Adds data-convert and transpose nodes after the net's nodes are created; 0 or -1.
int32_t insert_data_convert_node(CSerialNet* net, IGraph* graph, Context* ctx, CWorkspace* ws,
                                 const std::vector<INode*>& nodes, std::vector<INode*>& new_nodes,
                                 std::vector<std::string>& new_names);

}  // namespace NNX
}  // namespace ZVOP

#endif
