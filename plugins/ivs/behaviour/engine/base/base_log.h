/* Log lines of the behaviour engine: the algorithm log module under a module name ("balg_tba" for
 * the engine and its base), level tested before anything is formatted. A failed condition is
 * reported as " %s failed. %s\n" with the condition's text and a message, a failed callee as
 * "%s return error! code:%d\n" with the call's text, whose code is then handed up unchanged. */
#ifndef KV_IVS_BEHAVIOUR_BASE_LOG_H
#define KV_IVS_BEHAVIOUR_BASE_LOG_H

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/behaviour/engine/base/base_status.h"

#define BALG_TBA_MODULE_NAME "balg_tba"

/* The engine passes these two texts in place of the source file and function. */
#define BALG_LOG_AT(module, thr, level, ...)                                         \
    do {                                                                             \
        if (alg_log_get_level(module) > (thr))                                       \
            alg_log_print(module, level, "File", __LINE__, "function", __VA_ARGS__); \
    } while (0)

#define BALG_MLOGE(module, ...) BALG_LOG_AT(module, 1, "Error", __VA_ARGS__)
#define BALG_MLOGW(module, ...) BALG_LOG_AT(module, 2, "Warning", __VA_ARGS__)
#define BALG_MLOGI(module, ...) BALG_LOG_AT(module, 3, "Info", __VA_ARGS__)
#define BALG_MLOGD(module, ...) BALG_LOG_AT(module, 4, "Debug", __VA_ARGS__)

#define BALG_LOGE(...) BALG_MLOGE(BALG_TBA_MODULE_NAME, __VA_ARGS__)
#define BALG_LOGW(...) BALG_MLOGW(BALG_TBA_MODULE_NAME, __VA_ARGS__)
#define BALG_LOGI(...) BALG_MLOGI(BALG_TBA_MODULE_NAME, __VA_ARGS__)
#define BALG_LOGD(...) BALG_MLOGD(BALG_TBA_MODULE_NAME, __VA_ARGS__)

#define BALG_LEVEL_ABOVE(module, thr) (alg_log_get_level(module) > (thr))

/* A failed condition: logged with its text and message, then code is returned. */
#define BALG_CHECK_M(module, cond, text, msg, code)            \
    do {                                                       \
        if (!(cond)) {                                         \
            BALG_MLOGE(module, " %s failed. %s\n", text, msg); \
            return (code);                                     \
        }                                                      \
    } while (0)
#define BALG_CHECK(cond, text, msg) \
    BALG_CHECK_M(BALG_TBA_MODULE_NAME, cond, text, msg, BALG_TBA_ECHECK)
#define BALG_CHECK_CODE(cond, text, msg, code) \
    BALG_CHECK_M(BALG_TBA_MODULE_NAME, cond, text, msg, code)

/* A failed callee (negative status): logged with the call's text, its status handed up. */
#define BALG_CALL_M(module, expr, text)                                             \
    do {                                                                            \
        int32_t balg_call_ret_ = (expr);                                            \
        if (balg_call_ret_ < 0) {                                                   \
            BALG_MLOGE(module, "%s return error! code:%d\n", text, balg_call_ret_); \
            return balg_call_ret_;                                                  \
        }                                                                           \
    } while (0)
#define BALG_CALL_T(expr, text) BALG_CALL_M(BALG_TBA_MODULE_NAME, expr, text)
#define BALG_CALL(expr) BALG_CALL_T(expr, #expr)

/* Only the log line, for callers that go on. */
#define BALG_REPORT_CALL(text, code) BALG_LOGE("%s return error! code:%d\n", text, (int)(code))

#define BALG_ALIGN32(v) (((v) + 31u) & ~(uintptr_t)31u)

#endif
