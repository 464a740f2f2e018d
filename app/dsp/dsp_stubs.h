// Placeholder functions for libraries this product does not have (VDS, picture retrieval, face
// and encoder, product and device information). Each logs "ERROR (<name>): Unsupport! Now is
// Stub-func!" at information level under its family's module and returns -1.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ZVIVS_VDS_Init(...);
int ZVIVS_VDS_GetCap(...);
int ZVIVS_VDS_CreateHandle(...);
int ZVIVS_VDS_UnInit(...);
int ZVIVS_VDS_GetVersion(...);
int ZVIVS_VDS_SetCfgFile(...);
int ZVIVS_QBIC_Init(...);
int ZVIVS_QBIC_GetCap(...);
int ZVIVS_QBIC_CreateHandle(...);
int ZVIVS_QBIC_Deinit(...);
int ZVIVS_FACE_Init(...);
int ZVIVS_FACE_SetCfgFile(...);
int ZVIVS_FACE_GetCap(...);
int ZVIVS_FACE_GetMemorySize(...);
int ZVIVS_FACE_CreateHandle(...);
int ZVIVS_FACE_Deinit(...);
int ZVIVS_FACE_GetVersion(...);
int ZVIVS_Debug(...);
int ZVIVS_Debug_RegCb(...);
int ZVIVS_VENC_RegVenc(...);
int ZVIVS_VENC_UnRegVenc(...);
int ZVIVS_VENC_DeInit(...);
int PDI_getChipInfo(...);
int PDI_productGetInfo(...);
int PDI_productGetHwidInfo(...);
int PDI_systemCmd(...);
int PDI_productGetName(...);
int PDI_calCrc32(...);
int PDI_coprocSetState(...);
/* Out record: the coprocessor's state; present and ready are non-zero when it can be used. This
 * product has no coprocessor library, so the stub fills nothing and fails. */
typedef struct {
    uint32_t present;
    uint32_t ready;
    uint32_t reserved[6];
} PDI_COPROC_INFO;
int PDI_coprocGetInfo(...);
int createSystemWrapper(...);
int createPTZ(...);
int createLens(...);
int createPanTilt(...);
int createNetInterface(...);
int PDI_sensorPocStatus(...);

#ifdef __cplusplus
}
#endif
