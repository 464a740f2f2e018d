/* The auxiliary sub-algorithm wrapper ("balg_tba_3rd"): the one place through which the engine runs
 * its optional sub-modules, selected by the bits of function_param.third_module, before and after
 * the rule modules, and the vehicle sub-type filter that follows them. */
#ifndef KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_THIRD_H
#define KV_IVS_BEHAVIOUR_THIRD_BALG_TBA_THIRD_H

#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

#define BALG_3RD_MODULE_NAME "balg_tba_3rd"
#define BALG_3RD_MAGIC 2827
#define BALG_3RD_BLOCK_BYTES 2084
/* Attribute groups a classification result area holds (512 bytes each). */
#define BALG_3RD_OC_MAX_GROUPS 8

/* Sub-module bits of function_param.third_module. */
#define BALG_3RD_BIT_RMOC 0x1
#define BALG_3RD_BIT_ATTR 0x2
#define BALG_3RD_BIT_SDOC 0x4
#define BALG_3RD_BIT_DB 0x10
#define BALG_3RD_BIT_COMATTR 0x40
#define BALG_3RD_BIT_DBSELF 0x80
#define BALG_3RD_BIT_RIOTER 0x100

/* The wrapper's console switches (thirteen words, process-wide). */
typedef struct {
    int32_t time_switch;
    int32_t unset0[4];
    int32_t rm_off;   /* 5 */
    int32_t attr_off; /* 6 */
    int32_t db_off;   /* 7 */
    int32_t unset1[4];
    int32_t update; /* 12 */
} balg_3rd_debug_param_t;

struct balg_3rd_handle {
    uint32_t magic_param;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    tba_param_t* p_tba_param;
    balg_3rd_debug_param_t* debug_param;
    void* p_rmoc_handle;
    void* p_attr_handle;
    void* p_sdoc_handle;
    void* p_db_handle;
    void* p_rioter_handle;
    void* p_comattr_handle;
    void* p_dbself_handle;
    uint32_t* p_mem_check_magic;
};
typedef struct balg_3rd_handle balg_3rd_handle_t;

/* Solution-function switches the engine's command 31 turns on and off per engine. */
#define BALG_3RD_SWITCH_SMD_ATTR 1
#define BALG_3RD_SWITCH_DB_COMPARE 2

int32_t BALG_TBA_THIRD_Create(balg_3rd_handle_t** pHandle, const tba_param_t* p_tba_param);
int32_t BALG_TBA_THIRD_Process(balg_3rd_handle_t* pHandle, tba_input_store_t* p_tba_input);
int32_t BALG_TBA_THIRD_Process_After(balg_3rd_handle_t* pHandle, tba_input_store_t* p_tba_input,
                                     tba_output_store_t* p_tba_output);
int32_t BALG_TBA_THIRD_Control(balg_3rd_handle_t* pHandle, int32_t cmd, void* prm);
int32_t BALG_TBA_THIRD_Destroy(balg_3rd_handle_t* pHandle);

/* Switch 1 (SMD attributes) and 2 (database comparison): value 1 disables. Null handle: ignored. */
void balg_tba_third_set_switch(balg_3rd_handle_t* pHandle, int32_t which, int32_t disabled);

/* Function type 8 gives 128, 20 gives 144; others keep *sub_func_type. Always 0. */
int32_t update_subfunc_by_func(int32_t func_type, int32_t* sub_func_type);

/* The vehicle sub-type filter on the merged alerts (exposed for the tests). */
int32_t EC_subtype_filter(const tba_param_t* p_tba_param, tba_output_store_t* p_tba_output);
/* Removes the alerts whose alarm word is `drop`; kept alerts keep their order and their slots'
 * extended-object storage. Returns the number kept. */
int32_t balg_3rd_compact_alerts(zvivs_alg_tba_output_t* result, uint32_t drop);

/* The console routine every sub-module's handler hands its words to: argument 0 the module name,
 * its command table of n entries and its thirteen-word console record (word 0 time, word 12 the
 * update flag). */
int32_t balg_3rd_module_debug(int32_t argc, char** argv, const char* const* table, int32_t n,
                              void* record);

/* The wrapper's console handler (registered under "balg_tba_3rd"). */
int32_t balg_tba_3rd_debug(int32_t argc, char** argv);

#endif
