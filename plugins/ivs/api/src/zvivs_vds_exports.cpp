// The plug-in's exports, C linkage and default visibility, in front of the business layer. This
// file belongs to the shared library itself: the libraries under it stay hidden.
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "shared/vds/zvivs_vds_api.h"

#define ZVIVS_VDS_EXPORT extern "C" __attribute__((visibility("default")))

ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_SetCfgFile(const char* path) {
    return ZVIVS_IDS_VdsSetCfgFile(path);
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_Init(void) {
    return ZVIVS_IDS_VdsInit();
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_UnInit(void) {
    return ZVIVS_IDS_VdsUnInit();
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_GetCap(zvivs_caps_t* caps) {
    return ZVIVS_IDS_VdsGetCap(caps);
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_CreateHandle(ivs_handle_t** out, zvivs_caps_t* caps) {
    return ZVIVS_IDS_VdsCreateHandle(out, caps);
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_GetVersion(zvivs_lib_version_info_t* version) {
    return ZVIVS_IDS_VdsGetVersion(version);
}
ZVIVS_VDS_EXPORT int32_t ZVIVS_VDS_CheckRelations(const void* a, const void* b, int32_t count,
                                                  int32_t unused, int32_t* results) {
    return ZVIVS_IDS_VdsCheckRelations(a, b, count, unused, results);
}
