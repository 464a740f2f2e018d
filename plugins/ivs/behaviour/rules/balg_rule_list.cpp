// The rule modules this library holds, in registry order. One explicit list, which registers them
// with the engine as the library loads: a static library drops objects that only register
// themselves, so the programs name the list (-u balg_rule_register_modules).
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

void balg_rule_register_modules(void) {
    // clang-format off
    const BalgTbaOperatorFunc* const modules[] = {
        &g_iaa_alert_line,
        &g_iaa_alert_region,
        &g_iaa_alert_vcod,
        &g_iaa_alert_move,
        &g_iaa_alert_fense,
        &g_iaa_alert_in_region,
        &g_iaa_alert_object,
        &g_iaa_alert_change_object,
        &g_iaa_alert_reverse,
        &g_iaa_alert_rioter,
        &g_iaa_alert_rioter_adapter,
        &g_iaa_alert_run,
        &g_iaa_alert_stop,
        &g_iaa_alert_stay,
        &g_iaa_alert_wander,
        &g_iaa_alert_vehicle_congestion_level,
        &g_iaa_alert_density,
        &g_img_mode_in_region,
        &g_img_mode_rioter,
        &g_img_mode_obj_rioter,
        &g_img_mode_rioter_adapter,
    };
    // clang-format on
    for (const BalgTbaOperatorFunc* m : modules) RegisterOperatorFunc(m->name, m);
}

namespace {

// The modules announce themselves while the library loads.
[[maybe_unused]] const bool g_registered = (balg_rule_register_modules(), true);

}  // namespace
