/* The frame every per-object rule module follows in its four entry points: the memory query and
 * the carve of its three working records behind its handle, the commands it answers, the handle
 * and input checks of a frame. A module describes itself once (names, magic, record sizes, the
 * rule type it takes) and adds its own judgement. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_FRAME_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

typedef struct {
    const char* name;       /* IMPL_MODULE_NAME */
    int32_t magic;          /* g_magic_num */
    uint32_t rule_type;     /* the rule type whose geometry the module reads */
    int32_t base_info_size; /* bytes of its geometry block */
    int32_t func_size;      /* bytes of its function block */
    int32_t record_size;    /* bytes of its per-object record; 0: no input record (image mode) */
    int32_t base_mem_size;  /* the handle and its slack */
    int32_t handle_size;    /* sizeof the module's handle */
    int32_t rule_limit;     /* rules one instance takes */
    /* optional: the module's change of the converted record */
    void (*after_convert)(iaa_common* c);
    /* optional: bytes of the module's own working area by the capacities, carved behind the
     * second magic word (the head's p_extra) */
    size_t (*extra_size)(const tba_param_t* p);
    /* the two sizes as the module's source writes them, for the carve's failure line */
    const char* base_info_text;
    const char* func_text;
    /* optional: the texts a failing judgement and a failing object filter are reported with, when
     * the module's own calls differ from the common ones */
    const char* run_text;
    const char* filter_text;
} balg_rule_module_desc_t;

/* ZVIVS_ALG_CMD_MEM: writes the heap size into the parameter's memory configuration. */
int32_t balg_rule_frame_memsize(const balg_rule_module_desc_t* d, sub_lib_param* p_prm);
/* The _as forms name the module by its registry name in their texts (a module's log name may
 * differ from it). */
int32_t balg_rule_frame_memsize_as(const balg_rule_module_desc_t* d, const char* reg_name,
                                   sub_lib_param* p_prm);
int32_t balg_rule_frame_control_as(const balg_rule_module_desc_t* d, const char* reg_name,
                                   void* handle, int32_t cmd, void* param);
/* `destroy_name`: the module's destroy entry as its free line names it (a literal). */
int32_t balg_rule_frame_destroy_as(const balg_rule_module_desc_t* d, const char* destroy_name);
/* Create steps 1 to 8; the module's own handle fields follow the head and are set afterwards by
 * the module (the heap is zeroed). */
int32_t balg_rule_frame_create(const balg_rule_module_desc_t* d, sub_lib_param* param,
                               balg_rule_handle_head_t** out);
/* The commands every module answers (memory, flush, video, log name); -2 for the others. */
int32_t balg_rule_frame_control(const balg_rule_module_desc_t* d, void* handle, int32_t cmd,
                                void* param);
/* The handle and the frame input: magic words, picture size against the module's video size. */
int32_t balg_rule_frame_check_input(const balg_rule_module_desc_t* d,
                                    const balg_rule_handle_head_t* h,
                                    const rule_lib_input* p_input);
/* Create of a module whose handle is the common head only (its own fields are zero). */
int32_t balg_rule_frame_create_handle(const balg_rule_module_desc_t* d, void** pHandle,
                                      sub_lib_param* param);

/* The module's judgement of one frame, on its records (objects already converted and filtered). */
/* It returns a negative status, 0 (the frame fills the output from the decided alerts) or
 * BALG_RULE_OUTPUT_FILLED (it has filled the output itself). */
#define BALG_RULE_OUTPUT_FILLED 1
typedef int32_t (*balg_rule_judge_fn)(balg_rule_handle_head_t* h, const rule_lib_input* p_input,
                                      rule_lib_output* p_output);

/* Process of a per-object module: the checks, the conversion of the frame's objects, the object
 * filter (the line and region filter when a parameter is given, else the common one), the
 * judgement and the output fill. */
int32_t balg_rule_frame_process(const balg_rule_module_desc_t* d, void* handle,
                                rule_lib_input* p_input, rule_lib_output* p_output,
                                const tba_param_t* line_region_param, balg_rule_judge_fn judge);

/* The same with a step between the object conversion and the filter. */
typedef void (*balg_rule_prepare_fn)(balg_rule_handle_head_t* h, const rule_lib_input* p_input);
int32_t balg_rule_frame_process_ex(const balg_rule_module_desc_t* d, void* handle,
                                   rule_lib_input* p_input, rule_lib_output* p_output,
                                   const tba_param_t* line_region_param,
                                   balg_rule_prepare_fn prepare, balg_rule_judge_fn judge);

/* The four entry points and the record of a module whose handle needs nothing at create beyond
 * the frame's: `name` is its registry name (a literal), `destroy_name` its destroy entry's name
 * for the free line (a literal), `desc` its description, `prepare` the optional step before the
 * filter and `judge` its judgement. */
#define BALG_RULE_FRAME_MODULE(record, name, destroy_name, desc, prepare, judge)                   \
    namespace {                                                                                    \
    int32_t record##_create(void** h, sub_lib_param* p, void*) {                                   \
        return balg_rule_frame_create_handle(&(desc), h, p);                                       \
    }                                                                                              \
    int32_t record##_process(void* h, rule_lib_input* in, rule_lib_output* out) {                  \
        return balg_rule_frame_process_ex(&(desc), h, in, out, nullptr, prepare, judge);           \
    }                                                                                              \
    int32_t record##_destroy(void*) {                                                              \
        return balg_rule_frame_destroy_as(&(desc), destroy_name);                                  \
    }                                                                                              \
    int32_t record##_control(void* h, int32_t cmd, void* p) {                                      \
        return balg_rule_frame_control_as(&(desc), name, h, cmd, p);                               \
    }                                                                                              \
    }                                                                                              \
    const BalgTbaOperatorFunc record = {name, record##_create, record##_process, record##_destroy, \
                                        record##_control}

#endif
