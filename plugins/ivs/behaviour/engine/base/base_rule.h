/* The engine's own copies of configured rules: sizing and carving their storage, copying a host
 * rule block by block (each by the size of its kind), spreading one database extension over all
 * rules, the alarm-status word of a function block, where a block keeps its size filter, the rule
 * printer and the table of alarm-state names. Everything works on caller-owned memory.
 *
 * Codes: 0 success, -15 null argument, -7 unknown function type, -8 unknown rule type. */
#ifndef KV_IVS_BEHAVIOUR_BASE_RULE_H
#define KV_IVS_BEHAVIOUR_BASE_RULE_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>

#include "shared/vds/zvivs_vds_rule_info.h"

#define BALG_TBA_MAX_FUNC_EXT_DB_NR (10)
#define BALG_TBA_RULE_BASE_SLOT (288)
#define BALG_TBA_RULE_FUNC_SLOT (512)
#define BALG_TBA_RULE_EXT_SIZE (2560)

/* The function type of a function-information block. */
#define BALG_TBA_STRUCT_TYPE(block) (((const zvivs_iaa_func_head_t*)(block))->func_type)

int32_t base_rule_copy_rule_cfg(zvivs_rule_cfg_t* dst, const zvivs_rule_cfg_t* src,
                                int32_t copy_ext, void* rule_ext_ptr);
int32_t base_rule_copy_base(void* dst, const void* src, uint32_t rule_type);
int32_t base_rule_copy_func(void* dst, const void* src, uint32_t func_type, void* rule_ext_ptr);
int32_t base_rule_copy_func_ext(zvivs_rule_func_ext_info_t* dst,
                                const zvivs_rule_func_ext_info_t* src);
int32_t base_rule_update_func_ext(zvivs_rule_cfg_t* rules, int32_t num,
                                  const zvivs_rule_func_ext_info_t* func_ext);
int32_t balg_base_clear_func_ext(zvivs_rule_func_ext_info_t* func_ext);

int32_t base_rule_set_alarm_status(void* block, uint32_t func_type, uint32_t status);
int32_t base_rule_get_alarm_status(const void* block, uint32_t func_type, uint32_t* status);
zvivs_iaa_size_filter_t* BALG_TBA_STRUCT_SIZE_FILTER(void* block);

/* Bytes copied for a block of this type (0 for an unknown type); 0x10097 without its alarms. */
int32_t base_rule_func_copy_size(uint32_t func_type);

int32_t base_rule_cfg_calc(void* unused, int32_t num, int32_t with_ext, size_t* size);
int32_t base_rule_cfg_alloc(zvivs_rule_cfg_t** rules, int32_t num, int32_t with_ext,
                            uint8_t** cursor);
int32_t base_rule_func_ext_calc(void* unused, int32_t entries, size_t* size);
int32_t base_rule_func_ext_alloc(zvivs_rule_func_ext_info_t** ext, int32_t entries,
                                 uint8_t** cursor);
int32_t base_rule_rule_ext_ptr_calc(void* unused, int32_t num, size_t* size);
int32_t base_rule_rule_ext_ptr_alloc(void*** ptrs, int32_t num, uint8_t** cursor);

int32_t func_max_size(void);
int32_t rule_ext_ptr_size(void);
int32_t base_info_max_size(void);

int32_t base_rule_print_rule_cfg(const zvivs_rule_cfg_t* rule);
int32_t base_rule_print_rules(const zvivs_rule_cfg_t* rules, int32_t num);
int32_t base_rule_print_pp_rules(zvivs_rule_cfg_t* const* pp_rules, int32_t num);
int32_t base_rule_print_base(const void* base_info, uint32_t rule_type);
int32_t base_rule_print_size_filter(const zvivs_iaa_size_filter_t* filter);
int32_t base_rule_print_size_filter_help(void);

/* Alarm-state names ("all", "left_to_right", ...) and their status bits; built at load. */
const std::map<std::string, uint32_t>& base_rule_alarm_state_map();

/* The name of a function type ("ZVIVS_IAA_FUNC_TYPE_..."), or null for an unknown type. */
const char* base_rule_func_type_name(uint32_t func_type);

#endif
