// The PTZ location service over the simulated head, with a test calibration: the box centre
// moves the pan and tilt by its offset times the field of view, the zoom factor is the wanted
// size over the box width.
#include <gtest/gtest.h>

#include <cmath>

#include "app/dsp/calib_api.h"
#include "app/dsp/ls_loc.h"
#include "app/dsp/test/DspTestSupport.h"
#include "platform/ptz/ptz.h"

namespace {

int testLocate(void*, const int16_t ul[2], const int16_t lr[2], double A, double P0, double T0, double S, double* P, double* T,
               double* Z) {
    double cx = (ul[0] + lr[0]) / 2.0, cy = (ul[1] + lr[1]) / 2.0;
    *P = P0 + (cx - 960) / 1920 * A;
    *T = T0 - (cy - 540) / 1080 * A * 9 / 16;
    *Z = lr[0] > ul[0] ? S * 1920 / (lr[0] - ul[0]) : 1;
    return 0;
}

int testMask(void*, LS_MASK_REQ* r) {
    double shift = (r->dstPan - r->rects[0].srcPan) / r->rects[0].srcFov * 1920;
    r->rects[0].ulx = static_cast<int16_t>(r->rects[0].ulx - shift);
    r->rects[0].lrx = static_cast<int16_t>(r->rects[0].lrx - shift);
    return 0;
}

}  // namespace

extern "C" int ZVIVS_MultiCam_main_sub_CreateHandle(LS_SINGLE_BALL_OPS* t, void*, void* cfg) {
    uint32_t ver;
    std::memcpy(&ver, static_cast<uint8_t*>(cfg) + LS_CALIB_CFG_VERSION, 4);
    if (ver != 0x3000000) return -1;
    t->ctx = nullptr;
    t->locate = testLocate;
    t->privacyMask = testMask;
    return 0;
}

extern "C" int ZVIVS_MultiCam_DestroyHandle(LS_SINGLE_BALL_OPS* t) {
    t->locate = nullptr;
    return 0;
}

namespace dsptest {
namespace {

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
    LS_SERVICE* m_s = nullptr;
    LogRecorder m_log;
};

TEST_F(Ls_Loc, centresABoxAndComputesTheZoom) {
    make(0);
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
    // A box without width keeps the current zoom and only re-centres.
    r.box = LS_BOX{700, 512, 700, 512};
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_EQ(out.target.zoom, 20);
    EXPECT_GT(out.target.pan, 10000);
    // Limits: the maximal zoom of the request.
    r.box = LS_BOX{500, 500, 520, 520};
    r.maxZoom = 100;
    ASSERT_EQ(LS_locate(m_s, &r, &out), 0);
    EXPECT_EQ(out.target.zoom, 100);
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
    } folds[] = {{9500, 8500}, {-9500, -8500}, {3000, 3000}};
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
    for (int i = 0; i < 300 && busy; ++i) {
        OSA_msleep(10);
        LS_locIsBusy(m_s, &busy);
    }
    EXPECT_EQ(busy, 0);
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

TEST_F(Ls_Loc, platePositionRangeRemapAndFov) {
    make(0);
    PTZ_SIM_setPosition(1, 5000, 0, 20);
    LS_INPUT in{LS_BOX{400, 400, 440, 420}, 0, 1, 0, 0};
    int16_t pos[2] = {1024, 10};
    LS_RESULT out{};
    EXPECT_EQ(LS_LocPlatePosition(m_s, &in, pos, &out), -1);
    pos[0] = 0;
    ASSERT_EQ(LS_LocPlatePosition(m_s, &in, pos, &out), 0);
    EXPECT_GT(pos[0], 0);  // pulled inwards by half the plate size
    EXPECT_GT(pos[1], 10);
    LS_RECT_PTZ src{LS_BOX{100, 100, 200, 200}, 5000, 0, 20}, dst{{}, 5000, 0, 20};
    ASSERT_EQ(LS_remapRect(m_s, 0, &src, &dst), 0);
    EXPECT_EQ(dst.box.left, 100);  // same position: same box
    int32_t fov = 0;
    EXPECT_EQ(LS_getCurrentFovVal(1, 9, &fov), -1);
    EXPECT_EQ(LS_getCurrentFovVal(1, 10, &fov), 0);
    EXPECT_EQ(fov, 6000);
}

}  // namespace
}  // namespace dsptest
