/* Comparison of alarm objects with the host's feature databases ("balg_tba_db"): the host hands
 * the engine a feature extractor (command 1049) and a feature comparer (command 1045); each frame,
 * after the rule modules, the feature of every alarm object is extracted and compared with the
 * databases its rule names. Found objects mark their alert (alarm 2) or, in the crowd-gathering
 * variant, leave it. */
#ifndef KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_DB_H
#define KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_DB_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

#define BALG_TBA_DB_MODULE_NAME "balg_tba_db"
#define BALG_TBA_DB_MAGIC 800
#define BALG_TBA_DB_MAX_DB 10
#define BALG_TBA_ATTR_FILTER_INFO 171

/* Slots of the host's 928-byte algorithm handle table the comparison calls. */
#define BALG_TBA_DB_SLOT_PROCESS_IMAGE_MULTI 520
#define BALG_TBA_DB_SLOT_FEATURE_COMPARE 640
#define BALG_TBA_DB_SLOT_RESULT_MEM_INFO 672
#define BALG_TBA_DB_SLOT_FRAME_RESULT_MEM_INFO 688

/* Result memory of an external handle (128 bytes as the handles fill it). */
typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t word4;      /* the extractor's record: 4 */
    int32_t result_mem_size;
    uint32_t reserved0;
    void* result_mem_ptr; /* 16 */
    uint8_t reserved1[104];
} balg_db_fea_mem_t;

typedef struct {
    uint32_t byte_size; /* 128 */
    int32_t result_mem_size;
    void* result_mem_ptr; /* 8 */
    uint8_t reserved[112];
} balg_db_qbic_mem_t;

/* One entry of the comparer's answer (64 bytes, best first). */
typedef struct {
    int32_t id;
    int32_t dbId;
    float similar;
    int32_t obj_type;
    int32_t sub_type;
    uint8_t reserved[44];
} balg_db_compare_entry_t;

/* The comparer's answer as its kind-46 attachment points to it. */
typedef struct {
    uint64_t word0;
    balg_db_compare_entry_t* pstFeatureCompareResult; /* 8 */
    int32_t qbic_num;                                 /* 16 */
} balg_db_compare_result_t;

/* The kind-46 attachment: the answer's record at 8. */
typedef struct {
    uint32_t byte_size;
    uint32_t attrType;                /* 46 */
    balg_db_compare_result_t* result; /* 8 */
    uint8_t reserved[112];
} balg_db_qbic_attr_t;

/* Kind 171: what an object matched (all zero when nothing). */
typedef struct {
    uint32_t byte_size; /* 128 */
    uint32_t attrType;  /* 171 */
    int32_t count;      /* 8 */
    int32_t id;         /* 12 */
    int32_t dbId;       /* 16 */
    float similar;      /* 20 */
    int32_t obj_type;   /* 24 */
    int32_t sub_type;   /* 28 */
    uint8_t reserved[96];
} balg_db_filter_info_t;

typedef struct balg_db_handle balg_db_handle_t;

int32_t balg_tba_db_create(void** pHandle, const tba_param_t* p_tba_param);
int32_t balg_tba_db_process(void* handle, tba_input_store_t* p_tba_input,
                            tba_output_store_t* p_tba_output);
int32_t balg_tba_db_process_rioter(void* handle, tba_input_store_t* p_tba_input,
                                   tba_output_store_t* p_tba_output);
int32_t balg_tba_db_control(void* handle, int32_t cmd, void* prm);
int32_t balg_tba_db_destroy(void* handle);
int32_t fill_obj_alarm_filter_info(balg_db_filter_info_t* info,
                                   const balg_db_qbic_attr_t* qbic_results, int32_t obj_type,
                                   int32_t sub_type);

#endif
