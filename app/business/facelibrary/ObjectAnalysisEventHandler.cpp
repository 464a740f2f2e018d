#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"

#include <cstring>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/face/FaceRecognitionServerRtt.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

namespace {
const char kAlarm[] = "FaceRecognitionAlarm";
}

CObjectAnalysisEventHandler* CObjectAnalysisEventHandler::instance() {
    static std::mutex mutex;
    static CObjectAnalysisEventHandler* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Lives until the process ends: the analysis threads and the latch timer use it to the last.
    if (made == nullptr)
        made = new CObjectAnalysisEventHandler(CObjectCompareServerJson::instance());
    return made;
}

Json::Value CObjectAnalysisEventHandler::initAlarmEntry(const std::string& name) const {
    Json::Value entry(Json::objectValue);
    entry["GroupName"] = name;
    entry["GroupID"] = "";
    entry["AlarmOutEnable"] = false;
    entry["AlarmChannel"] = Json::Value(Json::arrayValue);
    for (uint32_t k = 0; k < m_alarmOutNum; ++k) {
        Json::Value channel(Json::objectValue);
        channel["AlarmRuleMask"] = 0;
        channel["AlarmOutLatch"] = 1;
        entry["AlarmChannel"].append(channel);
    }
    return entry;
}

CObjectAnalysisEventHandler::CObjectAnalysisEventHandler(IFaceRecognitionServerRtt* groups,
                                                         unsigned tickMs, unsigned firstTickMs)
    : m_pConfigManager(Platform::configMgr()),
      m_alarmConfig(std::make_shared<Json::Value>(Json::arrayValue)),
      m_alarmTimer("NoNamed"),
      m_tickMs(tickMs),
      m_firstTickMs(firstTickMs),
      m_intelliAppAdapter(localComponent<AppIntelli::IIntelliAppAdapter>()) {
    if (!m_intelliAppAdapter)
        APP_WARN("m_intelliAppAdapter is null\n");
    else
        m_intelliAppAdapter->getIOCount(4, m_alarmOutNum);
    APP_DEBUG("appdebug3 m_alarmOutNum:%u\n", m_alarmOutNum);
    for (uint32_t k = 0; m_intelliAppAdapter && k < m_alarmOutNum; ++k)
        m_intelliAppAdapter->prepareIO(4, k);
    // Without a configuration component there is nothing to keep: no outputs are driven.
    if (!m_pConfigManager) {
        APP_ERROR("m_pConfigManager\n");
        return;
    }
    Json::Value config;
    if (!current(config)) {
        config = Json::Value(Json::arrayValue);
        m_pConfigManager->setDefaultAndConfig(kAlarm, Json::Value(), config);
    }
    if (!config.isArray()) config = Json::Value(Json::arrayValue);
    Json::Value list;
    // Without a listing the entries of existing groups are kept as they are.
    if (groups != nullptr && groups->findGroup(std::string(), list) && list.isArray()) {
        Json::Value copy = config;
        for (const Json::Value& g : list) {
            const std::string id = jsonText(jsonMember(g, "groupID"));
            const std::string name = jsonText(jsonMember(g, "groupName"));
            bool found = false;
            for (Json::Value& entry : copy) {
                if (jsonText(jsonMember(entry, "GroupID")) != id) continue;
                if (jsonText(jsonMember(entry, "GroupName")) != name) entry["GroupName"] = name;
                found = true;
                break;
            }
            if (!found) {
                Json::Value entry = initAlarmEntry(name);
                entry["GroupID"] = id;
                copy.append(entry);
            }
        }
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& entry : copy) {
            const std::string id = jsonText(jsonMember(entry, "GroupID"));
            for (const Json::Value& g : list) {
                if (jsonText(jsonMember(g, "groupID")) == id) {
                    kept.append(entry);
                    break;
                }
            }
        }
        config = kept;
        m_pConfigManager->setDefaultAndConfig(kAlarm, Json::Value(), config);
    }
    *m_alarmConfig = config;
    if (anyEnabled(config))
        m_alarmTimer.start(Infra::CTimer::Proc(&CObjectAnalysisEventHandler::stopAlarm, this),
                           m_firstTickMs, m_tickMs, 0, 60000);
    m_pConfigManager->attach(
        kAlarm,
        AppIntelli::IExtConfigMgr::Proc(&CObjectAnalysisEventHandler::onFaceAnalysisAlarmcfg, this),
        this);
    m_pConfigManager->attachVerifyProc(
        kAlarm,
        [this](const Json::Value& c, int& flags) { onVerifyFaceAnalysisAlarmcfg(c, flags); }, this);
}

CObjectAnalysisEventHandler::~CObjectAnalysisEventHandler() {
    if (m_pConfigManager) {
        m_pConfigManager->detach(kAlarm,
                                 AppIntelli::IExtConfigMgr::Proc(
                                     &CObjectAnalysisEventHandler::onFaceAnalysisAlarmcfg, this),
                                 this);
        m_pConfigManager->detachVerifyProc(kAlarm, this);
    }
    m_alarmTimer.stopAndWait();
    for (uint32_t k = 0; m_intelliAppAdapter && k < m_alarmOutNum; ++k)
        m_intelliAppAdapter->releaseIO(4, k);
}

bool CObjectAnalysisEventHandler::current(Json::Value& value) {
    return m_pConfigManager && currentConfig(*m_pConfigManager, kAlarm, value) && !value.isNull();
}

void CObjectAnalysisEventHandler::publish(const Json::Value& value) {
    if (m_pConfigManager) m_pConfigManager->setDefaultAndConfig(kAlarm, Json::Value(), value);
}

bool CObjectAnalysisEventHandler::anyEnabled(const Json::Value& config) const {
    for (const Json::Value& entry : config.isArray() ? config : Json::Value(Json::arrayValue))
        if (jsonBool(jsonMember(entry, "AlarmOutEnable"))) return true;
    return false;
}

void CObjectAnalysisEventHandler::switchOutput(uint32_t output, bool on) {
    uint8_t block[64] = {};
    block[0] = on ? 1 : 0;
    if (m_intelliAppAdapter) m_intelliAppAdapter->deviceControl(output, sizeof block, block);
}

bool CObjectAnalysisEventHandler::addConfig(const char* name, const char* groupId) {
    if (name == nullptr || groupId == nullptr) {
        APP_ERROR("%s %d name is null error\n", "addConfig", __LINE__);
        return false;
    }
    APP_DEBUG("appdebug3 CObjectAnalysisEventHandler::addConfig name:%s number:%s\n", name,
              groupId);
    Json::Value config;
    if (!current(config) || !config.isArray()) config = Json::Value(Json::arrayValue);
    for (const Json::Value& entry : config) {
        if (jsonText(jsonMember(entry, "GroupID")) == groupId &&
            jsonText(jsonMember(entry, "GroupName")) == name) {
            APP_INFO("%s %d FaceRecognitionAlarm: groupID:%s name:%s existed.\n", "addConfig",
                     __LINE__, groupId, name);
            return true;
        }
    }
    Json::Value entry = initAlarmEntry(name);
    entry["GroupID"] = groupId;
    config.append(entry);
    APP_DEBUG("appdebug3 actionWithAlarmtable:%s\n", jsonStyled(config).c_str());
    publish(config);
    return true;
}

bool CObjectAnalysisEventHandler::modifyConfig(const char* oldName, const char* newName,
                                               const char* groupId) {
    if (oldName == nullptr || newName == nullptr || groupId == nullptr || *oldName == '\0' ||
        *newName == '\0' || *groupId == '\0') {
        APP_ERROR("%s %d name is null error\n", "modifyConfig", __LINE__);
        return false;
    }
    APP_DEBUG("appdebug3 modifyConfig %s %s %s\n", oldName, newName, groupId);
    if (std::strcmp(oldName, newName) == 0) {
        APP_WARN("%s %d oldName is equal with newName\n", "modifyConfig", __LINE__);
        return false;
    }
    Json::Value config;
    if (!current(config) || !config.isArray()) config = Json::Value(Json::arrayValue);
    for (Json::Value& entry : config) {
        if (jsonText(jsonMember(entry, "GroupID")) == groupId &&
            jsonText(jsonMember(entry, "GroupName")) == oldName) {
            entry["GroupName"] = newName;
            break;
        }
    }
    publish(config);
    return true;
}

bool CObjectAnalysisEventHandler::deleteConfig(const char* groupId) {
    if (groupId == nullptr) {
        APP_ERROR("%s %d name is null error\n", "deleteConfig", __LINE__);
        return false;
    }
    Json::Value config;
    if (!current(config) || !config.isArray()) config = Json::Value(Json::arrayValue);
    Json::Value kept(Json::arrayValue);
    bool removed = false;
    for (const Json::Value& entry : config) {
        if (!removed && jsonText(jsonMember(entry, "GroupID")) == groupId) {
            removed = true;
            continue;
        }
        kept.append(entry);
    }
    publish(kept);
    return true;
}

bool CObjectAnalysisEventHandler::enableAlarm(const char* name, const char* groupId, bool matched) {
    if (name == nullptr || groupId == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_alarmLock);
    bool result = false;
    for (const Json::Value& entry : *m_alarmConfig) {
        if (!jsonBool(jsonMember(entry, "AlarmOutEnable")) ||
            jsonText(jsonMember(entry, "GroupName")) != name ||
            jsonText(jsonMember(entry, "GroupID")) != groupId ||
            !jsonMember(entry, "AlarmChannel").isArray())
            continue;
        const Json::Value& channels = entry["AlarmChannel"];
        for (Json::ArrayIndex k = 0; k < channels.size(); ++k) {
            const int mask = jsonInt(jsonMember(channels[k], "AlarmRuleMask"));
            if ((mask & (matched ? 1 : 2)) == 0) {
                APP_INFO("%s %d \n", "enableAlarm", __LINE__);
                continue;
            }
            result = true;
            const int32_t latch = jsonInt(jsonMember(channels[k], "AlarmOutLatch"));
            auto it = m_latchTable.find(static_cast<int32_t>(k));
            const int32_t remaining = it != m_latchTable.end() ? it->second.remaining : 0;
            if (remaining < latch) {
                m_latchTable[static_cast<int32_t>(k)] = Latch{static_cast<int32_t>(k), latch};
                APP_DEBUG("appdebug3 deviceControl channel:%d set HIGH\n", static_cast<int>(k));
                switchOutput(k, true);
            }
        }
    }
    return result;
}

void CObjectAnalysisEventHandler::onFaceAnalysisAlarmcfg(
    const char*, const std::shared_ptr<Json::Value>& config) {
    if (!config) return;
    APP_DEBUG("appdebug3 onFaceAnalysisAlarmcfg config:%s\n", jsonStyled(*config).c_str());
    std::lock_guard<std::mutex> lock(m_alarmLock);
    if (*config == *m_alarmConfig) return;
    m_alarmConfig = std::make_shared<Json::Value>(*config);
    if (anyEnabled(*config)) {
        if (!m_alarmTimer.isStarted())
            m_alarmTimer.start(Infra::CTimer::Proc(&CObjectAnalysisEventHandler::stopAlarm, this),
                               m_firstTickMs, m_tickMs, 0, 60000);
        return;
    }
    if (m_alarmTimer.isStarted()) m_alarmTimer.stop();
    m_latchTable.clear();
    for (uint32_t k = 0; k < m_alarmOutNum; ++k) switchOutput(k, false);
}

void CObjectAnalysisEventHandler::onVerifyFaceAnalysisAlarmcfg(const Json::Value& config,
                                                               int& flags) {
    for (const Json::Value& entry : config.isArray() ? config : Json::Value(Json::arrayValue)) {
        if (jsonMember(entry, "GroupName").isNull()) {
            flags |= 0x20;
            APP_ERROR("%s %d Verify  error\n", "onVerifyFaceAnalysisAlarmcfg", __LINE__);
            return;
        }
        if (!jsonMember(entry, "AlarmChannel").isArray()) {
            flags |= 0x20;
            APP_ERROR("%s %d Verify   error\n", "onVerifyFaceAnalysisAlarmcfg", __LINE__);
            return;
        }
    }
}

void CObjectAnalysisEventHandler::stopAlarm(unsigned long) {
    std::lock_guard<std::mutex> lock(m_alarmLock);
    for (auto it = m_latchTable.begin(); it != m_latchTable.end();) {
        if (--it->second.remaining > 0) {
            ++it;
            continue;
        }
        switchOutput(static_cast<uint32_t>(it->second.output), false);
        APP_DEBUG("appdebug3 CObjectAnalysisAlarm %s  %d close channels[%d] mask [%lu]\n",
                  "stopAlarm", __LINE__, it->second.output, 0ul);
        it = m_latchTable.erase(it);
    }
}

}  // namespace Intelli
}  // namespace Zorvan
