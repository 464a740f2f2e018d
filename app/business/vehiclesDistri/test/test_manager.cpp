#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/business/vehiclesDistri/test/VdTestEnv.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliRule.h"
#include "platform/path/CameraPath.h"

using namespace Zorvan::Intelli;

namespace {

class CTestRule : public IIntelliRule {
public:
    CTestRule(int type, const std::string& name, const char* typeName) : m_type(type) {
        Json::Value c;
        c["Name"] = name;
        c["Type"] = typeName;
        c["Class"] = "VehiclesDistri";
        c["Config"]["DetectRegion"] = Json::Value(Json::arrayValue);
        c["Config"]["DetectRegion"][0][0] = 8;
        c["Config"]["DetectRegion"][0][1] = 16;
        updateConfig(c);
    }
    int getAlgRuleType() override { return m_type; }

private:
    int m_type;
};

// A packet of rule entries as the service hands them: one object per rule region, its block
// carrying the counts (an entry without counts has no block), and no alarm events.
struct Packet {
    struct Entry {
        uint8_t ruleId;
        uint8_t type;
        bool counted;
        uint32_t vehicles;
        uint32_t queue;
    };
    explicit Packet(const std::vector<Entry>& entries) {
        objects.resize(entries.size());
        attrs.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            objects[i] = VideoAnalyseObject{};
            objects[i].id = entries[i].ruleId;
            objects[i].kind = entries[i].type;
            attrs[i] = VideoAnalyseAttr{};
            std::memcpy(attrs[i].bytes + 4, &entries[i].vehicles, 4);
            std::memcpy(attrs[i].bytes + 8, &entries[i].queue, 4);
            objects[i].attr = entries[i].counted ? &attrs[i] : nullptr;
        }
        packet = VideoAnalysePacket{};
        packet.objectNum = static_cast<uint32_t>(objects.size());
        packet.objects = objects.data();
    }
    std::vector<VideoAnalyseObject> objects;
    std::vector<VideoAnalyseAttr> attrs;
    VideoAnalysePacket packet;
};

std::time_t at(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 27;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

struct Sink {
    void onRealTime(int channel, const Json::Value& doc) {
        channels.push_back(channel);
        docs.push_back(doc);
    }
    void onSummary(const Json::Value& doc) { docs.push_back(doc); }
    std::vector<int> channels;
    std::vector<Json::Value> docs;
};

Json::Value rulesOf(std::initializer_list<std::vector<const char*>> channels) {
    Json::Value all(Json::arrayValue);
    for (const auto& names : channels) {
        Json::Value list(Json::arrayValue);
        for (const char* name : names) {
            Json::Value r;
            r["Class"] = "VehiclesDistri";
            r["Name"] = name;
            list.append(r);
        }
        all.append(list);
    }
    return all;
}

class VehiclesDistri_Manager : public vdtest::WithProcessCamera, public ::testing::Test {
protected:
    VehiclesDistri_Manager()
        : m_dir(vdtest::uniqueDirectory()),
          m_tables(m_dir),
          m_manager(&m_tables, [this] { return m_now; }) {
        m_rules[1] = &m_congestion;
        m_rules[2] = &m_limit;
    }
    long long rows5M(const std::string& where = "1=1") {
        return vdtest::countRows(kv::cameraPath(m_dir) + "/VehiclesDistri5M.db", where);
    }
    long long rows1H(const std::string& where = "1=1") {
        return vdtest::countRows(kv::cameraPath(m_dir) + "/VehiclesDistri1H.db", where);
    }
    void setRules(const Json::Value& rules) {
        m_manager.onConfigVideoAnalyseRule("VideoAnalyseRule",
                                           std::make_shared<Json::Value>(rules));
    }

    kv::test::ScopedCameraRoot m_root;
    std::string m_dir;
    CVehiclesDistriDBOpt m_tables;
    std::time_t m_now = at(10, 1, 30);
    CVehiclesDistriManager m_manager;
    CTestRule m_congestion{197, "jam", "CongestionDetection"};
    CTestRule m_limit{198, "limit", "VehicleLimitDetection"};
    std::map<uint16_t, IIntelliRule*> m_rules;
};

}  // namespace

TEST_F(VehiclesDistri_Manager, periodKeepsTheLargestCountAndWritesOncePerBoundary) {
    for (uint32_t n : {5u, 9u, 7u}) {
        Packet p({{1, 197, true, n, 3}});
        m_manager.processRealTimeData(0, m_rules, &p.packet);
    }
    EXPECT_EQ(m_manager.pendingRows(), 1u);
    for (std::time_t t : {at(10, 4, 59), at(10, 5, 0), at(10, 5, 1)}) {
        m_now = t;
        m_manager.onTimer(0);
    }
    EXPECT_EQ(rows5M(), 1);
    EXPECT_EQ(rows5M("VehiclesNum = 9 AND RuleName = 'jam' AND RuleType = 1 AND UTC = " +
                     std::to_string(at(10, 5, 0))),
              1);
    EXPECT_EQ(m_manager.pendingRows(), 0u) << "a written period starts the next one empty";
    // Rows arriving during the same minute wait for the next boundary.
    Packet p({{1, 197, true, 4, 0}});
    m_manager.processRealTimeData(0, m_rules, &p.packet);
    m_now = at(10, 5, 2);
    m_manager.onTimer(0);
    EXPECT_EQ(rows5M(), 1);
    m_now = at(10, 6, 0);
    m_manager.onTimer(0);
    m_now = at(10, 10, 0);
    m_manager.onTimer(0);
    EXPECT_EQ(rows5M(), 2);
    EXPECT_EQ(rows5M("VehiclesNum = 4 AND UTC = " + std::to_string(at(10, 10, 0))), 1);
}

TEST_F(VehiclesDistri_Manager, realTimeDocumentAndSummary) {
    Sink live, summary;
    ASSERT_TRUE(m_manager.attachRealTimeProc(
        3, IVehiclesDistribution::RealTimeProc(&Sink::onRealTime, &live)));
    ASSERT_TRUE(m_manager.attachSummaryProc(
        3, IVehiclesDistribution::SummaryProc(&Sink::onSummary, &summary)));
    Packet p({{1, 197, true, 12, 40},
              {2, 198, true, 6, 9},
              {7, 198, true, 1, 0},
              {9, 197, false, 0, 0}});
    m_manager.processRealTimeData(3, m_rules, &p.packet);
    ASSERT_EQ(live.docs.size(), 1u);
    const Json::Value& doc = live.docs[0];
    EXPECT_EQ(live.channels[0], 3);
    EXPECT_EQ(doc["Channel"].asInt(), 3);
    ASSERT_EQ(doc["VehiclesData"].size(), 4u);
    const Json::Value& jam = doc["VehiclesData"][0];
    EXPECT_EQ(jam["PtzPresetId"].asInt(), 0);
    EXPECT_EQ(jam["RuleId"].asUInt(), 1u);
    EXPECT_EQ(jam["RuleType"].asInt(), 197);
    EXPECT_EQ(jam["VehiclesNum"].asUInt(), 12u);
    EXPECT_EQ(jam["QueueLen"].asUInt(), 40u);
    EXPECT_EQ(jam["Region"][0][1].asInt(), 16);
    EXPECT_FALSE(doc["VehiclesData"][1].isMember("QueueLen"));
    EXPECT_FALSE(doc["VehiclesData"][2].isMember("Region"));  // rule 7 is not the scene's
    EXPECT_FALSE(doc["VehiclesData"][3].isMember("VehiclesNum"));
    EXPECT_EQ(m_manager.pendingRows(), 2u);
    // Another channel's rows of the same period make a summary of their own.
    Sink other;
    ASSERT_TRUE(m_manager.attachSummaryProc(
        5, IVehiclesDistribution::SummaryProc(&Sink::onSummary, &other)));
    Packet five({{2, 198, true, 3, 0}});
    m_manager.processRealTimeData(5, m_rules, &five.packet);

    m_now = at(10, 5, 3);
    m_manager.onTimer(0);
    ASSERT_EQ(other.docs.size(), 1u);
    EXPECT_EQ(other.docs[0]["VideoStatSummary"]["Channel"].asInt(), 5);
    EXPECT_EQ(other.docs[0]["VideoStatSummary"]["RuleNum"].asInt(), 1);
    ASSERT_EQ(other.docs[0]["VideoStatSummary"]["VehiclesData"].size(), 1u);
    EXPECT_EQ(other.docs[0]["VideoStatSummary"]["VehiclesData"][0]["VehiclesNum"].asInt(), 3);
    ASSERT_EQ(summary.docs.size(), 1u);
    const Json::Value& s = summary.docs[0];
    EXPECT_EQ(s["Type"].asInt(), 2);
    EXPECT_EQ(s["VideoStatSummary"]["Channel"].asInt(), 3);
    EXPECT_EQ(s["VideoStatSummary"]["PresetId"].asInt(), 0);
    EXPECT_EQ(s["VideoStatSummary"]["RuleNum"].asInt(), 2);
    EXPECT_EQ(s["VideoStatSummary"]["UTC"].asUInt64(), static_cast<uint64_t>(at(10, 5, 3)));
    EXPECT_EQ(s["VideoStatSummary"]["VehiclesData"][0]["RuleName"].asString(), "jam");
    EXPECT_EQ(s["VideoStatSummary"]["VehiclesData"][0]["VehiclesNum"].asInt(), 12);
    EXPECT_EQ(s["VideoStatSummary"]["VehiclesData"][0]["RuleType"].asString(),
              "CongestionDetection");
    EXPECT_EQ(s["VideoStatSummary"]["VehiclesData"][1]["RuleType"].asString(),
              "VehicleLimitDetection");

    // Channels beyond the signals get nothing and break nothing.
    m_manager.processRealTimeData(16, m_rules, &p.packet);
    EXPECT_EQ(live.docs.size(), 1u);
}

TEST_F(VehiclesDistri_Manager, hourlyRollUpReadsTheWholeWindowPerChannelAndRule) {
    // 9 rules x 12 periods inside the hour, then 12 more rows of a tenth rule past the first 108.
    int64_t id = 0;
    const std::time_t top = at(11, 0, 0);
    for (int period = 0; period < 12; ++period)
        for (int rule = 0; rule < 9; ++rule) {
            const std::string name = rule == 8 ? "shared" : "r" + std::to_string(rule);
            const int channel = rule == 8 ? period % 2 : 0;
            ASSERT_TRUE(m_tables.insert5M(
                vdtest::row(channel, name.c_str(), rule + period, top - 3000 + period * 240), id));
        }
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(m_tables.insert5M(vdtest::row(2, "late", 99, top - 10), id));
    ASSERT_TRUE(m_tables.insert5M(vdtest::row(0, "old", 1, top - 3600), id));  // outside the window
    m_now = top;
    m_manager.onTimer(0);
    EXPECT_EQ(rows1H(), 11);
    EXPECT_EQ(rows1H("RuleName = 'old'"), 0);
    EXPECT_EQ(rows1H("RuleName = 'late' AND Channel = 2 AND VehiclesNum = 99"), 1);
    EXPECT_EQ(rows1H("RuleName = 'shared' AND Channel = 0 AND VehiclesNum = 18"), 1);
    EXPECT_EQ(rows1H("RuleName = 'shared' AND Channel = 1 AND VehiclesNum = 19"), 1);
    EXPECT_EQ(rows1H("RuleName = 'r3' AND VehiclesNum = 14"), 1);
    m_now = at(11, 0, 1);
    m_manager.onTimer(0);
    EXPECT_EQ(rows1H(), 11);
}

TEST_F(VehiclesDistri_Manager, vanishedRulesAndChannelsLoseTheirRows) {
    setRules(rulesOf({{"a", "it's"}, {"b"}, {"c"}}));
    int64_t id = 0;
    for (int ch = 0; ch < 3; ++ch)
        for (const char* name : {"a", "it's", "b", "c"}) {
            ASSERT_TRUE(m_tables.insert5M(vdtest::row(ch, name, 1, 1), id));
            ASSERT_TRUE(m_tables.insert1H(vdtest::row(ch, name, 1, 1), id));
        }
    setRules(rulesOf({{"a"}, {"b"}, {"c"}}));
    EXPECT_EQ(rows5M("RuleName = 'it''s'"), 2);  // only channel 0's went
    EXPECT_EQ(rows1H("RuleName = 'it''s' AND Channel = 0"), 0);
    EXPECT_EQ(rows5M(), 11);
    setRules(rulesOf({{"a"}}));
    EXPECT_EQ(rows5M("Channel = 1 OR Channel = 2"), 0);
    EXPECT_EQ(rows1H("Channel = 2"), 0);
    EXPECT_EQ(rows5M(), 3);
    setRules(Json::Value(Json::arrayValue));
    EXPECT_EQ(rows5M(), 0);
    EXPECT_EQ(rows1H(), 0);
    EXPECT_FALSE(m_manager.isTimerRunning());
}

TEST_F(VehiclesDistri_Manager, procedureListsAreBounded) {
    std::array<Sink, 17> sinks;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(m_manager.attachRealTimeProc(
            0, IVehiclesDistribution::RealTimeProc(&Sink::onRealTime, &sinks[i])));
    const IVehiclesDistribution::RealTimeProc extra(&Sink::onRealTime, &sinks[16]);
    EXPECT_FALSE(m_manager.attachRealTimeProc(0, extra));
    EXPECT_TRUE(m_manager.attachRealTimeProc(1, extra));
    EXPECT_FALSE(m_manager.attachRealTimeProc(1, extra));  // already there
    EXPECT_FALSE(m_manager.attachRealTimeProc(16, extra));
    EXPECT_FALSE(m_manager.attachRealTimeProc(-1, extra));
    EXPECT_TRUE(m_manager.detachRealTimeProc(1, extra));
    EXPECT_FALSE(m_manager.detachRealTimeProc(1, extra));
    const IVehiclesDistribution::SummaryProc summary(&Sink::onSummary, &sinks[0]);
    EXPECT_FALSE(m_manager.detachSummaryProc(0, summary));
    EXPECT_TRUE(m_manager.attachSummaryProc(15, summary));
    const Zorvan::Infra::CVersion version = m_manager.getVersion();
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.revision}),
              std::vector<int>({1, 0, 0}));
}

TEST_F(VehiclesDistri_Manager, regionRequestChecksItsInput) {
    struct Case {
        const char* request;
        bool touched;
    } cases[] = {
        {R"({"Region": [[0,0],[8191,0],[8191,8191]]})", false},  // no channel
        {R"({"Channel": "0", "Region": [[0,0],[8191,0],[8191,8191]]})", false},
        {R"({"Channel": 4294967296, "Region": [[0,0],[8191,0],[8191,8191]]})", false},
        {R"({"Channel": 0, "Region": null})", false},
        {R"({"Channel": 0, "Region": [[0,0],[8192,0],[8191,8191]]})", false},  // off the grid
        {R"({"Channel": 0, "Region": [[0,0],[-1,0]]})", false},
        {R"({"Channel": 0, "Region": [[0,0,0]]})", false},
        {R"({"Channel": 0, "Region": []})", false},
        {R"({"Channel": 0, "Region": [[0,0],[8191,0],[8191,8191],[0,8191]]})",
         true},  // no analyser
        {R"({"Channel": 40, "Region": [[0,0],[8191,0],[8191,8191],[0,8191]]})", true},
    };
    for (const Case& c : cases) {
        Json::Value request;
        ASSERT_TRUE(Json::Reader().parse(c.request, request)) << c.request;
        Json::Value reply;
        reply["Keep"] = 1;
        EXPECT_FALSE(m_manager.getVehiclesRegionInfo(request, reply)) << c.request;
        EXPECT_EQ(reply.isMember("VehiclesInfo"), c.touched) << c.request;
        if (c.touched) {
            EXPECT_TRUE(reply["VehiclesInfo"].isNull());
        }
        EXPECT_EQ(reply["Keep"].asInt(), 1);
    }
    Json::Value big;
    big["Channel"] = 0;
    for (int i = 0; i < 257; ++i)
        big["Region"][i] = Json::Value(Json::arrayValue), big["Region"][i][0] = 1,
        big["Region"][i][1] = 1;
    Json::Value reply;
    EXPECT_FALSE(m_manager.getVehiclesRegionInfo(big, reply));
    EXPECT_FALSE(reply.isMember("VehiclesInfo"));
}

// The timer runs while a channel's scene lists the vehicle scene and the product keeps the rows
// locally; the list of several distributions, when there is one, decides alone.
TEST_F(VehiclesDistri_Manager, theTimerFollowsTheScenesAndTheProductDefinition) {
    const struct {
        const char* global;
        bool starts;
    } scenes[] = {
        {"null", false},
        {R"({"Scene": {"Type": "VehiclesDistri"}})", false},
        {"[]", false},
        {R"([{"Scene": {"Type": "Normal"}}, {"Scene": {"Type": "VehiclesDistri"}}])", true},
        {R"([{"Scene": {"Type": "", "TypeList": ["Normal", "VehiclesDistri"]}}])", true},
        {R"([{"Scene": {"Type": "Normal", "TypeList": ["Normal"]}}])", false},
    };
    for (const auto& c : scenes) {
        Json::Value global;
        ASSERT_TRUE(Json::Reader().parse(c.global, global)) << c.global;
        EXPECT_EQ(CVehiclesDistriManager::needStart(global), c.starts) << c.global;
    }

    const char* const on = R"({"CongestionDetection": {"SupportLocalDataStore": true}})";
    const char* const limitOn = R"({"VehicleLimitDetection": {"SupportLocalDataStore": true}})";
    const char* const off = R"({"CongestionDetection": {"SupportLocalDataStore": false}})";
    const struct {
        const char* single;              // "SupportedRules" of "VehiclesDistri", or null
        std::vector<const char*> multi;  // "SupportedRules" of "VehiclesDistriMult" entries
        bool stores;
    } products[] = {
        {nullptr, {}, false},       {on, {}, true},     {limitOn, {}, true}, {off, {}, false},
        {nullptr, {off, on}, true}, {on, {off}, false},
    };
    const std::string pdFile = m_root.path() + "/app/pd/ProductDefinition";
    std::filesystem::create_directories(m_root.path() + "/app/pd");
    for (const auto& c : products) {
        Json::Value pd(Json::objectValue);
        Json::Value rules;
        if (c.single != nullptr) {
            ASSERT_TRUE(Json::Reader().parse(c.single, rules));
            pd["VehiclesDistri"]["SupportedRules"] = rules;
        }
        for (const char* entry : c.multi) {
            ASSERT_TRUE(Json::Reader().parse(entry, rules));
            Json::Value item;
            item["SupportedRules"] = rules;
            pd["VehiclesDistriMult"].append(item);
        }
        std::ofstream(pdFile) << pd.toStyledString();
        CAppDefinition::destroyInstance();
        EXPECT_EQ(CVehiclesDistriManager::isSupportLocalDataStore(), c.stores)
            << pd.toStyledString();
        Json::Value global;
        global[0]["Scene"]["Type"] = "VehiclesDistri";
        m_manager.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal",
                                             std::make_shared<Json::Value>(global));
        EXPECT_EQ(m_manager.isTimerRunning(), c.stores) << pd.toStyledString();
        EXPECT_EQ(m_manager.startTimer(), c.stores);
        m_manager.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal",
                                             std::make_shared<Json::Value>(Json::arrayValue));
        EXPECT_FALSE(m_manager.isTimerRunning());
    }
    std::filesystem::remove(pdFile);
    CAppDefinition::destroyInstance();
}

// The rule configuration losing its last channel stops the running timer with the rows.
TEST_F(VehiclesDistri_Manager, theLastChannelGoneStopsTheTimer) {
    const std::string pdFile = m_root.path() + "/app/pd/ProductDefinition";
    std::filesystem::create_directories(m_root.path() + "/app/pd");
    {
        std::ofstream(pdFile) << R"({"VehiclesDistri": {"SupportedRules": {"CongestionDetection": )"
                                 R"({"SupportLocalDataStore": true}}}})";
    }
    CAppDefinition::destroyInstance();
    setRules(rulesOf({{"a"}}));
    Json::Value global;
    global[0]["Scene"]["Type"] = "VehiclesDistri";
    m_manager.onConfigVideoAnalyseGlobal("VideoAnalyseGlobal",
                                         std::make_shared<Json::Value>(global));
    EXPECT_TRUE(m_manager.isTimerRunning());
    setRules(Json::Value(Json::arrayValue));
    EXPECT_FALSE(m_manager.isTimerRunning());
    std::filesystem::remove(pdFile);
    CAppDefinition::destroyInstance();
}

// A rule name longer than a row holds is cut to its 135 characters (the row keeps its end).
TEST_F(VehiclesDistri_Manager, aLongRuleNameIsCutToWhatTheRowHolds) {
    CTestRule longName{197, std::string(200, 'n'), "CongestionDetection"};
    std::map<uint16_t, IIntelliRule*> rules{{1, &longName}};
    Sink summary;
    ASSERT_TRUE(m_manager.attachSummaryProc(
        0, IVehiclesDistribution::SummaryProc(&Sink::onSummary, &summary)));
    Packet p({{1, 197, true, 4, 0}});
    m_manager.processRealTimeData(0, rules, &p.packet);
    m_now = at(10, 5, 0);
    m_manager.onTimer(0);
    ASSERT_EQ(summary.docs.size(), 1u);
    EXPECT_EQ(summary.docs[0]["VideoStatSummary"]["VehiclesData"][0]["RuleName"].asString(),
              std::string(135, 'n'));
    EXPECT_EQ(rows5M("RuleName = '" + std::string(135, 'n') + "' AND VehiclesNum = 4"), 1);
}

// A rule configuration without channels after none at all deletes nothing: the rows of the
// previous run stay.
TEST_F(VehiclesDistri_Manager, aFirstEmptyRuleConfigurationKeepsTheRows) {
    int64_t id = 0;
    ASSERT_TRUE(m_tables.insert5M(vdtest::row(0, "a", 1, 1), id));
    ASSERT_TRUE(m_tables.insert1H(vdtest::row(0, "a", 1, 1), id));
    setRules(Json::Value(Json::arrayValue));
    EXPECT_EQ(rows5M(), 1);
    EXPECT_EQ(rows1H(), 1);
}

// Channel 0 is a channel like the others; the hour's window ends at the hour, so the rows that
// the first tick of minute 0 writes a second late belong to the next hour, and the hour rows
// carry the time of the roll-up.
TEST_F(VehiclesDistri_Manager, channelZeroAndTheHourThatEndsAtTheFullMinute) {
    Sink live, summary;
    ASSERT_TRUE(m_manager.attachRealTimeProc(
        0, IVehiclesDistribution::RealTimeProc(&Sink::onRealTime, &live)));
    ASSERT_TRUE(m_manager.attachSummaryProc(
        0, IVehiclesDistribution::SummaryProc(&Sink::onSummary, &summary)));
    int64_t id = 0;
    ASSERT_TRUE(m_tables.insert5M(vdtest::row(0, "jam", 5, at(10, 30, 0)), id));
    Packet p({{1, 197, true, 50, 0}});
    m_manager.processRealTimeData(0, m_rules, &p.packet);
    ASSERT_EQ(live.docs.size(), 1u);
    EXPECT_EQ(live.channels[0], 0);
    EXPECT_EQ(live.docs[0]["Channel"].asInt(), 0);

    m_now = at(11, 0, 1);
    m_manager.onTimer(0);
    ASSERT_EQ(summary.docs.size(), 1u);
    EXPECT_EQ(summary.docs[0]["VideoStatSummary"]["Channel"].asInt(), 0);
    EXPECT_EQ(rows5M("VehiclesNum = 50 AND UTC = " + std::to_string(at(11, 0, 1))), 1);
    EXPECT_EQ(rows1H(), 1);
    EXPECT_EQ(
        rows1H("RuleName = 'jam' AND VehiclesNum = 5 AND UTC = " + std::to_string(at(11, 0, 1))),
        1);

    // A row of a channel without signals is kept, and its summary goes nowhere.
    Packet far({{1, 197, true, 3, 0}});
    m_manager.processRealTimeData(16, m_rules, &far.packet);
    for (std::time_t t : {at(11, 1, 0), at(11, 5, 0)}) {
        m_now = t;
        m_manager.onTimer(0);
    }
    EXPECT_EQ(rows5M("Channel = 16"), 1);
    EXPECT_EQ(summary.docs.size(), 1u);
}
