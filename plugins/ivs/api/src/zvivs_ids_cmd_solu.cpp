// Solution functions and the transfer-data callback: the commands in front of their distributors
// (zvivs_ids_distribute.cpp), which the frame path also calls at a camera's first frame.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

constexpr size_t kSoluCamera = 20, kSoluFunc = 8;
constexpr size_t kTransCallback = 8, kTransCamera = 24;

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_UpdateAlgorithm_SetSolutionFuncConf(zvivs_ids_obj_t* obj,
                                                      zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pSolutionInfo(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    const uint8_t* r = reinterpret_cast<const uint8_t*>(rec);
    int32_t st = ZVIVS_IDS_Process_FlushAlgCache(obj, zvivs_i32(r, kSoluCamera));
    if (st != 0) ZVIVS_IDS_ERR("flush alg cache failed with status:%d!\n", st);
    st = ZVIVS_IDS_DistributeSoluFuncConf(obj, r);
    if (st != 0)
        ZVIVS_IDS_ERR("solu_func(%d) config failed with status:%d!\n", zvivs_i32(r, kSoluFunc), st);
    return 0;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_RegTransDataCallback(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec) {
    if (!obj) {
        ZVIVS_IDS_ERR("obj not created!\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!rec || !zvivs_ptr(rec, kTransCallback)) {
        ZVIVS_IDS_ERR("pAlgorithm is null! \n");
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kTransCamera);
    if (cam < 0) {
        ZVIVS_IDS_ERR("camera_id(%d) is invaild\n", cam);
        return ZVIVS_VDS_EPARAM;
    }
    static_assert(sizeof(obj->trans_data) == 64, "the handle keeps the whole registration");
    memcpy(obj->trans_data, rec, sizeof(obj->trans_data));
    int32_t st = ZVIVS_IDS_DistributeTransDataCb(obj, reinterpret_cast<const uint8_t*>(rec));
    if (st != 0) ZVIVS_IDS_ERR("reg cam id:%d trans data cb failed with status:%d!\n", cam, st);
    return st;
}

}  // extern "C"
