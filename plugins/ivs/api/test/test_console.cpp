// The business layer's console through the Debug slot: finding the handle, the switches and their
// camera lists, periods, the frame and fps statistics, and the report files it makes.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/api/test/cmd_fixture.h"

namespace ivstest {
namespace {

class IvsConsole : public IvsCommands {
protected:
    void SetUp() override {
        m_edit = [](std::string& cfg) { setKey(cfg, "common", "debug", "1"); };
        IvsCommands::SetUp();
    }
    int32_t run(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        return m_h->common.Debug(&m_h->common, (int32_t)argv.size(), argv.data());
    }
    zvivs_ids_camera_debug_t* camera(int32_t id) {
        ZVIVS_SDK_Utils_RbTreeNode* n =
            ZVIVS_SDK_Utils_RbTreeFind(obj()->debug_tree, (uintptr_t)(intptr_t)id);
        return n ? reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value) : nullptr;
    }
    std::string name() const {
        char w[40];
        snprintf(w, sizeof(w), "ids_%p", (void*)ZVIVS_IDS_GetObj(m_h));
        return w;
    }
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool privateMode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0133) == 0;
}

TEST_F(IvsConsole, FindsItsHandleAndSwitchesTheListedCameras) {
    handle(6);
    for (uint32_t cam : {0u, 3u, 5u}) firstFrame(cam);
    ASSERT_NE(camera(3), nullptr);
    // The console reaches "ids_0x..." words only when they are registered; the handler itself
    // refuses an address that is no handle's.
    std::vector<std::string> words = {"ids_0x1", "print", "frames"};
    std::vector<char*> argv = {&words[0][0], &words[1][0], &words[2][0]};
    EXPECT_EQ(ZVIVS_IDS_LocalDebug(3, argv.data()), -2);
    EXPECT_TRUE(m_log.has("Cannot find obj(0x1) in ids module"));
    EXPECT_EQ(run({name(), "print", "frames"}), 0);
    EXPECT_TRUE(m_log.has("Found pObj("));
    EXPECT_TRUE(m_log.has("Channel Frames Info"));
    auto detect = [&] {
        return std::to_string(camera(0)->print_detect) + std::to_string(camera(3)->print_detect) +
               std::to_string(camera(5)->print_detect);
    };
    EXPECT_EQ(run({"ids", "print", "detect", "on"}), 0);
    EXPECT_EQ(detect(), "111");
    run({"ids", "print", "detect", "off"});
    run({"ids", "print", "detect", "on", "3"});
    EXPECT_EQ(detect(), "010");
    run({"ids", "print", "detect", "off"});
    m_log.clear();
    run({"ids", "print", "detect", "on", "3", "-2", "5"});
    EXPECT_EQ(detect(), "010");
    EXPECT_TRUE(m_log.has("camera_id -2 is wrong, ignro it and all left"));
    run({"ids", "print", "all", "on", "-1"});
    EXPECT_EQ(detect(), "111");
    EXPECT_EQ(camera(5)->print_alert, 1);
    run({"ids", "print", "all", "off"});
    // Each switch command sets its own switches only: detect, alert, fps, time of camera 3.
    const auto switches = [&] {
        const zvivs_ids_camera_debug_t* c = camera(3);
        return std::to_string(c->print_detect) + std::to_string(c->print_alert) +
               std::to_string(c->fps_on) + std::to_string(c->time_on);
    };
    struct Switch {
        const char *group, *what, *on;
    } table[] = {{"print", "detect", "1000"},
                 {"print", "alert", "0100"},
                 {"print", "all", "1100"},
                 {"statistic", "fps", "0010"},
                 {"statistic", "time", "0001"}};
    for (const Switch& t : table) {
        run({"ids", t.group, t.what, "on", "3"});
        EXPECT_EQ(switches(), t.on) << t.group << " " << t.what;
        run({"ids", t.group, t.what, "off", "3"});
        EXPECT_EQ(switches(), "0000") << t.group << " " << t.what;
    }
    // Periods: missing or below 1 give the defaults.
    m_log.clear();
    run({"ids", "set", "statistic"});
    EXPECT_EQ(obj()->stat_period, 25);
    EXPECT_TRUE(
        m_log.has("'set statistic' command should provide n as print period, use default 25"));
    run({"ids", "set", "print", "0"});
    EXPECT_EQ(obj()->print_period, 1);
    run({"ids", "set", "print", "7x"});
    EXPECT_EQ(obj()->print_period, 1);
    run({"ids", "set", "print", "3"});
    EXPECT_EQ(obj()->print_period, 3);
    m_log.clear();
    run({"ids", "frobnicate"});
    EXPECT_TRUE(m_log.has("Unsupport cmd(frobnicate), please check"));
    EXPECT_TRUE(m_log.has("IDS debug command list:"));
    run({"ids", "print", "caps"});
    EXPECT_TRUE(m_log.has("IDS Handle Caps"));
    // Every Destroy takes "ids" away, also while another handle lives; its own word stays.
    ivs_handle_t* second = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(second, nullptr);
    m_host->destroy(second);
    // One word: an unbound command's second word would name the file its help is written to.
    EXPECT_EQ(run({"ids"}), -1);
    EXPECT_EQ(run({name(), "help"}), 0);
}

TEST_F(IvsConsole, ResultPrintsAndStatisticsFollowTheirPeriods) {
    handle(2);
    firstFrame(0);
    run({"ids", "set", "print", "3"});
    run({"ids", "print", "detect", "on", "0"});
    run({"ids", "statistic", "fps", "on"});
    m_log.clear();
    for (uint32_t f = 2; f <= 26; ++f) firstFrame(0, f);
    EXPECT_EQ(m_log.count("End of detect results print"), 8);
    EXPECT_EQ(m_log.count("Frames FPS Statistic Info"), 1);
    run({"ids", "print", "frames"});
    EXPECT_TRUE(m_log.has("[ZVIVS_IDS] |           0|"));
    EXPECT_EQ(camera(0)->input_frames, 26u);
    EXPECT_EQ(camera(0)->process_done, 26u);
    // Latency reports go to the named file, created without execute or write rights for others.
    run({"ids", "statistic", "time", "on", "logFileOn", "./time.log", "0"});
    EXPECT_EQ(obj()->debug_log_on, 1);
    for (uint32_t f = 27; f <= 51; ++f) firstFrame(0, f);
    std::string path = kv::cameraPath("./time.log");
    EXPECT_NE(fileText(path).find("Frames Time Cost Info"), std::string::npos);
    EXPECT_TRUE(privateMode(path));
    run({"ids", "statistic", "time", "off", "logFileOff"});
    EXPECT_EQ(obj()->debug_log_on, 0);
    EXPECT_STREQ(obj()->debug_log_path, "");
    EXPECT_EQ(camera(0)->time_on, 0);
    std::string longPath(600, 'a');
    run({"ids", "statistic", "time", "on", "logFileOn", longPath, "0"});
    EXPECT_EQ(obj()->debug_log_on, 0);
}

TEST_F(IvsConsole, DisallowedHandlesLibraryInformationAndLogLevels) {
    m_edit = nullptr;
    IvsCommands::TearDown();
    IvsCommands::SetUp();
    handle(2);
    firstFrame(0);
    m_log.clear();
    EXPECT_EQ(run({"ids", "print", "frames"}), 0);
    EXPECT_TRUE(m_log.has("debug disallowed"));
    EXPECT_FALSE(m_log.has("Channel Frames Info"));
    std::vector<std::string> words = {"libinfo", "./lib.txt"};
    std::vector<char*> argv = {&words[0][0], &words[1][0]};
    EXPECT_EQ(ZVIVS_SDK_DebugRt(2, argv.data()), 0);
    std::string path = kv::cameraPath("./lib.txt");
    EXPECT_NE(fileText(path).find("Lib Info Begin"), std::string::npos);
    EXPECT_TRUE(privateMode(path));
    m_log.clear();
    std::vector<std::string> one = {"algloglevel"};
    char* oneArgv[] = {&one[0][0]};
    EXPECT_EQ(ZVIVS_SDK_DebugRt(1, oneArgv), 0);
    EXPECT_TRUE(m_log.has("alg set loglevel argc must more than 2!"));
}

}  // namespace
}  // namespace ivstest
