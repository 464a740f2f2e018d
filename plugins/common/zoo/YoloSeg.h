// The instance-segmentation model's steps on finished results. The elevator step folds every
// instance into the rule region of the first door instance (type 0): the minimum-area rectangle
// around the minimum-area rectangles of all instance outlines, left as the only instance.
#ifndef KV_PLUGIN_ZOO_YOLO_SEG_H
#define KV_PLUGIN_ZOO_YOLO_SEG_H

#include <cstdint>

#include "plugins/common/zoo/ZooRecords.h"

#define BALG_OS_BUSINESS_ELEVATOR 1

// 0 (also when there is no region: the result is emptied), -15 on a null record or more than
// BALG_OD_MAX_DETECT_NUM instances, else the failing geometry call's code.
int32_t elevator_segment_postprocess(zvivs_alg_os_output_t* output, const balg_ox_nnx_input_t* input, int32_t flags);

#endif
