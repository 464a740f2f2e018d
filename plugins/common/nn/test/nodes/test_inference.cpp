// The inference node: its settings and checks at create, the binding of the engine's matrices,
// the transpose node after channels-last outputs, the forward pass and the control commands, over
// the NPU stand-in's gray network and a fake "zvcnn" engine.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/InferenceNode.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using namespace ZVOP::NNX;

namespace {

const char kSuffix[] = "_transpose89757";

class Nn_Inference : public nodetest::NodeTest {
protected:
    int32_t control(uint32_t cmd, void* param, const char* node = "net") {
        return ZVOP_NNX_Node_Control(m_engine, node, cmd, param);
    }
    CInferenceNode* infer() { return node<CInferenceNode>("net"); }
    // Writes 1 + the element's position into the engine's input "feat".
    void fillFeat() {
        zvop_matrix_t m = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &m));
        ZVOP_Matrix_Write(m);
        float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        for (int i = 0; i < 8; ++i) p[i] = static_cast<float>(i + 1);
    }
};

TEST_F(Nn_Inference, settingsOfTheDefinitionDecideWhetherCreateSucceeds) {
    struct Case {
        const char* package;
        bool built;
        const char* text;
    } cases[] = {
        {"infer_npu1.nnx", true, ""},
        {"infer_vp.nnx", false,
         "(((0 == m_inferName.compare(\"npu\")) || (0 == m_inferName.compare(\"zvcnn\"))) == (1))"},
        {"infer_gpu.nnx", false,
         "(((m_devType == ZVIVS_ALG_DEV_TYPE_NPU) || (m_devType == ZVIVS_ALG_DEV_TYPE_CPU) || "
         "(m_devType == ZVIVS_ALG_DEV_TYPE_NPU1)) == (1))"},
        {"infer_default_device.nnx", true, ""},
        {"infer_ver12.nnx", false,
         "cfg version format error. must major.minor.patch,only has size 2"},
        {"infer_ver16.nnx", false,
         "nnx model inference node model(npu) minor version (6) should not be greater than lib "
         "minor version (0)!"},
        {"infer_ver11.nnx", false,
         "nnx model inference node model(npu) minor version (1) should not be greater than lib "
         "minor version (0)!"},
        {"infer_ver20.nnx", false, "nnx model major version (2) != lib major version (1)!"},
        {"infer_latest.nnx", true, ""},
        {"infer_roi.nnx", true,
         "when m_net_type is roi, max_roi_frame_cnt:0 should be > 0, use default 1"},
        {"infer_lstm.nnx", true,
         "when m_net_type is lstm, TimeStep:0 should be > 0, use default 300"},
        {"infer_lstm5.nnx", true, ""},
        {"infer_roi7.nnx", true, ""},
        {"infer_uint16.nnx", true, "Unsupported data type: 2."},
        {"infer_no_top.nnx", false, "m_top_name.size() > 0"},
        {"infer_two_blobs.nnx", false, "blobNameVec.size() == 1"},
        {"infer_lost_top.nnx", false, "syncMatrix != NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        m_log.clear();
        ASSERT_TRUE(open(c.package, false)) << m_log.text();
        EXPECT_EQ(ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx) == 0, c.built) << m_log.text();
        if (*c.text) {
            EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        }
        if (c.built) {
            CInferenceNode* n = infer();
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->m_inferName, "npu");
            EXPECT_EQ(n->m_inputPtrMask, 3);
            EXPECT_EQ(n->m_devType, 0) << "the default device runs as the CPU";
            char name[32] = {};
            ASSERT_EQ(0, control(NODE_CMD_INFER_GET_ENGINE_NAME, name));
            EXPECT_STREQ(name, "npu");
        }
        if (std::strcmp(c.package, "infer_uint16.nnx") == 0) {
            EXPECT_EQ(infer()->m_inferDataType, 2) << "not given becomes 2 at create";
        }
        if (std::strcmp(c.package, "infer_roi.nnx") == 0) {
            EXPECT_STREQ(infer()->m_netTypeName, "frcnn");
            EXPECT_EQ(infer()->m_stInferCfg.max_roi_frame_cnt, kDefaultMaxRoiFrames);
        }
        if (std::strcmp(c.package, "infer_lstm5.nnx") == 0) {
            EXPECT_EQ(infer()->m_stInferCfg.time_step, 5);
            EXPECT_STREQ(infer()->m_netTypeName, "lstm");
        }
        if (std::strcmp(c.package, "infer_roi7.nnx") == 0) {
            EXPECT_EQ(infer()->m_stInferCfg.max_roi_frame_cnt, 7);
        }
        if (std::strcmp(c.package, "infer_lstm.nnx") == 0) {
            EXPECT_EQ(infer()->m_stInferCfg.time_step, kDefaultTimeStep)
                << "the value the warning names";
        }
        closeEngine();
    }
}

// "param/infer_type" names the data type that the engine is created with; none, or one the
// engine has no code for, gives 2.
TEST_F(Nn_Inference, inferTypeGivesTheEnginesDataType) {
    struct Row {
        const char* package;
        int32_t code;
    } rows[] = {{"infer_uint8.nnx", 4},
                {"infer_fp16.nnx", 1},
                {"infer_uint16.nnx", 2},
                {"infer_npu1.nnx", 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.package);
        ASSERT_TRUE(open(r.package)) << m_log.text();
        ASSERT_NE(infer(), nullptr);
        EXPECT_EQ(infer()->m_inferDataType, r.code);
        closeEngine();
    }
}

TEST_F(Nn_Inference, typeListsBelongToTheBlobsOfTheirPositions) {
    ASSERT_TRUE(open("infer_types.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    EXPECT_EQ(n->m_bottom_data_type.size(), 1u) << "an entry past the bottoms is passed over";
    EXPECT_EQ(n->m_bottom_data_type.at("data"), 0);
    EXPECT_EQ(n->m_top_data_type.at("prob"), static_cast<int32_t>(ZVOP_MATRIX_32S_Q12));
    EXPECT_EQ(n->m_top_data_type.size(), 2u);
    EXPECT_EQ(n->m_stInferCfg.q12_output, 0) << "int32_q12 output only on platforms 6 to 26";
    {
        // On a platform of the list the engine is asked for the first output as int32_q12.
        Context* ctx = static_cast<Context*>(m_ctx);
        const uint32_t was = ctx->platform_config.platform_type;
        for (uint32_t platform : {6u, 26u, 7u}) {
            ctx->platform_config.platform_type = platform;
            closeEngine();
            ASSERT_TRUE(open("infer_types.nnx")) << m_log.text();
            ASSERT_NE(infer(), nullptr);
            EXPECT_EQ(infer()->m_stInferCfg.q12_output, platform == 7u ? 0 : 1) << platform;
        }
        ctx->platform_config.platform_type = was;
        closeEngine();
        ASSERT_TRUE(open("infer_types.nnx")) << m_log.text();
    }
    NameValueItem items[2];
    NameValueList list{items, 2};
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, &list));
    ASSERT_EQ(list.num, 2u);
    EXPECT_STREQ(items[0].name, "avg") << "in name order";
    EXPECT_EQ(items[1].value, static_cast<int32_t>(ZVOP_MATRIX_32S_Q12));
    list.num = 1;
    EXPECT_EQ(-1, control(NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, &list));
    EXPECT_EQ(list.num, 1u) << "a short list is left as it was";
    EXPECT_TRUE(
        m_log.has("NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE failed "
                  "pParam->num:1 should more than  netinput_num:2"));
}

TEST_F(Nn_Inference, channelsLastOutputsGetATransposeNodeAndTheirValues) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    const std::string transpose = std::string("net_out") + kSuffix;
    EXPECT_EQ(net()->m_node_names, (std::vector<std::string>{"net", transpose}));
    CTransposeNode* t = node<CTransposeNode>(transpose);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_convert_modes, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(t->m_dump_name_mode, -1) << "the last pair, two-dimensional, decides";
    fillFeat();
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
    EXPECT_EQ(nodetest::FakeEngine::s_last->last_batch, 2);
    int32_t type = -1;
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "nhwc", &type, &out));
    EXPECT_NE(out, nodetest::FakeEngine::s_last->nhwc) << "a dense matrix of the node's own";
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 1), 80);
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 3), 4);
    ZVOP_Matrix_Read(out);
    const float* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(out, nullptr));
    int wrong = 0;
    for (int n = 0; n < 2; ++n)
        for (int c = 0; c < 3; ++c)
            for (int h = 0; h < 4; ++h)
                for (int w = 0; w < 5; ++w)
                    wrong += p[((n * 3 + c) * 4 + h) * 5 + w] != 1000 * n + 100 * c + 10 * h + w;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(nodetest::activeLengthOf(out), 2);
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "plain", &type, &out));
    EXPECT_EQ(out, nodetest::FakeEngine::s_last->plain) << "plain order: the engine's matrix";
    BlobRenameRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", "nhwc");
    ASSERT_EQ(0, t->control(NODE_CMD_TRANSPOSE_GET_BLOB_NAME, &r));
    EXPECT_EQ(r.found, 1);
    EXPECT_EQ(std::string(r.name), std::string("nhwc") + kSuffix);
}

// Whole frames over the inference node and the transpose node the net inserted after it: the
// input matrix asked for and filled, the run, both outputs read. After the first frame nothing
// allocates, and every frame hands out the same matrices.
TEST_F(Nn_Inference, framesOverTheEngineAllocateNothingAfterTheFirst) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    zvop_matrix_t nhwc = nullptr, plain = nullptr;
    int32_t nhwc_type = -1, plain_type = -1;
    auto frame = [&] {
        zvop_matrix_t in = nullptr;
        if (ZVOP_NNX_Engine_GetInput(m_engine, "feat", &in) != 0) return false;
        ZVOP_Matrix_Write(in);
        static_cast<float*>(ZVOP_Matrix_Ptr2(in, nullptr))[0] = 1.0f;
        return ZVOP_NNX_Engine_Run(m_engine) == 0 &&
               ZVOP_NNX_Engine_GetResult(m_engine, "nhwc", &nhwc_type, &nhwc) == 0 &&
               ZVOP_NNX_Engine_GetResult(m_engine, "plain", &plain_type, &plain) == 0;
    };
    ASSERT_TRUE(frame()) << m_log.text();
    const zvop_matrix_t first_nhwc = nhwc, first_plain = plain;
    bool ok = true;
    {
        nntest::AllocationCount count;
        for (int k = 0; k < 5 && ok; ++k) ok = frame();
        EXPECT_EQ(count.stop(), 0);
    }
    ASSERT_TRUE(ok) << m_log.text();
    EXPECT_EQ(nhwc, first_nhwc);
    EXPECT_EQ(plain, first_plain);
    EXPECT_EQ(nhwc_type, ZVOP_NNX_RESULT_TENSOR) << "a transposed copy";
    EXPECT_EQ(plain, nodetest::FakeEngine::s_last->plain);
    EXPECT_EQ(nodetest::FakeEngine::s_last->last_batch, 2);
}

TEST_F(Nn_Inference, aPassWhoseOutputsCannotBeUpdatedFails) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    fillFeat();
    ASSERT_EQ(0, infer()->run());
    {
        nntest::AllocationCount count;
        ASSERT_EQ(0, infer()->run());
        EXPECT_EQ(count.stop(), 0) << "the node's share of a pass allocates nothing";
    }
    nodetest::FakeEngine::s_lose_outputs = true;
    EXPECT_EQ(-1, infer()->run());
    EXPECT_TRUE(m_log.has("syncMatrix != NULL"));
    nodetest::FakeEngine::s_lose_outputs = false;
    EXPECT_EQ(0, infer()->run());
    nodetest::FakeEngine::s_run_result = -3;
    EXPECT_EQ(-1, infer()->run()) << "a pass the engine refuses";
    EXPECT_TRUE(m_log.has("Run inference Failed."));
    nodetest::FakeEngine::s_run_result = 0;
}

// The outputs' batch extent after a pass: on the platforms of the forward-batch list (and 0 and 1
// with an engine other than "zvcnn") the pass's batch, elsewhere the extent the engine gave.
TEST_F(Nn_Inference, theOutputExtentComesFromThePassOrTheEngineByPlatform) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    struct Row {
        uint32_t platform;
        int32_t extent;
    };
    Context* ctx = static_cast<Context*>(m_ctx);
    const uint32_t was = ctx->platform_config.platform_type;
    std::vector<Row> rows = {Row{75, 2}, Row{0, 2}, Row{1, 2}, Row{33, 2}, Row{73, 2}};
    for (uint32_t p : {24u, 32u, 36u, 37u, 38u, 39u, 40u, 47u, 49u, 54u, 61u, 69u, 72u, 80u})
        rows.push_back(Row{p, 1});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.platform);
        nodetest::FakeEngine::s_extent = 2;
        ctx->platform_config.platform_type = r.platform;
        closeEngine();
        ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
        fillFeat();
        zvop_matrix_t in = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &in));
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 1));
        ASSERT_EQ(0, infer()->run()) << m_log.text();
        EXPECT_EQ(nodetest::FakeEngine::s_last->last_batch, 1);
        EXPECT_EQ(nodetest::activeLengthOf(nodetest::FakeEngine::s_last->plain), r.extent);
    }
    ctx->platform_config.platform_type = was;
}

// On platforms 0 and 1 an engine other than "zvcnn" has its outputs cut to the pass's batch;
// elsewhere (75) the extent is the engine's own. The fake engine answers 2; the pass has 1.
TEST_F(Nn_Inference, anEngineNotZvcnnOnTheFirstPlatformsTakesThePassBatch) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    Context* ctx = static_cast<Context*>(m_ctx);
    const uint32_t was = ctx->platform_config.platform_type;
    for (uint32_t platform : {0u, 1u, 75u}) {
        SCOPED_TRACE(platform);
        nodetest::FakeEngine::s_extent = 2;
        ctx->platform_config.platform_type = platform;
        ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
        fillFeat();
        zvop_matrix_t in = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &in));
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 1));
        infer()->m_inferName = "npu";  // the same engine under another engine's name
        ASSERT_EQ(0, infer()->run()) << m_log.text();
        EXPECT_EQ(nodetest::activeLengthOf(nodetest::FakeEngine::s_last->plain),
                  platform == 75 ? 2 : 1);
        closeEngine();
    }
    // An engine's empty extent is an extent, not a failure.
    nodetest::FakeEngine::s_extent = 0;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    fillFeat();
    zvop_matrix_t in = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &in));
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 0));
    EXPECT_EQ(0, infer()->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(nodetest::FakeEngine::s_last->plain), 0);
    ctx->platform_config.platform_type = was;
}

// The batch of a pass: the active length of a bottom's matrix, or the number of its images when it
// holds no matrix. Bottoms marked "1" in the no-check table are not compared; they give the batch
// only when every bottom is marked (the last one then).
TEST_F(Nn_Inference, theBatchOfAPassComesFromItsBottoms) {
    uint8_t desc[kCnnDescSize] = {};
    std::strcpy(reinterpret_cast<char*>(desc) + 12, "net");
    std::vector<CnnSection> cnn(1);
    cnn[0].cnn_data = desc;
    cnn[0].cnn_desc = desc;
    rapidjson::Document doc;
    doc.Parse(R"({"name": "net", "type": "Inference", "bottom": ["pics", "feat", "mask"],
        "top": ["out"], "param": {"cnn_engine": "npu", "batchsize": 4,
        "map_input_name": ["pics", "feat", "mask"], "map_output_name": ["out"]}})");
    CInferenceNodeDef d(&doc, cnn, EngineVersions{});
    ASSERT_EQ(d.m_error_code, 0);
    for (const char* b : {"pics", "feat", "mask"}) ws()->init_buffer(b);
    IGraph graph;
    CInferenceNode n(&d, &graph, nullptr, ws());
    zvop_image_t pics[2] = {picture(16, 8, {}), picture(16, 8, {})};
    ASSERT_EQ(0, ws()->set_buffer_image("pics", "producer", pics, 2));
    zvop_matrix_t feat = matrix({4, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "feat");
    zvop_matrix_t mask = matrix({4, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "mask");
    using NoCheck = std::unordered_map<std::string, std::string>;
    struct Case {
        int32_t feat_batch, mask_batch;
        NoCheck no_check;
        int32_t batch;
    } cases[] = {{2, 2, {}, 2},
                 {3, 2, {}, -1},
                 {3, 2, {{"feat", "1"}}, 2},
                 {3, 2, {{"feat", "0"}}, -1},
                 {3, 1, {{"pics", "1"}, {"feat", "1"}, {"mask", "1"}}, 1},
                 {3, 1, {{"pics", "1"}, {"mask", "1"}}, 3}};
    for (const Case& c : cases) {
        m_log.clear();
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(feat, 0, 0, c.feat_batch));
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(mask, 0, 0, c.mask_batch));
        EXPECT_EQ(n.get_bottom_batch(c.no_check), c.batch)
            << c.feat_batch << " " << c.no_check.size();
        if (c.batch < 0) {
            EXPECT_TRUE(m_log.has("verify the ndim failed(preN:2, current bottom(feat):3!!!"))
                << m_log.text();
        }
    }
    // The node's own list comes from "param/bottom_no_check".
    rapidjson::Document marked_doc;
    marked_doc.Parse(R"({"name": "net", "type": "Inference", "bottom": ["pics", "feat", "mask"],
        "top": ["out"], "param": {"cnn_engine": "npu", "batchsize": 4,
        "map_input_name": ["pics", "feat", "mask"], "map_output_name": ["out"],
        "bottom_no_check": ["feat:1"]}})");
    CInferenceNodeDef marked_def(&marked_doc, cnn, EngineVersions{});
    ASSERT_EQ(marked_def.m_error_code, 0);
    CInferenceNode marked(&marked_def, &graph, nullptr, ws());
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(feat, 0, 0, 3));
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(mask, 0, 0, 2));
    EXPECT_EQ(marked.get_bottom_batch(marked.m_bottom_no_check), 2);
    // A bottom with neither matrices nor images.
    rapidjson::Document bare_doc;
    bare_doc.Parse(R"({"name": "net", "type": "Inference", "bottom": ["bare"], "top": ["out"],
        "param": {"cnn_engine": "npu", "batchsize": 4, "map_input_name": ["bare"],
        "map_output_name": ["out"]}})");
    CInferenceNodeDef bare_def(&bare_doc, cnn, EngineVersions{});
    ws()->init_buffer("bare");
    CInferenceNode bare(&bare_def, &graph, nullptr, ws());
    m_log.clear();
    EXPECT_EQ(bare.get_bottom_batch(NoCheck{}), -1);
    EXPECT_TRUE(m_log.has("m_images is empty, please call set_image first")) << m_log.text();
    // A picture that went away after it was published is refused.
    zvop_image_t gone = nullptr;
    ASSERT_EQ(0,
              ZVOP_Image_Create(&gone, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0));
    ASSERT_EQ(0, ws()->set_buffer_image("bare", "producer", &gone, 1));
    ZVOP_Image_Destroy(gone);
    m_log.clear();
    EXPECT_EQ(bare.get_bottom_batch(NoCheck{}), -1);
    EXPECT_TRUE(m_log.has("ZVOP_Image_Is_Valid(syncImages[j])")) << m_log.text();
    // A node without bottoms has no batch.
    bare.m_bottom_name.clear();
    EXPECT_EQ(bare.get_bottom_batch(NoCheck{}), -1);
}

// The input size that the node binds: width and height of the engine's 4-D input (8 rows of 16
// here), a YUV 4:2:0 input, and a luma one on the platforms that store luma so, counting two thirds
// of the rows as the picture; the size per input is kept only for an input whose colour space is
// set.
TEST_F(Nn_Inference, theBoundInputSizeFollowsTheColourSpaceAndThePlatform) {
    ASSERT_TRUE(open("infer_npu1.nnx")) << m_log.text();
    ASSERT_NE(infer(), nullptr);
    EXPECT_EQ(infer()->m_inputWidth, 16);
    EXPECT_EQ(infer()->m_inputHeight, 8);
    EXPECT_EQ(infer()->m_map_input_reso.at("data").width, 0) << "no colour space: not kept";
    EXPECT_EQ(infer()->m_map_input_reso.at("data").height, 0);
    closeEngine();

    struct Row {
        uint32_t platform;
        uint16_t height;
    } rows[] = {{75, 8}, {12, 5}, {24, 5}, {29, 5}, {30, 8}, {36, 5}, {37, 8},
                {38, 5}, {39, 5}, {40, 5}, {57, 5}, {68, 5}, {69, 8}};
    Context* ctx = static_cast<Context*>(m_ctx);
    const uint32_t was = ctx->platform_config.platform_type;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.platform);
        ctx->platform_config.platform_type = r.platform;
        ASSERT_TRUE(open("infer_y_input.nnx")) << m_log.text();
        ASSERT_NE(infer(), nullptr);
        EXPECT_EQ(infer()->m_inputWidth, 16);
        EXPECT_EQ(infer()->m_inputHeight, r.height);
        EXPECT_EQ(infer()->m_map_input_reso.at("data").width, 16);
        EXPECT_EQ(infer()->m_map_input_reso.at("data").height, r.height);
        closeEngine();
    }
    ctx->platform_config.platform_type = was;

    // The YUV 4:2:0 colour spaces count two thirds of the rows on any platform; RGB all of them.
    struct CsRow {
        int32_t cs;  // interface value
        uint16_t height;
    } cs_rows[] = {{0, 5}, {2, 5}, {3, 5}, {4, 8}, {1, 8}};
    ASSERT_TRUE(open("infer_npu1.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);
    for (const CsRow& r : cs_rows) {
        SCOPED_TRACE(r.cs);
        InputCsParam cs{};
        std::snprintf(cs.name, sizeof cs.name, "%s", "data");
        cs.cs = r.cs;
        ASSERT_EQ(0, n->control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs)) << m_log.text();
        ASSERT_EQ(0, n->destroy());
        ASSERT_EQ(0, n->create()) << m_log.text();
        EXPECT_EQ(n->m_inputHeight, r.height);
        EXPECT_EQ(n->m_map_input_reso.at("data").height, r.height);
    }
}

// A caller matrix of another layout than the engine's input (rows not padded) is converted by the
// NPU engine through the node's operator handle, which reached it with the create-info record.
TEST_F(Nn_Inference, aBoundInputOfAnotherLayoutIsConvertedThroughTheNodesHandle) {
    ASSERT_TRUE(open("infer_npu1.nnx")) << m_log.text();
    InputMatrixParam in{};
    std::snprintf(in.blob_name, sizeof in.blob_name, "%s", "data");
    in.matrix = matrix({2, 1, 8, 16}, ZVOP_MATRIX_8U);
    ZVOP_Matrix_Write(in.matrix);
    auto* px = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(in.matrix, nullptr));
    for (int i = 0; i < 2 * 8 * 16; ++i) px[i] = static_cast<uint8_t>(20 + i % 100);
    ASSERT_EQ(0, control(NODE_CMD_INFER_SET_INPUT_MATRIX, &in));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
    int32_t type = -1;
    zvop_matrix_t prob = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "prob", &type, &prob));
    ZVOP_Matrix_Read(prob);
    for (int k = 0; k < 2; ++k) {
        const int32_t at[4] = {k, 0, 5, 3};
        EXPECT_FLOAT_EQ(*static_cast<const float*>(ZVOP_Matrix_Ptr2(prob, at)),
                        static_cast<float>(20 + (k * 128 + 5 * 16 + 3) % 100 - 9))
            << k;
    }
}

TEST_F(Nn_Inference, capabilitiesAndMemoryReportsOnlyWarn) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    nodetest::FakeEngine::s_data_order = 2;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    EXPECT_TRUE(m_log.has("platform don't support this data order:2!"));
    uint32_t mem[4] = {};
    ASSERT_EQ(0, control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 100u);
    EXPECT_EQ(mem[1], 200u);
    closeEngine();
    nodetest::FakeEngine::s_data_order = 0;
    nodetest::FakeEngine::s_meminfo_result = -1;
    m_log.clear();
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    EXPECT_EQ(nodetest::countOf(m_log.text(), "IAT_get_meminfo INFERENCE_MEM failed!!!"), 1);
    ASSERT_EQ(0, control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 0u);
    EXPECT_EQ(mem[1], 0u);
}

// The engine is made with the node's own configuration record, read as its create-info record
// (model descriptor pointer at 0, options from 40 on); the memory report comes from the engine's
// 64-bit record when it has one, and the 32-bit report is then not asked.
TEST_F(Nn_Inference, theEngineReadsTheNodesConfigurationAndItsMemoryRecord) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    nodetest::FakeEngine::s_mem_record_offered = true;
    nodetest::FakeEngine::s_mem_record[0] = 0x123456789ull;
    nodetest::FakeEngine::s_mem_record[1] = 7;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    const nodetest::FakeEngine* e = nodetest::FakeEngine::s_last;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(static_cast<const void*>(e->info), static_cast<const void*>(&n->m_stInferCfg));
    iat::CreateInfo head;
    std::memcpy(&head, static_cast<const void*>(e->info), sizeof head);
    ASSERT_NE(n->m_stInferCfg.platform_cfg, nullptr);
    EXPECT_EQ(static_cast<const void*>(head.model_desc),
              static_cast<const void*>(n->m_stInferCfg.platform_cfg));
    EXPECT_EQ(head.option2, 3) << "the model priority";
    EXPECT_EQ(head.output_dtype, 0);
    EXPECT_EQ(head.algutils_handle, n->m_stInferCfg.algutils_handle);
    EXPECT_EQ(e->dim0_diff, std::vector<std::string>{"plain"});

    EXPECT_EQ(e->meminfo_calls, 0);
    uint32_t mem[4] = {};
    ASSERT_EQ(0, control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 0x23456789u);
    EXPECT_EQ(mem[1], 7u);
    EXPECT_EQ(mem[2], 1u);
    EXPECT_EQ(mem[3], 0u);
}

// The first inference node of the net keeps the batch the net took from it; another one is made
// with its own definition's batch. A two-core node on platform 33 runs on device 2; the fake
// engine's CPU-only inputs are asked of "zvcnn".
TEST_F(Nn_Inference, theEngineIsMadeForTheBatchAndDeviceOfTheNode) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_inputPtrMask, 1) << "zvcnn inputs need a CPU address only";
    EXPECT_EQ(n->m_map_top_mem_type.at("nhwc"), 1u) << "an output given no memory type: CPU";
    Context* ctx = n->m_context;  // the engine's copy of the caller's context
    ASSERT_NE(ctx, nullptr);
    const uint32_t was = ctx->platform_config.platform_type;
    CInferenceNodeDef* d =
        const_cast<CInferenceNodeDef*>(dynamic_cast<const CInferenceNodeDef*>(n->m_node_def));
    ASSERT_NE(d, nullptr);
    const int32_t cores = d->m_core_num;
    struct Row {
        int32_t from_net, net_batch;
        uint32_t platform;
        int32_t core_num;
        uint32_t device;  // the device word of the platform configuration
        int32_t batch, dev_id;
    } rows[] = {{0, 5, 75, 2, 0, 2, 0}, {1, 5, 75, 1, 0, 5, 0}, {1, 3, 33, 2, 0, 3, 2},
                {1, 3, 33, 1, 0, 3, 0}, {1, 3, 75, 1, 4, 3, 4}, {1, 3, 33, 2, 4, 3, 2}};
    const uint32_t device = ctx->platform_config.device[0];
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.from_net) + " " + std::to_string(r.platform));
        ASSERT_EQ(0, n->destroy());
        n->m_batchFromNet = r.from_net;
        n->m_batch_size = r.net_batch;
        ctx->platform_config.platform_type = r.platform;
        d->m_core_num = r.core_num;
        ctx->platform_config.device[0] = r.device;
        ASSERT_EQ(0, n->create()) << m_log.text();
        const nodetest::FakeEngine* e = nodetest::FakeEngine::s_last;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->batch, r.batch);
        EXPECT_EQ(e->dev_id, r.dev_id);
        int32_t batch = 0;
        ASSERT_EQ(0, control(NODE_CMD_INFER_GET_BATCH, &batch));
        EXPECT_EQ(batch, r.batch);
    }
    ctx->platform_config.platform_type = was;
    ctx->platform_config.device[0] = device;
    d->m_core_num = cores;
    // The "zvcnn" engine gives no version: a version the check must compare fails create.
    const std::string version = d->m_infer_version;
    d->m_infer_version = "1.0.0";
    ASSERT_EQ(0, n->destroy());
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_TRUE(m_log.has("Get platform Version fail."));
    EXPECT_EQ(n->m_inferEngine, nullptr) << "no engine without a version";
    d->m_infer_version = version;
    ASSERT_EQ(0, n->create()) << m_log.text();
}

// An upstream matrix is the engine's input only when it agrees in element type too and has the
// CPU memory the engine reads; an attribute
// input is the engine's own matrix, reached through the workspace's attribute table.
TEST_F(Nn_Inference, anUpstreamInputOfAnotherTypeIsNotTheEnginesAndAttributesAreBound) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);
    BufferInfo* buf = workspace()->get_buffer("feat");
    ASSERT_TRUE(buf && !buf->mats.empty());
    const zvop_matrix_t own = buf->mats[0];
    struct Row {
        uint32_t type;
        bool with_memory, reused;
        std::vector<int32_t> steps;  // empty: packed, as the engine's input
        int32_t n;                   // batch extent; the engine's input holds 2
    } rows[] = {{ZVOP_MATRIX_32S, true, false, {}, 2},
                {ZVOP_MATRIX_32F, false, false, {}, 2},
                {ZVOP_MATRIX_32F, true, false, {32, 32, 16, 4}, 2},
                {ZVOP_MATRIX_32F, true, false, {}, 1},
                {ZVOP_MATRIX_32F, true, true, {}, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        SCOPED_TRACE(r.steps.size());
        ASSERT_EQ(0, n->destroy());
        SCOPED_TRACE(r.n);
        zvop_matrix_t u = matrix({r.n, 1, 2, 2}, r.type, r.steps);
        if (r.with_memory) ZVOP_Matrix_Write(u);  // gives it its CPU memory
        buf->mats[0] = u;                         // as if the node before had published it
        n->m_attr = {"extra"};
        n->m_map_input_name["extra"] = {"feat"};
        ASSERT_EQ(0, n->create()) << m_log.text();
        const nodetest::FakeEngine* e = nodetest::FakeEngine::s_last;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bound, r.reused ? u : nullptr);
        EXPECT_EQ(buf->mats[0], r.reused ? u : e->in);
        EXPECT_EQ(n->m_map_input_matrix.at("feat"), e->in) << "the engine's own, also when reused";
        zvop_matrix_t attr = nullptr;
        ASSERT_EQ(0, workspace()->get_attr_matrix("extra", &attr));
        EXPECT_EQ(attr, r.reused ? u : e->in) << "the engine's input matrix of its blob";
    }
    // Leave the buffer as the engine made it: the fixture's own matrices are destroyed apart.
    ASSERT_EQ(0, n->destroy());
    buf->mats[0] = own;
    ASSERT_EQ(0, n->create());
}

// An output whose buffer holds more than its batch extent (size of dimension 0 times its step) is
// refused at create; the top stays published, but the node records no output matrix for it.
TEST_F(Nn_Inference, anOutputLongerThanItsBatchExtentIsRefused) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(1u, n->m_map_output_matrix.count("plain"));
    ASSERT_EQ(0, n->destroy());
    n->m_map_output_matrix.clear();
    nodetest::FakeEngine::s_columns_first = true;
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_TRUE(
        m_log.has("((bufferSize) == (ZVOP_Matrix_Size(syncMatrix, 0) * "
                  "ZVOP_Matrix_Stepi(syncMatrix, 0)))"))
        << m_log.text();
    EXPECT_EQ(0u, n->m_map_output_matrix.count("plain"));
    zvop_matrix_t published = nullptr;
    ASSERT_EQ(0, workspace()->get_buffer_matrix("plain", n->m_name, &published));
    EXPECT_EQ(published, nodetest::FakeEngine::s_last->plain);
    n->destroy();
    nodetest::FakeEngine::s_columns_first = false;
    ASSERT_EQ(0, n->create()) << m_log.text();
}

// The input size the node keeps is the first bottom's; an output or a pass that finds no engine
// blob for a top fails, it is no success with the top left unbound.
TEST_F(Nn_Inference, theFirstBottomGivesTheSizeAndAnUnmappedTopFails) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);

    ASSERT_EQ(0, n->destroy());
    n->m_bottom_name.push_back("side");
    n->m_map_input_name["side"] = {"side"};
    n->m_map_input_cs["side"] = n->m_map_input_cs.at("feat");
    workspace()->init_buffer("side");
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(n->m_inputWidth, 2) << "feat is 2 x 2, side 3 wide and 4 high";
    EXPECT_EQ(n->m_inputHeight, 2);
    EXPECT_EQ(n->m_map_input_matrix.at("side"), nodetest::FakeEngine::s_last->side);
    ASSERT_EQ(0, n->destroy());
    n->m_bottom_name.pop_back();
    n->m_map_input_name.erase("side");
    n->m_map_input_cs.erase("side");

    // A three-dimensional input has no picture size, also when its colour space is set.
    n->m_bottom_name.push_back("flat");
    n->m_map_input_name["flat"] = {"flat"};
    n->m_map_input_cs["flat"] = 8;  // rgb
    workspace()->init_buffer("flat");
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(n->m_map_input_reso.at("flat").width, 0);
    EXPECT_EQ(n->m_map_input_reso.at("flat").height, 0);
    ASSERT_EQ(0, n->destroy());
    n->m_bottom_name.pop_back();
    n->m_map_input_name.erase("flat");
    n->m_map_input_cs.erase("flat");
    n->m_map_input_reso.erase("flat");

    // An attribute input the engine has no blob for.
    n->m_attr = {"nowhere"};
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_TRUE(m_log.has("Can't found blob name:nowhere! Please check config!")) << m_log.text();
    n->destroy();
    n->m_attr.clear();

    const auto outputs = n->m_map_output_name;
    n->m_map_output_name.erase("plain");
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_TRUE(m_log.has("Can't found blob name! Please check config!")) << m_log.text();
    EXPECT_TRUE(m_log.has("ret == ZVOP_NNX_SOK"));
    n->destroy();
    n->m_map_output_name = outputs;
    ASSERT_EQ(0, n->create()) << m_log.text();
    fillFeat();
    ASSERT_EQ(0, n->run()) << m_log.text();
    n->m_map_output_name.erase("plain");
    m_log.clear();
    EXPECT_EQ(-1, n->run()) << "the pass cannot set the extent of an unmapped top";
    EXPECT_TRUE(m_log.has("Can't found blob name! Please check config!")) << m_log.text();
    n->m_map_output_name = outputs;
    EXPECT_EQ(0, n->run()) << m_log.text();
}

TEST_F(Nn_Inference, controlCommands) {
    nodetest::ScopedMissingBodies bodies;
    nodetest::ScopedFakeZvcnn fake;
    ASSERT_TRUE(open("zvcnn.nnx")) << m_log.text();
    CInferenceNode* n = infer();

    int32_t depth = 0;
    ASSERT_EQ(0, control(NNX_NODE_INFER_GET_5D_INPUT_DIM2, &depth));
    EXPECT_EQ(depth, 1) << "four-dimensional inputs";
    int32_t batch = 0;
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_BATCH, &batch));
    EXPECT_EQ(batch, 2);
    uint64_t size = 0;
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_MODEL_SIZE, &size));
    EXPECT_EQ(size, 16u);
    char version[128] = {};
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_MODEL_VERSION, version));
    EXPECT_STREQ(version, "0.0.0");
    // The version text is answered up to 127 characters.
    const std::string kept = n->m_infer_version;
    n->m_infer_version = "0.0.0-" + std::string(150, 'v');
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_MODEL_VERSION, version));
    EXPECT_EQ(std::string(version), n->m_infer_version.substr(0, 127));
    n->m_infer_version = kept;
    char engine[32] = {};
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_ENGINE_NAME, engine));
    EXPECT_STREQ(engine, "zvcnn");
    int32_t any = 0;
    EXPECT_EQ(-1, control(NNX_NODE_INFER_GET_CUDA_STREAM, &any));
    EXPECT_TRUE(
        nodetest::lineHas(m_log.text(), "Warning", "unsupport get cuda stream, cmd : 0x203"));
    EXPECT_EQ(-1, control(0x204, &any));
    EXPECT_TRUE(m_log.has("unsupport cmd : 0x204"));
    EXPECT_EQ(-1, control(NODE_CMD_INFER_GET_ENGINE_NAME, nullptr));

    // Colour spaces of the inputs.
    NameValueItem items[4] = {};
    NameValueList list{items, 4};
    ASSERT_EQ(0, control(NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO, &list));
    EXPECT_EQ(list.num, 0u) << "no input had a colour space";
    list.num = 1;
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_INPUT_CS_BY_NAME, &list));
    EXPECT_EQ(items[0].value, 1) << "not set";
    InputCsParam cs{};
    std::snprintf(cs.name, sizeof cs.name, "%s", "feat");
    struct CsCase {
        int32_t code;
        int32_t ret;
        int32_t stored;
    } csCases[] = {{9, 0, 188},   {10, -1, 188}, {126, -1, 188}, {100, 0, 188},
                   {125, 0, 188}, {99, -1, 188}, {104, 0, 23},   {2, 0, 12}};
    for (const CsCase& c : csCases) {
        cs.cs = c.code;
        EXPECT_EQ(control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs), c.ret) << c.code;
        EXPECT_EQ(n->m_map_input_cs.at("feat"), c.stored) << c.code;
    }
    EXPECT_TRUE(m_log.has("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :10 >= 9"));
    std::snprintf(cs.name, sizeof cs.name, "%s", "other");
    EXPECT_EQ(-1, control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs));
    EXPECT_TRUE(m_log.has("[net] NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match other in"));
    int32_t code = 3;
    ASSERT_EQ(0, control(NNX_NODE_INFER_SET_INPUT_CS, &code));
    EXPECT_EQ(n->m_map_input_cs.at("feat"), 15);
    int32_t back = -1;
    ASSERT_EQ(0, control(NNX_NODE_INFER_GET_INPUT_CS, &back));
    EXPECT_EQ(back, 3);
    code = 50;
    EXPECT_EQ(-1, control(NNX_NODE_INFER_SET_INPUT_CS, &code));
    EXPECT_TRUE(m_log.has("zvivs_cs != ZVIVS_COLORSPACE_NR"));

    // Shapes and caller matrices.
    InputShapeList shapes{nullptr, 0};
    EXPECT_EQ(-1, control(ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE, &shapes));
    EXPECT_TRUE(m_log.has("ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE failed, pParam->num == 0"));
    InputShapeItem item{};
    item.name = "nope";
    shapes = {&item, 1};
    EXPECT_EQ(-1, control(ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE, &shapes));
    EXPECT_TRUE(m_log.has("pParam->shape[0].name:nope is not in the map"));
    item.name = "feat";
    EXPECT_EQ(-1, control(ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE, &shapes));
    EXPECT_TRUE(m_log.has("IAT_SetInputShape failed, ret:0xffffffff"));
    // An engine that takes shapes gets each element's values under the engine blob name.
    nodetest::FakeEngine::s_input_shape_result = 0;
    InputShapeItem two[2] = {};
    two[0].name = two[1].name = "feat";
    two[0].shape = 0x100000002ll, two[0].value = 3;
    two[1].shape = 5, two[1].value = -1;
    shapes = {two, 2};
    nodetest::FakeEngine::s_last->shapes.clear();
    ASSERT_EQ(0, control(ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE, &shapes));
    const auto& given = nodetest::FakeEngine::s_last->shapes;
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].name, "feat");
    EXPECT_EQ(given[0].shape, 0x100000002ll);
    EXPECT_EQ(given[0].value, 3);
    EXPECT_EQ(given[1].shape, 5);
    EXPECT_EQ(given[1].value, -1);
    nodetest::FakeEngine::s_input_shape_result = -1;
    InputMatrixParam in{};
    std::snprintf(in.blob_name, sizeof in.blob_name, "%s", "feat");
    in.matrix = matrix({2, 1, 2, 2}, ZVOP_MATRIX_32F);
    ASSERT_EQ(0, control(NODE_CMD_INFER_SET_INPUT_MATRIX, &in));
    EXPECT_EQ(nodetest::FakeEngine::s_last->bound, in.matrix);
    // A five-dimensional input answers the size of its dimension 2.
    InputMatrixParam five = in;
    five.matrix = matrix({1, 2, 7, 2, 2}, ZVOP_MATRIX_32F);
    ASSERT_EQ(0, control(NODE_CMD_INFER_SET_INPUT_MATRIX, &five));
    ASSERT_EQ(0, control(NNX_NODE_INFER_GET_5D_INPUT_DIM2, &depth));
    EXPECT_EQ(depth, 7);
    ASSERT_EQ(0, control(NODE_CMD_INFER_SET_INPUT_MATRIX, &in));
    // An input whose engine matrix is gone is a failure, not an answer.
    const auto names = n->m_map_input_name;
    n->m_map_input_name["feat"] = {"gone"};
    depth = 0;
    EXPECT_EQ(-1, control(NNX_NODE_INFER_GET_5D_INPUT_DIM2, &depth));
    EXPECT_TRUE(m_log.has("(NULL != (syncMatrix))"));
    n->m_map_input_name = names;
    std::snprintf(in.blob_name, sizeof in.blob_name, "%s", "nhwc");
    EXPECT_EQ(-1, control(NODE_CMD_INFER_SET_INPUT_MATRIX, &in));
    EXPECT_TRUE(m_log.has("pParam->blob_name:nhwc is not in the map"));

    // Lists of the engine's matrices and types.
    // One item short of the two outputs: refused, nothing written, the count left as given.
    std::memset(items, 0, sizeof items);
    list = {items, 1};
    EXPECT_EQ(-1, control(NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX, &list));
    EXPECT_EQ(list.num, 1u);
    EXPECT_STREQ(items[0].name, "");
    EXPECT_TRUE(
        m_log.has("NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX failed pParam->num:1 "
                  "should more than  netinput_num:2"));
    list = {items, 2};
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX, &list));
    EXPECT_EQ(list.num, 2u);
    list = {items, 1};
    ASSERT_EQ(0, control(NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE, &list));
    EXPECT_STREQ(items[0].name, "feat");
    EXPECT_EQ(items[0].value, ZVOP_MATRIX_32F);
    list = {items, 0};
    EXPECT_EQ(-1, control(NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX, &list));
}

// Before create there is no engine: the commands that need one are refused.
TEST_F(Nn_Inference, commandsThatNeedTheEngineAreRefusedBeforeCreate) {
    ASSERT_TRUE(open("infer_npu1.nnx", false)) << m_log.text();
    INodeDef* d = static_cast<IGraph*>(m_graph)->nodeDef("net");
    ASSERT_NE(d, nullptr);
    std::unique_ptr<INode> n(ConstructNode(d, static_cast<IGraph*>(m_graph), nullptr, ws()));
    char name[32] = {};
    ASSERT_EQ(0, n->control(NODE_CMD_INFER_GET_ENGINE_NAME, name));
    EXPECT_STREQ(name, "npu1") << "renamed only by create";
    int32_t depth = 0;
    EXPECT_EQ(-1, n->control(NNX_NODE_INFER_GET_5D_INPUT_DIM2, &depth));
    InputMatrixParam in{};
    std::snprintf(in.blob_name, sizeof in.blob_name, "%s", "data");
    EXPECT_EQ(-1, n->control(NODE_CMD_INFER_SET_INPUT_MATRIX, &in));
    uint16_t reso[2] = {7, 7};
    ASSERT_EQ(0, n->control(NNX_NODE_INFER_GET_INPUT_RESO, reso));
    EXPECT_EQ(reso[0], 0);
    EXPECT_EQ(0, n->destroy());
    EXPECT_EQ(0, n->destroy()) << "a second destroy frees nothing";

    // The engine's configuration record starts as zeros whatever the memory held before: its
    // private pointer is freed at destroy and its reserved bytes go to the engine.
    alignas(CInferenceNode) unsigned char storage[sizeof(CInferenceNode)];
    std::memset(storage, 0xA5, sizeof storage);
    CInferenceNode* placed =
        new (storage) CInferenceNode(d, static_cast<IGraph*>(m_graph), nullptr, ws());
    const unsigned char* cfg = reinterpret_cast<const unsigned char*>(&placed->m_stInferCfg);
    size_t dirty = 0;
    for (size_t i = 0; i < sizeof(InferCfg); ++i) dirty += cfg[i] != 0;
    EXPECT_EQ(dirty, 0u);
    placed->m_stInferCfg.plat_priv = nullptr;
    placed->~CInferenceNode();
}

}  // namespace

namespace {

// The memory word of "param/top_mem_type" says which addresses an output must carry: a word the
// node does not know, like no word, leaves the choice open until create asks for a CPU address.
// The engine-private memory is freed once: after destroy the pointer is gone.
TEST_F(Nn_Inference, outputMemoryWordsAndTheEnginesPrivateMemory) {
    ASSERT_TRUE(open("infer_npu1.nnx", false)) << m_log.text();
    CInferenceNodeDef* d =
        dynamic_cast<CInferenceNodeDef*>(static_cast<IGraph*>(m_graph)->nodeDef("net"));
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->m_top.empty());
    const std::string top = d->m_top[0];
    const auto kept = d->m_top_mem_type;
    struct Row {
        const char* word;
        uint32_t mask;
    } rows[] = {{"host", 1u},   {"HOST", 1u}, {"device", 2u},
                {"DEVICE", 2u}, {"ddr", 4u},  {nullptr, 4u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word ? r.word : "(none)");
        d->m_top_mem_type = kept;
        if (r.word) {
            d->m_top_mem_type[top] = r.word;
        } else {
            d->m_top_mem_type.erase(top);
        }
        std::unique_ptr<INode> made(ConstructNode(d, static_cast<IGraph*>(m_graph), nullptr, ws()));
        CInferenceNode* n = dynamic_cast<CInferenceNode*>(made.get());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_map_top_mem_type.at(top), r.mask);
    }
    d->m_top_mem_type = kept;

    std::unique_ptr<INode> made(ConstructNode(d, static_cast<IGraph*>(m_graph), nullptr, ws()));
    CInferenceNode* n = dynamic_cast<CInferenceNode*>(made.get());
    ASSERT_NE(n, nullptr);
    void* priv = ZVIVS_SDK_Utils_Mem_AllocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(n->m_hMem), 64);
    ASSERT_NE(priv, nullptr);
    n->m_stInferCfg.plat_priv = priv;
    EXPECT_EQ(0, n->destroy());
    EXPECT_EQ(n->m_stInferCfg.plat_priv, nullptr) << "freed memory is not kept for a second free";
    EXPECT_EQ(0, n->destroy());
}

// The model's version text against the engine's 1.0: three pieces at least (an empty one counts,
// except after a final dot), compared by the leading digits of the first two.
TEST_F(Nn_Inference, theModelsVersionTextIsReadPieceByPiece) {
    ASSERT_TRUE(open("infer_npu1.nnx")) << m_log.text();
    CInferenceNode* n = infer();
    ASSERT_NE(n, nullptr);
    CInferenceNodeDef* d =
        const_cast<CInferenceNodeDef*>(dynamic_cast<const CInferenceNodeDef*>(n->m_node_def));
    ASSERT_NE(d, nullptr);
    const std::string kept = d->m_infer_version;
    struct Row {
        const char* version;
        bool built;
    } rows[] = {{"1.0.", false},   {"1.0", false},    {"1..0", true},   {"1.0a.0", true},
                {"1.a.0", true},   {"01.00.7", true}, {"1.1.0", false}, {"0.0.0-rc", true},
                {"latest9", true}, {"x.0.0", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        d->m_infer_version = r.version;
        ASSERT_EQ(0, n->destroy());
        EXPECT_EQ(n->create() == 0, r.built) << m_log.text();
    }
    d->m_infer_version = kept;
    ASSERT_EQ(0, n->destroy());
    ASSERT_EQ(0, n->create()) << m_log.text();
}

// The net type decides what the engine is told: a language model through its configuration
// record, a recurrent or region net with its bound, where 1 is the smallest bound kept.
TEST_F(Nn_Inference, theNetTypeIsAnnouncedToTheEngine) {
    ASSERT_TRUE(open("infer_npu1.nnx", false)) << m_log.text();
    CInferenceNodeDef* d =
        dynamic_cast<CInferenceNodeDef*>(static_cast<IGraph*>(m_graph)->nodeDef("net"));
    ASSERT_NE(d, nullptr);
    const std::string kept = d->m_net_type;
    const int32_t tmax = d->m_recurrent_tmax, rois = d->m_max_roi_frame_cnt;
    struct Row {
        const char* type;
        int32_t bound;  // given as "param/recurrent_tmax" and "param/max_roi_frame_cnt"
        const char* name;
        int32_t is_llm, time_step, roi_frames;
    } rows[] = {{"llm", 1, "llm", 1, 0, 0},   {"other", 1, nullptr, 0, 0, 0},
                {"lstm", 1, "lstm", 0, 1, 0}, {"lstm", 0, "lstm", 0, kDefaultTimeStep, 0},
                {"roi", 1, "frcnn", 0, 0, 1}, {"roi", -2, "frcnn", 0, 0, kDefaultMaxRoiFrames}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " " + std::to_string(r.bound));
        d->m_net_type = r.type;
        d->m_recurrent_tmax = r.bound;
        d->m_max_roi_frame_cnt = r.bound;
        std::unique_ptr<INode> made(ConstructNode(d, static_cast<IGraph*>(m_graph), nullptr, ws()));
        CInferenceNode* n = dynamic_cast<CInferenceNode*>(made.get());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_stInferCfg.is_llm, r.is_llm);
        EXPECT_EQ(n->m_stInferCfg.time_step, r.time_step);
        EXPECT_EQ(n->m_stInferCfg.max_roi_frame_cnt, r.roi_frames);
        if (r.name) {
            EXPECT_STREQ(n->m_netTypeName, r.name);
        } else {
            EXPECT_EQ(n->m_netTypeName, nullptr);
        }
    }
    d->m_net_type = kept;
    d->m_recurrent_tmax = tmax;
    d->m_max_roi_frame_cnt = rois;
}

// A node without outputs is refused by its own create, before any engine is made.
TEST_F(Nn_Inference, aNodeWithoutOutputsIsRefusedAtCreate) {
    ASSERT_TRUE(open("infer_no_top.nnx", false)) << m_log.text();
    INodeDef* d = static_cast<IGraph*>(m_graph)->nodeDef("net");
    ASSERT_NE(d, nullptr);
    std::unique_ptr<INode> made(ConstructNode(d, static_cast<IGraph*>(m_graph), nullptr, ws()));
    CInferenceNode* n = dynamic_cast<CInferenceNode*>(made.get());
    ASSERT_NE(n, nullptr);
    m_log.clear();
    EXPECT_EQ(-1, n->create());
    EXPECT_TRUE(m_log.has("m_top_name.size() > 0")) << m_log.text();
    EXPECT_EQ(n->m_inferEngine, nullptr);
}

}  // namespace
