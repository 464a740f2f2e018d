// The vehicle-checkpoint service object ("Gate", interface slot 13): the gate design with part
// lists, the jam (37) and safety-belt (70) rules, and optional pre, post and stop lines.
#include "app/anls/GateDesign.h"

namespace {
const anls::GateVariant kGate{"gate", false, "gate_service"};
}  // namespace

extern "C" int ANLS_gateCreate(void* node, void** object, void*) {
    return anls::gateDesignCreate(kGate, node, object);
}
