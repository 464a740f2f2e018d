// The parking workflow ("PDS"), row 9 of the workflow table, scene 26: vehicles of the traffic
// plug-in tracked with the simple object tracker, parking and drive-in/out judged against the
// rule regions and snapshot plans, and on a channel with PTZ control the car and its plate zoomed
// onto through the location service for the plate vote. One result section per finished frame:
// the analyse record of pds_record.h, area type 4.
#pragma once

#include <stdint.h>

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_MAGIC 0x50445320u
#define PDS_AREA_TYPE 4u
#define PDS_RESULT_EXTRA 14356u /* beyond the fmm block of one section */
#define PDS_SLOTS 32u
#define PDS_DET_OBJS 300u

/* Modes of the workflow. */
enum {
    PDS_MODE_DETECT = 0,
    PDS_MODE_WAIT_SELECT = 1,
    PDS_MODE_LOC_CAR = 2,
    PDS_MODE_LOC_PLATE = 3,
    PDS_MODE_RECOG_CAR = 4,
    PDS_MODE_RECOG_PLATE = 5,
    PDS_MODE_REPORT_POS = 6,
    PDS_MODE_ONE_OFF = 7,
    PDS_MODE_SLAVE_WAIT = 8,
};

/* A plate of type 2, 3 or 47 on a vehicle of type 0, 4, 5, 7, 8, 10, 13, 14, 16, 17 or 202..211. */
int PDS_isDropPlate(uint32_t plateType, uint32_t vehicleType);

const WkfBox* WKFL_pdsRow(void);

#ifdef __cplusplus
}
#endif
