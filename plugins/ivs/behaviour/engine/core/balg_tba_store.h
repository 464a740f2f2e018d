/* The engine's per-frame stores: the object input store (one persistent record per tracked object,
 * the frame's detections, picture and foreground record) and the output store into which the rule
 * modules' alerts are merged. Both are carved once at create from the engine's block. */
#ifndef KV_IVS_BEHAVIOUR_CORE_BALG_TBA_STORE_H
#define KV_IVS_BEHAVIOUR_CORE_BALG_TBA_STORE_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/base/balg_tba_obj.h"

struct tba_input_store {
    int32_t max_obj_num;   /* cap_param.max_ot_obj_num */
    int32_t* p_match_flag; /* per input object: the engine object with its id, or -1 */
    int32_t tba_obj_nr;    /* live engine objects */
    tba_mot_obj* p_tba_obj;
    zvivs_alg_tba_det_t* p_det_info;
    int32_t det_nr;
    zvivs_pic_v2_t* pic_v2;
    zvivs_alg_fgbg_info_t* fgbg_info;
    /* The engine objects' boxes in the public space, made once a frame for every rule module
     * (each would convert the same boxes); valid while pub_rect_w and pub_rect_h, the picture
     * size they were converted with, are not 0. */
    zvivs_rect_t* p_pub_rect;
    int32_t pub_rect_w;
    int32_t pub_rect_h;
};

typedef struct {
    zvivs_alg_tba_output_t* result;
    int32_t policy_type; /* 0 one alert per object, otherwise one per alarm status */
} tba_output_store_t;

#endif
