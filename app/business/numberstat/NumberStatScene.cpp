// Runs the people-counting scene of a channel from start to teardown. At start,
// beforeStartSettingInter starts or stops the channel's statistics server, starts the send timer
// and enters the rules' areas into the count maps. While running, proccessEventPacket passes each
// event to the handler of its rule, the queue and area handlers write head counts back through
// setAreaCount, and splitNotifyEvents sorts the resulting events by rule capability.
// Independently, a timer tick turns the maps into a packet and sends it as frames. The maps are
// what the two paths share, so they are touched under m_countMutex.
#define KV_SOURCE_NAME "Src/business/numberStat/NumberStat"

#include "app/business/numberstat/NumberStatScene.h"

#include <memory>
#include <mutex>
#include <utility>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliFrameHandler.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliRule.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kSourceFile = "Src/business/numberStat/NumberStat";
// pi / 180 in single precision.
const double kDegreeToRadian = 0.01745329238474369;

// The counting line (14) gives nullptr on purpose: its map just names the areas, and its numbers
// come from the statistics server when the packet is built. setAreaCount therefore ignores that
// type.
AreaCountMap* mapOfType(int ruleType, AreaCountMap& queues, AreaCountMap& manNums) {
    if (ruleType == queueRuleType) return &queues;
    if (ruleType == manNumRuleType) return &manNums;
    return nullptr;
}

// On a missing, negative or fractional value, out keeps what the caller put there, so callers set
// their default first. With AreaID -1, initAreaMaps stays at area 0.
bool unsignedMember(const Json::Value& v, const char* name, uint32_t& out) {
    const Json::Value& m = jsonMember(v, name);
    if (!m.isIntegral() || !m.isUInt()) return false;
    out = m.asUInt();
    return true;
}

// The product's people-counting answer, asked on first use: -1 until then.
std::mutex g_supportMutex;
// Three states: -1 not asked yet, 0 no, 1 yes. Read and written under g_supportMutex.
int g_numberStatSupport = -1;

}  // namespace

// The lock is held while the product is asked, so threads arriving together cause one question,
// not several. The mutex is not recursive: isNumberStatSupported must not call back into this
// method.
bool CNumberStatScene::numberStatSupport() {
    std::lock_guard<std::mutex> guard(g_supportMutex);
    if (g_numberStatSupport < 0)
        g_numberStatSupport = CVideoStatServer::isNumberStatSupported() ? 1 : 0;
    return g_numberStatSupport == 1;
}

void CNumberStatScene::forgetNumberStatSupport() {
    std::lock_guard<std::mutex> guard(g_supportMutex);
    g_numberStatSupport = -1;
}

CNumberStatScene::CNumberStatScene(IIntelliComponent* owner)
    : CStereoBaseScene(owner),
      m_frameHandler(Frame::CIntelliFrameHandler::instance(0)),
      m_heightSuitable(false),
      m_sendTimer("SendNumtrackFrame") {
    // A null frame handler does not stop the scene from being built. Events and counts work as
    // usual, and sendNumberStateFrame drops the packets.
    if (m_frameHandler == nullptr)
        APP_WARN("appwarn CNumberStatScene::CNumberStatScene IIntelliFrameHandler not support\n");
    // Makes the channel's statistics server when there is none yet.
    CVideoStatServer::instance(getChannel());
}

CNumberStatScene::~CNumberStatScene() {
    // Waits here, while the maps, the mutex and the rest of the object still exist, since a tick
    // in progress uses them.
    m_sendTimer.stopAndWait();
}

// The scene document passed in is ignored. The empty value handed on has none of the calibration
// keys, so nothing changes and the log shows the height and angle already held.
bool CNumberStatScene::fillDetailSceneStruct(const Json::Value&) {
    fillDetailSceneStereoAnalyse(Json::Value());
    const StereoSceneDetail& d = stereoDetail();
    APP_INFO("appinfo [fillDetailSceneStruct] [%g, %d] \n", static_cast<double>(d.cameraAngle),
             d.cameraHeight);
    return true;
}

bool CNumberStatScene::isRealTimeEnabled() {
    return false;
}

void CNumberStatScene::fillDetailSceneStereoAnalyse(const Json::Value& element) {
    APP_INFO("appinfo [fillDetailSceneStereoAnalyse] %s \n", jsonStyled(element).c_str());
    StereoSceneDetail& d = stereoDetail();
    // Height and angle are taken as a pair: with one of them missing, both old values stay. The
    // angle arrives in degrees and is stored in radians, so 90 becomes about 1.5708; the height is
    // stored as given.
    if (jsonHas(element, "CameraHeight") && jsonHas(element, "CameraAngle")) {
        d.cameraAngle =
            static_cast<float>(jsonReal(jsonMember(element, "CameraAngle")) * kDegreeToRadian);
        d.cameraHeight = static_cast<int32_t>(jsonUInt(jsonMember(element, "CameraHeight")));
    }
    // Without the key the switch keeps its last value, which is false after construction.
    if (jsonHas(element, "HeightSuitableEnable"))
        m_heightSuitable = jsonBool(jsonMember(element, "HeightSuitableEnable"));
}

void CNumberStatScene::afterStartSettingInter() {
    // The scene's own configuration-manager reference is never set, so no calibration observer
    // is attached (the stereo base's are not either: this slot replaces its step).
}

void CNumberStatScene::deinitInter() {
    // Stops the statistics server but not the send timer, which runs on until the destructor.
    if (CVideoStatServer* server = CVideoStatServer::instance(getChannel())) server->stop();
}

void CNumberStatScene::proccessEventPacket(const AnalyseResultItem* item, Json::Value& eventList,
                                           CallbackDocs& docs, Json::Value&, bool realTime) {
    const VideoAnalysePacket& r = item->result;
    // A null event array ends the loop at once, whatever eventNum says.
    for (uint32_t i = 0; i < r.eventNum && r.events != nullptr; ++i) {
        const VideoAnalyseEvent& record = r.events[i];
        CEventRef ref(&record, &r);
        // An event whose rule has no handler is skipped alone; the rest of the packet is still
        // handled.
        auto found = m_handlers.find(record.ruleId);
        if (found == m_handlers.end() || found->second == nullptr) {
            APP_DEBUG("appdebug3 m_mapHandlers not found ruleID[%u]\n",
                      static_cast<unsigned>(record.ruleId));
            continue;
        }
        // Fresh values for each event, so one handler's output can't leak into the next. out2 is
        // required by the call but dropped afterwards; just out is passed on.
        Json::Value out, out2;
        found->second->handleEvent(ref, realTime, out, out2);

        int preset = 0;
        const bool hasPreset = getEventPreset(record.ruleId, preset);
        appendEvents(eventList, std::move(out), hasPreset, preset);
    }
    // The document is built from the whole eventList, including entries it held before this call.
    // Two events give {"AnalyseEvents": [e1, e2]}; with none the document stays null and is not
    // pushed, so the receiver gets no empty document.
    auto doc = std::make_shared<Json::Value>();
    if (eventList.isArray())
        for (const Json::Value& event : eventList) (*doc)["AnalyseEvents"].append(event);
    if (!doc->isNull()) docs.push_back(doc);
}

void CNumberStatScene::splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                                         Json::Value& frameDoc) {
    if (!eventList.isArray()) return;
    for (const Json::Value& event : eventList) {
        // Bit 0 of CtrlMask keeps an event out of both outputs: masks 1 and 3 are skipped, mask 2
        // goes on.
        if (jsonHas(event, "CtrlMask") && (jsonUInt(jsonMember(event, "CtrlMask")) & 1u) != 0)
            continue;
        const Json::Value& data = jsonMember(event, "Data");
        if (!jsonHas(data, "RuleId")) continue;
        // Read as the 32-bit field it was written from: -1 is the no-rule id.
        const uint32_t ruleId = static_cast<uint32_t>(jsonInt64(jsonMember(data, "RuleId")));
        // Both -1 and 4294967295 in the document end up as this value after the cast.
        if (ruleId == 0xffffffffu) continue;
        auto found = m_handlers.find(ruleId);
        if (found == m_handlers.end() || found->second == nullptr) continue;
        const CRuleCapSetting* cap = found->second->getRuleCapSetting();
        if (cap == nullptr) continue;
        // The two capabilities are tested separately, so an event can go to the notify list, the
        // frame document, both or neither. "HumanTrait" events are kept out of the frame document
        // but may still notify.
        if (cap->test(ruleCapNotify)) notifyList.append(event);
        if (cap->test(ruleCapFrameEvent) && jsonText(jsonMember(event, "Code")) != "HumanTrait")
            frameDoc["Event"].append(event);
    }
}

void CNumberStatScene::startNumberStat(CNumberStatScene*, const Json::Value& rules,
                                       unsigned channel) {
    if (!numberStatSupport()) {
        APP_WARN("appwarn [%s--%s--%d], supportNumberStat = %d\n", kSourceFile, "startNumberStat",
                 __LINE__, 0);
        return;
    }
    bool hasNumberStat = false;
    if (rules.isArray())
        for (const Json::Value& rule : rules)
            if (jsonText(jsonMember(rule, "Type")) == "NumberStat") {
                hasNumberStat = true;
                break;
            }
    APP_INFO("appinfo [%s--%s--%d], videoChanId = %d\n", kSourceFile, "startNumberStat", __LINE__,
             static_cast<int>(channel));
    CVideoStatServer* server = CVideoStatServer::instance(channel);
    if (server == nullptr) return;
    // Rules that are not an array count as having no counting line and lead to stop, so a server
    // started for an earlier rule set doesn't run on.
    if (hasNumberStat)
        server->start();
    else
        server->stop();
}

void CNumberStatScene::beforeStartSettingInter() {
    // The effective rules win when they exist; otherwise the rules as created are used.
    const Json::Value rules = m_cfgRulesEffective ? *m_cfgRulesEffective : m_cfgRulesCreated;
    startNumberStat(this, rules, getChannel());
    // Ticks come every 500 ms and may begin before initAreaMaps has run. That is harmless, since
    // empty maps give no packet and the mutex keeps a tick from seeing half-filled ones. A timer
    // that fails to start is logged and the start continues.
    if (!m_sendTimer.start(Infra::CTimer::Proc(&CNumberStatScene::onSendTimer, this), 0, 500, 0,
                           60000))
        APP_WARN("appwarn CNumberStatScene SendNumtrackFrame timer not started\n");
    initAreaMaps();
}

void CNumberStatScene::initAreaMaps() {
    Infra::CGuard guard(m_countMutex);
    for (const auto& entry : m_rules) {
        IIntelliRule* rule = entry.second;
        if (rule == nullptr) continue;
        const Json::Value& config = rule->getConfig();
        // Zero stands for a missing or unusable plan or area, as unsignedMember leaves these
        // untouched.
        uint32_t plan = 0, area = 0;
        unsignedMember(config, "PtzPresetId", plan);
        unsignedMember(jsonMember(config, "Config"), "AreaID", area);
        AreaCountMap* map = nullptr;
        switch (rule->getAlgRuleType()) {
            case queueRuleType:
                map = &m_queueCountMap;
                break;
            case manNumRuleType:
                map = &m_manNumCountMap;
                break;
            case numberStatRuleType:
                map = &m_numberStatAreaMap;
                break;
            default:
                break;
        }
        if (map == nullptr) continue;
        std::map<uint32_t, AreaCount>& areas = (*map)[plan];
        // Seeding makes an area show up in the packet with count 0 before its first event. An
        // entry already there is left alone, so running this again doesn't reset a live count, and
        // two rules of one kind with the same plan and area share one entry.
        if (areas.count(area) == 0) areas[area] = AreaCount{static_cast<uint8_t>(area), 0};
    }
}

void CNumberStatScene::setAreaCount(int ruleType, uint32_t count, uint32_t plan, uint32_t area) {
    Infra::CGuard guard(m_countMutex);
    AreaCountMap* map = mapOfType(ruleType, m_queueCountMap, m_manNumCountMap);
    if (map == nullptr) return;
    auto& areas = (*map)[plan];
    auto found = areas.find(area);
    // A count for an area that was not seeded is kept by adding the entry. The packet builder
    // takes the area number from the map key, not from areaId, so the 0 stored here does not reach
    // the stream.
    if (found == areas.end()) found = areas.emplace(area, AreaCount{0, 0}).first;
    found->second.count = count;
}

bool CNumberStatScene::constructScenePacket(Memory::CPacket& packet) {
    // Held until the packet is complete, so its blocks show one state of the maps; setAreaCount
    // waits meanwhile.
    Infra::CGuard guard(m_countMutex);
    // The server is needed just for counting lines, so scenes with queues and areas alone never
    // look it up here.
    CVideoStatServer* server =
        m_numberStatAreaMap.empty() ? nullptr : CVideoStatServer::instance(getChannel());
    // The qualified name is needed, because this member hides the free function of the same name.
    return Intelli::constructScenePacket(packet, m_queueCountMap, m_manNumCountMap,
                                         m_numberStatAreaMap, server);
}

void CNumberStatScene::onSendTimer(unsigned long) {
    sendNumtrackFrame();
}

void CNumberStatScene::sendNumtrackFrame() {
    Memory::CPacket packet;
    // The map lock is already released when sending begins, so slow frame insertion does not hold
    // up the handlers that report counts.
    if (constructScenePacket(packet)) sendNumberStateFrame(packet);
}

void CNumberStatScene::sendNumberStateFrame(const Memory::CPacket& packet) {
    if (m_frameHandler == nullptr) return;
    Frame::IntelliFrameResult frames;
    if (!m_frameHandler->makePacketFrame(frames, packet)) return;
    sendTrackFrames(frames.pieces);
}

AreaCountMap CNumberStatScene::queueCounts() {
    Infra::CGuard guard(m_countMutex);
    // The copy is made before the guard is released, so the caller may walk it without the lock.
    return m_queueCountMap;
}

AreaCountMap CNumberStatScene::manNumCounts() {
    Infra::CGuard guard(m_countMutex);
    return m_manNumCountMap;
}

AreaCountMap CNumberStatScene::numberStatAreas() {
    Infra::CGuard guard(m_countMutex);
    return m_numberStatAreaMap;
}

}  // namespace Intelli
}  // namespace Zorvan
