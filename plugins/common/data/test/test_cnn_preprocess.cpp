#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

struct Fixture {
    Fixture() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&handle, &prm);
        param.size = sizeof param;
        param.norm_mode = 1;
        param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
        ctrl.disable_roi = 1;
    }
    ~Fixture() { ZVIVS_ALG_Utils_Destroy(handle); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE handle = nullptr;
    CNNPreProcessParam param{};
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
};

}  // namespace

TEST(CnnPreProcess_Checks, refusesBadArguments) {
    Fixture fx;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    zvop_matrix_t yuvIn = nullptr, rgbIn = nullptr, odd = nullptr;
    const int32_t yuvSizes[4] = {1, 1, 360, 320}, rgbSizes[4] = {1, 3, 8, 8},
                  oddSizes[4] = {1, 1, 361, 320};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&yuvIn, 4, yuvSizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
        0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&rgbIn, 4, rgbSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&odd, 4, oddSizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    LogCapture log;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 513, rgbIn, &fx.param, &fx.ctrl),
        -2);
    EXPECT_TRUE(log.has(checkText("src_num > 0 && src_num <= 512")));

    fx.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_YUV420SP;
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    int rc = ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, yuvIn, &fx.param, &fx.ctrl);
    EXPECT_NE(rc, -2) << "a 360-row YUV input (240 luminance rows) passes the checks";
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, odd, &fx.param, &fx.ctrl),
              -2);
    EXPECT_TRUE(log.has(checkText("(dst_height * 3 / 2) == dst_height15 && dst_height % 2 == 0")));

    fx.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_DEFAULT;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    EXPECT_TRUE(log.has(checkText("param->dest_data_type != CNN_PREPROCESS_DEST_DEFAULT")));
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    fx.param.size = 64;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    EXPECT_TRUE(log.has(checkText("param->size == sizeof(*param)")));
    fx.param.size = sizeof fx.param;

    ZVOP_Rect_t rects[2] = {{{0, 0}, {7, 7}}, {{0, 0}, {3, 3}}};
    fx.ctrl.dst_rect_flag = 2;
    EXPECT_NE(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, rects, 1, rgbIn, &fx.param, &fx.ctrl),
              -2)
        << "destination rectangles come from the second half, which passes the checks";
    rects[1] = {{3, 3}, {3, 3}};
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, rects, 1, rgbIn, &fx.param, &fx.ctrl),
              -2);
    EXPECT_TRUE(log.has(
        checkText("dst_rect[i].ul.x < dst_rect[i].lr.x && dst_rect[i].ul.y < dst_rect[i].lr.y")));
    fx.ctrl.dst_rect_flag = 0;

    // A list of destination matrices: each of four or five dimensions.
    zvop_matrix_t five = nullptr, three = nullptr;
    const int32_t fiveSizes[5] = {1, 1, 3, 8, 8}, threeSizes[3] = {3, 8, 8};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&five, 5, fiveSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&three, 3, threeSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    zvop_matrix_t good[2] = {rgbIn, five}, bad[2] = {rgbIn, three};
    fx.ctrl.dst_matrix_num = 2;
    log.clear();
    ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, good, &fx.param, &fx.ctrl);
    EXPECT_FALSE(log.has(
        checkText("ZVOP_Matrix_Ndims(mat_array[i]) == 4 || ZVOP_Matrix_Ndims(mat_array[i]) == 5")))
        << log.text();
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, bad, &fx.param, &fx.ctrl),
              -2);
    EXPECT_TRUE(log.has(
        checkText("ZVOP_Matrix_Ndims(mat_array[i]) == 4 || ZVOP_Matrix_Ndims(mat_array[i]) == 5")));
    fx.ctrl.dst_matrix_num = 0;
    ZVOP_Matrix_Destroy(five);
    ZVOP_Matrix_Destroy(three);

    fx.ctrl.reserved[9] = 1;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    ZVOP_Matrix_Destroy(yuvIn);
    ZVOP_Matrix_Destroy(rgbIn);
    ZVOP_Matrix_Destroy(odd);
    ZVOP_Image_Destroy(img);
}

TEST(CnnPreProcess_Checks, destinationTypeFollowsTheRequestedDataType) {
    Fixture fx;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    const uint32_t q11 = (11u << 12) | ZVOP_MATRIX_32S;
    struct Case {
        uint32_t dataType, matrixType;
        bool passes;
        const char* failed;
    } cases[] = {
        {CNN_PREPROCESS_DEST_FLOAT32, ZVOP_MATRIX_32FC1, true, ""},
        {CNN_PREPROCESS_DEST_FLOAT32, ZVOP_MATRIX_8UC1, false,
         "ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_32F"},
        {CNN_PREPROCESS_DEST_INT8, ZVOP_MATRIX_8SC1, true, ""},
        {CNN_PREPROCESS_DEST_Q12, ZVOP_MATRIX_32S_Q12, true, ""},
        {CNN_PREPROCESS_DEST_Q12, q11, false,
         "ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_32S && "
         "ZVOP_MATRIX_TYPE_QVAL(dst_mat_type) == 12"},
        {CNN_PREPROCESS_DEST_FLOAT16, ZVOP_MATRIX_16F, true, ""},
        {CNN_PREPROCESS_DEST_FLOAT16, ZVOP_MATRIX_32FC1, false,
         "ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_16F"},
    };
    const int32_t sizes[4] = {1, 3, 8, 8};
    for (const Case& c : cases) {
        zvop_matrix_t dst = nullptr;
        ASSERT_EQ(ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, c.matrixType, nullptr, nullptr, 4),
                  0);
        fx.param.dest_data_type = c.dataType;
        LogCapture log;
        int rc =
            ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, dst, &fx.param, &fx.ctrl);
        if (c.passes) {
            EXPECT_NE(rc, -2) << "data type " << c.dataType << " " << log.text();
        } else {
            EXPECT_EQ(rc, -2) << "data type " << c.dataType;
            EXPECT_TRUE(log.has(checkText(c.failed))) << log.text();
        }
        ZVOP_Matrix_Destroy(dst);
    }
    ZVOP_Image_Destroy(img);
}

TEST(CnnPreProcess_Checks, destinationLayoutFollowsTheColourSpace) {
    // One destination matrix or one per plane; the planes and channels the colour space needs.
    Fixture fx;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    struct Plane {
        int32_t sizes[4];
        uint32_t type;
    };
    const Plane y{{1, 1, 8, 16}, ZVOP_MATRIX_8UC1}, c{{1, 1, 4, 16}, ZVOP_MATRIX_8UC1},
        oddC{{1, 1, 4, 15}, ZVOP_MATRIX_8UC1}, twoPlanes{{1, 2, 4, 16}, ZVOP_MATRIX_8UC1},
        packed{{1, 1, 8, 8}, ZVOP_MATRIX_8UC3}, planes3{{1, 3, 8, 8}, ZVOP_MATRIX_8UC1},
        four{{1, 1, 8, 8}, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 4)},
        planes4{{1, 4, 8, 8}, ZVOP_MATRIX_8UC1};
    struct Case {
        uint32_t cs;
        std::vector<Plane> planes;  // more than one: a list of `dst_matrix_num` matrices
        const char* failed;         // null: the checks pass
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420SP, {y, c}, nullptr},
        {ZVOP_IVS_COLORSPACE_YUV420SP, {y, oddC}, "ZVOP_Matrix_Size(mat_array[i], 3) % 2 == 0"},
        {ZVOP_IVS_COLORSPACE_YUV420SP, {y, twoPlanes}, "ZVOP_Matrix_Size(mat_array[i], 1) == 1"},
        {ZVOP_IVS_COLORSPACE_YUV420SP, {y, c, c}, "ctrl->dst_matrix_num == 2"},
        {ZVOP_IVS_COLORSPACE_YUV420, {y, c, c}, nullptr},
        {ZVOP_IVS_COLORSPACE_YUV420, {y, c}, "ctrl->dst_matrix_num == 3"},
        {ZVOP_IVS_COLORSPACE_RGB, {packed}, nullptr},
        {ZVOP_IVS_COLORSPACE_BGR, {planes3}, nullptr},
        {ZVOP_IVS_COLORSPACE_RGB,
         {planes4},
         "ZVOP_Matrix_Size(dst, 1) * ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 3"},
        {ZVOP_IVS_COLORSPACE_RGBA, {four}, nullptr},
        {ZVOP_IVS_COLORSPACE_BGRA, {planes4}, nullptr},
        {ZVOP_IVS_COLORSPACE_RGBA,
         {packed},
         "ZVOP_Matrix_Size(dst, 1) * ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 4"},
    };
    for (const Case& k : cases) {
        std::vector<zvop_matrix_t> mats;
        for (const Plane& p : k.planes) {
            zvop_matrix_t m = nullptr;
            ASSERT_EQ(ZVOP_Matrix_Create2(&m, 4, p.sizes, nullptr, p.type, nullptr, nullptr, 4), 0);
            mats.push_back(m);
        }
        fx.ctrl.dst_cs = k.cs;
        fx.ctrl.dst_matrix_num = mats.size() > 1 ? static_cast<uint32_t>(mats.size()) : 0;
        void* dst = mats.size() > 1 ? static_cast<void*>(mats.data()) : mats[0];
        LogCapture log;
        const int rc =
            ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, dst, &fx.param, &fx.ctrl);
        if (k.failed) {
            EXPECT_EQ(rc, -2) << k.failed;
            EXPECT_TRUE(log.has(checkText(k.failed))) << log.text();
        } else {
            EXPECT_FALSE(log.has("check parameter"))
                << "colour space " << k.cs << " " << log.text();
        }
        for (zvop_matrix_t m : mats) ZVOP_Matrix_Destroy(m);
    }
    ZVOP_Image_Destroy(img);
}

// One argument wrong in an otherwise acceptable call: -2, and the line names that condition.
TEST(CnnPreProcess_Checks, eachRefusedArgumentNamesItsCondition) {
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    auto tensor = [](int32_t c, uint32_t type) {
        zvop_matrix_t m = nullptr;
        const int32_t sizes[4] = {1, c, 8, 8};
        ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, type, nullptr, nullptr, 4);
        return m;
    };
    zvop_matrix_t planar = tensor(3, ZVOP_MATRIX_32FC1), packed = tensor(1, ZVOP_MATRIX_32FC3),
                  planarPacked = tensor(3, ZVOP_MATRIX_32FC3);
    zvop_image_t two[2] = {img, img};
    struct Row {
        const char* text;
        std::function<void(Fixture&)> change;
        zvop_image_t* images;
        uint32_t count;
        const ZVOP_Rect_t* rect;
        zvop_matrix_t dst;
    };
    const ZVOP_Rect_t wideRect[2] = {{{0, 0}, {16, 8}}, {{0, 0}, {7, 7}}};
    const ZVOP_Rect_t tallRect[2] = {{{0, 0}, {8, 16}}, {{0, 0}, {7, 7}}};
    const std::vector<Row> rows = {
        {"ctrl->dst_rect_flag == 0 || ctrl->dst_rect_flag == 1 || ctrl->dst_rect_flag == 2",
         [](Fixture& f) { f.ctrl.dst_rect_flag = 3; }, &img, 1, nullptr, planar},
        {"ctrl->dst_fill_flag == 0 || ctrl->dst_fill_flag == 1 || ctrl->dst_fill_flag == 2",
         [](Fixture& f) {
             f.ctrl.dst_rect_flag = 1;
             f.ctrl.dst_fill_flag = 3;
         },
         &img, 1, wideRect, planar},
        {"src_image != NULL", [](Fixture&) {}, nullptr, 1, nullptr, planar},
        {"src_rect[i].ul.x >= 0 && src_rect[i].lr.x < ZVOP_Image_Width(src_image[i])",
         [](Fixture& f) { f.ctrl.dst_rect_flag = 2; }, &img, 1, wideRect, planar},
        {"src_rect[i].ul.y >= 0 && src_rect[i].lr.y < ZVOP_Image_Height(src_image[i])",
         [](Fixture& f) { f.ctrl.dst_rect_flag = 2; }, &img, 1, tallRect, planar},
        {"ZVOP_Matrix_Size(dst, 0) >= (int)src_num", [](Fixture&) {}, two, 2, nullptr, planar},
        {"ZVOP_Matrix_Size(dst, 1) == 1", [](Fixture& f) { f.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y; },
         &img, 1, nullptr, planar},
        {"ZVOP_Matrix_Size(dst, 1) == 1",
         [](Fixture& f) { f.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_YUV420SP; }, &img, 1, nullptr,
         planar},
        {"ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 1",
         [](Fixture& f) { f.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y; }, &img, 1, nullptr, packed},
        {"ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 1", [](Fixture&) {}, &img, 1, nullptr,
         planarPacked},
    };
    for (const Row& row : rows) {
        Fixture fx;
        row.change(fx);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, row.images, row.rect, row.count, row.dst,
                                                &fx.param, &fx.ctrl),
                  -2)
            << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
    ZVOP_Matrix_Destroy(planar);
    ZVOP_Matrix_Destroy(packed);
    ZVOP_Matrix_Destroy(planarPacked);
    ZVOP_Image_Destroy(img);
}
