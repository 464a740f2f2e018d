// The road of an analysis result through the scene: split by event attribute, event documents
// from the rules' task handlers, notifications, frame events and raw real-time data for the
// platform, the business's callbacks, and on the non-real-time path the snapshot hand-off.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliEventNotifier.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/RecordServices.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool isLinked(const VideoAnalyseEvent& e) {
    return e.attribute == ANLS_EVENT_ATTR_LINKED;
}
bool isAnalysis(const VideoAnalyseEvent& e) {
    return e.attribute == 0 || e.attribute == 2;
}

// A large-model re-judgement that found the first alarm wrong.
bool isMisreport(const Json::Value& doc) {
    static const Json::Path path("Data.LLM.State");
    return jsonInt(path.resolve(doc, Json::Value(0))) == 3;
}

void appendWithPreset(Json::Value& eventList, Json::Value&& doc, bool hasPreset, int preset) {
    Json::Value& added = eventList.append(std::move(doc));
    if (!hasPreset) return;
    if (Json::Value* member = jsonMakeMember(added, "PtzPresetId")) *member = preset;
}

}  // namespace

void IIntelliScene::handlePacket(const VideoAnalysePacket* result, bool realTime, int) {
    if (m_sceneCallBack != nullptr && m_sceneCallBack->dropPacket()) return;
    if (result == nullptr) return;
    if (realTime) {
        onRealTimePacket(result);
        sendRealTimeData(result);
    }
    std::vector<AnalyseResultItem> items;
    if (!splitResult(result, items)) return;
    Json::Value extraList(Json::arrayValue);
    for (const AnalyseResultItem& item : items) {
        const VideoAnalysePacket& r = item.result;
        if (r.eventNum == 0 && !isSupportSceneCap(sceneCapNoEventsHandled)) break;
        if (realTime && r.eventNum != 0 && r.events != nullptr && isLinked(r.events[0])) break;
        if (realTime && !isRealTimeEnabled()) break;
        handleItem(item, extraList, realTime);
    }
}

void IIntelliScene::handleItem(const AnalyseResultItem& item, Json::Value& extraList,
                               bool realTime) {
    CallbackDocs docs;
    Json::Value notifyList, frameDoc, eventList;
    proccessEventPacket(&item, eventList, docs, extraList, realTime);
    if (eventList.empty()) return;
    splitNotifyEvents(eventList, notifyList, frameDoc);
    if (realTime || !isRealTimeEnabled()) {
        onFrameEvents(frameDoc);
        if (!frameDoc.isNull()) sendFrameEvents(frameDoc);
        if (!notifyList.isNull())
            notifyEvent(notifyList,
                        m_cfgRulesEffective ? *m_cfgRulesEffective : Json::Value::nullSingleton());
    }
    callbackToBusiness(&item, docs, extraList, realTime);
    if (!realTime) callbackProc(&item, docs);
}

bool IIntelliScene::splitResult(const VideoAnalysePacket* result,
                                std::vector<AnalyseResultItem>& items) {
    if (result == nullptr) return false;
    // A count without its records reads as a result without events.
    if (result->eventNum == 0 || result->events == nullptr) {
        AnalyseResultItem item{0, *result};
        item.result.eventNum = 0;
        items.push_back(item);
        return true;
    }
    uint32_t analysis = 0, linked = 0;
    for (uint32_t i = 0; i < result->eventNum; ++i) {
        if (isAnalysis(result->events[i])) ++analysis;
        if (isLinked(result->events[i])) ++linked;
    }
    // The producer lists the analysis events first; one linked event is handled per result.
    if (analysis != 0) {
        AnalyseResultItem item{1, *result};
        item.result.eventNum = analysis;
        items.push_back(item);
    }
    if (linked != 0) {
        AnalyseResultItem item{2, *result};
        item.result.eventNum = 1;
        item.result.events = result->events + analysis;
        items.push_back(item);
    }
    return true;
}

void IIntelliScene::proccessEventPacket(const AnalyseResultItem* item, Json::Value& eventList,
                                        CallbackDocs& docs, Json::Value& extraList, bool realTime) {
    std::shared_ptr<Json::Value> doc = std::make_shared<Json::Value>();
    const VideoAnalysePacket& r = item->result;
    for (uint32_t i = 0; i < r.eventNum && r.events != nullptr; ++i) {
        const VideoAnalyseEvent& record = r.events[i];
        CEventRef ref(&record, &r);
        auto found = m_handlers.find(record.ruleId);
        if (found == m_handlers.end() || found->second == nullptr) {
            Infra::logLibName(Infra::logLevelWarn, "IntelliApp", "not find handler\n");
            continue;
        }
        Json::Value eventDoc, extraDoc;
        found->second->handleEvent(ref, realTime, eventDoc, extraDoc);

        if (eventDoc.isArray()) {
            for (const Json::Value& element : eventDoc)
                if (isMisreport(element)) APP_WARN("event misreport!\n");
        } else if (isMisreport(eventDoc)) {
            APP_WARN("event misreport!\n");
            continue;
        }
        if (!extraDoc.isNull()) extraList.append(extraDoc);

        int preset = 0;
        const bool hasPreset = getEventPreset(record.ruleId, preset);
        appendEvents(eventList, std::move(eventDoc), hasPreset, preset);
    }
    if (eventList.isArray())
        for (const Json::Value& event : eventList) (*doc)["AnalyseEvents"].append(event);
    docs.push_back(doc);
}

bool IIntelliScene::getEventPreset(uint16_t ruleId, int& preset) {
    IIntelliRule* rule = getRule(ruleId);
    if (rule == nullptr) {
        APP_WARN("appwarn can't find the IntelliRule.\n");
        return false;
    }
    const Json::Value& id = jsonMember(rule->getConfig(), "PtzPresetId");
    if (!id.isIntegral() || !id.isInt()) return false;
    preset = id.asInt();
    return true;
}

void IIntelliScene::appendEvents(Json::Value& eventList, Json::Value&& doc, bool hasPreset,
                                 int preset) {
    if (doc.isArray()) {
        for (Json::Value& element : doc)
            appendWithPreset(eventList, std::move(element), hasPreset, preset);
    } else {
        appendWithPreset(eventList, std::move(doc), hasPreset, preset);
    }
}

void IIntelliScene::splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                                      Json::Value& frameDoc) {
    if (!eventList.isArray()) return;
    for (const Json::Value& event : eventList) {
        if (jsonHas(event, "CtrlMask") && (jsonUInt(jsonMember(event, "CtrlMask")) & 1u) != 0)
            continue;
        const Json::Value& data = jsonMember(event, "Data");
        if (!jsonHas(data, "RuleId")) continue;
        if (jsonHas(data, "Mark") && jsonUInt(jsonMember(data, "Mark")) == 7) continue;
        const Json::Value& code = jsonMember(event, "Code");
        if (code.isString() &&
            (code.asString() == "SmartMotionHuman" || code.asString() == "SmartMotionVehicle"))
            continue;
        // Read as the 32-bit field it was written from: -1 is the no-rule id.
        uint32_t ruleId = static_cast<uint32_t>(jsonInt64(jsonMember(data, "RuleId")));
        if (ruleId == 0xffffffffu) continue;
        auto found = m_handlers.find(ruleId);
        if (found == m_handlers.end() || found->second == nullptr) continue;
        const CRuleCapSetting* cap = found->second->getRuleCapSetting();
        if (cap == nullptr) continue;
        if (cap->test(ruleCapNotify)) notifyList.append(event);
        if (cap->test(ruleCapFrameEvent)) frameDoc["Event"].append(event);
    }
}

void IIntelliScene::callbackToBusiness(const AnalyseResultItem* item, const CallbackDocs& docs,
                                       const Json::Value& extraList, bool realTime) {
    if (m_sceneCallBack == nullptr) {
        APP_WARN("IIntelliScene sceneCb null\n");
        return;
    }
    for (const std::shared_ptr<Json::Value>& doc : docs) {
        if (!doc) continue;
        if (!jsonHas(*doc, "AnalyseEvents") && !isSupportSceneCap(sceneCapNoEventsHandled))
            continue;
        Json::Value extraDoc;
        Memory::CPacket packet;
        makeCallbackPacket(item, *doc, packet, extraList, extraDoc);
        if (realTime)
            m_sceneCallBack->onRealTimeData(static_cast<int>(m_channel), getSceneType(), packet,
                                            extraDoc);
        else
            m_sceneCallBack->onNotRealTimeData(static_cast<int>(m_channel), getSceneType(), packet,
                                               extraDoc);
    }
}

bool IIntelliScene::makeCallbackPacket(const AnalyseResultItem*, const Json::Value& doc,
                                       Memory::CPacket&, const Json::Value& extraList,
                                       Json::Value& extraDoc) {
    extraDoc["AppResult"] = doc;
    extraDoc["EventList"] = jsonMember(doc, "AnalyseEvents");
    extraDoc["ExtraInfo"] = extraList;
    extraDoc["Result"] = 0;
    return true;
}

bool IIntelliScene::hasEventFrameMgr() {
    if (m_eventFrameMgr) return true;
    if (!m_eventFrameMissingLogged.exchange(true))
        APP_WARN(
            "appwarn IEventFrameMgr is not registered: no real-time data and frame events "
            "for channel %u\n",
            m_channel);
    return false;
}

void IIntelliScene::sendRealTimeData(const VideoAnalysePacket* result) {
    if (!hasEventFrameMgr()) return;
    // The copy lives in a packet of the foundation's pool and goes back to it when the platform
    // lets the buffer go, so a frame costs no allocation of the system's.
    uint32_t length = packetRaw(*result) != nullptr ? packetRawLength(*result) : 0;
    Memory::CPacket copy;
    if (length != 0) {
        copy = Memory::CPacket(length);
        if (copy.valid()) {
            std::memcpy(copy.getBuffer(), packetRaw(*result), length);
        } else {
            APP_WARN("appwarn no packet for %u bytes of real-time data\n", length);
            length = 0;
        }
    }
    Memory::CPacket* held = &copy;
    BPTool::CBinaryData raw(length != 0 ? copy.getBuffer() : nullptr, length,
                            [held](const uint8_t*, size_t) { held->release(); });
    Infra::CGuard guard(m_realTimeMutex);
    m_realTimeDoc["UTC"] = packetUtc(*result);
    m_realTimeDoc["UTCMS"] = static_cast<int>(packetUtcMs(*result));
    m_realTimeDoc["PTS"] = static_cast<Json::UInt64>(packetPts(*result));
    m_eventFrameMgr->realTimeData(m_channel, m_realTimeDoc, raw);
}

int IIntelliScene::sendTrackFrames(const std::list<Memory::CPacket>& pieces) {
    if (pieces.empty() || !hasEventFrameMgr()) return 0;
    int sent = 0;
    for (const Memory::CPacket& frame : pieces) {
        const uint32_t extra = static_cast<uint32_t>(frame.getExtraSize());
        const uint32_t data = static_cast<uint32_t>(frame.getLength());
        const size_t total = size_t{extra} + data + 8;
        uint8_t* block = static_cast<uint8_t*>(std::malloc(total));
        if (block == nullptr) {
            APP_ERROR("apperror no memory for a track frame of %zu bytes\n", total);
            break;
        }
        std::memcpy(block, &extra, 4);
        if (extra != 0) std::memcpy(block + 4, frame.getExtraData(), extra);
        std::memcpy(block + 4 + extra, &data, 4);
        if (data != 0) std::memcpy(block + 8 + extra, frame.getBuffer(), data);
        Json::Value doc(Json::objectValue);
        doc["TrackType"] = "ZvopTrack";
        doc["IntelliFrame"] = "Track";
        // The block goes back to the allocator once the platform lets it go.
        m_eventFrameMgr->insertFrame(
            m_channel, doc, BPTool::CBinaryData(block, total, [](const uint8_t* p, size_t) {
                std::free(const_cast<uint8_t*>(p));
            }));
        ++sent;
    }
    return sent;
}

void IIntelliScene::sendFrameEvents(const Json::Value& frameDoc) {
    if (!hasEventFrameMgr()) return;
    m_eventFrameMgr->frameEvents(m_channel, frameDoc);
}

void IIntelliScene::notifyEvent(const Json::Value& notifyList, const Json::Value& rulesConfig) {
    if (isWarnMode(m_channel)) {
        CWarnEventNotifier::instance()->notifyEvents(static_cast<int>(m_channel), notifyList,
                                                     rulesConfig);
        return;
    }
    AppIntelli::CIntelliEventNotifier* notifier = AppIntelli::CIntelliEventNotifier::instance();
    if (notifier == nullptr) return;
    Json::Value doc(Json::objectValue);
    doc["Event"] = notifyList;
    doc["Rule"] = rulesConfig;
    notifier->sendEvent(m_channel, doc);
}

// ---- snapshot hand-off ----

void IIntelliScene::callbackProc(const AnalyseResultItem* item, const CallbackDocs& docs) {
    std::string sceneType = getSceneTypeName();
    for (const std::shared_ptr<Json::Value>& doc : docs) {
        if (!doc) continue;
        if (!jsonHas(*doc, "AnalyseEvents") && !isSupportSceneCap(sceneCapNoEventsHandled))
            continue;
        const Json::Value& events = jsonMember(*doc, "AnalyseEvents");
        if (!events.isArray()) continue;
        for (const Json::Value& event : events) {
            const Json::Value& data = jsonMember(event, "Data");
            if (jsonHas(data, "Attribute") && jsonInt(jsonMember(data, "Attribute")) == 1) continue;
            std::string ruleType = jsonText(jsonMember(data, "RuleType"));
            IRecordServices* records = recordServices();
            if (records != nullptr &&
                records->isTimelySnapRule(static_cast<int>(m_channel), ruleType))
                ruleType = "TrafficParkingTimelySnap";
            SnapRulePtr rule = CIntelliSnapMgr::instance()->getSnapRule(sceneType, ruleType);
            if (!rule) {
                APP_WARN("appwarn can't get the snap rule %s, %s\n", sceneType.c_str(),
                         ruleType.c_str());
                continue;
            }
            SnapContext context(static_cast<int32_t>(m_channel),
                                jsonInt(jsonMember(event, "PtzPresetId")), sceneType);
            std::shared_ptr<Json::Value> snapDoc;
            SnapDataItems pictures;
            Json::Value notifyList;
            bool ok;
            {
                // One snapshot rule serves the scenes of several channels.
                Infra::CGuard guard(rule->handOverMutex());
                rule->setSceneCallback(static_cast<IConfigData*>(this),
                                       ISnapRule::SceneProc(&IIntelliScene::onEventMark, this));
                ok =
                    rule->getSnapInfo(context, event, snapDoc, pictures, notifyList, &item->result);
            }
            if (ok) {
                if (rule->needSendSnap(event, snapDoc)) {
                    if (m_snapService) {
                        m_snapService->sendSnap(snapDoc ? *snapDoc : Json::Value::nullSingleton(),
                                                pictures);
                    } else if (!m_snapServiceMissingLogged.exchange(true)) {
                        APP_WARN(
                            "appwarn ISnapService is not registered: no snapshots for "
                            "channel %u\n",
                            m_channel);
                    }
                }
                if (!notifyList.isNull()) {
                    Json::Value rules = matchNotifyRules(
                        notifyList,
                        m_cfgRulesEffective ? *m_cfgRulesEffective : Json::Value::nullSingleton());
                    notifyEvent(notifyList, rules);
                }
            }
            int mark = jsonInt(jsonMember(event, "Mark"));
            if (rule->needZoomStay() && mark == 6)
                setZoomStayTime(jsonUInt(jsonMember(data, "ZoomStayTime")));
            if (rule->isMarkWithChannel())
                onEventMark(static_cast<int>(m_channel), mark, 0);
            else
                onEventMarkLocal(mark);
        }
    }
}

Json::Value IIntelliScene::matchNotifyRules(const Json::Value& events, const Json::Value& rules) {
    Json::Value result(Json::arrayValue);
    if (!events.isArray() || !rules.isArray()) return result;
    for (const Json::Value& event : events) {
        const Json::Value& id = jsonMember(jsonMember(event, "Data"), "RuleID");
        // The first rule of the id is the one that raised the event: a later rule of an id
        // taken already is refused and raises none.
        for (const Json::Value& rule : rules) {
            if (!(id == jsonMember(rule, "Id"))) continue;
            Json::Value copy = rule;
            getEventHandler(event, copy);
            result.append(copy);
            break;
        }
    }
    return result;
}

}  // namespace Intelli
}  // namespace Zorvan
