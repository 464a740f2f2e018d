// The calibration through the engine: rectangles of people of a known height from a known camera
// (command 1038), then measurements through command 1039 and the screen-segment test function.
#include <cmath>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

using balgtest::EngineFixture;

namespace {

const double kPi = 3.141592653589793;

// The top row (1024 space) of an object of real height h standing on row y2.
int16_t topRow(const base_calibrate_camera_t& c, double h, int y2) {
    const double t2 = std::tan(c.camera_pitch - std::atan((y2 - 512) / c.camera_focus));
    const double t1 = c.camera_height * t2 / (c.camera_height - h);
    return static_cast<int16_t>(
        std::lround(512 + c.camera_focus * std::tan(c.camera_pitch - std::atan(t1))));
}

}  // namespace

class BalgEngineCalibrate : public EngineFixture {};

TEST_F(BalgEngineCalibrate, twelveRectanglesGiveTheCameraAndItsMeasurements) {
    ASSERT_EQ(0, createEngine());
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    std::vector<zvivs_rect_t> rects;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        rects.push_back({{400, topRow(truth, 170.0, y2)}, {440, static_cast<int16_t>(y2)}});
    }
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = sizeof info;
    info.obj_height = 170.0;
    info.rects = rects.data();
    info.rect_num = 12;
    info.image_width = info.image_height = 1024;
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = rects[5];
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO,
                                         &v));  // no model yet
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
    // a horizontal segment measured with the fitted and with the true camera (the lateral scale
    // follows the video's aspect)
    const zvivs_calibrate_line_t line{{300, 700}, {500, 700}};
    int32_t length = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &line, 1, &length));
    double want = 0;
    ASSERT_EQ(0, base_calibrate_get_distance(&truth, line.start, line.end,
                                             {balgtest::kWidth, balgtest::kHeight}, &want));
    EXPECT_NEAR(want, length, want * 0.01 + 1);
    const zvivs_calibrate_line_t slanted{{300, 700}, {500, 600}};
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &slanted, 0, &length));
}

TEST_F(BalgEngineCalibrate, staffWithTooManyLinesIsRefused) {
    ASSERT_EQ(0, createEngine());
    zvivs_staff_info_t staff{};
    staff.byte_size = sizeof staff;
    staff.staff_region_nr = 1;
    staff.regions[0].line_nr = 9;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Test_set_calibrate_rect(handle, &staff, &video));
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Test_set_calibrate_rect(handle, nullptr, &video));
}

TEST_F(BalgEngineCalibrate, moreThanAHundredRectanglesUseTheFirstHundred) {
    ASSERT_EQ(0, createEngine());
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    std::vector<zvivs_rect_t> rects;
    for (int i = 0; i < 150; ++i) {
        const int y2 = 420 + (i % 12) * 50;
        // the ones past the hundredth would spoil the fit if they were read
        const int16_t top = i < 100 ? topRow(truth, 170.0, y2) : static_cast<int16_t>(y2 - 5);
        rects.push_back({{400, top}, {440, static_cast<int16_t>(y2)}});
    }
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = sizeof info;
    info.obj_height = 170.0;
    info.rects = rects.data();
    info.rect_num = 150;
    info.image_width = info.image_height = 1024;
    balgtest::LogCapture log;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    EXPECT_TRUE(log.has("the first 100 are used"));
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = rects[5];
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
}

// Objects whose image grows with their distance fit no camera: the command answers the failure and
// the model set before stays in use.
TEST_F(BalgEngineCalibrate, aFitThatFindsNoCameraKeepsThePreviousModel) {
    ASSERT_EQ(0, createEngine());
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    std::vector<zvivs_rect_t> good, bad;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        good.push_back({{400, topRow(truth, 170.0, y2)}, {440, static_cast<int16_t>(y2)}});
    }
    for (int i = 0; i < 10; ++i) {
        const int16_t top = static_cast<int16_t>(300 + 60 * i);
        bad.push_back({{400, top}, {440, static_cast<int16_t>(top + 80 - 6 * i)}});
    }
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = sizeof info;
    info.obj_height = 170.0;
    info.rects = good.data();
    info.rect_num = static_cast<int32_t>(good.size());
    info.image_width = info.image_height = 1024;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    info.rects = bad.data();
    info.rect_num = static_cast<int32_t>(bad.size());
    balgtest::LogCapture log;
    EXPECT_EQ(-1, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    EXPECT_TRUE(
        log.has("base_calibrate_create(p_calibra_handle->camera, "
                "p_calibra_handle->cali_rect_info, 200) return error! code:-1"))
        << log.text();
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = good[5];
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
}

// The staff record of the host's screen calibration: the vertical staffs of one region are people
// of one height, and the fit through them gives the camera; any other region count is refused.
TEST_F(BalgEngineCalibrate, staffOfOneRegionCalibratesTheEngine) {
    ASSERT_EQ(0, createEngine());
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    zvivs_staff_info_t staff{};
    staff.byte_size = sizeof staff;
    staff.staff_region_nr = 1;
    zvivs_staff_region_t& r = staff.regions[0];
    r.line_nr = 8;
    r.world_dist = 170;
    for (int i = 0; i < 8; ++i) {
        const int16_t y2 = static_cast<int16_t>(420 + i * 75);
        r.lines[i] = {{static_cast<int16_t>(300 + 50 * i), y2},
                      {static_cast<int16_t>(300 + 50 * i), topRow(truth, 170.0, y2)}};
    }
    balgtest::StdoutCapture out;
    const int32_t rc = ZVIVS_ALG_TBA_Set_calibrate_with_staff(handle, &staff, 1024, 1024);
    const std::string text = out.take();
    ASSERT_EQ(0, rc) << text;
    EXPECT_NE(std::string::npos, text.find("line_nr:8, world_dist:170")) << text;
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = {{400, topRow(truth, 170.0, 600)}, {440, 600}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.02);
    for (int32_t regions : {0, 2}) {
        staff.staff_region_nr = regions;
        EXPECT_EQ(-15, ZVIVS_ALG_TBA_Set_calibrate_with_staff(handle, &staff, 1024, 1024))
            << regions;
    }
    staff.staff_region_nr = 1;
    staff.byte_size = 1024;
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Set_calibrate_with_staff(handle, &staff, 1024, 1024));
    EXPECT_EQ(-15, ZVIVS_ALG_TBA_Set_calibrate_with_staff(handle, nullptr, 1024, 1024));
}
