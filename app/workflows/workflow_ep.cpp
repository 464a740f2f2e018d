// The electronic-police workflow (row 11, scene 34): the gate's design with the electronic
// police's column of the difference table (workflow_gate.cpp).
#include "app/workflows/gate_ep.h"
#include "app/workflows/wkfl_traffic.h"

extern "C" {

int WKFL_epCreate(const SubIliParam* param, void** handle) {
    return gate::create(&gate::kEpVariant, param, handle);
}
int WKFL_epDelete(void* handle) {
    return gate::destroy(&gate::kEpVariant, handle);
}
int WKFL_epConfig(void* handle, void* msg) {
    return gate::config(&gate::kEpVariant, handle, msg);
}
int WKFL_epGetRstCapacity(void* handle) {
    return gate::resultSize(&gate::kEpVariant, handle);
}
int WKFL_epProcess(void* handle, void* frame) {
    return gate::process(&gate::kEpVariant, handle, frame);
}
int WKFL_epGetResult(void* handle, void* out, int32_t waitMs) {
    return gate::getResult(&gate::kEpVariant, handle, out, waitMs);
}
const WkfBox* WKFL_epRow(void) {
    static const WkfBox row =
        WKFL_trafficRow(WKFL_epCreate, WKFL_epDelete, WKFL_epConfig, WKFL_epGetRstCapacity,
                        WKFL_epProcess, WKFL_epGetResult);
    return &row;
}

}  // extern "C"
