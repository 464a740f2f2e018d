#include "app/workflows/pds_ctrl.h"

#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/wkfl_bytes.h"

extern "C" {

int PDS_parseUserTargets(const uint8_t* body, uint32_t len, PDS_USER_TARGET* out, uint32_t max,
                         uint32_t* n) {
    *n = 0;
    if (!body || len < 4) {
        DSP_LOG(OSA_LOG_ERR, "PDS SNPO body too short: %u\n", len);
        return -1;
    }
    const uint32_t count = WKFL_rd32(body);
    if (count > (len - 4) / PDS_USER_TARGET_BYTES || count > max) {
        DSP_LOG(OSA_LOG_ERR, "PDS SNPO count %u does not fit the body of %u bytes\n", count, len);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PDS_USER_TARGET_REC e;
        memcpy(&e, body + 4 + i * sizeof e, sizeof e);
        PDS_USER_TARGET& u = out[i];
        memset(&u, 0, sizeof u);
        u.ruleId = e.ruleId;
        u.box = e.box;
        u.userType = e.userType;
        u.alarmKind = e.alarmKind;
        u.taskType = e.taskType;
        memcpy(u.uuid, e.uuid, PDS_UUID_BYTES);  // the terminator is the field's 25th byte
        u.shotIndex = e.shotIndex;
        u.pan = e.pan;
        u.tilt = e.tilt;
        u.zoom = e.zoom;
    }
    *n = count;
    return 0;
}

uint32_t PDS_nextUserTargetId(uint32_t* next) {
    if (*next < PDS_USER_ID_FIRST || *next > PDS_USER_ID_LAST) *next = PDS_USER_ID_FIRST;
    const uint32_t id = *next;
    *next = id == PDS_USER_ID_LAST ? PDS_USER_ID_FIRST : id + 1;
    return id;
}

int PDS_snapCtrlAdd(PDS_SNAP_CTRLS* t, int32_t chn, const uint8_t* body, uint32_t len,
                    uint32_t nowMs) {
    if (!body || len < PDS_SNAP_CTRL_BYTES) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] SNCT body too short: %u\n", chn, len);
        return -1;
    }
    for (PDS_SNAP_CTRL& e : t->e) {
        if (e.inUse) continue;
        e.inUse = 1;
        PDS_SNAP_CTRL_REC c;
        memcpy(&c, body, sizeof c);
        e.ctrlType = c.ctrlType;
        e.vehicleId = c.vehicleId;
        e.seconds = c.seconds;
        e.snapType = c.snapType;
        e.arrivalMs = nowMs;
        ++t->active;
        return 0;
    }
    DSP_LOG(OSA_LOG_WARN, "PDS[chn:%d] snapCtrl Cfg is full!\n", chn);
    return 0;
}

void PDS_snapCtrlExpire(PDS_SNAP_CTRLS* t, uint32_t nowMs) {
    for (PDS_SNAP_CTRL& e : t->e) {
        if (e.inUse && nowMs - e.arrivalMs > PDS_SNAP_CTRL_LIFE_MS) {
            e.inUse = 0;
            if (t->active) --t->active;
        }
    }
}

void PDS_snapCtrlApply(PDS_SNAP_CTRLS* t, uint32_t vehicleId, uint32_t shotType, uint32_t interval,
                       uint32_t elapsedMs, int* stop, int* hasAdjusted, uint32_t* adjusted) {
    *stop = 0;
    *hasAdjusted = 0;
    *adjusted = 0;
    if (t->active == 0) return;
    for (PDS_SNAP_CTRL& e : t->e) {
        if (!e.inUse || e.vehicleId != vehicleId) continue;
        if (e.ctrlType == 1) {
            DSP_LOG(OSA_LOG_DBG, "1  stop snap \n");
            *stop = 1;
        } else if (e.ctrlType == 2 && shotType == e.snapType) {
            const uint32_t cut = static_cast<uint32_t>(e.seconds) * 1000u;
            if (elapsedMs >= interval) {
                DSP_LOG(OSA_LOG_DBG, "2  timelen:%u >= interval:%u,do not need to reduce time\n",
                        elapsedMs, interval);
            } else if (interval - elapsedMs < cut) {
                DSP_LOG(OSA_LOG_DBG, "3  interval - timelen : %u  <  time : %u\n",
                        interval - elapsedMs, cut);
            } else {
                *adjusted = interval - elapsedMs - cut;
                *hasAdjusted = 1;
                DSP_LOG(OSA_LOG_DBG, "4  adjusted Time = interval:%u - timelen:%u = %u\n", interval,
                        elapsedMs, *adjusted);
            }
        }
        e.inUse = 0;
        if (t->active) --t->active;
    }
}

}  // extern "C"
