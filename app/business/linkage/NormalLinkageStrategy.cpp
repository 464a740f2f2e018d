// Follows one target of the master channel with the slave, one track at a time. onIntelliData
// sorts the packets: a supported event starts a track, and frames of a linked target go to
// continueTrack, which sends follow-up commands or hands over to a relay at the picture edge.
// m_trackStatus goes from idle to running, perhaps to relay, and back; the target's record lives
// in m_mainSubInfoMap. The track timer limits the track, the relay timer ends a relay no longer
// reported as running, and the idle timer holds off new tracks after the platform reports an end.
#define KV_SOURCE_NAME "Src/business/zvopLinkage/linkageStrategy/NormalLinkageStrategy"

#include "app/business/linkage/NormalLinkageStrategy.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/analyser/AnalyserCommon.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"
#include "app/framework/IntelliComponent.h"
#include "shared/base/Guard.h"
#include "shared/base/Packet.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

namespace {

using AppIntelli::IntelliBlock;
using AppIntelli::LocateCommand;
using AppIntelli::TrackResult;

// Frames without the target a track survives.
enum { lostFramesMax = 10 };
// A box closer to the picture edge than this (1024 grid) counts as leaving the picture.
enum { edgeMargin = 19 };

// The output is always terminated, because the buffer is cleared and at most size - 1 characters
// are copied; size must be at least 1. A text of 30 characters leaves 21 in a 22-byte uuid.
void copyText(char* out, size_t size, const std::string& text, size_t maxChars) {
    std::memset(out, 0, size);
    std::strncpy(out, text.c_str(), std::min(maxChars, size - 1));
}

bool hasTrackingEvent(const VideoAnalysePacket* result) {
    return result != nullptr && result->events != nullptr && result->eventNum > 0 &&
           result->events[0].attribute == ANLS_EVENT_ATTR_LINKED;
}

}  // namespace

CNormalLinkageStrategy::CNormalLinkageStrategy(int mainChannel, int sceneType)
    : ILinkageStrategy(mainChannel, sceneType),
      m_trackStatus(trackIdle),
      m_trackTimer("TrackTimer"),
      m_trackIdleTimer("TrackIdleTimer"),
      m_trackOutTimer("TrackOutTimer"),
      m_disappearRelayTrackEnable(false) {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::CNormalLinkageStrategy enter\n");
    initSupportRules();
    m_intelliAppAdapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) {
        APP_WARN("appwarn m_intelliAppAdapter is null\n");
    } else {
        openTrackInstance();
        APP_DEBUG("appdebug3 interTrackAttach\n");
        // The this pointer comes back as owner in zvopInterTrackOnResult, so the destructor has to
        // detach before the object goes.
        m_intelliAppAdapter->interTrackAttach(&CNormalLinkageStrategy::zvopInterTrackOnResult, this,
                                              m_sceneType);
    }
    Json::Value group;
    CAppDefinition::instance()->getValue("MasterSlaveGroup", group);
    const Json::Value& scenes =
        jsonMember(jsonElement(jsonMember(group, "GroupInfo"), 0), "LinkageScene");
    // The conditional yields a copy that the loop keeps alive, so a missing or malformed list
    // gives no rounds. The first scene of class Normal decides, and a SupportRelayTrack that is
    // not a boolean counts as false.
    for (const Json::Value& scene : scenes.isArray() ? scenes : Json::Value(Json::arrayValue)) {
        const Json::Value& cls = jsonMember(scene, "Class");
        if (!cls.isString() || cls.asString() != "Normal") continue;
        const Json::Value& relay = jsonMember(scene, "SupportRelayTrack");
        m_disappearRelayTrackEnable = relay.isBool() && relay.asBool();
        break;
    }
}

CNormalLinkageStrategy::~CNormalLinkageStrategy() {
    // Results and timers reach this object no more before it goes.
    if (m_intelliAppAdapter) {
        // Detaching comes first because a result can start the idle and relay timers again. The
        // session is closed last because the timer callbacks send commands through the adapter.
        m_intelliAppAdapter->interTrackDetach(&CNormalLinkageStrategy::zvopInterTrackOnResult,
                                              m_sceneType);
    }
    m_trackTimer.stopAndWait();
    m_trackIdleTimer.stopAndWait();
    m_trackOutTimer.stopAndWait();
    if (m_intelliAppAdapter) closeTrackInstance();
}

bool CNormalLinkageStrategy::openTrackInstance() {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::openTrackInstance, type: %d\n", m_sceneType);
    if (m_intelliAppAdapter) {
        AppIntelli::TrackOpenRecord record{};
        record.size = sizeof(record);
        m_intelliAppAdapter->interTrackOpen(&record, m_sceneType);
    }
    return true;
}

bool CNormalLinkageStrategy::closeTrackInstance() {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::closeTrackInstance\n");
    if (m_intelliAppAdapter) m_intelliAppAdapter->interTrackClose(m_sceneType);
    return true;
}

void CNormalLinkageStrategy::initSupportRules() {
    // Codes are matched exactly. The smart-motion codes form a set of their own because
    // getTargetObj reads their events by other key names.
    m_supportRules = {"CrossFenceDetection", "LeftDetection", "TakenAwayDetection",
                      "ParkingDetection",    "StayDetection", "WanderDetection",
                      "RioterDetection",     "MoveDetection", "CrossRegionDetection",
                      "CrossLineDetection",  "HumanTrait",    "AnimalDetection"};
    m_supportSmdRules = {"SmartMotionHuman", "SmartMotionVehicle"};
}

void CNormalLinkageStrategy::setGroupInfoCaps(const Json::Value& group) {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::setGroupCaps groupInfo:%s\n",
              jsonStyled(group).c_str());
    m_groupInfo = group;
    updateTrackObjTypes(group);
}

// Only the group's first linkage scene counts. Names unknown to sg_cfgObjectType are skipped, and
// a set left empty admits every object type.
void CNormalLinkageStrategy::updateTrackObjTypes(const Json::Value& group) {
    m_trackObjTypes.clear();
    const Json::Value& types =
        jsonMember(jsonElement(jsonMember(group, "LinkageScene"), 0), "TrackObjectTypes");
    if (!types.isArray()) return;
    for (const Json::Value& name : types) {
        if (!name.isString()) continue;
        const int index = getIndex(sg_cfgObjectType, name.asCString());
        if (index < 0) continue;
        APP_DEBUG("appdebug3 cfgVideoAnalyseObjectType[%d].value:%d\n", index,
                  sg_cfgObjectType[index].value);
        m_trackObjTypes.insert(sg_cfgObjectType[index].value);
    }
}

bool CNormalLinkageStrategy::isTrackObjType(int type) {
    return m_trackObjTypes.empty() || m_trackObjTypes.count(type) > 0;
}

void CNormalLinkageStrategy::onIntelliData(const Json::Value& data, Memory::CPacket* packet) {
    const Json::Value& trackType = jsonMember(data, "TrackType");
    if (trackType.isString() && trackType.asString() == "Locate") {
        TrackTargetInfo target{};
        if (getTargetObj(data, target)) {
            APP_DEBUG("appdebug1 one track LOCATE targetObj:%u\n", target.objectId);
            // A one-shot locate leaves m_trackStatus and the target record alone, so it neither
            // starts nor ends a track, and the checks of startNewTrack do not apply to it.
            oneLocatePro(AppIntelli::locateActionLocate, target);
        } else {
            APP_WARN("appwarn one track LOCATE fail result:%s\n", jsonStyled(data).c_str());
        }
        return;
    }
    const VideoAnalysePacket* result = linkageResultOf(packet);
    if (result == nullptr || result->events == nullptr || result->eventNum == 0) {
        APP_WARN("appwarn data or data->events is null\n");
        return;
    }
    // The attribute of the first event routes the whole packet, and other attributes are ignored.
    // A linked frame brings the objects that continueTrack searches, while a new track is built
    // from the JSON data alone.
    const uint8_t kind = result->events[0].attribute;
    if (kind == ANLS_EVENT_ATTR_LINKED)
        continueTrack(data, packet);
    else if (kind == ANLS_EVENT_ATTR_NORMAL)
        startNewTrack(data);
}

bool CNormalLinkageStrategy::getTargetObj(const Json::Value& data, TrackTargetInfo& target) {
    APP_DEBUG("appdebug3 updateTrackLinkObjectId called!\n");
    const Json::Value* event = nullptr;
    std::string code;
    const Json::Value& list = jsonMember(data, "EventList");
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        const std::string c = jsonText(jsonMember(list[i], "Code"));
        if (isSupportRule(c) || isSupportSmdRule(c)) {
            event = &list[i];
            code = c;
            break;
        }
    }
    if (event == nullptr) {
        APP_ERROR("apperror targetEvent is null!\n");
        return false;
    }

    target = TrackTargetInfo{};
    const Json::Value& eventData = jsonMember(*event, "Data");
    Json::Value object;
    std::string typeName;
    uint32_t id = 0;
    Json::Value box;
    const Json::Value& objects = jsonMember(eventData, "Objects");
    // An event carries either an Objects list, of which the first entry is taken, or a single
    // Object. Smart motion may instead carry a lower-case object list, where the type follows from
    // the event code.
    if (objects.isArray() || jsonHas(eventData, "Object")) {
        object = objects.isArray() ? jsonElement(objects, 0) : jsonMember(eventData, "Object");
        typeName = jsonText(jsonMember(object, "ObjectType"));
        id = jsonUInt(jsonMember(object, "ObjectID"));
        box = jsonMember(object, "BoundingBox");
    } else if (jsonHas(eventData, "object") &&
               (code == "SmartMotionHuman" || code == "SmartMotionVehicle")) {
        const bool human = code == "SmartMotionHuman";
        // human has to be worked out first, because code is replaced here by the common rule name.
        // Its rule type, 186, is what allowPriorityNewTarget compares.
        code = "SmartMotionDetection";
        typeName = human ? "Human" : "Vehicle";
        const Json::Value& first = jsonElement(jsonMember(eventData, "object"), 0);
        box = jsonMember(first, "Rect");
        const Json::Value& objectId = jsonMember(first, human ? "HumamID" : "VehicleID");
        id = jsonUInt(objectId);
    }

    const int typeIndex = getIndex(sg_cfgObjectType, typeName.c_str());
    if (typeIndex < 0) {
        APP_ERROR("getTrackTargetId, get objectType failed! targetEvent:%s\n",
                  jsonStyled(*event).c_str());
        return false;
    }
    target.objectId = id;
    target.objectType = sg_cfgObjectType[typeIndex].value;
    const Json::Value& uuid = jsonMember(object, "SerialUUID");
    if (uuid.isString()) copyText(target.uuid, sizeof target.uuid, uuid.asString(), 21);
    // Event boxes are on the 8192 grid and commands on the 1024 grid, so 4096 becomes 512. A box
    // with fewer than four values leaves the rectangle at zero.
    if (box.isArray() && box.size() > 3)
        for (Json::ArrayIndex i = 0; i < 4; ++i) target.rect[i] = toLinkageGrid(jsonInt64(box[i]));
    target.trackType = 0;
    target.state = 1;
    const int ruleType = getAlgRuleTypeByName(code.c_str());
    target.ruleType = ruleType < 0 ? 0 : ruleType;

    // The locus: the recent rectangles of the first supported event of the analysis result.
    const Json::Value& events = jsonMember(jsonMember(data, "AppResult"), "AnalyseEvents");
    // The search ends at the first supported event whether or not it has a locus, so a later event
    // never supplies one.
    for (Json::ArrayIndex i = 0; events.isArray() && i < events.size(); ++i) {
        const std::string c = jsonText(jsonMember(events[i], "Code"));
        if (!isSupportRule(c) && !isSupportSmdRule(c)) continue;
        const Json::Value& locus = jsonMember(jsonMember(events[i], "Data"), "Object");
        if (!locus.isNull()) {
            target.fps = static_cast<uint16_t>(jsonUInt(jsonMember(locus, "Fps")));
            unsigned rectsNum = jsonUInt(jsonMember(locus, "RectsNum"));
            const Json::Value& rects = jsonMember(locus, "Rects");
            const unsigned given = rects.isArray() ? rects.size() : 0;
            if (rectsNum > trackRectsMax || given > trackRectsMax)
                APP_WARN("appwarn track locus of %u rectangles (%u given) cut to %d\n", rectsNum,
                         given, static_cast<int>(trackRectsMax));
            // The bound keeps the copy inside the array: 120 reported and 120 given become 100 and
            // the first 100 entries. These coordinates are copied as they come, without the
            // division by 8 used for the box.
            target.rectsNum = static_cast<uint16_t>(std::min<unsigned>(rectsNum, trackRectsMax));
            for (unsigned r = 0; r < given && r < trackRectsMax; ++r)
                for (Json::ArrayIndex k = 0; k < 4; ++k)
                    target.rects[r][k] = jsonInt(jsonElement(rects[r], k));
        }
        break;
    }
    APP_DEBUG("appdebug3 getTargetObj id:%u ruleType:%d (%d %d) (%d %d)\n", target.objectId,
              target.ruleType, target.rect[0], target.rect[1], target.rect[2], target.rect[3]);
    return true;
}

bool CNormalLinkageStrategy::startNewTrack(const Json::Value& data) {
    TrackTargetInfo target{};
    if (!getTargetObj(data, target)) {
        APP_WARN("appwarn getTargetObj fail\n");
        return false;
    }
    if (m_trackStatus != trackIdle) {
        // A refused target is not a failure: the event is dropped, the current track goes on and
        // the result is true.
        if (!allowPriorityNewTarget(target)) return true;
        // stop also cancels the idle timer; if it were running, the check below would drop the new
        // target.
        stop();
    }
    {
        // Each guard ends with its block, so this mutex is free again when startTrackTimer locks
        // it further down.
        Infra::CGuard guard(m_trackTimerMutex);
        if (m_trackTimer.isStarted()) {
            APP_WARN("appwarn m_trackTimer is started\n");
            return true;
        }
    }
    {
        Infra::CGuard guard(m_idleTimerMutex);
        if (m_trackIdleTimer.isStarted()) {
            APP_WARN("appwarn m_trackIdleTimer is started\n");
            return true;
        }
    }
    if (!isTrackObjType(target.objectType)) {
        APP_WARN("appwarn filter tracking target %d(%d)\n", static_cast<int>(target.objectId),
                 target.objectType);
        return false;
    }
    // The record is written before the status becomes running, because continueTrack looks it up
    // as soon as it sees that state. After a failed command the record stays, but continueTrack
    // does not use it while the status is idle.
    updateSubTrackObject(target);
    if (!sendTrackAction(trackActionStart, target)) {
        APP_WARN("appwarn one track start id:%u fail\n", target.objectId);
        return false;
    }
    m_trackStatus = trackRunning;
    updateLastTrackTime();
    APP_DEBUG("appdebug3 one track start id:%u,min[%d],max[%u]\n", target.objectId,
              static_cast<int>(m_autoTrackTimeMin.load()), m_autoTrackTimeMax.load());
    // With times of 10 and 60, step 2 runs for 10 s and step 3 for the remaining 50 s. Without a
    // minimum, step 3 runs for the whole maximum. With both at 0 no timer starts, and the track
    // has to end by other means.
    if (m_autoTrackTimeMin != 0)
        startTrackTimer(2);
    else if (m_autoTrackTimeMax != 0)
        startTrackTimer(3);
    return true;
}

// Ranks a new target against the current one. Smart motion is the weakest: an event of another
// rule type replaces it at once, even with priority switched off, and smart motion never replaces
// another rule type. In the remaining cases a different object has to pass the base test of switch
// and minimum duration.
bool CNormalLinkageStrategy::allowPriorityNewTarget(const TrackTargetInfo& target) {
    std::shared_ptr<MainSubLinkageInfo> info = getMainSubLinkageInfo(m_subChannel);
    if (!info) {
        APP_DEBUG("appdebug3 %s[%d] allowed, curTrackInfo is null\n", "allowPriorityNewTarget",
                  __LINE__);
        return true;
    }
    if (info->ruleType != target.ruleType) {
        if (info->ruleType == smartMotionRuleType) {
            APP_DEBUG("appdebug3 %s[%d] allowed, curTrackInfo is SMD, id[%d], new track id[%d]\n",
                      "allowPriorityNewTarget", __LINE__, static_cast<int>(info->objectId),
                      static_cast<int>(target.objectId));
            return true;
        }
        if (target.ruleType == smartMotionRuleType) {
            APP_DEBUG("appdebug3 %s[%d] not allowed, newTarget is SMD, id[%d], cur track id[%d]\n",
                      "allowPriorityNewTarget", __LINE__, static_cast<int>(target.objectId),
                      static_cast<int>(info->objectId));
            return false;
        }
    }
    // Events of the tracked object that get this far must not restart its own track.
    if (info->objectId == target.objectId) {
        APP_DEBUG("appdebug3 %s[%d] not allowed, objectId[%d] same\n", "allowPriorityNewTarget",
                  __LINE__, static_cast<int>(target.objectId));
        return false;
    }
    return ILinkageStrategy::allowPriorityNewTarget();
}

// Handles one frame of a running track. A false result means that the frame could not be used;
// ending the track still gives true. Frames during a relay leave at the first test, so a relay is
// ended from elsewhere: by timers, platform results, a stop or a configuration change.
bool CNormalLinkageStrategy::continueTrack(const Json::Value&, Memory::CPacket* packet) {
    if (m_trackStatus != trackRunning) return false;
    const VideoAnalysePacket* result = linkageResultOf(packet);
    if (!hasTrackingEvent(result)) {
        APP_WARN("appwarn data or data->events is null\n");
        return false;
    }
    std::shared_ptr<MainSubLinkageInfo> info = getMainSubLinkageInfo(m_subChannel);
    if (!info) {
        APP_WARN("appwarn linkageInfo get fail\n");
        return false;
    }

    const VideoAnalyseObject* found = nullptr;
    // A cleared record has status 0 and object id 0; the status test keeps it from matching an
    // object whose id is 0.
    for (uint32_t i = 0; info->status != 0 && result->objects != nullptr && i < result->objectNum;
         ++i) {
        if (result->objects[i].id == info->objectId) {
            found = &result->objects[i];
            break;
        }
    }
    const bool seen = found != nullptr;
    // An object marked as removed is still listed in the frame but counts like a missing one.
    if (found == nullptr || found->released == objectActionRemove) ++info->lostCount;

    bool forceRelay = false;
    // A count of 10 still passes and 11 ends the track. Until then a frame without the target
    // changes nothing but the count, whereas an object reported as disappeared ends the track at
    // once.
    bool endTrack = info->lostCount > lostFramesMax;
    if (!endTrack) {
        if (found == nullptr) return true;
        endTrack = found->released == objectActionDisappear;
    }
    if (endTrack) {
        // A relay needs this frame's object for its type, so a target that is not in the frame is
        // stopped instead. Past this block found is never null: the frames without it have
        // returned above or return in the else branch.
        if (m_disappearRelayTrackEnable && m_relayTrackEnable && seen) {
            APP_INFO("m_disappearRelayTrackEnable is true\n");
            info->lostCount = 0;
            forceRelay = true;
        } else {
            TrackTargetInfo target{};
            // The stop command repeats the last stored box and the uuid, so it has to be filled
            // before the record is cleared.
            target.objectId = info->objectId;
            target.rect[0] = info->refEntry.left;
            target.rect[1] = info->refEntry.top;
            target.rect[2] = info->refEntry.right;
            target.rect[3] = info->refEntry.bottom;
            copyText(target.uuid, sizeof target.uuid, info->uuid, 21);
            const bool sent = sendTrackAction(trackActionStop, target);
            APP_DEBUG("appdebug3 one track disappear end:%d id:%u\n", sent ? 1 : 0,
                      target.objectId);
            *info = MainSubLinkageInfo{};
            stopTrackTimer();
            m_trackStatus = trackIdle;
            return true;
        }
    }

    // found is the target of this frame.
    TrackTargetInfo target{};
    target.objectId = found->id;
    target.rect[0] = found->x1;
    target.rect[1] = found->y1;
    target.rect[2] = found->x2;
    target.rect[3] = found->y2;
    target.objectType = found->kind;
    copyText(target.uuid, sizeof target.uuid, info->uuid, 21);

    // A left or top coordinate of 19 already counts as leaving and 20 as inside. On the far sides
    // 1004 is inside (1024 - 1004 = 20) and 1005 is not. One failing side is enough.
    const bool inside = target.rect[0] > edgeMargin && target.rect[1] > edgeMargin &&
                        1024 - target.rect[2] > edgeMargin && 1024 - target.rect[3] > edgeMargin;
    // manualTrack knows only the object id, so the start command waits for the first frame that
    // gives the object's box and type. Resetting trackType makes this happen once; from the next
    // frame the target is followed like an automatic one.
    if (info->trackType == 1) {
        APP_DEBUG("appdebug3 one track start trackTypeManual\n");
        info->trackType = 0;
        sendTrackAction(trackActionStart, target);
    } else if (!m_relayTrackEnable || (!forceRelay && inside)) {
        // A target that has stood still too long ends the track here. stop sets the status to
        // idle, and the test that follows keeps a continue command from being sent after the stop
        // command.
        if (processTargetBySpeed(found->id, found->moving, info)) stop();
        if (m_trackStatus == trackRunning) {
            APP_DEBUG(
                "appdebug3 one track continue id:%u (%d %d) (%d %d), "
                "targetObj.objectType = %d\n",
                target.objectId, target.rect[0], target.rect[1], target.rect[2], target.rect[3],
                target.objectType);
            // The stored box is what the stop command uses if the target is lost later.
            info->status = 2;
            info->refEntry.left = target.rect[0];
            info->refEntry.top = target.rect[1];
            info->refEntry.right = target.rect[2];
            info->refEntry.bottom = target.rect[3];
            if (!sendTrackAction(trackActionContinue, target))
                APP_WARN("appwarn one track continue id:%u fail\n", target.objectId);
        }
    } else if (m_trackStatus != trackRelay) {
        APP_DEBUG(
            "appdebug3 is not relay tracking, relay track command, "
            "targetObj.objectType = %d\n",
            target.objectType);
        // Types other than 1, 2 and 17 are not handed over. They take the same path as a failed
        // relay command: stop, cleared record, idle.
        const bool relayable =
            target.objectType == 1 || target.objectType == 2 || target.objectType == 17;
        if (relayable && oneRelayTrack(true, target)) {
            // From here on continueTrack ignores frames, and the relay timer ends the relay if the
            // platform stops reporting it as running. A track timer already started keeps running,
            // so the maximum track time covers the relay too.
            m_trackStatus = trackRelay;
            startTrackOutTimer();
            APP_DEBUG("appdebug3 one track startRelayTrack id:%u type:%d\n", target.objectId,
                      target.objectType);
        } else {
            sendTrackAction(trackActionStop, target);
            *info = MainSubLinkageInfo{};
            stopTrackTimer();
            m_trackStatus = trackIdle;
            APP_WARN(
                "appwarn one track edge end id:%u startRelayTrack fail,"
                "targetObj.objectType = %d\n",
                target.objectId, target.objectType);
        }
    }
    return true;
}

// Returns true once the target has stood still for at least 10 s of wall-clock time. The first
// still frame only sets stillSince, and a movement clears it. For a target still since second 100,
// the frame at 109 gives 9 and the track goes on; the frame at 110 gives 10 and ends it.
bool CNormalLinkageStrategy::processTargetBySpeed(uint32_t objectId, int moving,
                                                  const std::shared_ptr<MainSubLinkageInfo>& info) {
    if (!info) {
        APP_WARN("appwarn linkageInfo get fail\n");
        return false;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (moving != 0) {
        info->stillSince = 0;
        return false;
    }
    if (info->stillSince == 0) {
        APP_INFO("appinfo targetId(%llu) speed is 0, start time is %d\n",
                 static_cast<unsigned long long>(objectId), static_cast<int>(now));
        info->stillSince = now;
        return false;
    }
    if (now - info->stillSince > 9) {
        APP_INFO(
            "appinfo is need stop targetId(%llu) speed is 0, start time is %llu, current "
            "time is %d\n",
            static_cast<unsigned long long>(objectId),
            static_cast<unsigned long long>(info->stillSince), static_cast<int>(now));
        info->stillSince = 0;
        return true;
    }
    return false;
}

bool CNormalLinkageStrategy::sendTrackAction(int action, const TrackTargetInfo& target) {
    if (!m_intelliAppAdapter) return false;
    Json::Value objectDetect(Json::objectValue);
    objectDetect["Type"] = static_cast<int>(linkageSceneObjectDetect);
    // param refers into objectDetect, which is copied when it is appended further down, so its
    // fields have to be set before that.
    Json::Value& param = objectDetect["Param"]["ObjectDetect"];
    param["Enable"] = 1;
    param["Uuid"] = std::string(target.uuid, strnlen(target.uuid, sizeof target.uuid));
    param["Confidence"] = 75;
    param["Type"] = linkageObjectTypeText(target.objectType);

    Json::Value command(Json::objectValue);
    command["Action"] = action;
    command["Id"] = target.objectId;
    Json::Value rect(Json::arrayValue);
    for (int v : target.rect) rect.append(v);
    command["Rect"] = rect;
    command["SrcChn"] = m_mainChannel;
    command["DstChn"] = m_subChannel;
    command["ScreenRatio"] = m_expectRatio.load();
    command["IdleTime"] = m_trackIdleTime.load();
    command["MinTrackTime"] = m_autoTrackTimeMin.load();
    // The command's maximum is the minimum as well: the track timer ends a track at the maximum.
    command["MaxTrackTime"] = m_autoTrackTimeMin.load();
    Json::Value intellis(Json::arrayValue);
    // With relay enabled, a start carries two blocks, the relay one first and switched off;
    // oneRelayTrack switches the relay on later. Other commands carry the detection block alone.
    if (m_relayTrackEnable && action == trackActionStart) {
        Json::Value relay(Json::objectValue);
        relay["Type"] = static_cast<int>(linkageSceneRelayTrack);
        relay["Param"]["Relay"]["Enable"] = 0;
        intellis.append(relay);
    }
    intellis.append(objectDetect);
    command["IntelliNum"] = static_cast<int>(intellis.size());
    command["Intellis"] = intellis;
    Json::Value locus(Json::objectValue);
    // Only a start built from event data can have a locus. The other callers pass a target that
    // was zeroed first, which gives an empty list.
    locus["Fps"] = target.fps;
    locus["RectsNum"] = target.rectsNum;
    Json::Value rects(Json::arrayValue);
    for (unsigned i = 0; i < target.rectsNum && i < trackRectsMax; ++i) {
        Json::Value r(Json::arrayValue);
        for (int v : target.rects[i]) r.append(v);
        rects.append(r);
    }
    locus["Rects"] = rects;
    command["LocusInfo"] = locus;
    return m_intelliAppAdapter->interTrackAction(command, m_sceneType);
}

bool CNormalLinkageStrategy::oneLocatePro(int action, const TrackTargetInfo& target) {
    APP_INFO("appinfo CNormalLinkageStrategy::oneLocatePro!\n");
    if (!m_intelliAppAdapter) return false;
    LocateCommand command;
    // No timer is started here for the locate; its duration is given only by the minimum track
    // time in the command.
    fillLocateCommand(command, action, target.objectId, target.rect, locateTimesMinimum);
    return m_intelliAppAdapter->interTrackLocate(&command, m_sceneType);
}

bool CNormalLinkageStrategy::oneRelayTrack(bool enable, const TrackTargetInfo& target) {
    APP_INFO("appinfo CNormalLinkageStrategy::oneRelayTrack! isEnable:%d\n", enable ? 1 : 0);
    if (!m_intelliAppAdapter) return false;
    IntelliBlock block{};
    block.size = sizeof(block);
    block.function = AppIntelli::intelliBlockRelayTrack;
    block.enable = enable ? 1 : 0;
    copyText(block.objectType, sizeof block.objectType, linkageObjectTypeText(target.objectType),
             31);
    LocateCommand command;
    // Ending a relay uses the same record with the end action and a disabled block. No rectangle
    // is passed, so it stays at zero.
    fillLocateCommand(command,
                      enable ? AppIntelli::locateActionStartRelay : AppIntelli::locateActionEnd,
                      target.objectId, nullptr, locateTimesMinMax);
    command.blockCount = 1;
    // The block is a local variable, so this pointer is valid only until the function returns.
    command.blocks = &block;
    APP_INFO("appinfo oneRelayTrack type:%s\n", block.objectType);
    return m_intelliAppAdapter->interTrackLocate(&command, m_sceneType);
}

void CNormalLinkageStrategy::updateSubTrackObject(const TrackTargetInfo& target) {
    APP_DEBUG("appdebug3 --- start updateSubTrackObject\n");
    Infra::CGuard guard(m_infoMutex);
    // For a new channel the map first adds an empty pointer, which is filled before the lock is
    // released, so no reader finds a null record. Later targets reuse the record, and a pointer
    // already held by continueTrack then shows the new target.
    std::shared_ptr<MainSubLinkageInfo>& info = m_mainSubInfoMap[m_subChannel];
    if (!info) {
        info = std::make_shared<MainSubLinkageInfo>();
        info->sceneType = m_sceneType;
    }
    APP_INFO("appinfo updateSubTrackObject objectID:%u m_subChannel:%d\n", target.objectId,
             m_subChannel);
    info->objectId = target.objectId;
    info->objectType = target.objectType;
    info->trackType = target.trackType;
    info->status = target.state;
    info->ruleType = target.ruleType;
    copyText(info->uuid, sizeof info->uuid,
             std::string(target.uuid, strnlen(target.uuid, sizeof target.uuid)), 21);
}

// The shared pointer keeps the record alive after the mutex is released. It is empty until the
// first target has been stored.
std::shared_ptr<MainSubLinkageInfo> CNormalLinkageStrategy::getMainSubLinkageInfo(int subChannel) {
    Infra::CGuard guard(m_infoMutex);
    auto it = m_mainSubInfoMap.find(subChannel);
    if (it == m_mainSubInfoMap.end()) {
        APP_WARN("appwarn getLinkageSubrChannel failed! channel:%d\n", subChannel);
        return std::shared_ptr<MainSubLinkageInfo>();
    }
    return it->second;
}

// Copies the fields under the lock, but neither box nor uuid. The callers pass a zeroed target, so
// their commands carry a zero rectangle and an empty uuid.
bool CNormalLinkageStrategy::getCurTrackInfo(TrackTargetInfo& target) {
    Infra::CGuard guard(m_infoMutex);
    auto it = m_mainSubInfoMap.find(m_subChannel);
    if (it == m_mainSubInfoMap.end()) return false;
    const MainSubLinkageInfo& info = *it->second;
    target.objectId = info.objectId;
    target.objectType = info.objectType;
    target.trackType = info.trackType;
    target.state = info.status;
    target.ruleType = info.ruleType;
    return true;
}

// Ends the activity on the platform according to the status and leaves the timers to the caller.
void CNormalLinkageStrategy::stopCurTrack() {
    APP_DEBUG("appdebug2 stopCurTrack!\n");
    TrackTargetInfo target{};
    if (m_trackStatus == trackRelay) {
        APP_DEBUG("appdebug2 stop relay track!\n");
        if (getCurTrackInfo(target)) {
            // When the end command fails the status stays at relay, so a later stop can send it
            // again.
            if (!oneRelayTrack(false, target)) {
                APP_INFO("appinfo relay track stop fail!\n");
                return;
            }
            Infra::CThread::sleep(100);
        }
    } else if (m_trackStatus == trackRunning) {
        APP_DEBUG("appdebug2 stop track!\n");
        if (getCurTrackInfo(target)) sendTrackAction(trackActionStop, target);
    }
    m_trackStatus = trackIdle;
}

bool CNormalLinkageStrategy::stop() {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::stop\n");
    stopCurTrack();
    stopTrackTimer();
    stopTrackOutTimer();
    stopTrackIdleTimer();
    return true;
}

// Sends no start command itself; it stores a record marked as manual and leaves the start to
// continueTrack. The channel argument is ignored, since the strategy drives its one slave channel.
bool CNormalLinkageStrategy::manualTrack(int, uint32_t objectId) {
    APP_DEBUG("appdebug3 CNormalLinkageStrategy::manualTrack objectID:%u\n", objectId);
    stopCurTrack();
    stopTrackTimer();
    stopTrackOutTimer();
    stopTrackIdleTimer();
    TrackTargetInfo target{};
    target.objectId = objectId;
    target.trackType = 1;
    target.state = 1;
    updateSubTrackObject(target);
    m_trackStatus = trackRunning;
    if (m_autoTrackTimeMin != 0) startTrackTimer(2);
    APP_DEBUG("appdebug3 one track manualTrack start id:%u\n", objectId);
    return true;
}

void CNormalLinkageStrategy::onActiveChanged() {
    // The base calls this on every configuration, so a strategy that is still active must leave
    // its track alone.
    if (!m_active) stopCurTrack();
}

void CNormalLinkageStrategy::onRelayTrackEnableChanged() {
    // The base has already stored the new switch here. Only a relay in progress is affected, and
    // its status becomes idle even if the end command fails.
    if (m_relayTrackEnable || m_trackStatus != trackRelay) return;
    TrackTargetInfo target{};
    if (getCurTrackInfo(target)) oneRelayTrack(false, target);
    m_trackStatus = trackIdle;
}

// ---- timers: each start fires once (every callback stops its own timer first) -----------

void CNormalLinkageStrategy::startTrackTimer(int step) {
    // Step 2 is the minimum phase and step 3 the rest up to the maximum. A timer already running
    // keeps its step, so a caller that wants the next one has to stop it first.
    Infra::CGuard guard(m_trackTimerMutex);
    const bool started = m_trackTimer.isStarted();
    APP_INFO("appinfo --- startTrackTimer: step[%d] isStart[%d]!\n", step, started ? 1 : 0);
    if (started) return;
    // Both are read once, so that the comparison and the unsigned subtraction see the same values
    // even if the configuration changes meanwhile.
    const unsigned minimum = m_autoTrackTimeMin, maximum = m_autoTrackTimeMax;
    if (step == 2) {
        m_trackTimer.start(Infra::CTimer::Proc(&CNormalLinkageStrategy::onTrackStepMinTimer, this),
                           linkageDelayMs(minimum), 1000, 0, 60000);
    } else if (step == 3) {
        // A maximum below the minimum ends the track as soon as the minimum is over.
        const unsigned rest = maximum > minimum ? maximum - minimum : 0;
        m_trackTimer.start(Infra::CTimer::Proc(&CNormalLinkageStrategy::onTrackStepMaxTimer, this),
                           linkageDelayMs(rest), 1000, 0, 60000);
    }
}

void CNormalLinkageStrategy::onTrackStepMinTimer(unsigned long) {
    APP_INFO("appinfo --- onTrackStepMinTimer!\n");
    // The timer has to be stopped first, because startTrackTimer refuses a started one. A track
    // that ended in the meantime gets no second phase.
    stopTrackTimer();
    if (m_trackStatus == trackRunning || m_trackStatus == trackRelay) startTrackTimer(3);
}

void CNormalLinkageStrategy::onTrackStepMaxTimer(unsigned long) {
    APP_INFO("appinfo --- onTrackStepMaxTimer!\n");
    stopCurTrack();
    stopTrackTimer();
    // The maximum may fall into a relay; its timer, left running, would later send another end
    // command.
    stopTrackOutTimer();
}

void CNormalLinkageStrategy::stopTrackTimer() {
    Infra::CGuard guard(m_trackTimerMutex);
    if (m_trackTimer.isStarted()) m_trackTimer.stop(false);
}

void CNormalLinkageStrategy::startTrackOutTimer() {
    APP_INFO("appinfo startTrackOutTimer!\n");
    // Restarting moves the deadline: a running report 10 s into the relay puts it at 25 s.
    if (m_trackOutTimer.isStarted()) m_trackOutTimer.stop(false);
    m_trackOutTimer.start(Infra::CTimer::Proc(&CNormalLinkageStrategy::onRelayTrackOutTimer, this),
                          15000, 1000, 0, 60000);
}

void CNormalLinkageStrategy::onRelayTrackOutTimer(unsigned long) {
    APP_INFO("appinfo CNormalLinkageStrategy::onRelayTrackOutTimer\n");
    stopTrackOutTimer();
    TrackTargetInfo target{};
    // No report renewed the timer for 15 s. The end command is sent once, and the status becomes
    // idle whatever its result.
    if (getCurTrackInfo(target)) oneRelayTrack(false, target);
    m_trackStatus = trackIdle;
}

void CNormalLinkageStrategy::stopTrackOutTimer() {
    if (m_trackOutTimer.isStarted()) m_trackOutTimer.stop(false);
}

void CNormalLinkageStrategy::startTrackIdleTimer(unsigned seconds) {
    Infra::CGuard guard(m_idleTimerMutex);
    APP_INFO("appinfo --- startTrackIdleTimer!\n");
    if (m_trackIdleTimer.isStarted()) m_trackIdleTimer.stop(false);
    m_trackIdleTimer.start(Infra::CTimer::Proc(&CNormalLinkageStrategy::onTrackIdleTimer, this),
                           linkageDelayMs(seconds), 1000, 0, 60000);
}

void CNormalLinkageStrategy::onTrackIdleTimer(unsigned long) {
    APP_INFO("appinfo --- onTrackIdleTimer!\n");
    // The timer only marks the pause: once it counts as stopped, startNewTrack accepts events
    // again.
    Infra::CGuard guard(m_idleTimerMutex);
    if (m_trackIdleTimer.isStarted()) m_trackIdleTimer.stop(false);
}

void CNormalLinkageStrategy::stopTrackIdleTimer() {
    Infra::CGuard guard(m_idleTimerMutex);
    if (m_trackIdleTimer.isStarted()) m_trackIdleTimer.stop(false);
}

bool CNormalLinkageStrategy::isTrackTimerStarted() {
    Infra::CGuard guard(m_trackTimerMutex);
    return m_trackTimer.isStarted();
}

bool CNormalLinkageStrategy::isTrackIdleTimerStarted() {
    Infra::CGuard guard(m_idleTimerMutex);
    return m_trackIdleTimer.isStarted();
}

// ---- track results (the platform's thread) -------------------------------------------------

int CNormalLinkageStrategy::zvopInterTrackOnResult(void* handler, const TrackResult* result,
                                                   void* owner) {
    APP_DEBUG("appdebug3 zvopInterTrackOnResult handler:%p priv:%p id:%d state:%d\n", handler,
              owner, result != nullptr ? static_cast<int>(result->objectId) : -1,
              result != nullptr ? result->state : -1);
    if (owner == nullptr) {
        APP_DEBUG("appdebug3 pNormalLinkageStrategy is null\n");
        return 0;
    }
    static_cast<CNormalLinkageStrategy*>(owner)->onTrackStatusResult(handler, result);
    return 0;
}

// Used when the platform itself has reported the end, so no command is sent. The idle timer is
// left alone, because the handler of trackStateEnd has just started it.
void CNormalLinkageStrategy::resetTrack() {
    m_trackStatus = trackIdle;
    stopTrackTimer();
    stopTrackOutTimer();
}

void CNormalLinkageStrategy::onTrackStatusResult(void*, const TrackResult* result) {
    if (result == nullptr) return;
    APP_DEBUG("appdebug3 onTrackStatusResult id:%u state:%u, abnormalReason: %d\n",
              result->objectId, static_cast<unsigned>(result->state), result->abnormalReason);
    switch (result->state) {
        case AppIntelli::trackStateRunning:
            if (m_trackStatus == trackRelay) startTrackOutTimer();
            break;
        case AppIntelli::trackStateRelayEnd:
            // The end of a relay starts no idle pause, unlike the end of a track below.
            if (m_trackStatus == trackRelay) resetTrack();
            break;
        case AppIntelli::trackStateEnd:
            // The pause starts before the status becomes idle; in the other order an event on the
            // analysis thread could start a track in between. Reason 1 uses the unlock time, with
            // a negative setting taken as 0, and other reasons use the idle time.
            startTrackIdleTimer(
                result->abnormalReason == 1
                    ? static_cast<unsigned>(std::max(0, m_trackLocateUnlockTime.load()))
                    : m_trackIdleTime.load());
            if (m_trackStatus != trackIdle) resetTrack();
            break;
        default:
            break;
    }
}

}  // namespace Intelli
}  // namespace Zorvan
