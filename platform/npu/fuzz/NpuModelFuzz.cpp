// libFuzzer target of the NPU stand-in's model loader: the input is a model package; one that
// loads is run once on zeroed buffers of the sizes its description asks for (bounded), so that
// the input stage and the output writer read and write only inside them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/npu/svp_acl.h"

namespace {

const size_t kMaxBuffer = size_t(16) << 20;

void runOnce(uint32_t id) {
    svp_acl_mdl_desc* desc = svp_acl_mdl_create_desc();
    if (desc == nullptr || svp_acl_mdl_get_desc(desc, id) != SVP_ACL_SUCCESS) {
        svp_acl_mdl_destroy_desc(desc);
        return;
    }
    std::vector<std::vector<uint8_t>> memory;
    std::vector<svp_acl_data_buffer*> buffers;
    svp_acl_mdl_dataset* sets[2] = {svp_acl_mdl_create_dataset(), svp_acl_mdl_create_dataset()};
    bool fits = true;
    for (int input = 1; input >= 0 && fits; --input) {
        const size_t count =
            input ? svp_acl_mdl_get_num_inputs(desc) : svp_acl_mdl_get_num_outputs(desc);
        for (size_t i = 0; i < count && fits; ++i) {
            const size_t size = input ? svp_acl_mdl_get_input_size_by_index(desc, i)
                                      : svp_acl_mdl_get_output_size_by_index(desc, i);
            if (size == 0 || size > kMaxBuffer) {
                fits = false;
                break;
            }
            memory.emplace_back(size);
            const size_t stride = input ? svp_acl_mdl_get_input_default_stride(desc, i)
                                        : svp_acl_mdl_get_output_default_stride(desc, i);
            buffers.push_back(svp_acl_create_data_buffer(memory.back().data(), size, stride));
            svp_acl_mdl_add_dataset_buffer(sets[input ? 0 : 1], buffers.back());
        }
    }
    if (fits) svp_acl_mdl_execute(id, sets[0], sets[1]);
    for (svp_acl_data_buffer* b : buffers) svp_acl_destroy_data_buffer(b);
    svp_acl_mdl_destroy_dataset(sets[0]);
    svp_acl_mdl_destroy_dataset(sets[1]);
    svp_acl_mdl_destroy_desc(desc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = svp_acl_init(nullptr) == SVP_ACL_SUCCESS;
    (void)initialised;
    if (size > (size_t(1) << 22)) return 0;
    uint32_t id = 0;
    if (svp_acl_mdl_load_from_mem(data, size, &id) != SVP_ACL_SUCCESS) return 0;
    runOnce(id);
    svp_acl_mdl_unload(id);
    return 0;
}
