#include "app/config/ConfigSplitFuncMgr.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

#include <map>
#include <mutex>

namespace Zorvan {
namespace Intelli {

namespace {

// Every split function reports under the one function name of the split interface, whichever
// configuration it serves.
#define SPLIT_WARN(...)                                                                           \
    do {                                                                                          \
        if (3 <= ::Zorvan::Infra::getLogLevel())                                                  \
            ::Zorvan::Infra::logFilter(3, "IntelliApp", __FILE__, "getSplitConfig", __LINE__, "", \
                                       __VA_ARGS__);                                              \
    } while (0)

struct SplitKey {
    unsigned channel;
    unsigned preset;
    unsigned rule;
};

SplitKey readKey(const Json::Value& key) {
    return {jsonUInt(jsonMember(key, "Channel")), jsonUInt(jsonMember(key, "PtzPresetId")),
            jsonUInt(jsonMember(key, "RuleId"))};
}

const Json::Value& document(const std::shared_ptr<Json::Value>& whole) {
    static const Json::Value null;
    return whole ? *whole : null;
}

// The channel's element when the whole document is an array longer than the channel.
const Json::Value* channelElement(const std::shared_ptr<Json::Value>& whole, unsigned channel) {
    if (!whole || !whole->isArray() || channel >= whole->size()) return nullptr;
    return &(*whole)[channel];
}

// Both sides are read as unsigned numbers: a member that is no number reads as 0.
bool numberEquals(const Json::Value& v, unsigned number) {
    return jsonUInt(v) == number;
}

// First element of `list` whose member `idName` equals number; the search ends at that element.
// Returns the element of its `rules` array with "RuleId" equal to rule, or null.
const Json::Value* findRule(const Json::Value& list, const char* idName, unsigned number,
                            const char* rulesName, unsigned rule, bool requireRulesArray) {
    if (!list.isArray()) return nullptr;
    for (const Json::Value& element : list) {
        if (!jsonHas(element, idName) || !numberEquals(element[idName], number)) continue;
        const Json::Value& rules = jsonMember(element, rulesName);
        if (requireRulesArray && !rules.isArray()) continue;
        if (!rules.isArray()) return nullptr;
        for (const Json::Value& candidate : rules)
            if (jsonHas(candidate, "RuleId") && numberEquals(candidate["RuleId"], rule))
                return &candidate;
        return nullptr;
    }
    return nullptr;
}

void warnSplit(const char* format, const Json::Value& key, const Json::Value& whole) {
    SPLIT_WARN(format, jsonStyled(key).c_str(), jsonStyled(whole).c_str());
}

bool trafficImage(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
                  Infra::CMutex& lock, Json::Value& out) {
    const SplitKey k = readKey(key);
    Infra::CGuard guard(lock);
    if (const Json::Value* e = channelElement(whole, k.channel)) {
        const Json::Value& naming = jsonMember(*e, "NamingFormat");
        const Json::Value* hit = findRule(jsonMember(*e, "PresetImage"), "PtzPresetId", k.preset,
                                          "Images", k.rule, true);
        if (hit != nullptr) {
            out = *hit;
            out["Format"] = jsonText(jsonMember(naming, "Format"));
            out["FormatEx"] = jsonText(jsonMember(naming, "FormatEx"));
            out["PreAlarmFTPFormat"] = jsonText(jsonMember(naming, "PreAlarmFTPFormat"));
            return true;
        }
    }
    warnSplit("appwarn TrafficImage split config failed, %s\nintegrityCfg: %s\n", key,
              document(whole));
    return false;
}

bool presetRules(const char* member, const char* message, const std::shared_ptr<Json::Value>& whole,
                 const Json::Value& key, Infra::CMutex& lock, Json::Value& out) {
    const SplitKey k = readKey(key);
    Infra::CGuard guard(lock);
    const Json::Value* e = channelElement(whole, k.channel);
    if (e != nullptr && e->isArray()) {
        const Json::Value* hit = findRule(*e, "PresetID", k.preset, member, k.rule, true);
        if (hit != nullptr) {
            out = *hit;
            return true;
        }
    }
    warnSplit(message, key, document(whole));
    return false;
}

bool sceneSnapShotWithRule2(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
                            Infra::CMutex& lock, Json::Value& out) {
    return presetRules("SnapShotWithRule",
                       "appwarn SceneSnapShotWithRule2 split config failed, %s\nintegrityCfg: %s\n",
                       whole, key, lock, out);
}

bool trafficSnapMosaic2(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
                        Infra::CMutex& lock, Json::Value& out) {
    return presetRules("MosaicWithRule",
                       "appwarn TrafficSnapMosaic2 split config failed, %s\nintegrityCfg: %s\n",
                       whole, key, lock, out);
}

bool multiSceneRecord(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
                      Infra::CMutex& lock, Json::Value& out) {
    const SplitKey k = readKey(key);
    Infra::CGuard guard(lock);
    if (!whole) {
        SPLIT_WARN("appwarn MultiSceneRecord split config failed, %s\n config ptr: nullptr",
                   jsonStyled(key).c_str());
        return false;
    }
    const Json::Value* e = channelElement(whole, k.channel);
    if (e != nullptr && jsonMember(*e, "PresetRecord").isArray()) {
        const std::string format =
            jsonText(jsonMember(jsonMember(*e, "VideoNamingFormat"), "Format"));
        const Json::Value* hit =
            findRule((*e)["PresetRecord"], "PtzPresetId", k.preset, "Records", k.rule, false);
        if (hit != nullptr) {
            out = *hit;
            out["Format"] = format;
            return true;
        }
    }
    warnSplit("appwarn MultiSceneRecord split config failed, %s\n config: %s", key, *whole);
    return false;
}

void warnFlags(const char* format, const std::shared_ptr<Json::Value>& whole, unsigned channel,
               const Json::Value& key) {
    const bool present = static_cast<bool>(whole);
    const bool array = present && whole->isArray();
    const bool inRange = array && channel < whole->size();
    const bool channelArray = inRange && (*whole)[channel].isArray();
    SPLIT_WARN(format, present, array, inRange, channelArray, jsonStyled(key).c_str(),
               jsonStyled(document(whole)).c_str());
}

bool ptzPreset(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
               Infra::CMutex& lock, Json::Value& out) {
    const SplitKey k = readKey(key);
    Infra::CGuard guard(lock);
    const Json::Value* e = channelElement(whole, k.channel);
    if (e != nullptr && e->isArray() && !e->empty()) {
        const unsigned count = e->size();
        const unsigned preset = k.preset;
        if (preset > count) {
            if (preset == 10000 || preset == 1000 || preset == 1001) {
                out = Json::Value(Json::objectValue);
                return true;
            }
        } else if (preset != 0) {
            out = (*e)[preset - 1];
            return true;
        }
    }
    warnFlags("appwarn PtzPreset split config failed[%d][%d][%d][%d], %s\n code: %s\n", whole,
              k.channel, key);
    return false;
}

bool snapOsd(const std::shared_ptr<Json::Value>& whole, const Json::Value& key, Infra::CMutex& lock,
             Json::Value& out) {
    const unsigned channel = jsonUInt(jsonMember(key, "Channel"));
    const std::string sceneType = jsonText(jsonMember(key, "SceneType"));
    const std::string ruleType = jsonText(jsonMember(key, "RuleType"));
    Infra::CGuard guard(lock);
    const Json::Value* e = channelElement(whole, channel);
    if (e != nullptr && e->isArray()) {
        const Json::Value& list = jsonMember(jsonElement(*e, 0), "OSDWithClass");
        if (list.isArray()) {
            for (const Json::Value& item : list) {
                const Json::Value& rt = jsonMember(item, "RuleType");
                const Json::Value& cl = jsonMember(item, "Class");
                if (rt.isString() && rt.asString() == ruleType && cl.isString() &&
                    cl.asString() == sceneType) {
                    out = item;
                    return true;
                }
            }
        }
    }
    warnSplit("appwarn SnapOSD split config failed, %s\nintegrityCfg: %s\n", key, document(whole));
    return false;
}

bool trafficViolationCode(const std::shared_ptr<Json::Value>& whole, const Json::Value& key,
                          Infra::CMutex& lock, Json::Value& out) {
    const unsigned channel = jsonUInt(jsonMember(key, "Channel"));
    std::string code = jsonText(jsonMember(key, "Code"));
    Infra::CGuard guard(lock);
    const Json::Value* e = channelElement(whole, channel);
    if (e != nullptr && e->isArray() && jsonHas(jsonElement(*e, 0), "ViolationCode")) {
        if (code.size() > 7 && code.compare(0, 7, "Traffic") == 0) code.erase(0, 7);
        if (code == "YellowPlateInLane") code = "YellowInRoute";
        const Json::Value& codes = (*e)[0]["ViolationCode"];
        if (jsonHas(codes, code)) {
            Json::Value part;
            part["Code"] = jsonText(codes[code]);
            part["Desc"] = jsonText(jsonMember(codes, code + "Desc"));
            part["ShowName"] = jsonText(jsonMember(codes, code + "ShowName"));
            out = part;
            return true;
        }
    }
    warnFlags("appwarn TrafficViolationCode split config failed[%d][%d][%d][%d], %s\n code: %s\n",
              whole, channel, key);
    return false;
}

}  // namespace

const ConfigSplitFuncMgr::SplitFunc& ConfigSplitFuncMgr::getSplitFunc(const std::string& name) {
    static const SplitFunc empty;
    static std::once_flag once;
    static std::map<std::string, SplitFunc>* table = nullptr;
    std::call_once(once, [] {
        table = new std::map<std::string, SplitFunc>{
            {"TrafficImage", trafficImage},
            {"SceneSnapShotWithRule2", sceneSnapShotWithRule2},
            {"TrafficSnapMosaic2", trafficSnapMosaic2},
            {"MultiSceneRecord", multiSceneRecord},
            {"PtzPreset", ptzPreset},
            {"SnapOSD", snapOsd},
            {"TrafficViolationCode", trafficViolationCode},
        };
    });
    auto it = table->find(name);
    return it != table->end() ? it->second : empty;
}

}  // namespace Intelli
}  // namespace Zorvan
