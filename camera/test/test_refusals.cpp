// Broken inputs the real program must refuse, end to end on the simulated camera with the IVS
// plug-in: the e2e scenario (scenarios/e2e) with one thing broken at a time. What cannot be
// analysed is named in the log. A scene, a module, a model or a video the business cannot take:
// the platform sees the business fail and ends the run at once, with status 1 (as the platform
// reports a failed business), instead of a clean run that analysed nothing or one that shows
// nothing until its time is over. A rule value the rule cannot take: that rule is left out, the
// channel's other rules raise their events, and the run is not clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;

const std::string kScenario = std::string(KV_SOURCE_DIR) + "/scenarios/e2e";

class Refusals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Ivs)) << m_run.error(); }
    // Starts a run whose time would last ten minutes: the platform ends it by itself as soon as
    // the business has failed, with status 1, and its record says why.
    void expectFailedBusiness() { expectFailedBusiness(m_run); }
    static void expectFailedBusiness(CameraRun& run) {
        ASSERT_NO_FATAL_FAILURE(runUntilItEnds(run));
        EXPECT_TRUE(run.businessFailed()) << "the business counts as started\n" << tail(run);
        EXPECT_EQ(run.exitStatus(), 1) << tail(run);
        Json::Value report = run.document("exit.json");
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 1u) << tail(run);
        // A failed run is never reported clean, and the report carries the process's status.
        EXPECT_FALSE(report["clean"].asBool()) << tail(run);
        EXPECT_EQ(report["status"].asInt(), 1);
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
    }
    // Plays `frames` of the video (then what the analysis makes of them), and SIGTERM: a business
    // that runs with a rule left out goes on until it is stopped. No business failed and the
    // platform got everything back, but the run is not clean: status 1, and the report lists the
    // refusal, which the log names as the rule's own.
    static void expectRuleLeftOut(CameraRun& run, const std::string& line, uint32_t frames) {
        ASSERT_TRUE(run.lengthenBackstop());
        ASSERT_TRUE(run.start()) << run.error();
        const bool all = run.waitForFrames(frames, 75);
        if (all) run.waitForQuiet(1000, 20);
        EXPECT_TRUE(run.stop(10)) << "still running 10 s after SIGTERM\n" << tail(run);
        EXPECT_TRUE(all) << "the video did not deliver " << frames << " frames\n" << tail(run);
        EXPECT_FALSE(run.businessFailed()) << tail(run);
        EXPECT_EQ(run.termSignal(), 0) << tail(run);
        EXPECT_EQ(run.exitStatus(), 1) << tail(run);
        const std::string refused = line + ": the rule is refused and left out of the analysis";
        EXPECT_NE(run.log().find(refused), std::string::npos) << tail(run);
        Json::Value report = run.document("exit.json");
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u) << tail(run);
        EXPECT_FALSE(report["clean"].asBool()) << tail(run);
        EXPECT_EQ(report["status"].asInt(), 1);
        ASSERT_EQ(report["refusals"].size(), 1u) << tail(run);
        EXPECT_NE(report["refusals"][0].asString().find(refused), std::string::npos)
            << report["refusals"][0].asString();
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
        ASSERT_EQ(report["channels"].size(), 1u);
        EXPECT_EQ(report["channels"][0]["delivered"].asUInt(),
                  report["channels"][0]["released"].asUInt());
    }
    // The e2e walker's events of the rule left running, as the unbroken run has them: the
    // tripwire's crossing (rule 0) or the intrusion region's entry (rule 1), each once and within
    // the frames the analysis takes to confirm it; none of the rule left out.
    static void expectTheOtherRulesEvent(const CameraRun& run, unsigned refusedRule) {
        const bool line = refusedRule != 0;
        const int x = line ? 2560 : 5120;
        const uint32_t truth = kv::e2e::truthFirstFrameAtOrRightOf(run, x);
        ASSERT_GT(truth, 0u);
        std::vector<kv::e2e::SeenEvent> events;
        for (const kv::e2e::SeenEvent& e : kv::e2e::seenEvents(run))
            if (e.action != "Stop") events.push_back(e);
        ASSERT_EQ(events.size(), 1u) << tail(run);
        EXPECT_EQ(events[0].code, line ? "CrossLineDetection" : "CrossRegionDetection");
        EXPECT_EQ(events[0].rule, line ? "tripwire" : "intrusion");
        EXPECT_EQ(events[0].data["RuleID"].asInt(), line ? 1 : 2);
        EXPECT_GE(events[0].frame, truth);
        EXPECT_LE(events[0].frame, truth + 50);
        EXPECT_GE(events[0].centerX, x);
    }
    // A run whose time would last ten minutes ends by itself, without a signal, well before.
    static void runUntilItEnds(CameraRun& run) {
        Json::Value system = run.scenarioFile("system.json");
        system["durationMs"] = 600000;
        ASSERT_TRUE(run.writeScenarioFile("system.json", system));
        ASSERT_TRUE(run.start()) << run.error();
        const bool ended = run.waitForExit(90 * KV_TEST_SLOWDOWN);
        if (!ended) run.stop(10);
        ASSERT_TRUE(ended) << "the run went on although it had failed\n" << tail(run);
        EXPECT_EQ(run.termSignal(), 0) << tail(run);
    }
    std::string tail() const { return tail(m_run); }
    static std::string tail(const CameraRun& run) {
        std::string log = run.log();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    CameraRun m_run;
};

// The intrusion rule's "DetectRegion" with 10000 points: more than a rule's point list holds. The
// rule is left out and named; the tripwire raises its event as without it.
TEST_F(Refusals, aRuleWithTenThousandPointsIsLeftOutAndNamed) {
    Json::Value platform = kv::e2e::readJsonFile(kScenario + "/platform.json");
    Json::Value& rule = platform["businesses"][0]["config"]["Rule"][1];
    ASSERT_EQ(rule["Name"].asString(), "intrusion");
    Json::Value region(Json::arrayValue);
    for (int i = 0; i < 10000; ++i) {
        Json::Value p(Json::arrayValue);
        p.append(5120 + (i % 3000));
        p.append(i < 5000 ? 1365 : 7281);
        region.append(p);
    }
    rule["Config"]["DetectRegion"] = region;
    ASSERT_TRUE(m_run.writeScenarioFile("platform.json", platform));
    ASSERT_NO_FATAL_FAILURE(expectRuleLeftOut(
        m_run,
        "channel 0 rule \"intrusion\" (CrossRegionDetection): DetectRegion has 10000 points, "
        "more than 1024",
        300));
    ASSERT_NO_FATAL_FAILURE(expectTheOtherRulesEvent(m_run, 1));
}

// The tripwire's second point at [1e308, -1e308]: no point of the grid. Read as (0, 0) it made a
// line the user never drew, on which the walker raised events at other frames, in a run that
// ended clean; the rule is refused instead, naming it, the member and the value, and the
// intrusion region raises its event as without it.
TEST_F(Refusals, aLinePointOffTheGridLeavesTheLineOutAndIsNamed) {
    Json::Value platform = kv::e2e::readJsonFile(kScenario + "/platform.json");
    Json::Value& rule = platform["businesses"][0]["config"]["Rule"][0];
    ASSERT_EQ(rule["Name"].asString(), "tripwire");
    ASSERT_EQ(rule["Config"]["DetectLine"].size(), 2u);
    rule["Config"]["DetectLine"][1][0] = 1e308;
    rule["Config"]["DetectLine"][1][1] = -1e308;
    ASSERT_TRUE(m_run.writeScenarioFile("platform.json", platform));
    ASSERT_NO_FATAL_FAILURE(
        expectRuleLeftOut(m_run,
                          "channel 0 rule \"tripwire\" (CrossLineDetection): DetectLine[1] is "
                          "[1e+308,-1e+308], not a point [x, y] of the 0..8191 grid",
                          300));
    ASSERT_NO_FATAL_FAILURE(expectTheOtherRulesEvent(m_run, 0));
}

// A tripwire of one point or an intrusion region of two: the plug-in refused the whole rule table,
// nothing of the channel was analysed (the other rule's events were lost too) and the run ended
// clean. A tripwire whose two points are one point, or a region of three points on one line: the
// rule was taken, never fired, and the run ended clean. That rule is refused instead, naming it,
// the member and the value, and the other rule's event still comes.
TEST_F(Refusals, aLineOrRegionOfTooFewPointsOrNoSizeIsLeftOutWhileTheOtherRuleRuns) {
    struct Case {
        unsigned rule;
        const char* member;
        const char* value;
        const char* line;
    } cases[] = {
        {0, "DetectLine", "[[100, 100]]",
         "channel 0 rule \"tripwire\" (CrossLineDetection): DetectLine is [[100,100]], not a "
         "line of at least 2 points [x, y] of the 0..8191 grid"},
        {1, "DetectRegion", "[[5120, 1365], [8191, 7281]]",
         "channel 0 rule \"intrusion\" (CrossRegionDetection): DetectRegion is "
         "[[5120,1365],[8191,7281]], not a region of at least 3 points [x, y] of the 0..8191 "
         "grid"},
        {0, "DetectLine", "[[2560, 500], [2560, 500]]",
         "channel 0 rule \"tripwire\" (CrossLineDetection): DetectLine is [[2560,500],[2560,500]], "
         "not a line of at least 2 points [x, y] of the 0..8191 grid that are not all one point"},
        {1, "DetectRegion", "[[1000, 1000], [2000, 2000], [3000, 3000]]",
         "channel 0 rule \"intrusion\" (CrossRegionDetection): DetectRegion is "
         "[[1000,1000],[2000,2000],[3000,3000]], not a region of at least 3 points [x, y] of the "
         "0..8191 grid that do not all lie on one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        Json::Value platform = run.scenarioFile("platform.json");
        Json::Value& config = platform["businesses"][0]["config"]["Rule"][c.rule]["Config"];
        ASSERT_TRUE(config.isMember(c.member));
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(c.value);
        ASSERT_TRUE(Json::parseFromStream(builder, in, &config[c.member], &errors));
        ASSERT_TRUE(run.writeScenarioFile("platform.json", platform));
        ASSERT_NO_FATAL_FAILURE(expectRuleLeftOut(run, c.line, 300));
        ASSERT_NO_FATAL_FAILURE(expectTheOtherRulesEvent(run, c.rule));
    }
}

// The intrusion rule given the tripwire's "Id" 1: both rules were taken and the events of both
// carried "RuleID" 1, so that no event named the rule that raised it. The second rule is refused
// naming the first, and the tripwire's event is the one of id 1.
TEST_F(Refusals, aSecondRuleOfTheFirstsIdIsLeftOutAndNamed) {
    Json::Value platform = kv::e2e::readJsonFile(kScenario + "/platform.json");
    Json::Value& rules = platform["businesses"][0]["config"]["Rule"];
    ASSERT_EQ(rules[0]["Id"].asInt(), 1);
    ASSERT_EQ(rules[1]["Name"].asString(), "intrusion");
    rules[1]["Id"] = 1;
    ASSERT_TRUE(m_run.writeScenarioFile("platform.json", platform));
    ASSERT_NO_FATAL_FAILURE(
        expectRuleLeftOut(m_run,
                          "channel 0 rule \"intrusion\" (CrossRegionDetection): Id is 1, the Id of "
                          "rule \"tripwire\" (CrossLineDetection) already (each rule's events "
                          "carry its own)",
                          300));
    ASSERT_NO_FATAL_FAILURE(expectTheOtherRulesEvent(m_run, 1));
}

// One byte flipped in the middle of the detector package the plug-in loads.
TEST_F(Refusals, aDamagedDetectorPackageFailsTheBusinessAndIsNamed) {
    const std::string package = "od_ivs_cnn.model/od-visible-universal_3516dv500_npu.nnx";
    const std::string path = m_run.root() + "/app/" + package;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1000u) << path;
    bytes[bytes.size() / 2] ^= 0x10;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(static_cast<bool>(out));
    }
    ASSERT_NO_FATAL_FAILURE(expectFailedBusiness());
    EXPECT_NE(m_run.log().find("model package " + package + " is damaged: "), std::string::npos)
        << tail();
}

// A channel whose video is an empty file (compressed or raw), or a file that is not there: the
// channel does not open, the log names the file (and says when there is no such file), and the
// business on it fails instead of a clean run of no frames.
TEST_F(Refusals, anEmptyVideoFileFailsTheChannelAndIsNamed) {
    for (const char* name : {"empty.mp4", "empty.nv12", "missing.mp4"}) {
        SCOPED_TRACE(name);
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        const std::string path = run.root() + "/scenario/" + name;
        const bool missing = std::string(name).rfind("missing", 0) == 0;
        if (!missing) std::ofstream(path).flush();
        Json::Value video = kv::e2e::readJsonFile(kScenario + "/video.json");
        Json::Value file;
        file["source"] = "file";
        file["path"] = name;
        file["width"] = 640;
        file["height"] = 360;
        video["channels"][0] = file;
        ASSERT_TRUE(run.writeScenarioFile("video.json", video));
        ASSERT_NO_FATAL_FAILURE(expectFailedBusiness(run));
        EXPECT_NE(run.log().find("channel 0: video file " + path + " "), std::string::npos)
            << tail(run);
        EXPECT_EQ(run.log().find("video file " + path + " does not exist: there is no such file") !=
                      std::string::npos,
                  missing)
            << tail(run);
        Json::Value report = run.document("exit.json");
        ASSERT_EQ(report["channels"].size(), 1u);
        EXPECT_EQ(report["channels"][0]["delivered"].asUInt(), 0u);
    }
}

// A video description with no channel the camera can show (a channel of no picture, no channel
// at all, a file that does not parse) ends the program's start with status 1 and the lines that
// say why, not in an abort, and the run's report names the refused file.
TEST_F(Refusals, aVideoWithoutAUsableChannelEndsTheStartWithStatusOneAndItsLine) {
    struct Case {
        const char* channels;  // the scenario's video.json with these channels, or null:
        const char* text;      // the file's whole text
        const char* line;
    } cases[] = {
        {R"([{"source": "scene", "width": 640, "height": 0}])", nullptr,
         "scenario video.json: channels[0].height: 0 is outside 16..4096"},
        {"[]", nullptr,
         "scenario video.json: channels: lists no channel: the camera would have no video"},
        {nullptr, R"({"channels": )", "scenario video.json: does not parse: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels != nullptr ? c.channels : c.text);
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        if (c.channels != nullptr) {
            Json::Value video = run.scenarioFile("video.json");
            Json::CharReaderBuilder builder;
            std::string errors;
            std::istringstream in(c.channels);
            ASSERT_TRUE(Json::parseFromStream(builder, in, &video["channels"], &errors));
            ASSERT_TRUE(run.writeScenarioFile("video.json", video));
        } else {
            std::ofstream(run.root() + "/scenario/video.json") << c.text;
        }
        ASSERT_NO_FATAL_FAILURE(runUntilItEnds(run));
        EXPECT_EQ(run.exitStatus(), 1) << tail(run);
        const std::string log = run.log();
        EXPECT_NE(log.find(c.line), std::string::npos) << tail(run);
        EXPECT_NE(log.find("startDSP failed!"), std::string::npos) << tail(run);
        EXPECT_EQ(log.find("terminate called"), std::string::npos) << tail(run);
        // The program ended the run itself: its report says so, with the status it ended with.
        const Json::Value report = run.document("exit.json");
        EXPECT_EQ(report["status"].asInt(), 1) << tail(run);
        EXPECT_FALSE(report["clean"].asBool());
        EXPECT_TRUE(report["applicationEnded"].asBool());
        EXPECT_TRUE(report["scenarioRefused"].asBool());
        ASSERT_EQ(report["refusedFiles"].size(), 1u) << tail(run);
        EXPECT_EQ(report["refusedFiles"][0].asString(), "video.json");
    }
}

// A system.json that does not parse fails the run at once with its line, and the run's report
// says so with the status the process ends with, rather than a clean run of status 0.
TEST_F(Refusals, aSystemFileThatDoesNotParseFailsTheRunAndItsReportSaysSo) {
    std::ofstream(m_run.root() + "/scenario/system.json") << R"({"durationMs": )";
    ASSERT_TRUE(m_run.start()) << m_run.error();
    const bool ended = m_run.waitForExit(90 * KV_TEST_SLOWDOWN);
    if (!ended) m_run.stop(10);
    ASSERT_TRUE(ended) << "the run went on although it had failed\n" << tail();
    EXPECT_EQ(m_run.exitStatus(), 1) << tail();
    EXPECT_NE(m_run.log().find("zvop: error: system.json: does not parse: "), std::string::npos)
        << tail();
    const Json::Value report = m_run.document("exit.json");
    EXPECT_EQ(report["status"].asInt(), 1) << tail();
    EXPECT_FALSE(report["clean"].asBool());
    EXPECT_TRUE(report["scenarioRefused"].asBool());
    ASSERT_EQ(report["refusedFiles"].size(), 1u) << tail();
    EXPECT_EQ(report["refusedFiles"][0].asString(), "system.json");
}

// A platform.json that does not parse, or names a key the platform does not know, fails the run
// at once with the line that says what is wrong, instead of a clean run of no business.
TEST_F(Refusals, aPlatformFileThatCannotBeTakenFailsTheRunAtOnceWithItsLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {R"({"appName": )", "stand-in platform: error: platform.json: does not parse: "},
        {R"({"appName": "Kestravo", "busineses": []})",
         "stand-in platform: error: platform.json: unknown key \"busineses\" (the known key "
         "closest to it is \"businesses\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        std::ofstream(run.root() + "/scenario/platform.json") << c.text;
        ASSERT_NO_FATAL_FAILURE(runUntilItEnds(run));
        EXPECT_EQ(run.exitStatus(), 1) << tail(run);
        EXPECT_NE(run.log().find(c.line), std::string::npos) << tail(run);
        EXPECT_NE(run.log().find("platform.json is refused"), std::string::npos) << tail(run);
        const Json::Value report = run.document("exit.json");
        EXPECT_EQ(report["status"].asInt(), 1) << tail(run);
        EXPECT_FALSE(report["clean"].asBool());
        EXPECT_TRUE(report["scenarioRefused"].asBool());
    }
}

// The crowd map's values the rule block cannot hold: a text limit of people, read as 0, raised
// the area's event at once in a run that ended clean; a region point off the grid lost one of the
// two events, a region of two points was only warned about; a calibration staff's "NaN" end was
// read as 0, a misspelt "Lenght" left its length 0 and a "Type" "Diagonal" was taken as
// "Horizontal" (the service then refused the calibration), and staffs the service refuses (one
// of "Cross" type, two horizontal ones) were logged by the service alone, each in a run that ended
// clean. A rule
// value leaves the crowd rule out with the line that names it, the member and the value (the
// business runs on with no rule: no event, and the run is not clean); the staff is the scene's and
// fails the business, and a member nothing reads is named.
TEST_F(Refusals, crowdMapValuesThatCannotBeTakenAreRefusedAndNamed) {
    const std::string scenario = std::string(KV_SOURCE_DIR) + "/scenarios/crowd-map";
    struct Case {
        const char* member;  // of the first region, or "Staff": the first calibration staff
        const char* value;
        const char* line;
        const char* named;  // a line the log also has, or null
    } cases[] = {
        {"PeopleNumLimit", R"("NaN")",
         R"(channel 0 rule "crowd" (CrowdDistriMap): PeopleStatRegions[0].PeopleNumLimit is )"
         R"("NaN", not an integer from 0 to 65535)",
         nullptr},
        {"Region", R"([[0, 0], [4095, 0], [1e308, -1e308], [0, 8191]])",
         R"(channel 0 rule "crowd" (CrowdDistriMap): PeopleStatRegions[0].Region[2] is )"
         R"([1e+308,-1e+308], not a point [x, y] of the 0..8191 grid)",
         nullptr},
        {"Region", R"([[0, 0], [4095, 8191]])",
         R"(channel 0 rule "crowd" (CrowdDistriMap): PeopleStatRegions[0].Region is )"
         R"([[0,0],[4095,8191]], not a region of at least 3 points [x, y] of the 0..8191 grid)",
         nullptr},
        {"Staff",
         R"({"Start": ["NaN", 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Vertical"})",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[0].Start is ["NaN",2000], not a )"
         R"(point [x, y] of the 0..8191 grid: the configuration is refused)",
         nullptr},
        {"Staff",
         R"({"Start": [1000, 2000], "End": [1000, 3400], "Lenght": 1.7, "Type": "Vertical"})",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[0].Length is missing: a staff )"
         R"(needs its "Start", "End" and "Length": the configuration is refused)",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[0]: unknown member "Lenght" (the )"
         R"(known member closest to it is "Length"): no scene reads it)"},
        {"Staff",
         R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Diagonal"})",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[0].Type is "Diagonal", not one of )"
         R"(Horizontal, Vertical, Any or Cross: the configuration is refused)",
         nullptr},
        // Staffs the analysis refuses: it takes three vertical ones and one horizontal one.
        {"Staff", R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Cross"})",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs[0].Type is "Cross", not )"
         R"("Horizontal" or "Vertical" (the crowd map's analysis takes 4 staffs: 3 "Vertical" and )"
         R"(1 "Horizontal"): the configuration is refused)",
         nullptr},
        {"Staff",
         R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Horizontal"})",
         R"(channel 0 scene: CrowdDistriMapCalibrate[0].Staffs (their types) is )"
         R"(["Horizontal","Vertical","Vertical","Horizontal"], not 4 staffs, 3 "Vertical" and 1 )"
         R"("Horizontal" (what the crowd map's analysis takes): the configuration is refused)",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.value);
        CameraRun run;
        ASSERT_TRUE(run.layOut(scenario, Plugin::Ivs)) << run.error();
        Json::Value platform = run.scenarioFile("platform.json");
        Json::Value& rule = platform["businesses"][0]["config"]["Rule"][0];
        ASSERT_EQ(rule["Name"].asString(), "crowd");
        Json::Value& staffs = platform["configs"]["CrowdDistriMapCalibrate"][0]["Staffs"];
        ASSERT_TRUE(staffs[0].isMember("Start"));
        const bool staff = std::string(c.member) == "Staff";
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(c.value);
        ASSERT_TRUE(Json::parseFromStream(
            builder, in, staff ? &staffs[0] : &rule["Config"]["PeopleStatRegions"][0][c.member],
            &errors));
        ASSERT_TRUE(run.writeScenarioFile("platform.json", platform));
        if (staff) {
            ASSERT_NO_FATAL_FAILURE(expectFailedBusiness(run));
            EXPECT_NE(run.log().find(c.line), std::string::npos) << tail(run);
            if (c.named != nullptr) {
                EXPECT_NE(run.log().find(c.named), std::string::npos) << tail(run);
            }
        } else {
            // The events would come within the first seconds of the video.
            ASSERT_NO_FATAL_FAILURE(expectRuleLeftOut(run, c.line, 125));
        }
        EXPECT_TRUE(kv::e2e::seenEvents(run).empty()) << tail(run);
    }
}

// A parking space drawn with 31 points: the analysis keeps a space's polygon in 30 points, and the
// service refused the whole rule table with a line of its own while the business counted as
// started and nothing was counted; a space of two points outlined nothing; a detection region of
// 31 points: the plug-in reads 30 of them. A space's value leaves its rule out with the line that
// names it, the member and the value (the business runs on with no rule: nothing is counted, and
// the run is not clean); the module's region is the scene's and fails the business.
TEST_F(Refusals, parkingRegionsTheAnalysisCannotTakeAreRefusedAndNamed) {
    Json::Value region(Json::arrayValue);
    std::string text = "[";
    for (int i = 0; i < 31; ++i) {
        Json::Value p(Json::arrayValue);
        p.append(3072 + 64 * i);
        p.append(i % 2 == 0 ? 4096 : 7736);
        region.append(p);
        text += (i != 0 ? ",[" : "[") + std::to_string(3072 + 64 * i) + "," +
                (i % 2 == 0 ? "4096" : "7736") + "]";
    }
    Json::Value two(Json::arrayValue);
    two.append(region[0]);
    two.append(region[1]);
    const std::string value =
        text.substr(0, 80) + "..., not a list of at most 30 points [x, y] of the 0..8191 grid";
    const std::string space =
        "channel 0 rule \"row A\" (ParkingStatusChangeDetection): "
        "ParkingGroup[0].ParkingArray[1].Region is ";
    const struct {
        bool module;  // the module's detection region, else the space's
        Json::Value points;
        std::string line;
    } cases[] = {
        {false, region, space + value},
        {false, two,
         space + "[[3072,4096],[3136,7736]], not a region of at least 3 points [x, y] of the "
                 "0..8191 grid"},
        {true, region,
         "channel 0 Module[0] (Vehicle): DetectRegion is " + value +
             ": the configuration is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 120));
        CameraRun run;
        ASSERT_TRUE(
            run.layOut(std::string(KV_SOURCE_DIR) + "/scenarios/parking-space", Plugin::Ivs))
            << run.error();
        Json::Value platform = run.scenarioFile("platform.json");
        Json::Value& config = platform["businesses"][0]["config"];
        ASSERT_EQ(config["Rule"][0]["Name"].asString(), "row A");
        if (!c.module) {
            Json::Value& place = config["Rule"][0]["Config"]["ParkingGroup"][0]["ParkingArray"][1];
            ASSERT_TRUE(place["Region"].isArray());
            place["Region"] = c.points;
        } else {
            Json::Value module;
            module["ObjectType"] = "Vehicle";
            module["DetectRegion"] = c.points;
            config["Module"].append(module);
        }
        ASSERT_TRUE(run.writeScenarioFile("platform.json", platform));
        if (c.module) {
            ASSERT_NO_FATAL_FAILURE(expectFailedBusiness(run));
            EXPECT_NE(run.log().find(c.line), std::string::npos) << tail(run);
        } else {
            // The first car stands in its space from the video's first second.
            ASSERT_NO_FATAL_FAILURE(expectRuleLeftOut(run, c.line, 100));
        }
        EXPECT_TRUE(kv::e2e::seenEvents(run).empty()) << tail(run);
    }
}

// A module's name its tables do not hold: a size filter of type "Bogus" or of none was dropped
// whole, an object type "Person" left the module at Vehicle, each after two bare lines that named
// neither the channel nor the module, in a run that ended clean. The business fails instead, with
// the one line that names the channel, the module, the member and the value.
TEST_F(Refusals, aModuleNameItsTablesDoNotHoldFailsTheBusinessWithOneLine) {
    const struct {
        const char* member;
        const char* value;
        const char* line;
    } cases[] = {
        {"SizeFilter", R"({"Type": "Bogus", "MinSize": [0, 0], "MaxSize": [8191, 8191]})",
         R"(channel 0 Module[0] (Human): SizeFilter.Type is "Bogus", not one of ByLength, ByArea )"
         R"(or ByWidthHeight: the configuration is refused)"},
        {"SizeFilter", R"({"MinSize": [0, 0], "MaxSize": [8191, 8191]})",
         R"(channel 0 Module[0] (Human): SizeFilter is {"MaxSize":[8191,8191],"MinSize":[0,0]}, )"
         R"(not a size filter with its "Type" (one of ByLength, ByArea or ByWidthHeight): the )"
         R"(configuration is refused)"},
        {"ObjectType", R"("Person")",
         R"(channel 0 Module[0] (Person): ObjectType is "Person", not a name of the object-type )"
         R"(table: the configuration is refused)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        Json::Value platform = run.scenarioFile("platform.json");
        Json::Value& module = platform["businesses"][0]["config"]["Module"][0];
        ASSERT_EQ(module["ObjectType"].asString(), "Human");
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(c.value);
        ASSERT_TRUE(Json::parseFromStream(builder, in, &module[c.member], &errors));
        ASSERT_TRUE(run.writeScenarioFile("platform.json", platform));
        ASSERT_NO_FATAL_FAILURE(expectFailedBusiness(run));
        const std::string log = run.log();
        EXPECT_NE(log.find(c.line), std::string::npos) << tail(run);
        EXPECT_EQ(log.find("get value error"), std::string::npos) << tail(run);
        EXPECT_EQ(log.find("IntelliModuleConfig::reload"), std::string::npos) << tail(run);
        const Json::Value report = run.document("exit.json");
        ASSERT_EQ(report["refusals"].size(), 1u) << tail(run);
        EXPECT_NE(report["refusals"][0].asString().find(c.line), std::string::npos);
        EXPECT_TRUE(kv::e2e::seenEvents(run).empty()) << tail(run);
    }
}

}  // namespace
