/*
 * Connects the crowd map scene to the program: it registers the scene's parts, turns JSON
 * configuration into binary records for the analysis, and turns results back into event documents.
 * loadCrowdDistriMap() registers the component, which creates scene, module and business and
 * registers rules, calibration and, with the large model, snapshots. The scene and the rules fill
 * records that the pusher hands to the analyser; results return through handlePacket() and
 * proccessEventPacket(). Records are addressed by byte offset and hold bare pointers into members
 * of the scene and its rules, so those members must stay in place while a record is in use.
 */
#include "app/business/crowddistrimap/CrowdDistriMapLine.h"

#include <json/json.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/anls/VideoAnalyse.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/crowddistrimap/CrowdDistriMapSnap.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/statistics/VideoStatisticsService.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SizeFilter.h"
#include "app/dsp/anls_caps.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/framework/UpdateSingleCfg.h"
#include "app/rules/RuleTools.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Guard.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

const char* const g_crowdDistriMapSceneName = "CrowdDistriMap";

namespace {

// The same name registers the calibration class, finds its signal and serves as the key at the
// configuration manager, so the scene and the class have to share it.
const char* const kCalibrate = "CrowdDistriMapCalibrate";

// Copies bytes instead of writing through a cast pointer, which could be misaligned or break the
// aliasing rules. T sets how many bytes are written, so callers name it: put<uint16_t> at 36 fills
// bytes 36 and 37 and stops before the field at 38.
template <class T>
void put(uint8_t* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// T has to be named because it cannot be deduced from the arguments. Nothing is checked here: the
// caller must know that offset plus the size of T lies inside the block.
template <class T>
T get(const uint8_t* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// The staff types of the crowd calibration; a staff without "Type" is "Any".
const Infra::NameValue kStaffTypes[] = {
    {"Horizontal", 0}, {"Vertical", 1}, {"Any", 2}, {"Cross", 3}, {nullptr, 0}};

// The members of a channel's element of the calibration that the scene reads.
std::vector<std::string> calibrationMembers(const std::string& level) {
    // The level is a path below the channel's element: empty for the element itself, "Staffs[]"
    // for one staff. A level not listed has no known members.
    if (level.empty()) return {"Staffs"};
    if (level == "Staffs[]") return {"End", "Length", "Start", "Type"};
    return {};
}

// The staffs of the channel's element of the calibration: a point off the grid, a length that is
// no number or left out ("Lenght"), a type the table does not hold or two ends at one place
// reached the analysis as 0 (a type as "Horizontal"), a staff the user never drew. A member
// nothing reads is named.
void checkStaffs(const Json::Value& calibration, unsigned channel, CValueRefusal& refusal) {
    const std::string element = memberPath(kCalibrate, channel);
    // Unknown members only lead to a warning; this call gets no refusal object, so they cannot
    // stop the configuration.
    warnUnknownMembers(channel, "scene", "scene", calibrationMembers,
                       jsonElement(calibration, channel), std::string(), element);
    const std::string staffsPath = memberPath(element, "Staffs");
    const Json::Value& staffs = jsonMember(jsonElement(calibration, channel), "Staffs");
    // Lengths are held in centimetres, 32 bits unsigned.
    bool drawn = false;
    for (Json::ArrayIndex i = 0; staffs.isArray() && i < staffs.size(); ++i) {
        // UINT32_MAX / 100.0 is 42949672.95, the largest length whose hundredfold still fits into
        // 32 bits.
        checkStaff(staffs[i], UINT32_MAX / 100.0, kStaffTypes, memberPath(staffsPath, i), refusal);
        // One end is enough to count a staff as drawn. The staffs of defaultValue() have a Length
        // and no ends, so the rule of four staffs below is not applied to an untouched
        // calibration.
        drawn = drawn || jsonHas(staffs[i], "Start") || jsonHas(staffs[i], "End");
    }
    if (refusal.refused() || !drawn) return;
    // The analysis takes a drawn calibration of three vertical staffs and one horizontal one
    // only, and refuses any other while the business runs on without it.
    static const char* const kTakes =
        "the crowd map's analysis takes 4 staffs: 3 \"Vertical\" and 1 \"Horizontal\"";
    unsigned vertical = 0;
    Json::Value types(Json::arrayValue);  // what the line names of a list of other staffs
    for (Json::ArrayIndex i = 0; i < staffs.size(); ++i) {
        const std::string typePath = memberPath(memberPath(staffsPath, i), "Type");
        const Json::Value& type = jsonMember(staffs[i], "Type");
        // A missing type otherwise stands for "Any", but a drawn calibration may hold only
        // vertical and horizontal staffs, so here it is refused.
        if (type.isNull()) {
            refusal.refuseMissing(typePath, kTakes);
            return;
        }
        if (type.asString() != "Horizontal" && type.asString() != "Vertical") {
            refusal.refuse(typePath, type,
                           std::string("\"Horizontal\" or \"Vertical\" (") + kTakes + ")");
            return;
        }
        if (type.asString() == "Vertical") ++vertical;
        types.append(type);
    }
    // Other types have already been refused, so four staffs with three vertical ones leave exactly
    // one horizontal. A list of two vertical and one horizontal fails on its size of 3, and four
    // vertical ones fail on the count.
    if (staffs.size() != 4 || vertical != 3)
        refusal.refuse(staffsPath + " (their types)", types,
                       "4 staffs, 3 \"Vertical\" and 1 \"Horizontal\" (what the crowd map's "
                       "analysis takes)");
}

// An entry that is no array, or an empty one, becomes the point (0, 0), so the number of points
// stays equal to the number of configured entries.
AlgPoint pointOf(const Json::Value& p) {
    if (!p.isArray() || p.empty()) return AlgPoint{0, 0};
    return AlgPoint{jsonInt(jsonElement(p, 0)), jsonInt(jsonElement(p, 1))};
}

// "Action", "Name" and the event handler of both crowd rules' events.
void writeHead(const IIntelliRule& rule, Json::Value& doc) {
    doc["Action"] = "Start";
    doc["Data"]["Name"] = rule.getRuleName();
    if (jsonHas(rule.getConfig(), "EventHandler"))
        doc["Paramter"] = rule.getConfig()["EventHandler"];
}

// The review-only mark and the object rectangles of an event.
void writeReviewAndRects(uint8_t review, uint32_t rectCount, const int32_t* rects,
                         Json::Value& data) {
    // Only the value 1 marks the event; any other value adds neither key.
    if (review == 1) {
        data["EventOnlyForReview"] = true;
        data["CtrlMask"] = 1u;
    }
    // The rectangles lie in one flat run of four numbers each, so the rectangle at index 2 takes
    // rects[8] to rects[11]. Without rectangles the document gets no "ObjectRects" key at all.
    if (rectCount == 0 || rects == nullptr) return;
    Json::Value& list = data["ObjectRects"] = Json::Value(Json::arrayValue);
    for (uint32_t i = 0; i < rectCount; ++i) {
        Json::Value& r = list.append(Json::Value(Json::arrayValue));
        for (int k = 0; k < 4; ++k) r.append(rects[4 * i + k]);
    }
}

// The region entries of an event resolved against the rules that own them.
void writeRegionList(const IIntelliRule& rule, const uint8_t* entries, unsigned count,
                     Json::Value& data, const char* who) {
    // Holds the current rules of all channels, copied once before the loop so that the entries are
    // resolved against one state. It stays null when no configuration is found, and the entries
    // then fall back to the event's own rule.
    Json::Value all;
    auto manager = AppIntelli::getExtConfigMgr();
    std::shared_ptr<Json::Value> rules = AppIntelli::getCurrentConfig(manager, "VideoAnalyseRule");
    if (rules) all = *rules;
    Json::Value& list = data["RegionList"] = Json::Value(Json::arrayValue);
    for (unsigned i = 0; i < count; ++i) {
        // An entry is four bytes: region index, rule number and a 16-bit people count. The entry
        // at index 2 starts at byte 8 and has its count at byte 10.
        const uint8_t index = entries[4 * i];
        const uint8_t ruleNumber = entries[4 * i + 1];
        const uint16_t people = get<uint16_t>(entries, 4 * i + 2);
        Json::Value& item = list.append(Json::Value(Json::objectValue));
        item["RegionID"] = index;
        // The event's own rule is the starting point. It is used for rule number 0 and also when
        // no rule of the channel has the wanted Id.
        Json::Value source = rule.getConfig();
        if (ruleNumber != 0) {
            item["RuleID"] = ruleNumber;
            // proccessEventPacket() replaces the analyser's rule positions by configured ids, so
            // the number is compared with "Id" and not used as an index. A rule without an Id
            // reads as -1, which no byte value can match.
            for (const Json::Value& r : jsonElement(all, rule.getChannel()))
                if (jsonInt(jsonMember(r, "Id"), -1) == ruleNumber) {
                    source = r;
                    break;
                }
        }
        // A crowd map rule has a list of regions, from which the index picks one with its own
        // name. Rules of other types have one "DetectRegion", so the name of the rule is used for
        // them.
        if (jsonText(jsonMember(source, "Type")) == g_crowdDistriMapSceneName) {
            const Json::Value& regions =
                jsonMember(jsonMember(source, "Config"), "PeopleStatRegions");
            // The rules read here are the current ones and may have fewer regions than the
            // configuration that produced the event, so the index is checked. Out of range gives a
            // null name and a warning, and the people count is still reported.
            if (regions.isArray() && index < regions.size()) {
                item["Name"] = jsonMember(regions[index], "Name");
                item["DetectRegion"] = jsonMember(regions[index], "Region");
            } else {
                item["Name"] = Json::Value();
                APP_WARN("%s CrowdDistriMap i(%u) ruleId(%d) regionId(%d) out of range\n", who, i,
                         ruleNumber, index);
            }
        } else {
            item["Name"] = jsonMember(source, "Name");
            item["DetectRegion"] = jsonMember(jsonMember(source, "Config"), "DetectRegion");
        }
        item["PeopleNum"] = people;
    }
}

// A new rule is disabled and has no statistics regions. The null "PeopleStatRegions" is read by
// fillDetailRuleStruct() as a list of zero regions.
void fillDefaultCrowdDistriMapRule(Json::Value& doc) {
    doc["Id"] = 0;
    doc["Enable"] = false;
    doc["Name"] = "CrowdDistriMap";
    doc["Type"] = "CrowdDistriMap";
    doc["PtzPresetId"] = 0;
    doc["TrackEnable"] = false;
    doc["Class"] = g_crowdDistriMapSceneName;
    Json::Value& cfg = doc["Config"];
    cfg["GeneralAlarmEnable"] = false;
    cfg["CrowdDensity"] = 4;
    cfg["RegionAlarmEnable"] = false;
    cfg["PeopleStatRegions"] = Json::Value();
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

// No "PersonModeGroup" is set although the mode is "Person", so packetDetailInfo() reports no rank
// until a group is configured.
void fillDefaultCrowdPostureRule(Json::Value& doc) {
    doc["Class"] = g_crowdDistriMapSceneName;
    doc["Id"] = 0;
    doc["Name"] = "CrowdPostureDetection0";
    doc["Enable"] = false;
    doc["Type"] = "CrowdPostureDetection";
    doc["PresetId"] = 0;
    doc["TrackEnable"] = false;
    Json::Value& cfg = doc["Config"];
    cfg["DetectRegion"] = Json::Value(Json::arrayValue);
    // The corners run round the edge of the whole 0 to 8191 grid. The order matters, because
    // exchanging two neighbours would make the polygon cross itself.
    for (auto p : {std::make_pair(0, 0), std::make_pair(0, 8191), std::make_pair(8191, 8191),
                   std::make_pair(8191, 0)}) {
        Json::Value point(Json::arrayValue);
        point.append(p.first);
        point.append(p.second);
        cfg["DetectRegion"].append(point);
    }
    cfg["Sensitivity"] = 5;
    cfg["TriggerMode"] = "Person";
    cfg["ReportInterval"] = 10;
    cfg["MinDuration"] = 10;
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

// Values must rise strictly from above 0. With a limit of 100, the group 20, 50, 80 passes, 20, 20
// fails on the repeated value and 50, 120 fails on the limit. An entry without "CrowdValue" reads
// as 0 and fails, while an empty group passes.
bool risesWithin(const Json::Value& group, int limit) {
    int last = 0;
    for (const Json::Value& e : group) {
        const int v = jsonInt(jsonMember(e, "CrowdValue"));
        if (v <= last || v > limit) return false;
        last = v;
    }
    return true;
}

}  // namespace

// ---- component ----------------------------------------------------------------------------------

CCrowdDistriMapComponent::CCrowdDistriMapComponent(const std::string& name) {
    m_name = name;
}

// The scene is made with new and keeps a pointer to this component. It is given back through
// destroyScene(), which deletes it.
IIntelliScene* CCrowdDistriMapComponent::createScene() {
    return new CCrowdDistriMapScene(this);
}

void CCrowdDistriMapComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CCrowdDistriMapComponent::getSceneTypeName() {
    return m_name;
}

IIntelliModule* CCrowdDistriMapComponent::createModule() {
    return new CCrowdDistriMapModule;
}

AppIntelli::IIntelliBusinessPrototype* CCrowdDistriMapComponent::createBusiness(int channel) {
    return new CCrowdDistriMapBusiness(channel, m_name);
}

void CCrowdDistriMapComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapNoEventsHandled, true);
    cap.set(sceneCapCalibrateArea, true);
    cap.set(sceneCapVideoFormat, true);
}

// True as soon as any channel offers the crowd map scene with snapshot mode 2. Missing channels, a
// missing manager or a manager without the capability function give false, and a channel that does
// not answer is skipped. initInternal() and regSnapRules() both ask here, so the rule capabilities
// and the snapshot registration follow the same test.
bool CCrowdDistriMapComponent::needSnap() {
    const int channels = Platform::videoChannelCount();
    if (channels <= 0) return false;
    VideoAnalyseManager* manager = nullptr;
    if (getVideoAnalyseManager(&manager) != 0 || manager == nullptr ||
        manager->getChannelCaps == nullptr) {
        APP_WARN("appwarn cann't obtain VideoAnalyseManager*!!!\n");
        return false;
    }
    for (int ch = 0; ch < channels; ++ch) {
        VideoAnalyseCaps caps{};
        if (manager->getChannelCaps(static_cast<uint32_t>(ch), &caps) != 0 ||
            caps.scenes == nullptr)
            continue;
        for (unsigned j = 0; j < caps.sceneCnt; ++j) {
            APP_DEBUG(
                "appdebug3 videoChanCap->supportedScenes[j].type:%d, supportSnapModeMask:%d\n",
                caps.scenes[j].scene, caps.scenes[j].snapMode);
            if (caps.scenes[j].scene == crowdDistriMapSceneType && caps.scenes[j].snapMode == 2)
                return true;
        }
    }
    return false;
}

void CCrowdDistriMapComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, true);
    // Decided before either rule is registered, because the same capability set is passed to both:
    // where snapshots are made, notify is switched off again for the map rule and the posture rule
    // alike.
    if (needSnap()) {
        APP_DEBUG("appdebug3 CCrowdDistriMapComponent::initInternal is LargeModel\n");
        cap.set(ruleCapNotify, false);
    }
    // A posture rule whose groups do not rise within their bounds is refused with its reason.
    registerRule(crowdDistriRuleType, cap, nullptr);
    registerRule(crowdPostureRuleType, cap,
                 &CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig);
}

void CCrowdDistriMapComponent::regRules() {
    // The names given here are the "Type" values that the default documents of the two rules
    // carry, so a renamed type has to be changed in both places.
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("CrowdDistriMap", &CCrowdDistriMapRule::create, nullptr,
                     &CCrowdDistriMapRule::getDefaultConfig);
    manager->regRule("CrowdPostureDetection", &CCrowdPostureDetectionRule::create, nullptr,
                     &CCrowdPostureDetectionRule::getDefaultConfig);
}

void CCrowdDistriMapComponent::regSnapRules() {
    // Only the large model makes snapshots.
    if (!needSnap()) return;
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    // One snapshot rule serves both rule types: it is registered under "CrowdDistriMap", and then
    // each of the two types is mapped to that name.
    snaps->registerSnapRule(g_crowdDistriMapSceneName, "CrowdDistriMap",
                            std::make_shared<CCrowdDistriMapSnapRule>("CrowdDistriMap"));
    snaps->mappingSnapRule(g_crowdDistriMapSceneName, "CrowdDistriMap", "CrowdDistriMap");
    snaps->mappingSnapRule(g_crowdDistriMapSceneName, "CrowdPostureDetection", "CrowdDistriMap");
}

void CCrowdDistriMapComponent::regExtConfigs() {
    registerNorShareCfg(kCalibrate, &CCrowdDistriMapCalibrate::create);
}

// Both groups are judged whatever "TriggerMode" says, so a bad "PercentModeGroup" also refuses a
// rule that counts persons. The bounds are five entries per group, 100 for percentages and 5000
// for persons.
bool CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig(const Json::Value& rule) {
    APP_DEBUG("appdebug3 CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig enter!\n");
    const Json::Value& cfg = jsonMember(rule, "Config");
    const Json::Value& percent = jsonMember(cfg, "PercentModeGroup");
    const Json::Value& person = jsonMember(cfg, "PersonModeGroup");
    if (!percent.isArray() && !person.isArray()) return true;
    if (percent.size() > 5 || person.size() > 5) {
        APP_ERROR(
            "CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig err: PercentModeGroup or "
            "PersonModeGroup "
            "size is invalid!\n");
        return false;
    }
    // Leaving out both groups was accepted above, but a list that is present and empty is not
    // enough: a rule with only "PersonModeGroup": [] is refused here.
    if (percent.empty() && person.empty()) return false;
    if (!risesWithin(percent, 100)) {
        APP_ERROR(
            "CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig crowd percent is invalid\n");
        return false;
    }
    if (!risesWithin(person, 5000)) {
        APP_ERROR(
            "CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig crowd person sum is invalid\n");
        return false;
    }
    return true;
}

// Switches off the general alarm of crowd map rules that have no statistics region, writing
// straight into the caller's document. The result is true in all cases, so it does not tell
// whether something changed.
bool CCrowdDistriMapComponent::adjustRuleConfig(int index, void*, Json::Value& rules) {
    APP_DEBUG("appdebug3 CCrowdDistriMapComponent::adjustRuleConfig enter!\n");
    // Only the channel's own rules are read: a channel the configuration does not hold is not
    // added to it, and no other channel's rules stand in for it.
    if (!rules.isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= rules.size())
        return true;
    Json::Value* channel = &rules[static_cast<Json::ArrayIndex>(index)];
    if (!channel->isArray()) return true;
    bool changed = false;
    for (Json::Value& rule : *channel) {
        if (jsonText(jsonMember(rule, "Type")) != "CrowdDistriMap") continue;
        const Json::Value& cfg = jsonMember(rule, "Config");
        if (!jsonMember(cfg, "PeopleStatRegions").empty() ||
            !jsonBool(jsonMember(cfg, "GeneralAlarmEnable")))
            continue;
        APP_DEBUG(
            "appdebug3 CCrowdDistriMapComponent::adjustRuleConfig GeneralAlarmEnable is true, it`s "
            "need to change!\n");
        // cfg is a read-only view of the same rule, so the change is made through the rule itself.
        rule["Config"]["GeneralAlarmEnable"] = false;
        changed = true;
    }
    if (changed)
        APP_DEBUG(
            "appdebug3 CCrowdDistriMapComponent::adjustRuleConfig set the config to sys is "
            "complete!\n");
    return true;
}

// ---- business -----------------------------------------------------------------------------------

CCrowdDistriMapBusiness::CCrowdDistriMapBusiness(int channel, const std::string& name)
    : CIntelliBasicBusiness(channel, name), m_linkage(CZvopLinkageMgr::instance()) {
    APP_INFO("CCrowdDistriMapBusiness enter\n");
}

void CCrowdDistriMapBusiness::stop() {
    APP_DEBUG("appdebug3 CCrowdDistriMapBusiness::stop\n");
    CIntelliBasicBusiness::stop();
    // The linkage strategy of this channel ends together with the business, just as onRuleUpdate()
    // ends it when the rules are taken away.
    if (m_linkage != nullptr) m_linkage->stopLinkageStrategy(m_channel, getSceneTypeName());
}

// Hands on the whole document and the packet, not just the events. Nothing is dispatched when the
// document has no "EventList" array or when no strategy exists for this channel and scene.
void CCrowdDistriMapBusiness::onRealTimeAnalyseData(int channel, int sceneCode,
                                                    Memory::CPacket& packet,
                                                    const Json::Value& doc) {
    const Json::Value& events = jsonMember(doc, "EventList");
    if (!events.isArray() || m_linkage == nullptr) return;
    ILinkageStrategy* strategy = m_linkage->getLinkageStrategy(channel, sceneCode);
    if (strategy != nullptr) m_linkage->dispatchIntelliData(strategy, doc, &packet);
}

void CCrowdDistriMapBusiness::onRuleUpdate(const Json::Value& rules) {
    APP_DEBUG("appdebug3 CCrowdDistriMapBusiness::onRuleUpdate rule:%s\n",
              jsonStyled(rules).c_str());
    // Only a null document is acted on: it means that the channel has no rules left, so the
    // strategy has nothing to work for. Changed rules need no step here.
    if (rules.isNull() && m_linkage != nullptr)
        m_linkage->stopLinkageStrategy(m_channel, getSceneTypeName());
}

// ---- scene --------------------------------------------------------------------------------------

CCrowdDistriMapScene::CCrowdDistriMapScene(IIntelliComponent* owner)
    : IIntelliScene(owner), m_cameraHeight(0) {
    // The block stays zero until a configuration with an "Enable" member for the large model fills
    // it; the scene record is not pointed at it before then.
    m_largeModel.fill(0);
}

// The map data travels in the packet's variable block and is taken from real-time packets whose
// block is not empty. The base class gets the packet afterwards in every case, so ordinary event
// handling does not depend on that data.
void CCrowdDistriMapScene::handlePacket(const VideoAnalysePacket* result, bool realTime,
                                        int reserved) {
    if (realTime && result != nullptr && result->varBlock != nullptr &&
        result->varBlock->length > 0 && result->varBlock->data != nullptr) {
        sendCrowdDistriMapFrame(result);
        CCrowdDistriMapManager::instance()->updateCrowdData(static_cast<int>(getChannel()), result);
    }
    IIntelliScene::handlePacket(result, realTime, reserved);
}

// Expects a result with a variable block; handlePacket() has tested both, and they are not tested
// again here. False means that there is no frame manager or no memory for the copy.
bool CCrowdDistriMapScene::sendCrowdDistriMapFrame(const VideoAnalysePacket* result) {
    if (!m_eventFrameMgr) return false;
    Json::Value doc(Json::objectValue);
    doc["UTC"] = static_cast<Json::UInt>(result->utc);
    doc["UTCMS"] = result->utcMs;
    doc["PTS"] = static_cast<Json::UInt64>(packetPts(*result));
    doc["TrackType"] = "CrowdDistriMapTrack";
    APP_DEBUG("appdebug3 CCrowdDistriMapScene::proccessPacket info:%s\n", jsonCompact(doc).c_str());
    const uint32_t length = result->varBlock->length;
    // The frame gets its own copy so that it does not depend on how long the packet lives.
    // malloc() here belongs to the free() in the deleter below, so the two have to be changed
    // together.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(length));
    if (block == nullptr) {
        APP_ERROR("sendCrowdDistriMapFrame no memory for %u bytes\n", length);
        return false;
    }
    std::memcpy(block, result->varBlock->data, length);
    // The copy goes back to the allocator once the platform is done with it.
    m_eventFrameMgr->insertFrame(getChannel(), doc,
                                 BPTool::CBinaryData(block, length, [](const uint8_t* p, size_t) {
                                     std::free(const_cast<uint8_t*>(p));
                                 }));
    return true;
}

// The checks run in a block of their own before the first write to the record, and they include
// the calibration although it is a separate configuration.
bool CCrowdDistriMapScene::fillDetailSceneStruct(const Json::Value& scene) {
    uint8_t* record = reinterpret_cast<uint8_t*>(&m_sceneStruct);
    const Json::Value& detail = jsonMember(scene, "Detail");
    {
        // The height goes into the record in centimetres, 32 bits unsigned.
        CValueRefusal refusal;
        checkNumber(jsonMember(detail, "CameraHeight"), 0.0, UINT32_MAX / 100.0,
                    "Detail.CameraHeight", refusal);
        const Json::Value& llm = jsonMember(jsonMember(detail, "CrowdDistriMap"), "LLM");
        checkFits<uint32_t>(jsonMember(llm, "CrowdSensitivity"),
                            "Detail.CrowdDistriMap.LLM.CrowdSensitivity", refusal);
        checkNumber(jsonMember(llm, "PersonPreUmbrella"), -FLT_MAX, FLT_MAX,
                    "Detail.CrowdDistriMap.LLM.PersonPreUmbrella", refusal);
        // The calibration the analysis starts with is refused with the scene that takes it.
        auto* signal = static_cast<NorShareCfgBaseSignal*>(
            getNorShareCfgInterface(kCalibrate, norShareCfgSignalId, getChannel()));
        const std::shared_ptr<Json::Value> calibration =
            signal != nullptr ? signal->getSharedConfig() : nullptr;
        // No signal or no stored calibration is not an error: there is nothing to check, and the
        // scene is filled without it.
        if (calibration) checkStaffs(*calibration, getChannel(), refusal);
        refuseConfig("scene", refusal);
    }
    const Json::Value& height = jsonMember(detail, "CameraHeight");
    // A height of 3.5 is stored as 350. Without a numeric height the member keeps its former
    // value, at first 0, and that value is written into the record again.
    if (height.isNumeric()) m_cameraHeight = static_cast<uint32_t>(jsonReal(height) * 100.0);
    put<uint32_t>(record, 40, m_cameraHeight);
    const Json::Value& llm = jsonMember(jsonMember(detail, "CrowdDistriMap"), "LLM");
    // The settings are rebuilt only when "Enable" is present, and its value then chooses mode 3 or
    // 1. Without the member both the block and the pointer at offset 48 stay as they were.
    if (llm.isObject() && llm.isMember("Enable")) {
        m_largeModel.fill(0);
        const Json::Value& sensitivity = jsonMember(llm, "CrowdSensitivity");
        // A sensitivity that is missing or not an unsigned integer becomes 5, and a missing
        // "PersonPreUmbrella" becomes 1.0.
        const uint32_t crowdSensitivity = sensitivity.isUInt() ? sensitivity.asUInt() : 5;
        const uint32_t mode = jsonBool(jsonMember(llm, "Enable")) ? 3 : 1;
        const Json::Value& umbrella = jsonMember(llm, "PersonPreUmbrella");
        const float perUmbrella =
            umbrella.isNumeric() ? static_cast<float>(umbrella.asDouble()) : 1.0f;
        put<uint32_t>(m_largeModel.data(), 0, mode);
        put<uint32_t>(m_largeModel.data(), 4, crowdSensitivity);
        put<float>(m_largeModel.data(), 8, perUmbrella);
        // The record takes the address of the block, not its contents. That is why the block is a
        // member of the scene: a local would be gone by the time the analyser is given the record.
        put<const uint8_t*>(record, 48, m_largeModel.data());
        APP_DEBUG(
            "appdebug3 GlobalCrowdDistriMap globalSetting: CrowdSensitivity: %u, Enable: %d, "
            "PersonPreUmbrella: "
            "%2f \n",
            crowdSensitivity, mode == 3 ? 1 : 0, static_cast<double>(perUmbrella));
    }
    return true;
}

namespace {

// Levels are dotted paths below "Detail". The lists mirror what fillDetailSceneStruct() reads, so
// a member added there has to be added here as well.
std::vector<std::string> crowdDetailMembers(const std::string& level) {
    if (level.empty()) return {"CameraHeight", "CrowdDistriMap"};
    if (level == "CrowdDistriMap") return {"LLM"};
    if (level == "CrowdDistriMap.LLM") return {"CrowdSensitivity", "Enable", "PersonPreUmbrella"};
    return {};
}

}  // namespace

std::vector<std::string> (*CCrowdDistriMapScene::detailMembers() const)(const std::string&) {
    return &crowdDetailMembers;
}

// Returns false when there is no usable calibration, true with count 0 when the channel has no
// list of staffs, and true with one area otherwise. The arrays come from new[] and the scene keeps
// no pointer to them, so they pass to the caller.
bool CCrowdDistriMapScene::getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count) {
    auto* signal = static_cast<NorShareCfgBaseSignal*>(
        getNorShareCfgInterface(kCalibrate, norShareCfgSignalId, getChannel()));
    if (signal == nullptr) return false;
    std::shared_ptr<Json::Value> value = signal->getSharedConfig();
    areas = nullptr;
    count = 0;
    if (!value || value->isNull()) {
        APP_WARN("cfgCrowdCalibrate is NULL!\n");
        return false;
    }
    // A calibration changed while the analysis runs keeps the staffs it had.
    CValueRefusal refusal;
    checkStaffs(*value, getChannel(), refusal);
    if (refusal.refused()) {
        const std::string why = "channel " + std::to_string(getChannel()) +
                                " scene: " + refusal.text() + ": the calibration is refused";
        APP_ERROR("apperror %s\n", why.c_str());
        // The platform hears of it as of the refusal of the configuration it started with.
        if (getSceneBroker() != nullptr) getSceneBroker()->reportRefusal(why);
        return false;
    }
    const Json::Value& staffs = jsonMember(jsonElement(*value, getChannel()), "Staffs");
    if (!staffs.isArray()) return true;
    areas = new CalibrateAreaStruct[1]();
    areas[0].staffNumber = staffs.size();
    // At least one element is allocated, so the pointer refers to real storage even for an empty
    // list; staffNumber still says 0 then. The trailing brackets set the fields to zero.
    areas[0].staffs = new CalibrateStaff[staffs.size() == 0 ? 1 : staffs.size()]();
    for (Json::ArrayIndex i = 0; i < staffs.size(); ++i) {
        const Json::Value& s = staffs[i];
        CalibrateStaff& staff = areas[0].staffs[i];
        staff.startX = jsonInt(jsonElement(jsonMember(s, "Start"), 0));
        staff.startY = jsonInt(jsonElement(jsonMember(s, "Start"), 1));
        staff.endX = jsonInt(jsonElement(jsonMember(s, "End"), 0));
        staff.endY = jsonInt(jsonElement(jsonMember(s, "End"), 1));
        // Stored in hundredths and cut, not rounded: 1.75 becomes 175.
        staff.length = static_cast<uint32_t>(jsonReal(jsonMember(s, "Length")) * 100.0);
        // A type the table does not hold was refused above.
        const int row = Infra::getIndex(kStaffTypes, jsonText(jsonMember(s, "Type")).c_str());
        // A staff without a type gets 2, the table's value for "Any". With "Vertical" the search
        // finds row 1, whose value is 1.
        staff.type =
            static_cast<uint8_t>(jsonHas(s, "Type") && row >= 0 ? kStaffTypes[row].value : 2);
    }
    count = 1;
    return true;
}

// The new value is not used here; the pusher is told to set the calibration again. Without a
// pusher there is nothing to update.
void CCrowdDistriMapScene::onCalibrateChanged(const std::shared_ptr<Json::Value>&) {
    if (m_configToSystem) m_configToSystem->setCalibrateAreaToSystem();
}

void CCrowdDistriMapScene::beforeStartSettingInter() {
    // The scene's own finder, made once its channel is known.
    ensureVideoStatisticsService(static_cast<int>(getChannel()));
    auto* signal = static_cast<NorShareCfgBaseSignal*>(
        getNorShareCfgInterface(kCalibrate, norShareCfgSignalId, getChannel()));
    if (signal == nullptr) return;
    NorShareCfgBaseSignal::Proc proc;
    // The callback holds a bare pointer to the scene, so the subscription must end before the
    // scene does. The id set on the next line is what deinitInter() uses to detach it.
    proc.call = [this](std::shared_ptr<Json::Value> value) { onCalibrateChanged(value); };
    proc.id = this;
    signal->attach(proc);
}

void CCrowdDistriMapScene::deinitInter() {
    auto* signal = static_cast<NorShareCfgBaseSignal*>(
        getNorShareCfgInterface(kCalibrate, norShareCfgSignalId, getChannel()));
    if (signal != nullptr) signal->detach(this, true);
}

// Rewrites the rule numbers inside the region entries before the base class sees the packet,
// because writeRegionList() later looks the rules up by configured Id. Real-time packets are
// passed on unchanged.
void CCrowdDistriMapScene::proccessEventPacket(const AnalyseResultItem* item,
                                               Json::Value& eventList, CallbackDocs& docs,
                                               Json::Value& extraList, bool realTime) {
    if (!realTime && item != nullptr && item->result.events != nullptr) {
        for (uint32_t i = 0; i < item->result.eventNum; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(&item->result.events[i]);
            // Byte 0 of an event is its rule number. The region count and the pointer to the
            // entries are at 41 and 104 for a map rule and at 49 and 64 for a posture rule; the
            // same offsets are read in the two packetDetailInfo() methods and must agree with
            // them.
            IIntelliRule* rule = getRule(e[0]);
            if (rule == nullptr) continue;
            unsigned count = 0;
            uint8_t* entries = nullptr;
            if (rule->getAlgRuleType() == crowdDistriRuleType) {
                count = e[41];
                entries = get<uint8_t*>(e, 104);
            } else if (rule->getAlgRuleType() == crowdPostureRuleType) {
                count = e[49];
                entries = get<uint8_t*>(e, 64);
            }
            if (entries == nullptr) continue;
            // The analyser numbers rules by position: events name the configured rule ids.
            for (unsigned k = 0; k < count; ++k) {
                // A 0 is kept, since writeRegionList() reads it as the event's own rule. A number
                // for which no rule is found is left as it is too.
                IIntelliRule* owner =
                    entries[4 * k + 1] != 0 ? getRule(entries[4 * k + 1]) : nullptr;
                if (owner != nullptr)
                    entries[4 * k + 1] =
                        static_cast<uint8_t>(jsonInt(jsonMember(owner->getConfig(), "Id")) & 0xff);
            }
        }
    }
    IIntelliScene::proccessEventPacket(item, eventList, docs, extraList, realTime);
}

std::shared_ptr<IConfigToSystemSingle> CCrowdDistriMapScene::createConfigToSystemSingle() {
    return std::make_shared<CCrowdDistriMapConfigToSystem>(this);
}

// ---- configuration pusher -----------------------------------------------------------------------

CCrowdDistriMapConfigToSystem::CCrowdDistriMapConfigToSystem(IIntelliScene* scene)
    : IConfigToSystemSingle(scene), m_largeModel(false) {
    APP_DEBUG("appdebug3 CCrowdDistriMapConfigToSystem enter!\n");
}

bool& CCrowdDistriMapConfigToSystem::lastLargeModelState() {
    // One state for the whole process, shared by the pushers of all channels. It starts as true,
    // so a first configuration with the large model switched off already counts as a change.
    static bool state = true;
    return state;
}

// Sets scene 255 when the large model was switched since the last push, and setSceneToSystem()
// then sets the real scene. The result is true only when there was a switch and the analyser
// accepted the call. The analyser must exist and be locked, which the caller takes care of.
bool CCrowdDistriMapConfigToSystem::isRealseAnalyser() {
    APP_DEBUG("appdebug3 CCrowdDistriMapConfigToSystem isRealseAnalyser enter!\n");
    Json::Value multi, entry;
    CAppDefinition::instance()->getValue("CrowdDistriMapMult", multi);
    // The list has one element per channel and takes precedence; the single entry is read only
    // when the list is empty.
    if (!multi.empty())
        entry = jsonElement(multi, m_scene->getChannel());
    else
        CAppDefinition::instance()->getValue("CrowdDistriMap", entry);
    // Without support for the large model this returns before m_largeModel is touched, so it keeps
    // its initial false and setRuleToSystem() leaves the alarm bytes alone.
    if (!jsonBool(jsonMember(jsonMember(entry, "LLM"), "Support"))) return false;
    const Json::Value& analyse = m_scene->getBusinessConfig().getSceneConfig();
    static const Json::Path path("Scene.Detail.CrowdDistriMap.LLM.Enable");
    m_largeModel = jsonBool(path.resolve(analyse, Json::Value()));
    bool& last = lastLargeModelState();
    APP_DEBUG("The LLM state is: isLLMEnable = %u, newModel = %u\n", last ? 1u : 0u,
              m_largeModel ? 1u : 0u);
    if (last == m_largeModel) return false;
    APP_DEBUG("appdebug3 The LLM state was changed, will setScene 255!\n");
    uint8_t empty[sizeof(SceneStruct)] = {0};
    empty[0] = 255;
    const bool ok = m_analyser->setScene(empty);
    if (!ok) APP_ERROR("setScene 255 failed!!!\n");
    // Remembered whether or not the call succeeded, so one switch leads to one attempt.
    last = m_largeModel;
    return ok;
}

bool CCrowdDistriMapConfigToSystem::setSceneToSystem() {
    APP_DEBUG("appdebug3 CCrowdDistriMapConfigToSystem setSceneToSystem enter [%p]!\n",
              static_cast<void*>(m_analyser));
    if (m_analyser == nullptr) return false;
    // Held across both calls, so no other user of the lock can come in between scene 255 and the
    // real scene.
    Infra::CGuard guard(*m_analyser);
    // The call also brings m_largeModel up to date, which setRuleToSystem() reads later. The
    // answer matters only for the log, since the scene is set in either case.
    if (!isRealseAnalyser())
        APP_DEBUG("appdebug3 CCrowdDistriMapConfigToSystem not realse analyser!\n");
    const bool ok = m_analyser->setScene(m_scene->getStructScene());
    if (!ok) APP_ERROR("setScene failed!\n");
    return ok;
}

bool CCrowdDistriMapConfigToSystem::setRuleToSystem() {
    // The analyser comes back locked, so each path from here on has to end with leave().
    CAnalyser* analyser = CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(
        g_crowdDistriMapSceneName, static_cast<int>(m_scene->getChannel()));
    if (analyser == nullptr) return false;
    VideoAnalyseRuleConfig* blocks = nullptr;
    uint32_t count = 0;
    if (!m_scene->getStructRules(blocks, count)) {
        analyser->leave();
        return false;
    }
    if (m_largeModel)
        for (uint32_t i = 0; i < count && blocks != nullptr; ++i) {
            uint8_t* b = reinterpret_cast<uint8_t*>(&blocks[i]);
            // Byte 2 is the rule type, and byte 32 is where fillDetailRuleStruct() put
            // "GeneralAlarmEnable". Only the block about to be sent is changed, so the configured
            // rule keeps its own setting.
            if (b[2] == crowdDistriRuleType) b[32] = 0;  // the large model raises no general alarm
        }
    const bool ok = analyser->setRuleConfig(count, blocks);
    // This frees the records only. The region and point arrays they refer to belong to the rules
    // and stay with them.
    delete[] blocks;
    if (!ok) APP_ERROR("apperror setRuleConfig failed!\n");
    analyser->leave();
    return ok;
}

// ---- rules --------------------------------------------------------------------------------------

IIntelliRule* CCrowdDistriMapRule::create() {
    // When the allocation fails the result is null instead of an exception.
    return new (std::nothrow) CCrowdDistriMapRule;
}

bool CCrowdDistriMapRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefaultCrowdDistriMapRule(doc);
    return true;
}

CCrowdDistriMapRule::~CCrowdDistriMapRule() = default;

// Earlier rule blocks hold pointers into these vectors, so such a block must not be used once the
// rule has been released or filled again.
void CCrowdDistriMapRule::release() {
    m_regions.clear();
    m_points.clear();
}

// Bad values are noted in m_refusal without ending the fill. The result is false only for a region
// list with fewer than three points; a rule without "Config" gives true and leaves the block as it
// came.
bool CCrowdDistriMapRule::fillDetailRuleStruct(const Json::Value& config,
                                               VideoAnalyseRuleConfig& ruleBlock) {
    const Json::Value& cfg = jsonMember(config, "Config");
    if (!cfg.isObject()) return true;
    // A value the block cannot hold is refused, naming the member, instead of being read as 0.
    const RuleKeys keys{cfg, std::string(), m_refusal};
    checkKeyFits<uint16_t>(keys, "CrowdDensity", INT32_MIN, INT32_MAX);
    const RuleKeys regionKeys = keys.member("PeopleStatRegions");
    if (!regionKeys.object.isNull() && !regionKeys.object.isArray())
        m_refusal.refuse(regionKeys.path, regionKeys.object,
                         "a list of regions [{\"PeopleNumLimit\": n, \"Region\": [[x, y], ...]}]");
    for (Json::ArrayIndex i = 0; regionKeys.object.isArray() && i < regionKeys.object.size(); ++i) {
        const RuleKeys region = regionKeys.element(i);
        checkKeyFits<uint16_t>(region, "PeopleNumLimit", INT32_MIN, INT32_MAX);
        checkGridPoints(region["Region"], region.name("Region"), m_refusal);
        checkShape(region["Region"], DrawnShape::region, region.name("Region"), m_refusal);
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(&ruleBlock);
    block[32] = jsonBool(jsonMember(cfg, "GeneralAlarmEnable")) ? 1 : 0;
    put<uint16_t>(block, 36, static_cast<uint16_t>(jsonInt(jsonMember(cfg, "CrowdDensity"))));
    block[33] = jsonBool(jsonMember(cfg, "RegionAlarmEnable")) ? 1 : 0;
    const Json::Value& regions = jsonMember(cfg, "PeopleStatRegions");
    const unsigned n = regions.isArray() ? regions.size() : 0;
    release();
    // Both vectors get their final size before any address is taken. The block points at the
    // regions, and each region points into its own entry of m_points, so growing either vector
    // later would leave those pointers dangling.
    m_regions.assign(n, Region{});
    m_points.assign(n, std::vector<AlgPoint>());
    put<uint16_t>(block, 38, static_cast<uint16_t>(n));
    put<Region*>(block, 40, n != 0 ? m_regions.data() : nullptr);
    bool calibrated = false;
    Json::Value multi, single;
    CAppDefinition::instance()->getValue("CrowdDistriMapMult", multi);
    if (multi.isArray()) {
        // One element with "Calibration" is enough to set the flag. The single entry is read only
        // when the list is not an array.
        for (const Json::Value& e : multi)
            calibrated = calibrated || (!e.isNull() && jsonHas(e, "Calibration"));
    } else {
        CAppDefinition::instance()->getValue("CrowdDistriMap", single);
        calibrated = jsonHas(single, "Calibration");
    }
    for (unsigned i = 0; i < n; ++i) {
        Region& r = m_regions[i];
        r.valid = 1;
        r.peopleNumLimit = static_cast<uint16_t>(jsonInt(jsonMember(regions[i], "PeopleNumLimit")));
        const Json::Value& region = jsonMember(regions[i], "Region");
        // Such a region stays valid with its people limit but has zero points.
        if (!region.isArray()) continue;
        if (region.size() <= 2) {
            APP_WARN(
                "CCrowdDistriMapRule::getVideoAnalyseRuleConfig region.size() must be 4, but now "
                "region.size = %d\n",
                static_cast<int>(region.size()));
            return false;
        }
        APP_DEBUG("CCrowdDistriMapRule::getVideoAnalyseRuleConfig region.size() = %d.\n",
                  static_cast<int>(region.size()));
        std::vector<AlgPoint>& points = m_points[i];
        // With calibration the whole polygon is passed on. Without it only the first and third
        // points are, which are opposite corners of a four-point region: (0, 0), (0, 8191), (8191,
        // 8191), (8191, 0) becomes (0, 0) and (8191, 8191).
        if (calibrated) {
            for (const Json::Value& p : region) points.push_back(pointOf(p));
        } else {
            points.push_back(pointOf(region[0]));
            points.push_back(pointOf(region[2]));
        }
        r.pointCount = static_cast<uint32_t>(points.size());
        // Taken after the last push_back(), because adding a point may move the storage.
        r.points = points.data();
    }
    return true;
}

void CCrowdDistriMapRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    // Written first, so the document has its action and rule name even when the event brings no
    // data.
    writeHead(*this, doc);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(event.getEvent());
    if (e == nullptr || event.getAnalyseResult() == nullptr) return;
    const unsigned crowds = e[40], regions = e[41];
    // The crowds lie inside the event from byte 44 on, 12 bytes each. Five of them end at 104,
    // exactly where the pointer to the region entries begins, so a larger count would read that
    // pointer as a crowd.
    if (crowds > 5 || regions > 8) {
        APP_ERROR("CCrowdDistriMapRule crowdListNum(%d) or regionListNum(%d) over flow\n", crowds,
                  regions);
        return;
    }
    Json::Value& data = doc["Data"];
    data["CountInGroup"] = 1;
    // Crowds add 1 and regions add 2, so an event with both has the mask 3.
    data["AlarmMask"] = (crowds > 0 ? 1 : 0) + (regions > 0 ? 2 : 0);
    // Both lists are created up front, so their keys are present even when an event has no crowds
    // or no region entries.
    data["CrowdList"] = Json::Value(Json::arrayValue);
    data["RegionList"] = Json::Value(Json::arrayValue);
    for (unsigned c = 0; c < crowds; ++c) {
        Json::Value& item = data["CrowdList"].append(Json::Value(Json::objectValue));
        // For the crowd at index 1 the two centre values are at bytes 56 and 60 and the radius is
        // at 64.
        item["Center"].append(get<int32_t>(e, 44 + 12 * c));
        item["Center"].append(get<int32_t>(e, 48 + 12 * c));
        item["Radius"] = get<uint32_t>(e, 52 + 12 * c);
    }
    const uint8_t* entries = get<const uint8_t*>(e, 104);
    if (entries != nullptr && regions > 0)
        writeRegionList(*this, entries, regions, data, "CCrowdDistriMapRule::packetDetailInfo");
    APP_DEBUG(
        "appdebug3 CCrowdDistriMapRule::packetDetailInfo onlyReview(%u) objectNum(%u) ptr(%p), "
        "seq(%u)\n",
        e[42], get<uint32_t>(e, 112), get<const void*>(e, 120),
        jsonUInt(jsonMember(data, "FrameSequence")));
    writeReviewAndRects(e[42], get<uint32_t>(e, 112), get<const int32_t*>(e, 120), data);
}

IIntelliRule* CCrowdPostureDetectionRule::create() {
    return new (std::nothrow) CCrowdPostureDetectionRule;
}

bool CCrowdPostureDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefaultCrowdPostureRule(doc);
    return true;
}

CCrowdPostureDetectionRule::~CCrowdPostureDetectionRule() {
    // The points belong to the rule, while a rule block filled from it holds only their address
    // and must not be used after this.
    freePolygonPoints(&m_points);
    m_points = AlgPointArray{0, nullptr};
}

// A member that is missing leaves its bytes in the block as they came, so whatever the block held
// before still counts. A present "TriggerMode" decides which group of values is read.
bool CCrowdPostureDetectionRule::fillDetailRuleStruct(const Json::Value& config,
                                                      VideoAnalyseRuleConfig& ruleBlock) {
    const Json::Value& cfg = jsonMember(config, "Config");
    if (!cfg.isObject()) return true;
    const RuleKeys keys{cfg, std::string(), m_refusal};
    checkGridPoints(keys["DetectRegion"], keys.name("DetectRegion"), m_refusal);
    // An empty region is none (the block keeps no points); one of one or two points, or of points
    // all on one line, is no region.
    if (!keys["DetectRegion"].empty())
        checkShape(keys["DetectRegion"], DrawnShape::region, keys.name("DetectRegion"), m_refusal);
    for (const char* key : {"Sensitivity", "MinDuration", "ReportInterval"})
        checkKeyFits<int32_t>(keys, key, INT32_MIN, INT32_MAX);
    const Json::Value& triggerMode = keys["TriggerMode"];
    if (!triggerMode.isNull() && !triggerMode.isString())
        m_refusal.refuse(keys.name("TriggerMode"), triggerMode, "a text (\"Person\", \"Percent\")");
    if (triggerMode.isString()) {
        // The mode names its group: "Person" leads to "PersonModeGroup" and "Percent" to
        // "PercentModeGroup". The other group is neither checked nor written by this method.
        const RuleKeys group = keys.member((triggerMode.asString() + "ModeGroup").c_str());
        for (Json::ArrayIndex i = 0; group.object.isArray() && i < group.object.size(); ++i)
            checkKeyFits<int32_t>(group.element(i), "CrowdValue", INT32_MIN, INT32_MAX);
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(&ruleBlock);
    const Json::Value& region = jsonMember(cfg, "DetectRegion");
    if (region.isArray() && !region.empty()) {
        // The old points are freed before the new ones are read in. The block gets their bare
        // address, which holds until the next region is filled in or the rule is destroyed.
        freePolygonPoints(&m_points);
        getPolygonPointsRaw(&m_points, region);
        put<uint32_t>(block, 32, m_points.count);
        put<AlgPoint*>(block, 40, m_points.points);
    }
    const std::pair<const char*, size_t> ints[] = {
        {"Sensitivity", 56}, {"MinDuration", 48}, {"ReportInterval", 52}};
    for (const auto& f : ints)
        if (!jsonMember(cfg, f.first).isNull())
            put<int32_t>(block, f.second, jsonInt(cfg[f.first]));
    const Json::Value& mode = jsonMember(cfg, "TriggerMode");
    if (!mode.isNull()) {
        // "Person" gives 1 and any other text gives 0, "Percent" included.
        put<int32_t>(block, 60, jsonText(mode) == "Person" ? 1 : 0);
        const Json::Value& group = jsonMember(cfg, jsonText(mode) + "ModeGroup");
        if (group.isArray() && !group.empty()) {
            // The block holds 111 values after its count; a longer group is cut to them.
            const unsigned n = std::min<unsigned>(group.size(), 111);
            put<int32_t>(block, 64, static_cast<int32_t>(n));
            for (unsigned i = 0; i < n; ++i) {
                const int v = jsonInt(jsonMember(group[i], "CrowdValue"));
                // A value of 0 or less leaves its slot untouched and does not move the others up:
                // the third entry goes to 68 + 8 = 76 in any case. Positions have to hold, since
                // packetDetailInfo() takes an event's rank as a position in this group.
                if (v > 0) put<int32_t>(block, 68 + 4 * i, v);
            }
            APP_DEBUG("appdebug3 crowdNum = %d\n Value:\n%s \n", static_cast<int>(n),
                      jsonCompact(group).c_str());
        }
    }
    return true;
}

void CCrowdPostureDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    writeHead(*this, doc);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(event.getEvent());
    if (e == nullptr) return;
    const Json::Value& cfg = jsonMember(getConfig(), "Config");
    const std::string mode = jsonText(jsonMember(cfg, "TriggerMode"));
    Json::Value& data = doc["Data"];
    data["CountInGroup"] = 1;
    data["TriggerMode"] = mode;
    // "Person" reports the number at byte 44; "Percent" reports that number and the 16-bit share
    // at byte 42. Any other mode adds neither.
    if (mode == "Person") data["DetectNum"] = get<uint32_t>(e, 44);
    if (mode == "Percent") {
        data["PixelPercent"] = static_cast<int>(get<uint16_t>(e, 42));
        data["DetectNum"] = get<uint32_t>(e, 44);
    }
    const uint16_t rank = get<uint16_t>(e, 40);
    const Json::Value& group = jsonMember(cfg, mode + "ModeGroup");
    // Ranks count from 1, so rank 2 takes its name from group[1] and rank 0 adds nothing. The
    // group comes from the rule's present configuration, so the rank is checked against its size.
    if (rank > 0 && group.isArray() && group.size() >= rank) {
        data["RankResult"] = static_cast<int>(rank);
        data["GroupName"] = jsonMember(group[rank - 1], "GroupName");
    }
    data["DetectRegion"] = jsonMember(cfg, "DetectRegion");
    const uint8_t* entries = get<const uint8_t*>(e, 64);
    if (entries != nullptr && e[49] > 0)
        writeRegionList(*this, entries, e[49], data,
                        "CCrowdPostureDetectionRule::packetDetailInfo");
    APP_DEBUG(
        "appdebug3 CCrowdPostureDetectionRule::packetDetailInfo onlyReview(%u) objectNum(%u) "
        "ptr(%p), seq(%u)\n",
        e[48], get<uint32_t>(e, 52), get<const void*>(e, 56),
        jsonUInt(jsonMember(data, "FrameSequence")));
    writeReviewAndRects(e[48], get<uint32_t>(e, 52), get<const int32_t*>(e, 56), data);
}

// ---- calibration --------------------------------------------------------------------------------

INorShareCfg* CCrowdDistriMapCalibrate::create() {
    return new CCrowdDistriMapCalibrate;
}

CCrowdDistriMapCalibrate::CCrowdDistriMapCalibrate()
    : m_configMgr(Platform::configMgr()), m_channelNum(0) {
    // The configuration component is part of every platform: without it the program is broken.
    if (!m_configMgr)
        Infra::Detail::assertionFailed("m_pIConfigManager",
                                       "Zorvan::Intelli::CCrowdDistriMapCalibrate::"
                                       "CCrowdDistriMapCalibrate()",
                                       __FILE__, __LINE__);
    m_channelNum = Platform::videoChannelCount();
    APP_DEBUG("appdebug3 CCrowdDistriMapCalibrate m_channelNum:%d\n", m_channelNum);
}

CCrowdDistriMapCalibrate::~CCrowdDistriMapCalibrate() {
    // The callback attached in start() refers to this object, so it is detached before the object
    // is gone.
    stop();
}

void* CCrowdDistriMapCalibrate::getInterface(int id, unsigned) {
    // The cast to the base class is needed before the pointer turns into void*: the scene casts it
    // straight back to NorShareCfgBaseSignal, and with several base classes that address can
    // differ from this.
    return id == norShareCfgSignalId ? static_cast<NorShareCfgBaseSignal*>(this) : nullptr;
}

// Each channel gets two staffs with a length of 1 and no ends, which checkStaffs() takes as not
// drawn.
Json::Value CCrowdDistriMapCalibrate::defaultValue() const {
    Json::Value all(Json::arrayValue);
    for (int i = 0; i < m_channelNum; ++i) {
        // Writing to an index past the end makes JsonCpp extend the array, so no element has to be
        // added beforehand.
        all[i]["Staffs"][0]["Length"] = 1;
        all[i]["Staffs"][1]["Length"] = 1;
    }
    return all;
}

void CCrowdDistriMapCalibrate::init() {
    APP_DEBUG("appdebug3 CCrowdDistriMapCalibrate::init\n");
    Json::Value doc = defaultValue();
    m_configMgr->getConfigValue(kCalibrate, doc);
    APP_DEBUG("appdebug3 CCrowdDistriMapCalibrate::init cfgCrowdDistriMapCalibrate:%s\n",
              jsonCompact(doc).c_str());
    m_configMgr->setDefaultAndConfig(kCalibrate, doc, Json::Value());
    APP_DEBUG("appdebug3 CCrowdDistriMapCalibrate::init js:%s\n", "null");
}

// Takes in the current value first and then subscribes, so the calibration is there from the start
// and not only after its first change.
void CCrowdDistriMapCalibrate::start() {
    APP_DEBUG("appdebug3 CCrowdDistriMapCalibrate::start\n");
    if (!m_configMgr) return;
    Json::Value current;
    if (currentConfig(*m_configMgr, kCalibrate, current)) updateConfig(current);
    m_configMgr->attach(kCalibrate,
                        AppIntelli::IExtConfigMgr::Proc(
                            &CCrowdDistriMapCalibrate::onConfigCrowdDistriMapCalibrate, this),
                        this);
}

void CCrowdDistriMapCalibrate::stop() {
    if (!m_configMgr) return;
    // The callback is built again from the same method, object and id as in start(), so that it
    // names the same subscription.
    m_configMgr->detach(kCalibrate,
                        AppIntelli::IExtConfigMgr::Proc(
                            &CCrowdDistriMapCalibrate::onConfigCrowdDistriMapCalibrate, this),
                        this);
}

void CCrowdDistriMapCalibrate::onConfigCrowdDistriMapCalibrate(
    const char*, const std::shared_ptr<Json::Value>& value) {
    // A null value is ignored, so the last calibration stays in force.
    if (value) updateConfig(*value);
}

// ---- module -------------------------------------------------------------------------------------

bool CCrowdDistriMapModule::reloadDetectRegion(std::vector<AlgPoint>& points,
                                               const Json::Value& region) {
    // Entries that are no arrays are skipped here, while pointOf() would turn them into (0, 0).
    // The points are added to whatever the vector already holds.
    for (const Json::Value& p : region)
        if (p.isArray())
            points.push_back(AlgPoint{jsonInt(jsonElement(p, 0)), jsonInt(jsonElement(p, 1))});
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook of the line: its component, then the factories of the crowd map manager
// and of the statistics finder (registered by their own hooks in the same loading step).
void loadCrowdDistriMap() {
    using namespace Zorvan::Intelli;
    // The name passed in becomes the scene type name of the component, and createBusiness() gives
    // it to each business it makes.
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CCrowdDistriMapComponent>(g_crowdDistriMapSceneName));
    APP_INFO("libIntelli: loadCrowdDistriMap success!\n");
}
