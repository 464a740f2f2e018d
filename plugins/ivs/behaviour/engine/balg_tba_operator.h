/* The rule-module interface: every rule module ("sub lib") is reached only through its record of
 * four entry points, BalgTbaOperatorFunc, registered by name in one process-wide registry. The
 * engine asks a module for its memory size (Control with a null handle and ZVIVS_ALG_CMD_MEM),
 * carves that much from its own heap area, creates it, runs its Process once per frame and
 * forwards the commands that concern the rules to it.
 *
 * Registration: the rule-module library, above the engine, registers its modules while it loads
 * (one explicit list in registry order, balg_rule_register_modules); RegisterOperatorFunc adds or
 * replaces a record later (tests register records of their own). Lookups are by exact name; the
 * listing is in ascending name order. */
#ifndef KV_IVS_BEHAVIOUR_BALG_TBA_OPERATOR_H
#define KV_IVS_BEHAVIOUR_BALG_TBA_OPERATOR_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

typedef struct tba_param tba_param_t;
typedef struct tba_input_store tba_input_store_t;
typedef struct balg_debug_param balg_debug_param_t;

/* The create parameter of one module instance. */
typedef struct {
    int32_t rule_nr;                /* rules this instance judges */
    zvivs_rule_cfg_t** pp_rules;    /* the engine's rule copies */
    tba_param_t* p_tba_param;       /* the instance's own copy of the engine parameter */
    zvivs_tba_mem_cfg_t* p_mem_cfg; /* heap_size from the size query, heap_addr from the engine */
} sub_lib_param;

/* Per-frame input of an instance. */
typedef struct {
    uint64_t word0;
    tba_input_store_t* p_tba_input; /* the frame's engine objects and picture */
    balg_debug_param_t* p_debug_param;
} rule_lib_input;

/* Per-object feedback of an instance: the engine keeps the higher of its values and these. */
typedef struct {
    int32_t id;
    int32_t level;
    int32_t level2;
} rule_lib_obj_level;

/* Per-frame output of an instance; result holds alert_nr and alert_info_ptr. */
typedef struct {
    zvivs_alg_tba_output_t* result;
    rule_lib_obj_level* p_obj_level;
    int32_t obj_level_nr;
} rule_lib_output;

typedef int32_t (*BalgTbaCreateFn)(void** pHandle, sub_lib_param* param, void* reserved);
typedef int32_t (*BalgTbaProcessFn)(void* handle, rule_lib_input* input, rule_lib_output* output);
typedef int32_t (*BalgTbaDestroyFn)(void* handle);
typedef int32_t (*BalgTbaControlFn)(void* handle, int32_t cmd, void* param);

typedef struct {
    const char* name;
    BalgTbaCreateFn Create;
    BalgTbaProcessFn Process;
    BalgTbaDestroyFn Destroy;
    BalgTbaControlFn Control;
} BalgTbaOperatorFunc;

/* One created module inside the engine's container. */
typedef struct {
    void* p_handle;
    BalgTbaOperatorFunc* p_operator;
    sub_lib_param* p_param;
    rule_lib_input* p_input;
    rule_lib_output* p_output;
} sub_lib_rule;

/* Adds or replaces a record (the record must outlive the registry: a static one). */
void RegisterOperatorFunc(const char* name, const BalgTbaOperatorFunc* record);
/* 0 and the five fields copied, or -1 (null argument, unknown name). */
int32_t GetOperatorFunc(const char* name, BalgTbaOperatorFunc* out);
/* Calls fn for every registered name in ascending order. */
void balg_tba_operator_foreach(void (*fn)(const char* name, void* user), void* user);
/* Removes a name (tests take out what they registered). */
void UnregisterOperatorFunc(const char* name);

#endif
