// The whole core on the frame road: a service created by "ICRT" takes frames from the stand-in
// video input into the test workflow, whose results come back as "IRST"; "IDLT" deletes it.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/dsp/IvfInternal.h"
#include "app/dsp/SiInternal.h"
#include "app/dsp/adl.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/test/DspTestSupport.h"
#include "platform/sdk/zvop_scene.h"

namespace dsptest {
namespace {

class Dsp_Core : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_root.path() + "/scenario/video.json", kSceneScenario);
        ZVOP_SCENE_reset();
        installPlugin(m_root.path());
        testWorkflowReset();
        WkfBox row = testWorkflowRow();
        ANLS_wkfTableSet(1, &row);  // the default service table runs scene 0 on workflow 1
        ANLS_wkfTableSet(8, &row);  // and scene 29 on workflow 8
        m_memBefore = ZVOP_SCENE_liveMemBlocks();
    }
    void start() { ASSERT_EQ(DSP_start(), 0); }
    void TearDown() override {
        EXPECT_EQ(DSP_stop(), 0);
        ANLS_wkfTableSet(1, nullptr);
        ANLS_wkfTableSet(8, nullptr);
        EXPECT_EQ(ZVOP_SCENE_liveMemBlocks(), m_memBefore);
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
    int m_memBefore = 0;
};

TEST_F(Dsp_Core, framesFlowFromVideoThroughWorkflowToResults) {
    start();
    {
        AnalyserNode an;
        ASSERT_TRUE(an.ok);
        uint32_t srvNode = 0;
        ASSERT_EQ(an.create(0, 0, 0, &srvNode), 0);
        EXPECT_EQ(srvNode & 0xffff0000u, 0x10000000u);
        EXPECT_NE(srvNode & 0xffffu, 0xffffu);
        ASSERT_TRUE(an.waitResults(12));

        // A workflow command goes to OpConfig unread and its result code comes back.
        uint8_t body[16] = {};
        EXPECT_EQ(an.execute(IVF_TAG('I', 'S', 'E', 'T'), body, sizeof body), 7);

        EXPECT_EQ(an.destroy(0, 0), 0);
        auto results = an.snapshot();
        EXPECT_EQ(an.badResults, 0);
        ASSERT_GE(results.size(), 12u);
        for (size_t i = 0; i < results.size(); ++i) {
            const BoxResult& r = results[i];
            if (i > 0) {
                EXPECT_GT(r.frmSeq, results[i - 1].frmSeq);  // in frame order, none twice
            }
            ZVOP_SCENE_BOX want{};
            ASSERT_EQ(ZVOP_SCENE_objectBoxes(0, r.frmSeq, &want, 1), 1);
            EXPECT_EQ(r.box[0], want.left) << "frame " << r.frmSeq;
            EXPECT_EQ(r.box[1], want.top);
            EXPECT_EQ(r.box[2], want.right);
            EXPECT_EQ(r.box[3], want.bottom);
        }
    }
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.opens, 1u);
    EXPECT_EQ(st.closes, 1u);
    EXPECT_EQ(st.delivered, st.released);  // every frame went back to the platform
    WorkflowStats ws = testWorkflowStats();
    EXPECT_EQ(ws.created, 1u);
    EXPECT_EQ(ws.deleted, 1u);
    // The row's data-thread CPU mask 2 pins the data thread to CPU 1 (where this process may
    // use CPU 1 at all).
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_ISSET(1, &mine)) {
        EXPECT_EQ(ws.onCpu1Only, 1u);
    }
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
}

TEST_F(Dsp_Core, secondCreateJoinsAndFirstDeleteOnlyUnbinds) {
    start();
    AnalyserNode a, b;
    uint32_t idA = 0, idB = 0;
    ASSERT_EQ(a.create(0, 29, 0, &idA), 0);
    ASSERT_EQ(b.create(0, 29, 0, &idB), 0);
    EXPECT_EQ(idA, idB);
    ASSERT_TRUE(a.waitResults(3));
    ASSERT_TRUE(b.waitResults(3));  // both bound nodes receive every result

    EXPECT_EQ(a.destroy(0, 29), 0);
    EXPECT_EQ(m_log.count("just delete link bind \n"), 1);
    EXPECT_EQ(testWorkflowStats().deleted, 0u);
    size_t before = b.snapshot().size();
    ASSERT_TRUE(b.waitResults(before + 3));  // the service goes on for the remaining node

    EXPECT_EQ(b.destroy(0, 29), 0);
    EXPECT_EQ(testWorkflowStats().deleted, 1u);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.opens, 1u);
    EXPECT_EQ(st.closes, 1u);
}

TEST_F(Dsp_Core, pausedServiceFetchesNothing) {
    start();
    AnalyserNode an;
    ASSERT_EQ(an.create(0, 0, kMaskNoStart), 0);
    OSA_msleep(150);  // several pause periods of both threads
    EXPECT_EQ(an.snapshot().size(), 0u);
    // Both threads report themselves paused.
    SI_SERVICE* svc = SI_core().services;
    ASSERT_NE(svc, nullptr);
    for (int i = 0; i < 5000 && (svc->dataThrStatus.load() != SI_THR_PAUSED ||
                                 svc->resultThrStatus.load() != SI_THR_PAUSED);
         ++i)
        OSA_msleep(1);
    EXPECT_EQ(svc->dataThrStatus.load(), static_cast<uint32_t>(SI_THR_PAUSED));
    EXPECT_EQ(svc->resultThrStatus.load(), static_cast<uint32_t>(SI_THR_PAUSED));
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.opens, 1u);
    EXPECT_EQ(st.delivered, 0u);
    EXPECT_EQ(an.destroy(0, 0), 0);
}

// Only a result the workflow hands back with success and a non-zero first word is posted: a
// failed fetch and an empty area reach no bound node.
TEST_F(Dsp_Core, failedAndEmptyResultsAreNotSent) {
    start();
    AnalyserNode an;
    ASSERT_EQ(an.create(0, 0, kMaskWithholdResults), 0);
    for (int i = 0; i < 5000 && testWorkflowStats().withheld < 6; ++i) OSA_msleep(1);
    ASSERT_GE(testWorkflowStats().withheld, 6u);
    EXPECT_EQ(an.destroy(0, 0), 0);
    IVF_nodeFlush(an.node);
    EXPECT_EQ(an.snapshot().size(), 0u);
    EXPECT_EQ(an.badResults, 0);
}

TEST_F(Dsp_Core, heldFramesReturnOnlyAfterReleaseMessage) {
    start();
    AnalyserNode an;
    // Started only once bound: a result made before the binding has no receiver, and the frames
    // kept for it would never be asked back.
    ASSERT_EQ(an.create(0, 0, kMaskHoldFrames | kMaskNoStart), 0);
    uint8_t none[4] = {};
    ASSERT_EQ(an.execute(kTagStart, none, sizeof none), 0);
    ASSERT_TRUE(an.waitResults(4));
    auto held = an.snapshot();
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_LT(st.released, st.delivered);  // the workflow's own release left one reference each
    for (size_t i = 0; i + 1 < held.size(); i += 2) {
        SI_SPCP_BODY b{{held[i].frmSeq, held[i + 1].frmSeq}};
        EXPECT_EQ(an.post(SI_TAG_SPCP, &b, sizeof b), 0);
    }
    IVF_nodeFlush(an.node);
    EXPECT_EQ(an.destroy(0, 0), 0);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);  // the rest went back when the source was deleted
}

TEST_F(Dsp_Core, createFailuresAnswerMinusOne) {
    start();
    AnalyserNode an;
    // Scene 17 has no service configuration.
    EXPECT_EQ(an.create(0, 17, 0), -1);
    EXPECT_GE(m_log.count("This Camera does not support this scene."), 1);
    // The system node looks the scene up before anything is made: "ICRT" carries it at body
    // offset 8, "IDLT" at offset 0.
    EXPECT_EQ(m_log.count("ANLS_svcCfgGetByIva fail! chn:0 scene:17\n"), 1);
    EXPECT_EQ(an.destroy(0, 17), -1);
    EXPECT_EQ(m_log.count("ANLS_svcCfgGetByIva fail! chn:0 scene:17\n"), 2);
    // Scene 8 runs workflow 3, which has no row.
    EXPECT_EQ(an.create(0, 8, 0), -1);
    EXPECT_GE(m_log.count("ANLS_wkfGet failed \n"), 1);
    // Channel 1 does not exist in the scenario.
    EXPECT_EQ(an.create(1, 0, 0), -1);
    EXPECT_GE(m_log.count("ITS_ResDesc param wrong chnId:1.\n"), 1);
    EXPECT_EQ(an.destroy(0, 0), -1);
    EXPECT_GE(m_log.count("NOT find scene \n"), 1);
    EXPECT_EQ(testWorkflowStats().created, 0u);
    // Every refusal travels in the result field; the handler itself reports success.
    EXPECT_EQ(m_log.count("OpEvtHandler err"), 0);

    // Straight into the system node's handler: no payload fails, another tag is not touched.
    EXPECT_EQ(SI_sysNodeProc(1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(m_log.count("input param is null\n"), 1);
    uint8_t msg[sizeof(IVF_CMD_HDR) + 32] = {};
    auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg);
    cmd->tag = SI_TAG_SPCP;
    cmd->result = 7;
    EXPECT_EQ(SI_sysNodeProc(1, nullptr, msg, nullptr), 0);
    EXPECT_EQ(cmd->result, 7);
}

// A workflow that cannot be created fails the whole service: the answer is -1 and the video
// source already opened for it is closed again.
TEST_F(Dsp_Core, aWorkflowThatCannotBeCreatedUndoesItsService) {
    WkfBox row = testWorkflowRow();
    row.OpCreate = [](const SubIliParam*, void**) { return -1; };
    ANLS_wkfTableSet(8, &row);  // scene 29
    start();
    AnalyserNode an;
    EXPECT_EQ(an.create(0, 29, 0), -1);
    EXPECT_EQ(m_log.count("wkf OpCreate err \n"), 1);
    EXPECT_EQ(m_log.count("create wkfl object failed \n"), 1);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.opens, 1u);
    EXPECT_EQ(st.closes, 1u);
    EXPECT_EQ(an.destroy(0, 29), -1);  // nothing was kept
    EXPECT_EQ(m_log.count("NOT find scene \n"), 1);
}

// A workflow whose deletion fails still takes its service with it, and "IDLT" answers the failure.
TEST_F(Dsp_Core, aFailedWorkflowDeletionIsAnsweredAndTheServiceIsGone) {
    static int (*realDelete)(void*) = nullptr;
    WkfBox row = testWorkflowRow();
    realDelete = row.OpDelete;
    row.OpDelete = [](void* h) {
        realDelete(h);
        return 3;
    };
    ANLS_wkfTableSet(8, &row);  // scene 29
    start();
    AnalyserNode an;
    ASSERT_EQ(an.create(0, 29, 0), 0);
    EXPECT_EQ(an.destroy(0, 29), -1);
    EXPECT_EQ(testWorkflowStats().deleted, 1u);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.closes, 1u);  // the video source went too
    EXPECT_EQ(an.destroy(0, 29), -1);
    EXPECT_EQ(m_log.count("NOT find scene \n"), 1);
}

// The program's stop path asks the node module to stop waiting for handlers that never return.
TEST_F(Dsp_Core, aStopRequestReachesTheNodeModule) {
    start();
    EXPECT_FALSE(IVF_stopRequested());
    DSP_requestStop();
    EXPECT_TRUE(IVF_stopRequested());
}

TEST_F(Dsp_Core, directModeServiceHasNoVideoSource) {
    writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg", R"({
      "dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs",
                                          "cost": [1, 2], "vigrp": "d"}]}],
      "videoCfg": [{"tag": "d", "video": {"mode": "direct", "fps": 25}}]})");
    start();
    AnalyserNode an;
    ASSERT_EQ(an.create(0, 0, 0), 0);
    EXPECT_GE(m_log.count("fill vigrp for chn:0 scene:0 tag:d\n"), 1);
    ASSERT_NE(SI_core().services, nullptr);
    EXPECT_EQ(SI_core().services->dataThrStatus.load(), static_cast<uint32_t>(SI_THR_ENDED));
    EXPECT_EQ(SI_core().services->dataThr, nullptr);  // no data thread at all
    OSA_msleep(100);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.opens, 0u);
    EXPECT_EQ(an.destroy(0, 0), 0);
    EXPECT_EQ(testWorkflowStats().deleted, 1u);
}

TEST_F(Dsp_Core, pollingSourceFormatsAndFrameReferences) {
    start();
    alignas(16) static SI_SERVICE svc;  // a service record as the core makes it: channel 0
    svc.srvId = SI_makeSrvId(0, 0);
    const SI_CHAN_OPT* op = SI_pollingChanOpt();
    void* vsf = nullptr;
    SI_SERVICE other{};
    other.srvId = SI_makeSrvId(1, 0);
    EXPECT_EQ(op->OpCreate(&other, &vsf), -1);  // channel count of the scenario is 1
    EXPECT_EQ(op->OpCreate(nullptr, &vsf), -1);
    EXPECT_EQ(op->OpCreate(&svc, nullptr), -1);
    EXPECT_EQ(m_log.count("invalid param input\n"), 2);
    EXPECT_EQ(vsf, nullptr);
    ASSERT_EQ(op->OpCreate(&svc, &vsf), 0);
    struct Case {
        SI_FORMAT_REQ req;
        int rc;
        const char* log;
    } cases[] = {
        {{0, 2, 25, 320, 180}, -1, "format:2 not support"},
        {{0, ZVOP_YUV_FMT_NV21, 0, 320, 180}, 0, "[imgWidth: 320][imgHeight: 180][fixedFps: 12]"},
        {{0, ZVOP_YUV_FMT_NV12, 99, 320, 180}, 0, "[fixedFps: 12]"},
        {{0, ZVOP_YUV_FMT_I420, 25, 4000, 180}, 0, "[imgWidth: 320][imgHeight: 180][fixedFps: 25]"},
        {{0, ZVOP_YUV_FMT_I420, 25, 320, 4000}, 0, "[imgWidth: 320][imgHeight: 180][fixedFps: 25]"},
        // The full width with a smaller height is a valid size: kept as asked.
        {{0, ZVOP_YUV_FMT_NV12, 25, 320, 90}, 0, "[imgWidth: 320][imgHeight: 90][fixedFps: 25]"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(op->OpSetFormat(vsf, &c.req), c.rc) << c.log;
        EXPECT_EQ(m_log.count(c.log), 1) << c.log;
    }
    ZVOP_YUV_FRAME f{};
    ASSERT_EQ(op->OpGetData(vsf, &f), 0);
    EXPECT_EQ(f.width,
              320);  // the oversize request fell back to the channel's maximum: its source's
    ASSERT_EQ(op->OpAddRef(vsf, f.frmSeq), 0);
    ZVOP_SCENE_STATS st{};
    EXPECT_EQ(op->OpReleaseData(vsf, f.frmSeq), 0);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.released, 0u);  // the second reference keeps it
    EXPECT_EQ(op->OpReleaseData(vsf, f.frmSeq), 0);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.released, 1u);
    EXPECT_EQ(op->OpReleaseData(vsf, 12345), 0);  // unknown: nothing happens
    ASSERT_EQ(op->OpGetData(vsf, &f), 0);
    EXPECT_EQ(op->OpDelete(vsf), 0);  // the frame still out goes back with the source
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.released, 2u);
    EXPECT_EQ(st.closes, 1u);
}

// A fetch the platform refuses (here: the scene has ended) gives its frame record back, so that a
// source polled long after its end still has every record to offer.
TEST_F(Dsp_Core, aRefusedFetchGivesItsFrameRecordBack) {
    writeFile(m_root.path() + "/scenario/video.json",
              R"({"paced": false, "depth": 8, "channels": [{"source": "scene", "width": 320,
                  "height": 180, "frames": 1}]})");
    ZVOP_SCENE_reset();
    start();
    alignas(16) static SI_SERVICE svc;
    svc.srvId = SI_makeSrvId(0, 0);
    const SI_CHAN_OPT* op = SI_pollingChanOpt();
    void* vsf = nullptr;
    ASSERT_EQ(op->OpCreate(&svc, &vsf), 0);
    SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, 320, 180};
    ASSERT_EQ(op->OpSetFormat(vsf, &req), 0);
    ZVOP_YUV_FRAME f{};
    ASSERT_EQ(op->OpGetData(vsf, &f), 0);
    EXPECT_EQ(op->OpReleaseData(vsf, f.frmSeq), 0);
    m_log.clear();
    for (int i = 0; i < 40; ++i) ASSERT_EQ(op->OpGetData(vsf, &f), -1) << i;
    EXPECT_EQ(m_log.count("OSA_queGet fail"), 0) << "every record came back";
    EXPECT_EQ(op->OpDelete(vsf), 0);
}

// A polling source whose channel cannot be opened is not made; an opened one has 32 frame records:
// with 32 frames out the 33rd fetch waits in vain and fails without asking the platform, and
// succeeds again once one frame is back. Deleting or adding a reference without a source fails.
TEST_F(Dsp_Core, pollingSourceRefusalsAndItsThirtyTwoFrames) {
    writeFile(m_root.path() + "/scenario/video.json",
              R"({"paced": false, "depth": 40, "channels": [
                  {"source": "scene", "width": 320, "height": 180},
                  {"source": "file", "path": "missing.yuv", "pixelFormat": "NV12",
                   "width": 320, "height": 180}]})");
    ZVOP_SCENE_reset();
    start();
    const SI_CHAN_OPT* op = SI_pollingChanOpt();
    alignas(16) static SI_SERVICE unopened;
    unopened.srvId = SI_makeSrvId(1, 0);
    void* vsf = nullptr;
    EXPECT_EQ(op->OpCreate(&unopened, &vsf), -1);
    EXPECT_EQ(vsf, nullptr);
    EXPECT_EQ(m_log.count("ZVOP_YUV_open fail"), 1);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(1, &st);
    EXPECT_EQ(st.opens, 0u);

    alignas(16) static SI_SERVICE svc;
    svc.srvId = SI_makeSrvId(0, 0);
    ASSERT_EQ(op->OpCreate(&svc, &vsf), 0);
    SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, 320, 180};
    ASSERT_EQ(op->OpSetFormat(vsf, &req), 0);
    std::vector<uint32_t> out;
    ZVOP_YUV_FRAME f{};
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(op->OpGetData(vsf, &f), 0) << i;
        out.push_back(f.frmSeq);
    }
    m_log.clear();
    EXPECT_EQ(op->OpGetData(vsf, &f), -1);
    EXPECT_EQ(m_log.count("Zvop get yuv data, OSA_queGet fail.\n"), 1);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, 32u);  // the platform was not asked for a 33rd
    EXPECT_EQ(op->OpReleaseData(vsf, out.front()), 0);
    ASSERT_EQ(op->OpGetData(vsf, &f), 0);
    EXPECT_EQ(op->OpDelete(vsf), 0);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, 33u);
    EXPECT_EQ(st.released, 33u);  // the one given back and the 32 still out at the delete
    EXPECT_EQ(st.closes, 1u);

    m_log.clear();
    EXPECT_EQ(op->OpDelete(nullptr), -1);
    EXPECT_EQ(m_log.count("param is invalied \n"), 1);
    EXPECT_EQ(op->OpAddRef(nullptr, 1), -1);
    EXPECT_EQ(m_log.count("param is invalid \n"), 1);
}

// The workflow's control codes: 1 and 5 start both threads, 2 pauses only the data thread (the
// results already made still go out), other codes change nothing.
TEST(Dsp_CoreControl, pauseStopsOnlyTheDataThread) {
    SI_SERVICE s{};
    EXPECT_EQ(SI_OpControl(nullptr, SI_CTRL_START), -1);
    const struct {
        uint32_t code;
        uint8_t data, result;  // enable flags after the code
    } steps[] = {
        {SI_CTRL_START, 1, 1},     {SI_CTRL_PAUSE, 0, 1}, {7, 0, 1},
        {SI_CTRL_START_ALL, 1, 1}, {SI_CTRL_PAUSE, 0, 1},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(SI_OpControl(&s, step.code), 0) << step.code;
        EXPECT_EQ(s.dataEnable.load(), step.data) << step.code;
        EXPECT_EQ(s.resultEnable.load(), step.result) << step.code;
    }
}

// A service record wired to recording stand-ins: what a service node's handler and the callbacks
// the workflows call do with the record's video source and workflow row.
namespace fake {
std::string g_calls;  // in call order: "h5" hook, "r5" release, "a5" reference, "f25" format
int g_failWith = 0;   // what the video-source operations answer

int hook(void*, uint32_t seq) {
    g_calls += "h" + std::to_string(seq) + " ";
    return -1;  // ignored by the core
}
int release(void*, uint32_t seq) {
    g_calls += "r" + std::to_string(seq) + " ";
    return g_failWith;
}
int addRef(void*, uint32_t seq) {
    g_calls += "a" + std::to_string(seq) + " ";
    return g_failWith;
}
int setFormat(void*, const SI_FORMAT_REQ* req) {
    g_calls += "f" + std::to_string(req->fps) + " ";
    return g_failWith;
}
int config(void*, void*) {
    return 9;
}
const SI_CHAN_OPT kOps = {nullptr, setFormat, nullptr, release, nullptr, addRef};
}  // namespace fake

class Dsp_CoreService : public ::testing::Test {
protected:
    void SetUp() override {
        fake::g_calls.clear();
        fake::g_failWith = 0;
        m_svc.vsf = &m_vsfMark;
        m_svc.chanOpt = &fake::kOps;
        m_svc.wkfHandle = &m_wkfMark;
        m_svc.wkfBox.OpFrameReleaseHook = fake::hook;
        m_svc.wkfBox.OpConfig = fake::config;
        m_svc.fixedFps.store(12);
        m_svc.viGrpCfg.fixedFps = 12;
    }
    // One message as the service node hands it over; the result field starts at 7.
    int deliver(uint32_t tag, const void* body, uint32_t len, SI_SERVICE* s) {
        m_msg.assign(sizeof(IVF_CMD_HDR) + len, 0);
        auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(m_msg.data());
        cmd->tag = tag;
        cmd->bodyLen = len;
        cmd->result = 7;
        if (len > 0) std::memcpy(cmd + 1, body, len);
        EXPECT_EQ(SI_serviceNodeProc(1, s, m_msg.data(), nullptr), 0);
        return cmd->result;
    }
    int m_vsfMark = 0, m_wkfMark = 0;
    SI_SERVICE m_svc{};
    std::vector<uint8_t> m_msg;
    LogRecorder m_log;
};

// "SPCP" runs the row's release hook and then the source's release for each sequence that is not
// 0, leaves the result field alone and only logs a failed release; "SFEP" needs a pour source;
// any other tag is the workflow's command, answered by OpConfig.
TEST_F(Dsp_CoreService, serviceNodeHandlesReleasesPoursAndWorkflowCommands) {
    SI_SPCP_BODY two{{5, 6}}, second{{0, 8}};
    EXPECT_EQ(deliver(SI_TAG_SPCP, &two, sizeof two, &m_svc), 7);
    EXPECT_EQ(deliver(SI_TAG_SPCP, &second, sizeof second, &m_svc), 7);
    EXPECT_EQ(fake::g_calls, "h5 r5 h6 r6 h8 r8 ");
    EXPECT_EQ(m_log.count("OpReleaseData err \n"), 0);
    fake::g_failWith = -1;
    fake::g_calls.clear();
    EXPECT_EQ(deliver(SI_TAG_SPCP, &second, sizeof second, &m_svc), 7);
    EXPECT_EQ(fake::g_calls, "h8 r8 ");
    EXPECT_EQ(m_log.count("OpReleaseData err \n"), 1);
    m_svc.vsf = nullptr;  // no source: the hook alone
    fake::g_calls.clear();
    EXPECT_EQ(deliver(SI_TAG_SPCP, &second, sizeof second, &m_svc), 7);
    EXPECT_EQ(fake::g_calls, "h8 ");
    m_svc.vsf = &m_vsfMark;

    std::vector<uint8_t> picture(sizeof(SI_SFEP_BODY));
    EXPECT_EQ(deliver(SI_TAG_SFEP, picture.data(), static_cast<uint32_t>(picture.size()), &m_svc),
              -1);  // not a pour source
    EXPECT_EQ(m_log.count("SI_cmdSfepFunc failed!"), 0) << "nor handed to the pour path";
    uint8_t cmd[8] = {};
    EXPECT_EQ(deliver(IVF_TAG('I', 'S', 'E', 'T'), cmd, sizeof cmd, &m_svc), 9);
    m_svc.wkfHandle = nullptr;
    EXPECT_EQ(deliver(IVF_TAG('I', 'S', 'E', 'T'), cmd, sizeof cmd, &m_svc), -1);
    m_svc.wkfHandle = &m_wkfMark;
    m_svc.wkfBox.OpConfig = nullptr;
    EXPECT_EQ(deliver(IVF_TAG('I', 'S', 'E', 'T'), cmd, sizeof cmd, &m_svc), -1);
    EXPECT_EQ(m_log.count("Param Invalid\n"), 2);
    EXPECT_EQ(SI_serviceNodeProc(1, nullptr, m_msg.data(), nullptr), -1);
}

// The callbacks: a null service fails, a service without the source operation (or without a
// source) succeeds doing nothing, a failing operation fails with its line; a format that took
// becomes the service's frame rate.
TEST_F(Dsp_CoreService, workflowCallbacksReachTheVideoSource) {
    SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, 320, 180};
    EXPECT_EQ(SI_OpSetFormat(nullptr, &req), -1);
    EXPECT_EQ(SI_OpSetFormat(&m_svc, nullptr), -1);
    EXPECT_EQ(SI_OpReleaseData(nullptr, 3), -1);
    EXPECT_EQ(SI_OpNonRtResultHook(nullptr, 3), -1);
    EXPECT_EQ(m_log.count("param is invalid \n"), 4);
    EXPECT_EQ(fake::g_calls, "");

    m_svc.vsf = nullptr;
    EXPECT_EQ(SI_OpSetFormat(&m_svc, &req), 0);
    EXPECT_EQ(SI_OpReleaseData(&m_svc, 3), 0);
    EXPECT_EQ(SI_OpNonRtResultHook(&m_svc, 3), 0);
    EXPECT_EQ(fake::g_calls, "");
    EXPECT_EQ(m_svc.fixedFps.load(), 12);
    m_svc.vsf = &m_vsfMark;

    fake::g_failWith = -1;
    EXPECT_EQ(SI_OpSetFormat(&m_svc, &req), -1);
    EXPECT_EQ(SI_OpReleaseData(&m_svc, 3), -1);
    EXPECT_EQ(SI_OpNonRtResultHook(&m_svc, 4), -1);
    EXPECT_EQ(fake::g_calls, "f25 r3 a4 ");
    EXPECT_EQ(m_svc.fixedFps.load(), 12);  // a refused format leaves the rate
    EXPECT_EQ(m_log.count("OpSetFormat err \n"), 1);
    EXPECT_EQ(m_log.count("OpReleaseData err \n"), 1);
    EXPECT_EQ(m_log.count("OpNonRtResultHook err \n"), 1);

    fake::g_failWith = 0;
    fake::g_calls.clear();
    req.fps = 15;
    EXPECT_EQ(SI_OpSetFormat(&m_svc, &req), 0);
    EXPECT_EQ(SI_OpReleaseData(&m_svc, 5), 0);
    EXPECT_EQ(SI_OpNonRtResultHook(&m_svc, 6), 0);
    EXPECT_EQ(fake::g_calls, "f15 r5 a6 ");
    EXPECT_EQ(m_svc.fixedFps.load(), 15);
    EXPECT_EQ(m_svc.viGrpCfg.fixedFps, 15);

    m_svc.chanOpt = nullptr;  // no operations at all: nothing done
    fake::g_calls.clear();
    EXPECT_EQ(SI_OpSetFormat(&m_svc, &req), 0);
    EXPECT_EQ(SI_OpReleaseData(&m_svc, 5), 0);
    EXPECT_EQ(SI_OpNonRtResultHook(&m_svc, 6), 0);
    EXPECT_EQ(fake::g_calls, "");
}

}  // namespace
}  // namespace dsptest
