/* Facts about the machine and the program, the "sys" and "maps" reports, the version text. */
#ifndef ZVIVS_OSA_SYSTEM_H
#define ZVIVS_OSA_SYSTEM_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int64_t uptime;                                                       /* minutes */
    uint64_t totalRam, freeRam, totalSwap, freeSwap, totalHigh, freeHigh; /* MiB */
    uint16_t procs;
} ZVIVS_SDK_Osa_SysInfo;

#define ZVIVS_SDK_OSA_DESC_LEN (256)

/* Five text fields: processor, operating system, host, program name, program directory. */
typedef struct {
    char cpu[ZVIVS_SDK_OSA_DESC_LEN];
    char os[ZVIVS_SDK_OSA_DESC_LEN];
    char host[ZVIVS_SDK_OSA_DESC_LEN];
    char program[ZVIVS_SDK_OSA_DESC_LEN];
    char path[ZVIVS_SDK_OSA_DESC_LEN];
} ZVIVS_SDK_Osa_SysDesc;

int32_t ZVIVS_SDK_Osa_System_GetInfo(ZVIVS_SDK_Osa_SysInfo* info);
int32_t ZVIVS_SDK_Osa_System_GetCpuNum(void);
int32_t ZVIVS_SDK_Osa_System_GetCpuName(char* out);
int32_t ZVIVS_SDK_Osa_System_GetCpuSpeed(long* mhz);
int32_t ZVIVS_SDK_Osa_System_GetOsName(char* out);
int32_t ZVIVS_SDK_Osa_System_GetProgramName(char* out);
int32_t ZVIVS_SDK_Osa_System_GetProgramPath(char* out);
int32_t ZVIVS_SDK_Osa_System_GetDesc(ZVIVS_SDK_Osa_SysDesc* desc);
int32_t ZVIVS_SDK_Osa_System_Debug(const ZVIVS_SDK_DebugPrm* prm);
int32_t ZVIVS_SDK_Osa_System_DumpMaps(const char* path);
int32_t ZVIVS_SDK_DebugCmd_Maps(int32_t argc, char** argv);
/* Composed version text (this library, then the NPU layer's); -1 when the NPU layer is too old. */
int32_t zvivs_utils_get_version(const char** text);
int32_t ZVIVS_SDK_Osa_FileGetSuffix(const char* path, char* out, uint32_t max);

/* The NPU layer's version getter, provided by the SoC layer when it is linked in:
 * returns its code and points `text` at its version text. */
int32_t zvivs_npu_get_version(const char** text) __attribute__((weak));

#ifdef KV_OSA_IDS_ADDITIONS
/* The IDS plug-in's build: make one directory (mode 0777 under the creation mask, no parents);
 * test a path with access(2) mode bits. 0 on success, -1 with an error line otherwise. */
int32_t ZVIVS_SDK_Osa_Dir_Mkdir(const char* path);
int32_t ZVIVS_SDK_Osa_File_access(const char* path, int32_t mode);
#endif

#ifdef __cplusplus
}
#endif

#endif
