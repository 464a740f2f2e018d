/* Report request shared by every module report of the plug-in's utility library. */
#ifndef ZVIVS_SDK_DEBUG_H
#define ZVIVS_SDK_DEBUG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the plug-in's C layers. */
#define ZVIVS_SDK_OK (0)
#define ZVIVS_SDK_FAIL (-1)
#define ZVIVS_SDK_TIMEOUT (-2)

/* Waits in milliseconds: forever and no wait. */
#define ZVIVS_SDK_WAIT_FOREVER (0xFFFFFFFFu)
#define ZVIVS_SDK_NO_WAIT (0u)

#define ZVIVS_SDK_NAME_LEN (128)

typedef struct {
    uint32_t cmd; /* the addressed module's sub-command */
    void* param;  /* usually a pointer to a 32-bit integer */
    int32_t paramLen;
    int32_t module; /* 0 Osa then utilities, 1 Osa, 2 utilities, 5 system report */
    int32_t subModule;
    void* object;     /* absent: every object of the kind */
    const char* path; /* present: the report is appended to that file */
} ZVIVS_SDK_DebugPrm;

#ifdef __cplusplus
}
#endif

#endif
