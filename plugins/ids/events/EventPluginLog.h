// Log lines of the event plugins: one algorithm-log module per name ("event_plugin" the operator
// and its utilities; the plugins their own), an "Error" line when the module's level is at least
// 2, "Warning" at 3, "Info" at 4. Failures come in two shapes: " %s failed. %s\n" (the failed
// condition as text, an explanation) and "%s return error! code:%d\n" (the failed call, its code).
#pragma once

#include <cstdint>

#include "plugins/common/data/alg_log.h"

#define EVENT_PLUGIN_MODULE "event_plugin"

// Status codes of the operator, its utilities and the plugins; a called library's own negative
// code passes up unchanged.
#define EVENT_PLUGIN_EFAIL (-1)     /* an unreadable file, a failed allocation or analysis */
#define EVENT_PLUGIN_EPARAM (-2)    /* a null handle, an unreadable input or command */
#define EVENT_PLUGIN_ECOLOR (-3)    /* a picture of a colour space the dump does not write */
#define EVENT_PLUGIN_EFUNCTYPE (-7) /* a function type the copies and prints do not know */
#define EVENT_PLUGIN_ERULETYPE (-8) /* a rule type the copies and prints do not know */
#define EVENT_PLUGIN_ECHECK (-15)   /* a null argument, a failed precondition, a missing model */

#define EP_YELLOW "\033[1;33m"
#define EP_RED "\033[1;31m"
#define EP_GREEN "\033[0;32m"
#define EP_RESET "\033[m"

#define EP_LOG_AT(module, thr, sev, ...)                                           \
    do {                                                                           \
        if (alg_log_get_level(module) >= (thr))                                    \
            alg_log_print(module, sev, "File", __LINE__, "function", __VA_ARGS__); \
    } while (0)

#define EP_LOGE_M(module, ...) EP_LOG_AT(module, 2, "Error", __VA_ARGS__)
#define EP_LOGW_M(module, ...) EP_LOG_AT(module, 3, "Warning", __VA_ARGS__)
#define EP_LOGI_M(module, ...) EP_LOG_AT(module, 4, "Info", __VA_ARGS__)
#define EP_LOGE(...) EP_LOGE_M(EVENT_PLUGIN_MODULE, __VA_ARGS__)
#define EP_LOGW(...) EP_LOGW_M(EVENT_PLUGIN_MODULE, __VA_ARGS__)
#define EP_LOGI(...) EP_LOGI_M(EVENT_PLUGIN_MODULE, __VA_ARGS__)

// A failed condition (its text given) returns `ret` after " %s failed. %s\n".
#define EP_CHECK_M(module, cond, text, msg, ret)              \
    do {                                                      \
        if (!(cond)) {                                        \
            EP_LOGE_M(module, " %s failed. %s\n", text, msg); \
            return ret;                                       \
        }                                                     \
    } while (0)
#define EP_CHECK(cond, text, msg, ret) EP_CHECK_M(EVENT_PLUGIN_MODULE, cond, text, msg, ret)

// A call whose negative result is logged by `text` and returned.
#define EP_CALL_M(module, text, expr)                                      \
    do {                                                                   \
        const int32_t ep_rc_ = (expr);                                     \
        if (ep_rc_ < 0) {                                                  \
            EP_LOGE_M(module, "%s return error! code:%d\n", text, ep_rc_); \
            return ep_rc_;                                                 \
        }                                                                  \
    } while (0)
#define EP_CALL(text, expr) EP_CALL_M(EVENT_PLUGIN_MODULE, text, expr)

// One console line in a colour (the sequence, the text, the reset).
void ep_print(const char* colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
