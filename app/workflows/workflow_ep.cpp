// The electronic-police workflow (row 11, scene 34): the gate's design with the electronic
// police's column of the difference table (workflow_gate.cpp).
#include "app/workflows/gate_ep.h"

extern "C" const WkfBox* WKFL_epRow(void) {
    return wkfl::rowOf<gate::kEpModule>();
}
