// The PTZ location service on the calibration library's single-ball handle and the simulated
// head: boxes centred at a wanted size, mirrored mounting, one move at a time, plate positions
// and boxes carried between PTZ positions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/dsp/ls_loc.h"
#include "app/dsp/test/DspTestSupport.h"
#include "platform/ptz/ptz.h"

namespace dsptest {
namespace {

constexpr double kPi = 3.14159265358979323846;

double fovAt(int32_t zoom) {
    int32_t fov = 0;
    EXPECT_EQ(getFovVal(1, zoom, &fov), 0);
    return fov * kPi / 18000;
}

class Ls_Loc : public ::testing::Test {
protected:
    void make(uint32_t mounting) {
        LS_CREATE_PARAM p{};
        p.ptzChn = 1;
        p.mounting = mounting;
        ASSERT_EQ(LS_locCreate(&p, &m_s), 0);
    }
    void TearDown() override {
        if (m_s) {
            EXPECT_EQ(LS_locDel(m_s), 0);
        }
    }
    bool waitIdle() {
        int busy = 1;
        for (int i = 0; i < 500 && busy; ++i) {
            OSA_msleep(10);
            LS_locIsBusy(m_s, &busy);
        }
        return busy == 0;
    }
    LS_SERVICE* m_s = nullptr;
    LogRecorder m_log;
};

TEST_F(Ls_Loc, centresABoxAndComputesTheZoom) {
    make(0);
    EXPECT_EQ(m_log.count("result : 0 algInfo.hVATableLen : 0 \n"), 1);
    PTZ_SIM_setPosition(1, 10000, 1000, 20);
    LS_REQ r{};
    r.box = LS_BOX{384, 384, 640, 640};  // centred, a quarter of the width
    r.moveType = 1;
    r.scale = 0.5;
    LS_RESULT out{};
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_EQ(out.curPan, 10000);
    EXPECT_EQ(out.target.action, 1);
    EXPECT_NEAR(out.target.pan, 10000, 1);
    EXPECT_NEAR(out.target.tilt, 1000, 1);
    EXPECT_EQ(out.target.zoom, 40);  // half the frame from a quarter: twice the zoom
    // A box without width keeps the current zoom and only re-centres: pan grows to the left, so
    // a point right of the centre lowers it by its angle.
    r.box = LS_BOX{700, 512, 700, 512};
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_EQ(out.target.zoom, 20);
    double F = 1920 / (2 * std::tan(fovAt(20) / 2));
    double turn = std::atan((700 * 1920 / 1024 - 960) / F) * 18000 / kPi;
    EXPECT_NEAR(10000 - out.target.pan, turn, turn * 0.03);
    EXPECT_NEAR(out.target.tilt, 1000, 30);
    // Limits: the maximal zoom of the request.
    r.box = LS_BOX{500, 500, 520, 520};
    r.maxZoom = 100;
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_EQ(out.target.zoom, 100);
}

// View 3 is the image turned by 180 degrees: a point right of the centre in it lies left of the
// centre for the head, so the pan grows by the same angle by which view 0 lowers it.
TEST_F(Ls_Loc, aFlippedViewTurnsTheOtherWay) {
    make(0);
    PTZ_SIM_setPosition(1, 10000, 1000, 20);
    LS_REQ r{};
    r.box = LS_BOX{700, 512, 700, 512};
    r.moveType = 1;
    r.scale = 0.5;
    LS_RESULT straight{}, flipped{};
    ASSERT_EQ(LS_locate(m_s, &r, &straight), 0);
    r.view = 3;
    ASSERT_EQ(LS_locate(m_s, &r, &flipped), 0);
    double F = 1920 / (2 * std::tan(fovAt(20) / 2));
    double turn = std::atan((700 * 1920 / 1024 - 960) / F) * 18000 / kPi;
    EXPECT_NEAR(10000 - straight.target.pan, turn, turn * 0.03);
    EXPECT_NEAR(flipped.target.pan - 10000, turn, turn * 0.03);
    EXPECT_EQ(flipped.target.zoom, 20);
}

TEST_F(Ls_Loc, mirroredMountingAndTiltFolding) {
    make(1);
    PTZ_SIM_setPosition(1, 31000, 2000, 20);
    LS_REQ r{};
    r.box = LS_BOX{384, 384, 640, 640};
    r.moveType = 1;
    r.scale = 0.25;
    LS_RESULT out{};
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_NEAR(out.target.pan, 13000, 1);
    EXPECT_NEAR(out.target.tilt, 16000, 1);
    struct {
        int32_t in, out;
    } folds[] = {{9500, 8500},   {-9500, -8500}, {3000, 3000},   {9001, 8999}, {9000, 9000},
                 {-9000, -9000}, {18000, 0},     {-9001, -8999}, {-17999, -1}};
    for (auto& f : folds) {
        PTZ_SIM_setPosition(1, 0, f.in, 20);
        LS_PTZ p{};
        p.zoomType = 1;
        ASSERT_EQ(LS_getPtz(m_s, &p), 0);
        EXPECT_EQ(p.tilt, f.out) << f.in;
    }
}

TEST_F(Ls_Loc, oneMoveAtATimeUntilTheCameraArrives) {
    make(0);
    PTZ_SIM_setPosition(1, 0, 0, 10);
    LS_PTZ target{1, 300, 200, 15, 1};
    ASSERT_EQ(LS_locPtzLoop(m_s, &target), 0);
    int busy = 0;
    LS_locIsBusy(m_s, &busy);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(LS_locPtzLoop(m_s, &target), -1);
    EXPECT_EQ(m_log.count("ls is busy\n"), 1);
    // A location asked to drive the head meanwhile is computed but answers the refusal.
    LS_REQ r{};
    r.box = LS_BOX{384, 384, 640, 640};
    r.scale = 0.5;
    LS_RESULT located{};
    EXPECT_EQ(LS_locate(m_s, &r, &located), -1);
    EXPECT_EQ(m_log.count("LS_locPtzLoop status:-1\n"), 1);
    EXPECT_EQ(located.target.action, 1);
    EXPECT_EQ(located.target.zoomType, 1);
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(m_log.count("pantiltSucFlag is success\n"), 1);
    EXPECT_EQ(m_log.count("zoomSucFlag is success\n"), 1);
    int32_t p, t;
    getAbsolutelyPosition(1, &p, &t);
    EXPECT_EQ(p, 300);
    LS_PTZ other{0, 0, 0, 0, 1};
    EXPECT_EQ(LS_locPtzLoop(m_s, &other), 0);  // not an absolute move: nothing moves
    LS_locIsBusy(m_s, &busy);
    EXPECT_EQ(busy, 0);
}

TEST_F(Ls_Loc, aCarIsCentredAndTheHeadDrivenThere) {
    make(0);
    LS_CFG cfg{};
    cfg.staffType = 1;
    cfg.scalePercent = 40;
    ASSERT_EQ(LS_locCfg(m_s, &cfg), 0);
    PTZ_SIM_setPosition(1, 5000, 500, 10);
    LS_INPUT car{LS_BOX{600, 300, 760, 420}, 0, 0, 0, 0};
    LS_RESULT out{};
    ASSERT_EQ(LS_locCarProcess(m_s, &car, &out), 0);
    EXPECT_EQ(out.curPan, 5000);
    EXPECT_LT(out.target.pan, 5000);  // right of the centre
    EXPECT_LT(out.target.tilt, 500);  // above it
    EXPECT_GT(out.target.zoom, 10);
    ASSERT_TRUE(waitIdle());
    int32_t p = 0, t = 0, z = 0;
    getAbsolutelyPosition(1, &p, &t);
    getZoomValue(1, &z);
    EXPECT_NEAR(p, out.target.pan, 9);
    EXPECT_NEAR(t, out.target.tilt, 9);
    EXPECT_EQ(z, out.target.zoom);
    // Seen from there, the box sits at the centre, a little high: the service aims an eighth of
    // the box height below its middle.
    LS_RECT_PTZ from{car.box, 5000, 500, 10}, to{{}, out.target.pan, out.target.tilt, 10};
    ASSERT_EQ(LS_remapRect(m_s, 0, &from, &to), 0);
    EXPECT_NEAR((to.box.left + to.box.right) / 2, 512, 3);
    EXPECT_NEAR((to.box.top + to.box.bottom) / 2, 512 - (420 - 300) / 8, 3);
}

TEST_F(Ls_Loc, platePositionRangeRemapAndFov) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_INPUT in{LS_BOX{400, 400, 440, 420}, 0, 1, 0, 0};
    int16_t pos[2] = {1024, 10};
    LS_RESULT out{};
    EXPECT_EQ(LS_LocPlatePosition(m_s, &in, pos, &out), -1);
    EXPECT_EQ(m_log.count("pPos is out of range\n"), 1);
    pos[0] = 0;
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, pos, &out), 0);
    EXPECT_GT(pos[0], 0);  // pulled inwards by half the plate size
    EXPECT_GT(pos[1], 10);
    LS_RECT_PTZ src{LS_BOX{100, 100, 200, 200}, 5000, 0, 20}, dst{{}, 5000, 0, 20};
    ASSERT_EQ(LS_remapRect(m_s, 0, &src, &dst), 0);
    EXPECT_EQ(dst.box.left, 100);  // same position: same box
    // Zoomed in twice about the centre, a centred box doubles; seen from behind it is gone.
    LS_RECT_PTZ centred{LS_BOX{412, 412, 612, 612}, 5000, 0, 20}, zoomed{{}, 5000, 0, 40};
    ASSERT_EQ(LS_remapRect(m_s, 0, &centred, &zoomed), 0);
    double k = std::tan(fovAt(20) / 2) / std::tan(fovAt(40) / 2);
    EXPECT_NEAR(zoomed.box.right - zoomed.box.left, 200 * k, 3);
    LS_RECT_PTZ behind{{}, 23000, 0, 20};
    ASSERT_EQ(LS_remapRect(m_s, 3, &centred, &behind), 0);
    EXPECT_EQ(behind.box.left, 1024);  // (-1, -1) twice, rotated for the flipped view
    EXPECT_EQ(behind.box.bottom, 1024);
    int32_t fov = 0;
    EXPECT_EQ(LS_getCurrentFovVal(1, 9, &fov), -1);
    EXPECT_EQ(LS_getCurrentFovVal(1, 10, &fov), 0);
    EXPECT_EQ(fov, 6000);
    EXPECT_EQ(LS_privacyMask(m_s, nullptr), -1);
}

}  // namespace
}  // namespace dsptest

namespace dsptest {
namespace {

// Plate and rectangle requests are located like a plain request of the same box with their own
// scale: the plate width over the reference diagonal, or the configured percent; a rectangle
// comes lower-right corner first.
TEST_F(Ls_Loc, plateAndRectangleRequestsCarryTheirScales) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    const double plate = 1.0493996709650177 / 2202.9071700822983;
    using Request = int (*)(LS_SERVICE*, const LS_INPUT*, LS_RESULT*);
    const struct {
        const char* name;
        LS_CFG cfg;
        Request request;
        LS_BOX given, located;
        double scale;
    } cases[] = {
        {"plate",
         {0, 0, 0, 0, 0},
         LS_LocPlateProcess,
         {400, 400, 460, 430},
         {400, 400, 460, 430},
         120 * plate},
        {"wider plate",
         {200, 1, 0, 0, 30},
         LS_LocPlateProcess,
         {400, 400, 460, 430},
         {400, 400, 460, 430},
         200 * plate},
        {"width kept",
         {0, 1, 0, 0, 30},
         LS_LocPlateProcess,
         {400, 400, 460, 430},
         {400, 400, 460, 430},
         200 * plate},
        {"rectangle",
         {0, 1, 0, 0, 30},
         LS_locRectProcess,
         {460, 430, 400, 400},
         {400, 400, 460, 430},
         0.30},
        {"another staff type keeps the percent",
         {0, 2, 0, 0, 90},
         LS_locRectProcess,
         {460, 430, 400, 400},
         {400, 400, 460, 430},
         0.30},
    };
    int32_t previousZoom = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LS_locCfg(m_s, &c.cfg), 0);
        LS_INPUT in{c.given, 0, 1, 0, 0};
        LS_RESULT got{};
        ASSERT_EQ(c.request(m_s, &in, &got), 0);
        LS_REQ r{};
        r.box = c.located;
        r.moveType = 1;
        r.scale = c.scale;
        LS_RESULT want{};
        ASSERT_EQ(LS_locate(m_s, &r, &want), 0);
        EXPECT_EQ(got.target.pan, want.target.pan);
        EXPECT_EQ(got.target.tilt, want.target.tilt);
        EXPECT_EQ(got.target.zoom, want.target.zoom);
        EXPECT_NE(got.target.zoom, 20);  // the scale changed the zoom
        EXPECT_GE(got.target.zoom, previousZoom);
        previousZoom = got.target.zoom;
    }
    int busy = 1;
    LS_locIsBusy(m_s, &busy);
    EXPECT_EQ(busy, 0);  // compute only
}

// The zoom-out test drives the head to 80 % of its real zoom where it stands.
TEST_F(Ls_Loc, zoomOutTestKeepsPanAndTilt) {
    make(0);
    PTZ_SIM_setPosition(1, 7000, 300, 100);
    ASSERT_EQ(LS_ptzZoomOutTest(m_s), 0);
    EXPECT_EQ(m_log.count("zzzz stranwr 120\n"), 1);
    ASSERT_TRUE(waitIdle());
    int32_t p = 0, t = 0, z = 0;
    getAbsolutelyPosition(1, &p, &t);
    getZoomValue(1, &z);
    EXPECT_EQ(p, 7000);
    EXPECT_EQ(t, 300);
    EXPECT_EQ(z, 80);
}

}  // namespace
}  // namespace dsptest

namespace dsptest {
namespace {

// The configuration takes a plate width only when it is given, the scale only with the plate
// scale staff type, and the check image size only when both sides are given.
TEST_F(Ls_Loc, configurationTakesOnlyWhatIsGiven) {
    make(0);
    const struct {
        LS_CFG cfg;
        const char* lines[2];
    } cases[] = {
        {{0, 0, 1280, 0, 0}, {"cfg wd 120\n", "LS_locCfg default w,h(1920, 1080)\n"}},
        {{0, 0, 0, 720, 0}, {"CMD_TYPE_SCAL STAFF type IS error:0 \n", "(1920, 1080)\n"}},
        {{90, 1, 1280, 720, 25},
         {"PDS_STAFF_TYPE_PLATE_SCALE obscale 25\n", "LS_locCfg default w,h(1280, 720)\n"}},
        {{0, 2, 0, 0, 60}, {"cfg wd 90\n", "LS_locCfg default w,h(1280, 720)\n"}},
    };
    for (const auto& c : cases) {
        LogRecorder log;
        ASSERT_EQ(LS_locCfg(m_s, &c.cfg), 0);
        for (const char* line : c.lines) EXPECT_EQ(log.count(line), 1) << line;
    }
}

// A head whose focus never settles ends the move by overtime after 200 checks 50 ms apart; the
// service is free again for the next move.
TEST_F(Ls_Loc, aMoveThatNeverSettlesEndsByOvertime) {
    make(0);
    PTZ_SIM_setPosition(1, 0, 0, 10);
    struct FocusHeld {
        FocusHeld() { PTZ_SIM_holdFocus(1, 1); }
        ~FocusHeld() { PTZ_SIM_holdFocus(1, 0); }
    };
    auto held = std::make_unique<FocusHeld>();
    LS_PTZ target{1, 100, 100, 12, 1};
    ASSERT_EQ(LS_locPtzLoop(m_s, &target), 0);
    // 200 checks at least 50 ms apart cannot have passed after 2 s, whatever the machine's pace.
    OSA_msleep(2000);
    int busy = 0;
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 1);
    for (int i = 0; i < 3000 && busy; ++i) {  // the overtime comes after about 10 s
        OSA_msleep(10);
        LS_locIsBusy(m_s, &busy);
    }
    held.reset();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(m_log.count("LS_absMoveWithZoom overtime\n"), 1);
    EXPECT_EQ(m_log.count("zoomSucFlag is success\n"), 0);
    EXPECT_EQ(m_log.count("pantiltSucFlag is success\n"), 1);
    target.pan = 200;
    EXPECT_EQ(LS_locPtzLoop(m_s, &target), 0);
    EXPECT_TRUE(waitIdle());
}

// Missing arguments are refused, and a zoom limit below the head's smallest zoom fails the
// location without moving the head.
TEST_F(Ls_Loc, missingArgumentsAndAZoomTheHeadCannotTake) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_CREATE_PARAM p{};
    LS_SERVICE* none = nullptr;
    EXPECT_EQ(LS_locCreate(nullptr, &none), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(LS_locCreate(&p, nullptr), -1);
    EXPECT_EQ(m_log.count("invalid null ptr input\n"), 2);
    int busy = 7;
    EXPECT_EQ(LS_locIsBusy(nullptr, &busy), -1);
    EXPECT_EQ(LS_locIsBusy(m_s, nullptr), -1);
    EXPECT_EQ(busy, 7);
    LS_INPUT in{LS_BOX{400, 400, 440, 420}, 0, 1, 0, 0};
    int16_t pos[2] = {500, 500};
    LS_RESULT out{};
    EXPECT_EQ(LS_LocPlatePosition(nullptr, &in, pos, &out), -1);
    EXPECT_EQ(LS_LocPlatePosition(m_s, nullptr, pos, &out), -1);
    EXPECT_EQ(LS_LocPlatePosition(m_s, &in, nullptr, &out), -1);
    EXPECT_EQ(LS_LocPlatePosition(m_s, &in, pos, nullptr), -1);
    EXPECT_EQ(LS_locCarProcess(nullptr, &in, &out), -1);
    EXPECT_EQ(LS_locCarProcess(m_s, nullptr, &out), -1);
    EXPECT_EQ(LS_locCarProcess(m_s, &in, nullptr), -1);

    LS_REQ r{};
    r.box = LS_BOX{400, 400, 600, 600};
    r.moveType = 0;
    r.maxZoom = PTZ_ZOOM_MIN - 1;
    r.scale = 0.5;
    EXPECT_EQ(LS_locate(m_s, &r, &out), -1);
    EXPECT_EQ(m_log.count("LS_calc3DLocation failed, status:-1\n"), 1);
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 0);  // nothing was started
}

}  // namespace
}  // namespace dsptest

namespace dsptest {
namespace {

// The new zoom is held to the head's largest zoom and to the request's limits; a factor the
// real-zoom conversion cannot carry is applied to the zoom value itself; a box without width or
// without height keeps the zoom.
TEST_F(Ls_Loc, theNewZoomKeepsToItsLimits) {
    make(0);
    const struct {
        const char* name;
        int32_t current;
        LS_BOX box;
        double scale;
        uint32_t minZoom, maxZoom;
        int32_t zoom;
    } cases[] = {
        {"past the head's largest zoom", 100, {508, 508, 516, 516}, 0.5, 0, 0, PTZ_ZOOM_MAX},
        {"raised to the minimal zoom", 100, {0, 0, 1024, 1024}, 0.25, 50, 0, 50},
        {"below 1x: value times factor, then raised", 20, {0, 0, 1024, 1024}, 0.25, 10, 0, 10},
        {"no width", 20, {700, 400, 700, 600}, 0.5, 0, 0, 20},
        {"no height", 20, {400, 500, 600, 500}, 0.5, 0, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PTZ_SIM_setPosition(1, 5000, 0, c.current);
        LS_REQ r{};
        r.box = c.box;
        r.moveType = 1;
        r.minZoom = c.minZoom;
        r.maxZoom = c.maxZoom;
        r.scale = c.scale;
        LS_RESULT out{};
        ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
        EXPECT_EQ(out.target.zoom, c.zoom);
        EXPECT_EQ(out.curZoom, c.current);
    }
}

// The zoom is read in the kind the record asks for; a kind the service does not know reads none.
TEST_F(Ls_Loc, theCurrentZoomIsReadInTheRecordsKind) {
    make(0);
    PTZ_SIM_setPosition(1, 1200, 300, 40);
    int32_t map = 0;
    ASSERT_EQ(getZoomMapValue(1, &map), 0);
    const struct { int32_t zoomType, zoom; } cases[] = {{1, 40}, {2, 400}, {3, map}, {4, 0}};
    for (const auto& c : cases) {
        LS_PTZ p{7, 0, 0, 99, c.zoomType};
        ASSERT_EQ(LS_getPtz(m_s, &p), 0) << c.zoomType;
        EXPECT_EQ(p.zoom, c.zoom) << c.zoomType;
        EXPECT_EQ(p.action, 0) << c.zoomType;
        EXPECT_EQ(p.pan, 1200) << c.zoomType;
        EXPECT_EQ(p.tilt, 300) << c.zoomType;
    }
}

// A car is located as the box an eighth of its height lower at the configured percent.
TEST_F(Ls_Loc, aCarIsLocatedAsItsLoweredBoxAtTheConfiguredPercent) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_CFG cfg{0, 1, 0, 0, 30};
    ASSERT_EQ(LS_locCfg(m_s, &cfg), 0);
    LS_INPUT car{LS_BOX{600, 300, 760, 420}, 0, 1, 0, 0};
    LS_RESULT got{};
    ASSERT_EQ(LS_locCarProcess(m_s, &car, &got), 0);
    LS_REQ r{};
    r.box = LS_BOX{600, 315, 760, 435};
    r.moveType = 1;
    r.scale = 0.30;
    LS_RESULT want{};
    ASSERT_EQ(LS_locate(m_s, &r, &want), 0);
    EXPECT_EQ(got.target.pan, want.target.pan);
    EXPECT_EQ(got.target.tilt, want.target.tilt);
    EXPECT_EQ(got.target.zoom, want.target.zoom);
}

// A plate position near either edge is pulled inwards by the same half plate size, and with move
// type 0 the head is driven to the second location's target.
TEST_F(Ls_Loc, aPlatePositionIsPulledInFromBothEdgesAndCanBeDriven) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_INPUT in{LS_BOX{400, 400, 440, 420}, 0, 1, 0, 0};
    // The plate located where it is gives the new pan, tilt and zoom of the first step.
    LS_RESULT plate{};
    ASSERT_EQ(LS_LocPlateProcess(m_s, &in, &plate), 0);
    const int32_t newZoom = plate.target.zoom;
    int16_t low[2] = {0, 0}, high[2] = {1023, 1023};
    LS_RESULT a{}, b{};
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, low, &a), 0);
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, high, &b), 0);
    // Half the plate's size at the new zoom: 40 x 20 seen at zoom 20.
    EXPECT_EQ(low[0], 40 * newZoom / 20 / 2);
    EXPECT_EQ(low[1], 20 * newZoom / 20 / 2);
    EXPECT_EQ(low[0] + high[0], 1023);
    EXPECT_EQ(low[1] + high[1], 1023);
    int busy = 1;
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 0);  // move type 1 only computes

    in.moveType = 0;
    int16_t centre[2] = {512, 512};
    LS_RESULT driven{};
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, centre, &driven), 0);
    EXPECT_EQ(driven.curPan, 5000);
    EXPECT_EQ(driven.curZoom, 20);
    // The centre seen from the first step's position is that position.
    EXPECT_NEAR(driven.target.pan, plate.target.pan, 2);
    EXPECT_NEAR(driven.target.tilt, plate.target.tilt, 2);
    EXPECT_EQ(driven.target.zoom, newZoom);
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 1);
    ASSERT_TRUE(waitIdle());
    int32_t p = 0, t = 0, z = 0;
    getAbsolutelyPosition(1, &p, &t);
    getZoomValue(1, &z);
    EXPECT_NEAR(p, driven.target.pan, 9);
    EXPECT_NEAR(t, driven.target.tilt, 9);
    EXPECT_EQ(z, driven.target.zoom);
}

// A non-zero plate-width word at creation leaves the plate width 0 until it is configured.
TEST_F(Ls_Loc, aPlateWidthWordAtCreationLeavesNoWidth) {
    LS_CREATE_PARAM p{};
    p.plateWidthWord = 1;
    p.ptzChn = 1;
    ASSERT_EQ(LS_locCreate(&p, &m_s), 0);
    LS_CFG keep{0, 0, 0, 0, 0};
    ASSERT_EQ(LS_locCfg(m_s, &keep), 0);
    EXPECT_EQ(m_log.count("cfg wd 0\n"), 1);
    LS_CFG given{150, 0, 0, 0, 0};
    ASSERT_EQ(LS_locCfg(m_s, &given), 0);
    EXPECT_EQ(m_log.count("cfg wd 150\n"), 1);
}

// A move the head refuses answers the head's status and leaves the service free.
TEST_F(Ls_Loc, aMoveTheHeadRefusesLeavesTheServiceIdle) {
    make(0);
    PTZ_SIM_setPosition(1, 0, 0, 20);
    LS_PTZ unknownZoomType{1, 100, 100, 20, 4};
    EXPECT_EQ(LS_locPtzLoop(m_s, &unknownZoomType), -1);
    EXPECT_EQ(m_log.count("pPTZCtrl->moveAbsolutelyWithZoom failed!!!status = -1\n"), 1);
    int busy = 1;
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 0);
    LS_PTZ good{1, 100, 100, 20, 1};
    EXPECT_EQ(LS_locPtzLoop(m_s, &good), 0);
    EXPECT_TRUE(waitIdle());
}

}  // namespace
}  // namespace dsptest

namespace dsptest {
namespace {

// A head that answers nothing (a channel the PTZ functions do not know) fails every step that
// reads it, with the step's line; a zoom without a field of view fails the remapping.
TEST_F(Ls_Loc, aHeadThatCannotBeReadFailsEachStep) {
    LS_CREATE_PARAM p{};
    p.ptzChn = PTZ_MAX_CHANNELS + 5;
    ASSERT_EQ(LS_locCreate(&p, &m_s), 0);
    LS_PTZ ptz{5, 6, 7, 8, 1};
    EXPECT_EQ(LS_getPtz(m_s, &ptz), -1);
    EXPECT_EQ(m_log.count("LS_getPtz getZoomValue fail, status -1\n"), 1);
    EXPECT_EQ(ptz.pan, 6);  // the record is left as it was
    ptz.zoomType = 4;       // no zoom to read: the position read fails
    EXPECT_EQ(LS_getPtz(m_s, &ptz), -1);
    EXPECT_EQ(m_log.count("LS_getPtz getAbsolutelyPosition fail, status -1\n"), 1);
    LS_REQ r{};
    r.box = LS_BOX{400, 400, 600, 600};
    r.scale = 0.5;
    r.cur = LS_PTZ{0, 5000, 0, 20, 1};
    LS_PTZ target{};
    EXPECT_EQ(LS_calc3DLocation(m_s, &r, &target), -1);
    EXPECT_EQ(m_log.count("getMaxZoomValue failed! status:-1\n"), 1);
    LS_RESULT out{};
    EXPECT_EQ(LS_locate(m_s, &r, &out), -1);
    EXPECT_EQ(m_log.count("LS_getPtz failed, status:-1\n"), 1);
    int32_t fov = 0;
    EXPECT_EQ(LS_getCurrentFovVal(p.ptzChn, 20, &fov), -1);
    EXPECT_EQ(m_log.count("LS_getCurrentFovVal getFovVal failed!! status:-1\n"), 1);
    int busy = 1;
    ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
    EXPECT_EQ(busy, 0);
}

TEST_F(Ls_Loc, aRemappingToAZoomWithoutFieldOfViewFails) {
    make(0);
    LS_RECT_PTZ src{LS_BOX{100, 100, 200, 200}, 5000, 0, 20}, dst{LS_BOX{1, 2, 3, 4}, 5000, 0, 5};
    EXPECT_EQ(LS_remapRect(m_s, 0, &src, &dst), -1);
    EXPECT_EQ(m_log.count("get fov fail\n"), 1);
    EXPECT_EQ(dst.box.left, 1);
    EXPECT_EQ(dst.box.bottom, 4);
}

// Zooming in about the centre moves a row away from the middle row 540 of the 1080-row
// reference image by the ratio of the tangents of the half fields of view; the row goes back
// to the 0..1024 space in whole reference pixels. Row 653 (box 620) lands at 709.45, so the box
// bottom is 709 * 1024 / 1080 = 672; row 421 (box 400) at 361.55, so the top is 342.
TEST_F(Ls_Loc, aZoomedRemappingScalesRowsAboutTheCentre) {
    make(0);
    const double k = std::tan(fovAt(20) / 2) / std::tan(fovAt(30) / 2);
    ASSERT_NEAR(540 + (653 - 540) * k, 709.45, 0.01);  // far from a whole pixel either way
    ASSERT_NEAR(540 - (540 - 421) * k, 361.55, 0.01);
    LS_RECT_PTZ src{LS_BOX{412, 400, 612, 620}, 5000, 0, 20}, dst{{}, 5000, 0, 30};
    ASSERT_EQ(LS_remapRect(m_s, 0, &src, &dst), 0);
    EXPECT_EQ(dst.box.top, 342);
    EXPECT_EQ(dst.box.bottom, 672);
}

}  // namespace
}  // namespace dsptest

namespace dsptest {
namespace {

// The head counts as arrived within 9 hundredths of a degree: a tilt past the head's end stop by
// 9 is reached at the stop.
TEST_F(Ls_Loc, aTargetWithinNineHundredthsCountsAsReached) {
    make(0);
    PTZ_SIM_setPosition(1, 100, 8000, 20);
    LS_PTZ target{1, 100, 9009, 20, 1};
    ASSERT_EQ(LS_locPtzLoop(m_s, &target), 0);
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(m_log.count("pantiltSucFlag is success\n"), 1);
    EXPECT_EQ(m_log.count("LS_absMoveWithZoom overtime\n"), 0);
}

// The plate is placed at a screen position by turning the head away from it: a position left of
// the centre turns the head right of the plate by the angle of the mirrored point at the new
// zoom, and the other way in the flipped view. The configured plate width sets the new zoom, and
// only move type 0 drives the head.
TEST_F(Ls_Loc, aPlateIsPlacedByTurningAwayFromItsPosition) {
    make(0);
    LS_CFG wide{200, 0, 0, 0, 0};
    ASSERT_EQ(LS_locCfg(m_s, &wide), 0);
    const struct {
        uint32_t view, moveType;
        int sign;  // direction of the turn from the plate's own location
        int busy;
    } cases[] = {{0, 1, -1, 0}, {3, 1, 1, 0}, {0, 2, -1, 0}, {3, 0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " move type " << c.moveType);
        PTZ_SIM_setPosition(1, 5000, 0, 20);
        LS_INPUT in{LS_BOX{400, 400, 440, 420}, c.view, 1, 0, 0};
        LS_RESULT plate{};
        ASSERT_EQ(LS_LocPlateProcess(m_s, &in, &plate), 0);
        in.moveType = c.moveType;
        int16_t pos[2] = {200, 512};
        LS_RESULT placed{};
        ASSERT_EQ(LS_LocPlatePosition(m_s, &in, pos, &placed), 0);
        EXPECT_EQ(pos[0], 200);
        EXPECT_EQ(placed.target.zoom, plate.target.zoom);
        EXPECT_NE(placed.target.zoom, 20);
        double F = 1920 / (2 * std::tan(fovAt(plate.target.zoom) / 2));
        double turn = std::atan(((1024 - 200) * 1920 / 1024 - 960) / F) * 18000 / kPi;
        EXPECT_NEAR((placed.target.pan - plate.target.pan) * c.sign, turn, turn * 0.03);
        int busy = -1;
        ASSERT_EQ(LS_locIsBusy(m_s, &busy), 0);
        EXPECT_EQ(busy, c.busy);
        ASSERT_TRUE(waitIdle());
    }
}

// The plate's size is taken from the box whichever way its corners are given.
TEST_F(Ls_Loc, aPlateGivenRightToLeftIsPulledInByItsSize) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_INPUT in{LS_BOX{440, 420, 400, 400}, 0, 1, 0, 0};
    LS_RESULT plate{};
    ASSERT_EQ(LS_LocPlateProcess(m_s, &in, &plate), 0);
    const int32_t newZoom = plate.target.zoom;
    ASSERT_GT(newZoom, 0);
    int16_t low[2] = {0, 0};
    LS_RESULT a{};
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, low, &a), 0);
    EXPECT_EQ(low[0], 40 * newZoom / 20 / 2);
    EXPECT_EQ(low[1], 20 * newZoom / 20 / 2);
    EXPECT_GT(low[0], 0);
}

// Turning the head moves a box sideways; in the flipped view the same turn moves it the other
// way, and a corner carried past the picture's edge is held at 1024.
TEST_F(Ls_Loc, aTurnMovesABoxTheOtherWayInTheFlippedViewAndKeepsItInThePicture) {
    make(0);
    const LS_RECT_PTZ src{LS_BOX{400, 400, 500, 500}, 5000, 0, 20};
    LS_RECT_PTZ straight{{}, 5300, 0, 20}, flipped{{}, 5300, 0, 20};
    ASSERT_EQ(LS_remapRect(m_s, 0, &src, &straight), 0);
    ASSERT_EQ(LS_remapRect(m_s, 3, &src, &flipped), 0);
    const int moved = straight.box.left - 400;
    EXPECT_GT(std::abs(moved), 50);
    EXPECT_NEAR(flipped.box.left - 400, -moved, 3);
    EXPECT_NEAR(flipped.box.right - 500, -moved, 3);
    EXPECT_NEAR(straight.box.right - 500, moved, 3);
    // Far enough either way, the box's far edge leaves the picture and is held at its edge.
    for (const int32_t pan : {5300, 4700}) {
        SCOPED_TRACE(pan);
        const bool right = (pan > 5000) == (moved > 0);
        const int16_t from = right ? 900 : 24;
        const LS_RECT_PTZ edge{LS_BOX{from, 400, static_cast<int16_t>(from + 100), 500}, 5000, 0,
                               20};
        LS_RECT_PTZ out{{}, pan, 0, 20};
        ASSERT_EQ(LS_remapRect(m_s, 0, &edge, &out), 0);
        if (right) {
            EXPECT_EQ(out.box.right, 1024);
            EXPECT_LT(out.box.left, 1024);
        } else {
            EXPECT_EQ(out.box.left, 0);
            EXPECT_GT(out.box.right, 0);
        }
    }
}

}  // namespace
}  // namespace dsptest
