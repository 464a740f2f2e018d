/* Level-filtered diagnostic lines of the algorithm libraries, with one process-wide output hook. */
#ifndef KV_PLUGIN_DATA_ALG_LOG_H
#define KV_PLUGIN_DATA_ALG_LOG_H

#include <stdarg.h>
#include <stdint.h>

#include "plugins/common/data/zvop_types.h"
#include "shared/base/SourceName.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*alg_log_write_fn)(void* user, int level, const char* format, va_list* args);

typedef struct {
    alg_log_write_fn write;
    void* user;
} alg_log_writer_t;

int32_t alg_log_set_level(const char* module, int32_t level);
int32_t alg_log_get_level(const char* module);
int32_t alg_log_get_base_level(void);
int32_t alg_log_print(const char* module, const char* level_name, const char* file, int line,
                      const char* function, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
alg_log_write_fn alg_log_set_output(const alg_log_writer_t* hook);
/* Scrambles a log-line prefix in place from its first "..." on (which becomes "@%&"): each letter
 * is shifted in the 52-letter alphabet by the module name's characters, taken in turn. */
void alg_log_scramble_prefix(char* buf, const char* module);

#ifdef __cplusplus
}
#endif

/* Log statements of the operator library: the level test comes before any argument is formatted. */
#define ALG_LOG_AT(thr, sev, ...)                                                               \
    do {                                                                                        \
        if (alg_log_get_base_level() > (thr))                                                   \
            alg_log_print("AlgBaseFunc", sev, KV_SOURCE_NAME, __LINE__, __func__, __VA_ARGS__); \
    } while (0)
#define ALG_LOG_AT_FN(thr, sev, fn, ...)                                                  \
    do {                                                                                  \
        if (alg_log_get_base_level() > (thr))                                             \
            alg_log_print("AlgBaseFunc", sev, KV_SOURCE_NAME, __LINE__, fn, __VA_ARGS__); \
    } while (0)
#define ALG_LOGF(...) ALG_LOG_AT(0, "Fatal", __VA_ARGS__)
#define ALG_LOGE(...) ALG_LOG_AT(1, "Error", __VA_ARGS__)
#define ALG_LOGW(...) ALG_LOG_AT(2, "Warning", __VA_ARGS__)
#define ALG_LOGI(...) ALG_LOG_AT(3, "Info", __VA_ARGS__)
#define ALG_LOGD(...) ALG_LOG_AT(4, "Debug", __VA_ARGS__)

/* Argument check of the flat interfaces: the first failed condition is logged by its own text. */
#define ALG_CHECK(cond)                                          \
    do {                                                         \
        if (!(cond)) {                                           \
            ALG_LOGE("check parameter \"%s\" failed!\n", #cond); \
            return ZVOP_EPARAM;                                  \
        }                                                        \
    } while (0)
#define ALG_CHECK_TEXT(cond, text)                              \
    do {                                                        \
        if (!(cond)) {                                          \
            ALG_LOGE("check parameter \"%s\" failed!\n", text); \
            return ZVOP_EPARAM;                                 \
        }                                                       \
    } while (0)

#endif
