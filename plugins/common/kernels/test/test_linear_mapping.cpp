/*
 * Checks the linear mapping kernel against OpenCV and hand-worked values, then the constraint
 * functions registered for linear mapping and image rotation. Small helpers fill a control block
 * and matrices, a test passes them to the public call or straight to the kernel, and the
 * destination is compared with what is expected. The kernel is called directly where a case needs
 * types or offsets that the published rules exclude. The constraint functions have two uses: with
 * a describe flag they write their rules as text, otherwise they test real arguments, print the
 * first broken rule and return -2. Expected texts are compared whole, so rewording or reordering a
 * rule breaks a test here.
 */
#include <opencv2/core.hpp>

#include <algorithm>
#include <vector>

#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

// The block is zeroed first, so a field not set here reaches the kernel as zero rather than as
// stack contents.
zvivs_alg_utils_linear_mapping_param_tag mapping(float scale, float bias, uint32_t wrap) {
    zvivs_alg_utils_linear_mapping_param_tag c{};
    c.scale = scale;
    c.bias = bias;
    c.wrap_mode = wrap;
    return c;
}

// Maps a single element through the kernel and hands the result back. T has to be the C++ type of
// the matrix type passed in, because the element is written and read through a raw T pointer. The
// status is tested with EXPECT, since the ASSERT macros need a function returning void.
template <typename T>
T map1(Handle& h, uint32_t type, T v, float scale, float bias, uint32_t wrap) {
    Mat s(1, 1, type), d(1, 1, type);
    *s.data<T>() = v;
    const auto c = mapping(scale, bias, wrap);
    EXPECT_EQ(LinearMapping_c(h.unit(), s.ref(), 1, nullptr, 0, d.ref(), &c), 0);
    return *d.data<T>();
}

}  // namespace

// With whole-number scale and bias, convertTo does no rounding and only clamps, which makes it an
// exact reference. For scale 1 and bias -17, a 10 gives -7 and becomes 0; for scale -1 and bias
// 255, a 200 gives 55. The extreme biases drive whole images to one end: scale -1 with bias -255
// leaves nothing above 0.
TEST(Kernels_LinearMapping, saturationEqualsConvertTo) {
    Handle h;
    const cv::Mat src = kvkt::randomMat(19, 37, CV_8U, 0, 256, 4);
    for (float scale : {1.0f, -1.0f})
        for (float bias : {-255.0f, -17.0f, 0.0f, 90.0f, 255.0f}) {
            Mat s(src, ZVOP_MATRIX_8U), d(19, 37, ZVOP_MATRIX_8U);
            const auto c = mapping(scale, bias, ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE);
            ASSERT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, s.ref(), 1, nullptr, 0, d.ref(), &c), 0);
            cv::Mat ref;
            src.convertTo(ref, CV_8U, scale, bias);
            EXPECT_EQ(kvkt::differing(d.view(), ref), 0) << scale << " " << bias;
        }
}

TEST(Kernels_LinearMapping, wrapPoliciesAndMasks) {
    Handle h;
    // Here 250 + 10 = 260 leaves the 8-bit range by 5. Mode 0 clamps it to 255, mode 1 keeps it
    // modulo 256 (260 - 256 = 4), and mode 2 reflects it at the upper end (510 - 260 = 250).
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 250, 1, 10, 0), 255);
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 250, 1, 10, 1), 4);
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 250, 1, 10, 2), 250);
    // The same three modes below zero: -7 clamps to 0, -1 wraps to 255, and -1 reflects at 0 to 1.
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 7, -1, 0, 0), 0);
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 1, -1, 0, 1), 255);
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 1, -1, 0, 2), 1);
    // The lowest value these limits allow, -255 - 255 = -510, needs two turns of 256 to come back
    // into range: -510 + 512 = 2.
    EXPECT_EQ(map1<uint8_t>(h, ZVOP_MATRIX_8U, 255, -1, -255, 1), 2);
    // For signed types the reflection is at the type's own maximum: 128 lies one above 127 and
    // folds to 126, while wrapping continues at -128.
    EXPECT_EQ(map1<int8_t>(h, ZVOP_MATRIX_8S, 127, 1, 1, 2), 126);
    EXPECT_EQ(map1<int8_t>(h, ZVOP_MATRIX_8S, 127, 1, 1, 0), 127);
    EXPECT_EQ(map1<int8_t>(h, ZVOP_MATRIX_8S, 127, 1, 1, 1), -128);
    EXPECT_EQ(map1<int16_t>(h, ZVOP_MATRIX_16S, 32767, 1, 1, 0), 32767);
    EXPECT_EQ(map1<int16_t>(h, ZVOP_MATRIX_16S, 32767, 1, 1, 1), -32768);
    EXPECT_EQ(map1<uint16_t>(h, ZVOP_MATRIX_16U, 3, -1, 0, 2), 3);

    // One mask for three pairs: masked-out elements are copied in every destination.
    Mat mask(2, 3, ZVOP_MATRIX_8U);
    mask.view().setTo(1);
    // The hole is in the last element of the last row, so the mask has to be followed across rows
    // to find it.
    mask.view().at<uint8_t>(1, 2) = 0;
    std::vector<Mat> src, dst;
    std::vector<zvop_matrix_t> s, d;
    for (int i = 0; i < 3; ++i) {
        src.emplace_back(2, 3, ZVOP_MATRIX_8U);
        dst.emplace_back(2, 3, ZVOP_MATRIX_8U);
        src.back().view().setTo(10 * (i + 1));
        // The raw handles are gathered while the vectors still grow, so they depend on a Mat
        // keeping its matrix when the vector relocates it.
        s.push_back(src.back().get());
        d.push_back(dst.back().get());
    }
    const auto c = mapping(1, 5, 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, s.data(), 3, mask.ref(), 1, d.data(), &c), 0);
    for (int i = 0; i < 3; ++i) {
        // The mapped values are 15, 25 and 35, and the masked-out ones stay 10, 20 and 30.
        // Different sources per pair reveal a kernel that reads the wrong pair.
        EXPECT_EQ(dst[i].view().at<uint8_t>(0, 0), 10 * (i + 1) + 5);
        EXPECT_EQ(dst[i].view().at<uint8_t>(1, 2), 10 * (i + 1));
    }
}

// One mask per pair: each pair maps where its own mask is set and copies elsewhere, on the
// 16-bit path as on the 8-bit one.
TEST(Kernels_LinearMapping, aMaskPerPair) {
    Handle h;
    for (uint32_t type : {uint32_t(ZVOP_MATRIX_8U), uint32_t(ZVOP_MATRIX_16U)}) {
        std::vector<Mat> src, dst, masks;
        std::vector<zvop_matrix_t> s, d, m;
        for (int i = 0; i < 2; ++i) {
            src.emplace_back(1, 3, type);
            dst.emplace_back(1, 3, type);
            masks.emplace_back(1, 3, ZVOP_MATRIX_8U);
            // Pair 0 holds 10 and pair 1 holds 20, so a result also tells which source it came
            // from.
            src.back().view().setTo(10 * (i + 1));
            masks.back().view().setTo(0);
            masks.back().view().at<uint8_t>(0, i) = 255;  // pair i maps its column i only
            s.push_back(src.back().get());
            d.push_back(dst.back().get());
            m.push_back(masks.back().get());
        }
        const auto c = mapping(1, 5, 0);
        // This goes to the kernel itself because the rules for the public arguments, tested
        // further down, accept 8-bit unsigned matrices only.
        ASSERT_EQ(LinearMapping_c(h.unit(), s.data(), 2, m.data(), 2, d.data(), &c), 0);
        for (int i = 0; i < 2; ++i) {
            cv::Mat out;
            // Widening to 32-bit integers lets one loop read the results of both element types.
            // Pair 0 should give 15, 10, 10 and pair 1 should give 20, 25, 20.
            dst[i].view().convertTo(out, CV_32S);
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(out.at<int32_t>(0, x), 10 * (i + 1) + (x == i ? 5 : 0))
                    << "type " << type << " pair " << i << " column " << x;
        }
    }
}

// An element type without a mapping refuses the call rather than skipping its pair.
TEST(Kernels_LinearMapping, unmappedTypesAreRefused) {
    Handle h;
    // The first pair could be mapped and the second could not, which shows whether the kernel
    // looks at the types before it starts writing.
    Mat a(2, 2, ZVOP_MATRIX_8U), b(2, 2, ZVOP_MATRIX_32F), da(2, 2, ZVOP_MATRIX_8U),
        db(2, 2, ZVOP_MATRIX_32F);
    a.view().setTo(1);
    // A marker value: had the first pair been mapped, its destination would hold 1 + 1 = 2 instead
    // of 9.
    da.view().setTo(9);
    zvop_matrix_t s[2] = {a.get(), b.get()}, d[2] = {da.get(), db.get()};
    const auto c = mapping(1, 1, 0);
    LogCapture log;
    EXPECT_EQ(LinearMapping_c(h.unit(), s, 2, nullptr, 0, d, &c), -1);
    EXPECT_TRUE(log.has("data_type = 5 is not supported."));
    EXPECT_EQ(da.view().at<uint8_t>(0, 0), 9);
}

// Zigzag folds values far outside the range as the reflections would, however many they take
// (reached only by calls beyond the public call's limits, as the NEON unit hands them over).
TEST(Kernels_LinearMapping, zigzagFoldsFarValuesExactly) {
    // Reflection between 0 and 255 repeats every 510. So 1000 leaves 490, which folds to 510 - 490
    // = 20; 20000 leaves 110, already in range; -20005 mirrors to 20005 and leaves 115; 513 leaves
    // 3.
    Handle h;
    struct Case {
        float scale, bias;
        uint8_t in, out;
    } cases[] = {{1, 1000, 0, 20}, {1, 20000, 0, 110}, {-1, -20000, 5, 115}, {1, 510, 3, 3}};
    for (const Case& k : cases) {
        Mat s(1, 1, ZVOP_MATRIX_8U), d(1, 1, ZVOP_MATRIX_8U);
        s.view().setTo(k.in);
        const auto c = mapping(k.scale, k.bias, ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG);
        ASSERT_EQ(LinearMapping_c(h.unit(), s.ref(), 1, nullptr, 0, d.ref(), &c), 0);
        EXPECT_EQ(d.view().at<uint8_t>(0, 0), k.out) << k.scale << " " << k.bias;
    }
}

TEST(Kernels_LinearMapping, checkFunctionRulesAndScript) {
    // The registry stores functions under one common pointer type, so the real signature has to be
    // restored before the call. The comparison below stops the test if another function is
    // registered under this name, as calling that through the wrong signature would be undefined.
    auto* fn = reinterpret_cast<decltype(&linear_mapping_constraints)>(
        AlgUtils_CCheckRegistry().find("LinearMapping"));
    ASSERT_EQ(fn, &linear_mapping_constraints);
    std::string text;
    // In describe mode the rules are only written out, so null arrays, a zero count and a null
    // control block are accepted and the result is 0.
    ASSERT_EQ(fn(&text, true, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(text,
              "ctrl->scale == 1.0f || ctrl->scale == -1.0f\n"
              "num > 0 && num <= 1024\n"
              "maskNum == 0 || maskNum == 1 || maskNum == num\n"
              "(int)ctrl->bias == ctrl->bias && ctrl->bias >= -255 && ctrl->bias <= 255\n"
              "ctrl->wrap_mode < ZVIVS_ALG_UTILS_DATA_WRAP_MODE_NUMBER\n"
              "if maskNum:\n"
              "    mask != NULL\n"
              "for i in range(num):\n"
              "    ZVOP_Matrix_Is_Valid(src[i])\n"
              "    ZVOP_Matrix_Is_Valid(dst[i])\n"
              "    ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U\n"
              "    ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U\n"
              "    ZVOP_Matrix_Ndims(src[i]) == 2\n"
              "    ZVOP_Matrix_Ndims(dst[i]) == 2\n"
              "    ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])\n"
              "    ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])\n"
              "if maskNum == 1:\n"
              "    ZVOP_Matrix_Is_Valid(mask[0])\n"
              "    ZVOP_Matrix_Type(mask[0]) == ZVOP_MATRIX_8U\n"
              "    ZVOP_Matrix_Ndims(mask[0]) == 2\n"
              "    for i in range(num):\n"
              "        ZVOP_Matrix_Cols(mask[0]) == ZVOP_Matrix_Cols(src[i])\n"
              "        ZVOP_Matrix_Rows(mask[0]) == ZVOP_Matrix_Rows(src[i])\n"
              "if maskNum != 1 && maskNum == num:\n"
              "    for i in range(num):\n"
              "        ZVOP_Matrix_Is_Valid(mask[i])\n"
              "        ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U\n"
              "        ZVOP_Matrix_Ndims(mask[i]) == 2\n"
              "        ZVOP_Matrix_Cols(mask[i]) == ZVOP_Matrix_Cols(src[i])\n"
              "        ZVOP_Matrix_Rows(mask[i]) == ZVOP_Matrix_Rows(src[i])\n"
              "if maskNum != 1 && maskNum != num:\n"
              "    mask == NULL\n");

    Mat a(3, 3, ZVOP_MATRIX_8U), m(3, 3, ZVOP_MATRIX_8U);
    zvop_matrix_t src[3] = {a.get(), a.get(), a.get()}, masks[3] = {m.get(), m.get(), m.get()};
    // Each row names the first rule it breaks, or null when it should pass. Two masks for three
    // pairs fit no allowed count; a mask array with count 0 is refused just as a missing array
    // with count 1 is; and a bias of 2.5 fails because its integer part, 2, differs from it.
    struct Case {
        uint32_t num, maskNum;
        bool withMask;
        float bias;
        const char* failed;
    } cases[] = {
        {3, 0, false, 2, nullptr},
        {3, 2, true, 2, "maskNum == 0 || maskNum == 1 || maskNum == num"},
        {3, 0, true, 2, "mask == NULL"},
        {3, 1, false, 2, "mask != NULL"},
        {3, 3, true, 2.5f,
         "(int)ctrl->bias == ctrl->bias && ctrl->bias >= -255 && ctrl->bias <= 255"},
        {3, 3, true, 2, nullptr},
    };
    for (const Case& k : cases) {
        const auto c = mapping(1, k.bias, 0);
        int rc = 0;
        const std::string out = kvkt::stdoutOf([&] {
            // The sources double as destinations: checking only reads the matrices' properties,
            // and equal handles meet the size and type rules by themselves.
            rc = fn(nullptr, false, src, k.num, k.withMask ? masks : nullptr, k.maskNum, src, &c);
        });
        if (!k.failed) {
            EXPECT_EQ(rc, 0) << out;
        } else {
            EXPECT_EQ(rc, -2);
            EXPECT_EQ(out, std::string("Check: ") + k.failed + "\n");
        }
    }
    // One mask for every source: only mask[0] is looked at, whatever follows it in the array.
    Mat cube(kvkt::nd, {2, 3, 3}, ZVOP_MATRIX_8U);
    const auto c = mapping(1, 2, 0);
    // The second and third entries are three-dimensional and would break the dimension rule if
    // they were examined. The array below reverses this: a bad first entry must fail although good
    // ones follow it.
    zvop_matrix_t first[3] = {m.get(), cube.get(), cube.get()};
    int rc = -1;
    std::string out = kvkt::stdoutOf([&] { rc = fn(nullptr, false, src, 3, first, 1, src, &c); });
    EXPECT_EQ(rc, 0) << out;
    zvop_matrix_t flat[3] = {cube.get(), m.get(), m.get()};
    out = kvkt::stdoutOf([&] { rc = fn(nullptr, false, src, 3, flat, 1, src, &c); });
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(out, "Check: ZVOP_Matrix_Ndims(mask[0]) == 2\n");
}

TEST(Kernels_RotateImage, checkFunctionRulesAndScript) {
    auto* fn = reinterpret_cast<decltype(&rotate_image_constraints)>(
        AlgUtils_CCheckRegistry().find("RotateImage"));
    ASSERT_EQ(fn, &rotate_image_constraints);
    std::string text;
    // The second argument is a set of flags here rather than a bool. With a non-zero low byte, as
    // in 0x101, the function describes its rules; 0x100 and 0, used below, make it check.
    ASSERT_EQ(fn(&text, 0x101, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(text,
              "num > 0 && num <= 1024\n"
              "ctrl->mode >= 0 && ctrl->mode < ZVIVS_ALG_UTILS_ROTATE_MODE_NUM\n"
              "for i in range(num):\n"
              "    ZVOP_Image_Is_Valid(src[i])\n"
              "    ZVOP_Image_Is_Valid(dst[i])\n"
              "    ZVOP_Image_Width(src[i]) == ZVOP_Image_Width(dst[i])\n"
              "    ZVOP_Image_Height(src[i]) == ZVOP_Image_Height(dst[i])\n");
    zvop_image_t a = nullptr, b = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&a, 640, 480, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
              0);
    ASSERT_EQ(ZVOP_Image_Create(&b, 480, 640, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
              0);
    zvop_image_t low = nullptr;
    ASSERT_EQ(
        ZVOP_Image_Create(&low, 640, 240, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0), 0);
    // A taller destination fails as well as a lower one: the sizes must be equal.
    zvop_image_t tall = nullptr;
    ASSERT_EQ(
        ZVOP_Image_Create(&tall, 640, 960, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
        0);
    zvivs_alg_utils_rotate_image_param_tag c{};
    // Mode 4 passes and mode 5 does not, which pins the number of modes. All bits set must fail
    // whether read as -1 or as a huge unsigned value. Image `b` differs from `a` in both width and
    // height, yet just the width is reported because that rule comes first.
    struct Case {
        uint32_t num, mode;
        zvop_image_t last;  // the destination of the last pair; the others are `a`
        const char* failed;
    } cases[] = {
        {1, 0, a, nullptr},
        {1024, 4, a, nullptr},
        {0, 0, a, "num > 0 && num <= 1024"},
        {1025, 0, a, "num > 0 && num <= 1024"},
        {1, 0xFFFFFFFFu, a, "ctrl->mode >= 0 && ctrl->mode < ZVIVS_ALG_UTILS_ROTATE_MODE_NUM"},
        {1, 5, a, "ctrl->mode >= 0 && ctrl->mode < ZVIVS_ALG_UTILS_ROTATE_MODE_NUM"},
        {1, 4, b, "ZVOP_Image_Width(src[i]) == ZVOP_Image_Width(dst[i])"},
        {3, 1, nullptr, "ZVOP_Image_Is_Valid(dst[i])"},
        {3, 2, low, "ZVOP_Image_Height(src[i]) == ZVOP_Image_Height(dst[i])"},
        {2, 3, tall, "ZVOP_Image_Height(src[i]) == ZVOP_Image_Height(dst[i])"},
    };
    for (const Case& k : cases) {
        c.mode = k.mode;
        // A count of 0 still gets one element, since back() on an empty vector is undefined. For
        // 1024 and 1025 the arrays really have that many entries, so the count is backed by
        // memory.
        std::vector<zvop_image_t> src(std::max(k.num, 1u), a), dst(src.size(), a);
        dst.back() = k.last;
        int rc = 0;
        // Describe flags with an empty low byte check.
        const std::string out =
            kvkt::stdoutOf([&] { rc = fn(nullptr, 0x100, src.data(), k.num, dst.data(), &c); });
        EXPECT_EQ(rc, k.failed ? -2 : 0) << k.num;
        EXPECT_EQ(out, k.failed ? std::string("Check: ") + k.failed + "\n" : std::string());
    }
    // An invalid source fails before its destination is looked at.
    zvop_image_t none = nullptr;
    int rc = 0;
    // The control block still carries mode 3 from the last table row. It has to be a valid mode
    // here, because the mode rule is read before the pair rules and would otherwise be the one
    // printed.
    EXPECT_EQ(kvkt::stdoutOf([&] { rc = fn(nullptr, 0, &none, 1, &b, &c); }),
              "Check: ZVOP_Image_Is_Valid(src[i])\n");
    EXPECT_EQ(rc, -2);
    // These are plain handles created by the test, so it destroys them itself, after the last
    // check that reads them.
    ZVOP_Image_Destroy(a);
    ZVOP_Image_Destroy(b);
    ZVOP_Image_Destroy(low);
    ZVOP_Image_Destroy(tall);
}
