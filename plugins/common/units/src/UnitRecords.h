// The records of the three accelerator kinds, merged by the library's registration function.
#ifndef KV_PLUGIN_UNITS_UNIT_RECORDS_H
#define KV_PLUGIN_UNITS_UNIT_RECORDS_H

#include "plugins/common/data/AlgUtilsOps.h"

namespace kvunits {

const AlgUnitOps& armUnitOps();
const AlgUnitOps& vgsUnitOps();
const AlgUnitOps& iveUnitOps();

}  // namespace kvunits

#endif
