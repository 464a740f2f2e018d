// The exported interface on a scripted engine: version and path rules, capabilities from the
// package files, handle checks, the picture, result and multi-data roads with their pools, the
// serialisation into host memory, teardown and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/api/test/FakeEngine.h"
#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/api/zvivs_ids_tables.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/business/IdsPipeInfo.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace ids_api::test {
namespace {

// The directory of this relative path matters as much as the file. GraphOf names "../model/" as
// the model directory, so from ./alg/ivsVlmCfg/cfg/ the readers land in ./alg/ivsVlmCfg/model/,
// which is where the tests write ids_cfg.json and alg_conf.json.
constexpr const char* kGraph = "./alg/ivsVlmCfg/cfg/ivs_model_cfg";

// One pipeline of the graph, its io node taking every camera; extra goes after the camera count.
std::string PipelineText(const char* name, int cameras, const std::string& extra = "") {
    // The extra text is pasted right behind the camera count, so it has to start with its own
    // comma, as in ", \"alg_conf_file\": \"limits.json\"". Left empty, the result is still valid
    // JSON. The async_depth of 2 written here is fixed; tests that need other pool sizes change
    // engine.depth, which is what the pool counts follow.
    return std::string(R"({"graph_name": ")") + name +
           R"(", "business_op_name": "biz", "async_depth": 2, "max_camera_count": )" +
           std::to_string(cameras) + extra + R"(,
      "business_op_info": {"business_op_name": "biz", "business_op_type": "BusinessIDS",
                           "business_op_conf_file": "ids_cfg.json"},
      "input_stream": ["in"], "output_stream": ["out"],
      "node": [{"name": "io", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
                "operator_options": {"type": "integration_io", "op_category": "od",
                                     "input_name": ["integration_io_article.frame"],
                                     "output_name": ["detect_result"], "support_multicam": true}}]})";
}

// The graph file of the given pipelines (a comma-separated list) and the two models.
std::string GraphOf(const std::string& pipelines) {
    // The pipelines are put between the brackets as they are, so a caller with two of them
    // supplies the comma in between. The order counts as well, because a reader without a pipeline
    // name takes the first one. Both model entries lead to the same directory, given relative to
    // the graph file's.
    return R"({"graph": [)" + pipelines + R"(],
  "model": [{"type": "BusinessIDS", "path": "../model/"}, {"type": "integration_io", "path": "../model/"}]})";
}

// The one pipeline carries the name that scene mask 16 selects, which is also the mask in Caps and
// in the default ids_cfg.json. A test that uses another mask with this graph has no pipeline of a
// matching name.
std::string GraphText(int cameras) {
    return GraphOf(PipelineText("integration_result_article", cameras));
}

// Gives a test its own camera root, a scripted engine and a default set of package files, and puts
// the module-wide state back afterwards, since Module() outlives the fixture object. A test gets
// its variant by rewriting a file with Write or by changing a field of engine before it calls
// Open, because creation and set-up read them at that moment.
class IdsApiTest : public ::testing::Test {
protected:
    // The engine is installed before a handle can be created, and the files are in place before a
    // capability reading can look for them. Eight cameras in the graph leave room for the four
    // that Caps asks for by default and still allow a request that is too large, such as 9 or 16.
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        FakeEngine::Install(&engine);
        Write(kGraph, GraphText(8));
        // Both modes are 3, that is, both of their bits are set, so a caller asking for schedule 1
        // or 2, or source 1 or 2, is kept. Tests that want a request corrected replace this file
        // with one that offers a single bit.
        Write("./alg/ivsVlmCfg/model/ids_cfg.json",
              R"({"scene_mask": 16, "schedule_mode": 3, "source_mode": 3, "loglevel": 3})");
        // The rule limit is one past its upper bound of 20 and comes back as the default 20, while
        // 64 alerts are in range and are taken. The value 64 therefore shows that this file was
        // read, as the default for alerts would be 128.
        Write("./alg/ivsVlmCfg/model/alg_conf.json",
              "{\n \"max_ruleno\": 21,\n \"max_alarmno\": 64\n}\n");
    }
    // The order is handles, engine, module fields, SDK. Destroying a handle calls into the engine
    // and uses SDK queues and memory, so both must still be there while the loop runs.
    void TearDown() override {
        // The loop walks a copy of the handles. Destroying one takes it out of Module().handles,
        // and an iterator into that container would not survive the removal.
        for (ivs_handle_t* h :
             std::vector<ivs_handle_t*>(Module().handles.begin(), Module().handles.end())) {
            // DestroyHandle refuses a handle that never had its set-up (-2) and one whose kept
            // results the engine will not take back. FreeHandle then clears it away, so that a
            // test may end with such a handle and the next one still begins with none.
            if (DestroyHandle(h) != 0) FreeHandle(h);
        }
        FakeEngine::Uninstall();
        IdsModule& m = Module();
        m.cfgFilePath.clear();
        m.expandDir.clear();
        m.expandJson = nullptr;
        m.pre_debug_cmd.clear();
        m.set_plat_conf_root = m.maxObj = 0;
        // The counters are kept per camera id for the whole module, not per handle. Left in place,
        // the pictures of one test would be added to the exact counts another one expects.
        m.frameInfos.clear();
        m.initCount = 0;
        // The environment belongs to the process. A test that stops at a failed ASSERT skips its
        // own unsetenv, and the following tests would then find a graph file through the variable.
        unsetenv("graph_proto");
        // Several tests raise a module to level 15 to see its detailed lines; this brings the
        // modules back to the level the others start from.
        zvpipe::SetModuleLogLevel("all", 3);
        ZVIVS_SDK_DeInit();
    }
    // The path is resolved with kv::cameraPath, and missing parent directories are created first
    // because an ofstream does not make them. An existing file is replaced as a whole, which is
    // how a test swaps the configuration between two readings.
    void Write(const std::string& rel, const std::string& text) {
        std::string p = kv::cameraPath(rel);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // adapter may open the file right after the call and finds the full text.
        std::ofstream(p) << text;
    }
    // Builds a record that passes the creation checks: the size is the required 1024, the limits
    // of 10 are in range and four cameras fit the graph's eight. Batch and channel count are set
    // from one number, so a test that wants to fail the one but not the other has to overwrite it
    // afterwards.
    static zvivs_caps_t Caps(int32_t schedule, int32_t cameras = 4) {
        zvivs_caps_t c{};
        c.byte_size = 1024;
        c.schedule_mode = schedule;
        c.max_channel_nr = cameras;
        c.batch_size = cameras;
        c.max_rule_nr = 10;
        c.max_alert_nr = 10;
        c.source_mode = 1;
        c.scene_mask = 16;
        return c;
    }
    // The record is taken by value, so the corrections CreateHandle makes stay in here; a test
    // that checks them calls CreateHandle itself. A function that returns a value cannot use
    // ASSERT, so a failed creation is recorded and null comes back, which is why callers check the
    // handle before using it. With init false the handle has no engine instance yet.
    ivs_handle_t* Open(zvivs_caps_t caps, bool init = true) {
        EXPECT_EQ(0, SetCfgFile(kGraph));
        ivs_handle_t* h = nullptr;
        EXPECT_EQ(0, CreateHandle(&h, &caps));
        if (h && init) {
            zvivs_vds_init_cmd_t cmd{};
            // Type 0x2000 is the set-up command, the one that makes the engine instance; before
            // it, pictures, rules and other commands are refused. The record is passed as the
            // general command type, which the adapter tells apart by the type word.
            cmd.byte_size = 128;
            cmd.type = 0x2000;
            EXPECT_EQ(0, h->common.UpdateAlgorithmInfo(
                             &h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&cmd)));
        }
        return h;
    }
    // Camera ids run 0 to 3 in turn while the frame index goes up by one, so each picture can be
    // recognised by its index. Pictures(5, 1), for example, has the cameras 0, 1, 2, 3, 0 and the
    // indices 1 to 5, and a batch of four has one picture per camera.
    static std::vector<zvivs_pic_v2_t> Pictures(uint32_t n, uint32_t first_frame) {
        std::vector<zvivs_pic_v2_t> p(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Zeroing the record also leaves per_frame_cfg null, so a picture brings no memory for
            // serialised results until a test attaches some.
            std::memset(&p[i], 0, sizeof p[i]);
            p[i].width = 640;
            p[i].height = 360;
            p[i].camera_id = i % 4;
            p[i].index = first_frame + i;
        }
        return p;
    }
    // Counts the picture records that are lying in the pool at this moment. Taken while the handle
    // is idle it is the size of the pool, and a lower number after a call means that a record was
    // lent and has not come back.
    static uint32_t Free(ivs_handle_t* h) {
        return ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qPicMgrQue);
    }
    // A handle that writes its results into the memory the host hands over with each frame.
    ivs_handle_t* OpenWithHostResultMemory() {
        Write("./alg/ivsVlmCfg/model/ids_cfg.json",
              R"({"scene_mask": 16, "external_result_mem": 2})");
        ivs_handle_t* h = Open(Caps(1));
        if (h) {
            // The record given to Open leaves external_result_mem at 0, so the handle's own copy
            // and the memory size that belongs to it are set here, after creation and set-up. Both
            // are needed together: the mode asks for the serialisation and the size says how much
            // room a frame must offer.
            ExternalResultMem(&ObjOf(h)->caps) = 2;
            ObjOf(h)->resultMemSize = kResultMemSize;
        }
        return h;
    }

    // Members are built in this order before SetUp runs and destroyed in reverse after TearDown.
    // The camera root therefore exists for as long as files are written below it and handles read
    // from it.
    kv::test::ScopedCameraRoot root;
    FakeEngine engine;
};

TEST_F(IdsApiTest, versionRecordIsFilledOnlyAtItsOwnSize) {
    zvpipe::test::LogCapture log;
    // The record's one valid size is 520, so these are its neighbours on both sides. A check for
    // "at least" or "at most" would let one of them through.
    for (uint32_t size : {519u, 521u}) {
        zvivs_lib_version_info_t v;
        // The record is filled with a pattern and compared as a whole after the call. Comparing
        // against zeroes would not notice a refused call that had cleared the record first.
        std::memset(&v, 0xA5, sizeof v);
        v.byte_size = size;
        zvivs_lib_version_info_t before = v;
        EXPECT_EQ(-2, GetVersion(&v)) << size;
        EXPECT_EQ(0, std::memcmp(&before, &v, sizeof v)) << size;
        EXPECT_TRUE(
            log.Contains("Invalid zvivs_lib_version_info_t::byte_size= " + std::to_string(size)))
            << log.text();
    }
    zvivs_lib_version_info_t v;
    std::memset(&v, 0xA5, sizeof v);
    v.byte_size = 520;
    ASSERT_EQ(0, GetVersion(&v));
    EXPECT_EQ(1489471u, v.revision);
    EXPECT_STREQ("1.0.0", v.version);
    // The build stamps at their places: "Mmm dd yyyy" at 40, "hh:mm:ss" at 72.
    EXPECT_EQ(11u, std::strlen(v.build_date));
    // The time is read at its byte offset because the layout is what counts for the host.
    // "hh:mm:ss" has 8 characters with colons at index 2 and 5, just as "Mmm dd yyyy" has 11.
    const char* time = reinterpret_cast<const char*>(&v) + 72;
    ASSERT_EQ(8u, std::strlen(time));
    EXPECT_EQ(':', time[2]);
    EXPECT_EQ(':', time[5]);
    // The record was filled with 0xA5 beforehand, so a zero in the last reserved byte shows that
    // it was cleared right to its end and not just where texts were written.
    EXPECT_EQ(0, v.reserved1[255]);
    const char* solution = nullptr;
    ASSERT_EQ(0, GetSolutionVersion(&solution));
    // The field takes 127 characters and a terminator. A longer solution version is cut there, so
    // the expected text is cut in the same way before the two are compared.
    EXPECT_EQ(std::string(solution).substr(0, 127), v.lib_version);
    EXPECT_EQ(-2, GetVersion(nullptr));
    // The exports this plug-in does not offer answer 0 and say so.
    EXPECT_EQ(0, NotSupported());
    EXPECT_TRUE(log.Contains("This function is not supported!!!"));
}

TEST_F(IdsApiTest, interfaceVersionSlotGivesTheApiVersionAndBothTexts) {
    // The handle is opened without its set-up on purpose: the version slot answers from the
    // plug-in itself and must work before an engine instance exists.
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    zvivs_interface_version_t v;
    std::memset(&v, 0xA5, sizeof v);
    v.byte_size = 7;  // not read
    ASSERT_EQ(0, h->common.GetVersion(&h->common, &v));
    EXPECT_EQ(64u, v.byte_size);
    EXPECT_EQ(0x02020000u, v.api_version);
    const char *solution = nullptr, *sdk = nullptr;
    ASSERT_EQ(0, GetSolutionVersion(&solution));
    ASSERT_EQ(0, GetSdkVersion(&sdk));
    EXPECT_EQ(solution, v.solution_version);  // the plug-in's own texts, not copies
    EXPECT_EQ(sdk, v.sdk_version);
    zvpipe::test::LogCapture log;
    EXPECT_EQ(-2, h->common.GetVersion(nullptr, &v));
    EXPECT_EQ(-2, h->common.GetVersion(&h->common, nullptr));
    EXPECT_TRUE(log.Contains("pItf  is nullptr!!!")) << log.text();
    EXPECT_TRUE(log.Contains("pVersion  is nullptr!!!"));
}

// Initialisation tells the solution version and passes the runtime's refusal on, as does the
// de-initialisation.
TEST_F(IdsApiTest, initAndUnInitPassTheRuntimesStatusOn) {
    // The functions put into the table are plain function pointers, so their lambdas cannot
    // capture a local variable. A static one can be used without a capture, and the loop changes
    // the answer through it.
    static int32_t answer = 0;
    Zvai().init = +[] { return answer; };
    Zvai().deinit = +[] { return answer; };
    const char* solution = nullptr;
    ASSERT_EQ(0, GetSolutionVersion(&solution));
    // The same sequence is run for success and for failure 5, and the failure lines are expected
    // exactly when the status is not 0. A message that was written unconditionally would show up
    // in the first round.
    for (int32_t status : {0, 5}) {
        SCOPED_TRACE(status);
        answer = status;
        zvpipe::test::LogCapture log;
        EXPECT_EQ(status, Init());
        EXPECT_TRUE(log.Contains("Init VDS, solution version: " + std::string(solution)))
            << log.text();
        EXPECT_EQ(status != 0, log.Contains("zvai init failed, status:5"));
        EXPECT_EQ(status, UnInit());
        EXPECT_TRUE(log.Contains("UnInit VDS"));
        EXPECT_EQ(status != 0, log.Contains("zvai deinit failed, status:5"));
    }
    // The static keeps its value after the test, and the two functions are still in the runtime
    // table when the body ends. Going back to 0 lets a call made after this point succeed.
    answer = 0;
}

// The console-parameter slot takes its two arguments and does nothing with them.
TEST_F(IdsApiTest, theConsoleParameterSlotNeedsBothArgumentsAndSupportsNothing) {
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    zvpipe::test::LogCapture log;
    // A higher number lets more of the module's lines through, and 15 is what the tests use to see
    // the detailed ones. TearDown returns to 3.
    zvpipe::SetModuleLogLevel("IDS", 15);
    // The list of commands is compared before and after as a whole. This shows that the slot
    // answers 0 without passing anything on to the instance.
    const std::vector<int32_t> before = engine.commands;
    EXPECT_EQ(0, h->common.SetParamConsole(&h->common, "ids help"));
    EXPECT_TRUE(log.Contains("Not support this function")) << log.text();
    EXPECT_EQ(-2, h->common.SetParamConsole(nullptr, "ids help"));
    EXPECT_EQ(-2, h->common.SetParamConsole(&h->common, nullptr));
    EXPECT_TRUE(log.Contains("or command((nil)) is nullptr!!!")) << log.text();
    EXPECT_EQ(before, engine.commands);
}

TEST_F(IdsApiTest, cfgFileKeepsPathsUpTo1023CharactersAndTheChoiceFollowsItsOrder) {
    zvpipe::test::LogCapture log;
    // The two lengths lie on either side of the limit: 1023 characters and a terminator make 1024
    // bytes, and one character more is refused.
    std::string ok(1023, 'a'), too_long(1024, 'b');
    ASSERT_EQ(0, SetCfgFile(ok.c_str()));
    EXPECT_TRUE(log.Contains("SetCfgFile, cfg file is: " + ok)) << log.text();
    // Every line names the adapter as its source and the function that wrote it.
    EXPECT_TRUE(log.Contains("vds_adapter:SetCfgFile:"));
    EXPECT_EQ(-2, SetCfgFile(too_long.c_str()));
    // Every part of a message carries one blank before it.
    EXPECT_TRUE(log.Contains("cfg file ptah len: 1024  is outof range!")) << log.text();
    // A length well past the limit shows that the message gives the real length of the path, not
    // one counted up to 1024 and stopped there.
    const std::string longer(2000, 'c');
    EXPECT_EQ(-2, SetCfgFile(longer.c_str()));
    EXPECT_TRUE(log.Contains("cfg file ptah len: 2000  is outof range!"));  // its whole length
    EXPECT_EQ(-2, SetCfgFile(""));
    // Three refused calls lie between this line and the accepted path, two too long and one empty.
    // A refusal must leave the stored path alone; only a null pointer, tried next, clears it.
    EXPECT_EQ(ok, Module().cfgFilePath);
    ASSERT_EQ(0, SetCfgFile(nullptr));
    EXPECT_EQ("", Module().cfgFilePath);

    // Columns: the path in the caller's record, the path stored by SetCfgFile and the environment
    // variable, in the order in which they are asked. Then follow the expected status and path. A
    // null means "not given" and passes the choice on to the next source, whereas an empty string
    // counts as given and ends it with -2.
    struct Case {
        const char* caller;
        const char* stored;
        const char* env;
        int32_t status;
        const char* chosen;
    } cases[] = {
        {"cap.json", "set.json", "env.json", 0, "cap.json"},
        {"", "set.json", "env.json", -2, "untouched"},  // a given caller path is never skipped
        {nullptr, "set.json", "env.json", 0, "set.json"},
        {nullptr, nullptr, "env.json", 0, "env.json"},
        {nullptr, nullptr, "", -2, "untouched"},
        {nullptr, nullptr, nullptr, 0, "../pipeline/graph.proto"},
    };
    for (const Case& c : cases) {
        // A null in the row clears what the row before had stored, so the rows do not depend on
        // each other. The variable is set or removed below for the same reason.
        SetCfgFile(c.stored);
        if (c.env)
            setenv("graph_proto", c.env, 1);
        else
            unsetenv("graph_proto");
        // The marker tells a failed call that left the output alone from one that wrote an empty
        // path into it.
        std::string out = "untouched";
        EXPECT_EQ(c.status, ZVIVS_IDS_GetCfgFilePath(c.caller, out))
            << (c.caller ? c.caller : "null");
        EXPECT_EQ(c.chosen, out);
    }
    EXPECT_TRUE(log.Contains("Get cfg file path from cap: cap.json")) << log.text();
    EXPECT_TRUE(log.Contains("Get ids module cfg file path from SetCfgFile: set.json"));
    EXPECT_TRUE(log.Contains("Get ids module cfg file path from env: env.json"));
    EXPECT_TRUE(log.Contains(
        "No setting pipeline cfg and env graph_proto, set to default: ../pipeline/graph.proto"));
    // The built-in default goes on through the same message as a value from the environment. One
    // choice therefore leaves two lines, the one above and this one, and the wording "from env"
    // does not mean that the variable was set.
    EXPECT_TRUE(log.Contains("Get ids module cfg file path from env: ../pipeline/graph.proto"));
    EXPECT_TRUE(log.Contains("Get cfg file path is null!"));
}

TEST_F(IdsApiTest, capabilitiesComeFromTheGraphTheBusinessConfigurationAndTheAlgorithmLimits) {
    zvivs_caps_t caps;
    std::memset(&caps, 0x5A, sizeof caps);  // what the reader does not write comes back zero
    // The fields the reader takes as input need real values after the fill. A pcfg_file of 0x5A
    // bytes would be followed as a pointer, and a mask of that pattern would be used to look for a
    // pipeline. The other fields keep the pattern, so that one left unwritten is noticed.
    caps.scene_mask = 0;
    caps.pcfg_file = nullptr;
    caps.alg_caps = nullptr;
    caps.caller_word = 77;
    ASSERT_EQ(0, SetCfgFile(kGraph));
    ASSERT_EQ(0, GetCap(&caps));
    EXPECT_EQ(0, caps.chip_id);
    EXPECT_EQ(0u, caps.sub_solu_type);
    // The word at byte 28 is read through its offset and must be 0 like the named fields the
    // reader does not fill with a value.
    EXPECT_EQ(0, CapI32(&caps, 28));
    EXPECT_EQ(1024u, caps.byte_size);
    EXPECT_EQ(8, caps.max_channel_nr);
    EXPECT_EQ(8, caps.batch_size);
    EXPECT_EQ(16u, caps.scene_mask);  // from the configuration: the caller gave 0
    EXPECT_EQ(3, caps.schedule_mode);
    EXPECT_EQ(20, caps.max_rule_nr);  // 21 is out of range
    EXPECT_EQ(64, caps.max_alert_nr);
    EXPECT_EQ(77u, caps.caller_word);

    // One camera more than the allowed 32. The count is not cut to the bound but replaced by the
    // default, which happens to be 32 as well; the message below tells that the default was used.
    Write(kGraph, GraphText(33));
    // The file is no valid JSON as a whole, and its first value is a word. The rule limit then
    // stays at 20, but the second line still gives 128 alerts, so the limits are read line by line
    // and one bad line does not spoil the others.
    Write("./alg/ivsVlmCfg/model/alg_conf.json", "\"max_ruleno\": twelve\n\"max_alarmno\": 128\n");
    zvivs_caps_t again{};
    zvpipe::test::LogCapture log;
    zvpipe::SetModuleLogLevel("IDS", 15);
    ASSERT_EQ(0, GetCap(&again));
    EXPECT_EQ(32, again.max_channel_nr);
    EXPECT_EQ(20, again.max_rule_nr);
    EXPECT_EQ(128, again.max_alert_nr);
    // Every limit line is reported, also one that gives the default.
    EXPECT_TRUE(log.Contains("pCap->max_rule_nr: 20")) << log.text();
    EXPECT_TRUE(log.Contains("pCap->max_alert_nr: 128"));
    EXPECT_TRUE(
        log.Contains("graph max_camera_count (  33 ) error, batch_size and max_channel_nr "
                     "use default: 32"))
        << log.text();
    EXPECT_TRUE(log.Contains("Successed to open cfg file: " + std::string(kGraph)));

    // A relative expand directory puts the model directory below it, and a relative model
    // directory is still taken from the graph file's directory.
    Module().expandDir = "exp";
    // Traced for this path: the graph's directory ./alg/ivsVlmCfg/cfg/, then the expand directory
    // exp, then model/alg_conf.json. The limit of 7 occurs in no other file, so finding it proves
    // which one was read.
    Write("./alg/ivsVlmCfg/cfg/exp/model/alg_conf.json", "{\"max_ruleno\":7}\n");
    zvivs_caps_t expanded{};
    ASSERT_EQ(0, GetCap(&expanded));
    EXPECT_EQ(7, expanded.max_rule_nr);
    // An absolute expand directory makes the model directory absolute: it is used as it stands.
    Module().expandDir = "/absexp";
    Write("/absexp/model/alg_conf.json", "{\"max_ruleno\":9}\n");
    zvivs_caps_t absolute{};
    ASSERT_EQ(0, GetCap(&absolute));
    EXPECT_EQ(9, absolute.max_rule_nr);
    Module().expandDir.clear();

    // The caller's own path comes before the stored one. The graph of SetCfgFile is still there
    // and readable at this point, yet the reading must fail with -61 for the missing file, whereas
    // a file that opens but does not parse gives -2.
    zvivs_caps_t missing{};
    missing.pcfg_file = "./alg/none/graph";
    EXPECT_EQ(-61, GetCap(&missing));
    std::filesystem::remove(kv::cameraPath(kGraph));
    Write(kGraph, "{not json");
    zvivs_caps_t broken{};
    EXPECT_EQ(-2, GetCap(&broken));
}

// The pipeline is the one the caller's scene mask names when the reading starts: a mask that
// only the business configuration gives is written back but chooses nothing (the empty name
// takes the graph's first pipeline). The chosen pipeline's algorithm configuration file is read,
// its later limit lines winning, and the configuration's log level becomes the default one.
TEST_F(IdsApiTest, theCallersSceneMaskChoosesThePipelineAndItsAlgorithmFile) {
    // The camera counts 4 and 6 serve as marks that tell which pipeline was read. The od pipeline
    // stands first, so it is also the one that an empty name falls back to.
    Write(kGraph, GraphOf(PipelineText("integration_result_od", 4) + ", " +
                          PipelineText("integration_result_article", 6,
                                       R"(, "alg_conf_file": "limits.json")")));
    Write("./alg/ivsVlmCfg/model/limits.json", "\"max_ruleno\": 3\n\"max_ruleno\": 5\n");
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "loglevel": 7})");
    // The reading changes the default log level of the process, and TearDown does not put that one
    // back. It is remembered here and restored on the last line.
    const int before = zvpipe::GetDefaultLogLevel();
    struct Case {
        // In the third row the caller gives 0. The pipeline is then looked up by an empty name and
        // the first one, with 4 cameras, is taken, although the configuration's 16 is in the
        // record afterwards.
        uint32_t mask, maskAfter;
        int32_t cameras, rules;
    } cases[] = {
        {16, 16, 6, 5},   // the article pipeline and its own limits file
        {32, 32, 4, 20},  // the od pipeline reads alg_conf.json (21: out of range)
        {0, 16, 4, 20},   // the configuration's mask comes too late to choose
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Each round starts from 3 again, so that the 7 found at the end comes from the reading of
        // this round and not from the one before.
        zvpipe::SetDefaultLogLevel(3);
        zvivs_caps_t caps{};
        caps.scene_mask = c.mask;
        ASSERT_EQ(0, ZVIVS_IDS_GetCaps(kGraph, &caps));
        EXPECT_EQ(c.maskAfter, caps.scene_mask);
        EXPECT_EQ(c.cameras, caps.max_channel_nr);
        EXPECT_EQ(c.cameras, caps.batch_size);
        EXPECT_EQ(c.rules, caps.max_rule_nr);
        EXPECT_EQ(7, zvpipe::GetDefaultLogLevel());
    }
    zvpipe::SetDefaultLogLevel(before);
}

// The export keeps the caller's mask, path and the two input words across the reading, and on a
// failed reading returns its status with what the reader had written.
TEST_F(IdsApiTest, capabilityExportKeepsTheCallersWordsAndRefusesNoRecord) {
    zvpipe::test::LogCapture log;
    EXPECT_EQ(-2, GetCap(nullptr));
    EXPECT_TRUE(log.Contains("is nullptr!!!")) << log.text();
    EXPECT_EQ(-2, ZVIVS_IDS_GetCaps(kGraph, nullptr));
    // Only the address of this variable matters. It stands for the caller's algorithm record, and
    // the pointer must come back as it was given.
    int marker = 0;
    zvivs_caps_t caps{};
    caps.scene_mask = 16;
    caps.pcfg_file = kGraph;
    caps.alg_caps = &marker;
    caps.caller_word = 5;
    caps.max_rule_nr = 3;
    ASSERT_EQ(0, GetCap(&caps));
    EXPECT_EQ(16u, caps.scene_mask);
    EXPECT_EQ(kGraph, caps.pcfg_file);
    EXPECT_EQ(&marker, caps.alg_caps);
    EXPECT_EQ(5u, caps.caller_word);
    EXPECT_EQ(64, caps.max_alert_nr);
    zvivs_caps_t failed{};
    failed.pcfg_file = "./alg/none/graph";
    failed.scene_mask = 16;
    // The chip id is not one of the words kept for the caller. It is cleared even though the
    // reading fails, while the mask of 16 set beside it survives.
    failed.chip_id = 4;
    EXPECT_EQ(-61, GetCap(&failed));
    EXPECT_EQ(1024u, failed.byte_size);
    EXPECT_EQ(20, failed.max_rule_nr);
    EXPECT_EQ(128, failed.max_alert_nr);
    EXPECT_EQ(16u, failed.scene_mask);
    EXPECT_EQ(0, failed.chip_id);
    EXPECT_TRUE(log.Contains("Get caps from cfg file failed, status: -61")) << log.text();
}

// The graph's camera count sets both the channel count and the batch, within 1..32.
TEST_F(IdsApiTest, theGraphsCameraCountGivesChannelsAndBatchWithinTheirRange) {
    // The pairs are the camera count in the graph and the expected result. The bounds 1 and 32 are
    // kept; 0 and 33 lie just outside and both give 32. A count of 0 is thus not raised to the
    // nearest allowed value, it gets the default.
    for (const auto& row : {std::pair<int, int32_t>{0, 32}, {1, 1}, {32, 32}, {33, 32}}) {
        SCOPED_TRACE(row.first);
        Write(kGraph, GraphText(row.first));
        zvivs_caps_t caps{};
        caps.scene_mask = 16;
        ASSERT_EQ(0, ZVIVS_IDS_GetCaps(kGraph, &caps));
        EXPECT_EQ(row.second, caps.max_channel_nr);
        EXPECT_EQ(row.second, caps.batch_size);
    }
}

// A scene mask names a pipeline only as one of its bits; the graph's directory is the prefix of
// relative configuration directories, and nothing without a '/'.
TEST(IdsApiPaths, sceneMasksNamePipelinesAndRelativeDirectoriesHangBelowTheGraphs) {
    // The mask is matched as a single value. 0x30 is the sum of 0x10 and 0x20 and names nothing,
    // although either bit alone would name a pipeline; 0x80 is a single bit without a name and
    // gives the empty name too.
    const std::pair<uint32_t, const char*> names[] = {{0x10, "integration_result_article"},
                                                      {0x20, "integration_result_od"},
                                                      {0x40, "integration_result_oa"},
                                                      {0x1000, "integration_result_feature"},
                                                      {0x100000, "integration_result_custom_1"},
                                                      {0x200000, "integration_result_custom_2"},
                                                      {0x400000, "integration_result_custom_3"},
                                                      {0x30, ""},
                                                      {0, ""},
                                                      {0x80, ""}};
    for (const auto& n : names) EXPECT_EQ(n.second, IntegrationResultName(n.first)) << n.first;
    struct Path {
        // A row is the graph file, the configured directory and the path expected for ids.json. In
        // the first, the prefix /pkg/cfg/ goes in front and the ".." is left in the text, not
        // resolved. An absolute directory drops the prefix, and a graph name without a '/' has
        // none to give.
        const char* graph;
        const char* dir;
        const char* conf;
    } paths[] = {
        {"/pkg/cfg/graph", "../model", "/pkg/cfg/../model/ids.json"},
        {"/pkg/cfg/graph", "/abs/model", "/abs/model/ids.json"},
        {"graph", "model", "model/ids.json"},  // the working directory's
    };
    for (const Path& p : paths)
        EXPECT_EQ(p.conf, BusinessConfPath(DirPrefix(p.graph), p.dir, "ids.json")) << p.graph;
}

// The business operator's configuration is optional: missing or not JSON, the reader's defaults
// stand; read, its modes are taken and those that are neither of their two kinds corrected.
TEST_F(IdsApiTest, businessConfigurationIsOptionalAndItsModesAreCorrected) {
    // Both modes are sets of two bits, with 1 and 2 as the known values. 4 has neither and becomes
    // the default, 2 for the schedule and 1 for the source. 6 is 4 + 2 and 5 is 4 + 1; they
    // contain a known bit and are left as they are, so a reader must test the bit and not compare
    // the whole value.
    struct Case {
        const char* cfg;  // null: no file
        int32_t schedule, source, rel, external, input;
        int32_t plat_root;
        const char* pre;
        const char* line;
    } cases[] = {
        {nullptr, 2, 1, 1, 0, 0, 0, "", "busiOpConfPath open failed!!!"},
        {"{not json", 2, 1, 1, 0, 0, 0, "", " is not a valid json file"},
        {R"({"schedule_mode": 4, "source_mode": 4, "support_rel_coordinate": 2,
             "external_result_mem": 2, "input_type": 2, "scene_mask": 32})",
         2, 1, 1, 2, 2, 0, "", "schedule_mode( 4 ) is not sync or async ! default as async!"},
        {R"({"schedule_mode": 1, "source_mode": 2, "support_rel_coordinate": 0,
             "set_plat_conf_root": 1, "pre_debug_cmd": "ids help"})",
         1, 2, 0, 0, 0, 1, "ids help", "Set loglevel to  3"},
        // A mode with one of its two bits set stays as it is, other bits and all.
        {R"({"schedule_mode": 6, "source_mode": 5})", 6, 5, 1, 0, 0, 0, "", "Set loglevel to  3"},
    };
    const std::string conf = "./alg/ivsVlmCfg/model/ids_cfg.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The file of the previous row, or of SetUp, is removed first. The row with a null text
        // would otherwise read an old file in place of finding none.
        std::filesystem::remove(kv::cameraPath(conf));
        if (c.cfg) Write(conf, c.cfg);
        // The two module fields are set by the reading, and a row whose file does not mention them
        // expects 0 and an empty text. They must not still hold what the row before left.
        Module().set_plat_conf_root = 0;
        Module().pre_debug_cmd.clear();
        zvivs_caps_t caps{};
        caps.scene_mask = 16;  // the caller's mask is kept
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        ASSERT_EQ(0, ZVIVS_IDS_GetCaps(kGraph, &caps));
        EXPECT_TRUE(log.Contains(c.line)) << log.text();
        EXPECT_EQ(16u, caps.scene_mask);
        EXPECT_EQ(c.schedule, caps.schedule_mode);
        EXPECT_EQ(c.source, caps.source_mode);
        EXPECT_EQ(c.rel, caps.support_rel_coordinate);
        EXPECT_EQ(c.external, ExternalResultMem(&caps));
        EXPECT_EQ(c.input, InputPicType(&caps));
        EXPECT_EQ(c.plat_root, Module().set_plat_conf_root);
        EXPECT_EQ(c.pre, Module().pre_debug_cmd);
        // The rest of the record does not depend on this file. Even when it is missing or broken,
        // the size is filled in and the limits come from alg_conf.json, 20 for the 21 out of range
        // and 64 as written.
        EXPECT_EQ(1024u, caps.byte_size);
        EXPECT_EQ(20, caps.max_rule_nr);
        EXPECT_EQ(64, caps.max_alert_nr);
        if (c.external == 2) {  // the row of three wrong modes
            EXPECT_TRUE(log.Contains("source_mode( 4 ) is not video or pic ! default as video!"));
            EXPECT_TRUE(log.Contains("support_rel_coordinate( 2 ) is not 0 or 1 ! default as 1!"));
        }
    }
}

TEST_F(IdsApiTest, handleCreationChecksAndCorrectsTheCallersRecord) {
    ASSERT_EQ(0, SetCfgFile(kGraph));
    // Each row breaks one check. {0, 0} breaks two at once, and as the batch is looked at first
    // the log names the batch and not the channels. {4, 16} and {4, 9} are inside the general
    // bound of 32 and fail only against the eight cameras of the graph.
    struct Case {
        int32_t batch, cameras;
        uint32_t byte_size;
        int32_t status;
    } refused[] = {{0, 0, 1024, -2},  {33, 4, 1024, -2}, {4, 33, 1024, -2}, {4, 4, 1000, -2},
                   {4, 16, 1024, -2}, {4, 9, 1024, -2}};  // one channel more than the graph's 8
    zvpipe::test::LogCapture log;
    for (const Case& c : refused) {
        zvivs_caps_t caps = Caps(2, c.cameras);
        caps.batch_size = c.batch;
        caps.byte_size = c.byte_size;
        // A rule limit of 0 would be corrected to 20 as soon as the corrections begin. For the row
        // with the wrong record size it has to be 0 still, which shows that the size is checked
        // before the caller's record is changed.
        caps.max_rule_nr = 0;
        // The handle starts as a pointer that is not null, so that a refused creation has to clear
        // it. Starting from null, the check after the call would pass without the adapter doing
        // anything.
        ivs_handle_t* h = reinterpret_cast<ivs_handle_t*>(&caps);
        EXPECT_EQ(c.status, CreateHandle(&h, &caps));
        EXPECT_EQ(nullptr, h);
        if (c.byte_size != 1024) {
            EXPECT_EQ(0, caps.max_rule_nr);  // nothing corrected before the size check
        }
    }
    // An empty file of the caller's is the one chosen, and no file: refused, and kept as well.
    zvivs_caps_t empty = Caps(2);
    empty.pcfg_file = "";
    ivs_handle_t* noFile = nullptr;
    EXPECT_EQ(-2, CreateHandle(&noFile, &empty));
    EXPECT_EQ(nullptr, noFile);
    EXPECT_TRUE(log.Contains("IDS Get Cfg File Path failed")) << log.text();
    EXPECT_EQ("", Module().cfgFilePath);
    // The refused empty path was stored all the same, as the line above shows. The graph has to be
    // set again before a creation without a path of its own can succeed.
    ASSERT_EQ(0, SetCfgFile(kGraph));
    zvivs_caps_t caps = Caps(1);
    // Four fields are out of range at once: 0 rules, 500 alerts, chip -1 and a source mode of 3,
    // which names both kinds where one is expected. None of them makes the creation fail; they are
    // corrected in the caller's record to 20, 128, 0 and 1.
    caps.max_rule_nr = 0;
    caps.max_alert_nr = 500;
    caps.chip_id = -1;
    caps.source_mode = 3;
    ivs_handle_t* h = nullptr;
    ASSERT_EQ(0, CreateHandle(&h, &caps));
    // Every part of a message after one blank; the batch size is checked first.
    for (const char* line :
         {"pCap->batch_size: 0 , must between ( 0, 32 ]!",
          "pCap->batch_size: 33 , must between ( 0, 32 ]!",
          "pCap->max_channel_nr: 33 , must between ( 0, 32 ]!",
          "pCap->byte_size: 1000 , is illegal",
          "Set cap max_channel_nr is illegal: 16 !, legal channel nr is [ 1,  8 ]",
          "Check caps with cfg failed, status: -2", "Check caps failed, status: -2",
          "Check max_rule_nr ( 0 ) error, use default: 20",
          "Check max_alert_nr ( 500 ) error, use default: 128",
          "Check chip_id ( -1 ) error, use default: 0"})
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.text();
    // The log has been running since before the refused rows, so the lines looked for above come
    // from all of them. The missing one belongs to the row {0, 0}, which ended at the batch check
    // and did not get as far as the channels.
    EXPECT_FALSE(log.Contains("pCap->max_channel_nr: 0 "));
    EXPECT_EQ(20, caps.max_rule_nr);
    EXPECT_EQ(128, caps.max_alert_nr);
    EXPECT_EQ(0, caps.chip_id);
    EXPECT_EQ(1, caps.source_mode);
    EXPECT_EQ(1, caps.caps_valid);
    EXPECT_EQ(1, caps.schedule_mode);  // the configuration allows both
    // The limits' own bounds stay; the caller's configuration path, however long, is kept for
    // later handles before the checks, and stays when they fail.
    for (const auto& limits : {std::pair<int32_t, int32_t>{1, 128}, {20, 1}}) {
        zvivs_caps_t edges = Caps(2);
        edges.max_rule_nr = limits.first;
        edges.max_alert_nr = limits.second;
        ivs_handle_t* second = nullptr;
        ASSERT_EQ(0, CreateHandle(&second, &edges));
        EXPECT_EQ(limits.first, edges.max_rule_nr);
        EXPECT_EQ(limits.second, edges.max_alert_nr);
    }
    // Just past them: a record of no channel is refused; a rule or an alert too many is corrected.
    zvivs_caps_t noChannel = Caps(2, 0);
    // Caps(2, 0) also sets the batch to 0, and that check comes first. With a valid batch of 4 the
    // refusal must come from the channel count.
    noChannel.batch_size = 4;
    ivs_handle_t* refusedHandle = nullptr;
    EXPECT_EQ(-2, CreateHandle(&refusedHandle, &noChannel));
    EXPECT_EQ(nullptr, refusedHandle);
    zvivs_caps_t past = Caps(2);
    past.max_rule_nr = 21;
    past.max_alert_nr = 129;
    ivs_handle_t* corrected = nullptr;
    ASSERT_EQ(0, CreateHandle(&corrected, &past));
    EXPECT_EQ(20, past.max_rule_nr);
    EXPECT_EQ(128, past.max_alert_nr);
    // Nothing of a passing record is reported as wrong.
    EXPECT_FALSE(log.Contains("Check chip_id ( 0 )")) << log.text();
    EXPECT_FALSE(log.Contains("Check caps with cfg failed, status: 0"));
    EXPECT_FALSE(log.Contains("Check caps failed, status: 0"));
    zvivs_caps_t unused = Caps(2);
    EXPECT_EQ(-2, CreateHandle(nullptr, &unused));
    // SetCfgFile refuses a path of this length with -2. Through the caller's record the same
    // length gets as far as opening the file and fails there with -61, and the path is stored even
    // so.
    const std::string longPath(1024, 'p');
    zvivs_caps_t tooLong = Caps(2);
    tooLong.pcfg_file = longPath.c_str();
    ivs_handle_t* none = nullptr;
    EXPECT_EQ(-61, CreateHandle(&none, &tooLong));  // no such graph file
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(longPath, Module().cfgFilePath);
    ASSERT_EQ(0, SetCfgFile(kGraph));
    // The expression gives the handle itself when the Destroy slot is filled and null otherwise.
    // It makes sure there is a function in the slot before the next check calls it.
    EXPECT_EQ(h, h->common.Destroy ? h : nullptr);
    // Before 0x2000 the handle has no instance: destroy refuses, results report nothing.
    EXPECT_EQ(-2, h->common.Destroy(&h->common));
    // The count starts at 5 so that the 0 found afterwards must have been written. Without an
    // instance, fetching results is an empty success, while giving some back is refused.
    int32_t n = 5;
    zvivs_vds_result_t** got = nullptr;
    EXPECT_EQ(0, h->GetResults(h, &n, &got));
    EXPECT_EQ(0, n);
    EXPECT_EQ(-2, h->ReleaseResults(h, 1, got));
    EXPECT_EQ(-2, h->GetResults(nullptr, &n, &got));
    EXPECT_TRUE(log.Contains("pItf  is nullptr!!!")) << log.text();
}

// The interface table holds the IDS object in word 0 and a function at each slot the contract
// names, every other byte zero; the slots the host reaches by offset hold their own functions.
// Host result memory is asked for only with external_result_mem 2.
TEST_F(IdsApiTest, theInterfaceTableHoldsItsFunctionsAtTheirOffsetsAndNothingElse) {
    ASSERT_EQ(0, SetCfgFile(kGraph));
    zvivs_caps_t caps = Caps(1);
    // A value of 1 is neither off nor the mode that uses host memory. The size staying 0 shows
    // that the adapter looks for exactly 2 and not for anything above 0.
    ExternalResultMem(&caps) = 1;
    ivs_handle_t* h = nullptr;
    ASSERT_EQ(0, CreateHandle(&h, &caps));
    EXPECT_EQ(0u, ObjOf(h)->resultMemSize);
    // The byte offsets are a contract with the host, which reaches some of the slots by offset and
    // not by name. Adding, moving or removing a member of the table shifts the later ones and
    // shows up here.
    const std::set<size_t> slots = {8,   24,  48,  56,  64,  72,  112, 144, 152,
                                    160, 184, 520, 528, 536, 544, 552, 560, 568,
                                    576, 584, 624, 632, 640, 648, 688, 696};
    // Reads eight bytes at an offset by copying them, so the table can be walked as plain words
    // whatever type each slot has.
    const auto word = [&](size_t offset) {
        void* v = nullptr;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(h) + offset, sizeof v);
        return v;
    };
    EXPECT_EQ(static_cast<void*>(ObjOf(h)), word(0));
    for (size_t offset = 8; offset < sizeof(ivs_handle_t); offset += 8) {
        if (slots.count(offset))
            EXPECT_NE(nullptr, word(offset)) << offset;
        else
            EXPECT_EQ(nullptr, word(offset)) << offset;
    }
    // That a slot is not null says nothing about which function it holds. These six are compared
    // by address, so two functions that changed places are noticed as well.
    const std::pair<size_t, void*> byOffset[] = {
        {624, reinterpret_cast<void*>(&ZVIVS_IDS_ProcessMultiData)},
        {632, reinterpret_cast<void*>(&ZVIVS_IDS_ReleaseMultiResults)},
        {640, reinterpret_cast<void*>(&ZVIVS_IDS_GetMultiResults)},
        {648, reinterpret_cast<void*>(&ZVIVS_IDS_RegReleaseMultiCallBack)},
        {688, reinterpret_cast<void*>(&ZVIVS_IDS_GetFrameResultMemInfo)},
        {696, reinterpret_cast<void*>(&ZVIVS_IDS_RegDestroyHandleCallBack)}};
    for (const auto& slot : byOffset) EXPECT_EQ(slot.second, word(slot.first)) << slot.first;
}

// Each handle has its own tracked CPU memory, named after its scene mask (so two handles of one
// scene share the name); the console shows the handle made last.
TEST_F(IdsApiTest, eachHandleHasItsOwnMemoryNamedAfterItsSceneMask) {
    ASSERT_EQ(0, SetCfgFile(kGraph));
    // Asks twice: the first call with no buffer gives the number of memory records, the second
    // fills a buffer of that size and sets the number again. The null check on the name comes
    // first, as a record may have none and building a string from null is not allowed.
    auto named = [](const std::string& name) {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> out;
        for (uint32_t i = 0; i < n; ++i)
            if (v[i].name && name == v[i].name) out.push_back(v[i]);
        return out;
    };
    std::vector<ivs_handle_t*> made;
    // Two handles share scene 16 and the third has 32, so the name vds_adapter_16 must be found
    // twice with different memory handles behind it. The console is checked in each round, as it
    // follows the latest creation.
    for (uint32_t scene : {16u, 16u, 32u}) {
        zvivs_caps_t caps = Caps(2);
        caps.scene_mask = scene;
        ivs_handle_t* h = nullptr;
        ASSERT_EQ(0, CreateHandle(&h, &caps));
        EXPECT_EQ(ObjOf(h), Module().debugInfo.pIdsObj);
        made.push_back(h);
    }
    EXPECT_NE(ObjOf(made[0])->memHndl, ObjOf(made[1])->memHndl);
    const std::vector<ZVIVS_SDK_Utils_MemStat> sixteen = named("vds_adapter_16");
    const std::vector<ZVIVS_SDK_Utils_MemStat> thirtyTwo = named("vds_adapter_32");
    ASSERT_EQ(2u, sixteen.size());
    ASSERT_EQ(1u, thirtyTwo.size());
    for (const ZVIVS_SDK_Utils_MemStat& m : {sixteen[0], sixteen[1], thirtyTwo[0]}) {
        EXPECT_EQ(1u, m.track);
        EXPECT_EQ(0u, m.memType);
    }
    // Destroying any handle leaves the console without one, even when a later handle was its.
    zvivs_vds_init_cmd_t init{};
    // Only the first handle is given its set-up, because DestroyHandle refuses a handle without an
    // instance. The console still points at the third one before the call and at nothing after it,
    // although the third one lives on.
    init.byte_size = 128;
    init.type = 0x2000;
    ASSERT_EQ(0, SetCfgFile(kGraph));
    ASSERT_EQ(0, made[0]->common.UpdateAlgorithmInfo(
                     &made[0]->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    ASSERT_EQ(ObjOf(made[2]), Module().debugInfo.pIdsObj);
    ASSERT_EQ(0, DestroyHandle(made[0]));
    EXPECT_EQ(nullptr, Module().debugInfo.pIdsObj);
}

TEST_F(IdsApiTest, modesTheConfigurationDoesNotOfferBecomeTheDefaults) {
    ASSERT_EQ(0, SetCfgFile(kGraph));
    // The file offers asynchronous scheduling and picture input only, the opposite of what the
    // caller asks for. The schedule changes from 1 to 2. The source ends as 1 again, since the
    // refused wish and the default it is replaced by are the same value, so the log line is the
    // proof that the check ran.
    Write("./alg/ivsVlmCfg/model/ids_cfg.json",
          R"({"scene_mask": 16, "schedule_mode": 2, "source_mode": 2, "loglevel": 3})");
    zvpipe::test::LogCapture log;
    zvivs_caps_t caps = Caps(1);
    ExternalResultMem(&caps) = 2;
    ivs_handle_t* h = nullptr;
    ASSERT_EQ(0, CreateHandle(&h, &caps));
    EXPECT_EQ(2, caps.schedule_mode);  // synchronous is not offered
    EXPECT_EQ(1, caps.source_mode);    // nor is video, but video is the default
    // The handle works from its own copy of the record. The corrected mode has to be in that copy
    // too, not just in the record the caller gets back.
    EXPECT_EQ(2, ObjOf(h)->caps.schedule_mode);
    EXPECT_TRUE(log.Contains("Check schedule mode caps error, use default async!"));
    EXPECT_TRUE(log.Contains("Check source mode caps error, use default video!"));
    // Host result memory with an asynchronous handle: reported, not corrected.
    EXPECT_TRUE(log.Contains("external_result_mem is 2, with error schedule_mode: 2"))
        << log.text();
    // The full size is set although the mode does not go with asynchronous scheduling. A caller
    // who relies on the size alone would therefore believe that results are serialised.
    EXPECT_EQ(449960u, ObjOf(h)->resultMemSize);
}

// Each mode is held against its own configured mask: a configuration that offers only
// synchronous scheduling and only picture input keeps a caller asking for exactly those.
TEST_F(IdsApiTest, modesTheConfigurationOffersAreKeptEachAgainstItsOwnMask) {
    ASSERT_EQ(0, SetCfgFile(kGraph));
    Write("./alg/ivsVlmCfg/model/ids_cfg.json",
          R"({"scene_mask": 16, "schedule_mode": 1, "source_mode": 2, "loglevel": 3})");
    zvpipe::test::LogCapture log;
    zvivs_caps_t caps = Caps(1);
    caps.schedule_mode = 1;
    caps.source_mode = 2;
    ivs_handle_t* h = nullptr;
    ASSERT_EQ(0, CreateHandle(&h, &caps));
    EXPECT_EQ(1, caps.schedule_mode);
    EXPECT_EQ(2, caps.source_mode);
    EXPECT_EQ(2, ObjOf(h)->caps.source_mode);
    EXPECT_FALSE(log.Contains("use default")) << log.text();
}

TEST_F(IdsApiTest, hundredAsynchronousPicturesAndTheirResultsComeBackOnceEach) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    // Collects what the host is told: how often each picture came back, keyed by its frame index,
    // and how many times the end of processing was announced. Both callbacks get its address as
    // their user pointer.
    struct Host {
        std::map<uint32_t, int> released;
        int done = 0;
    } host;
    // The plus sign turns the lambda into a plain function pointer, which the cast to void* needs.
    // The same form is used for the other callbacks; it works only without captures, so state goes
    // through the user pointer.
    zvivs_cb_info_t rel{
        reinterpret_cast<void*>(+[](void* u, zvivs_pic_v2_t** p, int32_t n) -> int32_t {
            for (int32_t i = 0; i < n; ++i) ++static_cast<Host*>(u)->released[p[i]->index];
            return 0;
        }),
        &host};
    zvivs_cb_info_t done{reinterpret_cast<void*>(+[](void* u) -> int32_t {
                             ++static_cast<Host*>(u)->done;
                             return 0;
                         }),
                         &host};
    ASSERT_EQ(0, h->RegReleaseImageCallBack(h, &rel));
    ASSERT_EQ(0, h->RegProcessDoneCallBack(h, &done));
    // Taken before the first picture, while the whole pool is at home. It is compared again at the
    // end.
    const uint32_t pool = Free(h);
    EXPECT_EQ(8u, pool);  // depth 2 x 4 cameras
    std::vector<zvivs_pic_v2_t> pics = Pictures(100, 1000);
    std::map<const void*, int> handed;
    // One hundred pictures go through a pool of eight records, so each record is used again and
    // again. A copy that was not given back after its batch would leave the pool short within a
    // few rounds.
    for (uint32_t b = 0; b < 100; b += 4) {
        zvivs_pic_v2_t* batch[4] = {&pics[b], &pics[b + 1], &pics[b + 2], &pics[b + 3]};
        ASSERT_EQ(0, h->ProcessImageMulti(h, 4, batch, nullptr));
        // A count of 0 asks for all results that are waiting, which are the four of this batch.
        // Fetching and releasing them in the same round keeps the number of open results small.
        int32_t n = 0;
        zvivs_vds_result_t** res = nullptr;
        ASSERT_EQ(0, h->GetResults(h, &n, &res));
        ASSERT_EQ(4, n);
        for (int32_t i = 0; i < n; ++i) ++handed[res[i]];
        ASSERT_EQ(0, h->ReleaseResults(h, n, res));
    }
    EXPECT_EQ(100u, host.released.size());
    for (const auto& kv : host.released) EXPECT_EQ(1, kv.second) << kv.first;
    // One announcement per batch, 100 / 4 = 25, and not one per picture.
    EXPECT_EQ(25, host.done);
    EXPECT_EQ(100u, handed.size());
    for (const auto& kv : engine.released_results) EXPECT_EQ(1, kv.second);
    EXPECT_EQ(100u, engine.released_results.size());
    EXPECT_EQ(pool, Free(h));
    // Each batch has one picture per camera, so 25 batches count 25 for camera 0 on the way in and
    // 25 for camera 3 when its results are released. The two checks look at the first and the last
    // camera and at both ends of the path.
    EXPECT_EQ(25, Module().frameInfos[0].inputFrames);
    EXPECT_EQ(25, Module().frameInfos[3].resultReleased);
}

TEST_F(IdsApiTest, refusedBatchesAndBadBatchesLoseNoPictureRecord) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    const uint32_t pool = Free(h);
    std::vector<zvivs_pic_v2_t> pics = Pictures(5, 1);
    zvivs_pic_v2_t* batch[5] = {&pics[0], &pics[1], &pics[2], &pics[3], &pics[4]};
    // A refusing engine may drop the copies silently or hand them back through the release
    // callback as well. In both cases each record has to return once: in the first the adapter
    // puts it back itself, and in the second it must not put it back a second time.
    for (bool engine_releases : {false, true}) {
        engine.put_status = -7;
        engine.release_refused = engine_releases;
        EXPECT_EQ(-7, h->ProcessImageMulti(h, 5, batch, nullptr));
        EXPECT_EQ(pool, Free(h)) << engine_releases;
    }
    engine.put_status = 0;
    batch[3] = nullptr;
    EXPECT_EQ(-2, h->ProcessImageMulti(h, 5, batch, nullptr));
    // Two refused rounds were counted, then the three pictures before the null one.
    EXPECT_EQ(3, Module().frameInfos[2].inputFrames);
    EXPECT_EQ(2, Module().frameInfos[3].inputFrames);
    // The array has five entries, not 257. The count has to be refused before an entry is read, or
    // the call would run past the end of the array.
    EXPECT_EQ(-2, h->ProcessImageMulti(h, 257, batch, nullptr));
    {
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-2, h->ProcessImageMulti(nullptr, 5, batch, nullptr));
        EXPECT_TRUE(log.Contains("pItf  is nullptr!!!")) << log.text();
        // Without host result memory there is no size, and one error line says why.
        uint8_t mem_info[16];
        // The pattern shows how far the write goes. Bytes 8 to 11 take the size, and the
        // neighbours at 7 and 12 must keep their 0x5A. The size variable starts at 1 so that the 0
        // read into it is seen to come from the call.
        std::memset(mem_info, 0x5A, sizeof mem_info);
        ASSERT_EQ(0, ZVIVS_IDS_GetFrameResultMemInfo(h, mem_info));
        uint32_t size = 1;
        std::memcpy(&size, mem_info + 8, 4);
        EXPECT_EQ(0u, size);
        EXPECT_EQ(0x5A, mem_info[7]);
        EXPECT_EQ(0x5A, mem_info[12]);
        EXPECT_TRUE(log.Contains("cap::external_result_mem is 0 , can't calc result_mem_size."))
            << log.text();
    }
    EXPECT_EQ(0, h->common.SetEnable(&h->common, 0));
    // The fourth picture is put back in place of the null pointer. The refusal with -2003 is then
    // due to the switched-off handle and not to the bad entry.
    batch[3] = &pics[3];
    EXPECT_EQ(-2003, h->ProcessImageMulti(h, 5, batch, nullptr));
    EXPECT_EQ(pool, Free(h));
}

// An engine depth outside 1..256 gives 256 records per camera, so a batch of 256 fits; one more
// picture is refused before anything is counted. A set-up that failed after making its instance
// takes no picture.
TEST_F(IdsApiTest, theFullestBatchFitsAPoolOfTheDefaultDepthAndNoPictureGoesBeforeTheSetUp) {
    engine.depth = -1;
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(256u * 4, Free(h));
    std::vector<zvivs_pic_v2_t> pics = Pictures(257, 1);
    // The frame rate is set here because Pictures leaves it 0. The statistics of a camera take
    // rate, width and height from its pictures, and a 0 would not show whether the value was
    // copied.
    for (zvivs_pic_v2_t& p : pics) p.fps = 25;
    std::vector<zvivs_pic_v2_t*> batch;
    for (zvivs_pic_v2_t& p : pics) batch.push_back(&p);
    // 257 is one more than a batch may hold, although the pool of 1024 records would have room for
    // it. The empty statistics afterwards show that the count is checked before the first picture
    // is looked at.
    EXPECT_EQ(-2, h->ProcessImageMulti(h, 257, batch.data(), nullptr));
    EXPECT_TRUE(Module().frameInfos.empty());
    ASSERT_EQ(0, h->ProcessImageMulti(h, 256, batch.data(), nullptr));
    EXPECT_EQ(256u, engine.results.size());
    // 256 pictures spread over four cameras make 64 for each.
    EXPECT_EQ(64, Module().frameInfos[1].inputFrames);
    EXPECT_EQ(25, Module().frameInfos[1].cameraFps);
    EXPECT_EQ(640, Module().frameInfos[1].frameWidth);
    EXPECT_EQ(360, Module().frameInfos[1].frameHeight);

    engine.depth = 2;
    ivs_handle_t* half = Open(Caps(2), false);
    ASSERT_NE(nullptr, half);
    // The registration of the result callback fails after the instance has been made. The instance
    // stays with the handle, so a test for null alone would take the handle for ready, and the
    // picture call has to look at whether the set-up was completed.
    engine.result_reg_status = -10;
    zvivs_vds_init_cmd_t init{};
    init.byte_size = 128;
    init.type = 0x2000;
    EXPECT_EQ(-10, half->common.UpdateAlgorithmInfo(
                       &half->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    engine.result_reg_status = 0;
    ASSERT_NE(nullptr, InstanceOf(half));
    const size_t seen = engine.results.size();
    // The pictures sent through the first handle are wiped from the module's counters, so that a
    // single picture counted by the refused call would be seen.
    Module().frameInfos.clear();
    EXPECT_EQ(-2, half->ProcessImageMulti(half, 1, batch.data(), nullptr));
    EXPECT_EQ(seen, engine.results.size());
    EXPECT_TRUE(Module().frameInfos.empty());
}

// A synchronous call hands out its results until the next call, which gives them back first; the
// host's release and process-done callbacks are not called; an answer for fewer pictures than given
// hands out nothing.
TEST_F(IdsApiTest, synchronousResultsLastUntilTheNextCallAndReachNoHostCallback) {
    ivs_handle_t* h = Open(Caps(1));
    ASSERT_NE(nullptr, h);
    int host_calls = 0;
    zvivs_cb_info_t rel{reinterpret_cast<void*>(+[](void* u, zvivs_pic_v2_t**, int32_t) -> int32_t {
                            ++*static_cast<int*>(u);
                            return 0;
                        }),
                        &host_calls};
    zvivs_cb_info_t done{reinterpret_cast<void*>(+[](void* u) -> int32_t {
                             ++*static_cast<int*>(u);
                             return 0;
                         }),
                         &host_calls};
    ASSERT_EQ(0, h->RegReleaseImageCallBack(h, &rel));
    ASSERT_EQ(0, h->RegProcessDoneCallBack(h, &done));
    const uint32_t pool = Free(h);
    std::vector<zvivs_pic_v2_t> pics = Pictures(2, 1);
    zvivs_pic_v2_t* batch[2] = {&pics[0], &pics[1]};
    // Passing an address for the table is part of a synchronous call, unlike the asynchronous ones
    // that pass null here. The table belongs to the adapter; the host gets pointers that stay
    // valid until the next call.
    zvivs_vds_result_t** res = nullptr;
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &res));
    ASSERT_NE(nullptr, res);
    ASSERT_NE(nullptr, res[0]);
    ASSERT_NE(nullptr, res[1]);
    const void* first[2] = {res[0], res[1]};
    EXPECT_TRUE(engine.released_results.empty());
    ASSERT_NE(nullptr, engine.result.callback);
    // The scripted engine can also announce results to a synchronous handle. The callback
    // registered by the adapter has to swallow that, so it is called directly and the host's
    // counter must still be 0.
    engine.result.callback(engine.result.user, 2);  // the engine's own announcement
    EXPECT_EQ(0, host_calls);
    // The picture copies are back in the pool although both results are still held. The life of a
    // result does not tie up the record of its picture.
    EXPECT_EQ(pool, Free(h));

    zvivs_vds_result_t** again = nullptr;
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &again));
    EXPECT_EQ(1, engine.released_results[first[0]]);
    EXPECT_EQ(1, engine.released_results[first[1]]);
    EXPECT_EQ(2, ObjOf(h)->syncResNum);

    // The engine answers for one picture of two with status 0. The table starts as the old pointer
    // and must come back null, or the host would go on reading results that have been given back.
    engine.short_answer = 1;
    zvivs_vds_result_t** shorter = again;
    EXPECT_EQ(-2, h->ProcessImageMulti(h, 2, batch, &shorter));
    engine.short_answer = 0;
    EXPECT_EQ(nullptr, shorter);
    EXPECT_EQ(0, ObjOf(h)->syncResNum);  // the earlier ones given back, none kept
    EXPECT_EQ(0, host_calls);
    EXPECT_EQ(pool, Free(h));

    // A refusal part-way: the results given back before it are no longer kept, and the next call
    // gives back only the rest.
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &res));
    void* kept[2] = {ObjOf(h)->syncRes[0], ObjOf(h)->syncRes[1]};
    ASSERT_NE(nullptr, kept[0]);
    ASSERT_NE(nullptr, kept[1]);
    // The counts are kept per address and add up over the whole test. They are remembered here so
    // that the checks below can ask for exactly one more release each.
    const int before[2] = {engine.released_results[kept[0]], engine.released_results[kept[1]]};
    // Only the second result is refused, so the call stops half way. The first slot is already
    // null, the second still holds its result, and the number stays 2: it is the length of the
    // array to walk, and empty slots are passed over.
    engine.refused = kept[1];
    engine.release_status = -6;
    EXPECT_EQ(-6, h->ProcessImageMulti(h, 2, batch, &res));
    EXPECT_EQ(nullptr, ObjOf(h)->syncRes[0]);
    EXPECT_EQ(kept[1], ObjOf(h)->syncRes[1]);
    EXPECT_EQ(2, ObjOf(h)->syncResNum);
    engine.release_status = 0;
    engine.refused = nullptr;
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &res));
    // Exactly one more for each of the two. The first was given back in the failed call and must
    // not be given back again by the one that succeeds.
    EXPECT_EQ(before[0] + 1, engine.released_results[kept[0]]);
    EXPECT_EQ(before[1] + 1, engine.released_results[kept[1]]);

    // Kept results the engine will not take back fail the next call before any picture goes.
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &res));
    // The number of results made so far stands for the pictures the engine has processed. If it is
    // the same after the failed call, no picture was sent.
    const size_t made = engine.results.size();
    engine.release_status = -6;
    {
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-6, h->ProcessImageMulti(h, 2, batch, &res));
        EXPECT_TRUE(log.Contains("Failed to release sync result!!!")) << log.text();
    }
    EXPECT_EQ(made, engine.results.size());
    EXPECT_EQ(2, ObjOf(h)->syncResNum);
    // So does the teardown: the handle and its instance stay.
    EXPECT_EQ(-6, DestroyHandle(h));
    EXPECT_EQ(1u, Module().handles.count(h));
    EXPECT_EQ(0, engine.destroyed);
    // Once the engine takes results back again, the same handle can be destroyed by a second call.
    // The first, failed attempt must therefore have left it complete.
    engine.release_status = 0;
    EXPECT_EQ(0, DestroyHandle(h));
    EXPECT_EQ(1, engine.destroyed);
}

TEST_F(IdsApiTest, serialisedResultsKeepAHundredObjectsAndStayInsideTheHostMemory) {
    zvivs_caps_t caps = Caps(1);
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "external_result_mem": 2})");
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    ExternalResultMem(&ObjOf(h)->caps) = 2;
    ObjOf(h)->resultMemSize = kResultMemSize;
    // The size is written at byte 8 of this 16-byte record. With the memory mode on it is the full
    // size a frame has to provide, where the handle without it got 0.
    uint8_t mem_info[16] = {};
    ASSERT_EQ(0, ZVIVS_IDS_GetFrameResultMemInfo(h, mem_info));
    uint32_t size = 0;
    std::memcpy(&size, mem_info + 8, 4);
    EXPECT_EQ(449960u, size);

    // Every object carries a feature, a second feature and a text: 100 objects do not fit.
    std::vector<uint8_t> feature(128, 0), text(128, 0), data(200, 7);
    uint32_t* f = reinterpret_cast<uint32_t*>(feature.data());
    f[1] = 44;
    f[6] = 128;  // feature_size at 24
    void* data_ptr = data.data();
    std::memcpy(feature.data() + 16, &data_ptr, 8);
    const char* version = "v1";
    std::memcpy(feature.data() + 32, &version, 8);
    uint32_t* t = reinterpret_cast<uint32_t*>(text.data());
    t[1] = 131;
    t[5] = 10;  // length at 20
    std::memcpy(text.data() + 8, &data_ptr, 8);
    const void* attrs[3] = {feature.data(), feature.data(), text.data()};
    // The copy holds at most 100 objects, so 50 are dropped. The attributes run out sooner: a
    // feature of 4256 and a text of 4224 bytes make 8480 per object, and the 449960 - 24360 =
    // 425600 bytes behind the object list have room for 50 such pairs.
    engine.objects_per_result = 150;
    engine.attrs = attrs;
    engine.attr_count = 3;

    const size_t guard = 4096;
    // A strip of 4096 bytes follows the memory the adapter is told about. It is filled with 0xEE
    // and looked at afterwards, so a write just past the end lands in storage that belongs to the
    // test and is noticed.
    std::vector<uint8_t> memory(kResultMemSize + guard, 0xEE);
    // The entry that offers the memory: type 4 marks it as result memory, followed by its size and
    // the pointer. The per-frame configuration refers to it through an array of pointers, hence
    // the step through entries below.
    struct {
        uint32_t size;
        uint32_t type;
        int32_t mem_size;
        uint32_t pad;
        uint8_t* ptr;
    } entry{32, 4, static_cast<int32_t>(kResultMemSize), 0, memory.data()};
    void* entries[1] = {&entry};
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.in_alg_results = reinterpret_cast<decltype(cfg.in_alg_results)>(entries);
    cfg.in_alg_result_nr = 1;
    std::vector<zvivs_pic_v2_t> pics = Pictures(1, 42);
    pics[0].per_frame_cfg = &cfg;
    zvivs_pic_v2_t* batch[1] = {&pics[0]};
    zvivs_vds_result_t** out = nullptr;
    ASSERT_EQ(0, h->ProcessImageMulti(h, 1, batch, &out));
    ASSERT_EQ(reinterpret_cast<void*>(memory.data()), reinterpret_cast<void*>(out));
    const zvivs_vds_result_t* r = out[0];
    // The memory begins with the table of result pointers. Its 2048 bytes are 256 pointers of 8
    // bytes, as many as a batch may have, so the first result starts at the same place whatever
    // the size of the batch.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(r), memory.data() + 2048);
    EXPECT_EQ(176u, r->byte_size);
    EXPECT_EQ(42u, r->frame_id);
    EXPECT_EQ(100, r->obj_nr);
    const zvivs_pub_obj_info_t* o = r->obj_ptr;
    EXPECT_EQ(2, o[0].attr_num);  // one feature and one text: the repeat is skipped
    EXPECT_EQ(memory.data() + 24360, reinterpret_cast<const uint8_t*>(o[0].attr_data[0]));
    EXPECT_EQ(memory.data() + 24360 + 4256, reinterpret_cast<const uint8_t*>(o[0].attr_data[1]));
    const uint8_t* q = reinterpret_cast<const uint8_t*>(o[0].attr_data[1]);
    // The source record had type 131. In the copy a text is given as 132, whichever of the two
    // types it had.
    EXPECT_EQ(132u, *reinterpret_cast<const uint32_t*>(q + 4));
    EXPECT_EQ(0, std::memcmp(q + 128, data.data(), 10));
    EXPECT_EQ(0, o[99].attr_num);  // the memory is full long before
    for (size_t i = kResultMemSize; i < memory.size(); ++i) ASSERT_EQ(0xEE, memory[i]) << i;
    // A picture without memory: no table, the kept results wait for the next call.
    pics[0].per_frame_cfg = nullptr;
    EXPECT_EQ(0, h->ProcessImageMulti(h, 1, batch, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1, ObjOf(h)->syncResNum);
}

TEST_F(IdsApiTest, multiDataNeedsItsInputTypeAndBoundedBatchesOfRealRecords) {
    ivs_handle_t* plain = Open(Caps(2));
    ASSERT_NE(nullptr, plain);
    uint8_t rec[64] = {};
    void* inputs[1] = {rec};
    // The handle was created with input type 0, so its picture pools exist but it has no records
    // for 64-byte inputs. The call has to refuse it before it looks for any.
    EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(plain, 1, inputs, nullptr));

    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    zvivs_caps_t caps = Caps(2);
    InputPicType(&caps) = 2;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    const uint32_t pool = ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qInputMgrQue);
    EXPECT_EQ(8u, pool);
    // All 300 pointers lead to the same valid record, so the number is the only thing wrong. An
    // asynchronous call refuses such a batch outright, whereas a synchronous one takes the first
    // 256.
    std::vector<void*> many(300, rec);
    EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(h, 300, many.data(), nullptr));
    // The first input is good and may already have been copied when the null one is met. The pool
    // count after the call shows that the record of the first copy was put back.
    void* with_null[2] = {rec, nullptr};
    EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(h, 2, with_null, nullptr));
    EXPECT_EQ(pool, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qInputMgrQue));
    {
        // A batch the engine refuses: its status, with the engine's status after one blank.
        zvpipe::test::LogCapture log;
        engine.put_status = -7;
        EXPECT_EQ(-7, ZVIVS_IDS_ProcessMultiData(h, 1, inputs, nullptr));
        engine.put_status = 0;
        EXPECT_TRUE(log.Contains("Call Zvai PutMultiData Fail, status = -7")) << log.text();
        EXPECT_EQ(pool, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qInputMgrQue));
    }
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 1, inputs, nullptr));
    ASSERT_EQ(1u, engine.inputs.size());  // the copy carries its own size
    // The size is put together from its two lowest bytes. The host's record was all zero, so the
    // 64 was written by the adapter into its copy.
    EXPECT_EQ(64u, engine.inputs[0][0] | engine.inputs[0][1] << 8);
    int32_t n = 0, drained = 0;
    // A wanted count of 0 asks for everything waiting, which can be up to 256 results, so the
    // array has to be that long even though one is expected.
    void* outs[256] = {};
    ASSERT_EQ(0, ZVIVS_IDS_GetMultiResults(h, &n, outs, &drained));
    ASSERT_EQ(1, n);
    EXPECT_EQ(1, drained);
    void* r = nullptr;
    // An output record carries the pointer to its result at byte 8. It is read before the record
    // is released, because releasing clears it.
    std::memcpy(&r, static_cast<uint8_t*>(outs[0]) + 8, 8);
    EXPECT_NE(nullptr, r);
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 1, outs));
    EXPECT_EQ(1, engine.released_results[r]);
    EXPECT_EQ(pool, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qInputMgrQue));
    // A wanted count outside 1..256 asks for all there are: three inputs, three results.
    void* three[3] = {rec, rec, rec};
    // The same input is handed in three times in one batch. Each entry gets a copy of its own, so
    // three results come back and not one.
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 3, three, nullptr));
    n = 0;
    ASSERT_EQ(0, ZVIVS_IDS_GetMultiResults(h, &n, outs, &drained));
    ASSERT_EQ(3, n);
    for (int i = 0; i < 3; ++i) EXPECT_NE(nullptr, outs[i]) << i;
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 3, outs));
}

TEST_F(IdsApiTest, synchronousMultiDataWrapsEveryResultAndHandsTheInputsBack) {
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    zvivs_caps_t caps = Caps(1);
    InputPicType(&caps) = 2;
    // The scripted engine has to be told that ProcessData gets 64-byte inputs in this test;
    // otherwise it would read them as picture records.
    engine.multi_inputs = true;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    int back = 0;
    zvivs_cb_info_t cb{reinterpret_cast<void*>(+[](void* u, void* const*, int32_t n) -> int32_t {
                           *static_cast<int*>(u) += n;
                           return 0;
                       }),
                       &back};
    ASSERT_EQ(0, ZVIVS_IDS_RegReleaseMultiCallBack(h, &cb));
    uint8_t recs[3][64] = {};
    void* inputs[3] = {recs[0], recs[1], recs[2]};
    void* outputs[3] = {};
    // A synchronous call has nowhere to put its results without an output array and is refused.
    // The counter of returned inputs is not reset afterwards, so the 3 expected below also says
    // that this call returned none.
    EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, nullptr));
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, outputs));
    EXPECT_EQ(3, ObjOf(h)->syncResNum);
    EXPECT_EQ(3, back);  // the release-multi callback runs in synchronous mode too
    for (void* o : outputs) {
        void* r = nullptr;
        std::memcpy(&r, static_cast<uint8_t*>(o) + 8, 8);
        EXPECT_NE(nullptr, r);
    }
    // A count of 0 is a success and releases nothing, with an array here and with a null pointer
    // further down. The pool count is taken after it, so the three records counted later belong to
    // the real release.
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 0, outputs));
    const uint32_t free_before = ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qOutputMgrQue);
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 3, outputs));
    EXPECT_EQ(free_before + 3, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qOutputMgrQue));
    EXPECT_EQ(3u, engine.released_results.size());
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 0, nullptr));  // nothing to release
    // Each call counts its own results.
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, outputs));
    // The number is 3 and not 6: results that were given back through their output records are not
    // added to those of the next call.
    EXPECT_EQ(3, ObjOf(h)->syncResNum);
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 3, outputs));
    // A disabled handle takes no batch.
    ASSERT_EQ(0, h->common.SetEnable(&h->common, 0));
    EXPECT_EQ(-2003, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, outputs));
}

// Reads a value at a byte offset of a record by copying it, which needs no alignment and no
// matching struct. The caller picks the type, and its size decides how many bytes are read:
// Get<void*>(rec, 8) takes bytes 8 to 15.
template <typename T>
T Get(const void* rec, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
    return v;
}

// Host memory laid out for one frame: the per-frame entry that points at it, and a picture.
struct HostFrame {
    struct Entry {
        uint32_t size;
        uint32_t type;
        int32_t mem_size;
        uint32_t pad;
        uint8_t* ptr;
    };
    std::vector<uint8_t> memory;
    Entry entry{};
    void* entries[1] = {};
    zvivs_vds_per_frame_cfg_t cfg{};
    // Without memory the entry has type 5 in place of 4 but keeps a valid size and pointer. The
    // adapter has to go by the type, and using the pointer anyway would disturb the 0xEE bytes
    // that tests look for.
    explicit HostFrame(bool with_memory) : memory(kResultMemSize, 0xEE) {
        entry = {32, with_memory ? 4u : 5u, static_cast<int32_t>(kResultMemSize), 0, memory.data()};
        entries[0] = &entry;
        cfg.in_alg_results = reinterpret_cast<decltype(cfg.in_alg_results)>(entries);
        cfg.in_alg_result_nr = 1;
    }
};

// One picture handed over with a frame whose host memory takes the results.
struct HostBatch {
    HostFrame frame{true};
    std::vector<zvivs_pic_v2_t> pics;
    zvivs_pic_v2_t* batch[1] = {};
    zvivs_vds_result_t** out = nullptr;
    explicit HostBatch(std::vector<zvivs_pic_v2_t> one) : pics(std::move(one)) {
        pics[0].per_frame_cfg = &frame.cfg;
        batch[0] = &pics[0];
    }
    const uint8_t* memory() const { return frame.memory.data(); }
    // Returns the adapter's status and leaves the table in out. On success that table lies at the
    // start of the frame memory, so it is valid as long as this object.
    int Process(ivs_handle_t* h) { return h->ProcessImageMulti(h, 1, batch, &out); }
};

TEST_F(IdsApiTest, serialisedAttributesKeepTheirBoundsAndAlertsAreLeftOut) {
    ivs_handle_t* h = OpenWithHostResultMemory();
    ASSERT_NE(nullptr, h);
    // The version field of a copied feature has 32 bytes. A text of 31 characters fits with its
    // terminator and one of 32 does not, and then the version is left out altogether and not cut
    // short.
    const std::string v31(31, 'a'), v32(32, 'b');
    // The second row sits on the upper bounds, the third is one past each, and the last has
    // nothing to copy. A feature's data and version are decided separately from the text that
    // follows, which has its own size in the row.
    struct Case {
        int32_t feature_size;
        const char* version;
        bool data_kept;
        bool version_kept;
        int32_t text_size;  // a text is kept at 1..4096 bytes
    } cases[] = {
        {128, "v1", true, true, 10},
        {4096, v31.c_str(), true, true, 4096},
        {4097, v32.c_str(), false, false, 4097},
        {0, "", false, false, 0},
    };
    // The block is longer than the largest size claimed, 4097, so the row that must be refused
    // would not read beyond the buffer even if it were copied.
    std::vector<uint8_t> data(4200, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature_size);
        std::vector<uint8_t> feature(128, 0), text(128, 0);
        uint32_t* f = reinterpret_cast<uint32_t*>(feature.data());
        f[1] = 44;
        // the copied words at 8, 12, 44, 48, 52 (two) and 60
        f[2] = 0x11, f[3] = 0x22, f[11] = 0x33, f[12] = 0x44, f[13] = 0x55, f[14] = 0x5A;
        f[15] = 0x66;
        f[6] = static_cast<uint32_t>(c.feature_size);
        void* data_ptr = data.data();
        std::memcpy(feature.data() + 16, &data_ptr, 8);
        // The address of the pointer is given here, so the eight bytes of the pointer go into the
        // record and not the characters it leads to.
        std::memcpy(feature.data() + 32, &c.version, 8);
        uint32_t* t = reinterpret_cast<uint32_t*>(text.data());
        t[1] = 131;
        t[4] = 0x44;
        t[5] = static_cast<uint32_t>(c.text_size);
        t[6] = 0x77;
        std::memcpy(text.data() + 8, &data_ptr, 8);
        const void* attrs[2] = {feature.data(), text.data()};
        engine.objects_per_result = 2;
        engine.attrs = attrs;
        engine.attr_count = 2;
        // Object 1 carries nothing, and the engine's result has alerts.
        engine.shape = [](zvivs_vds_result_t& r, std::vector<zvivs_pub_obj_info_t>& objs) {
            // The engine reports five alerts and the copy must say 0, since alerts are not carried
            // over. A count without the alerts behind it would send the host to memory that holds
            // none.
            r.alert_nr = 5;
            objs[0].id = 0x99;
            objs[0].rect[2] = 321;
            objs[0].conf = 80;
            objs[1].attr_num = 0;
        };
        HostBatch run(Pictures(1, 7));
        const uint8_t* m = run.memory();
        zvpipe::test::LogCapture log;
        ASSERT_EQ(0, run.Process(h));
        zvivs_vds_result_t** out = run.out;
        ASSERT_EQ(reinterpret_cast<const void*>(m), reinterpret_cast<void*>(out));
        const zvivs_vds_result_t* r = out[0];
        ASSERT_EQ(m + 2048, reinterpret_cast<const uint8_t*>(r));
        EXPECT_EQ(0, r->alert_nr);
        EXPECT_TRUE(log.Contains("not supported serialize alert info yet"));
        EXPECT_EQ(2, r->obj_nr);
        // The fixed part of the layout in numbers: the result at 2048 with its 176 bytes, so the
        // image record begins at 2224, and the object list at 2760. From there to 24360 are 21600
        // bytes, 216 for each of 100 objects.
        EXPECT_EQ(m + 2760, reinterpret_cast<const uint8_t*>(r->obj_ptr));
        EXPECT_EQ(m + 2224, reinterpret_cast<const uint8_t*>(r->image));
        EXPECT_EQ(7u, r->image->index);
        const zvivs_pub_obj_info_t* o = r->obj_ptr;
        ASSERT_EQ(2, o[0].attr_num);
        EXPECT_EQ(0, o[1].attr_num);
        EXPECT_EQ(0x99u, o[0].id);  // the object's own fields come with it
        EXPECT_EQ(321, o[0].rect[2]);
        EXPECT_EQ(80, o[0].conf);
        const uint8_t* q = reinterpret_cast<const uint8_t*>(o[0].attr_data[0]);
        ASSERT_EQ(m + 24360, q);
        // The text follows at 24360 + 4256 = 28616 in each row, also where the feature's data was
        // refused. A feature takes its whole record however little is in it, so the places of
        // later attributes do not depend on the sizes.
        EXPECT_EQ(m + 28616, reinterpret_cast<const uint8_t*>(o[0].attr_data[1]));
        EXPECT_EQ(128u, Get<uint32_t>(q, 0));
        EXPECT_EQ(44u, Get<uint32_t>(q, 4));
        const std::pair<size_t, uint32_t> copied[] = {
            {8, 0x11}, {12, 0x22}, {44, 0x33}, {48, 0x44}, {52, 0x55}, {56, 0x5A}, {60, 0x66}};
        for (const auto& w : copied) EXPECT_EQ(w.second, Get<uint32_t>(q, w.first)) << w.first;
        // Data that does not fit is dropped as a whole: the size becomes 0 and the pointer null.
        // The host never sees a shortened feature with a size that claims more.
        EXPECT_EQ(c.data_kept ? c.feature_size : 0, Get<int32_t>(q, 24));
        EXPECT_EQ(c.data_kept ? q + 128 : nullptr, Get<const uint8_t*>(q, 16));
        if (c.data_kept) {
            EXPECT_EQ(0, std::memcmp(q + 128, data.data(), size_t(c.feature_size)));
        }
        const char* version = Get<const char*>(q, 32);
        if (c.version_kept) {
            // The data area starts behind the 128-byte head and holds 4096 bytes, so the version
            // lies at 128 + 4096 = 4224, and with its 32 bytes the record ends at 4256.
            EXPECT_EQ(reinterpret_cast<const char*>(q + 4224), version);
            EXPECT_STREQ(c.version, version);
        } else {
            EXPECT_EQ(nullptr, version);
        }
        const uint8_t* tq = m + 28616;
        EXPECT_EQ(132u, Get<uint32_t>(tq, 4));
        EXPECT_EQ(0x44u, Get<uint32_t>(tq, 16));
        EXPECT_EQ(0x77u, Get<uint32_t>(tq, 24));
        const bool text_kept = c.text_size >= 1 && c.text_size <= 4096;
        EXPECT_EQ(text_kept ? c.text_size : 0, Get<int32_t>(tq, 20));
        EXPECT_EQ(text_kept ? tq + 128 : nullptr, Get<const uint8_t*>(tq, 8));
        if (text_kept) {
            EXPECT_EQ(0, std::memcmp(tq + 128, data.data(), size_t(c.text_size)));
        }
    }
    engine.shape = nullptr;
}

// An object's attributes are walked in order: its first text and its first feature are copied,
// one after the other from the start of the attribute area, and a repeated or unknown attribute
// is left out of the copy.
TEST_F(IdsApiTest, serialisedObjectsKeepTheirFirstTextAndFirstFeatureOnly) {
    ivs_handle_t* h = OpenWithHostResultMemory();
    ASSERT_NE(nullptr, h);
    std::vector<uint8_t> data(64, 9);
    void* data_ptr = data.data();
    // text (132), feature, text (131), feature, an unknown type 7
    const uint32_t types[] = {132, 44, 131, 44, 7};
    const int32_t sizes[] = {10, 20, 30, 40, 50};
    std::vector<std::vector<uint8_t>> records;
    const void* attrs[5];
    for (int i = 0; i < 5; ++i) {
        // The outer vector may move its elements when it grows, but a moved vector keeps its
        // storage. The pointers collected in attrs therefore stay good while more records are
        // added.
        records.emplace_back(128, 0);
        uint32_t* w = reinterpret_cast<uint32_t*>(records.back().data());
        w[1] = types[i];
        // The two kinds keep their size and data pointer at different places: words 6 and bytes 16
        // to 23 for a feature, word 5 and bytes 8 to 15 for a text. An attribute of unknown type
        // is built like a text; it is left out before its content matters.
        if (types[i] == 44) {
            w[6] = static_cast<uint32_t>(sizes[i]);
            std::memcpy(records.back().data() + 16, &data_ptr, 8);
        } else {
            w[5] = static_cast<uint32_t>(sizes[i]);
            std::memcpy(records.back().data() + 8, &data_ptr, 8);
        }
        attrs[i] = records.back().data();
    }
    engine.objects_per_result = 1;
    engine.attrs = attrs;
    engine.attr_count = 5;
    HostBatch run(Pictures(1, 3));
    const uint8_t* m = run.memory();
    zvpipe::test::LogCapture log;
    zvpipe::SetModuleLogLevel("IDS", 15);
    ASSERT_EQ(0, run.Process(h));
    zvivs_vds_result_t** out = run.out;
    ASSERT_NE(nullptr, out);
    const zvivs_pub_obj_info_t* o = out[0]->obj_ptr;
    ASSERT_EQ(1, out[0]->obj_nr);
    ASSERT_EQ(2, o[0].attr_num);
    const uint8_t* text = reinterpret_cast<const uint8_t*>(o[0].attr_data[0]);
    const uint8_t* feature = reinterpret_cast<const uint8_t*>(o[0].attr_data[1]);
    ASSERT_EQ(m + 24360, text);
    // The feature begins right after the text record of 128 + 4096 = 4224 bytes. Had the adapter
    // reserved the larger feature size for both, it would be found 32 bytes later.
    ASSERT_EQ(m + 24360 + 4224, feature);
    EXPECT_EQ(132u, Get<uint32_t>(text, 4));
    EXPECT_EQ(10, Get<int32_t>(text, 20));
    EXPECT_EQ(44u, Get<uint32_t>(feature, 4));
    EXPECT_EQ(20, Get<int32_t>(feature, 24));
    // Five attributes came in and two went out. The next pointer is null, so a reader who goes
    // past attr_num does not meet an address from the engine's side.
    EXPECT_EQ(nullptr, o[0].attr_data[2]);
    EXPECT_TRUE(log.Contains("repeat add ZVIVS_OBJ_OD/OC_ATTR_FEATURE")) << log.text();
    EXPECT_TRUE(log.Contains("repeat add ZVIVS_OBJ_ATTR_FEATURE"));
    EXPECT_TRUE(log.Contains("not supported attrType: 7"));
    engine.attrs = nullptr;
    engine.attr_count = 0;
}

TEST_F(IdsApiTest, aSecondPictureWithoutMemoryLeavesTheFirstPicturesMemoryUntouched) {
    ivs_handle_t* h = OpenWithHostResultMemory();
    ASSERT_NE(nullptr, h);
    HostFrame first(true), second(false);
    std::vector<zvivs_pic_v2_t> pics = Pictures(2, 1);
    pics[0].per_frame_cfg = &first.cfg;
    pics[1].per_frame_cfg = &second.cfg;
    zvivs_pic_v2_t* batch[2] = {&pics[0], &pics[1]};
    // The output starts as a pointer that is not null, so that the null expected after the call is
    // one the adapter has written.
    zvivs_vds_result_t** out = reinterpret_cast<zvivs_vds_result_t**>(&pics);
    zvpipe::test::LogCapture log;
    // Missing memory does not fail the call. The pictures were processed, but there is no table,
    // and the results stay with the handle until the next call gives them back. The first frame's
    // bytes are untouched, so the memory of the whole batch is checked before anything is written.
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_TRUE(
        std::all_of(first.memory.begin(), first.memory.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(log.Contains("Get extern result mem failed")) << log.text();
    EXPECT_TRUE(log.Contains("Get per_frame_cfg common_cfg extern result memory failed."));
    EXPECT_EQ(2, ObjOf(h)->syncResNum);
    {
        // No per-frame configuration at all: its own line, then the one every missing memory gets.
        pics[1].per_frame_cfg = nullptr;
        // A new capture is used for this call, so that the line about the missing configuration
        // cannot be taken for one written by the call before.
        zvpipe::test::LogCapture none;
        ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_TRUE(none.Contains("per_frame_cfg is null! camera_id: 1")) << none.text();
        EXPECT_TRUE(none.Contains("Get extern result mem failed"));
        pics[1].per_frame_cfg = &second.cfg;
    }
    // Both with memory: the table in the first frame's memory names both results.
    second.entry.type = 4;
    ASSERT_EQ(0, h->ProcessImageMulti(h, 2, batch, &out));
    ASSERT_EQ(reinterpret_cast<void*>(first.memory.data()), reinterpret_cast<void*>(out));
    EXPECT_EQ(first.memory.data() + 2048, reinterpret_cast<uint8_t*>(out[0]));
    EXPECT_EQ(second.memory.data() + 2048, reinterpret_cast<uint8_t*>(out[1]));
    EXPECT_EQ(2u, out[1]->frame_id);
    // The memory was filled with 0xEE, and its first word now reads null. The second frame's table
    // area is thus cleared and left empty, and the result still starts at 2048 as in the first.
    EXPECT_EQ(nullptr, Get<void*>(second.memory.data(), 0));  // only frame 0 holds the table
}

TEST_F(IdsApiTest, resultCountsOutsideTheRangeAskForAllWaitingAndReleasesAreCountedPerCamera) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    std::vector<zvivs_pic_v2_t> pics = Pictures(4, 1);
    zvivs_pic_v2_t* batch[4] = {&pics[0], &pics[1], &pics[2], &pics[3]};
    // None of these lies in 1 to 256: one is at the lower edge, one far above and one negative.
    // Each must behave like "as many as there are" and give the four results of the batch.
    for (int32_t wanted : {0, 300, -1}) {
        SCOPED_TRACE(wanted);
        ASSERT_EQ(0, h->ProcessImageMulti(h, 4, batch, nullptr));
        // The array is sized for the largest answer, 256, because with such a count the adapter
        // and not the caller decides how many results are written.
        std::vector<zvivs_vds_result_t*> res(256, nullptr);
        int32_t n = wanted, drained = 0;
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        ASSERT_EQ(0, h->GetResultsV2(h, &n, res.data(), &drained));
        EXPECT_EQ(4, n);
        EXPECT_NE(0, drained);
        EXPECT_TRUE(log.Contains("resCount: " + std::to_string(wanted))) << log.text();
        EXPECT_FALSE(log.Contains("resCount:  "));
        ASSERT_EQ(0, h->ReleaseResults(h, n, res.data()));
    }
    int32_t n = 2, drained = 0;
    zvivs_vds_result_t* res[2] = {};
    ASSERT_EQ(0, h->GetResultsV2(h, &n, res, &drained));
    EXPECT_EQ(0, n);  // nothing was waiting
    EXPECT_NE(0, drained);
    // Three rounds, one picture per camera in each, so camera 1 has three results fetched. The
    // empty call just before added nothing.
    EXPECT_EQ(3, Module().frameInfos[1].resultGot);
    // A count of 1 is in range: one result comes, the others keep waiting.
    ASSERT_EQ(0, h->ProcessImageMulti(h, 4, batch, nullptr));
    std::vector<zvivs_vds_result_t*> rest(256, nullptr);
    n = 1;
    ASSERT_EQ(0, h->GetResultsV2(h, &n, rest.data(), &drained));
    EXPECT_EQ(1, n);
    // The flag is 0 here because three results are still waiting; when a call empties the queue,
    // or finds it empty, it is not 0. A host can use it to decide whether to ask again.
    EXPECT_EQ(0, drained);
    ASSERT_EQ(0, h->ReleaseResults(h, n, rest.data()));
    n = 0;
    ASSERT_EQ(0, h->GetResultsV2(h, &n, rest.data(), &drained));
    EXPECT_EQ(3, n);
    ASSERT_EQ(0, h->ReleaseResults(h, n, rest.data()));
    // A result of a camera that never had a picture counted is still counted when released.
    zvivs_vds_result_t stray{};
    // No picture of camera 17 was ever sent, so it has no entry in the statistics yet. Releasing
    // the result has to create one, with the other counters at 0. The null entry beside it is
    // passed over without an error.
    stray.camera_id = 17;
    zvivs_vds_result_t* strays[2] = {&stray, nullptr};
    ASSERT_EQ(0, h->ReleaseResults(h, 2, strays));
    EXPECT_EQ(1, Module().frameInfos[17].resultReleased);
    EXPECT_EQ(0, Module().frameInfos[17].inputFrames);
    EXPECT_EQ(1, engine.released_results[&stray]);
}

TEST_F(IdsApiTest, multiDataPoolsMultiplyDepthByCamerasBeforeClamping) {
    // One row asks for 32 cameras, which the default graph with eight would refuse at creation.
    Write(kGraph, GraphText(32));
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    // Columns: engine depth, cameras, picture records, multi-data records. Pictures get depth x
    // cameras, with a depth outside 1 to 256 taken as 256, so 300 x 2 becomes 512 and 0 x 4
    // becomes 1024. The multi-data pools use the same product cut at 256: 100 x 4 is 400 pictures
    // but 256 records.
    struct Case {
        int32_t depth;
        int32_t cameras;
        uint32_t pictures;
        uint32_t records;
    } cases[] = {{2, 4, 8, 8},        {100, 4, 400, 256}, {300, 2, 512, 256},
                 {64, 32, 2048, 256}, {1, 1, 1, 1},       {0, 4, 1024, 256}};
    for (const Case& c : cases) {
        // The label joins both numbers, so 100004 in a failure message means depth 100 with 4
        // cameras.
        SCOPED_TRACE(c.depth * 1000 + c.cameras);
        engine.depth = c.depth;
        zvivs_caps_t caps = Caps(2, c.cameras);
        InputPicType(&caps) = 2;
        ivs_handle_t* h = Open(caps);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(c.pictures, Free(h));
        EXPECT_EQ(c.records, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qInputMgrQue));
        EXPECT_EQ(c.records, ZVIVS_SDK_Osa_QueGetCount(ObjOf(h)->qOutputMgrQue));
        EXPECT_EQ(0, DestroyHandle(h));
    }
}

TEST_F(IdsApiTest, failedSynchronousMultiDataCallsSayWhyAndLoseNoRecord) {
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    zvivs_caps_t caps = Caps(1);
    InputPicType(&caps) = 2;
    engine.multi_inputs = true;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    IdsObj* obj = ObjOf(h);
    // Both pools are measured before the failures and again after them. Inputs are borrowed on the
    // way in and outputs on the way back, so a failed call can lose either.
    const uint32_t inputs_free = ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue);
    const uint32_t outputs_free = ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue);
    uint8_t recs[3][64] = {};
    void* inputs[3] = {recs[0], recs[1], recs[2]};
    void* outputs[3] = {};
    {
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, nullptr));
        EXPECT_TRUE(log.Contains("pOutputData is nullptr!!!"));
        EXPECT_TRUE(log.Contains("Failed to process multi data sync!!!")) << log.text();
    }
    {
        // The engine answers for two of three with status 0: still a failure, nothing handed out.
        engine.short_answer = 1;
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-2, ZVIVS_IDS_ProcessMultiData(h, 3, inputs, outputs));
        engine.short_answer = 0;
        EXPECT_TRUE(log.Contains("Call Zvai ProcessData Fail, status = 0 , numInput = 2"))
            << log.text();
        EXPECT_TRUE(log.Contains("Failed to process multi data sync!!!"));
        EXPECT_EQ(nullptr, outputs[0]);
        EXPECT_EQ(0, obj->syncResNum);
        // The two results the engine did make were not handed to the host, so the adapter has to
        // give them back itself. Otherwise they would stay with the engine with nobody left to
        // release them.
        EXPECT_EQ(2u, engine.released_results.size());
    }
    EXPECT_EQ(inputs_free, ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue));
    EXPECT_EQ(outputs_free, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    // A handle without multi-data input has no output records to hand out.
    ivs_handle_t* plain = Open(Caps(2));
    ASSERT_NE(nullptr, plain);
    int32_t n = 1, drained = 0;
    EXPECT_EQ(-2, ZVIVS_IDS_GetMultiResults(plain, &n, outputs, &drained));
    EXPECT_EQ(0, n);
}

TEST_F(IdsApiTest, multiDataSlotsRefuseAMissingHandleOrInstanceAndNoInputs) {
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    zvivs_caps_t caps = Caps(2);
    InputPicType(&caps) = 2;
    // Two handles for two kinds of refusal: the first has multi-data input but no instance, the
    // second is complete and serves for calls in which only the arguments are wrong.
    ivs_handle_t* bare = Open(caps, false);
    ASSERT_NE(nullptr, bare);
    ivs_handle_t* ready = Open(caps);
    ASSERT_NE(nullptr, ready);
    uint8_t rec[64] = {};
    void* inputs[1] = {rec};
    void* outputs[1] = {rec};
    const std::string no_instance =
        "aiHndl is nullptr, you must using aiHndl after calling "
        "ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT successful!";
    // The calls are stored and run later in the loop, each under its own log capture. Their
    // lambdas refer to the handles and arrays above, which therefore have to stay in scope until
    // the loop is done.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t status;
        std::string line;
    } cases[] = {
        {"process, no handle",
         [&] { return ZVIVS_IDS_ProcessMultiData(nullptr, 1, inputs, outputs); }, -2,
         "input parameter pItf is nullptr!!!"},
        {"get, no handle",
         [&] {
             int32_t n = 1, drained = 0;
             return ZVIVS_IDS_GetMultiResults(nullptr, &n, outputs, &drained);
         },
         -2, "input parameter pItf is nullptr!!!"},
        {"release, no handle", [&] { return ZVIVS_IDS_ReleaseMultiResults(nullptr, 1, outputs); },
         -2, "input parameter pItf is nullptr!!!"},
        {"process, no instance",
         [&] { return ZVIVS_IDS_ProcessMultiData(bare, 1, inputs, outputs); }, -2,
         no_instance + "!!"},
        {"release, no instance", [&] { return ZVIVS_IDS_ReleaseMultiResults(bare, 1, outputs); },
         -2, no_instance},
        {"process, no input array",
         [&] { return ZVIVS_IDS_ProcessMultiData(ready, 1, nullptr, nullptr); }, -2,
         "pInputData is nullptr!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvpipe::test::LogCapture log;
        EXPECT_EQ(c.status, c.call());
        EXPECT_TRUE(log.Contains(c.line)) << log.text();
    }
    // Without an instance nothing was fetched, so no output record is handed out.
    int32_t n = 5, drained = 0;
    void* got[5] = {};
    EXPECT_EQ(0, ZVIVS_IDS_GetMultiResults(bare, &n, got, &drained));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, got[0]);
    EXPECT_TRUE(engine.inputs.empty());
    // An input the adapter never lent comes back: nothing to put back, nothing wrong.
    const uint32_t free_inputs = ZVIVS_SDK_Osa_QueGetCount(ObjOf(ready)->qInputMgrQue);
    // This is the function the engine calls to hand copies back, called directly here. The pointer
    // is the test's own array and none of the handle's records; it must not enter the pool, where
    // it would later be lent out as one.
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseInput(ObjOf(ready), inputs, 1));
    EXPECT_EQ(free_inputs, ZVIVS_SDK_Osa_QueGetCount(ObjOf(ready)->qInputMgrQue));
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseInput(ObjOf(ready), nullptr, 0));   // none is no error
    EXPECT_EQ(-2, ZVIVS_IDS_ReleaseInput(ObjOf(ready), nullptr, 2));  // a count without copies
}

// The host gives back only what it was handed: an output record given back twice, or a record the
// handle never made, is refused and does not enter the queue (where it would go to two results at
// once); copies the engine gives back one by one return exactly those it names.
TEST_F(IdsApiTest, recordsReturnOnlyOnceAndOnlyTheOnesNamed) {
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    zvivs_caps_t caps = Caps(2);
    InputPicType(&caps) = 2;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    IdsObj* obj = ObjOf(h);
    const uint32_t pool = ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue);
    ASSERT_EQ(8u, pool);
    // The scripted engine normally returns copies at once. Here it keeps them, so the test can
    // hand them back one at a time and watch the pool.
    engine.keep_inputs = true;
    uint8_t recs[2][64] = {};
    void* inputs[2] = {recs[0], recs[1]};
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 2, inputs, nullptr));
    ASSERT_EQ(2u, engine.kept.size());
    EXPECT_EQ(pool - 2, ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue));
    // The engine names one copy of an array that holds both: only that one comes back.
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseInput(obj, engine.kept.data(), 1));
    EXPECT_EQ(pool - 1, ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue));
    // The same copy is named once more and the pool stays at 7. Whether a record is lent has to be
    // remembered per record, as the pointer alone still looks right.
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseInput(obj, engine.kept.data(), 1));  // again: nothing
    EXPECT_EQ(pool - 1, ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue));
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseInput(obj, engine.kept.data() + 1, 1));
    EXPECT_EQ(pool, ZVIVS_SDK_Osa_QueGetCount(obj->qInputMgrQue));

    int32_t n = 0, drained = 0;
    void* outs[256] = {};
    ASSERT_EQ(0, ZVIVS_IDS_GetMultiResults(h, &n, outs, &drained));
    ASSERT_EQ(2, n);
    // The result is noted before its record is released, because the word is cleared then. It is
    // needed at the end to show that the result itself went back to the engine once.
    void* first = Get<void*>(outs[0], 8);
    EXPECT_EQ(pool - 2, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    void* again[1] = {outs[0]};
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 1, again));
    EXPECT_EQ(pool - 1, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    {
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-2, ZVIVS_IDS_ReleaseMultiResults(h, 1, again));
        EXPECT_TRUE(log.Contains("is no output record handed out, not released")) << log.text();
        // Stop here if it went in: a further put into a full queue would wait for ever.
        ASSERT_EQ(pool - 1, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue)) << "no record twice";
        uint8_t foreign[64] = {};
        void* strange[1] = {foreign};
        EXPECT_EQ(-2, ZVIVS_IDS_ReleaseMultiResults(h, 1, strange));
        // The address lies inside one of the handle's own records, 8 bytes after its start. A
        // check that only asks whether a pointer falls into the block of records would accept it.
        void* inside[1] = {static_cast<uint8_t*>(outs[1]) + 8};  // not a record's start
        EXPECT_EQ(-2, ZVIVS_IDS_ReleaseMultiResults(h, 1, inside));
    }
    EXPECT_EQ(pool - 1, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue)) << "no record twice";
    EXPECT_EQ(1, engine.released_results[first]);
    EXPECT_NE(nullptr, Get<void*>(outs[1], 8)) << "the record still held keeps its result";
    // A batch with a refused entry still gives back the good ones.
    void* mixed[2] = {outs[0], outs[1]};
    EXPECT_EQ(-2, ZVIVS_IDS_ReleaseMultiResults(h, 2, mixed));
    EXPECT_EQ(pool, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    EXPECT_EQ(2u, engine.released_results.size());
}

TEST_F(IdsApiTest, aSynchronousBatchPastTheLimitProcessesTheFirst256CopiesOfTheHostsRecords) {
    Write("./alg/ivsVlmCfg/model/ids_cfg.json", R"({"scene_mask": 16, "input_type": 2})");
    engine.depth = 64;  // 64 x 4 cameras: pools of 256 records
    engine.multi_inputs = true;
    zvivs_caps_t caps = Caps(1);
    InputPicType(&caps) = 2;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    IdsObj* obj = ObjOf(h);
    ASSERT_EQ(256u, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    // Each byte is the record's number plus its position, cut to 8 bits. Records 0 to 255 thus
    // differ from one another, and a copy made from a neighbour would not match.
    std::vector<std::array<uint8_t, 64>> recs(300);
    std::vector<void*> inputs(300);
    for (size_t i = 0; i < recs.size(); ++i) {
        for (size_t b = 0; b < 64; ++b) recs[i][b] = static_cast<uint8_t>(i + b);
        inputs[i] = recs[i].data();
    }
    // Null in all 300 places beforehand, so that entry 256 still being null shows the call stopped
    // writing after the 256 it processed.
    std::vector<void*> outputs(300, nullptr);
    {
        zvpipe::test::LogCapture log;
        ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 300, inputs.data(), outputs.data()));
        EXPECT_TRUE(log.Contains("image num( 300 ) is bigger than the Max value( 256 )"))
            << log.text();
    }
    ASSERT_EQ(256u, engine.inputs.size());
    for (size_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // The copy carries its own size; the other 60 bytes are the host's.
        EXPECT_EQ(64u, Get<uint32_t>(engine.inputs[i].data(), 0));
        EXPECT_EQ(0, std::memcmp(engine.inputs[i].data() + 4, recs[i].data() + 4, 60));
        ASSERT_NE(nullptr, outputs[i]);
        // The output record and the handle's list of kept results name the same result at the same
        // index, so outputs are in the order of the inputs.
        EXPECT_EQ(obj->syncRes[i], Get<void*>(outputs[i], 8));
    }
    EXPECT_EQ(nullptr, outputs[256]);
    EXPECT_EQ(256, obj->syncResNum);
    EXPECT_EQ(0u, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    // The host scribbles on a record before it gives it back; released, its result word is null.
    void* first = outputs[0];
    // Bytes 0 to 7 and 16 to 63 are overwritten, which leaves out the result pointer at 8 to 15.
    // The adapter reads that word to know what to give back to the engine, so it has to be intact
    // on return; the rest is the host's to use.
    std::memset(first, 0xAB, 8);
    std::memset(static_cast<uint8_t*>(first) + 16, 0xAB, 48);
    ASSERT_EQ(0, ZVIVS_IDS_ReleaseMultiResults(h, 256, outputs.data()));
    EXPECT_EQ(256u, engine.released_results.size());
    EXPECT_EQ(nullptr, Get<void*>(first, 8));
    EXPECT_EQ(256u, ZVIVS_SDK_Osa_QueGetCount(obj->qOutputMgrQue));
    // The next result gets that record back cleared but for its result word.
    void* again = nullptr;
    ASSERT_EQ(0, ZVIVS_IDS_ProcessMultiData(h, 1, inputs.data(), &again));
    // All 256 records were out, so the queue was empty, and it hands records out in the order they
    // were put back. The one released first is therefore the next to be lent, which makes it
    // possible to look at the very record that was scribbled on.
    ASSERT_EQ(first, again);
    EXPECT_NE(nullptr, Get<void*>(again, 8));
    uint8_t zero[64] = {};
    EXPECT_EQ(0, std::memcmp(again, zero, 8));
    EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(again) + 16, zero, 48));
}

TEST_F(IdsApiTest, commandsReachTheInstanceOnlyAfterItsSetUp) {
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    // A plain command consists of its size and type. 0x2001 is one that is passed on to the
    // instance under the same number, so it serves here to see whether commands get through.
    zvivs_vds_algorithm_t size_filter{64, 0x2001};
    EXPECT_EQ(-2, h->common.UpdateAlgorithmInfo(&h->common, &size_filter));
    EXPECT_EQ(-2, h->common.UpdateAlgorithmInfo(&h->common, nullptr));
    EXPECT_EQ(-2, h->common.UpdateAlgorithmInfo(nullptr, &size_filter));
    zvivs_vds_init_cmd_t init{};
    init.byte_size = 128;
    init.type = 0x2000;
    // The first entry is for type 1 with 5 objects, the second for type 0 with 77. Only type 0
    // sets the general limit, so taking simply the first entry would give 5.
    zvivs_vds_max_obj_t limits[2] = {{64, 1, 5, {}}, {64, 0, 77, {}}};
    init.max_obj = limits;
    init.max_obj_nr = 2;
    ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                               reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    EXPECT_EQ(77, Module().maxObj);
    zvai_interface_tag* const first = InstanceOf(h);
    // A second set-up changes nothing: the same instance, no new one made.
    EXPECT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                               reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    EXPECT_EQ(1u, engine.creates.size());
    EXPECT_EQ(first, InstanceOf(h));
    EXPECT_EQ(0, engine.destroyed);
    EXPECT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common, &size_filter));
    zvivs_vds_algorithm_t unknown{64, 0x7777};
    // A command the adapter does not know is answered with 0 but goes no further, and the last
    // command the instance saw is still 0x2001. The caller cannot tell from the status that
    // nothing happened.
    EXPECT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common, &unknown));
    EXPECT_EQ(0x2001, engine.commands.back());
    // The word only begins like the log-write command. It is refused all the same, so the
    // comparison covers the beginning of the word and not the whole of it.
    char w0[] = "logfile_write_x", w1[] = "x";
    char* argv[2] = {w0, w1};
    engine.debug_calls.clear();
    EXPECT_EQ(-2, h->common.Debug(&h->common, 2, argv));
    EXPECT_TRUE(engine.debug_calls.empty());  // refused before the engine
    // Any other command is the engine's, with its answer.
    engine.debug_status = 5;
    char d0[] = "utils", d1[] = "show";
    char* words[2] = {d0, d1};
    EXPECT_EQ(5, h->common.Debug(&h->common, 2, words));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"utils", "show"}}), engine.debug_calls);
    EXPECT_EQ(-2, h->common.Debug(nullptr, 2, words));
    engine.debug_status = 0;
}

// A forwarded command's failure is its status, logged after the command's own failure text; the
// image-type update names the camera and the type it was given.
TEST_F(IdsApiTest, aForwardedCommandThatFailsGivesTheInstancesStatusAndSaysWhat) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    // The scripted instance answers -4 to whatever it is asked, so the same status has to come out
    // of each command, and none of the adapter's own codes such as -2.
    engine.on_control = [](int32_t, void*) { return -4; };
    struct Case {
        uint32_t code;
        const char* line;
    } cases[] = {
        {0x2004, "UpdateAlgSence failed, status: -4"},
        {0x200c, "Failed to update the camera: 3  to imagetype: 2 , status: -4"},
        {0x40c9, "Failed to set animal breeding param, status: -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // One layout serves all three commands. The camera and the image type after the head are
        // what the 0x200c message prints; the other two commands only show their own text.
        struct {
            uint32_t size, type;
            int32_t camera, image_type;
            uint8_t rest[48];
        } cmd{64, c.code, 3, 2, {}};
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        EXPECT_EQ(-4, h->common.UpdateAlgorithmInfo(
                          &h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&cmd)));
        EXPECT_EQ(static_cast<int32_t>(c.code), engine.commands.back());
        EXPECT_TRUE(log.Contains(c.line)) << log.text();
    }
}

// The set-up's object-type list is read up to 207 entries: its first entry of type 0 gives the
// object limit; a longer list is refused with its line and the limit stays as it was, and so
// does it for a count without its list.
TEST_F(IdsApiTest, anObjectTypeListOfMoreThan207EntriesIsRefused) {
    // The limits in numbers: 207 entries are read even when the one that matters is the last,
    // index 206; 208 are refused. {5, 1} has a second type-0 entry at index 4 with 99, so 33 shows
    // that the search stops at the first.
    struct Case {
        int32_t entries;
        int32_t first_zero;  // index of the first type-0 entry; a later one holds 99
        bool list;
        int32_t max_obj;
    } cases[] = {{207, 206, true, 33}, {208, 207, true, 9}, {5, 1, true, 33}, {5, 1, false, 9},
                 {2, 0, true, 33},     {3, 3, true, 9}};  // the type-0 entry just past the count is
                                                          // not the list's
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " " << c.first_zero << " " << c.list);
        // A value that occurs in no list. Finding 9 afterwards means that the limit was left
        // alone, which neither 0 nor the 33 of the list could show.
        Module().maxObj = 9;
        ivs_handle_t* h = Open(Caps(2), false);
        ASSERT_NE(nullptr, h);
        // One element more than the count says. The row {3, 3} puts its type-0 entry into that
        // extra place, where an adapter that reads one too far would find it.
        std::vector<zvivs_vds_max_obj_t> limits(c.entries + 1, zvivs_vds_max_obj_t{64, 1, 5, {}});
        limits[c.first_zero] = zvivs_vds_max_obj_t{64, 0, 33, {}};
        if (c.first_zero + 1 < c.entries)
            limits[c.entries - 1] = zvivs_vds_max_obj_t{64, 0, 99, {}};
        zvivs_vds_init_cmd_t init{};
        init.byte_size = 128;
        init.type = 0x2000;
        init.max_obj = c.list ? limits.data() : nullptr;
        init.max_obj_nr = c.entries;
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        EXPECT_EQ(0, h->common.UpdateAlgorithmInfo(
                         &h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
        EXPECT_EQ(c.max_obj, Module().maxObj);
        // The instance's capability copy carries the limit right after it.
        ASSERT_FALSE(engine.creates.empty());
        // The limit reaches the engine together with the capabilities. The old value must arrive
        // there as well when the list was refused, since the set-up itself still succeeds.
        EXPECT_EQ(c.max_obj, engine.creates.back().max_obj);
        EXPECT_EQ(c.entries == 208, log.Contains("max_obj_num nums: 208  is over  208"))
            << log.text();
        EXPECT_EQ(0, DestroyHandle(h));
    }
}

// The set-up hands the instance the graph file, the pipeline its scene mask names, the handle's
// modes and batch, a copy of its capabilities and a model directory: the expand directory, else
// the command's own, else the directory above the graph's; and its callbacks with the handle's
// object.
TEST_F(IdsApiTest, theSetUpGivesTheInstanceItsGraphModesCapabilitiesAndModelDirectory) {
    // The length is compared first. For a text shorter than the tail the subtraction would wrap
    // round, and compare would be called with a position outside the text.
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The rows add one source of the model directory at a time, so each later one has to win over
    // those before: the directory above the graph's, the command's own, the expand directory. Only
    // the tail is compared, as the path starts with the temporary camera root.
    struct Case {
        const char* expand_dir;
        const char* pmodel;
        const char* model;      // the tail of the directory the instance is given
        const char* plat_root;  // asked for: the platform's configuration root, that directory
    } cases[] = {
        {"", nullptr, "/alg/ivsVlmCfg/", nullptr},
        {"", "./pm/", "/pm/", "./pm/"},
        {"./exp/", "./pm/", "/exp/", "./exp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Module().expandDir = c.expand_dir;
        // The set-up checks this document and fails without the key "expand". An empty list is the
        // smallest content that passes.
        Module().expandJson = nlohmann::json::parse(R"({"expand": []})");
        zvivs_caps_t caps = Caps(1, 4);
        // The batch is 3 while the camera count is 4, so the two cannot be mistaken for each
        // other. The instance's max_camera_count has to be the 3.
        caps.batch_size = 3;
        ivs_handle_t* h = Open(caps, false);
        ASSERT_NE(nullptr, h);
        engine.creates.clear();
        Module().set_plat_conf_root = c.plat_root ? 1 : 0;  // as the configuration would set it
        zvivs_vds_init_cmd_t init{};
        init.byte_size = 128;
        init.type = 0x2000;
        init.path_prefix = c.pmodel;
        zvpipe::test::LogCapture log;
        ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(
                         &h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
        EXPECT_FALSE(log.Contains("Initial Alg static parameter failed")) << log.text();
        EXPECT_EQ(c.plat_root != nullptr, log.Contains("Set plat conf root:"));
        if (c.plat_root) {
            EXPECT_TRUE(log.Contains("Set plat conf root: " + std::string(c.plat_root)));
        }
        ASSERT_EQ(1u, engine.creates.size());
        const FakeEngine::Created& got = engine.creates[0];
        EXPECT_EQ(nullptr, got.word0);
        EXPECT_EQ(kv::cameraPath(kGraph), got.file);
        EXPECT_EQ("integration_result_article", got.name);
        EXPECT_EQ(1, got.image_mode);
        EXPECT_EQ(1, got.schedule_mode);
        EXPECT_EQ(3, got.max_camera_count);
        // Both fields start at -1 in the record of the call, so the zeroes are values the adapter
        // passed and not ones that were never filled in.
        EXPECT_EQ(0, got.async_depth);
        EXPECT_EQ(0, got.parallel_create);
        EXPECT_EQ(nullptr, got.ext0);
        EXPECT_EQ(0, std::memcmp(&ObjOf(h)->caps, &got.caps, sizeof got.caps));
        ASSERT_TRUE(got.has_model);
        EXPECT_TRUE(endsWith(got.model, c.model)) << got.model;
        EXPECT_EQ(1, ObjOf(h)->pipelineCreated);

        // The adapter registers its own functions, with its object as the user pointer, and passes
        // on to the host from there. The host's callbacks are therefore not known to the engine
        // and can be changed without a new registration.
        EXPECT_EQ(64u, engine.result.size);
        EXPECT_EQ(&ZVIVS_IDS_ProcessDone, engine.result.callback);
        EXPECT_EQ(ObjOf(h), engine.result.user);
        EXPECT_EQ(0u, engine.release.word0);
        EXPECT_EQ(&ZVIVS_IDS_ReleaseImage, engine.release.release_frame);
        EXPECT_EQ(&ZVIVS_IDS_ReleaseInput, engine.release.release_input);
        EXPECT_EQ(ObjOf(h), engine.release.user);
        EXPECT_EQ(0, DestroyHandle(h));
    }
    // A graph file without a directory above its own gives the instance no model directory; an
    // object-type list of one entry is read.
    std::ifstream graph(kv::cameraPath(kGraph));
    // The graph is copied to a place with a single directory in its path. Nothing is named above
    // "cfg", so there is no directory that could be derived for the models.
    Write("cfg/graph", std::string(std::istreambuf_iterator<char>(graph), {}));
    Module().expandDir.clear();
    Module().expandJson = nullptr;
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    // The path is changed after the handle was created. The set-up looks the graph file up again
    // when its command arrives, so it uses this one.
    ASSERT_EQ(0, SetCfgFile("cfg/graph"));
    engine.creates.clear();
    zvivs_vds_max_obj_t limit[1] = {{64, 0, 33, {}}};
    zvivs_vds_init_cmd_t init{};
    init.byte_size = 128;
    init.type = 0x2000;
    init.max_obj = limit;
    init.max_obj_nr = 1;
    ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                               reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    ASSERT_EQ(1u, engine.creates.size());
    EXPECT_FALSE(engine.creates[0].has_model);
    EXPECT_EQ(33, Module().maxObj);
}

// A set-up that fails says so once more with its status. Before the instance is made nothing
// is kept; a registration that fails leaves the instance in place, so commands still reach it,
// and the next set-up takes that instance down before it makes its own.
TEST_F(IdsApiTest, aFailedSetUpSaysSoAndTheNextOneReplacesItsInstance) {
    // The steps are in the order in which the set-up takes them. The comparisons further down,
    // such as c.step > kCreate, rely on it, so a new step has to be added at its place in the
    // sequence.
    enum Step { kNoGraph, kBadExpand, kNoInstance, kCreate, kRelease, kResult, kExcept };
    struct Case {
        Step step;
        int32_t status;
        const char* line;
    } cases[] = {
        {kNoGraph, -2, "No setting pipeline cfg and env graph_proto!!!"},
        {kBadExpand, -2, "Json format is illegal, failed to parse it, status:-2"},
        {kNoInstance, -2, "Failed to create zvai handle, stauts:0"},  // success without one
        {kCreate, 7, "Failed to create zvai handle, stauts:7"},
        {kRelease, -9, "Failed to call RegReleaseFrameCallBack, status:-9"},
        {kResult, -10, "Failed to Register ResultCallBack, status:-10"},
        {kExcept, -11, "failed to register ExceptionCallBack, status:-11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ivs_handle_t* h = Open(Caps(2), false);
        ASSERT_NE(nullptr, h);
        // The registration takes a pointer to the pointer to the block, hence the extra variable.
        // It is made before the set-up, which then has to hand it to the instance as its last
        // registration.
        zvai_except_cb_t except{nullptr, nullptr, 100, 200};
        void* reg = &except;
        ASSERT_EQ(0, h->common.RegisterExceptionCb(&h->common, &reg));
        if (c.step == kNoGraph) {
            ASSERT_EQ(0, SetCfgFile(nullptr));  // the file creation found is not looked for
        }
        if (c.step == kBadExpand) Module().expandJson = nlohmann::json::parse(R"({"other": 1})");
        engine.create_status = c.step == kCreate ? c.status : 0;
        engine.create_none = c.step == kNoInstance;
        engine.release_reg_status = c.step == kRelease ? c.status : 0;
        engine.result_reg_status = c.step == kResult ? c.status : 0;
        engine.except_reg_status = c.step == kExcept ? c.status : 0;
        engine.creates.clear();
        engine.destroyed = 0;
        engine.commands.clear();
        zvpipe::test::LogCapture log;
        zvivs_vds_init_cmd_t init{};
        init.byte_size = 128;
        init.type = 0x2000;
        auto* cmd = reinterpret_cast<zvivs_vds_algorithm_t*>(&init);
        EXPECT_EQ(c.status, h->common.UpdateAlgorithmInfo(&h->common, cmd));
        EXPECT_TRUE(log.Contains(c.line)) << log.text();
        EXPECT_TRUE(log.Contains("Initial Alg static parameter failed, status:" +
                                 std::to_string(c.status)));
        EXPECT_TRUE(log.Contains("vds_adapter:RunCommand:"));
        EXPECT_EQ(std::string::npos, log.text().find(":0] ")) << "a line without its line number";
        EXPECT_EQ(0, ObjOf(h)->pipelineCreated);
        // An attempt to create was made from kNoInstance on; the first two steps fail before it.
        // An instance is left only by the registrations that come after a successful create.
        EXPECT_EQ(c.step >= kNoInstance ? 1u : 0u, engine.creates.size());
        const bool kept = c.step > kCreate;
        EXPECT_EQ(kept, InstanceOf(h) != nullptr);
        zvivs_vds_algorithm_t size_filter{64, 0x2001};
        // Whether an instance stayed decides what a command gets: 0 and a forwarded command, or -2
        // with nothing sent. The set-up counts as failed in both cases, as pipelineCreated says.
        EXPECT_EQ(kept ? 0 : -2, h->common.UpdateAlgorithmInfo(&h->common, &size_filter));
        EXPECT_EQ(kept, !engine.commands.empty());

        // The causes of the failure are taken away before the same handle tries again. What
        // remains is the state the first attempt left behind, and the second has to cope with it.
        engine.create_status = engine.release_reg_status = 0;
        engine.create_none = false;
        engine.result_reg_status = engine.except_reg_status = 0;
        // Without a file of SetCfgFile's the set-up takes the environment's.
        if (c.step == kNoGraph)
            setenv("graph_proto", kGraph, 1);
        else
            ASSERT_EQ(0, SetCfgFile(kGraph));
        Module().expandJson = nullptr;
        ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common, cmd));
        unsetenv("graph_proto");
        ASSERT_FALSE(engine.creates.empty());
        EXPECT_EQ(kv::cameraPath(kGraph), engine.creates.back().file);
        // One instance was destroyed if the first attempt left one, and none otherwise. Without
        // that the old instance would be lost when the new one takes its place.
        EXPECT_EQ(kept ? 1 : 0, engine.destroyed);
        EXPECT_EQ(1, ObjOf(h)->pipelineCreated);
        // The exception callback reaches the instance as the handle's own copy.
        EXPECT_EQ(&ObjOf(h)->pExceptCb, engine.except_slot);
        ASSERT_NE(nullptr, ObjOf(h)->pExceptCb);
        // The value comes from the block the test registered on its own stack. The handle has its
        // own copy, so the caller's block need not outlive the registration.
        EXPECT_EQ(200, ObjOf(h)->pExceptCb->timeout_ms);
        EXPECT_EQ(0, DestroyHandle(h));
    }
    // A retry that cannot make its instance leaves none behind, not the one it took down.
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    zvivs_vds_init_cmd_t init{};
    init.byte_size = 128;
    init.type = 0x2000;
    auto* cmd = reinterpret_cast<zvivs_vds_algorithm_t*>(&init);
    // The first attempt leaves an instance behind, and the second fails at the creation itself.
    // The old instance is already gone by then, so the handle must hold null and not the address
    // of what was destroyed; the refused command at the end confirms it.
    engine.result_reg_status = -10;
    EXPECT_EQ(-10, h->common.UpdateAlgorithmInfo(&h->common, cmd));
    ASSERT_NE(nullptr, InstanceOf(h));
    engine.result_reg_status = 0;
    engine.create_status = 7;
    EXPECT_EQ(7, h->common.UpdateAlgorithmInfo(&h->common, cmd));
    engine.create_status = 0;
    EXPECT_EQ(nullptr, InstanceOf(h));
    zvivs_vds_algorithm_t size_filter{64, 0x2001};
    EXPECT_EQ(-2, h->common.UpdateAlgorithmInfo(&h->common, &size_filter));
}

// A host log writer given before the set-up serves the instance and the algorithm base library's
// lines as well, until its handle goes.
TEST_F(IdsApiTest, hostLogWriterServesTheAlgorithmBaseLibraryUntilItsHandleGoes) {
    std::string written;
    // The writer gets the format and an argument list, not a finished line, and has to do the
    // formatting itself. A line longer than 255 characters is cut by vsnprintf, which is enough
    // for the short texts looked for here.
    auto write = +[](void* user, int, const char* format, va_list args) -> int {
        char line[256];
        std::vsnprintf(line, sizeof line, format, args);
        *static_cast<std::string*>(user) += line;
        return 0;
    };
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    zvivs_cb_info_t cb{reinterpret_cast<void*>(write), &written};
    ASSERT_EQ(0, h->common.RegLogWrite(&h->common, &cb));
    zvpipe::test::LogCapture log;
    zvpipe::SetModuleLogLevel("IDS", 15);
    zvivs_vds_init_cmd_t init{};
    init.byte_size = 128;
    init.type = 0x2000;
    ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                               reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    EXPECT_EQ(&written, engine.log_writer.user);
    EXPECT_TRUE(log.Contains("register LogWriterCallBack success."));
    EXPECT_TRUE(log.Contains("register algBaseLog success."));
    // This library writes through a hook of its own. That its line ends up in the host's string
    // shows that the set-up connected the hook to the same writer.
    alg_log_print("AlgBaseFunc", "Info", "base.c", 1, "f", "base line %d\n", 7);
    EXPECT_NE(std::string::npos, written.find("base line 7")) << written;
    ASSERT_EQ(0, DestroyHandle(h));
    written.clear();
    // With the handle gone the library falls back to standard output, which is captured for this
    // one line. The host's string must stay empty, since its writer may no longer exist by the
    // time a late line is written.
    testing::internal::CaptureStdout();
    alg_log_print("AlgBaseFunc", "Info", "base.c", 2, "f", "after %d\n", 8);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("after 8"));
    EXPECT_EQ("", written);
    // A writer without its context is kept but not handed to the instance.
    engine.log_writer = {};
    ivs_handle_t* bare = Open(Caps(2), false);
    ASSERT_NE(nullptr, bare);
    zvivs_cb_info_t noContext{reinterpret_cast<void*>(write), nullptr};
    ASSERT_EQ(0, bare->common.RegLogWrite(&bare->common, &noContext));
    ASSERT_EQ(0, bare->common.UpdateAlgorithmInfo(&bare->common,
                                                  reinterpret_cast<zvivs_vds_algorithm_t*>(&init)));
    EXPECT_EQ(nullptr, engine.log_writer.write);
}

TEST_F(IdsApiTest, extractFrameParametersGoOncePerCameraAndAgainAfterItWasDisabled) {
    // The set-up reads the business operator's configuration into the handle.
    Write("./alg/ivsVlmCfg/model/ids_cfg.json",
          R"({"scene_mask": 16, "schedule_mode": 3, "source_mode": 3, "loglevel": 3,
              "extract_policy": 0, "extract_frame": [{"op_types": ["od", "tba"], "in_cnt": 5,
              "out_cnt": 1, "camera_ids": [-1]}]})");
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    // The list is read from the handle's object by reference, so it is valid as long as the handle
    // is open.
    const std::vector<zvai::ExtractCfg>& read = ObjOf(h)->idsConf.extract_frame;
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ((std::vector<std::string>{"od", "tba"}), read[0].op_types);
    EXPECT_EQ(5, read[0].in_cnt);
    EXPECT_EQ(std::set<int32_t>{-1}, read[0].camera_ids);
    // Counts the parameter commands since the start of the test. The numbers expected below are
    // therefore running totals: 2 after the first picture, still 2 after the second, 4 after the
    // reset.
    auto sent = [&] {
        return std::count(engine.commands.begin(), engine.commands.end(),
                          zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM);
    };
    std::vector<zvivs_pic_v2_t> pics = Pictures(1, 1);
    zvivs_pic_v2_t* batch[1] = {&pics[0]};
    ASSERT_EQ(0, h->ProcessImageMulti(h, 1, batch, nullptr));
    // The entry names two operator types and camera -1, which here covers camera 0. One command
    // goes out per type, so the first picture brings two.
    EXPECT_EQ(2, sent());  // both operator types, on the camera's first picture
    ASSERT_EQ(0, h->ProcessImageMulti(h, 1, batch, nullptr));
    EXPECT_EQ(2, sent());
    // The record of command 0x2006 has the camera at byte 12 and the flag at 16. A flag of 1 drops
    // the camera's parameters in the instance, and the adapter must then forget that it has sent
    // them, so that the next picture brings them again.
    struct {
        uint32_t size, type;
        uint32_t pad;
        int32_t camera, disable;
        uint8_t rest[44];
    } off{64, 0x2006, 0, 0, 1, {}};
    ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                               reinterpret_cast<zvivs_vds_algorithm_t*>(&off)));
    EXPECT_EQ(0x8014, engine.commands.back());
    ASSERT_EQ(0, h->ProcessImageMulti(h, 1, batch, nullptr));
    EXPECT_EQ(4, sent());
    // Any other flag forwards nothing and keeps the camera's parameters as sent.
    const size_t before = engine.commands.size();
    for (int32_t flag : {0, 2}) {
        off.disable = flag;
        ASSERT_EQ(0, h->common.UpdateAlgorithmInfo(&h->common,
                                                   reinterpret_cast<zvivs_vds_algorithm_t*>(&off)));
    }
    EXPECT_EQ(before, engine.commands.size());
    ASSERT_EQ(0, h->ProcessImageMulti(h, 1, batch, nullptr));
    EXPECT_EQ(4, sent());
    int32_t n = 0;
    zvivs_vds_result_t** res = nullptr;
    ASSERT_EQ(0, h->GetResults(h, &n, &res));
    // Four batches of one picture were sent in the course of the test and none of their results
    // was fetched. All four are waiting now and are given back before the handle goes.
    EXPECT_EQ(4, n);
    EXPECT_EQ(0, h->ReleaseResults(h, n, res));
}

// An entry naming its cameras serves those only, with its own counts, enabled; a policy other
// than 0 sends nothing.
TEST_F(IdsApiTest, extractFrameEntriesServeTheirOwnCamerasUnderPolicyZeroOnly) {
    // Keeps copies of the values, the type name as a string of its own, because the record and its
    // pointers are only known to be valid during the control call.
    struct Sent {
        std::string op;
        int32_t camera, enable, in, out;
        uint32_t size;
    };
    for (int32_t policy : {0, 1}) {
        SCOPED_TRACE(policy);
        Write("./alg/ivsVlmCfg/model/ids_cfg.json",
              R"({"scene_mask": 16, "extract_policy": )" + std::to_string(policy) +
                  R"(, "extract_frame": [{"op_types": ["od"], "in_cnt": 5, "out_cnt": 2,
                  "camera_ids": [3]}]})");
        std::vector<Sent> sent;
        engine.on_control = [&](int32_t cmd, void* param) {
            if (cmd == zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM) {
                const auto* r = static_cast<const zvai::zvai_ctrl_extract_frame_tag*>(param);
                sent.push_back({r->op_type ? r->op_type : "", r->camera_id, r->enable, r->in_cnt,
                                r->out_cnt, r->size});
            }
            return 0;
        };
        ivs_handle_t* h = Open(Caps(2));
        ASSERT_NE(nullptr, h);
        std::vector<zvivs_pic_v2_t> pics = Pictures(4, 1);  // cameras 0..3
        zvivs_pic_v2_t* batch[4] = {&pics[0], &pics[1], &pics[2], &pics[3]};
        ASSERT_EQ(0, h->ProcessImageMulti(h, 4, batch, nullptr));
        // The function refers to the list of this round, which ends with the loop body. It is
        // taken out before the handle is destroyed, when further commands could arrive.
        engine.on_control = nullptr;
        if (policy != 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            // Four pictures from cameras 0 to 3 went in and one command came out, for the one
            // camera the entry names.
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ("od", sent[0].op);
            EXPECT_EQ(3, sent[0].camera);
            EXPECT_EQ(1, sent[0].enable);
            EXPECT_EQ(5, sent[0].in);
            EXPECT_EQ(2, sent[0].out);
            EXPECT_EQ(64u, sent[0].size);
        }
        EXPECT_EQ(0, DestroyHandle(h));
    }
}

TEST_F(IdsApiTest, calibrationTestCarriesTheLineAndTheValueAndWritesTheResultBack) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    // The host's layout of the command: line pointer at 8, test type at 16, result at 20, value at
    // 24. The instance gets a different record, with the result at 16 and the value at 20, so the
    // adapter has to move the fields one by one.
    struct Test {
        uint32_t size, type;
        const void* line;
        uint32_t test_type;
        int32_t result, value;
        uint8_t rest[36];
    };
    static_assert(sizeof(Test) == 64, "the command's layout");
    uint8_t seen[128] = {};
    int32_t answer = 0;
    engine.on_control = [&](int32_t cmd, void* param) -> int32_t {
        if (cmd != 0x2005) return 0;
        std::memcpy(seen, param, sizeof seen);
        // The answer depends on the test type the instance was given, 40 for type 0 and 41 for
        // type 1. A constant would not show whether the type was carried over.
        const int32_t verdict = 40 + static_cast<int32_t>(seen[4]);
        std::memcpy(static_cast<uint8_t*>(param) + 16, &verdict, 4);
        return answer;
    };
    const int line = 0;
    struct Case {
        uint32_t test_type;
        int32_t engine_status, status, result;
    } cases[] = {
        {0, 0, 0, 40},  // the instance's result comes back at offset 20
        {1, 0, 0, 41},
        {1, -7, -7, -1},  // a failed test leaves the command's result alone
        {2, 0, -2, -1},   // refused before the instance sees it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.test_type << " " << c.engine_status);
        // The result starts at -1, which the instance does not give here. It must still be there
        // after a failed or refused test.
        Test t{64, 0x2005, &line, c.test_type, -1, 1234, {}};
        std::memset(seen, 0, sizeof seen);
        answer = c.engine_status;
        EXPECT_EQ(c.status, h->common.UpdateAlgorithmInfo(
                                &h->common, reinterpret_cast<zvivs_vds_algorithm_t*>(&t)));
        EXPECT_EQ(c.result, t.result);
        if (c.status == -2) {
            // The buffer was cleared before the call, and a record that arrives begins with its
            // size of 128. A zero means that the instance was not asked.
            EXPECT_EQ(0u, seen[0]);
            continue;
        }
        uint32_t size = 0, type = 0;
        const void* given = nullptr;
        int32_t value = 0;
        std::memcpy(&size, seen, 4);
        std::memcpy(&type, seen + 4, 4);
        std::memcpy(&given, seen + 8, 8);
        std::memcpy(&value, seen + 20, 4);
        EXPECT_EQ(128u, size);
        EXPECT_EQ(c.test_type, type);
        EXPECT_EQ(&line, given);
        EXPECT_EQ(1234, value);
        // The record is 128 bytes long and its fields end at byte 24. The remaining 104 have to be
        // zero, so nothing left over from the command or the stack goes along.
        EXPECT_EQ(std::vector<uint8_t>(104, 0), std::vector<uint8_t>(seen + 24, seen + 128));
    }
}

// The old calibration line goes to the instance alone (the pointer the command carries, not
// the command), and a command without one reaches nothing; a flush names its camera in the
// camera control record.
TEST_F(IdsApiTest, calibrationLineAndFlushForwardWhatTheirCommandsCarry) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    struct Command {
        uint32_t size, type;
        uint64_t word;  // the line's pointer (0x2003) or the camera id (0x200f)
        uint8_t rest[48];
    };
    static_assert(sizeof(Command) == 64, "the command's layout");
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> seen;
    engine.on_control = [&](int32_t cmd, void* param) -> int32_t {
        // For this command the parameter is the line pointer itself. Its eight bytes are stored
        // and not what it points to, so the test can compare addresses; the flush below is stored
        // by content, as there the parameter is a record.
        if (cmd == 0x2003) seen.emplace_back(cmd, std::vector<uint8_t>(8));
        if (cmd == 0x2003) std::memcpy(seen.back().second.data(), &param, 8);
        if (cmd == zvai::ZVAI_CTRL_SET_FLUSH) {
            const auto* bytes = static_cast<const uint8_t*>(param);
            seen.emplace_back(cmd, std::vector<uint8_t>(bytes, bytes + 64));
        }
        return 0;
    };
    auto run = [&](uint32_t type, uint64_t word) {
        Command c{64, type, word, {}};
        return h->common.UpdateAlgorithmInfo(&h->common,
                                             reinterpret_cast<zvivs_vds_algorithm_t*>(&c));
    };
    const int line = 0;
    zvpipe::test::LogCapture log;
    ASSERT_EQ(0, run(0x2003, reinterpret_cast<uintptr_t>(&line)));
    ASSERT_EQ(1u, seen.size());
    const void* given = nullptr;
    std::memcpy(&given, seen[0].second.data(), 8);
    EXPECT_EQ(&line, given);

    seen.clear();
    // The number of commands is noted before the call, because an empty list of seen records could
    // also mean that a null line had been passed on and overlooked.
    const size_t before = engine.commands.size();
    EXPECT_EQ(-2, run(0x2003, 0));
    EXPECT_EQ(before, engine.commands.size()) << "a command without its line reached the instance";

    ASSERT_EQ(0, run(0x200f, 5));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(zvai::ZVAI_CTRL_SET_FLUSH, seen[0].first);
    // The camera control record: zero but for the camera at byte 12.
    std::vector<uint8_t> expected(64, 0);
    const int32_t camera = 5;
    std::memcpy(expected.data() + 12, &camera, 4);
    EXPECT_EQ(expected, seen[0].second);
    EXPECT_FALSE(log.Contains("Failed to")) << log.text();  // both went through
}

TEST_F(IdsApiTest, preDebugCommandsFromTheConfigurationRunAfterTheSetUpWordByWord) {
    const std::string longWord(1023, 'w');
    // The text is cut into commands at ';' and into words at blanks, and empty pieces are skipped,
    // so "ids  loglevel;;help" gives two commands. The last row is 1023 + 3 characters long: the
    // cut falls right behind the long word, and "x;y" is lost with it, not run as a command.
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> calls;
    } cases[] = {
        {"NULL", {}},
        {"", {}},
        {"ids  loglevel;;help", {{"ids", "loglevel"}, {"help"}}},
        {"a b c d e f g h i j", {{"a", "b", "c", "d", "e", "f", "g", "h"}}},  // at most 8 words
        {";  ;x", {{"x"}}},
        {longWord + "x;y", {{longWord}}},  // the first 1023 characters only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 32));
        // The file is produced by the JSON library, so the text of a row is quoted properly
        // whatever characters it contains.
        nlohmann::json cfg = {{"scene_mask", 16}, {"pre_debug_cmd", c.text}};
        Write("./alg/ivsVlmCfg/model/ids_cfg.json", cfg.dump());
        ASSERT_EQ(0, SetCfgFile(kGraph));
        zvivs_caps_t caps = Caps(2);
        // Reading the capabilities is what takes the commands from the file into the module. The
        // same record is then used to open the handle, whose set-up runs them.
        ASSERT_EQ(0, GetCap(&caps));
        engine.debug_calls.clear();
        engine.debug_status = -5;  // a failing command does not fail the set-up
        zvpipe::test::LogCapture log;
        ivs_handle_t* h = Open(caps);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(c.calls, engine.debug_calls);
        EXPECT_EQ(!c.calls.empty(), log.Contains("Failed to set pre debug cmd!")) << log.text();
        EXPECT_EQ(0, DestroyHandle(h));
    }
}

TEST_F(IdsApiTest, theLastUnInitDestroysOpenHandlesAndTheConsoleThenHasNone) {
    zvpipe::test::LogCapture log;
    zvpipe::SetModuleLogLevel("IDS", 15);
    // Two users are registered, so the first UnInit only counts down and leaves the handle open.
    // The second one finds no user left and destroys it.
    ASSERT_EQ(0, Init());
    ASSERT_EQ(0, Init());
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    int calls = 0;
    zvivs_cb_info_t cb{reinterpret_cast<void*>(+[](void* u) -> int32_t {
                           ++*static_cast<int*>(u);
                           return -1;
                       }),
                       &calls};
    // The same callback is registered twice and runs twice: registrations are added up, they do
    // not replace each other. It answers -1, which must not keep the second call or the teardown
    // from happening.
    ASSERT_EQ(0, ZVIVS_IDS_RegDestroyHandleCallBack(h, &cb));
    ASSERT_EQ(0, ZVIVS_IDS_RegDestroyHandleCallBack(h, &cb));
    // The console takes changeable character arrays, so the words are arrays and not string
    // literals.
    char a0[] = "ids", a1[] = "print", a2[] = "caps";
    char* argv[3] = {a0, a1, a2};
    EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(3, argv));
    EXPECT_TRUE(log.Contains("|batch |cameras |"));
    EXPECT_EQ(0, UnInit());
    EXPECT_EQ(1u, Module().handles.size());  // one user left
    EXPECT_EQ(0, UnInit());
    EXPECT_TRUE(Module().handles.empty());
    EXPECT_EQ(1, engine.destroyed);
    EXPECT_EQ(2, calls);  // both ran, though each failed
    EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(3, argv));
    EXPECT_TRUE(
        log.Contains("rIdsModule.debugInfo.pIdsObj is nullptr, can't print debug info here!"));
    {
        // the frame table is refused alike while no handle is left
        const std::string kNone =
            "rIdsModule.debugInfo.pIdsObj is nullptr, can't print debug info here!";
        // Counts how often a piece of text occurs in the log so far. The log goes on collecting
        // through the whole test, so one more occurrence is the proof here, and merely containing
        // the line is not.
        auto count = [&log](const std::string& piece) {
            const std::string text = log.text();
            int n = 0;
            for (size_t at = text.find(piece); at != std::string::npos;
                 at = text.find(piece, at + 1))
                ++n;
            return n;
        };
        const int refusals = count(kNone), headers = count("|camId |");
        char f2[] = "frames";
        char* framesArgv[3] = {a0, a1, f2};
        EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(3, framesArgv));
        EXPECT_EQ(refusals + 1, count(kNone)) << log.text();
        EXPECT_EQ(headers, count("|camId |")) << log.text();
    }
    char* bad[1] = {a0};
    EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(1, bad));
    EXPECT_TRUE(log.Contains("The Cmd is illegal, please refer the help information!"));
    // A handle never set up is freed as well, its memory with it, and the console forgets it.
    ASSERT_EQ(0, Init());
    // Another scene mask gives this handle's memory the name vds_adapter_32, which no earlier
    // handle of the test has used. The number of memory records with this name thus speaks for
    // this handle alone.
    zvivs_caps_t caps = Caps(2);
    caps.scene_mask = 32;
    ivs_handle_t* bare = Open(caps, false);
    ASSERT_NE(nullptr, bare);
    ASSERT_EQ(ObjOf(bare), Module().debugInfo.pIdsObj);
    auto tracked = [] {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        int found = 0;
        for (uint32_t i = 0; i < n; ++i)
            found += v[i].name && std::string(v[i].name) == "vds_adapter_32";
        return found;
    };
    EXPECT_EQ(1, tracked());
    // DestroyHandle would refuse this handle, since it has no instance. The last UnInit still has
    // to free it, otherwise its tracked memory would stay behind.
    EXPECT_EQ(0, UnInit());
    EXPECT_TRUE(Module().handles.empty());
    EXPECT_EQ(nullptr, Module().debugInfo.pIdsObj);
    EXPECT_EQ(0, tracked());
}

// The enable switch flushes every camera only when it turns processing off; rules reach the
// instance as an array and a count; the slots the plug-in does not offer take their arguments
// and store nothing; the destroy-handle callbacks all run, in their order, whatever they answer.
TEST_F(IdsApiTest, controlSlotsCallbacksAndTeardownKeepTheirContract) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    zvai::zvai_ctrl_flush_tag flush{};
    // The 7 and the 0xee below are marks: the adapter has to write a mode of 0 and a rule count of
    // 0 itself. Zeroes from the start would hide a field that was never written.
    flush.mode = 7;
    uint8_t ruleRecord[128];
    std::memset(ruleRecord, 0xee, sizeof ruleRecord);
    engine.on_control = [&](int32_t cmd, void* arg) {
        if (cmd == zvai::ZVAI_CTRL_SET_FLUSH) std::memcpy(&flush, arg, sizeof flush);
        if (cmd == 0x8009) std::memcpy(ruleRecord, arg, sizeof ruleRecord);
        return 0;
    };
    zvivs_common_interface_t* itf = &h->common;
    // Each row goes on from the state the previous one left. Switching off flushes once and a
    // second 0 does not flush again, as the handle is already off. 2 is a state of its own, and 3
    // is answered with 0 but stores nothing, so the 2 stays.
    struct Switch {
        int32_t to;
        int32_t stored;
        bool flushes;
    } switches[] = {{1, 1, false}, {0, 0, true}, {0, 0, false}, {2, 2, false}, {3, 2, false}};
    for (const Switch& sw : switches) {
        SCOPED_TRACE(sw.to);
        const size_t before = engine.commands.size();
        EXPECT_EQ(0, itf->SetEnable(itf, sw.to));
        EXPECT_EQ(sw.stored, ObjOf(h)->enable);
        EXPECT_EQ(sw.flushes ? before + 1 : before, engine.commands.size());
    }
    EXPECT_EQ(0, flush.mode);
    // The camera id of -1 goes with a flush for the whole handle; the 0x200f command, in contrast,
    // names one camera.
    EXPECT_EQ(-1, flush.camera_id);
    EXPECT_EQ(0u, flush.size);
    {
        // A flush the engine refuses is the switch's answer; the handle is off all the same.
        engine.on_control = [](int32_t cmd, void*) {
            return cmd == zvai::ZVAI_CTRL_SET_FLUSH ? 1 : 0;
        };
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        EXPECT_EQ(1, itf->SetEnable(itf, 0));
        EXPECT_EQ(0, ObjOf(h)->enable);
        EXPECT_TRUE(log.Contains("Failed to flush data, status:")) << log.text();
        // The refusing function is replaced by one that still records rules but no longer copies a
        // flush. The checks on the flush record are done by now.
        engine.on_control = [&](int32_t cmd, void* arg) {
            if (cmd == 0x8009) std::memcpy(ruleRecord, arg, sizeof ruleRecord);
            return 0;
        };
        // Switched on again, because a second 0 would not be a change and what follows should run
        // on a handle that is on.
        EXPECT_EQ(0, itf->SetEnable(itf, 2));
    }
    zvivs_cb_info_t writer{nullptr, nullptr};
    EXPECT_EQ(-2, itf->RegLogWrite(itf, nullptr));
    EXPECT_EQ(-2, itf->RegLogWrite(nullptr, &writer));
    EXPECT_EQ(-2, itf->RegisterExceptionCb(itf, nullptr));
    // A second exception registration rewrites the block of the first, the one the instance
    // was given.
    zvai_except_cb_t first{nullptr, nullptr, 1, 2}, second{nullptr, nullptr, 3, 4};
    void* reg = &first;
    ASSERT_EQ(0, itf->RegisterExceptionCb(itf, &reg));
    zvai_except_cb_t* const block = ObjOf(h)->pExceptCb;
    ASSERT_NE(nullptr, block);
    reg = &second;
    ASSERT_EQ(0, itf->RegisterExceptionCb(itf, &reg));
    EXPECT_EQ(block, ObjOf(h)->pExceptCb);
    EXPECT_EQ(4, block->timeout_ms);

    std::vector<zvivs_rule_cfg_t> rules(2);
    std::memset(rules.data(), 0, rules.size() * sizeof rules[0]);
    // Rules can be removed by sending a count of 0. The record still reaches the instance, with
    // its count set to 0, and is not treated as a call without work.
    EXPECT_EQ(0, itf->UpdateRuleInfo(itf, 0, rules.data()));
    int32_t count = -1;
    std::memcpy(&count, ruleRecord + 16, sizeof count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, itf->UpdateRuleInfo(itf, 2, rules.data()));
    void* array = nullptr;
    std::memcpy(&array, ruleRecord + 8, sizeof array);
    std::memcpy(&count, ruleRecord + 16, sizeof count);
    // The instance gets the address of the host's array, not of a copy. The array therefore has to
    // be valid for as long as the control call runs.
    EXPECT_EQ(static_cast<void*>(rules.data()), array);
    EXPECT_EQ(2, count);
    EXPECT_EQ(0u, ruleRecord[0]);
    const size_t sent = engine.commands.size();
    EXPECT_EQ(-2, itf->UpdateRuleInfo(itf, 2, nullptr));  // a count without its rules
    EXPECT_EQ(-2, itf->UpdateRuleInfo(itf, -1, rules.data()));
    EXPECT_EQ(sent, engine.commands.size());
    // The instance's refusal of the rules is the slot's answer.
    auto keep = engine.on_control;
    engine.on_control = [](int32_t cmd, void*) { return cmd == 0x8009 ? 9 : 0; };
    EXPECT_EQ(9, itf->UpdateRuleInfo(itf, 2, rules.data()));
    engine.on_control = keep;

    int video = 0;
    // A function of a different type can stand here because the slots only accept the
    // registration. It must not be called through this record.
    zvivs_cb_info_t any{reinterpret_cast<void*>(+[] {}), nullptr};
    EXPECT_EQ(0, itf->UpdateVideoInfo(itf, &video));
    EXPECT_EQ(-2, itf->UpdateVideoInfo(itf, nullptr));
    EXPECT_EQ(0, itf->UpdateSceneInfo(itf, &video));
    EXPECT_EQ(-2, itf->UpdateSceneInfo(nullptr, &video));
    EXPECT_EQ(0, h->RegInputSignalCallback(h, &any));
    EXPECT_EQ(-2, h->RegInputSignalCallback(h, nullptr));
    EXPECT_EQ(0, h->RegResultMemCallBack(h, &any));
    EXPECT_EQ(-2, h->RegResultMemCallBack(nullptr, &any));
    EXPECT_EQ(0, h->RegInputSPCallBack(h, &any));
    EXPECT_EQ(-2, h->RegInputSPCallBack(h, nullptr));

    std::vector<int> order;
    // Notes the order in which the callbacks run. The second one answers with an error, so a
    // teardown that stops at the first failure would leave out the third.
    struct Callback {
        std::vector<int>* order;
        int id;
        int32_t answer;
    } callbacks[] = {{&order, 1, 0}, {&order, 2, -1}, {&order, 3, 0}};
    auto call = +[](void* user) -> int32_t {
        auto* cb = static_cast<Callback*>(user);
        cb->order->push_back(cb->id);
        return cb->answer;
    };
    zvivs_cb_info_t none{nullptr, nullptr};
    for (Callback& cb : callbacks) {
        zvivs_cb_info_t info{reinterpret_cast<void*>(call), &cb};
        ASSERT_EQ(0, ZVIVS_IDS_RegDestroyHandleCallBack(h, &info));
        // No function: no call, and the later ones still run.
        if (cb.id == 1) {
            // An entry without a function is registered between the first and the second. The
            // teardown has to step over it, as calling it would jump to null.
            ASSERT_EQ(0, ZVIVS_IDS_RegDestroyHandleCallBack(h, &none));
        }
    }
    EXPECT_EQ(0, itf->Destroy(itf));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
    EXPECT_EQ(1, engine.destroyed);
    EXPECT_TRUE(Module().handles.empty());
    // The console command went with the handle: there is none left to remove.
    EXPECT_NE(0, ZVIVS_SDK_DebugCmdUnReg("ids"));
}

// Switching off waits for a submission that holds the handle (here: the test, holding the lock a
// submission holds) and only then flushes: no flush reaches the engine while a picture is on its
// way in.
TEST_F(IdsApiTest, switchingOffWaitsForTheSubmissionInProgress) {
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    // The flag is set in the thread that switches off and read in this one while both are running,
    // so it has to be atomic. The plain variable for the answer is read only after join.
    std::atomic<bool> flushed{false};
    engine.on_control = [&flushed](int32_t cmd, void*) {
        if (cmd == zvai::ZVAI_CTRL_SET_FLUSH) flushed = true;
        return 0;
    };
    int32_t answer = -1;
    // The lock is taken before the thread is started. The other way round the switch could be
    // through before the submission it should wait for has begun.
    std::unique_lock<std::mutex> submission(ObjOf(h)->mutex);
    std::thread off([h, &answer] { answer = h->common.SetEnable(&h->common, 0); });
    // Nothing may happen while the submission lasts; a bounded look is enough to see a flush that
    // did not wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!flushed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_FALSE(flushed);
    // The handle still counts as on while the lock is held. The state changes together with the
    // flush, once the submission has let go.
    EXPECT_EQ(1, ObjOf(h)->enable);
    submission.unlock();
    off.join();
    EXPECT_EQ(0, answer);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(0, ObjOf(h)->enable);
}

// Before the set-up there is no instance: the switch, the rules and the teardown are refused
// and the handle stays whole.
TEST_F(IdsApiTest, aHandleWithoutInstanceRefusesControlAndTeardown) {
    ivs_handle_t* h = Open(Caps(2), false);
    ASSERT_NE(nullptr, h);
    zvivs_common_interface_t* itf = &h->common;
    zvivs_rule_cfg_t rule{};
    EXPECT_EQ(-2, itf->SetEnable(itf, 0));
    // A new handle starts switched on, and the refused call must not have changed that, or a later
    // set-up would give a handle that takes no pictures.
    EXPECT_EQ(1, ObjOf(h)->enable);
    EXPECT_EQ(-2, itf->UpdateRuleInfo(itf, 1, &rule));
    EXPECT_EQ(-2, itf->Destroy(itf));
    EXPECT_EQ(1u, Module().handles.count(h));
    EXPECT_TRUE(engine.commands.empty());
}

// The console's lines: a short or unknown line is the error and the help; extra words are
// ignored; the frame table of a handle that was never given a picture has no row.
TEST_F(IdsApiTest, theDebugSlotRefusesWhatItCannotPassOnAndTheLogWriteCommand) {
    ivs_handle_t* bare = Open(Caps(2), false);
    ASSERT_NE(nullptr, bare);
    ivs_handle_t* h = Open(Caps(2));
    ASSERT_NE(nullptr, h);
    char lw[] = "logfile_write", a[] = "a", b[] = "b", utils[] = "utils";
    // The same array serves two rows with different counts. With 1 only the command word is seen
    // and the length check answers; with 3 the words are put together into a line and the missing
    // support is reported.
    char* log_write[] = {lw, a, b, nullptr};
    char* engine_words[] = {utils, a};
    char* null_first[] = {nullptr, a};
    struct Case {
        const char* what;
        ivs_handle_t* handle;
        int32_t argc;
        char** argv;
        std::vector<std::string> lines;
    } cases[] = {
        {"no instance",
         bare,
         2,
         engine_words,
         {"aiHndl is nullptr, you must using aiHndl after calling "
          "ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT successful!"}},
        {"no words", h, 2, nullptr, {"argv is nullptr!!!"}},
        {"a count of 0", h, 0, engine_words, {"argc must larger than 0!"}},
        {"a count below 0", h, -1, engine_words, {"argc must larger than 0!"}},
        {"log write alone",
         h,
         1,
         log_write,
         {"Enter ZVIVS_IDS_ParseLogfileWrite",
          "The logfile_write's cmd greater than or equal to 2!"}},
        {"log write with words",
         h,
         3,
         log_write,
         {"Debug cmd:logfile_write a b \n",
          "Unsupported utils log write, please recompile the lib with -utils_log=yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        engine.debug_calls.clear();
        EXPECT_EQ(-2, c.handle->common.Debug(&c.handle->common, c.argc, c.argv));
        EXPECT_TRUE(engine.debug_calls.empty());
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << log.text();
    }
    // A first word that is missing is not the log-write command: the engine answers it.
    engine.debug_calls.clear();
    engine.debug_status = 3;
    // A null word reaches the engine as an empty one, and the engine's 3 comes back. The adapter
    // must look at the first word for its own command without following a null pointer.
    EXPECT_EQ(3, h->common.Debug(&h->common, 2, null_first));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"", "a"}}), engine.debug_calls);
    engine.debug_status = 0;
}

TEST_F(IdsApiTest, consoleLinesAreReadWordByWord) {
    zvivs_caps_t caps = Caps(2);
    // The values are set apart on purpose: 30 alerts, 7 rules and an object limit of 55 occur in
    // no other column, so a wrong order in the printed row would be seen.
    caps.support_rel_coordinate = 1;
    caps.max_alert_nr = 30;
    caps.max_rule_nr = 7;
    ivs_handle_t* h = Open(caps);
    ASSERT_NE(nullptr, h);
    Module().maxObj = 55;
    const std::string kIllegal = "The Cmd is illegal, please refer the help information!";
    const std::string kHelp = "|    2.3: loglevel PIPE 15 --> change zvpipe loglevel to 15";
    // Words in the order typed, whether the line is illegal, and a text to find. The console
    // answers 0 for illegal lines too, so the log is the only way to tell. An additional word, as
    // "now" after "caps", does no harm, but "frame" and "capsule" show that a shortened or
    // lengthened word is not accepted.
    const struct {
        std::vector<std::string> words;
        bool illegal;
        const char* shows;
    } lines[] = {
        {{"ids"}, true, nullptr},
        {{"idx", "help"}, true, nullptr},  // another command's line
        {{"ids", "print"}, true, nullptr},
        {{"ids", "print", "jobs"}, true, nullptr},
        {{"ids", "print", "frame"}, true, nullptr},  // a word is matched whole
        {{"ids", "print", "capsule"}, true, nullptr},
        {{"ids", "loglevel", "PIPE"}, true, nullptr},
        {{"ids", "help"}, false, "|  0: help     --> show help info"},
        {{"ids", "print", "caps", "now"},
         false,
         "|4     |4       |1              |2             |1           |30       |7       |55     "
         "|"},
        {{"ids", "print", "frames"}, false, "|camId |frameWidth |"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.words.size() > 1 ? line.words[1] : line.words[0]);
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        // The words are copied because argv points at their characters and needs them changeable.
        // The copy has to stay in scope until the call is over.
        std::vector<std::string> words = line.words;
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(static_cast<int32_t>(argv.size()), argv.data()));
        EXPECT_EQ(line.illegal, log.Contains(kIllegal)) << log.text();
        if (line.illegal) {
            EXPECT_TRUE(log.Contains(kHelp)) << log.text();
        }
        if (line.shows) {
            EXPECT_TRUE(log.Contains(line.shows)) << log.text();
        }
        // No picture has been sent on this handle, so the table consists of its head alone and
        // camera 0 must not appear with a row of zeroes.
        if (line.words.size() == 3 && line.words[2] == "frames") {
            EXPECT_EQ(std::string::npos, log.text().find("|0     |")) << log.text();
        }
    }
    {
        // The help is its eleven lines in their order.
        const char* const help[] = {
            "| -----------------------------------------------------------------|",
            "| IDS debug command list:",
            "|  0: help     --> show help info",
            "|  1: print    --> show info by channel",
            "|    1.1: print frames --> show frame(in,get,release) info",
            "|    1.2: print caps   --> show caps info",
            "|  2: loglevel --> config loglevel as module",
            "|    2.1: loglevel IDS 15  --> change ids business loglevel to 15",
            "|    2.2: loglevel AI 15   --> change zvai loglevel to 15",
            "|    2.3: loglevel PIPE 15 --> change zvpipe loglevel to 15",
            "| -----------------------------------------------------------------|",
        };
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        std::string w[] = {"ids", "help"};
        char* argv[] = {w[0].data(), w[1].data()};
        EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(2, argv));
        const std::string text = log.text();
        // The search goes on behind the line found last. A line that is missing or stands too
        // early is then not found, so the order is checked along with the content, including the
        // rule that occurs both first and last.
        size_t at = 0;
        for (const char* line : help) {
            at = text.find(line, at);
            ASSERT_NE(std::string::npos, at) << line << "\n" << text;
            at += std::strlen(line);
        }
    }
    {
        // A camera's row: its counters in their order, each in its column.
        Module().frameInfos[3] = FrameStat{640, 360, 25, 9, 8, 7};
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        std::string f[] = {"ids", "print", "frames"};
        char* frames[] = {f[0].data(), f[1].data(), f[2].data()};
        EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(3, frames));
        EXPECT_TRUE(log.Contains(
            "|3     |640        |360         |25        |9           |8         |7              |"))
            << log.text();
    }
    std::string w[] = {"ids", "loglevel", "PIPE", "15"};
    char* argv[] = {w[0].data(), w[1].data(), w[2].data(), w[3].data()};
    zvpipe::test::LogCapture log(3);
    zvpipe::SetModuleLogLevel("IDS", 15);
    // Makes sure that level 3 is off for this module beforehand. Without it the check after the
    // command could pass although the command did nothing.
    ASSERT_TRUE(zvpipe::IsLogLevelOff("PIPE", 3));
    EXPECT_EQ(0, ZVIVS_IDS_LocalDebug(4, argv));
    EXPECT_FALSE(zvpipe::IsLogLevelOff("PIPE", 3));
    EXPECT_TRUE(log.Contains("Set module loglevel, module name: PIPE , loglevel: 15"))
        << log.text();
}

TEST_F(IdsApiTest, expandConfigurationIsCheckedForItsKeys) {
    // The rule behind most rows is that instance_cnt equals the number of models: 2 with one model
    // and 1 with two are refused, 1 with one passes. A null list counts as no model and goes with
    // 0, a single value counts as one and does not. "expand" may also be an object, whose values
    // are then checked as the entries.
    struct Case {
        const char* json;
        int32_t status;
    } cases[] = {
        {R"({"expand": []})", 0},
        {R"({"expand": null})", 0},
        {R"({"expand": {"a": {"op_type": "od", "instance_cnt": 2, "model_map": [{"value": "m"}, {"key": 1, "value": "n"}]}}})",
         0},
        {R"([1])", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 2, "model_map": [{"value": "m"}]}]})",
         -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"value": "m"}]}]})", 0},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"value": "m"}, {"value": "n"}]}]})",
         -2},
        {R"({"expand": [{"op_type": "od", "model_map": [{"value": "m"}]}]})", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 0}]})", -2},
        // a null model list holds no model; a single value counts as one
        {R"({"expand": [{"op_type": "od", "instance_cnt": 0, "model_map": null}]})", 0},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": null}]})", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 0, "model_map": "m"}]})", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": "one", "model_map": [{"value": "m"}]}]})",
         -2},
        {R"({"expand": 5})", -2},
        // A model entry needs its value; one that is not an object has none.
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"key": 1}]}]})", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [5]}]})", -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": {"m": {"value": "v"}}}]})",
         0},
        // Numbers their fields cannot hold and values nested 1000 deep.
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1e300, "model_map": [{"value": "m"}]}]})",
         -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"key": 4294967296, "value": "m"}]}]})",
         -2},
        {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"value": "m", "device_id": -1e20}]}]})",
         -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, ZVIVS_IDS_Validate_ExpandJson(nlohmann::json::parse(c.json))) << c.json;
    {
        // Every line of the validation carries its name, also those of its inner checks.
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        EXPECT_EQ(-2, ZVIVS_IDS_Validate_ExpandJson(nlohmann::json::parse(R"({"expand": [{}]})")));
        EXPECT_EQ(
            0,
            ZVIVS_IDS_Validate_ExpandJson(nlohmann::json::parse(
                R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"value": "m"}]}]})")));
        EXPECT_TRUE(log.Contains("ZVIVS_IDS_Validate_ExpandJson:")) << log.text();
        EXPECT_TRUE(log.Contains("lack of keyWord: op_type in Json"));
        EXPECT_TRUE(log.Contains("lack of keyWord: device_id in Json, set to 0 for default value"));
        EXPECT_TRUE(log.Contains("lack of keyWord: key in Json, set to 0 for default value"));
        // A passing entry is reported with its type, instance count and number of models.
        EXPECT_TRUE(log.Contains("expandVal.opType       =  od"));
        EXPECT_TRUE(log.Contains("expandVal instanceCnt  =  1"));
        EXPECT_TRUE(log.Contains("expandVal model size   =  1"));
        EXPECT_TRUE(log.Contains("validate jsonVal(expand.json) success"));
        // The inner checks are lambdas, and one that took its own function name for the log would
        // write "operator()" in place of the validation's name.
        EXPECT_FALSE(log.Contains("operator()")) << log.text();
        EXPECT_EQ(-2, SetCustomAlgCfgInfo(nullptr));
        EXPECT_TRUE(log.Contains("pAlgPath  is nullptr!!!"));
        // The record has eight bytes of head and then the path pointer. Two different lines tell a
        // missing record from a record without its path.
        const struct {
            uint64_t head;
            const char* path;
        } noPath{0, nullptr};
        EXPECT_EQ(-2, SetCustomAlgCfgInfo(&noPath));
        EXPECT_TRUE(log.Contains("pAlgPath->trained_cfg_path  is nullptr!!!"));
    }
    // A thousand nested arrays are valid JSON, so the document parses and the validation gets a
    // value of a wrong kind at great depth. It has to refuse that as an ordinary type error, for
    // the count here and for a model's value below.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(-2, ZVIVS_IDS_Validate_ExpandJson(
                      nlohmann::json::parse(R"({"expand": [{"op_type": "od", "instance_cnt": )" +
                                            deep + R"(, "model_map": [{"value": "m"}]}]})")));
    EXPECT_EQ(-2,
              ZVIVS_IDS_Validate_ExpandJson(nlohmann::json::parse(
                  R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"value": )" +
                  deep + "}]}]}")));
    // A number of this size cannot be represented and already fails when the text is parsed,
    // unlike the 1e300 above, which parses and fails in its field. It therefore goes in through a
    // file, so that the adapter's own parsing has to turn the failure into -2.
    Write("./pkg/huge/model/expand.json", R"({"expand": [{"instance_cnt": 1e999}]})");
    {
        struct {
            uint64_t head;
            const char* path;
        } huge{0, "./pkg/huge/model/expand.json"};
        EXPECT_EQ(-2, SetCustomAlgCfgInfo(&huge));
    }
    Write("./pkg/a/model/expand.json", R"({"expand": []})");
    struct {
        uint64_t head;
        const char* path;
    } rec{0, "./pkg/a/model/expand.json"};
    {
        zvpipe::test::LogCapture log;
        zvpipe::SetModuleLogLevel("IDS", 15);
        ASSERT_EQ(0, SetCustomAlgCfgInfo(&rec));
        EXPECT_TRUE(log.Contains("endIdx: 7")) << log.text();  // the '/' that ends the directory
        EXPECT_TRUE(log.Contains("rIdsModule.expandDir: ./pkg/a/"));
    }
    // For ./pkg/a/model/expand.json the file name and the directory model are taken off, which
    // leaves the text up to and including the '/' at index 7.
    EXPECT_EQ("./pkg/a/", Module().expandDir);
    EXPECT_EQ(nlohmann::json::parse(R"({"expand": []})"), Module().expandJson);
    // A file that does not open changes nothing.
    rec.path = "./pkg/b/model/expand.json";
    EXPECT_EQ(-2, SetCustomAlgCfgInfo(&rec));
    EXPECT_EQ("./pkg/a/", Module().expandDir);
    rec.path = "./pkg/a/model/expand.json";
    // This file opens and parses, but its path has just one directory, so nothing is left above
    // it. The document has already been stored when that is found out, while the directory keeps
    // its old value; a failed call can thus change one of the two.
    Write("model/expand.json", "{}");
    rec.path = "model/expand.json";  // no directory above the file's
    EXPECT_EQ(-2, SetCustomAlgCfgInfo(&rec));
    EXPECT_EQ("./pkg/a/", Module().expandDir);
    Write("expand.json", "{}");
    rec.path = "expand.json";
    EXPECT_EQ(-2, SetCustomAlgCfgInfo(&rec));
    EXPECT_EQ("./pkg/a/", Module().expandDir);
    EXPECT_EQ(nlohmann::json::object(), Module().expandJson);  // read before the directory failed
    // A model directory right below the root has the root above it; a file in the root has none.
    std::string above = "kept";
    EXPECT_TRUE(DirAboveFileDir("/model/expand.json", above));
    EXPECT_EQ("/", above);
    above = "kept";
    EXPECT_FALSE(DirAboveFileDir("/expand.json", above));
    EXPECT_EQ("kept", above);
    // A missing count or model list is named as missing.
    for (const auto& row :
         {std::pair<const char*, const char*>{
              R"({"expand": [{"op_type": "od", "model_map": [{"value": "m"}]}]})",
              "lack of keyWord: instance_cnt in Json"},
          {R"({"expand": [{"op_type": "od", "instance_cnt": 0}]})",
           "lack of keyWord: model_map in Json"},
          {R"({"expand": [{"op_type": "od", "instance_cnt": 1, "model_map": [{"key": 1}]}]})",
           "lack of keyWord: value in Json"}}) {
        zvpipe::test::LogCapture log;
        EXPECT_EQ(-2, ZVIVS_IDS_Validate_ExpandJson(nlohmann::json::parse(row.first)));
        EXPECT_TRUE(log.Contains(row.second)) << log.text();
    }
}

// The shipped graph names its model directory once: the graph's own readers (the adapter, the
// pipeline information) take it from the graph file's directory, the engine from its model
// directory; every reader must land on the one "./alg/ivsVlmCfg/model/".
TEST(IdsApiShippedFiles, graphReadersAndTheEngineReadTheOneModelDirectory) {
    namespace fs = std::filesystem;
    // This test does not use the fixture, so it needs a camera root of its own. No engine and no
    // handle are involved, only the code that reads files.
    kv::test::ScopedCameraRoot root;
    const std::string graph = kv::cameraPath(kGraph);
    const std::string model = kv::cameraPath("./alg/ivsVlmCfg/model");
    fs::create_directories(fs::path(graph).parent_path());
    fs::create_directories(model);
    // The macro is a string literal, so the file name is joined to it when the file is compiled.
    // It leads to the configuration directory that is shipped, and the copy puts its files where
    // the package has them.
    fs::copy_file(KV_IDS_CFG_DIR "/ivs_model_cfg", graph);
    for (const auto& e : fs::directory_iterator(KV_IDS_CFG_DIR "/model"))
        fs::copy_file(e.path(), model + "/" + e.path().filename().string());

    zvai::IdsPipelineInfo ids;
    ASSERT_EQ(0, zvai::ParsePipeline(graph, ids));
    ASSERT_TRUE(ids.alg_conf_doc.is_object());  // alg_conf.json was found and read
    EXPECT_TRUE(ids.alg_conf_doc.contains("pelk"));

    // The engine starts from the directory above the graph's, ./alg/ivsVlmCfg/, whereas the other
    // readers start from the graph's own. The same relative entry must lead both to the model
    // directory, which is what the two halves of this test compare.
    std::string engine_dir;
    ASSERT_TRUE(DirAboveFileDir(graph, engine_dir));
    zvai::PipeInfo pipe;
    ASSERT_EQ(0, pipe.Initialize(graph, "integration_result_article"));
    ASSERT_EQ(0, pipe.ResetPipeInfo({1, engine_dir.c_str()}));
    for (const char* type :
         {"integration_io", "ids_business", "pelk_rejudge", "integration_result_article"}) {
        std::string dir;
        ASSERT_EQ(0, pipe.GetModelDir(type, &dir)) << type;
        // The paths are compared as directories on disk, not as text, since one of them may
        // contain ".." and the other not.
        EXPECT_TRUE(fs::equivalent(dir, model)) << type << ": " << dir;
    }
    zvai::PipeInfo raw;  // as the adapter reads it, before any model directory is set
    ASSERT_EQ(0, raw.Initialize(graph, "integration_result_article"));
    std::string io;
    ASSERT_EQ(0, raw.GetModelDir("integration_io", &io));
    // The adapter's reading of the entry: the graph's directory in front of the configured one, as
    // no model directory has been set for this object. The file is compared and not just the
    // directory, as the limits are read from it.
    EXPECT_TRUE(fs::equivalent(DirPrefix(graph) + io + "/alg_conf.json", model + "/alg_conf.json"));
}

TEST(IdsApiTables, nameTablesKeepTheirFirstEntriesAndPacking) {
    // The table has a gap at 33. Its codes reach 80, so counting from 0 it has 80 entries and not
    // 81, and a loop over the codes has to expect a missing one.
    EXPECT_EQ(0u, ObjectTypeNames().count(33));
    EXPECT_EQ(80, ObjectTypeNames().rbegin()->first);
    EXPECT_EQ(9, ObjectTypeToClass().at(22));
    EXPECT_EQ("Red", ColorNames().at(0x0000FF));
    EXPECT_EQ(27u, ColorCodeMap().size());
    EXPECT_EQ(17, ClassToObjectType().at(3));
    EXPECT_EQ(46, IndexRemap().at(23));
    // The larger of the two attribute records, which is the feature's: 128 bytes of head, 4096 of
    // data and 32 for the version.
    EXPECT_EQ(4256, std::max(kAttrRecordSizes[0], kAttrRecordSizes[1]));
}

// "code name, code name, ..." as the vocabulary lists it.
NameTable ParseNames(const std::string& text) {
    NameTable t;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::istringstream entry(item);
        int32_t code = 0;
        std::string name;
        entry >> code >> name;
        t.emplace(code, name);
    }
    return t;
}

// The names leave the plug-in in its results: every entry, word for word.
TEST(IdsApiTables, nameTablesHoldTheVocabularyWordForWord) {
    const struct {
        const char* what;
        const NameTable& table;
        const char* names;
    } cases[] = {
        {"object types", ObjectTypeNames(),
         "0 unknow, 1 Passerby, 2 MotorVehicle, 3 Fire, 4 Smoke, 5 Plate, 6 Face, 7 Container, "
         "8 Animal, 9 TrafficLight, 10 PastePaper, 11 Head, 12 TrafficLine, 13 NormalObject, "
         "14 BulletHole, 15 FacePrivatedata, 16 SimpleVehicle, 17 NonMotorVehicle, 18 Signalflow, "
         "19 Hat, 20 Umbrella, 21 Vgfrt, 22 Grocery, 23 Cabinet, 24 Ship, 25 Calling, 26 Smoking, "
         "27 Roadcone, 28 Constructionplate, 29 CarbaGecan, 30 Tables, 31 Garbage, "
         "32 ShopFrontObject, 34 Plane, 35 WaterGauge, 36 WaterGate, 37 WaterFlotage, 38 Banner, "
         "39 LaneArrow, 40 RoadSign, 41 RoadLine, 42 Grid, 43 Carport, 44 StreethangObject, "
         "45 Lane, 46 Glove, 47 Stair, 48 Fabric, 49 Fence, 50 Signboard, 51 WaterWave, "
         "52 HighthrowObject, 53 Nest, 54 HangingObject, 55 DistributionBox, 56 CylinderObject, "
         "57 Meter, 58 CorrosionMetal, 59 LeakOil, 60 Screw, 61 Staffcard, 62 Fruit, 63 Bag, "
         "64 Box, 65 Belt, 66 Key, 67 Cash, 68 OilGun, 69 XrayObject, 70 BarcodeObject, 71 Seal, "
         "72 Building, 73 Towercrane, 74 Foreignmatter, 75 Insulator, 76 CoverPlate, 77 Drip, "
         "78 RsiObject, 79 Uniform, 80 RoadBlock"},
        {"classes", ClassTypeNames(),
         "0 unknow, 1 Passerby, 2 MotorVehicle, 3 NonMotorVehicle, 4 Animal, 5 Virtual, 6 Face, "
         "7 Umbrella, 8 Vgfrt, 9 Grocery, 10 Cabinet, 11 Roadcone, 12 Constructionplate, 13 Plate, "
         "14 Ship, 15 Fire, 16 Smoke, 17 GarbageCan, 18 Tables, 19 Garbage, 20 Plane, "
         "21 ShopFrontObject, 22 OutdoorAdversting, 23 Banner, 24 Fruit, 25 LaneArrow, "
         "26 RoadSign, 27 RoadLine, 28 Grid, 29 LogisPark, 30 StreethangObject, "
         "31 HighthrowObject, 32 Glove, 33 Stair, 34 Fabric, 35 Fence, 36 Signboard, 37 Bag, "
         "38 Box, 39 OilGun, 40 Belt, 41 Key, 42 Cash, 43 XrayObject, 44 BabyCarriage, 45 Seal, "
         "46 Building, 47 Towercrane, 48 Foreignmatter, 49 Drip, 50 Uniform, 51 RoadBlock, "
         "52 Lane, 53 Card"},
        {"body parts", BodyPartNames(),
         "0 unknow, 1 HEAD, 2 SHOULDER, 3 UPPER, 4 LOWER, 5 WHOLE, 6 HAND, 7 TORSO"},
        {"attribute kinds", AttributeKindNames(),
         "0 Unknow, 1 coarse, 2 sub, 3 Posture, 4 DefectType, 5 State, 6 Color, 7 CarLogo, "
         "8 Series, 9 Subtype, 10 CarYear, 11 TrafficPlateCharacterString, 12 PlateType, "
         "13 PlateAttribute, 14 Color"},
        {"rule events", RuleEventNames(),
         "65537 AlertLineDetection, 65538 AlertRegionDetection, 65544 FireDetection, "
         "65545 SmokeDetection, 65555 OnDutyDetection, 65568 CallingDetection, 65618 CareerAttr, "
         "131331 BehaviorAnalysisFall"},
        {"region actions", RegionActionNames(),
         "1 LeftToRight, 2 EnterRegion, 4 RightToLeft, 8 ExitRegion, 16 InRegion, 32 AppearRegion"},
        {"fall types", FallTypeNames(), "1 BodyFall, 2 SquatFall"},
        {"on-duty states", OnDutyStateNames(),
         "1 NoPerson, 2 Leave, 4 Static, 8 Sleep, 16 OnePerson, 32 TwoPerson, 64 Abnormal"},
        {"career attributes", CareerAttrNames(),
         "1 None, 2 Type, 4 Color, 8 Texture, 16 MatchWear"},
        {"defect states", DefectStateNames(),
         "0 Unknow, 1 Normal, 2 Blurry, 3 Rupture, 4 Discoloration, 5 Damaged, 6 Lost, 7 Open, "
         "8 Discoloration, 9 Abnormal, 10 Abnormal"},
        {"open states", OpenStateNames(), "0 Unknow, 1 Open, 2 Close"},
        {"plate types", PlateTypeNames(),
         "0 Unknow, 1 BluePlate, 2 YellowPlate, 3 DoubleYellowPlate, 4 PolicePlate, "
         "5 ArmedPolicePlate, 6 SingleOuterGuard, 7 DoubleOuterGuard, 8 HMPlate, 9 TrainingPlate, "
         "12 ConsulateAndEmbassyPlate, 13 MotorPlate, 15 OtherPlate, 17 Emergency, "
         "18 TemporaryPlate, 39 BlackPlate, 40 CivilAviationPlate"},
        {"plate occlusion", PlateOcclusionNames(),
         "0 Unknow, 1 PartialOcclusion, 2 FullOcclusion, 3 NoPlate, 4 Normal"},
        {"plate colours", PlateColorNames(),
         "0 Unknow, 1 Blue, 2 Yellow, 3 White, 4 Green, 5 Black, 6 GradualGreen, 7 Red, 8 Orange, "
         "9 YellowGreen"},
        {"vehicle types", VehicleTypeNames(),
         "0 Unknow, 1 TravellingBus, 2 HeavyTruck, 3 HeadMiddleTruck, 4 Car, 5 Van, 6 LightTruck, "
         "7 Tricycle, 8 Motorcycle, 9 Passerby, 10 suv/mpv, 11 HeadMiddleBus, 12 remain, "
         "13 HeadSportUtilityVehicle, 14 HeadMultiPurposeVehicle, 15 Bus, 16 Pickup, "
         "17 HeadMiniCar, 200 extern, 201 Bicycle, 202 Van, 203 MannedConvertible, "
         "204 UnmannedConvertible"},
    };
    // The tables are compared as a whole, so an entry too many fails just like a missing or
    // misspelt one. The names that occur twice in a table, such as Discoloration for 4 and 8,
    // belong there.
    for (const auto& c : cases) EXPECT_EQ(ParseNames(c.names), c.table) << c.what;
}

// The class numbering and the object types name several things apart (class 10 Cabinet counts as
// object type 22), so the conversions are rows of their own, not a match of the names.
TEST(IdsApiTables, classConversionsKeepTheirRows) {
    const CodeMap& toType = ClassToObjectType();
    // The number of entries and the two end keys stand for the rows that are not listed. The rows
    // below pick out those where class and type numbers drift apart.
    EXPECT_EQ(162u, toType.size());
    EXPECT_EQ(0, toType.begin()->first);
    EXPECT_EQ(198, toType.rbegin()->first);
    const std::pair<int32_t, int32_t> typeRows[] = {
        {0, 0},  {1, 1},  {2, 2},  {3, 17},  {4, 8},   {5, 161},  {9, 22},    {10, 22},
        {13, 5}, {15, 3}, {16, 4}, {24, 62}, {53, 81}, {184, 70}, {194, 202}, {198, 204}};
    for (const auto& r : typeRows) {
        ASSERT_EQ(1u, toType.count(r.first)) << r.first;
        EXPECT_EQ(r.second, toType.at(r.first)) << r.first;
    }
    const CodeMap& toClass = ObjectTypeToClass();
    EXPECT_EQ(85u, toClass.size());
    // The way back is not the reverse of the way there for each class. Classes 9 and 10 both lead
    // to type 22, but type 22 leads to 9, so a class 10 that is converted twice ends as 9; class 3
    // goes to 17 and returns to 3.
    const std::pair<int32_t, int32_t> classRows[] = {{17, 3}, {8, 4},   {5, 13},    {3, 15},
                                                     {4, 16}, {62, 24}, {202, 194}, {204, 198},
                                                     {22, 9}, {0, 0}};
    for (const auto& r : classRows) {
        ASSERT_EQ(1u, toClass.count(r.first)) << r.first;
        EXPECT_EQ(r.second, toClass.at(r.first)) << r.first;
    }
}

// The colour names, the attribute codes and the conversion maps as the results use them: every
// row, with the record sizes in their order (feature record first).
TEST(IdsApiTables, colourAttributeAndCodeMapsHoldEveryRow) {
    // The key has blue in its highest byte and red in its lowest: 0xFF0000 is Blue and 0x0000FF is
    // Red. Read the other way round, the two names would change places. Most of the finer shades
    // share the name "Others", so a name does not lead back to one code.
    const NameTable colours = {
        {0xFF0000, "Blue"},   {0x0000FF, "Red"},    {0x00FF00, "Green"},  {0x00FFFF, "Yellow"},
        {0xFFFFFF, "White"},  {0x000000, "Black"},  {0x808080, "Gray"},   {0xCBC0FF, "Pink"},
        {0x800080, "Purple"}, {0x2A2AA5, "Brown"},  {0xC0C0C0, "Silver"}, {0xD30094, "Others"},
        {0x000080, "Others"}, {0x696969, "Others"}, {0xF5F5F5, "Others"}, {0x0045FF, "Others"},
        {0xE1E4FF, "Others"}, {0x4763FF, "Others"}, {0x00D7FF, "Others"}, {0x2F6B55, "Others"},
        {0x00FF7F, "Others"}, {0x2FFFAD, "Others"}, {0x228B22, "Others"}, {0x578A2E, "Others"},
        {0xFFBF00, "Others"}, {0xFFFF00, "Others"}, {0x90EE90, "Others"}};
    EXPECT_EQ(colours, ColorNames());
    // The key is the attribute's name together with the object it belongs to. The name alone would
    // not do: "Color" is 6 for a motor vehicle and 14 for a plate, and "Posture" is 3 or 19. The
    // codes are not gapless either, 19 comes right after 14.
    const std::map<std::pair<std::string, std::string>, int32_t> codes = {
        {{"Unknow", "Unknow"}, 0},
        {{"coarse", "coarse"}, 1},
        {{"sub", "sub"}, 2},
        {{"Posture", "OBJ"}, 3},
        {{"DefectType", "DefectType"}, 4},
        {{"State", "State"}, 5},
        {{"Color", "MotorVehicle"}, 6},
        {{"CarLogo", "MotorVehicle"}, 7},
        {{"Series", "MotorVehicle"}, 8},
        {{"CarType", "MotorVehicle"}, 9},
        {{"CarYear", "MotorVehicle"}, 10},
        {{"TrafficPlateCharacterString", "Plate"}, 11},
        {{"PlateType", "Plate"}, 12},
        {{"PlateAttribute", "Plate"}, 13},
        {{"Color", "Plate"}, 14},
        {{"Posture", "Passerby"}, 19},
        {{"Action", "Passerby"}, 20}};
    EXPECT_EQ(codes, AttributeCodes());
    // The targets follow no formula. They rise in parts, but 4 goes to 22, 7 to 21, 14 to 7 and 23
    // to 46, so each row is written out.
    const CodeMap remap = {{0, 23},  {1, 24},  {2, 25},  {3, 26},  {4, 22},  {5, 27},
                           {6, 28},  {7, 21},  {8, 29},  {9, 30},  {10, 31}, {11, 32},
                           {12, 33}, {13, 34}, {14, 7},  {15, 35}, {16, 36}, {17, 37},
                           {18, 38}, {19, 39}, {20, 40}, {21, 41}, {22, 42}, {23, 46}};
    EXPECT_EQ(remap, IndexRemap());
    // The keys run from 0x2000 to 0x2017 and give 0 to 23, which is exactly the range of keys in
    // the remap table above. An index found here can be looked up there without falling into a
    // gap.
    CodeMap index;
    for (int32_t i = 0; i <= 23; ++i) index.emplace(0x2000 + i, i);
    EXPECT_EQ(index, AlgTypeIndex());
    // The identity maps run over exactly the keys of their name tables.
    const struct {
        const char* what;
        const CodeMap& map;
        const NameTable& names;
    } identities[] = {{"colours", ColorCodeMap(), ColorNames()},
                      {"vehicle types", VehicleTypeCodeMap(), VehicleTypeNames()}};
    for (const auto& c : identities) {
        // The expected map is built from the name table, each code leading to itself. A code that
        // gets a name but no entry in the map, or the reverse, is found without a second list to
        // keep up to date.
        CodeMap same;
        for (const auto& e : c.names) same.emplace(e.first, e.first);
        EXPECT_EQ(same, c.map) << c.what;
    }
    // The codes 0 to 17 and 200 to 204 make 18 + 5 = 23 entries.
    EXPECT_EQ(23u, VehicleTypeCodeMap().size());
    EXPECT_EQ(4256, kAttrRecordSizes[0]);
    EXPECT_EQ(4224, kAttrRecordSizes[1]);
}

}  // namespace
}  // namespace ids_api::test
