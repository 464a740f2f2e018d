// The event-plugin operator through its operator table: plugin choice, the verdict matrix into
// alerts, the event pool and its back-pressure, inputs it refuses, control and destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/events/EventPluginDebug.h"
#include "plugins/ids/events/EventPluginOperator.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/test/EventsTest.h"

using eptest::Picture;
using eptest::Rule;
using eptest::ScopedRegistration;
using eptest::ScriptedPlugin;

namespace {

// Wraps an object owned by the test as a frame item. The deleter does nothing, so dropping the
// frame frees nothing, and the object must outlive every frame that refers to it.
template <class T>
std::shared_ptr<void> borrow(T* p) {
    return std::shared_ptr<void>(static_cast<void*>(p), [](void*) {});
}

// Builds a detection from its corners, confidence, type and id. The sub type is the type plus 100,
// so a test can see which of the two arrived: type 3 has sub type 103.
zvpipe_od_obj_t det(int16_t l, int16_t t, int16_t r, int16_t b, float conf, int32_t type,
                    int32_t id) {
    zvpipe_od_obj_t o{};
    o.byte_size = 256;
    o.rect = {{l, t}, {r, b}};
    o.conf = conf;
    o.type = type;
    o.sub_type = type + 100;
    o.detect_id = id;
    return o;
}

// Drives the operator as a pipeline would: a configuration file, Create, frames of named items,
// Process, Destroy. The plugin behind it is ScriptedPlugin, whose static members hold the script
// to run, what it saw and the result of its creation, so they are reset around each test.
class EventOperator : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedPlugin::Reset();
        m_dir = m_root.path() + "/models";
        std::filesystem::create_directories(m_dir);
        // Written before any Create, which reads the file from the model directory. A test that
        // wants another plugin or none replaces or removes it.
        WriteConfig(R"({"alg_type": "EpScripted", "param": {"func_type": 3}})");
    }
    void TearDown() override {
        // The published records must be let go first: Destroy answers -15 while one of them is
        // held.
        m_outputs.clear();
        if (m_h != nullptr) {
            EXPECT_EQ(0, EventPlugin_Operator_Destroy(m_h));
        }
        ScriptedPlugin::Reset();
        // Counts the plugin objects still alive, so it comes after Destroy, which has to delete
        // the one it made.
        EXPECT_EQ(0, ScriptedPlugin::live);
    }
    void WriteConfig(const std::string& text) {
        // The stream is a temporary: it replaces the old content and is closed at the end of the
        // statement, so the text is on disk when Create reads it.
        std::ofstream(m_dir + "/event_plugin.json") << text;
    }
    // The arguments are the number of records in the pool and the alarms and rules each record has
    // room for. The limits in the tests below, such as 9 detections or 5 rules, are one above
    // these defaults.
    int32_t Create(int32_t depth = 4, int32_t alarms = 8, int32_t rules = 4) {
        m_tba = std::make_unique<eptest::TbaRecord>(m_dir, depth, alarms, rules);
        return EventPlugin_Operator_Create(&m_h, &m_tba->tba);
    }
    EventPluginOperatorHandle* H() { return static_cast<EventPluginOperatorHandle*>(m_h); }
    // A record leaves this queue when a frame is served and comes back when its last holder lets
    // go, so the count is the test's view of the pool. It needs a created handle.
    uint32_t FreeRecords() { return ZVIVS_SDK_Osa_QueGetCount(H()->out_que_hdl); }
    // Null when the operator chose a plugin of another class.
    ScriptedPlugin* Plugin() { return dynamic_cast<ScriptedPlugin*>(H()->event_plugin); }

    // Builds a frame that points at the fixture's members. Two frames therefore share one picture,
    // detection list and rule set, and changes made to these members after the call still reach
    // the frame.
    zvpipe::OperatorFrame Frame(bool with_od = true) {
        m_ruleArr.clear();
        // The rules are copied into one array, since the set wants them side by side while each
        // Rule keeps its base and function records next to its own.
        for (Rule& r : m_rules) m_ruleArr.push_back(r.rule);
        m_set.rule = m_ruleArr.data();
        zvpipe::OperatorFrame f;
        f["src.frame"] = borrow(&m_pic.pic);
        if (with_od) {
            m_od.obj = m_objs.data();
            // Set to the number of objects on each call, so a test that wants another count has to
            // write it after Frame, not before. The number of rules in m_set is left alone.
            m_od.num = static_cast<int32_t>(m_objs.size());
            f["od.od_out"] = borrow(&m_od);
        }
        f["tba.rule_cfg"] = borrow(&m_set);
        return f;
    }
    // One Process call on a frame; outputs keep the published payloads.
    int32_t Run(const zvpipe::OperatorFrame& frame,
                std::vector<std::string> names = {"pelk.tba_out"}) {
        zvpipe::OperatorFrameList in{frame};
        zvpipe::OperatorFrameList out(1);
        // The names present in the output frame are the outputs asked for. Each starts as null, so
        // a call that publishes nothing leaves null behind.
        for (const std::string& n : names) out[0][n] = nullptr;
        const int32_t rc = EventPlugin_Operator_Process(m_h, in, out);
        // Stored after failures too, so Published refers to the latest call and not to an older
        // success. Holding the frame keeps its record out of the pool until m_outputs is cleared.
        m_outputs.push_back(out[0]);
        return rc;
    }
    // Borrowed from the newest output frame: the pointer is good only while that frame is held.
    zvpipe_event_t* Published(const std::string& name = "pelk.tba_out") {
        return static_cast<zvpipe_event_t*>(m_outputs.back()[name].get());
    }

    kv::test::ScopedCameraRoot m_root;
    std::string m_dir;
    // Registers the scripted plugin under the name the configuration file gives as "alg_type", for
    // the life of the fixture.
    ScopedRegistration m_reg{"EpScripted", eptest::makeScripted};
    std::unique_ptr<eptest::TbaRecord> m_tba;
    void* m_h = nullptr;
    Picture m_pic{1920, 1080};
    std::vector<zvpipe_od_obj_t> m_objs;
    zvpipe_output_od_t m_od{};
    // One more than the pool's default of four, so a rule count of 5 still refers to existing
    // rules.
    Rule m_rules[5] = {Rule(1), Rule(2), Rule(3), Rule(4), Rule(5)};
    std::vector<zvivs_rule_cfg_info_t> m_ruleArr;
    // The rule pointer is null until Frame fills it in. Three of the five rules count unless a
    // test changes the number.
    zvivs_rule_setrule_t m_set{128, 42, nullptr, 3, {}};
    std::vector<zvpipe::OperatorFrame> m_outputs;
};

TEST_F(EventOperator, pluginComesFromTheModelDirectorysConfiguration) {
    // Brackets nested 1000 deep, used once as a function type and once as an algorithm type.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string kDeepFuncType =
        R"({"alg_type": "EpScripted", "param": {"func_type": )" + deep + "}}";
    // Both strings are named variables because the table keeps only their c_str pointers, which
    // must stay valid through the loop.
    const std::string kDeepAlgType = R"({"alg_type": )" + deep + "}";
    struct Case {
        const char* file;  // null: no file
        // -1 for text that does not parse, -15 for an algorithm type that is no string or that no
        // usable plugin answers to.
        int32_t rc;
        // Null where the name is not compared.
        const char* alg_type;
        // 1 is the default, kept when the number is missing, of another type or out of range:
        // 4294967296 is 2 to the power of 32 and fits no 32-bit integer. 1e999 is different: it
        // exceeds a double, so the whole file fails to parse.
        int32_t func_type;
    } cases[] = {
        {nullptr, 0, "RejudgeClipV2", 1},
        {R"({"alg_type": "EpScripted", "param": {"func_type": 3}})", 0, "EpScripted", 3},
        {R"({"name": "x", "param": {"func_type": 2}})", 0, nullptr, 2},
        {R"({"alg_type": "NoSuch"})", -15, nullptr, 0},
        {R"({"alg_type": "YoloCommon"})", -15, nullptr, 0},
        {R"({"alg_type": 5})", -15, nullptr, 0},
        {R"({"alg_type": "EpScripted", )", -1, nullptr, 0},
        {R"({"alg_type": "EpScripted", "param": {"func_type": 1e999}})", -1, nullptr, 0},
        {R"({"alg_type": "EpScripted", "param": {"func_type": 4294967296}})", 0, nullptr, 1},
        // Wrong types and values nested 1000 deep: the default stays or the file is refused.
        {R"({"alg_type": "EpScripted", "param": {"func_type": "three"}})", 0, nullptr, 1},
        {R"({"alg_type": "EpScripted", "param": 7})", 0, nullptr, 1},
        {kDeepFuncType.c_str(), 0, nullptr, 1},
        {kDeepAlgType.c_str(), -15, nullptr, 0},
    };
    // The name used when the file or its "alg_type" is missing. Registering the scripted plugin
    // under it lets those rows be inspected like the others.
    ScopedRegistration asDefault("RejudgeClipV2", eptest::makeScripted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Removed first, or the row without a file would find the one written by SetUp.
        std::filesystem::remove(m_dir + "/event_plugin.json");
        if (c.file) WriteConfig(c.file);
        ASSERT_EQ(c.rc, Create());
        if (c.rc != 0) {
            // A refused configuration must not leave a plugin object behind. There is no handle to
            // look at or destroy, so the row ends here.
            EXPECT_EQ(0, ScriptedPlugin::live);
            continue;
        }
        ASSERT_NE(nullptr, Plugin());
        EXPECT_EQ(c.func_type, Plugin()->FuncType());
        if (c.alg_type) {
            EXPECT_EQ(c.alg_type, Plugin()->Content().value("alg_type", ""));
        }
        // A new pool has its whole depth of 4 free.
        EXPECT_EQ(4u, FreeRecords());
        EXPECT_EQ(EVENT_PLUGIN_HANDLE_GUARD, *H()->end_guard);
        // Destroyed inside the loop because the next Create overwrites the handle; the null
        // afterwards keeps TearDown from destroying it again.
        ASSERT_EQ(0, EventPlugin_Operator_Destroy(m_h));
        m_h = nullptr;
    }
}

TEST_F(EventOperator, createRefusesMissingPiecesAPoolTooLargeAndAFailingPlugin) {
    EXPECT_EQ(-15, EventPlugin_Operator_Create(&m_h, nullptr));
    // A local record instead of the one Create makes, so that single pointers can be taken out of
    // it.
    eptest::TbaRecord r(m_dir, 4, 8, 4);
    r.base.model_path = nullptr;
    EXPECT_EQ(-15, EventPlugin_Operator_Create(&m_h, &r.tba));
    // Put back, so that the missing scene is the only reason for the next refusal.
    r.base.model_path = const_cast<char*>(m_dir.c_str());
    r.base.scene = nullptr;
    EXPECT_EQ(-15, EventPlugin_Operator_Create(&m_h, &r.tba));
    // 128 records of 300 alarms and 16 rules do not fit a 32-bit block size.
    EXPECT_EQ(-15, Create(0, 0, 0));
    // The plugin is built but its own creation fails. Its code is passed on unchanged, the handle
    // stays null and the plugin object is deleted.
    ScriptedPlugin::create_result = -4;
    EXPECT_EQ(-4, Create());
    EXPECT_EQ(nullptr, m_h);
    EXPECT_EQ(0, ScriptedPlugin::live);
    // The block: 4248 bytes and the event pool, aligned to 32, and the 4-byte end guard.
    ScriptedPlugin::create_result = 0;
    ASSERT_EQ(0, Create());
    uint64_t want = 4248;
    // The function adds the size of the pool to the value it is given, so want must start with the
    // 4248 bytes in front of the pool.
    ASSERT_EQ(0, plugin_utils_zvpipe_event_calc(H()->cap.max_que_length, H()->cap.max_alarm_num,
                                                H()->cap.max_rule_num, &want));
    // Rounds up to the next multiple of 32 and adds the guard: 4250, for instance, becomes 4281
    // after adding 31, 4256 once the low five bits are cleared, and 4260 with the guard.
    want = ((want + 31) & ~uint64_t{31}) + 4;
    EXPECT_EQ(static_cast<int32_t>(want), H()->mem_size);
    EXPECT_EQ(654321, *H()->end_guard);
}

// The central path: the plugin gets one cell for each rule and detection, and the cells it lets
// stand become objects of that rule's alert.
TEST_F(EventOperator, verdictMatrixBecomesOneAlertPerRuleWithItsStandingObjects) {
    ASSERT_EQ(0, Create());
    // The corners are in pixels of the 1920 by 1080 picture. Types 2, 3, 4 and 9 each have a
    // different published number.
    m_objs = {det(0, 0, 960, 540, 0.87f, 2, 10), det(960, 540, 1920, 1080, 0.5f, 3, 11),
              det(100, 100, 200, 200, 0.3f, 4, 12), det(300, 300, 400, 400, 0.9f, 9, 13)};
    // Taken from the platform allocator because the operator frees it together with the record.
    zvivs_obj_attr_t* attr = static_cast<zvivs_obj_attr_t*>(ZVIVS_SDK_MemCalloc(128));
    attr->byte_size = 128;
    attr->attrType = 171;
    ScriptedPlugin::script = [&](const EventPluginInput& in, EventPluginOutput& out) {
        // A row for each rule and a column for each detection; both are set by the operator before
        // the plugin runs.
        EXPECT_EQ(3, out.rows);
        EXPECT_EQ(4, out.cols);
        EXPECT_EQ(&m_pic.pic, in.pic_v2);
        // 1 means the object stands for that rule. Row 0 keeps one object, row 1 three and row 2
        // none, which covers the single and the extended list and the case of an attribute without
        // a kept object.
        const int keep[3][4] = {{0, 1, 0, 0}, {1, 0, 1, 1}, {0, 0, 0, 0}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out.output[r * 4 + c].filter = keep[r][c] ? 0 : 1;
        // Filtered, but with an attribute: still listed.
        out.output[2 * 4 + 3].attr[0] = attr;
        // This cell stays filtered, as its whole row is. The attribute alone gives rule 3 an
        // alert, so three are expected instead of two.
        out.output[2 * 4 + 3].attr_num = 1;
        return 0;
    };
    ASSERT_EQ(0, Run(Frame()));
    zvpipe_event_t* ev = Published();
    ASSERT_NE(nullptr, ev);
    // One of the four records is now held by m_outputs.
    EXPECT_EQ(3u, FreeRecords());
    EXPECT_EQ(128u, ev->byte_size);
    EXPECT_EQ(5, ev->kind);
    ASSERT_EQ(3, ev->alert_nr);
    const zvivs_alert_info_t* a = ev->alert_info_ptr;
    // What all three alerts have in common, whatever number of objects they list.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(312u, a[i].word0);
        EXPECT_EQ(1u, a[i].alarm);
        EXPECT_EQ(1, a[i].function_nr);
        // The words at 176, 180, 184 and 200 are cleared.
        EXPECT_EQ(0u, a[i].word176);
        EXPECT_EQ(0u, a[i].word180);
        EXPECT_EQ(0u, a[i].reserved2);
        // Starts as 1, so a 0 afterwards can only have been read from the alert.
        uint32_t word200 = 1;
        std::memcpy(&word200, a[i].reserved3, 4);
        EXPECT_EQ(0u, word200);
        EXPECT_EQ(uint32_t(i + 1), a[i].rule->rule_id);
        // The function record is a copy with equal bytes at another address, so the alert does not
        // refer back to the rule set of the frame.
        EXPECT_NE(m_rules[i].rule.function_info_ptr[0], a[i].function_info_ptr[0]);
        EXPECT_EQ(0, std::memcmp(a[i].function_info_ptr[0], m_rules[i].func, 308));
        EXPECT_EQ(0, std::memcmp(a[i].rule->base_info, &m_rules[i].base, 160));
    }
    // One object: in obj_info.
    ASSERT_EQ(1, a[0].obj_nr);
    EXPECT_EQ(0, a[0].obj_nr_ext);
    const zvivs_pub_obj_info_t* o = a[0].obj_info[0];
    EXPECT_EQ(216u, o->byte_size);
    // Row 0 keeps column 1, the detection with id 11.
    EXPECT_EQ(11u, o->id);
    // Positions are published on a scale of 1024: 960 x 1024 / 1920 = 512 and 540 x 1024 / 1080 =
    // 512.
    EXPECT_EQ(512, o->rect[0]);
    EXPECT_EQ(512, o->rect[1]);
    EXPECT_EQ(1024, o->rect[2]);
    EXPECT_EQ(1024, o->rect[3]);
    // The plugin's type 3 is published as 17, while the sub type 103 passes through unchanged and
    // the confidence 0.5 becomes 50.
    EXPECT_EQ(17, o->type);
    EXPECT_EQ(103, o->sub_type);
    EXPECT_EQ(2, o->state);
    EXPECT_EQ(50, o->conf);
    // Several: in obj_info_ext, in detection order.
    EXPECT_EQ(0, a[1].obj_nr);
    ASSERT_EQ(3, a[1].obj_nr_ext);
    // Id 11 is missing because row 1 filters column 1. The types belong to the same detections: 2
    // stays 2, 4 becomes 8 and 9 becomes 88.
    const uint32_t ids[] = {10, 12, 13};
    const int32_t types[] = {2, 8, 88};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ids[k], a[1].obj_info_ext[k]->id);
        EXPECT_EQ(types[k], a[1].obj_info_ext[k]->type);
    }
    EXPECT_EQ(87, a[1].obj_info_ext[0]->conf);
    ASSERT_EQ(1, a[2].obj_nr);
    EXPECT_EQ(13u, a[2].obj_info[0]->id);
    EXPECT_EQ(1, a[2].obj_info[0]->attr_num);
    // The pointer is the very one the plugin gave: the attribute is handed over, not copied, and
    // from here on belongs to the record.
    EXPECT_EQ(attr, a[2].obj_info[0]->attr_data[0]);
    // The last holder gives the record (and the attribute) back.
    m_outputs.clear();
    // The plugin's attribute goes with the record, so the test must not free it.
    EXPECT_EQ(4u, FreeRecords());
}

// Separates "judged and nothing found" from a failure: the frame still gets a record, with no
// alerts in it.
TEST_F(EventOperator, rulesThatKeepNothingGetNoAlert) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1), det(20, 20, 30, 30, 0.5f, 1, 2)};
    m_set.num = 2;
    ScriptedPlugin::script = [](const EventPluginInput&, EventPluginOutput& out) {
        // Filters every cell and attaches no attribute, so no rule has anything to list.
        for (auto& r : out.output) r.filter = 1;
        return 0;
    };
    ASSERT_EQ(0, Run(Frame()));
    // The record itself is there. Frames that fail, as in the next test, leave null here.
    ASSERT_NE(nullptr, Published());
    EXPECT_EQ(0, Published()->alert_nr);
}

// Each row breaks one thing in a frame that would otherwise be served. Whatever the reason,
// nothing is published and the record count returns to 4.
TEST_F(EventOperator, framesItCannotServePublishNothingAndKeepThePool) {
    ASSERT_EQ(0, Create(4, 8, 4));
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    struct Case {
        const char* what;
        // Runs after the frame is built. It may alter the frame's items or, because the frame only
        // points at them, the fixture's members.
        std::function<void(zvpipe::OperatorFrame&)> change;
        int32_t rc;
    } cases[] = {
        {"no detections", [&](zvpipe::OperatorFrame&) { m_od.num = 0; }, -1},
        // A frame of a camera without alarms: neither a detection list nor an alert to judge.
        {"neither detections nor an alert", [](zvpipe::OperatorFrame& f) { f.erase("od.od_out"); },
         -15},
        {"more detections than alarms", [&](zvpipe::OperatorFrame&) { m_od.num = 9; }, -15},
        {"no picture", [](zvpipe::OperatorFrame& f) { f.erase("src.frame"); }, -15},
        {"no rules", [](zvpipe::OperatorFrame& f) { f.erase("tba.rule_cfg"); }, -15},
        {"no rule", [&](zvpipe::OperatorFrame&) { m_set.num = 0; }, -15},
        {"more rules than the pool holds", [&](zvpipe::OperatorFrame&) { m_set.num = 5; }, -15},
        {"an unknown input", [](zvpipe::OperatorFrame& f) { f["x.mystery"] = nullptr; }, -2},
        // Items other operators carry, which this one has no type for.
        {"a frame rectangle", [](zvpipe::OperatorFrame& f) { f["src.frame_rect"] = nullptr; }, -2},
        {"frame information", [](zvpipe::OperatorFrame& f) { f["src.per_frame_info"] = nullptr; },
         -2},
        {"a failing plugin",
         [](zvpipe::OperatorFrame&) {
             ScriptedPlugin::script = [](const EventPluginInput&, EventPluginOutput&) {
                 return -3;
             };
         },
         -3},
        {"a plugin that resizes its output",
         [](zvpipe::OperatorFrame&) {
             ScriptedPlugin::script = [](const EventPluginInput&, EventPluginOutput& out) {
                 out.cols = 7;
                 return 0;
             };
         },
         -15},
    };
    // Nine objects exist, one above the 8 alarms of the pool, so the row that counts 9 is refused
    // for its number and does not point past the list. The resize comes before Frame, which takes
    // the address of the data.
    m_objs.resize(9, det(0, 0, 10, 10, 0.5f, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the row before may have changed: the rule count and the script.
        m_set.num = 1;
        ScriptedPlugin::script = nullptr;
        zvpipe::OperatorFrame f = Frame();
        // Frame has just counted all nine objects; one detection is the state each row starts
        // from.
        m_od.num = 1;
        c.change(f);
        EXPECT_EQ(c.rc, Run(f));
        EXPECT_EQ(nullptr, Published());
        // Also holds where the plugin itself fails, so a record taken for such a frame is put
        // back.
        EXPECT_EQ(4u, FreeRecords());
    }
    // One frame a call: a batch of two is refused.
    ScriptedPlugin::script = nullptr;
    m_set.num = 1;
    zvpipe::OperatorFrameList two{Frame(), Frame()};
    m_od.num = 1;  // each frame would be served alone
    zvpipe::OperatorFrameList two_out(2);
    two_out[0]["pelk.tba_out"] = nullptr;
    EXPECT_EQ(-15, EventPlugin_Operator_Process(m_h, two, two_out));
    // The refused batch leaves even the first output untouched.
    EXPECT_EQ(nullptr, two_out[0]["pelk.tba_out"]);
    EXPECT_EQ(4u, FreeRecords());
    // Names without a full stop are not inputs; the next frame goes through.
    zvpipe::OperatorFrame f = Frame();
    m_od.num = 1;
    // A valid pointer under a name without a full stop: it is passed over, whereas "x.mystery"
    // above, which has one, is refused.
    f["garbage"] = borrow(&m_set);
    EXPECT_EQ(0, Run(f));
    EXPECT_NE(nullptr, Published());
}

// With two items ending in ".frame" the one met last while walking the frame is used, both for the
// plugin and for scaling the result.
TEST_F(EventOperator, ofTwoPicturesTheLaterInTheFramesOrderIsJudged) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    Picture other{640, 360};
    zvpipe::OperatorFrame f = Frame();
    f["cam2.frame"] = borrow(&other.pic);
    // Found by walking the frame as the operator does, so the test does not depend on which of the
    // two names the container puts last.
    const void* later = nullptr;
    for (const auto& entry : f)
        if (entry.first.size() > 6 && entry.first.compare(entry.first.size() - 6, 6, ".frame") == 0)
            later = entry.second.get();
    // Written by the script, which runs inside Process, and compared afterwards.
    const zvivs_pic_v2_t* seen = nullptr;
    ScriptedPlugin::script = [&](const EventPluginInput& in, EventPluginOutput&) {
        seen = in.pic_v2;
        return 0;
    };
    ASSERT_EQ(0, Run(f));
    EXPECT_EQ(later, seen);
    // The published object is placed on the picture that was judged.
    ASSERT_EQ(1, Published()->alert_nr);
    const int32_t w = static_cast<const zvivs_pic_v2_t*>(later)->width;
    // The two pictures give different numbers: 10 x 1024 / 1920 is 5 and 10 x 1024 / 640 is 16, so
    // scaling by the wrong picture shows.
    EXPECT_EQ(10 * 1024 / w, Published()->alert_info_ptr[0].obj_info[0]->rect[2]);
}

// Without a detection list the operator makes one from the alerts of an earlier stage. It undoes
// the scaling and, where an object carries a nested one, judges by the nested type, sub type and
// confidence.
TEST_F(EventOperator, alertsOfAnEarlierStageStandInForTheDetectionList) {
    ASSERT_EQ(0, Create());
    zvivs_pub_obj_info_t nested{};
    nested.type = 8;
    nested.sub_type = 3;
    nested.conf = 50;
    uint8_t custom[128] = {};
    // Type 152 marks the attribute that holds nested objects. Its kind is at byte 12, the object
    // pointer at 16 and the count at 24.
    reinterpret_cast<zvivs_obj_attr_t*>(custom)->attrType = 152;
    const int32_t kind = 4097, count = 1;
    const zvivs_pub_obj_info_t* np = &nested;
    std::memcpy(custom + 12, &kind, 4);
    std::memcpy(custom + 16, &np, sizeof np);
    std::memcpy(custom + 24, &count, 4);
    zvivs_pub_obj_info_t single{};
    single.id = 5;
    single.type = 17;
    // Type 17 and confidence 87 differ from the nested 8 and 50, so the checks on the first object
    // show which of the two was used.
    single.conf = 87;
    single.rect[0] = 512;
    single.rect[1] = 512;
    single.rect[2] = 1024;
    single.rect[3] = 1024;
    single.attr_num = 1;
    single.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(custom);
    zvivs_pub_obj_info_t e1{}, e2{};
    e1.id = 6;
    e1.type = 17;
    e1.conf = 40;
    // A nested-object attribute with no objects counted stands for nothing: e1 keeps its own.
    uint8_t empty[128] = {};
    std::memcpy(empty, custom, sizeof empty);
    const int32_t none = 0;
    // The same attribute with a count of 0: its pointer is valid but must not be followed.
    std::memcpy(empty + 24, &none, 4);
    e1.attr_num = 1;
    e1.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(empty);
    e2.id = 7;
    e2.type = 2;
    e2.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(custom);  // beyond its count of 0
    zvivs_pub_obj_info_t* ext[2] = {&e1, &e2};
    zvivs_alert_info_t alerts[2] = {};
    // The first alert has its object in the plain slots, the second has two in the extended list,
    // so both ways of listing are read in one frame.
    alerts[0].obj_nr = 1;
    alerts[0].obj_info[0] = &single;
    alerts[1].obj_nr_ext = 2;
    alerts[1].obj_info_ext = ext;
    zvpipe_event_t in_ev{};
    in_ev.alert_info_ptr = alerts;
    in_ev.alert_nr = 2;
    zvpipe::OperatorFrame f = Frame(false);
    f["rule.tba_out"] = borrow(&in_ev);
    // Set after Frame, which is enough because the frame points at m_set.
    m_set.num = 1;
    ASSERT_EQ(0, Run(f));
    // One object and two extended ones, put into a single list in alert order.
    ASSERT_EQ(3u, ScriptedPlugin::seen.size());
    const zvpipe_od_obj_t& s0 = ScriptedPlugin::seen[0];
    // The reverse of the published scale: 512 x 1920 / 1024 = 960 and 512 x 1080 / 1024 = 540.
    EXPECT_EQ(960, s0.rect.ul.x);
    EXPECT_EQ(540, s0.rect.ul.y);
    EXPECT_EQ(1920, s0.rect.lr.x);
    EXPECT_EQ(1080, s0.rect.lr.y);
    // Type, sub type and confidence come from the nested object, with 8 turned back into 4; id and
    // position come from the outer one.
    EXPECT_EQ(4, s0.type);
    EXPECT_EQ(3, s0.sub_type);
    EXPECT_FLOAT_EQ(0.5f, s0.conf);
    EXPECT_EQ(5, s0.detect_id);
    // The object's own type is taken as it is: 17 stays 17 here, unlike the nested 8 above.
    EXPECT_EQ(17, ScriptedPlugin::seen[1].type);
    EXPECT_FLOAT_EQ(0.4f, ScriptedPlugin::seen[1].conf);
    EXPECT_EQ(7, ScriptedPlugin::seen[2].detect_id);
    EXPECT_EQ(2, ScriptedPlugin::seen[2].type);

    // One extended object is a list as well.
    alerts[1].obj_nr_ext = 1;
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(2u, ScriptedPlugin::seen.size());
    EXPECT_EQ(6, ScriptedPlugin::seen[1].detect_id);

    // An alert without objects fails the whole frame.
    alerts[1].obj_nr_ext = 0;
    // The first alert is still complete, but the second has no objects of either kind, and nothing
    // of the frame is judged.
    EXPECT_EQ(-1, Run(f));
    EXPECT_EQ(nullptr, Published());
    // More objects than the temporary list holds.
    std::vector<zvivs_pub_obj_info_t> many(101);
    std::vector<zvivs_pub_obj_info_t*> many_p;
    // The addresses are taken once the vector has its full size, so they stay valid.
    for (auto& m : many) many_p.push_back(&m);
    alerts[1].obj_nr_ext = 101;
    alerts[1].obj_info_ext = many_p.data();
    EXPECT_EQ(-1, Run(f));
    EXPECT_EQ(nullptr, Published());
}

// Runs many more frames than the pool has records, with a changing set of holders, and compares
// the free count after each one.
TEST_F(EventOperator, recordsCirculateThroughThePoolAndEachComesBackOnce) {
    ASSERT_EQ(0, Create(4, 8, 4));
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    std::set<void*> distinct;
    std::deque<std::shared_ptr<void>> held;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(0, Run(Frame()));
        // A second owner of the record, so it stays out of the pool when m_outputs is cleared two
        // lines further down.
        held.push_back(m_outputs.back()["pelk.tba_out"]);
        distinct.insert(held.back().get());
        m_outputs.clear();
        // The oldest goes back once three are held, so two stay out: the free count is 3 after the
        // first frame and 2 from then on. A record returned twice or lost would change it.
        if (held.size() == 3) held.pop_front();
        ASSERT_EQ(4u - held.size(), FreeRecords());
    }
    held.clear();
    EXPECT_EQ(4u, FreeRecords());
    // No more than three are out at a time, yet all four have been used: returned records go to
    // the back of the line, not straight to the next frame.
    EXPECT_EQ(4u, distinct.size());
}

// A full pipeline slows the operator down instead of failing the frame: Process blocks until a
// record comes back.
TEST_F(EventOperator, processWaitsWhileEveryRecordIsHeldDownstream) {
    ASSERT_EQ(0, Create(2, 8, 4));
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    ASSERT_EQ(0, Run(Frame()));
    ASSERT_EQ(0, Run(Frame()));
    EXPECT_EQ(0u, FreeRecords());
    // These copies are made before m_outputs is cleared, otherwise the records would return and
    // there would be nothing to wait for.
    std::shared_ptr<void> first = m_outputs[0]["pelk.tba_out"];
    std::shared_ptr<void> second = m_outputs[1]["pelk.tba_out"];
    m_outputs.clear();
    EXPECT_EQ(0u, FreeRecords());
    // Built before the thread starts, since Frame rewrites members of the fixture.
    const zvpipe::OperatorFrame frame = Frame();
    zvpipe::OperatorFrameList out(1);
    out[0]["pelk.tba_out"] = nullptr;
    auto third = std::async(std::launch::async, [&] {
        zvpipe::OperatorFrameList in{frame};
        return EventPlugin_Operator_Process(m_h, in, out);
    });
    // Still running after 200 ms, so the call is waiting and has not given up with an error.
    EXPECT_EQ(std::future_status::timeout, third.wait_for(std::chrono::milliseconds(200)));
    // One record comes back from this thread and lets the waiting call go on; the second is still
    // held.
    first.reset();
    ASSERT_EQ(std::future_status::ready, third.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(0, third.get());
    EXPECT_NE(nullptr, out[0]["pelk.tba_out"]);
    // The third frame's record goes back here and the second one below, which makes the two.
    out.clear();
    second.reset();
    EXPECT_EQ(2u, FreeRecords());
}

TEST_F(EventOperator, everyOutputNameSharesTheOneRecord) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    ASSERT_EQ(0, Run(Frame(), {"a.tba_out", "b.tba_out"}));
    EXPECT_EQ(Published("a.tba_out"), Published("b.tba_out"));
    // One of the two names is dropped. The record stays out, because the other name still holds
    // it.
    m_outputs.back().erase("a.tba_out");
    EXPECT_EQ(3u, FreeRecords());
    m_outputs.clear();
    EXPECT_EQ(4u, FreeRecords());
}

// Live blocks of the platform allocator, which the plugins' attributes come from.
int64_t liveBlocks() {
    ZVIVS_SDK_MemAllocStat s{};
    ZVIVS_SDK_MemAllocGetStat(&s);
    return static_cast<int64_t>(s.allocCnt) - static_cast<int64_t>(s.freeCnt);
}

// An attribute as a plugin would make it. Whoever puts it into a cell gives it away: the operator
// frees it.
zvivs_obj_attr_t* newAttr(uint32_t type) {
    auto* a = static_cast<zvivs_obj_attr_t*>(ZVIVS_SDK_MemCalloc(128));
    a->byte_size = 128;
    a->attrType = type;
    return a;
}

// Counts allocator blocks around three fates of an attribute: published, dropped with a filtered
// object, and dropped with a failed frame.
TEST_F(EventOperator, everyAttributeThePluginGivesIsFreedOnceWhateverBecomesOfItsObject) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1), det(20, 20, 30, 30, 0.5f, 1, 2),
              det(40, 40, 50, 50, 0.5f, 1, 3)};
    m_set.num = 1;
    // Taken after Create, so that the operator's own block is part of both counts.
    const int64_t before = liveBlocks();
    ScriptedPlugin::script = [](const EventPluginInput&, EventPluginOutput& out) {
        // Kept, with an attribute: published with its object.
        out.output[0].attr[0] = newAttr(171);
        out.output[0].attr_num = 1;
        // Filtered, its first slot empty: not published, its attributes are dropped at once.
        out.output[1].filter = 1;
        out.output[1].attr[1] = newAttr(171);
        // The count of 2 covers the empty slot 0, so freeing must pass over the null and still
        // reach slot 1.
        out.output[1].attr_num = 2;
        // Filtered, nothing attached.
        out.output[2].filter = 1;
        return 0;
    };
    ASSERT_EQ(0, Run(Frame()));
    ASSERT_EQ(1, Published()->alert_nr);
    // The second detection is not listed although it has an attribute. Compare the verdict matrix
    // test, where a filtered cell with its first slot filled is.
    EXPECT_EQ(1, Published()->alert_info_ptr[0].obj_nr);
    // Only the attribute of the kept object is left. The other was freed before Process returned,
    // not when the record went back.
    EXPECT_EQ(before + 1, liveBlocks());
    m_outputs.clear();
    EXPECT_EQ(before, liveBlocks());

    // A failing plugin's attributes, kept or filtered, go with the frame.
    ScriptedPlugin::script = [](const EventPluginInput&, EventPluginOutput& out) {
        out.output[0].attr[0] = newAttr(171);
        out.output[0].attr_num = 1;
        out.output[1].filter = 1;
        out.output[1].attr[0] = newAttr(171);
        out.output[1].attr_num = 1;
        // The failure comes after attributes were attached, so the operator has to clear the cells
        // even though it publishes nothing.
        return -3;
    };
    EXPECT_EQ(-3, Run(Frame()));
    EXPECT_EQ(nullptr, Published());
    EXPECT_EQ(before, liveBlocks());
    EXPECT_EQ(4u, FreeRecords());
}

TEST_F(EventOperator, everyObjectOfAnEarlierStagesAlertIsJudged) {
    // Room for more objects than an alert has slots, so the pool's limit does not interfere with
    // the count tested at the end.
    ASSERT_EQ(0, Create(4, ZVIVS_ALERT_OBJ_MAX + 2));
    zvivs_pub_obj_info_t objs[3] = {};
    zvivs_alert_info_t alert{};
    // Three objects in the plain slots. The list must take them all, not only the first.
    alert.obj_nr = 3;
    for (int k = 0; k < 3; ++k) {
        objs[k].id = 20 + k;
        objs[k].type = 1;
        objs[k].rect[2] = 512;
        objs[k].rect[3] = 512;
        alert.obj_info[k] = &objs[k];
    }
    zvpipe_event_t in_ev{};
    in_ev.alert_info_ptr = &alert;
    in_ev.alert_nr = 1;
    zvpipe::OperatorFrame f = Frame(false);
    f["rule.tba_out"] = borrow(&in_ev);
    m_set.num = 1;
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(3u, ScriptedPlugin::seen.size());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(20 + k, ScriptedPlugin::seen[k].detect_id);
        // 512 x 1920 / 1024 = 960.
        EXPECT_EQ(960, ScriptedPlugin::seen[k].rect.lr.x);
    }
    // All three stand: one alert lists them as its extended objects.
    ASSERT_EQ(1, Published()->alert_nr);
    EXPECT_EQ(3, Published()->alert_info_ptr[0].obj_nr_ext);

    // A count beyond the alert's object slots reads those slots only.
    zvivs_pub_obj_info_t full[ZVIVS_ALERT_OBJ_MAX] = {};
    for (int k = 0; k < ZVIVS_ALERT_OBJ_MAX; ++k) {
        full[k].id = 40 + k;
        alert.obj_info[k] = &full[k];
    }
    // One more than there are slots. The number read is limited to the slots, so the list ends
    // with the last of them.
    alert.obj_nr = ZVIVS_ALERT_OBJ_MAX + 1;
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(size_t(ZVIVS_ALERT_OBJ_MAX), ScriptedPlugin::seen.size());
    EXPECT_EQ(40 + ZVIVS_ALERT_OBJ_MAX - 1, ScriptedPlugin::seen.back().detect_id);
}

// A global because fakeReg is a plain function and has no other place to leave what it was given.
// The command is copied, so it can be looked at after the call.
ZVIVS_SDK_DebugCmd g_registered;
int32_t fakeReg(const ZVIVS_SDK_DebugCmd* cmd) {
    g_registered = *cmd;
    return 0;
}

// Covers the kinds of command one by one: forwarded to the plugin, taken silently, refused with a
// line, and the one that works without a handle.
TEST_F(EventOperator, controlForwardsHandleCommandsAndRegistersTheConsoleWord) {
    ASSERT_EQ(0, Create());
    int token = 0;
    // Number and pointer reach the plugin unchanged. For 6018 a null parameter is accepted.
    EXPECT_EQ(0, EventPlugin_Operator_Control(m_h, 6019, &token));
    EXPECT_EQ(6019, ScriptedPlugin::last_control_cmd);
    EXPECT_EQ(&token, ScriptedPlugin::last_control_param);
    EXPECT_EQ(0, EventPlugin_Operator_Control(m_h, 6018, nullptr));
    EXPECT_EQ(6018, ScriptedPlugin::last_control_cmd);
    // A camera's video information is taken without reaching the plugin and without a line.
    ScriptedPlugin::last_control_cmd = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, EventPlugin_Operator_Control(m_h, 15, &token));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, ScriptedPlugin::last_control_cmd);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-2, EventPlugin_Operator_Control(m_h, 7, nullptr));
    const std::string refused = testing::internal::GetCapturedStdout();
    const std::string line = "INVALID_CMD [7]\n";
    // Only the end of the output is compared, as a log line may carry something in front. The size
    // is checked first, so that the subtraction cannot wrap around.
    EXPECT_TRUE(refused.size() >= line.size() &&
                refused.compare(refused.size() - line.size(), line.size(), line) == 0)
        << refused;
    // Registration needs its record, so null is refused even with a good handle.
    EXPECT_EQ(-15, EventPlugin_Operator_Control(m_h, 2, nullptr));
    // The record command 2 expects: a size and the function with which a console command is
    // registered.
    struct {
        uint32_t size;
        int32_t (*reg)(const ZVIVS_SDK_DebugCmd*);
    } record{128, &fakeReg};
    std::memset(&g_registered, 0, sizeof g_registered);
    // Registering concerns the process and not one operator, so no handle is needed, whereas 6018
    // and 6019 are refused without one.
    EXPECT_EQ(0, EventPlugin_Operator_Control(nullptr, 2, &record));
    EXPECT_STREQ("event_plugin", g_registered.name);
    // The registered function is the one the console tests call directly, so their results hold
    // for the registered word as well.
    EXPECT_EQ(&event_plugin_debug_cmd, g_registered.func);
}

TEST_F(EventOperator, destroyWaitsForNoRecordButRefusesWhileOneIsHeld) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    ASSERT_EQ(0, Run(Frame()));
    // Refused at once, without waiting for the holder, and with the operator left intact: the same
    // handle is destroyed two lines further down.
    EXPECT_EQ(-15, EventPlugin_Operator_Destroy(m_h));
    m_outputs.clear();
    EXPECT_EQ(0, EventPlugin_Operator_Destroy(m_h));
    m_h = nullptr;
    EXPECT_EQ(-15, EventPlugin_Operator_Destroy(nullptr));
}

// The entry points refuse a handle that is not there, and Destroy one whose guard is broken,
// with -15 instead of reaching through it.
TEST_F(EventOperator, entryPointsRefuseAMissingOrBrokenHandle) {
    // The frame is complete, so the missing handle is the only reason for the refusal.
    zvpipe::OperatorFrameList in{Frame()}, out(1);
    EXPECT_EQ(-15, EventPlugin_Operator_Process(nullptr, in, out));
    int token = 0;
    EXPECT_EQ(-15, EventPlugin_Operator_Control(nullptr, 6019, &token));
    EXPECT_EQ(-15, EventPlugin_Operator_Control(nullptr, 6018, nullptr));
    ASSERT_EQ(0, Create());
    // Kept so that it can be put back; without it the handle could not be destroyed and TearDown
    // would fail.
    const int32_t guard = H()->head_guard;
    H()->head_guard = 0;
    // Destroy checks the guard before it frees anything, so the block is still whole for the
    // second, accepted call.
    EXPECT_EQ(-15, EventPlugin_Operator_Destroy(m_h));
    H()->head_guard = guard;
    EXPECT_EQ(0, EventPlugin_Operator_Destroy(m_h));
    m_h = nullptr;
}

// Runs one console command. The char pointers refer to the local copies of the words, which last
// as long as the call.
int32_t consoleWord(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return event_plugin_debug_cmd(static_cast<int>(argv.size()), argv.data());
}

// Connects the console with Process: switches set between two frames decide what the next one
// prints, with no new Create.
TEST_F(EventOperator, consoleSwitchesTakeEffectFromTheNextFrame) {
    ASSERT_EQ(0, Create());
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    m_set.num = 1;
    // The value 3 sets the two lower bits, which print the detections and the rules. Bit 4, the
    // picture dump, stays off.
    ASSERT_EQ(0, consoleWord({"event_plugin", "input", "3"}));
    ASSERT_EQ(0, consoleWord({"event_plugin", "time", "1"}));
    ASSERT_EQ(0, consoleWord({"event_plugin", "output", "1"}));
    testing::internal::CaptureStdout();
    const int32_t rc = Run(Frame());
    const std::string printed = testing::internal::GetCapturedStdout();
    // Switched off before the first ASSERT: the switches belong to the process, and an early end
    // of the test would leave them on for the tests that follow.
    for (const char* s : {"input", "time", "output"}) consoleWord({"event_plugin", s, "0"});
    ASSERT_EQ(0, rc);
    // Pieces from each of the three switches: the detection count and rule from "input", the stage
    // names from "time", the matrix and alert from "output".
    for (const char* piece :
         {"pipe_od_num( 1)", "ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION START", "BASE INFO REGION",
          "[EventPlugin] deferinput ", "[EventPlugin] process    ", "[EventPlugin] conv_out   ",
          "matrix::", "[alert_info_sigle]is_alert:1, RULE_STRUCT_TYPE:65538 alarm_state:7"})
        EXPECT_NE(std::string::npos, printed.find(piece)) << piece;
    // The same frame again with the switches at 0 shows that they are read anew for each frame.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, Run(Frame()));
    const std::string quiet = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, quiet.find("matrix::"));
    EXPECT_EQ(std::string::npos, quiet.find("deferinput"));
}

// Comparing addresses catches two slots that were swapped, which the compiler would accept where
// the signatures agree, as for Init and DeInit.
TEST(EventOperatorTable, slotsAreTheSixEntryPoints) {
    const zvpipe::OperatorFunc f = GetEventPluginOperatorFunc();
    EXPECT_EQ(&EventPlugin_Operator_Init, f.Init);
    EXPECT_EQ(&EventPlugin_Operator_Create, f.Create);
    EXPECT_EQ(&EventPlugin_Operator_Control, f.Control);
    EXPECT_EQ(&EventPlugin_Operator_Process, f.Process);
    EXPECT_EQ(&EventPlugin_Operator_Destroy, f.Destroy);
    EXPECT_EQ(&EventPlugin_Operator_DeInit, f.DeInit);
    for (void* r : f.reserved) EXPECT_EQ(nullptr, r);
    // Called through the table with no operator created: neither of the two needs a handle.
    EXPECT_EQ(0, f.Init());
    EXPECT_EQ(0, f.DeInit());
}

}  // namespace
