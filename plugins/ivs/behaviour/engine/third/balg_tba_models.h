/* The model-based auxiliary sub-modules of the wrapper: attribute features of alarm objects
 * ("balg_tba_attr", bit 0x2), the own feature gallery ("balg_tba_dbself", 0x80) and the three
 * classification modules ("balg_tba_rmoc" 0x1 before the rules, "balg_tba_sdoc" 0x4 and
 * "balg_tba_comattr" 0x40 after them). Each takes one block at create and allocates nothing per
 * frame. */
#ifndef KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_MODELS_H
#define KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_MODELS_H

#include <stdint.h>

#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

#define ATTR_MODULE_NAME "balg_tba_attr"
#define DBSELF_MODULE_NAME "balg_tba_dbself"
#define RMOC_MODULE_NAME "balg_tba_rmoc"
#define SDOC_MODULE_NAME "balg_tba_sdoc"
#define COMATTR_MODULE_NAME "balg_tba_comattr"
#define MAX_ATTR_OBJ_NUM 50
#define MAX_ATTR_FEAT_BYTES 4096
#define BALG_ATTR_KIND 44
#define BALG_COMATTR_KIND 190
#define MAX_REID_FEATURE_DIMS 512
#define MAX_GALLEY_FEATURE_NUM 500

/* The attribute attachment (kind 44) an alarm object carries in its attachment list. */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t kind;      /* 44 */
    int32_t obj_type;
    int32_t reserved0;
    uint8_t* feat_data; /* 16 */
    int32_t feat_len;   /* 24: bytes, 1..4096 */
    int32_t capacity;   /* 28: bytes at feat_data */
    uint8_t* head;      /* 32: bytes 40..53 of the model's record */
    uint8_t reserved1[8];
    int32_t sub_type; /* 48 */
    int16_t rect[4];  /* 52: 1024 space */
    uint8_t reserved2[68];
} balg_attr_feature_t;

/* The common attribute record (kind 190). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t kind;      /* 190 */
    int32_t result;
    uint8_t reserved[116];
} balg_comattr_record_t;

int32_t balg_tba_attr_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_attr_process(void* handle, tba_input_store_t* p_tba_input,
                              tba_output_store_t* p_tba_output);
int32_t balg_tba_attr_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_attr_destroy(void* handle);
/* 0 when the object is to be described, 1 when it is passed over. */
int32_t balg_rule_attr(const zvivs_pub_obj_info_t* obj, const int32_t* recent_ids,
                       uint32_t func_type);

int32_t balg_tba_dbself_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_dbself_process(void* handle, tba_input_store_t* p_tba_input,
                                tba_output_store_t* p_tba_output);
int32_t balg_tba_dbself_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_dbself_destroy(void* handle);

// One classification of an object folded into its statistics: the running means of the classes,
// the best class, and the credible type once the output is sure enough often enough.
int32_t update_oc_statistcs_info(zvivs_alg_oc_output_obj_t* o, balg_oc_statistics_t* s);
int32_t balg_tba_rmoc_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_rmoc_process(void* handle, tba_input_store_t* p_tba_input);
int32_t balg_tba_rmoc_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_rmoc_destroy(void* handle);

int32_t balg_tba_sdoc_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_sdoc_process(void* handle, tba_input_store_t* p_tba_input,
                              tba_output_store_t* p_tba_output);
int32_t balg_tba_sdoc_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_sdoc_destroy(void* handle);

int32_t balg_tba_comattr_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_comattr_process(void* handle, tba_input_store_t* p_tba_input,
                                 tba_output_store_t* p_tba_output);
int32_t balg_tba_comattr_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_comattr_destroy(void* handle);

#endif
