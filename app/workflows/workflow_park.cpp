// The parking workflow ("PDS"), row 9 of the workflow table (workflow_park.h). Frames go to the
// traffic plug-in in the detection and recognition modes; the result thread tracks the plug-in's
// vehicles, judges parking, drive-in and drive-out and writes one analyse record per frame; on a
// channel with PTZ control the location service zooms onto a queued vehicle and its plate, and
// the plate and vehicle type are voted over up to 19 close views before the report.
#include "app/workflows/workflow_park.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/llog.h"
#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_tracker.h"
#include "app/workflows/pds_cfg.h"
#include "app/workflows/pds_ctrl.h"
#include "app/workflows/pds_drive.h"
#include "app/workflows/pds_recog.h"
#include "app/workflows/pds_record.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/algplugins/zvivs_traffic.h"
#include "platform/path/CameraPath.h"

#define PDS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kRecCap = PDS_RESULT_EXTRA;  // room of the analyse record in a slot
constexpr uint32_t kLinkTimeoutMs = 60000;
constexpr uint32_t kFilterLifeMs = 3000;
constexpr uint32_t kPathMax = 4096;

struct Link {
    Link* next;
    Link* prev;
};

Link* const kPoisonNext = reinterpret_cast<Link*>(static_cast<uintptr_t>(0xac11cd76u));
Link* const kPoisonPrev = reinterpret_cast<Link*>(static_cast<uintptr_t>(0xac12cd86u));

void listInit(Link* h) {
    h->next = h->prev = h;
}
bool listEmpty(const Link* h) {
    return h->next == h;
}
bool listLinked(const Link* n) {
    return n->next != nullptr && n->next != kPoisonNext;
}
void listAddTail(Link* h, Link* n) {
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
}
void listDel(Link* n) {
    if (!listLinked(n)) return;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = kPoisonNext;
    n->prev = kPoisonPrev;
}

struct Alarm {
    uint32_t state;      // 1 running, 2 ended
    uint32_t shotIndex;  // shots taken
    uint32_t snapType;   // of the last shot
    uint32_t curTime;
    uint32_t intervalStart;  // 0: not started
    uint32_t linkConfirmed;
    uint32_t lastShot;
    const PDS_RULE* rule;
    bool hasPlan;
    PDS_PLAN plan;  // the alarm's own copy; snapshot controls change only this
};

struct LocBlock {
    uint32_t presetMove;
    int32_t firstZoom;
    LS_RESULT res;
};

struct SlotExt {
    uint32_t mode;
    uint32_t useCnt;
    zvivs_vds_per_frame_cfg_t proc;
    zvivs_pic_v2_t img;
};

struct Veh {
    Link lk;   // detection list or user-target list
    Link loc;  // location list
    uint32_t time;
    PDS_CENTRE_RING_T ring;
    uint32_t id;
    uint8_t rules[32];
    uint32_t ruleNum;
    PDS_RECT box;
    uint32_t vehicleType, trackState, partFlags;
    PDS_RECT part4096, part4097;
    Alarm alarms[10];
    Alarm* cur;
    PDS_VEHICLE_REC store[PDS_PLATE_STORE];
    int32_t best;
    int moved;
    uint32_t validPlates, storeCount, doubleLoc, anlzCnt;
    uint16_t plateVotes, typeVotes;
    uint32_t likelyType;
    WKFL_SLOT* bestFrame;
    char uuid[PDS_UUID_BYTES + 1];
    LocBlock locb[4];
    uint8_t filtered;
    PDS_PARK_STATE park;
    uint32_t driveState, locEnterMs, linkTrackState;
    PDS_OCCLUDE occ;
    uint32_t linkedRule, driveAlarm;
    uint8_t driveKind, driveConfirmed, driveIn, driveOut, userType, taskType;
};

Veh* vehOfLk(Link* l) {
    return reinterpret_cast<Veh*>(reinterpret_cast<char*>(l) - offsetof(Veh, lk));
}
Veh* vehOfLoc(Link* l) {
    return reinterpret_cast<Veh*>(reinterpret_cast<char*>(l) - offsetof(Veh, loc));
}

struct Park {
    WKFL_FRAME f;  // first: its magic is the module's
    OSA_MutexHndl lock;
    WKFL_VIDEO_INFO vinfo;
    alignas(8) uint8_t algInfo[128];
    WKFL_FUNC_MASK prmDet;
    WKFL_FUNC_MASK prmRec;
    LS_SERVICE* ls;
    LS_CFG lsCfg;
    uint32_t lsLastWord;
    SOT_TRACKER_IF* sot;
    uint32_t enable, newVec, classType, nextUserId;
    PDS_CFG cfg;
    PDS_SNAP_CTRLS snap;
    uint8_t scene[48];
    struct {
        uint32_t objId, ruleId, ruleType, indexInGroup, state;
        char uuid[PDS_UUID_BYTES + 1];
    } trackObj;
    uint8_t partFlag;
    uint8_t modeSw[4];  // plate threshold, vehicle-type threshold, nonstandard plate, spare
    uint32_t fmtW, fmtH;
    uint8_t mirror, flip;
    volatile uint8_t printYuv, printResult, printResultEx;
    uint8_t saveFlag;
    char savePath[17];
    uint32_t algIn, algOut;
    uint32_t ptzCtrl, slaveWait, ruleLink, view, mode;
    int32_t skip, mode1Cnt;
    uint32_t area;
    uint16_t fps;
    LS_PTZ preset;
    OSA_QueHndl detQue;
    SlotExt ext[PDS_SLOTS];
    Veh* objs;
    PDS_VEHICLE_REC* det;
    uint32_t detNum, detPlates;
    SOT_DETECTION* sotIn;
    SOT_OUT_ITEM* sotOut;
    uint32_t sotNum;
    Link detHead, locHead, userHead;
    LLOG* llog;
    uint8_t cascade;
    // scratch of the configuration handlers and the result thread (both under the mutex)
    PDS_TRACK_ENTRY trackEntries[PDS_DET_OBJS];
    PDS_REGION regions[PDS_MAX_RULES + 1];
    SOT_REGION sotRegions[PDS_MAX_RULES + 1];
    PDS_USER_TARGET userTargets[PDS_DET_OBJS];
};

#define PDS_LLOG(p, level, ...)                                       \
    do {                                                              \
        DSP_LOG(level, __VA_ARGS__);                                  \
        if ((p)->llog != nullptr) LLog_write((p)->llog, __VA_ARGS__); \
    } while (0)

int chnOf(const Park* p) {
    return static_cast<int>(p->f.chn);
}

uint32_t nowMs() {
    return OSA_getCurTimeInMsec();
}

SlotExt* extOf(WKFL_SLOT* s) {
    return static_cast<SlotExt*>(s->ext);
}
WKFL_FRAME_REC* descOf(WKFL_SLOT* s) {
    return reinterpret_cast<WKFL_FRAME_REC*>(s->desc);
}

// ---- frames and slots ---------------------------------------------------------------------------
int releaseVideoData(Park* p, const WKFL_FRAME_REC* d) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpReleaseData == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_releaseVideoData OpReleaseData is Null\n", chnOf(p));
        return -1;
    }
    if (p->printYuv)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_releaseVideoData [%d]Process pts:%llu ms\n",
                chnOf(p), static_cast<int>(d->frmSeq),
                static_cast<unsigned long long>(OSA_getTimeOfJiffies() - d->timeStamp));
    if (sp.OpReleaseData(sp.service, d->frmSeq) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OpReleaseData err !!!\n", chnOf(p));
        return -1;
    }
    return 0;
}

void unUseVideoData(Park* p, WKFL_SLOT* s) {
    if (p == nullptr || s == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "param is null, pObj %p, pFrameInfo %p\n", static_cast<void*>(p),
                static_cast<void*>(s));
        return;
    }
    SlotExt* e = extOf(s);
    if (e->useCnt > 0) {
        e->useCnt--;
        if (p->printYuv)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_unUseVideoData useCnt %d, sequence %d\n",
                    chnOf(p), static_cast<int>(e->useCnt), static_cast<int>(descOf(s)->frmSeq));
    }
    if (e->useCnt > 0) return;
    if (releaseVideoData(p, descOf(s)) != 0) {
        PDS_LOG(OSA_LOG_ERR, "Release video failed.\n");
        return;
    }
    if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] put frameInfo failed.\n", chnOf(p));
}

// A free slot carrying a copy of the frame descriptor d, its record cleared.
WKFL_SLOT* getQueBuffer(Park* p, const WKFL_FRAME_REC* d) {
    void* v = nullptr;
    int st = OSA_queGet(p->f.comm.hFrameQueFree, &v, OSA_TIMEOUT_NONE);
    if (st != 0 || v == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Get frame buffer failed, status:%d.\n", chnOf(p), st);
        return nullptr;
    }
    auto* s = static_cast<WKFL_SLOT*>(v);
    if (s->desc == nullptr || s->result == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Get frame buffer null\n", chnOf(p));
        if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] [%s] OSA_quePut failed \n", chnOf(p),
                    "PDS_getQueBuffer");
        return nullptr;
    }
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    s->rztFlags = 0;
    s->resultLen = kRecCap;
    std::memset(s->result, 0, kRecCap);
    extOf(s)->mode = PDS_MODE_SLAVE_WAIT;
    extOf(s)->useCnt = 0;
    return s;
}

PDS_RZT rztOf(const Park* p, WKFL_SLOT* s) {
    return PDS_RZT{static_cast<uint8_t*>(s->result), kRecCap, chnOf(p)};
}

void putResult(Park* p, WKFL_SLOT* s) {
    s->rztFlags = 2;
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OSA_quePut fail!\n", chnOf(p));
        if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] put frameInfo failed.\n", chnOf(p));
    }
}

int setDefaultFormat(Park* p) {
    if (p->f.param.OpSetFormat == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_ctrlVideoData OpSetFormat is Null\n", chnOf(p));
        return -1;
    }
    const ANLS_DATA_FMT& fm = p->f.svcCfg.viGrpCfg.fmt[0];
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_setDefaultFormat fps %d\n", chnOf(p),
            static_cast<int>(p->fps));
    int st = WKFL_frameSetFormat(&p->f, fm.imgFormat, p->fps, fm.imgWidth, fm.imgHeight);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] SetFormat failed \n", chnOf(p));
    return st;
}

int ctrlVideoData(Park* p, uint32_t cmd) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpControl == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_ctrlVideoData opControl is Null\n", chnOf(p));
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] video ctrl, cmd:%d\n", chnOf(p), static_cast<int>(cmd));
    if (sp.OpControl(sp.service, cmd) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OpControl %d err !\n", chnOf(p), static_cast<int>(cmd));
        return -1;
    }
    return 0;
}

void setMode(Park* p, uint32_t mode) {
    if (p == nullptr || p->mode == mode) return;
    p->mode = mode;
    p->skip = 1;
    p->mode1Cnt = 0;
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d], set Mode = %d success\n", chnOf(p), static_cast<int>(mode));
    const ANLS_PD_PARK_CFG& pc = p->f.pdCfg.u.park;
    if (mode == PDS_MODE_DETECT) {
        p->fps = static_cast<uint16_t>(pc.detectFps);
        setDefaultFormat(p);
    } else if (mode == PDS_MODE_LOC_CAR || mode == PDS_MODE_ONE_OFF) {
        p->fps = static_cast<uint16_t>(pc.analyseFps);
        setDefaultFormat(p);
    }
}

void sendSnap(Park* p, WKFL_SLOT* s) {
    const uint8_t* rec = static_cast<const uint8_t*>(s->result);
    const uint32_t n = WKFL_rd32(rec + PDS_RZT_ALARM_NUM);
    PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] snapState %d, detectState %d\n", chnOf(p),
            n > 0 ? static_cast<int>(WKFL_rd32(rec + PDS_RZT_HEAD_BYTES + 48)) : 0,
            n > 0 ? static_cast<int>(WKFL_rd32(rec + PDS_RZT_HEAD_BYTES + 16)) : 0);
    const SubIliParam& sp = p->f.param;
    if (sp.OpNonRtResultHook == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_ctrlVideoData OpNonRtResultHook is Null\n",
                chnOf(p));
        return;
    }
    for (uint32_t i = 0; i < n && i < PDS_MAX_ALARM_ENTRIES; ++i) {
        const uint8_t* e = rec + PDS_RZT_HEAD_BYTES + i * PDS_ALARM_ENTRY_BYTES;
        const uint32_t ds = WKFL_rd32(e + 16);
        if (WKFL_rd32(e + 48) != 1 || (ds != 1 && ds != 3 && ds != 6)) continue;
        const uint32_t seq = descOf(s)->frmSeq;
        if (sp.OpNonRtResultHook(sp.service, seq) == 0)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Send Snap frmSeq:%d.\n", chnOf(p),
                    static_cast<int>(seq));
        else
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] OpNonRtResultHook failed.\n", chnOf(p));
        return;
    }
}

bool readPtz(Park* p, LS_PTZ* ptz) {
    std::memset(ptz, 0, sizeof *ptz);
    ptz->zoomType = 1;
    return p->ls != nullptr && LS_getPtz(p->ls, ptz) == 0;
}

// ---- vehicle objects
// ------------------------------------------------------------------------------
Veh* vehAlloc(Park* p) {
    void* v = nullptr;
    if (OSA_queGet(p->detQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_vehicleDetObjAlloc,Get Detect Obj Buffer failed.\n",
                chnOf(p));
        return nullptr;
    }
    auto* o = static_cast<Veh*>(v);
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->lk.next = kPoisonNext, o->lk.prev = kPoisonPrev;
    o->loc.next = kPoisonNext, o->loc.prev = kPoisonPrev;
    o->best = -1;
    return o;
}

void recogReset(Park* p, Veh* v) {
    if (v->bestFrame != nullptr) {
        unUseVideoData(p, v->bestFrame);
        v->bestFrame = nullptr;
    }
    listDel(&v->loc);
    std::memset(v->store, 0, sizeof v->store);
    v->best = -1;
    v->moved = 0;
    v->validPlates = v->storeCount = v->doubleLoc = v->anlzCnt = 0;
    v->plateVotes = v->typeVotes = 0;
    v->likelyType = 0;
}

int vehFree(Park* p, Veh* v) {
    if (p == nullptr || v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS,pObj or pVehicleDetObj is NULL,pObj:%p, pVehicleDetObj:%p.\n",
                static_cast<void*>(p), static_cast<void*>(v));
        return -1;
    }
    if (v->bestFrame != nullptr) {
        unUseVideoData(p, v->bestFrame);
        v->bestFrame = nullptr;
    }
    listDel(&v->lk);
    listDel(&v->loc);
    if (OSA_quePut(p->detQue, v, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Put Detect Obj buffer failed.\n", chnOf(p));
        return -1;
    }
    return 0;
}

int vehClearAll(Park* p) {
    int st = 0;
    for (Link* l = p->locHead.next; l != &p->locHead;) {
        Link* n = l->next;
        recogReset(p, vehOfLoc(l));
        l = n;
    }
    for (Link* h : {&p->detHead, &p->userHead})
        for (Link* l = h->next; l != h;) {
            Link* n = l->next;
            st = vehFree(p, vehOfLk(l));
            if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjClear failed.\n");
            l = n;
        }
    return st;
}

Veh* findVeh(Park* p, uint32_t id) {
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next)
        if (vehOfLk(l)->id == id) return vehOfLk(l);
    return nullptr;
}

Veh* locHeadVeh(Park* p) {
    return listEmpty(&p->locHead) ? nullptr : vehOfLoc(p->locHead.next);
}

PDS_RECT reportRect(const Park* p, const Veh* v) {
    return PDS_getReportRect(p->partFlag, v->partFlags, v->box, v->part4096, v->part4097);
}

int ruleIndex(const Park* p, uint32_t ruleId) {
    for (uint32_t i = 0; i < p->cfg.ruleNum && i < PDS_MAX_RULES; ++i)
        if (p->cfg.rules[i].ruleId == ruleId) return static_cast<int>(i);
    return -1;
}

void makeUuidOnce(Park* p, Veh* v) {
    if (v->uuid[0] == '\0') PDS_makeUuid(chnOf(p), v->id, nowMs(), v->uuid);
    v->uuid[PDS_UUID_BYTES] = '\0';
}

PDS_ENTRY_SRC entrySrc(Park* p, const Veh* v, const PDS_RULE* rule) {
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
    const int ri = ruleIndex(p, v->linkedRule);
    if (ri < 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chnId:%d] get Rule Param fail.\n", chnOf(p));
        return -1;
    }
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

void restoreAlarmState(Park* p, Veh* v, Alarm* r, uint32_t t) {
    v->driveState = 0;
    v->linkTrackState = 0;
    r->state = 0;
    if (r->shotIndex > 0) r->shotIndex--;
    r->intervalStart = t;
    if (locHeadVeh(p) == v) {
        PDS_LOG(OSA_LOG_WARN,
                "PDS[chn:%d] restore last alarm state, delete from loclist, objId:%d.\n", chnOf(p),
                static_cast<int>(v->id));
        listDel(&v->loc);
        setMode(p, PDS_MODE_DETECT);
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] restore last alarm state done.\n", chnOf(p));
}

// The vehicle joins the location list: with PTZ control (or outside the cascade) it waits for
// the selection; a cascade master waits for the slave's answer instead.
void joinLocList(Park* p, Veh* v, uint32_t ptzMode) {
    listAddTail(&p->locHead, &v->loc);
    if (p->ptzCtrl || p->cascade != 2) {
        setMode(p, ptzMode);
    } else {
        v->locEnterMs = nowMs();
        v->linkTrackState = 4;
    }
}

// ---- plug-in results --------------------------------------------------------------------------
void copyPlate(PDS_PLATE_IN* in, const zvtrf_plate_attr_t* a) {
    in->box = PDS_RECT{a->rect[0], a->rect[1], a->rect[2], a->rect[3]};
    in->type = static_cast<uint16_t>(a->plate_type);
    in->color = static_cast<uint16_t>(a->plate_color);
    in->confidence = static_cast<uint16_t>(a->confidence);
    std::memcpy(in->country, a->country, 3);
    in->text16 = a->text;
    in->text64 = a->text_ext;
}

int fillAlgResult(PDS_VEHICLE_REC* r, const zvivs_pub_obj_info_t* o) {
    std::memset(r, 0, sizeof *r);
    r->objId = o->id;
    r->objState = static_cast<uint32_t>(o->state);
    r->box = PDS_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
    r->confidence = static_cast<uint16_t>(o->conf < 0 ? 0 : o->conf);
    r->typeMask = PDS_typeMaskOf(static_cast<uint32_t>(o->sub_type));
    const int32_t na = WKFL_attrCount(o);
    for (int32_t i = 0; i < na; ++i) {
        const zvivs_obj_attr_t* a = o->attr_data[i];
        if (a == nullptr) continue;
        PDS_PLATE_IN in{};
        bool havePlate = false;
        if (a->attrType == ZVIVS_OBJ_ATTR_PLATE && a->byte_size >= sizeof(zvtrf_plate_attr_t)) {
            copyPlate(&in, reinterpret_cast<const zvtrf_plate_attr_t*>(a));
            havePlate = true;
        } else if (a->attrType == ZVIVS_OBJ_ATTR_VEHICLE_TRACK) {
            PDS_LOG(OSA_LOG_DBG, "PDS FillAlgResult:vehicle Rect:ul(%d,%d),lr(%d,%d).\n",
                    o->rect[0], o->rect[1], o->rect[2], o->rect[3]);
        } else if (a->attrType == ZVIVS_OBJ_ATTR_VEHICLE &&
                   a->byte_size >= sizeof(zvtrf_vehicle_attr_t)) {
            const auto* va = reinterpret_cast<const zvtrf_vehicle_attr_t*>(a);
            r->vehicleType = static_cast<uint16_t>(va->vehicle_type);
            r->logo = static_cast<uint16_t>(va->logo);
            r->series = static_cast<uint16_t>(va->series);
            r->year = static_cast<uint16_t>(va->year);
            r->color = va->color;
            PDS_LOG(OSA_LOG_DBG,
                    "park vehicle Attr:color:%d, Type:%d, logo:%d, Series:%d, year:%d\n",
                    static_cast<int>(va->color), static_cast<int>(va->vehicle_type),
                    static_cast<int>(va->logo), static_cast<int>(va->series),
                    static_cast<int>(va->year));
            if (va->has_plate) {
                copyPlate(&in, &va->plate);
                havePlate = true;
            }
        }
        if (havePlate) PDS_attachPlate(r, &in);
    }
    return (r->typeMask & 2u) ? 1 : 0;
}

// ---- detection: tracking, parking, drive-in/out -------------------------------------------------
void updateTracePoint(Park* p, Veh* v, const SOT_OUT_ITEM& e) {
    v->id = e.objId;
    v->box = PDS_RECT{e.box.left, e.box.top, e.box.right, e.box.bottom};
    v->trackState = e.state;
    v->ruleNum = e.rgnCount > 32 ? 32 : e.rgnCount;
    for (uint32_t i = 0; i < v->ruleNum; ++i) v->rules[i] = static_cast<uint8_t>(e.rgnIds[i]);
    v->time = nowMs();
    if (e.payload != nullptr) {
        const PDS_VEHICLE_REC* r;
        std::memcpy(&r, e.payload, sizeof r);
        if (r != nullptr) v->vehicleType = r->vehicleType;
    }
    PDS_centrePush(&v->ring, v->box);
    if (p->partFlag) {
        int i4096, o4096, i4097, o4097;
        PDS_findPartBoxes(p->det, p->detNum, v->box, &i4096, &o4096, &i4097, &o4097);
        v->partFlags = 0;
        if (i4096 >= 0) v->partFlags |= 4u, v->part4096 = p->det[i4096].box;
        if (i4097 >= 0) v->partFlags |= 8u, v->part4097 = p->det[i4097].box;
    }
}

void filterTargets(Park* p, uint32_t now) {
    for (Link* l = p->userHead.next; l != &p->userHead;) {
        Link* next = l->next;
        Veh* u = vehOfLk(l);
        bool matched = false;
        for (Link* d = p->detHead.next; d != &p->detHead; d = d->next) {
            Veh* v = vehOfLk(d);
            if (v->id >= PDS_USER_ID_FIRST) continue;
            const int ov = PDS_rectOverlap(u->box, v->box, 80);
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s overlap %d\n", chnOf(p), "PDS_objFiltRect",
                        ov);
            if (ov > 69) {
                v->filtered = 1;
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s ID %d, overlap %d\n", chnOf(p),
                        "PDS_objFiltRect", static_cast<int>(v->id), ov);
                matched = true;
                break;
            }
        }
        if (matched || now - u->time > kFilterLifeMs) {
            if (vehFree(p, u) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
        }
        l = next;
    }
}

void linkCheck(Park* p, WKFL_SLOT* s, uint32_t now) {
    Veh* h = locHeadVeh(p);
    if (h == nullptr) return;
    const auto done = [&]() {
        h->driveState = 0;
        h->linkTrackState = 0;
        listDel(&h->loc);
    };
    const auto failed = [&]() {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_linkTrackStateCheck failed,please check.\n",
                chnOf(p));
    };
    if (h->linkTrackState == 3) {
        if (h->driveState == 1) {
            if (h->cur == nullptr) {
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pAlarmInfo is Null, objId:%d.\n", chnOf(p),
                        static_cast<int>(h->id));
                return failed();
            }
            if (h->cur->shotIndex >= h->cur->plan.shotCount) h->cur->lastShot = 1;
            h->cur->intervalStart = 0;
        }
        return done();
    }
    const uint32_t st = h->linkTrackState;
    if (st != 6 && st != 7 && st != 9 && now - h->locEnterMs <= kLinkTimeoutMs) return;
    PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] current obj recognize time out or failed,objId:%d.\n",
            chnOf(p), static_cast<int>(h->id));
    if (h->driveState == 2 || h->driveState == 3) {
        const bool in = h->driveState == 2;
        if ((in && h->driveKind == 3 && h->driveIn) || (!in && h->driveKind == 4 && h->driveOut)) {
            h->driveAlarm = 2;
            if (fillDriveAlarm(p, h, s) != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult failed.\n");
                return failed();
            }
        } else {
            PDS_LOG(OSA_LOG_WARN,
                    in ? "PDS[chn:%d] no drive in alarm.\n" : "PDS[chn:%d] no drive out alarm.\n",
                    chnOf(p));
        }
    } else if (h->driveState == 1) {
        if (h->cur == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pAlarmInfo is Null.\n", chnOf(p));
            return failed();
        }
        h->cur->state = 2;
        if (fillParkAlarm(p, h, h->cur, s) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS_fillParkAlarmResult failed.\n");
            return failed();
        }
        std::memset(h->cur, 0, sizeof *h->cur);
        h->cur = nullptr;
    }
    done();
}

void driveCheck(Park* p, WKFL_SLOT* s) {
    Veh* inCand = nullptr;
    Veh* outCand = nullptr;
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* a = vehOfLk(l);
        if (a->trackState != 2) continue;
        int occ = 1;
        for (Link* m = p->detHead.next; m != &p->detHead; m = m->next) {
            Veh* b = vehOfLk(m);
            if (b == a || (b->trackState != 1 && b->trackState != 2)) continue;
            if (PDS_occludeBy(a->box, b->box) != 2) continue;
            occ = 2;
            if (a->park.parked || !b->park.parked) continue;
            for (uint32_t k = 0; k < b->ruleNum; ++k) {
                if (b->rules[k] == PDS_LINK_RULE_ID) continue;
                const int ri = ruleIndex(p, b->rules[k]);
                if (ri < 0) {
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] can't find match rule, ruleId:%d.\n",
                            chnOf(p), static_cast<int>(b->rules[k]));
                    PDS_LOG(OSA_LOG_ERR,
                            "PDS[chn:%d] PDS_vehicleDriveInOutCheck failed,please check.\n",
                            chnOf(p));
                    return;
                }
                if (!p->cfg.rules[ri].link) continue;
                for (uint32_t q = 0; q < a->ruleNum; ++q)
                    if (a->rules[q] == b->rules[k]) {
                        a->linkedRule = b->rules[k];
                        a->driveKind = 3;
                    }
                break;
            }
        }
        PDS_occludeUpdate(&a->occ, occ, chnOf(p), a->id);
        if (!listEmpty(&p->locHead)) continue;
        if (inCand == nullptr && a->cur == nullptr && a->driveKind == 3 && !a->driveIn) {
            inCand = a;
            a->driveIn = 1;
            a->driveAlarm = 1;
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Vehicle drive In alarm, vehicleId:%d.\n", chnOf(p),
                    static_cast<int>(a->id));
        }
        const Alarm* c = a->cur;
        if (outCand == nullptr && c != nullptr && c->rule != nullptr && c->rule->link &&
            c->shotIndex >= c->plan.shotCount && !c->linkConfirmed && !a->driveOut &&
            !a->occ.changed && a->occ.verdict == 1 && PDS_driveOutAspectOk(a->box)) {
            outCand = a;
            a->linkedRule = c->rule->ruleId;
            a->driveKind = 4;
            a->driveOut = 1;
            a->driveAlarm = 1;
            PDS_LOG(OSA_LOG_INFO,
                    "PDS[chn:%d] Vehicle plate appear alarm, id:%d, aspectRatio:%f.\n", chnOf(p),
                    static_cast<int>(a->id),
                    a->box.bottom > a->box.top ? static_cast<double>(a->box.right - a->box.left) /
                                                     (a->box.bottom - a->box.top) * 1.77
                                               : 0.0);
        }
    }
    Veh* c = inCand != nullptr ? inCand : outCand;
    if (c != nullptr) {
        c->driveState = inCand != nullptr ? 2 : 3;
        listAddTail(&p->locHead, &c->loc);
        c->locEnterMs = nowMs();
        c->linkTrackState = 4;
        if (fillDriveAlarm(p, c, s) != 0) {
            c->driveState = 0;
            c->linkTrackState = 0;
            listDel(&c->loc);
            PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult fail.\n");
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_vehicleDriveInOutCheck failed,please check.\n",
                    chnOf(p));
        }
    }
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* a = vehOfLk(l);
        if (!a->driveIn || a->cur == nullptr || a->cur->rule == nullptr) continue;
        if (a->linkedRule != a->cur->rule->ruleId) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] alarm ruleId is different, cancel drive in alarm.\n",
                    chnOf(p));
            a->driveAlarm = 2;
            if (fillDriveAlarm(p, a, s) != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult fail.\n");
                return;
            }
        } else if (a->driveConfirmed) {
            a->cur->linkConfirmed = 1;
        }
    }
}

void userTargetsType2(Park* p, WKFL_SLOT* s) {
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* v = vehOfLk(l);
        if (v->id < PDS_USER_ID_FIRST || v->userType != 2) continue;
        if (listEmpty(&p->locHead) && v->cur != nullptr) {
            listAddTail(&p->locHead, &v->loc);
            if (fillParkAlarm(p, v, v->cur, s) != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS_fillParkAlarmResult failed.\n");
            setMode(p, PDS_MODE_WAIT_SELECT);
        }
        return;  // only the first such target per frame
    }
}

bool ensurePlan(Park* p, Alarm* r, const PDS_RULE* rule) {
    r->rule = rule;
    if (r->hasPlan) return true;
    const PDS_PLAN* plan = PDS_cfgPlan(&p->cfg, rule->ruleId);
    if (plan == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Get Shot Param failed.\n", chnOf(p));
        return false;
    }
    r->plan = *plan;
    r->hasPlan = true;
    return true;
}

// Takes the due shot of r when its interval passed and the location list lets it; false when the
// alarm entry could not be written (the shot is undone).
void takeShotIfDue(Park* p, Veh* v, Alarm* r, WKFL_SLOT* s, uint32_t now, uint32_t interval,
                   uint32_t locMode) {
    if (r->shotIndex >= r->plan.shotCount || now - r->intervalStart <= interval) return;
    const uint32_t t = r->plan.shotType[r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : 0];
    if ((t == 1 || t == 3) && !listEmpty(&p->locHead)) return;
    if (t == 2 && locHeadVeh(p) == v) return;
    const uint32_t before = r->intervalStart;
    r->intervalStart = 0;
    r->snapType = t;
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] objId:%d, shotCnt %d, type %d\n", chnOf(p),
            static_cast<int>(v->id), static_cast<int>(r->shotIndex), static_cast<int>(t));
    r->state = 1;
    if (r->shotIndex == 0) PDS_makeUuid(chnOf(p), v->id, now, v->uuid);
    r->shotIndex++;
    v->driveState = 1;
    v->cur = r;
    if (t != 2)
        joinLocList(p, v, locMode);
    else if (r->shotIndex >= r->plan.shotCount)
        r->lastShot = 1;
    if (fillParkAlarm(p, v, r, s) != 0) {
        PDS_LOG(OSA_LOG_WARN, "PDS_fillParkAlarmResult failed.\n");
        restoreAlarmState(p, v, r, before);
    }
}

void endRunningAlarm(Park* p, Veh* v, WKFL_SLOT* s) {
    Alarm* r = v->cur;
    r->state = 2;
    r->snapType = 2;
    if (fillParkAlarm(p, v, r, s) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_fillParkAlarmResult failed.\n", chnOf(p));
}

void judgePresent(Park* p, Veh* v, WKFL_SLOT* s, uint32_t now) {
    PDS_snapCtrlExpire(&p->snap, now);
    for (uint32_t k = 0; k < v->ruleNum; ++k) {
        const uint32_t rid = v->rules[k];
        if (rid == PDS_LINK_RULE_ID) continue;
        const PDS_RULE* rule = PDS_cfgRule(&p->cfg, rid);
        if (rule == nullptr || !rule->enable) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] Obj doesn't in rule region.\n", chnOf(p));
            continue;
        }
        if (v->cur != nullptr && v->cur->rule != nullptr && v->cur->rule->ruleId != rid) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] Current Obj has a alarm.\n", chnOf(p));
            continue;
        }
        if (rule->ruleType < 1 || rule->ruleType > 4 || v->filtered) continue;
        Alarm* r = &v->alarms[rule->ruleType];
        r->curTime = now;
        if (r->intervalStart == 0) r->intervalStart = now;
        if (!ensurePlan(p, r, rule)) continue;
        uint32_t adjusted = 0;
        int hasAdjusted = 0;
        if (v->cur != nullptr && p->snap.active > 0) {
            Alarm* c = v->cur;
            const uint32_t idx = c->shotIndex < PDS_PLAN_SHOTS ? c->shotIndex : PDS_PLAN_SHOTS - 1;
            const uint32_t elapsed = c->curTime > c->intervalStart ? c->curTime - c->intervalStart
                                                                   : c->intervalStart - c->curTime;
            int stop = 0;
            PDS_snapCtrlApply(&p->snap, v->id, c->plan.shotType[idx], c->plan.interval[idx],
                              elapsed, &stop, &hasAdjusted, &adjusted);
            if (stop) {
                PDS_LOG(OSA_LOG_INFO, "1  stop snap \n");
                c->shotIndex = c->plan.shotCount;
            }
        }
        const bool shotsDue = r->shotIndex < r->plan.shotCount;
        const bool cascadeOut = p->cascade == 2 && !p->ptzCtrl && rule->link && !v->driveOut &&
                                listEmpty(&p->locHead) && (!r->lastShot || !r->linkConfirmed);
        if (!(shotsDue || cascadeOut) || v->ring.num < PDS_CENTRE_RING) continue;
        const bool wasParked = v->park.parked;
        const int pj = PDS_parkJudge(&v->park, &v->ring);
        if (pj == PDS_PARK_MOVING) {
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle move id:%d\n", chnOf(p),
                     static_cast<int>(v->id));
            if (shotsDue && r->shotIndex > 0 && v->cur == r) {
                endRunningAlarm(p, v, s);
                std::memset(v->locb, 0, sizeof v->locb);
                std::memset(&v->occ, 0, sizeof v->occ);
                v->driveKind = v->driveIn = v->driveOut = 0;
                v->cur = nullptr;
                v->driveState = v->linkTrackState = 0;
                if (locHeadVeh(p) == v) {
                    PDS_LOG(OSA_LOG_WARN,
                            "PDS[chn:%d] vehicle is moving,delete from loclist, objId:%d.\n",
                            chnOf(p), static_cast<int>(v->id));
                    listDel(&v->loc);
                }
                std::memset(r, 0, sizeof *r);
            } else if (!shotsDue) {
                v->driveKind = 4;
                v->linkedRule = rid;
                v->driveAlarm = 1;
                v->driveOut = 1;
                listAddTail(&p->locHead, &v->loc);
                v->locEnterMs = now;
                v->linkTrackState = 4;
                v->driveState = 3;
                if (fillDriveAlarm(p, v, s) != 0) {
                    v->driveKind = 0, v->driveAlarm = 0, v->driveOut = 0;
                    v->linkTrackState = 0, v->driveState = 0;
                    listDel(&v->loc);
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_fillDriveInOutAlarmResult failed.\n",
                            chnOf(p));
                }
            } else {
                std::memset(r, 0, sizeof *r);
            }
            return;
        }
        if (!shotsDue) return;
        if (!wasParked && v->park.parked) {
            r->intervalStart = now;
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle park id:%d ruleId:%d center:(%d,%d)\n",
                     chnOf(p), static_cast<int>(v->id), static_cast<int>(rid),
                     static_cast<int>(v->park.parkX), static_cast<int>(v->park.parkY));
        }
        if (!v->park.parked) return;
        const uint32_t idx = r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : PDS_PLAN_SHOTS - 1;
        if (hasAdjusted) {
            r->plan.interval[idx] = adjusted;
            if (p->printResultEx)
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] parkingDetect adjustmentTime = interval = %d\n",
                        chnOf(p), static_cast<int>(adjusted));
        } else if (p->printResultEx) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] parkingDetect adjustmentTime 0, interval %d\n",
                    chnOf(p), static_cast<int>(r->plan.interval[idx]));
        }
        takeShotIfDue(p, v, r, s, now, r->plan.interval[idx], PDS_MODE_WAIT_SELECT);
        return;
    }
}

void judgeLost(Park* p, Veh* v, WKFL_SLOT* s) {
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle lost id:%d\n", chnOf(p),
             static_cast<int>(v->id));
    Alarm* c = v->cur;
    if (c != nullptr && c->state == 1 && c->rule != nullptr && c->rule->ruleType >= 1 &&
        c->rule->ruleType <= 4 && c->shotIndex < c->plan.shotCount) {
        c->state = 2;
        c->snapType = 2;
        if (fillParkAlarm(p, v, c, s) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Fill Detect Result failed.\n", chnOf(p));
    } else if (c == nullptr && v->driveIn) {
        v->driveAlarm = 2;
        fillDriveAlarm(p, v, s);
    }
    if (locHeadVeh(p) == v) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Recognizing obj lost, objId:%d.\n", chnOf(p),
                static_cast<int>(v->id));
        setMode(p, p->cascade == 2 && p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
    }
    if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
}

void userTargetsType3(Park* p, WKFL_SLOT* s, uint32_t now) {
    for (Link* l = p->detHead.next; l != &p->detHead;) {
        Link* next = l->next;
        Veh* v = vehOfLk(l);
        if (v->id < PDS_USER_ID_FIRST || v->userType != 3) {
            l = next;
            continue;
        }
        const PDS_RULE* rule = v->ruleNum > 0 ? PDS_cfgRule(&p->cfg, v->rules[0]) : nullptr;
        if (rule == nullptr) return;
        Alarm* r = &v->alarms[rule->ruleType < 10 ? rule->ruleType : 0];
        if (!ensurePlan(p, r, rule)) return;
        if (r->shotIndex >= r->plan.shotCount) {
            if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
            return;
        }
        r->curTime = now;
        if (r->intervalStart == 0) r->intervalStart = now;
        const uint32_t idx = r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : PDS_PLAN_SHOTS - 1;
        takeShotIfDue(p, v, r, s, now, r->plan.interval[idx], PDS_MODE_LOC_CAR);
        l = next;
    }
}

void fillIdle(Park* p, WKFL_SLOT* s) {
    PDS_RZT z = rztOf(p, s);
    if (WKFL_rd32(z.buf + PDS_RZT_ALARM_NUM) != 0) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] PDS_fillIdleResult event %d\n", chnOf(p),
                static_cast<int>(WKFL_rd32(z.buf + PDS_RZT_ALARM_NUM)));
        return;
    }
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        const Veh* v = vehOfLk(l);
        if (v->cur == nullptr) continue;
        if (p->printResult)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] objId:%d, shotCnt %d, total %d\n", chnOf(p),
                    static_cast<int>(v->id), static_cast<int>(v->cur->shotIndex),
                    static_cast<int>(v->cur->plan.shotCount));
        if (v->cur->shotIndex < v->cur->plan.shotCount) return;
    }
    int have = 0;
    uint32_t id = 0, type = 1;
    for (uint32_t i = 0; i < p->cfg.ruleNum && i < PDS_MAX_RULES; ++i)
        if (p->cfg.rules[i].enable) {
            have = 1, id = p->cfg.rules[i].ruleId, type = p->cfg.rules[i].ruleType;
            break;
        }
    PDS_rztAddIdle(&z, have, id, type);
}

void fillTrackResult(Park* p, uint32_t n, WKFL_SLOT* s) {
    PDS_RZT z = rztOf(p, s);
    WKFL_wr32(z.buf + PDS_RZT_TIME, nowMs());
    WKFL_wr32(z.buf + PDS_RZT_FRAME_SEQ, descOf(s)->frmSeq);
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
    if (WKFL_rd32(z.buf + PDS_RZT_ALARM_NUM) > 0) sendSnap(p, s);
}

void detection(Park* p, WKFL_SLOT* frame) {
    WKFL_SLOT* s = getQueBuffer(p, descOf(frame));
    if (s == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] dectProcess failed.\n", chnOf(p));
        return;
    }
    const uint32_t now = nowMs();
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, now, descOf(s)->frmSeq);
    uint32_t nin = 0;
    for (uint32_t i = 0; i < p->detNum && nin < PDS_DET_OBJS; ++i) {
        if (!PDS_trackerEligible(&p->det[i])) continue;
        SOT_DETECTION& d = p->sotIn[nin++];
        std::memset(&d, 0, sizeof d);
        d.box = SOT_RECT{p->det[i].box.left, p->det[i].box.top, p->det[i].box.right,
                         p->det[i].box.bottom};
        const PDS_VEHICLE_REC* r = &p->det[i];
        std::memcpy(d.payload, &r, sizeof r);
    }
    SOT_DETECTIONS in{nin, p->sotIn};
    SOT_OUTPUT out{0, p->sotOut};
    int st = p->sot != nullptr ? SOT_process(p->sot, &in, &out) : -1;
    uint32_t n = 0;
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] getObjIdProcess fail, status %d\n", chnOf(p), st);
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Obj Alloc failed.\n", chnOf(p));
    } else {
        n = out.count;
        for (uint32_t i = 0; i < n; ++i) {
            const SOT_OUT_ITEM& e = p->sotOut[i];
            if (p->printResultEx)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] rzt id %d ruleId %d pos (%d,%d,%d,%d) state %d rgnNum %d\n",
                        chnOf(p), static_cast<int>(e.objId), e.rgnCount > 0 ? e.rgnIds[0] : 0,
                        e.box.left, e.box.top, e.box.right, e.box.bottom, e.state,
                        static_cast<int>(e.rgnCount));
            if (e.objId == 0) continue;
            Veh* v = findVeh(p, e.objId);
            if (v == nullptr && p->newVec && (e.state == 1 || e.state == 2)) {
                if (e.state == 2) PDS_LOG(OSA_LOG_WARN, "PDS,new vehicle.\n");
                v = vehAlloc(p);
                if (v == nullptr) {
                    PDS_LOG(OSA_LOG_ERR, "PDS VehicleDetObjAlloc Failed.\n");
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Point Process failed.\n", chnOf(p));
                    break;
                }
                v->userType = 1;
                listAddTail(&p->detHead, &v->lk);
                updateTracePoint(p, v, e);
                PDS_LLOG(p, OSA_LOG_INFO,
                         "PDS[chn:%d] New Vehicle id:%d ruleId:%d rect:(%d,%d,%d,%d)\n", chnOf(p),
                         static_cast<int>(v->id), v->ruleNum > 0 ? v->rules[0] : 0, v->box.left,
                         v->box.top, v->box.right, v->box.bottom);
            } else if (v != nullptr && e.state == 2) {
                updateTracePoint(p, v, e);
            } else if (v != nullptr && e.state == 3) {
                v->trackState = 3;
            }
        }
    }
    filterTargets(p, now);
    if (p->cascade == 2 && !p->ptzCtrl) linkCheck(p, s, now);
    driveCheck(p, s);
    userTargetsType2(p, s);
    for (uint32_t i = 0; i < n; ++i) {
        const SOT_OUT_ITEM& e = p->sotOut[i];
        if (e.objId == 0) continue;
        Veh* v = findVeh(p, e.objId);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] can't find obj, objId:%d.\n", chnOf(p),
                    static_cast<int>(e.objId));
            continue;
        }
        if (v->userType != 1) continue;
        if (e.state > 4)
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] invalid state:%d id:%d\n", chnOf(p), e.state,
                    static_cast<int>(e.objId));
        if (e.state == 3)
            judgeLost(p, v, s);
        else if (e.state == 2)
            judgePresent(p, v, s, now);
    }
    userTargetsType3(p, s, now);
    fillIdle(p, s);
    fillTrackResult(p, n, s);
    putResult(p, s);
}

// ---- recognition at close range -----------------------------------------------------------------
bool completeTest(const Park* p, const Veh* v) {
    return v->anlzCnt == PDS_PLATE_STORE ||
           (v->plateVotes >= p->modeSw[0] && v->typeVotes >= p->modeSw[1]);
}

void pickCarPlate(Park* p, Veh* v, WKFL_SLOT* frame) {
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    int s = 10;
    if (p->mode != PDS_MODE_ONE_OFF) {
        if (rule != nullptr && rule->noMove) {
            s = 10;
            int chosen = -1;
            int64_t bestD = -1;
            const int32_t cx = (v->box.left + v->box.right) / 2,
                          cy = (v->box.top + v->box.bottom) / 2;
            for (uint32_t i = 0; i < p->detNum; ++i) {
                const PDS_VEHICLE_REC& r = p->det[i];
                if (!(r.typeMask & 1u)) continue;
                const int32_t x = (r.box.left + r.box.right) / 2,
                              y = (r.box.top + r.box.bottom) / 2;
                if (!(x > v->box.left && x < v->box.right && y > v->box.top && y < v->box.bottom))
                    continue;
                const int64_t d = static_cast<int64_t>(x - cx) * (x - cx) +
                                  static_cast<int64_t>(y - cy) * (y - cy);
                if (bestD < 0 || d < bestD) {
                    bestD = d, chosen = static_cast<int>(i);
                    PDS_LOG(OSA_LOG_DBG, "carCenter:(%d,%d),carIndex:%d.\n", x, y, chosen);
                }
            }
            if (chosen >= 0) {
                PDS_pickPlateForCar(p->det, p->detNum, static_cast<uint32_t>(chosen));
                p->det[0] = p->det[chosen];
                p->detNum = 1;
                p->detPlates = (p->det[0].typeMask & 2u) ? 1 : 0;
            } else {
                p->detNum = p->detPlates = 0;
            }
        } else {
            s = PDS_ruleSensitivity(chnOf(p), rule != nullptr ? rule->sensitivity : 0);
        }
    }
    int idx = -1;
    bool accepted = false;
    if (p->detNum > 0 && p->detPlates > 0) {
        PDS_LOG(OSA_LOG_DBG, "sensitivity %d offset %d %d %d %d %d\n", s, s * 512 / 10,
                512 - s * 512 / 10, 512 + s * 512 / 10, 512 - s * 512 / 10, 512 + s * 512 / 10);
        idx = PDS_pickCentred(p->det, p->detNum, s);
        if (idx >= 0) {
            PDS_pickPlateForCar(p->det, p->detNum, static_cast<uint32_t>(idx));
            const PDS_VEHICLE_REC& r = p->det[idx];
            if ((r.typeMask & 2u) && r.plateText[0] != '\0' && r.plateEncoding <= 1) {
                PDS_LOG(OSA_LOG_DBG, "plateRect:ul(%d,%d), lr(%d, %d),plateIndex:%d.\n",
                        r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom, idx);
                accepted = true;
                v->validPlates++;
            } else {
                PDS_LOG(OSA_LOG_DBG,
                        !(r.typeMask & 2u)       ? "no plate\n"
                        : r.plateText[0] == '\0' ? "nul plate number\n"
                                                 : "plate encoding type %d is wrong\n",
                        r.plateEncoding);
            }
        }
        if (!accepted) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] no suitable plate and try to choose car\n", chnOf(p));
            idx = PDS_pickCentred(p->det, p->detNum, 0);
        }
    } else if (p->detNum > 0) {
        idx = PDS_pickCentred(p->det, p->detNum, 0);
    }
    if (idx >= 0 && static_cast<uint32_t>(idx) < PDS_MAX_RECORDS) {
        PDS_VEHICLE_REC& st = v->store[v->storeCount % PDS_PLATE_STORE];
        st = p->det[idx];
        if (!accepted) {
            st.plateBox = PDS_RECT{};
            std::memset(st.plateText, 0, sizeof st.plateText);
            st.typeMask &= ~2u;
        }
        const uint32_t held =
            v->storeCount + 1 < PDS_PLATE_STORE ? v->storeCount + 1 : PDS_PLATE_STORE;
        int best = -1, moved = 0, votes = 0;
        PDS_updateBestPlate(v->store, held, &best, &moved, &votes);
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] old best %d cur best %d move %d plateMaxRefTimes %d\n",
                chnOf(p), static_cast<int>(v->best), best, moved, votes);
        if (best != v->best && accepted) {
            if (v->bestFrame != nullptr) {
                PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] cur seq %d\n", chnOf(p),
                        static_cast<int>(descOf(frame)->frmSeq));
                unUseVideoData(p, v->bestFrame);
            }
            v->bestFrame = frame;
            extOf(frame)->useCnt++;
            v->best = best;
        }
        v->moved = moved;
        v->plateVotes = static_cast<uint16_t>(votes);
        v->storeCount++;
        uint32_t type = 0, tv = 0;
        PDS_voteVehicleType(v->store, held, &type, &tv);
        v->likelyType = type;
        v->typeVotes = static_cast<uint16_t>(tv);
    }
    v->anlzCnt++;
    PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] sndAnlzCnt:%d\n", chnOf(p), static_cast<int>(v->anlzCnt));
}

int pickPicReport(Park* p, Veh* v) {
    if (v->bestFrame == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] pickPicReport: bestFram is NULL\n", chnOf(p));
        return -1;
    }
    WKFL_SLOT* s = getQueBuffer(p, descOf(v->bestFrame));
    if (s == nullptr) return -1;
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, nowMs(), descOf(v->bestFrame)->frmSeq);
    PDS_VEHICLE_REC rec{};
    const uint32_t newest = v->storeCount > 0 ? (v->storeCount - 1) % PDS_PLATE_STORE : 0;
    LS_PTZ ptz{};
    const bool havePtz = readPtz(p, &ptz);
    const bool plateOk = v->plateVotes >= p->modeSw[0] && !v->moved && v->best >= 0;
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    PDS_ALARM_HEAD head{};
    if (p->mode == PDS_MODE_ONE_OFF) {
        rec = plateOk ? v->store[v->best] : v->store[newest];
        if (!plateOk)
            rec.plateBox = PDS_RECT{}, std::memset(rec.plateText, 0, sizeof rec.plateText),
            rec.typeMask &= ~2u;
        if (rec.plateType == 70 ||
            (p->modeSw[2] && PDS_isDropPlate(rec.plateType, rec.vehicleType))) {
            PDS_LOG(OSA_LOG_INFO, "small car with yellow plate or nonstandard plate\n");
            rec.plateBox = PDS_RECT{}, std::memset(rec.plateText, 0, sizeof rec.plateText),
            rec.typeMask &= ~2u;
        }
        head.ruleId = p->trackObj.ruleId, head.ruleType = p->trackObj.ruleType,
        head.index = p->trackObj.indexInGroup;
        head.word20 = 2;
        std::memcpy(head.uuid, p->trackObj.uuid, PDS_UUID_BYTES);
        rec.objId = p->trackObj.objId;
    } else {
        if (havePtz)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] get ptz(%d,%d,%d)\n", chnOf(p), ptz.pan, ptz.tilt,
                    ptz.zoom);
        if (v->storeCount == 0) {
            PDS_LOG(OSA_LOG_WARN,
                    "PDS[chn:%d] sorry, something error, do not recognize the plate number!\n",
                    chnOf(p));
            rec.box = PDS_RECT{256, 256, 768, 768};
        } else if (!plateOk) {
            PDS_LOG(
                OSA_LOG_INFO,
                "PDS[chn:%d] no plate result platecnt:%d doubleloc:%d move:%d plateRefTimes:%d\n",
                chnOf(p), static_cast<int>(v->validPlates), static_cast<int>(v->doubleLoc),
                v->moved, static_cast<int>(v->plateVotes));
            rec = v->store[newest];
            rec.plateBox = PDS_RECT{}, std::memset(rec.plateText, 0, sizeof rec.plateText),
            rec.typeMask &= ~2u;
        } else {
            rec = v->store[v->best];
            PDS_LOG(OSA_LOG_INFO,
                    "PDS[chn:%d] bestidx:%d plate:%s plateRefTimes:%d plateType:%d vehicleType:%d "
                    "vehicleTypeRefTimes:%d\n",
                    chnOf(p), static_cast<int>(v->best), rec.plateText,
                    static_cast<int>(v->plateVotes), rec.plateType, static_cast<int>(v->likelyType),
                    static_cast<int>(v->typeVotes));
        }
        rec.vehicleType = static_cast<uint16_t>(v->typeVotes >= p->modeSw[1] ? v->likelyType : 0);
        int drop = 0;
        if (v->storeCount > 0 && plateOk && (v->userType == 1 || v->userType == 3) &&
            rule != nullptr && p->ls != nullptr) {
            LS_RECT_PTZ src{{rec.box.left, rec.box.top, rec.box.right, rec.box.bottom},
                            ptz.pan,
                            ptz.tilt,
                            ptz.zoom};
            LS_RECT_PTZ dst{{}, p->preset.pan, p->preset.tilt, p->preset.zoom};
            if (LS_remapRect(p->ls, p->view, &src, &dst) != 0) {
                drop = 1;
            } else {
                WKFL_POINT pt{static_cast<int16_t>((dst.box.left + dst.box.right) / 2),
                              static_cast<int16_t>((dst.box.top + dst.box.bottom) / 2)};
                alignas(4) uint8_t poly[4 + 4 * PDS_RULE_POINTS];
                auto* g = reinterpret_cast<WKFL_POLYGON*>(poly);
                g->pointNum = rule->pointNum;
                for (uint32_t i = 0; i < rule->pointNum && i < PDS_RULE_POINTS; ++i) {
                    g->points[i] = WKFL_POINT{rule->pts[i][0], rule->pts[i][1]};
                    PDS_LOG(OSA_LOG_DBG, "point[%d](%d,%d)\n", static_cast<int>(i), rule->pts[i][0],
                            rule->pts[i][1]);
                }
                const bool inside = rule->ruleType == 5 || SDCom_isPointInRegion(&pt, g) != 0;
                if (inside)
                    PDS_LOG(OSA_LOG_INFO,
                            "pt(%d,%d) is inside rule region, ruleId:%d, ruleType:%d\n", pt.x, pt.y,
                            rule->ruleId, rule->ruleType);
                drop = inside ? 0 : 1;
                if (p->f.pdCfg.u.park.enVehiclePosComp) {
                    const int ov = PDS_rectOverlap(
                        v->box, PDS_RECT{dst.box.left, dst.box.top, dst.box.right, dst.box.bottom},
                        0);
                    const int sens = PDS_ruleSensitivity(chnOf(p), rule->sensitivity);
                    PDS_LOG(OSA_LOG_INFO,
                            "distant view rect:ul(%d,%d)lr(%d,%d) and maprect overlap:%d, "
                            "sensitivity:%d\n",
                            v->box.left, v->box.top, v->box.right, v->box.bottom, ov, sens);
                    if (ov < 70 - 7 * sens)
                        drop = 1;
                    else
                        PDS_LOG(OSA_LOG_INFO, "close view obj inside distant view rect\n");
                }
            }
        }
        const bool dropPlate = rec.plateType == 70 ||
                               (rec.vehicleType == 206 && v->typeVotes > 8) || drop ||
                               (p->modeSw[2] && PDS_isDropPlate(rec.plateType, rec.vehicleType));
        if (dropPlate) {
            PDS_LOG(OSA_LOG_INFO,
                    "small car with yellow plate or nonstandard plate or need dropPlate:%d\n",
                    drop);
            rec.plateBox = PDS_RECT{}, std::memset(rec.plateText, 0, sizeof rec.plateText),
            rec.typeMask &= ~2u;
        }
        if (drop) {
            PDS_LOG(OSA_LOG_INFO, "drop other vehicle attributes\n");
            rec.vehicleType = rec.logo = 0, rec.color = 0, rec.series = rec.year = 0;
            rec.plateType = rec.plateColor = 0;
            std::memset(rec.country, 0, sizeof rec.country);
        }
        head.ruleId = rule != nullptr ? rule->ruleId : 0,
        head.ruleType = rule != nullptr ? rule->ruleType : 0;
        head.index = v->cur != nullptr ? v->cur->shotIndex : 0;
        std::memcpy(head.uuid, v->uuid, PDS_UUID_BYTES);
        rec.objId = v->id;
    }
    head.detectState = 6;
    rec.alarmState = 1;
    rec.typeMask = (rec.typeMask & 2u) ? 3u : 1u;
    rec.taskType = v->taskType;
    if (havePtz)
        rec.pan = static_cast<uint32_t>(ptz.pan), rec.tilt = static_cast<uint32_t>(ptz.tilt),
        rec.zoom = static_cast<uint32_t>(ptz.zoom);
    PDS_rztAddAlarm(&z, &head, &rec);
    WKFL_wr32(z.buf + PDS_RZT_TIME, nowMs());
    PDS_LLOG(p, OSA_LOG_INFO,
             "PDS[chn:%d] Alarm id:%d, state:%d, ruleId:%d, index:%d, plateType:%d, plateNum:%s, "
             "vehicleRect:(%d,%d,%d,%d), "
             "plateRect(%d,%d,%d,%d)\n",
             chnOf(p), static_cast<int>(rec.objId), 1, static_cast<int>(head.ruleId),
             static_cast<int>(head.index), rec.plateType, rec.plateText, rec.box.left, rec.box.top,
             rec.box.right, rec.box.bottom, rec.plateBox.left, rec.plateBox.top, rec.plateBox.right,
             rec.plateBox.bottom);
    s->rztFlags = 2;
    sendSnap(p, s);
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d], OSA_quePut failed, status:%d.\n", chnOf(p), -1);
        OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
        return -1;
    }
    return 0;
}

void afterReport(Park* p, Veh* v) {
    if (v->userType == 2) {
        if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjFree failed.\n");
    } else if ((v->userType == 1 || v->userType == 3) && v->cur != nullptr) {
        v->cur->intervalStart = nowMs();
    }
}

void recognition(Park* p, WKFL_SLOT* frame) {
    Veh* v = locHeadVeh(p);
    if (v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] loclist is Empty\n", chnOf(p));
        PDS_LOG(OSA_LOG_ERR,
                p->mode == PDS_MODE_ONE_OFF ? "PDS[chn:%d] get one off anlyse result failed.\n"
                : p->mode == PDS_MODE_RECOG_PLATE ? "PDS[chn:%d] get double anlyse result failed.\n"
                                                  : "PDS[chn:%d] get anlyse result failed.\n",
                chnOf(p));
        setMode(p, PDS_MODE_DETECT);
        return;
    }
    pickCarPlate(p, v, frame);
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    const uint32_t snapType = v->cur != nullptr ? v->cur->snapType : 1;
    const PDS_PLAN* plan = v->cur != nullptr ? &v->cur->plan : nullptr;
    const bool noMove = rule != nullptr && rule->noMove;
    const auto keepBest = [&]() {
        if (v->bestFrame == nullptr) {
            v->bestFrame = frame;
            extOf(frame)->useCnt++;
        }
    };
    if (p->mode == PDS_MODE_RECOG_CAR && snapType == 3) {
        LocBlock& b = v->locb[3];
        int32_t zoom = b.firstZoom;
        if (v->validPlates > 0 && v->storeCount > 0) {
            const PDS_VEHICLE_REC& r = v->store[(v->storeCount - 1) % PDS_PLATE_STORE];
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] double zoom and plate reset x %d y %d w %d h %d\n", chnOf(p),
                        r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom);
            LS_INPUT in{{r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom},
                        p->view,
                        1,
                        static_cast<uint32_t>(b.firstZoom),
                        0};
            int st = p->ls != nullptr ? LS_LocPlateProcess(p->ls, &in, &b.res) : -1;
            if (st != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] locPlateProcess fail, status %d\n", chnOf(p), st);
                setMode(p, PDS_MODE_DETECT);
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] get anlyse result failed.\n", chnOf(p));
                return;
            }
            const int32_t m = plan != nullptr ? plan->mediumZoom : 10;
            if (b.res.target.zoom >= b.firstZoom)
                zoom = b.firstZoom + m * (b.res.target.zoom - b.firstZoom) / 10;
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] mid cam_zoom_mul %d, lastZoom %d, mediumMultiply %d\n",
                        chnOf(p), zoom, b.res.target.zoom, m);
        }
        b.res.target.zoom = zoom;
        b.res.target.zoomType = 1;
        setMode(p, PDS_MODE_LOC_PLATE);
        return;
    }
    if (p->mode == PDS_MODE_RECOG_CAR && !(plan != nullptr && plan->middleScale) && !noMove &&
        v->validPlates == 1) {
        setMode(p, PDS_MODE_LOC_PLATE);
        return;
    }
    if (!completeTest(p, v)) return;
    keepBest();
    if (pickPicReport(p, v) != 0) {
        if (p->mode == PDS_MODE_ONE_OFF)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_pickPicReport failed.\n", chnOf(p));
        return;
    }
    const uint32_t mode = p->mode;
    recogReset(p, v);
    if (mode == PDS_MODE_ONE_OFF) {
        if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjFree failed.\n");
        setMode(p, p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
        return;
    }
    setMode(p, PDS_MODE_DETECT);
    if (mode == PDS_MODE_RECOG_PLATE || !noMove) p->enable = 0;
    afterReport(p, v);
}

// ---- Process: the PTZ modes --------------------------------------------------------------------
Veh* headOrDetect(Park* p) {
    Veh* v = locHeadVeh(p);
    if (v == nullptr) {
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] loclist is Empty\n", chnOf(p));
        setMode(p, PDS_MODE_DETECT);
    }
    return v;
}

void modeWaitSelect(Park* p) {
    Veh* v = headOrDetect(p);
    if (v == nullptr) return;
    if (++p->mode1Cnt > 10 * static_cast<int32_t>(p->fps)) {
        recogReset(p, v);
        if (vehFree(p, v) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjClear failed.\n");
            return;
        }
        setMode(p, PDS_MODE_DETECT);
    }
}

void modeLocCar(Park* p) {
    Veh* v = headOrDetect(p);
    if (v == nullptr || v->cur == nullptr) {
        if (v != nullptr) setMode(p, PDS_MODE_DETECT), listDel(&v->loc);
        return;
    }
    Alarm* a = v->cur;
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
    if (b.presetMove) {
        if (p->printResult) PDS_LOG(OSA_LOG_INFO, "will call locPtzLoop\n");
        if (LS_locPtzLoop(p->ls, &b.res.target) != 0) return;
        if (t == 1) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] objUpdateTime %d\n", chnOf(p),
                    static_cast<int>(v->time));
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
    if (mid && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    if (b.firstZoom == 0) b.firstZoom = b.res.curZoom;
    setMode(p, mid ? PDS_MODE_REPORT_POS : PDS_MODE_RECOG_CAR);
}

// A locate or position entry of the head vehicle into a new slot of the current frame.
bool posEntry(Park* p, Veh* v, const WKFL_FRAME_REC* d, uint32_t detectState, bool withPtz,
              WKFL_SLOT** out) {
    WKFL_SLOT* s = getQueBuffer(p, d);
    if (s == nullptr) return false;
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, nowMs(), detectState == 5 ? 0 : d->frmSeq);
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
    if (withPtz && readPtz(p, &ptz))
        rec.pan = static_cast<uint32_t>(ptz.pan), rec.tilt = static_cast<uint32_t>(ptz.tilt),
        rec.zoom = static_cast<uint32_t>(ptz.zoom);
    PDS_rztAddAlarm(&z, &head, &rec);
    s->rztFlags = 2;
    *out = s;
    return true;
}

void modeLocPlate(Park* p, const WKFL_FRAME_REC* d) {
    Veh* v = headOrDetect(p);
    if (v == nullptr || v->cur == nullptr) return;
    const uint32_t t = v->cur->snapType < 4 ? v->cur->snapType : 1;
    LocBlock& b = v->locb[t];
    const auto reset = [&]() {
        if (v->bestFrame != nullptr) unUseVideoData(p, v->bestFrame), v->bestFrame = nullptr;
        std::memset(v->store, 0, sizeof v->store);
        v->best = -1, v->moved = 0;
        v->validPlates = v->storeCount = v->anlzCnt = 0;
        v->plateVotes = v->typeVotes = 0;
        v->doubleLoc = 1;
    };
    if (t == 3) {
        if (b.res.target.zoom < b.firstZoom) b.res.target.zoom = b.firstZoom;
        if (LS_locPtzLoop(p->ls, &b.res.target) != 0) return;
        b.presetMove = 1;
        setMode(p, PDS_MODE_REPORT_POS);
        reset();
        return;
    }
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
    if (!posEntry(p, v, d, v->cur->snapType == 1 ? 6 : 3, true, &s)) return;
    sendSnap(p, s);
    setMode(p, PDS_MODE_DETECT);
    listDel(&v->loc);
    const bool noMove = v->cur->rule != nullptr && v->cur->rule->noMove;
    afterReport(p, v);
    if (!noMove) p->enable = 0;
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OSA_quePut fail!\n", chnOf(p));
        OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
    }
}

int assignAlgProcPrms(Park* p, WKFL_SLOT* s) {
    WKFL_FRAME_REC* d = descOf(s);
    SlotExt* e = extOf(s);
    zvivs_pic_v2_t* img = &e->img;
    const uint32_t cs = WKFL_framePicture(d, 3, 0, s, &e->proc, img);
    if (cs == 0) {
        PDS_LOG(OSA_LOG_ERR, "pds's algorithm capture don't support this format[%u]!\n", d->format);
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_assignAlgProcPrms fail![%d]\n", chnOf(p), -1);
        return -1;
    }
    ivs_handle_t* h = p->f.handle;
    if (WKFL_trafficVideoInfo(&p->vinfo, d, cs, 0)) {
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] updateVideoInfo wh(%d, %d), stride %d, color_space %d\n",
                chnOf(p), d->width, d->height, d->stride, static_cast<int>(cs));
        int st = WKFL_frameVideoInfo(h, &p->vinfo);
        if (st != 0) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] UpdateVideoInfo falied,ErrorCode:%d.\n", chnOf(p),
                    st);
            return st;
        }
    }
    if (p->printYuv)
        PDS_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] width=%u,height=%u,stride=%u,sequence=%u,color_space=%u,yAddrV=%p,"
                "uAddrV=%p,vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
                chnOf(p), d->width, d->height, d->stride, d->frmSeq, cs,
                reinterpret_cast<void*>(d->virAddr),
                reinterpret_cast<void*>(d->virAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr, reinterpret_cast<void*>(d->phyAddr),
                reinterpret_cast<void*>(d->phyAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr);
    const uint32_t mode = e->mode;
    WKFL_framePerFrame(&e->proc, mode == 4 || mode == 5 || mode == 7 ? &p->prmRec : &p->prmDet);
    d->timeStamp = OSA_getTimeOfJiffies();
    if (h == nullptr || h->ProcessImageMulti == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ProcessImageMulti hVdsHandle %p\n", chnOf(p),
                static_cast<void*>(h));
        return -1;
    }
    zvivs_pic_v2_t* list[1] = {img};
    e->useCnt++;  // before the hand-in: the plug-in gives the image back from its own thread
    int st = h->ProcessImageMulti(h, 1, list, nullptr);
    if (st != 0) {
        e->useCnt--;
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ProcessImageMulti fail![%d]\n", chnOf(p), st);
        return st;
    }
    p->algIn++;
    return 0;
}

// ---- plug-in callbacks and the result thread
// ------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* p = static_cast<Park*>(user);
    if (p == nullptr) return -1;
    if (images == nullptr) return 0;
    OSA_mutexLock(p->f.lock);
    for (int32_t i = 0; i < count; ++i) {
        WKFL_SLOT* s = images[i] != nullptr ? WKFL_frameSlotOf(&p->f, images[i]->priv) : nullptr;
        if (s != nullptr) unUseVideoData(p, s);
    }
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

int32_t processDoneCb(void* user) {
    auto* p = static_cast<Park*>(user);
    if (p == nullptr || p->f.comm.resultTask.hSem == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "OSA_semPost is null\n");
        return -1;
    }
    if (WKFL_framePostDone(&p->f) != 0) {
        PDS_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

int32_t inputSignalCb(void*, void*) {
    return 0;
}

// false ends the batch.
bool handleItem(Park* p, const zvivs_vds_result_t* item) {
    p->algOut++;
    if (p->printResult)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d],GetResults: OutputframeSeq:%d, ObjNum:%d,CurTime:%u\n",
                chnOf(p), static_cast<int>(item->frame_index), item->obj_nr, nowMs());
    if (item->image == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pImg is null!\n", chnOf(p));
        return false;
    }
    WKFL_SLOT* s = WKFL_frameSlotOf(&p->f, item->image->priv);
    if (s == nullptr || s->desc == nullptr || s->result == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pPrivData is null!\n", chnOf(p));
        return false;
    }
    p->detNum = p->detPlates = 0;
    const int32_t n = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        if (o.type != ZVTRF_CLASS_VEHICLE) continue;
        if (p->printResult)
            PDS_LOG(
                OSA_LOG_INFO,
                "PDS[chn:%d] objId:%d, state:%d, subType:%d, rect:ul(%d,%d),lr(%d,%d), conf:%d\n",
                chnOf(p), static_cast<int>(o.id), o.state, o.sub_type, o.rect[0], o.rect[1],
                o.rect[2], o.rect[3], o.conf);
        if (p->detNum >= PDS_DET_OBJS) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Too Much Obj.\n", chnOf(p));
            break;
        }
        if (fillAlgResult(&p->det[p->detNum++], &o)) p->detPlates++;
    }
    const uint32_t taken = extOf(s)->mode;
    if (p->printResultEx)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] getResultFunc priv pdsMode %d, pdsMode %d\n", chnOf(p),
                static_cast<int>(taken), static_cast<int>(p->mode));
    if (taken == PDS_MODE_DETECT && p->mode == PDS_MODE_DETECT)
        detection(p, s);
    else if ((taken == 4 || taken == 5 || taken == 7) && p->mode == taken)
        recognition(p, s);
    return true;
}

int resultThread(void* arg) {
    auto* p = static_cast<Park*>(arg);
    bool clean = true;
    while (!WKFL_frameQuitting(&p->f)) {
        if (OSA_semPend(p->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            PDS_LOG(OSA_LOG_ERR, "OSA_semPend failed %d!!!\n", -1);
            continue;
        }
        if (WKFL_frameQuitting(&p->f)) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_getResultFunc Exit.\n", chnOf(p));
            break;
        }
        ivs_handle_t* h = p->f.handle;
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] algHandle is null\n", chnOf(p));
            continue;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d],GetResults failed, ErrorCode:%d.\n", chnOf(p), st);
            continue;
        }
        OSA_mutexLock(p->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i)
            if (items[i] == nullptr || !handleItem(p, items[i])) break;
        OSA_mutexUnlock(p->f.lock);
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ReleaseResults fail!\n", chnOf(p));
            clean = false;
            break;
        }
    }
    if (clean) PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] getResultFunc exit\n", chnOf(p));
    __atomic_store_n(&p->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration
// ---------------------------------------------------------------------------------
int debugCallback(int argc, char** argv, void* user);

int cmdIven(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    p->enable = WKFL_rd32(b);
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser enable %d\n", chnOf(p),
             static_cast<int>(p->enable));
    int st = ctrlVideoData(p, p->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0)
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_cmdIvenFunc ctrlVideoData fail, status %d\n",
                chnOf(p), st);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] update (IVEN) success. Enable:%d\n", chnOf(p),
            static_cast<int>(p->enable));
    return 0;
}

int cmdIsce(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 48) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ISCE body too short:%u\n", chnOf(p), len);
        return -1;
    }
    std::memcpy(p->scene, b, 48);
    char code[7] = {};
    std::memcpy(code, p->scene + 42, 6);  // a code the sender did not end stays within its field
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s countryCode %s\n", chnOf(p), "PDS_cmdIsceFunc", code);
    if (p->enable) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] %s pdsEnable %d\n", chnOf(p), "PDS_algHotSwap",
                static_cast<int>(p->enable));
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] %s algHotSwap fail\n", chnOf(p), "PDS_algHotSwap");
        return -1;
    }
    if (p->area != TRAFFIC_AREA_CN) {
        const uint32_t a = Traffic_getCountryArea(code);
        PDS_LOG(OSA_LOG_INFO, "set countryArea:%d\n", static_cast<int>(a));
        if (a != TRAFFIC_AREA_CN && a != p->area) {
            p->area = a;
            alignas(8) uint8_t rec[128] = {};
            WKFL_frameAlgHead(rec, 128, 0x2027);
            WKFL_wr32(rec + 8, a);
            int st = WKFL_frameAlgCmd(p->f.handle, rec);
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set country code to alg fail, status:%d.\n",
                        chnOf(p), st);
            PDS_LOG(OSA_LOG_INFO, "set country code done.\n");
        }
        if (p->area != TRAFFIC_AREA_CN) return 0;
    }
    alignas(8) uint8_t rec[64] = {};
    WKFL_frameAlgHead(rec, 64, 0x2013);
    WKFL_wr32(rec + 12, WKFL_rd32(p->scene + 4));
    int st = WKFL_frameAlgCmd(p->f.handle, rec);
    if (st != 0) PDS_LOG(OSA_LOG_WARN, "PDS set chnchar to alg fail, ErrorCode:%d.\n", st);
    return 0;
}

int cmdIset(Park* p, const uint8_t* b, uint32_t len) {
    if (len >= 4 && WKFL_rd32(b) > PDS_MAX_RULES) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] rules Out of range:%d.\n", chnOf(p),
                static_cast<int>(WKFL_rd32(b)));
        return -1;
    }
    if (PDS_cfgSetRules(&p->cfg, chnOf(p), b, len) != 0) return -1;
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d]: rulesTotal: %d.\n", chnOf(p),
             static_cast<int>(p->cfg.ruleNum));
    for (uint32_t i = 0; i < p->cfg.ruleNum; ++i) {
        const PDS_RULE& r = p->cfg.rules[i];
        PDS_LLOG(p, OSA_LOG_INFO,
                 "PDS[chn:%d] RuleCfg[%d] ruleId:%d enable:%d ruleType:%d pointNum:%d\n", chnOf(p),
                 static_cast<int>(i), r.ruleId, r.enable, r.ruleType, static_cast<int>(r.pointNum));
        for (uint32_t k = 0; k < r.pointNum && k < PDS_RULE_POINTS; ++k)
            PDS_LLOG(p, OSA_LOG_DBG, "PDS[chn:%d] RuleCfg[%d] (%d,%d)\n", chnOf(p),
                     static_cast<int>(i), r.pts[k][0], r.pts[k][1]);
    }
    PDS_REGION* regions = p->regions;
    int link = 0;
    const uint32_t n = PDS_cfgRegions(&p->cfg, chnOf(p), regions, &link);
    p->ruleLink = static_cast<uint32_t>(link);
    if (p->sot == nullptr) return -1;
    SOT_REGION* sr = p->sotRegions;
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(&sr[i], 0, sizeof sr[i]);
        sr[i].id = static_cast<int32_t>(regions[i].ruleId);
        sr[i].pointNum = regions[i].pointNum;
        for (uint32_t k = 0; k < regions[i].pointNum && k < 30; ++k)
            sr[i].points[k].x = regions[i].pts[k][0], sr[i].points[k].y = regions[i].pts[k][1];
    }
    if (SOT_setRegions(p->sot, n, sr) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to SetRegionInfo\n", chnOf(p));
        return -1;
    }
    if (SOT_reset(p->sot) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to resetScene\n", chnOf(p));
    const int st = vehClearAll(p);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Clear Intermediate product failed.\n", chnOf(p));
    setMode(p, p->cascade == 2 && p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
    if (p->ls != nullptr) {
        LS_PTZ ptz{};
        ptz.zoomType = 1;
        if (LS_getPtz(p->ls, &ptz) == 0)
            p->preset = ptz;
        else
            PDS_LOG(OSA_LOG_WARN, "PDS get preset ptz fail\n");
    }
    p->newVec = 1;
    return st;
}

int cmdShot(Park* p, const uint8_t* b, uint32_t len) {
    if (len >= 4 && WKFL_rd32(b) > PDS_MAX_RULES) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] snapShot param out of range:%d.", chnOf(p),
                static_cast<int>(WKFL_rd32(b)));
        return -1;
    }
    if (PDS_cfgSetPlans(&p->cfg, chnOf(p), b, len) != 0) return -1;
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] snapShotTotal:%d.\n", chnOf(p),
             static_cast<int>(p->cfg.planNum));
    for (uint32_t i = 0; i < p->cfg.planNum; ++i) {
        const PDS_PLAN& pl = p->cfg.plans[i];
        if (pl.shotCount == 0) continue;
        PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] SnapCfg[%d] ruleId:%d ruleType:%d scaler:%d/%d\n",
                 chnOf(p), static_cast<int>(i), pl.ruleId, pl.ruleType, pl.scalerNum, pl.scalerDen);
        for (uint32_t k = 0; k < pl.shotCount && k < PDS_PLAN_SHOTS; ++k)
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] SnapCfg[%d] snapType:%d interval:%d\n", chnOf(p),
                     static_cast<int>(i), pl.shotType[k], static_cast<int>(pl.interval[k]));
    }
    return 0;
}

int cmdSnpo(Park* p, const uint8_t* b, uint32_t len) {
    PDS_USER_TARGET* t = p->userTargets;
    uint32_t n = 0;
    if (PDS_parseUserTargets(b, len, t, PDS_DET_OBJS, &n) != 0) return -1;
    static const PDS_RULE kBuiltIn = {1, 1, 1, 10, 0, 0, 0, {}};
    const uint32_t now = nowMs();
    for (uint32_t i = 0; i < n; ++i) {
        Veh* v = vehAlloc(p);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS  User DetObjAlloc failed.\n ");
            return -1;
        }
        v->box = t[i].box;
        v->rules[0] = static_cast<uint8_t>(t[i].ruleId);
        v->ruleNum = 1;
        v->trackState = 2;
        v->time = now;
        if (t[i].userType == 1) {
            v->userType = 1;
            v->id = 0;
            listAddTail(&p->userHead, &v->lk);
        } else if (t[i].userType == 2) {
            v->userType = 2;
            v->taskType = t[i].taskType;
            std::memcpy(v->uuid, t[i].uuid, PDS_UUID_BYTES);
            Alarm* a = &v->alarms[1];
            a->shotIndex = t[i].shotIndex;
            a->snapType = t[i].alarmKind == 1 ? 1 : 3;
            a->state = 1;
            a->rule = &kBuiltIn;
            v->cur = a;
            LocBlock& lb = v->locb[a->snapType];
            lb.presetMove = 1;
            lb.res.target =
                LS_PTZ{1, static_cast<int32_t>(t[i].pan), static_cast<int32_t>(t[i].tilt),
                       static_cast<int32_t>(t[i].zoom), 1};
            v->id = PDS_nextUserTargetId(&p->nextUserId);
            listAddTail(&p->detHead, &v->lk);
        } else {
            v->userType = 3;
            v->taskType = t[i].taskType;
            v->id = PDS_nextUserTargetId(&p->nextUserId);
            listAddTail(&p->detHead, &v->lk);
        }
        PDS_LLOG(
            p, OSA_LOG_INFO,
            "PDS[chn:%d] UserTarget usrType:%d taskType:%d, id:%d ruleId:%d rect:(%d,%d,%d,%d)\n",
            chnOf(p), static_cast<int>(t[i].userType), t[i].taskType, static_cast<int>(v->id),
            static_cast<int>(t[i].ruleId), v->box.left, v->box.top, v->box.right, v->box.bottom);
    }
    return 0;
}

int cmdScal(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 13) return 0;
    const uint32_t staff = WKFL_rd32(b), w = WKFL_rd32(b + 4), h = WKFL_rd32(b + 8);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_cmdScalFunc staffType:%d\n", chnOf(p),
            static_cast<int>(staff));
    if (staff == 0)
        p->lsCfg.scalePercent = 30, p->lsCfg.staffType = 1;
    else if (staff == 1)
        p->lsCfg.scalePercent = b[12], p->lsCfg.staffType = 1;
    if (w != 0 && h != 0) p->lsCfg.checkWidth = w, p->lsCfg.checkHeight = h;
    if (p->ls != nullptr && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    return 0;
}

int cmdPcal(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 4) return 0;
    p->lsCfg.plateWidth = WKFL_rd32(b);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] CMD_TYPE_PCAL pixel:%d\n", chnOf(p),
            static_cast<int>(p->lsCfg.plateWidth));
    if (p->ls != nullptr && LS_locCfg(p->ls, &p->lsCfg) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] failed to LS_locCfg\n", chnOf(p));
    return 0;
}

int cmdSgts(Park* p, const uint8_t* b, uint32_t len) {
    if (p->cascade != 2) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] unsupport cmd:SGTS.\n", chnOf(p));
        return -1;
    }
    if (len < 20 + PDS_UUID_BYTES) return -1;
    const uint32_t id = WKFL_rd32(b), ruleId = WKFL_rd32(b + 4), ruleType = WKFL_rd32(b + 8);
    const uint32_t group = WKFL_rd32(b + 12), state = WKFL_rd32(b + 16);
    if (p->ptzCtrl) {
        if (state != 1 && state != 4) return 0;
        if (!listEmpty(&p->locHead)) {
            if (p->sot != nullptr) SOT_reset(p->sot);
            if (vehClearAll(p) != 0) PDS_LOG(OSA_LOG_ERR, "PDS clear detect obj failed.\n");
        }
        Veh* v = vehAlloc(p);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS  User DetObjAlloc failed.\n ");
            return -1;
        }
        v->id = id;
        Alarm* a = &v->alarms[ruleType < 10 ? ruleType : 0];
        a->shotIndex = group;
        v->cur = a;
        std::memcpy(v->uuid, b + 20, PDS_UUID_BYTES);
        p->trackObj.objId = id, p->trackObj.ruleId = ruleId, p->trackObj.ruleType = ruleType;
        p->trackObj.indexInGroup = group, p->trackObj.state = state;
        std::memcpy(p->trackObj.uuid, b + 20, PDS_UUID_BYTES);
        p->trackObj.uuid[PDS_UUID_BYTES] = '\0';
        listAddTail(&p->locHead, &v->loc);
        listAddTail(&p->detHead, &v->lk);
        PDS_LOG(
            OSA_LOG_INFO,
            "PDS[chn:%d] recv trackObj: id:%d, ruleId:%d, ruleType:%d, indexInGroup:%d, uuid:%s.\n",
            chnOf(p), static_cast<int>(id), static_cast<int>(ruleId), static_cast<int>(ruleType),
            static_cast<int>(group), p->trackObj.uuid);
        setMode(p, PDS_MODE_ONE_OFF);
        return 0;
    }
    if (state == 10) {
        Veh* v = findVeh(p, id);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] can't find obj id:%d.\n", chnOf(p),
                    static_cast<int>(id));
            return -1;
        }
        if (group == PDS_DRIVE_IN_INDEX) {
            if (v->linkedRule == ruleId) v->driveConfirmed = 1;
            return 0;
        }
        if (v->cur == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] obj no alarm, id:%d.\n", chnOf(p),
                    static_cast<int>(id));
            return -1;
        }
        const uint32_t have = v->cur->rule != nullptr ? v->cur->rule->ruleId : 0;
        if (have != ruleId) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ruleId wrong, recv ruleId:%d, alarm ruleId:%d.\n",
                    chnOf(p), static_cast<int>(ruleId), static_cast<int>(have));
            return -1;
        }
        v->cur->linkConfirmed = 1;
        return 0;
    }
    Veh* h = locHeadVeh(p);
    if (h == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] loclist is Empty,maybe time out.\n", chnOf(p));
        return -1;
    }
    if (h->id != id)
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] can't find obj, objId:%d.\n", chnOf(p),
                static_cast<int>(id));
    if (group == PDS_DRIVE_IN_INDEX || group == PDS_DRIVE_OUT_INDEX) {
        const bool in = group == PDS_DRIVE_IN_INDEX;
        if (in ? !(h->driveKind == 3 && h->driveIn) : !(h->driveKind == 4 && h->driveOut)) {
            PDS_LOG(OSA_LOG_ERR,
                    in ? "PDS[chn:%d] no drive in alarm, objId:%d.\n"
                       : "PDS[chn:%d] no drive out alarm, objId:%d.\n",
                    chnOf(p), static_cast<int>(id));
            return -1;
        }
        if (ruleId != h->linkedRule) {
            PDS_LOG(
                OSA_LOG_ERR,
                in ? "PDS[chn:%d] drive in alarm ruleId wrong, recv ruleId:%d, alarm ruleId:%d.\n"
                   : "PDS[chn:%d] drive out alarm ruleId wrong recv ruleId:%d, alarm ruleId:%d.\n",
                chnOf(p), static_cast<int>(ruleId), static_cast<int>(h->linkedRule));
            return -1;
        }
        h->linkTrackState = state;
        return 0;
    }
    if (h->cur == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set track state failed, pAlarmInfo is NULL.", chnOf(p));
        return -1;
    }
    const uint32_t have = h->cur->rule != nullptr ? h->cur->rule->ruleId : 0;
    if (have != ruleId || h->cur->shotIndex != group) {
        PDS_LOG(OSA_LOG_ERR,
                "PDS[chn:%d] track obj doesn't exit, objId:%d, alarm ruleId:%d, indexInGroup:%d.\n",
                chnOf(p), static_cast<int>(id), static_cast<int>(have),
                static_cast<int>(h->cur->shotIndex));
        return -1;
    }
    h->linkTrackState = state;
    return 0;
}

int cmdSfmt(Park* p, const uint8_t* b, uint32_t len) {
    if (len < 10) return -1;
    p->fmtW = WKFL_rd32(b), p->fmtH = WKFL_rd32(b + 4), p->mirror = b[8], p->flip = b[9];
    PDS_LOG(OSA_LOG_INFO, "PDS recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
            static_cast<int>(p->fmtW), static_cast<int>(p->fmtH), p->flip, p->mirror);
    p->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(p->fmtW);
    p->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(p->fmtH);
    const int st = setDefaultFormat(p);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] set video format fail\n", chnOf(p));
    p->view = p->flip ? 3 : 0;
    return st;
}

int handleCmd(Park* p, uint32_t tag, uint8_t* b, uint32_t len) {
    switch (tag) {
        case IVF_TAG('I', 'V', 'E', 'N'):
            return cmdIven(p, b, len);
        case IVF_TAG('I', 'S', 'C', 'E'):
            return cmdIsce(p, b, len);
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (len >= 1) p->partFlag = b[0];
            return 0;
        case IVF_TAG('I', 'S', 'E', 'T'):
            return cmdIset(p, b, len);
        case IVF_TAG('I', 'C', 'L', 'S'):
            if (len < 4) return -1;
            p->classType = WKFL_rd32(b);
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] classType:%d\n", chnOf(p),
                    static_cast<int>(p->classType));
            return 0;
        case IVF_TAG('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            const int n = WKFL_frameWords(b, len, words, argv);
            const int st = n < 0 ? -1 : debugCallback(n, argv, &p->f);
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] update (GNRL) fail! ret:%d\n", chnOf(p), st);
            else
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] update (GNRL) success.\n", chnOf(p));
            return st;
        }
        case IVF_TAG('S', 'H', 'O', 'T'):
            return cmdShot(p, b, len);
        case IVF_TAG('S', 'N', 'P', 'O'):
            return cmdSnpo(p, b, len);
        case IVF_TAG('S', 'N', 'C', 'T'):
            if (PDS_snapCtrlAdd(&p->snap, chnOf(p), b, len, nowMs()) != 0) return -1;
            return 0;
        case IVF_TAG('S', 'C', 'A', 'L'):
            return cmdScal(p, b, len);
        case IVF_TAG('P', 'C', 'A', 'L'):
            return cmdPcal(p, b, len);
        case IVF_TAG('S', 'E', 'L', 'C'):
            if (len < 4) return -1;
            if (p->mode == PDS_MODE_WAIT_SELECT)
                setMode(p, WKFL_rd32(b) != 0 ? PDS_MODE_LOC_CAR : PDS_MODE_DETECT);
            return 0;
        case IVF_TAG('S', 'G', 'T', 'S'):
            return cmdSgts(p, b, len);
        case IVF_TAG('S', 'W', 'S', 'T'):
            if (len < 4) return -1;
            p->slaveWait = WKFL_rd32(b);
            if (p->cascade == 2) setMode(p, p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
            return 0;
        case IVF_TAG('S', 'N', 'P', 'V'):
            if (len < 4) return 0;
            p->newVec = WKFL_rd32(b) != 0;
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] NewVecEnable:%d\n", chnOf(p),
                     static_cast<int>(p->newVec));
            return 0;
        case IVF_TAG('S', 'F', 'M', 'T'):
            return cmdSfmt(p, b, len);
        case IVF_TAG('M', 'O', 'D', 'E'):
            if (len < 4) return -1;
            std::memcpy(p->modeSw, b, 4);
            PDS_LOG(OSA_LOG_INFO,
                    "PDS recv extend modulecfg, plateConfThr:%d, vehicleTypeConfThr:%d\n",
                    p->modeSw[0], p->modeSw[1]);
            if (p->modeSw[0] == 0) p->modeSw[0] = 9;
            return 0;
        default:
            return 0;
    }
}

// ---- console -----------------------------------------------------------------------------------
const char* const kHelp[] = {
    "help info:",
    "---------------------------------------------------------------------------",
    "print:",
    "   yuvinfo  [on/off] : print input yuv info",
    "   resultex [on/off] : all track obj info for each frame",
    "   result   [on/off] : print proc, result and process cost per frame, free ",
    "                       and report info",
    "log:",
    "   save              : save log to file immediately",
    "   enable   [on/off] : enable or disable log",
    "save        [path]   : save yuv data to path, path[/var/tmp, /home]",
    "alg         [cmd]    : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
    "algParam    [param]  : alg (*SetParamConsole), param[DebugApp/DebugOD...]  ",
};

int help() {
    PDS_LOG(OSA_LOG_INFO, "PDS build %s %s\n", __DATE__, __TIME__);
    for (const char* l : kHelp) PDS_LOG(OSA_LOG_INFO, "%-76s\n", l);
    PDS_LOG(OSA_LOG_INFO, "%s\n",
            "---------------------------------------------------------------------------");
    return 0;
}

int debugCallback(int argc, char** argv, void* user) {
    auto* p = static_cast<Park*>(user);
    if (argv == nullptr || p == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "PDS_debugCallback");
        return -1;
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc < 2) return help();
    const std::string cmd = argv[0];
    const bool on = argc >= 3 && std::strcmp(argv[2], "on") == 0;
    if (cmd == "print") {
        if (argc < 3) return help();
        const std::string w = argv[1];
        if (w == "yuvinfo") {
            p->printYuv = on;
            PDS_LOG(OSA_LOG_INFO, "printYuv:%d\n", p->printYuv);
        } else if (w == "result") {
            p->printResult = on;
            PDS_LOG(OSA_LOG_INFO, "printResult:%d\n", p->printResult);
        } else if (w == "resultex") {
            p->printResultEx = on;
            PDS_LOG(OSA_LOG_INFO, "printResultEx:%d\n", p->printResultEx);
        } else if (w == "printall") {
            p->printYuv = p->printResult = p->printResultEx = on;
            PDS_LOG(OSA_LOG_INFO,
                    "debugPrint:%d, hQueBuffer:%d hQueResult:%d, algIn %d, algOut %d\n", on ? 1 : 0,
                    OSA_queGetCount(p->f.comm.hFrameQueFree),
                    OSA_queGetCount(p->f.comm.hFrameQueFull), static_cast<int>(p->algIn),
                    static_cast<int>(p->algOut));
        } else {
            return help();
        }
        return 0;
    }
    if (cmd == "save") {
        if (std::strlen(argv[1]) < sizeof p->savePath) {
            std::snprintf(p->savePath, sizeof p->savePath, "%s", argv[1]);
            p->saveFlag = 1;
        } else {
            PDS_LOG(OSA_LOG_ERR, "saveYuv src len error\n");
        }
        return 0;
    }
    if (cmd == "alg" || cmd == "algParam") {
        ivs_handle_t* h = p->f.handle;
        int st;
        if (cmd == "alg") {
            st = h != nullptr && h->common.Debug != nullptr
                     ? h->common.Debug(&h->common, argc - 1, argv + 1)
                     : -1;
            if (st != 0) PDS_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], st);
        } else {
            st = h != nullptr && h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "alg SetParamConsole [%s] fail! ret:%d\n", argv[1], st);
        }
        return st;
    }
    if (cmd == "log") {
        if (std::strcmp(argv[1], "save") == 0) {
            if (p->llog != nullptr) PDS_logSave(p->llog);
        } else if (std::strcmp(argv[1], "enable") == 0 && argc >= 3) {
            if (p->llog != nullptr) LLog_enable(p->llog, on ? 1 : 0);
            PDS_LOG(OSA_LOG_INFO, "set log enable %d\n", on ? 1 : 0);
        }
        return 0;
    }
    if (cmd == "ot") {
        if (argc < 3) return help();
        const uint32_t flag = on ? 1 : 0;
        if (p->sot != nullptr) SOT_control(p->sot, 0, &flag);
        return 0;
    }
    return help();
}

// ---- bring-up and teardown ----------------------------------------------------------------------
int amendCaps(WKFL_FRAME* f) {
    f->caps.scene_mask = 256;
    f->caps.source_mode = ZVIVS_SOURCE_PICTURE;
    f->caps.func_mask = 0x7F81;
    return 0;
}

const size_t kNeeds[] = {ZVIVS_SLOT_GET_RESULTS, ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
                         ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE,
                         ZVIVS_SLOT_UPDATE_ALG_INFO};
// A callback the plug-in refuses is only logged: the module runs on without it.
const wkfl::Callback kCallbacks[] = {
    {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseImgCb),
     wkfl::warn("PDS[chn:%d] RegReleaseImageCallBack Failed, ErrorCode=%d!\n", wkfl::kChn), true},
    {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(processDoneCb),
     wkfl::warn("PDS[chn:%d] RegProcessDoneCallBack Failed, ErrorCode=%d!\n", wkfl::kChn), true},
    {ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(inputSignalCb),
     wkfl::warn("PDS[chn:%d] RegInputSignalCallback Failed, ErrorCode=%d!\n", wkfl::kChn), true},
};

// Open to CreateHandle while "IVS_CFG_FILE" holds this instance's file; a failed CreateHandle
// only warns (the missing handle fails at its entries).
const wkfl::Plugin kPlugin = {
    .open = wkfl::err("PDS[chn:%d] ALG DLOpen fail status:%d\n", wkfl::kChn),
    .init = wkfl::err("PDS[chn:%d] ZVIVS_VDS_Init failed. status:%d\n", wkfl::kChn),
    .getCap = wkfl::err("PDS[chn:%d] ZVIVS_VDS_GetCap failed. status:%d\n", wkfl::kChn),
    .create = wkfl::warn("PDS[chn:%d] ZVIVS_VDS_CreateHandle Failed, ErrorCode=%d!\n", wkfl::kChn),
    .missing = wkfl::err("PDS[chn:%d] ZVIVS_VDS_CreateHandle Handle is NULL!\n", wkfl::kChn),
    .cfgEnv = wkfl::err("PDS[chn:%d] Setting PDS_CFG_FILE failed!\n", wkfl::kChn),
    .made = wkfl::info("PDS[chn:%d] Create Handle Success.\n", wkfl::kChn),
    .more = kCallbacks,
    .moreNum = sizeof kCallbacks / sizeof kCallbacks[0],
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .createFail = wkfl::Create::Warns,
};

int preInit(Park* p) {
    const ANLS_PD_PARK_CFG& pc = p->f.pdCfg.u.park;
    const bool overseas = p->area <= 23 && Traffic_isOverseasArea(p->area);
    char base[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(base, pc.cfgFilePath, ANLS_TEXT_MAX);
    std::string cfg = overseas ? std::string(base) + "_overseas" : std::string(base);
    const char* defLib =
        overseas ? "libzvivs_sdk_vds_traffic_overseas.so" : "libzvivs_sdk_vds_traffic.so";
    if (p->area != TRAFFIC_AREA_CN && OSA_fileAccess(kv::cameraPath(cfg).c_str(), 5) != 0) {
        PDS_LOG(OSA_LOG_WARN, "PDS alg cfg file not exist, use default cfg.\n");
        cfg = std::string(base) + "_overseas";
    }
    if (cfg.size() >= kPathMax) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] alg cfg path too long\n", chnOf(p));
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s countryArea %d\n", chnOf(p), "PDS_preInit",
            static_cast<int>(p->area));
    char lib[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(lib, pc.algFilePath, ANLS_TEXT_MAX);
    const std::string libFile = lib[0] != '\0' ? std::string(lib) : std::string(defLib);
    if (wkfl::plugin(&p->f, kPlugin, {libFile.c_str(), cfg.c_str(), true, wkfl::CfgMode::Env}) != 0)
        return -1;
    int st;
    std::memset(p->algInfo, 0, sizeof p->algInfo);
    WKFL_frameAlgHead(p->algInfo, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(p->f.handle, p->algInfo)) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] UpdateAlgorithmInfo Failed, ErrorCode:%d.\n", chnOf(p),
                st);
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Vds Alg Init Success.\n", chnOf(p));
    WKFL_frameVideoMax(&p->vinfo, p->f.svcCfg.viGrpCfg.fmt[0].imgFormat, 1000);
    ivs_handle_t* h = p->f.handle;
    st = WKFL_frameVideoInfo(h, &p->vinfo);
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] UpdateVideoInfo falied,ErrorCode:%d.\n", chnOf(p), st);
        return -1;
    }
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1;
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Enable Alg failed, status:%d!\n", chnOf(p), st);
        return -1;
    }
    WKFL_frameFuncMask(&p->prmDet, 1);
    WKFL_frameFuncMask(&p->prmRec, 0x7F81);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Preinit done.\n", chnOf(p));
    return 0;
}

// ---- set-up and teardown ------------------------------------------------------------------------
// The modes of the product entry, the slots, the vehicle buffers, the plug-in (chosen by the
// country area), the location service, the tracker, the first format and the local log.
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    auto fail = [&](const char* msg) {
        PDS_LOG(OSA_LOG_ERR, msg, chnOf(p));
        return -1;
    };
    const ANLS_PD_PARK_CFG& pc = f->pdCfg.u.park;
    p->cascade = pc.cascadeType;
    PDS_LOG(OSA_LOG_INFO,
            "Create Park Service: chnId:%d, ptzCtrlchnMask:%d, cascadeType:%d, "
            "ptzCoordinateSysType:%d, enVehiclePosComp:%d\n",
            chnOf(p), pc.ptzCtrlChnMask, pc.cascadeType, pc.ptzCoordinateSysType,
            pc.enVehiclePosComp);
    p->ptzCtrl = f->chn < 8 ? (pc.ptzCtrlChnMask >> f->chn) & 1u : 0u;
    p->mode = 0xffffffffu;
    p->fps = static_cast<uint16_t>(pc.detectFps);
    if (pc.cascadeType == 2) {
        p->slaveWait = p->ptzCtrl;
        p->mode = p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT;
    } else {
        p->mode = PDS_MODE_DETECT;
    }
    p->skip = 1;
    listInit(&p->detHead);
    listInit(&p->locHead);
    listInit(&p->userHead);
    const uint32_t rsize = IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA;
    if (WKFL_frameSlotsInit(f, WKFL_FRAME_REC_SIZE, rsize) != 0)
        return fail("create hQueBuffer fail! ret:%d\n");
    for (uint16_t i = 0; i < f->slotNum; ++i) f->slots[i].ext = &p->ext[i];
    OSA_QueAttrs qa{};
    qa.maxElems = PDS_DET_OBJS;
    if (OSA_queCreate(&qa, &p->detQue) != 0) {
        p->detQue = nullptr;
        return fail("create hQueDetObjBuffer fail! ret:%d\n");
    }
    p->objs = static_cast<Veh*>(OSA_memUCallocAlign(sizeof(Veh) * PDS_DET_OBJS, 0));
    if (p->objs == nullptr) return fail("PDS,Vehicle Detect Objs memAlloc Failed.\n");
    for (uint32_t i = 0; i < PDS_DET_OBJS; ++i)
        if (OSA_quePut(p->detQue, &p->objs[i], OSA_TIMEOUT_NONE) != 0)
            return fail("PDS,put que failed.\n");
    p->det = static_cast<PDS_VEHICLE_REC*>(
        OSA_memUCallocAlign(sizeof(PDS_VEHICLE_REC) * PDS_DET_OBJS, 0));
    p->sotIn =
        static_cast<SOT_DETECTION*>(OSA_memUCallocAlign(sizeof(SOT_DETECTION) * PDS_DET_OBJS, 0));
    p->sotOut =
        static_cast<SOT_OUT_ITEM*>(OSA_memUCallocAlign(sizeof(SOT_OUT_ITEM) * PDS_DET_OBJS, 0));
    if (p->det == nullptr || p->sotIn == nullptr || p->sotOut == nullptr)
        return fail("PDS,VehicleDetResult memalloc failed.\n");
    char code[4] = {};
    std::memcpy(code, f->pdInfo.countryCode, 3);
    p->area = Traffic_getCountryArea(code);
    if (preInit(p) != 0) return fail("Pds PreInit failed\n");
    if (p->ptzCtrl) {
        LS_CREATE_PARAM lp{};
        lp.ptzChn = f->chn;
        lp.mounting = pc.ptzCoordinateSysType == 1 ? 1 : 0;
        if (LS_locCreate(&lp, &p->ls) != 0) {
            p->ls = nullptr;
            return fail("PDS[chn:%d] LS_locCreate failed\n");
        }
    }
    SOT_TRACKER_PARAM tp{};
    tp.frameRate = 10;
    tp.trackerId = f->chn;
    tp.maxTracks = PDS_DET_OBJS;
    if (SOT_createHandle(&p->sot, &tp) != 0) {
        p->sot = nullptr;
        return fail("PDS[chn:%d] SD_OT_Create failed\n");
    }
    if (setDefaultFormat(p) != 0) return fail("PDS SetFormat failed\n");
    p->nextUserId = PDS_USER_ID_FIRST;
    p->modeSw[0] = 9;
    if (pc.localLogPath[0] != '\0') {
        LLOG_PARAM lp{};
        std::memcpy(lp.dir, pc.localLogPath, sizeof lp.dir - 1);
        lp.maxFileCnt = 14;
        if (LLog_create(&lp, &p->llog) == 0)
            LLog_enable(p->llog, 0);
        else
            p->llog = nullptr;
    }
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser create\n", chnOf(p));
    return 0;
}

int stop(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Analyser delete\n", chnOf(p));
    const int st = ctrlVideoData(p, SI_CTRL_PAUSE);
    if (st != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] stop vsf videoData fail! ret:%d\n", chnOf(p), st);
    return 0;
}

// The location service and the tracker go before the plug-in.
int detach(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pds result task exit success\n", chnOf(p));
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Alg DeInit.\n", chnOf(p));
    if (p->ls != nullptr) {
        int st = LS_locDel(p->ls);
        if (st != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] LS_locDel fail! ret:%d\n", chnOf(p), st);
        else
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] LS_locDel success.\n", chnOf(p));
        p->ls = nullptr;
    }
    if (p->sot != nullptr) {
        int st = SOT_destroyHandle(p->sot);
        if (st != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] SD_OT destroy fail! ret:%d\n", chnOf(p), st);
        else
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] SOT_destroyHandle success.\n", chnOf(p));
        p->sot = nullptr;
    }
    return 0;
}

// Frames still counted as used (a kept best frame) go back to the channel.
void release(WKFL_FRAME* f) {
    auto* p = wkfl::as<Park>(f);
    if (f->slots != nullptr)
        for (uint16_t i = 0; i < f->slotNum; ++i)
            if (p->ext[i].useCnt > 0) {
                p->ext[i].useCnt = 0;
                releaseVideoData(p, reinterpret_cast<WKFL_FRAME_REC*>(f->slots[i].desc));
            }
    if (p->detQue != nullptr) OSA_queDelete(p->detQue);
    if (p->objs != nullptr) OSA_memUFree(p->objs);
    if (p->det != nullptr) OSA_memUFree(p->det);
    if (p->sotIn != nullptr) OSA_memUFree(p->sotIn);
    if (p->sotOut != nullptr) OSA_memUFree(p->sotOut);
    if (p->llog != nullptr && LLog_destroy(p->llog) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS_logDeInit fail, status %d\n", -1);
}

int command(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    return handleCmd(wkfl::as<Park>(f), hdr->tag, reinterpret_cast<uint8_t*>(hdr + 1),
                     hdr->bodyLen);
}

int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ViGrp config error \n", f->chn);
        return 0;
    }
    return static_cast<int>(IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA);
}

}  // namespace

extern "C" {

int PDS_isDropPlate(uint32_t plateType, uint32_t vehicleType) {
    if (plateType != 2 && plateType != 3 && plateType != 47) return 0;
    switch (vehicleType) {
        case 0:
        case 4:
        case 5:
        case 7:
        case 8:
        case 10:
        case 13:
        case 14:
        case 16:
        case 17:
            return 1;
        default:
            return vehicleType >= 202 && vehicleType <= 211 ? 1 : 0;
    }
}

}  // extern "C"

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* p = wkfl::as<Park>(f);
    OSA_mutexLock(p->f.lock);
    int st = 0;
    const auto drop = [&](int rc) {
        releaseVideoData(p, d);
        OSA_mutexUnlock(p->f.lock);
        return rc;
    };
    if (!p->enable) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] disable\n", chnOf(p));
        return drop(0);
    }
    if (p->ptzCtrl) {
        if (p->ls == nullptr) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] hLsHandle is null\n", chnOf(p));
            return drop(0);
        }
        int busy = 0;
        if ((st = LS_locIsBusy(p->ls, &busy)) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] LS_locIsBusy fail, status %d\n", chnOf(p), st);
            return drop(st);
        }
        if (busy) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] isBusy %u\n", chnOf(p), static_cast<unsigned>(busy));
            return drop(0);
        }
    }
    if (p->skip > 0) {
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] WKFL_pdsProcess skipCnt %d\n", chnOf(p),
                static_cast<int>(p->skip));
        p->skip--;
        return drop(0);
    }
    WKFL_SLOT* s = getQueBuffer(p, d);
    if (s == nullptr) return drop(-1);
    SlotExt* e = extOf(s);
    e->mode = p->mode;
    e->useCnt++;
    if (p->printResultEx)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pdsMode %d\n", chnOf(p), static_cast<int>(p->mode));
    switch (p->mode) {
        case PDS_MODE_DETECT:
        case PDS_MODE_RECOG_CAR:
        case PDS_MODE_RECOG_PLATE:
        case PDS_MODE_ONE_OFF:
            assignAlgProcPrms(p, s);
            break;
        case PDS_MODE_WAIT_SELECT:
            modeWaitSelect(p);
            break;
        case PDS_MODE_LOC_CAR:
            modeLocCar(p);
            break;
        case PDS_MODE_LOC_PLATE:
            modeLocPlate(p, d);
            break;
        case PDS_MODE_REPORT_POS:
            modeReportPos(p, d);
            break;
        default:
            break;
    }
    unUseVideoData(p, s);
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

// The analyse record of a slot as the one section of an fmm block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* p = wkfl::as<Park>(f);
    void* v = nullptr;
    if (OSA_queGet(p->f.comm.hFrameQueFull, &v, waitMs) != 0 || v == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(v);
    auto* o = static_cast<uint8_t*>(out);
    if (s->result == nullptr || s->desc == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "pDataInfo is null, %p, %p\n", s->result,
                static_cast<void*>(s->desc));
    } else {
        if (p->printYuv)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] WKFL_pdsGetResult: seq %d, rztFlags %d\n", chnOf(p),
                    static_cast<int>(descOf(s)->frmSeq), static_cast<int>(s->rztFlags));
        WKFL_wr32(o, 8);
        WKFL_wr32(o + 4, 0);
        if (s->rztFlags & 2u) {
            const auto* rec = static_cast<const uint8_t*>(s->result);
            uint32_t len = WKFL_rd32(rec) + PDS_RZT_HEAD_BYTES;
            if (len > kRecCap) len = kRecCap;
            WKFL_trafficFmmResult(o, IVF_fmmCalcSize(1) + PDS_RESULT_EXTRA, PDS_AREA_TYPE, rec, len,
                                  "PDS");
        }
    }
    if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] [%s] OSA_quePut failed \n", chnOf(p),
                "WKFL_pdsGetResult");
        return -1;
    }
    return 0;
}

const WKFL_MODULE kPark = {
    .k = {"pds", "%s_%d", PDS_MAGIC, PDS_SLOTS, "PDS_getResultFunc", 0, "ASSERT\r\n", "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Park>,
    .free = wkfl::freeOf<Park>,
    .nullParam =
        wkfl::err("Param err: create bmd object failed, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("Param err: create bmd object failed, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("Alloc err: create PPS object failed\n"),
    .noLock = wkfl::err("create mutex fail! ret:%d\n"),
    .svcCfg = wkfl::err("Get svc config failed \n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .resultLoop = resultThread,
    .noSem = wkfl::err("PDS[chn:%d] OSA_thrCreateEx failed, status=%d!\n", wkfl::kChn),
    .noThread = wkfl::err("PDS[chn:%d] OSA_thrCreateEx failed, status=%d!\n", wkfl::kChn),
    .console = debugCallback,
    .consoleFail = wkfl::err("PDS[chn:%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .consoleSoft = true,
    .createFailed = wkfl::err("WKFL_parkCreate fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("OSA_semPost failed!\n"),
    .unregisterFail = wkfl::err("PDS[chn:%d] IVF_debugUnRegister fail\n", wkfl::kChn),
    .destroyFail = wkfl::err("PDS[chn:%d] Vds Destroy failed, status:%d!\n", wkfl::kChn),
    .keptLine = wkfl::err("PDS plug-in kept: it could not be destroyed\n"),
    .uninitFail = wkfl::err("PDS[chn:%d] ZVIVS_VDS_UnInit fail! status:%d\n", wkfl::kChn),
    .uninitOk = wkfl::info("PDS[chn:%d] Vds Destroy Success.\n", wkfl::kChn)
                    .then("PDS[chn:%d] Vds Uninit success.\n"),
    .deleted = wkfl::info("WKFL_pdsDelete Successful.\n"),
    .nullMsg = wkfl::err("PDS[chn:%d] param invaild\n", wkfl::kChn),
    .received = wkfl::info("PDS[chn:%d] pds config receive cmd=%s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("PDS[chn:%d] config done cmd=%s\n", wkfl::Args::ChnTag),
    .command = command,
    .feed = feed,
    .result = result,
    .size = resultSize,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

extern "C" const WkfBox* WKFL_pdsRow(void) {
    return wkfl::rowOf<kPark>();
}
