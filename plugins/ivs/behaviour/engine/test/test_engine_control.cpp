// Control commands, the heat map, the console and the auxiliary wrapper's vehicle sub-type filter.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

using balgtest::EngineFixture;
using balgtest::TrackedObject;

namespace {

// The words are taken by value because the handler wants writable char pointers. Each pointer
// leads into a string owned by this call, so argv is valid only until the return. The first word
// stands where a program name would; the tests here pass "alg" there and the command word second.
int32_t console(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return balg_rule_callback(static_cast<int32_t>(argv.size()), argv.data());
}

// Same calling form as console, but for the auxiliary wrapper's handler. The two handlers set
// separate log levels, "balg_tba" and "balg_tba_3rd", so a word sent to one must not be expected
// to act on the other.
int32_t console3rd(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return balg_tba_3rd_debug(static_cast<int32_t>(argv.size()), argv.data());
}

// Names and handlers run in parallel: collect pushes to both, so index i of one belongs to index i
// of the other. refuseOne pushes a name alone, which breaks that pairing, so a test that looks
// handlers up has to clear both lists first.
std::vector<std::string> g_registered;
std::vector<zvivs_alg_debug_func_t> g_handlers;
// Host side of the registration: the engine hands over its record as an untyped pointer. The name
// is copied into a string, and the answer 0 accepts the entry so that the registration goes on to
// the next one.
int32_t collect(void* reg) {
    g_registered.push_back(static_cast<balg_rule_callback_t*>(reg)->name);
    g_handlers.push_back(static_cast<balg_rule_callback_t*>(reg)->func);
    return 0;
}

// A host whose console refuses one name (its table full, say).
std::string g_refused;
// The name is recorded before the answer is chosen, so a refused name still appears in
// g_registered. If the command stops there, as it must, that name is the last entry.
int32_t refuseOne(void* reg) {
    const std::string name = static_cast<balg_rule_callback_t*>(reg)->name;
    g_registered.push_back(name);
    return name == g_refused ? -7 : 0;
}

}  // namespace

// The tests drive the engine through its C interface and then look at its internal records through
// engine(). A test that releases the engine itself sets handle to null afterwards, so that the
// dead pointer is not used again.
class BalgControl : public EngineFixture {
protected:
    // A plain cast without a check: the result can be followed only after createEngine has
    // succeeded and before the release.
    tba_handle* engine() const { return static_cast<tba_handle*>(handle); }
};

// The host's refusal of a registration is the command's answer, and nothing after it registers.
TEST_F(BalgControl, aRefusedRegistrationIsTheAnswer) {
    // These are the first three names of the full registration order, so the refusal is tried at
    // the first, second and third step. For "balg_tba_cali" the list should end up as "balg_tba",
    // "balg_tba_cali".
    for (const char* name : {"balg_tba", "balg_tba_cali", "balg_tba_3rd"}) {
        SCOPED_TRACE(name);
        g_refused = name;
        // Cleared in each round, since a name left from the round before would satisfy the check
        // for a non-empty list even if nothing had been registered.
        g_registered.clear();
        zvivs_alg_debugcmd_reg_t reg{};
        reg.byte_size = sizeof reg;
        reg.cbFunc = refuseOne;
        balgtest::StdoutCapture quiet;
        balgtest::LogCapture log;
        // The comparison reads 0 > answer, so a negative answer is demanded without tying the test
        // to the -7 itself. The handle is null because registration needs no engine.
        EXPECT_GT(0, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
        ASSERT_FALSE(g_registered.empty());
        EXPECT_EQ(name, g_registered.back());
    }
    g_refused.clear();
    g_registered.clear();
}

TEST_F(BalgControl, videoUpdateNormalisesTheRateOnce) {
    ASSERT_EQ(0, createEngine());
    EXPECT_EQ(25, engine()->p_tba_param->basic_param.video_info.rate);
    balg_video_info_t v = video;
    v.image.width = 1280;
    v.image.height = 720;
    // The rate arrives here in hundredths: 2500 is stored as 25. The reader balg_tba_video_fps
    // must then give 25 as it stands; dividing by 100 a second time would lose the rate.
    v.rate = 2500;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v));
    EXPECT_EQ(25, engine()->p_tba_param->basic_param.video_info.rate);
    EXPECT_EQ(25, balg_tba_video_fps(engine()->p_tba_param));
    EXPECT_EQ(1280, engine()->p_tba_param->basic_param.video_info.image.width);
    // The bad rate travels with a new width of 640. The stored width staying at 1280 shows that
    // the record is checked as a whole before any of it is copied.
    v.rate = 0;
    v.image.width = 640;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v));
    EXPECT_EQ(1280, engine()->p_tba_param->basic_param.video_info.image.width);
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, nullptr));
    // The rate is made valid again so that the zero width alone is the reason for the refusal.
    v.rate = 25;
    v.image.width = 0;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v));
    EXPECT_EQ(1280, engine()->p_tba_param->basic_param.video_info.image.width);
}

TEST_F(BalgControl, policiesVersionAndUnknownCommands) {
    ASSERT_EQ(0, createEngine());
    zvivs_alert_result_policy_t policy{};
    // Kind 43 is answered with 0 but changes nothing, while kind 44 is stored. A caller therefore
    // cannot tell from the answer whether the policy was taken; the test has to read policy_type.
    policy.kind = 43;
    policy.policy_type = 1;
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_SET_ALERT_POLICY, &policy));
    EXPECT_EQ(0, engine()->p_tba_output->policy_type);
    policy.kind = 44;
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_SET_ALERT_POLICY, &policy));
    EXPECT_EQ(1, engine()->p_tba_output->policy_type);
    // Starts at -1, which is neither of the answers expected below, so a command that returned 0
    // without writing would be noticed.
    zvivs_alg_tba_mot_output_policy_e mot = -1;
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY, &mot));
    EXPECT_EQ(3, mot);
    // one output trajectory entry is enough for the tracker's trajectories, none is not
    int32_t& traj = engine()->p_tba_param->cap_param.max_ot_traj_len;
    const int32_t configured = traj;
    // Each pair holds the trajectory length and the policy expected for it: length 1 gives 3,
    // length 0 gives 0. traj is a reference into the live engine's parameters, so the configured
    // length is put back after the loop.
    for (const auto& c : {std::pair<int32_t, int32_t>{1, 3}, {0, 0}}) {
        traj = c.first;
        mot = -1;
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY, &mot));
        EXPECT_EQ(c.second, mot) << c.first;
    }
    traj = configured;
    // the memory query answers a heap of 64 bytes in a record of 48
    zvivs_tba_mem_cfg_t cfg{};
    // A value other than the expected 64, so the check shows that the query really writes the
    // field.
    cfg.heap_size = 999;
    zvivs_alg_mem_t query{};
    query.mem_cfg = &cfg;
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_CMD_MEM, &query));
    EXPECT_EQ(64u, cfg.heap_size);
    EXPECT_EQ(48u, cfg.byte_size);
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_CMD_MEM, nullptr));
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_UPDATE_TRACK_INFO, nullptr));
    zvivs_alg_version_s version{};
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &version));
    ASSERT_NE(nullptr, version.version);
    // rfind with position 0 tests for a prefix: it returns 0 only if the text begins with these
    // words, and whatever follows them is left open.
    EXPECT_EQ(0, std::string(version.version).rfind("balg_tba-2.12.0", 0));
    // An unknown command gives -2, whereas a bad handle or record gives -15. The handle is valid
    // here, so the command number is what gets refused.
    EXPECT_EQ(-2, ZVIVS_ALG_TBA_Control(handle, 4242, &version));
    // The record is a good one and just the handle is null, which separates this refusal from
    // those of a bad record in the video test.
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &video));
}

// The commands that need an engine check the handle first: a null or foreign one gets -15 and
// its record is not looked at.
TEST_F(BalgControl, commandsOfAnEngineRefuseANullOrForeignHandle) {
    const int32_t checked[] = {ZVIVS_ALG_GET_FEATURE_VERSION,
                               ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK,
                               ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO,
                               ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO,
                               ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO,
                               ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY,
                               ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP,
                               ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE,
                               ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE,
                               ZVIVS_ALG_TBA_CMD_UPDATE_DB,
                               ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT,
                               ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE};
    // Stands in for memory that is not an engine: 512 bytes, so that a check may read words from
    // it without leaving the block. The uniform filling also lets the end of the test prove that
    // nothing was written.
    std::vector<int64_t> foreign(64, 0x2222);
    for (const int32_t cmd : checked) {
        // The record is null in both calls, so a command that followed it before testing the
        // handle would fault instead of answering -15.
        EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(nullptr, cmd, nullptr)) << cmd;
        EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(foreign.data(), cmd, nullptr)) << cmd;
    }
    // A policy may go to no engine at all, but one given to a foreign block is refused before
    // the block is read or written.
    zvivs_alert_result_policy_t policy{};
    // Kind 44 with type 1 is the combination a real engine stores, so the refusal below can come
    // from the handle alone.
    policy.kind = 44;
    policy.policy_type = 1;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(foreign.data(), ZVIVS_ALG_CMD_SET_ALERT_POLICY, &policy));
    EXPECT_EQ(std::vector<int64_t>(64, 0x2222), foreign);
}

// A handle whose own word is right but whose closing word behind its block was overwritten is
// no engine: frames, commands and release are all refused until the word is back.
TEST_F(BalgControl, aSpoiltClosingWordRefusesTheHandle) {
    ASSERT_EQ(0, createEngine());
    // The engine holds a pointer to its own closing word. It is fetched once up front and used
    // both to spoil the word and to restore it.
    int32_t* closing = engine()->p_mem_check_magic;
    ASSERT_NE(nullptr, closing);
    *closing = 0x1112;
    EXPECT_EQ(-15, frame({}));
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &video));
    // A refused release must leave the engine whole. That is why the word can be put back
    // afterwards and the next frame is accepted; if the refusal had freed anything, the frame at
    // the end would run on dead memory.
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Release(handle));
    *closing = 0x1111;
    EXPECT_EQ(0, frame({}));
}

// Command 1052 checks its record before it picks representatives of the people it lists.
TEST_F(BalgControl, calibrationObjectFilterChecksItsRecord) {
    ASSERT_EQ(0, createEngine());
    zvivs_pub_obj_info_t people[4] = {}, out[4] = {};
    // Four people in one column, each 40 wide and 80 high: rect holds left, top, right, bottom.
    // With i = 2 the box runs from 500 to 580 vertically. The boxes are 120 apart, so none
    // overlaps another, and the ids 1 to 4 follow the vertical order.
    for (int i = 0; i < 4; ++i) {
        people[i].byte_size = sizeof people[i];
        people[i].id = static_cast<uint32_t>(i + 1);
        people[i].type = 1;
        people[i].rect[0] = 400;
        people[i].rect[2] = 440;
        people[i].rect[1] = static_cast<int16_t>(100 + 200 * i);
        people[i].rect[3] = static_cast<int16_t>(180 + 200 * i);
    }
    // Builds a zeroed record and sets the three inputs. out_obj_nr thus starts at 0, and the 4
    // found after the good request must have been written by the command.
    const auto request = [&](int32_t n, zvivs_pub_obj_info_t* in, zvivs_pub_obj_info_t* o) {
        zvivs_filter_calirect_monocular_algorithm_info_t r{};
        r.in_obj = in;
        r.in_obj_nr = n;
        r.out_obj = o;
        return r;
    };
    // Each record is wrong in one point: no people, a negative count, no input list, no output
    // list. A check that went missing would therefore show up by itself.
    zvivs_filter_calirect_monocular_algorithm_info_t bad[] = {
        request(0, people, out), request(-1, people, out), request(4, nullptr, out),
        request(4, people, nullptr)};
    for (auto& r : bad)
        EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT, &r));
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT, nullptr));
    auto good = request(4, people, out);
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT, &good));
    // All four spread-out people come back and in the order given, with id 1 first and id 4 last.
    ASSERT_EQ(4, good.out_obj_nr);
    EXPECT_EQ(1u, out[0].id);
    EXPECT_EQ(4u, out[3].id);
}

// A measurement the calibration refuses is returned, and the length is not written.
TEST_F(BalgControl, aRefusedScreenMeasurementLeavesTheLength) {
    ASSERT_EQ(0, createEngine());
    // Both ends lie at height 700, so the line is horizontal and 200 long on the screen.
    const zvivs_calibrate_line_t line{{300, 700}, {500, 700}};
    // A negative start value cannot be taken for a measured length, so finding it again proves
    // that the output was not touched.
    int32_t length = -7;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &line, 1, &length));
    EXPECT_EQ(-7, length);
}

TEST_F(BalgControl, solutionFunctionsSwitchTheWrapperPerEngine) {
    ASSERT_EQ(0, createEngine());
    zvivs_solution_function_config_t s{};
    // For type 4 the flag works in reverse of the word enable: 1 sets db_compare_disabled and 2
    // clears it. The flag is read through p_3rd_handle because the wrapper's view of the
    // parameters is the one the command has to reach.
    s.solution_function_type = 4;
    s.enable = 1;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    EXPECT_EQ(1, engine()->p_3rd_handle->p_tba_param->cap_param.db_compare_disabled);
    s.enable = 2;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    EXPECT_EQ(0, engine()->p_3rd_handle->p_tba_param->cap_param.db_compare_disabled);
}

// Scan mode takes its PTZ block once and keeps it when switched off; the attribute switch follows
// its enable; the callback pair and the base map are kept as sent; a gallery extension beyond the
// capability is refused with an answer of 0.
TEST_F(BalgControl, statefulCommandsKeepWhatTheySet) {
    ASSERT_EQ(0, createEngine());
    zvivs_solution_function_config_t s{};
    s.solution_function_type = 5;
    s.enable = 1;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    // The pointer is kept to compare it later. Enabling a second time and switching off must both
    // leave this same block in place; a fresh one would lose the first block's memory handle.
    tba_ptzinfo_t* block = engine()->p_tba_ptzinfo;
    ASSERT_NE(nullptr, block);
    EXPECT_NE(nullptr, block->hMem);
    EXPECT_EQ(1, engine()->p_tba_param->function_param.scan_create_enable);
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    EXPECT_EQ(block, engine()->p_tba_ptzinfo);
    s.enable = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    // Switching off clears scan_enable, which is a different field from the scan_create_enable
    // checked after switching on.
    EXPECT_EQ(0, engine()->p_tba_param->function_param.scan_enable);
    EXPECT_EQ(block, engine()->p_tba_ptzinfo);

    // Type 1 follows enable the natural way round: 1 clears attr_feat_disabled and 0 sets it. This
    // is the opposite of type 4, where 1 sets the disabling flag.
    s.solution_function_type = 1;
    s.enable = 1;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    EXPECT_EQ(0, engine()->p_3rd_handle->p_tba_param->cap_param.attr_feat_disabled);
    s.enable = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    EXPECT_EQ(1, engine()->p_3rd_handle->p_tba_param->cap_param.attr_feat_disabled);
    // These types are answered with 0 too, so a caller does not get an error for a type that has
    // no switch tested here.
    for (const int32_t type : {0, 2, 3, 9}) {
        s.solution_function_type = type;
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    }

    // The addresses of two locals serve as recognisable values and are merely compared. The first
    // is not a function, so no frame may run on this engine after the registration.
    int anchor = 0;
    zvivs_trans_data_cb_t cb{};
    cb.cb = &anchor;
    cb.user = &cb;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK, &cb));
    EXPECT_EQ(&anchor, engine()->p_trans_data_cb->cb);
    EXPECT_EQ(&cb, engine()->p_trans_data_cb->user);
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK, nullptr));

    zvivs_alg_tba_base_map_t map{};
    // Filling by bytes gives the padding a known value as well, which the byte comparison below
    // depends on. The pattern is not zero, so an untouched, zeroed record would not pass as a
    // copy.
    std::memset(&map, 0x5a, sizeof map);
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &map));
    EXPECT_EQ(0, std::memcmp(&map, &engine()->p_tba_param->base_map, sizeof map));

    // A precondition of the next step: neither gallery bit, 0x10 or 0x100, may be set, otherwise
    // the extension would be accepted and stored.
    ASSERT_EQ(0, engine()->p_tba_param->function_param.third_module & 0x110);
    zvivs_rule_func_ext_info_t ext{};
    ext.byte_size = 256;
    balgtest::LogCapture log;
    // Since the answer is 0 in spite of the refusal, the log line and the unset func_ext_valid are
    // what shows that nothing was stored.
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_DB, &ext));
    EXPECT_TRUE(log.has("control_update_db failed! Not allowed beyond alg capability"));
    EXPECT_EQ(0, engine()->p_tba_rule->func_ext_valid);
}

// The scan mode's PTZ block has a memory handle of its own, which release gives back.
TEST_F(BalgControl, releaseGivesBackTheScanModeBlock) {
    // Asks twice: the first call, with no array, gives the number of entries, and the second fills
    // an array of that size. Several entries may carry the same name, so their bytes are summed.
    const auto scanBytes = [] {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        int64_t bytes = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (v[i].name != nullptr && std::string(v[i].name) == "balg_tba_scan")
                bytes += v[i].usingBytes;
        return bytes;
    };
    // Measured before the engine exists, so that bytes held under this name by something else
    // cancel out in both comparisons.
    const int64_t before = scanBytes();
    ASSERT_EQ(0, createEngine());
    zvivs_solution_function_config_t s{};
    s.solution_function_type = 5;
    s.enable = 1;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    // A lower bound rather than an exact size, so anything held under the name on top of the 1184
    // bytes does not fail the test.
    EXPECT_GE(scanBytes() - before, 1184);
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
    // The engine is gone, and a second release through the old pointer must not happen.
    handle = nullptr;
    EXPECT_EQ(before, scanBytes());
}

TEST_F(BalgControl, heatMapMarksOnlyMovingObjects) {
    ASSERT_EQ(0, createEngine());
    zvivs_alg_tba_heat_map_s map{};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    EXPECT_EQ(120u, map.byte_size);
    // The grid has one byte for each cell, 288 rows of 352 columns, which gives the 101376 bytes
    // compared below. A cell is found at row * 352 + column.
    EXPECT_EQ(288, map.rows);
    EXPECT_EQ(352, map.cols);
    ASSERT_NE(nullptr, map.map);
    EXPECT_EQ(std::vector<uint8_t>(101376, 0), std::vector<uint8_t>(map.map, map.map + 101376));

    // One object covers the whole picture and the other its top-left part. The second is deleted
    // by the tracker, and a further frame without it follows, so that a single stored object is
    // left to decide the grid.
    TrackedObject whole(1, 1), gone(2, 1);
    whole.at(0, 0, balgtest::kWidth, balgtest::kHeight);
    gone.at(0, 0, 960, 540);
    ASSERT_EQ(0, frame({&whole, &gone}));
    gone.obj.state = 4;  // the tracker deleted it
    whole.at(0, 0, balgtest::kWidth, balgtest::kHeight);
    ASSERT_EQ(0, frame({&whole, &gone}));
    ASSERT_EQ(0, frame({&whole}));
    tba_input_store_t* in = engine()->p_tba_input;
    ASSERT_EQ(1, in->tba_obj_nr);
    // The motion state is written straight into the engine's store, so the result does not depend
    // on how frames would have judged the movement. State 4 leaves the grid empty, and 5 marks it.
    in->p_tba_obj[0].attr_info.geometry_motion_state = 4;  // still at sensitivity 5
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    EXPECT_EQ(std::vector<uint8_t>(101376, 0), std::vector<uint8_t>(map.map, map.map + 101376));
    in->p_tba_obj[0].attr_info.geometry_motion_state = 5;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    EXPECT_EQ(std::vector<uint8_t>(101376, 1), std::vector<uint8_t>(map.map, map.map + 101376));
    // a box in the picture's top-left quarter marks its cells only; a box turned inside out
    // (right of its left, as a tracker may send) marks none
    zvivs_rect_t& box = in->p_tba_obj[0].base_info.rect;
    box = {
        {0, 0},
        {static_cast<int16_t>(balgtest::kWidth / 2), static_cast<int16_t>(balgtest::kHeight / 2)}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    size_t marked = 0;
    for (int i = 0; i < 101376; ++i) marked += map.map[i];
    // Half of 352 columns and half of 288 rows make 176 * 144 = 25344 cells. The last one marked
    // is row 143, column 175, and the next row and the next column must both be 0. The full grid
    // of the query before is gone, so each query starts from an empty grid.
    EXPECT_EQ(176u * 144u, marked);
    EXPECT_EQ(1, map.map[143 * 352 + 175]);
    EXPECT_EQ(0, map.map[144 * 352 + 175]);
    EXPECT_EQ(0, map.map[143 * 352 + 176]);
    // the bottom-right quarter: rows scale by the picture's height, columns by its width
    box = {
        {static_cast<int16_t>(balgtest::kWidth / 2), static_cast<int16_t>(balgtest::kHeight / 2)},
        {static_cast<int16_t>(balgtest::kWidth), static_cast<int16_t>(balgtest::kHeight)}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    marked = 0;
    for (int i = 0; i < 101376; ++i) marked += map.map[i];
    // The mirror case: row 144, column 176 is now the first marked cell, and its neighbours above
    // and to the left stay 0. Swapped scales or an end counted one too far would change the count
    // or one of these cells.
    EXPECT_EQ(176u * 144u, marked);
    EXPECT_EQ(1, map.map[144 * 352 + 176]);
    EXPECT_EQ(0, map.map[143 * 352 + 176]);
    EXPECT_EQ(0, map.map[144 * 352 + 175]);
    box = {{1800, 100}, {100, 1000}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    EXPECT_EQ(std::vector<uint8_t>(101376, 0), std::vector<uint8_t>(map.map, map.map + 101376));
    // The flush empties the grid itself, not only the objects that would mark it.
    box = {{0, 0},
           {static_cast<int16_t>(balgtest::kWidth), static_cast<int16_t>(balgtest::kHeight)}};
    // The grid is filled once more because a flush of an empty grid would prove nothing.
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &map));
    ASSERT_EQ(1, map.map[0]);
    uint8_t flush[128] = {0};
    // No new query follows the flush. map.map still points at the grid the engine holds, so the
    // zeros read through it show that the flush cleared that memory.
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_FLUSH, flush));
    EXPECT_EQ(0, in->tba_obj_nr);
    EXPECT_EQ(std::vector<uint8_t>(101376, 0), std::vector<uint8_t>(map.map, map.map + 101376));
}

namespace {
// A rule module that records the commands it is given.
std::vector<int32_t> g_moduleCommands;
// Has the signature of a module's control entry. It ignores the handle and the record, so it can
// be called for module slots that hold no state.
int32_t recordCommand(void*, int32_t cmd, void*) {
    g_moduleCommands.push_back(cmd);
    return 0;
}
}  // namespace

// Flush and a new base map reach every rule module; a region question without room for an
// object is refused.
TEST_F(BalgControl, flushAndBaseMapReachEveryModule) {
    ASSERT_EQ(0, createEngine());
    sub_rule_handle* sub = engine()->p_sub_handle;
    ASSERT_NE(nullptr, sub);
    // The control entry is the only one filled in; the other three are null. While these modules
    // are in place the engine may be given commands but no frames or rules.
    BalgTbaOperatorFunc spy{"spy", nullptr, nullptr, nullptr, recordCommand};
    sub_lib_rule modules[2] = {};
    // Both slots share one spy, so the recording counts the calls but does not say which module
    // received them.
    modules[0].p_operator = modules[1].p_operator = &spy;
    const int32_t num = sub->sub_lib_num;
    sub_lib_rule* const own = sub->p_sub_lib;
    sub->sub_lib_num = 2;
    sub->p_sub_lib = modules;
    g_moduleCommands.clear();
    uint8_t flush[128] = {0};
    const int32_t flushed = ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_FLUSH, flush);
    zvivs_alg_tba_base_map_t map{};
    const int32_t mapped = ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &map);
    // The engine's own modules go back before anything is checked. The replacement array lives on
    // this stack frame, and the engine must not still point to it when it is released.
    sub->sub_lib_num = num;
    sub->p_sub_lib = own;
    EXPECT_EQ(0, flushed);
    EXPECT_EQ(0, mapped);
    // Two modules and two commands give four entries: each command is passed to both modules
    // before the next command arrives.
    EXPECT_EQ((std::vector<int32_t>{ZVIVS_ALG_CMD_FLUSH, ZVIVS_ALG_CMD_FLUSH,
                                    ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP,
                                    ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP}),
              g_moduleCommands);

    std::vector<zvivs_pub_obj_info_t> out(2);
    zvivs_iaa_obj_info_in_region_s q{};
    // The first corner is the zeroed points[0], so the region is a proper triangle. With a valid
    // list as well, the missing room is the one thing wrong, and the 7 in obj_nr must survive.
    q.point_num = 3;
    q.points[1] = {1023, 0};
    q.points[2] = {0, 1023};
    q.obj = out.data();
    q.obj_nr = 7;
    q.max_obj_num = 0;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION, &q));
    EXPECT_EQ(7, q.obj_nr);
}

TEST_F(BalgControl, objectsInARegionAreTrackedVehicles) {
    ASSERT_EQ(0, createEngine());
    // Five vehicles with ids 10 to 14, then a person with id 20. The pointers for the frame are
    // collected in a later loop, because adding to the vector may move its elements.
    std::vector<TrackedObject> objs;
    for (int i = 0; i < 5; ++i) objs.emplace_back(10 + i, 2);
    objs.emplace_back(20, 1);
    objs.emplace_back(30, 2);  // a vehicle the tracker holds in another state
    std::vector<TrackedObject*> ptrs;
    for (size_t i = 0; i < objs.size(); ++i) {
        // Index 6 is the vehicle with id 30. It gets state 1 and the rest state 2, so it differs
        // from the five expected vehicles in its state and not in its type.
        objs[i].obj.state = i == 6 ? 1 : 2;
        objs[i].at(static_cast<int16_t>(100 + 200 * i), 400, static_cast<int16_t>(200 + 200 * i),
                   600);
        ptrs.push_back(&objs[i]);
    }
    ASSERT_EQ(0, frame(ptrs));
    std::vector<zvivs_pub_obj_info_t> out(8);
    zvivs_iaa_obj_info_in_region_s q{};
    q.point_num = 4;
    q.points[0] = {0, 0};
    q.points[1] = {1023, 0};
    q.points[2] = {1023, 1023};
    q.points[3] = {0, 1023};
    // There is room for two although five vehicles qualify. obj_nr then reports the number
    // written, 2, and not the number found, and the first two in tracking order are taken.
    q.max_obj_num = 2;
    q.obj = out.data();
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION, &q));
    ASSERT_EQ(2, q.obj_nr);
    EXPECT_EQ(10u, out[0].id);
    EXPECT_EQ(11u, out[1].id);
    q.max_obj_num = 8;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION, &q));
    EXPECT_EQ(5, q.obj_nr);  // neither the person nor the vehicle of state 1
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<uint32_t>(10 + i), out[i].id);
    // The box's centre in the 1024 space decides: a narrow region around the centres (186, 474)
    // and (293, 474) of the boxes at 300 and 500 pixels holds neither box's top corners.
    q.points[0] = {170, 455};
    q.points[1] = {310, 455};
    q.points[2] = {310, 495};
    q.points[3] = {170, 495};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION, &q));
    // The neighbouring boxes have their centres at 150 and 750 pixels, which are 80 and 400 in the
    // 1024 space. Both lie outside 170 to 310, so just ids 11 and 12 remain.
    ASSERT_EQ(2, q.obj_nr);
    EXPECT_EQ(11u, out[0].id);
    EXPECT_EQ(12u, out[1].id);
}

// The gallery extension is stored only with a gallery capability (either of its two bits); without
// one the command still answers 0 and stores nothing.
TEST_F(BalgControl, galleryExtensionNeedsItsCapability) {
    // 16 is 0x10 and 256 is 0x100, so each gallery bit is tried alone, and 0 stands for neither.
    for (const int third : {0, 16, 256}) {
        SCOPED_TRACE(third);
        const std::string text = balgtest::shippedNormal(
            {{"\"third_module\": 0", "\"third_module\": " + std::to_string(third)}});
        ASSERT_FALSE(text.empty());
        // The scene file has to be written before createEngine, since the capability under test
        // comes from the configuration read at creation. That is also why each round makes and
        // releases its own engine.
        writeSceneFile("balg_tba_normal.json", text);
        ASSERT_EQ(0, createEngine());
        zvivs_rule_func_ext_db_t dbs[1]{};
        dbs[0].db_id = 11;
        zvivs_rule_func_ext_info_t ext{};
        ext.byte_size = 256;
        ext.db_info = dbs;
        ext.db_num = 1;
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_DB, &ext));
        // The same mask decides the expected result: 16 & 0x110 and 256 & 0x110 are not zero, 0 &
        // 0x110 is. The answer to the command is 0 in all three rounds and gives no hint.
        const bool allowed = (third & 0x110) != 0;
        EXPECT_EQ(allowed ? 1 : 0, engine()->p_tba_rule->func_ext_valid);
        if (allowed) {
            EXPECT_EQ(1, engine()->p_tba_rule->func_ext_bak->db_num);
        }
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

TEST_F(BalgControl, consoleRegistrationAndCommands) {
    // Both lists are emptied together so that a name's position can be used as an index into the
    // handlers.
    g_registered.clear();
    g_handlers.clear();
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = sizeof reg;
    reg.cbFunc = collect;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    EXPECT_EQ(
        // Every auxiliary module and the models behind them, whatever third_module holds.
        (std::vector<std::string>{"balg_tba", "balg_tba_cali", "balg_tba_3rd", "balg_tba_rmoc",
                                  "balg_oc", "balg_tba_sdoc", "balg_oc", "balg_tba_db",
                                  "balg_tba_dbself", "balg_oc", "balg_tba_attr", "balg_cbir",
                                  "balg_tba_comattr", "balg_oc"}),
        g_registered);
    // a classification sub-module's handler answers words addressed to its own name only
    for (const char* name :
         {"balg_tba_rmoc", "balg_tba_sdoc", "balg_tba_comattr", "balg_tba_dbself"}) {
        // "balg_oc" is registered several times, so a search by name would find just its first
        // entry. The four names looked up here occur once each, which makes the position
        // unambiguous.
        const auto at = std::find(g_registered.begin(), g_registered.end(), name);
        ASSERT_NE(g_registered.end(), at) << name;
        const zvivs_alg_debug_func_t handler = g_handlers[at - g_registered.begin()];
        ASSERT_NE(nullptr, handler) << name;
        // Strings rather than literals, because the handler takes writable char pointers.
        std::string own = name, other = "balg_tba_3rd", help = "help";
        char* mine[] = {own.data(), help.data()};
        char* theirs[] = {other.data(), help.data()};
        balgtest::StdoutCapture quiet;
        EXPECT_EQ(0, handler(2, mine)) << name;
        EXPECT_EQ(-2, handler(2, theirs)) << name;
        EXPECT_NE(std::string::npos, quiet.take().find(std::string("[help]") + name + " support"))
            << name;
    }

    balgtest::LogCapture log;
    balgtest::StdoutCapture out;
    // The refusals cover no command word at all, a level beyond either end of 0 to 6, a switch
    // without its number and an unknown word. They all answer -2 and leave their messages in the
    // log read at the end.
    EXPECT_EQ(-2, console({"alg"}));
    EXPECT_EQ(-2, console({"alg", "loglevel", "7"}));
    EXPECT_EQ(-2, console({"alg", "loglevel", "-1"}));
    EXPECT_EQ(-2, console({"alg", "time"}));
    EXPECT_EQ(-2, console({"alg", "nonsense"}));
    EXPECT_EQ(0, console({"alg", "help"}));
    EXPECT_EQ(0, console({"alg", "register"}));
    EXPECT_EQ(0, console({"alg", "env"}));
    EXPECT_EQ(0, console({"alg", "sys"}));
    EXPECT_EQ(-2, console3rd({"alg", "loglevel", "7"}));
    EXPECT_EQ(-2, console3rd({"alg", "time"}));
    EXPECT_EQ(0, console3rd({"alg", "rm_off", "1"}));
    // Puts the switch back. The console's state belongs to the process and not to an engine, so a
    // value left behind would reach later tests.
    EXPECT_EQ(0, console3rd({"alg", "rm_off", "0"}));
    {
        balgtest::ScopedLevel keep("balg_tba_3rd", alg_log_get_level("balg_tba_3rd"));
        EXPECT_EQ(0, console3rd({"alg", "loglevel", "4"}));
        EXPECT_EQ(4, alg_log_get_level("balg_tba_3rd"));
        // A conversion that turned unreadable text into 0 would set a valid level. The level
        // staying at 4 shows that the word is refused before anything is set.
        EXPECT_EQ(-2, console3rd({"alg", "loglevel", "four"}));
        EXPECT_EQ(4, alg_log_get_level("balg_tba_3rd"));
    }
    {
        balgtest::ScopedLevel keep("balg_tba", alg_log_get_level("balg_tba"));
        // The two ends of the accepted range; 7 and -1 were refused just beyond them.
        for (const int n : {0, 6}) {
            EXPECT_EQ(0, console({"alg", "loglevel", std::to_string(n)})) << n;
            EXPECT_EQ(n, alg_log_get_level("balg_tba"));
        }
    }
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find(" support module: iaa_alert_fense"));
    EXPECT_NE(std::string::npos, text.find("BALG_TBA_SUB_MODULE_LOGLEVEL"));
    EXPECT_NE(std::string::npos, text.find("Osa Debug Start:sys"));  // on the standard output
    EXPECT_TRUE(log.has("invalid loglevel"));
    EXPECT_TRUE(log.has("please check debug cmd"));
}

TEST_F(BalgControl, oneShotSwitchesReachTheNextFrameOnly) {
    ASSERT_EQ(0, createEngine());
    std::vector<balgtest::HostRule> rules{balgtest::HostRule::tripwire(1, 480, 540, 0x1)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));  // the rule print needs a module to print
    {
        balgtest::StdoutCapture out;
        // The number after "rule" is not the value of the switch: "rule 0" still leads to a
        // rule_switch of 1 at the next frame.
        ASSERT_EQ(0, console({"alg", "rule", "0"}));
        ASSERT_EQ(0, console({"alg", "input", "8"}));
        out.take();
    }
    TrackedObject person(5, 1);
    person.at(10, 10, 60, 120);
    {
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, frame({&person}));
        const std::string text = out.take();
        // Console words do not act on the engine at once. The frame copies them into debug_param,
        // so the switch can be seen there only after the frame has run.
        EXPECT_EQ(1, engine()->p_tba_param->debug_param.rule_switch);
        EXPECT_NE(std::string::npos, text.find("[base_info]id:     5"));
        EXPECT_NE(std::string::npos,
                  text.find(" END-----------------------"));  // the module's rules
    }
    {
        balgtest::StdoutCapture out;
        // The input print is turned off by hand, but no word is sent for the rule print. Its
        // absence in the second frame shows that the request was used up by the first.
        ASSERT_EQ(0, console({"alg", "input", "0"}));
        // Comes after the input word and not before it, because setting a print switch raises
        // cmd_en again, even with the number 0.
        ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
        person.at(12, 10, 62, 120);
        ASSERT_EQ(0, frame({&person}));
        const std::string text = out.take();
        EXPECT_EQ(std::string::npos, text.find("[base_info]"));
        EXPECT_EQ(std::string::npos, text.find(" END-----------------------"));
    }
    EXPECT_EQ(0, engine()->p_tba_param->debug_param.rule_switch);
}

// A console word with a number stores that number, 0 included: "time 0" turns the stage times off
// again and "save 0" leaves no alarm save pending.
TEST(BalgConsole, numberWordsStoreTheirNumber) {
    balgtest::StdoutCapture out;
    balg_debug_param_t d{};
    ASSERT_EQ(0, console({"alg", "time", "7"}));
    ASSERT_EQ(0, console({"alg", "save", "3"}));
    // Copies the console's state into the caller's record, which lets the test read the switches
    // without an engine.
    balg_tba_debug_switches(&d);
    EXPECT_EQ(7, d.time_switch);
    EXPECT_EQ(3, d.save_switch);
    // No word asked for cmd_en; it was raised along with the other switches.
    EXPECT_EQ(1, d.cmd_en);
    ASSERT_EQ(0, console({"alg", "time", "0"}));
    ASSERT_EQ(0, console({"alg", "save", "0"}));
    balg_tba_debug_switches(&d);
    EXPECT_EQ(0, d.time_switch);
    EXPECT_EQ(0, d.save_switch);
    // The state outlives the test, so the flag raised by the words above is taken down for
    // whatever runs next.
    ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
}

// Setting a print or time switch from the console also allows the alarm save (cmd_en), which the
// engine copies at its next frame.
TEST_F(BalgControl, switchWordsAllowTheAlarmSave) {
    ASSERT_EQ(0, createEngine());
    TrackedObject person(5, 1);
    balgtest::StdoutCapture out;
    int16_t x = 10;
    for (const char* word : {"input", "output", "time"}) {
        SCOPED_TRACE(word);
        // The order matters: the flag is lowered first and then raised again by the word under
        // test. The word carries the number 0, so it is the setting itself that raises the flag
        // and not a non-zero value.
        ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
        ASSERT_EQ(0, console({"alg", word, "0"}));
        person.at(x, 10, static_cast<int16_t>(x + 50), 120);
        x = static_cast<int16_t>(x + 2);
        ASSERT_EQ(0, frame({&person}));
        EXPECT_EQ(1, engine()->p_tba_param->debug_param.cmd_en);
    }
    ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
}

// The console's and the environment's print bits are added, not combined; the parameter print is
// one-shot and shows the record once.
TEST_F(BalgControl, printBitsAddUpAndTheParameterPrintIsOneShot) {
    ASSERT_EQ(0, createEngine());
    // Set directly in the engine's parameters instead of through the process environment, so no
    // other engine sees it.
    engine()->p_tba_param->env_param.input_switch = 0x9;
    TrackedObject person(5, 1);
    {
        balgtest::StdoutCapture out;
        // Console 8 plus environment 0x9 makes 0x11. Combining the bits would give 0x9 and print
        // the [base_info] lines. The sum loses that bit and prints [pic] and [attr_info] instead,
        // which is what the checks below look for.
        ASSERT_EQ(0, console({"alg", "input", "8"}));
        ASSERT_EQ(0, console({"alg", "param"}));
        out.take();
    }
    // Counts occurrences by searching again one character after each hit. This tells a record
    // printed once from one printed twice, which a simple search could not.
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    {
        balgtest::StdoutCapture out;
        person.at(10, 10, 60, 120);
        ASSERT_EQ(0, frame({&person}));
        const std::string text = out.take();
        EXPECT_NE(std::string::npos, text.find("[pic]index:"));
        EXPECT_NE(std::string::npos, text.find("[attr_info]id:     5"));
        EXPECT_EQ(std::string::npos, text.find("[base_info]"));
        EXPECT_EQ(1u, count(text, "----------------tba_param----------------"));
    }
    {
        balgtest::StdoutCapture out;
        // With the console's share at 0 the sum falls back to 0x9, so the [base_info] lines that
        // were missing in the first frame appear now.
        ASSERT_EQ(0, console({"alg", "input", "0"}));
        ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
        person.at(12, 10, 62, 120);
        ASSERT_EQ(0, frame({&person}));
        const std::string text = out.take();
        EXPECT_EQ(0u, count(text, "----------------tba_param----------------"));
        EXPECT_NE(std::string::npos, text.find("[base_info]"));  // the environment's 0x9 alone
    }
}

// The heat map refuses a missing record, input or grid and a picture without an area, and then
// leaves the caller's grid and record as they were.
TEST_F(BalgControl, heatMapRefusesAMissingArgumentOrAZeroSize) {
    ASSERT_EQ(0, createEngine());
    tba_input_store_t* in = engine()->p_tba_input;
    // Filled with 7, which is neither an empty nor a marked cell, so both clearing and marking the
    // grid would be noticed.
    std::vector<uint8_t> grid(101376, 7);
    zvivs_alg_tba_heat_map_s map{};
    // A valid size for the null cases, so that each of those calls has exactly one thing wrong
    // with it.
    const balg_image_size_t size{balgtest::kWidth, balgtest::kHeight};
    balgtest::LogCapture log;
    // One side zero, the other side zero, then both: in each case the area that the cells would be
    // scaled by is 0.
    for (const balg_image_size_t bad :
         {balg_image_size_t{balgtest::kWidth, 0}, balg_image_size_t{0, balgtest::kHeight},
          balg_image_size_t{0, 0}}) {
        SCOPED_TRACE(std::to_string(bad.width) + "x" + std::to_string(bad.height));
        EXPECT_EQ(-15, balg_tba_heatmap(&map, in, grid.data(), bad));
    }
    EXPECT_EQ(-15, balg_tba_heatmap(nullptr, in, grid.data(), size));
    EXPECT_EQ(-15, balg_tba_heatmap(&map, nullptr, grid.data(), size));
    EXPECT_EQ(-15, balg_tba_heatmap(&map, in, nullptr, size));
    EXPECT_EQ(nullptr, map.map);
    EXPECT_EQ(0u, map.byte_size);
    EXPECT_EQ(std::vector<uint8_t>(101376, 7), grid);
    EXPECT_TRUE(log.has("balg_tba_heatmap img_width*img_height ==0 error"));
}

// The four switches the parameter parse takes from the environment: the numbers as given, the dump
// switch by its presence alone; an absent variable leaves its field.
TEST(BalgEnvironment, debugSwitchesComeFromTheEnvironment) {
    const char* const names[] = {"BALG_TBA_TIME_SWITCH", "BALG_TBA_INPUT_SWITCH",
                                 "BALG_TBA_OUTPUT_SWITCH", "BALG_TBA_DUMP_SWITCH"};
    // Clears whatever the test run inherited, so that the first call really finds all four
    // variables absent.
    for (const char* n : names) ::unsetenv(n);
    balgtest::StdoutCapture out;
    // The three numbers start at 9 to show that an absent variable leaves them alone. The dump
    // field starts at 0, because its only other outcome is 1.
    balg_env_param_t p{9, 9, 9, 0};
    ASSERT_EQ(0, env_debug_get(&p));
    EXPECT_EQ(9, p.time_switch);
    EXPECT_EQ(9, p.input_switch);
    EXPECT_EQ(9, p.output_switch);
    EXPECT_EQ(0, p.dump_switch);
    ::setenv("BALG_TBA_TIME_SWITCH", "3", 1);
    ::setenv("BALG_TBA_INPUT_SWITCH", "17", 1);
    ::setenv("BALG_TBA_OUTPUT_SWITCH", "2", 1);
    ::setenv("BALG_TBA_DUMP_SWITCH", "0", 1);
    // The answer is kept and the variables are removed before the first check. A failing ASSERT
    // leaves the function at once and would otherwise hand the variables on to later tests.
    const int32_t r = env_debug_get(&p);
    for (const char* n : names) ::unsetenv(n);
    ASSERT_EQ(0, r);
    EXPECT_EQ(3, p.time_switch);
    EXPECT_EQ(17, p.input_switch);
    EXPECT_EQ(2, p.output_switch);
    // The variable was set to "0" and the field is still 1, as its value is not read.
    EXPECT_EQ(1, p.dump_switch);
    EXPECT_NE(std::string::npos, out.take().find("BALG_TBA_DUMP_SWITCH:1"));
}

// The console's and the environment's output bits are added: 1 and 1 print the objects, not the
// alerts.
TEST(BalgDebugPrints, outputBitsOfTheConsoleAndTheEnvironmentAreAdded) {
    zvivs_pub_obj_info_t obj{};
    obj.id = 42;
    obj.state = 1;
    zvivs_alg_tba_output_t result{};
    result.obj_ptr = &obj;
    result.obj_nr = 1;
    // The row 1 and 1 is the one that tells adding from combining: the sum 2 prints the objects,
    // while 1 | 1 would stay 1 and print the alerts. The row 2 and 1 gives 3 either way and shows
    // that both prints can run together.
    const struct {
        int32_t console, environment;
        bool alerts, objects;
    } rows[] = {{1, 1, false, true},
                {1, 0, true, false},
                {0, 2, false, true},
                {2, 1, true, true},
                {0, 0, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.console) + "+" + std::to_string(r.environment));
        balg_debug_param_t d{};
        d.output_switch = r.console;
        balg_env_param_t e{};
        e.output_switch = r.environment;
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, debug_output(&result, &d, &e));
        const std::string text = out.take();
        // The text has a count of 0 because the result holds no alerts. The heading is still
        // printed when the alert bit is set, which is enough to recognise the print.
        EXPECT_EQ(r.alerts, text.find("print_alert_obj_info(0)") != std::string::npos) << text;
        EXPECT_EQ(r.objects, text.find("[mot_info]id=    42") != std::string::npos) << text;
    }
}

// A saved alarm frame draws the first ten objects of each alert: the listed ones of an alert that
// lists some, else its extended ones.
TEST(BalgDebugPrints, aSavedAlarmFrameDrawsTenObjectsOfEachAlert) {
    kv::test::ScopedCameraRoot root;
    const std::string tmp = root.path() + "/tmp";
    // The folder is made beforehand, since the saved frame is looked for there.
    std::filesystem::create_directories(tmp);
    const int32_t w = 64, h = 32;
    // Neither 16 nor 128 equals the 255 counted at the end, so any 255 in the brightness plane
    // comes from the drawing. The colour plane is half the size of the brightness plane, as NV12
    // requires.
    std::vector<uint8_t> luma(w * h, 16), uv(w * h / 2, 128);
    zvivs_pic_v2_t pic{};
    pic.width = w;
    pic.height = h;
    pic.stride = w;
    pic.uv_stride = w;
    pic.color_space = 12;  // NV12
    pic.buffer_addr1.addr1 = luma.data();
    pic.buffer_addr1.addr2 = uv.data();
    tba_input_store_t in{};
    in.pic_v2 = &pic;
    // Boxes of one pixel each, every one in a column of its own.
    std::vector<zvivs_pub_obj_info_t> objects(22);
    std::vector<zvivs_pub_obj_info_t*> extended;
    for (size_t k = 0; k < objects.size(); ++k) {
        // The last object lies at 40 * 21 = 840, far beyond the 64 columns, so these are not
        // pixels of this picture and are scaled when drawn. Left equals right and top equals
        // bottom.
        const auto at = static_cast<int16_t>(40 * k);
        objects[k].rect[0] = objects[k].rect[2] = at;
        objects[k].rect[1] = objects[k].rect[3] = at;
        // Objects 0 to 9 belong to the first alert, and the other twelve go to the second alert's
        // extended list. Two of those twelve are over the limit of ten.
        if (k >= 10) extended.push_back(&objects[k]);
    }
    zvivs_alert_info_t alerts[2]{};
    alerts[0].obj_nr = 10;
    for (int k = 0; k < 10; ++k) alerts[0].obj_info[k] = &objects[static_cast<size_t>(k)];
    // obj_nr stays 0 for this alert, which is the condition for its extended list to be used.
    alerts[1].obj_nr_ext = static_cast<int32_t>(extended.size());
    alerts[1].obj_info_ext = extended.data();
    zvivs_alg_tba_output_t out{};
    out.alert_nr = 2;
    out.alert_info_ptr = alerts;
    balg_debug_param_t d{};
    d.save_switch = 1;
    d.cmd_en = 1;
    {
        balgtest::StdoutCapture quiet;
        ASSERT_EQ(0, debug_save_alarm(&in, &out, &d));
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp))
        files.push_back(e.path().string());
    ASSERT_EQ(1u, files.size());
    std::ifstream file(files[0], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // 64 * 32 * 3 / 2 = 3072 bytes: the file is the bare picture, with no header in front.
    ASSERT_EQ(static_cast<size_t>(w * h * 3 / 2), bytes.size());
    // Counts in the 2048 bytes of brightness only. Ten from each alert make 20; without the limit
    // there would be 22.
    EXPECT_EQ(20, std::count(bytes.begin(), bytes.begin() + w * h, 255));
}

// The configuration print and the module memory print each show at the next frame only.
TEST_F(BalgControl, configurationAndMemoryPrintsAreOneShot) {
    ASSERT_EQ(0, createEngine());
    std::vector<balgtest::HostRule> rules{balgtest::HostRule::tripwire(1, 480, 540, 0x1)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));  // the memory print needs a module
    TrackedObject person(5, 1);
    int16_t x = 10;
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    const struct {
        const char* word;
        const char* shows;
    } rows[] = {{"json", "----------------tba_config----------------"},
                {"memsize", "[sub_lib_memsize]used_memsize:"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        // The word is sent before the first of three frames and not repeated. The print must
        // appear once in frame 0 and not at all in frames 1 and 2.
        for (int f = 0; f < 3; ++f) {
            if (f == 0) {
                // Has its own block so that the console's reply is gone before the frame's output
                // is captured and counted.
                balgtest::StdoutCapture quiet;
                ASSERT_EQ(0, console({"alg", r.word}));
                quiet.take();
            }
            balgtest::StdoutCapture out;
            person.at(x, 10, static_cast<int16_t>(x + 50), 120);
            x = static_cast<int16_t>(x + 2);
            ASSERT_EQ(0, frame({&person}));
            EXPECT_EQ(f == 0 ? 1u : 0u, count(out.take(), r.shows)) << "frame " << f;
        }
    }
    balgtest::StdoutCapture out;
    // "json" and "memsize" use themselves up, but cmd_en belongs to the shared console state and
    // is lowered here for later tests.
    ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
}

namespace {

// An output store of n alerts with one object each.
struct Alerts {
    // The members point at each other: alerts into objs and ext, result into alerts, and store to
    // result. The vectors must keep their size after construction, and a copied instance would
    // still point into the one it was copied from.
    std::vector<zvivs_alert_info_t> alerts;
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<std::vector<zvivs_pub_obj_info_t*>> ext;
    zvivs_alg_tba_output_t result{};
    tba_output_store_t store{};
    explicit Alerts(std::vector<std::pair<int32_t, int32_t>> typeSub)
        : alerts(typeSub.size()), objs(typeSub.size()) {
        // Each alert gets a list of eight empty slots, while obj_nr_ext stays 0. A test that wants
        // extended objects fills the slots and sets the count itself.
        ext.resize(typeSub.size(), std::vector<zvivs_pub_obj_info_t*>(8, nullptr));
        for (size_t i = 0; i < typeSub.size(); ++i) {
            // Ids start at 1 and follow the construction order, so after a removal the id tells
            // which alert has moved into a slot.
            objs[i].id = static_cast<uint32_t>(i + 1);
            objs[i].type = typeSub[i].first;
            objs[i].sub_type = typeSub[i].second;
            alerts[i].alarm = 1;
            alerts[i].obj_nr = 1;
            alerts[i].obj_info[0] = &objs[i];
            alerts[i].obj_info_ext = ext[i].data();
        }
        result.alert_nr = static_cast<int32_t>(alerts.size());
        result.alert_info_ptr = alerts.data();
        store.result = &result;
    }
};

// Function type 8 with sub type 7 is the pair for which the tests see the filter at work; with sub
// type 6 an alert that would otherwise go is kept. max_alarm_num limits how much the filter looks
// at, so tests with more alerts have to raise it.
tba_param_t ecParam(int32_t mode) {
    tba_param_t p{};
    p.basic_param.func_type = 8;
    p.basic_param.sub_func_type = 7;
    p.custom_param.EC_mode = mode;
    p.cap_param.max_alarm_num = 8;
    return p;
}

}  // namespace

TEST(BalgThird, vehicleSubTypeFilterOneAlertPerObject) {
    // Three alerts go in: a vehicle of a listed sub type, one of an unlisted sub type and a
    // person. The person also carries 23, which shows that the sub type counts for vehicles only.
    // The second alert goes and the third moves into its slot.
    Alerts a({{2, 22}, {2, 23}, {1, 23}});
    const tba_param_t p = ecParam(2);
    ASSERT_EQ(0, EC_subtype_filter(&p, &a.store));
    ASSERT_EQ(2, a.result.alert_nr);
    EXPECT_EQ(1u, a.alerts[0].obj_info[0]->id);
    EXPECT_EQ(31, a.objs[0].sub_type);                     // mode 2 replaces a listed sub type
    EXPECT_EQ(3u, a.alerts[1].obj_info[0]->id);            // the person stays, moved up
    EXPECT_EQ(a.ext[1].data(), a.alerts[1].obj_info_ext);  // each slot keeps its own list
    // Mode 0 turns the filter off: the unlisted sub type 23 keeps its alert.
    for (int32_t mode : {0}) {
        Alerts b({{2, 23}});
        const tba_param_t q = ecParam(mode);
        ASSERT_EQ(0, EC_subtype_filter(&q, &b.store));
        EXPECT_EQ(1, b.result.alert_nr);
    }
    Alerts c({{2, 23}});
    // The mode would filter, but the sub function type does not match, so the alert stays.
    tba_param_t other = ecParam(1);
    other.basic_param.sub_func_type = 6;
    ASSERT_EQ(0, EC_subtype_filter(&other, &c.store));
    EXPECT_EQ(1, c.result.alert_nr);
}

// The listed vehicle sub types keep their alerts, every other one loses it (mode 1 keeps the code).
TEST(BalgThird, vehicleSubTypeList) {
    const int32_t listed[] = {42, 41, 22, 34, 39, 40, 21, 38, 31};
    const int32_t others[] = {0, 23, 30, 33, 35, 43};
    std::vector<std::pair<int32_t, int32_t>> typeSub;
    // Nine listed and six other sub types make 15 alerts, more than the 8 that ecParam allows for,
    // which is why the limit is raised below.
    for (int32_t v : listed) typeSub.push_back({2, v});
    for (int32_t v : others) typeSub.push_back({2, v});
    Alerts a(typeSub);
    tba_param_t p = ecParam(1);
    p.cap_param.max_alarm_num = 16;  // every alert is looked at
    ASSERT_EQ(0, EC_subtype_filter(&p, &a.store));
    ASSERT_EQ(9, a.result.alert_nr);
    // Compares position by position, so the survivors must keep their order and, in mode 1, their
    // original codes.
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(listed[i], a.alerts[i].obj_info[0]->sub_type);
}

TEST(BalgThird, vehicleSubTypeFilterOneAlertPerStatus) {
    Alerts a({{0, 0}, {0, 0}, {0, 0}});
    zvivs_pub_obj_info_t person{}, van{}, lorry{};
    person.type = 1;
    van.type = 2;
    van.sub_type = 23;
    lorry.type = 2;
    lorry.sub_type = 42;
    a.alerts[0].obj_nr = 0;
    // The objects of these alerts are in the extended lists, and obj_nr is set to 0 to drop the
    // one object the constructor had listed.
    a.alerts[0].obj_nr_ext = 2;
    a.ext[0][0] = &person;
    a.ext[0][1] = &van;
    a.alerts[1].obj_nr = 0;
    a.alerts[1].obj_nr_ext = 0;  // no objects: removed
    a.alerts[2].obj_nr = 0;
    a.alerts[2].obj_nr_ext = 1;
    a.ext[2][0] = &lorry;
    a.store.policy_type = 1;
    const tba_param_t p = ecParam(1);
    ASSERT_EQ(0, EC_subtype_filter(&p, &a.store));
    ASSERT_EQ(2, a.result.alert_nr);
    // The person is enough to keep the alert, and the unlisted van beside it is not taken out of
    // the list.
    EXPECT_EQ(2, a.alerts[0].obj_nr_ext);
    EXPECT_EQ(1, a.alerts[1].obj_nr_ext);
    EXPECT_EQ(&lorry, a.alerts[1].obj_info_ext[0]);
    // The third alert moved into the second slot by copying its entry into that slot's own list.
    // The list pointers stay where they were, so no two alerts come to share a list.
    EXPECT_EQ(a.ext[1].data(), a.alerts[1].obj_info_ext);
    EXPECT_EQ(42, lorry.sub_type);  // mode 1 keeps the sub type
}

// With one alert per status the objects examined in a frame are at most max_alarm_num squared:
// past that an object is not looked at, so it cannot keep its alert.
TEST(BalgThird, vehicleSubTypeFilterObjectBudget) {
    Alerts a({{0, 0}});
    zvivs_pub_obj_info_t van{}, lorry{};
    van.type = 2;
    van.sub_type = 23;  // not listed
    lorry.type = 2;
    lorry.sub_type = 42;  // listed, but past the budget
    a.alerts[0].obj_nr = 0;
    a.alerts[0].obj_nr_ext = 2;
    a.ext[0][0] = &van;
    a.ext[0][1] = &lorry;
    a.store.policy_type = 1;
    tba_param_t p = ecParam(1);
    // The budget becomes 1 * 1 = 1 object. The van uses it up and is not listed, so the alert
    // goes. With the usual 8 the budget would be 64, and the lorry would have been reached and
    // would have kept the alert.
    p.cap_param.max_alarm_num = 1;
    ASSERT_EQ(0, EC_subtype_filter(&p, &a.store));
    EXPECT_EQ(0, a.result.alert_nr);
}

// The console words every sub-module shares: a level 0...6 is set, anything else refused; time
// stores its value and raises the update flag; an unknown word is refused.
TEST(BalgThird, subModuleConsoleWords) {
    const char* const table[] = {"help", "version", "loglevel", "time"};
    std::atomic<int32_t> record[13];
    // The words are set one by one, since an atomic created without a value need not hold 0.
    for (auto& w : record) w.store(0);
    // Like the console helper at the top, but it also passes the table of accepted words and the
    // record to fill, so the shared parser can be tested without a real sub-module. The first word
    // is the module's name, which selects the log level and appears in the help text.
    const auto console = [&](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        return balg_3rd_module_debug(static_cast<int32_t>(argv.size()), argv.data(), table, 4,
                                     record);
    };
    const char* m = "balg_test_sub_module";
    balgtest::ScopedLevel keep(m, alg_log_get_level(m));
    balgtest::StdoutCapture out;
    EXPECT_EQ(0, console({m, "loglevel", "4"}));
    EXPECT_EQ(4, alg_log_get_level(m));
    for (const char* bad : {"7", "-1", "four"}) {
        EXPECT_EQ(-2, console({m, "loglevel", bad})) << bad;
        EXPECT_EQ(4, alg_log_get_level(m)) << bad;
    }
    EXPECT_EQ(0, console({m, "loglevel", "help"}));
    EXPECT_EQ(0, console({m, "time", "1"}));
    EXPECT_EQ(1, record[0].load());
    // Entry 0 holds the time value, and entry 12 is the flag that tells of a change.
    EXPECT_EQ(1, record[12].load());
    EXPECT_EQ(-2, console({m, "nonsense", "1"}));
    EXPECT_EQ(-2, console({m}));
    EXPECT_EQ(0, console({m, "help"}));
    EXPECT_NE(std::string::npos, out.take().find("[help]balg_test_sub_module support time"));
}

TEST(BalgThird, wrapperWithoutSubModules) {
    // These tests have no fixture to start the SDK, so it is started before the wrapper is created
    // and shut down after the wrapper is destroyed.
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    tba_param_t p = ecParam(0);
    p.function_param.third_module = 0x28;  // bits that select nothing
    balg_3rd_handle_t* h = nullptr;
    ASSERT_EQ(0, BALG_TBA_THIRD_Create(&h, &p));
    ASSERT_NE(nullptr, h);
    Alerts a({{2, 23}});
    // The console's words reach the handle's copy with every step.
    EXPECT_EQ(0, console3rd({"alg", "time", "3"}));
    EXPECT_EQ(0, console3rd({"alg", "db_off", "1"}));
    // A step without input is accepted when no sub-module is selected. It still copies the
    // console's switches into the handle, which the next checks read.
    EXPECT_EQ(0, BALG_TBA_THIRD_Process(h, nullptr));
    EXPECT_EQ(3, h->debug_param->time_switch);
    EXPECT_EQ(1, h->debug_param->db_off);
    EXPECT_EQ(1, h->debug_param->update);
    EXPECT_EQ(0, console3rd({"alg", "time", "0"}));
    EXPECT_EQ(0, console3rd({"alg", "db_off", "0"}));
    // A second step is needed for the reset words to reach the handle, because they change the
    // console's state and not the copy.
    EXPECT_EQ(0, BALG_TBA_THIRD_Process(h, nullptr));
    EXPECT_EQ(0, BALG_TBA_THIRD_Process_After(h, nullptr, &a.store));
    uint8_t rec[128] = {0};
    EXPECT_EQ(0, BALG_TBA_THIRD_Control(h, ZVIVS_ALG_GET_FEATURE_VERSION, rec));
    // The command succeeds, but with no sub-module to report a version the caller's record stays
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(128, 0), std::vector<uint8_t>(rec, rec + 128));
    EXPECT_EQ(-2, BALG_TBA_THIRD_Control(h, 12345, rec));
    // Starts at 7 to show that function 8 overwrites it with 128. Function 20 gives 144, and
    // function 3 has no entry of its own, so the 144 of the call before remains.
    int32_t sub = 7;
    update_subfunc_by_func(8, &sub);
    EXPECT_EQ(128, sub);
    update_subfunc_by_func(20, &sub);
    EXPECT_EQ(144, sub);
    update_subfunc_by_func(3, &sub);
    EXPECT_EQ(144, sub);
    EXPECT_EQ(0, BALG_TBA_THIRD_Destroy(h));
    // The null handle is answered with -15 here, as in the engine's own commands.
    EXPECT_EQ(-15, BALG_TBA_THIRD_Process(nullptr, nullptr));
    ZVIVS_SDK_DeInit();
}
