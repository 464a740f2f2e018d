// The traffic-incident (TID) workflow, row 14 of the workflow table, scenes 91 (traffic events)
// and 131 (road damage): the incident plug-in judges the user's rules on a calibrated road; beside
// it the article and fire sub-algorithms may run on the same video. The frames are shared among
// the three (each slot counts its holders) and their alarms merge into one result layout
// (workflow_tid.h). Lanes, rules and calibration arrive as "ISCE", "ISET", "TCAL" and "SCAL".
#include "app/workflows/workflow_tid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/calibration/zvivs_cali.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/workflows/traffic_subalg.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"

// Frames enter through feed, which copies each frame record into a slot and lets handIn pass that
// slot to one of three analysers. Incident results are fetched by resultThread after doneCb wakes
// it, while article and fire results arrive through subResult. Both paths fill the detection list
// of their source, take a result slot, write events into it and end in finish, which queues it for
// the reader. The module lock f.lock covers hand-in and conversion; relMutex covers only the
// holder counts, so a release callback can run during a hand-in. Lanes have to arrive before the
// rules that name them, because rules are resolved against the stored lane table.
#define TID_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x54494453u;
// Sizes both the frame array and its queue, so the queue has room for all slots at once and
// returning one does not have to wait for space.
constexpr uint16_t kSlots = 24;

// The plug-in records the workflow builds.
struct SceneRec {   // UpdateSceneInfo
    uint32_t size;  // 576
    uint32_t kind;  // 2
    uint8_t reserved8[448];
    // Points at the lanes member of the same Tid object, so the two records live and die together.
    const void* lanes;  // 456: the lane record
    uint8_t reserved464[112];
};
struct LaneLines {
    TidPolyline left, right;
};
struct LaneFlags {
    uint32_t left, right;
};
// Parallel arrays: index i in lines, flags and ids describes the same lane. With 8 lanes, lines
// take 8 x 248 bytes and end at 1992, flags take 64 bytes and end at 2056, and the ids follow.
struct LanesRec {
    uint32_t size;   // 2224
    uint32_t count;  // lanes filled
    LaneLines lines[TID_LANES_MAX];
    LaneFlags flags[TID_LANES_MAX];
    uint32_t ids[TID_LANES_MAX];
    uint8_t reserved[136];
};
// The wordN members carry their byte offset as their name, so a changed reserved array makes the
// name wrong as well as the layout; the assertions below catch it.
struct BaseCfg {  // the detection base configuration
    zvivs_vds_algorithm_t head;
    uint8_t reserved8[24];
    uint32_t pointNum;  // 32
    int16_t points[4][2];
    uint8_t reserved52[2332];
    uint32_t word2384;
    uint8_t reserved2388[172];
};
struct PtrCmd {  // 0x2007: the calibration handle
    zvivs_vds_algorithm_t head;
    const void* ptr;
    uint8_t reserved[48];
};
struct SensCmd {  // 0x200d
    zvivs_vds_algorithm_t head;
    uint32_t value;
    uint8_t reserved[116];
};
// Every incident detail record starts so; type 2 swaps the last two.
struct DetailHead {
    uint32_t size, code, ruleId, enable;
};
// A sub-algorithm's detail record.
struct SubDetail {
    uint32_t size, code, word8, enable;
    uint32_t word16, word20, word24;
    uint8_t reserved28[136];
    uint32_t word164, word168, word172;
    uint8_t reserved176[120];
};
// The extra record of a vehicle-flow alarm.
struct FlowExtra {
    uint32_t reserved0;
    uint32_t kind;  // 4: 0x90001
    uint8_t reserved8[16];
    uint32_t laneId;  // 24: 1..8
    uint8_t reserved28[8];
    uint8_t stats[28];  // 36: vehicleNum .. queueLen
};
// "TCAL" and "SCAL".
struct CaliLine {
    uint32_t length;
    int16_t line[4];
    uint8_t reserved[4];
};
// The body may be shorter than this struct when fewer lines are sent: 132 bytes with none, 148
// with one, 164 with both. cmdCalibrate checks the length against the line count.
struct CaliBody {
    uint8_t region[124];
    uint32_t lineNum;  // 124
    uint8_t reserved[4];
    CaliLine lines[2];  // 132
};
// Question and answer share the body: the caller sends the line, and cmdTestLine writes the length
// back into bytes 8 to 11 of the same buffer.
struct TestLineBody {
    int16_t line[4];
    uint32_t length;  // 8: answered
};
// These records are exchanged as raw bytes, so a shifted member would still compile and merely be
// read from the wrong place. The assertions turn such a shift into a build error.
static_assert(sizeof(SceneRec) == 576 && offsetof(SceneRec, lanes) == 456, "scene record");
static_assert(sizeof(LanesRec) == 2224 && offsetof(LanesRec, lines) == 8 &&
                  offsetof(LanesRec, flags) == 1992 && offsetof(LanesRec, ids) == 2056,
              "lane record");
static_assert(sizeof(BaseCfg) == 2560 && offsetof(BaseCfg, pointNum) == 32 &&
                  offsetof(BaseCfg, points) == 36 && offsetof(BaseCfg, word2384) == 2384,
              "base configuration");
static_assert(sizeof(PtrCmd) == 64 && offsetof(PtrCmd, ptr) == 8 && sizeof(SensCmd) == 128 &&
                  offsetof(SensCmd, value) == 8,
              "command records");
static_assert(sizeof(SubDetail) == 296 && offsetof(SubDetail, word164) == 164 &&
                  offsetof(SubDetail, word172) == 172,
              "sub-algorithm detail");
static_assert(offsetof(FlowExtra, laneId) == 24 && offsetof(FlowExtra, stats) == 36 &&
                  sizeof(FlowExtra) == 64,
              "flow extra record");
static_assert(sizeof(CaliBody) == 164 && offsetof(CaliBody, lineNum) == 124 &&
                  offsetof(CaliBody, lines) == 132 && sizeof(CaliLine) == 16,
              "calibration body");
static_assert(sizeof(TestLineBody) == 12 && offsetof(TestLineBody, length) == 8, "test line");

// A frame's home while an analyser holds it. The slot's own address travels with the picture and
// comes back in the release and result callbacks, where slotOf checks it, so slots must not move
// in memory.
struct FrameSlot {
    // Set to 1 in handIn before the slot is shared, and changed under relMutex from then on until
    // teardown.
    uint32_t refs;
    WKFL_FRAME_REC desc;
    zvivs_pic_v2_t image;
};

struct Det {
    uint32_t id, type, subtype, state;
    int16_t box[4];
};
// One list per source, overwritten by each new result of that source. It is filled first because
// flowRecord and finish both read it while the same result is being converted.
struct DetList {
    uint32_t n;
    Det e[TID_DETECTIONS_MAX];
};
// The values index det, in and out in Tid, so they must stay 0 to 2 as long as those arrays have
// three entries.
enum Source { kTid = 0, kArticle = 1, kFire = 2 };

// Entry k of the three arrays belongs to one rule: the rule record is built with the addresses of
// its region and detail. Keeping them in the module object gives those addresses a lifetime beyond
// the command that fills them.
struct SubRules {
    zvivs_rule_cfg_t rules[TID_SUB_RULES];
    zvivs_alert_region_info_t regions[TID_SUB_RULES];
    SubDetail details[TID_SUB_RULES];
};

// Holds the records handed to the plug-ins as members instead of locals, so pointers inside them,
// such as the lane record or the calibration handle, do not refer to a finished stack frame.
struct Tid {
    WKFL_FRAME f;  // first: its magic is the module's
    WKFL_VIDEO_INFO video;
    SceneRec scene;
    LanesRec lanes;
    alignas(8) uint8_t initCmd[128];
    BaseCfg baseCfg;
    PtrCmd caliCmd;
    zvivs_rule_cfg_t rules[TID_INCIDENT_RULES];
    zvivs_alert_region_info_t regions[TID_INCIDENT_RULES];
    // One 256-byte buffer per incident rule, the largest size incidentDetail writes. The records
    // differ by rule type, hence raw bytes, aligned to 8 for whatever fields are read from them.
    alignas(8) uint8_t details[TID_INCIDENT_RULES][256];
    // The configured wish, not the outcome: the flags stay set when creating a sub-algorithm
    // fails, and its pointer is then null. Code that uses the algorithm has to look at the pointer
    // as well.
    uint8_t articleOn, fireOn;
    ALG_SUB* article;
    ALG_SUB* fire;
    SubRules aRules, fRules;
    SensCmd sensCmd;
    zvivs_cali_handle_t* cali;
    zvivs_cali_cap_t caliCap;
    zvivs_cali_info_t caliInfo;
    // Remembers that ZVIVS_CALI_Init succeeded, so that release undoes it even when a later
    // calibration step failed and no handle exists.
    uint8_t caliInited;
    uint32_t enable;
    uint32_t classType;
    TidLaneTable laneTable;
    TidRuleTable ruleTable;
    uint8_t shotTable[TID_SHOT_BYTES];
    OSA_QueHndl yuvQue;
    FrameSlot frames[kSlots];
    DetList det[3];
    // Frames accepted and results received, indexed by Source. Both change under f.lock, and the
    // algCount console command copies them under the same lock.
    uint32_t in[3], out[3];
    // Counts frames while a sub-algorithm is switched on; its low three bits pick the analyser in
    // handIn.
    uint32_t handover;
    // Console switches, written by debugCmd without the lock and read on the frame and result
    // paths. A late view of a change costs no more than a few log lines.
    volatile uint8_t prCost, prObj, prFlow, prYuv;
};

// Turns a pointer that came back from an analyser into a slot, or null. It must lie inside the
// frames array and exactly on an element: with slot size S, base + S is slot 1, while base + S + 8
// is refused. The comparison uses integers because ordering pointers of unrelated objects is not
// defined in C++.
FrameSlot* slotOf(Tid* t, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(t->frames);
    if (priv == nullptr || p < base || p >= base + sizeof t->frames ||
        (p - base) % sizeof(FrameSlot) != 0)
        return nullptr;
    return static_cast<FrameSlot*>(const_cast<void*>(priv));
}

// Gives a frame back to the service by its sequence number. A missing hook is logged like a failed
// call, and callers carry on either way, since there is nothing left for them to undo.
void releaseVideo(Tid* t, uint32_t seq) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OpReleaseData err, frmSeq:%d\n", t->f.chn,
                static_cast<int>(seq));
}

// One holder fewer; the last gives the frame back and the slot to the queue.
int releaseSlot(Tid* t, FrameSlot* s) {
    // Only the count is handled under relMutex. The service hook and the queue are called after
    // unlocking, so neither runs with the mutex held.
    OSA_mutexLock(t->f.relMutex);
    if (s->refs > 0) s->refs--;
    const bool last = s->refs == 0;
    OSA_mutexUnlock(t->f.relMutex);
    if (!last) return 0;
    // The difference is a duration because feed replaces the stamp with the jiffies clock while
    // prCost is set.
    if (t->prCost)
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] release frmSeq:%d, process pts:%llu ms.\n", t->f.chn,
                static_cast<int>(s->desc.frmSeq),
                static_cast<unsigned long long>(OSA_getTimeOfJiffies() - s->desc.timeStamp));
    // Must come before the slot goes back on the queue: from that moment feed may take the slot
    // and clear it, and the sequence number in desc would be lost.
    releaseVideo(t, s->desc.frmSeq);
    if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0) {
        TID_LOG(OSA_LOG_ERR, "put frameInfo failed.\n");
        return -1;
    }
    return 0;
}

// Sends a start or pause code to the service. Without a control hook the answer is -1, the same as
// a failure for the callers.
int ctrlVideo(Tid* t, uint32_t code) {
    const SubIliParam& sp = t->f.param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : -1;
}

// Pushes the format held in svcCfg to the service. Only a missing hook makes this fail; a format
// the service refuses is logged and still gives 0, so neither bring-up nor the SFMT command stops
// for it.
int setDefaultFormat(Tid* t) {
    if (t->f.param.OpSetFormat == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OpSetFormat is Null\n", t->f.chn);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] setDefaultFormat fps:%d.\n", t->f.chn,
            t->f.svcCfg.viGrpCfg.fixedFps);
    if (WKFL_frameSetSvcFormat(&t->f) != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] SetFormat failed.\n", t->f.chn);
    return 0;
}

// ---- callbacks ------------------------------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* t = static_cast<Tid*>(user);
    if (t == nullptr || images == nullptr) {
        TID_LOG(OSA_LOG_ERR, "[alg tid], release img pObj is null.\n");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        FrameSlot* s = images[i] != nullptr ? slotOf(t, images[i]->priv) : nullptr;
        if (s != nullptr) releaseSlot(t, s);
    }
    return 0;
}

// Does no work on the results itself: it wakes resultThread, which fetches them, so the plug-in's
// thread is not held up by the conversion or by waiting for f.lock.
int32_t doneCb(void* user) {
    auto* t = static_cast<Tid*>(user);
    if (t == nullptr || WKFL_framePostDone(&t->f) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] OSA_semPost fail.\n");
        return -1;
    }
    return 0;
}

// Exists because the plug-in interface requires an input signal callback to be registered; the
// signal itself is not used.
int32_t signalCb(void*, void*) {
    return 0;
}

// The counterpart of releaseImgCb for the sub-algorithms, which return the slot pointer they got
// in ALG_SUB_IMAGE instead of a picture record.
int subRelease(void* user, void* slot) {
    auto* t = static_cast<Tid*>(user);
    FrameSlot* s = t != nullptr ? slotOf(t, slot) : nullptr;
    if (s == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID article param is null\n");
        return -1;
    }
    return releaseSlot(t, s);
}

// ---- results --------------------------------------------------------------------------------
const TidRule* ruleOf(Tid* t, uint32_t id) {
    const TidRuleTable& rt = t->ruleTable;
    const uint32_t n = rt.rulesTotal < TID_RULES_MAX ? rt.rulesTotal : TID_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (rt.rules[i].ruleId == id) return &rt.rules[i];
    return nullptr;
}

// A rule's type parameters, read at their byte from the rule's start.
uint16_t param16(const TidRule* r, uint32_t at) {
    uint16_t v;
    std::memcpy(&v, r->params + (at - offsetof(TidRule, params)), 2);
    return v;
}
uint32_t param32(const TidRule* r, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, r->params + (at - offsetof(TidRule, params)), 4);
    return v;
}

bool keepTid(uint32_t type) {
    return type == 1 || type == 2 || type == 5 || type == 8 || type == 17 || type == 27 ||
           type == 28 || type == 80 || type == 110;
}

// Replaces the list of one source. The count is reset before the first return, so a result without
// objects leaves an empty list and not the detections of the frame before.
void fillDetections(Tid* t, int src, const zvivs_vds_result_t* item) {
    DetList& l = t->det[src];
    l.n = 0;
    if (item->obj_ptr == nullptr) {
        if (item->obj_nr > 0) TID_LOG(OSA_LOG_ERR, "TID obj_ptr is Null\n");
        return;
    }
    for (int32_t i = 0; i < item->obj_nr; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        const uint32_t type = static_cast<uint32_t>(o.type);
        // the incident source keeps the traffic types, articles everything else, fire all
        const bool traffic = keepTid(type) && type != 110;
        // Type 110 passes for two sources, because it is in keepTid but excluded from traffic. So
        // type 2 is kept for the incident source only, 110 for incident and article, and a type
        // outside keepTid for article only; fire takes each of them.
        const bool keep = src == kTid ? keepTid(type) : (src == kArticle ? !traffic : true);
        if (!keep) continue;
        // Objects beyond the limit are dropped in the order the algorithm gave them, and leaving
        // the loop keeps the warning to one line per result.
        if (l.n >= TID_DETECTIONS_MAX) {
            TID_LOG(OSA_LOG_WARN, "TID[chn:%d] Too Much Obj.\n", t->f.chn);
            break;
        }
        l.e[l.n++] = Det{o.id,
                         type,
                         static_cast<uint32_t>(o.sub_type),
                         static_cast<uint32_t>(o.state),
                         {o.rect[0], o.rect[1], o.rect[2], o.rect[3]}};
        if (t->prObj)
            TID_LOG(
                OSA_LOG_INFO,
                "TID Alg Out Obj: id:%d, type:%d, subType:%d, state:%d, ul(%d,%d), lr(%d,%d).\n",
                o.id, o.type, o.sub_type, o.state, o.rect[0], o.rect[1], o.rect[2], o.rect[3]);
    }
}

// The section in the result slot's buffer: its head, then the events, then the object part.
struct Section {
    uint8_t* buf;
    uint32_t events, flows;
    TidSectionHead* head() const { return reinterpret_cast<TidSectionHead*>(buf); }
    TidEvent* event(uint32_t i) const {
        return reinterpret_cast<TidEvent*>(buf + TID_HEAD_BYTES + i * TID_EVENT_BYTES);
    }
};

// Appends a cleared event already marked as live: the two states of 1 are what finish looks for
// when it decides to request a snapshot. Returns null when the section is full, so callers have to
// test the result.
TidEvent* newEvent(Section& s, uint32_t ruleId, uint32_t ruleType) {
    if (s.events >= TID_EVENTS_MAX) return nullptr;
    TidEvent* e = s.event(s.events);
    std::memset(e, 0, sizeof *e);
    e->ruleId = ruleId, e->ruleType = ruleType;
    e->one[0] = e->one[1] = 1;
    e->dectState = 1, e->state = 1;
    s.events++;
    return e;
}

// Adds one object to an event and, for type 110, its measured size. Objects beyond TID_EVENT_OBJS
// are left out without a message.
void addObj(Tid* t, TidEvent* ev, const zvivs_pub_obj_info_t& o) {
    const uint32_t n = ev->objectCount;
    if (n >= TID_EVENT_OBJS) return;
    TidEventObject* r = &ev->objects[n];
    r->id = o.id, r->type = static_cast<uint32_t>(o.type);
    r->subType = static_cast<uint32_t>(o.sub_type), r->state = static_cast<uint32_t>(o.state);
    std::memcpy(r->box, o.rect, sizeof r->box);
    if (o.type == 110 && t->cali != nullptr && t->cali->GetLineLength != nullptr) {
        // The box is measured along two of its edges: the bottom one from (left, bottom) to
        // (right, bottom) for the width, the left one from (left, top) to (left, bottom) for the
        // height.
        const int16_t bottom[4] = {o.rect[0], o.rect[3], o.rect[2], o.rect[3]};
        const int16_t left[4] = {o.rect[0], o.rect[1], o.rect[0], o.rect[3]};
        int32_t lw = 0, lh = 0;
        // The comma ties the reset to the failed branch without braces, which works only while the
        // log macro expands to an expression. A failed measurement thus gives a length of 0, and
        // an area of 0 with it.
        if (t->cali->GetLineLength(t->cali, bottom, &lw) != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] calibrate obj width failed.\n", t->f.chn), lw = 0;
        if (t->cali->GetLineLength(t->cali, left, &lh) != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] calibrate obj height failed.\n", t->f.chn), lh = 0;
        // The calibration answers in hundredths of the unit stored: 250 and 40 become 2.5 and 0.4,
        // and the area 1.0.
        const float w = lw / 100.0f, h = lh / 100.0f;
        r->width = w, r->height = h, r->area = w * h;
        TID_LOG(OSA_LOG_INFO, "objId:%d start:(%d,%d) end:(%d,%d) width:%d\n", o.id, bottom[0],
                bottom[1], bottom[2], bottom[3], lw);
        TID_LOG(OSA_LOG_INFO, "objId:%d start:(%d,%d) end:(%d,%d) height:%d\n", o.id, left[0],
                left[1], left[2], left[3], lh);
        TID_LOG(OSA_LOG_INFO, "objId:%d, width:%f, height:%f, area:%f\n", o.id,
                static_cast<double>(w), static_cast<double>(h), static_cast<double>(w * h));
    }
    // Raised last, after the entry at index n has been filled.
    ev->objectCount = n + 1;
}

// Writes the statistics of one lane into the section head. It opens no event, so a result that
// carries only flow data still gets the idle event in finish. A missing extra record or another
// kind is ignored quietly.
void flowRecord(Tid* t, Section& s, const uint8_t* extraBytes) {
    if (extraBytes == nullptr) return;
    FlowExtra extra;
    // Copied into a local struct because the source is a plain byte pointer with no promise of
    // alignment.
    std::memcpy(&extra, extraBytes, sizeof extra);
    if (extra.kind != 0x90001u) return;
    const uint32_t lane = extra.laneId;
    // The id is the one cmdLanes assigned, the table index plus 1. The check therefore comes
    // before the subtraction below, where an id of 0 would wrap; lane 3 reads lanes[2].
    if (lane < 1 || lane > TID_LANES_MAX) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane_id(%d) error.\n", t->f.chn, static_cast<int>(lane));
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_saveVehicleFlowStatResult fail.\n", t->f.chn);
        return;
    }
    if (s.flows >= TID_FLOWS_MAX) {
        TID_LOG(OSA_LOG_WARN, "TID[chn:%d] flow records full, lane %u dropped\n", t->f.chn, lane);
        return;
    }
    const TidLane& ln = t->laneTable.lanes[lane - 1];
    // the lane polygon: the left line, then the right line backwards, at most 30 points
    WKFL_POINT pts[30];
    uint32_t np = 0;
    // Each line is cut to 30 points before it is used as a bound, as the polygon buffer and the
    // loops below both rely on it.
    const uint32_t nl = ln.leftLine.pointNum < 30 ? ln.leftLine.pointNum : 30,
                   nr = ln.rightLine.pointNum < 30 ? ln.rightLine.pointNum : 30;
    for (uint32_t i = 0; i < nl && np < 30; ++i)
        pts[np++] = WKFL_POINT{ln.leftLine.points[i][0], ln.leftLine.points[i][1]};
    // Walking the right line backwards makes the outline a ring that does not cross itself: left
    // A, B and right C, D give A, B, D, C. With 20 points on each side, the right line supplies
    // points 20 down to 11 and the buffer is full.
    for (uint32_t i = nr; i > 0 && np < 30; --i)
        pts[np++] = WKFL_POINT{ln.rightLine.points[i - 1][0], ln.rightLine.points[i - 1][1]};
    TidPolyline poly{};
    poly.pointNum = np;
    std::memcpy(poly.points, pts, 4u * np);
    uint32_t has = 0;
    // Looks for one vehicle of type 2 in state 1 or 2 whose box centre lies in the lane, and stops
    // at the first. The list belongs to the same result, because resultThread fills it before it
    // handles the alerts.
    for (uint32_t i = 0; i < t->det[kTid].n && !has; ++i) {
        const Det& d = t->det[kTid].e[i];
        if (d.type != 2 || (d.state != 1 && d.state != 2)) continue;
        WKFL_POINT c{static_cast<int16_t>((d.box[0] + d.box[2]) >> 1),
                     static_cast<int16_t>((d.box[1] + d.box[3]) >> 1)};
        // The cast relies on TidPolyline and WKFL_POLYGON having the same layout, a count followed
        // by the points.
        has = SDCom_isPointInRegion(&c, reinterpret_cast<const WKFL_POLYGON*>(&poly)) != 0;
    }
    TidFlowRecord& f = s.head()->flows[s.flows];
    f.laneNumber = ln.laneNumber;
    f.hasVehicle = has;
    // One copy fills vehicleNum and the fields after it, 28 bytes in all, so their order and sizes
    // in TidFlowRecord must match the plug-in's statistics block.
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + offsetof(TidFlowRecord, vehicleNum), extra.stats,
                sizeof extra.stats);
    s.flows++;
    s.head()->flowCount = s.flows;
    if (t->prFlow) {
        // Decodes the same seven values for the log, at bytes 36 to 60 in steps of 4; the stored
        // record is not touched.
        int32_t num, speed, tdist, queue;
        float sdist, tocc, socc;
        std::memcpy(&num, extraBytes + 36, 4);
        std::memcpy(&speed, extraBytes + 40, 4);
        std::memcpy(&sdist, extraBytes + 44, 4);
        std::memcpy(&tdist, extraBytes + 48, 4);
        std::memcpy(&tocc, extraBytes + 52, 4);
        std::memcpy(&socc, extraBytes + 56, 4);
        std::memcpy(&queue, extraBytes + 60, 4);
        TID_LOG(OSA_LOG_INFO,
                "landId:%d, isHaveVehicle:%d, vehicleNum:%d, avgSpeed:%d, spaceDist:%f, "
                "\ntimeDist:%d, timeOccRatio:%f, spaceOccRatio:%f, queueLen:%d, updata_flag:%d.\n",
                static_cast<int>(ln.laneNumber), static_cast<int>(has), num, speed,
                static_cast<double>(sdist), tdist, static_cast<double>(tocc),
                static_cast<double>(socc), queue, static_cast<int>(extraBytes[12]));
    }
}

// Collects the objects of an alert from its inline array or, if that has none, from the external
// list. The array passed in must hold 128 pointers. Null entries are skipped, so the count can be
// smaller than the alert claims. The pointers are borrowed from the result and must be used before
// it is released.
void targetsOf(const zvivs_alert_info_t& al, const zvivs_pub_obj_info_t** out, uint32_t* n) {
    *n = 0;
    if (al.obj_nr >= 1) {
        for (int32_t i = 0; i < al.obj_nr && i < ZVIVS_ALERT_OBJ_MAX; ++i)
            if (al.obj_info[i] != nullptr) out[(*n)++] = al.obj_info[i];
        return;
    }
    for (int32_t i = 0; al.obj_info_ext != nullptr && i < al.obj_nr_ext && *n < 128; ++i)
        if (al.obj_info_ext[i] != nullptr) out[(*n)++] = al.obj_info_ext[i];
}

// The lines of one incident event: its rule, then each of its objects.
void alarmLine(const Tid* t, const TidRule* rule, uint32_t type) {
    TID_LOG(OSA_LOG_INFO,
            "TID[chn:%d] tid alarm, ruleId:%d, ruleType:%d, indexInGroup:%d, laneNumber:%d.\n",
            t->f.chn, static_cast<int>(rule->ruleId), static_cast<int>(type), 1,
            static_cast<int>(rule->laneNumber));
}
void objLine(const Tid* t, const zvivs_pub_obj_info_t& o) {
    TID_LOG(OSA_LOG_INFO,
            "TID[chn:%d] tid alarm, id:%d, type:%d, subType:%d, rect(%d,%d),(%d,%d), state:%d.\n",
            t->f.chn, o.id, o.type, o.sub_type, o.rect[0], o.rect[1], o.rect[2], o.rect[3],
            o.state);
}

// Turns the alerts of one incident result into events. The rule type decides the shape: types 5
// and 14 give an event without objects, 7 a flow record, 12 and 13 one event for the whole group,
// and the others one event per object.
void incidentAlerts(Tid* t, Section& s, const zvivs_vds_result_t* item) {
    const int32_t n = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    for (int32_t a = 0; a < n; ++a) {
        if (s.events >= TID_EVENTS_MAX) {
            TID_LOG(OSA_LOG_WARN, "there is no enough memory to save tid alarm event!\n");
            break;
        }
        const zvivs_alert_info_t& al = item->alert_info_ptr[a];
        if (al.alarm == 0 || al.rule == nullptr) continue;
        // An alert can name a rule that is no longer in the table, for example after a new rule
        // set arrived while its frame was being analysed. Such alerts are dropped.
        const TidRule* rule = ruleOf(t, al.rule->rule_id);
        if (rule == nullptr) continue;
        const uint32_t type = rule->ruleType;
        const auto* extra = static_cast<const uint8_t*>(al.function_info_ptr[0]);
        uint32_t status;
        // Read by byte position, through memcpy because the bytes are not addressed as a member of
        // the alert struct.
        std::memcpy(&status, reinterpret_cast<const uint8_t*>(&al) + 200, 4);
        const zvivs_pub_obj_info_t* objs[128];
        uint32_t no = 0;
        targetsOf(al, objs, &no);
        if (type == 5 || type == 14) {
            newEvent(s, rule->ruleId, type);
            TID_LOG(OSA_LOG_INFO,
                    "TID[chn:%d] tid jam or fog alarm, ruleId:%d, ruleType:%d, laneNumber:%d.\n",
                    t->f.chn, rule->ruleId, type, rule->laneNumber);
            if (type == 14 && extra != nullptr) {
                int32_t conf;
                std::memcpy(&conf, extra + 28, 4);
                TID_LOG(OSA_LOG_INFO, "fog conf:%d\n", conf);
            }
        } else if (type == 7) {
            flowRecord(t, s, extra);
        } else if (type == 2 && status == 2) {
            TID_LOG(OSA_LOG_INFO, "accident alarm_status:%d\n", static_cast<int>(status));
        } else if (type == 12 || type == 13) {
            // The group stays together in one event, so a crowd of five gives one event with up to
            // five objects, where the last branch would give five events.
            TidEvent* ev = newEvent(s, rule->ruleId, type);
            if (ev != nullptr) alarmLine(t, rule, type);
            for (uint32_t i = 0; ev != nullptr && i < no; ++i) {
                addObj(t, ev, *objs[i]);
                objLine(t, *objs[i]);
            }
        } else {
            for (uint32_t i = 0; i < no && s.events < TID_EVENTS_MAX; ++i) {
                const zvivs_pub_obj_info_t& o = *objs[i];
                if (type == 11 && o.type == 110) {
                    // Maps the object's sub-type to a bit and tests it against the mask in the
                    // rule at byte 140. With a mask of 5, sub-types 1 and 6 are reported and 2 and
                    // 7 are not. A sub-type outside these four maps to 0 and so is not reported
                    // under any mask.
                    const uint32_t bit = o.sub_type == 1   ? 1
                                         : o.sub_type == 2 ? 2
                                         : o.sub_type == 6 ? 4
                                         : o.sub_type == 7 ? 8
                                                           : 0;
                    if ((param32(rule, 140) & bit) == 0) {
                        TID_LOG(OSA_LOG_INFO,
                                "TID[chn:%d] subType:%d, do not need to report alarm\n", t->f.chn,
                                o.sub_type);
                        continue;
                    }
                }
                TidEvent* ev = newEvent(s, rule->ruleId, type);
                if (ev == nullptr) continue;
                alarmLine(t, rule, type);
                addObj(t, ev, o);
                objLine(t, o);
            }
        }
    }
}

// The counterpart of incidentAlerts for article and fire. There is no split by rule type: each
// object becomes its own event. An alert whose rule is unknown is logged with its id, then
// skipped.
void subAlerts(Tid* t, Section& s, const zvivs_vds_result_t* item, const char* what) {
    const int32_t n = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    for (int32_t a = 0; a < n; ++a) {
        if (s.events >= TID_EVENTS_MAX) {
            TID_LOG(OSA_LOG_WARN, "there is no enough memory to save %s alarm event!\n", what);
            break;
        }
        const zvivs_alert_info_t& al = item->alert_info_ptr[a];
        const char* kind = std::strcmp(what, "article") == 0 ? "article" : "smoke fire";
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] %s alarm:%d.\n", t->f.chn, kind,
                static_cast<int>(al.alarm));
        if (al.alarm == 0 || al.rule == nullptr) continue;
        const TidRule* rule = ruleOf(t, al.rule->rule_id);
        if (rule == nullptr) {
            TID_LOG(OSA_LOG_WARN, "TID[chn:%d] can't find %s rule, ruleId:%d.\n", t->f.chn, what,
                    al.rule->rule_id);
            continue;
        }
        const zvivs_pub_obj_info_t* objs[128];
        uint32_t no = 0;
        targetsOf(al, objs, &no);
        for (uint32_t i = 0; i < no; ++i) {
            // A full section ends this alert's loop, and the test at the head of the outer loop
            // then ends the rest with one warning.
            TidEvent* ev = newEvent(s, rule->ruleId, rule->ruleType);
            if (ev == nullptr) break;
            const zvivs_pub_obj_info_t& o = *objs[i];
            addObj(t, ev, o);
            TID_LOG(OSA_LOG_INFO,
                    "TID[chn:%d] %s alarm, id:%d, type:%d, rect(%d,%d),(%d,%d), state:%d.\n",
                    t->f.chn, kind, o.id, o.type, o.rect[0], o.rect[1], o.rect[2], o.rect[3],
                    o.state);
            TID_LOG(OSA_LOG_INFO, "TID[chn:%d] %s alarm, ruleId:%d, ruleType:%d, state:%d.\n",
                    t->f.chn, kind, rule->ruleId, rule->ruleType, static_cast<int>(ev->state));
        }
    }
}

// Head, idle event, object part and hand-over of one section.
void finish(Tid* t, WKFL_SLOT* r, Section& s, int src) {
    // takeResult copied the frame record into the result slot, so the sequence number is read from
    // there and not from the frame slot.
    const uint32_t seq = reinterpret_cast<WKFL_FRAME_REC*>(r->desc)->frmSeq;
    if (s.events == 0) {
        // A section without alarms still carries one event, named after the first stored rule.
        // newEvent cannot return null here as no event is in use. The clearing from objectCount
        // onwards removes the live marks it set, and the idle state is written after that.
        TidEvent* e = newEvent(s, t->ruleTable.rules[0].ruleId, t->ruleTable.rules[0].ruleType);
        std::memset(reinterpret_cast<uint8_t*>(e) + offsetof(TidEvent, objectCount), 0,
                    TID_EVENT_BYTES - offsetof(TidEvent, objectCount));
        e->dectState = TID_IDLE_STATE;
    }
    uint8_t* op = s.buf + TID_HEAD_BYTES + s.events * TID_EVENT_BYTES;
    const DetList& l = t->det[src];
    // The object part has exactly one entry per listed detection; with an empty list it is just
    // its head.
    const uint32_t objLen = sizeof(TidObjectHead) + sizeof(TidObjectEntry) * l.n;
    std::memset(op, 0, objLen);
    auto* oh = reinterpret_cast<TidObjectHead*>(op);
    // Scene 91 starts with class type 102 and gives 166; scene 131 gives 195. The field is one
    // byte, so a class type above 191 sent by command wraps round.
    oh->kind = static_cast<uint8_t>(t->classType + 64);
    oh->length = static_cast<uint16_t>(objLen);
    // One byte as well, so a detection list must not hold more than 255 entries.
    oh->count = static_cast<uint8_t>(l.n);
    auto* entries = reinterpret_cast<TidObjectEntry*>(op + sizeof(TidObjectHead));
    for (uint32_t i = 0; i < l.n; ++i) {
        TidObjectEntry& e = entries[i];
        const Det& d = l.e[i];
        WKFL_objStart(&e, 28);
        // Vehicles, type 2 inside this module, leave as type 16; other types keep their number.
        e.type = static_cast<uint8_t>(d.type == 2 ? 16 : d.type);
        e.id = d.id;
        e.state = static_cast<uint8_t>(d.state);
        // The box goes out as its centre and half its width and height. A box from (100, 200) to
        // (300, 400) gives 200, 300, 100, 100, stored times 8 as 1600, 2400, 800, 800. The mask
        // keeps 13 bits, so the product, at most 65528, fits the 16-bit field.
        const int v[4] = {(d.box[0] + d.box[2]) / 2, (d.box[1] + d.box[3]) / 2,
                          (d.box[2] - d.box[0]) / 2, (d.box[3] - d.box[1]) / 2};
        for (int k = 0; k < 4; ++k)
            e.box[k] = static_cast<uint16_t>((static_cast<unsigned>(v[k]) & 0x1fffu) * 8);
    }
    const uint32_t body = s.events * TID_EVENT_BYTES + objLen;
    TidSectionHead* h = s.head();
    // bodyLen leaves out the head, whereas resultLen below includes it; a reader who mixes the two
    // is off by TID_HEAD_BYTES.
    h->bodyLen = body;
    h->objectLen = objLen;
    h->eventCount = s.events;
    h->timeMs = OSA_getCurTimeInMsec();
    h->frameSeq = seq;
    h->one = 1;
    r->resultLen = body + TID_HEAD_BYTES;
    // Asks the service for a snapshot of this frame at the first live event and then stops, so a
    // section with ten alarms makes one request. The hook is called before the section is queued,
    // and its failure does not hold the section back.
    for (uint32_t i = 0; i < s.events; ++i) {
        const TidEvent* e = s.event(i);
        if (e->state == 1 && e->dectState == 1) {
            const SubIliParam& sp = t->f.param;
            if (sp.OpNonRtResultHook == nullptr)
                TID_LOG(OSA_LOG_WARN, "TID[chn:%d] TID_ctrlVideoData OpNonRtResultHook is Null\n",
                        t->f.chn);
            else if (sp.OpNonRtResultHook(sp.service, seq) != 0)
                TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OpNonRtResultHook failed.\n", t->f.chn);
            else
                TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Send Snap, frmSeq:%d\n", t->f.chn,
                        static_cast<int>(seq));
            break;
        }
    }
    // If the queue does not accept the slot within the timeout, it is given back; otherwise it
    // would be lost to both queues and the pool would shrink.
    if (OSA_quePut(t->f.comm.hFrameQueFull, r, 1000) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OSA_quePut fail!\n", t->f.chn);
        WKFL_frameSlotGive(&t->f, r);
    }
}

// Fetches a result slot without waiting, since the callers hold f.lock and waiting would stop
// frame intake too. With no slot free the result is dropped.
WKFL_SLOT* takeResult(Tid* t, const FrameSlot* fs) {
    WKFL_SLOT* r = WKFL_frameSlotTake(&t->f, 0);
    if (r == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Get frame buffer failed\n", t->f.chn);
        return nullptr;
    }
    if (r->result == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] pResultInfo is null.\n", t->f.chn);
        // A slot without a buffer goes back to the free queue before the failure is reported, so
        // it does not leak.
        if (OSA_quePut(t->f.comm.hFrameQueFree, r, 1000) != 0)
            TID_LOG(OSA_LOG_ERR, "TID OSA_quePut hResultQueFree fail!\n");
        return nullptr;
    }
    std::memcpy(r->desc, &fs->desc, WKFL_FRAME_REC_SIZE);
    r->resultLen = TID_RESULT_SIZE;
    // Clearing the whole buffer sets the flow count and the reserved fields to zero; flowRecord
    // writes flowCount only when it has a record.
    std::memset(r->result, 0, TID_RESULT_SIZE);
    return r;
}

// Does for one article or fire result what resultThread does for each incident item, inside the
// sub-algorithm's callback and under f.lock. The output count rises before anything can fail, so
// it includes results that are dropped for want of a slot.
int subResult(void* user, void* slot, const void* itemV, int src) {
    auto* t = static_cast<Tid*>(user);
    FrameSlot* fs = t != nullptr ? slotOf(t, slot) : nullptr;
    if (fs == nullptr || itemV == nullptr) return -1;
    const auto* item = static_cast<const zvivs_vds_result_t*>(itemV);
    OSA_mutexLock(t->f.lock);
    t->out[src]++;
    fillDetections(t, src, item);
    WKFL_SLOT* r = takeResult(t, fs);
    if (r == nullptr) {
        OSA_mutexUnlock(t->f.lock);
        return -1;
    }
    Section sec{static_cast<uint8_t*>(r->result), 0, 0};
    subAlerts(t, sec, item, src == kArticle ? "article" : "fire");
    finish(t, r, sec, src);
    OSA_mutexUnlock(t->f.lock);
    return 0;
}

int articleResult(void* user, void* slot, const void* item) {
    return subResult(user, slot, item, kArticle);
}
int fireResult(void* user, void* slot, const void* item) {
    return subResult(user, slot, item, kFire);
}

// Runs until quitting is signalled: wait, fetch a batch, convert it under f.lock, release it. A
// failed wait or fetch is logged and the loop goes on waiting.
int resultThread(void* arg) {
    auto* t = static_cast<Tid*>(arg);
    ivs_handle_t* h = t->f.handle;
    while (true) {
        int st = OSA_semPend(t->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER);
        if (st != 0) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] OSA_semPend failed, status:%d.\n", st);
            continue;
        }
        // Checked right after waking, because teardown wakes the thread through the same semaphore
        // and the plug-in must not be asked for results then.
        if (WKFL_frameQuitting(&t->f)) {
            TID_LOG(OSA_LOG_WARN, "[alg tid] ALG_tidGetResultThrFunc is already exit.\n");
            break;
        }
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] alg tid handle is null\n");
            continue;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] GetResults fail, status:%d.\n", st);
            continue;
        }
        OSA_mutexLock(t->f.lock);
        t->out[kTid]++;
        // A broken item or an exhausted slot pool ends the batch early, yet the whole batch is
        // still released below.
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            if (it == nullptr) {
                TID_LOG(OSA_LOG_ERR, "[alg tid] ppResult[i] is null!\n");
                break;
            }
            if (it->image == nullptr) {
                TID_LOG(OSA_LOG_ERR, "[alg tid] pImg is null!\n");
                break;
            }
            FrameSlot* fs = slotOf(t, it->image->priv);
            if (fs == nullptr) {
                TID_LOG(OSA_LOG_ERR, "[alg tid] img app_priv is null!\n");
                break;
            }
            fillDetections(t, kTid, it);
            WKFL_SLOT* r = takeResult(t, fs);
            if (r == nullptr) break;
            Section sec{static_cast<uint8_t*>(r->result), 0, 0};
            incidentAlerts(t, sec, it);
            finish(t, r, sec, kTid);
        }
        OSA_mutexUnlock(t->f.lock);
        // Comes after the loop because alerts, rules and objects are pointers into the plug-in's
        // batch. It is outside f.lock, so the plug-in's own work during the release does not block
        // feed.
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0)
            TID_LOG(OSA_LOG_ERR, "[alg tid] ReleaseResults fail!\n");
    }
    TID_LOG(OSA_LOG_INFO, "[alg tid] get result task exit\n");
    // The thread's last access to the object. Release ordering makes its earlier writes visible to
    // a thread that reads the flag with acquire ordering and then takes the object down.
    __atomic_store_n(&t->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
uint32_t lineFlag(uint8_t type) {
    return type == 0 ? 0x200000u : type == 2 ? 0x100u : type == 1 ? 0x400000u : 0u;
}

// Checks the whole table before storing any of it, so a refused command leaves the previous lanes
// in force. Afterwards it rebuilds the scene and lane records from scratch and sends them to the
// plug-in.
int cmdLanes(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < TID_ISCE_BYTES) return -1;
    const auto table = wkfl::bodyOf<TidLaneTable>(b, len);
    const uint32_t n = table.laneCount;
    // Has to come before the loops, which use the count as an index bound.
    if (n > TID_LANES_MAX) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane count %u refused (at most %u)\n", t->f.chn, n,
                TID_LANES_MAX);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const TidLane& ln = table.lanes[i];
        if (ln.leftLine.pointNum > 30 || ln.rightLine.pointNum > 30) {
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane %u line over 30 points refused\n", t->f.chn, i);
            return -1;
        }
    }
    t->laneTable = table;
    std::memset(&t->scene, 0, sizeof t->scene);
    std::memset(&t->lanes, 0, sizeof t->lanes);
    t->scene.size = sizeof t->scene, t->scene.kind = 2;
    t->lanes.size = sizeof t->lanes;
    for (uint32_t i = 0; i < n; ++i) {
        const TidLane& ln = table.lanes[i];
        t->lanes.lines[i] = LaneLines{ln.leftLine, ln.rightLine};
        t->lanes.flags[i] = LaneFlags{lineFlag(ln.leftLineType), lineFlag(ln.rightLineType)};
        t->lanes.count = i + 1;
        // The plug-in knows a lane by its table position plus 1, not by the user's laneNumber:
        // lane number 5 stored first has id 1. flowRecord and incidentDetail use the same
        // numbering.
        t->lanes.ids[i] = i + 1;
        TID_LOG(OSA_LOG_INFO,
                "index:%d, laneNumber: %d, directionMask:%d, type:%d, rightline:%d, leftline:%d, "
                "mode:%d.\n",
                static_cast<int>(i), ln.laneNumber, ln.directionMask, ln.type, ln.rightLineType,
                ln.leftLineType, ln.mode);
    }
    t->scene.lanes = &t->lanes;
    ivs_handle_t* h = t->f.handle;
    // UpdateSceneInfo is not among the entries in kNeeds, so the handle may lack it; that counts
    // as a failure.
    const int st = h->common.UpdateSceneInfo != nullptr
                       ? h->common.UpdateSceneInfo(&h->common, &t->scene)
                       : -1;
    if (st != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] UpdateSceneInfo fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "TID UpdateSceneInfo success\n");
    return 0;
}

// Translates the user's lane number into a table index; the first match wins, and -1 means the
// lane has not been configured.
int laneIndexOf(const Tid* t, uint8_t number) {
    const TidLaneTable& lt = t->laneTable;
    const uint32_t n = lt.laneCount < TID_LANES_MAX ? lt.laneCount : TID_LANES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (lt.lanes[i].laneNumber == number) return static_cast<int>(i);
    return -1;
}

// The incident detail records: the head, then the rule type's fields, each a rule byte range
// copied to its detail byte.
struct Move {
    uint16_t from, to, width;
};
// {132, 32, 8} copies rule bytes 132 to 139 to detail bytes 32 to 39. Nothing checks the ranges,
// so an entry must stay inside the rule and inside the 256-byte record.
void moves(uint8_t* d, const TidRule* r, std::initializer_list<Move> ms) {
    const auto* rb = reinterpret_cast<const uint8_t*>(r);
    for (const Move& m : ms) std::memcpy(d + m.to, rb + m.from, m.width);
}
void word(uint8_t* d, uint32_t at, uint32_t v) {
    std::memcpy(d + at, &v, 4);
}

// The detail record of an incident rule; false when the rule is not sent.
bool incidentDetail(Tid* t, const TidRule* r, uint8_t* d, bool* region) {
    const uint32_t type = r->ruleType;
    *region = type != 5 && type != 7;
    std::memset(d, 0, 256);
    DetailHead head{256, 0, r->ruleId, r->enable};
    switch (type) {
        case 1:
            head.code = 0x9000a;
            moves(d, r, {{132, 32, 8}, {140, 40, 2}, {142, 42, 2}, {144, 52, 4}, {5, 56, 1}});
            break;
        case 2:
            // This type differs from the others in its shorter stated size and in the order of the
            // last two words: enable first, then the rule id.
            head = DetailHead{160, 0x180002, r->enable, r->ruleId};
            moves(d, r, {{132, 16, 8}, {140, 24, 8}});
            break;
        case 3:
            head.code = 0x9000c;
            moves(d, r, {{132, 16, 4}});
            // Bit 1 is set whatever the rule says: a parameter of 4 is sent as 6.
            word(d, 24, param32(r, 136) | 0x2u);
            break;
        case 4: {
            head.code = 0x90002;
            moves(d, r, {{132, 28, 8}, {144, 40, 8}});
            // The rule's direction line runs over bytes 144 to 151 as two x, y pairs, so these are
            // the two y values. From y 100 to y 900 gives direction 1, the reverse gives 2. A
            // level line has no up or down, and the rule is not sent.
            const int16_t y0 = static_cast<int16_t>(param16(r, 146)),
                          y1 = static_cast<int16_t>(param16(r, 150));
            if (y0 == y1) {
                TID_LOG(OSA_LOG_WARN, "TID need set driving dir line\n");
                return false;
            }
            word(d, 36, y0 < y1 ? 1 : 2);
            break;
        }
        case 5: {
            // The lane must already be in the stored table, or the rule is left out; this is why
            // the lane command has to precede the rules.
            const int lane = laneIndexOf(t, r->laneNumber);
            if (lane < 0) return false;
            head.code = 0x90005;
            word(d, 16, static_cast<uint32_t>(lane + 1));
            moves(d, r, {{132, 20, 2}, {136, 24, 2}, {134, 28, 2}, {5, 52, 1}, {138, 56, 1}});
            break;
        }
        case 6:
            head.code = 0x9001e;
            moves(d, r, {{132, 32, 4}});
            word(d, 36, 256);
            break;
        case 7: {
            const int lane = laneIndexOf(t, r->laneNumber);
            if (lane < 0) return false;
            head = DetailHead{256, 0x90001, r->ruleId, 0};
            // The counting line comes from the lane, not from the rule. It is copied now, so lanes
            // that change later reach this record only when the rules are sent again.
            std::memcpy(d + 16, t->laneTable.lanes[lane].detectLine, 8);
            word(d, 24, static_cast<uint32_t>(lane + 1));
            break;
        }
        case 11:
            head.code = 0x90027;
            moves(d, r, {{132, 16, 2}, {134, 20, 2}, {136, 24, 1}, {5, 28, 1}, {144, 32, 4}});
            break;
        case 12:
        case 13:
            head.code = type == 12 ? 0x9000f : 0x90010;
            moves(d, r, {{132, 16, 2}, {134, 20, 2}, {5, 28, 1}, {140, 32, 4}});
            break;
        case 14:
            head.code = 0x90018;
            moves(d, r, {{132, 16, 2}, {134, 20, 2}, {5, 24, 1}});
            break;
        default:
            TID_LOG(OSA_LOG_WARN, "Non Support ruleType:%d.\n", static_cast<int>(type));
            return false;
    }
    // Written after the moves because the head covers bytes 0 to 15. The two patches below go into
    // the enable word at byte 12 and would be overwritten if they came first. On a little-endian
    // machine, enable 1 with a type 6 value of 3 gives 0x30001.
    std::memcpy(d, &head, sizeof head);
    if (type == 6) moves(d, r, {{136, 14, 1}});
    if (type == 14) moves(d, r, {{136, 13, 1}});
    return true;
}

// Each point of a rule's region as it goes to a plug-in.
void logPoints(const char* fmt, const TidRule* r) {
    const uint32_t n = r->region.pointNum > 30 ? 30 : r->region.pointNum;
    for (uint32_t k = 0; k < n; ++k)
        TID_LOG(OSA_LOG_DBG, fmt, static_cast<int>(r->ruleId), r->region.points[k][0],
                r->region.points[k][1]);
}

// Prepares the rule and region of a sub-algorithm rule. For the detail record it passes on only
// the address; the caller fills it afterwards, which is why clearing it there does no harm.
void subRecord(zvivs_rule_cfg_t* rule, zvivs_alert_region_info_t* region, SubDetail* detail,
               const TidRule* r, const char* pointLine) {
    logPoints(pointLine, r);
    std::memset(rule, 0, sizeof *rule);
    std::memset(region, 0, sizeof *region);
    WKFL_frameRegion(region, &r->region);
    WKFL_frameRule(rule, r->ruleId, 1, r->enable, region, detail);
}

// Stores the rule table and distributes it: incident rules to the plug-in, type 8 to the article
// algorithm, 9 and 10 to fire. A failure at one stage returns at once, so the later stages keep
// the rules they had.
int cmdRules(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const auto table = wkfl::bodyOf<TidRuleTable>(b, len);
    const uint32_t total = table.rulesTotal;
    // The total is bounded first, so the multiplication after it cannot overflow.
    if (total > TID_RULES_MAX || len < 4 + total * TID_RULE_BYTES) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] rules Out of range:%d.\n", t->f.chn,
                static_cast<int>(total));
        return -1;
    }
    // Regions are checked for the whole table before it is stored, so a refusal leaves the old
    // rules in place.
    for (uint32_t i = 0; i < total; ++i)
        if (table.rules[i].region.pointNum > 30) {
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] rule %u region over 30 points refused\n", t->f.chn,
                    i);
            return -1;
        }
    t->ruleTable = table;
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] rulesTotal: %d.\n", t->f.chn, static_cast<int>(total));
    std::memset(t->rules, 0, sizeof t->rules);
    std::memset(t->regions, 0, sizeof t->regions);
    std::memset(t->details, 0, sizeof t->details);
    uint32_t n = 0;
    // n advances only for rules that are sent, which keeps the arrays dense: types 1, 9, 3 fill
    // entries 0 and 1, with type 3 in entry 1.
    for (uint32_t i = 0; i < total && n < TID_INCIDENT_RULES; ++i) {
        const TidRule* r = &t->ruleTable.rules[i];
        bool region = false;
        if (!incidentDetail(t, r, t->details[n], &region)) continue;
        if (region) {
            WKFL_frameRegion(&t->regions[n], &r->region);
            logPoints("ruleId[%d] region point:(%d,%d)\n", r);
        } else
            t->regions[n].word0 = sizeof t->regions[n];
        // A rule without an area passes a region count of 0 but still the address of a region
        // record, in which only the size word is set.
        WKFL_frameRule(&t->rules[n], r->ruleId, region ? 1 : 0, r->enable, &t->regions[n],
                       t->details[n]);
        ++n;
    }
    ivs_handle_t* h = t->f.handle;
    // Called even with n at 0, so the plug-in also learns of an empty set. No null test is needed,
    // because the entry is listed in kNeeds.
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(n), t->rules);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] tid ruleNum:%d.\n", t->f.chn, static_cast<int>(n));
    if (st != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] update tid Rule fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    if (t->articleOn) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < total && k < TID_SUB_RULES; ++i) {
            const TidRule* r = &t->ruleTable.rules[i];
            if (r->ruleType != 8) continue;
            SubDetail* d = &t->aRules.details[k];
            subRecord(&t->aRules.rules[k], &t->aRules.regions[k], d, r,
                      "ruleId[%d] iaa region point:(%d,%d)\n");
            *d = SubDetail{};
            d->size = sizeof *d, d->code = 0x10003, d->word8 = 1, d->enable = r->enable;
            d->word16 = 0x800, d->word20 = 0x2000;
            d->word164 = param16(r, 132), d->word168 = param16(r, 134), d->word172 = r->param;
            ++k;
        }
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] article ruleNum:%d.\n", t->f.chn, static_cast<int>(k));
        // The count may be 0 here too, when the table has no rule of type 8.
        if (ALG_articleSetRules(t->article, static_cast<int32_t>(k), t->aRules.rules) != 0) {
            TID_LOG(OSA_LOG_ERR, "TID set article rule fail, status:%d\n", -1);
            return -1;
        }
    }
    if (t->fireOn) {
        // Fire has one sensitivity for the whole algorithm, not one per rule, so the highest value
        // among its rules is collected.
        uint32_t k = 0, sensMax = 0;
        for (uint32_t i = 0; i < total && k < TID_SUB_RULES; ++i) {
            const TidRule* r = &t->ruleTable.rules[i];
            if (r->ruleType != 9 && r->ruleType != 10) continue;
            SubDetail* d = &t->fRules.details[k];
            subRecord(&t->fRules.rules[k], &t->fRules.regions[k], d, r,
                      "ruleId[%d] smoke/fire region point:(%d,%d)\n");
            *d = SubDetail{};
            // The codes run opposite to the types: type 9 becomes 0x10009 and type 10 becomes
            // 0x10008.
            d->size = sizeof *d, d->code = r->ruleType == 9 ? 0x10009 : 0x10008;
            d->enable = 1, d->word16 = r->param;
            d->word20 = param16(r, 132), d->word24 = param16(r, 134);
            d->word168 = param16(r, 138), d->word172 = param16(r, 136);
            if (r->param > sensMax) sensMax = r->param;
            ++k;
        }
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] smoke fire ruleNum:%d.\n", t->f.chn,
                static_cast<int>(k));
        if (ALG_fireSetRules(t->fire, static_cast<int32_t>(k), t->fRules.rules) != 0) {
            TID_LOG(OSA_LOG_ERR, "TID set fire rule fail, status:%d\n", -1);
            return -1;
        }
        TID_LOG(OSA_LOG_INFO, "sensitivityMax:%d\n", static_cast<int>(sensMax));
        t->sensCmd = SensCmd{};
        WKFL_frameAlgHead(&t->sensCmd, sizeof t->sensCmd, 0x200d);
        // Scaled by ten: rules with 3 and 7 give 70. If the algorithm refuses the value, this is
        // only logged, as the rules themselves are already set.
        t->sensCmd.value = sensMax * 10;
        if (ALG_fireSetSensitivity(t->fire, &t->sensCmd) != 0)
            TID_LOG(OSA_LOG_ERR, "set fire sensitivity fail, status:%d\n", -1);
    }
    return 0;
}

// Passes the calibration region and up to two reference lines of known length to the calibration
// handle. A refusal by the library is logged as a warning, and the command still reports success.
int cmdCalibrate(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < 132) return -1;
    std::memset(&t->caliInfo, 0, sizeof t->caliInfo);
    t->caliInfo.size = 188;
    t->caliInfo.type = 13;
    const auto body = wkfl::bodyOf<CaliBody>(b, len);
    std::memcpy(reinterpret_cast<uint8_t*>(&t->caliInfo) + 8, body.region, sizeof body.region);
    uint32_t lines = body.lineNum;
    if (lines > 2) lines = 2;
    // Checks the length for the lines actually claimed, after the count has been limited to 2: one
    // line needs 148 bytes, two need 164.
    if (len < offsetof(CaliBody, lines) + sizeof(CaliLine) * lines) return -1;
    for (uint32_t i = 0; i < lines; ++i) {
        const CaliLine& l = body.lines[i];
        std::memcpy(i == 0 ? t->caliInfo.line1 : t->caliInfo.line2, l.line, sizeof l.line);
        (i == 0 ? t->caliInfo.length1 : t->caliInfo.length2) = static_cast<int32_t>(l.length);
    }
    // UpdateAlgorithmInfo expects the address 8 bytes into the handle, as UpdateVideoInfo and
    // DestoryHandle do elsewhere. GetLineLength, in contrast, takes the handle itself.
    const int st =
        t->cali != nullptr && t->cali->UpdateAlgorithmInfo != nullptr
            ? t->cali->UpdateAlgorithmInfo(reinterpret_cast<uint8_t*>(t->cali) + 8, &t->caliInfo)
            : -1;
    if (st != 0)
        TID_LOG(OSA_LOG_WARN, "TID[chn:%d] updateCalibrateInfo failed, status:%d.\n", t->f.chn, st);
    else
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] updateCalibrateInfo Success.\n", t->f.chn);
    return 0;
}

// Measures a user-drawn line with the current calibration and writes the answer into the command's
// own buffer, which is why the body is not const here. The value is the library's raw one, without
// the division by 100 that addObj applies.
int cmdTestLine(Tid* t, uint8_t* b, uint32_t len) {
    if (len < sizeof(TestLineBody)) return -1;
    const auto body = wkfl::bodyOf<TestLineBody>(b, len);
    int32_t length = 0;
    if (t->cali == nullptr || t->cali->GetLineLength == nullptr ||
        t->cali->GetLineLength(t->cali, body.line, &length) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Calibrate, get testline length failed.\n", t->f.chn);
        return -1;
    }
    const uint32_t answer = static_cast<uint32_t>(length);
    std::memcpy(b + offsetof(TestLineBody, length), &answer, sizeof answer);
    return 0;
}

// The switch takes effect in feed, which gives frames straight back while it is 0. The service is
// also told to start or pause, but its refusal is only logged and the new state stays.
int cmdIven(Tid* t, const uint8_t* b) {
    t->enable = wkfl::bodyOf<uint32_t>(b, 4);
    const int st = ctrlVideo(t, t->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_ctrlVideoData fail, status:%d.\n", t->f.chn, st);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] update (IVEN) success. Enable:%d.\n", t->f.chn,
            static_cast<int>(t->enable));
    return 0;
}

int cmdShot(Tid* t, const uint8_t* b, uint32_t len) {
    const auto total = wkfl::bodyOf<uint32_t>(b, len);  // snapShotTotal, then 60-byte records
    // The total is bounded before it is multiplied. Three records need 4 + 3 x 60 = 184 bytes.
    if (total > TID_RULES_MAX || len < 4 + total * 60) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] snapShot param out of range:%d.", t->f.chn,
                static_cast<int>(total));
        return -1;
    }
    // Limited by the size of the table, so a longer body is cut off and does not run over the
    // member behind it.
    std::memcpy(t->shotTable, b, len < TID_SHOT_BYTES ? len : TID_SHOT_BYTES);
    // a record: shot count, ten intervals, ten snap types, then the rule id and type bytes
    for (uint32_t i = 0; i < total; ++i) {
        // Record i starts after the 4-byte total: record 2 at byte 124.
        const uint8_t* r = b + 4 + i * 60;
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] ruleId:%d, ruleType:%d, total:%d.\n", t->f.chn, r[54],
                r[55], static_cast<int>(wkfl::bodyOf<uint32_t>(r, 60)));
    }
    return 0;
}

// Replaces the class type that setup derived from the scene; finish uses it for the object part of
// the next section it writes.
int cmdIscn(Tid* t, const uint8_t* b) {
    t->classType = wkfl::bodyOf<uint32_t>(b, 4);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] classType:%d.\n", t->f.chn, static_cast<int>(t->classType));
    return 0;
}

// "SFMT": width, height (32 bits each), mirror and flip bytes.
struct WidthHeight {
    uint32_t width, height;
};

// Width and height are stored in 16 bits. The mirror and flip bytes are only logged. The new size
// is then pushed to the service through setDefaultFormat.
int cmdSfmt(Tid* t, const uint8_t* b) {
    ANLS_DATA_FMT& fm = t->f.svcCfg.viGrpCfg.fmt[0];
    const auto size = wkfl::bodyOf<WidthHeight>(b, sizeof(WidthHeight));
    fm.imgWidth = static_cast<uint16_t>(size.width);
    fm.imgHeight = static_cast<uint16_t>(size.height);
    TID_LOG(OSA_LOG_INFO, "TID recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
            fm.imgWidth, fm.imgHeight, b[9], b[8]);
    const int st = setDefaultFormat(t);
    if (st != 0) TID_LOG(OSA_LOG_ERR, "TID[chn:%d] set video format fail\n", t->f.chn);
    return st;
}

// The number is the count of bytes a handler reads without checking, such as 10 for SFMT, which
// looks at byte 9. Handlers with 0 compare the length themselves, so a new handler must do one or
// the other.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, wkfl::cmd<cmdIven>},
    {IVF_TAG('I', 'S', 'C', 'E'), 0, wkfl::cmd<cmdLanes>},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, wkfl::cmd<cmdRules>},
    {IVF_TAG('S', 'H', 'O', 'T'), 4, wkfl::cmd<cmdShot>},
    {IVF_TAG('S', 'C', 'A', 'L'), 0, wkfl::cmd<cmdTestLine>},
    {IVF_TAG('T', 'C', 'A', 'L'), 0, wkfl::cmd<cmdCalibrate>},
    {IVF_TAG('I', 'S', 'C', 'N'), 4, wkfl::cmd<cmdIscn>},
    {IVF_TAG('S', 'F', 'M', 'T'), 10, wkfl::cmd<cmdSfmt>},
};

// debugCmd passes the number of these lines as a literal 8, which has to change along with the
// list.
const char* const kHelp[] = {
    "print    [yuvInfo]: [0/1] : print yuvInfo,frameId,imgWidth,imgHeight.",
    "print    [cost]: [0/1] : print alg cost.",
    "print    [objAttr]: [0/1] : print obj attr, objId, objrect etc.",
    "print    [alarm]: [0/1] : print rule alarm info.",
    "print    [flow]: [0/1] : print vehicle flow, timedist, spaceDist etc.",
    "print    [algOut]: [0/1] : print alg out objNum, in/out frameNum etc.",
    "alg      [cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
    "algParam [param]: alg (*SetParamConsole), param[DebugApp/DebugOD...]",
};

// Handles the module's own words and leaves the rest to WKFL_trafficDebug. The magic number and
// the argument pointers are checked first, so the string comparisons below never meet a null.
int debugCmd(int argc, char** argv, void* user) {
    auto* t = static_cast<Tid*>(user);
    if (t == nullptr || argv == nullptr || t->f.magic != kMagic) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2 && std::strcmp(argv[0], "print") == 0) {
        // A missing or non-numeric value reads as 0 and turns the switch off.
        const int v = argc >= 3 ? std::atoi(argv[2]) : 0;
        const std::string w = argv[1];
        if (w == "yuvInfo") {
            t->prYuv = static_cast<uint8_t>(v);
            TID_LOG(OSA_LOG_INFO, "TID debug set printYuv:%d.\n", v);
            ALG_SUB_DEBUG d{1, static_cast<uint32_t>(v), 0, nullptr};
            if (t->article != nullptr) ALG_articleDebug(t->article, &d);
            if (t->fire != nullptr) ALG_fireDebug(t->fire, &d);
        } else if (w == "cost") {
            t->prCost = static_cast<uint8_t>(v);
            TID_LOG(OSA_LOG_INFO, "TID debug set printAlgCost:%d.\n", v);
        } else if (w == "objAttr") {
            t->prObj = static_cast<uint8_t>(v);
            TID_LOG(OSA_LOG_INFO, "TID debug set printObjAttr:%d.\n", v);
        } else if (w == "flow") {
            t->prFlow = static_cast<uint8_t>(v);
            TID_LOG(OSA_LOG_INFO, "TID debug set printVehicleFlow:%d.\n", v);
        } else if (w == "algCount") {
            // The counts move under the module mutex (frame intake and the result paths).
            uint32_t in[3], out[3];
            // The counts are copied under the lock and printed after it, so the six numbers belong
            // to one moment while logging does not hold up the frames.
            OSA_mutexLock(t->f.lock);
            std::memcpy(in, t->in, sizeof in);
            std::memcpy(out, t->out, sizeof out);
            OSA_mutexUnlock(t->f.lock);
            TID_LOG(OSA_LOG_INFO,
                    "TID: tidInput:%d, tidOutput:%d, articleInput:%d, articleOutput:%d, "
                    "fireInput:%d, fireOutPut:%d\n",
                    in[0], out[0], in[1], out[1], in[2], out[2]);
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[0], "alg") == 0) {
        const std::string w = argv[1];
        // Passes on the words after the first two. argc is at least 2 here, so the count cannot be
        // negative.
        ALG_SUB_DEBUG d{3, 0, argc - 2, argv + 2};
        if (w == "tid") {
            ivs_handle_t* h = t->f.handle;
            if (h->common.Debug == nullptr || h->common.Debug(&h->common, argc - 2, argv + 2) != 0)
                TID_LOG(OSA_LOG_ERR, "TID set Debug fail, status:%d.\n", -1);
        } else if (w == "article" && t->article != nullptr) {
            ALG_articleDebug(t->article, &d);
        } else if (w == "fire" && t->fire != nullptr) {
            ALG_fireDebug(t->fire, &d);
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[0], "algParam") == 0) {
        ivs_handle_t* h = t->f.handle;
        if (h == nullptr) {
            TID_LOG(OSA_LOG_ERR, "pTidInterface is null\n");
            return -1;
        }
        // A short word stands for a longer console line with a target directory; other text goes
        // to the plug-in as typed.
        const bool save = std::strcmp(argv[1], "tid_save_all_param") == 0;
        const char* text = save ? "vdscmd tid_save_all_param /mnt/appdata/" : argv[1];
        const int st =
            h->common.SetParamConsole != nullptr ? h->common.SetParamConsole(&h->common, text) : -1;
        if (st != 0)
            TID_LOG(OSA_LOG_ERR,
                    save ? "save tid param fail, status:%d.\n"
                         : "TID SetParamConsole fail, status:%d.\n",
                    st);
        return 0;
    }
    return WKFL_trafficDebug(&t->f, 0, argv, "TID", nullptr, 0, kHelp, 8,
                             "pTidInterface is null\n");
}

// ---- bring-up and teardown ------------------------------------------------------------------
// The class type of the scene, the first format and the frame slots on their queue.
int setup(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    auto fail = [&](const char* msg) {
        TID_LOG(OSA_LOG_ERR, msg, f->chn);
        return -1;
    };
    t->classType = f->param.sceneType == 91 ? 102 : 131;
    TID_LOG(OSA_LOG_INFO, "TID chn:%d, scene:%d, classType:%d\n", f->chn, f->param.sceneType,
            t->classType);
    if (setDefaultFormat(t) != 0) return fail("TID[chn:%d] TID_setDefaultFormat failed.\n");
    OSA_QueAttrs qa{};
    qa.maxElems = kSlots;
    if (const int st = OSA_queCreate(&qa, &t->yuvQue); st != 0) {
        // Nulled so that release, which tests the pointer, does not delete a queue that was never
        // made.
        t->yuvQue = nullptr;
        TID_LOG(OSA_LOG_ERR, "TID create hQueBuffer fail! status:%d\n", st);
        return -1;
    }
    for (FrameSlot& s : t->frames)
        if (OSA_quePut(t->yuvQue, &s, 1000) != 0) {
            TID_LOG(OSA_LOG_ERR, "TID OSA_quePut hYuvFrameQue fail!\n");
            return -1;
        }
    return 0;
}

// A product-configuration entry may name no files: the defaults of the scene then hold.
wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_TID_CFG& tid = f->pdCfg.u.tid;
    const ANLS_PD_RDD_CFG& rdd = f->pdCfg.u.roadDamage;
    const bool damage = f->param.sceneType == 131;
    const char* lib = damage ? rdd.algFilePath : tid.tidAlgFilePath;
    const char* cfg = damage ? rdd.cfgFilePath : tid.tidCfgFilePath;
    // The library and the configuration fall back separately, so an entry may name one and leave
    // the other to its default.
    if (lib[0] == '\0') lib = damage ? "libzvivs_sdk_rdd_debug.so" : "libzvivs_sdk_tid_debug.so";
    if (cfg[0] == '\0')
        cfg = damage ? "./alg/rddCfg/cfg/ivs_model_cfg" : "./alg/tidCfg/cfg/ivs_model_cfg";
    return {lib, cfg};
}

// Overwrites three capability fields with fixed values; func_mask is cleared, not merged with what
// was there.
int amendCaps(WKFL_FRAME* f) {
    f->caps.scene_mask = 256;
    f->caps.source_mode = ZVIVS_SOURCE_VIDEO;
    f->caps.func_mask = 0;
    return 0;
}

// A refused pause is logged but not reported to the caller, so it does not stand in the way of
// shutting down.
int stop(WKFL_FRAME* f) {
    const int st = ctrlVideo(wkfl::as<Tid>(f), SI_CTRL_PAUSE);
    if (st != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_ctrlVideoData fail, status:%d.\n", f->chn, st);
    return 0;
}

// After the callbacks: the algorithm records, the sub-algorithms and the calibration handle.
int ready(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    const ANLS_PD_TID_CFG& tid = f->pdCfg.u.tid;
    int st;
    WKFL_frameAlgHead(t->initCmd, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    if ((st = WKFL_frameAlgCmd(t->f.handle, t->initCmd)) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] UpdateAlgorithmInfo fail, status:%d.\n", st);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "[alg tid] alg init success.\n");
    t->baseCfg = BaseCfg{};
    t->baseCfg.head.byte_size = sizeof t->baseCfg;
    t->baseCfg.head.type = 4;
    t->baseCfg.pointNum = 4;
    // The base region is the full square from 0 to 1023 on both axes, so it excludes no part of
    // that range; the rules narrow it with their own regions.
    const int16_t pts[4][2] = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    std::memcpy(t->baseCfg.points, pts, sizeof pts);
    t->baseCfg.word2384 = 0x3000000;
    if ((st = WKFL_frameAlgCmd(t->f.handle, &t->baseCfg)) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] update tid iaa base cfg fail, status:%d\n", st);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "[alg tid] update tid iaa base cfg success.\n");
    ivs_handle_t* h = t->f.handle;
    if ((st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] enable alg fail, status:%d!\n", st);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "[alg tid] tid enable success.\n");
    t->fireOn = tid.algFireEnable, t->articleOn = tid.algArticleEnable;
    TID_LOG(OSA_LOG_INFO, "TID algFire:%d, algArticle:%d\n", t->fireOn, t->articleOn);
    const ALG_SUB_CALLBACK aCb{t, subRelease, articleResult}, fCb{t, subRelease, fireResult};
    if (t->fireOn) {
        ALG_SUB_CREATE_PARAM p{
            tid.smokeAlgFilePath[0] ? tid.smokeAlgFilePath : "libzvivs_sdk_smoke_fire_debug.so",
            tid.smokeCfgFilePath[0] ? tid.smokeCfgFilePath
                                    : "./alg/smokeCfg/cfg/ivs_model_cfg_smoke_fire"};
        if (ALG_fireCreate(&p, &t->fire) == 0)
            ALG_fireRegCallBack(t->fire, &fCb);
        else
            t->fire = nullptr;
    }
    if (t->articleOn) {
        ALG_SUB_CREATE_PARAM p{
            tid.articleAlgFilePath[0] ? tid.articleAlgFilePath : "libzvivs_sdk_article_debug.so",
            tid.articleCfgFilePath[0] ? tid.articleCfgFilePath
                                      : "./alg/articleCfg/cfg/article_config.json"};
        if (ALG_articleCreate(&p, &t->article) == 0)
            ALG_articleRegCallBack(t->article, &aCb);
        else
            t->article = nullptr;
    }
    // the calibration handle, handed to the plug-in with 0x2007
    auto caliFail = [&](const char* line) {
        TID_LOG(OSA_LOG_ERR, line, t->f.chn, st);
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_createCalibrateHandle failed.\n", t->f.chn);
        return -1;
    };
    if ((st = ZVIVS_CALI_Init()) != 0)
        return caliFail("TID[chn:%d] ZVIVS_CALI_Init failed, status:%d.\n");
    // Set straight after the call succeeded, so release undoes the init even if one of the next
    // steps fails.
    t->caliInited = 1;
    std::memset(&t->caliCap, 0, sizeof t->caliCap);
    if ((st = ZVIVS_CALI_GetCap(&t->caliCap)) != 0)
        return caliFail("TID[chn:%d] ZVIVS_CALI_GetCap failed, status:%d.\n");
    t->caliCap.handle_type = ZVIVS_CALI_HANDLE_TYPE;
    if ((st = ZVIVS_CALI_CreateHandle(&t->cali, &t->caliCap, nullptr)) != 0)
        return caliFail("TID[chn:%d] ZVIVS_CALI_CreateHandle failed, status:%d.\n");
    // feed calls UpdateVideoInfo without testing it, relying on this check. GetLineLength is not
    // required here, and its callers test it themselves.
    if (t->cali == nullptr || t->cali->UpdateAlgorithmInfo == nullptr ||
        t->cali->UpdateVideoInfo == nullptr)
        return caliFail("TID[chn:%d] ZVIVS_CALI_CreateHandle cali handle is NULL.\n");
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] create calibrate handle success.\n", t->f.chn);
    WKFL_frameAlgHead(&t->caliCmd, sizeof t->caliCmd, 0x2007);
    t->caliCmd.ptr = t->cali;
    if ((st = WKFL_frameAlgCmd(t->f.handle, &t->caliCmd)) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] regCalibrateHandle fail, status:%d.\n", t->f.chn, st);
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_regCalibrateHandle failed.\n", t->f.chn);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] regCalibrateHandle success.\n", t->f.chn);
    t->video.planes = 2;
    // The rate is in hundredths of a frame per second: 25 becomes 2500. Size, stride and colour
    // are filled in by feed when it sees a frame with other dimensions.
    t->video.rate = static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps) * 100u;
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Alg Init Success.\n", t->f.chn);
    return 0;
}

// The sub-algorithms go before the plug-in; one that cannot keeps the object.
int detach(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Alg DeInit.\n", f->chn);
    TID_LOG(OSA_LOG_INFO, "[alg tid] alg deinit.\n");
    if (t->article != nullptr && ALG_articleDestroy(t->article) != 0) return -1;
    t->article = nullptr;
    if (t->fire != nullptr && ALG_fireDestroy(t->fire) != 0) return -1;
    t->fire = nullptr;
    return 0;
}

// The calibration handle, and the frames the plug-in kept through its destruction.
void release(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    if (t->cali != nullptr) {
        const int st = t->cali->DestoryHandle != nullptr
                           ? t->cali->DestoryHandle(reinterpret_cast<uint8_t*>(t->cali) + 8)
                           : -1;
        if (st != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Vds calibrate Alg Destroy failed, status:%d!\n",
                    f->chn, st);
        else
            TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Calibrate Alg Destroy success.\n", f->chn);
    }
    t->cali = nullptr;
    // Comes after the handle is gone, because the library must stay initialised while one of its
    // handles exists.
    if (t->caliInited) {
        const int st = ZVIVS_CALI_Deinit();
        if (st != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] ZVIVS_CALI_Deinit fail! status:%d\n", f->chn, st);
        else
            TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Calibrate Alg Deinit success.\n", f->chn);
        t->caliInited = 0;
    }
    // A count above 0 means nobody returned the frame, so it is handed back here; without that the
    // service would wait for it. The queue is deleted last and is not refilled.
    for (FrameSlot& s : t->frames)
        if (s.refs > 0) {
            s.refs = 0;
            releaseVideo(t, s.desc.frmSeq);
        }
    if (t->yuvQue != nullptr) OSA_queDelete(t->yuvQue);
}

// Chooses the analyser for a frame and hands it over. True means the frame is out of feed's hands;
// false means that feed must return both slot and frame.
bool handIn(Tid* t, FrameSlot* s, int* src) {
    const WKFL_FRAME_REC& d = s->desc;
    uint32_t fps100 = static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps) * 100u;
    *src = kTid;
    if (t->articleOn || t->fireOn) {
        // With both sub-algorithms on, eight frames go to incident, article, incident, fire,
        // incident, article, incident, and the eighth is refused. From 25 frames a second that
        // leaves about 12, 6 and 3 for them, matching the rates 1200, 600 and 300. With fire
        // alone, frames 4 and 6 of the eight go to it.
        const uint32_t c = ++t->handover;
        if (c & 1u) {
            fps100 = 1200;
        } else if (c % 4 == 2 && t->articleOn) {
            *src = kArticle;
        } else if (t->fireOn && (c & 4u)) {
            *src = kFire;
        } else {
            return false;
        }
    }
    // Must be set before the hand-over, since the analyser may release the slot from inside the
    // call. No lock is needed yet, as nobody else knows the slot.
    s->refs = 1;
    int st;
    if (*src == kTid) {
        zvivs_pic_v2_t* img = &s->image;
        const uint32_t colour = d.format == 3 ? 12u : (d.format == 4 ? 15u : 0u);
        if (colour == 0) TID_LOG(OSA_LOG_ERR, "[alg tid] img format:%d wrong.\n", d.format);
        // An unknown format forces both addresses to 0, so the test below refuses it together with
        // a missing picture. The second plane follows the first: stride 1920 and height 1080 put
        // it 2073600 bytes further on. The cast keeps the product in 64 bits.
        const uint64_t y = colour != 0 ? d.virAddr : 0,
                       uv = y != 0 ? d.virAddr + static_cast<uint64_t>(d.stride) * d.height : 0;
        if (y == 0 || uv == 0) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] img data error, yaddr:%p, uaddr:%p",
                    reinterpret_cast<void*>(y), reinterpret_cast<void*>(uv));
            s->refs = 0;
            return false;
        }
        WKFL_framePicture(&d, 2, fps100, s, nullptr, img);
        if (t->prYuv)
            TID_LOG(OSA_LOG_INFO,
                    "[alg tid] width=%u,height=%u,stride=%u,frmSeq=%u,color_space=%u, fps:%d,\n"
                    "yAddrV=%p,uAddrV=%p,vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
                    d.width, d.height, d.stride, d.frmSeq, colour, static_cast<int>(fps100),
                    img->buffer_addr1.addr1, img->buffer_addr1.addr2, nullptr,
                    reinterpret_cast<void*>(img->buffer_addr2.addr1),
                    reinterpret_cast<void*>(img->buffer_addr2.addr2), nullptr);
        zvivs_pic_v2_t* l[1] = {img};
        st = t->f.handle->ProcessImageMulti(t->f.handle, 1, l, nullptr);
    } else {
        ALG_SUB_IMAGE im{s, static_cast<uint16_t>(*src == kArticle ? 600 : 300), &s->desc};
        ALG_SUB* sub = *src == kArticle ? t->article : t->fire;
        // A sub-algorithm that is configured but could not be created counts as a failed
        // hand-over, and its share of the frames is given back.
        st = sub == nullptr
                 ? -1
                 : (*src == kArticle ? ALG_articleProcess(sub, &im) : ALG_fireProcess(sub, &im));
    }
    if (st != 0) {
        // After a failed call the slot may or may not have been released by the analyser. Testing
        // and clearing the count under relMutex settles who returns it: still above 0, feed does;
        // already 0, releaseSlot has done so and a second return would queue the slot twice.
        OSA_mutexLock(t->f.relMutex);
        const bool mine = s->refs > 0;
        s->refs = 0;
        OSA_mutexUnlock(t->f.relMutex);
        return !mine;  // given back already by the plug-in: nothing more to do
    }
    // Reached only by accepted frames, so refused ones do not show in the input count.
    t->in[*src]++;
    return true;
}

// Takes over one frame. On every path the frame either stays with a slot until its holder releases
// it or goes back to the service here. Disabled intake counts as success, a lack of free slots as
// failure.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* t = wkfl::as<Tid>(f);
    OSA_mutexLock(t->f.lock);
    if (!t->enable) {
        OSA_mutexUnlock(t->f.lock);
        TID_LOG(OSA_LOG_DBG, "TID[chn:%d] is disable\n", t->f.chn);
        releaseVideo(t, d->frmSeq);
        return 0;
    }
    void* v = nullptr;
    // Does not wait: when the analysers hold all 24 slots, the new frame is dropped and not the
    // whole intake delayed.
    if (OSA_queGet(t->yuvQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        OSA_mutexUnlock(t->f.lock);
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Get yuv buffer failed\n", t->f.chn);
        releaseVideo(t, d->frmSeq);
        return -1;
    }
    auto* s = static_cast<FrameSlot*>(v);
    // Clears the count and picture of the slot's last use, so a refused frame goes back on the
    // queue with a count of 0.
    std::memset(s, 0, sizeof *s);
    std::memcpy(&s->desc, d, sizeof s->desc);
    WKFL_VIDEO_INFO* vi = &t->video;
    // The calibration is told only when width, height or stride changes, so an unchanged stream
    // costs three comparisons per frame. A first frame that differs from the stored values
    // triggers it as well.
    if (vi->width != d->width || vi->height != d->height || vi->stride != d->stride) {
        vi->width = d->width;
        vi->height = d->height;
        vi->stride = vi->uvStride = d->stride;
        vi->colour = d->format == 3 ? 12 : 15;
        TID_LOG(OSA_LOG_INFO,
                "TID[chn:%d] updateVideoInfo wh(%d, %d), stride %d, color_space %d.\n", t->f.chn,
                static_cast<int>(vi->width), static_cast<int>(vi->height),
                static_cast<int>(vi->stride), static_cast<int>(vi->colour));
        if (t->cali != nullptr) {
            const int st = t->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(t->cali) + 8, vi);
            if (st != 0)
                TID_LOG(OSA_LOG_ERR,
                        "TID[chn:%d] alg calibrate update video info fail, status:%d.\n", t->f.chn,
                        st);
            else
                TID_LOG(OSA_LOG_INFO, "TID[chn:%d] update alg video info Success.\n", t->f.chn);
        }
    }
    // Must precede the hand-over, because the slot may be released, and the stamp read, before
    // handIn returns.
    if (t->prCost) s->desc.timeStamp = OSA_getTimeOfJiffies();
    int src = kTid;
    const bool ok = handIn(t, s, &src);
    OSA_mutexUnlock(t->f.lock);
    if (ok) return 0;
    if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0)
        TID_LOG(OSA_LOG_ERR, "put frameInfo failed.\n");
    // Uses the caller's record and not the slot's copy, since the slot is back on the queue and
    // could already hold another frame.
    releaseVideo(t, d->frmSeq);
    return -1;
}

// Handle entries that must exist for the workflow to run. Entries not listed, such as
// UpdateSceneInfo, SetEnable and Debug, are tested where they are called; one that moves out of
// this list needs such a test.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback),
                         WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(common.UpdateRuleInfo),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo)};

// The callbacks are stored as untyped pointers, so the compiler no longer compares their
// signatures with what the plug-in expects. A change to releaseImgCb, doneCb or signalCb has to be
// matched by hand.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[alg tid] dlopen %s fail status:%d\n", wkfl::Args::TextCode),
    .setCfg = wkfl::err("[alg tid] set cfg file fail!\n"),
    .init = wkfl::err("[alg tid] ZVIVS_VDS_Init fail, status:%d\n"),
    .getCap = wkfl::err("[alg tid] ZVIVS_VDS_GetCap fail, status:%d\n"),
    .create = wkfl::err("[alg tid] ZVIVS_VDS_CreateHandle fail, status:%d!\n"),
    .missing = wkfl::err("[alg tid] options func is NULL!\n"),
    .regRelease = wkfl::err("[alg tid] RegReleaseImageCallBack fail, status:%d!\n"),
    .regDone = wkfl::err("[alg tid] RegProcessDoneCallBack fail, status:%d!\n"),
    .regSignal = wkfl::err("[alg tid] RegInputSignalCallback fail, status:%d!\n"),
    .made = wkfl::info("[alg tid] create handle success.\n"),
    .failed = wkfl::err("TID[chn:%d] TID_algInit failed\n", wkfl::kChn),
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(doneCb),
    .signal = reinterpret_cast<void*>(signalCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

// Ties the functions above to the shared workflow frame, which calls them through this table. The
// slot result size must not fall below TID_RESULT_SIZE, because takeResult clears that many bytes
// in each buffer.
const WKFL_MODULE kTidModule = {
    .k = {"tid", "%s_%u", kMagic, kSlots, "ALG_tidGetResultThrFunc", 0, "TID pObj is Null.\n",
          "TID magicNum wrong.\n"},
    .alloc = wkfl::allocOf<Tid>,
    .free = wkfl::freeOf<Tid>,
    .enter = wkfl::info("WKFL_tidCreate.\n"),
    .nullParam = wkfl::err("WKFL_tidCreate,input error, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle = wkfl::err("WKFL_tidCreate,input error, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("global object malloc failed.\n"),
    .noLock = wkfl::err("TID create mutex fail! status:%d\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("TID[chn:%d] ANLS_pdCfgGetInfo failed.\n", wkfl::kChn),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResult = TID_RESULT_SIZE,
    .slotsQueFail = wkfl::err("TID create hQueBuffer fail! status:%d\n"),
    .slotsFail = wkfl::err("TID pResultInfo malloc fail!\n"),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_semCreate failed!\n"),
    .noThread = wkfl::err("TID[chn:%d] OSA_thrCreateEx failed, status:%d.\n", wkfl::kChn),
    .console = debugCmd,
    .consoleFail = wkfl::warn("TID[chn:%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .consoleSoft = true,
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("OSA_semPost failed!\n"),
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail, %d\n"),
    .destroyFail = wkfl::err("[alg tid] alg destroy fail, status:%d!\n"),
    .uninitFail = wkfl::err("[alg tid] ZVIVS_VDS_UnInit fail, status:%d\n"),
    .uninitOk = wkfl::info("[alg tid] alg uninit success.\n"),
    .deleted = wkfl::info("WKFL_tidDelete Successful.\n"),
    .destroyOk = wkfl::info("[alg tid] alg destroy success.\n"),
    .thrDeleteFail = wkfl::err("hGetRresultTack delete fail, status:%d"),
    .semDeleteFail = wkfl::err("TID[chn:%d] OSA_semDelete fail, status:%d.\n", wkfl::kChn),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .nullOut = wkfl::err("TID param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs),
    .feed = feed,
    .resultSize = TID_RESULT_SIZE,
    .badSize = TID_RESULT_SIZE,
    .sizeCheck = {wkfl::err("WKFL_tidGetRstCapacity error.\n"),
                  wkfl::err("WKFL_tidGetRstCapacity error.\n")},
    .resultNoBuf = wkfl::err("result buffer is null\n"),
    .resultPutFail = wkfl::err("TID[chn:%d] [%s] OSA_quePut failed.\n", wkfl::Args::ChnText),
    .resultFn = "WKFL_tidGetResult",
    .resultCheck = {wkfl::err("TID param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs), {}},
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// The one name with external linkage here; the rest sits in the unnamed namespace and is reached
// through the row returned.
extern "C" const WkfBox* WKFL_tidRow(void) {
    return wkfl::rowOf<kTidModule>();
}
