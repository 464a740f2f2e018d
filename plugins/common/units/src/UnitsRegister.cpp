/*
 * Merges the NEON, VGS and IVE records one after another; a failure in one still lets the others
 * register, but returns ZVOP_EFAIL.
 */
#include "plugins/common/units/UnitsRegister.h"

#include "plugins/common/units/src/UnitRecords.h"

int ZVIVS_Units_RegisterUnitOps() {
    int rc = 0;
    if (AlgUtils_MergeUnitOps(kAccUnitARM, &kvunits::armUnitOps()) != 0) rc = ZVOP_EFAIL;
    if (AlgUtils_MergeUnitOps(kAccUnitSDVGS, &kvunits::vgsUnitOps()) != 0) rc = ZVOP_EFAIL;
    if (AlgUtils_MergeUnitOps(kAccUnitSDIVE, &kvunits::iveUnitOps()) != 0) rc = ZVOP_EFAIL;
    return rc;
}
