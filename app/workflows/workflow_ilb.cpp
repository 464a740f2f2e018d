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
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define ILB_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "unknown"
#endif

namespace {

constexpr uint32_t kMagic = 0x1034a200u;
constexpr uint16_t kBuffers = 32;

const WKFL_FRAME_CONST kIlbConst = {
    "ilb",
    "%s_%u",
    kMagic,
    kBuffers,
    "ILB_algGetResultThrRun",
    0,
    "Parameter [pObj] is Null, return\n",
    "Parameter [pObj] is Null, return\n",
};

struct FrameInfo {
    uint32_t started;
    uint32_t refs;
    WKFL_FRAME_REC desc;
};
static_assert(sizeof(FrameInfo) <= 120, "frame info fits its 120 bytes");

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

struct Ilb {
    WKFL_FRAME f;  // first: its magic is the module's
    OSA_MutexHndl lock;
    std::atomic<uint32_t> enable;
    uint32_t started, skip;
    uint8_t iset[ILB_ISET_BYTES];
    alignas(8) uint8_t rules[ILB_RULES_MAX][224];
    alignas(8) uint8_t regions[ILB_RULES_MAX][160];
    alignas(8) uint8_t funcs[ILB_RULES_MAX][256];
    UTILS_MEMPOOL* framePool;
    UTILS_MEMPOOL* objPool;
    Tracked head;
    Cached cache[ILB_CACHE_MAX];
    uint32_t cacheNum;
};

inline uint32_t rd32(const uint8_t* p) {
    return WKFL_rd32(p);
}
inline void wr32(uint8_t* p, uint32_t v) {
    WKFL_wr32(p, v);
}
inline void wr16(uint8_t* p, uint16_t v) {
    WKFL_wr16(p, v);
}
inline void wrPtr(uint8_t* p, const void* v) {
    WKFL_wrPtr(p, v);
}

Ilb* checked(void* h) {
    auto* p = static_cast<Ilb*>(h);
    if (p == nullptr || p->f.magic != kMagic) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj] is Null, return\n");
        return nullptr;
    }
    return p;
}

int releaseVideo(Ilb* p, uint32_t seq) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpReleaseData == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->subIliparam.OpReleaseData] is Null, return\n");
        return -1;
    }
    int st = sp.OpReleaseData(sp.service, seq);
    if (st != 0) ILB_LOG(OSA_LOG_ERR, "OpReleaseData: Fail [%d], return\n", st);
    return st;
}

int setDefaultFormat(Ilb* p) {
    if (p->f.param.OpSetFormat == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->subIliparam.OpSetFormat] is Null, return\n");
        return -1;
    }
    const ANLS_DATA_FMT& fm = p->f.svcCfg.viGrpCfg.fmt[0];
    int st = WKFL_frameSetFormat(&p->f, fm.imgFormat, p->f.svcCfg.viGrpCfg.fixedFps, fm.imgWidth,
                                 fm.imgHeight);
    if (st != 0) ILB_LOG(OSA_LOG_ERR, "OpSetFormat: Fail [%d], print only\n", st);
    return 0;
}

// ---- tracked objects --------------------------------------------------------------------------
void unlinkObj(Tracked* t) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
    // Poison values: a node that went back to the pool is recognisable.
    t->prev = reinterpret_cast<Tracked*>(static_cast<uintptr_t>(0xac11cd76u));
    t->next = reinterpret_cast<Tracked*>(static_cast<uintptr_t>(0xac12cd86u));
}
int freeObj(Ilb* p, Tracked* t) {
    unlinkObj(t);
    int st = UTILS_memPoolPut(p->objPool, t);
    if (st != 0) ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolPut: Fail [%d], return\n", st);
    return st;
}
void flushObjs(Ilb* p) {
    while (p->head.next != &p->head) freeObj(p, p->head.next);
}
Tracked* findObj(Ilb* p, uint32_t id) {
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
int createObj(Ilb* p, const zvivs_pub_obj_info_t& o) {
    void* e = nullptr;
    if (UTILS_memPoolGet(p->objPool, &e) != 0 || e == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolGet: Fail [%d], return\n", -1);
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
void refreshObjs(Ilb* p) {
    const uint32_t now = OSA_getCurTimeInMsec();
    for (Tracked* t = p->head.next; t != &p->head;) {
        Tracked* next = t->next;
        const uint32_t age = now - t->updated, back = t->updated - now;
        if ((age < back ? age : back) > ILB_STALE_MS && freeObj(p, t) != 0) {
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

void saveObjects(Ilb* p, const zvivs_vds_result_t* r) {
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
            ILB_LOG(OSA_LOG_DBG, "Invalid object type\n");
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
            freeObj(p, t);
        }
    }
}

uint32_t alarmRecords(Ilb* p, const zvivs_vds_result_t* r, uint8_t* out) {
    const int32_t an = r->alert_info_ptr != nullptr ? r->alert_nr : 0;
    ILB_LOG(OSA_LOG_DBG, "%s, alarmNum: %d\n", "ILB_saveAlgAlarmResult", static_cast<int>(an));
    uint32_t n = 0;
    const uint32_t rules = rd32(p->iset) < ILB_RULES_MAX ? rd32(p->iset) : ILB_RULES_MAX;
    for (int32_t i = 0; i < an; ++i) {
        if (n >= ILB_ALARMS_MAX) {
            ILB_LOG(OSA_LOG_WARN, "%s: The number of events exceeds the cache\n",
                    "ILB_saveAlgAlarmResult");
            break;
        }
        const zvivs_alert_info_t& a = r->alert_info_ptr[i];
        if (a.alarm == 0 || a.rule == nullptr) continue;
        const uint8_t* entry = nullptr;
        for (uint32_t k = 0; k < rules; ++k)
            if (rd32(p->iset + 4 + ILB_RULE_ENTRY_BYTES * k + 4) == a.rule->rule_id)
                entry = p->iset + 4 + ILB_RULE_ENTRY_BYTES * k;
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
            uint8_t* rec = out + ILB_ALARM_BYTES * n++;
            const uint32_t w[10] = {a.rule->rule_id, 1,       1,          rd32(entry + 8), 1,
                                    t->id,           t->type, t->subType, t->state,        0};
            std::memcpy(rec, w, 36);
            std::memcpy(rec + 36, t->box, 8);
            wr32(rec + 44, 1);
            ILB_LOG(OSA_LOG_DBG,
                    "%s, object information: [id: %d] [type: %d] [subType: %d] [state: %d] [ul: "
                    "(%d,%d)lr: (%d,%d)]\n",
                    "ILB_saveAlgAlarmResult", static_cast<int>(t->id), static_cast<int>(t->type),
                    static_cast<int>(t->subType), static_cast<int>(t->state), t->box[0], t->box[1],
                    t->box[2], t->box[3]);
        }
    }
    return n;
}

uint32_t objectSection(Ilb* p, uint8_t* out) {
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

void convert(Ilb* p, const zvivs_vds_result_t* r, const FrameInfo* fi) {
    refreshObjs(p);
    saveObjects(p, r);
    WKFL_SLOT* s = WKFL_frameSlotTake(&p->f, 0);
    if (s == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "OSA_queGet: Fail [%d], return\n", -1);
        ILB_LOG(OSA_LOG_ERR, "ILB_getResultBuffer: Fail [%d], return\n", -1);
        return;
    }
    std::memcpy(s->desc, &fi->desc, WKFL_FRAME_REC_SIZE);
    s->resultLen = ILB_RESULT_SIZE;
    auto* blk = static_cast<uint8_t*>(s->result);
    std::memset(blk, 0, ILB_RESULT_SIZE);
    const uint32_t n = alarmRecords(p, r, blk + ILB_HEAD_BYTES);
    const uint32_t ol = objectSection(p, blk + ILB_HEAD_BYTES + ILB_ALARM_BYTES * n);
    wr32(blk, ILB_ALARM_BYTES * n + ol);
    wr32(blk + 4, ol);
    wr32(blk + 8, n);
    wr32(blk + 12, fi->desc.frmSeq);
    for (uint32_t i = 0; i < n; ++i) {
        if (rd32(blk + ILB_HEAD_BYTES + ILB_ALARM_BYTES * i + 44) != 1) continue;
        const SubIliParam& sp = p->f.param;
        if (sp.OpNonRtResultHook == nullptr) {
            ILB_LOG(OSA_LOG_ERR,
                    "Parameter [pObj->subIliparam.OpNonRtResultHook] is Null, return\n");
        } else if (sp.OpNonRtResultHook(sp.service, fi->desc.frmSeq) != 0) {
            ILB_LOG(OSA_LOG_ERR, "OpNonRtResultHook: Fail [%d], return\n", -1);
        } else {
            ILB_LOG(OSA_LOG_INFO, "%s, send snap, frmSeq: %d\n", "ILB_hookResult",
                    static_cast<int>(fi->desc.frmSeq));
        }
        break;
    }
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        ILB_LOG(OSA_LOG_ERR, "OSA_quePut: Fail [%d], return\n", -1);
        ILB_LOG(OSA_LOG_WARN,
                "ILB_saveAlgAlarmResult & ILB_reportAnalyseResult: Fail [%d], print only\n", -1);
        WKFL_frameSlotGive(&p->f, s);
    }
}

int resultThread(void* arg) {
    auto* p = static_cast<Ilb*>(arg);
    while (!WKFL_frameQuitting(&p->f)) {
        if (OSA_semPend(p->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            ILB_LOG(OSA_LOG_ERR, "OSA_semPend: Fail [%d], continue\n", -1);
            continue;
        }
        if (WKFL_frameQuitting(&p->f)) {
            ILB_LOG(OSA_LOG_INFO, "%s: thread has exited\n", "ILB_algGetResultThrRun");
            break;
        }
        ivs_handle_t* h = p->f.handle;
        int32_t count = 0;
        zvivs_vds_result_t** list = nullptr;
        int st = h->GetResults(h, &count, &list);
        if (st != 0) {
            ILB_LOG(OSA_LOG_DBG, "GetResults: Fail [%d], continue\n", st);
            continue;
        }
        OSA_mutexLock(p->lock);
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
        OSA_mutexUnlock(p->lock);
        if (h->ReleaseResults(h, count, list) != 0)
            ILB_LOG(OSA_LOG_ERR, "ReleaseResults: Fail [%d], print only\n", -1);
    }
    __atomic_store_n(&p->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- callbacks -------------------------------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* p = static_cast<Ilb*>(user);
    if (p == nullptr || images == nullptr) {
        ILB_LOG(OSA_LOG_ERR, p == nullptr ? "Parameter [pObj] is Null, return\n"
                                          : "Parameter [image] is Null, return\n");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* fi = images[i] != nullptr ? static_cast<FrameInfo*>(images[i]->priv) : nullptr;
        if (fi == nullptr) continue;
        if (fi->refs > 1) {
            fi->refs--;
            continue;
        }
        fi->refs = 0;
        releaseVideo(p, fi->desc.frmSeq);
        if (UTILS_memPoolPut(p->framePool, fi) != 0)
            ILB_LOG(OSA_LOG_ERR, "UTILS_memPoolPut: Fail [%d], return\n", -1);
    }
    return 0;
}

int32_t processDoneCb(void* user) {
    auto* p = static_cast<Ilb*>(user);
    if (p == nullptr || p->f.comm.resultTask.hSem == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->ilbResultTask.hGetResultSem] is Null, return\n");
        return -1;
    }
    return WKFL_framePostDone(&p->f);
}

int32_t inputSignalCb(void*, void*) {
    return 0;
}

// ---- commands ----------------------------------------------------------------------------------
int updateRule(Ilb* p, const uint8_t* b) {
    std::memcpy(p->iset, b, ILB_ISET_BYTES);
    std::memset(p->rules, 0, sizeof p->rules);
    std::memset(p->regions, 0, sizeof p->regions);
    std::memset(p->funcs, 0, sizeof p->funcs);
    const uint32_t count = rd32(b);
    uint32_t n = 0;
    for (uint32_t i = 0; i < ILB_RULES_MAX && i < count && n < ILB_RULES_MAX; ++i) {
        const uint8_t* e = b + 4 + ILB_RULE_ENTRY_BYTES * i;
        if (rd32(e + 8) != ILB_RULE_TYPE) {
            ILB_LOG(OSA_LOG_WARN, "Invalid ruleType: %d\n", static_cast<int>(rd32(e + 8)));
            continue;
        }
        uint8_t* fn = p->funcs[n];
        uint8_t* rg = p->regions[n];
        uint8_t* rr = p->rules[n];
        wr32(fn, 256), wr32(fn + 4, ILB_RULE_TYPE), wr32(fn + 8, rd32(e + 4)),
            wr32(fn + 12, rd32(e));
        wr32(fn + 16, rd32(e + 12)), wr32(fn + 20, rd32(e + 16)), wr32(fn + 24, rd32(e + 20));
        uint32_t types = rd32(e + 148);
        if (types > 7) types = 7;
        wr32(fn + 172, types);
        std::memcpy(fn + 176, e + 152, 4 * types);
        ILB_LOG(
            OSA_LOG_INFO,
            "%s, rule information, [sensity: %d] [first alarm time: %d] [repeat alarm time: %d]\n",
            "ILB_updateRule", static_cast<int>(rd32(e + 12)), static_cast<int>(rd32(e + 16)),
            static_cast<int>(rd32(e + 20)));
        for (uint32_t k = 0; k < types; ++k)
            ILB_LOG(OSA_LOG_INFO, "%s, rule object information, [type: %d]\n", "ILB_updateRule",
                    static_cast<int>(rd32(e + 152 + 4 * k)));
        wr32(rg, 160);
        std::memcpy(rg + 4, e + 24, 124);
        if (rd32(rg + 4) > 30) wr32(rg + 4, 30);  // the record holds 30 points
        wr32(rr, 224), wr32(rr + 4, rd32(e + 4)), wr32(rr + 8, 1), wr32(rr + 12, rd32(e));
        wrPtr(rr + 16, rg);
        wr32(rr + 24, 1);
        wrPtr(rr + 32, fn);
        ILB_LOG(OSA_LOG_INFO, "%s: [ruleId: %d] [ruleType: %d] [ruleEnable: %d]\n",
                "ILB_updateRule", static_cast<int>(rd32(e + 4)), 1, static_cast<int>(rd32(e)));
        ++n;
    }
    ivs_handle_t* h = p->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(n),
                                      reinterpret_cast<zvivs_rule_cfg_t*>(p->rules));
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "UpdateRuleInfo: Fail [%d], return\n", st);
        ILB_LOG(OSA_LOG_WARN, "ILB_updateRule: Fail [%d], print only\n", st);
    }
    flushObjs(p);
    if (p->started != 1) {
        p->started = 1;
        p->skip = 1;
        setDefaultFormat(p);
    }
    ILB_LOG(OSA_LOG_INFO, "%s accomplish\n", "ILB_cmdIsetFunc");
    return 0;
}

int debugCmd(int argc, char** argv, void* user) {
    auto* p = static_cast<Ilb*>(user);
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
    ILB_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    ILB_LOG(OSA_LOG_INFO,
            "help info:                                                             \n");
    ILB_LOG(OSA_LOG_INFO,
            "-----------------------------------------------------------------------\n");
    ILB_LOG(OSA_LOG_INFO,
            "alg    [-cmd]  : alg                                                   \n");
    ILB_LOG(OSA_LOG_INFO,
            "-----------------------------------------------------------------------\n");
    return 0;
}

int ctrlVideo(Ilb* p, uint32_t code) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpControl == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->subIliparam.OpControl] is Null, return\n");
        return -1;
    }
    ILB_LOG(OSA_LOG_INFO, code == SI_CTRL_START ? "%s: start yuv\n" : "%s: stop yuv\n",
            "ILB_ctrlVideoData");
    int st = sp.OpControl(sp.service, code);
    if (st != 0) ILB_LOG(OSA_LOG_ERR, "OpControl: Fail [%d], return\n", st);
    return st;
}

// ---- set-up and teardown ---------------------------------------------------------------------
// Joins the thread, destroys the plug-in (it hands back what it holds), then frees.
int teardown(Ilb* p) {
    int rc = 0;
    if (p->f.threadStarted) WKFL_frameStopThread(&p->f);
    if (p->f.dbgRegistered && WKFL_frameDebugUnRegister(&p->f) != 0) {
        ILB_LOG(OSA_LOG_ERR, "IVF_debugUnRegister: Fail [%d], print only\n", -1);
        rc |= -1;
    }
    int st = WKFL_vdsDestroy(&p->f);
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "Destroy: Fail [%d], return\n", st);
        ILB_LOG(OSA_LOG_ERR, "ILB_algVdsDeInit: Fail [%d], return\n", st);
        return -1;  // the plug-in may still call back: everything it can reach stays
    }
    st = WKFL_vdsUnInit(&p->f);
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "pVdsUnInit: Fail [%d], return\n", st);
        rc |= st;
    } else {
        ILB_LOG(OSA_LOG_INFO, "%s accomplish\n", "ILB_algVdsDeInit");
    }
    WKFL_frameDeleteSem(&p->f);
    if (p->objPool != nullptr) {
        flushObjs(p);
        UTILS_memPoolDel(p->objPool);
    }
    if (p->framePool != nullptr) UTILS_memPoolDel(p->framePool);
    WKFL_frameSlotsFree(&p->f);
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    p->f.magic = 0;
    p->~Ilb();
    OSA_memUFree(p);
    return rc;
}

int algInit(Ilb* p) {
    const ANLS_PD_ILB_CFG& c = p->f.pdCfg.u.ilb;
    int st = WKFL_vdsOpen(&p->f, c.algFilePath, 1);
    if (st != 0) {
        ILB_LOG(OSA_LOG_ERR, "ADL_vdsOpen: Fail [%d], return\n", st);
        return -1;
    }
    if ((st = WKFL_vdsSetCfgFile(&p->f, c.cfgFilePath)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "pVdsSetCfgFile: Fail [%d], return\n", st);
        return -1;
    }
    if ((st = WKFL_vdsInit(&p->f)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "pVdsInit: Fail [%d], return\n", st);
        return -1;
    }
    if ((st = WKFL_vdsGetCap(&p->f)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "pVdsGetCap: Fail [%d], return\n", st);
        return -1;
    }
    if ((st = WKFL_vdsCreateHandle(&p->f)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "pVdsCreateHandle: Fail [%d], return\n", st);
        ILB_LOG(OSA_LOG_ERR, "ILB_vdsHandleCreate: Fail [%d], return\n", st);
        return -1;
    }
    ivs_handle_t* h = p->f.handle;
    if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr ||
        h->ProcessImageMulti == nullptr || h->RegProcessDoneCallBack == nullptr ||
        h->RegReleaseImageCallBack == nullptr || h->RegInputSignalCallback == nullptr ||
        h->common.SetEnable == nullptr || h->common.UpdateRuleInfo == nullptr ||
        h->common.UpdateAlgorithmInfo == nullptr || h->common.Destroy == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "pVdsCreateHandle: Fail\n");
        return -1;
    }
    if ((st = WKFL_vdsRegister(&p->f, 536, reinterpret_cast<void*>(releaseImgCb))) != 0 ||
        (st = WKFL_vdsRegister(&p->f, 528, reinterpret_cast<void*>(processDoneCb))) != 0 ||
        (st = WKFL_vdsRegister(&p->f, 544, reinterpret_cast<void*>(inputSignalCb))) != 0) {
        ILB_LOG(OSA_LOG_ERR, "ILB_vdsHandleCreate: Fail [%d], return\n", st);
        return -1;
    }
    zvivs_vds_algorithm_cmd_t init{};
    init.head.byte_size = 128;
    init.head.type = 0x2000;
    if ((st = h->common.UpdateAlgorithmInfo(&h->common, &init.head)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], return\n", st);
        return -1;
    }
    if ((st = h->common.SetEnable(&h->common, 1)) != 0) {
        ILB_LOG(OSA_LOG_ERR, "SetEnable: Fail [%d], return\n", st);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int WKFL_ilbCreate(const SubIliParam* param, void** handle) {
    if (param == nullptr || handle == nullptr) {
        ILB_LOG(OSA_LOG_ERR, param == nullptr ? "Parameter [pParam] is Null, return\n"
                                              : "Parameter [phWkf] is Null, return\n");
        return -1;
    }
    void* mem = OSA_memUCallocAlign(sizeof(Ilb), 0);
    if (mem == nullptr) {
        ILB_LOG(OSA_LOG_ERR, "Parameter [pObj] is Null, return\n");
        return -1;
    }
    auto* p = new (mem) Ilb();
    p->head.next = p->head.prev = &p->head;
    WKFL_frameInit(&p->f, &kIlbConst, param);
    int rc = WKFL_frameReadCfg(&p->f);
    if (rc != 0 || setDefaultFormat(p) != 0) {
        ILB_LOG(
            OSA_LOG_ERR,
            rc == -2 ? "ANLS_svcCfgGet: Fail [%d], goto\n" : "ANLS_pdCfgGetInfo: Fail [%d], goto\n",
            rc);
        p->~Ilb();
        OSA_memUFree(p);
        return -1;
    }
    auto fail = [&](const char* msg) {
        ILB_LOG(OSA_LOG_ERR, msg, -1);
        teardown(p);
        return -1;
    };
    if (algInit(p) != 0) return fail("ILB_algInit: Fail [%d], goto\n");
    UTILS_MEMPOOL_PARAM fp{120, kBuffers, {}}, op{48, ILB_TRACKED_MAX, {}};
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        return fail("ILB_CreateResources: Fail [%d], goto\n");
    }
    if (WKFL_frameSlotsInit(&p->f, WKFL_FRAME_REC_SIZE, ILB_RESULT_SIZE) != 0 ||
        UTILS_memPoolCreate(&fp, &p->framePool) != 0 ||
        UTILS_memPoolCreate(&op, &p->objPool) != 0 ||
        WKFL_frameStartThread(&p->f, resultThread, p) != 0)
        return fail("ILB_CreateResources: Fail [%d], goto\n");
    if (WKFL_frameDebugRegister(&p->f, debugCmd) != 0)
        return fail("IVF_debugRegister: Fail [%d], goto\n");
    *handle = p;
    ILB_LOG(OSA_LOG_INFO, "%s accomplish\n", "WKFL_ilbCreate");
    return 0;
}

int WKFL_ilbDelete(void* handle) {
    Ilb* p = checked(handle);
    if (p == nullptr) return -1;
    int rc = ctrlVideo(p, SI_CTRL_PAUSE);
    if (rc != 0) ILB_LOG(OSA_LOG_ERR, "ILB_ctrlVideoData: Fail [%d], print only\n", rc);
    rc |= teardown(p);
    return rc;
}

int WKFL_ilbConfig(void* handle, void* msg) {
    Ilb* p = checked(handle);
    if (p == nullptr || msg == nullptr) return -1;
    auto* hdr = static_cast<IVF_CMD_HDR*>(msg);
    const auto* b = reinterpret_cast<const uint8_t*>(hdr + 1);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    int rc = 0;
    OSA_mutexLock(p->lock);
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'):
            if (hdr->bodyLen < 4) {
                rc = -1;
                break;
            }
            if (p->f.handle == nullptr) {
                ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
                rc = -1;
                break;
            }
            p->enable.store(rd32(b));
            if (ctrlVideo(p, p->enable.load() ? SI_CTRL_START : SI_CTRL_PAUSE) != 0)
                ILB_LOG(OSA_LOG_WARN, "ILB_ctrlVideoData: Fail [%d], print only\n", -1);
            ILB_LOG(OSA_LOG_INFO, "%s accomplish, enable is %d\n", "ILB_cmdIvenFunc",
                    static_cast<int>(p->enable.load()));
            break;
        case IVF_TAG('I', 'S', 'E', 'T'):
            if (hdr->bodyLen < ILB_ISET_BYTES) {
                ILB_LOG(OSA_LOG_ERR, "ISET body of %u bytes, %u expected\n", hdr->bodyLen,
                        ILB_ISET_BYTES);
                rc = -1;
                break;
            }
            if (p->f.handle == nullptr) {
                ILB_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
                rc = -1;
                break;
            }
            rc = updateRule(p, b);
            break;
        case IVF_TAG('S', 'F', 'M', 'T'):
            if (hdr->bodyLen < 8) {
                rc = -1;
                break;
            }
            p->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(rd32(b));
            p->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(rd32(b + 4));
            rc = setDefaultFormat(p);
            if (rc != 0) ILB_LOG(OSA_LOG_ERR, "ILB_setDefaultFormat: Fail [%d], print only\n", rc);
            break;
        default:
            break;
    }
    OSA_mutexUnlock(p->lock);
    ILB_LOG(OSA_LOG_INFO, "WKFL_ilbConfig accomplish, config command is: [%s]\n", t);
    return rc;
}

int WKFL_ilbGetResultSize(void* handle) {
    Ilb* p = checked(handle);
    if (p == nullptr) return 0;
    if (p->f.svcCfg.viGrpCfg.inDataNum == 0) {
        ILB_LOG(OSA_LOG_ERR, "ViGrp config error\n");
        return 0;
    }
    return static_cast<int>(ILB_RESULT_SIZE);
}

int WKFL_ilbProcess(void* handle, void* frame) {
    Ilb* p = checked(handle);
    if (p == nullptr || frame == nullptr) return -1;
    const auto* d = static_cast<const WKFL_FRAME_REC*>(frame);
    OSA_mutexLock(p->lock);
    auto release = [&]() {
        releaseVideo(p, d->frmSeq);
        OSA_mutexUnlock(p->lock);
        return 0;
    };
    if (p->enable.load() == 0) {
        ILB_LOG(OSA_LOG_DBG, "%s: the illegal intelligence is disabled\n", "WKFL_ilbProcess");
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
    int st = -1;
    if (d->width == 0 || d->height == 0) {
        ILB_LOG(OSA_LOG_WARN, "Invalid image, width: %d, height: %d\n", d->width, d->height);
    } else if (d->format != ZVOP_YUV_FMT_NV21 || d->virAddr == 0) {
        ILB_LOG(OSA_LOG_WARN, "No supported image format\n");
    } else {
        zvivs_pic_v2_t img;
        WKFL_scenePicture(d, p->f.svcCfg.viGrpCfg.fixedFps * 100u, fi, &img);
        zvivs_pic_v2_t* list[1] = {&img};
        ivs_handle_t* h = p->f.handle;
        st = h->ProcessImageMulti(h, 1, list, nullptr);
        if (st != 0) ILB_LOG(OSA_LOG_ERR, "ProcessImageMulti: Fail [%d], return\n", st);
    }
    if (st == 0) {
        OSA_mutexUnlock(p->lock);
        return 0;
    }
    ILB_LOG(OSA_LOG_ERR, "WKFL_ilbProcess: Fail [%d], print only\n", st);
    UTILS_memPoolPut(p->framePool, fi);
    return release();
}

int WKFL_ilbGetResult(void* handle, void* out, int32_t waitMs) {
    Ilb* p = checked(handle);
    if (p == nullptr || out == nullptr) return -1;
    return WKFL_frameGetResult(&p->f, out, waitMs);
}

const WkfBox* WKFL_ilbRow(void) {
    static const WkfBox row = [] {
        WkfBox r = WKFL_sceneRow(WKFL_ilbCreate, WKFL_ilbDelete, WKFL_ilbConfig,
                                 WKFL_ilbGetResultSize, WKFL_ilbProcess, WKFL_ilbGetResult, 0x2);
        return r;
    }();
    return &row;
}

}  // extern "C"
