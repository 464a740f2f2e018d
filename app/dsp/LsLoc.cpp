// The PTZ location service. The geometry comes from the single-ball calibration handle; the
// camera is read and moved through the PTZ functions.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/calibration/zvivs_multicam.h"
#include "app/dsp/DspThread.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ls_loc.h"
#include "platform/ptz/ptz.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
double rad(double hundredths) {
    return hundredths * kPi / 18000;
}
int32_t hundredths(double r) {
    return static_cast<int32_t>(r * 18000 / kPi);
}
// Reference pixels (1920 x 1080) back to the 0..1024 box space, kept within it: a corner the
// calibration could not carry comes back as INT_MIN or INT_MAX.
int16_t toBoxSpace(int32_t v, int32_t size) {
    int64_t b = static_cast<int64_t>(v) * 1024 / size;
    return static_cast<int16_t>(b < 0 ? 0 : (b > 1024 ? 1024 : b));
}
}  // namespace

struct LS_SERVICE {
    std::atomic<int> idle{1};
    uint32_t plateWidth = 120;
    uint32_t staffType = 0;
    uint8_t scalePercent = 0;
    uint32_t checkW = 1920, checkH = 1080;
    OSA_MutexHndl lock = nullptr;
    zvivs_multicam_handle_t calib{};  // the single-ball handle's table, filled by the library
    bool calibMade = false;
    OSA_ThrHndl thr = nullptr;
    std::atomic<int> running{0}, quit{0};
    std::atomic<int> moving{0};
    int32_t tPan = 0, tTilt = 0, tZoom = 0, zoomType = 1;
    int ptReached = 0, zoomReached = 0, settle = 0, overtime = 0;
    int chn = 0;
    uint32_t mounting = 0;
};

namespace {

void clearMove(LS_SERVICE* s) {
    s->moving.store(0);
    s->ptReached = s->zoomReached = s->settle = s->overtime = 0;
}

int watcher(void* arg) {
    auto* s = static_cast<LS_SERVICE*>(arg);
    s->running.store(1);
    while (!s->quit.load()) {
        OSA_msleep(50);
        if (!s->moving.load()) continue;
        if (!s->ptReached) {
            int32_t p, t;
            if (getAbsolutelyPosition(s->chn, &p, &t) == 0 && std::abs(p - s->tPan) <= 9 &&
                std::abs(t - s->tTilt) <= 9) {
                s->ptReached = 1;
                DSP_LOG(OSA_LOG_INFO, "pantiltSucFlag is success\n");
            }
        }
        if (!s->zoomReached) {
            int32_t z = 0;
            int st = s->zoomType == 2 ? getZoomRealValue(s->chn, &z) : getZoomValue(s->chn, &z);
            uint8_t focus = 0;
            if (st != 0) {
                DSP_LOG(OSA_LOG_ERR, "getZoomValue failed! status:%d, typeZ %d\n", st, s->zoomType);
            } else if (getFocusstatus(s->chn, &focus) != 0) {
                DSP_LOG(OSA_LOG_ERR, "getFocusstatus failed!\n");
            } else {
                if (z == s->tZoom && focus == 3)
                    s->settle++;
                else
                    s->settle = 0;
                if (s->settle > 5) {
                    s->zoomReached = 1;
                    DSP_LOG(OSA_LOG_INFO, "zoomSucFlag is success\n");
                }
            }
        }
        if (++s->overtime > 200) DSP_LOG(OSA_LOG_WARN, "LS_absMoveWithZoom overtime\n");
        if ((s->ptReached && s->zoomReached) || s->overtime > 200) {
            clearMove(s);
            s->idle.store(1);
        }
    }
    DSP_LOG(OSA_LOG_INFO, "LS_absMoveWithZoom quit success\n");
    s->running.store(0);
    return 0;
}

// The single-ball handle for the 1920 x 1080 reference image. Whatever an earlier creation left
// in the table is released first.
void LS_ZVIVSSignleBallCreateHandle(LS_SERVICE* s) {
    OSA_mutexLock(s->lock);
    ZVIVS_MultiCam_DestroyHandle(&s->calib);
    s->calibMade = false;
    zvivs_multicam_mode_t mode{};
    mode.single_ball = 1;
    zvivs_multicam_alg_info_t info{};
    info.single_width = 1920;
    info.single_height = 1080;
    info.hVATableLen = 0;
    info.ball_focal = 0;
    info.apiVersion = ZVIVS_MULTICAM_API_VERSION;
    int rc = ZVIVS_MultiCam_main_sub_CreateHandle(&s->calib, &mode, &info);
    s->calibMade = rc == 0 && s->calib.single_ball_locate != nullptr;
    DSP_LOG(OSA_LOG_INFO, "result : %d algInfo.hVATableLen : %d \n", rc, info.hVATableLen);
    OSA_mutexUnlock(s->lock);
}

void rotate(LS_BOX& b) {
    LS_BOX r{static_cast<int16_t>(1024 - b.right), static_cast<int16_t>(1024 - b.bottom),
             static_cast<int16_t>(1024 - b.left), static_cast<int16_t>(1024 - b.top)};
    b = r;
}

int locateOp(LS_SERVICE* s, const int16_t ul[2], const int16_t lr[2], double A, double P0,
             double T0, double S, double* P, double* T, double* Z) {
    const int32_t u[2] = {ul[0], lr[0]}, v[2] = {ul[1], lr[1]};
    OSA_mutexLock(s->lock);
    int st =
        s->calibMade ? s->calib.single_ball_locate(&s->calib, u, v, P, T, Z, A, P0, T0, S) : -1;
    OSA_mutexUnlock(s->lock);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "single_ball_locate status:%d\n", st);
    DSP_LOG(OSA_LOG_DBG,
            "[in]A:%lf, u[0]:%d, v[0]:%d, u[1]:%d, v[1]:%d, P0:%lf, T0:%lf, P:%lf, T:%lf, Z:%lf, "
            "S:%lf\n",
            A, ul[0], ul[1], lr[0], lr[1], P0, T0, *P, *T, *Z, S);
    return st;
}

}  // namespace

extern "C" {

int LS_locCreate(const LS_CREATE_PARAM* param, LS_SERVICE** out) {
    if (param == nullptr || out == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid null ptr input\n");
        return -1;
    }
    auto* s = new (std::nothrow) LS_SERVICE();
    if (s == nullptr || OSA_mutexCreate(0, &s->lock) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        delete s;
        return -1;
    }
    s->plateWidth = param->plateWidthWord == 0 ? 120 : 0;
    s->chn = static_cast<int>(param->ptzChn);
    s->mounting = param->mounting;
    LS_ZVIVSSignleBallCreateHandle(s);
    if (DSP_thrCreateMid(watcher, s, "dsp_pdsAbsMoveWithZoom_thr", OSA_SCHED_OTHER, &s->thr) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        s->thr = nullptr;
        LS_locDel(s);
        return -1;
    }
    *out = s;
    return 0;
}

int LS_locDel(LS_SERVICE* s) {
    if (s == nullptr) return -1;
    s->quit.store(1);
    for (int i = 0; i < 10 && s->running.load(); ++i) {
        DSP_LOG(OSA_LOG_INFO, "Wait location result task exit...\n");
        OSA_msleep(50);
    }
    if (s->thr != nullptr && OSA_thrDelete(s->thr) != 0)
        DSP_LOG(OSA_LOG_ERR, "OSA_thrDelete failed!\n");
    s->thr = nullptr;
    OSA_mutexLock(s->lock);
    int destroyed = ZVIVS_MultiCam_DestroyHandle(&s->calib);
    s->calibMade = false;
    OSA_mutexUnlock(s->lock);
    if (destroyed != 0) return -1;
    if (OSA_mutexDelete(s->lock) != 0) return -1;
    delete s;
    return 0;
}

int LS_locCfg(LS_SERVICE* s, const LS_CFG* c) {
    if (s == nullptr || c == nullptr) return -1;
    if (c->plateWidth != 0) s->plateWidth = c->plateWidth;
    DSP_LOG(OSA_LOG_INFO, "cfg wd %d\n", static_cast<int>(s->plateWidth));
    if (c->staffType == 1) {
        s->staffType = 1;
        s->scalePercent = c->scalePercent;
        DSP_LOG(OSA_LOG_INFO, "PDS_STAFF_TYPE_PLATE_SCALE obscale %d\n", s->scalePercent);
    } else {
        DSP_LOG(OSA_LOG_ERR, "CMD_TYPE_SCAL STAFF type IS error:%d \n",
                static_cast<int>(c->staffType));
    }
    if (c->checkWidth != 0 && c->checkHeight != 0) {
        s->checkW = c->checkWidth;
        s->checkH = c->checkHeight;
    }
    DSP_LOG(OSA_LOG_INFO, "LS_locCfg default w,h(%d, %d)\n", static_cast<int>(s->checkW),
            static_cast<int>(s->checkH));
    return 0;
}

int LS_locIsBusy(LS_SERVICE* s, int* busy) {
    if (s == nullptr || busy == nullptr) return -1;
    *busy = s->idle.load() ? 0 : 1;
    return 0;
}

int LS_getPtz(LS_SERVICE* s, LS_PTZ* ptz) {
    if (s == nullptr || ptz == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s param null, hService %p, pPtzRst %p\n", "LS_getPtz",
                static_cast<void*>(s), static_cast<void*>(ptz));
        return -1;
    }
    int32_t zoom = 0, pan = 0, tilt = 0;
    int st = 0;
    switch (ptz->zoomType) {
        case 1:
            st = getZoomValue(s->chn, &zoom);
            break;
        case 2:
            st = getZoomRealValue(s->chn, &zoom);
            break;
        case 3:
            st = getZoomMapValue(s->chn, &zoom);
            break;
        default:
            break;
    }
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "%s getZoomValue fail, status %d\n", "LS_getPtz", st);
        return -1;
    }
    st = getAbsolutelyPosition(s->chn, &pan, &tilt);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "%s getAbsolutelyPosition fail, status %d\n", "LS_getPtz", st);
        return -1;
    }
    if (tilt > 9000)
        tilt = 18000 - tilt;
    else if (tilt >= -17999 && tilt <= -9001)
        tilt = -18000 - tilt;
    ptz->action = 0;
    ptz->pan = pan;
    ptz->tilt = tilt;
    ptz->zoom = zoom;
    return 0;
}

int LS_calc3DLocation(LS_SERVICE* s, const LS_REQ* req, LS_PTZ* out) {
    if (s == nullptr || req == nullptr || out == nullptr) return -1;
    LS_BOX b = req->box;
    if (req->view == 3) rotate(b);
    if (!s->calibMade) {
        DSP_LOG(OSA_LOG_ERR, "gParkCtrlObj.pSingleBallLocHandle is NULL \n");
        return -1;
    }
    int32_t maxZoom = 0, fov0 = 0, fov1 = 0;
    int st = getMaxZoomValue(s->chn, &maxZoom);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "getMaxZoomValue failed! status:%d\n", st);
        return -1;
    }
    int32_t z0 = req->cur.zoom;
    st = getFovVal(s->chn, z0, &fov0);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "getFovVal failed! status:%d\n", st);
        return -1;
    }
    int16_t ul[2] = {static_cast<int16_t>(b.left * 1920 / 1024),
                     static_cast<int16_t>(b.top * 1080 / 1024)};
    int16_t lr[2] = {static_cast<int16_t>(b.right * 1920 / 1024),
                     static_cast<int16_t>(b.bottom * 1080 / 1024)};
    double P = 0, T = 0, Z = 1;
    locateOp(s, ul, lr, rad(fov0), rad(req->cur.pan), rad(req->cur.tilt), req->scale, &P, &T, &Z);
    int32_t zoom = z0;
    if (b.right != b.left && b.bottom != b.top) {
        int32_t real = 0, back = 0;
        if (convertZoomToRealZoom(s->chn, z0, &real) == 0 &&
            convertRealZoomToZoom(s->chn, static_cast<int32_t>(real * Z), &back) == 0)
            zoom = back;
        else
            zoom = static_cast<int32_t>(z0 * Z);
    }
    if (zoom > maxZoom) zoom = maxZoom;
    if (req->minZoom != 0 && zoom < static_cast<int32_t>(req->minZoom))
        zoom = static_cast<int32_t>(req->minZoom);
    if (req->maxZoom != 0 && zoom > static_cast<int32_t>(req->maxZoom))
        zoom = static_cast<int32_t>(req->maxZoom);
    st = getFovVal(s->chn, zoom, &fov1);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "distZoomValue, getFovVal failed!! status:%d\n", st);
        return -1;
    }
    PTZ_OPTICAL_AXIS ax{};
    st = getOpticalAxisDeviation(s->chn, &ax);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "getOpticalAxisDeviation failed!!!status:%d\n", st);
        return -1;
    }
    int w = ax.width != 0 ? ax.width : static_cast<int>(s->checkW),
        h = ax.height != 0 ? ax.height : static_cast<int>(s->checkH);
    DSP_LOG(OSA_LOG_DBG,
            "opticalAxisPosition:[x:%d, y:%d]. Resolution:[w:%d, h:%d], checkImgWidth:%d, "
            "checkImgHeight:%d\n",
            ax.x, ax.y, w, h, static_cast<int>(s->checkW), static_cast<int>(s->checkH));
    int dx = w != 0 ? ax.x * 1920 / w : 0, dy = h != 0 ? -(ax.y * 1080) / h : 0;
    int sign = req->view == 3 ? -1 : 1;
    double k = 1 - std::tan(rad(fov0) / 2) / std::tan(rad(fov1) / 2);
    int cx = static_cast<int>(dx * sign * k + 960), cy = static_cast<int>(dy * sign * k + 540);
    if (req->view == 3) cx = 1920 - cx, cy = 1080 - cy;
    int16_t c[2] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy)};
    double P2 = P, T2 = T, Z2 = 1;
    locateOp(s, c, c, rad(fov1), P, T, req->scale, &P2, &T2, &Z2);
    out->action = 1;
    out->pan = hundredths(P2);
    out->tilt = hundredths(T2);
    out->zoom = zoom;
    out->zoomType = 1;
    if (s->mounting == 1 && out->pan > 30500) {
        out->pan -= 18000;
        out->tilt = 18000 - out->tilt;
    }
    return 0;
}

int LS_locPtzLoop(LS_SERVICE* s, const LS_PTZ* ptz) {
    if (s == nullptr || ptz == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is null\n");
        return -1;
    }
    if (!s->idle.load()) {
        DSP_LOG(OSA_LOG_INFO, "ls is busy\n");
        return -1;
    }
    PTZ_SPEED sp{};
    getMaxPanTiltSpeed(s->chn, &sp);
    if (ptz->action != 1) {
        DSP_LOG(OSA_LOG_WARN, "unsupport PTZ action command:%d\n", ptz->action);
        return 0;
    }
    DSP_LOG(OSA_LOG_INFO, "start to locate car/plate,(P:%d, T:%d, Z:%d), zoomType:%d\n", ptz->pan,
            ptz->tilt, ptz->zoom, ptz->zoomType);
    PTZ_ABS_MOVE_CMD cmd{};
    cmd.pan = ptz->pan;
    cmd.panSpeed = sp.panSpeed;
    cmd.tilt = ptz->tilt;
    cmd.tiltSpeed = sp.tiltSpeed;
    cmd.zoomType = ptz->zoomType;
    cmd.zoom = ptz->zoom;
    cmd.zoomSpeed = 128;
    int st = moveAbsolutelyWithZoom(s->chn, &cmd, 0);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "pPTZCtrl->moveAbsolutelyWithZoom failed!!!status = %d\n", st);
        return st;
    }
    clearMove(s);
    s->tPan = ptz->pan;
    s->tTilt = ptz->tilt;
    s->tZoom = ptz->zoom;
    s->zoomType = ptz->zoomType;
    s->idle.store(0);
    s->moving.store(1);
    return 0;
}

int LS_locate(LS_SERVICE* s, LS_REQ* req, LS_RESULT* out) {
    if (s == nullptr || req == nullptr || out == nullptr) return -1;
    req->cur.zoomType = 1;
    int st = LS_getPtz(s, &req->cur);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "LS_getPtz failed, status:%d\n", st);
        return st;
    }
    out->curZoom = req->cur.zoom;
    out->curPan = req->cur.pan;
    out->curTilt = req->cur.tilt;
    st = LS_calc3DLocation(s, req, &out->target);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "LS_calc3DLocation failed, status:%d\n", st);
        return st;
    }
    if (req->moveType == 0) {
        st = LS_locPtzLoop(s, &out->target);
        if (st != 0) DSP_LOG(OSA_LOG_ERR, "LS_locPtzLoop status:%d\n", st);
    }
    return st;
}

static LS_REQ reqOf(const LS_INPUT* in, double scale) {
    LS_REQ r{};
    r.box = in->box;
    r.view = in->view;
    r.moveType = in->moveType;
    r.minZoom = in->minZoom;
    r.maxZoom = in->maxZoom;
    r.scale = scale;
    return r;
}

int LS_locCarProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out) {
    if (s == nullptr || in == nullptr || out == nullptr) return -1;
    DSP_LOG(OSA_LOG_INFO,
            "LS_locCarProcess, left:%d, right:%d, top:%d, bottom:%d, moveType %d, realView %d, "
            "zoomMax %d, zoomMin %d\n",
            in->box.left, in->box.right, in->box.top, in->box.bottom, in->moveType, in->view,
            in->maxZoom, in->minZoom);
    const LS_BOX& b = in->box;
    int cx = (b.left + b.right) >> 1, hw = (b.right - b.left) >> 1, hh = (b.bottom - b.top) >> 1;
    auto cy = static_cast<int16_t>(((b.top + b.bottom) >> 1) + ((b.bottom - b.top) >> 3));
    LS_REQ r = reqOf(in, s->scalePercent / 100.0);
    r.box = LS_BOX{static_cast<int16_t>(cx - hw), static_cast<int16_t>(cy - hh),
                   static_cast<int16_t>(cx + hw), static_cast<int16_t>(cy + hh)};
    return LS_locate(s, &r, out);
}

int LS_LocPlateProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out) {
    if (s == nullptr || in == nullptr || out == nullptr) return -1;
    LS_REQ r = reqOf(in, s->plateWidth * 1.0493996709650177 / 2202.9071700822983);
    return LS_locate(s, &r, out);
}

int LS_LocPlatePosition(LS_SERVICE* s, const LS_INPUT* in, int16_t pos[2], LS_RESULT* out) {
    if (s == nullptr || in == nullptr || pos == nullptr || out == nullptr) return -1;
    if (pos[0] > 1023 || pos[1] > 1023 || pos[0] < 0 || pos[1] < 0) {
        DSP_LOG(OSA_LOG_ERR, "pPos is out of range\n");
        return -1;
    }
    double scale = s->plateWidth * 1.0493996709650177 / 2202.9071700822983;
    LS_REQ r = reqOf(in, scale);
    r.moveType = 1;
    LS_RESULT first{};
    int st = LS_locate(s, &r, &first);
    if (st != 0) return st;
    int32_t cur = first.curZoom, nz = first.target.zoom;
    int w = cur != 0 ? std::abs(in->box.right - in->box.left) * nz / cur / 2 : 0;
    int h = cur != 0 ? std::abs(in->box.bottom - in->box.top) * nz / cur / 2 : 0;
    int x = pos[0], y = pos[1];
    if (x < w) x = w;
    if (x > 1023 - w) x = 1023 - w;
    if (y < h) y = h;
    if (y > 1023 - h) y = 1023 - h;
    pos[0] = static_cast<int16_t>(x);
    pos[1] = static_cast<int16_t>(y);
    LS_REQ r2{};
    r2.box = LS_BOX{static_cast<int16_t>(1024 - x), static_cast<int16_t>(1024 - y),
                    static_cast<int16_t>(1024 - x), static_cast<int16_t>(1024 - y)};
    r2.view = in->view;
    r2.scale = scale;
    r2.cur = first.target;
    LS_PTZ target{};
    st = LS_calc3DLocation(s, &r2, &target);
    if (st != 0) return st;
    if (in->moveType == 0) st = LS_locPtzLoop(s, &target);
    out->curZoom = first.curZoom;
    out->curPan = first.curPan;
    out->curTilt = first.curTilt;
    out->target = target;
    return st;
}

int LS_locRectProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out) {
    if (s == nullptr || in == nullptr || out == nullptr) return -1;
    LS_INPUT swapped = *in;  // the lower-right corner comes first in this input
    swapped.box = LS_BOX{in->box.right, in->box.bottom, in->box.left, in->box.top};
    LS_REQ r = reqOf(&swapped, s->scalePercent / 100.0);
    return LS_locate(s, &r, out);
}

int LS_ptzZoomOutTest(LS_SERVICE* s) {
    if (s == nullptr) return -1;
    DSP_LOG(OSA_LOG_INFO, "zzzz stranwr %d\n", static_cast<int>(s->plateWidth));
    int32_t p = 0, t = 0, real = 0;
    if (getAbsolutelyPosition(s->chn, &p, &t) != 0)
        DSP_LOG(OSA_LOG_ERR, "getAbsolutelyPosition failed!\n");
    if (getZoomRealValue(s->chn, &real) != 0) DSP_LOG(OSA_LOG_ERR, "getZoomRealValue failed!\n");
    LS_PTZ ptz{1, p, t, real * 8 / 10, 2};
    return LS_locPtzLoop(s, &ptz);
}

int LS_privacyMask(LS_SERVICE* s, zvivs_multicam_ptz_batch_t* req) {
    if (s == nullptr || req == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Invalid null ptr input!\n");
        return -1;
    }
    OSA_mutexLock(s->lock);
    int st = -1;
    if (s->calibMade && s->calib.privacy_mask != nullptr)
        st = s->calib.privacy_mask(&s->calib, req);
    else
        DSP_LOG(OSA_LOG_ERR, "Privacy_mask function not registered!\n");
    OSA_mutexUnlock(s->lock);
    return st;
}

int LS_remapRect(LS_SERVICE* s, uint32_t view, const LS_RECT_PTZ* src, LS_RECT_PTZ* dst) {
    if (s == nullptr || src == nullptr || dst == nullptr) return -1;
    if (src->pan == dst->pan && src->tilt == dst->tilt && src->zoom == dst->zoom) {
        dst->box = src->box;
        DSP_LOG(OSA_LOG_DBG, "ls remap, same ptz, rect:ul(%d,%d),lr(%d,%d)\n", src->box.left,
                src->box.top, src->box.right, src->box.bottom);
        return 0;
    }
    LS_BOX b = src->box;
    if (view == 3) rotate(b);
    int32_t fs = 0, fd = 0;
    if (getFovVal(s->chn, src->zoom, &fs) != 0 || getFovVal(s->chn, dst->zoom, &fd) != 0) {
        DSP_LOG(OSA_LOG_ERR, "get fov fail\n");
        return -1;
    }
    auto* req = static_cast<zvivs_multicam_ptz_batch_t*>(
        OSA_memUCallocAlign(sizeof(zvivs_multicam_ptz_batch_t), 0));
    if (req == nullptr) return -1;
    // One box; with the handle's empty view-angle table the zoom values are the fields of view.
    req->group_num = 1;
    req->x[0].pair[0] = b.left * 1920 / 1024;
    req->x[0].pair[1] = b.top * 1080 / 1024;
    req->y[0].pair[0] = b.right * 1920 / 1024;
    req->y[0].pair[1] = b.bottom * 1080 / 1024;
    req->pan[0] = rad(src->pan);
    req->tilt[0] = rad(src->tilt);
    req->zoom[0] = rad(fs);
    req->target_pan = rad(dst->pan);
    req->target_tilt = rad(dst->tilt);
    req->target_zoom = rad(fd);
    if (LS_privacyMask(s, req) != 0) {
        DSP_LOG(OSA_LOG_ERR, "privacy_mask fail\n");
        OSA_memUFree(req);
        return -1;
    }
    const int32_t* lo = req->out_x[0].pair;
    const int32_t* hi = req->out_y[0].pair;
    LS_BOX out{toBoxSpace(lo[0], 1920), toBoxSpace(lo[1], 1080), toBoxSpace(hi[0], 1920),
               toBoxSpace(hi[1], 1080)};
    if (view == 3) rotate(out);
    dst->box = out;
    DSP_LOG(OSA_LOG_DBG,
            "mask rect:ul(%d,%d),lr(%d,%d), mP:%f, mT:%f, mA:%f,\nnew mask rect:ul(%d,%d),(%d,%d), "
            "newmP:%f, newmT:%f, newmA:%f,\nremap rect: target rect:ul(%d,%d),lr(%d,%d)\n",
            b.left, b.top, b.right, b.bottom, req->pan[0], req->tilt[0], req->zoom[0], lo[0], lo[1],
            hi[0], hi[1], req->target_pan, req->target_tilt, req->target_zoom, dst->box.left,
            dst->box.top, dst->box.right, dst->box.bottom);
    OSA_memUFree(req);
    return 0;
}

int LS_getCurrentFovVal(int ptzChn, int32_t zoom, int32_t* fov) {
    if (fov == nullptr || zoom <= 9) {
        DSP_LOG(OSA_LOG_ERR, "Invalid input!\n");
        return -1;
    }
    int st = getFovVal(ptzChn, zoom, fov);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "LS_getCurrentFovVal getFovVal failed!! status:%d\n", st);
    return st;
}

}  // extern "C"
