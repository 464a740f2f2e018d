// The analysis core's start as the start-up calls it: the scheduling core of this program.
#include "app/dsp/dsp_core.h"
#include "app/main/AppLife.h"

extern "C" int App_DspInit(void) {
    return DSP_start();
}
