// The gate design that the gate and electronic-police service objects share: one private record,
// one set of commands and one result conversion, told apart by the variant each service names.
#pragma once

#include <stdint.h>

#include "app/anls/TrafficService.h"

namespace anls {

struct GateVariant {
    const char* word;    // the log word: "gate" or "ep"
    bool ep;             // all six lane lines and both boundaries required; no part lists
    const char* source;  // the service's source name in its create log
};

// Rule types: application type -> algorithm type for the variant (0: none).
int gateAlgType(const GateVariant& v, uint32_t appType);
// Snapshot settings: the algorithm type a snapshot setting of the application type goes to (0).
int gateSnapAlgType(const GateVariant& v, uint32_t appType);
// Results: the application type of an algorithm type (34 after a log line when unknown).
int gateAppType(const GateVariant& v, uint32_t algType);

// Creates the service object of the variant (the interface-table creator's work).
int gateDesignCreate(const GateVariant& v, void* node, void** object);

}  // namespace anls

extern "C" {
int ANLS_gateCreate(void* node, void** object, void* params);
int ANLS_epCreate(void* node, void** object, void* params);
}
