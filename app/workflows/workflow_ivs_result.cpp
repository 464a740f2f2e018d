// The IVS result thread: plug-in results become result blocks (alerts, object list, linked events
// and objects); persons go to the platform for privacy masking, motion alerts with their features;
// pour mode forwards every result through the cascade; delayed snapshots are collected here.
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/workflow_ivs.h"

#define IVS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

// Alerts held back until their delayed snapshot, used when snapModeMask is 4. recs is one array of
// cap records with the first count in use. lock guards recs, count and frames; ivs_vds_nonRtHandle
// fills, refreshes and empties the array, and ivs_vds_nrSnapFlush discards its content.
struct IvsNrSnap {
    OSA_MutexHndl lock;
    uint32_t cap;
    uint32_t count;
    // Compared with snapWaitFrames to end the wait; a delayed block that was written and a flush
    // both set it back to 0.
    uint32_t frames;
    IVS_RZT_ALERT* recs;
};

namespace {

uint32_t rd32(const void* p, uint32_t off) {
    return WKFL_rd32(static_cast<const uint8_t*>(p) + off);
}

int chnOf(const IvsWorkflow* w) {
    return w->f.chn;
}
uint16_t fpsOf(const IvsWorkflow* w) {
    return w->f.svcCfg.viGrpCfg.fixedFps;
}
// Limit for one result's entries in baseInfo, featureBuf, traceBuf and the pour arrays. The loops
// below check against this number alone, so those buffers must have been allocated for at least as
// many entries.
uint32_t detectMax(const IvsWorkflow* w) {
    return w->pd->detectMaxNum;
}

const zvivs_obj_attr_t* attrAt(const zvivs_pub_obj_info_t* o, uint32_t i) {
    return static_cast<const zvivs_obj_attr_t*>(o->attr_data[i]);
}
uint32_t attrNum(const zvivs_pub_obj_info_t* o) {
    // The plug-in's count is cut to the size of the attr_data array, so that loops over the
    // attributes cannot run past it.
    return o->attr_num < ZVIVS_OBJ_ATTR_MAX ? o->attr_num : ZVIVS_OBJ_ATTR_MAX;
}
// A field of an attribute, 0 when the attribute is too short for it.
uint32_t attrField(const zvivs_obj_attr_t* a, uint32_t off) {
    // A field at offset 40 therefore needs a byte_size of 44 or more. Since a short attribute
    // reads as 0, it cannot set a flag that is tested against 1.
    return off + 4 <= a->byte_size ? rd32(a, off) : 0;
}

// The motion value of an object: its first motion attribute.
int32_t motionOf(const zvivs_pub_obj_info_t* o) {
    for (uint32_t i = 0; i < attrNum(o); ++i) {
        const zvivs_obj_attr_t* a = attrAt(o, i);
        if (a == nullptr) continue;
        // The three track attributes keep the motion value at byte 32, the plain motion attribute
        // at byte 8. The search ends at the first of the four kinds, even if its value is 0.
        if (a->attrType == ZVIVS_OBJ_ATTR_VEHICLE_TRACK ||
            a->attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK ||
            a->attrType == ZVIVS_OBJ_ATTR_NONMOTOR_TRACK)
            return static_cast<int32_t>(attrField(a, 32));
        if (a->attrType == ZVIVS_OBJ_ATTR_MOTION) return static_cast<int32_t>(attrField(a, 8));
    }
    return 0;
}

// Linear search; the first entry with the id wins. A null pointer means that the result has no
// object list or does not contain the id.
const zvivs_pub_obj_info_t* findObj(const zvivs_vds_result_t* res, uint32_t id) {
    if (res->obj_ptr == nullptr) return nullptr;
    for (int32_t i = 0; i < res->obj_nr; ++i)
        if (res->obj_ptr[i].id == id) return &res->obj_ptr[i];
    return nullptr;
}

// The alert's objects: the first form when it has any, else the second (at most 10).
int alertObjs(const zvivs_alert_info_t& a, const zvivs_pub_obj_info_t* const** list) {
    if (a.obj_nr > 0) {
        *list = a.obj_info;
        return a.obj_nr < ZVIVS_ALERT_OBJ_MAX ? a.obj_nr : ZVIVS_ALERT_OBJ_MAX;
    }
    *list = a.obj_info_ext;
    // The second form is consulted only when obj_nr is 0 or negative. A missing list gives a count
    // of 0, so callers may loop without testing the list pointer, but single entries can still be
    // null and are tested by them.
    if (a.obj_info_ext == nullptr) return 0;
    return a.obj_nr_ext > 0
               ? (a.obj_nr_ext < ZVIVS_ALERT_OBJ_MAX ? a.obj_nr_ext : ZVIVS_ALERT_OBJ_MAX)
               : 0;
}

int16_t clamp1023(int v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v));
}
// Top of the scale used for pushed boxes, which is the plug-in's coordinate times 8: 1023 gives
// 8184, while 1024 would give 8192 and is cut to 8191.
int32_t clamp8191(int v) {
    return v < 0 ? 0 : (v > 8191 ? 8191 : v);
}
// Keeps the low 13 bits and multiplies by 8, so 100 becomes 800 and 1023 becomes 8184.
int16_t to8192(int v) {
    return static_cast<int16_t>((v & 0x1FFF) << 3);
}

// ---- pushes ----------------------------------------------------------------------------------
int push(IvsWorkflow* w, uint32_t kind, uint16_t num, uint32_t seq) {
    if (w->f.pushResult == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult not found\n", chnOf(w));
        return -1;
    }
    ZVOP_INTER_AI_BLOCK blk{};
    blk.flag = 1;
    blk.kind = kind;
    blk.entryNum = num;
    blk.entries = w->baseInfo;
    ZVOP_INTER_AI_RESULT r{};
    r.size = sizeof r;
    r.chn = static_cast<uint16_t>(chnOf(w));
    r.frmSeq = seq;
    // blk and r are locals of this function, so the pointers handed over are valid for the
    // duration of the call.
    r.blocks = &blk;
    r.blockNum = 1;
    return w->f.pushResult(&r);
}

// Collects the objects of types 1 and 17 that are not in state 3 and pushes their enlarged boxes.
// Nothing is pushed when the low byte of w->privacy is 0 or no object qualifies. A failed push is
// logged and does not affect the rest of the result.
void privacyPush(IvsWorkflow* w, const zvivs_vds_result_t* res, uint32_t seq) {
    if ((w->privacy & 0xff) == 0 || res->obj_ptr == nullptr) return;
    uint16_t n = 0;
    for (int32_t i = 0; i < res->obj_nr && n < detectMax(w); ++i) {
        const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
        if ((o.type != 1 && o.type != 17) || o.state == 3) continue;
        int l = o.rect[0], t = o.rect[1], r = o.rect[2], b = o.rect[3];
        // The box grows by a quarter of its width and height on each side before scaling by 8. A
        // box of 100,100,200,300 has quarters 25 and 50, becomes 75,50,225,350 and is sent as
        // 600,400,1800,2800.
        int qw = (r - l) / 4, qh = (b - t) / 4;
        ZVOP_INTER_AI_ENTRY& e = w->baseInfo[n++];
        // The entry may still hold a box or feature pointers from an earlier push, so it is
        // cleared before it is filled.
        std::memset(&e, 0, sizeof e);
        e.size = sizeof e;
        e.objKind = 2;
        e.objId = o.id;
        e.x1 = clamp8191((l - qw) * 8), e.y1 = clamp8191((t - qh) * 8);
        e.x2 = clamp8191((r + qw) * 8), e.y2 = clamp8191((b + qh) * 8);
        if (w->printFlags & IVS_PRINT_RESULT)
            IVS_LOG(OSA_LOG_INFO, "[%d] privacy objId:%u objType:%d rect:%d,%d,%d,%d\n", chnOf(w),
                    o.id, static_cast<int>(o.type), e.x1, e.y1, e.x2, e.y2);
    }
    if (n == 0) return;
    if (w->f.pushResult == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult not found\n", chnOf(w));
        return;
    }
    if (push(w, ZVOP_INTER_AI_KIND_BOXES, n, seq) != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult failed\n", chnOf(w));
}

// The whole-frame motion alert's objects with their features; 0 when the platform took them.
int sendSmd(IvsWorkflow* w, const zvivs_alert_info_t& a, uint32_t seq) {
    // Both buffers are cleared for at least one entry, so they must have room for one even when
    // detectMaxNum is 0. Clearing also removes feature pointers and sizes left by the previous
    // push, which matters because an object without a feature sets no size below.
    std::memset(w->baseInfo, 0,
                sizeof(ZVOP_INTER_AI_ENTRY) * (detectMax(w) == 0 ? 1 : detectMax(w)));
    std::memset(w->featureBuf, 0,
                static_cast<size_t>(IVS_FEATURE_SLOT) * (detectMax(w) == 0 ? 1 : detectMax(w)));
    const zvivs_pub_obj_info_t* const* objs = nullptr;
    int n = alertObjs(a, &objs);
    uint16_t num = 0;
    for (int j = 0; j < n && num < detectMax(w); ++j) {
        const zvivs_pub_obj_info_t* o = objs[j];
        if (o == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "Param input error!\n");
            continue;
        }
        bool ok = true;
        // Coordinates up to 1024 are accepted. The loop does not stop at the first bad one, so
        // each offending coordinate gets its log line before the object is skipped.
        for (int k = 0; k < 4; ++k)
            if (o->rect[k] >= 1025) {
                IVS_LOG(OSA_LOG_ERR,
                        k % 2 == 0 ? "ivs_fillBaseInfo x:%d error!\n"
                                   : "ivs_fillBaseInfo y:%d error!\n",
                        o->rect[k]);
                ok = false;
            }
        if (!ok) continue;
        // num advances only at the end of the loop body, so a skipped object leaves no gap and
        // entry num always pairs with feature slot num.
        ZVOP_INTER_AI_ENTRY& e = w->baseInfo[num];
        e.size = sizeof e;
        // Object types translate to the platform's kinds as 1 to 2, 2 to 4 and 17 to 3; other
        // types are sent as kind 0.
        e.objKind =
            static_cast<uint16_t>(o->type == 1 ? 2 : (o->type == 2 ? 4 : (o->type == 17 ? 3 : 0)));
        e.objId = o->id;
        e.x1 = o->rect[0] * 8, e.y1 = o->rect[1] * 8, e.x2 = o->rect[2] * 8, e.y2 = o->rect[3] * 8;
        // Slots have a fixed stride of IVS_FEATURE_SLOT bytes. The entry points to its slot even
        // when no feature is found; featureSize then stays 0.
        uint8_t* slot = w->featureBuf + static_cast<size_t>(num) * IVS_FEATURE_SLOT;
        e.feature = slot;
        for (uint32_t i = 0; i < attrNum(o); ++i) {
            const auto* fa = reinterpret_cast<const zvivs_attr_feature_t*>(o->attr_data[i]);
            // The size test comes before length, feature and version are read, since a shorter
            // attribute would not contain them.
            if (fa == nullptr || fa->attrType != ZVIVS_OBJ_ATTR_FEATURE ||
                fa->byte_size < sizeof(zvivs_attr_feature_t))
                continue;
            if (fa->length > 0 && fa->feature != nullptr) {
                // A longer feature is cut to the slot, and the size says so.
                int32_t len = fa->length > IVS_FEATURE_MAX ? IVS_FEATURE_MAX : fa->length;
                std::memcpy(slot, fa->feature, static_cast<size_t>(len));
                // version points into the plug-in's result rather than into the slot, so the push
                // has to happen before that result is released.
                e.featureSize = len;
                // The version is a 16-byte text, not always terminated.
                e.version = reinterpret_cast<const char*>(fa->version);
                e.versionLen =
                    fa->version != nullptr ? static_cast<uint32_t>(strnlen(e.version, 16)) : 0;
                IVS_LOG(OSA_LOG_DBG, "get smd feature_size:%d\n", len);
            } else {
                IVS_LOG(OSA_LOG_WARN, "feature:%p, version:%p, feature_size:%d\n",
                        static_cast<const void*>(fa->feature),
                        static_cast<const void*>(fa->version), fa->length);
            }
            // The first complete feature attribute decides, even an empty one; later attributes
            // are not looked at.
            break;
        }
        num++;
    }
    if (w->printFlags & IVS_PRINT_RESULT) {
        IVS_LOG(OSA_LOG_INFO, "[%d] SMD sequence[%d]  objNum[%d]\n", chnOf(w),
                static_cast<int>(seq), num);
        for (uint16_t i = 0; i < num; ++i) {
            const ZVOP_INTER_AI_ENTRY& e = w->baseInfo[i];
            IVS_LOG(OSA_LOG_INFO,
                    "[%d] SMD obj info:num[%d] id[%u] type[%u] (%d,%d)(%d,%d) featureSize[%u]\n",
                    chnOf(w), i, e.objId, e.objKind, e.x1, e.y1, e.x2, e.y2,
                    static_cast<unsigned>(e.featureSize));
        }
    }
    // Raised just around the push and lowered on the failure paths too, so the flag does not stay
    // set after an error.
    w->smdSendFlag = 1;
    int st = -1;
    if (w->f.pushResult == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult not found\n", chnOf(w));
    } else if ((st = push(w, ZVOP_INTER_AI_KIND_FEATURES, num, seq)) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] SMD pushResult faild\n", chnOf(w));
    }
    w->smdSendFlag = 0;
    if (st != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_sendSmdInfo failed, status=%d!\n", chnOf(w), st);
    // The caller acts on this: with 0 the alert is done and gets no record, with another value
    // writeAlerts goes on and records it like an ordinary alert.
    return st;
}

// ---- filters ---------------------------------------------------------------------------------
bool truckFiltered(IvsWorkflow* w, int ruleIdx, const zvivs_pub_obj_info_t* o, bool* attr) {
    const IvsRuleVehicles& sel = w->ruleSel[ruleIdx];
    *attr = true;
    const uint8_t count = sel.num;
    if (count == 0) return false;
    uint32_t sub = ivs_vds_mapSubType(w, o);
    bool other = false;
    // Only the entries the rule gave are types: the zero entries after them are no selection of
    // sub type 0, which would drop every vehicle of an unknown sub type even when the rule
    // selects the other types.
    for (uint32_t e = 0; e < count && e < IVS_VEHICLE_TYPES; ++e) {
        const int32_t st = sel.subType[e];
        // 217 is the entry for sub types the selection does not list: when it is enabled, an
        // object that matches no disabled entry passes.
        if (st == 217 && sel.enable[e]) other = true;
        // A match with a disabled entry drops the object at once, even if entry 217 is enabled. A
        // match with an enabled entry needs no action here, since the test after the loop lets it
        // pass if its sub type is above 1.
        if (static_cast<uint32_t>(st) == sub && !sel.enable[e]) {
            IVS_LOG(OSA_LOG_DBG, "[%d] checkTruckSubType unselect type:%d subType:%d filtered\n",
                    chnOf(w), static_cast<int>(o->type), static_cast<int>(sub));
            *attr = false;
            return true;
        }
    }
    // Without entry 217, an object passes if it is not of type 1 and its mapped sub type is above
    // 1. A type 2 object whose sub type has no mapping has sub type 0 and is dropped here.
    if (other || (o->type != 1 && sub > 1)) return false;
    IVS_LOG(OSA_LOG_DBG, "[%d] checkTruckSubType otherType filtered!  type:%d, sub_type:%d\n",
            chnOf(w), static_cast<int>(o->type), static_cast<int>(sub));
    *attr = false;
    return true;
}

// ---- sections --------------------------------------------------------------------------------
void fillTrajectory(const zvivs_pub_obj_info_t* o, IVS_RZT_ALERT_OBJ* out, IvsWorkflow* w) {
    for (uint32_t i = 0; i < attrNum(o); ++i) {
        const auto* t = reinterpret_cast<const zvivs_attr_traj_t*>(o->attr_data[i]);
        if (t == nullptr || t->attrType != ZVIVS_OBJ_ATTR_TRAJECTORY ||
            t->byte_size < sizeof(zvivs_attr_traj_t) || t->center_point == nullptr)
            continue;
        uint32_t n = t->point_nr > 0 ? static_cast<uint32_t>(t->point_nr) : 0;
        // A longer trajectory keeps its last IVS_RZT_TRAJ_MAX points; p walks the plug-in's points
        // while k starts at 0 in the output.
        uint32_t first = n > IVS_RZT_TRAJ_MAX ? n - IVS_RZT_TRAJ_MAX : 0;
        uint32_t k = 0;
        for (uint32_t p = first; p < n; ++p, ++k) {
            const zvivs_traj_point_t& pt = t->center_point[p];
            const int bw = t->size != nullptr ? t->size[p].w : 0,
                      bh = t->size != nullptr ? t->size[p].h : 0;
            IVS_RZT_TRAJ_BOX& b = out->traj[k];
            // The box is built around the center with half the size on each side: center 100 and
            // width 30 give 85 to 115. Without a size array the size is 0 and both corners fall on
            // the center. Clamping keeps boxes at the picture's edge within 0 to 1023.
            b.x1 = clamp1023(pt.x - bw / 2), b.y1 = clamp1023(pt.y - bh / 2);
            b.x2 = clamp1023(pt.x + bw / 2), b.y2 = clamp1023(pt.y + bh / 2);
            if (w->printFlags & IVS_PRINT_ALARM)
                IVS_LOG(OSA_LOG_INFO, "[%d] trajInfo[%d]=(%d,%d,%d,%d)\n", chnOf(w),
                        static_cast<int>(k), b.x1, b.y1, b.x2, b.y2);
        }
        out->trajNum = k;
        return;
    }
}

// Writes the object list section and returns its length in bytes, header included. A return of 0
// means there is no list, which covers hidden frames, results without objects and a failed section
// request; the alerts are still delivered in these cases.
int writeObjList(IvsWorkflow* w, IVF_FMM_HANDLE fmm, const zvivs_vds_result_t* res, uint32_t n) {
    if (w->hiddenFrame || n == 0 || res->obj_ptr == nullptr) return 0;
    if (n > 255) n = 255;  // the count is one byte
    uint32_t cap = 32 + n * IVS_RZT_OBJ_LIST_ENTRY;
    auto* sec = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, cap, IVS_RZT_SEC_OBJ_LIST));
    if (sec == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet faild\n", chnOf(w));
        return 0;
    }
    uint32_t used = 32, count = 0;
    const bool vlmScene = w->f.param.sceneMask == IVS_SCENE_PARAM_VLM;
    // Runs over the plug-in's whole list, not just its first n objects: skipped objects use no
    // space, so later ones can take it. The size test ends the loop once n entries are written.
    for (int32_t i = 0; i < res->obj_nr && used + IVS_RZT_OBJ_LIST_ENTRY <= cap; ++i) {
        const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
        // An object whose four coordinates are 0 has no box to show.
        if (o.rect[0] == 0 && o.rect[1] == 0 && o.rect[2] == 0 && o.rect[3] == 0) continue;
        if (ivs_vds_attrFilter(w, res, o.id)) continue;
        uint8_t kind;
        if (o.type == 1)
            kind = 1;
        else if (o.type == 8)
            kind = 8;
        else if (o.type == 2)
            kind = 16;
        else if (o.type == 0 && vlmScene)
            kind = 0;
        else
            continue;
        IVS_RZT_LIST_OBJ e{};
        e.group = 1;
        e.kind = kind;
        e.objLen = 40;
        e.id = o.id;
        // State 0 is passed on as 4; other states keep their value.
        e.state = static_cast<uint8_t>(o.state == 0 ? 4 : o.state);
        e.boxTag = 0x84, e.boxLen = 16, e.boxFlags = 0x100;
        // The list carries center and half size, scaled by 8. A box of 100,200,300,400 has center
        // 200,300 and half size 100,100, written as 1600,2400 and 800,800.
        int cx = (o.rect[0] + o.rect[2]) >> 1, cy = (o.rect[1] + o.rect[3]) >> 1;
        int hw = (o.rect[2] - o.rect[0]) >> 1, hh = (o.rect[3] - o.rect[1]) >> 1;
        e.cx = to8192(cx), e.cy = to8192(cy), e.halfW = to8192(hw), e.halfH = to8192(hh);
        e.motionTag = 0x86, e.motionLen = 12;
        int32_t motion = 0;
        // Reads the state that processResult stored with SOT_traceUpdate for this same result. An
        // object the trace does not know leaves motion at 0 and so counts as not moving.
        SOT_traceGetState(w->sot, o.id, &motion);  // the filtered motion state: 2 moving
        const uint16_t m = motion == 2 ? 1 : 0;
        e.speed[0] = e.speed[1] = e.speed[2] = m;
        std::memcpy(sec + used, &e, sizeof e);
        if (w->printFlags & IVS_PRINT_TRACK)
            IVS_LOG(OSA_LOG_INFO,
                    "[%d] freq:%u id:%u state:%u kind:%u sub:%u op:%u box:%d,%d,%d,%d\n", chnOf(w),
                    res->frame_id, o.id, o.state, kind, o.sub_type, 1u, o.rect[0], o.rect[1],
                    o.rect[2], o.rect[3]);
        if (w->printFlags & IVS_PRINT_MOTION)
            IVS_LOG(OSA_LOG_INFO, "[%d] id:%u motion:%d speed:%u,%u,%u\n", chnOf(w), o.id,
                    static_cast<int>(motion), m, m, m);
        used += IVS_RZT_OBJ_LIST_ENTRY;
        count++;
    }
    // The header is written last, into the 32 bytes reserved in front of the entries, because the
    // used length and the count are known only after filtering.
    IVS_RZT_OBJ_LIST_HDR h{};
    h.kind = w->f.param.sceneType == 135 ? IVS_RZT_OBJ_LIST_KIND_135 : IVS_RZT_OBJ_LIST_KIND;
    h.used = static_cast<uint16_t>(used);
    h.num = static_cast<uint8_t>(count);
    std::memcpy(sec, &h, sizeof h);
    return static_cast<int>(used);
}

// Writes two parallel sections for the first m objects: events[i] and objs[i] describe the same
// object, joined by its id and the frame number. Unlike the object list, no object is filtered
// out. A failure here makes processResult drop the whole block.
int writeLinked(IvsWorkflow* w, IVF_FMM_HANDLE fmm, const zvivs_vds_result_t* res, uint32_t m,
                uint32_t seq, uint64_t timeMs) {
    auto* ev = static_cast<uint8_t*>(
        WKFL_comm_fmmGet(fmm, sizeof(IVS_RZT_LINKED_EVENT_HDR) + m * sizeof(IVS_RZT_LINKED_EVENT),
                         IVS_RZT_SEC_LINKED_EVENT));
    // The second section is requested only after the first succeeded, so one test below covers
    // both.
    auto* ob = ev != nullptr
                   ? static_cast<uint8_t*>(WKFL_comm_fmmGet(
                         fmm, sizeof(IVS_RZT_LINKED_OBJ_HDR) + m * sizeof(IVS_RZT_LINKED_OBJ),
                         IVS_RZT_SEC_LINKED_OBJ))
                   : nullptr;
    if (ev == nullptr || ob == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet failed\n", chnOf(w));
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_fillLinkedEvent failed\n", chnOf(w));
        return -1;
    }
    const IVS_RZT_LINKED_EVENT_HDR eh{m};
    const IVS_RZT_LINKED_OBJ_HDR oh{m, 0};
    std::memcpy(ev, &eh, sizeof eh);
    std::memcpy(ob, &oh, sizeof oh);
    auto* events = reinterpret_cast<IVS_RZT_LINKED_EVENT*>(ev + sizeof eh);
    auto* objs = reinterpret_cast<IVS_RZT_LINKED_OBJ*>(ob + sizeof oh);
    for (uint32_t i = 0; i < m; ++i) {
        const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
        events[i] = IVS_RZT_LINKED_EVENT{1, 151, 1, o.id, seq};
        int32_t move = 0;
        if (SOT_traceGetMotion(w->sot, o.id, &move) != 0) move = 0;  // 1 still, 2 moving
        IVS_RZT_LINKED_OBJ& l = objs[i];
        l.frmSeq = seq, l.id = o.id, l.type = o.type, l.moveState = static_cast<uint32_t>(move);
        l.x1 = o.rect[0], l.y1 = o.rect[1], l.x2 = o.rect[2], l.y2 = o.rect[3];
        // These coordinates stay in the plug-in's scale, without the factor 8 of the object list.
        l.cx = (o.rect[0] + o.rect[2]) / 2, l.cy = (o.rect[1] + o.rect[3]) / 2;
        l.state = o.state;
        l.timeMs = timeMs;
    }
    return 0;
}

// Section 0's alerts; returns the records written.
uint32_t writeAlerts(IvsWorkflow* w, IVS_RZT_ALERT* recs, uint32_t cap,
                     const zvivs_vds_result_t* res, uint32_t seq) {
    // k counts the records written and ai the alerts read. They drift apart as soon as an alert is
    // skipped, so records stay contiguous from recs[0].
    uint32_t k = 0;
    // The candidate is chosen anew for each result; values left over would point to a record of an
    // earlier block.
    w->candFlag = 0, w->candBest = 0, w->candAlert = -1, w->candRecord = -1;
    for (uint32_t ai = 0; ai < cap && res->alert_info_ptr != nullptr; ++ai) {
        const zvivs_alert_info_t& a = res->alert_info_ptr[ai];
        // The rule and the first function record are dereferenced below, so an alert that lacks
        // either is passed over here.
        if (a.alarm == 0 || a.function_nr == 0 || a.function_info_ptr[0] == nullptr ||
            a.rule == nullptr) {
            IVS_LOG(OSA_LOG_WARN, "[%d] alarm=%d, function_nr=%d\n", chnOf(w),
                    static_cast<int>(a.alarm), static_cast<int>(a.function_nr));
            continue;
        }
        const auto* rule = static_cast<const zvivs_rule_cfg_t*>(a.rule);
        const zvivs_pub_obj_info_t* const* objs = nullptr;
        int n = alertObjs(a, &objs);
        uint32_t mask = 0;
        int ruleIdx = -1;
        // ruleIdx is valid only if the lookup succeeds. The caller holds w->f.lock, which keeps
        // the rule table unchanged while the index is in use.
        bool haveRule = ivs_vds_getRuleIndex(w, rule->rule_id, &ruleIdx) != nullptr;
        for (int j = 0; j < n; ++j) {
            const zvivs_pub_obj_info_t* o = objs[j];
            if (o == nullptr) continue;
            if (!haveRule)
                IVS_LOG(OSA_LOG_WARN, "[%d] Can not find ruleId[%d]\n", chnOf(w),
                        static_cast<int>(rule->rule_id));
            // With an unknown rule the index -1 makes the filter reject the object, so an alert
            // that has objects but no known rule ends at the mask test below.
            if (ivs_vds_objFiltered(w, res, haveRule ? ruleIdx : -1, o)) mask |= 1u << j;
        }
        // One filtered object drops the whole alert. Bit j stands for object j, so a mask of 0x5
        // in the log means that objects 0 and 2 were rejected.
        if (mask != 0) {
            IVS_LOG(OSA_LOG_DBG, "[%d] alertFilterMask is 0x%x\n", chnOf(w), mask);
            continue;
        }
        const zvivs_iaa_func_head_t& fi =
            *static_cast<const zvivs_iaa_func_head_t*>(a.function_info_ptr[0]);
        // A motion alert with objects goes to the platform with its features and needs no record
        // if the platform took it. Without objects, or after a failed push, it continues as a
        // normal alert.
        if (fi.func_type == IVS_FUNC_SMD && n > 0 && sendSmd(w, a, seq) == 0) continue;
        IvsRuleIndex* ri = haveRule ? &w->ruleInfo[ruleIdx] : nullptr;
        // Reached without a rule when the alert has no object that the filter could reject.
        if (ri == nullptr) {
            IVS_LOG(OSA_LOG_WARN, "[%d] no ruleInfo found ruleId:%d\n", chnOf(w),
                    static_cast<int>(rule->rule_id));
            continue;
        }
        IVS_RZT_ALERT& r = recs[k];
        // The block's memory is reused, so the record is cleared; objNum has to start at 0 because
        // it is the write index below.
        std::memset(&r, 0, sizeof r);
        r.ruleId = static_cast<uint16_t>(rule->rule_id);
        r.ruleType = static_cast<uint16_t>(rule->base_type);
        r.funcType = static_cast<uint16_t>(fi.func_type & 0xffff);
        r.cause = fi.status;
        uint32_t person = 0;
        for (int j = 0; j < n; ++j) {
            const zvivs_pub_obj_info_t* o = objs[j];
            if (o == nullptr) continue;
            ivs_vds_fillAlertObj(w, o, ri->track, &r.obj[r.objNum]);
            r.objNum++;
            if (o->type == 0 || o->type == 8) person++;
        }
        if (r.objNum > 0) {
            const IVS_RZT_ALERT_OBJ& last = r.obj[r.objNum - 1];
            IVS_LOG(OSA_LOG_INFO,
                    "[%d] IVE AlermInfo:  {\n    rule:%u type:%u cause:%#x objNum:%u funcType:%#x "
                    "alertNum:%u\n"
                    "    last obj id:%u type:%u uuid:%s\n}\n",
                    chnOf(w), r.ruleId, r.ruleType, r.cause, r.objNum, r.funcType, res->alert_nr,
                    last.id, last.type, last.uuid);
        }
        // The alert with the largest number of objects of type 0 or 8 becomes the candidate. The
        // comparison is strict, so the first alert wins a tie, and an alert with none of them
        // cannot be chosen because candBest starts at 0.
        if (w->vlmEnable && static_cast<int32_t>(person) > w->candBest) {
            w->candFlag = 1;
            w->candBest = static_cast<int32_t>(person);
            // candAlert indexes the plug-in's alerts and candRecord the written records. If alert
            // 0 is skipped and alert 1 is chosen, they are 1 and 0.
            w->candAlert = static_cast<int32_t>(ai);
            w->candRecord = static_cast<int32_t>(k);
        }
        k++;
    }
    return k;
}

// ---- cascade ---------------------------------------------------------------------------------
struct CascadeMsg {
    uint16_t srcChn, srcScene;
    uint16_t reserved0;
    uint16_t dstChn, dstScene;
    uint16_t reserved1;
    uint32_t type;
    uint8_t reserved2[8];
    uint32_t cmd;
    uint32_t len;
    uint8_t payload[80];
};
static_assert(offsetof(CascadeMsg, type) == 12 && offsetof(CascadeMsg, cmd) == 24 &&
                  offsetof(CascadeMsg, payload) == 32,
              "cascade message layout");

// Sends one command to the cascade scene of the same channel: 0 carries the parameters, 2 a result
// and 1 the close. The payload is copied into an 80-byte field, so len must not be larger than
// that.
int cascadeSend(IvsWorkflow* w, uint32_t cmd, const void* payload, uint32_t len) {
    CascadeMsg m{};
    m.srcChn = static_cast<uint16_t>(chnOf(w));
    m.srcScene = static_cast<uint16_t>(w->f.svcCfg.sceneType);
    m.dstChn = static_cast<uint16_t>(chnOf(w));
    m.dstScene = IVS_CASCADE_SCENE;
    m.type = 11;
    m.cmd = cmd;
    m.len = len;
    if (len > 0) std::memcpy(m.payload, payload, len);
    // The target repeats the destination already stated in the message, one for the transport and
    // one for the receiver.
    UTILS_NODE_NAME target{static_cast<uint16_t>(chnOf(w)), IVS_CASCADE_SCENE};
    return UTILS_CascadeTransmit(w->cascade, &target, &m);
}

}  // namespace

// Copies the objects the cascade understands into dst with translated types and returns how many
// were written. It stops at cap, and a null src gives 0. src and dst are separate arrays, as
// objects are renumbered by leaving others out.
uint32_t ivs_vds_pourConvert(const zvivs_pub_obj_info_t* src, int32_t n, zvivs_pub_obj_info_t* dst,
                             uint32_t cap, uint8_t* motion) {
    uint32_t k = 0;
    for (int32_t i = 0; src != nullptr && i < n && k < cap; ++i) {
        const zvivs_pub_obj_info_t& o = src[i];
        uint32_t type = o.type, sub = o.sub_type;
        // Type 1 with sub type 10000 becomes type 17 with sub type 0; other objects of type 1 get
        // sub type 5. Type 0x10000 with sub type 0 becomes type 1, type 2 passes unchanged, and
        // the rest is left out.
        if (type == 1) {
            if (sub == 10000)
                type = 17, sub = 0;
            else
                sub = 5;
        } else if (type == 0x10000 && sub == 0) {
            type = 1;
        } else if (type != 2) {
            continue;
        }
        dst[k] = o;
        dst[k].type = type;
        dst[k].sub_type = sub;
        // Indexed by k like dst, so motion[k] belongs to dst[k] even after objects were left out.
        if (motion != nullptr) motion[k] = static_cast<uint8_t>(motionOf(&o));
        k++;
    }
    return k;
}

namespace {

// Forwards one result in pour mode. The cascade must have the parameters before it gets a result,
// so the first call sends just those, and results follow from the next call on.
void cascadeResult(IvsWorkflow* w, WKFL_SLOT* slot, const zvivs_vds_result_t* res) {
    if (w->cascade == nullptr) return;
    // Despite its name, cascadePending is 1 once the parameters were sent and results may follow.
    // If sending them fails it stays 0, and the next result tries again.
    if (!w->cascadePending) {
        int st = cascadeSend(w, 0, &w->f.param, sizeof w->f.param);
        if (st != 0)
            IVS_LOG(OSA_LOG_WARN, "[%d] UTILS_CascadeTransmit fail, status:%d\n", chnOf(w), st);
        else
            w->cascadePending = 1;
        return;
    }
    const zvivs_scene_info_t* info = res->scene_info_ptr;
    // The unfiltered objects come from the first scene entry. Its type is checked as well, because
    // the cast is right only for an entry of that type.
    const auto* si = info != nullptr && info->entry_nr > 0
                         ? static_cast<const zvivs_scene_od_t*>(info->entries[0])
                         : nullptr;
    if (si == nullptr || si->type != ZVIVS_SCENE_ENTRY_OD) {
        IVS_LOG(OSA_LOG_ERR, "[%d] scene_info_ptr or scene_info[0] is null\n", chnOf(w));
        return;
    }
    uint32_t cap = detectMax(w);
    uint32_t ot = ivs_vds_pourConvert(si->objs, si->obj_nr, w->pourOt, cap, nullptr);
    uint32_t od = ivs_vds_pourConvert(res->obj_ptr, res->obj_nr, w->pourOd, cap, w->pourMotion);
    uint8_t* motion = w->pourMotion;
    // The message holds pointers to the workflow's pour arrays and to the slot's frame record, not
    // copies; the next result overwrites the arrays.
    const IVS_POUR_MSG p{ot, od, w->pourOt, w->pourOd, &motion, slot->desc};
    int st = cascadeSend(w, 2, &p, sizeof p);
    if (st != 0)
        IVS_LOG(OSA_LOG_WARN, "[%d] UTILS_CascadeTransmit fail, status:%d\n", chnOf(w), st);
}

// ---- one result ------------------------------------------------------------------------------
void processResult(IvsWorkflow* w, const zvivs_vds_result_t* res) {
    const int chn = chnOf(w);
    WKFL_SLOT* slot = ivs_vds_dataQueGet(w);
    if (slot == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet fail! ret:%d\n", chn, -1);
        // The skip is what the result thread must do without a slot; this says which frame's
        // alerts it cost, so that a missing event can be told from a lost one.
        IVS_LOG(OSA_LOG_WARN, "[%d] result of frame %u skipped with %d alert(s): no free slot\n",
                chn, res->image != nullptr ? res->image->index : 0u,
                res->alert_nr > 0 ? static_cast<int>(res->alert_nr) : 0);
        return;
    }
    slot->rztFlags = 2;
    // The image carries its own frame slot in priv; its record supplies the time and frame data
    // for the new block.
    WKFL_SLOT* img = res->image != nullptr ? WKFL_frameSlotOf(&w->f, res->image->priv) : nullptr;
    if (img == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] pPic is null!\n", chn);
        WKFL_frameSlotGive(&w->f, slot);
        return;
    }
    // The lock covers just the copy. Afterwards the block has a record of its own and no longer
    // depends on the image's slot.
    OSA_mutexLock(w->f.relMutex);
    std::memcpy(slot->desc, img->desc, WKFL_FRAME_REC_SIZE);
    OSA_mutexUnlock(w->f.relMutex);
    auto* desc = reinterpret_cast<WKFL_FRAME_REC*>(slot->desc);
    const uint32_t seq = res->image->index;
    // Overwrites the copied number, so that frame record, header and linked sections agree on the
    // image's index.
    desc->frmSeq = seq;
    const uint64_t now = WKFL_frameNowMs();
    if (w->printFlags & IVS_PRINT_COST)
        IVS_LOG(OSA_LOG_INFO, "[%d] freq:%d, alert_nr:%d, objnr:%d,cost:%lldms\n", chn,
                static_cast<int>(res->frame_id), static_cast<int>(res->alert_nr),
                static_cast<int>(res->obj_nr), static_cast<long long>(now - desc->timeStamp));
    const int32_t given = res->alert_nr > 0 ? res->alert_nr : 0;
    // Both counts are limited before any space is requested. With alertMaxNum 8, a result of 11
    // alerts has its first 8 examined, whether or not some of them are filtered out later.
    uint32_t alerts =
        static_cast<uint32_t>(given < w->pd->alertMaxNum ? given : w->pd->alertMaxNum);
    uint32_t objs =
        res->obj_nr > 0 && res->obj_ptr != nullptr ? static_cast<uint32_t>(res->obj_nr) : 0;
    if (objs > detectMax(w)) objs = detectMax(w);  // more than the block has room for
    // Object trace.
    uint32_t t = 0;
    for (uint32_t i = 0; i < objs; ++i) {
        const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
        // Only states 1 to 3 go into the trace, so t can be smaller than objs and the entries are
        // packed by t.
        if (o.state < 1 || o.state > 3) continue;
        SOT_TRACE_OBJ& e = w->traceBuf[t++];
        std::memset(&e, 0, sizeof e);
        e.objId = o.id;
        e.action = static_cast<uint8_t>(o.state);
        e.box = SOT_BOX{o.rect[0], o.rect[1], o.rect[2], o.rect[3]};
        e.state = motionOf(&o);
    }
    // Has to run before the sections are written: the alert boxes, the object list and the linked
    // objects read speed and motion back from this trace.
    if (t > 0) SOT_traceUpdate(w->sot, w->traceBuf, t);
    privacyPush(w, res, seq);
    bool ok = false;
    IVF_FMM_HANDLE fmm = nullptr;
    // Runs once; the loop form lets a failing step break out to the common unbind and slot
    // handling below.
    do {
        if (WKFL_comm_fmmBind(&fmm, slot->result, w->resultSize, IVS_RZT_SECTIONS,
                              IVS_RZT_AREA_TYPE) != 0) {
            IVS_LOG(OSA_LOG_ERR, "WKFL_comm_fmmBind\n");
            fmm = nullptr;
            break;
        }
        // Space is reserved for each alert that may be written. Filtering can leave fewer records,
        // and then alertNum, not the section's length, says how many are valid.
        uint32_t sec0 = sizeof(IVS_RZT_HEADER) + alerts * sizeof(IVS_RZT_ALERT);
        auto* s0 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, sec0, IVS_RZT_SEC_ANALYSE));
        if (s0 == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet faild\n", chn);
            break;
        }
        auto* hdr = reinterpret_cast<IVS_RZT_HEADER*>(s0);
        auto* recs = reinterpret_cast<IVS_RZT_ALERT*>(s0 + sizeof(IVS_RZT_HEADER));
        // The rules are Config's: read while no rule set is being stored.
        OSA_mutexLock(w->f.lock);
        uint32_t written = writeAlerts(w, recs, alerts, res, seq);
        OSA_mutexUnlock(w->f.lock);
        int listLen = writeObjList(w, fmm, res, objs);
        hdr->total = sec0 + static_cast<uint32_t>(listLen);
        hdr->objListLen = static_cast<uint32_t>(listLen);
        hdr->alertNum = written;
        hdr->timeMs = static_cast<uint32_t>(now);
        hdr->frmSeq = seq;
        if (w->pd->linkedEventEn && writeLinked(w, fmm, res, objs, seq, desc->timeStamp) != 0)
            break;
        if (w->candFlag) ivs_vlm_noteCandidate(w, &recs[w->candRecord]);
        // Taken while the section handle is still bound, since both calls need it: the offset of
        // the section header memory in the block plus the size of the tail.
        slot->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                                static_cast<uint8_t*>(slot->result)) +
                          IVF_fmmGetTailSize(fmm);
        ok = true;
    } while (false);
    if (fmm != nullptr && WKFL_comm_fmmUnBind(fmm) != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmUnBind failed\n", chn);
    if (!ok) IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_fillResult err\n", chn);
    // Pour mode forwards the result even if the block could not be built, because the cascade
    // message is made from the plug-in's data and the frame record.
    if (w->f.svcCfg.viGrpCfg.mode == SI_DATA_CAP_METHOD_POUR) cascadeResult(w, slot, res);
    // droprzlt suppresses the block alone. The trace update, the privacy push, motion alerts and
    // the cascade message have already happened by now.
    if (!ok || w->droprzlt) {
        if (WKFL_frameSlotGive(&w->f, slot) != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut hQueResFree fail!\n", chn);
        return;
    }
    if (w->vlmEnable && w->candFlag) ivs_vlm_handOff(w, slot, res);
    // ivs_vds_nonRtHandle looks up rules, hence the same lock as for writeAlerts. It must come
    // before the block is queued, because it reads this block and may still mark its header; a
    // delayed block it sends enters the queue ahead of this one.
    OSA_mutexLock(w->f.lock);
    ivs_vds_nonRtHandle(w, slot, res);
    OSA_mutexUnlock(w->f.lock);
    // Once this succeeds the slot belongs to the queue's reader and must not be touched here
    // again.
    if (OSA_quePut(w->f.comm.hFrameQueFull, slot, OSA_TIMEOUT_FOREVER) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] [OSA_quePut]:fail!\n", chn);
        WKFL_frameSlotGive(&w->f, slot);
    }
}

}  // namespace

// ---- shared -----------------------------------------------------------------------------------
uint32_t ivs_vds_mapType(const zvivs_pub_obj_info_t* o) {
    switch (o->type) {
        case 1:
            return o->sub_type == 48 || o->sub_type == 10000 ? 17 : 1;
        case 0:
        case 2:
        case 6:
        case 8:
        case 11:
        case 13:
        case 16:
        case 17:
            return o->type;
        case 73:
            return 106;
        default:
            IVS_LOG(OSA_LOG_WARN, "nonsupport this type:%d\n", static_cast<int>(o->type));
            return 0;
    }
}

// Translates a sub type to the platform's numbering; 0 means there is no mapping. algSolution 1
// takes precedence, and the VLM table is used only when that is not set. truckFiltered compares
// the result with the rule's selection, so changing a table also changes which vehicles a rule
// lets through.
uint32_t ivs_vds_mapSubType(const IvsWorkflow* w, const zvivs_pub_obj_info_t* o) {
    uint32_t out = 0;
    if (w->pd->algSolution == 1) {
        if (o->type == 2) {
            static const uint32_t kNormal[][2] = {{39, 40}, {40, 39}, {41, 38},
                                                  {42, 37}, {26, 1},  {31, 31}};
            static const uint32_t kTruck[][2] = {{39, 40}, {40, 39},  {41, 42},
                                                 {42, 37}, {21, 215}, {26, 1}};
            const uint32_t(*table)[2] = w->pd->truckTypeStrategy == 1 ? kTruck : kNormal;
            // With truckTypeStrategy 1, sub type 41 gives 42 and 21 gives 215; with the other
            // table 41 gives 38 and 21 is unknown. The rows hold distinct keys, so at most one
            // matches.
            for (int i = 0; i < 6; ++i)
                if (static_cast<int32_t>(table[i][0]) == o->sub_type) out = table[i][1];
        } else if (o->type == 73) {
            out = 214;
        }
        IVS_LOG(OSA_LOG_DBG, "[%d] alertObj alg sub_type:%d, pal type:%d\n", w->f.chn,
                static_cast<int>(o->sub_type), static_cast<int>(out));
    } else if (w->vlmEnable) {
        // Indexed by the sub type minus 65539: 65543 reads entry 4 and gives 11. A 0 in the table
        // means unknown, the same as a sub type outside the 16 entries.
        static const uint32_t kAnimal[16] = {3, 4, 0, 0, 11, 5, 7, 6, 2, 8, 9, 12, 0, 13, 13, 13};
        if (o->type == 8 && o->sub_type >= 65539 && o->sub_type < 65539 + 16)
            out = kAnimal[o->sub_type - 65539];
        IVS_LOG(OSA_LOG_DBG, "[%d] AlertObj [alg sub_type: %d]; [pal sub_type: %d]\n", w->f.chn,
                static_cast<int>(o->sub_type), static_cast<int>(out));
    }
    return out;
}

// Returns 1 when one of the object's attributes marks it as outside the region or filtered. The
// object is looked up in the result by id, so an alert object missing from the list passes with a
// warning.
int ivs_vds_attrFilter(IvsWorkflow* w, const zvivs_vds_result_t* res, uint32_t id) {
    const zvivs_pub_obj_info_t* o = findObj(res, id);
    if (o == nullptr) {
        IVS_LOG(OSA_LOG_WARN, "[%d] can't find alertObj id:%d type:%d\n", w->f.chn,
                static_cast<int>(id), -1);
        return 0;
    }
    // Objects in state 3 or 4 pass regardless of their flags, so the end of a track is still
    // reported.
    if (o->state == 3 || o->state == 4) return 0;
    uint32_t outRegion = 0, motion = 0, filter = 0;
    for (uint32_t i = 0; i < attrNum(o); ++i) {
        const zvivs_obj_attr_t* a = attrAt(o, i);
        if (a == nullptr) continue;
        switch (a->attrType) {
            case ZVIVS_OBJ_ATTR_FACE_BOX:
                filter |= attrField(a, 68) == 1;
                break;
            case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
            case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
            case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
                outRegion |= attrField(a, 28) == 1;
                // Kept for the log line alone; the motion value does not influence the decision.
                motion = attrField(a, 32);
                // The filter flag of a human track is at byte 36, that of the two vehicle tracks
                // at byte 40. The flags are combined with OR, so a later attribute cannot undo a
                // filter set by an earlier one.
                filter |= attrField(a, a->attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? 36 : 40) == 1;
                break;
            case ZVIVS_OBJ_ATTR_REGION:
                filter |= attrField(a, 8) == 1;
                break;
            case ZVIVS_OBJ_ATTR_MOTION:
                filter |= attrField(a, 12) == 1;
                break;
            default:
                if (w->printFlags & IVS_PRINT_ALARM)
                    IVS_LOG(OSA_LOG_INFO, "[%d] Unsupport object attribute type:%d\n", w->f.chn,
                            static_cast<int>(a->attrType));
                break;
        }
    }
    if (w->printFlags & IVS_PRINT_ALARM)
        IVS_LOG(
            OSA_LOG_INFO,
            "[%d] "
            "attrnum:%d,[%d]-outRegionFlag=%d,motionstatus=%d,filterFlag=%d,motionStatusEn=%d\n",
            w->f.chn, static_cast<int>(o->attr_num), static_cast<int>(id),
            static_cast<int>(outRegion), static_cast<int>(motion), static_cast<int>(filter),
            w->pd->motionStatusEn);
    return (outRegion | filter) != 0;
}

// Decides for one alert object whether it is dropped. The rule's vehicle selection is tested
// first, then the plug-in's own attribute flags; an object without a known rule is dropped as
// well.
int ivs_vds_objFiltered(IvsWorkflow* w, const zvivs_vds_result_t* res, int ruleIdx,
                        const zvivs_pub_obj_info_t* o) {
    if (ruleIdx < 0) return 1;
    bool attr = true;
    if (truckFiltered(w, ruleIdx, o, &attr)) return 1;
    return attr && ivs_vds_attrFilter(w, res, o->id) != 0 ? 1 : 0;
}

// Builds the platform's view of one alert object from the plug-in's data and the object trace.
// With track set, the box is stretched in the direction of movement; out is fully overwritten.
void ivs_vds_fillAlertObj(IvsWorkflow* w, const zvivs_pub_obj_info_t* o, int track,
                          IVS_RZT_ALERT_OBJ* out) {
    std::memset(out, 0, sizeof *out);
    out->id = o->id;
    out->state = o->state;
    out->type = ivs_vds_mapType(o);
    out->subType = ivs_vds_mapSubType(w, o);
    out->frameRate = fpsOf(w);
    fillTrajectory(o, out, w);
    int l = o->rect[0], t = o->rect[1], r = o->rect[2], b = o->rect[3];
    // Without a speed in the trace the box stays as it is. That is the case for an object which
    // processResult never entered there, so it is no error.
    if (track) {
        SOT_SPEED sp{};
        if (SOT_traceGetSpeed(w->sot, o->id, &sp) == 0) {
            IVS_LOG(OSA_LOG_DBG, "[%d] %s speed:%d,%d\n", w->f.chn, "ivs_vds_adjustObjBox", sp.x,
                    sp.y);
            // Just the leading edge moves. A box from 100 to 200 with speed 30 becomes 100 to 230,
            // with speed -30 it becomes 70 to 200, and the edges stop at 0 and 1023. This start
            // position is kept for the log.
            int bl = l, bt = t, br = r, bb = b;
            if (sp.x > 0)
                r = r + sp.x > 1023 ? 1023 : r + sp.x;
            else if (sp.x < 0)
                l = l + sp.x < 0 ? 0 : l + sp.x;
            if (sp.y > 0)
                b = b + sp.y > 1023 ? 1023 : b + sp.y;
            else if (sp.y < 0)
                t = t + sp.y < 0 ? 0 : t + sp.y;
            IVS_LOG(OSA_LOG_DBG, "[%d] %s before:%d,%d,%d,%d after:%d,%d,%d,%d\n", w->f.chn,
                    "ivs_vds_adjustObjBox", bl, bt, br, bb, l, t, r, b);
        }
    }
    // Computed after the stretching, so the center moves too: 100 to 230 gives center 165 and
    // width 130.
    out->cx = static_cast<int16_t>((l + r) / 2);
    out->cy = static_cast<int16_t>((t + b) / 2);
    out->width = static_cast<int16_t>(r - l);
    out->height = static_cast<int16_t>(b - t);
    UTILS_makeObjUuid(w, o->id, out->uuid);
    // The uuid is logged as a string by writeAlerts, so its last byte is forced to be the
    // terminator.
    out->uuid[sizeof out->uuid - 1] = '\0';
}

// Finds a section in a finished block without a bound handle, by reading the block's own table. It
// returns a pointer into the block, or null if the format word does not match or no entry has the
// id; secLen is set only on success.
void* ivs_vds_findSection(void* block, uint32_t len, uint16_t id, uint32_t* secLen) {
    auto* b = static_cast<uint8_t*>(block);
    // The first 16 bytes hold the format word at 0, the number of sections at 8 and the table's
    // offset at 12, so a shorter block cannot be read.
    if (b == nullptr || len < 16 || rd32(b, 0) != IVF_FMM_FORMAT) return nullptr;
    uint32_t n = rd32(b, 8), table = rd32(b, 12);
    // Table entries are 12 bytes: a 16-bit id at 0, the offset at 4 and the length at 8. With the
    // table at 16, entry 1 starts at 28 and needs a block of at least 40 bytes.
    for (uint32_t i = 0; i < n && table + 12 * (i + 1) <= len; ++i) {
        const uint8_t* e = b + table + 12 * i;
        uint16_t sid;
        std::memcpy(&sid, e, 2);
        uint32_t off = rd32(e, 4), l = rd32(e, 8);
        // Offsets count from the start of the block. An entry that reaches beyond len is passed
        // over, and the search goes on.
        if (sid == id && off + l <= len) {
            if (secLen != nullptr) *secLen = l;
            return b + off;
        }
    }
    return nullptr;
}

// Asks the service for the snapshot that belongs to a block and marks the block on success. In
// mode 2 that is a block with alerts, in mode 4 each block given to it. Returning 0 without
// calling the hook means that no snapshot was due.
int ivs_vds_nonRtResultHook(IvsWorkflow* w, WKFL_SLOT* slot, IVS_RZT_HEADER* hdr) {
    const uint8_t mode = w->pd->snapModeMask;
    if (!(mode == 4 || (mode == 2 && hdr->alertNum > 0))) return 0;
    if (w->f.param.OpNonRtResultHook == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook is null, return fail.\n", w->f.chn);
        return -1;
    }
    // The frame number comes from the slot's record, so the record must be filled before this is
    // called.
    uint32_t seq = reinterpret_cast<WKFL_FRAME_REC*>(slot->desc)->frmSeq;
    int st = w->f.param.OpNonRtResultHook(w->f.param.service, seq);
    if (st != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", w->f.chn, st);
        return st;
    }
    // Set after the hook succeeded, so a reader does not expect a snapshot that was refused.
    hdr->nonRt = 1;
    return 0;
}

// Creates the store for delayed alerts. w->nr is assigned last, so it is either null or complete,
// and the other functions need to test just that pointer.
int ivs_vds_nrSnapInit(IvsWorkflow* w) {
    auto* nr = static_cast<IvsNrSnap*>(OSA_memUCallocAlign(sizeof(IvsNrSnap), 0));
    // Room for the largest number of alerts per frame over at least 12 frames: 8 alerts and 25
    // frames give 200 records, 8 alerts and 5 frames give 96.
    uint32_t cap = (w->pd->alertMaxNum > 1 ? w->pd->alertMaxNum : 1u) *
                   (w->pd->snapWaitFrames > 12 ? w->pd->snapWaitFrames : 12u);
    if (nr != nullptr)
        nr->recs = static_cast<IVS_RZT_ALERT*>(OSA_memUCallocAlign(sizeof(IVS_RZT_ALERT) * cap, 0));
    if (nr == nullptr || nr->recs == nullptr || OSA_mutexCreate(0, &nr->lock) != 0) {
        // The mutex is the last thing created, so there is none to delete on this path; only the
        // memory has to go back.
        if (nr != nullptr && nr->recs != nullptr) OSA_memUFree(nr->recs);
        if (nr != nullptr) OSA_memUFree(nr);
        IVS_LOG(OSA_LOG_ERR, "[%d] memCalloc failed\n", w->f.chn);
        return -1;
    }
    nr->cap = cap;
    w->nr = nr;
    IVS_LOG(OSA_LOG_INFO, "[%d] ivs_vds_nrSnapInit success\n", w->f.chn);
    return 0;
}

// Empties the store without sending anything. The number is read under the lock but logged after
// it is released. Without a store there is nothing to do.
void ivs_vds_nrSnapFlush(IvsWorkflow* w) {
    if (w->nr == nullptr) return;
    OSA_mutexLock(w->nr->lock);
    const uint32_t dropped = w->nr->count;
    w->nr->count = 0;
    w->nr->frames = 0;
    OSA_mutexUnlock(w->nr->lock);
    // Their snapshot would have come with a later frame, which a disabled analysis no longer sees.
    if (dropped != 0)
        IVS_LOG(OSA_LOG_WARN, "[%d] %u alert(s) waiting for their delayed snapshot dropped\n",
                w->f.chn, dropped);
}

// Deletes the mutex that the other functions lock, so no thread may still be using the store when
// this runs. A second call finds w->nr null and returns.
void ivs_vds_nrSnapDeInit(IvsWorkflow* w) {
    if (w->nr == nullptr) return;
    OSA_mutexDelete(w->nr->lock);
    OSA_memUFree(w->nr->recs);
    OSA_memUFree(w->nr);
    w->nr = nullptr;
    IVS_LOG(OSA_LOG_INFO, "[%d] ivs_vds_nrSnapDeInit done\n", w->f.chn);
}

// Handles the snapshot side of a block before it is queued. Mode 2 asks for the snapshot of this
// very block. Mode 4 stores the block's alerts, keeps their objects up to date with later results,
// and sends the stored alerts together as an extra block when one of three conditions is met. The
// caller holds w->f.lock.
void ivs_vds_nonRtHandle(IvsWorkflow* w, WKFL_SLOT* slot, const zvivs_vds_result_t* res) {
    const uint8_t mode = w->pd->snapModeMask;
    if (mode != 2 && !(mode == 4 && w->nr != nullptr)) return;
    uint32_t len = 0;
    auto* s0 = static_cast<uint8_t*>(
        ivs_vds_findSection(slot->result, slot->resultLen, IVS_RZT_SEC_ANALYSE, &len));
    if (s0 == nullptr || len < sizeof(IVS_RZT_HEADER)) {
        IVS_LOG(OSA_LOG_DBG, "Cannot find analyse fmm\n");
        return;
    }
    auto* hdr = reinterpret_cast<IVS_RZT_HEADER*>(s0);
    auto* recs = reinterpret_cast<IVS_RZT_ALERT*>(s0 + sizeof(IVS_RZT_HEADER));
    if (mode == 2) {
        // The return value is not used: if the hook fails the block is still delivered, just
        // without its nonRt mark.
        ivs_vds_nonRtResultHook(w, slot, hdr);
        return;
    }
    IvsNrSnap* nr = w->nr;
    const bool waits = ivs_vlm_blockWaits(w, slot) != 0;
    bool trigger = false;
    OSA_mutexLock(nr->lock);
    // Stored objects follow the current result, so the delayed block shows boxes that fit the
    // later picture. An object no longer in the result keeps its last box and state. The boxes
    // come straight from the plug-in, without the stretching done for tracking rules.
    for (uint32_t i = 0; i < nr->count; ++i)
        for (uint32_t j = 0; j < nr->recs[i].objNum && j < IVS_RZT_ALERT_OBJ_MAX; ++j) {
            IVS_RZT_ALERT_OBJ& o = nr->recs[i].obj[j];
            const zvivs_pub_obj_info_t* cur = findObj(res, o.id);
            if (cur == nullptr) continue;
            o.cx = static_cast<int16_t>((cur->rect[0] + cur->rect[2]) / 2);
            o.cy = static_cast<int16_t>((cur->rect[1] + cur->rect[3]) / 2);
            o.width = static_cast<int16_t>(cur->rect[2] - cur->rect[0]);
            o.height = static_cast<int16_t>(cur->rect[3] - cur->rect[1]);
            o.state = cur->state;
        }
    // While the block waits, the stored objects are refreshed as usual, but its alerts are not
    // stored and no condition is tested.
    if (!waits) {
        for (uint32_t i = 0;
             i < hdr->alertNum && len >= sizeof(IVS_RZT_HEADER) + (i + 1) * sizeof(IVS_RZT_ALERT);
             ++i) {
            if (nr->count >= nr->cap) {
                IVS_LOG(OSA_LOG_ERR, "OSA_queGet hNrSnapFreeQue faild!\n");
                break;
            }
            nr->recs[nr->count++] = recs[i];
        }
        // One alert that qualifies releases the whole store. The first two conditions are an
        // object in state 3 or 4 and a rule with tracking or patrol enabled.
        for (uint32_t i = 0; i < nr->count && !trigger; ++i) {
            for (uint32_t j = 0; j < nr->recs[i].objNum && j < IVS_RZT_ALERT_OBJ_MAX; ++j)
                if (nr->recs[i].obj[j].state == 3 || nr->recs[i].obj[j].state == 4) {
                    IVS_LOG(OSA_LOG_TRACE, "[%d] nonRealSnapCondition state lost\n", w->f.chn);
                    trigger = true;
                    break;
                }
            // The rule is looked up again by id because rules can change while an alert is stored;
            // if it is gone, this condition simply does not apply.
            IvsRuleIndex* ri =
                trigger ? nullptr : ivs_vds_getRuleIndex(w, nr->recs[i].ruleId, nullptr);
            if (ri != nullptr && (ri->track || ri->patrol)) {
                IVS_LOG(OSA_LOG_TRACE, "[%d] nonRealSnapCondition track/patrol Enable\n", w->f.chn);
                trigger = true;
            }
        }
        // The third condition is the frame limit, tested only if neither of the others was met.
        if (!trigger) {
            nr->frames++;
            if (nr->count > 0 && nr->frames > w->pd->snapWaitFrames) {
                IVS_LOG(OSA_LOG_TRACE, "[%d] nonRealSnapCondition arriveFrame\n", w->f.chn);
                trigger = true;
            }
        }
    }
    if (!trigger) {
        OSA_mutexUnlock(nr->lock);
        return;
    }
    WKFL_SLOT* out = ivs_vds_dataQueGet(w);
    // Without a free slot the alerts stay in the store, and a later result can send them.
    if (out == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet fail! ret:%d\n", w->f.chn, -1);
        OSA_mutexUnlock(nr->lock);
        return;
    }
    // The delayed block takes the frame record of the current frame, not of the frames where its
    // alerts arose, so the snapshot asked for below matches the refreshed boxes.
    std::memcpy(out->desc, slot->desc, WKFL_FRAME_REC_SIZE);
    IVF_FMM_HANDLE fmm = nullptr;
    IVS_RZT_HEADER* oh = nullptr;
    if (WKFL_comm_fmmBind(&fmm, out->result, w->resultSize, IVS_RZT_SECTIONS, IVS_RZT_AREA_TYPE) ==
        0) {
        auto* sec = static_cast<uint8_t*>(WKFL_comm_fmmGet(
            fmm, sizeof(IVS_RZT_HEADER) + nr->cap * sizeof(IVS_RZT_ALERT), IVS_RZT_SEC_ANALYSE));
        if (sec == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet faild\n", w->f.chn);
        } else {
            oh = reinterpret_cast<IVS_RZT_HEADER*>(sec);
            std::memcpy(sec + sizeof(IVS_RZT_HEADER), nr->recs, nr->count * sizeof(IVS_RZT_ALERT));
            // The section is requested for cap records, and total reports that reserved size;
            // alertNum gives the records actually filled.
            oh->total =
                static_cast<uint32_t>(sizeof(IVS_RZT_HEADER) + nr->cap * sizeof(IVS_RZT_ALERT));
            oh->alertNum = nr->count;
            oh->timeMs = static_cast<uint32_t>(WKFL_frameNowMs());
            oh->frmSeq = hdr->frmSeq;
            IVS_LOG(OSA_LOG_INFO, "[%d] AlermInfo nonRealSnap. numOfAlert:%u frmSeq:%u\n", w->f.chn,
                    nr->count, hdr->frmSeq);
            // Cleared only after the records were copied into the block. If binding or the section
            // request fails, the store is untouched.
            nr->count = 0;
            nr->frames = 0;
            out->rztFlags = 2;
            out->resultLen =
                static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                      static_cast<uint8_t*>(out->result)) +
                IVF_fmmGetTailSize(fmm);
        }
        if (WKFL_comm_fmmUnBind(fmm) != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmUnBind failed\n", w->f.chn);
    } else {
        IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet faild\n", w->f.chn);
    }
    OSA_mutexUnlock(nr->lock);
    // oh is set only if the block was written, so null here means the slot holds nothing and goes
    // back to the pool.
    if (oh == nullptr) {
        WKFL_frameSlotGive(&w->f, out);
        return;
    }
    // A refused snapshot is logged, and the block is still queued so that its alerts are not lost.
    if (ivs_vds_nonRtResultHook(w, out, oh) != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_nonRtResultHook failed\n", w->f.chn);
    if (OSA_quePut(w->f.comm.hFrameQueFull, out, OSA_TIMEOUT_FOREVER) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] [OSA_quePut]:fail!\n", w->f.chn);
        WKFL_frameSlotGive(&w->f, out);
    }
}

// Receives messages from the cascade. The magic number is checked before anything else of the
// workflow is used. Accepted messages return 0, including those from another scene or channel,
// which have no effect.
int ivs_vds_transCallback(void* user, void* msg) {
    auto* w = static_cast<IvsWorkflow*>(user);
    if (w == nullptr || msg == nullptr || w->f.magic != IVS_MAGIC) return -1;
    const auto* m = static_cast<const CascadeMsg*>(msg);
    IVS_LOG(OSA_LOG_INFO, "%s recv msg type:%d\n", "ivs_vds_transCallback",
            static_cast<int>(m->type));
    if (m->type != 10) {
        IVS_LOG(OSA_LOG_ERR, "unsupported msg type %d\n", static_cast<int>(m->type));
        return -1;
    }
    // Clearing the flag makes cascadeResult send the parameters again with the next result, before
    // further results follow.
    if (m->srcScene == IVS_CASCADE_SCENE && m->srcChn == w->f.chn) w->cascadePending = 0;
    return 0;
}

// Tells the cascade that no more results come, with command 1 and no payload. It does nothing
// outside pour mode or if the parameters were not sent, because the cascade then has nothing to
// close.
int ivs_vds_cascadeClose(IvsWorkflow* w) {
    if (w->f.svcCfg.viGrpCfg.mode != SI_DATA_CAP_METHOD_POUR || !w->cascadePending ||
        w->cascade == nullptr)
        return 0;
    int st = cascadeSend(w, 1, nullptr, 0);
    if (st != 0) IVS_LOG(OSA_LOG_WARN, "[%d] UTILS_CascadeTransmit fail\n", w->f.chn);
    // Cleared even when sending failed, so a later start begins with the parameters again.
    w->cascadePending = 0;
    return st;
}

// Body of the result thread. Each semaphore post wakes it to fetch what the plug-in has ready,
// process the results in order and give the list back. It ends when the workflow quits or when the
// list cannot be released.
int ivs_vds_getResultFunc(void* arg) {
    auto* w = static_cast<IvsWorkflow*>(arg);
    IVS_LOG(OSA_LOG_DBG, "vds_getResultFunc Task pid=%d tid=%d\n", OSA_thrGetPid(),
            OSA_thrGetTid());
    WKFL_COMM_BASE& c = w->f.comm;
    // Paired with the store at the end, so that another thread can see whether this one is still
    // in its loop.
    __atomic_store_n(&c.resultTask.running, 1, __ATOMIC_RELEASE);
    for (;;) {
        if (OSA_semPend(c.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] OSA_semPend failed !!!\n", w->f.chn);
            continue;
        }
        // Tested right after waking, so whoever stops the workflow has to post the semaphore too,
        // or the thread stays in the wait above.
        if (WKFL_frameQuitting(&w->f)) break;
        ivs_handle_t* h = w->f.handle;
        int32_t n = 0;
        zvivs_vds_result_t** list = nullptr;
        // A missing handle or function is treated like a failed call. Past the test below h is
        // therefore known to be valid, and ReleaseResults relies on that.
        int rc = h != nullptr && h->GetResults != nullptr ? h->GetResults(h, &n, &list) : -1;
        if (rc != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] GetResults fail! ret:%d\n", w->f.chn, rc);
            continue;
        }
        if (n <= 0 || list == nullptr) continue;  // an earlier wake-up took them all
        if (n != 1) IVS_LOG(OSA_LOG_WARN, "[%d] imageNum: %d\n", w->f.chn, n);
        for (int32_t i = 0; i < n; ++i)
            if (list[i] != nullptr) processResult(w, list[i]);
        // Released after the last result was processed, since processResult and the functions
        // under it read the plug-in's objects and attributes directly. A failure ends the loop and
        // with it the thread.
        if (h->ReleaseResults == nullptr || h->ReleaseResults(h, n, list) != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] ReleaseResults fail!\n", w->f.chn);
            break;
        }
    }
    __atomic_store_n(&c.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}
