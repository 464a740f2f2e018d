// The descriptor initialisers of the algorithm ids 1-16. An algorithm this build carries no link
// object for keeps the weak default here, which leaves the descriptor untouched; the link objects
// replace the defaults of the ids they implement with their own initialisers.
#include "plugins/ivs/api/src/zvivs_ids_inner.h"

#define ZVIVS_IDS_WEAK_DESC(fn)                                                       \
    extern "C" __attribute__((weak)) int32_t fn(zvivs_sdk_alg_desc_t*) {              \
        ZVIVS_IDS_WARN("%s is unimplemented\xA3\xACthis is its weak symbol!\n", #fn); \
        return 0;                                                                     \
    }

ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OD_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OT_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_FAOA_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OD_IVS_CNN_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OT_IVS_CNN_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OD_CNN_MOV_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_MD_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_TBA_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_OD_TEXT_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_VPD_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_VPR_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_RVFusion_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_TR_VDS_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_Common_Vote_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_MEASURE_Desc)
ZVIVS_IDS_WEAK_DESC(ZVIVS_SDK_Init_CBIR_P_Desc)

namespace {

#define ZVIVS_IDS_DESC_ROW(id, fn) \
    { "IDS_ALGID_" #id, fn, nullptr }
// Rows by algorithm id; the PostProcess column is null in every row.
const zvivs_ids_desc_row_t kRows[ZVIVS_IDS_ALG_NUM] = {
    {"0", nullptr, nullptr},
    ZVIVS_IDS_DESC_ROW(OD, ZVIVS_SDK_Init_OD_Desc),
    ZVIVS_IDS_DESC_ROW(OT, ZVIVS_SDK_Init_OT_Desc),
    ZVIVS_IDS_DESC_ROW(FAOA, ZVIVS_SDK_Init_FAOA_Desc),
    ZVIVS_IDS_DESC_ROW(OD_IVS_CNN, ZVIVS_SDK_Init_OD_IVS_CNN_Desc),
    ZVIVS_IDS_DESC_ROW(OT_IVS_CNN, ZVIVS_SDK_Init_OT_IVS_CNN_Desc),
    ZVIVS_IDS_DESC_ROW(OD_CNN_MOV, ZVIVS_SDK_Init_OD_CNN_MOV_Desc),
    ZVIVS_IDS_DESC_ROW(MOTION_DETECTION, ZVIVS_SDK_Init_MD_Desc),
    ZVIVS_IDS_DESC_ROW(TBA, ZVIVS_SDK_Init_TBA_Desc),
    ZVIVS_IDS_DESC_ROW(OD_TEXT, ZVIVS_SDK_Init_OD_TEXT_Desc),
    ZVIVS_IDS_DESC_ROW(VPD, ZVIVS_SDK_Init_VPD_Desc),
    ZVIVS_IDS_DESC_ROW(VPR, ZVIVS_SDK_Init_VPR_Desc),
    ZVIVS_IDS_DESC_ROW(RVFUSION, ZVIVS_SDK_Init_RVFusion_Desc),
    ZVIVS_IDS_DESC_ROW(TR_VDS, ZVIVS_SDK_Init_TR_VDS_Desc),
    ZVIVS_IDS_DESC_ROW(COMMON_VOTE, ZVIVS_SDK_Init_Common_Vote_Desc),
    ZVIVS_IDS_DESC_ROW(OBJECT_MEASURE, ZVIVS_SDK_Init_MEASURE_Desc),
    ZVIVS_IDS_DESC_ROW(CBIR_P, ZVIVS_SDK_Init_CBIR_P_Desc),
};

}  // namespace

extern "C" const zvivs_ids_desc_row_t* ZVIVS_IDS_GetContainerAlgDesc(uint32_t algId) {
    if (algId < 1 || algId >= ZVIVS_IDS_ALG_NUM) {
        ZVIVS_IDS_ERR("alg id(%d) is invalid\n", (int)algId);
        return nullptr;
    }
    return &kRows[algId];
}

extern "C" int32_t ZVIVS_IDS_GetAlgDesc(uint32_t algId, zvivs_sdk_alg_desc_t* desc) {
    if (!desc) {
        ZVIVS_IDS_ERR("Input pAlgDesc is null\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (algId > 16) {
        ZVIVS_IDS_ERR("Input algID(%d) is outof range\n", (int)algId);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t resCount = desc->resCount;
    const zvivs_ids_desc_row_t* row = ZVIVS_IDS_GetContainerAlgDesc(algId);
    if (!row) {
        ZVIVS_IDS_ERR("Get algID(%d) alg desc failed\n", (int)algId);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t st = row->init ? row->init(desc) : 0;
    if (resCount != 0) desc->resCount = resCount;
    desc->PostProcess = row->post;
    return st;
}
