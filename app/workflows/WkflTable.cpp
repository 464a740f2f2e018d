#include "app/workflows/wkfl_table.h"

namespace {

struct Row {
    uint32_t index;
    const WkfBox* (*row)(void);
};

// One entry per workflow module of this library.
const Row kRows[] = {
    {WKFL_ROW_IVS, WKFL_ivsRow},      {WKFL_ROW_BMD, WKFL_bmdRow},
    {WKFL_ROW_BMD_V2, WKFL_bmdV2Row}, {WKFL_ROW_FD, WKFL_fdRow},
    {WKFL_ROW_FR, WKFL_frRow},        {WKFL_ROW_FE, WKFL_feRow},
    {WKFL_ROW_WSFE, WKFL_wsFeRow},    {WKFL_ROW_PTD, WKFL_ptdRow},
    {WKFL_ROW_CDM, WKFL_cdmRow},      {WKFL_ROW_SMOKEFIRE, WKFL_smokeFireRow},
    {WKFL_ROW_PC, WKFL_pcRow},        {WKFL_ROW_ILB, WKFL_ilbRow},
    {WKFL_ROW_WAS, WKFL_wasRow},      {WKFL_ROW_WSFC, WKFL_wsFcRow},
    {WKFL_ROW_FC, WKFL_fcRow},        {WKFL_ROW_WSM, WKFL_wsmRow},
    {WKFL_ROW_TFOM, WKFL_tfomRow},    {WKFL_ROW_FOD, WKFL_fodRow},
    {WKFL_ROW_TDS, WKFL_tdsRow},      {WKFL_ROW_RPSD, WKFL_rpsdRow},
    {WKFL_ROW_ATC, WKFL_atcRow},      {WKFL_ROW_TID, WKFL_tidRow},
    {WKFL_ROW_PARK, WKFL_pdsRow},     {WKFL_ROW_TRED, WKFL_tredRow},
    {WKFL_ROW_GATE, WKFL_gateRow},    {WKFL_ROW_EP, WKFL_epRow},
};

}  // namespace

extern "C" int WKFL_tableFill(void) {
    int rc = 0;
    for (const Row& r : kRows)
        if (ANLS_wkfTableSet(r.index, r.row()) != 0) rc = -1;
    return rc;
}
