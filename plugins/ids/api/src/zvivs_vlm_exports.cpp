// The ten exports of the re-judging plug-in, under their plain names; everything else is hidden.
#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/ids/api/zvivs_ids_api.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT int32_t ZVIVS_VDS_SetCfgFile(const char* path) {
    return ids_api::SetCfgFile(path);
}
KV_EXPORT int32_t ZVIVS_VDS_Init(void) {
    // The operator bodies of this plug-in's picture library, portable kernels and element-type
    // conversion join its operator framework before any model is built: without them every
    // network's input preparation finds no unit. Registering again changes nothing (-1).
    ZVIVS_ImgProc_RegisterUnitOps();
    ZVIVS_Kernels_RegisterUnitOps();
    ZVIVS_Convert_RegisterUnitOps();
    return ids_api::Init();
}
KV_EXPORT int32_t ZVIVS_VDS_UnInit(void) {
    return ids_api::UnInit();
}
KV_EXPORT int32_t ZVIVS_VDS_GetCap(zvivs_caps_t* caps) {
    return ids_api::GetCap(caps);
}
KV_EXPORT int32_t ZVIVS_VDS_CreateHandle(ivs_handle_t** out, zvivs_caps_t* caps) {
    return ids_api::CreateHandle(out, caps);
}
KV_EXPORT int32_t ZVIVS_VDS_GetVersion(zvivs_lib_version_info_t* version) {
    return ids_api::GetVersion(version);
}
KV_EXPORT int32_t ZVIVS_VDS_SetCustomAlgCfgInfo(const void* path) {
    return ids_api::SetCustomAlgCfgInfo(path);
}
KV_EXPORT int32_t ZVIVS_VDS_MergeAttr(void*, void*, void*, void*) {
    return ids_api::NotSupported();
}
KV_EXPORT int32_t ZVIVS_VDS_ModelUpgradeCheck(void*, void*) {
    return ids_api::NotSupported();
}
KV_EXPORT int32_t ZVIVS_VDS_CheckRelations(const void*, const void*, int32_t, int32_t, int32_t*) {
    return ids_api::NotSupported();
}
