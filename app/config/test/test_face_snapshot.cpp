#include "app/config/AppDefinition.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/JsonAccess.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace Zorvan::Intelli;
using configtest::FakeConfigMgr;
using configtest::FakeDevInfo;
using configtest::parse;

namespace {

// The class lists are kept for the process's life: each case computes them from its own product.
class Config_FaceSnapshot : public ::testing::Test {
protected:
    void start(const std::string& pd, int channels) {
        CAppDefinition::destroyInstance();
        CFaceSnapShot::forgetFaceSnapClasses();
        std::filesystem::create_directories(m_root.path() + "/app/pd");
        std::ofstream(m_root.path() + "/app/pd/ProductDefinition") << pd;
        m_manager = std::make_shared<FakeConfigMgr>();
        configtest::provide<IExtConfigMgr>(m_manager);
        configtest::provide<IDevInfoMgr>(std::make_shared<FakeDevInfo>(channels));
        m_snap.reset(new CFaceSnapShot);
    }
    void TearDown() override {
        m_snap.reset();
        CAppDefinition::destroyInstance();
        CFaceSnapShot::forgetFaceSnapClasses();
        configtest::provide<IExtConfigMgr>(nullptr);
        configtest::provide<IDevInfoMgr>(nullptr);
    }
    const Json::Value& registeredDefault() { return m_manager->setCalls.at(0).defaultValue; }
    kv::test::ScopedCameraRoot m_root;
    std::shared_ptr<FakeConfigMgr> m_manager;
    std::unique_ptr<CFaceSnapShot> m_snap;
};

const char* kTwoChannels = R"({"MultiVideoAnalyse": {"VideoAnalyse": [
    {"SupportedScene": ["FaceAnalysis"]},
    {"SupportedScene": ["Normal", "FaceDetection", "ObjectDetect"]}]},
    "FaceAnalysis": {"SupportSetSnpNumber": true}})";

}  // namespace

TEST_F(Config_FaceSnapshot, defaultFromTheClassesOfEachChannel) {
    start(kTwoChannels, 3);
    m_snap->init();
    const Json::Value& def = registeredDefault();
    ASSERT_EQ(def.size(), 3u);
    EXPECT_EQ(def[0]["Class"].asString(), "FaceAnalysis");
    EXPECT_EQ(def[0]["SnapPolicy"].asString(), "Optimal");
    EXPECT_EQ(def[0]["FaceSnapNumber"].asInt(), 65535);
    EXPECT_EQ(def[1]["Class"].asString(), "FaceDetection");
    ASSERT_EQ(def[1]["ExtraOther"].size(), 1u);
    EXPECT_EQ(def[1]["ExtraOther"][0]["Class"].asString(), "ObjectDetect");
    EXPECT_EQ(def[1]["ExtraOther"][0]["SnapPolicy"].asString(), "Realtime");
    EXPECT_FALSE(def[1]["ExtraOther"][0].isMember("FaceSnapNumber"));
    EXPECT_TRUE(def[2].isMember("Class"));  // no class: a null class, real-time snapping
    EXPECT_TRUE(def[2]["Class"].isNull());
    EXPECT_EQ(def[2]["SnapPolicy"].asString(), "Realtime");
    EXPECT_EQ(jsonCompact(def[2]["DetectLine"]), "[[2730,4096],[5460,4096]]");
}

TEST_F(Config_FaceSnapshot, existingItemsAreKeptAndPrimaryClassIsFaceDetection) {
    start(R"({"VideoAnalyse": {"SupportedScene": ["FaceAnalysis", "ObjectDetect"]}})", 1);
    m_manager->defaults["FaceSnapshot"] =
        parse(R"([{"Class": "FaceAnalysis", "OptimalTime": 9, "ExtraOther": [{"Class": "Zzz"},
            {"Class": "FaceDetection", "IntervalFrmCnt": 2}]}])");
    m_snap->init();
    const Json::Value& def = registeredDefault();
    EXPECT_EQ(def[0]["Class"].asString(), "FaceDetection");
    // The primary item is the existing one of its class as it is (no default members added).
    EXPECT_EQ(def[0]["IntervalFrmCnt"].asInt(), 2);
    EXPECT_FALSE(def[0].isMember("SnapPolicy"));
    ASSERT_EQ(def[0]["ExtraOther"].size(), 2u);
    EXPECT_EQ(jsonCompact(def[0]["ExtraOther"][0]), R"({"Class":"FaceAnalysis","OptimalTime":9})");
    EXPECT_EQ(def[0]["ExtraOther"][1]["Class"].asString(), "ObjectDetect");
}

TEST_F(Config_FaceSnapshot, olderSingleClassConfigurationIsCarriedOver) {
    start(R"({"VideoAnalyse": {"SupportedScene": ["FaceDetection", "ObjectDetect"]},
              "UpdateBeforeFaceStat": "ObjectDetect"})",
          1);
    m_manager->configs["FaceSnapshot"] = parse(R"([{"Class": "ObjectDetect", "OptimalTime": 7}])");
    m_snap->init();
    ASSERT_EQ(m_manager->setCalls.size(), 2u);
    const Json::Value& carried = m_manager->setCalls[1].config;
    EXPECT_TRUE(m_manager->setCalls[1].defaultValue.isNull());
    EXPECT_EQ(carried[0]["Class"].asString(), "ObjectDetect");  // primary is the update class
    EXPECT_EQ(carried[0]["OptimalTime"].asInt(), 7);
}

// The current configuration is carried over only when an update class is named and an item
// lacks the new layout; the carried item takes the current members over the default's.
TEST_F(Config_FaceSnapshot, currentConfigurationIsReplacedOnlyWhenItNeedsTheNewLayout) {
    struct Case {
        const char* update;
        const char* current;
        int optimalTime;  // of the carried channel-1 item; 0: the configuration is not replaced
    } cases[] = {
        {"", R"([{"Class": "FaceAnalysis"}, {"Class": "FaceDetection", "OptimalTime": 9}])", 0},
        {"FaceDetection",
         R"([{"Class": "FaceAnalysis", "ExtraOther": []},
             {"Class": "FaceDetection", "ExtraOther": [{"Class": "ObjectDetect"}]}])",
         0},
        {"FaceDetection",
         R"([{"Class": "FaceAnalysis"}, {"Class": "FaceDetection", "OptimalTime": 9}])", 9},
    };
    for (const Case& c : cases) {
        m_snap.reset();
        start(std::string(R"({"MultiVideoAnalyse": {"VideoAnalyse": [
                  {"SupportedScene": ["FaceAnalysis"]},
                  {"SupportedScene": ["FaceDetection", "ObjectDetect"]}]},
                  "UpdateBeforeFaceStat": ")") +
                  c.update + "\"}",
              2);
        m_manager->configs["FaceSnapshot"] = parse(c.current);
        m_snap->init();
        if (c.optimalTime == 0) {
            EXPECT_EQ(m_manager->setCalls.size(), 1u) << c.current;
            continue;
        }
        ASSERT_EQ(m_manager->setCalls.size(), 2u) << c.current;
        const Json::Value& carried = m_manager->setCalls[1].config;
        EXPECT_EQ(carried[1]["OptimalTime"].asInt(), c.optimalTime);
        EXPECT_EQ(carried[1]["ExtraOther"].size(), 1u);   // the default's layout stays
        EXPECT_EQ(carried[0]["OptimalTime"].asInt(), 3);  // another class: the default item
    }
}

TEST_F(Config_FaceSnapshot, verifyChecks) {
    start(kTwoChannels, 2);
    const char* scale = R"("CutoutCustomScale": {"ImageWidthTimes": 5.0, "FaceHeightTimes": 1,
                           "BodyHeightTimes": 0})";
    struct Case {
        std::string config;
        bool refused;
    } cases[] = {
        {"null", true},
        {R"({"a": 1})", true},
        {"[{" + std::string(scale) + "}, {\"Class\": \"FaceDetection\", " + scale +
             ", \"ExtraOther\": [{\"Class\": \"ObjectDetect\", " + scale + "}]}]",
         false},
        // An empty "ExtraOther" accepts at once.
        {"[{" + std::string(scale) + "}, {\"Class\": \"FaceDetection\", " + scale +
             ", \"ExtraOther\": []}]",
         false},
        {R"([{"CutoutCustomScale": {"ImageWidthTimes": 5.01, "FaceHeightTimes": 1}}])", true},
        {R"([{"OptimalTime": 1}])", true},  // no scale at all
        // a sound first channel, the second without its scale
        {"[{" + std::string(scale) + "}, {\"Class\": \"FaceDetection\", \"ExtraOther\": []}]",
         true},
        {"[{" + std::string(scale) + "}, {\"Class\": \"FaceDetection\", " + scale + "}]", true},
        {"[{" + std::string(scale) + "}, {\"Class\": \"FaceDetection\", " + scale +
             ", \"ExtraOther\": [{" + scale + "}]}]",
         true},                                    // element without a class
        {"[{" + std::string(scale) + "}]", true},  // channel 1 missing
    };
    // Each bound of the scale, with a sound second channel so only the first item decides.
    const std::string second =
        ", {\"Class\": \"FaceDetection\", " + std::string(scale) + ", \"ExtraOther\": []}]";
    struct Bound {
        const char* scale;
        bool refused;
    } bounds[] = {
        {R"("ImageWidthTimes": 1, "FaceHeightTimes": 2, "BodyHeightTimes": 4)", false},
        {R"("ImageWidthTimes": 0.99, "FaceHeightTimes": 1, "BodyHeightTimes": 0)", true},
        {R"("ImageWidthTimes": 1, "FaceHeightTimes": 2.01, "BodyHeightTimes": 0)", true},
        {R"("ImageWidthTimes": 1, "FaceHeightTimes": 0.99, "BodyHeightTimes": 0)", true},
        {R"("ImageWidthTimes": 1, "FaceHeightTimes": 1, "BodyHeightTimes": 4.01)", true},
        {R"("ImageWidthTimes": 1, "FaceHeightTimes": 1, "BodyHeightTimes": -0.01)", true},
    };
    for (const Bound& b : bounds) {
        int result = 0;
        m_snap->onVerifyFaceSnapshot(
            parse("[{\"CutoutCustomScale\": {" + std::string(b.scale) + "}}" + second), result);
        EXPECT_EQ((result & 0x20) != 0, b.refused) << b.scale;
    }
    for (const Case& c : cases) {
        int result = 0x1;
        m_snap->onVerifyFaceSnapshot(parse(c.config), result);
        EXPECT_EQ((result & 0x20) != 0, c.refused) << c.config;
        EXPECT_EQ(result & 0x1, 0x1);
    }
}

// A scale that is no number a float holds, or a point of "DetectLine" off the grid, refuses the
// proposed configuration with a line naming the item's member and the value; a scale out of the
// check's range keeps the check's own line.
TEST_F(Config_FaceSnapshot, verifyNamesAValueTheRecordCannotHold) {
    start(kTwoChannels, 2);
    const std::string scale = R"("CutoutCustomScale": {"ImageWidthTimes": 5.0, "FaceHeightTimes":
                                 1, "BodyHeightTimes": 0})";
    const std::string second = "{\"Class\": \"FaceDetection\", " + scale +
                               ", \"ExtraOther\": [{\"Class\": \"ObjectDetect\", " + scale + "}]}";
    struct Case {
        std::string config;
        const char* line;
    } cases[] = {
        {R"([{"CutoutCustomScale": {"ImageWidthTimes": "NaN", "FaceHeightTimes": 1,
             "BodyHeightTimes": 0}}, )" +
             second + "]",
         R"(apperror FaceSnapshot[0].CutoutCustomScale.ImageWidthTimes is "NaN", not a number )"
         R"(from -3.4028235e+38 to 3.4028235e+38: the configuration is refused)"},
        {"[{" + scale + R"(, "DetectLine": [[10, 20], [1e308, -1e308]]}, )" + second + "]",
         "apperror FaceSnapshot[0].DetectLine[1] is [1e+308,-1e+308], not a point [x, y] of the "
         "0..8191 grid: the configuration is refused"},
        {"[{" + scale + R"(}, {"Class": "FaceDetection", )" + scale +
             R"(, "ExtraOther": [{"Class": "ObjectDetect", "DetectLine": [["NaN", 1]], )" + scale +
             "}]}]",
         R"(apperror FaceSnapshot[1].ExtraOther[0].DetectLine[0] is ["NaN",1], not a point [x, y] )"
         R"(of the 0..8191 grid: the configuration is refused)"},
        {R"([{"CutoutCustomScale": {"ImageWidthTimes": 5.01, "FaceHeightTimes": 1,
             "BodyHeightTimes": 0}}, )" +
             second + "]",
         "CutoutCustomScale out of Range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        int result = 0;
        testing::internal::CaptureStdout();
        m_snap->onVerifyFaceSnapshot(parse(c.config.c_str()), result);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(result & 0x20, 0);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    int result = 0;
    m_snap->onVerifyFaceSnapshot(
        parse(
            ("[{" + scale + R"(, "DetectLine": [[10, 20], [8191, 0]]}, )" + second + "]").c_str()),
        result);
    EXPECT_EQ(result & 0x20, 0);
}

// At the start the current configuration is taken item by item: an item whose trip line or scales
// the record cannot hold is refused with its line, and its class keeps no strategy of zeros.
TEST_F(Config_FaceSnapshot, anItemTheRecordCannotHoldIsRefusedAtTheStart) {
    start(kTwoChannels, 2);
    m_manager->configs["FaceSnapshot"] = parse(R"([
        {"SnapPolicy": "Quality", "CutoutPolicy": "Customize", "OptimalTime": 4,
         "CutoutCustomScale": {"ImageWidthTimes": 2.5, "FaceHeightTimes": 9, "BodyHeightTimes": 1}},
        {"Class": "FaceDetection", "SnapPolicy": "TripLine", "DetectLine": [[800, 8], [1e308, 16]],
         "ExtraOther": [{"Class": "ObjectDetect", "SnapPolicy": "TripLine",
                         "DetectLine": [[800, 8], [1600, 16]]}]}])");
    testing::internal::CaptureStdout();
    m_snap->start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("apperror FaceSnapshot[0].CutoutCustomScale.FaceHeightTimes is 9, not a "
                       "number from 1 to 2: the item is refused, its class keeps its snapshot "
                       "strategy"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("apperror FaceSnapshot[1].DetectLine[1] is [1e+308,16], not a point [x, y] "
                       "of the 0..8191 grid: the item is refused"),
              std::string::npos)
        << out;
    FaceSnapStrategy record;
    std::memset(&record, 0xAB, sizeof(record));
    static_cast<ISnapStrategySignal*>(m_snap->getInterface(10002, 0))
        ->getSnapStrategy("x", &record);
    EXPECT_EQ(record.snapMode, 0xAB);  // no record stored for the channel
    auto* channel1 = static_cast<ISnapStrategySignal*>(m_snap->getInterface(10002, 1));
    std::memset(&record, 0, sizeof(record));
    channel1->getSnapStrategy("FaceDetection", &record);
    EXPECT_EQ(record.snapMode, 4);  // the only record of the channel: its other item's
    ASSERT_NE(record.detectLine, nullptr);
    ASSERT_EQ(record.detectLine->count, 2u);
    EXPECT_EQ(record.detectLine->points[1].x, 200);
    m_snap->stop();
}

TEST_F(Config_FaceSnapshot, strategiesReachTheListenersOfTheirClass) {
    start(kTwoChannels, 2);
    m_manager->configs["FaceSnapshot"] = parse(R"([
        {"SnapPolicy": "Quality", "CutoutPolicy": "Customize", "OptimalTime": 4,
         "CutoutCustomScale": {"ImageWidthTimes": 2.5, "FaceHeightTimes": 1.5, "BodyHeightTimes": 1}},
        {"Class": "FaceDetection", "SnapPolicy": "TripLine", "DetectLine": [[800, 8], [1600, 16]],
         "Direction": "RightToLeft", "FaceSnapNumber": 3,
         "ExtraOther": [{"Class": "ObjectDetect", "SnapPolicy": "TripLine"}]}])");
    auto* channel1 = static_cast<ISnapStrategySignal*>(m_snap->getInterface(10002, 1));
    ASSERT_NE(channel1, nullptr);
    EXPECT_EQ(m_snap->getInterface(10002, 2), nullptr);
    EXPECT_EQ(m_snap->getInterface(1001, 0), nullptr);
    std::vector<int> modes;
    int owner = 0;
    channel1->attach("ObjectDetect",
                     {[&](const FaceSnapStrategy* s) { modes.push_back(s->snapMode); }, &owner});
    m_snap->start();

    FaceSnapStrategy record;
    std::memset(&record, 0, sizeof(record));
    static_cast<ISnapStrategySignal*>(m_snap->getInterface(10002, 0))
        ->getSnapStrategy("x", &record);
    EXPECT_EQ(record.snapMode, 2);  // the only record of channel 0 (class from the list)
    EXPECT_EQ(record.cutoutMode, 4);
    EXPECT_FLOAT_EQ(record.imageWidthTimes, 2.5f);
    EXPECT_EQ(record.optimalTime, 4);

    channel1->getSnapStrategy("FaceDetection", &record);
    EXPECT_EQ(record.snapMode, 4);
    ASSERT_NE(record.detectLine, nullptr);
    ASSERT_EQ(record.detectLine->count, 2u);
    EXPECT_EQ(record.detectLine->points[1].x, 200);
    EXPECT_EQ(record.direction, 1);
    EXPECT_EQ(record.faceSnapNumber, 3);
    channel1->getSnapStrategy("ObjectDetect", &record);
    ASSERT_NE(record.detectLine, nullptr);
    EXPECT_EQ(record.detectLine->count, 0u);  // trip line without points
    EXPECT_EQ(modes, (std::vector<int>{4}));

    // A new configuration replaces the records (and frees the old polygons).
    m_manager->propose("FaceSnapshot", parse(R"([{"CutoutCustomScale": {"ImageWidthTimes": 1,
        "FaceHeightTimes": 1, "BodyHeightTimes": 1}}, {"Class": "FaceDetection",
        "CutoutCustomScale": {"ImageWidthTimes": 1, "FaceHeightTimes": 1, "BodyHeightTimes": 1},
        "ExtraOther": [{"Class": "ObjectDetect", "SnapPolicy": "Recognition",
        "CutoutCustomScale": {"ImageWidthTimes": 1, "FaceHeightTimes": 1, "BodyHeightTimes": 1}}]}])"));
    EXPECT_EQ(modes, (std::vector<int>{4, 3}));
    channel1->detach("ObjectDetect", &owner);
    m_snap->stop();
    EXPECT_TRUE(m_manager->verifyProcs["FaceSnapshot"].empty());
}

// Every policy and direction name reaches the record as its code.
TEST_F(Config_FaceSnapshot, policyNamesGiveTheirCodes) {
    const struct {
        const char* snap;
        const char* cutout;
        const char* direction;
        int snapMode, cutoutMode, directionCode;
    } cases[] = {
        {"Realtime", "Original", "LeftToRight", 0, 0, -1},
        {"Optimal", "Half", "RightToLeft", 1, 1, -1},
        {"Quality", "Whole", "Both", 2, 2, -1},
        {"Recognition", "Cephalothorax", "LeftToRight", 3, 3, -1},
        {"TripLine", "Customize", "Both", 4, 4, 2},  // a direction only for a trip line
        {"TripLine", "Half", "RightToLeft", 4, 1, 1},
        {"TripLine", "Original", "LeftToRight", 4, 0, 0},
    };
    for (const auto& c : cases) {
        start(kTwoChannels, 2);
        m_manager->configs["FaceSnapshot"] = parse(
            std::string(R"([{"SnapPolicy": ")") + c.snap + R"(", "CutoutPolicy": ")" + c.cutout +
            R"(", "Direction": ")" + c.direction + R"(", "CutoutCustomScale": {"ImageWidthTimes": 1,
            "FaceHeightTimes": 1, "BodyHeightTimes": 1}}, {}])");
        m_snap->start();
        FaceSnapStrategy record;
        std::memset(&record, 0, sizeof(record));
        static_cast<ISnapStrategySignal*>(m_snap->getInterface(10002, 0))
            ->getSnapStrategy("x", &record);
        EXPECT_EQ(record.snapMode, c.snapMode) << c.snap;
        EXPECT_EQ(record.cutoutMode, c.cutoutMode) << c.cutout;
        if (c.directionCode >= 0) {
            EXPECT_EQ(record.direction, c.directionCode) << c.direction;
        }
        m_snap->stop();
        m_snap.reset();
    }
}

// With several classes stored, a class without its own record reads the first in name order; with
// one stored, every class reads it. Detaching a class removes its listeners with it.
TEST(Config_SnapStrategySignal, readsTheOwnRecordOrTheFirstByName) {
    auto record = [](uint8_t mode) {
        FaceSnapStrategy r;
        std::memset(&r, 0, sizeof(r));
        r.snapMode = mode;
        return r;
    };
    CSnapStrategySignal one(0);
    FaceSnapStrategy out = record(9);
    one.getSnapStrategy("Any", &out);
    EXPECT_EQ(out.snapMode, 9);  // nothing stored: untouched
    one.setSnapStrategy("Z", record(3));
    one.getSnapStrategy("Any", &out);
    EXPECT_EQ(out.snapMode, 3);

    CSnapStrategySignal several(1);
    int calls = 0;
    int owner = 0;
    several.attach("C", {[&](const FaceSnapStrategy*) { ++calls; }, &owner});
    several.setSnapStrategy("C", record(2));
    several.setSnapStrategy("B", record(1));
    several.getSnapStrategy("A", &out);
    EXPECT_EQ(out.snapMode, 1);  // "B" comes first
    several.getSnapStrategy("C", &out);
    EXPECT_EQ(out.snapMode, 2);
    EXPECT_EQ(calls, 1);  // only the class's own records are announced to it
    several.detach("C", &owner);
    several.setSnapStrategy("C", record(4));
    EXPECT_EQ(calls, 1);
}
