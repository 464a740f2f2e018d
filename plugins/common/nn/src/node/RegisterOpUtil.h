// What the built-in register ops share: the four memory words of the shared record, typed
// parameter reads through the record's reader, and the list of matrices an op made.
#ifndef KV_PLUGIN_NN_NODE_REGISTER_OP_UTIL_H
#define KV_PLUGIN_NN_NODE_REGISTER_OP_UTIL_H

#include <cstdint>
#include <vector>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {
namespace oputil {

inline uint64_t hostBytes(const RegisterNodeShare* s) {
    return static_cast<uint64_t>(s->host_mem_hi) << 32 | s->host_mem_lo;
}
inline uint64_t devBytes(const RegisterNodeShare* s) {
    return static_cast<uint64_t>(s->dev_mem_hi) << 32 | s->dev_mem_lo;
}
inline void storeMemory(RegisterNodeShare* s, uint64_t host, uint64_t dev) {
    s->host_mem_lo = static_cast<uint32_t>(host);
    s->host_mem_hi = static_cast<uint32_t>(host >> 32);
    s->dev_mem_lo = static_cast<uint32_t>(dev);
    s->dev_mem_hi = static_cast<uint32_t>(dev >> 32);
}

// The value of `key` when it reads with value type `type`; false otherwise (missing or another
// type).
bool readAs(RegisterNodeShare* s, const char* key, int32_t type, zvop_nnx_value_t* out);
// An integer or float array as floats; false when the key holds neither.
bool readFloats(RegisterNodeShare* s, const char* key, std::vector<float>* out);

// Bytes a matrix spans (step of dimension 0 x size of dimension 0).
uint64_t matrixBytes(zvop_matrix_t m);

}  // namespace oputil
}  // namespace NNX
}  // namespace ZVOP

#endif
