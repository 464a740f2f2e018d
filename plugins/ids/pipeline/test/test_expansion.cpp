/*
 * Builds small pipeline graphs from JSON text or by hand, runs the expansion that turns one
 * configured node into several instances, and compares the resulting nodes with expected tables.
 * GraphOf and Op assemble the text, GraphFromText turns it into records, and ExpandCalculatorNode
 * writes the expanded graph into a separate destination. The steps inside the expansion (adjusting
 * counts, dealing cameras into groups, checking operator nodes, searching producers and consumers)
 * are also called directly, so a wrong step shows up by itself. The large tables pair a graph with
 * either a checking lambda or a piece of the expected error message.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/Expansion.h"
#include "plugins/ids/pipeline/ValidatedGraphConfig.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

// The graph queries the expansion steps share (no header of their own: only the expansion uses
// them).
namespace zvpipe::expansion {
// A stream without a producer is reported as OK with *found set to null, so a caller has to test
// both the status and the pointer. Nodes are searched in graph order by their first output, and a
// node without outputs met before the producer makes the search fail with an index check.
Status FindNodeByOutputStream(GraphConfig& c, const std::string& stream, GraphConfig_Node** found);
// The result follows the order of the node's inputs and keeps repeats: a node that reads one
// producer through two inputs gets it twice.
Status GetUpstreamNodes(GraphConfig& c, const GraphConfig_Node& node,
                        std::vector<GraphConfig_Node*>* ups);
// Works the other way round from GetUpstreamNodes: a consumer is listed once even if it reads the
// stream through several inputs, and the list follows the graph's node order.
std::vector<GraphConfig_Node*> GetDownstreamNodes(GraphConfig& c, const std::string& stream);
// The instance count is read from the operator options of the producers, so the answer depends on
// instance_cnt having been settled before the call.
Status HasNonMulticamMultiInstanceUpstream(GraphConfig& c, const GraphConfig_Node& node,
                                           bool* result);
// Matches the operator-level output_name entries such as "x.out", not the stream names. The first
// node in graph order wins when several carry the name, and null means that none does.
GraphConfig_Node* FindNodeByOutputName(GraphConfig& c, const std::string& name);
}  // namespace zvpipe::expansion

using namespace zvpipe;
using zvpipe::test::GraphFromText;
using zvpipe::test::ReadTestFile;

namespace {

// Keeps the graph's node order, so a comparison with a list of names also checks where the
// expansion put the nodes it added.
std::vector<std::string> Names(const GraphConfig& g) {
    std::vector<std::string> out;
    for (const auto& n : g.node) out.push_back(n.name);
    return out;
}

// The reference leads into g, so g has to outlive its use. With duplicate names the first node is
// returned.
const GraphConfig_Node& NodeNamed(const GraphConfig& g, const std::string& name) {
    for (const auto& n : g.node)
        if (n.name == name) return n;
    // ADD_FAILURE records the failure but does not leave the function, so a reference is still
    // owed to the caller. The empty node is static so that this reference stays valid after the
    // return.
    static const GraphConfig_Node none;
    ADD_FAILURE() << "no node " << name;
    return none;
}

// Runs one complete example through the expansion and checks it at three depths: a readable table
// of nodes and streams, a few options of single nodes, and the whole dump against a committed
// text. The table tells quickly which node is wrong, while the dump catches a change in a field
// that the table leaves out.
TEST(Expansion, WorkedExampleMatchesCommittedDump) {
    const GraphConfig src = GraphFromText(ReadTestFile("multicam_example.json"));
    // Nodes hold their options through pointers, so const on src does not stop a write through a
    // copied node that still shares them. Comparing the dump taken before with one taken after the
    // expansion would reveal such a write.
    const std::string before = DumpConfigJson(GraphConfigToJson(src));
    GraphConfig dest;
    const Status st = ExpandCalculatorNode(src, CustomParam(), &dest);
    ASSERT_TRUE(st.ok()) << st.ToString();
    EXPECT_EQ(DumpConfigJson(GraphConfigToJson(src)), before);  // the source is not changed

    // One expected node. The rows are compared by position, so they also fix the order: a
    // distribution or merge node that was added for a consumer stands before the instances of that
    // consumer.
    struct Row {
        std::string name, calculator;
        std::vector<std::string> in, out;
        std::string handler;
    };
    const std::vector<Row> rows = {
        {"distribution_of_frame",
         "DistributionCalculator",
         {"frame"},
         {"frame_0", "frame_1"},
         "IntraFrameSyncSet"},
        {"det_0", "CustomizeOp", {"frame_0"}, {"det_out_0"}, "IntraFrameSyncSet"},
        {"det_1", "CustomizeOp", {"frame_1"}, {"det_out_1"}, "IntraFrameSyncSet"},
        {"distribution_of_det_out",
         "DistributionCalculator",
         {"det_out_0", "det_out_1"},
         {"det_out_expand_out_0", "det_out_expand_out_1"},
         "ImmediateInputStreamHandler"},
        {"merge_of_trk_out",
         "MergeCalculator",
         {"trk_out_expand_0", "trk_out_expand_1"},
         {"trk_out"},
         "ImmediateInputStreamHandler"},
        {"trk_0",
         "CustomizeOp",
         {"det_out_expand_out_0"},
         {"trk_out_expand_0"},
         "IntraFrameSyncSet"},
        {"trk_1",
         "CustomizeOp",
         {"det_out_expand_out_1"},
         {"trk_out_expand_1"},
         "IntraFrameSyncSet"},
    };
    // The size has to be an ASSERT, since the loop indexes dest.node with the row numbers and
    // would read past its end if nodes were missing.
    ASSERT_EQ(dest.node.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const GraphConfig_Node& n = dest.node[i];
        EXPECT_EQ(n.name, rows[i].name);
        EXPECT_EQ(n.calculator, rows[i].calculator);
        EXPECT_EQ(n.input_stream, rows[i].in) << n.name;
        EXPECT_EQ(n.output_stream, rows[i].out) << n.name;
        EXPECT_EQ(n.input_stream_handler->input_stream_handler, rows[i].handler) << n.name;
    }
    EXPECT_EQ(dest.async_depth, 1);
    // Each instance carries the cameras it serves. Instance 1 of the per-camera node det and
    // instance 1 of the camera-group node trk both end up with camera 1 alone, the latter because
    // its groups hold one camera each.
    EXPECT_EQ(NodeNamed(dest, "det_1").operator_options->camera_id_set->id,
              std::vector<int32_t>{1});
    EXPECT_EQ(NodeNamed(dest, "trk_1").operator_options->camera_id_set->id,
              std::vector<int32_t>{1});
    // The expand set describes how to split a node. Once split, an instance has its camera_id_set
    // instead, and a set left behind would describe a split that has already been made.
    EXPECT_EQ(NodeNamed(dest, "trk_1").operator_options->camera_expand_set, nullptr);
    const auto& d = NodeNamed(dest, "distribution_of_det_out");
    EXPECT_EQ(d.calculator_options->distribution->policy, "ByBalance");
    // The group sizes move to the distribution node, one entry per output stream: one camera for
    // det_out_expand_out_0 and one for det_out_expand_out_1.
    EXPECT_EQ(d.operator_options->camera_expand_set->group_set, (std::vector<int32_t>{1, 1}));

    const std::string dump = DumpConfigJson(GraphConfigToJson(dest));
    const std::string expected = ReadTestFile("multicam_example.expected.json");
    // The committed text ends in a newline and the dump does not, hence the added one. Any change
    // in the printed form of a graph fails here too, and the failure prints the full dump so it
    // can be compared.
    EXPECT_EQ(dump + "\n", expected) << dump;

    // The expanded graph validates with every input tied to a producer.
    test::RegisterTestCalculators();
    // Initialize is handed the unexpanded src with empty custom parameters, not the dest from
    // above.
    ValidatedGraphConfig v;
    const Status vs = v.Initialize(src, CustomParam());
    EXPECT_TRUE(vs.ok()) << vs.ToString();
}

// Cameras are dealt to the groups in turn, like cards, and a group that has reached its capacity
// is skipped. The first part covers deals that succeed, the second the inputs that are refused and
// what then happens to the output.
TEST(Expansion, AssignCameraGroups) {
    // Empty caps mean no limit. With 4 cameras and caps {1, 3}, camera 0 fills group 0, camera 1
    // goes to group 1, and cameras 2 and 3 find group 0 full and go to group 1 as well. With 3
    // cameras and caps {1, 1}, camera 2 finds no room and is left out, and the call still
    // succeeds.
    struct Case {
        int32_t cameras, expand;
        std::vector<int32_t> caps;
        std::vector<std::vector<int32_t>> groups;
    } cases[] = {
        {5, 2, {}, {{0, 2, 4}, {1, 3}}},
        {5, 2, {3, 2}, {{0, 2, 4}, {1, 3}}},
        {4, 2, {1, 3}, {{0}, {1, 2, 3}}},
        {3, 2, {1, 1}, {{0}, {1}}},
        {4, 3, {}, {{0, 3}, {1}, {2}}},
        // A full group is passed over and the search goes on with the groups after it.
        {5, 3, {1, 2, 2}, {{0}, {1, 3}, {2, 4}}},
    };
    for (const auto& c : cases) {
        // A fresh node for each row keeps the capacities of one row from reaching the next. Both
        // the options and the expand set inside them are pointers and have to be made before they
        // are written.
        GraphConfig_Node n;
        n.operator_options = std::make_shared<OperatorOptions>();
        n.operator_options->camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
        n.operator_options->camera_expand_set->expand_cnt = c.expand;
        n.operator_options->camera_expand_set->group_set = c.caps;
        std::vector<std::vector<int32_t>> groups;
        ASSERT_TRUE(expansion::GetAssignCameraId(c.cameras, n, &groups).ok());
        EXPECT_EQ(groups, c.groups);
    }
    // This node has no operator options at all, not just no expand set. The call has to come back
    // with the failed check as its message instead of following the null pointer.
    GraphConfig_Node n;
    n.name = "trk";
    std::vector<std::vector<int32_t>> groups;
    EXPECT_EQ(expansion::GetAssignCameraId(2, n, &groups).message(),
              "Check failed: camera_expand_set_ ");
    // Groups that cannot be made: one group only, or capacities not one per group.
    struct Refused {
        // The messages are matched as substrings because a failed check can carry further words
        // after its condition. The last row looks for such words, the other two for the condition
        // itself.
        int32_t cameras, expand;
        std::vector<int32_t> caps;
        std::string message;
    } refused[] = {
        {4, 1, {}, "Check failed: group_cnt > 1 "},
        {4, 2, {1, 1, 2}, "Check failed: group_cnt == camera_cnt_per_group.size() "},
        {4, 3, {2}, "group_set_size must be expand_cnt"},
    };
    for (const auto& r : refused) {
        n.operator_options = std::make_shared<OperatorOptions>();
        n.operator_options->camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
        n.operator_options->camera_expand_set->expand_cnt = r.expand;
        n.operator_options->camera_expand_set->group_set = r.caps;
        // The output starts with a made-up group holding camera 7, so the emptiness check after
        // the call proves that a refused deal clears what the caller passed in. With an empty
        // vector to begin with it would prove nothing.
        groups.assign(1, {7});
        const Status st = expansion::GetAssignCameraId(r.cameras, n, &groups);
        EXPECT_FALSE(st.ok()) << r.message;
        EXPECT_NE(st.message().find(r.message), std::string::npos) << st;
        EXPECT_TRUE(groups.empty()) << r.message;
    }
}

// The operator node check names the condition that failed and what the node lacks.
TEST(Expansion, CustomizeOpNodeCheck) {
    // Each node gets one check further than the one before it: null fails at once, other has the
    // wrong calculator, bare lacks options, zero lacks a count, and good passes. A change in the
    // order of the checks would make a row report a different condition.
    GraphConfig_Node other, bare, zero, good;
    other.calculator = "MergeCalculator";
    bare.calculator = zero.calculator = good.calculator = "CustomizeOp";
    zero.operator_options = std::make_shared<OperatorOptions>();
    // A count of 0 is treated as not set, which is why has_instance_cnt() is the condition that
    // fails. The node good leaves the count at the default of fresh options, and that default
    // passes.
    zero.operator_options->instance_cnt = 0;
    good.operator_options = std::make_shared<OperatorOptions>();
    // condition is the checked expression as it appears in the error text, and message is the
    // explanation that follows it. Renaming something inside the check therefore changes the
    // expected text as well.
    struct Case {
        const GraphConfig_Node* node;
        std::string condition, message;  // empty: OK
    } cases[] = {
        {nullptr, "node", ""},
        {&other, "node->calculator() == \"CustomizeOp\"",
         " Only Support CustomizeOp which below after DistributionCalculator\n"},
        {&bare, "node->has_operator_options()", " CustomizeOp must set operator_options\n "},
        {&zero, "node->operator_options().has_instance_cnt()",
         "operator_options must have instance_cnt\n"},
        {&good, "", ""},
    };
    for (const auto& c : cases) {
        const Status st = expansion::CheckCustomizeOpNode(c.node);
        if (c.condition.empty()) {
            EXPECT_TRUE(st.ok()) << st;
            // The passing row has no message to search, so the comparisons below are skipped for
            // it.
            continue;
        }
        EXPECT_EQ(st.code(), kInternal) << c.condition;
        EXPECT_NE(st.message().find(c.condition), std::string::npos) << st;
        EXPECT_NE(st.message().find(c.message), std::string::npos) << st;
    }
}

// A failed check of the expansion writes its words in a FATAL line, even with every level of the
// pipeline switched off, naming the operation, and stops it with an error.
TEST(Expansion, FailedCheckWritesAFatalLine) {
    // The argument 0 switches off every level, so a line that still arrives was written regardless
    // of the level mask. The capture has to exist before the call that fails.
    test::LogCapture log(0);
    GraphConfig_Node n;
    n.name = "trk";
    n.operator_options = std::make_shared<OperatorOptions>();
    n.operator_options->camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
    // Three groups for the two cameras passed below: 3 <= 2 does not hold, since at least one
    // group would stay without a camera.
    n.operator_options->camera_expand_set->expand_cnt = 3;
    std::vector<std::vector<int32_t>> groups;
    const Status st = expansion::GetAssignCameraId(2, n, &groups);
    EXPECT_EQ(st.message(), "Check failed: group_cnt <= camera_cnt ");
    const std::string text = log.text();
    // The three searches look for the level, the operation and the words separately, so the layout
    // of the line around them may change freely.
    EXPECT_NE(text.find("FATAL"), std::string::npos) << text;
    EXPECT_NE(text.find("GetAssignCameraId"), std::string::npos) << text;
    EXPECT_NE(text.find("Check failed: group_cnt <= camera_cnt "), std::string::npos) << text;
}

// Graph texts of the edge cases: nodes as (name, calculator, inputs, outputs, options json).
struct N {
    // in and out are pasted into a JSON array as they stand, so each name brings its own quotes
    // and several are separated by commas, as in "a","b". options is a complete JSON object, or
    // empty for a node that shall have no operator_options key at all.
    std::string name, calc, in, out, options;
};
// Pastes its arguments into the text without escaping. inputs is a list of quoted names like the
// ones in N. extra stands between two keys of the graph object, so when it is not empty it has to
// end with a comma, as in "async_depth": 3, and it can set any graph field that has no parameter
// here.
std::string GraphOf(const std::vector<N>& nodes, int cameras = 2,
                    const std::string& inputs = R"("frame")", const std::string& extra = "") {
    std::string s =
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": )" +
        std::to_string(cameras) + R"(, "input_stream": [)" + inputs +
        R"(], "output_stream": [], )" + extra + R"( "node": [)";
    for (size_t i = 0; i < nodes.size(); ++i) {
        const N& n = nodes[i];
        // The comma goes before each node except the first, which keeps the array valid for any
        // number of nodes, none included.
        s += std::string(i ? "," : "") + R"({"name": ")" + n.name + R"(", "calculator": ")" +
             n.calc + R"(", "input_stream": [)" + n.in + R"(], "output_stream": [)" + n.out + "]" +
             (n.options.empty() ? "" : R"(, "operator_options": )" + n.options) + "}";
    }
    return s + "]}]}";
}
// more is put last, directly before the closing brace, so it must be at least one key with its
// value and must not end in a comma. Nodes built with Op share the input name x.in and the output
// name x.out, which matters where a search goes by operator name.
std::string Op(const std::string& more) {
    return R"({"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", )" + more +
           "}";
}

// The adjustment before the expansion, on the records themselves.
TEST(Expansion, AdjustOriginSetsCountsAndModes) {
    // AdjustOrigin settles camera count, depth, instance counts and modes before any node is
    // split. Testing it alone shows these values directly, while after the full expansion they are
    // visible only through the number of nodes and their names.
    struct Case {
        std::string what;
        std::string text;
        CustomParam custom;
        std::function<void(const GraphConfig&)> check;
    };
    // Follows the options pointer without a test, so it suits nodes that are known to have
    // options. The checks capture this lambda by reference, which holds because they run before
    // the test ends.
    auto op = [](const GraphConfig& g, size_t i) -> const OperatorOptions& {
        return *g.node[i].operator_options;
    };
    // The map is keyed by the operator type, not by the node name. Here an operator of type "m"
    // asks for three instances.
    CustomParam mapped;
    mapped.op_instance_cnt["m"] = 3;
    CustomParam deep;
    deep.async_depth = 4;
    CustomParam shallow;
    shallow.async_depth = 1;
    CustomParam cameras;
    cameras.max_camera_count = 3;
    cameras.async_depth = 4;
    // Negative values stand for counts that must be ignored, unlike 1, which is a real count and
    // has to replace the graph's value.
    CustomParam negative;
    negative.max_camera_count = -3;
    negative.async_depth = -2;
    CustomParam one;
    one.max_camera_count = 1;
    CustomParam none_mapped;
    none_mapped.op_instance_cnt["m"] = 0;
    const std::vector<Case> cases = {
        {"expand_cnt above the cameras: capped, group_set dropped, one instance per group",
         GraphOf(
             {{"g", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 4, "group_set": [1, 1, 1, 1]})")}},
             2),
         CustomParam(),
         [&](const GraphConfig& g) {
             // The configured 4 groups exceed the 2 cameras, so expand_cnt drops to 2. The four
             // capacities would no longer match two groups, and GetAssignCameraId refuses such a
             // mismatch, so the list has to go as well. The instance count then follows the new
             // number of groups.
             EXPECT_EQ(op(g, 0).camera_expand_set->expand_cnt, 2);
             EXPECT_TRUE(op(g, 0).camera_expand_set->group_set.empty());
             EXPECT_EQ(op(g, 0).instance_cnt, 2);
             // Across this table mode 2 goes with a camera expand set, 1 with a multicam node that
             // has none, 3 with a node made once per camera, and 0 with a mode left unset.
             EXPECT_EQ(op(g, 0).expand_mode, 2);
         }},
        {"expand_cnt equal to the cameras: kept with its group_set",
         GraphOf(
             {{"g", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 2, "group_set": [1, 1]})")}},
             2),
         CustomParam(),
         [&](const GraphConfig& g) {
             // The cap applies above the camera count, not at it: 2 groups for 2 cameras are
             // possible as configured, so the capacities stay.
             EXPECT_EQ(op(g, 0).camera_expand_set->expand_cnt, 2);
             EXPECT_EQ(op(g, 0).camera_expand_set->group_set, (std::vector<int32_t>{1, 1}));
             EXPECT_EQ(op(g, 0).instance_cnt, 2);
         }},
        {"a custom map leaves unmapped multicam nodes and their expand sets as they are",
         GraphOf(
             {{"m", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("type": "m", "support_multicam": true)")},
              {"k", "CustomizeOp", R"("o")", R"("p")",
               Op(R"("type": "k", "support_multicam": true, "instance_cnt": 5, "camera_expand_set": {"expand_cnt": 4})")}},
             2),
         mapped,
         [&](const GraphConfig& g) {
             // Node m takes its count of 3 from the map. Node k is of a type the map does not
             // list, so it keeps 5 instances and even an expand_cnt of 4 for 2 cameras, which the
             // first case of this table caps when there is no map.
             EXPECT_EQ(op(g, 0).instance_cnt, 3);
             EXPECT_EQ(op(g, 0).expand_mode, 1);
             EXPECT_EQ(op(g, 1).instance_cnt, 5);
             EXPECT_EQ(op(g, 1).camera_expand_set->expand_cnt, 4);
             EXPECT_EQ(op(g, 1).expand_mode, 2);
         }},
        {"per-camera node: one instance per camera, camera 0 appended to its set",
         GraphOf({{"d", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": false, "camera_id_set": {"id": [5]})")},
                  {"n", "CustomizeOp", R"("o")", R"("p")", ""},
                  {"x", "Other", R"("p")", R"("q")", ""}},
                 3, R"("frame")", R"("exec_mode": "no_thread", "async_depth": -1,)"),
         CustomParam(),
         [&](const GraphConfig& g) {
             // A default CustomParam leaves the graph's own depth alone, a negative one included.
             EXPECT_EQ(g.async_depth, -1);
             EXPECT_EQ(op(g, 0).instance_cnt, 3);
             // The existing id 5 is kept and 0 is added behind it. The split that comes later
             // writes the camera of each instance over the first entry, not over the added one.
             EXPECT_EQ(op(g, 0).camera_id_set->id, (std::vector<int32_t>{5, 0}));
             EXPECT_EQ(op(g, 0).expand_mode, 3);
             EXPECT_TRUE(op(g, 0).related);
             // A CustomizeOp node without options is treated as a per-camera node, so it gets
             // options with three instances. The node of another calculator stays without any,
             // which shows that the adjustment leaves nodes that are not operators alone.
             EXPECT_EQ(op(g, 1).instance_cnt, 3);  // options made for the bare node
             EXPECT_EQ(op(g, 1).camera_id_set->id, std::vector<int32_t>{0});
             EXPECT_EQ(g.node[2].operator_options, nullptr);  // no options made for it
         }},
        {"multicam without expand set: one instance; the custom depth wins",
         GraphOf({{"s", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": true, "instance_cnt": 4)")}},
                 2, R"("frame")", R"("async_depth": -1,)"),
         deep,
         [&](const GraphConfig& g) {
             // The custom depth 4 replaces the -1 from the graph. The configured 4 instances fall
             // to 1, since a multicam node without camera groups serves every camera by itself and
             // gets more instances from the custom map only.
             EXPECT_EQ(g.async_depth, 4);
             EXPECT_EQ(op(g, 0).instance_cnt, 1);
             EXPECT_EQ(op(g, 0).expand_mode, 1);
             EXPECT_FALSE(op(g, 0).related);
         }},
        {"only the exact text no_thread marks the operator nodes related",
         GraphOf({{"s", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": true)")},
                  {"d", "CustomizeOp", R"("o")", R"("p")", Op(R"("support_multicam": false)")}},
                 2, R"("frame")", R"("exec_mode": " no_thread ",)"),
         CustomParam(),
         [&](const GraphConfig& g) {
             // The text is compared without trimming, so the spaces around no_thread make it a
             // different mode and both nodes stay unrelated.
             EXPECT_FALSE(op(g, 0).related);
             EXPECT_FALSE(op(g, 1).related);
         }},
        {"a custom depth of 1 replaces a deeper graph's",
         GraphOf({{"s", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": true)")}},
                 2, R"("frame")", R"("async_depth": 3,)"),
         shallow, [&](const GraphConfig& g) { EXPECT_EQ(g.async_depth, 1); }},
        {"negative custom counts leave the graph's cameras and depth",
         GraphOf({{"d", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")}},
                 2, R"("frame")", R"("async_depth": 3,)"),
         negative,
         [&](const GraphConfig& g) {
             // Neither -3 cameras nor a depth of -2 is taken over. The instance count confirms it,
             // as it follows the graph's 2 cameras.
             EXPECT_EQ(g.max_camera_count, 2);
             EXPECT_EQ(g.async_depth, 3);
             EXPECT_EQ(op(g, 0).instance_cnt, 2);
         }},
        {"a custom count of one camera replaces the graph's",
         GraphOf({{"d", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")}},
                 3),
         one,
         [&](const GraphConfig& g) {
             // The smallest positive count is still a valid override: 3 cameras become 1, and the
             // per-camera node follows with one instance.
             EXPECT_EQ(g.max_camera_count, 1);
             EXPECT_EQ(op(g, 0).instance_cnt, 1);
         }},
        {"custom cameras and depth: per-camera instances follow them, frame sizes clamp to the "
         "new depth",
         GraphOf({{"d", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": false, "min_frame_size": 4, "frame_size": 2)")}},
                 2),
         cameras,
         [&](const GraphConfig& g) {
             // The custom camera count has to be in place before instances are counted, or the
             // node would get 2 instances instead of 3. Likewise frame_size is settled against the
             // new depth: it rises from 2 to 4, while min_frame_size already is 4.
             EXPECT_EQ(g.max_camera_count, 3);
             EXPECT_EQ(g.async_depth, 4);
             EXPECT_EQ(op(g, 0).instance_cnt, 3);
             EXPECT_EQ(op(g, 0).min_frame_size, 4);
             EXPECT_EQ(op(g, 0).frame_size, 4);
         }},
        {"a custom count of 0 instances leaves the mode unset",
         GraphOf({{"m", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("type": "m", "support_multicam": true)")}},
                 2),
         none_mapped,
         [&](const GraphConfig& g) {
             // An entry of 0 in the map is taken literally and is not the same as a missing entry,
             // which would have given this node one instance.
             EXPECT_EQ(op(g, 0).instance_cnt, 0);
             EXPECT_EQ(op(g, 0).expand_mode, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AdjustOrigin changes the graph in place, so each case parses its own copy from the text.
        GraphConfig g = GraphFromText(c.text);
        const Status st = expansion::AdjustOrigin(g, c.custom);
        // A failed status ends the whole test here, because the check below follows pointers that
        // a half-adjusted graph may lack.
        ASSERT_TRUE(st.ok()) << st;
        c.check(g);
    }
}

// Each case expands one small graph completely, so these results include the adjustment, the added
// distribution and merge nodes, the renamed streams and the sync sets.
TEST(Expansion, EdgeCases) {
    struct Case {
        std::string what;
        std::string text;
        // Even an entry for a type that no node uses has an effect, because the map switches off
        // the adjustment of the nodes it does not list. That is how a node of type "k" keeps 3
        // instances for 2 camera groups: instances 0 and 1 find a group, and index 2 fails the
        // check 2 < 2.
        int32_t m_instances;  // instance count of operator type "m" in the custom map; 0: none
        std::string error;    // empty: expansion succeeds
        // Left null in the cases that expect an error, since there is no finished graph to look
        // at.
        std::function<void(const GraphConfig&)> check;
    };
    const std::vector<Case> cases = {
        {"no operator nodes: async_depth 1, nodes copied",
         GraphOf({{"a", "Other", R"("frame")", R"("y")", ""}}),
         {},
         "",
         [](const GraphConfig& g) {
             // The depth and the handler name are filled in although the text sets neither, so
             // nodes that are copied unsplit still pass through the defaults.
             EXPECT_EQ(g.async_depth, 1);
             EXPECT_EQ(Names(g), std::vector<std::string>{"a"});
             EXPECT_EQ(g.node[0].input_stream_handler->input_stream_handler, "IntraFrameSyncSet");
         }},
        {"custom count for a node with camera groups",
         GraphOf(
             {{"m", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("type": "m", "support_multicam": true, "camera_expand_set": {"expand_cnt": 2})")}},
             2),
         2, "Check failed: !node.operator_options().has_camera_expand_set() ", nullptr},
        {"more instances than camera groups beside a custom map: the extra instance is refused",
         GraphOf(
             {{"k", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("type": "k", "support_multicam": true, "instance_cnt": 3, "camera_expand_set": {"expand_cnt": 2})")}},
             2),
         2, "Check failed: expand_idx < camera_id_set.size() ", nullptr},
        {"a node without outputs before the producer stops the producer search",
         GraphOf({{"sink", "Other", R"("frame")", "", ""},
                  {"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"b", "CustomizeOp", R"("o")", R"("p")", Op(R"("support_multicam": false)")}},
                 2),
         {},
         "Check failed: index < output_stream_.size() ",
         nullptr},
        {"single camera, multicam node behind a per-camera node: inputs kept, no sync set",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"b", "CustomizeOp", R"("o")", R"("p")", Op(R"("support_multicam": true)")}},
                 1),
         {},
         "",
         [](const GraphConfig& g) {
             // With one camera nothing is split, so neither node names nor streams get an index,
             // and no distribution node is added for the graph input.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(NodeNamed(g, "b").input_stream, std::vector<std::string>{"o"});
             const auto& h = NodeNamed(g, "b").input_stream_handler;
             // The absence of a sync set may show at any of three levels: no handler, a handler
             // without options, or options without a set. Testing them in this order keeps a null
             // pointer from being followed.
             EXPECT_TRUE(!h || !h->options || !h->options->sync_set)
                 << DumpConfigJson(NodeToJson(NodeNamed(g, "b")));
         }},
        {"multi-instance node without output",
         GraphOf({{"d", "CustomizeOp", R"("frame")", "", Op(R"("support_multicam": false)")}}),
         {},
         "Check failed: index < output_stream_.size() ",
         nullptr},
        {"no cameras: instance_cnt 0",
         GraphOf({{"d", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")}},
                 0),
         {},
         "operator_options must have instance_cnt\n",
         nullptr},
        {"multicam x3 from the custom map, multicam consumer: no distribution or merge",
         GraphOf({{"m", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("type": "m", "support_multicam": true)")},
                  {"c", "CustomizeOp", R"("o")", R"("p")",
                   Op(R"("type": "k", "support_multicam": true)")}},
                 2),
         3, "",
         [](const GraphConfig& g) {
             // The count of 3 comes from the map, not from the 2 cameras. Every multicam instance
             // handles all cameras, so each one reads the undivided frame, and c can read the
             // three outputs directly without a merge in between.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"m_0", "m_1", "m_2", "c"}));
             EXPECT_EQ(g.node[2].input_stream, std::vector<std::string>{"frame"});
             EXPECT_EQ(g.node[2].output_stream, std::vector<std::string>{"o_2"});
             // The operator output is renamed along with the stream, or the three instances would
             // all announce x.out. The index goes before the dot, so the part behind it stays the
             // same.
             EXPECT_EQ(g.node[1].operator_options->output_name,
                       std::vector<std::string>{"x_1.out"});
         }},
        {"multicam x2 with a dotted output name: the index goes before the last dot",
         GraphOf(
             {{"m", "CustomizeOp", R"("frame")", R"("o")",
               R"({"input_name": ["x.in"], "output_name": ["pre.x.out"], "op_category": "c", "type": "m", "support_multicam": true})"},
              {"c", "CustomizeOp", R"("o")", R"("p")",
               Op(R"("type": "k", "support_multicam": true)")}},
             2),
         2, "",
         [](const GraphConfig& g) {
             // Splitting at the first dot would give pre_1.x.out here. The case exists to tell the
             // two apart.
             EXPECT_EQ(NodeNamed(g, "m_1").operator_options->output_name,
                       std::vector<std::string>{"pre.x_1.out"});
         }},
        {"multicam node behind a multicam x3 node: its inputs and operator input names per "
         "instance",
         GraphOf(
             {{"m", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("type": "m", "support_multicam": true)")},
              {"c", "CustomizeOp", R"("o")", R"("p")",
               R"({"input_name": ["x.out", "z.in"], "op_category": "c", "support_multicam": true})"}},
             2),
         3, "",
         [](const GraphConfig& g) {
             const auto& c = NodeNamed(g, "c");
             // One configured input o becomes one input per producer instance. Operator input
             // names follow in the same way: x.out is an output name of m and turns into three
             // names, whereas z.in belongs to no producer and is kept once, in its place.
             EXPECT_EQ(c.input_stream, (std::vector<std::string>{"o_0", "o_1", "o_2"}));
             EXPECT_EQ(c.operator_options->input_name,
                       (std::vector<std::string>{"x_0.out", "x_1.out", "x_2.out", "z.in"}));
         }},
        {"multicam x3 without a dot in its output name",
         GraphOf(
             {{"m", "CustomizeOp", R"("frame")", R"("o")",
               R"({"input_name": ["x.in"], "output_name": ["plain"], "op_category": "c", "type": "m", "support_multicam": true})"}},
             2),
         3, "operator name \"plain\" has no \".\"", nullptr},
        {"multicam x3, per-camera consumer: merge then distribution",
         GraphOf({{"m", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("type": "m", "support_multicam": true)")},
                  {"c", "CustomizeOp", R"("o")", R"("p")", Op(R"("support_multicam": false)")}},
                 2),
         3, "",
         [](const GraphConfig& g) {
             // Three instances cannot be matched with two cameras one to one, so the stream is
             // first joined and then divided again: m_0 to m_2 write o_expand_0 to o_expand_2,
             // merge_of_o gathers them, and distribution_of_o hands out o_0 and o_1 to c_0 and
             // c_1. The word expand keeps the two sets of indexed names apart.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"merge_of_o", "distribution_of_o", "m_0",
                                                           "m_1", "m_2", "c_0", "c_1"}));
             const auto& merge = NodeNamed(g, "merge_of_o");
             EXPECT_EQ(merge.input_stream,
                       (std::vector<std::string>{"o_expand_0", "o_expand_1", "o_expand_2"}));
             const auto& dist = NodeNamed(g, "distribution_of_o");
             EXPECT_EQ(dist.output_stream, (std::vector<std::string>{"o_0", "o_1"}));
             // Behind a merge the added distribution gets a frame_size of 1. The ones fed by the
             // graph input or by a single producer instance get 64 in the cases further down.
             EXPECT_EQ(dist.operator_options->frame_size, 1);
             EXPECT_EQ(NodeNamed(g, "m_1").output_stream, std::vector<std::string>{"o_expand_1"});
             EXPECT_EQ(NodeNamed(g, "c_1").input_stream, std::vector<std::string>{"o_1"});
         }},
        {"per-camera node behind a per-camera producer: no distribution",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"b", "CustomizeOp", R"("o")", R"("p")", Op(R"("support_multicam": false)")}},
                 2),
         {},
         "",
         [](const GraphConfig& g) {
             // Both nodes have one instance per camera, so a_0 feeds b_0 and a_1 feeds b_1 by name
             // alone. The one distribution node serves the graph input, which nothing else
             // divides.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"distribution_of_frame", "a_0", "a_1",
                                                           "b_0", "b_1"}));
             EXPECT_EQ(NodeNamed(g, "b_1").input_stream, std::vector<std::string>{"o_1"});
         }},
        {"no-thread graph: the added distribution node runs related too",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")}},
                 2, R"("frame")", R"("exec_mode": "no_thread",)"),
         {},
         "",
         [](const GraphConfig& g) {
             // An added node has no configured options to inherit from, so the graph's no_thread
             // mode has to be applied to it separately. Otherwise it would differ from the
             // operator nodes around it.
             EXPECT_TRUE(NodeNamed(g, "distribution_of_frame").operator_options->related);
             EXPECT_TRUE(NodeNamed(g, "a_1").operator_options->related);
         }},
        {"single camera, per-camera node: kept, camera set [0]",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")}},
                 1),
         {},
         "",
         [](const GraphConfig& g) {
             // A single instance keeps the plain name a, not a_0, but it still gets its camera set
             // so that it can be read like any other per-camera instance.
             EXPECT_EQ(Names(g), std::vector<std::string>{"a"});
             EXPECT_EQ(g.node[0].operator_options->camera_id_set->id, std::vector<int32_t>{0});
         }},
        {"multicam node behind per-camera producer: inputs per camera, sync sets added",
         GraphOf(
             {{"det", "CustomizeOp", R"("frame")", R"("det_out")",
               Op(R"("support_multicam": false)")},
              {"src", "CustomizeOp", R"("frame")", R"("cfg")", Op(R"("support_multicam": true)")},
              {"agg", "CustomizeOp", R"("det_out","cfg")", R"("agg_out")",
               R"({"input_name": ["det.box"], "op_category": "c", "support_multicam": true})"}},
             2),
         {},
         "",
         [](const GraphConfig& g) {
             const auto& agg = NodeNamed(g, "agg");
             // Inputs are grouped by stream first and by camera second. The two streams reach this
             // form in different ways: det already has one instance per camera, while src has a
             // single one, so distribution_of_cfg is added to divide its output.
             EXPECT_EQ(agg.input_stream,
                       (std::vector<std::string>{"det_out_0", "det_out_1", "cfg_0", "cfg_1"}));
             EXPECT_EQ(NodeNamed(g, "distribution_of_cfg").output_stream,
                       (std::vector<std::string>{"cfg_0", "cfg_1"}));
             EXPECT_EQ(NodeNamed(g, "distribution_of_cfg").operator_options->frame_size, 64);
             // There is one sync set per camera, and each pairs the streams with the same index,
             // so data of camera 1 waits for data of camera 1 and not for the other camera. The
             // operator input names are repeated in each set without an index.
             const auto& sets = agg.input_stream_handler->options->sync_set->sync_set;
             ASSERT_EQ(sets.size(), 2u);
             EXPECT_EQ(sets[1].input_stream, (std::vector<std::string>{"det_out_1", "cfg_1"}));
             EXPECT_EQ(sets[1].input_name, std::vector<std::string>{"det.box"});
             EXPECT_EQ(agg.input_stream_handler->input_stream_handler, "IntraFrameSyncSet");
         }},
        {"stream infos of a multicam node behind a per-camera producer: one per camera, back edges",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}},
             {"name": "agg", "calculator": "CustomizeOp", "input_stream": ["det_out"], "output_stream": ["agg_out"],
              "input_stream_info": [{"input_stream": "det_out", "back_edge": false}],
              "operator_options": {"input_name": ["det.box"], "op_category": "c", "support_multicam": true}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             const auto& agg = NodeNamed(g, "agg");
             EXPECT_EQ(agg.input_stream, (std::vector<std::string>{"det_out_0", "det_out_1"}));
             // The single configured info is multiplied together with the input it describes,
             // since an info that still named det_out would match none of the node's new inputs.
             ASSERT_EQ(agg.input_stream_info.size(), 2u);
             // back_edge is false in the configured info and true in both expanded ones. This
             // belongs to a multicam node behind per-camera instances; a per-camera node keeps its
             // configured value, as a later case checks.
             for (size_t i = 0; i < 2; ++i) {
                 EXPECT_EQ(agg.input_stream_info[i].input_stream, "det_out_" + std::to_string(i));
                 EXPECT_TRUE(agg.input_stream_info[i].back_edge);
             }
             const auto& sets = agg.input_stream_handler->options->sync_set->sync_set;
             ASSERT_EQ(sets.size(), 2u);
             EXPECT_EQ(sets[0].input_stream, std::vector<std::string>{"det_out_0"});
             EXPECT_EQ(sets[0].input_name, std::vector<std::string>{"det.box"});
             // The node configures no handler, so both the policy and its sets come from the
             // expansion. They have to arrive together, as the policy refers to the sets.
             EXPECT_EQ(agg.input_stream_handler->input_stream_sync_policy, "sync_set");
         }},
        {"multicam node with its own sync set behind a per-camera producer: the set per camera",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}},
             {"name": "agg", "calculator": "CustomizeOp", "input_stream": ["det_out", "frame"], "output_stream": ["agg_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["det_out", "frame"], "input_name": ["det.box", "f.in"]}]}}},
              "operator_options": {"input_name": ["det.box", "f.in"], "op_category": "c", "support_multicam": true}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             const auto& agg = NodeNamed(g, "agg");
             EXPECT_EQ(agg.input_stream,
                       (std::vector<std::string>{"det_out_0", "det_out_1", "frame_0", "frame_1"}));
             const auto& sets = agg.input_stream_handler->options->sync_set->sync_set;
             // The one configured set serves as a pattern and is repeated per camera: {det_out,
             // frame} becomes {det_out_0, frame_0} and {det_out_1, frame_1}. The number of sets
             // therefore grows with the cameras, while the number of streams in each stays at two.
             ASSERT_EQ(sets.size(), 2u);
             EXPECT_EQ(sets[0].input_stream, (std::vector<std::string>{"det_out_0", "frame_0"}));
             EXPECT_EQ(sets[1].input_stream, (std::vector<std::string>{"det_out_1", "frame_1"}));
             EXPECT_EQ(sets[1].input_name, (std::vector<std::string>{"det.box", "f.in"}));
             // The graph input has no producer to split.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"distribution_of_frame", "det_0",
                                                           "det_1", "agg"}));
         }},
        {"multicam node with its own sync set behind one multicam instance: the set as it is",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "src", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["cfg"],
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": true}},
             {"name": "agg", "calculator": "CustomizeOp", "input_stream": ["cfg"], "output_stream": ["agg_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["cfg"], "input_name": ["x.out"]}]}}},
              "operator_options": {"input_name": ["x.out"], "op_category": "c", "support_multicam": true}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             const auto& agg = NodeNamed(g, "agg");
             // Here the producer has one instance, so the stream keeps its name and the set must
             // not be repeated or renamed, although the graph has two cameras.
             EXPECT_EQ(agg.input_stream, std::vector<std::string>{"cfg"});
             const auto& sets = agg.input_stream_handler->options->sync_set->sync_set;
             ASSERT_EQ(sets.size(), 1u);
             EXPECT_EQ(sets[0].input_stream, std::vector<std::string>{"cfg"});
         }},
        {"per-camera node x2 with its own sync set: each instance's set reads its own input",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["frame"], "input_name": ["x.in"]}]}}},
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             // In a per-camera node each instance sees one camera, so the set is renamed and not
             // multiplied: still one set, with frame_0 in det_0 and frame_1 in det_1. Two
             // instances that shared one handler record would both show the name written last.
             for (int i = 0; i < 2; ++i) {
                 const auto& det = NodeNamed(g, "det_" + std::to_string(i));
                 const std::string in = "frame_" + std::to_string(i);
                 EXPECT_EQ(det.input_stream, std::vector<std::string>{in});
                 const auto& sets = det.input_stream_handler->options->sync_set->sync_set;
                 ASSERT_EQ(sets.size(), 1u);
                 EXPECT_EQ(sets[0].input_stream, std::vector<std::string>{in});
                 EXPECT_EQ(sets[0].input_name, std::vector<std::string>{"x.in"});
             }
         }},
        {"per-camera node x2 with two sync sets: every set of each instance reads its own inputs",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame", "aux"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame", "aux"], "output_stream": ["det_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["frame"], "input_name": ["x.in"]}, {"input_stream": ["aux"], "input_name": ["x.aux"]}]}}},
              "operator_options": {"input_name": ["x.in", "x.aux"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             // The second set reads a different stream from the first, so a renaming that stopped
             // after the first set would leave the plain name aux in place, which no input of the
             // instance carries any more.
             for (int i = 0; i < 2; ++i) {
                 const auto& det = NodeNamed(g, "det_" + std::to_string(i));
                 const std::string idx = std::to_string(i);
                 EXPECT_EQ(det.input_stream,
                           (std::vector<std::string>{"frame_" + idx, "aux_" + idx}));
                 const auto& sets = det.input_stream_handler->options->sync_set->sync_set;
                 ASSERT_EQ(sets.size(), 2u);
                 EXPECT_EQ(sets[0].input_stream, std::vector<std::string>{"frame_" + idx});
                 EXPECT_EQ(sets[1].input_stream, std::vector<std::string>{"aux_" + idx});
                 EXPECT_EQ(sets[1].input_name, std::vector<std::string>{"x.aux"});
             }
         }},
        {"per-camera node x2 whose sync set names its input twice: both entries renamed",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["frame", "frame"], "input_name": ["x.in", "x.ref"]}]}}},
              "operator_options": {"input_name": ["x.in", "x.ref"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             // The renaming has to replace every match within a set. Stopping at the first would
             // leave {frame_0, frame}, and the second entry would name a stream that this node
             // does not read.
             for (int i = 0; i < 2; ++i) {
                 const std::string in = "frame_" + std::to_string(i);
                 const auto& det = NodeNamed(g, "det_" + std::to_string(i));
                 const auto& sets = det.input_stream_handler->options->sync_set->sync_set;
                 ASSERT_EQ(sets.size(), 1u);
                 EXPECT_EQ(sets[0].input_stream, (std::vector<std::string>{in, in}));
             }
         }},
        {"per-camera node x2 with a stream info: each instance's info names its own input",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "input_stream_info": [{"input_stream": "frame", "back_edge": false}],
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             // The info has to follow its input's new name in each instance, and the flag stays as
             // configured.
             for (int i = 0; i < 2; ++i) {
                 const auto& det = NodeNamed(g, "det_" + std::to_string(i));
                 ASSERT_EQ(det.input_stream_info.size(), 1u);
                 EXPECT_EQ(det.input_stream_info[0].input_stream, "frame_" + std::to_string(i));
                 EXPECT_FALSE(det.input_stream_info[0].back_edge);
             }
         }},
        {"multicam node x2 with its own sync set behind a per-camera producer: the set per camera "
         "in each instance",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
              "operator_options": {"input_name": ["x.in"], "output_name": ["x.out"], "op_category": "c", "support_multicam": false}},
             {"name": "agg", "calculator": "CustomizeOp", "input_stream": ["det_out"], "output_stream": ["agg_out"],
              "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                {"sync_set": [{"input_stream": ["det_out"], "input_name": ["det.box"]}]}}},
              "operator_options": {"type": "m", "input_name": ["det.box"], "op_category": "c", "support_multicam": true}}]}]})",
         2, "",
         [](const GraphConfig& g) {
             // The two instances come from the custom map, and each of them serves both cameras.
             // So both carry the full pair of sets, and the index of the instance has no influence
             // on which cameras it waits for.
             for (const char* name : {"agg_0", "agg_1"}) {
                 const auto& agg = NodeNamed(g, name);
                 const auto& sets = agg.input_stream_handler->options->sync_set->sync_set;
                 ASSERT_EQ(sets.size(), 2u) << name;
                 EXPECT_EQ(sets[0].input_stream, std::vector<std::string>{"det_out_0"}) << name;
                 EXPECT_EQ(sets[1].input_stream, std::vector<std::string>{"det_out_1"}) << name;
                 EXPECT_EQ(sets[1].input_name, std::vector<std::string>{"det.box"}) << name;
             }
         }},
        {"two camera-group consumers of one stream share its distribution node",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 2})")},
                  {"b", "CustomizeOp", R"("frame")", R"("p")",
                   Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 2})")}},
                 4),
         {},
         "",
         [](const GraphConfig& g) {
             // Both consumers ask for two groups, so the node made for a already has the outputs b
             // needs, and b_1 reads the second one. A consumer that needs other outputs from a
             // node already set up is refused, as in the next case.
             EXPECT_EQ(NodeNamed(g, "b_1").input_stream,
                       std::vector<std::string>{"frame_expand_out_1"});
         }},
        {"camera-group consumer after a plain consumer of one stream: refused",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"b", "CustomizeOp", R"("frame")", R"("p")",
                   Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 2})")}},
                 2),
         {},
         "whose distribution node is already set up for other consumers",
         nullptr},
        {"configured distribution keeps its policy and is widened",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "max_camera_count": 2,
             "input_stream": ["frame"], "output_stream": [], "node": [
             {"name": "dist", "calculator": "DistributionCalculator", "input_stream": ["frame"], "output_stream": ["f"],
              "calculator_options": {"zvpipe.DistributionOptions.ext": {"policy": "ByBalance"}}},
             {"name": "a", "calculator": "CustomizeOp", "input_stream": ["f"], "output_stream": ["o"],
              "operator_options": {"input_name": ["x.in"], "op_category": "c"}}]}]})",
         {},
         "",
         [](const GraphConfig& g) {
             // f is divided because its consumer has two instances. That consumer does not set
             // support_multicam, so a missing value has the same effect as false.
             const auto& d = NodeNamed(g, "dist");
             EXPECT_EQ(d.output_stream, (std::vector<std::string>{"f_0", "f_1"}));
             ASSERT_NE(d.calculator_options, nullptr);
             // An existing policy is kept. Overwriting it with a default while the outputs are
             // widened would lose the configuration.
             EXPECT_EQ(d.calculator_options->distribution->policy, "ByBalance");
         }},
        {"configured merge behind a single-instance producer keeps its input",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": true)")},
                  {"m", "MergeCalculator", R"("o")", R"("z")", ""}},
                 2),
         {},
         "",
         [](const GraphConfig& g) {
             // A merge with a single producer instance has nothing to gather, so the stream keeps
             // its plain name without an index.
             EXPECT_EQ(NodeNamed(g, "m").input_stream, std::vector<std::string>{"o"});
         }},
        {"single camera, per-camera node with its own camera set: first id becomes 0",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": false, "camera_id_set": {"id": [5]})")}},
                 1),
         {},
         "",
         [](const GraphConfig& g) {
             // The result comes about in two steps: the adjustment appends 0 to the configured
             // {5}, giving {5, 0}, and the split then writes camera 0 over the first entry. The
             // appended 0 stays behind it.
             EXPECT_EQ(g.node[0].operator_options->camera_id_set->id, (std::vector<int32_t>{0, 0}));
         }},
        {"configured merge behind a per-camera producer reads each instance",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"m", "MergeCalculator", R"("o")", R"("z")", ""}},
                 2),
         {},
         "",
         [](const GraphConfig& g) {
             // The producer writes o_0 and o_1 and not the o_expand names, because the configured
             // merge reads the instances directly and no further merge node is added between them.
             EXPECT_EQ(NodeNamed(g, "a_1").output_stream, std::vector<std::string>{"o_1"});
             EXPECT_EQ(NodeNamed(g, "m").input_stream, (std::vector<std::string>{"o_0", "o_1"}));
         }},
        {"a node already named after the merge node is used as it is",
         GraphOf({{"merge_of_o", "Other", R"("q")", R"("z")", ""},
                  {"g", "CustomizeOp", R"("frame")", R"("o")",
                   Op(R"("support_multicam": true, "camera_expand_set": {"expand_cnt": 2})")}},
                 4),
         {},
         "",
         [](const GraphConfig& g) {
             // Added nodes are recognised by name. As merge_of_o is already there, none is added,
             // and the existing node is copied with its own input q.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"merge_of_o", "distribution_of_frame",
                                                           "g_0", "g_1"}));
             EXPECT_EQ(NodeNamed(g, "merge_of_o").input_stream, std::vector<std::string>{"q"});
         }},
        {"configured distribution before a single-instance consumer keeps its output",
         GraphOf({{"dist", "DistributionCalculator", R"("frame")", R"("f")", ""},
                  {"a", "CustomizeOp", R"("f")", R"("o")", Op(R"("support_multicam": true)")}},
                 2),
         {},
         "",
         [](const GraphConfig& g) {
             // The consumer has one instance, so the output is not given an index. Renaming it to
             // f_0 would break the link to the consumer's input f.
             EXPECT_EQ(NodeNamed(g, "dist").output_stream, std::vector<std::string>{"f"});
         }},
        {"configured distribution whose output nobody reads",
         GraphOf({{"dist", "DistributionCalculator", R"("frame")", R"("f")", ""}}, 2),
         {},
         "Check failed: vec_node.size() == 1 ",
         nullptr},
        {"configured merge without producer",
         GraphOf({{"m", "MergeCalculator", R"("nothing")", R"("o")", ""}}, 2),
         {},
         "node",
         nullptr},
        {"operator node with two outputs folded into one",
         GraphOf(
             {{"det", "CustomizeOp", R"("frame")", R"("a","b")", Op(R"("support_multicam": true)")},
              {"c", "Other", R"("a","b")", R"("z")", ""}},
             1),
         {},
         "",
         [](const GraphConfig& g) {
             // An operator node ends up with one output stream, named after the node. Every reader
             // of a or b has to be renamed with it, and the consumer keeps both of its inputs, so
             // the same stream appears twice in its list.
             EXPECT_EQ(NodeNamed(g, "det").output_stream, std::vector<std::string>{"det_out"});
             EXPECT_EQ(NodeNamed(g, "c").input_stream,
                       (std::vector<std::string>{"det_out", "det_out"}));
         }},
        {"camera groups over 5 cameras: balanced distribution by group sizes, merge behind",
         GraphOf(
             {{"g", "CustomizeOp", R"("frame")", R"("o")",
               Op(R"("support_multicam": true, "output_batch": true, "camera_expand_set": {"expand_cnt": 2})")}},
             5),
         {},
         "",
         [](const GraphConfig& g) {
             const auto& d = NodeNamed(g, "distribution_of_frame");
             EXPECT_EQ(d.input_stream, std::vector<std::string>{"frame"});
             EXPECT_EQ(d.output_stream,
                       (std::vector<std::string>{"frame_expand_out_0", "frame_expand_out_1"}));
             EXPECT_EQ(d.calculator_options->distribution->policy, "ByBalance");
             // The sizes come from dealing 5 cameras to 2 groups in turn: cameras 0, 2 and 4 go to
             // the first and 1 and 3 to the second, hence {3, 2}. The text configures no
             // capacities, so the distribution node gets the sizes that were worked out.
             EXPECT_EQ(d.operator_options->camera_expand_set->group_set,
                       (std::vector<int32_t>{3, 2}));
             EXPECT_EQ(d.operator_options->frame_size, 64);
             EXPECT_EQ(d.input_stream_handler->input_stream_sync_policy, "async");
             const auto& m = NodeNamed(g, "merge_of_o");
             EXPECT_EQ(m.input_stream, (std::vector<std::string>{"o_expand_0", "o_expand_1"}));
             EXPECT_EQ(m.output_stream, std::vector<std::string>{"o"});
             EXPECT_EQ(m.input_stream_handler->input_stream_sync_policy, "async");
             // The batch flag crosses the merge on its input side: the instances put out batches,
             // so the merge has to accept them, while its own output is not batched.
             EXPECT_TRUE(m.operator_options->input_batch);
             EXPECT_FALSE(m.operator_options->output_batch);
             EXPECT_EQ(m.operator_options->frame_size, 64);
             EXPECT_EQ(m.operator_options->min_frame_size, 1);
         }},
        {"two per-camera nodes on one graph input share its distribution node",
         GraphOf({{"a", "CustomizeOp", R"("frame")", R"("o")", Op(R"("support_multicam": false)")},
                  {"b", "CustomizeOp", R"("frame")", R"("p")", Op(R"("support_multicam": false)")}},
                 2),
         {},
         "",
         [](const GraphConfig& g) {
             // The second consumer finds the node that the first one caused and uses its outputs.
             // A second node of the same name would leave two producers for frame_0 and frame_1.
             EXPECT_EQ(Names(g), (std::vector<std::string>{"distribution_of_frame", "a_0", "a_1",
                                                           "b_0", "b_1"}));
             EXPECT_EQ(NodeNamed(g, "b_1").input_stream, std::vector<std::string>{"frame_1"});
         }},
        {"sync policy outside the table",
         R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": ["frame"], "output_stream": [],
             "node": [{"name": "a", "calculator": "Other", "input_stream": ["frame"], "output_stream": ["o"],
                       "input_stream_handler": {"input_stream_sync_policy": "fastest"}}]}]})",
         {},
         "invalid sync_policy, only support async/sync_set/sync_set_sort/sync_all",
         nullptr},
    };
    for (const auto& c : cases) {
        const GraphConfig src = GraphFromText(c.text);
        // Every text gives its graph a name, so an empty one means that the text was not read as
        // intended. Without this stop, a typing error in a case could pass for an expected failure
        // of the expansion.
        ASSERT_FALSE(src.graph_name.empty()) << c.what;
        CustomParam custom;
        // 0 leaves the map empty instead of storing a 0, because an entry of 0 is itself a setting
        // and a map with any entry changes how unlisted nodes are treated.
        if (c.m_instances) custom.op_instance_cnt["m"] = c.m_instances;
        GraphConfig dest;
        const Status st = ExpandCalculatorNode(src, custom, &dest);
        if (c.error.empty()) {
            EXPECT_TRUE(st.ok()) << c.what << ": " << st.ToString();
            // The check runs after a success only, since dest may be incomplete otherwise and the
            // lambdas follow pointers without testing them.
            if (st.ok() && c.check) {
                SCOPED_TRACE(c.what);
                c.check(dest);
            }
        } else {
            EXPECT_FALSE(st.ok()) << c.what;
            // Compared as a substring, because the message may hold more than the condition or
            // phrase given in the table.
            EXPECT_NE(st.message().find(c.error), std::string::npos)
                << c.what << ": " << st.message();
        }
    }
}

// The producer of a stream is the node whose first output is that stream exactly; upstream nodes
// follow the inputs (repeats kept); consumers are matched exactly; an upstream of per-camera
// instances is one without multicam support and more than one instance.
TEST(Expansion, GraphQueries) {
    // The names are chosen to catch loose matching: ox contains o, and long lists o as its second
    // output while short has it as its first. The sink reads o twice to show how repeats are
    // handled in each direction.
    GraphConfig g =
        GraphFromText(GraphOf({{"bare", "Other", R"("frame")", R"("b")", ""},
                               {"long", "CustomizeOp", R"("frame")", R"("ox", "o")",
                                Op(R"("support_multicam": false, "instance_cnt": 1)")},
                               {"short", "CustomizeOp", R"("frame")", R"("o")",
                                Op(R"("support_multicam": false, "instance_cnt": 2)")},
                               {"multi", "CustomizeOp", R"("frame")", R"("m")",
                                Op(R"("support_multicam": true, "instance_cnt": 3)")},
                               {"sink", "Other", R"("o", "ox", "o", "m")", R"("s")", ""},
                               {"sinkx", "Other", R"("ox", "m")", R"("t")", ""}}));
    ASSERT_EQ(g.node.size(), 6u);
    GraphConfig_Node* found = nullptr;
    ASSERT_TRUE(expansion::FindNodeByOutputStream(g, "o", &found).ok());
    // The node long comes earlier and also writes o, but as its second output, so the search goes
    // past it to short.
    EXPECT_EQ(found, &g.node[2]);
    // found still points to short from the call before, so the null below proves that a search
    // without a match resets it.
    ASSERT_TRUE(expansion::FindNodeByOutputStream(g, "none", &found).ok());
    EXPECT_EQ(found, nullptr);
    std::vector<GraphConfig_Node*> ups;
    ASSERT_TRUE(expansion::GetUpstreamNodes(g, g.node[4], &ups).ok());
    // The sink's inputs are o, ox, o and m, which gives short, long, short and multi. The
    // addresses are compared, so the pointers have to lead into g itself and not to copies.
    EXPECT_EQ(ups,
              (std::vector<GraphConfig_Node*>{&g.node[2], &g.node[1], &g.node[2], &g.node[3]}));
    // The sink reads o twice and is listed once. sinkx reads ox, which must not count as o.
    EXPECT_EQ(expansion::GetDownstreamNodes(g, "o"), std::vector<GraphConfig_Node*>{&g.node[4]});
    EXPECT_EQ(expansion::GetDownstreamNodes(g, "m"),
              (std::vector<GraphConfig_Node*>{&g.node[4], &g.node[5]}));
    bool perCamera = false;
    ASSERT_TRUE(expansion::HasNonMulticamMultiInstanceUpstream(g, g.node[4], &perCamera).ok());
    EXPECT_TRUE(perCamera);  // "short": two instances
    ASSERT_TRUE(expansion::HasNonMulticamMultiInstanceUpstream(g, g.node[5], &perCamera).ok());
    EXPECT_FALSE(perCamera);  // "long" has one instance, "multi" serves every camera
    // The nodes long, short and multi all have x.out from Op, and the earliest of them is
    // returned. The node bare is passed over although it has no options to search.
    EXPECT_EQ(expansion::FindNodeByOutputName(g, "x.out"), &g.node[1]);
    EXPECT_EQ(expansion::FindNodeByOutputName(g, "y.out"), nullptr);
    EXPECT_EQ(g.node[0].operator_options, nullptr);  // a query makes no options
}

TEST(Expansion, ReplaceStringUtil) {
    // The old name stands once as a key and once as a value, so the replacement has to cover every
    // occurrence and goes by text, not by JSON structure. The new name is the key under which the
    // sync sets in the edge cases are configured.
    std::string text = R"({"pelk.SyncSetOptions.ext": 1, "x": "pelk.SyncSetOptions.ext"})";
    test::LogCapture log;
    EXPECT_EQ(ReplaceStringUtil(text), 0);
    EXPECT_EQ(
        text,
        R"({"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext": 1, "x": "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"})");
    std::string plain = "nothing here";
    // The result is 0 again although nothing was replaced, so it is a status and not a count of
    // replacements.
    EXPECT_EQ(ReplaceStringUtil(plain), 0);
    EXPECT_EQ(plain, "nothing here");
}

}  // namespace
