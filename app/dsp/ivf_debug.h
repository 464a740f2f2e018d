// The debug console on the named pipe "../data/ivfDebug": modules register a named command
// function; a line written into the pipe is split into words and handed to the entry whose name
// is the first word. Console output goes to standard output.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IVF_DEBUG_MAX_ITEMS 20
#define IVF_DEBUG_PIPE "../data/ivfDebug"

typedef int (*IVF_DebugCmdFunc)(int argc, char** argv, void* user);

typedef struct {
    char dbgName[32];
    void* user;
    uint32_t dbgType; /* 1 registers; 2-4 known but refused */
    IVF_DebugCmdFunc debugCmdFunc;
} IVF_DEBUG_ITEM;

int IVF_debugInit(void);
int IVF_debugDeInit(void);
int IVF_debugRegister(const IVF_DEBUG_ITEM* item);
int IVF_debugUnRegister(const char* name);
void IVF_debugHelp(void);
/* Splits and dispatches one line as the reader thread does (the line without its newline). */
int IVF_debugDealCmd(char* line);

#ifdef __cplusplus
}
#endif
