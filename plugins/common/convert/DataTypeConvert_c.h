// The portable unit's element-type conversion (operator DataTypeConvert): every pair of
// n-dimensional matrices converted element by element into the destination's element type, with
// the power of two between the types' fraction bits, or with the destination's quantisation scale
// and bias when it has one. 0 when every pair was converted; otherwise the first failure: -1 for
// a refused pair (a source with a scale or bias, an active range of dimension 0 not starting at
// 0, a matrix without CPU memory), -3 for an element type outside the eight, or the code of a
// failed scale-and-bias read (which ends the call). A refused pair is left untouched.
#ifndef KV_PLUGIN_CONVERT_DATA_TYPE_CONVERT_C_H
#define KV_PLUGIN_CONVERT_DATA_TYPE_CONVERT_C_H

#include <cstdint>

#include "plugins/common/data/zvop_types.h"

class IAlgUtils;

int DataTypeConvert_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst);

#endif
