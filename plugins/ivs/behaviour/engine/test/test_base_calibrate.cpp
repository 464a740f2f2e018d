// The camera model's measurements and its fit to rectangles of a known height.
#include <cmath>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

const double kPi = 3.141592653589793;
base_calibrate_camera_t camera(double H, double f, double pitch) {
    base_calibrate_camera_t c{H, f, pitch, {1024, 1024}};
    return c;
}
zvivs_rect_t R(int l, int t, int r, int b) {
    return zvivs_rect_t{{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                        {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
}

// The top row of an object of real height h standing on row y2 for a camera.
int16_t topRow(const base_calibrate_camera_t& c, double h, int y2) {
    const double t2 = std::tan(c.camera_pitch - std::atan((y2 - 512) / c.camera_focus));
    const double t1 = c.camera_height * t2 / (c.camera_height - h);
    const double phi1 = std::atan(t1);
    return static_cast<int16_t>(
        std::lround(512 + c.camera_focus * std::tan(c.camera_pitch - phi1)));
}

}  // namespace

TEST(BalgCalibrate, measurementsOfAKnownCamera) {
    const base_calibrate_camera_t c = camera(300, 500, kPi / 3);
    const balg_image_size_t frame{1024, 1024};
    double w = 0, h = 0, d = 0;
    ASSERT_EQ(0, base_calibrate_get_obj_size(&c, R(462, 412, 562, 512), frame, &w, &h));
    EXPECT_NEAR(120.0, w, 1e-9);
    EXPECT_NEAR(124.22, h, 0.01);
    ASSERT_EQ(0, base_calibrate_get_distance(&c, zvivs_point_t{512, 512}, zvivs_point_t{612, 512},
                                             frame, &d));
    EXPECT_NEAR(120.0, d, 1e-9);
    double x = 0, depth = 0;
    ASSERT_EQ(0, base_calibrate_image_to_ground(&c, frame, 512, 512, &x, &depth));
    EXPECT_NEAR(519.62, depth, 0.01);
    ASSERT_EQ(0, base_calibrate_get_distance(&c, zvivs_point_t{300, 700}, zvivs_point_t{300, 700},
                                             frame, &d));
    EXPECT_EQ(0.0, d);
    // a rectangle whose height is 0 / 0 measures 0, not NaN
    const base_calibrate_camera_t flat = camera(300, 500, 0);
    ASSERT_EQ(0, base_calibrate_get_obj_size(&flat, R(500, 512, 520, 512), frame, &w, &h));
    EXPECT_EQ(0.0, h);
}

TEST(BalgCalibrate, fitRecoversACameraFromTwelveRectangles) {
    const base_calibrate_camera_t truth = camera(400, 650, 50.0 * kPi / 180.0);
    std::vector<zvivs_rect_t> rects;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        rects.push_back(R(400, topRow(truth, 170.0, y2), 440, y2));
    }
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = 128;
    info.camera_height = 3600.0;
    info.camera_focus = 400.0;
    info.camera_pitch = kPi / 4;
    info.obj_height = 170.0;
    info.rects = rects.data();
    info.rect_num = 12;
    info.image_width = info.image_height = 1024;
    base_calibrate_camera_t fitted{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&fitted, &info, 200));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[RESULT] Calibration completed in"));
    EXPECT_NEAR(truth.camera_height, fitted.camera_height, truth.camera_height * 0.01);
    EXPECT_NEAR(truth.camera_focus, fitted.camera_focus, truth.camera_focus * 0.01);
    EXPECT_NEAR(truth.camera_pitch, fitted.camera_pitch, truth.camera_pitch * 0.01);
    EXPECT_EQ(1024, fitted.cali_image_size.width);
}

TEST(BalgCalibrate, startValuesAndBadInput) {
    const base_calibrate_camera_t start = camera(300, 500, kPi / 3);
    double w = 0, h = 0;
    base_calibrate_get_obj_size(&start, R(462, 412, 562, 512), balg_image_size_t{1024, 1024}, &w,
                                &h);
    zvivs_rect_t one = R(462, 412, 562, 512);
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.camera_height = 300;
    info.camera_focus = 500;
    info.camera_pitch = kPi / 3;
    info.obj_height = h;
    info.rects = &one;
    info.rect_num = 1;
    info.image_width = info.image_height = 1024;
    base_calibrate_camera_t c{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&c, &info, 200));
    EXPECT_NEAR(300, c.camera_height, 1e-7);
    EXPECT_NEAR(500, c.camera_focus, 1e-7);
    ASSERT_EQ(0, base_calibrate_create(&c, &info, 0));
    ASSERT_EQ(0, base_calibrate_create(&c, &info, -5));
    base_calibrate_camera_t untouched = camera(1, 2, 3);
    info.rect_num = 0;
    EXPECT_EQ(-1, base_calibrate_create(&untouched, &info, 200));
    EXPECT_EQ(1.0, untouched.camera_height);
    info.rect_num = 1;
    info.rects = nullptr;
    EXPECT_EQ(-1, base_calibrate_create(&untouched, &info, 200));
    EXPECT_EQ(-1, base_calibrate_create(nullptr, &info, 200));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("completed in 0 iterations"));
    EXPECT_NE(std::string::npos, text.find("max_iter=200"));
    EXPECT_NE(std::string::npos, text.find("invalid rect count: 0"));
}
