#include "app/workflows/wkfl_face.h"

#include <cstring>
#include <string>

#include "app/workflows/wkfl_cfgenv.h"
#include "platform/path/CameraPath.h"

extern "C" {

int WKFL_faceOpen(WKFL_FACE_ALG* a, const char* libPath) {
    if (a == nullptr || libPath == nullptr || std::strlen(libPath) >= sizeof a->libPath) return -1;
    std::memset(&a->ops, 0, sizeof a->ops);
    if (ADL_faceOpen(libPath, &a->ops) != 0) return -1;
    std::memcpy(a->libPath, libPath, std::strlen(libPath) + 1);
    a->libOpen = 1;
    if (a->ops.FACE_Init == nullptr || a->ops.FACE_GetCap == nullptr ||
        a->ops.FACE_CreateHandle == nullptr) {
        ADL_faceClose(a->libPath);
        a->libOpen = 0;
        return -1;
    }
    return 0;
}

int WKFL_faceInit(WKFL_FACE_ALG* a, const char* cfgPath) {
    if (a == nullptr || a->ops.FACE_Init == nullptr) return -1;
    int rc = 0;
    auto init = reinterpret_cast<int (*)(void)>(a->ops.FACE_Init);
    // The plug-in opens the file itself: it gets the camera path resolved.
    std::string resolved = cfgPath != nullptr ? kv::cameraPath(cfgPath) : std::string();
    if (WKFL_cfgEnvInit(resolved.c_str(), init, &rc) != 0) return -2;
    if (rc == 0) a->inited = 1;
    return rc;
}

int WKFL_faceGetCap(WKFL_FACE_ALG* a) {
    if (a == nullptr || a->ops.FACE_GetCap == nullptr) return -1;
    std::memset(&a->caps, 0, sizeof a->caps);
    a->caps.byte_size = sizeof a->caps;
    return reinterpret_cast<ZVIVS_FACE_GetCapFn>(a->ops.FACE_GetCap)(&a->caps);
}

int WKFL_faceCreateHandle(WKFL_FACE_ALG* a) {
    if (a == nullptr || a->ops.FACE_CreateHandle == nullptr) return -1;
    zvivs_face_handle_t* h = nullptr;
    int rc = reinterpret_cast<ZVIVS_FACE_CreateHandleFn>(a->ops.FACE_CreateHandle)(&h, &a->caps,
                                                                                   nullptr);
    if (rc == 0) a->handle = h;
    return rc == 0 && h == nullptr ? -1 : rc;
}

int WKFL_faceCmd(WKFL_FACE_ALG* a, void* record) {
    if (a == nullptr || a->handle == nullptr || a->handle->common.UpdateAlgorithmInfo == nullptr)
        return -1;
    return a->handle->common.UpdateAlgorithmInfo(&a->handle->common,
                                                 static_cast<zvivs_vds_algorithm_t*>(record));
}

int WKFL_faceRegister(WKFL_FACE_ALG* a, size_t slot, void* fn, void* user) {
    if (a == nullptr || a->handle == nullptr || slot + sizeof(void*) > sizeof(zvivs_face_handle_t))
        return -1;
    using RegFn = int32_t (*)(zvivs_face_handle_t*, const zvivs_cb_info_t*);
    RegFn reg = nullptr;
    std::memcpy(&reg, reinterpret_cast<const uint8_t*>(a->handle) + slot, sizeof reg);
    if (reg == nullptr) return -1;
    zvivs_cb_info_t cb{fn, user};
    return reg(a->handle, &cb);
}

int WKFL_faceClose(WKFL_FACE_ALG* a, int* destroyRc, int* deinitRc) {
    if (destroyRc != nullptr) *destroyRc = 0;
    if (deinitRc != nullptr) *deinitRc = 0;
    if (a == nullptr) return 0;
    if (a->handle != nullptr) {
        int rc = a->handle->common.Destroy != nullptr
                     ? a->handle->common.Destroy(&a->handle->common)
                     : -1;
        if (destroyRc != nullptr) *destroyRc = rc;
        if (rc != 0) return -1;  // the plug-in may still call us: keep what it can reach
        a->handle = nullptr;
    }
    if (a->inited) {
        int rc = a->ops.FACE_Deinit != nullptr
                     ? reinterpret_cast<ZVIVS_FACE_DeinitFn>(a->ops.FACE_Deinit)()
                     : 0;
        if (deinitRc != nullptr) *deinitRc = rc;
        a->inited = 0;
    }
    if (a->libOpen) {
        ADL_faceClose(a->libPath);
        a->libOpen = 0;
    }
    return 0;
}

}  // extern "C"
