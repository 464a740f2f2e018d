// The entries the parking workflow writes into a frame's analyse record (pds_record.h): parking
// and drive-in/out alarms, the idle entry, the track list with its cascade entry, and the
// non-real-time hook of a record that carries a snapshot.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

namespace park {

// Turns the parking workflow's state into entries of the analyse record held in a slot's result
// buffer. The fill functions open a writer over that buffer with rztOf and append to it, and the
// two alarm fills share entrySrc for their common fields. The alarm count in the record head links
// the steps: fillIdle adds nothing once an alarm is there, and fillTrackResult, which stamps the
// head and adds the track list, calls sendSnap when the count is above zero. The alarms of a frame
// therefore have to be filled in before those two run.
PDS_RZT rztOf(const Park* p, WKFL_SLOT* s) {
    return PDS_RZT{static_cast<uint8_t*>(s->result), kRecCap, chnOf(p)};
}

// Asks for at most one snapshot per record: the loop returns after the first entry that qualifies,
// whether or not the hook accepts, because the request names the frame and not the alarm.
void sendSnap(Park* p, WKFL_SLOT* s) {
    const uint8_t* rec = static_cast<const uint8_t*>(s->result);
    const uint32_t n = PDS_recHeadC(rec)->alarmNum;
    PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] snapState %d, detectState %d\n", chnOf(p),
            n > 0 ? static_cast<int>(PDS_recAlarm(rec, 0)->vehicle.alarmState) : 0,
            n > 0 ? static_cast<int>(PDS_recAlarm(rec, 0)->detectState) : 0);
    const SubIliParam& sp = p->f.param;
    if (sp.OpNonRtResultHook == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_ctrlVideoData OpNonRtResultHook is Null\n",
                chnOf(p));
        return;
    }
    for (uint32_t i = 0; i < n && i < PDS_MAX_ALARM_ENTRIES; ++i) {
        const PDS_REC_ALARM* e = PDS_recAlarm(rec, i);
        const uint32_t ds = e->detectState;
        // An entry qualifies with alarm state 1 and detectState 1, 3 or 6. With alarm state 2 it
        // is passed over whatever its detectState is.
        if (e->vehicle.alarmState != 1 || (ds != 1 && ds != 3 && ds != 6)) continue;
        const uint32_t seq = descOf(s)->frmSeq;
        if (sp.OpNonRtResultHook(sp.service, seq) == 0)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Send Snap frmSeq:%d.\n", chnOf(p),
                    static_cast<int>(seq));
        else
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] OpNonRtResultHook failed.\n", chnOf(p));
        return;
    }
}

// Collects what parking and drive entries have in common; the callers add alarm state, shot and
// drive data. The struct starts zeroed, so a null rule gives rule id and type 0, and a failed PTZ
// read leaves havePtz at 0.
static PDS_ENTRY_SRC entrySrc(Park* p, const Veh* v, const PDS_RULE* rule) {
    PDS_ENTRY_SRC s{};
    s.ruleId = rule != nullptr ? rule->ruleId : 0;
    s.ruleType = rule != nullptr ? rule->ruleType : 0;
    s.objId = v->id;
    s.box = v->box;
    s.reportBox = reportRect(p, v);
    s.taskType = v->taskType;
    s.uuid = v->uuid;
    LS_PTZ ptz;
    if (readPtz(p, &ptz)) {
        s.havePtz = 1;
        s.pan = static_cast<uint32_t>(ptz.pan), s.tilt = static_cast<uint32_t>(ptz.tilt);
        s.zoom = static_cast<uint32_t>(ptz.zoom);
    }
    return s;
}

int fillParkAlarm(Park* p, Veh* v, const Alarm* r, WKFL_SLOT* s) {
    PDS_ENTRY_SRC src = entrySrc(p, v, r->rule);
    src.alarmState = r->state;
    src.shotIndex = r->shotIndex;
    src.snapType = r->snapType;
    PDS_RZT z = rztOf(p, s);
    if (PDS_rztAddParkAlarm(&z, &src, nowMs(), descOf(s)->frmSeq) != 0) return -1;
    // The dectState printed here is worked out from the snap type (1 prints 4, 2 prints 1, 3
    // prints 2, others 0) and is not read back from the record.
    PDS_LLOG(
        p, OSA_LOG_INFO,
        "PDS[chn:%d] Upload Vehicle, id:%d, ruleId:%d, ruleType:%d state:%d index:%d, frameSeq:%d, "
        "dectState:%d, rect:(%d,%d,%d,%d)\n",
        chnOf(p), static_cast<int>(v->id), static_cast<int>(src.ruleId),
        static_cast<int>(src.ruleType), static_cast<int>(r->state), static_cast<int>(r->shotIndex),
        static_cast<int>(descOf(s)->frmSeq),
        r->snapType == 1   ? 4
        : r->snapType == 2 ? 1
        : r->snapType == 3 ? 2
                           : 0,
        v->box.left, v->box.top, v->box.right, v->box.bottom);
    return 0;
}

int fillDriveAlarm(Park* p, Veh* v, WKFL_SLOT* s) {
    // The vehicle keeps its linked rule as an id, so the rule is looked up in the current
    // configuration; if it is no longer there, nothing is written.
    const int ri = ruleIndex(p, v->linkedRule);
    if (ri < 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chnId:%d] get Rule Param fail.\n", chnOf(p));
        return -1;
    }
    // The entry carries the vehicle's uuid, so the uuid has to be made before the entry is built
    // and added.
    makeUuidOnce(p, v);
    PDS_ENTRY_SRC src = entrySrc(p, v, &p->cfg.rules[ri]);
    src.alarmState = v->driveAlarm;
    src.driveKind = v->driveKind;
    PDS_RZT z = rztOf(p, s);
    if (PDS_rztAddDriveAlarm(&z, &src, nowMs(), descOf(s)->frmSeq) != 0) return -1;
    PDS_LOG(OSA_LOG_INFO,
            "PDS[chn:%d] Upload DriveInOut AlarmInfo:VehicleId:%d, ruleId:%d, ruleType:%d, "
            "index:%d, frameSeq:%d\n",
            chnOf(p), static_cast<int>(v->id), static_cast<int>(src.ruleId),
            static_cast<int>(src.ruleType), v->driveKind == 3 ? 101 : 102,
            static_cast<int>(descOf(s)->frmSeq));
    return 0;
}

void fillIdle(Park* p, WKFL_SLOT* s) {
    PDS_RZT z = rztOf(p, s);
    if (PDS_recHead(z.buf)->alarmNum != 0) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] PDS_fillIdleResult event %d\n", chnOf(p),
                static_cast<int>(PDS_recHead(z.buf)->alarmNum));
        return;
    }
    bool shotsDue = false;  // every vehicle with an alarm is listed, not only up to the first due
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        const Veh* v = vehOfLk(l);
        if (v->cur == nullptr) continue;
        if (p->printResult)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] objId:%d, shotCnt %d, total %d\n", chnOf(p),
                    static_cast<int>(v->id), static_cast<int>(v->cur->shotIndex),
                    static_cast<int>(v->cur->plan.shotCount));
        // One vehicle with shots left, say index 1 of 3, is enough to hold the idle entry back.
        if (v->cur->shotIndex < v->cur->plan.shotCount) shotsDue = true;
    }
    if (shotsDue) return;
    int have = 0;
    // With no enabled rule the idle entry goes out with have 0, id 0 and type 1.
    uint32_t id = 0, type = 1;
    for (uint32_t i = 0; i < p->cfg.ruleNum && i < PDS_MAX_RULES; ++i)
        if (p->cfg.rules[i].enable) {
            have = 1, id = p->cfg.rules[i].ruleId, type = p->cfg.rules[i].ruleType;
            break;
        }
    PDS_rztAddIdle(&z, have, id, type);
}

// Builds the list in p->trackEntries, scratch shared with the configuration handlers, so the
// module's mutex must be held during the call.
void fillTrackResult(Park* p, uint32_t n, WKFL_SLOT* s) {
    PDS_RZT z = rztOf(p, s);
    PDS_recHead(z.buf)->timeMs = nowMs();
    PDS_recHead(z.buf)->frameSeq = descOf(s)->frmSeq;
    PDS_TRACK_ENTRY* entries = p->trackEntries;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n && k < PDS_DET_OBJS; ++i) {
        const SOT_OUT_ITEM& e = p->sotOut[i];
        entries[k++] = PDS_TRACK_ENTRY{
            e.objId, e.state, e.rgnCount, {e.box.left, e.box.top, e.box.right, e.box.bottom}};
    }
    if (p->mode == PDS_MODE_DETECT) {
        for (Link* l = p->detHead.next; l != &p->detHead && k < PDS_DET_OBJS; l = l->next) {
            const Veh* v = vehOfLk(l);
            if (v->id >= PDS_USER_ID_FIRST) {
                if (k < PDS_DET_OBJS - 1)
                    entries[k++] =
                        PDS_TRACK_ENTRY{v->id, static_cast<uint8_t>(v->trackState), 1, v->box};
            } else if (p->partFlag && v->ruleNum > 0 && (v->partFlags & 12u)) {
                // Bit 4 selects part4096 and wins when bit 8 is set too. Doubling the shifted id
                // leaves the lowest bit to tell the parts apart: vehicle 7 gives 3000014 with bit
                // 4 and 3000015 without it.
                const bool front = (v->partFlags & 4u) != 0;
                entries[k++] = PDS_TRACK_ENTRY{(v->id + 1500000u) * 2u + (front ? 0u : 1u),
                                               static_cast<uint8_t>(v->trackState), v->ruleNum,
                                               front ? v->part4096 : v->part4097};
            }
        }
    }
    if (p->cascade == 2 && !p->ptzCtrl && p->ruleLink) {
        if (Veh* h = locHeadVeh(p)) {
            PDS_CASCADE_ENTRY c{
                p->cfg.rules[0].ruleId, p->cfg.rules[0].ruleType, h->id, h->vehicleType,
                h->trackState,          reportRect(p, h)};
            PDS_rztAddCascade(&z, &c);
        }
    }
    PDS_rztAddTrackList(&z, entries, k);
    if (PDS_recHead(z.buf)->alarmNum > 0) sendSnap(p, s);
}

}  // namespace park
