// The result transform, custom (plate grey edge) and spatial-transformer nodes on matrices of the
// tests, with the portable kernels' plate grey edge and warp (the warp against OpenCV's).
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// Element (row, col) of the first image of an N x 1 x H x W matrix.
uint8_t* at(zvop_matrix_t m, int32_t row, int32_t col) {
    // The pointer addresses bytes, so this helper suits the 8-bit matrices. The float ones go
    // through fat() below.
    const int32_t idx[4] = {0, 0, row, col};
    return static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, idx));
}

class Nn_Heads : public nodetest::NodeTest {
protected:
    // Copies row by row at the address the matrix gives for that row, so a padded row step would
    // be respected. Rows beyond those passed keep their old content: after four rows, a call with
    // one row replaces row 0 alone.
    void setRows(zvop_matrix_t m, const std::vector<std::vector<float>>& rows) {
        ZVOP_Matrix_Write(m);
        for (size_t i = 0; i < rows.size(); ++i) {
            // This local index hides the function at() inside the loop.
            const int32_t at[4] = {0, 0, static_cast<int32_t>(i), 0};
            std::memcpy(ZVOP_Matrix_Ptr2(m, at), rows[i].data(), rows[i].size() * sizeof(float));
        }
    }
    // Sends the colour space through the same command that a caller of the node uses and returns
    // the node's answer: 0 when taken, -1 when refused. The name must be that of an input blob,
    // and snprintf cuts a name that is too long but still ends it with a zero.
    int32_t setCs(INode* n, const char* name, int32_t cs) {
        InputCsParam p{};
        std::snprintf(p.name, sizeof p.name, "%s", name);
        p.cs = cs;
        return n->control(NNX_NODE_SET_INPUT_CS_BY_NAME, &p);
    }
};

const char kSsd[] = R"({"type": "ResultTransform", "name": "rt", "bottom": ["ssd"],
    "top": ["dets"], "param": {"trans_type": "ssd"}})";

// Seven floats per row become one 64-byte record per detection. The test goes on with the same
// node through an empty list, a full list and an input that outgrew the records, so the order of
// its runs matters.
TEST_F(Nn_Heads, ssdRowsBecomeDetectionRecords) {
    CResultTransformNode* bad = make<CResultTransformNode>(
        R"({"type": "ResultTransform", "name": "y", "bottom": ["a"], "top": ["b"],
            "param": {"trans_type": "yolo"}})");
    // The unknown trans_type is refused by create, before a run could look at the blobs.
    EXPECT_EQ(-1, bad->create());
    EXPECT_TRUE(m_log.has("not support m_trans_type:yolo"));

    zvop_matrix_t in = matrix({1, 1, 4, 7}, ZVOP_MATRIX_32F, {}, "ssd");
    CResultTransformNode* rt = make<CResultTransformNode>(kSsd);
    ASSERT_EQ(0, rt->create());
    // A row is image, class, score and the corners x1, y1, x2, y2. The record holds centre and
    // size: x = (0.1 + 0.3) / 2 = 0.2, y = (0.2 + 0.6) / 2 = 0.4, w = 0.3 - 0.1 = 0.2, h = 0.6 -
    // 0.2 = 0.4. The fourth row is well formed but stands behind the -1 marker, so it must not
    // appear.
    setRows(in, {{0, 3, 0.9f, 0.1f, 0.2f, 0.3f, 0.6f},
                 {-0.5f, 1, 0.7f, 0, 0, 1, 1},
                 {-1, 1, 0.7f, 0, 0, 1, 1},
                 {2, 1, 0.7f, 0, 0, 1, 1}});
    ASSERT_EQ(0, rt->run());
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "rt", &out));
    EXPECT_EQ(ZVOP_Matrix_Size(out, 1), 64);
    std::vector<nodetest::Detection> d = nodetest::detections(out);
    ASSERT_EQ(d.size(), 2u) << "-1 ends the list";
    EXPECT_FLOAT_EQ(d[0].x, 0.2f);
    EXPECT_FLOAT_EQ(d[0].y, 0.4f);
    EXPECT_FLOAT_EQ(d[0].w, 0.2f);
    EXPECT_FLOAT_EQ(d[0].h, 0.4f);
    EXPECT_FLOAT_EQ(d[0].score, 0.9f);
    EXPECT_EQ(d[1].image, 0) << "-0.5 truncates to 0";
    // Room is made for the four input rows, not for the two detections found, because a later run
    // may fill all four.
    EXPECT_EQ(rt->m_host_mem_size, 4u * 64);

    // The marker in row 0 is enough: the older rows behind it stay in the matrix and are not read.
    // An empty list is a successful run with an active length of 0.
    setRows(in, {{-1, 0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(0, rt->run());
    EXPECT_EQ(nodetest::activeLengthOf(out), 0);
    setRows(in, {{0, 0, 1, 0, 0, 1, 1},
                 {1, 0, 1, 0, 0, 1, 1},
                 {2, 0, 1, 0, 0, 1, 1},
                 {3, 0, 1, 0, 0, 1, 1}});
    ASSERT_EQ(0, rt->run());
    EXPECT_EQ(nodetest::activeLengthOf(out), 4) << "no marker: every row";

    // One row more than the first run made room for.
    zvop_matrix_t longer = matrix({1, 1, 5, 7}, ZVOP_MATRIX_32F, {}, "ssd");
    // The longer matrix is left unfilled, since the row count alone decides: 5 rows do not fit the
    // 4 records of the first run. The node refuses instead of making larger records.
    ASSERT_EQ(0, ws()->set_buffer_matrix("ssd", "producer", longer));
    EXPECT_EQ(-1, rt->run());
    EXPECT_TRUE(m_log.has("bottom rows 5 > result rows 4 of the first run"));
    EXPECT_EQ(nodetest::activeLengthOf(out), 4) << "kept from the last good run";

    matrix({1, 1, 100, 6}, ZVOP_MATRIX_32F, {}, "six");
    CResultTransformNode* six = make<CResultTransformNode>(
        R"({"type": "ResultTransform", "name": "rt6", "bottom": ["six"], "top": ["d6"],
            "param": {"trans_type": "ssd"}})");
    // The width is a property of the matrix in the blob, so create accepts the definition and the
    // run finds the six columns.
    ASSERT_EQ(0, six->create());
    EXPECT_EQ(-1, six->run());
    EXPECT_TRUE(m_log.has("w == 7"));

    // Each entry breaks one condition of the input shape or type and leaves the others intact, so
    // the logged text shows which check refused it.
    struct Shape {
        std::vector<int32_t> sizes;
        uint32_t type;
        const char* text;
    } shapes[] = {
        {{2, 1, 4, 7}, ZVOP_MATRIX_32F, "ZVOP_Matrix_Size(bottomMat, 0) == 1"},
        {{1, 2, 4, 7}, ZVOP_MATRIX_32F, "ZVOP_Matrix_Size(bottomMat, 1) == 1"},
        {{1, 1, 4, 8}, ZVOP_MATRIX_32F, "w == 7"},
        {{1, 1, 4, 7}, ZVOP_MATRIX_32S, "(ZVOP_MATRIX_32F == ZVOP_Matrix_Type(bottomMat))"}};
    for (const Shape& s : shapes) {
        // Cleared on each pass because the width message also came from the node with six columns,
        // and an old line would satisfy the check.
        m_log.clear();
        matrix(s.sizes, s.type, {}, "odd");
        CResultTransformNode* odd = make<CResultTransformNode>(
            R"({"type": "ResultTransform", "name": "rto", "bottom": ["odd"], "top": ["dodd"],
                "param": {"trans_type": "ssd"}})");
        ASSERT_EQ(0, odd->create());
        EXPECT_EQ(-1, odd->run());
        EXPECT_TRUE(m_log.has(s.text)) << s.text;
    }
}

// Every record takes its row's image index; the bytes the record leaves open keep what was there;
// the node has one bottom and one top.
TEST_F(Nn_Heads, ssdRecordsKeepTheirImageAndLeaveTheOpenBytes) {
    zvop_matrix_t in = matrix({1, 1, 3, 7}, ZVOP_MATRIX_32F, {}, "ssd");
    CResultTransformNode* rt = make<CResultTransformNode>(kSsd);
    ASSERT_EQ(0, rt->create());
    setRows(in, {{0, 0, 1, 0, 0, 1, 1}, {3, 0, 1, 0, 0, 1, 1}, {7.9f, 0, 1, 0, 0, 1, 1}});
    ASSERT_EQ(0, rt->run());
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "rt", &out));
    ZVOP_Matrix_Write(out);
    // Marks bytes 20 to 23 and 28 to 63 of the 64-byte records, then runs again on the same
    // output. If the node cleared or copied whole records, the marks would be gone; the checks
    // sample one byte of the first range and the last byte of the second.
    for (int32_t r = 0; r < 3; ++r) {
        uint8_t* rec = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(out, r, 0));
        std::memset(rec + 20, 0xA5, 4);
        std::memset(rec + 28, 0x5A, 36);
    }
    ASSERT_EQ(0, rt->run());
    std::vector<nodetest::Detection> d = nodetest::detections(out);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].image, 3);
    EXPECT_EQ(d[2].image, 7) << "7.9 truncates to 7";
    // The matrix is announced for reading again, because the node wrote it after the marks were
    // set.
    ZVOP_Matrix_Read(out);
    for (int32_t r = 0; r < 3; ++r) {
        const uint8_t* rec = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(out, r, 0));
        EXPECT_EQ(rec[20], 0xA5) << r;
        EXPECT_EQ(rec[63], 0x5A) << r;
    }
    EXPECT_EQ(0, rt->destroy());
    // A single detection row is a list too.
    zvop_matrix_t single = matrix({1, 1, 1, 7}, ZVOP_MATRIX_32F, {}, "one");
    CResultTransformNode* one = make<CResultTransformNode>(
        R"({"type": "ResultTransform", "name": "r1", "bottom": ["one"], "top": ["d1"],
            "param": {"trans_type": "ssd"}})");
    ASSERT_EQ(0, one->create());
    // The corners 0 and 2 give a width of 2 - 0 = 2, which also shows that coordinates are not
    // limited to 1.
    setRows(single, {{0, 0, 0.5f, 0, 0, 2, 2}});
    ASSERT_EQ(0, one->run()) << m_log.text();
    zvop_matrix_t d1 = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("d1", "r1", &d1));
    ASSERT_EQ(nodetest::detections(d1).size(), 1u);
    EXPECT_FLOAT_EQ(nodetest::detections(d1)[0].w, 2.0f);
    struct Blobs {
        const char* json;
        const char* text;
    } blobs[] = {
        {R"({"type": "ResultTransform", "name": "b2", "bottom": ["ssd", "x"], "top": ["d2"],
             "param": {"trans_type": "ssd"}})",
         "m_bottom_name.size() == 1"},
        {R"({"type": "ResultTransform", "name": "t2", "bottom": ["ssd"], "top": ["d3", "d4"],
             "param": {"trans_type": "ssd"}})",
         "m_top_name.size() == 1"},
    };
    // The blob counts are checked by create, so the names x, d2, d3 and d4 need no matrices behind
    // them.
    for (const Blobs& b : blobs) {
        CResultTransformNode* n = make<CResultTransformNode>(b.json);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(-1, n->create()) << b.text;
        EXPECT_TRUE(m_log.has(b.text)) << m_log.text();
    }
}

// The memory query answers the records the first run made; a node destroyed and created again
// makes and publishes new records at its next run instead of writing into the destroyed ones.
TEST_F(Nn_Heads, ssdNodeAnswersItsMemoryAndStartsAfreshAfterDestroy) {
    zvop_matrix_t in = matrix({1, 1, 3, 7}, ZVOP_MATRIX_32F, {}, "ssd");
    CResultTransformNode* rt = make<CResultTransformNode>(kSsd);
    ASSERT_EQ(0, rt->create());
    setRows(in, {{0, 0, 0.5f, 0, 0, 2, 2}, {-1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(0, rt->run());
    // Filled with 7 so that the zeros expected in the last three words prove they were written.
    // The first word is 3 rows * 64 bytes = 192, although the run found one detection.
    uint32_t words[4] = {7, 7, 7, 7};
    ASSERT_EQ(0, rt->control(ZVOP_NNX_NODE_GET_MEMINFO, words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{192, 0, 0, 0}));
    EXPECT_EQ(-1, rt->control(ZVOP_NNX_NODE_GET_MEMINFO, nullptr));
    EXPECT_TRUE(m_log.has("(NULL != (param))")) << m_log.text();
    // The command is known to the library but not to this node, and the message prints the number
    // as signed.
    EXPECT_EQ(-1, rt->control(ZVOP_NNX_NODE_SET_NET_SIZE, words));
    EXPECT_TRUE(m_log.has("unsupport cmd : -61439")) << m_log.text();

    // destroy gives up the records, so the dets blob must get a new matrix. The checks below
    // compare the blob with the node's own list instead of with the old pointer, since a new
    // matrix may land at the same address.
    ASSERT_EQ(0, rt->destroy());
    EXPECT_TRUE(rt->m_own_matrices.empty());
    ASSERT_EQ(0, rt->create());
    ASSERT_EQ(0, rt->run()) << m_log.text();
    EXPECT_EQ(rt->m_own_matrices.size(), 1u) << "new records for the new life";
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "rt", &out));
    EXPECT_EQ(out, rt->m_own_matrices.front());
    ASSERT_EQ(nodetest::detections(out).size(), 1u);
    // The input kept its rows across destroy: the centre of 0 and 2 is 1.
    EXPECT_FLOAT_EQ(nodetest::detections(out)[0].x, 1.0f);
}

const char kCustom[] = R"({"type": "Custom", "name": "edge", "bottom": ["in"], "top": ["out"],
    "param": {"custom_type": "PlateGrayEdge"}})";

// Element (row, col) of plane c of image n of a float N x C x H x W matrix.
float* fat(zvop_matrix_t m, int32_t n, int32_t c, int32_t row, int32_t col) {
    // Reads the address as float, so m must have 32-bit float elements.
    const int32_t idx[4] = {n, c, row, col};
    return static_cast<float*>(ZVOP_Matrix_Ptr2(m, idx));
}

// Colour planes 0 to 2 of every image: 0 left of column 8, 1 from it on.
void stepEdge(zvop_matrix_t m) {
    // The loops are fixed to 8 rows and 16 columns, so the matrix must have at least that size and
    // three planes. A fourth plane is left untouched.
    ZVOP_Matrix_Write(m);
    for (int32_t n = 0; n < ZVOP_Matrix_Size(m, 0); ++n)
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t x = 0; x < 16; ++x) *fat(m, n, c, r, x) = x < 8 ? 0.0f : 1.0f;
}

// Follows one node from a run without colour space to a good run, then tries a shared input and
// output tensor and a refused output type. The colour space set last is the one that counts, which
// is why the accepted trial values are followed by RGBP before the run.
TEST_F(Nn_Heads, plateGreyEdgeTakesTheColourSpaceItIsTold) {
    CCustomNode* other = make<CCustomNode>(
        R"({"type": "Custom", "name": "pg", "bottom": ["in"], "top": ["out"],
            "param": {"custom_type": "PlateGray"}})");
    // PlateGray is a name the definition parser knows, as type 1, but this node refuses to be
    // created with it.
    EXPECT_EQ(-1, other->create());
    EXPECT_TRUE(m_log.has("Unsupport custom node type:1"));
    // One or two outputs (runs write the first); three are refused.
    for (const char* tops : {R"(["o1", "o2"])", R"(["o1", "o2", "o3"])"}) {
        CCustomNode* c = make<CCustomNode>(
            std::string(R"({"type": "Custom", "name": "pg2", "bottom": ["in"], "top": )") + tops +
            R"(, "param": {"custom_type": "PlateGrayEdge"}})");
        ASSERT_NE(c, nullptr);
        // Compares two booleans: create must succeed exactly when the list has no o3.
        EXPECT_EQ(c->create() == 0, std::string(tops).find("o3") == std::string::npos) << tops;
    }

    zvop_matrix_t in = matrix({2, 3, 8, 16}, ZVOP_MATRIX_32F, {}, "in");
    zvop_matrix_t out = matrix({2, 1, 8, 16}, ZVOP_MATRIX_32F, {}, "out");
    stepEdge(in);
    CCustomNode* c = make<CCustomNode>(kCustom);
    ASSERT_EQ(0, c->create());
    EXPECT_EQ(-1, c->run()) << "no colour space yet";
    EXPECT_TRUE(m_log.has("(((3 == bottomLength) || (4 == bottomLength))"));
    // 9 is taken and 10 is not; 126 is taken and 127 is not. The accepted values thus form
    // separate ranges, and a refused value must not reach the run.
    for (int32_t cs : {10, 127}) EXPECT_EQ(-1, setCs(c, "in", cs)) << cs;
    EXPECT_TRUE(m_log.has("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :127 > 9"));
    for (int32_t cs : {9, 100, 126}) EXPECT_EQ(0, setCs(c, "in", cs)) << cs;
    // out is the node's top. The command looks among the inputs alone, so it finds no entry.
    EXPECT_EQ(-1, setCs(c, "out", 5));
    EXPECT_TRUE(
        m_log.has("NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match out in m_map_input_cs"));
    ASSERT_EQ(0, setCs(c, "in", ZVOP_IVS_COLORSPACE_RGBP));
    // One of the two images is active, so the run must leave an active length of 1 on an output
    // that has room for two.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 1));
    ASSERT_EQ(0, c->run()) << m_log.text();
    ZVOP_Matrix_Read(out);
    // Columns 7 and 8 lie on either side of the step. The strongest edge is scaled to 1, and the
    // flat area at column 3 to -1. Row 0 has no complete neighbourhood and holds 0, which is
    // neither of the two.
    EXPECT_FLOAT_EQ(*fat(out, 0, 0, 4, 7), 1.0f) << "the step, normalised into [-1, 1]";
    EXPECT_FLOAT_EQ(*fat(out, 0, 0, 4, 3), -1.0f);
    EXPECT_FLOAT_EQ(*fat(out, 0, 0, 0, 7), 0.0f) << "the frame";
    EXPECT_EQ(nodetest::activeLengthOf(out), 1);

    // One four-channel float tensor as input and output: the edge plane follows the colours.
    zvop_matrix_t both = matrix({1, 4, 8, 16}, ZVOP_MATRIX_32F, {}, "in4");
    stepEdge(both);
    // This small matrix just brings the blob into being. The next call replaces it with the input
    // tensor, so that both blobs hold the same matrix.
    matrix({1, 1}, ZVOP_MATRIX_8U, {}, "out4");
    ASSERT_EQ(0, ws()->set_buffer_matrix("out4", "producer", both));
    CCustomNode* inPlace = make<CCustomNode>(
        R"({"type": "Custom", "name": "e4", "bottom": ["in4"], "top": ["out4"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_EQ(0, inPlace->create());
    ASSERT_EQ(0, setCs(inPlace, "in4", ZVOP_IVS_COLORSPACE_BGRP));
    ASSERT_EQ(0, inPlace->run()) << m_log.text();
    ZVOP_Matrix_Read(both);
    // Plane 3 is the one behind the three colour planes. It is the only plane the node may write
    // when input and output are one tensor.
    EXPECT_FLOAT_EQ(*fat(both, 0, 3, 4, 8), 1.0f);
    EXPECT_FLOAT_EQ(*fat(both, 0, 2, 4, 8), 1.0f) << "the colour planes stay";

    // Four byte channels are no valid output for this float input: the run checks the output's
    // channel count together with its type.
    matrix({1, 4, 8, 16}, ZVOP_MATRIX_8U, {}, "out8");
    CCustomNode* bytes = make<CCustomNode>(
        R"({"type": "Custom", "name": "e8", "bottom": ["in"], "top": ["out8"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_EQ(0, bytes->create());
    ASSERT_EQ(0, setCs(bytes, "in", ZVOP_IVS_COLORSPACE_RGBP));
    EXPECT_EQ(-1, bytes->run());
    EXPECT_TRUE(m_log.has("(0 == s32Ret) && ((1 == topLength) || ((4 == topLength)"));
}

// The node's own checks: one input, the colour space it must be told before a run (also for a
// luma input), an in-place luma tensor still read as the source, and its commands.
TEST_F(Nn_Heads, plateGreyEdgeChecksItsShapeColourSpaceAndCommands) {
    CCustomNode* two = make<CCustomNode>(
        R"({"type": "Custom", "name": "two", "bottom": ["a", "b"], "top": ["out"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(-1, two->create());
    EXPECT_TRUE(m_log.has("m_bottom_name.size() == 1")) << m_log.text();

    zvop_matrix_t luma = matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "yin");
    ZVOP_Matrix_Write(luma);
    // Clears the picture as one block, which relies on rows of 16 bytes without padding between
    // them.
    std::memset(ZVOP_Matrix_Ptr2(luma, nullptr), 0, 8 * 16);
    matrix({1, 1}, ZVOP_MATRIX_8U, {}, "yout");
    ASSERT_EQ(0, ws()->set_buffer_matrix("yout", "producer", luma));
    CCustomNode* n = make<CCustomNode>(
        R"({"type": "Custom", "name": "y1", "bottom": ["yin"], "top": ["yout"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create());
    m_log.clear();
    // One byte plane looks like luma, but the node does not infer that from the shape: the run
    // fails until the colour space is told, and the same node then succeeds.
    EXPECT_EQ(-1, n->run()) << "no colour space told yet";
    EXPECT_TRUE(m_log.has("(((3 == bottomLength) || (4 == bottomLength))")) << m_log.text();
    ASSERT_EQ(0, setCs(n, "yin", ZVOP_IVS_COLORSPACE_Y));
    EXPECT_EQ(0, n->run()) << "one luma tensor as input and output: " << m_log.text();

    // The channel count is the active length of dimension 1: one active plane of three is luma.
    zvop_matrix_t planes = matrix({1, 3, 8, 16}, ZVOP_MATRIX_8U, {}, "act");
    // Limits dimension 1 to start 0 and length 1. The matrix still has three planes in memory, so
    // a node that used the size instead of the active length would see three channels with the Y
    // colour space and refuse them.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(planes, 1, 0, 1));
    matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "actout");
    CCustomNode* act = make<CCustomNode>(
        R"({"type": "Custom", "name": "act", "bottom": ["act"], "top": ["actout"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_NE(act, nullptr);
    ASSERT_EQ(0, act->create());
    ASSERT_EQ(0, setCs(act, "act", ZVOP_IVS_COLORSPACE_Y));
    m_log.clear();
    // The result is ignored on purpose: the check below is about the input combination alone.
    act->run();
    EXPECT_FALSE(m_log.has("(((3 == bottomLength) || (4 == bottomLength))")) << m_log.text();

    // Of two outputs a run writes the first only.
    zvop_matrix_t first = matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "t1");
    zvop_matrix_t second = matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "t2");
    // Both outputs start with an active length of 0, so the run's mark is visible: the first must
    // go to 1 while the second stays at 0.
    for (zvop_matrix_t m : {first, second}) ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(m, 0, 0, 0));
    zvop_matrix_t source = matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "src2");
    ZVOP_Matrix_Write(source);
    std::memset(ZVOP_Matrix_Ptr2(source, nullptr), 0, 8 * 16);
    CCustomNode* pair = make<CCustomNode>(
        R"({"type": "Custom", "name": "pair", "bottom": ["src2"], "top": ["t1", "t2"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(0, pair->create());
    ASSERT_EQ(0, setCs(pair, "src2", ZVOP_IVS_COLORSPACE_Y));
    ASSERT_EQ(0, pair->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(first), 1);
    EXPECT_EQ(nodetest::activeLengthOf(second), 0) << "the second output is left alone";

    uint32_t words[4] = {7, 7, 7, 7};
    // This node reports no memory of its own. The words start at 7, so the zeros must have been
    // written.
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
    // Both commands log the same text for a null parameter, hence the clear on each pass.
    for (uint32_t cmd : {static_cast<uint32_t>(NNX_NODE_SET_INPUT_CS_BY_NAME),
                         static_cast<uint32_t>(ZVOP_NNX_NODE_GET_MEMINFO)}) {
        m_log.clear();
        EXPECT_EQ(-1, n->control(cmd, nullptr)) << cmd;
        EXPECT_TRUE(m_log.has("(NULL != (param))")) << m_log.text();
    }
    m_log.clear();
    // 0x123 is 291, the number the message must show.
    EXPECT_EQ(-1, n->control(0x123, words));
    EXPECT_TRUE(m_log.has("unsupport cmd : 291")) << m_log.text();
}

// The input combinations that the plate grey edge takes: channels (the active length of
// dimension 1), the colour space the node was told and the element type.
TEST_F(Nn_Heads, plateGreyEdgeTakesOnlyItsInputCombinations) {
    // The opening of the condition that the node logs when it refuses an input. Its presence or
    // absence in the log is what the table below is checked against.
    const char kCombination[] = "(((3 == bottomLength) || (4 == bottomLength))";
    // Layout and element type must agree with the colour space. Interleaved pictures count as one
    // channel: ARGB needs four bytes per element, RGB needs three. RGB is also taken as three
    // separate byte planes. Y needs one plane of bytes, so a float plane or three planes are
    // refused.
    struct Case {
        int32_t channels, cs;
        uint32_t type;
        bool taken;
    } cases[] = {{1, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, true},
                 {1, ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_MATRIX_8U, true},
                 {1, ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_MATRIX_8U, true},
                 {1, ZVOP_IVS_COLORSPACE_ARGB, ZVOP_MATRIX_8UC4, true},
                 {1, ZVOP_IVS_COLORSPACE_RGB, ZVOP_MATRIX_8UC3, true},
                 {3, ZVOP_IVS_COLORSPACE_RGB, ZVOP_MATRIX_8U, true},
                 {4, ZVOP_IVS_COLORSPACE_BGRP, ZVOP_MATRIX_32F, true},
                 {1, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_32F, false},
                 {3, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, false},
                 {1, ZVOP_IVS_COLORSPACE_ARGB, ZVOP_MATRIX_8U, false},
                 {1, ZVOP_IVS_COLORSPACE_RGB, ZVOP_MATRIX_8UC4, false},
                 {1, ZVOP_IVS_COLORSPACE_RGBP, ZVOP_MATRIX_8U, false},
                 {2, ZVOP_IVS_COLORSPACE_RGBP, ZVOP_MATRIX_32F, false},
                 {3, 6, ZVOP_MATRIX_32F, false}};
    int k = 0;
    for (const Case& c : cases) {
        m_log.clear();
        // Fresh blob names for each case keep the matrices of an earlier case out of the next one.
        const std::string in = "in" + std::to_string(k), out = "out" + std::to_string(k);
        ++k;
        matrix({1, c.channels, 8, 16}, c.type, {}, in);
        matrix({1, 1, 8, 16}, ZVOP_MATRIX_32F, {}, out);
        CCustomNode* n = make<CCustomNode>(R"({"type": "Custom", "name": "edge", "bottom": [")" +
                                           in + R"("], "top": [")" + out +
                                           R"("], "param": {"custom_type": "PlateGrayEdge"}})");
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(0, n->create());
        // The command must succeed for the refused cases too, so that the refusal comes from the
        // run and not from the colour space value.
        ASSERT_EQ(0, setCs(n, in.c_str(), c.cs));
        const int32_t ret = n->run();
        // A taken combination is judged by the missing log line, not by ret, so this loop does not
        // claim that such a run succeeds. For a refused one the result must also be -1.
        EXPECT_EQ(m_log.has(kCombination), !c.taken)
            << c.channels << " " << c.cs << " " << c.type << "\n"
            << m_log.text();
        if (!c.taken) {
            EXPECT_EQ(ret, -1);
        }
    }
}

// A run takes the batch of its input: an empty batch is one (the top gets no rows), an input
// without matrix or pictures fails the run before any work.
TEST_F(Nn_Heads, plateGreyEdgeRunsOverTheBatchOfItsInput) {
    zvop_matrix_t in = matrix({2, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "in");
    zvop_matrix_t out = matrix({2, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "out");
    CCustomNode* n = make<CCustomNode>(kCustom);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create());
    ASSERT_EQ(0, setCs(n, "in", ZVOP_IVS_COLORSPACE_Y));
    ZVOP_Matrix_Write(in);
    std::memset(ZVOP_Matrix_Ptr2(in, nullptr), 0, 2 * 8 * 16);
    // The node stays the same while the active length shrinks from 2 to 0. With 2 and 1 the output
    // follows the input. With 0 the check is that the batch query itself does not fail; the result
    // of that run is left open.
    for (int32_t batch : {2, 1, 0}) {
        m_log.clear();
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, batch));
        const int32_t ret = n->run();
        EXPECT_FALSE(m_log.has("get_bottom_ndim Failed.")) << batch;
        if (batch > 0) {
            EXPECT_EQ(ret, 0) << m_log.text();
            EXPECT_EQ(nodetest::activeLengthOf(out), batch);
        }
    }
    m_log.clear();
    CCustomNode* bare = make<CCustomNode>(
        R"({"type": "Custom", "name": "bare", "bottom": ["nothing"], "top": ["out"],
            "param": {"custom_type": "PlateGrayEdge"}})");
    ASSERT_NE(bare, nullptr);
    // create needs just the blob's name. That no matrix stands behind it comes out at the run.
    ASSERT_EQ(0, bare->create());
    EXPECT_EQ(-1, bare->run());
    EXPECT_TRUE(m_log.has("get_bottom_ndim Failed.")) << m_log.text();
}

// Builds the definition shared by several tests. The argument goes between the braces of param, so
// an empty string leaves all six theta entries to the blob.
std::string stn(const std::string& theta) {
    return R"({"type": "STN", "name": "stn", "bottom": ["img", "theta"], "top": ["warped"],
               "param": {)" +
           theta + "}}";
}

// The expected matrices map an output pixel to a source pixel, with theta in coordinates from -1
// to 1. The first row of theta drives the vertical axis and the second the horizontal one, so
// theta 23 ends up in the x translation and theta 13 in the y translation.
TEST_F(Nn_Heads, theSpatialTransformerWarpsByThePredictedTransform) {
    CSTNNode* big = make<CSTNNode>(stn(""), 129);
    EXPECT_EQ(-1, big->create());
    EXPECT_TRUE(m_log.has("m_batch_size:129 > MAX_STN_ALG_BATCH_NUM(128)"));
    CSTNNode* full = make<CSTNNode>(stn(""), 128);
    ASSERT_EQ(0, full->create());
    // Two matrices per image of the batch, 2 * 128 = 256, exist after create, before any image has
    // been seen. The YUV test finds the luma transform of the first image at index 0 and its
    // chroma transform at index 128.
    EXPECT_EQ(full->m_own_matrices.size(), 256u);

    // theta_1_2 and theta_2_1 fixed at 0: the blob gives theta 11, 13, 22 and 23.
    zvop_matrix_t img = matrix({1, 1, 64, 192}, ZVOP_MATRIX_8U, {}, "img");
    ZVOP_Matrix_Write(img);
    // The values differ between neighbours and wrap past 255, so a wrong scale or offset would
    // show in the comparison with OpenCV.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 192; ++c) *at(img, r, c) = static_cast<uint8_t>(r * 3 + c);
    zvop_matrix_t theta = matrix({1, 4}, ZVOP_MATRIX_32F, {}, "theta");
    ZVOP_Matrix_Write(theta);
    // In the order 11, 13, 22, 23 this is scale 1 and shift 0 on both axes. The fixed entries have
    // no place in the blob.
    const float identity[4] = {1, 0, 1, 0};
    std::memcpy(ZVOP_Matrix_Ptr(theta, 0, 0), identity, sizeof identity);
    zvop_matrix_t out = matrix({1, 1, 32, 96}, ZVOP_MATRIX_8U, {}, "warped");
    CSTNNode* s = make<CSTNNode>(stn(R"("theta_1_2": 0, "theta_2_1": 0)"), 1);
    ASSERT_EQ(0, s->create());
    // One flag per entry in the order 11, 12, 13, 21, 22, 23. The two set flags are 12 and 21,
    // which leaves four values to be read.
    EXPECT_EQ(std::vector<int32_t>(s->m_fixed, s->m_fixed + 6),
              (std::vector<int32_t>{0, 1, 0, 1, 0, 0}));
    ASSERT_EQ(0, s->run()) << m_log.text();
    // The source is twice the output on both sides: 192 / 96 = 2 and 64 / 32 = 2. An identity
    // theta therefore gives a scale of 2 and no translation.
    const float* m = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 0, 0));
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{2, 0, 0, 0, 2, 0}));
    cv::Mat src(64, 192, CV_8UC1, at(img, 0, 0));
    cv::Mat expected;
    const cv::Mat affine = (cv::Mat_<float>(2, 3) << 2, 0, 0, 0, 2, 0);
    // WARP_INVERSE_MAP tells OpenCV that the matrix already leads from output to source, as the
    // node's does. Without it OpenCV would invert the matrix first.
    cv::warpAffine(src, expected, affine, cv::Size(96, 32), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    ZVOP_Matrix_Read(out);
    cv::Mat got(32, 96, CV_8UC1, at(out, 0, 0));
    // The largest difference of any pixel must be 0, so the result matches byte for byte.
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(nodetest::activeLengthOf(out), 1);

    // A shifted transform, from fp32 and from int32_q12 values: the horizontal translation
    // scales with the source width, the vertical one with its height.
    const float shifted[4] = {1, 0.5f, 1, 0.25f};
    std::memcpy(ZVOP_Matrix_Ptr(theta, 0, 0), shifted, sizeof shifted);
    ASSERT_EQ(0, s->run()) << m_log.text();
    m = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 0, 0));
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{2, 0, 24, 0, 2, 16}));
    zvop_matrix_t q12 = matrix({1, 4}, ZVOP_MATRIX_32S_Q12, {}, "theta_q");
    ZVOP_Matrix_Write(q12);
    // Q12 keeps 12 fraction bits, so 4096 is 1, 2048 is 0.5 and 1024 is 0.25: the same transform
    // as the float blob above, and the same matrix must come out.
    const int32_t fixed[4] = {4096, 2048, 4096, 1024};
    std::memcpy(ZVOP_Matrix_Ptr(q12, 0, 0), fixed, sizeof fixed);
    CSTNNode* sq = make<CSTNNode>(
        R"({"type": "STN", "name": "sq", "bottom": ["img", "theta_q"], "top": ["warped"],
            "param": {"theta_1_2": 0, "theta_2_1": 0}})");
    ASSERT_EQ(0, sq->create());
    ASSERT_EQ(0, sq->run()) << m_log.text();
    m = static_cast<const float*>(ZVOP_Matrix_Ptr(sq->m_affine[0], 0, 0));
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{2, 0, 24, 0, 2, 16}));
    // Nothing fixed: all six values from the blob, the shear terms scaled by the other side of
    // the output (64 x 192 into 32 x 96).
    zvop_matrix_t theta6 = matrix({1, 6}, ZVOP_MATRIX_32F, {}, "theta6");
    ZVOP_Matrix_Write(theta6);
    const float sheared[6] = {1.0f, 0.5f, 0.0f, 0.25f, 1.0f, 0.0f};
    std::memcpy(ZVOP_Matrix_Ptr(theta6, 0, 0), sheared, sizeof sheared);
    CSTNNode* s6 = make<CSTNNode>(
        R"({"type": "STN", "name": "s6", "bottom": ["img", "theta6"], "top": ["warped"],
            "param": {}})");
    ASSERT_EQ(0, s6->create());
    ASSERT_EQ(0, s6->run()) << m_log.text();
    m = static_cast<const float*>(ZVOP_Matrix_Ptr(s6->m_affine[0], 0, 0));
    // The shear terms are 0.25 * 192 / 32 = 1.5 in the x row and 0.5 * 64 / 96 in the y row. They
    // also move the origin, because theta turns about the centre: x = 96 * (1 - 1 - 0.25) = -24
    // and y = 32 * (1 - 1 - 0.5) = -16.
    const float rows6[6] = {2.0f, 1.5f, -24.0f, 64.0f * 0.5f / 96.0f, 2.0f, -16.0f};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], rows6[k], 1e-5f) << k;

    EXPECT_EQ(-1, setCs(s, "img", 50));
    EXPECT_TRUE(m_log.has("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :50 >= 9"));
    // The image has 8-bit elements, so a 16-bit output does not match. create accepts the
    // definition, and the run refuses it.
    matrix({1, 1, 32, 96}, ZVOP_MATRIX_16S, {}, "warped16");
    CSTNNode* s16 = make<CSTNNode>(
        R"({"type": "STN", "name": "s16", "bottom": ["img", "theta"], "top": ["warped16"],
            "param": {"theta_1_2": 0, "theta_2_1": 0}})");
    ASSERT_EQ(0, s16->create());
    EXPECT_EQ(-1, s16->run());
    EXPECT_TRUE(m_log.has("topMatrixType:3 != MATRIX_8U(0)"));
    // Both inputs are emptied, so that the count of 0 reaches the warp instead of failing earlier
    // on a theta that does not fit the images.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(img, 0, 0, 0));
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(theta, 0, 0, 0));
    EXPECT_EQ(-1, s->run()) << "no image: the warp refuses a count of 0";
    EXPECT_TRUE(m_log.has("ALG_Utils_WarpAffine error !!!!"));
}

TEST_F(Nn_Heads, aYuvImageWarpsItsLumaAndChromaPlanes) {
    // 64 luma rows and 32 rows of interleaved chroma, 64 wide.
    zvop_matrix_t img = matrix({1, 1, 96, 64}, ZVOP_MATRIX_8U, {}, "img");
    ZVOP_Matrix_Write(img);
    for (int r = 0; r < 96; ++r) std::memset(at(img, r, 0), r < 64 ? 200 : 60, 64);
    zvop_matrix_t theta = matrix({1, 6}, ZVOP_MATRIX_32F, {}, "theta");
    ZVOP_Matrix_Write(theta);
    // The first shift is vertical: 64 / 2 * 0.5 = 16 luma rows. The second is horizontal: 64 / 2 *
    // 0.25 = 8 columns.
    const float shifted[6] = {1, 0, 0.5f, 0, 1, 0.25f};  // half the height down, 8 columns right
    std::memcpy(ZVOP_Matrix_Ptr(theta, 0, 0), shifted, sizeof shifted);
    zvop_matrix_t out = matrix({1, 1, 96, 64}, ZVOP_MATRIX_8U, {}, "warped");
    CSTNNode* s = make<CSTNNode>(stn(""), 1);
    ASSERT_EQ(0, s->create());
    ASSERT_EQ(0, setCs(s, "img", ZVOP_IVS_COLORSPACE_YUV420SP));
    // The setting is stored under the name of the input blob, where the run looks for it.
    EXPECT_EQ(s->m_map_input_cs.at("img"), 12);
    ASSERT_EQ(0, s->run()) << m_log.text();
    EXPECT_EQ(ZVOP_Matrix_Rows(s->m_src_view[0]), 64);
    // The chroma view starts behind the 64 luma rows. One of its elements is a U and V pair, so 64
    // bytes make 32 columns.
    EXPECT_EQ(ZVOP_Matrix_Rows(s->m_src_view[128]), 32);
    EXPECT_EQ(ZVOP_Matrix_Cols(s->m_src_view[128]), 32);
    const float* luma = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 1, 0));
    const float* chroma = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[128], 1, 0));
    EXPECT_FLOAT_EQ(luma[2], 16.0f);
    // The plane has half the luma's size on both sides, so the same theta gives 32 / 2 * 0.5 = 8
    // rows.
    EXPECT_FLOAT_EQ(chroma[2], 8.0f) << "half the translation";
    EXPECT_FLOAT_EQ(*static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 0, 2)), 8.0f);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[128], 0, 2)), 4.0f)
        << "half the horizontal translation too";
    ZVOP_Matrix_Read(out);
    // The output takes its source from 16 luma rows further down: row 10 reads row 26, while row
    // 60 would read row 76 of 64. In the chroma plane, row 70 is plane row 6 and reads 14, while
    // row 94 is plane row 30 and would read 38 of 32.
    EXPECT_EQ(*at(out, 10, 10), 200);
    EXPECT_EQ(*at(out, 60, 10), 128) << "luma rows mapped past the picture take the border 128";
    EXPECT_EQ(*at(out, 70, 10), 60);
    EXPECT_EQ(*at(out, 94, 10), 128);
    EXPECT_EQ(*at(out, 94, 11), 128) << "both chroma components take the border 128";
}

// What the spatial transformer accepts beyond the main path: a fixed value just below 0, a
// float output, the last colour-space values, NV21 as YUV, and its refusals of batches, thetas
// and inputs that change.
TEST_F(Nn_Heads, theSpatialTransformerAcceptsAndRefuses) {
    // The two values lie on either side of the limit: -1e-13 is above -1e-12 and counts as fixed,
    // -1e-11 is below it and leaves the entry to the blob.
    CSTNNode* tiny = make<CSTNNode>(stn(R"("theta_1_2": -1e-13, "theta_2_1": -1e-11)"), 1);
    ASSERT_EQ(0, tiny->create());
    EXPECT_EQ(tiny->m_fixed[1], 1) << "at least -1e-12 is a value of the definition";
    EXPECT_EQ(tiny->m_fixed[3], 0);
    // Tests both edges of the upper range and the value 9. The upper range ends at 125 here, one
    // less than in the plate grey edge node, which takes 126.
    EXPECT_EQ(0, setCs(tiny, "img", 125));
    EXPECT_EQ(0, setCs(tiny, "img", 9));
    EXPECT_EQ(0, setCs(tiny, "img", 100));
    EXPECT_EQ(-1, setCs(tiny, "img", 10));
    EXPECT_EQ(-1, setCs(tiny, "img", 126));
    EXPECT_EQ(-1, setCs(tiny, "img", 99));

    // Builds a definition with free blob names and nothing fixed, so these nodes need six theta
    // values per image.
    auto node = [](const char* name, const char* img, const char* theta, const char* top) {
        return std::string(R"({"type": "STN", "name": ")") + name + R"(", "bottom": [")" + img +
               R"(", ")" + theta + R"("], "top": [")" + top + R"("], "param": {}})";
    };
    // The count is fixed to 2 * 96 * 64 floats in one block, so it fits just the matrices of that
    // size used in this test.
    auto fillFloats = [](zvop_matrix_t m, float v) {
        ZVOP_Matrix_Write(m);
        float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        std::fill(p, p + 2 * 96 * 64, v);
    };
    fillFloats(matrix({2, 1, 96, 64}, ZVOP_MATRIX_32F, {}, "imgf"), 90.0f);
    zvop_matrix_t theta = matrix({2, 6}, ZVOP_MATRIX_32F, {}, "theta");
    ZVOP_Matrix_Write(theta);
    // Twelve values, six per image, both the identity.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(ZVOP_Matrix_Ptr(theta, 0, 0), identity, sizeof identity);
    zvop_matrix_t warped = matrix({2, 1, 96, 64}, ZVOP_MATRIX_32F, {}, "warpedf");

    // A batch of one takes one image only; two images need a batch of two.
    CSTNNode* one = make<CSTNNode>(node("one", "imgf", "theta", "warpedf"), 1);
    ASSERT_EQ(0, one->create());
    // Rejecting the count before the warp matters because the node's transforms and views are laid
    // out for its batch size.
    EXPECT_EQ(-1, one->run()) << "two images for a batch of one";
    EXPECT_TRUE(m_log.has("imageNum:2 > m_batch_size:1")) << "refused before the warp";
    CSTNNode* s = make<CSTNNode>(node("yuvf", "imgf", "theta", "warpedf"), 2);
    ASSERT_EQ(0, s->create());
    ASSERT_EQ(0, setCs(s, "imgf", ZVOP_IVS_COLORSPACE_YUV420SP_VU));
    EXPECT_EQ(-1, s->run()) << "a float YUV picture has no chroma view to warp";
    // The chroma view stays null after the refused run. The same matrices work in the grey node
    // below, which was told no colour space.
    EXPECT_EQ(s->m_src_view[128], nullptr);
    CSTNNode* grey = make<CSTNNode>(node("greyf", "imgf", "theta", "warpedf"), 2);
    ASSERT_EQ(0, grey->create());
    // Set to 1 beforehand so that the 2 expected afterwards can only come from the run.
    ZVOP_Matrix_SetActiveRange(warped, 0, 0, 1);
    ASSERT_EQ(0, grey->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(warped), 2);
    ZVOP_Matrix_Read(warped);
    // A pixel of the second image, away from the border, shows that the warp goes past the first
    // one.
    const int32_t mid[4] = {1, 0, 40, 30};
    EXPECT_FLOAT_EQ(*static_cast<const float*>(ZVOP_Matrix_Ptr2(warped, mid)), 90.0f);

    // A new image matrix in the blob is read, not the memory of the one before.
    fillFloats(matrix({2, 1, 96, 64}, ZVOP_MATRIX_32F, {}, "imgf"), 30.0f);
    ASSERT_EQ(0, grey->run()) << m_log.text();
    ZVOP_Matrix_Read(warped);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(ZVOP_Matrix_Ptr2(warped, mid)), 30.0f);

    // NV21 is YUV as NV12 is: the chroma plane gets its own view.
    matrix({2, 1, 96, 64}, ZVOP_MATRIX_8U, {}, "img8");
    matrix({2, 1, 96, 64}, ZVOP_MATRIX_8U, {}, "warped8");
    CSTNNode* nv21 = make<CSTNNode>(node("nv21", "img8", "theta", "warped8"), 2);
    ASSERT_EQ(0, nv21->create());
    ASSERT_EQ(0, setCs(nv21, "img8", ZVOP_IVS_COLORSPACE_YUV420SP_VU));
    ASSERT_EQ(0, nv21->run()) << m_log.text();
    EXPECT_NE(nv21->m_src_view[128], nullptr);

    // A theta row shorter than the values the definition leaves open is not read past.
    matrix({2, 4}, ZVOP_MATRIX_32F, {}, "theta4");
    CSTNNode* open6 = make<CSTNNode>(node("o6", "img8", "theta4", "warped8"), 2);
    ASSERT_EQ(0, open6->create());
    m_log.clear();
    EXPECT_EQ(-1, open6->run());
    EXPECT_TRUE(m_log.has("can't give 6 values to 2 items")) << m_log.text();
}

// The spatial transformer's refusals of definitions and inputs: the wrong number of blobs, no
// image or no theta among the inputs, a theta matrix with fewer rows than images or elements that
// are not 32-bit; and what it takes: a theta of two values when the definition fixes four, a run
// over fewer images than its batch.
TEST_F(Nn_Heads, theSpatialTransformerChecksItsBlobs) {
    // The counts are fixed: two inputs, image and theta, and one output. One input too few and one
    // too many fail on the same check.
    struct Def {
        const char* json;
        const char* line;
    } defs[] = {
        {R"({"type": "STN", "name": "one", "bottom": ["img"], "top": ["warped"], "param": {}})",
         "m_bottom_name.size() == 2"},
        {R"({"type": "STN", "name": "three", "bottom": ["img", "theta", "more"],
             "top": ["warped"], "param": {}})",
         "m_bottom_name.size() == 2"},
        {R"({"type": "STN", "name": "two", "bottom": ["img", "theta"],
             "top": ["warped", "more"], "param": {}})",
         "m_top_name.size() == 1"},
    };
    for (const Def& d : defs) {
        m_log.clear();
        CSTNNode* n = make<CSTNNode>(d.json);
        ASSERT_NE(n, nullptr) << d.json;
        EXPECT_EQ(-1, n->create()) << d.json;
        EXPECT_TRUE(m_log.has(d.line)) << d.json << "\n" << m_log.text();
    }

    matrix({2, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "img");
    matrix({2, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "img2");
    matrix({2, 6}, ZVOP_MATRIX_32F, {}, "theta");
    matrix({2, 6}, ZVOP_MATRIX_32F, {}, "theta2");
    matrix({2, 6}, ZVOP_MATRIX_16S, {}, "theta16");
    matrix({2, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "warped");
    // The node works out from the matrices which input is the image and which is the theta. Two
    // images leave no theta and two thetas leave no image. The 16-bit blob is recognised as a
    // theta but its elements cannot be read as values.
    struct Run {
        const char *name, *img, *theta, *line;
    } runs[] = {
        {"noTheta", "img", "img2", "bottomMatrix_theta is null."},
        {"noImage", "theta", "theta2", "bottomMatrix_gray is null."},
        {"wideTheta", "img", "theta16", "type 3 can't give 6 values"},
    };
    for (const Run& r : runs) {
        m_log.clear();
        CSTNNode* n = make<CSTNNode>(std::string(R"({"type": "STN", "name": ")") + r.name +
                                         R"(", "bottom": [")" + r.img + R"(", ")" + r.theta +
                                         R"("], "top": ["warped"], "param": {}})",
                                     2);
        ASSERT_NE(n, nullptr) << r.name;
        // The definitions are well formed, so create succeeds. The failures belong to the run.
        ASSERT_EQ(0, n->create()) << r.name;
        EXPECT_EQ(-1, n->run()) << r.name;
        EXPECT_TRUE(m_log.has(r.line)) << r.name << "\n" << m_log.text();
    }

    // Four entries fixed: a theta blob of two values per image is the theta, not an image. One
    // image of a batch of two: the output holds one, and a second run keeps its views.
    zvop_matrix_t shift = matrix({1, 2}, ZVOP_MATRIX_32F, {}, "shift");
    ZVOP_Matrix_Write(shift);
    // Source and output have the same size, so the scale is 1. The shifts give x = 32 / 2 * 0.25 =
    // 4 and y = 16 / 2 * 0.5 = 4.
    const float t[2] = {0.5f, 0.25f};  // theta 13 and 23
    std::memcpy(ZVOP_Matrix_Ptr(shift, 0, 0), t, sizeof t);
    zvop_matrix_t img1 = matrix({1, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "img1");
    zvop_matrix_t out = matrix({2, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "out");
    CSTNNode* s = make<CSTNNode>(
        R"({"type": "STN", "name": "fixed4", "bottom": ["img1", "shift"], "top": ["out"],
            "param": {"theta_1_1": 1, "theta_1_2": 0, "theta_2_1": 0, "theta_2_2": 1}})",
        2);
    ASSERT_EQ(0, s->create());
    ZVOP_Matrix_Write(img1);
    std::memset(ZVOP_Matrix_Ptr2(img1, nullptr), 50, 16 * 32);
    m_log.clear();
    ASSERT_EQ(0, s->run()) << m_log.text();
    const float* m = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 0, 0));
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 0, 4, 0, 1, 4}));
    EXPECT_EQ(nodetest::activeLengthOf(out), 1);
    // Remembers the views and the number of owned matrices. If a run on unchanged blobs made new
    // ones, the list would grow with every picture.
    const zvop_matrix_t srcView = s->m_src_view[0], dstView = s->m_dst_view[0];
    const size_t owned = s->m_own_matrices.size();
    ASSERT_EQ(0, s->run()) << m_log.text();
    EXPECT_EQ(s->m_src_view[0], srcView);
    EXPECT_EQ(s->m_dst_view[0], dstView);
    EXPECT_EQ(s->m_own_matrices.size(), owned) << "a run makes no views it has";

    // A picture of one row is a picture.
    zvop_matrix_t row = matrix({1, 1, 1, 32}, ZVOP_MATRIX_8U, {}, "row");
    ZVOP_Matrix_Write(row);
    std::memset(ZVOP_Matrix_Ptr2(row, nullptr), 70, 32);
    zvop_matrix_t rowOut = matrix({1, 1, 1, 32}, ZVOP_MATRIX_8U, {}, "rowOut");
    CSTNNode* thin = make<CSTNNode>(
        R"({"type": "STN", "name": "thin", "bottom": ["row", "theta1"], "top": ["rowOut"],
            "param": {}})");
    // Made after the node but before its run, which is when the matrix is needed.
    zvop_matrix_t theta1 = matrix({1, 6}, ZVOP_MATRIX_32F, {}, "theta1");
    ZVOP_Matrix_Write(theta1);
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    std::memcpy(ZVOP_Matrix_Ptr(theta1, 0, 0), identity, sizeof identity);
    ASSERT_EQ(0, thin->create());
    ASSERT_EQ(0, thin->run()) << m_log.text();
    ZVOP_Matrix_Read(rowOut);
    EXPECT_EQ(*at(rowOut, 0, 5), 70);

    // A new output matrix in the blob gets the warp, not the memory of the one before.
    zvop_matrix_t out2 = matrix({2, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "out");
    ZVOP_Matrix_Write(out2);
    std::memset(ZVOP_Matrix_Ptr2(out2, nullptr), 0, 2 * 16 * 32);
    ASSERT_EQ(0, s->run()) << m_log.text();
    ZVOP_Matrix_Read(out2);
    EXPECT_EQ(*at(out2, 4, 2), 50);
}

// A YUV picture whose rows are padded and whose height is no multiple of three: the luma view
// takes H / 3 * 2 rows and the chroma view keeps the picture's row step.
TEST_F(Nn_Heads, theSpatialTransformerKeepsThePlanesOfAPaddedYuvPicture) {
    // 98 / 3 is 32 in whole numbers, so luma has 64 rows and chroma 32, and the last 2 rows belong
    // to neither. Each row takes 80 bytes, of which 64 are picture.
    const int32_t H = 98, W = 64, step = 80;
    zvop_matrix_t img = matrix({1, 1, H, W}, ZVOP_MATRIX_8U, {H * step, H * step, step, 1}, "img");
    ZVOP_Matrix_Write(img);
    // Fills the whole step, padding included, so the padding holds defined values as well.
    for (int r = 0; r < H; ++r) std::memset(at(img, r, 0), r < 64 ? 200 : 60, step);
    for (int r = 64; r < H; ++r)
        for (int c = 0; c < W; c += 2) *at(img, r, c) = 20;  // U 20, V 60
    zvop_matrix_t theta = matrix({1, 6}, ZVOP_MATRIX_32F, {}, "theta");
    ZVOP_Matrix_Write(theta);
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    std::memcpy(ZVOP_Matrix_Ptr(theta, 0, 0), identity, sizeof identity);
    zvop_matrix_t out =
        matrix({1, 1, H, W}, ZVOP_MATRIX_8U, {H * step, H * step, step, 1}, "warped");
    CSTNNode* s = make<CSTNNode>(stn(""), 1);
    ASSERT_EQ(0, s->create());
    ASSERT_EQ(0, setCs(s, "img", ZVOP_IVS_COLORSPACE_YUV420SP));
    ASSERT_EQ(0, s->run()) << m_log.text();
    EXPECT_EQ(ZVOP_Matrix_Rows(s->m_src_view[0]), 64);
    EXPECT_EQ(ZVOP_Matrix_Rows(s->m_src_view[128]), 32);
    // With a step of 64 instead of 80 the second chroma row would already start in the padding of
    // the first.
    EXPECT_EQ(ZVOP_Matrix_Step(s->m_src_view[128]), step);
    ZVOP_Matrix_Read(out);
    // Row 63 is the last luma row and row 80 is row 16 of the chroma plane. Different values for U
    // and V show that the pair is neither swapped nor blended.
    EXPECT_EQ(*at(out, 63, 10), 200);
    EXPECT_EQ(*at(out, 80, 10), 20) << "U of the chroma plane";
    EXPECT_EQ(*at(out, 80, 11), 60) << "V of the chroma plane";
}

// A theta matrix with its own hardware copy, last written by the hardware: the transform is
// read from what the hardware wrote, not from the stale CPU copy.
TEST_F(Nn_Heads, theSpatialTransformerReadsAThetaTheHardwareWrote) {
    zvop_matrix_t theta = nullptr;
    const int32_t sizes[2] = {1, 6};
    ASSERT_EQ(ZVOP_Matrix_Create2(&theta, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 4),
              0);
    // This matrix does not come from the matrix() helper, so the test registers the blob itself.
    ws()->init_buffer("theta");
    ws()->set_buffer_matrix("theta", "producer", theta);
    zvop_matrix_t img = matrix({1, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "img");
    ZVOP_Matrix_Write(img);
    std::memset(ZVOP_Matrix_Ptr2(img, nullptr), 90, 16 * 32);
    zvop_matrix_t out = matrix({1, 1, 16, 32}, ZVOP_MATRIX_8U, {}, "warped");
    const float identity[6] = {1, 0, 0, 0, 1, 0}, stale[6] = {};
    // Marks the hardware copy as the newer one. The zeros then go into the CPU copy without a call
    // to ZVOP_Matrix_Write, so the matrix still counts as written by the hardware.
    ZVOP_Matrix_Write_HW(theta);
    std::memcpy(ZVOP_Matrix_Ptr2_HW(theta, nullptr), identity, sizeof identity);
    std::memcpy(ZVOP_Matrix_Ptr2(theta, nullptr), stale, sizeof stale);
    CSTNNode* s = make<CSTNNode>(stn(""), 1);
    ASSERT_EQ(0, s->create());
    ASSERT_EQ(0, s->run()) << m_log.text();
    // The stale zeros would give a scale of 0 and a translation, so the identity proves which copy
    // was read.
    const float* m = static_cast<const float*>(ZVOP_Matrix_Ptr(s->m_affine[0], 0, 0));
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 0, 0, 0, 1, 0}));
    ZVOP_Matrix_Read(out);
    EXPECT_EQ(*at(out, 8, 16), 90);
    // The test created theta, so it destroys it, after the last run that reads it.
    ZVOP_Matrix_Destroy(theta);
}

}  // namespace
