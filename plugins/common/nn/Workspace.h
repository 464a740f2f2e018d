// The per-engine table of blob buffers, where the nodes of a net and the engine's caller meet:
// per blob, the matrices, image lists and secondary matrices that stand for it, per node. The
// workspace owns none of them; it owns a memory handle and an operator-framework handle over it,
// through which the engine's nodes allocate and run their image operators.
#ifndef KV_PLUGIN_NN_WORKSPACE_H
#define KV_PLUGIN_NN_WORKSPACE_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/data/zvop_types.h"

namespace ZVOP {
namespace NNX {

class Context;
class INode;

struct BufferInfo {
    std::string name;
    std::vector<std::string> node_names;  // who registered, in order
    std::vector<zvop_matrix_t> mats;      // mats[k] belongs to node_names[k]
    std::vector<std::vector<zvop_image_t>> images;
    std::vector<zvop_matrix_t> secondary;
};

class CWorkspace {
public:
    CWorkspace(const std::string& name, Context* ctx);
    ~CWorkspace();
    CWorkspace(const CWorkspace&) = delete;
    CWorkspace& operator=(const CWorkspace&) = delete;

    int32_t init_buffer(const std::string& blob);
    BufferInfo* get_buffer(const std::string& blob) const;
    bool has_buffer(const std::string& blob) const { return m_buffers.count(blob) != 0; }
    int32_t set_buffer_matrix(const std::string& blob, const std::string& node,
                              zvop_matrix_t matrix);
    int32_t set_buffer_image(const std::string& blob, const std::string& node,
                             const std::vector<zvop_image_t>& images);
    // The same over an array of `count` handles, copied into the list the node keeps.
    int32_t set_buffer_image(const std::string& blob, const std::string& node,
                             const zvop_image_t* images, size_t count);
    int32_t set_buffer_secondary_matrix(const std::string& blob, const std::string& node,
                                        zvop_matrix_t matrix);
    int32_t get_buffer_matrix(const std::string& blob, const std::string& node,
                              zvop_matrix_t* out) const;
    int32_t get_buffer_secondary_matrix(const std::string& blob, const std::string& node,
                                        zvop_matrix_t* out) const;
    int32_t get_buffer_image(const std::string& blob, const std::string& node,
                             std::vector<zvop_image_t>* out) const;
    int32_t get_buffer_info(const std::string& blob, BufferInfo* out) const;
    int32_t get_attr_matrix(const std::string& name, zvop_matrix_t* out) const;
    void set_attr_matrix(const std::string& name, zvop_matrix_t matrix);

    int32_t get_bottom_batch(
        INode* node, const std::unordered_map<std::string, std::string>* exempt = nullptr) const;
    void dump_top(INode* node, const std::string& dir, int index, int format,
                  const std::string& suffix, const std::string& prefix) const;
    void dump_bottom(INode* node, const std::string& dir, int index, int format,
                     const std::string& suffix, const std::string& prefix) const;

    void* memHandle() const { return m_mem; }
    void* algUtils() const { return m_alg_utils; }
    const std::string& name() const { return m_name; }

    int32_t m_status = 0;

private:
    std::string m_name;
    std::map<std::string, BufferInfo*> m_buffers;
    std::map<std::string, zvop_matrix_t> m_attr_matrices;
    void* m_mem = nullptr;
    void* m_alg_utils = nullptr;
};

// Position of `node` in the record's node names: the first equal name, else 0.
size_t bufferPosition(const BufferInfo& buf, const std::string& node);

}  // namespace NNX
}  // namespace ZVOP

#endif
