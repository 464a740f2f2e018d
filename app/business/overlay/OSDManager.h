// The overlay manager of one video channel: it owns one item of every overlay type of the
// channel, keeps the overlay settings of the snapshot overlay configuration ("OSD" for the
// single pictures of a snapshot, "MergeOSD" for the merged picture) and turns the configured
// order strings into the overlay pieces the snapshot builders lay out on their pictures. It also
// formats the time title of a channel.
//
// Order strings are made of tokens: "%" and type digits or a time field ("%09" the plate number,
// "%y-" the year), "|" a line break, "%~" a wide blank; literal text after a token belongs to it.
// The first time token of a run stands for the whole capture time.
//
// Locks: m_mutex from the comparison with the last configuration to the end of updateOsdParm, and
// across getEventOSDStrVec and getOneOSDStrByType; each item serialises its own requests and
// language reloads; the instance table has a mutex of its own. A direct caller of getOSDStrVec
// serialises its calls for one channel itself.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/components/ExtConfigMgr.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class COSDBase;

class COSDManager {
public:
    // The channel's manager, made on first use and kept for the process; null (with a warning)
    // for a channel below 0, at or above the device's count, or beyond the table's 32 channels.
    static COSDManager* instance(int channel);

    void updateOsdParm(const Json::Value& config);
    void setOsdType(const std::string& sceneType, const std::shared_ptr<Json::Value>& config);
    void getOsdNames(std::vector<std::string>& tokens, const std::string& order);
    void getOsdfix(std::string& prefix, std::string& postfix, uint32_t& separatorCount,
                   const std::string& token, const Json::Value& customizeSort);
    void getOSDStrVec(std::vector<std::string>& pieces, const Json::Value& customizeSort,
                      const std::vector<std::string>& orders, const std::string& separator,
                      const Json::Value& section, const Json::Value& data,
                      const Json::Value& extraData, uint32_t pictureKind);
    void getEventOSDStrVec(std::vector<std::string>& pieces,
                           const std::shared_ptr<Json::Value>& event, uint32_t pictureKind);
    // The text of the item of type for the event; false when the manager has no such item.
    bool getOneOSDStrByType(std::string& text, int32_t type,
                            const std::shared_ptr<Json::Value>& event, uint32_t pictureKind);
    std::string getOneOSDInfoByType(int32_t type, const Json::Value& section,
                                    const Json::Value& data, const Json::Value& extraData,
                                    uint32_t pictureKind);
    static void getTimeTitleText(int channel, const Json::Value& channelTitles, int utc,
                                 Json::Value& timeTitle, std::string& text);

private:
    explicit COSDManager(int channel);
    ~COSDManager();
    COSDManager(const COSDManager&) = delete;
    COSDManager& operator=(const COSDManager&) = delete;

    // "Language" changed: every item rebuilds its cached texts, in type order.
    void onLanguage(const char* name, const std::shared_ptr<Json::Value>& config);
    void takeSection(const Json::Value& section, const char* warning, Json::Value& customizeSort,
                     std::string& separator, std::vector<std::string>& orders);
    // The section of the picture kind in the last configuration (the caller holds m_mutex).
    const Json::Value& sectionOf(uint32_t pictureKind) const;
    bool filteredOut(int32_t type, const Json::Value& data) const;

    int32_t m_channel;
    std::map<int32_t, COSDBase*> m_mapOSDObject;
    Infra::CMutex m_mutex;
    Json::Value m_osdCustomizeSort;
    std::string m_osdSeperater;
    std::vector<std::string> m_osdOrders;
    Json::Value m_mergeCustomizeSort;
    std::string m_mergeSeperater;
    std::vector<std::string> m_mergeOrders;
    Json::Value m_lastCfg;
    // Written before m_mutex is taken, read under it.
    std::atomic<bool> m_redLightTimeAll;
    std::atomic<bool> m_redLightStartTimeAll;
    std::set<int32_t> m_vehicleTypes;
    std::set<int32_t> m_humanTypes;
    std::set<int32_t> m_nonMotorTypes;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// Replaces every occurrence of find in text by put (an empty find changes nothing).
void strReplace(std::string& text, const std::string& find, const std::string& put);

}  // namespace Intelli
}  // namespace Zorvan
