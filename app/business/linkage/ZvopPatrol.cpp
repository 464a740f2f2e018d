#define KV_SOURCE_NAME "Src/business/zvopPatrol/ZvopPatrol"

#include "app/business/linkage/ZvopPatrol.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/AnalyserAdapter.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

using AppIntelli::PatrolLinkageRequest;
using AppIntelli::PatrolPresetItem;

static_assert(std::is_trivially_copyable<VideoAnalyseRuleConfig>::value, "plain rule block");

// The business classes whose rules may patrol, and the rule types of each that support it
// (product definition: <class>.<rule type>."PatrolLinkage"."Support").
struct SupportedRuleTypes {
    std::mutex mutex;
    bool built = false;
    std::multimap<std::string, std::string> pairs;
};

SupportedRuleTypes& supportedRuleTypes() {
    static SupportedRuleTypes* types = new SupportedRuleTypes;
    return *types;
}

const char* const kPatrolClasses[] = {"Normal"};

void buildSupportedRuleTypes() {
    SupportedRuleTypes& types = supportedRuleTypes();
    std::lock_guard<std::mutex> lock(types.mutex);
    if (types.built) return;
    types.built = true;
    for (const char* cls : kPatrolClasses) {
        Json::Value definition;
        if (!CAppDefinition::instance()->getValue(cls, definition)) continue;
        for (const std::string& name : jsonMemberNames(definition)) {
            const Json::Value& patrol = jsonMember(jsonMember(definition, name), "PatrolLinkage");
            if (patrol.isObject() && jsonBool(jsonMember(patrol, "Support")))
                types.pairs.emplace(cls, name);
        }
    }
}

bool isSupportedRuleType(const std::string& cls, const std::string& type) {
    SupportedRuleTypes& types = supportedRuleTypes();
    std::lock_guard<std::mutex> lock(types.mutex);
    auto range = types.pairs.equal_range(cls);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == type) return true;
    return false;
}

bool isPatrolClass(const std::string& cls) {
    for (const char* c : kPatrolClasses)
        if (cls == c) return true;
    return false;
}

uint16_t seconds16(int value) {
    return static_cast<uint16_t>(value < 0 ? 0 : value > 0xffff ? 0xffff : value);
}

}  // namespace

// The business's analyser adapter as the smart-motion operations use it. It holds a reference,
// so the adapter stays valid for as long as the patrol remembers it.
class CZvopPatrol::CAdapterBridge : public IPatrolAnalyserAdapter {
public:
    explicit CAdapterBridge(CAnalyserAdapter* adapter) : m_adapter(adapter) { m_adapter->addRef(); }
    ~CAdapterBridge() override { m_adapter->release(); }

    bool canStart() override { return m_adapter->canStart(); }
    IPatrolAnalyser* getAnalyser() override {
        IAnalyser* analyser = m_adapter->getAnalyser();
        if (analyser == nullptr) return nullptr;
        m_view.m_analyser = analyser;
        return &m_view;
    }
    void releaseAnalyser(IPatrolAnalyser* analyser) override {
        if (analyser != &m_view || m_view.m_analyser == nullptr) return;
        m_adapter->releaseAnalyser(m_view.m_analyser);
        m_view.m_analyser = nullptr;
    }

private:
    // Calls the analyser under its lock, as every caller outside its owner does.
    class CAnalyserView : public IPatrolAnalyser {
    public:
        bool setRuleConfig(int count, const uint8_t* blocks) override {
            std::vector<VideoAnalyseRuleConfig> rules(count > 0 && blocks != nullptr ? count : 0);
            if (!rules.empty()) std::memcpy(rules.data(), blocks, rules.size() * ruleBlockSize);
            Infra::CGuard guard(*m_analyser);
            return m_analyser->setRuleConfig(static_cast<uint32_t>(rules.size()),
                                             rules.empty() ? nullptr : rules.data());
        }
        bool startAnalyse() override {
            Infra::CGuard guard(*m_analyser);
            return m_analyser->startAnalyse();
        }
        bool stopAnalyse() override {
            Infra::CGuard guard(*m_analyser);
            return m_analyser->stopAnalyse();
        }
        IAnalyser* m_analyser = nullptr;
    };

    CAnalyserAdapter* m_adapter;
    CAnalyserView m_view;
};

CZvopPatrol* CZvopPatrol::instance(unsigned channel) {
    if (channel >= maxChannels) {
        APP_WARN("%s:%s:%d channel [%d] is illegal!\n", KV_SOURCE_FILE_NAME, "instance", __LINE__,
                 static_cast<int>(channel));
        return nullptr;
    }
    static std::atomic<CZvopPatrol*> table[maxChannels];
    CZvopPatrol* patrol = table[channel].load();
    if (patrol != nullptr) return patrol;
    static std::mutex* mutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*mutex);
    patrol = table[channel].load();
    if (patrol == nullptr) {
        patrol = new CZvopPatrol(channel);
        table[channel] = patrol;
    }
    return patrol;
}

CZvopPatrol::CZvopPatrol(unsigned channel)
    : m_channel(channel),
      m_trackSupport(false),
      m_presetSupport(false),
      m_autoScanSupport(false),
      m_attached(false) {
    m_intelliAppAdapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) {
        APP_WARN("m_intelliAppAdapter is null\n");
    } else {
        AppIntelli::PatrolChnCaps caps{};
        caps.size = sizeof(caps);
        if (m_intelliAppAdapter->PATROL_getChnCaps(channel, &caps)) {
            m_trackSupport = caps.trackSupport != 0;
            m_presetSupport = caps.presetSupport != 0;
            m_autoScanSupport = caps.autoScanSupport != 0;
        } else {
            APP_WARN("PATROL_getChnCaps failed\n");
        }
        m_intelliAppAdapter->PATROL_initChn(channel);
    }
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> platform = m_intelliAppAdapter;
    m_smartMotion.reset(new CPatrolSmartMotion(channel, m_presetSupport, m_autoScanSupport,
                                               [platform](unsigned ch) {
                                                   if (platform) platform->PATROL_stopLinkage(ch);
                                               }));
}

CZvopPatrol::~CZvopPatrol() {
    detachEvents();
}

void CZvopPatrol::forgetSupportedRuleTypes() {
    SupportedRuleTypes& types = supportedRuleTypes();
    std::lock_guard<std::mutex> lock(types.mutex);
    types.built = false;
    types.pairs.clear();
}

void CZvopPatrol::initPatrolConfig(const Json::Value& rules) {
    buildSupportedRuleTypes();
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i) {
        const Json::Value& r = rules[i];
        const Json::Value& cls = jsonMember(r, "Class");
        if (!cls.isString() || !isPatrolClass(cls.asString())) continue;
        const Json::Value& pl = jsonMember(jsonMember(r, "Config"), "PatrolLinkage");
        if (!pl.isObject()) continue;
        const Json::Value& enable = jsonMember(r, "Enable");
        const Json::Value& plEnable = jsonMember(pl, "Enable");
        if (!(enable.isBool() && enable.asBool()) || !(plEnable.isBool() && plEnable.asBool()))
            continue;
        const Json::Value& patrolType = jsonMember(pl, "PatrolType");
        if (!patrolType.isString() || !jsonHas(pl, patrolType.asString())) continue;
        const std::string t = patrolType.asString();
        const Json::Value& type = jsonMember(r, "Type");
        if (!type.isString() || !isSupportedRuleType(cls.asString(), type.asString())) continue;
        if (t == "Preset") {
            const Json::Value& list = jsonMember(jsonMember(pl, "Preset"), "List");
            if (!m_presetSupport || !list.isArray() || list.empty()) continue;
        } else if (t == "AutoScan") {
            const Json::Value& index = jsonMember(jsonMember(pl, "AutoScan"), "Index");
            if (!m_autoScanSupport || !index.isInt() || index.asInt() <= 0 || index.asInt() > 5)
                continue;
        }
        const uint16_t ruleId = static_cast<uint16_t>(jsonInt(jsonMember(r, "Id")));
        APP_DEBUG(
            "appdebug3 CZvopPatrol::initPatrolConfig, PatrolLinkage ruleId : %hu, "
            "PatrolType: %s\n",
            ruleId, t.c_str());
        Json::Value entry(Json::objectValue);
        entry["PatrolLinkage"] = pl;
        entry["TrackEnable"] = jsonBool(jsonMember(r, "TrackEnable"));
        entry["RuleType"] = type.asString();
        m_smartMotion->setPatrolConfig(ruleId, entry);
    }
    if (!m_smartMotion->patrolConfigEmpty()) {
        Infra::CGuard guard(m_eventMutex);
        if (!m_attached && m_intelliAppAdapter)
            m_attached = m_intelliAppAdapter->PATROL_attachEvent(
                m_channel, &CZvopPatrol::zvopOnPatrolLinkageEvent, this);
    } else {
        detachEvents();
    }
}

void CZvopPatrol::detachEvents() {
    {
        Infra::CGuard guard(m_eventMutex);
        if (m_attached && m_intelliAppAdapter) m_intelliAppAdapter->PATROL_detachEvent(m_channel);
        m_attached = false;
    }
    Infra::CGuard guard(m_adapterMutex);
    m_smartMotion->setAnalyserAdapter(nullptr);
    m_analyserAdapter.reset();
}

void CZvopPatrol::cleanPatrolConfigByRuleId(uint16_t ruleId) {
    if (m_smartMotion->removePatrolConfig(ruleId))
        APP_DEBUG(
            "appdebug3 CZvopPatrol::cleanPatrolConfigByRuleId PatrolLinkage ruleId : %hu "
            "deleted from m_mapPatrolConfig\n",
            ruleId);
    else
        APP_WARN(
            "CZvopPatrol::cleanPatrolConfigByRuleId No ruleId : %hu exist in "
            "m_mapPatrolConfig\n",
            ruleId);
    if (m_smartMotion->patrolConfigEmpty()) detachEvents();
}

bool CZvopPatrol::buildPatrolLinkage(const Json::Value& entry, PatrolLinkageRequest& request,
                                     std::vector<PatrolPresetItem>& presets) {
    const Json::Value& pl = jsonMember(entry, "PatrolLinkage");
    const Json::Value& patrolType = jsonMember(pl, "PatrolType");
    if (!pl.isObject() || !patrolType.isString()) {
        APP_ERROR("illegal Patrol config : %s\n", jsonStyled(entry).c_str());
        return false;
    }
    const std::string type = patrolType.asString();
    presets.clear();
    if (type == "Preset") {
        request.patrolType = AppIntelli::patrolTypePreset;
        const Json::Value& preset = jsonMember(pl, "Preset");
        if (preset.isObject()) {
            const Json::Value& arrive = jsonMember(preset, "ArriveTimeout");
            request.preset.arriveTimeout = seconds16(arrive.isInt() ? arrive.asInt() : 5);
            const Json::Value& list = jsonMember(preset, "List");
            for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
                const Json::Value& index = jsonMember(list[i], "Index");
                if (!index.isInt() || index.asInt() <= 0) continue;
                const Json::Value& stay = jsonMember(list[i], "StayTime");
                PatrolPresetItem item{};
                item.preset = seconds16(index.asInt());
                item.stayTime = seconds16(stay.isInt() && stay.asInt() > 0 ? stay.asInt() : 1);
                presets.push_back(item);
            }
            if (presets.size() > 0xff) {
                APP_WARN("appwarn patrol of %u presets cut to 255\n",
                         static_cast<unsigned>(presets.size()));
                presets.resize(0xff);
            }
            request.preset.list = presets.empty() ? nullptr : presets.data();
            request.preset.count = static_cast<uint8_t>(presets.size());
        }
    } else if (type == "AutoScan") {
        request.patrolType = AppIntelli::patrolTypeAutoScan;
        const Json::Value& scan = jsonMember(pl, "AutoScan");
        if (scan.isObject()) {
            const Json::Value& index = jsonMember(scan, "Index");
            if (index.isInt() && index.asInt() > 0)
                request.autoScan.index = seconds16(index.asInt());
            const Json::Value& arrive = jsonMember(scan, "ArriveTimeout");
            request.autoScan.arriveTimeout = seconds16(arrive.isInt() ? arrive.asInt() : 5);
        }
    } else {
        APP_ERROR("not Support Patrol Type : %s, config : %s\n", type.c_str(),
                  jsonStyled(entry).c_str());
        return false;
    }
    return true;
}

void CZvopPatrol::startPatrolLinkage(uint16_t ruleId, CAnalyserAdapter* adapter, void*) {
    Json::Value entry;
    if (!m_smartMotion->getPatrolConfig(ruleId, entry)) return;
    PatrolLinkageRequest request{};
    request.size = sizeof(request);
    request.trackEnable = m_trackSupport && jsonBool(jsonMember(entry, "TrackEnable")) ? 1 : 0;
    std::vector<PatrolPresetItem> presets;
    if (!buildPatrolLinkage(entry, request, presets)) return;

    Infra::CGuard guard(m_adapterMutex);
    std::unique_ptr<CAdapterBridge> bridge(adapter != nullptr ? new CAdapterBridge(adapter)
                                                              : nullptr);
    m_smartMotion->setAnalyserAdapter(bridge.get());
    m_analyserAdapter = std::move(bridge);
    if (m_intelliAppAdapter && m_intelliAppAdapter->PATROL_setLinkage(m_channel, &request) &&
        request.trackEnable == 0 && adapter != nullptr)
        adapter->unsafeStop();
}

bool CZvopPatrol::isPatrolEnabled() {
    return m_smartMotion->hasPatrolConfig();
}

void CZvopPatrol::stopPatrolLinkage() {
    if (m_intelliAppAdapter) m_intelliAppAdapter->PATROL_stopLinkage(m_channel);
}

bool CZvopPatrol::isEventAttached() {
    Infra::CGuard guard(m_eventMutex);
    return m_attached;
}

void CZvopPatrol::attach(const PatrolProc& proc) {
    Infra::CGuard guard(m_procMutex);
    PatrolProc* free = nullptr;
    for (PatrolProc& place : m_procs) {
        if (!place.empty() && place == proc) {
            APP_WARN("appwarn proc is attached\n");
            return;
        }
        if (place.empty() && free == nullptr) free = &place;
    }
    if (proc.empty() || free == nullptr) {
        APP_WARN("appwarn proc attach failed, %s\n", proc.empty() ? "empty" : "no place left");
        return;
    }
    *free = proc;
}

void CZvopPatrol::detach(const PatrolProc& proc) {
    Infra::CGuard guard(m_procMutex);
    for (PatrolProc& place : m_procs)
        if (!place.empty() && place == proc) place.clear();
}

void CZvopPatrol::notify(int value) {
    PatrolProc procs[maxProcs];
    {
        Infra::CGuard guard(m_procMutex);
        for (int i = 0; i < maxProcs; ++i) procs[i] = m_procs[i];
    }
    for (const PatrolProc& proc : procs)
        if (!proc.empty()) proc(value);
}

int CZvopPatrol::zvopOnPatrolLinkageEvent(unsigned type, const char* text, unsigned length,
                                          void* owner) {
    if (owner == nullptr) {
        APP_DEBUG("appdebug3 zvopPatrol is null\n");
        return 0;
    }
    Json::Value doc;
    if (type == 1 || type == 3) {
        const std::string raw = text != nullptr ? std::string(text, length) : std::string();
        if (!jsonParse(raw, doc, nullptr)) {
            APP_WARN("appwarn parse %s failed\n", raw.c_str());
            doc = Json::Value();
        }
    }
    static_cast<CZvopPatrol*>(owner)->onPatrolLinkageEvent(type, doc);
    return 0;
}

void CZvopPatrol::onPatrolLinkageEvent(unsigned type, const Json::Value& doc) {
    const Json::Value& enable = jsonMember(doc, "enable");
    switch (type) {
        case 1:
            if (enable.isBool())
                setSmartMotionRule(doc, 0);
            else
                clearAnalyseRules();
            notify(patrolAnalyseRestart);
            break;
        case 2:
            stopPatrolAnalyse();
            notify(patrolAnalyseStop);
            break;
        case 3:
            if (enable.isBool() && enable.asBool()) setSmartMotionRule(doc, 1);
            break;
        case 4:
            stopPatrolAnalyse();
            break;
        case 5:
            notify(patrolAnalyseStop);
            break;
        default:
            break;
    }
}

void CZvopPatrol::setSmartMotionRule(const Json::Value& doc, int mode) {
    m_smartMotion->setSmartMotionRule(doc, mode != 0);
}

void CZvopPatrol::clearAnalyseRules() {
    m_smartMotion->clearSmartMotionRule();
}

void CZvopPatrol::stopPatrolAnalyse() {
    m_smartMotion->stopAnalysis();
}

}  // namespace Intelli
}  // namespace Zorvan
