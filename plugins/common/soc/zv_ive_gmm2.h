/* The GMM2 control record of ZVIVS_ALG_Utils_GMM2_IVE (28 bytes), in the IVE engine's layout: the
 * operator framework hands it to the SoC layer's background model unchanged. The variance bounds
 * are plain values: the IVE unit multiplies them by 128 for the engine. */
#ifndef KV_PLUGIN_SOC_ZV_IVE_GMM2_H
#define KV_PLUGIN_SOC_ZV_IVE_GMM2_H

#include <stdint.h>

#define ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_GLOBAL 0u
#define ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_PIXEL 1u
struct zvivs_alg_utils_gmm2_ive_param_tag {
    uint32_t sns_factor_mode;         /* 0 global, 1 per pixel (low byte of the factor) */
    uint32_t life_update_factor_mode; /* 0 global, 1 per pixel (high byte of the factor) */
    uint16_t glb_life_update_factor;
    uint16_t life_thr;
    uint16_t freq_init_val;
    uint16_t freq_redu_factor;
    uint16_t freq_add_factor;
    uint16_t freq_thr;
    uint16_t var_rate;
    uint16_t max_var;
    uint16_t min_var;
    uint8_t glb_sns_factor;
    uint8_t model_num; /* 27 */
};

#endif
