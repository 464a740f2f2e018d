// The alarm outputs of the face library groups: the configuration "FaceRecognitionAlarm" (per
// group and output: react to a match, a mismatch or both, and for how many seconds), kept in
// step with the groups, the outputs switched through the application adapter and switched off
// when their latch runs out.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class IFaceRecognitionServerRtt;

class CObjectAnalysisEventHandler {
public:
    static CObjectAnalysisEventHandler* instance();

    // groups: the face library whose groups the configuration follows (may be null);
    // tickMs: the latch clock's period (1000 in the program); firstTickMs: its first tick after
    // a start (at once in the program).
    explicit CObjectAnalysisEventHandler(IFaceRecognitionServerRtt* groups, unsigned tickMs = 1000,
                                         unsigned firstTickMs = 0);
    ~CObjectAnalysisEventHandler();
    CObjectAnalysisEventHandler(const CObjectAnalysisEventHandler&) = delete;
    CObjectAnalysisEventHandler& operator=(const CObjectAnalysisEventHandler&) = delete;

    bool addConfig(const char* name, const char* groupId);
    bool modifyConfig(const char* oldName, const char* newName, const char* groupId);
    bool deleteConfig(const char* groupId);
    // True when an output of the group's entry reacts to this kind of result.
    bool enableAlarm(const char* name, const char* groupId, bool matched);
    void onFaceAnalysisAlarmcfg(const char* name, const std::shared_ptr<Json::Value>& config);
    void onVerifyFaceAnalysisAlarmcfg(const Json::Value& config, int& flags);
    // One latch tick.
    void stopAlarm(unsigned long = 0);

    uint32_t alarmOutNum() const { return m_alarmOutNum; }
    Json::Value initAlarmEntry(const std::string& name) const;

private:
    bool current(Json::Value& value);
    void publish(const Json::Value& value);
    bool anyEnabled(const Json::Value& config) const;
    void switchOutput(uint32_t output, bool on);

    std::shared_ptr<IExtConfigMgr> m_pConfigManager;
    std::shared_ptr<Json::Value> m_alarmConfig;
    std::mutex m_alarmLock;
    struct Latch {
        int32_t output;
        int32_t remaining;
    };
    std::map<int32_t, Latch> m_latchTable;
    Infra::CTimer m_alarmTimer;
    unsigned m_tickMs;
    unsigned m_firstTickMs;
    uint32_t m_alarmOutNum = 0;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
};

}  // namespace Intelli
}  // namespace Zorvan
