/* Log line forms and the fatal path of the IVS plug-in's link framework ("[ZVIVS_SDK_CORE]") and
 * of its business layer and link objects ("[ZVIVS_IDS]"). Both share one fatal helper. */
#ifndef ZVIVS_SDK_CORE_LOG_H
#define ZVIVS_SDK_CORE_LOG_H

#include "plugins/common/os/zvivs_utils_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A broken invariant: logs "<tag> ASSERT (func|line)\r\n" and stops the process. States that
 * correct operation never reaches end here; outside input never does. */
void ZVIVS_SDK_Fatal(const char* tag, const char* func, int line) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#define ZVIVS_CORE_ERR(fmt, ...)                                                                \
    ZVIVS_SDK_Utils_LogPrint(0, 1, "[ZVIVS_SDK_CORE] ERROR  (%s|%d): " fmt, __func__, __LINE__, \
                             ##__VA_ARGS__)
#define ZVIVS_CORE_WARN(fmt, ...)                                                              \
    ZVIVS_SDK_Utils_LogPrint(1, 8, "[ZVIVS_SDK_CORE] WARN  (%s|%d): " fmt, __func__, __LINE__, \
                             ##__VA_ARGS__)
/* Plain lines are off by default and sit on the frame road (one an object): the level is asked
 * before the call, so a line that is not written costs no argument list. */
#define ZVIVS_LOG_ON(level) ((ZVIVS_SDK_Utils_LogGetMask() & (1u << (level))) != 0)
#define ZVIVS_CORE_INFO(fmt, ...)                                                                \
    (ZVIVS_LOG_ON(2)                                                                             \
         ? ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):" fmt, __func__, ##__VA_ARGS__) \
         : 0)
#define ZVIVS_CORE_PRINT(fmt, ...) \
    ZVIVS_SDK_Utils_LogPrint(3, 0, "[ZVIVS_SDK_CORE] " fmt, ##__VA_ARGS__)
#define ZVIVS_CORE_RAW(fmt, ...) ZVIVS_SDK_Utils_LogPrint(3, 0, fmt, ##__VA_ARGS__)
#define ZVIVS_CORE_ASSERT(cond)                                               \
    do {                                                                      \
        if (!(cond)) ZVIVS_SDK_Fatal("[ZVIVS_SDK_CORE]", __func__, __LINE__); \
    } while (0)

#define ZVIVS_IDS_ERR(fmt, ...)                                                            \
    ZVIVS_SDK_Utils_LogPrint(0, 1, "[ZVIVS_IDS] ERROR  (%s|%d): " fmt, __func__, __LINE__, \
                             ##__VA_ARGS__)
#define ZVIVS_IDS_WARN(fmt, ...)                                                          \
    ZVIVS_SDK_Utils_LogPrint(1, 8, "[ZVIVS_IDS] WARN  (%s|%d): " fmt, __func__, __LINE__, \
                             ##__VA_ARGS__)
#define ZVIVS_IDS_INFO(fmt, ...)                                                            \
    (ZVIVS_LOG_ON(2)                                                                        \
         ? ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_IDS] (%s):" fmt, __func__, ##__VA_ARGS__) \
         : 0)
#define ZVIVS_IDS_ASSERT(cond)                                           \
    do {                                                                 \
        if (!(cond)) ZVIVS_SDK_Fatal("[ZVIVS_IDS]", __func__, __LINE__); \
    } while (0)

#endif
