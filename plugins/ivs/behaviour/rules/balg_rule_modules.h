/* The module records of the rule-module library, one per module source. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_MODULES_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_MODULES_H

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"

extern const BalgTbaOperatorFunc g_iaa_alert_line;
extern const BalgTbaOperatorFunc g_iaa_alert_fense;
extern const BalgTbaOperatorFunc g_iaa_alert_region;
extern const BalgTbaOperatorFunc g_iaa_alert_in_region;
extern const BalgTbaOperatorFunc g_iaa_alert_object;
extern const BalgTbaOperatorFunc g_iaa_alert_change_object;
extern const BalgTbaOperatorFunc g_iaa_alert_move;
extern const BalgTbaOperatorFunc g_iaa_alert_wander;
extern const BalgTbaOperatorFunc g_iaa_alert_stay;
extern const BalgTbaOperatorFunc g_iaa_alert_stop;
extern const BalgTbaOperatorFunc g_iaa_alert_run;
extern const BalgTbaOperatorFunc g_iaa_alert_vcod;
extern const BalgTbaOperatorFunc g_iaa_alert_reverse;
extern const BalgTbaOperatorFunc g_iaa_alert_rioter;
extern const BalgTbaOperatorFunc g_iaa_alert_rioter_adapter;
extern const BalgTbaOperatorFunc g_iaa_alert_density;
extern const BalgTbaOperatorFunc g_iaa_alert_vehicle_congestion_level;
extern const BalgTbaOperatorFunc g_img_mode_in_region;
extern const BalgTbaOperatorFunc g_img_mode_rioter;
extern const BalgTbaOperatorFunc g_img_mode_obj_rioter;
extern const BalgTbaOperatorFunc g_img_mode_rioter_adapter;

/* The scene-change module: whether a taken spot's rectangle is a queued left object's (their
 * intersection over union above 0.4; picture pixels). */
bool changedet_taken_matches_left(const zvivs_rect_t& left, const zvivs_rect_t& taken);

/* Registers the modules with the engine, in registry order; the library does so while it loads.
 * Named by the programs that link the library (-u), as nothing else pulls the list in. */
extern "C" void balg_rule_register_modules(void);

#endif
