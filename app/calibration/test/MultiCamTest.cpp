// The multi-camera handle: creation per mode, destruction, and the operations through the table
// on synthetic rigs and generated pictures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/calibration/MultiCamOperations.h"
#include "app/calibration/PtzPointing.h"
#include "app/calibration/TwoCameraCalibration.h"
#include "app/calibration/test/CalibImages.h"
#include "app/calibration/test/SyntheticRig.h"
#include "app/calibration/zvivs_multicam.h"

using namespace Calib;

namespace {

constexpr double kPi = 3.14159265358979323846;

class MultiCam : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&m_h, 0, sizeof m_h);
        std::memset(&m_mode, 0, sizeof m_mode);
        std::memset(&m_info, 0, sizeof m_info);
        m_info.apiVersion = ZVIVS_MULTICAM_API_VERSION;
    }
    void TearDown() override { EXPECT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0); }
    // The location service's single-ball handle: 1920 x 1080, no table, focal length 0.
    int32_t createSingleBall(int32_t variant = 1) {
        m_mode.single_ball = variant;
        m_info.single_width = 1920;
        m_info.single_height = 1080;
        return ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info);
    }
    int32_t createGunBall(int32_t screens = 4, int32_t capacity = 30) {
        m_mode.gun_ball_enable = 1;
        m_info.screen_num = screens;
        m_info.pairs_per_screen = capacity;
        m_info.main_width = m_info.ball_width = 1920;
        m_info.main_height = m_info.ball_height = 1080;
        m_info.main_focal = 1200;
        m_info.ball_focal = 1500;
        return ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info);
    }
    SingleBallLocator* locator() { return static_cast<SingleBallLocator*>(m_h.single_ball); }
    TwoCameraCalibration* calibration() {
        return static_cast<TwoCameraCalibration*>(m_h.calibration);
    }

    zvivs_multicam_handle_t m_h;
    zvivs_multicam_mode_t m_mode;
    zvivs_multicam_alg_info_t m_info;
};

TEST_F(MultiCam, otherApiVersionsLeaveTheTableAlone) {
    std::memset(&m_h, 0x11, sizeof m_h);
    zvivs_multicam_handle_t before = m_h;
    m_mode.single_ball = 1;
    m_info.apiVersion = 0x2000000;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info), -2);
    EXPECT_EQ(std::memcmp(&before, &m_h, sizeof m_h), 0);
    std::memset(&m_h, 0, sizeof m_h);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CheckApiVersion Failed, xxx apiVersion(50331648) is not equal to algInfo "
                       "apiVersion(33554432)!"),
              std::string::npos);
    EXPECT_NE(out.find("[ZEvevavuzaz]-Dec 23 2024 14:16:47-1452801"), std::string::npos);
}

TEST_F(MultiCam, singleBallAsTheLocationServiceCreatesIt) {
    ASSERT_EQ(createSingleBall(), 0);
    ASSERT_NE(locator(), nullptr);
    EXPECT_DOUBLE_EQ(locator()->zoom, kPi);  // 2 atan(+inf): the field of view stored at creation
    EXPECT_EQ(locator()->tableLen, 0);
    EXPECT_NE(m_h.single_ball_locate, nullptr);
    EXPECT_NE(m_h.privacy_mask, nullptr);
    EXPECT_NE(m_h.BallToPixelBatch, nullptr);
    EXPECT_EQ(m_h.SetViewPoints, nullptr);
    EXPECT_EQ(m_h.CollectViewPoints, nullptr);
    EXPECT_EQ(m_h.ComputeCalibration, nullptr);
    EXPECT_EQ(m_h.BoxToPtz, nullptr);
    EXPECT_EQ(m_h.calibration, nullptr);
    // A centred box keeps pan and tilt; the zoom factor gives it the wanted size.
    const int32_t u[2] = {860, 1060}, v[2] = {490, 590};
    double pan = 0, tilt = 0, zoom = 0;
    ASSERT_EQ(m_h.single_ball_locate(&m_h, u, v, &pan, &tilt, &zoom, 1.0, 2.0, 0.3, 0.5), 0);
    EXPECT_NEAR(pan, 2.0, 1e-12);
    EXPECT_NEAR(tilt, 0.3, 1e-12);
    EXPECT_NEAR(zoom, 4.8, 1e-12);
    // Pan grows to the left and tilt downwards; a pixel d from the centre line is atan(d / F)
    // off it, F the focal length of the field of view. Two points of equal pan: 2 pi.
    const double F = 960 / std::tan(0.5), spread = std::atan(260 / F) + std::atan(240 / F);
    struct Pair {
        int32_t x[2], y[2];
        double pan, tilt;
    };
    const Pair pairs[] = {{{960, 960}, {300, 800}, 2 * kPi, spread},
                          {{700, 1200}, {540, 540}, spread, 0}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.x[1]);
        double dPan = 0, dTilt = 0;
        ASSERT_EQ(m_h.PointPairAngles(&m_h, p.x, p.y, &dPan, &dTilt, 1.0, 0, 0), 0);
        EXPECT_NEAR(dPan, p.pan, 1e-9);
        EXPECT_NEAR(dTilt, p.tilt, 1e-9);
    }
    // Ground distance: a pixel looking straight down has none.
    double d = 0;
    EXPECT_EQ(m_h.PixelGroundDistance(&m_h, 960, 540, &d, 0, kPi / 2, 10), -1);
    EXPECT_EQ(d, -1);
    locator()->zoom = 1.0;
    ASSERT_EQ(m_h.PixelGroundDistance(&m_h, 960, 540, &d, 0, 0.5, 10), 0);
    EXPECT_NEAR(d, std::tan(kPi / 2 - 0.5) * 10, 1e-9);
    // nor one less than 0.01 rad off straight down; 0.02 rad off is 10 x tan(0.02) away
    d = 0;
    EXPECT_EQ(m_h.PixelGroundDistance(&m_h, 960, 540, &d, 0, kPi / 2 - 0.005, 10), -1);
    EXPECT_EQ(d, -1);
    ASSERT_EQ(m_h.PixelGroundDistance(&m_h, 960, 540, &d, 0, kPi / 2 - 0.02, 10), 0);
    EXPECT_NEAR(d, std::tan(0.02) * 10, 1e-9);
    // Sizes are checked first; operations that need a calibration record have none here.
    zvivs_multicam_zoom_step_t step;
    const uint8_t pixels[4] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_h.EstimateZoomStep(&m_h, pixels, pixels, 0, 1, &step), -2);
    EXPECT_EQ(m_h.EstimateZoomStep(&m_h, pixels, pixels, 1, 0, &step), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "line:315.The param is equal to zero!\nline:316.The param is equal to zero!\n");
    EXPECT_EQ(m_h.EstimateZoomStep(&m_h, pixels, pixels, 2, 2, &step), -1);
    int32_t bx[2] = {1, 2}, by[2] = {1, 2};
    EXPECT_EQ(m_h.ScaleBoxMainZoom(&m_h, bx, by, 1), -1);
    double lon = 0, lat = 0;
    int32_t pu = 0, pv = 0;
    zvivs_multicam_scene_t scene{};
    EXPECT_EQ(m_h.SetGeoViewPoints(&m_h, &lon, &lat, &pu, &pv, 1, &scene), -1);
    EXPECT_EQ(m_h.GeoToPixel(&m_h, &pu, &pv, &scene, 0, 0), -1);
    EXPECT_EQ(m_h.WorldToPixel(&m_h, &pu, &pv, &scene, 1, 2, 3), -1);
    scene.mode = 1;
    EXPECT_EQ(m_h.SetViewPixelPoints(&m_h, &lon, &lon, &lon, &pu, &pv, 1, &scene), -1);
    double first = 0, second = 0;
    EXPECT_EQ(m_h.PixelToGround(&m_h, 1, 2, 0, &first, &second, 0), -1);
    EXPECT_EQ(m_h.PixelToGroundOffset(&m_h, &first, &second, 1, 2, &scene, 0), -1);
}

TEST_F(MultiCam, singleBallVariantsBuildTheirOwnCameraAndFieldOfView) {
    struct Case {
        int32_t variant;
        double ballFocal;  // pixels (variant 1) or radians per pixel (variant 2)
        int32_t tableLen;
        double fov;
        int32_t keptEntries;
        bool fisheye;
    };
    const Case cases[] = {
        {1, 1500, 150, 2 * std::atan(1920 / 3000.0), 100, false},
        {1, 1500, 7, 2 * std::atan(1920 / 3000.0), 7, false},
        {1, 1500, -5, 2 * std::atan(1920 / 3000.0), 0, false},  // a negative length: no table
        {2, 0.001, 50, 1920 * 0.001, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        SCOPED_TRACE(c.tableLen);
        std::memset(&m_h, 0, sizeof m_h);
        m_info.ball_focal = c.ballFocal;
        m_info.hVATableLen = c.tableLen;
        for (int i = 0; i < ZVIVS_MULTICAM_TABLE_ENTRIES; ++i)
            m_info.va_keys[i] = i + 1, m_info.va_values[i] = 2.0 / (i + 1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(createSingleBall(c.variant), 0);
        SingleBallLocator* loc = locator();
        ASSERT_NE(loc, nullptr);
        ASSERT_NE(loc->camera, nullptr);
        EXPECT_NEAR(loc->zoom, c.fov, 1e-12);
        EXPECT_EQ(loc->tableLen, c.keptEntries);
        if (c.keptEntries > 0) {
            EXPECT_EQ(loc->keys[c.keptEntries - 1], c.keptEntries);
        }
        EXPECT_EQ(loc->cx, 960);
        EXPECT_EQ(loc->cy, 540);
        const CameraModel expected = c.fisheye ? CreateFisheyeCamera(1920, 1080, c.ballFocal)
                                               : CreatePerspectiveCamera(1920, 1080, c.ballFocal);
        EXPECT_EQ(loc->camera->pixelToRay, expected.pixelToRay);
        EXPECT_EQ(loc->camera->f, expected.f);
        // Only the linear-angle variant offers the point collection, which then finds no
        // two-camera record to fill.
        if (c.variant == 2) {
            ASSERT_NE(m_h.CollectViewPoints, nullptr);
            const uint8_t pixels[4] = {};
            zvivs_multicam_image_pair_t pair{};
            int32_t x = 0, y = 0, u = 0, v = 0, got = 0;
            EXPECT_EQ(
                m_h.CollectViewPoints(&m_h, pixels, pixels, 0, &pair, &x, &y, &u, 0, 0, &v, &got),
                -1);
        } else {
            EXPECT_EQ(m_h.CollectViewPoints, nullptr);
        }
        EXPECT_EQ(m_h.ComputeCalibration, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("enable single ball localtion"), std::string::npos);
        ASSERT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
    }
}

TEST_F(MultiCam, otherSingleBallValuesMainSensorAndDestroyTwice) {
    ASSERT_EQ(createSingleBall(3), 0);
    EXPECT_EQ(m_h.single_ball, nullptr);
    EXPECT_EQ(m_h.single_ball_locate, nullptr);
    ASSERT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
    double keys[250], values[250];
    for (int i = 0; i < 250; ++i) keys[i] = i + 1, values[i] = 1.0 / (i + 1);
    double* table[2] = {keys, values};
    m_mode.single_ball = 0;
    m_mode.main_sensor_enable = 1;
    m_info.sensor_table_len = 250;
    m_info.sensor_table = table;
    m_info.sensor_width = 3840;
    m_info.sensor_height = 2160;
    m_info.main_focal = 2000;
    ASSERT_EQ(ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info), 0);
    EXPECT_EQ(m_info.sensor_table_len, 100);
    auto* sensor = static_cast<SingleBallLocator*>(m_h.main_sensor);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->tableLen, 100);
    EXPECT_EQ(sensor->keys[99], 100);
    EXPECT_EQ(sensor->camera, nullptr);
    EXPECT_NEAR(sensor->zoom, 2 * std::atan(3840 / 4000.0), 1e-12);
    ASSERT_NE(m_h.Gun_Point_Trans, nullptr);
    {
        // The main sensor's batch: at the source pose itself every point stays where it is, and
        // each is printed with its result.
        auto batch = std::make_unique<zvivs_multicam_ptz_batch_t>();
        int32_t xs[2] = {1000, 2500}, ys[2] = {500, 1500}, ox[2] = {}, oy[2] = {}, st[2] = {-5, -5};
        batch->group_num = 1;
        batch->point_num = 2;
        batch->x[0].values = xs, batch->y[0].values = ys;
        batch->out_x[0].values = ox, batch->out_y[0].values = oy, batch->status[0] = st;
        batch->pan[0] = batch->target_pan = 0.3;
        batch->tilt[0] = batch->target_tilt = 0.2;
        batch->zoom[0] = batch->target_zoom = 10;
        testing::internal::CaptureStdout();
        ASSERT_EQ(m_h.Gun_Point_Trans(&m_h, batch.get()), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(st[j], 0) << j;
            EXPECT_NEAR(ox[j], xs[j], 1) << j;
            EXPECT_NEAR(oy[j], ys[j], 1) << j;
        }
        EXPECT_NE(out.find("Gun_Point_Trans\n"), std::string::npos) << out;
    }
    // Destroying twice: the second finds no private block. The later slots keep their values.
    ASSERT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
    EXPECT_EQ(m_h.priv, nullptr);
    EXPECT_EQ(m_h.main_sensor, nullptr);
    EXPECT_NE(m_h.Gun_Point_Trans, nullptr);
    EXPECT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
    zvivs_multicam_ptz_batch_t batch{};
    EXPECT_EQ(m_h.Gun_Point_Trans(&m_h, &batch), -1);  // nothing left to read
}

TEST_F(MultiCam, theHandleKeepsItsOwnCopyOfTheModeRecord) {
    for (size_t i = 0; i < sizeof m_mode.reserved; ++i) m_mode.reserved[i] = uint8_t(i * 7 + 1);
    for (size_t i = 0; i < sizeof m_mode.reserved2; ++i) m_mode.reserved2[i] = uint8_t(i * 5 + 3);
    m_mode.calib_flags = 0x15;
    m_mode.main_sensor_enable = 1;
    m_info.add_back = 1;
    m_info.sensor_width = 1920;
    m_info.sensor_height = 1080;
    testing::internal::CaptureStdout();
    ASSERT_EQ(createGunBall(), 0);
    EXPECT_EQ(m_h.calib_flags, 0x15);
    // Everything but the main-sensor flag is copied; the second block holds only the add-back
    // flag.
    const auto* priv = static_cast<const MultiCamPrivate*>(m_h.priv);
    ASSERT_NE(priv, nullptr);
    const auto* raw = reinterpret_cast<const uint8_t*>(&m_mode);
    const size_t sensor = offsetof(zvivs_multicam_mode_t, main_sensor_enable);
    EXPECT_EQ(std::memcmp(priv->modeCopy, raw, sensor), 0);
    EXPECT_EQ(
        std::memcmp(priv->modeCopy + sensor + 4, raw + sensor + 4, sizeof m_mode - sensor - 4), 0);
    for (size_t i = sensor; i < sensor + 4; ++i) EXPECT_EQ(priv->modeCopy[i], 0) << i;
    for (size_t i = 0; i < sizeof(zvivs_multicam_alg_info_t); ++i) {
        const bool addBack = i >= kAddBackOffset && i < kAddBackOffset + 4;
        ASSERT_EQ(priv->algBlock[i], addBack && i == kAddBackOffset ? 1 : 0) << i;
    }
    // Destruction clears the slots up to the inverse transfer; the later slots and the flags
    // stay.
    ASSERT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("free Gun_Ball_Calibration"), std::string::npos);
    EXPECT_NE(out.find("enable main sensor locate"), std::string::npos);
    EXPECT_EQ(m_h.priv, nullptr);
    EXPECT_EQ(m_h.calibration, nullptr);
    const auto* words = reinterpret_cast<const uint64_t*>(&m_h);
    for (size_t off = offsetof(zvivs_multicam_handle_t, SetViewPoints);
         off <= offsetof(zvivs_multicam_handle_t, InversePointTransfer); off += 8)
        EXPECT_EQ(words[off / 8], 0u) << off;
    EXPECT_NE(m_h.FitBallZoomModel, nullptr);
    EXPECT_NE(m_h.ScaleBoxBallZoom, nullptr);
    EXPECT_NE(m_h.Gun_Point_Trans, nullptr);
    EXPECT_EQ(m_h.calib_flags, 0x15);
}

TEST_F(MultiCam, privacyMasksAndBatches) {
    ASSERT_EQ(createSingleBall(), 0);
    auto* batch = new zvivs_multicam_ptz_batch_t{};
    // Box 0: the same pose, the same box. Box 1: the target looks the other way: (-1, -1) twice.
    batch->group_num = 2;
    batch->x[0].pair[0] = 100, batch->x[0].pair[1] = 200, batch->y[0].pair[0] = 400,
    batch->y[0].pair[1] = 500;
    batch->x[1] = batch->x[0];
    batch->y[1] = batch->y[0];
    batch->pan[0] = 1.0, batch->tilt[0] = 0.1, batch->zoom[0] = 1.0;
    batch->pan[1] = 1.0 + kPi, batch->tilt[1] = 0.1, batch->zoom[1] = 1.0;
    batch->target_pan = 1.0, batch->target_tilt = 0.1, batch->target_zoom = 1.0;
    ASSERT_EQ(m_h.privacy_mask(&m_h, batch), 0);
    EXPECT_NEAR(batch->out_x[0].pair[0], 100, 1);
    EXPECT_NEAR(batch->out_x[0].pair[1], 200, 1);
    EXPECT_NEAR(batch->out_y[0].pair[0], 400, 1);
    EXPECT_NEAR(batch->out_y[0].pair[1], 500, 1);
    for (int32_t w : {batch->out_x[1].pair[0], batch->out_x[1].pair[1], batch->out_y[1].pair[0],
                      batch->out_y[1].pair[1]})
        EXPECT_EQ(w, -1);
    // Zooming in on the box's centre doubles its size.
    batch->group_num = 1;
    batch->x[0].pair[0] = 860, batch->x[0].pair[1] = 490, batch->y[0].pair[0] = 1060,
    batch->y[0].pair[1] = 590;
    batch->zoom[0] = 1.0;
    batch->target_zoom = 2 * std::atan(std::tan(0.5) / 2);
    ASSERT_EQ(m_h.privacy_mask(&m_h, batch), 0);
    EXPECT_NEAR(batch->out_x[0].pair[0], 760, 1);
    EXPECT_NEAR(batch->out_y[0].pair[0], 1160, 1);
    // A box far outside the picture: the minimum never exceeds 10000 and the maximum never goes
    // below -10000.
    batch->x[0].pair[0] = 20000, batch->x[0].pair[1] = -20010, batch->y[0].pair[0] = 20010,
    batch->y[0].pair[1] = -20000;
    batch->target_zoom = batch->zoom[0];
    ASSERT_EQ(m_h.privacy_mask(&m_h, batch), 0);
    EXPECT_EQ(batch->out_x[0].pair[0], 10000);
    EXPECT_NEAR(batch->out_x[0].pair[1], -20010, 1);
    EXPECT_NEAR(batch->out_y[0].pair[0], 20010, 1);
    EXPECT_EQ(batch->out_y[0].pair[1], -10000);
    // Points behind the target view go to the far side of their group's mean.
    int32_t xs[3] = {100, 960, 1800}, ys[3] = {540, 540, 540}, ox[3], oy[3], st[3];
    std::memset(batch, 0, sizeof *batch);
    batch->group_num = 1;
    batch->point_num = 3;
    batch->x[0].values = xs, batch->y[0].values = ys;
    batch->out_x[0].values = ox, batch->out_y[0].values = oy, batch->status[0] = st;
    batch->pan[0] = 0, batch->zoom[0] = 2.5;
    batch->target_pan = kPi / 2, batch->target_zoom = 1.0;
    ASSERT_EQ(m_h.BallToPixelBatch(&m_h, batch), 0);
    // Pan grows to the left: the view turned 90 degrees left sees the left point and not the
    // right one, 69 degrees to the right of the first view.
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(st[2], -1);
    EXPECT_EQ(ox[2], INT_MAX);
    EXPECT_EQ(oy[2], INT_MAX);  // on the mean: the upper side
    xs[2] = 50, xs[0] = 1800;   // the right point now first, right of the mean
    ASSERT_EQ(m_h.BallToPixelBatch(&m_h, batch), 0);
    EXPECT_EQ(st[0], -1);
    EXPECT_EQ(ox[0], INT_MAX);
    xs[0] = 1900, xs[1] = 1910, xs[2] = 1920;
    ASSERT_EQ(m_h.BallToPixelBatch(&m_h, batch), 0);
    EXPECT_EQ(ox[0], INT_MIN);
    // Every point behind, all on their mean: the upper side for x too.
    xs[0] = xs[1] = xs[2] = 1800;
    ASSERT_EQ(m_h.BallToPixelBatch(&m_h, batch), 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(st[j], -1) << j;
        EXPECT_EQ(ox[j], INT_MAX) << j;
    }
    // More boxes than the batch holds: the hundred it holds are all carried.
    std::memset(batch, 0, sizeof *batch);
    batch->group_num = 150;
    const int last = ZVIVS_MULTICAM_MAX_GROUPS - 1;
    batch->x[last].pair[0] = 100, batch->x[last].pair[1] = 200;
    batch->y[last].pair[0] = 400, batch->y[last].pair[1] = 500;
    batch->pan[last] = batch->target_pan = 1.0;
    batch->zoom[last] = batch->target_zoom = 1.0;
    ASSERT_EQ(m_h.privacy_mask(&m_h, batch), 0);
    EXPECT_NEAR(batch->out_x[last].pair[0], 100, 1);
    EXPECT_NEAR(batch->out_y[last].pair[1], 500, 1);
    delete batch;
}

// Corners are carried in the order (x0, y0), (x0, y1), (x1, y1), (x1, y0); a failed first or
// second one opens the box's minimum, a failed third or fourth one its maximum. Turned a quarter
// to one side and tilted, the target view loses exactly one corner of a box near its edge.
TEST_F(MultiCam, privacyMaskSidesFollowTheirFailedCorners) {
    ASSERT_EQ(createSingleBall(), 0);
    struct Case {
        int32_t x0, x1;
        double targetPan, targetTilt;
        bool minOpen, maxOpen, closed;  // closed: both sides failed, the box (-1, -1) twice
    };
    const Case cases[] = {
        {900, 1800, -kPi / 2, 0.3, true, false, false},   // corner 1 behind
        {900, 1800, -kPi / 2, -0.3, true, false, false},  // corner 2
        {100, 1000, kPi / 2, -0.3, false, true, false},   // corner 3
        {100, 1000, kPi / 2, 0.3, false, true, false},    // corner 4
        {100, 1800, 0, 1.0, false, false, true},          // corners 1 and 4: the top edge
    };
    auto* batch = new zvivs_multicam_ptz_batch_t{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        SCOPED_TRACE(c.targetTilt);
        batch->group_num = 1;
        batch->x[0].pair[0] = c.x0, batch->x[0].pair[1] = 100;
        batch->y[0].pair[0] = c.x1, batch->y[0].pair[1] = 1000;
        batch->pan[0] = 0, batch->tilt[0] = 0, batch->zoom[0] = 2.5;
        batch->target_pan = c.targetPan, batch->target_tilt = c.targetTilt;
        batch->target_zoom = 1;
        ASSERT_EQ(m_h.privacy_mask(&m_h, batch), 0);
        const int32_t minX = batch->out_x[0].pair[0], minY = batch->out_x[0].pair[1],
                      maxX = batch->out_y[0].pair[0], maxY = batch->out_y[0].pair[1];
        EXPECT_EQ(minX == INT_MIN && minY == INT_MIN, c.minOpen);
        EXPECT_EQ(maxX == INT_MAX && maxY == INT_MAX, c.maxOpen);
        EXPECT_EQ(minX == -1 && minY == -1 && maxX == -1 && maxY == -1, c.closed);
    }
    delete batch;
}

TEST_F(MultiCam, gunBallCalibrationThroughTheTable) {
    ASSERT_EQ(createGunBall(), 0);
    ASSERT_NE(calibration(), nullptr);
    EXPECT_EQ(m_h.single_ball_locate, nullptr);
    calibtest::Rig rig = calibtest::trueRig();
    for (int k = 0; k < 4; ++k) {
        const double* pose = calibtest::kPoses[k];
        calibtest::PixelPairs p = calibtest::rigPairs(rig, pose[0], pose[1], 40 + k, 25);
        ASSERT_EQ(m_h.SetViewPoints(&m_h, p.x.data(), p.y.data(), p.u.data(), p.v.data(), k, 25,
                                    pose[0], pose[1], 0, 0),
                  0);
    }
    ASSERT_EQ(m_h.ComputeCalibration(&m_h, 40), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(calibration()->R.R[i], rig.R.R[i], 2e-3);
    // A main-camera box: the ball pose found looks at the box's centre.
    const int32_t x[2] = {1100, 1300}, y[2] = {300, 420};
    double pan = 0, tilt = 0, zoom = 0;
    ASSERT_EQ(m_h.BoxToPtz(&m_h, x, y, &pan, &tilt, &zoom, 0.5), 0);
    Ray m = GetUnitRay(MakeRay(1200 - 960, 360 - 540, 1200));
    Ray b = RotationApply(RotationAboutX(-tilt),
                          RotationApply(RotationAboutY(-pan), RotationApply(rig.R, m)));
    EXPECT_NEAR(b.x / b.z, 0, 2e-3);
    EXPECT_NEAR(b.y / b.z, 0, 2e-3);
    EXPECT_GT(zoom, 1);
    // Back: the main pixel the ball sees at its image centre from that pose.
    zvivs_multicam_transfer_t t{};
    t.u = 960, t.v = 540, t.pan = pan, t.tilt = tilt;
    int32_t mx = 0, my = 0;
    ASSERT_EQ(m_h.InversePointTransfer(&m_h, &t, &mx, &my), 0);
    EXPECT_NEAR(mx, 1200, 4);
    EXPECT_NEAR(my, 360, 4);
    EXPECT_EQ(m_h.InversePointTransfer(&m_h, nullptr, &mx, &my), -1);
}

TEST_F(MultiCam, inverseTransferAtItsOwnPositionEndsAtOnce) {
    m_info.main_focal = m_info.ball_focal = 1000;
    ASSERT_EQ(createGunBall(1, 4), 0);
    calibration()->main.f = calibration()->ball.f = 1000;
    zvivs_multicam_transfer_t t{};
    t.u = 700, t.v = 300;
    int32_t x = 0, y = 0;
    testing::internal::CaptureStdout();
    int32_t rc = m_h.InversePointTransfer(&m_h, &t, &x, &y);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 300);
    EXPECT_NE(out.find("iter = 1\n"), std::string::npos);
}

TEST_F(MultiCam, pointCollectionFromPictures) {
    ASSERT_EQ(createGunBall(2, 8), 0);
    cv::Mat scene = calibtest::texturedScene(640, 360, 21);
    const cv::Matx33d H(1.0, 0.02, -30, -0.01, 1.0, 12, 0, 0, 1);
    cv::Mat ball = calibtest::warped(scene, H);
    zvivs_multicam_image_pair_t pair{};
    pair.main_width = pair.ball_width = 640;
    pair.main_height = pair.ball_height = 360;
    int32_t x[8], y[8], u[8], v[8], got = 0;
    ASSERT_EQ(
        m_h.CollectViewPoints(&m_h, scene.data, ball.data, 1, &pair, x, y, u, 0.1, 0.05, v, &got),
        0);
    EXPECT_EQ(got, 4);  // many kept pairs: four handed on
    Screen& s = calibration()->screens[1];
    EXPECT_EQ(s.storedPairs, 4);
    const double g = 1080.0 / 360;  // main model height over the picture's
    for (int k = 0; k < 4; ++k) {
        cv::Vec3d p = H * cv::Vec3d(x[k] / g, y[k] / g, 1);
        EXPECT_NEAR(u[k] / g, p[0], 2) << k;
        EXPECT_NEAR(v[k] / g, p[1], 2) << k;
        EXPECT_EQ(s.mainPoints[k].u, x[k]);
        EXPECT_EQ(s.ballPoints[k].v, v[k]);
    }
    EXPECT_NEAR(calibration()->screenRotations[1].alpha, 0.1, 1e-15);
    EXPECT_EQ(m_h.CollectViewPoints(&m_h, nullptr, ball.data, 1, &pair, x, y, u, 0, 0, v, &got),
              -1);
}

TEST_F(MultiCam, mainSubCollectionLaysLocationsSideBySide) {
    m_mode.main_sub_enable = 1;
    m_mode.calib_flags = 0x2A;  // handed on to the computation
    m_info.screen_num = 4;
    m_info.pairs_per_screen = 6;
    m_info.main_width = 1280, m_info.main_height = 360;
    m_info.ball_width = 640, m_info.ball_height = 360;
    m_info.main_focal = 200;
    m_info.ball_focal = 800;
    ASSERT_EQ(ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info), 0);
    ASSERT_NE(m_h.BoxToPtz, nullptr);
    EXPECT_EQ(m_h.calib_flags, 0x2A);
    cv::Mat scene = calibtest::texturedScene(640, 360, 23);
    cv::Mat ball = calibtest::warped(scene, cv::Matx33d(1, 0, 8, 0, 1, -5, 0, 0, 1));
    zvivs_multicam_image_pair_t pair{};
    pair.main_width = pair.ball_width = 640;
    pair.main_height = pair.ball_height = 360;
    int32_t x[6], y[6], u[6], v[6], got = 0;
    testing::internal::CaptureStdout();
    int32_t uninitialised =
        m_h.CollectViewPoints(&m_h, scene.data, ball.data, 0, &pair, x, y, u, 0, 0, v, &got);
    got = 2;  // two locations per screen
    int32_t rc =
        m_h.CollectViewPoints(&m_h, scene.data, ball.data, 0, &pair, x, y, u, 0, 0, v, &got);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(uninitialised, -2);
    EXPECT_NE(out.find("Please initialize 【got】 to a non-zero value"), std::string::npos);
    EXPECT_NE(out.find("location_per_view=2"), std::string::npos);
    ASSERT_EQ(rc, 0);
    int32_t first[6];
    std::memcpy(first, x, sizeof first);
    EXPECT_EQ(
        m_h.CollectViewPoints(&m_h, scene.data, ball.data, 1, &pair, nullptr, y, u, 0, 0, v, &got),
        -1);  // no output array
    got = 0;
    ASSERT_EQ(m_h.CollectViewPoints(&m_h, scene.data, ball.data, 3, &pair, x, y, u, 0, 0, v, &got),
              0);
    EXPECT_EQ(got, 4);
    for (int k = 0; k < got; ++k) {
        EXPECT_EQ(x[k], first[k] + 640);  // screen 3 of two locations each: one picture width on
        EXPECT_NEAR(u[k] - x[k] + 640, 8, 2);
    }
}

TEST_F(MultiCam, mainSubBoxLocationAndInverseTransfer) {
    m_mode.main_sub_enable = 1;
    m_info.screen_num = 1;
    m_info.pairs_per_screen = 4;
    m_info.main_width = 1280, m_info.main_height = 360;
    m_info.ball_width = 640, m_info.ball_height = 360;
    m_info.main_focal = 200;  // sphere factor: 200 pixels a radian
    m_info.ball_focal = 600;  // about three ball pixels a main pixel
    // The tilt found in the output on entry comes back on top of the new one only with the
    // add-back flag.
    const int32_t bx[2] = {600, 700}, by[2] = {150, 220};
    double tilts[2][2];
    for (int32_t addBack : {0, 1}) {
        SCOPED_TRACE(addBack);
        std::memset(&m_h, 0, sizeof m_h);
        m_info.add_back = addBack;
        testing::internal::CaptureStdout();
        ASSERT_EQ(ZVIVS_MultiCam_main_sub_CreateHandle(&m_h, &m_mode, &m_info), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("enable main_sub"),
                  std::string::npos);
        for (int k = 0; k < 2; ++k) {
            double pan = 0, tilt = 0.3 * k, zoom = 0;
            ASSERT_EQ(m_h.BoxToPtz(&m_h, bx, by, &pan, &tilt, &zoom, 0.5), 0);
            tilts[addBack][k] = tilt;
            EXPECT_GT(zoom, 0);
        }
        double pan = 0, zoom = 0;
        EXPECT_EQ(m_h.BoxToPtz(&m_h, bx, by, &pan, nullptr, &zoom, 0.5), -1);
        if (addBack == 0) {
            ASSERT_EQ(ZVIVS_MultiCam_DestroyHandle(&m_h), 0);
        }
    }
    EXPECT_DOUBLE_EQ(tilts[0][0], tilts[0][1]);
    EXPECT_DOUBLE_EQ(tilts[1][0], tilts[0][0]);
    EXPECT_NEAR(tilts[1][1], tilts[0][0] + 0.3, 1e-12);
    // A main pixel d columns and rows from the centre, seen by the ball at pan = tilt = 0
    // through the identity R: a = d / 200 rad off the axis on both sides gives the ray
    // (cos a sin a, sin a, cos^2 a). The search walks from the centre one pixel at a time and
    // stops on the pixel. Between two pixels with ten ball pixels to a main one it never gets
    // within two ball pixels: it swings between them and ends after 8000 moves on the far one.
    struct Case {
        double ballFocal, d;
        int32_t expected;
    };
    for (const Case& c : {Case{600, 51, 51}, Case{2000, 51.5, 52}}) {
        SCOPED_TRACE(c.ballFocal);
        calibration()->ball.f = c.ballFocal;
        const double a = c.d / 200;
        zvivs_multicam_transfer_t t{};
        t.u = static_cast<int32_t>(c.ballFocal * std::tan(a) + 320);
        t.v = static_cast<int32_t>(c.ballFocal * std::sin(a) / (std::cos(a) * std::cos(a)) + 180);
        int32_t x = 0, y = 0;
        ASSERT_EQ(m_h.InversePointTransfer(&m_h, &t, &x, &y), 0);
        EXPECT_EQ(x, 640 + c.expected);
        EXPECT_EQ(y, 180 + c.expected);
    }
}

TEST_F(MultiCam, geographicPointsBecomePanoramaPixels) {
    ASSERT_EQ(createGunBall(1, 2), 0);
    // Mode 0: both cameras panoramic, the main one of radius 10000; R stays the identity.
    zvivs_multicam_scene_t scene{};
    scene.longitude = 10, scene.latitude = 20, scene.height = 100, scene.radius = 1000;
    scene.du = 5, scene.dv = -3;
    ASSERT_EQ(m_h.SetCameraModels(&m_h, &scene), 0);
    // 100 m north and 100 m east of the reference, 100 m below it: 45 degrees of tilt, pan pi/2
    // to the north and pi to the east.
    const double degrees = 100 * 180 / (kPi * 6357000);
    struct Case {
        double lon, lat, pan;
    };
    const Case cases[] = {{10, 20 + degrees, kPi / 2}, {10 + degrees, 20, kPi}};
    const double tilt = kPi / 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        int32_t u = 0, v = 0;
        ASSERT_EQ(m_h.GeoToPixel(&m_h, &u, &v, &scene, c.lon, c.lat), 0);
        EXPECT_EQ(u, static_cast<int32_t>(c.pan * 1000 - 5));
        EXPECT_EQ(v, static_cast<int32_t>((kPi - tilt) * 1000 + 3));
    }
    // The screen takes as many points as it holds: main points from the geography, ball points
    // the given pixels plus the offsets.
    const double lon[3] = {cases[0].lon, cases[1].lon, 10},
                 lat[3] = {cases[0].lat, cases[1].lat, 20};
    const int32_t pu[3] = {40, 50, 60}, pv[3] = {70, 80, 90};
    ASSERT_EQ(m_h.SetGeoViewPoints(&m_h, lon, lat, pu, pv, 3, &scene), 0);
    const Screen& s = calibration()->screens[0];
    EXPECT_EQ(s.storedPairs, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(s.mainPoints[i].u, cases[i].pan * 10000, 1e-6) << i;
        EXPECT_NEAR(s.mainPoints[i].v, (kPi - tilt) * 10000, 1e-6) << i;
        EXPECT_EQ(s.ballPoints[i].u, pu[i] + 5) << i;
        EXPECT_EQ(s.ballPoints[i].v, pv[i] - 3) << i;
    }
}

TEST(MultiCamPairs, duplicatesAreDroppedOnBothSidesAndCapacityPicksRepeat) {
    // Pairs 1 and 3 share a ball point, 2 and 4 a main point: all four go, whatever their
    // other point.
    const std::vector<MatchedPair> matched = {{1, 1, 10, 10}, {2, 2, 20, 20}, {3, 3, 30, 30},
                                              {4, 4, 20, 20}, {5, 5, 50, 50}, {3, 3, 60, 60},
                                              {7, 7, 70, 70}, {8, 8, 80, 80}};
    std::vector<MatchedPair> kept = UniquePairs(matched);
    std::vector<float> keptX;
    for (const MatchedPair& p : kept) keptX.push_back(p.x1);
    EXPECT_EQ(keptX, (std::vector<float>{1, 5, 7, 8}));
    // Room for all: every kept pair in order.
    EXPECT_EQ(TakePairs(kept, 4).size(), 4u);
    EXPECT_EQ(TakePairs(kept, 9)[3].x1, 8);
    // Less room: the first capacity kept pairs, drawn as srand(L * 10), rand() % L do.
    struct Case {
        int32_t capacity;
    };
    for (const Case c : {Case{1}, Case{2}, Case{3}}) {
        std::vector<float> pool(keptX.begin(), keptX.begin() + c.capacity), expected;
        for (int32_t L = c.capacity; L > 0; --L) {
            std::srand(static_cast<unsigned>(L * 10));
            int32_t m = std::rand() % L;
            expected.push_back(pool[m]);
            pool.erase(pool.begin() + m);
        }
        std::vector<float> got;
        for (const MatchedPair& p : TakePairs(kept, c.capacity)) got.push_back(p.x1);
        EXPECT_EQ(got, expected) << c.capacity;
    }
    EXPECT_TRUE(TakePairs(kept, 0).empty());
    // Handed on: all of up to ten kept pairs, four of eleven or more, at most those taken.
    const struct {
        int32_t right;
        size_t taken;
        int32_t handed;
    } handed[] = {{4, 4, 4}, {10, 10, 10}, {11, 11, 4}, {250, 8, 4}, {10, 6, 6}, {3, 2, 2}};
    for (const auto& k : handed)
        EXPECT_EQ(HandedOnPairs(k.right, k.taken), k.handed) << k.right << " kept, " << k.taken;
}

// A gun-ball point collection starts a calibration run afresh: the main zoom model fitted before
// is set aside, even when the collection itself is then refused.
TEST_F(MultiCam, aGunBallCollectionSetsTheMainZoomModelAside) {
    ASSERT_EQ(createGunBall(1, 8), 0);
    calibration()->mainZoom.valid = 1;
    zvivs_multicam_image_pair_t pair{};
    pair.main_width = pair.ball_width = 4;
    pair.main_height = pair.ball_height = 4;
    const uint8_t picture[16] = {};
    int32_t got = 0;
    EXPECT_EQ(m_h.CollectViewPoints(&m_h, picture, picture, 0, &pair, nullptr, nullptr, nullptr, 0,
                                    0, nullptr, &got),
              -1);
    EXPECT_EQ(calibration()->mainZoom.valid, 0);
}

TEST_F(MultiCam, zoomStepsModelsAndBoxes) {
    m_info.main_width = 640, m_info.main_height = 360;
    ASSERT_EQ(createGunBall(1, 8), 0);
    calibration()->main = CreatePerspectiveCamera(640, 360, 600);
    cv::Mat wide = calibtest::texturedScene(640, 360, 31);
    // The next zoom step: 1.25 times larger about (330, 175).
    const cv::Matx33d zoomIn(1.25, 0, 330 - 1.25 * 330, 0, 1.25, 175 - 1.25 * 175, 0, 0, 1);
    cv::Mat narrow = calibtest::warped(wide, zoomIn);
    zvivs_multicam_zoom_step_t step{};
    testing::internal::CaptureStdout();
    ASSERT_EQ(m_h.EstimateZoomStep(&m_h, wide.data, narrow.data, 640, 360, &step), 0);
    // The picture gives more than 200 matches: the fit takes 200 of them.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("got=200\n"), std::string::npos);
    EXPECT_NEAR(step.kx, 1.25, 0.01);
    EXPECT_NEAR(step.ky, 1.25, 0.01);
    EXPECT_NEAR(step.u0, 330, 3);
    EXPECT_NEAR(step.v0, 175, 3);
    EXPECT_EQ(m_h.EstimateZoomStep(&m_h, wide.data, narrow.data, 0, 360, &step), -2);
    EXPECT_EQ(m_h.EstimateZoomStep(&m_h, nullptr, narrow.data, 640, 360, &step), -1);
    // Models from steps of 1.25 at zooms 1, 2, 3: the scale at zoom 3 undoes 1.25^2.
    const zvivs_multicam_zoom_step_t samples[3] = {
        {1.25, 1.25, 320, 180}, {1.25, 1.25, 0, 0}, {1.25, 1.25, 0, 0}};
    const double zooms[3] = {1, 2, 3};
    testing::internal::CaptureStdout();
    ASSERT_EQ(m_h.FitBallZoomModel(&m_h, samples, zooms, 3, 3), 0);
    std::string fitted = testing::internal::GetCapturedStdout();
    EXPECT_NE(fitted.find("cal->u0_ball= 320cal->v0_ball= 180\n"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("cal->ax_ball= "), std::string::npos);
    ASSERT_EQ(m_h.FitMainZoomModel(&m_h, samples, zooms, 3, 3), 0);
    EXPECT_EQ(calibration()->mainZoom.valid, 1);
    int32_t bx[2] = {220, 420}, by[2] = {130, 230};
    ASSERT_EQ(m_h.ScaleBoxBallZoom(&m_h, bx, by, 3), 0);
    EXPECT_NEAR(bx[0], 320 - 100 * 1.5625, 1);
    EXPECT_NEAR(by[1], 180 + 50 * 1.5625, 1);
    // A quadratic that is zero at the zoom collapses the box onto the centre.
    ZoomModel& z = calibration()->ballZoom;
    z.ax = z.bx = z.cx = z.ay = z.by = z.cy = 0;
    int32_t cx2[2] = {100, 500}, cy2[2] = {50, 300};
    ASSERT_EQ(m_h.ScaleBoxBallZoom(&m_h, cx2, cy2, 2), 0);
    EXPECT_EQ(cx2[0], 320);
    EXPECT_EQ(cx2[1], 320);
    EXPECT_EQ(cy2[0], 180);
    // A step of zero scale gives no fit and leaves the model.
    const zvivs_multicam_zoom_step_t broken[2] = {{0, 0, 1, 1}, {1, 1, 1, 1}};
    EXPECT_EQ(m_h.FitBallZoomModel(&m_h, broken, zooms, 2, 3), -1);
    EXPECT_EQ(z.u0, 320);
}

TEST_F(MultiCam, worldAndGroundConversions) {
    ASSERT_EQ(createGunBall(1, 8), 0);
    zvivs_multicam_scene_t scene{};
    scene.mode = 2;
    scene.longitude = 5, scene.latitude = -3, scene.height = 12;  // the main camera's position
    scene.ball_width = 1920, scene.ball_height = 1080, scene.ball_focal = 1000;
    ASSERT_EQ(m_h.SetCameraModels(&m_h, &scene), 0);
    int32_t u = 0, v = 0;
    ASSERT_EQ(m_h.WorldToPixel(&m_h, &u, &v, &scene, 8, -1, 40), 0);
    EXPECT_EQ(u, static_cast<int32_t>(1000 * 3.0 / 28 + 960));
    EXPECT_EQ(v, static_cast<int32_t>(1000 * 2.0 / 28 + 540));
    double first = 0, second = 0;
    ASSERT_EQ(m_h.PixelToGround(&m_h, u, v, 0, &first, &second, 40), 0);
    EXPECT_NEAR(first, 8, 0.05);
    EXPECT_NEAR(second, -1, 0.05);
    // Scene mode 0 is not one of the pixel-point modes.
    scene.mode = 0;
    const double X[1] = {1}, Y[1] = {2}, Z[1] = {3};
    const int32_t pu[1] = {4}, pv[1] = {5};
    EXPECT_EQ(m_h.SetViewPixelPoints(&m_h, X, Y, Z, pu, pv, 1, &scene), -19);
    scene.mode = 1;
    scene.du = 10;
    ASSERT_EQ(m_h.SetViewPixelPoints(&m_h, X, Y, Z, pu, pv, 1, &scene), 0);
    EXPECT_EQ(calibration()->screens[0].ballPoints[0].u, 14);
    EXPECT_EQ(calibration()->screens[0].mainPoints[0].ez, 3);
    // Homographies through the table.
    const double sx[4] = {0, 1, 1, 0}, sy[4] = {0, 0, 1, 1}, tx[4] = {2, 3, 3, 2},
                 ty[4] = {0, 0, 1, 1};
    double H[9], hu = 0, hv = 0;
    ASSERT_EQ(m_h.HomographyEstimate(&m_h, sx, sy, tx, ty, 4, H), 0);
    ASSERT_EQ(m_h.HomographyApply(&m_h, H, &hu, &hv, 0.5, 0.5), 0);
    EXPECT_NEAR(hu, 2.5, 1e-9);
    EXPECT_NEAR(hv, 0.5, 1e-9);
}

}  // namespace
