// Error lines of the picture library: "alg_basefunc" for the picture routines and kernels,
// "AlgBaseFunc" for the batch entry points and operator bodies, each under its function's name.
#ifndef KV_PLUGIN_IMGPROC_IMG_LOG_H
#define KV_PLUGIN_IMGPROC_IMG_LOG_H

#include "plugins/common/data/alg_log.h"

#define IMG_LOGE(fn, ...)                                                                      \
    do {                                                                                       \
        if (alg_log_get_level("alg_basefunc") > 1)                                             \
            alg_log_print("alg_basefunc", "Error", KV_SOURCE_NAME, __LINE__, fn, __VA_ARGS__); \
    } while (0)

#define BASE_LOGE(fn, ...)                                                                    \
    do {                                                                                      \
        if (alg_log_get_base_level() > 1)                                                     \
            alg_log_print("AlgBaseFunc", "Error", KV_SOURCE_NAME, __LINE__, fn, __VA_ARGS__); \
    } while (0)

#endif
