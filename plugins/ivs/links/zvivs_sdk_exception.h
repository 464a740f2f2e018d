/* Exception callback: the host's callback for pooled tasks that run longer than a threshold,
 * hooked into the plug-in thread pool's monitor. Internal: the handle's RegisterExceptionCb entry
 * forwards here. */
#ifndef ZVIVS_SDK_EXCEPTION_H
#define ZVIVS_SDK_EXCEPTION_H

#include <stdint.h>

#include "plugins/common/os/zvivs_utils_thrpool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The report handed to the host (136 bytes, zeroed but for these fields). */
typedef struct {
    uint32_t pid;
    uint32_t tid;
    uint32_t taskId;
    const char* taskName;
    int32_t elapsedMs;
    uint8_t reserved[108];
} zvivs_exception_report_t;

typedef int32_t (*zvivs_exception_cb_fn)(void* user, zvivs_exception_report_t* report);

/* The host's registration (128 bytes). Period and threshold below 10 ms run as 10 ms. */
typedef struct {
    zvivs_exception_cb_fn callback;
    void* user;
    int32_t periodMs;
    int32_t thresholdMs;
    uint8_t reserved[104];
} zvivs_exception_reg_t;

int32_t ZVIVS_Debug_RegCb(const zvivs_exception_reg_t* reg);
const zvivs_exception_reg_t* ZVIVS_SDK_GetExceptionCbReg(void);
int32_t ZVIVS_SDK_ForwardException(void* user, ZVIVS_SDK_Utils_ThrPoolTimeoutInfo* info);

#ifdef __cplusplus
}
#endif

#endif
