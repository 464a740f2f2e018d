// The register node and the op tables: an application's op through the extension point on a
// real engine, the node's bookkeeping around an op, and the TopN op against a sorted reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/src/node/RegisterNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// ---- "scale2": an application's op that doubles its fp32 input ----
struct Scale2Counts {
    int parse = 0, create = 0, process = 0, destroy = 0, control = 0;
};
Scale2Counts g_scale2;

int32_t scale2Parse(RegisterNodeShare*) {
    ++g_scale2.parse;
    return 0;
}
int32_t scale2Create(RegisterNodeShare* s) {
    ++g_scale2.create;
    if (!s->input_blob[0]) return 0;  // the producer's matrix is not there yet
    zvop_matrix_t out = nullptr;
    if (ZVOP_Matrix_Create2(&out, ZVOP_Matrix_Ndims(s->input_blob[0]),
                            ZVOP_Matrix_Sizes(s->input_blob[0]), nullptr, ZVOP_MATRIX_32F, nullptr,
                            nullptr, 0) != 0)
        return -1;
    s->output_blob[0] = out;
    s->handle = out;
    s->host_mem_lo = 96;
    s->created = 1;
    return 0;
}
int32_t scale2Process(RegisterNodeShare* s) {
    ++g_scale2.process;
    zvop_matrix_t in = s->input_blob[0], out = s->output_blob[0];
    ZVOP_Matrix_Read(in);
    ZVOP_Matrix_Write(out);
    const int32_t* sizes = ZVOP_Matrix_Sizes(in);
    int64_t n = 1;
    for (int32_t i = 0; i < ZVOP_Matrix_Ndims(in); ++i) n *= sizes[i];
    const float* a = static_cast<const float*>(ZVOP_Matrix_Ptr2(in, nullptr));
    float* b = static_cast<float*>(ZVOP_Matrix_Ptr2(out, nullptr));
    for (int64_t i = 0; i < n; ++i) b[i] = 2.0f * a[i];
    return 0;
}
int32_t scale2Destroy(RegisterNodeShare* s) {
    ++g_scale2.destroy;
    if (s->handle) ZVOP_Matrix_Destroy(static_cast<zvop_matrix_t>(s->handle));
    s->handle = nullptr;
    return 0;
}
int32_t scale2Control(RegisterNodeShare* s) {
    ++g_scale2.control;
    return s->cmd == 0x77 ? 0 : -1;
}

graph_register_node_param_t scale2Table() {
    graph_register_node_param_t t{};
    std::strcpy(t.name, "scale2");
    t.node_parse = scale2Parse;
    t.create = scale2Create;
    t.process = scale2Process;
    t.destroy = scale2Destroy;
    t.control = scale2Control;
    return t;
}

std::vector<float> values(zvop_matrix_t m) {
    ZVOP_Matrix_Read(m);
    const int32_t* sizes = ZVOP_Matrix_Sizes(m);
    int64_t n = 1;
    for (int32_t i = 0; i < ZVOP_Matrix_Ndims(m); ++i) n *= sizes[i];
    const float* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    return std::vector<float>(p, p + n);
}

class Nn_Register : public nodetest::NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        g_scale2 = Scale2Counts{};
    }
    bool openWith(const char* package, const graph_register_node_param_t* tables, int32_t num) {
        if (ZVOP_NNX_Graph_Create_inner(&m_graph, nodetest::packagePath(package).c_str(),
                                        nodetest::modelKey().c_str(), nullptr, 0, tables, num) != 0)
            return false;
        return ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx) == 0;
    }
};

// ---- TopN: the records of an output ----
struct Hit {
    int32_t batch, split, index;
    float score;
    bool operator==(const Hit& o) const {
        return batch == o.batch && split == o.split && index == o.index && score == o.score;
    }
};
std::vector<Hit> hits(zvop_matrix_t m) {
    std::vector<Hit> out;
    const int32_t n = nodetest::activeLengthOf(m);
    ZVOP_Matrix_Read(m);
    const uint8_t* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    for (int32_t i = 0; i < n; ++i) {
        Hit h;
        std::memcpy(&h, p + 64 * i, sizeof h);
        out.push_back(h);
    }
    return out;
}

}  // namespace

TEST_F(Nn_Register, applicationOpDoublesTheInferenceOutput) {
    const graph_register_node_param_t table = scale2Table();
    ASSERT_TRUE(openWith("register_scale2.nnx", &table, 1)) << m_log.text();
    EXPECT_EQ(g_scale2.parse, 1) << "the definition parses once";
    EXPECT_GE(g_scale2.create, 1);
    zvop_matrix_t feat = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &feat));
    std::mt19937 rng(40);
    std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
    ZVOP_Matrix_Write(feat);
    float* f = static_cast<float*>(ZVOP_Matrix_Ptr2(feat, nullptr));
    std::vector<float> input(24);
    for (float& v : input) v = dist(rng);
    std::copy(input.begin(), input.end(), f);
    const int creates = g_scale2.create;
    for (int run = 1; run <= 3; ++run) {
        ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
        EXPECT_EQ(g_scale2.process, run) << "once per run";
        int32_t type = -1;
        zvop_matrix_t y = nullptr, z = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "z", &type, &z));
        ASSERT_EQ(0, workspace()->get_buffer_matrix("y", "feat_net", &y));
        const std::vector<float> yv = values(y), zv = values(z);
        ASSERT_EQ(zv.size(), 24u);
        for (size_t i = 0; i < zv.size(); ++i) {
            EXPECT_EQ(zv[i], 2.0f * yv[i]) << i;
            EXPECT_NEAR(yv[i], 3.0f * input[i] - 1.0f, 1e-5f) << i;
        }
    }
    EXPECT_EQ(g_scale2.create, creates) << "no create once the op is set up";
    uint32_t mem[4] = {1, 1, 1, 1};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "scale", ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 96u);
    EXPECT_EQ(mem[1], 0u);
    EXPECT_EQ(g_scale2.control, 0) << "the memory query is the node's";
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "scale", ZVOP_NNX_NODE_GET_MEMINFO, nullptr));
    int32_t word = 0;
    EXPECT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "scale", 0x77, &word));
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "scale", 0x78, &word));
    EXPECT_EQ(g_scale2.control, 2) << "other commands go to the op";
    EXPECT_EQ(g_scale2.destroy, 0);
    closeEngine();
    EXPECT_EQ(g_scale2.destroy, 1) << "once, at engine destruction";
}

TEST_F(Nn_Register, unknownRegisterNameFailsGraphCreation) {
    const graph_register_node_param_t table = scale2Table();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(openWith("register_unknown.nnx", &table, 1));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "error : register_name:nosuch is not in register_node_param"),
              std::string::npos);
    EXPECT_EQ(g_scale2.parse, 0);
    // A table without its required callbacks is refused before any node is read.
    graph_register_node_param_t bad = table;
    bad.process = nullptr;
    EXPECT_FALSE(openWith("register_scale2.nnx", &bad, 1));
    EXPECT_TRUE(m_log.has("m_registerNodeMap[scale2] value someone is null"));
}

TEST_F(Nn_Register, nodeBookkeepingAroundTheOp) {
    m_ops.emplace("scale2", scale2Table());
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "Register", "name": "sc", "bottom": ["a"], "top": ["b"],
            "param": {"register_name": "scale2"}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create());
    EXPECT_EQ(n->m_created, 0) << "no input yet: the op waits";
    zvop_matrix_t a = matrix({1, 3}, ZVOP_MATRIX_32F, {}, "a");
    ASSERT_EQ(0, n->create());
    EXPECT_EQ(n->m_created, 1);
    EXPECT_EQ(g_scale2.create, 2);
    BufferInfo b;
    ASSERT_EQ(0, ws()->get_buffer_info("b", &b));
    ASSERT_EQ(b.mats.size(), 1u);
    EXPECT_EQ(b.node_names[0], "sc") << "the op's output is published under the node's name";
    ASSERT_EQ(0, ws()->get_buffer_info("a", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{a})) << "an unchanged input is not republished";
    ASSERT_EQ(0, n->create());
    EXPECT_EQ(g_scale2.create, 2) << "created: the op is not asked again";
    // The memory the op reports: host low, device low, host high, device high.
    RegisterNodeShare* share = n->m_register_node_share;
    share->dev_mem_lo = 7;
    share->host_mem_hi = 1;
    share->dev_mem_hi = 2;
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 96u);
    EXPECT_EQ(mem[1], 7u);
    EXPECT_EQ(mem[2], 1u);
    EXPECT_EQ(mem[3], 2u);
    EXPECT_EQ(0, n->run());

    // An op that changes its counts after the parse makes every run fail.
    n->m_register_node_share->input_num = 2;
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("m_register_node_share->input_num:2 !=  m_bottom_name.size():1"));
    n->m_register_node_share->input_num = 1;
    n->m_register_node_share->output_num = 3;
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("m_register_node_share->output_num:3 != m_top_name.size():1"));
    n->m_register_node_share->output_num = 1;
    EXPECT_EQ(1, g_scale2.process);
}

// The op's output for a blob that has no buffer in the workspace cannot be published, and the
// node's creation fails with the workspace's lines.
TEST_F(Nn_Register, anOutputWithoutABufferFailsCreate) {
    m_ops.emplace("scale2", scale2Table());
    matrix({1, 3}, ZVOP_MATRIX_32F, {}, "a");
    INodeDef* d = def(R"({"type": "Register", "name": "sc", "bottom": ["a"], "top": ["nobuf"],
                          "param": {"register_name": "scale2"}})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_error_code, 0) << m_log.text();
    std::unique_ptr<INode> n(ConstructNode(d, nullptr, static_cast<Context*>(m_ctx), ws()));
    ASSERT_NE(n, nullptr);
    n->m_batch_size = 1;
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_EQ(g_scale2.create, 1) << "the op made its output";
    for (const char* text : {"Buffer for nobuf does not exist.", "(NULL != (buf))", "ret == 0"})
        EXPECT_TRUE(m_log.has(text)) << text << "\n" << m_log.text();
    EXPECT_FALSE(ws()->has_buffer("nobuf"));
}

TEST_F(Nn_Register, topNWithoutControlAndMemory) {
    matrix({1, 6}, ZVOP_MATRIX_32F, {}, "s");
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "TopN", "name": "top", "bottom": ["s"], "top": ["hits"],
            "param": {"top_num": [5, 3]}})");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->m_registerNodeParam.name, "TopN");
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_TRUE(m_log.has("now expand to m_top_num.size():2"));
    int32_t word = 0;
    EXPECT_EQ(-1, n->control(0x1234, &word));
    EXPECT_TRUE(m_log.has("error (top) m_registerNodeParam.control is null"));
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    // (5 + 3) x 64 bytes of records and 2 rows of (5 + 2) x 8 bytes of work.
    EXPECT_EQ(mem[0], 8u * 64u + 2u * 56u);
    EXPECT_EQ(mem[1], 0u);
    EXPECT_EQ(ZVOP_Matrix_Size(n->m_register_node_share->output_blob[0], 0), 8);
    // A registered table of the same name does not replace the built-in op.
    graph_register_node_param_t fake = scale2Table();
    std::strcpy(fake.name, "TopN");
    m_ops.emplace("TopN", fake);
    CRegisterNode* again = make<CRegisterNode>(
        R"({"type": "TopN", "name": "top2", "bottom": ["s"], "top": ["hits2"],
            "param": {"top_num": [1]}})");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_registerNodeParam.create, n->m_registerNodeParam.create);
    EXPECT_EQ(g_scale2.parse, 0);
}

TEST_F(Nn_Register, topNSplitsAndThresholdsAgainstSortedReference) {
    const int32_t batch = 3, width = 10;
    zvop_matrix_t s = matrix({batch, width}, ZVOP_MATRIX_32F, {}, "s");
    std::vector<float> v(batch * width);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (float& x : v) x = dist(rng);
    ZVOP_Matrix_Write(s);
    std::memcpy(ZVOP_Matrix_Ptr2(s, nullptr), v.data(), v.size() * sizeof(float));
    const std::vector<int32_t> split = {6, 4}, top = {3, 2};
    const std::vector<float> thresh = {0.2f, 0.6f};
    // Per batch row and split: the entries at or above the threshold, best first.
    auto reference = [&](int32_t b, int32_t sp) {
        std::vector<Hit> r;
        const int32_t first = sp == 0 ? 0 : split[0];
        for (int32_t i = 0; i < split[sp]; ++i) {
            const float x = v[b * width + first + i];
            if (x >= thresh[sp]) r.push_back({b, sp, i, x});
        }
        std::sort(r.begin(), r.end(), [](const Hit& a, const Hit& c) { return a.score > c.score; });
        if (r.size() > static_cast<size_t>(top[sp])) r.resize(top[sp]);
        return r;
    };
    for (int outputs : {1, 2}) {
        SCOPED_TRACE(outputs);
        const std::string name = "t" + std::to_string(outputs);
        const std::string tops = outputs == 1 ? R"(["o1"])" : R"(["o2a", "o2b"])";
        CRegisterNode* n = make<CRegisterNode>(
            R"({"type": "TopN", "name": ")" + name + R"(", "bottom": ["s"], "top": )" + tops +
                R"(, "param": {"top_num": [3, 2], "split_num": [6, 4],
                 "threshold": [0.2, 0.6]}})",
            batch);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(0, n->create()) << m_log.text();
        for (int k = 0; k < 2; ++k) ASSERT_EQ(0, n->run()) << m_log.text();
        std::vector<Hit> all, per[2];
        for (int32_t b = 0; b < batch; ++b)
            for (int32_t sp = 0; sp < 2; ++sp) {
                const std::vector<Hit> r = reference(b, sp);
                all.insert(all.end(), r.begin(), r.end());
                per[sp].insert(per[sp].end(), r.begin(), r.end());
            }
        if (outputs == 1) {
            EXPECT_EQ(hits(n->m_register_node_share->output_blob[0]), all);
        } else {
            EXPECT_EQ(hits(n->m_register_node_share->output_blob[0]), per[0]);
            EXPECT_EQ(hits(n->m_register_node_share->output_blob[1]), per[1]);
            EXPECT_EQ(ZVOP_Matrix_Size(n->m_register_node_share->output_blob[0], 0), 3 * batch);
            EXPECT_EQ(ZVOP_Matrix_Size(n->m_register_node_share->output_blob[1], 0), 2 * batch)
                << "each output holds its own split's hits";
        }
    }
}

// Without split sizes every split is one feature wide: the first split's hit is feature 0, the
// second's feature 1, each at index 0 of its split.
TEST_F(Nn_Register, topNWithoutSplitSizesEachSplitIsOneFeature) {
    zvop_matrix_t s = matrix({1, 2}, ZVOP_MATRIX_32F, {}, "pair");
    ZVOP_Matrix_Write(s);
    const float v[2] = {0.3f, 0.9f};
    std::memcpy(ZVOP_Matrix_Ptr2(s, nullptr), v, sizeof v);
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "TopN", "name": "ones", "bottom": ["pair"], "top": ["hp"],
            "param": {"top_num": [1, 1]}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(hits(n->m_register_node_share->output_blob[0]),
              (std::vector<Hit>{{0, 0, 0, 0.3f}, {0, 1, 0, 0.9f}}));
}

// Each split asks the operator for its own number of hits: a later split may want more than the
// first.
TEST_F(Nn_Register, topNEachSplitTakesItsOwnNumberOfHits) {
    zvop_matrix_t s = matrix({1, 6}, ZVOP_MATRIX_32F, {}, "six");
    ZVOP_Matrix_Write(s);
    const float v[6] = {0.1f, 0.5f, 0.9f, 0.2f, 0.7f, 0.4f};
    std::memcpy(ZVOP_Matrix_Ptr2(s, nullptr), v, sizeof v);
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "TopN", "name": "grow", "bottom": ["six"], "top": ["hg"],
            "param": {"top_num": [1, 3], "split_num": [2, 4]}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(
        hits(n->m_register_node_share->output_blob[0]),
        (std::vector<Hit>{{0, 0, 1, 0.5f}, {0, 1, 0, 0.9f}, {0, 1, 2, 0.7f}, {0, 1, 3, 0.4f}}));
}

TEST_F(Nn_Register, topNRefusals) {
    matrix({2, 4}, ZVOP_MATRIX_32F, {}, "s");
    matrix({3, 4}, ZVOP_MATRIX_32F, {}, "u");
    struct Case {
        const char* param;
        const char* bottoms;
        bool create_ok;
        const char* text;
    } cases[] = {
        {R"({"top_num": [2], "threshold": [0.1, 0.2]})", R"(["s"])", false,
         "m_top_num.size():1 != m_threshold.size():2"},
        {R"({"top_num": [2, 2], "split_num": [3]})", R"(["s"])", false,
         "m_top_num.size():2 != m_split_num.size():1"},
        {R"({"top_num": [2, 2, 2]})", R"(["s"])", false, "(p_shared->output_num == 1)"},
        {R"({"top_num": [-2]})", R"(["s"])", false, "< 0"},
        {R"({"top_num": [2]})", R"(["s", "u"])", true, "verify the ndim failed(preN:2"},
        {R"({"top_num": [2]})", R"(["u", "s"])", true, "verify the ndim failed(preN:3"},
        {R"({"top_num": [1]})", R"(["s", "s", "s", "s", "s", "s", "s", "s", "s", "s", "s"])", true,
         "input num:11 is > TOPN_MAX_INPUT_NUM:10"},
        // An input of more batch rows than the outputs were made for fails the run.
        {R"({"top_num": [2]})", R"(["u"])", true, "batch:3 > created batch:2"},
        // The operator refuses a split that wants no hits: the run fails.
        {R"({"top_num": [0]})", R"(["s"])", true, "ALG_Utils_TopN_process failed!!!!"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string tops = std::strstr(c.param, "[2, 2, 2]") ? R"(["x", "y"])" : R"(["x"])";
        CRegisterNode* n =
            make<CRegisterNode>(std::string(R"({"type": "TopN", "name": "t)") +
                                    std::to_string(i++) + R"(", "bottom": )" + c.bottoms +
                                    R"(, "top": )" + tops + R"(, "param": )" + c.param + "}",
                                2);
        ASSERT_NE(n, nullptr);
        if (!c.create_ok) {
            EXPECT_EQ(-1, n->create());
            // A refused creation reports no memory.
            uint32_t mem[4] = {9, 9, 9, 9};
            ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
            EXPECT_EQ(mem[0], 0u);
            EXPECT_EQ(mem[1], 0u);
        } else {
            ASSERT_EQ(0, n->create()) << m_log.text();
            EXPECT_EQ(-1, n->run());
        }
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
    }
    // 100 top numbers are held, 101 are not.
    std::string hundred = "[1";
    for (int k = 1; k < 100; ++k) hundred += ", 1";
    CRegisterNode* ok = make<CRegisterNode>(
        R"({"type": "TopN", "name": "h100", "bottom": ["s"], "top": ["x"], "param": {"top_num": )" +
            hundred + "]}}",
        2);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(0, ok->create()) << m_log.text();
    CRegisterNode* over = make<CRegisterNode>(
        R"({"type": "TopN", "name": "h101", "bottom": ["s"], "top": ["x"], "param": {"top_num": )" +
            hundred + ", 1]}}",
        2);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(-1, over->create());
    EXPECT_TRUE(m_log.has("m_top_num.size():101  > MAX_SPLIT_NUM:100"));
    // Ten inputs are the most a run takes; without thresholds negative scores are hits too.
    zvop_matrix_t neg = matrix({2, 4}, ZVOP_MATRIX_32F, {}, "neg");
    ZVOP_Matrix_Write(neg);
    for (int k = 0; k < 8; ++k) static_cast<float*>(ZVOP_Matrix_Ptr2(neg, nullptr))[k] = -1.0f - k;
    CRegisterNode* ten = make<CRegisterNode>(
        R"({"type": "TopN", "name": "ten", "bottom": ["neg", "neg", "neg", "neg", "neg", "neg",
            "neg", "neg", "neg", "neg"], "top": ["x10"], "param": {"top_num": [2]}})",
        2);
    ASSERT_NE(ten, nullptr);
    ASSERT_EQ(0, ten->create()) << m_log.text();
    ASSERT_EQ(0, ten->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(ten->m_register_node_share->output_blob[0]), 4)
        << "two hits per batch row, whatever their scores";
    // An input whose matrix its producer destroyed fails the run.
    zvop_matrix_t gone = nullptr;
    const int32_t sizes[2] = {2, 4};
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&gone, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0));
    ws()->init_buffer("gone");
    ASSERT_EQ(0, ws()->set_buffer_matrix("gone", "producer", gone));
    CRegisterNode* lost = make<CRegisterNode>(
        R"({"type": "TopN", "name": "lost", "bottom": ["gone"], "top": ["xg"],
            "param": {"top_num": [2]}})",
        2);
    ASSERT_NE(lost, nullptr);
    ASSERT_EQ(0, lost->create()) << m_log.text();
    ASSERT_EQ(0, ZVOP_Matrix_Destroy(gone));
    m_log.clear();
    EXPECT_EQ(-1, lost->run());
    EXPECT_TRUE(m_log.has("get_bottom_ndim Failed.")) << m_log.text();
    // A node without inputs has no batch to read: every run fails.
    CRegisterNode* bare = make<CRegisterNode>(
        R"({"type": "TopN", "name": "bare", "bottom": [], "top": ["xb"], "param": {"top_num": [2]}})",
        2);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(0, bare->create()) << m_log.text();
    m_log.clear();
    EXPECT_EQ(-1, bare->run());
    EXPECT_TRUE(m_log.has("get_bottom_ndim Failed.")) << m_log.text();
    // Without top numbers the definition fails.
    EXPECT_EQ(nullptr, make<CRegisterNode>(
                           R"({"type": "TopN", "name": "none", "bottom": ["s"], "top": ["x"]})"));
    EXPECT_TRUE(m_log.has("get_param_value /top_num failed"));
}
