// The NEON unit's one record of the operators it serves itself; the framework runs the portable
// bodies on it for every other operator it claims.
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitRecords.h"

const AlgUnitOps& kvunits::armUnitOps() {
    static const AlgUnitOps ops = [] {
        AlgUnitOps o;
        o.CnnPreProcess = &CnnPreProcess_arm;
        o.DilateErode = &DilateErode_arm;
        o.Arithmetic = &Arithmetic_arm;
        o.img_thresh_base = &img_thresh_base_arm;
        o.BilinearResize = &ImageResize_arm;
        o.LinearMapping = &LinearMapping_arm;
        o.DataTypeConvert = &DataTypeConvert_arm;
        o.MatrixMultiply = &MatrixMultiply_arm;
        o.WarpAffine = &WarpAffine_arm;
        o.Approximate_SoftMax = &Approximate_SoftMax_arm;
        o.RoiAlign = &RoiAlign_arm;
        o.Transpose = &Transpose_arm;
        o.Reduce = &Reduce_arm;
        o.PlateGrayEdge = &PlateGrayEdge_arm;
        o.CRC32 = &CRC32_arm;
        return o;
    }();
    return ops;
}
