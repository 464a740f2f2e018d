// The analysis core's start as the start-up calls it: the service layer's creators go into the
// core's interface table first, then the scheduling core of this program starts. And the stop's
// request to it.
#include "app/anls/anls_services.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"
#include "app/main/AppLife.h"
#include "app/workflows/wkfl_table.h"

extern "C" int App_DspInit(void) {
    for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
        ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
    if (WKFL_tableFill() != 0) return -1;  // the workflow rows, before the core files them
    return DSP_start();
}

extern "C" void App_DspRequestStop(void) {
    DSP_requestStop();
}
