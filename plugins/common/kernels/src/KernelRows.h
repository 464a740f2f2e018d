// Each kernel family's rows of the portable unit's operator record, gathered by the library's
// registration function.
#ifndef KV_PLUGIN_KERNELS_KERNEL_ROWS_H
#define KV_PLUGIN_KERNELS_KERNEL_ROWS_H

#include "plugins/common/data/AlgUtilsOps.h"

namespace kvkern {

void addArithmeticRows(AlgUnitOps& ops);
void addCclRows(AlgUnitOps& ops);
void addContourRows(AlgUnitOps& ops);
void addDerivRows(AlgUnitOps& ops);
void addDetrRows(AlgUnitOps& ops);
void addDilateErodeRows(AlgUnitOps& ops);
void addThreshRows(AlgUnitOps& ops);
void addWarpRows(AlgUnitOps& ops);
void addLinearMappingRows(AlgUnitOps& ops);
void addMatrixMultiplyRows(AlgUnitOps& ops);
void addPlateGrayEdgeRows(AlgUnitOps& ops);
void addProposalRows(AlgUnitOps& ops);
void addReduceRows(AlgUnitOps& ops);
void addRoiAlignRows(AlgUnitOps& ops);
void addSoftmaxRows(AlgUnitOps& ops);
void addTopNRows(AlgUnitOps& ops);
void addVlFusionHeadRows(AlgUnitOps& ops);
void addWeightedSumRows(AlgUnitOps& ops);
// The check functions without a kernel (the rotation operator's) are kept linked from here.
void keepRotateImageCheck();

}  // namespace kvkern

#endif
