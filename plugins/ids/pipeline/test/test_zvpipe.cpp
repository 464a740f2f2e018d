// The pipeline facade driven as the AI host drives it: a committed graph file, operator tables of
// the test, data input, flushing, typed control and the console.
#include <gtest/gtest.h>

#include <dirent.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"

#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/ZvPipe.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace zvpipe {
namespace {

const std::string kGraphFile = std::string(KV_PIPELINE_TEST_DIR) + "/graphs/front_pipe.json";

// What the test operators and the output callback do; reset by every fixture.
struct Script {
    std::atomic<int32_t> sleep_ms{0};
    // How long creating an operator takes.
    std::atomic<int32_t> create_sleep_ms{0};
    // While set, a run waits (at most 10 s) inside the operator until the test clears it.
    std::atomic<bool> hold{false};
    std::atomic<int32_t> inits{0};
    std::atomic<int32_t> deinits{0};
    std::atomic<int32_t> outputs{0};
    std::atomic<int32_t> processes{0};
    // Input frames that reached an operator with their "image" entry.
    std::atomic<int32_t> image_inputs{0};
    std::mutex mutex;
    // Output of this camera is kept (never handed back) until the test drops it.
    std::atomic<int32_t> keep_camera{-100};
    std::vector<Packet> kept;
    // Of this camera only the input's inner reference is kept, as derived data may keep it.
    std::atomic<int32_t> keep_ref_camera{-100};
    std::vector<std::shared_ptr<io_ref_s>> refs;
};
Script* g_script = nullptr;

int32_t OpInit() {
    return ++g_script->inits, 0;
}
int32_t OpDeInit() {
    return ++g_script->deinits, 0;
}
int32_t OpCreate(void** handle, void*) {
    static int token = 0;
    const int32_t ms = g_script->create_sleep_ms.load();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    *handle = &token;
    return 0;
}
int32_t OpControl(void*, int32_t, void*) {
    return 0;
}
int32_t OpProcess(void*, const OperatorFrameList& inputs, OperatorFrameList& outputs) {
    ++g_script->processes;
    for (const auto& frame : inputs) g_script->image_inputs += frame.count("image") ? 1 : 0;
    const int32_t ms = g_script->sleep_ms.load();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_script->hold.load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    outputs.assign(inputs.size(), OperatorFrame{{"result", std::make_shared<int>(1)}});
    return 0;
}
int32_t OpDestroy(void*) {
    return 0;
}
int32_t OtherProcess(void*, const OperatorFrameList&, OperatorFrameList&) {
    return 0;
}

OperatorFunc Table() {
    OperatorFunc f;
    f.Init = OpInit;
    f.Create = OpCreate;
    f.Control = OpControl;
    f.Process = OpProcess;
    f.Destroy = OpDestroy;
    f.DeInit = OpDeInit;
    return f;
}

void OnOutput(std::shared_ptr<void>, const Packet& packet) {
    Script& s = *g_script;
    if (packet.camera_id() == s.keep_camera.load()) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.kept.push_back(packet);
    }
    if (packet.camera_id() == s.keep_ref_camera.load()) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.refs.push_back(packet.Get().io_ref);
    }
    ++s.outputs;
}

ZvPipe::InitParam Param(const std::string& graph, std::map<std::string, OperatorFunc> table) {
    ZvPipe::InitParam p;
    p.proto_file = kGraphFile;
    p.graph_name = graph;
    p.func_table = std::move(table);
    p.output_callback = OnOutput;
    p.api_version = ZVPIPE_VERSION;
    return p;
}

Packet Frame(int32_t camera, int64_t ts, const char* input = "image") {
    auto* io = new OperatorIO();
    io->camera_id = camera;
    io->frame_id = static_cast<int32_t>(ts);
    io->pts = 1000 + ts;
    io->inputs.push_back({input, std::make_shared<int64_t>(ts)});
    return Adopt(io).SetCameraId(camera).SetTimestamp(ts, 0);
}

// Cells of the table lines (" | a   | b   | ") of a printed text, blanks trimmed.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(" | ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream cs(line.substr(3));
        for (std::string cell; std::getline(cs, cell, '|');) {
            const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        }
        if (cells.size() > 1 && cells.back().empty()) cells.pop_back();
        rows.push_back(cells);
    }
    return rows;
}

// The rows that follow the header row `header`.
std::vector<std::vector<std::string>> Body(const std::string& text,
                                           const std::vector<std::string>& header) {
    const auto rows = Rows(text);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == header) return {rows.begin() + static_cast<long>(i) + 1, rows.end()};
    return {};
}

std::vector<std::string> TaskIds() {
    std::vector<std::string> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ids.push_back(e->d_name);
        closedir(d);
    }
    return ids;
}

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Runs one console line; words are split at blanks.
Status Console(ZvPipe* pipe, const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);  // as a program's argv ends
    return pipe->Debug(static_cast<int>(words.size()), argv.data());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t CountOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

template <typename Pred>
bool WaitFor(Pred pred, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds on the SDK's thread layer as the layer counts them: a probe takes one more and gives it
// back, and the count the layer reports for it is the holds before it plus its own.
// Other threads may write while the probe listens.
std::mutex g_sdk_told_mutex;
std::string* g_sdk_told = nullptr;
int32_t KeepSdkLine(int32_t, int32_t, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(g_sdk_told_mutex);
    if (g_sdk_told) *g_sdk_told += line;
    return 0;
}
int ThreadLayerHolds() {
    std::string told;
    {
        std::lock_guard<std::mutex> lock(g_sdk_told_mutex);
        g_sdk_told = &told;
    }
    const ZVIVS_SDK_Utils_LogHolder keep{KeepSdkLine};
    ZVIVS_SDK_Utils_LogRegister(&keep);
    ZVIVS_SDK_Osa_ThrInit();
    ZVIVS_SDK_Utils_LogResetWriter();
    ZVIVS_SDK_Osa_ThrDeInit();
    {
        std::lock_guard<std::mutex> lock(g_sdk_told_mutex);
        g_sdk_told = nullptr;
    }
    std::smatch m;
    if (!std::regex_search(told, m, std::regex("ZVIVS_SDK_Osa_ThrInit\\):Module refCnt:([0-9]+)")))
        return -1;
    return std::stoi(m[1].str()) - 1;
}

class ZvPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host starts the SDK before any pipeline; so does every case here.
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
        g_script = &script_;
    }
    void TearDown() override {
        // As a case's own pipe and root would go: the pipeline first, then its camera root.
        pipe_.reset();
        root_.reset();
        DropKept();
        Profiler::Get()->SetTimeEnable(false);
        Profiler::Get()->SetTimePrint(false, 1, "", 0);
        g_script = nullptr;
    }
    // Starts the one-node pipeline with its operator created and every camera admitted.
    Status StartOne(ZvPipe* pipe) {
        ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
        ZVPIPE_RETURN_IF_ERROR(pipe->Initialize(&p));
        NodeCtrlParam create{"op", 0, nullptr};
        ZVPIPE_RETURN_IF_ERROR(pipe->Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create));
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        return pipe->Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams);
    }
    // The case's camera root and, started in it, the one-node pipeline of StartOne (pipe_).
    void StartOnePipe() {
        root_ = std::make_unique<kv::test::ScopedCameraRoot>();
        pipe_ = std::make_unique<ZvPipe>();
        const Status started = StartOne(pipe_.get());
        ASSERT_TRUE(started.ok()) << started.message();
    }
    // The chain a -> b -> c with its operators created and every camera admitted.
    void StartThree(ZvPipe* pipe) {
        ZvPipe::InitParam p =
            Param("front_three",
                  {{"front_a_op", Table()}, {"front_b_op", Table()}, {"front_c_op", Table()}});
        ASSERT_TRUE(pipe->Initialize(&p).ok());
        for (const char* node : {"a", "b", "c"}) {
            NodeCtrlParam create{node, 0, nullptr};
            ASSERT_TRUE(pipe->Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok()) << node;
        }
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        ASSERT_TRUE(pipe->Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    }
    // The camera group of two instances with both operators created and every camera admitted.
    void StartCameraGroup(ZvPipe* pipe, ZvPipe::InitParam* p) {
        ASSERT_TRUE(pipe->Initialize(p).ok());
        for (const char* node : {"op_0", "op_1"}) {
            NodeCtrlParam create{node, 0, nullptr};
            ASSERT_TRUE(pipe->Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok()) << node;
        }
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        ASSERT_TRUE(pipe->Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    }
    // The one-node pipeline with one frame of camera 2 that the test keeps.
    void StartHoldingOneFrame(ZvPipe* pipe) {
        script_.keep_camera = 2;
        const Status started = StartOne(pipe);
        ASSERT_TRUE(started.ok()) << started.message();
        ASSERT_TRUE(pipe->PutData({"in"}, {Frame(2, 1)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    }
    // Outputs are handed back again; the ones kept so far are released.
    void DropKept() {
        script_.keep_camera = -100;
        script_.keep_ref_camera = -100;
        std::lock_guard<std::mutex> lock(script_.mutex);
        script_.kept.clear();
        script_.refs.clear();
    }
    Script script_;
    std::unique_ptr<kv::test::ScopedCameraRoot> root_;
    std::unique_ptr<ZvPipe> pipe_;
};

TEST_F(ZvPipeTest, versionGate) {
    struct Case {
        uint32_t version;
        int32_t code;
        const char* text;  // in the status message, or in the log when the call succeeds
    };
    const Case cases[] = {
        {0x09000000u, kOk, nullptr},
        {0x09000100u, kOk, nullptr},
        {0x09010000u, kOk, "] is older than header[ 9 . 1 . 0 ] some feature maybe don't support"},
        {0x0A000000u, kUnavailable,
         " zvpipe check version failed, lib[zvpipe]9 != header[caller]10"},
        {0x08000000u, kUnavailable,
         " zvpipe check version failed, lib[zvpipe]9 != header[caller]8"},
        {0u, kInvalidArgument, " please fill api_version of InitParam with ZVPIPE_VERSION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        test::LogCapture log;
        ZvPipe pipe;
        ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
        p.api_version = c.version;
        const int threads = ThreadCount();
        const int32_t inits = script_.inits.load();
        const Status st = pipe.Initialize(&p);
        EXPECT_EQ(c.code, st.code()) << st.message();
        if (c.code != kOk) {
            EXPECT_NE(std::string::npos, st.message().find(c.text)) << st.message();
            EXPECT_LE(ThreadCount(), threads);  // threads of earlier cases may still be leaving
            EXPECT_EQ(inits, script_.inits.load());
            continue;
        }
        if (c.text) {
            EXPECT_TRUE(log.Contains(c.text)) << log.text();
        } else {
            EXPECT_FALSE(log.Contains("is older than header")) << log.text();
        }
        EXPECT_TRUE(log.Contains("zvpipe git commit hash : "));
        EXPECT_TRUE(log.Contains("Init zvpipe_util ok graph_name: front_one")) << log.text();
        EXPECT_TRUE(pipe.DeInitialize().ok());
    }
}

TEST_F(ZvPipeTest, refusedInitParams) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
    p.output_callback = nullptr;
    EXPECT_EQ(kInvalidArgument, pipe.Initialize(&p).code());
    ZvPipe unknown;
    test::LogCapture log;
    p = Param("no_such_graph", {{"front_sleep_op", Table()}});
    const Status st = unknown.Initialize(&p);
    EXPECT_EQ(kNotFound, st.code());
    EXPECT_NE(std::string::npos, st.message().find("invalid graph_name:no_such_graph"));
    EXPECT_TRUE(log.Contains("graph_name: front_three")) << log.text();
    ZvPipe empty;
    p = Param("front_one", {});
    const Status st_empty = empty.Initialize(&p);
    EXPECT_EQ(kInternal, st_empty.code());
    EXPECT_NE(
        std::string::npos,
        st_empty.message().find("!param->func_table.empty() operator table must be non-null\n"))
        << st_empty.message();
    EXPECT_EQ(0, script_.inits.load());

    // A file without graphs and no graph named: the first graph is asked for and there is none.
    kv::test::ScopedCameraRoot root;
    const std::string no_graphs = root.path() + "/no_graphs.json";
    std::ofstream(no_graphs) << R"({"graph": []})";
    ZvPipe none;
    p = Param("", {{"front_sleep_op", Table()}});
    p.proto_file = no_graphs;
    const Status st_none = none.Initialize(&p);
    EXPECT_EQ(kInternal, st_none.code());
    EXPECT_NE(std::string::npos, st_none.message().find("pipelines.graph_size() >= 1"))
        << st_none.message();
    EXPECT_EQ(0, script_.inits.load());
}

// No graph named: the file's first graph is built, whatever follows it.
TEST_F(ZvPipeTest, anEmptyGraphNameBuildsTheFirstGraphOfTheFile) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("", {{"front_sleep_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    PipeCtrlParam get;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_GET_CONFIG, &get).ok());
    ASSERT_NE(nullptr, get.first.config);
    EXPECT_EQ("front_one", get.first.config->graph_name);
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A running pipeline holds the SDK's thread layer once, so another holder's release cannot take
// it away mid-run, and gives the hold back at DeInitialize; a refused set-up takes none.
TEST_F(ZvPipeTest, aRunningPipelineHoldsTheThreadLayerOnce) {
    const int before = ThreadLayerHolds();
    ASSERT_GT(before, 0);
    ZvPipe refused;
    ZvPipe::InitParam p = Param("no_such_graph", {{"front_sleep_op", Table()}});
    EXPECT_EQ(kNotFound, refused.Initialize(&p).code());
    EXPECT_EQ(before, ThreadLayerHolds());
    ZvPipe pipe;
    p = Param("front_one", {{"front_sleep_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    EXPECT_EQ(before + 1, ThreadLayerHolds());
    EXPECT_TRUE(pipe.DeInitialize().ok());
    EXPECT_EQ(before, ThreadLayerHolds());
}

TEST_F(ZvPipeTest, framesFlowAndBalanceAtDeInitialize) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    for (int i = 1; i <= 20; ++i) ASSERT_TRUE(pipe.PutData({""}, {Frame(1 + i % 2, i)}).ok()) << i;
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 20; })) << script_.outputs.load();
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
    // The run, the operator types and the executors were given back once.
    const Status again = pipe.DeInitialize();
    EXPECT_EQ(kFailedPrecondition, again.code());
    EXPECT_EQ(" pipeline is not initialized", again.message());
    EXPECT_EQ(1, script_.deinits.load());
}

// The output callback gets the host's own user data with every packet.
TEST_F(ZvPipeTest, outputsCarryTheHostsUserData) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
    std::atomic<int32_t> seen{0};
    p.output_callback = [](std::shared_ptr<void> user, const Packet& packet) {
        if (user) ++*static_cast<std::atomic<int32_t>*>(user.get());
        OnOutput(user, packet);
    };
    p.output_user_data = std::shared_ptr<void>(&seen, [](void*) {});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    NodeCtrlParam create{"op", 0, nullptr};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok());
    PipeCtrlParam cams;
    cams.camera_ids = {-1};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(pipe.PutData({""}, {Frame(1, i)}).ok()) << i;
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 3; })) << script_.outputs.load();
    EXPECT_EQ(seen.load(), 3);
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// Four cameras on a camera group of two instances: the distribution node spreads them by balance,
// so every camera reaches an instance and nothing is left for the flush at the end.
TEST_F(ZvPipeTest, cameraGroupServesMoreCamerasThanInstances) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_camera_group", {{"front_sleep_op", Table()}});
    ASSERT_NO_FATAL_FAILURE(StartCameraGroup(&pipe, &p));
    test::LogCapture log;
    for (int64_t ts = 1; ts <= 3; ++ts)
        for (int32_t camera = 0; camera < 4; ++camera) {
            const Status st = pipe.PutData({"in"}, {Frame(camera, ts)});
            ASSERT_TRUE(st.ok()) << "camera " << camera << ": " << st.message();
        }
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 12; })) << script_.outputs.load();
    EXPECT_FALSE(log.Contains("Invalid camera_id"));
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A fifth camera finds every camera slot taken: its packet fails the distribution and ends the
// run. Nothing waits for it: later data is refused, the waits for releases (one output is still
// held) give up at once instead of at their limits, and the teardown ends the run.
TEST_F(ZvPipeTest, aCameraWithoutASlotEndsTheRunAndNoWaitOutlastsIt) {
    script_.keep_camera = 2;
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_camera_group", {{"front_sleep_op", Table()}});
    std::atomic<int32_t> errors{0};
    p.error_callback = [](std::shared_ptr<void> user, const std::string&) {
        ++*static_cast<std::atomic<int32_t>*>(user.get());
    };
    p.error_user_data = std::shared_ptr<void>(&errors, [](void*) {});
    ASSERT_NO_FATAL_FAILURE(StartCameraGroup(&pipe, &p));
    test::LogCapture log;
    for (int32_t camera = 0; camera < 4; ++camera)
        ASSERT_TRUE(pipe.PutData({"in"}, {Frame(camera, 1)}).ok()) << camera;
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 4; })) << script_.outputs.load();
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(7, 2)}).ok());
    ASSERT_TRUE(WaitFor([&] { return errors.load() > 0; }));
    EXPECT_TRUE(log.Contains("camera_id > -1"));
    EXPECT_FALSE(pipe.PutData({"in"}, {Frame(0, 3)}).ok());
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 60000;
    EXPECT_EQ(kAborted, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
    wait.camera_id = 2;
    EXPECT_EQ(kAborted, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
    PipeCtrlParam flush;
    flush.wait = true;
    flush.wait_limit_ms = 60000;
    EXPECT_EQ(kAborted, pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).code());
    EXPECT_TRUE(pipe.DeInitialize().ok());
    EXPECT_EQ(1, script_.deinits.load());
}

TEST_F(ZvPipeTest, putDataRefusals) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    struct Case {
        std::vector<std::string> names;
        int32_t camera;
        int32_t code;
        const char* text;
        const char* condition;  // the failed check named in the message
    };
    const Case cases[] = {
        {{}, 1, kFailedPrecondition, " frame.input_stream_names not been setted!", ""},
        {{"nope"},
         1,
         kInternal,
         " invalid input_stream: nope",
         "graph_->HasInputStream(input_streams[0])"},
        {{"", "in"},
         1,
         kInternal,
         " invalid input_stream: ",
         "graph_->HasInputStream(input_stream)"},
        {{"in"}, 3, kInternal, " cameraId: 3 should attached first!", ""},
    };
    for (const Case& c : cases) {
        const Status st = pipe.PutData(c.names, {Frame(c.camera, 1)});
        EXPECT_EQ(c.code, st.code()) << c.text;
        EXPECT_NE(std::string::npos, st.message().find(c.text)) << st.message();
        EXPECT_NE(std::string::npos, st.message().find(c.condition)) << st.message();
    }
    PipeCtrlParam cams;
    cams.camera_ids = {-1, 5};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    const Status unattached = pipe.PutData({"in"}, {Frame(3, 1)});
    EXPECT_EQ(kInternal, unattached.code());
    EXPECT_NE(std::string::npos, unattached.message().find("search != attached_camera_id_.end()"))
        << unattached.message();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A camera detached is refused afterwards, also one that came in through the all-cameras attach;
// attaching it again admits it again.
TEST_F(ZvPipeTest, detachRefusesCamerasAdmittedThroughTheAllCamerasAttach) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());  // attaches {-1}
    ZvPipe& pipe = *pipe_;
    auto control = [&](int32_t cmd, std::set<int32_t> ids) {
        PipeCtrlParam cams;
        cams.camera_ids = std::move(ids);
        return pipe.Control(cmd, &cams);
    };
    int32_t sent = 0;
    auto admitted = [&](int32_t camera) {
        const bool ok = pipe.PutData({"in"}, {Frame(camera, 1)}).ok();
        sent += ok;
        return ok;
    };
    EXPECT_TRUE(admitted(2));
    test::LogCapture log;
    ASSERT_TRUE(control(ZVPIPE_CTRL_DEATTACH_CAMERA, {2}).ok());
    EXPECT_TRUE(log.Contains("DeAttch camera_id:  2"));
    EXPECT_FALSE(log.Contains("Attache camera_id:  2  first"));
    EXPECT_FALSE(admitted(2));
    EXPECT_TRUE(admitted(3));
    // Detaching it a second time is the warning of a camera that is not attached.
    ASSERT_TRUE(control(ZVPIPE_CTRL_DEATTACH_CAMERA, {2}).ok());
    EXPECT_TRUE(log.Contains("Attache camera_id:  2  first"));
    ASSERT_TRUE(control(ZVPIPE_CTRL_ATTACH_CAMERA, {2}).ok());
    EXPECT_TRUE(admitted(2));
    // {-1, 2} admits 2 alone; detaching 2 leaves {-1} without giving 2 back.
    EXPECT_FALSE(admitted(3));
    ASSERT_TRUE(control(ZVPIPE_CTRL_DEATTACH_CAMERA, {2}).ok());
    EXPECT_FALSE(admitted(2));
    EXPECT_TRUE(admitted(3));
    // Detaching -1 ends the all-cameras attach and what was detached from it.
    ASSERT_TRUE(control(ZVPIPE_CTRL_DEATTACH_CAMERA, {-1}).ok());
    EXPECT_FALSE(admitted(3));
    ASSERT_TRUE(control(ZVPIPE_CTRL_ATTACH_CAMERA, {-1}).ok());
    EXPECT_TRUE(admitted(2));
    // So does detaching everything.
    ASSERT_TRUE(control(ZVPIPE_CTRL_DEATTACH_CAMERA, {2}).ok());
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_DEATTACH_CAMERA, nullptr).ok());
    EXPECT_FALSE(admitted(3));
    ASSERT_TRUE(control(ZVPIPE_CTRL_ATTACH_CAMERA, {-1}).ok());
    EXPECT_TRUE(admitted(2));
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == sent; })) << script_.outputs.load();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, flushOfOneCameraWaitsForItsReleasesWhileOthersFlow) {
    script_.sleep_ms = 20;
    script_.keep_camera = 2;
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    int64_t ts = 0;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> cam1_ok{0};
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    };
    std::thread feeder;
    Joiner joiner{stop, feeder};
    feeder = std::thread([&] {
        int64_t t = 1000000;
        while (!stop.load()) {
            if (pipe.PutData({"in"}, {Frame(1, ++t)}).ok()) ++cam1_ok;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, ++ts)}).ok());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(script_.mutex);
        return !script_.kept.empty();
    }));
    PipeCtrlParam flush;
    flush.first.discard = true;
    flush.camera_ids = {2};
    flush.wait = true;
    flush.wait_limit_ms = 5000;
    auto done =
        std::async(std::launch::async, [&] { return pipe.Control(ZVPIPE_CTRL_FLUSH, &flush); });
    Status refused;
    ASSERT_TRUE(WaitFor([&] {
        refused = pipe.PutData({"in"}, {Frame(2, ++ts)});
        return !refused.ok();
    }));
    EXPECT_EQ(kFailedPrecondition, refused.code());
    EXPECT_EQ(" camera_id: 2 need flushed, don't put this camera!", refused.message());
    const int32_t before = cam1_ok.load();
    ASSERT_TRUE(WaitFor([&] { return cam1_ok.load() > before + 2; }));
    EXPECT_EQ(std::future_status::timeout, done.wait_for(std::chrono::milliseconds(50)));
    DropKept();
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(done.get().ok());
    EXPECT_TRUE(pipe.PutData({"in"}, {Frame(2, ++ts + 100)}).ok());
    stop = true;
    feeder.join();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, flushFailsAtItsLimitNamingTheCounts) {
    ZvPipe pipe;
    ASSERT_NO_FATAL_FAILURE(StartHoldingOneFrame(&pipe));
    PipeCtrlParam flush;
    flush.first.discard = false;  // a flush discards whatever the caller asked, and says so
    flush.camera_ids = {2};
    flush.wait = true;
    flush.wait_limit_ms = 100;
    const Status st = pipe.Control(ZVPIPE_CTRL_FLUSH, &flush);
    EXPECT_TRUE(flush.first.discard);
    EXPECT_EQ(kDeadlineExceeded, st.code());
    EXPECT_NE(std::string::npos, st.message().find("camera_id: 2")) << st.message();
    EXPECT_NE(std::string::npos, st.message().find("recv: 1 release: 0")) << st.message();
    // The camera stays marked as flushed: its data is refused until a flush of it ends.
    const Status refused = pipe.PutData({"in"}, {Frame(2, 2)});
    EXPECT_EQ(kFailedPrecondition, refused.code());
    EXPECT_EQ(" camera_id: 2 need flushed, don't put this camera!", refused.message());
    PipeCtrlParam wait;
    wait.camera_id = 2;
    wait.wait_limit_ms = 50;
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
    wait.camera_id = -1;
    const Status all = pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait);
    EXPECT_EQ(kDeadlineExceeded, all.code());
    EXPECT_NE(std::string::npos, all.message().find("recv: 1 release: 0")) << all.message();
    DropKept();
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    wait.camera_id = 2;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_EQ(kFailedPrecondition, pipe.PutData({"in"}, {Frame(2, 2)}).code());
    flush.wait_limit_ms = 5000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).ok());
    EXPECT_TRUE(pipe.PutData({"in"}, {Frame(2, 2)}).ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// While all cameras are flushed no data is taken, and the refusal names both totals; after the
// flush, also one that gave up at its limit, data is taken again.
TEST_F(ZvPipeTest, flushOfAllCamerasRefusesDataUntilItEnds) {
    ZvPipe pipe;
    ASSERT_NO_FATAL_FAILURE(StartHoldingOneFrame(&pipe));
    PipeCtrlParam flush;
    flush.wait = true;
    flush.wait_limit_ms = 10000;
    auto done =
        std::async(std::launch::async, [&] { return pipe.Control(ZVPIPE_CTRL_FLUSH, &flush); });
    int64_t ts = 100;
    Status refused;
    ASSERT_TRUE(WaitFor([&] {
        refused = pipe.PutData({"in"}, {Frame(3, ++ts)});
        return !refused.ok();
    }));
    EXPECT_EQ(kInternal, refused.code());
    EXPECT_TRUE(std::regex_search(refused.message(),
                                  std::regex("false == is_flush_all_ all cameraid flushed,don't "
                                             "receive packet! total_recv_cnt_: [0-9]+ "
                                             "total_release_cnt_: [0-9]+\n")))
        << refused.message();
    DropKept();
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(done.get().ok());
    EXPECT_TRUE(pipe.PutData({"in"}, {Frame(3, ++ts)}).ok());

    script_.keep_camera = 2;
    const int32_t before = script_.outputs.load();
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, ++ts)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() > before; }));
    flush.wait_limit_ms = 100;
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).code());
    EXPECT_TRUE(pipe.PutData({"in"}, {Frame(3, ++ts)}).ok());
    DropKept();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// One empty stream name sends the packet to every graph input stream: each stream gets its own
// copy of the one input, which is counted once when it comes in and once when the last copy is
// gone.
TEST_F(ZvPipeTest, anEmptyStreamNameFeedsEveryInputAndCountsTheInputOnce) {
    ZvPipe pipe;
    ZvPipe::InitParam p =
        Param("front_two_inputs", {{"front_a_op", Table()}, {"front_b_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    for (const char* node : {"a", "b"}) {
        NodeCtrlParam create{node, 0, nullptr};
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok()) << node;
    }
    PipeCtrlParam cams;
    cams.camera_ids = {-1};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    ASSERT_TRUE(pipe.PutData({""}, {Frame(2, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 2; }));
    EXPECT_EQ(2, script_.processes.load());
    PipeCtrlParam wait;
    wait.camera_id = 2;
    wait.wait_limit_ms = 10000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    kv::test::ScopedCameraRoot root;
    ASSERT_TRUE(Console(&pipe, "frame_cnt f.txt").ok());
    const std::string counts = ReadFile(kv::cameraPath("./f.txt"));
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Table{{"All", "1", "1"}, {"2", "1", "1"}}),
              Body(counts, {"CameraId", "Recv", "Release"}))
        << counts;
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, publicFrameCountsSkipNegativeCameras) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    test::LogCapture log;
    pipe.RecordFrameCnt(-3, false);
    EXPECT_TRUE(log.Contains(" Invalid camera_id: -3")) << log.text();
    EXPECT_TRUE(log.Contains(" relase  0")) << log.text();
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 50;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    pipe.RecordFrameCnt(7, false);
    wait.camera_id = 7;
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
    pipe.RecordFrameCnt(7, true);
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    wait.camera_id = 9;  // never sent
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    // Camera -1 is not a camera either: its frames are counted in neither direction.
    pipe.RecordFrameCnt(-1, false);
    wait.camera_id = -1;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    // Waiting for a camera that never sent data leaves no count behind for it.
    kv::test::ScopedCameraRoot root;
    ASSERT_TRUE(Console(&pipe, "frame_cnt f.txt").ok());
    const std::string counts = ReadFile(kv::cameraPath("./f.txt"));
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Table{{"All", "1", "1"}, {"7", "1", "1"}}),
              Body(counts, {"CameraId", "Recv", "Release"}))
        << counts;
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, pipelinesShareOperatorTypes) {
    ZvPipe first, second;
    ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
    ASSERT_TRUE(first.Initialize(&p).ok());
    ASSERT_TRUE(second.Initialize(&p).ok());
    EXPECT_EQ(1, script_.inits.load());
    EXPECT_TRUE(first.DeInitialize().ok());
    EXPECT_EQ(0, script_.deinits.load());
    EXPECT_TRUE(second.DeInitialize().ok());
    EXPECT_EQ(1, script_.deinits.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("front_sleep_op"));
}

// Two pipelines of one operator type set up and torn down on two threads: a pipeline that is set
// up always finds its type registered and initialised, and the last teardown de-initialises it.
TEST_F(ZvPipeTest, pipelinesSetUpAndTornDownOnTwoThreadsKeepTheirOperatorType) {
    constexpr int kRounds = 40;
    std::atomic<int> lost{0};
    auto run = [&] {
        for (int i = 0; i < kRounds; ++i) {
            ZvPipe pipe;
            ZvPipe::InitParam p = Param("front_one", {{"front_sleep_op", Table()}});
            if (!pipe.Initialize(&p).ok()) {
                ++lost;
                continue;
            }
            const int32_t live = script_.inits.load() - script_.deinits.load();
            if (live != 1 || !OperatorRegistry::FindOperatorFunc("front_sleep_op")) ++lost;
            if (!pipe.DeInitialize().ok()) ++lost;
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(0, lost.load());
    EXPECT_EQ(script_.inits.load(), script_.deinits.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("front_sleep_op"));
}

TEST_F(ZvPipeTest, failedInitializeHandsBackTheTypesItCounted) {
    OperatorFunc other = Table();
    other.Process = OtherProcess;
    other.Init = nullptr;
    other.DeInit = nullptr;
    ASSERT_TRUE(OperatorRegistry::Register("front_c_op", other).ok());
    ZvPipe pipe;
    ZvPipe::InitParam p = Param(
        "front_three", {{"front_a_op", Table()}, {"front_b_op", Table()}, {"front_c_op", Table()}});
    const Status st = pipe.Initialize(&p);
    EXPECT_EQ(kAlreadyExists, st.code()) << st.message();
    EXPECT_EQ(2, script_.inits.load());
    EXPECT_EQ(2, script_.deinits.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("front_a_op"));
    EXPECT_EQ(-1, OperatorRegistry::GetFuncCount("front_a_op"));
    EXPECT_EQ(-1, OperatorRegistry::GetFuncCount("front_c_op"));
    EXPECT_TRUE(OperatorRegistry::UnRegister("front_c_op").ok());
    // With the clash gone the same table starts: Init runs again.
    ZvPipe again;
    ASSERT_TRUE(again.Initialize(&p).ok());
    EXPECT_EQ(5, script_.inits.load());
    EXPECT_TRUE(again.DeInitialize().ok());
    EXPECT_EQ(5, script_.deinits.load());
}

// A running pipeline dropped without its DeInitialize (its owner's own set-up failed after this
// one succeeded) ends its run and hands back its operator types.
TEST_F(ZvPipeTest, aRunningPipelineDroppedGivesBackWhatItTook) {
    {
        ZvPipe pipe;
        const Status started = StartOne(&pipe);
        ASSERT_TRUE(started.ok()) << started.message();
        EXPECT_EQ(1, script_.inits.load());
    }
    EXPECT_EQ(1, script_.deinits.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("front_sleep_op"));
    // The same type starts afresh in the next pipeline.
    ZvPipe again;
    ASSERT_TRUE(StartOne(&again).ok());
    EXPECT_EQ(2, script_.inits.load());
    EXPECT_TRUE(again.DeInitialize().ok());
}

TEST_F(ZvPipeTest, typedControl) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    for (int32_t cmd : {0, 15}) {
        const Status st = pipe.Control(cmd, nullptr);
        EXPECT_EQ(kInvalidArgument, st.code());
        EXPECT_EQ(" invalid cmd: " + std::to_string(cmd), st.message());
    }
    std::string dump;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_DUMP_CONFIG, &dump).ok());
    EXPECT_NE(std::string::npos, dump.find("\"front_one\""));
    EXPECT_EQ("{\n    \"", dump.substr(0, 7)) << dump;  // indented by four
    PipeCtrlParam get;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_GET_CONFIG, &get).ok());
    ASSERT_NE(nullptr, get.first.config);
    EXPECT_EQ("front_one", get.first.config->graph_name);
    // The operator configuration files of the graph file by name; a later entry of a name wins.
    std::map<std::string, std::string> files{{"stale", "x"}};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_GET_CONF_FILES, &files).ok());
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"front_det", "det_b.bin"}, {"front_cls", "cls.bin"}}),
        files);
    ZvpipeUtil* util = nullptr;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_GET_UTIL, &util).ok());
    ASSERT_NE(nullptr, util);
    // One free slot for each camera the graph serves.
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, -1}, {1, -1}, {2, -1}, {3, -1}}),
              util->CameraSlots());
    EXPECT_NE(nullptr, pipe.GetNodeHandle("op"));
    test::LogCapture log;
    EXPECT_EQ(nullptr, pipe.GetNodeHandle("ghost"));
    EXPECT_TRUE(log.Contains("find node  ghost  failed!"));
    NodeCtrlParam ghost{"ghost", 0, nullptr};
    EXPECT_EQ(kInternal, pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &ghost).code());
    // Detaching everything refuses every camera afterwards.
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_DEATTACH_CAMERA, nullptr).ok());
    EXPECT_EQ(kInternal, pipe.PutData({"in"}, {Frame(1, 1)}).code());
    PipeCtrlParam cams;
    cams.camera_ids = {3};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    EXPECT_TRUE(log.Contains(" camera_id:  3  already attched!"));
    cams.camera_ids = {4};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_DEATTACH_CAMERA, &cams).ok());
    EXPECT_TRUE(log.Contains(" Attache camera_id:  4  first"));
    EXPECT_TRUE(pipe.PutData({"in"}, {Frame(3, 1)}).ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// Each refused command names the check it failed and, for the node commands, the node; a
// command on a node that runs no operator is refused by the node.
TEST_F(ZvPipeTest, refusedCommandsNameTheirCheck) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_camera_group", {{"front_sleep_op", Table()}});
    ASSERT_NO_FATAL_FAILURE(StartCameraGroup(&pipe, &p));
    NodeCtrlParam ghost{"ghost", 0, nullptr};
    struct Case {
        int32_t cmd;
        void* arg;
        std::string text;  // the message after the check's location, before its closing newline
    };
    const Case cases[] = {
        {ZVPIPE_CTRL_ATTACH_CAMERA, nullptr, "param"},
        {ZVPIPE_CTRL_FLUSH, nullptr, "nullptr != param"},
        {ZVPIPE_CTRL_DUMP_CONFIG, nullptr, "param"},
        {ZVPIPE_CTRL_GET_CONFIG, nullptr, "param"},
        {ZVPIPE_CTRL_CREATE_OPERATOR, nullptr, "param"},
        {ZVPIPE_CTRL_CREATE_OPERATOR, &ghost, "nullptr != pNode find node ghost failed!\n"},
        {ZVPIPE_CTRL_DESTROY_OPERATOR, nullptr, "param"},
        {ZVPIPE_CTRL_DESTROY_OPERATOR, &ghost, "nullptr != pNode"},
        {ZVPIPE_CTRL_GET_CONF_FILES, nullptr, "param"},
        {ZVPIPE_CTRL_OPERATOR, &ghost, "op"},
        {ZVPIPE_CTRL_NODE, &ghost, "op"},
        {ZVPIPE_CTRL_BYPASS_OPERATOR, &ghost, "nullptr != pNode find node ghost failed!\n"},
    };
    for (const Case& c : cases) {
        const Status st = pipe.Control(c.cmd, c.arg);
        EXPECT_EQ(kInternal, st.code()) << c.cmd;
        const std::string& m = st.message();
        const size_t at = m.find(") ");
        ASSERT_NE(std::string::npos, at) << m;
        EXPECT_EQ(c.text + "\n", m.substr(at + 2)) << c.cmd;
    }
    // The expansion put a distribution in front of the two instances and a merge behind them.
    PipeCtrlParam get;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_GET_CONFIG, &get).ok());
    std::vector<std::string> plain;
    for (const GraphConfig_Node& n : get.first.config->node)
        if (n.calculator != "CustomizeOp") plain.push_back(n.name);
    ASSERT_EQ(2u, plain.size());
    test::LogCapture log;
    for (const std::string& name : plain) {
        EXPECT_EQ(nullptr, pipe.GetNodeHandle(name)) << name;
        NodeCtrlParam ctrl{name, 0, nullptr};
        const Status st = pipe.Control(ZVPIPE_CTRL_OPERATOR, &ctrl);
        EXPECT_EQ(kUnavailable, st.code()) << name;
        EXPECT_NE(std::string::npos, st.message().find(": Node must be operator node!\n"))
            << st.message();
    }
    EXPECT_FALSE(log.Contains("find node")) << log.text();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// Command 13 keeps one camera's packets off the listed input streams; other cameras still pass.
TEST_F(ZvPipeTest, unoperatedStreamsOfACameraAreNotQueued) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    PipeCtrlParam skip;
    skip.first.camera = 2;
    skip.camera_ids = {0};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_SET_UNOPERATED_STREAM, &skip).ok());
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, 1)}).ok());
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(3, 2)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 10000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_EQ(1, script_.outputs.load());
    EXPECT_EQ(1, script_.processes.load());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// "loglevel" with a number sets the default mask, with a module and a number that module's mask;
// a module without a number only logs what is missing.
TEST_F(ZvPipeTest, loglevelSetsTheDefaultOrOneModule) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    const int saved = GetDefaultLogLevel();
    ASSERT_TRUE(Console(&pipe, "loglevel 15").ok());
    EXPECT_EQ(15, GetDefaultLogLevel());
    ASSERT_TRUE(Console(&pipe, "loglevel 7").ok());
    EXPECT_EQ(7, GetDefaultLogLevel());
    // a mask written with a leading zero is still a number
    ASSERT_TRUE(Console(&pipe, "loglevel 05").ok());
    EXPECT_EQ(5, GetDefaultLogLevel());
    ASSERT_TRUE(Console(&pipe, "loglevel 7").ok());
    ASSERT_TRUE(Console(&pipe, "loglevel LVTEST 8").ok());
    EXPECT_EQ(7, GetDefaultLogLevel());
    EXPECT_FALSE(IsLogLevelOff("LVTEST", kLogDebug));
    EXPECT_TRUE(IsLogLevelOff("LVTEST", kLogError));
    {
        test::LogCapture log;
        EXPECT_TRUE(Console(&pipe, "loglevel LVTEST").ok());
        EXPECT_TRUE(log.Contains(" argc[ 2 ] must be >= 4, use <loglevel module xxx>"))
            << log.text();
    }
    {
        test::LogCapture log;
        EXPECT_TRUE(Console(&pipe, "loglevel").ok());
        EXPECT_TRUE(log.Contains(" argc[ 1 ] must be >= 3, use <loglevel xxx xxx>")) << log.text();
    }
    {
        // A mask with a leading minus does not begin with a digit: it is a module name, so the
        // default mask stays and only the missing word is logged.
        test::LogCapture log;
        const int before = GetDefaultLogLevel();
        EXPECT_TRUE(Console(&pipe, "loglevel -1").ok());
        EXPECT_EQ(before, GetDefaultLogLevel());
        EXPECT_TRUE(log.Contains(" argc[ 2 ] must be >= 4, use <loglevel module xxx>"))
            << log.text();
    }
    SetModuleLogLevel("all", saved);
    SetDefaultLogLevel(saved);
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// "proto" writes the running graph's configuration as JSON indented by four blanks; the console's
// own texts answer a failed write with a failure.
TEST_F(ZvPipeTest, protoWritesTheRunningGraphIndentedByFour) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    ASSERT_TRUE(Console(&pipe, "proto p.txt").ok());
    const std::string text = ReadFile(kv::cameraPath("./p.txt"));
    EXPECT_NE(std::string::npos, text.find("\n{\n    \"")) << text;
    EXPECT_NE(std::string::npos, text.find("\n    \"graph_name\": \"front_one\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\n            \"name\": \"op\"")) << text;
    // A text the console composes itself and could not write is the command's failure, not OK.
    for (const char* cmd : {"proto", "frame_cnt", "using_packet"}) {
        const Status st = Console(&pipe, std::string(cmd) + " no_such_dir/x.txt");
        EXPECT_EQ(kInternal, st.code()) << cmd;
        EXPECT_NE(std::string::npos, st.message().find(" write failed: ")) << cmd;
    }
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, consoleCommandsOfTheHost) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    int calls = 0;
    ASSERT_TRUE(pipe.DebugRegister(
                        "host_cmd",
                        [&](int argc, char**) {
                            calls += argc;
                            return Status();
                        },
                        "host command", true)
                    .ok());
    EXPECT_TRUE(pipe.HasDebugCmd("host_cmd"));
    EXPECT_TRUE(pipe.HasDebugCmd("help"));
    char a0[] = "host_cmd", a1[] = "x";
    char* argv[] = {a0, a1};
    EXPECT_TRUE(pipe.Debug(2, argv).ok());
    EXPECT_EQ(2, calls);
    // A second registration of the name is refused and the first one keeps answering.
    EXPECT_EQ(
        kAlreadyExists,
        pipe.DebugRegister(
                "host_cmd", [](int, char**) { return Status(kInternal, "second"); }, "second", true)
            .code());
    EXPECT_TRUE(pipe.Debug(2, argv).ok());
    EXPECT_EQ(4, calls);
    ASSERT_TRUE(pipe.DebugRegister("host_cmd", nullptr, "", false).ok());
    EXPECT_FALSE(pipe.HasDebugCmd("host_cmd"));
    EXPECT_EQ(kInvalidArgument, pipe.Debug(2, argv).code());
    EXPECT_EQ(kUnavailable, pipe.DebugRegister("host_cmd", nullptr, "", false).code());
    EXPECT_EQ(kAlreadyExists, pipe.DebugRegister(
                                      "help", [](int, char**) { return Status(); }, "", true)
                                  .code());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, consoleTimeTablesAndTracerFiles) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    auto feed = [&](int from, int count) {
        const int32_t before = script_.outputs.load();
        for (int i = from; i < from + count; ++i)
            ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == before + count; }));
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    };
    ASSERT_TRUE(Console(&pipe, "time_en 1").ok());
    ASSERT_TRUE(Console(&pipe, "time_print 1 1 t.txt 0").ok());
    feed(1, 3);
    const std::string tables = ReadFile(kv::cameraPath("./t.txt"));
    EXPECT_EQ(3u, CountOf(tables, "TimeStamp with frame")) << tables;
    // Each table lists its points by rising tick: the input first, the output last.
    for (size_t at = tables.find("TimeStamp with frame"); at != std::string::npos;
         at = tables.find("TimeStamp with frame", at + 1)) {
        const size_t in = tables.find("pipe_in", at), out = tables.find("pipe_out", at);
        ASSERT_NE(std::string::npos, in);
        ASSERT_NE(std::string::npos, out);
        EXPECT_LT(in, out);
    }
    ASSERT_TRUE(Console(&pipe, "time_en 0").ok());
    feed(10, 2);
    EXPECT_EQ(tables, ReadFile(kv::cameraPath("./t.txt")));
    {
        // With a size in KiB the file starts anew before it would grow past it: never more than
        // one table beyond the limit. Twelve tables pass it by far.
        ASSERT_TRUE(Console(&pipe, "time_en 1").ok());
        ASSERT_TRUE(Console(&pipe, "time_print 1 1 tcap.txt 1").ok());
        feed(30, 12);
        ASSERT_TRUE(Console(&pipe, "time_en 0").ok());
        const std::string cap = ReadFile(kv::cameraPath("./tcap.txt"));
        EXPECT_LE(1u, CountOf(cap, "TimeStamp with frame")) << cap;
        EXPECT_TRUE(cap.size() < 1024 || CountOf(cap, "TimeStamp with frame") == 1) << cap;
    }

    ASSERT_TRUE(Console(&pipe, "tracer_en 1").ok());
    feed(20, 2);
    // Switched on again by the same pipeline: the tracer keeps what it recorded.
    ASSERT_TRUE(Console(&pipe, "tracer_en 1").ok());
    ASSERT_TRUE(Console(&pipe, "tracer_print tr.json").ok());
    {
        const nlohmann::json trace =
            nlohmann::json::parse(ReadFile(kv::cameraPath("./tr.json")), nullptr, false);
        ASSERT_TRUE(trace.contains("traceEvents")) << ReadFile(kv::cameraPath("./tr.json"));
        std::map<std::string, int> named;
        for (const nlohmann::json& e : trace["traceEvents"])
            if (e.value("ph", "") == "M" && e.value("name", "") == "thread_name")
                ++named[e["args"].value("name", "")];
        // Workers are named after their own thread id; the tracer keeps at most 128 threads of
        // the process, a long run of cases may have filled it.
        int workers = 0;
        if (named.size() < 128) {
            for (const std::string& tid : TaskIds()) {
                const std::string comm = ReadFile("/proc/self/task/" + tid + "/comm");
                const std::string name = comm.substr(0, comm.find('\n'));
                const std::string tail = "/" + tid;
                if (name.size() <= tail.size() ||
                    name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                    continue;
                ++workers;
                EXPECT_EQ(1, named[name]) << name;
            }
            EXPECT_LE(2, workers);
            // The operator's runs are bracketed: one begin and one end per frame.
            std::map<std::string, int> phases;
            for (const nlohmann::json& e : trace["traceEvents"])
                if (e.value("cat", "") == "generic" && e.value("name", "") == "op")
                    ++phases[e.value("ph", "")];
            EXPECT_EQ(2, phases["B"]) << ReadFile(kv::cameraPath("./tr.json"));
            EXPECT_EQ(2, phases["E"]);
        }
    }
    ASSERT_TRUE(Console(&pipe, "tracer_en 0").ok());
    // Its last user gone, the tracer drops what it recorded: a report names the threads only.
    ASSERT_TRUE(Console(&pipe, "tracer_print tr0.json").ok());
    {
        const nlohmann::json trace =
            nlohmann::json::parse(ReadFile(kv::cameraPath("./tr0.json")), nullptr, false);
        ASSERT_TRUE(trace.contains("traceEvents")) << ReadFile(kv::cameraPath("./tr0.json"));
        for (const nlohmann::json& e : trace["traceEvents"]) EXPECT_EQ("M", e.value("ph", ""));
    }

    ASSERT_TRUE(Console(&pipe, "frame_cnt counts.txt").ok());
    EXPECT_NE(std::string::npos,
              ReadFile(kv::cameraPath("./counts.txt")).find("Camera Recv-Release Info"));
    for (const char* line :
         {"tracer_print /tmp/tr.json", "time_print 1 1 ../t.txt", "frame_cnt ../../x.txt",
          "proto /etc/x", "data ../d.txt", "alg_io all", "alg_io all result 1 /io.txt",
          "thread /t.txt", "thread_use_en 1 ../u.txt", "op_cnt /c.txt", "tracer_en", "time_print 1",
          "all ../a.txt"}) {
        EXPECT_EQ(kInvalidArgument, Console(&pipe, line).code()) << line;
    }
    EXPECT_EQ(kInvalidArgument, Console(&pipe, "").code());
    // "all" stops at its first failing command and answers with that command's usage text.
    const std::string refused = Console(&pipe, "all ../a.txt").message();
    EXPECT_NE(std::string::npos, refused.find(" failed, use:\n  data:")) << refused;
    // Too few words for the profilers: switching off needs no epoch, switching on needs two more.
    const struct {
        const char* line;
        const char* usage;  // the start of the message; empty: the command succeeds
    } profiler_cases[] = {
        {"profiler_en all",
         "usage: <profiler_en> <op:name of op,all for all op> <en:0/1> <epoch> "
         "<print_each_epoch> [full_path_log_file] failed, use:"},
        {"profiler_en all 1 10",
         "usage: <profiler_en> <op:name of op,all for all op> <0/1> <epoch> "
         "<print_each_epoch> [full_path_log_file] failed, use:"},
        {"profiler_en all 0", ""},
    };
    for (const auto& c : profiler_cases) {
        const Status st = Console(&pipe, c.line);
        if (*c.usage) {
            EXPECT_EQ(kInvalidArgument, st.code()) << c.line;
            EXPECT_EQ(0u, st.message().find(c.usage)) << st.message();
        } else {
            EXPECT_TRUE(st.ok()) << c.line << ": " << st.message();
        }
    }
    EXPECT_TRUE(Console(&pipe, "loglevel").ok());
    EXPECT_TRUE(Console(&pipe, "alg_io all result 1 io.txt 64").ok());
    EXPECT_TRUE(Console(&pipe, "alg_io all result 0").ok());
    {
        // "all" runs these twelve commands, each once.
        test::LogCapture log;
        EXPECT_TRUE(Console(&pipe, "all all.txt").ok());
        std::multiset<std::string> ran;
        const std::string mark = "zvpipe debug all cmd: ";
        for (size_t at = log.text().find(mark); at != std::string::npos;
             at = log.text().find(mark, at + 1)) {
            const size_t from = at + mark.size();
            ran.insert(log.text().substr(from, log.text().find_first_of(" \n", from) - from));
        }
        EXPECT_EQ(
            (std::multiset<std::string>{"data", "frame_cnt", "input_check", "op_cnt", "proto",
                                        "remain_packet", "shard_queue", "thread", "thread_use_en",
                                        "thread_use_print", "using_packet", "version"}),
            ran)
            << log.text();
    }
    // Without a file word every command writes only to the log.
    EXPECT_TRUE(Console(&pipe, "all").ok());
    const std::string all = ReadFile(kv::cameraPath("./all.txt"));
    EXPECT_NE(std::string::npos, all.find("version: 9.0.0."));
    EXPECT_NE(std::string::npos, all.find("Input Que Information"));
    // No operator missed an input: the input-check table is not printed.
    EXPECT_EQ(std::string::npos, all.find("NotFindInput"));
    EXPECT_NE(std::string::npos, all.find("ThreadPool scheduler information"));
    EXPECT_NE(std::string::npos, all.find("Using packet information: 0\n"));
    EXPECT_NE(std::string::npos, all.find("ShardQueueInfo"));
    EXPECT_NE(std::string::npos, all.find("\"front_one\""));
    // Each command runs under its own name: the pools answer "thread" and "thread_use_print".
    EXPECT_LE(2u, CountOf(all, "thread pool name: ")) << all;
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, performanceReportAppendsOneLinePerRequest) {
    script_.sleep_ms = 2;
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    // Nothing timed yet: no report line.
    ASSERT_TRUE(Console(&pipe, "perf_rep p").ok());
    EXPECT_FALSE(std::ifstream(kv::cameraPath("./p/Alg_Time.json")).good());
    ASSERT_TRUE(Console(&pipe, "profiler_en all 1 1 0").ok());
    // Three runs of different lengths, one after the other.
    const auto runs_began = std::chrono::steady_clock::now();
    for (int i = 1; i <= 3; ++i) {
        script_.sleep_ms = 4 * i - 2;
        ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, i)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == i; }));
    }
    // Every run lies inside the time the three took together.
    const int64_t runs_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - runs_began)
                                .count();
    // A missing report directory is not made: the report is lost and the command fails.
    EXPECT_FALSE(Console(&pipe, "perf_rep p").ok());
    EXPECT_FALSE(std::filesystem::exists(kv::cameraPath("./p")));
    ASSERT_TRUE(std::filesystem::create_directories(kv::cameraPath("./p")));
    // Without a size the file keeps every line, however long it grows.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Console(&pipe, "perf_rep p").ok());
    const std::string text = ReadFile(kv::cameraPath("./p/Alg_Time.json"));
    ASSERT_GT(text.size(), 1024u);
    ASSERT_EQ(12u, CountOf(text, "\n")) << text;
    const std::string first = text.substr(0, text.find('\n'));
    // Keys in ascending order, no blanks.
    EXPECT_EQ(0u, first.find(R"({"Alg_Values":[{"Alg_fps":)")) << first;
    EXPECT_EQ(std::string::npos, first.find(' '));
    const nlohmann::json doc = nlohmann::json::parse(first);
    EXPECT_EQ("front_one", doc["pstContainerObj"]);
    ASSERT_EQ(1u, doc["Alg_Values"].size());
    const nlohmann::json& op = doc["Alg_Values"][0];
    EXPECT_EQ("op", op["Run_algName"]);
    EXPECT_EQ(2, op["Run_cameraId"]);
    EXPECT_EQ("op", op["Create_algName"]);
    EXPECT_EQ(-1, op["Create_cameraId"]);  // the operator serves no one camera
    EXPECT_LE(0, op["Create_createTimeMs"].get<int>());
    // Three runs: at most three a second (none while less than a second has passed).
    EXPECT_LE(op["Alg_fps"].get<int>(), 3) << first;
    // Run times are microseconds: the operator sleeps 2 ms.
    EXPECT_GE(op["Run_minTimeMs"].get<int>(), 1500);
    EXPECT_GE(op["Run_maxTimeMs"].get<int>(), 9500);
    EXPECT_LE(op["Run_maxTimeMs"].get<int64_t>(), runs_us) << first;
    // The average of runs that differ lies strictly between the shortest and the longest.
    EXPECT_LT(op["Run_minTimeMs"].get<int>(), op["Run_avgTimeMs"].get<int>()) << first;
    EXPECT_LT(op["Run_avgTimeMs"].get<int>(), op["Run_maxTimeMs"].get<int>()) << first;
    // An absolute directory is taken as it stands.
    const std::string absolute = kv::cameraRoot() + "/abs/p";
    ASSERT_TRUE(std::filesystem::create_directories(absolute));
    ASSERT_TRUE(Console(&pipe, "perf_rep " + absolute).ok());
    EXPECT_EQ(1u, CountOf(ReadFile(absolute + "/Alg_Time.json"), "\n"));
    // With a size in KiB, a report that would grow the file past it starts the file anew.
    ASSERT_TRUE(Console(&pipe, "perf_rep p 1").ok());
    EXPECT_EQ(1u, CountOf(ReadFile(kv::cameraPath("./p/Alg_Time.json")), "\n"));
    // Without a directory the report goes below the default one.
    ASSERT_TRUE(std::filesystem::create_directories(kv::cameraPath("./PerformanceDataResult")));
    ASSERT_TRUE(Console(&pipe, "perf_rep").ok());
    EXPECT_EQ(1u, CountOf(ReadFile(kv::cameraPath("./PerformanceDataResult/Alg_Time.json")), "\n"));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, nodeVisualDumpSamplesUntilEndAndStopsAtDeInitialize) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    const int threads = ThreadCount();
    // The command word alone does nothing and answers OK.
    EXPECT_TRUE(Console(&pipe, "pipeline_visual").ok());
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    // A dump samples operators that have run; it ends at once when none has.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i).SetFrameId(100 + i)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 3; }));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 5 v.json").ok());
    // The samples go to the word with ".json" added, whatever it ends in.
    const std::string file = kv::cameraPath("./v.json.json");
    ASSERT_TRUE(WaitFor([&] { return CountOf(ReadFile(file), "\"runned_cnt\":3") >= 2; }))
        << ReadFile(file);
    const std::string text = ReadFile(file);
    const nlohmann::json sample = nlohmann::json::parse(text.substr(0, text.find('\n')));
    EXPECT_EQ("front_one", sample["graph_name"]);
    EXPECT_EQ(5, sample["record_time_interval"]);
    // Every frame has left the operator: it is sampled idle, with its latest camera.
    ASSERT_EQ(1u, sample["node_info"].size()) << text;
    const nlohmann::json& node = sample["node_info"][0];
    EXPECT_EQ("op", node["node_name"]);
    EXPECT_EQ("idle", node["run_status"]);
    EXPECT_EQ(1, node["camera_id"]);
    EXPECT_EQ(103, node["frame_id"]);  // the latest run's packet
    // The time stamp is that of the latest run's frame, the third.
    EXPECT_EQ(1003, sample["time_stamp"].get<int64_t>()) << text;
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    const std::string ended = ReadFile(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ended, ReadFile(file));
    EXPECT_EQ(kInvalidArgument, Console(&pipe, "pipeline_visual 5 /tmp/v.json").code());
    // The profiler switch of the console is the graph's too: switching it off ends a dump.
    // Switching profilers on starts their figures anew: the dumps below sample fresh runs.
    auto feed = [&](int from) {
        const int32_t before = script_.outputs.load();
        for (int i = from; i < from + 3; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == before + 3; }));
    };
    ASSERT_TRUE(Console(&pipe, "profiler_en all 1 1 0").ok());
    feed(10);
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 5 x").ok());
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(kv::cameraPath("./x.json")).empty(); }));
    {
        // The run count is every frame the operator has handled, not only those of this period.
        const std::string x = ReadFile(kv::cameraPath("./x.json"));
        const nlohmann::json fresh = nlohmann::json::parse(x.substr(0, x.find('\n')));
        ASSERT_EQ(1u, fresh["node_info"].size()) << x;
        EXPECT_EQ(6, fresh["node_info"][0]["runned_cnt"]) << x;
    }
    ASSERT_TRUE(Console(&pipe, "profiler_en all 0").ok());
    // A sample under way may still land; after that the file stays as it is.
    EXPECT_TRUE(WaitFor([&] {
        const std::string before = ReadFile(kv::cameraPath("./x.json"));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return before == ReadFile(kv::cameraPath("./x.json"));
    }));
    // A dump still running at DeInitialize is stopped and joined there.
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    feed(20);
    // A lone number names no file: nothing starts, so the next start below is not ignored.
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 7").ok());
    ASSERT_TRUE(Console(&pipe, "pipeline_visual w").ok());
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(kv::cameraPath("./w.json")).empty(); }));
    EXPECT_GT(ThreadCount(), threads);
    EXPECT_TRUE(pipe.DeInitialize().ok());
    // The two workers and the dump thread are gone with the teardown (threads of earlier cases
    // may still be leaving, never coming).
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threads - 2; })) << ThreadCount();
    const std::string after = ReadFile(kv::cameraPath("./w.json"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(after, ReadFile(kv::cameraPath("./w.json")));
}

TEST_F(ZvPipeTest, aNewDumpIntervalWakesTheWaitingSampler) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 3; }));
    // A dump paced at ten minutes: its first sample is far away...
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 600000 slow").ok());
    // ...until the interval is changed under it; the dump goes on into its own file.
    ASSERT_TRUE(Console(&pipe, "pipeline_visual interval 5").ok());
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(kv::cameraPath("./slow.json")).empty(); }));
    EXPECT_TRUE(ReadFile(kv::cameraPath("./5.json")).empty());
    // The samples keep naming the interval the dump was started with.
    const std::string slow = ReadFile(kv::cameraPath("./slow.json"));
    EXPECT_EQ(600000,
              nlohmann::json::parse(slow.substr(0, slow.find('\n')))["record_time_interval"])
        << slow;
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    // With no dump running, "interval" and a number start one into the file of that number at
    // the default pace, which the samples name, and then change the pace.
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    for (int i = 4; i <= 6; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 6; }));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual interval 50").ok());
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(kv::cameraPath("./50.json")).empty(); }));
    const std::string fifty = ReadFile(kv::cameraPath("./50.json"));
    EXPECT_EQ(10, nlohmann::json::parse(fifty.substr(0, fifty.find('\n')))["record_time_interval"])
        << fifty;
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A dump whose first sample finds no operator with a finished run ends by itself, without a file:
// the next start is not ignored as one of a running dump.
TEST_F(ZvPipeTest, nodeVisualDumpWithNothingTimedEndsByItself) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    test::LogCapture log;
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    const std::string mark = "enter in saveNodeInfos thread!";
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 5 none").ok());
    EXPECT_TRUE(WaitFor([&] {
        EXPECT_TRUE(Console(&pipe, "pipeline_visual 5 none").ok());
        return CountOf(log.text(), mark) >= 2;
    })) << log.text();
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    EXPECT_FALSE(std::filesystem::exists(kv::cameraPath("./none.json")));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// An operator caught inside its run is sampled "running", and its average run time is the one the
// time report gives for the same runs.
TEST_F(ZvPipeTest, nodeVisualSampleShowsAnOperatorInsideItsRun) {
    script_.create_sleep_ms = 20;
    const auto start_began = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    const int64_t start_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start_began)
                                 .count();
    ZvPipe& pipe = *pipe_;
    struct Release {
        Script& s;
        ~Release() { s.hold = false; }
    } release{script_};
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    // Runs of different lengths: the average differs from the longest and the shortest.
    for (int i = 1; i <= 3; ++i) {
        script_.sleep_ms = 4 * i - 2;
        ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == i; }));
    }
    script_.sleep_ms = 0;
    script_.hold = true;
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 4)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.processes.load() == 4; }));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 5 busy").ok());
    const std::string file = kv::cameraPath("./busy.json");
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(file).empty(); }));
    ASSERT_TRUE(std::filesystem::create_directories(kv::cameraPath("./busy_rep")));
    ASSERT_TRUE(Console(&pipe, "perf_rep busy_rep").ok());
    ASSERT_TRUE(Console(&pipe, "profiler_print busy_prof.txt").ok());
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    script_.hold = false;
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 4; }));
    const std::string text = ReadFile(file);
    const nlohmann::json sample = nlohmann::json::parse(text.substr(0, text.find('\n')));
    ASSERT_EQ(1u, sample["node_info"].size()) << text;
    const nlohmann::json& node = sample["node_info"][0];
    EXPECT_EQ("running", node["run_status"]) << text;
    const std::string rep = ReadFile(kv::cameraPath("./busy_rep/Alg_Time.json"));
    const nlohmann::json op = nlohmann::json::parse(rep.substr(0, rep.find('\n')))["Alg_Values"][0];
    // No run ended between the two reports: both read the same three runs.
    EXPECT_EQ(op["Run_avgTimeMs"].get<int64_t>(), node["ave_time"].get<int64_t>()) << text << rep;
    EXPECT_LT(op["Run_minTimeMs"].get<int>(), op["Run_avgTimeMs"].get<int>()) << rep;
    EXPECT_LT(op["Run_avgTimeMs"].get<int>(), op["Run_maxTimeMs"].get<int>()) << rep;
    // The creation time is that of the operator's creation, in milliseconds.
    EXPECT_LE(20, op["Create_createTimeMs"].get<int64_t>()) << rep;
    EXPECT_GE(start_ms, op["Create_createTimeMs"].get<int64_t>()) << rep;
    // The throughput is the profiler table's, not its run count.
    const std::string prof = ReadFile(kv::cameraPath("./busy_prof.txt"));
    const auto ops = Body(prof, {"id", "Op Name", "TotalNum", "TotalTime", "Avg(us)", "Max(us)",
                                 "Min(us)", "Throughout(fps)"});
    ASSERT_EQ(1u, ops.size()) << prof;
    EXPECT_EQ("3", ops[0][2]) << prof;
    EXPECT_EQ(ops[0][7], std::to_string(op["Alg_fps"].get<int>())) << prof << rep;
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// Two operator instances in one sample: each has its own entry, and the sample's time stamp is
// that of the instance listed last.
TEST_F(ZvPipeTest, nodeVisualSampleStampsWithTheLastListedOperator) {
    kv::test::ScopedCameraRoot root;
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_camera_group", {{"front_sleep_op", Table()}});
    ASSERT_NO_FATAL_FAILURE(StartCameraGroup(&pipe, &p));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual start").ok());
    // Two cameras, one per instance, with frames of their own time stamps.
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(0, 1).SetFrameId(1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 2).SetFrameId(2)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 2; }));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual 5 g").ok());
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(kv::cameraPath("./g.json")).empty(); }));
    ASSERT_TRUE(Console(&pipe, "pipeline_visual end").ok());
    const std::string text = ReadFile(kv::cameraPath("./g.json"));
    const nlohmann::json sample = nlohmann::json::parse(text.substr(0, text.find('\n')));
    const nlohmann::json& nodes = sample["node_info"];
    ASSERT_EQ(2u, nodes.size()) << text;
    EXPECT_EQ("op_0", nodes[0]["node_name"]);
    EXPECT_EQ("op_1", nodes[1]["node_name"]);
    ASSERT_NE(nodes[0]["frame_id"], nodes[1]["frame_id"]) << text;
    // A frame's time stamp is 1000 above its frame id.
    EXPECT_EQ(1000 + nodes[1]["frame_id"].get<int64_t>(), sample["time_stamp"].get<int64_t>())
        << text;
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// The queue table while an operator holds its first frame: the frames behind it are queued; a
// flush discards them and the table says so, apart from what was processed and bypassed.
TEST_F(ZvPipeTest, queueTableShowsQueuedAndDiscardedFrames) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    struct Release {
        Script& s;
        ~Release() { s.hold = false; }
    } release{script_};
    script_.hold = true;
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.processes.load() == 1; }));
    for (int i = 2; i <= 4; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
    using Table = std::vector<std::vector<std::string>>;
    auto queue_row = [&](const std::string& file) {
        EXPECT_TRUE(Console(&pipe, "data " + file).ok());
        const std::string text = ReadFile(kv::cameraPath("./" + file));
        const Table rows = Body(
            text, {"id", "Op Name", "MaxSize", "CurSize", "Recv", "Process", "Bypass", "Discard"});
        EXPECT_EQ(1u, rows.size()) << text;
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    };
    std::vector<std::string> held;
    {
        // The table goes to the log as well, at DEBUG.
        test::LogCapture log;
        held = queue_row("d1.txt");
        EXPECT_TRUE(log.Contains("DEBUG")) << log.text();
        EXPECT_FALSE(log.Contains("FATAL")) << log.text();
        EXPECT_TRUE(log.Contains("Input Que Information")) << log.text();
    }
    ASSERT_EQ(8u, held.size());
    EXPECT_EQ("3", held[3]);  // CurSize
    EXPECT_EQ("4", held[4]);  // Recv
    PipeCtrlParam flush;
    flush.camera_ids = {1};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).ok());
    script_.hold = false;
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_EQ(1, script_.processes.load());
    const std::vector<std::string> after = queue_row("d2.txt");
    ASSERT_EQ(8u, after.size());
    EXPECT_EQ((std::vector<std::string>{"0", "4", "1", "0", "3"}),
              std::vector<std::string>(after.begin() + 3, after.end()));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// profiler_en's fourth word switches the table printed at the end of each epoch into the
// command's file; a file word that leaves the dump directory is refused and named back.
TEST_F(ZvPipeTest, profilerEpochTablesFollowTheirSwitch) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    auto feed = [&](int64_t from) {
        for (int64_t ts = from; ts < from + 3; ++ts) {
            const int32_t before = script_.outputs.load();
            ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, ts)}).ok());
            ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == before + 1; }));
        }
    };
    {
        const Status st = Console(&pipe, "profiler_en all 1 1 1 each.txt");
        ASSERT_TRUE(st.ok()) << st.message();
    }
    ASSERT_NO_FATAL_FAILURE(feed(1));
    EXPECT_LE(1u, CountOf(ReadFile(kv::cameraPath("./each.txt")), "epoch:1 total frame:"))
        << ReadFile(kv::cameraPath("./each.txt"));
    {
        // With a size in KiB the file starts anew before it would grow past it: never more than
        // one table beyond the limit. Twelve tables pass it by far.
        ASSERT_TRUE(Console(&pipe, "profiler_en all 1 1 1 cap.txt 1").ok());
        for (int64_t from = 100; from < 112; from += 3) ASSERT_NO_FATAL_FAILURE(feed(from));
        const std::string cap = ReadFile(kv::cameraPath("./cap.txt"));
        EXPECT_LE(1u, CountOf(cap, "epoch:1 total frame:")) << cap;
        EXPECT_TRUE(cap.size() < 1024 || CountOf(cap, "epoch:1 total frame:") == 1) << cap;
    }
    ASSERT_TRUE(Console(&pipe, "profiler_en all 1 1 0 quiet.txt").ok());
    ASSERT_NO_FATAL_FAILURE(feed(10));
    EXPECT_EQ("", ReadFile(kv::cameraPath("./quiet.txt")));
    // The API call counts go to the file named, too.
    ASSERT_TRUE(Console(&pipe, "call_alg_api_cnt api.txt").ok());
    EXPECT_NE(std::string::npos,
              ReadFile(kv::cameraPath("./api.txt")).find("Op Name: op call alg api info"))
        << ReadFile(kv::cameraPath("./api.txt"));
    for (const char* cmd : {"help", "op_cnt", "frame_cnt", "data", "call_alg_api_cnt"}) {
        const Status st = Console(&pipe, std::string(cmd) + " ../out.txt");
        EXPECT_EQ(kInvalidArgument, st.code()) << cmd;
        EXPECT_NE(std::string::npos,
                  st.message().find(" file must stay inside the dump directory: ../out.txt"))
            << cmd << ": " << st.message();
    }
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, consoleTablesInTheirShapes) {
    kv::test::ScopedCameraRoot root;
    script_.keep_camera = 2;
    ZvPipe pipe;
    ASSERT_NO_FATAL_FAILURE(StartThree(&pipe));
    // Nothing timed and nothing missed yet: those two tables are not printed at all.
    ASSERT_TRUE(Console(&pipe, "profiler_print prof0.txt").ok());
    ASSERT_TRUE(Console(&pipe, "input_check ic0.txt").ok());
    EXPECT_EQ("", ReadFile(kv::cameraPath("./prof0.txt")));
    EXPECT_EQ("", ReadFile(kv::cameraPath("./ic0.txt")));

    ASSERT_TRUE(Console(&pipe, "profiler_en all 1 100 0").ok());
    script_.sleep_ms = 2;  // every run takes at least 2 ms
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
    {
        // The held frame carries two more entries: one without a payload.
        Packet held = Frame(2, 10);
        held.Get().inputs.push_back({"empty", nullptr});
        held.Get().inputs.push_back({"third", std::make_shared<int>(3)});
        ASSERT_TRUE(pipe.PutData({"in"}, {held}).ok());
    }
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 4; })) << script_.outputs.load();
    PipeCtrlParam wait;
    wait.camera_id = 1;
    wait.wait_limit_ms = 5000;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());

    // Camera 2's frame is still held by the test: received, not released.
    ASSERT_TRUE(Console(&pipe, "frame_cnt f.txt").ok());
    const std::string counts = ReadFile(kv::cameraPath("./f.txt"));
    EXPECT_NE(std::string::npos, counts.find("Camera Recv-Release Info"));
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Table{{"All", "4", "3"}, {"1", "3", "3"}, {"2", "1", "0"}}),
              Body(counts, {"CameraId", "Recv", "Release"}))
        << counts;

    ASSERT_TRUE(Console(&pipe, "using_packet u.txt").ok());
    const std::string using_text = ReadFile(kv::cameraPath("./u.txt"));
    EXPECT_NE(std::string::npos,
              using_text.find("Using packet information: 1\ncamera_id:2\nframe_id :10\n"
                              "idx:0\"image use_count:"))
        << using_text;
    EXPECT_NE(std::string::npos,
              using_text.find("\nidx:1\"empty use_count:0\"\nidx:2\"third use_count:1\"\n"))
        << using_text;

    ASSERT_TRUE(Console(&pipe, "data d.txt").ok());
    const std::string data = ReadFile(kv::cameraPath("./d.txt"));
    EXPECT_NE(std::string::npos, data.find("Input Que Information"));
    const Table queues =
        Body(data, {"id", "Op Name", "MaxSize", "CurSize", "Recv", "Process", "Bypass", "Discard"});
    ASSERT_EQ(3u, queues.size()) << data;
    for (size_t i = 0; i < queues.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(8u, queues[i].size());
        EXPECT_EQ(std::to_string(i), queues[i][0]);
        EXPECT_EQ("100", queues[i][2]);  // the graph's default queue limit
        EXPECT_EQ("0", queues[i][3]);    // nothing queued
        EXPECT_EQ("4", queues[i][4]);
        EXPECT_EQ("4", queues[i][5]);  // each frame processed
        EXPECT_EQ("0", queues[i][6]);
        EXPECT_EQ("0", queues[i][7]);
    }

    {
        // Every executor of the graph reports under its name; the graph's own pool is named after
        // the graph.
        test::LogCapture log;
        ASSERT_TRUE(Console(&pipe, "thread t.txt").ok());
        EXPECT_TRUE(log.Contains("ThreadPool:")) << log.text();
        EXPECT_TRUE(log.Contains("front_three")) << log.text();
    }
    const std::string tasks = ReadFile(kv::cameraPath("./t.txt"));
    EXPECT_NE(std::string::npos, tasks.find("ThreadPool scheduler information"));
    const Table nodes = Body(tasks, {"id", "Op Name", "Cb Cnt", "Not Ready", "Ready", "PacketCnt",
                                     "ScheduleCnt", "MaxFrameSize", "MinFrameSize"});
    ASSERT_EQ(3u, nodes.size()) << tasks;
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(9u, nodes[i].size());
        EXPECT_EQ(std::to_string(i), nodes[i][0]);
        EXPECT_EQ(std::string(1, static_cast<char>('a' + i)), nodes[i][1]);
        EXPECT_EQ("4", nodes[i][4]) << tasks;  // ready once per frame
        EXPECT_EQ("4", nodes[i][5]) << tasks;
        EXPECT_LE(4, std::stoi(nodes[i][6])) << tasks;
    }

    ASSERT_TRUE(Console(&pipe, "profiler_print prof.txt").ok());
    const std::string prof = ReadFile(kv::cameraPath("./prof.txt"));
    EXPECT_NE(std::string::npos, prof.find("Profiler Info"));
    const Table ops = Body(prof, {"id", "Op Name", "TotalNum", "TotalTime", "Avg(us)", "Max(us)",
                                  "Min(us)", "Throughout(fps)"});
    ASSERT_EQ(3u, ops.size()) << prof;
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(std::string(1, static_cast<char>('a' + i)), ops[i][1]);
        EXPECT_EQ("4", ops[i][2]);
        EXPECT_LE(1500, std::stoll(ops[i][6])) << prof;  // no run was shorter than 2 ms
        EXPECT_GE(4, std::stoll(ops[i][7])) << prof;     // four runs: at most four a second
        // min <= avg <= max
        EXPECT_LE(std::stoll(ops[i][6]), std::stoll(ops[i][4])) << prof;
        EXPECT_LE(std::stoll(ops[i][4]), std::stoll(ops[i][5])) << prof;
    }

    // A frame without the operators' input: the first node counts the miss.
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 20, "other")}).ok());
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    ASSERT_TRUE(Console(&pipe, "input_check ic.txt").ok());
    const std::string checks = ReadFile(kv::cameraPath("./ic.txt"));
    const Table misses = Body(checks, {"Id", "Op Name", "NotFindInput", "Cnt"});
    ASSERT_FALSE(misses.empty()) << checks;
    EXPECT_EQ((std::vector<std::string>{"0", "a", "image", "1"}), misses[0]);
    for (size_t i = 0; i < misses.size(); ++i) EXPECT_EQ(std::to_string(i), misses[i][0]);

    ASSERT_TRUE(Console(&pipe, "shard_queue s.txt").ok());
    EXPECT_EQ(3u, CountOf(ReadFile(kv::cameraPath("./s.txt")), "ShardQueueInfo"));
    ASSERT_TRUE(Console(&pipe, "remain_packet r.txt").ok());
    EXPECT_EQ(3u, CountOf(ReadFile(kv::cameraPath("./r.txt")), "RemainQueInfo"));
    EXPECT_EQ(kInvalidArgument, Console(&pipe, "shard_queue ../s.txt").code());
    // A queue table that cannot be written is only logged; the scheduler table's failure is the
    // command's answer.
    EXPECT_TRUE(Console(&pipe, "data no_such_dir/d.txt").ok());
    EXPECT_FALSE(Console(&pipe, "thread no_such_dir/t.txt").ok());

    DropKept();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, consoleUsageTextsAndDispatch) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    const std::string b19(19, ' '), b20(20, ' '), b30(30, ' ');
    struct Case {
        const char* name;
        std::string usage;
    };
    const Case cases[] = {
        {"shard_queue", "\n  shard_queue:             print shard_queue info;\n" + b19 +
                            "usage: <shard_queue> [full_path_log_file]\n" + b19 +
                            "example: shard_queue ./shard_queue.txt\n  "},
        {"perf_rep",
         "\n  save_performance_report:    save performance report to "
         "PerformanceDataResult/;\n" +
             b20 + "usage: \t  1.<perf_rep> [report_file_full_path]\n" + b20 +
             "example:  perf_rep ./PerformanceDataResult/\n  "},
        {"pl data", "\n  pl data:       print input data information of each op;\n" + b19 +
                        "usage: <pl data> [full_path_log_file] [log_file_size]\n" + b19 +
                        "example: pl data ./data.txt\n  "},
        {"pipeline_visual", "\n  pipeline_visual:  print current node of pipeLine json info;\n" +
                                b20 + "usage: \t  1. start/end           //enable on/off\n" + b30 +
                                "2. <record_time_interval> [full_path_log_file]  //set time "
                                "interval and position of save file\n" +
                                b30 + "3. interval <value>  \t\t//set time interval\n" + b20 +
                                "example:  First step:pipeline_visual start;\n" + b30 +
                                "Second step:pipeline_visual 20 ./debug.json;\n" + b30 +
                                "Third step:waiting sometime, and input: pipeline_visual end\n  "},
        {"thread_use_print",
         "\n   thread_use_print:print thread pool thread use ratio "
         "information;\n" +
             b20 + "usage: <thread_use_print> [full_path_log_file]\n  "},
        {"op_cnt", "\n  op_cnt:           print each op runing cnt;\n" + b20 +
                       "usage: <op_cnt> [full_path_log_file] [log_file_size]\n" +
                       std::string(16, ' ') + "]\n  "},
        {"tracer",
         "\n  tracer:            print timepoint of frame each epoch, set \"tracer_en "
         "1\" first;\n" +
             b20 + "usage: <tracer> <full_path_log_file>\n" + std::string(17, ' ') +
             "output the tracer log_file\n  "},
        {"host_cmd", "host usage"},
    };
    ASSERT_TRUE(pipe.DebugRegister(
                        "host_cmd", [](int, char**) { return Status(); }, "host usage", true)
                    .ok());
    ASSERT_TRUE(Console(&pipe, "help h.txt").ok());
    const std::string help = ReadFile(kv::cameraPath("./h.txt"));
    const std::string rule(129, '-');
    for (const Case& c : cases) {
        EXPECT_NE(std::string::npos, help.find(rule + "\ncmd :" + c.name + " \ndesc:" + c.usage +
                                               "\n" + rule + "\n\n"))
            << c.name;
    }
    // 30 built-in names and the host's.
    EXPECT_EQ(31u, CountOf(help, "\ncmd :")) << help;

    ASSERT_TRUE(Console(&pipe, "version v.txt").ok());
    EXPECT_TRUE(std::regex_search(ReadFile(kv::cameraPath("./v.txt")),
                                  std::regex("zvpipe Compiled @[A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} "
                                             "[0-9]{2}:[0-9]{2}:[0-9]{2}\nversion: "
                                             "9\\.0\\.0\\.[0-9a-f]{40}\n")))
        << ReadFile(kv::cameraPath("./v.txt"));

    // A failing handler answers its own message with the registered usage text.
    const Status st = Console(&pipe, "tracer_en");
    EXPECT_EQ(kInvalidArgument, st.code());
    EXPECT_EQ(
        "usage: <tracer_en>  <0/1>  failed, use:\n  tracer_en:        enable tracer of each "
        "time point along pipeline;\n" +
            b20 + "usage: <tracer_en> <0/1>\n  ",
        st.message());
    EXPECT_EQ(" invalid cmd nope", Console(&pipe, "nope").message());
    EXPECT_EQ(" argc must be >= 1", Console(&pipe, "").message());
    // A handler that fails as a C call does (a raw error only) is answered as a failure too.
    ASSERT_TRUE(
        pipe.DebugRegister(
                "host_raw", [](int, char**) { return RawStatus(-2, "raw"); }, "raw usage", true)
            .ok());
    const Status raw = Console(&pipe, "host_raw");
    EXPECT_FALSE(raw.ok());
    EXPECT_EQ(-2, raw.raw_error());
    EXPECT_EQ("raw failed, use:raw usage", raw.message());

    // A removed command stays in the set of "all", which stops there; earlier ones have written.
    ASSERT_TRUE(pipe.DebugRegister("shard_queue", nullptr, "", false).ok());
    const Status all = Console(&pipe, "all all.txt");
    EXPECT_EQ(kInvalidArgument, all.code());
    EXPECT_EQ(0u, all.message().find(" invalid cmd all failed, use:\n  PrintAllCmd:"))
        << all.message();
    const std::string written = ReadFile(kv::cameraPath("./all.txt"));
    EXPECT_NE(std::string::npos, written.find("RemainQueInfo"));
    EXPECT_EQ(std::string::npos, written.find("zvpipe Compiled @"));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, debugSwitchBypassesMarkedOperators) {
    struct Case {
        const char* graph;
        bool bypassed;
    };
    // With the switch on, a node without the mark runs its operator as usual.
    for (const Case c : {Case{"front_bypass_debug", true}, Case{"front_debug_unmarked", false},
                         Case{"front_bypass_plain", false}}) {
        SCOPED_TRACE(c.graph);
        script_.processes = 0;
        ZvPipe pipe;
        ZvPipe::InitParam p = Param(c.graph, {{"front_sleep_op", Table()}});
        ASSERT_TRUE(pipe.Initialize(&p).ok());
        NodeCtrlParam create{"op", 0, nullptr};
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok());
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
        PipeCtrlParam wait;
        wait.camera_id = -1;
        wait.wait_limit_ms = 5000;
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
        EXPECT_EQ(c.bypassed ? 0 : 3, script_.processes.load());
        EXPECT_TRUE(pipe.DeInitialize().ok());
    }
    // Without the switch the mark does nothing even before the operator is created: frames of a
    // node without an operator pass no bypass.
    script_.outputs = 0;
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_bypass_plain", {{"front_sleep_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    PipeCtrlParam cams;
    cams.camera_ids = {-1};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, i)}).ok());
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_EQ(0, script_.outputs.load());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, longFlushWaitsReportTheirProgress) {
    ZvPipe pipe;
    ASSERT_NO_FATAL_FAILURE(StartHoldingOneFrame(&pipe));
    test::LogCapture log;
    PipeCtrlParam flush;
    flush.first.discard = true;
    flush.camera_ids = {2};
    flush.wait = true;
    // Ten 50 ms passes at least, so the every-tenth reports come once whatever the count's phase.
    flush.wait_limit_ms = 600;
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).code());
    EXPECT_TRUE(log.Contains("wait camera_id:")) << log.text();
    const size_t some =
        CountOf(log.text(), "flush total") - CountOf(log.text(), "flush total once");
    EXPECT_LE(1u, some) << log.text();
    flush.camera_ids.clear();
    flush.wait_limit_ms = 250;  // 10 ms passes
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_FLUSH, &flush).code());
    EXPECT_LE(some + 1,
              CountOf(log.text(), "flush total") - CountOf(log.text(), "flush total once"))
        << log.text();
    DropKept();
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// The operator callbacks: each named node gets its record, an unknown name is logged and
// skipped, and the operator-API record under "all" reaches every node whatever else is named.
struct CallbackSeen {
    std::mutex mutex;
    std::map<std::string, int> api_calls;  // operator name -> calls
    std::atomic<int> pre_calls{0};
};
void SeeApi(std::shared_ptr<void> user, OpApiInfo* info) {
    auto* seen = static_cast<CallbackSeen*>(user.get());
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->api_calls[info->op_name];
}
void SeePre(std::shared_ptr<void> user, OperatorFrameList&, OperatorFrameList&) {
    ++static_cast<CallbackSeen*>(user.get())->pre_calls;
}

TEST_F(ZvPipeTest, operatorCallbacksByNodeNameAndForAll) {
    ZvPipe pipe;
    StartThree(&pipe);
    auto seen = std::make_shared<CallbackSeen>();
    test::LogCapture log;
    OpCallbackMap pre{{"a", {reinterpret_cast<void*>(&SeePre), seen}},
                      {"nope", {reinterpret_cast<void*>(&SeePre), seen}}};
    ASSERT_TRUE(pipe.RegOpCbFunc(OpCallbackKind::PRE_PROCESS, pre).ok());
    EXPECT_TRUE(log.Contains(" find node  nope  failed! RegNodeCb Failed  please check pipeline!"))
        << log.text();
    EXPECT_EQ(1u, CountOf(log.text(), " PRE_PROCESS Cb Func End!"));
    // Only the operator-API kind reads "all" as every node; for the others it is a node's name.
    OpCallbackMap post{{"all", {reinterpret_cast<void*>(&SeePre), seen}}};
    ASSERT_TRUE(pipe.RegOpCbFunc(OpCallbackKind::POST_PROCESS, post).ok());
    EXPECT_TRUE(log.Contains(" find node  all  failed! RegNodeCb Failed  please check pipeline!"))
        << log.text();
    EXPECT_EQ(0u, CountOf(log.text(), " POST_PROCESS Cb Func End!"));
    // "all" wins over the node named beside it, and the record given for that node is not used.
    OpCallbackMap api{{"all", {reinterpret_cast<void*>(&SeeApi), seen}}, {"b", {nullptr, nullptr}}};
    ASSERT_TRUE(pipe.RegOpCbFunc(OpCallbackKind::OP_API, api).ok());
    EXPECT_EQ(3u, CountOf(log.text(), " OP_API Cb Func End!"));

    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    EXPECT_EQ(1, seen->pre_calls.load());
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_EQ(3u, seen->api_calls.size());
        for (const auto& kv : seen->api_calls) EXPECT_GT(kv.second, 0) << kv.first;
    }
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A node that runs no operator is passed over without a failure: "all" reaches the operators
// around it.
TEST_F(ZvPipeTest, operatorCallbacksPassOverNodesWithoutAnOperator) {
    ZvPipe pipe;
    ZvPipe::InitParam p = Param("front_merge", {{"front_a_op", Table()}, {"front_b_op", Table()}});
    ASSERT_TRUE(pipe.Initialize(&p).ok());
    auto seen = std::make_shared<CallbackSeen>();
    test::LogCapture log;
    OpCallbackMap api{{"all", {reinterpret_cast<void*>(&SeeApi), seen}}};
    const Status st = pipe.RegOpCbFunc(OpCallbackKind::OP_API, api);
    EXPECT_TRUE(st.ok()) << st;
    EXPECT_EQ(2u, CountOf(log.text(), " OP_API Cb Func End!")) << log.text();
    OpCallbackMap named{{"m", {reinterpret_cast<void*>(&SeePre), seen}}};
    EXPECT_TRUE(pipe.RegOpCbFunc(OpCallbackKind::PRE_PROCESS, named).ok());
    EXPECT_EQ(0u, CountOf(log.text(), " PRE_PROCESS Cb Func End!"));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// A graph marked "nnruntime" tells every node so at start: its operators are then handed only the
// "nnruntime" entries of their inputs; other graphs hand the whole input.
TEST_F(ZvPipeTest, nnruntimeGraphsHandOperatorsOnlyTheirEntries) {
    for (const bool nn : {true, false}) {
        SCOPED_TRACE(nn);
        script_.outputs = 0;
        script_.image_inputs = 0;
        ZvPipe pipe;
        ZvPipe::InitParam p = Param(nn ? "front_nn" : "front_one", {{"front_sleep_op", Table()}});
        ASSERT_TRUE(pipe.Initialize(&p).ok());
        NodeCtrlParam create{"op", 0, nullptr};
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok());
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
        ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, 1)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
        EXPECT_EQ(script_.image_inputs.load(), nn ? 0 : 1);
        // With nnruntime the host counts the releases itself: the input's own release is not
        // counted, so the counts stay apart until the host's count comes.
        PipeCtrlParam wait;
        wait.camera_id = -1;
        if (nn) {
            wait.wait_limit_ms = 1000;
            EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
            pipe.RecordFrameCnt(2, true);
        }
        wait.wait_limit_ms = 5000;
        EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
        EXPECT_TRUE(pipe.DeInitialize().ok());
    }
}

TEST_F(ZvPipeTest, packetKeptPastItsPipelineReportsNowhere) {
    // With nnruntime the host counts the releases itself, so the pipeline can end while the test
    // still holds its output.
    script_.keep_camera = 2;
    {
        ZvPipe first;
        ZvPipe::InitParam p = Param("front_nn", {{"front_sleep_op", Table()}});
        ASSERT_TRUE(first.Initialize(&p).ok());
        NodeCtrlParam create{"op", 0, nullptr};
        ASSERT_TRUE(first.Control(ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok());
        PipeCtrlParam cams;
        cams.camera_ids = {-1};
        ASSERT_TRUE(first.Control(ZVPIPE_CTRL_ATTACH_CAMERA, &cams).ok());
        ASSERT_TRUE(first.PutData({"in"}, {Frame(2, 1)}).ok());
        ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
        first.RecordFrameCnt(2, true);
        ASSERT_TRUE(first.DeInitialize().ok());
    }
    // The next pipeline takes over where the first one's hooks report; the old output's release
    // must not land there.
    test::LogCapture log;
    ZvPipe second;
    {
        const Status started = StartOne(&second);
        ASSERT_TRUE(started.ok()) << started.message();
    }
    DropKept();
    ASSERT_TRUE(second.PutData({"in"}, {Frame(1, 2)}).ok());
    PipeCtrlParam wait;
    wait.camera_id = -1;
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(second.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_FALSE(log.Contains("Invalid packet ref")) << log.text();
    // Nor is the old input counted as a release of the second pipeline.
    kv::test::ScopedCameraRoot root;
    ASSERT_TRUE(Console(&second, "frame_cnt f.txt").ok());
    const std::string counts = ReadFile(kv::cameraPath("./f.txt"));
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Table{{"All", "1", "1"}, {"1", "1", "1"}}),
              Body(counts, {"CameraId", "Recv", "Release"}))
        << counts;
    EXPECT_TRUE(second.DeInitialize().ok());
}

TEST_F(ZvPipeTest, anInputIsReleasedWithTheLastHolderOfItsReference) {
    script_.keep_ref_camera = 2;
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    // The packets and the operator IO are gone, the input is not released yet.
    ASSERT_TRUE(Console(&pipe, "using_packet u.txt").ok());
    EXPECT_NE(std::string::npos,
              ReadFile(kv::cameraPath("./u.txt")).find("Using packet information: 0\n"));
    PipeCtrlParam wait;
    wait.camera_id = 2;
    wait.wait_limit_ms = 50;
    EXPECT_EQ(kDeadlineExceeded, pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).code());
    DropKept();
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(pipe.Control(ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// An input still held when the pipeline is taken down is waited for: data is refused meanwhile,
// and the teardown ends once the input has been released.
TEST_F(ZvPipeTest, deInitializeWaitsForAHeldInput) {
    script_.keep_ref_camera = 2;
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(2, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    auto down = std::async(std::launch::async, [&pipe] { return pipe.DeInitialize(); });
    EXPECT_TRUE(WaitFor([&] { return !pipe.PutData({"in"}, {Frame(3, 2)}).ok(); }));
    EXPECT_EQ(std::future_status::timeout, down.wait_for(std::chrono::milliseconds(100)));
    DropKept();
    ASSERT_EQ(std::future_status::ready, down.wait_for(std::chrono::seconds(20)));
    EXPECT_TRUE(down.get().ok());
}

// The IO log command: words before the switch name the outputs to log, and the first number
// after the file is the size, which ends the command.
TEST_F(ZvPipeTest, ioLogCommandWords) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    OpIOLogCallback convert{[](std::string& text, void*) {
        text = "{}";
        return true;
    }};
    NodeCtrlParam set{"op", kOpCmdIOLogCallback, &convert};
    ASSERT_TRUE(pipe.Control(ZVPIPE_CTRL_NODE, &set).ok());
    ASSERT_TRUE(Console(&pipe, "alg_io all nosuch 1 io_none.txt").ok());
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 1)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 1; }));
    // Of two file words the later one is the file.
    ASSERT_TRUE(Console(&pipe, "alg_io all 1 first.txt io_all.txt 64 other.txt").ok());
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 2)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 2; }));
    ASSERT_TRUE(Console(&pipe, "alg_io all 0").ok());
    EXPECT_EQ("", ReadFile(kv::cameraPath("./io_none.txt")));
    const std::string logged = ReadFile(kv::cameraPath("./io_all.txt"));
    EXPECT_NE(std::string::npos, logged.find("image"));
    // A switch of 0 with a file named still switches the log off.
    ASSERT_TRUE(Console(&pipe, "alg_io all 0 io_all.txt").ok());
    ASSERT_TRUE(pipe.PutData({"in"}, {Frame(1, 3)}).ok());
    ASSERT_TRUE(WaitFor([&] { return script_.outputs.load() == 3; }));
    EXPECT_EQ(logged, ReadFile(kv::cameraPath("./io_all.txt")));
    EXPECT_FALSE(std::filesystem::exists(kv::cameraPath("./other.txt")));
    EXPECT_FALSE(std::filesystem::exists(kv::cameraPath("./first.txt")));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

// The time switch takes any non-zero value as on.
TEST_F(ZvPipeTest, timeSwitchTakesAnyNonZeroValueAsOn) {
    ASSERT_NO_FATAL_FAILURE(StartOnePipe());
    ZvPipe& pipe = *pipe_;
    ASSERT_TRUE(Console(&pipe, "time_en 2").ok());
    EXPECT_TRUE(Profiler::TimeEnabled());
    ASSERT_TRUE(Console(&pipe, "time_en 0").ok());
    EXPECT_FALSE(Profiler::TimeEnabled());
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

TEST_F(ZvPipeTest, consoleAnswersWhileFramesFlow) {
    kv::test::ScopedCameraRoot root;
    ZvPipe pipe;
    ASSERT_NO_FATAL_FAILURE(StartThree(&pipe));
    ASSERT_TRUE(Console(&pipe, "profiler_en all 1 10 0").ok());
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int64_t t = 1; !stop.load(); ++t)
            if (!pipe.PutData({"in"}, {Frame(static_cast<int32_t>(t % 3), t)}).ok()) break;
    });
    const char* lines[] = {"data c.txt",           "thread c.txt",       "shard_queue c.txt",
                           "remain_packet c.txt",  "using_packet c.txt", "frame_cnt c.txt",
                           "profiler_print c.txt", "input_check c.txt",  "op_cnt c.txt"};
    EXPECT_TRUE(WaitFor([&] { return script_.outputs.load() > 10; }));
    for (int round = 0; round < 5; ++round)
        for (const char* line : lines) EXPECT_TRUE(Console(&pipe, line).ok()) << line;
    stop = true;
    feeder.join();
    EXPECT_NE(std::string::npos, ReadFile(kv::cameraPath("./c.txt")).find("Profiler Info"));
    EXPECT_TRUE(pipe.DeInitialize().ok());
}

}  // namespace
}  // namespace zvpipe
