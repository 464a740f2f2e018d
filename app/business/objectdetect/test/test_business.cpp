// The object-detection business: person reports of the non-real-time results and the patrol
// requests in and outside the patrol mode.
#include <gtest/gtest.h>

#include <cstring>

#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/business/objectdetect/ObjectDetectBusiness.h"
#include "app/business/objectdetect/ObjectDetectComponent.h"
#include "app/business/objectdetect/ObjectDetectScene.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/JsonAccess.h"
#include "app/framework/AnalyserAdapter.h"
#include "app/framework/IntelliComponentManager.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInServices.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_Business : public odtest::ObjectDetectTest {
protected:
    // What a business of the line needs to start: the component registered, analysis resources
    // for its scene type, and a product that lets it start without rules.
    void prepareStart() {
        setProductDefinition(R"({"ObjectDetect": [{"SupportStartNoRule": true}]})");
        auto component = std::make_shared<CObjectDetectComponent>("ObjectDetect");
        component->initComponent();
        CIntelliComponentManager::instance()->registerComponent(component);
        for (VideoAnalyseCost& c : antest::fakeAnls().costs)
            if (c.sceneType == 29) c.cost[2] = 40;
    }
};

VideoAnalyseObject objectOf(uint32_t id, uint8_t kind, VideoAnalyseAttr* attr) {
    VideoAnalyseObject o;
    std::memset(&o, 0, sizeof o);
    o.id = id;
    o.kind = kind;
    o.x1 = 10, o.y1 = 20, o.x2 = 30, o.y2 = 40;
    o.attr = attr;
    return o;
}

}  // namespace

TEST_F(ObjectDetect_Business, personsOfANonRealTimeResultAreReported) {
    CObjectDetectBusiness business(0, "ObjectDetect");
    VideoAnalyseAttr attr;
    std::memset(&attr, 0, sizeof attr);
    // The report takes the four words after the attribute record's first four, cut to 16 bits.
    const uint32_t words[8] = {1, 2, 3, 4, 11, 12, 0x10013, 14};
    std::memcpy(attr.bytes, words, sizeof words);
    float feature[4] = {1, 2, 3, 4};
    std::vector<VideoAnalyseObject> objects = {objectOf(70001, 1, &attr), objectOf(5, 1, nullptr),
                                               objectOf(6, 2, &attr)};
    objects[0].extraData = feature;
    objects[0].extraLen = sizeof feature;
    VideoAnalysePacket result;
    std::memset(&result, 0, sizeof result);
    result.objectNum = static_cast<uint32_t>(objects.size());
    result.objects = objects.data();
    result.frameSeq = 46;
    // The service's time word: the presentation time stamp the report carries.
    result.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(1430871));
    Zorvan::Memory::CPacket packet(5120, 0);
    ASSERT_TRUE(packet.valid());
    packet.setLength(0);
    packet.putBuffer(&result, sizeof result);
    const Json::Value doc = parse(R"({"EventList": [{"Code": "HumanTrait"}],
                                     "VideoAnalysePacket": {"Offset": 0, "Length": 200}})");

    std::string out =
        kv::test::captured([&] { business.onNotRealTimeAnalyseData(0, 29, packet, doc); });
    EXPECT_NE(out.find("obj extra is NULL!"), std::string::npos) << out;
    std::vector<Json::Value> reports = platformEvents("personReport");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["size"].asInt(), 136);
    EXPECT_EQ(reports[0]["sceneType"].asInt(), 29);
    EXPECT_EQ(reports[0]["featureLength"].asUInt(), sizeof feature);
    EXPECT_EQ(reports[0]["objectId"].asUInt(), 70001u & 0xFFFF);  // 16 bits
    EXPECT_EQ(reports[0]["pts"].asUInt64(), 1430871u);            // not the frame sequence
    EXPECT_TRUE(reports[0]["hasFeature"].asBool());
    EXPECT_EQ(jsonCompact(reports[0]["attr"]), "[11,12,19,14]");

    // No event list, or an offset past the packet: nothing is read.
    business.onNotRealTimeAnalyseData(0, 29, packet, parse(R"({"VideoAnalysePacket": {}})"));
    business.onNotRealTimeAnalyseData(
        0, 29, packet,
        parse(R"({"EventList": [], "VideoAnalysePacket": {"Offset": 100, "Length": 200}})"));
    EXPECT_EQ(platformEvents("personReport").size(), 1u);
    // An offset past the packet's length is not read, even where the buffer beyond it holds a
    // whole result.
    Zorvan::Memory::CPacket stale(5120, 0);
    ASSERT_TRUE(stale.valid());
    stale.setLength(0);
    stale.putBuffer(&result, sizeof result);
    stale.putBuffer(&result, sizeof result);
    ASSERT_TRUE(stale.setLength(sizeof result - 8));
    Json::Value past = doc;
    past["VideoAnalysePacket"]["Offset"] = static_cast<Json::UInt64>(sizeof result);
    business.onNotRealTimeAnalyseData(0, 29, stale, past);
    EXPECT_EQ(platformEvents("personReport").size(), 1u);
    // Nor a result that starts within the length but ends past it.
    Zorvan::Memory::CPacket cut(5120, 0);
    ASSERT_TRUE(cut.valid());
    cut.setLength(0);
    const std::vector<uint8_t> lead(150, 0);
    cut.putBuffer(lead.data(), lead.size());
    cut.putBuffer(&result, sizeof result);
    ASSERT_TRUE(cut.setLength(300));
    Json::Value within = doc;
    within["VideoAnalysePacket"]["Offset"] = 150;
    business.onNotRealTimeAnalyseData(0, 29, cut, within);
    EXPECT_EQ(platformEvents("personReport").size(), 1u);

    // A marked frame record ends the handling before any person is looked at.
    result.snapFlag = 1;
    Zorvan::Memory::CPacket marked(5120, 0);
    ASSERT_TRUE(marked.valid());
    marked.setLength(0);
    marked.putBuffer(&result, sizeof result);
    out = kv::test::captured([&] { business.onNotRealTimeAnalyseData(0, 29, marked, doc); });
    EXPECT_EQ(out.find("obj extra is NULL!"), std::string::npos) << out;
    EXPECT_EQ(platformEvents("personReport").size(), 1u);

    // A person whose feature length comes without a feature reports none, of length 0.
    objects[0].extraData = nullptr;
    business.onNotRealTimeAnalyseData(0, 29, packet, doc);
    reports = platformEvents("personReport");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["featureLength"].asUInt(), 0u);
    EXPECT_FALSE(reports[1]["hasFeature"].asBool());
    // A readable result in a document without an event list is not read.
    Json::Value noEvents = doc;
    noEvents.removeMember("EventList");
    business.onNotRealTimeAnalyseData(0, 29, packet, noEvents);
    EXPECT_EQ(platformEvents("personReport").size(), 2u);
}

// With a master/slave group: a master channel's result goes to its strategy (when there is one)
// and reports no person; a slave channel reports its persons only while a master that lists it
// has a strategy.
TEST_F(ObjectDetect_Business, masterSlaveGroupsDecideWhoReportsPersons) {
    class Business : public CObjectDetectBusiness {
    public:
        using CObjectDetectBusiness::CObjectDetectBusiness;
        void useLinkage(CZvopLinkageMgr* manager) { m_linkageMgr = manager; }
    };
    nltest::linkage().reset();
    VideoAnalyseAttr attr;
    std::memset(&attr, 0, sizeof attr);
    std::vector<VideoAnalyseObject> objects = {objectOf(7, 1, &attr)};
    VideoAnalysePacket result;
    std::memset(&result, 0, sizeof result);
    result.objectNum = 1;
    result.objects = objects.data();
    Zorvan::Memory::CPacket packet(5120, 0);
    ASSERT_TRUE(packet.valid());
    packet.setLength(0);
    packet.putBuffer(&result, sizeof result);
    const Json::Value doc = parse(R"({"EventList": [{"Code": "HumanTrait"}],
                                     "VideoAnalysePacket": {"Offset": 0, "Length": 200}})");
    struct Case {
        int channel;
        bool strategy;
        const char* calls;  // of the linkage manager, joined by ","
        size_t reports;
    };
    const Case cases[] = {
        {0, true, "strategy 0 29,dispatch", 0},  // a master: to its strategy only
        {0, false, "strategy 0 29", 0},          // a master without strategy: nothing
        {2, true, "strategy 0 29", 1},           // a slave of a master with a strategy
        {2, false, "strategy 0 29,strategy 5 29", 0},
        {3, true, "strategy 0 29,strategy 5 29", 0},  // in no master's set
    };
    size_t reported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        SCOPED_TRACE(c.strategy);
        nltest::linkage().reset();
        nltest::linkage().mainSub = {{0, {1, 2}}, {5, {4}}};
        nltest::linkage().hasStrategy = c.strategy;
        Business business(c.channel, "ObjectDetect");
        business.useLinkage(nltest::linkageManager());
        business.onNotRealTimeAnalyseData(c.channel, 29, packet, doc);
        std::string calls;
        for (const std::string& call : nltest::linkage().linkageManager())
            calls += (calls.empty() ? "" : ",") + call;
        EXPECT_EQ(calls, c.calls);
        reported += c.reports;
        EXPECT_EQ(platformEvents("personReport").size(), reported);
    }
    nltest::linkage().reset();
}

TEST_F(ObjectDetect_Business, patrolRequestsOutsideThePatrolModeAreIgnored) {
    CObjectDetectBusiness business(40, "ObjectDetect");
    EXPECT_FALSE(business.isPatrolMode());
    business.onPatrol(1);
    business.onPatrol(2);
    business.stop();
    business.onPatrol(1);
    EXPECT_FALSE(business.isPatrolAttached());
    EXPECT_TRUE(business.isSupportedSubstatus());
}

namespace {

class NoBroker : public Zorvan::AppIntelli::IIntelliSceneBroker {
public:
    void reportConfig(const Json::Value&) override {}
    void stopRuleFrame(const Json::Value&) override {}
};

// A business of the line started with a configuration without rules (after prepareStart).
class StartedBusiness : public CObjectDetectBusiness {
public:
    using CObjectDetectBusiness::CObjectDetectBusiness;
    bool configureAndStart(NoBroker& broker) {
        init(&broker, parse(R"({"Status": 0, "Type": 0, "Value": 1})"));
        Json::Value config(Json::objectValue);
        config["Global"] = parse(R"({"Scene": {"Type": "ObjectDetect"}})");
        config["Module"] = parse("[]");
        config["Rule"] = parse("[]");
        CIntelliBasicBusiness::updateConfig(config);
        return start();
    }
    CObjectDetectScene* scene() const {
        return m_adapter != nullptr ? dynamic_cast<CObjectDetectScene*>(m_adapter->getScene())
                                    : nullptr;
    }
    static antest::FakeVideoAnalyser* analyserOf(int channel) {
        antest::FakeVideoAnalyser* fake = nullptr;
        for (antest::FakeVideoAnalyser* f : antest::fakeAnls().analysers)
            if (!f->released && f->desc.channel == channel) fake = f;
        return fake;
    }
};

}  // namespace

// In the "TroVix" video scene the channel's patrol restarts the analysis with no rules (kind 1)
// and stops it (kind 2), until the business stops.
TEST_F(ObjectDetect_Business, theTroVixSceneLetsThePatrolStartAndStopTheAnalysis) {
    prepareStart();
    kv::platform::pushConfig("SceneModeManager", parse(R"({"VideoScene": [{"Mode": "TroVix"}]})"));
    NoBroker broker;
    {
        // No analyser can be made: the start fails and no patrol mode begins.
        antest::fakeAnls().createFails = true;
        StartedBusiness refused(1, "ObjectDetect");
        EXPECT_FALSE(refused.configureAndStart(broker));
        EXPECT_FALSE(refused.isPatrolMode());
        refused.stop();
        antest::fakeAnls().createFails = false;
    }
    StartedBusiness business(0, "ObjectDetect");
    ASSERT_TRUE(business.configureAndStart(broker));
    EXPECT_TRUE(business.isPatrolMode());
    EXPECT_TRUE(business.isPatrolAttached());
    antest::FakeVideoAnalyser* fake = StartedBusiness::analyserOf(0);
    ASSERT_NE(fake, nullptr);
    const int rules = fake->count("setRuleConfig"), starts = fake->count("start"),
              stops = fake->count("stop");
    business.onPatrol(1);
    EXPECT_EQ(fake->count("setRuleConfig"), rules + 1);
    EXPECT_EQ(fake->lastU, 0u);  // no rules
    EXPECT_EQ(fake->count("start"), starts + 1);
    business.onPatrol(2);
    EXPECT_EQ(fake->count("stop"), stops + 1);
    business.onPatrol(7);
    EXPECT_EQ(fake->count("start"), starts + 1);
    EXPECT_EQ(fake->count("stop"), stops + 1);
    business.stop();
    EXPECT_FALSE(business.isPatrolMode());
    EXPECT_FALSE(business.isPatrolAttached());
    kv::platform::pushConfig("SceneModeManager", parse(R"({"VideoScene": [{"Mode": "Normal"}]})"));
}

// The patrol mode begins only where the channel's video scene says "TroVix": not for a scene
// list shorter than the channel, nor in another mode, where a patrol request changes nothing.
TEST_F(ObjectDetect_Business, thePatrolModeFollowsTheChannelsVideoScene) {
    prepareStart();
    NoBroker broker;
    struct Case {
        int channel;
        const char* scenes;
        bool mode, attached;
    } cases[] = {
        {1, R"([{"Mode": "TroVix"}])", false, false},
        {0, R"([{"Mode": "Normal"}])", false, false},
        {0, R"([{"Mode": "TroVix"}])", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Json::Value mode(Json::objectValue);
        mode["VideoScene"] = parse(c.scenes);
        kv::platform::pushConfig("SceneModeManager", mode);
        StartedBusiness business(c.channel, "ObjectDetect");
        ASSERT_TRUE(business.configureAndStart(broker));
        EXPECT_EQ(business.isPatrolMode(), c.mode);
        EXPECT_EQ(business.isPatrolAttached(), c.attached);
        antest::FakeVideoAnalyser* fake = StartedBusiness::analyserOf(c.channel);
        ASSERT_NE(fake, nullptr);
        const int rules = fake->count("setRuleConfig"), starts = fake->count("start");
        business.onPatrol(1);
        EXPECT_EQ(fake->count("setRuleConfig"), rules + (c.mode ? 1 : 0));
        EXPECT_EQ(fake->count("start"), starts + (c.mode ? 1 : 0));
        business.stop();
    }
    kv::platform::pushConfig("SceneModeManager", parse(R"({"VideoScene": [{"Mode": "Normal"}]})"));
}

// The traffic-flow statistics follow the business: its rules with each configuration, its start
// for the channel and scene class, its stop.
TEST_F(ObjectDetect_Business, theTrafficFlowStatisticsFollowTheBusiness) {
    struct Recorder : CTrafficFlowStat {
        std::vector<std::string> calls;
        bool start(unsigned channel, int, const std::string& sceneClass,
                   const Json::Value& rules) override {
            calls.push_back("start " + std::to_string(channel) + " " + sceneClass + " " +
                            jsonCompact(rules));
            return true;
        }
        void stop() override { calls.push_back("stop"); }
        void updateRule(const std::string& sceneClass, unsigned channel,
                        const Json::Value& rules) override {
            calls.push_back("updateRule " + sceneClass + " " + std::to_string(channel) + " " +
                            jsonCompact(rules));
        }
        void appendFlowStat(unsigned, unsigned, time_t, const std::string&, int,
                            unsigned) override {}
    };
    struct Installed {
        CTrafficFlowStat* const before = CTrafficFlowStat::current();
        explicit Installed(CTrafficFlowStat* stat) { CTrafficFlowStat::setInstance(stat); }
        ~Installed() { CTrafficFlowStat::setInstance(before); }
    };
    prepareStart();
    Recorder stat;
    Installed installed(&stat);
    NoBroker broker;
    StartedBusiness business(1, "ObjectDetect");
    ASSERT_TRUE(business.configureAndStart(broker));
    business.stop();
    EXPECT_EQ(stat.calls, (std::vector<std::string>{"updateRule ObjectDetect 1 []",
                                                    "start 1 ObjectDetect []", "stop"}));
}

// A new snapshot-type setting of a running scene reaches its analyser as the snapshot strategy.
TEST_F(ObjectDetect_Business, aRunningSceneHandsItsSnapshotStrategyToItsAnalyser) {
    prepareStart();
    NoBroker broker;
    StartedBusiness business(0, "ObjectDetect");
    ASSERT_TRUE(business.configureAndStart(broker));
    CObjectDetectScene* scene = business.scene();
    ASSERT_NE(scene, nullptr);
    antest::FakeVideoAnalyser* fake = StartedBusiness::analyserOf(0);
    ASSERT_NE(fake, nullptr);
    const int before = fake->count("setSnapStrategy");
    scene->onObjectDetectSnapshot(std::make_shared<Json::Value>(parse("[{}]")));
    EXPECT_EQ(fake->count("setSnapStrategy"), before + 1);
    business.stop();
}

// A running scene follows "VideoAnalyseMode" (the value at its start and every later one), and
// the platform's two functions reach the running analyser: "enableOptiSnap" that of the channel
// it names, with its switch, "detailSnapShot" the scene's own.
TEST_F(ObjectDetect_Business, aRunningSceneFollowsTheAnalyseModeAndItsFunctions) {
    prepareStart();
    const auto modes = [](const char* mode) {
        return parse(std::string(R"([[{"PtzPresetId": 0, "Type": "ObjectDetect", "Mode": [")") +
                     mode + "\"]}]]");
    };
    kv::platform::pushConfig("VideoAnalyseMode", modes("TrigDetect"));
    NoBroker broker;
    StartedBusiness business(0, "ObjectDetect");
    ASSERT_TRUE(business.configureAndStart(broker));
    antest::FakeVideoAnalyser* fake = StartedBusiness::analyserOf(0);
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(fake->count("setWorkState"), 1);
    EXPECT_EQ(fake->lastU, 1u);
    kv::platform::pushConfig("VideoAnalyseMode", modes("AlltimeDetect"));
    ASSERT_EQ(fake->count("setWorkState"), 2);
    EXPECT_EQ(fake->lastU, 0u);

    CObjectDetectScene::enableOptiSnap(parse(R"({"first": 0, "second": 29, "third": true})"));
    ASSERT_EQ(fake->count("enableOptiSnap"), 1);
    EXPECT_EQ(fake->lastU, 1u);
    CObjectDetectScene::enableOptiSnap(parse(R"({"third": false})"));
    ASSERT_EQ(fake->count("enableOptiSnap"), 2);
    EXPECT_EQ(fake->lastU, 0u);
    // No analyser runs on channel 1.
    CObjectDetectScene::enableOptiSnap(parse(R"({"first": 1, "third": true})"));
    EXPECT_EQ(fake->count("enableOptiSnap"), 2);

    EXPECT_TRUE(
        kv::platform::callStandInFunction("detailSnapShot", parse(R"({"uuid": "x"})"), "test"));
    EXPECT_EQ(fake->count("detailSnapShotEx"), 1);
    business.stop();
}
