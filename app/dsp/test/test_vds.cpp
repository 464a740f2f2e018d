// The shared VDS service over the test plug-in's handle.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dsp/adl.h"
#include "app/dsp/alg_vds.h"
#include "app/dsp/ivf.h"
#include "app/dsp/test/DspTestSupport.h"

namespace dsptest {
namespace {

struct Seen {
    std::atomic<int> results{0}, releases{0};
    std::atomic<void*> lastPriv{nullptr};
    std::atomic<uint32_t> lastSeq{0};
};

void onResult(void* ctx, ZVIVS_RESULT_S* r) {
    auto* s = static_cast<Seen*>(ctx);
    s->lastPriv = r->image->hostPriv;
    s->lastSeq = r->image->frmSeq;
    s->results++;
}
void onRelease(void* ctx, ZVIVS_IMAGE_S*) {
    static_cast<Seen*>(ctx)->releases++;
}

class Alg_Vds : public ::testing::Test {
protected:
    void SetUp() override {
        installPlugin(m_root.path());
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
        ASSERT_EQ(ADL_soOpen(kPluginPath, &m_so), 0);  // kept open so the counters survive
        m_handles = reinterpret_cast<int (*)()>(dlsym(m_so, "DSP_TEST_handleCount"));
        m_hold = reinterpret_cast<void (*)(int)>(dlsym(m_so, "DSP_TEST_setHold"));
        m_cmds =
            reinterpret_cast<int (*)(uint32_t*, uint32_t*, int)>(dlsym(m_so, "DSP_TEST_commands"));
        m_console = reinterpret_cast<void (*)(char*, int)>(dlsym(m_so, "DSP_TEST_console"));
        ASSERT_TRUE(m_handles && m_hold && m_cmds && m_console);
        m_hold(0);
    }
    void TearDown() override {
        EXPECT_EQ(m_handles(), 0);
        ADL_soClose(kPluginPath);
        IVF_deInit();
    }
    ALG_VDS_CREATE_PARAM param(uint32_t sched = 2) {
        ALG_VDS_CREATE_PARAM p{};
        p.algLibPath = kPluginPath;
        p.cfgFilePath = "./alg/bmdCfg/cfg/graph.proto";
        p.share = 1;
        p.chnLimit = 3;
        p.scheduleMode = sched;
        p.maxChnNum = 3;
        p.pipelineType = 0x20;
        p.sourceMode = 1;
        p.funcMask = 0x3;
        p.userCtx = &m_seen;
        return p;
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
    Seen m_seen;
    void* m_so = nullptr;
    int (*m_handles)() = nullptr;
    void (*m_hold)(int) = nullptr;
    int (*m_cmds)(uint32_t*, uint32_t*, int) = nullptr;
    void (*m_console)(char*, int) = nullptr;
};

TEST_F(Alg_Vds, bmdServicesShareHandlesUpToTheChannelLimit) {
    ALG_VDS_CREATE_PARAM p = param();
    std::vector<ALG_VDS_SERVICE*> s(4, nullptr);
    for (auto& x : s) ASSERT_EQ(ALG_vdsBmdCreate(&p, &x), 0);
    EXPECT_EQ(m_handles(), 2);  // three on the first handle, the fourth on a second
    EXPECT_EQ(s[0]->chnIndex, 0u);
    EXPECT_EQ(s[2]->chnIndex, 2u);
    EXPECT_EQ(s[3]->chnIndex, 0u);
    ALG_VDS_CREATE_PARAM more = p;
    more.funcMask = 0x7;  // a bit the handles lack
    ALG_VDS_SERVICE* extra = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&more, &extra), 0);
    EXPECT_EQ(m_handles(), 3);
    // Another pipeline type, schedule mode or source mode takes a handle of its own too.
    for (uint32_t ALG_VDS_CREATE_PARAM::*field :
         {&ALG_VDS_CREATE_PARAM::pipelineType, &ALG_VDS_CREATE_PARAM::scheduleMode,
          &ALG_VDS_CREATE_PARAM::sourceMode}) {
        ALG_VDS_CREATE_PARAM other = p;
        other.*field += 1;
        ALG_VDS_SERVICE* own = nullptr;
        ASSERT_EQ(ALG_vdsBmdCreate(&other, &own), 0);
        EXPECT_EQ(m_handles(), 4);
        EXPECT_EQ(ALG_vdsBmdDestroy(own), 0);
        EXPECT_EQ(m_handles(), 3);
    }
    uint32_t codes[64], words[64];
    int n = m_cmds(codes, words, 64);
    ASSERT_GE(n, 2);
    EXPECT_EQ(codes[0], 0x2000u);
    EXPECT_EQ(codes[1], 0x2019u);
    for (auto* x : s) EXPECT_EQ(ALG_vdsBmdDestroy(x), 0);
    EXPECT_EQ(m_handles(), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(extra), 0);
    n = m_cmds(codes, words, 64);
    EXPECT_EQ(codes[n - 1], 0x2006u);  // the last channel went with its last service
    EXPECT_EQ(ALG_vdsBmdDestroy(nullptr), -1);
    EXPECT_EQ(ALG_vdsBmdCreate(nullptr, &extra), -1);
}

// A channel limit of 0 or above 4 is 4: the fifth service of the same files opens a second
// handle.
TEST_F(Alg_Vds, channelLimitsOfZeroOrAboveFourAreFour) {
    for (uint32_t limit : {0u, 5u}) {
        ALG_VDS_CREATE_PARAM p = param();
        p.chnLimit = limit;
        std::vector<ALG_VDS_SERVICE*> s(5, nullptr);
        for (size_t i = 0; i < 4; ++i) ASSERT_EQ(ALG_vdsBmdCreate(&p, &s[i]), 0) << limit;
        EXPECT_EQ(m_handles(), 1) << limit;
        ASSERT_EQ(ALG_vdsBmdCreate(&p, &s[4]), 0) << limit;
        EXPECT_EQ(m_handles(), 2) << limit;
        EXPECT_EQ(s[4]->chnIndex, 0u) << limit;
        for (auto* x : s) EXPECT_EQ(ALG_vdsBmdDestroy(x), 0);
        EXPECT_EQ(m_handles(), 0) << limit;
    }
}

TEST_F(Alg_Vds, asyncImagesComeBackAsResultsWithTheWorkflowsPointer) {
    ALG_VDS_CREATE_PARAM p = param();
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    s->OpRegCallback(s, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(onResult));
    s->OpRegCallback(s, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(onRelease));
    EXPECT_EQ(s->OpRegCallback(s, 0x40, nullptr), 0);  // unsupported type: logged, still 0
    ZVIVS_IMAGE_S img{};
    int mine = 0;
    img.hostPriv = &mine;
    img.frmSeq = 17;
    ZVIVS_IMAGE_S* imgs[2] = {&img, &img};
    ASSERT_EQ(s->OpProcessImage(s, 1, imgs, nullptr), 0);
    for (int i = 0; i < 2000 && m_seen.releases.load() < 1; ++i) OSA_msleep(1);
    EXPECT_EQ(m_seen.results.load(), 1);
    EXPECT_EQ(m_seen.releases.load(), 1);
    EXPECT_EQ(m_seen.lastPriv.load(), &mine);
    EXPECT_EQ(m_seen.lastSeq.load(), 17u);
    EXPECT_EQ(s->OpProcessImage(s, 2, imgs, nullptr), -1);
    EXPECT_EQ(m_log.count("imageNum:2 > 1, not support\n"), 1);

    char a[] = "a", b[] = "b";
    char* argv[] = {a, b};
    ASSERT_EQ(s->OpConsole(s, 2, argv), 0);
    char text[32];
    m_console(text, sizeof text);
    EXPECT_STREQ(text, "a b");
    std::string longArg(1023, 'x');
    char* longv[] = {longArg.data()};
    EXPECT_EQ(s->OpConsole(s, 1, longv), -1);
    // Joined with its blank the text must leave room for its terminator in 1024 bytes.
    std::string half(511, 'h'), more(512, 'm');
    char* fits[] = {half.data(), half.data()};
    ASSERT_EQ(s->OpConsole(s, 2, fits), 0);
    char joined[1100];
    m_console(joined, sizeof joined);
    EXPECT_EQ(std::strlen(joined), 1023u);
    m_log.clear();
    char* over[] = {half.data(), more.data()};
    EXPECT_EQ(s->OpConsole(s, 2, over), -1);
    EXPECT_EQ(m_log.count("command sting is too long\n"), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

TEST_F(Alg_Vds, heldImagesMakeWaitsTimeOut) {
    ALG_VDS_CREATE_PARAM p = param();
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    s->OpRegCallback(s, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(onResult));
    m_hold(1);
    ZVIVS_IMAGE_S img{};
    ZVIVS_IMAGE_S* imgs[1] = {&img};
    ASSERT_EQ(s->OpProcessImage(s, 1, imgs, nullptr), 0);
    for (int i = 0; i < 2000 && m_seen.results.load() < 1; ++i) OSA_msleep(1);
    EXPECT_EQ(s->OpSetChnParamWait(s, 5, 0), 0);
    EXPECT_EQ(s->OpSetChnParamWait(s, 5, 200), -2);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);  // waits its bounded time, then goes on
    EXPECT_EQ(m_log.count("wait service exit timeout\n"), 1);
}

TEST_F(Alg_Vds, syncModeNeedsAResultAndPtdSharesOneChannel) {
    ALG_VDS_CREATE_PARAM p = param(1);
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    ZVIVS_IMAGE_S img{};
    ZVIVS_IMAGE_S* imgs[1] = {&img};
    EXPECT_EQ(s->OpProcessImage(s, 1, imgs, nullptr), -1);
    EXPECT_EQ(m_log.count("sync mode, pResult is null\n"), 1);
    ZVIVS_RESULT_S r{};
    EXPECT_EQ(s->OpProcessImage(s, 1, imgs, &r), 0);
    EXPECT_EQ(r.image, &img);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);

    ALG_VDS_CREATE_PARAM q = param();
    q.cfgFilePath = "./alg/ptdCfg/cfg/ivs_ptd_cfg";
    ALG_VDS_SERVICE *a = nullptr, *b = nullptr;
    ASSERT_EQ(ALG_vdsPtdCreate(&q, &a), 0);
    ASSERT_EQ(ALG_vdsPtdCreate(&q, &b), 0);
    EXPECT_EQ(m_handles(), 1);
    EXPECT_EQ(a->chnIndex, b->chnIndex);
    EXPECT_EQ(ALG_vdsPtdDestroy(a), 0);
    EXPECT_EQ(m_log.count("deinit ptd channel\n"), 0);
    EXPECT_EQ(ALG_vdsPtdDestroy(b), 0);
    EXPECT_EQ(m_log.count("deinit ptd channel\n"), 1);
    EXPECT_EQ(m_log.count("deinit ptd handle\n"), 1);
}

// A power-detection handle watches the whole 1024 x 1024 frame from its start and is switched off
// before it goes; the commands carry the sizes the library reads.
TEST_F(Alg_Vds, ptdHandleWatchesTheWholeFrameAndIsSwitchedOffAtTeardown) {
    auto sizes = reinterpret_cast<int (*)(uint32_t*, int)>(dlsym(m_so, "DSP_TEST_commandSizes"));
    auto region = reinterpret_cast<void (*)(uint8_t*)>(dlsym(m_so, "DSP_TEST_region"));
    auto enable = reinterpret_cast<int (*)()>(dlsym(m_so, "DSP_TEST_enableState"));
    ASSERT_TRUE(sizes && region && enable);
    std::vector<uint32_t> codes(4096), words(4096), lens(4096);
    const int before = m_cmds(codes.data(), words.data(), 4096);
    ALG_VDS_CREATE_PARAM q = param();
    q.cfgFilePath = "./alg/ptdCfg/cfg/ivs_ptd_cfg";
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsPtdCreate(&q, &s), 0);
    EXPECT_EQ(enable(), 1);
    const int n = m_cmds(codes.data(), words.data(), 4096);
    ASSERT_EQ(sizes(lens.data(), 4096), n);
    ASSERT_EQ(n - before, 2);  // no channel-add for this kind
    EXPECT_EQ(codes[before], 0x2000u);
    EXPECT_EQ(codes[before + 1], 0x2002u);
    EXPECT_EQ(lens[before], 128u);
    EXPECT_EQ(lens[before + 1], 128u);
    uint8_t head[24];
    region(head);
    uint32_t count[2];
    int16_t pts[8];
    std::memcpy(count, head, sizeof count);
    std::memcpy(pts, head + 8, sizeof pts);
    EXPECT_EQ(count[0], 1u);
    EXPECT_EQ(count[1], 4u);
    const int16_t frame[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pts[i], frame[i]) << i;
    EXPECT_EQ(ALG_vdsPtdDestroy(s), 0);
    EXPECT_EQ(enable(), 0);
}

struct Picked {
    void* ctx = nullptr;
    void* arg = nullptr;
    int flagSeen = -1;
    uint32_t chn = 0xFFFF;
};
Picked g_picked;
int onSelect(void* ctx, void* rec, void* arg, int* flag) {
    g_picked.ctx = ctx;
    g_picked.arg = arg;
    g_picked.flagSeen = *flag;
    std::memcpy(&g_picked.chn, static_cast<uint8_t*>(rec) + 64, 4);
    *flag = 4;  // the workflow's verdict goes back to the library
    return 0;
}

// The library's picture selection reaches the channel's callback with the service's context and a
// verdict preset to 1; a channel the handle does not have is refused.
TEST_F(Alg_Vds, selectPictureGoesToTheNamedChannel) {
    auto select =
        reinterpret_cast<int (*)(uint32_t, void*, int*)>(dlsym(m_so, "DSP_TEST_selectPicture"));
    ASSERT_NE(select, nullptr);
    g_picked = Picked{};
    ALG_VDS_CREATE_PARAM p = param();
    p.share = 0;  // a handle of its own, the last one made
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    int arg = 0, flag = 0;
    EXPECT_EQ(select(0, &arg, &flag), 0);  // nobody registered: verdict 1 stays
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(g_picked.flagSeen, -1);
    ASSERT_EQ(s->OpRegCallback(s, ALG_VDS_CB_SELECT_PIC, reinterpret_cast<void*>(onSelect)), 0);
    flag = 0;
    EXPECT_EQ(select(0, &arg, &flag), 0);
    EXPECT_EQ(g_picked.ctx, &m_seen);
    EXPECT_EQ(g_picked.arg, &arg);
    EXPECT_EQ(g_picked.flagSeen, 1);
    EXPECT_EQ(g_picked.chn, 0u);
    EXPECT_EQ(flag, 4);
    g_picked = Picked{};
    flag = 0;
    EXPECT_EQ(select(2, &arg, &flag), -1);
    EXPECT_EQ(m_log.count("channel[2] is invalid\n"), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(g_picked.flagSeen, -1);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

// The operations of a service reach the library's handle with the service's channel; those the
// library lacks fail.
TEST_F(Alg_Vds, serviceOperationsReachTheHandleWithTheirChannel) {
    auto enable = reinterpret_cast<int (*)()>(dlsym(m_so, "DSP_TEST_enableState"));
    auto sizes = reinterpret_cast<int (*)(uint32_t*, int)>(dlsym(m_so, "DSP_TEST_commandSizes"));
    ASSERT_TRUE(enable && sizes);
    ALG_VDS_CREATE_PARAM p = param();
    ALG_VDS_SERVICE *a = nullptr, *b = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &a), 0);
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &b), 0);
    ASSERT_EQ(b->chnIndex, 1u);
    for (uint8_t on : {0, 1, 0}) {
        EXPECT_EQ(b->OpSetEnable(b, on), 0);
        EXPECT_EQ(enable(), on);
    }
    std::vector<uint32_t> codes(4096), words(4096), lens(4096);
    auto last = [&] {
        int n = m_cmds(codes.data(), words.data(), 4096);
        sizes(lens.data(), 4096);
        return n - 1;
    };
    EXPECT_EQ(b->OpSetChnParam(b, 9), 0);
    int i = last();
    EXPECT_EQ(codes[i], 0x200Fu);
    EXPECT_EQ(words[i], 1u);  // the channel of this service
    EXPECT_EQ(lens[i], 64u);
    EXPECT_EQ(b->OpSetChnParamWait(b, 9, 200), 0);  // nothing held: no wait
    EXPECT_EQ(codes[last()], 0x200Fu);
    alignas(8) uint8_t cmd[128] = {};
    const uint32_t head[3] = {128, 0x2222, 77};
    std::memcpy(cmd, head, sizeof head);
    EXPECT_EQ(b->OpUpdateAlgorithmInfo(b, cmd), 0);
    i = last();
    EXPECT_EQ(codes[i], 0x2222u);
    EXPECT_EQ(words[i], 77u);
    uint8_t version[64] = {};
    EXPECT_EQ(b->OpGetVersion(b, version), -1);  // the test library has no version entry
    EXPECT_EQ(m_log.count("GetVersion fail, status:-1\n"), 1);
    EXPECT_EQ(b->OpDebug(b, 0, nullptr), -1);
    EXPECT_EQ(m_log.count("Debug fail, status:-1\n"), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(a), 0);
    EXPECT_EQ(ALG_vdsBmdDestroy(b), 0);
}

// A result for an image the host never submitted, or for a channel the handle does not have, goes
// back to the library at once and reaches no workflow.
TEST_F(Alg_Vds, foreignResultsGoBackToTheLibraryAtOnce) {
    auto push = reinterpret_cast<int (*)(uint32_t)>(dlsym(m_so, "DSP_TEST_pushForeignResult"));
    auto released = reinterpret_cast<int (*)()>(dlsym(m_so, "DSP_TEST_releasedResults"));
    ASSERT_TRUE(push && released);
    ALG_VDS_CREATE_PARAM p = param();
    p.share = 0;  // a handle of its own, the last one made
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    s->OpRegCallback(s, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(onResult));
    const struct {
        uint32_t cameraId;
        const char* line;
    } cases[] = {
        {0, "pImagePriv is null\n"},  // the channel exists, the image is not the host's
        {1, "cameraId[1] is invalid\n"},
        {4, "cameraId[4] is invalid\n"},
        {0xffffffffu, "cameraId[-1] is invalid\n"},
    };
    for (const auto& k : cases) {
        m_log.clear();
        const int before = released();
        EXPECT_EQ(push(k.cameraId), 0) << k.cameraId;
        EXPECT_EQ(released(), before + 1) << k.cameraId;
        // Once for the result, once for its image, which the library then gives back too.
        EXPECT_EQ(m_log.countExact(k.line), 2) << k.cameraId;
    }
    EXPECT_EQ(m_seen.results.load(), 0);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

// An image the library gives back only after its service was destroyed reaches no workflow, is
// not counted on the channel that took over its slot, and its link is returned once: the handle's
// other services go on and the handle closes cleanly.
TEST_F(Alg_Vds, anImageReturnedAfterItsServiceIsGoneIsFreedOnce) {
    auto releaseHeld = reinterpret_cast<void (*)()>(dlsym(m_so, "DSP_TEST_releaseHeld"));
    ASSERT_NE(releaseHeld, nullptr);
    ALG_VDS_CREATE_PARAM p = param();
    Seen other;
    ALG_VDS_CREATE_PARAM q = p;
    q.userCtx = &other;
    ALG_VDS_SERVICE *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &a), 0);
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &b), 0);  // keeps the handle open
    ASSERT_EQ(m_handles(), 1);
    a->OpRegCallback(a, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(onResult));
    a->OpRegCallback(a, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(onRelease));
    m_hold(1);
    ZVIVS_IMAGE_S img{};
    ZVIVS_IMAGE_S* imgs[1] = {&img};
    ASSERT_EQ(a->OpProcessImage(a, 1, imgs, nullptr), 0);
    for (int i = 0; i < 2000 && m_seen.results.load() < 1; ++i) OSA_msleep(1);
    ASSERT_EQ(m_seen.results.load(), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(a), 0);  // the library still holds the image
    ASSERT_EQ(ALG_vdsBmdCreate(&q, &c), 0);
    ASSERT_EQ(c->chnIndex, 0u);  // the slot the first service left
    c->OpRegCallback(c, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(onResult));
    c->OpRegCallback(c, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(onRelease));
    m_hold(0);
    releaseHeld();
    EXPECT_EQ(m_seen.releases.load(), 0);           // its service is gone
    EXPECT_EQ(other.releases.load(), 0);            // and it was never the new one's
    EXPECT_EQ(c->OpSetChnParamWait(c, 1, 200), 0);  // the new channel holds nothing
    ZVIVS_IMAGE_S img2{};
    int mine = 0;
    img2.hostPriv = &mine;
    ZVIVS_IMAGE_S* imgs2[1] = {&img2};
    ASSERT_EQ(c->OpProcessImage(c, 1, imgs2, nullptr), 0);
    for (int i = 0; i < 2000 && other.releases.load() < 1; ++i) OSA_msleep(1);
    EXPECT_EQ(other.results.load(), 1);
    EXPECT_EQ(other.releases.load(), 1);
    EXPECT_EQ(other.lastPriv.load(), &mine);
    EXPECT_EQ(c->OpSetChnParamWait(c, 1, 200), 0);
    m_log.clear();
    EXPECT_EQ(ALG_vdsBmdDestroy(c), 0);
    EXPECT_EQ(ALG_vdsBmdDestroy(b), 0);
    EXPECT_EQ(m_handles(), 0);
    EXPECT_EQ(m_log.count("Put Block to Pool fail"), 0);
    EXPECT_EQ(m_log.count("wait service exit timeout\n"), 0);
}

// An image the library refuses fails the call in both schedule modes; an asynchronous image gets
// its own host-private pointer back. A destroyed service leaves no thread behind.
TEST_F(Alg_Vds, aRefusedImageFailsTheCallAndServicesLeaveNoThread) {
    auto failProcess = reinterpret_cast<void (*)(int)>(dlsym(m_so, "DSP_TEST_setFailProcess"));
    ASSERT_NE(failProcess, nullptr);
    // The service's result threads, by the name they give themselves (a checking build runs
    // threads of its own, so the process's whole count would not do).
    auto threads = [] {
        int n = 0;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                if (name.rfind("alg_vds_core", 0) == 0) ++n;
            }
            closedir(d);
        }
        return n;
    };
    const int before = threads();
    for (uint32_t sched : {1u, 2u}) {
        ALG_VDS_CREATE_PARAM p = param(sched);
        ALG_VDS_SERVICE* s = nullptr;
        ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
        // its result thread, named once it runs
        for (int i = 0; i < 2000 && threads() <= before; ++i) OSA_msleep(1);
        EXPECT_GT(threads(), before) << sched;
        ZVIVS_IMAGE_S img{};
        int mine = 0;
        img.hostPriv = &mine;
        ZVIVS_IMAGE_S* imgs[1] = {&img};
        ZVIVS_RESULT_S r{};
        m_log.clear();
        failProcess(-5);
        EXPECT_EQ(s->OpProcessImage(s, 1, imgs, &r), -1) << sched;
        failProcess(0);
        EXPECT_EQ(m_log.count("ProcessImageMulti fail, status:-5\n"), 1) << sched;
        EXPECT_EQ(img.hostPriv, &mine) << sched;
        EXPECT_EQ(s->OpSetChnParamWait(s, 1, 200), 0) << sched;  // nothing counted as held
        EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
        EXPECT_EQ(threads(), before) << sched;
    }
}

TEST_F(Alg_Vds, aMissingPluginFailsTheCreate) {
    ALG_VDS_CREATE_PARAM p = param();
    p.algLibPath = "./alg/none.so";
    ALG_VDS_SERVICE* s = nullptr;
    EXPECT_EQ(ALG_vdsBmdCreate(&p, &s), -1);
    EXPECT_EQ(m_log.count("ADL_vdsOpen fail\n"), 1);
    EXPECT_EQ(m_log.count("initVdsHandle fail\n"), 1);
}

// A library that will not make a handle fails the create, and its start is undone: Init is
// balanced by UnInit and no handle is left behind for a later service to share.
TEST_F(Alg_Vds, aRefusedPluginHandleFailsTheCreateAndUndoesTheStart) {
    auto failCreate = reinterpret_cast<void (*)(int)>(dlsym(m_so, "DSP_TEST_setFailCreate"));
    auto inits = reinterpret_cast<int (*)()>(dlsym(m_so, "DSP_TEST_initCount"));
    ASSERT_TRUE(failCreate && inits);
    const int before = inits();
    ALG_VDS_CREATE_PARAM p = param();
    ALG_VDS_SERVICE* s = nullptr;
    failCreate(1);
    EXPECT_EQ(ALG_vdsBmdCreate(&p, &s), -1);
    EXPECT_EQ(ALG_vdsPtdCreate(&p, &s), -1);
    failCreate(0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(m_log.count("VDS_CreateHandle fail\n"), 2);
    EXPECT_EQ(m_log.count("initVdsHandle fail\n"), 2);
    EXPECT_EQ(inits(), before);
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);  // the next one starts afresh
    EXPECT_EQ(m_handles(), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

// A configuration path that the plug-in refuses for its length (-2) does not fail the start.
TEST_F(Alg_Vds, aConfigurationPathTooLongForThePluginStillStarts) {
    const std::string longPath = "./alg/" + std::string(1100, 'c');
    ALG_VDS_CREATE_PARAM p = param();
    p.cfgFilePath = longPath.c_str();
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    EXPECT_EQ(m_log.count("VDS_SetCfgFile fail"), 0);
    EXPECT_EQ(m_handles(), 1);
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

// Missing arguments are refused with a line that names them; the line ends where the text ends.
TEST_F(Alg_Vds, missingArgumentsAreNamed) {
    ALG_VDS_CREATE_PARAM p = param();
    ALG_VDS_SERVICE* s = nullptr;
    ASSERT_EQ(ALG_vdsBmdCreate(&p, &s), 0);
    auto text = [](const void* ptr) {
        char b[32];
        std::snprintf(b, sizeof b, "%p", ptr);
        return std::string(b);
    };
    const std::string nil = text(nullptr), svc = text(s);
    struct Case {
        std::function<int()> call;
        std::string line;
    } cases[] = {
        {[&] { return s->OpSetEnable(nullptr, 1); }, "invalid args, hService:" + nil + "\n"},
        {[&] { return s->OpUpdateAlgorithmInfo(s, nullptr); },
         "invalid args, hService:" + svc + " pAlgInfo:" + nil + "\n"},
        {[&] { return s->OpGetVersion(s, nullptr); },
         "invalid args, hService:" + svc + " pVersion:" + nil + "\n"},
        {[&] { return s->OpGetCap(s, nullptr); },
         "invalid args, hService:" + svc + " pCap:" + nil + "\n"},
        {[&] { return s->OpConsole(s, 1, nullptr); },
         "invalid args, hService:" + svc + " argv:" + nil + "\n"},
        {[&] { return s->OpRegCallback(nullptr, ALG_VDS_CB_RESULT, nullptr); },
         "invalid args, hService:" + nil + "\n"},
    };
    for (const Case& k : cases) {
        m_log.clear();
        EXPECT_EQ(k.call(), -1) << k.line;
        EXPECT_EQ(m_log.countExact(k.line), 1) << k.line;
    }
    // A service whose core is stopped refuses every operation.
    ALG_VDS_SERVICE stopped = *s;
    stopped.priv = nullptr;
    ZVIVS_IMAGE_S img{};
    ZVIVS_IMAGE_S* imgs[1] = {&img};
    const struct {
        std::function<int()> call;
        const char* line;
    } refusals[] = {
        {[&] { return stopped.OpRegCallback(&stopped, ALG_VDS_CB_RESULT, nullptr); },
         "pService is null\n"},
        {[&] { return stopped.OpSetEnable(&stopped, 1); }, "pService is null\n"},
        {[&] { return stopped.OpSetChnParam(&stopped, 1); }, "pService is null\n"},
        {[&] { return stopped.OpProcessImage(&stopped, 1, imgs, nullptr); },
         "channel is invalid\n"},
    };
    for (const auto& k : refusals) {
        m_log.clear();
        EXPECT_EQ(k.call(), -1) << k.line;
        EXPECT_EQ(m_log.countExact(k.line), 1) << k.line;
    }
    // A live service hands out the capability record its library gave at creation.
    std::vector<uint8_t> caps(ZVIVS_CAPS_SIZE, 0xEE);
    EXPECT_EQ(s->OpGetCap(s, caps.data()), 0);
    EXPECT_NE(caps, std::vector<uint8_t>(ZVIVS_CAPS_SIZE, 0xEE));
    EXPECT_EQ(ALG_vdsBmdDestroy(s), 0);
}

}  // namespace
}  // namespace dsptest
