// Hands out the nodes 0 to num_nodes_ - 1 of a directed graph so that the source of an edge comes
// before its target, with the smallest index first among those that are ready. Edges are collected
// first; the first NextNode call closes the graph to AddEdge, counts incoming edges and fills a
// heap of nodes that have none. Each successful call then pops one node and releases the targets
// that waited only for it. When nodes remain but the heap is empty, FindCycle searches the edges
// still stored.
#define KV_SOURCE_NAME "src/deps/topologicalsorter"

#include "plugins/ids/pipeline/TopologicalSorter.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

TopologicalSorter::TopologicalSorter(int32_t num_nodes) : num_nodes_(num_nodes) {
    if (num_nodes_ < 0)
        ZVPIPE_LOG_FATAL() << "Check failed: (num_nodes_)>=(0) "
                           << "Check failed"
                           << "num_nodes_"
                           << ">="
                           << "0";
    adjacency_lists_.resize(static_cast<size_t>(num_nodes_));
}

void TopologicalSorter::AddEdge(int32_t from, int32_t to) {
    if (!(!traversal_started_ && from < num_nodes_ && to < num_nodes_ && from >= 0 && to >= 0))
        ZVPIPE_LOG_FATAL() << "Check failed: !traversal_started_ && from < num_nodes_ && to < "
                              "num_nodes_ && from >= 0 && to >= 0 ";
    adjacency_lists_[static_cast<size_t>(from)].push_back(to);
}

bool TopologicalSorter::NextNode(int32_t* node_index, bool* cyclic, std::vector<int32_t>* cycle) {
    if (!traversal_started_) {
        indegree_.assign(static_cast<size_t>(num_nodes_), 0);
        for (auto& list : adjacency_lists_) {
            // Sorting brings repeated edges together so unique can drop them: 0 to 1 added twice
            // counts once in the indegree of 1. FindCycle later tries targets in this ascending
            // order too.
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
            for (int32_t to : list) ++indegree_[static_cast<size_t>(to)];
        }
        for (int32_t i = 0; i < num_nodes_; ++i) {
            if (indegree_[static_cast<size_t>(i)] == 0) {
                nodes_ready_.push_back(i);
                // std::greater turns the heap into a min-heap. With four nodes and the edges 0 to
                // 2 and 1 to 2, the heap starts as 0, 1, 3 and the order is 0, 1, 2, 3.
                std::push_heap(nodes_ready_.begin(), nodes_ready_.end(), std::greater<int32_t>());
            }
        }
        traversal_started_ = true;
        num_nodes_left_ = num_nodes_;
    }
    *cyclic = false;
    // A false return with cyclic false means every node was handed out; with cyclic true it means
    // the rest are blocked. Neither writes node_index.
    if (num_nodes_left_ == 0) return false;
    if (nodes_ready_.empty()) {
        *cyclic = true;
        FindCycle(cycle);
        return false;
    }
    --num_nodes_left_;
    std::pop_heap(nodes_ready_.begin(), nodes_ready_.end(), std::greater<int32_t>());
    *node_index = nodes_ready_.back();
    nodes_ready_.pop_back();
    std::vector<int32_t> targets;
    // Taking the list out leaves a finished node without outgoing edges, so FindCycle sees only
    // edges that start at unfinished nodes.
    targets.swap(adjacency_lists_[static_cast<size_t>(*node_index)]);
    for (int32_t to : targets) {
        if (--indegree_[static_cast<size_t>(to)] == 0) {
            nodes_ready_.push_back(to);
            std::push_heap(nodes_ready_.begin(), nodes_ready_.end(), std::greater<int32_t>());
        }
    }
    return true;
}

// Depth-first search with its own stack of node and next edge position, so a long chain does not
// deepen the call stack. A done node has had its edges exhausted without meeting a cycle and is
// not entered again.
void TopologicalSorter::FindCycle(std::vector<int32_t>* cycle) {
    cycle->clear();
    std::vector<bool> done(static_cast<size_t>(num_nodes_), false);
    std::vector<bool> on_path(static_cast<size_t>(num_nodes_), false);
    for (int32_t start = 0; start < num_nodes_; ++start) {
        if (done[static_cast<size_t>(start)]) continue;
        std::vector<std::pair<int32_t, size_t>> stack;
        stack.emplace_back(start, 0);
        on_path[static_cast<size_t>(start)] = true;
        while (!stack.empty()) {
            auto& top = stack.back();
            const auto& list = adjacency_lists_[static_cast<size_t>(top.first)];
            if (top.second >= list.size()) {
                done[static_cast<size_t>(top.first)] = true;
                on_path[static_cast<size_t>(top.first)] = false;
                stack.pop_back();
                continue;
            }
            // The position advances before emplace_back below, which may move the stack's storage
            // and invalidate top.
            const int32_t target = list[top.second++];
            if (done[static_cast<size_t>(target)]) continue;
            if (on_path[static_cast<size_t>(target)]) {
                // The path from target to the top of the stack is the cycle. With path 0, 1, 2, 3
                // and an edge 3 to 1, this collects 3, 2, 1, reversed to 1, 2, 3; the closing edge
                // is implied. A self edge gives one node.
                for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                    cycle->push_back(it->first);
                    if (it->first == target) break;
                }
                std::reverse(cycle->begin(), cycle->end());
                return;
            }
            stack.emplace_back(target, 0);
            on_path[static_cast<size_t>(target)] = true;
        }
    }
}

}  // namespace zvpipe
