/* The engine's calibration sub-module ("balg_tba_cali"): one camera model per engine, set directly
 * from the configuration's final parameters or fitted to reference rectangles (command 1038),
 * measured against (command 1039) and asked every frame for real sizes and distances. While no
 * model is valid the queries answer 0. */
#ifndef KV_IVS_BEHAVIOUR_CORE_BALG_TBA_CALIBRATE_H
#define KV_IVS_BEHAVIOUR_CORE_BALG_TBA_CALIBRATE_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

#define BALG_TBA_CALI_MAGIC 0x121
#define BALG_TBA_CALI_MAX_RECTS 100

int32_t BALG_TBA_CALIBRATE_Create(balg_calibra_handle_t** pHandle, const tba_param_t* p_tba_param);
int32_t BALG_TBA_CALIBRATE_Update(balg_calibra_handle_t* pHandle,
                                  const zvivs_calirect_monocular_algorithm_info_t* prm);
int32_t BALG_TBA_CALIBRATE_Verify(balg_calibra_handle_t* pHandle,
                                  zvivs_calirect_verity_monocular_algorithm_info_t* prm);
int32_t BALG_TBA_CALIBRATE_GetObjSize(balg_calibra_handle_t* pHandle, zvivs_rect_t rect_1024,
                                      float* width, float* height);
int32_t BALG_TBA_CALIBRATE_GetDistance(balg_calibra_handle_t* pHandle, zvivs_point_t p1,
                                       zvivs_point_t p2, float* distance);
int32_t BALG_TBA_CALIBRATE_Control(balg_calibra_handle_t* pHandle, int32_t cmd, void* prm);
int32_t BALG_TBA_CALIBRATE_Destory(balg_calibra_handle_t* pHandle);
/* The console handler registered as "balg_tba_cali". */
int32_t balg_tba_cali_debug(int32_t argc, char** argv);

#endif
