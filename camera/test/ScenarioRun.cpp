/*
 * Plays a scenario on the simulated camera and checks what the run left behind. Playing lays the
 * files out, starts the program, waits for the frames and for an optional condition, then stops
 * it; the outcome is kept in members that the checks read afterwards. The checks work on files
 * under the run's root: the exit report, the log, snapshots, binary data frames, databases and the
 * truth lines. They return a gtest result that gathers the faults found, or a bool with a reason,
 * so a caller can print what went wrong.
 */
#include "camera/test/ScenarioRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace kv::e2e {

namespace fs = std::filesystem;

namespace {

// A missing member or a value of the wrong type gives the shared null value, so lookups can be
// nested without checks in between. The result refers into `v`, which must outlive it; the null
// value itself lives as long as the program.
const Json::Value& at(const Json::Value& v, const char* name) {
    return v.isObject() && v.isMember(name) ? v[name] : Json::Value::nullSingleton();
}

const Json::Value& at(const Json::Value& v, Json::ArrayIndex i) {
    return v.isArray() && i < v.size() ? v[i] : Json::Value::nullSingleton();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool parse(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// Every "ZVAV" head in the bytes has a "zvav" tail after it; false with the offset otherwise.
bool framesClosed(const std::string& bytes, size_t& frames, std::string& why) {
    // The search for the next head resumes behind the tail just found, so a "ZVAV" inside a
    // frame's body is not counted as a frame of its own. `frames` is added to, never reset, which
    // lets a caller total several buffers.
    for (size_t start = bytes.find("ZVAV"); start != std::string::npos;) {
        ++frames;
        const size_t end = bytes.find("zvav", start + 4);
        if (end == std::string::npos) {
            why = "a data frame at byte " + std::to_string(start) + " has no tail";
            return false;
        }
        start = bytes.find("ZVAV", end + 4);
    }
    return true;
}

}  // namespace

// Characters outside the alphabet, such as '=' padding and line breaks, are skipped, and fewer
// than 8 bits left at the end are dropped. "QUI=" gives the values 16, 20 and 8: after two of them
// 12 bits are held and the top 8 are 65 ('A'), after the third 10 bits are held and the next 8 are
// 66 ('B'). Old bits shifted out of acc have been written by then.
std::string unbase64(const std::string& in) {
    static const std::string table =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const size_t v = table.find(c);
        if (v == std::string::npos) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

ScenarioRun::ScenarioRun(std::string name) : m_name(std::move(name)) {}

std::string ScenarioRun::dir() const {
    return std::string(KV_SOURCE_DIR) + "/scenarios/" + m_name;
}

// With frames 0 each channel keeps the count its video.json gives; otherwise all channels get the
// same one. The rewritten files are the copies in the run's root, so this has to come before the
// program starts.
bool ScenarioRun::layOut(uint32_t frames) {
    if (!m_run.layOut(dir(), Plugin::Ivs)) {
        m_error = m_run.error();
        return false;
    }
    Json::Value video = m_run.scenarioFile("video.json");
    if (!video.isObject() || !at(video, "channels").isArray()) {
        m_error = "the scenario's video.json does not parse";
        return false;
    }
    if (!m_keepPacing) video["paced"] = false;
    for (Json::Value& channel : video["channels"])
        if (frames > 0) channel["frames"] = frames;
    m_channels = static_cast<int>(video["channels"].size());
    if (!m_run.writeScenarioFile("video.json", video)) {
        m_error = "cannot write the unpaced video.json";
        return false;
    }
    // The test ends the run once its frames are analysed and what it waits for has come, paced or
    // not: the scenario's duration is only a backstop then.
    if (!m_run.lengthenBackstop()) {
        m_error = "cannot write the longer system.json";
        return false;
    }
    return true;
}

// One deadline covers both the frames and `until`, so time spent on the frames, and on waiting for
// quiet, is taken from what is left for the condition. If the frames do not all come, the
// condition is not asked at all.
void ScenarioRun::finish(uint32_t frames, int timeoutSeconds, const std::function<bool()>& until) {
    timeoutSeconds *= KV_TEST_SLOWDOWN;  // a checking build analyses several times slower
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    m_allFrames = m_run.waitForFrames(frames, timeoutSeconds, m_channels);
    // SIGTERM once the analysis has dealt with the last frames (their events and snapshots).
    if (m_allFrames) m_run.waitForQuiet(1000, 20);
    // Without a condition there is nothing left to reach, so the loop below is skipped and the run
    // counts as having reached its goal.
    m_reached = !until;
    // The zero time-out makes this a mere look at whether the program has ended; once it has, no
    // further result can come and polling on would only use up the deadline.
    while (m_allFrames && !m_reached && std::chrono::steady_clock::now() < deadline &&
           !m_run.waitForExit(0)) {
        m_reached = until();
        if (!m_reached) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Reached on every path, also after a time-out, so that no program is left running when the
    // checks read its files.
    m_stopped = m_run.stop(10);
}

// True says only that the run was laid out, started and brought to its end. Whether the frames
// came, the condition held or the program stopped in time is in the members that finish() sets.
bool ScenarioRun::play(uint32_t frames, int timeoutSeconds, const std::function<bool()>& until) {
    if (!layOut(frames)) return false;
    if (!m_run.start()) {
        m_error = m_run.error();
        return false;
    }
    finish(frames, timeoutSeconds, until);
    return true;
}

Json::Value ScenarioRun::platform() const {
    return m_run.scenarioFile("platform.json");
}

std::vector<Json::Value> ScenarioRun::truth(int channel) const {
    return m_run.lines("truth_" + std::to_string(channel) + ".jsonl");
}

std::string ScenarioRun::tail(size_t bytes) const {
    const std::string log = m_run.log();
    return log.size() > bytes ? log.substr(log.size() - bytes) : log;
}

::testing::AssertionResult cleanExit(const ScenarioRun& s, uint32_t frames) {
    const CameraRun& run = s.run();
    // The checks go from the earliest cause to the latest, since a run that never got its frames
    // would also fail the later ones with less telling messages.
    if (!s.allFrames())
        return ::testing::AssertionFailure()
               << "the video did not deliver its " << frames << " frames on every channel"
               << (run.businessFailed() ? " (a business failed)" : "") << "\n"
               << s.tail();
    if (!s.stopped()) return ::testing::AssertionFailure() << "still running 10 s after SIGTERM";
    // Asked before the exit status, which is -1 after a signal and would hide which signal it was.
    if (run.termSignal() != 0)
        return ::testing::AssertionFailure() << "ended on signal " << run.termSignal() << "\n"
                                             << s.tail();
    if (run.exitStatus() != 0)
        return ::testing::AssertionFailure() << "exit status " << run.exitStatus() << "\n"
                                             << s.tail();
    const Json::Value report = run.document("exit.json");
    if (!report.isObject()) return ::testing::AssertionFailure() << "no exit report\n" << s.tail();
    std::ostringstream why;
    // From here on faults are collected instead of returned, so one failure message shows
    // everything the exit report has against the run.
    if (at(report, "failedBusinesses").asUInt() != 0)
        why << " failedBusinesses " << report["failedBusinesses"];
    if (at(report, "liveMemBlocks").asUInt() != 0)
        why << " liveMemBlocks " << report["liveMemBlocks"];
    if (at(report, "socLiveBlocks").asUInt() != 0)
        why << " socLiveBlocks " << report["socLiveBlocks"];
    const Json::Value& channels = at(report, "channels");
    if (!channels.isArray() || static_cast<int>(channels.size()) != s.channels())
        why << " channels in the report: " << channels.size() << " (" << s.channels()
            << " expected)";
    for (const Json::Value& ch : channels) {
        const uint32_t delivered = at(ch, "delivered").asUInt(),
                       released = at(ch, "released").asUInt();
        // Exactly the requested frames must have been delivered, each given back, and the channel
        // opened and closed once. With 300 frames asked for, 300 delivered and 299 released fails,
        // as does a second open even when it was closed again.
        if (delivered != frames || released != delivered ||
            at(ch, "opens").asUInt() != at(ch, "closes").asUInt() || at(ch, "opens").asUInt() != 1)
            why << " channel " << at(ch, "channel") << ": delivered " << delivered << " released "
                << released << " opens " << at(ch, "opens") << " closes " << at(ch, "closes")
                << ";";
    }
    if (!why.str().empty()) return ::testing::AssertionFailure() << "exit report:" << why.str();
    // A shipped scenario's rules and modules hold only members the program reads: a line that
    // names one as unknown is either a misspelt scenario or a member the program reads unlisted.
    const std::string log = run.log();
    const size_t unknown = log.find("unknown member \"");
    if (unknown != std::string::npos)
        return ::testing::AssertionFailure()
               << "the log names an unknown member: "
               << log.substr(log.rfind('\n', unknown) + 1,
                             log.find('\n', unknown) - log.rfind('\n', unknown));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult snapshotsDecode(const ScenarioRun& s) {
    const CameraRun& run = s.run();
    // Held in a local because `encode` and the sizes below are references into it.
    const Json::Value platform = s.platform();
    const Json::Value& encode = at(at(platform, "configs"), "Encode");
    std::ostringstream why;
    size_t documents = 0;
    for (const Json::Value& line : run.lines("snapshots.jsonl")) {
        const Json::Value& pictures = at(line, "pictures");
        if (!pictures.isArray() || pictures.empty()) continue;
        ++documents;
        // The index is written 0u because a plain 0 would convert equally well to an index and to
        // a null name, and the call would be ambiguous.
        const Json::Value& doc = at(at(line, "doc"), 0u);
        const Json::Value& info = at(at(doc, "NormalInfo"), 0u);
        const int channel = at(info, "Channel").isInt() ? at(info, "Channel").asInt() : 0;
        const Json::Value& size = at(
            at(at(at(encode, static_cast<Json::ArrayIndex>(channel)), "SnapFormat"), 0u), "Video");
        // A channel without a configured snapshot size is held to 640x360.
        const int width = at(size, "Width").isInt() ? at(size, "Width").asInt() : 640;
        const int height = at(size, "Height").isInt() ? at(size, "Height").asInt() : 360;
        bool scene = false;
        // Pictures may be smaller than the configured size but not larger in either direction, and
        // at least one per document must match it exactly. One that does not decode is reported
        // and cannot count as that full-size picture.
        for (const Json::Value& p : pictures) {
            int w = 0, h = 0;
            std::string reason;
            if (!decodeJpeg(run.outDir() + "/" + p.asString(), w, h, reason)) {
                why << "\n  " << p.asString() << ": " << reason;
                continue;
            }
            if (w > width || h > height)
                why << "\n  " << p.asString() << " is " << w << "x" << h << ", beyond " << width
                    << "x" << height;
            scene |= w == width && h == height;
        }
        if (!scene)
            why << "\n  snapshot " << at(line, "number") << ": no picture of " << width << "x"
                << height;
    }
    if (!why.str().empty()) return ::testing::AssertionFailure() << "snapshots:" << why.str();
    return ::testing::AssertionSuccess() << documents << " snapshot documents";
}

::testing::AssertionResult dataFramesWellFormed(const ScenarioRun& s) {
    const CameraRun& run = s.run();
    std::ostringstream why;
    size_t frames = 0, records = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run.outDir(), ec)) {
        const std::string name = entry.path().filename().string();
        std::string reason;
        if (entry.path().extension() == ".zvav") {
            const std::string bytes = readText(entry.path().string());
            ++frames;
            // The tail is 8 bytes, "zvav" and 4 more, so it starts at size - 8. The size test
            // comes first and keeps that subtraction from wrapping on a short file.
            if (bytes.size() < 16 || bytes.compare(0, 4, "ZVAV") != 0 ||
                bytes.compare(bytes.size() - 8, 4, "zvav") != 0)
                why << "\n  " << name << ": no \"ZVAV\" head or \"zvav\" tail";
            continue;
        }
        if (entry.path().extension() != ".jsonl") continue;
        for (const Json::Value& line : run.lines(name)) {
            if (!at(line, "raw").isString()) continue;
            const std::string raw = unbase64(line["raw"].asString());
            // On a length mismatch the line's other checks are skipped, as they would only repeat
            // the same fault in other words.
            if (at(line, "rawBytes").isUInt() && raw.size() != line["rawBytes"].asUInt()) {
                why << "\n  " << name << ": " << raw.size() << " raw bytes, " << line["rawBytes"]
                    << " announced";
                continue;
            }
            if (name == "realtime.jsonl" && raw.size() >= 4) {
                ++records;
                // The length is little-endian in bytes 2 and 3 and counts the whole record, head
                // included: 0x34 0x01 gives 0x34 | 0x100 = 308. The casts keep bytes above 0x7F
                // from turning negative.
                const size_t length = static_cast<uint8_t>(raw[2]) | static_cast<uint8_t>(raw[3])
                                                                         << 8;
                if (length != raw.size())
                    why << "\n  " << name << ": a record of " << raw.size()
                        << " bytes whose head says " << length;
            }
            if (!framesClosed(raw, frames, reason)) why << "\n  " << name << ": " << reason;
        }
    }
    if (!why.str().empty()) return ::testing::AssertionFailure() << "data frames:" << why.str();
    return ::testing::AssertionSuccess()
           << frames << " data frames, " << records << " real-time records";
}

// Reads a little-endian number of up to 4 bytes, starting from its highest byte: 10 02 00 00 (hex)
// builds up as 0, 0, 0x02, 0x0210 = 528. A field reaching past the end gives 0, which cannot be
// told from a stored 0.
uint32_t frameField(const std::string& bytes, size_t offset, size_t width) {
    uint32_t v = 0;
    if (offset + width > bytes.size()) return 0;
    for (size_t i = width; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return v;
}

::testing::AssertionResult insertedDataFrames(const ScenarioRun& s, std::vector<DataFrame>& out) {
    out.clear();
    size_t number = 0;
    for (const Json::Value& line : s.run().lines("insertedFrames.jsonl")) {
        // Lines without raw bytes are counted too, so the number in a message is the position
        // among all the lines read.
        ++number;
        if (!at(line, "raw").isString()) continue;  // a frame of another track type
        const std::string bytes = unbase64(line["raw"].asString());
        const size_t n = bytes.size();
        uint32_t sum = 0;
        // Runs before the size is checked, hence the bound on n as well.
        for (size_t i = 0; i < 23 && i < n; ++i) sum += static_cast<uint8_t>(bytes[i]);
        // The order of the tests matters: the first one ensures at least 32 bytes, which the fixed
        // offsets and n - 8 in the later ones rely on. Only the first fault is named, and `out`
        // then holds the frames before the faulty one.
        const char* fault = nullptr;
        if (n < 32 || bytes.compare(0, 4, "ZVAV") != 0)
            fault = "no \"ZVAV\" head";
        else if (static_cast<uint8_t>(bytes[4]) != 0xF1 || static_cast<uint8_t>(bytes[5]) != 0x15)
            fault = "not of type 0xF1, sub-type 0x15";
        else if (frameField(bytes, 12, 4) != n)
            fault = "its head's length is not its own";
        else if (static_cast<uint8_t>(bytes[23]) != (sum & 0xFF))
            fault = "a wrong checksum";
        else if (bytes.compare(n - 8, 4, "zvav") != 0 || frameField(bytes, n - 4, 4) != n)
            fault = "no \"zvav\" tail with its length";
        if (fault != nullptr)
            return ::testing::AssertionFailure()
                   << "insertedFrames.jsonl line " << number << " (" << n << " bytes): " << fault;
        // A 24-byte head and an 8-byte tail surround the body, so a frame of 40 bytes has a body
        // of 8 and one of 32 bytes an empty one.
        out.push_back(
            {static_cast<uint8_t>(bytes[6]), frameField(bytes, 8, 4), bytes.substr(24, n - 32)});
    }
    return ::testing::AssertionSuccess() << out.size() << " data frames";
}

// EXPECT rather than ASSERT, so a failed check does not keep the others from reporting.
void expectRunChecks(const ScenarioRun& s, uint32_t frames) {
    EXPECT_TRUE(cleanExit(s, frames));
    EXPECT_TRUE(snapshotsDecode(s));
    EXPECT_TRUE(dataFramesWellFormed(s));
}

std::vector<std::string> databaseFiles(const ScenarioRun& s) {
    std::vector<std::string> out;
    const fs::path root = s.run().root();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The scenario folder, which also holds out/, is not searched: the iterator is told not to
        // descend into it.
        if (it->path() == root / "scenario") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file(ec) && (ext == ".db" || ext == ".db3" || ext == ".sqlite"))
            out.push_back(fs::relative(it->path(), root, ec).string());
    }
    // Directory order is unspecified; sorting lets a test compare the list directly.
    std::sort(out.begin(), out.end());
    return out;
}

// Output and errors go to fixed files in the root that each call overwrites, so queries on one run
// must follow one another. `rows` is emptied first and stays empty on failure.
bool queryRows(const ScenarioRun& s, const std::string& relPath, const std::string& sql,
               std::vector<Json::Value>& rows, std::string& error) {
    rows.clear();
    const std::string db = s.run().root() + "/" + relPath;
    const std::string outPath = s.run().root() + "/query.json",
                      errPath = s.run().root() + "/query.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The strings are local copies because argv needs writable characters. No command shell is
    // involved, so the SQL needs no quoting against one.
    std::string shell = "sqlcipher", readonly = "-readonly", json = "-json", dbArg = db,
                query = sql;
    char* argv[] = {shell.data(), readonly.data(), json.data(),
                    dbArg.data(), query.data(),    nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "sqlcipher", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start the sqlcipher shell";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = readText(errPath);
        return false;
    }
    const std::string text = readText(outPath);
    if (text.find_first_not_of(" \n") == std::string::npos)
        return true;  // no rows: no output at all
    Json::Value doc;
    if (!parse(text, doc) || !doc.isArray()) {
        error = "the shell's answer does not parse: " + text.substr(0, 200);
        return false;
    }
    for (const Json::Value& row : doc) rows.push_back(row);
    return true;
}

// A missing database, a failed query and an empty table all give 0; a test that must tell them
// apart has to use queryRows().
size_t rowsIn(const ScenarioRun& s, const std::string& relPath, const std::string& table) {
    if (!fs::exists(s.run().root() + "/" + relPath)) return 0;
    std::vector<Json::Value> rows;
    std::string error;
    if (!queryRows(s, relPath, "SELECT count(*) AS n FROM \"" + table + "\"", rows, error) ||
        rows.empty())
        return 0;
    return rows[0]["n"].asUInt();
}

// An object counts as inside when the centre of its box is. Say object 3 is outside at seq 10,
// inside at 12 and absent at 20: that gives an entry at 12 and a leave at 20. One first seen
// inside is an entry with the third field true, one first seen outside gives nothing, and one
// still inside on the last line gets no leave.
std::vector<Crossing> truthCrossings(const ScenarioRun& s, int channel, const GridArea& inside) {
    std::vector<Crossing> out;
    std::map<int, bool> was;  // object index -> inside at its last frame
    for (const Json::Value& line : s.truth(channel)) {
        const uint32_t seq = at(line, "seq").asUInt();
        std::map<int, bool> now;
        for (const Json::Value& o : at(line, "objects")) {
            const Json::Value& g = at(o, "grid");
            if (!g.isArray() || g.size() != 4) continue;
            const int index = at(o, "index").asInt();
            const bool in =
                inside((g[0].asInt() + g[2].asInt()) / 2, (g[1].asInt() + g[3].asInt()) / 2);
            now[index] = in;
            auto it = was.find(index);
            if ((it == was.end() && in) || (it != was.end() && it->second != in))
                out.push_back({seq, in, it == was.end(), index});
        }
        // An object that went away leaves the area with its last frame.
        for (const auto& [index, in] : was)
            if (in && now.find(index) == now.end()) out.push_back({seq, false, false, index});
        // Replaced rather than merged, so an object that vanished is forgotten and counts as newly
        // seen if its index returns.
        was = now;
    }
    return out;
}

// The edges are outside: with 0 to 100 on both axes, (100, 50) is not in the area. The bounds are
// captured by value, so the returned function can outlive this call.
GridArea gridRect(int x0, int y0, int x1, int y1) {
    return [=](int x, int y) { return x > x0 && x < x1 && y > y0 && y < y1; };
}

std::string describe(const std::vector<SeenEvent>& events) {
    std::ostringstream s;
    for (const SeenEvent& e : events)
        s << "\n  channel " << e.channel << " " << e.code << " " << e.action
          << (e.direction.empty() ? "" : " " + e.direction) << " rule " << e.rule << " frame "
          << e.frame << " centre " << e.centerX << "," << e.centerY << " pictures "
          << e.pictures.size();
    return s.str();
}

}  // namespace kv::e2e
