// Engines over test nodes (rows registered inside the tests): binding input pictures, runs on
// the NPU stand-in, results and their kinds, node commands, runs that end early, nets that cannot
// be built, and the node factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Engine.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;
using nntest::packagePath;

namespace {

class Nn_Engine : public nntest::NnTest {
protected:
    void SetUp() override {
        NnTest::SetUp();
        zvivs_platform_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = 75;
        ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&m_ctx, &cfg));
    }
    void TearDown() override {
        if (m_engine) {
            EXPECT_EQ(0, ZVOP_NNX_Engine_Destroy(m_engine));
        }
        if (m_graph) {
            EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(m_graph));
        }
        EXPECT_EQ(0, ZVOP_NNX_Ctx_Destroy(m_ctx));
        for (zvop_image_t im : m_images) ZVOP_Image_Destroy(im);
        NnTest::TearDown();
    }
    bool open(const char* package) {
        if (ZVOP_NNX_Graph_Create(&m_graph, packagePath(package).c_str(),
                                  nntest::modelKey().c_str()) != 0)
            return false;
        return ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx) == 0;
    }
    // A grey 16 x 8 picture of one value.
    zvop_image_t picture(uint8_t value) {
        zvop_image_t im = nullptr;
        if (ZVOP_Image_Create(&im, 16, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0) != 0)
            return nullptr;
        zvop_matrix_t plane = ZVOP_Image_GetMatrix(im, 0);
        ZVOP_Matrix_Write(plane);
        for (int r = 0; r < 8; ++r) std::memset(ZVOP_Matrix_Ptr(plane, r, 0), value, 16);
        m_images.push_back(im);
        return im;
    }
    float result(const char* blob, int32_t row, int32_t* kind = nullptr) {
        int32_t type = -1;
        zvop_matrix_t m = nullptr;
        if (ZVOP_NNX_Engine_GetResult(m_engine, blob, &type, &m) != 0) return -1e9f;
        if (kind) *kind = type;
        ZVOP_Matrix_Read(m);
        const int32_t n = ZVOP_Matrix_Ndims(m);
        int32_t at[5] = {row, 0, 0, 0, 0};
        (void)n;
        return *static_cast<float*>(ZVOP_Matrix_Ptr2(m, at));
    }
    CSerialNet* net() { return static_cast<CEngine*>(m_engine)->m_core->m_net; }
    template <class T>
    T* node(const std::string& name) {
        for (INode* n : net()->m_nodes)
            if (n->m_name == name) return dynamic_cast<T*>(n);
        return nullptr;
    }

    nntest::TestRows m_rows;
    zvop_ctx_t m_ctx = nullptr;
    zvop_graph_t m_graph = nullptr;
    zvop_engine_t m_engine = nullptr;
    std::vector<zvop_image_t> m_images;
};

// An Algutils node that is ready at once and reads its "/alg_type" from the text it is given.
class AlgTypeNode : public nntest::TestNode {
public:
    using nntest::TestNode::TestNode;
    static const char* s_alg_type;
    int32_t create() override {
        m_share.param_ctx = &m_type;
        m_share.get_param = &AlgTypeNode::readParam;
        m_register_node_share = &m_share;
        m_created = 1;
        return 0;
    }
    static int32_t readParam(void* ctx, const char* key, zvop_nnx_value_t* value) {
        if (std::strcmp(key, "/alg_type") != 0) return -1;
        value->type = ZVOP_ValueString;
        value->value.str = *static_cast<const char**>(ctx);
        return 0;
    }
    const char* m_type = s_alg_type;
    RegisterNodeShare m_share{};
};
const char* AlgTypeNode::s_alg_type = "";

}  // namespace

TEST_F(Nn_Engine, runsTheChainOnTheNpu) {
    ASSERT_TRUE(open("chain.nnx")) << m_log.text();
    EXPECT_EQ(ZVOP_NNX_Engine_GetBatchSize(m_engine), 2);
    EXPECT_EQ(net()->m_node_names,
              (std::vector<std::string>{"pre", "net", "post", "net_out_transpose89757"}));
    zvop_image_t pics[2] = {picture(29), picture(39)};
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", pics, 2));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
    int32_t kind = -1;
    EXPECT_FLOAT_EQ(result("avg", 0, &kind), 20.0f) << "the gray network gives x - 9";
    EXPECT_EQ(kind, ZVOP_NNX_RESULT_TENSOR);
    EXPECT_FLOAT_EQ(result("avg", 1), 30.0f);
    EXPECT_FLOAT_EQ(result("score", 0, &kind), 128 * 20.0f);
    EXPECT_FLOAT_EQ(result("score", 1), 128 * 30.0f);
    EXPECT_EQ(kind, ZVOP_NNX_RESULT_TENSOR);

    zvop_image_t third = picture(19);
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &third, 1));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_FLOAT_EQ(result("avg", 0), 10.0f) << "the binding is replaced";
    zvop_matrix_t score = nullptr;
    int32_t type = 0;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "score", &type, &score));
    int32_t start = -1, length = -1;
    ZVOP_Matrix_GetActiveRange(score, 0, &start, &length);
    EXPECT_EQ(length, 1) << "the batch of this run";
}

TEST_F(Nn_Engine, logLevelSwitchAppliesFromOneToSix) {
    struct Case {
        const char* value;
        int32_t level;  // the framework's level after the engine is created
    } cases[] = {{"1", 1}, {"6", 6}, {"0", 4}, {"7", 4}};
    for (const Case& c : cases) {
        alg_log_set_level("zvnnx", 4);
        m_env.set("ZVNNX_LOG_PRINT_LEVEL", c.value);
        ASSERT_TRUE(open("chain.nnx")) << c.value;
        EXPECT_EQ(alg_log_get_level("zvnnx"), c.level) << c.value;
        EXPECT_EQ(0, ZVOP_NNX_Engine_Destroy(m_engine));
        EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(m_graph));
        m_engine = nullptr;
        m_graph = nullptr;
    }
    m_env.unset("ZVNNX_LOG_PRINT_LEVEL");
}

TEST_F(Nn_Engine, bindingRefusals) {
    ASSERT_TRUE(open("chain.nnx"));
    zvop_image_t pic = picture(10);
    EXPECT_EQ(-1, ZVOP_NNX_Engine_SetInputImg(m_engine, "score", &pic, 1));
    EXPECT_TRUE(m_log.has("error:score is not input blob name"));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &pic, -1));
    EXPECT_TRUE(m_log.has("((num) > (0))"));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &pic, 0));
    EXPECT_TRUE(m_log.has("SetInputImg failed!!! param engine("));
    alignas(16) static uint8_t junk[1024] = {};
    zvop_image_t bad = junk;
    EXPECT_EQ(-1, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &bad, 1));
    EXPECT_TRUE(m_log.has("SetInputImg failed!!! image[0]:"));
    // Every picture of the batch is looked at, not only the first.
    zvop_image_t mixed[2] = {pic, bad};
    EXPECT_EQ(-1, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", mixed, 2));
    EXPECT_TRUE(m_log.has("SetInputImg failed!!! image[1]:"));
    zvop_matrix_t m = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Engine_GetInput(m_engine, "data", &m))
        << "a picture input has no matrix";
    EXPECT_TRUE(m_log.has("m_mats is empty"));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_GetInput(m_engine, "avg", &m));
    int32_t type = 0;
    EXPECT_EQ(-1, ZVOP_NNX_Engine_GetResult(m_engine, "data", &type, &m));
    EXPECT_TRUE(m_log.has("error:data is not input blob name"));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_GetResult(m_engine, "avg", nullptr, &m));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_Run(nullptr));
    EXPECT_TRUE(m_log.has("run failed!!! engine failed"));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_GetBatchSize(nullptr));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_Destroy(junk));
    EXPECT_TRUE(m_log.has("destroyEngine failed!!!! pEngine->isValid():0 someone is 0"));
    EXPECT_TRUE(m_log.has("maybe it has been destroyed"));
}

// A creation that lacks one of its three arguments builds nothing and leaves the graph free for
// the engine that follows.
TEST_F(Nn_Engine, creationRefusesAMissingArgument) {
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, packagePath("chain.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    zvop_engine_t engine = nullptr;
    struct Case {
        zvop_engine_t* out;
        zvop_graph_t graph;
        zvop_ctx_t ctx;
    } cases[] = {{nullptr, m_graph, m_ctx}, {&engine, nullptr, m_ctx}, {&engine, m_graph, nullptr}};
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(-1, ZVOP_NNX_Engine_Create(c.out, c.graph, c.ctx));
        EXPECT_TRUE(m_log.has("someone is null")) << m_log.text();
        EXPECT_EQ(engine, nullptr);
    }
    EXPECT_EQ(static_cast<IGraph*>(m_graph)->users(), 0);
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx)) << m_log.text();
}

TEST_F(Nn_Engine, nodeCommands) {
    ASSERT_TRUE(open("chain.nnx"));
    zvop_nnx_meminfo_t mem{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_MEMINFO, &mem));
    uint64_t host = 0, dev = 0;
    for (INode* n : net()->m_nodes) {
        host += n->m_host_mem_size;
        dev += n->m_dev_mem_size;
    }
    EXPECT_EQ(mem.host_lo, static_cast<uint32_t>(host >> 10));
    EXPECT_EQ(mem.dev_lo, static_cast<uint32_t>(dev >> 10));
    char name[192];
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, NODE_CMD_GET_NET_NAME, name));
    EXPECT_STREQ(name, "chain");
    // Only a blob that the pre-processing node alone reads is its single input.
    struct SingleCase {
        const char* blob;
        int32_t answer;
    } singles[] = {{"data", 1}, {"pre_out", 0}, {"prob", 0}, {"unread", 0}};
    for (const SingleCase& c : singles) {
        char single[192] = {};
        std::snprintf(single, 128, "%s", c.blob);
        std::memset(single + 128, 0x7F, 4);
        ASSERT_EQ(
            0, ZVOP_NNX_Node_Control(m_engine, nullptr, NODE_CMD_IS_SINGLE_PREPROC_INPUT, single));
        int32_t answer = -1;
        std::memcpy(&answer, single + 128, 4);
        EXPECT_EQ(answer, c.answer) << c.blob;
    }
    int32_t one = 1;
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_NET_SIZE, &one));
    EXPECT_TRUE(m_log.has("Unsupport cmd:0xffff1001 for null name"));
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "nobody", nntest::kCmdSetRunResult, &one));
    EXPECT_TRUE(m_log.has("error node_name:nobody  can't find it"));
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_CMD_MAX_NUM, &one));
    EXPECT_TRUE(m_log.has("cmd:0xffff1007 >=0xffff1007(NNX_NODE_CMD_MAX_NUM)"));
    const size_t sent = node<nntest::TestNode>("post")->m_commands.size();
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", nntest::kCmdSetRunResult, nullptr));
    EXPECT_EQ(node<nntest::TestNode>("post")->m_commands.size(), sent)
        << "a NULL parameter is refused before any node sees it";
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", nntest::kCmdSetRunResult, &one));
    EXPECT_EQ(node<nntest::TestNode>("post")->m_run_result, 1);
    zvop_nnx_debug_matrix_t dbg{nullptr, 1};
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &dbg))
        << "0xFFFF1006 is passed on to the net";
    EXPECT_TRUE(m_log.has("NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed infos is null"));

    // What the net told the nodes while it built them.
    nntest::TestPreprocNode* pre = node<nntest::TestPreprocNode>("pre");
    nntest::TestInferNode* infer = node<nntest::TestInferNode>("net");
    ASSERT_NE(pre, nullptr);
    ASSERT_NE(infer, nullptr);
    EXPECT_EQ(pre->m_engine_name, "npu");
    EXPECT_EQ(infer->m_set_types["cs:pre_out"], 1) << "the pre-processing output's colour space";
    EXPECT_EQ(infer->m_batchFromNet, 1);
    EXPECT_EQ(infer->m_batch_size, 2);
    const std::vector<uint32_t>& c = pre->m_commands;
    EXPECT_NE(std::find(c.begin(), c.end(), NNX_NODE_PREPROC_SET_INFER_FEEDBACK), c.end());
}

// The net introduces the nodes to each other while it builds them: an STN node learns the colour
// space of the pre-processing node before it, and a YOLO node gets its Algutils node as a
// listener of its rebuilt outputs.
TEST_F(Nn_Engine, theNetTellsStnAndYoloNodesWhatTheyNeed) {
    ScopedNodeRow stn{NodeTypeSTN, &constructNodeOf<nntest::TestNode>};
    ScopedNodeRow yolo{NodeTypeYolo, &constructNodeOf<nntest::TestCustomNode>};
    ASSERT_TRUE(open("exchange.nnx")) << m_log.text();
    nntest::TestNode* s = node<nntest::TestNode>("stn");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_set_types.count("cs:px"), 1u) << "told the colour space of pre's output";
    nntest::TestNode* y = node<nntest::TestNode>("yolo");
    INode* alg = node<INode>("alg");
    ASSERT_NE(y, nullptr);
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(std::find(y->m_listeners.begin(), y->m_listeners.end(),
                        std::make_pair(static_cast<int32_t>(NODE_CMD_UPDATE_INPUT), alg)),
              y->m_listeners.end())
        << "the Algutils node after it listens for rebuilt outputs";
}

// A Custom node that refuses the colour space it is told (here a pre-processing output that is
// not its input) fails the net.
TEST_F(Nn_Engine, aCustomNodeThatRefusesItsColourSpaceFailsTheNet) {
    ScopedNodeRow custom{NodeTypeCustom, &constructNodeOf<CCustomNode>};
    EXPECT_FALSE(open("custom_told.nnx"));
    EXPECT_TRUE(m_log.has("NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match px in m_map_input_cs"))
        << m_log.text();
    EXPECT_EQ(m_engine, nullptr);
}

TEST_F(Nn_Engine, runsThatEndEarly) {
    ASSERT_TRUE(open("chain.nnx"));
    zvop_image_t pic = picture(29);
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &pic, 1));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_FLOAT_EQ(result("avg", 0), 20.0f);
    int32_t one = 1, zero = 0;
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", nntest::kCmdSetRunResult, &one));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << "a node's 1 ends the pass without error";
    EXPECT_FLOAT_EQ(result("score", 0), 128 * 20.0f) << "post ran";
    m_log.clear();
    EXPECT_EQ(result("avg", 0), -1e9f) << "the transpose after post did not run";
    EXPECT_TRUE(m_log.has("blobname:avg has not been runed !!!"));
    EXPECT_EQ(node<nntest::TestNode>("net_out_transpose89757")->m_runs, 0);

    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", nntest::kCmdSetRunResult, &zero));
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "pre", nntest::kCmdSetRunResult, &one));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_EQ(result("score", 0), -1e9f) << "never the last frame's result";
    EXPECT_EQ(result("avg", 0), -1e9f);
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "pre", nntest::kCmdSetRunResult, &zero));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_FLOAT_EQ(result("avg", 0), 20.0f);

    int32_t fail = -1;
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "net", nntest::kCmdSetRunResult, &fail));
    EXPECT_EQ(-1, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_TRUE(m_log.has("NNX runtime failure"));
    EXPECT_EQ(result("score", 0), -1e9f);
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "net", nntest::kCmdSetRunResult, &zero));
    EXPECT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << "the net stays usable";
}

// The chain with a CPU inference node: the NPU stand-in's own executor is not the engine's.
TEST_F(Nn_Engine, noAllocationAfterTheFirstRun) {
    ASSERT_TRUE(open("chain_cpu.nnx")) << m_log.text();
    zvop_image_t pics[2] = {picture(29), picture(39)};
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", pics, 2));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    nntest::AllocationCount count;
    for (int k = 0; k < 5; ++k) ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    EXPECT_EQ(count.stop(), 0);
}

// Whole frames as the callers make them (bind, run, read every output), after one warm-up
// frame: the engine's buffers and name look-ups are made at set-up, so frames allocate nothing,
// with short names and with names past the short-string buffer, and with batches that shrink and
// grow again within the batch size.
TEST_F(Nn_Engine, framesAllocateNothingAfterTheFirst) {
    struct Row {
        const char* package;
        const char* data;
        const char* score;
    };
    for (const Row& r : {Row{"chain_cpu.nnx", "data", "score"},
                         Row{"chain_long_names.nnx", "camera_picture_of_the_frame",
                             "summed_class_probabilities"}}) {
        SCOPED_TRACE(r.package);
        if (m_engine) {
            ASSERT_EQ(0, ZVOP_NNX_Engine_Destroy(m_engine));
        }
        if (m_graph) {
            ASSERT_EQ(0, ZVOP_NNX_Graph_Destroy(m_graph));
        }
        m_engine = nullptr;
        m_graph = nullptr;
        ASSERT_TRUE(open(r.package)) << m_log.text();
        zvop_image_t pics[2] = {picture(29), picture(39)};
        auto frame = [&](int32_t n) {
            zvop_matrix_t m = nullptr;
            int32_t type = -1;
            return ZVOP_NNX_Engine_SetInputImg(m_engine, r.data, pics, n) == 0 &&
                   ZVOP_NNX_Engine_Run(m_engine) == 0 &&
                   ZVOP_NNX_Engine_GetResult(m_engine, r.score, &type, &m) == 0 &&
                   ZVOP_NNX_Engine_GetResult(m_engine, "avg", &type, &m) == 0;
        };
        ASSERT_TRUE(frame(2)) << m_log.text();
        nntest::AllocationCount count;
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k) ok = frame(k % 2 ? 2 : 1);
        EXPECT_EQ(count.stop(), 0);
        ASSERT_TRUE(ok) << m_log.text();
        // The CPU chain's inference node writes its run count into its four outputs.
        EXPECT_FLOAT_EQ(result("avg", 0), 7.0f);
        EXPECT_FLOAT_EQ(result(r.score, 1), 4 * 7.0f);
        zvop_matrix_t score = nullptr;
        int32_t type = 0, start = -1, length = -1;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, r.score, &type, &score));
        ZVOP_Matrix_GetActiveRange(score, 0, &start, &length);
        EXPECT_EQ(length, 2) << "the last frame held two pictures";
    }
}

TEST_F(Nn_Engine, aNodeThatNeverBecomesReadyFailsTheNet) {
    EXPECT_FALSE(open("split_never.nnx"));
    EXPECT_TRUE(m_log.has("node s never becomes ready, the net cannot be built")) << m_log.text();
    EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!"));
    EXPECT_EQ(m_engine, nullptr);
    ASSERT_NE(m_graph, nullptr) << "the package itself loads";
    EXPECT_EQ(static_cast<IGraph*>(m_graph)->users(), 0) << "a failed engine holds no graph";
}

// The engine's own context carries the model's name, cut to 15 characters, in the third to sixth
// device words; the caller's context keeps its own.
TEST_F(Nn_Engine, ownContextCarriesTheModelName) {
    ASSERT_TRUE(open("long_name.nnx")) << m_log.text();
    const Context* own = static_cast<CEngine*>(m_engine)->m_core->m_context;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(static_cast<const void*>(own), m_ctx);
    char name[17] = {};
    std::memcpy(name, &own->platform_config.device[2], 16);
    EXPECT_STREQ(name, "a_model_name_of");
    const Context* caller = static_cast<const Context*>(m_ctx);
    EXPECT_EQ(caller->platform_config.device[2], 0u);
}

// After the inference node is created, every pre-processing node found on the way up hears its
// answer, also those whose output is not the inference input itself.
TEST_F(Nn_Engine, everyPreprocessingNodeUpstreamHearsTheInferenceFeedback) {
    ASSERT_TRUE(open("chain_pre_through_custom.nnx")) << m_log.text();
    for (const char* name : {"pre0", "pre"}) {
        SCOPED_TRACE(name);
        nntest::TestPreprocNode* p = node<nntest::TestPreprocNode>(name);
        ASSERT_NE(p, nullptr);
        const std::vector<uint32_t>& c = p->m_commands;
        EXPECT_EQ(std::count(c.begin(), c.end(), NNX_NODE_PREPROC_SET_INFER_FEEDBACK), 1);
    }
}

// An Algutils node of the type "matmul_with_yoloseg" is registered with the first pre-processing
// node above it, once; one of another type is not.
TEST_F(Nn_Engine, aYolosegAlgutilsNodeRegistersWithThePreprocessingNode) {
    ScopedNodeRow alg{NodeTypeAlgutils, &constructNodeOf<AlgTypeNode>};
    struct Case {
        const char* type;
        size_t registrations;
    } cases[] = {{"matmul_with_yoloseg", 1}, {"softmax", 0}, {"matmul_with_yolo", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AlgTypeNode::s_alg_type = c.type;
        ASSERT_TRUE(open("yoloseg.nnx")) << m_log.text();
        nntest::TestPreprocNode* pre = node<nntest::TestPreprocNode>("pre");
        INode* seg = node<INode>("seg");
        ASSERT_NE(pre, nullptr);
        ASSERT_NE(seg, nullptr);
        EXPECT_EQ(static_cast<size_t>(std::count(pre->m_listeners.begin(), pre->m_listeners.end(),
                                                 std::make_pair(0, seg))),
                  c.registrations);
        EXPECT_EQ(0, ZVOP_NNX_Engine_Destroy(m_engine));
        EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(m_graph));
        m_engine = nullptr;
        m_graph = nullptr;
    }
    AlgTypeNode::s_alg_type = "";
}

// The net adds its nodes' sizes with both 32-bit halves of each, and answers the sums in KiB.
TEST_F(Nn_Engine, memoryAboveFourGibibytesAddsUp) {
    ASSERT_TRUE(open("chain.nnx"));
    const uint64_t gib = 1ull << 30;
    uint64_t host = 0, dev = 0;
    for (size_t k = 0; k < net()->m_nodes.size(); ++k) {
        INode* n = net()->m_nodes[k];
        n->m_host_mem_size = (5 + k) * gib + 3072;
        n->m_dev_mem_size = (9 + k) * gib + 1024;
        host += n->m_host_mem_size;
        dev += n->m_dev_mem_size;
    }
    zvop_nnx_meminfo_t mem{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_MEMINFO, &mem));
    EXPECT_EQ(mem.host_lo, static_cast<uint32_t>(host >> 10));
    EXPECT_EQ(mem.dev_lo, static_cast<uint32_t>(dev >> 10));
    EXPECT_EQ(mem.host_hi, 0u);
    EXPECT_EQ(mem.dev_hi, 0u);
}

// The net's name is answered in a 192-byte record: at most 127 characters, the rest zero.
TEST_F(Nn_Engine, theNetNameIsCutTo127Characters) {
    ASSERT_TRUE(open("name_of_150.nnx")) << m_log.text();
    char name[192];
    std::memset(name, 0x7F, sizeof name);
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, NODE_CMD_GET_NET_NAME, name));
    EXPECT_EQ(std::string(name), std::string(127, 'n'));
    for (size_t k = 127; k < sizeof name; ++k) ASSERT_EQ(name[k], 0) << k;
}

// A blob that two pre-processing nodes read is no single pre-processing node's input.
TEST_F(Nn_Engine, blobOfTwoPreprocessingNodes) {
    ASSERT_TRUE(open("two_pre.nnx")) << m_log.text();
    char single[192] = {};
    std::snprintf(single, 128, "%s", "data");
    std::memset(single + 128, 0x7F, 4);
    ASSERT_EQ(0,
              ZVOP_NNX_Node_Control(m_engine, nullptr, NODE_CMD_IS_SINGLE_PREPROC_INPUT, single));
    int32_t answer = -1;
    std::memcpy(&answer, single + 128, 4);
    EXPECT_EQ(answer, 0);
}

TEST_F(Nn_Engine, platformBatch) {
    struct Row {
        uint32_t platform;
        bool built;
        int32_t batch;
        const char* package = "chain.nnx";  // its inference batch is 2
    };
    for (const Row& r :
         {Row{4, false, 0}, Row{2, true, 2}, Row{0, true, 2}, Row{1, true, 1},
          Row{0, true, 1, "chain_batch0.nnx"}, Row{3, true, 3, "chain_batch0.nnx"}}) {
        SCOPED_TRACE(std::to_string(r.platform) + " " + r.package);
        zvivs_platform_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = 75;
        cfg.device[1] = r.platform;
        zvop_ctx_t ctx = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&ctx, &cfg));
        zvop_graph_t graph = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&graph, packagePath(r.package).c_str(),
                                           nntest::modelKey().c_str()));
        zvop_engine_t engine = nullptr;
        m_log.clear();
        EXPECT_EQ(ZVOP_NNX_Engine_Create(&engine, graph, ctx) == 0, r.built);
        if (!r.built) {
            EXPECT_TRUE(m_log.has("batch(4) of platform config should be less than batch(2)"));
        }
        if (engine) {
            EXPECT_EQ(ZVOP_NNX_Engine_GetBatchSize(engine), r.batch);
            ZVOP_NNX_Engine_Destroy(engine);
        }
        ZVOP_NNX_Graph_Destroy(graph);
        ZVOP_NNX_Ctx_Destroy(ctx);
    }
}

// A node's memory report: host low, device low, host high, device high.
TEST(Nn_NodeMemInfo, wordsCarryBothHalvesOfEachSize) {
    uint32_t words[5] = {0, 0, 0, 0, 0xA5A5A5A5u};
    nodeMemInfo(0x123456789ull, 0x300000005ull, words);
    EXPECT_EQ(words[0], 0x23456789u);
    EXPECT_EQ(words[1], 5u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 3u);
    EXPECT_EQ(words[4], 0xA5A5A5A5u) << "the caller's record holds four words only";
}

TEST_F(Nn_Engine, factoryRows) {
    CInsertedNodeDef resize("r", NodeTypeResize, {}, {});
    EXPECT_EQ(ConstructNode(&resize, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(m_log.has("Unsupported node type:4"));
    // Every type without a node class, beside and beyond the served ones, gets no node.
    for (int type : {0, 5, 6, 7, 8, 24, 25, -1}) {
        CInsertedNodeDef none("n", static_cast<decltype(NodeTypeResize)>(type), {}, {});
        INode* made = ConstructNode(&none, nullptr, nullptr, nullptr);
        EXPECT_EQ(made, nullptr) << type;
        delete made;
        EXPECT_TRUE(m_log.has("Unsupported node type:" + std::to_string(type) + "\n")) << type;
    }
    CInsertedNodeDef custom("c", NodeTypeCustom, {"a"}, {"b"});
    INode* n = ConstructNode(&custom, nullptr, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<nntest::TestCustomNode*>(n), nullptr);
    EXPECT_EQ(n->m_bottom_name, (std::vector<std::string>{"a"}));
    EXPECT_EQ(n->m_created, 0);
    EXPECT_EQ(n->m_mem_type, 2);
    EXPECT_EQ(0, n->set_input_data_type("a", 5));
    EXPECT_EQ(-1, n->set_input_data_type("a", 1));
    EXPECT_EQ(n->m_bottom_data_type["a"], 5) << "the first type stays";
    EXPECT_TRUE(m_log.has("0 == m_bottom_data_type.count(name)"));
    EXPECT_EQ(0, n->set_output_data_type("b", 7));
    EXPECT_EQ(-1, n->set_output_data_type("b", 0));
    EXPECT_EQ(n->m_top_data_type["b"], 7) << "the first type stays";
    EXPECT_TRUE(m_log.has("0 == m_top_data_type.count(name)"));
    delete n;
    {
        ScopedNodeRow later(NodeTypeCustom, &constructNodeOf<nntest::NeverReadyNode>);
        n = ConstructNode(&custom, nullptr, nullptr, nullptr);
        EXPECT_NE(dynamic_cast<nntest::NeverReadyNode*>(n), nullptr) << "the latest row wins";
        delete n;
    }
    n = ConstructNode(&custom, nullptr, nullptr, nullptr);
    EXPECT_NE(dynamic_cast<nntest::TestCustomNode*>(n), nullptr) << "a row goes with its scope";
    delete n;
    // A constructor that throws gives no node: the exception would otherwise leave the engine's
    // flat interface.
    {
        ScopedNodeRow throwing(
            NodeTypeCustom,
            [](INodeDef*, IGraph*, Context*, CWorkspace*) -> INode* { throw std::bad_alloc(); });
        EXPECT_EQ(ConstructNode(&custom, nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(m_log.has("constructing node c failed"));
    }
}
