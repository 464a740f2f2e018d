// The rules of the parking-space business line, over one configuration shape (parking groups,
// each with its spaces, every space a polygon with an id and a name): status changes
// ("ParkingStatusChangeDetection", algorithm rule type 245), the car park's state at intervals
// with the camera's time zone ("ParkingLotStatusDetection", 213) and occupancy against a
// threshold ("ParkingLimitDetection", 246).
#pragma once

#include <atomic>
#include <memory>

#include "app/config/ProtectRunning.h"
#include "app/framework/IntelliRule.h"
#include "app/rules/RuleTools.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

class CIntelliParkingRule : public IIntelliRule {
public:
    // The points of a space's polygon the analysis holds: the parking-space service hands each
    // space on as a region of 30 points, so a longer one is refused here, where the line can name
    // the rule, instead of reaching the analysis cut or not at all.
    static constexpr unsigned kSpacePointsMax = 30;

    ~CIntelliParkingRule() override;
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig& block) override;

    // Fills up to `limit` entries from every group's spaces that have a region.
    void getDetectRegion(ParkingSpaceEntry* entries, uint32_t limit);
    // The "ID" and "Name" of the configured space with this id (both null when none has it).
    void findParkingSpace(uint32_t id, Json::Value& idDoc, Json::Value& nameDoc) const;

protected:
    enum Kind { statusChange, lotStatus, limit };
    CIntelliParkingRule(Kind kind, const char* className);
    // "ParkingStatus" of an event: one entry per object with a space record.
    Json::Value spaceStatusList(const CEventRef& event) const;
    // The event part of the three rules after "Action": "Code" (unless null), "CtrlMask", the
    // rule's time words and "ParkingStatus"; false without an event record.
    bool packSpaces(const CEventRef& event, Json::Value& doc, const char* code);
    static void fillDefault(Json::Value& doc, Kind kind);

    Kind m_kind;
    const char* m_className;

private:
    void releaseSpaces();
};

class CParkingStatusChangeDetectionRule : public CIntelliParkingRule {
public:
    CParkingStatusChangeDetectionRule();
    static IIntelliRule* create() { return new CParkingStatusChangeDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 245; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    // The statistics form of products whose "IntelliParkingMulti" is of version "V2".
    void packetDetailInfoEx(const CEventRef& event, Json::Value& doc);
    Json::Value m_pdParkingMulti;
};

class CParkingLotStatusDetectionRule : public CIntelliParkingRule {
public:
    CParkingLotStatusDetectionRule();
    ~CParkingLotStatusDetectionRule() override;
    static IIntelliRule* create() { return new CParkingLotStatusDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 213; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

    int32_t timeZone() const { return m_timeZone.load(std::memory_order_acquire); }

private:
    // The "NTP" change procedure, on the configuration component's thread.
    void onNtpConfig(const char* name, const std::shared_ptr<Json::Value>& value);
    void takeTimeZone(const Json::Value& ntp);

    std::atomic<int32_t> m_timeZone;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    AppIntelli::IExtConfigMgr::Proc m_ntpProc;
    ProtectRunning m_ntpGuard;
};

class CParkingLimitDetectionRule : public CIntelliParkingRule {
public:
    CParkingLimitDetectionRule();
    static IIntelliRule* create() { return new CParkingLimitDetectionRule; }
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return 246; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;
};

}  // namespace Intelli
}  // namespace Zorvan
