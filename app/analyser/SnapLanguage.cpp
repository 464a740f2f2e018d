// Overlay texts printed on snapshots follow the device language: on a change of "Language" every
// registered snapshot rule rebuilds "TrafficViolationCode" and "SnapOSD" from the product's
// custom templates, translates their texts and registers them with the configuration component.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/IntelliSnap.h"
#include "app/analyser/RecordServices.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "platform/components/AppIntelliMgrPrototype.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

namespace {

struct LanguageConfig {
    const char* config;
    const char* templateName;
    std::vector<LanguageTextField> fields;
};

// In the order of (configuration name, template name).
const std::vector<LanguageConfig>& languageConfigs() {
    static const std::vector<LanguageConfig>* table = new std::vector<LanguageConfig>{
        {"SnapOSD", "CustomTemplateSnapOSD", {{"Prefix", "", ":", false}}},
        {"TrafficViolationCode",
         "CustomTemplateViolationCode",
         {{"Desc", "", "", true}, {"ShowName", "", "", true}}},
    };
    return *table;
}

int channelCount() {
    CIntelliConfigTool* tool = CIntelliConfigTool::instance();
    return tool != nullptr ? tool->getChannelCount() : 0;
}

// The product's custom template of that name, from the program's own app manager.
bool extTemplate(const char* name, Json::Value& out) {
    auto manager = localComponent<AppIntelli::IAppIntelliMgrPrototype>();
    return manager && manager->getExtTemplate(name, out);
}

}  // namespace

void ISnapRule::onLanguageChanged(const char*, const std::shared_ptr<Json::Value>&) {
    int channels = channelCount();
    std::map<std::string, std::shared_ptr<Json::Value>> rebuilt;

    Json::Value violationTemplate;
    if (extTemplate("CustomTemplateViolationCode", violationTemplate)) {
        auto codes = std::make_shared<Json::Value>(Json::arrayValue);
        for (int i = 0; i < channels; ++i) (*codes)[i][0] = violationTemplate;
        rebuilt["TrafficViolationCode"] = codes;
    }
    if (m_configMgr) {
        std::shared_ptr<Json::Value> current;
        if (m_configMgr->get("SnapOSD", current) && current) {
            auto osd = std::make_shared<Json::Value>(*current);
            revertPrefixString(*osd);
            rebuilt["SnapOSD"] = osd;
        }
    }

    auto manager = localComponent<IExtConfigMgr>();
    for (const LanguageConfig& row : languageConfigs()) {
        auto it = rebuilt.find(row.config);
        if (it == rebuilt.end()) continue;
        if (IRecordServices* records = recordServices())
            records->translateTexts(*it->second, row.fields);
        if (manager)
            manager->setDefaultAndConfig(row.config, Json::Value(), *it->second);
        else
            APP_WARN("appwarn IExtConfigMgr is missing, %s not registered\n", row.config);
    }
}

void ISnapRule::revertPrefixString(Json::Value& snapOsd) {
    Json::Value tmpl;
    if (!extTemplate("CustomTemplateSnapOSD", tmpl)) return;
    int channels = channelCount();
    for (int i = 0; i < channels; ++i) {
        Json::ArrayIndex index = static_cast<Json::ArrayIndex>(i);
        Json::Value* element =
            snapOsd.isArray() && index < snapOsd.size() ? &snapOsd[index] : nullptr;
        Json::Value* items = nullptr;
        if (element != nullptr && element->isArray() && !element->empty() &&
            (*element)[0].isObject()) {
            Json::Value& list = (*element)[0]["OSDWithClass"];
            if (list.isArray() && !list.empty()) items = &list;
        }
        if (items == nullptr) {
            APP_WARN("%s invalid snapOSD[%d]:%s\n", "revertPrefixString", i,
                     jsonStyled(jsonElement(snapOsd, index)).c_str());
            continue;
        }
        for (Json::Value& item : *items) {
            if (!jsonHas(item, "Class")) {
                APP_WARN("%s invalid snapOSD[%d][0][\"OSDWithClass\"]:%s\n", "revertPrefixString",
                         i, jsonStyled(item).c_str());
                continue;
            }
            Json::Value found = findOneOSDWithClassMember(tmpl, jsonText(item["Class"]),
                                                          jsonText(jsonMember(item, "RuleType")));
            if (found.isNull()) {
                APP_WARN("%s not find from template, snapOSD[%d][0][\"OSDWithClass\"]:%s\n",
                         "revertPrefixString", i, jsonStyled(item).c_str());
                continue;
            }
            for (const char* part : {"OSD", "MergeOSD"}) {
                const Json::Value& mine = jsonMember(item, part);
                const Json::Value& theirs = jsonMember(found, part);
                if (jsonHas(mine, "OSDCustomizeSort") && jsonHas(theirs, "OSDCustomizeSort"))
                    item[part]["OSDCustomizeSort"] = theirs["OSDCustomizeSort"];
            }
        }
    }
}

Json::Value ISnapRule::findOneOSDWithClassMember(const Json::Value& tmpl,
                                                 const std::string& className,
                                                 const std::string& ruleType) {
    if (!jsonHas(tmpl, className)) {
        APP_WARN("%s template not support class:%s\n", "findOneOSDWithClassMember",
                 className.c_str());
        return Json::Value();
    }
    const Json::Value& list = jsonMember(jsonMember(tmpl, className), "OSDWithClass");
    if (!list.isArray() || list.empty()) {
        APP_WARN("%s template has null OSDWithClass\n", "findOneOSDWithClassMember");
        return Json::Value();
    }
    for (const Json::Value& item : list) {
        const Json::Value& type = jsonMember(item, "RuleType");
        if (type.isString() && type.asString() == ruleType) return item;
    }
    return Json::Value();
}

}  // namespace Intelli
}  // namespace Zorvan
