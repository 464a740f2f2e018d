// The article and fire sub-algorithms: twins that differ in their create fields, the two set-up
// commands of the fire plug-in, and their log prefixes.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/traffic_subalg.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_traffic.h"

// State of one sub-algorithm, article or fire. The frame has to stay the first member, because the
// hooks get a pointer to it and cast that to the whole record. Client calls, the plug-in's
// callbacks and the result thread all work on this one record; once create has succeeded, only
// destroy frees it.
struct ALG_SUB {
    WKFL_FRAME f;  // the plug-in bring-up; no slots of its own
    bool fire;
    const char* tag;
    ALG_SUB_CALLBACK cb;
    // Scratch space for the set-up commands. Create uses it once for both kinds and a second time
    // for fire, clearing it before each use.
    alignas(8) uint8_t cmd[128];
    WKFL_REGION_FILTER filter;
    alignas(8) uint8_t region[1244];
    OSA_SemHndl sem;
    OSA_ThrHndl thr;
    // quit is set by destroy and polled by the result thread. done is written by the thread
    // itself: 2 once it runs, 1 after it has left its loop.
    volatile uint32_t quit, done;
    // Nonzero makes process log the geometry of each picture. Debug keeps only the low 16 bits of
    // its value, so 65536 switches the log off.
    volatile uint16_t print;
};

namespace {

// Create picks this row or the next by its fire flag. The thread name in the row serves twice: the
// result thread is started under it and logs it when told to quit.
const WKFL_FRAME_CONST kArticle = {"article", "%s_%u", 0x41525443u, 1, "ALG_articleGetResultThrRun",
                                   0,         "",      ""};
const WKFL_FRAME_CONST kFire = {"fire", "%s_%u", 0x46495245u, 1, "ALG_FireGetResultThrRun",
                                0,      "",      ""};

using namespace wkfl::bytes;

// A null pointer passes through unchanged, so the callbacks test the result of the cast and not
// the raw argument.
ALG_SUB* ofFrame(void* user) {
    return static_cast<ALG_SUB*>(user);  // the frame is the record's first member
}

// The plug-in hands back pictures it has finished with, and each one's priv goes on to the
// client's releaseFrame. Pictures without a priv are passed over, as are all of them while no
// client callback is registered. A count of 0 or less does nothing and returns 0.
int32_t releaseCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    ALG_SUB* s = ofFrame(user);
    if (s == nullptr || images == nullptr) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (images[i] != nullptr && images[i]->priv != nullptr && s->cb.releaseFrame != nullptr)
            s->cb.releaseFrame(s->cb.user, images[i]->priv);
    return 0;
}

// Only wakes the result thread, so no results are fetched and no client code runs on the plug-in's
// calling thread. The callback is registered in wkfl::plugin, before create makes the semaphore,
// hence the test for a null one.
int32_t doneCb(void* user) {
    ALG_SUB* s = ofFrame(user);
    if (s == nullptr || s->sem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s hGetResultSem is null\n", s != nullptr ? s->tag : "[alg sub]");
        return -1;
    }
    if (OSA_semPost(s->sem) != 0) {
        DSP_LOG(OSA_LOG_ERR, "%s OSA_semPost failed\n", s->tag);
        return -1;
    }
    return 0;
}

// Takes the input signal and does nothing with it; 0 reports success to the plug-in.
int32_t signalCb(void*, void*) {
    return 0;
}

// Runs from the end of create until destroy. Each post of the semaphore leads to one GetResults
// call, whose batch is passed item by item to the client and then given back. A failed step is
// logged and the loop waits for the next post; only quit ends the thread.
int resultThread(void* arg) {
    auto* s = static_cast<ALG_SUB*>(arg);
    __atomic_store_n(&s->done, 2u, __ATOMIC_RELEASE);
    while (!__atomic_load_n(&s->quit, __ATOMIC_ACQUIRE)) {
        if (OSA_semPend(s->sem, OSA_TIMEOUT_FOREVER) != 0) {
            DSP_LOG(OSA_LOG_ERR, "%s OSA_semPend fail\n", s->tag);
            continue;
        }
        // Destroy posts the semaphore just to end the wait, so quit has to be tested again before
        // the wake-up is taken to mean results.
        if (__atomic_load_n(&s->quit, __ATOMIC_ACQUIRE)) {
            DSP_LOG(OSA_LOG_INFO, "%s is already exit.\n", s->f.k->resultThread);
            break;
        }
        ivs_handle_t* h = s->f.handle;
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "%s algHandle is null\n", s->tag);
            continue;
        }
        int32_t n = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &n, &items);
        if (st != 0) {
            DSP_LOG(OSA_LOG_ERR, "%s GetResults fail, ret:%d\n", s->tag, st);
            continue;
        }
        // The first unusable item ends delivery for the rest of the batch. The break leaves only
        // this loop, so the release below still covers all n items.
        for (int32_t i = 0; items != nullptr && i < n; ++i) {
            const zvivs_vds_result_t* it = items[i];
            if (it == nullptr || it->image == nullptr || it->image->priv == nullptr) {
                DSP_LOG(OSA_LOG_ERR,
                        it == nullptr          ? "%s ppResult[i] is null\n"
                        : it->image == nullptr ? "%s pImg is null\n"
                                               : "%s img app_priv is null!\n",
                        s->tag);
                break;
            }
            // The item belongs to the plug-in and is given back right after this loop, so the
            // client has to copy what it wants to keep before getResult returns.
            if (s->cb.getResult != nullptr) s->cb.getResult(s->cb.user, it->image->priv, it);
        }
        if (n > 0 && (st = h->ReleaseResults(h, n, items)) != 0)
            DSP_LOG(OSA_LOG_ERR, "%s ReleaseResults fail, ret:%d\n", s->tag, st);
    }
    DSP_LOG(OSA_LOG_INFO, "%s get result task exit\n", s->tag);
    __atomic_store_n(&s->done, 1u, __ATOMIC_RELEASE);
    return 0;
}

// Clean-up for a create that failed after the handle was made. The handle goes before the plug-in
// set-up it was made from, and a failure of the first step doesn't skip the second.
void takeDown(ALG_SUB* s) {
    int st = WKFL_vdsDestroy(&s->f);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "%s destroy fail, ret:%d\n", s->tag, st);
    if ((st = WKFL_vdsUnInit(&s->f)) != 0)
        DSP_LOG(OSA_LOG_ERR, "%s uninit fail, ret:%d\n", s->tag, st);
}

// Adjusts the capabilities before the handle is created. Fire keeps what the plug-in reported;
// article overwrites five fields.
int amendCaps(WKFL_FRAME* f) {
    if (ofFrame(f)->fire) return 0;
    zvivs_caps_t& caps = f->caps;
    caps.max_rule_nr = 24;
    caps.max_alert_nr = 100;
    caps.scene_mask = 16;
    caps.source_mode = ZVIVS_SOURCE_VIDEO;
    // Sets bits 0 and 50: 0x40000 is bit 18, and the shift by 32 moves it to bit 50, giving
    // 0x0004000000000001. The shift needs the 64-bit literal.
    caps.func_mask = static_cast<int64_t>(1ull | (0x40000ull << 32));
    return 0;
}

// Supplies the text for the %s in the plug-in log lines. It reads the record, so create has to set
// the tag before it calls wkfl::plugin.
const char* tagOf(const WKFL_FRAME* f) {
    return reinterpret_cast<const ALG_SUB*>(f)->tag;
}

// process calls ProcessImageMulti without a null test of its own, so that slot must stay in this
// list. SetEnable, UpdateRuleInfo and Debug are absent because their callers test them.
const size_t kNeeds[] = {ZVIVS_SLOT_GET_RESULTS, ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
                         ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE,
                         ZVIVS_SLOT_RELEASE_RESULTS};
// The casts to void* remove type checking: a function here must match its slot's signature
// exactly, as the compiler won't report a mismatch. The input-signal slot is registered too but
// isn't among the needed ones.
const wkfl::Callback kCallbacks[] = {
    {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseCb),
     wkfl::err("%s RegReleaseImageCallBack fail, ret:%d.\n", wkfl::Args::TextCode)},
    {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(doneCb),
     wkfl::err("%s RegProcessDoneCallBack fail, ret:%d.\n", wkfl::Args::TextCode)},
    {ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(signalCb),
     wkfl::err("%s RegInputSignalCallback fail, ret:%d.\n", wkfl::Args::TextCode)},
};

// A record of its own, not a workflow row: every line carries the sub-algorithm's tag.
constexpr wkfl::Line tagged(const char* fmt) {
    return wkfl::err(fmt, wkfl::Args::TextCode);
}
// Shared by both kinds. What differs between them comes from the record at run time, through the
// caps and text hooks.
const wkfl::Plugin kPlugin = {
    .open = tagged("%s dlopen fail %d\n"),
    .setCfg = tagged("%s set config file fail, ret:%d\n"),
    .init = tagged("%s init fail, ret:%d\n"),
    .getCap = tagged("%s ZVIVS_VDS_GetCap fail, ret:%d\n"),
    .create = tagged("%s ZVIVS_VDS_CreateHandle fail, ret:%d.\n"),
    .missing = tagged("%s ZVIVS_VDS_CreateHandle handle is NULL!\n"),
    .made = wkfl::info("%s create handle success.\n", wkfl::Args::TextCode),
    .more = kCallbacks,
    .moreNum = sizeof kCallbacks / sizeof kCallbacks[0],
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .text = tagOf,
};

// Builds the record in a fixed order: plug-in and handle, algorithm command, fire's two extra
// commands, enable, semaphore, thread. Any failure undoes what was done and returns -1. *out is
// written only at the very end, so a failed call leaves the caller's pointer as it was.
int create(const ALG_SUB_CREATE_PARAM* p, ALG_SUB** out, bool fire) {
    const char* tag = fire ? "[alg fire]" : "[alg article]";
    if (p == nullptr || out == nullptr) {
        DSP_LOG(OSA_LOG_ERR,
                fire ? "%s init fail, pFireCreateParam:%p, fireHandle:%p\n"
                     : "%s init fail, pArticleInitParam:%p, articleHandle:%p\n",
                tag, static_cast<const void*>(p), static_cast<void*>(out));
        return -1;
    }
    auto* s = static_cast<ALG_SUB*>(OSA_memUCallocAlign(sizeof(ALG_SUB), 0));
    if (s == nullptr) return -1;
    SubIliParam none{};
    WKFL_frameInit(&s->f, fire ? &kFire : &kArticle, &none);
    // Both fields must be in place before wkfl::plugin runs, since amendCaps reads fire and tagOf
    // reads tag.
    s->fire = fire;
    s->tag = tag;
    DSP_LOG(OSA_LOG_INFO, "algFileName:%s, algCfgPath:%s\n", p->algFileName ? p->algFileName : "",
            p->algCfgPath ? p->algCfgPath : "");
    // Common exit for failures after the allocation. A message that starts with '%' takes the tag
    // and then the code; any other takes the code alone, as in "set fire scene fail, ret:%d.",
    // where a tag would land in the %d. A null message prints nothing. down says whether there is
    // a handle to destroy as well.
    auto fail = [&](const char* msg, int st, bool down) {
        if (msg != nullptr && msg[0] == '%')
            DSP_LOG(OSA_LOG_ERR, msg, tag, st);
        else if (msg != nullptr)
            DSP_LOG(OSA_LOG_ERR, msg, st);
        if (down)
            takeDown(s);
        else
            WKFL_vdsUnInit(&s->f);
        OSA_memUFree(s);
        return -1;
    };
    // A handle that could not be made leaves Init to undo; one that was made goes with it.
    if (wkfl::plugin(&s->f, kPlugin,
                     {p->algFileName, p->algCfgPath, true, wkfl::CfgMode::CallOrAbsent}) != 0)
        return fail(nullptr, -1, s->f.handle != nullptr);
    int st;
    std::memset(s->cmd, 0, sizeof s->cmd);
    WKFL_frameAlgHead(s->cmd, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    if ((st = WKFL_frameAlgCmd(s->f.handle, s->cmd)) != 0)
        return fail("%s UpdateAlgorithmInfo fail, ret:%d.\n", st, true);
    DSP_LOG(OSA_LOG_INFO, "%s alg init success.\n", tag);
    if (fire) {
        // Fire gets a region over the whole picture, then the scene command. Region and filter sit
        // in the record, not on the stack, so they outlive this call.
        std::memset(s->region, 0, sizeof s->region);
        WKFL_frameWholeRegion(s->region);
        WKFL_frameRegionFilter(&s->filter, s->region, nullptr);
        if ((st = WKFL_frameAlgCmd(s->f.handle, &s->filter)) != 0)
            return fail("UpdateAlgorithmInfo filter fail! ret:%d.\n", st, true);
        DSP_LOG(OSA_LOG_INFO, "%s set detect region success.\n", tag);
        // The buffer still holds the first command; without the clearing its fields would be sent
        // again under the new head.
        std::memset(s->cmd, 0, sizeof s->cmd);
        WKFL_frameAlgHead(s->cmd, 128, 0x2004);
        wr32(s->cmd + 12, 1);
        if ((st = WKFL_frameAlgCmd(s->f.handle, s->cmd)) != 0)
            return fail("set fire scene fail, ret:%d.\n", st, true);
        DSP_LOG(OSA_LOG_INFO, "%s set fire scene success.\n", tag);
    }
    ivs_handle_t* h = s->f.handle;
    // A plug-in without SetEnable counts as a failure, because the algorithm could not be switched
    // on.
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 1) : -1;
    if (st != 0) return fail("%s enable alg fail, ret:%d.\n", st, true);
    DSP_LOG(OSA_LOG_INFO, "%s enable success.\n", tag);
    // The count starts at 0, so the thread blocks until doneCb posts. The semaphore has to exist
    // before the thread, which waits on it at once.
    if (OSA_semCreate(0, &s->sem) != 0) return fail("%s create task sem fail.\n", 0, true);
    // The thread comes last, so no failure path has to stop a running one; only the semaphore is
    // left to delete here.
    if (WKFL_frameThread(resultThread, s, s->f.k->resultThread, &s->thr) != 0) {
        OSA_semDelete(s->sem);
        return fail("%s OSA_thrCreateEx fail, ret:%d.\n", -1, true);
    }
    *out = s;
    return 0;
}

// Stops the thread first, then destroys the handle, and only then deletes the semaphore, because
// doneCb may post to it for as long as the handle lives.
int destroy(ALG_SUB* s, bool fire) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, fire ? "fireHandle is Null\n" : "articleHandle is Null\n");
        return -1;
    }
    // The flag goes up before the post, so the woken thread is sure to see it.
    __atomic_store_n(&s->quit, 1u, __ATOMIC_RELEASE);
    if (OSA_semPost(s->sem) != 0) DSP_LOG(OSA_LOG_ERR, "%s OSA_semPost fail\n", s->tag);
    // waits until the thread has ended
    if (const int rc = OSA_thrDelete(s->thr); rc != 0)
        DSP_LOG(OSA_LOG_ERR, "%s hGetResultTask delete fail, ret:%d", s->tag, rc);
    DSP_LOG(OSA_LOG_INFO, "%s get result task is exit\n", s->tag);
    int st = WKFL_vdsDestroy(&s->f);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "%s destroy fail, ret:%d\n", s->tag, st);
        return st;  // the plug-in may still call back: the record stays
    }
    DSP_LOG(OSA_LOG_INFO, "%s destroy success\n", s->tag);
    const int un = WKFL_vdsUnInit(&s->f);
    if (un != 0)
        DSP_LOG(OSA_LOG_ERR, "%s uninit fail, ret:%d\n", s->tag, un);
    else
        DSP_LOG(OSA_LOG_INFO, "%s uninit success\n", s->tag);
    if (const int rc = OSA_semDelete(s->sem); rc != 0)
        DSP_LOG(OSA_LOG_ERR, "%s hGetResultSem fail, ret:%d.\n", s->tag, rc);
    // The tag points to a string literal, so this copy of the pointer stays valid after the record
    // is freed.
    const char* tag = s->tag;
    OSA_memUFree(s);
    DSP_LOG(OSA_LOG_INFO, "%s destroy success\n", tag);
    // st is 0 by now, so the result is the uninit code: the record is gone even when that is
    // nonzero.
    return st | un;
}

// Both callbacks are required. The struct is copied, so the caller's own may go out of scope. No
// lock covers the copy, so register before the first picture is sent in.
int regCallBack(ALG_SUB* s, const ALG_SUB_CALLBACK* cb, const char* tag) {
    if (s == nullptr || cb == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s articleHandle:%p, pProcessCallBackParam:%p\n", tag,
                static_cast<void*>(s), static_cast<const void*>(cb));
        return -1;
    }
    if (cb->getResult == nullptr || cb->releaseFrame == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s getResult:%p, releaseFrame:%p\n", tag,
                reinterpret_cast<void*>(cb->getResult), reinterpret_cast<void*>(cb->releaseFrame));
        return -1;
    }
    s->cb = *cb;
    return 0;
}

// A count of 0 with a null array is allowed and passed on; a positive count needs an array of
// zvivs_rule_cfg_t with at least n entries. Returns the plug-in's code, or -1 when it has no
// UpdateRuleInfo.
int setRules(ALG_SUB* s, int32_t n, void* rules, const char* tag) {
    if (s == nullptr || n < 0 || (n > 0 && rules == nullptr)) {
        DSP_LOG(OSA_LOG_ERR, "%s articleHandle:%p, ruleNum:%d, pRule:%p\n", tag,
                static_cast<void*>(s), static_cast<int>(n), rules);
        return -1;
    }
    ivs_handle_t* h = s->f.handle;
    return h->common.UpdateRuleInfo != nullptr
               ? h->common.UpdateRuleInfo(&h->common, n, static_cast<zvivs_rule_cfg_t*>(rules))
               : -1;
}

// Wraps one frame record as a picture and submits it as a batch of one. Results don't come back
// from here: they reach the client later through resultThread, and the frame through releaseCb.
int process(ALG_SUB* s, const ALG_SUB_IMAGE* p, const char* tag) {
    if (s == nullptr || p == nullptr || p->frame == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s articleHandle:%p, pImage:%p\n", tag, static_cast<void*>(s),
                static_cast<const void*>(p));
        return -1;
    }
    const auto* d = static_cast<const WKFL_FRAME_REC*>(p->frame);
    zvivs_pic_v2_t img;
    // another format leaves the plane addresses empty, so the address check refuses it too
    if (WKFL_framePicture(d, 2, p->fps100, p->frameSlot, nullptr, &img) == 0)
        DSP_LOG(OSA_LOG_ERR, "%s img format:%d wrong.\n", s->tag, d->format);
    if (img.buffer_addr1.addr1 == nullptr || img.buffer_addr1.addr2 == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s img data error, yaddr:%p, uaddr:%p", s->tag,
                img.buffer_addr1.addr1, img.buffer_addr1.addr2);
        return -1;
    }
    // The second plane is logged as starting stride * height bytes after the first, for example
    // 2073600 for 1920 by 1080. The cast makes that product 64 bits wide.
    if (s->print)
        DSP_LOG(OSA_LOG_INFO,
                "%s width=%u,height=%u,stride=%u,sequence=%u,color_space=%u,yAddrV=%p,uAddrV=%p,"
                "vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
                s->tag, d->width, d->height, d->stride, d->frmSeq, d->format == 3 ? 12u : 15u,
                reinterpret_cast<void*>(d->virAddr),
                reinterpret_cast<void*>(d->virAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr, reinterpret_cast<void*>(d->phyAddr),
                reinterpret_cast<void*>(d->phyAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr);
    zvivs_pic_v2_t* l[1] = {&img};
    const int st = s->f.handle->ProcessImageMulti(s->f.handle, 1, l, nullptr);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "%s ProcessImageMulti ret:%d.\n", s->tag, st);
    return st;
}

// Kind 1 switches the picture log and kind 3 goes to the plug-in, whose code is returned. Other
// kinds are ignored and return 0.
int debug(ALG_SUB* s, const ALG_SUB_DEBUG* d, const char* tag) {
    if (s == nullptr || d == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s debug param is null\n", tag);
        return -1;
    }
    if (d->kind == 1) s->print = static_cast<uint16_t>(d->value);
    if (d->kind == 3 && s->f.handle != nullptr && s->f.handle->common.Debug != nullptr)
        return s->f.handle->common.Debug(&s->f.handle->common, d->argc, d->argv);
    return 0;
}

}  // namespace

extern "C" {

// The wrappers only fix the kind. Where they pass a tag, it is because the shared function may
// have to log before it has a usable record to take one from.
int ALG_articleCreate(const ALG_SUB_CREATE_PARAM* p, ALG_SUB** h) {
    return create(p, h, false);
}
int ALG_articleDestroy(ALG_SUB* h) {
    return destroy(h, false);
}
int ALG_articleRegCallBack(ALG_SUB* h, const ALG_SUB_CALLBACK* cb) {
    return regCallBack(h, cb, "[alg article]");
}
int ALG_articleSetRules(ALG_SUB* h, int32_t n, void* r) {
    return setRules(h, n, r, "[alg article]");
}
int ALG_articleProcess(ALG_SUB* h, const ALG_SUB_IMAGE* i) {
    return process(h, i, "[alg article]");
}
int ALG_articleDebug(ALG_SUB* h, const ALG_SUB_DEBUG* d) {
    return debug(h, d, "[alg article]");
}
int ALG_fireCreate(const ALG_SUB_CREATE_PARAM* p, ALG_SUB** h) {
    return create(p, h, true);
}
int ALG_fireDestroy(ALG_SUB* h) {
    return destroy(h, true);
}
int ALG_fireRegCallBack(ALG_SUB* h, const ALG_SUB_CALLBACK* cb) {
    return regCallBack(h, cb, "[alg fire]");
}
int ALG_fireSetRules(ALG_SUB* h, int32_t n, void* r) {
    return setRules(h, n, r, "[alg fire]");
}
int ALG_fireProcess(ALG_SUB* h, const ALG_SUB_IMAGE* i) {
    return process(h, i, "[alg fire]");
}
int ALG_fireDebug(ALG_SUB* h, const ALG_SUB_DEBUG* d) {
    return debug(h, d, "[alg fire]");
}
// Exists for fire only. The caller builds the complete command; it is forwarded without a look at
// its contents.
int ALG_fireSetSensitivity(ALG_SUB* h, void* cmd) {
    if (h == nullptr || cmd == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "[alg fire] fireHandle:%p, pSensitivity:%p\n", static_cast<void*>(h),
                cmd);
        return -1;
    }
    return WKFL_frameAlgCmd(h->f.handle, cmd);
}

}  // extern "C"
