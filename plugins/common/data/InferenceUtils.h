// The matrix bookkeeping of an inference engine: per blob the engine's matrix over the runtime
// buffer and the caller's bound matrix, with zero copy where they are interchangeable.
#ifndef KV_PLUGIN_DATA_INFERENCE_UTILS_H
#define KV_PLUGIN_DATA_INFERENCE_UTILS_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "plugins/common/data/IInference.h"

namespace iat {

struct Dims {
    int32_t ndims = 0;
    int32_t sizes[5] = {};
    int32_t extents[5] = {};
    int32_t dtype = 0;
    int32_t qvalue = 0;
};

struct MatrixPair {
    zvop_matrix_t internal = nullptr;
    zvop_matrix_t caller = nullptr;
};

using MatrixMap = std::map<std::string, MatrixPair>;

class InferenceUtils {
public:
    static int dt_infer2matrix(int dtype, int qvalue);
    static zvop_matrix_t create_matrix_from_dims_cs_ext(const Dims& dims, void* ptr, void* ptr_hw,
                                                        int cs);
    static zvop_matrix_t create_matrix_from_dims(const Dims& dims, void* ptr, void* ptr_hw);
    static int check_matrix_sizes(zvop_matrix_t a, zvop_matrix_t b);
    static int check_matrix_steps(zvop_matrix_t a, zvop_matrix_t b);
    static int check_matrix_types(zvop_matrix_t a, zvop_matrix_t b);
    static int check_matrix_diff(zvop_matrix_t caller, zvop_matrix_t internal);

    int data_convert(zvop_matrix_t src, zvop_matrix_t dst);
    int bind_input(const std::string& name, zvop_matrix_t m);
    int bind_output(const std::string& name, zvop_matrix_t m);

    // The runtime's buffer redirection for a blob (zero copy); 0 or negative.
    using Redirect = std::function<int(const std::string& name, void* addr, int kind)>;
    int set_in_matrix_map(int batch, MatrixMap& map, int (*sync)(zvop_matrix_t),
                          const char* engine_kind, const Redirect& redirect);
    int set_out_matrix_map(int batch, MatrixMap& map, int (*sync)(zvop_matrix_t),
                           const char* engine_kind, const Redirect& redirect);
    int out_matrix_map_post_proc(int batch, MatrixMap& map);

    MatrixMap in_matrix_map, out_matrix_map;
    void* algutils_handle = nullptr;
    ModelDesc model_desc{};
    bool zero_copy_in = true, zero_copy_out = true;
    std::set<std::string> batch_exempt;
};

}  // namespace iat

#endif
