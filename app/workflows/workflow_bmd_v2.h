// The object-detection workflow, row 8 of the workflow table ("Bmd_V2"): the row and the record
// layouts its result blocks carry.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BMDV2_SNAP_RECORD 304
#define BMDV2_FEATURE_RECORD 8232
#define BMDV2_FEATURE_MAX 8192
#define BMDV2_AREA_TYPE 18

/* The result size every context reports: fixed by the first context of the process. */
uint32_t WKFL_bmdVdsV2SharedResultSize(void);

const WkfBox* WKFL_bmdV2Row(void);

#ifdef __cplusplus
}
#endif
