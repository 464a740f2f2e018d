#define KV_SOURCE_NAME "Src/public/IntelliBusiness"

#include "app/framework/CapSetting.h"

namespace Zorvan {
namespace Intelli {

CRuleCapSetting::CRuleCapSetting() {
    static const RULE_CAPACITY defaults[] = {ruleCapFrameEvent, ruleCapDefault};
    set(defaults, 2, true);
}

CRuleCapSetting::CRuleCapSetting(const CCapSetting<RULE_CAPACITY>& other) {
    m_bits = other.bits();
}

CSceneCapSetting::CSceneCapSetting() {
    static const scene_capacity defaults[] = {sceneCapDefault};
    set(defaults, 1, true);
}

}  // namespace Intelli
}  // namespace Zorvan
