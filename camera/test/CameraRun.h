// One run of the real program on the simulated camera: a fresh root laid out from the staged
// camera-root image and a scenario, Kestravo started in it as a helper process, stopped with
// SIGTERM, and what it left in out/ read back. Shared by the end-to-end tests and the benchmark.
#pragma once

#include <json/json.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::e2e {

// Which analysis plug-in the camera's IVS entry loads.
enum class Plugin {
    Ivs,      // the deliverable libzvivs_sdk_ivs_debug.so of the image
    Test,     // the workflows' test plug-in in its place (bright boxes are objects)
    Missing,  // the entry names a file that is not there
};

class CameraRun {
public:
    // A fresh root under the temporary directory; removed by the destructor.
    CameraRun();
    ~CameraRun();
    CameraRun(const CameraRun&) = delete;
    CameraRun& operator=(const CameraRun&) = delete;

    // Copies the image and the scenario folder into the root, points the IVS entry at the
    // plug-in and sets up the camera as the scenario's "camera.json" says (its detector package
    // and analysis format, as scripts/demo does). False (with a reason in error()) when a file
    // cannot be copied or the camera file names what is not there.
    bool layOut(const std::string& scenarioDir, Plugin plugin);
    // Puts the detector package of "./alg/ivsCfg/model/detectors/<name>" where the detector's
    // model path points ("./od_ivs_cnn.model").
    bool useDetector(const std::string& name);
    // Replaces a JSON file of the laid-out scenario with the given document; reads one.
    bool writeScenarioFile(const std::string& name, const Json::Value& doc);
    // For a run that the test ends itself: the scenario's duration, only a backstop then, is made
    // longer than any test waits for a run, and grows with a checking build's slowdown
    // (KV_TEST_SLOWDOWN), so that a slow machine never has the platform end the run before the
    // test has its answers. False when system.json cannot be written.
    bool lengthenBackstop();
    Json::Value scenarioFile(const std::string& name) const;
    // Replaces "./pd/sys_ai_svc_cfg"'s one video format (size and rate of the analysis).
    bool setAnalysisFormat(int width, int height, int fps);

    // Starts Kestravo in "<root>/app" with its output in "<root>/run.log".
    bool start();
    // Waits until the video has delivered `frames` frames on each of the first `channels`
    // channels (each truth file has as many lines), the program has ended, the platform recorded
    // a failed business, or the time-out has passed; true for the first.
    bool waitForFrames(uint32_t frames, int timeoutSeconds, int channels = 1);
    // Waits until nothing in out/ has grown for quietMs (the analysis has dealt with what it was
    // given), at most timeoutSeconds; true when it went quiet.
    bool waitForQuiet(int quietMs, int timeoutSeconds);
    // Waits until the program ends by itself (the scenario's duration); true when it did.
    bool waitForExit(int timeoutSeconds);
    // Sends SIGTERM and waits up to timeoutSeconds; true when the program ended in time (it is
    // killed otherwise). stopSeconds() is how long it took.
    bool stop(int timeoutSeconds);

    bool exited() const { return m_exited; }
    // The platform recorded a business that was not created or not started.
    bool businessFailed() const;
    // The exit status when the program ended normally, -1 after a signal (see termSignal()).
    int exitStatus() const;
    int termSignal() const;
    double stopSeconds() const { return m_stopSeconds; }
    const struct rusage& usage() const { return m_usage; }

    const std::string& root() const { return m_root; }
    // Where the camera's clock started (seconds since the epoch) when the scenario sets it
    // ("clock" of platform.json), 0 otherwise; known once start() ran.
    int64_t clockStart() const { return m_clockStart; }
    std::string outDir() const { return m_root + "/scenario/out"; }
    std::string log() const;
    std::vector<Json::Value> lines(const std::string& outFile) const;
    Json::Value document(const std::string& outFile) const;
    const std::string& error() const { return m_error; }

private:
    bool reap(bool block);

    std::string m_root;
    std::string m_error;
    int m_pid = -1;
    int64_t m_clockStart = 0;
    bool m_exited = false;
    int m_status = 0;
    double m_stopSeconds = 0;
    struct rusage m_usage {};
};

// A JSON file (a scenario's or the image's); null when it is missing or does not parse.
Json::Value readJsonFile(const std::string& path);

// The events the platform received, from the snapshot documents and the notifications, as the
// camera sent them: an event that has both a snapshot document and a notification is one (known
// by channel, code, action, rule, direction, frame and object: the two may number it apart), and
// a notification sent twice is two events.
struct SeenEvent {
    std::string code, action, rule;
    std::string direction;  // "Data"."Direction" when the event has one ("Enter", "Leave", ...)
    int channel = 0;
    int64_t eventId = 0;
    uint32_t frame = 0;
    int centerX = -1, centerY = -1;  // of the event's object, on the 0..8191 grid
    std::vector<std::string> pictures;
    Json::Value data;  // the event's "Data" as it came first
};
std::vector<SeenEvent> seenEvents(const CameraRun& run);

// What the run's log and snapshot lines say was dropped on the way from the plug-in to out/, each
// condition once with what it means and how often it came ("" when nothing was):
// a missing event is then told from a lost one.
std::string dropReport(const CameraRun& run);

// How many times the run's log holds the text.
size_t timesLogged(const CameraRun& run, const std::string& text);

// Whether a snapshot file decodes whole as a JPEG; its size, or why not.
bool decodeJpeg(const std::string& path, int& width, int& height, std::string& why);

// The first frame whose truth has the walker's centre at or beyond x on the 0..8191 grid (0
// when none), and the frames in which no object is in the picture.
uint32_t truthFirstFrameAtOrRightOf(const CameraRun& run, int gridX, int channel = 0);
std::vector<uint32_t> truthFramesWithoutObjects(const CameraRun& run, int channel = 0);

}  // namespace kv::e2e
