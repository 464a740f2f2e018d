/*
 * Tests the vehicle distribution line from rule configuration to output. Rules turn JSON documents
 * into binary blocks and flagged events into event documents; a scene turns packets into count
 * frames and feeds the manager's subscribers; the region request goes through a manager to a fake
 * analyser. Blocks and events are reached by byte offset, through at and countEvent. Several cases
 * use process-wide singletons, so what they attach, create or start is given back at their end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/PacketHandler.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/anls/tds_service.h"
#include "app/business/vehiclesDistri/VehiclesDistriLine.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "shared/base/Base64.h"
#include "shared/base/Component.h"

// Declared by hand, in the global namespace: the name and parameters must match the definition or
// the test does not link.
void loadVehiclesDistribution();

using namespace Zorvan::Intelli;

// The rules read the alarm where the vehicle-distribution service writes it.
static_assert(Zorvan::Intelli::vdEventFlag == TDS_EVENT_VEH_FLAG &&
                  Zorvan::Intelli::vdEventQueueFlag == TDS_EVENT_QUEUE_FLAG &&
                  Zorvan::Intelli::vdEventVehicles == TDS_EVENT_VEH_COUNT &&
                  Zorvan::Intelli::vdEventQueueLength == TDS_EVENT_QUEUE_COUNT,
              "the alarm of a vehicle-distribution event");

namespace {

// Reads a T at a byte offset of the block. The copy avoids any alignment demand, but T must have
// the exact width of the stored value, or neighbouring bytes are read along with it.
template <class T>
T at(const VideoAnalyseRuleConfig& block, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + offset, sizeof v);
    return v;
}

// Builds a zeroed event and writes the alarm at the offsets checked above: one byte for each flag,
// four for each count. Rule id and rule type are not set here; cases that need them fill them in
// afterwards.
VideoAnalyseEvent countEvent(uint8_t flag, uint8_t queueFlag, uint32_t vehicles, uint32_t queue) {
    VideoAnalyseEvent e{};
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    b[vdEventFlag] = flag;
    b[vdEventQueueFlag] = queueFlag;
    std::memcpy(b + vdEventVehicles, &vehicles, 4);
    std::memcpy(b + vdEventQueueLength, &queue, 4);
    return e;
}

class VehiclesDistri_Line : public antest::AnalyserTest {};

// Another thread takes the analyser's lock within the time-out (the thread stays parked on a
// lock that is never given back).
bool lockIsFree(CAnalyser* analyser) {
    // Shared with the thread, because after a time-out this function returns while the thread may
    // still be waiting and would otherwise set a promise that is gone.
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    // Detached, since joining a thread that waits for a lock nobody releases would hang the test
    // instead of failing it.
    std::thread([analyser, taken] {
        analyser->enter();
        analyser->leave();
        taken->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// start wants a packet handler; this one drops whatever it is given, because the region request
// does not depend on packets.
struct IgnoredPackets : IPacketHandler {
    void handlePacket(const VideoAnalysePacket*, bool, int) override {}
};

}  // namespace

// The rules' default documents and the scene's capabilities, as the line hands them out.
TEST_F(VehiclesDistri_Line, defaultRulesAndSceneCapabilities) {
    const struct {
        bool (*fill)(void*, Json::Value&);
        const char* type;
        const char* config;
    } rules[] = {
        {&CCongestionDetectionRule::getDefaultConfig, "CongestionDetection",
         R"({"AlarmInterval":0,"CongestionAlarmEnable":false,"CongestionDuration":10,)"
         R"("CongestionThreshold":50,"DetectRegion":[[0,0],[0,0],[0,0],[0,0]],)"
         R"("QueueAlarmEnable":false,"QueueLengthThreshold":30})"},
        {&CVehicleLimitDetectionRule::getDefaultConfig, "VehicleLimitDetection",
         R"({"AlarmInterval":0,"DetectRegion":[[0,0],[0,0],[0,0],[0,0]],)"
         R"("LimitAlarmEnable":false,"VehicleThreshold":50})"},
    };
    Json::StreamWriterBuilder compact;
    // An empty indentation makes the writer put out one line without spaces. JsonCpp orders object
    // members by name, so the expected texts list theirs alphabetically.
    compact["indentation"] = "";
    for (const auto& r : rules) {
        Json::Value doc;
        ASSERT_TRUE(r.fill(nullptr, doc));
        EXPECT_EQ(doc["Id"], Json::Value(0)) << r.type;
        EXPECT_EQ(doc["Enable"], Json::Value(false)) << r.type;
        // The default name is the type followed by the id 0, for example "CongestionDetection0".
        EXPECT_EQ(doc["Name"].asString(), std::string(r.type) + "0");
        EXPECT_EQ(doc["Type"].asString(), r.type);
        EXPECT_EQ(doc["Class"].asString(), "VehiclesDistri");
        EXPECT_TRUE(doc["EventHandler"].isObject()) << r.type;
        // Comparing the whole text also catches a member that was added or dropped, which checks
        // of single members would miss.
        EXPECT_EQ(Json::writeString(compact, doc["Config"]), r.config);
    }

    CVehiclesDistributionComponent component("VehiclesDistri");
    CSceneCapSetting cap;
    component.initSceneCapSetting(cap);
    // Bits 0, 1 and 3 must be set and bit 2 clear; testing the clear one shows that the component
    // does not simply set the whole low range.
    for (unsigned bit : {0u, 1u, 3u}) EXPECT_TRUE(cap.test(bit)) << bit;
    EXPECT_FALSE(cap.test(2));
}

// Fills blocks straight through fillDetailRuleStruct, without updateConfig, and reads them back by
// offset. Members that the test does not change must arrive with their defaults, such as the
// duration 10 and the queue threshold 30.
TEST_F(VehiclesDistri_Line, rulesFillTheirBlocks) {
    Json::Value doc;
    ASSERT_TRUE(CCongestionDetectionRule::getDefaultConfig(nullptr, doc));
    EXPECT_EQ(doc["Name"].asString(), "CongestionDetection0");
    EXPECT_EQ(doc["Class"].asString(), "VehiclesDistri");
    doc["Config"]["CongestionAlarmEnable"] = true;
    doc["Config"]["CongestionThreshold"] = 70000;  // cut to 16 bits
    doc["Config"]["AlarmInterval"] = 90u;
    doc["Config"]["DetectRegion"] = antest::parse("[[1, 2], [3, -4], [5, 6]]");
    CCongestionDetectionRule jam;
    VideoAnalyseRuleConfig block{};
    ASSERT_TRUE(jam.fillDetailRuleStruct(doc, block));
    EXPECT_EQ(at<uint32_t>(block, vdBlockPointCount), 3u);
    const AlgPoint* points = at<const AlgPoint*>(block, vdBlockPoints);
    // The block does not hold the points but a pointer into the rule's own storage, so the rule
    // must live as long as the block is used. The pointer is asserted because the next lines read
    // through it.
    ASSERT_EQ(points, jam.regionPoints());
    // The coordinates arrive unscaled and with their sign: -4 stays -4.
    EXPECT_EQ(std::vector<int>(
                  {points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y}),
              std::vector<int>({1, 2, 3, -4, 5, 6}));
    EXPECT_EQ(at<uint16_t>(block, vdBlockAlarmEnable), 1);
    EXPECT_EQ(at<uint16_t>(block, vdBlockCongestionDuration), 10);
    // 70000 - 65536 = 4464 is what remains in 16 bits. The fill itself does not reject the value;
    // that is the job of the refusal tested in the next case.
    EXPECT_EQ(at<uint16_t>(block, vdBlockCongestionThreshold), static_cast<uint16_t>(70000));
    EXPECT_EQ(at<uint16_t>(block, vdBlockQueueAlarmEnable), 0);
    EXPECT_EQ(at<uint16_t>(block, vdBlockQueueThreshold), 30);
    EXPECT_EQ(at<uint32_t>(block, vdBlockCongestionInterval), 90u);
    // A threshold left out is 0.
    Json::Value bare = doc;
    bare["Config"].removeMember("QueueLengthThreshold");
    VideoAnalyseRuleConfig b0{};
    ASSERT_TRUE(jam.fillDetailRuleStruct(bare, b0));
    EXPECT_EQ(at<uint16_t>(b0, vdBlockQueueThreshold), 0);

    Json::Value limit;
    ASSERT_TRUE(CVehicleLimitDetectionRule::getDefaultConfig(nullptr, limit));
    limit["Config"]["LimitAlarmEnable"] = true;
    limit["Config"]["VehicleThreshold"] = 12;
    limit["Config"]["AlarmInterval"] = 5u;
    // An empty array, unlike the default of four zero points, leaves the rule with no points to
    // refer to, so the block's pointer is null.
    limit["Config"]["DetectRegion"] = Json::Value(Json::arrayValue);
    CVehicleLimitDetectionRule lim;
    VideoAnalyseRuleConfig b2{};
    // A false answer therefore does not mean an untouched block: enable flag, threshold and
    // interval are written all the same.
    EXPECT_FALSE(lim.fillDetailRuleStruct(limit, b2));  // no region: the rest is filled
    EXPECT_EQ(at<const AlgPoint*>(b2, vdBlockPoints), nullptr);
    EXPECT_EQ(at<uint16_t>(b2, vdBlockAlarmEnable), 1);
    EXPECT_EQ(at<uint16_t>(b2, vdBlockVehicleThreshold), 12);
    EXPECT_EQ(at<uint32_t>(b2, vdBlockLimitInterval), 5u);

    // No "Config" at all, an array and a number: without a configuration object the fill must stop
    // before it writes the alarm flag.
    for (const char* bad : {R"({"Name": "x"})", R"({"Config": [1]})", R"({"Config": 3})"}) {
        VideoAnalyseRuleConfig b3{};
        // The pattern makes any write visible, even one of 0: two untouched bytes read back as
        // 0xABAB.
        std::memset(&b3, 0xAB, sizeof b3);
        EXPECT_FALSE(jam.fillDetailRuleStruct(antest::parse(bad), b3)) << bad;
        EXPECT_EQ(at<uint16_t>(b3, vdBlockAlarmEnable), 0xABAB) << bad;
    }
}

// A value the block cannot hold (a text threshold, a number past its 16 bits, a region point off
// the grid, a region of no area) is the rule's refusal, naming the member and the value, instead
// of being read as 0.
TEST_F(VehiclesDistri_Line, valuesTheBlockCannotHoldAreRefusedWithTheirMember) {
    // limit picks the rule class, config holds only the members that differ from the default
    // document, and refusal is the exact text expected, empty when the rule accepts the
    // configuration. Thresholds are limited to 16 bits and the interval to 32, which is why the
    // upper bounds in the texts differ.
    struct Case {
        bool limit;
        const char* config;
        const char* refusal;
    } cases[] = {
        {false, R"({"CongestionThreshold": "NaN"})",
         R"(CongestionThreshold is "NaN", not an integer from 0 to 65535)"},
        {false, R"({"CongestionThreshold": 70000})",
         "CongestionThreshold is 70000, not an integer from 0 to 65535"},
        {false, R"({"QueueLengthThreshold": -3})",
         "QueueLengthThreshold is -3, not an integer from 0 to 65535"},
        {false, R"({"AlarmInterval": 1.5})",
         "AlarmInterval is 1.5, not an integer from 0 to 4294967295"},
        {false, R"({"DetectRegion": [[0, 0], [1e308, -1e308], [5, 5]]})",
         "DetectRegion[1] is [1e+308,-1e+308], not a point [x, y] of the 0..8191 grid"},
        {true, R"({"VehicleThreshold": "2"})",
         R"(VehicleThreshold is "2", not an integer from 0 to 65535)"},
        {true, R"({"DetectRegion": [[0, 0], ["NaN", "Infinity"], [5, 5]]})",
         R"(DetectRegion[1] is ["NaN","Infinity"], not a point [x, y] of the 0..8191 grid)"},
        {true, R"({"VehicleThreshold": 2, "DetectRegion": [[4096, 0], [8191, 0], [8191, 8191]]})",
         ""},
        // A region of two points, or of points on one line, counts nothing; the default of four
        // zero points is no region.
        {true, R"({"DetectRegion": [[4096, 0], [8191, 8191]]})",
         "DetectRegion is [[4096,0],[8191,8191]], not a region of at least 3 points [x, y] of the "
         "0..8191 grid"},
        {false, R"({"DetectRegion": [[0, 0], [4095, 4095], [8190, 8190]]})",
         "DetectRegion is [[0,0],[4095,4095],[8190,8190]], not a region of at least 3 points "
         "[x, y] of the 0..8191 grid that do not all lie on one line"},
        {false, "{}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Json::Value doc;
        if (c.limit)
            CVehicleLimitDetectionRule::getDefaultConfig(nullptr, doc);
        else
            CCongestionDetectionRule::getDefaultConfig(nullptr, doc);
        const Json::Value config = antest::parse(c.config);
        // Laid over the defaults member by member, so the rest of the document stays acceptable
        // and a refusal can only come from what the case names.
        for (const std::string& name : config.getMemberNames()) doc["Config"][name] = config[name];
        std::unique_ptr<IIntelliRule> rule(c.limit ? CVehicleLimitDetectionRule::create()
                                                   : CCongestionDetectionRule::create());
        // The refusal is there as soon as the configuration is set; no block has to be filled
        // first.
        rule->updateConfig(doc);
        EXPECT_EQ(rule->refusal().text(), c.refusal);
    }
}

// Checks that the flags decide whether an event document is made, while the counts are only
// carried along. The congestion rule reacts to either flag, the limit rule to the first one alone.
TEST_F(VehiclesDistri_Line, eventDocumentsFollowTheFlags) {
    Json::Value config;
    CCongestionDetectionRule::getDefaultConfig(nullptr, config);
    // One recognisable point is enough to show below that the document carries the configured
    // region.
    config["Config"]["DetectRegion"] = antest::parse("[[1, 1]]");
    CCongestionDetectionRule jam;
    jam.updateConfig(config);
    struct Case {
        uint8_t flag, queueFlag;
        // The congestion flag adds 1 and the queue flag adds 2, so both together give 3.
        int mask;  // 0: no event
    } cases[] = {{1, 0, 1}, {0, 1, 2}, {1, 1, 3}, {0, 0, 0}};
    for (const Case& c : cases) {
        // The counts are the same in all cases, so the quantity and the queue length must appear
        // even when only the other flag is raised.
        VideoAnalyseEvent e = countEvent(c.flag, c.queueFlag, 14, 60);
        VideoAnalysePacket p{};
        Json::Value doc;
        jam.packetDetailInfo(CEventRef(&e, &p), doc);
        if (c.mask == 0) {
            // With no flag raised the document stays as it was passed in, without even an
            // "Action".
            EXPECT_TRUE(doc.empty());
            continue;
        }
        EXPECT_EQ(doc["Action"].asString(), "Start");
        EXPECT_TRUE(doc.isMember("Paramter"));
        EXPECT_EQ(doc["Data"]["AlarmMask"].asInt(), c.mask);
        EXPECT_EQ(doc["Data"]["VehicleQuantity"].asUInt(), 14u);
        EXPECT_EQ(doc["Data"]["QueueLength"].asUInt(), 60u);
        EXPECT_EQ(doc["Data"]["DetectRegion"][0][0].asInt(), 1);
    }
    Json::Value none;
    // A reference without event and packet must be accepted and leave the document empty.
    jam.packetDetailInfo(CEventRef(nullptr, nullptr), none);
    EXPECT_TRUE(none.empty());

    Json::Value lc;
    CVehicleLimitDetectionRule::getDefaultConfig(nullptr, lc);
    CVehicleLimitDetectionRule lim;
    lim.updateConfig(lc);
    // Only the queue byte is set here, which would be an event with mask 2 for the congestion
    // rule.
    VideoAnalyseEvent quiet = countEvent(0, 1, 3, 0);
    VideoAnalyseEvent alarm = countEvent(1, 0, 3, 0);
    VideoAnalysePacket p{};
    Json::Value d1, d2;
    lim.packetDetailInfo(CEventRef(&quiet, &p), d1);
    lim.packetDetailInfo(CEventRef(&alarm, &p), d2);
    EXPECT_TRUE(d1.empty());
    EXPECT_EQ(d2["Data"]["VehicleQuantity"].asUInt(), 3u);
    // The mask belongs to the congestion rule; the limit rule has a single alarm and needs none to
    // tell them apart.
    EXPECT_FALSE(d2["Data"].isMember("AlarmMask"));
    // Only the limit flag decides: the queue byte means nothing to this rule.
    VideoAnalyseEvent both = countEvent(1, 1, 5, 0);
    VideoAnalyseEvent neither = countEvent(0, 0, 5, 0);
    Json::Value d3, d4;
    lim.packetDetailInfo(CEventRef(&both, &p), d3);
    lim.packetDetailInfo(CEventRef(&neither, &p), d4);
    EXPECT_EQ(d3["Data"]["VehicleQuantity"].asUInt(), 5u);
    EXPECT_TRUE(d4.empty());
    // A configuration without an event handler gives no "Paramter" member.
    for (IIntelliRule* rule : std::initializer_list<IIntelliRule*>{&jam, &lim}) {
        Json::Value plain = rule == &jam ? config : lc;
        plain.removeMember("EventHandler");
        // Replaces the configuration set earlier in this test, so the missing handler really is
        // missing and not left over.
        rule->updateConfig(plain);
        // The first flag raises an event in both rules, so one event serves for the two of them.
        VideoAnalyseEvent e = countEvent(1, 0, 2, 0);
        Json::Value doc;
        rule->packetDetailInfo(CEventRef(&e, &p), doc);
        EXPECT_EQ(doc["Action"].asString(), "Start");
        EXPECT_FALSE(doc.isMember("Paramter"));
        EXPECT_EQ(doc["Data"]["VehicleQuantity"].asUInt(), 2u);
    }
}

// Follows the component from its set-up to the frames: initComponent, createScene, setChannel,
// then packets. The frames are read back from the lines that the test environment records for each
// insertion.
TEST_F(VehiclesDistri_Line, realTimePacketsSendCountFramesAndCounts) {
    CVehiclesDistributionComponent component(g_vehiclesDistriSceneName);
    component.initComponent();
    EXPECT_TRUE(component.isValidRuleType(congestionRuleType));
    EXPECT_TRUE(component.isValidRuleType(vehicleLimitRuleType));
    IIntelliScene* scene = component.createScene();
    ASSERT_NE(scene, nullptr);
    scene->setChannel(1);
    EXPECT_EQ(scene->getSceneType(), 69);

    // Neither flags nor counts are set, yet frames are expected: they report the current counts
    // and do not wait for an alarm.
    VideoAnalyseEvent events[2] = {countEvent(0, 0, 0, 0), countEvent(0, 0, 0, 0)};
    events[0].ruleId = 1;
    events[0].ruleType = congestionRuleType;
    events[1].ruleId = 2;
    events[1].ruleType = vehicleLimitRuleType;
    VideoAnalysePacket packet{};
    packet.eventNum = 2;
    packet.events = events;
    packet.utc = 1700000000;

    scene->handlePacket(&packet, false, 0);  // not real-time: no frames
    EXPECT_TRUE(outputLines("insertedFrames.jsonl").empty());
    auto* vd = static_cast<CVehiclesDistributionScene*>(scene);
    // Called directly, which goes past the real-time test in handlePacket. The answer is the
    // number of frames sent and must equal the number of recorded lines.
    const int sent = vd->sendVehiclesDistriFrame(&packet);
    ASSERT_GT(sent, 0);
    std::vector<Json::Value> lines = outputLines("insertedFrames.jsonl");
    ASSERT_EQ(lines.size(), static_cast<size_t>(sent));
    EXPECT_EQ(lines[0]["channel"].asUInt(), 1u);
    EXPECT_EQ(lines[0]["doc"]["TrackType"].asString(), "ZvopTrack");
    // The block is made up of the extra part, the data part and 8 further bytes; a change to the
    // frame layout has to keep this sum.
    EXPECT_EQ(lines[0]["doc"]["IntelliFrame"].asString(), "Track");
    EXPECT_EQ(lines[0]["blockBytes"].asUInt(),
              lines[0]["extraBytes"].asUInt() + lines[0]["dataBytes"].asUInt() + 8);
    EXPECT_GT(lines[0]["dataBytes"].asUInt(), 0u);
    component.destroyScene(scene);

    // The rule classes reach the rule manager under their names.
    IIntelliRule* made = CRuleManager::instance()->createRule("VehicleLimitDetection", 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getAlgRuleType(), 198);
    // createRule hands the rule over to the caller, who deletes it.
    delete made;
    // with the default documents of their own type
    for (const char* type : {"CongestionDetection", "VehicleLimitDetection"}) {
        const CRuleManager::DefaultConfigFunction fill =
            CRuleManager::instance()->getDefaultConfigFunction(type);
        // Asserted, because the function pointer is called two lines further on.
        ASSERT_NE(fill, nullptr) << type;
        Json::Value doc;
        ASSERT_TRUE(fill(nullptr, doc));
        EXPECT_EQ(doc["Type"].asString(), type);
    }
}

// The line's loader registers the component under the scene name and the distribution manager's
// factory, through which the statistics finder and the requests reach the manager.
TEST_F(VehiclesDistri_Line, theLoaderRegistersTheComponentAndTheManagersFactory) {
    loadVehiclesDistribution();
    IIntelliComponent* component =
        CIntelliComponentManager::instance()->getComponent("VehiclesDistri");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getSceneTypeName(), "VehiclesDistri");
    Zorvan::Component::IClient* client = nullptr;
    // The look-up answers through a base type, so the cast gives null both when nothing is
    // registered under this iid and when it is a factory of another kind.
    auto* factory = dynamic_cast<IVehiclesDistribution::IFactory*>(
        Zorvan::Component::Detail::CComponentHelper::getComponentFactory(
            IVehiclesDistribution::IFactory::iid(), Zorvan::Component::ClassID::local,
            Zorvan::Component::ServerInfo::none, client));
    ASSERT_NE(factory, nullptr);
    // Comparing addresses shows that create gives out the one process-wide manager, so subscribers
    // attached through the factory and scenes that feed instance() meet in the same object.
    EXPECT_EQ(factory->create(), CVehiclesDistriManager::instance());
}

// The scene's real-time path: each real-time packet sends the count frames of the packet to the
// channel's stream and hands the channel's counts to the distribution manager's subscribers; a
// packet off the real-time path reaches neither.
TEST_F(VehiclesDistri_Line, handlePacketFeedsTheFramesAndTheManagerOnlyInRealTime) {
    // Records channel and document side by side: entry i of one list belongs to entry i of the
    // other.
    struct Sink {
        void onRealTime(int channel, const Json::Value& doc) {
            channels.push_back(channel);
            docs.push_back(doc);
        }
        std::vector<int> channels;
        std::vector<Json::Value> docs;
    } live;
    // Kept in a variable because detaching passes the same procedure as attaching. It points to
    // the local sink while the manager outlives the test, hence the detach at the end.
    const IVehiclesDistribution::RealTimeProc proc(&Sink::onRealTime, &live);
    CVehiclesDistriManager* manager = CVehiclesDistriManager::instance();
    ASSERT_TRUE(manager->attachRealTimeProc(2, proc));

    CVehiclesDistributionComponent component(g_vehiclesDistriSceneName);
    component.initComponent();
    IIntelliScene* scene = component.createScene();
    ASSERT_NE(scene, nullptr);
    scene->setChannel(2);
    VideoAnalyseEvent event = countEvent(1, 0, 4, 0);
    event.ruleId = 1;
    event.ruleType = congestionRuleType;
    VideoAnalysePacket packet{};
    packet.eventNum = 1;
    packet.events = &event;
    packet.utc = 1700000000;

    // Goes first, while both outputs are still empty, so anything found there could only come from
    // this packet.
    scene->handlePacket(&packet, false, 0);
    EXPECT_TRUE(outputLines("insertedFrames.jsonl").empty());
    EXPECT_TRUE(live.docs.empty());

    // The same packet with only the second argument changed, which shows that this argument alone
    // opens the real-time path.
    scene->handlePacket(&packet, true, 0);
    const std::vector<Json::Value> lines = outputLines("insertedFrames.jsonl");
    ASSERT_FALSE(lines.empty());
    for (const Json::Value& line : lines) {
        EXPECT_EQ(line["channel"].asUInt(), 2u);
        EXPECT_EQ(line["doc"]["IntelliFrame"].asString(), "Track");
    }
    // The frames come from the process's frame handler of index 0, whatever the scene's channel:
    // its index is the header's byte 6.
    std::string raw;
    ASSERT_TRUE(Zorvan::Infra::base64Decode(lines[0]["raw"].asString(),
                                            Zorvan::Infra::Base64Mode::strict, raw));
    // Asserted before byte 6 is read, since a shorter header would be indexed past its data.
    ASSERT_GT(raw.size(), 6u);
    EXPECT_EQ(raw.substr(0, 4), "ZVAV");
    // 0 although the scene is on channel 2: the handler's index and the stream's channel are
    // separate numbers.
    EXPECT_EQ(raw[6], 0);
    // Exactly one: the real-time packet gives one document, however many frames it sends, and the
    // earlier packet has added none.
    ASSERT_EQ(live.docs.size(), 1u);
    EXPECT_EQ(live.channels[0], 2);
    EXPECT_EQ(live.docs[0]["Channel"].asInt(), 2);
    EXPECT_TRUE(manager->detachRealTimeProc(2, proc));
    component.destroyScene(scene);
}

// The region request asks only a started vehicle-distribution analyser of the channel: one in use
// but not started is not asked and its lock is given back; a started one answers its count for
// the request's points, and a refusal of the service layer fails the request.
TEST_F(VehiclesDistri_Line, theRegionRequestAsksOnlyAStartedAnalyser) {
    antest::fakeAnls().reset();
    // Drops the resource manager left by earlier cases, so getAnalyser starts from a new one and
    // the fake fetched below belongs to this analyser.
    CDevAnalyserResourceMgr::destroyInstance();
    uint32_t version = noResourceVersion;
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getAnalyser(0, version, g_vehiclesDistriSceneName);
    ASSERT_NE(analyser, nullptr);
    antest::FakeVideoAnalyser* fake = antest::fakeAnls().last();
    ASSERT_NE(fake, nullptr);
    fake->roiCount = 12;
    fake->copyRoiPoints = true;
    // A manager of the test's own, with no table store and the system clock; the request needs
    // neither, only the channel's analyser.
    CVehiclesDistriManager manager(nullptr, nullptr);
    const Json::Value request =
        antest::parse(R"({"Channel": 0, "Region": [[0,0],[8191,0],[8191,8191],[15,8191]]})");
    Json::Value idle;
    EXPECT_FALSE(manager.getVehiclesRegionInfo(request, idle));
    EXPECT_TRUE(idle.isMember("VehiclesInfo"));
    // The member is present but null, so a failed request still has the reply's usual shape.
    EXPECT_TRUE(idle["VehiclesInfo"].isNull());
    EXPECT_EQ(0, fake->count("setTdsRoiRegion"));
    // Checked after each request, the failed ones included, because a path that returns early
    // without leaving the lock would block whoever uses the analyser next.
    ASSERT_TRUE(lockIsFree(analyser));

    // Declared ahead of start and alive until after stop, since the analyser is given its address.
    IgnoredPackets handler;
    // start, like stop at the end, is called with the analyser's lock held.
    analyser->enter();
    ASSERT_TRUE(analyser->start(&handler));
    analyser->leave();
    Json::Value reply;
    EXPECT_TRUE(manager.getVehiclesRegionInfo(request, reply));
    EXPECT_EQ(12, reply["VehiclesInfo"]["VehicleQuantity"].asInt());
    EXPECT_EQ(1, fake->count("setTdsRoiRegion"));
    EXPECT_EQ(4u, fake->lastA);  // the request's four points
    // on the analyser's 1024 grid
    EXPECT_EQ(std::vector<int32_t>({0, 0, 1023, 0, 1023, 1023, 1, 1023}), fake->roiPoints);
    ASSERT_TRUE(lockIsFree(analyser));
    // another channel's request does not reach this channel's analyser
    Json::Value other = request;
    other["Channel"] = 1;
    Json::Value elsewhere;
    EXPECT_FALSE(manager.getVehiclesRegionInfo(other, elsewhere));
    EXPECT_TRUE(elsewhere["VehiclesInfo"].isNull());
    // Still the one call from before: the request for channel 1 was not passed on.
    EXPECT_EQ(1, fake->count("setTdsRoiRegion"));
    ASSERT_TRUE(lockIsFree(analyser));
    // The fake keeps its count of 12 but now reports failure, so the test would notice a quantity
    // copied into the reply in spite of the refusal.
    fake->setStatus("setTdsRoiRegion", -1);
    Json::Value refused;
    EXPECT_FALSE(manager.getVehiclesRegionInfo(request, refused));
    EXPECT_FALSE(refused["VehiclesInfo"].isMember("VehicleQuantity"));
    ASSERT_TRUE(lockIsFree(analyser));

    // Taken down in reverse: the analyser is stopped under its lock first, then the resource
    // manager is stopped and destroyed. After that the analyser pointer must not be used.
    analyser->enter();
    analyser->stop();
    analyser->leave();
    CDevAnalyserResourceMgr::instance()->stop();
    CDevAnalyserResourceMgr::destroyInstance();
}
