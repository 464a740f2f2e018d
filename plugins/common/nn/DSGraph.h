// The directed adjacency structure under a network graph: at most 64 vertices, each with an
// ordered list of previous and of next vertices (no two with the same value). The network graph
// derives from it and makes one vertex per node definition.
#ifndef KV_PLUGIN_NN_DS_GRAPH_H
#define KV_PLUGIN_NN_DS_GRAPH_H

#include <cstdint>
#include <string>
#include <vector>

namespace ZVOP {
namespace NNX {

class INodeDef;

struct GraphEdge;

struct GraphVertex {
    int32_t value;
    GraphEdge* prev;
    GraphEdge* next;
};

struct GraphEdge {
    GraphVertex* target;
    GraphEdge* next;
};

constexpr int32_t kMaxGraphVertices = 64;

class IBaseDSGraph {
public:
    IBaseDSGraph();
    virtual ~IBaseDSGraph();
    IBaseDSGraph(const IBaseDSGraph&) = delete;
    IBaseDSGraph& operator=(const IBaseDSGraph&) = delete;

    int32_t initGraph(const std::vector<int32_t>& values);
    GraphVertex* createVertex(int32_t value);
    int32_t insertEdge(GraphEdge** head, GraphVertex* target);
    int32_t insertEdges(GraphVertex* vertex, const std::vector<GraphVertex*>& prev,
                        const std::vector<GraphVertex*>& next);
    int32_t addEdge(int32_t index, int32_t prev_index, int32_t next_index);
    std::vector<int32_t> getPrevVertices(int32_t index) const;
    std::vector<int32_t> getNextVertices(int32_t index) const;

    int32_t m_vertex_num = 0;
    GraphVertex* m_vertices[kMaxGraphVertices];

private:
    GraphVertex* at(int32_t index) const;
};

// One vertex per node definition, in model order, with an edge wherever two nodes share a blob.
class CDSGraph : public IBaseDSGraph {
public:
    // Fails (status -1) for more than 64 definitions.
    explicit CDSGraph(const std::vector<INodeDef*>& defs);

    int32_t indexOf(const std::string& name) const;

    int32_t m_status = 0;
    std::vector<INodeDef*> m_defs;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
