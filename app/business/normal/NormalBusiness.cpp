/*
 * Turns the analyser's result documents, rule updates and a client's tracking request into camera
 * tracking and linkage. Non-real-time documents go to the linkage strategy of their scene; a
 * real-time one may start a patrol linkage and after that a track of the first object the product
 * allows. The constructor loads the product's tables, and the later decisions only read them. A
 * handler on the relay calls back into this object, so the destructor takes it away again. Both
 * ways into tracking stop the analysis only after the tracker has taken the target.
 */
#include "app/business/normal/NormalBusiness.h"

#include <limits>

#include "app/analyser/FrameworkLog.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/linkage/ZvopTrack.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/ValueTables.h"
#include "app/framework/AnalyserAdapter.h"
#include "app/framework/IntelliManager.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kTrackerService = "devIntelliTracker";
const char* const kTrackMethod = "trackObject";

// The value starts as JSON null, so a setting for which nothing is written reads as absent in the
// member lookups of the constructor.
Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

// The box of a request: four integers on the 0..8191 grid with x1 < x2 and y1 < y2.
bool validBox(const Json::Value& box) {
    if (!box.isArray() || box.size() != 4) return false;
    // The integer tests stand before asInt, because JsonCpp fails on a value it cannot convert.
    // 8191 passes, 8192 and -1 do not.
    for (const Json::Value& v : box)
        if (!v.isIntegral() || !v.isInt() || v.asInt() < 0 || v.asInt() > 8191) return false;
    // Equal edges are refused too: [100, 200, 300, 400] passes, while [300, 200, 300, 400] has no
    // width.
    return box[0].asInt() < box[2].asInt() && box[1].asInt() < box[3].asInt();
}

// A time of the request: absent (0) or an integer that fits 32 bits unsigned.
bool validTime(const Json::Value& v, uint32_t& out) {
    // Zeroed before the tests, so an absent or refused time leaves 0 behind.
    out = 0;
    if (v.isNull()) return true;
    // 4294967295 still passes; -1, 4294967296 and 1.5 are refused.
    if (!v.isIntegral() || !v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

// The request's target read into `request`; "" when it can be tracked, else why not, naming the
// first member that is missing or wrong, for the client that sent it.
std::string readTrackRequest(const Json::Value& params, TrackObjectRequest& request) {
    const Json::Value& object = jsonMember(params, "object");
    if (!object.isObject())
        return std::string(object.isNull() ? "\"object\" is missing" : "\"object\" is no object") +
               ": the request is {\"object\": {\"BoundingBox\": [x1, y1, x2, y2]}}, with "
               "\"TrackTimeOut\" and \"StaticTimeOut\" optional";
    // The box is stored before it is checked, so a refused request can be partly filled;
    // trackObject uses it only when the returned text is empty.
    request.boundingBox = jsonMember(object, "BoundingBox");
    if (request.boundingBox.isNull())
        return "\"object\".\"BoundingBox\" is missing: it is [x1, y1, x2, y2] on 0..8191";
    if (!validBox(request.boundingBox))
        return "\"object\".\"BoundingBox\" " + jsonCompact(request.boundingBox) +
               " is not [x1, y1, x2, y2] of integers on 0..8191 with x1 < x2 and y1 < y2";
    // Each row ties a member name to the field it fills. The rows are checked in this order, so
    // with both times wrong the message names "TrackTimeOut".
    const struct {
        const char* name;
        uint32_t* out;
    } times[] = {{"TrackTimeOut", &request.trackTimeOut},
                 {"StaticTimeOut", &request.staticTimeOut}};
    for (const auto& t : times)
        if (!validTime(jsonMember(object, t.name), *t.out))
            return std::string("\"object\".\"") + t.name + "\" " +
                   jsonCompact(jsonMember(object, t.name)) +
                   " is not a whole number of 0..4294967295";
    return "";
}

}  // namespace

CNormalBusiness::CNormalBusiness(int channel, const std::string& sceneTypeName)
    : CIntelliBasicBusiness(channel, sceneTypeName),
      m_linkageMgr(nullptr),
      m_trackRegistered(false) {
    m_supportWarnEvent.assign(getVideoChannelNum(), false);
    APP_INFO("CNormalBusiness enter\n");
    m_linkageMgr = CZvopLinkageMgr::instance();

    const Json::Value normal = productItem("Normal");
    for (const std::string& name : jsonMemberNames(normal)) {
        const Json::Value& types = jsonMember(jsonMember(normal, name), "TrackObjectTypes");
        if (!types.isArray()) continue;
        // The entry is made as soon as the list exists. A rule type whose list is empty or holds
        // only unknown names therefore allows no object type, while one without a list has no
        // entry and allows all of them in isTrackType.
        std::set<int>& allowed = m_trackObjectTypes[name];
        for (const Json::Value& type : types) {
            if (!type.isString()) continue;
            int i = getIndex(sg_cfgObjectType, type.asCString());
            if (i < 0) continue;
            APP_DEBUG("appdebug3 CNormalBusiness cfgVideoAnalyseObjectType[%d].value:%d\n", i,
                      sg_cfgObjectType[i].value);
            allowed.insert(sg_cfgObjectType[i].value);
        }
    }

    const Json::Value multi = productItem("NormalMulti");
    // The array index is the channel number. Surplus entries are ignored and channels without an
    // entry keep false: with two channels and three entries, entry 2 is not read.
    if (multi.isArray())
        for (Json::ArrayIndex i = 0; i < multi.size() && i < m_supportWarnEvent.size(); ++i) {
            const Json::Value& warn =
                jsonMember(jsonMember(multi[i], "LLM"), "SupportWarnEventNotify");
            if (warn.isBool()) m_supportWarnEvent[i] = warn.asBool();
        }

    m_relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    // The handler holds a bare `this` and must not outlive the object. m_trackRegistered remembers
    // whether this business owns the registration, which the destructor needs to know.
    if (m_relay) {
        APP_INFO("appinfo devIntelliTracker setFunctionProc\n");
        // One business of the process serves the method; the others find it taken.
        m_trackRegistered = m_relay->setFunctionProc(
            kTrackerService, kTrackMethod,
            [this](int ch, const std::string&, const std::string&, const Json::Value& params,
                   const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
                bool ok = trackObject(ch, params);
                reply["result"] = ok;
                return ok;
            });
        if (!m_trackRegistered)
            APP_WARN("appwarn devIntelliTracker.trackObject is served by another business\n");
    }
}

CNormalBusiness::~CNormalBusiness() {
    if (m_relay) {
        APP_INFO("appinfo devIntelliTracker clearFunction\n");
        // Only the business whose registration succeeded removes the handler; otherwise the end of
        // one channel's business would take the method away from the one that serves it.
        if (m_trackRegistered) m_relay->removeFunctionProc(kTrackerService, kTrackMethod);
    }
    m_trackObjectTypes.clear();
}

void CNormalBusiness::stop() {
    APP_DEBUG("appdebug3 CNormalBusiness::stop\n");
    CIntelliBasicBusiness::stop();
    if (m_linkageMgr != nullptr)
        m_linkageMgr->stopLinkageStrategy(static_cast<int>(m_channel), m_sceneTypeName);
}

bool CNormalBusiness::isSupportedSubstatus() {
    return true;
}

// Hands the whole document and its packet to the strategy found by channel and scene code. Without
// an event array, a linkage manager or a strategy, the result is passed over silently.
void CNormalBusiness::onNotRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                                               const Json::Value& doc) {
    if (!jsonMember(doc, "EventList").isArray() || m_linkageMgr == nullptr) return;
    if (ILinkageStrategy* strategy = m_linkageMgr->getLinkageStrategy(channel, sceneCode))
        m_linkageMgr->dispatchIntelliData(strategy, doc, &packet);
}

// Only the first event of the list decides about control mask, patrol and warning state; the
// object to track comes from the document's "ExtraInfo" instead.
void CNormalBusiness::onRealTimeAnalyseData(int channel, int, Memory::CPacket&,
                                            const Json::Value& doc) {
    const Json::Value& events = jsonMember(doc, "EventList");
    if (!events.isArray()) return;
    const Json::Value& first = jsonElement(events, 0);
    const Json::Value& mask = jsonMember(first, "CtrlMask");
    // A mask other than 0 ends the handling before patrol and tracking. A missing or non-integer
    // mask does not block anything.
    if (mask.isIntegral() && jsonInt64(mask) != 0) return;

    const Json::Value& data = jsonMember(first, "Data");
    const Json::Value& ruleId = jsonMember(data, "RuleID");
    // Patrol comes before the warning-state check below, so a result whose tracking is ignored can
    // still start a patrol linkage.
    if (data.isObject() && ruleId.isIntegral() && ruleId.isUInt()) {
        CZvopPatrol* patrol =
            channel >= 0 ? CZvopPatrol::instance(static_cast<unsigned>(channel)) : nullptr;
        if (patrol == nullptr)
            APP_DEBUG("appdebug3 CZvopPatrol::instance return NULL!\n");
        else if (patrol->isPatrolEnabled())
            patrol->startPatrolLinkage(static_cast<uint16_t>(ruleId.asUInt()), m_adapter, this);
    }

    const Json::Value& state = jsonMember(jsonMember(data, "LLM"), "State");
    // On a channel with warning notification, "State" 2 or 3 suppresses tracking; any other value,
    // or none, lets it go on. The channel is compared with the size before it is used as an index.
    if (m_channel < m_supportWarnEvent.size() && m_supportWarnEvent[m_channel] &&
        state.isIntegral() && (jsonInt64(state) == 2 || jsonInt64(state) == 3)) {
        APP_WARN("track is ignore!\n");
        return;
    }
    trackFromExtraInfo(channel, jsonMember(doc, "ExtraInfo"));
}

// Open by default: no table at all, an empty rule type or an unlisted one allows every object
// type. A listed rule type allows just its set, so with only the value 1 in it, type 1 is tracked
// and type 2 is not.
bool CNormalBusiness::isTrackType(const std::string& ruleType, int objectType) const {
    if (m_trackObjectTypes.empty() || ruleType.empty()) return true;
    auto it = m_trackObjectTypes.find(ruleType);
    if (it == m_trackObjectTypes.end()) return true;
    return it->second.count(objectType) != 0;
}

void CNormalBusiness::trackFromExtraInfo(int channel, const Json::Value& extraInfo) {
    if (!extraInfo.isArray()) return;
    const Json::Value* candidate = nullptr;
    for (const Json::Value& element : extraInfo) {
        const Json::Value& target = jsonMember(element, "trackObj");
        if (target.isNull()) continue;
        const Json::Value& type = jsonMember(target, "Type");
        std::string ruleType = jsonMember(element, "ruleType").isString()
                                   ? jsonMember(element, "ruleType").asString()
                                   : std::string();
        if (type.isIntegral() && type.isInt() && isTrackType(ruleType, type.asInt())) {
            // The first allowed element wins and ends the search. If its target then has no
            // "BoundingBox", nothing is tracked, even when a later element has one.
            candidate = &element;
            break;
        }
    }
    if (candidate == nullptr) return;
    const Json::Value& target = jsonMember(*candidate, "trackObj");
    if (jsonMember(target, "BoundingBox").isNull()) return;
    APP_DEBUG("start to track!\n");
    std::shared_ptr<CZvopTrack> tracker = CZvopTrack::instance(channel);
    if (!tracker || !tracker->trackTarget(target)) return;
    // The analysis runs on during the track unless "pauseAnalyse" is true. "hiddenRuleFrame" has
    // an effect only together with it, because this return comes first.
    if (!jsonBool(jsonMember(*candidate, "pauseAnalyse"))) return;
    m_adapter->unsafeStop();
    if (jsonBool(jsonMember(*candidate, "hiddenRuleFrame"))) {
        APP_DEBUG("tracking, stop ruleFrame\n");
        if (m_broker != nullptr) m_broker->stopRuleFrame(Json::Value());
    }
}

void CNormalBusiness::onRuleUpdate(const Json::Value& rules) {
    APP_DEBUG("appdebug3 CNormalBusiness::onRuleUpdate rule:%s\n", jsonStyled(rules).c_str());
    if (rules.isNull() && m_linkageMgr != nullptr)
        m_linkageMgr->stopLinkageStrategy(static_cast<int>(m_channel), m_sceneTypeName);
    CZvopPatrol* patrol = CZvopPatrol::instance(m_channel);
    if (patrol == nullptr) {
        APP_DEBUG("appdebug3 CZvopPatrol::instance return NULL!\n");
        return;
    }
    // The running patrol linkage is stopped before the new rules are loaded, so it does not run on
    // across the change. Null rules take this path too, after the linkage strategy was stopped
    // above.
    patrol->stopPatrolLinkage();
    patrol->initPatrolConfig(rules);
}

// Any client of the relay may call this: the request is checked whole before anything moves or
// stops.
bool CNormalBusiness::trackObject(int channel, const Json::Value& params) {
    APP_DEBUG("appdebug1 trackObject param:%s\n", jsonStyled(params).c_str());
    TrackObjectRequest request;
    const std::string refused = readTrackRequest(params, request);
    if (!refused.empty()) {
        APP_WARN("appwarn trackObject refused: %s\n", refused.c_str());
        return false;
    }
    // The sign is tested before the cast, so the comparison sees a true index: with four channels,
    // 0 to 3 pass.
    if (channel < 0 || static_cast<unsigned>(channel) >= getVideoChannelNum()) {
        APP_WARN("appwarn trackObject refused: no video channel %d\n", channel);
        return false;
    }
    // The request names no object type and isTrackType is not asked: the client's box is tracked
    // whatever it contains.
    request.objectType = 0;
    std::shared_ptr<CZvopTrack> tracker = CZvopTrack::instance(channel);
    if (!tracker || !tracker->trackTarget(request)) {
        APP_WARN("appwarn trackTarget fail\n");
        return false;
    }
    // Reached only once the tracker has accepted the box, so a failed request leaves analysis and
    // rule frames as they were. There is no "pauseAnalyse" choice here, unlike on the result path.
    m_adapter->unsafeStop();
    APP_DEBUG("appdebug1 tracking, stop ruleFrame\n");
    if (m_broker != nullptr) m_broker->stopRuleFrame(Json::Value());
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
