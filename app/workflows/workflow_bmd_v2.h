// The object-detection workflow, row 8 of the workflow table ("Bmd_V2"): the row and the record
// layouts its result blocks carry.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"
#include "platform/sdk/zvop_inter_ai.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BMDV2_SNAP_RECORD 304
#define BMDV2_FEATURE_RECORD 8232
#define BMDV2_FEATURE_MAX 8192
#define BMDV2_AREA_TYPE 18

/* The result size every context reports: fixed by the first context of the process. */
uint32_t WKFL_bmdVdsV2SharedResultSize(void);

/* The track-information block of one DS result (zvivs_vds_result_t) as the workflow writes it,
 * with the three rules enabled: a context made once, the block's length (0 on failure). */
void* WKFL_bmdV2TrackCtx(void);
void WKFL_bmdV2TrackFree(void* ctx);
uint32_t WKFL_bmdV2TrackBlockOf(void* ctx, const void* result, uint32_t seq, uint8_t* out,
                                uint32_t cap);
/* The platform push of the same DS result with the given privacy switch and type mask, handed to
 * `push` (null: the missing function is logged); -1 for a bad context or result. */
int WKFL_bmdV2TrackPush(void* ctx, const void* result, uint32_t seq, uint8_t privacyEnable,
                        uint32_t typeMask, ZVOP_INTER_AI_pushResultFn push);

const WkfBox* WKFL_bmdV2Row(void);

#ifdef __cplusplus
}
#endif
