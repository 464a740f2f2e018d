// Debug files of the framework: matrices and images as raw, packed or text files, the node-blob
// dumps named after their node position and blob, and the profile reports. Every file lies inside
// its dump directory: names are built from blob, node and algorithm names of model packages, so a
// name that would leave the directory is refused like a file that cannot be created.
#ifndef KV_PLUGIN_NN_NNX_DUMP_H
#define KV_PLUGIN_NN_NNX_DUMP_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_types.h"

namespace ZVOP {
namespace NNX {

// Opens `path` for `mode` when it lies inside `dir` (NULL: the dump directory ZVNNX_DUMP_PATH).
FILE* openDumpFile(const char* dir, const std::string& path, const char* mode);

int dump_bin(const std::string& path, const void* data, int bytes);
int dump_bin_nostride(const std::string& path, zvop_matrix_t matrix);
void dump_matrix(const std::string& path, zvop_matrix_t matrix, int format);
void dump_image(const std::string& path, zvop_image_t image, int format);
// dir/[prefix.]Output_<index>.<blob> (or Input_) followed by the matrix's sizes and type.
void dump_blob(const std::string& dir, int index, const std::string& blob, void* handle, int format,
               bool output, const std::string& prefix);

using MemWords = std::array<uint32_t, 4>;  // host low, device low, host high, device high

int dump_profile_result(const std::string& dir, const std::string& alg_name,
                        const std::vector<std::string>& node_names,
                        const std::vector<uint64_t>& latency_us,
                        const std::vector<uint64_t>& cpu_latency_ns,
                        const std::vector<MemWords>& mem, bool not_cover, int& run_counter,
                        uint32_t run_batch);
int dump_profile_result_not_cover(const std::string& dir, const std::string& alg_name,
                                  const std::vector<std::string>& node_names,
                                  const std::vector<uint64_t>& latency_us,
                                  const std::vector<uint64_t>& cpu_latency_ns,
                                  const std::vector<MemWords>& mem, int& run_counter,
                                  uint32_t run_batch);

// A name as the contents of a JSON string (quotes, backslashes and control characters escaped).
std::string jsonEscape(const std::string& text);

}  // namespace NNX
}  // namespace ZVOP

#endif
