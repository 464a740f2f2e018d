// Portable unit bodies that live in the operator library (transpose, 16-to-8-bit mapping and the
// GMM2 placeholder).
#ifndef KV_PLUGIN_DATA_ALG_UTILS_PORTABLE_UNIT_H
#define KV_PLUGIN_DATA_ALG_UTILS_PORTABLE_UNIT_H

#include "plugins/common/data/AlgUtilsOps.h"

int Transpose_common(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                     const uint32_t* axis);
int Bit16ToBit8_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  uint32_t src_max, uint32_t scale, int32_t bias);
int GMM2_IVE_placeholder(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t* factor, uint32_t num,
                         zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t* match_model,
                         zvop_buffer_t* model_info, const zvivs_alg_utils_gmm2_ive_param_tag* ctrl);

#endif
