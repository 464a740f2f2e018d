/* Stand-in platform SDK, system side: the application's registration with the platform, device
 * information and time. The program binds ZVOP_SYS_init, ZVOP_SYS_deInit, ZVOP_APP_setConfig and
 * the ZVOP_API_impl table at run time from "/libsoc/libovra_sdk.so". */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZVOP_SYS_STOP_CB)(void);

/* System-init record, 136 bytes. */
typedef struct {
    uint32_t version; /* 0x01000205 */
    uint32_t reserved0;
    ZVOP_SYS_STOP_CB stopCb; /* called once when the platform stops the application */
    uint8_t reserved[120];
} ZVOP_SYS_INIT_PARAM;

/* Application configuration record, 48 bytes. */
typedef struct {
    uint8_t enable; /* 1 */
    uint8_t reserved[47];
} ZVOP_APP_CONFIG;

#define ZVOP_SYS_VERSION 0x01000205u

typedef struct {
    uint32_t videoChannels;
    char model[32];
    char serial[32];
    char firmware[32];
} ZVOP_SYS_DEV_INFO;

/* The platform's function table as the program's libraries look functions up in it. */
typedef struct {
    uint32_t size; /* sizeof(ZVOP_API_TABLE) */
    int (*getDevInfo)(ZVOP_SYS_DEV_INFO* info);
    int (*getTimeMs)(uint64_t* utcMs);
} ZVOP_API_TABLE;

/* 0 on success, -1 for a null or wrong record, -2 when already initialised. */
int ZVOP_SYS_init(const ZVOP_SYS_INIT_PARAM* param);
/* Ends the registration: the scenario watch stops; the stop callback is not called. */
int ZVOP_SYS_deInit(void);
int ZVOP_APP_setConfig(const ZVOP_APP_CONFIG* config);
int ZVOP_SYS_getDevInfo(ZVOP_SYS_DEV_INFO* info);
int ZVOP_SYS_getTimeMs(uint64_t* utcMs);

/* Monotonic milliseconds since an arbitrary start; never 0, does not wrap. Linked directly (it is
 * not one of the bound functions). */
uint64_t ZVOP_SYS_getTimeOfJiffies(void);

extern const ZVOP_API_TABLE ZVOP_API_impl;

/* For tests and tools: how often the calls ran and whether the stop callback was called. */
typedef struct {
    uint32_t initCalls;
    uint32_t deInitCalls;
    uint32_t setConfigCalls;
    uint32_t stopCallbacks;
    uint8_t lastConfigEnable;
    uint8_t lastInitReservedClear;   /* 1 when the last init record's reserved bytes were 0 */
    uint8_t lastConfigReservedClear; /* the same for the configuration record */
} ZVOP_SYS_STATS;
int ZVOP_SYS_stats(ZVOP_SYS_STATS* out);

#ifdef __cplusplus
}
#endif
