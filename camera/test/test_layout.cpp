// The layout of a camera root (kv_lay_out_root, as scripts/demo and the end-to-end harness use it)
// refuses a scenario that the stand-ins would not take, with a line per problem that names the
// file: a document past the reader's limits, a key none of its files knows, a missing folder or
// one without scenario files. The tool runs as a process of its own, as the demo starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int layOut(const std::string& scenario) {
        const std::string said = m_dir + "/said.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::string tool = KV_LAY_OUT_ROOT, image = m_dir + "/image", dir = scenario,
                    root = m_dir + "/root";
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

}  // namespace
