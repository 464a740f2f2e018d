#include "app/rules/IntelliNormalRule.h"

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

IIntelliNormalRule::IIntelliNormalRule() : m_objectTypeFilter(false) {
    CAppDefinition* pd = CAppDefinition::instance();
    pd->getValue("Normal", m_pdNormal);
    pd->getProductDefinitionFromRemote("IntelliTrackerMulti", m_pdTrackerMulti);
    pd->getProductDefinitionFromRemote("IntelliTracker", m_pdTracker);
}

IIntelliNormalRule::~IIntelliNormalRule() = default;

bool IIntelliNormalRule::isSupportTrack() {
    const Json::Value* capability = &m_pdTracker;
    if (m_pdTrackerMulti.isArray() && m_channel < m_pdTrackerMulti.size())
        capability = &m_pdTrackerMulti[static_cast<Json::ArrayIndex>(m_channel)];
    if (capability->isNull() || !jsonBool(jsonMember(*capability, "Support"))) return false;
    if (m_class != "Normal" || m_pdNormal.isNull()) return false;
    const Json::Value& rule = jsonMember(m_pdNormal, m_type);
    if (!jsonBool(jsonMember(rule, "SupportTrack"))) return false;
    APP_INFO("type:%s sup track\n", m_type.c_str());
    return true;
}

void IIntelliNormalRule::reloadObjectTypes(const Json::Value& config) {
    if (config.isNull()) return;
    m_objectTypeFilter = true;
    const Json::Value& types = jsonMember(config, "ObjectTypes");
    if (!types.isArray()) {
        m_objectTypeFilter = false;
        return;
    }
    for (const Json::Value& type : types)
        if (type.isString() && type.asString() == "Unknown") m_objectTypeFilter = false;
}

bool IIntelliNormalRule::hasObjectTypeFilter() {
    return m_objectTypeFilter;
}

bool IIntelliNormalRule::isSupportPatrolLinkage() {
    if (m_pdNormal.isNull()) return false;
    const Json::Value& rule = jsonMember(m_pdNormal, m_type);
    if (!jsonBool(jsonMember(jsonMember(rule, "PatrolLinkage"), "Support"))) return false;
    APP_INFO("type:%s sup PatrolLinkage\n", m_type.c_str());
    return true;
}

uint8_t IIntelliNormalRule::patrolLinkageFlag(const Json::Value& config) {
    if (!isSupportPatrolLinkage()) return 0;
    const Json::Value& patrol = jsonMember(config, "PatrolLinkage");
    if (!patrol.isObject() || !jsonBool(jsonMember(patrol, "Enable"))) return 0;
    const std::string type = jsonText(jsonMember(patrol, "PatrolType"));
    if (type == "Preset") {
        const Json::Value& list = jsonMember(jsonMember(patrol, "Preset"), "List");
        return list.isArray() && !list.empty() ? 1 : 0;
    }
    if (type == "AutoScan") {
        const Json::Value& index = jsonMember(jsonMember(patrol, "AutoScan"), "Index");
        return index.isInt() && index.asInt() >= 0 ? 1 : 0;
    }
    return 0;
}

void IIntelliNormalRule::normalizeEventObjectType(Json::Value& object) {
    if (!object.isObject()) return;
    const Json::Value& type = jsonMember(object, "ObjectType");
    if (type.isString() && type.asString() == "NonMotor") object["ObjectType"] = "Human";
    if (hasObjectTypeFilter()) return;
    object["ObjectType"] = "Unknown";
    if (object.isMember("Category")) object["Category"] = "Unknown";
}

std::string IIntelliNormalRule::getEmailSendPolicy(const std::string& code) {
    std::string policy = "default";
    Json::Value events;
    CAppDefinition::instance()->getProductDefinitionFromRemote("SupportMultiEmailPicAttachsEvents",
                                                               events);
    if (!events.isArray()) {
        APP_ERROR("getProductDefinitionFromRemote SupportMultiEmailPicAttachsEvents failed\n");
        return policy;
    }
    for (const Json::Value& event : events) {
        if (!event.isString() || event.asString() != code) continue;
        std::shared_ptr<Json::Value> attachment =
            AppIntelli::getCurrentConfig(AppIntelli::getExtConfigMgr(), "EmailAttachment");
        if (attachment) {
            const Json::Value& number = jsonMember(*attachment, "SnapshotNum");
            const Json::Value& interval = jsonMember(*attachment, "SnapInterv");
            if (number.isUInt() && number.asUInt() > 1 && interval.isUInt() &&
                interval.asUInt() != 0)
                policy = "custom";
        }
        break;
    }
    APP_DEBUG("appdebug3 get getEmailSendPolicy is %s!\n", policy.c_str());
    return policy;
}

}  // namespace Intelli
}  // namespace Zorvan
