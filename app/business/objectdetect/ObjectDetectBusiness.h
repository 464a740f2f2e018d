// The business of the object-detection line for one channel: the basic business plus the
// traffic-flow statistics of the channel, the patrol that starts and stops the analysis in the
// video-scene mode "TroVix", and, for each non-real-time result, the master/slave linkage or a
// report of every detected person with its feature vector to the platform.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "app/business/linkage/ZvopPatrol.h"
#include "app/framework/IntelliBusiness.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CZvopLinkageMgr;

// The records of a person report to the platform.
struct PersonReportObject {
    uint16_t size;  // 128
    uint16_t version;
    uint16_t featureLength;
    uint8_t reserved6[2];
    uint16_t attr[4];  // the four attribute words after the first four, truncated
    uint64_t pts;
    uint16_t objectId;
    uint8_t reserved26[102];
};
static_assert(sizeof(PersonReportObject) == 128, "platform record layout");

struct PersonReport {
    uint16_t size;  // 136
    uint16_t version;
    uint32_t featureLength;
    const PersonReportObject* object;
    const void* feature;
    uint8_t reserved24[112];
};
static_assert(sizeof(PersonReport) == 136, "platform record layout");

class CObjectDetectBusiness : public CIntelliBasicBusiness {
public:
    CObjectDetectBusiness(int channel, const std::string& sceneTypeName);
    ~CObjectDetectBusiness() override;

    void updateConfig(const CBusinessConfig& config, CBusinessConfig* dependent) override;
    bool start() override;
    void stop() override;
    bool isSupportedSubstatus() override;
    void onNotRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                                  const Json::Value& doc) override;

    // The patrol's request: 1 starts the analysis with no rules, 2 stops it.
    void onPatrol(int kind);

    bool isPatrolMode() const { return m_patrolMode; }
    bool isPatrolAttached() const { return m_patrol != nullptr; }

protected:
    CZvopLinkageMgr* m_linkageMgr;

private:
    CZvopPatrol::PatrolProc patrolProc();

    CZvopPatrol* m_patrol;
    Infra::CMutex m_lock;
    bool m_patrolMode;
};

}  // namespace Intelli
}  // namespace Zorvan
