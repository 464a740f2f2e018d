// The shared way of the scenarios' end-to-end tests: one scenario of scenarios/ played on the real
// program, exactly as scripts/demo lays it out (camera/RootLayout.h), but unpaced and short, then
// what it left checked against the scene's truth.
//
//   TEST(Scenario, boxPerimeter) {
//       kv::e2e::ScenarioRun s("box-perimeter");
//       ASSERT_TRUE(s.play(300)) << s.tail();          // 300 frames per channel, then SIGTERM
//       kv::e2e::expectRunChecks(s, 300);  // status 0, every frame and block back, snapshots at
//                                          // the channel's "Encode" size, data frames closed
//       ... kv::e2e::seenEvents(s.run()) against s.truth(0) or the line's database rows ...
//   }
//
// A scenario test is one TEST in camera/test/scenarios/test_<name>.cpp, listed in
// camera/CMakeLists.txt; each is its own CTest, so CTest runs the scenarios side by side.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camera/test/CameraRun.h"

namespace kv::e2e {

class ScenarioRun {
public:
    // scenarios/<name> of the source tree.
    explicit ScenarioRun(std::string name);

    // Lays the scenario out with its own plug-ins (the camera image's IVS entry unless the
    // scenario's camera/ files name others), turns its video unpaced, ends every channel after
    // `frames` frames and makes its duration a backstop that never comes before the test's own
    // end (CameraRun::lengthenBackstop); starts Kestravo, waits until every channel has delivered
    // them and the analysis has dealt with them (out/ quiet for a second), then stops it with
    // SIGTERM. False (with the reason in error()) when the root cannot be laid out or the program
    // cannot start; how the run went is for the checks below. With `until`, the program is stopped
    // only once it answers true (asked every 200 ms), or the time-out has passed: for what a line
    // writes on its own schedule.
    // The longest a run waits (times the checking build's slowdown): CTest gives the test 240 s,
    // and the program needs a few of them to stop; a line written once a minute may come late on
    // a loaded machine, so the wait takes all the rest.
    static constexpr int kPlayLimit = 225;
    bool play(uint32_t frames, int timeoutSeconds = kPlayLimit,
              const std::function<bool()>& until = {});
    // Lays out without starting, for a test that changes a file first; start with run().start()
    // and finish with finish().
    bool layOut(uint32_t frames);
    // Keeps the scenario's own pacing instead of playing it unpaced (call before play).
    void keepPacing() { m_keepPacing = true; }
    void finish(uint32_t frames, int timeoutSeconds = kPlayLimit,
                const std::function<bool()>& until = {});
    bool reached() const { return m_reached; }  // `until` answered true

    const std::string& name() const { return m_name; }
    std::string dir() const;  // the scenario's source folder
    CameraRun& run() { return m_run; }
    const CameraRun& run() const { return m_run; }
    int channels() const { return m_channels; }
    bool allFrames() const { return m_allFrames; }
    bool stopped() const { return m_stopped; }
    const std::string& error() const { return m_error; }

    // The laid-out scenario's platform.json (what the platform pushed).
    Json::Value platform() const;
    // The truth lines of a channel (platform/sdk/README.md), one per delivered frame.
    std::vector<Json::Value> truth(int channel) const;
    // The end of the program's output, for failure messages.
    std::string tail(size_t bytes = 4000) const;

private:
    std::string m_name;
    CameraRun m_run;
    int m_channels = 1;
    bool m_allFrames = false, m_stopped = false, m_reached = false, m_keepPacing = false;
    std::string m_error;
};

// Status 0 without a signal, stopped within 10 s of SIGTERM, and the platform's exit report
// clean: every channel delivered `frames` frames and got them all back, opened and closed its
// video once each, no business failed, no memory or media block left; and the log names no
// member of a rule or module as unknown.
::testing::AssertionResult cleanExit(const ScenarioRun& s, uint32_t frames);

// Every picture of snapshots.jsonl decodes; none is larger than the channel's snapshot size
// ("Encode"[channel]."SnapFormat"[0]."Video" of platform.json, the analysis size otherwise), and
// each document has one picture of exactly that size (the scene picture; cut-outs are smaller).
::testing::AssertionResult snapshotsDecode(const ScenarioRun& s);

// Every real-time record's head names its own length, and every data frame in what the platform
// received ("raw" payloads and *.zvav files) has its "ZVAV" head and "zvav" tail.
::testing::AssertionResult dataFramesWellFormed(const ScenarioRun& s);

// An intelligent-data frame as the platform was given it to put into the channel's stream.
struct DataFrame {
    uint8_t channel = 0;
    uint32_t sequence = 0;
    std::string payload;  // between the 24-byte head and the 8-byte tail
};
// The data frames of out/insertedFrames.jsonl in order, each checked whole: its head ("ZVAV",
// type 0xF1, sub-type 0x15, the frame's length, the checksum of bytes 0-22) and its tail ("zvav"
// and the same length). Fails, naming the first line, on a frame that is not well formed.
::testing::AssertionResult insertedDataFrames(const ScenarioRun& s, std::vector<DataFrame>& out);
// The bytes of the stand-in's base64 members ("raw", "block").
std::string unbase64(const std::string& in);
// A little-endian field of a frame's payload; 0 past its end.
uint32_t frameField(const std::string& bytes, size_t offset, size_t width);

// The checks every scenario's run meets, as EXPECTs: cleanExit, snapshotsDecode and
// dataFramesWellFormed.
void expectRunChecks(const ScenarioRun& s, uint32_t frames);

// The database files the run wrote under the root (*.db, *.db3, *.sqlite; out/ aside), as
// paths relative to the root.
std::vector<std::string> databaseFiles(const ScenarioRun& s);
// The rows of an SQL query read back with the sqlcipher shell (JSON mode), each an object by
// column; false with the shell's message in `error` when it cannot read the file.
bool queryRows(const ScenarioRun& s, const std::string& relPath, const std::string& sql,
               std::vector<Json::Value>& rows, std::string& error);
// The rows of a table so far, 0 while the file or the table is not there yet: for a run's
// `until`, which waits for what a test then checks.
size_t rowsIn(const ScenarioRun& s, const std::string& relPath, const std::string& table);

// A moment the truth's object crosses the edge of an area: the first frame its centre (on the
// 0..8191 grid) is inside (`entering`) or outside again.
struct Crossing {
    uint32_t frame = 0;
    bool entering = false;
    bool appearing = false;  // the object's first frame: it came into the picture inside
    int index = 0;           // the object's index in the scene
};
using GridArea = std::function<bool(int x, int y)>;
std::vector<Crossing> truthCrossings(const ScenarioRun& s, int channel, const GridArea& inside);
// A rectangle of the 0..8191 grid, its edges outside.
GridArea gridRect(int x0, int y0, int x1, int y1);

// One line per event, for failure messages.
std::string describe(const std::vector<SeenEvent>& events);

}  // namespace kv::e2e
