// The two-stage detector ops: Proposal against OpenCV's proposal layer on the same maps, and
// RoiAlign against a plain ROI align on random maps, with their set-up rules and refusals.
#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/RegisterNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// Copies the whole vector to the start of the matrix with one memcpy and checks no size, so the
// matrix must be fp32, contiguous and at least v.size() elements long.
void fill(zvop_matrix_t m, const std::vector<float>& v) {
    ZVOP_Matrix_Write(m);
    std::memcpy(ZVOP_Matrix_Ptr2(m, nullptr), v.data(), v.size() * sizeof(float));
}

// The fixed seed makes the values repeat from run to run, so a failing element can be looked at
// again. The range is half open: lo can occur, hi is meant to stay out.
std::vector<float> randomValues(size_t n, uint32_t seed, float lo, float hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Bilinear sample of one channel, zero outside [-1, size] (the unaligned ROI align).
float bilinear(const float* plane, int H, int W, float y, float x) {
    // A sample up to one cell outside the map still counts, edges included; beyond that it adds
    // zero. With H = 4, y = -1 and y = 4 are sampled, y = 4.1 is not.
    if (y < -1.0f || y > H || x < -1.0f || x > W) return 0.0f;
    // Samples in the border strip take the value of the edge cell: y = -0.5 becomes 0 and reads
    // row 0 with full weight.
    y = std::max(y, 0.0f);
    x = std::max(x, 0.0f);
    int y0 = static_cast<int>(y), x0 = static_cast<int>(x), y1, x1;
    // On or past the last row both rows become H - 1, which keeps the y1 index inside the plane.
    // With H = 4 and y = 3.6, y0 = y1 = 3 and y = 3, so ly is 0.
    if (y0 >= H - 1) {
        y0 = y1 = H - 1;
        y = static_cast<float>(y0);
    } else {
        y1 = y0 + 1;
    }
    if (x0 >= W - 1) {
        x0 = x1 = W - 1;
        x = static_cast<float>(x0);
    } else {
        x1 = x0 + 1;
    }
    // The four weights are products of the fractions and add up to 1. For y = 1.25 row 1 weighs
    // 0.75 and row 2 weighs 0.25, so a constant map gives back its constant.
    const float ly = y - y0, lx = x - x0, hy = 1 - ly, hx = 1 - lx;
    return hy * hx * plane[y0 * W + x0] + hy * lx * plane[y0 * W + x1] +
           ly * hx * plane[y1 * W + x0] + ly * lx * plane[y1 * W + x1];
}

// Expects ROI rows of five floats: image index, x1, y1, x2, y2 in image pixels, which scale turns
// into feature cells. The result is laid out as [R, C, ph, pw]. The image index must lie below N,
// since it goes straight into the feature offset.
std::vector<float> roiAlignReference(const std::vector<float>& feat, int N, int C, int H, int W,
                                     const std::vector<float>& rois, int R, int ph, int pw,
                                     float scale, int ratio) {
    (void)N;
    std::vector<float> out(static_cast<size_t>(R) * C * ph * pw);
    for (int r = 0; r < R; ++r) {
        const float* roi = &rois[r * 5];
        const int b = static_cast<int>(roi[0]);
        const float x1 = roi[1] * scale, y1 = roi[2] * scale;
        // A box is at least one feature cell wide and high. At scale 0.0625 a box 4 pixels wide
        // covers 0.25 cells and is widened to 1, with x1 left in place.
        const float rw = std::max((roi[3] - roi[1]) * scale, 1.0f);
        const float rh = std::max((roi[4] - roi[2]) * scale, 1.0f);
        const float bh = rh / ph, bw = rw / pw;
        // Without a fixed ratio the number of samples follows the bin size: 10 cells over 7 bins
        // gives ceil(1.43) = 2 samples per axis. As rh is at least 1, gh is at least 1 and the
        // division by gh * gw is defined.
        const int gh = ratio > 0 ? ratio : static_cast<int>(std::ceil(rh / ph));
        const int gw = ratio > 0 ? ratio : static_cast<int>(std::ceil(rw / pw));
        for (int c = 0; c < C; ++c) {
            const float* plane = &feat[(static_cast<size_t>(b) * C + c) * H * W];
            for (int py = 0; py < ph; ++py)
                for (int px = 0; px < pw; ++px) {
                    // Summing in double keeps the rounding error of the reference small against
                    // the 1e-5 tolerance of the comparisons.
                    double sum = 0;
                    for (int iy = 0; iy < gh; ++iy)
                        for (int ix = 0; ix < gw; ++ix) {
                            // Samples sit at the centres of equal parts of the bin. For a bin 2
                            // cells high with gh = 2, the first bin is sampled at y1 + 0.5 and y1
                            // + 1.5. No half-cell shift is taken off, which is what makes this the
                            // unaligned variant.
                            const float y = y1 + py * bh + (iy + 0.5f) * bh / gh;
                            const float x = x1 + px * bw + (ix + 0.5f) * bw / gw;
                            sum += bilinear(plane, H, W, y, x);
                        }
                    // The mean divides by the full sample count, so samples outside the map pull a
                    // bin towards zero instead of being left out.
                    out[((static_cast<size_t>(r) * C + c) * ph + py) * pw + px] =
                        static_cast<float>(sum / (gh * gw));
                }
        }
    }
    return out;
}

// Returns a copy of the first n values, so the result stays as it is when a later run overwrites
// the matrix. The matrix must be fp32 and hold at least n values.
std::vector<float> floats(zvop_matrix_t m, size_t n) {
    ZVOP_Matrix_Read(m);
    const float* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    return std::vector<float>(p, p + n);
}

class Nn_TwoStage : public nodetest::NodeTest {
protected:
    // Creation passes as the net makes them, until the node is created or `passes` ran out.
    int32_t createUntilDone(CRegisterNode* n, int passes, int* used) {
        for (int i = 1; i <= passes; ++i) {
            const int32_t r = n->create();
            // A return of 0 with m_created unset means the node is still waiting and wants another
            // pass. An error ends the loop as well, and `used` then tells on which pass the node
            // decided.
            if (r != 0 || n->m_created) {
                *used = i;
                return r;
            }
        }
        *used = passes;
        // Running out of passes also returns 0, so a caller that must know the node was created
        // has to look at `used`, at m_created or at a later run.
        return 0;
    }
};

}  // namespace

TEST_F(Nn_TwoStage, proposalKeepsTheBoxesOfOpenCvsProposalLayer) {
    // Three ratios times three scales make nine anchors per cell, hence 18 score channels and 36
    // delta channels below.
    const int A = 9, H = 14, W = 19, stride = 16;
    const std::vector<float> ratios = {0.5f, 1.0f, 2.0f}, scales = {8.0f, 16.0f, 32.0f};
    // One score in two per anchor goes unused by a two-class proposal step, but both halves are
    // filled so that reading the wrong half shows up as different boxes.
    std::vector<float> score = randomValues(static_cast<size_t>(2 * A * H * W), 153, 0.0f, 1.0f);
    std::vector<float> delta = randomValues(static_cast<size_t>(4 * A * H * W), 154, -0.3f, 0.3f);
    zvop_matrix_t sm = matrix({1, 2 * A, H, W}, ZVOP_MATRIX_32F, {}, "score");
    zvop_matrix_t dm = matrix({1, 4 * A, H, W}, ZVOP_MATRIX_32F, {}, "delta");
    fill(sm, score);
    fill(dm, delta);
    // The box deltas are listed before the scores here, while the other tests list the scores
    // first, so the node has to tell the maps apart by their shapes. No matrix called im_info
    // exists, which leaves that slot for the node to fill.
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "prop", "bottom": ["delta", "score", "im_info"],
            "top": ["rois", "roi_scores"],
            "param": {"ratio": [0.5, 1.0, 2.0], "scale": [8, 16, 32], "feat_stride": 16,
                      "base_size": 16, "min_size": 16, "pre_nms_topn": 6000,
                      "post_nms_topn": 300, "nms_thresh": 0.7}})");
    ASSERT_NE(n, nullptr) << m_log.text();
    int used = 0;
    ASSERT_EQ(0, createUntilDone(n, 8, &used)) << m_log.text();
    EXPECT_EQ(used, 5) << "waits four passes for an image information nobody makes";
    // A run with its parameters printed names the score map's width and height.
    n->m_register_node_share->print_params = 1;
    // The parameter print goes to stdout, so it can only be checked by capturing the output around
    // the run.
    testing::internal::CaptureStdout();
    const int32_t printedRun = n->run();
    // The capture is ended before the run's result is asserted, so a failed run does not leave
    // stdout redirected.
    const std::string printed = testing::internal::GetCapturedStdout();
    n->m_register_node_share->print_params = 0;
    ASSERT_EQ(0, printedRun) << m_log.text();
    EXPECT_NE(printed.find("bottom_item_w\t:19\nbottom_item_h\t:14\n"), std::string::npos)
        << printed;
    // The boxes compared below come from this second run, with printing off again; a run must not
    // depend on being the first.
    ASSERT_EQ(0, n->run()) << m_log.text();
    zvop_matrix_t rois = n->m_register_node_share->output_blob[0];
    // The matrix is sized for post_nms_topn rows whatever the run finds. Its active length tells
    // how many rows hold proposals.
    EXPECT_EQ(ZVOP_Matrix_Size(rois, 0), 300);
    const int32_t kept = nodetest::activeLengthOf(rois);
    // An empty result would make the comparison below pass without comparing a row, and scores[0]
    // would not exist.
    ASSERT_GT(kept, 0);

    cv::dnn::LayerParams lp;
    // The layer gets the same numbers as the node's JSON above. Both sets must be changed together
    // or the comparison loses its meaning.
    lp.set("feat_stride", stride);
    lp.set("base_size", 16);
    lp.set("min_size", 16);
    // The maps give 9 * 14 * 19 = 2394 boxes, fewer than 6000, so this limit drops nothing here
    // and the order of equal scores at the cut cannot matter.
    lp.set("pre_nms_topn", 6000);
    lp.set("post_nms_topn", 300);
    lp.set("nms_thresh", 0.7f);
    lp.set("ratio", cv::dnn::DictValue::arrayReal(ratios.data(), 3));
    lp.set("scale", cv::dnn::DictValue::arrayReal(scales.data(), 3));
    cv::dnn::Net net;
    net.setInputsNames({"scores", "deltas", "im_info"});
    const int id = net.addLayer("proposal", "Proposal", lp);
    // Layer 0 is the net's input layer. Its outputs follow the names set above, so scores, deltas
    // and image information reach the proposal layer's inputs 0, 1 and 2.
    for (int i = 0; i < 3; ++i) net.connect(0, i, id, i);
    const int ss[4] = {1, 2 * A, H, W}, ds[4] = {1, 4 * A, H, W}, is[2] = {1, 3};
    // These Mat headers point into the vectors without copying, so score and delta must stay alive
    // and unchanged until forward has run.
    cv::Mat s(4, ss, CV_32F, score.data()), d(4, ds, CV_32F, delta.data());
    // Height, width and scale of the image: 14 * 16 = 224 and 19 * 16 = 304. The node derives its
    // own from the map size and stride, and both must agree for boxes to be clipped at the same
    // borders.
    float info[3] = {static_cast<float>(H * stride), static_cast<float>(W * stride), 1.0f};
    cv::Mat im(2, is, CV_32F, info);
    net.setInput(s, "scores");
    net.setInput(d, "deltas");
    net.setInput(im, "im_info");
    // Pins the reference to OpenCV's own implementation, so the result does not depend on which
    // other backends the build offers.
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    cv::Mat ref = net.forward("proposal");
    ASSERT_EQ(ref.total() % 5, 0u);
    const int refRows = static_cast<int>(ref.total() / 5);
    EXPECT_EQ(kept, refRows);
    const std::vector<float> got = floats(rois, static_cast<size_t>(kept) * 5);
    const float* r = ref.ptr<float>();
    // The row count above is only an EXPECT, so the loop stops at the shorter list and does not
    // read past either one.
    for (int i = 0; i < std::min(kept, refRows); ++i)
        for (int k = 0; k < 5; ++k)
            ASSERT_NEAR(got[i * 5 + k], r[i * 5 + k], 1e-3f) << "row " << i << " value " << k;
    EXPECT_EQ(nodetest::activeLengthOf(n->m_register_node_share->output_blob[1]), kept);
    // The second output holds the score of each kept proposal, best first.
    const std::vector<float> scores =
        floats(n->m_register_node_share->output_blob[1], static_cast<size_t>(kept));
    // With 2394 scores spread evenly over 0 to 1 the best one lies far above 0.5, so a low value
    // here means the wrong scores were written.
    EXPECT_GT(scores[0], 0.5f);
    // Ascending when read from the back means descending from the front; equal neighbours are
    // accepted.
    EXPECT_TRUE(std::is_sorted(scores.rbegin(), scores.rend()));
}

TEST_F(Nn_TwoStage, proposalParametersAndRefusals) {
    // 18 and 36 channels fit the nine anchors of the first node. No matrix called info is made, so
    // the third bottom stays empty until a creation pass fills it.
    matrix({1, 18, 4, 5}, ZVOP_MATRIX_32F, {}, "score");
    matrix({1, 36, 4, 5}, ZVOP_MATRIX_32F, {}, "delta");
    testing::internal::CaptureStdout();
    // Each of the three numbers is unusable on purpose: the zeros lie below the smallest accepted
    // count and the threshold is an integer. The checks below expect 300, 6000 and 0.7 in their
    // place.
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p1", "bottom": ["score", "delta", "info"],
            "top": ["rois"], "param": {"ratio": [0.5, 1.0, 2.0], "scale": [8, 16, 32],
            "post_nms_topn": 0, "pre_nms_topn": 0, "nms_thresh": 1}})");
    ASSERT_NE(n, nullptr);
    n->m_registerNodeParam.dump_params(n->m_register_node_share);
    const std::string out = testing::internal::GetCapturedStdout();
    // The array starts with nines so that the zeros expected below prove that the call wrote all
    // four words.
    uint32_t parsed[4] = {9, 9, 9, 9};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, parsed));
    // Before creation only the parsed lists count: 3 ratios and 3 scales at 4 bytes each make 24.
    EXPECT_EQ(std::vector<uint32_t>(parsed, parsed + 4), (std::vector<uint32_t>{24, 0, 0, 0}))
        << "the two float arrays of three values";
    EXPECT_NE(out.find("ratio\t\t:0.50,1.00,2.00,\n"), std::string::npos) << out;
    EXPECT_NE(out.find("scale:\t\t:8.00,16.00,32.00,\n"), std::string::npos);
    EXPECT_NE(out.find("nms_thresh\t:0.700000"), std::string::npos) << "an integer is no float";
    EXPECT_NE(out.find("post_nms_topn\t:300"), std::string::npos);
    EXPECT_NE(out.find("base_size\t:8\n"), std::string::npos) << "the default base size";
    EXPECT_NE(out.find("feat_stride\t:16\nbase_size\t:8\nmin_size\t:16\npre_nms_topn\t:6000\n"),
              std::string::npos)
        << "the defaults: " << out;
    // Values below 1 of the stride and the pre-NMS count give their defaults; the minimum size,
    // the base size and only_positive are taken as read.
    testing::internal::CaptureStdout();
    CRegisterNode* given = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p5", "bottom": ["score", "delta", "info"],
            "top": ["rois5"], "param": {"ratio": [1.0], "scale": [8], "feat_stride": 0,
            "pre_nms_topn": -3, "post_nms_topn": 50, "min_size": 4, "base_size": 12,
            "only_positive": 1, "nms_thresh": 0.5}})");
    ASSERT_NE(given, nullptr);
    given->m_registerNodeParam.dump_params(given->m_register_node_share);
    const std::string printed = testing::internal::GetCapturedStdout();
    // One search string spans several lines, so the order of the printed parameters is checked
    // along with their values.
    EXPECT_NE(printed.find("feat_stride\t:16\nbase_size\t:12\nmin_size\t:4\npre_nms_topn\t:6000\n"
                           "post_nms_topn\t:50\nnms_thresh\t:0.500000\nonly_positive\t:1\n"),
              std::string::npos)
        << printed;
    // 1 is the smallest value taken as it is.
    testing::internal::CaptureStdout();
    CRegisterNode* ones = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p6", "bottom": ["score", "delta", "info"],
            "top": ["rois6"], "param": {"ratio": [1.0], "scale": [8], "feat_stride": 1,
            "pre_nms_topn": 1, "post_nms_topn": 1}})");
    ASSERT_NE(ones, nullptr);
    ones->m_registerNodeParam.dump_params(ones->m_register_node_share);
    const std::string onesText = testing::internal::GetCapturedStdout();
    EXPECT_NE(onesText.find("feat_stride\t:1\n"), std::string::npos) << onesText;
    EXPECT_NE(onesText.find("pre_nms_topn\t:1\npost_nms_topn\t:1\n"), std::string::npos)
        << onesText;
    int used = 0;
    ASSERT_EQ(0, createUntilDone(n, 8, &used)) << m_log.text();
    // The 300 rows come from the default, since the definition asked for 0.
    EXPECT_EQ(ZVOP_Matrix_Size(n->m_register_node_share->output_blob[0], 0), 300);
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    // One row of five floats takes 20 bytes, so 300 rows take 6000 and two such blocks 12000. This
    // is a lower bound and not the exact sum, as the anchors come on top.
    EXPECT_GT(mem[0], 300u * 20u * 2u) << "output, working rows, anchors";
    // The image information has one row per batch item, each the size the feature map covers.
    CRegisterNode* batch2 = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "pb", "bottom": ["score", "delta", "info_b"],
            "top": ["rois_b"], "param": {"ratio": [1.0], "scale": [8]}})",
        2);
    ASSERT_NE(batch2, nullptr);
    ASSERT_EQ(0, createUntilDone(batch2, 8, &used)) << m_log.text();
    // The third slot had no matrix when the node was defined; the creation passes put the node's
    // own one there.
    zvop_matrix_t info = batch2->m_register_node_share->input_blob[2];
    ASSERT_TRUE(ZVOP_Matrix_Is_Valid(info));
    ASSERT_EQ(ZVOP_Matrix_Size(info, 0), 2);
    ZVOP_Matrix_Read(info);
    // Each row is reached through its own index, so the check does not assume that the rows lie
    // back to back in memory.
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t at[4] = {b, 0, 0, 0};
        const float* row = static_cast<const float*>(ZVOP_Matrix_Ptr2(info, at));
        ASSERT_NE(row, nullptr);
        // The map has 4 rows and 5 columns and the stride is the default 16, so the height is 4 *
        // 16 = 64 and the width 5 * 16 = 80.
        EXPECT_EQ(std::vector<float>(row, row + 4), (std::vector<float>{64, 80, 1, 1})) << b;
    }

    // A missing list is refused when the node is defined, so make returns null and there is no
    // node to create.
    EXPECT_EQ(nullptr, make<CRegisterNode>(R"({"type": "Proposal", "name": "p2",
        "bottom": ["score", "delta", "info"], "top": ["r"], "param": {"scale": [8]}})"));
    EXPECT_TRUE(m_log.has("has no param ratio!"));
    EXPECT_EQ(nullptr, make<CRegisterNode>(R"({"type": "Proposal", "name": "p2s",
        "bottom": ["score", "delta", "info"], "top": ["r"], "param": {"ratio": [1.0]}})"));
    EXPECT_TRUE(m_log.has("has no param scale!"));
    // An empty list is no list: the operator could make no anchor of it.
    m_log.clear();
    // The log was emptied first because p2 already left the same message there, which would
    // satisfy the check below on its own.
    EXPECT_EQ(nullptr, make<CRegisterNode>(R"({"type": "Proposal", "name": "p2e",
        "bottom": ["score", "delta", "info"], "top": ["r"], "param": {"ratio": [], "scale": [8]}})"));
    EXPECT_TRUE(m_log.has("has no param ratio!"));

    // Two bottoms, both present: no slot for the image information.
    CRegisterNode* two = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p3", "bottom": ["score", "delta"], "top": ["r3"],
            "param": {"ratio": [1.0], "scale": [8]}})");
    // The definition accepts two bottoms; the number of present inputs is judged only during the
    // creation passes.
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(-1, createUntilDone(two, 8, &used));
    EXPECT_TRUE(m_log.has("one empty bottom for the image information (2 bottoms, 2 present)"));
    // Three present inputs: the model's own image information is not taken.
    matrix({1, 3}, ZVOP_MATRIX_32F, {}, "given");
    CRegisterNode* three = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p4", "bottom": ["score", "delta", "given"],
            "top": ["r4"], "param": {"ratio": [1.0], "scale": [8]}})");
    ASSERT_NE(three, nullptr);
    // A single create call is made here on purpose: with no empty slot left there is nothing to
    // wait for, unlike the cases that go through createUntilDone.
    EXPECT_EQ(-1, three->create()) << "all three present: decided at once";
    EXPECT_TRUE(m_log.has("(3 bottoms, 3 present)"));
    // Nothing makes x or y, so only one map is present and the score and box pair cannot be found.
    CRegisterNode* none = make<CRegisterNode>(
        R"({"type": "Proposal", "name": "p5", "bottom": ["score", "x", "y"], "top": ["r5"],
            "param": {"ratio": [1.0], "scale": [8]}})");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(-1, createUntilDone(none, 8, &used));
    EXPECT_TRUE(m_log.has("Proposal cant find score and box,check bottom!"));
}

// Maps that do not hold what the operator reads for the model's anchors (2 scores and 4 deltas
// per anchor and cell, one image information row per batch item) are refused at creation.
TEST_F(Nn_TwoStage, proposalRefusesMapsThatDoNotFitItsAnchors) {
    // Each case gives the two map shapes, the batch passed to make and the expected creation
    // result. onlyPositive has a default, so only the case that needs it spells it out.
    struct Case {
        const char* what;
        // For nine anchors the fitting counts are 9 * 2 = 18 scores and 9 * 4 = 36 deltas per
        // cell. With only_positive set, one score per anchor is enough, so 9 channels pass in the
        // last case and fail in the one before it.
        std::vector<int32_t> score, delta;
        int batch;
        int32_t rc;
        bool onlyPositive = false;
    } cases[] = {
        {"nine anchors", {1, 18, 4, 5}, {1, 36, 4, 5}, 1, 0},
        {"scores of one anchor", {1, 2, 4, 5}, {1, 36, 4, 5}, 1, -1},
        {"deltas of one anchor", {1, 18, 4, 5}, {1, 4, 4, 5}, 1, -1},
        {"deltas one anchor short", {1, 18, 4, 5}, {1, 32, 4, 5}, 1, -1},
        {"scores one anchor short", {1, 16, 4, 5}, {1, 36, 4, 5}, 1, -1},
        {"a score map smaller than the box map", {1, 18, 3, 5}, {1, 36, 4, 5}, 1, -1},
        {"two score images, one box image", {2, 18, 4, 5}, {1, 36, 4, 5}, 2, -1},
        {"two images for a batch of one", {2, 18, 4, 5}, {2, 36, 4, 5}, 1, -1},
        {"two images for a batch of two", {2, 18, 4, 5}, {2, 36, 4, 5}, 2, 0},
        // Steps of three to one: the first bottom is the score map, which leaves 18 deltas.
        {"steps of three to one", {1, 54, 4, 5}, {1, 18, 4, 5}, 1, -1},
        {"one score per anchor", {1, 9, 4, 5}, {1, 36, 4, 5}, 1, -1},
        {"one score per anchor, positives only", {1, 9, 4, 5}, {1, 36, 4, 5}, 1, 0, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The matrices of the cases share one test, so each case numbers its names to keep its
        // inputs apart from those of the cases before it.
        const std::string id = std::to_string(k++);
        matrix(c.score, ZVOP_MATRIX_32F, {}, "s" + id);
        matrix(c.delta, ZVOP_MATRIX_32F, {}, "d" + id);
        // The bottom whose name starts with i has no matrix in any case and serves as the slot for
        // the image information.
        CRegisterNode* n = make<CRegisterNode>(
            R"({"type": "Proposal", "name": "q)" + id + R"(", "bottom": ["s)" + id + R"(", "d)" +
                id + R"(", "i)" + id + R"("], "top": ["r)" + id +
                R"("], "param": {"ratio": [0.5, 1.0, 2.0], "scale": [8, 16, 32], "only_positive": )" +
                (c.onlyPositive ? "1" : "0") + "}}",
            c.batch);
        ASSERT_NE(n, nullptr) << m_log.text();
        int used = 0;
        EXPECT_EQ(c.rc, createUntilDone(n, 8, &used)) << m_log.text();
        if (c.rc != 0) {
            EXPECT_TRUE(m_log.has("do not fit 9 anchors")) << m_log.text();
        } else {
            // The maps were not filled with chosen values, so only the success of the run is
            // checked, not the boxes.
            EXPECT_EQ(0, n->run()) << m_log.text();
        }
    }
}

TEST_F(Nn_TwoStage, roiAlignAgainstPlainRoiAlign) {
    const int N = 2, C = 3, H = 12, W = 15, R = 6, ph = 7, pw = 7;
    // Two images with different values make a wrong image index visible in the result.
    const std::vector<float> feat = randomValues(static_cast<size_t>(N * C * H * W), 152, -1, 1);
    std::vector<float> rois;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int r = 0; r < R; ++r) {
        // Corners start up to 180 pixels across, while the map covers 15 * 16 = 240, and boxes
        // reach up to 94 pixels further. Some may therefore cross the border, and the smallest,
        // near 4 pixels, fall under the one-cell minimum.
        const float x1 = u(rng) * W * 12, y1 = u(rng) * H * 12;
        // The image index alternates between 0 and 1. A braced list is evaluated from left to
        // right, so the random numbers reach the same fields on every compiler.
        rois.insert(rois.end(), {static_cast<float>(r % N), x1, y1, x1 + 4 + u(rng) * 90,
                                 y1 + 4 + u(rng) * 90});
    }
    // 0 leaves sampling_ratio out of the definition and tests the count derived from the bin size;
    // 2 tests the fixed count.
    for (int ratio : {0, 2}) {
        SCOPED_TRACE(ratio);
        const std::string tag = std::to_string(ratio);
        zvop_matrix_t f = matrix({N, C, H, W}, ZVOP_MATRIX_32F, {}, "feat" + tag);
        zvop_matrix_t rm = matrix({R, 5}, ZVOP_MATRIX_32F, {}, "rois" + tag);
        fill(f, feat);
        fill(rm, rois);
        // The scale is 1/16, written as a decimal because an integer is refused for this
        // parameter.
        std::string param = R"("pooled_w": 7, "pooled_h": 7, "spatial_scale": 0.0625)";
        if (ratio) param += R"(, "sampling_ratio": 2)";
        CRegisterNode* n = make<CRegisterNode>(R"({"type": "RoiAlign", "name": "ra)" + tag +
                                               R"(", "bottom": ["feat)" + tag + R"(", "rois)" +
                                               tag + R"("], "top": ["pooled)" + tag +
                                               R"("], "param": {)" + param + "}}");
        ASSERT_NE(n, nullptr) << m_log.text();
        int used = 0;
        ASSERT_EQ(0, createUntilDone(n, 8, &used)) << m_log.text();
        // No consumer supplies an output here, so five calls only wait. Tests that register a
        // consumer's matrix finish on the first call.
        EXPECT_EQ(used, 6) << "the sixth call makes the output nobody supplied";
        EXPECT_TRUE(m_log.has("not finish roi_align!"));
        ASSERT_EQ(0, n->run()) << m_log.text();
        zvop_matrix_t out = n->m_register_node_share->output_blob[0];
        ASSERT_EQ(ZVOP_Matrix_Size(out, 0), R);
        ASSERT_EQ(ZVOP_Matrix_Size(out, 1), C);
        // The reference gets the same ROI rows and the same ratio, so 0 selects the derived sample
        // count on both sides.
        const std::vector<float> want =
            roiAlignReference(feat, N, C, H, W, rois, R, ph, pw, 0.0625f, ratio);
        const std::vector<float> got = floats(out, want.size());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5f) << i;
    }
}

// Inputs that are not fp32 are replaced by fp32 matrices of the op's own, published under the
// node's name beside the producer's: the conversion node the net inserts fills them.
TEST_F(Nn_TwoStage, roiAlignReplacesInputsThatAreNotFloat) {
    // Both inputs have a type other than fp32, one fixed point and one plain integer, so both
    // slots must be exchanged.
    zvop_matrix_t f = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32S_Q12, {}, "qfeat");
    zvop_matrix_t rm = matrix({2, 5}, ZVOP_MATRIX_32S, {}, "qrois");
    // A supplied output lets the creation finish on its first call, so the test sees just the
    // exchange of the inputs.
    matrix({2, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "qpooled", "consumer");
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "rq", "bottom": ["qfeat", "qrois"], "top": ["qpooled"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        zvop_matrix_t slot = n->m_register_node_share->input_blob[i];
        EXPECT_NE(slot, i == 0 ? f : rm);
        EXPECT_EQ(ZVOP_Matrix_Type(slot), static_cast<int32_t>(ZVOP_MATRIX_32F));
        BufferInfo b;
        // The lookup goes by the producer's buffer name, since the replacement must be found under
        // that name for a conversion to be placed between the two.
        ASSERT_EQ(0, ws()->get_buffer_info(i == 0 ? "qfeat" : "qrois", &b));
        EXPECT_EQ(b.mats.size(), 2u) << "the producer's and the op's own";
        // The op's matrix comes after the producer's in the list and is the very one in the input
        // slot, not a second copy.
        EXPECT_EQ(b.mats.back(), slot);
    }
}

TEST_F(Nn_TwoStage, roiAlignQ12OutputAndRefusals) {
    zvop_matrix_t f = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32F, {}, "feat");
    zvop_matrix_t rm = matrix({2, 5}, ZVOP_MATRIX_32F, {}, "rois");
    // On a constant map every interpolated value is that constant, so the expected output needs no
    // reference computation.
    fill(f, std::vector<float>(16, 0.5f));
    // Two equal boxes on image 0. 40 pixels at scale 0.0625 are 2.5 cells, so the samples stay
    // inside the 4 x 4 map and no zeros are mixed in.
    fill(rm, {0, 0, 0, 40, 40, 0, 0, 0, 40, 40});
    zvop_matrix_t q = matrix({2, 1, 2, 2}, ZVOP_MATRIX_32S_Q12, {}, "pooled", "consumer");
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "ra", "bottom": ["feat", "rois"], "top": ["pooled"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(n->m_created, 1) << "the downstream node supplied the output";
    EXPECT_EQ(n->m_register_node_share->output_blob[0], q);
    // The float working output counts as host memory: one image of the output per batch.
    uint32_t words[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, words));
    // One output image is 1 * 2 * 2 floats, which is 16 bytes.
    EXPECT_EQ(words[0], 16u * static_cast<uint32_t>(n->m_register_node_share->batch));
    EXPECT_EQ(words[1], 0u);
    ASSERT_EQ(0, n->run()) << m_log.text();
    ZVOP_Matrix_Read(q);
    const int32_t* v = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(q, nullptr));
    // Q12 stores a value times 4096, so 0.5 becomes 2048. Two ROIs of 2 x 2 bins make the eight
    // values.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], 2048) << i;
    fill(f, std::vector<float>(16, -0.3f));
    ASSERT_EQ(0, n->run());
    ZVOP_Matrix_Read(q);
    // -0.3 * 4096 is -1228.8. Rounding to nearest or down would give -1229.
    EXPECT_EQ(v[0], -1228) << "truncated toward zero";

    // Each entry pairs a parameter block with the message naming the parameter at fault. They
    // cover absent values, a zero size, a negative scale and a scale written as an integer.
    struct Case {
        const char* param;
        const char* text;
    } bad[] = {
        {R"({"pooled_w": 2, "pooled_h": 2})", "get_param_value /spatial_scale failed"},
        {R"({"pooled_w": 2, "pooled_h": 2, "spatial_scale": 1})",
         "get_param_value /spatial_scale failed"},
        {R"({"pooled_w": 0, "pooled_h": 2, "spatial_scale": 0.5})",
         "get_param_value /pooled_w failed"},
        {R"({"pooled_w": 2, "spatial_scale": 0.5})", "get_param_value /pooled_h failed"},
        {R"({"pooled_w": 2, "pooled_h": 0, "spatial_scale": 0.5})",
         "get_param_value /pooled_h failed"},
        {R"({"pooled_w": 2, "pooled_h": 2, "spatial_scale": -0.5})",
         "get_param_value /spatial_scale failed"},
    };
    int i = 0;
    for (const Case& c : bad) {
        EXPECT_EQ(nullptr, make<CRegisterNode>(std::string(R"({"type": "RoiAlign", "name": "b)") +
                                               std::to_string(i++) +
                                               R"(", "bottom": ["feat", "rois"], "top": ["o"],
                                               "param": )" +
                                               c.param + "}"));
        // The definitions differ in one parameter at a time, so the logged path shows that this
        // parameter was the one refused.
        EXPECT_TRUE(m_log.has(c.text)) << c.text;
    }
    // A scale of 0 is not negative: the definition takes it (the operator judges it at a run).
    EXPECT_NE(nullptr, make<CRegisterNode>(
                           R"({"type": "RoiAlign", "name": "zero", "bottom": ["feat", "rois"],
                               "top": ["o0"], "param": {"pooled_w": 2, "pooled_h": 2,
                               "spatial_scale": 0.0}})"));
    // The third bottom repeats rois. It still counts as an input of its own, so input_num is 3
    // although only two matrices exist.
    CRegisterNode* three = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "ra3", "bottom": ["feat", "rois", "rois"], "top": ["o3"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.5}})");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->m_register_node_share->input_num, 3);
    // No consumer supplies o3, so the node may need all six calls; the loop leaves as soon as it
    // is created.
    for (int call = 0; call < 6 && !three->m_created; ++call) ASSERT_EQ(0, three->create());
    EXPECT_EQ(three->m_created, 1) << "made its own output from the first two inputs";
    ASSERT_EQ(0, three->control(ZVOP_NNX_NODE_GET_MEMINFO, words));
    // Two ROIs of 1 x 2 x 2 floats take 2 * 16 = 32 bytes.
    EXPECT_EQ(words[0], 2u * 16u) << "its own [2, 1, 2, 2] fp32 output";
    EXPECT_EQ(-1, three->run()) << "every run fails";
    EXPECT_TRUE(m_log.has("input num:3 error,it must be 2"));
    // The second run shows that the refusal is not a one-time state.
    EXPECT_EQ(-1, three->run());
}

// A supplied int32_q12 output holds two patches: a list of four ROIs is refused before the
// operator writes the float working output past its rows.
TEST_F(Nn_TwoStage, roiAlignRefusesMoreRoisThanTheConvertedOutputHolds) {
    // Four ROIs meet an output for two patches. The shapes of the features and bins are otherwise
    // valid, so the row count is the only reason to refuse.
    zvop_matrix_t f = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32F, {}, "feat");
    zvop_matrix_t rm = matrix({4, 5}, ZVOP_MATRIX_32F, {}, "rois");
    fill(f, std::vector<float>(16, 0.5f));
    fill(rm, std::vector<float>(20, 0.0f));
    matrix({2, 1, 2, 2}, ZVOP_MATRIX_32S_Q12, {}, "pooled", "consumer");
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "ra", "bottom": ["feat", "rois"], "top": ["pooled"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    // Creation accepts the mismatch because the number of ROIs is judged at each run, not when the
    // output is taken.
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("Matrix_SetActiveRange failed!!!! matrix_dst dim0")) << m_log.text();
}

// The ROI list is the input whose rows hold 4 or 5 values, whichever slot it takes; exactly one
// input may look like one. A refusal of the operator fails the run, and int32_q12 outputs
// saturate and cover the ROIs of the run.
TEST_F(Nn_TwoStage, roiAlignFindsTheRoiListByItsRowLength) {
    zvop_matrix_t f = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32F, {}, "feat");
    // Rows of four values carry only the box corners, with no image index in front.
    zvop_matrix_t r4 = matrix({2, 4}, ZVOP_MATRIX_32F, {}, "rois4");
    fill(f, std::vector<float>(16, 0.5f));
    fill(r4, {0, 0, 40, 40, 0, 0, 40, 40});
    zvop_matrix_t out = matrix({2, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "first", "consumer");
    // The ROI list is the first bottom here, the reverse of the other tests, and the node must
    // still use it as the list.
    CRegisterNode* n = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "ra", "bottom": ["rois4", "feat"], "top": ["first"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(-1, n->run()) << "nothing to write into before the creation";
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, n->run()) << m_log.text();
    for (float v : floats(out, 8)) EXPECT_FLOAT_EQ(v, 0.5f);

    // In the first case both inputs have a second dimension of 4 or 5, in the second neither has,
    // so the choice fails once for too many candidates and once for none.
    struct Case {
        std::vector<int32_t> feature, rois;
        const char* why;
    } ambiguous[] = {
        {{1, 4, 4, 4}, {2, 5}, "four channels look like ROI rows too"},
        {{1, 3, 4, 4}, {2, 6}, "rows of six values are no ROI list"},
    };
    int k = 0;
    for (const Case& c : ambiguous) {
        const std::string tag = std::to_string(k++);
        matrix(c.feature, ZVOP_MATRIX_32F, {}, "af" + tag);
        matrix(c.rois, ZVOP_MATRIX_32F, {}, "ar" + tag);
        // The output gets the shape a valid run would need, so the creation passes and the run has
        // only the unclear ROI list to complain about.
        matrix({c.rois[0], c.feature[1], 2, 2}, ZVOP_MATRIX_32F, {}, "ao" + tag, "consumer");
        CRegisterNode* a = make<CRegisterNode>(R"({"type": "RoiAlign", "name": "a)" + tag +
                                               R"(", "bottom": ["af)" + tag + R"(", "ar)" + tag +
                                               R"("], "top": ["ao)" + tag + R"("], "param":
                                               {"pooled_w": 2, "pooled_h": 2,
                                               "spatial_scale": 0.0625}})");
        ASSERT_NE(a, nullptr) << c.why;
        ASSERT_EQ(0, a->create()) << c.why;
        // Both cases log the same text, so the log is emptied before each run to make sure the
        // message belongs to it.
        m_log.clear();
        EXPECT_EQ(-1, a->run()) << c.why;
        EXPECT_TRUE(m_log.has("exactly one input must hold ROI rows of 4 or 5 values")) << c.why;
    }

    // A scale of 0 passes the definition; the operator refuses it and the run fails.
    matrix({2, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "zeroed", "consumer");
    // The same parameters with a scale of 0.0625 run above, so the zero scale alone causes the
    // failure.
    CRegisterNode* zero = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "zero", "bottom": ["feat", "rois4"], "top": ["zeroed"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0}})");
    ASSERT_NE(zero, nullptr);
    ASSERT_EQ(0, zero->create());
    m_log.clear();
    EXPECT_EQ(-1, zero->run());
    // The operator's own code, -2, appears only in the log; the node's run reports -1.
    EXPECT_TRUE(m_log.has("nnx ALG_Utils_RoiAlign failed -2"));

    // Other output types go through the framework's conversion of the float patches.
    zvop_matrix_t whole = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32F, {}, "whole");
    // A whole number comes out of the integer conversion the same whether it rounds or truncates,
    // so the test does not fix that choice.
    fill(whole, std::vector<float>(16, 3.0f));
    zvop_matrix_t ints = matrix({2, 1, 2, 2}, ZVOP_MATRIX_32S, {}, "ints", "consumer");
    CRegisterNode* conv = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "conv", "bottom": ["whole", "rois4"], "top": ["ints"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(conv, nullptr);
    ASSERT_EQ(0, conv->create()) << m_log.text();
    ASSERT_EQ(0, conv->run()) << m_log.text();
    ZVOP_Matrix_Read(ints);
    const int32_t* iv = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(ints, nullptr));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(iv[i], 3) << i;

    // Values beyond the int32_q12 range saturate; the output's active rows are the ROIs'.
    zvop_matrix_t big = matrix({1, 1, 4, 4}, ZVOP_MATRIX_32F, {}, "big");
    // The output has room for four ROIs while the list holds two, which lets the active range
    // below differ from the full size.
    zvop_matrix_t q = matrix({4, 1, 2, 2}, ZVOP_MATRIX_32S_Q12, {}, "q", "consumer");
    CRegisterNode* sat = make<CRegisterNode>(
        R"({"type": "RoiAlign", "name": "sat", "bottom": ["big", "rois4"], "top": ["q"],
            "param": {"pooled_w": 2, "pooled_h": 2, "spatial_scale": 0.0625}})");
    ASSERT_NE(sat, nullptr);
    ASSERT_EQ(0, sat->create()) << m_log.text();
    // The second value reverses the sign and writes over the first result, so both ends of the
    // range are reached with one node.
    for (float value : {1e6f, -1e6f}) {
        fill(big, std::vector<float>(16, value));
        ASSERT_EQ(0, sat->run()) << m_log.text();
        ZVOP_Matrix_Read(q);
        const int32_t* v = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(q, nullptr));
        // 1e6 * 4096 is about 4.1e9, well over the largest int32 of 2147483647, so a plain cast
        // would not give a defined value. Only the eight values of the two ROIs are checked.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], value > 0 ? INT32_MAX : INT32_MIN) << i;
        int32_t start = -1, length = -1;
        // Both variables start at -1, so the expected 0 and 2 can only come from the call.
        ASSERT_EQ(0, ZVOP_Matrix_GetActiveRange(q, 0, &start, &length));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 2);
    }
}

TEST_F(Nn_TwoStage, proposalThenRoiAlignOnTheEngine) {
    ASSERT_TRUE(open("two_stage.nnx")) << m_log.text();
    // These sizes must match the inputs of the model file, because fill copies by the length of
    // the vector.
    const int A = 3, H = 6, W = 8, C = 2;
    const std::vector<float> score = randomValues(2 * A * H * W, 31, 0.0f, 1.0f);
    const std::vector<float> delta = randomValues(4 * A * H * W, 32, -0.2f, 0.2f);
    const std::vector<float> fmap = randomValues(C * H * W, 33, -1.0f, 1.0f);
    // The pairs hold pointers so that the vectors are not copied into the list; the vectors
    // outlive the loop.
    for (const auto& in : {std::make_pair("score_in", &score), std::make_pair("delta_in", &delta),
                           std::make_pair("fmap_in", &fmap)}) {
        zvop_matrix_t m = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, in.first, &m)) << in.first;
        fill(m, *in.second);
    }
    // The inputs are filled once and run twice. The second run must not be disturbed by row counts
    // or data left from the first.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
        int32_t type = -1;
        zvop_matrix_t pooled = nullptr, rois = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "pooled", &type, &pooled));
        // The proposals pass between the two nodes inside the net, so they are read from the
        // workspace by buffer name and producing node and not as an engine result.
        ASSERT_EQ(0, workspace()->get_buffer_matrix("rois", "proposal", &rois));
        const int32_t R = nodetest::activeLengthOf(rois);
        ASSERT_GT(R, 0);
        ASSERT_LE(R, 20);
        // The number of proposals is known only after the run, so the pooled output has to take
        // over the active length of the ROI list.
        EXPECT_EQ(nodetest::activeLengthOf(pooled), R);
        const std::vector<float> roiRows = floats(rois, static_cast<size_t>(R) * 5);
        // The reference starts from the ROIs the engine itself produced, so a difference here
        // points at the pooling or the hand-over between the nodes, not at the choice of boxes.
        const std::vector<float> want =
            roiAlignReference(fmap, 1, C, H, W, roiRows, R, 3, 3, 0.0625f, 2);
        const std::vector<float> got = floats(pooled, want.size());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5f) << i;
    }
}
