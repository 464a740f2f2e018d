/* The module records of the rule-module library, one per module source. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_MODULES_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_MODULES_H

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"

extern const BalgTbaOperatorFunc g_iaa_alert_line;
extern const BalgTbaOperatorFunc g_iaa_alert_fense;
extern const BalgTbaOperatorFunc g_iaa_alert_region;

#endif
