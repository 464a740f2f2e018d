// The simulated PTZ head: positions follow the commanded targets at the maximum speeds, computed
// from the elapsed time whenever they are read.
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/ptz/ptz.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPanSpeed = 12000, kTiltSpeed = 6000, kZoomSpeed = 400;  // per second
constexpr double kBaseFov = 6000;                                         // 60 degrees at 1x

struct Axis {
    double from = 0, to = 0, speed = 1;
    Clock::time_point start = Clock::now();
    double at(Clock::time_point now) const {
        double t = std::chrono::duration<double>(now - start).count();
        double d = to - from, step = speed * t;
        return std::fabs(d) <= step ? to : from + (d > 0 ? step : -step);
    }
    bool arrived(Clock::time_point now) const { return at(now) == to; }
    Clock::time_point arrival() const {
        return start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::fabs(to - from) / speed));
    }
    void retarget(double target, double spd, Clock::time_point now) {
        from = at(now);
        to = target;
        speed = spd > 0 ? spd : 1;
        start = now;
    }
};

struct Head {
    Axis pan{0, 0, kPanSpeed}, tilt{0, 0, kTiltSpeed}, zoom{PTZ_ZOOM_MIN, PTZ_ZOOM_MIN, kZoomSpeed};
    bool holdFocus = false;
};

std::mutex g_m;
Head g_heads[PTZ_MAX_CHANNELS];

Head* headOf(int chn) {
    return (chn >= 0 && chn < PTZ_MAX_CHANNELS) ? &g_heads[chn] : nullptr;
}

int32_t wrapPan(int32_t p) {
    return ((p % 36000) + 36000) % 36000;
}
int32_t clampI(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

extern "C" {

int getAbsolutelyPosition(int chn, int32_t* pan, int32_t* tilt) {
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr || pan == nullptr || tilt == nullptr) return -1;
    auto now = Clock::now();
    *pan = wrapPan(static_cast<int32_t>(std::lround(h->pan.at(now))));
    *tilt = static_cast<int32_t>(std::lround(h->tilt.at(now)));
    return 0;
}

int moveAbsolutelyWithZoom(int chn, const PTZ_ABS_MOVE_CMD* cmd, int flag) {
    (void)flag;
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr || cmd == nullptr) return -1;
    int32_t zoom = cmd->zoom;
    if (cmd->zoomType == PTZ_ZOOM_REAL)
        zoom = cmd->zoom / 10;
    else if (cmd->zoomType == PTZ_ZOOM_MAP)
        zoom = PTZ_ZOOM_MIN + cmd->zoom * (PTZ_ZOOM_MAX - PTZ_ZOOM_MIN) / 1023;
    else if (cmd->zoomType != PTZ_ZOOM_VALUE)
        return -1;
    auto now = Clock::now();
    // The pan axis takes the short way round.
    double cur = h->pan.at(now), target = wrapPan(cmd->pan);
    while (target - cur > 18000) target -= 36000;
    while (cur - target > 18000) target += 36000;
    double ps = cmd->panSpeed > 0 && cmd->panSpeed < kPanSpeed ? cmd->panSpeed : kPanSpeed;
    double ts = cmd->tiltSpeed > 0 && cmd->tiltSpeed < kTiltSpeed ? cmd->tiltSpeed : kTiltSpeed;
    h->pan.retarget(target, ps, now);
    h->tilt.retarget(clampI(cmd->tilt, -9000, 9000), ts, now);
    h->zoom.retarget(clampI(zoom, PTZ_ZOOM_MIN, PTZ_ZOOM_MAX), kZoomSpeed, now);
    return 0;
}

int getMaxPanTiltSpeed(int chn, PTZ_SPEED* speed) {
    if (headOf(chn) == nullptr || speed == nullptr) return -1;
    *speed = PTZ_SPEED{static_cast<int32_t>(kPanSpeed), static_cast<int32_t>(kTiltSpeed), {0, 0}};
    return 0;
}

int getFovVal(int chn, int32_t zoom, int32_t* fov) {
    if (headOf(chn) == nullptr || fov == nullptr || zoom < PTZ_ZOOM_MIN || zoom > PTZ_ZOOM_MAX)
        return -1;
    const double pi = 3.14159265358979323846;
    double half = kBaseFov / 2 / 18000 * pi;  // radians
    double z = zoom / 10.0;
    *fov = static_cast<int32_t>(std::lround(2 * std::atan(std::tan(half) / z) * 18000 / pi));
    return 0;
}

int getZoomValue(int chn, int32_t* zoom) {
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr || zoom == nullptr) return -1;
    *zoom = static_cast<int32_t>(std::lround(h->zoom.at(Clock::now())));
    return 0;
}

int getZoomRealValue(int chn, int32_t* real) {
    int32_t z;
    if (real == nullptr || getZoomValue(chn, &z) != 0) return -1;
    *real = z * 10;
    return 0;
}

int getZoomMapValue(int chn, int32_t* map) {
    int32_t z;
    if (map == nullptr || getZoomValue(chn, &z) != 0) return -1;
    *map = (z - PTZ_ZOOM_MIN) * 1023 / (PTZ_ZOOM_MAX - PTZ_ZOOM_MIN);
    return 0;
}

int getMaxZoomValue(int chn, int32_t* zoom) {
    if (headOf(chn) == nullptr || zoom == nullptr) return -1;
    *zoom = PTZ_ZOOM_MAX;
    return 0;
}

int convertZoomToRealZoom(int chn, int32_t zoom, int32_t* real) {
    if (headOf(chn) == nullptr || real == nullptr || zoom < PTZ_ZOOM_MIN) return -1;
    *real = zoom * 10;
    return 0;
}

int convertRealZoomToZoom(int chn, int32_t real, int32_t* zoom) {
    if (headOf(chn) == nullptr || zoom == nullptr || real < PTZ_ZOOM_MIN * 10) return -1;
    *zoom = real / 10;
    return 0;
}

int getOpticalAxisDeviation(int chn, PTZ_OPTICAL_AXIS* axis) {
    if (headOf(chn) == nullptr || axis == nullptr) return -1;
    *axis = PTZ_OPTICAL_AXIS{0, 0, 0, 0};  // a centred axis; the resolution is left to the caller
    return 0;
}

int getFocusstatus(int chn, uint8_t* status) {
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr || status == nullptr) return -1;
    auto now = Clock::now();
    bool settled =
        h->zoom.arrived(now) && now - h->zoom.arrival() >= std::chrono::milliseconds(100);
    *status = (!h->holdFocus && settled) ? PTZ_FOCUS_SETTLED : 1;
    return 0;
}

int PTZ_SIM_setPosition(int chn, int32_t pan, int32_t tilt, int32_t zoom) {
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr) return -1;
    auto past = Clock::now() - std::chrono::seconds(1);
    h->pan =
        Axis{static_cast<double>(wrapPan(pan)), static_cast<double>(wrapPan(pan)), kPanSpeed, past};
    // A ball that has flipped over reports tilts beyond 90 degrees.
    int32_t t = clampI(tilt, -17999, 18000);
    h->tilt = Axis{static_cast<double>(t), static_cast<double>(t), kTiltSpeed, past};
    int32_t z = clampI(zoom, PTZ_ZOOM_MIN, PTZ_ZOOM_MAX);
    h->zoom = Axis{static_cast<double>(z), static_cast<double>(z), kZoomSpeed, past};
    return 0;
}

int PTZ_SIM_holdFocus(int chn, int hold) {
    std::lock_guard<std::mutex> l(g_m);
    Head* h = headOf(chn);
    if (h == nullptr) return -1;
    h->holdFocus = hold != 0;
    return 0;
}

}  // extern "C"
