#include "app/config/BusinessLineConfig.h"

#include "app/config/ConfigLog.h"
#include "app/config/IntelliConfigTool.h"

#include <mutex>

namespace Zorvan {
namespace Intelli {

namespace {

std::mutex g_hooksMutex;
IBusinessLineConfig::Translator g_translator;
IBusinessLineConfig::TemplateSource g_templates;
IBusinessLineConfig::ComponentDefaults g_componentDefaults;

std::string translate(const std::string& text) {
    IBusinessLineConfig::Translator translator;
    {
        std::lock_guard<std::mutex> guard(g_hooksMutex);
        translator = g_translator;
    }
    return translator ? translator(text) : text;
}

void extTemplate(const std::string& name, Json::Value& out) {
    IBusinessLineConfig::TemplateSource source;
    {
        std::lock_guard<std::mutex> guard(g_hooksMutex);
        source = g_templates;
    }
    if (source) source(name, out);
}

}  // namespace

void IBusinessLineConfig::setTranslator(Translator translator) {
    std::lock_guard<std::mutex> guard(g_hooksMutex);
    g_translator = std::move(translator);
}

void IBusinessLineConfig::setTemplateSource(TemplateSource source) {
    std::lock_guard<std::mutex> guard(g_hooksMutex);
    g_templates = std::move(source);
}

void IBusinessLineConfig::setComponentDefaults(ComponentDefaults hook) {
    std::lock_guard<std::mutex> guard(g_hooksMutex);
    g_componentDefaults = std::move(hook);
}

void IBusinessLineConfig::addComponentDefaults(std::vector<std::string>& names,
                                               TemplateMap& templates) {
    ComponentDefaults hook;
    {
        std::lock_guard<std::mutex> guard(g_hooksMutex);
        hook = g_componentDefaults;
    }
    if (hook) hook(names, templates);
}

bool IBusinessLineConfig::setDefault(const std::vector<std::string>& names,
                                     const TranslatedMap& translated, const TemplateMap& templates,
                                     bool layOver) {
    CIntelliConfigTool* tool = CIntelliConfigTool::instance();
    for (const std::string& name : names) {
        CONFIG_DEBUG("appdebug2 IBusinessLineConfig::setDefault normal[%s]\n", name.c_str());
        auto it = templates.find(name);
        Json::Value value = it != templates.end() && it->second ? *it->second : Json::Value();
        tool->setDefault(name.c_str(), value, nullptr, layOver);
        if (it != templates.end() && it->second) *it->second = value;
    }
    for (const auto& entry : translated) {
        const std::string& name = entry.first;
        auto it = templates.find(name);
        if (it != templates.end() && it->second) {
            translateConfig(*it->second, entry.second.second);
            tool->setDefault(name.c_str(), *it->second, nullptr, false);
        } else {
            Json::Value value;
            extTemplate(entry.second.first, value);
            CONFIG_INFO("appinfo IBusinessLineConfig::setDefault trans[%s]\n", name.c_str());
            translateConfig(value, entry.second.second);
            tool->setDefault(name.c_str(), value, nullptr, false);
        }
    }
    return true;
}

bool IBusinessLineConfig::translateConfig(Json::Value& config, const Rules& rules) {
    if (config.isObject()) {
        for (const std::string& name : config.getMemberNames()) {
            Json::Value& member = config[name];
            if (member.isNull() || member.isObject() || member.isArray()) {
                translateConfig(member, rules);
                continue;
            }
            for (const std::shared_ptr<TranslateRule>& rule : rules) {
                if (!rule) continue;
                const bool match = rule->matchPart ? name.find(rule->name) != std::string::npos
                                                   : name == rule->name;
                // A scalar: its text form (numbers and booleans as text).
                if (match) member = rule->prefix + translate(member.asString()) + rule->suffix;
            }
        }
    } else if (config.isArray()) {
        for (Json::Value& element : config) translateConfig(element, rules);
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
