/* Single log entry of the plug-in's C layers: a level mask and one replaceable writer. */
#ifndef ZVIVS_UTILS_LOG_H
#define ZVIVS_UTILS_LOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*ZVIVS_SDK_Utils_LogWriter)(int32_t level, int32_t colour, const char* fmt,
                                             va_list args);

typedef struct {
    ZVIVS_SDK_Utils_LogWriter writer; /* first field: the writer */
} ZVIVS_SDK_Utils_LogHolder;

typedef struct {
    int32_t mode;       /* 1 file, anything else console */
    char basePath[128]; /* directory prefix of "libIvsSdk.txt" */
    int32_t size;       /* byte limit, 0 = 524288 */
    int32_t policy;     /* 0 back to the console when full, 1 wrap to the head */
} ZVIVS_SDK_Utils_Log2FileCfg;

typedef struct {
    int32_t cmd; /* 1 set the mask, 2 choose the output */
    void* param; /* cmd 1: uint32_t mask; cmd 2: ZVIVS_SDK_Utils_Log2FileCfg */
} ZVIVS_SDK_Utils_LogCtrl;

int32_t ZVIVS_SDK_Utils_LogPrint(int32_t level, int32_t colour, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int32_t ZVIVS_SDK_Utils_LogWrite2File(int32_t level, int32_t colour, const char* fmt, va_list args);
int32_t ZVIVS_SDK_Utils_LogRegister(const ZVIVS_SDK_Utils_LogHolder* holder);
int32_t ZVIVS_SDK_Utils_LogResetWriter(void);
int32_t ZVIVS_SDK_Utils_Log2File_init(const ZVIVS_SDK_Utils_LogCtrl* ctrl);
int32_t ZVIVS_SDK_Utils_LogInit(void);
int32_t ZVIVS_SDK_Utils_LogDeInit(void);
/* Current level mask (bit n passes level n). */
uint32_t ZVIVS_SDK_Utils_LogGetMask(void);

/* The plug-ins' console is standard output. Their texts carry colour sequences (ESC [ ... m) only
 * when it is a terminal: written to a file or a pipe they are plain. Asked on every call, as the
 * program's own log does, so a console swapped under a running process is followed. */
int32_t ZVIVS_SDK_ConsoleColour(void);
/* Removes the colour sequences from a text in place; returns its new length. */
size_t ZVIVS_SDK_StripColour(char* text);
/* printf on the console, its colour sequences removed unless the console is a terminal. */
int32_t ZVIVS_SDK_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int32_t ZVIVS_SDK_VPrintf(const char* fmt, va_list args);

#ifdef __cplusplus
}
#endif

#endif
