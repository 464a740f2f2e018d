// The junction-enforcement service object ("Ep", interface slot 14): the gate design without part
// lists, with the wrong-route (38), U-turn (46) and stop-line (58) rules, all six lane lines and
// the junction's boundaries required.
#include "app/anls/GateDesign.h"

namespace {
const anls::GateVariant kEp{"ep", true, "ep_service"};
}  // namespace

extern "C" int ANLS_epCreate(void* node, void** object, void*) {
    return anls::gateDesignCreate(kEp, node, object);
}
