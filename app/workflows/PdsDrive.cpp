#include "app/workflows/pds_drive.h"

#include "app/dsp/dsp_log.h"

namespace {

int64_t px(int v, int full) {
    return static_cast<int64_t>(v) * full / 1024;
}

}  // namespace

extern "C" {

int PDS_occludeBy(PDS_RECT a, PDS_RECT b) {
    const int64_t ax = px((a.left + a.right) / 2, 1920), ay = px((a.top + a.bottom) / 2, 1080);
    const int64_t bx = px((b.left + b.right) / 2, 1920), by = px((b.top + b.bottom) / 2, 1080);
    if (by <= ay) return 1;
    const int64_t h = px(a.bottom - a.top, 1080);
    const int64_t d = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    return d < 4 * h * h ? 2 : 1;
}

int PDS_occludeUpdate(PDS_OCCLUDE* o, int s, int32_t chn, uint32_t id) {
    if (!o->judging) {
        if (++o->frames < PDS_OCCLUDE_FRAMES) return 0;
        o->judging = 1;
        o->frames = 0;
    }
    if (s != o->state) {
        DSP_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] plate occlude change, vehicleId:%d, occludeState:%d, "
                "lastOccludeState:%d.\n",
                chn, static_cast<int>(id), s, o->state);
        o->changed = 1;
        o->frames = 0;
        o->clear = 0;
        o->state = static_cast<uint8_t>(s);
    }
    if (!o->changed) return 0;
    ++o->frames;
    if (s == 1) ++o->clear;
    if (o->frames < PDS_OCCLUDE_FRAMES) return 0;
    if (o->clear >= PDS_OCCLUDE_CLEAR_MIN) {
        o->verdict = 1;
        DSP_LOG(OSA_LOG_INFO, "PDS[chn:%d] plate occluded none, vehicleId:%d.\n", chn,
                static_cast<int>(id));
    } else {
        o->verdict = 2;
        DSP_LOG(OSA_LOG_INFO, "PDS[chn:%d] plate may occluded, vehicleId:%d.\n", chn,
                static_cast<int>(id));
    }
    o->changed = 0;
    o->frames = 0;
    o->clear = 0;
    return 1;
}

int PDS_driveOutAspectOk(PDS_RECT box) {
    const int h = box.bottom - box.top, w = box.right - box.left;
    if (h <= 0) return 0;
    return static_cast<double>(w) / h * 1.77 < 2.0;
}

}  // extern "C"
