// Shared pieces of the vehicle distribution tests: a camera root per test and a directory of
// databases that no other case in the process has used (database helpers are kept per path).
#pragma once

#include <memory>
#include <string>

#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "platform/path/TestRoot.h"

namespace vdtest {

// The platform's component libraries, started once per process under a root of their own.
const void* processCamera();
// First base of a fixture: the process camera exists before the case's own root.
struct WithProcessCamera {
    WithProcessCamera() { processCamera(); }
};

std::string uniqueDirectory();
Zorvan::Intelli::VehiclesDistriInfo row(int channel, const char* name, int count, int64_t utc,
                                        int ruleId = 1, int type = 1);
// Rows of a table read straight through sqlite3.
long long countRows(const std::string& file, const std::string& where = "1=1");
// Sets (or clears) the flash-wear flag of the process.
void setEmmcDying(bool dying);

}  // namespace vdtest
