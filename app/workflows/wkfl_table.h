// The workflow rows of this library and the one list that files them in the scheduling core's
// workflow table (ANLS_wkfTableSet), called by the program before DSP_start.
#pragma once

#include "app/dsp/wkf_box.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WKFL_ROW_IVS 1
#define WKFL_ROW_BMD 7
#define WKFL_ROW_BMD_V2 8
#define WKFL_ROW_FD 3
#define WKFL_ROW_FR 4
#define WKFL_ROW_FE 6
#define WKFL_ROW_WSFE 18
#define WKFL_ROW_PTD 22
#define WKFL_ROW_CDM 21
#define WKFL_ROW_SMOKEFIRE 19
#define WKFL_ROW_PC 2
#define WKFL_ROW_ILB 15
#define WKFL_ROW_WAS 25
#define WKFL_ROW_WSFC 17
#define WKFL_ROW_FC 5
#define WKFL_ROW_WSM 16
#define WKFL_ROW_TFOM 23
#define WKFL_ROW_FOD 20
#define WKFL_ROW_TDS 27
#define WKFL_ROW_RPSD 24
#define WKFL_ROW_ATC 26
#define WKFL_ROW_TID 14
#define WKFL_ROW_PARK 9
#define WKFL_ROW_TRED 12
#define WKFL_ROW_GATE 10
#define WKFL_ROW_EP 11

const WkfBox* WKFL_ivsRow(void);
const WkfBox* WKFL_bmdRow(void);
const WkfBox* WKFL_bmdV2Row(void);
const WkfBox* WKFL_fdRow(void);
const WkfBox* WKFL_frRow(void);
const WkfBox* WKFL_feRow(void);
const WkfBox* WKFL_wsFeRow(void);
const WkfBox* WKFL_ptdRow(void);
const WkfBox* WKFL_cdmRow(void);
const WkfBox* WKFL_smokeFireRow(void);
const WkfBox* WKFL_pcRow(void);
const WkfBox* WKFL_ilbRow(void);
const WkfBox* WKFL_wasRow(void);
const WkfBox* WKFL_wsFcRow(void);
const WkfBox* WKFL_fcRow(void);
const WkfBox* WKFL_wsmRow(void);
const WkfBox* WKFL_tfomRow(void);
const WkfBox* WKFL_fodRow(void);
const WkfBox* WKFL_tdsRow(void);
const WkfBox* WKFL_rpsdRow(void);
const WkfBox* WKFL_atcRow(void);
const WkfBox* WKFL_tidRow(void);
const WkfBox* WKFL_pdsRow(void);
const WkfBox* WKFL_tredRow(void);
const WkfBox* WKFL_gateRow(void);
const WkfBox* WKFL_epRow(void);

/* Files every row of the list; 0, or -1 when one was refused. */
int WKFL_tableFill(void);

#ifdef __cplusplus
}
#endif
