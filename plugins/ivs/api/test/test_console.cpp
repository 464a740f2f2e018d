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

// With the camera debug switch on, binding a camera makes its debug record under its id, its first
// frame's video information fills in the frame rate and the size, and unbinding frees it.
TEST_F(IvsConsole, ACamerasDebugRecordFollowsItsBindingAndVideoInformation) {
    handle(6);
    firstFrame(3);
    zvivs_ids_camera_debug_t* rec = camera(3);
    ASSERT_NE(rec, nullptr);
    const zvivs_pic_v2_t& pic = m_host->picture(3, 2)->pic;
    EXPECT_EQ(rec->camera_id, 3);
    EXPECT_EQ(rec->fps, pic.fps);
    EXPECT_EQ(rec->width, 320);
    EXPECT_EQ(rec->height, 180);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 3), 0);
    uint8_t other[128] = {};
    const int32_t id = 9;
    memcpy(other + 24, &id, sizeof(id));
    const uint64_t nothing[4] = {~0ull, ~0ull, ~0ull, ~0ull};  // no algorithm: the record alone
    ASSERT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, other, nothing, 0, 0), 0);
    ASSERT_NE(camera(9), nullptr);
    EXPECT_EQ(camera(9)->camera_id, 9);
    EXPECT_EQ(camera(9)->fps, 0) << "no video information yet";
    ASSERT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, other, nothing, 1, 0), 0);
    EXPECT_EQ(camera(9), nullptr);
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
    run({"ids", "print", "detect", "off"});
    // Only a first id of -1 means all cameras; a later one ends the list like any negative id.
    run({"ids", "print", "detect", "on", "3", "-1"});
    EXPECT_EQ(detect(), "010");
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
    for (const char* group : {"print", "statistic"}) {
        m_log.clear();
        run({"ids", group, "speed", "on"});
        EXPECT_TRUE(m_log.has("Unsupport cmd(speed), please check")) << group;
    }
    run({"ids", "print", "caps"});
    EXPECT_TRUE(m_log.has("IDS Handle Caps"));
    // "utils" runs the words after it as an SDK command; its answer is not passed on.
    m_log.clear();
    EXPECT_EQ(run({"ids", "utils"}), 0);
    EXPECT_TRUE(m_log.has("Unsupport cmd(utils), please check"));
    EXPECT_EQ(run({"ids", "utils", "libinfo", "./utils.txt"}), 0);
    EXPECT_NE(fileText(kv::cameraPath("./utils.txt")).find("Lib Info Begin"), std::string::npos);
    EXPECT_EQ(run({"ids", "utils", "no_such_command"}), 0);
    EXPECT_TRUE(m_log.has("invalid cmd!"));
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

// The printed tables of one result: every object with its move and in/out words taken from its
// last track-like attribute, every alert with its function name, its status symbol (only for a
// single status bit, only for types that have one) and its objects, also when the type is unknown.
TEST_F(IvsConsole, ResultTablesListObjectsAndAlertsWithTheirWords) {
    handle(2);
    firstFrame(0);
    run({"ids", "print", "all", "on", "0"});
    // Attribute words: type 58 carries move / in-out at words 7 / 6, type 104 at words 3 / 2.
    uint32_t track[8] = {32, 58, 0, 0, 0, 0, 3, 2};
    uint32_t region[4] = {16, 104, 5, 4};
    uint32_t other[8] = {32, 44, 0, 0, 0, 0, 9, 9};
    zvivs_pub_obj_info_t objs[2];
    memset(objs, 0, sizeof(objs));
    objs[0].id = 11, objs[0].type = 1, objs[0].state = 2, objs[0].conf = 8050;
    objs[0].rect[0] = 1, objs[0].rect[1] = 2, objs[0].rect[2] = 3, objs[0].rect[3] = 4;
    objs[0].attr_num = 3;
    objs[0].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(track);
    objs[0].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(region);
    objs[0].attr_data[2] = reinterpret_cast<zvivs_obj_attr_t*>(other);
    objs[1].id = 12, objs[1].type = 3, objs[1].sub_type = 7;
    objs[1].rect[0] = 10, objs[1].rect[1] = 20, objs[1].rect[2] = 30, objs[1].rect[3] = 40;
    objs[1].attr_num = 1;
    objs[1].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(track);
    zvivs_rule_cfg_t rule;
    memset(&rule, 0, sizeof(rule));
    rule.rule_id = 9;
    zvivs_func_info_head_t line{8, 0x10001}, traffic{8, 0x10060}, unknown{8, 0x10008},
        rioter{8, 0x10007};
    zvivs_pub_obj_info_t* ext[1] = {&objs[1]};
    zvivs_alert_info_t alerts[4];
    memset(alerts, 0, sizeof(alerts));
    const struct {
        zvivs_func_info_head_t* fn;
        uint32_t alarm;
        int32_t objNr;
    } shape[4] = {{&line, 0x1, 1}, {&traffic, 0x3, 0}, {&unknown, 0x1, 1}, {&rioter, 0x1, 1}};
    for (int i = 0; i < 4; ++i) {
        alerts[i].rule = &rule;
        alerts[i].function_nr = 1;
        alerts[i].function_info_ptr[0] = shape[i].fn;
        alerts[i].alarm = shape[i].alarm;
        alerts[i].obj_nr = shape[i].objNr;
        alerts[i].obj_info[0] = shape[i].objNr ? &objs[0] : nullptr;
    }
    alerts[1].obj_nr_ext = 1, alerts[1].obj_info_ext = ext, alerts[1].word176 = 12;
    zvivs_vds_result_t res;
    memset(&res, 0, sizeof(res));
    res.byte_size = sizeof(res);
    res.frame_id = 7;
    res.obj_nr = 2, res.obj_ptr = objs;
    res.alert_nr = 4, res.alert_info_ptr = alerts;
    m_log.clear();
    ASSERT_EQ(ZVIVS_IDS_Debug_PrintResult(obj(), &res), 0);
    EXPECT_TRUE(m_log.has("camera id:    0| frame id:         7| objects number:   2"));
    EXPECT_TRUE(
        m_log.has("[ZVIVS_IDS] |     0 |         11 |     1 |        0 | [(    1,     2),"
                  "(    3,     4)] |     2 |    4 |     5 |   80.50 |        3 |\n"));
    EXPECT_TRUE(
        m_log.has("[ZVIVS_IDS] |     1 |         12 |     3 |        7 | [(   10,    20),"
                  "(   30,    40)] |     0 |    2 |     3 |    0.00 |        1 |\n"));
    EXPECT_TRUE(m_log.has("alerts:    4 | policy:  0"));
    EXPECT_TRUE(
        m_log.has("[ZVIVS_IDS] |      0 |          9 |            AlertLine |"
                  "                 -->  |       1 |"));
    EXPECT_TRUE(
        m_log.has("[ZVIVS_IDS] |      1 |          9 |    TrafficStatistics |"
                  "                      |       1 |                 cars:   12"));
    EXPECT_TRUE(
        m_log.has("[ZVIVS_IDS] |      3 |          9 |               Rioter |"
                  "                      |       1 |"));
    EXPECT_TRUE(m_log.has("Alert function type: 65544 not support yet!"));
    EXPECT_FALSE(m_log.has("|      2 |          9 |")) << "an unknown type has no alert line";
    // Object A: the detection table, then the alerts 0, 2 and 3; B: the detection table and the
    // extra objects of alert 1.
    EXPECT_EQ(m_log.count("[(    1,     2),(    3,     4)]"), 4);
    EXPECT_EQ(m_log.count("[(   10,    20),(   30,    40)]"), 2);
    EXPECT_EQ(m_log.count("End of alert result print"), 1);
    // Without alerts there is no alert table.
    res.alert_nr = 0;
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_Debug_PrintResult(obj(), &res), 0);
    EXPECT_EQ(m_log.count("End of detect results print"), 1);
    EXPECT_FALSE(m_log.has("End of alert result print"));
    // An unknown camera prints nothing.
    res.camera_id = 1;
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_Debug_PrintResult(obj(), &res), 0);
    EXPECT_FALSE(m_log.has("End of detect results print"));
    EXPECT_EQ(ZVIVS_IDS_Debug_PrintResult(obj(), nullptr), -2);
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

// A camera's first frame files its debug record under its id, with its frame rate and size.
TEST_F(IvsConsole, AFirstFrameFilesTheCamerasDebugRecord) {
    handle();
    firstFrame(1);
    const zvivs_ids_camera_debug_t* rec = camera(1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->camera_id, 1);
    EXPECT_EQ(rec->fps, 2500);
    EXPECT_EQ(rec->width, 320);
    EXPECT_EQ(rec->height, 180);
    EXPECT_EQ(camera(0), nullptr) << "camera 0 was not seen";
}

}  // namespace
}  // namespace ivstest
