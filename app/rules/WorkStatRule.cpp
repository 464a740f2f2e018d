#define KV_SOURCE_NAME "Src/rule/operateMonitorRule/WorkStatRule.cpp"

#include "app/rules/WorkStatRule.h"

#include <algorithm>
#include <cstring>

#include "app/anls/WorkClothesEvent.h"
#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

CWorkStatRule::CWorkStatRule() : m_record(new WorkStatRecord()) {
    ruleBlockOf(m_ruleBlock).detail.workStat.record = m_record;
}

CWorkStatRule::~CWorkStatRule() {
    WorkStatRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.workStat;
    freePointList(d.region);
    d.record = nullptr;
    delete m_record;
}

bool CWorkStatRule::fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) {
    WorkStatRuleDetail& d = ruleBlockOf(block).detail.workStat;
    freePointList(d.region);
    std::memset(&d, 0, sizeof d);
    std::memset(m_record, 0, sizeof *m_record);
    d.record = m_record;
    if (!jsonMember(rule, "Config").isObject()) {
        APP_WARN("CWorkStatRule::fillDetailRuleStruct config is nullValue\n");
        return false;
    }
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    fillRegionPointList(d.region, cfg, "DetectRegion");

    const uint8_t enable = jsonBool(jsonMember(rule, "Enable")) ? 1 : 0;
    const Json::Value& types = cfg["RuleType"];
    auto flags = [&] {
        for (Json::ArrayIndex i = 0; types.isArray() && i < types.size(); ++i) {
            const std::string name = jsonText(types[i]);
            if (name == "NoWorker") m_record->noWorker = enable;
            if (name == "SingleWorker") m_record->singleWorker = enable;
        }
    };
    const Json::Value& descriptions = cfg["WorkStatDescription"];
    const RuleKeys description = cfg.member("WorkStatDescription");
    uint32_t alarm = 0, repeat = 0, trigger = 0, condition = 0;
    const bool read[] = {setUnsigned(alarm, description, "AlarmTime"),
                         setUnsigned(repeat, description, "AlarmRepeatTime"),
                         setUnsigned(trigger, description, "TriggerNum"),
                         setUnsigned(condition, description, "ConditionExpr")};
    if (descriptions.isObject() && read[0] && read[1] && read[2] && read[3]) {
        flags();
        m_record->alarmTime = alarm;
        m_record->alarmRepeatTime = repeat;
        m_record->triggerNum = trigger;
        m_record->conditionExpr = condition;
    }
    if (types.isArray() && descriptions.isArray() && !descriptions.empty()) {
        d.descriptionCount = std::min(types.size(), descriptions.size());
        flags();
        const RuleKeys first = description.element(0);
        setUnsigned(m_record->alarmTime, first, "AlarmTime");
        setUnsigned(m_record->alarmRepeatTime, first, "AlarmRepeatTime");
        setUnsigned(m_record->triggerNum, first, "TriggerNum");
        setUnsigned(m_record->conditionExpr, first, "ConditionExpr");
    }
    if (jsonMember(rule, "Id").isNull()) {
        APP_WARN("CWorkStatRule::fillDetailRuleStruct have Id is nullValue\n");
        return false;
    }
    return true;
}

void CWorkStatRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    APP_INFO("CWorkStatRule::packetDetailInfo pEvent->objectCount:%u\n",
             static_cast<unsigned>(e.objectCount()));
    if (e.objectCount() > 1) {
        APP_ERROR("[%s--%s--%d] NOT support Multi Objects(%d)\n", RULE_SITE,
                  static_cast<int>(e.objectCount()));
        return;
    }
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    data["IndexInGroup"] = e.groupIndex();
    data["GroupID"] = e.detailAt<int8_t>(offsetof(WorkClothesEventDetail, groupId));
    data["PresetID"] = jsonMember(m_config, "PtzPresetId");
    data["CountInGroup"] = e.objectCount() + 1;
    data["ObjectID"] = 0;
    if (e.objectCount() == 1) {
        if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
            data["Objects"][0] = eventObject(*object, ObjectSteps{false, false, nullptr});
            data["ObjectID"] = object->objectId;
        }
    }
    const uint32_t type = e.detailWord(offsetof(WorkClothesEventDetail, state));
    data["statType"] = type;
    const char* name = type == 1 ? "NoWorker" : type == 2 ? "SingleWorker" : nullptr;
    if (name != nullptr) {
        data["Action"][0] = name;
        data["Type"] = name;
    }
}

bool CWorkStatRule::getDefaultConfig(void*, Json::Value& doc) {
    fillCommonDefaultConfig(doc, "WorkStatDescription");
    doc["Config"]["DectRegionNumber"] = 0;
    doc["Config"]["DetectRegion"] = zeroPoints(4);
    fillDefaultEventHandler(doc["EventHandler"]);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
