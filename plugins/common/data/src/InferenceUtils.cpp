#include "plugins/common/data/InferenceUtils.h"

#include <algorithm>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace iat {

#define IU_LOGE(fn, ...) ALG_LOG_AT_FN(1, "Error", fn, __VA_ARGS__)

int InferenceUtils::dt_infer2matrix(int dtype, int qvalue) {
    switch (dtype) {
        case 0:
            return ZVOP_MATRIX_32F;
        case 1:
            return ZVOP_MATRIX_16F;
        case 2:
            return ZVOP_MATRIX_8S;
        case 3:
            return ZVOP_MATRIX_32S;
        case 4:
            return ZVOP_MATRIX_8U;
        case 5:
            return static_cast<int>(ZVOP_MATRIX_32S_Q12);
        case 6:
            return ZVOP_MATRIX_16S + ((qvalue & 0xFF) << 12);
        default:
            return -1;
    }
}

zvop_matrix_t InferenceUtils::create_matrix_from_dims_cs_ext(const Dims& dims, void* ptr,
                                                             void* ptr_hw, int cs) {
    const char* fn = "create_matrix_from_dims_cs_ext";
    int type = dt_infer2matrix(dims.dtype, dims.qvalue);
    if (type < 0) {
        IU_LOGE(fn, "dt_infer2matrix failed !!!!\n");
        return nullptr;
    }
    int e = ZVOP_Matrix_TypeElementSize(static_cast<uint32_t>(type));
    if (e <= 0) {
        IU_LOGE(fn, "Matrix_ElementSizeFromType failed !!!! dtSize:%d\n", e);
        return nullptr;
    }
    const int N = dims.sizes[0], H = dims.sizes[2], W = dims.sizes[3], PH = dims.extents[2],
              PW = dims.extents[3];
    int32_t sizes[5] = {}, steps[5] = {};
    int nd = 4;
    if (cs == 0 || cs == 12 || cs == 15 || cs == 19) {
        const int32_t s = e * PW * PH * 3 / 2;
        sizes[0] = N, sizes[1] = 1, sizes[2] = H * 3 / 2, sizes[3] = W;
        steps[0] = s, steps[1] = s, steps[2] = e * PW, steps[3] = e;
    } else if (cs == 8 || cs == 17 || cs == 14) {
        type = cs == 14 ? static_cast<int>(ZVOP_MATRIX_8UC4) : static_cast<int>(ZVOP_MATRIX_8UC3);
        const int ep = cs == 14 ? 4 : 3;
        sizes[0] = N, sizes[1] = 1, sizes[2] = H, sizes[3] = W;
        steps[0] = steps[1] = ep * PW * PH, steps[2] = ep * PW, steps[3] = ep;
    } else {
        nd = dims.ndims;
        for (int i = 0; i < nd; ++i) sizes[i] = dims.sizes[i];
        steps[nd - 1] = e;
        for (int i = nd - 2; i >= 0; --i) steps[i] = steps[i + 1] * dims.extents[i + 1];
    }
    zvop_matrix_t m = nullptr;
    int ret =
        ZVOP_Matrix_Create2(&m, nd, sizes, steps, static_cast<uint32_t>(type), ptr, ptr_hw, 32);
    if (ret != 0) {
        IU_LOGE(fn, "Matrix_Create2 failed !!!! ret:%d\n", ret);
        return nullptr;
    }
    return m;
}

zvop_matrix_t InferenceUtils::create_matrix_from_dims(const Dims& dims, void* ptr, void* ptr_hw) {
    const char* fn = "create_matrix_from_dims";
    if (dims.ndims > 5 || dims.ndims < 1) {
        IU_LOGE(fn, "create_matrix_from_dims only support dims less than 5!\n");
        return nullptr;
    }
    int32_t alloc[5] = {};
    for (int i = 0; i < dims.ndims; ++i) alloc[i] = std::max(dims.sizes[i], dims.extents[i]);
    const int type = dt_infer2matrix(dims.dtype, dims.qvalue);
    if (type < 0) {
        IU_LOGE(fn, "dt_infer2matrix failed !!!!\n");
        return nullptr;
    }
    // Dimensions from the outermost to the innermost, for every dimension count.
    const int32_t order[5] = {0, 1, 2, 3, 4};
    int32_t steps[5] = {};
    int ret = ZVOP_Matrix_CalcSteps(steps, alloc, order, static_cast<uint32_t>(type), dims.ndims);
    if (ret != 0) {
        IU_LOGE(fn, "Matrix_CalcSteps failed !!!! ret:%d\n", ret);
        return nullptr;
    }
    zvop_matrix_t m = nullptr;
    ret = ZVOP_Matrix_Create2(&m, dims.ndims, dims.sizes, steps, static_cast<uint32_t>(type), ptr,
                              ptr_hw, 32);
    if (ret != 0) {
        IU_LOGE(fn, "Matrix_Create2 failed !!!! ret:%d\n", ret);
        return nullptr;
    }
    return m;
}

int InferenceUtils::check_matrix_sizes(zvop_matrix_t a, zvop_matrix_t b) {
    if (!ZVOP_Matrix_Is_Valid(a) || !ZVOP_Matrix_Is_Valid(b)) return ZVOP_EFAIL;
    const int na = ZVOP_Matrix_Ndims(a), nb = ZVOP_Matrix_Ndims(b);
    if (na != nb) {
        IU_LOGE("check_matrix_sizes", "matrix1:%p nDim:%d is != matrix2:%p nDim:%d\n", a, na, b,
                nb);
        return ZVOP_EFAIL;
    }
    for (int i = 1; i < na; ++i) {
        if (ZVOP_Matrix_Size(a, i) != ZVOP_Matrix_Size(b, i)) {
            IU_LOGE("check_matrix_sizes", "matrix1:%p size_ref:%d != size_cmp::%d\n", a,
                    ZVOP_Matrix_Size(a, i), ZVOP_Matrix_Size(b, i));
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

int InferenceUtils::check_matrix_steps(zvop_matrix_t a, zvop_matrix_t b) {
    if (!ZVOP_Matrix_Is_Valid(a) || !ZVOP_Matrix_Is_Valid(b)) return ZVOP_EFAIL;
    const int na = ZVOP_Matrix_Ndims(a), nb = ZVOP_Matrix_Ndims(b);
    if (na != nb) {
        IU_LOGE("check_matrix_steps", "matrix1:%p nDim:%d is != matrix2:%p nDim:%d\n", a, na, b,
                nb);
        return ZVOP_EFAIL;
    }
    for (int i = 0; i < na; ++i) {
        if (ZVOP_Matrix_Stepi(a, i) != ZVOP_Matrix_Stepi(b, i)) {
            ALG_LOG_AT_FN(2, "Warning", "check_matrix_steps",
                          "matrix1:%p step1[%d]:%d is != matrix2:%p step2[%d]:%d\n", a, i,
                          ZVOP_Matrix_Stepi(a, i), b, i, ZVOP_Matrix_Stepi(b, i));
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

int InferenceUtils::check_matrix_types(zvop_matrix_t a, zvop_matrix_t b) {
    if (!ZVOP_Matrix_Is_Valid(a)) return ZVOP_EFAIL;
    if (!b) return 0;
    return ZVOP_Matrix_Type(a) == ZVOP_Matrix_Type(b) ? 0 : ZVOP_EFAIL;
}

int InferenceUtils::check_matrix_diff(zvop_matrix_t caller, zvop_matrix_t internal) {
    if (check_matrix_sizes(caller, internal) != 0) {
        IU_LOGE("check_matrix_diff", "check_matrix_sizes failed\n");
        return ZVOP_EFAIL;
    }
    if (check_matrix_steps(caller, internal) != 0) return 0;
    if (check_matrix_types(caller, internal) != 0) return 0;
    return 1;
}

int InferenceUtils::data_convert(zvop_matrix_t src, zvop_matrix_t dst) {
    if (!algutils_handle) {
        IU_LOGE("data_convert", "algutils_handle is null, please fill the algutils_handle param\n");
        return ZVOP_EFAIL;
    }
    zvop_matrix_t s[1] = {src}, d[1] = {dst};
    if (ZVIVS_ALG_Utils_DataTypeConvert(algutils_handle, s, 1, d) != 0) {
        IU_LOGE("data_convert", "data_convert error\n");
        return ZVOP_EFAIL;
    }
    return 0;
}

int InferenceUtils::bind_input(const std::string& name, zvop_matrix_t m) {
    auto it = in_matrix_map.find(name);
    if (it == in_matrix_map.end()) {
        IU_LOGE("set_input_matrix",
                "???? : set_input_matrix failed!!!! input_matrix find name:%s failed\n",
                name.c_str());
        return ZVOP_EFAIL;
    }
    int r = check_matrix_sizes(it->second.internal, m);
    if (r == 0) it->second.caller = m;
    return r;
}

int InferenceUtils::bind_output(const std::string& name, zvop_matrix_t m) {
    auto it = out_matrix_map.find(name);
    if (it == out_matrix_map.end()) return ZVOP_EFAIL;
    int r = check_matrix_sizes(it->second.internal, m);
    if (r == 0) it->second.caller = m;
    return r;
}

namespace {

int batchRange(zvop_matrix_t m, int batch) {
    return batch < 0 ? 0 : ZVOP_Matrix_SetActiveRange(m, 0, 0, batch);
}

// The caller matrix's CPU address (kind 0) or, without a CPU view, its hardware address (kind 1).
void* bufferAddress(zvop_matrix_t m, int* kind) {
    if (ZVOP_Matrix_Has_Ptr(m)) {
        *kind = 0;
        return ZVOP_Matrix_Ptr2(m, nullptr);
    }
    if (ZVOP_Matrix_Has_Ptr_HW(m)) {
        *kind = 1;
        return ZVOP_Matrix_Ptr2_HW(m, nullptr);
    }
    return nullptr;
}

}  // namespace

int InferenceUtils::set_in_matrix_map(int batch, MatrixMap& map, int (*sync)(zvop_matrix_t),
                                      const char* engine_kind, const Redirect& redirect) {
    const char* fn = "set_in_matrix_map";
    for (auto& entry : map) {
        MatrixPair& p = entry.second;
        if (!p.caller) {
            sync(p.internal);
            continue;
        }
        if (batchRange(p.caller, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        const int d = check_matrix_diff(p.caller, p.internal);
        if (d < 0) {
            IU_LOGE(fn, "???? :  check_matrix_diff failed!!!!\n");
            return ZVOP_EFAIL;
        }
        if (zero_copy_in && d == 1) {
            if (std::string(engine_kind) != "npu") {
                IU_LOGE(fn, "???? :  set_input failed!!!!\n");
                return ZVOP_EFAIL;
            }
            int kind = 0;
            void* addr = bufferAddress(p.caller, &kind);
            if (!addr) {
                IU_LOGE(
                    fn,
                    "???? :  set_input_data failed!!!! %s 's matrix ptr and ptr_hw is all null\n",
                    entry.first.c_str());
                return ZVOP_EFAIL;
            }
            if (redirect(entry.first, addr, kind) < 0) {
                IU_LOGE(fn, "???? :  set_input failed!!!!\n");
                return ZVOP_EFAIL;
            }
            sync(p.caller);
            continue;
        }
        if (batchRange(p.internal, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        if (data_convert(p.caller, p.internal) != 0) {
            IU_LOGE(fn, "???? :  data_convert failed!!!!\n");
            return ZVOP_EFAIL;
        }
        sync(p.internal);
    }
    return 0;
}

int InferenceUtils::set_out_matrix_map(int batch, MatrixMap& map, int (*sync)(zvop_matrix_t),
                                       const char* engine_kind, const Redirect& redirect) {
    const char* fn = "set_out_matrix_map";
    for (auto& entry : map) {
        MatrixPair& p = entry.second;
        if (!p.caller) {
            sync(p.internal);
            continue;
        }
        const bool exempt = batch_exempt.count(entry.first) != 0;
        if (!exempt && batchRange(p.caller, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        const int d = check_matrix_diff(p.caller, p.internal);
        if (d < 0) {
            IU_LOGE(fn, "???? :  check_matrix_diff failed!!!!\n");
            return ZVOP_EFAIL;
        }
        if (zero_copy_out && d == 1) {
            if (std::string(engine_kind) != "npu") {
                IU_LOGE(fn, "???? :  set_output_data failed!!!!\n");
                return ZVOP_EFAIL;
            }
            int kind = 0;
            void* addr = bufferAddress(p.caller, &kind);
            if (!addr) {
                IU_LOGE(fn,
                        "???? :  data_convert failed!!!! %s 's matrix ptr and ptr_hw is all null\n",
                        entry.first.c_str());
                return ZVOP_EFAIL;
            }
            if (redirect(entry.first, addr, kind) < 0) {
                IU_LOGE(fn, "???? :  set_output_data failed!!!!\n");
                return ZVOP_EFAIL;
            }
            sync(p.caller);
            continue;
        }
        if (!exempt && batchRange(p.internal, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        sync(p.internal);
    }
    return 0;
}

int InferenceUtils::out_matrix_map_post_proc(int batch, MatrixMap& map) {
    const char* fn = "out_matrix_map_post_proc";
    for (auto& entry : map) {
        MatrixPair& p = entry.second;
        const bool exempt = batch_exempt.count(entry.first) != 0;
        if (!exempt && batchRange(p.internal, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        if (!p.caller) continue;
        if (!exempt && batchRange(p.caller, batch) != 0) {
            IU_LOGE(fn, "???? : Matrix_SetActiveRange failed!!!!\n");
            return ZVOP_EFAIL;
        }
        const int d = check_matrix_diff(p.caller, p.internal);
        if (d < 0) {
            IU_LOGE(fn, "???? :  check_matrix_diff failed!!!!\n");
            return ZVOP_EFAIL;
        }
        if (zero_copy_out && d == 1) continue;
        if (data_convert(p.internal, p.caller) != 0) {
            IU_LOGE(fn, "???? : data_convert failed!!!!\n");
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

}  // namespace iat
