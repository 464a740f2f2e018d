// The traffic-incident (TID) workflow, row 14 of the workflow table, scenes 91 (traffic events)
// and 131 (road damage): the incident plug-in judges the user's rules on a calibrated road; beside
// it the article and fire sub-algorithms may run on the same video. The frames are shared among
// the three (each slot counts its holders) and their alarms merge into one result layout
// (workflow_tid.h). Lanes, rules and calibration arrive as "ISCE", "ISET", "TCAL" and "SCAL".
#include "app/workflows/workflow_tid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/calibration/zvivs_cali.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/workflows/traffic_subalg.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"

#define TID_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x54494453u;
constexpr uint16_t kSlots = 24;

using namespace wkfl::bytes;

struct FrameSlot {
    uint32_t refs;
    WKFL_FRAME_REC desc;
    zvivs_pic_v2_t image;
};

struct Det {
    uint32_t id, type, subtype, state;
    int16_t box[4];
};
struct DetList {
    uint32_t n;
    Det e[TID_DETECTIONS_MAX];
};
enum Source { kTid = 0, kArticle = 1, kFire = 2 };

struct SubRules {
    zvivs_rule_cfg_t rules[TID_SUB_RULES];
    zvivs_alert_region_info_t regions[TID_SUB_RULES];
    alignas(8) uint8_t details[TID_SUB_RULES][296];
};

struct Tid {
    WKFL_FRAME f;  // first: its magic is the module's
    WKFL_VIDEO_INFO video;
    alignas(8) uint8_t scene[576];
    alignas(8) uint8_t lanes[2224];
    alignas(8) uint8_t initCmd[128];
    alignas(8) uint8_t baseCfg[2560];
    alignas(8) uint8_t caliCmd[64];
    zvivs_rule_cfg_t rules[TID_INCIDENT_RULES];
    zvivs_alert_region_info_t regions[TID_INCIDENT_RULES];
    alignas(8) uint8_t details[TID_INCIDENT_RULES][256];
    uint8_t articleOn, fireOn;
    ALG_SUB* article;
    ALG_SUB* fire;
    SubRules aRules, fRules;
    alignas(8) uint8_t sensCmd[128];
    zvivs_cali_handle_t* cali;
    zvivs_cali_cap_t caliCap;
    zvivs_cali_info_t caliInfo;
    uint8_t caliInited;
    uint32_t enable;
    uint32_t classType;
    uint8_t laneTable[TID_ISCE_BYTES];
    uint8_t ruleTable[TID_ISET_BYTES];
    uint8_t shotTable[TID_SHOT_BYTES];
    OSA_QueHndl yuvQue;
    FrameSlot frames[kSlots];
    DetList det[3];
    uint32_t in[3], out[3];
    uint32_t handover;
    volatile uint8_t prCost, prObj, prFlow, prYuv;
};

FrameSlot* slotOf(Tid* t, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(t->frames);
    if (priv == nullptr || p < base || p >= base + sizeof t->frames ||
        (p - base) % sizeof(FrameSlot) != 0)
        return nullptr;
    return static_cast<FrameSlot*>(const_cast<void*>(priv));
}

void releaseVideo(Tid* t, uint32_t seq) {
    const SubIliParam& sp = t->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OpReleaseData err, frmSeq:%d\n", t->f.chn,
                static_cast<int>(seq));
}

// One holder fewer; the last gives the frame back and the slot to the queue.
int releaseSlot(Tid* t, FrameSlot* s) {
    OSA_mutexLock(t->f.relMutex);
    if (s->refs > 0) s->refs--;
    const bool last = s->refs == 0;
    OSA_mutexUnlock(t->f.relMutex);
    if (!last) return 0;
    releaseVideo(t, s->desc.frmSeq);
    if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0) {
        TID_LOG(OSA_LOG_ERR, "put frameInfo failed.\n");
        return -1;
    }
    return 0;
}

int ctrlVideo(Tid* t, uint32_t code) {
    const SubIliParam& sp = t->f.param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : -1;
}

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

int32_t doneCb(void* user) {
    auto* t = static_cast<Tid*>(user);
    if (t == nullptr || WKFL_framePostDone(&t->f) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] OSA_semPost fail.\n");
        return -1;
    }
    return 0;
}

int32_t signalCb(void*, void*) {
    return 0;
}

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
const uint8_t* ruleOf(Tid* t, uint32_t id) {
    const uint32_t n = rd32(t->ruleTable) < TID_RULES_MAX ? rd32(t->ruleTable) : TID_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = t->ruleTable + 4 + i * TID_RULE_BYTES;
        if (r[1] == id) return r;
    }
    return nullptr;
}

bool keepTid(uint32_t type) {
    return type == 1 || type == 2 || type == 5 || type == 8 || type == 17 || type == 27 ||
           type == 28 || type == 80 || type == 110;
}

void fillDetections(Tid* t, int src, const zvivs_vds_result_t* item) {
    DetList& l = t->det[src];
    l.n = 0;
    if (item->obj_ptr == nullptr) return;
    for (int32_t i = 0; i < item->obj_nr; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        const uint32_t type = static_cast<uint32_t>(o.type);
        // the incident source keeps the traffic types, articles everything else, fire all
        const bool traffic = keepTid(type) && type != 110;
        const bool keep = src == kTid ? keepTid(type) : (src == kArticle ? !traffic : true);
        if (!keep) continue;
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

struct Section {
    uint8_t* buf;
    uint32_t events, flows;
};

uint8_t* newEvent(Section& s, uint32_t ruleId, uint32_t ruleType) {
    if (s.events >= TID_EVENTS_MAX) return nullptr;
    uint8_t* e = s.buf + TID_HEAD_BYTES + s.events * TID_EVENT_BYTES;
    std::memset(e, 0, TID_EVENT_BYTES);
    const uint32_t h[7] = {ruleId, ruleType, 0, 1, 1, 1, 1};
    std::memcpy(e, h, sizeof h);
    s.events++;
    return e;
}

void addObj(Tid* t, uint8_t* ev, const zvivs_pub_obj_info_t& o) {
    const uint32_t n = rd32(ev + 8);
    if (n >= TID_EVENT_OBJS) return;
    uint8_t* r = ev + 28 + n * 36;
    const uint32_t v[4] = {o.id, static_cast<uint32_t>(o.type), static_cast<uint32_t>(o.sub_type),
                           static_cast<uint32_t>(o.state)};
    std::memcpy(r, v, sizeof v);
    std::memcpy(r + 16, o.rect, 8);
    if (o.type == 110 && t->cali != nullptr && t->cali->GetLineLength != nullptr) {
        const int16_t bottom[4] = {o.rect[0], o.rect[3], o.rect[2], o.rect[3]};
        const int16_t left[4] = {o.rect[0], o.rect[1], o.rect[0], o.rect[3]};
        int32_t lw = 0, lh = 0;
        if (t->cali->GetLineLength(t->cali, bottom, &lw) != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] calibrate obj width failed.\n", t->f.chn), lw = 0;
        if (t->cali->GetLineLength(t->cali, left, &lh) != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] calibrate obj height failed.\n", t->f.chn), lh = 0;
        const float w = lw / 100.0f, h = lh / 100.0f;
        wrf(r + 24, w);
        wrf(r + 28, h);
        wrf(r + 32, w * h);
    }
    wr32(ev + 8, n + 1);
}

void flowRecord(Tid* t, Section& s, const uint8_t* rule, const uint8_t* extra) {
    if (extra == nullptr || rd32(extra + 4) != 0x90001u) return;
    const uint32_t lane = rd32(extra + 24);
    if (lane < 1 || lane > TID_LANES_MAX) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane_id(%d) error.\n", t->f.chn, static_cast<int>(lane));
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_saveVehicleFlowStatResult fail.\n", t->f.chn);
        return;
    }
    if (s.flows >= TID_FLOWS_MAX) {
        TID_LOG(OSA_LOG_WARN, "TID[chn:%d] flow records full, lane %u dropped\n", t->f.chn, lane);
        return;
    }
    (void)rule;
    const uint8_t* ln = t->laneTable + 4 + (lane - 1) * TID_LANE_BYTES;
    // the lane polygon: the left line, then the right line backwards, at most 30 points
    WKFL_POINT pts[30];
    uint32_t np = 0;
    const uint32_t nl = rd32(ln + 4) < 30 ? rd32(ln + 4) : 30,
                   nr = rd32(ln + 128) < 30 ? rd32(ln + 128) : 30;
    for (uint32_t i = 0; i < nl && np < 30; ++i)
        pts[np++] = WKFL_POINT{rd16s(ln + 8 + 4 * i), rd16s(ln + 10 + 4 * i)};
    for (uint32_t i = nr; i > 0 && np < 30; --i)
        pts[np++] = WKFL_POINT{rd16s(ln + 132 + 4 * (i - 1)), rd16s(ln + 134 + 4 * (i - 1))};
    alignas(8) uint8_t poly[4 + 30 * 4];
    wr32(poly, np);
    std::memcpy(poly + 4, pts, 4u * np);
    uint32_t has = 0;
    for (uint32_t i = 0; i < t->det[kTid].n && !has; ++i) {
        const Det& d = t->det[kTid].e[i];
        if (d.type != 2 || (d.state != 1 && d.state != 2)) continue;
        WKFL_POINT c{static_cast<int16_t>((d.box[0] + d.box[2]) >> 1),
                     static_cast<int16_t>((d.box[1] + d.box[3]) >> 1)};
        has = SDCom_isPointInRegion(&c, reinterpret_cast<const WKFL_POLYGON*>(poly)) != 0;
    }
    uint8_t* f = s.buf + 28 + s.flows * TID_FLOW_BYTES;
    wr32(f, ln[0]);
    wr32(f + 4, has);
    std::memcpy(f + 8, extra + 36, 28);
    s.flows++;
    wr32(s.buf + 24, s.flows);
    if (t->prFlow)
        TID_LOG(OSA_LOG_INFO, "landId:%d, isHaveVehicle:%d\n", static_cast<int>(ln[0]),
                static_cast<int>(has));
}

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

void incidentAlerts(Tid* t, Section& s, const zvivs_vds_result_t* item) {
    const int32_t n = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    for (int32_t a = 0; a < n; ++a) {
        if (s.events >= TID_EVENTS_MAX) {
            TID_LOG(OSA_LOG_WARN, "there is no enough memory to save tid alarm event!\n");
            break;
        }
        const zvivs_alert_info_t& al = item->alert_info_ptr[a];
        if (al.alarm == 0 || al.rule == nullptr) continue;
        const uint8_t* rule = ruleOf(t, al.rule->rule_id);
        if (rule == nullptr) continue;
        const uint32_t type = rule[2];
        const auto* extra = static_cast<const uint8_t*>(al.function_info_ptr[0]);
        uint32_t status;
        std::memcpy(&status, reinterpret_cast<const uint8_t*>(&al) + 200, 4);
        const zvivs_pub_obj_info_t* objs[128];
        uint32_t no = 0;
        targetsOf(al, objs, &no);
        if (type == 5 || type == 14) {
            newEvent(s, rule[1], type);
            TID_LOG(OSA_LOG_INFO,
                    "TID[chn:%d] tid jam or fog alarm, ruleId:%d, ruleType:%d, laneNumber:%d.\n",
                    t->f.chn, rule[1], type, rule[3]);
        } else if (type == 7) {
            flowRecord(t, s, rule, extra);
        } else if (type == 2 && status == 2) {
            TID_LOG(OSA_LOG_INFO, "accident alarm_status:%d\n", static_cast<int>(status));
        } else if (type == 12 || type == 13) {
            uint8_t* ev = newEvent(s, rule[1], type);
            for (uint32_t i = 0; ev != nullptr && i < no; ++i) addObj(t, ev, *objs[i]);
        } else {
            for (uint32_t i = 0; i < no && s.events < TID_EVENTS_MAX; ++i) {
                const zvivs_pub_obj_info_t& o = *objs[i];
                if (type == 11 && o.type == 110) {
                    const uint32_t bit = o.sub_type == 1   ? 1
                                         : o.sub_type == 2 ? 2
                                         : o.sub_type == 6 ? 4
                                         : o.sub_type == 7 ? 8
                                                           : 0;
                    if ((rd32(rule + 140) & bit) == 0) {
                        TID_LOG(OSA_LOG_INFO,
                                "TID[chn:%d] subType:%d, do not need to report alarm\n", t->f.chn,
                                o.sub_type);
                        continue;
                    }
                }
                uint8_t* ev = newEvent(s, rule[1], type);
                if (ev != nullptr) addObj(t, ev, o);
            }
        }
    }
}

void subAlerts(Tid* t, Section& s, const zvivs_vds_result_t* item, const char* what) {
    const int32_t n = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    for (int32_t a = 0; a < n; ++a) {
        if (s.events >= TID_EVENTS_MAX) {
            TID_LOG(OSA_LOG_WARN, "there is no enough memory to save %s alarm event!\n", what);
            break;
        }
        const zvivs_alert_info_t& al = item->alert_info_ptr[a];
        if (al.alarm == 0 || al.rule == nullptr) continue;
        const uint8_t* rule = ruleOf(t, al.rule->rule_id);
        if (rule == nullptr) {
            TID_LOG(OSA_LOG_WARN, "TID[chn:%d] can't find %s rule, ruleId:%d.\n", t->f.chn, what,
                    al.rule->rule_id);
            continue;
        }
        const zvivs_pub_obj_info_t* objs[128];
        uint32_t no = 0;
        targetsOf(al, objs, &no);
        for (uint32_t i = 0; i < no; ++i) {
            uint8_t* ev = newEvent(s, rule[1], rule[2]);
            if (ev == nullptr) break;
            addObj(t, ev, *objs[i]);
        }
    }
}

// Head, idle event, object part and hand-over of one section.
void finish(Tid* t, WKFL_SLOT* r, Section& s, int src) {
    const uint32_t seq = reinterpret_cast<WKFL_FRAME_REC*>(r->desc)->frmSeq;
    if (s.events == 0) {
        uint8_t* e = newEvent(s, t->ruleTable[4 + 1], t->ruleTable[4 + 2]);
        std::memset(e + 8, 0, TID_EVENT_BYTES - 8);
        wr32(e + 20, TID_IDLE_STATE);
    }
    uint8_t* op = s.buf + TID_HEAD_BYTES + s.events * TID_EVENT_BYTES;
    const DetList& l = t->det[src];
    const uint32_t objLen = 32 + 36 * l.n;
    std::memset(op, 0, objLen);
    op[0] = static_cast<uint8_t>(t->classType + 64);
    wr16(op + 2, static_cast<uint16_t>(objLen));
    op[4] = static_cast<uint8_t>(l.n);
    for (uint32_t i = 0; i < l.n; ++i) {
        uint8_t* e = op + 32 + 36 * i;
        const Det& d = l.e[i];
        e[4] = 1;
        e[8] = static_cast<uint8_t>(d.type == 2 ? 16 : d.type);
        wr16(e + 10, 28);
        wr32(e + 12, d.id);
        e[16] = static_cast<uint8_t>(d.state);
        e[20] = 0x84, e[21] = 16, e[22] = 0, e[23] = 1;
        const int v[4] = {(d.box[0] + d.box[2]) / 2, (d.box[1] + d.box[3]) / 2,
                          (d.box[2] - d.box[0]) / 2, (d.box[3] - d.box[1]) / 2};
        for (int k = 0; k < 4; ++k)
            wr16(e + 28 + 2 * k,
                 static_cast<uint16_t>((static_cast<unsigned>(v[k]) & 0x1fffu) * 8));
    }
    const uint32_t body = s.events * TID_EVENT_BYTES + objLen;
    wr32(s.buf, body);
    wr32(s.buf + 4, objLen);
    wr32(s.buf + 8, s.events);
    wr32(s.buf + 12, OSA_getCurTimeInMsec());
    wr32(s.buf + 16, seq);
    wr32(s.buf + 20, 1);
    r->resultLen = body + TID_HEAD_BYTES;
    for (uint32_t i = 0; i < s.events; ++i) {
        const uint8_t* e = s.buf + TID_HEAD_BYTES + i * TID_EVENT_BYTES;
        if (rd32(e + 24) == 1 && rd32(e + 20) == 1) {
            const SubIliParam& sp = t->f.param;
            if (sp.OpNonRtResultHook == nullptr || sp.OpNonRtResultHook(sp.service, seq) != 0)
                TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OpNonRtResultHook failed.\n", t->f.chn);
            else
                TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Send Snap, frmSeq:%d\n", t->f.chn,
                        static_cast<int>(seq));
            break;
        }
    }
    if (OSA_quePut(t->f.comm.hFrameQueFull, r, 1000) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] OSA_quePut fail!\n", t->f.chn);
        WKFL_frameSlotGive(&t->f, r);
    }
}

WKFL_SLOT* takeResult(Tid* t, const FrameSlot* fs) {
    WKFL_SLOT* r = WKFL_frameSlotTake(&t->f, 0);
    if (r == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Get frame buffer failed\n", t->f.chn);
        return nullptr;
    }
    std::memcpy(r->desc, &fs->desc, WKFL_FRAME_REC_SIZE);
    r->resultLen = TID_RESULT_SIZE;
    std::memset(r->result, 0, TID_RESULT_SIZE);
    return r;
}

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

int resultThread(void* arg) {
    auto* t = static_cast<Tid*>(arg);
    ivs_handle_t* h = t->f.handle;
    while (true) {
        if (OSA_semPend(t->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) continue;
        if (WKFL_frameQuitting(&t->f)) break;
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] GetResults fail, status:%d.\n", st);
            continue;
        }
        OSA_mutexLock(t->f.lock);
        t->out[kTid]++;
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            FrameSlot* fs =
                it != nullptr && it->image != nullptr ? slotOf(t, it->image->priv) : nullptr;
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
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0)
            TID_LOG(OSA_LOG_ERR, "[alg tid] ReleaseResults fail!\n");
    }
    TID_LOG(OSA_LOG_INFO, "[alg tid] get result task exit\n");
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
uint32_t lineFlag(uint8_t type) {
    return type == 0 ? 0x200000u : type == 2 ? 0x100u : type == 1 ? 0x400000u : 0u;
}

int cmdLanes(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < TID_ISCE_BYTES) return -1;
    const uint32_t n = rd32(b);
    if (n > TID_LANES_MAX) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane count %u refused (at most %u)\n", t->f.chn, n,
                TID_LANES_MAX);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* ln = b + 4 + i * TID_LANE_BYTES;
        if (rd32(ln + 4) > 30 || rd32(ln + 128) > 30) {
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] lane %u line over 30 points refused\n", t->f.chn, i);
            return -1;
        }
    }
    std::memcpy(t->laneTable, b, TID_ISCE_BYTES);
    std::memset(t->scene, 0, sizeof t->scene);
    std::memset(t->lanes, 0, sizeof t->lanes);
    wr32(t->scene, 576);
    wr32(t->scene + 4, 2);
    wr32(t->lanes, 2224);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* ln = b + 4 + i * TID_LANE_BYTES;
        uint8_t* out = t->lanes + 8 + i * 248;
        std::memcpy(out, ln + 4, 124);
        std::memcpy(out + 124, ln + 128, 124);
        wr32(t->lanes + 1992 + 8 * i, lineFlag(ln[2]));
        wr32(t->lanes + 1996 + 8 * i, lineFlag(ln[3]));
        wr32(t->lanes + 4, i + 1);
        wr32(t->lanes + 2056 + 4 * i, i + 1);
        TID_LOG(OSA_LOG_INFO,
                "index:%d, laneNumber: %d, directionMask:%d, type:%d, rightline:%d, leftline:%d, "
                "mode:%d.\n",
                static_cast<int>(i), ln[0], ln[260], ln[1], ln[3], ln[2], ln[261]);
    }
    wrPtr(t->scene + 456, t->lanes);
    ivs_handle_t* h = t->f.handle;
    const int st =
        h->common.UpdateSceneInfo != nullptr ? h->common.UpdateSceneInfo(&h->common, t->scene) : -1;
    if (st != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] UpdateSceneInfo fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    TID_LOG(OSA_LOG_INFO, "TID UpdateSceneInfo success\n");
    return 0;
}

int laneIndexOf(const Tid* t, uint8_t number) {
    const uint32_t n = rd32(t->laneTable) < TID_LANES_MAX ? rd32(t->laneTable) : TID_LANES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (t->laneTable[4 + i * TID_LANE_BYTES] == number) return static_cast<int>(i);
    return -1;
}

// The detail record of an incident rule; false when the rule is not sent.
bool incidentDetail(Tid* t, const uint8_t* r, uint8_t* d, bool* region) {
    const uint32_t type = r[2];
    *region = type != 5 && type != 7;
    std::memset(d, 0, 256);
    wr32(d, 256);
    wr32(d + 8, r[1]);
    auto cp16 = [&](uint32_t from, uint32_t to) { std::memcpy(d + to, r + from, 2); };
    auto cp32 = [&](uint32_t from, uint32_t to) { std::memcpy(d + to, r + from, 4); };
    switch (type) {
        case 1:
            wr32(d + 4, 0x9000a), wr32(d + 12, r[0]);
            std::memcpy(d + 32, r + 132, 8), cp16(140, 40), cp16(142, 42), cp32(144, 52),
                d[56] = r[5];
            return true;
        case 2:
            wr32(d, 160), wr32(d + 4, 0x180002), wr32(d + 8, r[0]), wr32(d + 12, r[1]);
            std::memcpy(d + 16, r + 132, 8), std::memcpy(d + 24, r + 140, 8);
            return true;
        case 3:
            wr32(d + 4, 0x9000c), d[12] = r[0], cp32(132, 16);
            wr32(d + 24, rd32(r + 136) | 0x2u);
            return true;
        case 4: {
            wr32(d + 4, 0x90002), d[12] = r[0];
            std::memcpy(d + 28, r + 132, 8);
            std::memcpy(d + 40, r + 144, 8);
            const int16_t y0 = rd16s(r + 146), y1 = rd16s(r + 150);
            if (y0 == y1) {
                TID_LOG(OSA_LOG_WARN, "TID need set driving dir line\n");
                return false;
            }
            wr32(d + 36, y0 < y1 ? 1 : 2);
            return true;
        }
        case 5: {
            const int lane = laneIndexOf(t, r[3]);
            if (lane < 0) return false;
            wr32(d + 4, 0x90005), d[12] = r[0], wr32(d + 16, lane + 1);
            cp16(132, 20), cp16(136, 24), cp16(134, 28), d[52] = r[5], d[56] = r[138];
            return true;
        }
        case 6:
            wr32(d + 4, 0x9001e), d[12] = r[0], d[14] = r[136], cp32(132, 32), wr32(d + 36, 256);
            return true;
        case 7: {
            const int lane = laneIndexOf(t, r[3]);
            if (lane < 0) return false;
            wr32(d + 4, 0x90001);
            std::memcpy(d + 16, t->laneTable + 4 + lane * TID_LANE_BYTES + 252, 8);
            wr32(d + 24, lane + 1);
            return true;
        }
        case 11:
            wr32(d + 4, 0x90027), d[12] = r[0], cp16(132, 16), cp16(134, 20), d[24] = r[136],
                                  d[28] = r[5], cp32(144, 32);
            return true;
        case 12:
        case 13:
            wr32(d + 4, type == 12 ? 0x9000f : 0x90010), wr16(d + 12, r[0]), cp16(132, 16),
                cp16(134, 20), d[28] = r[5];
            cp32(140, 32);
            return true;
        case 14:
            wr32(d + 4, 0x90018), d[12] = r[0], d[13] = r[136], cp16(132, 16), cp16(134, 20),
                                  d[24] = r[5];
            return true;
        default:
            TID_LOG(OSA_LOG_WARN, "Non Support ruleType:%d.\n", static_cast<int>(type));
            return false;
    }
}

void subRecord(zvivs_rule_cfg_t* rule, zvivs_alert_region_info_t* region, uint8_t* detail,
               const uint8_t* r) {
    std::memset(rule, 0, sizeof *rule);
    std::memset(region, 0, sizeof *region);
    WKFL_frameRegion(region, r + 8);
    WKFL_frameRule(rule, r[1], 1, r[0], region, detail);
}

int cmdRules(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const uint32_t total = rd32(b);
    if (total > TID_RULES_MAX || len < 4 + total * TID_RULE_BYTES) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] rules Out of range:%d.\n", t->f.chn,
                static_cast<int>(total));
        return -1;
    }
    for (uint32_t i = 0; i < total; ++i)
        if (rd32(b + 4 + i * TID_RULE_BYTES + 8) > 30) {
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] rule %u region over 30 points refused\n", t->f.chn,
                    i);
            return -1;
        }
    std::memset(t->ruleTable, 0, sizeof t->ruleTable);
    std::memcpy(t->ruleTable, b, len < TID_ISET_BYTES ? len : TID_ISET_BYTES);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] rulesTotal: %d.\n", t->f.chn, static_cast<int>(total));
    std::memset(t->rules, 0, sizeof t->rules);
    std::memset(t->regions, 0, sizeof t->regions);
    std::memset(t->details, 0, sizeof t->details);
    uint32_t n = 0;
    for (uint32_t i = 0; i < total && n < TID_INCIDENT_RULES; ++i) {
        const uint8_t* r = t->ruleTable + 4 + i * TID_RULE_BYTES;
        bool region = false;
        if (!incidentDetail(t, r, t->details[n], &region)) continue;
        if (region)
            WKFL_frameRegion(&t->regions[n], r + 8);
        else
            t->regions[n].word0 = sizeof t->regions[n];
        WKFL_frameRule(&t->rules[n], r[1], region ? 1 : 0, r[0], &t->regions[n], t->details[n]);
        ++n;
    }
    ivs_handle_t* h = t->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(n), t->rules);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] tid ruleNum:%d.\n", t->f.chn, static_cast<int>(n));
    if (st != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] update tid Rule fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    if (t->articleOn) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < total && k < TID_SUB_RULES; ++i) {
            const uint8_t* r = t->ruleTable + 4 + i * TID_RULE_BYTES;
            if (r[2] != 8) continue;
            uint8_t* d = t->aRules.details[k];
            subRecord(&t->aRules.rules[k], &t->aRules.regions[k], d, r);
            std::memset(d, 0, 296);
            const uint32_t hd[6] = {296, 0x10003, 1, r[0], 0x800, 0x2000};
            std::memcpy(d, hd, sizeof hd);
            wr32(d + 164, rd16(r + 132));
            wr32(d + 168, rd16(r + 134));
            wr32(d + 172, r[5]);
            ++k;
        }
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] article ruleNum:%d.\n", t->f.chn, static_cast<int>(k));
        if (ALG_articleSetRules(t->article, static_cast<int32_t>(k), t->aRules.rules) != 0) {
            TID_LOG(OSA_LOG_ERR, "TID set article rule fail, status:%d\n", -1);
            return -1;
        }
    }
    if (t->fireOn) {
        uint32_t k = 0, sensMax = 0;
        for (uint32_t i = 0; i < total && k < TID_SUB_RULES; ++i) {
            const uint8_t* r = t->ruleTable + 4 + i * TID_RULE_BYTES;
            if (r[2] != 9 && r[2] != 10) continue;
            uint8_t* d = t->fRules.details[k];
            subRecord(&t->fRules.rules[k], &t->fRules.regions[k], d, r);
            std::memset(d, 0, 296);
            wr32(d, 296);
            wr32(d + 4, r[2] == 9 ? 0x10009 : 0x10008);
            wr32(d + 12, 1);
            wr32(d + 16, r[5]);
            std::memcpy(d + 20, r + 132, 2);
            std::memcpy(d + 24, r + 134, 2);
            std::memcpy(d + 168, r + 138, 2);
            std::memcpy(d + 172, r + 136, 2);
            if (r[5] > sensMax) sensMax = r[5];
            ++k;
        }
        TID_LOG(OSA_LOG_INFO, "TID[chn:%d] smoke fire ruleNum:%d.\n", t->f.chn,
                static_cast<int>(k));
        if (ALG_fireSetRules(t->fire, static_cast<int32_t>(k), t->fRules.rules) != 0) {
            TID_LOG(OSA_LOG_ERR, "TID set fire rule fail, status:%d\n", -1);
            return -1;
        }
        TID_LOG(OSA_LOG_INFO, "sensitivityMax:%d\n", static_cast<int>(sensMax));
        std::memset(t->sensCmd, 0, sizeof t->sensCmd);
        WKFL_frameAlgHead(t->sensCmd, 128, 0x200d);
        wr32(t->sensCmd + 8, sensMax * 10);
        if (ALG_fireSetSensitivity(t->fire, t->sensCmd) != 0)
            TID_LOG(OSA_LOG_ERR, "set fire sensitivity fail, status:%d\n", -1);
    }
    return 0;
}

int cmdCalibrate(Tid* t, const uint8_t* b, uint32_t len) {
    if (len < 132) return -1;
    std::memset(&t->caliInfo, 0, sizeof t->caliInfo);
    t->caliInfo.size = 188;
    t->caliInfo.type = 13;
    std::memcpy(reinterpret_cast<uint8_t*>(&t->caliInfo) + 8, b, 124);
    uint32_t lines = rd32(b + 124);
    if (lines > 2) lines = 2;
    if (len < 132 + 16 * lines) return -1;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* l = b + 132 + 16 * i;
        std::memcpy(i == 0 ? t->caliInfo.line1 : t->caliInfo.line2, l + 4, 8);
        (i == 0 ? t->caliInfo.length1 : t->caliInfo.length2) = static_cast<int32_t>(rd32(l));
    }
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

int cmdTestLine(Tid* t, uint8_t* b, uint32_t len) {
    if (len < 12) return -1;
    int16_t line[4];
    std::memcpy(line, b, 8);
    int32_t length = 0;
    if (t->cali == nullptr || t->cali->GetLineLength == nullptr ||
        t->cali->GetLineLength(t->cali, line, &length) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Calibrate, get testline length failed.\n", t->f.chn);
        return -1;
    }
    wr32(b + 8, static_cast<uint32_t>(length));
    return 0;
}

int cmdIven(Tid* t, const uint8_t* b) {
    t->enable = rd32(b);
    if (ctrlVideo(t, t->enable ? SI_CTRL_START : SI_CTRL_PAUSE) != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_ctrlVideoData fail, status:%d.\n", t->f.chn, -1);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] update (IVEN) success. Enable:%d.\n", t->f.chn,
            static_cast<int>(t->enable));
    return 0;
}

int cmdShot(Tid* t, const uint8_t* b, uint32_t len) {
    if (rd32(b) > TID_RULES_MAX || len < 4 + rd32(b) * 60) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] snapShot param out of range:%d.", t->f.chn,
                static_cast<int>(rd32(b)));
        return -1;
    }
    std::memcpy(t->shotTable, b, len < TID_SHOT_BYTES ? len : TID_SHOT_BYTES);
    return 0;
}

int cmdIscn(Tid* t, const uint8_t* b) {
    t->classType = rd32(b);
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] classType:%d.\n", t->f.chn, static_cast<int>(t->classType));
    return 0;
}

int cmdSfmt(Tid* t, const uint8_t* b) {
    ANLS_DATA_FMT& fm = t->f.svcCfg.viGrpCfg.fmt[0];
    fm.imgWidth = static_cast<uint16_t>(rd32(b));
    fm.imgHeight = static_cast<uint16_t>(rd32(b + 4));
    TID_LOG(OSA_LOG_INFO, "TID recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
            fm.imgWidth, fm.imgHeight, b[9], b[8]);
    return setDefaultFormat(t);
}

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

int debugCmd(int argc, char** argv, void* user) {
    auto* t = static_cast<Tid*>(user);
    if (t == nullptr || argv == nullptr || t->f.magic != kMagic) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2 && std::strcmp(argv[0], "print") == 0) {
        const int v = argc >= 3 ? std::atoi(argv[2]) : 0;
        const std::string w = argv[1];
        if (w == "yuvInfo") {
            t->prYuv = static_cast<uint8_t>(v);
            ALG_SUB_DEBUG d{1, static_cast<uint32_t>(v), 0, nullptr};
            if (t->article != nullptr) ALG_articleDebug(t->article, &d);
            if (t->fire != nullptr) ALG_fireDebug(t->fire, &d);
        } else if (w == "cost") {
            t->prCost = static_cast<uint8_t>(v);
        } else if (w == "objAttr") {
            t->prObj = static_cast<uint8_t>(v);
        } else if (w == "flow") {
            t->prFlow = static_cast<uint8_t>(v);
        } else if (w == "algCount") {
            TID_LOG(OSA_LOG_INFO,
                    "TID: tidInput:%d, tidOutput:%d, articleInput:%d, articleOutput:%d, "
                    "fireInput:%d, fireOutPut:%d\n",
                    t->in[0], t->out[0], t->in[1], t->out[1], t->in[2], t->out[2]);
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[0], "alg") == 0) {
        const std::string w = argv[1];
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
    if (OSA_queCreate(&qa, &t->yuvQue) != 0) {
        t->yuvQue = nullptr;
        return fail("TID[chn:%d] create hQueBuffer fail!\n");
    }
    for (FrameSlot& s : t->frames)
        if (OSA_quePut(t->yuvQue, &s, 1000) != 0)
            return fail("TID[chn:%d] OSA_quePut hYuvFrameQue fail!\n");
    return 0;
}

// A product-configuration entry may name no files: the defaults of the scene then hold.
wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_TID_CFG& tid = f->pdCfg.u.tid;
    const ANLS_PD_RDD_CFG& rdd = f->pdCfg.u.roadDamage;
    const bool damage = f->param.sceneType == 131;
    const char* lib = damage ? rdd.algFilePath : tid.tidAlgFilePath;
    const char* cfg = damage ? rdd.cfgFilePath : tid.tidCfgFilePath;
    if (lib[0] == '\0') lib = damage ? "libzvivs_sdk_rdd_debug.so" : "libzvivs_sdk_tid_debug.so";
    if (cfg[0] == '\0')
        cfg = damage ? "./alg/rddCfg/cfg/ivs_model_cfg" : "./alg/tidCfg/cfg/ivs_model_cfg";
    return {lib, cfg};
}

int amendCaps(WKFL_FRAME* f) {
    f->caps.scene_mask = 256;
    f->caps.source_mode = ZVIVS_SOURCE_VIDEO;
    f->caps.func_mask = 0;
    return 0;
}

int stop(WKFL_FRAME* f) {
    if (ctrlVideo(wkfl::as<Tid>(f), SI_CTRL_PAUSE) != 0)
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_ctrlVideoData fail, status:%d.\n", f->chn, -1);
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
    wr32(t->baseCfg, 2560);
    wr32(t->baseCfg + 4, 4);
    wr32(t->baseCfg + 32, 4);
    const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    std::memcpy(t->baseCfg + 36, pts, sizeof pts);
    wr32(t->baseCfg + 2384, 0x3000000);
    if ((st = WKFL_frameAlgCmd(t->f.handle, t->baseCfg)) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] update tid iaa base cfg fail, status:%d\n", st);
        return -1;
    }
    ivs_handle_t* h = t->f.handle;
    if ((st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1) != 0) {
        TID_LOG(OSA_LOG_ERR, "[alg tid] enable alg fail, status:%d!\n", st);
        return -1;
    }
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
    if ((st = ZVIVS_CALI_Init()) != 0 || (st = ZVIVS_CALI_GetCap(&t->caliCap)) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] TID_createCalibrateHandle failed.\n", t->f.chn);
        return -1;
    }
    t->caliInited = 1;
    t->caliCap.handle_type = ZVIVS_CALI_HANDLE_TYPE;
    if ((st = ZVIVS_CALI_CreateHandle(&t->cali, &t->caliCap, nullptr)) != 0 || t->cali == nullptr ||
        t->cali->UpdateAlgorithmInfo == nullptr || t->cali->UpdateVideoInfo == nullptr) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] ZVIVS_CALI_CreateHandle failed, status:%d.\n", t->f.chn,
                st);
        return -1;
    }
    WKFL_frameAlgHead(t->caliCmd, 64, 0x2007);
    wrPtr(t->caliCmd + 8, t->cali);
    if ((st = WKFL_frameAlgCmd(t->f.handle, t->caliCmd)) != 0) {
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] regCalibrateHandle fail, status:%d.\n", t->f.chn, st);
        return -1;
    }
    t->video.planes = 2;
    t->video.rate = static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps) * 100u;
    TID_LOG(OSA_LOG_INFO, "TID[chn:%d] Alg Init Success.\n", t->f.chn);
    return 0;
}

// The sub-algorithms go before the plug-in; one that cannot keeps the object.
int detach(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    if (t->article != nullptr && ALG_articleDestroy(t->article) != 0) return -1;
    t->article = nullptr;
    if (t->fire != nullptr && ALG_fireDestroy(t->fire) != 0) return -1;
    t->fire = nullptr;
    return 0;
}

// The calibration handle, and the frames the plug-in kept through its destruction.
void release(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tid>(f);
    if (t->cali != nullptr && t->cali->DestoryHandle != nullptr)
        t->cali->DestoryHandle(reinterpret_cast<uint8_t*>(t->cali) + 8);
    t->cali = nullptr;
    if (t->caliInited) ZVIVS_CALI_Deinit();
    for (FrameSlot& s : t->frames)
        if (s.refs > 0) {
            s.refs = 0;
            releaseVideo(t, s.desc.frmSeq);
        }
    if (t->yuvQue != nullptr) OSA_queDelete(t->yuvQue);
}

bool handIn(Tid* t, FrameSlot* s, int* src) {
    const WKFL_FRAME_REC& d = s->desc;
    uint32_t fps100 = static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps) * 100u;
    *src = kTid;
    if (t->articleOn || t->fireOn) {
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
    s->refs = 1;
    int st;
    if (*src == kTid) {
        zvivs_pic_v2_t* img = &s->image;
        const uint32_t colour = d.format == 3 ? 12u : (d.format == 4 ? 15u : 0u);
        if (colour == 0 || d.virAddr == 0 || d.phyAddr == 0) {
            TID_LOG(OSA_LOG_ERR, "[alg tid] img format:%d wrong.\n", d.format);
            s->refs = 0;
            return false;
        }
        WKFL_framePicture(&d, 2, fps100, s, nullptr, img);
        zvivs_pic_v2_t* l[1] = {img};
        st = t->f.handle->ProcessImageMulti(t->f.handle, 1, l, nullptr);
    } else {
        ALG_SUB_IMAGE im{s, static_cast<uint16_t>(*src == kArticle ? 600 : 300), &s->desc};
        ALG_SUB* sub = *src == kArticle ? t->article : t->fire;
        st = sub == nullptr
                 ? -1
                 : (*src == kArticle ? ALG_articleProcess(sub, &im) : ALG_fireProcess(sub, &im));
    }
    if (st != 0) {
        OSA_mutexLock(t->f.relMutex);
        const bool mine = s->refs > 0;
        s->refs = 0;
        OSA_mutexUnlock(t->f.relMutex);
        return !mine;  // given back already by the plug-in: nothing more to do
    }
    t->in[*src]++;
    return true;
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* t = wkfl::as<Tid>(f);
    OSA_mutexLock(t->f.lock);
    if (!t->enable) {
        OSA_mutexUnlock(t->f.lock);
        releaseVideo(t, d->frmSeq);
        return 0;
    }
    void* v = nullptr;
    if (OSA_queGet(t->yuvQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        OSA_mutexUnlock(t->f.lock);
        TID_LOG(OSA_LOG_ERR, "TID[chn:%d] Get yuv buffer failed\n", t->f.chn);
        releaseVideo(t, d->frmSeq);
        return -1;
    }
    auto* s = static_cast<FrameSlot*>(v);
    std::memset(s, 0, sizeof *s);
    std::memcpy(&s->desc, d, sizeof s->desc);
    WKFL_VIDEO_INFO* vi = &t->video;
    if (vi->width != d->width || vi->height != d->height || vi->stride != d->stride) {
        vi->width = d->width;
        vi->height = d->height;
        vi->stride = vi->uvStride = d->stride;
        vi->colour = d->format == 3 ? 12 : 15;
        if (t->cali != nullptr &&
            t->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(t->cali) + 8, vi) != 0)
            TID_LOG(OSA_LOG_ERR, "TID[chn:%d] alg calibrate update video info fail.\n", t->f.chn);
    }
    if (t->prCost) s->desc.timeStamp = OSA_getTimeOfJiffies();
    int src = kTid;
    const bool ok = handIn(t, s, &src);
    OSA_mutexUnlock(t->f.lock);
    if (ok) return 0;
    if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0)
        TID_LOG(OSA_LOG_ERR, "put frameInfo failed.\n");
    releaseVideo(t, d->frmSeq);
    return -1;
}

const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback),
                         WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(common.UpdateRuleInfo),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo)};

const wkfl::Line kReg = wkfl::err("[alg tid] RegCallBack fail!\n");

const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[alg tid] dlopen %s fail status:%d\n", wkfl::Args::TextCode),
    .setCfg = wkfl::err("[alg tid] set cfg file fail!\n"),
    .init = wkfl::err("[alg tid] ZVIVS_VDS_Init/GetCap fail, status:%d\n"),
    .getCap = wkfl::err("[alg tid] ZVIVS_VDS_Init/GetCap fail, status:%d\n"),
    .create = wkfl::err("[alg tid] ZVIVS_VDS_CreateHandle fail, status:%d!\n"),
    .missing = wkfl::err("[alg tid] options func is NULL!\n"),
    .regRelease = kReg,
    .regDone = kReg,
    .regSignal = kReg,
    .failed = wkfl::err("TID[chn:%d] TID_algInit failed\n", wkfl::kChn),
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(doneCb),
    .signal = reinterpret_cast<void*>(signalCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

const WKFL_MODULE kTidModule = {
    .k = {"tid", "%s_%u", kMagic, kSlots, "ALG_tidGetResultThrFunc", 0, "TID pObj is Null.\n",
          "TID magicNum wrong.\n"},
    .alloc = wkfl::allocOf<Tid>,
    .free = wkfl::freeOf<Tid>,
    .enter = wkfl::info("WKFL_tidCreate.\n"),
    .noLock = wkfl::err("TID[chn:%d] create mutex fail!\n", wkfl::kChn),
    .svcCfg = wkfl::err("TID[chn:%d] config read failed.\n", wkfl::kChn),
    .pdCfg = wkfl::err("TID[chn:%d] config read failed.\n", wkfl::kChn),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResult = TID_RESULT_SIZE,
    .slotsFail = wkfl::err("TID[chn:%d] pResultInfo malloc fail!\n", wkfl::kChn),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("TID[chn:%d] OSA_thrCreateEx failed.\n", wkfl::kChn),
    .noThread = wkfl::err("TID[chn:%d] OSA_thrCreateEx failed.\n", wkfl::kChn),
    .console = debugCmd,
    .consoleFail = wkfl::warn("TID[chn:%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .consoleSoft = true,
    .stop = stop,
    .detach = detach,
    .release = release,
    .destroyFail = wkfl::err("[alg tid] alg destroy fail, status:%d!\n"),
    .deleted = wkfl::info("WKFL_tidDelete Successful.\n"),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .nullOut = wkfl::err("TID param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs),
    .feed = feed,
    .resultSize = TID_RESULT_SIZE,
    .badSize = TID_RESULT_SIZE,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

extern "C" const WkfBox* WKFL_tidRow(void) {
    return wkfl::rowOf<kTidModule>();
}
