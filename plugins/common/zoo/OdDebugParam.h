/* The detection console's switches as one detection handle holds them (its copy of the
 * process-wide switch record, refreshed at the end of every process call). All fields are 32-bit
 * except the debug region's rectangle. */
#ifndef KV_PLUGIN_ZOO_OD_DEBUG_PARAM_H
#define KV_PLUGIN_ZOO_OD_DEBUG_PARAM_H

#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Console threshold actions (thresh_e). */
#define BALG_OD_THRESH_SHOW 11
#define BALG_OD_THRESH_SET 14
#define BALG_OD_THRESH_SRC 15
#define BALG_OD_THRESH_SRC_ONCE 5

typedef struct {
    int32_t result_e; /* kept for the console only */
    int32_t show_e;
    int32_t profile_e; /* at most 1000 */
    int32_t mem_e;
    int32_t thresh_e;   /* 11 show, 14 set, 15 model-file values, 5 those once */
    int32_t thresh_100; /* percent, for action 14 */
} balg_od_model_param_t;

typedef struct {
    int32_t time_e;
    int32_t input_e;
    int32_t param_e;
    int32_t feature_e; /* kept for the console only */
    int32_t output_e;
    balg_od_model_param_t model_param;
    balg_debug_roi_t roi;
    int32_t cnnmd_mode; /* 0 detections and motion, 1 motion only, 2 detections only */
    int32_t generate_mode;
    int32_t disforward;
} balg_od_debug_param_t;

#ifdef __cplusplus
}
#endif

#endif
