// The linkage manager on the stand-in platform: strategies from the product definition's groups,
// default and current configurations, dispatch and stop, and the manual-track request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/business/linkage/CrowdDistriMapLinkageStrategy.h"
#include "app/business/linkage/NormalLinkageStrategy.h"
#include "app/business/linkage/ObjectDetectLinkageStrategy.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/linkage/test/LinkageTestEnv.h"
#include "app/config/PlatformComponents.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Component.h"

namespace {

using namespace Zorvan::Intelli;
using lktest::parse;

// The tests call camera() first and build a CZvopLinkageMgr after it. Its first document is the
// product definition, its second holds the configurations and the platform's prepared answers. The
// order matters, since the strategies come from the groups in force when the manager is made. What
// the manager asked of the platform is then read back with platformLines().
class Linkage_Manager : public lktest::LinkageTest {
protected:
    // Sends a request line to the stand-in request relay, as a client does.
    Json::Value relayCall(const std::string& line) {
        auto relay = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::IRPCServerRelay>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
        auto* standIn = dynamic_cast<kv::platform::CRpcServerRelay*>(relay.get());
        return standIn != nullptr ? parse(standIn->call(line)) : Json::Value();
    }
    // A null cls leaves the "class" key out altogether, which is a different request from one with
    // an empty class. The object is fixed at 42, the number manualTrackAsksThePlatformOncePerToken
    // later looks for in the strategy's record.
    static std::string trackRequest(unsigned token, const char* cls = "Normal") {
        return std::string(R"({"service": "masterSlaveGroup", "method": "track", "params": {)") +
               R"("token": )" + std::to_string(token) +
               (cls != nullptr ? std::string(R"(, "class": ")") + cls + "\"" : std::string()) +
               R"(, "objectID": 42}})";
    }
};

// Strategies are counted per pair of master channel and scene value, not per group. In the first
// case two groups share the pair (0, 0) and give one strategy, while in the second a single group
// gives the pairs (0, 0) and (0, 29) and so two.
TEST_F(Linkage_Manager, groupsMakeOneStrategyPerMasterAndSceneValue) {
    struct Case {
        const char* groups;
        size_t strategies;
        int sceneValue;  // a value that must have a strategy for master 0
    } cases[] = {
        // Two groups sharing master 0 and "Normal": one strategy serving both slaves.
        {R"([{"Master": {"Channel": 0}, "Slaver": {"Channel": 1}, "LinkageScene": [{"Class": "Normal"}]},
            {"Master": {"Channel": 0}, "Slaver": {"Channel": 2}, "LinkageScene": [{"Class": "Normal"}]}])",
         1, 0},
        // "Normal" and "ObjectDetect" in one group: two strategies for the same master.
        {R"([{"Master": {"Channel": 0}, "Slaver": {"Channel": 1},
              "LinkageScene": [{"Class": "Normal"}, {"Class": "ObjectDetect"}]}])",
         2, 29},
        // "SmartMotionDetection" has the table value 0: a normal strategy; an unknown class none.
        {R"([{"Master": {"Channel": 0}, "Slaver": {"Channel": 1},
              "LinkageScene": [{"Class": "SmartMotionDetection"}, {"Class": "NoSuchClass"}]}])",
         1, 0},
        // "CrowdDistriMap" makes the crowd-map strategy (value 37).
        {R"([{"Master": {"Channel": 0}, "Slaver": {"Channel": 1},
              "LinkageScene": [{"Class": "CrowdDistriMap"}]}])",
         1, 37},
        // A group without scenes makes nothing.
        {R"([{"Master": {"Channel": 0}, "Slaver": {"Channel": 1}}])", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        camera(std::string(R"({"MasterSlaveGroup": {"GroupInfo": )") + c.groups + "}}", "{}");
        CZvopLinkageMgr manager;
        // The manager lives for one pass of the loop, so the count of a case starts from nothing
        // and cannot include strategies of the case before.
        EXPECT_EQ(manager.strategyCount(), c.strategies);
        // A sceneValue of -1 marks the case that makes no strategy, where there is nothing to look
        // up.
        if (c.sceneValue >= 0) {
            EXPECT_NE(manager.findStrategy(0, c.sceneValue), nullptr);
        }
    }
    ILinkageStrategy* normal = nullptr;
    // The loop leaves the definition of its last case in force, the one without scenes. The first
    // case is therefore set again before a new manager is made for the checks on shared slaves.
    camera(std::string(R"({"MasterSlaveGroup": {"GroupInfo": )") + cases[0].groups + "}}", "{}");
    CZvopLinkageMgr manager;
    normal = manager.findStrategy(0, 0);
    ASSERT_NE(normal, nullptr);
    // Both groups feed the same strategy, so its slaves are the union of theirs, 1 and 2. The
    // manager's own map from master to slaves must agree with it.
    EXPECT_EQ(normal->getSubChannels(), (std::set<int>{1, 2}));
    EXPECT_EQ(manager.getMainSubMap()[0], (std::list<int>{1, 2}));
    EXPECT_EQ(manager.getSceneValueToType("CrowdDistriMap"), 37);
    // 255 is the answer for a class name that is not in the table. It cannot be 0, because 0 is a
    // real value, shared by "Normal" and "SmartMotionDetection".
    EXPECT_EQ(manager.getSceneValueToType("NoSuchClass"), 255);
}

TEST_F(Linkage_Manager, noGroupsNoManager) {
    camera(R"({"MasterSlaveGroup": {"Other": 1}})", "{}");
    // instance() is asked here instead of the constructor, because it is instance() that declines
    // to give a manager. A "MasterSlaveGroup" without "GroupInfo" counts the same as a definition
    // with no "MasterSlaveGroup" at all.
    EXPECT_EQ(CZvopLinkageMgr::instance(), nullptr);
    camera("{}", "{}");
    EXPECT_EQ(CZvopLinkageMgr::instance(), nullptr);
}

// The manager writes default configurations when it is made, and the test reads them back from the
// configuration manager. English switches linkage and relay on, while Simplified Chinese and an
// unset language leave both off. The remaining values are the same in the three cases.
TEST_F(Linkage_Manager, defaultsFollowTheLanguageAndTheCapabilities) {
    struct Case {
        const char* configs;
        bool on;
    } cases[] = {
        {R"({"Language": "SimpChinese"})", false},
        {R"({"Language": "English"})", true},
        {"{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configs);
        camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
               std::string(R"({"configs": )") + c.configs + R"(,
                 "productDefinition": {"MasterSlaveGroup": {
                   "TrackingMode": {"Support": true}, "SupportRelayTrack": true,
                   "TrackingDurationLimit": {"Support": true, "Duration": [0, 60]},
                   "PriorityNewTarget": {"Support": true}}}})");
        CZvopLinkageMgr manager;
        auto config = Platform::configMgr();
        ASSERT_TRUE(config);
        Json::Value global, group;
        ASSERT_TRUE(config->getConfigValue("MasterSlaveGlobal", global));
        ASSERT_TRUE(config->getConfigValue("MasterSlaveGroup", group));
        ASSERT_EQ(global.size(), 1u);
        const Json::Value& entry = global[0];
        EXPECT_EQ(entry["Enable"].asBool(), c.on);
        EXPECT_EQ(entry["EnableRelayTrack"].asBool(), c.on);
        EXPECT_EQ(entry["TrackingMode"].asString(), c.on ? "RelayTracking" : "LinkageTracking");
        // The default upper limit is 30 although the capability allows durations up to 60, so the
        // default is not copied from the capability's range. The limit is also written as
        // disabled, whatever the language.
        EXPECT_EQ(entry["TrackingDurationLimit"],
                  parse(R"({"Enable": false, "Duration": [0, 30]})"));
        EXPECT_EQ(entry["PriorityNewTarget"], parse(R"({"Enable": false, "MinDuration": 5})"));
        EXPECT_EQ(entry["LocateUnlockTime"].asInt(), 30);
        EXPECT_EQ(entry["TrackIdleTime"].asInt(), 15);
        EXPECT_EQ(entry["TrackZoomScale"].asInt(), 40);
        // Comparing with a Json boolean checks the type as well as the value. asBool() would also
        // accept a number such as 1.
        EXPECT_EQ(entry["AutoTrack"], Json::Value(true));
        EXPECT_EQ(entry["AutoTrackTime"], parse("[0, 0]"));
        EXPECT_EQ(entry["PriorityArea"], Json::Value(Json::arrayValue));
        ASSERT_EQ(group.size(), 1u);
        EXPECT_EQ(group[0]["Group"].asUInt(), 0u);
        // JsonCpp's equality treats a signed and an unsigned integer as different even when the
        // numbers match. "Group" is therefore checked through asUInt() and taken out before the
        // rest of the entry is compared with parsed text.
        group[0].removeMember("Group");
        EXPECT_EQ(group, parse(R"([{"Type": 11,
            "Master": [{"Channel": 0, "Serial": "Group0_Main0"}],
            "Slaver": [{"Channel": 1, "Preset": -1, "Serial": "Group0_Subr1"}]}])"));
    }

    // A registered default stays as it is.
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"configs": {"Language": "English"}})");
    auto config = Platform::configMgr();
    ASSERT_TRUE(config);
    // The default has to be registered before the manager is made, as the constructor is where
    // defaults are written. With English the manager's own default would have "Enable" true, so
    // the false value and the extra key "Mine" both show that the registered entry survived.
    config->setDefaultAndConfig("MasterSlaveGlobal", parse(R"([{"Enable": false, "Mine": 1}])"),
                                Json::Value());
    CZvopLinkageMgr manager;
    Json::Value global;
    ASSERT_TRUE(config->getConfigValue("MasterSlaveGlobal", global));
    EXPECT_EQ(global, parse(R"([{"Enable": false, "Mine": 1}])"));
}

TEST_F(Linkage_Manager, configurationsActivateStrategiesAndBadOnesChangeNothing) {
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}, {"Class": "ObjectDetect"}])"),
           R"({"configs": {"MasterSlaveGlobal": [{"Enable": true, "AutoTrack": true}],
                           "VideoAnalyseModule": [[{"Type": "ObjectDetect",
                               "ObjectDetectLinkLocation": {"LocateDirection": {"Back": true}}}]]}})");
    CZvopLinkageMgr manager;
    // The two lookups differ in what they demand. getLinkageStrategy needs the strategy to be
    // active, here with both "Enable" and "AutoTrack" true, while getEnableStrategy is content
    // with "Enable", as the later pushes show.
    EXPECT_NE(manager.getLinkageStrategy(0, 0), nullptr);
    EXPECT_NE(manager.getEnableStrategy(0, 29), nullptr);
    // Channel 1 is the slave of this group. Strategies are filed under their master, so a lookup
    // by the slave's channel finds nothing.
    EXPECT_EQ(manager.getLinkageStrategy(1, 0), nullptr);

    // Later changes arrive through the attached procedures; a null or non-array value is ignored.
    kv::platform::pushConfig("MasterSlaveGlobal", Json::Value());
    EXPECT_NE(manager.getLinkageStrategy(0, 0), nullptr);
    kv::platform::pushConfig("MasterSlaveGlobal", parse(R"({"Enable": false})"));
    // The pushed object says "Enable": false, yet the strategy stays active. The value is taken as
    // an array with one entry per master, and a bare object is dropped whole instead of being read
    // as the first entry.
    EXPECT_NE(manager.getLinkageStrategy(0, 0), nullptr);
    kv::platform::pushConfig("MasterSlaveGlobal",
                             parse(R"([{"Enable": true, "AutoTrack": false}])"));
    EXPECT_EQ(manager.getLinkageStrategy(0, 0), nullptr);
    // With "AutoTrack" off the strategy no longer answers to alarms, but it remains enabled. The
    // manual track tests rely on this state.
    EXPECT_NE(manager.getEnableStrategy(0, 0), nullptr);
    kv::platform::pushConfig("MasterSlaveGlobal", parse(R"([{"Enable": false}])"));
    EXPECT_EQ(manager.getEnableStrategy(0, 0), nullptr);
}

TEST_F(Linkage_Manager, groupAndModuleSettingsReachTheirStrategy) {
    camera(
        R"({"MasterSlaveGroup": {"GroupInfo": [{"Master": {"Channel": 0}, "Slaver": {"Channel": 1},
                                                   "LinkageScene": [{"Class": "ObjectDetect"}]}]},
               "ObjectDetect": [{"ObjectDetectLinkLocation": {"LocateDirection": {"SupportBack": true}}}]})",
        R"({"configs": {"MasterSlaveGroup": [{"Slaver": [{"Region": [[100, 200], [300, 400]]}]}],
                           "VideoAnalyseModule": [[
                               {"Type": "Normal", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": false}}},
                               {"Type": "ObjectDetect", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": true}}}]]}})");
    CZvopLinkageMgr manager;
    auto* strategy = dynamic_cast<CObjectDetectLinkageStrategy*>(manager.findStrategy(0, 29));
    ASSERT_NE(strategy, nullptr);
    int rect[4] = {};
    strategy->controlRect(rect);
    // The region's two corner points are laid out flat in the order they are given, so [[100,
    // 200], [300, 400]] becomes 100, 200, 300, 400. The array starts as zeros, which makes a
    // region that was not delivered show up here.
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_TRUE(strategy->snapBack());  // the module of the strategy's own class
}

// The module comes from the master channel's entry, the first one of the strategy's class.
TEST_F(Linkage_Manager, theModuleIsTheFirstOfItsClassOnTheMasterChannel) {
    camera(
        R"({"MasterSlaveGroup": {"GroupInfo": [{"Master": {"Channel": 1}, "Slaver": {"Channel": 2},
                                                   "LinkageScene": [{"Class": "ObjectDetect"}]}]},
               "ObjectDetect": [{"ObjectDetectLinkLocation": {"LocateDirection": {"SupportBack": true}}},
                                {"ObjectDetectLinkLocation": {"LocateDirection": {"SupportBack": true}}}]})",
        R"({"configs": {"VideoAnalyseModule": [
               [{"Type": "ObjectDetect", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": false}}}],
               [{"Type": "ObjectDetect", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": true}}},
                {"Type": "ObjectDetect", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": false}}}]]}})");
    // Three modules compete for this strategy. The entry of channel 0 and the second entry of
    // channel 1 both say false, so snapBack() is true only if the channel is picked by the master
    // and the first match in it wins.
    CZvopLinkageMgr manager;
    auto* strategy = dynamic_cast<CObjectDetectLinkageStrategy*>(manager.findStrategy(1, 29));
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->snapBack());
}

TEST_F(Linkage_Manager, dispatchReachesTheStrategyAndStopWithAnUnknownSceneUsesValueZero) {
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"configs": {"MasterSlaveGlobal": [{"Enable": true, "AutoTrack": true}]}})");
    CZvopLinkageMgr manager;
    ILinkageStrategy* strategy = manager.getLinkageStrategy(0, 0);
    ASSERT_NE(strategy, nullptr);
    // The alarm names object 5 with a box on a scale of 8192, and the packet carries the same
    // object on a scale of 1024. Dividing by 8 turns 800 and 1600 into 100 and 200, so both
    // describe one target.
    lktest::CResult alarm({{5, 1, {100, 100, 200, 200}}}, 0);
    manager.dispatchIntelliData(strategy, parse(R"({"EventList": [{"Code": "CrossLineDetection",
        "Data": {"Object": {"ObjectType": "Human", "ObjectID": 5,
                            "BoundingBox": [800, 800, 1600, 1600]}}}]})"),
                                alarm.packet());
    // A null strategy must be tolerated, since the lookups return null when nothing serves a
    // scene. The single action counted below shows that this call sent nothing.
    manager.dispatchIntelliData(nullptr, Json::Value(), alarm.packet());
    auto* normal = static_cast<CNormalLinkageStrategy*>(strategy);
    EXPECT_EQ(normal->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    ASSERT_EQ(platformLines("interTrackAction").size(), 1u);

    // The unknown class maps to 255, under which no strategy is filed. The stop still reaches the
    // normal strategy under value 0, and the second command, with action 2, is its stop.
    manager.stopLinkageStrategy(0, "NoSuchClass");
    EXPECT_EQ(normal->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    auto actions = platformLines("interTrackAction");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1]["command"]["Action"].asInt(), 2);
}

TEST_F(Linkage_Manager, manualTrackAsksThePlatformOncePerToken) {
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"configs": {"MasterSlaveGlobal": [{"Enable": true, "AutoTrack": false}]},
               "appAdapter": {"groupsByToken": {"7": {"Main": 0, "Sub": 1}}}})");
    CZvopLinkageMgr manager;
    // The platform resolves token 7 to master 0 and slave 1, and the manager keeps that answer.
    // The second request is served from the cache, so two successes leave a single "callService"
    // line.
    Json::Value first = relayCall(trackRequest(7));
    Json::Value second = relayCall(trackRequest(7));
    EXPECT_TRUE(first["result"].asBool()) << first;
    EXPECT_TRUE(second["result"].asBool()) << second;
    EXPECT_EQ(platformLines("callService").size(), 1u);
    // findStrategy is used because "AutoTrack" is off and getLinkageStrategy would give null.
    // Manual tracking works in that state. The record of slave 1 holds the requested object 42 and
    // the track type 1.
    auto* normal = static_cast<CNormalLinkageStrategy*>(manager.findStrategy(0, 0));
    EXPECT_EQ(normal->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    auto info = normal->getMainSubLinkageInfo(1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->objectId, 42u);
    EXPECT_EQ(info->trackType, 1);

    // Without a class no strategy serves the request.
    EXPECT_FALSE(relayCall(trackRequest(7, nullptr))["result"].asBool());
}

TEST_F(Linkage_Manager, manualTrackWithAnUnknownTokenIsRefusedAndMovesNothing) {
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"configs": {"MasterSlaveGlobal": [{"Enable": true, "AutoTrack": true}]},
               "appAdapter": {"groupsByToken": {"7": {"Main": 0}}}})");
    CZvopLinkageMgr manager;
    EXPECT_FALSE(manager.manualTrack(0, "masterSlaveGroup", "track",
                                     parse(R"({"token": 9, "class": "Normal", "objectID": 3})")));
    // An answer without "Sub" names no slave either.
    EXPECT_FALSE(manager.manualTrack(0, "masterSlaveGroup", "track",
                                     parse(R"({"token": 7, "class": "Normal", "objectID": 3})")));
    EXPECT_EQ(platformLines("callService").size(), 2u);
    auto* normal = static_cast<CNormalLinkageStrategy*>(manager.findStrategy(0, 0));
    EXPECT_EQ(normal->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    // A refusal must come before the strategy is touched, otherwise slave 1 would be left with a
    // record for an object that is not being followed.
    EXPECT_FALSE(normal->getMainSubLinkageInfo(1));
    // Refused requests cache nothing: the platform is asked again.
    manager.manualTrack(0, "masterSlaveGroup", "track",
                        parse(R"({"token": 9, "class": "Normal"})"));
    EXPECT_EQ(platformLines("callService").size(), 3u);
}

TEST_F(Linkage_Manager, theTokenCacheKeepsOnlyTheNewestTokens) {
    std::string tokens;
    // The loop writes one token more than the cache holds, from 1 to tokenCacheMax + 1. They share
    // the same master and slave, so the tokens differ in nothing but their age in the cache.
    for (unsigned t = 1; t <= CZvopLinkageMgr::tokenCacheMax + 1; ++t)
        tokens += (t > 1 ? ", \"" : "\"") + std::to_string(t) + R"(": {"Main": 0, "Sub": 1})";
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"configs": {"MasterSlaveGlobal": [{"Enable": true}]},
               "appAdapter": {"groupsByToken": {)" +
               tokens + "}}}");
    CZvopLinkageMgr manager;
    const Json::Value request = parse(R"({"class": "Normal", "objectID": 1})");
    for (unsigned t = 1; t <= CZvopLinkageMgr::tokenCacheMax + 1; ++t) {
        Json::Value r = request;
        r["token"] = t;
        ASSERT_TRUE(manager.manualTrack(0, "masterSlaveGroup", "track", r));
    }
    const size_t asked = platformLines("callService").size();
    // Each token was new when it was requested and cost one question to the platform. That count
    // is the baseline for the two requests that follow.
    EXPECT_EQ(asked, CZvopLinkageMgr::tokenCacheMax + 1u);
    Json::Value newest = request, oldest = request;
    newest["token"] = CZvopLinkageMgr::tokenCacheMax + 1;
    oldest["token"] = 1;
    // The newest token is tried first, while the cache is as the loop left it, and adds no
    // question. Token 1 was pushed out by the last insertion, so its request succeeds again but
    // costs one more.
    EXPECT_TRUE(manager.manualTrack(0, "masterSlaveGroup", "track", newest));
    EXPECT_EQ(platformLines("callService").size(), asked);
    EXPECT_TRUE(manager.manualTrack(0, "masterSlaveGroup", "track", oldest));
    EXPECT_EQ(platformLines("callService").size(), asked + 1);
}

// The platform calls back with the owner it was given; a result or event without one is dropped
// and answered 0, never followed into a strategy.
TEST(Linkage_Callbacks, aResultOrEventWithoutItsOwnerIsDropped) {
    // No camera or manager is set up here. The functions are called directly with null as the
    // owner, the last argument, and must return before they use it.
    Zorvan::AppIntelli::TrackResult result{};
    result.state = Zorvan::AppIntelli::trackStateRecover;  // a recovery report locks a strategy
    result.abnormalReason = 1;
    result.objectId = 7;
    EXPECT_EQ(CNormalLinkageStrategy::zvopInterTrackOnResult(nullptr, &result, nullptr), 0);
    EXPECT_EQ(CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult(
                  nullptr, &result, nullptr),
              0);
    EXPECT_EQ(CObjectDetectLinkageStrategy::zvopInterLocateOnResult(nullptr, &result, nullptr), 0);
    const std::string event = R"({"enable": true})";
    // The event travels as a pointer and a length, and the length leaves out the terminating zero.
    EXPECT_EQ(CZvopPatrol::zvopOnPatrolLinkageEvent(1, event.c_str(),
                                                    static_cast<unsigned>(event.size()), nullptr),
              0);
}

}  // namespace
