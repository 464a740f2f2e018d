// The parking workflow's PTZ modes: waiting for the selection, zooming onto the car and its plate
// through the location service, and reporting the position.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

namespace park {

// ---- Process: the PTZ modes --------------------------------------------------------------------
static Veh* headOrDetect(Park* p) {
    Veh* v = locHeadVeh(p);
    // On null the switch to detection has already been made, so the mode methods can simply
    // return.
    if (v == nullptr) {
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] loclist is Empty\n", chnOf(p));
        setMode(p, PDS_MODE_DETECT);
    }
    return v;
}

void modeWaitSelect(Park* p) {
    Veh* v = headOrDetect(p);
    if (v == nullptr) return;
    // The counter rises once per call, so with one call per frame the limit is about ten seconds.
    // At 5 fps it is 50, and the 51st call gives the vehicle up.
    if (++p->mode1Cnt > 10 * static_cast<int32_t>(p->fps)) {
        // recogReset returns the best frame and clears its pointer, so vehFree finds none and does
        // not drop the same hold twice.
        recogReset(p, v);
        if (vehFree(p, v) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjClear failed.\n");
            return;
        }
        setMode(p, PDS_MODE_DETECT);
    }
}

// Brings the camera to the head vehicle and chooses the next mode. A rule with noMove skips all
// movement, a target already worked out is approached directly, and otherwise the location service
// works from the vehicle's box.
void modeLocCar(Park* p) {
    Veh* v = headOrDetect(p);
    if (v == nullptr || v->cur == nullptr) {
        // Without a current alarm there is nothing to aim for: the vehicle leaves the location
        // list but remains on its lk list.
        if (v != nullptr) setMode(p, PDS_MODE_DETECT), listDel(&v->loc);
        return;
    }
    Alarm* a = v->cur;
    // The snap type indexes the location blocks, so values of 4 and above are treated as 1; a type
    // of 7, for example, uses block 1.
    const uint32_t t = a->snapType < 4 ? a->snapType : 1;
    if (p->printResultEx)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] enter location state id:%d ruleId:%d ruletype:%d\n",
                chnOf(p), static_cast<int>(v->id), a->rule != nullptr ? a->rule->ruleId : 0,
                a->rule != nullptr ? a->rule->ruleType : 0);
    if (p->printResult)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] SnapType %d\n", chnOf(p), static_cast<int>(t));
    if (a->rule != nullptr && a->rule->noMove) {
        setMode(p, t == 3 ? PDS_MODE_REPORT_POS : PDS_MODE_RECOG_CAR);
        return;
    }
    LocBlock& b = v->locb[t];
    // modeLocPlate sets presetMove once it has a target for this snap type, so a later round can
    // skip the location from the box.
    if (b.presetMove) {
        if (p->printResult) PDS_LOG(OSA_LOG_INFO, "will call locPtzLoop\n");
        // A result other than 0 leaves the mode as it is, so the next call carries on with the
        // same target.
        if (LS_locPtzLoop(p->ls, &b.res.target) != 0) return;
        if (t == 1) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] objUpdateTime %d\n", chnOf(p),
                    static_cast<int>(v->time));
            // The stored target is already the plate's close view, so the car stage is skipped and
            // recognition continues in the plate mode.
            v->doubleLoc = 1;
            setMode(p, PDS_MODE_RECOG_PLATE);
        } else {
            setMode(p, PDS_MODE_REPORT_POS);
        }
        return;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] begin car start state x y lx lr %d %d %d %d\n", chnOf(p),
            v->box.left, v->box.top, v->box.right, v->box.bottom);
    const PDS_RECT rb = reportRect(p, v);
    LS_INPUT in{{rb.left, rb.top, rb.right, rb.bottom}, p->view, 0, 0, 0};
    const bool mid = t == 3 && a->plan.middleScale;
    if (mid) {
        // The reduced zoom goes into a copy, so p->lsCfg keeps the full values for the restore
        // below. Multiplying before dividing matters with integers: 60 percent with mediumZoom 5
        // gives 60 * 5 / 10 = 30, while 5 / 10 first would give 0.
        LS_CFG c = p->lsCfg;
        const uint32_t m = a->plan.mediumZoom;
        if (c.staffType)
            c.scalePercent = static_cast<uint8_t>(c.scalePercent * m / 10);
        else
            c.plateWidth = c.plateWidth * m / 10;
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] set midlle scale cur scale %d mid scale %d\n", chnOf(p),
                static_cast<int>(p->lsCfg.scalePercent), static_cast<int>(c.scalePercent));
        if (LS_locCfg(p->ls, &c) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    }
    if (LS_locCarProcess(p->ls, &in, &b.res) != 0) return;
    // Puts the full scale back after the medium shot, so the next location does not inherit the
    // reduced one.
    if (mid && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    // Only the first zoom reached is kept, with 0 standing for "not set". modeLocPlate and the
    // recognition use it as the base zoom for this vehicle.
    if (b.firstZoom == 0) b.firstZoom = b.res.curZoom;
    setMode(p, mid ? PDS_MODE_REPORT_POS : PDS_MODE_RECOG_CAR);
}

// A locate or position entry of the head vehicle into a new slot of the current frame.
static bool posEntry(Park* p, Veh* v, const WKFL_FRAME_REC* d, uint32_t detectState, bool withPtz,
                     WKFL_SLOT** out) {
    WKFL_SLOT* s = getQueBuffer(p, d);
    if (s == nullptr) return false;
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, nowMs(), detectState == 5 ? 0 : d->frmSeq);
    // A vehicle without a current alarm or rule still gets an entry, with rule id, rule type and
    // index at 0.
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    PDS_ALARM_HEAD head{};
    head.ruleId = rule != nullptr ? rule->ruleId : 0;
    head.ruleType = rule != nullptr ? rule->ruleType : 0;
    head.index = v->cur != nullptr ? v->cur->shotIndex : 0;
    head.detectState = detectState;
    std::memcpy(head.uuid, v->uuid, PDS_UUID_BYTES);
    PDS_VEHICLE_REC rec{};
    rec.alarmState = 1;
    rec.typeMask = 1;
    rec.objId = v->id;
    rec.box = v->box;
    rec.taskType = v->taskType;
    LS_PTZ ptz;
    // If the position is not wanted or cannot be read, pan, tilt and zoom keep the zeros of the
    // fresh record.
    if (withPtz && readPtz(p, &ptz))
        rec.pan = static_cast<uint32_t>(ptz.pan), rec.tilt = static_cast<uint32_t>(ptz.tilt),
        rec.zoom = static_cast<uint32_t>(ptz.zoom);
    PDS_rztAddAlarm(&z, &head, &rec);
    // Set here because modeReportPos queues the slot itself instead of going through putResult.
    s->rztFlags = 2;
    *out = s;
    return true;
}

void modeLocPlate(Park* p, const WKFL_FRAME_REC* d) {
    Veh* v = headOrDetect(p);
    if (v == nullptr || v->cur == nullptr) return;
    const uint32_t t = v->cur->snapType < 4 ? v->cur->snapType : 1;
    LocBlock& b = v->locb[t];
    // Like recogReset, but the vehicle stays on the location list and is marked as located twice,
    // so its votes start afresh at the new zoom.
    const auto reset = [&]() {
        if (v->bestFrame != nullptr) unUseVideoData(p, v->bestFrame), v->bestFrame = nullptr;
        std::memset(v->store, 0, sizeof v->store);
        v->best = -1, v->moved = 0;
        v->validPlates = v->storeCount = v->anlzCnt = 0;
        v->plateVotes = v->typeVotes = 0;
        v->doubleLoc = 1;
    };
    if (t == 3) {
        // The camera never zooms out below the first close view: a target of 8 with a firstZoom of
        // 12 becomes 12.
        if (b.res.target.zoom < b.firstZoom) b.res.target.zoom = b.firstZoom;
        if (LS_locPtzLoop(p->ls, &b.res.target) != 0) return;
        b.presetMove = 1;
        setMode(p, PDS_MODE_REPORT_POS);
        reset();
        return;
    }
    // The store is a ring and storeCount keeps rising, so the newest view is at (storeCount - 1)
    // modulo its size. One view more than the store holds puts the newest at index 0.
    const PDS_VEHICLE_REC& r =
        v->store[v->storeCount > 0 ? (v->storeCount - 1) % PDS_PLATE_STORE : 0];
    LS_INPUT in{{r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom},
                p->view,
                1,
                static_cast<uint32_t>(b.firstZoom),
                0};
    int st = LS_LocPlateProcess(p->ls, &in, &b.res);
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] LS_LocPlateProcess fail, status %d\n", chnOf(p), st);
        return;
    }
    int16_t pos[2];
    // The first location call has to come before this, as its target and current zoom are used to
    // work out where the plate should appear. The second call then aims at that point.
    PDS_wantedPlatePos(r.box, r.plateBox, static_cast<uint32_t>(b.res.target.zoom),
                       static_cast<uint32_t>(b.res.curZoom), &pos[0], &pos[1]);
    if (p->printResult)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] double zoom and plate reset x %d y %d\n", chnOf(p),
                pos[0], pos[1]);
    in.moveType = 0;
    if ((st = LS_LocPlatePosition(p->ls, &in, pos, &b.res)) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] locPlateProcess fail, status %d\n", chnOf(p), st);
        return;
    }
    b.presetMove = 1;
    setMode(p, PDS_MODE_RECOG_PLATE);
    WKFL_SLOT* s = nullptr;
    if (!posEntry(p, v, d, 5, false, &s)) return;
    putResult(p, s);
    reset();
}

void modeReportPos(Park* p, const WKFL_FRAME_REC* d) {
    Veh* v = headOrDetect(p);
    if (v == nullptr || v->cur == nullptr) return;
    WKFL_SLOT* s = nullptr;
    // Snap type 1 is reported with detection state 6, all others with 3.
    if (!posEntry(p, v, d, v->cur->snapType == 1 ? 6 : 3, true, &s)) return;
    // The snapshot is requested while the slot is still held here; once queued it belongs to the
    // reader of the full queue.
    sendSnap(p, s);
    setMode(p, PDS_MODE_DETECT);
    listDel(&v->loc);
    // Read before afterReport, which may return the vehicle object to its queue.
    const bool noMove = v->cur->rule != nullptr && v->cur->rule->noMove;
    afterReport(p, v);
    // A rule that moves the camera clears enable after its report; one with noMove leaves it set.
    if (!noMove) p->enable = 0;
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OSA_quePut fail!\n", chnOf(p));
        OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
    }
}

}  // namespace park
