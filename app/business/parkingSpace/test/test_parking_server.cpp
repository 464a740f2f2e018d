#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/config/AppDefinition.h"
#include "app/config/PlatformComponents.h"

#include "app/business/parkingSpace/ParkingServer.h"
#include "app/business/statistics/FlowStat.h"
#include "app/business/vehiclesDistri/test/VdTestEnv.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

namespace {

// The flow statistics service as the server sees it: the records it is handed.
class CFlowStatDouble : public IFlowStat {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("", 1, 0, 0, "", "");
    }
    bool changeFlowStat(const FlowStatChange& change) override {
        changes.push_back(change);
        return true;
    }
    std::vector<FlowStatChange> changes;
};

class CFlowStatDoubleFactory : public Zorvan::Component::TLocalFactory<IFlowStat::IFactory> {
public:
    explicit CFlowStatDoubleFactory(CFlowStatDouble* flow) : m_flow(flow) {}
    IFlowStat* create() override { return m_flow; }

private:
    CFlowStatDouble* m_flow;
};

struct Sink {
    void onSummary(const Json::Value& doc) { docs.push_back(doc); }
    std::vector<Json::Value> docs;
};

Json::Value parkingRules(const char* text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

const char* const kTwoRules = R"([[
  {"Id": 1, "Type": "ParkingStatusChangeDetection", "Enable": true,
   "Config": {"ParkingGroup": [{"RealParkingNum": 5}]}},
  {"Id": 2, "Type": "ParkingStatusChangeDetection", "Enable": true,
   "Config": {"ParkingGroup": [{"RealParkingNum": 1}]}},
  {"Id": 3, "Type": "ParkingStatusChangeDetection", "Enable": false,
   "Config": {"ParkingGroup": [{"RealParkingNum": 4}]}},
  {"Id": 4, "Type": "ParkingStatusChangeDetection",
   "Config": {"ParkingGroup": [{"RealParkingNum": 4}]}},
  {"Id": 5, "Type": "CrossLineDetection", "Enable": true}]])";

class Parking_Server : public vdtest::WithProcessCamera, public ::testing::Test {
protected:
    Parking_Server() : m_factory(&m_flow), m_server(2) {}
    kv::test::ScopedCameraRoot m_root;
    CFlowStatDouble m_flow;
    CFlowStatDoubleFactory m_factory;
    VideoIntelliParkingServer m_server;
};

}  // namespace

TEST_F(Parking_Server, plannedAndOpenAreasCountAndSummarise) {
    Sink sink;
    ASSERT_TRUE(m_server.attachSummaryProc(
        Json::Value(), VideoIntelliParkingServer::SummaryProc(&Sink::onSummary, &sink)));
    ParkingSpaceInfo planned;
    planned.channel = 2;
    planned.planId = 4;
    planned.utc = 1700000000;
    planned.type = 1;
    planned.totalNum = 5;
    planned.ruleId = 1;
    planned.planArea = {{10, 1}, {11, 0}, {12, 2}};  // any mark but 0 is a used space
    m_server.updateParkingStat(planned);
    ASSERT_EQ(sink.docs.size(), 1u);
    const Json::Value& s = sink.docs[0]["VideoStatSummary"];
    EXPECT_EQ(sink.docs[0]["Type"].asInt(), 3);
    EXPECT_EQ(s["Channel"].asInt(), 2);
    EXPECT_EQ(s["PtzPresetId"].asInt(), 4);
    EXPECT_EQ(s["Type"].asInt(), 0);
    EXPECT_EQ(s["UTC"].asUInt(), 1700000000u);
    ASSERT_EQ(s["PlanArea"]["IDInfoArray"].size(), 3u);
    EXPECT_EQ(s["PlanArea"]["IDInfoArray"][1]["Id"].asUInt(), 11u);
    EXPECT_EQ(s["PlanArea"]["IDInfoArray"][1]["IsUsed"].asUInt(), 0u);
    EXPECT_EQ(m_server.counts()[1].totalNum, 2);
    EXPECT_EQ(m_server.counts()[1].totalRemainNum, 3);

    ParkingSpaceInfo open;
    open.channel = 2;
    open.type = 2;
    open.totalNum = 5;
    open.ruleId = 2;
    open.utc = 7;
    open.openArea = {{3, 7}};
    m_server.updateParkingStat(open);
    EXPECT_EQ(sink.docs[1]["VideoStatSummary"]["Type"].asInt(), 1);
    EXPECT_EQ(sink.docs[1]["VideoStatSummary"]["OpenArea"]["ParkingNum"].asUInt(), 7u);
    EXPECT_EQ(m_server.counts()[2].totalNum, 7);
    EXPECT_EQ(m_server.counts()[2].totalRemainNum, 0);
    ASSERT_EQ(m_flow.changes.size(), 2u);
    EXPECT_EQ(m_flow.changes[1].channel, 2);
    EXPECT_EQ(m_flow.changes[1].type, 1);
    EXPECT_EQ(m_flow.changes[1].value, 7u);
    EXPECT_EQ(m_flow.changes[1].counts, 9u | (3u << 16));  // (2 + 7) occupied, (3 + 0) free

    // The open area is its first entry; a record of another type occupies nothing.
    open.openArea = {{4, 1}, {5, 3}};
    m_server.updateParkingStat(open);
    EXPECT_EQ(sink.docs[2]["VideoStatSummary"]["OpenArea"]["Id"].asUInt(), 4u);
    EXPECT_EQ(sink.docs[2]["VideoStatSummary"]["OpenArea"]["ParkingNum"].asUInt(), 1u);
    EXPECT_EQ(m_server.counts()[2].totalNum, 1);
    ParkingSpaceInfo other;
    other.type = 3;
    other.totalNum = 4;
    other.ruleId = 3;
    other.openArea = {{6, 2}};
    other.planArea = {{7, 1}};
    m_server.updateParkingStat(other);
    EXPECT_FALSE(sink.docs[3]["VideoStatSummary"].isMember("OpenArea"));
    EXPECT_FALSE(sink.docs[3]["VideoStatSummary"].isMember("PlanArea"));
    EXPECT_EQ(m_server.counts()[3].totalNum, 0);
    EXPECT_EQ(m_server.counts()[3].totalRemainNum, 4);
}

TEST_F(Parking_Server, rulesAndModulesRebuildTheCounts) {
    m_server.onConfigVideoAnalyseRule("VideoAnalyseRule",
                                      std::make_shared<Json::Value>(parkingRules(kTwoRules)));
    auto counts = m_server.counts();
    ASSERT_EQ(counts.size(), 2u);  // disabled and enable-less rules get no entry
    EXPECT_EQ(counts[1].totalRemainNum, 5);
    ParkingSpaceInfo a;
    a.type = 1;
    a.totalNum = 5;
    a.ruleId = 1;
    a.planArea = {{1, 1}, {2, 1}, {3, 0}};
    m_server.updateParkingStat(a);
    ParkingSpaceInfo b;
    b.type = 2;
    b.totalNum = 1;
    b.ruleId = 2;
    b.openArea = {{1, 1}};
    m_server.updateParkingStat(b);
    // (2, 3) and (1, 0): 3 occupied low, 3 free high.
    EXPECT_EQ(m_server.getParkingCount(), 3u | (3u << 16));

    // A rule change keeps the occupied counts and shows the new totals.
    Json::Value changed = parkingRules(kTwoRules);
    changed[0][0]["Config"]["ParkingGroup"][0]["RealParkingNum"] = 6;
    const size_t told = m_flow.changes.size();
    m_server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(changed));
    EXPECT_EQ(m_server.counts()[1].totalNum, 2);
    EXPECT_EQ(m_server.counts()[1].totalRemainNum, 4);
    ASSERT_EQ(m_flow.changes.size(), told + 1);
    EXPECT_EQ(m_flow.changes.back().channel, 2);
    EXPECT_EQ(m_flow.changes.back().counts, 3u | (4u << 16));
    // A module change starts them again.
    m_server.onConfigVideoAnalyseModule("VideoAnalyseModule",
                                        std::make_shared<Json::Value>(parkingRules("[{}]")));
    EXPECT_EQ(m_server.counts()[1].totalNum, 0);
    EXPECT_EQ(m_server.counts()[1].totalRemainNum, 6);
    EXPECT_EQ(m_server.counts()[2].totalRemainNum, 1);
}

// A global change empties the counts of a channel whose scene no longer parks, and of that
// channel only.
TEST_F(Parking_Server, globalChangeEmptiesTheChannelThatNoLongerParks) {
    initIntelliAppDevInfo("");  // the device information of the process camera: two channels
    ASSERT_EQ(Platform::videoChannelCount(), 2);
    // A server of a channel the device does not have is left as it is.
    VideoIntelliParkingServer first(0), second(1), beyond(2);
    for (VideoIntelliParkingServer* server : {&first, &second, &beyond})
        server->onConfigVideoAnalyseRule("VideoAnalyseRule",
                                         std::make_shared<Json::Value>(parkingRules(kTwoRules)));
    struct Case {
        const char* global;
        size_t first, second;
    } cases[] = {
        {R"([{"Scene": {"Type": "ParkingSpace"}}, {"Scene": {"TypeList": ["IntelliParking"]}}])", 2,
         2},
        {R"([{"Scene": {"Type": "ParkingSpace"}}, {"Scene": {"Type": "CrowdDistriMap"}}])", 2, 0},
        {R"([{"Scene": {"TypeList": ["CrowdDistriMap"], "Type": ""}}, {}])", 0, 0},
    };
    for (const Case& c : cases) {
        const auto global = std::make_shared<Json::Value>(parkingRules(c.global));
        first.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", global);
        second.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", global);
        beyond.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", global);
        EXPECT_EQ(first.counts().size(), c.first) << c.global;
        EXPECT_EQ(second.counts().size(), c.second) << c.global;
        EXPECT_EQ(beyond.counts().size(), 2u) << c.global;
    }
}

TEST_F(Parking_Server, countsSaturateInsteadOfCarrying) {
    ParkingSpaceInfo a;
    a.type = 2;
    a.totalNum = 0;
    a.ruleId = 1;
    a.openArea = {{1, 70000}};
    m_server.updateParkingStat(a);
    EXPECT_EQ(m_server.getParkingCount(), 0xFFFFu);  // free stays 0
    ParkingSpaceInfo b;
    b.type = 2;
    b.totalNum = 80000;
    b.ruleId = 2;
    b.openArea = {{1, 0}};
    m_server.updateParkingStat(b);
    EXPECT_EQ(m_server.getParkingCount(), 0xFFFFFFFFu);
}

TEST_F(Parking_Server, verifyRefusesMoreRulesThanTheProductAllows) {
    std::filesystem::create_directories(m_root.path() + "/app/pd");
    std::ofstream(m_root.path() + "/app/pd/ProductDefinition")
        << R"({"IntelliParkingMulti": [{"MaxRules": 0}, {"MaxRules": 2}]})";
    CAppDefinition::destroyInstance();
    // MaxRules 0 is no limit: the first channel's three rules pass.
    Json::Value proposed = parkingRules(R"([[
        {"Type": "ParkingStatusChangeDetection"}, {"Type": "ParkingStatusChangeDetection"},
        {"Type": "ParkingStatusChangeDetection"}], [
        {"Type": "ParkingStatusChangeDetection"}, {"Type": "ParkingStatusChangeDetection"},
        {"Type": "ParkingStatusChangeDetection"}]])");
    int result = 0;
    m_server.onVerifyVideoAnalyseRule(proposed, result);
    EXPECT_EQ(result & 0x20, 0x20);
    proposed[1].removeIndex(0, nullptr);
    result = 0;
    m_server.onVerifyVideoAnalyseRule(proposed, result);
    EXPECT_EQ(result, 0);
    // The first channel's limit counts as well.
    std::ofstream(m_root.path() + "/app/pd/ProductDefinition")
        << R"({"IntelliParkingMulti": [{"MaxRules": 1}]})";
    CAppDefinition::destroyInstance();
    m_server.onVerifyVideoAnalyseRule(proposed, result);
    EXPECT_EQ(result, 0x20);
    CAppDefinition::destroyInstance();
}

// A procedure is attached once: a second attach is refused, as is a seventeenth procedure; a
// detached one is gone, and detaching it again is refused.
TEST_F(Parking_Server, summaryProceduresAttachOnceAndInSixteenPlaces) {
    std::vector<Sink> sinks(17);
    auto proc = [&](size_t i) {
        return VideoIntelliParkingServer::SummaryProc(&Sink::onSummary, &sinks[i]);
    };
    ASSERT_TRUE(m_server.attachSummaryProc(Json::Value(), proc(0)));
    EXPECT_FALSE(m_server.attachSummaryProc(Json::Value(), proc(0))) << "already attached";
    for (size_t i = 1; i < 16; ++i) ASSERT_TRUE(m_server.attachSummaryProc(Json::Value(), proc(i)));
    EXPECT_FALSE(m_server.attachSummaryProc(Json::Value(), proc(16))) << "no place left";
    EXPECT_TRUE(m_server.detachSummaryProc(Json::Value(), proc(3)));
    EXPECT_FALSE(m_server.detachSummaryProc(Json::Value(), proc(3))) << "not attached";
    ParkingSpaceInfo info;
    info.type = 1;
    info.ruleId = 1;
    m_server.updateParkingStat(info);
    EXPECT_EQ(sinks[0].docs.size(), 1u);
    EXPECT_TRUE(sinks[3].docs.empty());
    EXPECT_TRUE(sinks[16].docs.empty());
    for (size_t i = 0; i < 16; ++i) m_server.detachSummaryProc(Json::Value(), proc(i));
}

// A configuration equal to the stored one changes nothing: no new totals for the stream, and the
// occupied counts stay. A rule change that leaves fewer spaces than are occupied leaves none free.
TEST_F(Parking_Server, anUnchangedConfigurationKeepsTheCounts) {
    const auto rules = std::make_shared<Json::Value>(parkingRules(kTwoRules));
    const auto module = std::make_shared<Json::Value>(parkingRules("[{}]"));
    m_server.onConfigVideoAnalyseRule("VideoAnalyseRule", rules);
    m_server.onConfigVideoAnalyseModule("VideoAnalyseModule", module);
    ParkingSpaceInfo a;
    a.type = 1;
    a.totalNum = 5;
    a.ruleId = 1;
    a.planArea = {{1, 1}, {2, 1}, {3, 1}};
    m_server.updateParkingStat(a);
    const size_t told = m_flow.changes.size();
    m_server.onConfigVideoAnalyseRule("VideoAnalyseRule", rules);
    m_server.onConfigVideoAnalyseModule("VideoAnalyseModule", module);
    EXPECT_EQ(m_flow.changes.size(), told);
    EXPECT_EQ(m_server.counts()[1].totalNum, 3);
    EXPECT_EQ(m_server.counts()[1].totalRemainNum, 2);
    Json::Value fewer = parkingRules(kTwoRules);
    fewer[0][0]["Config"]["ParkingGroup"][0]["RealParkingNum"] = 2;
    m_server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(fewer));
    EXPECT_EQ(m_server.counts()[1].totalNum, 3);
    EXPECT_EQ(m_server.counts()[1].totalRemainNum, 0);
}

// The server follows the platform's configuration: the rules and the module it finds when it is
// made, and every pushed rule, module and global change; a pushed rule set with more parking
// rules than the product allows is refused before it is kept.
TEST_F(Parking_Server, itFollowsThePlatformsConfiguration) {
    std::filesystem::create_directories(m_root.path() + "/app/pd");
    std::ofstream(m_root.path() + "/app/pd/ProductDefinition")
        << R"({"IntelliParkingMulti": [{"MaxRules": 4}]})";
    CAppDefinition::destroyInstance();
    initIntelliAppDevInfo("");  // two channels
    const Json::Value module = parkingRules(R"([{"Sensitivity": 3}])");
    kv::platform::pushConfig("VideoAnalyseRule", parkingRules(kTwoRules));
    kv::platform::pushConfig("VideoAnalyseModule", module);
    {
        VideoIntelliParkingServer server(0);
        ASSERT_EQ(server.counts().size(), 2u);
        EXPECT_EQ(server.counts()[1].totalRemainNum, 5);
        ParkingSpaceInfo used;
        used.type = 1;
        used.totalNum = 5;
        used.ruleId = 1;
        used.planArea = {{1, 1}, {2, 1}};
        server.updateParkingStat(used);
        // The module it was made with is no change.
        kv::platform::pushConfig("VideoAnalyseModule", module);
        EXPECT_EQ(server.counts()[1].totalNum, 2);

        Json::Value changed = parkingRules(kTwoRules);
        changed[0][0]["Config"]["ParkingGroup"][0]["RealParkingNum"] = 6;
        kv::platform::pushConfig("VideoAnalyseRule", changed);
        EXPECT_EQ(server.counts()[1].totalNum, 2);
        EXPECT_EQ(server.counts()[1].totalRemainNum, 4);
        // A fifth parking rule on the channel is more than the product allows.
        Json::Value five = changed;
        five[0].append(parkingRules(R"({"Id": 6, "Type": "ParkingStatusChangeDetection",
            "Enable": true, "Config": {"ParkingGroup": [{"RealParkingNum": 9}]}})"));
        kv::platform::pushConfig("VideoAnalyseRule", five);
        EXPECT_EQ(server.counts().count(6), 0u);

        kv::platform::pushConfig("VideoAnalyseModule", parkingRules(R"([{"Sensitivity": 4}])"));
        EXPECT_EQ(server.counts()[1].totalNum, 0);
        EXPECT_EQ(server.counts()[1].totalRemainNum, 6);
        kv::platform::pushConfig("VideoAnalyseGlobal",
                                 parkingRules(R"([{"Scene": {"Type": "Normal"}}])"));
        EXPECT_TRUE(server.counts().empty());
    }
    // The next cases make their servers without these configurations.
    for (const char* name : {"VideoAnalyseRule", "VideoAnalyseModule", "VideoAnalyseGlobal"})
        kv::platform::pushConfig(name, Json::Value());
    CAppDefinition::destroyInstance();
}

TEST(Parking_ServerInstance, channelsOutsideTheRangeHaveNone) {
    vdtest::processCamera();
    EXPECT_EQ(VideoIntelliParkingServer::instance(32), nullptr);
    EXPECT_EQ(VideoIntelliParkingServer::instance(-1), nullptr);
    EXPECT_NE(VideoIntelliParkingServer::instance(0), nullptr) << "the first channel";
    VideoIntelliParkingServer* s = VideoIntelliParkingServer::instance(31);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(VideoIntelliParkingServer::instance(31), s);
}
