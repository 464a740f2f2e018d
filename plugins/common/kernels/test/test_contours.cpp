#include <cstring>
#include <opencv2/imgproc.hpp>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

struct Found {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    bool atBuffer = false;  // the result's contours at the buffer's CPU address
};

struct Buffer {
    Buffer() { EXPECT_EQ(ZVOP_Buffer_Create(&b, 64, nullptr, nullptr, 4), 0); }
    ~Buffer() { ZVOP_Buffer_Destroy(b); }
    zvop_buffer_t b = nullptr;
};

int find(Handle& h, const cv::Mat& img, int mode, int method, Found* out, int ox = 0, int oy = 0) {
    Mat src(img, ZVOP_MATRIX_8U);
    Buffer buf;
    zvivs_alg_utils_find_contours_param_tag p{};
    p.mode = mode;
    p.method = method;
    p.offset_x = ox;
    p.offset_y = oy;
    zvivs_alg_utils_find_contours_result_tag r{};
    const int rc = ZVIVS_ALG_Utils_FindContours(h.h, src.get(), buf.b, &p, &r);
    out->atBuffer =
        r.contours != nullptr && static_cast<void*>(r.contours) == ZVOP_Buffer_Ptr(buf.b);
    out->contours.clear();
    out->hierarchy.clear();
    for (int i = 0; i < r.contour_num; ++i) {
        const zvivs_alg_utils_contour_t& c = r.contours[i];
        std::vector<cv::Point> pts;
        for (int k = 0; k < c.point_num; ++k) pts.emplace_back(c.points[k].x, c.points[k].y);
        out->contours.push_back(pts);
        out->hierarchy.emplace_back(c.next, c.prev, c.first_child, c.parent);
    }
    return rc;
}

bool sameUpToStart(const std::vector<cv::Point>& a, const std::vector<cv::Point>& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    for (size_t s = 0; s < b.size(); ++s) {
        if (b[s] != a[0]) continue;
        bool all = true;
        for (size_t k = 0; k < a.size() && all; ++k) all = a[k] == b[(s + k) % b.size()];
        if (all) return true;
    }
    return false;
}

cv::Mat regions(int rows, int cols, unsigned seed) {
    cv::Mat noise = kvkt::randomMat(rows, cols, CV_8U, 0, 256, seed);
    cv::Mat bin = noise > 120, out;
    cv::morphologyEx(bin, out, cv::MORPH_CLOSE, cv::Mat::ones(3, 3, CV_8U));
    cv::morphologyEx(out, out, cv::MORPH_OPEN, cv::Mat::ones(2, 2, CV_8U));
    out |= noise > 252;  // single pixels and thin links
    cv::Mat holes = noise < 8;
    out.setTo(0, holes);
    return out;
}

}  // namespace

// Every retrieval mode and approximation equals OpenCV's contours (points up to the cyclic start)
// and hierarchy.
TEST(Kernels_FindContours, everyModeAndMethodEqualsOpenCv) {
    Handle h;
    for (unsigned seed : {3u, 4u, 5u, 6u}) {
        const cv::Mat img = regions(36, 44, seed);
        for (int mode = 0; mode <= 3; ++mode)
            for (int method = 1; method <= 4; ++method) {
                Found ours;
                ASSERT_EQ(find(h, img, mode, method, &ours), 0);
                std::vector<std::vector<cv::Point>> theirs;
                std::vector<cv::Vec4i> hierarchy;
                cv::findContours(img.clone(), theirs, hierarchy, mode, method);
                ASSERT_EQ(ours.contours.size(), theirs.size())
                    << "seed " << seed << " mode " << mode << " method " << method;
                ASSERT_LT(theirs.size(), 126u) << "markers are not reused in these images";
                for (size_t i = 0; i < theirs.size(); ++i) {
                    EXPECT_TRUE(sameUpToStart(ours.contours[i], theirs[i]))
                        << "seed " << seed << " mode " << mode << " method " << method
                        << " contour " << i;
                    EXPECT_EQ(ours.hierarchy[i], hierarchy[i])
                        << "seed " << seed << " mode " << mode << " contour " << i;
                }
            }
    }
}

TEST(Kernels_FindContours, smallShapesOffsetsAndNesting) {
    Handle h;
    Found f;
    cv::Mat img = cv::Mat::zeros(6, 6, CV_8U);
    ASSERT_EQ(find(h, img, 1, 1, &f), 0);
    EXPECT_TRUE(f.contours.empty());
    EXPECT_TRUE(f.atBuffer) << "no contour: the result still points at the caller's buffer";

    img.at<uint8_t>(0, 0) = 9;
    ASSERT_EQ(find(h, img, 3, 1, &f, 10, 20), 0);
    ASSERT_EQ(f.contours.size(), 1u);
    EXPECT_EQ(f.contours[0], std::vector<cv::Point>{cv::Point(10, 20)});
    EXPECT_EQ(f.hierarchy[0], cv::Vec4i(-1, -1, -1, -1));

    img.setTo(0);
    img(cv::Rect(1, 1, 3, 3)) = 255;
    ASSERT_EQ(find(h, img, 1, 1, &f), 0);
    EXPECT_EQ(f.contours[0], (std::vector<cv::Point>{
                                 {1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}}));
    ASSERT_EQ(find(h, img, 1, 2, &f), 0);
    EXPECT_EQ(f.contours[0], (std::vector<cv::Point>{{1, 1}, {1, 3}, {3, 3}, {3, 1}}));

    cv::Mat ring = cv::Mat::zeros(9, 9, CV_8U);
    ring(cv::Rect(1, 1, 7, 7)) = 1;
    ring(cv::Rect(3, 3, 3, 3)) = 0;
    ASSERT_EQ(find(h, ring, 3, 2, &f), 0);
    ASSERT_EQ(f.contours.size(), 2u);
    EXPECT_EQ(f.hierarchy[0], cv::Vec4i(-1, -1, 1, -1));
    EXPECT_EQ(f.hierarchy[1], cv::Vec4i(-1, -1, -1, 0));
    ASSERT_EQ(find(h, ring, 0, 2, &f), 0);
    EXPECT_EQ(f.contours.size(), 1u);
    ASSERT_EQ(find(h, ring, 1, 2, &f), 0);
    ASSERT_EQ(f.contours.size(), 2u);
    EXPECT_EQ(f.hierarchy[0], cv::Vec4i(1, -1, -1, -1));
    EXPECT_EQ(f.hierarchy[1], cv::Vec4i(-1, 0, -1, -1));
    EXPECT_EQ(f.contours[0].front(), cv::Point(2, 3)) << "the hole comes first";

    cv::Mat two = cv::Mat::zeros(6, 9, CV_8U);
    two(cv::Rect(0, 0, 2, 2)) = 1;
    two(cv::Rect(5, 3, 2, 2)) = 1;
    ASSERT_EQ(find(h, two, 0, 1, &f), 0);
    ASSERT_EQ(f.contours.size(), 2u);
    EXPECT_EQ(f.contours[0].front(), cv::Point(5, 3)) << "the blob found later is contour 0";
}

// More contours than marker values: the markers are used again, and a new border still finds its
// parent among the contours that share the marker at its left, by their bounding rectangles.
TEST(Kernels_FindContours, reusedMarkersKeepTheNesting) {
    Handle h;
    cv::Mat img = cv::Mat::zeros(90, 120, CV_8U);
    img(cv::Rect(1, 1, 118, 88)) = 1;  // a frame around everything
    img(cv::Rect(2, 2, 116, 86)) = 0;
    for (int y = 4; y + 5 < 88; y += 6)
        for (int x = 4; x + 5 < 118; x += 6) {
            img(cv::Rect(x, y, 5, 5)) = 1;  // rings, every other one with a dot inside
            img(cv::Rect(x + 1, y + 1, 3, 3)) = 0;
            if ((x / 6 + y / 6) % 2) img.at<uint8_t>(y + 2, x + 2) = 1;
        }
    // Random regions with holes and islands in them, the shared markers spread over the image.
    cv::Mat busy = regions(120, 160, 9);
    for (const cv::Mat& m : {img, busy})
        for (int mode : {2, 3})
            for (int method : {1, 2}) {
                Found ours;
                ASSERT_EQ(find(h, m, mode, method, &ours), 0);
                std::vector<std::vector<cv::Point>> theirs;
                std::vector<cv::Vec4i> hierarchy;
                cv::findContours(m.clone(), theirs, hierarchy, mode, method);
                ASSERT_GT(theirs.size(), 300u);
                ASSERT_EQ(ours.contours.size(), theirs.size()) << "mode " << mode;
                for (size_t i = 0; i < theirs.size(); ++i) {
                    ASSERT_TRUE(sameUpToStart(ours.contours[i], theirs[i]))
                        << "mode " << mode << " method " << method << " contour " << i;
                    ASSERT_EQ(ours.hierarchy[i], hierarchy[i])
                        << "mode " << mode << " method " << method << " contour " << i;
                }
            }
}

// The image is taken as last written on the hardware side, and the records and points are handed
// over as the CPU's writing, so that a later hardware reader of the buffer sees them.
TEST(Kernels_FindContours, sourceAndBufferAreHandedOver) {
    Handle h;
    Mat src(6, 6, ZVOP_MATRIX_8U);
    src.view().setTo(0);
    ZVOP_Matrix_Write_HW(src.get());
    for (int y = 1; y < 4; ++y) std::memset(ZVOP_Matrix_Ptr_HW(src.get(), y, 1), 255, 3);
    Buffer buf;
    ASSERT_EQ(ZVOP_Buffer_ReCreate(buf.b, 4096, nullptr, nullptr), 0);
    ZVOP_Buffer_ReadWrite_HW(buf.b);
    std::memset(ZVOP_Buffer_Ptr_HW(buf.b), 0xEE, 4096);
    zvivs_alg_utils_find_contours_param_tag p{};
    p.mode = 1;
    p.method = 2;
    zvivs_alg_utils_find_contours_result_tag r{};
    ASSERT_EQ(ZVIVS_ALG_Utils_FindContours(h.h, src.get(), buf.b, &p, &r), 0);
    ASSERT_EQ(r.contour_num, 1);
    ASSERT_EQ(r.contours[0].point_num, 4);
    EXPECT_EQ(r.contours[0].points[2].x, 3);
    EXPECT_EQ(r.contours[0].points[2].y, 3);
    ZVOP_Buffer_ReadWrite_HW(buf.b);
    EXPECT_EQ(std::memcmp(ZVOP_Buffer_Ptr_HW(buf.b), r.contours, 32 + 4 * 8), 0);
}

// The dominant points of the last contour found, with the work memory nearly full: single pixels
// ahead of it take up the room, count by count, until its Teh-Chin records (the spare one that its
// wrapping run of survivors uses included) just fit, and then no longer do. Every count gives
// OpenCV's points and hierarchy, whether the records fit there or the scan starts again in more
// memory.
TEST(Kernels_FindContours, dominantPointsWithTheWorkMemoryNearlyFullEqualOpenCv) {
    // An outline whose first and last chain positions both survive as one run of two.
    const char* shape[] = {"..#.##", ".#####", "##...."};
    for (int method : {3, 4})
        for (int n = 1200; n <= 1300; ++n) {
            Handle h;  // each count starts from a unit that has no work memory yet
            cv::Mat img = cv::Mat::zeros(47, 248, CV_8U);
            for (int i = 0; i < n; ++i) img.at<uint8_t>(2 * (i / 124), 2 * (i % 124)) = 1;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 6; ++x)
                    if (shape[y][x] == '#') img.at<uint8_t>(30 + y, 60 + x) = 255;
            Found ours;
            ASSERT_EQ(find(h, img, 1, method, &ours), 0);
            std::vector<std::vector<cv::Point>> theirs;
            std::vector<cv::Vec4i> hierarchy;
            cv::findContours(img.clone(), theirs, hierarchy, 1, method);
            ASSERT_EQ(ours.contours.size(), theirs.size()) << "method " << method << " count " << n;
            for (size_t i = 0; i < theirs.size(); ++i) {
                ASSERT_TRUE(sameUpToStart(ours.contours[i], theirs[i]))
                    << "method " << method << " count " << n << " contour " << i;
                ASSERT_EQ(ours.hierarchy[i], hierarchy[i])
                    << "method " << method << " count " << n << " contour " << i;
            }
        }
}

TEST(Kernels_FindContours, refusedModesAndGrowingBuffers) {
    Handle h;
    Mat src(5, 5, ZVOP_MATRIX_8U);
    src.view().setTo(1);
    Buffer buf;
    zvivs_alg_utils_find_contours_param_tag p{};
    p.mode = 4;
    p.method = 1;
    zvivs_alg_utils_find_contours_result_tag r{};
    std::string out =
        kvkt::stdoutOf([&] { EXPECT_EQ(FindContours_c(h.unit(), src.get(), buf.b, &p, &r), 0); });
    EXPECT_EQ(r.contour_num, 0);
    EXPECT_NE(out.find("FindContours supports only 8UC1 images"), std::string::npos);
    p.mode = 1;
    p.method = 5;
    out = kvkt::stdoutOf([&] { EXPECT_EQ(FindContours_c(h.unit(), src.get(), buf.b, &p, &r), 0); });
    EXPECT_NE(out.find("invalid method!"), std::string::npos);
    EXPECT_EQ(r.contour_num, 0) << "a refused method finds no contour";
    Mat wrong(5, 5, ZVOP_MATRIX_16U);
    p.method = 1;
    EXPECT_EQ(FindContours_c(h.unit(), wrong.get(), buf.b, &p, &r), -1);

    // A caller's buffer over memory of its own cannot be made larger: the call fails and the
    // result stays zeroed.
    alignas(8) uint8_t own[64];
    zvop_buffer_t fixed = nullptr;
    ASSERT_EQ(ZVOP_Buffer_Create(&fixed, sizeof own, own, nullptr, ZVOP_SYNC_CPU_VALID), 0);
    p.mode = 1;
    p.method = 1;
    r.contour_num = 5;
    out =
        kvkt::stdoutOf([&] { EXPECT_EQ(FindContours_c(h.unit(), src.get(), fixed, &p, &r), -1); });
    EXPECT_NE(out.find("Buffer_ReCreate failed!"), std::string::npos);
    EXPECT_EQ(r.contours, nullptr);
    EXPECT_EQ(r.contour_num, 0);
    EXPECT_EQ(ZVOP_Buffer_Size(fixed), sizeof own);
    ZVOP_Buffer_Destroy(fixed);

    // Many contours: the call's block grows until they fit, the caller's buffer to what they
    // need; the block is given back, nothing stays in the unit.
    cv::Mat dots = cv::Mat::zeros(120, 160, CV_8U);
    for (int y = 0; y < 120; y += 2)
        for (int x = 0; x < 160; x += 2) dots.at<uint8_t>(y, x) = 1;
    Found f;
    ASSERT_EQ(find(h, dots, 1, 1, &f), 0);
    EXPECT_EQ(f.contours.size(), 60u * 80u);
    EXPECT_TRUE(h.unit()->scratch.empty());
}

// Dominant points of many small outlines: ties between neighbouring survivors and straight
// stretches inside the region of support are met here far more often than in large regions.
TEST(Kernels_FindContours, dominantPointsOfManySmallShapesEqualOpenCv) {
    Handle h;
    for (unsigned seed = 0; seed < 6000; ++seed) {
        const cv::Mat noise =
            kvkt::randomMat(7 + seed % 5, 8 + seed % 7, CV_8U, 0, 256, 1000 + seed);
        const cv::Mat img = noise > (60 + 40 * (seed % 4));
        for (int method : {3, 4}) {
            Found ours;
            ASSERT_EQ(find(h, img, 1, method, &ours), 0);
            std::vector<std::vector<cv::Point>> theirs;
            std::vector<cv::Vec4i> hierarchy;
            cv::findContours(img.clone(), theirs, hierarchy, 1, method);
            ASSERT_EQ(ours.contours.size(), theirs.size()) << "seed " << seed;
            for (size_t i = 0; i < theirs.size(); ++i)
                ASSERT_TRUE(sameUpToStart(ours.contours[i], theirs[i]))
                    << "seed " << seed << " method " << method << " contour " << i;
        }
    }
}
