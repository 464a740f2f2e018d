// The adjacency structure, and graphs made from packages: blob analysis, neighbour queries,
// Constants values, options, registered op tables and the one-engine rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/nn/DSGraph.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;
using nntest::packagePath;

// Walks one graph through an oversized init, a valid init, edge insertion with repeated values,
// and indices out of range. The steps share one object, so each expectation depends on the edges
// added before it.
TEST(Nn_DSGraph, verticesAndEdges) {
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    IBaseDSGraph g;
    std::vector<int32_t> values(65);
    // A list one longer than the 64-slot array is refused before the count changes, so
    // m_vertex_num stays 0 and the same object can be initialised again below.
    EXPECT_EQ(-1, g.initGraph(values));
    EXPECT_TRUE(log.has("vertex num 65 is big than array:64"));
    EXPECT_EQ(g.m_vertex_num, 0);
    // Vertices are addressed by index but reported by value. Indices 1 and 3 both hold 11 on
    // purpose, to show how edges to equal values are treated.
    values = {10, 11, 12, 11};
    ASSERT_EQ(0, g.initGraph(values));
    // The arguments are the vertex, its predecessor and its successor, all as indices: vertex 0
    // gets 11 in its prev list and 12 in its next list.
    EXPECT_EQ(0, g.addEdge(0, 1, 2));
    EXPECT_EQ(0, g.addEdge(0, 1, 3)) << "vertex 3 carries the value of vertex 1";
    // An index of -1 leaves that side without an edge. Here the successor is vertex 1 with value
    // 11, which the next list already holds through vertex 3, so duplicates are judged by value
    // and the list remains 12, 11.
    EXPECT_EQ(0, g.addEdge(0, -1, 1));
    EXPECT_EQ(g.getPrevVertices(0), (std::vector<int32_t>{11}));
    EXPECT_EQ(g.getNextVertices(0), (std::vector<int32_t>{12, 11}));
    EXPECT_EQ(0, g.addEdge(0, -1, 2)) << "the first edge again";
    EXPECT_EQ(g.getNextVertices(0), (std::vector<int32_t>{12, 11})) << "the list stays whole";
    // With four vertices the valid indices are 0 to 3. A query just outside either end gives an
    // empty list instead of an error.
    EXPECT_TRUE(g.getPrevVertices(-1).empty());
    EXPECT_TRUE(g.getPrevVertices(4).empty());
    EXPECT_EQ(0, g.addEdge(2, -1, 0)) << "vertex 0 is a vertex like any other";
    EXPECT_EQ(g.getNextVertices(2), (std::vector<int32_t>{10}));
    EXPECT_EQ(0, g.addEdge(0, -1, -1));
    log.clear();
    // Index 9 has no vertex, so the message shows -1 for it beside the real predecessor value 11.
    // addEdge still answers 0, so the log is where a refused edge shows; insertEdge, called
    // directly below, answers -1.
    EXPECT_EQ(0, g.addEdge(9, 1, -1));
    EXPECT_TRUE(log.has("insert prev edge failed!!! cur_v:-1 prev_v:11")) << log.text();
    EXPECT_EQ(-1, g.insertEdge(nullptr, g.m_vertices[0]));
}

// The array is full at 64 vertices: the last slot is a vertex like the others, and edges that
// point outside it or at nothing are reported and refused.
TEST(Nn_DSGraph, fullArrayAndRefusedEdges) {
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    IBaseDSGraph g;
    std::vector<int32_t> values(64);
    // Each value is its index plus 100, so an index returned by mistake would not match: vertex 62
    // must come back as 162.
    for (int32_t k = 0; k < 64; ++k) values[k] = 100 + k;
    ASSERT_EQ(0, g.initGraph(values));
    EXPECT_EQ(g.m_vertex_num, 64);
    // Vertex 63 is used as the owner of both lists, with vertex 0 as predecessor and vertex 62 as
    // successor, which covers both ends of the array.
    EXPECT_EQ(0, g.addEdge(63, 0, 62));
    EXPECT_EQ(g.getPrevVertices(63), (std::vector<int32_t>{100}));
    EXPECT_EQ(g.getNextVertices(63), (std::vector<int32_t>{162}));
    EXPECT_TRUE(g.getNextVertices(64).empty());
    EXPECT_TRUE(g.getPrevVertices(62).empty()) << "edges are not made symmetric";
    // A null target is refused even though the list head is valid, and vertex 1 keeps an empty
    // next list, as the last check of this test confirms.
    EXPECT_EQ(-1, g.insertEdge(&g.m_vertices[1]->next, nullptr));
    EXPECT_EQ(0, g.addEdge(1, -1, 64));
    EXPECT_TRUE(log.has("insert next edge failed!!! cur_v:101 next_v:-1")) << log.text();
    EXPECT_TRUE(g.getNextVertices(1).empty());
}

// Appending and meeting a duplicate are both success; neither is reported as a failed edge.
TEST(Nn_DSGraph, insertEdgeAnswersZeroAndLogsNoFailure) {
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    IBaseDSGraph g;
    ASSERT_EQ(0, g.initGraph({1, 2, 3}));
    // insertEdge works on one list head, so this touches the next list of vertex 0 and not the
    // prev list of vertex 1. The second, identical call must leave a single entry.
    EXPECT_EQ(0, g.insertEdge(&g.m_vertices[0]->next, g.m_vertices[1]));
    EXPECT_EQ(0, g.insertEdge(&g.m_vertices[0]->next, g.m_vertices[1]));
    // The same vertex may be predecessor and successor at once, because the two lists are
    // separate. Value 3 therefore appears in both, after the 2 already in the next list.
    EXPECT_EQ(0, g.addEdge(0, 2, 2));
    EXPECT_EQ(g.getNextVertices(0), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(g.getPrevVertices(0), (std::vector<int32_t>{3}));
    EXPECT_FALSE(log.has("edge failed")) << log.text();
}

namespace {

// Fixture that owns the graphs made through create(). Tests can use the same object through IGraph
// methods and through the flat ZVOP_NNX functions.
class Nn_Graph : public nntest::NnTest {
protected:
    // Builds a graph from a package file with the test key and records it for TearDown. Failure
    // gives nullptr and records nothing, so tests that expect a refusal need no clean-up.
    IGraph* create(const char* package, const graph_register_node_param_t* ops = nullptr,
                   int32_t num = 0) {
        zvop_graph_t g = nullptr;
        if (ZVOP_NNX_Graph_Create_inner(&g, packagePath(package).c_str(),
                                        nntest::modelKey().c_str(), nullptr, 0, ops, num) != 0)
            return nullptr;
        m_graphs.push_back(g);
        return static_cast<IGraph*>(g);
    }
    // A test that destroys a recorded graph itself must also empty m_graphs, otherwise the graph
    // is destroyed twice. The base TearDown has to be called by hand because this override
    // replaces it.
    void TearDown() override {
        for (zvop_graph_t g : m_graphs) ZVOP_NNX_Graph_Destroy(g);
        NnTest::TearDown();
    }
    // Reads a name list in two calls: a null array asks for the count, then an array of that size
    // is filled. A failure becomes a one-entry marker list, so a comparison fails with a readable
    // reason.
    std::vector<std::string> names(zvop_graph_t g, bool inputs) {
        uint32_t n = 0;
        auto fn = inputs ? &ZVOP_NNX_Graph_GetInputBlobNames : &ZVOP_NNX_Graph_GetOutputBlobNames;
        if (fn(g, nullptr, &n) != 0) return {"(count failed)"};
        std::vector<const char*> list(n);
        // The fill call is skipped for a count of 0, since data() of an empty vector may be null
        // and would turn it into another count query.
        if (n && fn(g, list.data(), &n) != 0) return {"(fill failed)"};
        return std::vector<std::string>(list.begin(), list.begin() + n);
    }
    std::vector<zvop_graph_t> m_graphs;
};

}  // namespace

TEST_F(Nn_Graph, blobsOfAChain) {
    IGraph* g = create("chain.nnx");
    ASSERT_NE(g, nullptr) << m_log.text();
    EXPECT_EQ(g->algName(), "chain");
    EXPECT_EQ(g->algVersion(), "1.0.0");
    EXPECT_EQ(g->nodeNames(), (std::vector<std::string>{"pre", "net", "post"}));
    // A blob is an input when no node produces it and an output when no node consumes it. prob is
    // written by net and read by post, so it is in neither list.
    EXPECT_EQ(names(g, true), (std::vector<std::string>{"data"}));
    EXPECT_EQ(names(g, false), (std::vector<std::string>{"avg", "score"}));
    // The second argument picks the side: true asks for the consumer of the blob, false for its
    // producer.
    EXPECT_EQ(g->get_blob_node("prob", true, false), "post");
    EXPECT_EQ(g->get_blob_node("prob", false, false), "net");
    EXPECT_EQ(g->get_blob_node("nothing", true, false), "");
    uint32_t n = 0;
    const char* one[1] = {};
    EXPECT_EQ(-1, ZVOP_NNX_Graph_GetOutputBlobNames(g, one, &n)) << "an array with count 0";
    // On entry n is the capacity, on return the number written. With room for one of two outputs
    // the call still succeeds and gives the first, so a caller who needs them all must ask for the
    // count beforehand.
    n = 1;
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetOutputBlobNames(g, one, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(one[0], "avg");
    // Room for more than there are: the list alone is handed out, the rest of the array untouched.
    const char* room[4] = {};
    n = 4;
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetOutputBlobNames(g, room, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(room[1], "score");
    EXPECT_EQ(room[2], nullptr);
    n = 4;
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetInputBlobNames(g, room, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(room[0], "data");
    EXPECT_EQ(g->modelSize(), nntest::readFile(packagePath("chain.nnx")).size());
}

TEST_F(Nn_Graph, passThroughSplitAndSharedInputs) {
    IGraph* g = create("shapes.nnx");
    ASSERT_NE(g, nullptr) << m_log.text();
    EXPECT_EQ(names(g, true), (std::vector<std::string>{"data", "extra"}));
    EXPECT_EQ(g->get_blob_node("data", true, true), "a") << "the node after the pass-through";
    EXPECT_EQ(g->get_blob_node("extra", true, true), "a") << "the first consumer";
    EXPECT_EQ(names(g, false), (std::vector<std::string>{"s1", "s2", "w", "y"}))
        << "a Split node's tops are outputs even when consumed";
    g->add_bottom_blob("extra", "b");
    EXPECT_EQ(g->get_blob_node("extra", true, false), "a") << "a blob keeps its consumer";
    // This look-up is part of the set-up and must stay ahead of the add_bottom_blob call for the
    // same name. It leaves an entry with no node, which later registration does not replace; the
    // name "later" is not queried first and so takes b.
    EXPECT_EQ(g->get_blob_node("nobody", true, true), "");
    g->add_bottom_blob("nobody", "b");
    EXPECT_EQ(g->get_blob_node("nobody", true, false), "")
        << "an exact look-up enters the blob without a node";
    g->add_bottom_blob("later", "b");
    EXPECT_EQ(g->get_blob_node("later", true, false), "b");
    // The same for producers.
    const std::string producer = g->get_blob_node("w", false, true);
    ASSERT_NE(producer, "");
    g->add_top_blob("w", "b");
    EXPECT_EQ(g->get_blob_node("w", false, false), producer) << "a blob keeps its producer";
    g->add_top_blob("made_later", "b");
    EXPECT_EQ(g->get_blob_node("made_later", false, false), "b");

    // Every top of a pass-through node is hidden, not only the blob it reads and writes.
    IGraph* side = create("pass_through_side.nnx");
    ASSERT_NE(side, nullptr) << m_log.text();
    EXPECT_EQ(names(side, true), std::vector<std::string>{"data"});
    EXPECT_EQ(names(side, false), std::vector<std::string>{"y"});
}

// A node that writes the blob it reads: its own read does not consume what it writes, and the
// first producer stays the blob's producer.
TEST_F(Nn_Graph, inPlaceNodes) {
    IGraph* g = create("in_place.nnx");
    ASSERT_NE(g, nullptr) << m_log.text();
    // q is in both lists because the node that reads it also writes it. x remains an output
    // although b consumes it.
    EXPECT_EQ(names(g, true), (std::vector<std::string>{"data", "q"}));
    EXPECT_EQ(names(g, false), (std::vector<std::string>{"x", "q"}));
    EXPECT_EQ(g->get_blob_node("x", false, true), "a");
    EXPECT_EQ(g->get_blob_node("x", true, true), "b");
}

TEST_F(Nn_Graph, neighbourQueries) {
    IGraph* g = create("diamond.nnx");
    ASSERT_NE(g, nullptr) << m_log.text();
    // NodeTypeInvaild acts as no filter, so neighbours of every type are returned.
    EXPECT_EQ(g->get_next_nodes("a", NodeTypeInvaild), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(g->get_prev_nodes("d", NodeTypeCustom), (std::vector<std::string>{"b", "c"}));
    // The upstream search goes past the direct neighbours b and c to reach a. It reports one hit
    // per path, without removing repeats, so a appears twice.
    EXPECT_EQ(g->get_upstream_nodes("d", NodeTypePreproc), (std::vector<std::string>{"a", "a"}));
    // The third argument lists node types the search does not pass. b and c are both custom, so
    // both paths to a are cut and nothing is found.
    EXPECT_EQ(g->get_upstream_nodes("d", NodeTypePreproc, {NodeTypeCustom}),
              std::vector<std::string>{});
    EXPECT_EQ(g->get_downstream_nodes("a", NodeTypeCustom), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(g->get_next_nodes("nothing", NodeTypeInvaild).empty());

    IGraph* cycle = create("cycle.nnx");
    ASSERT_NE(cycle, nullptr) << m_log.text();
    EXPECT_EQ(cycle->get_prev_nodes("a", NodeTypeInvaild), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(cycle->get_upstream_nodes("a", NodeTypePreproc).empty()) << "ends on a cycle";
    EXPECT_TRUE(cycle->get_downstream_nodes("b", NodeTypePreproc).empty());
    // Going down from a gives b alone, while going up from a gives c, although both are custom:
    // the search reports the nearest match in its direction.
    EXPECT_EQ(cycle->get_downstream_nodes("a", NodeTypeCustom), (std::vector<std::string>{"b"}));
    // The first node of the model (vertex 0) has a producer here, and a search starts from it.
    EXPECT_EQ(cycle->get_upstream_nodes("a", NodeTypeCustom), (std::vector<std::string>{"c"}));
    EXPECT_EQ(cycle->get_upstream_nodes("a", NodeTypeCustom, {NodeTypePreproc}),
              (std::vector<std::string>{"c"}));
}

// A package handed over in memory builds the same graph as its file; memory without a size is
// refused like no package at all.
TEST_F(Nn_Graph, createdFromMemory) {
    const std::vector<uint8_t> package = nntest::readFile(packagePath("chain.nnx"));
    zvop_graph_t g = nullptr;
    // A null path selects the memory buffer. The handle is recorded by hand because create()
    // handles file paths only.
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create_inner(&g, nullptr, nntest::modelKey().c_str(),
                                             package.data(), package.size(), nullptr, 0))
        << m_log.text();
    m_graphs.push_back(g);
    EXPECT_EQ(names(g, true), (std::vector<std::string>{"data"}));
    EXPECT_EQ(names(g, false), (std::vector<std::string>{"avg", "score"}));
    zvop_graph_t none = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create_inner(&none, nullptr, nntest::modelKey().c_str(),
                                              package.data(), 0, nullptr, 0));
    EXPECT_TRUE(m_log.has("== null or size:0 == 0"));
    EXPECT_EQ(none, nullptr);
}

// The limit comes from the 64-slot vertex array: the message of initGraph appears first-hand in
// the log, and graph creation fails with it.
TEST_F(Nn_Graph, atMost64Nodes) {
    EXPECT_NE(create("line64.nnx"), nullptr) << m_log.text();
    EXPECT_EQ(create("line65.nnx"), nullptr);
    EXPECT_TRUE(m_log.has("vertex num 65 is big than array:64"));
    EXPECT_TRUE(m_log.has("a model of 65 nodes does not fit"));
}

TEST_F(Nn_Graph, constantsValuesAndNodeNames) {
    IGraph* g = create("chain.nnx");
    ASSERT_NE(g, nullptr);
    zvop_nnx_value_t v;
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/VERSION", &v));
    EXPECT_EQ(v.type, ZVOP_ValueString);
    EXPECT_STREQ(v.value.str, "v3");
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/LABEL_MAP", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayString);
    EXPECT_STREQ(v.value.str_array[1], "car");
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/SCALES", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayFloat);
    // The pointer is kept to compare with a second query of the same key. An equal address shows
    // that repeated queries do not build a new buffer.
    const float* scales = v.value.f32_array;
    EXPECT_FLOAT_EQ(scales[1], 2.0f);
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/SCALES", &v));
    EXPECT_EQ(v.value.f32_array, scales) << "the same buffer for the same key";
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/IDS", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayInt);
    EXPECT_EQ(v.num, 3u);
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/RATIO", &v));
    EXPECT_FLOAT_EQ(v.value.f32, 0.25f);
    EXPECT_NE(0, ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", "/MIXED", &v));
    EXPECT_TRUE(m_log.has("get node value fail, don't worry~"));
    // These two messages go to standard output and not to the captured log, so stdout is captured
    // around just these calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ZVOP_NNX_Graph_GetNodeValue(g, "pre", "/VERSION", &v));
    EXPECT_EQ(-1, ZVOP_NNX_Graph_GetNodeValue(g, "none", "/VERSION", &v));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unsupport get this node value. now only support Constants node."),
              std::string::npos);
    EXPECT_NE(out.find("can't get this node. node name: none"), std::string::npos);

    const char* list[4] = {};
    // n is both capacity and result, so it is set back to 4 before each query; after this call it
    // holds 1.
    uint32_t n = 4;
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeNamesByType(g, "Constants", list, &n));
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(list[0], "param_cfg");
    n = 4;
    ASSERT_EQ(0, ZVOP_NNX_Graph_GetNodeNamesByType(g, "Inference", list, &n));
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(list[0], "net");
    n = 4;
    // A type that matches no node is a success with a count of 0, not an error.
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetNodeNamesByType(g, "Unknown", list, &n));
    EXPECT_EQ(n, 0u);
    // Capacity 0 is refused when an array is given, but with a null array n is output only and its
    // old value does not matter.
    n = 0;
    EXPECT_EQ(-1, ZVOP_NNX_Graph_GetNodeNamesByType(g, "Inference", list, &n));
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetNodeNamesByType(g, "Inference", nullptr, &n));
    EXPECT_EQ(n, 1u);
}

// The flat queries refuse a missing handle, type name or count; nothing is read or written.
TEST_F(Nn_Graph, queriesRefuseMissingArguments) {
    IGraph* g = create("chain.nnx");
    ASSERT_NE(g, nullptr);
    uint32_t n = 4;
    const char* list[4] = {};
    zvop_nnx_value_t v;
    // All the calls run while the table is initialised, before the loop checks them. They share n
    // and list, so the two checks after the loop cover every row at once.
    const struct {
        const char* what;
        int32_t result;
    } rows[] = {
        {"inputs of no graph", ZVOP_NNX_Graph_GetInputBlobNames(nullptr, nullptr, &n)},
        {"outputs without a count", ZVOP_NNX_Graph_GetOutputBlobNames(g, list, nullptr)},
        {"names of no type", ZVOP_NNX_Graph_GetNodeNamesByType(g, nullptr, list, &n)},
        {"names without a count", ZVOP_NNX_Graph_GetNodeNamesByType(g, "Inference", list, nullptr)},
        {"names of no graph", ZVOP_NNX_Graph_GetNodeNamesByType(nullptr, "Inference", list, &n)},
        {"value of no graph", ZVOP_NNX_Graph_GetNodeValue(nullptr, "param_cfg", "/VERSION", &v)},
        {"value without a key", ZVOP_NNX_Graph_GetNodeValue(g, "param_cfg", nullptr, &v)},
    };
    for (const auto& r : rows) EXPECT_EQ(-1, r.result) << r.what;
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(list[0], nullptr);
}

TEST_F(Nn_Graph, optionsAndRefusals) {
    IGraph* g = create("chain.nnx");
    ASSERT_NE(g, nullptr);
    // Only values below 1 are accepted: 1 is refused and not recorded, while 0 and -3 pass.
    // Accepted options are appended in call order, repeats included, giving 0, 0, -3.
    EXPECT_EQ(-1, ZVOP_NNX_Graph_SetOpt(g, 1));
    EXPECT_TRUE(m_log.has("graph setopt param opt:1 is >= maxvalue:1"));
    EXPECT_EQ(0, ZVOP_NNX_Graph_SetOpt(g, 0));
    EXPECT_EQ(0, ZVOP_NNX_Graph_SetOpt(g, 0));
    EXPECT_EQ(0, ZVOP_NNX_Graph_SetOpt(g, -3));
    EXPECT_EQ(g->options(), (std::vector<int32_t>{0, 0, -3}));
    EXPECT_EQ(-1, ZVOP_NNX_Graph_SetOpt(nullptr, 0));

    zvop_graph_t h = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&h, nullptr, nntest::modelKey().c_str()));
    EXPECT_TRUE(m_log.has("model_file is null and mem:(nil) == null or size:0 == 0"));
    // Emptied so that the check below sees only the two calls with a missing key.
    m_log.clear();
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&h, packagePath("chain.nnx").c_str(), ""));
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&h, packagePath("chain.nnx").c_str(), nullptr));
    EXPECT_EQ(m_log.text(), "") << "a missing key is refused before the package is read";
    // Creation can fail at two stages with different messages: here the parser cannot be created,
    // while the next package gets past that and fails when its model is parsed.
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&h, packagePath("empty.nnx").c_str(), "Zm9v"));
    EXPECT_TRUE(m_log.has("create parser failed"));
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&h, packagePath("dataconvert.nnx").c_str(),
                                        nntest::modelKey().c_str()));
    EXPECT_TRUE(m_log.has("model parse failed"));
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Destroy(nullptr));
}

namespace {

// Placeholder callback for the op table. The test needs its address, to tell a filled entry from a
// null one.
int32_t noop(RegisterNodeShare*) {
    return 0;
}

}  // namespace

TEST_F(Nn_Graph, registeredOpTables) {
    graph_register_node_param_t ops[2] = {};
    std::strcpy(ops[0].name, "myop");
    ops[0].create = ops[0].destroy = ops[0].process = &noop;
    // Copies the name as well as the callbacks, so both entries are called myop until the second
    // is renamed further down.
    ops[1] = ops[0];
    ops[1].process = nullptr;  // the second of a name is dropped, so it is never checked
    EXPECT_NE(create("chain.nnx", ops, 2), nullptr) << m_log.text();
    // A table with a count of 0 is refused, unlike the default of no table and 0, which the other
    // tests use.
    EXPECT_EQ(create("chain.nnx", ops, 0), nullptr);
    EXPECT_TRUE(m_log.has("graph_register_node_param_t is not null, but num:0 < 1"));
    EXPECT_TRUE(m_log.has("register_normal_param failed!!!!!"));
    // Under its own name the second entry is no longer dropped as a duplicate. Its process
    // callback is still null, so it is now checked and creation fails.
    std::strcpy(ops[1].name, "other");
    EXPECT_EQ(create("chain.nnx", ops, 2), nullptr);
    EXPECT_TRUE(m_log.has("m_registerNodeMap[other] value someone is null"));
}

TEST_F(Nn_Graph, oneEngineAndDestroyOrder) {
    nntest::TestRows rows;
    IGraph* g = create("chain.nnx");
    ASSERT_NE(g, nullptr);
    zvivs_platform_config_t cfg{};
    cfg.byte_size = sizeof cfg;
    cfg.platform_type = 75;
    zvop_ctx_t ctx = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&ctx, &cfg));
    zvop_engine_t engine = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&engine, g, ctx)) << m_log.text();
    zvop_engine_t second = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Engine_Create(&second, g, ctx));
    EXPECT_TRUE(m_log.has("one graph only support one engine now"));
    // The engine holds a reference to the graph, so destruction is refused until the engine is
    // gone. The refused call leaves the graph usable, as the query below shows.
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Destroy(g));
    EXPECT_TRUE(m_log.has("call releaseRef first because there are still 1 users"));
    uint32_t n = 0;
    EXPECT_EQ(0, ZVOP_NNX_Graph_GetInputBlobNames(g, nullptr, &n)) << "the graph still works";
    EXPECT_EQ(n, 1u);
    // Releases the graph's one user, which lets Graph_Destroy succeed later. It does not free the
    // place for another engine: a graph takes one engine in its whole life.
    EXPECT_EQ(0, ZVOP_NNX_Engine_Destroy(engine));
    m_log.clear();
    EXPECT_EQ(-1, ZVOP_NNX_Engine_Create(&second, g, ctx))
        << "its CNN descriptors went with the first engine";
    EXPECT_TRUE(m_log.has("one graph only support one engine now"));
    EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(g));
    // The graph was destroyed just above, so its handle is dropped here to keep TearDown from
    // destroying it again.
    m_graphs.clear();
    EXPECT_EQ(0, ZVOP_NNX_Ctx_Destroy(ctx));
}

TEST_F(Nn_Graph, printAfterCreation) {
    // Has to be set before create(), because the graph prints itself during creation.
    m_env.set("ZVNNX_GRAPH_PRINT_PARAMS_SWITCH", "1");
    testing::internal::CaptureStdout();
    IGraph* g = create("chain.nnx");
    // Capture ends before the assertion, so that output is collected even when creation fails.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(g, nullptr);
    // Each text is searched for separately, so neither their order nor other printed lines matter.
    // The trailing newline pins the end of a line: an extra node after post would make the nodes
    // entry fail.
    for (const char* line :
         {"\n===============chain================\n", "nodes\t\t:pre,net,post,\n",
          "bottom blobs\t:data,\n", "top blobs\t:avg,score,\n",
          "****************net**************\n", "m_type\t\t:Inference\n", "infer engine\t:npu\n",
          "resize mode\t:bilinear\n", "custom_type\t: sum\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}
