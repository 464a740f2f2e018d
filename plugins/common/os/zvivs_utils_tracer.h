/* Thread tracer (trace-event JSON) and per-cycle timing statistics. */
#ifndef ZVIVS_UTILS_TRACER_H
#define ZVIVS_UTILS_TRACER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares two separate interfaces: a process-wide tracer, whose calls take no handle and so work
   on common state, and a timing statistic that lives in a handle made by its create call. Values
   are fed to the handle one at a time and grouped by the frames and cycles set at creation. */
typedef struct {
    int32_t batchSize;
    int32_t frameId;
    const char* name;
    void* algHandle;
    int32_t cameraId;
} ZVIVS_SDK_Utils_ThrTracerInfo;

int32_t ZVIVS_SDK_Utils_ThrTracer_SignIn(void* thread, const char* name);
int32_t ZVIVS_SDK_Utils_ThrTracer_Stamp(const char* cat, const char* ph,
                                        const ZVIVS_SDK_Utils_ThrTracerInfo* info);
int32_t ZVIVS_SDK_Utils_ThrTracer_Init(void);
int32_t ZVIVS_SDK_Utils_ThrTracer_Report(const char* path);
int32_t ZVIVS_SDK_Utils_ThrTracer_Reset(void);
int32_t ZVIVS_SDK_Utils_ThrTracer_DeInit(void);

typedef struct {
    uint32_t cycles;
    uint32_t framesPerCycle;
    char name[128];
    int32_t print; /* 1: log each finished cycle */
} ZVIVS_SDK_Utils_TimePrm;

typedef struct {
    uint64_t min;
    uint64_t max;
    /* A float carries 24 significant bits, so an average above 16777216 is rounded while min and
       max stay exact. */
    float avg;
} ZVIVS_SDK_Utils_TimeResult;

/* top, tails and results are pointers, so a plain struct copy shares those arrays with the
   original instead of duplicating them. */
typedef struct {
    uint32_t cycles;
    uint32_t framesPerCycle;
    int32_t print;
    char name[128];
    uint32_t curCycle;
    uint32_t curFrames;
    uint64_t max, min, sum;
    uint32_t count;
    float avg;
    uint64_t* top;   /* 5 largest values */
    uint64_t* tails; /* 5 smallest values */
    ZVIVS_SDK_Utils_TimeResult* results;
    int32_t done;
} ZVIVS_SDK_Utils_TimeHndlObj;

typedef ZVIVS_SDK_Utils_TimeHndlObj* ZVIVS_SDK_Utils_TimeHndl;

int32_t ZVIVS_SDK_Utils_Time_Create(ZVIVS_SDK_Utils_TimeHndl* out,
                                    const ZVIVS_SDK_Utils_TimePrm* prm);
int32_t ZVIVS_SDK_Utils_Times_Process(ZVIVS_SDK_Utils_TimeHndl h, uint64_t value);
int32_t ZVIVS_SDK_Utils_Time_Print(ZVIVS_SDK_Utils_TimeHndl h);
int32_t ZVIVS_SDK_Utils_Time_Delete(ZVIVS_SDK_Utils_TimeHndl h);

#ifdef __cplusplus
}
#endif

#endif
