// The IVE wrappers of the SoC layer over the engine stand-in, checked against OpenCV's same
// operations on generated pictures.
#include "plugins/common/soc/zv_ive.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/soc/test/media_image.h"

using kvsoc::MediaBlock;
using kvsoc::MediaPicture;
using kvsoc::MediaPlane;

namespace {

cv::Mat randomU8(int rows, int cols, int seed) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng{uint64_t(seed)};
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Arrays of one operand over several planes.
struct Operand {
    std::vector<std::unique_ptr<MediaPlane>> planes;
    std::vector<void*> va;
    std::vector<uint64_t> pa;
    std::vector<int32_t> stride;
    Operand(int n, int w, int h, int type = CV_8UC1, int strideElems = 0) {
        for (int i = 0; i < n; i++) {
            planes.emplace_back(
                new MediaPlane(h, w, type, strideElems ? strideElems : ((w + 15) & ~15)));
            va.push_back(planes.back()->va());
            pa.push_back(planes.back()->pa());
            stride.push_back(planes.back()->strideElems);
        }
    }
    cv::Mat& mat(int i) { return planes[size_t(i)]->mat; }
};

enum class Op { And, Or, Xor, Add, AbsDiff };

int runBinary(Op op, Operand& a, Operand& b, Operand& d, std::vector<int32_t>& w,
              std::vector<int32_t>& h) {
    int n = int(w.size());
    switch (op) {
        case Op::And:
            return and_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                  b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                  d.stride.data(), n, w.data(), h.data());
        case Op::Or:
            return or_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                 b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                 d.stride.data(), n, w.data(), h.data());
        case Op::Xor:
            return xor_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                  b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                  d.stride.data(), n, w.data(), h.data());
        case Op::Add:
            return add_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                  b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                  d.stride.data(), n, w.data(), h.data(), 32768, 32768);
        default:
            return sub_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                  b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                  d.stride.data(), 0, n, w.data(), h.data(), 0);
    }
}

TEST(SocIve_Arithmetic, batchMatchesOpenCv) {
    const int W = 200, H = 120;
    struct Case {
        Op op;
        int tolerance;
    } cases[] = {{Op::And, 0}, {Op::Or, 0}, {Op::Xor, 0}, {Op::AbsDiff, 0}, {Op::Add, 1}};
    for (const auto& c : cases) {
        Operand a(3, W, H), b(3, W, H), d(3, W, H);
        std::vector<int32_t> w(3, W), h(3, H);
        for (int i = 0; i < 3; i++) {
            randomU8(H, W, i).copyTo(a.mat(i));
            randomU8(H, W, 10 + i).copyTo(b.mat(i));
        }
        ASSERT_EQ(0, runBinary(c.op, a, b, d, w, h)) << int(c.op);
        for (int i = 0; i < 3; i++) {
            cv::Mat e;
            switch (c.op) {
                case Op::And:
                    cv::bitwise_and(a.mat(i), b.mat(i), e);
                    break;
                case Op::Or:
                    cv::bitwise_or(a.mat(i), b.mat(i), e);
                    break;
                case Op::Xor:
                    cv::bitwise_xor(a.mat(i), b.mat(i), e);
                    break;
                case Op::Add:
                    cv::addWeighted(a.mat(i), 0.5, b.mat(i), 0.5, 0, e);
                    break;
                default:
                    cv::absdiff(a.mat(i), b.mat(i), e);
                    break;
            }
            EXPECT_LE(cv::norm(e, d.mat(i), cv::NORM_INF), c.tolerance)
                << int(c.op) << " picture " << i;
        }
    }
}

TEST(SocIve_Arithmetic, limitsAndBadDescriptors) {
    Operand a(1, 1936, 64), b(1, 1936, 64), d(1, 1936, 64);
    std::vector<int32_t> w{1921}, h{64};
    EXPECT_EQ(2,
              runBinary(Op::And, a, b, d, w, h));  // over the width limit: refused before any work

    Operand sa(1, 64, 64, CV_8UC1, 80), sb(1, 64, 64), sd(1, 64, 64);
    sa.stride[0] = 72;  // not a multiple of 16
    w = {64};
    EXPECT_EQ(2, runBinary(Op::And, sa, sb, sd, w, h));
    EXPECT_EQ(-1, runBinary(Op::Or, sa, sb, sd, w, h));
    EXPECT_EQ(-1, runBinary(Op::AbsDiff, sa, sb, sd, w, h));
    sa.stride[0] = 80;
    sa.va[0] = nullptr;
    EXPECT_EQ(-1, runBinary(Op::And, sa, sb, sd, w, h));
    sa.va[0] = sa.planes[0]->va();

    // sub mode 1 writes an 8-bit signed destination; mode 2 is refused before any check.
    randomU8(64, 64, 1).copyTo(sa.mat(0));
    randomU8(64, 64, 2).copyTo(sb.mat(0));
    ASSERT_EQ(0, sub_ive_interf(sa.va.data(), sa.pa.data(), sa.stride.data(), sb.va.data(),
                                sb.pa.data(), sb.stride.data(), sd.va.data(), sd.pa.data(),
                                sd.stride.data(), 0, 1, w.data(), h.data(), 1));
    cv::Mat diff;
    cv::subtract(sa.mat(0), sb.mat(0), diff, cv::noArray(), CV_16S);
    cv::Mat got(64, 64, CV_8SC1, sd.va[0], size_t(sd.stride[0]));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(diff.at<int16_t>(y, x) >> 1, got.at<int8_t>(y, x));
    EXPECT_EQ(-1, sub_ive_interf(sa.va.data(), sa.pa.data(), sa.stride.data(), sb.va.data(),
                                 sb.pa.data(), sb.stride.data(), sd.va.data(), sd.pa.data(),
                                 sd.stride.data(), 0, 1, w.data(), h.data(), 2));

    // The size and type pre-checks cover every picture before any work: a refused second
    // picture leaves the first one's destination untouched.
    Operand pa(2, 1936, 64), pb(2, 1936, 64), pd(2, 1936, 64);
    std::vector<int32_t> pw{64, 1921}, ph{64, 64};
    pd.mat(0).setTo(0x5A);
    EXPECT_EQ(2, runBinary(Op::And, pa, pb, pd, pw, ph));
    EXPECT_EQ(0, cv::countNonZero(pd.mat(0) != 0x5A)) << "and";
    pw = {64, 64};
    for (int32_t srcType : {2, 3}) {
        EXPECT_EQ(2, sub_ive_interf(pa.va.data(), pa.pa.data(), pa.stride.data(), pb.va.data(),
                                    pb.pa.data(), pb.stride.data(), pd.va.data(), pd.pa.data(),
                                    pd.stride.data(), srcType, 2, pw.data(), ph.data(), 0))
            << srcType;
        EXPECT_EQ(0, cv::countNonZero(pd.mat(0) != 0x5A)) << "sub " << srcType;
    }
}

TEST(SocIve_Morphology, erodeAndDilateMatchOpenCv) {
    const int W = 128, H = 96;
    cv::Mat bin = randomU8(H, W, 5) > 128;
    struct Case {
        int kw, kh, ax, ay;
        bool dilate;
    } cases[] = {{3, 3, 1, 1, false}, {3, 3, 1, 1, true}, {5, 5, 2, 2, true}, {5, 3, 2, 1, false}};
    for (const auto& c : cases) {
        Operand s(1, W, H), d(1, W, H);
        bin.copyTo(s.mat(0));
        std::vector<int32_t> w{W}, h{H};
        ASSERT_EQ(0, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                             d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                             nullptr, c.ax, c.ay, c.kw, c.kh, c.dilate));
        cv::Mat k = cv::Mat::ones(c.kh, c.kw, CV_8UC1), e;
        if (c.dilate)
            cv::dilate(bin, e, k, cv::Point(c.ax, c.ay));
        else
            cv::erode(bin, e, k, cv::Point(c.ax, c.ay));
        EXPECT_EQ(0, cv::norm(e, d.mat(0), cv::NORM_INF))
            << c.kw << "x" << c.kh << " dilate " << c.dilate;
    }
    Operand s(1, W, H), d(1, W, H);
    std::vector<int32_t> w{W}, h{H};
    EXPECT_EQ(-2, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                          d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                          nullptr, 3, 1, 6, 3, 0));
    // Only a negative kernel height is refused: a kernel of no rows sets no mask cell.
    EXPECT_EQ(0, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                         d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                         nullptr, 1, 0, 3, 0, 1));
    EXPECT_EQ(-2, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                          d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                          nullptr, 1, 0, 3, -1, 1));
    // Morphology takes pictures up to 1024 rows only.
    {
        Operand ts(1, W, 1025), td(1, W, 1025);
        std::vector<int32_t> th{1025};
        EXPECT_EQ(-2, erode_dilate_ive_interf(ts.va.data(), ts.pa.data(), ts.stride.data(),
                                              td.va.data(), td.pa.data(), td.stride.data(), 1,
                                              w.data(), th.data(), nullptr, 1, 1, 3, 3, 0));
    }
    // Anchors that would put kernel cells outside the 5x5 mask are refused, never clipped.
    EXPECT_EQ(-2, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                          d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                          nullptr, 3, 2, 5, 5, 0));
    // Anchors that put kernel cells before or past the 5x5 mask are refused on either axis.
    for (auto anchor : {std::pair<int, int>{0, 1}, {1, 0}, {4, 1}, {1, 4}})
        EXPECT_EQ(-2,
                  erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                          d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                          nullptr, anchor.first, anchor.second, 3, 3, 1))
            << anchor.first << "," << anchor.second;
}

TEST(SocIve_Threshold, modesAndTypesMatchOpenCv) {
    const int W = 96, H = 64;
    cv::Mat src = randomU8(H, W, 9);
    struct Case {
        int mode;
        float lo, hi, mn, md, mx;
        int cvType;
        double cvThresh, cvMax;
    } cases[] = {
        {0, 100, 100, 0, 0, 255, cv::THRESH_BINARY, 100, 255},
        {1, 90, 90, 0, 0, 90, cv::THRESH_TRUNC, 90, 0},
        {2, 120, 120, 0, 0, 0, cv::THRESH_TOZERO, 120, 0},
        {0, 100, 300, 0, 0, 255, cv::THRESH_BINARY, 100, 255},  // high 300 keeps its low bits (44)
    };
    for (const auto& c : cases) {
        Operand s(1, W, H), d(1, W, H);
        src.copyTo(s.mat(0));
        std::vector<int32_t> w{W}, h{H};
        ZV_THRESH_PARAM p{c.mode, c.hi, c.lo, c.mn, c.md, c.mx, 0, 0};
        ASSERT_EQ(0, thresh_binary_core_ive_interf(s.va.data(), d.va.data(), s.pa.data(),
                                                   d.pa.data(), w.data(), h.data(), s.stride.data(),
                                                   w.data(), h.data(), d.stride.data(), 1, &p));
        cv::Mat e;
        cv::threshold(src, e, c.cvThresh, c.cvMax, c.cvType);
        EXPECT_EQ(0, cv::norm(e, d.mat(0), cv::NORM_INF)) << "mode " << c.mode;
    }
    // Three bands (mode 3): the high threshold 300 of an 8-bit source keeps its low bits, 44.
    {
        Operand s3(1, W, H), d3(1, W, H);
        src.copyTo(s3.mat(0));
        std::vector<int32_t> w{W}, h{H};
        ZV_THRESH_PARAM p3{3, 300, 20, 0, 128, 255, 0, 0};
        ASSERT_EQ(0, thresh_binary_core_ive_interf(
                         s3.va.data(), d3.va.data(), s3.pa.data(), d3.pa.data(), w.data(), h.data(),
                         s3.stride.data(), w.data(), h.data(), d3.stride.data(), 1, &p3));
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const int v = src.at<uint8_t>(y, x);
                ASSERT_EQ(v <= 20 ? 0 : (v <= 44 ? 128 : 255), d3.mat(0).at<uint8_t>(y, x)) << v;
            }
    }
    // A 16-bit signed source picks the signed threshold; low -5 stays -5 there.
    // (at the smallest width, 64)
    Operand s(1, 64, H, CV_16SC1), d(1, 64, H);
    cv::Mat s16(H, 64, CV_16SC1);
    cv::RNG(3).fill(s16, cv::RNG::UNIFORM, -300, 300);
    s16.copyTo(s.mat(0));
    std::vector<int32_t> w{64}, h{H};
    ZV_THRESH_PARAM p{0, -5, -5, 0, 0, 255, 3, 0};
    ASSERT_EQ(0, thresh_binary_core_ive_interf(s.va.data(), d.va.data(), s.pa.data(), d.pa.data(),
                                               w.data(), h.data(), s.stride.data(), w.data(),
                                               h.data(), d.stride.data(), 1, &p));
    cv::Mat e = s16 > -5;
    EXPECT_EQ(0, cv::norm(e, d.mat(0), cv::NORM_INF));

    // A 16-bit unsigned source picks the unsigned 16-bit threshold, with thresholds above 255.
    Operand u(1, W, H, CV_16UC1), ud(1, W, H);
    cv::Mat u16(H, W, CV_16UC1);
    cv::RNG(5).fill(u16, cv::RNG::UNIFORM, 0, 2000);
    u16.copyTo(u.mat(0));
    std::vector<int32_t> uw{W};
    ZV_THRESH_PARAM up{0, 700, 700, 0, 0, 255, 2, 0};
    ASSERT_EQ(0, thresh_binary_core_ive_interf(u.va.data(), ud.va.data(), u.pa.data(), ud.pa.data(),
                                               uw.data(), h.data(), u.stride.data(), uw.data(),
                                               h.data(), ud.stride.data(), 1, &up));
    cv::Mat ue = u16 > 700;
    EXPECT_EQ(0, cv::norm(ue, ud.mat(0), cv::NORM_INF));
    p.mode = 8;
    EXPECT_EQ(-1, thresh_binary_core_ive_interf(s.va.data(), d.va.data(), s.pa.data(), d.pa.data(),
                                                w.data(), h.data(), s.stride.data(), w.data(),
                                                h.data(), d.stride.data(), 1, &p));
}

TEST(SocIve_Convert, sixteenToEightBitAndGradient) {
    const int W = 96, H = 64;
    MediaPicture s(W, H, 3, 96, CV_16SC1), d(W, H, 3);
    cv::RNG(4).fill(s.y.mat, cv::RNG::UNIFORM, -400, 400);
    ASSERT_EQ(0, dataconvert_ive_interf(&s.pic, &d.pic, 1, 1, 1, 0));
    cv::Mat e;
    cv::convertScaleAbs(s.y.mat, e);
    EXPECT_EQ(0, cv::norm(e, d.y.mat, cv::NORM_INF));
    EXPECT_EQ(-1, dataconvert_ive_interf(&s.pic, &d.pic, 4, 1, 1, 0));
    // The conversion takes pictures down to 16 x 16.
    {
        MediaPicture s16(16, 16, 3, 16, CV_16SC1), d16(16, 16, 3);
        cv::RNG(8).fill(s16.y.mat, cv::RNG::UNIFORM, -400, 400);
        ASSERT_EQ(0, dataconvert_ive_interf(&s16.pic, &d16.pic, 1, 1, 1, 0));
        cv::convertScaleAbs(s16.y.mat, e);
        EXPECT_EQ(0, cv::norm(e, d16.y.mat, cv::NORM_INF));
    }

    MediaPicture src(W, H, 3), mag(W, H, 3, 96, CV_16UC1), ang(W, H, 3);
    cv::Mat img = randomU8(H, W, 6);
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.5);
    img.copyTo(src.y.mat);
    int8_t mask[25] = {0};
    const int8_t sobel[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) mask[(r + 1) * 5 + c + 1] = sobel[r][c];
    ASSERT_EQ(0, magandang_ive_interf(&src.pic, &mag.pic, &ang.pic, 1, 0, mask));
    cv::Mat gx, gy;
    cv::Sobel(img, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(img, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Mat l1 = cv::abs(gx) + cv::abs(gy), l1u;
    l1.convertTo(l1u, CV_16U);
    EXPECT_EQ(0, cv::norm(l1u, mag.y.mat, cv::NORM_INF));
    cv::Mat phase;
    cv::phase(gx, gy, phase, true);
    int off = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (mag.y.mat.at<uint16_t>(y, x) == 0) continue;
            int expected = int(std::lround(phase.at<float>(y, x) / 2.0)) % 180;
            int diff = std::abs(expected - ang.y.mat.at<uint8_t>(y, x));
            off += std::min(diff, 180 - diff) > 1;
        }
    EXPECT_EQ(0, off);
    EXPECT_EQ(-1, magandang_ive_interf(&src.pic, &mag.pic, nullptr, 2, 0, mask));
    EXPECT_EQ(0, magandang_ive_interf(&src.pic, &mag.pic, nullptr, 0, 0,
                                      mask));  // no angle picture needed

    // A missing picture, and an engine that refuses the work (memory it cannot reach).
    EXPECT_EQ(-1, dataconvert_ive_interf(&s.pic, nullptr, 1, 1, 1, 0));
    EXPECT_EQ(-1, magandang_ive_interf(&src.pic, nullptr, nullptr, 0, 0, mask));
    MediaPicture oddMag(W, H, 3, 104, CV_16UC1);  // stride not a multiple of 16
    EXPECT_EQ(-1, magandang_ive_interf(&src.pic, &oddMag.pic, nullptr, 0, 0, mask));
    zvivs_pic_t unreachable = src.pic;
    unreachable.buffer_addr2.addr1 = 0x10;
    EXPECT_EQ(-1, magandang_ive_interf(&unreachable, &mag.pic, nullptr, 0, 0, mask));
    zvivs_pic_t unreachable16 = s.pic;
    unreachable16.buffer_addr2.addr1 = 0x10;
    EXPECT_EQ(-1, dataconvert_ive_interf(&unreachable16, &d.pic, 1, 1, 1, 0));
}

// The weights of the weighted add reach the engine unchanged and in their order; the members
// without an address test hand the engine's own refusal back, the others their fixed codes.
TEST(SocIve_Arithmetic, weightsAndRefusalCodes) {
    const int W = 64, H = 64;
    Operand a(1, W, H), b(1, W, H), d(1, W, H);
    randomU8(H, W, 21).copyTo(a.mat(0));
    randomU8(H, W, 22).copyTo(b.mat(0));
    std::vector<int32_t> w{W}, h{H};
    ASSERT_EQ(0, add_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(), b.pa.data(),
                                b.stride.data(), d.va.data(), d.pa.data(), d.stride.data(), 1,
                                w.data(), h.data(), 49152, 16384));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint32_t e = (49152u * a.mat(0).at<uint8_t>(y, x) +
                                16384u * b.mat(0).at<uint8_t>(y, x) + 32768u) >>
                               16;
            ASSERT_EQ(std::min<uint32_t>(255, e), d.mat(0).at<uint8_t>(y, x)) << x << "," << y;
        }

    // Memory the engine cannot reach: the engine's code, or -1 for the member that maps it.
    const uint64_t goodPa = a.pa[0];
    a.pa[0] = 0x10;
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, runBinary(Op::Or, a, b, d, w, h));
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, runBinary(Op::Xor, a, b, d, w, h));
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, runBinary(Op::Add, a, b, d, w, h));
    EXPECT_EQ(-1, runBinary(Op::And, a, b, d, w, h));
    EXPECT_EQ(-1, runBinary(Op::AbsDiff, a, b, d, w, h));
    a.pa[0] = goodPa;

    // A missing virtual address of any operand of sub is refused before the engine sees it.
    for (int which = 0; which < 3; which++) {
        Operand* ops[3] = {&a, &b, &d};
        d.mat(0).setTo(0x5A);
        void* keep = ops[which]->va[0];
        ops[which]->va[0] = nullptr;
        EXPECT_EQ(-1, runBinary(Op::AbsDiff, a, b, d, w, h)) << "operand " << which;
        ops[which]->va[0] = keep;
        EXPECT_EQ(0, cv::countNonZero(d.mat(0) != 0x5A)) << "operand " << which;
    }
}

// A kernel of any shape lands in the mask (non-zero bytes set), and the morphology member's
// address and descriptor refusals keep their own codes.
TEST(SocIve_Morphology, kernelShapeAndRefusals) {
    const int W = 128, H = 96;
    cv::Mat bin = randomU8(H, W, 7) > 128;
    // A cross with non-zero bytes other than 255.
    const uint8_t cross[9] = {0, 7, 0, 1, 200, 1, 0, 9, 0};
    cv::Mat k(3, 3, CV_8UC1, const_cast<uint8_t*>(cross));
    for (int dilate : {0, 1}) {
        Operand s(1, W, H), d(1, W, H);
        bin.copyTo(s.mat(0));
        std::vector<int32_t> w{W}, h{H};
        ASSERT_EQ(0, erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                             d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                             cross, 1, 1, 3, 3, dilate));
        cv::Mat e, kb = k != 0;
        if (dilate)
            cv::dilate(bin, e, kb, cv::Point(1, 1));
        else
            cv::erode(bin, e, kb, cv::Point(1, 1));
        EXPECT_EQ(0, cv::norm(e, d.mat(0), cv::NORM_INF)) << "dilate " << dilate;
    }

    Operand s(1, W, H), d(1, W, H);
    std::vector<int32_t> w{W}, h{H};
    auto run = [&] {
        return erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                       d.pa.data(), d.stride.data(), 1, w.data(), h.data(), nullptr,
                                       1, 1, 3, 3, 0);
    };
    d.mat(0).setTo(0x5A);
    s.va[0] = nullptr;
    EXPECT_EQ(-1, run());
    s.va[0] = s.planes[0]->va();
    d.va[0] = nullptr;
    EXPECT_EQ(-1, run());
    d.va[0] = d.planes[0]->va();
    s.stride[0] = W + 8;  // not a multiple of 16
    EXPECT_EQ(2, run());
    EXPECT_EQ(0, cv::countNonZero(d.mat(0) != 0x5A));
    s.stride[0] = s.planes[0]->strideElems;
    // A two-cell kernel anchored at 4 would reach just one cell past the mask's last row or
    // column: refused, never written beyond the mask.
    for (auto k : {std::pair<int, int>{3, 2}, {2, 3}}) {
        const int ax = k.first == 2 ? 4 : 1, ay = k.second == 2 ? 4 : 1;
        EXPECT_EQ(-2,
                  erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                          d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                          nullptr, ax, ay, k.first, k.second, 0))
            << k.first << "x" << k.second;
    }
}

// Negative thresholds become 0 for the unsigned sources and stay negative for the signed one.
TEST(SocIve_Threshold, negativeLowThresholdByType) {
    const int W = 64, H = 64;
    cv::Mat u8 = randomU8(H, W, 11);
    u8(cv::Rect(0, 0, 8, 8)).setTo(0);  // some pixels at the threshold 0 itself
    cv::Mat u16;
    u8.convertTo(u16, CV_16U);
    struct Case {
        int srcCode, cvType;
        const cv::Mat* src;
    } cases[] = {{0, CV_8UC1, &u8}, {2, CV_16UC1, &u16}};
    for (const auto& c : cases) {
        Operand s(1, W, H, c.cvType), d(1, W, H);
        c.src->copyTo(s.mat(0));
        std::vector<int32_t> w{W}, h{H};
        ZV_THRESH_PARAM p{0, -5, -5, 0, 0, 255, c.srcCode, 0};
        ASSERT_EQ(0, thresh_binary_core_ive_interf(s.va.data(), d.va.data(), s.pa.data(),
                                                   d.pa.data(), w.data(), h.data(), s.stride.data(),
                                                   w.data(), h.data(), d.stride.data(), 1, &p));
        cv::Mat e = u8 > 0;
        EXPECT_EQ(0, cv::norm(e, d.mat(0), cv::NORM_INF)) << "source type " << c.srcCode;
    }
}

// Every conversion mode reads and writes its own element types.
TEST(SocIve_Convert, eachModeTypes) {
    const int W = 64, H = 32;
    struct Case {
        int mode, srcCv, dstCv;
        uint16_t den;
        uint8_t num;
        int8_t bias;
    } cases[] = {{0, CV_16SC1, CV_8SC1, 4, 1, 3},
                 {1, CV_16SC1, CV_8UC1, 2, 1, 0},
                 {2, CV_16SC1, CV_8UC1, 2, 1, 10},
                 {3, CV_16UC1, CV_8UC1, 8, 1, -2}};
    for (const auto& c : cases) {
        MediaPicture s(W, H, 3, W, c.srcCv), d(W, H, 3, W, c.dstCv);
        if (c.srcCv == CV_16SC1)
            cv::RNG(c.mode).fill(s.y.mat, cv::RNG::UNIFORM, -600, 600);
        else
            cv::RNG(c.mode).fill(s.y.mat, cv::RNG::UNIFORM, 0, 3000);
        ASSERT_EQ(0, dataconvert_ive_interf(&s.pic, &d.pic, c.mode, c.den, c.num, c.bias))
            << "mode " << c.mode;
        const int lo = c.mode == 0 ? -128 : 0, hi = c.mode == 0 ? 127 : 255;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int64_t v =
                    c.srcCv == CV_16SC1 ? s.y.mat.at<int16_t>(y, x) : s.y.mat.at<uint16_t>(y, x);
                if (c.mode == 1) v = v < 0 ? -v : v;
                int64_t t = v * c.num / c.den + (c.mode == 1 ? 0 : c.bias);
                t = std::min<int64_t>(hi, std::max<int64_t>(lo, t));
                const int got =
                    c.mode == 0 ? int(d.y.mat.at<int8_t>(y, x)) : int(d.y.mat.at<uint8_t>(y, x));
                ASSERT_EQ(t, got) << "mode " << c.mode << " at " << x << "," << y;
            }
    }
    // Output mode 0 neither checks nor needs the angle picture, even a malformed one.
    MediaPicture src(W * 2, H * 2, 3), mag(W * 2, H * 2, 3, W * 2, CV_16UC1),
        badAng(W * 2, H * 2, 3, W * 2 + 8);
    int8_t mask[25] = {0};
    mask[11] = -1;
    mask[13] = 1;
    EXPECT_EQ(0, magandang_ive_interf(&src.pic, &mag.pic, &badAng.pic, 0, 0, mask));
    EXPECT_EQ(-1, magandang_ive_interf(&src.pic, &mag.pic, &badAng.pic, 1, 0, mask));
}

TEST(SocIve_Ccl, keepsTheLargestRegionsAndRefusesSmallBlob) {
    const int W = 160, H = 96;
    MediaPlane img(H, W, CV_8UC1, W);
    img.mat.setTo(0);
    const cv::Rect rects[] = {
        {5, 5, 3, 3}, {20, 10, 10, 10}, {50, 40, 6, 4}, {100, 60, 20, 20}, {140, 5, 2, 2}};
    for (const auto& r : rects) img.mat(r).setTo(255);
    cv::Mat original = img.mat.clone();
    MediaBlock blob(sizeof(ot_ive_ccblob));
    ZV_MEM_INFO mem{blob.pa, uint64_t(uintptr_t(blob.va)), blob.size};
    ZV_CCL_LABEL_INFO out[8] = {};
    int cap = 8;
    ASSERT_EQ(
        0, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr, nullptr, W, H, out, &cap, &mem));
    ASSERT_EQ(5, cap);
    cv::Mat labels, stats, cents;
    int n = cv::connectedComponentsWithStats(original, labels, stats, cents, 8);
    ASSERT_EQ(6, n);
    std::vector<uint32_t> got, want;
    for (int i = 0; i < cap; i++) got.push_back(out[i].area);
    for (int i = 1; i < n; i++) want.push_back(uint32_t(stats.at<int>(i, cv::CC_STAT_AREA)));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got);
    for (int i = 0; i < cap; i++) {
        cv::Rect r(out[i].left, out[i].top, out[i].right - out[i].left + 1,
                   out[i].bottom - out[i].top + 1);
        EXPECT_EQ(int(out[i].area), r.area());
    }

    original.copyTo(img.mat);
    cap = 2;
    ASSERT_EQ(
        0, ccl_ive_interf(img.va(), img.pa(), W, 4, 2, 1, nullptr, nullptr, W, H, out, &cap, &mem));
    ASSERT_EQ(2, cap);
    std::vector<uint32_t> two{out[0].area, out[1].area};
    std::sort(two.begin(), two.end());
    EXPECT_EQ((std::vector<uint32_t>{100, 400}), two);

    // Three regions of one area and room for two: a region replaces the smallest kept one only
    // when it is larger, so the first two stay.
    img.mat.setTo(0);
    for (int x : {10, 40, 70}) img.mat(cv::Rect(x, 20, 3, 3)).setTo(255);
    cap = 2;
    ASSERT_EQ(
        0, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr, nullptr, W, H, out, &cap, &mem));
    ASSERT_EQ(2, cap);
    std::vector<int> lefts{out[0].left, out[1].left};
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ((std::vector<int>{10, 40}), lefts);

    ZV_MEM_INFO small{blob.pa, uint64_t(uintptr_t(blob.va)), 3051};
    EXPECT_EQ(-1, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr, nullptr, W, H, out, &cap,
                                 &small));
    EXPECT_EQ(-1, ccl_ive_interf(img.va(), img.pa(), W, 6, 2, 1, nullptr, nullptr, W, H, out, &cap,
                                 &mem));
    EXPECT_EQ(-1, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr, nullptr, 1296, H, out,
                                 &cap, &mem));
}

// Background-model parameters of K Gaussians a model; the rest are the values every such test
// shares, so that a test names only what it looks at.
zvivs_alg_utils_gmm2_ive_param_tag gmm2Params(int K, uint16_t freqThr, uint16_t varRate,
                                              uint16_t minVar, uint16_t maxVar) {
    zvivs_alg_utils_gmm2_ive_param_tag p{};
    p.glb_life_update_factor = 8;
    p.life_thr = 5000;
    p.freq_init_val = 20000;
    p.freq_redu_factor = 0xFF70;
    p.freq_add_factor = 0x00FF;
    p.freq_thr = freqThr;
    p.var_rate = varRate;
    p.min_var = minVar;
    p.max_var = maxVar;
    p.glb_sns_factor = 8;
    p.model_num = K;
    return p;
}

TEST(SocIve_Gmm2, separatesMovingSquareFromNoisyBackground) {
    const int W = 128, H = 96, K = 3;
    MediaPicture src(W, H, 3), factor(W, H, 3, 128, CV_16UC1), fg(W, H, 3), bg(W, H, 3),
        mm(W, H, 3);
    factor.y.mat.setTo(0);
    MediaBlock model(OT_IVE_GMM2_MODEL_SIZE(W, H, K));
    ZV_MEM_INFO mem{model.pa, uint64_t(uintptr_t(model.va)), model.size};
    // both factor modes global
    const zvivs_alg_utils_gmm2_ive_param_tag p = gmm2Params(K, 12000, 10, 48, 160);

    cv::Mat scene(H, W, CV_8UC1);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) scene.at<uint8_t>(y, x) = uint8_t(60 + (x + y) % 80);
    cv::RNG rng(11);
    double fgHit = 0, bgFalse = 0;
    for (int f = 0; f < 40; f++) {
        cv::Mat noise(H, W, CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 3);
        cv::Mat frame;
        scene.convertTo(frame, CV_16S);
        frame += noise;
        frame.convertTo(frame, CV_8U);
        cv::Rect square(10 + f * 2, 30, 20, 20);
        if (f >= 30) frame(square).setTo(250);
        frame.copyTo(src.y.mat);
        ASSERT_EQ(0, gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &p))
            << f;
        if (f >= 32) {
            cv::Mat inside = fg.y.mat(square);
            fgHit += cv::countNonZero(inside) / double(square.area());
            cv::Mat outside = fg.y.mat.clone();
            outside(cv::Rect(0, 20, W, 40)).setTo(0);  // the square's track
            bgFalse += cv::countNonZero(outside) / double(W * H - W * 40);
        }
    }
    EXPECT_GT(fgHit / 8, 0.95);
    EXPECT_LT(bgFalse / 8, 0.02);
    EXPECT_LT(
        cv::norm(bg.y.mat(cv::Rect(0, 70, W, 26)), scene(cv::Rect(0, 70, W, 26)), cv::NORM_L1) /
            (W * 26),
        3.0);

    MediaPicture odd(W, H, 3, 136);  // stride not a multiple of 16
    EXPECT_EQ(-1, gmm2_ive_interf(&odd.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &p));
}

TEST(SocIve_Geometry, perspectiveTransformOfRois) {
    MediaPicture src(200, 120, 3), dst(64, 64, 3);
    cv::Mat img = randomU8(120, 200, 8);
    img.copyTo(src.y.mat);
    ZV_RECT16 rect{20, 10, 83, 73};  // 64 x 64
    // The roi's corners onto the destination's corners: a pure copy.
    ZV_POINT_PAIR_F pairs[4] = {{0, 0, 0, 0}, {63, 0, 63, 0}, {0, 63, 0, 63}, {63, 63, 63, 63}};
    MediaBlock points(1000);
    ZV_POINT_MEM_INFO pm{uint64_t(uintptr_t(points.va)), points.pa, points.size};
    ASSERT_EQ(0, persp_trans_ive_interf(&src.pic, &rect, 1, 4, &dst.pic, 1, pairs, 2, &pm));
    EXPECT_LE(cv::norm(img(cv::Rect(20, 10, 64, 64)), dst.y.mat, cv::NORM_INF), 1);

    EXPECT_EQ(-1, persp_trans_ive_interf(&src.pic, &rect, 1, 2, &dst.pic, 1, pairs, 1, &pm));
    ZV_POINT_PAIR_F frac[2] = {{10.3f, 4.6f, 10.4f, 4.4f}, {63, 63, 63, 63}};
    ZV_RECT16 two[2] = {rect, rect};
    MediaPicture dst2(64, 64, 3);
    zvivs_pic_t dsts[2] = {dst.pic, dst2.pic};
    ASSERT_EQ(0, persp_trans_ive_interf(&src.pic, two, 2, 2, dsts, 1, frac, 0, &pm));
    const uint16_t* slice1 =
        reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(points.va) + 500);
    EXPECT_EQ(41, slice1[0]);
    EXPECT_EQ(18, slice1[1]);
    EXPECT_EQ(42, slice1[2]) << "41.6 rounds up";
    EXPECT_EQ(18, slice1[3]) << "17.6 rounds up";
    // More than 68 pairs: refused before the point memory is written.
    {
        std::vector<ZV_POINT_PAIR_F> many(69, ZV_POINT_PAIR_F{8, 8, 8, 8});
        MediaBlock big(69 * 8);
        memset(big.va, 0x5A, big.size);
        ZV_POINT_MEM_INFO bm{uint64_t(uintptr_t(big.va)), big.pa, big.size};
        EXPECT_EQ(-1,
                  persp_trans_ive_interf(&src.pic, &rect, 1, 69, &dst.pic, 1, many.data(), 0, &bm));
        const uint8_t* b = static_cast<const uint8_t*>(big.va);
        EXPECT_EQ(big.size, size_t(std::count(b, b + big.size, 0x5A)));
    }
    // Slices too small for the pairs of a roi: refused.
    ZV_POINT_MEM_INFO tight{pm.virt_addr, pm.phys_addr, 24};
    EXPECT_EQ(-1, persp_trans_ive_interf(&src.pic, two, 2, 2, dsts, 1, frac, 0, &tight));
    // Rois and destinations of 20 pixels per side, the smallest.
    MediaPicture smallest(20, 20, 3, 32);
    ZV_RECT16 roi20{4, 4, 23, 23};
    ZV_POINT_PAIR_F corners20[2] = {{0, 0, 0, 0}, {19, 19, 19, 19}};
    EXPECT_EQ(0,
              persp_trans_ive_interf(&src.pic, &roi20, 1, 2, &smallest.pic, 1, corners20, 0, &pm));
    ZV_RECT16 roi19{4, 4, 22, 23};
    EXPECT_EQ(-1,
              persp_trans_ive_interf(&src.pic, &roi19, 1, 2, &smallest.pic, 1, corners20, 0, &pm));
    zvivs_pic_t unreachable = src.pic;  // memory the engine cannot reach: it refuses the work
    unreachable.buffer_addr2.addr1 = 0x10;
    EXPECT_EQ(-1, persp_trans_ive_interf(&unreachable, &rect, 1, 4, &dst.pic, 1, pairs, 2, &pm));
    // Destinations of 20 to 256 pixels per side.
    MediaPicture bigSrc(300, 300, 3), biggest(256, 256, 3), tooBig(272, 256, 3);
    tooBig.pic.image_info.width = 257;
    ZV_RECT16 big{0, 0, 255, 255};
    ZV_POINT_PAIR_F corners[2] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    EXPECT_EQ(0, persp_trans_ive_interf(&bigSrc.pic, &big, 1, 2, &biggest.pic, 1, corners, 0, &pm));
    EXPECT_EQ(-1, persp_trans_ive_interf(&bigSrc.pic, &big, 1, 2, &tooBig.pic, 1, corners, 0, &pm));
    ZV_RECT16 inverted{83, 10, 20, 73};
    EXPECT_EQ(-1, persp_trans_ive_interf(&src.pic, &inverted, 1, 4, &dst.pic, 1, pairs, 2, &pm));
}

TEST(SocIve_Geometry, resizeBatchesMatchOpenCv) {
    std::vector<std::unique_ptr<MediaPicture>> s, d;
    std::vector<zvivs_pic_t> sp, dp;
    for (int i = 0; i < 10; i++) {
        int cs = i % 2 ? 15 : 3;
        s.emplace_back(new MediaPicture(320, 240, cs));
        d.emplace_back(new MediaPicture(160, 96, cs));
        randomU8(240, 320, i).copyTo(s.back()->y.mat);
        cv::Mat c = randomU8(120, 320, 20 + i);
        if (cs == 15) c.reshape(2, 120).copyTo(s.back()->c.mat);
        sp.push_back(s.back()->pic);
        dp.push_back(d.back()->pic);
    }
    MediaBlock assist(get_ive_assist_buf_size(sp.data(), dp.data(), 10));
    ZV_MEM_INFO mem{assist.pa, uint64_t(uintptr_t(assist.va)), assist.size};
    ASSERT_EQ(0, resize_ive_interf(sp.data(), dp.data(), 10, &mem, 0));
    for (int i = 0; i < 10; i++) {
        cv::Mat e;
        cv::resize(s[size_t(i)]->y.mat, e, cv::Size(160, 96), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(0, cv::norm(e, d[size_t(i)]->y.mat, cv::NORM_INF)) << i;
        if (i % 2) {
            cv::resize(s[size_t(i)]->c.mat, e, cv::Size(80, 48), 0, 0, cv::INTER_LINEAR);
            EXPECT_EQ(0, cv::norm(e, d[size_t(i)]->c.mat, cv::NORM_INF)) << i;
        }
    }
    EXPECT_EQ(-1, resize_ive_interf(sp.data(), dp.data(), 1, &mem, 1));
    EXPECT_EQ(-1, resize_ive_interf(sp.data(), dp.data(), 1, nullptr, 0));
}

TEST(SocIve_Geometry, assistBufferSizes) {
    struct Case {
        int sw, sh, dw, dh, cs;
        uint32_t bytes;
    } cases[] = {
        {1920, 1080, 640, 360, 12, 96},
        {3840, 2160, 1920, 1080, 12, 288},
        {1920, 1080, 640, 360, 3, 48},
        {1920, 1080, 640, 360, 16, 144},
        {640, 360, 1920, 1080, 3, 48},  // upscale: tiles of 2030
        {640, 100, 2031, 100, 3, 96},   // 2031 samples over tiles of 2030: two across
        {0, 1080, 2031, 360, 3, 48},    // an empty source axis: tiles of 2032
        {3927, 100, 113, 100, 3, 144},  // an odd source over two tiles: tiles of 56 across
        // 4001 over two tiles leaves a remainder: 31 spare samples, under the 32 of the ratio, so
        // the tile is 62 less 2 (three tiles across); without the remainder it would be 64.
        {4001, 100, 126, 100, 3, 144},
        {4001, 100, 124, 100, 3, 144},      // 60, not 62: three tiles, not two
        {2032, 100, 3, 100, 3, 0},          // one source tile: 3 less 2 leaves none across
        {4001, 100, 130, 100, 3, 96},       // 31 spare samples over a ratio of 31: 66, two tiles
        {1000, 1000, 1000, 4100, 12, 240},  // chroma of 2050 rows: two tiles of 2030
    };
    for (const auto& c : cases) {
        zvivs_pic_t s{}, d{};
        s.image_info.width = c.sw;
        s.image_info.height = c.sh;
        s.image_info.color_space = c.cs;
        d.image_info.width = c.dw;
        d.image_info.height = c.dh;
        EXPECT_EQ(c.bytes, get_ive_assist_buf_size(&s, &d, 1))
            << c.sw << "->" << c.dw << " cs " << c.cs;
    }
    // Only the counted pairs are summed.
    zvivs_pic_t s[2] = {}, d[2] = {};
    for (int i = 0; i < 2; ++i) {
        s[i].image_info.width = 1920;
        s[i].image_info.height = 1080;
        s[i].image_info.color_space = 12;
        d[i].image_info.width = 640;
        d[i].image_info.height = 360;
    }
    EXPECT_EQ(96u, get_ive_assist_buf_size(s, d, 1));
    EXPECT_EQ(192u, get_ive_assist_buf_size(s, d, 2));
}

// Regions of the engine are numbered 1 to 254 in its order; a full output keeps the larger
// regions, replacing the first of the equally smallest kept ones.
TEST(SocIve_Ccl, labelsConnectivityAndInitialArea) {
    const int W = 128, H = 64;
    MediaPlane img(H, W, CV_8UC1, W);
    MediaBlock blob(sizeof(ot_ive_ccblob) + 16);
    ZV_MEM_INFO mem{blob.pa, uint64_t(uintptr_t(blob.va)), uint32_t(sizeof(ot_ive_ccblob))};
    struct Run {
        std::vector<cv::Rect> rects;  // on one row, so the engine numbers them left to right
        int connectivity, initArea, capacity;
        std::vector<std::pair<int, uint32_t>> want;  // label and area of each entry, in order
    } runs[] = {
        {{{10, 10, 1, 5}, {30, 10, 3, 3}, {50, 10, 1, 7}}, 8, 1, 2, {{3, 7}, {2, 9}}},
        {{{10, 10, 2, 2}, {30, 10, 2, 2}, {50, 10, 3, 3}}, 8, 1, 2, {{3, 9}, {2, 4}}},
        {{{10, 10, 1, 5}, {30, 10, 3, 3}, {50, 10, 1, 7}}, 8, 6, 8, {{1, 9}, {2, 7}}},
        // Two squares that touch at a corner: one region for 8 neighbours, two for 4.
        {{{10, 10, 3, 3}, {13, 13, 3, 3}}, 8, 1, 8, {{1, 18}}},
        {{{10, 10, 3, 3}, {13, 13, 3, 3}}, 4, 1, 8, {{1, 9}, {2, 9}}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.rects.size() * 100 + size_t(r.connectivity * 10 + r.initArea));
        img.mat.setTo(0);
        for (const cv::Rect& q : r.rects) img.mat(q).setTo(255);
        std::vector<ZV_CCL_LABEL_INFO> out(size_t(r.capacity));
        int count = r.capacity;
        ASSERT_EQ(0, ccl_ive_interf(img.va(), img.pa(), W, r.connectivity, 2, uint16_t(r.initArea),
                                    nullptr, nullptr, W, H, out.data(), &count, &mem));
        ASSERT_EQ(int(r.want.size()), count);
        for (size_t i = 0; i < r.want.size(); i++) {
            EXPECT_EQ(r.want[i].first, out[i].label) << i;
            EXPECT_EQ(r.want[i].second, out[i].area) << i;
        }
    }
    // A blob memory whose virtual address is not a multiple of 16 is refused.
    ZV_MEM_INFO odd{blob.pa + 8, uint64_t(uintptr_t(blob.va)) + 8, mem.size};
    ZV_CCL_LABEL_INFO one[1] = {};
    int count = 1;
    EXPECT_EQ(-1, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr, nullptr, W, H, one,
                                 &count, &odd));
    EXPECT_EQ(1, count);
}

// The background-model parameters reach the engine: the first 20 bytes as they are (here the
// frequency a Gaussian needs to count as background) and the variances as 9.7 fixed point.
TEST(SocIve_Gmm2, parametersReachTheEngine) {
    const int W = 64, H = 64, K = 3;
    MediaPicture src(W, H, 3), factor(W, H, 3, 128, CV_16UC1), fg(W, H, 3), bg(W, H, 3),
        mm(W, H, 3);
    factor.y.mat.setTo(0);
    src.y.mat.setTo(100);
    MediaBlock model(OT_IVE_GMM2_MODEL_SIZE(W, H, K));
    ZV_MEM_INFO mem{model.pa, uint64_t(uintptr_t(model.va)), model.size};
    auto params = [&](uint16_t freqThr, uint16_t minVar, uint16_t maxVar) {
        return gmm2Params(K, freqThr, 10, minVar, maxVar);
    };
    // A frequency threshold no Gaussian reaches: the second frame of a still scene matches its
    // Gaussians, yet every pixel is foreground.
    std::memset(model.va, 0, model.size);
    const zvivs_alg_utils_gmm2_ive_param_tag unreachable = params(65535, 48, 160);
    for (int f = 0; f < 2; f++)
        ASSERT_EQ(0, gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem,
                                     &unreachable));
    EXPECT_EQ(W * H, cv::countNonZero(fg.y.mat));
    // 256 is 32768 in 9.7, above the floor of 48; 300 is 38400, above the ceiling of 280.
    const zvivs_alg_utils_gmm2_ive_param_tag wide = params(12000, 48, 256),
                                             inverted = params(12000, 300, 280);
    EXPECT_EQ(0, gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &wide));
    EXPECT_EQ(-1,
              gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &inverted));
}

// Counts out of range are refused before anything is looked at or written; a source picture
// out of range is refused before its point memory is written.
TEST(SocIve_Geometry, perspectiveCountsAndPoints) {
    struct Counts {
        int mode, rois, pairs, want;
    } counts[] = {{0, 1, 2, 0},  {1, 1, 3, 0},   {2, 64, 68, 0}, {1, 1, 2, -1}, {2, 1, 2, -1},
                  {0, 1, 1, -1}, {0, 1, 69, -1}, {3, 1, 4, -1},  {0, 0, 2, -1}, {0, 65, 2, -1}};
    for (const Counts& c : counts)
        EXPECT_EQ(c.want, persp_trans_ive_interf(nullptr, nullptr, c.rois, c.pairs, nullptr, 0,
                                                 nullptr, c.mode, nullptr))
            << c.mode << " " << c.rois << " " << c.pairs;

    MediaPicture a(200, 120, 3), b(200, 120, 3), da(64, 64, 3), db(64, 64, 3);
    cv::Mat ia = randomU8(120, 200, 31), ib = randomU8(120, 200, 32);
    ia.copyTo(a.y.mat);
    ib.copyTo(b.y.mat);
    MediaBlock points(1000);
    ZV_POINT_MEM_INFO pm{uint64_t(uintptr_t(points.va)), points.pa, points.size};
    const uint8_t* pb = static_cast<const uint8_t*>(points.va);
    ZV_POINT_PAIR_F corners[4] = {{0, 0, 0, 0}, {63, 0, 63, 0}, {0, 63, 0, 63}, {63, 63, 63, 63}};
    ZV_RECT16 rect{20, 10, 83, 73};
    for (const std::pair<int, int>& size : {std::make_pair(200, 1081), std::make_pair(1921, 120)}) {
        zvivs_pic_t big = a.pic;
        big.image_info.width = size.first;
        big.image_info.height = size.second;
        memset(points.va, 0x5A, points.size);
        EXPECT_EQ(-1, persp_trans_ive_interf(&big, &rect, 1, 4, &da.pic, 1, corners, 2, &pm));
        EXPECT_EQ(points.size, size_t(std::count(pb, pb + points.size, 0x5A))) << size.first;
    }

    // Each source picture takes its own rectangle and destination.
    zvivs_pic_t srcs[2] = {a.pic, b.pic}, dsts[2] = {da.pic, db.pic};
    ZV_RECT16 rects[2] = {{20, 10, 83, 73}, {100, 40, 163, 103}};
    ASSERT_EQ(0, persp_trans_ive_interf(srcs, rects, 1, 4, dsts, 2, corners, 2, &pm));
    EXPECT_LE(cv::norm(ia(cv::Rect(20, 10, 64, 64)), da.y.mat, cv::NORM_INF), 1);
    EXPECT_LE(cv::norm(ib(cv::Rect(100, 40, 64, 64)), db.y.mat, cv::NORM_INF), 1);

    // Points in 2 fractional bits: a negative value gives 0, one past 65535 keeps its low bits,
    // halves go away from zero.
    ZV_POINT_PAIR_F edge[2] = {{-2.0f, 16384.25f, 0.125f, 2.625f}, {63, 63, 63, 63}};
    (void)persp_trans_ive_interf(&a.pic, &rect, 1, 2, &da.pic, 1, edge, 0, &pm);
    const uint16_t* q = static_cast<const uint16_t*>(points.va);
    EXPECT_EQ(0, q[0]);
    EXPECT_EQ(1, q[1]);
    EXPECT_EQ(1, q[2]);
    EXPECT_EQ(11, q[3]);

    // NV21: the chroma plane is read at the picture's own uv stride.
    MediaPicture n(200, 120, 15), dn(64, 64, 15);
    MediaPlane chroma(60, 100, CV_8UC2, 128);
    cv::Mat luma = randomU8(120, 200, 33), uv(60, 100, CV_8UC2);
    cv::RNG rng(34);
    rng.fill(uv, cv::RNG::UNIFORM, 0, 256);
    luma.copyTo(n.y.mat);
    uv.copyTo(chroma.mat);
    n.pic.buffer_addr1.addr2 = chroma.va();
    n.pic.buffer_addr2.addr2 = chroma.pa();
    n.pic.image_info.uv_stride = 256;
    ASSERT_EQ(0, persp_trans_ive_interf(&n.pic, &rect, 1, 4, &dn.pic, 1, corners, 2, &pm));
    EXPECT_LE(cv::norm(luma(cv::Rect(20, 10, 64, 64)), dn.y.mat, cv::NORM_INF), 1);
    EXPECT_LE(cv::norm(uv(cv::Rect(10, 5, 32, 32)), dn.c.mat, cv::NORM_INF), 1);
}

// NV12 pictures resize as two planes like NV21, the source's chroma read at its own uv stride;
// an engine refusal returns the engine's code.
TEST(SocIve_Geometry, resizeOfNv12AndTheEnginesCode) {
    MediaPicture s(320, 240, 12), d(160, 96, 12);
    randomU8(240, 320, 41).copyTo(s.y.mat);
    MediaPlane chroma(120, 160, CV_8UC2, 192);
    randomU8(120, 320, 42).reshape(2, 120).copyTo(chroma.mat);
    s.c.mat = chroma.mat;
    s.pic.buffer_addr1.addr2 = chroma.va();
    s.pic.buffer_addr2.addr2 = chroma.pa();
    s.pic.image_info.uv_stride = 384;
    MediaBlock assist(get_ive_assist_buf_size(&s.pic, &d.pic, 1));
    ZV_MEM_INFO mem{assist.pa, uint64_t(uintptr_t(assist.va)), assist.size};
    ASSERT_EQ(0, resize_ive_interf(&s.pic, &d.pic, 1, &mem, 0));
    cv::Mat e;
    cv::resize(s.y.mat, e, cv::Size(160, 96), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(0, cv::norm(e, d.y.mat, cv::NORM_INF));
    cv::resize(s.c.mat, e, cv::Size(80, 48), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(0, cv::norm(e, d.c.mat, cv::NORM_INF));
    zvivs_pic_t unreachable = s.pic;
    unreachable.buffer_addr2.addr1 = 0x10;
    const int ret = resize_ive_interf(&unreachable, &d.pic, 1, &mem, 0);
    EXPECT_NE(0, ret);
    EXPECT_NE(-1, ret) << "the engine's code, not a failure of the wrapper";
}

TEST(SocIve_Copy, imageCopyUsesEngineSlicesAndCpuForNarrowPlanes) {
    MediaPlane wideS(4, 8200, CV_8UC1, 8208), wideD(4, 8200, CV_8UC1, 8208);
    randomU8(4, 8200, 1).copyTo(wideS.mat);
    ZV_DMA_TASK t{wideS.pa(), uint64_t(uintptr_t(wideS.va())),
                  wideD.pa(), uint64_t(uintptr_t(wideD.va())),
                  8208,       8208,
                  8200,       4};
    // The rows' padding behind the 8200 bytes: the last, narrow slice is moved back to end at
    // the width, so the padding of the destination is never written.
    for (int r = 0; r < 4; r++) {
        std::memset(static_cast<uint8_t*>(wideS.va()) + r * 8208 + 8200, 0xAA, 8);
        std::memset(static_cast<uint8_t*>(wideD.va()) + r * 8208 + 8200, 0x55, 8);
    }
    ASSERT_EQ(0, dmaCopy(&t, 1));
    EXPECT_EQ(0, cv::norm(wideS.mat, wideD.mat, cv::NORM_INF));
    for (int r = 0; r < 4; r++)
        for (int c = 8200; c < 8208; c++)
            ASSERT_EQ(0x55, static_cast<uint8_t*>(wideD.va())[r * 8208 + c]) << r << " " << c;

    MediaPlane nS(4, 16, CV_8UC1, 16), nD(4, 16, CV_8UC1, 32);
    randomU8(4, 16, 2).copyTo(nS.mat);
    uint32_t flushes = kv_soc_flush_count();
    ZV_DMA_TASK n{
        nS.pa(), uint64_t(uintptr_t(nS.va())), nD.pa(), uint64_t(uintptr_t(nD.va())), 16, 32, 16,
        4};
    uint8_t* behind = static_cast<uint8_t*>(nD.va()) + 4 * 32;  // the bytes after the 4 rows
    std::memset(behind, 0x5A, 16);
    ASSERT_EQ(0, dmaCopy(&n, 1));
    EXPECT_EQ(0, cv::norm(nS.mat, nD.mat, cv::NORM_INF));
    for (int i = 0; i < 16; i++) ASSERT_EQ(0x5A, behind[i]) << "no row past the height";
    EXPECT_EQ(flushes + 2, kv_soc_flush_count());

    // No rows: the processor's path, nothing copied, and its two flushes of nothing refused.
    ZV_DMA_TASK noRows{
        nS.pa(), uint64_t(uintptr_t(nS.va())), nD.pa(), uint64_t(uintptr_t(nD.va())), 64, 64, 64,
        0};
    flushes = kv_soc_flush_count();
    EXPECT_EQ(0, dmaCopy(&noRows, 1));
    EXPECT_EQ(flushes, kv_soc_flush_count());
    ZV_DMA_TASK bad{nS.pa(), 0, nD.pa(), 0,
                    0,       0, 40,      4};  // stride 0 becomes 40: not a multiple of 16
    EXPECT_EQ(-1, dmaCopy(&bad, 1));
    std::vector<ZV_DMA_TASK> many(201, n);
    EXPECT_EQ(-1, dmaCopy(many.data(), 201));
    // Row slices of at most 8192 rows: one just below the limit, two just above it.
    for (uint32_t rows : {8191u, 8193u}) {
        MediaPlane tallS(int(rows), 48, CV_8UC1, 48), tallD(int(rows), 48, CV_8UC1, 48);
        randomU8(int(rows), 48, int(rows)).copyTo(tallS.mat);
        ZV_DMA_TASK tall{tallS.pa(), uint64_t(uintptr_t(tallS.va())),
                         tallD.pa(), uint64_t(uintptr_t(tallD.va())),
                         48,         48,
                         48,         rows};
        ASSERT_EQ(0, dmaCopy(&tall, 1)) << rows;
        EXPECT_EQ(0, cv::norm(tallS.mat, tallD.mat, cv::NORM_INF)) << rows;
    }
    ZV_DMA_TASK refused = t;
    refused.src_pa = 0x10;  // not media memory: the engine refuses the slice
    EXPECT_EQ(-1, dmaCopy(&refused, 1));

    // Sixteen NV21 pictures: two batches; every byte arrives.
    std::vector<std::unique_ptr<MediaPicture>> s, d;
    std::vector<zvivs_pic_t> sp, dp;
    for (int i = 0; i < 16; i++) {
        s.emplace_back(new MediaPicture(64, 32, 15));
        d.emplace_back(new MediaPicture(64, 32, 15));
        randomU8(32, 64, i).copyTo(s.back()->y.mat);
        randomU8(16, 64, 40 + i).reshape(2, 16).copyTo(s.back()->c.mat);
        sp.push_back(s.back()->pic);
        dp.push_back(d.back()->pic);
    }
    ASSERT_EQ(0, ImageCopyIVE(sp.data(), dp.data(), 16));
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(0, cv::norm(s[size_t(i)]->y.mat, d[size_t(i)]->y.mat, cv::NORM_INF));
        EXPECT_EQ(0, cv::norm(s[size_t(i)]->c.mat, d[size_t(i)]->c.mat, cv::NORM_INF));
    }
    sp[3].image_info.color_space = 8;
    EXPECT_EQ(-1, ImageCopyIVE(sp.data(), dp.data(), 16));
    EXPECT_EQ(-1, ImageCopyIVE(nullptr, dp.data(), 1));

    // Sixteen planar pictures (RGBP and BGRP): three planes each, in two batches (45, then 3).
    std::vector<std::unique_ptr<MediaPlane>> planes;
    std::vector<zvivs_pic_t> ps(16), pd(16);
    for (int i = 0; i < 16; i++) {
        for (zvivs_pic_t* pic : {&ps[size_t(i)], &pd[size_t(i)]}) {
            std::memset(pic, 0, sizeof(*pic));
            pic->image_info.width = 64;
            pic->image_info.height = 32;
            pic->image_info.stride = 64;
            pic->image_info.color_space = i % 2 ? 18 : 16;
            void** va[3] = {&pic->buffer_addr1.addr1, &pic->buffer_addr1.addr2,
                            &pic->buffer_addr1.addr3};
            uintptr_t* pa[3] = {&pic->buffer_addr2.addr1, &pic->buffer_addr2.addr2,
                                &pic->buffer_addr2.addr3};
            for (int p = 0; p < 3; p++) {
                planes.emplace_back(new MediaPlane(32, 64, CV_8UC1, 64));
                planes.back()->mat.setTo(pic == &ps[size_t(i)] ? 10 * i + p + 1 : 0);
                *va[p] = planes.back()->va();
                *pa[p] = uintptr_t(planes.back()->pa());
            }
        }
    }
    ASSERT_EQ(0, ImageCopyIVE(ps.data(), pd.data(), 16));
    for (int i = 0; i < 16; i++)
        for (int p = 0; p < 3; p++) {
            cv::Mat got(32, 64, CV_8UC1,
                        p == 0   ? pd[size_t(i)].buffer_addr1.addr1
                        : p == 1 ? pd[size_t(i)].buffer_addr1.addr2
                                 : pd[size_t(i)].buffer_addr1.addr3);
            EXPECT_EQ(32 * 64, cv::countNonZero(got == 10 * i + p + 1))
                << "picture " << i << " plane " << p;
        }
}

// One call takes at most 200 tasks: 200 are all copied, 201 are refused before any is run.
TEST(SocIve_Copy, dmaCopyTakesAtMost200Tasks) {
    for (int count : {200, 201}) {
        SCOPED_TRACE(count);
        MediaPlane src(4, 16, CV_8UC1, 16);
        randomU8(4, 16, count).copyTo(src.mat);
        std::vector<std::unique_ptr<MediaPlane>> dst;
        std::vector<ZV_DMA_TASK> tasks;
        for (int i = 0; i < count; i++) {
            dst.emplace_back(new MediaPlane(4, 16, CV_8UC1, 16));
            dst.back()->mat.setTo(0);
            tasks.push_back({src.pa(), uint64_t(uintptr_t(src.va())), dst.back()->pa(),
                             uint64_t(uintptr_t(dst.back()->va())), 16, 16, 16, 4});
        }
        const bool taken = count <= 200;
        EXPECT_EQ(taken ? 0 : -1, dmaCopy(tasks.data(), count));
        int copied = 0;
        for (const auto& d : dst) copied += cv::norm(src.mat, d->mat, cv::NORM_INF) == 0;
        EXPECT_EQ(copied, taken ? count : 0);
    }
}

// By colour space: one plane for gray, luma and half the rows (rounded down) of chroma for NV12,
// nothing beyond those rows; a picture of a colour space the copy does not know refuses the whole
// batch before any of its pictures is copied, and a negative count copies nothing.
TEST(SocIve_Copy, pictureKindsAndARefusedBatch) {
    struct Row {
        int cs;
        int height;
    } rows[] = {{3, 32}, {12, 31}, {15, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cs);
        MediaPicture s(64, r.height, r.cs), d(64, r.height, r.cs);
        randomU8(r.height, 64, r.cs).copyTo(s.y.mat);
        d.y.mat.setTo(0);
        const bool chroma = r.cs != 3;
        if (chroma) {
            randomU8(r.height / 2, 64, r.cs + 1).reshape(2, r.height / 2).copyTo(s.c.mat);
            std::memset(d.c.va(), 0x5A, size_t(r.height / 2 + 1) * 64);
            // The source's row after the chroma rows differs from the destination's.
            std::memset(static_cast<uint8_t*>(s.c.va()) + (r.height / 2) * 64, 0x11, 64);
        }
        ASSERT_EQ(0, ImageCopyIVE(&s.pic, &d.pic, 1));
        EXPECT_EQ(0, cv::norm(s.y.mat, d.y.mat, cv::NORM_INF));
        if (!chroma) continue;
        EXPECT_EQ(0, cv::norm(s.c.mat, d.c.mat, cv::NORM_INF));
        const uint8_t* after = static_cast<const uint8_t*>(d.c.va()) + (r.height / 2) * 64;
        for (int i = 0; i < 64; i++) ASSERT_EQ(0x5A, after[i]) << "no chroma row past half";
    }

    std::vector<std::unique_ptr<MediaPicture>> s, d;
    std::vector<zvivs_pic_t> sp, dp;
    for (int i = 0; i < 4; i++) {
        s.emplace_back(new MediaPicture(64, 16, 3));
        d.emplace_back(new MediaPicture(64, 16, 3));
        s.back()->y.mat.setTo(i + 1);
        d.back()->y.mat.setTo(0);
        sp.push_back(s.back()->pic);
        dp.push_back(d.back()->pic);
    }
    EXPECT_EQ(0, ImageCopyIVE(sp.data(), dp.data(), -1));
    sp[3].image_info.color_space = 8;
    EXPECT_EQ(-1, ImageCopyIVE(sp.data(), dp.data(), 4));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(0, cv::countNonZero(d[size_t(i)]->y.mat)) << "picture " << i << " untouched";
}

// A task whose addresses the copy needs are missing is refused and writes nothing: every address
// for a plane the processor copies, the physical ones for a plane the engine copies.
TEST(SocIve_Copy, missingAddressesAreRefused) {
    MediaPlane src(4, 64, CV_8UC1, 64), dst(4, 64, CV_8UC1, 64);
    src.mat.setTo(7);
    struct Row {
        const char* what;
        uint32_t width;
        int missing;  // 0 src_pa, 1 src_va, 2 dst_pa, 3 dst_va
        bool refused;
    } rows[] = {
        {"narrow, no source va", 16, 1, true},     {"narrow, no destination va", 16, 3, true},
        {"narrow, no source pa", 16, 0, true},     {"narrow, no destination pa", 16, 2, true},
        {"wide, no source pa", 64, 0, true},       {"wide, no destination pa", 64, 2, true},
        {"wide, no virtual address", 64, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dst.mat.setTo(0);
        ZV_DMA_TASK t{src.pa(), uint64_t(uintptr_t(src.va())),
                      dst.pa(), uint64_t(uintptr_t(dst.va())),
                      64,       64,
                      r.width,  4};
        uint64_t* fields[] = {&t.src_pa, &t.src_va, &t.dst_pa, &t.dst_va};
        *fields[r.missing] = 0;
        EXPECT_EQ(r.refused ? -1 : 0, dmaCopy(&t, 1));
        EXPECT_EQ(r.refused ? 0 : 4 * 64, cv::countNonZero(dst.mat));
    }
}

// Per image type: the element size and stride factor of plane 0 (a stride of 8 elements passes
// only for the interleaved two-channel type), and how many planes have their stride and address
// tested.
TEST(SocIve_Check, planesAndStridesOfEveryType) {
    struct Row {
        int type;
        bool strideEightPasses;
        int planes;
    } rows[] = {{0, false, 1},  {1, false, 1},  {2, false, 2},  {3, false, 2},
                {4, false, 3},  {5, false, 3},  {6, true, 1},   {7, false, 2},
                {8, false, 1},  {9, false, 1},  {10, false, 1}, {11, false, 3},
                {12, false, 1}, {13, false, 1}, {14, false, 1}, {15, false, 1}};
    for (const auto& r : rows) {
        auto check = [&](uint32_t s0, uint32_t s1, uint32_t s2, uint64_t v1, uint64_t v2) {
            ot_svp_img im{};
            im.width = 64;
            im.height = 64;
            im.type = r.type;
            im.stride[0] = s0;
            im.stride[1] = s1;
            im.stride[2] = s2;
            im.virt_addr[0] = 0x1000;
            im.virt_addr[1] = v1;
            im.virt_addr[2] = v2;
            return IveImageCheck(&im, 1, 64, 1920, 64, 1080, 16, 2, "t", 1) == 0;
        };
        EXPECT_TRUE(check(16, 16, 16, 0x2000, 0x3000)) << r.type;
        EXPECT_EQ(r.strideEightPasses, check(8, 16, 16, 0x2000, 0x3000)) << r.type;
        EXPECT_EQ(r.planes < 2, check(16, 8, 16, 0x2000, 0x3000)) << r.type;
        EXPECT_EQ(r.planes < 3, check(16, 16, 8, 0x2000, 0x3000)) << r.type;
        EXPECT_EQ(r.planes < 2, check(16, 16, 16, 0x2008, 0x3000)) << r.type;
        EXPECT_EQ(r.planes < 3, check(16, 16, 16, 0x2000, 0x3008)) << r.type;
    }
}

TEST(SocIve_Check, strideRuleByType) {
    ot_svp_img im{};
    im.width = 64;
    im.height = 64;
    im.stride[0] = 8;
    im.type = OT_SVP_IMG_TYPE_S8C2_PACKAGE;
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 65, 1920, 64, 1080, 1, 2, "t",
                                1));  // passes the stride rule, fails width
    EXPECT_EQ(0, IveImageCheck(&im, 1, 64, 1920, 64, 1080, 1, 2, "t", 1));
    im.type = OT_SVP_IMG_TYPE_U8C1;
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 64, 1920, 64, 1080, 1, 2, "t", 1));
    im.stride[0] = 64;
    im.width = 63;
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 16, 1920, 64, 1080, 1, 2, "t", 1));
    im.width = 80;  // over the width limit, then exactly at it
    im.stride[0] = 80;
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 16, 64, 64, 1080, 1, 2, "t", 1));
    EXPECT_EQ(0, IveImageCheck(&im, 1, 16, 80, 64, 1080, 1, 2, "t", 1));
    im.stride[0] = 64;
    im.width = 64;
    im.height = 1082;  // over the height limit
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 16, 1920, 64, 1080, 1, 2, "t", 1));
    EXPECT_EQ(0, IveImageCheck(&im, 1, 16, 1920, 64, 1082, 1, 2, "t", 1));
    im.height = 65;  // within the limits, but not a multiple of the size alignment
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 16, 1920, 64, 1082, 1, 2, "t", 1));
    im.height = 64;
    im.type = 16;
    EXPECT_EQ(-1, IveImageCheck(&im, 1, 16, 1920, 64, 1080, 1, 2, "t", 1));
    EXPECT_EQ(0, IveImageCheck(&im, 0, 16, 1920, 64, 1080, 1, 2, "t", 1));
}

}  // namespace

namespace {

// An engine still busy when a blocking query gives up: the batch members query their last handle
// once and fail with the engine's answer; the single-picture members, the DMA copy and the
// geometry wrappers query again until it is done; the resize asks at most ten times.
TEST(SocIve_Wait, busyEngineAnswers) {
    struct BusyGuard {
        ~BusyGuard() { kv_ive_busy_next_queries(0); }
    } guard;
    const int W = 128, H = 96;
    Operand a(1, W, H), b(1, W, H), d(1, W, H);
    randomU8(H, W, 1).copyTo(a.mat(0));
    randomU8(H, W, 2).copyTo(b.mat(0));
    std::vector<int32_t> w{W}, h{H};
    MediaPicture s16(W, H, 3, W, CV_16SC1), u8(W, H, 3), mag(W, H, 3, W, CV_16UC1), ang(W, H, 3);
    s16.y.mat.setTo(9);
    int8_t mask[25] = {0};
    mask[11] = -1;
    mask[13] = 1;
    MediaPicture factor(W, H, 3, W, CV_16UC1), fg(W, H, 3), bg(W, H, 3), mm(W, H, 3);
    factor.y.mat.setTo(0);
    MediaBlock model(OT_IVE_GMM2_MODEL_SIZE(W, H, 3));
    ZV_MEM_INFO modelMem{model.pa, uint64_t(uintptr_t(model.va)), model.size};
    zvivs_alg_utils_gmm2_ive_param_tag gp{};
    gp.model_num = 3;
    gp.max_var = 160;
    gp.min_var = 48;
    MediaPicture roiDst(64, 64, 3);
    ZV_RECT16 rect{0, 0, 63, 63};
    ZV_POINT_PAIR_F pairs[2] = {{0, 0, 0, 0}, {63, 63, 63, 63}};
    MediaBlock points(64);
    ZV_POINT_MEM_INFO pm{uint64_t(uintptr_t(points.va)), points.pa, points.size};
    MediaBlock blob(sizeof(ot_ive_ccblob));
    ZV_MEM_INFO blobMem{blob.pa, uint64_t(uintptr_t(blob.va)), blob.size};
    ZV_CCL_LABEL_INFO labels[4];
    int cap = 4;
    MediaPicture small(64, 48, 3);
    MediaBlock assist(4096);
    ZV_MEM_INFO assistMem{assist.pa, uint64_t(uintptr_t(assist.va)), assist.size};
    MediaPlane wideS(2, 64, CV_8UC1, 64), wideD(2, 64, CV_8UC1, 64);
    randomU8(2, 64, 3).copyTo(wideS.mat);
    ZV_THRESH_PARAM tp{0, 100, 100, 0, 0, 255, 0, 0};

    const int32_t busy = OT_ERR_IVE_QUERY_TIMEOUT;
    struct Case {
        const char* what;
        uint32_t busyAnswers;
        int32_t expected;
        std::function<int()> run;
    } cases[] = {
        {"and", 1, busy, [&] { return runBinary(Op::And, a, b, d, w, h); }},
        {"or", 1, busy, [&] { return runBinary(Op::Or, a, b, d, w, h); }},
        {"xor", 1, busy, [&] { return runBinary(Op::Xor, a, b, d, w, h); }},
        {"add", 1, busy, [&] { return runBinary(Op::Add, a, b, d, w, h); }},
        {"sub", 1, busy, [&] { return runBinary(Op::AbsDiff, a, b, d, w, h); }},
        {"erode", 1, busy,
         [&] {
             return erode_dilate_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), d.va.data(),
                                            d.pa.data(), d.stride.data(), 1, w.data(), h.data(),
                                            nullptr, 1, 1, 3, 3, 0);
         }},
        {"threshold", 1, busy,
         [&] {
             return thresh_binary_core_ive_interf(a.va.data(), d.va.data(), a.pa.data(),
                                                  d.pa.data(), w.data(), h.data(), a.stride.data(),
                                                  w.data(), h.data(), d.stride.data(), 1, &tp);
         }},
        {"ccl", 1, busy,
         [&] {
             return ccl_ive_interf(a.va[0], a.pa[0], a.stride[0], 8, 2, 1, nullptr, nullptr, W, H,
                                   labels, &cap, &blobMem);
         }},
        {"dma", 3, 0,
         [&] {
             ZV_DMA_TASK t{wideS.pa(), uint64_t(uintptr_t(wideS.va())),
                           wideD.pa(), uint64_t(uintptr_t(wideD.va())),
                           64,         64,
                           64,         2};
             return dmaCopy(&t, 1);
         }},
        {"16-to-8", 3, 0, [&] { return dataconvert_ive_interf(&s16.pic, &u8.pic, 1, 1, 1, 0); }},
        {"mag-and-ang", 3, 0,
         [&] { return magandang_ive_interf(&u8.pic, &mag.pic, &ang.pic, 1, 0, mask); }},
        {"gmm2", 3, 0,
         [&] {
             return gmm2_ive_interf(&u8.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &modelMem,
                                    &gp);
         }},
        {"persp", 3, 0,
         [&] {
             return persp_trans_ive_interf(&u8.pic, &rect, 1, 2, &roiDst.pic, 1, pairs, 0, &pm);
         }},
        {"resize", 9, 0, [&] { return resize_ive_interf(&u8.pic, &small.pic, 1, &assistMem, 0); }},
        {"resize", 10, busy,
         [&] { return resize_ive_interf(&u8.pic, &small.pic, 1, &assistMem, 0); }},
    };
    for (const auto& c : cases) {
        kv_ive_busy_next_queries(c.busyAnswers);
        EXPECT_EQ(c.expected, c.run()) << c.what << " with " << c.busyAnswers << " busy answers";
        int32_t finished = 0;
        EXPECT_EQ(0, ss_mpi_ive_query(1, &finished, 1))
            << c.what << ": every busy answer was asked for";
        kv_ive_busy_next_queries(0);
    }
    EXPECT_EQ(0, cv::norm(wideS.mat, wideD.mat, cv::NORM_INF));  // the copy went on to the end
}

}  // namespace

namespace {

// One threshold call over the operands' arrays, the destination the same size as the source.
int runThreshold(Operand& s, Operand& d, std::vector<int32_t>& w, std::vector<int32_t>& h,
                 const ZV_THRESH_PARAM& p) {
    return thresh_binary_core_ive_interf(s.va.data(), d.va.data(), s.pa.data(), d.pa.data(),
                                         w.data(), h.data(), s.stride.data(), w.data(), h.data(),
                                         d.stride.data(), int(w.size()), &p);
}

}  // namespace

// The size pre-checks look at every picture's height as well as its width before any work, and
// sub's refusals keep their codes: 2 for a size, -1 for a mode above 1 (tested first) and for a
// destination the descriptor check refuses.
TEST(SocIve_Arithmetic, heightLimitsAndSubRefusalOrder) {
    for (int32_t badH : {1081, 63}) {
        Operand a(2, 64, 1081), b(2, 64, 1081), d(2, 64, 1081);
        std::vector<int32_t> w{64, 64}, h{64, badH};
        d.mat(0).setTo(0x5A);
        EXPECT_EQ(2, runBinary(Op::And, a, b, d, w, h)) << badH;
        EXPECT_EQ(0, cv::countNonZero(d.mat(0) != 0x5A)) << "and " << badH;
    }
    const struct {
        int32_t w, h;
        int mode, result;
    } subs[] = {{64, 1081, 0, 2}, {63, 64, 0, 2}, {1921, 64, 2, -1}};
    for (const auto& c : subs) {
        Operand a(1, c.w, c.h), b(1, c.w, c.h), d(1, c.w, c.h);
        std::vector<int32_t> w{c.w}, h{c.h};
        EXPECT_EQ(c.result, sub_ive_interf(a.va.data(), a.pa.data(), a.stride.data(), b.va.data(),
                                           b.pa.data(), b.stride.data(), d.va.data(), d.pa.data(),
                                           d.stride.data(), 0, 1, w.data(), h.data(), c.mode))
            << c.w << "x" << c.h << " mode " << c.mode;
    }
    Operand a(1, 64, 64), b(1, 64, 64), d(1, 64, 64, CV_8UC1, 80);
    std::vector<int32_t> w{64}, h{64};
    d.stride[0] = 72;  // only the destination's stride is off
    EXPECT_EQ(-1, runBinary(Op::AbsDiff, a, b, d, w, h));
}

// Morphology refuses a picture wider than 1920 before any work, a plane not on a 16-byte address
// with 2, and hands back -1 when the engine refuses the work.
TEST(SocIve_Morphology, widthAddressAlignmentAndEngineRefusal) {
    const int W = 128, H = 96;
    auto run = [](Operand& s, Operand& d, std::vector<int32_t>& w, std::vector<int32_t>& h) {
        return erode_dilate_ive_interf(s.va.data(), s.pa.data(), s.stride.data(), d.va.data(),
                                       d.pa.data(), d.stride.data(), int(w.size()), w.data(),
                                       h.data(), nullptr, 1, 1, 3, 3, 0);
    };
    {
        Operand s(1, 1921, 64), d(1, 1921, 64);
        std::vector<int32_t> w{1921}, h{64};
        EXPECT_EQ(-2, run(s, d, w, h));
    }
    Operand s(1, W, H), d(1, W, H);
    std::vector<int32_t> w{W}, h{H};
    d.mat(0).setTo(0x5A);
    s.va[0] = static_cast<uint8_t*>(s.va[0]) + 8;
    s.pa[0] += 8;
    EXPECT_EQ(2, run(s, d, w, h));
    EXPECT_EQ(0, cv::countNonZero(d.mat(0) != 0x5A));
    s.va[0] = s.planes[0]->va();
    s.pa[0] = 0x10;  // memory the engine cannot reach
    EXPECT_EQ(-1, run(s, d, w, h));
    // The smallest picture, 64 x 64, is taken.
    Operand ms(1, 64, 64), md(1, 64, 64);
    cv::Mat bin = randomU8(64, 64, 17) > 128, e;
    bin.copyTo(ms.mat(0));
    std::vector<int32_t> mw{64}, mh{64};
    ASSERT_EQ(0, run(ms, md, mw, mh));
    cv::erode(bin, e, cv::Mat::ones(3, 3, CV_8UC1), cv::Point(1, 1));
    EXPECT_EQ(0, cv::norm(e, md.mat(0), cv::NORM_INF));
}

// Every threshold failure before the wait is -1: a size refused on a later picture before the
// first is touched, a missing address, a descriptor the check refuses and the engine's refusal.
// The 16-bit unsigned variant keeps a high threshold above 255 whole.
TEST(SocIve_Threshold, refusalsAndSixteenBitHighThreshold) {
    const ZV_THRESH_PARAM p{0, 100, 100, 0, 0, 255, 0, 0};
    for (auto bad : {std::pair<int32_t, int32_t>{1921, 64}, {64, 63}}) {
        Operand s(2, 1921, 64), d(2, 1921, 64);
        std::vector<int32_t> w{64, bad.first}, h{64, bad.second};
        d.mat(0).setTo(0x5A);
        EXPECT_EQ(-1, runThreshold(s, d, w, h, p)) << bad.first << "x" << bad.second;
        EXPECT_EQ(0, cv::countNonZero(d.mat(0) != 0x5A)) << bad.first << "x" << bad.second;
    }
    const int W = 64, H = 64;
    std::vector<int32_t> w{W}, h{H};
    const std::function<void(Operand&, Operand&)> breaks[] = {
        [](Operand& s, Operand&) { s.va[0] = nullptr; },
        [](Operand&, Operand& d) { d.pa[0] = 0; },
        [](Operand& s, Operand&) { s.stride[0] = 72; },
        [](Operand& s, Operand&) { s.pa[0] = 0x10; },
    };
    for (size_t i = 0; i < sizeof breaks / sizeof breaks[0]; ++i) {
        Operand s(1, W, H, CV_8UC1, 80), d(1, W, H);
        breaks[i](s, d);
        EXPECT_EQ(-1, runThreshold(s, d, w, h, p)) << i;
    }

    Operand u(1, W, H, CV_16UC1), ud(1, W, H);
    cv::Mat u16(H, W, CV_16UC1);
    cv::RNG(12).fill(u16, cv::RNG::UNIFORM, 0, 1500);
    u16.copyTo(u.mat(0));
    // A threshold that is not a number counts as 0 for the signed variant.
    {
        Operand s16(1, W, H, CV_16SC1), d8(1, W, H);
        cv::Mat v(H, W, CV_16SC1);
        cv::RNG(14).fill(v, cv::RNG::UNIFORM, -50, 50);
        v.copyTo(s16.mat(0));
        const ZV_THRESH_PARAM nan{0, std::nanf(""), std::nanf(""), 0, 0, 255, 3, 0};
        ASSERT_EQ(0, runThreshold(s16, d8, w, h, nan));
        cv::Mat e = v > 0;
        EXPECT_EQ(0, cv::norm(e, d8.mat(0), cv::NORM_INF));
    }
    const ZV_THRESH_PARAM bands{3, 1000, 300, 0, 128, 255, 2, 0};
    ASSERT_EQ(0, runThreshold(u, ud, w, h, bands));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const int v = u16.at<uint16_t>(y, x);
            ASSERT_EQ(v <= 300 ? 0 : (v <= 1000 ? 128 : 255), ud.mat(0).at<uint8_t>(y, x)) << v;
        }
}

// The conversion refuses a 16-bit source on an odd address; the gradient takes pictures down to
// 16 rows, zeroes magnitudes below its threshold and uses all 25 mask bytes.
TEST(SocIve_Convert, oddSourceAddressAndGradientThresholdAndMask) {
    MediaPicture s(64, 32, 3, 64, CV_16SC1), d(64, 32, 3);
    zvivs_pic_t odd = s.pic;
    odd.buffer_addr1.addr1 = static_cast<uint8_t*>(odd.buffer_addr1.addr1) + 1;
    odd.buffer_addr2.addr1 += 1;
    EXPECT_EQ(-1, dataconvert_ive_interf(&odd, &d.pic, 1, 1, 1, 0));

    const int W = 64, H = 32;
    MediaPicture src(W, H, 3), mag(W, H, 3, W, CV_16UC1);
    cv::Mat img = randomU8(H, W, 13);
    img.copyTo(src.y.mat);
    int8_t mask[25] = {0};
    mask[0] = -1;
    mask[24] = 1;  // the last byte of the mask
    ASSERT_EQ(0, magandang_ive_interf(&src.pic, &mag.pic, nullptr, 0, 40, mask));
    cv::Mat kx = cv::Mat::zeros(5, 5, CV_32F), gx, gy;
    kx.at<float>(0, 0) = -1;
    kx.at<float>(4, 4) = 1;
    cv::filter2D(img, gx, CV_32F, kx, cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
    cv::filter2D(img, gy, CV_32F, kx.t(), cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
    int zeroed = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int v = int(std::fabs(gx.at<float>(y, x)) + std::fabs(gy.at<float>(y, x)));
            if (v < 40) {
                v = 0;
                ++zeroed;
            }
            ASSERT_EQ(v, mag.y.mat.at<uint16_t>(y, x)) << x << "," << y;
        }
    EXPECT_GT(zeroed, 0);
}

// Each lower or upper limit of a picture or a roi refuses the call before the point memory is
// written, and a point memory the cache flush refuses fails the call before the engine runs.
TEST(SocIve_Geometry, perspectiveLimitsRefuseBeforeThePointsAreWritten) {
    MediaPicture src(200, 120, 3), dst(64, 64, 3);
    MediaBlock points(1000);
    ZV_POINT_MEM_INFO pm{uint64_t(uintptr_t(points.va)), points.pa, points.size};
    const uint8_t* pb = static_cast<const uint8_t*>(points.va);
    ZV_POINT_PAIR_F corners[2] = {{0, 0, 0, 0}, {63, 63, 63, 63}};
    const ZV_RECT16 rect{20, 10, 83, 73};
    struct Case {
        const char* what;
        int srcW, srcH, dstW, dstH;
        ZV_RECT16 roi;
    } cases[] = {
        {"source 19 high", 200, 19, 64, 64, rect},
        {"source 19 wide", 19, 120, 64, 64, rect},
        {"destination 257 wide", 200, 120, 257, 64, rect},
        {"destination 19 wide", 200, 120, 19, 64, rect},
        {"destination 257 high", 200, 120, 64, 257, rect},
        {"roi 19 wide", 200, 120, 64, 64, {20, 10, 38, 73}},
        {"roi 19 high", 200, 120, 64, 64, {20, 10, 83, 28}},
    };
    for (const Case& c : cases) {
        zvivs_pic_t s = src.pic, d = dst.pic;
        s.image_info.width = c.srcW;
        s.image_info.height = c.srcH;
        d.image_info.width = c.dstW;
        d.image_info.height = c.dstH;
        memset(points.va, 0x5A, points.size);
        EXPECT_EQ(-1, persp_trans_ive_interf(&s, &c.roi, 1, 2, &d, 1, corners, 0, &pm)) << c.what;
        EXPECT_EQ(points.size, size_t(std::count(pb, pb + points.size, 0x5A))) << c.what;
    }
    // A source of the largest size is taken.
    MediaPicture full(1920, 1080, 3);
    EXPECT_EQ(0, persp_trans_ive_interf(&full.pic, &rect, 1, 2, &dst.pic, 1, corners, 0, &pm));
    // Point memory that runs past its block: the flush refuses it and nothing is transformed.
    dst.y.mat.setTo(7);
    ZV_POINT_MEM_INFO past{pm.virt_addr, pm.phys_addr, points.size + 64};
    EXPECT_EQ(-1, persp_trans_ive_interf(&src.pic, &rect, 1, 2, &dst.pic, 1, corners, 0, &past));
    EXPECT_EQ(64 * 64, cv::countNonZero(dst.y.mat == 7));
}

// The engine's own refusal of a labelling reaches the caller as the engine's code.
TEST(SocIve_Ccl, engineRefusalIsReturnedAsItsCode) {
    const int W = 128, H = 64;
    MediaPlane img(H, W, CV_8UC1, W);
    img.mat.setTo(0);
    MediaBlock blob(sizeof(ot_ive_ccblob));
    ZV_MEM_INFO noPhys{0, uint64_t(uintptr_t(blob.va)), blob.size};
    ZV_CCL_LABEL_INFO out[2] = {};
    int cap = 2;
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, ccl_ive_interf(img.va(), img.pa(), W, 8, 2, 1, nullptr,
                                                       nullptr, W, H, out, &cap, &noPhys));
}

// Every one of the five pictures is checked; the variance rate and both variance bounds reach
// the engine.
TEST(SocIve_Gmm2, everyPictureIsCheckedAndTheVarianceControlsReachTheModel) {
    const int W = 64, H = 64, K = 3;
    MediaPicture src(W, H, 3), factor(W, H, 3, 128, CV_16UC1), fg(W, H, 3), bg(W, H, 3),
        mm(W, H, 3), odd(W, H, 3, 72);
    factor.y.mat.setTo(0);
    MediaBlock model(OT_IVE_GMM2_MODEL_SIZE(W, H, K));
    ZV_MEM_INFO mem{model.pa, uint64_t(uintptr_t(model.va)), model.size};
    auto params = [&](uint16_t varRate, uint16_t minVar, uint16_t maxVar) {
        return gmm2Params(K, 12000, varRate, minVar, maxVar);
    };
    const zvivs_alg_utils_gmm2_ive_param_tag p = params(10, 48, 160);
    const zvivs_pic_t* pics[5] = {&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic};
    for (int i = 0; i < 5; i++) {
        const zvivs_pic_t* q[5] = {pics[0], pics[1], pics[2], pics[3], pics[4]};
        zvivs_pic_t bad = *pics[i];
        bad.image_info.stride = odd.pic.image_info.stride;  // not a multiple of 16
        q[i] = &bad;
        EXPECT_EQ(-1, gmm2_ive_interf(q[0], q[1], q[2], q[3], q[4], &mem, &p)) << "picture " << i;
        // A CPU address off the 16-byte grid: refused here although the engine works by the
        // physical address.
        bad = *pics[i];
        bad.buffer_addr1.addr1 = static_cast<uint8_t*>(bad.buffer_addr1.addr1) + 8;
        EXPECT_EQ(-1, gmm2_ive_interf(q[0], q[1], q[2], q[3], q[4], &mem, &p)) << "picture " << i;
    }
    // A floor of 200 under a ceiling of 256: both in 9.7 keep their order.
    const zvivs_alg_utils_gmm2_ive_param_tag narrowBand = params(10, 200, 256);
    EXPECT_EQ(0,
              gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &narrowBand));
    // Noisy frames from the same empty model: a variance rate of 0 leaves the variances alone.
    auto modelAfter = [&](uint16_t varRate) {
        std::memset(model.va, 0, model.size);
        const zvivs_alg_utils_gmm2_ive_param_tag pr = params(varRate, 48, 1000);
        cv::RNG rng(5);
        for (int f = 0; f < 4; f++) {
            rng.fill(src.y.mat, cv::RNG::UNIFORM, 90, 110);
            EXPECT_EQ(0,
                      gmm2_ive_interf(&src.pic, &factor.pic, &fg.pic, &bg.pic, &mm.pic, &mem, &pr));
        }
        const uint8_t* b = static_cast<const uint8_t*>(model.va);
        return std::vector<uint8_t>(b, b + model.size);
    };
    EXPECT_NE(modelAfter(0), modelAfter(10));
}
