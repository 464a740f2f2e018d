/* Checks of the engine's create record, of rule geometry and of a rule module's create parameter,
 * run before anything is built from them. Each stops at the first fault, logs it once and returns
 * its code (-15, -2 for a create record with missing or foreign-version sub-records, -8 for a
 * rule type without geometry); nothing is changed. */
#ifndef KV_IVS_BEHAVIOUR_BASE_CHECK_H
#define KV_IVS_BEHAVIOUR_BASE_CHECK_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"

int32_t check_tba_create_prm(const zvivs_alg_tba_create_t* prm);
int32_t check_rule_base_info(const zvivs_rule_cfg_t* rule);
int32_t check_rules_base_info(zvivs_rule_cfg_t* const* pp_rules, int32_t num);
int32_t check_sub_lib_param(const sub_lib_param* param, int32_t rule_nr);
/* 1 when the rule is enabled with one enabled function block, else 0 (the reason printed). */
int32_t check_rule_enable(const zvivs_rule_cfg_t* rule);

#endif
