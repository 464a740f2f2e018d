// The redundant traffic information: the 4704-byte binary block that travels with each stored
// picture of a traffic snapshot task to the platform's snapshot service (a 2048-byte video part
// and a 2656-byte extern part; integers little-endian and unaligned, texts zero-terminated in
// their fields and, where the field says so, in the two-byte Chinese code page), and the upload
// settings of the network storage ("NAS", "TrafficNAS", "SFTP") per violation, with the device
// address chosen for uploads.
//
// One CRedundantInfo lives in each traffic snapshot rule. Its configuration callbacks run on the
// configuration component's thread, the fills on the rule's thread: what the callbacks write is
// guarded by one lock, and a fill takes what it needs under it. User names and passwords of the
// upload servers are never logged.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/analyser/IntelliSnap.h"
#include "app/business/traffic/TrafficNameTables.h"
#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

// Byte positions of the block that other parts name.
enum RedundantInfoLayout {
    redundantInfoSize = 4704,
    redundantVideoSize = 2048,
    redundantExternOffset = 2048,
    redundantPlateText = 24,
    redundantCaptureText = 52,
    redundantChannelTitle = 184,
    redundantBoxX = 308,
    redundantBoxY = 312,
    redundantBoxWidth = 316,
    redundantBoxHeight = 320,
    redundantRecordId = 388,
    redundantGroupId = 408,
    redundantCaptureTime = 496,
    redundantEventType = 532,
    redundantExternBoxes = 2410,
};

struct RedundantInfoBlock {
    uint8_t bytes[redundantInfoSize];
};
static_assert(sizeof(RedundantInfoBlock) == 4704, "redundant information block");

// One violation's upload server.
struct FtpEntry {
    std::string address;
    std::string userName;
    std::string password;
    uint16_t fileBits = 0;
};

class CRedundantInfo {
public:
    typedef std::map<std::pair<int, int>, bool> FtpServerMap;  // (violation, bit) -> upload

    CRedundantInfo();
    ~CRedundantInfo();
    CRedundantInfo(const CRedundantInfo&) = delete;
    CRedundantInfo& operator=(const CRedundantInfo&) = delete;

    // Bytes 0-2047 of a zeroed block, from one frame's "Data" and "ExtraData".
    void fillVideoInfo(const SnapTaskPtr& task, RedundantInfoBlock& block, const Json::Value& data,
                       const Json::Value& extra, int channel, unsigned type);
    // Bytes 2048-4703, from the frame's whole event.
    void getRedundantExternInfo(const SnapTaskPtr& task, RedundantInfoBlock& block,
                                const Json::Value& event, int channel, unsigned type);

    // ---- configuration callbacks ----
    void onNetwork(const char* name, const std::shared_ptr<Json::Value>& value);
    void onCoilDetector(const char* name, const std::shared_ptr<Json::Value>& value);
    void onNas(const char* name, const std::shared_ptr<Json::Value>& value);
    void onTrafficNas(const char* name, const std::shared_ptr<Json::Value>& value);
    void onSftp(const char* name, const std::shared_ptr<Json::Value>& value);

    // ---- what the callbacks keep (copies taken under the lock) ----
    FtpEntry ftpEntry(int violation);
    FtpServerMap ftpServerMap(size_t server);
    std::string ftpUrl();
    std::string ipAddress();
    std::string externId() const { return m_externId; }

    // ---- the conversions of the block ----
    // Second 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25, year % 100 26-31.
    static uint32_t packTime(const Infra::CTime& time);
    // The file bits of one "Violations" element (13 bits; bits 9-11 never set).
    static uint16_t fileBits(const Json::Value& violation);
    // One more than the highest active lane number among the first five lanes.
    static int getActiveLanesNumber(const Json::Value& lanes);
    static int getPlateColor(const Json::Value& plate);
    // (rows, plate type) of a plate object; (0, 0) for other objects.
    static std::pair<int, int> getPlateInfo(const Json::Value& object);
    // The row position of the vehicle's brand, 0 when it is not in the table.
    static int getBrandIndex(const Json::Value& vehicle);
    // The colour code and its darkness flag; 39 and no flag (-1) for pedestrians.
    static int getVehicleColor(const Json::Value& data, int& darkness);
    // The over-speed (first) and under-speed (second) percents, 0 when not beyond the limits.
    static std::pair<int, int> speedPercents(const Json::Value& data);

private:
    void attachConfigs();
    void detachConfigs();
    void getIpAddr(const Json::Value& network, const Json::Value& nas);
    void updateViolationsFTPInfo();
    void updateFTPInfo();
    // The address made of "Address", "Directory" and "SubDirectory" of an enabled server of the
    // protocol (the last one wins); false when there is none.
    static bool serverUrl(const Json::Value& servers, const char* protocol, const char* scheme,
                          std::string& url);
    std::string getPresetName(int index, const Json::Value& event);
    std::shared_ptr<Json::Value> config(const char* name);
    void makeExternId(const Json::Value& data, const Json::Value& extra, unsigned type);

    FtpEntry m_ftpEntries[violationIndexCount];
    Infra::CMutex m_ftpMutex;  // guards m_ftpServerMaps
    std::vector<FtpServerMap> m_ftpServerMaps;
    Json::Value m_nasConfig;
    Json::Value m_trafficNasConfig;
    Json::Value m_networkConfig;
    std::string m_ipAddress;
    std::string m_ftpUrl;
    uint32_t m_lastFrameSequence;
    std::string m_externId;
    Json::Value m_coilDetectorConfig;
    int m_groupCounter;
    bool m_utf8Text;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    // Guards what the callbacks write (entries, address, server address, configurations).
    Infra::CMutex m_cfgMutex;
};

}  // namespace Intelli
}  // namespace Zorvan
