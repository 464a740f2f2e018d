// The vision-language fusion head and the DETR node on planted maps: the decoded boxes are the
// anchors (zero deltas) or the queries' boxes, mapped back into the source images, and the
// commands for images, thresholds, class groups and detection counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/VLFusionHeadNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// The maps cover a 128 x 128 network input, and each logit cell holds a score for 4 tokens. A node
// has to be told the same size through ZVOP_NNX_NODE_SET_NET_SIZE, because anchorBox clips and
// normalises with kNet.
constexpr int kNet = 128, kTokens = 4;
// Cells per side of each level's square map, which is kNet divided by that level's stride in
// anchorBox: 128 / 8 = 16 down to 128 / 128 = 1. The three have to change together.
const int kSide[5] = {16, 8, 4, 2, 1};

// Copies the valid records out of a detection matrix. The active length bounds the loop rather
// than the allocated rows, so a buffer made for 10 detections that holds 2 gives a vector of 2.
// The copies stay usable when a later run or rebuild changes the matrix.
std::vector<zvop_nnx_head_record_t> records(zvop_matrix_t m) {
    std::vector<zvop_nnx_head_record_t> out;
    const int32_t n = nodetest::activeLengthOf(m);
    ZVOP_Matrix_Read(m);
    for (int32_t i = 0; i < n; ++i) {
        zvop_nnx_head_record_t r;
        // Each row starts with one record. It is copied bytewise into a typed local, so the row's
        // address need not be treated as a pointer to the record type.
        std::memcpy(&r, ZVOP_Matrix_Ptr(m, i, 0), sizeof r);
        out.push_back(r);
    }
    return out;
}

// The zero-delta box of a level's anchor at cell (x, y), clipped to the network input, as
// fractions: centre and size.
struct Box {
    // All four are fractions of the network input, the form in which the head writes its records
    // when no mapping into a source image changes them.
    float cx, cy, w, h;
};
// Level 0 at cell (3, 5): the centre offset is 3.5 and the half size 31.5, so x runs from -28 + 24
// = -4, clipped to 0, to 35 + 24 = 59, and y from 12 to 75. The result is centre (29.5, 43.5) and
// size 60 x 64, each divided by 128.
Box anchorBox(int level, int x, int y) {
    const int base[5] = {64, 128, 256, 512, 1024}, stride[5] = {8, 16, 32, 64, 128};
    // Base sizes and strides count whole pixels with inclusive corners, hence the minus one: a
    // stride of 8 covers pixels 0 to 7 with its centre at 3.5, and a base of 64 reaches 31.5 to
    // either side.
    const float c = (stride[level] - 1) / 2.0f, h = (base[level] - 1) / 2.0f;
    // The last valid coordinate is 127, not 128, again because corners are inclusive.
    auto clip = [](float v) { return std::fmin(std::fmax(v, 0.0f), kNet - 1.0f); };
    const float x1 = clip(c - h + x * stride[level]), x2 = clip(c + h + x * stride[level]);
    const float y1 = clip(c - h + y * stride[level]), y2 = clip(c + h + y * stride[level]);
    // The sizes add one to turn inclusive corners into a pixel count, while the centre is the
    // plain mean of the corners. Clipping comes first, so a box cut by the border has its centre
    // moved as well as its size reduced.
    return {(x1 + x2) / 2 / kNet, (y1 + y2) / 2 / kNet, (x2 - x1 + 1) / kNet, (y2 - y1 + 1) / kNet};
}

class Nn_VLHead : public nodetest::NodeTest {
protected:
    // Gives each test inputs for one image. A test that needs two calls maps(2) itself before it
    // makes its node.
    void SetUp() override {
        NodeTest::SetUp();
        maps(1);
    }
    // The head's five levels of box, centre and logit maps for `batch` images: zero boxes and
    // centres, and logits far below every threshold, so that only planted logits decode.
    void maps(int batch) {
        // The box and centre maps are laid out as channels x side x side, but the logits as a flat
        // list of side * side cells with kTokens values each. Planting therefore needs a cell
        // index rather than x and y. The logit handles are the ones kept, since tests change those
        // later.
        for (int k = 0; k < 5; ++k) {
            const int s = kSide[k];
            fill(matrix({batch, 4, s, s}, ZVOP_MATRIX_32F, {}, "box" + std::to_string(k)), 0.0f);
            fill(matrix({batch, 1, s, s}, ZVOP_MATRIX_32F, {}, "ctr" + std::to_string(k)), 0.0f);
            logits[k] =
                matrix({batch, 1, s * s, kTokens}, ZVOP_MATRIX_32F, {}, "lg" + std::to_string(k));
            // A logit of -20 is a sigmoid of about 2e-9, far under the 0.5 that the heads here use
            // as threshold.
            fill(logits[k], -20.0f);
        }
    }
    // Create prints the head's configuration; the tests that do not read it keep it off the output.
    static int32_t createQuietly(INode* n) {
        // The capture is closed before the result is returned, because Google Test allows one
        // stdout capture at a time and a test may start its own afterwards. The caller checks the
        // returned status, so a failed assertion cannot leave the capture open.
        testing::internal::CaptureStdout();
        const int32_t created = n->create();
        testing::internal::GetCapturedStdout();
        return created;
    }
    // Writes the matrix as one contiguous run of floats whose length is the product of its
    // dimensions. It suits ZVOP_MATRIX_32F matrices alone, as the element type is not checked.
    static void fill(zvop_matrix_t m, float v) {
        ZVOP_Matrix_Write(m);
        const int32_t* sz = ZVOP_Matrix_Sizes(m);
        int64_t n = 1;
        for (int i = 0; i < ZVOP_Matrix_Ndims(m); ++i) n *= sz[i];
        float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        for (int64_t i = 0; i < n; ++i) p[i] = v;
    }
    // Sets one logit of image 0. The cell index is row-major: level 0 at (3, 5) is 5 * 16 + 3 =
    // 83. A logit for another image has to be written directly, as the two-image test does. Plants
    // stay until they are overwritten.
    void plant(int level, int x, int y, int token, float v) {
        ZVOP_Matrix_ReadWrite(logits[level]);
        const int32_t at[4] = {0, 0, y * kSide[level] + x, token};
        *static_cast<float*>(ZVOP_Matrix_Ptr2(logits[level], at)) = v;
    }
    // Lists the inputs grouped by kind, not by level: all box maps, then all centre maps, then all
    // logit maps. Five levels give 15 names, and four give the 12 that the head refuses.
    std::string bottoms(int levels = 5) const {
        std::string b = "[";
        for (const char* g : {"box", "ctr", "lg"})
            for (int k = 0; k < levels; ++k)
                b += std::string(b.size() > 1 ? ", " : "") + "\"" + g + std::to_string(k) + "\"";
        // The string starts as a lone bracket, so a size above 1 means that a name is already
        // there and a comma is needed.
        return b + "]";
    }
    // Builds, but does not create, a head of two classes with at most 10 detections. Each test
    // calls create itself, so it can check that status or the printed text apart from
    // construction.
    CVLFusionHeadNode* head(const std::string& extra = "", int levels = 5) {
        return make<CVLFusionHeadNode>(
            R"({"type": "VLFusionHead", "name": "vl", "bottom": )" + bottoms(levels) +
            R"(, "top": ["dets"], "param": {"nms": 0.5, "batch_group_size": -1,
               "max_object_num": 10, "pre_nms_top_n": 100, "disable_minus_one": 1,
               "score_agg": "MEAN", "classes": {"num": 2, "activation_thresh": [0.5, 0.5],
               "nms_thresh": [0.6]})" +
            extra + "}}");
    }
    // Registers one image. The parameter block points at this function's own copy of the handle,
    // so both are gone once it returns and a later run cannot depend on them. There is one handle
    // behind pImage, so tests with two images fill in their own block with an array.
    int32_t rectify(INode* n, zvop_image_t im, uint32_t cmd = ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS,
                    uint32_t fix_mode = 0, uint32_t num = 1) {
        yolo_rectify_param p{};
        p.imgNum = num;
        p.fix_mode = fix_mode;
        p.pImage = &im;
        return n->control(cmd, &p);
    }
    // Each entry gives a class id, its number of token lists, the length of each list and the
    // lists themselves. The command borrows the vector's storage, which lives until this call
    // returns.
    int32_t groups(INode* n, std::vector<zvop_nnx_class_group_t> e) {
        zvop_nnx_class_groups_t g{static_cast<int32_t>(e.size()), e.data()};
        return n->control(ZVOP_NNX_NODE_VL_SET_CLASS_GROUPS, &g);
    }
    // Class 0 reads token 2 and class 1 reads token 3, so the token of a planted logit decides the
    // class of its record. The assertion inside leaves this helper alone: the calling test goes on
    // after a failure.
    void standardGroups(INode* n) {
        static const int32_t two[1] = {2}, three[1] = {3}, one[1] = {1};
        static const int32_t* l0[1] = {two};
        static const int32_t* l1[1] = {three};
        ASSERT_EQ(0, groups(n, {{0, 1, one, l0, nullptr}, {1, 1, one, l1, nullptr}}))
            << m_log.text();
    }
    zvop_matrix_t logits[5] = {};
};

// Checks against a box in network fractions, so it fits records whose registered image is the
// whole picture. It also demands image 0.
void expectBox(const zvop_nnx_head_record_t& r, const Box& b, int cls) {
    EXPECT_NEAR(r.cx, b.cx, 1e-5f);
    EXPECT_NEAR(r.cy, b.cy, 1e-5f);
    EXPECT_NEAR(r.w, b.w, 1e-5f);
    EXPECT_NEAR(r.h, b.h, 1e-5f);
    EXPECT_EQ(r.class_id, cls);
    EXPECT_EQ(r.image, 0);
}

}  // namespace

// Takes one head through its life: print, refused run, decode, then new thresholds, new groups and
// a new detection limit. The stages share the node and its planted logits, so each one starts from
// what the previous one left.
TEST_F(Nn_VLHead, plantedLogitsDecodeToTheirAnchors) {
    CVLFusionHeadNode* n = head();
    ASSERT_NE(n, nullptr) << m_log.text();
    testing::internal::CaptureStdout();
    // The status is kept and asserted after the capture has ended, so a failure does not leave
    // stdout redirected. The first expected anchor line follows from anchorBox's numbers: 3.5 -
    // 31.5 = -28 and 3.5 + 31.5 = 35.
    const int32_t created = n->create();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, created) << m_log.text();
    // One square base anchor per level, from its base size and stride.
    for (const char* line : {"anchor[0] : -28.000000 -28.000000 35.000000 35.000000\n",
                             "anchor[1] : -56.000000 -56.000000 71.000000 71.000000\n",
                             "anchor[2] : -112.000000 -112.000000 143.000000 143.000000\n",
                             "anchor[3] : -224.000000 -224.000000 287.000000 287.000000\n",
                             "anchor[4] : -448.000000 -448.000000 575.000000 575.000000\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
    // A created node still needs its images: without a registration the run fails and names the
    // command to call first.
    EXPECT_EQ(-1, n->run()) << "no images registered";
    EXPECT_TRUE(m_log.has("please call control api with cmd set_rectify_params first"));
    // The size goes in as two 16-bit values. The cast drops const because control takes a pointer
    // to non-const data.
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    standardGroups(n);
    // The two plants differ in level, cell and token, so a mix-up of any of these shows as a wrong
    // box or class. The level 1 box also tests clipping: its x range of 40 to 167 is cut to 127,
    // and its y range of -24 to 103 starts at 0.
    plant(0, 3, 5, 2, 10.0f);
    plant(1, 6, 2, 3, 10.0f);
    ASSERT_EQ(0, rectify(n, picture(kNet, kNet, {})));
    ASSERT_EQ(0, n->run()) << m_log.text();
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "vl", &top));
    std::vector<zvop_nnx_head_record_t> r = records(top);
    ASSERT_EQ(r.size(), 2u) << m_log.text();
    // The test does not rely on the order of the records, so it puts them in class order first.
    if (r[0].class_id != 0) std::swap(r[0], r[1]);
    expectBox(r[0], anchorBox(0, 3, 5), 0);
    expectBox(r[1], anchorBox(1, 6, 2), 1);
    // Each class has a single token here, so the mean is that token's sigmoid, about 0.99995 for a
    // logit of 10, and its root is about 0.99998. The zero centre map adds no factor to the
    // expected value.
    EXPECT_NEAR(r[0].score, std::sqrt(1.0f / (1.0f + std::exp(-10.0f))), 1e-5f) << "MEAN, rooted";

    // Thresholds by command: class 1 out of reach.
    const float high[2] = {0.5f, 1.0f};
    // The sigmoid of 10 and its root stay below 1, so a threshold of 1.0 drops class 1 while class
    // 0 keeps its 0.5.
    yolo_thresh_param t{2, high};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_THRESH, &t));
    ASSERT_EQ(0, n->run());
    r = records(top);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].class_id, 0);
    // Both sides of the configured count of 2 are refused. The array holds two values, so the
    // count of 3 has to be rejected before any value is read. The log is cleared on each pass so
    // that the second message cannot be mistaken for the first.
    for (uint32_t count : {3u, 1u}) {
        m_log.clear();
        yolo_thresh_param wrong{count, high};
        EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_UPDATE_THRESH, &wrong)) << count;
        EXPECT_TRUE(
            m_log.has("((pParam->classNum) == ((zvop_uint32_t)m_stParam.alg_utils_cfg.classes))"));
    }

    // Class groups by command: class 0 now reads token 3 (nothing there), class 1 token 2.
    static const int32_t one[1] = {1}, two[1] = {2}, three[1] = {3};
    // The logits stay as planted and the two token lists are swapped. The level 0 box, planted on
    // token 2, now comes out as class 1, and the level 1 box, planted on token 3, as class 0.
    static const int32_t* a[1] = {three};
    static const int32_t* b[1] = {two};
    const float low[2] = {0.5f, 0.5f};
    // Class 1 is brought back within reach first. Under the earlier limit of 1.0 its record would
    // be missing whatever the groups say.
    yolo_thresh_param t2{2, low};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_THRESH, &t2));
    ASSERT_EQ(0, groups(n, {{0, 1, one, a, nullptr}, {1, 1, one, b, nullptr}}));
    ASSERT_EQ(0, n->run());
    r = records(top);
    ASSERT_EQ(r.size(), 2u);
    for (const auto& rec : r) {
        if (rec.class_id == 1) {
            expectBox(rec, anchorBox(0, 3, 5), 1);
        } else {
            expectBox(rec, anchorBox(1, 6, 2), 0);
        }
    }

    // Max detections by command: the buffer is rebuilt and the best one kept.
    plant(0, 3, 5, 2, 12.0f);
    // Raising the level 0 logit from 10 to 12 breaks the tie between the two boxes, so it is
    // certain which one a limit of one detection keeps.
    int32_t count = 1;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, &count)) << m_log.text();
    // The handle is fetched again because the command puts a new matrix in place of the old one.
    // The handle held until now must not be read after it.
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "vl", &top));
    EXPECT_EQ(ZVOP_Matrix_Size(top, 0), 1);
    ASSERT_EQ(0, n->run()) << m_log.text();
    r = records(top);
    ASSERT_EQ(r.size(), 1u);
    expectBox(r[0], anchorBox(0, 3, 5), 1);
    // Asking for the count already in force succeeds and just logs that nothing changes.
    EXPECT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, &count));
    EXPECT_TRUE(m_log.has("set the same max_obj_num:1"));
    for (int32_t bad : {0, -3}) {
        EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, &bad));
        EXPECT_TRUE(m_log.has("max detect obj num must be over than 0"));
    }
    // A count too large to allocate must fail before the current buffer is given up. The workspace
    // still returns the same handle, and the next run still writes one record into it.
    int32_t huge = 40000000;
    EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, &huge));
    EXPECT_TRUE(m_log.has("max_obj_num:40000000 cannot be held"));
    zvop_matrix_t still = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "vl", &still));
    EXPECT_EQ(still, top) << "a failed rebuild releases nothing";
    ASSERT_EQ(0, n->run()) << "a refused count leaves the head working";
    EXPECT_EQ(records(top).size(), 1u);
}

// The region covers part of the picture, so the decoder's fractions of the region have to be
// scaled by the region's size, shifted by its corner and divided by the picture's size.
TEST_F(Nn_VLHead, regionsMapBackIntoTheSourceImage) {
    CVLFusionHeadNode* n = head();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    standardGroups(n);
    plant(0, 3, 5, 2, 10.0f);
    zvop_image_t im = picture(400, 300, {});
    // The corners are inclusive: 100 to 299 and 50 to 249 make a region of 200 x 200.
    const int32_t roi[4] = {100, 50, 299, 249};
    ASSERT_EQ(0, ZVOP_Image_SetROI(im, roi));
    ASSERT_EQ(0, rectify(n, im));
    ASSERT_EQ(0, n->run()) << m_log.text();
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "vl", &top));
    const std::vector<zvop_nnx_head_record_t> r = records(top);
    ASSERT_EQ(r.size(), 1u);
    const Box b = anchorBox(0, 3, 5);
    // With the box centre at 29.5 / 128, this is (46.09 + 100) / 400, or about 0.365. Width and
    // height below take the scale without the shift: 200 * 60 / 128 / 400 is about 0.234.
    EXPECT_NEAR(r[0].cx, (200.0f * b.cx + 100.0f) / 400.0f, 1e-5f);
    EXPECT_NEAR(r[0].cy, (200.0f * b.cy + 50.0f) / 300.0f, 1e-5f);
    EXPECT_NEAR(r[0].w, 200.0f * b.w / 400.0f, 1e-5f);
    EXPECT_NEAR(r[0].h, 200.0f * b.h / 300.0f, 1e-5f);

    // A band as wide as the picture but lower: only the heights differ, and the record is mapped
    // still (x keeps its value, y and h move into the picture).
    const int32_t band[4] = {0, 50, 399, 249};
    // The band starts at x = 0 and is 400 wide, so scaling and dividing cancel out in x. A mapping
    // skipped because the widths match would leave y and h wrong, which the last two checks catch.
    ASSERT_EQ(0, ZVOP_Image_SetROI(im, band));
    ASSERT_EQ(0, rectify(n, im));
    ASSERT_EQ(0, n->run()) << m_log.text();
    const std::vector<zvop_nnx_head_record_t> banded = records(top);
    ASSERT_EQ(banded.size(), 1u);
    EXPECT_NEAR(banded[0].cx, b.cx, 1e-5f);
    EXPECT_NEAR(banded[0].w, b.w, 1e-5f);
    EXPECT_NEAR(banded[0].cy, (200.0f * b.cy + 50.0f) / 300.0f, 1e-5f);
    EXPECT_NEAR(banded[0].h, 200.0f * b.h / 300.0f, 1e-5f);
}

// A fitted region (fix mode 1) hands the decoder the region's size as the original size; a
// stretched one (fix mode 0) the network size. The runtime print of a run shows the sizes of the
// run before it.
TEST_F(Nn_VLHead, decoderCallsTakeTheRegionSizeOnlyForAFittedRegion) {
    // The switch is set just while the node is constructed and is gone before create and run. The
    // later prints therefore depend on the node having taken its value by then.
    setenv("ZVNNX_NODE_PRINT_PARAMS_SWITCH", "1", 1);
    CVLFusionHeadNode* n = head();
    unsetenv("ZVNNX_NODE_PRINT_PARAMS_SWITCH");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    standardGroups(n);
    zvop_image_t im = picture(400, 300, {});
    // 200 x 100 inclusive, so width and height differ from each other and from the network's 128.
    // Swapped or mixed-up sizes would show in the print.
    const int32_t roi[4] = {100, 50, 299, 149};
    ASSERT_EQ(0, ZVOP_Image_SetROI(im, roi));
    for (uint32_t fix : {1u, 0u}) {
        SCOPED_TRACE(fix);
        ASSERT_EQ(0, rectify(n, im, ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, fix));
        // This run makes the decoder call with the new sizes. The captured run after it prints
        // them, since a run prints before it updates its configuration.
        ASSERT_EQ(0, n->run()) << m_log.text();
        testing::internal::CaptureStdout();
        const int32_t again = n->run();
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(0, again);
        EXPECT_NE(out.find(fix == 1 ? "net_w:128 net_h:128 orig_w:200 orig_h:100"
                                    : "net_w:128 net_h:128 orig_w:128 orig_h:128"),
                  std::string::npos)
            << out;
    }
}

// A run of two images with only the first registered: the second image's records keep the
// decoder's coordinates, since no region of that image was given to map them from.
TEST_F(Nn_VLHead, recordsOfAnImageNotRegisteredKeepTheDecodersCoordinates) {
    // The maps are made again for two images before the node that reads them, and the node is made
    // with a net batch of 2 to match.
    maps(2);
    CVLFusionHeadNode* n = make<CVLFusionHeadNode>(
        R"({"type": "VLFusionHead", "name": "vl2", "bottom": )" + bottoms() +
            R"(, "top": ["dets2"], "param": {"nms": 0.5, "batch_group_size": -1,
               "max_object_num": 10, "pre_nms_top_n": 100, "disable_minus_one": 1,
               "score_agg": "MEAN", "classes": {"num": 2, "activation_thresh": [0.5, 0.5],
               "nms_thresh": [0.6]}}})",
        2);
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(n->m_cfg.candidates_per_layer, 100) << "pre_nms_top_n";
    EXPECT_EQ(n->m_cfg.batch_group_size, 1) << "-1 is one image";
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    standardGroups(n);
    ZVOP_Matrix_ReadWrite(logits[0]);
    // The same cell and token as in plant, (3, 5) at index 83, but in image 1, which plant cannot
    // reach. Image 0 has no logit over the threshold, so the one record must belong to the image
    // that was not registered.
    const int32_t at[4] = {1, 0, 5 * kSide[0] + 3, 2};
    *static_cast<float*>(ZVOP_Matrix_Ptr2(logits[0], at)) = 10.0f;
    zvop_image_t im = picture(400, 300, {});
    const int32_t roi[4] = {100, 50, 299, 249};
    ASSERT_EQ(0, ZVOP_Image_SetROI(im, roi));
    ASSERT_EQ(0, rectify(n, im));
    ASSERT_EQ(0, n->run()) << m_log.text();
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets2", "vl2", &top));
    const std::vector<zvop_nnx_head_record_t> r = records(top);
    ASSERT_EQ(r.size(), 1u) << m_log.text();
    EXPECT_EQ(r[0].image, 1);
    // Mapping with image 0's region by mistake would give a cx of about 0.365. The expected 29.5 /
    // 128, about 0.230, shows that the record was left alone.
    const Box b = anchorBox(0, 3, 5);
    EXPECT_NEAR(r[0].cx, b.cx, 1e-5f);
    EXPECT_NEAR(r[0].cy, b.cy, 1e-5f);
    EXPECT_NEAR(r[0].w, b.w, 1e-5f);
    EXPECT_NEAR(r[0].h, b.h, 1e-5f);

    // Two regions of different sizes: one decoder call per image when fitted, one call for both
    // when stretched.
    zvop_image_t other = picture(400, 300, {});
    // The first region is 200 x 200. The three partners are 100 x 100, 200 x 100 and 100 x 200, so
    // comparing widths alone or heights alone would wrongly treat one of them as the same size.
    const int32_t small[4] = {0, 0, 99, 99};
    ASSERT_EQ(0, ZVOP_Image_SetROI(other, small));
    // A region as wide as the first but of another height is another size too.
    zvop_image_t lower = picture(400, 300, {});
    const int32_t flat[4] = {100, 50, 299, 149};
    ASSERT_EQ(0, ZVOP_Image_SetROI(lower, flat));
    // And one as high as the first but narrower.
    zvop_image_t narrow = picture(400, 300, {});
    const int32_t thin[4] = {100, 50, 199, 249};
    ASSERT_EQ(0, ZVOP_Image_SetROI(narrow, thin));
    for (zvop_image_t second : {other, lower, narrow}) {
        zvop_image_t both[2] = {im, second};
        // The width of the second region, which is the one left in the configuration when each
        // image has its own decoder call.
        const int32_t width = second == lower ? 200 : 100;
        for (uint32_t fix : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << fix << " " << width);
            yolo_rectify_param p{};
            p.imgNum = 2;
            p.fix_mode = fix;
            p.pImage = both;
            ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p));
            ASSERT_EQ(0, n->run()) << m_log.text();
            // The configuration holds the values of the last decoder call. Fitted, that call
            // starts at image 1 and covers one image with its own region width. Stretched, one
            // call starts at image 0 and covers both with the network width.
            EXPECT_EQ(n->m_cfg.batch_start, fix ? 1 : 0) << "the last call";
            EXPECT_EQ(n->m_cfg.batch_current, fix ? 1 : 2);
            EXPECT_EQ(n->m_cfg.orig_width, fix ? width : kNet);
        }
    }
    // Regions of one size at other places make one call for both, fitted as well.
    zvop_image_t moved = picture(400, 300, {});
    const int32_t corner[4] = {0, 0, 199, 199};
    ASSERT_EQ(0, ZVOP_Image_SetROI(moved, corner));
    zvop_image_t alike[2] = {im, moved};
    // Both regions are 200 x 200 at different corners. The position matters when records are
    // mapped back, not to the decoder, so the two images can share a call.
    yolo_rectify_param p{};
    p.imgNum = 2;
    p.fix_mode = 1;
    p.pImage = alike;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p));
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(n->m_cfg.batch_start, 0);
    EXPECT_EQ(n->m_cfg.batch_current, 2);
    EXPECT_EQ(n->m_cfg.orig_width, 200);
}

// With attribute minimums the thresholds get a second row, per class the larger of the two; a
// threshold update changes the first row only.
TEST_F(Nn_VLHead, attributeMinimumsMakeASecondThresholdRow) {
    CVLFusionHeadNode* n = make<CVLFusionHeadNode>(
        R"({"type": "VLFusionHead", "name": "vl", "bottom": )" + bottoms(5) +
        R"(, "top": ["dets"], "param": {"nms": 0.5, "batch_group_size": -1,
           "max_object_num": 10, "pre_nms_top_n": 100, "disable_minus_one": 1,
           "score_agg": "MEAN", "classes": {"num": 2, "activation_thresh": [0.5, 0.3],
           "minimum_attr_thresh": [0.4, 0.6], "nms_thresh": [0.6]}}})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    // The handle is taken before the update and read again after it, so the test also relies on
    // the update writing into this same matrix.
    zvop_matrix_t t = n->m_cfg.thresh;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(ZVOP_Matrix_Rows(t), 2);
    // Each access announces the read again, so values changed by a command between two accesses
    // are seen.
    auto at = [&](int r, int c) {
        ZVOP_Matrix_Read(t);
        return static_cast<const float*>(ZVOP_Matrix_Ptr(t, r, 0))[c];
    };
    // The second row is max(0.5, 0.4) = 0.5 for class 0 and max(0.3, 0.6) = 0.6 for class 1, so
    // each input row supplies one of the results.
    EXPECT_FLOAT_EQ(at(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(at(1, 1), 0.6f);
    // Both new values lie above the second row. Working the maximum out again would turn class 1's
    // 0.6 into 0.8, which the last check would notice.
    const float fresh[2] = {0.9f, 0.8f};
    yolo_thresh_param tp{2, fresh};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_THRESH, &tp));
    EXPECT_FLOAT_EQ(at(0, 0), 0.9f);
    EXPECT_FLOAT_EQ(at(0, 1), 0.8f);
    EXPECT_FLOAT_EQ(at(1, 1), 0.6f) << "row 1 keeps its values";
}

// Looks at the stored group tables and at the accepted ranges of the commands without running the
// decoder. Token numbers such as 7 can therefore exceed the 4 tokens of the planted logits.
TEST_F(Nn_VLHead, classGroupTableAndRefusals) {
    CVLFusionHeadNode* n = head();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    static const int32_t len2[2] = {2, 1}, len1[1] = {1};
    static const int32_t l34[2] = {3, 4}, l7[1] = {7}, l2[1] = {2};
    static const int32_t* c1[2] = {l34, l7};
    static const int32_t* c0[1] = {l2};
    // Class 1 comes first, with the lists {3, 4} and {7}, and class 0 follows with {2}. The id
    // list must come out ascending whatever the order of the entries.
    ASSERT_EQ(0, groups(n, {{1, 2, len2, c1, nullptr}, {0, 1, len1, c0, nullptr}}));
    zvop_matrix_t ids = n->m_groups[0], table = n->m_groups[1];
    EXPECT_EQ(nodetest::activeLengthOf(ids), 2);
    ZVOP_Matrix_Read(ids);
    ZVOP_Matrix_Read(table);
    const int32_t* id = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(ids, nullptr));
    EXPECT_EQ(id[0], 0);
    EXPECT_EQ(id[1], 1);
    // The table is classes + 1 rows by the most lists of a class by the longest list, here 3 x 2 x
    // 2. Value p of list l of class c sits at c * 4 + l * 2 + p, so the 7 of class 1 is at 4 + 2 +
    // 0 = 6. Unused places hold -5555.
    ASSERT_EQ(ZVOP_Matrix_Size(table, 0), 3);
    ASSERT_EQ(ZVOP_Matrix_Size(table, 1), 2);
    ASSERT_EQ(ZVOP_Matrix_Size(table, 2), 2);
    const int32_t* t = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(table, nullptr));
    EXPECT_EQ(
        std::vector<int32_t>(t, t + 12),
        (std::vector<int32_t>{2, -5555, -5555, -5555, 3, 4, 7, -5555, -5555, -5555, -5555, -5555}));
    // Ids past the table, null lists and a second distinct id too many are refused; the groups
    // in force stay.
    EXPECT_EQ(-1, groups(n, {{3, 1, len1, c0, nullptr}}));
    EXPECT_EQ(-1, groups(n, {{0, 1, len1, nullptr, nullptr}}));
    EXPECT_EQ(-1, groups(n, {{0, 1, len1, c0, nullptr},
                             {1, 1, len1, c0, nullptr},
                             {2, 1, len1, c0, nullptr}}));
    // The same handle as before the three refusals, so a rejected set does not replace the groups
    // in use.
    EXPECT_EQ(n->m_groups[0], ids);
    // A class given in two entries gets the lists of both: the table has room for them.
    static const int32_t lenA[1] = {2};
    static const int32_t* cA[1] = {l34};
    static const int32_t* c7[1] = {l7};
    // Each entry for class 1 has one list, but the class ends up with two, so the table has to be
    // sized by the sum over its entries. The lists keep the order of the entries, which gives the
    // same table as before.
    ASSERT_EQ(0, groups(n, {{1, 1, lenA, cA, nullptr},
                            {1, 1, len1, c7, nullptr},
                            {0, 1, len1, c0, nullptr}}));
    zvop_matrix_t merged = n->m_groups[1];
    ASSERT_EQ(ZVOP_Matrix_Size(merged, 1), 2);
    ASSERT_EQ(ZVOP_Matrix_Size(merged, 2), 2);
    ZVOP_Matrix_Read(merged);
    const int32_t* m = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(merged, nullptr));
    EXPECT_EQ(
        std::vector<int32_t>(m, m + 12),
        (std::vector<int32_t>{2, -5555, -5555, -5555, 3, 4, 7, -5555, -5555, -5555, -5555, -5555}));
    // One class of the two: the id list is its first element alone.
    ASSERT_EQ(0, groups(n, {{1, 1, len1, c7, nullptr}}));
    // The active range, not the allocated size, tells how many ids count. A reader that ignored it
    // could take in an element that belongs to no group.
    int32_t idStart = -1, idLength = -1;
    ASSERT_EQ(0, ZVOP_Matrix_GetActiveRange(n->m_groups[0], 0, &idStart, &idLength));
    EXPECT_EQ(idStart, 0);
    EXPECT_EQ(idLength, 1);
    // The table has a row for class id K (2) as well.
    ASSERT_EQ(0, groups(n, {{2, 1, len1, c7, nullptr}})) << m_log.text();
    ZVOP_Matrix_Read(n->m_groups[0]);
    ZVOP_Matrix_Read(n->m_groups[1]);
    EXPECT_EQ(static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(n->m_groups[0], nullptr))[0], 2);
    ASSERT_EQ(ZVOP_Matrix_Size(n->m_groups[1], 0), 3);
    // With one list of one token the table is 3 x 1 x 1, so flat index 2 is the row of class id 2.
    EXPECT_EQ(static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(n->m_groups[1], nullptr))[2], 7);

    yolo_rectify_param p{};
    zvop_image_t im = picture(64, 64, {});
    p.pImage = &im;
    // Each row spoils a single field of an otherwise acceptable registration, so the logged text
    // can be tied to that field. Two images are too many because this net's batch is 1.
    struct Case {
        uint32_t num, fix;
        int32_t align;
        bool image;
        const char* text;
    } cases[] = {{1, 4, 0, true, "unsupport pParam->fix_mode : 4"},
                 {1, 0, 3, true, "correct_align_size(3) should be less than 3"},
                 {0, 0, 0, true, "error pParam->imgNum : 0  shold less than 1"},
                 {2, 0, 0, true, "error pParam->imgNum : 2  shold less than 1"},
                 {1, 0, 0, false, "error pParam->pImage is null"}};
    for (const Case& c : cases) {
        p.imgNum = c.num;
        p.fix_mode = c.fix;
        p.correct_align_size = c.align;
        p.pImage = c.image ? &im : nullptr;
        EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p)) << c.text;
        EXPECT_TRUE(m_log.has(c.text)) << c.text;
    }
    // None of the refused calls may count as a registration, or a run could go ahead without
    // images.
    EXPECT_EQ(n->m_rectified, 0);
    p.imgNum = 1;
    p.fix_mode = 0;
    p.correct_align_size = -1;
    p.pImage = &im;
    EXPECT_EQ(0, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p))
        << "only an alignment above 2 is refused; below 1 the decoders align nothing";
    EXPECT_EQ(n->m_rectified, 1);
    // The largest fix mode and alignment are taken and kept for the decoder calls; a refused
    // registration after them changes neither.
    p.fix_mode = 3;
    p.correct_align_size = 2;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p)) << m_log.text();
    EXPECT_EQ(n->m_fix_mode, 3);
    EXPECT_EQ(n->m_cfg.correct_align_size, 2);
    // The fix mode is out of range while the alignment of 1 would be acceptable alone. Finding 2
    // still stored shows that the fields are all checked before one of them is written.
    p.fix_mode = 4;
    p.correct_align_size = 1;
    EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &p));
    EXPECT_EQ(n->m_fix_mode, 3);
    EXPECT_EQ(n->m_cfg.correct_align_size, 2);
    int32_t word = 0;
    // An unknown command number, 769 in decimal as the log prints it, fails without touching the
    // argument's meaning, and the memory query refuses a null destination.
    EXPECT_EQ(-1, n->control(0x301, &word));
    EXPECT_TRUE(m_log.has("unsupport cmd : 769"));
    EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_GET_MEMINFO, nullptr));

    CVLFusionHeadNode* four = make<CVLFusionHeadNode>(
        R"({"type": "VLFusionHead", "name": "vl4", "bottom": )" + bottoms(4) +
        R"(, "top": ["dets4"], "param": {"nms": 0.5, "batch_group_size": -1,
           "max_object_num": 10, "pre_nms_top_n": 100, "disable_minus_one": 1,
           "score_agg": "MEAN", "classes": {"num": 2, "activation_thresh": [0.5, 0.5]}}})");
    // Neither a wrong number of maps nor an unknown aggregation name stops the construction. Both
    // are reported by create, so a caller has to check its status as well as the pointer.
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(-1, four->create());
    EXPECT_TRUE(m_log.has("12 bottoms: the head takes 3 x 5 maps"));
    CVLFusionHeadNode* avg = make<CVLFusionHeadNode>(
        R"({"type": "VLFusionHead", "name": "vl5", "bottom": )" + bottoms() +
        R"(, "top": ["dets5"], "param": {"nms": 0.5, "batch_group_size": -1,
           "max_object_num": 10, "pre_nms_top_n": 100, "disable_minus_one": 1,
           "score_agg": "AVG", "classes": {"num": 2, "activation_thresh": [0.5, 0.5]}}})");
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(-1, avg->create());
    EXPECT_TRUE(m_log.has("Unknown score_agg (AVG)"));
}

// Inputs whose active batch exceeds the net's batch: the per-image geometry has no room for the
// images past the net's batch, so the run is refused instead of reading past it.
TEST_F(Nn_VLHead, aBatchBeyondTheNetsIsRefused) {
    maps(2);
    CVLFusionHeadNode* n = head();
    ASSERT_NE(n, nullptr) << m_log.text();
    // The mismatch passes create, and registering one image passes too. It is the run that
    // compares the batch of the inputs with the net's batch of 1, so that status is the one to
    // check.
    ASSERT_EQ(0, createQuietly(n)) << m_log.text();
    standardGroups(n);
    plant(0, 3, 5, 2, 10.0f);
    zvop_image_t im = picture(400, 300, {});
    const int32_t roi[4] = {100, 50, 299, 249};
    ASSERT_EQ(0, ZVOP_Image_SetROI(im, roi));
    ASSERT_EQ(0, rectify(n, im, ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, 1));
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("batch 2 > the net's batch 1")) << m_log.text();
}

// The score aggregation names and the decoder's method codes.
TEST_F(Nn_VLHead, scoreAggregationNamesGiveTheirMethodCodes) {
    const struct {
        const char* name;
        int32_t code;
    } names[] = {{"MEAN", 1},         {"MAX", 2},     {"POWER", 3}, {"SUM", 4},
                 {"INDEX_SELECT", 5}, {"NONZERO", 6}, {"POWER2", 7}};
    int i = 0;
    for (const auto& nm : names) {
        SCOPED_TRACE(nm.name);
        // The tag gives each node its own name and output, so the seven nodes made in this one
        // test do not share a buffer name.
        const std::string tag = "agg" + std::to_string(i++);
        CVLFusionHeadNode* n = make<CVLFusionHeadNode>(
            R"({"type": "VLFusionHead", "name": ")" + tag + R"(", "bottom": )" + bottoms() +
            R"(, "top": [")" + tag +
            R"("], "param": {"nms": 0.5, "batch_group_size": -1, "max_object_num": 10,
               "pre_nms_top_n": 100, "disable_minus_one": 1, "score_agg": ")" +
            nm.name + R"(", "classes": {"num": 2, "activation_thresh": [0.5, 0.5]}}})");
        ASSERT_NE(n, nullptr) << m_log.text();
        ASSERT_EQ(0, createQuietly(n)) << m_log.text();
        EXPECT_EQ(n->m_cfg.score_agg, nm.code);
    }
}

// ---- DETR ----

namespace {

class Nn_Detr : public nodetest::NodeTest {
protected:
    // The nms text replaces a whole key and value, while the classes text is added inside the
    // classes object after the thresholds and so has to begin with a comma. As in the head's
    // tests, the caller runs create itself.
    INode* detr(const std::string& bottoms = R"(["cls", "box", "score"])", int max_objects = 8,
                const std::string& nms = R"("nms": 0.9)", const std::string& classes = "") {
        return make<INode>(R"({"type": "Detr", "name": "detr", "bottom": )" + bottoms +
                           R"(, "top": ["dets"], "param": {)" + nms +
                           R"(, "batch_group_size": -1, "max_object_num": )" +
                           std::to_string(max_objects) + R"(, "classes": {"num": 2,
                              "activation_thresh": [0.5, 0.5])" +
                           classes + "}}}");
    }
    // Runs a created node on the planted queries at the network's own size.
    void runOnce(INode* n) {
        const uint16_t net[2] = {kNet, kNet};
        ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
        yolo_rectify_param p{};
        zvop_image_t im = picture(kNet, kNet, {});
        p.imgNum = 1;
        p.pImage = &im;
        ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_SET_RECTIFY_PARAMS, &p));
        ASSERT_EQ(0, n->run()) << m_log.text();
    }
    void SetUp() override {
        NodeTest::SetUp();
        // Each query has a class number, a score and four box values in separate matrices, tied
        // together by the query index. A node has to list them in the order class, box, score.
        zvop_matrix_t c = matrix({1, 4}, ZVOP_MATRIX_32S, {}, "cls");
        zvop_matrix_t b = matrix({1, 4, 4}, ZVOP_MATRIX_32F, {}, "box");
        zvop_matrix_t s = matrix({1, 4}, ZVOP_MATRIX_32F, {}, "score");
        const int32_t cls[4] = {0, 1, 1, 0};
        // With both thresholds at 0.5, query 1 (0.3) is dropped and queries 3, 0 and 2 stay, in
        // falling order of score.
        const float score[4] = {0.9f, 0.3f, 0.8f, 0.95f};
        ZVOP_Matrix_Write(c);
        ZVOP_Matrix_Write(b);
        ZVOP_Matrix_Write(s);
        std::memcpy(ZVOP_Matrix_Ptr2(c, nullptr), cls, sizeof cls);
        std::memcpy(ZVOP_Matrix_Ptr2(s, nullptr), score, sizeof score);
        std::memcpy(ZVOP_Matrix_Ptr2(b, nullptr), boxes, sizeof boxes);
    }
    // Corners x1, y1, x2, y2 as fractions of the input. No two of these boxes overlap, so overlap
    // suppression removes nothing until a test moves one.
    const float boxes[4][4] = {{0.1f, 0.2f, 0.3f, 0.4f},
                               {0.5f, 0.5f, 0.6f, 0.7f},
                               {0.6f, 0.1f, 0.9f, 0.3f},
                               {0.0f, 0.6f, 0.2f, 0.9f}};
};

}  // namespace

// The memory query: the host total holds the two per-image geometry arrays (4 and 16 bytes per
// image) and the scratch of 4 bytes per class; a rebuild for more detections adds two records per
// new detection and image and the decoder matrix's growth to the device total, and a rebuild for
// fewer takes as much away without going below zero.
// A head of one detection per image and without per-class overlap thresholds: it is made, its
// class groups take ids up to its class count, an entry without lists is taken, and logits in
// the first and the last column of a level decode to those columns' anchors.
TEST_F(Nn_VLHead, aHeadOfOneDetectionWithoutOverlapListsAndTheGridsEdges) {
    CVLFusionHeadNode* n = make<CVLFusionHeadNode>(
        R"({"type": "VLFusionHead", "name": "vl1", "bottom": )" + bottoms() +
        R"(, "top": ["dets1"], "param": {"nms": 0.5, "batch_group_size": -1,
           "max_object_num": 1, "pre_nms_top_n": 100, "disable_minus_one": 1,
           "score_agg": "MEAN", "classes": {"num": 2, "activation_thresh": [0.5, 0.5]}}})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, createQuietly(n)) << m_log.text();
    EXPECT_EQ(n->m_cfg.maxObjectNum, 1);
    static const int32_t one[1] = {1}, two[1] = {2};
    static const int32_t* l2[1] = {two};
    // Class id 2 is the last row of a table of classes + 1 rows.
    ASSERT_EQ(0, groups(n, {{0, 1, one, l2, nullptr}, {2, 0, nullptr, nullptr, nullptr}}))
        << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(n->m_groups[0]), 2);
    ASSERT_EQ(ZVOP_Matrix_Size(n->m_groups[1], 0), 3);
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    ASSERT_EQ(0, rectify(n, picture(kNet, kNet, {})));
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets1", "vl1", &top));
    // Columns 0 and 15 are the ends of level 0. Their anchors run past the border on opposite
    // sides: x from -28 is clipped to 0 in the first, and x up to 155 is clipped to 127 in the
    // last.
    for (int x : {0, kSide[0] - 1}) {
        SCOPED_TRACE(x);
        plant(0, x, 4, 2, 10.0f);
        ASSERT_EQ(0, n->run()) << m_log.text();
        const std::vector<zvop_nnx_head_record_t> r = records(top);
        ASSERT_EQ(r.size(), 1u);
        expectBox(r[0], anchorBox(0, x, 4), 0);
        // The plant is taken back because this head keeps one detection. A leftover with the same
        // score could take the place of the next one.
        plant(0, x, 4, 2, -20.0f);
    }
}

// The four values start with the host total and the device total, and the last two stay 0 here.
// The device total counts growth since creation, so it starts at 0 although the buffers for 10
// detections exist.
TEST_F(Nn_VLHead, memoryQueryCountsTheArraysAndTheRebuilds) {
    CVLFusionHeadNode* n = head();
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, createQuietly(n)) << m_log.text();
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(std::vector<uint32_t>(mem, mem + 4),
              (std::vector<uint32_t>{4 + 16 + 2 * 4, 0, 0, 0}));
    // Each added detection costs 2 * 64 + 64 = 192 bytes. From 10 to 12 gives 384, to 14 gives
    // 768, and back to 13 leaves 576. Going down to 3 would take away 1920, more than is left, so
    // the total stops at 0.
    const struct {
        int32_t count;
        uint32_t device;
    } steps[] = {
        {12, 2 * 64 * 2 + 2 * 64}, {14, 2 * (2 * 64 * 2 + 2 * 64)}, {13, 3 * 64 * 3}, {3, 0}};
    for (const auto& st : steps) {
        int32_t count = st.count;
        ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_VL_UPDATE_MAX_DET_NUM, &count)) << m_log.text();
        ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
        EXPECT_EQ(std::vector<uint32_t>(mem, mem + 4),
                  (std::vector<uint32_t>{4 + 16 + 2 * 4, st.device, 0, 0}))
            << st.count;
    }
}

// Follows the DETR node from decoding to its threshold and detection limit commands, then sends it
// a command of the other node. The stages share one node, so the order matters.
TEST_F(Nn_Detr, plantedQueriesDecodeToTheirBoxes) {
    INode* n = detr();
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    runOnce(n);
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "detr", &top));
    auto expectQuery = [&](const zvop_nnx_head_record_t& r, int q, int cls) {
        // Query 3 has the corners (0, 0.6) and (0.2, 0.9), which gives centre (0.1, 0.75) and size
        // 0.2 x 0.3. The corners are fractions here, so no pixel is added to the sizes as in
        // anchorBox.
        EXPECT_NEAR(r.cx, (boxes[q][0] + boxes[q][2]) / 2, 1e-5f) << q;
        EXPECT_NEAR(r.cy, (boxes[q][1] + boxes[q][3]) / 2, 1e-5f) << q;
        EXPECT_NEAR(r.w, boxes[q][2] - boxes[q][0], 1e-5f) << q;
        EXPECT_NEAR(r.h, boxes[q][3] - boxes[q][1], 1e-5f) << q;
        EXPECT_EQ(r.class_id, cls);
    };
    std::vector<zvop_nnx_head_record_t> r = records(top);
    ASSERT_EQ(r.size(), 3u) << "query 1 is under its threshold";
    // Sorting by score makes the comparison independent of the order in which the decoder writes
    // its records.
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    expectQuery(r[0], 3, 0);
    expectQuery(r[1], 0, 0);
    expectQuery(r[2], 2, 1);

    // Class 1 now accepts 0.2, which lets in query 1 with its 0.3 and makes all four queries
    // count.
    const float t[2] = {0.5f, 0.2f};
    yolo_thresh_param tp{2, t};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_UPDATE_THRESH, &tp));
    ASSERT_EQ(0, n->run());
    EXPECT_EQ(records(top).size(), 4u);
    uint32_t before[4] = {}, after[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, before));
    // Fewer detections than at creation: the buffer shrinks from 8 rows to 2, but the reported
    // totals stay as they were, since there was no earlier growth to take back.
    int32_t two = 2;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_UPDATE_MAX_DET_NUM, &two)) << m_log.text();
    // The command rebuilt the output, so its handle has to be fetched again before the size is
    // read and the node runs.
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "detr", &top));
    EXPECT_EQ(ZVOP_Matrix_Size(top, 0), 2);
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, after));
    EXPECT_EQ(std::vector<uint32_t>(before, before + 4), std::vector<uint32_t>(after, after + 4));
    ASSERT_EQ(0, n->run()) << m_log.text();
    r = records(top);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(std::max(r[0].score, r[1].score), 0.95f, 1e-6f);
    int32_t word = 0;
    // The two nodes have separate sets of commands. The head's registration command, number 768,
    // is unknown here and is refused rather than taken for the node's own.
    EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_VL_SET_RECTIFY_PARAMS, &word));
    EXPECT_TRUE(m_log.has("unsupport cmd : 768"));
}

// A limit of 1 is the lowest accepted and keeps query 3, the best with 0.95. A limit of 0 still
// gives a node, but its create fails.
TEST_F(Nn_Detr, oneObjectIsTheLeastAndKeepsTheBest) {
    INode* one = detr(R"(["cls", "box", "score"])", 1);
    ASSERT_NE(one, nullptr) << m_log.text();
    ASSERT_EQ(0, one->create()) << m_log.text();
    runOnce(one);
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "detr", &top));
    const std::vector<zvop_nnx_head_record_t> r = records(top);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].score, 0.95f, 1e-6f);

    INode* none = detr(R"(["cls", "box", "score"])", 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(-1, none->create());
    EXPECT_TRUE(m_log.has("max_object_num:0"));
}

// Query 3 laid over query 0 (same class, overlap 0.39): the per-class overlap thresholds reach
// the decoder, 0.5 keeps both and 0.3 the better one.
TEST_F(Nn_Detr, perClassOverlapThresholdsReachTheDecoder) {
    zvop_matrix_t box = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("box", "producer", &box));
    ZVOP_Matrix_Write(box);
    // The offset of 12 floats skips three queries of four values. The moved box shares 0.15 x 0.15
    // = 0.0225 with query 0. The union is 0.04 + 0.04 - 0.0225 = 0.0575, so the overlap is about
    // 0.39.
    const float over[4] = {0.15f, 0.25f, 0.35f, 0.45f};
    std::memcpy(static_cast<float*>(ZVOP_Matrix_Ptr2(box, nullptr)) + 12, over, sizeof over);
    for (const auto& [thresholds, kept] :
         {std::pair<const char*, size_t>{"[0.5, 0.5]", 3u}, {"[0.3, 0.3]", 2u}}) {
        // The overall overlap threshold is 1.0, which leaves suppression to the per-class values.
        // At 0.3, query 0 (0.9) gives way to query 3 (0.95). Query 2 is of another class and stays
        // in both cases.
        INode* n = detr(R"(["cls", "box", "score"])", 8, R"("nms": 1.0)",
                        std::string(", \"nms_thresh\": ") + thresholds);
        ASSERT_NE(n, nullptr) << m_log.text();
        ASSERT_EQ(0, n->create()) << m_log.text();
        runOnce(n);
        zvop_matrix_t top = nullptr;
        ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "detr", &top));
        EXPECT_EQ(records(top).size(), kept) << thresholds;
    }
    // The one overlap threshold reaches the decoder too, which refuses a negative one.
    INode* n = detr(R"(["cls", "box", "score"])", 8, R"("nms": -0.5)");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    // The steps of runOnce are written out because that helper asserts a successful run, while
    // this one must fail. Create accepts the negative value, so the refusal shows up at the run.
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    yolo_rectify_param p{};
    zvop_image_t im = picture(kNet, kNet, {});
    p.imgNum = 1;
    p.pImage = &im;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_SET_RECTIFY_PARAMS, &p));
    EXPECT_EQ(-1, n->run());
}

// The number of inputs is checked by the run and not by create, which succeeds here. No image or
// network size is set, so the logged condition is what ties the failure to the inputs.
TEST_F(Nn_Detr, twoBottomsFailEveryRun) {
    INode* n = detr(R"(["cls", "box"])");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("m_bottom_name.size() == 3"));
}

// Unlike a wrong number of inputs, a second output already fails create. A run tried after that is
// refused as well.
TEST_F(Nn_Detr, twoTopsAreRefused) {
    INode* n = make<INode>(
        R"({"type": "Detr", "name": "detr", "bottom": ["cls", "box", "score"],
            "top": ["dets", "more"], "param": {"nms": 0.9, "batch_group_size": -1, "max_object_num": 8,
            "classes": {"num": 2, "activation_thresh": [0.5, 0.5]}}})");
    ASSERT_NE(n, nullptr) << m_log.text();
    EXPECT_EQ(-1, n->create());
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("m_top_name.size() == 1")) << m_log.text();
}

TEST_F(Nn_Detr, fourBottomsFailEveryRunToo) {
    INode* n = detr(R"(["cls", "box", "score", "score"])");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    // The network size and the image are set properly, so the input count is the one thing left to
    // stop the run.
    const uint16_t net[2] = {kNet, kNet};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_SET_NET_SIZE, const_cast<uint16_t*>(net)));
    yolo_rectify_param p{};
    zvop_image_t im = picture(kNet, kNet, {});
    p.imgNum = 1;
    p.pImage = &im;
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_SET_RECTIFY_PARAMS, &p));
    // The log is cleared before each run, so the second pass proves that the check is made again
    // and not just once per node.
    for (int i = 0; i < 2; ++i) {
        m_log.clear();
        EXPECT_EQ(-1, n->run());
        EXPECT_TRUE(m_log.has("m_bottom_name.size() == 3")) << m_log.text();
    }
}

// The offered values of 0.1 would let all four queries through. The three records at the end
// therefore show that neither refused count changed the thresholds.
TEST_F(Nn_Detr, aThresholdRowOfAnotherClassCountIsRefusedAndKeepsTheOld) {
    INode* n = detr();
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    // Three values are provided, so both the count of 1 and the count of 3 are backed by real
    // data.
    const float t[3] = {0.1f, 0.1f, 0.1f};
    for (uint32_t count : {1u, 3u}) {
        yolo_thresh_param tp{count, t};
        EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_DETR_UPDATE_THRESH, &tp)) << count;
    }
    EXPECT_TRUE(
        m_log.has("((pParam->classNum) == ((zvop_uint32_t)m_stParam.alg_utils_cfg.classes))"));
    EXPECT_EQ(-1, n->control(ZVOP_NNX_NODE_DETR_UPDATE_THRESH, nullptr));
    EXPECT_TRUE(m_log.has("(NULL != (param))"));
    runOnce(n);
    zvop_matrix_t top = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "detr", &top));
    EXPECT_EQ(records(top).size(), 3u) << "query 1 (0.3) stays under the old 0.5";
}

// The parameter print of a run: the configuration as the previous call left it (the sizes 1
// before the first decoder call), the overlap thresholds only when the definition has them.
TEST_F(Nn_Detr, theRuntimePrintShowsTheConfiguration) {
    m_env.set("ZVNNX_NODE_PRINT_PARAMS_SWITCH", "1");
    // The sizes read 1 although the network size has been set by then, because they reach the
    // configuration with the decoder call that follows the print. The thresholds come from the
    // update command and show at once. A third threshold is printed as 0 for the two classes.
    const std::string config =
        "Detr config : obj thresh[0]:0.250000 [1]:0.750000 [2]:0.000000 maxObjectNum:8 "
        "nms_all:0.900000 net_w:1 net_h:1 orig_w:1 orig_h:1 correct_align_size:0";
    const std::string stars = "****************************************************\n";
    struct Row {
        std::string nms;
        std::string after;
    };
    // Without per-class values the stars follow directly. Two values are both printed, and of four
    // just the first three, so the print does not show the whole list.
    const Row rows[] = {
        {"", stars},
        {R"(, "nms_thresh": [0.5, 0.25])", " nms[0]:0.500000 nms[1]:0.250000\n" + stars},
        {R"(, "nms_thresh": [0.5, 0.25, 0.75, 0.125])",
         " nms[0]:0.500000 nms[1]:0.250000 nms[2]:0.750000\n" + stars},
    };
    for (const Row& row : rows) {
        INode* n = detr(R"(["cls", "box", "score"])", 8, R"("nms": 0.9)", row.nms);
        ASSERT_NE(n, nullptr) << m_log.text();
        ASSERT_EQ(0, n->create()) << m_log.text();
        const float t[2] = {0.25f, 0.75f};
        yolo_thresh_param tp{2, t};
        ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_DETR_UPDATE_THRESH, &tp));
        // The capture spans the whole of runOnce. An assertion that fails in there returns to this
        // point, so the capture is still closed by the line after the call.
        testing::internal::CaptureStdout();
        runOnce(n);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("***************Detr(detr) runtime params**************\n" + config +
                               row.after),
                  std::string::npos)
            << row.nms << "\n"
            << printed;
    }
}
