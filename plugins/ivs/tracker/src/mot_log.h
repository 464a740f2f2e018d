// Log lines of the tracker under the module "mot": the level is asked before anything is formatted.
#pragma once

#include "plugins/common/data/alg_log.h"

#define MOT_LOG_MODULE "mot"
#define MOT_LOG_AT(thr, sev, ...)                                                          \
    do {                                                                                   \
        if (alg_log_get_level(MOT_LOG_MODULE) > (thr))                                     \
            alg_log_print(MOT_LOG_MODULE, sev, __FILE__, __LINE__, __func__, __VA_ARGS__); \
    } while (0)
#define MOT_LOGF(...) MOT_LOG_AT(0, "Fatal", __VA_ARGS__)
#define MOT_LOGE(...) MOT_LOG_AT(1, "Error", __VA_ARGS__)
#define MOT_LOGW(...) MOT_LOG_AT(2, "Warning", __VA_ARGS__)
#define MOT_LOGI(...) MOT_LOG_AT(3, "Info", __VA_ARGS__)
#define MOT_LOGD(...) MOT_LOG_AT(4, "Debug", __VA_ARGS__)
#define MOT_LOG_ON(thr) (alg_log_get_level(MOT_LOG_MODULE) > (thr))
