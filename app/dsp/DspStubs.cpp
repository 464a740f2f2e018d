// Placeholders for libraries this product does not have: each logs that it is a stub under its
// family's module and fails. Arguments are not read.
#include "platform/osa/osa.h"

#define DSP_STUB(module, name)                                               \
    extern "C" int name(...) {                                               \
        OSA_logWriteV2(OSA_LOG_INFO, module, __FILE__, __LINE__,             \
                       "ERROR (%s): Unsupport! Now is Stub-func!\n", #name); \
        return -1;                                                           \
    }

DSP_STUB("libivs_vds", ZVIVS_VDS_Init)
DSP_STUB("libivs_vds", ZVIVS_VDS_GetCap)
DSP_STUB("libivs_vds", ZVIVS_VDS_CreateHandle)
DSP_STUB("libivs_vds", ZVIVS_VDS_UnInit)
DSP_STUB("libivs_vds", ZVIVS_VDS_GetVersion)
DSP_STUB("libivs_vds", ZVIVS_VDS_SetCfgFile)

DSP_STUB("libzvivs_qbic", ZVIVS_QBIC_Init)
DSP_STUB("libzvivs_qbic", ZVIVS_QBIC_GetCap)
DSP_STUB("libzvivs_qbic", ZVIVS_QBIC_CreateHandle)
DSP_STUB("libzvivs_qbic", ZVIVS_QBIC_Deinit)

DSP_STUB("libzvivs_face", ZVIVS_FACE_Init)
DSP_STUB("libzvivs_face", ZVIVS_FACE_SetCfgFile)
DSP_STUB("libzvivs_face", ZVIVS_FACE_GetCap)
DSP_STUB("libzvivs_face", ZVIVS_FACE_GetMemorySize)
DSP_STUB("libzvivs_face", ZVIVS_FACE_CreateHandle)
DSP_STUB("libzvivs_face", ZVIVS_FACE_Deinit)
DSP_STUB("libzvivs_face", ZVIVS_FACE_GetVersion)
DSP_STUB("libzvivs_face", ZVIVS_Debug)
DSP_STUB("libzvivs_face", ZVIVS_Debug_RegCb)
DSP_STUB("libzvivs_face", ZVIVS_VENC_RegVenc)
DSP_STUB("libzvivs_face", ZVIVS_VENC_UnRegVenc)
DSP_STUB("libzvivs_face", ZVIVS_VENC_DeInit)

DSP_STUB("libpdi", PDI_getChipInfo)
DSP_STUB("libpdi", PDI_productGetInfo)
DSP_STUB("libpdi", PDI_productGetHwidInfo)
DSP_STUB("libpdi", PDI_systemCmd)
DSP_STUB("libpdi", PDI_productGetName)
DSP_STUB("libpdi", PDI_calCrc32)
DSP_STUB("libpdi", PDI_coprocSetState)
DSP_STUB("libpdi", PDI_coprocGetInfo)
DSP_STUB("libpdi", createSystemWrapper)
DSP_STUB("libpdi", createPTZ)
DSP_STUB("libpdi", createLens)
DSP_STUB("libpdi", createPanTilt)
DSP_STUB("libpdi", createNetInterface)
DSP_STUB("libpdi", PDI_sensorPocStatus)
