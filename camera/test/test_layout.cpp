// The layout of a camera root (kv_lay_out_root, as scripts/demo and the end-to-end harness use it)
// refuses a scenario that the stand-ins would not take, with a line per problem that names the
// file: a document past the reader's limits, a key none of its files knows, a missing folder or
// one without scenario files; and it writes nothing outside the root, whatever links the scenario
// holds. The tool runs as a process of its own, as the demo starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv-layout-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir + "/image/app/pd");
        std::ofstream(m_dir + "/image/app/pd/ProductDefinition") << "{}";
        fs::copy(std::string(KV_SOURCE_DIR) + "/scenarios/default", m_dir + "/scenario");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs the tool on the scenario folder; its status (-1 when it ended by a signal, with the
    // signal in m_signal) and what it said on standard error in m_said.
    int layOut(const std::string& scenario) { return layOut(scenario, m_dir + "/root"); }
    int layOut(const std::string& scenario, const std::string& into) {
        const std::string said = m_dir + "/said.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::string tool = KV_LAY_OUT_ROOT, image = m_dir + "/image", dir = scenario, root = into;
        char* argv[] = {tool.data(), image.data(), dir.data(), root.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -2;
        int status = 0;
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t r = 0;
        while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (r == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        m_said = readAll(said);
        m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir + "/scenario/" + name) << text;
    }

    std::string m_dir, m_said;
    int m_signal = 0;
};

// A platform.json nested 1000 deep is refused with a line that names it, not an abort.
TEST_F(Layout, aDocumentNestedPastTheReadersLimitIsRefusedWithALineNamingTheFile) {
    std::string nested;
    for (int i = 0; i < 1000; ++i) nested += "{\"a\":";
    nested += "1" + std::string(1000, '}');
    write("platform.json", nested);
    EXPECT_EQ(layOut(m_dir + "/scenario"), 1) << "signal " << m_signal << "\n" << m_said;
    EXPECT_EQ(m_signal, 0);
    EXPECT_NE(
        m_said.find("kv_lay_out_root: " + m_dir + "/scenario/platform.json: does not parse: "),
        std::string::npos)
        << m_said;
}

// A key that none of a file's readers knows is a typo the run would never show: each is a line
// that names the file, where the key is and the known key closest to it, and nothing is laid out.
TEST_F(Layout, anUnknownKeyOfAnyScenarioFileIsNamedWithTheKeyClosestToIt) {
    struct Case {
        const char* file;
        const char* text;
        const char* line;
    } cases[] = {
        {"platform.json", R"({"appName": "Kestravo", "busineses": []})",
         "platform.json: unknown key \"busineses\" (the known key closest to it is "
         "\"businesses\")"},
        {"video.json", R"({"channels": [{"source": "scene", "heigth": 360}]})",
         "video.json: channels[0]: unknown key \"heigth\" (the known key closest to it is "
         "\"height\")"},
        {"system.json", R"({"durationMS": 20000})",
         "system.json: unknown key \"durationMS\" (the known key closest to it is \"durationMs\")"},
        {"camera.json", R"({"detecter": "hog"})",
         "camera.json: unknown key \"detecter\" (the known key closest to it is \"detector\")"},
        {"truth.json", R"({"rules": {"walkway": [{"frame": 14, "direcion": "LeftToRight"}]}})",
         "truth.json: rules.walkway[0]: unknown key \"direcion\" (the known key closest to it is "
         "\"direction\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string good = readAll(m_dir + "/scenario/" + c.file);
        write(c.file, c.text);
        EXPECT_EQ(layOut(m_dir + "/scenario"), 1) << m_said;
        EXPECT_NE(m_said.find(std::string("kv_lay_out_root: ") + m_dir + "/scenario/" + c.line),
                  std::string::npos)
            << m_said;
        if (good.empty())
            fs::remove(m_dir + "/scenario/" + c.file);
        else
            write(c.file, good);
    }
    EXPECT_EQ(layOut(m_dir + "/scenario"), 0) << m_said;
    EXPECT_TRUE(fs::exists(m_dir + "/root/scenario/platform.json"));
}

TEST_F(Layout, aMissingFolderOrOneWithoutScenarioFilesIsSaidInOneLine) {
    EXPECT_EQ(layOut(m_dir + "/no-such-folder"), 1);
    EXPECT_EQ(m_said, "kv_lay_out_root: no scenario folder at " + m_dir + "/no-such-folder\n");
    fs::create_directories(m_dir + "/bare");
    std::ofstream(m_dir + "/bare/README.md") << "nothing to play";
    EXPECT_EQ(layOut(m_dir + "/bare"), 1);
    EXPECT_EQ(m_said, "kv_lay_out_root: no scenario files in " + m_dir +
                          "/bare (video.json, platform.json, system.json): nothing to play\n");
}

// A video kept beside the scenarios and linked into the scenario folder ("clip.avi ->
// ../../videos/clip.avi"), and a linked folder of them: each is laid out under the link's own
// name, where video.json's path finds it. Laid out at the place the link points to, the copy went
// two folders above the root's scenario, outside the root, over whatever file was there.
TEST_F(Layout, aLinkedVideoOrFolderIsLaidOutUnderItsOwnNameInsideTheRoot) {
    const std::string videos = m_dir + "/videos", scenario = m_dir + "/scenarios/mine",
                      root = m_dir + "/roots/root";
    fs::create_directories(videos + "/more");
    std::ofstream(videos + "/clip.avi") << "the clip's bytes";
    std::ofstream(videos + "/more/second.avi") << "the second clip's bytes";
    fs::create_directories(m_dir + "/scenarios");
    fs::copy(m_dir + "/scenario", scenario, fs::copy_options::recursive);
    fs::create_symlink("../../videos/clip.avi", scenario + "/clip.avi");
    fs::create_directory_symlink("../../videos/more", scenario + "/media");
    // Where the link's target lies relative to the scenario folder, taken from the root's.
    fs::create_directories(m_dir + "/roots/videos");
    std::ofstream(m_dir + "/roots/videos/clip.avi") << "a file of the user's";

    ASSERT_EQ(layOut(scenario, root), 0) << m_said;
    EXPECT_EQ(m_said, "");
    EXPECT_FALSE(fs::is_symlink(root + "/scenario/clip.avi"));
    EXPECT_EQ(readAll(root + "/scenario/clip.avi"), "the clip's bytes");
    EXPECT_EQ(readAll(root + "/scenario/media/second.avi"), "the second clip's bytes");
    EXPECT_EQ(readAll(m_dir + "/roots/videos/clip.avi"), "a file of the user's");
    EXPECT_FALSE(fs::exists(m_dir + "/roots/more"));
    EXPECT_EQ(readAll(videos + "/clip.avi"), "the clip's bytes");

    // A linked folder that holds the link would be copied into itself without end.
    fs::create_directory_symlink("..", scenario + "/media-up");
    fs::remove(scenario + "/media");
    fs::create_directory_symlink("../mine", scenario + "/again");
    EXPECT_EQ(layOut(scenario, m_dir + "/roots/second"), 1) << m_said;
    EXPECT_NE(m_said.find("links to a folder that holds it"), std::string::npos) << m_said;
}

// A link the scenario keeps to a video or a folder that is gone (or to itself) is left out with a
// line that names it, and everything else is laid out: it once stopped the layout half-way with a
// line that named only the scenario folder.
TEST_F(Layout, aLinkThatLeadsNowhereIsLeftOutWithALineNamingItAndTheRestIsLaidOut) {
    const std::string scenario = m_dir + "/scenario";
    fs::create_directories(scenario + "/media");
    std::ofstream(scenario + "/media/kept.avi") << "a clip that is there";
    fs::create_symlink("../gone/old.avi", scenario + "/old.avi");
    fs::create_directory_symlink("../../gone", scenario + "/media/more");
    fs::create_symlink("itself", scenario + "/itself");
    ASSERT_EQ(layOut(scenario), 0) << m_said;
    const std::string root = m_dir + "/root/scenario";
    const struct {
        const char* link;
        const char* why;
    } left[] = {{"/old.avi", "a symbolic link to ../gone/old.avi, which is not there"},
                {"/media/more", "a symbolic link to ../../gone, which is not there"},
                {"/itself", "a symbolic link to itself, which leads round a loop of links"}};
    for (const auto& l : left) {
        SCOPED_TRACE(l.link);
        EXPECT_NE(m_said.find("kv_lay_out_root: " + scenario + l.link + " is " + l.why +
                              ": left out of the layout\n"),
                  std::string::npos)
            << m_said;
        EXPECT_FALSE(fs::exists(fs::symlink_status(root + l.link)));
    }
    EXPECT_EQ(std::count(m_said.begin(), m_said.end(), '\n'), 3) << m_said;
    EXPECT_EQ(readAll(root + "/media/kept.avi"), "a clip that is there");
    for (const char* file : {"video.json", "platform.json", "system.json"})
        EXPECT_EQ(readAll(root + "/" + file), readAll(scenario + "/" + file)) << file;
}

}  // namespace
