#include "plugins/common/nn/src/node/RegisterOpUtil.h"

#include "plugins/common/data/zvop_matrix.h"

namespace ZVOP {
namespace NNX {
namespace oputil {

bool readAs(RegisterNodeShare* s, const char* key, int32_t type, zvop_nnx_value_t* out) {
    *out = zvop_nnx_value_t{};
    if (!s->get_param || s->get_param(s->param_ctx, key, out) != 0) return false;
    return out->type == type;
}

bool readFloats(RegisterNodeShare* s, const char* key, std::vector<float>* out) {
    zvop_nnx_value_t v{};
    out->clear();
    if (!s->get_param || s->get_param(s->param_ctx, key, &v) != 0) return false;
    if (v.type == ZVOP_ValueArrayFloat && v.value.f32_array) {
        out->assign(v.value.f32_array, v.value.f32_array + v.num);
        return true;
    }
    if (v.type == ZVOP_ValueArrayInt && v.value.s32_array) {
        for (uint32_t i = 0; i < v.num; ++i)
            out->push_back(static_cast<float>(v.value.s32_array[i]));
        return true;
    }
    return false;
}

uint64_t matrixBytes(zvop_matrix_t m) {
    const int64_t step = ZVOP_Matrix_Stepi(m, 0), size = ZVOP_Matrix_Size(m, 0);
    return step > 0 && size > 0 ? static_cast<uint64_t>(step) * static_cast<uint64_t>(size) : 0;
}

}  // namespace oputil
}  // namespace NNX
}  // namespace ZVOP
