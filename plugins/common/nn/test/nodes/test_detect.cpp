// The detection road on the NPU stand-in: pre-processing of NV12 camera frames, the bright-square
// network, YOLO decoding, and the commands of its nodes, through the flat interface.
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/InferenceNode.h"
#include "plugins/common/nn/src/node/PreprocNode.h"
#include "plugins/common/nn/src/node/YoloPostprocNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;
using nodetest::Box;
using nodetest::Detection;

namespace {

constexpr int kW = 1920, kH = 1080;

class Nn_Detect : public nodetest::NodeTest {
protected:
    // The record nearest to the box's centre, checked against it within 2 % of the image.
    void expectFound(const std::vector<Detection>& found, const Box& b, int image, int width,
                     int height) {
        const float cx = (b.x + b.w / 2.0f) / width, cy = (b.y + b.h / 2.0f) / height;
        const Detection* best = nullptr;
        for (const Detection& d : found)
            if (d.image == image &&
                (!best || std::hypot(d.x - cx, d.y - cy) < std::hypot(best->x - cx, best->y - cy)))
                best = &d;
        ASSERT_NE(best, nullptr) << "no record of image " << image;
        EXPECT_NEAR(best->x, cx, 0.02f);
        EXPECT_NEAR(best->y, cy, 0.02f);
        EXPECT_NEAR(best->w, static_cast<float>(b.w) / width, 0.02f);
        EXPECT_NEAR(best->h, static_cast<float>(b.h) / height, 0.02f);
        EXPECT_EQ(best->cls, 0);
        EXPECT_GT(best->score, 0.5f);
    }
    int32_t control(const char* node, uint32_t cmd, void* param) {
        return ZVOP_NNX_Node_Control(m_engine, node, cmd, param);
    }
};

TEST_F(Nn_Detect, brightSquaresOnGreyGiveOneRecordEach) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    const std::vector<std::vector<Box>> frames = {
        {{300, 200, 48, 48}},
        {{1200, 700, 160, 160}},
        {{100, 100, 64, 64}, {1500, 800, 120, 120}},
        {{900, 400, 60, 130}},                  // a walker-like upright box
        {{0, 0, 96, 96}, {1824, 984, 96, 96}},  // at the picture's corners
    };
    for (const std::vector<Box>& boxes : frames) {
        SCOPED_TRACE(testing::Message() << boxes.size() << " box(es), first at " << boxes[0].x);
        ASSERT_EQ(0, run({picture(kW, kH, boxes)})) << m_log.text();
        const std::vector<Detection> found = dets();
        EXPECT_EQ(found.size(), boxes.size());
        for (const Box& b : boxes) expectFound(found, b, 0, kW, kH);
    }
    ASSERT_EQ(0, run({picture(kW, kH, {})}));
    EXPECT_TRUE(dets().empty()) << "a grey frame has nothing";
}

TEST_F(Nn_Detect, aBatchOfRegionsMapsEachBoxIntoItsImage) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    struct Case {
        Box roi;
        Box square;
    };
    // Equal regions are decoded in one call, different ones image by image.
    for (bool equal : {true, false}) {
        SCOPED_TRACE(equal ? "equal regions" : "different regions");
        std::vector<Case> cases;
        for (int i = 0; i < 4; ++i) {
            const Box roi = equal ? Box{200 * i, 100 * i, 960, 540}
                                  : Box{150 * i, 80 * i, 800 + 160 * i, 500 + 100 * i};
            cases.push_back({roi, {roi.x + 200 + 40 * i, roi.y + 150 + 20 * i, 80, 80}});
        }
        std::vector<zvop_image_t> images;
        for (const Case& c : cases) {
            zvop_image_t im = picture(kW, kH, {c.square});
            const int32_t rect[4] = {c.roi.x, c.roi.y, c.roi.x + c.roi.w - 1,
                                     c.roi.y + c.roi.h - 1};
            ASSERT_EQ(0, ZVOP_Image_SetROI(im, rect));
            images.push_back(im);
        }
        ASSERT_EQ(0, run(images)) << m_log.text();
        const std::vector<Detection> found = dets();
        EXPECT_EQ(found.size(), 4u);
        for (int i = 0; i < 4; ++i)
            expectFound(found, cases[static_cast<size_t>(i)].square, i, kW, kH);
    }
}

TEST_F(Nn_Detect, paddedLayersGiveTheSameRecords) {
    ASSERT_TRUE(open("bright_square_padded.nnx")) << m_log.text();
    CInferenceNode* infer = node<CInferenceNode>("net");
    ASSERT_NE(infer, nullptr);
    zvop_matrix_t layer = infer->m_map_output_matrix.at("out8");
    EXPECT_EQ(ZVOP_Matrix_Stepi(layer, 2), 4 * 96) << "rows padded past the 80 cells";
    const Box b{700, 300, 100, 100};
    ASSERT_EQ(0, run({picture(kW, kH, {b})})) << m_log.text();
    const std::vector<Detection> found = dets();
    EXPECT_EQ(found.size(), 1u);
    expectFound(found, b, 0, kW, kH);
}

TEST_F(Nn_Detect, theEmptyDetectorRunsAndFindsNothing) {
    ASSERT_TRUE(open("empty_detector.nnx")) << m_log.text();
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(0, run({picture(kW, kH, {{300, 300, 100, 100}}), picture(640, 360, {})}))
            << m_log.text();
        int32_t type = -1;
        zvop_matrix_t m = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "dets", &type, &m));
        EXPECT_EQ(type, ZVOP_NNX_RESULT_YOLO);
        EXPECT_EQ(nodetest::activeLengthOf(m), 0);
    }
}

TEST_F(Nn_Detect, thresholdsAndTheObjectLimitSteerTheRecords) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    zvop_image_t frame = picture(kW, kH, {{200, 200, 100, 100}, {1400, 600, 100, 100}});
    ASSERT_EQ(0, run({frame}));
    ASSERT_EQ(dets().size(), 2u);

    yolo_det_params params{};
    ASSERT_EQ(0, control("yolo", ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &params));
    EXPECT_EQ(params.layer_num, 3);
    EXPECT_EQ(params.max_obj_num, 16);
    EXPECT_EQ(params.coords, 4);
    EXPECT_EQ(params.classes, 1);
    EXPECT_FLOAT_EQ(params.thresh[0], 0.5f);
    EXPECT_EQ(params.numboxes[2], 1);
    EXPECT_FLOAT_EQ(params.anchors[5], 32.0f);
    EXPECT_EQ(params.activate_type, 1);

    const float high = 0.99f, low = 0.3f;
    yolo_thresh_param t{1, &high};
    ASSERT_EQ(0, control("yolo", ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &t));
    ASSERT_EQ(0, run({frame}));
    EXPECT_TRUE(dets().empty()) << "no score reaches 0.99";
    t.thresh = &low;
    ASSERT_EQ(0, control("yolo", ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &t));
    ASSERT_EQ(0, run({frame}));
    EXPECT_EQ(dets().size(), 2u);
    const float highs[2] = {high, high};
    yolo_thresh_param wrong{2, highs};
    EXPECT_EQ(-1, control("yolo", ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &wrong));
    ASSERT_EQ(0, run({frame}));
    EXPECT_EQ(dets().size(), 2u) << "a refused update keeps the thresholds";

    uint32_t one = 1;
    ASSERT_EQ(0, control("yolo", ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &one));
    ASSERT_EQ(0, run({frame}));
    EXPECT_EQ(dets().size(), 1u) << "one record per image";
    uint32_t again = 1;
    EXPECT_EQ(0, control("yolo", ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &again));
    EXPECT_TRUE(m_log.has("set the same max_obj_num:1"));

    uint32_t unknown = 0x12345;
    EXPECT_EQ(-1, control("yolo", unknown, &unknown));
    EXPECT_TRUE(m_log.has("unsupport cmd : 74565"));
    EXPECT_EQ(-1, control("pre", 0x7777, &unknown));
    EXPECT_TRUE(m_log.has("unsupport cmd : 0x7777"));
}

TEST_F(Nn_Detect, theNodesAnswerTheModelClassesQueries) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    uint16_t reso[2] = {0, 0};
    ASSERT_EQ(0, control("net", 512, reso));  // NNX_NODE_INFER_GET_INPUT_RESO
    EXPECT_EQ(reso[0], 640);
    EXPECT_EQ(reso[1], 640) << "the NV12 input holds 960 rows of 640";
    // The inputs whose colour space the net set, as width | height << 16.
    NameValueItem items[2] = {};
    NameValueList inputs{items, 1};
    ASSERT_EQ(0, control("net", NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO, &inputs));
    ASSERT_EQ(inputs.num, 1u);
    EXPECT_EQ(static_cast<uint32_t>(items[0].value), 640u | (640u << 16));
    inputs.num = 0;
    EXPECT_EQ(-1, control("net", NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO, &inputs));
    EXPECT_TRUE(
        m_log.has("NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO failed pParam->num:0 should "
                  "more than  netinput_num:1"));
    EXPECT_EQ(inputs.num, 0u);
    // Room for the items claimed but no array to write them to: refused, not written through.
    NameValueList noItems{nullptr, 2};
    EXPECT_EQ(-1, control("net", NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO, &noItems));
    EXPECT_EQ(-1, control("net", NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE, &noItems));
    int16_t size[2] = {0, 0};
    ASSERT_EQ(0, control("pre", ZVOP_NNX_NODE_PREPROC_GET_RESO, size));
    EXPECT_EQ(size[0], 640);
    uint32_t mode = 9;
    ASSERT_EQ(0, control("pre", ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &mode));
    EXPECT_EQ(mode, 1u);
    uint32_t cs = 0;
    ASSERT_EQ(0, control("pre", ZVOP_NNX_NODE_PREPROC_GET_CS, &cs));
    EXPECT_EQ(cs, static_cast<uint32_t>(ZVOP_IVS_COLORSPACE_YUV420SP));

    zvop_image_t im = picture(102, 62, {});
    zvop_image_t images[2] = {im, im};
    const ZVOP_Rect_t in[2] = {{{3, 3}, {98, 58}}, {{1, 2}, {50, 40}}};
    ZVOP_Rect_t out[2] = {};
    zvop_nnx_align_rect_t align{2, 2, images, in, out};
    ASSERT_EQ(0, control("pre", 259, &align));  // align rectangles, shrinking
    EXPECT_EQ(out[0].ul.x, 4);
    EXPECT_EQ(out[0].ul.y, 4);
    EXPECT_EQ(out[0].lr.x, 97);
    EXPECT_EQ(out[0].lr.y, 57);
    // Shrinking takes the next even corner, an even one stays: (1, 2, 50, 40) -> (2, 2, 49, 39).
    EXPECT_EQ(out[1].ul.x, 2);
    EXPECT_EQ(out[1].ul.y, 2);
    EXPECT_EQ(out[1].lr.x, 49);
    EXPECT_EQ(out[1].lr.y, 39);
    const ZVOP_Rect_t outside[1] = {{{3, 3}, {102, 58}}};
    zvop_nnx_align_rect_t bad{1, 0, images, outside, out};
    EXPECT_EQ(-1, control("pre", 259, &bad));
    EXPECT_TRUE(m_log.has("Invalid rect[ul(3,3), lr(102,58)] with image wxh(102_62)"));
}

TEST_F(Nn_Detect, theEngineReadsThePreprocessingOutputWithoutACopy) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    CInferenceNode* infer = node<CInferenceNode>("net");
    ASSERT_NE(infer, nullptr);
    BufferInfo info;
    ASSERT_EQ(0, workspace()->get_buffer_info("images", &info));
    ASSERT_EQ(info.mats.size(), 1u) << "one matrix: the engine's own input";
    EXPECT_EQ(info.mats[0], infer->m_map_input_matrix.at("images"));
    EXPECT_EQ(info.node_names[0], "net");
    NameValueItem items[2];
    NameValueList list{items, 2};
    ASSERT_EQ(0, control("net", NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX, &list));
    ASSERT_EQ(list.num, 1u);
    EXPECT_EQ(items[0].matrix, info.mats[0]);
    EXPECT_EQ(ZVOP_Matrix_Size(info.mats[0], 2), 960);
    for (const std::string& name : net()->m_node_names)
        EXPECT_EQ(name.find("dataConvert"), std::string::npos) << "nothing to convert";
}

// The pre-processing and YOLO nodes allocate nothing in a run after the first one; the inference
// node's own share of its run neither (the NPU stand-in's executor is not the node's).
TEST_F(Nn_Detect, noAllocationInTheNodesRuns) {
    ASSERT_TRUE(open("bright_square.nnx")) << m_log.text();
    zvop_image_t frames[2] = {picture(kW, kH, {{300, 300, 100, 100}}), picture(kW, kH, {})};
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", frames, 2));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine));
    CPreprocNode* pre = node<CPreprocNode>("pre");
    CYoloPostProcNode* yolo = node<CYoloPostProcNode>("yolo");
    ASSERT_TRUE(pre && yolo);
    nntest::AllocationCount count;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(0, pre->run());
        ASSERT_EQ(0, yolo->run());
    }
    EXPECT_EQ(count.stop(), 0);
    EXPECT_EQ(dets().size(), 1u);
}

}  // namespace
