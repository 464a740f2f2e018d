// The calibration through the engine: rectangles of people of a known height from a known camera
// (command 1038), then measurements through command 1039 and the screen-segment test function.
#include <cmath>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_calibrate.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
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
    // a height is measured on the standard rectangle from the segment's upper to its lower row,
    // whichever way the segment was drawn
    zvivs_calirect_verity_monocular_algorithm_info_t standard{};
    standard.byte_size = sizeof standard;
    standard.rect = {{200, 100}, {250, 300}};
    ASSERT_EQ(
        0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &standard));
    ASSERT_GT(standard.rect_height, 1.0);
    for (const zvivs_calibrate_line_t& vertical :
         {zvivs_calibrate_line_t{{600, 300}, {600, 100}},
          zvivs_calibrate_line_t{{600, 100}, {600, 300}}}) {
        length = 0;
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &vertical, 2, &length));
        EXPECT_EQ(static_cast<int32_t>(standard.rect_height), length) << vertical.start.y;
    }
    // a segment without length still answers one centimetre
    const zvivs_calibrate_line_t point{{300, 700}, {300, 700}};
    length = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &point, 1, &length));
    EXPECT_EQ(1, length);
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

// Each staff becomes a rectangle from its upper point to its lower one, 5 wider on each side at
// that point's own x and held inside the 1024 space.
TEST_F(BalgEngineCalibrate, staffLinesBecomeRectanglesFromTheUpperPoint) {
    ASSERT_EQ(0, createEngine());
    zvivs_staff_info_t staff{};
    staff.byte_size = sizeof staff;
    staff.staff_region_nr = 1;
    zvivs_staff_region_t& r = staff.regions[0];
    const zvivs_calibrate_line_t lines[] = {{{10, 500}, {600, 200}},
                                            {{3, 100}, {3, 300}},
                                            {{1020, 100}, {1020, 300}},
                                            {{100, 400}, {200, 400}}};
    r.line_nr = 4;
    for (int i = 0; i < 4; ++i) r.lines[i] = lines[i];
    r.world_dist = 170;
    balgtest::StdoutCapture out;
    ZVIVS_ALG_TBA_Test_set_calibrate_rect(handle, &staff, &video);
    const std::string text = out.take();
    for (const char* want :
         {"rect(0):[( 595, 200),(  15, 500)]", "rect(1):[(   0, 100),(   8, 300)]",
          "rect(2):[(1015, 100),(1023, 300)]", "rect(3):[(  95, 400),( 205, 400)]"})
        EXPECT_NE(std::string::npos, text.find(want)) << want;
}

TEST_F(BalgEngineCalibrate, moreThanAHundredRectanglesUseTheFirstHundred) {
    ASSERT_EQ(0, createEngine());
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    for (const int32_t count : {150, 101}) {
        SCOPED_TRACE(count);
        std::vector<zvivs_rect_t> rects;
        for (int i = 0; i < count; ++i) {
            const int y2 = 420 + (i % 12) * 50;
            // the ones past the hundredth would spoil the fit if they were read
            // a pixel of rounding each way, so that every one of the hundred moves the fit
            const int16_t top = i < 100 ? static_cast<int16_t>(topRow(truth, 170.0, y2) + i % 3 - 1)
                                        : static_cast<int16_t>(y2 - 5);
            rects.push_back({{400, top}, {440, static_cast<int16_t>(y2)}});
        }
        zvivs_calirect_monocular_algorithm_info_t info{};
        info.byte_size = sizeof info;
        info.obj_height = 170.0;
        info.rects = rects.data();
        info.rect_num = count;
        info.image_width = info.image_height = 1024;
        balgtest::LogCapture log;
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
        EXPECT_TRUE(log.has("the first 100 are used"));
        zvivs_calirect_verity_monocular_algorithm_info_t v{};
        v.byte_size = sizeof v;
        v.rect = rects[5];
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
        EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
        // the same hundred sent alone give the very same model
        const double kept = v.rect_height;
        info.rect_num = 100;
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
        EXPECT_EQ(kept, v.rect_height);
    }
}

// The calibration measures in the picture size of the last video update: a segment measured
// after a change to 1280 x 1024 is the true camera's distance in that size.
TEST_F(BalgEngineCalibrate, measurementsFollowTheVideoSize) {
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
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    const zvivs_calibrate_line_t line{{300, 700}, {500, 700}};
    int32_t before = 0, after = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &line, 1, &before));
    balg_video_info_t small = video;
    small.image.width = 1280;
    small.image.height = 1024;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &small));
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(handle, &line, 1, &after));
    double want = 0, was = 0;
    ASSERT_EQ(0, base_calibrate_get_distance(&truth, line.start, line.end, {1280, 1024}, &want));
    ASSERT_EQ(0, base_calibrate_get_distance(&truth, line.start, line.end,
                                             {balgtest::kWidth, balgtest::kHeight}, &was));
    ASSERT_GT(std::fabs(want - was), want * 0.05 + 2);  // the sizes tell apart
    EXPECT_NEAR(want, after, want * 0.01 + 1);
    EXPECT_NEAR(was, before, was * 0.01 + 1);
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

// The fit starts from the configuration's initial camera when it is enabled (its pitch in
// degrees), else from 36 m, focus 400 and 45 degrees.
TEST_F(BalgEngineCalibrate, theFitStartsFromTheInitialCamera) {
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    std::vector<zvivs_rect_t> rects;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        rects.push_back({{400, topRow(truth, 170.0, y2)}, {440, static_cast<int16_t>(y2)}});
    }
    struct {
        const char* init;
        const char* start;
    } cases[] = {
        {"", "Camera: height=3600.00cm, focus=400.00, pitch=45.00deg"},
        {",\"init_param\":{\"enable\":0,\"camera_height\":500,\"camera_focus\":600,"
         "\"camera_pitch\":40}",
         "Camera: height=3600.00cm, focus=400.00, pitch=45.00deg"},
        {",\"init_param\":{\"enable\":1,\"camera_height\":500,\"camera_focus\":600,"
         "\"camera_pitch\":40}",
         "Camera: height=500.00cm, focus=600.00, pitch=40.00deg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init);
        writeSceneFile("balg_tba_normal.json",
                       std::string("{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":2,"
                                   "\"max_alarm_num\":8,\"max_ot_obj_num\":8,"
                                   "\"max_record_frame_num\":16},\"function_param\":{},"
                                   "\"custom_param\":{},\"hyper_param\":{},\"calibration_param\":{"
                                   "\"final_param\":{\"enable\":0}") +
                           c.init + "},\"support_lib_rule\":[]}");
        ASSERT_EQ(0, createEngine());
        zvivs_calirect_monocular_algorithm_info_t info{};
        info.byte_size = sizeof info;
        info.obj_height = 170.0;
        info.rects = rects.data();
        info.rect_num = static_cast<int32_t>(rects.size());
        info.image_width = info.image_height = 1024;
        balgtest::StdoutCapture out;
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
        const std::string text = out.take();
        EXPECT_NE(std::string::npos, text.find(c.start)) << text.substr(0, 400);
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// The configuration's final camera is taken at once, whatever rectangles come with the command.
TEST_F(BalgEngineCalibrate, finalParametersSetTheModelAtOnce) {
    writeSceneFile("balg_tba_normal.json",
                   "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":2,\"max_alarm_num\":8,"
                   "\"max_ot_obj_num\":8,\"max_record_frame_num\":16},\"function_param\":{},"
                   "\"custom_param\":{},\"hyper_param\":{},\"calibration_param\":{\"final_param\":"
                   "{\"enable\":1,\"camera_height\":400,\"camera_focus\":650,\"camera_pitch\":50}},"
                   "\"support_lib_rule\":[]}");
    ASSERT_EQ(0, createEngine());
    // the object input's distances: 0 without a model, the model's distance with one
    balg_calibra_handle_t* cali = static_cast<tba_handle*>(handle)->p_calibra_handle;
    float distance = -1.0f;
    ASSERT_EQ(0, BALG_TBA_CALIBRATE_GetDistance(cali, {300, 700}, {500, 700}, &distance));
    EXPECT_EQ(0.0f, distance);
    float width = -1.0f, height = -1.0f;
    ASSERT_EQ(0, BALG_TBA_CALIBRATE_GetObjSize(cali, {{400, 500}, {440, 700}}, &width, &height));
    EXPECT_EQ(0.0f, width);
    EXPECT_EQ(0.0f, height);
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = sizeof info;
    info.obj_height = 170.0;  // no rectangles at all
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    EXPECT_NE(std::string::npos, out.take().find("Directfind Param Success"));
    {
        std::string words[] = {"alg", "param", "x"};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
        balgtest::StdoutCapture printed;
        ASSERT_EQ(0, balg_tba_cali_debug(3, argv));
        const std::string model = printed.take();
        for (const char* want : {"camera_focus=650.000000", "camera_pitch=50.000000",
                                 "camera_height=400.000000", "cali_image_size(1024, 1024)"})
            EXPECT_NE(std::string::npos, model.find(want)) << want << " in " << model;
    }
    // a command the calibration does not know is refused
    EXPECT_EQ(-2, BALG_TBA_CALIBRATE_Control(cali, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO + 1, nullptr));
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = {{400, topRow(truth, 170.0, 700)}, {440, 700}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
    // mode 0x2029 measures the object's size as mode 0 does
    v.mode = 0x2029;
    v.rect_height = 0;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
    // any other mode measures the distance between the corners, into both fields
    v.mode = 1;
    v.rect = {{300, 700}, {500, 700}};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
    double want = 0;
    ASSERT_EQ(0, base_calibrate_get_distance(&truth, v.rect.ul, v.rect.lr,
                                             {balgtest::kWidth, balgtest::kHeight}, &want));
    EXPECT_NEAR(want, v.rect_width, 1e-6);
    EXPECT_EQ(v.rect_width, v.rect_height);
    ASSERT_EQ(0, BALG_TBA_CALIBRATE_GetDistance(cali, {300, 700}, {500, 700}, &distance));
    EXPECT_NEAR(want, distance, want * 1e-5);
}

// Rectangles of another picture size are brought into the 1024 space before the fit; those of
// 1024 x 1024 or of no size are taken as they are.
// With a model the object input gives each object its real speed: the ground distance from the
// bottom centre of its 15th newest box to that of its newest, over 15 entries, times the frame
// rate, averaged over the frames.
TEST_F(BalgEngineCalibrate, realSpeedFollowsTheBottomCentres) {
    writeSceneFile("balg_tba_normal.json",
                   "{\"version\":\"V2.0.0\",\"cap_param\":{\"max_rule_num\":2,\"max_alarm_num\":8,"
                   "\"max_ot_obj_num\":8,\"max_record_frame_num\":16},\"function_param\":{},"
                   "\"custom_param\":{},\"hyper_param\":{},\"calibration_param\":{\"final_param\":"
                   "{\"enable\":1,\"camera_height\":400,\"camera_focus\":650,\"camera_pitch\":50}},"
                   "\"support_lib_rule\":[]}");
    ASSERT_EQ(0, createEngine());
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = sizeof info;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
    auto* h = static_cast<tba_handle*>(handle);
    balgtest::TrackedObject person(5, 1);
    // 20 picture pixels a frame to the right, the box 120 wide and standing on row 800; the mean
    // over the newest 15 frames has nearly forgotten the first frames' short windows by frame 60
    const auto left = [](int f) { return 300 + 20 * f; };
    const float& speed = h->p_tba_input->p_tba_obj[0].attr_info.truth_speed;
    float early[2] = {};
    for (int f = 0; f < 60; ++f) {
        person.at(static_cast<int16_t>(left(f)), 560, static_cast<int16_t>(left(f) + 120), 800);
        ASSERT_EQ(0, frame({&person}));
        if (f < 2) early[f] = speed;
    }
    const auto pub = [](int x, int y) {
        return zvivs_point_t{static_cast<int16_t>(x * 1024 / balgtest::kWidth),
                             static_cast<int16_t>(y * 1024 / balgtest::kHeight)};
    };
    // the first sample compares the first box with itself; the second, of two entries, is
    // averaged with it
    float first = 0;
    ASSERT_EQ(0, BALG_TBA_CALIBRATE_GetDistance(h->p_calibra_handle, pub(left(0) + 60, 800),
                                                pub(left(1) + 60, 800), &first));
    EXPECT_EQ(0.0f, early[0]);
    EXPECT_NEAR(early[1],
                static_cast<float>(h->p_tba_param->basic_param.video_info.rate) * first / 2 / 2,
                1e-3f + early[1] * 1e-4f);
    float window = 0;
    ASSERT_EQ(0, BALG_TBA_CALIBRATE_GetDistance(h->p_calibra_handle, pub(left(45) + 60, 800),
                                                pub(left(59) + 60, 800), &window));
    const float fps = static_cast<float>(h->p_tba_param->basic_param.video_info.rate);
    const float want = fps * window / 15;
    ASSERT_GT(want, 0.0f);
    EXPECT_NEAR(want, h->p_tba_input->p_tba_obj[0].attr_info.truth_speed, want * 0.03);
    // a box without height has no speed
    person.at(static_cast<int16_t>(left(60)), 800, static_cast<int16_t>(left(60) + 120), 800);
    ASSERT_EQ(0, frame({&person}));
    EXPECT_EQ(0.0f, speed);
}

TEST_F(BalgEngineCalibrate, rectanglesOfAPictureSizeAreConvertedFirst) {
    const base_calibrate_camera_t truth{400, 650, 50.0 * kPi / 180.0, {1024, 1024}};
    std::vector<zvivs_rect_t> pub, pixels, squat;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        const zvivs_rect_t r{{400, topRow(truth, 170.0, y2)}, {440, static_cast<int16_t>(y2)}};
        pub.push_back(r);
        // pixels whose conversion (v * 1024 / size, truncated) gives the 1024-space box back
        const auto px = [](int v, int size) {
            return static_cast<int16_t>((v * size + 1023) / 1024);
        };
        pixels.push_back(
            {{px(r.ul.x, 1920), px(r.ul.y, 1080)}, {px(r.lr.x, 1920), px(r.lr.y, 1080)}});
        // a picture as wide as the 1024 space but lower: still converted
        squat.push_back({{px(r.ul.x, 1024), px(r.ul.y, 576)}, {px(r.lr.x, 1024), px(r.lr.y, 576)}});
    }
    struct Case {
        std::vector<zvivs_rect_t>* rects;
        int32_t w, h;
    } cases[] = {{&pub, 1024, 1024}, {&pub, 0, 0}, {&pixels, 1920, 1080}, {&squat, 1024, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        ASSERT_EQ(0, createEngine());
        zvivs_calirect_monocular_algorithm_info_t info{};
        info.byte_size = sizeof info;
        info.obj_height = 170.0;
        info.rects = c.rects->data();
        info.rect_num = 12;
        info.image_width = c.w;
        info.image_height = c.h;
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, &info));
        zvivs_calirect_verity_monocular_algorithm_info_t v{};
        v.byte_size = sizeof v;
        v.rect = pub[5];
        ASSERT_EQ(0,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
        EXPECT_NEAR(170.0, v.rect_height, 170.0 * 0.01);
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// The calibration console: its words, the level range 0..6 and the model of the newest engine.
TEST_F(BalgEngineCalibrate, consoleWords) {
    ASSERT_EQ(0, createEngine());
    const auto console = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        return balg_tba_cali_debug(static_cast<int32_t>(argv.size()), argv.data());
    };
    balgtest::ScopedLevel keep("balg_tba_cali", alg_log_get_level("balg_tba_cali"));
    balgtest::LogCapture log;
    balgtest::StdoutCapture out;
    EXPECT_EQ(-2, console({"alg"}));
    EXPECT_TRUE(log.has("debug cmd argc must >2"));
    EXPECT_EQ(-2, console({"alg", "loglevel", "7"}));
    EXPECT_TRUE(log.has("[balg_tba_cali]invalid loglevel 7"));
    EXPECT_EQ(0, console({"alg", "loglevel", "5"}));
    EXPECT_EQ(5, alg_log_get_level("balg_tba_cali"));
    EXPECT_EQ(0, console({"alg", "loglevel", "help"}));
    EXPECT_EQ(5, alg_log_get_level("balg_tba_cali"));  // help sets no level
    EXPECT_EQ(0, console({"alg", "param", "x"}));
    EXPECT_EQ(-2, console({"alg", "param"}));
    EXPECT_EQ(0, console({"alg", "help"}));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("calibration not valid please before calibration"));
    EXPECT_NE(std::string::npos, text.find("[help]balg_tba_cali support param"));
    EXPECT_NE(std::string::npos, text.find("debug set rule common loglevel:5"));
    EXPECT_NE(std::string::npos,
              text.find("[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg balg_tba_cali "
                        "loglevel 5/4/3"));
}

// The calibration's lines go to its own log module: its level alone decides them, and releasing an
// engine forgets the remembered handle, whichever engine is still alive.
TEST_F(BalgEngineCalibrate, linesGoToTheCalibrationModuleAndReleaseForgetsTheHandle) {
    ASSERT_EQ(0, createEngine());
    zvivs_calirect_verity_monocular_algorithm_info_t v{};
    v.byte_size = sizeof v;
    v.rect = {{400, 400}, {440, 500}};
    const char* refused = "is_camera_valid is not TRUE please check call set rect";
    {
        balgtest::ScopedLevel engine("balg_tba", 5), cali("balg_tba_cali", 1);
        balgtest::LogCapture log;
        EXPECT_EQ(-15,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
        EXPECT_FALSE(log.has(refused)) << log.text();
    }
    {
        balgtest::ScopedLevel engine("balg_tba", 1), cali("balg_tba_cali", 5);
        balgtest::LogCapture log;
        EXPECT_EQ(-15,
                  ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, &v));
        EXPECT_TRUE(log.has(refused)) << log.text();
        EXPECT_TRUE(log.has("balg_tba_cali   Error")) << log.text();
    }
    // A second engine becomes the remembered one; releasing the first forgets it all the same.
    void* second = nullptr;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Create(&second, &create));
    std::string words[] = {"alg", "param", "x"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
    {
        balgtest::StdoutCapture out;
        EXPECT_EQ(0, balg_tba_cali_debug(3, argv));
        EXPECT_NE(std::string::npos, out.take().find("calibration not valid"));
    }
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
    handle = second;  // the fixture releases it
    balgtest::StdoutCapture out;
    EXPECT_EQ(0, balg_tba_cali_debug(3, argv));
    EXPECT_EQ(std::string::npos, out.take().find("calibration not valid"));
}
