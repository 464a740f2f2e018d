// Algorithm plug-ins: the shared-library list (each file opened once, counted) and the binding of
// a plug-in file to its table of exported entry points.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ADL_SO_PATH_MAX 128

/* A path with a '/' is a camera path ("./alg/...", "/mnt/...") and is resolved through the camera
 * root; a bare file name is found through the dynamic loader's search path. */
int ADL_soOpen(const char* filePath, void** pHandle);
int ADL_soClose(const char* filePath);
int ADL_soCloseAll(void);
/* Reference count of an opened path, 0 when it is not in the list. */
int ADL_soRefCount(const char* filePath);

typedef struct {
    int (*SetCfgFile)(const char* path);
    int (*Init)(void);
    int (*GetCap)(void* caps);
    int (*CreateHandle)(void** handle, void* caps);
    int (*UnInit)(void);
    void* CBIR_FeatMatch;
    void* MergeAttr;
    void* QBIC_Init;
    void* QBIC_GetCap;
    void* QBIC_CreateHandleWithCfg;
    void* QBIC_Deinit;
} ADL_VDS_OPS;

typedef struct {
    void* FACE_Init;
    void* FACE_GetCap;
    void* FACE_CreateHandle;
    void* FACE_Deinit;
    void* FACE_SetCfgFile;
    void* Debug_RegCb;
    void* QBIC_Init;
    void* QBIC_GetCap;
    void* QBIC_CreateHandle;
    void* QBIC_Deinit;
    void* VENC_Init;
    void* VENC_RegVenc;
    void* VENC_UnRegVenc;
    void* VENC_DeInit;
} ADL_FACE_OPS;

int ADL_vdsOpen(const char* filePath, ADL_VDS_OPS* ops);
int ADL_vdsClose(const char* filePath);
int ADL_faceOpen(const char* filePath, ADL_FACE_OPS* ops);
int ADL_faceClose(const char* filePath);

#ifdef __cplusplus
}
#endif
