#include "app/business/normal/NormalTaskHandler.h"

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"
#include "app/framework/IntelliRule.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { verdictPresent = 1, verdictFalseAlarm = 3, defaultTrackSeconds = 30 };

// The object's type byte, from the event's object references or else the result's objects.
bool findObjectKind(const CEventRef& event, uint32_t id, uint8_t& kind) {
    const VideoAnalyseEvent* e = event.getEvent();
    if (e != nullptr && e->objects != nullptr)
        for (uint32_t i = 0; i < e->objNumOfEvent; ++i)
            if (e->objects[i] != nullptr && e->objects[i]->id == id) {
                kind = e->objects[i]->kind;
                return true;
            }
    const VideoAnalysePacket* r = event.getAnalyseResult();
    if (r != nullptr && r->objects != nullptr)
        for (uint32_t i = 0; i < r->objectNum; ++i)
            if (r->objects[i].id == id) {
                kind = r->objects[i].kind;
                return true;
            }
    return false;
}

int unknownObjectType() {
    int i = getIndex(sg_cfgObjectType, "Unknown");
    return i >= 0 ? sg_cfgObjectType[i].value : 0;
}

}  // namespace

CNormalTaskHandler::CNormalTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap,
                                       int ruleType)
    : IIntelliHandler(owner, cap, ruleType) {}

IIntelliHandler* CNormalTaskHandler::create(IIntelliComponent* owner, CRuleCapSetting* cap,
                                            int ruleType) {
    return new CNormalTaskHandler(owner, cap, ruleType);
}

void CNormalTaskHandler::release(IIntelliHandler* handler) {
    delete handler;
}

void CNormalTaskHandler::doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) {
    const VideoAnalyseEvent* e = event.getEvent();
    if (e == nullptr) return;
    Json::Value* data = jsonMakeMember(doc, "Data");
    if (data == nullptr || !(data->isObject() || data->isNull())) return;
    if (const VideoAnalyseEventExtra* extra = e->extra) {
        if ((extra->verdict & verdictPresent) != 0) {
            unsigned state = extra->verdict >> 1;
            unsigned written = state < 3 ? state + 1 : 0;
            (*data)["LLM"]["State"] = written;
            // A false alarm withdraws its warning; the real-time path leaves that to the second.
            if (written == verdictFalseAlarm && !realTime)
                CWarnEventNotifier::instance()->delWarn(doc);
        }
        if (m_cap != nullptr && m_cap->test(ruleCapEventId) && extra->eventId != 0)
            (*data)["_ALGEventID_"] = extra->eventId;
    }
    (*data)["Attribute"] = static_cast<int>(e->attribute);
}

void CNormalTaskHandler::afterBusiness(const CEventRef& event, bool realTime, Json::Value& doc,
                                       Json::Value& extra) {
    if (!realTime || !doc.isObject() || !doc["Data"].isObject()) return;
    Json::Value& data = doc["Data"];
    Json::Value box, rects;
    uint32_t objectId = 0;
    bool haveRects = false;
    if (data.isMember("Object") && !jsonMember(data["Object"], "BoundingBox").isNull()) {
        Json::Value& object = data["Object"];
        box = object["BoundingBox"];
        objectId = jsonUInt(jsonMember(object, "ObjectID"));
        if (object.isMember("Rects")) {
            rects = object["Rects"];
            haveRects = true;
        }
        object.removeMember("Rects");
    } else if (data.isMember("Objects") &&
               !jsonMember(jsonElement(data["Objects"], 0), "BoundingBox").isNull()) {
        Json::Value& objects = data["Objects"];
        box = objects[0]["BoundingBox"];
        objectId = jsonUInt(jsonMember(objects[0], "ObjectID"));
        if (objects[0].isMember("Rects")) {
            rects = objects[0]["Rects"];
            haveRects = true;
        }
        for (Json::Value& object : objects)
            if (object.isObject()) object.removeMember("Rects");
    } else {
        APP_WARN("Object BoundingBox null not track\n");
        return;
    }

    const Json::Value& cfg = m_rule != nullptr ? m_rule->getConfig() : Json::Value::nullSingleton();
    if (!jsonBool(jsonMember(cfg, "TrackEnable"))) {
        APP_WARN("get ruleConfig error\n");
        return;
    }
    uint8_t kind;
    if (findObjectKind(event, objectId, kind))
        extra["trackObj"]["Type"] =
            m_rule->hasObjectTypeFilter() ? static_cast<int>(kind) : unknownObjectType();
    Json::Value& track = extra["trackObj"];
    track["BoundingBox"] = box;
    const Json::Value& duration = jsonMember(jsonMember(cfg, "Config"), "TrackDuration");
    track["trackTime"] = duration.isNull() ? static_cast<unsigned>(defaultTrackSeconds)
                                           : jsonUInt(duration, defaultTrackSeconds);
    track["staticTime"] = 0;
    extra["ruleName"] = m_rule->getRuleName();
    extra["ruleType"] = jsonText(jsonMember(cfg, "Type"));
    extra["hiddenRuleFrame"] = true;
    extra["pauseAnalyse"] = true;
    if (haveRects && !rects.isNull()) track["Rects"] = rects;
    APP_DEBUG("extra info:%s\n", jsonStyled(extra).c_str());
}

}  // namespace Intelli
}  // namespace Zorvan
