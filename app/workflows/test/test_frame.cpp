// The workflow-module frame on its own: console words, debug dump paths, slot holders, and the
// lifecycle it runs from a module's descriptor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/osa/osa.h"
#include "platform/path/CameraPath.h"
#include "platform/path/Environment.h"
#include "platform/path/TestRoot.h"

namespace wkfltest {
namespace {

TEST(Wkfl_Frame, consoleWordsAreBoundedAndEnded) {
    std::vector<uint8_t> body(164, 'x');  // every byte set: no word ends inside its 16 bytes
    uint32_t n = 12;                      // more than the body holds
    std::memcpy(body.data(), &n, 4);
    char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    char* argv[WKFL_WORDS_MAX];
    ASSERT_EQ(WKFL_frameWords(body.data(), static_cast<uint32_t>(body.size()), words, argv), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::string(argv[i]), std::string(15, 'x'));
    // A short body holds fewer words than it claims.
    n = 5;
    std::memcpy(body.data(), &n, 4);
    EXPECT_EQ(WKFL_frameWords(body.data(), 4 + 2 * 16, words, argv), 2);
    EXPECT_EQ(WKFL_frameWords(body.data(), 3, words, argv), -1);
    auto w = wkfltest::words({"print", "proc", "on"});
    ASSERT_EQ(WKFL_frameWords(w.data(), static_cast<uint32_t>(w.size()), words, argv), 3);
    EXPECT_STREQ(argv[1], "proc");
}

// The frame's lines of a module name the module's own source file, as its own lines do.
TEST(Wkfl_Frame, aModulesFrameLinesNameItsSourceFile) {
    struct Case {
        const WkfBox* row;
        const char* source;
    } const cases[] = {{WKFL_wsmRow(), "workflow_workSuitMonitor"},
                       {WKFL_ilbRow(), "workflow_ilb"},
                       {WKFL_wsFcRow(), "workflow_workSuit_fc"},
                       {WKFL_fcRow(), "workflow_fc"},
                       {WKFL_pcRow(), "WkflModule.cpp"}};
    const int level = OSA_logGetLevel();
    OSA_logSetLevel(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testing::internal::CaptureStderr();
        void* h = nullptr;
        const int rc = c.row->OpCreate(nullptr, &h);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(-1, rc);
        EXPECT_NE(std::string::npos, err.find(std::string("] ") + c.source + ":")) << err;
    }
    // The scene steps' lines too, for a module with a source name of its own.
    WKFL_MODULE m{};
    m.logSource = "workflow_own";
    WKFL_FRAME f{};
    f.mod = &m;
    WKFL_FRAME_REC empty{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(wkfl::sceneFrameUsable(&f, &empty));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("] workflow_own:")) << err;
    OSA_logSetLevel(level);
}

TEST(Wkfl_Frame, dumpPathsStayInAppdata) {
    kv::test::ScopedCameraRoot root;
    std::string appdata = root.path() + "/mnt/appdata";
    ASSERT_EQ(
        std::system(("mkdir -p '" + appdata + "/dump' '" + root.path() + "/outside'").c_str()), 0);
    ASSERT_EQ(::symlink((root.path() + "/outside").c_str(), (appdata + "/link").c_str()), 0);
    ASSERT_EQ(
        ::symlink((root.path() + "/outside/secret").c_str(), (appdata + "/dump/out.yuv").c_str()),
        0);
    ASSERT_EQ(::symlink((root.path() + "/outside/later").c_str(),
                        (appdata + "/dump/dangling.yuv").c_str()),
              0);
    ASSERT_EQ(::symlink("a.yuv", (appdata + "/dump/in.yuv").c_str()), 0);
    std::fclose(std::fopen((appdata + "/dump/a.yuv").c_str(), "w"));
    std::fclose(std::fopen((root.path() + "/outside/secret").c_str(), "w"));
    char out[512];
    struct Case {
        const char* dir;
        const char* name;
        const char* want;  // path under the root, or null when refused
    } cases[] = {
        {"/mnt/appdata/dump", "a.yuv", "/mnt/appdata/dump/a.yuv"},
        {"/mnt/appdata/./dump/", "a.yuv", "/mnt/appdata/dump/a.yuv"},
        {"/mnt/appdata/new/dir", "a.yuv",
         "/mnt/appdata/new/dir/a.yuv"},  // not there yet: by its words
        {"/mnt/appdata/../etc", "a.yuv", nullptr},
        {"/mnt/appdata/dump/../../x", "a.yuv", nullptr},
        {"/tmp", "a.yuv", nullptr},
        {"mnt/appdata", "a.yuv", nullptr},
        {"/mnt/appdata/dump", "../a.yuv", nullptr},
        {"/mnt/appdata/dump", "..", nullptr},
        {"/mnt/appdata/link", "a.yuv", nullptr},                     // a link that leaves the tree
        {"/mnt/appdata/link/new", "a.yuv", nullptr},                 // below one, not there yet
        {"/mnt/appdata/dump", "out.yuv", nullptr},                   // the file itself a link out
        {"/mnt/appdata/dump", "dangling.yuv", nullptr},              // a link to nowhere, yet
        {"/mnt/appdata/dump", "in.yuv", "/mnt/appdata/dump/a.yuv"},  // a link that stays
    };
    for (const Case& c : cases) {
        int rc = WKFL_frameDumpPath(c.dir, c.name, out, sizeof out);
        if (c.want == nullptr) {
            EXPECT_EQ(rc, -1) << c.dir << " " << c.name;
        } else {
            ASSERT_EQ(rc, 0) << c.dir;
            std::string got = out;
            std::string want = c.want;
            EXPECT_EQ(got.substr(got.size() - want.size()), want) << c.dir;
            EXPECT_EQ(got.find(root.path()), 0u);
        }
    }
    EXPECT_EQ(WKFL_frameDumpPath("/mnt/appdata/dump", "a.yuv", out, 8), -1);  // does not fit
}

int g_released = 0;
int countRelease(SI_SERVICE*, uint32_t) {
    g_released++;
    return 0;
}

TEST(Wkfl_Frame, eachSlotGoesBackOnceAfterItsLastHolder) {
    static const WKFL_FRAME_CONST k = {"t",        "%s_%d", 0x1234u,  4,
                                       "t_result", -1,      "null\n", "magic\n"};
    WKFL_FRAME f{};
    SubIliParam p{};
    p.OpReleaseData = countRelease;
    WKFL_frameInit(&f, &k, &p);
    ASSERT_EQ(OSA_mutexCreate(0, &f.relMutex), 0);
    ASSERT_EQ(WKFL_frameSlotsInit(&f, WKFL_FRAME_REC_SIZE, 0), 0);
    EXPECT_EQ(WKFL_frameCheck(&f, &k), 0);
    WKFL_FRAME other = f;
    other.magic = 7;
    EXPECT_EQ(WKFL_frameCheck(&other, &k), -1);
    EXPECT_EQ(WKFL_frameCheck(nullptr, &k), -1);
    g_released = 0;
    WKFL_SLOT* s = WKFL_frameSlotTake(&f, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 3);
    s->holders = 1;
    EXPECT_EQ(WKFL_frameHold(&f, s), 0);  // a second plug-in call
    int rel = 0, put = 0;
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), 0);
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), 1);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 4);
    // A release with no holder left touches nothing: the slot is queued once.
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), -1);
    EXPECT_EQ(WKFL_frameHold(&f, s), -1);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 4);
    EXPECT_EQ(WKFL_frameSlotOf(&f, s), s);
    EXPECT_EQ(WKFL_frameSlotOf(&f, reinterpret_cast<uint8_t*>(s) + 1), nullptr);
    EXPECT_EQ(WKFL_frameSlotOf(&f, &g_released), nullptr);
    WKFL_frameSlotsFree(&f);
    OSA_mutexDelete(f.relMutex);
}

// A module of the frame without a plug-in: it counts what the frame asks of it.
struct Calls {
    int setup = 0, start = 0, stop = 0, release = 0, freed = 0, runs = 0, feeds = 0;
    bool lockMade = false;
    int failSetup = 0;
};
Calls g_calls;

struct Probe {
    WKFL_FRAME f;
    int own = 0;
};

int probeSetup(WKFL_FRAME* f) {
    g_calls.setup++;
    wkfl::as<Probe>(f)->own = 7;
    return g_calls.failSetup ? -1 : 0;
}
int probeStart(WKFL_FRAME*) {
    g_calls.start++;
    return 0;
}
int probeStop(WKFL_FRAME*) {
    g_calls.stop++;
    return 4;
}
void probeRelease(WKFL_FRAME* f) {
    EXPECT_EQ(wkfl::as<Probe>(f)->own, 7);
    g_calls.release++;
}
void probeFree(void* obj) {
    g_calls.freed++;
    wkfl::freeOf<Probe>(obj);
}
int probeRun(WKFL_FRAME* f, uint8_t* body, uint32_t) {
    g_calls.runs++;
    g_calls.lockMade = f->lock != nullptr;
    return body[0];
}
int probeFeed(WKFL_FRAME*, const WKFL_FRAME_REC* d) {
    g_calls.feeds++;
    return static_cast<int>(d->frmSeq);
}

const wkfl::Cmd kProbeCmds[] = {{IVF_TAG('T', 'E', 'S', 'T'), 4, probeRun},
                                {IVF_TAG('N', 'O', 'O', 'P'), 0, nullptr}};

const WKFL_MODULE kProbe = {
    .k = {"probe", "%s_%d", 0x50524f42u, 2, "probe_result", -7, "probe null\n", "probe magic\n"},
    .alloc = wkfl::allocOf<Probe>,
    .free = probeFree,
    .nullParam = wkfl::err("probe no param\n"),
    .readCfg = false,
    .setup = probeSetup,
    .start = probeStart,
    .created = wkfl::info("probe created\n"),
    .stop = probeStop,
    .release = probeRelease,
    .deleted = wkfl::info("probe deleted\n"),
    .deleteOrs = true,
    .shortBody = wkfl::err("probe %s short %u < %u\n", wkfl::Args::TagLen),
    .unknown = wkfl::err("probe unknown %s\n", wkfl::Args::Tag),
    .cmds = kProbeCmds,
    .cmdNum = 2,
    .feed = probeFeed,
    .resultSize = 99,
    .badSize = -3,
};
const WKFL_MODULE kOther = {
    .k = {"other", "%s_%d", 0x4f544852u, 2, "other_result", -1, "n\n", "m\n"},
    .alloc = wkfl::allocOf<Probe>,
    .free = wkfl::freeOf<Probe>,
    .readCfg = false};

std::vector<uint8_t> command(uint32_t tag, std::vector<uint8_t> body) {
    std::vector<uint8_t> m(sizeof(IVF_CMD_HDR) + body.size());
    auto* h = reinterpret_cast<IVF_CMD_HDR*>(m.data());
    h->tag = tag;
    h->bodyLen = static_cast<uint32_t>(body.size());
    if (!body.empty()) std::memcpy(m.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
    return m;
}

TEST(Wkfl_Frame, runsAModuleFromItsDescriptor) {
    LogRecorder log;
    g_calls = Calls{};
    const WkfBox* row = wkfl::rowOf<kProbe>();
    SubIliParam p{};
    void* h = nullptr;
    EXPECT_EQ(row->OpCreate(nullptr, &h), -1);
    EXPECT_EQ(log.count("probe no param"), 1);
    EXPECT_EQ(g_calls.setup, 0);
    // A failing set-up step undoes the creation: the module's own resources go, then the object.
    g_calls.failSetup = 1;
    EXPECT_EQ(row->OpCreate(&p, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(g_calls.start, 0);
    EXPECT_EQ(g_calls.release, 1);
    EXPECT_EQ(g_calls.freed, 1);
    g_calls = Calls{};
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_calls.setup, 1);
    EXPECT_EQ(g_calls.start, 1);
    EXPECT_EQ(log.count("probe created"), 1);

    // Commands: the table's handler, a short body refused before it runs,
    // a tag without a handler answered 0, an unknown tag the module's answer.
    auto ok = command(IVF_TAG('T', 'E', 'S', 'T'), {5, 0, 0, 0});
    EXPECT_EQ(row->OpConfig(h, ok.data()), 5);
    EXPECT_EQ(g_calls.runs, 1);
    EXPECT_TRUE(g_calls.lockMade);
    auto shortBody = command(IVF_TAG('T', 'E', 'S', 'T'), {5, 0, 0});
    EXPECT_EQ(row->OpConfig(h, shortBody.data()), -1);
    EXPECT_EQ(g_calls.runs, 1);
    EXPECT_EQ(log.count("probe TEST short 3 < 4"), 1);
    auto noop = command(IVF_TAG('N', 'O', 'O', 'P'), {});
    EXPECT_EQ(row->OpConfig(h, noop.data()), 0);
    auto unknown = command(IVF_TAG('W', 'H', 'A', 'T'), {});
    EXPECT_EQ(row->OpConfig(h, unknown.data()), -7);
    EXPECT_EQ(log.count("probe unknown WHAT"), 1);
    EXPECT_EQ(row->OpConfig(h, nullptr), -1);

    WKFL_FRAME_REC d{};
    d.frmSeq = 12;
    EXPECT_EQ(row->OpProcess(h, &d), 12);
    EXPECT_EQ(row->OpProcess(h, nullptr), -1);
    EXPECT_EQ(row->OpGetResultSize(h), 99);
    EXPECT_EQ(row->OpGetResultSize(nullptr), -3);

    // An object of another module is refused by every operation, before any hook runs.
    const WkfBox* other = wkfl::rowOf<kOther>();
    void* o = nullptr;
    ASSERT_EQ(other->OpCreate(&p, &o), 0);
    EXPECT_EQ(row->OpProcess(o, &d), -1);
    EXPECT_EQ(row->OpConfig(o, ok.data()), -1);
    EXPECT_EQ(row->OpDelete(o), -1);
    EXPECT_EQ(log.count("probe magic"), 3);
    EXPECT_EQ(g_calls.feeds, 1);
    EXPECT_EQ(g_calls.runs, 1);
    EXPECT_EQ(other->OpDelete(o), 0);

    // Delete: the module's stop, then the teardown; its code is the OR of the steps' codes.
    EXPECT_EQ(row->OpDelete(h), 4);
    EXPECT_EQ(g_calls.stop, 1);
    EXPECT_EQ(g_calls.release, 1);
    EXPECT_EQ(g_calls.freed, 1);
    EXPECT_EQ(log.count("probe deleted"), 1);
}

// GetResult hands the next done slot over as {length + 8, 0, block}, answers 0 and frees the
// slot; with nothing done it answers -1 and writes nothing.
TEST(Wkfl_Frame, getResultCopiesTheDoneSlotAndFreesIt) {
    static const WKFL_FRAME_CONST k = {"t",        "%s_%d", 0x1234u,  2,
                                       "t_result", -1,      "null\n", "magic\n"};
    WKFL_FRAME f{};
    SubIliParam p{};
    WKFL_frameInit(&f, &k, &p);
    ASSERT_EQ(WKFL_frameSlotsInit(&f, WKFL_FRAME_REC_SIZE, 0), 0);
    WKFL_SLOT* s = WKFL_frameSlotTake(&f, 0);
    ASSERT_NE(s, nullptr);
    uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    s->result = block;  // a block of the slot's own, as modules with fixed result buffers keep
    s->preallocated = 1;
    s->resultLen = sizeof block;
    ASSERT_EQ(OSA_quePut(f.comm.hFrameQueFull, s, OSA_TIMEOUT_NONE), 0);
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(WKFL_frameGetResult(&f, out.data(), 0), 0);
    WKFL_RESULT_HEAD head{};
    std::memcpy(&head, out.data(), sizeof head);
    EXPECT_EQ(head.length, sizeof block + 8);
    EXPECT_EQ(head.reserved, 0u);
    EXPECT_EQ(std::memcmp(out.data() + 8, block, sizeof block), 0);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 2) << "the slot is free again";
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(WKFL_frameGetResult(&f, out.data(), 0), -1);
    EXPECT_EQ(out[0], 0xEE);
    s->result = nullptr;
    WKFL_frameSlotsFree(&f);
}

// A result thread that waits for its wake-up and leaves when asked. It takes the semaphore once
// and says so: the case below takes the object's handle of it away while the thread waits.
std::atomic<bool> g_probeWaiting{false};
int probeLoop(void* arg) {
    auto* f = static_cast<WKFL_FRAME*>(arg);
    const OSA_SemHndl sem = f->comm.resultTask.hSem;
    g_probeWaiting = true;
    while (!WKFL_frameQuitting(f)) OSA_semPend(sem, OSA_TIMEOUT_FOREVER);
    return 0;
}

// A result thread that cannot be woken to leave may still reach the object: Delete fails and
// keeps everything; once the thread can be stopped, a second Delete ends the object.
TEST(Wkfl_Frame, aResultThreadThatCannotBeStoppedKeepsTheObject) {
    static const WKFL_MODULE looping = [] {
        WKFL_MODULE m = kProbe;
        m.resultLoop = probeLoop;
        m.threadStop = wkfl::err("probe thread stop %d\n");
        m.keptLine = wkfl::warn("probe kept\n");
        return m;
    }();
    LogRecorder log;
    g_calls = Calls{};
    g_probeWaiting = false;
    SubIliParam p{};
    void* h = nullptr;
    ASSERT_EQ(WKFL_moduleCreate(&looping, &p, &h), 0);
    ASSERT_TRUE(waitUntil([] { return g_probeWaiting.load(); }));
    auto* f = static_cast<WKFL_FRAME*>(h);
    const OSA_SemHndl sem = f->comm.resultTask.hSem;
    f->comm.resultTask.hSem = nullptr;  // the wake-up cannot be posted
    EXPECT_EQ(WKFL_moduleDelete(&looping, h), -1);
    EXPECT_EQ(log.count("probe thread stop -1"), 1);
    EXPECT_EQ(log.count("probe kept"), 1);
    EXPECT_EQ(log.count("probe deleted"), 0);
    EXPECT_EQ(g_calls.release, 0);
    EXPECT_EQ(g_calls.freed, 0);
    f->comm.resultTask.hSem = sem;
    EXPECT_EQ(WKFL_moduleDelete(&looping, h), 4);  // the module's stop code
    EXPECT_EQ(g_calls.release, 1);
    EXPECT_EQ(g_calls.freed, 1);
    EXPECT_EQ(log.count("probe deleted"), 1);
}

// A plug-in handle whose registration entries keep what they are given; the done entry refuses.
struct Registered {
    std::vector<std::pair<void*, void*>> cbs;  // {fn, user}
};
Registered g_reg;
int32_t keepCb(ivs_handle_t*, const zvivs_cb_info_t* cb) {
    g_reg.cbs.emplace_back(cb->fn, cb->user);
    return 0;
}
int32_t refuseCb(ivs_handle_t*, const zvivs_cb_info_t*) {
    return 9;
}
void markA() {}
void markB() {}
void markC() {}

TEST(Wkfl_Frame, registersCallbacksInOrderAndStopsAtTheFirstHardFailure) {
    LogRecorder log;
    ivs_handle_t h{};
    h.RegReleaseImageCallBack = keepCb;
    h.RegProcessDoneCallBack = refuseCb;
    h.RegInputSignalCallback = keepCb;  // RegInputSPCallBack stays absent
    WKFL_FRAME f{};
    f.chn = 3;
    f.handle = &h;
    auto* a = reinterpret_cast<void*>(markA);
    auto* b = reinterpret_cast<void*>(markB);
    auto* c = reinterpret_cast<void*>(markC);
    const wkfl::Callback soft[] = {
        {WKFL_HANDLE_SLOT(RegReleaseImageCallBack), a, wkfl::warn("rel %d %d\n", wkfl::kChn), true},
        {WKFL_HANDLE_SLOT(RegProcessDoneCallBack), b, wkfl::warn("done %d %d\n", wkfl::kChn), true},
        {WKFL_HANDLE_SLOT(RegInputSignalCallback), c, wkfl::warn("sig %d %d\n", wkfl::kChn), true},
    };
    g_reg = {};
    EXPECT_EQ(wkfl::callbacks(&f, soft), 0);  // a soft failure is only said
    EXPECT_EQ(log.count("done 3 9"), 1);
    ASSERT_EQ(g_reg.cbs.size(), 2u);
    EXPECT_EQ(g_reg.cbs[0], std::make_pair(a, static_cast<void*>(&f)));
    EXPECT_EQ(g_reg.cbs[1], std::make_pair(c, static_cast<void*>(&f)));

    const wkfl::Line fail = wkfl::err("%s cb fail %d\n", wkfl::Args::TextCode);
    const wkfl::Callback hard[] = {
        {WKFL_HANDLE_SLOT(RegReleaseImageCallBack), a, fail},
        {WKFL_HANDLE_SLOT(RegProcessDoneCallBack), b, fail},
        {WKFL_HANDLE_SLOT(RegInputSignalCallback), c, fail},
    };
    g_reg = {};
    EXPECT_EQ(wkfl::callbacks(&f, hard, "[x]"), 9);
    EXPECT_EQ(log.count("[x] cb fail 9"), 1);
    EXPECT_EQ(g_reg.cbs.size(), 1u);  // nothing after the failure

    // Another handle of the module; an absent entry or no handle at all fails with -1.
    ivs_handle_t other{};
    other.RegInputSignalCallback = keepCb;
    g_reg = {};
    EXPECT_EQ(wkfl::callbacks(&f, &hard[2], 1, "[o]", &other), 0);
    ASSERT_EQ(g_reg.cbs.size(), 1u);
    EXPECT_EQ(g_reg.cbs[0].second, static_cast<void*>(&f));
    const wkfl::Callback sp[] = {{WKFL_HANDLE_SLOT(RegInputSPCallBack), a, fail}};
    EXPECT_EQ(wkfl::callbacks(&f, sp, "[sp]"), -1);
    EXPECT_EQ(log.count("[sp] cb fail -1"), 1);
    f.handle = nullptr;
    EXPECT_EQ(wkfl::callbacks(&f, hard, "[none]"), -1);
    EXPECT_EQ(log.count("[none] cb fail -1"), 1);
}

// Destroying the plug-in handle: a destroyed handle is forgotten, so a second teardown does not
// end it again; a refused or impossible destroy keeps it (its threads may still run).
int g_destroys = 0;
int32_t g_destroyRc = 0;
int32_t countDestroy(zvivs_common_interface_t*) {
    ++g_destroys;
    return g_destroyRc;
}

TEST(Wkfl_Frame, aDestroyedHandleIsForgottenAndARefusedOneKept) {
    struct Case {
        bool slot;
        int32_t pluginRc;
        int rc;
        bool kept;
    } cases[] = {{true, 0, 0, false}, {true, 5, 5, true}, {false, 0, -1, true}};
    for (const Case& c : cases) {
        ivs_handle_t h{};
        h.common.Destroy = c.slot ? countDestroy : nullptr;
        WKFL_FRAME f{};
        f.handle = &h;
        g_destroys = 0;
        g_destroyRc = c.pluginRc;
        EXPECT_EQ(WKFL_vdsDestroy(&f), c.rc) << c.pluginRc;
        EXPECT_EQ(f.handle != nullptr, c.kept) << c.pluginRc;
        EXPECT_EQ(g_destroys, c.slot ? 1 : 0);
        if (!c.kept) {
            EXPECT_EQ(WKFL_vdsDestroy(&f), 0);
            EXPECT_EQ(g_destroys, 1) << "destroyed twice";
        }
    }
}

// A plug-in that refuses to destroy its handle may still run and call back: Delete keeps the
// object and does not uninitialise the plug-in under it; once the handle goes, a second Delete
// uninitialises it and ends the object.
int g_uninits = 0;
int countUnInit() {
    ++g_uninits;
    return 0;
}

TEST(Wkfl_Frame, aRefusedDestroyKeepsThePluginInitialisedAndTheObject) {
    LogRecorder log;
    g_calls = Calls{};
    SubIliParam p{};
    void* h = nullptr;
    ASSERT_EQ(WKFL_moduleCreate(&kProbe, &p, &h), 0);
    auto* f = static_cast<WKFL_FRAME*>(h);
    ivs_handle_t handle{};
    handle.common.Destroy = countDestroy;
    f->handle = &handle;
    f->inited = 1;
    f->ops.UnInit = countUnInit;
    g_destroys = 0, g_uninits = 0;
    g_destroyRc = 6;
    EXPECT_EQ(WKFL_moduleDelete(&kProbe, h), -1);
    EXPECT_EQ(g_destroys, 1);
    EXPECT_EQ(g_uninits, 0) << "uninitialised under a live handle";
    EXPECT_EQ(f->handle, &handle);
    EXPECT_EQ(g_calls.release, 0);
    EXPECT_EQ(g_calls.freed, 0);
    g_destroyRc = 0;
    EXPECT_EQ(WKFL_moduleDelete(&kProbe, h), 4);  // the module's stop code
    EXPECT_EQ(g_destroys, 2);
    EXPECT_EQ(g_uninits, 1);
    EXPECT_EQ(g_calls.release, 1);
    EXPECT_EQ(g_calls.freed, 1);
}

// The picture record of a frame: the plug-in's colour code of each pixel format, both planes by
// their CPU and physical addresses (plane 1 a plane after plane 0), and no plane addresses for a
// format the plug-ins do not take; a frame without physical memory gets no made-up physical
// address for plane 1.
TEST(Wkfl_Frame, thePictureRecordPointsAtBothPlanes) {
    struct Case {
        uint16_t format;
        uint64_t phy;
        uint32_t colour;
        uintptr_t phy2;
        bool planes;
    } cases[] = {
        {4, 0x10000, 15, 0x10000 + 320 * 180, true},
        {3, 0x10000, 12, 0x10000 + 320 * 180, true},
        {4, 0, 15, 0, true},
        {5, 0x10000, 0, 0, false},
    };
    int priv = 0, perFrame = 0;
    for (const Case& c : cases) {
        WKFL_FRAME_REC d{};
        d.frmSeq = 77, d.width = 300, d.height = 180, d.stride = 320, d.format = c.format;
        d.phyAddr = c.phy, d.virAddr = 0x7f0000;
        zvivs_pic_v2_t img;
        std::memset(&img, 0xa5, sizeof img);
        EXPECT_EQ(WKFL_framePicture(&d, 2, 25, &priv, &perFrame, &img), c.colour) << c.format;
        EXPECT_EQ(img.color_space, static_cast<int32_t>(c.colour));
        EXPECT_EQ(img.buffer_addr2.addr1, c.planes ? c.phy : 0u) << c.format;
        EXPECT_EQ(img.buffer_addr2.addr2, c.phy2) << c.format << " " << c.phy;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(img.buffer_addr1.addr1), c.planes ? 0x7f0000u : 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(img.buffer_addr1.addr2),
                  c.planes ? 0x7f0000u + 320 * 180 : 0u);
        const int32_t words[6] = {img.width,     img.height,  img.stride,
                                  img.uv_stride, img.channel, img.fps};
        EXPECT_EQ(std::vector<int32_t>(words, words + 6),
                  (std::vector<int32_t>{300, 180, 320, 320, 2, 25}));
        EXPECT_EQ(img.priv, &priv);
        EXPECT_EQ(img.per_frame_cfg, &perFrame);
        EXPECT_EQ(img.byte_size, 536u);
        EXPECT_EQ(img.index, 77u);
    }
}

// The configuration path in the capability record: a path that fits goes in resolved; one that
// does not fit is refused and leaves the record without a path.
TEST(Wkfl_Frame, aConfigurationPathGoesInTheRecordOnlyWhenItFits) {
    kv::test::ScopedCameraRoot root;
    WKFL_FRAME f{};
    EXPECT_EQ(WKFL_vdsCfgInCaps(&f, ("./alg/" + std::string(300, 'c')).c_str()), -1);
    EXPECT_EQ(f.caps.pcfg_file, nullptr);
    ASSERT_EQ(WKFL_vdsCfgInCaps(&f, "./alg/ivs/cfg.json"), 0);
    ASSERT_EQ(f.caps.pcfg_file, f.cfgPath);
    const std::string got = f.cfgPath, want = "/alg/ivs/cfg.json";
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.substr(got.size() - want.size()), want);
}

// ---- plug-in bring-up
// ---------------------------------------------------------------------------- The test plug-in's
// own Open, Init and GetCap; CreateHandle is the test's: each call takes the next of its codes and
// handles and notes the capability record and the variable it was made under.
struct FakeCreate {
    std::vector<int> codes;
    std::vector<ivs_handle_t*> handles;
    std::vector<uint32_t> scenes;
    std::vector<std::string> envs;
};
FakeCreate g_create;
int32_t fakeCreate(void** h, void* caps) {
    const size_t i = g_create.scenes.size();
    g_create.scenes.push_back(static_cast<zvivs_caps_t*>(caps)->scene_mask);
    const char* env = std::getenv("IVS_CFG_FILE");
    g_create.envs.emplace_back(env != nullptr ? env : "");
    *h = i < g_create.handles.size() ? g_create.handles[i] : nullptr;
    return i < g_create.codes.size() ? g_create.codes[i] : 0;
}
int mainCaps(WKFL_FRAME* f) {
    f->ops.CreateHandle = fakeCreate;
    f->caps.scene_mask = 256;
    return 0;
}
int extCaps(WKFL_FRAME* f) {
    f->caps.scene_mask = 64;
    return 0;
}
struct TwoHandles {
    WKFL_FRAME f;
    ivs_handle_t* ext = nullptr;
};
ivs_handle_t** extOf(WKFL_FRAME* f) {
    return &wkfl::as<TwoHandles>(f)->ext;
}
int g_owner;
void* ownerOf(WKFL_FRAME*) {
    return &g_owner;
}
const char* tagOf(const WKFL_FRAME*) {
    return "[t]";
}

// A root with the test plug-in in "./alg/" and a frame to bring it up on.
struct BringUp {
    kv::test::ScopedCameraRoot root;
    TwoHandles m{};
    ivs_handle_t main{}, ext{};
    LogRecorder log;
    BringUp() {
        installPlugins(root.path());
        main.RegReleaseImageCallBack = keepCb;
        main.RegProcessDoneCallBack = keepCb;
        main.GetResults = reinterpret_cast<decltype(main.GetResults)>(markA);
        ext = main;
        g_create = {};
        g_reg = {};
    }
    ~BringUp() {
        m.f.handle = nullptr;  // the test's handles are not the plug-in's to destroy
        WKFL_vdsUnInit(&m.f);
        kv::setEnvironment("IVS_CFG_FILE", nullptr);  // the bring-up set it
    }
    wkfl::Files files() const {
        return {"./alg/libwkfl_test_ivs.so", "./alg/x.cfg", true, wkfl::CfgMode::Env};
    }
};

const size_t kResults[] = {WKFL_HANDLE_SLOT(GetResults)};
const wkfl::Callback kMainCbs[] = {{WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                                    reinterpret_cast<void*>(markA), wkfl::err("main cb %d\n")}};
const wkfl::Callback kExtCbs[] = {{WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                                   reinterpret_cast<void*>(markB), wkfl::err("ext cb %d\n")}};
const wkfl::Second kExt = {.at = extOf,
                           .caps = extCaps,
                           .create = wkfl::err("ext create %d\n"),
                           .missing = wkfl::err("ext missing\n"),
                           .failed = wkfl::err("ext failed\n"),
                           .made = wkfl::info("ext made\n"),
                           .needs = kResults,
                           .needNum = 1,
                           .cbs = kExtCbs,
                           .cbNum = 1};
const wkfl::Plugin kTwo = {.create = wkfl::err("main create %d\n"),
                           .missing = wkfl::err("main missing\n"),
                           .handleFailed = wkfl::err("main failed\n"),
                           .made = wkfl::info("main made\n"),
                           .more = kMainCbs,
                           .moreNum = 1,
                           .needs = kResults,
                           .needNum = 1,
                           .caps = mainCaps,
                           .second = &kExt,
                           .user = ownerOf};

TEST(Wkfl_Frame, bringsUpASecondHandleFromTheAmendedRecord) {
    BringUp b;
    g_create.handles = {&b.main, &b.ext};
    ASSERT_EQ(wkfl::plugin(&b.m.f, kTwo, b.files()), 0);
    EXPECT_EQ(b.m.f.handle, &b.main);
    EXPECT_EQ(b.m.ext, &b.ext);
    // Both made while the variable names the module's file, each from its own fields.
    EXPECT_EQ(g_create.scenes, (std::vector<uint32_t>{256, 64}));
    const std::string cfg = kv::cameraPath("./alg/x.cfg");
    EXPECT_EQ(g_create.envs, (std::vector<std::string>{cfg, cfg}));
    // Each handle's callbacks on it, with the user the record names.
    void* a = reinterpret_cast<void*>(markA);
    void* c = reinterpret_cast<void*>(markB);
    ASSERT_EQ(g_reg.cbs.size(), 2u);
    EXPECT_EQ(g_reg.cbs[0], std::make_pair(a, static_cast<void*>(&g_owner)));
    EXPECT_EQ(g_reg.cbs[1], std::make_pair(c, static_cast<void*>(&g_owner)));
    std::vector<std::string> made;
    for (const std::string& line : b.log.lines())
        if (line.find(" made") != std::string::npos) made.push_back(line);
    EXPECT_EQ(made, (std::vector<std::string>{"main made\n", "ext made\n"}));
}

TEST(Wkfl_Frame, aFailedStepOfEitherHandleSaysItsLineThenItsHandlesTail) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        bool extEntries, mainEntries;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ext refused", {0, 5}, true, true, {"ext create 5", "ext failed"}},
        {"ext missing entries", {0, 0}, false, true, {"main made", "ext missing", "ext failed"}},
        {"main missing entries", {0, 0}, true, false, {"main missing", "main failed"}},
        {"main refused", {4}, true, true, {"main create 4", "main failed"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BringUp b;
        if (!k.extEntries) b.ext.GetResults = nullptr;
        if (!k.mainEntries) b.main.GetResults = nullptr;
        g_create.codes = k.codes;
        g_create.handles = {&b.main, &b.ext};
        EXPECT_EQ(wkfl::plugin(&b.m.f, kTwo, b.files()), -1);
        std::vector<std::string> said;
        for (const std::string& line : b.log.lines())
            for (const char* w : {"main made", "main create", "main missing", "main failed",
                                  "ext made", "ext create", "ext missing", "ext failed"})
                if (line.find(w) != std::string::npos)
                    said.push_back(line.substr(0, line.find('\n')));
        EXPECT_EQ(said, k.lines);
        // A main handle that was made stays with the frame for its teardown.
        EXPECT_EQ(b.m.f.handle, k.codes[0] == 0 ? &b.main : nullptr);
        EXPECT_EQ(g_create.scenes.size(), k.codes.size() > 1 ? 2u : 1u);
    }
}

TEST(Wkfl_Frame, aCreateHandleFailureFailsOrOnlyWarnsAsTheRecordSays) {
    struct Case {
        wkfl::Create mode;
        int code;
        bool handle;
        int rc;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {wkfl::Create::Fails, 3, false, -1, {"[t] create 3"}},
        {wkfl::Create::Fails, 0, false, -1, {"[t] create 0"}},
        {wkfl::Create::CodeFails, 3, false, -1, {"[t] create 3"}},
        {wkfl::Create::CodeFails, 0, false, -1, {"[t] missing"}},
        {wkfl::Create::Warns, 3, false, -1, {"[t] create 3", "[t] missing"}},
        // A plug-in that has all the handles it allows answers 0 and no handle.
        {wkfl::Create::Warns, 0, false, -1, {"[t] missing"}},
        {wkfl::Create::Warns, 0, true, 0, {"[t] made"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.mode) * 10 + k.code);
        BringUp b;
        g_create.codes = {k.code};
        g_create.handles = {k.handle ? &b.main : nullptr};
        wkfl::Plugin p{.create = wkfl::warn("%s create %d\n", wkfl::Args::TextCode),
                       .missing = wkfl::err("%s missing\n", wkfl::Args::Tag),
                       .made = wkfl::info("%s made\n", wkfl::Args::Tag),
                       .needs = kResults,
                       .needNum = 1,
                       .caps = mainCaps,
                       .text = tagOf};
        p.createFail = k.mode;
        EXPECT_EQ(wkfl::plugin(&b.m.f, p, b.files()), k.rc);
        std::vector<std::string> said;
        for (const std::string& line : b.log.lines())
            if (line.rfind("[t] ", 0) == 0) said.push_back(line.substr(0, line.find('\n')));
        EXPECT_EQ(said, k.lines);
    }
}

}  // namespace
}  // namespace wkfltest
