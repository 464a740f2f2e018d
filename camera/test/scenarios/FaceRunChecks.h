// What the runs of the scenarios with a feature library (faces, work suits) are checked for beyond
// the scene's truth: the checks of every scenario (expectRunChecks), except that the feature-
// extraction service keeps its one picture buffer (a platform memory block) until the program
// ends, as that service lives until then and nothing stops the analysis core before the platform
// writes its exit report.
#pragma once

#include <cstdlib>

#include "camera/test/ScenarioRequest.h"
#include "camera/test/ScenarioRun.h"

namespace kv::e2e {

// Status 0 without a signal, every frame delivered and back, the video opened and closed once,
// no business failed, no media block left and no memory block but the extraction's picture.
inline ::testing::AssertionResult faceExit(const ScenarioRun& s, uint32_t frames) {
    const CameraRun& run = s.run();
    if (!s.allFrames())
        return ::testing::AssertionFailure()
               << "the video did not deliver its " << frames << " frames\n"
               << s.tail();
    if (!s.stopped()) return ::testing::AssertionFailure() << "still running 10 s after SIGTERM";
    if (run.termSignal() != 0 || run.exitStatus() != 0)
        return ::testing::AssertionFailure()
               << "signal " << run.termSignal() << ", status " << run.exitStatus() << "\n"
               << s.tail();
    const Json::Value report = run.document("exit.json");
    if (!report.isObject() || !report["channels"].isArray())
        return ::testing::AssertionFailure() << "no exit report\n" << s.tail();
    if (report["failedBusinesses"].asUInt() != 0 || report["socLiveBlocks"].asUInt() != 0 ||
        report["liveMemBlocks"].asUInt() != 1)
        return ::testing::AssertionFailure() << "exit report " << report.toStyledString();
    for (const Json::Value& ch : report["channels"])
        if (ch["delivered"].asUInt() != frames || ch["released"].asUInt() != frames ||
            ch["opens"].asUInt() != 1 || ch["closes"].asUInt() != 1)
            return ::testing::AssertionFailure() << "exit report " << report.toStyledString();
    return ::testing::AssertionSuccess();
}

inline void expectFaceRunChecks(const ScenarioRun& s, uint32_t frames) {
    EXPECT_TRUE(faceExit(s, frames));
    EXPECT_TRUE(snapshotsDecode(s));
    EXPECT_TRUE(dataFramesWellFormed(s));
}

// One request to a library's service and the relay's answer (null when none came).
inline Json::Value libraryRequest(const ScenarioRun& s, const std::string& service,
                                  const std::string& method, const Json::Value& params) {
    Json::Value answer;
    std::string error;
    if (!scenarioRequest(s, service, method, params, answer, error)) return Json::Value();
    return answer;
}

// The answers of the platform's set-up requests ("startRequest" lines of platform.jsonl).
inline std::vector<Json::Value> setUpAnswers(const ScenarioRun& s) {
    std::vector<Json::Value> answers;
    for (const Json::Value& line : s.run().lines("platform.jsonl"))
        if (line["event"].asString() == "startRequest") answers.push_back(line);
    return answers;
}

// The truth object (its index in video.json) whose box holds the centre of a box (0..8191 grid)
// in a frame; -1 for none.
inline int truthObjectAt(const ScenarioRun& s, uint32_t frame, const Json::Value& box) {
    const int cx = (box[0].asInt() + box[2].asInt()) / 2,
              cy = (box[1].asInt() + box[3].asInt()) / 2;
    for (const Json::Value& line : s.truth(0)) {
        if (line["seq"].asUInt() != frame) continue;
        for (const Json::Value& o : line["objects"]) {
            const Json::Value& g = o["grid"];
            if (cx >= g[0].asInt() && cx <= g[2].asInt() && cy >= g[1].asInt() &&
                cy <= g[3].asInt())
                return o["index"].asInt();
        }
    }
    return -1;
}

// Whether the centre of a face box (0..8191 grid) lies inside one of the truth boxes of its
// frame (the detected face is the bright box, its reported box widened around it).
inline bool centreOnTruth(const ScenarioRun& s, uint32_t frame, const Json::Value& box) {
    return truthObjectAt(s, frame, box) >= 0;
}

}  // namespace kv::e2e
