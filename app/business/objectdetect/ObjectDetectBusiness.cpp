#include "app/business/objectdetect/ObjectDetectBusiness.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/JsonAccess.h"
#include "app/framework/AnalyserAdapter.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

CObjectDetectBusiness::CObjectDetectBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName),
      m_linkageMgr(CZvopLinkageMgr::instance()),
      m_patrol(nullptr),
      m_patrolMode(false) {}

CObjectDetectBusiness::~CObjectDetectBusiness() {
    Infra::CGuard guard(m_lock);
    if (m_patrol != nullptr) m_patrol->detach(patrolProc());
    m_patrol = nullptr;
}

CZvopPatrol::PatrolProc CObjectDetectBusiness::patrolProc() {
    return CZvopPatrol::PatrolProc(&CObjectDetectBusiness::onPatrol, this);
}

void CObjectDetectBusiness::updateConfig(const CBusinessConfig& config,
                                         CBusinessConfig* dependent) {
    if (CTrafficFlowStat* stat = CTrafficFlowStat::instance())
        stat->updateRule("ObjectDetect", m_channel, config.getRuleConfig());
    CIntelliBasicBusiness::updateConfig(config, dependent);
}

bool CObjectDetectBusiness::start() {
    if (CTrafficFlowStat* stat = CTrafficFlowStat::instance())
        stat->start(m_channel, m_config.getPresetId(), m_sceneTypeName, m_config.getRuleConfig());
    if (!CIntelliBasicBusiness::start()) {
        APP_ERROR("CIntelliBasicBusiness::start failed\n");
        return false;
    }
    Component::TComPtr<AppIntelli::IExtConfigMgr> configMgr = AppIntelli::getExtConfigMgr();
    std::shared_ptr<Json::Value> sceneMode;
    if (!configMgr || !configMgr->get("SceneModeManager", sceneMode) || !sceneMode ||
        !jsonHas(*sceneMode, "VideoScene")) {
        APP_ERROR("m_configMgr is NULL\n");
        return true;
    }
    const Json::Value& scenes = (*sceneMode)["VideoScene"];
    if (scenes.isArray() && m_channel < scenes.size() &&
        jsonText(jsonMember(scenes[m_channel], "Mode")) == "TroVix") {
        Infra::CGuard guard(m_lock);
        CZvopPatrol* patrol = CZvopPatrol::instance(m_channel);
        if (patrol != nullptr && m_patrol == nullptr) {
            patrol->attach(patrolProc());
            m_patrol = patrol;
        }
        m_patrolMode = true;
    }
    return true;
}

void CObjectDetectBusiness::stop() {
    if (CTrafficFlowStat* stat = CTrafficFlowStat::instance()) stat->stop();
    {
        Infra::CGuard guard(m_lock);
        if (m_patrolMode) {
            if (m_patrol != nullptr) m_patrol->detach(patrolProc());
            m_patrol = nullptr;
            m_patrolMode = false;
        }
    }
    CIntelliBasicBusiness::stop();
}

bool CObjectDetectBusiness::isSupportedSubstatus() {
    return true;
}

void CObjectDetectBusiness::onPatrol(int kind) {
    Infra::CGuard guard(m_lock);
    if (!m_patrolMode || m_adapter == nullptr) return;
    IAnalyser* analyser = m_adapter->getAnalyser();
    if (analyser == nullptr) return;
    if (kind == CZvopPatrol::patrolAnalyseRestart) {
        if (!analyser->setRuleConfig(0, nullptr)) APP_ERROR("clear Normal Rule error\n");
        analyser->startAnalyse();
    } else if (kind == CZvopPatrol::patrolAnalyseStop) {
        analyser->stopAnalyse();
    }
    m_adapter->releaseAnalyser(analyser);
}

void CObjectDetectBusiness::onNotRealTimeAnalyseData(int channel, int sceneCode,
                                                     Memory::CPacket& packet,
                                                     const Json::Value& doc) {
    if (!jsonMember(doc, "EventList").isArray()) return;
    if (m_linkageMgr != nullptr) {
        const std::map<int, std::list<int>> table = m_linkageMgr->getMainSubMap();
        if (table.count(channel) != 0) {
            if (ILinkageStrategy* strategy = m_linkageMgr->getLinkageStrategy(channel, sceneCode))
                m_linkageMgr->dispatchIntelliData(strategy, doc, &packet);
            return;
        }
        bool served = false;
        for (const auto& entry : table) {
            if (m_linkageMgr->getLinkageStrategy(entry.first, sceneCode) == nullptr) continue;
            for (int slave : entry.second)
                if (slave == channel) served = true;
            if (served) break;
        }
        if (!served) return;
    }

    // The raw result the scene appended to the packet; checked against the packet's length.
    const Json::Value& where = jsonMember(doc, "VideoAnalysePacket");
    const Json::Value& offset = jsonMember(where, "Offset");
    if (!offset.isIntegral() || !offset.isUInt64() || packet.getBuffer() == nullptr) return;
    const uint64_t at = offset.asUInt64();
    if (at > packet.getLength() || packet.getLength() - at < sizeof(VideoAnalysePacket)) return;
    VideoAnalysePacket result;
    std::memcpy(&result, packet.getBuffer() + at, sizeof result);
    // A result whose frame record carries a mark is not one of the plain person results.
    if (packetMark(result) != 0) return;

    const uint64_t pts = packetPts(result);
    APP_DEBUG("appdebug3 data.pts=%lld\n", static_cast<long long>(pts));
    if (result.objects == nullptr) return;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> appAdapter =
        Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
            Component::ClassID::local, Component::ServerInfo::none);
    for (uint32_t i = 0; i < result.objectNum; ++i) {
        const VideoAnalyseObject& object = result.objects[i];
        APP_DEBUG("appdebug3 objType:%d\n", object.kind);
        if (object.kind != 1) continue;
        if (object.attr == nullptr) {
            APP_WARN("obj extra is NULL!\n");
            continue;
        }
        const uint32_t featureLen = object.extraData != nullptr ? object.extraLen : 0;
        APP_DEBUG("appdebug3 onAnalyseData.bounding[%d %d %d %d], id = %d, featureLen = %d\n",
                  object.x1, object.y1, object.x2, object.y2, static_cast<int>(object.id),
                  static_cast<int>(featureLen));
        PersonReportObject record{};
        record.size = sizeof record;
        record.version = 1;
        record.featureLength = static_cast<uint16_t>(featureLen);
        uint32_t words[8];
        std::memcpy(words, object.attr->bytes, sizeof words);
        for (int w = 0; w < 4; ++w) record.attr[w] = static_cast<uint16_t>(words[4 + w]);
        record.pts = pts;
        record.objectId = static_cast<uint16_t>(object.id);
        PersonReport report{};
        report.size = sizeof report;
        report.version = 1;
        report.featureLength = featureLen;
        report.object = &record;
        report.feature = featureLen != 0 ? object.extraData : nullptr;
        if (appAdapter)
            appAdapter->reportPerson(reinterpret_cast<const uint8_t*>(&report), sceneCode);
    }
}

}  // namespace Intelli
}  // namespace Zorvan
