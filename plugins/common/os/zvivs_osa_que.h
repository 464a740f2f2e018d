/* Bounded pointer queues (FIFO) and priority queues with put/get time-outs. */
#ifndef ZVIVS_OSA_QUE_H
#define ZVIVS_OSA_QUE_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t capacity;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t debug;
    int32_t prio; /* only ZVIVS_SDK_Osa_QueCreateWithPrio reads it */
    /* 1: a put wakes the getter that began to wait last, not the one waiting longest. For the
     * job queue of a pool: the worker that has just finished a job is still on a processor that
     * is awake and has its stack in the caches, where the longest sleeper's has gone cold. */
    int32_t wakeLatest;
} ZVIVS_SDK_Osa_QueAttr;

typedef struct ZVIVS_SDK_Osa_QueObj* ZVIVS_SDK_Osa_QueHndl;
typedef struct ZVIVS_SDK_Osa_QuePriHndlObj* ZVIVS_SDK_Osa_QuePriHndl;

int32_t ZVIVS_SDK_Osa_QueInit(void);
int32_t ZVIVS_SDK_Osa_QueDeInit(void);
int32_t ZVIVS_SDK_Osa_QueCreate(ZVIVS_SDK_Osa_QueHndl* out, const ZVIVS_SDK_Osa_QueAttr* attr);
int32_t ZVIVS_SDK_Osa_QueDelete(ZVIVS_SDK_Osa_QueHndl que);
int32_t ZVIVS_SDK_Osa_QuePut(ZVIVS_SDK_Osa_QueHndl que, void* elem, uint32_t timeoutMs);
int32_t ZVIVS_SDK_Osa_QueGet(ZVIVS_SDK_Osa_QueHndl que, void** elem, uint32_t timeoutMs);
/* Puts `n` elements in their order under one lock, each as QuePut would (same wait, same counts);
 * stops at the first that cannot go in and returns its result. `*put` (when given) tells how many
 * went in. For a caller giving back many elements at once: getters are woken once. */
int32_t ZVIVS_SDK_Osa_QuePutMany(ZVIVS_SDK_Osa_QueHndl que, void* const* elems, uint32_t n,
                                 uint32_t timeoutMs, uint32_t* put);
/* Takes up to `n` of the elements queued now, in their order, under one lock and without waiting
 * (each counted as a get that found its element); returns how many it took. For a caller that
 * needs many elements of a pool at once: putters are woken once. */
uint32_t ZVIVS_SDK_Osa_QueGetMany(ZVIVS_SDK_Osa_QueHndl que, void** elems, uint32_t n);
uint32_t ZVIVS_SDK_Osa_QueGetCount(ZVIVS_SDK_Osa_QueHndl que);
uint32_t ZVIVS_SDK_Osa_QueGetSize(ZVIVS_SDK_Osa_QueHndl que);
int32_t ZVIVS_SDK_Osa_QueIsEmpty(ZVIVS_SDK_Osa_QueHndl que);
int32_t ZVIVS_SDK_Osa_QueDebug(ZVIVS_SDK_Osa_QueHndl que, const ZVIVS_SDK_DebugPrm* prm);

int32_t ZVIVS_SDK_Osa_QuePriInit(void);
int32_t ZVIVS_SDK_Osa_QuePriDeInit(void);
int32_t ZVIVS_SDK_Osa_QueCreateWithPrio(ZVIVS_SDK_Osa_QuePriHndl* out,
                                        const ZVIVS_SDK_Osa_QueAttr* attr);
int32_t ZVIVS_SDK_Osa_QuePutWithPrio(ZVIVS_SDK_Osa_QuePriHndl hndl, void* elem, uint32_t timeoutMs,
                                     uint32_t prio);
int32_t ZVIVS_SDK_Osa_QueGetWithPrio(ZVIVS_SDK_Osa_QuePriHndl hndl, void** elem,
                                     uint32_t timeoutMs);
int32_t ZVIVS_SDK_Osa_QueDeleteWithPrio(ZVIVS_SDK_Osa_QuePriHndl hndl);

#ifdef __cplusplus
}
#endif

#endif
