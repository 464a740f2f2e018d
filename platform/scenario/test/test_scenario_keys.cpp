// The tables of the scenario files: what each refuses, named with the file and the member, and
// that every file of the shipped scenarios passes its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/scenario/ScenarioKeys.h"

namespace {

namespace fs = std::filesystem;
using kv::scenario::File;

// A mistyped case text fails here and is shown, so it is not mistaken for a fault the tables
// should have found.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &v, &errors)) << text;
    return v;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The folder goes away in the destructor, so it is also removed when a failed ASSERT leaves the
// test early.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kv-scenario-keys-XXXXXX").string();
        // mkdtemp writes the final name into pattern itself; the path stays empty when no folder
        // could be made.
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(Scenario_Keys, eachFileRefusesWhatItMustNotHoldWithALineThatNamesTheMember) {
    // Each row binds to the table's own File object, so the functions must return references that
    // outlive this array.
    struct Case {
        const File& file;
        const char* text;
        const char* line;  // the one problem it has ("" none)
    } cases[] = {
        {kv::scenario::platformFile(), R"({"appName": "A", "busineses": []})",
         "platform.json: unknown key \"busineses\" (the known key closest to it is "
         "\"businesses\")"},
        {kv::scenario::platformFile(), R"({"businesses": [{"channel": 0, "sceneTyp": "Normal"}]})",
         "platform.json: businesses[0]: unknown key \"sceneTyp\" (the known key closest to it is "
         "\"sceneType\")"},
        {kv::scenario::platformFile(), R"({"snapOverlay": {"draw": "yes"}})",
         "platform.json: snapOverlay.draw: \"yes\" is not true or false"},
        {kv::scenario::platformFile(), R"({"videoChannels": 65})",
         "platform.json: videoChannels: 65 is outside 1..64"},
        {kv::scenario::platformFile(),
         R"({"appAdapter": {"patrolCaps": [{"track": true}, {"presett": false}]}})",
         "platform.json: appAdapter.patrolCaps[1]: unknown key \"presett\" (the known key closest "
         "to it is \"preset\")"},
        {kv::scenario::videoFile(), R"({"channels": [{"source": "scene", "heigth": 360}]})",
         "video.json: channels[0]: unknown key \"heigth\" (the known key closest to it is "
         "\"height\")"},
        {kv::scenario::videoFile(), R"({"channels": [{"background": 2147483647}]})",
         "video.json: channels[0].background: 2147483647 is outside 0..255"},
        {kv::scenario::videoFile(), R"({"channels": [{"noise": 2147483647}]})",
         "video.json: channels[0].noise: 2147483647 is outside 0..255"},
        {kv::scenario::videoFile(), R"({"channels": [{"objects": [{"vx": -2147483648}]}]})",
         "video.json: channels[0].objects[0].vx: -2147483648 is outside -4096..4096"},
        {kv::scenario::videoFile(), R"({"channels": [{"height": 0}]})",
         "video.json: channels[0].height: 0 is outside 16..4096"},
        {kv::scenario::videoFile(), R"({"channels": []})",
         "video.json: channels: lists no channel: the camera would have no video"},
        {kv::scenario::videoFile(), R"({"channels": [{"width": "640"}]})",
         "video.json: channels[0].width: \"640\" is not a whole number (16..4096)"},
        {kv::scenario::videoFile(), R"({"channels": [{"source": "files", "path": "a.avi"}]})",
         "video.json: channels[0].source: \"files\" is none of scene,file"},
        {kv::scenario::videoFile(), R"({"channels": [{"width": 64, "objects": [{"w": 65}]}]})",
         "video.json: channels[0].objects[0].w: 65 is wider than the channel's 64"},
        {kv::scenario::videoFile(), R"({"channels": [{"source": "file"}]})",
         "video.json: channels[0]: a file channel needs a \"path\""},
        {kv::scenario::videoFile(), R"({"depth": 65})", "video.json: depth: 65 is outside 1..64"},
        {kv::scenario::systemFile(), R"({"duratonMs": 1000})",
         "system.json: unknown key \"duratonMs\" (the known key closest to it is \"durationMs\")"},
        {kv::scenario::systemFile(), R"({"durationMs": 1.5})",
         "system.json: durationMs: 1.5 is not a whole number (0..2147483647)"},
        {kv::scenario::cameraFile(), R"({"analysis": {"width": 640, "height": 360, "fps": 0}})",
         "camera.json: analysis.fps: 0 is outside 1..240"},
        {kv::scenario::cameraFile(), R"({"detectr": "hog"})",
         "camera.json: unknown key \"detectr\" (the known key closest to it is \"detector\")"},
        {kv::scenario::truthFile(), R"({"rules": {"walkway": [{"frame": 3, "directon": "Both"}]}})",
         "truth.json: rules.walkway[0]: unknown key \"directon\" (the known key closest to it is "
         "\"direction\")"},
        {kv::scenario::truthFile(), R"({"rules": {"walkway": {"frame": 3}}})",
         "truth.json: rules.walkway: {\"frame\":3} is not an array of objects"},
        // What each file may hold passes.
        {kv::scenario::platformFile(),
         R"({"appName": "A", "videoChannels": 4, "configs": {"Any": {"x": 1}},
             "businesses": [{"channel": 3, "sceneType": "Normal", "config": {"Rule": []}}],
             "requests": [{"afterMs": 10, "service": "s", "method": "m", "object": 2}],
             "appAdapter": {"patrolCaps": {"track": false}, "groupsByToken": {"7": {}}}})",
         ""},
        {kv::scenario::videoFile(),
         R"({"paced": false, "depth": 64, "channels": [{"source": "file", "path": "a.nv12",
             "pixelFormat": "I420", "width": 4096, "height": 16, "fps": 240, "loop": false},
             {"objects": [{"shape": "walker", "x": -65536, "vx": 4096, "luma": 0, "w": 640}]}]})",
         ""},
        {kv::scenario::systemFile(), R"({"durationMs": 0, "exitAfterStop": false})", ""},
    };
    // Many cases sit right at a limit: depth 65 is refused and 64 passes, height 0 is refused and
    // 16 passes. Some rules need more than one key: "w" 65 is refused only because its channel is
    // 64 wide, while "w" 640 passes in a channel that leaves its width out. A change to a range in
    // the tables therefore has to be followed here, in the message as well as in the number.
    for (const Case& c : cases) {
        const std::vector<std::string> problems = kv::scenario::problemsOf(c.file, parse(c.text));
        if (*c.line == '\0') {
            EXPECT_TRUE(problems.empty()) << c.text << "\n" << joined(problems);
        } else {
            // Exactly one line is wanted: a width given as "640" in quotes must not be reported a
            // second time as out of range. The check also guards problems[0] below, and as an
            // ASSERT it ends the test at the first case that fails it, so later cases are not run.
            ASSERT_EQ(problems.size(), 1u) << c.text << "\n" << joined(problems);
            EXPECT_EQ(problems[0], c.line);
        }
    }
}

// The shipped scenarios are what a user copies: every file of theirs passes its table.
TEST(Scenario_Keys, everyFileOfTheShippedScenariosPassesItsTable) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(std::string(KV_SOURCE_DIR) + "/scenarios")) {
        // Loose files beside the scenario folders are passed over.
        if (!entry.is_directory()) continue;
        for (const File* file : kv::scenario::allFiles()) {
            // Both are made anew for each file, so a failure prints the lines of that file alone.
            Json::Value doc;
            std::vector<std::string> problems;
            const auto read = kv::scenario::readFile(entry.path().string(), *file, doc, problems);
            // Absent is accepted, since a scenario may leave out files it does not need; only a
            // refusal fails.
            EXPECT_NE(read, kv::scenario::Read::Refused) << entry.path() << "\n"
                                                         << joined(problems);
            files += read == kv::scenario::Read::Ok ? 1 : 0;
        }
    }
    // Without a lower bound the test would also pass when it found nothing to read, for example
    // after the files were renamed. Removing shipped scenarios may mean lowering this number.
    EXPECT_GE(files, 60);
}

// Goes through the outcomes of readFile on one folder: no file, good and bad contents, and at last
// a name that exists but cannot be read as a file. The order matters, as each step changes what
// the next one finds under the same name.
TEST(Scenario_Keys, aFileIsAbsentReadOrRefusedWithItsNameAndNeverEndsTheReader) {
    TempDir dir;
    Json::Value doc;
    std::vector<std::string> problems;
    EXPECT_EQ(kv::scenario::readFile(dir.path(), kv::scenario::videoFile(), doc, problems),
              kv::scenario::Read::Absent);
    EXPECT_TRUE(problems.empty());
    // The text is a std::string because one case is built at run time: 1001 nested arrays, one
    // more than JsonCpp's default depth limit of 1000. Beyond that limit the parser throws instead
    // of returning an error, and readFile must turn this into a refusal like any other.
    struct Case {
        std::string text;
        kv::scenario::Read read;
        const char* line;
    } cases[] = {
        {R"({"paced": false})", kv::scenario::Read::Ok, ""},
        {R"({"paced": )", kv::scenario::Read::Refused, "video.json: does not parse: "},
        {std::string(1001, '[') + std::string(1001, ']'), kv::scenario::Read::Refused,
         "video.json: does not parse: "},
        {R"([1, 2])", kv::scenario::Read::Refused, "video.json: is [1,2], not an object"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // readFile opens it. Opening it again cuts off what the case before had written.
        std::ofstream(dir.path() + "/video.json") << c.text;
        // The vector is shared by all cases, so it is emptied to let the size check below count
        // this case's lines only.
        problems.clear();
        EXPECT_EQ(kv::scenario::readFile(dir.path(), kv::scenario::videoFile(), doc, problems),
                  c.read)
            << c.text.substr(0, 40);
        if (*c.line != '\0') {
            ASSERT_EQ(problems.size(), 1u) << joined(problems);
            // Only the start is compared, because what follows "does not parse: " is the parser's
            // own wording.
            EXPECT_EQ(problems[0].rfind(c.line, 0), 0u) << problems[0];
        }
    }
    // A directory takes the file's name, for which the name must first be free. It exists, so the
    // answer must not be Absent, and it yields no text, so the message must speak of reading and
    // not of parsing.
    fs::remove(dir.path() + "/video.json");
    fs::create_directory(dir.path() + "/video.json");
    problems.clear();
    EXPECT_EQ(kv::scenario::readFile(dir.path(), kv::scenario::videoFile(), doc, problems),
              kv::scenario::Read::Refused);
    EXPECT_EQ(joined(problems), "video.json: cannot be read\n");
}

// A value the file leaves out takes the default its table gives.
TEST(Scenario_Keys, readersTakeTheTablesDefaults) {
    // Only "width" is given: its 320 must win over the default, while "height", "fps" and "loop"
    // come from the table of channel keys.
    const Json::Value channel = parse(R"({"width": 320})");
    const auto& keys = kv::scenario::videoChannelKeys();
    EXPECT_EQ(kv::scenario::intOf(channel, keys, "width"), 320);
    EXPECT_EQ(kv::scenario::intOf(channel, keys, "height"), 360);
    EXPECT_EQ(kv::scenario::intOf(channel, keys, "fps"), 25);
    EXPECT_TRUE(kv::scenario::boolOf(channel, keys, "loop"));
    // The same lookup works on a file's top level and on an object within it; the caller has to
    // pass the table that belongs to the object, as the defaults are found there by name.
    EXPECT_EQ(kv::scenario::intOf(parse("{}"), kv::scenario::videoFile().top, "depth"), 8);
    EXPECT_TRUE(kv::scenario::boolOf(parse("{}"), kv::scenario::videoFile().top, "paced"));
    EXPECT_EQ(kv::scenario::intOf(parse("{}"), kv::scenario::videoObjectKeys(), "luma"), 230);
}

}  // namespace
