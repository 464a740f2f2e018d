#include "app/workflows/pds_record.h"

#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"

namespace {

PDS_REC_HEAD* headOf(const PDS_RZT* r) {
    return PDS_recHead(r->buf);
}

uint32_t used(const PDS_RZT* r) {
    return PDS_RZT_HEAD_BYTES + headOf(r)->dataLen;
}

bool fits(const PDS_RZT* r, uint32_t more) {
    return r->buf && r->cap >= PDS_RZT_HEAD_BYTES && used(r) <= r->cap && r->cap - used(r) >= more;
}

// Copies a plug-in text field of `room` bytes that need not be terminated into dst (room bytes),
// keeping at most room - 1 characters so the record's text is always terminated.
void copyText(char* dst, const char* src, size_t room) {
    size_t n = strnlen(src, room);
    if (n == room) {
        DSP_LOG(OSA_LOG_WARN, "PDS plate text not terminated within %zu bytes, cut\n", room);
        n = room - 1;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

int64_t sq(int32_t d) {
    return static_cast<int64_t>(d) * d;
}

}  // namespace

extern "C" {

void PDS_writeVehicleRec(uint8_t* out, const PDS_VEHICLE_REC* v) {
    PDS_REC_VEHICLE w;
    memset(&w, 0, sizeof w);
    w.alarmState = v->alarmState, w.objState = v->objState, w.typeMask = v->typeMask;
    w.objId = v->objId;
    w.vehicleType = v->vehicleType, w.logo = v->logo, w.confidence = v->confidence;
    w.color = v->color;
    w.series = v->series, w.year = v->year;
    w.box = v->box;
    w.plateType = v->plateType, w.plateColor = v->plateColor;
    w.plateBox = v->plateBox;
    memcpy(w.plateText, v->plateText, strnlen(v->plateText, sizeof v->plateText));
    memcpy(w.country, v->country, sizeof w.country);
    w.plateConfidence = v->plateConfidence, w.plateEncoding = v->plateEncoding;
    w.pan = v->pan, w.tilt = v->tilt, w.zoom = v->zoom;
    w.taskType = v->taskType;
    memcpy(out, &w, sizeof w);
}

int PDS_rztInit(PDS_RZT* r, uint32_t timeMs, uint32_t frameSeq) {
    if (!r || !r->buf || r->cap < PDS_RZT_HEAD_BYTES) {
        DSP_LOG(OSA_LOG_WARN, "PDS get AnalyseRzt is Null.\n");
        return -1;
    }
    PDS_REC_HEAD* h = headOf(r);
    memset(h, 0, sizeof *h);
    h->timeMs = timeMs;
    h->frameSeq = frameSeq;
    return 0;
}

int PDS_rztAddAlarm(PDS_RZT* r, const PDS_ALARM_HEAD* head, const PDS_VEHICLE_REC* v) {
    if (!r || !r->buf || !head || !v) {
        DSP_LOG(OSA_LOG_WARN, "PDS get AnalyseRzt is Null.\n");
        return -1;
    }
    PDS_REC_HEAD* rh = headOf(r);
    const uint32_t num = rh->alarmNum;
    if (num >= PDS_MAX_ALARM_ENTRIES) {
        DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save parking alarm event!\n");
        return -1;
    }
    // Readers find the entries right after the head: one written after the cascade entries or the
    // track list would be read as one of those.
    if (rh->cascadeNum != 0 || rh->trackLen != 0 || rh->dataLen != num * PDS_ALARM_ENTRY_BYTES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] alarm entry after cascade or track data refused\n",
                r->chn);
        return -1;
    }
    if (!fits(r, PDS_ALARM_ENTRY_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] result buffer full, alarm entry refused\n", r->chn);
        return -1;
    }
    auto* e = reinterpret_cast<PDS_REC_ALARM*>(r->buf + used(r));
    memset(e, 0, offsetof(PDS_REC_ALARM, vehicle));
    e->ruleId = head->ruleId, e->ruleType = head->ruleType, e->alarmWord = head->alarmWord;
    e->index = head->index, e->detectState = head->detectState, e->word20 = head->word20;
    memcpy(e->uuid, head->uuid, strnlen(head->uuid, PDS_UUID_BYTES - 1));
    PDS_writeVehicleRec(reinterpret_cast<uint8_t*>(&e->vehicle), v);
    rh->alarmNum = num + 1;
    rh->dataLen += PDS_ALARM_ENTRY_BYTES;
    return 0;
}

int PDS_rztAddCascade(PDS_RZT* r, const PDS_CASCADE_ENTRY* c) {
    if (!r || !r->buf || !c) return -1;
    PDS_REC_HEAD* rh = headOf(r);
    if (rh->trackLen != 0 || !fits(r, PDS_CASCADE_ENTRY_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] cascade entry refused\n", r->chn);
        return -1;
    }
    auto* e = reinterpret_cast<PDS_REC_CASCADE*>(r->buf + used(r));
    e->ruleId = c->ruleId, e->ruleType = c->ruleType, e->objId = c->objId;
    e->vehicleType = c->vehicleType, e->trackState = c->trackState;
    e->box = c->box;
    rh->cascadeNum += 1;
    rh->dataLen += PDS_CASCADE_ENTRY_BYTES;
    return 0;
}

int PDS_rztAddTrackList(PDS_RZT* r, const PDS_TRACK_ENTRY* e, uint32_t n) {
    if (!r || !r->buf || (n && !e)) return -1;
    PDS_REC_HEAD* rh = headOf(r);
    if (rh->trackLen != 0 || !fits(r, PDS_TRACK_HEAD_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] track list refused\n", r->chn);
        return -1;
    }
    uint8_t* list = r->buf + used(r);
    const uint32_t room = r->cap - used(r);
    auto* lh = reinterpret_cast<PDS_REC_TRACK_HEAD*>(list);
    memset(lh, 0, sizeof *lh);
    uint32_t len = PDS_TRACK_HEAD_BYTES;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (e[i].objId == 0 || e[i].state == 0 || e[i].regionNum == 0) continue;
        if (len + PDS_TRACK_ENTRY_BYTES > PDS_TRACK_LIST_MAX_BYTES ||
            len + PDS_TRACK_ENTRY_BYTES > room)
            break;
        auto* t = reinterpret_cast<PDS_REC_TRACK*>(list + len);
        memset(t, 0, sizeof *t);
        t->word4 = 1;
        t->kind = 16;
        t->length = 28;
        t->objId = e[i].objId;
        t->state = e[i].state;
        t->tag = 0x01001084u;
        const PDS_RECT& b = e[i].box;
        const int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const int32_t hw = (b.right - b.left) / 2, hh = (b.bottom - b.top) / 2;
        t->cx = static_cast<uint16_t>(cx * 8), t->cy = static_cast<uint16_t>(cy * 8);
        t->halfW = static_cast<uint16_t>(hw * 8), t->halfH = static_cast<uint16_t>(hh * 8);
        len += PDS_TRACK_ENTRY_BYTES;
        ++count;
    }
    lh->kind = 116;
    lh->length = static_cast<uint16_t>(len);
    lh->entryNum = static_cast<uint8_t>(count);
    rh->trackLen = len;
    rh->dataLen += len;
    return static_cast<int>(count);
}

int PDS_rztAddIdle(PDS_RZT* r, int haveRule, uint32_t ruleId, uint32_t ruleType) {
    if (!r || !r->buf) return -1;
    const uint32_t num = headOf(r)->alarmNum;
    if (num != 0) {
        DSP_LOG(OSA_LOG_DBG, "PDS[chn:%d] PDS_fillIdleResult event %u\n", r->chn, num);
        return 0;
    }
    PDS_ALARM_HEAD h{};
    h.ruleId = haveRule ? ruleId : 0;
    h.ruleType = haveRule ? ruleType : 1;
    h.detectState = 7;
    PDS_VEHICLE_REC v{};
    return PDS_rztAddAlarm(r, &h, &v) == 0 ? 1 : -1;
}

namespace {

int addEntry(PDS_RZT* r, const PDS_ENTRY_SRC* s, uint32_t index, uint32_t detectState,
             const PDS_RECT* box, uint32_t alarmState, uint32_t nowMs, uint32_t frameSeq,
             bool drive = false) {
    // A drive-in/out entry says its own words for a missing or full record.
    if (drive && (!r || !r->buf || r->cap < PDS_RZT_HEAD_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS AnalyseRzt is Null.\n");
        return -1;
    }
    if (drive && headOf(r)->alarmNum >= PDS_MAX_ALARM_ENTRIES) {
        DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save drive in/out alarm event!\n");
        return -1;
    }
    PDS_ALARM_HEAD h{};
    h.ruleId = s->ruleId;
    h.ruleType = s->ruleType;
    h.alarmWord = 1;
    h.index = index;
    h.detectState = detectState;
    if (s->uuid) memcpy(h.uuid, s->uuid, strnlen(s->uuid, PDS_UUID_BYTES - 1));
    PDS_VEHICLE_REC v{};
    v.alarmState = alarmState;
    v.typeMask = 1;
    v.objId = s->objId;
    if (box) v.box = *box;
    v.taskType = s->taskType;
    if (s->havePtz) {
        v.pan = s->pan;
        v.tilt = s->tilt;
        v.zoom = s->zoom;
    }
    if (PDS_rztAddAlarm(r, &h, &v) != 0) return -1;
    headOf(r)->timeMs = nowMs;
    headOf(r)->frameSeq = frameSeq;
    return 0;
}

}  // namespace

int PDS_rztAddParkAlarm(PDS_RZT* r, const PDS_ENTRY_SRC* s, uint32_t nowMs, uint32_t frameSeq) {
    if (!s) return -1;
    uint32_t state = 0;
    const PDS_RECT* box = nullptr;
    switch (s->snapType) {
        case 1:
            state = 4, box = &s->reportBox;
            break;
        case 2:
            state = 1, box = &s->box;
            break;
        case 3:
            state = 2, box = &s->reportBox;
            break;
        default:
            break;
    }
    if (addEntry(r, s, s->shotIndex, state, box, s->alarmState, nowMs, frameSeq) != 0) return -1;
    DSP_LOG(OSA_LOG_INFO,
            "PDS[chn:%d] Upload Vehicle, id:%u, ruleId:%u, ruleType:%u state:%u index:%u, "
            "frameSeq:%u, dectState:%u, "
            "rect:(%d,%d,%d,%d)\n",
            r->chn, s->objId, s->ruleId, s->ruleType, s->alarmState, s->shotIndex, frameSeq, state,
            box ? box->left : 0, box ? box->top : 0, box ? box->right : 0, box ? box->bottom : 0);
    return 0;
}

int PDS_rztAddDriveAlarm(PDS_RZT* r, const PDS_ENTRY_SRC* s, uint32_t nowMs, uint32_t frameSeq) {
    if (!s) return -1;
    const uint32_t index = s->driveKind == 3 ? PDS_DRIVE_IN_INDEX : PDS_DRIVE_OUT_INDEX;
    const uint32_t state = (s->alarmState == 1 || s->alarmState == 2) ? s->alarmState : 0;
    if (addEntry(r, s, index, 4, &s->reportBox, state, nowMs, frameSeq, true) != 0) return -1;
    DSP_LOG(OSA_LOG_INFO,
            "PDS[chn:%d] Upload DriveInOut AlarmInfo:VehicleId:%u, ruleId:%u, ruleType:%u, "
            "index:%u, frameSeq:%u\n",
            r->chn, s->objId, s->ruleId, s->ruleType, index, frameSeq);
    return 0;
}

void PDS_makeUuid(int32_t chn, uint32_t objId, uint32_t nowMs, char out[PDS_UUID_BYTES]) {
    memset(out, 0, PDS_UUID_BYTES);
    snprintf(out, PDS_UUID_BYTES, "%01X%04X%08X%08X", static_cast<unsigned>(chn & 0xFF), 26u, objId,
             nowMs);
}

PDS_RECT PDS_getReportRect(int partFlag, uint32_t typeMask, PDS_RECT box, PDS_RECT part4096,
                           PDS_RECT part4097) {
    if (!partFlag) return box;
    const bool has4096 = (typeMask & 4u) != 0, has4097 = (typeMask & 8u) != 0;
    if (has4096 && has4097)
        return (part4097.top + part4097.bottom > part4096.top + part4096.bottom) ? part4097
                                                                                 : part4096;
    if (has4096) return part4096;
    if (has4097) return part4097;
    return box;
}

int PDS_attachPlate(PDS_VEHICLE_REC* v, const PDS_PLATE_IN* p) {
    if (!v || !p) return 0;
    if (!(p->box.bottom > v->box.top + (v->box.bottom - v->box.top) / 3)) {
        DSP_LOG(OSA_LOG_DBG, "PDS Probably not the license plate that belongs to this car\n");
        return 0;
    }
    v->plateBox = p->box;
    v->plateType = p->type;
    v->plateColor = p->color;
    v->plateConfidence = p->confidence;
    memcpy(v->country, p->country, 3);
    memset(v->plateText, 0, sizeof v->plateText);
    if (!p->text64 || p->text64[0] == '\0') {
        if (p->text16) copyText(v->plateText, p->text16, 16);
        v->plateEncoding = 0;
    } else {
        copyText(v->plateText, p->text64, 64);
        v->plateEncoding = 1;
    }
    if (v->plateBox.left < v->plateBox.right && v->plateBox.top < v->plateBox.bottom)
        v->typeMask |= 2u;
    return 1;
}

uint32_t PDS_typeMaskOf(uint32_t subType) {
    return subType == 4096 ? 4u : subType == 4097 ? 8u : 1u;
}

int PDS_trackerEligible(const PDS_VEHICLE_REC* v) {
    return v && (v->typeMask & 1u) && v->confidence > 39;
}

void PDS_centrePush(PDS_CENTRE_RING_T* ring, PDS_RECT box) {
    const int32_t x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    const uint32_t at = ring->num == 0 ? 0 : (ring->newest + 1) % PDS_CENTRE_RING;
    ring->x[at] = x;
    ring->y[at] = y;
    ring->newest = at;
    if (ring->num < PDS_CENTRE_RING) ++ring->num;
}

void PDS_centreAt(const PDS_CENTRE_RING_T* ring, uint32_t k, int32_t* x, int32_t* y) {
    const uint32_t at = (ring->newest + PDS_CENTRE_RING - (k % PDS_CENTRE_RING)) % PDS_CENTRE_RING;
    *x = ring->x[at];
    *y = ring->y[at];
}

int PDS_parkJudge(PDS_PARK_STATE* s, const PDS_CENTRE_RING_T* ring) {
    if (ring->num < PDS_CENTRE_RING) return PDS_PARK_WAIT;
    int32_t nx, ny, rx, ry;
    PDS_centreAt(ring, 0, &nx, &ny);
    if (s->parked) {
        rx = s->parkX;
        ry = s->parkY;
    } else {
        PDS_centreAt(ring, 5, &rx, &ry);
    }
    const int64_t d = sq(nx - rx) + sq(ny - ry);
    if (d > (s->parked ? 800 : 200)) {
        ++s->moveCount;
        if (!s->parked || s->moveCount >= 3) {
            *s = PDS_PARK_STATE{};
            return PDS_PARK_MOVING;
        }
        return PDS_PARK_STILL;
    }
    s->moveCount = 0;
    if (s->parked) return PDS_PARK_STILL;
    int64_t sx = 0, sy = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        int32_t x, y;
        PDS_centreAt(ring, k, &x, &y);
        sx += x;
        sy += y;
    }
    s->parkX = static_cast<int32_t>(sx / 6);
    s->parkY = static_cast<int32_t>(sy / 6);
    s->parked = 1;
    return PDS_PARK_NOW_PARKED;
}

}  // extern "C"
