// The water-affairs workflow, row 25 of the workflow table: one rule at a time of five types
// (water level on a ruler, deposit, sewage, virtual water level, foam), one frame a second,
// filtered readings, alarm decisions, and a zoomed-out far snapshot taken by moving the PTZ
// through the location service (run modes 2 -> 3 -> 4 -> 1). Result area: workflow_was.h.
#include "app/workflows/workflow_was.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ls_loc.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

// Frames enter through `feed`, which either hands them to the analysis plug-in, uses them to drive
// the camera move, or gives them straight back to the service. The plug-in's callbacks return
// frame records and wake `WAS_getResultTask`, which passes readings to `onResult`. That turns them
// into an event, which `WAS_putResult` queues for `result` to copy out. Commands only store their
// bodies and set flags, and a new rule reaches the plug-in on the next analysed frame. Rule, run
// mode, filter and event are shared between these threads under `f.lock`, while `frameLock` guards
// just the record reference counts.
#define WAS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

extern "C" {

// Empties the ring as well as setting its length, so old samples never mix with new ones. A length
// of 0 is accepted and makes `WAS_filter` pass values straight through.
void WAS_setFilterLen(WKFL_WAS_FILTER* f, uint32_t n) {
    f->head = f->count = 0;
    f->filtered = 0;
    f->len = static_cast<uint16_t>(n > WAS_FILTER_MAX ? WAS_FILTER_MAX : n);
}

// Averages the samples that lie within two standard deviations of the mean. With nine readings of
// 10 and one of 20 the mean is 11 and the deviation 3, so the band is 5 to 17. The 20 is dropped
// and the result is 10.
float WAS_filter(WKFL_WAS_FILTER* f, float v) {
    if (f->len == 0) return f->filtered = v;
    // While the ring fills, this index is the next unused slot. Once it is full, `head + count`
    // wraps to `head`, so the oldest sample is overwritten, and moving `head` on afterwards keeps
    // the order.
    f->values[(f->head + f->count) % f->len] = v;
    if (f->count < f->len)
        f->count++;
    else
        f->head = static_cast<uint16_t>((f->head + 1) % f->len);
    double sum = 0;
    for (uint16_t i = 0; i < f->count; ++i) sum += f->values[i];
    // `count` is at least 1 here because a sample has just been stored, so the divisions by it are
    // valid.
    const double m = sum / f->count;
    double var = 0;
    for (uint16_t i = 0; i < f->count; ++i) var += (f->values[i] - m) * (f->values[i] - m);
    const double s = std::sqrt(var / f->count);
    double kept = 0;
    uint32_t n = 0;
    for (uint16_t i = 0; i < f->count; ++i)
        if (f->values[i] >= m - 2 * s && f->values[i] <= m + 2 * s) kept += f->values[i], ++n;
    // `n` stays 0 when no sample passes the band test, as happens when a NaN in the ring makes
    // each comparison false. The result is then 0 and not a division by zero.
    return f->filtered = n == 0 ? 0.0f : static_cast<float>(kept / n);
}

// Debounces the level flags. Flag 1 (normal) acts at once and throws away a count in progress,
// while flags 2 and 3 change the state only after `window` of them in a row without a 1. It
// returns 1 when a window closes, which tells the caller to empty the filter.
int WKFL_wasLevelStep(WKFL_WAS_LEVEL* l, int flag) {
    if (flag == 1) {
        l->state = 1;
        l->keep = l->drown = l->expose = 0;
        return 0;
    }
    if (flag == 2)
        l->drown++;
    else
        l->expose++;
    if (++l->keep < l->window) return 0;
    l->keep = 0;
    // The majority of the window decides and a tie goes to state 3. In a window of 60, 35 drown
    // flags against 25 expose flags give state 2, and 30 against 30 give state 3.
    l->state = l->expose >= l->drown ? 3 : 2;
    l->drown = l->expose = 0;
    return 1;
}

// Picks a rounded level step for a ruler that covers `dy` rows and a level difference of `span`.
// For `dy` 200 and `span` 20, `k0` is 3, `total` 2000, `first` 1800 and `unit` 10. At k = 3, `a`
// is 60 and `b` is 50, so the step is 600 hundredths, or 6.0.
float WKFL_wasRulerStep(int32_t dy, float span) {
    const int32_t k0 = dy / 50 - 1;
    // Fewer than 100 rows leave no room to divide, so the whole span is the step. This return also
    // keeps a `dy` of 0 away from the division below.
    if (k0 <= 0) return span;
    double total = span * 100.0;
    // The span less the share of 20 rows, in hundredths: `k` steps have to fit into this shortened
    // length.
    const double first = (span - span * 20.0 / dy) * 100.0;
    const double unit = total >= 100000 ? 1000 : total >= 10000 ? 100 : total >= 1000 ? 10 : 1;
    for (int32_t k = k0; k >= 1; --k) {
        // `a` is the largest rounded step of which `k` fit into `first`, and `b` is the step at
        // which `k + 1` would fill the whole span. A step is taken only when rounding leaves `a`
        // above `b`. Otherwise a smaller `k` is tried, and if none works, as with a negative span,
        // the full span is returned.
        const double a = std::trunc(first / k / unit), b = std::trunc(total / (k + 1) / unit);
        if (b < a) {
            total = unit * a;
            break;
        }
    }
    return static_cast<float>(total / 100.0);
}

}  // extern "C"

namespace {

constexpr uint16_t kBuffers = 10;

// The plug-in's readings: the level (161: valid at 8, the ruler's y at 18, the level at 20) and
// the ratio (159: at 8).
struct LevelReading {
    zvivs_obj_attr_t head;
    uint32_t valid;  // 8
    uint8_t reserved12[6];
    uint16_t y;   // 18
    float value;  // 20
};
struct RatioReading {
    zvivs_obj_attr_t head;
    float value;  // 8
};
// `onResult` casts the plug-in's attribute to these structs once it has checked the attribute
// type, so a shifted field would silently read the wrong bytes. The build stops here instead.
static_assert(offsetof(LevelReading, y) == 18 && offsetof(LevelReading, value) == 20 &&
                  offsetof(RatioReading, value) == 8,
              "readings");
constexpr uint32_t kMagic = 0x10342500u;

// One record serves two purposes. For a frame given to the plug-in it holds the picture and one
// reference, and for a queued result it holds just the filled result area with `refs` at 0. Both
// kinds come from the same free queue and must go back to it.
struct WasFrameInfo {
    WKFL_FRAME_REC desc;
    uint64_t wall;
    zvivs_pic_v2_t img;
    // Tick count when the record was taken, used to log how long the analysis ran.
    uint64_t taken;
    // Changed under `frameLock`. The release callback that brings it to 0 gives the frame and the
    // record back.
    uint16_t refs;
    // The rule type and run mode at the time the frame was fed. The result thread compares them
    // with the current ones and drops results that belong to an earlier rule or mode.
    uint8_t ruleType, runMode;
    uint32_t resultLen;
    // Points at this record's own slot in `results`; the pairing is made once in `setup` and does
    // not change.
    WasResultArea* result;
};

struct WasWorkflow {
    WKFL_FRAME f;  // first: its magic is the module's
    std::atomic<uint8_t> enabled;
    // Set by `ISET` and `ISCN` and cleared by `feed` in run mode 1, so the plug-in's rule is
    // rebuilt on the frame path and not inside the command.
    uint8_t updatePending;
    uint16_t chn;
    OSA_MutexHndl frameLock;
    ANLS_PD_WATER_CFG* pd;
    WasRuleBody rule;
    WasSnapBody snap;
    WasCaliBody cali;
    LS_SERVICE* ls;
    // `curType` is the rule type the plug-in was last enabled for. `runMode` is 0 for idle, 1 for
    // analysing, 2 for zooming out, 3 for taking the far snapshot and 4 for moving back.
    uint16_t curType, runMode;
    WKFL_WAS_FILTER filter;
    // The camera position read when a rule takes effect; run mode 4 returns to it after the far
    // snapshot.
    LS_PTZ ptz;
    // The last event built. Run mode 3 reuses it for the far snapshot, so it has to survive modes
    // 2 and 3. It does, because results stamped with mode 1 are dropped while another mode is
    // active.
    WasEventRecord event;
    float rulerStep;
    // Tick count of the last alarm, where 0 means none since the rule took effect.
    uint64_t lastAlarm;
    WKFL_WAS_LEVEL level;
    WasFrameInfo* infos;
    WasResultArea* results;
    // Statistics for the console, with one exception: `WAS_waitReleaseFrame` compares `processed`
    // with `releases` to tell whether the plug-in still holds frames.
    std::atomic<uint32_t> in, out, snaps, taken, returned, processed, done, releases;
    std::atomic<uint8_t> printProc, printResult;
    std::atomic<uint8_t> saveReq;
    char savePath[128];
    // rule records sent to the plug-in
    zvivs_rule_cfg_t ruleRec;
    // These blocks point at one another: the rule record at region and function block, the
    // function block at its sub-block, parameters or containers. They live in the workflow so that
    // the pointers stay valid after `onUpdate` returns.
    zvivs_alert_region_info_t region;
    union {  // the rule's function block, by its kind
        WasLevelFunc level;
        WasRatioFunc ratio;
        WasSewageFunc sewage;
        uint8_t bytes[256];
    } func;
    union {
        WasRatioSub ratio;
        WasSewageSub sewage;
        uint8_t bytes[256];
    } sub;
    WasLevelParam param;
    WasCaliContainer container;
    WasCaliTable table;
    void* containerList[1];
    WasCaliPoint points[10];
    int16_t line[4];
};

// Gives the entry whether or not it is enabled; callers that need an active rule test `enable`
// themselves or use `WAS_findRuleCfg`.
const WasRuleEntry* entryOf(WasWorkflow* w) {
    return w->rule.count != 0 ? &w->rule.rule : nullptr;
}
// The entry of that rule type when it is enabled.
const WasRuleEntry* WAS_findRuleCfg(WasWorkflow* w, uint32_t type) {
    const WasRuleEntry* e = entryOf(w);
    return e != nullptr && e->kind == type && e->enable != 0 ? e : nullptr;
}
// Tells whether the snapshot settings ask for this kind of picture for this rule. A `snap.count`
// of 0 switches both kinds off, which `onResult` uses to mute snapshots for some alarms. `typeNum`
// comes from a command body, so it is capped at the two entries examined.
bool WAS_ruleHasType(WasWorkflow* w, uint8_t ruleId, uint8_t snapType) {
    if (w->snap.count == 0 || w->snap.ruleId != ruleId) return false;
    const uint8_t n = std::min<uint8_t>(w->snap.typeNum, 2);
    for (uint8_t i = 0; i < n; ++i)
        if (w->snap.types[i] == snapType) return true;
    return false;
}

// Gives a frame back to the service by its sequence number. Each frame that `feed` receives must
// end here or stay with the snapshot path, and frames the plug-in accepted arrive here from its
// release callback.
int WAS_releaseFrame(WasWorkflow* w, const WKFL_FRAME_REC& d) {
    w->out++;
    if (w->printProc.load()) WAS_LOG(OSA_LOG_INFO, "[%d] was release seq:%u\n", w->chn, d.frmSeq);
    const SubIliParam& sp = w->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, d.frmSeq) : -1;
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] OpReleaseData failed, status=%d\n", w->chn, st);
    return st;
}

int WAS_setFormat(WasWorkflow* w) {
    const ANLS_DATA_FMT& fm = w->f.svcCfg.viGrpCfg.fmt[0];
    const uint16_t fps = w->f.svcCfg.viGrpCfg.fixedFps;
    WAS_LOG(OSA_LOG_INFO, "[%d] set format=%d, width=%d, height=%d, fps=%d\n", w->chn, fm.imgFormat,
            fm.imgWidth, fm.imgHeight, fps);
    int st = WKFL_frameSetFormat(&w->f, fm.imgFormat, fps, fm.imgWidth, fm.imgHeight);
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] OpSetFormat failed, status=%d\n", w->chn, st);
    return st;
}

// Call with `f.lock` held, since `feed`, the result thread and `cmdIset` all change the mode.
void WAS_setRunMode(WasWorkflow* w, uint16_t mode) {
    if (w->runMode == mode) return;
    WAS_LOG(OSA_LOG_INFO, "[%d] runMode %d -> %d\n", w->chn, w->runMode, mode);
    w->runMode = mode;
}

// Sends one control command made of a code and two words. The two helpers below differ only in the
// code and in which word carries the argument.
int updateAlg(WasWorkflow* w, uint32_t code, uint32_t word8, uint32_t word16) {
    WasAlgCmd rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, code);
    rec.word8 = word8, rec.word16 = word16;
    const int st = WKFL_frameAlgCmd(w->f.handle, &rec);
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] UpdateAlgorithmInfo failed, status=%d\n", w->chn, st);
    return st;
}
int enableAlgChannel(WasWorkflow* w) {
    return updateAlg(w, 0x2006, 0, 1);
}
int enableAlgFunc(WasWorkflow* w, uint32_t bit) {
    return updateAlg(w, 0x2014, bit, 0);
}

// ---- the per-type operations ------------------------------------------------------------------
constexpr uint32_t kFuncBit[6] = {0, 1, 256, 4, 128, 1024};

// Switches the plug-in to a rule type and does nothing when that type is already active, except
// for type 3. `curType` is set only after both enable calls succeed, so a failed switch is tried
// again on the next `ISET`. The caller has checked that `type` is 1 to 5, which the table lookup
// relies on.
int onInit(WasWorkflow* w, uint32_t type) {
    if (type == 3) {  // sewage always re-enables its channel and function
        if (enableAlgChannel(w) != 0 || enableAlgFunc(w, 4) != 0) return -1;
        if (w->curType == type) return 0;
    } else {
        if (w->curType == type) return 0;
        if (enableAlgChannel(w) != 0) {
            WAS_LOG(OSA_LOG_ERR, "[%d] enableAlgChannel failed, status=%d\n", w->chn, -1);
            return -1;
        }
        if (enableAlgFunc(w, kFuncBit[type]) != 0) {
            WAS_LOG(OSA_LOG_ERR, "[%d] enableAlgFunc failed, status=%d\n", w->chn, -1);
            return -1;
        }
    }
    // One frame a second makes frame counts equal to seconds. The filter then holds 60 samples for
    // a minute, and a level window of 30 frames lasts 30 seconds.
    w->f.svcCfg.viGrpCfg.fixedFps = 1;
    if (WAS_setFormat(w) != 0)
        WAS_LOG(OSA_LOG_ERR, "[%d] set format failed, status=%d\n", w->chn, -1);
    w->curType = static_cast<uint16_t>(type);
    WAS_LOG(OSA_LOG_INFO, "[%d] set rule %d\n", w->chn, static_cast<int>(type));
    return 0;
}

// Builds the plug-in's region from packed pairs of 16-bit x and y, four bytes a point. The count
// is limited to what the region can hold, but `pts` must still have that many points to read.
void regionOf(WasWorkflow* w, uint32_t n, const void* pts) {
    std::memset(&w->region, 0, sizeof w->region);
    w->region.word0 = sizeof w->region;
    n = std::min<uint32_t>(n, ZVIVS_POLYLINE_MAX_POINTS);
    w->region.alert_region.point_num = n;
    std::memcpy(w->region.alert_region.points, pts, 4 * n);
}

// Translates the stored rule into the plug-in's structures and sends it. `feed` calls it with
// `f.lock` held, on the first analysed frame after a change. All blocks are cleared first, so
// nothing from the previous rule type remains in the shared unions.
int onUpdate(WasWorkflow* w, uint32_t type) {
    const WasRuleEntry* e = WAS_findRuleCfg(w, type);
    if (e == nullptr) return -1;
    std::memset(&w->ruleRec, 0, sizeof w->ruleRec);
    std::memset(&w->func, 0, sizeof w->func);
    std::memset(&w->sub, 0, sizeof w->sub);
    w->param = WasLevelParam{};
    const uint16_t fps = w->f.svcCfg.viGrpCfg.fixedFps != 0 ? w->f.svcCfg.viGrpCfg.fixedFps : 1;
    if (type == 1 || type == 4) {
        uint32_t np = 0;
        struct P {
            int16_t x, y;
            float level;
        } pts[10];
        if (type == 1) {
            // A ruler level rule takes its region from the `ISCN` body and not from the rule
            // itself, which is why `cmdIscn` also requests an update.
            regionOf(w, std::min<uint32_t>(w->cali.pointCount, 30), w->cali.pts);
            const auto& lv = e->u.level;
            const uint32_t n = std::min<uint32_t>(lv.caliNum, 8);
            for (uint32_t i = 0; i < n; ++i)
                pts[np++] = P{lv.caliPts[i][0], lv.caliPts[i][1], lv.caliLevels[i]};
            // Calibration points go to the plug-in with the largest y first, whatever order the
            // command listed them in.
            std::sort(pts, pts + np, [](const P& a, const P& b) { return a.y > b.y; });
        } else {
            // The virtual ruler uses the whole picture as its region, in coordinates from 0 to
            // 1023.
            const int16_t full[8] = {0, 0, 0, 1023, 1023, 1023, 1023, 0};
            regionOf(w, 4, full);
            const auto& vl = e->u.virtualLevel;
            int16_t x1 = vl.line[0], y1 = vl.line[1], x2 = vl.line[2], y2 = vl.line[3];
            float l1 = vl.startLevel, l2 = vl.endLevel;
            // Turns the line so that its first end has the larger y. Both coordinates and the
            // level are swapped together, so each level stays with its own end, and `y1 - y2`
            // below cannot be negative.
            if (y1 < y2) std::swap(x1, x2), std::swap(y1, y2), std::swap(l1, l2);
            w->line[0] = x1, w->line[1] = y1, w->line[2] = x2, w->line[3] = y2;
            const uint32_t n = std::min<uint32_t>(vl.caliNum, 6);
            // The line's ends enclose the sorted middle points. One end, at most six middle points
            // and the other end make 8, which fits the 10 entries of `pts` and `w->points`.
            pts[np++] = P{x1, y1, l1};
            P mid[6];
            for (uint32_t i = 0; i < n; ++i)
                mid[i] = P{vl.caliPts[i][0], vl.caliPts[i][1], vl.caliLevels[i]};
            std::sort(mid, mid + n, [](const P& a, const P& b) { return a.y > b.y; });
            for (uint32_t i = 0; i < n; ++i) pts[np++] = mid[i];
            pts[np++] = P{x2, y2, l2};
            // Computed here once per rule and then copied into the extension of each virtual level
            // result.
            w->rulerStep = WKFL_wasRulerStep(y1 - y2, l2 - l1);
        }
        for (uint32_t i = 0; i < np; ++i)
            w->points[i] = WasCaliPoint{
                sizeof(WasCaliPoint), 0, static_cast<float>(pts[i].x), static_cast<float>(pts[i].y),
                pts[i].level,         {}};
        // The calibration is reached through a chain: function block, container list, container,
        // table, points. Each link is a member of the workflow, not a local.
        w->table = WasCaliTable{};
        w->table.byte_size = sizeof w->table;
        w->table.one = 1, w->table.points = w->points, w->table.pointNum = np, w->table.two = 2;
        w->container = WasCaliContainer{sizeof w->container, 1, &w->table, 1, {}};
        w->containerList[0] = &w->container;
        w->param.byte_size = sizeof w->param, w->param.word76 = 108;
        WasLevelFunc& fn = w->func.level;
        fn.byte_size = sizeof fn, fn.type = 151, fn.sub = 1, fn.enable = 1;
        // The two level types share this block and differ only in the mode number, 7 for the ruler
        // and 9 for the virtual line.
        fn.mode = type == 1 ? 7 : 9, fn.modeOn = 1;
        fn.param = &w->param;
        fn.containers = w->containerList;
        fn.containerNum = 1;
    } else if (type == 2 || type == 5) {
        const auto& rg = e->u.region;
        regionOf(w, rg.pointCount, rg.pts);
        WasRatioFunc& fn = w->func.ratio;
        fn.byte_size = sizeof fn, fn.type = 138, fn.sub = 1;
        fn.sub16 = &w->sub.ratio;
        WasRatioSub& sb = w->sub.ratio;
        sb.byte_size = sizeof sb, sb.on24 = 1;
        // Only foam passes its ratio limits to the plug-in; for deposit these fields stay zero and
        // the ratio is compared in `onResult` alone.
        if (type == 5)
            sb.ratioMin = rg.k.foam.ratioMin, sb.ratioMax = rg.k.foam.ratioMax, sb.three = 3,
            sb.five = 5;
        fn.on24 = 1, fn.interval = type == 2 ? rg.k.deposit.interval : rg.k.foam.interval;
        fn.on52 = 1, fn.code56 = type == 2 ? 512 : 3;
    } else {
        const auto& rg = e->u.region;
        regionOf(w, rg.pointCount, rg.pts);
        for (int q = 0; q < 4; ++q) w->line[q] = static_cast<int16_t>(rg.k.sewage.line[q]);
        WasSewageFunc& fn = w->func.sewage;
        fn.byte_size = 128, fn.type = 2, fn.sub = 33, fn.enable = 1;
        // The command's sensitivity is scaled by ten for the plug-in, so 5 is sent as 50.
        fn.sensitivity = static_cast<uint32_t>(rg.k.sewage.sensitivity) * 10, fn.on24 = 1,
        fn.interval = rg.k.sewage.interval;
        fn.sub32 = &w->sub.sewage;
        WasSewageSub& sb = w->sub.sewage;
        sb.byte_size = sizeof sb, sb.on12 = 1, sb.line = w->line;
    }
    WKFL_frameRule(&w->ruleRec, 0, 1, 1, &w->region, &w->func);
    ivs_handle_t* h = w->f.handle;
    // The plug-in may lack this entry, and that counts as a failure like any other: `feed` then
    // goes to run mode 0.
    int st = h->common.UpdateRuleInfo != nullptr
                 ? h->common.UpdateRuleInfo(&h->common, 1, &w->ruleRec)
                 : -1;
    if (st != 0) {
        WAS_LOG(OSA_LOG_ERR, "[%d] UpdateRuleInfo failed, status:%d\n", w->chn, st);
        return -1;
    }
    if (type == 1 || type == 4) {
        // Both level types read their limits through `u.level.v`. The duration is turned into
        // frames: at 1 frame a second, 30 gives a window of 30, and 0 stands for the default of
        // 60.
        const uint32_t dur = e->u.level.v.minDuration;
        w->level.window = static_cast<uint16_t>(fps * (dur != 0 ? dur : 60));
    }
    // Sewage reports alerts instead of readings, so it needs no filter. For the other types a
    // minute of samples is kept, and a longer request is only warned about here because
    // `WAS_setFilterLen` cuts it.
    if (type != 3) {
        if (fps * 60u > WAS_FILTER_MAX)
            WAS_LOG(OSA_LOG_WARN, "[%d] filterLen %d > %d\n", w->chn, fps * 60,
                    static_cast<int>(WAS_FILTER_MAX));
        WAS_setFilterLen(&w->filter, fps * 60u);
    }
    return 0;
}

// Takes a free record without waiting and fills it for frame `d`. It returns null when all ten are
// in use, so a slow reader of results can also hold up analysis. Callers hold `f.lock`, which also
// protects `savePath`.
WasFrameInfo* WAS_getFrameInfo(WasWorkflow* w, const WKFL_FRAME_REC& d) {
    void* e = nullptr;
    if (OSA_queGet(w->f.comm.hFrameQueFree, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr) {
        WAS_LOG(OSA_LOG_ERR, "[%d] OSA_QueGet hQueBuffer failed, status=%d\n", w->chn, -1);
        return nullptr;
    }
    auto* fi = static_cast<WasFrameInfo*>(e);
    fi->refs = 1, fi->ruleType = 0, fi->runMode = 0, fi->resultLen = 0;
    fi->taken = OSA_getTimeOfJiffies();
    std::memset(&fi->img, 0, sizeof fi->img);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    fi->wall = static_cast<uint64_t>(tv.tv_sec);
    fi->desc = d;
    // The exchange clears the request as it reads it, so one console command saves one frame. A
    // failed open or an unsupported format uses the request up too.
    if (w->saveReq.exchange(0)) {
        OSA_FileHndl fp = nullptr;
        if (OSA_fileOpen(w->savePath, OSA_FILE_WRITE, &fp) == 0 && fp != nullptr) {
            if ((d.format == 3 || d.format == 4) && d.virAddr != 0) {
                // The Y plane, then the UV plane (half as many bytes) right after it.
                const uint32_t y = d.height * d.stride;
                const auto* plane =
                    reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d.virAddr));
                OSA_fileWrite(fp, plane, y);
                OSA_fileWrite(fp, plane + y, y / 2);
            } else {
                WAS_LOG(OSA_LOG_ERR, "Don't support this format %u\n", d.format);
            }
            OSA_fileClose(fp);
        }
    }
    w->taken++;
    return fi;
}
// The record may be reused as soon as it is queued, so the caller must not touch it afterwards.
void WAS_putFrameInfo(WasWorkflow* w, WasFrameInfo* fi) {
    w->returned++;
    if (OSA_quePut(w->f.comm.hFrameQueFree, fi, OSA_TIMEOUT_NONE) != 0)
        WAS_LOG(OSA_LOG_ERR, "[%d] OSA_quePut hQueBuffer failed, status=%d\n", w->chn, -1);
}

// Passes one picture to the plug-in. On success the frame and its record belong to the plug-in
// until the release callback runs; on failure the caller still owns both and must return them.
int WAS_processFrame(WasWorkflow* w, WasFrameInfo* fi) {
    const WKFL_FRAME_REC& d = fi->desc;
    if (d.format != ZVOP_YUV_FMT_NV12 && d.format != ZVOP_YUV_FMT_NV21) {
        WAS_LOG(OSA_LOG_ERR, "[%d] unsupport format %d\n", w->chn, d.format);
        WAS_LOG(OSA_LOG_ERR, "[%d] fill image info failed, status=%d\n", w->chn, -1);
        return -1;
    }
    zvivs_pic_v2_t& img = fi->img;
    // `fi` travels with the picture and comes back as its `priv` pointer, which is how the release
    // callback and the result thread find the record again.
    WKFL_framePicture(&d, 1, w->f.svcCfg.viGrpCfg.fixedFps * 100u, fi, nullptr, &img);
    zvivs_pic_v2_t* list[1] = {&img};
    ivs_handle_t* h = w->f.handle;
    int st = h->ProcessImageMulti(h, 1, list, nullptr);
    if (st != 0) {
        WAS_LOG(OSA_LOG_ERR, "[%d] alg process image failed, status=%d\n", w->chn, st);
        return -1;
    }
    w->processed++;
    if (w->printProc.load())
        WAS_LOG(OSA_LOG_INFO, "[%d] process seq %d\n", w->chn, static_cast<int>(d.frmSeq));
    return 0;
}

// Copies the current event into a free record and queues it for `result`. It takes a record of its
// own, because the one that carried the frame is still owned by the plug-in.
int WAS_putResult(WasWorkflow* w, const WKFL_FRAME_REC& d) {
    WasFrameInfo* fi = WAS_getFrameInfo(w, d);
    if (fi == nullptr) {
        WAS_LOG(OSA_LOG_ERR, "[%d] get frame info failed, status=%d\n", w->chn, -1);
        return -1;
    }
    WasResultArea& r = *fi->result;
    // Result areas are reused, so the old contents are wiped before filling.
    r = WasResultArea{};
    r.head.entryNum = 1;
    r.head.frameSeq = d.frmSeq;
    r.entry = w->event;
    uint32_t body = sizeof r.entry, ext = 0;
    // Virtual level events carry an extension with the line and its levels. If the rule is no
    // longer enabled, the event goes out without it and the lengths say so.
    if (w->event.kind == 4) {
        const WasRuleEntry* e = WAS_findRuleCfg(w, 4);
        if (e == nullptr) {
            WAS_LOG(OSA_LOG_ERR, "[%d] get vwl rule param failed\n", w->chn);
        } else {
            WasLevelExt& x = r.ext;
            x.mark = 0x0102;
            for (int q = 0; q < 4; ++q)
                x.line[q] = static_cast<uint16_t>((w->line[q] & 0x1FFF) * 8);
            x.three = 3;
            x.value = w->event.value;
            x.status = static_cast<uint8_t>(w->event.status), x.two = 2;
            x.startLevel = e->u.virtualLevel.startLevel, x.endLevel = e->u.virtualLevel.endLevel;
            x.step = w->rulerStep;
            // The midpoint of the line, moved 1000 units towards smaller x. Ends at x 400 and 600
            // scale to 3200 and 4800, their middle is 4000, and `cx` becomes 3000.
            const int cx = ((w->line[0] & 0x1FFF) * 8 + (w->line[2] & 0x1FFF) * 8) / 2 - 1000;
            const int cy = ((w->line[1] & 0x1FFF) * 8 + (w->line[3] & 0x1FFF) * 8) / 2;
            x.cx = static_cast<int16_t>(cx), x.cy = static_cast<int16_t>(cy);
            body = sizeof r.entry + sizeof r.ext, ext = sizeof r.ext;
        }
    }
    r.head.bodyLen = body;
    r.head.trackLen = ext;
    // `bodyLen` leaves out the head, whereas `resultLen` includes it because `result` copies the
    // area from its start.
    fi->resultLen = body + sizeof r.head;
    fi->refs = 0;  // a result buffer holds no frame of the plug-in
    if (OSA_quePut(w->f.comm.hFrameQueFull, fi, OSA_TIMEOUT_NONE) != 0) {
        WAS_LOG(OSA_LOG_ERR, "[%d] put result failed, status=%d\n", w->chn, -1);
        WAS_putFrameInfo(w, fi);
        return -1;
    }
    return 0;
}

// The alarm decision; returns the near-snapshot flag.
bool decideAlarm(WasWorkflow* w, const WasRuleEntry* e, uint32_t interval) {
    const uint64_t now = OSA_getTimeOfJiffies();
    // The interval is in seconds and the clock is compared in thousandths: with 60, a second alarm
    // is held back until 60000 ticks have passed. An interval of 0 allows one alarm until a rule
    // update sets `lastAlarm` to 0 again.
    if (w->lastAlarm != 0 &&
        (interval == 0 || now - w->lastAlarm < static_cast<uint64_t>(interval) * 1000))
        return false;
    w->event.ctrlMask = 1;
    w->lastAlarm = now;
    bool near = false;
    if (WAS_ruleHasType(w, e->ruleId, 1)) {
        w->event.snap = 1;
        w->event.index++;
        w->event.total++;
        near = true;
    }
    if (WAS_ruleHasType(w, e->ruleId, 2)) {
        w->event.total++;
        // Leaving mode 1 also stops analysis: `feed` no longer passes frames on, and results still
        // inside the plug-in are dropped because their stamped mode differs.
        WAS_setRunMode(w, 2);
    }
    return near;
}

// Returns the first attribute of the first object, or null when either is absent; the caller must
// still check the attribute's type before casting it.
const zvivs_obj_attr_t* firstAttr(const zvivs_vds_result_t* r) {
    if (r->obj_ptr == nullptr || r->obj_nr <= 0) return nullptr;
    const zvivs_pub_obj_info_t& o = r->obj_ptr[0];
    return o.attr_num > 0 ? o.attr_data[0] : nullptr;
}

// The core keeps its own reference to the frame, so the near snapshot outlives our release.
void WAS_snapHook(WasWorkflow* w, const WKFL_FRAME_REC& d) {
    w->snaps++;
    const SubIliParam& sp = w->f.param;
    int st = sp.OpNonRtResultHook != nullptr ? sp.OpNonRtResultHook(sp.service, d.frmSeq) : -1;
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook failed, status=%d\n", w->chn, st);
}

// Builds a new event from one plug-in result and queues it. Readings without an alarm are sent as
// well, with `ctrlMask` left at 0. Runs on the result thread with `f.lock` held, and `r` is valid
// only until that thread releases it.
int onResult(WasWorkflow* w, uint32_t type, const zvivs_vds_result_t* r, const WKFL_FRAME_REC& d) {
    const WasRuleEntry* e = WAS_findRuleCfg(w, type);
    if (e == nullptr) {
        WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, no rule param\n", w->chn);
        return -1;
    }
    w->event = WasEventRecord{};
    w->event.kind = static_cast<uint8_t>(type), w->event.ruleId = e->ruleId;
    bool near = false;
    if (type == 1 || type == 4) {
        // 1 means a normal reading, 2 a drowned ruler and 3 an exposed one.
        int flag = 1;
        const bool noObj = r->obj_ptr == nullptr || r->obj_nr <= 0;
        if (type == 4 && noObj) {
            WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, no obj info\n", w->chn);
            return -1;
        }
        // With a real ruler, finding no object counts as drowned. The virtual ruler has no such
        // reading, so there the same case was rejected above.
        if (noObj) {
            flag = 2;
        } else {
            const zvivs_obj_attr_t* a = firstAttr(r);
            if (a == nullptr) {
                WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, no attr info\n", w->chn);
                return -1;
            }
            if (a->attrType != 161) {
                WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, attr type %d error\n", w->chn,
                        static_cast<int>(a->attrType));
                return -1;
            }
            const auto* reading = reinterpret_cast<const LevelReading*>(a);
            const uint32_t valid = reading->valid;
            const uint16_t y = reading->y;
            const float value = reading->value;
            if (w->printResult.load())
                WAS_LOG(OSA_LOG_INFO,
                        type == 1 ? "[%d] wl alg result value:%f valid:%d y:%d\n"
                                  : "[%d] vwl alg result value:%f valid:%d y:%d\n",
                        w->chn, static_cast<double>(value), static_cast<int>(valid), y);
            // These two cases skip the filter, so the value of an unusable reading never enters
            // the average.
            if (type == 1 && y == 0) {
                flag = 2;
            } else if (valid == 0) {
                flag = 3;
            } else {
                const float fv = WAS_filter(&w->filter, value);
                const float drown = e->u.level.v.drown, expose = e->u.level.v.expose;
                // A limit of 0 is switched off. The second test comes later and therefore wins if
                // both limits match.
                if (drown != 0 && fv >= drown) flag = 2;
                if (expose != 0 && fv <= expose) flag = 3;
            }
        }
        // When a window closes, the samples are discarded and the filtered value returns to 0. The
        // event built below then reports 0, until another usable reading has been filtered.
        if (WKFL_wasLevelStep(&w->level, flag)) WAS_setFilterLen(&w->filter, w->filter.len);
        if (w->printResult.load())
            WAS_LOG(OSA_LOG_INFO, "[%d] %s flag:%d status:%d keepCnt:%d exposeCnt:%d drownCnt:%d\n",
                    w->chn, type == 1 ? "wl" : "vwl", flag, w->level.state, w->level.keep,
                    w->level.expose, w->level.drown);
        // After a rule update the state is 0 until one normal reading arrives or a whole window of
        // other flags has passed. Nothing is queued during that time.
        if (w->level.state == 0) {
            WAS_LOG(OSA_LOG_WARN, "[%d] water level detec initing ...\n", w->chn);
            return 0;
        }
        const float fv = w->filter.filtered, high = e->u.level.v.high, low = e->u.level.v.low;
        // Status 8 is exposed, 9 drowned and 1 normal. The high and low limits, giving 2 and 3,
        // are compared only in the normal state, where 0 again turns a limit off.
        uint8_t status = w->level.state == 3 ? 8 : w->level.state == 2 ? 9 : 1;
        if (w->level.state == 1) {
            if (high != 0 && fv >= high)
                status = 2;
            else if (low != 0 && fv <= low)
                status = 3;
        }
        WAS_LOG(OSA_LOG_DBG, "[%d] %s status:%d value:%f\n", w->chn, type == 1 ? "wl" : "vwl",
                status, static_cast<double>(fv));
        w->event.status = static_cast<int8_t>(status);
        w->event.value = fv;
        if (type == 1 && !noObj) {
            const int16_t* b = r->obj_ptr[0].rect;
            // The rectangle is scaled by 8 and widened by 100 units on the left and right. A left
            // edge of 100 becomes 800 - 100 = 700.
            const int16_t box[4] = {
                static_cast<int16_t>((b[0] & 0x1FFF) * 8 - 100), static_cast<int16_t>(b[1] * 8),
                static_cast<int16_t>((b[2] & 0x1FFF) * 8 + 100), static_cast<int16_t>(b[3] * 8)};
            std::memcpy(w->event.box, box, sizeof box);
        } else if (type == 4) {
            const int16_t box[4] = {0, 0, 8191, 8191};
            std::memcpy(w->event.box, box, sizeof box);
        }
        if (status != 1) {
            // Snapshots come only with statuses 2 and 3; other alarms are reported without.
            const uint8_t keepSnap = w->snap.count;
            // `WAS_ruleHasType` sees a count of 0 and refuses both kinds. The saved count is put
            // back after the decision, and `f.lock` keeps a new `SPSG` body from arriving in
            // between.
            if (status != 2 && status != 3) w->snap.count = 0;
            const uint32_t delta = static_cast<uint32_t>(OSA_getTimeOfJiffies() - w->lastAlarm);
            if (type == 1)
                WAS_LOG(OSA_LOG_INFO, "[%d] wl status:%d deltaTime:%u\n", w->chn, status, delta);
            else
                WAS_LOG(OSA_LOG_INFO, "[%d] vwl status:%d deltaTime:%u\n", w->chn, status, delta);
            near = decideAlarm(w, e, e->u.level.v.alarmInterval);
            w->snap.count = keepSnap;
            if (w->event.ctrlMask && type == 1)
                WAS_LOG(OSA_LOG_INFO, "[%d] wl alarm status:%d value:%f snapType:%d\n", w->chn,
                        status, static_cast<double>(fv), w->event.snap);
            else if (w->event.ctrlMask)
                WAS_LOG(OSA_LOG_INFO, "[%d] vwl alarm status:%d snapType:%d\n", w->chn, status,
                        w->event.snap);
        }
    } else if (type == 2 || type == 5) {
        const zvivs_obj_attr_t* a = firstAttr(r);
        if (a == nullptr) {
            WAS_LOG(OSA_LOG_ERR,
                    r->obj_nr > 0 ? "[%d] Get result failed, no attr info\n"
                                  : "[%d] Get result failed, no obj info\n",
                    w->chn);
            return -1;
        }
        if (a->attrType != 159) {
            WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, attr type %d error\n", w->chn,
                    static_cast<int>(a->attrType));
            return -1;
        }
        const float real = reinterpret_cast<const RatioReading*>(a)->value;
        const float fv = WAS_filter(&w->filter, real);
        if (w->printResult.load())
            WAS_LOG(OSA_LOG_INFO,
                    type == 2 ? "[%d] deposit result real:%f filter:%f\n"
                              : "[%d] foam result real:%f filter:%f\n",
                    w->chn, static_cast<double>(real), static_cast<double>(fv));
        w->event.value = fv;
        const auto& k = e->u.region.k;
        // the deposit's alarm ratio, the foam's maximum
        if (fv >= static_cast<float>(type == 2 ? k.deposit.ratio : k.foam.ratioMax)) {
            const uint32_t delta = static_cast<uint32_t>(OSA_getTimeOfJiffies() - w->lastAlarm);
            WAS_LOG(OSA_LOG_INFO,
                    type == 2 ? "[%d] deposit ratio:%f deltaTime:%u\n"
                              : "[%d] alarmRatio:%f deltaTime:%u\n",
                    w->chn, static_cast<double>(fv), delta);
            near = decideAlarm(w, e, type == 2 ? k.deposit.interval : k.foam.interval);
            if (w->event.ctrlMask && type == 2)
                WAS_LOG(OSA_LOG_INFO, "[%d] deposit alarm ratio:%f snapType:%d\n", w->chn,
                        static_cast<double>(fv), w->event.snap);
            else if (w->event.ctrlMask)
                WAS_LOG(OSA_LOG_INFO, "[%d] foam alarm ratio:%d snapType:%d\n", w->chn,
                        static_cast<int>(fv), w->event.snap);
        }
    } else {
        // For sewage an alert is itself the alarm. No interval is applied here because the rule's
        // interval was handed to the plug-in in `onUpdate`. A result without alerts queues
        // nothing.
        if (r->alert_info_ptr == nullptr || r->alert_nr <= 0) {
            WAS_LOG(OSA_LOG_ERR, "[%d] Get result failed, no obj info\n", w->chn);
            return -1;
        }
        w->event.ctrlMask = 1;
        w->lastAlarm = OSA_getTimeOfJiffies();
        if (WAS_ruleHasType(w, e->ruleId, 1)) {
            w->event.snap = 1, w->event.index = 1, w->event.total = 1;
            near = true;
        }
        if (WAS_ruleHasType(w, e->ruleId, 2)) {
            w->event.total++;
            WAS_setRunMode(w, 2);
        }
        WAS_LOG(OSA_LOG_INFO, "[%d] sewage alarm snapType:%d\n", w->chn, w->event.snap);
    }
    // The service is asked to keep the frame only once the event is queued, so no near snapshot is
    // requested for an event that was lost.
    if (WAS_putResult(w, d) == 0 && near) WAS_snapHook(w, d);
    return 0;
}

// ---- callbacks and the result thread ---------------------------------------------------------
int32_t WAS_releaseImageCallback(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* w = static_cast<WasWorkflow*>(user);
    if (w == nullptr || images == nullptr) {
        WAS_LOG(OSA_LOG_ERR, "cbCtx is null");
        return -1;
    }
    // Counts calls, not pictures. `WAS_waitReleaseFrame` can compare it with `processed` because
    // `WAS_processFrame` submits one picture at a time.
    w->releases++;
    for (int32_t i = 0; i < count; ++i) {
        auto* fi = images[i] != nullptr ? static_cast<WasFrameInfo*>(images[i]->priv) : nullptr;
        if (fi == nullptr) continue;
        if (w->printProc.load())
            WAS_LOG(OSA_LOG_INFO, "[%d] alg release seq:%u\n", w->chn, fi->desc.frmSeq);
        OSA_mutexLock(w->frameLock);
        bool last = false;
        if (fi->refs > 0)
            last = --fi->refs == 0;
        else
            WAS_LOG(OSA_LOG_WARN, "[%d] seq %u refCnt <= 0\n", w->chn, fi->desc.frmSeq);
        OSA_mutexUnlock(w->frameLock);
        if (last) {
            // The frame goes first because `fi->desc` is needed for it; once the record is back in
            // the queue, another frame may overwrite it.
            WAS_releaseFrame(w, fi->desc);
            WAS_putFrameInfo(w, fi);
        }
    }
    return 0;
}

// Does no more than count and signal; the results are fetched in `WAS_getResultTask`, where
// waiting for `f.lock` does not block the plug-in's callback.
int32_t WAS_processDoneCallback(void* user) {
    auto* w = static_cast<WasWorkflow*>(user);
    if (w == nullptr) {
        WAS_LOG(OSA_LOG_ERR, "cbCtx is null");
        return -1;
    }
    w->done++;
    return WKFL_framePostDone(&w->f);
}

// Sleeps until a picture is done, then fetches results until the plug-in reports the end or has no
// more. One wake-up can therefore serve several results.
int WAS_getResultTask(void* arg) {
    auto* w = static_cast<WasWorkflow*>(arg);
    WAS_LOG(OSA_LOG_WARN, "[%d] get alg result task start\n", w->chn);
    while (!WKFL_frameQuitting(&w->f)) {
        if (OSA_semPend(w->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            WAS_LOG(OSA_LOG_ERR, "[%d] pend hSemResultTask failed, status:%d\n", w->chn, -1);
            break;
        }
        // Quitting is tested again after the wait, since the thread may have been woken only to
        // end, and the handle must not be used then.
        if (WKFL_frameQuitting(&w->f)) break;
        ivs_handle_t* h = w->f.handle;
        for (;;) {
            // `end` starts at 1, so the loop stops after one result unless the plug-in explicitly
            // clears it.
            int32_t count = 1, end = 1;
            zvivs_vds_result_t* res[1] = {nullptr};
            int st = h->GetResultsV2(h, &count, res, &end);
            if (st != 0 || count <= 0 || res[0] == nullptr) {
                WAS_LOG(OSA_LOG_DBG, "[%d] GetResultsV2 failed, status:%d\n", w->chn, st);
                break;
            }
            const zvivs_vds_result_t* r = res[0];
            auto* fi = r->image != nullptr ? static_cast<WasFrameInfo*>(r->image->priv) : nullptr;
            if (fi == nullptr) {
                WAS_LOG(OSA_LOG_ERR, "[%d] pFrameInfo is NULL, imageNum:%d\n", w->chn,
                        static_cast<int>(count));
            } else {
                if (w->printProc.load())
                    WAS_LOG(OSA_LOG_INFO, "[%d] alg cost:%llu ruleType:%d seq:%u\n", w->chn,
                            static_cast<unsigned long long>(OSA_getTimeOfJiffies() - fi->taken),
                            fi->ruleType, fi->desc.frmSeq);
                OSA_mutexLock(w->f.lock);
                // Drops results that are out of date: the workflow was disabled, the rule type
                // changed, or the camera is busy with a far snapshot. The test and `onResult`
                // share one lock, so a command cannot change the rule between them.
                if (w->enabled.load() && fi->ruleType == w->curType && fi->runMode == w->runMode)
                    onResult(w, fi->ruleType, r, fi->desc);
                OSA_mutexUnlock(w->f.lock);
            }
            // Must follow `onResult`, which reads objects and attributes in the plug-in's memory.
            // Dropped results are released as well.
            if (h->ReleaseResults(h, 1, res) != 0)
                WAS_LOG(OSA_LOG_ERR, "[%d] ReleaseResults failed, status:%d\n", w->chn, -1);
            if (end != 0) break;
        }
    }
    WAS_LOG(OSA_LOG_WARN, "[%d] get alg result task exit\n", w->chn);
    // The last access to the workflow. The release ordering makes the thread's earlier writes
    // visible to whoever sees the flag at 0.
    __atomic_store_n(&w->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- console ------------------------------------------------------------------------------------
int WAS_debugCmd(int argc, char** argv, void* user) {
    auto* w = static_cast<WasWorkflow*>(user);
    if (w == nullptr || argv == nullptr || w->f.magic != kMagic) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const std::string c = argc > 0 ? argv[0] : "";
    if (c == "show" && argc >= 2) {
        if (std::string(argv[1]) == "debug")
            WAS_LOG(OSA_LOG_INFO,
                    "[%d] inWkfl:%d outWkfl:%d getFrame:%d putFrame:%d\nprocess:%d done:%d "
                    "release:%d snapCnt:%d\n"
                    "filterLen:%d dataLen:%d filterValue:%f\ncurRuleType:%d\n",
                    w->chn, w->in.load(), w->out.load(), w->taken.load(), w->returned.load(),
                    w->processed.load(), w->done.load(), w->releases.load(), w->snaps.load(),
                    w->filter.len, w->filter.count, static_cast<double>(w->filter.filtered),
                    w->curType);
        return 0;
    }
    if (c == "savepic" && argc >= 2) {
        // The picture goes only into the dump folder.
        std::string path = argv[1];
        const size_t slash = path.rfind('/');
        char resolved[256];
        // The argument must contain a folder and a name: for `a/b.yuv` the parts are `a` and
        // `b.yuv`. `WKFL_frameDumpPath` resolves or rejects them, and the resolved path must fit
        // `savePath` with its terminator.
        if (path.size() > 127 || slash == std::string::npos ||
            WKFL_frameDumpPath(path.substr(0, slash).c_str(), path.substr(slash + 1).c_str(),
                               resolved, sizeof resolved) != 0 ||
            std::strlen(resolved) >= sizeof w->savePath) {
            WAS_LOG(OSA_LOG_ERR, "[%d] save pic path %s refused\n", w->chn, argv[1]);
            return 0;
        }
        // The lock keeps the path from changing while `WAS_getFrameInfo` uses it, and the request
        // is raised only after the path is complete.
        OSA_mutexLock(w->f.lock);
        // The length was checked above: the copy is whole.
        std::memcpy(w->savePath, resolved, std::strlen(resolved) + 1);
        w->saveReq.store(1);
        OSA_mutexUnlock(w->f.lock);
        WAS_LOG(OSA_LOG_INFO, "[%d] save pic to %s\n", w->chn, argv[1]);
        return 0;
    }
    if (c == "print" && argc >= 3) {
        const std::string what = argv[1];
        const bool on = std::string(argv[2]) == "on";
        if (what == "proc" || what == "all") w->printProc.store(on);
        if (what == "result" || what == "all") w->printResult.store(on);
        return 0;
    }
    ivs_handle_t* h = w->f.handle;
    if (c == "alg" && argc >= 2) {
        // The command word `alg` is removed, so the plug-in sees its own command as the first
        // argument.
        int st = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
        if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] alg debug failed, status=%d\n", w->chn, st);
        return 0;
    }
    if (c == "algParam" && argc >= 2) {
        std::string text;
        // Joins the arguments again with single spaces, since the plug-in's console takes one
        // string.
        for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
        if (text.size() > 1023) {
            WAS_LOG(OSA_LOG_WARN, "[%d] command sting is too long\n", w->chn);
            return -1;
        }
        WAS_LOG(OSA_LOG_INFO, "[%d] alg console %s\n", w->chn, text.c_str());
        int st = h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, text.c_str())
                     : -1;
        if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] alg console failed, status=%d\n", w->chn, st);
        return 0;
    }
    static const char* const lines[] = {
        "help info:                                                             \n",
        "-----------------------------------------------------------------------\n",
        "show debug : print debug.statistics                                    \n",
        "savepic [path] : save 1 picture to path                                \n",
        "print [proc|result|all] on/off:                                        \n",
        "    proc    : process of image from input to release                   \n",
        "    result  : print alg result and event                               \n",
        "    all     : set all flags                                            \n",
        "alg [cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView]         \n",
        "algParam [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]  \n",
        "-----------------------------------------------------------------------\n",
    };
    WKFL_frameHelp(lines, sizeof lines / sizeof lines[0]);
    return 0;
}

// Waits until the plug-in has released each picture it accepted, for at most 500 rounds of 20 ms,
// about 10 seconds. After a timeout the caller simply carries on. Do not call it with `f.lock`
// held, because the result thread needs that lock to make progress.
void WAS_waitReleaseFrame(WasWorkflow* w) {
    for (int i = 0; w->processed.load() != w->releases.load(); ++i) {
        if (i == 500) {
            WAS_LOG(OSA_LOG_WARN, "[%d] wait release frame timeout\n", w->chn);
            return;
        }
        WAS_LOG(OSA_LOG_WARN, "[%d] wait release frame count:%u\n", w->chn,
                w->processed.load() - w->releases.load());
        OSA_msleep(20);
    }
}

// ---- set-up and teardown ---------------------------------------------------------------------
// The frame records and their result areas on the frame's queues, and the location service.
int setup(WKFL_FRAME* f) {
    auto* w = wkfl::as<WasWorkflow>(f);
    w->chn = f->chn;
    w->pd = &f->pdCfg.u.water;
    auto fail = [&](const char* msg) {
        WAS_LOG(OSA_LOG_ERR, msg, w->chn, -1);
        return -1;
    };
    if (OSA_mutexCreate(0, &w->frameLock) != 0) {
        // Set back to null so that `WAS_releaseResources` does not delete a mutex that was never
        // created; `ls` is treated the same way below.
        w->frameLock = nullptr;
        return fail("[%d] Create hMutexFrame failed, status:%d\n");
    }
    w->infos = static_cast<WasFrameInfo*>(OSA_memUCallocAlign(sizeof(WasFrameInfo) * kBuffers, 0));
    w->results =
        static_cast<WasResultArea*>(OSA_memUCallocAlign(sizeof(WasResultArea) * kBuffers, 0));
    if (w->infos == nullptr || w->results == nullptr)
        return fail("[%d] Alloc pFrameInfoBuf failed\n");
    if (WKFL_comm_frameQueInit(&f->comm, kBuffers) != 0)
        return fail("[%d] Create hQueBuffer failed, status:%d\n");
    for (uint16_t i = 0; i < kBuffers; ++i) {
        // Each record keeps this result slot for good, so queuing a record also hands over its
        // result area.
        w->infos[i].result = w->results + i;
        if (OSA_quePut(f->comm.hFrameQueFree, &w->infos[i], OSA_TIMEOUT_NONE) != 0)
            return fail("[%d] Put pFrameInfoBuf failed, status:%d\n");
    }
    LS_CREATE_PARAM lp{};
    lp.ptzChn = w->chn;
    if (LS_locCreate(&lp, &w->ls) != 0) {
        w->ls = nullptr;
        return fail("[%d] Create hLocService failed, status:%d\n");
    }
    return 0;
}

wkfl::Files files(const WKFL_FRAME* f) {
    return {f->pdCfg.u.water.pAlgLibName, nullptr, true, wkfl::CfgMode::None};
}

int amendCaps(WKFL_FRAME* f) {
    const char* cfg = f->pdCfg.u.water.pCfgFilePath;
    return WKFL_vdsCfgInCaps(f, cfg != nullptr ? cfg : "");
}

// Lets the plug-in finish with outstanding pictures, whose records and callbacks depend on this
// workflow's memory.
int stop(WKFL_FRAME* f) {
    WAS_waitReleaseFrame(wkfl::as<WasWorkflow>(f));
    return 0;
}

// The plug-in's channel is switched off before the handle goes.
int detach(WKFL_FRAME* f) {
    if (f->handle != nullptr) enableAlgChannel(wkfl::as<WasWorkflow>(f));
    return 0;
}

void WAS_releaseResources(WKFL_FRAME* f) {
    auto* w = wkfl::as<WasWorkflow>(f);
    if (w->ls != nullptr) LS_locDel(w->ls);
    OSA_memUFree(w->infos);
    OSA_memUFree(w->results);
    if (w->frameLock != nullptr) OSA_mutexDelete(w->frameLock);
}

// ---- commands ----------------------------------------------------------------------------------
int cmdSpsg(WasWorkflow* w, const uint8_t* b) {
    OSA_mutexLock(w->f.lock);
    std::memcpy(&w->snap, b, sizeof w->snap);
    OSA_mutexUnlock(w->f.lock);
    return 0;
}

int cmdIscn(WasWorkflow* w, const uint8_t* b) {
    OSA_mutexLock(w->f.lock);
    std::memcpy(&w->cali, b, sizeof w->cali);
    // The count comes from the command, so it is limited to the points the body can hold before
    // `onUpdate` uses it.
    if (w->cali.pointCount > WAS_REGION_POINTS) w->cali.pointCount = WAS_REGION_POINTS;
    w->updatePending = 1;
    OSA_mutexUnlock(w->f.lock);
    return 0;
}

// The first byte switches analysis on or off. The flag changes under the lock, so no result is
// being handled at that moment, and the video control is called after the lock is released.
int cmdIven(WasWorkflow* w, const uint8_t* b) {
    OSA_mutexLock(w->f.lock);
    w->enabled.store(b[0] != 0);
    OSA_mutexUnlock(w->f.lock);
    WAS_LOG(OSA_LOG_INFO, "[%d] wkflEnable = %d\n", w->chn, b[0] != 0);
    const int st = WKFL_frameVideo(&w->f, b[0] ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] OpControl start fail, status = %d\n", w->chn, st);
    return st;
}

// Installs a new rule. A valid, enabled rule switches the plug-in's function and goes to run mode
// 1; the rule data itself is sent by the next frame. With no enabled rule or a failed switch, mode
// 0 makes `feed` return frames unused.
int cmdIset(WasWorkflow* w, const uint8_t* b) {
    // Done before taking the lock, so pictures of the old rule leave the plug-in before its
    // function is switched.
    WAS_waitReleaseFrame(w);
    OSA_mutexLock(w->f.lock);
    std::memcpy(&w->rule, b, sizeof w->rule);
    const WasRuleEntry* e = entryOf(w);
    int rc = 0;
    if (e != nullptr && e->enable != 0) {
        WAS_LOG(OSA_LOG_INFO, "[%d] curRuleType:%d, newRuleType:%d\n", w->chn, w->curType, e->kind);
        const int st = e->kind >= 1 && e->kind <= 5 ? onInit(w, e->kind) : -1;
        if (e->kind < 1 || e->kind > 5)
            WAS_LOG(OSA_LOG_ERR, "[%d] wrong ruleType %d\n", w->chn, e->kind);
        if (st != 0) {
            WAS_LOG(OSA_LOG_ERR, "[%d] onInit failed, status=%d\n", w->chn, st);
            WAS_setRunMode(w, 0);
            rc = -1;
        } else {
            w->updatePending = 1;
            WAS_setRunMode(w, 1);
        }
    } else {
        WAS_LOG(OSA_LOG_WARN, "[%d] no rule enabled\n", w->chn);
        WAS_setRunMode(w, 0);
    }
    OSA_mutexUnlock(w->f.lock);
    return rc;
}

// Changes the width and height only; pixel format and frame rate stay as configured. The new size
// is stored before it is applied, so later calls of `WAS_setFormat` use it too.
int cmdSfmt(WasWorkflow* w, const uint8_t* b) {
    OSA_mutexLock(w->f.lock);
    const auto fmt = wkfl::bodyOf<WasFormatBody>(b, sizeof(WasFormatBody));
    w->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(fmt.width);
    w->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(fmt.height);
    const int st = WAS_setFormat(w);
    OSA_mutexUnlock(w->f.lock);
    if (st != 0) WAS_LOG(OSA_LOG_ERR, "[%d] set format failed, status=%d\n", w->chn, st);
    return st;
}

// The second value is the body length the handler relies on: the handlers copy or read that many
// bytes without checking again.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('S', 'P', 'S', 'G'), sizeof(WasSnapBody), wkfl::cmd<cmdSpsg>},
    {IVF_TAG('G', 'N', 'R', 'L'), 0, WKFL_moduleConsole},
    {IVF_TAG('I', 'S', 'C', 'N'), sizeof(WasCaliBody), wkfl::cmd<cmdIscn>},
    {IVF_TAG('I', 'V', 'E', 'N'), 1, wkfl::cmd<cmdIven>},
    {IVF_TAG('I', 'S', 'E', 'T'), sizeof(WasRuleBody), wkfl::cmd<cmdIset>},
    {IVF_TAG('S', 'F', 'M', 'T'), sizeof(WasFormatBody), wkfl::cmd<cmdSfmt>},
};

// ---- frames and results -----------------------------------------------------------------------
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* frame) {
    auto* w = wkfl::as<WasWorkflow>(f);
    const WKFL_FRAME_REC d = *frame;
    w->in++;
    int busy = 0;
    const int bst = LS_locIsBusy(w->ls, &busy);
    // While the camera is moving, or when its state is unknown, frames go straight back. This is
    // also what makes run mode 3 wait until the zoom has ended.
    if (bst != 0 || busy) {
        WAS_LOG(OSA_LOG_WARN, "[%d] LS_locIsBusy:%d isBusy:%d\n", w->chn, bst, busy);
        return WAS_releaseFrame(w, d);
    }
    OSA_mutexLock(w->f.lock);
    // Unlocks before returning the frame, so the service is not called with `f.lock` held. It must
    // be the last step of a path.
    auto giveBack = [&]() {
        OSA_mutexUnlock(w->f.lock);
        return WAS_releaseFrame(w, d);
    };
    if (!w->enabled.load()) return giveBack();
    switch (w->runMode) {
        case 1: {
            // A pending rule or calibration is applied here, before the frame is analysed, so this
            // frame is already judged by the new rule.
            if (w->updatePending) {
                w->updatePending = 0;
                // With 0 the first alarm of the new rule is not held back by an alarm of the
                // previous one.
                w->lastAlarm = 0;
                // Restarts the level state but keeps the window length, which `onUpdate` replaces
                // for the two level types.
                w->level = WKFL_WAS_LEVEL{0, 0, w->level.window, 0, 0};
                // Cleared before reading, because a zoom that stays 0 tells modes 2 and 4 to leave
                // the camera where it is.
                w->ptz = LS_PTZ{};
                w->ptz.zoomType = 3;
                if (LS_getPtz(w->ls, &w->ptz) != 0)
                    WAS_LOG(OSA_LOG_WARN, "[%d] get ptz failed, status=%d\n", w->chn, -1);
                w->ptz.zoomType = 3;
                if (w->printProc.load())
                    WAS_LOG(OSA_LOG_INFO, "[%d] get ptz P:%d T:%d Z:%d TypeZ:%d\n", w->chn,
                            w->ptz.pan, w->ptz.tilt, w->ptz.zoom, w->ptz.zoomType);
                const WasRuleEntry* e = entryOf(w);
                if (e == nullptr || e->enable == 0 || e->kind < 1 || e->kind > 5 ||
                    onUpdate(w, e->kind) != 0) {
                    WAS_LOG(OSA_LOG_WARN, "update rule fail\n");
                    // The pending flag is already cleared, so a failed update is not retried on
                    // each frame; it takes another `ISET` to leave mode 0.
                    WAS_setRunMode(w, 0);
                    return giveBack();
                }
            }
            WasFrameInfo* fi = WAS_getFrameInfo(w, d);
            if (fi == nullptr) {
                WAS_LOG(OSA_LOG_ERR, "[%d] get frame info failed, status=%d\n", w->chn, -1);
                return giveBack();
            }
            fi->ruleType = static_cast<uint8_t>(w->curType);
            fi->runMode = static_cast<uint8_t>(w->runMode);
            if (WAS_processFrame(w, fi) == 0) {
                // The plug-in now holds the frame, and `WAS_releaseImageCallback` gives it back
                // later.
                OSA_mutexUnlock(w->f.lock);
                return 0;
            }
            WAS_LOG(OSA_LOG_ERR, "[%d] process frame failed, status=%d\n", w->chn, -1);
            WAS_putFrameInfo(w, fi);
            return giveBack();
        }
        case 2:
        case 4: {
            const bool out = w->runMode == 2;
            // Mode 2 zooms out and mode 4 goes back to the saved position. The mode advances even
            // when the move fails or is skipped, so the sequence cannot get stuck here.
            if (w->ptz.zoom > 0) {
                // A copy is changed, since `w->ptz` must keep the original position for the way
                // back.
                LS_PTZ p = w->ptz;
                p.action = 1;
                if (out) p.zoom = 10, p.zoomType = 1;
                if (LS_locPtzLoop(w->ls, &p) != 0)
                    WAS_LOG(OSA_LOG_ERR, "[%d] ptz control failed, status=%d\n", w->chn, -1);
            }
            WAS_setRunMode(w, out ? 3 : 1);
            return giveBack();
        }
        case 3: {
            // Reuses the alarm's event, so rule, status and value match the near picture, and only
            // the snapshot type and index change. After a near snapshot the index goes from 1 to
            // 2, with a total of 2.
            w->event.ctrlMask = 1, w->event.snap = 2;
            w->event.index++;
            WAS_LOG(OSA_LOG_INFO,
                    "[%d] process snap ruleType:%d snapType:%d indexInGroup:%d total:%d\n", w->chn,
                    w->event.kind, w->event.snap, w->event.index, w->event.total);
            if (WAS_putResult(w, d) != 0) return giveBack();
            w->snaps++;
            WAS_setRunMode(w, 4);
            OSA_mutexUnlock(w->f.lock);
            return 0;  // the frame stays for the snapshot path
        }
        default:
            WAS_LOG(OSA_LOG_WARN, "[%d] Run mode %d is invalid\n", w->chn, w->runMode);
            return giveBack();
    }
}

// The frame records carry their own result areas.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* w = wkfl::as<WasWorkflow>(f);
    void* e = nullptr;
    if (OSA_queGet(w->f.comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* fi = static_cast<WasFrameInfo*>(e);
    if (w->printResult.load())
        WAS_LOG(OSA_LOG_INFO, "[%d] Get result que seq:%u\n", w->chn, fi->desc.frmSeq);
    if (fi->resultLen != 0) {
        WKFL_frameResultOut(out, reinterpret_cast<const uint8_t*>(fi->result), fi->resultLen);
    }
    WAS_putFrameInfo(w, fi);
    return 0;
}

// Entries the plug-in must provide. The first three are called above without a null check, unlike
// `UpdateRuleInfo`, `Debug` and `SetParamConsole`, so a new unchecked call needs its slot added
// here.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResultsV2), WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti), WKFL_HANDLE_SLOT(common.Destroy)};

// Connects this workflow to the shared plug-in loader. Both callbacks cast their user pointer to
// `WasWorkflow`, so that is the object they must be registered with.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[%d] ADL_vdsOpen failed, status=%d\n", wkfl::kChn),
    .init = wkfl::err("[%d] pVdsInit failed, status=%d\n", wkfl::kChn),
    .getCap = wkfl::err("[%d] pVdsGetCap failed, status=%d\n", wkfl::kChn),
    .create = wkfl::err("[%d] pVdsCreateHandle failed, status=%d\n", wkfl::kChn),
    .regRelease = wkfl::err("[%d] RegReleaseImageCallBack failed, status=%d\n", wkfl::kChn),
    .regDone = wkfl::err("[%d] RegProcessDoneCallBack failed, status=%d\n", wkfl::kChn),
    .failed = wkfl::err("[%d] WAS_algInit failed\n", wkfl::kChn),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(WAS_releaseImageCallback),
    .done = reinterpret_cast<void*>(WAS_processDoneCallback),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
};

const wkfl::Line kNull = wkfl::err("Parameter is null, hWkf:%p, pData:%p\n", wkfl::Args::Ptrs);

// Binds the functions above to the shared workflow frame. `kMagic` is the value `WAS_debugCmd`
// checks, and `kBuffers` matches the number of records created in `setup`, so both must be changed
// together with their uses.
const WKFL_MODULE kWas = {
    .k = {"was", "%s_%u", kMagic, kBuffers, "WAS_GetResult_%u", -1, "hWkf is null\n",
          "hWkf is null\n"},
    .alloc = wkfl::allocOf<WasWorkflow>,
    .free = wkfl::freeOf<WasWorkflow>,
    .nullParam = wkfl::err("Parameter is null, pParam:%p phWkf:%p\n", wkfl::Args::Ptrs),
    .nullHandle = wkfl::err("Parameter is null, pParam:%p phWkf:%p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("Alloc pObj failed\n"),
    .noLock = wkfl::err("[%d] Create hMutex failed, status:%d\n", wkfl::kChn),
    .pdBySvcScene = true,
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("[%d] ANLS_pdCfgGetInfo fail\n", wkfl::kChn),
    .setup = setup,
    .plugin = &kPlugin,
    .resultLoop = WAS_getResultTask,
    .noSem = wkfl::err("[%d] Create hSemResultTask failed, status:%d\n", wkfl::kChn),
    .noThread = wkfl::err("[%d] Create resultTask failed, status:%d\n", wkfl::kChn),
    .console = WAS_debugCmd,
    .consoleFail = wkfl::err("[%d] IVF_debugRegister failed\n", wkfl::kChn),
    .created = wkfl::info("[%d] Create workflow success\n", wkfl::kChn),
    .stop = stop,
    .detach = detach,
    .release = WAS_releaseResources,
    .destroyFail = wkfl::err("[%d] Destroy failed, status=%d\n", wkfl::kChn),
    .uninitFail = wkfl::err("[%d] pVdsUnInit failed, status=%d\n", wkfl::kChn),
    .nullMsg = wkfl::err("Parameter is null, hWkf:%p, pParam:%p\n", wkfl::Args::Ptrs),
    .received = wkfl::info("[%d] was recv cmd %s\n", wkfl::Args::ChnTag),
    .shortBody = wkfl::err("[%d] cmd %s body too short (%u < %u)\n", wkfl::Args::ChnTagLen),
    .unknown = wkfl::warn("[%d] unsupported cmd %s\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .cfgLocked = false,
    .nullFrame = kNull,
    .nullOut = kNull,
    .feed = feed,
    .result = result,
    .resultSize = WAS_RESULT_SIZE,
};

}  // namespace

extern "C" const WkfBox* WKFL_wasRow(void) {
    return wkfl::rowOf<kWas>();
}
