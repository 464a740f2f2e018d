// The operator node calculator, merge and distribution driven over hand-built contexts, and their
// registration by name.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"
#include "plugins/ids/pipeline/DistributionCalculator.h"
#include "plugins/ids/pipeline/ImmediateInputStreamHandler.h"
#include "plugins/ids/pipeline/InOrderOutputStreamHandler.h"
#include "plugins/ids/pipeline/InputStreamHandler.h"
#include "plugins/ids/pipeline/IntraFrameSyncSet.h"
#include "plugins/ids/pipeline/MergeCalculator.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/OutputStreamManager.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"
#include "plugins/ids/pipeline/test/TestPolicies.h"

namespace zvpipe {
namespace {

// What the test operator does and saw; reset by every case.
struct OperatorScript {
    int32_t create_ret = 0;
    bool null_handle = false;
    int32_t process_ret = 0;
    int32_t control_ret = 0;
    int32_t destroy_ret = 0;
    bool extra_frame = false;
    bool new_records = false;
    std::vector<std::vector<std::string>> seen;  // item names per input frame
    std::vector<int32_t> seen_cameras;
    std::vector<std::vector<std::string>> seen_copies;  // item names of each "sp_input" copy
    std::vector<const void*> seen_nnruntime;            // the data handed over as "nnruntime"
    std::function<void(OperatorFrameList&)> reshape;    // the operator's last word on its outputs
    int creates = 0, processes = 0, destroys = 0, controls = 0;
    void* create_param = nullptr;  // what the last Create was given
};
OperatorScript g_op;
int g_handle_storage = 0;

int32_t OpCreate(void** handle, void* param) {
    ++g_op.creates;
    g_op.create_param = param;
    if (!g_op.null_handle) *handle = &g_handle_storage;
    return g_op.create_ret;
}
int32_t OpProcess(void*, const OperatorFrameList& inputs, OperatorFrameList& outputs) {
    ++g_op.processes;
    for (size_t k = 0; k < inputs.size(); ++k) {
        std::vector<std::string> names;
        for (const auto& item : inputs[k]) names.push_back(item.first);
        std::sort(names.begin(), names.end());
        g_op.seen.push_back(names);
        auto nn = inputs[k].find("nnruntime");
        if (nn != inputs[k].end()) g_op.seen_nnruntime.push_back(nn->second.get());
        auto sp = inputs[k].find("sp_input");
        if (sp != inputs[k].end()) {
            const auto* io = static_cast<const OperatorIO*>(sp->second.get());
            g_op.seen_cameras.push_back(io->camera_id);
            std::vector<std::string> copied;
            for (auto* list : {&io->inputs, &io->outputs})
                for (const auto& e : *list) copied.push_back(e.name);
            g_op.seen_copies.push_back(copied);
            if (g_op.new_records && k < outputs.size()) {
                auto record = std::make_shared<OperatorIO>();
                record->camera_id = io->camera_id;
                record->frame_id = io->frame_id + 1000;
                outputs[k]["rec"] = record;
            }
        }
    }
    if (!g_op.new_records)
        for (auto& frame : outputs)
            for (auto& item : frame) item.second = std::make_shared<int>(42);
    if (g_op.extra_frame) outputs.push_back(outputs.empty() ? OperatorFrame() : outputs.back());
    if (g_op.reshape) g_op.reshape(outputs);
    return g_op.process_ret;
}
int32_t OpControl(void*, int32_t cmd, void* param) {
    ++g_op.controls;
    if (cmd == kOpCmdFlushCacheOut && param) {
        auto* cache = static_cast<OpCacheOutParam*>(param);
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<OperatorIO> r;
            if (i != 1) {
                r = std::make_shared<OperatorIO>();
                r->camera_id = 9;
                r->frame_id = i;
            }
            cache->outputs->push_back(r);
        }
    }
    return g_op.control_ret;
}
int32_t OpDestroy(void*) {
    ++g_op.destroys;
    return g_op.destroy_ret;
}

void RegisterTestOperator() {
    static const bool once = [] {
        OperatorFunc f;
        f.Create = &OpCreate;
        f.Control = &OpControl;
        f.Process = &OpProcess;
        f.Destroy = &OpDestroy;
        return OperatorRegistry::Register("calc_test_op", f).ok();
    }();
    ASSERT_TRUE(once);
}

Packet Frame(int64_t ts, int32_t camera, std::vector<std::string> items) {
    auto* io = new OperatorIO();
    io->camera_id = camera;
    io->frame_id = static_cast<int32_t>(ts);
    for (const auto& n : items) io->inputs.push_back(MetaBufEntry{n, std::make_shared<int>(1)});
    return Adopt(io).SetTimestamp(ts, 0).SetCameraId(camera).SetFrameId(static_cast<uint32_t>(ts));
}

// One node with its state and one context over its streams.
struct NodeUnderTest {
    GraphConfig_Node config;
    std::unique_ptr<CalculatorState> state;
    std::unique_ptr<CalculatorContext> cc;
    std::vector<OutputStreamSpec> specs;
    std::vector<Status> output_errors;

    NodeUnderTest(const std::string& node_json, std::vector<std::string> inputs,
                  std::vector<std::string> outputs)
        : config(nlohmann::json::parse(node_json)) {
        state.reset(new CalculatorState(config.name, 0, config.calculator, config));
        cc.reset(new CalculatorContext(state.get(), tool::TagMap::Create(inputs).value(),
                                       tool::TagMap::Create(outputs).value()));
        specs.resize(outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            specs[i].name = outputs[i];
            specs[i].error_callback = [this](const Status& s) { output_errors.push_back(s); };
            cc->Outputs().Get(static_cast<int32_t>(i)).SetSpec(&specs[i]);
            cc->Outputs().Get(static_cast<int32_t>(i)).Reset(Timestamp::PreStream(), false);
        }
    }
    void Feed(int32_t input, const Packet& p) {
        cc->Inputs().Get(input).AddPacket(Packet(p), false);
    }
    std::vector<Packet> Out(int32_t output = 0) {
        auto& q = cc->Outputs().Get(output).OutputQueue();
        std::vector<Packet> out(q.begin(), q.end());
        cc->Outputs().Get(output).ClearQueue();
        return out;
    }
};

std::string OpNodeJson(const std::string& options) {
    return R"({"name": "op", "calculator": "CustomizeOp", "input_stream": ["a"],
               "output_stream": ["o"], "operator_options": )" +
           options + "}";
}

class CustomizeOpTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_op = OperatorScript();
        RegisterTestOperator();
    }

    // The new-records cases: a node of the "sp" category whose operator makes records of its own,
    // with the given further options, opened and created.
    static std::string newRecordsNode(const std::string& options) {
        return OpNodeJson(R"({"type": "calc_test_op", "op_category": "sp", )" + options + "}");
    }
    static void openNewRecords(NodeUnderTest& node, CustomizeOp& op) {
        g_op.new_records = true;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
    }
};

TEST_F(CustomizeOpTest, openRefusesIncompleteOptions) {
    // What a refused Open had copied shows in the name and type of a later Create's refusal.
    struct Case {
        const char* options;
        int32_t code;
        const char* piece;
        const char* create_refusal;
    };
    const Case cases[] = {
        {R"({"op_category": "c"})", kNotFound, " operator type must be provided!",
         "state_ of type:  open first!!"},
        {R"({"type": "calc_test_op"})", kNotFound, " operator category must be provided!",
         "state_ of type: calc_test_op open first!!"},
        {R"({"type": "calc_missing_op", "op_category": "c"})", kInternal,
         "nullptr != op_func_ Can't find func of calc_missing_op",
         "state_op of type: calc_missing_op open first!!"},
    };
    for (const Case& c : cases) {
        NodeUnderTest node(OpNodeJson(c.options), {"a"}, {"o"});
        CustomizeOp op;
        const Status st = op.Open(node.cc.get());
        EXPECT_EQ(c.code, st.code()) << c.options;
        EXPECT_NE(std::string::npos, st.message().find(c.piece)) << st.message();
        EXPECT_EQ(CustomizeOp::STATE_NONE, op.state());
        const Status created = op.Create(nullptr);
        EXPECT_NE(std::string::npos, created.message().find(c.create_refusal)) << created.message();
    }
    // A node without a name is refused after its type and category were taken.
    NodeUnderTest unnamed(R"({"name": "", "calculator": "CustomizeOp", "input_stream": ["a"],
                              "output_stream": ["o"],
                              "operator_options": {"type": "calc_test_op", "op_category": "c"}})",
                          {"a"}, {"o"});
    CustomizeOp op;
    const Status st = op.Open(unnamed.cc.get());
    EXPECT_EQ(kNotFound, st.code());
    EXPECT_NE(std::string::npos, st.message().find(" Node name must be provided!")) << st;
    EXPECT_EQ(CustomizeOp::STATE_NONE, op.state());
    EXPECT_NE(std::string::npos,
              op.Create(nullptr).message().find("state_ of type: calc_test_op open first!!"));
}

// An instance still held when the calculator goes is reported, and the operator is not called.
TEST_F(CustomizeOpTest, aHeldInstanceIsReportedNotDestroyed) {
    test::LogCapture log;
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c"})"), {"a"}, {"o"});
    {
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
    }
    EXPECT_EQ(0, g_op.destroys);
    EXPECT_TRUE(log.Contains(" op  handle leak...")) << log.text();
    // FATAL is its own level: a mask without it keeps the line out.
    test::LogCapture quiet(0x0f);
    {
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
    }
    EXPECT_FALSE(quiet.Contains("handle leak")) << quiet.text();
    // Close frees the instance it holds: nothing is left to report.
    test::LogCapture closed;
    {
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        ASSERT_TRUE(op.Close(node.cc.get()).ok());
    }
    EXPECT_EQ(1, g_op.destroys);
    EXPECT_FALSE(closed.Contains("handle leak")) << closed.text();
    // The bracket lines name the operation that called the operator.
    std::istringstream lines(closed.text());
    int brackets = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[ ALG_API ]") == std::string::npos) continue;
        ++brackets;
        const bool destroy = line.find("][ destroy(") != std::string::npos;
        EXPECT_NE(std::string::npos, line.find(destroy ? ":Close:" : ":Create:")) << line;
    }
    EXPECT_EQ(4, brackets);
    // With INFO off for the pipeline the bracket lines are not written.
    test::LogCapture errors_only(0x03);
    {
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        ASSERT_TRUE(op.Close(node.cc.get()).ok());
    }
    EXPECT_FALSE(errors_only.Contains("[ ALG_API ]")) << errors_only.text();
}

// The option "inout_different" puts a node of any category in new-record mode: the operator gets
// a copy of each record under "sp_input".
TEST_F(CustomizeOpTest, inoutDifferentHandsOverRecordCopies) {
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                      "inout_different": true, "output_name": ["rec"]})"),
                       {"a"}, {"o"});
    g_op.new_records = true;
    CustomizeOp op;
    ASSERT_TRUE(op.Open(node.cc.get()).ok());
    ASSERT_TRUE(op.Create(nullptr).ok());
    node.Feed(0, Frame(1, 4, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    ASSERT_EQ(1u, g_op.seen.size());
    EXPECT_EQ((std::vector<std::string>{"sp_input"}), g_op.seen[0]);
    const std::vector<Packet> out = node.Out();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(1001, out[0].Get().frame_id);  // the operator's own record left
    ASSERT_TRUE(op.Close(node.cc.get()).ok());
}

// A node takes at least one input and gives exactly one output, all of them operator records.
TEST_F(CustomizeOpTest, contractWantsInputsAndOneOutput) {
    struct Case {
        std::vector<std::string> inputs, outputs;
        const char* condition;
    };
    const Case cases[] = {
        {{}, {"o"}, "cc->Inputs().NumEntries() > 0"},
        {{"a"}, {}, "cc->Outputs().NumEntries()==1"},
        {{"a"}, {"o", "p"}, "cc->Outputs().NumEntries()==1"},
        {{"a", "b"}, {"o"}, nullptr},
    };
    for (const Case& c : cases) {
        GraphConfig_Node node;
        node.name = "op";
        node.calculator = "CustomizeOp";
        node.input_stream = c.inputs;
        node.output_stream = c.outputs;
        CalculatorContract contract;
        ASSERT_TRUE(contract.Initialize(node).ok());
        const Status st = CustomizeOp::GetContract(&contract);
        if (!c.condition) {
            EXPECT_TRUE(st.ok()) << st.message();
            continue;
        }
        EXPECT_EQ(kInternal, st.code());
        EXPECT_NE(std::string::npos, st.message().find(std::string(c.condition))) << st.message();
    }
}

// The items handed over follow the sync set of the packet's stream; a stream in no set, or a
// policy without sync sets, takes the node's input names.
TEST_F(CustomizeOpTest, syncSetsChooseTheItemsOfEachStream) {
    struct Case {
        const char* policy;
        std::vector<std::vector<std::string>> seen;  // per stream a, b, c, d
    };
    // Stream d is named in both sets: the later one holds.
    const Case cases[] = {
        {"sync_set", {{"x"}, {"y", "z"}, {"w"}, {"y", "z"}}},
        {"sync_set_sort", {{"x"}, {"y", "z"}, {"w"}, {"y", "z"}}},
        {"default", {{"w"}, {"w"}, {"w"}, {"w"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        g_op = OperatorScript();
        const std::string json = std::string(R"({"name": "op", "calculator": "CustomizeOp",
            "input_stream": ["a", "b", "c", "d"], "output_stream": ["o"],
            "input_stream_handler": {"input_stream_handler": "IntraFrameSyncSet",
              "input_stream_sync_policy": ")") +
                                 c.policy + R"(",
              "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext": {"sync_set": [
                {"input_stream": ["a", "d"], "input_name": ["x"]},
                {"input_stream": ["b", "d"], "input_name": ["y", "z"]}]}}},
            "operator_options": {"type": "calc_test_op", "op_category": "c",
              "input_name": ["w"], "output_name": ["box"]}})";
        NodeUnderTest node(json, {"a", "b", "c", "d"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        for (int32_t stream : {3, 2, 1, 0}) node.Feed(stream, Frame(1, 1, {"w", "x", "y", "z"}));
        ASSERT_TRUE(op.Process(node.cc.get()).ok());
        EXPECT_EQ(c.seen, g_op.seen);
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

TEST_F(CustomizeOpTest, lifecycleCountsEveryEntryPointCall) {
    test::LogCapture log;
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                      "camera_id_set": {"id": [3, 1, 7]}})"),
                       {"a"}, {"o"});
    CustomizeOp op;
    EXPECT_NE(std::string::npos, op.Create(nullptr).message().find(
                                     "State::STATE_OPEN == state_ of type:  open first!!"));
    ASSERT_TRUE(op.Open(node.cc.get()).ok());
    EXPECT_EQ(7, op.camera_id());
    std::vector<int64_t> profile;
    EXPECT_EQ(kUnavailable, op.GetProfilerData(&profile).code());  // no profiler before Create
    EXPECT_EQ(kUnavailable, op.Control(kOpCmdTracer, &g_handle_storage).code());
    int create_param = 0;
    ASSERT_TRUE(op.Create(&create_param).ok());
    EXPECT_EQ(&create_param, g_op.create_param);  // handed through as it is
    EXPECT_NE(std::string::npos, op.Create(nullptr).message().find(" open first!!"));
    ASSERT_TRUE(op.Destroy().ok());
    ASSERT_TRUE(op.Create(nullptr).ok());
    ASSERT_TRUE(op.Destroy().ok());
    ASSERT_TRUE(op.Close(node.cc.get()).ok());
    EXPECT_EQ(2, g_op.creates);
    EXPECT_EQ(2, g_op.destroys);
    EXPECT_EQ((std::pair<int32_t, int32_t>(2, 2)), op.ApiCount("create"));
    EXPECT_EQ((std::pair<int32_t, int32_t>(2, 2)), op.ApiCount("destroy"));
    EXPECT_NE(std::string::npos, op.Close(node.cc.get()).message().find(" Already Closed!"));
    const Status destroyed = op.Destroy();
    EXPECT_EQ(kUnavailable, destroyed.code());
    EXPECT_NE(std::string::npos, destroyed.message().find(" Already Destroy! state:3"));
    EXPECT_TRUE(log.Contains("[ ALG_API ][ calc_test_op ][ op ][ create("));
    EXPECT_TRUE(log.Contains(") Leave ][ 2 ]"));
    EXPECT_FALSE(log.Contains("call op_api_callback"));
    std::vector<int64_t> info;
    op.GetAlgCreateInfo(&info);
    ASSERT_EQ(2u, info.size());
    EXPECT_EQ(7, info[0]);

    // A Create that reports success without a handle leaves the node open.
    NodeUnderTest other(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c"})"), {"a"},
                        {"o"});
    CustomizeOp no_handle;
    ASSERT_TRUE(no_handle.Open(other.cc.get()).ok());
    EXPECT_EQ(-1, no_handle.camera_id());
    NodeUnderTest no_ids(
        OpNodeJson(R"({"type": "calc_test_op", "op_category": "c", "camera_id_set": {"id": []}})"),
        {"a"}, {"o"});
    CustomizeOp empty_set;
    ASSERT_TRUE(empty_set.Open(no_ids.cc.get()).ok());
    EXPECT_EQ(0, empty_set.camera_id());  // a set without ids leaves the camera as it was
    // A Destroy before any Create is the operator's to answer, and the node stays open.
    EXPECT_TRUE(empty_set.Destroy().ok());
    EXPECT_EQ((std::pair<int32_t, int32_t>(1, 1)), empty_set.ApiCount("destroy"));
    EXPECT_EQ(CustomizeOp::STATE_OPEN, empty_set.state());
    g_op.null_handle = true;
    EXPECT_NE(std::string::npos,
              no_handle.Create(nullptr).message().find(
                  "0 == ret && nullptr != handle_ Create op of type: calc_test_op failed: ret: 0"));
    EXPECT_EQ(CustomizeOp::STATE_OPEN, no_handle.state());
    // A Create that answers an error fails even with a handle stored.
    g_op.null_handle = false;
    g_op.create_ret = 3;
    EXPECT_NE(std::string::npos,
              no_handle.Create(nullptr).message().find(
                  "0 == ret && nullptr != handle_ Create op of type: calc_test_op failed: ret: 3"));
    EXPECT_EQ(CustomizeOp::STATE_OPEN, no_handle.state());
    g_op.create_ret = 0;

    // A Destroy the operator refuses keeps the instance; Close refuses it the same way.
    g_op.null_handle = false;
    ASSERT_TRUE(no_handle.Create(nullptr).ok());
    g_op.destroy_ret = 4;
    for (const Status& st : {no_handle.Destroy(), no_handle.Close(other.cc.get())}) {
        EXPECT_EQ(kInternal, st.code());
        EXPECT_NE(std::string::npos,
                  st.message().find("0 == ret Destroy op of type: calc_test_op failed: ret: 4"))
            << st.message();
    }
    EXPECT_EQ(CustomizeOp::STATE_CREATE, no_handle.state());
    g_op.destroy_ret = 0;
    const int destroys = g_op.destroys;
    EXPECT_TRUE(no_handle.Close(other.cc.get()).ok());
    EXPECT_EQ(CustomizeOp::STATE_CLOSE, no_handle.state());
    EXPECT_EQ(destroys + 1, g_op.destroys);  // Close destroys the instance it still holds
}

// The first item in record order (inputs, then results) whose name holds the text goes; the
// items behind it move up, and a text no name holds changes nothing.
TEST_F(CustomizeOpTest, filterAlgResultDropsTheFirstItemHoldingTheText) {
    struct Case {
        std::vector<std::string> inputs, outputs;
        const char* text;
        std::vector<std::string> inputs_left, outputs_left;
    };
    const Case cases[] = {
        {{"img", "detect_result_a"},
         {"detect_result_b"},
         "detect_result",
         {"img"},
         {"detect_result_b"}},
        {{"img"},
         {"box", "my_zvai_result", "zvai_result"},
         "zvai_result",
         {"img"},
         {"box", "zvai_result"}},
        {{"custom_result", "img"}, {}, "custom_result", {"img"}, {}},
        {{"img"}, {"box"}, "custom_result", {"img"}, {"box"}},
    };
    auto names = [](const std::vector<MetaBufEntry>& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.name);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::LogCapture log;
        OperatorIO io;
        for (const auto& n : c.inputs) io.inputs.push_back(MetaBufEntry{n, nullptr});
        for (const auto& n : c.outputs) io.outputs.push_back(MetaBufEntry{n, nullptr});
        CustomizeOp::FilterAlgResult(&io, c.text);
        EXPECT_EQ(c.inputs_left, names(io.inputs));
        EXPECT_EQ(c.outputs_left, names(io.outputs));
        const bool removed =
            c.inputs.size() + c.outputs.size() != c.inputs_left.size() + c.outputs_left.size();
        EXPECT_EQ(removed, log.Contains(std::string("FilterAlgResult:  ") + c.text + "  success"))
            << log.text();
    }
}

// Stream a is a back edge: an invocation whose last packet came from it runs the operator but
// sends nothing on; a packet of another stream taken after it lets the results go. New records
// leave whatever stream their packets came from.
TEST_F(CustomizeOpTest, aBackEdgePacketTakenLastSendsNothing) {
    struct Case {
        const char* category;
        std::vector<int32_t> fed;  // streams, each given one packet
        size_t sent;
        bool nnruntime = false;
    };
    const Case cases[] = {
        {"c", {0}, 0},          {"c", {1}, 1},
        {"c", {1, 0}, 2},  // stream 0 is taken first whatever the feeding order
        {"sp", {0}, 1},         {"c", {0}, 0, true},
        {"c", {1, 0}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + std::to_string(c.fed.size()) +
                     (c.nnruntime ? " nnruntime" : ""));
        g_op = OperatorScript();
        g_op.new_records = std::string(c.category) == "sp";
        test::LogCapture log;
        const std::string json = std::string(R"({"name": "op", "calculator": "CustomizeOp",
            "input_stream": ["a", "b"], "output_stream": ["o"],
            "input_stream_info": [{"input_stream": "b", "back_edge": false},
                                  {"input_stream": "a", "back_edge": true}],
            "operator_options": {"type": "calc_test_op", "op_category": ")") +
                                 c.category +
                                 R"(", "input_name": ["img"], "output_name": ["rec"]}})";
        NodeUnderTest node(json, {"a", "b"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        EXPECT_TRUE(log.Contains(" op back stream: a")) << log.text();
        EXPECT_FALSE(log.Contains("back stream: b"));
        ASSERT_TRUE(op.Create(nullptr).ok());
        const uint8_t nnruntime = c.nnruntime;
        ASSERT_TRUE(op.Control(kOpCmdNnruntimeOnly, const_cast<uint8_t*>(&nnruntime)).ok());
        int64_t ts = 1;
        for (int32_t stream : c.fed) node.Feed(stream, Frame(ts++, 2, {"img", "nnruntime"}));
        ASSERT_TRUE(op.Process(node.cc.get()).ok());
        EXPECT_EQ(1, g_op.processes);
        EXPECT_EQ(c.sent, node.Out().size());
        EXPECT_EQ(0u, node.cc->Inputs().Get(0).QueueSize() + node.cc->Inputs().Get(1).QueueSize());
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

// With time points switched on, every input path marks the packet on its way in and every
// packet sent on is marked on its way out, under the node's own point names.
TEST_F(CustomizeOpTest, packetsAreMarkedOnTheWayInAndOut) {
    struct TimePoints {
        const bool was = Profiler::TimeEnabled();
        const int32_t epoch = Profiler::Get()->epoch.load();
        TimePoints() {
            Profiler::Get()->SetTimeEnable(true);
            Profiler::Get()->SetTimePrint(true, 1, "", 0);
        }
        ~TimePoints() {
            Profiler::Get()->SetTimePrint(false, 0, "", 0);
            Profiler::Get()->epoch.store(epoch);
            Profiler::Get()->SetTimeEnable(was);
        }
    } on;
    struct Case {
        const char* category;
        bool nnruntime;
        bool out_marks_in;  // the sent packet is the one taken
        int32_t reports;    // trace tables asked for on the way in
    };
    const Case cases[] = {{"c", false, true, 0}, {"c", true, true, 0}, {"sp", false, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + (c.nnruntime ? " nnruntime" : ""));
        g_op = OperatorScript();
        g_op.new_records = std::string(c.category) == "sp";
        NodeUnderTest node(OpNodeJson(std::string(R"({"type": "calc_test_op", "op_category": ")") +
                                      c.category + R"(", "input_name": ["img"],
                                      "output_name": ["rec"]})"),
                           {"a"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        const uint8_t nnruntime = c.nnruntime;
        ASSERT_TRUE(op.Control(kOpCmdNnruntimeOnly, const_cast<uint8_t*>(&nnruntime)).ok());
        // An item whose name only begins with "nnruntime" is not one of them.
        Packet taken = Frame(1, 2, {"img", "nnruntime", "nnruntime", "nnruntime_meta"});
        node.Feed(0, taken);
        const int32_t printed = Profiler::Get()->print_count.load();
        {
            test::LogCapture log;
            ASSERT_TRUE(op.Process(node.cc.get()).ok());
        }
        EXPECT_EQ(c.reports, Profiler::Get()->print_count.load() - printed);
        EXPECT_EQ(1u, taken.Get().trace.count("op_operator_in"));
        const std::vector<Packet> out = node.Out();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(1u, out[0].Get().trace.count("op_operator_out"));
        EXPECT_EQ(c.out_marks_in, out[0].Get().trace.count("op_operator_in") == 1);
        if (c.nnruntime) {
            EXPECT_EQ((std::vector<std::string>{"nnruntime"}), g_op.seen[0]);
            // Of two items of that name, the first is handed over.
            EXPECT_EQ((std::vector<const void*>{taken.Get().inputs[1].data.get()}),
                      g_op.seen_nnruntime);
        }
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

std::vector<int32_t> g_api_calls;
std::set<std::string> g_api_names;  // "node/type" of every record
void RecordApi(std::shared_ptr<void>, OpApiInfo* info) {
    g_api_calls.push_back(info->api * 10 + info->phase);
    g_api_names.insert(info->op_name + "/" + info->op_type + info->extra);
}
int g_post_calls = 0;
void CountPost(std::shared_ptr<void>, const Packet&) {
    ++g_post_calls;
}
void LeaveInputs(std::shared_ptr<void>, OperatorFrameList&, OperatorFrameList&) {}
void ReplaceInputs(std::shared_ptr<void>, OperatorFrameList&, OperatorFrameList& replacement) {
    replacement.resize(1);
    replacement[0]["replaced"] = nullptr;
}

TEST_F(CustomizeOpTest, annotateAppendsResultsToTheGivenPackets) {
    test::LogCapture log;
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                      "input_name": ["img", "meta"], "output_name": ["box", "cls"]})"),
                       {"a"}, {"o"});
    CustomizeOp op;
    ASSERT_TRUE(op.Open(node.cc.get()).ok());
    EXPECT_NE(std::string::npos, op.Process(node.cc.get()).message().find(" create first!!"));
    ASSERT_TRUE(op.Create(nullptr).ok());
    g_api_calls.clear();
    g_api_names.clear();
    g_post_calls = 0;
    op.RegOperatorCb(&RecordApi, nullptr);
    op.RegOperatorCb(&CountPost, nullptr);
    EXPECT_TRUE(op.Process(node.cc.get()).ok());  // nothing queued: no operator call
    EXPECT_TRUE(log.Contains(" input 0 packet! Processing End"));
    EXPECT_EQ(0, g_op.processes);
    node.Feed(0, Frame(1, 2, {"img", "meta"}));
    node.Feed(0, Frame(2, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ(1, g_op.processes);
    ASSERT_EQ(2u, g_op.seen.size());
    EXPECT_EQ((std::vector<std::string>{"img", "meta"}), g_op.seen[0]);
    EXPECT_EQ((std::vector<std::string>{"img"}), g_op.seen[1]);
    EXPECT_TRUE(log.Contains("can not find input_name:  meta  the first time!"));
    // A call that went well, one result frame per packet: neither a failure nor a shape note.
    EXPECT_FALSE(log.Contains(" Process failed")) << log.text();
    EXPECT_FALSE(log.Contains(" every frame must have result!")) << log.text();
    const std::vector<Packet> out = node.Out();
    ASSERT_EQ(2u, out.size());
    for (const Packet& p : out) {
        // The positions name the appended results.
        EXPECT_EQ((std::vector<int32_t>{0, 1}), p.output_indices().ToVector());
        ASSERT_EQ(2u, p.Get().outputs.size());
        EXPECT_TRUE(p.Get().outputs[0].data);
    }
    EXPECT_EQ(1, out[0].stamp().Value());
    EXPECT_EQ(2, g_post_calls);
    EXPECT_EQ((std::vector<int32_t>{20, 21}), g_api_calls);
    // Every other table call is bracketed the same way, before and after.
    g_api_calls.clear();
    ASSERT_TRUE(op.OpControl(77, nullptr).ok());
    ASSERT_TRUE(op.Destroy().ok());
    ASSERT_TRUE(op.Create(nullptr).ok());
    EXPECT_EQ((std::vector<int32_t>{30, 31, 40, 41, 10, 11}), g_api_calls);
    EXPECT_EQ(std::set<std::string>{"op/calc_test_op"}, g_api_names);

    // Camera 2 switched off: its packets are dropped on the way in.
    int32_t camera = 2;
    ASSERT_TRUE(op.Control(kOpCmdCameraOff, &camera).ok());
    ASSERT_TRUE(op.Control(kOpCmdCameraOff, &camera).ok());
    EXPECT_TRUE(log.Contains(" had been unenabled!"));
    node.Feed(0, Frame(3, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_TRUE(node.Out().empty());
    // Switched off while the operator runs: its result is not sent.
    g_op.reshape = [&](OperatorFrameList&) { op.Control(kOpCmdCameraOff, &camera).IgnoreError(); };
    ASSERT_TRUE(op.Control(kOpCmdCameraOn, &camera).ok());
    node.Feed(0, Frame(3, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ(2, g_op.processes);
    EXPECT_TRUE(node.Out().empty());
    EXPECT_TRUE(log.Contains(" has been unabled pop packet!"));
    g_op.reshape = nullptr;
    ASSERT_TRUE(op.Control(kOpCmdCameraOn, &camera).ok());
    ASSERT_TRUE(op.Control(kOpCmdCameraOn, &camera).ok());
    EXPECT_TRUE(log.Contains("did not been setted unenable!"));

    // A failing Process still delivers; more result frames than packets is an error.
    g_op.process_ret = 5;
    node.Feed(0, Frame(4, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_TRUE(log.Contains(" Process failed, ret:  5"));
    EXPECT_TRUE(log.Contains(" index : 1 . packet info :"));
    EXPECT_EQ(1u, node.Out().size());
    g_op.process_ret = 0;
    g_op.extra_frame = true;
    node.Feed(0, Frame(5, 2, {"img"}));
    EXPECT_EQ(kOutOfRange, op.Process(node.cc.get()).code());
    g_op.extra_frame = false;

    // A pre-process callback's frames replace the inputs.
    op.RegOperatorCb(&ReplaceInputs, nullptr);
    g_op.seen.clear();
    node.Feed(0, Frame(6, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"replaced"}}), g_op.seen);

    std::vector<int64_t> profile;
    ASSERT_TRUE(op.GetProfilerData(&profile).ok());
    ASSERT_EQ(11u, profile.size());
    // Frames counted: 2 + 1 + 1 + 1 + 1 (the one dropped on the way in never ran).
    EXPECT_EQ(6, profile[4]);
    std::unordered_map<std::string, int32_t> misses;
    ASSERT_TRUE(op.GetInputCheckFailInfo(&misses).ok());
    EXPECT_EQ(5, misses["meta"]);
    ASSERT_TRUE(op.PrintCallAlgApiCnt("", 0).ok());
    EXPECT_TRUE(log.Contains("| process   | 5           | 5           |"));
    EXPECT_EQ(kInvalidArgument, op.PrintCallAlgApiCnt("../outside.txt", 0).code());

    // Fewer replaced input frames than packets: every packet still gets its result frame.
    auto shape_notes = [&log] {
        size_t n = 0;
        const std::string text = log.text();
        for (size_t at = text.find(" every frame must have result!"); at != std::string::npos;
             at = text.find(" every frame must have result!", at + 1))
            ++n;
        return n;
    };
    const size_t notes = shape_notes();
    g_op.seen.clear();
    node.Out();  // what the cases above sent
    for (int64_t ts = 7; ts <= 9; ++ts) node.Feed(0, Frame(ts, 2, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"replaced"}}), g_op.seen);
    EXPECT_EQ(3u, node.Out().size());
    EXPECT_EQ(notes + 1, shape_notes());

    // A callback that gives no frames leaves the inputs as they were.
    op.RegOperatorCb(&LeaveInputs, nullptr);
    g_op.seen.clear();
    node.Feed(0, Frame(10, 2, {"img", "meta"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"img", "meta"}}), g_op.seen);
    EXPECT_EQ(1u, node.Out().size());
    ASSERT_TRUE(op.Destroy().ok());
}

// Result frames the operator shaped wrongly: fewer frames send fewer packets; a frame of the
// wrong size or with an undeclared name stops the sending at that frame.
TEST_F(CustomizeOpTest, misshapenResultFramesStopAtTheFaultyFrame) {
    struct Case {
        const char* what;
        std::function<void(OperatorFrameList&)> reshape;
        int32_t code;
        const char* piece;
        size_t sent;
    };
    const Case cases[] = {
        {"one frame for three packets", [](OperatorFrameList& o) { o.resize(1); }, kOk, nullptr, 1},
        {"a fourth frame for three packets", [](OperatorFrameList& o) { o.push_back(o.back()); },
         kOutOfRange, "returned 4 output frames for 3 input packets", 3},
        {"a third item in frame 0", [](OperatorFrameList& o) { o[0]["extra"] = nullptr; },
         kInternal, "(name_result_map.size())==(output_name_.size())", 0},
        {"an undeclared name in frame 1",
         [](OperatorFrameList& o) {
             o[1].erase("cls");
             o[1]["zzz"] = nullptr;
         },
         kInvalidArgument, " invalid output name:zzz", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                          "input_name": ["img"], "output_name": ["box", "cls"]})"),
                           {"a"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        g_op.reshape = c.reshape;
        for (int64_t ts = 1; ts <= 3; ++ts) node.Feed(0, Frame(ts, 2, {"img"}));
        const Status st = op.Process(node.cc.get());
        g_op.reshape = nullptr;
        EXPECT_EQ(c.code, st.code()) << st.message();
        if (c.piece) {
            EXPECT_NE(std::string::npos, st.message().find(c.piece)) << st.message();
        } else {
            EXPECT_TRUE(log.Contains(" every frame must have result!"));
        }
        EXPECT_EQ(c.sent, node.Out().size());
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

// With output_batch the records of one call share a batch: one id, the count of records (of
// entries, for the flush) and running indices.
TEST_F(CustomizeOpTest, outputBatchNumbersTheRecordsOfOneCall) {
    test::LogCapture log;
    NodeUnderTest node(newRecordsNode(R"("output_name": ["rec"], "output_batch": true)"), {"a"},
                       {"o"});
    CustomizeOp op;
    ASSERT_NO_FATAL_FAILURE(openNewRecords(node, op));
    for (int64_t ts = 1; ts <= 2; ++ts) node.Feed(0, Frame(ts, 4, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    struct Want {
        uint32_t count;
        size_t packets;
    };
    // Process: two records; flush: three entries of which one is empty.
    for (const Want& want : {Want{2, 2}, Want{3, 2}}) {
        if (want.count == 3) {
            std::vector<std::shared_ptr<OperatorIO>> kept;
            OpCacheOutParam cache{&kept};
            ASSERT_TRUE(op.OpControl(kOpCmdFlushCacheOut, &cache).ok());
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(log.Contains("sp output is null"));
        }
        const std::vector<Packet> out = node.Out();
        ASSERT_EQ(want.packets, out.size());
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[0].batch_id(), out[k].batch_id());
            EXPECT_EQ(want.count, out[k].batch_num());
            EXPECT_EQ(k, out[k].batch_index());
        }
    }
    ASSERT_TRUE(op.Destroy().ok());
}

// A frame without a record sends nothing and does not count in the batch; a batch of one still
// gets an id of its own.
TEST_F(CustomizeOpTest, aBatchCountsOnlyTheFramesThatCarryARecord) {
    struct Case {
        bool batch;
        std::vector<bool> carries;  // per packet taken: the operator returns a record
    };
    const Case cases[] = {
        {true, {true, false, true}},
        {true, {false, true}},
        {true, {false, false}},
        {false, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.batch ? "batch " : "") + std::to_string(c.carries.size()));
        g_op = OperatorScript();
        g_op.new_records = true;
        g_op.reshape = [&c](OperatorFrameList& o) {
            for (size_t k = 0; k < o.size(); ++k)
                if (!c.carries[k]) o[k]["rec"] = nullptr;
        };
        NodeUnderTest node(OpNodeJson(std::string(R"({"type": "calc_test_op", "op_category": "sp",
                                      "output_name": ["rec"], "output_batch": )") +
                                      (c.batch ? "true" : "false") + "}"),
                           {"a"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        for (size_t k = 0; k < c.carries.size(); ++k)
            node.Feed(0, Frame(static_cast<int64_t>(k) + 1, 4, {"img"}));
        ASSERT_TRUE(op.Process(node.cc.get()).ok());
        std::vector<int32_t> want_frames;
        for (size_t k = 0; k < c.carries.size(); ++k)
            if (c.carries[k]) want_frames.push_back(static_cast<int32_t>(k) + 1001);
        const std::vector<Packet> out = node.Out();
        ASSERT_EQ(want_frames.size(), out.size());
        std::set<uint64_t> ids;
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(want_frames[k], out[k].Get().frame_id);
            EXPECT_NE(0u, out[k].batch_id());
            ids.insert(out[k].batch_id());
            EXPECT_EQ(c.batch ? out.size() : 1u, out[k].batch_num());
            EXPECT_EQ(c.batch ? k : 0u, out[k].batch_index());
        }
        EXPECT_EQ(c.batch ? std::min<size_t>(out.size(), 1) : out.size(), ids.size());
        g_op.reshape = nullptr;
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

// Who passes the operator by: a camera of the bypass set (-1: every camera) or a frame that
// skips this operator type (or "all"); the result operator never. A bypassed packet gains one
// empty item per output name and, outside new-record mode, keeps its stamp.
TEST_F(CustomizeOpTest, bypassFollowsTheCameraSetAndTheFramesSkipSet) {
    struct Case {
        const char* category;
        int32_t bypass_camera;  // 0: none set
        const char* skip;       // nullptr: nothing skipped
        bool bypassed;
    };
    const Case cases[] = {
        {"c", 7, nullptr, true},
        {"c", -1, nullptr, true},
        {"c", 3, nullptr, false},
        {"c", 0, "calc_test_op", true},
        {"c", 0, "all", true},
        {"c", 0, "other_op", false},
        {"integration_op_result_pelk", -1, "all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + std::to_string(c.bypass_camera) + " " +
                     (c.skip ? c.skip : "-"));
        NodeUnderTest node(OpNodeJson(std::string(R"({"type": "calc_test_op", "op_category": ")") +
                                      c.category + R"(", "output_name": ["box", "cls"]})"),
                           {"a"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        if (c.bypass_camera != 0) {
            struct {
                uint8_t enable;
                int32_t camera;
            } bypass{1, c.bypass_camera};
            ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());
        }
        Packet p = Frame(3, 7, {"img"});
        if (c.skip) p.Get().bypass_op_types.insert(c.skip);
        EXPECT_EQ(c.bypassed, op.CheckBypass(p));
        std::vector<std::string> added;
        for (const auto& e : p.Get().outputs) {
            added.push_back(e.name);
            EXPECT_FALSE(e.data);
        }
        const std::vector<std::string> want =
            c.bypassed ? std::vector<std::string>{"box", "cls"} : std::vector<std::string>{};
        EXPECT_EQ(want, added);
        EXPECT_EQ(3, p.stamp().Value());
        EXPECT_EQ(0, g_op.processes);
    }
}

// A result frame with two records: one packet leaves for it, made from the record met last in
// the frame's own order.
TEST_F(CustomizeOpTest, aFrameWithTwoRecordsSendsTheLastOne) {
    NodeUnderTest node(newRecordsNode(R"("output_name": ["rec", "rec2"])"), {"a"}, {"o"});
    int32_t last_frame_id = -1;
    g_op.reshape = [&](OperatorFrameList& outputs) {
        auto second = std::make_shared<OperatorIO>();
        second->camera_id = 1;
        second->frame_id = 5555;
        outputs[0]["rec2"] = second;
        for (const auto& item : outputs[0])
            if (item.second)
                last_frame_id = std::static_pointer_cast<OperatorIO>(item.second)->frame_id;
    };
    CustomizeOp op;
    ASSERT_NO_FATAL_FAILURE(openNewRecords(node, op));
    node.Feed(0, Frame(1, 4, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    const std::vector<Packet> out = node.Out();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(last_frame_id, out[0].Get().frame_id);
}

// The post-process hook sees every packet that leaves the node, the new records included.
TEST_F(CustomizeOpTest, newRecordsPassThePostProcessHook) {
    NodeUnderTest node(newRecordsNode(R"("output_name": ["rec"])"), {"a"}, {"o"});
    CustomizeOp op;
    ASSERT_NO_FATAL_FAILURE(openNewRecords(node, op));
    g_post_calls = 0;
    op.RegOperatorCb(&CountPost, nullptr);
    node.Feed(0, Frame(1, 4, {"img"}));
    node.Feed(0, Frame(2, 5, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ(2u, node.Out().size());
    EXPECT_EQ(2, g_post_calls);
    ASSERT_TRUE(op.Destroy().ok());
}

// The time the profiler books for a call lies within the time the call took from outside.
TEST_F(CustomizeOpTest, theProfilerBooksACallWithinItsOwnDuration) {
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                      "input_name": ["img"], "output_name": ["box", "cls"]})"),
                       {"a"}, {"o"});
    CustomizeOp op;
    ASSERT_TRUE(op.Open(node.cc.get()).ok());
    ASSERT_TRUE(op.Create(nullptr).ok());
    node.Feed(0, Frame(1, 2, {"img"}));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    const int64_t outside_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - before)
                                   .count();
    std::vector<int64_t> profile;
    ASSERT_TRUE(op.GetProfilerData(&profile).ok());
    ASSERT_EQ(11u, profile.size());
    EXPECT_EQ(1, profile[4]);
    EXPECT_GE(profile[0], 0);
    EXPECT_LE(profile[0], outside_us);  // average per frame
    EXPECT_LE(profile[1], outside_us);  // longest per frame
    ASSERT_TRUE(op.Destroy().ok());
}

TEST_F(CustomizeOpTest, newRecordsLeaveAsNewPacketsAndBypassSkipsTheOperator) {
    test::LogCapture log;
    NodeUnderTest node(newRecordsNode(R"("output_name": ["rec"])"), {"a"}, {"o"});
    CustomizeOp op;
    ASSERT_NO_FATAL_FAILURE(openNewRecords(node, op));
    Packet first =
        Frame(1, 4, {"img", "my_detect_result", "zvai_result_1", "custom_result", "detect_result"});
    node.Feed(0, first);
    node.Feed(0, Frame(2, 5, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ((std::vector<std::string>{"sp_input"}), g_op.seen[0]);
    // The copy lost the first item of each result kind, the packet kept them all.
    ASSERT_EQ(2u, g_op.seen_copies.size());
    EXPECT_EQ((std::vector<std::string>{"img", "detect_result"}), g_op.seen_copies[0]);
    EXPECT_EQ(5u, first.Get().inputs.size());
    const std::vector<Packet> out = node.Out();
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1001, out[0].Get().frame_id);
    EXPECT_EQ(5, out[1].camera_id());
    EXPECT_NE(out[0].batch_id(), out[1].batch_id());
    EXPECT_EQ(1u, out[0].batch_num());
    EXPECT_LT(out[0].stamp().Value(), out[1].stamp().Value());

    // Cache-out flush: the kept records leave as new packets; empty entries are skipped.
    std::vector<std::shared_ptr<OperatorIO>> kept;
    OpCacheOutParam cache{&kept};
    ASSERT_TRUE(op.OpControl(kOpCmdFlushCacheOut, &cache).ok());
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(2u, node.Out().size());
    EXPECT_TRUE(log.Contains("sp output is null"));
    g_op.control_ret = -1;
    const Status failed = op.OpControl(7, nullptr);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(-1, failed.raw_error());
    g_op.control_ret = 0;

    // Bypass of camera 4: empty result items, a fresh stamp, and no operator call.
    struct {
        uint8_t enable;
        int32_t camera;
    } bypass{1, 4};
    ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());
    Packet by = Frame(3, 4, {"img"}).SetBatchNum(3).SetBatchIndex(2);
    const uint64_t old_batch = by.batch_id();
    EXPECT_TRUE(op.CheckBypass(by));
    EXPECT_NE(old_batch, by.batch_id());
    EXPECT_EQ(1u, by.batch_num());  // a batch of its own
    EXPECT_EQ(0u, by.batch_index());
    EXPECT_NE(3, by.stamp().Value());
    ASSERT_EQ(1u, by.Get().outputs.size());
    EXPECT_EQ("rec", by.Get().outputs[0].name);
    EXPECT_FALSE(op.CheckBypass(Frame(4, 5, {"img"})));
    Packet skip_all = Frame(5, 5, {"img"});
    skip_all.Get().bypass_op_types.insert("all");
    EXPECT_TRUE(op.CheckBypass(skip_all));
    int32_t any = 5;
    ASSERT_TRUE(op.Control(kOpCmdCameraOff, &any).ok());  // new-record outputs stop for all
    node.Feed(0, Frame(6, 7, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_TRUE(node.Out().empty());
    EXPECT_EQ(kInvalidArgument, op.Control(5, &any).code());
    ASSERT_TRUE(op.Destroy().ok());
}

bool IntToJson(std::string& text, void* data) {
    if (!data) return false;
    text = "{\"v\": " + std::to_string(*static_cast<int*>(data)) + "}";
    return true;
}

// With the IO log on, each invocation writes one record per frame: what the operator was given
// (in new-record mode: the packet's own items) and what it returned.
TEST_F(CustomizeOpTest, theIOLogRecordsWhatEachFrameGaveAndGot) {
    struct Case {
        const char* category;
        const char* output;
        int value;
    };
    const Case cases[] = {{"c", "box", 42}, {"sp", "rec", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        g_op = OperatorScript();
        g_op.new_records = std::string(c.category) == "sp";
        if (g_op.new_records) {
            g_op.reshape = [](OperatorFrameList& o) {
                for (auto& frame : o) {
                    auto* record = static_cast<OperatorIO*>(frame["rec"].get());
                    if (record) record->outputs.push_back({"rec", std::make_shared<int>(7)});
                }
            };
        }
        test::LogCapture log;
        NodeUnderTest node(
            OpNodeJson(std::string(R"({"type": "calc_test_op", "op_category": ")") + c.category +
                       R"(", "input_name": ["img", "detect_result"], "output_name": [")" +
                       c.output + R"("]})"),
            {"a"}, {"o"});
        CustomizeOp op;
        ASSERT_TRUE(op.Open(node.cc.get()).ok());
        ASSERT_TRUE(op.Create(nullptr).ok());
        OpIOLogCallback none;
        const Status refused = op.Control(kOpCmdIOLogCallback, &none);
        EXPECT_NE(std::string::npos, refused.message().find("param.cb_func")) << refused.message();
        OpIOLogCallback convert{&IntToJson};
        ASSERT_TRUE(op.Control(kOpCmdIOLogCallback, &convert).ok());
        IOLogParam settings;
        settings.op_name = "op";
        settings.en = true;
        settings.log_file = "../io.log";
        EXPECT_EQ(kInvalidArgument, op.Control(kOpCmdIOLogSet, &settings).code());
        settings.log_file.clear();  // to the log
        ASSERT_TRUE(op.Control(kOpCmdIOLogSet, &settings).ok());
        // The new record lacks "detect_result"; the log still shows the packet's own item.
        node.Feed(0, Frame(5, 2, {"img", "other", "detect_result"}));
        ASSERT_TRUE(op.Process(node.cc.get()).ok());
        EXPECT_EQ(1u, node.Out().size());
        std::map<int, nlohmann::json> records;  // by frame id
        size_t written = 0;
        auto read_records = [&] {
            const std::string text = log.text();
            written = 0;
            for (size_t at = text.find("{\"camera_id\""); at != std::string::npos;
                 at = text.find("{\"camera_id\"", at + 1), ++written) {
                const nlohmann::json r = nlohmann::json::parse(
                    text.substr(at, text.find('\n', at) - at), nullptr, false);
                ASSERT_TRUE(r.is_object()) << text.substr(at);
                EXPECT_EQ("op", r["node_name"]);
                EXPECT_EQ(2, r["camera_id"]);
                records[r["frame_id"].get<int>()] = r;
            }
        };
        read_records();
        // A new record carries its own frame id.
        const int out_frame = g_op.new_records ? 1005 : 5;
        ASSERT_EQ(g_op.new_records ? 2u : 1u, records.size()) << log.text();
        EXPECT_EQ((nlohmann::json{{"img", {{"v", 1}}}, {"detect_result", {{"v", 1}}}}),
                  records[5]["input"]);
        EXPECT_EQ((nlohmann::json{{c.output, {{"v", c.value}}}}), records[out_frame]["output"]);

        // A result frame of the wrong size ends the call before anything is written; what it
        // gathered goes out with the next call's records.
        const size_t before = written;
        const auto good = g_op.reshape;
        g_op.reshape = [good](OperatorFrameList& o) {
            if (good) good(o);
            o[0]["zzz"] = nullptr;
        };
        node.Feed(0, Frame(6, 2, {"img"}));
        EXPECT_EQ(kInternal, op.Process(node.cc.get()).code());
        read_records();
        EXPECT_EQ(before, written);
        g_op.reshape = good;
        node.Feed(0, Frame(7, 2, {"img"}));
        ASSERT_TRUE(op.Process(node.cc.get()).ok());
        read_records();
        EXPECT_EQ((nlohmann::json{{"img", {{"v", 1}}}}), records[6]["input"]);
        EXPECT_EQ((nlohmann::json{{"img", {{"v", 1}}}}), records[7]["input"]);
        EXPECT_EQ(before + (g_op.new_records ? 3u : 2u), written);
        g_op.reshape = nullptr;
        EXPECT_TRUE(op.Close(node.cc.get()).ok());
    }
}

// Node commands: each known one wants its parameter, others are refused by number; the camera
// switch for -1 holds every camera's packets back until -1 is switched on again; a bypass camera
// is kept once however often it is set; the tracer switch follows the first byte.
TEST_F(CustomizeOpTest, nodeCommandsCheckTheirParameterAndKeepTheirSwitches) {
    test::LogCapture log;
    NodeUnderTest node(OpNodeJson(R"({"type": "calc_test_op", "op_category": "c",
                                      "input_name": ["img"], "output_name": ["box"]})"),
                       {"a"}, {"o"});
    CustomizeOp op;
    ASSERT_TRUE(op.Open(node.cc.get()).ok());
    ASSERT_TRUE(op.Create(nullptr).ok());
    int32_t any = 0;
    struct Case {
        int32_t command;
        void* param;
        int32_t code;
        std::string words;
    };
    const Case cases[] = {
        {kOpCmdIOLogCallback, nullptr, kInternal, "param"},
        {kOpCmdIOLogSet, nullptr, kInternal, "param"},
        {kOpCmdCameraOff, nullptr, kInternal, "param"},
        {kOpCmdCameraOn, nullptr, kInternal, "param"},
        {kOpCmdTracer, nullptr, kInternal, "param"},
        {kOpCmdNnruntimeOnly, nullptr, kInternal, "param"},
        {kOpCmdBypass, nullptr, kInternal, "param"},
        {0, &any, kInvalidArgument, " invalid cmd: 0"},
        {5, &any, kInvalidArgument, " invalid cmd: 5"},
        {8, &any, kInvalidArgument, " invalid cmd: 8"},
        {9, &any, kInvalidArgument, " invalid cmd: 9"},
        {11, &any, kInvalidArgument, " invalid cmd: 11"},
        {-1, nullptr, kInvalidArgument, " invalid cmd: -1"},
    };
    for (const Case& c : cases) {
        const Status st = op.Control(c.command, c.param);
        EXPECT_EQ(c.code, st.code()) << c.command;
        EXPECT_NE(std::string::npos, st.message().find(c.words)) << st.message();
        if (c.code == kInvalidArgument) {
            EXPECT_TRUE(log.Contains("CMD_PIPE_CTRL_OP invalid: " + std::to_string(c.command)));
        }
    }

    int32_t all = -1;
    ASSERT_TRUE(op.Control(kOpCmdCameraOff, &all).ok());
    for (int32_t camera : {3, 9}) node.Feed(0, Frame(camera, camera, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ(0, g_op.processes);
    EXPECT_TRUE(node.Out().empty());
    EXPECT_EQ(0u, node.cc->Inputs().Get(0).QueueSize());
    ASSERT_TRUE(op.Control(kOpCmdCameraOn, &all).ok());
    EXPECT_TRUE(log.Contains("node_name: op   camera_id:  -1  has been enable success!"));
    node.Feed(0, Frame(4, 3, {"img"}));
    ASSERT_TRUE(op.Process(node.cc.get()).ok());
    EXPECT_EQ(1u, node.Out().size());

    struct {
        uint8_t enable;
        int32_t camera;
    } bypass{1, 4};
    auto lines = [&log](const std::string& words) {
        size_t n = 0;
        const std::string text = log.text();
        for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());
    ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());
    EXPECT_EQ(2u, lines("op_name:  op  set bypass enable camera_id:  4"));
    bypass.enable = 0;
    ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());  // the one entry goes
    EXPECT_FALSE(op.CheckBypass(Frame(5, 4, {"img"})));
    ASSERT_TRUE(op.Control(kOpCmdBypass, &bypass).ok());  // absent: nothing said
    EXPECT_EQ(1u, lines("set bypass unenable camera_id:  4"));

    for (uint8_t on : {1, 0}) {
        ASSERT_TRUE(op.Control(kOpCmdTracer, &on).ok());
        EXPECT_TRUE(log.Contains(std::string(" tracer_enable has been set to  ") +
                                 (on ? "enable" : "unenable")));
    }
    // The flush command without its record is only the operator's call.
    EXPECT_TRUE(op.OpControl(kOpCmdFlushCacheOut, nullptr).ok());
    EXPECT_EQ(1, g_op.controls);
    EXPECT_TRUE(node.Out().empty());
    EXPECT_TRUE(op.Close(node.cc.get()).ok());
}

// A merge node takes one input or more (one is only noted) and gives exactly one output.
TEST(MergeAndDistribution, mergeContractWantsInputsAndOneOutput) {
    struct Case {
        std::vector<std::string> inputs, outputs;
        const char* piece;
    };
    const Case cases[] = {
        {{}, {"x"}, "(cc->Inputs().NumEntries())>(0)Needs at least one input stream"},
        {{"a"}, {"x", "y"}, "(cc->Outputs().NumEntries())==(1)"},
        {{"a"}, {}, "(cc->Outputs().NumEntries())==(1)"},
        {{"a"}, {"x"}, nullptr},
        {{"a", "b"}, {"x"}, nullptr},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        GraphConfig_Node node;
        node.name = "merge_of_x";
        node.calculator = "MergeCalculator";
        node.input_stream = c.inputs;
        node.output_stream = c.outputs;
        CalculatorContract contract;
        ASSERT_TRUE(contract.Initialize(node).ok());
        const Status st = MergeCalculator::GetContract(&contract);
        if (!c.piece) {
            EXPECT_TRUE(st.ok()) << st.message();
            EXPECT_EQ(c.inputs.size() == 1, log.Contains("but is receiving only one."));
            EXPECT_TRUE(ValidatePacketTypeSet(contract.Inputs()).ok());
            EXPECT_TRUE(ValidatePacketTypeSet(contract.Outputs()).ok());
            continue;
        }
        EXPECT_EQ(kInternal, st.code());
        EXPECT_NE(std::string::npos, st.message().find(c.piece)) << st.message();
    }
}

// Both contracts take any packet on untagged positions; a tagged stream is not one of them, so
// the node's validation refuses it. A distribution node with one output is only noted.
TEST(MergeAndDistribution, contractsTypeTheUntaggedPositions) {
    struct Case {
        const char* calculator;
        std::vector<std::string> inputs, outputs;
        const char* input_error;
        const char* output_error;
        bool one_output_note;
    };
    const Case cases[] = {
        {"MergeCalculator",
         {"a", "IMG:b"},
         {"x"},
         "Failed to get tag \"\" index 1",
         nullptr,
         false},
        {"MergeCalculator",
         {"a", "b"},
         {"OUT:x"},
         nullptr,
         "Failed to get tag \"\" index 0",
         false},
        {"DistributionCalculator", {"a"}, {"x", "y", "z"}, nullptr, nullptr, false},
        {"DistributionCalculator", {"a", "b"}, {"x"}, nullptr, nullptr, true},
        {"DistributionCalculator", {"a"}, {}, nullptr, nullptr, true},
        {"DistributionCalculator",
         {"a"},
         {"x", "T:y"},
         nullptr,
         "Failed to get tag \"\" index 1",
         false},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        GraphConfig_Node node;
        node.name = "n";
        node.calculator = c.calculator;
        node.input_stream = c.inputs;
        node.output_stream = c.outputs;
        CalculatorContract contract;
        ASSERT_TRUE(contract.Initialize(node).ok());
        const Status st = std::string(c.calculator) == "MergeCalculator"
                              ? MergeCalculator::GetContract(&contract)
                              : DistributionCalculator::GetContract(&contract);
        ASSERT_TRUE(st.ok()) << st.message();
        const Status in = ValidatePacketTypeSet(contract.Inputs());
        const Status out = ValidatePacketTypeSet(contract.Outputs());
        EXPECT_EQ(c.input_error == nullptr, in.ok()) << in.message();
        EXPECT_EQ(c.output_error == nullptr, out.ok()) << out.message();
        if (c.input_error) {
            EXPECT_NE(std::string::npos, in.message().find(c.input_error));
        }
        if (c.output_error) {
            EXPECT_NE(std::string::npos, out.message().find(c.output_error));
        }
        EXPECT_EQ(c.one_output_note, log.Contains("Disptacher Calculator expects input to multi "
                                                  "output but is receiving only one."));
    }
}

TEST(MergeAndDistribution, mergeForwardsEveryWaitingPacketInputByInput) {
    NodeUnderTest node(R"({"name": "merge_of_x", "calculator": "MergeCalculator",
                           "input_stream": ["x_expand_0", "x_expand_1", "x_expand_2"],
                           "output_stream": ["x"]})",
                       {"x_expand_0", "x_expand_1", "x_expand_2"}, {"x"});
    MergeCalculator merge;
    ASSERT_TRUE(merge.Open(node.cc.get()).ok());
    // The joined stream keeps the instances' timestamps: no offset is added.
    EXPECT_TRUE(node.cc->Outputs().Get(0).OffsetEnabled());
    EXPECT_EQ(0, node.cc->Outputs().Get(0).Offset());
    node.Feed(0, Frame(1, 0, {}));
    node.Feed(0, Frame(2, 0, {}));
    node.Feed(2, Frame(3, 0, {}));
    // An empty packet at the head of input 1 holds back what queues behind it.
    node.Feed(1, Packet().SetTimestamp(4, 0));
    node.Feed(1, Frame(5, 0, {}));
    ASSERT_TRUE(merge.Process(node.cc.get()).ok());
    std::vector<int64_t> stamps;
    for (const Packet& p : node.Out()) stamps.push_back(p.stamp().Value());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), stamps);
    EXPECT_EQ(0u, node.cc->Inputs().Get(0).QueueSize());
    EXPECT_EQ(2u, node.cc->Inputs().Get(1).QueueSize());
    EXPECT_EQ(kUnimplemented, merge.Control(3, nullptr).code());
}

// The merge is a pass-through: what leaves is the packet that came, payload and every field
// alike; no command is its own.
TEST(MergeAndDistribution, mergeLeavesEveryPacketAsItCame) {
    NodeUnderTest node(R"({"name": "merge_of_x", "calculator": "MergeCalculator",
                           "input_stream": ["x_expand_0", "x_expand_1"],
                           "output_stream": ["x"]})",
                       {"x_expand_0", "x_expand_1"}, {"x"});
    MergeCalculator merge;
    ASSERT_TRUE(merge.Open(node.cc.get()).ok());
    Packet in = Frame(7, 3, {"img"}).SetPriority(2).SetBatchId(41).SetBatchNum(3).SetBatchIndex(2);
    in.InsertOutputIndex(1);
    in.InsertOutputIndex(4);
    node.Feed(1, in);
    ASSERT_TRUE(merge.Process(node.cc.get()).ok());
    const std::vector<Packet> outs = node.Out();
    ASSERT_EQ(1u, outs.size());
    const Packet& out = outs[0];
    EXPECT_EQ(&in.Get(), &out.Get());
    EXPECT_EQ(7, out.stamp().Value());
    EXPECT_EQ(0u, out.stamp().epoch());
    EXPECT_EQ(3, out.camera_id());
    EXPECT_EQ(7u, out.frame_id());
    EXPECT_EQ(2, out.priority());
    EXPECT_EQ(41u, out.batch_id());
    EXPECT_EQ(3u, out.batch_num());
    EXPECT_EQ(2u, out.batch_index());
    EXPECT_EQ((std::vector<int32_t>{1, 4}), out.output_indices().ToVector());
    EXPECT_EQ(1u, out.Get().inputs.size());
    int word = 5;
    for (const auto& c : {std::pair<int, void*>{0, nullptr}, {5, &word}, {-1, &word}}) {
        const Status st = merge.Control(c.first, c.second);
        EXPECT_EQ(kUnimplemented, st.code()) << c.first;
        EXPECT_EQ("", st.message()) << c.first;
    }
    EXPECT_TRUE(merge.Close(node.cc.get()).ok());
}

// cameras 101-106 over instances taking 2, 1 and 3 cameras: {101,104}, {102}, {103,105,106}.
// A packet that no output serves fails the invocation and stays at the head of its input.
TEST(MergeAndDistribution, balanceDealsCamerasAndKeepsThePacketsItCannotPlace) {
    RegisterBuiltinCalculators();
    test::LogCapture log;
    NodeUnderTest node(R"({"name": "distribution_of_a", "calculator": "DistributionCalculator",
                           "input_stream": ["a"], "output_stream": ["a_expand_0", "a_expand_1", "a_expand_2"],
                           "calculator_options": {"zvpipe.DistributionOptions.ext": {"policy": "ByBalance"}},
                           "operator_options": {"camera_expand_set": {"expand_cnt": 3, "group_set": [2, 1, 3]}}})",
                       {"a"}, {"a_expand_0", "a_expand_1", "a_expand_2"});
    DistributionCalculator dist;
    GraphConfig graph;
    graph.graph_name = "g";
    graph.max_camera_count = 7;  // one slot more than the balance deals
    ZvpipeUtil util;
    util.Init(graph);
    ASSERT_TRUE(dist.Control(5, &util).ok());
    ASSERT_TRUE(dist.Open(node.cc.get()).ok());
    int64_t ts = 0;
    for (int32_t camera = 101; camera <= 108; ++camera) node.Feed(0, Frame(++ts, camera, {}));
    // Camera 107 takes slot 6, which no instance serves.
    const Status miss = dist.Process(node.cc.get());
    EXPECT_EQ(kNotFound, miss.code());
    EXPECT_NE(std::string::npos, miss.message().find("not find distribution camera_id:6"));
    EXPECT_TRUE(
        log.Contains("not find distribution camera_id: 6 , please check camera_expand_set!"));
    auto cameras = [&node](int32_t output) {
        std::vector<int32_t> out;
        for (const Packet& p : node.Out(output)) out.push_back(p.camera_id());
        return out;
    };
    EXPECT_EQ((std::vector<int32_t>{101, 104}), cameras(0));
    EXPECT_EQ((std::vector<int32_t>{102}), cameras(1));
    EXPECT_EQ((std::vector<int32_t>{103, 105, 106}), cameras(2));
    ASSERT_EQ(2u, node.cc->Inputs().Get(0).QueueSize());
    EXPECT_EQ(107, node.cc->Inputs().Get(0).Value().camera_id());
    // Camera 108 finds every slot taken: the check fails with 108 still queued behind 107.
    node.cc->Inputs().Get(0).ClearFrontPacket();
    const Status full = dist.Process(node.cc.get());
    EXPECT_NE(std::string::npos, full.message().find("camera_id > -1")) << full.message();
    ASSERT_EQ(1u, node.cc->Inputs().Get(0).QueueSize());
    EXPECT_EQ(108, node.cc->Inputs().Get(0).Value().camera_id());
    // Removing a camera frees its slot: the packet at the head goes on.
    util.RemoveCamera(102);
    ASSERT_TRUE(dist.Process(node.cc.get()).ok());
    EXPECT_EQ((std::vector<int32_t>{108}), cameras(1));
    EXPECT_EQ(0u, node.cc->Inputs().Get(0).QueueSize());
    EXPECT_TRUE(dist.Close(node.cc.get()).ok());

    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 0}, {1, 1}, {2, 0}, {3, 0}}),
              BalanceCameraSlots(2, {3, 1}));
    // A deal the graph check would refuse deals nothing rather than read past the groups.
    EXPECT_TRUE(BalanceCameraSlots(2, {1, 1, 1}).empty());
    EXPECT_TRUE(BalanceCameraSlots(0, {}).empty());
    EXPECT_TRUE(BalanceCameraSlots(2, {1, 0}).empty());
    // An empty deal is its own fault, told apart from a camera the deal left out.
    DistributionBalanceInfo nothing_dealt;
    std::set<int32_t> chosen;
    const Status empty = DistributionPolicyFuncByBalance(0, &chosen, &nothing_dealt);
    EXPECT_NE(std::string::npos, empty.message().find("not find distribution out_map"))
        << empty.message();
    EXPECT_TRUE(chosen.empty());
    struct Bad {
        const char* expand;
        const char* piece;
    };
    const Bad bad[] = {
        {"", "Check failed: camera_expand_set_ "},
        {R"(, "operator_options": {"camera_expand_set": {"expand_cnt": 2, "group_set": [1]}})",
         "group_set of expand_cnt entries"},
        {R"(, "operator_options": {"camera_expand_set": {"expand_cnt": 2, "group_set": [1, 0]}})",
         "above 0"},
        {R"(, "operator_options": {"camera_expand_set": {"expand_cnt": 3, "group_set": [1, 1, 1]}})",
         "3 instances for 2 outputs"},
        // One instance taking both cameras is a deal like any other.
        {R"(, "operator_options": {"camera_expand_set": {"expand_cnt": 1, "group_set": [2]}})",
         nullptr},
    };
    for (const Bad& b : bad) {
        NodeUnderTest n(std::string(R"({"name": "d", "calculator": "DistributionCalculator",
                           "input_stream": ["a"], "output_stream": ["a0", "a1"],
                           "calculator_options": {"zvpipe.DistributionOptions.ext": {"policy": "ByBalance"}})") +
                            b.expand + "}",
                        {"a"}, {"a0", "a1"});
        DistributionCalculator d;
        test::LogCapture log;
        const Status st = d.Open(n.cc.get());
        if (!b.piece) {
            EXPECT_TRUE(st.ok()) << st.message();
            continue;
        }
        EXPECT_EQ(kInvalidArgument, st.code());
        EXPECT_NE(std::string::npos, st.message().find(b.piece)) << st.message();
        if (b.expand[0] == '\0') {
            EXPECT_TRUE(log.Contains("Check failed: camera_expand_set_"));
        }
    }
}

TEST(MergeAndDistribution, byCameraIdAndUnknownPolicies) {
    RegisterBuiltinCalculators();
    NodeUnderTest node(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
                           "output_stream": ["a0", "a1"]})",
        {"a"}, {"a0", "a1"});
    DistributionCalculator dist;
    ASSERT_TRUE(dist.Open(node.cc.get()).ok());
    node.Feed(0, Frame(1, 50, {}));
    // Without the camera utility the packet cannot be placed.
    EXPECT_NE(std::string::npos, dist.Process(node.cc.get()).message().find("camera_id > -1"));
    GraphConfig graph;
    graph.max_camera_count = 3;
    ZvpipeUtil util;
    util.Init(graph);
    ASSERT_TRUE(dist.Control(5, &util).ok());
    EXPECT_TRUE(dist.Control(3, nullptr).ok());
    // A utility command without its utility is refused and keeps the one it has.
    const Status no_util = dist.Control(5, nullptr);
    EXPECT_EQ(kInternal, no_util.code());
    EXPECT_NE(std::string::npos, no_util.message().find("param")) << no_util.message();
    int32_t slot = 0;
    util.GetInnerCameraId(40, &slot);
    util.GetInnerCameraId(41, &slot);
    // Camera 50 gets slot 2, which two outputs cannot serve: the error names it.
    EXPECT_NE(std::string::npos,
              dist.Process(node.cc.get())
                  .message()
                  .find("camera_id < distribution->out_count Invalid camera_id:2, must < 2"));
    EXPECT_EQ(1u, node.cc->Inputs().Get(0).QueueSize());

    NodeUnderTest unknown(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
                              "output_stream": ["a0"], "calculator_options":
                              {"zvpipe.DistributionOptions.ext": {"policy": "Nope"}}})",
        {"a"}, {"a0"});
    DistributionCalculator none;
    EXPECT_NE(std::string::npos,
              none.Open(unknown.cc.get()).message().find("cb Invalid policy: Nope"));

    // Opened again on a node with more outputs, the new argument record serves: slot 2 now has
    // an output of its own.
    NodeUnderTest wider(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
                           "output_stream": ["a0", "a1", "a2"]})",
        {"a"}, {"a0", "a1", "a2"});
    ASSERT_TRUE(dist.Open(wider.cc.get()).ok());
    wider.Feed(0, Frame(2, 50, {}));
    ASSERT_TRUE(dist.Process(wider.cc.get()).ok());
    EXPECT_EQ(1u, wider.Out(2).size());
}

// A policy name registered twice keeps its first function; the second registration is noted.
TEST(MergeAndDistribution, aPolicyRegisteredTwiceKeepsTheFirst) {
    const DistributionPolicyFunc first = [](int32_t, std::set<int32_t>* s, void*) {
        *s = {0};
        return Status();
    };
    const DistributionPolicyFunc second = [](int32_t, std::set<int32_t>* s, void*) {
        *s = {1};
        return Status();
    };
    test::LogCapture log;
    EXPECT_TRUE(DistributionPolicyFuncRegistry::Register("TwiceTestPolicy", first).ok());
    EXPECT_TRUE(DistributionPolicyFuncRegistry::Register("TwiceTestPolicy", second).ok());
    EXPECT_TRUE(log.Contains("operator type : TwiceTestPolicy  has been registered!"))
        << log.text();
    DistributionPolicyFunc found;
    EXPECT_FALSE(DistributionPolicyFuncRegistry::Find("twicetestpolicy", &found));  // exact case
    ASSERT_TRUE(DistributionPolicyFuncRegistry::Find("TwiceTestPolicy", &found));
    std::set<int32_t> chosen;
    ASSERT_TRUE(found(0, &chosen, nullptr).ok());
    EXPECT_EQ(std::set<int32_t>{0}, chosen);
}

std::weak_ptr<void> g_policy_record;

// A registered policy of the node's own: its argument record lives from Open to Close, and an
// output index the node lacks fails the invocation with the packet kept.
TEST(MergeAndDistribution, aPolicyOfItsOwnIsBoundAndChecked) {
    DistributionPolicyFuncRegistry::Register("PastTheEndTestPolicy", [](int32_t,
                                                                        std::set<int32_t>* s,
                                                                        void* arg) {
        *s = {*static_cast<int32_t*>(arg)};
        return Status();
    }).IgnoreError();
    DistributionPolicyArgRegistry::Register(
        "PastTheEndTestPolicy",
        [](CalculatorContext* cc) -> std::shared_ptr<void> {
            auto record = std::make_shared<int32_t>(cc->Outputs().NumEntries());
            g_policy_record = record;
            return record;
        })
        .IgnoreError();
    NodeUnderTest node(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
            "output_stream": ["a0", "a1"], "calculator_options":
            {"zvpipe.DistributionOptions.ext": {"policy": "PastTheEndTestPolicy"}}})",
        {"a"}, {"a0", "a1"});
    GraphConfig graph;
    graph.max_camera_count = 2;
    ZvpipeUtil util;
    util.Init(graph);
    DistributionCalculator dist;
    ASSERT_TRUE(dist.Control(5, &util).ok());
    test::LogCapture log;
    ASSERT_TRUE(dist.Open(node.cc.get()).ok());
    EXPECT_FALSE(g_policy_record.expired());
    node.Feed(0, Frame(1, 3, {}));
    const Status st = dist.Process(node.cc.get());
    EXPECT_EQ(kInternal, st.code());
    EXPECT_EQ(1u, node.cc->Inputs().Get(0).QueueSize());
    EXPECT_TRUE(node.Out(0).empty());
    EXPECT_TRUE(node.Out(1).empty());
    ASSERT_TRUE(dist.Close(node.cc.get()).ok());
    EXPECT_TRUE(g_policy_record.expired());
}

// A policy's set is served as it is: an empty one takes the packet without output, several
// indices each get the packet, lowest first. An empty policy name is a name like any other.
TEST(MergeAndDistribution, aPolicysSetIsServedIndexByIndex) {
    DistributionPolicyFuncRegistry::Register("SpreadTestPolicy", [](int32_t slot,
                                                                    std::set<int32_t>* s, void*) {
        *s = slot == 0 ? std::set<int32_t>{} : std::set<int32_t>{2, 0};
        return Status();
    }).IgnoreError();
    NodeUnderTest node(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
            "output_stream": ["o0", "o1", "o2"], "calculator_options":
            {"zvpipe.DistributionOptions.ext": {"policy": "SpreadTestPolicy"}}})",
        {"a"}, {"o0", "o1", "o2"});
    GraphConfig graph;
    graph.max_camera_count = 2;
    ZvpipeUtil util;
    util.Init(graph);
    DistributionCalculator dist;
    ASSERT_TRUE(dist.Control(5, &util).ok());
    test::LogCapture log;
    ASSERT_TRUE(dist.Open(node.cc.get()).ok());
    node.Feed(0, Frame(1, 30, {}));  // slot 0
    node.Feed(0, Frame(2, 31, {}));  // slot 1
    ASSERT_TRUE(dist.Process(node.cc.get()).ok());
    EXPECT_EQ(0u, node.cc->Inputs().Get(0).QueueSize());
    for (int32_t out : {0, 2}) {
        const std::vector<Packet> got = node.Out(out);
        ASSERT_EQ(1u, got.size()) << out;
        EXPECT_EQ(31, got[0].camera_id()) << out;
        EXPECT_EQ(2, got[0].stamp().Value()) << out;
    }
    EXPECT_TRUE(node.Out(1).empty());
    EXPECT_TRUE(dist.Close(node.cc.get()).ok());

    NodeUnderTest unnamed(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a"],
            "output_stream": ["o0", "o1"], "calculator_options":
            {"zvpipe.DistributionOptions.ext": {"policy": ""}}})",
        {"a"}, {"o0", "o1"});
    DistributionCalculator none;
    const Status st = none.Open(unnamed.cc.get());
    EXPECT_NE(std::string::npos, st.message().find("cb Invalid policy: ")) << st.message();
}

// Slot k goes to output k alone; the inputs are served one after the other, whatever the
// timestamps; a node closed and opened again has its policy and argument back.
TEST(MergeAndDistribution, byCameraIdServesInputAfterInputAndAgainAfterReopening) {
    RegisterBuiltinCalculators();
    NodeUnderTest node(
        R"({"name": "d", "calculator": "DistributionCalculator", "input_stream": ["a", "b", "c"],
            "output_stream": ["o0", "o1", "o2", "o3"]})",
        {"a", "b", "c"}, {"o0", "o1", "o2", "o3"});
    GraphConfig graph;
    graph.max_camera_count = 4;
    ZvpipeUtil util;
    util.Init(graph);
    int32_t slot = -1;
    util.GetInnerCameraId(10, &slot);
    util.GetInnerCameraId(11, &slot);
    DistributionCalculator dist;
    ASSERT_TRUE(dist.Control(5, &util).ok());
    auto stamps = [&node](int32_t output) {
        std::vector<int64_t> out;
        for (const Packet& p : node.Out(output)) out.push_back(p.stamp().Value());
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(dist.Open(node.cc.get()).ok());
        node.Feed(2, Frame(1, 12, {}));
        node.Feed(0, Frame(3, 12, {}));
        node.Feed(1, Frame(2, 12, {}));
        node.Feed(0, Frame(4, 12, {}));
        ASSERT_TRUE(dist.Process(node.cc.get()).ok());
        EXPECT_EQ((std::vector<int64_t>{3, 4, 2, 1}), stamps(2)) << round;
        for (int32_t other : {0, 1, 3}) EXPECT_TRUE(stamps(other).empty()) << other;
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0u, node.cc->Inputs().Get(i).QueueSize());
        ASSERT_TRUE(dist.Close(node.cc.get()).ok());
        for (int32_t i = 0; i < 4; ++i)
            node.cc->Outputs().Get(i).Reset(Timestamp::PreStream(), false);
    }
}

// Takes the packets an output stream delivers to it, in the order they arrive.
struct ReceivingInputs : test::SyncAllPolicy {
    using test::SyncAllPolicy::SyncAllPolicy;
    void MovePackets(int32_t, std::vector<Packet>* packets, int) override {
        for (const Packet& p : *packets) received.push_back(p.stamp().Value());
        packets->clear();
    }
    std::vector<int64_t> received;
};

// Invocations of a parallel node that finish out of order leave in input order: the later one
// waits for the front one, and the front one's finish passes both on in the same pass. Raised
// task bounds with nothing or only running invocations pass nothing on.
TEST(InOrderOutputs, laterInvocationsWaitForTheFrontOne) {
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    CalculatorContextManager contexts;
    auto outputs = tool::TagMap::Create({"o"}).value();
    contexts.Initialize(&state, tool::TagMap::Create({"a"}).value(), outputs, true);
    InOrderOutputStreamHandler handler(outputs, &contexts, ZvPipeOptions(), true);
    OutputStreamManager manager;
    PacketType any;
    any.SetAny();
    manager.Initialize("o", &any);
    ReceivingInputs downstream(tool::TagMap::Create({"x"}).value(), &contexts, ZvPipeOptions(),
                               false);
    manager.AddMirror(&downstream, 0, 0);
    ASSERT_TRUE(handler.BindOutputStreamManagers(&manager).ok());
    std::vector<Status> errors;
    manager.PrepareForRun([&errors](const Status& s) { errors.push_back(s); });
    handler.PrepareForRun([&errors](const Status& s) { errors.push_back(s); });
    ASSERT_TRUE(contexts
                    .PrepareForRun([&handler](CalculatorContext* c) {
                        return handler.SetupOutputShards(&c->Outputs());
                    })
                    .ok());
    test::LogCapture log;
    for (int64_t ts : {1, 2, 3}) {
        CalculatorContext* c = contexts.PrepareCalculatorContext(Timestamp(ts, 0));
        ASSERT_NE(nullptr, c);
        c->Outputs().Get(0).AddPacket(Adopt(new OperatorIO()).SetTimestamp(ts, 0));
    }
    Timestamp front;
    handler.PostProcess(Timestamp(2, 0));
    EXPECT_NE(nullptr, contexts.GetFrontCalculatorContext(&front));
    EXPECT_EQ(1, front.Value());  // 1 still runs: 2 waits
    EXPECT_TRUE(downstream.received.empty());
    handler.PostProcess(Timestamp(1, 0));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), downstream.received);
    ASSERT_TRUE(contexts.HasActiveContexts());
    contexts.GetFrontCalculatorContext(&front);
    EXPECT_EQ(3, front.Value());  // 1 and 2 passed on, 3 still runs
    handler.UpdateTaskTimestampBound(Timestamp(5, 0));
    EXPECT_EQ(2u, downstream.received.size());
    // 3 finishes below the raised bound: its packet goes, then the bound step runs.
    handler.PostProcess(Timestamp(3, 0));
    EXPECT_FALSE(contexts.HasActiveContexts());
    handler.UpdateTaskTimestampBound(Timestamp(9, 0));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), downstream.received);
    EXPECT_TRUE(errors.empty());
}

// The in-order policy reads its node's invocation contexts on every finish: made without them,
// whether by name or directly, it stops at once instead of failing on the first output.
TEST(InOrderOutputsDeathTest, madeWithoutContextsStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterBuiltinCalculators();
    EXPECT_DEATH(
        {
            auto made = OutputStreamHandlerRegistry::Global()->CreateByName(
                "InOrderOutputStreamHandler", tool::TagMap::Create({"o"}).value(), nullptr,
                ZvPipeOptions(), true);
            (void)made;
        },
        "Check failed: calculator_context_manager_ ");
    EXPECT_DEATH(InOrderOutputStreamHandler(tool::TagMap::Create({"o"}).value(), nullptr,
                                            ZvPipeOptions(), false),
                 "Check failed: calculator_context_manager_ ");
}

TEST(BuiltinCalculators, everyNameIsRegisteredOnceWhereItBelongs) {
    RegisterBuiltinCalculators();
    RegisterBuiltinCalculators();
    for (const char* name : {"CustomizeOp", "MergeCalculator", "DistributionCalculator"}) {
        EXPECT_TRUE(CalculatorRegistry::Global()->IsRegistered(name)) << name;
        EXPECT_TRUE(StaticAccessToCalculatorRegistry::Global()->IsRegistered(name)) << name;
        EXPECT_FALSE(InputStreamHandlerRegistry::Global()->IsRegistered(name)) << name;
        auto a = CalculatorRegistry::Global()->CreateByName(name);
        auto b = CalculatorRegistry::Global()->CreateByName(name);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_NE(a.value().get(), b.value().get());
    }
    for (const char* name :
         {"ImmediateInputStreamHandler", "DefaultInputStreamHandler", "IntraFrameSyncSet"}) {
        EXPECT_TRUE(InputStreamHandlerRegistry::Global()->IsRegistered(name)) << name;
        EXPECT_FALSE(CalculatorRegistry::Global()->IsRegistered(name)) << name;
    }
    EXPECT_TRUE(OutputStreamHandlerRegistry::Global()->IsRegistered("InOrderOutputStreamHandler"));
    // Each factory makes the handler of its name.
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    CalculatorContextManager contexts;
    auto tags = [] { return tool::TagMap::Create({"a"}).value(); };
    contexts.Initialize(&state, tags(), tags(), false);
    auto input = [&](const char* name) {
        auto made = InputStreamHandlerRegistry::Global()->CreateByName(name, tags(), &contexts,
                                                                       ZvPipeOptions(), false);
        EXPECT_TRUE(made.ok()) << name;
        return made.ok() ? made.value() : nullptr;
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<ImmediateInputStreamHandler>(
        input("ImmediateInputStreamHandler")));
    const auto by_default = input("DefaultInputStreamHandler");
    EXPECT_TRUE(std::dynamic_pointer_cast<DefaultInputStreamHandler>(by_default));
    EXPECT_FALSE(std::dynamic_pointer_cast<ImmediateInputStreamHandler>(by_default));
    EXPECT_TRUE(std::dynamic_pointer_cast<IntraFrameSyncSet>(input("IntraFrameSyncSet")));
    // The node's parallel flag reaches the handler: a parallel node refuses batches.
    for (const char* name :
         {"ImmediateInputStreamHandler", "DefaultInputStreamHandler", "IntraFrameSyncSet"}) {
        for (bool parallel : {false, true}) {
            auto made = InputStreamHandlerRegistry::Global()->CreateByName(
                name, tags(), &contexts, ZvPipeOptions(), parallel);
            ASSERT_TRUE(made.ok()) << name;
            EXPECT_EQ(!parallel, made.value()->SetMaxBatchSize(2)) << name << " " << parallel;
        }
    }
    auto in_order = OutputStreamHandlerRegistry::Global()->CreateByName(
        "InOrderOutputStreamHandler", tags(), &contexts, ZvPipeOptions(), false);
    ASSERT_TRUE(in_order.ok());
    EXPECT_TRUE(std::dynamic_pointer_cast<InOrderOutputStreamHandler>(in_order.value()));
    for (const char* policy : {"ByCameraId", "ByBalance"}) {
        DistributionPolicyFunc f;
        DistributionPolicyArgFunc a;
        EXPECT_TRUE(DistributionPolicyFuncRegistry::Find(policy, &f)) << policy;
        EXPECT_TRUE(DistributionPolicyArgRegistry::Find(policy, &a)) << policy;
    }
}

}  // namespace
}  // namespace zvpipe
