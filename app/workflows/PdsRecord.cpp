#include "app/workflows/pds_record.h"

#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/wkfl_bytes.h"

namespace {

void wrRect(uint8_t* p, const PDS_RECT& b) {
    WKFL_wr16(p, static_cast<uint16_t>(b.left));
    WKFL_wr16(p + 2, static_cast<uint16_t>(b.top));
    WKFL_wr16(p + 4, static_cast<uint16_t>(b.right));
    WKFL_wr16(p + 6, static_cast<uint16_t>(b.bottom));
}

uint32_t used(const PDS_RZT* r) {
    return PDS_RZT_HEAD_BYTES + WKFL_rd32(r->buf + PDS_RZT_DATA_LEN);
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
    memset(out, 0, PDS_VEHICLE_REC_BYTES);
    WKFL_wr32(out + 0, v->alarmState);
    WKFL_wr32(out + 4, v->objState);
    WKFL_wr32(out + 8, v->typeMask);
    WKFL_wr32(out + 12, v->objId);
    WKFL_wr16(out + 16, v->vehicleType);
    WKFL_wr16(out + 18, v->logo);
    WKFL_wr16(out + 20, v->confidence);
    WKFL_wr32(out + 24, v->color);
    WKFL_wr16(out + 28, v->series);
    WKFL_wr16(out + 30, v->year);
    wrRect(out + 32, v->box);
    WKFL_wr16(out + 40, v->plateType);
    WKFL_wr16(out + 42, v->plateColor);
    wrRect(out + 44, v->plateBox);
    memcpy(out + 52, v->plateText, strnlen(v->plateText, sizeof v->plateText));
    memcpy(out + 180, v->country, 3);
    WKFL_wr16(out + 192, v->plateConfidence);
    WKFL_wr16(out + 194, v->plateEncoding);
    WKFL_wr32(out + 196, v->pan);
    WKFL_wr32(out + 200, v->tilt);
    WKFL_wr32(out + 204, v->zoom);
    out[208] = v->taskType;
}

int PDS_rztInit(PDS_RZT* r, uint32_t timeMs, uint32_t frameSeq) {
    if (!r || !r->buf || r->cap < PDS_RZT_HEAD_BYTES) {
        DSP_LOG(OSA_LOG_WARN, "PDS get AnalyseRzt is Null.\n");
        return -1;
    }
    memset(r->buf, 0, PDS_RZT_HEAD_BYTES);
    WKFL_wr32(r->buf + PDS_RZT_TIME, timeMs);
    WKFL_wr32(r->buf + PDS_RZT_FRAME_SEQ, frameSeq);
    return 0;
}

int PDS_rztAddAlarm(PDS_RZT* r, const PDS_ALARM_HEAD* head, const PDS_VEHICLE_REC* v) {
    if (!r || !r->buf || !head || !v) {
        DSP_LOG(OSA_LOG_WARN, "PDS get AnalyseRzt is Null.\n");
        return -1;
    }
    const uint32_t num = WKFL_rd32(r->buf + PDS_RZT_ALARM_NUM);
    if (num >= PDS_MAX_ALARM_ENTRIES) {
        DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save parking alarm event!\n");
        return -1;
    }
    // Readers find the entries right after the head: one written after the cascade entries or the
    // track list would be read as one of those.
    if (WKFL_rd32(r->buf + PDS_RZT_CASCADE_NUM) != 0 ||
        WKFL_rd32(r->buf + PDS_RZT_TRACK_LEN) != 0 ||
        WKFL_rd32(r->buf + PDS_RZT_DATA_LEN) != num * PDS_ALARM_ENTRY_BYTES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] alarm entry after cascade or track data refused\n",
                r->chn);
        return -1;
    }
    if (!fits(r, PDS_ALARM_ENTRY_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] result buffer full, alarm entry refused\n", r->chn);
        return -1;
    }
    uint8_t* e = r->buf + used(r);
    memset(e, 0, 48);
    WKFL_wr32(e + 0, head->ruleId);
    WKFL_wr32(e + 4, head->ruleType);
    WKFL_wr32(e + 8, head->alarmWord);
    WKFL_wr32(e + 12, head->index);
    WKFL_wr32(e + 16, head->detectState);
    WKFL_wr32(e + 20, head->word20);
    memcpy(e + 24, head->uuid, strnlen(head->uuid, 23));
    PDS_writeVehicleRec(e + 48, v);
    WKFL_wr32(r->buf + PDS_RZT_ALARM_NUM, num + 1);
    WKFL_wr32(r->buf + PDS_RZT_DATA_LEN,
              WKFL_rd32(r->buf + PDS_RZT_DATA_LEN) + PDS_ALARM_ENTRY_BYTES);
    return 0;
}

int PDS_rztAddCascade(PDS_RZT* r, const PDS_CASCADE_ENTRY* c) {
    if (!r || !r->buf || !c) return -1;
    if (WKFL_rd32(r->buf + PDS_RZT_TRACK_LEN) != 0 || !fits(r, PDS_CASCADE_ENTRY_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] cascade entry refused\n", r->chn);
        return -1;
    }
    uint8_t* e = r->buf + used(r);
    WKFL_wr32(e + 0, c->ruleId);
    WKFL_wr32(e + 4, c->ruleType);
    WKFL_wr32(e + 8, c->objId);
    WKFL_wr32(e + 12, c->vehicleType);
    WKFL_wr32(e + 16, c->trackState);
    wrRect(e + 20, c->box);
    WKFL_wr32(r->buf + PDS_RZT_CASCADE_NUM, WKFL_rd32(r->buf + PDS_RZT_CASCADE_NUM) + 1);
    WKFL_wr32(r->buf + PDS_RZT_DATA_LEN,
              WKFL_rd32(r->buf + PDS_RZT_DATA_LEN) + PDS_CASCADE_ENTRY_BYTES);
    return 0;
}

int PDS_rztAddTrackList(PDS_RZT* r, const PDS_TRACK_ENTRY* e, uint32_t n) {
    if (!r || !r->buf || (n && !e)) return -1;
    if (WKFL_rd32(r->buf + PDS_RZT_TRACK_LEN) != 0 || !fits(r, PDS_TRACK_HEAD_BYTES)) {
        DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] track list refused\n", r->chn);
        return -1;
    }
    uint8_t* list = r->buf + used(r);
    const uint32_t room = r->cap - used(r);
    memset(list, 0, PDS_TRACK_HEAD_BYTES);
    uint32_t len = PDS_TRACK_HEAD_BYTES;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (e[i].objId == 0 || e[i].state == 0 || e[i].regionNum == 0) continue;
        if (len + PDS_TRACK_ENTRY_BYTES > PDS_TRACK_LIST_MAX_BYTES ||
            len + PDS_TRACK_ENTRY_BYTES > room)
            break;
        uint8_t* t = list + len;
        memset(t, 0, PDS_TRACK_ENTRY_BYTES);
        t[4] = 1;
        t[8] = 16;
        WKFL_wr16(t + 10, 28);
        WKFL_wr32(t + 12, e[i].objId);
        t[16] = e[i].state;
        WKFL_wr32(t + 20, 0x01001084u);
        const PDS_RECT& b = e[i].box;
        const int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const int32_t hw = (b.right - b.left) / 2, hh = (b.bottom - b.top) / 2;
        WKFL_wr16(t + 28, static_cast<uint16_t>(cx * 8));
        WKFL_wr16(t + 30, static_cast<uint16_t>(cy * 8));
        WKFL_wr16(t + 32, static_cast<uint16_t>(hw * 8));
        WKFL_wr16(t + 34, static_cast<uint16_t>(hh * 8));
        len += PDS_TRACK_ENTRY_BYTES;
        ++count;
    }
    list[0] = 116;
    WKFL_wr16(list + 2, static_cast<uint16_t>(len));
    list[4] = static_cast<uint8_t>(count);
    WKFL_wr32(r->buf + PDS_RZT_TRACK_LEN, len);
    WKFL_wr32(r->buf + PDS_RZT_DATA_LEN, WKFL_rd32(r->buf + PDS_RZT_DATA_LEN) + len);
    return static_cast<int>(count);
}

int PDS_rztAddIdle(PDS_RZT* r, int haveRule, uint32_t ruleId, uint32_t ruleType) {
    if (!r || !r->buf) return -1;
    const uint32_t num = WKFL_rd32(r->buf + PDS_RZT_ALARM_NUM);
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
             const PDS_RECT* box, uint32_t alarmState, uint32_t nowMs, uint32_t frameSeq) {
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
    WKFL_wr32(r->buf + PDS_RZT_TIME, nowMs);
    WKFL_wr32(r->buf + PDS_RZT_FRAME_SEQ, frameSeq);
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
    if (addEntry(r, s, index, 4, &s->reportBox, state, nowMs, frameSeq) != 0) return -1;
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
