// The illegal-building workflow, row 15 of the workflow table, scene 106: it runs the
// illegal-building plug-in on video frames with one rule type, follows the objects the plug-in
// reports (new, update, remove; dropped after 4.5 s without an update) and turns each result into
// alarm records naming the followed objects of a rule and an object section (workflow_ilb.h).
#include "app/workflows/workflow_ilb.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define ILB_SOURCE "workflow_ilb"
#define ILB_LOG(level, ...) OSA_logWriteV2((level), DSP_MOD_DSP, ILB_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x1034a200u;
constexpr uint16_t kBuffers = 32;

const wkfl::SceneTexts kIlbTexts = {
    "pObj->subIliparam",
    "ILB_ctrlVideoData",
    "ILB_hookResult",
    "Parameter [pObj->ilbResultTask.hGetResultSem] is Null, return\n",
    "Parameter [image] is Null, return\n",
    false,
    "UTILS_memPoolPut: Fail [%d], return\n",
    "ILB_getResultBuffer: Fail [%d], return\n",
    "ILB_saveAlgAlarmResult & ILB_reportAnalyseResult: Fail [%d], print only\n",
    "ILB_setDefaultFormat: Fail [%d], goto\n",
};

using FrameInfo = wkfl::SceneFrame;

struct Tracked {
    Tracked* prev;
    Tracked* next;
    uint32_t id, type, subType, state;
    uint32_t updated;  // ms
    int16_t box[4];
};
static_assert(sizeof(Tracked) <= 48, "tracked object fits its 48 bytes");

struct Cached {
    uint32_t id, type, subType, state;
    int16_t box[4];
};

// The function record of a rule, in the plug-in's form.
struct IlbFunc {
    uint32_t size;                                                          // 256
    uint32_t type;                                                          // ILB_FUNCTION_TYPE
    uint32_t ruleId, enable, sensitivity, firstAlarmTime, repeatAlarmTime;  // 8 .. 24
    uint8_t reserved28[144];
    uint32_t objTypeNum;  // 172
    uint32_t objTypes[ILB_OBJ_TYPES_MAX];
    uint8_t reserved204[52];
};
static_assert(sizeof(IlbFunc) == 256 && offsetof(IlbFunc, ruleId) == 8 &&
                  offsetof(IlbFunc, repeatAlarmTime) == 24 &&
                  offsetof(IlbFunc, objTypeNum) == 172 && offsetof(IlbFunc, objTypes) == 176,
              "function record");

struct WKFL_ILB_OBJ {
    static constexpr const wkfl::SceneTexts* kTexts = &kIlbTexts;
    WKFL_FRAME f;  // first: its magic is the module's
    std::atomic<uint32_t> enable;
    uint32_t started, skip;
    uint32_t ruleNum;  // of the last "ISET" body
    IlbRuleEntry ruleEntries[ILB_RULES_MAX];
    zvivs_rule_cfg_t rules[ILB_RULES_MAX];
    zvivs_alert_region_info_t regions[ILB_RULES_MAX];
    IlbFunc funcs[ILB_RULES_MAX];
    UTILS_MEMPOOL* framePool;
    UTILS_MEMPOOL* objPool;
    Tracked head;
    Cached cache[ILB_CACHE_MAX];
    uint32_t cacheNum;
};

int ILB_setDefaultFormat(WKFL_ILB_OBJ* p) {
    return wkfl::sceneSetFormat(&p->f, kIlbTexts);
}

// ---- tracked objects --------------------------------------------------------------------------
void unlinkObj(Tracked* t) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
    // Poison values: a node that went back to the pool is recognisable.
    t->prev = reinterpret_cast<Tracked*>(static_cast<uintptr_t>(0xac11cd76u));
    t->next = reinterpret_cast<Tracked*>(static_cast<uintptr_t>(0xac12cd86u));
}
int ILB_algDetectedObjFree(WKFL_ILB_OBJ* p, Tracked* t) {
    unlinkObj(t);
    int st = UTILS_memPoolPut(p->objPool, t);
    if (st != 0) ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolPut: Fail [%d], return\n", st);
    return st;
}
void ILB_detectObjFlush(WKFL_ILB_OBJ* p) {
    while (p->head.next != &p->head) ILB_algDetectedObjFree(p, p->head.next);
}
Tracked* findObj(WKFL_ILB_OBJ* p, uint32_t id) {
    for (Tracked* t = p->head.next; t != &p->head; t = t->next)
        if (t->id == id) return t;
    return nullptr;
}
void setObj(Tracked* t, const zvivs_pub_obj_info_t& o) {
    t->id = o.id, t->type = static_cast<uint32_t>(o.type),
    t->subType = static_cast<uint32_t>(o.sub_type);
    t->state = static_cast<uint32_t>(o.state);
    std::memcpy(t->box, o.rect, 8);
    t->updated = OSA_getCurTimeInMsec();
}
int createObj(WKFL_ILB_OBJ* p, const zvivs_pub_obj_info_t& o) {
    void* e = nullptr;
    if (UTILS_memPoolGet(p->objPool, &e) != 0 || e == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolGet: Fail [%d], return\n", -1);
        ILB_LOG(OSA_LOG_ERR, "Parameter [pDetectedObj] is Null, return\n");
        ILB_LOG(OSA_LOG_ERR, "ILB_createNewObj: Fail [%d], return\n", -1);
        return -1;
    }
    auto* t = static_cast<Tracked*>(e);
    std::memset(t, 0, sizeof *t);
    setObj(t, o);
    t->next = &p->head;
    t->prev = p->head.prev;
    p->head.prev->next = t;
    p->head.prev = t;
    return 0;
}
void refreshObjs(WKFL_ILB_OBJ* p) {
    const uint32_t now = OSA_getCurTimeInMsec();
    for (Tracked* t = p->head.next; t != &p->head;) {
        Tracked* next = t->next;
        const uint32_t age = now - t->updated, back = t->updated - now;
        if ((age < back ? age : back) > ILB_STALE_MS && ILB_algDetectedObjFree(p, t) != 0) {
            ILB_LOG(OSA_LOG_ERR, "ILB_algDetectedObjFree: Fail [%d], return\n", -1);
            ILB_LOG(OSA_LOG_ERR, "ILB_algDetectedObjRefresh: Fail [%d], print only\n", -1);
            return;
        }
        t = next;
    }
}

bool takenType(int32_t t) {
    return t == 31 || t == 49 || t == 72 || t == 73 || t == 158 || t == 159 || t == 160;
}

void saveObjects(WKFL_ILB_OBJ* p, const zvivs_vds_result_t* r) {
    p->cacheNum = 0;
    if (r->obj_ptr == nullptr) {
        if (r->obj_nr > 0) {
            ILB_LOG(OSA_LOG_ERR, "Parameter [pAlgResult->obj_ptr] is Null, return\n");
            ILB_LOG(OSA_LOG_ERR, "ILB_saveObjDetectResult: Fail [%d], print only\n", -1);
        }
        return;
    }
    for (int32_t i = 0; i < r->obj_nr; ++i) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        if (!takenType(o.type)) {
            ILB_LOG(OSA_LOG_WARN, "Invalid object type\n");
            continue;
        }
        if (p->cacheNum == ILB_CACHE_MAX) {
            ILB_LOG(OSA_LOG_WARN, "The number of objects exceeds the cache\n");
            ILB_LOG(OSA_LOG_WARN, "ILB_saveObjBaseInfo: Fail [%d], print only\n", -1);
            break;
        }
        Cached& c = p->cache[p->cacheNum++];
        c = Cached{o.id,
                   static_cast<uint32_t>(o.type),
                   static_cast<uint32_t>(o.sub_type),
                   static_cast<uint32_t>(o.state),
                   {o.rect[0], o.rect[1], o.rect[2], o.rect[3]}};
        Tracked* t = findObj(p, o.id);
        if (o.state == 1) {
            if (createObj(p, o) != 0)
                ILB_LOG(OSA_LOG_ERR, "ILB_saveObjBaseInfo: Fail [%d], print only\n", -1);
        } else if (o.state == 2) {
            if (t != nullptr) {
                setObj(t, o);
            } else {
                ILB_LOG(OSA_LOG_WARN, "This object was not created, id: [%d]\n",
                        static_cast<int>(o.id));
                if (createObj(p, o) != 0)
                    ILB_LOG(OSA_LOG_ERR, "ILB_saveObjBaseInfo: Fail [%d], print only\n", -1);
            }
        } else if (o.state == 3 && t != nullptr) {
            ILB_algDetectedObjFree(p, t);
        }
    }
}

uint32_t alarmRecords(WKFL_ILB_OBJ* p, const zvivs_vds_result_t* r, uint8_t* out) {
    const int32_t an = r->alert_info_ptr != nullptr ? r->alert_nr : 0;
    ILB_LOG(OSA_LOG_DBG, "%s, alarmNum: %d\n", "ILB_saveAlgAlarmResult", static_cast<int>(an));
    uint32_t n = 0;
    const uint32_t rules = p->ruleNum < ILB_RULES_MAX ? p->ruleNum : ILB_RULES_MAX;
    for (int32_t i = 0; i < an; ++i) {
        if (n >= ILB_ALARMS_MAX) {
            ILB_LOG(OSA_LOG_WARN, "%s: The number of events exceeds the cache\n",
                    "ILB_saveAlgAlarmResult");
            break;
        }
        const zvivs_alert_info_t& a = r->alert_info_ptr[i];
        if (a.alarm == 0 || a.rule == nullptr) continue;
        const IlbRuleEntry* entry = nullptr;
        for (uint32_t k = 0; k < rules && entry == nullptr; ++k)
            if (p->ruleEntries[k].ruleId == a.rule->rule_id) entry = &p->ruleEntries[k];
        if (entry == nullptr) {
            ILB_LOG(OSA_LOG_ERR, "Parameter [pRuleParam] is Null, continue\n");
            continue;
        }
        const int32_t objs =
            a.obj_nr < 0 ? 0 : (a.obj_nr > ZVIVS_ALERT_OBJ_MAX ? ZVIVS_ALERT_OBJ_MAX : a.obj_nr);
        for (int32_t k = 0; k < objs && n < ILB_ALARMS_MAX; ++k) {
            const zvivs_pub_obj_info_t* o = a.obj_info[k];
            Tracked* t = o != nullptr ? findObj(p, o->id) : nullptr;
            if (t == nullptr) {
                ILB_LOG(OSA_LOG_ERR, "Parameter [pDetectedObj] is Null, continue\n");
                continue;
            }
            IlbAlarmRecord rec = {};
            rec.ruleId = a.rule->rule_id, rec.index = 1, rec.reverseIndex = 1;
            rec.ruleType = entry->ruleType, rec.one16 = 1;
            rec.objectId = t->id, rec.objectType = t->type, rec.subType = t->subType;
            rec.state = t->state;
            std::memcpy(rec.box, t->box, sizeof rec.box);
            rec.one44 = 1;
            std::memcpy(out + ILB_ALARM_BYTES * n++, &rec, sizeof rec);
            ILB_LOG(OSA_LOG_INFO,
                    "%s, object information: [id: %d] [type: %d] [subType: %d] [state: %d] [ul: "
                    "(%d,%d)lr: (%d,%d)]\n",
                    "ILB_saveAlgAlarmResult", static_cast<int>(t->id), static_cast<int>(t->type),
                    static_cast<int>(t->subType), static_cast<int>(t->state), t->box[0], t->box[1],
                    t->box[2], t->box[3]);
            ILB_LOG(OSA_LOG_INFO,
                    "%s, event information: [id: %d] [type: %d] [indexReverse: %d] [index: %d]\n",
                    "ILB_saveAlgAlarmResult", static_cast<int>(rec.ruleId),
                    static_cast<int>(rec.ruleType), static_cast<int>(rec.reverseIndex),
                    static_cast<int>(rec.index));
        }
    }
    return n;
}

uint32_t objectSection(WKFL_ILB_OBJ* p, uint8_t* out) {
    WKFL_SCENE_OBJ objs[ILB_CACHE_MAX];
    for (uint32_t i = 0; i < p->cacheNum; ++i) {
        const Cached& c = p->cache[i];
        objs[i] = WKFL_SCENE_OBJ{c.id,
                                 c.type,
                                 c.state,
                                 static_cast<int16_t>((c.box[0] + c.box[2]) / 2),
                                 static_cast<int16_t>((c.box[1] + c.box[3]) / 2),
                                 static_cast<int16_t>((c.box[2] - c.box[0]) / 2),
                                 static_cast<int16_t>((c.box[3] - c.box[1]) / 2)};
    }
    return WKFL_sceneObjects(ILB_OBJ_TAG, objs, p->cacheNum, out);
}

void convert(WKFL_ILB_OBJ* p, const zvivs_vds_result_t* r, const FrameInfo* fi) {
    refreshObjs(p);
    saveObjects(p, r);
    // With no input format the size told to the core is 0: a block would run past its buffer.
    if (p->f.svcCfg.viGrpCfg.inDataNum == 0) return;
    WKFL_SLOT* s = wkfl::sceneTakeResult(&p->f, fi->desc, ILB_RESULT_SIZE, kIlbTexts);
    if (s == nullptr) return;
    auto* blk = static_cast<uint8_t*>(s->result);
    const uint32_t n = alarmRecords(p, r, blk + ILB_HEAD_BYTES);
    const uint32_t ol = objectSection(p, blk + ILB_HEAD_BYTES + ILB_ALARM_BYTES * n);
    wkfl::sceneFinishResult(&p->f, s, ILB_HEAD_BYTES, ILB_ALARM_BYTES, n, 44, ol, fi->desc.frmSeq,
                            kIlbTexts);
}

void resultBatch(void* user, int32_t count, zvivs_vds_result_t** list) {
    auto* p = static_cast<WKFL_ILB_OBJ*>(user);
    for (int32_t i = 0; i < count && list != nullptr; ++i) {
        const zvivs_vds_result_t* r = list[i];
        if (r == nullptr || r->image == nullptr) {
            ILB_LOG(OSA_LOG_ERR, "Parameter [pImg] is Null, goto\n");
            break;
        }
        const auto* fi = static_cast<const FrameInfo*>(r->image->priv);
        if (fi == nullptr) {
            ILB_LOG(OSA_LOG_ERR, "Parameter [pFrameInfo] is Null, goto\n");
            break;
        }
        if (fi->started == p->started && p->started == 1) convert(p, r, fi);
    }
}

void resultBatchOf(WKFL_FRAME* f, int32_t count, zvivs_vds_result_t** list) {
    resultBatch(f, count, list);
}

// ---- commands ----------------------------------------------------------------------------------
int updateRule(WKFL_ILB_OBJ* p, const uint8_t* b) {
    std::memcpy(&p->ruleNum, b, sizeof p->ruleNum);
    std::memcpy(p->ruleEntries, b + 4, sizeof p->ruleEntries);
    std::memset(p->rules, 0, sizeof p->rules);
    std::memset(p->regions, 0, sizeof p->regions);
    std::memset(p->funcs, 0, sizeof p->funcs);
    const uint32_t count = p->ruleNum;
    uint32_t n = 0;
    for (uint32_t i = 0; i < ILB_RULES_MAX && i < count && n < ILB_RULES_MAX; ++i) {
        const IlbRuleEntry& e = p->ruleEntries[i];
        if (e.ruleType != ILB_FUNCTION_TYPE) {
            ILB_LOG(OSA_LOG_WARN, "Invalid ruleType: %d\n", static_cast<int>(e.ruleType));
            continue;
        }
        IlbFunc& fn = p->funcs[n];
        zvivs_alert_region_info_t* rg = &p->regions[n];
        fn.size = sizeof fn, fn.type = ILB_FUNCTION_TYPE, fn.ruleId = e.ruleId,
        fn.enable = e.enable;
        fn.sensitivity = e.sensitivity, fn.firstAlarmTime = e.firstAlarmTime;
        fn.repeatAlarmTime = e.repeatAlarmTime;
        const uint32_t types = e.objTypeNum > ILB_OBJ_TYPES_MAX ? ILB_OBJ_TYPES_MAX : e.objTypeNum;
        fn.objTypeNum = types;
        std::memcpy(fn.objTypes, e.objTypes, 4 * types);
        ILB_LOG(
            OSA_LOG_INFO,
            "%s, rule information, [sensity: %d] [first alarm time: %d] [repeat alarm time: %d]\n",
            "ILB_updateRule", static_cast<int>(e.sensitivity), static_cast<int>(e.firstAlarmTime),
            static_cast<int>(e.repeatAlarmTime));
        for (uint32_t k = 0; k < types; ++k)
            ILB_LOG(OSA_LOG_INFO, "%s, rule object information, [type: %d]\n", "ILB_updateRule",
                    static_cast<int>(e.objTypes[k]));
        WKFL_frameRegion(rg, &e.pointNum);
        if (rg->alert_region.point_num > ZVIVS_POLYLINE_MAX_POINTS)
            rg->alert_region.point_num = ZVIVS_POLYLINE_MAX_POINTS;
        WKFL_frameRule(&p->rules[n], e.ruleId, 1, e.enable, rg, &fn);
        ILB_LOG(OSA_LOG_INFO, "%s: [ruleId: %d] [ruleType: %d] [ruleEnable: %d]\n",
                "ILB_updateRule", static_cast<int>(e.ruleId), 1, static_cast<int>(e.enable));
        ++n;
    }
    ivs_handle_t* h = p->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(n), p->rules);
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "UpdateRuleInfo: Fail [%d], return\n", st);
        ILB_LOG(OSA_LOG_WARN, "ILB_updateRule: Fail [%d], print only\n", st);
    }
    ILB_detectObjFlush(p);
    if (p->started != 1) {
        p->started = 1;
        p->skip = 1;
        ILB_setDefaultFormat(p);
    }
    ILB_LOG(OSA_LOG_INFO, "%s accomplish\n", "ILB_cmdIsetFunc");
    return 0;
}

int ILB_debugCmd(int argc, char** argv, void* user) {
    auto* p = static_cast<WKFL_ILB_OBJ*>(user);
    if (argv == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pInfo] is Null, return\n");
        return -1;
    }
    if (p == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj] is Null, return\n");
        return -1;
    }
    if (argc >= 2 && argv[0] != nullptr && std::string(argv[0]) == "alg") {
        ILB_LOG(OSA_LOG_INFO, "Nobody here but us chickens\n");
        return 0;
    }
    static const char* const lines[] = {
        "help info:                                                             \n",
        "-----------------------------------------------------------------------\n",
        "alg    [-cmd]  : alg                                                   \n",
        "-----------------------------------------------------------------------\n",
    };
    WKFL_frameHelp(lines, sizeof lines / sizeof lines[0]);
    return 0;
}

// ---- commands and frames ----------------------------------------------------------------------
int ILB_cmdIvenFunc(WKFL_FRAME* f, uint8_t* b, uint32_t len) {
    auto* p = wkfl::as<WKFL_ILB_OBJ>(f);
    if (f->handle == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
        return -1;
    }
    p->enable.store(wkfl::bodyOf<WKFL_IVEN_BODY>(b, len).enable);
    const int st = wkfl::sceneCtrl(f, p->enable.load() ? SI_CTRL_START : SI_CTRL_PAUSE, kIlbTexts);
    if (st != 0) ILB_LOG(OSA_LOG_WARN, "ILB_ctrlVideoData: Fail [%d], print only\n", st);
    ILB_LOG(OSA_LOG_INFO, "%s accomplish, enable is %d\n", "ILB_cmdIvenFunc",
            static_cast<int>(p->enable.load()));
    return 0;
}

int ILB_cmdIsetFunc(WKFL_FRAME* f, uint8_t* b, uint32_t len) {
    if (len < ILB_ISET_BYTES) {
        ILB_LOG(OSA_LOG_ERR, "ISET body of %u bytes, %u expected\n", len, ILB_ISET_BYTES);
        return -1;
    }
    if (f->handle == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
        return -1;
    }
    return updateRule(wkfl::as<WKFL_ILB_OBJ>(f), b);
}

int ILB_cmdSfmtFunc(WKFL_FRAME* f, uint8_t* b, uint32_t len) {
    const auto body = wkfl::bodyOf<WKFL_SFMT_BODY>(b, len);
    f->svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(body.width);
    f->svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(body.height);
    const int rc = ILB_setDefaultFormat(wkfl::as<WKFL_ILB_OBJ>(f));
    if (rc != 0) ILB_LOG(OSA_LOG_ERR, "ILB_setDefaultFormat: Fail [%d], print only\n", rc);
    return rc;
}

const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, ILB_cmdIvenFunc},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, ILB_cmdIsetFunc},
    {IVF_TAG('S', 'F', 'M', 'T'), 8, ILB_cmdSfmtFunc},
};

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* p = wkfl::as<WKFL_ILB_OBJ>(f);
    OSA_mutexLock(f->lock);
    auto release = [&]() {
        wkfl::sceneRelease(f, d->frmSeq, kIlbTexts);
        OSA_mutexUnlock(f->lock);
        return 0;
    };
    if (p->enable.load() == 0) {
        ILB_LOG(OSA_LOG_INFO, "%s: the illegal intelligence is disabled\n", "WKFL_ilbProcess");
        return release();
    }
    if (p->skip > 0) {
        p->skip--;
        return release();
    }
    if (p->started != 1) return release();
    void* e = nullptr;
    if (UTILS_memPoolGet(p->framePool, &e) != 0 || e == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolGet: Fail [%d], return\n", -1);
        return release();
    }
    auto* fi = static_cast<FrameInfo*>(e);
    std::memset(fi, 0, sizeof *fi);
    fi->started = p->started;
    fi->desc = *d;
    fi->refs = 1;
    const int st = wkfl::sceneFrameUsable(f, d) ? wkfl::sceneProcessImage(f, d, fi) : -1;
    if (st == 0) {
        OSA_mutexUnlock(f->lock);
        return 0;
    }
    ILB_LOG(OSA_LOG_ERR, "WKFL_ilbProcess: Fail [%d], print only\n", st);
    UTILS_memPoolPut(p->framePool, fi);
    return release();
}

int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        ILB_LOG(OSA_LOG_ERR, "ViGrp config error\n");
        return 0;
    }
    return static_cast<int>(ILB_RESULT_SIZE);
}

// ---- set-up and teardown ---------------------------------------------------------------------
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<WKFL_ILB_OBJ>(f);
    p->head.next = p->head.prev = &p->head;
    return wkfl::sceneStartFormat(f, kIlbTexts);
}

int start(WKFL_FRAME* f) {
    auto* p = wkfl::as<WKFL_ILB_OBJ>(f);
    UTILS_MEMPOOL_PARAM fp{wkfl::kSceneFrameBytes, kBuffers, {}}, op{48, ILB_TRACKED_MAX, {}};
    if (UTILS_memPoolCreate(&fp, &p->framePool) != 0 ||
        UTILS_memPoolCreate(&op, &p->objPool) != 0) {
        ILB_LOG(OSA_LOG_ERR, "ILB_CreateResources: Fail [%d], goto\n", -1);
        return -1;
    }
    return 0;
}

int ILB_vdsAlgInfoInit(WKFL_FRAME* f) {
    ivs_handle_t* h = f->handle;
    zvivs_vds_algorithm_cmd_t init{};
    init.head.byte_size = 128;
    init.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
    int st = WKFL_frameAlgCmd(h, &init);
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], return\n", st);
        return -1;
    }
    return wkfl::sceneEnable(f);
}

int stop(WKFL_FRAME* f) {
    const int rc = wkfl::sceneCtrl(f, SI_CTRL_PAUSE, kIlbTexts);
    if (rc != 0) ILB_LOG(OSA_LOG_ERR, "ILB_ctrlVideoData: Fail [%d], print only\n", rc);
    return rc;
}

void ILB_ReleaseResources(WKFL_FRAME* f) {
    auto* p = wkfl::as<WKFL_ILB_OBJ>(f);
    if (p->objPool != nullptr) {
        ILB_detectObjFlush(p);
        UTILS_memPoolDel(p->objPool);
    }
    if (p->framePool != nullptr) UTILS_memPoolDel(p->framePool);
    p->objPool = p->framePool = nullptr;
    ILB_LOG(OSA_LOG_INFO, "%s accomplish\n", "ILB_ReleaseResources");
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_ILB_CFG& c = f->pdCfg.u.ilb;
    return {c.algFilePath, c.cfgFilePath};
}

const wkfl::Plugin kPlugin = wkfl::scenePlugin(
    files, wkfl::sceneReleaseCb<WKFL_ILB_OBJ>, wkfl::sceneDoneCb<WKFL_ILB_OBJ>, ILB_vdsAlgInfoInit,
    {
        .open = wkfl::err("ADL_vdsOpen: Fail [%d], return\n"),
        .handle = wkfl::err("ILB_vdsHandleCreate: Fail [%d], return\n"),
        .failed = wkfl::err("ILB_algInit: Fail [%d], goto\n"),
    });

const wkfl::Results kResults = wkfl::sceneResults(resultBatchOf);

const wkfl::Line kResources = wkfl::err("ILB_CreateResources: Fail [%d], goto\n");

const WKFL_MODULE kIlb = {
    .k = {"ilb", "%s_%u", kMagic, kBuffers, "ILB_algGetResultThrRun", 0,
          "Parameter [pObj] is Null, return\n", "Parameter [pObj] is Null, return\n"},
    .logSource = ILB_SOURCE,
    .alloc = wkfl::allocOf<WKFL_ILB_OBJ>,
    .free = wkfl::freeOf<WKFL_ILB_OBJ>,
    .nullParam = wkfl::err("Parameter [pParam] is Null, return\n"),
    .nullHandle = wkfl::err("Parameter [phWkf] is Null, return\n"),
    .noObject = wkfl::err("Parameter [pObj] is Null, return\n"),
    .noLock = kResources,
    .svcCfg = wkfl::err("ANLS_svcCfgGet: Fail [%d], goto\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo: Fail [%d], goto\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::AfterPlugin,
    .slotResult = ILB_RESULT_SIZE,
    .slotsFail = kResources,
    .plugin = &kPlugin,
    .start = start,
    .results = &kResults,
    .noSem = kResources,
    .noThread = kResources,
    .console = ILB_debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister: Fail [%d], goto\n"),
    .created = wkfl::info("WKFL_ilbCreate accomplish\n"),
    .stop = stop,
    .release = ILB_ReleaseResources,
    .unregisterFail = wkfl::err("IVF_debugUnRegister: Fail [%d], print only\n"),
    .destroyFail = wkfl::err("Destroy: Fail [%d], return\n"),
    .destroyFail2 = wkfl::err("ILB_algVdsDeInit: Fail [%d], return\n"),
    .uninitFail =
        wkfl::err("pVdsUnInit: Fail [%d], return\n").then("ILB_algVdsDeInit: Fail [%d], return\n"),
    .uninitOk = wkfl::info("ILB_algVdsDeInit accomplish\n"),
    .deinitFail = wkfl::err("ILB_algDeInit: Fail [%d], print only\n"),
    .threadWait = wkfl::info("%s: wait for thread of result to exit...\n", wkfl::Args::Tag),
    .deleteName = "WKFL_ilbDelete",
    .deleteOrs = true,
    .configured =
        wkfl::info("WKFL_ilbConfig accomplish, config command is: [%s]\n", wkfl::Args::Tag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .feed = feed,
    .size = resultSize,
    .resultNoBuf = wkfl::err("Parameter [pDetectResult->pResultInfo] is Null, goto\n"),
    .cpuMask = 0x2,
};

}  // namespace

extern "C" const WkfBox* WKFL_ilbRow(void) {
    return wkfl::rowOf<kIlb>();
}
