// The traffic-facility (TFOM) workflow, row 23 of the workflow table, scene 193: it compares live
// frames with a base picture inside the regions of two rule kinds. Only one frame in ten goes to
// the plug-in, with the base picture and the rule list of the kind whose turn it is; rules of
// both kinds alternate frame by frame. Result data: workflow_tfom.h.
#include "app/workflows/workflow_tfom.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/common_dec.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/jpeg/JpegEncoder.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/algplugins/zvivs_tfom.h"
#include "platform/path/CameraPath.h"
#include "platform/sdk/zvop_mem.h"
#include "shared/vds/zvivs_vds_rule_info.h"

// Gives the workflow one logging name, so a change of its log route is made here and not at the
// call sites.
#define TFOM_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x4d4f4654u;  // "TFOM"
// The same count sizes the frame array and yuvQue, so the queue has room for a full set of slots
// when each is queued once. slotOf also uses it as the bound for pointers coming back from the
// plug-in.
constexpr uint16_t kSlots = 12;
// Passed with kIdleSleepMs to the idle wait of pauseForChange: 50 rounds of 200 ms make 10,000 ms.
constexpr int kIdleRounds = 50;
constexpr uint32_t kIdleSleepMs = 200;
// Alarm items of one result that can still add something: 24 sections of 32 objects.
constexpr uint32_t kAlarmsMax = TFOM_SECTIONS_MAX * TFOM_SECTION_OBJS;

// The plug-in's result records, as far as the workflow reads them.
struct PlugResult {
    // The reserved fields only hold the distance to the next used field. Their sizes follow from
    // the offsets: alarmNr begins at 16 because 16 bytes stand before it.
    uint8_t reserved0[16];
    int32_t alarmNr;  // 16
    uint8_t reserved20[4];
    const uint8_t* alarms;  // 24
    int32_t objNr;          // 32
    uint8_t reserved36[4];
    const uint8_t* objs;  // 40
    uint8_t reserved48[8];
    const void* frame;  // 56: the frame's head element
};
// These records are copied byte for byte out of plug-in memory, so a shifted field would read
// wrong data without any error at run time. The assertion turns such a shift into a build failure;
// a new field has to come out of a reserved range.
static_assert(sizeof(PlugResult) == ZVIVS_TFOM_RES_BYTES &&
                  offsetof(PlugResult, alarmNr) == ZVIVS_TFOM_RES_ALARM_NR &&
                  offsetof(PlugResult, alarms) == ZVIVS_TFOM_RES_ALARMS &&
                  offsetof(PlugResult, objNr) == ZVIVS_TFOM_RES_OBJ_NR &&
                  offsetof(PlugResult, objs) == ZVIVS_TFOM_RES_OBJS &&
                  offsetof(PlugResult, frame) == ZVIVS_TFOM_RES_FRAME,
              "plug-in result data");
// One alarm of the array at PlugResult::alarms. With 8-byte pointers the ten object pointers fill
// bytes 16 to 95, which puts the rule pointer at 96. The stride between alarms is the whole 312
// bytes, reserved tail included.
struct PlugAlarm {
    uint8_t reserved0[8];
    uint32_t objNr;  // 8
    uint8_t reserved12[4];
    const uint8_t* objs[ZVIVS_TFOM_ALARM_OBJ_MAX];  // 16
    const uint8_t* rule;                            // 96: its id at 4
    uint8_t reserved104[208];
};
static_assert(sizeof(PlugAlarm) == ZVIVS_TFOM_ALARM_BYTES &&
                  offsetof(PlugAlarm, objNr) == ZVIVS_TFOM_ALARM_OBJ_NR &&
                  offsetof(PlugAlarm, objs) == ZVIVS_TFOM_ALARM_OBJS &&
                  offsetof(PlugAlarm, rule) == ZVIVS_TFOM_ALARM_RULE,
              "plug-in alarm");
// Used for two sources: the objects an alarm points to one by one, and the contiguous array at
// PlugResult::objs, which is walked in steps of this record's size.
struct PlugObject {
    uint8_t reserved0[4];
    uint32_t id;           // 4
    int16_t l, t, r, b;    // 8
    uint32_t type, state;  // 16, 20
    uint8_t reserved24[192];
};
static_assert(sizeof(PlugObject) == ZVIVS_TFOM_OBJ_BYTES && offsetof(PlugObject, id) == 4 &&
                  offsetof(PlugObject, l) == 8 && offsetof(PlugObject, type) == 16 &&
                  offsetof(PlugObject, state) == 20,
              "plug-in object");

// The records a frame is handed in with: the data-list elements (a head element and the base,
// live and algorithm elements it points to), the algorithm data record, its kind record and the
// rule-list head.
struct ListElem {
    // One layout serves both the list head and its elements, so word8 and ref change their meaning
    // with the role. fillSlot sets word8 to 3 in the head but to a data kind in an element.
    uint32_t size;  // ZVIVS_TFOM_ELEM_BYTES
    uint32_t reserved4;
    uint32_t word8;  // the head's element count, an element's kind
    uint32_t reserved12;
    const void* ref;  // 16: the head's first element, an element's record
    // fillSlot stores the slot's own address here, and the plug-in's callbacks and results lead
    // back to the slot through it by way of slotOf.
    void* priv;       // 24: the head's host pointer
    uint8_t reserved32[32];
};
static_assert(sizeof(ListElem) == ZVIVS_TFOM_ELEM_BYTES &&
                  offsetof(ListElem, word8) == ZVIVS_TFOM_HEAD_COUNT &&
                  offsetof(ListElem, word8) == ZVIVS_TFOM_ELEM_TYPE &&
                  offsetof(ListElem, ref) == ZVIVS_TFOM_HEAD_FIRST &&
                  offsetof(ListElem, ref) == ZVIVS_TFOM_ELEM_REC &&
                  offsetof(ListElem, priv) == ZVIVS_TFOM_HEAD_PRIV,
              "data-list element");
struct KindRec {
    uint32_t size;  // 128
    uint32_t reserved4;
    uint32_t kind;  // 8
    uint8_t reserved12[116];
};
static_assert(sizeof(KindRec) == 128 && offsetof(KindRec, kind) == 8, "kind record");
// The plug-in sees the rules of a RuleList through this head: rules points at the array in the
// same RuleList and count repeats its number of used entries.
struct RuleListHead {
    uint32_t size;  // 128
    uint32_t reserved4;
    const zvivs_rule_cfg_t* rules;  // 8
    uint32_t count;                 // 16
    uint8_t reserved20[108];
};
static_assert(sizeof(RuleListHead) == 128 &&
                  offsetof(RuleListHead, rules) == ZVIVS_TFOM_LIST_RULES &&
                  offsetof(RuleListHead, count) == ZVIVS_TFOM_LIST_COUNT,
              "rule-list head");
// Ties a frame to its kind record and rule list by pointer, so both have to stay in place and
// unchanged while the frame is in the plug-in's hands.
struct AlgData {
    uint32_t size;  // 256
    uint32_t reserved4;
    const KindRec* kind;  // 8
    uint32_t one;         // 16
    uint8_t reserved20[12];
    const RuleListHead* rules;  // 32
    uint8_t reserved40[40];
    uint32_t frmSeq;  // 80
    uint32_t fps100;  // 84
    uint8_t reserved88[168];
};
static_assert(sizeof(AlgData) == 256 && offsetof(AlgData, kind) == ZVIVS_TFOM_ALG_KIND &&
                  offsetof(AlgData, one) == 16 &&
                  offsetof(AlgData, rules) == ZVIVS_TFOM_ALG_RULES &&
                  offsetof(AlgData, frmSeq) == ZVIVS_TFOM_ALG_SEQ &&
                  offsetof(AlgData, fps100) == ZVIVS_TFOM_ALG_FPS,
              "algorithm data record");
// A result item: its result data at 8.
struct PlugItem {
    uint8_t reserved0[ZVIVS_TFOM_ITEM_DATA];
    const void* data;
};

// A plug-in record at an address of its own (copied: nothing is assumed of its alignment).
template <class T>
T plugRec(const void* p) {
    // The copy is shallow: pointers inside it still lead into the plug-in's memory and may be
    // followed only as long as the plug-in keeps the record. T has to be trivially copyable for
    // memcpy to be valid.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Entry k of the rules, regions, params, ids and types arrays belongs to the same rule. The head
// points into this very object and frames point at the head, so a RuleList has to be filled in
// place; a copied one would still refer to the rules of its source.
struct RuleList {
    zvivs_rule_cfg_t rules[TFOM_LIST_RULES];
    RuleListHead head;
    zvivs_alert_region_info_t regions[TFOM_LIST_RULES];
    zvivs_funcfg_iaa_common_region_t params[TFOM_LIST_RULES];
    // Kept equal to head.count by takeRule: chooseRules and ruleTypeOf go by this one, the plug-in
    // is given the other.
    uint32_t count;
    uint8_t ids[TFOM_LIST_RULES];
    uint8_t types[TFOM_LIST_RULES];
};

// One frame in the plug-in's hands with every record its data list points to.
struct FrameSlot {
    // Jiffies time of the hand-in, used for the cost print; it is 0 when that print was off as the
    // frame came in.
    uint64_t stamp;
    // The slot's own copy of the channel's frame record. The live image's priv points here, and
    // its frmSeq is what returns the frame to the channel after feed has ended.
    WKFL_FRAME_REC desc;
    AlgData alg;
    // The live frame; imgB is the base picture. fillSlot lists the base first, so the order of
    // these fields is not the order of the data list.
    zvivs_pic_v2_t imgA;
    zvivs_pic_v2_t imgB;
    KindRec kind;
    ListElem head;
    ListElem elems[3];
    void* list[1];
    // Decides who owns the slot. Whoever swaps it from 1 to 0 returns the frame and requeues the
    // slot, which settles the race between feed's refusal path and releaseMultiCb without f.lock.
    uint32_t inPlugin;  // 1 from the hand-in until the plug-in gives it back
};

// State shared by feed, the configuration commands, the result thread and the plug-in's callbacks.
// f.lock guards enable, the rule lists, processMode, the decoded picture's description and the in
// and out counters; slot ownership goes through yuvQue and the atomic inPlugin flag instead.
struct Tfom {
    WKFL_FRAME f;  // first: its magic is the module's
    alignas(8) uint8_t initCmd[128];
    RuleList lists[2];  // type 1 (kind 18), type 2 (kind 19)
    COMMON_DEC_HANDLE dec;
    uint32_t enable;
    // Raw copy of the last accepted "ISET" body, zero-filled behind a shorter one. convertBatch
    // takes the id and type for a result without alarms from it.
    uint8_t iset[TFOM_ISET_BYTES];
    // The rule kind whose turn it is, 1 or 2. chooseRules moves it on for each frame it serves,
    // and cmdRules sets it anew with the rules.
    uint32_t processMode;
    uint8_t pcfg[TFOM_PCFG_BYTES];
    // Size asked for by the last "PCFG" that passed its checks, kept to tell whether the decoder
    // has to be rebuilt. It is separate from picW and picH, which come from the decoded file.
    uint32_t pcfgW, pcfgH;
    uint8_t* fileBuf;
    uint32_t fileLen;
    // Description of the picture in the platform block. A picFmt of 0 stands for no usable picture
    // and makes fillSlot refuse frames.
    uint16_t picW, picH, picStride, picFmt;
    uint64_t blockPhy;
    void* blockVir;
    OSA_QueHndl yuvQue;
    FrameSlot* frames;
    // frameCnt counts frames seen while enabled, for the one-in-ten choice. algIn rises when the
    // plug-in accepts a frame and algOut when its result is taken up, so equal values mean that
    // nothing is outstanding.
    uint32_t frameCnt, algIn, algOut;
    volatile uint8_t prYuv, prCost, prInOut;
};

// Hands a frame back to the channel by its sequence number. The slot serves the cost print alone
// and may be null, as it is for frames that did not stay with the plug-in. Without a release hook
// the result is -1.
int releaseFrame(Tfom* t, const FrameSlot* s, uint32_t frmSeq) {
    const SubIliParam& sp = t->f.param;
    int rc = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, frmSeq) : -1;
    if (t->prCost && s != nullptr)
        TFOM_LOG(OSA_LOG_INFO, "[TFOM][chn:%d] release frmSeq:%d, process pts:%llu ms.\n",
                 static_cast<int>(t->f.chn), static_cast<int>(frmSeq),
                 static_cast<unsigned long long>(OSA_getTimeOfJiffies() - s->stamp));
    return rc;
}

int setDefaultFormat(Tfom* t) {
    TFOM_LOG(OSA_LOG_INFO, "[TFOM][chn:%d] setDefaultFormat fps:%d.\n", static_cast<int>(t->f.chn),
             static_cast<int>(t->f.svcCfg.viGrpCfg.fixedFps));
    return WKFL_frameSetSvcFormat(&t->f);
}

// Passes a start or pause code to the channel; a missing control hook counts as failure and gives
// -1.
int ctrlVideoData(Tfom* t, uint32_t code) {
    const SubIliParam& sp = t->f.param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : -1;
}

// Turns a pointer from the plug-in back into a slot only if it is the exact start of one. With S
// as the slot size, base + 2S yields the third slot, while base + 2S + 8 and base + 12S yield
// null. The test works on integers because ordering pointers to unrelated objects has no defined
// result.
FrameSlot* slotOf(const Tfom* t, const void* priv) {
    if (priv == nullptr || t->frames == nullptr) return nullptr;
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(t->frames);
    if (p < base || p >= base + sizeof(FrameSlot) * kSlots || (p - base) % sizeof(FrameSlot) != 0)
        return nullptr;
    return static_cast<FrameSlot*>(const_cast<void*>(priv));
}

// The stored rule's type by id (both lists), -1 when no stored rule has it.
int ruleTypeOf(void* user, uint32_t ruleId) {
    const auto* t = static_cast<const Tfom*>(user);
    // The list of kind 1 is searched first, so an id stored under both kinds is reported as kind
    // 1. convertBatch runs this under f.lock, which keeps cmdRules from rewriting the lists during
    // the search.
    for (const RuleList& l : t->lists)
        for (uint32_t i = 0; i < l.count; ++i)
            if (l.ids[i] == ruleId) return l.types[i];
    return -1;
}

// ---- plug-in callbacks ----------------------------------------------------------------------
int32_t releaseMultiCb(void* user, void** heads, int32_t count) {
    // Runs without f.lock: feed holds that lock across its call into the plug-in, and a release
    // made from inside that call could otherwise block.
    auto* t = static_cast<Tfom*>(user);
    if (t == nullptr || heads == nullptr) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] release img pObj is null.\n");
        return -1;
    }
    // Errors are gathered with OR, so one bad entry turns the result to -1 while the remaining
    // frames still go back.
    int rc = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (heads[i] == nullptr) continue;
        FrameSlot* s = slotOf(t, plugRec<ListElem>(heads[i]).priv);
        if (s == nullptr) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] release img app_priv is not ours\n");
            rc |= -1;
            continue;
        }
        // A frame the plug-in gives back twice goes back to the channel once.
        if (__atomic_exchange_n(&s->inPlugin, 0u, __ATOMIC_ACQ_REL) == 0) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] frmSeq:%u released twice\n", s->desc.frmSeq);
            rc |= -1;
            continue;
        }
        // The order matters here: the frame is returned while the slot still belongs to this
        // callback. Once the slot is in yuvQue, feed may take it and overwrite desc, and the
        // sequence number read from it would be another frame's.
        rc |= releaseFrame(t, s, s->desc.frmSeq);
        if (OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE) != 0) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] OSA_quePut fail!\n");
            rc |= -1;
        }
    }
    return rc;
}

// Reports a finished frame through WKFL_framePostDone and leaves fetching and converting to
// resultThread, so the plug-in's calling thread is not held up by f.lock or a full result queue.
int32_t processDoneCb(void* user) {
    auto* t = static_cast<Tfom*>(user);
    if (t == nullptr || WKFL_framePostDone(&t->f) != 0) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] process done, pObj or sem is null\n");
        return -1;
    }
    return 0;
}

// ---- result thread --------------------------------------------------------------------------
void convertBatch(Tfom* t, void** items, int32_t count) {
    // Called with f.lock held. The way from an item to its slot is item, result data, head
    // element, priv; each pointer is tested before the next record is read, and a broken link ends
    // the batch.
    for (int32_t i = 0; i < count; ++i) {
        const void* data = items[i] != nullptr ? plugRec<PlugItem>(items[i]).data : nullptr;
        const void* frame = data != nullptr ? plugRec<PlugResult>(data).frame : nullptr;
        if (frame == nullptr) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] pframe is null\n");
            return;
        }
        const FrameSlot* fs = slotOf(t, plugRec<ListElem>(frame).priv);
        if (fs == nullptr) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] app_priv is null\n");
            return;
        }
        // Counted before a result buffer is sought, so a result dropped for want of a buffer still
        // balances algIn and pauseForChange does not wait for it.
        t->algOut++;
        if (t->prInOut)
            TFOM_LOG(OSA_LOG_INFO, "[TFOM] algIn:%d, algOut:%d, frameSeq:%d\n",
                     static_cast<int>(t->algIn), static_cast<int>(t->algOut),
                     static_cast<int>(fs->desc.frmSeq));
        WKFL_SLOT* r = WKFL_frameSlotTake(&t->f, 0);
        if (r == nullptr) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] get frame buffer fail\n");
            return;
        }
        std::memcpy(r->desc, &fs->desc, WKFL_FRAME_REC_SIZE);
        // Clears the whole buffer because the converted result is usually shorter than it, and a
        // reused buffer would otherwise carry old bytes behind the new length.
        std::memset(r->result, 0, TFOM_RESULT_SIZE);
        uint32_t opened = 0;
        // The "ISET" body starts with a four-byte count, so offsets 4 + 1 and 4 + 2 are bytes 1
        // and 2 of its first rule entry. They become the id and type of the default section when
        // the result has no usable alarm.
        r->resultLen = WKFL_tfomConvert(data, fs->desc.frmSeq, OSA_getCurTimeInMsec(), ruleTypeOf,
                                        t, t->iset[4 + 1], t->iset[4 + 2],
                                        static_cast<uint8_t*>(r->result), &opened);
        r->rztFlags = 2;
        // opened counts alarm sections, not the default one, so a result without alarms asks for
        // no snapshot.
        if (opened > 0) {
            const SubIliParam& sp = t->f.param;
            if (sp.OpNonRtResultHook != nullptr) sp.OpNonRtResultHook(sp.service, fs->desc.frmSeq);
            TFOM_LOG(OSA_LOG_INFO, "[TFOM] Send Snap, frmSeq:%d\n",
                     static_cast<int>(fs->desc.frmSeq));
        }
        // A full queue is waited on with a timeout of 1000. If the put still fails, the buffer has
        // to go back through WKFL_frameSlotGive, or it would be lost to later results.
        if (OSA_quePut(t->f.comm.hFrameQueFull, r, 1000) != 0) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] OSA_quePut fail!\n");
            WKFL_frameSlotGive(&t->f, r);
        }
    }
}

// Waits on the task's semaphore, fetches one result per wake-up, converts it under f.lock and
// gives it back to the plug-in. A failed fetch or an empty one just goes back to waiting.
int resultThread(void* arg) {
    auto* t = static_cast<Tfom*>(arg);
    ivs_handle_t* h = t->f.handle;
    // GET_MULTI is among kNeeds and is called untested; RELEASE_MULTI is not, which is why that
    // pointer is checked before use.
    auto getMulti =
        ZVIVS_SLOT(ZVIVS_TFOM_GetMultiFn, static_cast<void*>(h), ZVIVS_TFOM_SLOT_GET_MULTI);
    auto releaseMulti =
        ZVIVS_SLOT(ZVIVS_TFOM_ReleaseMultiFn, static_cast<void*>(h), ZVIVS_TFOM_SLOT_RELEASE_MULTI);
    while (true) {
        if (OSA_semPend(t->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] OSA_semPend fail\n");
            continue;
        }
        // Looked at only after a successful wait, so stopping the thread takes both the quit flag
        // and a post of the semaphore.
        if (WKFL_frameQuitting(&t->f)) {
            TFOM_LOG(OSA_LOG_INFO, "[TFOM] TFOM_getAlgResultThrFunc will exit\n");
            break;
        }
        // The array has one place, and count goes in as that capacity before it comes back as the
        // number of items.
        void* items[1] = {nullptr};
        int32_t count = 1;
        int rc = getMulti(h, &count, items, nullptr);
        if (rc != 0) {
            TFOM_LOG(OSA_LOG_ERR, "[alg tfom] GetMultiResults ret:%d.\n", rc);
            continue;
        }
        if (count <= 0) continue;
        if (count > 1) {
            // the list has room for one item; the plug-in keeps the others
            TFOM_LOG(OSA_LOG_WARN, "[TFOM] GetMultiResults count:%d cut to 1\n",
                     static_cast<int>(count));
            count = 1;
        }
        // The conversion needs the rule lists and counters to hold still. The result goes back to
        // the plug-in after it, since the conversion follows pointers into the plug-in's records.
        OSA_mutexLock(t->f.lock);
        convertBatch(t, items, count);
        OSA_mutexUnlock(t->f.lock);
        if (releaseMulti != nullptr && (rc = releaseMulti(h, count, items)) != 0)
            TFOM_LOG(OSA_LOG_ERR, "[alg tfom] ReleaseMultiResults ret:%d.\n", rc);
    }
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] get result task exit\n");
    // The thread's last access to the object. The release order makes its earlier writes visible
    // to a thread that reads the flag with acquire order, so nothing that touches t may be added
    // below.
    __atomic_store_n(&t->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- configuration --------------------------------------------------------------------------
uint32_t pauseForChange(Tfom* t) {
    // Clearing enable under the lock makes feed hand in no further frames, and then the
    // outstanding ones are waited for. The lock is dropped first because the result thread needs
    // it to raise algOut; waiting with it held would keep the counters apart. The caller passes
    // the returned value to restoreEnable once its change has succeeded.
    OSA_mutexLock(t->f.lock);
    const uint32_t old = t->enable;
    t->enable = 0;
    OSA_mutexUnlock(t->f.lock);
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] enable status: old:%d, new:%d\n", static_cast<int>(old), 0);
    WKFL_trafficIdleWait(t->f.lock, &t->algIn, &t->algOut, kIdleRounds, kIdleSleepMs, "[TFOM]");
    return old;
}

void restoreEnable(Tfom* t, uint32_t saved) {
    OSA_mutexLock(t->f.lock);
    t->enable = saved;
    OSA_mutexUnlock(t->f.lock);
}

int cmdEnable(Tfom* t, const uint8_t* b, uint32_t len) {
    if (len < 4) {
        TFOM_LOG(OSA_LOG_ERR, "TFOM[chn:%d] IVEN body too short:%u\n", static_cast<int>(t->f.chn),
                 len);
        return -1;
    }
    const uint32_t en = wkfl::bodyOf<uint32_t>(b, len);
    // The flag is set before the channel is told to start or pause, so frames arriving right after
    // a start are already accepted. It takes the lock so that feed sees either state whole.
    OSA_mutexLock(t->f.lock);
    t->enable = en;
    OSA_mutexUnlock(t->f.lock);
    // A refused control call is logged but does not undo the flag, and the command still reports
    // success.
    if (ctrlVideoData(t, en ? SI_CTRL_START : SI_CTRL_PAUSE) != 0)
        TFOM_LOG(OSA_LOG_ERR, "TFOM[chn:%d] TFOM_ctrlVideoData fail\n", static_cast<int>(t->f.chn));
    TFOM_LOG(OSA_LOG_INFO, "TFOM[chn:%d] IVEN success enable:%d\n", static_cast<int>(t->f.chn),
             static_cast<int>(en));
    return 0;
}

// Checks an "ISET" body before anything changes: the entries it names lie in the message and
// every region within its 30 points.
bool isetValid(const Tfom* t, const uint8_t* b, uint32_t len) {
    if (len < 4) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] ISET body too short:%u\n", len);
        return false;
    }
    uint32_t n = wkfl::bodyOf<uint32_t>(b, len);
    // Limits the count before it is multiplied, so a huge number in the message cannot wrap the
    // 32-bit length check that follows.
    if (n > TFOM_ISET_ENTRIES) n = TFOM_ISET_ENTRIES;
    if (len < 4 + n * TFOM_ENTRY_BYTES) {
        TFOM_LOG(OSA_LOG_ERR, "TFOM[chn:%d] ISET body %u bytes holds fewer than %u rules\n",
                 static_cast<int>(t->f.chn), len, n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const auto e = wkfl::bodyOf<TfomRuleEntry>(b + 4 + i * TFOM_ENTRY_BYTES, TFOM_ENTRY_BYTES);
        // Entries of other kinds are not checked for their points because cmdRules skips them
        // without reading their region.
        if ((e.kind == 1 || e.kind == 2) && e.pointNum > TFOM_REGION_POINTS) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] ruleId:%d region of %u points, at most %u\n",
                     static_cast<int>(e.ruleId), e.pointNum, TFOM_REGION_POINTS);
            return false;
        }
    }
    return true;
}

// Appends a rule at index l.count. The caller has to make sure that the list still has room, as
// cmdRules does, because no bound is tested here.
void takeRule(RuleList& l, const TfomRuleEntry& e) {
    const uint32_t k = l.count;
    WKFL_frameRegion(&l.regions[k], &e.pointNum);
    zvivs_funcfg_iaa_common_region_t& p = l.params[k];
    std::memset(&p, 0, sizeof p);
    p.head.byte_size = sizeof p;
    p.head.func_type = ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE;
    p.head.func_id = e.ruleId;
    p.head.func_en = e.enable;
    // Copies the four bytes as they are, without converting a value between the two field types.
    std::memcpy(&p.thresh_sec, &e.alarmThreshold, 4);
    std::memcpy(&p.repeat_sec, &e.repeatAlarmTime, 4);
    p.sensity = e.sensitivity;
    p.word172 = 8;  // the plug-in's own words
    p.word176 = 2;
    // This word tells the rule kinds apart for the plug-in: an entry of kind 1 gets 178 and one of
    // kind 2 gets 185.
    p.word180 = e.kind == 1 ? 178 : 185;
    // The rule is built from the addresses of its region and parameters in the same list, so those
    // entries have to stay where they are.
    WKFL_frameRule(&l.rules[k], e.ruleId, 1, e.enable, &l.regions[k], &p);
    l.ids[k] = e.ruleId;
    l.types[k] = e.kind;
    // Raised last, after entry k is complete, and copied to the head so that both counts agree.
    l.count = k + 1;
    l.head.count = l.count;
}

int cmdRules(Tfom* t, const uint8_t* b, uint32_t len) {
    // The body is checked before the pause, so a refused message leaves the old rules and the
    // enable state as they were.
    if (!isetValid(t, b, len)) return -1;
    // Frames in the plug-in's hands point at the list heads, so the lists are rewritten only after
    // hand-ins have stopped and the outstanding frames have been waited for.
    const uint32_t saved = pauseForChange(t);
    OSA_mutexLock(t->f.lock);
    std::memset(t->iset, 0, sizeof t->iset);
    std::memcpy(t->iset, b, len < sizeof t->iset ? len : sizeof t->iset);
    for (RuleList& l : t->lists) {
        // Clearing the list also clears the head's size and its pointer to the rules, which is why
        // both are set again for an empty list too.
        std::memset(&l, 0, sizeof l);
        l.head.size = sizeof l.head;
        l.head.rules = &l.rules[0];
    }
    uint32_t n = wkfl::bodyOf<uint32_t>(b, len);
    if (n > TFOM_ISET_ENTRIES) {
        TFOM_LOG(OSA_LOG_WARN, "[TFOM] ISET ruleNum:%u, the first %u used\n", n, TFOM_ISET_ENTRIES);
        n = TFOM_ISET_ENTRIES;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const auto e = wkfl::bodyOf<TfomRuleEntry>(b + 4 + i * TFOM_ENTRY_BYTES, TFOM_ENTRY_BYTES);
        if (e.kind != 1 && e.kind != 2) continue;
        // Kinds 1 and 2 map to indexes 0 and 1; the test above keeps the index in range.
        RuleList& l = t->lists[e.kind - 1];
        // A full list drops the surplus rule but not the message: later entries of the other kind
        // can still be stored.
        if (l.count >= TFOM_LIST_RULES) {
            TFOM_LOG(OSA_LOG_WARN, "[TFOM] ruleType:%d list full, ruleId:%d skipped\n",
                     static_cast<int>(e.kind), static_cast<int>(e.ruleId));
            continue;
        }
        takeRule(l, e);
        TFOM_LOG(OSA_LOG_INFO, "[TFOM] ruleId:%d, ruleType:%d\n", static_cast<int>(e.ruleId),
                 static_cast<int>(e.kind));
        for (uint32_t p = 0; p < e.pointNum && p < TFOM_REGION_POINTS; ++p)
            TFOM_LOG(OSA_LOG_INFO, "[TFOM] region point[%d](%d, %d)\n", static_cast<int>(p),
                     static_cast<int>(e.points[p][0]), static_cast<int>(e.points[p][1]));
    }
    // Starts with a kind that has rules: two rules of kind 2 and none of kind 1 give mode 2. With
    // both lists empty it is 2 as well, and chooseRules then returns null for the frame.
    t->processMode = t->lists[0].count > 0 ? 1 : 2;
    OSA_mutexUnlock(t->f.lock);
    restoreEnable(t, saved);
    return 0;
}

int cmdFormat(Tfom* t, const uint8_t* b, uint32_t len) {
    if (len < 10) {
        TFOM_LOG(OSA_LOG_ERR, "TOFM[chn:%d] SFMT body too short:%u\n", static_cast<int>(t->f.chn),
                 len);
        return -1;
    }
    const auto body = wkfl::bodyOf<TfomFormatBody>(b, len);
    const uint32_t w = body.width, h = body.height;
    // The format fields are 16 bits wide, so a width of 65536 would be stored as 0; such sizes and
    // zero are refused before anything is changed.
    if (w == 0 || h == 0 || w > 0xffff || h > 0xffff) {
        TFOM_LOG(OSA_LOG_ERR, "TOFM[chn:%d] SFMT size %ux%u refused\n", static_cast<int>(t->f.chn),
                 w, h);
        return -1;
    }
    // Only width and height enter the configuration; flip and mirror from the message are just
    // logged.
    ANLS_DATA_FMT& fm = t->f.svcCfg.viGrpCfg.fmt[0];
    fm.imgWidth = static_cast<uint16_t>(w);
    fm.imgHeight = static_cast<uint16_t>(h);
    TFOM_LOG(OSA_LOG_INFO,
             "TOFM[chn:%d] recv video format: width:%d, height:%d, flip:%d, mirror:%d.\n",
             static_cast<int>(t->f.chn), static_cast<int>(w), static_cast<int>(h),
             static_cast<int>(body.flip), static_cast<int>(body.mirror));
    return setDefaultFormat(t);
}

int decoderInit(Tfom* t, uint32_t w, uint32_t h) {
    // the decoder works on 16-aligned blocks: room for four planes of that size
    const uint64_t size = 4ull * ((w + 15) & ~15u) * ((h + 15) & ~15u);
    // For 1920x1080 the sides become 1920 and 1088, and four planes take 8,355,840 bytes. The
    // product is formed in 64 bits because the parameter takes a 32-bit size, so a larger value
    // has to be caught here rather than cut off.
    if (size == 0 || size > 0xffffffffull) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] jpeg decoder init fail\n");
        return -1;
    }
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] jpeg bufferSize:%d\n", static_cast<int>(size));
    COMMON_DEC_INIT_PARAM ip{static_cast<uint32_t>(size)};
    COMMON_DEC_CREATE_PARAM cp{};
    // The decoder is created for the largest side cmdPicture accepts, while the buffer size above
    // follows the picture that was asked for.
    cp.maxWidth = TFOM_PICTURE_MAX_SIDE;
    cp.maxHeight = TFOM_PICTURE_MAX_SIDE;
    cp.layout = COMMON_DEC_LAYOUT_NV12;
    if (COMMON_decInit(&ip) != 0 || COMMON_decCreate(&t->dec, &cp) != 0) {
        // A null handle marks the decoder as absent, so the next "PCFG" tries to set it up again.
        t->dec = nullptr;
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] jpeg decoder init fail\n");
        return -1;
    }
    jpegenc_init_huff_tables();
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] Jpeg decoder created successfully\n");
    return 0;
}

void decoderDeInit(Tfom* t) {
    // Makes the call harmless without a decoder, as on the first picture or when teardown follows
    // a configuration that never had one.
    if (t->dec == nullptr) return;
    COMMON_decDelete(t->dec);
    t->dec = nullptr;
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] Jpeg decoder deInit successfully\n");
}

// Reads the JPEG file into the file buffer; 0 or -1.
int readPicture(Tfom* t, const char* path) {
    const std::string resolved = kv::cameraPath(path);
    OSA_FileHndl fh = nullptr;
    int rc = OSA_fileOpen(resolved.c_str(), 0, &fh);
    if (rc != 0 || fh == nullptr) {
        TFOM_LOG(OSA_LOG_ERR, "OSA_fileOpen fail, ret:%d\n", rc);
        return -1;
    }
    int64_t len = -1;
    // The length is found by seeking to the end, reading the position and going back to the start.
    // The chain stops at the first step that fails, and without the last seek the read would begin
    // at the end of the file.
    if ((rc = OSA_fileSeek(fh, 0, 2)) != 0 || (rc = OSA_fileTell(fh, &len)) != 0 || len < 0 ||
        (rc = OSA_fileSeek(fh, 0, 0)) != 0) {
        TFOM_LOG(OSA_LOG_ERR, "get jpg data fail, ret:%d\n", rc);
        OSA_fileClose(fh);
        return -1;
    }
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] orgin image size:%d\n", static_cast<int>(len));
    // The file buffer has a fixed size, so the length is checked before reading; an empty file is
    // refused as well.
    if (len > static_cast<int64_t>(TFOM_FILE_MAX) || len == 0) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] origin buffer size is too small\n");
        OSA_fileClose(fh);
        return -1;
    }
    const int got = OSA_fileRead(fh, t->fileBuf, static_cast<uint32_t>(len));
    OSA_fileClose(fh);
    // A short read counts as failure, and fileLen is set only after it, so the decoder is not
    // given a partly read file.
    if (got != static_cast<int>(len)) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] read file fail, getFileLen:%d\n", got);
        return -1;
    }
    t->fileLen = static_cast<uint32_t>(len);
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] read image file success\n");
    return 0;
}

int cmdPicture(Tfom* t, const uint8_t* b, uint32_t len) {
    if (len < TFOM_PCFG_BYTES) {
        TFOM_LOG(OSA_LOG_ERR, "[TOFM][chn:%d] PCFG body too short:%u\n", static_cast<int>(t->f.chn),
                 len);
        return -1;
    }
    const auto body = wkfl::bodyOf<TfomPictureBody>(b, len);
    const uint32_t w = body.width, h = body.height;
    const char* path = reinterpret_cast<const char*>(b + offsetof(TfomPictureBody, path));
    // The path is later printed with %s and turned into a string, and both run up to a zero byte,
    // so one has to lie within the field.
    if (std::memchr(path, '\0', TFOM_PCFG_PATH) == nullptr) {
        TFOM_LOG(OSA_LOG_ERR, "[TOFM][chn:%d] PCFG image path not terminated within %u\n",
                 static_cast<int>(t->f.chn), TFOM_PCFG_PATH);
        return -1;
    }
    TFOM_LOG(OSA_LOG_INFO, "[TOFM][chn:%d] recv base image width:%d, height:%d, image path:%s\n",
             static_cast<int>(t->f.chn), static_cast<int>(w), static_cast<int>(h), path);
    if (w == 0 || h == 0 || w > TFOM_PICTURE_MAX_SIDE || h > TFOM_PICTURE_MAX_SIDE) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] base image size %ux%u refused\n", w, h);
        return -1;
    }
    // The decoder's buffer size depends on the picture, so another pixel count drops it: 1280x720
    // after 640x480 compares 921,600 with 307,200 and rebuilds. Before the first picture the
    // stored size is 0 by 0, and the call finds nothing to delete.
    if (static_cast<uint64_t>(w) * h != static_cast<uint64_t>(t->pcfgW) * t->pcfgH)
        decoderDeInit(t);
    std::memcpy(t->pcfg, b, TFOM_PCFG_BYTES);
    t->pcfgW = w, t->pcfgH = h;
    // Done before the pause, so a decoder that cannot be created leaves the enable state
    // untouched.
    if (t->dec == nullptr && decoderInit(t, w, h) != 0) return -1;
    const uint32_t saved = pauseForChange(t);  // a failure leaves it disabled until "IVEN"
    std::string p(path);
    if (readPicture(t, p.c_str()) != 0) return -1;
    COMMON_DEC_REQ req{};
    req.jpeg = t->fileBuf;
    req.jpegLen = t->fileLen;
    // The decoder writes straight into the block that the base image of each frame points to. That
    // is why hand-ins are paused first: a frame still being compared would see the picture change
    // under it.
    req.out = static_cast<uint8_t*>(t->blockVir);
    req.outSize = TFOM_PICTURE_BYTES;
    req.evenSize = 1;
    // fillSlot reads the picture's size and format under the same lock, so it cannot meet a new
    // width with an old stride.
    OSA_mutexLock(t->f.lock);
    int rc = COMMON_decProcess(t->dec, &req);
    if (rc == 0) {
        t->picW = req.width, t->picH = req.height, t->picStride = req.stride;
        t->picFmt = req.layoutCode;
    } else {
        // Format 0 gives colour 0 in colourOf, so fillSlot refuses frames until another picture
        // has been decoded, even if "IVEN" enables the workflow before that.
        t->picW = t->picH = t->picStride = t->picFmt = 0;  // the old picture is gone
    }
    OSA_mutexUnlock(t->f.lock);
    if (rc != 0) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] decode fail, ret:%d\n", rc);
        return -1;
    }
    TFOM_LOG(OSA_LOG_INFO, "[TFOM] decode success, width:%d, height:%d, stride:%d, format:%d\n",
             static_cast<int>(t->picW), static_cast<int>(t->picH), static_cast<int>(t->picStride),
             static_cast<int>(t->picFmt));
    restoreEnable(t, saved);
    return 0;
}

// Maps a message tag to its handler. The "ISCE" entry has a null handler, so this workflow
// contributes no action of its own to that tag.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 0, wkfl::cmd<cmdEnable>},
    {IVF_TAG('I', 'S', 'C', 'E'), 0, nullptr},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, wkfl::cmd<cmdRules>},
    {IVF_TAG('S', 'F', 'M', 'T'), 0, wkfl::cmd<cmdFormat>},
    {IVF_TAG('P', 'C', 'F', 'G'), 0, wkfl::cmd<cmdPicture>},
};

// ---- console --------------------------------------------------------------------------------
const char* const kHelp[] = {
    "print    [yuv]: [0/1] : print yuvInfo,frameId,imgWidth,imgHeight.",
    "print    [cost]: [0/1] : print alg cost.",
    "print    [alginOut]: [0/1] : print alg out objNum, in/out frameNum etc.",
    "alg      [cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
    "algParam [param]: alg (*SetParamConsole), param[DebugApp/DebugOD...]",
};

int debugCmd(int argc, char** argv, void* user) {
    auto* t = static_cast<Tfom*>(user);
    // The user pointer arrives untyped from the console, so the magic is compared before the
    // object is used.
    if (t == nullptr || t->f.magic != kMagic) return -1;
    // Binds each print name to the flag it switches. The literal counts passed below, 3 prints and
    // 5 help lines, have to be changed along with these tables.
    const WKFL_TRAFFIC_PRINT prints[] = {
        {"yuv", &t->prYuv}, {"cost", &t->prCost}, {"alginout", &t->prInOut}};
    return WKFL_trafficDebug(&t->f, argc, argv, "[TFOM]", prints, 3, kHelp, 5,
                             "pTfomInterface is null\n");
}

// ---- frames ---------------------------------------------------------------------------------
uint32_t colourOf(uint16_t format) {
    // Translates a picture format to the plug-in's colour word: 3 becomes 12 and 4 becomes 15. The
    // 0 for other formats is the sign by which fillSlot refuses a picture.
    return format == 3 ? 12u : (format == 4 ? 15u : 0u);
}

// Describes a two-plane picture to the plug-in without copying pixels, so the memory behind vir
// and phy has to outlive the plug-in's use of it. It fills the base and the live image alike.
void fillImage(zvivs_pic_v2_t* img, uint32_t w, uint32_t h, uint32_t stride, uint32_t colour,
               uint32_t fps100, uint64_t vir, uint64_t phy, void* src, uint32_t seq) {
    std::memset(img, 0, sizeof *img);
    img->width = static_cast<int32_t>(w), img->height = static_cast<int32_t>(h);
    img->stride = img->uv_stride = static_cast<int32_t>(stride);
    img->channel = 2;
    img->color_space = static_cast<int32_t>(colour);
    img->fps = static_cast<int32_t>(fps100);
    // The second plane starts right behind the first, at height times stride: 1080 lines with a
    // stride of 1920 put it 2,073,600 bytes further on. The same distance is used for the virtual
    // and the physical address.
    const uint64_t plane = static_cast<uint64_t>(h) * stride;
    img->buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(vir));
    img->buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(vir + plane));
    img->buffer_addr2.addr1 = static_cast<uintptr_t>(phy);
    img->buffer_addr2.addr2 = static_cast<uintptr_t>(phy + plane);
    img->priv = src;
    img->byte_size = sizeof *img;
    img->index = seq;
}

// Fills the slot's records and data list for the frame; false when the pictures are unusable.
bool fillSlot(Tfom* t, FrameSlot* s, RuleList& rules, uint32_t kind) {
    const WKFL_FRAME_REC& d = s->desc;
    const uint32_t fps100 = static_cast<uint32_t>(t->f.svcCfg.viGrpCfg.fixedFps) * 100u;
    // Both pictures have to be usable. This is also the place where a missing base picture shows,
    // since picFmt is then 0.
    const uint32_t cb = colourOf(t->picFmt), ca = colourOf(d.format);
    if (cb == 0 || ca == 0) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] img format:%d wrong.\n",
                 static_cast<int>(cb == 0 ? t->picFmt : d.format));
        return false;
    }
    if (d.virAddr == 0 || d.phyAddr == 0) {
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] image data error\n");
        return false;
    }
    // The base image carries the live frame's sequence number as its index, so the two pictures of
    // a comparison match.
    fillImage(&s->imgB, t->picW, t->picH, t->picStride, cb, fps100,
              reinterpret_cast<uintptr_t>(t->blockVir), t->blockPhy, &t->picW, d.frmSeq);
    fillImage(&s->imgA, d.width, d.height, d.stride, ca, fps100, d.virAddr, d.phyAddr, &s->desc,
              d.frmSeq);
    s->kind = KindRec{};
    s->kind.size = sizeof s->kind, s->kind.kind = kind;
    s->alg = AlgData{};
    // From here the records point at one another inside the slot and at the shared rule list. They
    // stay valid because the slot is not queued again until the plug-in has given the frame back.
    s->alg.size = sizeof s->alg, s->alg.kind = &s->kind, s->alg.one = 1;
    s->alg.rules = &rules.head, s->alg.frmSeq = d.frmSeq, s->alg.fps100 = fps100;
    s->head = ListElem{};
    // The count of 3 has to match the elements filled below, and priv is the way back to this slot
    // for releaseMultiCb and convertBatch.
    s->head.size = sizeof s->head, s->head.word8 = 3, s->head.ref = &s->elems[0], s->head.priv = s;
    const struct {
        uint32_t type;
        const void* rec;
    } kElems[3] = {{ZVIVS_TFOM_DATA_BASE, &s->imgB},
                   {ZVIVS_TFOM_DATA_LIVE, &s->imgA},
                   {ZVIVS_TFOM_DATA_ALG, &s->alg}};
    for (int i = 0; i < 3; ++i) {
        s->elems[i] = ListElem{};
        s->elems[i].size = sizeof s->elems[i], s->elems[i].word8 = kElems[i].type;
        s->elems[i].ref = kElems[i].rec;
    }
    // The plug-in takes an array of head pointers; this array of one lives in the slot rather than
    // on feed's stack.
    s->list[0] = &s->head;
    if (t->prYuv)
        TFOM_LOG(OSA_LOG_INFO,
                 "[TFOM] yuv w:%d h:%d stride:%d frmSeq:%d color:%d fps:%d y:%llx uv:%llx "
                 "py:%llx puv:%llx base:%p/%llx mode:%d\n",
                 d.width, d.height, d.stride, static_cast<int>(d.frmSeq), static_cast<int>(ca),
                 static_cast<int>(fps100), static_cast<unsigned long long>(d.virAddr),
                 static_cast<unsigned long long>(d.virAddr + uint64_t(d.height) * d.stride),
                 static_cast<unsigned long long>(d.phyAddr),
                 static_cast<unsigned long long>(d.phyAddr + uint64_t(d.height) * d.stride),
                 t->blockVir, static_cast<unsigned long long>(t->blockPhy),
                 static_cast<int>(t->processMode));
    return true;
}

// The rule list for this frame and the mode for the next; null when none applies.
RuleList* chooseRules(Tfom* t, uint32_t* kind) {
    RuleList& a = t->lists[0];
    RuleList& b = t->lists[1];
    // With rules in both lists, mode 1 serves the first list and sets 2, and the next frame serves
    // the second and sets 1 again. With only one list filled the mode stays at that list's number,
    // so no turn is lost to the empty one.
    if (a.count > 0 && t->processMode == 1) {
        t->processMode = b.count > 0 ? 2 : 1;
        *kind = ZVIVS_TFOM_KIND_A;
        return &a;
    }
    if (b.count > 0 && t->processMode == 2) {
        t->processMode = a.count > 0 ? 1 : 2;
        *kind = ZVIVS_TFOM_KIND_B;
        return &b;
    }
    TFOM_LOG(OSA_LOG_WARN, "[TFOM] no rules set or processMode error\n");
    return nullptr;
}

// ---- set-up and teardown --------------------------------------------------------------------
// The first format; the frame slots, their queue, the file buffer and the platform block of the
// base picture: the plug-in may call back as soon as its callbacks are set.
int setup(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tfom>(f);
    // Logs and returns -1 without freeing anything. What was obtained so far stays recorded in the
    // object, where release tests each pointer before it gives the resource back.
    auto fail = [&](const char* msg) {
        TFOM_LOG(OSA_LOG_ERR, "%s", msg);
        return -1;
    };
    if (setDefaultFormat(t) != 0) return fail("TFOM_setDefaultFormat failed!\n");
    OSA_QueAttrs qa{};
    qa.maxElems = kSlots;
    t->frames = static_cast<FrameSlot*>(OSA_memUCallocAlign(sizeof(FrameSlot) * kSlots, 0));
    if (t->frames == nullptr || OSA_queCreate(&qa, &t->yuvQue) != 0)
        return fail("[TFOM] OSA_queCreate fail\n");
    // All slots begin in the queue, which is the free list: feed takes one out, and it returns
    // after the plug-in's release or a refused hand-in.
    for (uint16_t i = 0; i < kSlots; ++i)
        if (OSA_quePut(t->yuvQue, &t->frames[i], 1000) != 0)
            return fail("[TFOM] OSA_quePut fail!\n");
    t->fileBuf = static_cast<uint8_t*>(OSA_memUAllocAlign(TFOM_FILE_MAX, 0));
    if (t->fileBuf == nullptr) return fail("[TFOM] file buffer alloc fail\n");
    if (ZVOP_MEM_blockAlloc(TFOM_PICTURE_BYTES, 16, 0, &t->blockPhy, &t->blockVir) != 0 ||
        t->blockVir == nullptr) {
        // Release decides by blockVir whether there is a block to free, so it has to be null after
        // a failed allocation.
        t->blockVir = nullptr;
        return fail("[TFOM] ZVOP_MEM_blockAlloc fail\n");
    }
    t->processMode = 1;
    return 0;
}

// A configured path takes precedence, and an empty string selects the default library or graph
// file, independently for the two.
wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_TFOM_CFG& pd = f->pdCfg.u.trafficFacility;
    return {pd.algFilePath[0] != '\0' ? pd.algFilePath : "libzvivs_sdk_tfom_debug.so",
            pd.cfgFilePath[0] != '\0' ? pd.cfgFilePath : "./alg/tfomCfg/cfg/graph.proto"};
}

// Adjusts the capabilities for this plug-in before they are used: the source mode is set to
// pictures, matching the single pictures fed to it.
int amendCaps(WKFL_FRAME* f) {
    f->caps.source_mode = ZVIVS_SOURCE_PICTURE;
    f->caps.create_word = 2;
    return 0;
}

// Sends the plug-in its initial command. The 128-byte buffer is part of the object, so it stays in
// place after this function returns; a non-zero status makes the start fail.
int ready(WKFL_FRAME* f) {
    auto* t = wkfl::as<Tfom>(f);
    std::memset(t->initCmd, 0, sizeof t->initCmd);
    WKFL_frameAlgHead(t->initCmd, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    ivs_handle_t* h = f->handle;
    const int st = WKFL_frameAlgCmd(h, t->initCmd);
    if (st == 0) return 0;
    TFOM_LOG(OSA_LOG_ERR, "[alg tfom] UpdateAlgorithmInfo[init] fail, ret:%d\n", st);
    return -1;
}

// A pause that fails is logged, and 0 is still returned so that it does not hold up the stop.
int stop(WKFL_FRAME* f) {
    if (ctrlVideoData(wkfl::as<Tfom>(f), SI_CTRL_PAUSE) != 0)
        TFOM_LOG(OSA_LOG_ERR, "[TFOM] stop video fail\n");
    return 0;
}

// Results not fetched yet: their frames went back with the plug-in's release; a frame the plug-in
// kept through Destroy still goes back to the channel.
void release(WKFL_FRAME* f) {
    // Each resource is tested before it is freed, so an object whose setup ended early can be
    // released too. Frames still marked as in the plug-in are returned to the channel before the
    // slot memory goes, because their sequence numbers are read from it.
    auto* t = wkfl::as<Tfom>(f);
    decoderDeInit(t);
    if (t->frames != nullptr) {
        for (uint16_t i = 0; i < kSlots; ++i)
            if (t->frames[i].inPlugin) {
                TFOM_LOG(OSA_LOG_ERR, "[TFOM] frmSeq:%u not given back by the plug-in\n",
                         t->frames[i].desc.frmSeq);
                t->frames[i].inPlugin = 0;
                releaseFrame(t, &t->frames[i], t->frames[i].desc.frmSeq);
            }
        OSA_memUFree(t->frames);
    }
    if (t->yuvQue != nullptr) OSA_queDelete(t->yuvQue);
    if (t->fileBuf != nullptr) OSA_memUFree(t->fileBuf);
    if (t->blockVir != nullptr) ZVOP_MEM_blockFree(t->blockPhy, t->blockVir);
}

}  // namespace

extern "C" {

// Builds one result: a head, then one section per alarming rule, or a default section, then the
// section of all objects. It returns the total length. It uses no workflow state of its own,
// taking rule types through ruleOf, and expects out to hold a full result buffer.
uint32_t WKFL_tfomConvert(const void* resultData, uint32_t frmSeq, uint32_t nowMs,
                          int (*ruleOf)(void* user, uint32_t ruleId), void* user,
                          uint32_t defaultId, uint32_t defaultType, uint8_t* out,
                          uint32_t* opened) {
    const auto data = plugRec<PlugResult>(resultData);
    // The sections are built here and copied out at their places after the head.
    TfomSection sec[TFOM_SECTIONS_MAX];
    uint32_t sections = 0;
    *opened = 0;
    int32_t alarmNr = data.alarmNr;
    const uint8_t* alarms = data.alarms;
    // A negative count or a missing array is treated as no alarms, so the result still gets its
    // default section and its objects.
    if (alarmNr < 0 || alarms == nullptr) alarmNr = 0;
    if (static_cast<uint32_t>(alarmNr) > kAlarmsMax) {
        TFOM_LOG(OSA_LOG_WARN, "[TFOM] alert_nr:%d cut to %u\n", static_cast<int>(alarmNr),
                 kAlarmsMax);
        alarmNr = static_cast<int32_t>(kAlarmsMax);
    }
    TFOM_LOG(OSA_LOG_DBG, "[TFOM] alert_nr:%d\n", static_cast<int>(alarmNr));
    bool full = false;
    for (int32_t a = 0; a < alarmNr && !full; ++a) {
        const uint8_t* at = alarms + static_cast<size_t>(a) * ZVIVS_TFOM_ALARM_BYTES;
        const auto al = plugRec<PlugAlarm>(at);
        if (al.rule == nullptr) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] pAlertInfo(%p) or pAlertInfo->rule(%p) is null\n",
                     static_cast<const void*>(at), static_cast<const void*>(al.rule));
            continue;
        }
        // Reads the plug-in's rule just up to the end of rule_id, so no more of the record has to
        // be readable than that.
        const uint32_t ruleId =
            wkfl::bodyOf<zvivs_rule_cfg_t>(al.rule, offsetof(zvivs_rule_cfg_t, rule_id) + 4)
                .rule_id;
        const int type = ruleOf(user, ruleId);
        // An alarm whose rule is not stored is skipped, since its section would have no type.
        if (type < 0) {
            TFOM_LOG(OSA_LOG_ERR, "[TFOM] can't find rule, ruleId:%d\n", static_cast<int>(ruleId));
            continue;
        }
        TfomSection* s = nullptr;
        // Alarms of one rule share a section: two alarms of rule 5 with 3 and 4 objects give one
        // section with 7 objects, and opened rises by 1.
        for (uint32_t i = 0; i < sections; ++i)
            if (sec[i].ruleId == ruleId) {
                s = &sec[i];
                TFOM_LOG(OSA_LOG_DBG, "[TFOM] find alarm rule, ruleId:%d\n",
                         static_cast<int>(ruleId));
                break;
            }
        if (s == nullptr) {
            // There are 24 places, so the 25th distinct rule ends the walk through the alarms;
            // sections built up to then are kept.
            if (sections >= TFOM_SECTIONS_MAX) {
                TFOM_LOG(OSA_LOG_ERR, "[TFOM] there is no memory to save alarm event\n");
                full = true;
                break;
            }
            s = &sec[sections];
            *s = TfomSection{};
            s->ruleId = ruleId, s->ruleType = static_cast<uint32_t>(type), s->status = 1;
            ++sections;
            ++*opened;
        }
        uint32_t objNr = al.objNr;
        // The count comes from the plug-in, while objs has a fixed number of places, so it is
        // limited before it is used as a loop bound.
        if (objNr > ZVIVS_TFOM_ALARM_OBJ_MAX) {
            TFOM_LOG(OSA_LOG_WARN, "[TFOM] alarm objNum:%u cut to %u\n", objNr,
                     ZVIVS_TFOM_ALARM_OBJ_MAX);
            objNr = ZVIVS_TFOM_ALARM_OBJ_MAX;
        }
        for (uint32_t o = 0; o < objNr; ++o) {
            if (al.objs[o] == nullptr) continue;
            const auto obj = plugRec<PlugObject>(al.objs[o]);
            // A section holds 32 objects. The limit spans alarms, because objNum goes on counting
            // when another alarm of the same rule is added.
            if (s->objNum >= TFOM_SECTION_OBJS) {
                TFOM_LOG(OSA_LOG_WARN, "[TFOM] alarm event objnum over limit\n");
                break;
            }
            s->objs[s->objNum++] = TfomAlarmObject{obj.id, obj.type, obj.l, obj.t, obj.r, obj.b};
            TFOM_LOG(
                OSA_LOG_DBG, "[TFOM] alert obj, id:%d, objType:%d, objRect:ul(%d,%d) lr(%d,%d)\n",
                static_cast<int>(obj.id), static_cast<int>(obj.type), obj.l, obj.t, obj.r, obj.b);
        }
    }
    uint32_t time = 0;
    // Without a usable alarm the result still carries one section, with the caller's default id
    // and type. Only then is the time set to nowMs; with real alarms it stays 0. opened is left at
    // 0, so the caller takes no snapshot.
    if (sections == 0) {
        sec[0] = TfomSection{};
        sec[0].ruleId = defaultId, sec[0].ruleType = defaultType;
        sec[0].status = TFOM_DEFAULT_STATUS;
        sections = 1;
        time = nowMs;
    }
    // Only used sections are copied, so the object section follows directly behind the last one
    // and its place varies with their number.
    std::memcpy(out + TFOM_HEAD_BYTES, sec, sections * sizeof(TfomSection));
    uint8_t* os = out + TFOM_HEAD_BYTES + sections * TFOM_SECTION_BYTES;
    int32_t objNr = data.objNr;
    const uint8_t* objs = data.objs;
    if (objNr < 0 || objs == nullptr) objNr = 0;
    if (objNr > static_cast<int32_t>(TFOM_OBJS_MAX)) {
        TFOM_LOG(OSA_LOG_WARN, "[TFOM] obj_nr:%d cut to %u\n", static_cast<int>(objNr),
                 TFOM_OBJS_MAX);
        objNr = TFOM_OBJS_MAX;
    }
    // Ten objects take 32 + 36 * 10 = 392 bytes; with no objects the 32-byte head of the section
    // remains.
    const uint32_t objLen = TFOM_OBJ_HEAD_BYTES + TFOM_OBJ_BYTES * static_cast<uint32_t>(objNr);
    static_assert(TFOM_OBJ_HEAD_BYTES == 32 && TFOM_OBJ_BYTES == 36, "the scene object section");
    WKFL_SCENE_OBJ so[TFOM_OBJS_MAX];
    for (int32_t i = 0; i < objNr; ++i) {
        const auto o = plugRec<PlugObject>(objs + static_cast<size_t>(i) * ZVIVS_TFOM_OBJ_BYTES);
        // Corners become a centre and half sizes: l = 100 and r = 301 give a centre of 200 and a
        // half width of 100, as integer division cuts the half off. The sums are formed as int, so
        // two coordinates near 30000 do not overflow before they are halved.
        so[i] = WKFL_SCENE_OBJ{o.id,
                               o.type,
                               o.state,
                               static_cast<int16_t>((o.l + o.r) / 2),
                               static_cast<int16_t>((o.t + o.b) / 2),
                               static_cast<int16_t>((o.r - o.l) / 2),
                               static_cast<int16_t>((o.b - o.t) / 2)};
    }
    WKFL_sceneObjects(TFOM_OBJ_KIND, so, static_cast<uint32_t>(objNr), os);
    // The length in the head leaves out the head itself, while the return value adds it. The head
    // is written last because its lengths depend on what was kept above.
    const uint32_t all = sections * TFOM_SECTION_BYTES + objLen;
    const TfomDataHead head{all, objLen, sections, time, frmSeq};
    std::memcpy(out, &head, sizeof head);
    return TFOM_HEAD_BYTES + all;
}

}  // extern "C"

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* t = wkfl::as<Tfom>(f);
    OSA_mutexLock(t->f.lock);
    int rc = -1;
    FrameSlot* s = nullptr;
    RuleList* rules = nullptr;
    uint32_t kind = 0;
    void* v = nullptr;
    // The tests run from cheap to costly, and their order has effects: frames that arrive while
    // disabled do not advance frameCnt, and a slot is taken from the queue only for a frame that
    // is to be handed in.
    if (!t->enable) {
        TFOM_LOG(OSA_LOG_DBG, "TFOM[chn:%d] is disable\n", static_cast<int>(t->f.chn));
    } else if (t->frameCnt++ % 10 != 0) {
        // Counting from 0, frames 0, 10 and 20 go on. The others are no failure, so they return 0
        // and go back to the channel at the end of the function.
        rc = 0;  // one frame in ten goes on
    } else if (OSA_queGet(t->yuvQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        TFOM_LOG(OSA_LOG_ERR, "TFOM[chn:%d] get yuv buffer fail\n", static_cast<int>(t->f.chn));
    } else {
        s = static_cast<FrameSlot*>(v);
        s->stamp = 0;
        std::memcpy(&s->desc, d, sizeof s->desc);
        if (t->prCost) s->stamp = OSA_getTimeOfJiffies();
        // chooseRules has already passed the turn on when fillSlot refuses the pictures. The saved
        // mode is put back then, so the same rule kind is tried with the next chosen frame.
        const uint32_t mode = t->processMode;
        if ((rules = chooseRules(t, &kind)) == nullptr || !fillSlot(t, s, *rules, kind)) {
            if (rules != nullptr) t->processMode = mode;
            OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE);
        } else {
            // Set before the call because the plug-in may give the frame back before the call
            // returns; set afterwards, the flag would make that release look like a second one.
            __atomic_store_n(&s->inPlugin, 1u, __ATOMIC_RELEASE);
            auto pm = ZVIVS_SLOT(ZVIVS_TFOM_ProcessMultiFn, static_cast<void*>(t->f.handle),
                                 ZVIVS_TFOM_SLOT_PROCESS_MULTI);
            int st = pm(t->f.handle, 1, s->list, nullptr);
            if (st == 0) {
                // Counted while the lock is still held, so the result thread cannot raise algOut
                // for this frame first. Returning here skips the release below: the frame goes
                // back to the channel through releaseMultiCb.
                t->algIn++;
                OSA_mutexUnlock(t->f.lock);
                return 0;
            }
            TFOM_LOG(OSA_LOG_ERR, "[alg tfom] ProcessMultiData ret:%d.\n", st);
            // a refused frame is the workflow's again, unless the plug-in gave it back already
            if (__atomic_exchange_n(&s->inPlugin, 0u, __ATOMIC_ACQ_REL) == 0) {
                OSA_mutexUnlock(t->f.lock);
                return -1;
            }
            OSA_quePut(t->yuvQue, s, OSA_TIMEOUT_NONE);
        }
    }
    // Common end for frames the plug-in does not hold: disabled, skipped, without a free slot,
    // unusable or refused. The slot argument is null because s may already be back in the queue.
    releaseFrame(t, nullptr, d->frmSeq);
    OSA_mutexUnlock(t->f.lock);
    return rc;
}

// Entry points the workflow calls without testing them. A new untested call into the plug-in needs
// its slot added here.
const size_t kNeeds[] = {ZVIVS_TFOM_SLOT_GET_MULTI, ZVIVS_TFOM_SLOT_PROCESS_MULTI,
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack), ZVIVS_TFOM_SLOT_REG_RELEASE,
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo)};

// Describes the plug-in to the shared start-up code: its files, messages, callbacks and required
// entries. The callbacks are cast to void pointers, so the compiler no longer checks their
// signatures against what the plug-in calls; a change to either function's parameters has to be
// matched by hand.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[alg tfom] ADL_vdsOpen fail, ret:%d\n"),
    .setCfg = wkfl::err("[alg tfom] ZVIVS_VDS_SetCfgFile fail, ret:%d\n"),
    .init = wkfl::err("[alg tfom] ZVIVS_VDS_Init fail, ret:%d\n"),
    .getCap = wkfl::err("[alg tfom] ZVIVS_VDS_GetCap fail, ret:%d\n"),
    .create = wkfl::err("[alg tfom] ZVIVS_VDS_CreateHandle fail, ret:%d\n"),
    .missing = wkfl::err("[alg tfom] options func is NULL!\n"),
    .regRelease = wkfl::err("[alg tfom] RegReleaseMultiCallBack fail, ret:%d\n"),
    .regDone = wkfl::err("[alg tfom] RegProcessDoneCallBack fail, ret:%d\n"),
    .releaseSlot = ZVIVS_TFOM_SLOT_REG_RELEASE,
    .release = reinterpret_cast<void*>(releaseMultiCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

const wkfl::Line kParams = wkfl::err("[TFOM] param error, pObj:%p, pData:%p.\n", wkfl::Args::Ptrs);

// Joins the functions above into one workflow for the shared frame code. TFOM_RESULT_SIZE appears
// as the size of the result slots and of the delivered result, and convertBatch clears the same
// amount, so the three have to stay equal. The command handlers take f.lock themselves, which fits
// cfgLocked being false. The result slots are requested before the plug-in, whose callbacks can
// lead to results as soon as it runs.
const WKFL_MODULE kTfom = {
    .k = {"tfom", "%s_%u", kMagic, kSlots, "TFOM_getAlgResultThrFunc", 0,
          "param error, pObj is Null\n", "TFOM maigicnum wrong\n"},
    .alloc = wkfl::allocOf<Tfom>,
    .free = wkfl::freeOf<Tfom>,
    .enter = wkfl::info("WKFL_tfomCreate.\n"),
    .nullParam = wkfl::err("param error, pObj is Null\n"),
    .nullHandle = wkfl::err("param error, pObj is Null\n"),
    .noObject = wkfl::err("[TFOM] OSA_memUCallocAlign fail\n"),
    .noLock = wkfl::err("[TFOM] OSA_mutexCreate fail\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResult = TFOM_RESULT_SIZE,
    .slotsFail = wkfl::err("[TFOM] OSA_queCreate fail\n"),
    .plugin = &kPlugin,
    .resultLoop = resultThread,
    .noSem = wkfl::err("[TFOM] OSA_thrCreateEx fail\n"),
    .noThread = wkfl::err("[TFOM] OSA_thrCreateEx fail\n"),
    .console = debugCmd,
    .consoleFail = wkfl::warn("[TFOM] IVF_debugRegister %s fail\n", wkfl::Args::Tag),
    .consoleSoft = true,
    .created = wkfl::info("WKFL_tfomCreate successful\n"),
    .stop = stop,
    .release = release,
    .threadStop = wkfl::err("[TFOM] result task did not stop\n"),
    .unregisterFail = wkfl::err("[TFOM] IVF_debugUnRegister fail\n"),
    .destroyFail = wkfl::err("[alg tfom] Destroy fail, ret:%d\n"),
    .uninitFail = wkfl::err("[alg tfom] ZVIVS_VDS_UnInit fail, ret:%d\n"),
    .deleted = wkfl::info("WKFL_tfomDelete Successful.\n"),
    .received = wkfl::info("TFOM[chn:%d] config receive cmd=%s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("TFOM[chn:%d] config done cmd=%s\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .cfgLocked = false,
    .nullOut = kParams,
    .feed = feed,
    .resultSize = TFOM_RESULT_SIZE,
    .badSize = TFOM_RESULT_SIZE,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

// The one entry through which the workflow table reaches this module; the row is derived from
// kTfom at compile time.
extern "C" const WkfBox* WKFL_tfomRow(void) {
    return wkfl::rowOf<kTfom>();
}
