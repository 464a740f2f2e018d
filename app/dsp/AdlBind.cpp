// Binding a plug-in file to its entry points by exported name. No entry is mandatory here: each
// caller checks the ones it needs.
#include <dlfcn.h>

#include "app/dsp/adl.h"
#include "app/dsp/dsp_log.h"

namespace {

void* lookUp(void* handle, const char* name) {
    dlerror();
    void* sym = dlsym(handle, name);
    if (sym == nullptr) {
        const char* err = dlerror();
        DSP_LOG(OSA_LOG_ERR, "%s\n", err != nullptr ? err : name);
    }
    return sym;
}

template <typename T>
void bindTo(T& entry, void* handle, const char* name) {
    entry = reinterpret_cast<T>(lookUp(handle, name));
}

}  // namespace

extern "C" {

int ADL_vdsOpen(const char* filePath, ADL_VDS_OPS* ops) {
    if (ops == nullptr) return -1;
    void* h = nullptr;
    if (ADL_soOpen(filePath, &h) != 0) return -1;
    bindTo(ops->Init, h, "ZVIVS_VDS_Init");
    bindTo(ops->SetCfgFile, h, "ZVIVS_VDS_SetCfgFile");
    bindTo(ops->GetCap, h, "ZVIVS_VDS_GetCap");
    bindTo(ops->CreateHandle, h, "ZVIVS_VDS_CreateHandle");
    bindTo(ops->UnInit, h, "ZVIVS_VDS_UnInit");
    bindTo(ops->CBIR_FeatMatch, h, "ZVIVS_CBIR_FeatMatch");
    bindTo(ops->MergeAttr, h, "ZVIVS_VDS_MergeAttr");
    bindTo(ops->QBIC_Init, h, "ZVIVS_QBIC_Init");
    bindTo(ops->QBIC_GetCap, h, "ZVIVS_QBIC_GetCap");
    bindTo(ops->QBIC_CreateHandleWithCfg, h, "ZVIVS_QBIC_CreateHandleWithCfg");
    bindTo(ops->QBIC_Deinit, h, "ZVIVS_QBIC_Deinit");
    return 0;
}

int ADL_vdsClose(const char* filePath) {
    ADL_soClose(filePath);
    return 0;
}

int ADL_faceOpen(const char* filePath, ADL_FACE_OPS* ops) {
    if (ops == nullptr) return -1;
    void* h = nullptr;
    if (ADL_soOpen(filePath, &h) != 0) return -1;
    ops->FACE_Init = lookUp(h, "ZVIVS_FACE_Init");
    ops->FACE_GetCap = lookUp(h, "ZVIVS_FACE_GetCap");
    ops->FACE_CreateHandle = lookUp(h, "ZVIVS_FACE_CreateHandle");
    ops->FACE_Deinit = lookUp(h, "ZVIVS_FACE_Deinit");
    ops->FACE_SetCfgFile = lookUp(h, "ZVIVS_FACE_SetCfgFile");
    ops->Debug_RegCb = lookUp(h, "ZVIVS_Debug_RegCb");
    ops->QBIC_Init = lookUp(h, "ZVIVS_QBIC_Init");
    ops->QBIC_GetCap = lookUp(h, "ZVIVS_QBIC_GetCap");
    ops->QBIC_CreateHandle = lookUp(h, "ZVIVS_QBIC_CreateHandle");
    ops->QBIC_Deinit = lookUp(h, "ZVIVS_QBIC_Deinit");
    ops->VENC_Init = lookUp(h, "ZVIVS_VENC_Init");
    ops->VENC_RegVenc = lookUp(h, "ZVIVS_VENC_RegVenc");
    ops->VENC_UnRegVenc = lookUp(h, "ZVIVS_VENC_UnRegVenc");
    ops->VENC_DeInit = lookUp(h, "ZVIVS_VENC_DeInit");
    return 0;
}

int ADL_faceClose(const char* filePath) {
    ADL_soClose(filePath);
    return 0;
}

}  // extern "C"
