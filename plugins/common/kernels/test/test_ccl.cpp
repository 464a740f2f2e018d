#include <algorithm>
#include <map>
#include <opencv2/imgproc.hpp>
#include <tuple>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

using Info = zvivs_alg_utils_CCL_output_label_info_t;

struct Stats {
    explicit Stats(uint64_t bytes) {
        EXPECT_EQ(ZVOP_Buffer_Create(&b, bytes, nullptr, nullptr, 4), 0);
    }
    ~Stats() { ZVOP_Buffer_Destroy(b); }
    uint64_t active() const {
        uint64_t s = 0, l = 0;
        ZVOP_Buffer_GetActiveRange(b, &s, &l);
        return l;
    }
    const Info* records() const {
        ZVOP_Buffer_Read(b);
        return static_cast<const Info*>(ZVOP_Buffer_Ptr(b));
    }
    zvop_buffer_t b = nullptr;
};

zvivs_alg_utils_ccl2_param_tag ccl(int connectivity, int minArea, int maxArea) {
    zvivs_alg_utils_ccl2_param_tag c{};
    c.connectivity = connectivity;
    c.ccl_step = 1;
    c.init_area = 1;
    c.min_area = minArea;
    c.max_area = maxArea;
    return c;
}

cv::Mat blobs(int rows, int cols, unsigned seed) {
    cv::Mat m = kvkt::randomMat(rows, cols, CV_8U, 0, 256, seed);
    cv::Mat bin = m > 150;
    cv::Mat out;
    cv::morphologyEx(bin, out, cv::MORPH_OPEN, cv::Mat::ones(2, 2, CV_8U));
    out |= (m > 250);  // scattered single pixels and diagonal contacts
    return out;
}

}  // namespace

// Components, rectangles and areas equal OpenCV's at both connectivities, and the labels split
// the foreground the same way.
TEST(Kernels_CCL, componentsEqualOpenCv) {
    Handle h;
    for (int connectivity : {4, 8}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const cv::Mat bin = blobs(97, 133, seed);
            Mat src(bin, ZVOP_MATRIX_8U), labels(97, 133, ZVOP_MATRIX_32S);
            labels.view().setTo(0);
            Stats stats(32 * 8192);
            auto c = ccl(connectivity, 0, 97 * 133);
            ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, labels.ref(), &stats.b, &c), 0);
            cv::Mat cvLabels, cvStats, centroids;
            const int n = cv::connectedComponentsWithStats(bin, cvLabels, cvStats, centroids,
                                                           connectivity, CV_32S);
            ASSERT_EQ(stats.active(), 32u * (n - 1)) << connectivity << " " << seed;
            std::multiset<std::tuple<int, int, int, int, int>> ours, theirs;
            for (int i = 0; i < n - 1; ++i) {
                const Info& r = stats.records()[i];
                EXPECT_EQ(r.label, i + 1);
                ours.insert({r.left, r.top, r.right - 1, r.bottom - 1, r.area});
            }
            for (int i = 1; i < n; ++i) {
                const int* s = cvStats.ptr<int>(i);
                theirs.insert({s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP],
                               s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] - 1,
                               s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] - 1,
                               s[cv::CC_STAT_AREA]});
            }
            EXPECT_TRUE(ours == theirs) << connectivity << " " << seed;
            std::map<int, int> toTheirs, toOurs;
            const cv::Mat ourLabels = labels.view();
            for (int y = 0; y < bin.rows; ++y)
                for (int x = 0; x < bin.cols; ++x) {
                    const int a = ourLabels.at<int>(y, x), b = cvLabels.at<int>(y, x);
                    ASSERT_EQ(a == 0, b == 0);
                    if (!a) continue;
                    ASSERT_EQ(toTheirs.emplace(a, b).first->second, b);
                    ASSERT_EQ(toOurs.emplace(b, a).first->second, a);
                }
        }
    }
}

TEST(Kernels_CCL, shapesAreasAndTheRecordCapacity) {
    Handle h;
    // Two pixels touching at a corner, a U and a pixel in the last column.
    cv::Mat bin = cv::Mat::zeros(8, 12, CV_8U);
    bin.at<uint8_t>(0, 0) = bin.at<uint8_t>(1, 1) = 1;
    bin(cv::Rect(4, 2, 1, 4)) = 1;
    bin(cv::Rect(6, 2, 1, 4)) = 1;
    bin(cv::Rect(4, 5, 3, 1)) = 1;
    bin.at<uint8_t>(6, 11) = 255;
    for (int connectivity : {8, 4}) {
        Mat src(bin, ZVOP_MATRIX_8U), labels(8, 12, ZVOP_MATRIX_16U);
        labels.view().setTo(0);
        Stats stats(32 * 16);
        auto c = ccl(connectivity, 0, 96);
        ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, labels.ref(), &stats.b, &c), 0);
        const int n = connectivity == 8 ? 3 : 4;
        ASSERT_EQ(stats.active(), 32u * n);
        const Info& last = stats.records()[n - 1];
        EXPECT_EQ(last.left, 11);
        EXPECT_EQ(last.right, 12);
        EXPECT_EQ(last.top, 6);
        EXPECT_EQ(last.bottom, 7);
        EXPECT_EQ(last.area, 1);
        const Info& u = stats.records()[n - 2];
        EXPECT_EQ(u.area, 9);
        // The U's root is the run of its left arm: the label order follows the roots.
        EXPECT_EQ(labels.view().at<uint16_t>(2, 6), labels.view().at<uint16_t>(2, 4));
    }

    // A connectivity other than 4 or 8 (only a direct call can pass one) is logged and labels as
    // 8 does: the corner pair is one component. 4 and 8 log nothing.
    for (int connectivity : {8, 4, 5}) {
        Mat src(bin, ZVOP_MATRIX_8U), labels(8, 12, ZVOP_MATRIX_16U);
        Stats stats(32 * 16);
        LogCapture log;
        ASSERT_EQ(CCL_c(h.unit(), src.ref(), 1, connectivity, 0, labels.ref(), &stats.b), 0);
        EXPECT_EQ(log.has("connectivity only support 4 or 8"), connectivity == 5) << log.text();
        EXPECT_EQ(stats.active(), 32u * (connectivity == 4 ? 4 : 3)) << connectivity;
    }

    // min_area 5: a 3-pixel blob takes no number and is cleared; the 6-pixel blob after it is 1.
    cv::Mat two = cv::Mat::zeros(6, 10, CV_8U);
    two(cv::Rect(0, 0, 3, 1)) = 1;
    two(cv::Rect(5, 3, 3, 2)) = 1;
    Mat src(two, ZVOP_MATRIX_8U), labels(6, 10, ZVOP_MATRIX_8U);
    labels.view().setTo(200);
    Stats stats(32 * 4);
    auto c = ccl(8, 5, 60);
    ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, labels.ref(), &stats.b, &c), 0);
    EXPECT_EQ(stats.active(), 32u);
    EXPECT_EQ(labels.view().at<uint8_t>(0, 1), 0);
    EXPECT_EQ(labels.view().at<uint8_t>(4, 6), 1);
    EXPECT_EQ(labels.view().at<uint8_t>(2, 2), 200) << "background keeps the old contents";

    // Room for two records and three blobs: the third keeps the old values.
    cv::Mat three = cv::Mat::zeros(5, 9, CV_8U);
    three.at<uint8_t>(0, 0) = three.at<uint8_t>(2, 4) = three.at<uint8_t>(4, 8) = 1;
    Mat s3(three, ZVOP_MATRIX_8U), l3(5, 9, ZVOP_MATRIX_8U);
    l3.view().setTo(99);
    Stats small(64);
    c = ccl(8, 0, 45);
    ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, s3.ref(), 1, l3.ref(), &small.b, &c), 0);
    EXPECT_EQ(small.active(), 64u);
    EXPECT_EQ(l3.view().at<uint8_t>(0, 0), 1);
    EXPECT_EQ(l3.view().at<uint8_t>(2, 4), 2);
    EXPECT_EQ(l3.view().at<uint8_t>(4, 8), 99);

    // No foreground: no record, nothing written.
    Mat empty(5, 9, ZVOP_MATRIX_8U), le(5, 9, ZVOP_MATRIX_8U);
    empty.view().setTo(0);
    le.view().setTo(5);
    ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, empty.ref(), 1, le.ref(), &small.b, &c), 0);
    EXPECT_EQ(small.active(), 0u);
    EXPECT_EQ(cv::countNonZero(le.view() != 5), 0);
}

// A statistics buffer without room for one record labels nothing (it would be written past).
TEST(Kernels_CCL, noRoomForARecordLabelsNothing) {
    Handle h;
    cv::Mat bin = cv::Mat::zeros(4, 4, CV_8U);
    bin.at<uint8_t>(1, 1) = 1;
    Mat src(bin, ZVOP_MATRIX_8U), labels(4, 4, ZVOP_MATRIX_8U);
    labels.view().setTo(7);
    Stats tiny(16);
    ASSERT_EQ(CCL_c(h.unit(), src.ref(), 1, 8, 0, labels.ref(), &tiny.b), 0);
    EXPECT_EQ(tiny.active(), 0u);
    EXPECT_EQ(labels.view().at<uint8_t>(1, 1), 7);

    LogCapture log;
    Mat wrong(4, 4, ZVOP_MATRIX_32F);
    EXPECT_EQ(CCL_c(h.unit(), wrong.ref(), 1, 8, 0, labels.ref(), &tiny.b), -1);
    EXPECT_TRUE(log.has("src type support u8c1 and u16c1, 5 is not supported"));
}

// A blob of exactly min_area pixels is labelled. A later image of an unserved source type fails
// the call before any image is written; an unserved label type fails at its image, after the
// earlier images are complete.
TEST(Kernels_CCL, minimumAreaIncludedAndTypeRefusalsPerImage) {
    Handle h;
    cv::Mat bin = cv::Mat::zeros(4, 8, CV_8U);
    bin(cv::Rect(0, 0, 3, 2)) = 1;  // 6 pixels
    bin(cv::Rect(5, 3, 3, 1)) = 1;  // 3 pixels
    Mat src(bin, ZVOP_MATRIX_8U), labels(4, 8, ZVOP_MATRIX_8U);
    labels.view().setTo(9);
    Stats stats(32 * 4);
    ASSERT_EQ(CCL_c(h.unit(), src.ref(), 1, 8, 6, labels.ref(), &stats.b), 0);
    ASSERT_EQ(stats.active(), 32u);
    EXPECT_EQ(stats.records()[0].area, 6);
    EXPECT_EQ(labels.view().at<uint8_t>(1, 2), 1);
    EXPECT_EQ(labels.view().at<uint8_t>(3, 6), 0);

    LogCapture log;
    Mat wrongSrc(4, 8, ZVOP_MATRIX_32F), first(4, 8, ZVOP_MATRIX_8U), second(4, 8, ZVOP_MATRIX_8U),
        wrongLabels(4, 8, ZVOP_MATRIX_32F);
    first.view().setTo(9);
    second.view().setTo(9);
    Stats s0(32 * 4), s1(32 * 4);
    zvop_buffer_t bufs[2] = {s0.b, s1.b};
    zvop_matrix_t badSources[2] = {src.get(), wrongSrc.get()},
                  outs[2] = {first.get(), second.get()};
    EXPECT_EQ(CCL_c(h.unit(), badSources, 2, 8, 0, outs, bufs), -1);
    EXPECT_TRUE(log.has("src type support u8c1 and u16c1, 5 is not supported"));
    EXPECT_EQ(cv::countNonZero(first.view() != 9), 0);

    zvop_matrix_t sources[2] = {src.get(), src.get()},
                  badOuts[2] = {first.get(), wrongLabels.get()};
    wrongLabels.view().setTo(4.0f);
    EXPECT_EQ(CCL_c(h.unit(), sources, 2, 8, 0, badOuts, bufs), -1);
    EXPECT_TRUE(log.has("labels_data_type 5 is not supported"));
    EXPECT_EQ(first.view().at<uint8_t>(1, 2), 1);
    EXPECT_EQ(first.view().at<uint8_t>(3, 6), 2);
    EXPECT_EQ(s0.active(), 64u);
    EXPECT_EQ(cv::countNonZero(wrongLabels.view() != 4.0f), 0);

    // Run columns and rectangles are 16-bit: an image of 32768 columns is refused, one of 32767
    // is labelled.
    for (int cols : {32767, 32768}) {
        Mat wide(1, cols, ZVOP_MATRIX_8U), wideLabels(1, cols, ZVOP_MATRIX_16U);
        wide.view().setTo(0);
        wide.view().at<uint8_t>(0, cols - 1) = 1;
        wideLabels.view().setTo(9);
        Stats one(32);
        EXPECT_EQ(CCL_c(h.unit(), wide.ref(), 1, 8, 0, wideLabels.ref(), &one.b),
                  cols > 32767 ? -1 : 0);
        EXPECT_EQ(wideLabels.view().at<uint16_t>(0, cols - 1), cols > 32767 ? 9 : 1) << cols;
    }
}

// A small image, then one with many more runs: the second call still labels every run, and
// neither keeps its runs' memory in the unit.
TEST(Kernels_CCL, aLaterImageWithMoreRunsThanTheScratchHeld) {
    Handle h;
    cv::Mat dot = cv::Mat::zeros(2, 2, CV_8U);
    dot.at<uint8_t>(0, 0) = 1;
    Mat small(dot, ZVOP_MATRIX_8U), smallLabels(2, 2, ZVOP_MATRIX_8U);
    Stats one(32);
    ASSERT_EQ(CCL_c(h.unit(), small.ref(), 1, 4, 0, smallLabels.ref(), &one.b), 0);

    cv::Mat board(64, 64, CV_8U);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) board.at<uint8_t>(y, x) = (x + y) % 2;
    Mat src(board, ZVOP_MATRIX_8U), labels(64, 64, ZVOP_MATRIX_16U);
    Stats stats(32 * 4096);
    ASSERT_EQ(CCL_c(h.unit(), src.ref(), 1, 4, 0, labels.ref(), &stats.b), 0);
    EXPECT_EQ(stats.active(), 32u * 2048);
    EXPECT_EQ(stats.records()[2047].label, 2048);
    EXPECT_EQ(labels.view().at<uint16_t>(63, 62), 2048);
    EXPECT_TRUE(h.unit()->scratch.empty());
}

// The statistics buffer is taken over for CPU writing: records written over a buffer whose
// hardware side was written last are what a later CPU read sees.
TEST(Kernels_CCL, recordsReplaceStatisticsTheHardwareWroteLast) {
    Handle h;
    Mat src(4, 6, ZVOP_MATRIX_8U), lab(4, 6, ZVOP_MATRIX_8U);
    src.view().setTo(0);
    src.view()(cv::Rect(1, 1, 3, 2)) = 1;
    Stats st(2 * sizeof(Info));
    ZVOP_Buffer_ReadWrite_HW(st.b);
    auto* hw = static_cast<uint8_t*>(ZVOP_Buffer_Ptr_HW(st.b));
    ASSERT_NE(hw, nullptr);
    std::fill(hw, hw + 2 * sizeof(Info), uint8_t{0xEE});
    const auto c = ccl(8, 0, 24);
    ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, lab.ref(), &st.b, &c), 0);
    ASSERT_EQ(st.active(), sizeof(Info));
    const Info& r = st.records()[0];
    EXPECT_EQ(std::make_tuple(r.label, r.left, r.top, r.right, r.bottom, r.area),
              std::make_tuple(1, int16_t{1}, int16_t{1}, int16_t{4}, int16_t{3}, 6));
}

// An image without foreground: 1023 rows of no run, the call succeeds with no record and leaves
// the labels as they were.
TEST(Kernels_CCL, anEmptyImageFitsAScratchOfOnlyItsRowHeads) {
    Handle h;
    Mat src(1023, 3, ZVOP_MATRIX_8U), lab(1023, 3, ZVOP_MATRIX_8U);
    src.view().setTo(0);
    lab.view().setTo(7);
    Stats st(sizeof(Info));
    const auto c = ccl(4, 0, 1023 * 3);
    ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, lab.ref(), &st.b, &c), 0);
    EXPECT_EQ(st.active(), 0u);
    EXPECT_EQ(cv::countNonZero(lab.view() != 7), 0);
}

// The label order is the raster order of the roots the joining leaves, not of the components'
// first pixels: a U whose arms meet in its bottom row ends under its right arm's top run, so the
// pixel between the arms, met later in a raster scan, is labelled first.
TEST(Kernels_CCL, labelOrderFollowsTheRootsTheJoiningLeaves) {
    Handle h;
    cv::Mat bin = cv::Mat::zeros(5, 8, CV_8U);
    bin(cv::Rect(0, 0, 1, 4)) = 1;  // left arm
    bin(cv::Rect(6, 0, 1, 4)) = 1;  // right arm
    bin(cv::Rect(0, 4, 7, 1)) = 1;  // bottom
    bin.at<uint8_t>(0, 3) = 1;      // between the arms, apart from both
    for (int connectivity : {4, 8}) {
        Mat src(bin, ZVOP_MATRIX_8U), labels(5, 8, ZVOP_MATRIX_8U);
        labels.view().setTo(0);
        Stats stats(32 * 4);
        auto c = ccl(connectivity, 0, 40);
        ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, labels.ref(), &stats.b, &c), 0);
        ASSERT_EQ(stats.active(), 64u) << connectivity;
        const Info& dot = stats.records()[0];
        const Info& u = stats.records()[1];
        EXPECT_EQ(std::make_tuple(dot.label, dot.left, dot.top, dot.area),
                  std::make_tuple(1, int16_t{3}, int16_t{0}, 1));
        EXPECT_EQ(std::make_tuple(u.label, u.left, u.top, u.right, u.bottom, u.area),
                  std::make_tuple(2, int16_t{0}, int16_t{0}, int16_t{7}, int16_t{5}, 15));
        const cv::Mat l = labels.view();
        EXPECT_EQ(l.at<uint8_t>(0, 3), 1);
        for (cv::Point p : {cv::Point(0, 0), cv::Point(6, 0), cv::Point(3, 4), cv::Point(6, 3)})
            EXPECT_EQ(l.at<uint8_t>(p), 2) << p << " " << connectivity;
    }
}

// Two pixels touching only at a corner, either way round, are one component with connectivity 8
// and two with connectivity 4.
TEST(Kernels_CCL, cornerContactsJoinOnlyWithConnectivityEight) {
    Handle h;
    const struct {
        cv::Point a, b;
    } pairs[] = {{{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}, {{3, 1}, {2, 2}}, {{4, 2}, {3, 3}}};
    for (const auto& p : pairs)
        for (int connectivity : {4, 8}) {
            cv::Mat bin = cv::Mat::zeros(4, 5, CV_8U);
            bin.at<uint8_t>(p.a) = bin.at<uint8_t>(p.b) = 1;
            Mat src(bin, ZVOP_MATRIX_8U), labels(4, 5, ZVOP_MATRIX_8U);
            labels.view().setTo(0);
            Stats stats(32 * 4);
            auto c = ccl(connectivity, 0, 20);
            ASSERT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, src.ref(), 1, labels.ref(), &stats.b, &c), 0);
            EXPECT_EQ(stats.active(), 32u * (connectivity == 8 ? 1 : 2))
                << p.a << " " << p.b << " " << connectivity;
        }
}

// A 16-bit source (the kernel's own entry takes one) is read element by element: a value whose
// low byte is 0 is foreground, and each element is one column.
TEST(Kernels_CCL, aSixteenBitSourceIsReadByItsElements) {
    Handle h;
    cv::Mat bin = cv::Mat::zeros(4, 6, CV_16U);
    bin(cv::Rect(2, 1, 2, 1)) = 256;
    bin.at<uint16_t>(3, 0) = 0x8000;
    Mat src(bin, ZVOP_MATRIX_16U), labels(4, 6, ZVOP_MATRIX_16U);
    labels.view().setTo(0);
    Stats stats(32 * 4);
    ASSERT_EQ(CCL_c(h.unit(), src.ref(), 1, 8, 0, labels.ref(), &stats.b), 0);
    ASSERT_EQ(stats.active(), 64u);
    const Info& a = stats.records()[0];
    const Info& b = stats.records()[1];
    EXPECT_EQ(std::make_tuple(a.label, a.left, a.top, a.right, a.bottom, a.area),
              std::make_tuple(1, int16_t{2}, int16_t{1}, int16_t{4}, int16_t{2}, 2));
    EXPECT_EQ(std::make_tuple(b.label, b.left, b.top, b.right, b.bottom, b.area),
              std::make_tuple(2, int16_t{0}, int16_t{3}, int16_t{1}, int16_t{4}, 1));
    const cv::Mat expected = (cv::Mat_<uint16_t>(4, 6) << 0, 0, 0, 0, 0, 0,  //
                              0, 0, 1, 1, 0, 0,                              //
                              0, 0, 0, 0, 0, 0,                              //
                              2, 0, 0, 0, 0, 0);
    EXPECT_EQ(cv::countNonZero(labels.view() != expected), 0);
}
