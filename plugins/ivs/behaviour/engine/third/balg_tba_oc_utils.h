/* Records of the classification (OC) and image-retrieval (CBIR) models that the auxiliary
 * sub-modules carve from their own blocks and fill from the engine parameter, the frame picture
 * and an object. Every area starts at the next 32-byte boundary; each _calc adds to a running
 * size exactly what its _alloc carves from a running cursor. */
#ifndef KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_OC_UTILS_H
#define KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_OC_UTILS_H

#include <stdint.h>

#include "plugins/common/zoo/zvivs_alg_cbir.h"
#include "plugins/common/zoo/zvivs_balg_oc.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

namespace balg_3rd_mem {
// v raised to the next multiple of 32.
inline uint64_t up(uint64_t v) {
    return (v + 31u) & ~static_cast<uint64_t>(31u);
}
// The area of `bytes` at the next 32-byte boundary of the cursor, which moves past it.
template <class T>
T* take(uint8_t** cursor, uint64_t bytes) {
    const uint64_t p = up(reinterpret_cast<uintptr_t>(*cursor));
    *cursor = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p + bytes));
    return reinterpret_cast<T*>(static_cast<uintptr_t>(p));
}
}  // namespace balg_3rd_mem

int32_t alg_oc_create_calc(void* unused, uint64_t* size);
int32_t alg_oc_create_alloc(zvivs_alg_oc_create_t** out, uint8_t** cursor);
int32_t alg_oc_input_calc(void* unused, int32_t n, const char* module, uint64_t* size);
int32_t alg_oc_input_alloc(zvivs_alg_oc_input_t** out, int32_t n, const char* module,
                           uint8_t** cursor);
int32_t alg_oc_inputvx_calc(void* unused, int32_t n, const char* module, uint64_t* size);
int32_t alg_oc_inputvx_alloc(zvivs_alg_oc_wrapper_t** out, int32_t n, const char* module,
                             uint8_t** cursor);
/* n entries, each with a result area of 512 bytes and, for a feature length L > 0, a feature
 * record with L floats. */
int32_t alg_oc_outputvx_calc(void* unused, int32_t n, const char* module, int32_t L,
                             uint64_t* size);
int32_t alg_oc_outputvx_alloc(zvivs_alg_oc_wrapper_t** out, int32_t n, const char* module,
                              int32_t L, uint8_t** cursor);
int32_t alg_cbir_create_calc(void* unused, uint64_t* size);
int32_t alg_cbir_create_alloc(zvivs_alg_cbir_create_t** out, uint8_t** cursor);
int32_t alg_cbir_input_calc(void* unused, int32_t n, uint64_t* size);
int32_t alg_cbir_input_alloc(zvivs_cbir_input_t** out, int32_t n, uint8_t** cursor);
int32_t alg_cbir_output_calc(void* unused, int32_t n, uint64_t* size);
int32_t alg_cbir_output_alloc(zvivs_cbir_output_t** out, int32_t n, uint8_t** cursor);

int32_t alg_oc_param_init(const tba_param_t* p_tba_param, zvivs_alg_oc_create_t* p_oc_create,
                          const char* module);
int32_t alg_cbir_param_init(const tba_param_t* p_tba_param, zvivs_alg_cbir_create_t* p_cbir_create);
/* One OC object from an output object (its 1024-space rectangle to picture pixels). */
int32_t alg_oc_input_init(zvivs_alg_oc_input_t* input, const zvivs_pic_v2_t* pic_v2,
                          const zvivs_pub_obj_info_t* obj);
int32_t alg_oc_inputvx_init_v2(zvivs_alg_oc_wrapper_t* input, const zvivs_pic_v2_t* pic_v2,
                               const zvivs_pub_obj_info_t* obj);
/* One OC object from an engine object (its rectangle already in picture pixels). */
int32_t alg_oc_inputvx_init(zvivs_alg_oc_wrapper_t* input, const zvivs_pic_v2_t* pic_v2,
                            const tba_mot_obj* obj);
int32_t alg_cbir_input_init(zvivs_cbir_input_t* input, const zvivs_pic_v2_t* pic_v2,
                            const zvivs_pub_obj_info_t* obj);

/* The objects a post-rule step walks: every extended object of each alert (policy not 0) or each
 * alert's first object. fn returns a negative code to stop. */
template <class Fn>
int32_t balg_3rd_for_alarm_objects(tba_output_store_t* out, Fn fn) {
    if (!out || !out->result || !out->result->alert_info_ptr) return 0;
    zvivs_alg_tba_output_t* r = out->result;
    for (int32_t a = 0; a < r->alert_nr; ++a) {
        zvivs_alert_info_t& alert = r->alert_info_ptr[a];
        if (out->policy_type != 0) {
            for (int32_t k = 0; alert.obj_info_ext && k < alert.obj_nr_ext; ++k) {
                const int32_t ret = fn(alert, alert.obj_info_ext[k]);
                if (ret < 0) return ret;
            }
        } else if (alert.obj_nr > 0 && alert.obj_info[0]) {
            const int32_t ret = fn(alert, alert.obj_info[0]);
            if (ret < 0) return ret;
        }
    }
    return 0;
}

#endif
