// Meta-buffer statistics: whole-frame latency and per-algorithm times per channel, and the
// algorithm-type names.
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

namespace {

// Slots are not given back before the object is deleted, so this limits the different channel
// handles an object can see in its lifetime, not those active at one moment.
constexpr uint32_t kMaxChannels = 256;

// The position is the algorithm type, so an entry inserted in the middle would rename every type
// after it. Names can be empty or repeated, as "od_fusion" is; only the number identifies a type.
const char* const kAlgNames[ZVIVS_SDK_ALG_TYPE_NUM] = {
    "none",
    "frame",
    "fd",
    "ft",
    "fq",
    "fll",
    "ffe",
    "fa",
    "fc-db",
    "dc",
    "vd",
    "vpd",
    "vt",
    "private",
    "oa-input",
    "od",
    "oc",
    "ot",
    "oq",
    "vpa",
    "vtype",
    "vc",
    "hna",
    "sp",
    "vmc",
    "cbir",
    "",
    "vw",
    "vposture",
    "stereo-postproc",
    "stero-warp",
    "stereo-rule",
    "head-detect",
    "atm-track",
    "cabin-func",
    "cabin-func-3d",
    "optical",
    "optical-sparse",
    "fight",
    "deep",
    "flive",
    "dbid-cbir",
    "similarid-cbir",
    "encode",
    "cbir-hn",
    "frame-left",
    "frame-right",
    "frame-deep",
    "",
    "frame-left-warp",
    "cali-3d",
    "traje-func",
    "hat",
    "body-detct",
    "fall-detct",
    "region-of-detct",
    "tba",
    "zoom",
    "stall-detect",
    "vsc",
    "fight-oc-cnn",
    "od-ivs-cnn",
    "ot-ivs-cnn",
    "frame-v2",
    "faoa",
    "denmap-preproc",
    "denmap-func",
    "denmap-mv",
    "smoke-fire",
    "roadbolck",
    "vbls",
    "calling",
    "oc-smoke",
    "fp",
    "airport",
    "infra",
    "fire",
    "split",
    "merge",
    "mv-filter",
    "oc-obj",
    "od-mov",
    "sunrise-snap",
    "fdr",
    "smoking",
    "od_banner",
    "oc_behavior",
    "oc_bodypose",
    "measure",
    "oc_playphone",
    "person_dupfilter",
    "audio",
    "audio_event",
    "pic_seq",
    "traffic_correlation",
    "traffic_reconstruct",
    "traffic_segment",
    "traffic_violation",
    "traffic_light",
    "od_seq",
    "ot_seq",
    "vpd_seq",
    "vpr_seq",
    "cbir_seq",
    "od_parcel",
    "od_carport",
    "bino_fusion",
    "region_percent",
    "dialrec",
    "od_fusion",
    "parkfuse",
    "od_txt",
    "face_occlusion",
    "vftd_seq",
    "vcc_seq",
    "vmc_seq",
    "dtvw_seq",
    "vwid_seq",
    "vds_seq",
    "va_seq",
    "sfa",
    "os",
    "breeding",
    "barcode",
    "text_recognition",
    "stereopc_perframe",
    "airpoirt",
    "motion_detection",
    "trgut",
    "iqa",
    "oc_electric",
    "alg_common",
    "bc_func",
    "image_cache",
    "pick_fig",
    "os_human",
    "keypoint",
    "func_water",
    "xray_recog",
    "its_event",
    "xray_cutbag",
    "keypoint_seq",
    "vehdir",
    "vehdir_seq",
    "rvdf",
    "od_pic_ext",
    "frame_v2_fv",
    "fqs",
    "iqa_goods",
    "od_animal",
    "oct",
    "tds",
    "txt_cut",
    "tds_cfg_region",
    "defectdet",
    "xray_track",
    "xray_frame",
    "od_fusion",
    "rsi_posture",
    "rsi_cd",
    "tba_pre",
    "audio_event_v2",
    "lamp",
    "traffic_scenrec",
    "its_tid",
    "fge",
    "traffic_framecut",
    "od_beheavior",
    "gatep",
    "bike_measure",
    "od_fusion",
    "xray_scaledet",
    "od_fusion",
    "elec_func",
    "body_elec_func",
    "gait",
    "bsd",
    "traffic_objstatus",
    "fmoc",
    "traffic_vmc",
    "od_fusion",
    "traffic_bls",
    "od_fusion",
    "traffic_pd",
    "traffic_pa",
    "traffic_special_vehicle",
    "traffic_objdetect",
    "traffic_objtrack",
    "unkonw",
    // 189..254 have no name
};

// One channel's statistics. Handles stay null until the first buffer that needs them, so null
// means that nothing was set up for that type. alg takes the time between algIn and algOut, report
// the averaged times that were added to the buffer.
struct ChnSlot {
    void* chnHandle;
    ZVIVS_SDK_Utils_TimeHndl frame;
    ZVIVS_SDK_Utils_TimeHndl alg[ZVIVS_SDK_ALG_TYPE_NUM];
    ZVIVS_SDK_Utils_TimeHndl report[ZVIVS_SDK_ALG_TYPE_NUM];
};

zvivs::CoreModule s_mod;

}  // namespace

// A buffer's chnHandle is looked up in tree, which gives an index into slots, and its times go
// into the statistics of that slot. mutex is held by Process, Print and Delete while they work on
// the statistics; treeMutex covers only the look-up and the claiming of a slot. Locks nest in the
// order module lock, mutex, treeMutex, and new code has to keep that order.
struct zvivs_sdk_metabuf_debug_s {
    zvivs_sdk_metabuf_debug_prm_t prm;
    ZVIVS_SDK_Osa_MutexHndl mutex;
    uint32_t usedSlots;
    ChnSlot slots[kMaxChannels];
    ZVIVS_SDK_Utils_RbTreeHndl tree;
    ZVIVS_SDK_Osa_MutexHndl treeMutex;
    zvivs::ListNode node;
    char name[128];
};

namespace {

const char* objName(zvivs::ListNode* n) {
    return zvivs::containerOf(n, &zvivs_sdk_metabuf_debug_s::node)->name;
}

// Values below 1 fall back to 100, so a zeroed parameter block still gives a usable cycle length;
// 25 stays 25.
uint32_t interval(const zvivs_sdk_metabuf_debug_t* o) {
    return o->prm.interval < 1 ? 100 : o->prm.interval;
}

// Asserts on failure, so the handle returned is never null and can be stored in a slot at once.
ZVIVS_SDK_Utils_TimeHndl makeStat(const zvivs_sdk_metabuf_debug_t* o, const char* name) {
    ZVIVS_SDK_Utils_TimePrm tp;
    memset(&tp, 0, sizeof(tp));
    tp.cycles = 5;
    tp.framesPerCycle = interval(o);
    zvivs::copyName(tp.name, sizeof(tp.name), name);
    tp.print = (int32_t)o->prm.print;
    ZVIVS_SDK_Utils_TimeHndl h = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Time_Create(&h, &tp) == 0 && h != nullptr);
    return h;
}

// The channel's slot; null when a 257th channel would be needed.
ChnSlot* findSlot(zvivs_sdk_metabuf_debug_t* o, void* chn) {
    zvivs::MutexGuard g(o->treeMutex);
    // The handle's address is the key; the handle itself is never dereferenced.
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(o->tree, (uintptr_t)chn);
    if (n) return &o->slots[n->value];
    // Tested after the look-up, so channels that already have a slot keep working when the table
    // is full.
    if (o->usedSlots >= kMaxChannels) return nullptr;
    // Slots are claimed in order and none is released, so usedSlots is both the count and the next
    // free index. The third new handle gets index 2 and raises usedSlots to 3; loops up to
    // usedSlots therefore meet claimed slots only.
    uint32_t idx = o->usedSlots;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeInsert(o->tree, (uintptr_t)chn, idx) == 0);
    o->slots[idx].chnHandle = chn;
    o->usedSlots++;
    // The array never moves, so this pointer stays valid after treeMutex is released, until the
    // object is deleted.
    return &o->slots[idx];
}

// Types without a name yield null from the table, which must not reach a %s conversion.
const char* safeName(uint32_t t) {
    const char* n = ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(t);
    return n ? n : "";
}

// The caller must hold o->mutex, as Process can otherwise create statistics during the walk.
void printObj(zvivs_sdk_metabuf_debug_t* o) {
    ZVIVS_CORE_PRINT("%s:\n", o->name);
    for (uint32_t s = 0; s < o->usedSlots; ++s) {
        ChnSlot& slot = o->slots[s];
        if (slot.frame) ZVIVS_SDK_Utils_Time_Print(slot.frame);
        for (uint32_t t = 0; t < ZVIVS_SDK_ALG_TYPE_NUM; ++t) {
            if (slot.alg[t]) ZVIVS_SDK_Utils_Time_Print(slot.alg[t]);
            if (slot.report[t]) ZVIVS_SDK_Utils_Time_Print(slot.report[t]);
        }
    }
}

}  // namespace

extern "C" {

// An out-of-range type gets the same text as type 0, while an unnamed type within range returns
// null. Callers that print the result have to handle that null, as safeName does.
const char* ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(uint32_t algType) {
    if (algType >= ZVIVS_SDK_ALG_TYPE_NUM) {
        ZVIVS_CORE_ERR("Invalid algType:%d\n,should be(%d,%d)\n", (int)algType, 0,
                       ZVIVS_SDK_ALG_TYPE_NUM);
        return "none";
    }
    return kAlgNames[algType];
}

int32_t ZVIVS_SDK_Utils_MetabufDebug_Init(void) {
    return zvivs::moduleInit(&s_mod, "Module_MetaBufDebug", __func__);
}

int32_t ZVIVS_SDK_Utils_MetabufDebugDeInit(void) {
    return zvivs::moduleDeInit(&s_mod, objName, __func__);
}

int32_t ZVIVS_SDK_Utils_MetabufDebugPrintObjName(void) {
    if (!s_mod.inited) return 0;
    zvivs::MutexGuard g(s_mod.mutex);
    for (zvivs::ListNode* n = s_mod.list.next; n != &s_mod.list; n = n->next)
        ZVIVS_CORE_WARN(" obj name:%s\n", objName(n));
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_Create(zvivs_sdk_metabuf_debug_t** out,
                                            const zvivs_sdk_metabuf_debug_prm_t* prm) {
    ZVIVS_CORE_ASSERT(out != nullptr && prm != nullptr && s_mod.inited);
    auto* o = static_cast<zvivs_sdk_metabuf_debug_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_metabuf_debug_t)));
    ZVIVS_CORE_ASSERT(o != nullptr);
    // The settings are copied, so later changes to the caller's structure have no effect on this
    // object.
    o->prm = *prm;
    zvivs::copyName(o->name, sizeof(o->name), prm->name);
    ZVIVS_SDK_Utils_RbTreePrm tp;
    memset(&tp, 0, sizeof(tp));
    tp.flag = 1;
    // The object's address goes into this name and the mutex names, which tells objects with the
    // same configured name apart.
    snprintf(tp.name, sizeof(tp.name), "chnhdnl-timehndl-%p", (void*)o);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&o->tree, &tp) == 0);
    char name[192];
    snprintf(name, sizeof(name), "MutexRb-%s-%p", o->name, (void*)o);
    o->treeMutex = zvivs::createMutex(name, 0);
    snprintf(name, sizeof(name), "Mutex-%s-%p", o->name, (void*)o);
    o->mutex = zvivs::createMutex(name, 0);
    zvivs::listInit(&o->node);
    // The object becomes visible to a print of all objects here, so the tree and both mutexes must
    // already exist.
    zvivs::moduleAdd(&s_mod, &o->node, nullptr);
    ZVIVS_CORE_INFO(" Create obj:%s %s\n", o->name, "MetaBufDebug");
    *out = o;
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_Delete(zvivs_sdk_metabuf_debug_t* o) {
    ZVIVS_CORE_ASSERT(o != nullptr);
    // Unlinked first: a printer walking the module list holds the module lock while it prints.
    zvivs::moduleRemove(&s_mod, &o->node);
    // Taken only after the object has left the module list. Print takes the module lock first and
    // this mutex second, so removing the object while holding this one could deadlock.
    ZVIVS_SDK_Osa_MutexLock(o->mutex);
    for (uint32_t s = 0; s < o->usedSlots; ++s) {
        ChnSlot& slot = o->slots[s];
        // Statistics are created on demand, so each handle has to be tested before it is deleted.
        if (slot.frame) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Time_Delete(slot.frame) == 0);
        for (uint32_t t = 0; t < ZVIVS_SDK_ALG_TYPE_NUM; ++t) {
            if (slot.alg[t]) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Time_Delete(slot.alg[t]) == 0);
            if (slot.report[t]) ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Time_Delete(slot.report[t]) == 0);
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(o->mutex);
    // No thread may still be calling Process or Print on this object, since its locks and memory
    // go away from here on.
    zvivs::deleteMutex(o->mutex);
    zvivs::deleteMutex(o->treeMutex);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeDelete(o->tree) == 0);
    ZVIVS_CORE_INFO(" Delete obj:%s\n", o->name);
    ZVIVS_SDK_MemFree(o);
    return 0;
}

// Feeds one whole-frame latency into the channel's frame statistic. It takes only treeMutex, for
// the look-up; o->mutex is held by Process, so direct calls on one object must not overlap.
int32_t ZVIVS_SDK_Utils_MetaBufDebug_ProcessFrame(zvivs_sdk_metabuf_debug_t* o,
                                                  const zvivs_sdk_metabuf_t* buf) {
    ZVIVS_CORE_ASSERT(o != nullptr && buf != nullptr);
    ChnSlot* slot = findSlot(o, buf->chnHandle);
    if (!slot) return ZVIVS_VDS_EFAIL;
    if (!slot->frame) {
        char name[160];
        snprintf(name, sizeof(name), "metabuf-frame-%p", buf->chnHandle);
        slot->frame = makeStat(o, name);
    }
    uint32_t outIn = 0;
    // The first element of the configured type supplies the end stamp. The second bound keeps a
    // large elemCount from running past the arrays; without a match outIn stays 0.
    for (uint32_t i = 0; i < buf->elemCount && i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i)
        if (buf->elems[i].algType == o->prm.frameAlgType) {
            outIn = buf->time[i].outIn;
            break;
        }
    // The start is always the receive stamp of element 0, whichever element supplied the end.
    uint32_t recv = buf->time[0].recv;
    // Zero means that a stamp is missing. Such a frame is left out and reported as success, so it
    // does not pull the average down.
    if (outIn == 0 || recv == 0) return 0;
    // Unsigned 32-bit subtraction survives one wrap of the clock: recv 4294967290 and outIn 10
    // give 16.
    return ZVIVS_SDK_Utils_Times_Process(slot->frame, (uint64_t)(uint32_t)(outIn - recv));
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_ProcessAlg(zvivs_sdk_metabuf_debug_t* o,
                                                const zvivs_sdk_metabuf_t* buf) {
    ZVIVS_CORE_ASSERT(o != nullptr && buf != nullptr);
    ChnSlot* slot = findSlot(o, buf->chnHandle);
    if (!slot) return ZVIVS_VDS_EFAIL;
    int32_t ret = 0;
    for (uint32_t i = 0; i < buf->elemCount && i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i) {
        uint32_t t = buf->elems[i].algType;
        // Type 0 stands for no algorithm, and a type beyond the table would index past the slot's
        // arrays.
        if (t == 0 || t >= ZVIVS_SDK_ALG_TYPE_NUM) continue;
        const zvivs_sdk_metabuf_time_t& e = buf->time[i];
        char name[256];
        // Statistics are kept per channel and type, so two elements of the same type in one buffer
        // feed the same one.
        if (!slot->alg[t]) {
            snprintf(name, sizeof(name), "%s-%p-%s", o->name, buf->chnHandle, safeName(t));
            slot->alg[t] = makeStat(o, name);
        }
        // Both stamps must be set. The time is shared out over the batch in whole numbers: 90 with
        // a batch of 4 records 22. A batch of 0 records 0 instead of dividing by zero.
        if (e.algIn && e.algOut)
            ret = ZVIVS_SDK_Utils_Times_Process(
                slot->alg[t], e.batch ? (uint32_t)(e.algOut - e.algIn) / e.batch : 0);
        // Created even if this element has no reported time yet, so a print can include a report
        // statistic without samples.
        if (!slot->report[t]) {
            snprintf(name, sizeof(name), "%s-%p-reg_%s", o->name, buf->chnHandle, safeName(t));
            slot->report[t] = makeStat(o, name);
        }
        if (e.reportTime) {
            // countA is the divisor when it is set, and countB only stands in when countA is 0. A
            // reportTime of 120 with counts 4 and 3 gives 30; with counts 0 and 3 it gives 40;
            // with both 0 the sample is 0.
            uint32_t v = e.reportCountA ? e.reportTime / e.reportCountA
                                        : (e.reportCountB ? e.reportTime / e.reportCountB : 0);
            ret = ZVIVS_SDK_Utils_Times_Process(slot->report[t], v);
        }
    }
    return ret;
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_Process(zvivs_sdk_metabuf_debug_t* o,
                                             const zvivs_sdk_metabuf_t* buf) {
    ZVIVS_CORE_ASSERT(o != nullptr && buf != nullptr);
    // Held across both steps, so a print or delete never meets a half-updated slot.
    zvivs::MutexGuard g(o->mutex);
    int32_t ret = 0;
    // Each statistic runs only if its switch is exactly 1; any other non-zero value leaves it off.
    if (o->prm.frameStat == 1) ret = ZVIVS_SDK_Utils_MetaBufDebug_ProcessFrame(o, buf);
    if (o->prm.algStat == 1) ret = ZVIVS_SDK_Utils_MetaBufDebug_ProcessAlg(o, buf);
    return ret;
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_Print(zvivs_sdk_metabuf_debug_t* obj,
                                           const ZVIVS_SDK_DebugPrm* req) {
    // Lives until the function returns, so it spans both banner lines and everything between them.
    zvivs::StdoutRedirect redirect(req ? req->path : nullptr);
    ZVIVS_CORE_PRINT(
        "|-------------------------------------------------------------------MetaBuf "
        "Start-----------------------------------------------------------------|\n");
    // With an object, only that one is printed; a null object means every object on the module
    // list.
    if (obj) {
        zvivs::MutexGuard g(obj->mutex);
        printObj(obj);
    } else if (s_mod.inited) {
        // The module lock keeps objects from going away while they are printed.
        zvivs::MutexGuard g(s_mod.mutex);
        for (zvivs::ListNode* n = s_mod.list.next; n != &s_mod.list; n = n->next) {
            zvivs_sdk_metabuf_debug_t* o = zvivs::containerOf(n, &zvivs_sdk_metabuf_debug_s::node);
            // Taken inside the module lock, the order the other paths must follow as well.
            zvivs::MutexGuard og(o->mutex);
            printObj(o);
        }
    }
    ZVIVS_CORE_PRINT(
        "|-------------------------------------------------------------------MetaBuf "
        "End-----------------------------------------------------------------|\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufDebug_Debug(zvivs_sdk_metabuf_debug_t* obj,
                                           const ZVIVS_SDK_DebugPrm* req) {
    ZVIVS_CORE_ASSERT(req != nullptr);
    // Commands 0 and 1 are accepted and do nothing, so a caller sending them gets success and not
    // an error. Command 2 passes a null obj on to Print, which then covers all objects.
    switch (req->cmd) {
        case 0:
        case 1:
            return 0;
        case 2:
            return ZVIVS_SDK_Utils_MetaBufDebug_Print(obj, req);
        default:
            ZVIVS_CORE_ERR("Invalid cmd:0x%x\n", req->cmd);
            return ZVIVS_VDS_EFAIL;
    }
}

}  // extern "C"
