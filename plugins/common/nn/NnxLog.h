// Log lines of the neural-network framework: module "zvnnx" of the algorithm log, gated by that
// module's level (Fatal above 0, Error above 1, Warning above 2, Info above 3). A failed check is
// logged by the text of its condition with the format "%s\n".
#ifndef KV_PLUGIN_NN_NNX_LOG_H
#define KV_PLUGIN_NN_NNX_LOG_H

#include "plugins/common/data/alg_log.h"

#define NNX_LOG_MODULE "zvnnx"

#define NNX_LOG_AT(thr, sev, fn, ...)                                                      \
    do {                                                                                   \
        if (alg_log_get_level(NNX_LOG_MODULE) > (thr))                                     \
            alg_log_print(NNX_LOG_MODULE, sev, KV_SOURCE_NAME, __LINE__, fn, __VA_ARGS__); \
    } while (0)

#define NNX_LOGF_FN(fn, ...) NNX_LOG_AT(0, "Fatal", fn, __VA_ARGS__)
#define NNX_LOGE_FN(fn, ...) NNX_LOG_AT(1, "Error", fn, __VA_ARGS__)
#define NNX_LOGW_FN(fn, ...) NNX_LOG_AT(2, "Warning", fn, __VA_ARGS__)
#define NNX_LOGI_FN(fn, ...) NNX_LOG_AT(3, "Info", fn, __VA_ARGS__)

#define NNX_LOGF(...) NNX_LOGF_FN(__func__, __VA_ARGS__)
#define NNX_LOGE(...) NNX_LOGE_FN(__func__, __VA_ARGS__)
#define NNX_LOGW(...) NNX_LOGW_FN(__func__, __VA_ARGS__)
#define NNX_LOGI(...) NNX_LOGI_FN(__func__, __VA_ARGS__)

// A failed condition, logged by its own text.
#define NNX_LOGE_COND(text) NNX_LOGE("%s\n", text)

// Checks that end the enclosing function with `ret` after logging the condition's text.
#define NNX_CHECK_RET(cond, ret)     \
    do {                             \
        if (!(cond)) {               \
            NNX_LOGE("%s\n", #cond); \
            return ret;              \
        }                            \
    } while (0)

#endif
