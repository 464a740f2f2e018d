// The portable kernel library's registration: every family's rows in one partial record of the
// portable unit, merged once.
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// Builds one operator record by letting each kernel family fill in its own entries, and hands it
// to the shared table for the portable unit.
AlgUnitOps portableRows() {
    AlgUnitOps ops;
    kvkern::addArithmeticRows(ops);
    kvkern::addCclRows(ops);
    kvkern::addContourRows(ops);
    kvkern::addDerivRows(ops);
    kvkern::addDilateErodeRows(ops);
    kvkern::addThreshRows(ops);
    kvkern::addWarpRows(ops);
    kvkern::addLinearMappingRows(ops);
    kvkern::addMatrixMultiplyRows(ops);
    kvkern::addReduceRows(ops);
    kvkern::addRoiAlignRows(ops);
    kvkern::addSoftmaxRows(ops);
    kvkern::addTopNRows(ops);
    kvkern::addWeightedSumRows(ops);
    kvkern::addPlateGrayEdgeRows(ops);
    kvkern::addDetrRows(ops);
    kvkern::addProposalRows(ops);
    kvkern::addVlFusionHeadRows(ops);
    kvkern::keepRotateImageCheck();
    return ops;
}

}  // namespace

int ZVIVS_Kernels_RegisterUnitOps() {
    // The static record is built on the first call and lives until the program ends, so its
    // address stays valid for the merge. Later calls reuse it but run the merge again.
    static const AlgUnitOps rows = portableRows();
    return AlgUtils_MergeUnitOps(kAccUnitC, &rows);
}
