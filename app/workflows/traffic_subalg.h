// The thrown-object ("article") and smoke-and-fire sub-algorithms: each wraps one plug-in so that
// a workflow can run it beside its own on the same frames. The sub-algorithm owns its handle, a
// result thread and a semaphore; frames stay the user's slots and results go straight to the
// user's result function.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* algFileName;
    const char* algCfgPath;
} ALG_SUB_CREATE_PARAM;

typedef struct {
    void* user;
    int (*releaseFrame)(void* user, void* frameSlot);
    int (*getResult)(void* user, void* frameSlot, const void* resultItem);
} ALG_SUB_CALLBACK;

typedef struct {
    void* frameSlot;
    uint16_t fps100;   /* the frame rate x 100 to announce */
    const void* frame; /* the 112-byte frame descriptor copy */
} ALG_SUB_IMAGE;

typedef struct {
    uint32_t kind; /* 1 print flag, 3 the plug-in's Debug */
    uint32_t value;
    int32_t argc;
    char** argv;
} ALG_SUB_DEBUG;

typedef struct ALG_SUB ALG_SUB;

int ALG_articleCreate(const ALG_SUB_CREATE_PARAM* param, ALG_SUB** handle);
int ALG_articleDestroy(ALG_SUB* h);
int ALG_articleRegCallBack(ALG_SUB* h, const ALG_SUB_CALLBACK* cb);
int ALG_articleSetRules(ALG_SUB* h, int32_t count, void* rules);
int ALG_articleProcess(ALG_SUB* h, const ALG_SUB_IMAGE* img);
int ALG_articleDebug(ALG_SUB* h, const ALG_SUB_DEBUG* dbg);

int ALG_fireCreate(const ALG_SUB_CREATE_PARAM* param, ALG_SUB** handle);
int ALG_fireDestroy(ALG_SUB* h);
int ALG_fireRegCallBack(ALG_SUB* h, const ALG_SUB_CALLBACK* cb);
int ALG_fireSetRules(ALG_SUB* h, int32_t count, void* rules);
int ALG_fireProcess(ALG_SUB* h, const ALG_SUB_IMAGE* img);
int ALG_fireSetSensitivity(ALG_SUB* h, void* cmd128);
int ALG_fireDebug(ALG_SUB* h, const ALG_SUB_DEBUG* dbg);

#ifdef __cplusplus
}
#endif
