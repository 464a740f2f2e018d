// The base of a business line's set of default configurations: it registers each default with
// the platform's configuration component through the default configuration tool, makes defaults
// out of custom templates and translates the language keys inside them.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zorvan {
namespace Intelli {

struct TranslateRule {
    std::string name;    // member name the rule applies to
    std::string prefix;  // put in front of the translated value
    std::string suffix;  // put behind it
    bool matchPart;      // false: equal name; true: the member name contains `name`
};

class IBusinessLineConfig {
public:
    typedef std::vector<std::shared_ptr<TranslateRule>> Rules;
    typedef std::map<std::string, std::pair<std::string, Rules>> TranslatedMap;
    typedef std::map<std::string, std::shared_ptr<Json::Value>> TemplateMap;

    // The translation of a language key (the key itself when it has none) and the custom
    // templates by name; bound by the framework at start, identity and none until then.
    typedef std::function<std::string(const std::string&)> Translator;
    typedef std::function<void(const std::string&, Json::Value&)> TemplateSource;
    // Lets the registered business-line components add configuration names and their defaults
    // before a line registers them; bound by the framework at start, nothing until then.
    typedef std::function<void(std::vector<std::string>&, TemplateMap&)> ComponentDefaults;

    virtual ~IBusinessLineConfig() = default;
    virtual bool load() { return true; }
    virtual bool setDefault(const std::vector<std::string>& names, const TranslatedMap& translated,
                            const TemplateMap& templates, bool layOver);
    virtual bool translateConfig(Json::Value& config, const Rules& rules);

    static void setTranslator(Translator translator);
    static void setTemplateSource(TemplateSource source);
    static void setComponentDefaults(ComponentDefaults hook);

protected:
    static void addComponentDefaults(std::vector<std::string>& names, TemplateMap& templates);
};

}  // namespace Intelli
}  // namespace Zorvan
