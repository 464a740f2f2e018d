// The keyed configuration registry of libivf: private copies of byte records filed under 32-bit
// keys, newest first, found again through the caller's match function.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IVF_CFG_KEY_WKF 0x64737002u
#define IVF_CFG_KEY_SVC 0x64737004u
#define IVF_CFG_KEY_IF 0x64737008u
#define IVF_CFG_KEY_VC 0x64737010u

typedef int (*IVF_CfgMatch)(uint32_t key, const void* record, uint32_t len, const void* arg);

int IVF_cfgInit(void);
int IVF_cfgDeInit(void);
int IVF_cfgAdd(uint32_t key, const void* record, uint32_t len);
int IVF_cfgDel(uint32_t key, IVF_CfgMatch match, const void* arg);
int IVF_cfgGet(uint32_t key, IVF_CfgMatch match, const void* arg, void* out);
void* IVF_cfgFind(uint32_t key, IVF_CfgMatch match, const void* arg);
int IVF_cfgDelKey(uint32_t key);

#ifdef __cplusplus
}
#endif
