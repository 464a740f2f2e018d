// The road-events workflow ("tred"), row 12 of the workflow table, scenes 72 (road events) and 55
// (thrown objects). Result section: tred_engine.h (area type 4, one section).
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRED_MAGIC 0x54524544u

const WkfBox* WKFL_tredRow(void);

#ifdef __cplusplus
}
#endif
