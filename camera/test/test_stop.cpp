// Stopping and reconfiguring a running analysis on the real IVS plug-in, end to end: the e2e
// scenario (scenarios/e2e: 300 unpaced frames, a walker away for 49 frames that then crosses the
// tripwire and enters the intrusion region) in a fresh root, with requests over the platform's
// request socket while frames are in flight. Each request is answered, and SIGTERM ends the run
// with status 0 and nothing left out.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;

const std::string kScenario = std::string(KV_SOURCE_DIR) + "/scenarios/e2e";

size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.empty() ? 0 : 1;
    return n;
}

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
}

// Sends one request line over "<scenario>/rpc.sock" without waiting for the answer; the
// connection (-1 when it could not be made), its answer to be read within the time-out.
int send(const CameraRun& run, const std::string& line, int timeoutSeconds) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    timeval tv{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s",
                  (run.root() + "/scenario/rpc.sock").c_str());
    const std::string out = line + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The answer on a connection (closed then), null when none came within its time-out.
Json::Value answerOn(int fd) {
    std::string answer;
    char buf[4096];
    for (ssize_t n;
         answer.find('\n') == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0;)
        answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::istringstream in(answer);
    std::string errors;
    if (answer.empty() || !Json::parseFromStream(builder, in, &doc, &errors)) return Json::Value();
    return doc;
}

// One request line; the answer, null when none came within the time-out.
Json::Value request(const CameraRun& run, const std::string& line, int timeoutSeconds) {
    int fd = send(run, line, timeoutSeconds);
    return fd < 0 ? Json::Value() : answerOn(fd);
}

const char* const kTrackObject =
    R"({"service":"devIntelliTracker","method":"trackObject","channel":0,)"
    R"("params":{"object":{"BoundingBox":[2000,2000,4000,4000]}}})";

// The platform's business configuration change with the tripwire renamed "moved" and moved to
// the middle; empty when the scenario has no tripwire first.
std::string movedTripwire() {
    Json::Value config =
        kv::e2e::readJsonFile(kScenario + "/platform.json")["businesses"][0]["config"];
    Json::Value& line = config["Rule"][0];
    if (line["Type"].asString() != "CrossLineDetection") return std::string();
    line["Name"] = "moved";
    line["Config"]["DetectLine"][0][0] = 4096;
    line["Config"]["DetectLine"][1][0] = 4096;
    Json::Value req;
    req["service"] = "platform";
    req["method"] = "updateConfig";
    req["params"]["channel"] = 0;
    req["params"]["sceneType"] = "Normal";
    req["params"]["config"] = config;
    return compact(req);
}

Json::Value parseText(const std::string& text) {
    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    return Json::parseFromStream(builder, in, &doc, &errors) ? doc : Json::Value();
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class StopMidRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Ivs)) << m_run.error();
        Json::Value video = kv::e2e::readJsonFile(kScenario + "/video.json");
        ASSERT_TRUE(video["channels"].isArray());
        // Endless: however fast the machine, every request and SIGTERM comes while frames flow.
        video["channels"][0]["frames"] = 0;
        ASSERT_TRUE(m_run.writeScenarioFile("video.json", video));
        ASSERT_TRUE(m_run.start()) << m_run.error();
    }
    // Frames the analysis has dealt with (one real-time document each).
    size_t analysed() const { return lineCount(m_run.outDir() + "/realtime.jsonl"); }
    // SIGTERM ends the program within 10 s with status 0; the platform got every frame, channel
    // and block back and no business failed.
    void expectCleanStop() {
        EXPECT_TRUE(m_run.stop(10)) << "still running 10 s after SIGTERM\n" << tail();
        EXPECT_EQ(m_run.termSignal(), 0) << tail();
        EXPECT_EQ(m_run.exitStatus(), 0) << tail();
        Json::Value report = m_run.document("exit.json");
        ASSERT_TRUE(report.isObject()) << "no exit report\n" << tail();
        EXPECT_TRUE(report["clean"].asBool()) << compact(report);
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u);
        ASSERT_EQ(report["channels"].size(), 1u);
        const Json::Value& ch = report["channels"][0];
        EXPECT_EQ(ch["delivered"].asUInt(), ch["released"].asUInt());
        EXPECT_EQ(ch["opens"].asUInt(), ch["closes"].asUInt());
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
        m_delivered = ch["delivered"].asUInt();
        RecordProperty("stopSeconds", std::to_string(m_run.stopSeconds()));
    }
    std::string tail() const {
        std::string log = m_run.log();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    CameraRun m_run;
    uint32_t m_delivered = 0;
};

// A PTZ track asked for after the walker's first event: the business stops the analysis (the
// plug-in is disabled with frames in flight and held for snapshots) and answers.
TEST_F(StopMidRun, trackObjectIsAnsweredAndTheRunStopsCleanly) {
    ASSERT_TRUE(m_run.waitForFrames(120, 75)) << "the video did not deliver 120 frames\n" << tail();
    Json::Value answer = request(m_run, kTrackObject, 30);
    EXPECT_TRUE(answer["result"].asBool()) << "trackObject: " << compact(answer) << "\n" << tail();
    bool stoppedRules = false;
    for (const Json::Value& l : m_run.lines("platform.jsonl"))
        stoppedRules |= l["event"] == "stopRuleFrame";
    EXPECT_TRUE(stoppedRules) << "the track did not stop the rule frames";
    ASSERT_NO_FATAL_FAILURE(expectCleanStop());
}

// The rules changed while the analysis runs: the business stops the analysis (the plug-in is
// disabled with frames in flight), gives the plug-in the new rules and starts it again; the
// analysis goes on with them, and SIGTERM while it runs stops the run cleanly.
TEST_F(StopMidRun, aRuleChangeIsAppliedAndTheRunStopsCleanly) {
    ASSERT_TRUE(m_run.waitForFrames(10, 75)) << "the video did not deliver 10 frames\n" << tail();
    const std::string change = movedTripwire();
    ASSERT_FALSE(change.empty());
    Json::Value answer = request(m_run, change, 30);
    EXPECT_TRUE(answer["result"].asBool()) << "updateConfig: " << compact(answer) << "\n" << tail();
    const size_t before = analysed();
    // The new rules went to the analysis, and it analyses again.
    bool reported = false;
    for (const Json::Value& l : m_run.lines("platform.jsonl"))
        if (l["event"] == "reportRules" && l["doc"].isArray() && !l["doc"].empty())
            reported |=
                l["doc"][0]["Name"] == "moved" && l["doc"][0]["Config"]["DetectLine"][0][0] == 4096;
    EXPECT_TRUE(reported) << "the moved tripwire was not reported";
    bool goesOn = false;
    for (int i = 0; i < 1200 && !goesOn && !m_run.exited(); ++i) {
        goesOn = analysed() >= before + 50;
        if (!goesOn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(goesOn) << "the analysis did not go on after the change (" << analysed()
                        << " frames)\n"
                        << tail();
    ASSERT_NO_FATAL_FAILURE(expectCleanStop());
}

// The rule names of the last rules the business reported to the platform.
std::vector<std::string> lastReportedRules(const CameraRun& run) {
    std::vector<std::string> names;
    for (const Json::Value& l : run.lines("platform.jsonl"))
        if (l["event"] == "reportRules") {
            names.clear();
            for (const Json::Value& rule : l["doc"]) names.push_back(rule["Name"].asString());
        }
    return names;
}

// A configuration change with a tripwire value the rule cannot take is answered false, with the
// refusal that names the rule, the member and the value; the tripwire is left out and the
// intrusion rule goes on being analysed. A module value the scene cannot take is answered false
// too, and refuses the whole change. A change the business takes is answered true and analysed
// with both rules, and the run then stops clean: what was refused before is no longer in effect.
TEST_F(StopMidRun, aRefusedRuleChangeAnswersFalseWithWhy) {
    ASSERT_TRUE(m_run.waitForFrames(30, 75)) << "the video did not deliver 30 frames\n" << tail();
    const std::string change = movedTripwire();
    ASSERT_FALSE(change.empty());
    const Json::Value parsedChange = parseText(change);
    const char* const ruleOut = ": the rule is refused and left out of the analysis";
    struct Case {
        std::function<void(Json::Value& config)> set;  // on the business's configuration
        std::string why;
        bool ruleOwn;  // the tripwire's own value: the intrusion rule goes on
    } cases[] = {
        {[](Json::Value& c) {
             c["Rule"][0]["Config"]["DetectLine"][0] = parseText(R"(["NaN", "Infinity"])");
         },
         std::string(R"(rule "moved" (CrossLineDetection): DetectLine[0] is ["NaN","Infinity"], )"
                     R"(not a point [x, y] of the 0..8191 grid)") +
             ruleOut,
         true},
        {[](Json::Value& c) {
             c["Rule"][0]["Config"]["DetectLine"][1] = parseText("[1e308, -1e308]");
         },
         std::string("rule \"moved\" (CrossLineDetection): DetectLine[1] is [1e+308,-1e+308], "
                     "not a point [x, y] of the 0..8191 grid") +
             ruleOut,
         true},
        {[](Json::Value& c) { c["Rule"][0]["Config"]["DetectLine"] = "across the door"; },
         std::string(R"(rule "moved" (CrossLineDetection): DetectLine is "across the door", not )"
                     R"(a list of points [[x, y], ...] of the 0..8191 grid)") +
             ruleOut,
         true},
        {[](Json::Value& c) { c["Rule"][0]["Config"]["DetectLine"] = parseText("[[4096, 500]]"); },
         std::string("rule \"moved\" (CrossLineDetection): DetectLine is [[4096,500]], not a "
                     "line of at least 2 points [x, y] of the 0..8191 grid") +
             ruleOut,
         true},
        {[](Json::Value& c) { c["Rule"][0]["Config"]["Direction"] = "Bothh"; },
         std::string(R"(rule "moved" (CrossLineDetection): Direction is "Bothh", not one of )"
                     R"(LeftToRight, RightToLeft or Both)") +
             ruleOut,
         true},
        {[](Json::Value& c) {
             Json::Value module;
             module["ObjectType"] = "Human";
             module["Sensitivity"] = "NaN";
             c["Module"] = Json::Value(Json::arrayValue);
             c["Module"].append(module);
         },
         R"(Module[0] (Human): Sensitivity is "NaN", not an integer from 0 to 255: the )"
         R"(configuration is refused)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Json::Value req = parsedChange;
        c.set(req["params"]["config"]);
        const size_t before = analysed();
        Json::Value answer = request(m_run, compact(req), 30);
        EXPECT_FALSE(answer["result"].asBool()) << compact(answer);
        EXPECT_FALSE(answer["reply"]["updated"].asBool()) << compact(answer);
        EXPECT_NE(answer["reply"]["refused"].asString().find(c.why), std::string::npos)
            << compact(answer);
        EXPECT_NE(answer["reason"].asString().find(c.why), std::string::npos) << compact(answer);
        if (!c.ruleOwn) continue;
        EXPECT_EQ(lastReportedRules(m_run), std::vector<std::string>{"intrusion"});
        bool goesOn = false;
        for (int i = 0; i < 1200 && !goesOn && !m_run.exited(); ++i) {
            goesOn = analysed() >= before + 50;
            if (!goesOn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(goesOn) << "the intrusion rule was not analysed after the refused change\n"
                            << tail();
    }
    Json::Value answer = request(m_run, change, 30);
    EXPECT_TRUE(answer["result"].asBool()) << "updateConfig: " << compact(answer) << "\n" << tail();
    EXPECT_TRUE(answer["reply"]["updated"].asBool()) << compact(answer);
    EXPECT_EQ(lastReportedRules(m_run), (std::vector<std::string>{"moved", "intrusion"}));
    const size_t before = analysed();
    bool goesOn = false;
    for (int i = 0; i < 1200 && !goesOn && !m_run.exited(); ++i) {
        goesOn = analysed() >= before + 50;
        if (!goesOn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(goesOn) << "the analysis did not go on after the change taken\n" << tail();
    ASSERT_NO_FATAL_FAILURE(expectCleanStop());
}

// A rule change left refused when the run ends: the business runs without that rule, so the run is
// not clean. SIGTERM ends it with status 1 and a report that lists the refusal, though no business
// failed and the platform got everything back.
TEST_F(StopMidRun, aRuleChangeLeftRefusedMakesTheRunNotClean) {
    ASSERT_TRUE(m_run.waitForFrames(10, 75)) << "the video did not deliver 10 frames\n" << tail();
    Json::Value req = parseText(movedTripwire());
    req["params"]["config"]["Rule"][0]["Config"]["DetectLine"] = parseText("[[4096, 500]]");
    Json::Value answer = request(m_run, compact(req), 30);
    EXPECT_FALSE(answer["result"].asBool()) << compact(answer);
    EXPECT_TRUE(m_run.stop(10)) << "still running 10 s after SIGTERM\n" << tail();
    EXPECT_EQ(m_run.termSignal(), 0) << tail();
    EXPECT_EQ(m_run.exitStatus(), 1) << tail();
    Json::Value report = m_run.document("exit.json");
    ASSERT_TRUE(report.isObject()) << "no exit report\n" << tail();
    EXPECT_FALSE(report["clean"].asBool()) << compact(report);
    EXPECT_EQ(report["status"].asInt(), 1) << compact(report);
    EXPECT_EQ(report["failedBusinesses"].asUInt(), 0u);
    ASSERT_EQ(report["refusals"].size(), 1u) << compact(report);
    EXPECT_EQ(report["refusals"][0].asString(),
              "channel 0 rule \"moved\" (CrossLineDetection): DetectLine is [[4096,500]], not a "
              "line of at least 2 points [x, y] of the 0..8191 grid: the rule is refused and left "
              "out of the analysis");
    EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
    EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
}

// SIGTERM while the analysis is busy with what the platform asked for: the run ends within 10 s
// with status 0 and nothing left out, whether the requests were answered or not.
enum class Busy { Frames, RuleChange, Track, RuleChangeAndTrack };

class TermWhileBusy : public StopMidRun, public ::testing::WithParamInterface<Busy> {};

TEST_P(TermWhileBusy, endsTheRunWithinTenSecondsCleanly) {
    ASSERT_TRUE(m_run.waitForFrames(60, 75)) << "the video did not deliver 60 frames\n" << tail();
    std::vector<std::string> lines;
    if (GetParam() == Busy::RuleChange || GetParam() == Busy::RuleChangeAndTrack)
        lines.push_back(movedTripwire());
    if (GetParam() == Busy::Track || GetParam() == Busy::RuleChangeAndTrack)
        lines.push_back(kTrackObject);
    // The business stops its analysis for each request: SIGTERM comes once the first has begun.
    const std::string marker = "VideoAnalyser stopAnalyse Enter";
    const size_t stopsBefore = occurrences(m_run.log(), marker);
    std::vector<int> open;
    for (const std::string& line : lines) {
        int fd = send(m_run, line, 1);
        EXPECT_GE(fd, 0) << line;
        if (fd >= 0) open.push_back(fd);
    }
    bool begun = lines.empty();
    for (int i = 0; i < 600 && !begun && !m_run.exited(); ++i) {
        begun = occurrences(m_run.log(), marker) > stopsBefore;
        if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(begun) << "no request reached the analysis\n" << tail();
    ASSERT_NO_FATAL_FAILURE(expectCleanStop());
    for (int fd : open) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Stop, TermWhileBusy,
                         ::testing::Values(Busy::Frames, Busy::RuleChange, Busy::Track,
                                           Busy::RuleChangeAndTrack),
                         [](const ::testing::TestParamInfo<Busy>& info) {
                             switch (info.param) {
                                 case Busy::Frames:
                                     return std::string("frames");
                                 case Busy::RuleChange:
                                     return std::string("ruleChange");
                                 case Busy::Track:
                                     return std::string("track");
                                 default:
                                     return std::string("ruleChangeAndTrack");
                             }
                         });

// A slow reconfiguration is not a stuck one: the test plug-in in the IVS entry holds every frame
// it is given and, disabled, hands them back one every 550 ms, so the rule change's disable takes
// seconds, past the 4 s the platform's stop gives a request that shows no progress, while frames
// keep coming back. SIGTERM as the disable begins: the platform waits for the change as long as it
// makes progress, the change is answered, and the run stops in order (status 0).
// What the change does after the disable (starting the analysis again) takes what the machine
// gives it: the watchdog's budget is raised so that the platform's longest wait (3 s short of it)
// leaves it room on a busy machine, while the wait for a request without progress stays 4 s.
TEST(StopSlow, aReconfigurationThatMakesProgressIsWaitedFor) {
    const int kHandBackMs = 550;
    const int kStopBudgetS = 40;
    CameraRun run;
    ASSERT_TRUE(run.layOut(kScenario, Plugin::Test)) << run.error();
    Json::Value video = kv::e2e::readJsonFile(kScenario + "/video.json");
    video["channels"][0]["frames"] = 0;
    ASSERT_TRUE(run.writeScenarioFile("video.json", video));
    Json::Value system = kv::e2e::readJsonFile(kScenario + "/system.json");
    system["stopBudgetMs"] = kStopBudgetS * 1000;
    ASSERT_TRUE(run.writeScenarioFile("system.json", system));
    std::ofstream(run.root() + "/app/alg/testCfg.json")
        << R"({"hold": {"max": 100000, "idleMs": )" << kHandBackMs
        << R"(}, "disable": {"drainMs": 20000}})"
        << "\n";
    ASSERT_TRUE(run.start()) << run.error();
    auto tail = [&run] {
        std::string log = run.log();
        return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
    };
    ASSERT_TRUE(run.waitForFrames(10, 75)) << "the video did not deliver 10 frames\n" << tail();
    const std::string change = movedTripwire();
    ASSERT_FALSE(change.empty());
    const std::string marker = "the disable waits for ";
    const size_t before = occurrences(run.log(), marker);
    const int fd = send(run, change, 30);
    ASSERT_GE(fd, 0);
    bool disabling = false;
    for (int i = 0; i < 1200 && !disabling && !run.exited(); ++i) {
        disabling = occurrences(run.log(), marker) > before;
        if (!disabling) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(disabling) << "the rule change did not reach the plug-in's disable\n" << tail();
    const std::string log = run.log();
    const size_t at = log.find(marker, log.rfind(marker));
    // Handed back one by one, the frames keep the disable going past the stop's 4 s wait for a
    // request that shows no progress.
    ASSERT_GE(std::atoi(log.c_str() + at + marker.size()) * kHandBackMs, 4300)
        << log.substr(at, 80);
    EXPECT_TRUE(run.stop(kStopBudgetS + 5)) << "still running after the watchdog's budget\n"
                                            << tail();
    RecordProperty("stopSeconds", std::to_string(run.stopSeconds()));
    const Json::Value answer = answerOn(fd);
    EXPECT_TRUE(answer["result"].asBool()) << "updateConfig: " << compact(answer) << "\n" << tail();
    EXPECT_EQ(run.termSignal(), 0) << tail();
    EXPECT_EQ(run.exitStatus(), 0) << tail();
    Json::Value report = run.document("exit.json");
    ASSERT_TRUE(report.isObject()) << "no exit report\n" << tail();
    EXPECT_EQ(report["status"].asInt(), 0) << compact(report);
    EXPECT_FALSE(report.isMember("callsNotEnded")) << compact(report);
    ASSERT_EQ(report["channels"].size(), 1u);
    EXPECT_EQ(report["channels"][0]["delivered"], report["channels"][0]["released"]);
}

// A plug-in call that never returns: the test plug-in in the IVS entry parks a disable for good,
// so the stop of the analysis that a rule change (or a PTZ track, or the platform's stop of the
// business itself) begins with never gets its answer, or the start never finishes the scene (or
// the clean-up never finishes deleting it).
// SIGTERM still ends the program within 10 s: the platform stops it beside the request (or the
// business stop) that has not returned, the program's stop gives up on the stuck call with a
// line that names it and leaves that analysis parked instead of freeing what the stuck thread
// uses. The exit report is not clean and names what had not returned; the status is 2, the
// application did not stop in order, as a camera reports a hung application.
struct Stuck {
    const char* name;
    const char* hang;      // the plug-in call that never returns
    int returnsBefore;     // calls of it that return first (the start has one disable)
    const char* request;   // sent once frames flow: "ruleChange", "track" or none
    const char* command;   // the node command the stop gives up on
    bool parks;            // an analysis was handed over: it is left parked, not freed
    int status;            // the exit status the platform gives
    const char* notEnded;  // the exit report's member that names what had not returned
    const char* named;     // what it names
};

void PrintTo(const Stuck& c, std::ostream* os) {
    *os << c.name;
}

// The platform stops beside what has not returned, with exit status 2.
const Stuck kStuck[] = {
    {"ruleChange", "SetEnable/0", 1, "ruleChange", "IVEN", true, 2, "callsNotEnded",
     "platform.updateConfig"},
    {"track", "SetEnable/0", 1, "track", "IVEN", true, 2, "callsNotEnded",
     "devIntelliTracker.trackObject"},
    // The platform's own stop of the business.
    {"stop", "SetEnable/0", 1, nullptr, "IVEN", true, 2, "stopsNotEnded", "Normal of channel 0"},
    // The business's start, in the scene's creation: no analysis was handed over yet.
    {"start", "SetEnable/0", 0, nullptr, "ICRT", false, 2, "callsNotEnded",
     "start of business Normal of channel 0"},
    // The analysis's deletion in the program's own clean-up (the plug-in's handle destroyed): the
    // platform saw every call return, so the status is 0, but what the analysis held is not back.
    {"destroy", "Destroy", 0, nullptr, "IDLT", false, 0, nullptr, nullptr},
};

class StopStuck : public ::testing::TestWithParam<Stuck> {};

TEST_P(StopStuck, aPluginCallThatNeverReturnsDoesNotKeepTheProgramAlive) {
    const Stuck& c = GetParam();
    CameraRun run;
    ASSERT_TRUE(run.layOut(kScenario, Plugin::Test)) << run.error();
    Json::Value video = kv::e2e::readJsonFile(kScenario + "/video.json");
    video["channels"][0]["frames"] = 0;
    ASSERT_TRUE(run.writeScenarioFile("video.json", video));
    std::ofstream(run.root() + "/app/alg/testCfg.json")
        << R"({"hang": {")" << c.hang << R"(": )" << c.returnsBefore << "}}\n";
    ASSERT_TRUE(run.start()) << run.error();
    auto tail = [&run] {
        std::string log = run.log();
        return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
    };
    const bool started = c.returnsBefore > 0 || std::string(c.hang) != "SetEnable/0";
    if (started) {
        ASSERT_TRUE(run.waitForFrames(10, 75)) << "the video did not deliver 10 frames\n" << tail();
    }
    int fd = -1;
    if (c.request != nullptr) {
        const std::string line =
            std::string(c.request) == "ruleChange" ? movedTripwire() : std::string(kTrackObject);
        ASSERT_FALSE(line.empty());
        fd = send(run, line, 1);
        ASSERT_GE(fd, 0);
    }
    // Without a request the disable comes with the stop itself.
    const std::string hang = std::string(c.hang) + " does not return";
    bool hanging = c.request == nullptr && started;
    for (int i = 0; i < 1200 && !hanging && !run.exited(); ++i) {
        hanging = run.log().find(hang) != std::string::npos;
        if (!hanging) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(hanging) << "the plug-in's " << c.hang << " was not reached\n" << tail();
    EXPECT_TRUE(run.stop(10)) << "still running 10 s after SIGTERM\n" << tail();
    RecordProperty("stopSeconds", std::to_string(run.stopSeconds()));
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(run.termSignal(), 0) << tail();
    EXPECT_EQ(run.exitStatus(), c.status) << tail();
    const std::string log = run.log();
    EXPECT_NE(log.find(std::string("did not return from command ") + c.command), std::string::npos)
        << tail();
    EXPECT_EQ(log.find("left parked at the stop") != std::string::npos, c.parks) << tail();
    Json::Value report = run.document("exit.json");
    ASSERT_TRUE(report.isObject()) << "no exit report\n" << tail();
    EXPECT_FALSE(report["clean"].asBool()) << compact(report);
    EXPECT_EQ(report["status"].asInt(), c.status);
    if (c.notEnded == nullptr) return;
    const std::string member = c.notEnded;
    const Json::Value& named = report[member];
    EXPECT_EQ(member == "stopsNotEnded" ? named.asString() : named[0].asString(), c.named)
        << compact(report);
    const std::string returned = member == "stopsNotEnded" ? "stopsReturned" : "callsReturned";
    EXPECT_TRUE(report[returned].asBool()) << "the program's stop made it give up";
}

INSTANTIATE_TEST_SUITE_P(Stop, StopStuck, ::testing::ValuesIn(kStuck),
                         [](const ::testing::TestParamInfo<Stuck>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
