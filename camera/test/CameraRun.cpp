/*
 * Runs the real program as a child process in a temporary camera root of its own and reads back
 * what it wrote. The calls go in order: layOut() fills the root, the scenario and detector setters
 * change it, start() spawns the program, the waits poll its output files, and stop() ends it.
 * Waits and stop() share one record of the child, filled by reap(). The free functions below work
 * on the files a run leaves behind, turning them into events, a report of lost work, decoded
 * pictures and truth frames.
 */
#include "camera/test/CameraRun.h"

#include "camera/RootLayout.h"
#include "platform/scenario/CameraFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kv::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that is missing or cannot be opened reads as empty text, so callers see a failed parse or
// a search without a hit, not an error of its own.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool parse(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

bool writeJson(const std::string& path, const Json::Value& doc) {
    std::ofstream out(path, std::ios::trunc);
    out << doc.toStyledString();
    return static_cast<bool>(out);
}

// A missing file counts as 0 lines, so a wait may begin before the program has created its output.
size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) ++n;
    return n;
}

// Lets lookups be chained through documents of any shape: a missing member, or a value that is no
// object, gives a null value on which the next at() again gives null. The null is static because a
// reference to it is returned.
const Json::Value& at(const Json::Value& v, const char* name) {
    static const Json::Value null;
    return v.isObject() && v.isMember(name) ? v[name] : null;
}

}  // namespace

// mkdtemp() replaces the X's in place, hence the writable buffer. On failure the root stays empty,
// which layOut() reports and the destructor takes as nothing to remove.
CameraRun::CameraRun() {
    std::string pattern = (fs::temp_directory_path() / "kestravo-e2e-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    m_root = made != nullptr ? made : "";
}

// A child still running is killed and collected before its root is removed, so that it does not
// write into a folder being deleted. Setting KV_E2E_KEEP_ROOT, to whatever value, keeps the root
// for inspection. The error code keeps remove_all() from throwing file system errors out of the
// destructor.
CameraRun::~CameraRun() {
    if (m_pid > 0 && !m_exited) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
    std::error_code ec;
    if (!m_root.empty() && std::getenv("KV_E2E_KEEP_ROOT") == nullptr) fs::remove_all(m_root, ec);
}

// The Ivs choice leaves the root as layOutRoot() made it. The others rewrite the first capability
// of the first algorithm in sys_ai_pd_cfg, so they depend on that layout having been done just
// before.
bool CameraRun::layOut(const std::string& scenarioDir, Plugin plugin) {
    if (m_root.empty()) {
        m_error = "no temporary root";
        return false;
    }
    std::vector<std::string> notes;
    if (!kv::camera::layOutRoot(KV_CAMERA_ROOT_IMAGE, scenarioDir, m_root, m_error, notes))
        return false;
    for (const std::string& note : notes) std::fprintf(stderr, "layout: %s\n", note.c_str());
    if (plugin == Plugin::Ivs) return true;
    std::error_code ec;
    const std::string pdCfg = m_root + "/app/pd/sys_ai_pd_cfg";
    Json::Value doc;
    if (!parse(readText(pdCfg), doc)) {
        m_error = "sys_ai_pd_cfg does not parse";
        return false;
    }
    Json::Value& caps = doc["algCfg"][0]["algCaps"][0];
    // The files are copied under "<root>/app/alg" but configured as "./alg/...": start() makes
    // "<root>/app" the working directory, which is what the relative paths count from.
    if (plugin == Plugin::Test) {
        fs::copy_file(KV_TEST_PLUGIN, m_root + "/app/alg/libwkfl_test_ivs.so", ec);
        std::ofstream(m_root + "/app/alg/testCfg.json") << "{}\n";
        caps["algLibPath"] = "./alg/libwkfl_test_ivs.so";
        caps["cfgFilePath"] = "./alg/testCfg.json";
    } else {
        // Only the configured path changes here; this branch installs no library of that name, and
        // `ec` stays clear.
        caps["algLibPath"] = "./alg/libzvivs_sdk_absent.so";
    }
    if (ec || !writeJson(pdCfg, doc)) {
        m_error = "laying out the plug-in: " + ec.message();
        return false;
    }
    return true;
}

bool CameraRun::useDetector(const std::string& name) {
    return kv::scenario::useDetector(m_root, name, m_error);
}

bool CameraRun::writeScenarioFile(const std::string& name, const Json::Value& doc) {
    return writeJson(m_root + "/scenario/" + name, doc);
}

// The parse result is not passed on: for an absent file the caller gets a null value, not an
// error.
Json::Value CameraRun::scenarioFile(const std::string& name) const {
    Json::Value v;
    parse(readText(m_root + "/scenario/" + name), v);
    return v;
}

bool CameraRun::setAnalysisFormat(int width, int height, int fps) {
    return kv::scenario::setAnalysisFormat(m_root, width, height, fps, m_error);
}

// Needs a laid-out root, since the working directory, the log and the clock setting all come from
// it. True means the process was spawned, not that it has begun to analyse; the waits tell that.
bool CameraRun::start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string app = m_root + "/app", logPath = m_root + "/run.log";
    // File actions run in the child in the order they are added, and the parent's own working
    // directory is left as it is.
    posix_spawn_file_actions_addchdir_np(&actions, app.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must come after the open above: descriptor 2 becomes a copy of what 1 is at that moment, so
    // both streams land in run.log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env;
    std::string libraryPath, preload;
    // The variables that start() sets itself are taken out of the inherited environment, so that
    // the child does not get two entries of one name. The values of LD_PRELOAD and LD_LIBRARY_PATH
    // are kept aside and put behind the run's own entries below; the other dropped values are lost
    // on purpose.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        if (entry.rfind("KESTRAVO_ROOT=", 0) == 0 || entry.rfind("KESTRAVO_SCENARIO=", 0) == 0 ||
            entry.rfind("KEY_FILE=", 0) == 0)
            continue;
        if (entry.rfind("KESTRAVO_CLOCK_START=", 0) == 0) continue;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            // 11 is the length of "LD_PRELOAD=", as 16 below is that of "LD_LIBRARY_PATH=".
            preload = entry.substr(11);
            continue;
        }
        if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0) {
            libraryPath = entry.substr(16);
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("KESTRAVO_ROOT=" + m_root);
    // Plug-ins named without a directory are found through the loader's search path, which on
    // the camera holds its plug-in folder (camera/README.md).
    env.push_back("LD_LIBRARY_PATH=" + app + "/alg" +
                  (libraryPath.empty() ? "" : ":" + libraryPath));
    // The detector packages' key lies beside each package (camera/README.md).
    env.push_back("KEY_FILE=1");
    // The camera's clock, when the scenario sets it (camera/RootLayout.h).
    if (!kv::camera::clockStart(m_root, m_clockStart, m_error)) return false;
    if (m_clockStart != 0) {
        env.push_back("LD_PRELOAD=" + m_root + "/libsoc/libkv_clock_standin.so" +
                      (preload.empty() ? "" : ":" + preload));
        env.push_back("KESTRAVO_CLOCK_START=" + std::to_string(m_clockStart));
    } else if (!preload.empty()) {
        env.push_back("LD_PRELOAD=" + preload);
    }
    // These pointers lead into the strings of `env`, so `env` must not be changed between here and
    // the spawn. The null pointer ends the list.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KV_KESTRAVO;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn() returns the error number itself, so the message is made from `rc` and not from
    // errno.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_error = std::string("posix_spawn: ") + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    return true;
}

// The one place where the child is collected. The system gives a child's status out once, so it is
// stored with the resource usage and later calls answer from m_exited. Without blocking, wait4()
// returns 0 while the child runs and the answer is false; it is also false before start().
bool CameraRun::reap(bool block) {
    if (m_pid <= 0 || m_exited) return m_exited;
    int status = 0;
    struct rusage usage {};
    pid_t r = ::wait4(m_pid, &status, block ? 0 : WNOHANG, &usage);
    if (r == m_pid) {
        m_exited = true;
        m_status = status;
        m_usage = usage;
    }
    return m_exited;
}

// The frames are counted before the exit is checked, so a program that delivered them all and then
// ended still counts as a success. An end or a failed business before that gives up at once and
// does not use up the timeout.
bool CameraRun::waitForFrames(uint32_t frames, int timeoutSeconds, int channels) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline) {
        bool all = true;
        for (int c = 0; c < channels && all; ++c)
            all = lineCount(outDir() + "/truth_" + std::to_string(c) + ".jsonl") >= frames;
        if (all) return true;
        if (reap(false) || businessFailed()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Quiet means that the summed size of the files in the output folder has not changed for quietMs.
// With quietMs 1000 and the last change seen at 2.0 s, the first poll at or after 3.0 s returns
// true. A program that ends meanwhile gives false, as does the timeout.
bool CameraRun::waitForQuiet(int quietMs, int timeoutSeconds) {
    auto total = [this] {
        uintmax_t bytes = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(outDir(), ec))
            if (e.is_regular_file(ec)) bytes += e.file_size(ec);
        return bytes;
    };
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    uintmax_t last = total();
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        if (reap(false)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uintmax_t now = total();
        if (now != last) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(quietMs)) {
            return true;
        }
    }
    return false;
}

// The child is polled before the clock is looked at, so a timeout of 0 makes exactly one check and
// returns without sleeping.
bool CameraRun::waitForExit(int timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        if (reap(false)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// True when the program ended without SIGKILL, including when it had ended before the call;
// m_stopSeconds is then left as it was. False when it was not started or had to be killed. After a
// failed business the waits add up: with a timeout of 10 s and KV_TEST_SLOWDOWN 1, up to about 5 s
// for the decision, 10 s for the platform's stop and 10 s after SIGTERM.
bool CameraRun::stop(int timeoutSeconds) {
    if (m_pid <= 0) return false;
    if (reap(false)) return true;
    auto begin = Clock::now();
    // A failed business fails the run, and the platform then stops the program itself: a SIGTERM
    // in the middle of that stop, once the platform has given its signal handlers back, would end
    // the process by the signal instead of the status the run ends with.
    bool ended = false;
    if (businessFailed()) {
        // The platform's watcher decides within a poll or two; a run it leaves going is stopped
        // by the signal as any other.
        auto decided = Clock::now() + std::chrono::seconds(5 * KV_TEST_SLOWDOWN);
        // reap() stands first so that an exit is noted in `ended` even when the time for the
        // decision is up; otherwise the code below would signal a process already collected.
        while (!(ended = reap(false)) && Clock::now() < decided) {
            // This log line shows that the platform's stop is under way, so the program gets the
            // full timeout to end by itself before any signal.
            if (log().find("zvop: the platform stops the application") != std::string::npos) {
                ended = waitForExit(timeoutSeconds);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!ended) {
        ::kill(m_pid, SIGTERM);
        ended = waitForExit(timeoutSeconds);
    }
    // Taken before SIGKILL, so the figure covers the orderly stop alone.
    m_stopSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        // Blocking is fine here because SIGKILL cannot be caught or ignored; the call also stores
        // the status and the usage.
        reap(true);
    }
    return ended;
}

// Searches the raw text instead of parsing it, so a line still being written does no harm. Before
// the file exists the answer is false.
bool CameraRun::businessFailed() const {
    return readText(outDir() + "/platform.jsonl").find("\"businessFailed\"") != std::string::npos;
}

// -1 stands for a program that has not been collected yet and for one ended by a signal;
// termSignal() tells the two apart, being 0 for the first.
int CameraRun::exitStatus() const {
    return m_exited && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int CameraRun::termSignal() const {
    return m_exited && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
}

// Belongs between layOut() and start(), once per layout, because the stored value is multiplied
// each time. With a slowdown of 3, 60000 ms is first raised to 215000 and written as 645000; a
// second call would make it 1935000. A scenario without a whole-number durationMs is left alone,
// which counts as success.
bool CameraRun::lengthenBackstop() {
    Json::Value system = scenarioFile("system.json");
    if (!at(system, "durationMs").isInt64()) return true;
    // However slow the machine, the test's own end comes first: the backstop is at least the
    // longest a test waits for a run (a scenario's 180 s for its frames and what it waits for,
    // up to 20 s more for the output to go quiet) and the stop after it.
    const int64_t longestTestWaitMs = 215000;
    const int64_t ms = std::max<int64_t>(system["durationMs"].asInt64(), longestTestWaitMs);
    system["durationMs"] = Json::Int64(ms * KV_TEST_SLOWDOWN);
    return writeScenarioFile("system.json", system);
}

std::string CameraRun::log() const {
    return readText(m_root + "/run.log");
}

// Empty lines and lines that do not parse, such as a last one only half written, are left out, so
// an index in the result need not be the line's number in the file.
std::vector<Json::Value> CameraRun::lines(const std::string& outFile) const {
    std::vector<Json::Value> out;
    std::ifstream in(outDir() + "/" + outFile);
    std::string line;
    while (std::getline(in, line)) {
        Json::Value v;
        if (!line.empty() && parse(line, v)) out.push_back(v);
    }
    return out;
}

Json::Value CameraRun::document(const std::string& outFile) const {
    Json::Value v;
    parse(readText(outDir() + "/" + outFile), v);
    return v;
}

namespace {

// What the camera sent, as it sent it: an event of a snapshot document, and a notification, each
// count once. The snapshot document and the notification of one event may number it differently:
// an event is its channel, code, action, rule, direction, frame and object (its centre when it has
// no number: two crossings of one frame). The same event in two snapshot documents (two
// pictures of one alarm) is one event with both pictures; a notification is the notification of
// one such event not notified yet, else an event of its own, so that an alarm notified twice is
// seen twice.
class EventCollector {
public:
    // Joins only entries that came from a snapshot document, adding the new pictures to those
    // already there. All snapshot documents must be fed in before the first notification, or a
    // notification finds no entry to belong to and becomes an event of its own.
    void snapshotEvent(const Json::Value& event, int channel,
                       const std::vector<std::string>& pictures) {
        SeenEvent e = read(event, channel, pictures);
        const std::string key = keyOf(e);
        for (size_t i = 0; i < m_out.size(); ++i)
            if (m_fromSnapshot[i] && m_keys[i] == key) {
                m_out[i].pictures.insert(m_out[i].pictures.end(), pictures.begin(), pictures.end());
                return;
            }
        add(std::move(e), key, true);
    }
    // Each snapshot entry takes up one notification. For one alarm with a snapshot and two
    // notifications, the first marks the entry and the second finds none free and is added, which
    // makes two events.
    void notification(const Json::Value& event, int channel) {
        SeenEvent e = read(event, channel, {});
        const std::string key = keyOf(e);
        for (size_t i = 0; i < m_out.size(); ++i)
            if (m_fromSnapshot[i] && !m_notified[i] && m_keys[i] == key) {
                m_notified[i] = true;
                return;
            }
        add(std::move(e), key, false);
        m_notified.back() = true;
    }
    // Empties m_out but not the vectors beside it, so the collector is not to be used afterwards.
    std::vector<SeenEvent> take() { return std::move(m_out); }

private:
    static SeenEvent read(const Json::Value& event, int channel,
                          const std::vector<std::string>& pictures) {
        SeenEvent e;
        e.code = at(event, "Code").asString();
        e.action = at(event, "Action").asString();
        e.channel = channel;
        const Json::Value& data = at(event, "Data");
        e.data = data;
        e.rule = at(data, "Name").asString();
        // Fields of an unexpected type fall back to an empty text or 0 instead of letting the
        // conversion throw.
        e.direction = at(data, "Direction").isString() ? at(data, "Direction").asString() : "";
        e.eventId = at(data, "EventID").isIntegral() ? at(data, "EventID").asInt64() : 0;
        e.frame = at(data, "FrameSequence").isUInt() ? at(data, "FrameSequence").asUInt() : 0;
        const Json::Value& center = at(at(data, "Object"), "Center");
        if (center.isArray() && center.size() == 2 && center[0].isInt() && center[1].isInt()) {
            e.centerX = center[0].asInt();
            e.centerY = center[1].asInt();
        }
        e.pictures = pictures;
        return e;
    }
    // The EventID is left out because the two documents of one event may number it differently.
    // Channel 0, code "A", action "B", rule "gate0", no direction, frame 120 and object 7 give
    // "0/A/B/gate0//120/7"; without an object number the key ends in the centre, as in
    // "4096,5000".
    static std::string keyOf(const SeenEvent& e) {
        const Json::Value& id = at(at(e.data, "Object"), "ObjectID");
        const std::string object =
            id.isIntegral() ? std::to_string(id.asInt64())
                            : std::to_string(e.centerX) + "," + std::to_string(e.centerY);
        return std::to_string(e.channel) + "/" + e.code + "/" + e.action + "/" + e.rule + "/" +
               e.direction + "/" + std::to_string(e.frame) + "/" + object;
    }
    // The only place that lengthens the four vectors, which keeps them the same length.
    void add(SeenEvent e, const std::string& key, bool fromSnapshot) {
        m_out.push_back(std::move(e));
        m_keys.push_back(key);
        m_fromSnapshot.push_back(fromSnapshot);
        m_notified.push_back(false);
    }

    // Index i means the same event in all four vectors.
    std::vector<SeenEvent> m_out;
    std::vector<std::string> m_keys;
    std::vector<bool> m_fromSnapshot, m_notified;
};

}  // namespace

// A file that is missing or does not parse gives null, never a partly filled document.
Json::Value readJsonFile(const std::string& path) {
    Json::Value doc;
    return parse(readText(path), doc) ? doc : Json::Value();
}

// Reads the snapshots first and the notifications second, the order EventCollector relies on.
// Lists that are missing come back from at() as null and loop zero times; a channel that is
// missing or no integer counts as 0.
std::vector<SeenEvent> seenEvents(const CameraRun& run) {
    EventCollector events;
    for (const Json::Value& line : run.lines("snapshots.jsonl")) {
        std::vector<std::string> pictures;
        for (const Json::Value& p : at(line, "pictures")) pictures.push_back(p.asString());
        const Json::Value& doc = at(line, "doc");
        if (!doc.isArray() || doc.empty()) continue;
        for (const Json::Value& info : at(doc[0], "NormalInfo")) {
            const int channel = at(info, "Channel").isInt() ? at(info, "Channel").asInt() : 0;
            for (const Json::Value& event : at(at(info, "Event"), "Events"))
                events.snapshotEvent(event, channel, pictures);
        }
    }
    for (const Json::Value& line : run.lines("events.jsonl")) {
        const int channel = at(line, "channel").isInt() ? at(line, "channel").asInt() : 0;
        for (const Json::Value& event : at(at(line, "doc"), "Event"))
            events.notification(event, channel);
    }
    return events.take();
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t timesLogged(const CameraRun& run, const std::string& text) {
    const std::string log = run.log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// Empty when none of the markers is in the log and no snapshot lists a missing picture; otherwise
// indented lines meant to follow a test's failure message.
std::string dropReport(const CameraRun& run) {
    struct Condition {
        const char* marker;
        const char* what;
    };
    // The markers are matched letter for letter against run.log, so a changed log text in the
    // program needs the same change here. The order of the rows is the order of the report.
    static const Condition kConditions[] = {
        {"skipped with", "the IVS result thread found no free slot and skipped a result"},
        {"OSA_queGet fail!",
         "the IVS workflow found no free slot for a frame, which was not analysed"},
        {"[RPSD] get yuv buffer fail",
         "the parking-space workflow found no free slot for a frame, which was not analysed"},
        {"get free result que fail",
         "the parking-space workflow found no free result slot (the results before it were not "
         "taken on yet): the rest of that batch of results was not counted"},
        {"ivs_vds_fillResult err", "an IVS result block could not be filled and was dropped"},
        {"GetResults fail!", "the IVS plug-in's results could not be fetched"},
        {"node transmit failed", "the scheduling core could not post a result to the analyser"},
        {"no buffer, just drop this packet",
         "a not-real-time packet found no free buffer and was dropped"},
        {"dropped, its copy passes",
         "a not-real-time packet was too large for its buffer and was dropped"},
        {"m_runningProt failed",
         "a not-real-time packet came while the analyser was not running (before start made it "
         "running, or after stop) and was dropped"},
        {"not find handler", "an event's rule had no handler"},
        {"init task failed", "a snapshot task could not be made"},
    };
    const std::string log = run.log();
    std::string out;
    for (const Condition& c : kConditions) {
        size_t n = 0, first = std::string::npos;
        for (size_t at = log.find(c.marker); at != std::string::npos;
             at = log.find(c.marker, at + 1)) {
            if (n++ == 0) first = at;
        }
        if (n == 0) continue;
        // Widens the first hit to its whole log line, cut at 200 characters. A hit in the first
        // line has no line break before it and starts at 0.
        const size_t begin = log.rfind('\n', first), end = log.find('\n', first);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        out +=
            "\n  " + std::string(c.what) + ", " + std::to_string(n) + " time(s), first: " +
            log.substr(from, std::min<size_t>(
                                 end == std::string::npos ? log.size() - from : end - from, 200));
    }
    // The results skipped with alerts are the events lost on the way; the others only cost frames.
    std::string withAlerts;
    for (size_t at = log.find("skipped with "); at != std::string::npos;
         at = log.find("skipped with ", at + 1)) {
        // 15 is the length of "skipped with 0 ", closing space included; results skipped without
        // alerts are passed over.
        if (log.compare(at, 15, "skipped with 0 ") == 0) continue;
        // Looks back for the nearest "result of frame ", 16 characters long, and takes what
        // follows up to the next space: "result of frame 120 skipped with 2 " adds 120.
        const size_t begin = log.rfind("result of frame ", at);
        if (begin != std::string::npos)
            withAlerts += " " + log.substr(begin + 16, log.find(' ', begin + 16) - begin - 16);
    }
    if (!withAlerts.empty()) out += "\n  results skipped with alerts, frames:" + withAlerts;
    size_t unheld = 0;
    for (const Json::Value& line : run.lines("snapshots.jsonl"))
        unheld += at(line, "missing").size();
    if (unheld != 0)
        out += "\n  " + std::to_string(unheld) +
               " snapshot picture(s) of frames the video no longer held";
    return out;
}

// Decodes every pixel and not the header alone, so damage in the picture data can show as well.
// Width and height are 0 when the file is too short to try, but may hold the header's values when
// the decoding after it fails.
bool decodeJpeg(const std::string& path, int& width, int& height, std::string& why) {
    const std::string bytes = readText(path);
    width = height = 0;
    if (bytes.size() < 4) {
        why = "missing or empty";
        return false;
    }
    tjhandle h = tjInitDecompress();
    int sub = 0, colour = 0;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    bool ok = tjDecompressHeader3(h, data, bytes.size(), &width, &height, &sub, &colour) == 0 &&
              width > 0 && height > 0;
    if (ok) {
        // RGB takes 3 bytes a pixel, so 1920 x 1080 needs 6220800 bytes. The cast comes first so
        // that the product is worked out in size_t. The pitch of 0 below means rows without
        // padding.
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
        ok =
            tjDecompress2(h, data, bytes.size(), pixels.data(), width, 0, height, TJPF_RGB, 0) == 0;
    }
    // The error text has to be fetched while the handle still exists.
    if (!ok) why = tjGetErrorStr2(h);
    tjDestroy(h);
    return ok;
}

// Compares the box's centre with a grid of 8192 steps across the picture, in whole numbers: both
// sides are multiplied out, so nothing is rounded. At width 640 and gridX 4096, a box from 300 to
// 340 gives 640 * 8192 = 5242880 against 2 * 4096 * 640 = 5242880 and just counts. The first match
// in file order wins; 0 means that no object got there.
uint32_t truthFirstFrameAtOrRightOf(const CameraRun& run, int gridX, int channel) {
    for (const Json::Value& line : run.lines("truth_" + std::to_string(channel) + ".jsonl"))
        for (const Json::Value& o : at(line, "objects")) {
            const Json::Value& b = at(o, "box");
            const int width = at(line, "width").asInt();
            if (!b.isArray() || b.size() != 4 || width <= 0) continue;
            // The centre in pixels, on the grid without rounding the two sides first.
            if ((b[0].asInt64() + b[2].asInt64()) * 8192 >= 2LL * gridX * width)
                return at(line, "seq").asUInt();
        }
    return 0;
}

// A truth line without an "objects" member counts as a frame without objects, since at() gives
// null for it and null is empty.
std::vector<uint32_t> truthFramesWithoutObjects(const CameraRun& run, int channel) {
    std::vector<uint32_t> out;
    for (const Json::Value& line : run.lines("truth_" + std::to_string(channel) + ".jsonl"))
        if (at(line, "objects").empty()) out.push_back(at(line, "seq").asUInt());
    return out;
}

}  // namespace kv::e2e
