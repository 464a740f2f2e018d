/* The model keys of the model zoo's services: Base64 texts of 64-byte keys (88 characters) that
 * the plug-in's key setting hands over at bring-up, one for the detection models (g_od_key), one
 * for the CNN motion-detection models (g_cnnmd_key) and one for the classification models
 * (g_oc_key), one for the CLIP models (g_clip_key). No key is built in; an unset key is empty and
 * model creation then fails on the package. A key is never printed or logged. */
#ifndef KV_PLUGIN_ZOO_MODEL_KEYS_H
#define KV_PLUGIN_ZOO_MODEL_KEYS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BALG_KEY_OD 0
#define BALG_KEY_CNNMD 1
#define BALG_KEY_OC 2
#define BALG_KEY_CLIP 3
#define BALG_MODEL_KEY_LEN 88

/* 0, or -15 for an unknown kind or a text longer than 88 characters; null clears the key. */
int32_t balg_ox_set_model_key(int32_t kind, const char* key);
/* Copies the key of `kind` into out (at least 89 bytes); 0 or -15. */
int32_t balg_ox_get_model_key(int32_t kind, char* out, size_t cap);

#ifdef __cplusplus
}
#endif

#endif
