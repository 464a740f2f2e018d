// Orders nodes producer before consumer, always taking the smallest free index next; reports one
// cycle when no order exists.
#pragma once

#include <cstdint>
#include <vector>

namespace zvpipe {

class TopologicalSorter {
public:
    explicit TopologicalSorter(int32_t num_nodes);
    void AddEdge(int32_t from, int32_t to);
    // False when no node is left; cyclic tells whether a cycle stopped the order.
    bool NextNode(int32_t* node_index, bool* cyclic, std::vector<int32_t>* cycle);

private:
    void FindCycle(std::vector<int32_t>* cycle);

    int32_t num_nodes_;
    std::vector<std::vector<int32_t>> adjacency_lists_;
    bool traversal_started_ = false;
    int32_t num_nodes_left_ = 0;
    std::vector<int32_t> nodes_ready_;
    std::vector<int32_t> indegree_;
};

}  // namespace zvpipe
