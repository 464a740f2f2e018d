// The CDM (crowd distribution map) workflow, row 21 of the workflow table, scene 37: it drives the
// CDM plug-in (normal or vision-language mode, each with its own library) directly, answers the
// CDM service's commands, and turns every plug-in result into one result block: object boxes and
// their coverage of the scene region, per-area alarms with value and coverage, the staff result
// and the heat map. Area alarms are held a short time so a frame without alarms repeats them.
#include "app/workflows/workflow_cdm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define CDM_LOG(level, ...) OSA_logWriteV2((level), "libdsp-cdm", __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x43444D31u;  // "CDM1"
// Sizes the pool of frame records made in setup. When the pool has no record left to give, feed
// hands the new frame straight back to the core and returns -1, so this bounds how many frames can
// be inside the plug-in at once.
constexpr uint16_t kElems = 8;
constexpr uint32_t kFrameRec = 120;
// Slot 0 holds the staff rule and slot i + 1 holds area i, so this has to stay at least
// CDM_AREA_MAX + 1.
constexpr uint32_t kRuleRecs = 9;
// The range is half open: it starts at the staff count and stops just before the heat map's
// length, 164032 bytes in all. The heat map lies outside it, so a block that repeats held alarms
// still shows the heat map of its own frame.
constexpr uint32_t kHeldFrom = CDM_OFF_STAFF_NUM, kHeldTo = CDM_OFF_HEAT_LEN;  // bytes 12..164043

// Travels with a frame through the plug-in as the picture's priv pointer. The release callback and
// the result thread both find the frame's sequence number and description here, long after feed
// has returned.
struct FrameRec {
    // Counts the holds the plug-in has on the frame and is changed only under frameLock. feed
    // raises it before the frame is handed over, releaseImgCb lowers it, and the last hold gives
    // back both frame and record.
    int32_t holders;
    uint32_t pad;
    WKFL_FRAME_REC desc;
};
// The pool hands out elements of kFrameRec bytes, so a larger struct would write into the next
// element.
static_assert(sizeof(FrameRec) <= kFrameRec, "frame record fits its 120 bytes");

struct Area {
    // Equals the rule id the plug-in reports with an area alarm; buildBlock searches by it.
    uint32_t uniqueId;
    // Worked out once when the rules arrive and used as the divisor of an alarm's coverage. Zero
    // marks a polygon without a usable area, whose coverage is then reported as 0.
    uint64_t area;
};

// Plug-in records of the commands.
struct VideoBlock {  // of command 0x201F
    uint32_t width, height, stride;
    uint32_t reserved0;
    uint32_t format;  // 16: 15
    uint8_t reserved1[24];
    uint32_t rate;  // 44
    uint8_t reserved2[488];
};
// N is the whole record size: 8 bytes of head, 8 bytes of pointer, and the rest reserved, which is
// 112 bytes for N = 128. The layout needs 64-bit pointers. Only the address is in the record, so
// the block it points to is kept in Cdm and not on the stack.
template <size_t N>
struct PtrCmd {  // 0x201F (128 bytes), 0x2003 (64): a pointer at 8
    zvivs_vds_algorithm_t head;
    const void* ptr;
    uint8_t reserved[N - 16];
};
// Spells out its own size and type words instead of using the common head, because an extra zero
// word stands before the height.
struct CameraCmd {  // 0x2080
    uint32_t byteSize, type;
    uint32_t zero;
    uint32_t height;  // 12
    uint8_t reserved[240];
};
struct UmbrellaCmd {  // 0x2081
    zvivs_vds_algorithm_t head;
    float coefficient;  // 8
    uint8_t reserved[116];
};
struct RegionBlock {  // of command 0x2002: one region
    uint32_t regionNum;
    uint32_t pointNum;
    int16_t points[30][2];
    uint8_t reserved[1116];
};
struct StaffSet {
    uint8_t reserved0[124];
    uint32_t verticalNum;  // 124: 3
    CdmBox16 vertical[3];  // 128
    uint8_t reserved1[40];
    uint32_t verticalLen;  // 192: the mean height
    uint8_t reserved2[28];
    uint32_t horizontalNum;  // 224: 1
    CdmBox16 horizontal;     // 228
    uint8_t reserved3[56];
    uint32_t horizontalLen;  // 292
};
struct StaffRec {       // of command 0x2003
    uint32_t byteSize;  // 1952
    uint32_t zero;
    uint32_t setNum;  // 8: 1
    StaffSet set;     // 12
    uint8_t reserved[1952 - 12 - sizeof(StaffSet)];
};
// The asserts from here on pin the offsets written in the plug-in's records. Inserting or widening
// a field without shrinking the reserved bytes stops the build instead of shifting what the
// plug-in reads.
static_assert(sizeof(VideoBlock) == 536 && offsetof(VideoBlock, format) == 16 &&
                  offsetof(VideoBlock, rate) == 44,
              "video information block");
static_assert(sizeof(PtrCmd<128>) == 128 && sizeof(PtrCmd<64>) == 64 && sizeof(CameraCmd) == 256 &&
                  offsetof(CameraCmd, height) == 12 && sizeof(UmbrellaCmd) == 128,
              "command records");
static_assert(sizeof(RegionBlock) == 1244 && offsetof(RegionBlock, points) == 8, "region block");
static_assert(offsetof(StaffSet, verticalNum) == 124 && offsetof(StaffSet, vertical) == 128 &&
                  offsetof(StaffSet, verticalLen) == 192 &&
                  offsetof(StaffSet, horizontalNum) == 224 &&
                  offsetof(StaffSet, horizontal) == 228 && offsetof(StaffSet, horizontalLen) == 292,
              "staff set");
static_assert(sizeof(StaffRec) == 1952 && offsetof(StaffRec, set) == 12, "staff record");

// The numeric-analysis function record as the plug-in hands it back with an alarm.
struct NumericFunc {
    uint8_t reserved0[168];
    // Decides which branch of buildBlock handles the alarm. The two values are the ones cmdIset
    // gave the rules as sub_func_type.
    uint32_t subFuncType;  // 168: 11 staff, 12 area
    uint8_t reserved1[16];
    // Reaches the block as a whole number with the fraction cut off: 12.7 becomes 12, and zero or
    // a negative value becomes 0.
    float value;  // 188
};
static_assert(offsetof(NumericFunc, subFuncType) == 168 && offsetof(NumericFunc, value) == 188,
              "numeric function");

// Copies instead of casting, since a command body is a plain byte pointer with no promise of
// alignment. It reads sizeof(T) bytes and has no length to check them against, so T must fit the
// length listed for the command in kCmds.
template <class T>
T bodyOf(const uint8_t* b) {
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// State shared by the threads that meet here: the caller of feed, the command handlers, the result
// thread and the plug-in's callbacks. f.lock guards the rules, areas, scene area and held copy.
// frameLock guards just the holder counts. Where both are needed, f.lock is taken first, as in
// feed; the release callback takes frameLock alone and so never waits for a feed in progress.
struct Cdm {
    WKFL_FRAME f;  // first: its magic is the module's
    ANLS_PD_CDM_CFG* pd;
    uint32_t chn;
    std::atomic<uint8_t> enable;
    // Set in setup and then fixed. It selects the library and its configuration, turns on the
    // thinning of frames in feed and lengthens the time alarms are held.
    uint8_t vlm;
    // feed counts frames in the first and lets one through when it reaches the second. A vlmCount
    // of 0 or 1 lets every frame through.
    uint32_t vlmCounter, vlmCount;
    OSA_MutexHndl frameLock;  // holders of the frame records (the release callback's thread)
    UTILS_MEMPOOL* pool;
    CdmRuleBody iset;
    Area areas[CDM_AREA_MAX];
    uint32_t areaNum;
    uint64_t sceneArea;
    // Room for the heat map at a quarter of the channel's largest picture size, plus a margin.
    // resultSize is derived from it, so cmdSfmt refuses a format that would need more.
    uint32_t heatW, heatH;
    uint32_t resultSize;
    VideoBlock video;  // of command 0x201F
    // The picture size the plug-in last accepted, not merely the last one sent. feed compares each
    // frame with it and sends the video block again on a difference.
    uint32_t videoW, videoH;
    // These arrays point at one another: a rule record at its function record and region, a
    // function record at its numeric record. The elements therefore must stay where they are once
    // cmdIset has filled them.
    zvivs_rule_cfg_t ruleRecs[kRuleRecs];
    zvivs_funcfg_iaa_numeric_analysis_rule_t funcRecs[kRuleRecs];
    zvivs_numeric_alarm_t numRecs[kRuleRecs];
    zvivs_alert_region_info_t regions[CDM_AREA_MAX];
    RegionBlock sceneRegion;
    alignas(8) uint8_t sceneMask[1244];
    StaffRec staff;
    // The allocation is longer than the held copy. Behind it lies room for CDM_OBJ_MAX boxes of 8
    // bytes, used as scratch when a union area is computed.
    uint8_t* held;  // bytes 12..164043 of the last block with area alarms
    bool heldHas;
    uint64_t heldTime;
    WKFL_CDM_UNION* uni;
};

int releaseFrame(Cdm* c, uint32_t seq) {
    // Gives a frame back to the core by its sequence number. A callback that is not set counts as
    // a failure. The callers go on whatever the status is, so the log line is the only trace of a
    // frame that could not be returned.
    const SubIliParam& sp = c->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, seq) : -1;
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "frame_release\n");
    return st;
}

int sendVideo(Cdm* c, uint32_t w, uint32_t h, uint32_t stride) {
    std::memset(&c->video, 0, sizeof c->video);
    c->video.width = w, c->video.height = h, c->video.stride = stride;
    c->video.format = 15;
    c->video.rate = c->f.svcCfg.viGrpCfg.fixedFps;
    PtrCmd<128> rec = {};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x201F);
    rec.ptr = &c->video;
    int st = WKFL_frameAlgCmd(c->f.handle, &rec);
    // Recorded only on success. After a failed send the old size stays, so the next frame of the
    // new size differs again and repeats the attempt.
    if (st == 0) c->videoW = w, c->videoH = h;
    return st;
}

int sendCamera(Cdm* c, uint32_t height) {
    // Heights above the product configuration's maximum are lowered to it; there is no lower bound
    // here.
    uint32_t v = std::min(height, c->pd->algCameraHgtMax);
    CameraCmd rec = {};
    rec.byteSize = sizeof rec, rec.type = 0x2080, rec.height = v;
    CDM_LOG(OSA_LOG_INFO, "Camera height: %d\n", static_cast<int>(v));
    return WKFL_frameAlgCmd(c->f.handle, &rec);
}

int sendUmbrella(Cdm* c, float coefficient) {
    // The coefficient has a floor of 0.1, so a service that sends 0 gets 0.1; larger values pass
    // unchanged.
    float v = coefficient < 0.1f ? 0.1f : coefficient;
    UmbrellaCmd rec = {};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x2081);
    rec.coefficient = v;
    CDM_LOG(OSA_LOG_INFO, "Umbrella coefficient: %lf\n", static_cast<double>(v));
    return WKFL_frameAlgCmd(c->f.handle, &rec);
}

int setFormat(Cdm* c) {
    int st = WKFL_frameSetSvcFormat(&c->f);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "video_format_set: %d\n", st);
    return st;
}

void vlmCountOf(Cdm* c) {
    const uint32_t num = c->pd->vlmRateNum, den = c->pd->vlmRateDen;
    // The rate is num / den analysed frames per second, so this is the number of input frames per
    // analysed one. At 25 fps with 1 / 5 it gives 25 * 5 / 1 = 125, one frame in five seconds. The
    // division drops the remainder, and num = 0 gives 0, which switches thinning off.
    c->vlmCount = num == 0 ? 0 : c->f.svcCfg.viGrpCfg.fixedFps * den / num;
    CDM_LOG(OSA_LOG_INFO, "Vlm frame count: %u\n", c->vlmCount);
}

// ---- commands --------------------------------------------------------------------------------
// The rule table as the plug-in gets it: each rule, its region and its functions.
void logRules(const Cdm* c, int32_t count) {
    CDM_LOG(OSA_LOG_INFO, "Iset algorithm\n");
    CDM_LOG(OSA_LOG_INFO, "Rule number: %d\n", static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
        const zvivs_rule_cfg_t& r = c->ruleRecs[i];
        CDM_LOG(OSA_LOG_INFO, "Rule index: %d\n", static_cast<int>(i));
        CDM_LOG(OSA_LOG_INFO, "  Rule id: %d\n", static_cast<int>(r.rule_id));
        CDM_LOG(OSA_LOG_INFO, "  Rule type: %d\n", static_cast<int>(r.base_type));
        CDM_LOG(OSA_LOG_INFO, "  Rule enable: %d\n", static_cast<int>(r.rule_en));
        CDM_LOG(OSA_LOG_INFO, "  Camera id: %d\n", static_cast<int>(r.camera_id));
        // The staff rule is registered without a region, so there are points to print for area
        // rules only.
        if (r.base_type == 1 && r.base_info != nullptr) {
            const zvivs_polyline_t& g =
                static_cast<const zvivs_alert_region_info_t*>(r.base_info)->alert_region;
            const int pts = static_cast<int>(g.point_num);
            CDM_LOG(OSA_LOG_INFO, "%s Point nr: %d\n", "  Rule region", pts);
            // The count logged above is printed as given, while the loop also stops at the size of
            // the point array.
            for (int k = 0; k < pts && k < ZVIVS_POLYLINE_MAX_POINTS; ++k)
                CDM_LOG(OSA_LOG_INFO, "%s Point(%d): (%d, %d)\n", "  Rule region", k,
                        static_cast<int>(g.points[k].x), static_cast<int>(g.points[k].y));
        }
        CDM_LOG(OSA_LOG_INFO, "  Func nr: %d\n", static_cast<int>(r.function_nr));
        for (int32_t j = 0; j < r.function_nr && j < ZVIVS_RULE_FUNC_MAX; ++j) {
            const auto* fn = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(
                r.function_info_ptr[j]);
            if (fn == nullptr) continue;
            CDM_LOG(OSA_LOG_INFO, "  Func index: %d\n", static_cast<int>(j));
            CDM_LOG(OSA_LOG_INFO, "    Func type: %d\n", static_cast<int>(fn->func_type));
            // The pointer was cast before its type was known. The fields after this test exist
            // only in a numeric-analysis record, so any other type is skipped.
            if (fn->func_type != ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE) {
                CDM_LOG(OSA_LOG_INFO, "    Invalid argument: [func type]\n");
                continue;
            }
            CDM_LOG(OSA_LOG_INFO, "    Func id: %d\n", fn->func_id);
            CDM_LOG(OSA_LOG_INFO, "    Func enable: %d\n", fn->func_en);
            CDM_LOG(OSA_LOG_INFO, "    Func sensity: %d\n", fn->sensity);
            CDM_LOG(OSA_LOG_INFO, "    Func alarm_threshold_second: %d\n", fn->thresh_sec);
            CDM_LOG(OSA_LOG_INFO, "    Func repeat_alarm_second: %d\n", fn->repeat_sec);
            CDM_LOG(OSA_LOG_INFO, "    Func sub_func_type: %d\n", fn->sub_func_type);
            CDM_LOG(OSA_LOG_INFO, "    Func p_numeric_alarm_nr: %d\n", fn->p_numeric_alarm_nr);
            for (int32_t k = 0; k < fn->p_numeric_alarm_nr && fn->p_numeric_alarm != nullptr; ++k) {
                const zvivs_numeric_alarm_t& nm = fn->p_numeric_alarm[k];
                CDM_LOG(OSA_LOG_INFO, "    Numeric index: %d\n", static_cast<int>(k));
                CDM_LOG(OSA_LOG_INFO, "      Alarm_level: %d\n", nm.alarm_level);
                CDM_LOG(OSA_LOG_INFO, "      first_num_threshold: %lf\n",
                        static_cast<double>(nm.first_num_threshold));
                CDM_LOG(OSA_LOG_INFO, "      first_compare_mode: %d\n", nm.first_compare_mode);
                CDM_LOG(OSA_LOG_INFO, "      second_mode_enable: %d\n", nm.second_mode_enable);
                CDM_LOG(OSA_LOG_INFO, "      second_num_threshold: %lf\n",
                        static_cast<double>(nm.second_num_threshold));
                CDM_LOG(OSA_LOG_INFO, "      second_compare_mode: %d\n", nm.second_compare_mode);
            }
        }
        CDM_LOG(OSA_LOG_INFO, "\n");
    }
}

int cmdIset(Cdm* c, const uint8_t* body) {
    // The lock covers the whole rebuild, because the result thread reads iset, areas and areaNum
    // while it builds blocks under the same lock. The plug-in is told only after the unlock, from
    // records that are complete by then.
    OSA_mutexLock(c->f.lock);
    // The body is kept, not just read: buildBlock later takes the service's own rule ids out of
    // it.
    std::memcpy(&c->iset, body, sizeof c->iset);
    std::memset(c->areas, 0, sizeof c->areas);
    std::memset(c->ruleRecs, 0, sizeof c->ruleRecs);
    std::memset(c->funcRecs, 0, sizeof c->funcRecs);
    std::memset(c->numRecs, 0, sizeof c->numRecs);
    std::memset(c->regions, 0, sizeof c->regions);
    // Alarms held so far belong to the rules being replaced, so they are dropped; otherwise the
    // next blocks could repeat an alarm of an area that is gone.
    std::memset(c->held, 0, kHeldTo - kHeldFrom);
    c->heldHas = false;
    c->heldTime = OSA_getTimeOfJiffies();
    // Fills slot i of the three record arrays and links them, giving each rule exactly one
    // function with one numeric threshold. buildBlock relies on this when it looks only at the
    // first function of an alarm.
    auto rule = [&](uint32_t i, uint32_t id, uint32_t kind, uint32_t enable, void* region,
                    uint32_t sens, uint32_t thr, uint32_t rep, uint32_t sub, float first,
                    uint32_t mode) {
        zvivs_funcfg_iaa_numeric_analysis_rule_t& fn = c->funcRecs[i];
        zvivs_numeric_alarm_t& nm = c->numRecs[i];
        WKFL_frameRule(&c->ruleRecs[i], id, kind, enable, region, &fn);
        fn.byte_size = sizeof fn, fn.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
        fn.func_id = static_cast<int32_t>(id), fn.func_en = static_cast<int32_t>(enable);
        fn.sensity = static_cast<int32_t>(sens), fn.thresh_sec = static_cast<int32_t>(thr);
        fn.repeat_sec = static_cast<int32_t>(rep), fn.sub_func_type = static_cast<int32_t>(sub);
        fn.p_numeric_alarm_nr = 1;
        fn.p_numeric_alarm = &nm;
        nm.byte_size = sizeof nm;
        nm.first_num_threshold = first;
        nm.first_compare_mode = static_cast<int32_t>(mode);
    };
    const CdmRuleBody& b = c->iset;
    // The service writes the rule's staff threshold as a number; the plug-in takes it as a float.
    const float threshold = static_cast<float>(b.staffThreshold);
    // The staff rule is sent even when its switch is off; the switch only becomes the enable
    // field. Thus record 0 is always the staff rule and the areas start at record 1.
    rule(0, CDM_STAFF_RULE_ID, 0, b.staffSwitch, nullptr, b.staffSensitivity, b.staffAlarmSeconds,
         b.staffRepeatSeconds, 11, threshold, 1);
    uint32_t n = b.areaCount;
    if (n > CDM_AREA_MAX) {
        CDM_LOG(OSA_LOG_WARN, "area count %u, the first %u taken\n", n, CDM_AREA_MAX);
        n = CDM_AREA_MAX;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const CdmAreaBody& e = b.areas[i];
        zvivs_alert_region_info_t* g = &c->regions[i];
        // Takes the address of the count and reads on into the points behind it, so the two must
        // stay adjacent in CdmAreaBody.
        WKFL_frameRegion(g, &e.pointCount);  // point count and the 30 points as they are
        rule(i + 1, e.uniqueId, 1, 1, g, e.sensitivity, e.alarmSeconds, e.repeatSeconds, 12, 0.0f,
             5);
    }
    // One more than the areas because of the staff rule: three areas give four records, and a body
    // without areas still sends one.
    const int32_t count = static_cast<int32_t>(n + 1);
    logRules(c, count);
    for (uint32_t i = 0; i < n; ++i) {
        const CdmAreaBody& e = b.areas[i];
        // areas[i] and iset.areas[i] describe the same area under the same index. buildBlock finds
        // the index in the first and reads the rule id from the second, so neither may be sorted
        // or compacted alone.
        c->areas[i].uniqueId = e.uniqueId;
        c->areas[i].area = WKFL_cdmPolygonArea(e.pts, e.pointCount);
        CDM_LOG(OSA_LOG_INFO, "Id: %d; s: %zu\n", static_cast<int>(c->areas[i].uniqueId),
                static_cast<size_t>(c->areas[i].area));
    }
    c->areaNum = n;
    OSA_mutexUnlock(c->f.lock);
    ivs_handle_t* h = c->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, count, c->ruleRecs);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "UpdateRuleInfo: %d\n", st);
    return st;
}

int cmdIscn(Cdm* c, const uint8_t* body) {
    const auto b = bodyOf<CdmModuleBody>(body);
    const uint32_t n = b.pointCount;
    if (n > (sizeof c->sceneRegion - 8) / 4) {
        CDM_LOG(OSA_LOG_ERR, "region of %u points refused\n", n);
        return -1;
    }
    std::memset(&c->sceneRegion, 0, sizeof c->sceneRegion);
    std::memset(c->sceneMask, 0, sizeof c->sceneMask);
    c->sceneRegion.regionNum = 1;
    c->sceneRegion.pointNum = n;
    std::memcpy(c->sceneRegion.points, b.pts, sizeof b.pts);  // the body holds 30 points
    WKFL_REGION_FILTER rec;
    WKFL_frameRegionFilter(&rec, &c->sceneRegion, c->sceneMask);
    int st = WKFL_frameAlgCmd(c->f.handle, &rec);
    if (st != 0) {
        CDM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: %d\n", st);
        return st;
    }
    // Reached only when the plug-in took the region. After a refusal the old area stays, so
    // coverage goes on being measured against the region still in force. The lock is needed
    // because buildBlock divides by this value.
    OSA_mutexLock(c->f.lock);
    c->sceneArea = WKFL_cdmPolygonArea(b.pts, n);
    OSA_mutexUnlock(c->f.lock);
    return 0;
}

int cmdScal(Cdm* c, const uint8_t* body) {
    const auto b = bodyOf<CdmCalibrateBody>(body);
    // The record is built in the object because the command carries only a pointer to it. One
    // staff set is filled, with three vertical staffs and one horizontal; everything else stays
    // zero.
    StaffRec& r = c->staff;
    std::memset(&r, 0, sizeof r);
    r.byteSize = sizeof r;
    r.setNum = 1;
    r.set.verticalNum = 3;
    std::memcpy(r.set.vertical, b.vertical, sizeof b.vertical);  // the three vertical staffs
    r.set.verticalLen = b.meanHeight;  // the first vertical length: the mean height
    r.set.horizontalNum = 1;
    r.set.horizontal = b.horizontal;
    r.set.horizontalLen = b.horizontalHeight;
    PtrCmd<64> rec = {};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x2003);
    rec.ptr = &c->staff;
    int st = WKFL_frameAlgCmd(c->f.handle, &rec);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: %d\n", st);
    return st;
}

int cmdIsce(Cdm* c, const uint8_t* body) {
    const auto b = bodyOf<CdmSceneBody>(body);
    // The two settings are independent: a refused coefficient is logged and the camera height is
    // still sent. The service gets 0 in either case.
    int st = sendUmbrella(c, b.coefficient);
    if (st != 0) CDM_LOG(OSA_LOG_WARN, "alg_update_umbrella: %d\n", st);
    st = sendCamera(c, b.cameraHeight);
    if (st != 0) CDM_LOG(OSA_LOG_WARN, "alg_update_camera: %d\n", st);
    return 0;
}

int cmdIven(Cdm* c, const uint8_t* body) {
    // feed tests enable and submits its frame under this same lock. Once the lock is released
    // here, no submission that saw the old value is still running.
    OSA_mutexLock(c->f.lock);
    c->enable.store(bodyOf<uint32_t>(body) != 0);
    OSA_mutexUnlock(c->f.lock);
    const bool on = c->enable.load() != 0;
    CDM_LOG(OSA_LOG_INFO, on ? "%s: start yuv\n" : "%s: stop yuv\n", "video_state_set");
    // The flag is set before the video is switched, so frames that still arrive after a stop are
    // handed back by feed. A failing switch is logged and the command still answers 0.
    const int st = WKFL_frameVideo(&c->f, on ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "video_state_set: %d\n", st);
    CDM_LOG(OSA_LOG_INFO, "%s accomplish, enable is [%d]\n", "cmd_iven", on ? 1 : 0);
    return 0;
}

int cmdSfmt(Cdm* c, const uint8_t* body) {
    const uint32_t w = bodyOf<uint32_t>(body), h = bodyOf<uint32_t>(body + 4);
    // The result slots have a fixed size, so a new format has to fit the heat map room found in
    // setup. For 1920 x 1080 the need is 480 * 270 = 129600 bytes. The product is taken in 64 bits
    // so that large inputs cannot wrap, and the second test keeps both sizes within the 16-bit
    // fields they are stored in.
    if (static_cast<uint64_t>(h / 4) * (w / 4) > static_cast<uint64_t>(c->heatW) * c->heatH ||
        w > 0xFFFF || h > 0xFFFF) {
        CDM_LOG(OSA_LOG_ERR, "Cache overflow\n");
        return -1;
    }
    OSA_mutexLock(c->f.lock);
    c->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(w);
    c->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(h);
    const int rc = setFormat(c);
    if (c->vlm) {
        // Thinning starts over with the new format: the next frame analysed is the vlmCount-th
        // after this point.
        c->vlmCounter = 0;
        vlmCountOf(c);
    }
    OSA_mutexUnlock(c->f.lock);
    return rc;
}

// A frame the analyser's snapshot no longer needs.
int cmdPcuk(Cdm* c, const uint8_t* body) {
    const uint32_t seq = bodyOf<uint32_t>(body);
    CDM_LOG(OSA_LOG_DBG, "Unhook the frame: %u\n", seq);
    // Ends the hold that buildBlock placed with OpNonRtResultHook when it set the hook field of a
    // block; the body is that block's frame sequence number.
    const SubIliParam& sp = c->f.param;
    const int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, seq) : -1;
    if (st == 0) return 0;
    CDM_LOG(OSA_LOG_ERR, "OpReleaseData: %d\n", st);
    return -1;
}

// A command answers 0 or -1 to the service, whatever status the plug-in or the channel gave.
template <int (*H)(Cdm*, const uint8_t*)>
int answer(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    return wkfl::cmd<H>(f, body, len) == 0 ? 0 : -1;
}

// The number in each entry is the length of the command's body: 4 for the single word of IVEN and
// PCUK, 8 for the width and height of SFMT. The handlers check no length themselves, so one that
// starts to read more needs its number raised with it.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'S', 'C', 'E'), 16, answer<cmdIsce>},
    {IVF_TAG('S', 'C', 'A', 'L'), 40, answer<cmdScal>},
    {IVF_TAG('I', 'S', 'C', 'N'), 136, answer<cmdIscn>},
    {IVF_TAG('I', 'V', 'E', 'N'), 4, answer<cmdIven>},
    {IVF_TAG('S', 'F', 'M', 'T'), 8, answer<cmdSfmt>},
    {IVF_TAG('I', 'S', 'E', 'T'), CDM_RULE_BYTES, answer<cmdIset>},
    {IVF_TAG('P', 'C', 'U', 'K'), 4, answer<cmdPcuk>, false, true},  // once per held frame
};

// ---- plug-in callbacks -------------------------------------------------------------------------
void freeRecord(Cdm* c, FrameRec* r) {
    // The record must be out of the plug-in's hands by now, since the pool may give it to the next
    // feed, which clears it.
    int st = UTILS_memPoolPut(c->pool, r);
    if (st != 0) {
        CDM_LOG(OSA_LOG_ERR, "UTILS_memPoolPut: %d\n", st);
        CDM_LOG(OSA_LOG_ERR, "frame_data_free\n");
    }
}

// The plug-in calls this when it is done with pictures; priv leads back to the record feed
// attached. Null entries are skipped, so one of them does not keep the rest from being released.
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* c = static_cast<Cdm*>(user);
    if (c == nullptr || images == nullptr || c->f.magic != kMagic) {
        CDM_LOG(OSA_LOG_ERR, "Null pointer\n");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (images[i] == nullptr || images[i]->priv == nullptr) continue;
        auto* r = static_cast<FrameRec*>(images[i]->priv);
        OSA_mutexLock(c->frameLock);
        // Decided before the count goes down and under the lock, so that exactly one caller sees
        // the last hold. With two holders the first call leaves 1 and stops there; the second
        // finds 1, leaves 0 and releases.
        bool last = r->holders <= 1;
        if (r->holders > 0) r->holders--;
        OSA_mutexUnlock(c->frameLock);
        if (!last) continue;
        // The sequence number is read from the record, so the frame has to be returned before the
        // record is freed.
        releaseFrame(c, r->desc.frmSeq);
        freeRecord(c, r);
    }
    return 0;
}

int32_t processDoneCb(void* user) {
    auto* c = static_cast<Cdm*>(user);
    if (c == nullptr || c->f.comm.resultTask.hSem == nullptr) {
        CDM_LOG(OSA_LOG_ERR, "Null pointer\n");
        return -1;
    }
    // Only wakes the result thread. Fetching results and building blocks happen there, which keeps
    // the plug-in's own thread free of the work and of f.lock.
    int st = WKFL_framePostDone(&c->f);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "OSA_semPost: %d\n", st);
    return st;
}

// ---- result blocks -------------------------------------------------------------------------
uint32_t percent(uint64_t part, uint64_t whole) {
    // No region or a degenerate one has no share to report and must not be divided by.
    if (whole == 0) return 0;
    // Rounds to the nearest whole percent, so 1 of 3 gives 33 and 2 of 3 gives 67. The cap below
    // is needed because boxes may reach beyond the region, which makes the part larger than the
    // whole.
    double v = std::round(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
    return v > 100.0 ? 100u : static_cast<uint32_t>(v);
}

// The objects of an alarm entry: the long list when only it is filled, else the one object of
// a short list of one; false (no objects) otherwise.
bool entryObjects(const zvivs_alert_info_t& a, zvivs_pub_obj_info_t* const** list, uint32_t* n,
                  zvivs_pub_obj_info_t* const* shortOne) {
    if (a.obj_nr_ext > 0 && a.obj_nr == 0 && a.obj_info_ext != nullptr) {
        *list = a.obj_info_ext;
        *n = static_cast<uint32_t>(a.obj_nr_ext);
        return true;
    }
    // Also applies when both lists are filled, as the long one is taken only while the short count
    // is 0. A short count of two or more yields no objects.
    if (a.obj_nr == 1 && a.obj_info[0] != nullptr) {
        *list = shortOne;
        *n = 1;
        return true;
    }
    return false;
}

uint64_t objectsUnion(Cdm* c, zvivs_pub_obj_info_t* const* list, uint32_t n) {
    static_assert(sizeof(int16_t[4]) == 8, "box");
    // The boxes are gathered into the edge area's tail: it is rebuilt by the union anyway.
    uint32_t k = std::min<uint32_t>(n, CDM_OBJ_MAX);
    auto* boxes = reinterpret_cast<int16_t(*)[4]>(
        c->held + (kHeldTo - kHeldFrom));  // scratch after the held copy
    // m counts the boxes really copied, so null entries leave no stale box in between. The scratch
    // and the union workspace exist once per object, so the caller must hold f.lock.
    uint32_t m = 0;
    for (uint32_t i = 0; i < k; ++i)
        if (list[i] != nullptr) std::memcpy(boxes[m++], list[i]->rect, 8);
    return WKFL_cdmUnionArea(boxes, m, c->uni);
}

const uint8_t* bytesOf(const CdmBlock* b) {
    return reinterpret_cast<const uint8_t*>(b);
}

// Turns one result into one queued slot. The caller holds f.lock and has checked that the image
// and its priv pointer are set. With no free slot the result is dropped, not waited for.
void buildBlock(Cdm* c, const zvivs_vds_result_t* res) {
    WKFL_SLOT* s = WKFL_frameSlotTake(&c->f, 0);
    if (s == nullptr) {
        CDM_LOG(OSA_LOG_ERR, "OSA_queGet: %d\n", -1);
        CDM_LOG(OSA_LOG_ERR, "rpt_buf_get\n");
        return;
    }
    const auto* rec = static_cast<const FrameRec*>(res->image->priv);
    std::memcpy(s->desc, &rec->desc, WKFL_FRAME_REC_SIZE);
    s->resultLen = c->resultSize;
    auto* blk = static_cast<CdmBlock*>(s->result);
    // Slots are reused, so everything from an earlier frame is cleared first. The initial heat
    // length of 8 stands for the width and height words alone, with no map behind them.
    std::memset(blk, 0, c->resultSize);
    blk->heatLen = 8;
    s->rztFlags = 1;
    uint32_t has = 0;
    // Heat map, within the room the block keeps for it.
    const zvivs_scene_info_t* si = res->scene_info_ptr;
    if (si != nullptr && si->entry_nr != 0 && si->entries[0] != nullptr) {
        const auto* hm = static_cast<const zvivs_scene_heatmap_t*>(si->entries[0]);
        const uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(hm->width)) *
                               static_cast<uint32_t>(hm->height);
        // Must agree with the slot size set in setup: CDM_BLOCK_FIXED has to cover the block's
        // head and these 512 bytes on top of heatW * heatH. A larger map is left out and the rest
        // of the block is still delivered.
        const uint64_t room = static_cast<uint64_t>(c->heatW) * c->heatH + 512;
        if (hm->width <= 0 || hm->height <= 0 || hm->image_ptr == nullptr) {
            // no heat map in this result
        } else if (bytes > room) {
            CDM_LOG(OSA_LOG_ERR, "heat map %dx%d exceeds the %llu bytes of the block, not copied\n",
                    hm->width, hm->height, static_cast<unsigned long long>(room));
        } else {
            blk->heatWidth = static_cast<uint32_t>(hm->width);
            blk->heatHeight = static_cast<uint32_t>(hm->height);
            std::memcpy(blk + 1, hm->image_ptr, bytes);  // the heat map follows the block's head
            blk->heatLen = static_cast<uint32_t>(8 + bytes);
        }
    }
    // Objects.
    uint32_t k =
        res->obj_nr > 0 && res->obj_ptr != nullptr ? static_cast<uint32_t>(res->obj_nr) : 0;
    if (k > CDM_OBJ_MAX) k = CDM_OBJ_MAX;
    // The same scratch serves objectsUnion, so the scene coverage has to be computed before the
    // alarm loop starts overwriting these boxes.
    auto* boxes = reinterpret_cast<int16_t(*)[4]>(c->held + (kHeldTo - kHeldFrom));
    for (uint32_t i = 0; i < k; ++i) {
        const int16_t* r = res->obj_ptr[i].rect;
        std::memcpy(boxes[i], r, 8);
        CdmBox32& o = blk->objects[i];
        // The block carries the coordinates times 8, so 1024 becomes 8192, while the scratch keeps
        // them unscaled for comparison with the region's area.
        o.x0 = r[0] * 8, o.y0 = r[1] * 8, o.x1 = r[2] * 8, o.y1 = r[3] * 8;
    }
    blk->objectCount = k;
    blk->coverage =
        c->sceneArea == 0 ? 0 : percent(WKFL_cdmUnionArea(boxes, k, c->uni), c->sceneArea);
    // Alarms.
    uint32_t alarms = 0;
    const int32_t an = res->alert_info_ptr != nullptr ? res->alert_nr : 0;
    for (int32_t i = 0; i < an; ++i) {
        const zvivs_alert_info_t& a = res->alert_info_ptr[i];
        // Entries that are not alarming, or lack the rule or function needed to place them, are
        // passed over silently.
        if (a.alarm == 0 || a.rule == nullptr || a.function_info_ptr[0] == nullptr) continue;
        const auto* fn = static_cast<const NumericFunc*>(a.function_info_ptr[0]);
        const uint32_t sub = fn->subFuncType;
        const float value = fn->value;
        const uint32_t ruleId = a.rule->rule_id;
        zvivs_pub_obj_info_t* const* list = nullptr;
        uint32_t n = 0;
        const bool objs = entryObjects(a, &list, &n, a.obj_info);
        if (sub == 11) {
            if (ruleId != CDM_STAFF_RULE_ID) {
                CDM_LOG(OSA_LOG_ERR, "Id: %d\n", static_cast<int>(ruleId));
                continue;
            }
            // A staff alarm without objects leaves no trace in the block, unlike an area alarm,
            // which is reported with coverage 0.
            if (!objs) continue;
            blk->ruleWord = c->iset.ruleId;
            blk->staffValue = value > 0 ? static_cast<uint32_t>(value) : 0;
            const uint32_t nb = std::min<uint32_t>(n, CDM_STAFF_BOXES_MAX);
            uint32_t m = 0;
            for (uint32_t j = 0; j < nb; ++j)
                if (list[j] != nullptr) std::memcpy(&blk->staff[m++], list[j]->rect, 8);
            blk->staffCount = m;
            has = 1;
        } else if (sub == 12) {
            int entry = -1;
            // The search runs to the end without stopping, so if an id occurs twice the later area
            // is used.
            for (uint32_t j = 0; j < c->areaNum; ++j)
                if (c->areas[j].uniqueId == ruleId) entry = static_cast<int>(j);
            if (entry < 0) {
                CDM_LOG(OSA_LOG_ERR, "Id: %u\n", ruleId);
                continue;
            }
            // A zero area is logged, but the alarm itself still goes into the block.
            const uint64_t area = c->areas[entry].area;
            uint32_t cover = 0;
            if (area == 0) {
                CDM_LOG(OSA_LOG_ERR, "Area(%u): %zu\n", ruleId, static_cast<size_t>(area));
            } else if (objs) {
                cover = percent(objectsUnion(c, list, n), area);
            }
            if (alarms < CDM_AREA_MAX) {
                CdmBlockAlarm& o = blk->alarms[alarms++];
                // The block carries both ids: the service's own rule id from the stored body and
                // the unique id known to the plug-in.
                o.ruleId = c->iset.areas[entry].ruleId;
                o.uniqueId = ruleId;
                o.value = value > 0 ? static_cast<uint32_t>(value) : 0;
                o.coverage = cover;
                has = 1;
            }
        } else {
            CDM_LOG(OSA_LOG_WARN, "Invalid sub type: %d\n", static_cast<int>(sub));
        }
    }
    blk->alarmCount = alarms;
    // Hold.
    const uint64_t now = OSA_getTimeOfJiffies();
    // Counted in the units of OSA_getTimeOfJiffies and compared with a strict less-than. In normal
    // mode, alarms held at 10000 are repeated at 10999 and no longer at 11000. Repeating does not
    // renew heldTime; only a fresh area alarm does.
    const uint64_t hold = c->vlm ? 4500 : 1000;
    if (alarms > 0) {
        std::memcpy(c->held, bytesOf(blk) + kHeldFrom, kHeldTo - kHeldFrom);
        c->heldHas = true;
        c->heldTime = now;
    } else if (c->heldHas && now - c->heldTime < hold) {
        // the held alarms, objects and coverage (not the staff result)
        std::memcpy(&blk->alarmCount, c->held + (CDM_OFF_ALARM_NUM - kHeldFrom),
                    sizeof blk->alarmCount + sizeof blk->alarms);
        // Overwrites this frame's own objects and coverage as well, so that the repeated alarms
        // appear with the boxes they were raised with.
        std::memcpy(&blk->objectCount, c->held + (CDM_OFF_OBJ_NUM - kHeldFrom),
                    kHeldTo - CDM_OFF_OBJ_NUM);
        has = 1;
    }
    blk->hasResult = has;
    const uint32_t seq = rec->desc.frmSeq;
    if (has) {
        blk->frameSeq = seq;
        s->rztFlags = 2;
        // The hook asks the core to keep the frame for a snapshot until PCUK names it. It is done
        // before the put because the slot belongs to the reader once queued, and the hook field
        // could no longer be written.
        if (c->pd->snapModeMask == 2) {
            const SubIliParam& sp = c->f.param;
            int st = sp.OpNonRtResultHook != nullptr ? sp.OpNonRtResultHook(sp.service, seq) : -1;
            if (st == 0) {
                CDM_LOG(OSA_LOG_DBG, "Hook the frame: %u\n", seq);
                blk->hook = 1;
            } else {
                CDM_LOG(OSA_LOG_ERR, "OpNonRtResultHook: %d\n", st);
            }
        }
    }
    int st = OSA_quePut(c->f.comm.hFrameQueFull, s, 1000);
    if (st != 0) {
        // Not delivered: the element goes back to the free queue rather than out of the cycle.
        CDM_LOG(OSA_LOG_ERR, "OSA_quePut: %d\n", st);
        CDM_LOG(OSA_LOG_WARN, "rst_rpt\n");
        WKFL_frameSlotGive(&c->f, s);
    }
}

// Sleeps on the semaphore that processDoneCb posts, then takes whatever results are ready as one
// batch. f.lock is held only while the blocks are built, not during GetResults or ReleaseResults.
int resultThread(void* arg) {
    auto* c = static_cast<Cdm*>(arg);
    WKFL_COMM_BASE& cb = c->f.comm;
    while (!WKFL_frameQuitting(&c->f)) {
        int st = OSA_semPend(cb.resultTask.hSem, OSA_TIMEOUT_FOREVER);
        if (st != 0) {
            CDM_LOG(OSA_LOG_ERR, "OSA_semPend: %d\n", st);
            continue;
        }
        // The quit flag may have been set during the wait, so it is tested again before the
        // plug-in handle is touched.
        if (WKFL_frameQuitting(&c->f)) break;
        ivs_handle_t* h = c->f.handle;
        int32_t count = 0;
        zvivs_vds_result_t** results = nullptr;
        st = h->GetResults(h, &count, &results);
        if (st != 0) {
            CDM_LOG(OSA_LOG_DBG, "GetResults: %d\n", st);
            continue;
        }
        if (count <= 0 || results == nullptr) continue;
        OSA_mutexLock(c->f.lock);
        for (int32_t i = 0; i < count; ++i) {
            const zvivs_vds_result_t* r = results[i];
            if (r == nullptr || r->image == nullptr || r->image->priv == nullptr) {
                CDM_LOG(OSA_LOG_ERR, "Null pointer\n");
                // Stops at the first incomplete result and leaves out the ones after it; the whole
                // batch is still released below.
                break;
            }
            buildBlock(c, r);
        }
        OSA_mutexUnlock(c->f.lock);
        // Comes after the last block is built, since buildBlock reads boxes, alarms and the heat
        // map directly from the plug-in's memory.
        st = h->ReleaseResults(h, count, results);
        if (st != 0) CDM_LOG(OSA_LOG_ERR, "ReleaseResults: %d\n", st);
    }
    // The release order makes everything this thread wrote visible to whoever reads the 0 with
    // acquire order.
    __atomic_store_n(&cb.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// One block to the core: {length + 8, 0, the block}; a failed wait answers the queue's status.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    void* e = nullptr;
    const int st = OSA_queGet(f->comm.hFrameQueFull, &e, waitMs);
    if (st != 0) return st;
    if (e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    if (s->result != nullptr)
        WKFL_frameResultOut(out, s->result, s->resultLen);
    else
        CDM_LOG(OSA_LOG_WARN, "Null pointer: [buf]\n");
    // The slot goes back only after its block has been copied out, because it may be refilled at
    // once. A slot without a buffer is returned too, so that it stays in circulation.
    const int put = WKFL_frameSlotGive(f, s);
    if (put != 0) {
        CDM_LOG(OSA_LOG_ERR, "OSA_quePut: %d\n", put);
        return put;
    }
    return 0;
}

// ---- set-up and teardown ---------------------------------------------------------------------
// The scene parameter (the creation word, else the service configuration's "sceneParam": the
// core hands the row's word), the first format, the heat map's size and the block size, the
// frame records' pool and the held copy.
int setup(WKFL_FRAME* f) {
    auto* c = wkfl::as<Cdm>(f);
    c->pd = &f->pdCfg.u.cdm;
    c->chn = f->chn;
    // The creation word wins when it is not 0. With a word of 1, a sceneParam of 3 has no effect;
    // with 0, the service configuration decides.
    c->vlm = f->param.param == 3 || (f->param.param == 0 && f->svcCfg.sceneParam == 3);
    CDM_LOG(OSA_LOG_INFO, "Vlm enable: %d\n", c->vlm);
    if (c->vlm) {
        if (c->pd->vlmRateNum < 1 || c->pd->vlmRateNum > 256 || c->pd->vlmRateDen < 1 ||
            c->pd->vlmRateDen > 256) {
            CDM_LOG(OSA_LOG_WARN, "Invalid argument: [vlmRateNum: %d][vlmRateDen: %d]\n",
                    static_cast<int>(c->pd->vlmRateNum), static_cast<int>(c->pd->vlmRateDen));
            // One value out of range replaces both, so a half-valid rate is never combined with a
            // default.
            c->pd->vlmRateNum = 1, c->pd->vlmRateDen = 5;
        }
        c->vlmCounter = 0;
        vlmCountOf(c);
    }
    if (setFormat(c) != 0) return -1;
    ZVOP_YUV_CHN_CAPS caps{};
    int st = ZVOP_YUV_getChnCaps(static_cast<int>(c->chn), &caps);
    if (st == 0) {
        // The alignment values are used as bit masks, which works for a power of two less one.
        // With a mask of 15, a width of 1920 stays 1920 and gives 480 + 16 = 496; a height of 1080
        // becomes 1088 and gives 272 + 16 = 288.
        c->heatW =
            ((caps.maxWidth + caps.alignWidth) & ~static_cast<uint32_t>(caps.alignWidth)) / 4 + 16;
        c->heatH =
            ((caps.maxHeight + caps.alignHeight) & ~static_cast<uint32_t>(caps.alignHeight)) / 4 +
            16;
        CDM_LOG(OSA_LOG_INFO, "(%d) Heat: [width max: %d][height max: %d]\n",
                static_cast<int>(c->chn), static_cast<int>(c->heatW), static_cast<int>(c->heatH));
    } else {
        CDM_LOG(OSA_LOG_ERR, "(%d) ZVOP_YUV_getChnCaps: %d\n", static_cast<int>(c->chn), st);
        // Setup goes on with fixed sizes when the capabilities cannot be read. They still admit
        // 3840 x 2160 in cmdSfmt, which needs 960 * 540 = 518400 of the 976 * 556 = 542656 bytes.
        c->heatW = 976, c->heatH = 556;
    }
    // Has to be set before the result slots are made, as blockSize passes it on as their size. It
    // does not change afterwards, not even with a new format.
    c->resultSize = c->heatW * c->heatH + CDM_BLOCK_FIXED;
    if (OSA_mutexCreate(0, &c->frameLock) != 0) {
        // Set to null so that release does not delete a lock that was never made; the pool below
        // is treated the same way.
        c->frameLock = nullptr;
        CDM_LOG(OSA_LOG_ERR, "pthread_spin_init: %d\n", -1);
        return -1;
    }
    UTILS_MEMPOOL_PARAM mp{};
    mp.elemSize = kFrameRec, mp.elemCnt = kElems;
    if ((st = UTILS_memPoolCreate(&mp, &c->pool)) != 0) {
        c->pool = nullptr;
        CDM_LOG(OSA_LOG_ERR, "UTILS_memPoolCreate: %d\n", st);
        return -1;
    }
    // The held copy, then room for k boxes gathered for the union.
    c->held = static_cast<uint8_t*>(OSA_memUCallocAlign(kHeldTo - kHeldFrom + 8 * CDM_OBJ_MAX, 0));
    c->uni = static_cast<WKFL_CDM_UNION*>(OSA_memUCallocAlign(sizeof(WKFL_CDM_UNION), 0));
    // Nothing is freed at this point: whatever setup obtained stays in the object, where release
    // finds it.
    if (c->held == nullptr || c->uni == nullptr) {
        CDM_LOG(OSA_LOG_ERR, "OSA_memAlloc\n");
        return -1;
    }
    return 0;
}

uint32_t blockSize(const WKFL_FRAME* f) {
    return wkfl::as<Cdm>(f)->resultSize;
}

wkfl::Files files(const WKFL_FRAME* f) {
    const auto* c = wkfl::as<Cdm>(f);
    // Depends on vlm and pd, so it gives the right pair only after setup has run.
    const char* lib = c->vlm ? c->pd->vlmAlgLibPath : c->pd->pAlgLibPath;
    const char* cfg = c->vlm ? c->pd->vlmAlgCfgPath : c->pd->pCfgFilePath;
    CDM_LOG(OSA_LOG_INFO, "Alg [lib: %s] [cfg: %s]\n", lib, cfg);
    return {lib, cfg};
}

int ready(WKFL_FRAME* f) {
    auto* c = wkfl::as<Cdm>(f);
    const ANLS_DATA_FMT& fm = f->svcCfg.viGrpCfg.fmt[0];
    const char* what = nullptr;
    int st;
    // Sends the starting values in turn and stops at the first refusal. The stride is taken to
    // equal the width here; feed sends the block again if a frame has another size. Height 600,
    // subject to the configured maximum, and coefficient 1.0 apply until ISCE brings others.
    if ((st = sendVideo(c, fm.imgWidth, fm.imgHeight, fm.imgWidth)) != 0)
        what = "alg_update_video: %d\n";
    else if ((st = sendCamera(c, 600)) != 0)
        what = "alg_update_camera: %d\n";
    else if ((st = sendUmbrella(c, 1.0f)) != 0)
        what = "alg_update_umbrella: %d\n";
    if (what != nullptr) {
        CDM_LOG(OSA_LOG_ERR, what, st);
        CDM_LOG(OSA_LOG_ERR, "alg_configure\n");
        return -1;
    }
    CDM_LOG(OSA_LOG_INFO, "[%s] accomplish\n", "alg_vds_init");
    return 0;
}

int stop(WKFL_FRAME* f) {
    CDM_LOG(OSA_LOG_INFO, "%s: stop yuv\n", "video_state_set");
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) CDM_LOG(OSA_LOG_ERR, "video_state_set: %d\n", st);
    // A failed pause is only logged, so it does not hold up the teardown.
    return 0;
}

void release(WKFL_FRAME* f) {
    auto* c = wkfl::as<Cdm>(f);
    // Pool and lock are tested first because setup may have ended before making them.
    if (c->pool != nullptr && UTILS_memPoolDel(c->pool) != 0)
        CDM_LOG(OSA_LOG_ERR, "UTILS_memPoolDel\n");
    if (c->frameLock != nullptr) OSA_mutexDelete(c->frameLock);
    OSA_memUFree(c->held);
    OSA_memUFree(c->uni);
    CDM_LOG(OSA_LOG_INFO, "[%s] accomplish\n", "resource_free");
}

// Takes charge of the frame: every path either passes it to the plug-in, which returns it through
// releaseImgCb, or gives it back to the core here. Frames skipped on purpose return 0, refused
// ones -1.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* c = wkfl::as<Cdm>(f);
    OSA_mutexLock(f->lock);
    // Unlocks before releasing, so the core's callback does not run under f.lock.
    auto giveBack = [&](int rc) {
        OSA_mutexUnlock(f->lock);
        releaseFrame(c, d->frmSeq);
        return rc;
    };
    if (!c->enable.load()) return giveBack(0);
    if (c->vlm && c->vlmCount > 1) {
        // With a vlmCount of 125, the first 124 frames go back unanalysed and the 125th passes and
        // resets the counter.
        if (++c->vlmCounter < c->vlmCount) return giveBack(0);
        c->vlmCounter = 0;
    }
    void* e = nullptr;
    if (UTILS_memPoolGet(c->pool, &e) != 0 || e == nullptr) {
        CDM_LOG(OSA_LOG_ERR, e == nullptr ? "Null pointer\n" : "UTILS_memPoolGet\n");
        return giveBack(-1);
    }
    auto* r = static_cast<FrameRec*>(e);
    std::memset(r, 0, sizeof *r);
    int st = 0;
    if (d->width != c->videoW || d->height != c->videoH) {
        st = sendVideo(c, d->width, d->height, d->stride);
        if (st != 0) CDM_LOG(OSA_LOG_ERR, "alg_update_video: %d\n", st);
    }
    // Other pixel formats never reach the plug-in; the frame and its record are given back below.
    if (st == 0 && d->format != ZVOP_YUV_FMT_NV21) {
        CDM_LOG(OSA_LOG_ERR, "Ivalid argument. `format`: %d\n", d->format);
        st = -1;
    }
    if (st == 0) {
        // Copied because the record outlives this call, while d belongs to the caller.
        r->desc = *d;
        OSA_mutexLock(c->frameLock);
        // Counted before the submission, as the release callback may run before ProcessImageMulti
        // returns. Counting afterwards could touch a record that is already back in the pool.
        r->holders++;
        OSA_mutexUnlock(c->frameLock);
        zvivs_pic_v2_t img;
        WKFL_framePicture(d, 1, c->vlm ? 1u : f->svcCfg.viGrpCfg.fixedFps * 100u, r, nullptr, &img);
        zvivs_pic_v2_t* list[1] = {&img};
        ivs_handle_t* h = f->handle;
        st = h->ProcessImageMulti(h, 1, list, nullptr);
        // From here on the record belongs to the callback and may already be freed, so the success
        // path does not use r again.
        if (st == 0) {
            OSA_mutexUnlock(f->lock);
            return 0;
        }
        CDM_LOG(OSA_LOG_ERR, "ProcessImageMulti: %d\n", st);
        OSA_mutexLock(c->frameLock);
        // Takes back the count for a picture the plug-in refused; the record and the frame are
        // then returned by this function.
        r->holders--;
        OSA_mutexUnlock(c->frameLock);
    }
    freeRecord(c, r);
    return giveBack(-1);
}

int resultSize(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<Cdm>(f)->resultSize);
}

// This code calls GetResults, ReleaseResults, ProcessImageMulti and UpdateRuleInfo without a null
// test, relying on this list. A handle function newly used above should be added here.
const size_t kNeeds[] = {
    WKFL_HANDLE_SLOT(GetResults),
    WKFL_HANDLE_SLOT(ReleaseResults),
    WKFL_HANDLE_SLOT(ProcessImageMulti),
    WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
    WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
    WKFL_HANDLE_SLOT(common.UpdateRuleInfo),
    WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo),
    WKFL_HANDLE_SLOT(common.Destroy),
};

// Designated initializers must follow the order in which the struct declares its members. The two
// callbacks are stored as void*, so the compiler no longer checks their signatures against what
// the plug-in calls.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ADL_vdsOpen: %d\n"),
    .setCfg = wkfl::err("pVdsSetCfgFile: %d\n").then("alg_vds_init\n"),
    .init = wkfl::err("pVdsInit: %d\n").then("alg_vds_init\n"),
    .getCap = wkfl::err("pVdsGetCap: %d\n").then("alg_vds_handle_create\n"),
    .create = wkfl::err("pVdsCreateHandle: %d\n").then("alg_vds_handle_create\n"),
    .missing = wkfl::err("Fail to create the algorithm handle\n").then("alg_vds_handle_create\n"),
    .regRelease = wkfl::err("RegReleaseImageCallBack: %d\n").then("alg_vds_handle_create\n"),
    .regDone = wkfl::err("RegProcessDoneCallBack: %d\n").then("alg_vds_handle_create\n"),
    .failed = wkfl::err("alg_vds_init: %d\n"),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .ready = ready,
};

const WKFL_MODULE kCdm = {
    .k = {"cdm", "%s_%u", kMagic, kElems, "rst_thread", -1, "Null pointer\n", "Null pointer\n"},
    .logModule = "libdsp-cdm",
    .alloc = wkfl::allocOf<Cdm>,
    .free = wkfl::freeOf<Cdm>,
    .enter = wkfl::info("WKFL_cdmCreate\n"),
    .nullParam = wkfl::err("Null poniter\n"),
    .nullHandle = wkfl::err("Null poniter\n"),
    .noObject = wkfl::err("OSA_memCalloc\n"),
    .noLock = wkfl::err("OSA_mutexCreate: %d\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet: %d\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo: %d\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResultOf = blockSize,
    .slotsFail = wkfl::err("OSA_queCreate: %d\n"),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_thrCreateEx: %d\n"),
    .noThread = wkfl::err("OSA_thrCreateEx: %d\n"),
    .created = wkfl::info("[WKFL_cdmCreate] accomplish\n"),
    .stop = stop,
    .release = release,
    .destroyFail = wkfl::err("alg destory: %d\n"),
    .uninitFail = wkfl::err("pVdsUnInit: %d\n"),
    .uninitOk = wkfl::info("[alg_vds_deinit] accomplish\n"),
    .deleted = wkfl::info("[WKFL_cdmDelete] accomplish\n"),
    .shortBody = wkfl::err("cmd %s body too short (%u < %u)\n", wkfl::Args::TagLen),
    .unknown = wkfl::err("Cmd: %s\n", wkfl::Args::Tag),
    .configured = wkfl::info("WKFL_cdmConfig, Cfg cmd: %s\n", wkfl::Args::Tag),
    .configFail = wkfl::err("%p\n", wkfl::Args::Ptrs),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .cfgLocked = false,
    .feed = feed,
    .result = result,
    .size = resultSize,
};

}  // namespace

extern "C" {

uint64_t WKFL_cdmPolygonArea(const int16_t (*pts)[2], uint32_t n) {
    // Fewer than three points enclose nothing, and a polygon record holds at most 30, so any other
    // count gives 0, which callers treat as no area.
    if (pts == nullptr || n < 3 || n > 30) return 0;
    int64_t s = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = (i + 1) % n;
        // The shoelace sum over neighbouring points, the last one joined to the first. For (0,0),
        // (100,0), (100,50), (0,50) it is 0 + 5000 + 5000 + 0 = 10000, halved to 5000. 64 bits are
        // needed because one product of 16-bit values can reach 2^30. The sign depends on the
        // drawing direction and is dropped at the end.
        s += static_cast<int64_t>(pts[i][0]) * pts[j][1] -
             static_cast<int64_t>(pts[i][1]) * pts[j][0];
    }
    s /= 2;
    return static_cast<uint64_t>(s < 0 ? -s : s);
}

// Sweeps over the boxes' left and right edges in x order while a segment tree over 1024 rows keeps
// the covered height. Overlaps count once: boxes (0,0,10,10) and (5,0,15,10) have strips of width
// 5, 5 and 5 at height 10, giving 150 and not 200.
uint64_t WKFL_cdmUnionArea(const int16_t (*boxes)[4], uint32_t k, WKFL_CDM_UNION* u) {
    if (boxes == nullptr || u == nullptr || k == 0) return 0;
    if (k > CDM_OBJ_MAX) k = CDM_OBJ_MAX;
    uint32_t ne = 0;
    for (uint32_t i = 0; i < k; ++i) {
        // Rows are limited to the tree's range; x is left as it is, since it only enters through
        // differences.
        int y0 = std::clamp<int>(boxes[i][1], 0, 1024), y1 = std::clamp<int>(boxes[i][3], 0, 1024);
        // Empty or inverted boxes are dropped. This also guarantees that a box's opening edge lies
        // strictly left of its closing one, so no cover count falls below zero.
        if (y1 <= y0 || boxes[i][2] <= boxes[i][0]) continue;
        // Each box adds two edges, so the edge array needs room for twice CDM_OBJ_MAX.
        u->edges[ne++] = WKFL_CDM_EDGE{boxes[i][0], y0, y1, 1};
        u->edges[ne++] = WKFL_CDM_EDGE{boxes[i][2], y0, y1, -1};
    }
    if (ne == 0) return 0;
    // Edges with equal x may come in any order, because no width lies between them.
    std::sort(u->edges, u->edges + ne,
              [](const WKFL_CDM_EDGE& a, const WKFL_CDM_EDGE& b) { return a.x < b.x; });
    std::memset(u->tree, 0, sizeof u->tree);
    // Adds d over [y0, y1) below node i covering [lo, hi) and recomputes the covered lengths.
    struct Tree {
        WKFL_CDM_NODE* t;
        void apply(int i, int lo, int hi, int y0, int y1, int d) {
            if (y1 <= lo || hi <= y0) return;
            if (y0 <= lo && hi <= y1) {
                // The count stays on this node and is not passed to its children. That works
                // because the closing edge has the same rows as its opening edge and so reaches
                // exactly the same nodes.
                t[i].cover += d;
            } else {
                const int mid = lo + (hi - lo) / 2;
                apply(2 * i, lo, mid, y0, y1, d);
                apply(2 * i + 1, mid, hi, y0, y1, d);
            }
            // A covered node counts in full whatever its children hold. An uncovered leaf is 0 and
            // must not look for children; any other node adds up its two halves. With node 1 as
            // root over 1024 rows, the indices go up to 2047.
            if (t[i].cover > 0)
                t[i].len = hi - lo;
            else if (hi - lo == 1)
                t[i].len = 0;
            else
                t[i].len = t[2 * i].len + t[2 * i + 1].len;
        }
    } tree{u->tree};
    uint64_t sum = 0;
    for (uint32_t i = 0; i < ne; ++i) {
        // The strip to the left of this edge is added before the edge is applied, since its height
        // is what the earlier edges left in the root.
        if (i > 0 && u->edges[i].x > u->edges[i - 1].x)
            sum += static_cast<uint64_t>(u->edges[i].x - u->edges[i - 1].x) *
                   static_cast<uint64_t>(u->tree[1].len);
        tree.apply(1, 0, 1024, u->edges[i].y0, u->edges[i].y1, u->edges[i].d);
    }
    return sum;
}

const WkfBox* WKFL_cdmRow(void) {
    return wkfl::rowOf<kCdm>();
}

}  // extern "C"
