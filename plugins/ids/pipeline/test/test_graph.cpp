/*
 * Drives the pipeline's graph handling from raw configuration to validated graph, mostly with
 * tables of small hand-built graphs. Config checks and frame-size corrections work directly on
 * GraphConfig structs and write defaults back into them; validation tests build JSON text through
 * Graph and NodeText and pass it to ValidatedGraphConfig. Separate tests cover the topological
 * sorter, the node contract, the per-calculator state and the deep copy of a configuration.
 * Expected status texts are compared closely, often to the letter, so rewording a message in the
 * checked code means editing the expectations here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/GraphCheck.h"
#include "plugins/ids/pipeline/GraphConfigCopy.h"
#include "plugins/ids/pipeline/TopologicalSorter.h"
#include "plugins/ids/pipeline/ValidatedGraphConfig.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;
using zvpipe::test::GraphFromText;

namespace {

// Builds a node that passes the operator checks, with a non-empty input_name and op_category, so a
// test breaks exactly the one property it is about. Each call allocates its own options record;
// two nodes made here never share one, and changing one leaves the other alone.
GraphConfig_Node OpNode(const std::string& name) {
    GraphConfig_Node n;
    n.name = name;
    n.calculator = "CustomizeOp";
    n.operator_options = std::make_shared<OperatorOptions>();
    n.operator_options->input_name = {"in.x"};
    n.operator_options->op_category = "cat";
    return n;
}

// Runs CheckGraphConfig once per row on a fresh graph. Several rows break two rules at once, and
// the message they expect then fixes which rule is checked first.
TEST(GraphCheck, Table) {
    struct Case {
        const char* what;
        std::function<void(GraphConfig&)> setup;
        int32_t code;
        // Searched for as a substring. Accepted rows leave it empty, and since find returns 0 for
        // an empty string, only the code decides those rows.
        std::string message_piece;
    };
    const std::vector<Case> cases = {
        {"no nodes", [](GraphConfig&) {}, 0, ""},
        {"duplicate names",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             // The second node with the same name triggers the refusal. The expected text joins
             // its parts without a space, which is why it reads "name:ain graph:g".
             g.node.push_back(OpNode("a"));
         },
         kAlreadyExists, "node name:ain graph:g already exist!"},
        {"empty graph name first",
         [](GraphConfig& g) {
             // The loop has already set the name to "g", so it has to be removed here. The two
             // equal node names that follow would give kAlreadyExists; expecting kNotFound instead
             // shows that the graph name is checked before the nodes.
             g.graph_name.clear();
             g.node.push_back(OpNode("a"));
             g.node.push_back(OpNode("a"));
         },
         kNotFound, "every pipeline must have graph_name!"},
        {"no options",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             // The pointer itself is dropped, which differs from an options record with empty
             // fields: this row ends in kInternal, while the rows with empty fields end in
             // kInvalidArgument.
             g.node[0].operator_options.reset();
         },
         kInternal, "node.has_operator_options()"},
        {"input_name before op_category",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             // Both required fields are cleared, so either check could fail. The message about
             // input_name shows that it is tested before op_category.
             g.node[0].operator_options->input_name.clear();
             g.node[0].operator_options->op_category.clear();
         },
         kInvalidArgument, "a must have input_name"},
        {"empty op_category",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             g.node[0].operator_options->op_category.clear();
         },
         kInvalidArgument, "a must have non-empty op_category"},
        {"mode 3 two ids",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             g.node[0].operator_options->expand_mode = 3;
             g.node[0].operator_options->camera_id_set =
                 std::make_shared<OperatorOptions_camera_set>();
             // Expansion mode 3 takes exactly one camera id. Both ids lie below the limit of 4, so
             // the count, printed as id_size[2], is the sole reason for the refusal.
             g.node[0].operator_options->camera_id_set->id = {0, 1};
         },
         kInvalidArgument, "Node:a error camera_id_set.id_size[2]: must be = 1"},
        {"mode 2 repeated id",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             g.node[0].operator_options->expand_mode = 2;
             g.node[0].operator_options->camera_id_set =
                 std::make_shared<OperatorOptions_camera_set>();
             // Ids must be distinct within a node. The first 1 is accepted and the second is found
             // among those already seen; the id itself is in range, so only the repetition fails.
             g.node[0].operator_options->camera_id_set->id = {1, 1};
         },
         kInternal, "0 == camera_id.count(id)"},
        {"mode 2 id too large",
         [](GraphConfig& g) {
             g.node.push_back(OpNode("a"));
             g.node[0].operator_options->expand_mode = 2;
             g.node[0].operator_options->camera_id_set =
                 std::make_shared<OperatorOptions_camera_set>();
             // Ids count from 0, so with max_camera_count at 4 the valid ones are 0 to 3. Id 0
             // passes and 4, equal to the limit, is the smallest value that is refused.
             g.node[0].operator_options->camera_id_set->id = {0, 4};
         },
         kInvalidArgument, "camera_id:4 must be < 4"},
    };
    // Makes the setup step for a camera_expand row from its group sizes and expected group count,
    // so the rows below differ only in these two values.
    auto expand = [](std::vector<int32_t> groups, int32_t cnt) {
        // The values are captured by copy because the returned function runs later, inside the
        // loop, when the parameters of the outer lambda no longer exist.
        return [groups, cnt](GraphConfig& g) {
            g.node.push_back(OpNode("a"));
            g.node[0].operator_options->camera_expand_set =
                std::make_shared<OperatorOptions_camera_expand>();
            g.node[0].operator_options->camera_expand_set->expand_cnt = cnt;
            g.node[0].operator_options->camera_expand_set->group_set = groups;
        };
    };
    // The group sizes are added up and compared with the limit of 4: {2, 2, 2} gives 6 and {2, 3}
    // gives 5, both refused, while {2, 2} gives exactly 4 and passes. A zero entry is refused even
    // though {1, 0, 2} sums to only 3. The size of group_set matters only when it is not empty:
    // {1, 2} with a count of 3 fails, but {} with 3 passes. A count of 1 is refused, whereas 0 is
    // accepted.
    std::vector<Case> more = {
        {"group size", expand({1, 2}, 3), kInvalidArgument,
         "acamera_expand group_set_size must be expand_cnt"},
        {"group entry", expand({1, 0, 2}, 3), kInvalidArgument, "group_set must be bigger than 0"},
        {"too many", expand({2, 2, 2}, 3), kInvalidArgument,
         "a camera_expand instance_cnt[6] >  max_camera_count[4]"},
        {"one above the camera count", expand({2, 3}, 2), kInvalidArgument,
         "a camera_expand instance_cnt[5] >  max_camera_count[4]"},
        {"fewer warns", expand({1, 1, 1}, 3), 0, ""},
        {"exactly the camera count", expand({2, 2}, 2), 0, ""},
        {"empty groups", expand({}, 3), 0, ""},
        {"expand 0", expand({}, 0), 0, ""},
        {"expand 1", expand({}, 1), kInvalidArgument, "acamera_expand must have expand_cnt"},
    };
    for (auto& c : more) const_cast<std::vector<Case>&>(cases).push_back(c);
    for (const auto& c : cases) {
        GraphConfig g;
        // Name and camera limit are set before the row's setup runs, so that a row can override
        // them, as the one with the empty graph name does.
        g.graph_name = "g";
        g.max_camera_count = 4;
        c.setup(g);
        const Status st = CheckGraphConfig(g);
        EXPECT_EQ(st.code(), c.code) << c.what << ": " << st.ToString();
        EXPECT_NE(st.message().find(c.message_piece), std::string::npos)
            << c.what << ": " << st.message();
    }
}

// CheckGraphConfig does more than read: it takes the graph by reference and completes it. In mode
// 2 a missing camera_id_set is no error but is replaced with an empty record.
TEST(GraphCheck, ACameraSetNodeWithoutIdsGetsAnEmptySet) {
    GraphConfig g;
    g.graph_name = "g";
    g.max_camera_count = 4;
    g.node.push_back(OpNode("a"));
    g.node[0].operator_options->expand_mode = 2;
    EXPECT_TRUE(CheckGraphConfig(g).ok());
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
    // when it is null.
    ASSERT_NE(g.node[0].operator_options->camera_id_set, nullptr);
    EXPECT_TRUE(g.node[0].operator_options->camera_id_set->id.empty());
}

// The texts a user reads: the full status messages of the two check failures, the lines of a
// passing graph, and the warning of an expansion that does not use every camera.
TEST(GraphCheck, MessagesAndLogLines) {
    // Gives each block a graph of its own. The async depth of 3 and camera limit of 4 differ, so a
    // log line that printed the wrong field would be noticed.
    auto base = [] {
        GraphConfig g;
        g.graph_name = "g";
        g.async_depth = 3;
        g.max_camera_count = 4;
        return g;
    };
    {
        GraphConfig g = base();
        // The capture has to exist before the check runs, since the lines looked for are written
        // during that call.
        test::LogCapture log;
        EXPECT_TRUE(CheckGraphConfig(g).ok());
        EXPECT_TRUE(log.Contains(" default graph_name: g")) << log.text();
        EXPECT_TRUE(log.Contains(" default async_depth: 3")) << log.text();
        EXPECT_TRUE(log.Contains(" default max_camera_count: 4")) << log.text();
        // A graph without nodes passes and reports its settings, but these lines must not be
        // warnings.
        EXPECT_FALSE(log.Contains("WARN")) << log.text();
    }
    {
        GraphConfig g = base();
        g.node.push_back(OpNode("a"));
        g.node[0].operator_options.reset();
        const Status st = CheckGraphConfig(g);
        EXPECT_EQ(st.code(), kInternal);
        const std::string m = st.message();
        // The leading space, the newline and the space after it belong to the expected text. The
        // table above looks only for the failed condition in this same status; this covers the
        // explanation that accompanies it.
        EXPECT_NE(m.find(" CustomizeOp must set operator_options\n "), std::string::npos) << m;
    }
    {
        GraphConfig g = base();
        g.node.push_back(OpNode("a"));
        g.node[0].operator_options->expand_mode = 2;
        g.node[0].operator_options->camera_id_set = std::make_shared<OperatorOptions_camera_set>();
        g.node[0].operator_options->camera_id_set->id = {1, 1};
        const Status st = CheckGraphConfig(g);
        EXPECT_EQ(st.code(), kInternal);
        // Complements the table row with the repeated id: there the failed condition is matched,
        // here the text naming node and camera. The parts follow one another without separators,
        // so node a and id 1 read "Node:acamera_id:1has".
        EXPECT_NE(st.message().find("Node:acamera_id:1has been setted."), std::string::npos)
            << st.message();
    }
    for (const int32_t cnt : {3, 4}) {
        GraphConfig g = base();
        g.node.push_back(OpNode("a"));
        g.node[0].operator_options->camera_expand_set =
            std::make_shared<OperatorOptions_camera_expand>();
        g.node[0].operator_options->camera_expand_set->expand_cnt = cnt;
        // One camera per group makes the sum equal to the number of groups, so cnt is at once the
        // group count and the number of cameras used: 3 or 4 against a limit of 4.
        g.node[0].operator_options->camera_expand_set->group_set.assign(cnt, 1);
        test::LogCapture log;
        EXPECT_TRUE(CheckGraphConfig(g).ok());
        // Three cameras of four warn; all four do not.
        EXPECT_EQ(
            log.Contains(" a  camera_expand instance_cnt[ 3 ] not equal max_camera_count[ 4 ]"),
            cnt == 3)
            << log.text();
    }
}

// A failing node ends the check: a later node is not looked at, and an empty camera set given to
// an earlier node stays.
TEST(GraphCheck, FirstFailureEndsTheCheck) {
    GraphConfig g;
    g.graph_name = "g";
    g.max_camera_count = 4;
    g.node.push_back(OpNode("a"));
    // Node a passes and is given an empty camera set on the way. Because the check writes as it
    // goes, a failed check can leave the graph partly completed.
    g.node[0].operator_options->expand_mode = 2;
    g.node.push_back(OpNode("b"));
    g.node[1].operator_options->op_category.clear();
    g.node.push_back(OpNode("c"));
    // Node c has the same mode as a, so it too would receive an empty set if it were reached. Its
    // pointer still being null at the end proves that the loop stopped at b.
    g.node[2].operator_options->expand_mode = 2;
    const Status st = CheckGraphConfig(g);
    EXPECT_EQ(st.code(), kInvalidArgument);
    // Compared as a whole, not as a piece: the status carries the text for b and nothing from the
    // nodes around it.
    EXPECT_EQ(st.message(), "b must have non-empty op_category");
    ASSERT_NE(g.node[0].operator_options->camera_id_set, nullptr);
    EXPECT_EQ(g.node[2].operator_options->camera_id_set, nullptr);
}

// Two corrections in a fixed order: the minimum is first lowered to async_depth, then the frame
// size is raised to the corrected minimum. With depth 4, minimum 6 and frame 5 the result is 4 and
// 5; comparing the frame with the old minimum of 6 would wrongly raise it. With frame 2 the result
// is 4 and 4.
TEST(GraphCheck, AdjustFrameSize) {
    struct Case {
        int32_t depth, min, frame, want_min, want_frame;
        // When false, the node goes in without an options record and the row's min and frame are
        // not written anywhere. They then stand for the values a newly created record starts with,
        // and depth 0 forces the minimum from 1 down to 0.
        bool options;
    } cases[] = {{4, 6, 5, 4, 5, true},
                 {4, 6, 2, 4, 4, true},
                 {0, 1, 1, 0, 1, false},
                 {3, 1, 2, 1, 2, true},
                 {4, 4, 4, 4, 4, true}};  // at the depth: no correction, no warning
    for (const auto& c : cases) {
        GraphConfig g;
        g.async_depth = c.depth;
        g.node.push_back(OpNode("a"));
        if (c.options) {
            g.node[0].operator_options->min_frame_size = c.min;
            g.node[0].operator_options->frame_size = c.frame;
        } else {
            g.node[0].operator_options.reset();
        }
        test::LogCapture log;
        EXPECT_TRUE(AdjustFrameSize(g).ok());
        // The pointer is read without a test, also in the row that removed the options:
        // AdjustFrameSize has to create the record for an operator node that lacks one.
        EXPECT_EQ(g.node[0].operator_options->min_frame_size, c.want_min);
        EXPECT_EQ(g.node[0].operator_options->frame_size, c.want_frame);
        // A warning is expected exactly when the value changed, so the wanted results also decide
        // the logging and need no extra column.
        EXPECT_EQ(log.Contains("min_frame_size > async_depth!"), c.want_min != c.min);
        EXPECT_EQ(log.Contains(" node name: a frame_size: max < min !"), c.want_frame != c.frame)
            << log.text();
    }
}

// Only operator nodes are corrected: another node keeps its sizes and gets no options record.
TEST(GraphCheck, AdjustFrameSizeLeavesOtherNodes) {
    GraphConfig g;
    // With a depth of 2 the sizes 6 and 1 used below would both be corrected on an operator node,
    // the minimum down to 2 and the frame up to 2. That they survive is due to the calculator name
    // alone.
    g.async_depth = 2;
    g.node.resize(2);
    g.node[0].name = "plain";
    g.node[0].calculator = "PassThrough";
    // Copied while node 0 has no options; the record is given to node 1 afterwards, so node 0
    // stays the case without one.
    g.node[1] = g.node[0];
    g.node[1].operator_options = std::make_shared<OperatorOptions>();
    g.node[1].operator_options->min_frame_size = 6;
    g.node[1].operator_options->frame_size = 1;
    EXPECT_TRUE(AdjustFrameSize(g).ok());
    EXPECT_EQ(g.node[0].operator_options, nullptr);
    EXPECT_EQ(g.node[1].operator_options->min_frame_size, 6);
    EXPECT_EQ(g.node[1].operator_options->frame_size, 1);
}

// Among the nodes whose predecessors are all out, the sorter hands out the smallest index. For the
// edges 3 to 0 and 2 to 1, nodes 2 and 3 are free first; 2 goes out and frees 1, which is smaller
// than 3, giving 2, 1, 3, 0. Nodes ahead of a cycle are still delivered before the cycle is
// reported.
TEST(TopologicalSorter, OrdersAndCycles) {
    struct Case {
        int32_t n;
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::vector<int32_t> order;
        bool cyclic;
        std::vector<int32_t> cycle;
    } cases[] = {
        {0, {}, {}, false, {}},
        {4, {{3, 0}, {2, 1}}, {2, 1, 3, 0}, false, {}},
        // Many free at once: always the smallest index of all that are free.
        {7, {{6, 0}, {5, 1}, {4, 2}}, {3, 4, 2, 5, 1, 6, 0}, false, {}},
        {8, {}, {0, 1, 2, 3, 4, 5, 6, 7}, false, {}},
        {3, {{0, 1}, {0, 1}, {1, 2}}, {0, 1, 2}, false, {}},
        {3, {{0, 1}, {1, 2}, {2, 1}}, {0}, true, {1, 2}},
        {2, {{1, 1}}, {0}, true, {1}},
        // The first search starts off the cycle it finds (0 leads into 1-2, 3-4 leads into 0):
        // the cycle begins where the path comes back.
        {5, {{3, 4}, {4, 3}, {3, 0}, {0, 1}, {1, 2}, {2, 1}}, {}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        TopologicalSorter sorter(c.n);
        // The first index must come before the second in the order. The same edge may be added
        // twice: the row with 0 to 1 repeated still yields 0, 1, 2, so a node waits for as many
        // arrivals as it has edges, not for distinct predecessors.
        for (const auto& e : c.edges) sorter.AddEdge(e.first, e.second);
        std::vector<int32_t> order, cycle;
        int32_t node = -1;
        bool cyclic = false;
        while (sorter.NextNode(&node, &cyclic, &cycle)) order.push_back(node);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(cyclic, c.cyclic);
        // For rows without a cycle this expects an empty list, so the vector must not be filled on
        // a normal end.
        EXPECT_EQ(cycle, c.cycle);
    }
}

// Once stopped, the sorter answers the same on every later call: false with no cycle after the
// last node, false with the same cycle when a cycle stopped it. A cycle that only a later start
// node reaches is still found, past the nodes whose searches came to an end.
TEST(TopologicalSorter, LaterCallsAnswerTheSame) {
    struct Case {
        int32_t n;
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::vector<int32_t> order;
        bool cyclic;
        std::vector<int32_t> cycle;
    } cases[] = {
        {2, {{0, 1}}, {0, 1}, false, {}},
        {5, {{3, 1}, {1, 4}, {4, 3}, {2, 3}, {0, 2}}, {0, 2}, true, {1, 4, 3}},
        {4, {{1, 0}, {3, 2}, {2, 3}, {0, 2}}, {1, 0}, true, {2, 3}},
        {3, {{2, 0}, {1, 2}, {2, 1}}, {}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        TopologicalSorter sorter(c.n);
        for (const auto& e : c.edges) sorter.AddEdge(e.first, e.second);
        std::vector<int32_t> order, cycle;
        int32_t node = -1;
        bool cyclic = false;
        while (sorter.NextNode(&node, &cyclic, &cycle)) order.push_back(node);
        EXPECT_EQ(order, c.order);
        for (int again = 0; again < 2; ++again) {
            // The 9 is a marker. If no cycle exists it must still be there afterwards; if one
            // does, the vector must be replaced, since appending would leave the 9 in front of the
            // cycle.
            std::vector<int32_t> later = {9};
            // Preset to the opposite of the expected answer, so the call has to write the flag
            // itself; a value left over from the loop above would otherwise hide a missing
            // assignment.
            cyclic = !c.cyclic;
            node = -1;
            EXPECT_FALSE(sorter.NextNode(&node, &cyclic, &later));
            // A call that returns false must not touch the node output, so a caller may not read a
            // node from it.
            EXPECT_EQ(node, -1);
            EXPECT_EQ(cyclic, c.cyclic);
            EXPECT_EQ(later, c.cyclic ? c.cycle : std::vector<int32_t>{9});
        }
    }
}

// A negative node count, an edge out of range and an edge after the order began are broken
// invariants of the caller.
TEST(TopologicalSorterDeathTest, BrokenUsesEnd) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // straight from a fork, which is the more reliable way when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is a regular expression, so the parentheses of the message are escaped to
    // be matched literally.
    EXPECT_DEATH(TopologicalSorter(-1), "Check failed: \\(num_nodes_\\)>=\\(0\\)");
    // With two nodes the valid indices are 0 and 1. Each pair breaks one bound at one end and
    // keeps the other end at 0: below range as source and as target, then equal to the node count
    // as source and as target.
    const std::pair<int32_t, int32_t> bad_edges[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}};
    for (const auto& e : bad_edges) {
        EXPECT_DEATH(
            {
                TopologicalSorter sorter(2);
                sorter.AddEdge(e.first, e.second);
            },
            "Check failed: !traversal_started_")
            << e.first << "->" << e.second;
    }
    // The second edge repeats the first, which on its own would be allowed. Only the NextNode call
    // in between makes it fatal, so a caller must add all edges before asking for the first node.
    EXPECT_DEATH(
        {
            TopologicalSorter sorter(2);
            sorter.AddEdge(0, 1);
            int32_t node = 0;
            bool cyclic = false;
            std::vector<int32_t> cycle;
            sorter.NextNode(&node, &cyclic, &cycle);
            sorter.AddEdge(0, 1);
        },
        "Check failed: !traversal_started_");
}

// Initialises the contract with a usable node first, so that there is something to preserve when
// the second call on the same object fails.
TEST(CalculatorContract, BadStreamNamesLeaveContractUnchanged) {
    GraphConfig_Node good;
    good.calculator = "TestAny";
    good.input_stream = {"a"};
    CalculatorContract cc;
    ASSERT_TRUE(cc.Initialize(good).ok());
    GraphConfig_Node bad = good;
    bad.input_stream = {"TAG:01:x"};
    const Status st = cc.Initialize(bad);
    EXPECT_EQ(st.code(), kUnknown);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix: the heading and the first complaint must open the message.
    EXPECT_EQ(
        st.message().rfind("Unable to initialize TagMaps for node.\nTAG:index:name is invalid", 0),
        0u);
    EXPECT_NE(st.message().find("\nFor calculator:\n{"), std::string::npos);
    // Addresses are compared, not contents: the contract refers to the caller's node instead of
    // keeping a copy, so the node has to outlive the contract. After the failure it must still
    // point at the good node.
    EXPECT_EQ(&cc.GetNodeConfig(), &good);
    EXPECT_EQ(cc.Inputs().TagMap()->flat_names(), std::vector<std::string>{"a"});
}

// Each side that cannot be made into a tag map adds its own message, inputs first, before the
// node's JSON text; the contract keeps its sets.
TEST(CalculatorContract, EveryFailingSideIsReportedInOrder) {
    GraphConfig_Node good;
    good.calculator = "TestAny";
    good.input_stream = {"a"};
    good.output_stream = {"b"};
    const struct {
        // The bad list holds the offending names in the order their messages should appear, which
        // for the last row means the input name before the output name.
        std::vector<std::string> in, out, bad;
    } cases[] = {
        {{"TAG:01:x"}, {"b"}, {"TAG:01:x"}},
        {{"a"}, {"OUT:02:y"}, {"OUT:02:y"}},
        {{"TAG:01:x"}, {"OUT:02:y"}, {"TAG:01:x", "OUT:02:y"}},
    };
    for (const auto& c : cases) {
        CalculatorContract cc;
        ASSERT_TRUE(cc.Initialize(good).ok());
        GraphConfig_Node bad = good;
        bad.input_stream = c.in;
        bad.output_stream = c.out;
        const Status st = cc.Initialize(bad);
        EXPECT_EQ(st.code(), kUnknown);
        const std::string& m = st.message();
        EXPECT_EQ(m.rfind("Unable to initialize TagMaps for node.\nTAG:index:name is invalid", 0),
                  0u)
            << m;
        // The position carries over from one name to the next, so each search begins where the
        // previous message was found. A message for an output placed before the one for an input
        // would therefore be missed and fail the test.
        size_t at = 0, count = 0;
        for (const std::string& name : c.bad) {
            at = m.find("\nTAG:index:name is invalid, \"" + name + "\"", at);
            ASSERT_NE(at, std::string::npos) << name << "\n" << m;
        }
        // Counts the complaints in the whole message. Finding the expected names would not notice
        // an extra complaint about a side that was fine; equal counts do.
        for (size_t p = m.find("is invalid"); p != std::string::npos;
             p = m.find("is invalid", p + 1))
            ++count;
        EXPECT_EQ(count, c.bad.size()) << m;
        // Fixes the layout of the node's text as well: an opening brace, a new line and an
        // indentation of four spaces before the first key.
        const size_t json = m.find("\nFor calculator:\n{\n    \"");
        ASSERT_NE(json, std::string::npos) << m;
        EXPECT_GT(json, at) << m;
        EXPECT_EQ(&cc.GetNodeConfig(), &good);
        EXPECT_EQ(cc.Inputs().TagMap()->flat_names(), std::vector<std::string>{"a"});
        EXPECT_EQ(cc.Outputs().TagMap()->flat_names(), std::vector<std::string>{"b"});
    }
}

TEST(CalculatorState, ServicePacketsAndSharedOptions) {
    GraphConfig_Node node = OpNode("n");
    CalculatorState state("n", 3, "CustomizeOp", node);
    // The state copies the node, but the copy is shallow: the options pointer is the same, so the
    // options record is shared with the caller's node.
    EXPECT_EQ(state.NodeConfig().operator_options, node.operator_options);
    EXPECT_EQ(state.GetCounterFactory(), nullptr);
    // Replacing a pointer in the state's own node, by contrast, stays there. The caller's node
    // keeps its null pointer, which the next line confirms.
    state.MutableNodeConfig().calculator_options = std::make_shared<CalculatorOptions>();
    EXPECT_EQ(node.calculator_options, nullptr);

    // Kept aside to count the holders of the first payload from outside while packets referring to
    // it are stored, replaced and dropped.
    Packet keep = Adopt(new OperatorIO());
    // The copy refers to the same payload as keep and gets its own camera id, so from here on the
    // payload has two holders.
    Packet first = Packet(keep).SetCameraId(4);
    first.InsertOutputIndex(1);
    state.SetServicePacket("a", first);
    EXPECT_FALSE(first.HasPayload() && first.camera_id() == -1);  // passed by value: a copy moved
    Packet arg = Adopt(new OperatorIO()).SetCameraId(9);
    // Storing under a name that is taken replaces the earlier packet. Camera id 9 is read back
    // below where 4 was stored before, and the name is still counted once.
    state.SetServicePacket("a", std::move(arg));
    state.SetServicePacket("B", Packet());
    state.SetServicePacket("ab", Packet());
    ASSERT_EQ(state.ServicePackets().size(), 3u);
    // Names are ordered by character value, not alphabetically without case: "B" comes before "a",
    // and "ab" follows "a".
    EXPECT_EQ(state.ServicePackets().begin()->first, "B");
    EXPECT_EQ(std::next(state.ServicePackets().begin())->first, "a");
    EXPECT_EQ(state.ServicePackets().at("a").camera_id(), 9);
    EXPECT_EQ(state.ServicePackets().at("a").batch_num(), 1u);
    // Three held the payload after the first store: keep, first and the stored copy. Overwriting
    // the entry released one share, which leaves two.
    EXPECT_EQ(keep.UseCount(), 2);  // `first` still holds its share, the stored one was replaced
    first = Packet();
    EXPECT_EQ(keep.UseCount(), 1);
}

// A new run sees none of the previous run's services (an optional one it is not given stays
// absent) and no counter factory until it sets its own.
TEST(CalculatorState, ResetBetweenRunsForgetsTheLastRun) {
    GraphConfig_Node node = OpNode("n");
    CalculatorState state("n", 3, "CustomizeOp", node);
    // A local object handed over by address: the state merely points at it and must not delete it,
    // so whoever sets a factory keeps it alive while it is in use.
    BasicCounterFactory counters;
    state.SetCounterFactory(&counters);
    Packet held = Adopt(new OperatorIO());
    state.SetServicePacket("svc", held);
    EXPECT_EQ(held.UseCount(), 2);
    state.ResetBetweenRuns();
    EXPECT_TRUE(state.ServicePackets().empty());
    EXPECT_EQ(state.GetCounterFactory(), nullptr);
    // The count falls from 2 to 1, so the reset really releases the stored packets and does not
    // keep payloads of the old run alive.
    EXPECT_EQ(held.UseCount(), 1);
    // The reset clears what belongs to a run, not what identifies the node; the name given at
    // construction survives.
    EXPECT_EQ(state.NodeName(), "n");
}

// ---- Validation ----

std::string Graph(const std::string& nodes, const std::string& extra = "") {
    return R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": ["in"],
               "output_stream": [], )" +
           extra + R"( "node": [)" + nodes + "]}]}";
}

// The in and out arguments are pasted inside the brackets, so they carry their own quotes and
// commas, as in "x","y" with the quotes included, and an empty string means no streams. The extra
// members in more follow the output list and must begin with a comma.
std::string NodeText(const std::string& name, const std::string& calc, const std::string& in,
                     const std::string& out, const std::string& more = "") {
    return R"({"name": ")" + name + R"(", "calculator": ")" + calc + R"(", "input_stream": [)" +
           in + R"(], "output_stream": [)" + out + "]" + more + "}";
}

// Registers the test calculators on each call, so a test does not depend on another one having run
// before it. The configuration object comes from the caller, who can inspect it after success or
// failure.
Status Validate(const std::string& text, ValidatedGraphConfig* v, const CustomParam& custom = {}) {
    test::RegisterTestCalculators();
    return v->Initialize(GraphFromText(text), custom);
}

// Node b reads x but is listed before a, which produces it, so the list must be reordered.
// Everything looked up afterwards, infos, contracts and stream indices, has to follow the sorted
// order and not the order of the text.
TEST(ValidatedGraphConfig, SortsConsumerBeforeProducer) {
    ValidatedGraphConfig v;
    const std::string text = Graph(NodeText("b", "TestAny", R"("x")", R"("y")") + "," +
                                   NodeText("a", "TestAny", R"("in")", R"("x")"));
    ASSERT_TRUE(Validate(text, &v).ok()) << Validate(text, &v).ToString();
    ASSERT_EQ(v.Config().node.size(), 2u);
    EXPECT_EQ(v.Config().node[0].name, "a");
    EXPECT_EQ(v.CalculatorInfos()[0].Node().index, 0);
    EXPECT_EQ(v.CalculatorInfos()[0].Contract().GetNodeName(), "a");
    // The contract points into the stored configuration itself. Reordering or resizing the node
    // list after the contracts were made would break this link.
    EXPECT_EQ(&v.CalculatorInfos()[0].Contract().GetNodeConfig(), &v.Config().node[0]);
    EXPECT_EQ(v.SortedNodes()[1], &v.CalculatorInfos()[1]);
    // Output streams are numbered with the graph inputs first: "in" is 0, x of node a is 1 and y
    // of node b is 2. The input edges are numbered by node, so edge 1 is b's input x and its
    // upstream is output 1.
    EXPECT_EQ(v.OutputStreamIndex("x"), 1);
    EXPECT_EQ(v.InputStreamInfos()[1].upstream, 1);
    // Fed only by graph input 0 of a two-node graph: ancestor 2.
    EXPECT_EQ(v.CalculatorInfos()[0].source_ancestors, (std::unordered_set<int32_t>{2}));
    // Fed through a: a's ancestors.
    EXPECT_EQ(v.CalculatorInfos()[1].source_ancestors, (std::unordered_set<int32_t>{2}));
    // No executor was declared and still there is one: the default executor, which is known by its
    // empty name, is added.
    ASSERT_EQ(v.Config().executor.size(), 1u);
    EXPECT_EQ(v.Config().executor[0].name, "");
    const Status again = v.Initialize(GraphFromText(text), {});
    EXPECT_EQ(again.code(), kInternal);
    EXPECT_NE(again.message().find("ValidatedGraphConfig can be initialized only once."),
              std::string::npos);
    // The refused second call leaves the result of the first one in force.
    EXPECT_TRUE(v.Initialized());
}

// A node without inputs is its own source; a node gathers the sources of every node and graph
// input that feeds it.
TEST(ValidatedGraphConfig, SourceAncestorsFollowTheStreams) {
    ValidatedGraphConfig v;
    const std::string text = Graph(NodeText("s", "TestAny", "", R"("x")") + "," +
                                   NodeText("a", "TestAny", R"("in")", R"("y")") + "," +
                                   NodeText("m", "TestAny", R"("x","y")", R"("z")") + "," +
                                   NodeText("c", "TestAny", R"("z")", ""));
    const Status st = Validate(text, &v);
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_EQ(v.Config().node.size(), 4u);
    // Four nodes put the graph input at id 4. Node s has no inputs and yields its own index 0, a
    // yields 4, m joins both through x and y, and c takes over the set of m because z is its only
    // input.
    const std::vector<std::unordered_set<int32_t>> want = {{0}, {4}, {0, 4}, {0, 4}};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(v.CalculatorInfos()[i].source_ancestors, want[i]) << v.Config().node[i].name;
}

// A source node further down the list is its own source by its own position.
TEST(ValidatedGraphConfig, ASourceNodeIsItsOwnAncestorWhereverItStands) {
    ValidatedGraphConfig v;
    const std::string text = Graph(NodeText("a", "TestAny", R"("in")", R"("x")") + "," +
                                   NodeText("s", "TestAny", "", R"("y")") + "," +
                                   NodeText("m", "TestAny", R"("x","y")", ""));
    const Status st = Validate(text, &v);
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_EQ(v.Config().node[1].name, "s");
    // No sort was needed: the sorted list is every node in list order.
    ASSERT_EQ(v.SortedNodes().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v.SortedNodes()[i], &v.CalculatorInfos()[i]) << i;
    // With three nodes the graph input has id 3. The source stands at position 1, so its set is
    // {1}; a source hard-wired to 0 would pass the test before this one but not this one.
    const std::vector<std::unordered_set<int32_t>> want = {{3}, {1}, {1, 3}};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(v.CalculatorInfos()[i].source_ancestors, want[i]) << v.Config().node[i].name;
}

// Each graph input stream is owned by the id that follows the nodes: the number of nodes plus
// its own position, so that every input is its own source.
TEST(ValidatedGraphConfig, GraphInputsFollowTheNodes) {
    ValidatedGraphConfig v;
    std::string text = Graph(NodeText("a", "TestAny", R"("in")", R"("x")") + "," +
                             NodeText("b", "TestAny", R"("in2")", R"("y")") + "," +
                             NodeText("c", "TestAny", R"("in3","x")", ""));
    // Replaces the first occurrence of the six characters ["in"]. The graph's own input list
    // precedes the nodes in the text, so it is the one replaced, although node a contains the same
    // characters.
    text.replace(text.find(R"(["in"])"), 6, R"(["in","in2","in3"])");
    const Status st = Validate(text, &v);
    ASSERT_TRUE(st.ok()) << st.ToString();
    const std::vector<std::string> inputs = {"in", "in2", "in3"};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const int32_t out = v.OutputStreamIndex(inputs[i]);
        ASSERT_GE(out, 0) << inputs[i];
        const NodeTypeInfo::NodeId& owner =
            v.OutputStreamInfos()[static_cast<size_t>(out)].parent_node;
        EXPECT_EQ(owner.type, NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM) << inputs[i];
        // Three nodes, so the owners of in, in2 and in3 are 3, 4 and 5. The type has to be checked
        // along with the index, since the number by itself does not say that it belongs to a graph
        // input.
        EXPECT_EQ(owner.index, static_cast<int32_t>(3 + i)) << inputs[i];
    }
    // Node c reads in3 directly, giving 5, and x from a, which brings in a's source 3. The sets
    // are unordered, so the sequence written here does not matter.
    const std::vector<std::unordered_set<int32_t>> want = {{3}, {4}, {5, 3}};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(v.CalculatorInfos()[i].source_ancestors, want[i]) << v.Config().node[i].name;
}

// Each row is a complete graph text that must be refused with the given code and a message
// containing the given piece. A change in the order of the validation steps can make another
// message come first and show up here.
TEST(ValidatedGraphConfig, Failures) {
    struct Case {
        std::string what, text;
        int32_t code;
        std::string message;
    };
    // Node a reads its own output y without declaring a back edge. It thus depends on itself and
    // is reported as a cycle with a single index.
    const std::string loop = NodeText("a", "TestAny", R"("in","y")", R"("y")");
    const std::vector<Case> cases = {
        {"cycle",
         Graph(NodeText("a", "TestAny", R"("in","z")", R"("y")") + "," +
               NodeText("b", "TestAny", R"("y")", R"("z")")),
         kUnknown,
         "Generator side packet cycle or calculator stream cycle detected in graph.  Cycle "
         "indexes: 0, 1"},
        {"self loop", Graph(loop), kUnknown, "Cycle indexes: 0"},
        {"missing producer", Graph(NodeText("a", "TestAny", R"("nothing")", R"("y")")), kUnknown,
         "Input Stream \"nothing\" for node with sorted index 0 does not have a corresponding "
         "output stream."},
        {"unknown calculator", Graph(NodeText("a", "NoSuchCalc", R"("in")", "")), kNotFound,
         "Unable to find Calculator \"NoSuchCalc\""},
        // The contract's own refusal names the calculator in front of its text.
        {"contract refused", Graph(NodeText("a", "TestRefusedContract", R"("in")", "")),
         kInvalidArgument, "TestRefusedContract: no such stream layout"},
        {"defined twice", Graph(NodeText("a", "TestAny", R"("in")", R"("in")")), kUnknown,
         "Output Stream \"in\" defined twice."},
        // A stream left undefined by its contract can feed no typed input: refused at the contract.
        {"undefined output",
         Graph(NodeText("", "TestUndefinedOut", R"("in")", R"("y")") + "," +
               NodeText("b", "TestTyped", R"("y")", "")),
         kInvalidArgument,
         "ValidatedGraphConfig Initialization failed.\nTestUndefinedOut::GetContract failed to "
         "validate: \nFor output streams ValidatePacketTypeSet failed:\nTag \"\" index 0 was not "
         "expected."},
        // Every failing node is tried and listed, one line each, under the common code...
        {"two nodes fail",
         Graph(NodeText("a", "NoA", R"("in")", "") + "," + NodeText("b", "NoB", R"("in")", "")),
         kNotFound,
         "ValidatedGraphConfig Initialization failed.\n; name:NoA\n; Unable to find Calculator "
         "\"NoA\"\n\n; name:NoB\n; Unable to find Calculator \"NoB\""},
        // ... or under Unknown when their codes differ.
        {"two codes",
         Graph(NodeText("a", "NoA", R"("in")", "") + "," +
               NodeText("", "TestUndefinedOut", R"("in")", R"("y")")),
         kUnknown,
         "ValidatedGraphConfig Initialization failed.\n; name:NoA\n; Unable to find Calculator "
         "\"NoA\"\n\nTestUndefinedOut::GetContract failed to validate: "},
        {"info twice",
         Graph(NodeText("a", "TestAny", R"("in")", "",
                        R"(, "input_stream_info": [{"input_stream": "in", "back_edge": false},
                                                   {"input_stream": "in", "back_edge": false}])")),
         kInvalidArgument, "Input stream with tag_index \"in\" has more than one InputStreamInfo."},
        {"info names no input",
         Graph(NodeText("a", "TestAny", R"("in")", "",
                        R"(, "input_stream_info": [{"input_stream": "zz", "back_edge": true}])")),
         kInvalidArgument, "Input stream info \"zz\" names no input stream of node \"a\"."},
    };
    for (const auto& c : cases) {
        // A new object per row is needed because a configuration accepts only one successful
        // initialisation, and the last check relies on a clean start.
        ValidatedGraphConfig v;
        const Status st = Validate(c.text, &v);
        EXPECT_EQ(st.code(), c.code) << c.what << ": " << st.ToString();
        EXPECT_NE(st.message().find(c.message), std::string::npos)
            << c.what << ": " << st.message();
        // A failed initialisation must not count as one, whatever stage it reached.
        EXPECT_FALSE(v.Initialized());
    }
}

TEST(ValidatedGraphConfig, BackEdgeAcceptedAndResolved) {
    // The back edge as the node's second input and as its first.
    for (const auto& inputs :
         {std::make_pair(R"("in","z")", 1), std::make_pair(R"("z","in")", 0)}) {
        // The info entry names the stream z and not a position, so the mark has to find its input
        // in both arrangements. The number paired with the input list is where z then stands among
        // a's inputs.
        const std::string a =
            NodeText("a", "TestAny", inputs.first, R"("y")",
                     R"(, "input_stream_info": [{"input_stream": "z", "back_edge": true}])");
        const std::string b = NodeText("b", "TestAny", R"("y")", R"("z")");
        // Listed consumer first, the nodes are sorted, and the back edge must not count as a
        // dependence there or the loop would be a cycle.
        for (const std::string& nodes : {a + "," + b, b + "," + a}) {
            ValidatedGraphConfig v;
            const Status st = Validate(Graph(nodes), &v);
            ASSERT_TRUE(st.ok()) << st.ToString();
            ASSERT_EQ(v.Config().node.size(), 2u);
            // Node a comes first in both listings. Node b needs y from a, while a's need for z is
            // declared as a back edge and puts no demand on the order.
            EXPECT_EQ(v.Config().node[0].name, "a");
            // Node a holds the lowest input edges because it is sorted first, so the position of z
            // among a's inputs is also its index in the whole list.
            const EdgeInfo& back = v.InputStreamInfos()[static_cast<size_t>(inputs.second)];
            EXPECT_TRUE(back.back_edge);
            EXPECT_EQ(back.name, "z");
            // When a is processed, the producer of z is still to come. The upstream index can be
            // filled in only once the outputs of b are known, and this shows that it was.
            EXPECT_EQ(back.upstream, v.OutputStreamIndex("z"));
        }
    }
}

// A back edge declared on an input whose producer is already known is reported as needless, but
// only on the pass that has no sorting to decide: so only when the graph was sorted.
TEST(ValidatedGraphConfig, ANeedlessBackEdgeIsReportedOnlyAfterASort) {
    // Node a makes x and b reads it, so listed in this order the producer is known before its
    // reader and the back edge on x serves no purpose.
    const std::string a = NodeText("a", "TestAny", R"("in")", R"("x")");
    const std::string b =
        NodeText("b", "TestAny", R"("x")", R"("y")",
                 R"(, "input_stream_info": [{"input_stream": "x", "back_edge": true}])");
    const std::string needless =
        "Input Stream \"x\" for node with sorted index 1 is marked as a back edge, but its output "
        "stream is already available.  This means it was not necessary to mark it as a back edge.";
    {
        test::LogCapture log;
        ValidatedGraphConfig v;
        const Status st = Validate(Graph(a + "," + b), &v);
        ASSERT_TRUE(st.ok()) << st.ToString();
        EXPECT_FALSE(log.Contains("it was not necessary to mark it as a back edge")) << log.text();
    }
    {
        test::LogCapture log;
        ValidatedGraphConfig v;
        // Node c reads y ahead of b, which produces it, and that forces the sort. The back edge
        // does not tie b to a, so both are free and a goes first by its earlier place in the list;
        // b then takes the sorted index 1 named in the warning, and c comes last.
        const Status st =
            Validate(Graph(NodeText("c", "TestAny", R"("y")", "") + "," + a + "," + b), &v);
        ASSERT_TRUE(st.ok()) << st.ToString();
        ASSERT_EQ(v.Config().node.size(), 3u);
        EXPECT_EQ(v.Config().node[1].name, "b");
        EXPECT_TRUE(log.Contains(needless)) << log.text();
        // The needless back edge is still one: its producer is filled in afterwards.
        const EdgeInfo& x = v.InputStreamInfos()[1];
        EXPECT_TRUE(x.back_edge);
        EXPECT_EQ(x.upstream, v.OutputStreamIndex("x"));
    }
}

// Three nodes in a row, t to m to s, with the untyped m between two typed ones. Input edges 0 to 2
// belong to t, m and s in that order; outputs 0 to 2 are the graph input, a and b. A linked type
// shows as "Same Type As" its root, while a declared one shows its own name.
TEST(ValidatedGraphConfig, AnyTypesFollowTheirNeighbours) {
    ValidatedGraphConfig v;
    const std::string text = Graph(NodeText("t", "TestTyped", R"("in")", R"("a")") + "," +
                                   NodeText("m", "TestAny", R"("a")", R"("b")") + "," +
                                   NodeText("s", "TestTyped", R"("b")", ""));
    const Status st = Validate(text, &v);
    ASSERT_TRUE(st.ok()) << st.ToString();
    const auto& ins = v.InputStreamInfos();
    // t's typed input follows... the graph input (any) is linked to t's typed input.
    EXPECT_EQ(ins[0].packet_type->DisplayName(), "zvpipe::OperatorIO");
    EXPECT_EQ(v.OutputStreamInfos()[0].packet_type->DisplayName(),
              "[Same Type As zvpipe::OperatorIO]");
    // m's any input follows t's typed output; m's any output follows s's typed input.
    EXPECT_EQ(ins[1].packet_type->DisplayName(), "[Same Type As zvpipe::OperatorIO]");
    EXPECT_EQ(v.OutputStreamInfos()[2].packet_type->DisplayName(),
              "[Same Type As zvpipe::OperatorIO]");

    // Both ends take anything: the input follows the graph input, which stays its own root.
    ValidatedGraphConfig both;
    ASSERT_TRUE(Validate(Graph(NodeText("a", "TestAny", R"("in")", "")), &both).ok());
    const PacketType* graph_input = both.OutputStreamInfos()[0].packet_type;
    EXPECT_EQ(graph_input->LinkRoot(), graph_input);
    EXPECT_EQ(both.InputStreamInfos()[0].packet_type->LinkRoot(), graph_input);
}

TEST(ValidatedGraphConfig, ExecutorsNamesAndDefaults) {
    {
        // The graph is parsed and then completed by hand, because the operator options with their
        // cpu ids are set on the structs and not in the text.
        GraphConfig g = GraphFromText(
            Graph(NodeText("p", "TestAny", R"("in")", "") + "," +
                      NodeText("q", "TestAny", R"("in")", "") + "," +
                      NodeText("r", "TestAny", R"("in")", ""),
                  R"("num_threads": 4, "input_stream_handler": {"input_stream_sync_policy": "async",
               "input_stream_handler": "ImmediateInputStreamHandler"},)"));
        g.node[0].operator_options = std::make_shared<OperatorOptions>();
        g.node[0].operator_options->cpu_id = {2, 1};
        g.node[1].operator_options = std::make_shared<OperatorOptions>();
        g.node[1].operator_options->cpu_id = {1, 2};
        g.node[2].operator_options = std::make_shared<OperatorOptions>();
        test::RegisterTestCalculators();
        ValidatedGraphConfig v;
        const Status st = v.Initialize(g, {});
        ASSERT_TRUE(st.ok()) << st.ToString();
        EXPECT_EQ(v.CalculatorInfos()[2].Contract().GetNodeName(), "r");
        // The ids are compared as sets, so {2, 1} and {1, 2} count once. Node r has options but no
        // cpu ids and contributes the set {-1}, which stands for no choice.
        EXPECT_EQ(v.CpuIdSets(), (std::set<std::set<int32_t>>{{-1}, {1, 2}}));
        EXPECT_EQ(v.Config().num_threads, 4);
        ASSERT_EQ(v.Config().executor.size(), 1u);
        // The graph's num_threads is handed to the default executor that was added, and the same
        // number appears in the thread settings below.
        EXPECT_EQ(v.Config().executor[0].options->thread_pool->num_threads, 4);
        EXPECT_EQ(v.ThreadSettings().num_threads, 4);
        // Unset in the graph: the middle of the SCHED_RR range (1 to 99 on Linux).
        EXPECT_EQ(v.ThreadSettings().thread_priority, 50);
        EXPECT_EQ(v.ThreadSettings().thread_policy, "DEFAULT");
        // The expansion gives every node a handler of its own before the graph-level record could
        // be handed down, so each node keeps the default policy's handler.
        for (const auto& n : v.Config().node) {
            EXPECT_EQ(n.input_stream_handler->input_stream_handler, "IntraFrameSyncSet");
            EXPECT_EQ(n.input_stream_handler->input_stream_sync_policy, "sync_set");
        }
    }
    {
        // Unnamed nodes take their calculator's name, numbered when it is not unique.
        GraphConfig g;
        // Three of these six nodes end up wanting the name Calc: the two unnamed ones at 0 and 3,
        // and the one at 5 that is called so outright.
        for (const char* name : {"", "x", "y", "", "z", "Calc"}) {
            g.node.emplace_back();
            g.node.back().name = name;
            g.node.back().calculator = "Calc";
        }
        EXPECT_EQ(ValidatedGraphConfig::UniqueNodeName(g, 0), "Calc_1");
        EXPECT_EQ(ValidatedGraphConfig::UniqueNodeName(g, 3), "Calc_2");
        // The number counts the nodes that share the name in list order, so 0, 3 and 5 become 1, 2
        // and 3. An explicit name is numbered too when it clashes, whereas the unique name x stays
        // as it is.
        EXPECT_EQ(ValidatedGraphConfig::UniqueNodeName(g, 5), "Calc_3");
        EXPECT_EQ(ValidatedGraphConfig::UniqueNodeName(g, 1), "x");
    }
    {
        GraphConfig g = GraphFromText(Graph(NodeText("a", "TestAny", R"("in")", "")));
        g.node[0].executor = "x";
        ValidatedGraphConfig v;
        EXPECT_EQ(v.Initialize(g, {}).message(),
                  "The executor \"x\" is not declared in an ExecutorConfig.");
    }
    struct Case {
        std::vector<std::string> executors;
        // Zero leaves the thread count unset. It is non-zero only in the first row, where it
        // clashes with an explicitly declared default executor, as both would set up the same one.
        int32_t num_threads;
        std::string message;
    } cases[] = {
        {{""}, 4, "should not both be specified."},
        {{"", ""}, 0, "ExecutorConfig for the default executor is duplicate."},
        {{"gpu"}, 0, "\"gpu\" is a reserved executor name."},
        {{"default"}, 0, "\"default\" is a reserved executor name."},
        {{"__x"}, 0, "\"__x\" is a reserved executor name."},
        {{"e", "e"}, 0, "ExecutorConfig for \"e\" is duplicate."},
    };
    for (const auto& c : cases) {
        GraphConfig g = GraphFromText(Graph(NodeText("a", "TestAny", R"("in")", "")));
        g.num_threads = c.num_threads;
        for (const auto& name : c.executors) {
            g.executor.emplace_back();
            g.executor.back().name = name;
        }
        ValidatedGraphConfig v;
        const Status st = v.Initialize(g, {});
        EXPECT_EQ(st.code(), kInvalidArgument);
        EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
    }
    // The three forms depend on the count: none gives a plural with "no", one gives the bare name,
    // and more give a plural with the names in angle brackets, separated by commas without spaces.
    EXPECT_EQ(ValidatedGraphConfig::DescribeStreamList("input stream", {}), "no input streams");
    EXPECT_EQ(ValidatedGraphConfig::DescribeStreamList("input stream", {"a"}), "input stream: a");
    EXPECT_EQ(ValidatedGraphConfig::DescribeStreamList("input stream", {"a", "b", "c"}),
              "input streams: <a,b,c>");
}

// The graph's own thread settings replace the defaults; values left at 0 or empty keep them.
TEST(ValidatedGraphConfig, ThreadSettingsComeFromTheGraph) {
    ValidatedGraphConfig v;
    // The numbers 7, 3 and 2 all differ, so a value landing in the wrong setting would be caught.
    const Status st =
        Validate(Graph(NodeText("a", "TestAny", R"("in")", ""),
                       R"("thread_policy": "SCHED_RR", "thread_priority": 7, "num_threads": 3,
                          "num_threads_per_cpu": 2, "threadpool_policy": "Cpu",)"),
                 &v);
    ASSERT_TRUE(st.ok()) << st.ToString();
    const ExecutorThreadSettings& t = v.ThreadSettings();
    EXPECT_EQ(t.thread_policy, "SCHED_RR");
    EXPECT_EQ(t.thread_priority, 7);
    EXPECT_EQ(t.num_threads, 3);
    EXPECT_EQ(t.num_threads_per_cpu, 2);
    EXPECT_EQ(t.threadpool_policy, "Cpu");
    // A graph without these members shows the defaults on the same fields.
    ValidatedGraphConfig plain;
    ASSERT_TRUE(Validate(Graph(NodeText("a", "TestAny", R"("in")", "")), &plain).ok());
    EXPECT_EQ(plain.ThreadSettings().threadpool_policy, "Default");
    EXPECT_EQ(plain.ThreadSettings().num_threads_per_cpu, 0);
}

// A declared default executor is kept as the only one; nodes may name declared executors only,
// never a reserved name.
TEST(ValidatedGraphConfig, DeclaredExecutorsAndTheNodesThatUseThem) {
    struct Case {
        std::vector<std::string> executors;
        std::string nodeExecutor;
        std::string message;  // empty: accepted
        // Size of the executor list after success. A declared default stays alone, giving 1; for a
        // declared "e" the missing default is added, giving 2. Refused rows carry 0, which is not
        // looked at.
        size_t executorCount;
    } cases[] = {
        {{""}, "", "", 1},
        {{"e"}, "e", "", 2},
        {{"e"}, "gpu", "\"gpu\" is a reserved executor name.", 0},
        {{"e"}, "__e", "\"__e\" is a reserved executor name.", 0},
        {{"e"}, "f", "The executor \"f\" is not declared in an ExecutorConfig.", 0},
    };
    for (const auto& c : cases) {
        test::RegisterTestCalculators();
        GraphConfig g = GraphFromText(Graph(NodeText("a", "TestAny", R"("in")", "")));
        for (const auto& name : c.executors) {
            g.executor.emplace_back();
            g.executor.back().name = name;
        }
        // The reserved names used here are not declared either, yet the message speaks of a
        // reserved name. So that test comes before the search among the declared executors, and
        // only an ordinary name such as "f" gets the "not declared" text.
        g.node[0].executor = c.nodeExecutor;
        ValidatedGraphConfig v;
        const Status st = v.Initialize(g, {});
        if (c.message.empty()) {
            ASSERT_TRUE(st.ok()) << c.nodeExecutor << ": " << st.ToString();
            ASSERT_EQ(v.Config().executor.size(), c.executorCount) << c.nodeExecutor;
            EXPECT_FALSE(v.Config().executor.back().options) << "no options without num_threads";
        } else {
            EXPECT_EQ(st.code(), kInvalidArgument) << c.nodeExecutor;
            EXPECT_EQ(st.message(), c.message);
            EXPECT_FALSE(v.Initialized());
        }
    }
    // Reserved are exactly "default" and "gpu" in lower case and names that start with two
    // underscores, the bare "__" included. Trailing underscores, a single leading one or a longer
    // word such as "gpux" do not count, and the empty name must stay free because it denotes the
    // default executor.
    struct Name {
        const char* name;
        bool reserved;
    } names[] = {{"default", true}, {"gpu", true},   {"__", true},       {"__x", true}, {"", false},
                 {"_x", false},     {"gpux", false}, {"Default", false}, {"x__", false}};
    for (const Name& n : names)
        EXPECT_EQ(ValidatedGraphConfig::ExecutorNameIsReserved(n.name), n.reserved) << n.name;
}

}  // namespace

namespace {

TEST(GraphConfigCopy, DeepAndIndependent) {
    GraphConfig src;
    src.graph_name = "g";
    src.max_queue_size = 7;
    src.node.push_back(OpNode("a"));
    src.node.push_back(OpNode("b"));
    src.node[1].operator_options.reset();
    src.node[0].calculator_options = std::make_shared<CalculatorOptions>();
    // Fetching the mutable extension creates its record, so a single call both adds the extension
    // and sets a value in it. The copy's record is read further down through the plain member.
    src.node[0].calculator_options->MutableExtension(kDistributionOptionsExt)->policy = "ByBalance";
    src.node[0].operator_options->camera_expand_set =
        std::make_shared<OperatorOptions_camera_expand>();
    src.node[0].operator_options->camera_expand_set->expand_cnt = 3;
    src.executor.emplace_back();
    src.executor[0].options = std::make_shared<ZvPipeOptions>();
    src.executor[0].options->MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 2;
    src.business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>();
    src.business_op_info->business_op_name = "biz";
    src.business_op_info->business_op_type = "type";
    src.business_op_info->business_op_conf_file = "biz.json";

    GraphConfig dst;
    // The target starts with more nodes than the source, so the copy must also shorten the list.
    // Its node 1 already has options while the source's node 1 has none, which is the case where
    // the target's record is left alone.
    dst.node.resize(3);
    dst.node[1].operator_options = std::make_shared<OperatorOptions>();
    dst.node[1].operator_options->type = "kept";
    DeepCopyGraphConfig(src, &dst);
    ASSERT_EQ(dst.node.size(), 2u);
    EXPECT_EQ(dst.max_queue_size, 7);
    // Different pointers prove that a new record was made; the values are checked separately,
    // since equal values alone would also result from sharing.
    EXPECT_NE(dst.node[0].operator_options, src.node[0].operator_options);
    EXPECT_NE(dst.node[0].operator_options->camera_expand_set,
              src.node[0].operator_options->camera_expand_set);
    EXPECT_EQ(dst.node[0].operator_options->camera_expand_set->expand_cnt, 3);
    EXPECT_EQ(dst.node[1].operator_options->type, "kept");  // no source options: left as they were
    EXPECT_NE(dst.node[0].calculator_options, src.node[0].calculator_options);
    EXPECT_EQ(dst.node[0].calculator_options->distribution->policy, "ByBalance");
    // Independence checked by writing: a change in the copy must not appear in the source, which
    // still has the value set by OpNode.
    dst.node[0].operator_options->op_category = "changed";
    EXPECT_EQ(src.node[0].operator_options->op_category, "cat");
    EXPECT_NE(dst.executor[0].options, src.executor[0].options);
    EXPECT_EQ(dst.executor[0].options->thread_pool->num_threads, 2);
    ASSERT_TRUE(dst.business_op_info);
    EXPECT_NE(dst.business_op_info, src.business_op_info);
    EXPECT_EQ(std::vector<std::string>({dst.business_op_info->business_op_name,
                                        dst.business_op_info->business_op_type,
                                        dst.business_op_info->business_op_conf_file}),
              std::vector<std::string>({"biz", "type", "biz.json"}));

    GraphConfig fresh;
    DeepCopyGraphConfig(src, &fresh);
    EXPECT_EQ(fresh.node[1].operator_options, nullptr);  // absent stays absent
}

// Sub-records the target already holds are updated in place: they keep what the source does not
// set, and whoever holds them sees the copied values.
TEST(GraphConfigCopy, RecordsTheTargetHoldsAreUpdatedInPlace) {
    GraphConfig src;
    src.node.push_back(OpNode("a"));
    src.node[0].operator_options->type = "t";
    src.executor.emplace_back();
    src.executor[0].options = std::make_shared<ZvPipeOptions>();
    src.executor[0].options->MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 3;
    src.extract_frame = std::make_shared<ExtractFrameConfig>();
    src.extract_frame->enable = true;
    src.extract_frame->in_cnt = 5;
    src.extract_frame->out_cnt = 2;

    GraphConfig dst;
    dst.node.resize(1);
    // The extra pointer lets the test see whether the copy writes into the record already in place
    // or swaps in another one, which other holders would not notice.
    auto held = std::make_shared<OperatorOptions>();
    dst.node[0].operator_options = held;
    dst.executor.resize(1);
    auto heldOptions = std::make_shared<ZvPipeOptions>();
    // An extension the source does not have. The copy brings in the thread pool and must leave
    // this one standing, so the two option records are merged and not replaced.
    heldOptions->MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt)
        ->sync_set.emplace_back();
    dst.executor[0].options = heldOptions;
    auto heldExtract = std::make_shared<ExtractFrameConfig>();
    dst.extract_frame = heldExtract;
    // Copies into the prepared target. Every pointer comparison that follows expects the record
    // the test put there, not one from the source.
    DeepCopyGraphConfig(src, &dst);

    EXPECT_EQ(dst.node[0].operator_options, held);
    EXPECT_EQ(held->type, "t");
    ASSERT_EQ(dst.executor[0].options, heldOptions);
    EXPECT_EQ(heldOptions->GetExtensionThreadPool(kThreadPoolExecutorOptionsExt).num_threads, 3);
    EXPECT_TRUE(heldOptions->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
    ASSERT_EQ(dst.extract_frame, heldExtract);
    EXPECT_TRUE(heldExtract->enable);
    EXPECT_EQ(heldExtract->in_cnt, 5);
    EXPECT_EQ(heldExtract->out_cnt, 2);

    // Into a fresh graph the frame extraction is a record of its own with the same values.
    GraphConfig fresh;
    DeepCopyGraphConfig(src, &fresh);
    ASSERT_TRUE(fresh.extract_frame);
    EXPECT_NE(fresh.extract_frame, src.extract_frame);
    EXPECT_EQ(fresh.extract_frame->in_cnt, 5);
    EXPECT_EQ(fresh.extract_frame->out_cnt, 2);
}

// The graph's own input handler takes the source's options only when they carry the thread-pool
// extension or a sync set; each extension is copied into one of the target's own.
TEST(GraphConfigCopy, GraphHandlerOptionsAndExtensions) {
    struct Case {
        // The default handler's extension does not open the way by itself: the first row has
        // nothing else and gets no options. In the third row the sync set does, and then the
        // default handler's extension comes across as well.
        bool thread_pool, sync_set, default_value;
        bool copied;
    } cases[] = {
        {false, false, true, false}, {true, false, false, true}, {false, true, true, true}};
    for (const auto& c : cases) {
        GraphConfig src;
        src.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
        src.input_stream_handler->input_stream_handler = "DefaultInputStreamHandler";
        auto options = std::make_shared<ZvPipeOptions>();
        if (c.thread_pool)
            options->MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 3;
        if (c.sync_set)
            options->MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt)
                ->sync_set.emplace_back();
        if (c.default_value) options->MutableExtensionISHDefault()->batch_size = 5;
        src.input_stream_handler->options = options;
        GraphConfig dst;
        DeepCopyGraphConfig(src, &dst);
        ASSERT_TRUE(dst.input_stream_handler);
        EXPECT_EQ(dst.input_stream_handler->input_stream_handler, "DefaultInputStreamHandler");
        ASSERT_EQ(static_cast<bool>(dst.input_stream_handler->options), c.copied);
        // Without options there is nothing further to compare, and the lines below would
        // dereference a null pointer.
        if (!c.copied) continue;
        const ZvPipeOptions& got = *dst.input_stream_handler->options;
        // Compares addresses, so sharing the source's record would fail even though its contents
        // are right.
        EXPECT_NE(&got, options.get());
        EXPECT_EQ(got.HasExtension(kThreadPoolExecutorOptionsExt), c.thread_pool);
        EXPECT_EQ(got.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt), c.sync_set);
        ASSERT_EQ(got.HasExtension(kDefaultInputStreamHandlerOptionsExt), c.default_value);
        if (c.default_value) {
            EXPECT_EQ(got.ish_default->batch_size, 5);
        }
        if (c.thread_pool) {
            EXPECT_EQ(got.thread_pool->num_threads, 3);
        }
    }
}

// A deep copy gives each node's handlers records of their own: an input handler whose options
// carry no extension gets none, one with the default handler's or a sync-set extension gets its
// own copy, the output handler its options whatever they hold; a created handler starts with the
// defaults before the source's names are assigned.
TEST(GraphConfigCopy, NodeHandlersCopyTheirOptionsIntoRecordsOfTheirOwn) {
    auto none = std::make_shared<ZvPipeOptions>();
    auto batched = std::make_shared<ZvPipeOptions>();
    batched->MutableExtensionISHDefault()->batch_size = 4;
    // This record comes from JSON, where the extension is found by its full key, so the path from
    // parsed text to copied record is covered too.
    auto synced = std::make_shared<ZvPipeOptions>(nlohmann::json::parse(
        R"({"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
            {"sync_set": [{"input_stream": ["a"]}]}})"));
    // Guards the setup: if the key were not recognised, this row would silently turn into a second
    // case without extensions.
    ASSERT_TRUE(synced->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
    for (const auto& options : {none, batched, synced}) {
        GraphConfig src;
        src.node.resize(1);
        GraphConfig_Node& n = src.node[0];
        n.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
        n.input_stream_handler->input_stream_handler = "H";
        n.input_stream_handler->options = options;
        n.output_stream_handler = std::make_shared<OutputStreamHandlerConfig>();
        n.output_stream_handler->output_stream_handler = "O";
        // The output handler gets the record without extensions in all runs. That it still arrives
        // as a copy shows that the input handler's condition does not apply to it.
        n.output_stream_handler->options = none;
        // Once the copy has to create the node and once it finds an empty one in place; both must
        // lead to the same handlers.
        for (bool existing : {false, true}) {
            // Labels a failure with three digits, for batched, synced and existing. A failure
            // marked 101 belongs to the batched options copied into a node that was already there;
            // 00 at the front means the options without extensions.
            SCOPED_TRACE(std::to_string(options == batched) + std::to_string(options == synced) +
                         std::to_string(existing));
            GraphConfig dst;
            if (existing) dst.node.resize(1);
            DeepCopyGraphConfig(src, &dst);
            ASSERT_EQ(1u, dst.node.size());
            const auto& in = dst.node[0].input_stream_handler;
            ASSERT_TRUE(in);
            EXPECT_NE(in, n.input_stream_handler);
            EXPECT_EQ("H", in->input_stream_handler);
            // The source handler here never sets a policy, so "sync_set" is what a handler has by
            // default, and the copy must end up with it as well.
            EXPECT_EQ("sync_set", in->input_stream_sync_policy);
            if (options == none) {
                EXPECT_FALSE(in->options);
            } else {
                ASSERT_TRUE(in->options);
                EXPECT_NE(in->options, options);
                // Both sides are booleans: the extension must be present for the record that had
                // it and absent for the other, so neither kind may be created along the way.
                EXPECT_EQ(options == batched,
                          in->options->HasExtension(kDefaultInputStreamHandlerOptionsExt));
                EXPECT_EQ(options == synced,
                          in->options->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
                if (options == batched) {
                    EXPECT_EQ(
                        4, in->options->GetExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt)
                               ->batch_size);
                }
            }
            const auto& out = dst.node[0].output_stream_handler;
            ASSERT_TRUE(out);
            EXPECT_NE(out, n.output_stream_handler);
            EXPECT_EQ("O", out->output_stream_handler);
            ASSERT_TRUE(out->options);
            EXPECT_NE(out->options, none);
        }
    }
}

}  // namespace
