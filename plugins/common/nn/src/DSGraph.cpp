/*
 * Builds a graph of which node feeds which, from the blob names the node definitions share. Each
 * vertex carries the index of its definition and two linked edge lists, one for its predecessors
 * and one for its successors. CDSGraph creates all vertices first and then compares every pair of
 * definitions, adding edges through addEdge, insertEdges and insertEdge. The queries afterwards
 * only walk the finished lists.
 */
#include "plugins/common/nn/DSGraph.h"

#include <cstdlib>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"

namespace ZVOP {
namespace NNX {

IBaseDSGraph::IBaseDSGraph() {
    for (GraphVertex*& v : m_vertices) v = nullptr;
}

IBaseDSGraph::~IBaseDSGraph() {
    for (int32_t k = 0; k < m_vertex_num; ++k) {
        GraphVertex* v = m_vertices[k];
        if (!v) continue;
        // A vertex owns its edges, but an edge does not own its target, which is freed through its
        // own slot in m_vertices. All of them come from calloc, hence free and not delete.
        for (GraphEdge* list : {v->prev, v->next}) {
            while (list) {
                // The successor has to be read before its edge is freed.
                GraphEdge* next = list->next;
                std::free(list);
                list = next;
            }
        }
        std::free(v);
        m_vertices[k] = nullptr;
    }
}

GraphVertex* IBaseDSGraph::createVertex(int32_t value) {
    GraphVertex* v = static_cast<GraphVertex*>(std::calloc(1, sizeof(GraphVertex)));
    if (!v) {
        NNX_LOGE("calloc vertex failed!!!\n");
        return nullptr;
    }
    v->value = value;
    return v;
}

int32_t IBaseDSGraph::initGraph(const std::vector<int32_t>& values) {
    // Checked before any vertex is made, so a refused list leaves the graph as it was.
    if (values.size() > static_cast<size_t>(kMaxGraphVertices)) {
        NNX_LOGE("Error!!! vertex num %d is big than array:%d\n", static_cast<int>(values.size()),
                 kMaxGraphVertices);
        return ZVOP_NNX_EFAIL;
    }
    // A failed allocation leaves a null slot and does not fail the call, so users of at() must
    // expect null even for an index in range.
    for (size_t k = 0; k < values.size(); ++k) m_vertices[k] = createVertex(values[k]);
    m_vertex_num = static_cast<int32_t>(values.size());
    return 0;
}

// Appends at the end, so the order of insertion is kept. A target already in the list counts as
// success and adds nothing: inserting 5 into 2, 5 leaves it alone, inserting 7 gives 2, 5, 7.
int32_t IBaseDSGraph::insertEdge(GraphEdge** head, GraphVertex* target) {
    if (!head || !target) return ZVOP_NNX_EFAIL;
    GraphEdge** tail = head;
    for (GraphEdge* e = *head; e; e = e->next) {
        if (e->target->value == target->value) return 0;
        tail = &e->next;
    }
    GraphEdge* e = static_cast<GraphEdge*>(std::calloc(1, sizeof(GraphEdge)));
    if (!e) return ZVOP_NNX_EFAIL;
    e->target = target;
    *tail = e;
    return 0;
}

// An edge that cannot be added is only logged, the others are still tried, and the result is 0
// either way.
int32_t IBaseDSGraph::insertEdges(GraphVertex* vertex, const std::vector<GraphVertex*>& prev,
                                  const std::vector<GraphVertex*>& next) {
    const int32_t cur = vertex ? vertex->value : -1;
    for (GraphVertex* p : prev)
        if (!vertex || !p || insertEdge(&vertex->prev, p) != 0)
            NNX_LOGE("insert prev edge failed!!! cur_v:%d prev_v:%d\n", cur, p ? p->value : -1);
    for (GraphVertex* n : next)
        if (!vertex || !n || insertEdge(&vertex->next, n) != 0)
            NNX_LOGE("insert next edge failed!!! cur_v:%d next_v:%d\n", cur, n ? n->value : -1);
    return 0;
}

GraphVertex* IBaseDSGraph::at(int32_t index) const {
    return index >= 0 && index < m_vertex_num ? m_vertices[index] : nullptr;
}

// A negative neighbour index means that there is none on that side. One beyond the vertices
// becomes null and ends as an error line.
int32_t IBaseDSGraph::addEdge(int32_t index, int32_t prev_index, int32_t next_index) {
    std::vector<GraphVertex*> prev, next;
    if (prev_index >= 0) prev.push_back(at(prev_index));
    if (next_index >= 0) next.push_back(at(next_index));
    return insertEdges(at(index), prev, next);
}

std::vector<int32_t> IBaseDSGraph::getPrevVertices(int32_t index) const {
    std::vector<int32_t> out;
    if (GraphVertex* v = at(index))
        for (GraphEdge* e = v->prev; e; e = e->next) out.push_back(e->target->value);
    return out;
}

std::vector<int32_t> IBaseDSGraph::getNextVertices(int32_t index) const {
    std::vector<int32_t> out;
    if (GraphVertex* v = at(index))
        for (GraphEdge* e = v->next; e; e = e->next) out.push_back(e->target->value);
    return out;
}

namespace {

bool shareBlob(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& x : a)
        for (const std::string& y : b)
            if (x == y) return true;
    return false;
}

}  // namespace

CDSGraph::CDSGraph(const std::vector<INodeDef*>& defs) : m_defs(defs) {
    std::vector<int32_t> values;
    for (size_t k = 0; k < defs.size(); ++k) values.push_back(static_cast<int32_t>(k));
    if (initGraph(values) != 0) {
        // A constructor has no return value, so failure is kept in m_status and the graph stays
        // without edges.
        m_status = ZVOP_NNX_EFAIL;
        return;
    }
    const int32_t n = static_cast<int32_t>(defs.size());
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            // A node whose input and output share a blob name does not become its own neighbour.
            if (i == j) continue;
            // Each link is found twice, once from either end. If node 0 writes blob "a" and node 1
            // reads it, j = 0 adds 1 to the successors of 0, and j = 1 adds 0 to the predecessors
            // of 1.
            if (shareBlob(defs[j]->m_bottom, defs[i]->m_top)) addEdge(j, i, -1);
            if (shareBlob(defs[j]->m_top, defs[i]->m_bottom)) addEdge(j, -1, i);
        }
    }
}

// The first definition with the name wins; -1 means none has it.
int32_t CDSGraph::indexOf(const std::string& name) const {
    for (size_t k = 0; k < m_defs.size(); ++k)
        if (m_defs[k]->m_name == name) return static_cast<int32_t>(k);
    return -1;
}

}  // namespace NNX
}  // namespace ZVOP
