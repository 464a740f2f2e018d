// The rule modules this library holds, in registry order. One explicit list: a static library
// drops objects that only register themselves.
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

void balg_rule_register_modules(void) {
    RegisterOperatorFunc(g_iaa_alert_line.name, &g_iaa_alert_line);
    RegisterOperatorFunc(g_iaa_alert_region.name, &g_iaa_alert_region);
    RegisterOperatorFunc(g_iaa_alert_fense.name, &g_iaa_alert_fense);
}
