// The face detection and face recognition workflows (rows 3 and 4, one code): the rows and the
// pure steps the tests reach directly.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result slots of a channel with `frames` frame buffers: twice that, at most 128. */
uint16_t WKFL_fdSlotCount(uint16_t frames);

/* The cut-out box of a face box {x, y, w, h} (0..1023 space) by the cut-out mode; 0, or -1 for a
 * face of no width or height or an empty result. The result is clamped to 0..1023 and at least
 * 4 x 4. */
int WKFL_fdCutOut(uint32_t mode, float imageWidthTimes, float faceHeightTimes,
                  float bodyHeightTimes, const int32_t in[4], int32_t out[4]);

/* The record of one plug-in result (zvivs_vds_result_t) as the result thread builds it, for a
 * workflow of maxFaceNum faces with default settings: a context made once, the record's length
 * (0 when out holds less than the result size). */
void* WKFL_fdRecordCtx(uint16_t maxFaceNum);
void WKFL_fdRecordFree(void* ctx);
uint32_t WKFL_fdRecordOf(void* ctx, const void* result, uint8_t* out, uint32_t cap);

const WkfBox* WKFL_fdRow(void);
const WkfBox* WKFL_frRow(void);

#ifdef __cplusplus
}
#endif
