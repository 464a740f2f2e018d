// The face flow statistics on the stand-in platform: counts by face scene, the overlay line,
// the day counts kept across a restart, the passer-by statements on real SQLCipher read back
// with sqlite3, and the statements search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "platform/path/CameraPath.h"
#include "shared/base/LastError.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using stattest::scalar;
using stattest::seconds;

namespace {

class FaceFlow : public stattest::StatTest {
protected:
    // pdExtra: members added to the product definition.
    void start(const char* pdExtra, const char* faceFlowStat, const char* scene = "FaceDetection") {
        Json::Value pd = parse(pdExtra);
        pd["IPCFaceFlowStat"] = parse(
            R"({"SupportDetection": true, "SupportRecognition": true, "FlowStatInterval": 120})");
        Json::Value configs(Json::objectValue);
        configs["FaceFlowStat"] = parse(faceFlowStat);
        configs["VideoAnalyseGlobal"] = Json::Value(Json::arrayValue);
        configs["VideoAnalyseGlobal"][0]["Scene"]["Type"] = scene;
        platform(pd, configs, 1);
        m_dir = uniqueDirectory();
        make();
    }
    void make(bool threads = false) {
        CFaceFlowStat::Options options;
        options.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
        options.runThreads = threads;
        options.directory = m_dir;
        m_face.reset(new CFaceFlowStat(options));
    }
    void TearDown() override {
        m_face.reset();
        StatTest::TearDown();
    }
    // The configuration element the adapter got with the last line of kind 3.
    Json::Value lastWidget() {
        const std::vector<Json::Value> lines = overlayLines(3);
        return lines.empty() ? Json::Value() : lines.back()["widget"];
    }
    std::vector<std::string> overlays() {
        std::vector<std::string> out;
        for (const Json::Value& l : overlayLines(3)) out.push_back(l["text"]["Text"].asString());
        return out;
    }
    void count(int n, int kind) {
        FaceFlowInfo info{0, n, kind, 0};
        ASSERT_TRUE(m_face->addFaceFlowInfo(info));
    }
    // A passer-by analysis with every statement shown, its scene processed once.
    void startPasserByAnalysis();
    // Reports `faceDetectTimes` for channel 0, preset 0 at `startTime`, then runs a pass.
    void reportAndPass(const char* faceDetectTimes, const char* startTime) {
        Json::Value report = parse(R"({"Channel": 0, "PresetID": 0})");
        report["FaceDetectTimes"] = parse(faceDetectTimes);
        report["StartTime"] = static_cast<Json::Int64>(seconds(startTime));
        ASSERT_TRUE(m_face->addStatementsInfo(report));
        m_face->updatePass();
    }

    std::atomic<long long> m_now{seconds("2026-05-22 10:20:00")};
    std::string m_dir;
    std::unique_ptr<CFaceFlowStat> m_face;
};

// The process's time zone for a while (set before the platform starts its threads).
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* was = std::getenv("TZ");
        m_had = was != nullptr;
        if (m_had) m_was = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (m_had)
            setenv("TZ", m_was.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_was;
};

const char* const kOneKind =
    R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceDetection"]}})";
// A face analysis product with a passer-by library: the statements database is kept.
const char* const kPasserByAnalysis =
    R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceAnalysis"]}, "SupportPasserBy": [{"Support": true}]})";
const char* const kShowAll =
    R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": true, "ShowFaceRecognitionByRepeat": false}])";

}  // namespace

void FaceFlow::startPasserByAnalysis() {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
}

TEST_F(FaceFlow, countsBecomeTheOverlayLineSentOnlyOnChange) {
    start(kOneKind, kShowAll);
    EXPECT_EQ(m_face->writeInterval(), 120);
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    FaceFlowInfo none{0, 0, 0, 0};
    EXPECT_FALSE(m_face->addFaceFlowInfo(none));
    count(5, 0);
    count(2, 1);
    count(4, 7);  // another kind counts nowhere on a one-kind channel
    const std::string text = m_face->getFaceFlowStatTitleString(0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1) << text;
    EXPECT_NE(text.find(": 5|"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ": 2") << text;
    const size_t before = overlays().size();
    m_face->osdPass();
    m_face->osdPass();
    ASSERT_EQ(overlays().size(), before + 1);
    EXPECT_EQ(overlays().back(), text);
    EXPECT_EQ(lastWidget(), parse(kShowAll)[0]);

    const Json::Value caps = request("FaceFlowStat", "getCaps", Json::Value(Json::objectValue));
    EXPECT_EQ(caps["reply"]["Caps"]["Support"].asInt(), 3) << caps;
    FaceFlowCaps filled;
    std::memset(&filled, 0xff, sizeof filled);
    ASSERT_TRUE(m_face->getCaps(filled));
    EXPECT_EQ(filled.support, 3);
    for (uint8_t b : filled.reserved) EXPECT_EQ(b, 0);
    // A method the service does not know is answered and changes nothing.
    EXPECT_TRUE(
        request("FaceFlowStat", "resetAll", Json::Value(Json::objectValue))["result"].asBool());
    EXPECT_EQ(m_face->record(0).det, 5u);
    // The capabilities are those the service was made with: a product definition read again
    // later changes nothing.
    std::ofstream(root() + "/app/pd/ProductDefinition") << "{}";
    CAppDefinition::destroyInstance();
    EXPECT_EQ(request("FaceFlowStat", "getCaps",
                      Json::Value(Json::objectValue))["reply"]["Caps"]["Support"]
                  .asInt(),
              3);
    EXPECT_TRUE(
        request("FaceFlowStat", "clearOSD", Json::Value(Json::objectValue))["result"].asBool());
    EXPECT_EQ(m_face->record(0).det, 0u);
    // The cleared counts show at the next overlay pass.
    m_face->osdPass();
    EXPECT_NE(overlays().back(), text);
    EXPECT_EQ(overlays().back(), m_face->getFaceFlowStatTitleString(0));
    // The service's stop takes the line off the face channel, and a count that came just before
    // it does not bring the line back at a later overlay pass.
    count(1, 0);
    ASSERT_TRUE(m_face->stop());
    ASSERT_FALSE(overlays().empty());
    EXPECT_EQ(overlays().back(), "");
    const size_t stopped = overlays().size();
    m_face->osdPass();
    EXPECT_EQ(overlays().size(), stopped);
}

// Repeats of a report raise the overlay's repeat count only while the channel runs face analysis.
TEST_F(FaceFlow, reportedRepeatsCountOnlyUnderFaceAnalysis) {
    start(
        kOneKind,
        R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": true, "ShowFaceRecognitionByRepeat": true}])");
    struct {
        const char* scene;
        uint32_t repeat;
    } cases[] = {{"FaceDetection", 0}, {"FaceAnalysis", 3}, {"FaceRecognition", 3}, {"Other", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m_face->process(0, 0, c.scene));
        const uint32_t before = m_face->record(0).repeat;
        Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
            "RepeatTimes": {"Age": {"Young": {"Male": 2}, "Elderly": {"Female": 1}}}})");
        report["StartTime"] = static_cast<Json::Int64>(m_now.load());
        ASSERT_TRUE(m_face->addStatementsInfo(report)) << c.scene;
        const uint32_t repeat = m_face->record(0).repeat;
        EXPECT_EQ(repeat - before, c.repeat) << c.scene;
        if (c.repeat == 0) continue;
        // A raised repeat count is shown and stored at the next passes.
        m_face->osdPass();
        ASSERT_FALSE(overlays().empty());
        const std::string shown = overlays().back();
        EXPECT_EQ(shown.substr(shown.rfind(' ') + 1), std::to_string(repeat)) << c.scene;
        m_face->updatePass();
        EXPECT_EQ(scalar(kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db",
                         "SELECT Revert1 FROM FaceFlowShowTable WHERE Channel=0"),
                  repeat)
            << c.scene;
    }
}

// Blending with nothing to show is no overlay: the channel's line is taken off, not sent.
TEST_F(FaceFlow, anOverlayShowingNothingIsTakenOff) {
    start(
        kOneKind,
        R"([{"EncodeBlend": true, "ShowFaceDetection": false, "ShowFaceRecognition": false, "ShowFaceRecognitionByRepeat": false}])");
    const size_t before = overlays().size();
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    const std::vector<std::string> sent = overlays();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), "");
}

// Recognition support is level 3 with or without detection support; no support is level 0.
TEST_F(FaceFlow, theSupportLevelFollowsTheProductDefinition) {
    start(kOneKind, kShowAll);
    struct {
        const char* definition;
        int level;
    } cases[] = {
        {R"({"IPCFaceFlowStat": {"SupportRecognition": true}})", 3},
        {R"({"IPCFaceFlowStat": {"SupportDetection": true}})", 1},
        {R"({"IPCFaceFlowStat": {"SupportDetection": true, "SupportRecognition": false}})", 1},
        {R"({"IPCFaceFlowStat": {"SupportDetection": "true"}})", 0},
        {"{}", 0},
    };
    for (const auto& c : cases) {
        std::ofstream(root() + "/app/pd/ProductDefinition") << c.definition;
        CAppDefinition::destroyInstance();
        EXPECT_EQ(CFaceFlowStat::supportLevel(), c.level) << c.definition;
    }
    CAppDefinition::destroyInstance();
}

// The repeat count has a piece of its own, after the recognitions; counting never raises it.
TEST_F(FaceFlow, theRepeatCountIsItsOwnLastPiece) {
    start(
        kOneKind,
        R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": true, "ShowFaceRecognitionByRepeat": true}])");
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    count(5, 0);
    count(2, 1);
    const std::string text = m_face->getFaceFlowStatTitleString(0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 2) << text;
    EXPECT_NE(text.find(": 5|"), std::string::npos) << text;
    EXPECT_NE(text.find(": 2|"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ": 0") << text;
}

// The channel's face scene comes from the scene configuration: only the three face scenes make a
// face channel, and a channel that becomes one shows its overlay at once.
TEST_F(FaceFlow, theSceneConfigurationMakesTheFaceChannels) {
    struct {
        const char* scene;
        bool shown;
        uint32_t repeats;  // a reported repeat counts only under face analysis
    } const cases[] = {
        {R"({"Type": "Normal"})", false, 0},
        {R"({"Type": "FaceDetection"})", true, 0},
        {R"({"TypeList": ["Normal", "FaceRecognition"]})", true, 1},
        {R"({"Type": "FaceAnalysis"})", true, 1},
    };
    for (const auto& c : cases) {
        start(kOneKind, kShowAll, "Normal");
        EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), "") << "made on a Normal scene";
        // Before any face scene the counts are channel 0's.
        ASSERT_TRUE(m_face->addFaceFlowCount(3, 0));
        EXPECT_EQ(m_face->record(0).det, 3u);
        const size_t before = overlays().size();
        Json::Value global(Json::arrayValue);
        global[0]["Scene"] = parse(c.scene);
        m_face->onConfigVideoAnalyseGlobal(global);
        const std::string text = m_face->getFaceFlowStatTitleString(0);
        EXPECT_EQ(!text.empty(), c.shown) << c.scene;
        if (c.shown) {
            ASSERT_EQ(overlays().size(), before + 1) << c.scene;
            EXPECT_EQ(overlays().back(), text) << c.scene;
        } else {
            EXPECT_EQ(overlays().size(), before) << c.scene;
        }
        Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
            "RepeatTimes": {"Age": {"Young": {"Male": 1}}}})");
        report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
        ASSERT_TRUE(m_face->addStatementsInfo(report)) << c.scene;
        EXPECT_EQ(m_face->record(0).repeat, c.repeats) << c.scene;
        TearDown();
        SetUp();
    }
}

// A new overlay configuration while the line runs shows at once: fewer parts, or no overlay once
// it is switched off; a configuration the platform gives as null keeps the last one.
TEST_F(FaceFlow, aChangedOverlayConfigurationShowsAtOnce) {
    start(kOneKind, kShowAll);
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    ASSERT_TRUE(m_face->addFaceFlowCount(5, 0));  // counts on the running channel
    ASSERT_TRUE(m_face->addFaceFlowCount(2, 1));
    EXPECT_EQ(m_face->record(0).det, 5u);
    const std::string both = m_face->getFaceFlowStatTitleString(0);
    ASSERT_EQ(std::count(both.begin(), both.end(), '|'), 1) << both;
    struct {
        const char* config;
        std::string shown;
    } const steps[] = {
        {R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": false}])",
         both.substr(0, both.find('|'))},
        {"null", both.substr(0, both.find('|'))},
        {R"([{"EncodeBlend": false, "ShowFaceDetection": true, "ShowFaceRecognition": true}])", ""},
        {kShowAll, both},
    };
    for (const auto& step : steps) {
        const size_t before = overlays().size();
        m_face->onConfigFaceStat("FaceFlowStat", std::make_shared<Json::Value>(parse(step.config)));
        EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), step.shown) << step.config;
        const std::vector<std::string> sent = overlays();
        ASSERT_EQ(sent.size(), before + 1) << step.config;
        EXPECT_EQ(sent.back(), step.shown) << step.config;
    }
}

// The default overlay configuration of a two-kind channel: without a previous face scene a face
// detection element with the face analysis one in "ExtraOther"; with one, the previous scene's
// class first. Detection elements do not show recognitions.
TEST_F(FaceFlow, aTwoKindChannelsDefaultNamesItsScenes) {
    struct {
        const char* before;  // "UpdateBeforeFaceStat", or none
        const char* first;
        const char* other;
    } const cases[] = {{nullptr, "FaceDetection", "FaceAnalysis"},
                       {"FaceAnalysis", "FaceAnalysis", "FaceDetection"},
                       {"PortraitDetect", "FaceDetection", "FaceAnalysis"}};
    for (const auto& c : cases) {
        Json::Value pd = parse(
            R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceDetection", "FaceAnalysis"]}})");
        if (c.before != nullptr) pd["UpdateBeforeFaceStat"] = c.before;
        start(Zorvan::Intelli::jsonCompact(pd).c_str(), kShowAll);
        Json::Value defaults;
        ASSERT_TRUE(Platform::configMgr()->getConfigValue("FaceFlowStat", defaults));
        const Json::Value& element = defaults[0];
        const std::string what = c.before != nullptr ? c.before : "none";
        EXPECT_EQ(element["Class"].asString(), c.first) << what;
        ASSERT_EQ(element["ExtraOther"].size(), 1u) << what;
        EXPECT_EQ(element["ExtraOther"][0]["Class"].asString(), c.other) << what;
        for (const Json::Value* e : {&element, &element["ExtraOther"][0]}) {
            EXPECT_TRUE((*e)["ShowFaceDetection"].asBool()) << what;
            EXPECT_EQ((*e)["ShowFaceRecognition"].asBool(),
                      (*e)["Class"].asString() == "FaceAnalysis")
                << what;
        }
        TearDown();
        SetUp();
    }
    // The service names its version and refuses its reserved operations.
    start(kOneKind, kShowAll);
    const Zorvan::Infra::CVersion version = m_face->getVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.revision, 0);
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(m_face->reservedOperation6(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
}

TEST_F(FaceFlow, aTwoKindChannelCountsEachSceneApart) {
    start(
        R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceDetection", "FaceAnalysis"]},
              "UpdateBeforeFaceStat": "FaceDetection"})",
        R"([{"Class": "FaceDetection", "EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": false,
               "ExtraOther": [{"Class": "FaceAnalysis", "EncodeBlend": true, "ShowFaceDetection": true,
                               "ShowFaceRecognition": true}]}])",
        "FaceAnalysis");
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    count(3, 0);
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    count(6, 0);
    count(2, 1);
    CFaceFlowStat::FaceFlowRecord r = m_face->record(0);
    EXPECT_EQ(r.det, 3u);
    EXPECT_EQ(r.det2, 6u);
    EXPECT_EQ(r.rec, 2u);
    const std::string text = m_face->getFaceFlowStatTitleString(0);
    EXPECT_NE(text.find(": 6|"), std::string::npos) << text;
    EXPECT_TRUE(m_face->clearOSD(0));
    r = m_face->record(0);
    EXPECT_EQ(r.det, 3u);
    EXPECT_EQ(r.det2 + r.rec + r.repeat, 0u);
}

// On a two-kind channel the previous face scene and the running one decide which counter each
// kind of report feeds: detected faces (1), recognised faces (10), another kind (100).
TEST_F(FaceFlow, twoKindCountersFollowThePreviousAndTheRunningScene) {
    struct Case {
        const char* before;  // "UpdateBeforeFaceStat", or none
        const char* scene;
        uint32_t det, rec, det2;
        int shown;  // the detection count the overlay shows; -1: no overlay
    } cases[] = {
        {"FaceDetection", "FaceAnalysis", 0, 10, 1, 1},
        {"FaceDetection", "FaceDetection", 111, 0, 0, 111},
        {"FaceDetection", "Other", 0, 0, 0, -1},
        {"FaceAnalysis", "FaceAnalysis", 1, 10, 0, 1},
        {"FaceAnalysis", "FaceDetection", 0, 0, 111, 111},
        {"FaceAnalysis", "Other", 0, 0, 0, -1},
        {nullptr, "FaceDetection", 0, 0, 111, 111},
        {nullptr, "FaceAnalysis", 1, 10, 0, 1},
        {nullptr, "Other", 1, 10, 0, -1},
    };
    const char* const twoKindOverlay =
        R"([{"Class": "FaceDetection", "EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": false,
             "ExtraOther": [{"Class": "FaceAnalysis", "EncodeBlend": true, "ShowFaceDetection": true,
                             "ShowFaceRecognition": true}]}])";
    for (const Case& c : cases) {
        Json::Value pd = parse(
            R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceDetection", "FaceAnalysis"]}})");
        if (c.before != nullptr) pd["UpdateBeforeFaceStat"] = c.before;
        m_face.reset();
        start(Zorvan::Intelli::jsonCompact(pd).c_str(), twoKindOverlay);
        ASSERT_TRUE(m_face->process(0, 0, c.scene));
        count(1, 0);
        count(10, 1);
        count(100, 7);
        const CFaceFlowStat::FaceFlowRecord r = m_face->record(0);
        const std::string what =
            std::string(c.before != nullptr ? c.before : "none") + "/" + c.scene;
        EXPECT_EQ(r.det, c.det) << what;
        EXPECT_EQ(r.rec, c.rec) << what;
        EXPECT_EQ(r.det2, c.det2) << what;
        // The detection count shown first is that of the running scene's counter.
        const std::string text = m_face->getFaceFlowStatTitleString(0);
        if (c.shown < 0) {
            EXPECT_EQ(text, "") << what;
        } else {
            const size_t at = text.find(": ");
            ASSERT_NE(at, std::string::npos) << what << ": " << text;
            EXPECT_EQ(std::stoi(text.substr(at + 2)), c.shown) << what << ": " << text;
        }
        // A clear takes the counters of the running scene, which are those it counted into;
        // without a face scene it takes none.
        EXPECT_TRUE(m_face->clearOSD(0));
        const CFaceFlowStat::FaceFlowRecord cleared = m_face->record(0);
        const bool faceScene = c.shown >= 0;
        EXPECT_EQ(cleared.det, faceScene ? 0u : c.det) << what;
        EXPECT_EQ(cleared.rec, faceScene ? 0u : c.rec) << what;
        EXPECT_EQ(cleared.det2, faceScene ? 0u : c.det2) << what;
    }
}

// While the flash wears out neither the day counts nor the statements are written; both are
// written at the first pass after.
TEST_F(FaceFlow, aWornFlashHoldsTheCountsAndStatementsBack) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->passerBy());
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    count(4, 0);
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Young": {"Male": 2}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    const std::string show = kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db";
    const std::string statements = kv::cameraPath(m_dir) + "/FaceStatements.db";
    stattest::setEmmcDying(true);
    m_face->updatePass();
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM FaceFlowShowTable"), 0);
    EXPECT_EQ(scalar(statements, "SELECT count(*) FROM FaceStatementsTable"), 0);
    stattest::setEmmcDying(false);
    m_face->updatePass();
    EXPECT_EQ(scalar(show, "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=0"), 4);
    EXPECT_EQ(scalar(statements, "SELECT StatementsFDNum FROM FaceStatementsTable"), 2);
}

TEST_F(FaceFlow, dayCountsSurviveARestartAndClearAtMidnight) {
    start(kOneKind, kShowAll);
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    count(4, 0);
    m_face->updatePass();
    const std::string file = kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db";
    EXPECT_EQ(scalar(file, "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=0"), 4);
    count(1, 0);
    m_face->updatePass();
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceFlowShowTable"), 1);
    m_face.reset();
    // The second detection count and the repeat count come back from their columns too.
    ASSERT_TRUE(stattest::execute(file,
                                  "UPDATE FaceFlowShowTable SET Revert0=7, Revert1=9, "
                                  "FaceRecognitionFlow=3 WHERE Channel=0;"));
    make();
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    EXPECT_EQ(m_face->record(0).det, 5u);
    EXPECT_EQ(m_face->record(0).rec, 3u);
    EXPECT_EQ(m_face->record(0).det2, 7u);
    EXPECT_EQ(m_face->record(0).repeat, 9u);
    m_now = seconds("2026-05-23 00:00:01");
    m_face->osdPass();
    EXPECT_EQ(m_face->record(0).det, 0u);
    // Only the first pass of the new day clears: its counts stay.
    count(2, 0);
    m_now = seconds("2026-05-23 00:00:03");
    m_face->osdPass();
    EXPECT_EQ(m_face->record(0).det, 2u);
}

TEST_F(FaceFlow, statementsAddUpByHourAndTheSearchSplitsTheRange) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->passerBy());
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Young": {"Male": 2, "Female": 1}}}, "RepeatTimes": {"Age": {"Young": {"Male": 1}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:50:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    EXPECT_FALSE(m_face->addStatementsInfo(parse(R"({"Channel": 0})")));
    EXPECT_FALSE(m_face->addStatementsInfo(parse(R"({"Channel": -1, "PresetID": 0})")));
    EXPECT_FALSE(m_face->addStatementsInfo(parse(R"({"Channel": 16, "PresetID": 0})")))
        << "one past the 16 channels";
    EXPECT_EQ(m_face->record(0).repeat, 2u);
    m_face->updatePass();
    const std::string file = kv::cameraPath(m_dir) + "/FaceStatements.db";
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceStatementsTable"), 2);
    EXPECT_EQ(scalar(file, "SELECT StatementsFDNum FROM FaceStatementsTable WHERE StatementsSex=2"),
              4);
    EXPECT_EQ(
        scalar(file,
               "SELECT StatementsEndTime-StatementsStartTime FROM FaceStatementsTable LIMIT 1"),
        3599);
    EXPECT_EQ(scalar(file, "SELECT StatementsStartTime FROM FaceStatementsTable LIMIT 1"),
              seconds("2026-05-22 10:00:00"));
    // A second pass of the same hour adds to the rows.
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face->updatePass();
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceStatementsTable"), 2);
    EXPECT_EQ(scalar(file, "SELECT StatementsFDNum FROM FaceStatementsTable WHERE StatementsSex=2"),
              6);

    struct {
        const char* start;
        const char* end;
        uint64_t total;
        const char* lastEnd;
    } ranges[] = {
        {"2026-05-22 10:20:00", "2026-05-22 12:00:00", 2, "2026-05-22 11:59:59"},
        {"2026-05-22 22:00:00", "2026-05-23 01:30:00", 4, "2026-05-23 01:59:59"},
        {"2024-02-10 08:00:00", "2024-03-05 00:00:00", 25, "2024-03-05 23:59:59"},
        {"2023-11-15 00:00:00", "2024-02-01 00:00:00", 4, "2024-02-29 23:59:59"},
        {"2019-06-01 00:00:00", "2021-01-01 00:00:00", 3, "2021-12-31 23:59:59"},
        // At each bucket size's bound: exactly a day is still hours, exactly the length of the
        // start's month (29 days here) still days, exactly a year still months.
        {"2026-05-20 10:00:00", "2026-05-21 10:00:00", 24, "2026-05-21 09:59:59"},
        {"2026-05-20 10:00:00", "2026-05-21 10:00:01", 2, "2026-05-21 23:59:59"},
        {"2024-02-01 00:00:00", "2024-03-01 00:00:00", 30, "2024-03-01 23:59:59"},
        {"2024-02-01 00:00:00", "2024-03-01 00:00:01", 2, "2024-03-31 23:59:59"},
        {"2023-01-01 00:00:00", "2024-01-01 00:00:00", 13, "2024-01-31 23:59:59"},
        {"2023-01-01 00:00:00", "2024-01-01 00:00:01", 2, "2024-12-31 23:59:59"},
    };
    for (const auto& r : ranges) {
        Json::Value q = parse(R"({"Channel": 0, "PresetID": [0]})");
        q["StartTime"] = r.start;
        q["EndTime"] = r.end;
        uint32_t token = 0;
        uint64_t total = 0;
        ASSERT_TRUE(m_face->startFind(q, token, total)) << r.start;
        EXPECT_EQ(total, r.total) << r.start;
        Json::Value rows;
        uint64_t found = 0;
        if (std::string(r.start).substr(0, 10) == "2026-05-22" && r.total == 2) {
            ASSERT_TRUE(m_face->doFind(token, 0, 10, found, rows));
            ASSERT_EQ(found, 2u);
            EXPECT_EQ(rows[0]["FaceDetectCount"].asInt(), 9);
            EXPECT_EQ(rows[0]["RepeatCount"].asInt(), 3);
            EXPECT_EQ(rows[0]["StartTime"].asString(), "2026-05-22 10:00:00");
            EXPECT_EQ(rows[0]["EndTime"].asString(), "2026-05-22 10:59:59");
            EXPECT_EQ(rows[0]["Channel"], q["Channel"]);
            EXPECT_EQ(rows[0]["PresetID"], q["PresetID"]);
            EXPECT_EQ(rows[1]["StartTime"].asString(), "2026-05-22 11:00:00");
            EXPECT_EQ(rows[1]["EndTime"].asString(), r.lastEnd);
            EXPECT_EQ(rows[1]["FaceDetectCount"].asInt(), 0);
        } else {
            // Pages of nothing but zeros come back empty.
            ASSERT_TRUE(m_face->doFind(token, r.total - 1, 5, found, rows));
            EXPECT_EQ(found, 0u);
        }
        EXPECT_FALSE(m_face->doFind(token, r.total, 1, found, rows));
        EXPECT_TRUE(m_face->stopFind(token));
    }
    // A page past the first row whose count runs to the end of the unsigned range hands out every
    // row left (the hours 10 and 11 of 9 to 11), not a count that wrapped around.
    {
        Json::Value q = parse(R"({"Channel": 0, "PresetID": [0],
            "StartTime": "2026-05-22 09:00:00", "EndTime": "2026-05-22 12:00:00"})");
        uint32_t token = 0;
        uint64_t total = 0;
        ASSERT_TRUE(m_face->startFind(q, token, total));
        ASSERT_EQ(total, 3u);
        Json::Value rows;
        uint64_t found = 0;
        ASSERT_TRUE(m_face->doFind(token, 1, UINT64_MAX, found, rows));
        EXPECT_EQ(found, 2u);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["StartTime"].asString(), "2026-05-22 10:00:00");
        EXPECT_EQ(rows[0]["FaceDetectCount"].asInt(), 9);
        EXPECT_TRUE(m_face->stopFind(token));
    }
    // Filters by sex and preset ids; a sex or an age pair outside the tables filters nothing.
    struct {
        const char* filter;
        int detected;  // of the 10:00 hour
    } filters[] = {
        {R"({"PresetID": [0], "Persion": {"Sex": "Male"}})", 6},
        {R"({"PresetID": [0], "Persion": {"Sex": "Female"}})", 3},
        {R"({"PresetID": [0], "Persion": {"Sex": "male"}})", 9},
        {R"({"PresetID": [0], "Persion": {"Age": [20, 40]}})", 9},
        {R"({"PresetID": [0], "Persion": {"Age": [20, 39]}})", 9},
        {R"({"PresetID": [0], "Persion": {"Age": [40, 59], "Sex": "Male"}})", 0},
        {R"({"PresetID": [0], "Persion": {"Age": [1, 6]}})", 0},
        // The first sex and the first age pair filter as the others do.
        {R"({"PresetID": [0], "Persion": {"Sex": "Unknown"}})", 0},
        {R"({"PresetID": [0], "Persion": {"Age": [0, 0]}})", 0},
        {R"({"PresetID": [0, 1]})", 9},
        {R"({"PresetID": [1, 2]})", 0},
        {R"({"PresetID": [1]})", 0},
        {R"({"PresetID": []})", 9},
    };
    for (const auto& f : filters) {
        Json::Value q = parse(f.filter);
        q["Channel"] = 0;
        q["StartTime"] = "2026-05-22 10:20:00";
        q["EndTime"] = "2026-05-22 12:00:00";
        uint32_t token = 0;
        uint64_t total = 0;
        ASSERT_TRUE(m_face->startFind(q, token, total)) << f.filter;
        Json::Value rows;
        uint64_t found = 0;
        ASSERT_TRUE(m_face->doFind(token, 0, 1, found, rows)) << f.filter;
        EXPECT_EQ(found, f.detected != 0 ? 1u : 0u) << f.filter;
        if (found == 1) {
            EXPECT_EQ(rows[0]["FaceDetectCount"].asInt(), f.detected) << f.filter;
        }
        EXPECT_TRUE(m_face->stopFind(token));
    }
    // Day buckets run from midnight to the last second of the day.
    {
        Json::Value q = parse(
            R"({"Channel": 0, "PresetID": [0], "StartTime": "2026-05-21 08:00:00", "EndTime": "2026-05-23 00:00:00"})");
        uint32_t token = 0;
        uint64_t total = 0, found = 0;
        ASSERT_TRUE(m_face->startFind(q, token, total));
        EXPECT_EQ(total, 3u);
        Json::Value rows;
        ASSERT_TRUE(m_face->doFind(token, 0, 3, found, rows));
        ASSERT_EQ(found, 3u);
        EXPECT_EQ(rows[0]["StartTime"].asString(), "2026-05-21 00:00:00");
        EXPECT_EQ(rows[0]["EndTime"].asString(), "2026-05-21 23:59:59");
        EXPECT_EQ(rows[1]["FaceDetectCount"].asInt(), 9);
        EXPECT_EQ(rows[2]["EndTime"].asString(), "2026-05-23 23:59:59");
    }
    // Month buckets run from the first to the last second of each calendar month.
    {
        Json::Value q = parse(
            R"({"Channel": 0, "PresetID": [0], "StartTime": "2026-04-10 00:00:00", "EndTime": "2026-06-05 00:00:00"})");
        uint32_t token = 0;
        uint64_t total = 0, found = 0;
        ASSERT_TRUE(m_face->startFind(q, token, total));
        EXPECT_EQ(total, 3u);
        Json::Value rows;
        ASSERT_TRUE(m_face->doFind(token, 0, 3, found, rows));
        ASSERT_EQ(found, 3u);
        EXPECT_EQ(rows[0]["EndTime"].asString(), "2026-04-30 23:59:59");
        EXPECT_EQ(rows[1]["StartTime"].asString(), "2026-05-01 00:00:00");
        EXPECT_EQ(rows[1]["EndTime"].asString(), "2026-05-31 23:59:59");
        EXPECT_EQ(rows[1]["FaceDetectCount"].asInt(), 9);
        EXPECT_EQ(rows[2]["EndTime"].asString(), "2026-06-30 23:59:59");
        EXPECT_TRUE(m_face->stopFind(token));
    }
    // A refused time range uses up its token; a refused request does not get one.
    const Json::Value good = parse(
        R"({"Channel": 0, "PresetID": [0], "StartTime": "2026-05-22 10:00:00", "EndTime": "2026-05-22 11:00:00"})");
    struct {
        const char* start;
        const char* end;
    } const badTimes[] = {
        {"1999-12-31 00:00:00", "2026-01-01 00:00:00"},
        {"2026-05-22 11:00:01", "2026-05-22 11:00:00"},
        {"2026-05-22 10:00:00", "2026-05-22 11:00"},
        {"2026-05-22", "2026-05-22 11:00:00"},
    };
    for (const auto& b : badTimes) {
        uint32_t token = 0, next = 0;
        uint64_t total = 0;
        ASSERT_TRUE(m_face->startFind(good, token, total));
        Json::Value bad = good;
        bad["StartTime"] = b.start;
        bad["EndTime"] = b.end;
        EXPECT_FALSE(m_face->startFind(bad, next, total)) << b.start << " " << b.end;
        ASSERT_TRUE(m_face->startFind(good, next, total));
        EXPECT_EQ(next, token + 2) << b.start << " " << b.end;
        bad = good;
        bad["PresetID"] = "0";
        EXPECT_FALSE(m_face->startFind(bad, token, total));
        ASSERT_TRUE(m_face->startFind(good, token, total));
        EXPECT_EQ(token, next + 1);
    }
}

// A bucket is found when any of its three counts is not 0, and only for its own channel.
TEST_F(FaceFlow, aBucketWithAnyCountIsFoundOnItsChannel) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->process(1, 0, "FaceAnalysis"));
    struct {
        const char* kind;
        const char* key;
        const char* hour;
    } const kinds[] = {{"FaceDetectTimes", "FaceDetectCount", "2026-05-22 08:00:00"},
                       {"FaceAnalysisTimes", "FaceAnalysisCount", "2026-05-22 09:00:00"},
                       {"RepeatTimes", "RepeatCount", "2026-05-22 10:00:00"}};
    for (const auto& k : kinds) {
        Json::Value report = parse(R"({"Channel": 1, "PresetID": 0})");
        report[k.kind]["Age"]["Young"]["Male"] = 4;
        report["StartTime"] = static_cast<Json::Int64>(seconds(k.hour));
        ASSERT_TRUE(m_face->addStatementsInfo(report));
    }
    m_face->updatePass();
    for (const auto& k : kinds) {
        for (int channel : {0, 1}) {
            Json::Value q = parse(R"({"PresetID": [0]})");
            q["Channel"] = channel;
            q["StartTime"] = k.hour;
            q["EndTime"] = k.hour;
            uint32_t token = 0;
            uint64_t total = 0, found = 0;
            ASSERT_TRUE(m_face->startFind(q, token, total)) << k.kind;
            ASSERT_EQ(total, 1u) << k.kind;
            Json::Value rows;
            ASSERT_TRUE(m_face->doFind(token, 0, 1, found, rows)) << k.kind;
            if (channel == 0) {
                EXPECT_EQ(found, 0u) << k.kind;
                continue;
            }
            ASSERT_EQ(found, 1u) << k.kind;
            EXPECT_EQ(rows[0][k.key].asInt(), 4) << k.kind << rows;
        }
    }
}

TEST_F(FaceFlow, verificationRefusesBrokenConfigurations) {
    struct {
        const char* config;
        bool refused;
    } cases[] = {
        {kShowAll, false},
        {"[]", true},
        {R"([{"EncodeBlend": 1, "ShowFaceRecognition": true, "ShowFaceDetection": true}])", true},
        {R"([{"EncodeBlend": true, "ShowFaceDetection": true}])", true},
        {R"([{"EncodeBlend": true, "ShowFaceRecognition": true}])", true},
        {"{}", true}};
    for (const auto& c : cases) {
        int result = 0;
        CFaceFlowStat::onVerifyConfigFaceStat(parse(c.config), result);
        EXPECT_EQ((result & 0x20) != 0, c.refused) << c.config;
    }
}

// A stored configuration of the older one-kind form, on a product whose channel 0 offers both
// face scenes and channel 1 one: channel 0's members move into the element of the previous face
// scene's class (when the product names a scene, or none at all); channel 1's element stays as
// the user set it.
TEST_F(FaceFlow, anOlderConfigurationMovesIntoItsClassAndKeepsOneKindChannels) {
    const char* const old =
        R"([{"EncodeBlend": true, "ShowFaceDetection": false, "ShowFaceRecognition": true, "TextAlign": 2},
            {"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": false, "TextAlign": 1}])";
    struct {
        const char* before;  // "UpdateBeforeFaceStat", or none
        const char* cls;     // the class channel 0's members move into; none: nothing moves
    } cases[] = {{nullptr, "FaceAnalysis"},
                 {"FaceDetection", "FaceDetection"},
                 {"FaceAnalysis", "FaceAnalysis"},
                 {"", nullptr}};
    for (const auto& c : cases) {
        Json::Value pd = parse(R"({"MultiVideoAnalyse": {"VideoAnalyse": [
            {"SupportedScene": ["FaceDetection", "FaceAnalysis"]}, {"SupportedScene": ["FaceDetection"]}]},
            "IPCFaceFlowStat": {"SupportDetection": true, "SupportRecognition": true}})");
        if (c.before != nullptr) pd["UpdateBeforeFaceStat"] = c.before;
        Json::Value configs(Json::objectValue);
        configs["FaceFlowStat"] = parse(old);
        configs["VideoAnalyseGlobal"] = Json::Value(Json::arrayValue);
        platform(pd, configs, 2);
        m_dir = uniqueDirectory();
        make();
        Json::Value now;
        ASSERT_TRUE(currentConfig(*Platform::configMgr(), "FaceFlowStat", now));
        const std::string what = c.before != nullptr ? c.before : "none";
        if (c.cls == nullptr) {
            EXPECT_EQ(now, parse(old)) << what;
        } else {
            const Json::Value& ch0 = now[0];
            const Json::Value& moved =
                ch0["Class"].asString() == c.cls ? ch0 : ch0["ExtraOther"][0];
            EXPECT_EQ(moved["Class"].asString(), c.cls) << what << now;
            EXPECT_EQ(moved["TextAlign"].asInt(), 2) << what << now;
            EXPECT_FALSE(moved["ShowFaceDetection"].asBool()) << what << now;
            EXPECT_EQ(now[1], parse(old)[1]) << what << now;
        }
        m_face.reset();
    }
}

// Each kind lands in its own column and each sex and age group in its own row; buckets of a
// preset id that is not the running one wait in memory for a pass that runs on it.
TEST_F(FaceFlow, statementCellsLandByKindSexAndAgeAndOtherPresetsWait) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Infant": {"Unknown": 5}, "Unknown": {"Female": 2}}},
        "FaceAnalysisTimes": {"Age": {"Elderly": {"Female": 3}}},
        "RepeatTimes": {"Age": {"Teenager": {"Male": 7}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    report["PresetID"] = 1;
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face->updatePass();
    const std::string file = kv::cameraPath(m_dir) + "/FaceStatements.db";
    struct {
        int sex, age, fd, fr, repeat;
    } cells[] = {{0, 1, 5, 0, 0}, {1, 0, 2, 0, 0}, {1, 6, 0, 3, 0}, {2, 3, 0, 0, 7}};
    auto cellCheck = [&](int preset, int times) {
        EXPECT_EQ(
            scalar(file, "SELECT count(*) FROM FaceStatementsTable WHERE StatementsPresetID=" +
                             std::to_string(preset)),
            4);
        for (const auto& c : cells) {
            const std::string where =
                " FROM FaceStatementsTable WHERE StatementsPresetID=" + std::to_string(preset) +
                " AND StatementsSex=" + std::to_string(c.sex) +
                " AND StatementsAge=" + std::to_string(c.age);
            EXPECT_EQ(scalar(file, "SELECT StatementsFDNum" + where), c.fd * times) << where;
            EXPECT_EQ(scalar(file, "SELECT StatementsFRNum" + where), c.fr * times) << where;
            EXPECT_EQ(scalar(file, "SELECT StatementsFRRepeatNum" + where), c.repeat * times)
                << where;
        }
    };
    cellCheck(0, 1);
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceStatementsTable WHERE StatementsPresetID=1"),
              0);
    // On preset id 1 the waiting bucket and the new report are written together.
    ASSERT_TRUE(m_face->process(0, 1, "FaceAnalysis"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face->updatePass();
    cellCheck(1, 2);
    cellCheck(0, 1);
    // A later pass adds to the stored rows of its own preset id only.
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face->updatePass();
    cellCheck(1, 3);
    cellCheck(0, 1);
}

TEST_F(FaceFlow, theSearchKeepsAtMost1024SearchesDroppingTheOldest) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Young": {"Male": 2}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face->updatePass();
    const Json::Value q = parse(
        R"({"Channel": 0, "PresetID": [0], "StartTime": "2026-05-22 10:20:00", "EndTime": "2026-05-22 10:40:00"})");
    uint32_t first = 0, token = 0;
    uint64_t total = 0, found = 0;
    Json::Value rows;
    for (int i = 0; i < 1025; ++i) {
        ASSERT_TRUE(m_face->startFind(q, token, total)) << i;
        if (i == 0) first = token;
        if (i == 1023) {
            // 1024 searches are all kept.
            ASSERT_TRUE(m_face->doFind(first, 0, 1, found, rows));
            EXPECT_EQ(found, 1u);
        }
    }
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(token, first + 1024);
    EXPECT_FALSE(m_face->doFind(first, 0, 1, found, rows));
    ASSERT_TRUE(m_face->doFind(first + 1, 0, 1, found, rows));
    EXPECT_EQ(rows[0]["FaceDetectCount"].asInt(), 2);
    EXPECT_FALSE(m_face->stopFind(first));
    EXPECT_TRUE(m_face->stopFind(first + 1));
    EXPECT_FALSE(m_face->stopFind(first + 1));
}

// The write interval is that of the product, a minute at the least.
TEST_F(FaceFlow, theWriteIntervalIsAMinuteAtTheLeast) {
    struct {
        const char* definition;
        int interval;
    } const cases[] = {
        {R"({"SupportDetection": true, "FlowStatInterval": 30})", 60},
        {R"({"SupportDetection": true, "FlowStatInterval": 61})", 61},
        {R"({"SupportDetection": true, "FlowStatInterval": 120})", 120},
        {R"({"SupportDetection": true})", 60},
    };
    for (const auto& c : cases) {
        Json::Value pd = parse(kOneKind);
        pd["IPCFaceFlowStat"] = parse(c.definition);
        platform(pd, Json::Value(), 1);
        m_dir = uniqueDirectory();
        make();
        EXPECT_EQ(m_face->writeInterval(), c.interval) << c.definition;
        m_face.reset();
    }
}

// On two channels the counts of the business's reports, the platform's clear and the stored day
// counts belong to the channel that runs the face scene, not to channel 0.
TEST_F(FaceFlow, theCurrentChannelIsTheOneThatRunsTheFaceScene) {
    Json::Value pd = parse(kOneKind);
    pd["IPCFaceFlowStat"] = parse(R"({"SupportDetection": true})");
    Json::Value configs(Json::objectValue);
    configs["FaceFlowStat"] = parse(kShowAll);
    configs["FaceFlowStat"].append(configs["FaceFlowStat"][0]);
    configs["VideoAnalyseGlobal"] =
        parse(R"([{"Scene": {"Type": "Normal"}}, {"Scene": {"Type": "FaceDetection"}}])");
    platform(pd, configs, 2);
    m_dir = uniqueDirectory();
    make();
    ASSERT_TRUE(m_face->addFaceFlowCount(5, 0));
    EXPECT_EQ(m_face->record(1).det, 5u);
    EXPECT_EQ(m_face->record(0).det, 0u);
    m_face->updatePass();
    const std::string file = kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db";
    EXPECT_EQ(scalar(file, "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=1"), 5);
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceFlowShowTable WHERE Channel=0"), 0);
    // Each channel reads its own row back.
    m_face.reset();
    make();
    EXPECT_EQ(m_face->record(1).det, 5u);
    EXPECT_EQ(m_face->record(0).det, 0u);
    EXPECT_TRUE(
        request("FaceFlowStat", "clearOSD", Json::Value(Json::objectValue))["result"].asBool());
    EXPECT_EQ(m_face->record(1).det, 0u);
    // Only the face channel has had a line sent (or taken off).
    {
        std::ifstream in(root() + "/scenario/out/platform.jsonl");
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            const Json::Value l = parse(line);
            if (l["event"].asString() != "overlayText" || l["kind"].asInt() != 3) continue;
            ++lines;
            EXPECT_EQ(l["channel"].asInt(), 1) << line;
        }
        EXPECT_GT(lines, 0);
    }
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    ASSERT_TRUE(m_face->addFaceFlowCount(2, 0));
    EXPECT_EQ(m_face->record(0).det, 2u);
    EXPECT_EQ(m_face->record(1).det, 0u);
    // A channel outside the 16 starts no business and its clear answers true, touching nothing.
    for (int channel : {-1, 16}) {
        EXPECT_FALSE(m_face->process(channel, 0, "FaceDetection")) << channel;
        EXPECT_TRUE(m_face->clearOSD(channel)) << channel;
    }
    EXPECT_EQ(m_face->record(0).det, 2u);
    // Channel 0 gets a row of its own, and updating it leaves channel 1's row alone.
    ASSERT_TRUE(m_face->addFaceFlowInfo(FaceFlowInfo{1, 4, 0, 0}));
    m_face->updatePass();
    ASSERT_TRUE(m_face->addFaceFlowCount(3, 0));
    m_face->updatePass();
    EXPECT_EQ(scalar(file, "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=0"), 5);
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceFlowShowTable WHERE Channel=1"), 1);
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM FaceFlowShowTable"), 2);
}

// The last counts and statements are stored when the service goes, without a pass of its own.
TEST_F(FaceFlow, theServiceStoresWhatItHoldsWhenItGoes) {
    start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    count(4, 0);
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Child": {"Female": 3}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:00"));
    ASSERT_TRUE(m_face->addStatementsInfo(report));
    m_face.reset();
    EXPECT_EQ(scalar(kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db",
                     "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=0"),
              4);
    EXPECT_EQ(scalar(kv::cameraPath(m_dir) + "/FaceStatements.db",
                     "SELECT StatementsFDNum FROM FaceStatementsTable WHERE StatementsSex=1 AND "
                     "StatementsAge=2"),
              3);
}

// Configurations the platform pushes: a valid one shows at once, one its check refuses leaves the
// line as it was, and a new language sends the line again.
TEST_F(FaceFlow, pushedConfigurationsAndLanguagesReachTheLine) {
    start(kOneKind, kShowAll);
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    count(5, 0);
    count(2, 1);
    const std::string both = m_face->getFaceFlowStatTitleString(0);
    const std::string detections = both.substr(0, both.find('|'));
    size_t before = overlays().size();
    push(
        "FaceFlowStat",
        parse(
            R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": false}])"));
    EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), detections);
    ASSERT_EQ(overlays().size(), before + 1);
    EXPECT_EQ(overlays().back(), detections);
    before = overlays().size();
    push("FaceFlowStat",
         parse(R"([{"EncodeBlend": true, "ShowFaceDetection": true, "ShowFaceRecognition": 1}])"));
    EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), detections);
    EXPECT_EQ(overlays().size(), before);
    push("Language", parse(R"({"Language": "English"})"));
    ASSERT_EQ(overlays().size(), before + 1);
    EXPECT_EQ(overlays().back(), detections);
}

// With its threads the service refreshes the line within 2 s of a count and clears the counts
// within 2 s of midnight.
TEST_F(FaceFlow, itsOverlayThreadShowsCountsAndClearsThemAtMidnight) {
    start(kOneKind, kShowAll);
    m_face.reset();
    make(true);
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    count(5, 0);
    const std::string text = m_face->getFaceFlowStatTitleString(0);
    auto waitFor = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> sent = overlays();
        return !sent.empty() && sent.back() == text;
    })) << text;
    m_now = seconds("2026-05-23 00:00:01");
    EXPECT_TRUE(waitFor([&] { return m_face->record(0).det == 0; }));
    m_face.reset();
}

// The passer-by library: the first of the channels' entries with a bool "Support" decides; a
// product without one has no statements database and no search.
TEST_F(FaceFlow, thePasserByFlagComesFromTheFirstChannelEntryThatSaysSo) {
    struct {
        const char* list;
        int channels;
        bool passerBy;
    } const cases[] = {
        {R"([{"Support": true}, {"Support": false}])", 2, true},
        {R"([{"Other": 1}, {"Support": true}])", 2, true},
        {R"([{"Support": "yes"}, {"Support": true}])", 2, true},
        {R"([{}, {"Support": true}])", 1, false},
        {"null", 1, false},
    };
    for (const auto& c : cases) {
        Json::Value pd = parse(kOneKind);
        pd["IPCFaceFlowStat"] = parse(R"({"SupportDetection": true})");
        const Json::Value list = parse(c.list);
        if (!list.isNull()) pd["SupportPasserBy"] = list;
        platform(pd, Json::Value(), c.channels);
        m_dir = uniqueDirectory();
        make();
        EXPECT_EQ(m_face->passerBy(), c.passerBy) << c.list;
        EXPECT_EQ(std::filesystem::exists(kv::cameraPath(m_dir) + "/FaceStatements.db"), c.passerBy)
            << c.list;
        uint32_t token = 0;
        uint64_t total = 0;
        EXPECT_EQ(m_face->startFind(parse(R"({"Channel": 0, "PresetID": [0],
            "StartTime": "2026-05-22 10:00:00", "EndTime": "2026-05-22 11:00:00"})"),
                                    token, total),
                  c.passerBy)
            << c.list;
        m_face.reset();
    }
}

// A cell whose hour already holds two rows is not written (neither row is the one to add to);
// the other cells of the pass are.
TEST_F(FaceFlow, aStatementCellWithTwoStoredRowsIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(startPasserByAnalysis());
    ASSERT_NO_FATAL_FAILURE(
        reportAndPass(R"({"Age": {"Young": {"Male": 2}}})", "2026-05-22 10:20:00"));
    const std::string file = kv::cameraPath(m_dir) + "/FaceStatements.db";
    ASSERT_TRUE(stattest::execute(
        file,
        "INSERT INTO FaceStatementsTable (StatementsStartTime, StatementsEndTime, "
        "StatementsFDNum, StatementsFRNum, StatementsFRRepeatNum, StatementsPresetID, "
        "StatementsChannel, StatementsSex, StatementsAge) SELECT StatementsStartTime, "
        "StatementsEndTime, StatementsFDNum, StatementsFRNum, StatementsFRRepeatNum, "
        "StatementsPresetID, StatementsChannel, StatementsSex, StatementsAge FROM "
        "FaceStatementsTable;"));
    ASSERT_NO_FATAL_FAILURE(reportAndPass(
        R"({"Age": {"Young": {"Male": 5}, "Child": {"Female": 1}}})", "2026-05-22 10:40:00"));
    EXPECT_EQ(scalar(file,
                     "SELECT sum(StatementsFDNum) FROM FaceStatementsTable WHERE "
                     "StatementsSex=2 AND StatementsAge=4"),
              4);
    EXPECT_EQ(scalar(file,
                     "SELECT StatementsFDNum FROM FaceStatementsTable WHERE "
                     "StatementsSex=1 AND StatementsAge=2"),
              1);
}

// A pass that writes no cell at all keeps its buckets: once the hour's row is single again, the
// first pass after the next report adds everything reported, not only that report. The two
// tables are first seen as they were created.
TEST_F(FaceFlow, aPassThatWritesNothingKeepsItsBuckets) {
    ASSERT_NO_FATAL_FAILURE(startPasserByAnalysis());
    ASSERT_NO_FATAL_FAILURE(
        reportAndPass(R"({"Age": {"Young": {"Male": 2}}})", "2026-05-22 10:20:00"));
    const std::string file = kv::cameraPath(m_dir) + "/FaceStatements.db";
    // Both tables as created: 16 columns each, the statements on pages of 1024 bytes.
    EXPECT_EQ(scalar(file, "PRAGMA page_size"), 1024);
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM pragma_table_info('FaceStatementsTable')"), 16);
    EXPECT_EQ(scalar(kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db",
                     "SELECT count(*) FROM pragma_table_info('FaceFlowShowTable')"),
              16);
    const std::string cell = " FROM FaceStatementsTable WHERE StatementsSex=2 AND StatementsAge=4";
    ASSERT_TRUE(stattest::execute(
        file,
        "INSERT INTO FaceStatementsTable (StatementsStartTime, StatementsEndTime, "
        "StatementsFDNum, StatementsPresetID, StatementsChannel, StatementsSex, StatementsAge) "
        "SELECT StatementsStartTime, StatementsEndTime, 100, StatementsPresetID, "
        "StatementsChannel, StatementsSex, StatementsAge" +
            cell + ";"));
    // Two rows for the one cell: nothing written.
    ASSERT_NO_FATAL_FAILURE(
        reportAndPass(R"({"Age": {"Young": {"Male": 5}}})", "2026-05-22 10:40:00"));
    ASSERT_EQ(scalar(file, "SELECT sum(StatementsFDNum)" + cell), 102);
    ASSERT_TRUE(stattest::execute(file, "DELETE" + cell + " AND StatementsFDNum=100;"));
    ASSERT_NO_FATAL_FAILURE(
        reportAndPass(R"({"Age": {"Young": {"Male": 1}}})", "2026-05-22 10:50:00"));
    EXPECT_EQ(scalar(file, "SELECT count(*)" + cell), 1);
    EXPECT_EQ(scalar(file, "SELECT StatementsFDNum" + cell), 8);
}

// The search asks for local hours; the rows hold UTC seconds. An hour from 10:20 UTC is found in
// the local hour 11:00 of a zone one hour east of UTC.
TEST_F(FaceFlow, theSearchFindsTheRowsOfTheLocalHoursOfItsZone) {
    // A report at 10:20:35 UTC: 11:20:35 in a whole-hour zone, 15:50:35 in a half-hour one. Its row
    // is the whole local hour's, found by a search of just that hour and by no other hour.
    struct Range {
        const char* start;
        const char* end;
        const char* first;  // the first bucket's start
        int detected;       // in the first bucket
    };
    struct Zone {
        const char* tz;
        std::vector<Range> ranges;
    } const zones[] = {
        {"<+01>-1",
         {{"2026-05-22 11:00:00", "2026-05-22 12:30:00", "2026-05-22 11:00:00", 2},
          {"2026-05-22 11:00:00", "2026-05-22 11:59:59", "2026-05-22 11:00:00", 2},
          {"2026-05-22 10:00:00", "2026-05-22 10:59:59", "2026-05-22 10:00:00", 0},
          {"2026-05-22 00:00:00", "2026-05-24 00:00:00", "2026-05-22 00:00:00", 2}}},
        {"<+0530>-5:30",
         {{"2026-05-22 15:00:00", "2026-05-22 16:30:00", "2026-05-22 15:00:00", 2},
          {"2026-05-22 15:00:00", "2026-05-22 15:59:59", "2026-05-22 15:00:00", 2},
          {"2026-05-22 16:00:00", "2026-05-22 16:59:59", "2026-05-22 16:00:00", 0},
          {"2026-05-22 00:00:00", "2026-05-24 00:00:00", "2026-05-22 00:00:00", 2}}},
    };
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.tz);
        {
            ScopedZone zone(z.tz);
            start(kPasserByAnalysis, kShowAll, "FaceAnalysis");
            ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
            Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
                "FaceDetectTimes": {"Age": {"Young": {"Male": 2}}}})");
            report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 10:20:35"));
            ASSERT_TRUE(m_face->addStatementsInfo(report));
            m_face->updatePass();
            for (const Range& r : z.ranges) {
                Json::Value q = parse(R"({"Channel": 0, "PresetID": [0]})");
                q["StartTime"] = r.start;
                q["EndTime"] = r.end;
                uint32_t token = 0;
                uint64_t total = 0, found = 0;
                ASSERT_TRUE(m_face->startFind(q, token, total)) << r.start;
                Json::Value rows;
                ASSERT_TRUE(m_face->doFind(token, 0, total, found, rows)) << r.start;
                if (r.detected == 0) {
                    EXPECT_EQ(found, 0u) << r.start;
                    continue;
                }
                ASSERT_EQ(found, total) << r.start;
                EXPECT_EQ(rows[0]["StartTime"].asString(), r.first) << r.start;
                EXPECT_EQ(rows[0]["FaceDetectCount"].asInt(), r.detected) << r.start << rows;
                for (Json::ArrayIndex i = 1; i < rows.size(); ++i)
                    EXPECT_EQ(rows[i]["FaceDetectCount"].asInt(), 0) << r.start << rows;
            }
            TearDown();
        }
        SetUp();
    }
}

// The default element of a one-kind channel: no blending, the default colours, alignment and
// rectangle, detections shown, recognitions only at support level 3, repeats not.
TEST_F(FaceFlow, theOneKindDefaultFollowsTheSupportLevel) {
    for (const bool recognition : {true, false}) {
        Json::Value pd = parse(kOneKind);
        pd["IPCFaceFlowStat"]["SupportDetection"] = true;
        pd["IPCFaceFlowStat"]["SupportRecognition"] = recognition;
        platform(pd, Json::Value(), 1);
        m_dir = uniqueDirectory();
        make();
        Json::Value defaults;
        ASSERT_TRUE(Platform::configMgr()->getConfigValue("FaceFlowStat", defaults));
        Json::Value expected = parse(R"({"EncodeBlend": false, "FrontColor": [255, 255, 255, 0],
            "BackColor": [0, 0, 0, 128], "TextAlign": 0, "Rect": [148, 263, 1773, 680],
            "ShowFaceDetection": true, "ShowFaceRecognitionByRepeat": false})");
        expected["ShowFaceRecognition"] = recognition;
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_EQ(defaults[0], expected) << recognition;
        m_face.reset();
    }
}

// On a two-kind channel (portrait detection counts as face detection) the overlay follows the
// element of the running scene, also when the business starts another scene than the scene
// configuration named; a scene without an element of its class shows nothing.
TEST_F(FaceFlow, aTwoKindChannelShowsTheElementOfItsRunningScene) {
    start(
        R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["PortraitDetect", "FaceAnalysis"]},
            "UpdateBeforeFaceStat": "FaceDetection"})",
        R"([{"Class": "FaceDetection", "EncodeBlend": false, "ShowFaceDetection": true,
             "ExtraOther": [{"Class": "FaceAnalysis", "EncodeBlend": true, "ShowFaceDetection": true,
                             "ShowFaceRecognition": true}]}])",
        "FaceDetection");
    ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
    EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), "");
    ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
    const std::string text = m_face->getFaceFlowStatTitleString(0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1) << text;
    ASSERT_FALSE(overlays().empty());
    EXPECT_EQ(overlays().back(), text);
    EXPECT_EQ(lastWidget()["Class"].asString(), "FaceAnalysis");
    m_face->onConfigFaceStat("FaceFlowStat", std::make_shared<Json::Value>(parse(
                                                 R"([{"Class": "FaceDetection", "EncodeBlend": true,
                                                      "ShowFaceDetection": true}])")));
    EXPECT_EQ(m_face->getFaceFlowStatTitleString(0), "");
    EXPECT_EQ(overlays().back(), "");
}

// A stored element already of the two-kind form stays as the user set it, while an older one
// beside it is moved into its class.
TEST_F(FaceFlow, anElementAlreadyOfTheTwoKindFormIsKept) {
    const char* const stored =
        R"([{"Class": "FaceDetection", "EncodeBlend": true, "ShowFaceDetection": true, "TextAlign": 3,
             "ExtraOther": [{"Class": "FaceAnalysis", "EncodeBlend": false, "TextAlign": 4}]},
            {"EncodeBlend": true, "ShowFaceDetection": false, "ShowFaceRecognition": true, "TextAlign": 2}])";
    Json::Value pd =
        parse(R"({"VideoAnalyse": {"SupportedScene": ["FaceDetection", "FaceAnalysis"]},
        "UpdateBeforeFaceStat": "FaceAnalysis",
        "IPCFaceFlowStat": {"SupportDetection": true, "SupportRecognition": true}})");
    Json::Value configs(Json::objectValue);
    configs["FaceFlowStat"] = parse(stored);
    configs["VideoAnalyseGlobal"] = Json::Value(Json::arrayValue);
    platform(pd, configs, 2);
    m_dir = uniqueDirectory();
    make();
    Json::Value now;
    ASSERT_TRUE(currentConfig(*Platform::configMgr(), "FaceFlowStat", now));
    EXPECT_EQ(now[0], parse(stored)[0]) << now;
    EXPECT_EQ(now[1]["Class"].asString(), "FaceAnalysis") << now;
    EXPECT_EQ(now[1]["TextAlign"].asInt(), 2) << now;
}

// On a two-kind channel a new day clears the counts of both face scenes, not only those of the
// running one: the other scene's counts of the day before are not shown as the new day's.
TEST_F(FaceFlow, aNewDayClearsBothScenesOfATwoKindChannel) {
    start(
        R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceDetection", "FaceAnalysis"]},
            "UpdateBeforeFaceStat": "FaceDetection"})",
        R"([{"Class": "FaceDetection", "EncodeBlend": true, "ShowFaceDetection": true,
             "ExtraOther": [{"Class": "FaceAnalysis", "EncodeBlend": true, "ShowFaceDetection": true,
                             "ShowFaceRecognition": true}]}])",
        "FaceDetection");
    for (const char* running : {"FaceDetection", "FaceAnalysis", "Other"}) {
        ASSERT_TRUE(m_face->process(0, 0, "FaceDetection"));
        count(3, 0);
        ASSERT_TRUE(m_face->process(0, 0, "FaceAnalysis"));
        count(6, 0);
        count(2, 1);
        Json::Value repeats = parse(R"({"Channel": 0, "PresetID": 0,
            "RepeatTimes": {"Age": {"Young": {"Male": 2}}}})");
        repeats["StartTime"] = static_cast<Json::Int64>(m_now.load());
        ASSERT_TRUE(m_face->addStatementsInfo(repeats));
        ASSERT_TRUE(m_face->process(0, 0, running));
        CFaceFlowStat::FaceFlowRecord r = m_face->record(0);
        ASSERT_NE(r.det, 0u) << running;
        ASSERT_NE(r.det2, 0u) << running;
        ASSERT_NE(r.repeat, 0u) << running;
        // A face scene shows its counts; the new day shows its zeros at once.
        const bool shown = std::string(running) != "Other";
        m_face->osdPass();
        if (shown) {
            ASSERT_NE(overlays().back().find_first_of("123456789"), std::string::npos);
        }
        m_now += 86400;
        m_face->osdPass();
        if (shown) {
            EXPECT_EQ(overlays().back().find_first_of("123456789"), std::string::npos)
                << running << ": " << overlays().back();
        }
        r = m_face->record(0);
        EXPECT_EQ(r.det + r.rec + r.repeat + r.det2, 0u) << running;
        // The cleared day is what is stored.
        m_face->updatePass();
        EXPECT_EQ(scalar(kv::cameraPath(m_dir) + "/FaceFlowShow_V1.db",
                         "SELECT FaceDetectionFlow + Revert0 + FaceRecognitionFlow + Revert1 FROM "
                         "FaceFlowShowTable WHERE Channel=0"),
                  0)
            << running;
    }
}
