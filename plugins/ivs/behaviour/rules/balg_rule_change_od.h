/* The scene-change module's detector calls. The model zoo's headers and the engine's name some
 * records alike, so the module reaches the detector through this small interface of plain types
 * (one source includes the zoo's headers, the module the engine's). */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CHANGE_OD_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CHANGE_OD_H

#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

/* One changed spot of the detector (picture pixels). */
typedef struct {
    int16_t x0, y0, x1, y1;
    float conf;
    int32_t type;
    int32_t sub_type;
} balg_change_spot_t;

/* Init, memory size and create of a change detector (the model path names the package or its
 * directory; scene selects the model). 0 or the failing step's code; *inited tells whether the
 * service was brought up (and must be taken down). */
int32_t balg_change_od_create(void** handle, int32_t* inited, const char* model_path,
                              int32_t scene_type, int32_t image_type, void* platform_config,
                              const zvivs_alg_scene_info_t* scene, int32_t max_det);
/* One run on {current, background} (two adjacent pictures); `output` is a 128-byte detector
 * output record whose object array holds `cap` entries. *num gets the spots found. */
int32_t balg_change_od_process(void* handle, zvivs_pic_v2_t* pics, void* output, int32_t cap,
                               int32_t* num);
int32_t balg_change_od_spot(const void* output, int32_t i, balg_change_spot_t* spot);
int32_t balg_change_od_destroy(void* handle);
int32_t balg_change_od_uninit(void);

#endif
