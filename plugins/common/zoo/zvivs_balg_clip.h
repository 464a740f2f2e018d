/* The IDS plug-in's CLIP model wrapper: a CLIP model handle over the image (and text) encoders
 * chosen by the creation record's clip_mode, and the image process that turns the objects of an
 * image-input block into one feature record each. */
#ifndef KV_PLUGIN_ZOO_ZVIVS_BALG_CLIP_H
#define KV_PLUGIN_ZOO_ZVIVS_BALG_CLIP_H

#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAX_CLIP_FEATURE_DIMS (768)
#define ZVIVS_BALG_CLIP_MAGIC (0x140EDA)
#define ZVIVS_BALG_CLIP_MODEL_MEM (1048576)

/* The image input: the OC model's input block (its first word the size 128, then the object count
 * and the 224-byte object records). The output: this header and one feature record per object. */
typedef zvivs_alg_oc_input_t zvivs_balg_clip_image_input_t;
typedef struct {
    int32_t reserved0;
    int32_t len;                          /* records written by the last process */
    zvivs_alg_oc_feature_t* feature_data; /* 8 */
    uint8_t reserved1[112];
} zvivs_balg_clip_output_t;

int32_t ZVIVS_BALG_CLIP_Init(void);
int32_t ZVIVS_BALG_CLIP_Create(void** handle, const zvivs_balg_clip_create_t* param);
int32_t ZVIVS_BALG_CLIP_Image_Process(void* handle, const zvivs_balg_clip_image_input_t* input,
                                      zvivs_balg_clip_output_t* output);
int32_t ZVIVS_BALG_CLIP_Release(void* handle);
int32_t ZVIVS_BALG_CLIP_DeInit(void);

#ifdef __cplusplus
}
static_assert(sizeof(zvivs_balg_clip_output_t) == 128, "CLIP output header is 128 bytes");
static_assert(sizeof(zvivs_alg_oc_input_obj_t) == 224, "CLIP image-input record is 224 bytes");
static_assert(sizeof(zvivs_alg_oc_feature_t) == 128, "CLIP output record is 128 bytes");
#endif

#endif
