// A network graph: the node definitions of a model package, the model's input and output blobs,
// the consumer and producer of every blob, and the adjacency of the nodes. It serves one engine,
// which the net builds from the graph's definitions and neighbour queries.
#ifndef KV_PLUGIN_NN_GRAPH_H
#define KV_PLUGIN_NN_GRAPH_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class CDSGraph;
class ZVModelParser;

constexpr uint32_t kGraphMagic = 0xFE12BAA1u;
constexpr uint32_t kGraphMagicDead = 0x01ED455Eu;

class IGraph {
public:
    IGraph();
    virtual ~IGraph();
    IGraph(const IGraph&) = delete;
    IGraph& operator=(const IGraph&) = delete;

    int32_t create(const char* model_file, const char* key, const void* mem, uint64_t size,
                   const graph_register_node_param_t* params, int32_t num);
    int32_t destroy();
    void releaseCnn();
    void print() const;

    int32_t users() const { return m_users; }
    void addRef() { ++m_users; }
    void releaseRef() {
        if (m_users > 0) --m_users;
    }
    // Whether an engine was ever built on the graph (its CNN descriptors are gone then).
    bool engineBuilt() const { return m_engine_built; }
    void markEngineBuilt() { m_engine_built = true; }

    bool isValid() const { return m_magic == kGraphMagic; }
    const std::string& algName() const { return m_alg_name; }
    const std::string& algVersion() const { return m_alg_version; }
    const std::string& cfgVersion() const;
    uint64_t modelSize() const { return m_model_size; }
    const std::string& transposeSuffix() const { return m_transpose_suffix; }
    const std::vector<int32_t>& options() const { return m_options; }
    const std::vector<std::string>& nodeNames() const { return m_node_names; }
    const std::vector<std::string>& inputBlobs() const { return m_input_blobs; }
    const std::vector<std::string>& outputBlobs() const { return m_output_blobs; }
    const std::vector<std::string>& constantsNodes() const { return m_constants_nodes; }
    INodeDef* nodeDef(const std::string& name) const;
    bool isInputBlob(const std::string& blob) const;
    bool isOutputBlob(const std::string& blob) const;

    // The consumer (bottom map) or producer (top map) of a blob. Exact: the map's own entry
    // (entered empty when absent); otherwise the blob with the transpose suffix first, then the
    // blob itself, "" when neither is present.
    std::string get_blob_node(const std::string& blob, bool consumer, bool exact);
    void add_bottom_blob(const std::string& blob, const std::string& node);
    void add_top_blob(const std::string& blob, const std::string& node);

    // Neighbours of a node of the given type (NodeTypeInvaild: any), in model order. The
    // transitive searches list the nearest node of the type on every path (a node met over two
    // paths twice) and never walk a node that is already on the current path.
    std::vector<std::string> get_next_nodes(const std::string& name, int32_t type) const;
    std::vector<std::string> get_prev_nodes(const std::string& name, int32_t type) const;
    std::vector<std::string> get_upstream_nodes(const std::string& name, int32_t type) const;
    std::vector<std::string> get_upstream_nodes(const std::string& name, int32_t type,
                                                const std::vector<int32_t>& stop_types) const;
    std::vector<std::string> get_downstream_nodes(const std::string& name, int32_t type) const;

    // Flat-interface helpers.
    int32_t setOpt(int32_t opt);
    int32_t nodeNamesByType(const char* type, const char** names, uint32_t* num);
    int32_t nodeValue(const char* node_name, const char* key, zvop_nnx_value_t* value);

private:
    int32_t registerParams(const graph_register_node_param_t* params, int32_t num);
    std::vector<std::string> neighbours(const std::string& name, int32_t type, bool next) const;
    void walk(int32_t vertex, int32_t type, bool up, const std::vector<int32_t>* stop,
              std::vector<bool>& on_path, std::vector<std::string>& out) const;

    std::string m_transpose_suffix;
    uint64_t m_model_size = 0;
    std::vector<int32_t> m_options;
    std::vector<std::string> m_name_scratch;
    uint32_t m_magic = kGraphMagic;
    int32_t m_users = 0;
    bool m_engine_built = false;
    std::string m_alg_name;
    std::string m_alg_version;
    std::vector<std::string> m_node_names;
    std::unordered_map<std::string, INodeDef*> m_node_defs;
    std::vector<INodeDef*> m_all_defs;  // every definition the parser made, owned
    std::unordered_map<std::string, std::string> m_bottom_map;
    std::unordered_map<std::string, std::string> m_top_map;
    std::vector<std::string> m_all_bottoms;
    std::vector<std::string> m_all_tops;
    std::vector<std::string> m_input_blobs;
    std::vector<std::string> m_output_blobs;
    std::vector<std::string> m_constants_nodes;
    std::unique_ptr<ZVModelParser> m_parser;
    std::unique_ptr<CDSGraph> m_pgraph;
    std::vector<graph_register_node_param_t> m_registered;
    RegisteredOps m_registered_map;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
