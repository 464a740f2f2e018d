// The lifecycle of a workflow module, run by the frame from the module's descriptor: the six
// operations of its row with their checks, the plug-in bring-up, the result thread, the console
// and the teardown that keeps the object while its plug-in can still call back.
#include <cstdlib>
#include <cstring>

#include <string>

#include "app/dsp/dsp_log.h"
#include "app/workflows/wkfl_cfgenv.h"
#include "app/workflows/wkfl_face.h"
#include "app/workflows/wkfl_frame.h"
#include "platform/path/CameraPath.h"

namespace wkfl {

namespace {
#define SAY(level, ...)                                                                      \
    OSA_logWriteV2((level), m->logModule, m->logSource != nullptr ? m->logSource : __FILE__, \
                   __LINE__, __VA_ARGS__)
const WKFL_MODULE kNoModule{};
void sayOne(const WKFL_MODULE* m, const char* fmt, const WKFL_FRAME* f, const Line& l, int code,
            const char* text, uint32_t have, uint32_t need, const void* ptr) {
    const int chn = f != nullptr ? f->chn : 0;
    switch (l.args) {
        case Args::Code:
            SAY(l.level, fmt, code);
            break;
        case Args::ChnCode:
            SAY(l.level, fmt, chn, code);
            break;
        case Args::Tag:
            SAY(l.level, fmt, text);
            break;
        case Args::ChnTag:
            SAY(l.level, fmt, chn, text);
            break;
        case Args::TagLen:
            SAY(l.level, fmt, text, have, need);
            break;
        case Args::ChnTagLen:
            SAY(l.level, fmt, chn, text, have, need);
            break;
        case Args::TagWord:
            SAY(l.level, fmt, have);
            break;
        case Args::ChnText:
            SAY(l.level, fmt, chn, text);
            break;
        case Args::TextCode:
            SAY(l.level, fmt, text, code);
            break;
        case Args::Ptrs:
            SAY(l.level, fmt, static_cast<const void*>(f), ptr);
            break;
    }
}
#undef SAY
}  // namespace

void say(const WKFL_FRAME* f, const Line& l, int code, const char* text, uint32_t have,
         uint32_t need, const void* ptr) {
    if (l.fmt == nullptr) return;
    const WKFL_MODULE* m = f != nullptr && f->mod != nullptr ? f->mod : &kNoModule;
    sayOne(m, l.fmt, f, l, code, text, have, need, ptr);
    if (l.more != nullptr) sayOne(m, l.more, f, l, code, text, have, need, ptr);
}

// A line of a module about a handle that may not be one of its live objects.
void sayAbout(const WKFL_MODULE* m, const WKFL_FRAME* f, const Line& l, const void* ptr) {
    if (l.fmt == nullptr) return;
    sayOne(m, l.fmt, f, l, -1, "", 0, 0, ptr);
    if (l.more != nullptr) sayOne(m, l.more, f, l, -1, "", 0, 0, ptr);
}

// A line of a module before its object exists.
void sayOf(const WKFL_MODULE* m, const Line& l, int code) {
    if (l.fmt == nullptr) return;
    sayOne(m, l.fmt, nullptr, l, code, "", 0, 0, nullptr);
    if (l.more != nullptr) sayOne(m, l.more, nullptr, l, code, "", 0, 0, nullptr);
}

}  // namespace wkfl

namespace {

using wkfl::say;

WKFL_FRAME* live(const WKFL_MODULE* m, void* handle) {
    auto* f = static_cast<WKFL_FRAME*>(handle);
    if (WKFL_frameCheck(handle, &m->k) == 0 && f->mod == m) return f;
    if (handle != nullptr && m->foreignFatal) std::abort();
    return nullptr;
}

// live() with the operation's own check lines where the module gives them.
WKFL_FRAME* liveFor(const WKFL_MODULE* m, void* handle, const wkfl::Check& c,
                    const void* arg = nullptr) {
    if (c.null.fmt == nullptr && c.magic.fmt == nullptr) return live(m, handle);
    auto* f = static_cast<WKFL_FRAME*>(handle);
    if (f != nullptr && f->magic == m->k.magic && f->k == &m->k && f->mod == m) return f;
    if (f != nullptr && m->foreignFatal) std::abort();
    const wkfl::Line& l = f == nullptr ? c.null : c.magic;
    if (l.fmt != nullptr)
        wkfl::sayAbout(m, f, l, arg);
    else
        WKFL_frameCheck(handle, &m->k);  // the constants' text
    return nullptr;
}

// Undoes a creation or ends a deletion: the thread, the console, the plug-in, the module's own,
// the slots, the object; *fails gets the OR of the failed steps' codes. -1 when the plug-in could
// not be destroyed: everything it can reach is then kept.
int teardown(WKFL_FRAME* f, int* fails) {
    const WKFL_MODULE* m = f->mod;
    int& rc = *fails;
    rc = 0;
    // A thread that could not be asked to leave may still run: everything it reaches stays.
    int delRc = 0;
    if (f->threadStarted && WKFL_frameStopThread(f, &delRc) != 0) {
        say(f, m->threadStop, -1);
        say(f, m->keptLine);
        return -1;
    }
    if (delRc != 0) say(f, m->thrDeleteFail, delRc);
    if (f->dbgRegistered && WKFL_frameDebugUnRegister(f) != 0) {
        say(f, m->unregisterFail, -1);
        rc |= -1;
    }
    const bool keep = m->detach != nullptr && m->detach(f) != 0;
    const bool hadHandle = f->handle != nullptr;
    int st = WKFL_vdsDestroy(f);
    if (st != 0) {
        say(f, m->destroyFail, st);
        say(f, m->destroyFail2, st);
        say(f, m->deinitFail, st);
    } else if (hadHandle) {
        say(f, m->destroyOk);
    }
    if (keep || st != 0) {
        // The plug-in may still call back: its frames no longer go to the deleted service.
        if (f->relMutex != nullptr) OSA_mutexLock(f->relMutex);
        f->param.OpReleaseData = nullptr;
        if (f->relMutex != nullptr) OSA_mutexUnlock(f->relMutex);
        if (m->kept != nullptr) m->kept(f);
        say(f, m->keptLine);
        return -1;
    }
    if (f->inited || f->libOpen) {
        st = WKFL_vdsUnInit(f);
        if (st != 0) {
            say(f, m->uninitFail, st);
            say(f, m->deinitFail, st);
            rc |= st;
        } else {
            say(f, m->uninitOk);
        }
    }
    if ((st = WKFL_frameDeleteSem(f)) != 0) say(f, m->semDeleteFail, st);
    if (m->release != nullptr) m->release(f);
    WKFL_frameSlotsFree(f);
    if (f->lock != nullptr) OSA_mutexDelete(f->lock);
    if (f->relMutex != nullptr) OSA_mutexDelete(f->relMutex);
    f->lock = f->relMutex = nullptr;
    m->free(f);
    return 0;
}

int createFail(WKFL_FRAME* f, const wkfl::Line& l, int code) {
    say(f, l, code);
    say(f, f->mod->createFailed, code);
    int fails = 0;
    teardown(f, &fails);
    return -1;
}

// The slots and their queues; false (logged) when they could not be made.
bool slots(WKFL_FRAME* f) {
    const WKFL_MODULE* m = f->mod;
    const uint32_t bytes = m->slotResultOf != nullptr ? m->slotResultOf(f) : m->slotResult;
    const int rc = WKFL_frameSlotsInit(f, m->slotDesc, bytes);
    if (rc != 0)
        say(f, rc == -2 && m->slotsQueFail.fmt != nullptr ? m->slotsQueFail : m->slotsFail, -1);
    return rc == 0;
}

int dispatch(const WKFL_MODULE* m, WKFL_FRAME* f, IVF_CMD_HDR* hdr, const char* tag) {
    if (m->command != nullptr) {
        if (m->cfgLocked) OSA_mutexLock(f->lock);
        const int rc = m->command(f, hdr);
        if (m->cfgLocked) OSA_mutexUnlock(f->lock);
        return rc;
    }
    auto* body = reinterpret_cast<uint8_t*>(hdr + 1);
    for (size_t i = 0; i < m->cmdNum; ++i) {
        const wkfl::Cmd& c = m->cmds[i];
        if (c.tag != hdr->tag) continue;
        if (hdr->bodyLen < c.minBody) {
            say(f, m->shortBody, -1, tag, hdr->bodyLen, c.minBody);
            return -1;
        }
        if (c.run == nullptr) return 0;
        const bool locked = m->cfgLocked && !c.unlocked;
        if (locked) OSA_mutexLock(f->lock);
        const int rc = c.run(f, body, hdr->bodyLen);
        if (locked) OSA_mutexUnlock(f->lock);
        return rc;
    }
    say(f, m->unknown, m->k.unknownTagResult, tag, hdr->tag);
    return m->k.unknownTagResult;
}

// One plug-in bring-up: the module, its record and files, and the text its lines get.
struct BringUp {
    WKFL_FRAME* f;
    const wkfl::Plugin& p;
    const wkfl::Files& files;
    const char* text;  // null: none (the open line gets the file)
};

// The failed step's line, the tail of the handle it failed for, the record's failed line: -1.
int failed(const BringUp& b, const wkfl::Line& l, int rc, const wkfl::Line& tail = {}) {
    const char* text = b.text != nullptr ? b.text : "";
    say(b.f, l, rc, text);
    say(b.f, tail, rc, text);
    say(b.f, b.p.failed, -1, text);
    return -1;
}

int openFailed(const BringUp& b, int rc) {
    const char* lib = b.files.lib != nullptr ? b.files.lib : "";
    say(b.f, b.p.open, rc, b.text != nullptr ? b.text : lib);
    return failed(b, {}, rc);
}

// Open, configuration file, Init, GetCap, the caps hook, CreateHandle and the second handle: the
// steps that run while "IVS_CFG_FILE" holds the module's file when the plug-in reads it there.
int vdsMake(void* user) {
    const BringUp& b = *static_cast<const BringUp*>(user);
    WKFL_FRAME* f = b.f;
    const wkfl::Plugin& p = b.p;
    const wkfl::Files& files = b.files;
    int rc = WKFL_vdsOpen(f, files.lib, files.dlopen);
    if (rc != 0) return openFailed(b, rc);
    std::memset(&f->caps, 0, sizeof f->caps);
    if (files.mode == wkfl::CfgMode::InCaps) {
        if (WKFL_vdsCfgInCaps(f, files.cfg) != 0) return failed(b, {}, -1);
        say(f, p.cfgInCaps, 0, f->caps.pcfg_file);
    } else if (files.mode == wkfl::CfgMode::Call || files.mode == wkfl::CfgMode::CallOrAbsent) {
        say(f, p.cfgCall, 0, files.cfg != nullptr ? files.cfg : "");
        rc = WKFL_vdsSetCfgFile(f, files.cfg);
        if (rc != 0 && !(rc == -2 && files.mode == wkfl::CfgMode::CallOrAbsent))
            return failed(b, p.setCfg, rc);
    }
    if ((rc = WKFL_vdsInit(f)) != 0) return failed(b, p.init, rc);
    if ((rc = WKFL_vdsGetCap(f)) != 0) return failed(b, p.getCap, rc);
    if (p.caps != nullptr && p.caps(f) != 0) return failed(b, {}, -1);
    rc = WKFL_vdsCreateHandle(f);
    const bool noHandle = p.createFail == wkfl::Create::Fails && f->handle == nullptr;
    if (rc != 0 && p.createFail == wkfl::Create::Warns)
        say(f, p.create, rc, b.text != nullptr ? b.text : "");
    else if (rc != 0 || noHandle)
        return failed(b, p.create, rc, p.handleFailed);
    if (p.second == nullptr) return 0;
    const wkfl::Second& s = *p.second;
    if (s.caps != nullptr && s.caps(f) != 0) return failed(b, {}, -1);
    void* h = nullptr;
    rc = f->ops.CreateHandle(&h, &f->caps);
    if (rc == 0) *s.at(f) = static_cast<ivs_handle_t*>(h);
    if (rc != 0 || h == nullptr) return failed(b, s.create, rc, s.failed);
    return 0;
}

// The face contract: open, Init with the file in "IVS_CFG_FILE", GetCap, caps, CreateHandle.
int faceMake(const BringUp& b, WKFL_FACE_ALG* a) {
    const wkfl::Plugin& p = b.p;
    if (WKFL_faceOpen(a, b.files.lib) != 0) return openFailed(b, -1);
    int rc = WKFL_faceInit(a, b.files.cfg);
    if (rc == -2) return failed(b, p.cfgEnv, rc);
    if (rc != 0) return failed(b, p.init, rc);
    if ((rc = WKFL_faceGetCap(a)) != 0) return failed(b, p.getCap, rc);
    if (p.caps != nullptr && p.caps(b.f) != 0) return failed(b, {}, -1);
    if ((rc = WKFL_faceCreateHandle(a)) != 0) return failed(b, p.create, rc, p.handleFailed);
    return 0;
}

// Registers {fn, user} through the handle's entry at byte slot; -1 without handle or entry.
int reg(const void* h, size_t slot, void* fn, void* user) {
    if (h == nullptr) return -1;
    int (*r)(const void*, const zvivs_cb_info_t*) = nullptr;
    std::memcpy(&r, static_cast<const uint8_t*>(h) + slot, sizeof r);
    if (r == nullptr) return -1;
    zvivs_cb_info_t cb{fn, user};
    return r(h, &cb);
}

// The handle's entries, the created hook, its callbacks: 0 or -1 (logged).
int mainHandle(const BringUp& b, const void* h) {
    WKFL_FRAME* f = b.f;
    const wkfl::Plugin& p = b.p;
    if (!wkfl::entriesSet(h, p.needs, p.needNum)) return failed(b, p.missing, -1, p.handleFailed);
    if (p.created != nullptr && p.created(f) != 0) return failed(b, {}, -1);
    void* user = p.user != nullptr ? p.user(f) : f;
    auto one = [&](void* fn, size_t slot) { return fn != nullptr ? reg(h, slot, fn, user) : 0; };
    int rc;
    if (p.doneFirst && (rc = one(p.done, p.doneSlot)) != 0)
        return failed(b, p.regDone, rc, p.handleFailed);
    if ((rc = one(p.release, p.releaseSlot)) != 0)
        return failed(b, p.regRelease, rc, p.handleFailed);
    if (!p.doneFirst && (rc = one(p.done, p.doneSlot)) != 0)
        return failed(b, p.regDone, rc, p.handleFailed);
    if ((rc = one(p.signal, p.signalSlot)) != 0) return failed(b, p.regSignal, rc, p.handleFailed);
    const char* text = b.text != nullptr ? b.text : "";
    if (wkfl::callbacksOn(f, h, p.more, p.moreNum, text, user) != 0)
        return failed(b, {}, -1, p.handleFailed);
    say(f, p.made, 0, text);
    return 0;
}

int secondHandle(const BringUp& b) {
    WKFL_FRAME* f = b.f;
    const wkfl::Second& s = *b.p.second;
    const ivs_handle_t* h = *s.at(f);
    if (!wkfl::entriesSet(h, s.needs, s.needNum)) return failed(b, s.missing, -1, s.failed);
    const char* text = b.text != nullptr ? b.text : "";
    void* user = b.p.user != nullptr ? b.p.user(f) : f;
    if (wkfl::callbacksOn(f, h, s.cbs, s.cbNum, text, user) != 0)
        return failed(b, {}, -1, s.failed);
    say(f, s.made, 0, text);
    return 0;
}

}  // namespace

extern "C" {

int WKFL_moduleCreate(const WKFL_MODULE* m, const SubIliParam* param, void** handle) {
    wkfl::sayOf(m, m->enter, 0);
    if (param == nullptr || handle == nullptr) {
        wkfl::sayOf(m, param == nullptr ? m->nullParam : m->nullHandle, -1);
        return -1;
    }
    auto* f = static_cast<WKFL_FRAME*>(m->alloc());
    if (f == nullptr) {
        wkfl::sayOf(m, m->noObject, -1);
        return -1;
    }
    WKFL_frameInit(f, &m->k, param);
    f->mod = m;
    int rc = OSA_mutexCreate(0, &f->lock);
    if (rc == 0) rc = OSA_mutexCreate(0, &f->relMutex);
    if (rc != 0) return createFail(f, m->noLock, rc);
    if (m->readCfg) {
        if (ANLS_svcCfgGet(param->srvId, &f->svcCfg) != 0) return createFail(f, m->svcCfg, -1);
        f->chn = static_cast<uint16_t>(f->svcCfg.chnId);
        std::memset(&f->pdCfg, 0, sizeof f->pdCfg);
        f->pdCfg.algType = m->pdScene != 0   ? m->pdScene
                           : m->pdBySvcScene ? f->svcCfg.sceneType
                                             : param->sceneType;
        f->pdCfg.chnId = m->pdByChannel ? f->svcCfg.chnId : 0;
        if (ANLS_pdCfgGetInfo(&f->pdInfo, &f->pdCfg) != 0) return createFail(f, m->pdCfg, -1);
    }
    if (m->findPush) {
        WKFL_frameFindPush(f);
        if (f->pushResult == nullptr) say(f, m->noPush);
    }
    if (m->setup != nullptr && m->setup(f) != 0) return createFail(f, {}, -1);
    if (m->slots == wkfl::SlotsAt::BeforePlugin && !slots(f)) return createFail(f, {}, -1);
    if (m->plugin != nullptr && WKFL_modulePlugin(f, m->plugin) != 0) return createFail(f, {}, -1);
    if (m->slots == wkfl::SlotsAt::AfterPlugin && !slots(f)) return createFail(f, {}, -1);
    if (m->start != nullptr && m->start(f) != 0) return createFail(f, {}, -1);
    if (m->resultLoop != nullptr || m->results != nullptr) {
        rc = WKFL_frameStartThread(
            f, m->resultLoop != nullptr ? m->resultLoop : WKFL_moduleResultLoop, f);
        if (rc != 0) return createFail(f, rc == -2 ? m->noSem : m->noThread, rc);
    }
    if (m->console != nullptr && WKFL_frameDebugRegister(f, m->console) != 0) {
        if (!m->consoleSoft) return createFail(f, m->consoleFail, -1);
        say(f, m->consoleFail, -1, f->dbgName);
    }
    *handle = f;
    say(f, m->created);
    return 0;
}

int WKFL_moduleDelete(const WKFL_MODULE* m, void* handle) {
    WKFL_FRAME* f = liveFor(m, handle, m->deleteCheck);
    if (f == nullptr) return -1;
    const int rc = m->stop != nullptr ? m->stop(f) : 0;
    int fails = 0;
    if (teardown(f, &fails) != 0) return -1;
    wkfl::sayOf(m, m->deleted, 0);
    return m->deleteOrs ? rc | fails : 0;
}

int WKFL_moduleConfig(const WKFL_MODULE* m, void* handle, void* msg) {
    WKFL_FRAME* f = liveFor(m, handle, m->configCheck);
    if (f == nullptr) return -1;
    if (msg == nullptr) {
        say(f, m->nullMsg, -1);
        return -1;
    }
    if (m->noPlugin.fmt != nullptr && f->handle == nullptr) {
        say(f, m->noPlugin, -1, "", 0, 0, msg);
        return -1;
    }
    auto* hdr = static_cast<IVF_CMD_HDR*>(msg);
    char tag[5];
    WKFL_frameTagText(hdr->tag, tag);
    say(f, m->received, 0, tag);
    const int rc = dispatch(m, f, hdr, tag);
    bool quiet = false;
    for (size_t i = 0; i < m->cmdNum; ++i)
        if (m->cmds[i].tag == hdr->tag) quiet = m->cmds[i].quiet;
    if (rc != 0 && m->configFail.fmt != nullptr)
        say(f, m->configFail, rc, tag, 0, 0, msg);
    else if (!quiet)
        say(f, m->configured, rc, tag);
    return rc;
}

int WKFL_moduleResultSize(const WKFL_MODULE* m, void* handle) {
    WKFL_FRAME* f = liveFor(m, handle, m->sizeCheck);
    if (f == nullptr) return m->badSize;
    return m->size != nullptr ? m->size(f) : m->resultSize;
}

int WKFL_moduleProcess(const WKFL_MODULE* m, void* handle, void* frame) {
    WKFL_FRAME* f = liveFor(m, handle, m->processCheck);
    if (f == nullptr) return -1;
    if (frame == nullptr) {
        say(f, m->nullFrame, -1);
        return -1;
    }
    return m->feed(f, static_cast<const WKFL_FRAME_REC*>(frame));
}

int WKFL_moduleGetResult(const WKFL_MODULE* m, void* handle, void* out, int32_t waitMs) {
    WKFL_FRAME* f = liveFor(m, handle, m->resultCheck, out);
    if (f == nullptr) return -1;
    if (out == nullptr) {
        say(f, m->nullOut, -1);
        return -1;
    }
    if (m->result != nullptr) return m->result(f, out, waitMs);
    void* e = nullptr;
    if (OSA_queGet(f->comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    if (s->result == nullptr) say(f, m->resultNoBuf);
    WKFL_frameResultOut(out, s->result, s->result != nullptr ? s->resultLen : 0);
    if (WKFL_frameSlotGive(f, s) != 0) {
        say(f, m->resultPutFail, -1, m->resultFn);
        return -1;
    }
    return 0;
}

int WKFL_moduleNonRt(const WKFL_MODULE* m, void* handle, uint32_t seq) {
    if (handle == nullptr) wkfl::sayOf(m, m->nullNonRt, -1);
    WKFL_FRAME* f = live(m, handle);
    if (f == nullptr || m->nonRt == nullptr) return -1;
    return m->nonRt(f, seq);
}

int WKFL_modulePlugin(WKFL_FRAME* f, const wkfl::Plugin* p) {
    return wkfl::plugin(f, *p, p->files(f));
}

int WKFL_moduleConsole(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    char* argv[WKFL_WORDS_MAX + 1] = {};
    const int argc = WKFL_frameWords(body, len, words, argv);
    if (argc < 0 || f->mod->console == nullptr) return -1;
    return f->mod->console(argc, argv, f);
}

int WKFL_moduleResultLoop(void* arg) {
    auto* f = static_cast<WKFL_FRAME*>(arg);
    const wkfl::Results& r = *f->mod->results;
    while (!WKFL_frameQuitting(f)) {
        if (OSA_semPend(f->comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            say(f, r.pendFail, -1);
            continue;
        }
        if (WKFL_frameQuitting(f)) {
            say(f, r.leaving, 0, f->k->resultThread);
            break;
        }
        ivs_handle_t* h = f->handle;
        int32_t count = 0;
        zvivs_vds_result_t** list = nullptr;
        int st = h->GetResults(h, &count, &list);
        if (st != 0) {
            say(f, r.getFail, st);
            continue;
        }
        OSA_mutexLock(f->lock);
        r.batch(f, count, list);
        OSA_mutexUnlock(f->lock);
        if ((st = h->ReleaseResults(h, count, list)) != 0) say(f, r.releaseFail, st);
    }
    say(f, r.left);
    __atomic_store_n(&f->comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

int32_t WKFL_moduleDoneCb(void* user) {
    auto* f = static_cast<WKFL_FRAME*>(user);
    if (f == nullptr || f->mod == nullptr || f->magic != f->mod->k.magic) return -1;
    return WKFL_framePostDone(f);
}

int32_t WKFL_moduleSignalCb(void*, void*) {
    return 0;
}

int WKFL_frameVideo(WKFL_FRAME* f, uint32_t code) {
    const SubIliParam& sp = f->param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : -1;
}

}  // extern "C"

int wkfl::plugin(WKFL_FRAME* f, const Plugin& p, const Files& files) {
    const BringUp b{f, p, files, p.text != nullptr ? p.text(f) : nullptr};
    const void* h = nullptr;
    if (p.face != nullptr) {
        WKFL_FACE_ALG* a = p.face(f);
        if (faceMake(b, a) != 0) return -1;
        h = a->handle;
    } else {
        int rc = 0;
        if (files.mode != CfgMode::Env) {
            rc = vdsMake(const_cast<BringUp*>(&b));
        } else {
            const std::string path = kv::cameraPath(files.cfg != nullptr ? files.cfg : "");
            if (WKFL_cfgEnvRun(path.c_str(), vdsMake, const_cast<BringUp*>(&b), &rc) != 0)
                return failed(b, p.cfgEnv, -1);
        }
        if (rc != 0) return -1;
        h = f->handle;
    }
    if (mainHandle(b, h) != 0) return -1;
    if (p.second != nullptr && secondHandle(b) != 0) return -1;
    if (p.ready != nullptr && p.ready(f) != 0) return failed(b, {}, -1);
    return 0;
}
