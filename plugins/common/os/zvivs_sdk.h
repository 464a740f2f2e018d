/* Front door of the plug-ins' utility library: bring-up and teardown under a reference count,
 * the platform (NPU) bring-up, the debug-command registry and the report dispatcher. */
#ifndef ZVIVS_SDK_H
#define ZVIVS_SDK_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*ZVIVS_SDK_DebugFunc)(int32_t argc, char** argv);

typedef struct {
    char name[32];
    ZVIVS_SDK_DebugFunc func;
} ZVIVS_SDK_DebugCmd;

int32_t ZVIVS_SDK_Init(void);
int32_t ZVIVS_SDK_DeInit(void);
int32_t ZVIVS_SDK_DebugCmdReg(const ZVIVS_SDK_DebugCmd* cmd);
int32_t ZVIVS_SDK_DebugCmdUnReg(const char* name);
int32_t ZVIVS_SDK_DebugRt(int32_t argc, char** argv);
int32_t ZVIVS_SDK_Debug(const ZVIVS_SDK_DebugPrm* prm);

int32_t ZVIVS_SDK_Osa_Init(void);
int32_t ZVIVS_SDK_Osa_DeInit(void);
int32_t ZVIVS_SDK_Osa_Debug(const ZVIVS_SDK_DebugPrm* prm);
int32_t ZVIVS_SDK_Utils_Init(void);
int32_t ZVIVS_SDK_Utils_DeInit(void);
int32_t ZVIVS_SDK_Utils_Debug(const ZVIVS_SDK_DebugPrm* prm);

int32_t ZVIVS_SDK_PlatformInit(const char* cfgFile);
int32_t ZVIVS_SDK_PlatformDeinit(void);
int32_t ZVIVS_SDK_PlatformSetCfgRoot(const char* dir);
/* Copies the stored root (at most size - 1 characters) into out; -1 for no out or size 0. */
int32_t ZVIVS_SDK_PlatformGetCfgRoot(char* out, uint32_t size);

/* Lifecycle-only modules of this library (no objects of their own here). */
int32_t ZVIVS_SDK_Utils_BitBufInit(void);
int32_t ZVIVS_SDK_Utils_BitBufDeInit(void);
int32_t ZVIVS_SDK_Utils_BitBufDebug(void* object, const ZVIVS_SDK_DebugPrm* prm);
int32_t ZVIVS_SDK_Utils_RingBufferInit(void);
int32_t ZVIVS_SDK_Utils_RingBufferDeInit(void);
int32_t ZVIVS_SDK_Utils_VioInit(void);
int32_t ZVIVS_SDK_Utils_VioDeInit(void);
int32_t ZVIVS_SDK_Utils_VppInit(void);
int32_t ZVIVS_SDK_Utils_VppDeInit(void);

#ifdef __cplusplus
}
#endif

#endif
