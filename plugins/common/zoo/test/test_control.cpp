// The detection service's control entry, its console "balg_od" and the per-call switches: region
// commands, thresholds from sensitivity, version and registration, the console's lines and what
// they change on the next processed frame.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/zoo/OdSwitches.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

// Set to the address of g_copy once fakeRegister has run. A test sets it to null before the
// command, so a value other than null afterwards proves that the registration function was really
// called.
const ZVIVS_SDK_DebugCmd* g_registered = nullptr;
ZVIVS_SDK_DebugCmd g_copy;

// Copies the record instead of keeping the pointer it gets, so the test can read the name and
// function after the command has returned, even if the record lived only for the length of the
// call.
int32_t fakeRegister(const ZVIVS_SDK_DebugCmd* cmd) {
    g_copy = *cmd;
    g_registered = &g_copy;
    return 0;
}

// A console line split into its words, as the plug-in's console hands them.
int32_t console(const std::string& line) {
    // The command name takes place 0, as argv[0] does for a program, so the words of the line
    // start at index 1. "time 1" becomes "balg_od", "time", "1" with a count of 3.
    std::vector<std::string> words = {"balg_od"};
    size_t at = 0;
    // Cuts at every single space, so two spaces in a row would hand over an empty word between
    // them. An empty line never enters the loop and leaves a count of 1, the bare command name.
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (line.empty()) words.resize(1);
    // The pointers lead into the strings of words, so words must not grow or change between here
    // and the call. No null pointer closes the list; the count alone tells the callback where it
    // ends.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    return od_debug_callback(static_cast<int32_t>(argv.size()), argv.data());
}

// A model class that only answers commands: it refuses them or counts them.
class CommandAlg : public AlgBase {
public:
    explicit CommandAlg(int32_t answer) : answer_(answer) {}
    int32_t Create(const std::string&, const std::string&, balg_ox_model_t*) override { return 0; }
    int32_t Forward(balg_ox_nnx_input_t*, balg_ox_nnx_output_t*, int32_t) override { return 0; }
    // Records the command before answering, so a refused command shows up in the list too. The
    // same answer goes to every command.
    int32_t Control(int32_t cmd, void*) override {
        commands.push_back(cmd);
        return answer_;
    }
    int32_t Destroy() override { return 0; }
    int32_t Show() override { return 0; }
    int32_t PreProcess(balg_ox_nnx_input_t*, int32_t) override { return 0; }
    int32_t PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t*, int32_t) override { return 0; }
    std::vector<int32_t> commands;

private:
    int32_t answer_;
};

// A model class that answers the threshold commands from a script: its heads, their classes, the
// model file's thresholds per head, and what it was told to set.
class ThresholdAlg : public CommandAlg {
public:
    ThresholdAlg() : CommandAlg(0) {}
    // The base class notes the command first, then failOn can refuse it before anything is written
    // to prm or to set. That order lets a test check that a refused step changed nothing.
    int32_t Control(int32_t cmd, void* prm) override {
        CommandAlg::Control(cmd, prm);
        if (cmd == failOn) return -1;
        if (cmd == ZVOP_CMD_GET_MULTI_DET_NUM) *static_cast<int32_t*>(prm) = heads;
        if (cmd == ZVOP_CMD_GET_MODEL_DET_PARAMS) {
            auto* p = static_cast<yolo_det_params*>(prm);
            // Stops at 3 because the scripted arrays have three entries, while heads may be set to
            // 4 to report a count that is too large. The number of heads is answered unbounded,
            // the details are not.
            for (int32_t i = 0; i < heads && i < 3; ++i) p[i].classes = classes[i];
        }
        if (cmd == ZVOP_CMD_GET_SRC_THRESH) {
            auto* p = static_cast<balg_od_thresh_param_t*>(prm);
            for (int32_t i = 0; i < heads && i < 3; ++i) {
                p[i].class_num = classes[i];
                // Hands out a pointer into this object's own table, not a copy, so the values are
                // valid only while the ThresholdAlg lives.
                p[i].thresh = file[i];
            }
        }
        if (cmd == ZVOP_CMD_SET_MODEL_THRESH) {
            const auto* p = static_cast<const balg_od_thresh_param_t*>(prm);
            set.clear();
            // Copies the values out of the caller's arrays, which need not outlive the command.
            // Each inner vector is as long as the class count the caller sent, so a head without
            // classes shows up as an empty vector, not as a missing one.
            for (int32_t i = 0; i < heads; ++i)
                set.emplace_back(p[i].thresh, p[i].thresh + p[i].class_num);
        }
        return 0;
    }
    int32_t heads = 2;
    int32_t classes[3] = {2, 3, 1};
    // Short rows are filled up with zeros, which are not read as thresholds as long as classes
    // holds the matching count: with the defaults, two values of row 0 and three of row 1.
    float file[3][4] = {{0.1f, 0.2f}, {0.3f, 0.4f, 0.6f}, {0.7f}};
    // The default -1 stands for no refusal; a test puts the number of one command here to make
    // just that step fail.
    int32_t failOn = -1;
    std::vector<std::vector<float>> set;
};

// Gives the tests a handle, a way to read the thresholds the model currently holds, and a way to
// process one picture. Many tests call run twice on purpose, because a handle takes several
// console switches over only at the end of a call.
class Zoo_Control : public ZooTest {
protected:
    p_od_handle* open(const std::string& model = "planted", int max_det = 100) {
        auto rec = odRecord(modelPath(model), 8, 1, 0, 1, 2, 4, max_det);
        return static_cast<p_od_handle*>(create(*rec));
    }
    // Has room for one detection head and reads model 0 only, so it fits the single-head models;
    // the two-head model is read with its own two-entry array further down. The result is a copy,
    // so a later threshold command does not alter what a test has already fetched.
    std::vector<float> thresholds(p_od_handle* h) {
        yolo_det_params p[1];
        EXPECT_EQ(
            0, balg_ox_model_control(&h->p_models->p_model[0], ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
        return std::vector<float>(p[0].thresh, p[0].thresh + p[0].classes);
    }
    zvivs_od_result_v1_t run(p_od_handle* h, int width = 1920, int height = 1080) {
        auto pic = nv12(width, height, {});
        zvivs_od_result_v1_t r;
        // Starts from zero so that a call that fails leaves a count of 0 and not stack contents
        // for the test to read.
        std::memset(&r, 0, sizeof r);
        // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
        // function that returns a result. A failed call is reported here, with the log, and the
        // test goes on.
        EXPECT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1)) << m_log.text();
        return r;
    }
};

TEST_F(Zoo_Control, regionsOfTheRectangleAndRegionFilterCommands) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    EXPECT_EQ(h->p_roi_rects->num, 0);
    zvivs_rect_tag rect{{100, 200}, {300, 400}};
    zvivs_od_roi_rect_t entry{};
    // Only a count of 1 is accepted. The refusal must come before anything is stored, which the
    // count of 0 in the handle shows after the first attempt.
    entry.num = 2;
    entry.rect = &rect;
    entry.camera_id = 4;
    entry.axis_type = 3;
    EXPECT_EQ(-15, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    EXPECT_TRUE(m_log.has("ZVIVS_OD_CMD_SET_RECT num is not 1"));
    EXPECT_EQ(h->p_roi_rects->num, 0);
    entry.num = 1;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    EXPECT_EQ(h->p_roi_rects->num, 1);
    EXPECT_EQ(h->p_roi_rects->rects[0].camera_id, 4);
    // The entry refers to its rectangle by pointer, so the check follows that pointer in the
    // handle's own table to see that the corner values arrived.
    EXPECT_EQ(h->p_roi_rects->rects[0].rect->lr.y, 400);
    struct Case {
        int32_t count;
        std::vector<zvivs_point_tag> points;
        zvivs_rect_tag expect;
        bool set;
    };
    // The order matters, as the third case expects the region the second one left. Two points make
    // no polygon, so the first case gives the whole range 0 to 1023. In the second, the smallest x
    // is -5 and becomes 0, the smallest y is 10, the largest x is 600 and the largest y is 1500,
    // cut to 1023. A list count of 2 is refused with a printed line and changes nothing.
    const Case cases[] = {{1, {{10, 10}, {20, 20}}, {{0, 0}, {1023, 1023}}, true},
                          {1, {{-5, 10}, {600, 1500}, {300, 40}}, {{0, 10}, {600, 1023}}, true},
                          {2, {{1, 1}, {2, 2}, {3, 3}}, {{0, 10}, {600, 1023}}, false}};
    for (const Case& c : cases) {
        zvivs_od_region_list_t list{};
        list.num = c.count;
        list.polygon.point_num = static_cast<uint32_t>(c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) list.polygon.points[i] = c.points[i];
        zvivs_od_region_filter_t filter{};
        filter.region = &list;
        // The notice about an unusable region is printed to the standard output, not to the log,
        // so the output is captured to look for it. The command's status is 0 in both cases and
        // can't tell them apart.
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_REGION_FILTER, &filter));
        const std::string out = testing::internal::GetCapturedStdout();
        const zvivs_od_roi_rect_t& e = h->p_roi_rects->rects[0];
        EXPECT_EQ(0, std::memcmp(e.rect, &c.expect, sizeof c.expect));
        EXPECT_EQ(out.find("give rgion_detect is null") != std::string::npos, !c.set);
        if (c.set) {
            // A region filter also overwrites the other fields of the entry: the camera 4 and axis
            // type 3 set by the rectangle command above are gone after the first case.
            EXPECT_EQ(e.camera_id, -1);
            EXPECT_EQ(e.axis_type, 0);
            EXPECT_EQ(e.num, 1);
            EXPECT_EQ(h->p_roi_rects->num, 1);
        }
    }
    // The detector looks at the region only: the planted boxes land inside it.
    zvivs_rect_tag region{{256, 256}, {767, 767}};
    entry.rect = &region;
    entry.camera_id = -1;
    entry.axis_type = 1;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    const zvivs_od_result_v1_t r = run(h);
    // The box planted beyond the network's right edge now lies inside the picture.
    ASSERT_EQ(r.num, 5);
    for (int i = 0; i < r.num; ++i) {
        const zvivs_rect_tag& o = r.objects[i].rect;
        EXPECT_GE(o.ul.x, 480 - 2);
        EXPECT_GE(o.ul.y, 270 - 2);
        EXPECT_LE(o.lr.x, 1500);
        EXPECT_LE(o.lr.y, 808 + 2);
    }
}

// A region filter without a usable region list keeps the region that was set; the feature-size
// command resets the layer count before the detector answers and, like the sensitivity command,
// fails on a damaged guard word only after its work.
TEST_F(Zoo_Control, unusableRegionFiltersAndADamagedGuardWord) {
    p_od_handle* h = open("od-visible-indoor");
    ASSERT_NE(h, nullptr) << m_log.text();
    zvivs_rect_tag rect{{100, 200}, {300, 400}};
    zvivs_od_roi_rect_t entry{};
    entry.num = 1;
    entry.rect = &rect;
    entry.camera_id = 4;
    entry.axis_type = 3;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    zvivs_od_region_list_t tooLong{};
    tooLong.num = 1;
    // One point more than the polygon can hold. The count alone must get the list refused, before
    // the points are read.
    tooLong.polygon.point_num = BALG_OS_POLYGON_POINTS + 1;
    zvivs_od_region_filter_t noList{}, longList{};
    longList.region = &tooLong;
    // Three ways to have no usable region: no filter at all, a filter without a list, and a list
    // that is too long. Each must answer 0, print the notice and leave every field of the stored
    // entry as it was.
    zvivs_od_region_filter_t* const filters[] = {nullptr, &noList, &longList};
    for (zvivs_od_region_filter_t* filter : filters) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_REGION_FILTER, filter));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "ZVIVS_OD_CMD_SET_REGION_FILTER(1034) give rgion_detect is null"),
                  std::string::npos);
        const zvivs_od_roi_rect_t& e = h->p_roi_rects->rects[0];
        EXPECT_EQ(h->p_roi_rects->num, 1);
        EXPECT_EQ(e.num, 1);
        EXPECT_EQ(e.camera_id, 4);
        EXPECT_EQ(e.axis_type, 3);
        EXPECT_EQ(0, std::memcmp(e.rect, &rect, sizeof rect));
    }
    zvivs_od_get_feature_size_t size{};
    // A count left over from the caller. The command must bring it back to 0 even for a detector
    // that then has no layer to report.
    size.block[0].layer_num = 7;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_EQ(size.block[0].layer_num, 0) << "a detector without detection layers";
    // Damages the guard word while the handle is otherwise intact, so the -15 of the next two
    // commands can come only from the check of that word.
    h->p_mem_check_magic[0] = 0;
    // Clears what the earlier call wrote. The 16 found afterwards must therefore come from the
    // second call, the one that answers -15.
    size.block[0].total = 0;
    EXPECT_EQ(-15, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_TRUE(m_log.has("ZVIVS_OD_CMD_GET_FEATURE_SIZE maybe memory is trampled"));
    EXPECT_EQ(size.block[0].total, 16) << "the sizes were written before the check";
    zvivs_value_filter_s f{};
    f.value = 35;
    EXPECT_EQ(-15, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_SENSITY, &f));
    EXPECT_TRUE(m_log.has("ZVIVS_ALG_CMD_SET_SENSITY | (1<<8) maybe memory is trampled"));
    // Puts the guard word back once the damaged state has been tested, so the handle is whole
    // again for whatever uses it next.
    h->p_mem_check_magic[0] = BALG_OD_MAGIC;
    const std::vector<float> after = thresholds(h);
    // Without this check an empty list would let the loop below pass without comparing a single
    // threshold.
    ASSERT_FALSE(after.empty());
    for (float t : after) EXPECT_FLOAT_EQ(t, 0.35f) << "set before the check";
}

TEST_F(Zoo_Control, sensitivitySetsEveryThreshold) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    struct Case {
        int32_t value, keep;
        float expect;
    };
    // The value is a percentage: 35 gives 0.35. At the ends, 0 gives the small floor 0.0001
    // instead of 0, and 250 is held at 1.0. With keep set, 60 does not turn into 0.6; the expected
    // 1.0 is also what the case before it has set, so keep the order of these two cases.
    for (const Case& c :
         {Case{35, 0, 0.35f}, Case{0, 0, 0.0001f}, Case{250, 0, 1.0f}, Case{60, 1, 1.0f}}) {
        zvivs_value_filter_s f{};
        f.value = c.value;
        f.keep = c.keep;
        ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_SENSITY, &f));
        for (float t : thresholds(h)) EXPECT_FLOAT_EQ(t, c.expect) << "value " << c.value;
    }
}

TEST_F(Zoo_Control, aFlushResetsEveryModelThoughOneRefuses) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    // Two models: the first refuses the reset, the second must still get it.
    balg_ox_models_t* m = h->p_models;
    AlgBase* own = m->p_model[0].alg;
    CommandAlg refusing(-1), counting(0);
    m->p_model[0].alg = &refusing;
    m->p_model[1].alg = &counting;
    m->num = 2;
    zvivs_alg_flush_t flush{};
    flush.byte_size = 128;
    const int32_t r = ZVIVS_OD_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush);
    m->num = 1;
    m->p_model[0].alg = own;
    m->p_model[1].alg = nullptr;
    // The command reports success although one model refused; the refusal is visible only in the
    // log.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(refusing.commands, std::vector<int32_t>{ZVOP_CMD_HIDX_RESET});
    EXPECT_EQ(counting.commands, std::vector<int32_t>{ZVOP_CMD_HIDX_RESET});
    EXPECT_TRUE(m_log.has("od_control_flash failed"));
}

// A sub-operator that refuses the flush ends the round of sub-operators; the command still
// succeeds. Models and sub-operators that take the flush log nothing.
int g_subFlushes = 0;
// Both functions count their calls, and neither touches its arguments, so they can stand in
// without a matching sub-operator handle.
int32_t takeSubFlush(void*, int32_t, void*) {
    ++g_subFlushes;
    return 0;
}
int32_t refuseSubFlush(void*, int32_t, void*) {
    ++g_subFlushes;
    return -7;
}

TEST_F(Zoo_Control, aSubOperatorRefusingTheFlushEndsTheRoundOnly) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    OperatorBondHandle_s* bond = h->selfdata;
    ASSERT_NE(bond, nullptr);
    // A copy of the whole structure, by value, so that one assignment after the command restores
    // the count and all three functions.
    const OperatorBondHandle_s kept = *bond;
    bond->num = 3;
    bond->OperatorFunc[0].Control = takeSubFlush;
    bond->OperatorFunc[1].Control = refuseSubFlush;
    // The third entry refuses and counts as well. If the round went on after the first refusal,
    // the counter would read 3 and not 2.
    bond->OperatorFunc[2].Control = refuseSubFlush;
    g_subFlushes = 0;
    zvivs_alg_flush_t flush{};
    flush.byte_size = 128;
    const int32_t r = ZVIVS_OD_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush);
    *bond = kept;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g_subFlushes, 2);
    // The models and the sub-operators are flushed separately: this failure text belongs to the
    // models, and a refusing sub-operator must not cause it.
    EXPECT_FALSE(m_log.has("od_control_flash failed")) << "the model took the reset";
    EXPECT_TRUE(m_log.has("bond->OperatorFunc[i].Control(bond->Handle[i], cmd, (void *)prm)"));
    EXPECT_FALSE(m_log.has("FUNC CALL")) << "the flush itself answers 0";
}

// The console's registration function decides the command's status: a refusal is passed on, and
// a record without one is refused.
int32_t refuseRegister(const ZVIVS_SDK_DebugCmd*) {
    return -3;
}

TEST_F(Zoo_Control, aRefusedOrMissingRegistrationFailsTheCommand) {
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = 128;
    reg.cbFunc = refuseRegister;
    testing::internal::CaptureStdout();
    // The callback's own -3 comes back unchanged, while a missing callback or a missing record
    // gives the command's -15. The handle is null throughout, since registration needs none.
    EXPECT_EQ(-3, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    reg.cbFunc = nullptr;
    EXPECT_EQ(-15, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    EXPECT_EQ(-15, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, nullptr));
    testing::internal::GetCapturedStdout();
    // The log quotes the source text of the call that failed, so renaming the expressions in the
    // service also means changing these strings.
    EXPECT_TRUE(m_log.has("debug_reg->cbFunc(&debug_callback)"));
    EXPECT_TRUE(m_log.has("od_control_debug_regfunc((zvivs_alg_debugcmd_reg_t*)prm)"));
}

// "loglevel" sets the level of the module "balg_od" itself.
TEST_F(Zoo_Control, theLogLevelLineSetsTheModulesLevel) {
    // Takes one level from the middle and both ends of the accepted range, 6 and 0.
    for (int32_t level : {2, 6, 0}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, console("loglevel " + std::to_string(level)));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(alg_log_get_level(BALG_OD_MODULE), level);
    }
}

TEST_F(Zoo_Control, commandsThatNeedAHandleRefuseNoneAndDamagedOnes) {
    zvivs_value_filter_s f{};
    zvivs_od_get_feature_size_t size{};
    zvivs_alg_flush_t flush{};
    for (int32_t cmd :
         {ZVIVS_ALG_CMD_FLUSH, ZVIVS_OD_CMD_SET_SENSITY, ZVIVS_OD_CMD_GET_FEATURE_SIZE,
          ZVIVS_OD_CMD_SET_RECT, ZVIVS_OD_CMD_SET_REGION_FILTER}) {
        // Every command gets a parameter that is not null, so only the missing handle can explain
        // the refusal. The flush record also stands in for the rectangle and the filter, which
        // works because the handle is checked before the parameter is read.
        void* prm = cmd == ZVIVS_OD_CMD_SET_SENSITY        ? static_cast<void*>(&f)
                    : cmd == ZVIVS_OD_CMD_GET_FEATURE_SIZE ? static_cast<void*>(&size)
                                                           : static_cast<void*>(&flush);
        EXPECT_EQ(-15, ZVIVS_OD_Control(nullptr, cmd, prm)) << cmd;
    }
    // A readable block of memory whose words don't hold the handle's guard value. The control,
    // process and destroy entries must each notice this and answer -15 without using the rest of
    // it as a handle.
    uint32_t fake[64] = {0x12345};
    EXPECT_EQ(-15, ZVIVS_OD_Control(fake, ZVIVS_OD_CMD_SET_SENSITY, &f));
    EXPECT_TRUE(m_log.has("please check process pHandle maybe wrong handle or memory is trampled"));
    zvivs_od_result_v1_t r;
    auto pic = nv12(64, 64, {});
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(fake, &pic->pic, &r, 1));
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_Destroy(fake));
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_Destroy(nullptr));
    // Commands that need none.
    zvivs_alg_version_s v{};
    EXPECT_EQ(0, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &v));
    ASSERT_NE(v.version, nullptr);
    EXPECT_NE(std::string(v.version).find("balg_ox"), std::string::npos);
    EXPECT_EQ(-15, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, nullptr));
    // Commands that are not supported still answer 0, even with neither handle nor parameter; the
    // printed line is the only sign. The skip-frame command is printed by its name, the others by
    // number alone.
    for (int32_t cmd : {ZVIVS_OD_CMD_SET_SKIP_FRAME, 1033, 26, 1027}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_OD_Control(nullptr, cmd, nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(cmd == ZVIVS_OD_CMD_SET_SKIP_FRAME
                               ? "NOT SUPPORT ZVIVS_OD_CMD_SET_SKIP_FRAME(1037)"
                               : "NOT SUPPORT CMD(" + std::to_string(cmd) + ")"),
                  std::string::npos);
    }
    // The console registration hands the dispatcher under "balg_od".
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = 128;
    reg.cbFunc = fakeRegister;
    // Cleared first, so the check below can't be met by a registration from elsewhere.
    g_registered = nullptr;
    ASSERT_EQ(0, ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    ASSERT_NE(g_registered, nullptr);
    EXPECT_STREQ(g_registered->name, "balg_od");
    EXPECT_EQ(g_registered->func, &od_debug_callback);
}

TEST_F(Zoo_Control, consoleLinesSetTheSwitches) {
    // A reference to the one set of switches that the console writes and all handles read, so each
    // line below builds on what the earlier lines left.
    OdDebugSwitches& s = od_debug_switches();
    struct Case {
        const char* line;
        int32_t result;
        // A pointer to a member, so one loop can check a different switch in every row through
        // s.*c.field.
        std::atomic<int32_t> OdDebugSwitches::*field;
        int32_t value;
    };
    // The rows depend on their order. A refused line expects the value an earlier row left: "time
    // help" still finds the 1 of "time 1". A profile count is held at 1000, so 1001 and 5000 both
    // give 1000 while 999 stays. "model thresh set" without a number is accepted but leaves the
    // switch at 0. "cmd 1" changes nothing, whereas "cmd 0" clears the switches, which is why
    // time_e is 0 in the rows after it.
    const Case cases[] = {
        {"time 1", 0, &OdDebugSwitches::time_e, 1},
        {"time help", -2, &OdDebugSwitches::time_e, 1},
        {"time abc", -2, &OdDebugSwitches::time_e, 1},
        {"param 1", 0, &OdDebugSwitches::param_e, 1},
        {"input 2", 0, &OdDebugSwitches::input_e, 2},
        {"output 1", 0, &OdDebugSwitches::output_e, 1},
        {"feature 1", 0, &OdDebugSwitches::feature_e, 1},
        {"feature", -2, &OdDebugSwitches::feature_e, 1},
        {"model profile 5000", 0, &OdDebugSwitches::profile_e, 1000},
        {"model profile 999", 0, &OdDebugSwitches::profile_e, 999},
        {"model profile 1001", 0, &OdDebugSwitches::profile_e, 1000},
        {"model show 5000", 0, &OdDebugSwitches::show_e, 5000},  // only profile is capped
        {"model mem 2000", 0, &OdDebugSwitches::mem_e, 2000},
        {"model mem 0", 0, &OdDebugSwitches::mem_e, 0},
        {"model show 1", 0, &OdDebugSwitches::show_e, 1},
        {"model mem help", -2, &OdDebugSwitches::mem_e, 0},
        {"model mem", -2, &OdDebugSwitches::mem_e, 0},
        {"model nope 1", -2, &OdDebugSwitches::mem_e, 0},
        {"model", -2, &OdDebugSwitches::mem_e, 0},
        {"model thresh set", 0, &OdDebugSwitches::thresh_e, 0},
        {"model thresh show", 0, &OdDebugSwitches::thresh_e, 11},
        {"model thresh set 20", 0, &OdDebugSwitches::thresh_e, 14},
        {"model thresh dis", 0, &OdDebugSwitches::thresh_e, 5},
        {"model thresh src", 0, &OdDebugSwitches::thresh_e, 15},
        {"model result 2", 0, &OdDebugSwitches::result_e, 2},
        {"model result help", -2, &OdDebugSwitches::result_e, 2},
        {"model result dis", 0, &OdDebugSwitches::result_e, 0},
        {"model result 3", 0, &OdDebugSwitches::result_e, 3},
        {"model result disabled", 0, &OdDebugSwitches::result_e, 0},
        {"cnnmd_out 2", 0, &OdDebugSwitches::cnnmd_mode, 2},
        {"cnnmd_out help", -2, &OdDebugSwitches::cnnmd_mode, 2},
        {"generate 1", 0, &OdDebugSwitches::generate_mode, 1},
        {"generate help", -2, &OdDebugSwitches::generate_mode, 1},
        {"disforward 1", 0, &OdDebugSwitches::disforward, 1},
        {"roi 1024 256 256 767", -2, &OdDebugSwitches::roi_mode, 0},
        {"roi 1024 256 256 767 767", 0, &OdDebugSwitches::roi_mode, 1},
        {"roi img 10 10 50 50", 0, &OdDebugSwitches::roi_mode, 2},
        {"roi what 1 2 3 4", -2, &OdDebugSwitches::roi_mode, 2},
        {"roi abs 10 10 40000 50", -2, &OdDebugSwitches::roi_mode, 2},  // no 16-bit side
        {"roi dis", 0, &OdDebugSwitches::roi_mode, 0},
        {"roi help", -2, &OdDebugSwitches::roi_mode, 0},
        {"cmd 1", 0, &OdDebugSwitches::disforward, 1},
        {"cmd 0", 0, &OdDebugSwitches::disforward, 0},
        {"loglevel 4", 0, &OdDebugSwitches::time_e, 0},
        {"help", 0, &OdDebugSwitches::time_e, 0},
        {"version", 0, &OdDebugSwitches::time_e, 0},
        {"env", 0, &OdDebugSwitches::time_e, 0},
        {"thresh", -2, &OdDebugSwitches::time_e, 0},
        {"bogus", -2, &OdDebugSwitches::time_e, 0},
        {"", -2, &OdDebugSwitches::time_e, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(console(c.line), c.result) << c.line;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ((s.*c.field).load(), c.value) << c.line;
    }
    // An earlier row had set this to 20 with "model thresh set 20", and no row looks at it again,
    // so the clearing is checked here.
    EXPECT_EQ(s.thresh_100.load(), 0) << "\"cmd 0\" cleared the threshold";
    // The threshold of "set" and the rectangle of "roi" before "cmd 0".
    console("model thresh set 20");
    EXPECT_EQ(s.thresh_100.load(), 20);
    console("roi 1024 256 256 767 767");
    EXPECT_EQ(s.roi_right.load(), 767);
    // Each number lands in its own side of the rectangle; switching the region off clears it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console("roi abs 10 20 30 40"));
    const std::string roi = testing::internal::GetCapturedStdout();
    EXPECT_NE(roi.find("[roi]mode:2, rect[(10,20),(30,40)]"), std::string::npos) << roi;
    // Four different numbers are used so that two swapped sides would show.
    const int32_t sides[] = {s.roi_left.load(), s.roi_top.load(), s.roi_right.load(),
                             s.roi_bottom.load()};
    EXPECT_EQ(std::vector<int32_t>(sides, sides + 4), (std::vector<int32_t>{10, 20, 30, 40}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console("roi disabled"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.roi_mode.load(), 0);
    // The combined value is 0 only if all four sides are 0, so one check covers the whole
    // rectangle.
    EXPECT_EQ(s.roi_left.load() | s.roi_top.load() | s.roi_right.load() | s.roi_bottom.load(), 0);
    // Log levels 0..6 only.
    const int32_t before = alg_log_get_level(BALG_OD_MODULE);
    for (const char* bad : {"loglevel 7", "loglevel -1"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(-2, console(bad));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("[loglevel]invalid loglevel"),
                  std::string::npos);
        EXPECT_EQ(alg_log_get_level(BALG_OD_MODULE), before);
    }
}

TEST_F(Zoo_Control, generateReplacesTheDetectionsByTheCirclingGrid) {
    // The model finds nothing itself, so every box seen below must come from the pattern. The
    // limit of 20 boxes cuts the grid, which has 21 places.
    p_od_handle* h = open("od-visible-indoor", 20);  // the empty detector
    ASSERT_NE(h, nullptr) << m_log.text();
    console("generate 1");
    run(h);  // counter 0
    const zvivs_od_result_v1_t r = run(h);
    ASSERT_EQ(r.num, 20);
    // Counter 1: the centres circle by 10 degrees per frame, radius 35 of 1024.
    const float k = std::cos(10.0f * 3.14159265358979f / 180.0f),
                sn = std::sin(10.0f * 3.14159265358979f / 180.0f);
    int i = 0;
    // Three columns at x 55, 125 and 195, each with seven rows at y 55 to 895 in steps of 140. The
    // boxes are numbered down a column first, and the limit of 20 drops the last place, (195,
    // 895).
    for (int x0 = 55; x0 <= 195 && i < 20; x0 += 70)
        for (int y0 = 55; y0 <= 895 && i < 20; y0 += 140, ++i) {
            // The centre is cut to a whole number before it is scaled, and the order matters for
            // the result. For the first box, 55 + 34.47 becomes 89, and 1920 * 89 / 1024 gives
            // 166, so the left edge is 129. In y, 55 + 6.08 becomes 61, and 1080 * 61 / 1024 gives
            // 64, so the bottom edge is 85.
            const int x = 1920 * static_cast<int>(x0 + 35.0f * k) / 1024;
            const int y = 1080 * static_cast<int>(y0 + 35.0f * sn) / 1024;
            EXPECT_EQ(r.objects[i].rect.ul.x, x - 37) << i;
            EXPECT_EQ(r.objects[i].rect.lr.y, y + 21) << i;
            EXPECT_EQ(r.objects[i].bold_type, 1);
            EXPECT_EQ(r.objects[i].sub_type, 0);
            EXPECT_EQ(r.objects[i].rect.lr.x - r.objects[i].rect.ul.x, 2 * 37) << i;
            EXPECT_FLOAT_EQ(r.objects[i].confidence, 0.46332f);
        }
    console("cmd 0");
    // Unlike the time switch, this one acts in the very call that follows the console line: the
    // grid is gone at once.
    EXPECT_EQ(run(h).num, 0);
    EXPECT_EQ(od_debug_switches().pattern_counter.load(), 2)
        << "\"cmd 0\" keeps the pattern counter";
    // The counter restarts only once it is above 16384: 16384 itself draws at 40 degrees.
    const auto firstLeft = [](float degrees) {
        const float c = std::cos(degrees * 3.14159265358979f / 180.0f);
        return 1920 * static_cast<int>(55 + 35.0f * c) / 1024 - 37;
    };
    console("generate 1");
    // 16384 steps of 10 degrees are 163840 degrees, which is 455 full turns and 40 degrees. The
    // call after it finds 16385, starts again from 0 and leaves 1.
    od_debug_switches().pattern_counter = 0x4000;
    EXPECT_EQ(run(h).objects[0].rect.ul.x, firstLeft(40.0f));
    EXPECT_EQ(od_debug_switches().pattern_counter.load(), 0x4001);
    EXPECT_EQ(run(h).objects[0].rect.ul.x, firstLeft(0.0f));
    EXPECT_EQ(od_debug_switches().pattern_counter.load(), 1);
}

// With the time switch on, every process call prints one cost line; off, none.
TEST_F(Zoo_Control, theTimeSwitchPrintsOneCostLinePerCall) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    const std::string line = "[OD-TIME] balg_od_process  :\t\tcost = ";
    // Counts how often the line occurs, since finding it once would not show that two calls print
    // exactly two.
    const auto lines = [&line](const std::string& out) {
        int n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
        return n;
    };
    // The handle takes the console's switches over at the end of a call: the next call is timed.
    console("time 1");
    testing::internal::CaptureStdout();
    // This call still works with the handle's old copy of the switch and prints nothing; the two
    // calls after it are timed.
    run(h);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()), 0);
    testing::internal::CaptureStdout();
    run(h);
    run(h);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()), 2);
    console("time 0");
    // Still timed, because the handle learns of "time 0" only at the end of this call. It stays
    // outside the capture so that its line is not counted.
    run(h);
    testing::internal::CaptureStdout();
    run(h);
    EXPECT_EQ(lines(testing::internal::GetCapturedStdout()), 0);
}

TEST_F(Zoo_Control, disforwardKeepsTheLastResultsWithoutRunningTheEngine) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    EXPECT_EQ(run(h).num, 4);
    console("disforward 1");
    run(h);  // copies the switch at its end
    // The handle's own stored output, not a copy. Setting its count to 0 by hand makes the source
    // of the next result visible: an engine run would bring back 4 boxes, and reusing the stored
    // output gives 0.
    zvivs_od_output_v2_t& out = h->p_api_result->outputv2[0];
    out.num = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(h).num, 0) << "no engine ran to fill the output";
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("set in_out->debug_param->disforward, now pass model forward:1"));
    console("disforward 0");
    // This call still skips the engine and only takes the new switch over, so the 4 boxes are
    // expected from the next one.
    run(h);
    EXPECT_EQ(run(h).num, 4);
}

TEST_F(Zoo_Control, theConsoleThresholdActsOnTheNextFrames) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    console("model thresh set 95");  // above the boxes' 0.9
    // By the end of this call the model holds the new threshold. How many boxes this call itself
    // returns is left open; the count is checked on the next one.
    run(h);
    EXPECT_FLOAT_EQ(thresholds(h)[0], 0.95f);
    EXPECT_EQ(run(h).num, 0);
    EXPECT_EQ(od_debug_switches().thresh_e.load(), 14) << "\"set\" acts on every frame";
    console("model thresh dis");
    run(h);
    // Reads the model directly, so it shows that the values were put back and not just that the
    // boxes returned.
    EXPECT_FLOAT_EQ(thresholds(h)[0], 0.5f) << "the model file's values";
    EXPECT_EQ(od_debug_switches().thresh_e.load(), 0) << "restored once";
    EXPECT_EQ(run(h).num, 4);
    testing::internal::CaptureStdout();
    console("time 1");
    run(h);
    run(h);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[OD-TIME] balg_od_process  :"), std::string::npos);
}

// A detector that does not answer the feature sizes leaves the record as the command prepared it:
// no layers, whatever count the caller's record held before.
TEST_F(Zoo_Control, featureSizesOfADetectorWithoutThemCountNoLayer) {
    p_od_handle* h = open("recurrent");
    ASSERT_NE(h, nullptr) << m_log.text();
    zvivs_od_get_feature_size_t size{};
    size.byte_size = 128;
    size.block[0].layer_num = 7;
    EXPECT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_EQ(size.block[0].layer_num, 0);
}

TEST_F(Zoo_Control, theModelFilesThresholdsComeBackOnEveryHead) {
    p_od_handle* h = open("recurrent");  // two detection heads
    ASSERT_NE(h, nullptr) << m_log.text();
    balg_ox_model_t* m = &h->p_models->p_model[0];
    // Reads both heads in one command, which writes one entry per head. The array starts zeroed,
    // so a head that was not filled has a null pointer and is reported as -1, a value no threshold
    // has here.
    const auto heads = [&] {
        yolo_det_params p[2] = {};
        EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
        std::vector<float> first;
        for (const yolo_det_params& d : p) first.push_back(d.thresh ? d.thresh[0] : -1.0f);
        return first;
    };
    zvivs_value_filter_s f{};
    f.value = 35;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_SENSITY, &f));
    EXPECT_EQ(heads(), (std::vector<float>{0.35f, 0.35f}));
    console("model thresh dis");
    // One call is enough for the restoring, as with the single-head model; both heads must be back
    // at 0.5, not only the first.
    run(h);
    EXPECT_EQ(heads(), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(Zoo_Control, theConsolesRegionComesBeforeTheRegionCommand) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    zvivs_rect_tag rect{{100, 100}, {400, 400}};
    zvivs_od_roi_rect_t entry{};
    entry.num = 1;
    entry.rect = &rect;
    entry.camera_id = -1;
    entry.axis_type = 3;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    // Looks at the region in the model's input slot after a call, which is what the last frame was
    // processed with, whichever of the two sources it came from.
    const auto slotRect = [&] {
        const balg_ox_nnx_input_t& in = h->p_models->p_model[0].input[0];
        EXPECT_EQ(in.roi_nr, 1);
        return std::vector<int16_t>{in.roi_rect->ul.x, in.roi_rect->ul.y, in.roi_rect->lr.x,
                                    in.roi_rect->lr.y};
    };
    run(h);
    EXPECT_EQ(slotRect(), (std::vector<int16_t>{100, 100, 400, 400}));
    testing::internal::CaptureStdout();
    console("roi abs 10 20 300 200");
    testing::internal::GetCapturedStdout();
    // The console's rectangle differs from the command's on every side, so the check after the
    // second call can't be met by a mixture of the two.
    run(h);  // the handle takes the console's switches at the end of this call
    run(h);
    EXPECT_EQ(slotRect(), (std::vector<int16_t>{10, 20, 300, 200}));
}

// "show" prints every head's thresholds on each frame; "profile N" counts N frames down over
// every handle; a threshold command outside the list is refused.
TEST_F(Zoo_Control, showPrintsTheThresholdsAndProfileCountsFramesDown) {
    p_od_handle* h = open();
    ASSERT_NE(h, nullptr) << m_log.text();
    console("model thresh show");
    run(h);  // copies the switch at its end
    testing::internal::CaptureStdout();
    run(h);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[thresh]-----------------det_params_show_det_0_class(4)"),
              std::string::npos)
        << out;
    // Index 3 is the last of the four classes, so finding it shows that the printing goes through
    // to the end of the head.
    EXPECT_NE(out.find("[thresh_3(0.500000)"), std::string::npos) << out;
    // Ends the printing before the next part; the call after it carries the switch out.
    console("model thresh dis");
    run(h);
    // The switch after each of four frames: each call copies it first, then counts it down.
    std::vector<int32_t> left;
    testing::internal::CaptureStdout();
    console("model profile 2");
    for (int k = 0; k < 4; ++k) {
        run(h);
        left.push_back(od_debug_switches().profile_e.load());
    }
    testing::internal::GetCapturedStdout();
    // The 2 falls to 1 and then to 0 and stays there. A count that went on below 0 would leave the
    // switch on for good.
    EXPECT_EQ(left, (std::vector<int32_t>{1, 0, 0, 0}));
    // Emptied so that the text looked for below can come only from the call that follows.
    m_log.clear();
    EXPECT_EQ(-6, od_control_set_thresh(&h->p_models->p_model[0], 2, nullptr));
    EXPECT_TRUE(m_log.has("od_control_set_thresh un support set thresh cmd")) << m_log.text();
}

// The threshold commands against a scripted model: each head gets its own values, and a model
// that refuses a step or reports more than the room holds is answered with a failure, nothing set.
TEST_F(Zoo_Control, thresholdCommandsFillEveryHeadAndPassRefusalsThrough) {
    // A model on the stack with nothing but its class set. The threshold function is called on it
    // directly, so no handle or model file takes part.
    balg_ox_model_t model{};
    ThresholdAlg alg;
    model.alg = &alg;
    int32_t sensitivity = 42;
    EXPECT_EQ(0, od_control_set_thresh(&model, ZVIVS_OD_SET_THRESH_SRC_THRESH, nullptr));
    // Only the class count of each head is copied: two values for the first and three for the
    // second, without the zeros that fill up the rows.
    EXPECT_EQ(alg.set, (std::vector<std::vector<float>>{{0.1f, 0.2f}, {0.3f, 0.4f, 0.6f}}));
    EXPECT_EQ(0, od_control_set_thresh(&model, ZVIVS_OD_SET_THRESH_EXT_DSGIGN, &sensitivity));
    // A sensitivity of 42 becomes 0.42 for every class, whatever the model file holds for it.
    EXPECT_EQ(alg.set, (std::vector<std::vector<float>>{{0.42f, 0.42f}, {0.42f, 0.42f, 0.42f}}));
    // The full room of three heads, one of them without classes.
    alg.heads = 3;
    alg.classes[1] = 0;
    EXPECT_EQ(0, od_control_set_thresh(&model, ZVIVS_OD_SET_THRESH_SRC_THRESH, nullptr));
    EXPECT_EQ(alg.set, (std::vector<std::vector<float>>{{0.1f, 0.2f}, {}, {0.7f}}));
    struct Case {
        int32_t heads, classes0, failOn, cmd;
    };
    // The first two rows exceed the room, with 4 heads where three fit and with 101 classes on one
    // head. The other four let the counts fit and refuse one step each: setting the values,
    // reading the file's values, reading the number of heads and reading the head parameters.
    for (const Case& c : {Case{4, 2, -1, ZVIVS_OD_SET_THRESH_EXT_DSGIGN},
                          Case{2, 101, -1, ZVIVS_OD_SET_THRESH_EXT_DSGIGN},
                          Case{2, 2, ZVOP_CMD_SET_MODEL_THRESH, ZVIVS_OD_SET_THRESH_EXT_DSGIGN},
                          Case{2, 2, ZVOP_CMD_GET_SRC_THRESH, ZVIVS_OD_SET_THRESH_SRC_THRESH},
                          Case{2, 2, ZVOP_CMD_GET_MULTI_DET_NUM, ZVIVS_OD_SET_THRESH_SHOW},
                          Case{2, 2, ZVOP_CMD_GET_MODEL_DET_PARAMS, ZVIVS_OD_SET_THRESH_SHOW}}) {
        // A new object for every case, so set starts out empty and whatever is found in it must
        // come from this case.
        ThresholdAlg a;
        a.heads = c.heads;
        a.classes[0] = c.classes0;
        a.failOn = c.failOn;
        model.alg = &a;
        testing::internal::CaptureStdout();
        EXPECT_LT(od_control_set_thresh(&model, c.cmd, &sensitivity), 0)
            << c.heads << " heads, " << c.classes0 << " classes, refusing " << c.failOn;
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(a.set.empty());
    }
    // The pointer still holds the address of the last case's object, which ended with its turn of
    // the loop.
    model.alg = nullptr;
}

// Each handle takes every console switch into its own copy, each field from its own switch.
TEST_F(Zoo_Control, theDebugCopyTakesEverySwitch) {
    OdDebugSwitches& s = od_debug_switches();
    // The order must match the list of copied fields further down, because the check goes by
    // position. A new switch has to be entered at the same place in both lists.
    std::atomic<int32_t>* fields[] = {&s.time_e,     &s.input_e,       &s.param_e,    &s.feature_e,
                                      &s.output_e,   &s.result_e,      &s.show_e,     &s.profile_e,
                                      &s.mem_e,      &s.thresh_e,      &s.thresh_100, &s.roi_mode,
                                      &s.roi_left,   &s.roi_top,       &s.roi_right,  &s.roi_bottom,
                                      &s.cnnmd_mode, &s.generate_mode, &s.disforward};
    int32_t value = 1;
    // Gives the 19 switches the values 1 to 19. As no value occurs twice, a field filled from the
    // wrong switch is found, which equal values would hide.
    for (std::atomic<int32_t>* f : fields) f->store(value++);
    balg_od_debug_param_t d;
    // Zeroed beforehand, so a field the copy leaves out reads 0, a value that is not among those
    // expected.
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(0, od_debug_param_copy(&d));
    const std::vector<int32_t> copied = {d.time_e,
                                         d.input_e,
                                         d.param_e,
                                         d.feature_e,
                                         d.output_e,
                                         d.model_param.result_e,
                                         d.model_param.show_e,
                                         d.model_param.profile_e,
                                         d.model_param.mem_e,
                                         d.model_param.thresh_e,
                                         d.model_param.thresh_100,
                                         d.roi.mode,
                                         d.roi.rect.ul.x,
                                         d.roi.rect.ul.y,
                                         d.roi.rect.lr.x,
                                         d.roi.rect.lr.y,
                                         d.cnnmd_mode,
                                         d.generate_mode,
                                         d.disforward};
    std::vector<int32_t> expected(copied.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int32_t>(i + 1);
    EXPECT_EQ(copied, expected);
    EXPECT_NE(0, od_debug_param_copy(nullptr));
}

}  // namespace
