#include "app/analyser/BusinessConfig.h"

#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Every holder shares it until a part is set, so the getters never return a dangling reference.
const std::shared_ptr<const Json::Value>& emptyPart() {
    static const std::shared_ptr<const Json::Value>* empty =
        new std::shared_ptr<const Json::Value>(std::make_shared<const Json::Value>());
    return *empty;
}
}  // namespace

CBusinessConfig::CBusinessConfig() : CBusinessConfig(-1, -1, std::string()) {}

CBusinessConfig::CBusinessConfig(int channel, int presetId, const std::string& sceneType)
    : m_channel(channel),
      m_presetId(presetId),
      m_sceneType(sceneType),
      m_scene(emptyPart()),
      m_module(emptyPart()),
      m_rule(emptyPart()) {}

CBusinessConfig::CBusinessConfig(const CBusinessConfig& other) = default;
CBusinessConfig& CBusinessConfig::operator=(const CBusinessConfig& other) = default;
CBusinessConfig::~CBusinessConfig() = default;

void CBusinessConfig::setGlobalConfig(const Json::Value& global) {
    const Json::Value& scene = jsonMember(global, "Scene");
    const Json::Value& preset = jsonMember(scene, "PtzPresetId");
    if (preset.isInt()) m_presetId = preset.asInt();
    m_scene = std::make_shared<const Json::Value>(global);
    // A "Global" part without a scene type keeps the business's own name: an empty one would
    // find no business line and the business would never start.
    const Json::Value& type = jsonMember(scene, "Type");
    if (type.isString()) m_sceneType = type.asString();
}

void CBusinessConfig::setModuleConfig(const Json::Value& modules) {
    m_module = std::make_shared<const Json::Value>(modules);
}

void CBusinessConfig::setRuleConfig(const Json::Value& rules) {
    m_rule = std::make_shared<const Json::Value>(rules);
}

bool CBusinessConfig::operator==(const CBusinessConfig& o) const {
    return m_channel == o.m_channel && m_presetId == o.m_presetId && m_sceneType == o.m_sceneType &&
           *m_scene == *o.m_scene && *m_module == *o.m_module && *m_rule == *o.m_rule;
}

}  // namespace Intelli
}  // namespace Zorvan
