// The real program on the simulated camera, end to end: the e2e scenario (scenarios/e2e: 300
// unpaced frames of a walker that is away for 49 frames, then crosses the tripwire and enters the
// intrusion region) in a fresh root laid out from the camera-root image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;
using kv::e2e::SeenEvent;

const std::string kScenario = std::string(KV_SOURCE_DIR) + "/scenarios/e2e";
const uint32_t kFrames = 300;
const int kLineX = 2560;    // the tripwire, on the 0..8191 grid
const int kRegionX = 5120;  // the intrusion region's left side
// Frames an event may come after the truth's moment: the detector's batch of 4 frames, the
// tracker's confirmation of a new track over its first hits and the rules' own confirmation
// (the object's centre on the far side for a few frames) stay well within 2 s of video.
const uint32_t kWindow = 50;

std::string describe(const std::vector<SeenEvent>& events) {
    std::ostringstream s;
    for (const SeenEvent& e : events)
        s << "\n  " << e.code << " " << e.action << " rule " << e.rule << " frame " << e.frame
          << " centre x " << e.centerX << " pictures " << e.pictures.size();
    return s.str();
}

// A run of the e2e scenario until its last frame, then SIGTERM.
class E2e : public ::testing::Test {
protected:
    void runScenario(Plugin plugin) {
        ASSERT_TRUE(m_run.layOut(kScenario, plugin)) << m_run.error();
        ASSERT_NO_FATAL_FAILURE(runLaidOut());
    }
    void runLaidOut() {
        ASSERT_TRUE(m_run.start()) << m_run.error();
        m_allFrames = m_run.waitForFrames(
            kFrames, 75);  // with the quiet wait and the stop: within CTest's 120 s
        // SIGTERM once the analysis has dealt with the last frame (its events and snapshots).
        if (m_allFrames) m_run.waitForQuiet(1000, 20);
        m_stopped = m_run.stop(10);
    }
    // The run and exit checks: every frame delivered, SIGTERM ends the program with status 0
    // within 10 s, and the platform got every frame, channel and block back.
    void expectCleanExit() {
        EXPECT_TRUE(m_allFrames) << "the video did not deliver its " << kFrames << " frames\n"
                                 << tail();
        EXPECT_TRUE(m_stopped) << "still running 10 s after SIGTERM";
        EXPECT_EQ(m_run.termSignal(), 0) << tail();
        EXPECT_EQ(m_run.exitStatus(), 0) << tail();
        Json::Value report = m_run.document("exit.json");
        ASSERT_TRUE(report.isObject()) << "no exit report\n" << tail();
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u);
        ASSERT_EQ(report["channels"].size(), 1u);
        const Json::Value& ch = report["channels"][0];
        EXPECT_EQ(ch["delivered"].asUInt(), kFrames);
        EXPECT_EQ(ch["delivered"].asUInt(), ch["released"].asUInt());
        EXPECT_EQ(ch["opens"].asUInt(), ch["closes"].asUInt());
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
    }
    // Where the walker's truth meets the rules, and which frames it is away.
    void readTruth() {
        m_crossing = kv::e2e::truthFirstFrameAtOrRightOf(m_run, kLineX);
        m_entry = kv::e2e::truthFirstFrameAtOrRightOf(m_run, kRegionX);
        ASSERT_GT(m_crossing, 0u);
        ASSERT_GT(m_entry, m_crossing);
        std::vector<uint32_t> away = kv::e2e::truthFramesWithoutObjects(m_run);
        ASSERT_FALSE(away.empty());
        m_lastAway = away.back();
        m_events = kv::e2e::seenEvents(m_run);
    }
    // The events of a rule type that begin something (an event's "Stop" closes the one it began).
    std::vector<SeenEvent> of(const std::string& code) const {
        std::vector<SeenEvent> out;
        for (const SeenEvent& e : m_events)
            if (e.code == code && e.action != "Stop") out.push_back(e);
        return out;
    }
    void expectNothingWhileAway() {
        for (const SeenEvent& e : m_events)
            EXPECT_GT(e.frame, m_lastAway) << "event while the walker is away:" << describe({e});
    }
    void expectDecodableSnapshots() {
        for (const SeenEvent& e : m_events) {
            if (e.action == "Stop") continue;
            EXPECT_FALSE(e.pictures.empty()) << "no snapshot:" << describe({e});
            for (const std::string& p : e.pictures) {
                int width = 0, height = 0;
                std::string why;
                EXPECT_TRUE(kv::e2e::decodeJpeg(m_run.outDir() + "/" + p, width, height, why))
                    << p << ": " << why;
            }
        }
    }
    std::string tail() const {
        std::string log = m_run.log();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    CameraRun m_run;
    bool m_allFrames = false, m_stopped = false;
    uint32_t m_crossing = 0, m_entry = 0, m_lastAway = 0;
    std::vector<SeenEvent> m_events;
};

// The program's side with the workflows' test plug-in in the IVS entry's place: it reports
// every bright box as an object and raises a line alert on the frame a centre crosses the line
// and a region alert on every frame a centre is inside.
TEST_F(E2e, programRoadWithTheTestPluginRaisesTheWalkersEventsAndStopsCleanly) {
    runScenario(Plugin::Test);
    expectCleanExit();
    ASSERT_NO_FATAL_FAILURE(readTruth());
    std::vector<SeenEvent> line = of("CrossLineDetection"), region = of("CrossRegionDetection");
    const std::string drops = kv::e2e::dropReport(m_run);
    ASSERT_EQ(line.size(), 1u) << describe(m_events) << "\ndropped on the way:" << drops;
    EXPECT_EQ(line[0].frame, m_crossing) << "dropped on the way:" << drops;
    EXPECT_GE(line[0].centerX, kLineX);  // the truth's direction: from the left to the right side
    ASSERT_FALSE(region.empty()) << describe(m_events) << "\ndropped on the way:" << drops;
    EXPECT_EQ(region.front().frame, m_entry) << "dropped on the way:" << drops;
    for (const SeenEvent& e : region) EXPECT_GE(e.centerX, kRegionX) << describe({e});
    expectNothingWhileAway();
    expectDecodableSnapshots();
    // The snapshot task manager is built at load time: its timer starts the foundation's timer
    // thread, whose thread manager writes the version line before the entry's banner.
    const std::string log = m_run.log();
    const size_t version = log.find("[*] Infra 3.0.0."), banner = log.find("Pack Environment");
    ASSERT_NE(version, std::string::npos);
    ASSERT_NE(banner, std::string::npos);
    EXPECT_LT(version, banner);
}

// A test ends its run itself, however slow the machine: the scenario's duration (here 1 ms, less
// than the program's start-up) is only a backstop then, which the platform never reaches first.
TEST_F(E2e, aScenarioDurationIsOnlyABackstopForTheTestsRun) {
    ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Test)) << m_run.error();
    Json::Value system = m_run.scenarioFile("system.json");
    system["durationMs"] = 1;
    ASSERT_TRUE(m_run.writeScenarioFile("system.json", system));
    ASSERT_TRUE(m_run.lengthenBackstop());
    ASSERT_NO_FATAL_FAILURE(runLaidOut());
    expectCleanExit();
}

// The IVS entry names a plug-in that is not there: the workflow's "ALG_DLOpen fail", the
// business is not started, the platform records why, and the run fails without a crash.
TEST_F(E2e, missingPluginFailsTheRunWithoutACrash) {
    runScenario(Plugin::Missing);
    EXPECT_TRUE(m_stopped);
    EXPECT_EQ(m_run.termSignal(), 0) << tail();
    EXPECT_EQ(m_run.exitStatus(), 1) << tail();
    const std::string log = m_run.log();
    EXPECT_NE(log.find("ALG_DLOpen fail"), std::string::npos) << tail();
    EXPECT_NE(log.find("stand-in platform: error: business Normal of channel 0 was not started"),
              std::string::npos);
    bool recorded = false;
    for (const Json::Value& l : m_run.lines("platform.jsonl"))
        recorded |= l["event"] == "businessFailed" &&
                    l["reason"].asString().find("not started") != std::string::npos;
    EXPECT_TRUE(recorded);
    EXPECT_EQ(m_run.document("exit.json")["failedBusinesses"].asUInt(), 1u);
}

// What the IVS plug-in still lacks for the detector road: the link objects it reports as weak
// placeholders and the algorithm handles it could not create ("" when it has the whole chain).
std::string missingChain(const std::string& log) {
    std::set<std::string> missing;
    const std::string weak = " is unimplemented";
    for (size_t at = log.find(weak); at != std::string::npos; at = log.find(weak, at + 1)) {
        size_t begin = log.rfind(' ', at - 1);
        if (begin != std::string::npos) missing.insert(log.substr(begin + 1, at - begin - 1));
    }
    for (const char* marker : {"create failed for cameraId", "Create alg handle failed"}) {
        size_t at = log.find(marker);
        if (at != std::string::npos) {
            size_t end = log.find('\n', at);
            missing.insert(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
    }
    std::string out;
    for (const std::string& m : missing) out += (out.empty() ? "" : ", ") + m;
    return out;
}

// The first error lines of the workflow and the plug-in's set-up layers when the business did not
// start on it (the detection libraries' own lines about optional settings are left out).
std::string setUpErrors(const std::string& log) {
    static const char* const kMarks[] = {
        "[libdsp][ERR]", "[ZVIVS_IDS] ERROR",       "[ZVIVS_SDK_CORE] ERROR",
        "ASSERT",        "AddressSanitizer",        "runtime error",
        "Error][",       "stand-in platform: error"};
    std::string out;
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line) && n < 6;) {
        if (line.find("only for test") != std::string::npos ||
            line.find("GraphParams.cpp") != std::string::npos ||
            line.find("AdlBind.cpp") != std::string::npos)
            continue;
        size_t at = std::string::npos;
        for (const char* m : kMarks) at = std::min(at, line.find(m));
        if (at == std::string::npos) continue;
        out += "\n    " + line.substr(at, 200);
        ++n;
    }
    return out;
}

// The detector road of the real plug-in (MD -> OD_IVS_CNN with the walker detector ->
// OD_CNN_MOV -> OT_IVS_CNN -> TBA): one tripwire event after the truth's crossing, on the far
// side, one region entry, nothing while the walker is away, a decodable snapshot per event, and
// a clean exit.
TEST_F(E2e, detectorRoadOfTheIvsPluginRaisesOneEventPerRuleAndStopsCleanly) {
    runScenario(Plugin::Ivs);
    const std::string log = m_run.log();
    const std::string missing = missingChain(log);
    ASSERT_TRUE(missing.empty()) << "the IVS plug-in's detector road is incomplete: " << missing;
    ASSERT_FALSE(m_run.businessFailed())
        << "the Normal business does not start on the IVS plug-in; first errors:"
        << setUpErrors(log);
    ASSERT_TRUE(m_allFrames) << "the program ended "
                             << (m_run.termSignal()
                                     ? "on signal " + std::to_string(m_run.termSignal())
                                     : "with status " + std::to_string(m_run.exitStatus()))
                             << " before the last frame; first errors:" << setUpErrors(log);
    expectCleanExit();
    ASSERT_NO_FATAL_FAILURE(readTruth());
    std::vector<SeenEvent> line = of("CrossLineDetection"), region = of("CrossRegionDetection");
    const std::string drops = kv::e2e::dropReport(m_run);
    ASSERT_EQ(line.size(), 1u) << describe(m_events) << "\ndropped on the way:" << drops;
    EXPECT_GE(line[0].frame, m_crossing);
    EXPECT_LE(line[0].frame, m_crossing + kWindow);
    EXPECT_GE(line[0].centerX, kLineX);
    ASSERT_EQ(region.size(), 1u) << describe(m_events) << "\ndropped on the way:" << drops;
    EXPECT_GE(region[0].frame, m_entry);
    EXPECT_LE(region[0].frame, m_entry + kWindow);
    EXPECT_GE(region[0].centerX, kRegionX);
    expectNothingWhileAway();
    expectDecodableSnapshots();
}

// The tripwire's trigger position reaches the plug-in's rule judgement: a short line below the
// walker's middle, which only the lower half of its box crosses. Drawn for the feet
// ("TriggerPosition" ["BottomCenter"]) it raises the walker's crossing once; without a trigger
// position the plug-in tests the box's centre, which passes above the line, and nothing comes.
class E2eTrigger : public E2e {
protected:
    // The walker's box spans 150..210 of the picture's 360 rows: its centre at 4096 of the grid,
    // its bottom at 4778. The line runs from below the centre to the picture's foot.
    static constexpr int kLineTop = 4450;
    void runWithTrigger(const Json::Value& triggerPosition) {
        ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Ivs)) << m_run.error();
        Json::Value platform = m_run.scenarioFile("platform.json");
        Json::Value& rules = platform["businesses"][0]["config"]["Rule"];
        ASSERT_TRUE(rules.isArray());
        Json::Value line = rules[0];
        ASSERT_EQ(line["Type"].asString(), "CrossLineDetection");
        Json::Value& cfg = line["Config"];
        cfg["DetectLine"][0][1] = kLineTop;
        cfg["DetectLine"][1][1] = 8191;
        cfg.removeMember("TriggerPosition");
        if (!triggerPosition.isNull()) cfg["TriggerPosition"] = triggerPosition;
        rules = Json::Value(Json::arrayValue);
        rules.append(line);
        ASSERT_TRUE(m_run.writeScenarioFile("platform.json", platform));
        ASSERT_NO_FATAL_FAILURE(runLaidOut());
        ASSERT_FALSE(m_run.businessFailed()) << setUpErrors(m_run.log());
        expectCleanExit();
        ASSERT_NO_FATAL_FAILURE(readTruth());
    }
};

TEST_F(E2eTrigger, aLineDrawnForTheFeetIsCrossedByTheBottomCentre) {
    Json::Value feet(Json::arrayValue);
    feet.append("BottomCenter");
    runWithTrigger(feet);
    std::vector<SeenEvent> line = of("CrossLineDetection");
    ASSERT_EQ(line.size(), 1u) << describe(m_events)
                               << "\ndropped on the way:" << kv::e2e::dropReport(m_run);
    EXPECT_GE(line[0].frame, m_crossing);
    EXPECT_LE(line[0].frame, m_crossing + kWindow);
    EXPECT_GE(line[0].centerX, kLineX);
    EXPECT_LT(line[0].centerY, kLineTop) << "the box's middle passes above the line";
}

TEST_F(E2eTrigger, withoutATriggerPositionTheBoxsMiddlePassesAboveTheLine) {
    runWithTrigger(Json::Value());
    EXPECT_TRUE(of("CrossLineDetection").empty()) << describe(m_events);
}

// The analysis takes a scene's modules of the Normal class only: a module that says "Type"
// "Normal" hands its "Sensitivity" to the plug-in's detection, one without "Type" is left out
// whole, so the plug-in never hears of its settings.
TEST(E2eModule, onlyAModuleOfTheNormalClassReachesThePlugin) {
    const struct {
        bool typed;
        bool reaches;
    } kCases[] = {{true, true}, {false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed ? "module with \"Type\": \"Normal\"" : "module without \"Type\"");
        CameraRun run;
        ASSERT_TRUE(run.layOut(kScenario, Plugin::Ivs)) << run.error();
        Json::Value platform = run.scenarioFile("platform.json");
        Json::Value& module = platform["businesses"][0]["config"]["Module"][0];
        ASSERT_TRUE(module.isObject());
        module.removeMember("Type");
        if (c.typed) module["Type"] = "Normal";
        module["Sensitivity"] = 3;
        ASSERT_TRUE(run.writeScenarioFile("platform.json", platform));
        ASSERT_TRUE(run.start()) << run.error();
        // The configuration goes to the plug-in before its first frame is analysed.
        const bool frames = run.waitForFrames(20, 75);
        EXPECT_TRUE(run.stop(10));
        const std::string log = run.log();
        const std::string tail = log.size() > 3000 ? log.substr(log.size() - 3000) : log;
        ASSERT_TRUE(frames) << tail;
        EXPECT_FALSE(run.businessFailed());
        EXPECT_EQ(log.find("UpdateAlgSensitivity") != std::string::npos, c.reaches)
            << "the plug-in's sensitivity update " << (c.reaches ? "missing" : "present")
            << " in the log";
    }
}

// What the camera sent, as it sent it: an alarm with a snapshot document and a notification is
// one event, the same alarm's second snapshot adds its picture, and an alarm notified twice (with
// or without a snapshot) is two events, so that a doubled alarm fails the scenario's counts.
TEST(E2eSeenEvents, eachNotificationCountsAsTheCameraSentIt) {
    auto event = [](const char* rule, int object, int frame) {
        Json::Value e;
        e["Code"] = "CrossLineDetection";
        e["Action"] = "Start";
        e["Data"]["Name"] = rule;
        e["Data"]["FrameSequence"] = frame;
        e["Data"]["Object"]["ObjectID"] = object;
        return e;
    };
    auto snapshot = [&](const char* rule, int object, int frame, const char* picture) {
        Json::Value line;
        line["pictures"].append(picture);
        Json::Value info;
        info["Channel"] = 0;
        info["Event"]["Events"].append(event(rule, object, frame));
        line["doc"][0]["NormalInfo"].append(info);
        return line;
    };
    auto notification = [&](const char* rule, int object, int frame) {
        Json::Value line;
        line["channel"] = 0;
        line["doc"]["Event"].append(event(rule, object, frame));
        return line;
    };
    const struct {
        const char* name;
        std::vector<Json::Value> snapshots, notifications;
        size_t events;
        size_t firstPictures;
    } kCases[] = {
        {"snapshot and notification of one alarm",
         {snapshot("a", 1, 10, "s1.jpg")},
         {notification("a", 1, 10)},
         1,
         1},
        {"two snapshots of one alarm",
         {snapshot("a", 1, 10, "s1.jpg"), snapshot("a", 1, 10, "s2.jpg")},
         {notification("a", 1, 10)},
         1,
         2},
        {"an alarm with a snapshot notified twice",
         {snapshot("a", 1, 10, "s1.jpg")},
         {notification("a", 1, 10), notification("a", 1, 10)},
         2,
         1},
        {"an alarm without a snapshot notified twice",
         {},
         {notification("a", 1, 10), notification("a", 1, 10)},
         2,
         0},
        {"two alarms of one frame", {}, {notification("a", 1, 10), notification("a", 2, 10)}, 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CameraRun run;
        ASSERT_FALSE(run.root().empty());
        std::filesystem::create_directories(run.outDir());
        for (const auto& file : {std::make_pair("snapshots.jsonl", &c.snapshots),
                                 std::make_pair("events.jsonl", &c.notifications)}) {
            std::ofstream out(run.outDir() + "/" + file.first);
            Json::StreamWriterBuilder compact;
            compact["indentation"] = "";
            for (const Json::Value& line : *file.second)
                out << Json::writeString(compact, line) << "\n";
        }
        const std::vector<SeenEvent> seen = kv::e2e::seenEvents(run);
        ASSERT_EQ(seen.size(), c.events) << describe(seen);
        EXPECT_EQ(seen[0].pictures.size(), c.firstPictures) << describe(seen);
    }
}

}  // namespace
