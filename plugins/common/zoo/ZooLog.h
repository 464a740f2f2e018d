// Log lines of the model zoo: one module of the algorithm log per library part ("balg_ox" the
// model wrapper, memory and conversions; "balg_od" detection; "_common-od" the detection
// utilities and output checks), each gated by its module's level (Fatal above 0, Error above 1,
// Warning above 2, Info above 3). Failures are written in two forms: " %s failed. %s\n" (the
// failed condition and a message) and "%s return error! code:%d\n" (the failed call and its
// code). Console texts go to standard output in the zoo's colours.
#ifndef KV_PLUGIN_ZOO_ZOO_LOG_H
#define KV_PLUGIN_ZOO_ZOO_LOG_H

#include <stdio.h>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/zoo/ZooStatus.h"

#define BALG_OX_MODULE "balg_ox"
#define BALG_OD_MODULE "balg_od"
#ifdef KV_ZOO_IDS_BUILD
// The IDS plug-in's build logs its detection utilities under its event plug-ins' module.
#define BALG_COMMON_OD_MODULE "pelk_rejudge"
#else
#define BALG_COMMON_OD_MODULE "_common-od"
#endif

#define ZOO_YELLOW "\033[1;33m"
#define ZOO_GREEN "\033[0;32m"
#define ZOO_RED "\033[1;31m"
#define ZOO_CYAN "\033[0;36m"
#define ZOO_RESET "\033[m"

#define ZOO_LOG_AT(module, thr, sev, ...)                                          \
    do {                                                                           \
        if (alg_log_get_level(module) > (thr))                                     \
            alg_log_print(module, sev, __FILE__, __LINE__, __func__, __VA_ARGS__); \
    } while (0)

// An error line that names the caller's site: a frame shared by several entry points logs as
// the entry point that called it.
#define ZOO_LOGE_AT_SITE(module, file, line, function, ...)                    \
    do {                                                                       \
        if (alg_log_get_level(module) > 1)                                     \
            alg_log_print(module, "Error", file, line, function, __VA_ARGS__); \
    } while (0)

#define ZOO_LOGF(module, ...) ZOO_LOG_AT(module, 0, "Fatal", __VA_ARGS__)
#define ZOO_LOGE(module, ...) ZOO_LOG_AT(module, 1, "Error", __VA_ARGS__)
#define ZOO_LOGW(module, ...) ZOO_LOG_AT(module, 2, "Warning", __VA_ARGS__)
#define ZOO_LOGI(module, ...) ZOO_LOG_AT(module, 3, "Info", __VA_ARGS__)

// A failed condition: its text and the message, then the enclosing function returns `ret`.
#define ZOO_CHECK(module, cond, msg, ret)                     \
    do {                                                      \
        if (!(cond)) {                                        \
            ZOO_LOGE(module, " %s failed. %s\n", #cond, msg); \
            return ret;                                       \
        }                                                     \
    } while (0)

// The same with the condition's text given apart (where the code's condition reads otherwise).
#define ZOO_CHECK_T(module, cond, text, msg, ret)            \
    do {                                                     \
        if (!(cond)) {                                       \
            ZOO_LOGE(module, " %s failed. %s\n", text, msg); \
            return ret;                                      \
        }                                                    \
    } while (0)

// A call whose negative result is logged by `text` and returned.
#define ZOO_CALL(module, text, expr)                                       \
    do {                                                                   \
        const int32_t zoo_rc_ = (expr);                                    \
        if (zoo_rc_ < 0) {                                                 \
            ZOO_LOGE(module, "%s return error! code:%d\n", text, zoo_rc_); \
            return zoo_rc_;                                                \
        }                                                                  \
    } while (0)

// A call whose non-zero result is logged by `text` and returned.
#define ZOO_CALL_NZ(module, text, expr)                                    \
    do {                                                                   \
        const int32_t zoo_rc_ = (expr);                                    \
        if (zoo_rc_ != 0) {                                                \
            ZOO_LOGE(module, "%s return error! code:%d\n", text, zoo_rc_); \
            return zoo_rc_;                                                \
        }                                                                  \
    } while (0)

#define ZOO_LOG_RET(module, text, code) ZOO_LOGE(module, "%s return error! code:%d\n", text, code)

#ifdef __cplusplus
extern "C" {
#endif

// One console line in a colour: the colour sequence, the formatted text, the reset sequence.
void zoo_print(const char* colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
