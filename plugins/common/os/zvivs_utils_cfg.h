/* INI configuration handles (read through iniparser) and the console-command table. */
#ifndef ZVIVS_UTILS_CFG_H
#define ZVIVS_UTILS_CFG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_SDK_UTILS_CFG_INT (0)
#define ZVIVS_SDK_UTILS_CFG_STR (1)
#define ZVIVS_SDK_UTILS_CFG_INT64 (2)

typedef struct {
    const char* section; /* matched as a prefix of the stored (lower-case) section names */
    const char* key;
    int32_t type; /* 0 integer, 1 text, 2 64-bit integer */
    union {
        int32_t i32;
        const char* str; /* owned by the handle */
        int64_t i64;
    } value;
} ZVIVS_SDK_Utils_CfgItem;

typedef struct ZVIVS_SDK_Utils_CfgObj* ZVIVS_SDK_Utils_CfgHndl;

int32_t ZVIVS_SDK_Utils_Cfg_Init(void);
int32_t ZVIVS_SDK_Utils_Cfg_DeInit(void);
int32_t ZVIVS_SDK_Utils_Cfg_Create(ZVIVS_SDK_Utils_CfgHndl* out, const char* const* path);
int32_t ZVIVS_SDK_Utils_Cfg_Get(ZVIVS_SDK_Utils_CfgHndl hndl, ZVIVS_SDK_Utils_CfgItem* item);
int32_t ZVIVS_SDK_Utils_Cfg_Delete(ZVIVS_SDK_Utils_CfgHndl hndl);

typedef int32_t (*ZVIVS_SDK_Utils_ConsoleAction)(int32_t argc, char** argv);

int32_t ZVIVS_SDK_Utils_ConsoleInit(void);
int32_t ZVIVS_SDK_Utils_ConsoleRegCmd(const char* token, ZVIVS_SDK_Utils_ConsoleAction action,
                                      const char* help);
int32_t ZVIVS_SDK_Utils_ConsoleHelp(void);

#ifdef __cplusplus
}
#endif

#endif
