// The crowd distribution map line on the stand-in platform: the rule blocks and event documents
// of both crowd rules, the posture check, the rule adjustment, the scene record with the camera
// height and the large-model block, the staff calibration and the crowd frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/IntelliSnap.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/crowddistrimap/CrowdDistriMapLine.h"
#include "app/business/crowddistrimap/CrowdDistriMapSnap.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/business/statistics/VideoStatisticsService.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/NeighbourDoubles.h"
#include "app/framework/test/SceneDoubles.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Log.h"
#include "shared/base/test/Capture.h"

void loadCrowdDistriMap();

using namespace Zorvan::Intelli;
using stattest::parse;

namespace {

template <class T>
T at(const void* base, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
    return v;
}

template <class T>
void set(void* base, size_t offset, T v) {
    std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof v);
}

// The shared configurations as the start-up makes them, stopped again on the way out.
struct SharedConfigs {
    SharedConfigs() {
        initNorShareCfgs();
        startNorShareCfgs();
    }
    ~SharedConfigs() {
        // The shared objects outlive the test: the next one starts with no calibration, not with
        // the last one this test pushed.
        kv::platform::pushConfig("CrowdDistriMapCalibrate", Json::Value());
        for (const auto& entry : getNorShareCfgMap())
            if (entry.second) entry.second->stop();
    }
};

class CrowdLine : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        platform(Json::Value(Json::objectValue));
    }
    std::vector<Json::Value> frames() {
        std::vector<Json::Value> out;
        std::ifstream in(root() + "/scenario/out/insertedFrames.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(parse(line));
        return out;
    }
};

// True when another thread takes the analyser's lock within 10 s. A lock that stays held leaves
// that thread waiting until the process ends.
bool lockIsFree(CAnalyser* analyser) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    std::thread([analyser, taken] {
        analyser->enter();
        analyser->leave();
        taken->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

Json::Value crowdRule(const char* regions) {
    Json::Value doc;
    CCrowdDistriMapRule::getDefaultConfig(nullptr, doc);
    doc["Config"]["PeopleStatRegions"] = parse(regions);
    doc["Config"]["GeneralAlarmEnable"] = true;
    doc["Config"]["CrowdDensity"] = 7;
    return doc;
}

}  // namespace

TEST_F(CrowdLine, crowdRuleBlocksCarryTheRegions) {
    CCrowdDistriMapRule rule;
    VideoAnalyseRuleConfig block{};
    std::memset(&block, 0xAB, sizeof block);
    EXPECT_TRUE(rule.fillDetailRuleStruct(parse(R"({"Name": "no config"})"), block));
    EXPECT_EQ(at<uint8_t>(&block, 32), 0xAB);

    // Without calibration a region gives two opposite corners; a region without points is kept
    // and the one after it is still read.
    Json::Value doc = crowdRule(
        R"([{"Name": "A", "PeopleNumLimit": 9, "Region": [[10, 10], [10, 90], [90, 90], [90, 10]]},
                                          {"Name": "B"},
                                          {"Name": "C", "Region": [[5, 6], [7, 8], [30, 40]]}])");
    doc["Config"]["RegionAlarmEnable"] = true;
    VideoAnalyseRuleConfig b{};
    ASSERT_TRUE(rule.fillDetailRuleStruct(doc, b));
    EXPECT_EQ(at<uint8_t>(&b, 32), 1);
    EXPECT_EQ(at<uint8_t>(&b, 33), 1);
    EXPECT_EQ(at<uint16_t>(&b, 36), 7);
    // Both alarms off are both bytes 0.
    Json::Value quiet = doc;
    quiet["Config"]["GeneralAlarmEnable"] = false;
    quiet["Config"]["RegionAlarmEnable"] = false;
    VideoAnalyseRuleConfig q{};
    std::memset(&q, 0xAB, sizeof q);
    ASSERT_TRUE(rule.fillDetailRuleStruct(quiet, q));
    EXPECT_EQ(at<uint8_t>(&q, 32), 0);
    EXPECT_EQ(at<uint8_t>(&q, 33), 0);
    ASSERT_EQ(at<uint16_t>(&b, 38), 3);
    const uint8_t* regions = at<const uint8_t*>(&b, 40);
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(at<uint16_t>(regions, 2), 9);
    ASSERT_EQ(at<uint32_t>(regions, 8), 2u);
    const AlgPoint* points = at<const AlgPoint*>(regions, 16);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 10);
    EXPECT_EQ(points[1].x, 90);
    EXPECT_EQ(points[1].y, 90);
    EXPECT_EQ(at<uint32_t>(regions + 24, 8), 0u);
    EXPECT_EQ(regions[24], 1);
    ASSERT_EQ(at<uint32_t>(regions + 48, 8), 2u);
    EXPECT_EQ(at<const AlgPoint*>(regions + 48, 16)[1].y, 40);

    VideoAnalyseRuleConfig bad{};
    EXPECT_FALSE(rule.fillDetailRuleStruct(crowdRule(R"([{"Region": [[1, 1], [2, 2]]}])"), bad));

    // With calibration in the product definition every point goes; a list of per-camera
    // definitions decides alone, by any of its elements.
    const struct {
        const char* definition;
        uint32_t points;
    } definitions[] = {
        {R"({"CrowdDistriMap": {"Calibration": {}}})", 6},
        {R"({"CrowdDistriMapMult": [null, {"Calibration": {}}]})", 6},
        {R"({"CrowdDistriMapMult": [{"Calibration": {}}, {}]})", 6},
        {R"({"CrowdDistriMapMult": [{}], "CrowdDistriMap": {"Calibration": {}}})", 2},
    };
    for (const auto& d : definitions) {
        platform(parse(d.definition));
        VideoAnalyseRuleConfig calibrated{};
        ASSERT_TRUE(rule.fillDetailRuleStruct(
            crowdRule(R"([{"Region": [[1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [6, 6]]}])"),
            calibrated));
        EXPECT_EQ(at<uint8_t>(&calibrated, 33), 0) << "region alarms off";
        const uint8_t* region = at<const uint8_t*>(&calibrated, 40);
        ASSERT_EQ(at<uint32_t>(region, 8), d.points) << d.definition;
        EXPECT_EQ(at<const AlgPoint*>(region, 16)[1].x, d.points == 6 ? 2 : 3) << d.definition;
    }
}

// Both crowd rule types hand the rule manager their whole default document.
TEST_F(CrowdLine, theCrowdRuleDefaultsAreWholeDocuments) {
    Json::Value handler;
    IIntelliRule::fillDefaultEventHandler(handler);
    const struct {
        bool (*fill)(void*, Json::Value&);
        const char* expected;
    } cases[] = {
        {&CCrowdDistriMapRule::getDefaultConfig,
         R"({"Id": 0, "Enable": false, "Name": "CrowdDistriMap", "Type": "CrowdDistriMap",
             "PtzPresetId": 0, "TrackEnable": false, "Class": "CrowdDistriMap",
             "Config": {"GeneralAlarmEnable": false, "CrowdDensity": 4, "RegionAlarmEnable": false,
                        "PeopleStatRegions": null}})"},
        {&CCrowdPostureDetectionRule::getDefaultConfig,
         R"({"Class": "CrowdDistriMap", "Id": 0, "Name": "CrowdPostureDetection0", "Enable": false,
             "Type": "CrowdPostureDetection", "PresetId": 0, "TrackEnable": false,
             "Config": {"DetectRegion": [[0, 0], [0, 8191], [8191, 8191], [8191, 0]],
                        "Sensitivity": 5, "TriggerMode": "Person", "ReportInterval": 10,
                        "MinDuration": 10}})"},
    };
    for (const auto& c : cases) {
        Json::Value doc;
        ASSERT_TRUE(c.fill(nullptr, doc));
        Json::Value expected = parse(c.expected);
        expected["EventHandler"] = handler;
        EXPECT_EQ(doc, expected) << doc.toStyledString();
    }
}

// A value of a crowd rule that its block cannot hold (a text limit, a region point off the grid, a
// number past its field) is the rule's refusal, naming the member and the value, instead of 0.
TEST_F(CrowdLine, valuesTheCrowdRulesCannotTakeAreRefusedWithTheirMember) {
    const char* const grid = ", not a point [x, y] of the 0..8191 grid";
    struct Case {
        bool posture;
        const char* config;
        std::string refusal;
    } cases[] = {
        {false, R"({"PeopleStatRegions": [{"PeopleNumLimit": "NaN"}]})",
         R"(PeopleStatRegions[0].PeopleNumLimit is "NaN", not an integer from 0 to 65535)"},
        {false,
         R"({"PeopleStatRegions": [{"Region": [[0, 0], [9, 0], [9, 9]]},
             {"Region": [[0, 0], [9, 0], [1e308, -1e308], [0, 9]]}]})",
         std::string("PeopleStatRegions[1].Region[2] is [1e+308,-1e+308]") + grid},
        // A region of two points or none is no region (the analysis took it as the whole
        // picture's corner); three points are.
        {false, R"({"PeopleStatRegions": [{"Region": [[0, 0], [9, 0], [9, 9]]},
             {"Region": [[0, 0], [8191, 8191]]}]})",
         "PeopleStatRegions[1].Region is [[0,0],[8191,8191]], not a region of at least 3 points "
         "[x, y] of the 0..8191 grid"},
        {false, R"({"PeopleStatRegions": [{"Region": []}]})",
         "PeopleStatRegions[0].Region is [], not a region of at least 3 points [x, y] of the "
         "0..8191 grid"},
        // Points all on one line outline no region either: the analysis counted nobody in it.
        {false,
         R"({"PeopleStatRegions": [{"Region": [[1000, 1000], [2000, 2000], [3000, 3000]]}]})",
         "PeopleStatRegions[0].Region is [[1000,1000],[2000,2000],[3000,3000]], not a region of "
         "at least 3 points [x, y] of the 0..8191 grid that do not all lie on one line"},
        {false, R"({"CrowdDensity": 70000})",
         "CrowdDensity is 70000, not an integer from 0 to 65535"},
        {false, R"({"PeopleStatRegions": {"Name": "A"}})",
         R"(PeopleStatRegions is {"Name":"A"}, not a list of regions [{"PeopleNumLimit": n, )"
         R"("Region": [[x, y], ...]}])"},
        {false,
         R"({"CrowdDensity": 4, "PeopleStatRegions": [{"PeopleNumLimit": 3,
             "Region": [[0, 0], [4095, 0], [4095, 8191], [0, 8191]]}]})",
         ""},
        {true, R"({"Sensitivity": "5"})",
         R"(Sensitivity is "5", not an integer from -2147483648 to 2147483647)"},
        {true, R"({"DetectRegion": [[0, 0], [9000, 1], [5, 5]]})",
         std::string("DetectRegion[1] is [9000,1]") + grid},
        {true, R"({"DetectRegion": [[0, 0], [9, 9]]})",
         "DetectRegion is [[0,0],[9,9]], not a region of at least 3 points [x, y] of the 0..8191 "
         "grid"},
        {true, R"({"DetectRegion": []})", ""},  // no region: the block keeps none
        {true, R"({"DetectRegion": [[9, 9], [9, 9], [9, 9]]})",
         "DetectRegion is [[9,9],[9,9],[9,9]], not a region of at least 3 points [x, y] of the "
         "0..8191 grid that do not all lie on one line"},
        {true, R"({"TriggerMode": 1})", R"(TriggerMode is 1, not a text ("Person", "Percent"))"},
        {true,
         R"({"TriggerMode": "Person", "PersonModeGroup": [{"CrowdValue": 2},
             {"CrowdValue": 1.5}]})",
         "PersonModeGroup[1].CrowdValue is 1.5, not an integer from -2147483648 to 2147483647"},
        {true,
         R"({"TriggerMode": "Percent", "PercentModeGroup": [{"CrowdValue": 20}],
             "MinDuration": 5, "ReportInterval": 10})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Json::Value doc;
        if (c.posture)
            CCrowdPostureDetectionRule::getDefaultConfig(nullptr, doc);
        else
            CCrowdDistriMapRule::getDefaultConfig(nullptr, doc);
        const Json::Value config = parse(c.config);
        for (const std::string& name : config.getMemberNames()) doc["Config"][name] = config[name];
        std::unique_ptr<IIntelliRule> rule(c.posture ? CCrowdPostureDetectionRule::create()
                                                     : CCrowdDistriMapRule::create());
        rule->updateConfig(doc);
        EXPECT_EQ(rule->refusal().text(), c.refusal);
    }
}

// The scene's values that its record cannot hold are the scene's refusal.
TEST_F(CrowdLine, sceneValuesTheRecordCannotHoldAreTheScenesRefusal) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    struct Case {
        const char* scene;
        const char* refusal;
    } cases[] = {
        {R"({"Detail": {"CameraHeight": "2.5"}})",
         R"(scene: Detail.CameraHeight is "2.5", not a number from 0 to 42949672.95)"},
        {R"({"Detail": {"CameraHeight": -1}})",
         "scene: Detail.CameraHeight is -1, not a number from 0 to 42949672.95"},
        {R"({"Detail": {"CrowdDistriMap": {"LLM": {"Enable": true, "CrowdSensitivity": -1}}}})",
         "scene: Detail.CrowdDistriMap.LLM.CrowdSensitivity is -1, not an integer from 0 to "
         "4294967295"},
        {R"({"Detail": {"CrowdDistriMap": {"LLM": {"Enable": true,
             "PersonPreUmbrella": "NaN"}}}})",
         R"(scene: Detail.CrowdDistriMap.LLM.PersonPreUmbrella is "NaN", not a number from )"
         R"(-3.4028235e+38 to 3.4028235e+38)"},
        {R"({"Detail": {"CameraHeight": 2.5, "CrowdDistriMap": {"LLM": {"Enable": true,
             "CrowdSensitivity": 7, "PersonPreUmbrella": 1.5}}}})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        std::unique_ptr<IIntelliScene> scene(component.createScene());
        scene->fillDetailSceneStruct(parse(c.scene));
        EXPECT_EQ(scene->m_configRefusal, c.refusal);
    }
}

TEST_F(CrowdLine, crowdEventsNameTheirRegionsAndMasks) {
    CCrowdDistriMapRule rule;
    rule.updateConfig(crowdRule(R"([{"Name": "Door", "Region": [[0, 0], [5, 5], [9, 9]]}])"));
    // review: the analyser's review-only flag, only 1 marking it; rects: the object rectangles'
    // count; packet: whether the analyser result comes with the event (without it only the
    // head is written).
    struct {
        uint8_t crowds, regions;
        int mask;
        uint8_t review = 1;
        uint32_t rects = 2;
        bool packet = true;
    } cases[] = {{2, 0, 1},       {0, 1, 2},       {1, 1, 3},
                 {6, 0, -1},      {5, 8, 3},       {0, 9, -1},
                 {1, 0, 1, 0, 0}, {1, 0, 1, 2, 2}, {1, 1, -1, 1, 2, false}};
    for (const auto& c : cases) {
        VideoAnalyseEvent e{};
        uint8_t* b = reinterpret_cast<uint8_t*>(&e);
        b[40] = c.crowds;
        b[41] = c.regions;
        set<int32_t>(b, 44, 120);
        set<int32_t>(b, 48, 130);
        set<uint32_t>(b, 52, 33);
        uint8_t entries[9][4] = {};
        for (auto& entry : entries) entry[2] = 7;  // region 0 of this rule, 7 people
        set<const uint8_t*>(b, 104, &entries[0][0]);
        int32_t rects[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        set<uint32_t>(b, 112, c.rects);
        set<const int32_t*>(b, 120, rects);
        b[42] = c.review;
        VideoAnalysePacket p{};
        Json::Value doc;
        rule.packetDetailInfo(CEventRef(&e, c.packet ? &p : nullptr), doc);
        EXPECT_EQ(doc["Action"].asString(), "Start");
        if (c.mask < 0) {
            EXPECT_FALSE(doc["Data"].isMember("AlarmMask"));
            EXPECT_FALSE(doc["Data"].isMember("ObjectRects"));
            continue;
        }
        const Json::Value& data = doc["Data"];
        EXPECT_EQ(data["AlarmMask"].asInt(), c.mask);
        EXPECT_EQ(data["CrowdList"].size(), c.crowds);
        if (c.crowds > 0) {
            EXPECT_EQ(data["CrowdList"][0]["Radius"].asUInt(), 33u);
            EXPECT_EQ(data["CrowdList"][0]["Center"][0].asInt(), 120);
            EXPECT_EQ(data["CrowdList"][0]["Center"][1].asInt(), 130);
        }
        EXPECT_EQ(data["RegionList"].size(), c.regions);
        if (c.regions > 0) {
            EXPECT_EQ(data["RegionList"][0]["Name"].asString(), "Door");
            EXPECT_EQ(data["RegionList"][0]["PeopleNum"].asInt(), 7);
        }
        const std::string what =
            "review " + std::to_string(c.review) + " rects " + std::to_string(c.rects);
        EXPECT_EQ(data.isMember("EventOnlyForReview"), c.review == 1) << what;
        EXPECT_EQ(data.isMember("CtrlMask"), c.review == 1) << what;
        if (c.rects == 0) {
            EXPECT_FALSE(data.isMember("ObjectRects")) << what;
        } else {
            EXPECT_EQ(data["ObjectRects"], parse("[[1, 2, 3, 4], [5, 6, 7, 8]]")) << what;
        }
    }
}

// Every region entry names its region by index, a region past the rule's list keeps a null name,
// and an event without its entry list (or of one entry) still writes what it has.
TEST_F(CrowdLine, regionEntriesCarryTheirIndexAndAMissingListIsNone) {
    CCrowdDistriMapRule map;
    map.updateConfig(crowdRule(R"([{"Name": "Door", "Region": [[0, 0], [5, 5], [9, 9]]},
                                   {"Name": "Hall", "Region": [[1, 1], [2, 2], [3, 3]]}])"));
    uint8_t entries[2][4] = {{1, 0, 5, 0}, {3, 0, 6, 0}};
    for (bool withList : {true, false}) {
        VideoAnalyseEvent e{};
        uint8_t* b = reinterpret_cast<uint8_t*>(&e);
        b[41] = 2;
        set<const uint8_t*>(b, 104, withList ? &entries[0][0] : nullptr);
        VideoAnalysePacket p{};
        Json::Value doc;
        map.packetDetailInfo(CEventRef(&e, &p), doc);
        const Json::Value& data = doc["Data"];
        EXPECT_EQ(data["AlarmMask"], Json::Value(2)) << withList;
        if (!withList) {
            EXPECT_EQ(data["RegionList"], Json::Value(Json::arrayValue));
            continue;
        }
        ASSERT_EQ(data["RegionList"].size(), 2u);
        const Json::Value& hall = data["RegionList"][0];
        EXPECT_EQ(hall["RegionID"], Json::Value(1));
        EXPECT_EQ(hall["Name"], Json::Value("Hall"));
        EXPECT_EQ(hall["DetectRegion"], parse("[[1, 1], [2, 2], [3, 3]]"));
        EXPECT_EQ(hall["PeopleNum"], Json::Value(5));
        const Json::Value& past = data["RegionList"][1];
        EXPECT_EQ(past["RegionID"], Json::Value(3));
        EXPECT_TRUE(past.isMember("Name") && past["Name"].isNull()) << past.toStyledString();
        EXPECT_FALSE(past.isMember("DetectRegion"));
        EXPECT_EQ(past["PeopleNum"], Json::Value(6));
    }

    Json::Value config;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, config);
    CCrowdPostureDetectionRule posture;
    posture.updateConfig(config);
    uint8_t one[1][4] = {{2, 0, 9, 0}};
    for (bool withList : {true, false}) {
        VideoAnalyseEvent e{};
        set<uint8_t>(&e, 49, withList ? 1 : 3);
        set<const uint8_t*>(&e, 64, withList ? &one[0][0] : nullptr);
        Json::Value out;
        posture.packetDetailInfo(CEventRef(&e, nullptr), out);
        const Json::Value& data = out["Data"];
        EXPECT_EQ(data["DetectRegion"], config["Config"]["DetectRegion"]) << withList;
        if (!withList) {
            EXPECT_FALSE(data.isMember("RegionList"));
            continue;
        }
        ASSERT_EQ(data["RegionList"].size(), 1u);
        EXPECT_EQ(data["RegionList"][0]["RegionID"], Json::Value(2));
        EXPECT_EQ(data["RegionList"][0]["Name"], Json::Value("CrowdPostureDetection0"));
        EXPECT_EQ(data["RegionList"][0]["PeopleNum"], Json::Value(9));
    }
}

// Both event kinds read every circle at its own place, count one event per group and mark a
// review-only event with control mask 1; the posture event takes its review flag and rectangles
// from its own places of the record.
TEST_F(CrowdLine, crowdAndPostureEventsReadEveryCircleAndTheirOwnReviewPlaces) {
    CCrowdDistriMapRule map;
    map.updateConfig(crowdRule(R"([{"Name": "Door", "Region": [[0, 0], [5, 5], [9, 9]]}])"));
    VideoAnalyseEvent e{};
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    b[40] = 2;
    b[42] = 1;
    const int32_t circles[2][3] = {{120, 130, 33}, {-40, 50, 6}};
    for (int c = 0; c < 2; ++c) {
        set<int32_t>(b, 44 + 12 * c, circles[c][0]);
        set<int32_t>(b, 48 + 12 * c, circles[c][1]);
        set<uint32_t>(b, 52 + 12 * c, static_cast<uint32_t>(circles[c][2]));
    }
    VideoAnalysePacket p{};
    Json::Value doc;
    map.packetDetailInfo(CEventRef(&e, &p), doc);
    EXPECT_EQ(doc["Data"]["CountInGroup"], Json::Value(1));
    EXPECT_EQ(doc["Data"]["CtrlMask"], Json::Value(1u));
    const Json::Value& list = doc["Data"]["CrowdList"];
    ASSERT_EQ(list.size(), 2u);
    for (Json::ArrayIndex c = 0; c < 2; ++c) {
        EXPECT_EQ(list[c]["Center"][0].asInt(), circles[c][0]) << c;
        EXPECT_EQ(list[c]["Center"][1].asInt(), circles[c][1]) << c;
        EXPECT_EQ(list[c]["Radius"], Json::Value(static_cast<unsigned>(circles[c][2]))) << c;
    }

    Json::Value config;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, config);
    CCrowdPostureDetectionRule posture;
    posture.updateConfig(config);
    for (uint8_t review : {0, 1}) {
        VideoAnalyseEvent pe{};
        set<uint8_t>(&pe, 48, review);
        int32_t rects[4] = {1, 2, 3, 4};
        set<uint32_t>(&pe, 52, 1u);
        set<const int32_t*>(&pe, 56, rects);
        Json::Value out;
        posture.packetDetailInfo(CEventRef(&pe, nullptr), out);
        const Json::Value& data = out["Data"];
        EXPECT_EQ(data["CountInGroup"], Json::Value(1)) << int(review);
        EXPECT_EQ(data.isMember("EventOnlyForReview"), review == 1) << int(review);
        EXPECT_EQ(data["ObjectRects"], parse("[[1, 2, 3, 4]]")) << int(review);
    }
}

TEST_F(CrowdLine, postureRulesFillModesAndRanks) {
    Json::Value doc;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, doc);
    EXPECT_TRUE(doc.isMember("PresetId"));
    doc["Config"]["TriggerMode"] = "Percent";
    doc["Config"]["PercentModeGroup"] =
        parse(R"([{"CrowdValue": 30, "GroupName": "low"}, {"CrowdValue": 0}])");
    CCrowdPostureDetectionRule rule;
    {
        // Without a "Config" the rule is given as it is: true, the block untouched.
        VideoAnalyseRuleConfig none{};
        std::memset(&none, 0xAB, sizeof none);
        EXPECT_TRUE(rule.fillDetailRuleStruct(parse(R"({"Name": "no config"})"), none));
        EXPECT_EQ(at<uint32_t>(&none, 32), 0xABABABABu);
        EXPECT_EQ(at<int32_t>(&none, 56), static_cast<int32_t>(0xABABABAB));
    }
    VideoAnalyseRuleConfig b{};
    set<int32_t>(&b, 72, 99);
    ASSERT_TRUE(rule.fillDetailRuleStruct(doc, b));
    EXPECT_EQ(at<uint32_t>(&b, 32), 4u);
    EXPECT_EQ(at<const AlgPoint*>(&b, 40)[2].x, 8191);
    EXPECT_EQ(at<int32_t>(&b, 56), 5);
    EXPECT_EQ(at<int32_t>(&b, 60), 0);
    EXPECT_EQ(at<int32_t>(&b, 64), 2);
    EXPECT_EQ(at<int32_t>(&b, 68), 30);
    EXPECT_EQ(at<int32_t>(&b, 72), 99);  // a value of 0 leaves its place
    {
        Json::Value three = doc;
        three["Config"]["PercentModeGroup"].append(parse(R"({"CrowdValue": 45})"));
        VideoAnalyseRuleConfig b3{};
        ASSERT_TRUE(rule.fillDetailRuleStruct(three, b3));
        EXPECT_EQ(at<int32_t>(&b3, 64), 3);
        EXPECT_EQ(at<int32_t>(&b3, 76), 45) << "the third value, four bytes after the second";
    }
    {
        // "Person" is mode 1; the durations go to their own places; an empty region is none and
        // leaves the block's points as they were.
        Json::Value person = doc;
        person["Config"]["TriggerMode"] = "Person";
        person["Config"]["MinDuration"] = 21;
        person["Config"]["ReportInterval"] = 34;
        person["Config"]["DetectRegion"] = Json::Value(Json::arrayValue);
        person["Config"]["Sensitivity"] = Json::Value();  // null: its place keeps what it held
        person["Config"]["PersonModeGroup"] = Json::Value(Json::arrayValue);  // empty: none
        VideoAnalyseRuleConfig bp{};
        std::memset(&bp, 0xAB, sizeof bp);
        ASSERT_TRUE(rule.fillDetailRuleStruct(person, bp));
        EXPECT_EQ(at<int32_t>(&bp, 60), 1);
        EXPECT_EQ(at<int32_t>(&bp, 48), 21);
        EXPECT_EQ(at<int32_t>(&bp, 52), 34);
        EXPECT_EQ(at<uint32_t>(&bp, 32), 0xABABABABu);
        EXPECT_EQ(at<int32_t>(&bp, 56), static_cast<int32_t>(0xABABABAB)) << "no sensitivity";
        EXPECT_EQ(at<int32_t>(&bp, 64), static_cast<int32_t>(0xABABABAB))
            << "an empty person group";
    }

    {
        // Without a trigger mode its place and the group's keep what they held.
        Json::Value modeless = doc;
        modeless["Config"].removeMember("TriggerMode");
        VideoAnalyseRuleConfig bm{};
        std::memset(&bm, 0xAB, sizeof bm);
        ASSERT_TRUE(rule.fillDetailRuleStruct(modeless, bm));
        EXPECT_EQ(at<int32_t>(&bm, 60), static_cast<int32_t>(0xABABABAB));
        EXPECT_EQ(at<int32_t>(&bm, 64), static_cast<int32_t>(0xABABABAB));
        EXPECT_EQ(at<int32_t>(&bm, 56), 5) << "the rest is filled";
    }

    rule.updateConfig(doc);
    // Ranks count from 1 into the mode group of two: 0 and 3 name no group.
    for (uint16_t rank : {0, 1, 2, 3}) {
        VideoAnalyseEvent e{};
        set<uint16_t>(&e, 40, rank);
        set<uint16_t>(&e, 42, 55);
        set<uint32_t>(&e, 44, 120);
        Json::Value out;
        rule.packetDetailInfo(CEventRef(&e, nullptr), out);
        EXPECT_EQ(out["Data"]["PixelPercent"].asInt(), 55);
        EXPECT_EQ(out["Data"]["DetectNum"].asUInt(), 120u);
        EXPECT_EQ(out["Data"]["DetectRegion"], doc["Config"]["DetectRegion"]);
        EXPECT_EQ(out["Data"].isMember("RankResult"), rank == 1 || rank == 2) << rank;
        EXPECT_EQ(out["Data"].isMember("GroupName"), rank == 1 || rank == 2) << rank;
        if (rank == 1 || rank == 2) {
            EXPECT_EQ(out["Data"]["RankResult"].asInt(), rank);
            EXPECT_EQ(out["Data"]["GroupName"], rank == 1 ? Json::Value("low") : Json::Value())
                << rank;
        }
    }
    {
        // A group longer than the block's 111 places is cut to them; nothing goes past the block.
        struct {
            VideoAnalyseRuleConfig block;
            int32_t after;
        } guarded{};
        Json::Value longGroup = doc;
        Json::Value& group = longGroup["Config"]["PercentModeGroup"] =
            Json::Value(Json::arrayValue);
        for (int i = 1; i <= 120; ++i) group.append(parse("{}"))["CrowdValue"] = i;
        ASSERT_TRUE(rule.fillDetailRuleStruct(longGroup, guarded.block));
        EXPECT_EQ(at<int32_t>(&guarded.block, 64), 111);
        EXPECT_EQ(at<int32_t>(&guarded.block, 508), 111);
        EXPECT_EQ(guarded.after, 0);
    }

    struct {
        const char* config;
        bool ok;
    } checks[] = {
        {R"({"PercentModeGroup": [{"CrowdValue": 30}, {"CrowdValue": 60}]})", true},
        {R"({"PercentModeGroup": [{"CrowdValue": 60}, {"CrowdValue": 30}]})", false},
        {R"({"PersonModeGroup": [{"CrowdValue": 5001}]})", false},
        // strictly rising from above 0, up to 100 percent or 5000 people
        {R"({"PercentModeGroup": [{"CrowdValue": 30}, {"CrowdValue": 30}]})", false},
        {R"({"PercentModeGroup": [{"CrowdValue": 0}, {"CrowdValue": 30}]})", false},
        {R"({"PercentModeGroup": [{"CrowdValue": 99}, {"CrowdValue": 100}]})", true},
        {R"({"PercentModeGroup": [{"CrowdValue": 101}]})", false},
        {R"({"PersonModeGroup": [{"CrowdValue": 4999}, {"CrowdValue": 5000}]})", true},
        {R"({"PercentModeGroup": [{"CrowdValue": 1}, {"CrowdValue": 2}, {"CrowdValue": 3}, {"CrowdValue": 4},
                                  {"CrowdValue": 5}]})",
         true},
        {R"({"PercentModeGroup": [{"CrowdValue": 1}, {"CrowdValue": 2}, {"CrowdValue": 3}, {"CrowdValue": 4},
                                  {"CrowdValue": 5}, {"CrowdValue": 6}]})",
         false},
        {R"({"PersonModeGroup": [{"CrowdValue": 1}, {"CrowdValue": 2}, {"CrowdValue": 3}, {"CrowdValue": 4},
                                 {"CrowdValue": 5}, {"CrowdValue": 6}]})",
         false},
        {R"({"PersonModeGroup": [{"CrowdValue": 1}, {"CrowdValue": 2}, {"CrowdValue": 3}, {"CrowdValue": 4},
                                 {"CrowdValue": 5}]})",
         true},
        {R"({"PersonModeGroup": [], "PercentModeGroup": []})", false},
        {R"({})", true},
    };
    for (const auto& c : checks) {
        Json::Value rule;
        rule["Config"] = parse(c.config);
        EXPECT_EQ(CCrowdDistriMapComponent::verifyCrowdPostureRuleConfig(rule), c.ok) << c.config;
    }
}

TEST_F(CrowdLine, componentRegistersRulesAndAdjustsTheGeneralAlarm) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    // The scene takes no events of its own, a calibration area and a video format.
    for (unsigned bit : {sceneCapNoEventsHandled, sceneCapCalibrateArea, sceneCapVideoFormat})
        EXPECT_TRUE(component.getSceneCapSetting().test(bit)) << bit;
    EXPECT_TRUE(component.isValidRuleType(crowdDistriRuleType));
    EXPECT_TRUE(component.isValidRuleType(crowdPostureRuleType));
    // Without the large model the rules notify and carry frame events.
    for (int type : {crowdDistriRuleType, crowdPostureRuleType}) {
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(handler, nullptr) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify)) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent)) << type;
        component.releaseHandler(type, handler);
    }
    IIntelliRule* made = CRuleManager::instance()->createRule("CrowdPostureDetection", 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getAlgRuleType(), 517);
    delete made;
    // The posture rule's own check decides whether the component takes a rule list.
    Json::Value posture(Json::arrayValue);
    posture[0]["Type"] = "CrowdPostureDetection";
    posture[0]["Config"] =
        parse(R"({"PercentModeGroup": [{"CrowdValue": 30}, {"CrowdValue": 60}]})");
    EXPECT_TRUE(component.isMatchConfig(posture));
    posture[0]["Config"] =
        parse(R"({"PercentModeGroup": [{"CrowdValue": 60}, {"CrowdValue": 30}]})");
    EXPECT_FALSE(component.isMatchConfig(posture));

    Json::Value rules(Json::arrayValue);
    rules[0].append(crowdRule("[]"));
    rules[0].append(crowdRule(R"([{"Name": "A", "Region": [[0, 0], [1, 1], [2, 2]]}])"));
    ASSERT_TRUE(component.adjustRuleConfig(0, nullptr, rules));
    EXPECT_FALSE(rules[0][0]["Config"]["GeneralAlarmEnable"].asBool());
    EXPECT_TRUE(rules[0][1]["Config"]["GeneralAlarmEnable"].asBool());
    // Another channel's call leaves this one's rules, and adds no channel to the configuration.
    rules[0][0]["Config"]["GeneralAlarmEnable"] = true;
    const Json::Value before = rules;
    for (int channel : {-1, 1, 5}) {
        ASSERT_TRUE(component.adjustRuleConfig(channel, nullptr, rules)) << channel;
        EXPECT_EQ(rules, before) << channel;
    }
    Json::Value none;
    ASSERT_TRUE(component.adjustRuleConfig(0, nullptr, none));
    EXPECT_TRUE(none.isNull());

    IIntelliModule* module = component.createModule();
    std::vector<AlgPoint> points;
    EXPECT_TRUE(module->reloadDetectRegion(points, parse("[[100, 200], [300, 400, 5], 7]")));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x, 300);
    delete module;
}

TEST_F(CrowdLine, theSceneRecordHoldsHeightAndOneLargeModelBlock) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    auto* crowd = static_cast<CCrowdDistriMapScene*>(scene.get());
    EXPECT_EQ(crowd->getSceneType(), 37);
    ASSERT_TRUE(crowd->fillDetailSceneStruct(parse(R"({"Detail": {"CameraHeight": 2.5,
        "CrowdDistriMap": {"LLM": {"Enable": true, "CrowdSensitivity": 7}}}})")));
    EXPECT_EQ(crowd->cameraHeight(), 250u);
    const uint8_t* record = reinterpret_cast<const uint8_t*>(crowd->getStructScene());
    EXPECT_EQ(at<uint32_t>(record, 40), 250u);
    const uint8_t* block = at<const uint8_t*>(record, 48);
    ASSERT_EQ(block, crowd->largeModelBlock());
    EXPECT_EQ(at<uint32_t>(block, 0), 3u);
    EXPECT_EQ(at<uint32_t>(block, 4), 7u);
    EXPECT_FLOAT_EQ(at<float>(block, 8), 1.0f);
    ASSERT_TRUE(crowd->fillDetailSceneStruct(parse(R"({"Detail": {"CameraHeight": 2.999,
        "CrowdDistriMap": {"LLM": {"Enable": false, "PersonPreUmbrella": 2.5}}}})")));
    EXPECT_EQ(crowd->cameraHeight(), 299u);
    EXPECT_EQ(at<const uint8_t*>(reinterpret_cast<const uint8_t*>(crowd->getStructScene()), 48),
              block);
    EXPECT_EQ(at<uint32_t>(block, 0), 1u);
    EXPECT_EQ(at<uint32_t>(block, 4), 5u);  // the default sensitivity
    EXPECT_FLOAT_EQ(at<float>(block, 8), 2.5f);
    // Without "Enable" the settings are not the user's: the block keeps the last ones.
    ASSERT_TRUE(crowd->fillDetailSceneStruct(
        parse(R"({"Detail": {"CrowdDistriMap": {"LLM": {"CrowdSensitivity": 9}}}})")));
    EXPECT_EQ(at<uint32_t>(block, 0), 1u);
    EXPECT_EQ(at<uint32_t>(block, 4), 5u);
    EXPECT_EQ(crowd->cameraHeight(), 299u);  // a fill without a height keeps the last one
    // Hundredths are cut, not rounded: 1.15 is held as 114.999... and gives 114.
    ASSERT_TRUE(crowd->fillDetailSceneStruct(parse(R"({"Detail": {"CameraHeight": 1.15}})")));
    EXPECT_EQ(crowd->cameraHeight(), 114u);
}

// The device runs the crowd map with the large model when one of its video channels lists the
// crowd scene with snap mode 2; a channel past the device's count is not asked.
TEST_F(CrowdLine, theLargeModelIsAChannelListingTheCrowdSceneWithSnapMode2) {
    struct Case {
        int channels;
        uint32_t listedOn;
        uint8_t scene, snapMode;
        bool large;
    } cases[] = {
        {1, 0, 37, 2, true},  {2, 1, 37, 2, true},  {1, 0, 37, 1, false}, {1, 0, 36, 2, false},
        {1, 1, 37, 2, false}, {1, 0, 37, 3, false},  // a mask of more modes than the large model's
                                                     // is not it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, scene " << int(c.scene)
                                        << " mode " << int(c.snapMode) << " on " << c.listedOn);
        platform(Json::Value(Json::objectValue), Json::Value(), c.channels);
        ANLS_CAPS_SCENE other{}, crowd{};
        other.scene = 8;
        other.snapMode = 2;
        crowd.scene = c.scene;
        crowd.snapMode = c.snapMode;
        antest::fakeAnls().reset();
        antest::fakeAnls().channelScenes[c.listedOn] = {other, crowd};
        EXPECT_EQ(CCrowdDistriMapComponent::needSnap(), c.large);
        // The large model's rules carry frame events only; the others notify as well.
        CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
        component.initInternal();
        for (int type : {crowdDistriRuleType, crowdPostureRuleType}) {
            IIntelliHandler* handler = component.createHandler(type);
            ASSERT_NE(handler, nullptr) << type;
            EXPECT_EQ(handler->getRuleCapSetting()->test(ruleCapNotify), !c.large) << type;
            EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent)) << type;
            component.releaseHandler(type, handler);
        }
        // Only the large model makes snapshots: one new rule for both rule types.
        CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
        const SnapRulePtr before = snaps->getSnapRule("CrowdDistriMap", "CrowdDistriMap");
        const SnapRulePtr posture = snaps->getSnapRule("CrowdDistriMap", "CrowdPostureDetection");
        component.regSnapRules();
        const SnapRulePtr after = snaps->getSnapRule("CrowdDistriMap", "CrowdDistriMap");
        if (c.large) {
            ASSERT_NE(after, nullptr);
            EXPECT_NE(after, before);
            EXPECT_EQ(snaps->getSnapRule("CrowdDistriMap", "CrowdPostureDetection"), after);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(snaps->getSnapRule("CrowdDistriMap", "CrowdPostureDetection"), posture);
        }
        antest::fakeAnls().reset();
    }
    EXPECT_FALSE(CCrowdDistriMapComponent::needSnap());
}

// Without the analysis service layer's manager the device is taken as one without the large
// model, even when the capabilities it would answer list the crowd scene with snap mode 2.
TEST_F(CrowdLine, withoutTheVideoAnalyseManagerThereIsNoLargeModel) {
    platform(Json::Value(Json::objectValue), Json::Value(), 1);
    ANLS_CAPS_SCENE crowd{};
    crowd.scene = crowdDistriMapSceneType;
    crowd.snapMode = 2;
    antest::fakeAnls().reset();
    antest::fakeAnls().channelScenes[0] = {crowd};
    ASSERT_TRUE(CCrowdDistriMapComponent::needSnap());
    antest::fakeAnls().managerMissing = true;
    bool large = true;
    const int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelWarn);
    const std::string out =
        kv::test::captured([&] { large = CCrowdDistriMapComponent::needSnap(); });
    Zorvan::Infra::setLogLevel(level);
    EXPECT_FALSE(large);
    EXPECT_NE(out.find("cann't obtain VideoAnalyseManager"), std::string::npos) << out;
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initInternal();
    IIntelliHandler* handler = component.createHandler(crowdPostureRuleType);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify));
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
    component.releaseHandler(crowdPostureRuleType, handler);
    antest::fakeAnls().reset();
}

// Only the crowd rules lose their general alarm: a rule of another type without regions keeps it.
TEST_F(CrowdLine, onlyCrowdRulesLoseTheirGeneralAlarm) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    Json::Value rules(Json::arrayValue);
    rules[0].append(crowdRule("[]"));
    rules[0].append(crowdRule("[]"))["Type"] = "CrowdPostureDetection";
    // a crowd rule without the alarm is left as it is: no member is added
    rules[0].append(crowdRule("[]"))["Config"].removeMember("GeneralAlarmEnable");
    ASSERT_TRUE(component.adjustRuleConfig(0, nullptr, rules));
    EXPECT_FALSE(rules[0][0]["Config"]["GeneralAlarmEnable"].asBool());
    EXPECT_TRUE(rules[0][1]["Config"]["GeneralAlarmEnable"].asBool());
    EXPECT_FALSE(rules[0][2]["Config"].isMember("GeneralAlarmEnable"));
}

// The line's loader registers its component under the line's name.
TEST_F(CrowdLine, theLoaderRegistersTheLineUnderItsName) {
    loadCrowdDistriMap();
    IIntelliComponent* loaded =
        CIntelliComponentManager::instance()->getComponent("CrowdDistriMap");
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(dynamic_cast<CCrowdDistriMapComponent*>(loaded), nullptr);
    EXPECT_EQ(loaded->getSceneTypeName(), "CrowdDistriMap");
    // Its business is the crowd map's, for the channel it is made for, under the line's name.
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> made(loaded->createBusiness(3));
    auto* business = dynamic_cast<CCrowdDistriMapBusiness*>(made.get());
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(business->getChannel(), 3u);
    EXPECT_EQ(business->getSceneTypeName(), "CrowdDistriMap");
}

// Stopping the business stops the basic business under it.
TEST_F(CrowdLine, stoppingTheBusinessStopsItsBase) {
    CCrowdDistriMapBusiness business(0, g_crowdDistriMapSceneName);
    business.start();
    ASSERT_TRUE(business.isStarted());
    business.stop();
    EXPECT_FALSE(business.isStarted());
}

// With a master/slave group the business hands real-time results with events to the running
// linkage of its channel and scene, and stops that linkage when it stops or loses its rules.
TEST_F(CrowdLine, theBusinessFeedsAndStopsTheCameraLinkage) {
    nltest::linkage().reset();
    {
        // no group: the business never asks
        CCrowdDistriMapBusiness alone(2, g_crowdDistriMapSceneName);
        Zorvan::Memory::CPacket packet;
        alone.onRealTimeAnalyseData(2, 37, packet, parse(R"({"EventList": [{"Code": "X"}]})"));
        alone.onRuleUpdate(Json::Value());
        alone.stop();
        EXPECT_TRUE(nltest::linkage().linkageManager().empty());
    }
    {
        std::lock_guard<std::mutex> lock(fwtest::neighbours().mutex);
        fwtest::neighbours().linkageManager = nltest::linkageManager();
    }
    struct Undo {
        ~Undo() {
            std::lock_guard<std::mutex> lock(fwtest::neighbours().mutex);
            fwtest::neighbours().linkageManager = nullptr;
            nltest::linkage().reset();
        }
    } undo;
    CCrowdDistriMapBusiness business(2, g_crowdDistriMapSceneName);
    Zorvan::Memory::CPacket packet;
    const Json::Value events = parse(R"({"EventList": [{"Code": "CrowdDistriMap"}]})");
    business.onRealTimeAnalyseData(2, 37, packet, events);  // no strategy running: asked only
    EXPECT_EQ(nltest::linkage().linkageManager(), std::vector<std::string>{"strategy 2 37"});
    nltest::linkage().hasStrategy = true;
    business.onRealTimeAnalyseData(2, 37, packet, events);
    EXPECT_EQ(nltest::linkage().linkageManager().back(), "dispatch");
    EXPECT_EQ(nltest::linkage().dispatched, events);
    nltest::linkage().linkageCalls.clear();
    for (const char* doc : {R"({"EventList": null})", R"({"EventList": {}})", "{}"})
        business.onRealTimeAnalyseData(2, 37, packet, parse(doc));
    EXPECT_TRUE(nltest::linkage().linkageManager().empty());
    business.onRuleUpdate(parse("[]"));  // rules, even none: the linkage goes on
    EXPECT_TRUE(nltest::linkage().linkageManager().empty());
    business.onRuleUpdate(Json::Value());
    EXPECT_EQ(nltest::linkage().linkageManager(),
              std::vector<std::string>{"stop 2 CrowdDistriMap"});
    nltest::linkage().linkageCalls.clear();
    business.start();
    business.stop();
    EXPECT_FALSE(business.isStarted());
    EXPECT_EQ(nltest::linkage().linkageManager(),
              std::vector<std::string>{"stop 2 CrowdDistriMap"});
}

// A scene makes the finder of its own channel as it starts; at construction its channel is not
// known yet (every scene would make channel 0's).
TEST_F(CrowdLine, aStartingSceneMakesTheFinderOfItsOwnChannel) {
    struct Finders : Zorvan::Component::TLocalFactory<IVideoStatisticsService::IFactory> {
        std::vector<int> made;
        IVideoStatisticsService* create(int channel) override {
            made.push_back(channel);
            return nullptr;
        }
    } finders;
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    EXPECT_TRUE(finders.made.empty());
    scene->setChannel(1);
    auto* crowd = static_cast<CCrowdDistriMapScene*>(scene.get());
    crowd->beforeStartSettingInter();
    crowd->deinitInter();
    EXPECT_EQ(finders.made, std::vector<int>{1});
}

// On a product whose crowd line supports the large model, a push whose large-model setting
// differs from the last one sent first empties the analyser (scene type 255), then sends the
// scene; the same setting again sends only the scene. Without the support nothing is emptied.
// The scene type (byte 0) of every scene pushed, in order.
struct SceneTypeRecorder : fwtest::RecordingAnalyser {
    std::vector<uint8_t> types;
    bool setScene(const void* record) override {
        types.push_back(*static_cast<const uint8_t*>(record));
        return RecordingAnalyser::setScene(record);
    }
};

TEST_F(CrowdLine, aChangedLargeModelSettingEmptiesTheAnalyserFirst) {
    struct Case {
        const char* pd;
        std::vector<bool> enable;      // the setting of each push
        std::vector<int> setScenes;    // setScene calls after each push
        std::vector<bool> largeModel;  // the pusher's flag after each push
    } cases[] = {
        {R"({"CrowdDistriMap": {"LLM": {"Support": true}}})",
         {false, false, true, true, false},
         {2, 3, 5, 6, 8},
         {false, false, true, true, false}},
        {R"({"CrowdDistriMapMult": [{"LLM": {"Support": true}}]})", {false}, {2}, {false}},
        {R"({"CrowdDistriMap": {"LLM": {"Support": false}}})",
         {false, true},
         {1, 2},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pd);
        platform(parse(c.pd));
        CCrowdDistriMapConfigToSystem::lastLargeModelState() = true;
        CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
        component.initComponent();
        std::unique_ptr<IIntelliScene> scene(component.createScene());
        CCrowdDistriMapConfigToSystem pusher(scene.get());
        SceneTypeRecorder analyser;
        pusher.setAnalyser(&analyser);
        for (size_t i = 0; i < c.enable.size(); ++i) {
            const size_t before = analyser.types.size();
            CBusinessConfig config(0, 0, g_crowdDistriMapSceneName);
            Json::Value global;
            global["Scene"]["Detail"]["CrowdDistriMap"]["LLM"]["Enable"] = bool(c.enable[i]);
            config.setGlobalConfig(global);
            scene->updateConfig(config, nullptr);
            ASSERT_TRUE(pusher.setSceneToSystem());
            EXPECT_EQ(analyser.count("setScene"), c.setScenes[i]) << "push " << i;
            EXPECT_EQ(pusher.largeModel(), c.largeModel[i]) << "push " << i;
            // an emptying scene of type 255 first, then the scene itself
            ASSERT_EQ(analyser.types.size(), static_cast<size_t>(c.setScenes[i])) << "push " << i;
            const size_t pushed = analyser.types.size() - before;
            for (size_t k = before; k < analyser.types.size(); ++k)
                EXPECT_EQ(analyser.types[k] == 255, pushed == 2 && k == before)
                    << "push " << i << " scene " << k - before;
        }
    }
    CCrowdDistriMapConfigToSystem::lastLargeModelState() = true;
}

// With the large model on, the crowd rule reaches the running analyser without its general
// alarm and the posture rule as it is; with it off the alarm stays. The pusher leaves the
// analyser's lock it was handed (a lock still held would make the analyser's end fatal).
TEST_F(CrowdLine, theLargeModelTakesTheGeneralAlarmOffTheCrowdRules) {
    platform(parse(R"({"CrowdDistriMap": {"LLM": {"Support": true}}})"));
    antest::fakeAnls().reset();
    CDevAnalyserResourceMgr::destroyInstance();
    uint32_t version = noResourceVersion;
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getAnalyser(0, version, g_crowdDistriMapSceneName);
    ASSERT_NE(analyser, nullptr);
    antest::FakeVideoAnalyser* running = antest::fakeAnls().last();
    ASSERT_NE(running, nullptr);
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    Json::Value posture;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, posture);
    posture["Id"] = 1;  // an id of its own: the crowd rule's default id is 0 too
    auto rules = std::make_shared<Json::Value>(Json::arrayValue);
    rules->append(crowdRule("[]"));
    rules->append(posture);
    for (bool large : {true, false, true}) {
        SCOPED_TRACE(large ? "large model" : "without");
        // A new configuration gets a new scene, as the analyser adapter builds one: a scene's
        // rules and handlers are made once.
        std::unique_ptr<IIntelliScene> scene(component.createScene());
        scene->initConfigHandlers();
        CCrowdDistriMapConfigToSystem pusher(scene.get());
        fwtest::RecordingAnalyser link;
        pusher.setAnalyser(&link);
        CBusinessConfig config(0, 0, g_crowdDistriMapSceneName);
        Json::Value global;
        global["Scene"]["Detail"]["CrowdDistriMap"]["LLM"]["Enable"] = large;
        config.setGlobalConfig(global);
        scene->updateConfig(config, rules);
        // Both rules are analysed rules: each has its entry in the rules of the data frames.
        ASSERT_TRUE(scene->getAppliedRulesDoc());
        EXPECT_EQ(scene->getAppliedRulesDoc()->size(), 2u);
        ASSERT_TRUE(pusher.setSceneToSystem());
        ASSERT_EQ(pusher.largeModel(), large);
        ASSERT_TRUE(pusher.setRuleToSystem());
        std::vector<uint8_t> blocks;
        {
            std::lock_guard<std::mutex> lock(running->mutex);
            blocks = running->ruleBlocks;
        }
        ASSERT_EQ(blocks.size(), 2 * sizeof(VideoAnalyseRuleConfig));
        const uint8_t* second = blocks.data() + sizeof(VideoAnalyseRuleConfig);
        EXPECT_EQ(blocks[2], crowdDistriRuleType);
        EXPECT_EQ(blocks[32], large ? 0 : 1);
        EXPECT_EQ(at<uint16_t>(blocks.data(), 36), 7);  // the rest of the block as filled
        EXPECT_EQ(second[2], crowdPostureRuleType & 0xFF);
        EXPECT_EQ(at<uint32_t>(second, 32), 4u);  // the posture rule's region points
        // Another thread takes the lock at once; one still held ends the case here (the manager
        // is then left as it is: stopping it would wait for that lock).
        ASSERT_TRUE(lockIsFree(analyser));
    }
    CDevAnalyserResourceMgr::instance()->stop();
    CDevAnalyserResourceMgr::destroyInstance();
    CCrowdDistriMapConfigToSystem::lastLargeModelState() = true;
}

// The analyser names the rules of an event's region entries by their place in the scene's
// rule list: before the events are packed, every entry that names a rule of the scene gets that
// rule's configured "Id" (0 and unknown numbers stay). Real-time results are left as they are.
TEST_F(CrowdLine, regionEntriesNameTheConfiguredRuleIds) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    Json::Value map = crowdRule(R"([{"Name": "A", "Region": [[0, 0], [90, 0], [90, 90]]}])");
    map["Id"] = 9;
    Json::Value posture;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, posture);
    posture["Id"] = 12;
    auto rules = std::make_shared<Json::Value>(Json::arrayValue);
    rules->append(map);
    rules->append(posture);
    scene->initConfigHandlers();
    scene->updateConfig(CBusinessConfig(0, 0, g_crowdDistriMapSceneName), rules);
    ASSERT_NE(scene->getRule(1), nullptr);
    ASSERT_NE(scene->getRule(2), nullptr);
    for (bool realTime : {true, false}) {
        // (region index, rule number, people, 0)
        uint8_t mapEntries[3][4] = {{0, 2, 3, 0}, {0, 0, 4, 0}, {0, 7, 5, 0}};
        uint8_t postureEntries[1][4] = {{0, 1, 6, 0}};
        VideoAnalyseEvent events[3] = {};
        set<uint8_t>(&events[0], 0, 1);
        set<uint8_t>(&events[0], 41, 3);
        set<uint8_t*>(&events[0], 104, &mapEntries[0][0]);
        set<uint8_t>(&events[1], 0, 2);
        set<uint8_t>(&events[1], 49, 1);
        set<uint8_t*>(&events[1], 64, &postureEntries[0][0]);
        set<uint8_t>(&events[2], 0, 5);  // no such rule
        AnalyseResultItem item{};
        item.result.events = events;
        item.result.eventNum = 3;
        Json::Value eventList(Json::arrayValue), extra(Json::arrayValue);
        CallbackDocs docs;
        scene->proccessEventPacket(&item, eventList, docs, extra, realTime);
        const int want[4] = {realTime ? 2 : 12, 0, 7, realTime ? 1 : 9};
        const int got[4] = {mapEntries[0][1], mapEntries[1][1], mapEntries[2][1],
                            postureEntries[0][1]};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], want[k]) << (realTime ? "real-time" : "analysed") << " entry " << k;
    }
}

TEST_F(CrowdLine, realTimeCrowdDataBecomesOneFrame) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    scene->setChannel(1);
    uint16_t words[4] = {9, 2, 4, 5};
    VideoAnalyseVarBlock var{};
    var.length = sizeof words;
    var.data = words;
    VideoAnalysePacket packet{};
    packet.varBlock = &var;
    packet.utc = 1700000000;
    packet.utcMs = 250;
    packet.frameSeq = 77;
    packet.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(123456789));
    scene->handlePacket(&packet, false, 0);
    EXPECT_TRUE(frames().empty());
    // A real-time result without crowd data sends nothing; one with it, one frame of its bytes.
    var.length = 0;
    scene->handlePacket(&packet, true, 0);
    EXPECT_TRUE(frames().empty());
    var.length = sizeof words;
    scene->handlePacket(&packet, true, 0);
    std::vector<Json::Value> sent = frames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["blockBytes"].asUInt(), sizeof words);
    EXPECT_EQ(sent[0]["channel"].asUInt(), 1u);
    auto* crowd = static_cast<CCrowdDistriMapScene*>(scene.get());
    ASSERT_TRUE(crowd->sendCrowdDistriMapFrame(&packet));
    sent = frames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["doc"]["TrackType"].asString(), "CrowdDistriMapTrack");
    EXPECT_EQ(sent[0]["channel"].asUInt(), 1u);
    EXPECT_EQ(sent[0]["doc"]["UTC"].asUInt(), 1700000000u);
    EXPECT_EQ(sent[0]["doc"]["UTCMS"].asInt(), 250);
    EXPECT_EQ(sent[0]["doc"]["PTS"].asUInt64(), 123456789u) << "the result's time stamp";
}

TEST_F(CrowdLine, theCalibrationDefaultsToTwoStaffsPerChannel) {
    CCrowdDistriMapCalibrate calibrate;
    const Json::Value def = calibrate.defaultValue();
    ASSERT_EQ(def.size(), static_cast<unsigned>(Platform::videoChannelCount()));
    ASSERT_GE(def.size(), 1u);
    EXPECT_EQ(def[0]["Staffs"].size(), 2u);
    EXPECT_EQ(def[0]["Staffs"][0]["Length"].asInt(), 1);
    EXPECT_EQ(def[0]["Staffs"][1]["Length"].asInt(), 1);
    // Only the signal id answers, with the signal part of this very object.
    for (int other : {10002, 0, 1000, 1002, -1})
        EXPECT_EQ(calibrate.getInterface(other, 0), nullptr) << other;
    EXPECT_EQ(calibrate.getInterface(1001, 0), static_cast<NorShareCfgBaseSignal*>(&calibrate));
}

// Each attached scene procedure gets a configuration change once, with the new value.
TEST_F(CrowdLine, aCalibrationChangeReachesEachAttachedProcedureOnce) {
    CCrowdDistriMapCalibrate calibrate;
    calibrate.init();
    calibrate.start();
    auto* signal = static_cast<NorShareCfgBaseSignal*>(calibrate.getInterface(1001, 0));
    ASSERT_NE(signal, nullptr);
    int ids[2] = {};
    int calls[2] = {};
    std::vector<Json::Value> seen[2];
    for (int i = 0; i < 2; ++i) {
        NorShareCfgBaseSignal::Proc proc;
        proc.call = [&, i](std::shared_ptr<Json::Value> value) {
            ++calls[i];
            if (value) seen[i].push_back(*value);
        };
        proc.id = &ids[i];
        signal->attach(proc);
    }
    const Json::Value changed = parse(R"([{"Staffs": [{"Length": 7}]}])");
    push("CrowdDistriMapCalibrate", changed);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i], 1) << "procedure " << i;
        ASSERT_EQ(seen[i].size(), 1u) << "procedure " << i;
        EXPECT_EQ(seen[i][0], changed) << "procedure " << i;
        signal->detach(&ids[i], true);
    }
    calibrate.stop();
}

// The calibration registers its default, or the one the platform already stores, and its start
// publishes the current value to the scenes.
TEST_F(CrowdLine, theCalibrationRegistersItsDefaultAndPublishesTheCurrentValue) {
    const char* name = "CrowdDistriMapCalibrate";
    auto manager = Platform::configMgr();
    ASSERT_TRUE(manager);
    {
        CCrowdDistriMapCalibrate calibrate;
        calibrate.init();
        calibrate.start();
        auto* signal = static_cast<NorShareCfgBaseSignal*>(calibrate.getInterface(1001, 0));
        const std::shared_ptr<Json::Value> current = signal->getSharedConfig();
        ASSERT_TRUE(current);
        EXPECT_EQ(*current, calibrate.defaultValue());
        // A change reaches the scenes until the stop, not after it.
        const Json::Value changed = parse(R"([{"Staffs": [{"Length": 5}]}])");
        push(name, changed);
        ASSERT_TRUE(signal->getSharedConfig());
        EXPECT_EQ(*signal->getSharedConfig(), changed);
        calibrate.stop();
        push(name, parse(R"([{"Staffs": [{"Length": 6}]}])"));
        EXPECT_EQ(*signal->getSharedConfig(), changed);
    }
    // A registration keeps the value the user set.
    const Json::Value stored = parse(R"([{"Staffs": [{"Length": 3}]}])");
    const Json::Value users = parse(R"([{"Staffs": [{"Length": 4}]}])");
    manager->setDefaultAndConfig(name, stored, users);
    CCrowdDistriMapCalibrate calibrate;
    calibrate.init();
    Json::Value registered, current;
    ASSERT_TRUE(manager->getConfigValue(name, registered));
    EXPECT_EQ(registered, stored);
    ASSERT_TRUE(currentConfig(*manager, name, current));
    EXPECT_EQ(current, users);
}

// The staffs of the channel's calibration reach the analyser as one area: lengths in
// hundredths, types by name.
TEST_F(CrowdLine, calibrationStaffsBecomeOneArea) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    scene->setChannel(0);
    SharedConfigs shared;
    push("CrowdDistriMapCalibrate", parse(R"([{"Staffs": [
        {"Start": [10, 20], "End": [30, 40], "Length": 1.75, "Type": "Vertical"},
        {"Start": [1, 2], "End": [3, 4], "Length": 1.15, "Type": "Vertical"},
        {"Start": [5, 6], "End": [9, 8], "Length": 2, "Type": "Horizontal"},
        {"Start": [5, 6], "End": [7, 8], "Length": 1, "Type": "Vertical"}]}])"));
    CalibrateAreaStruct* areas = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(scene->getStructCalibrateArea(areas, count));
    ASSERT_EQ(count, 1u);
    ASSERT_NE(areas, nullptr);
    ASSERT_EQ(areas[0].staffNumber, 4u);
    const CalibrateStaff* staffs = areas[0].staffs;
    // Each point is taken as it is: start x, y, end x, y.
    EXPECT_EQ(
        (std::vector<int>{staffs[0].startX, staffs[0].startY, staffs[0].endX, staffs[0].endY}),
        (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(staffs[0].length, 175);
    EXPECT_EQ(staffs[0].type, 1);
    EXPECT_EQ(staffs[1].type, 1);
    EXPECT_EQ(staffs[1].length, 114) << "hundredths are cut";
    EXPECT_EQ(staffs[2].type, 0);
    EXPECT_EQ(staffs[2].length, 200);
    EXPECT_EQ(staffs[3].type, 1);
    scene->releaseStructCalibrateArea(areas, count);

    // A staff not drawn yet, without type, is of any direction.
    push("CrowdDistriMapCalibrate", parse(R"([{"Staffs": [{"Length": 1}]}])"));
    ASSERT_TRUE(scene->getStructCalibrateArea(areas, count));
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(areas[0].staffNumber, 1u);
    EXPECT_EQ(areas[0].staffs[0].type, 2);
    EXPECT_EQ(areas[0].staffs[0].length, 100u);
    scene->releaseStructCalibrateArea(areas, count);

    push("CrowdDistriMapCalibrate", parse(R"([{}])"));  // no staffs: no area
    EXPECT_TRUE(scene->getStructCalibrateArea(areas, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(areas, nullptr);

    // A calibration that is null gives none.
    push("CrowdDistriMapCalibrate", Json::Value());
    EXPECT_FALSE(scene->getStructCalibrateArea(areas, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(areas, nullptr);
}

// A platform's broker that keeps the refusals it hears of.
struct RefusalBroker : Zorvan::AppIntelli::IIntelliSceneBroker {
    void reportConfig(const Json::Value&) override {}
    void reportRefusal(const std::string& reason) override { reasons.push_back(reason); }
    std::vector<std::string> reasons;
};

// A calibration the analysis takes, its second staff `staff`: three vertical staffs and one
// horizontal one.
Json::Value calibration(const std::string& staff) {
    return parse(R"([{"Staffs": [{"Start": [1, 2], "End": [3, 4], "Length": 2, "Type": "Vertical"},
        )" + staff +
                 R"(, {"Start": [5, 6], "End": [9, 8], "Length": 2, "Type": "Horizontal"},
        {"Start": [1, 5], "End": [3, 9], "Length": 2, "Type": "Vertical"}]}])");
}

// A staff whose end is no grid point, whose length is no number or left out ("Lenght"), whose
// type the table does not hold ("Diagonal", taken as "Horizontal") or whose ends are one point
// reached the analysis as 0: the scene refuses the calibration it would start with, and a
// calibration changed while it runs gives the analysis no staffs (it keeps those it has).
TEST_F(CrowdLine, calibrationStaffsTheAnalysisCannotTakeAreRefused) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    SharedConfigs shared;
    const char* const grid = ", not a point [x, y] of the 0..8191 grid";
    struct Case {
        const char* staff;
        std::string refusal;
    } cases[] = {
        {R"({"Start": ["NaN", 2000], "End": [1000, 3400], "Length": 1.7})",
         std::string(R"(CrowdDistriMapCalibrate[0].Staffs[1].Start is ["NaN",2000])") + grid},
        {R"({"Start": [1000, 2000], "End": [1000, 8192], "Length": 1.7})",
         std::string("CrowdDistriMapCalibrate[0].Staffs[1].End is [1000,8192]") + grid},
        {R"({"Start": [1000, 2000], "End": [1000]})",
         std::string("CrowdDistriMapCalibrate[0].Staffs[1].End is [1000]") + grid},
        {R"({"Start": [1, 2], "End": [3, 4], "Length": "1.7"})",
         R"(CrowdDistriMapCalibrate[0].Staffs[1].Length is "1.7", not a number from 0 to )"
         R"(42949672.95)"},
        {R"({"Start": [1, 2], "End": [3, 4], "Length": -1})",
         "CrowdDistriMapCalibrate[0].Staffs[1].Length is -1, not a number from 0 to 42949672.95"},
        {R"({"Start": [0, 0], "End": [8191, 8191], "Length": 0, "Type": "Vertical"})", ""},
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Lenght": 1.7, "Type": "Vertical"})",
         R"(CrowdDistriMapCalibrate[0].Staffs[1].Length is missing: a staff needs its "Start", )"
         R"("End" and "Length")"},
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Diagonal"})",
         R"(CrowdDistriMapCalibrate[0].Staffs[1].Type is "Diagonal", not one of Horizontal, )"
         "Vertical, Any or Cross"},
        {R"({"Start": [1000, 2000], "End": [1000, 2000], "Length": 1.7})",
         R"(CrowdDistriMapCalibrate[0].Staffs[1].End is [1000,2000], not a point [x, y] of the )"
         R"(0..8191 grid other than "Start" (a staff of some length))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staff);
        push("CrowdDistriMapCalibrate", calibration(c.staff));
        std::unique_ptr<IIntelliScene> scene(component.createScene());
        scene->setChannel(0);
        scene->fillDetailSceneStruct(parse("{}"));
        EXPECT_EQ(scene->m_configRefusal, c.refusal.empty() ? "" : "scene: " + c.refusal);
        CalibrateAreaStruct* areas = nullptr;
        uint32_t count = 0;
        const std::string out = kv::test::captured(
            [&] { EXPECT_EQ(scene->getStructCalibrateArea(areas, count), c.refusal.empty()); });
        EXPECT_EQ(count, c.refusal.empty() ? 1u : 0u);
        EXPECT_EQ(areas == nullptr, !c.refusal.empty());
        const std::string line =
            c.refusal.empty() ? ""
                              : "channel 0 scene: " + c.refusal + ": the calibration is refused";
        EXPECT_EQ(out.find("the calibration is refused") != std::string::npos, !line.empty())
            << out;
        EXPECT_NE(out.find(line), std::string::npos) << out;
        scene->releaseStructCalibrateArea(areas, count);
    }
    // The first staff is checked like the others.
    Json::Value first = calibration(R"({"Start": [1, 2], "End": [3, 9], "Length": 2})");
    first[0]["Staffs"][0]["End"] = parse("[1000, 8192]");
    push("CrowdDistriMapCalibrate", first);
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    scene->setChannel(0);
    scene->fillDetailSceneStruct(parse("{}"));
    EXPECT_EQ(scene->m_configRefusal,
              std::string("scene: CrowdDistriMapCalibrate[0].Staffs[0].End is [1000,8192]") + grid);
}

// The analysis refuses a drawn calibration of other than three vertical staffs and one
// horizontal one (a staff of "Any" or "Cross" type, or of none, three staffs, two horizontal
// ones), while the business ran on clean without it: the scene refuses it naming the staff or the
// list, the one it starts with as its configuration, a changed one to the platform as well. A
// calibration of no staff drawn, as the default's, is not given and not refused.
TEST_F(CrowdLine, calibrationsTheAnalysisRefusesAreTheScenesRefusal) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    SharedConfigs shared;
    const std::string takes =
        R"(the crowd map's analysis takes 4 staffs: 3 "Vertical" and 1 "Horizontal")";
    const std::string staffs = "CrowdDistriMapCalibrate[0].Staffs (their types) is ";
    const std::string notFour =
        R"(, not 4 staffs, 3 "Vertical" and 1 "Horizontal" (what the crowd map's analysis )"
        "takes)";
    const std::string v = R"({"Start": [1, 2], "End": [3, 4], "Length": 2, "Type": "Vertical"})";
    const std::string h = R"({"Start": [1, 2], "End": [3, 4], "Length": 2, "Type": "Horizontal"})";
    struct Case {
        Json::Value calibration;
        std::string refusal;
    } cases[] = {
        {calibration(R"({"Start": [1, 2], "End": [3, 9], "Length": 2, "Type": "Cross"})"),
         R"(CrowdDistriMapCalibrate[0].Staffs[1].Type is "Cross", not "Horizontal" or )"
         R"("Vertical" ()" +
             takes + ")"},
        {calibration(R"({"Start": [1, 2], "End": [3, 9], "Length": 2, "Type": "Any"})"),
         R"(CrowdDistriMapCalibrate[0].Staffs[1].Type is "Any", not "Horizontal" or )"
         R"("Vertical" ()" +
             takes + ")"},
        {calibration(R"({"Start": [1, 2], "End": [3, 9], "Length": 2})"),
         "CrowdDistriMapCalibrate[0].Staffs[1].Type is missing: " + takes},
        {calibration(R"({"Length": 1})"),  // a staff not drawn among drawn ones
         "CrowdDistriMapCalibrate[0].Staffs[1].Type is missing: " + takes},
        {parse("[{\"Staffs\": [" + v + "," + v + "," + h + "]}]"),
         staffs + R"(["Vertical","Vertical","Horizontal"])" + notFour},
        {parse("[{\"Staffs\": [" + v + "," + v + "," + h + "," + h + "]}]"),
         staffs + R"(["Vertical","Vertical","Horizontal","Horizontal"])" + notFour},
        {parse("[{\"Staffs\": [" + v + "," + v + "," + v + "," + v + "]}]"),
         staffs + R"(["Vertical","Vertical","Vertical","Vertical"])" + notFour},
        {parse("[{\"Staffs\": [" + v + "," + v + "," + h + "," + v + "," + v + "]}]"),
         staffs + R"(["Vertical","Vertical","Horizontal","Vertical","Vertical"])" + notFour},
        {calibration(v), ""},
        {CCrowdDistriMapCalibrate().defaultValue(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(jsonCompact(c.calibration));
        push("CrowdDistriMapCalibrate", c.calibration);
        std::unique_ptr<IIntelliScene> scene(component.createScene());
        scene->setChannel(0);
        scene->fillDetailSceneStruct(parse("{}"));
        EXPECT_EQ(scene->m_configRefusal, c.refusal.empty() ? "" : "scene: " + c.refusal);
        // Changed while the analysis runs: no staffs for it, and the platform hears why.
        RefusalBroker broker;
        scene->setSceneBroker(&broker);
        CalibrateAreaStruct* areas = nullptr;
        uint32_t count = 0;
        kv::test::captured(
            [&] { EXPECT_EQ(scene->getStructCalibrateArea(areas, count), c.refusal.empty()); });
        EXPECT_EQ(areas == nullptr, !c.refusal.empty() || count == 0);
        EXPECT_EQ(broker.reasons, c.refusal.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"channel 0 scene: " + c.refusal +
                                                                 ": the calibration is refused"});
        scene->releaseStructCalibrateArea(areas, count);
    }
}

// A member of the calibration that the scene does not read ("Lenght", "Staff") is named with
// the known member closest to it, where it stands; the calibration's default, two staffs of a
// length and no ends, is taken as it is and names nothing.
TEST_F(CrowdLine, unknownMembersOfTheCalibrationAreNamed) {
    CCrowdDistriMapComponent component(g_crowdDistriMapSceneName);
    component.initComponent();
    SharedConfigs shared;
    push("CrowdDistriMapCalibrate", parse(R"([{"Staff": [], "Staffs": [
        {"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Vertical"},
        {"Start": [1000, 2000], "End": [1000, 3400], "Lenght": 1.7, "Type": "Vertical"}]}])"));
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    scene->setChannel(0);
    const int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelWarn);
    const std::string out = kv::test::captured([&] { scene->fillDetailSceneStruct(parse("{}")); });
    for (const char* line :
         {R"(channel 0 scene: CrowdDistriMapCalibrate[0]: unknown member "Staff" (the known )"
          R"(member closest to it is "Staffs"): no scene reads it)",
          R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[1]: unknown member "Lenght" )"
          R"((the known member closest to it is "Length"): no scene reads it)"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(scene->m_configRefusal,
              R"(scene: CrowdDistriMapCalibrate[0].Staffs[1].Length is missing: a staff needs )"
              R"(its "Start", "End" and "Length")");

    CCrowdDistriMapCalibrate calibrate;
    push("CrowdDistriMapCalibrate", calibrate.defaultValue());
    std::unique_ptr<IIntelliScene> plain(component.createScene());
    plain->setChannel(0);
    const std::string quiet =
        kv::test::captured([&] { plain->fillDetailSceneStruct(parse("{}")); });
    Zorvan::Infra::setLogLevel(level);
    EXPECT_EQ(quiet.find("unknown member"), std::string::npos) << quiet;
    EXPECT_EQ(plain->m_configRefusal, "");
}

TEST_F(CrowdLine, crowdPicturesMarkReviewOnlyEventsAndTrimTheirEventPart) {
    CCrowdDistriMapSnapRule rule("CrowdDistriMap");
    struct {
        const char* event;
        int mark;
        size_t alarms;
        bool encoded;
        bool mail;
    } cases[] = {
        {R"({"Code": "CrowdDetection", "Paramter": {"SnapshotEnable": false, "MailEnable": true},
             "Data": {"FrameSequence": 7, "RuleID": 3, "RuleId": 1, "CfgRuleId": 2, "Source": 9, "ObjectRects": [[1, 2, 3, 4]],
                      "CountInGroup": 2, "Code": "CrowdDetection", "RuleType": "CrowdDistriMap",
                      "Class": "CrowdDistriMap"}})",
         7, 1, false, true},
        {R"({"Code": "CrowdPostureDetection", "Paramter": {"MailEnable": "true"},
             "Data": {"FrameSequence": 8, "EventOnlyForReview": true, "RuleId": 1,
                      "CfgRuleId": 2, "RuleID": 3, "Source": 4}})",
         4, 0, true, false},
        {R"({"Code": "Other", "Data": {"FrameSequence": 9, "RuleID": 3, "RuleId": 1,
             "CfgRuleId": 2, "Source": 4}})",
         7, 1, true, false},
        // Without a frame number the group and the sequences are 0.
        {R"({"Code": "CrowdDetection", "Index": 1, "Paramter": {"MailEnable": false},
             "Data": {"GroupID": 5}})",
         7, 1, true, true},
    };
    for (const auto& c : cases) {
        const Json::Value event = parse(c.event);
        SnapTaskPtr task = std::make_shared<CSnapTask>(SnapContext(1, 0, "CrowdDistriMap"), &rule);
        ASSERT_TRUE(rule.initTask(task, event));
        // The task is described by the event's data.
        const Json::Value& data0 = event["Data"];
        EXPECT_EQ(task->taskInfoAt("GroupID").asUInt(), data0["FrameSequence"].asUInt());
        EXPECT_EQ(task->taskInfoAt("CountInGroup").asUInt(), data0["CountInGroup"].asUInt());
        EXPECT_EQ(task->taskInfoAt("Code").asString(), data0["Code"].asString()) << c.event;
        EXPECT_EQ(task->taskInfoAt("RuleType").asString(), data0["RuleType"].asString());
        EXPECT_EQ(task->taskInfoAt("Class").asString(), data0["Class"].asString());
        Json::Value info, encode, normal, mail, alarms(Json::arrayValue);
        const unsigned sequence = data0["FrameSequence"].asUInt();
        EXPECT_EQ(rule.fillTaskInfo(task, event, info), 1);
        EXPECT_FALSE(info.isMember("extraInfo"));
        EXPECT_EQ(info["SnapMode"].asString(), "Precise");
        EXPECT_EQ(info["PlatformMode"].asInt(), 2);
        EXPECT_EQ(info["TimeOut"].asUInt(), rule.getSnapTimeOut());
        EXPECT_EQ(info["CountInGroup"].asInt(), 1);
        EXPECT_EQ(info["IndexInGroup"].asInt(), 1);
        EXPECT_TRUE(info["GroupID"].isUInt()) << c.event;
        EXPECT_EQ(info["GroupID"].asUInt(), sequence);
        EXPECT_EQ(task->getFrameCount(), 1u);
        EXPECT_TRUE(rule.fillSnapEncodeInfo(task, event, encode));
        EXPECT_EQ(encode.isArray() && encode.size() == 1, c.encoded) << c.event;
        if (c.encoded) {
            EXPECT_EQ(encode[0]["Channel"].asInt(), 1);
            EXPECT_TRUE(encode[0]["Sequence"].isUInt()) << c.event;
            EXPECT_EQ(encode[0]["Sequence"].asUInt(), sequence);
            EXPECT_EQ(encode[0]["UniqueSequence"], encode[0]["Sequence"]);
            EXPECT_EQ(encode[0]["EncodePart"].asInt(), 0);
            EXPECT_EQ(encode[0]["Source"].asUInt64(), data0["Source"].asUInt64());
        }
        rule.fillNormalInfo(task, normal);
        EXPECT_EQ(normal[0]["Storage"]["PositionMark"].asInt(), c.mark) << c.event;
        EXPECT_EQ(normal[0]["Channel"].asInt(), 1);
        EXPECT_EQ(normal[0]["Type"].asString(), "SceneImage");
        // A missing source is 0.
        EXPECT_EQ(normal[0]["Source"].asUInt64(), data0["Source"].asUInt64()) << c.event;
        EXPECT_EQ(normal[0]["Sequence"].asUInt(), sequence);
        EXPECT_EQ(normal[0]["UniqueSequence"].asUInt(), sequence);
        const Json::Value& out = normal[0]["Event"]["Events"][0];
        EXPECT_EQ(out["Action"].asString(), "Start");
        EXPECT_EQ(out["Code"], event["Code"]);
        EXPECT_EQ(out["Index"].asUInt(), 1u);
        const Json::Value& data = out["Data"];
        EXPECT_EQ(data["EventID"].asUInt(), sequence);
        EXPECT_EQ(data["GroupID"].asUInt(), sequence);
        EXPECT_EQ(data["CountInGroup"].asInt(), 1);
        EXPECT_EQ(data["IndexInGroup"].asInt(), 1);
        // The crowd codes leave the rule numbers and the source out; another code keeps them.
        const bool other = std::string(c.event).find("\"Other\"") != std::string::npos;
        for (const char* member : {"RuleId", "CfgRuleId", "RuleID", "Source"})
            EXPECT_EQ(data.isMember(member), other) << c.event << member;
        EXPECT_EQ(rule.fillMailInfo(task, event, mail), c.mail) << c.event;
        if (c.mail) {
            EXPECT_EQ(mail["MailTimeout"].asInt(), 10);
            EXPECT_EQ(mail["CountInGroup"], data0["CountInGroup"]);
            EXPECT_EQ(mail["GroupID"], data0["GroupID"]);
            EXPECT_EQ(mail["Event"], event["Code"]);
            EXPECT_EQ(mail["Index"], event["Index"]);
            EXPECT_EQ(mail["MailEnable"], event["Paramter"]["MailEnable"]);
        } else {
            EXPECT_TRUE(mail.isNull());
        }
        rule.fillAlarm(task, alarms);
        ASSERT_EQ(alarms.size(), c.alarms) << c.event;
        if (c.alarms > 0) {
            EXPECT_FALSE(alarms[0]["Data"].isMember("ObjectRects"));
        }
    }
}

// A region entry names its rule: 0 this rule, another number the rule of that "Id" among the
// channel's rules (this rule when none has it); a region index past the rule's regions has no
// name. The trigger mode decides which counts the event carries.
TEST_F(CrowdLine, postureEventsResolveTheirRegionsByRuleAndCarryTheirModesCounts) {
    Json::Value configs(Json::objectValue);
    // The rule runs on channel 1: the rules of channel 0 are not its own; of two rules with one
    // id the first is the source.
    configs["VideoAnalyseRule"] = parse(R"([[
        {"Id": 4, "Type": "CrowdPostureDetection", "Name": "Channel 0",
         "Config": {"DetectRegion": [[7, 7], [8, 8], [7, 8]]}}], [
        {"Id": 4, "Type": "CrowdDistriMap", "Name": "Map",
         "Config": {"PeopleStatRegions": [{"Name": "Hall", "Region": [[1, 1], [2, 2], [3, 3]]}]}},
        {"Id": 6, "Type": "CrowdPostureDetection", "Name": "Gate",
         "Config": {"DetectRegion": [[0, 0], [9, 9], [9, 0]]}},
        {"Id": 6, "Type": "CrowdPostureDetection", "Name": "Second six",
         "Config": {"DetectRegion": [[5, 5], [6, 6], [5, 6]]}}]])");
    platform(Json::Value(Json::objectValue), configs);
    Json::Value doc;
    CCrowdPostureDetectionRule::getDefaultConfig(nullptr, doc);
    struct {
        const char* mode;
        bool detectNum, pixelPercent;
    } modes[] = {{"Person", true, false}, {"Percent", true, true}, {"Other", false, false}};
    for (const auto& m : modes) {
        doc["Config"]["TriggerMode"] = m.mode;
        CCrowdPostureDetectionRule rule;
        rule.setChannel(1);
        rule.updateConfig(doc);
        VideoAnalyseEvent e{};
        set<uint16_t>(&e, 42, 55);
        set<uint32_t>(&e, 44, 120);
        // (region index, rule number, people); region 1 of a rule of one region is none either.
        uint8_t entries[6][4] = {{0, 4, 3, 0}, {3, 4, 4, 0}, {0, 6, 5, 0},
                                 {0, 0, 6, 0}, {0, 9, 7, 0}, {1, 4, 8, 0}};
        set<uint8_t>(&e, 49, 6);
        set<const uint8_t*>(&e, 64, &entries[0][0]);
        Json::Value out;
        rule.packetDetailInfo(CEventRef(&e, nullptr), out);
        const Json::Value& data = out["Data"];
        EXPECT_EQ(out["Action"].asString(), "Start") << m.mode;
        EXPECT_EQ(data["Name"].asString(), "CrowdPostureDetection0") << m.mode;
        EXPECT_EQ(out["Paramter"], doc["EventHandler"]) << m.mode;
        EXPECT_EQ(data["TriggerMode"].asString(), m.mode);
        EXPECT_EQ(data.isMember("DetectNum"), m.detectNum) << m.mode;
        EXPECT_EQ(data.isMember("PixelPercent"), m.pixelPercent) << m.mode;
        if (m.detectNum) {
            EXPECT_EQ(data["DetectNum"].asUInt(), 120u) << m.mode;
        }
        const Json::Value& list = data["RegionList"];
        ASSERT_EQ(list.size(), 6u) << m.mode;
        struct {
            const char* name;  // null: no name
            int ruleID;        // -1: none
            int firstX;        // of the region's first point; -1: no region
        } expected[] = {{
                            "Hall",
                            4,
                            1,
                        },
                        {nullptr, 4, -1},
                        {"Gate", 6, 0},
                        {"CrowdPostureDetection0", -1, 0},
                        {"CrowdPostureDetection0", 9, 0},
                        {nullptr, 4, -1}};
        for (Json::ArrayIndex i = 0; i < 6; ++i) {
            const Json::Value& item = list[i];
            const std::string at = std::string(m.mode) + " entry " + std::to_string(i);
            EXPECT_EQ(item["PeopleNum"].asInt(), 3 + static_cast<int>(i)) << at;
            if (expected[i].name == nullptr) {
                EXPECT_TRUE(item["Name"].isNull()) << at;
                EXPECT_FALSE(item.isMember("DetectRegion")) << at;
            } else {
                EXPECT_EQ(item["Name"].asString(), expected[i].name) << at;
                EXPECT_EQ(item["DetectRegion"][0][0].asInt(), expected[i].firstX) << at;
            }
            EXPECT_EQ(item.isMember("RuleID"), expected[i].ruleID >= 0) << at;
            if (expected[i].ruleID >= 0) {
                EXPECT_EQ(item["RuleID"].asInt(), expected[i].ruleID) << at;
            }
        }
        // The Gate rule's region differs from this rule's own one at its second point.
        EXPECT_EQ(list[2]["DetectRegion"][1][0].asInt(), 9) << m.mode;
        EXPECT_EQ(list[3]["DetectRegion"][1][1].asInt(), 8191) << m.mode;
    }
}

// The crowd map module keeps its region unscaled: every element that is a list gives its first
// two values as the point, one that is not is skipped.
TEST_F(CrowdLine, theModuleKeepsItsRegionUnscaled) {
    CCrowdDistriMapModule module;
    ASSERT_TRUE(
        module.parselModuleConfig(parse(R"({"DetectRegion": [[100, 200], [300, 400, 5], 7]})")));
    EXPECT_EQ(module.getCoordinateMode(), 1);
    const std::vector<AlgPoint>& points = module.getDetectRegion();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[0].y, 200);
    EXPECT_EQ(points[1].x, 300);
    EXPECT_EQ(points[1].y, 400);
}
