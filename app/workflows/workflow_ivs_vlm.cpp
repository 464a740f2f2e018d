// The IVS workflow's second stage: the re-judging plug-in takes one chosen alert at a time with
// its frame, rule and objects; a confirmed alert comes back with the re-judged objects (byte 15
// = 3), any other answer passes the first plug-in's record on as not confirmed (byte 15 = 5).
// Either way a marked alert is reported once more, in a block with section 6.
#include <atomic>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/workflow_ivs.h"

#define IVS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr const char* kDefaultLib = "./alg/libzvivs_sdk_ivs_vlm_debug.so";
constexpr const char* kDefaultCfg = "./alg/ivsVlmCfg/cfg/ivs_model_cfg";
// Room for function copies per alert slot: with alertMax 4 there are 32 blocks. The attribute
// copies then get 4 x 16 = 64 blocks of 128 bytes, 8192 bytes in all.
constexpr uint32_t kFuncsPerAlert = 8;
constexpr uint32_t kAttrsPerAlert = 16;
constexpr uint32_t kAttrBytes = 128;
// Upper bound both for the ids kept by ivs_vlm_noteCandidate and for the objects ivs_vlm_handOff
// copies, whatever detectMax allows: 200 still gives 128 objects, 64 gives 64.
constexpr uint32_t kObjPtrs = 128;

const WKFL_FRAME_CONST kVlmConst = {"vlm", "%s_%d", IVS_MAGIC, 0, "ivs_vlm_resultThread",
                                    -1,    "",      ""};

}  // namespace

// State of the second stage, which holds one alert at a time. ivs_vlm_handOff claims the stage
// through idle, fills the copies, leaves a duplicate of the result block in pending and calls the
// plug-in. processDoneVlm then posts sem, and vlmThread reports the answer and opens the stage
// again.
struct IvsVlm {
    // Must stay the first member: ownerOf turns a pointer to this frame back into the IvsVlm with
    // a plain cast.
    WKFL_FRAME pf;       // the second plug-in's entries, capability record and handle
    IvsWorkflow* owner;  // the user of the plug-in's callbacks
    uint16_t chn;
    /* per-frame configuration handed with the frame; the plug-in reads them as records */
    alignas(8) uint8_t wrapper[128];
    alignas(8) uint8_t kind7[128];
    alignas(8) uint8_t inner[128];
    /* copies */
    zvivs_alert_info_t* alerts;
    zvivs_rule_cfg_t* rules;
    zvivs_iaa_alert_fense_info_t* regions;
    uint8_t* funcs; /* 8 x 320 per alert */
    uint8_t* attrs; /* 16 x 128 per alert */
    // Object copies lie side by side, because the request passes this array as a base pointer with
    // a count as well as through the alert's obj_info.
    zvivs_pub_obj_info_t* objs;
    zvivs_pub_obj_info_t* objs2;
    zvivs_pub_obj_info_t* objPtrs[kObjPtrs];
    uint32_t alertMax, detectMax;
    // Fill levels of the copy arrays. Setting them to zero is all it takes to start afresh; the
    // old contents stay until overwritten.
    uint32_t alertN, ruleN, funcN, objN, attrN;
    // Copy of the first plug-in's result block for the alert in the stage, null when there is
    // none. It is a slot from the workflow's data queue and must go back there once.
    WKFL_SLOT* pending;
    uint8_t passed; /* the pending alert has been reported */
    // Atomic because ivs_vlm_deinit and the thread share them without the lock: deinit sets quit,
    // the thread sets exited as its last store.
    std::atomic<uint8_t> quit, exited;
    OSA_SemHndl sem;
    // Guards the changes of idle and pending, which both ivs_vlm_handOff and vlmThread make.
    OSA_MutexHndl lock;
    OSA_ThrHndl thr;
    // 1 while the stage can take an alert. It drops to 0 when handOff claims the stage and returns
    // to 1 either there, on failure, or in givePending after the answer.
    uint8_t idle;
    // Number of the last alert claimed. It moves only with a fresh claim, so the marked record and
    // the later report carry the same number.
    uint32_t eventCounter;
    uint32_t idNum;
    uint32_t ids[kObjPtrs];
};

namespace {

void resetCopies(IvsVlm* v) {
    v->alertN = v->ruleN = v->funcN = v->objN = v->attrN = 0;
}

// The plug-in's completion callback. It only posts sem, and vlmThread fetches the results. It is
// registered before w->vlm is set, so a call in that window is turned away with -1 instead of
// reaching for a semaphore that is not there yet.
int processDoneVlm(void* user) {
    auto* w = static_cast<IvsWorkflow*>(user);
    if (w == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "Null pointer: vlm\n");
        return -1;
    }
    if (w->f.magic != IVS_MAGIC || w->vlm == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%hd] Invalid magic number\n", static_cast<short>(w->f.chn));
        return -1;
    }
    int st = OSA_semPost(w->vlm->sem);
    if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_semPost: %d\n", static_cast<short>(w->f.chn), st);
    return st;
}

void freeCopies(IvsVlm* v) {
    OSA_memUFree(v->alerts), OSA_memUFree(v->rules), OSA_memUFree(v->regions);
    OSA_memUFree(v->funcs), OSA_memUFree(v->attrs), OSA_memUFree(v->objs), OSA_memUFree(v->objs2);
    v->alerts = nullptr, v->rules = nullptr, v->regions = nullptr, v->funcs = nullptr,
    v->attrs = nullptr;
    v->objs = nullptr, v->objs2 = nullptr;
}

// A count of 0 still asks for one element, so a null result means failure and not an empty array;
// ivs_vlm_init tests its arrays for null on that basis.
template <typename T>
T* calloc(size_t n) {
    return static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * (n == 0 ? 1 : n), 0));
}

// Finds one record in the slot's analyse section and returns a pointer into the block itself, so a
// write through it changes the block. The header comes back through hdr even when the index is out
// of range.
IVS_RZT_ALERT* recordOf(WKFL_SLOT* slot, int index, IVS_RZT_HEADER** hdr) {
    uint32_t len = 0;
    auto* s0 = static_cast<uint8_t*>(
        ivs_vds_findSection(slot->result, slot->resultLen, IVS_RZT_SEC_ANALYSE, &len));
    if (s0 == nullptr || len < sizeof(IVS_RZT_HEADER)) return nullptr;
    if (hdr != nullptr) *hdr = reinterpret_cast<IVS_RZT_HEADER*>(s0);
    // The end of the record must lie within the section: index 2 needs the header plus three
    // records. A header count larger than the section is caught here.
    if (index < 0 ||
        sizeof(IVS_RZT_HEADER) + (static_cast<uint32_t>(index) + 1) * sizeof(IVS_RZT_ALERT) > len)
        return nullptr;
    return reinterpret_cast<IVS_RZT_ALERT*>(s0 + sizeof(IVS_RZT_HEADER)) + index;
}

// A block with one section 6 of header and record; the slot goes on the done queue.
bool sendSingle(IvsWorkflow* w, WKFL_SLOT* out, const IVS_RZT_ALERT& rec, uint32_t seq, bool hook) {
    // On false the slot is still the caller's and must be given back; on true the done queue has
    // it and the caller must not touch it.
    IVF_FMM_HANDLE fmm = nullptr;
    if (WKFL_comm_fmmBind(&fmm, out->result, w->resultSize, IVS_RZT_SECTIONS, IVS_RZT_AREA_TYPE) !=
        0) {
        IVS_LOG(OSA_LOG_ERR, "WKFL_comm_fmmBind\n");
        return false;
    }
    auto* sec = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, IVS_RZT_SINGLE_SIZE, IVS_RZT_SEC_VLM));
    if (sec == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet\n", w->f.chn);
        WKFL_comm_fmmUnBind(fmm);
        return false;
    }
    auto* hdr = reinterpret_cast<IVS_RZT_HEADER*>(sec);
    hdr->total = IVS_RZT_SINGLE_SIZE;
    hdr->alertNum = 1;
    hdr->timeMs = static_cast<uint32_t>(WKFL_frameNowMs());
    hdr->frmSeq = seq;
    std::memcpy(sec + sizeof(IVS_RZT_HEADER), &rec, sizeof rec);
    out->rztFlags = 2;
    // The used length is the distance from the block's start to the section headers plus the tail
    // size: headers at offset 4096 and a tail of 200 would give 4296. It needs the bound handle,
    // so it is worked out before the unbind.
    out->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                           static_cast<uint8_t*>(out->result)) +
                     IVF_fmmGetTailSize(fmm);
    // The hook has to run before the slot is queued, as the slot may be in the reader's hands
    // right after that.
    if (hook) ivs_vds_nonRtResultHook(w, out, hdr);
    if (WKFL_comm_fmmUnBind(fmm) != 0) IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmUnBind\n", w->f.chn);
    if (OSA_quePut(w->f.comm.hFrameQueFull, out, OSA_TIMEOUT_FOREVER) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OSA_quePut: %d\n", w->f.chn, -1);
        return false;
    }
    return true;
}

// The waiting alert goes out as the first plug-in gave it, marked not confirmed.
void passOn(IvsWorkflow* w) {
    // Does nothing without a pending alert or once it has been reported, which lets vlmThread call
    // it from several branches and again after the batch without sending the alert twice.
    IvsVlm* v = w->vlm;
    if (v->pending == nullptr || v->passed) return;
    // Set before the steps that can fail, so an alert that cannot be sent is not tried again by a
    // later call.
    v->passed = 1;
    uint32_t len = 0;
    auto* s0 = static_cast<uint8_t*>(
        ivs_vds_findSection(v->pending->result, v->pending->resultLen, IVS_RZT_SEC_ANALYSE, &len));
    if (s0 == nullptr || len < sizeof(IVS_RZT_HEADER)) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_getFmmAnalyseRzt\n", w->f.chn);
        return;
    }
    WKFL_SLOT* out = ivs_vds_dataQueGet(w);
    if (out == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet\n", w->f.chn);
        return;
    }
    const auto* hdr = reinterpret_cast<const IVS_RZT_HEADER*>(s0);
    const auto* recs = reinterpret_cast<const IVS_RZT_ALERT*>(s0 + sizeof(IVS_RZT_HEADER));
    const IVS_RZT_ALERT* found = nullptr;
    // Looks for the record that handOff marked before it copied the block; the length test stops
    // the scan when alertNum claims more records than the section holds.
    for (uint32_t i = 0;
         i < hdr->alertNum && sizeof(IVS_RZT_HEADER) + (i + 1) * sizeof(IVS_RZT_ALERT) <= len; ++i)
        if (recs[i].vlm & IVS_RZT_VLM_WAIT) {
            found = &recs[i];
            break;
        }
    if (found == nullptr) {
        if (WKFL_frameSlotGive(&w->f, out) != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut\n", w->f.chn);
        return;
    }
    std::memcpy(out->desc, v->pending->desc, WKFL_FRAME_REC_SIZE);
    IVS_RZT_ALERT rec = *found;
    // Bit 0 is kept, bit 2 set and the rest cleared: a value of 3 turns into (3 & 1) | 4 = 5, a
    // value of 2 into 4.
    rec.vlm = static_cast<uint8_t>((rec.vlm & 1u) | 4u);
    rec.eventId = v->eventCounter;
    if (!sendSingle(w, out, rec, hdr->frmSeq, false)) WKFL_frameSlotGive(&w->f, out);
}

// The stage is done with the alert: its copy goes back and the stage takes the next one.
void givePending(IvsWorkflow* w) {
    // pending is taken out under the lock and returned after it. idle is raised only when there
    // was something to return: a stray wake-up can arrive while handOff has claimed the stage but
    // not yet set pending, and opening it then would let a second alert into the same copies.
    IvsVlm* v = w->vlm;
    OSA_mutexLock(v->lock);
    WKFL_SLOT* p = v->pending;
    v->pending = nullptr;
    if (p != nullptr) v->idle = 1;
    OSA_mutexUnlock(v->lock);
    if (p != nullptr && WKFL_frameSlotGive(&w->f, p) != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut\n", w->f.chn);
}

// 1 when the verdict confirmed at least one object, which then went into rec.
int judge(IvsWorkflow* w, const zvivs_vds_result_t* res, IVS_RZT_ALERT* rec) {
    // Only the first alert of the answer counts. It needs the alarm flag, a function block and a
    // rule; anything less is taken as not confirmed.
    const zvivs_alert_info_t* a =
        res->alert_info_ptr != nullptr && res->alert_nr > 0 ? &res->alert_info_ptr[0] : nullptr;
    if (a == nullptr || a->alarm == 0 || a->function_nr == 0 ||
        a->function_info_ptr[0] == nullptr || a->rule == nullptr)
        return 0;
    const auto* rule = static_cast<const zvivs_rule_cfg_t*>(a->rule);
    const zvivs_pub_obj_info_t* const* objs = a->obj_nr > 0 ? a->obj_info : a->obj_info_ext;
    int n = a->obj_nr > 0 ? a->obj_nr : (a->obj_info_ext != nullptr ? a->obj_nr_ext : 0);
    // The rule must be known to the workflow when the answer arrives; if it has gone since the
    // hand-over, the alert is not confirmed. The workflow's lock covers just this lookup.
    OSA_mutexLock(w->f.lock);
    bool known = ivs_vds_getRuleIndex(w, rule->rule_id, nullptr) != nullptr;
    OSA_mutexUnlock(w->f.lock);
    if (n <= 0 || !known) return 0;
    if (n > ZVIVS_ALERT_OBJ_MAX) n = ZVIVS_ALERT_OBJ_MAX;
    rec->ruleId = static_cast<uint16_t>(rule->rule_id);
    rec->ruleType = static_cast<uint16_t>(rule->base_type);
    const auto* fi = static_cast<const zvivs_iaa_func_head_t*>(a->function_info_ptr[0]);
    rec->funcType = static_cast<uint16_t>(fi->func_type & 0xffff);
    rec->cause = fi->status;
    rec->objNum = 0;
    std::memset(rec->obj, 0, sizeof rec->obj);
    for (int j = 0; j < n; ++j) {
        const zvivs_pub_obj_info_t* o = objs[j];
        if (o == nullptr || o->attr_num == 0 || o->attr_data[0] == nullptr) continue;
        // The verdict is read from the object's first attribute, whose type, size, value and data
        // pointer are tested before the data is used. An object without a proper verdict is
        // skipped and does not spoil the others.
        const auto* vd = reinterpret_cast<const zvivs_attr_verdict_t*>(o->attr_data[0]);
        if (vd->attrType != ZVIVS_OBJ_ATTR_VERDICT ||
            vd->byte_size < sizeof(zvivs_attr_verdict_t) || vd->value != 4097 ||
            vd->data == nullptr)
            continue;
        const auto* d = static_cast<const zvivs_verdict_data_t*>(vd->data);
        uint32_t cls = d->cls;
        // An object whose earlier type is 1, 2, 8 or 17 must come back with that same class: type
        // 2 with class 2 passes, type 2 with class 0 does not. Other earlier types accept each of
        // the five classes, so type 5 with class 8 passes and is reported as 8.
        bool known = cls == 0 || cls == 1 || cls == 2 || cls == 8 || cls == 17;
        bool typed = o->type == 1 || o->type == 2 || o->type == 8 || o->type == 17;
        if (!known || (typed && cls != static_cast<uint32_t>(o->type))) {
            IVS_LOG(OSA_LOG_WARN,
                    "[%hu] Target does not match, may be a false positive. Pre: %d; Cur: %d\n",
                    static_cast<unsigned short>(w->f.chn), static_cast<int>(o->type),
                    static_cast<int>(cls));
            continue;
        }
        IVS_LOG(OSA_LOG_DBG, "[%hu] Target matched. Pre: %d; Cur: %d\n",
                static_cast<unsigned short>(w->f.chn), static_cast<int>(o->type),
                static_cast<int>(cls));
        zvivs_pub_obj_info_t judged = *o;
        judged.type = cls;
        judged.sub_type = d->sub_type;
        IVS_RZT_ALERT_OBJ& out = rec->obj[rec->objNum++];
        ivs_vds_fillAlertObj(w, &judged, 0, &out);
    }
    return rec->objNum > 0;
}

int vlmThread(void* arg) {
    // Takes one semaphore post per round. Whatever the plug-in answers, a round with a pending
    // alert ends in givePending, since the stage stays closed to new alerts until idle is 1 again.
    auto* w = static_cast<IvsWorkflow*>(arg);
    IvsVlm* v = w->vlm;
    const short chn = static_cast<short>(w->f.chn);
    while (!v->quit) {
        int st = OSA_semPend(v->sem, OSA_TIMEOUT_FOREVER);
        if (st != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_semPend: %d\n", chn, st);
            continue;
        }
        // ivs_vlm_deinit posts the semaphore to get the thread out of this wait, so quit is tested
        // again before the plug-in is called.
        if (v->quit) break;
        ivs_handle_t* h = v->pf.handle;
        int32_t n = 0;
        zvivs_vds_result_t** list = nullptr;
        st = h->GetResults != nullptr ? h->GetResults(h, &n, &list) : -1;
        if (st != 0 || n <= 0 || list == nullptr) {
            if (v->pending == nullptr) continue;  // a wake-up with nothing in the stage
            IVS_LOG(OSA_LOG_ERR, "[%hd] GetResults: %d\n", chn, st);
            passOn(w);
            givePending(w);
            continue;
        }
        // A break leaves only this loop: the results still have to go back through ReleaseResults
        // below.
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_vds_result_t* res = list[i];
            if (res == nullptr || res->image == nullptr) {
                IVS_LOG(OSA_LOG_ERR, "[%hd] null pointer: img\n", chn);
                passOn(w);
                break;
            }
            WKFL_SLOT* img = WKFL_frameSlotOf(&w->f, res->image->priv);
            if (img == nullptr) {
                IVS_LOG(OSA_LOG_ERR, "[%hd] invalid pointer: data_info\n", chn);
                passOn(w);
                break;
            }
            // Without a free slot this result is skipped; unless another result reports the alert,
            // the passOn behind the loop then makes an attempt with the first plug-in's record.
            WKFL_SLOT* out = ivs_vds_dataQueGet(w);
            if (out == nullptr) {
                IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet\n", w->f.chn);
                continue;
            }
            OSA_mutexLock(w->f.relMutex);
            std::memcpy(out->desc, img->desc, WKFL_FRAME_REC_SIZE);
            OSA_mutexUnlock(w->f.relMutex);
            uint32_t seq = res->image->index;
            // handOff stamped the frame's record at the hand-over, so the gap is the time spent in
            // the second stage: stamped at 1000 ms and read at 1850 ms, it logs 850.
            if (w->printFlags & IVS_PRINT_COST)
                IVS_LOG(OSA_LOG_INFO, "[%d] [vlm] [frmSeq: %u] [gap(ms): %llu]\n", w->f.chn, seq,
                        static_cast<unsigned long long>(
                            WKFL_frameNowMs() -
                            reinterpret_cast<WKFL_FRAME_REC*>(out->desc)->timeStamp));
            // This record goes out only when judge fills it and it is marked confirmed. Otherwise
            // it is dropped and passOn builds the report from the first plug-in's record.
            IVS_RZT_ALERT rec{};
            rec.vlm = IVS_RZT_VLM_REJECTED;
            rec.eventId = v->eventCounter;
            if (judge(w, res, &rec)) {
                rec.vlm = IVS_RZT_VLM_CONFIRMED;
                // Set for a confirmed alert too, or the passOn after the loop would report the
                // same alert as not confirmed.
                v->passed = 1;
                if (!sendSingle(w, out, rec, seq, true)) WKFL_frameSlotGive(&w->f, out);
            } else {
                if (WKFL_frameSlotGive(&w->f, out) != 0)
                    IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut: %d\n", w->f.chn, -1);
                passOn(w);
            }
        }
        // The results go back before givePending opens the stage, so the next request does not
        // start while this answer is still held.
        st = h->ReleaseResults != nullptr ? h->ReleaseResults(h, n, list) : -1;
        if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%hd] ReleaseResults: %d\n", chn, st);
        passOn(w);  // an answer that reported nothing still reports the alert once
        givePending(w);
    }
    // An alert still in the stage at shutdown is not reported here, but its slot goes back to the
    // data queue.
    givePending(w);
    IVS_LOG(OSA_LOG_INFO, "[%hd] %s: thread has exited\n", chn, "ivs_vlm_resultThread");
    v->exited = 1;
    return 0;
}

// Also serves an init that stopped halfway, hence the null tests. It frees the IvsVlm with the
// frame embedded in it, so the plug-in must be shut down by then.
void destroyVlm(IvsWorkflow* w, IvsVlm* v) {
    if (v->lock != nullptr) OSA_mutexDelete(v->lock);
    if (v->sem != nullptr) OSA_semDelete(v->sem);
    freeCopies(v);
    OSA_memUFree(v);
    (void)w;
}

void* ownerOf(WKFL_FRAME* f) {
    return reinterpret_cast<IvsVlm*>(f)->owner;
}

// The second plug-in on its own frame: it is no workflow row, and its callbacks go to the
// workflow that owns it.
const wkfl::Plugin kPlugin = {
    .open = wkfl::err("[%hd] ADL_vdsOpen: %d\n", wkfl::kChn),
    .setCfg = wkfl::err("[%hd] pVdsSetCfgFile: %d\n", wkfl::kChn),
    .init = wkfl::err("[%hd] pVdsInit: %d\n", wkfl::kChn),
    .getCap = wkfl::err("[%hd] pVdsGetCap: %d\n", wkfl::kChn),
    .create = wkfl::err("[%hd] pVdsCreateHandle: %d\n", wkfl::kChn),
    .regRelease = wkfl::err("[%hd] RegReleaseImageCallBack: %d\n", wkfl::kChn),
    .regDone = wkfl::err("[%hd] RegProcessDoneCallBack: %d\n", wkfl::kChn),
    .release = reinterpret_cast<void*>(ivs_vds_releaseImgCallback),
    .done = reinterpret_cast<void*>(processDoneVlm),
    .user = ownerOf,
};

}  // namespace

// Opens the second plug-in, sends its parameters, makes the semaphore, lock and copies and starts
// the thread. A step that fails leaves the do block with ok still false, and the shared exit below
// undoes what was made.
int ivs_vlm_init(IvsWorkflow* w) {
    const short chn = static_cast<short>(w->f.chn);
    auto* v = static_cast<IvsVlm*>(OSA_memUCallocAlign(sizeof(IvsVlm), 0));
    if (v == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OSA_memCalloc fail\n", w->f.chn);
        return -1;
    }
    v->pf.k = &kVlmConst;
    v->chn = w->f.chn;
    const ANLS_PD_IVS_CFG& c = *w->pd;
    const char* lib = c.vlmAlgLibPath[0] != '\0' ? c.vlmAlgLibPath : kDefaultLib;
    const char* cfg = c.vlmAlgCfgPath[0] != '\0' ? c.vlmAlgCfgPath : kDefaultCfg;
    v->pf.chn = v->chn;
    v->owner = w;
    int st = wkfl::plugin(&v->pf, kPlugin, {lib, cfg, true, wkfl::CfgMode::CallOrAbsent});
    bool ok = false;
    do {
        if (st != 0) break;
        ivs_handle_t* h = v->pf.handle;
        IvsAlgParam param{};
        param.size = sizeof param;
        param.detectMax = c.detectMaxNum;
        IvsInitCmd rec{};
        rec.head.byte_size = sizeof rec;
        rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
        rec.param = &param;
        st = WKFL_frameAlgCmd(h, &rec);
        if (st != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%hd] UpdateAlgorithmInfo: %d\n", chn, st);
            break;
        }
        if ((st = OSA_semCreate(0, &v->sem)) != 0) {
            // Nulled so destroyVlm does not delete a semaphore that was never made; the lock is
            // treated alike.
            v->sem = nullptr;
            IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_semCreate: %d\n", chn, st);
            break;
        }
        if ((st = OSA_mutexCreate(0, &v->lock)) != 0) {
            v->lock = nullptr;
            IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_mutexCreate: %d\n", chn, st);
            break;
        }
        // At least one alert slot, since handOff gives up on the rule when alertMax is 0.
        v->alertMax = c.alertMaxNum > 0 ? c.alertMaxNum : 1;
        v->detectMax = c.detectMaxNum;
        v->alerts = calloc<zvivs_alert_info_t>(v->alertMax);
        v->rules = calloc<zvivs_rule_cfg_t>(v->alertMax);
        v->regions = calloc<zvivs_iaa_alert_fense_info_t>(v->alertMax);
        v->funcs =
            calloc<uint8_t>(static_cast<size_t>(v->alertMax) * kFuncsPerAlert * IVS_RULE_FUNC);
        v->attrs = calloc<uint8_t>(static_cast<size_t>(v->alertMax) * kAttrsPerAlert * kAttrBytes);
        v->objs = calloc<zvivs_pub_obj_info_t>(v->detectMax);
        v->objs2 = calloc<zvivs_pub_obj_info_t>(v->detectMax);
        if (!v->alerts || !v->rules || !v->regions || !v->funcs || !v->attrs || !v->objs ||
            !v->objs2) {
            IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_memCalloc\n", chn);
            st = -1;
            break;
        }
        // Both must be in place before the thread starts: vlmThread begins by reading w->vlm, and
        // handOff takes no alert unless idle is 1.
        v->idle = 1;
        w->vlm = v;
        if ((st = WKFL_frameThread(vlmThread, w, "ivs_vlm_resultThread", &v->thr)) != 0) {
            v->thr = nullptr;
            w->vlm = nullptr;
            IVS_LOG(OSA_LOG_ERR, "[%hd] OSA_thrCreateEx: %d\n", chn, st);
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        int rc = WKFL_vdsDestroy(&v->pf);
        if (rc != 0) {
            // The second plug-in may still call back into the workflow: keep what it can reach.
            IVS_LOG(OSA_LOG_ERR, "[%d] Destroy: %d\n", w->f.chn, rc);
            return -1;
        }
        // The order matters: with the handle gone the library is shut down through pf, and only
        // then is the memory that holds pf freed.
        WKFL_vdsUnInit(&v->pf);
        destroyVlm(w, v);
        w->vlmEnable = 0;
        return -1;
    }
    w->vlmEnable = 1;
    IVS_LOG(OSA_LOG_INFO, "[%hd] Vlm successfully init\n", chn);
    return 0;
}

// Stops the thread first, then the plug-in, then frees the state. If the handle cannot be
// destroyed, it returns the error and leaves w->vlm and its semaphore in place for callbacks that
// may still come.
int ivs_vlm_deinit(IvsWorkflow* w) {
    IvsVlm* v = w->vlm;
    if (v == nullptr) return 0;
    resetCopies(v);
    // quit comes before the post: the other way round the thread could wake, find quit still 0 and
    // go back to waiting.
    v->quit = 1;
    OSA_semPost(v->sem);
    // The thread leaves after its current wake-up; one that is still inside the second plug-in
    // after 20 s is named before the wait goes on.
    for (int step = 1; step <= 400 && !v->exited; ++step) {
        OSA_msleep(50);
        if (step == 400 && !v->exited)
            IVS_LOG(OSA_LOG_WARN, "[%hd] The thread exits abnormally\n",
                    static_cast<short>(w->f.chn));
    }
    OSA_thrDelete(v->thr);  // waits until the thread has ended
    v->thr = nullptr;
    int rc = WKFL_vdsDestroy(&v->pf);
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] Destroy: %d\n", w->f.chn, rc);
        return rc;
    }
    rc = WKFL_vdsUnInit(&v->pf);
    if (rc != 0) IVS_LOG(OSA_LOG_ERR, "[%d] pVdsUnInit: %d\n", w->f.chn, rc);
    w->vlm = nullptr;
    w->vlmEnable = 0;
    destroyVlm(w, v);
    IVS_LOG(OSA_LOG_INFO, "[%hd] Vlm successfully deinit\n", static_cast<short>(w->f.chn));
    return 0;
}

// Has to run before handOff for the same alert: it replaces the list by which handOff filters the
// alert's objects. A record without objects leaves the list empty, and handOff then sends nothing.
void ivs_vlm_noteCandidate(IvsWorkflow* w, const IVS_RZT_ALERT* rec) {
    IvsVlm* v = w->vlm;
    if (v == nullptr) return;
    v->idNum = 0;
    for (uint32_t i = 0; i < rec->objNum && i < IVS_RZT_ALERT_OBJ_MAX && v->idNum < kObjPtrs; ++i)
        v->ids[v->idNum++] = rec->obj[i].id;
}

// Returns 1 as soon as one record bears the wait mark. Records beyond the section's end come back
// null and are passed over; a disabled stage or a block without a first record gives 0.
int ivs_vlm_blockWaits(const IvsWorkflow* w, WKFL_SLOT* slot) {
    if (!w->vlmEnable) return 0;
    IVS_RZT_HEADER* hdr = nullptr;
    if (recordOf(slot, 0, &hdr) == nullptr || hdr == nullptr) return 0;
    for (uint32_t i = 0; i < hdr->alertNum; ++i) {
        IVS_RZT_ALERT* r = recordOf(slot, static_cast<int>(i), nullptr);
        if (r != nullptr && (r->vlm & IVS_RZT_VLM_WAIT)) return 1;
    }
    return 0;
}

// Copies the chosen alert and sends it with its frame to the second plug-in. candAlert picks it
// among the first plug-in's alerts, candRecord picks its record in the slot's block. There is no
// status to return: success shows as the wait mark left on the record.
void ivs_vlm_handOff(IvsWorkflow* w, WKFL_SLOT* slot, const zvivs_vds_result_t* res) {
    IvsVlm* v = w->vlm;
    const short chn = static_cast<short>(w->f.chn);
    if (v == nullptr || w->candAlert < 0 || w->candAlert >= res->alert_nr) return;
    IVS_RZT_ALERT* rec = recordOf(slot, w->candRecord, nullptr);
    if (rec == nullptr) return;
    OSA_mutexLock(v->lock);
    // While another alert is in the stage, this one keeps its record unmarked and is not judged
    // again.
    if (!v->idle) {
        OSA_mutexUnlock(v->lock);
        return;
    }
    // Mark and number go in before the block is copied to pend, as passOn later finds the alert in
    // that copy by this very mark.
    rec->vlm |= IVS_RZT_VLM_WAIT;
    rec->eventId = ++v->eventCounter;
    v->idle = 0;
    OSA_mutexUnlock(v->lock);

    bool sent = false;
    do {
        resetCopies(v);
        const zvivs_alert_info_t& a = res->alert_info_ptr[w->candAlert];
        zvivs_alert_info_t& ac = v->alerts[v->alertN++];
        // A flat copy that still points at the first plug-in's rule and objects; the steps below
        // redirect both to the copies.
        ac = a;
        const auto* rule = static_cast<const zvivs_rule_cfg_t*>(a.rule);
        if (rule == nullptr || v->ruleN >= v->alertMax) break;
        zvivs_rule_cfg_t& rc = v->rules[v->ruleN];
        rc = *rule;
        if (rule->base_info != nullptr) {
            // A line or region block is 160 bytes, a fence 268.
            std::memcpy(&v->regions[v->ruleN], rule->base_info,
                        rule->base_type == ZVIVS_RULE_TYPE_FENSE
                            ? sizeof(zvivs_iaa_alert_fense_info_t)
                            : sizeof(zvivs_alert_region_info_t));
            rc.base_info = &v->regions[v->ruleN];
        }
        v->ruleN++;
        // The function list is rebuilt without gaps. Types 0x10001, an unknown one and 0x10005
        // leave two blocks of 292 and 308 bytes; a null or unknown entry uses no block, and with
        // none left the hand-over is given up.
        rc.function_nr = 0;
        std::memset(rc.function_info_ptr, 0, sizeof rc.function_info_ptr);
        uint32_t nf = rule->function_nr <= 0
                          ? 0u
                          : static_cast<uint32_t>(rule->function_nr < ZVIVS_RULE_FUNC_MAX
                                                      ? rule->function_nr
                                                      : ZVIVS_RULE_FUNC_MAX);
        for (uint32_t i = 0; i < nf && v->funcN < kFuncsPerAlert * v->alertMax; ++i) {
            const auto* fh = static_cast<const zvivs_iaa_func_head_t*>(rule->function_info_ptr[i]);
            if (fh == nullptr) continue;
            uint32_t bytes = fh->func_type == 0x10001
                                 ? 292
                                 : (fh->func_type == 0x10002 || fh->func_type == 0x10005 ? 308 : 0);
            if (bytes == 0) {
                IVS_LOG(OSA_LOG_DBG, "[%hd] Invalid func_type: %d\n", chn,
                        static_cast<int>(fh->func_type));
                continue;
            }
            uint8_t* dst = v->funcs + static_cast<size_t>(v->funcN++) * IVS_RULE_FUNC;
            std::memcpy(dst, fh, bytes);
            rc.function_info_ptr[rc.function_nr++] = dst;
        }
        if (rc.function_nr == 0) break;
        ac.rule = &rc;
        // The alert's objects that the block reported.
        const zvivs_pub_obj_info_t* const* objs = a.obj_nr > 0 ? a.obj_info : a.obj_info_ext;
        int n = a.obj_nr > 0 ? a.obj_nr : (a.obj_info_ext != nullptr ? a.obj_nr_ext : 0);
        if (n > ZVIVS_ALERT_OBJ_MAX) n = ZVIVS_ALERT_OBJ_MAX;
        if (n <= 0) IVS_LOG(OSA_LOG_ERR, "[%hd] Invalid object number\n", chn);
        // The copied alert lists its objects in obj_info alone, even when they came from the ext
        // list, so both forms are cleared before the chosen ones go in.
        std::memset(ac.obj_info, 0, sizeof ac.obj_info);
        ac.obj_info_ext = nullptr;
        ac.obj_nr = 0, ac.obj_nr_ext = 0;
        for (int j = 0; j < n; ++j) {
            const zvivs_pub_obj_info_t* o = objs[j];
            if (o == nullptr || v->objN >= v->detectMax || v->objN >= kObjPtrs) continue;
            bool noted = false;
            // Objects outside the noted ids stay out: with 7 and 9 noted, an alert holding 7, 8
            // and 9 sends 7 and 9.
            for (uint32_t k = 0; k < v->idNum; ++k) noted |= v->ids[k] == o->id;
            if (!noted) continue;
            zvivs_pub_obj_info_t& oc = v->objs[v->objN];
            oc = *o;
            // Attributes are added back one by one, so the copied object holds no pointer to the
            // first plug-in's attributes; only feature attributes are taken over.
            oc.attr_num = 0;
            std::memset(oc.attr_data, 0, sizeof oc.attr_data);
            for (int32_t i = 0; i < o->attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
                const auto* at = static_cast<const zvivs_obj_attr_t*>(o->attr_data[i]);
                if (at == nullptr) continue;
                if (at->attrType != ZVIVS_OBJ_ATTR_FEATURE) {
                    IVS_LOG(OSA_LOG_DBG, "[%hd] Invalid attr_type: %d\n", chn,
                            static_cast<int>(at->attrType));
                    continue;
                }
                if (v->attrN >= kAttrsPerAlert * v->alertMax) break;
                uint8_t* dst = v->attrs + static_cast<size_t>(v->attrN++) * kAttrBytes;
                std::memcpy(dst, at, at->byte_size < kAttrBytes ? at->byte_size : kAttrBytes);
                oc.attr_data[oc.attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(dst);
            }
            v->objPtrs[v->objN] = &oc;
            if (ac.obj_nr < ZVIVS_ALERT_OBJ_MAX) ac.obj_info[ac.obj_nr++] = &oc;
            v->objN++;
        }
        if (v->objN == 0) break;
        WKFL_SLOT* img =
            res->image != nullptr ? WKFL_frameSlotOf(&w->f, res->image->priv) : nullptr;
        if (img == nullptr) break;
        // From here on a failure must also return this slot. It keeps its own copy of the block,
        // so passOn does not depend on the original slot.
        WKFL_SLOT* pend = ivs_vds_dataQueGet(w);
        if (pend == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet: %d\n", w->f.chn, -1);
            break;
        }
        pend->rztFlags = slot->rztFlags;
        std::memcpy(pend->desc, slot->desc, WKFL_FRAME_REC_SIZE);
        std::memcpy(pend->result, slot->result, slot->resultLen);
        pend->resultLen = slot->resultLen;
        // The kind-7 alert set behind the kind-2 wrapper, handed with the frame.
        std::memset(v->wrapper, 0, sizeof v->wrapper);
        std::memset(v->kind7, 0, sizeof v->kind7);
        std::memset(v->inner, 0, sizeof v->inner);
        uint32_t u;
        void* p;
        // Filled by byte offset: 0 holds the length 128, 4 a one, 8 the alert array with its count
        // at 16, and 24 the object array with its count at 20.
        u = 128, std::memcpy(v->inner, &u, 4);
        u = 1, std::memcpy(v->inner + 4, &u, 4);
        p = v->alerts, std::memcpy(v->inner + 8, &p, sizeof p);
        u = v->alertN, std::memcpy(v->inner + 16, &u, 4);
        u = v->objN, std::memcpy(v->inner + 20, &u, 4);
        p = v->objs, std::memcpy(v->inner + 24, &p, sizeof p);
        u = 128, std::memcpy(v->kind7, &u, 4);
        u = ZVIVS_PFC_KIND_REJUDGE, std::memcpy(v->kind7 + 4, &u, 4);
        p = v->inner, std::memcpy(v->kind7 + 24, &p, sizeof p);
        void* entries[1] = {v->kind7};
        // The wrapper's pointer at 112 leads to a table of one entry, with the count 1 at 120.
        // That entry is kind7, whose pointer at 24 leads on to inner.
        u = ZVIVS_PFC_KIND_OBJECTS, std::memcpy(v->wrapper + 4, &u, 4);
        p = entries, std::memcpy(v->wrapper + 112, &p, sizeof p);
        u = 1, std::memcpy(v->wrapper + 120, &u, 4);
        // Only this copy of the picture gets the configuration; the first plug-in's own picture
        // keeps its per_frame_cfg.
        zvivs_pic_v2_t image = *res->image;
        image.per_frame_cfg = v->wrapper;
        // The frame is held before the plug-in sees it, so a release that comes back at once finds
        // the hold in place; a refused call undoes it with WKFL_frameUnhold.
        if (WKFL_frameHold(&w->f, img) != 0) {
            givePending(w);
            WKFL_frameSlotGive(&w->f, pend);
            break;
        }
        reinterpret_cast<WKFL_FRAME_REC*>(img->desc)->timeStamp = WKFL_frameNowMs();
        // Must come before ProcessImageMulti: the answer can reach vlmThread before that call
        // returns, and without pending the thread could neither pass the alert on nor reopen the
        // stage.
        OSA_mutexLock(v->lock);
        v->pending = pend;
        v->passed = 0;
        OSA_mutexUnlock(v->lock);
        ivs_handle_t* h = v->pf.handle;
        zvivs_pic_v2_t* list[1] = {&image};
        int st = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
        if (st == 0) {
            IVS_LOG(OSA_LOG_DBG, "[%d] vlm send data successfully\n", w->f.chn);
            resetCopies(v);
            sent = true;
            break;
        }
        IVS_LOG(OSA_LOG_ERR, "[%hd] ProcessImageMulti: %d\n", chn, st);
        int releaseRc = 0, putRc = 0;
        WKFL_frameUnhold(&w->f, img, &releaseRc, &putRc);
        OSA_mutexLock(v->lock);
        v->pending = nullptr;
        OSA_mutexUnlock(v->lock);
        if (WKFL_frameSlotGive(&w->f, pend) != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut\n", w->f.chn);
    } while (false);
    if (sent) return;
    // Reached on any failure after the claim: the stage opens again and the record loses its wait
    // mark, so ivs_vlm_blockWaits no longer counts it. The event number stays used up, and the
    // next alert gets a higher one.
    OSA_mutexLock(v->lock);
    v->idle = 1;
    OSA_mutexUnlock(v->lock);
    rec->vlm &= static_cast<uint8_t>(~IVS_RZT_VLM_WAIT);
    resetCopies(v);
}

// A disabled stage only warns and returns 0; a plug-in without a Debug entry gives -1.
int ivs_vlm_debug(IvsWorkflow* w, int argc, char** argv) {
    if (!w->vlmEnable || w->vlm == nullptr) {
        IVS_LOG(OSA_LOG_WARN, "[%d] vlm Debug: vlm is not enable\n", w->f.chn);
        return 0;
    }
    for (int i = 0; i < argc; ++i)
        IVS_LOG(OSA_LOG_INFO, "[%d] vlm Debug[%d]: %s\n", w->f.chn, i, argv[i]);
    ivs_handle_t* h = w->vlm->pf.handle;
    int rc = h->common.Debug != nullptr ? h->common.Debug((&(h)->common), argc, argv) : -1;
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] vlm Debug[%s]: %d\n", w->f.chn, argc > 0 ? argv[0] : "", rc);
    return rc;
}
