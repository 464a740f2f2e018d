#define KV_SOURCE_NAME "Src/public/eventNotifier/AIPreEventManager"

#include "app/analyser/AIPreEventManager.h"

#include <atomic>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

const char* const g_linkageFlagNames[linkFlagCount] = {
    "RecordEn", "SnapshotEn", "EmailEn",       "AlarmEn",
    "AudioEn",  "LightingEn", "SendCommandEn", "LogEn",
};

const char* const CAIPreEventManager::preEventPrefix = "AIPre_";

namespace {
const size_t prefixLength = 6;

class CAIPreEventManagerFactory : public Component::TLocalFactory<CAIPreEventManager::IFactory> {
public:
    CAIPreEventManager* create() override { return CAIPreEventManager::instance(); }
};
}  // namespace

CAIPreEventManager* CAIPreEventManager::instance() {
    static std::atomic<CAIPreEventManager*> manager{nullptr};
    static std::mutex* mutex = new std::mutex;
    CAIPreEventManager* m = manager.load(std::memory_order_acquire);
    if (m == nullptr) {
        std::lock_guard<std::mutex> lock(*mutex);
        m = manager.load(std::memory_order_relaxed);
        if (m == nullptr) {
            m = new CAIPreEventManager(getVideoChannelNum());
            manager.store(m, std::memory_order_release);
        }
        APP_LOG(Infra::logLevelTrace, "%s[%d][%s] %p.\n", KV_SOURCE_FILE_NAME, __LINE__, "instance",
                static_cast<void*>(m));
    }
    return m;
}

CAIPreEventManager::CAIPreEventManager(uint32_t channels)
    : m_channels(channels), m_linkageControl(channels) {
    Json::Value config;
    CAppDefinition::instance()->getProductDefinitionFromRemote("Private.AIPreEventLinkageControl",
                                                               config);
    loadLinkageControl(config);
}

CAIPreEventManager::~CAIPreEventManager() {}

void CAIPreEventManager::destroy() {}

Infra::CVersion CAIPreEventManager::getVersion() {
    return Infra::CVersion("CAIPreEventManager", 1, 0, 0, "", "May 23 2026");
}

void CAIPreEventManager::loadLinkageControl(const Json::Value& config) {
    m_linkageControl.assign(m_channels, Table());
    if (!config.isArray()) return;
    for (Json::ArrayIndex i = 0; i < config.size() && i < m_channels; ++i) {
        const Json::Value& channel = config[i];
        for (const std::string& className : jsonMemberNames(channel)) {
            const Json::Value& codes = jsonMember(channel, className);
            for (const std::string& code : jsonMemberNames(codes)) {
                const Json::Value& entry = jsonMember(codes, code);
                LinkageControl flags{};
                for (int f = 0; f < linkFlagCount; ++f) {
                    const Json::Value& v = jsonMember(entry, g_linkageFlagNames[f]);
                    flags.values[f] = v.isBool() && v.asBool();
                }
                m_linkageControl[i][std::make_pair(code, className)] = flags;
            }
        }
    }
}

bool CAIPreEventManager::isPreEventCode(const std::string& name) {
    return name.find(preEventPrefix) != std::string::npos;
}

bool CAIPreEventManager::makePreEventCode(const std::string& name, std::string& out) {
    out = std::string(preEventPrefix) + name;
    return true;
}

bool CAIPreEventManager::getOriginalCode(const std::string& name, std::string& out) {
    if (!isPreEventCode(name) || name.size() < prefixLength + 1) return false;
    out = name.substr(prefixLength);
    return true;
}

bool CAIPreEventManager::getLightControl(int channel, const std::string& name,
                                         const Json::Value* event, LinkageControl& out) {
    if (channel < 0 || static_cast<uint32_t>(channel) >= m_channels) return false;
    std::string code = name;
    if (isPreEventCode(name) && !getOriginalCode(name, code)) return false;
    std::string className;
    if (event != nullptr) {
        const Json::Value& c = jsonMember(*event, "Class");
        if (c.isString()) className = c.asString();
    }
    const Table& table = m_linkageControl[static_cast<size_t>(channel)];
    auto it = table.find(std::make_pair(code, className));
    if (it == table.end()) {
        APP_WARN("getLightControl m_linkageControl not find!\n");
        return false;
    }
    out = it->second;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan

void registerAIPreEventManager() {
    static Zorvan::Intelli::CAIPreEventManagerFactory factory;
    (void)factory;
}

void initAIPreEventManagerComponentLibrary() {
    registerAIPreEventManager();
}
