// Small pieces the node classes share: reading a blob's first matrix without copying the buffer,
// dense matrices of a node's own, the batch range, the memory report and text fields of command
// records.
#ifndef KV_PLUGIN_NN_NODE_NODE_UTIL_H
#define KV_PLUGIN_NN_NODE_NODE_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_types.h"

namespace ZVOP {
namespace NNX {

class CWorkspace;
class INode;

namespace nodeutil {

// The first matrix registered for a blob (its producer's); -1 after the workspace's line when the
// blob has no buffer or no matrix.
int32_t firstMatrix(const CWorkspace* ws, const std::string& blob, zvop_matrix_t* out);

// Whether the blob's buffer holds a matrix already (no line when it does not).
bool hasMatrix(const CWorkspace* ws, const std::string& blob);

// A dense matrix of its own memory with the dimension count and sizes of `like` and element type
// `type`; 0 or the matrix interface's code.
int32_t createLike(zvop_matrix_t* out, zvop_matrix_t like, int32_t type, uint32_t flags);

// Destroys the matrices from the front, each leaving the list once destroyed; -1 (and the rest
// kept) when one refuses, after "ZVOP_NNX_SOK == ret" from `fn`.
int32_t destroyAll(std::vector<zvop_matrix_t>& list, const char* fn);

// Active range (0, length) of dimension 0.
int32_t setBatch(zvop_matrix_t m, int32_t length);
// Active length of dimension 0, or -1.
int32_t activeLength(zvop_matrix_t m);

// What every node's control answers the same way: a NULL parameter is refused, the memory report
// (ZVOP_NNX_NODE_GET_MEMINFO) given from the node's counters, any other command refused with the
// "unsupport cmd" line (the code in hexadecimal or as a signed decimal). 0 or -1.
int32_t answerCommon(const INode& node, uint32_t cmd, void* param, bool hex_code);

// The target blob's first matrix gets the active batch of the source blob's first matrix and,
// with `convert`, the source's values in its own element type. 0 or -1.
int32_t followBatch(const CWorkspace* ws, const std::string& from, const std::string& to,
                    void* alg_utils, bool convert);

// Text of at most cap - 1 bytes and its terminator.
void copyText(char* dst, size_t cap, const std::string& text);
// The NUL-terminated text of a fixed field of cap bytes.
std::string fieldText(const char* field, size_t cap);

}  // namespace nodeutil
}  // namespace NNX
}  // namespace ZVOP

#endif
