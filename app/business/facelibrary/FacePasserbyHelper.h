// The passer-by library of one channel: faces that matched nobody become persons of the special
// group "PasserbyDB" ("AllPeople") with their picture and feature, repeated reports of the same
// passer-by are marked, the group is kept within its space and old passers-by are deleted once
// a day.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Packet.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CSnapTask;
class CObjectCompareServerJson;
class CFeatureCompare;

class CFacePasserbyHelper {
public:
    enum { INVALID_MODE = 0, STABLE_TIME = 1, TIME_PERIOD = 2 };

    // Whether the product offers the passer-by library on the channel: "FaceAnalysis"."Modes"
    // holds "Precise", or without "Modes" the channel's "SupportPasserBy" entry says so.
    static bool supportedOn(uint32_t channel);
    // The channel's object (channels 0-31), on the program's face library server.
    static CFacePasserbyHelper* instance(uint32_t channel);

    // now: local time in seconds since 1970 (the time sections, the periods, the daily check).
    CFacePasserbyHelper(uint32_t channel, CObjectCompareServerJson* server,
                        CFeatureCompare* compare,
                        std::function<int64_t()> now = std::function<int64_t()>());
    ~CFacePasserbyHelper();
    CFacePasserbyHelper(const CFacePasserbyHelper&) = delete;
    CFacePasserbyHelper& operator=(const CFacePasserbyHelper&) = delete;

    void init();
    bool isSupported() const { return m_supported; }
    bool isEnabled() const { return m_supported && m_faceAnalysisMode.load() != 0; }
    bool isUsable() const {
        return m_supported && m_groupActive.load() && m_faceAnalysisMode.load() != 0;
    }
    bool refreshPasserbyGroupState();
    void updateDuplicateConfig(const Json::Value& rule);
    bool setDuplicateParam(uint32_t stableTime, int mode);
    void isDuplicateObj(CSnapTask& task, const Json::Value& result, const Json::Value& event,
                        const std::string& objectId);
    bool setfirstPasserbyInfo(CSnapTask& task, const std::list<Json::Value>& results,
                              const Json::Value& face, Json::Value& out);
    bool setNewPasserbyInfo(const std::list<Json::Value>& results, const Json::Value& face,
                            const Memory::CPacket& feature, const Json::Value& picture,
                            uint32_t uid);
    uint32_t deleteOldestPasserby(uint32_t count);
    static bool isNotPasserbyType(const std::string& type) { return type != "PasserbyDB"; }
    static bool makeGroupDocument(const std::string& type, const std::string& name,
                                  Json::Value& out);

    // The timers' procedures.
    void onRecoverMap(unsigned long = 0);
    void onClearDB(unsigned long = 0);
    // The auto-delete list: [{"GroupID", "AutoDeleteEnable", "DaysAgo"}].
    void setAutoDeleteList(const Json::Value& list);
    int duplicateMode();

private:
    bool insertNewFaceTable(const Json::Value& face, uint32_t groupId, uint32_t& uid);
    bool isSpaceFull();
    uint32_t deleteAllPassbyInfo(const std::string& where, bool once);
    uint32_t deletePasserbyBefore(uint32_t groupId, uint32_t days);
    void applyRules(const Json::Value& rules);
    Json::Value channelRules();

    std::shared_ptr<IExtConfigMgr> m_configMgr;
    CObjectCompareServerJson* m_server;
    CFeatureCompare* m_compare;
    std::function<int64_t()> m_now;
    bool m_supported = false;
    bool m_initialised = false;
    std::atomic<bool> m_groupActive{false};
    std::atomic<uint32_t> m_faceAnalysisMode{0};
    std::mutex m_tableLock;
    std::map<uint32_t, uint32_t> m_stableTimes;
    struct Period {
        uint32_t timeOfDay;
        uint32_t day;
    };
    std::map<uint32_t, Period> m_periods;
    Infra::CTimer m_recoverTimer;
    Infra::CTimer m_clearTimer;
    uint32_t m_channel;
    std::string m_algorithm;
    std::mutex m_autoDeleteLock;
    Json::Value m_autoDelete;
    int64_t m_lastCheck = 0;
    uint32_t m_stableTime = 0;
    int m_duplicateMode = INVALID_MODE;
    bool m_modeChanged = false;
    bool m_periodsSupported = false;
    Json::Value m_duplicateRemoval;
    std::string m_lastPeriod;
    bool m_excludeSupported = true;
};

}  // namespace Intelli
}  // namespace Zorvan
