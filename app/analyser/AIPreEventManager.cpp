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
        APP_LOG(Infra::logLevelTrace, "%s[%d][%s] %p.\n", __FILE__, __LINE__, "instance",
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
    return Infra::CVersion("CAIPreEventManager", 1, 0, 0, "", __DATE__);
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
                Flags flags{};
                for (int f = 0; f < linkFlagCount; ++f) {
                    const Json::Value& v = jsonMember(entry, g_linkageFlagNames[f]);
                    flags.values[f] = v.isBool() && v.asBool();
                }
                m_linkageControl[i][std::make_pair(code, className)] = flags;
            }
        }
    }
}

// A pre-event code begins with the prefix: a code that only contains it elsewhere is the
// algorithm's own and must keep all its characters.
bool CAIPreEventManager::isPreEventCode(const std::string& code) {
    return code.compare(0, prefixLength, preEventPrefix) == 0;
}

bool CAIPreEventManager::makePreEventCode(const std::string& code, std::string& out) {
    out = std::string(preEventPrefix) + code;
    return true;
}

bool CAIPreEventManager::getOriginalCode(const std::string& code, std::string& out) {
    if (!isPreEventCode(code) || code.size() < prefixLength + 1) return false;
    out = code.substr(prefixLength);
    return true;
}

bool CAIPreEventManager::getLightControl(int32_t channel, const std::string& code,
                                         const Json::Value* data, bool flags[linkFlagCount]) {
    if (channel < 0 || static_cast<uint32_t>(channel) >= m_channels) return false;
    std::string plain = code;
    if (isPreEventCode(code) && !getOriginalCode(code, plain)) return false;
    std::string className;
    if (data != nullptr) {
        const Json::Value& c = jsonMember(*data, "Class");
        if (c.isString()) className = c.asString();
    }
    const Table& table = m_linkageControl[static_cast<size_t>(channel)];
    auto it = table.find(std::make_pair(plain, className));
    if (it == table.end()) {
        APP_WARN("getLightControl m_linkageControl not find!\n");
        return false;
    }
    for (int f = 0; f < linkFlagCount; ++f) flags[f] = it->second.values[f];
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan

void initAIPreEventManagerComponentLibrary() {
    static Zorvan::Intelli::CAIPreEventManagerFactory factory;
    (void)factory;
}
