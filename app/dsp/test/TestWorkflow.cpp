/*
 * Implements the workflow callbacks that testWorkflowRow hands to the core. opCreate binds the
 * plug-in, requests the format and usually starts the service; opProcess then detects a box in
 * each frame and queues it in a ring of eight, from which opGetResult builds the result block. The
 * ring's mutex and condition variable join the two sides, and opDelete wakes both through the quit
 * flag. File-wide atomic counters record what happened across all instances until
 * testWorkflowReset clears them.
 */
#include "app/dsp/test/TestWorkflow.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "app/dsp/adl.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf_fmm.h"
#include "platform/sdk/zvop_yuv.h"

namespace dsptest {

namespace {

// Many test processes run at once: their threads stay on the default policy.
const int g_schedDefault = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

// Shared by every workflow instance and written from the callbacks' threads, hence atomic.
std::atomic<uint32_t> g_created{0}, g_deleted{0}, g_processed{0}, g_configs{0};
// 1 when the last frame was processed on a thread allowed CPU 1 only, 2 otherwise.
std::atomic<uint32_t> g_onCpu1Only{0};
// Also picks the kind of withheld result in opGetResult: an even count fails, an odd one gives an
// empty area.
std::atomic<uint32_t> g_withheld{0};

using DetectFn = int (*)(const uint8_t*, int, int, int, int, int32_t*);

// State of one workflow instance, made by opCreate and freed by opDelete. The mutex guards ring,
// head, count and quit; head is the oldest waiting result.
struct TestWkf {
    SubIliParam param;
    ADL_VDS_OPS ops;
    DetectFn detect;
    std::mutex m;
    std::condition_variable cv;
    BoxResult ring[8];  // results waiting for the result thread; full = the data thread waits
    unsigned head = 0, count = 0;
    bool quit = false;
};

int opCreate(const SubIliParam* p, void** handle) {
    auto* w = new TestWkf();
    w->param = *p;
    if (ADL_vdsOpen(kPluginPath, &w->ops) != 0 || w->ops.Init == nullptr ||
        w->ops.SetCfgFile == nullptr) {
        delete w;
        return -1;
    }
    // Opened a second time just to look up the detector. The pointer is used after this handle is
    // closed, so it depends on the ADL_vdsOpen above, which is undone only in opDelete.
    void* so = nullptr;
    ADL_soOpen(kPluginPath, &so);
    w->detect = reinterpret_cast<DetectFn>(dlsym(so, "DSP_TEST_detect"));
    ADL_soClose(kPluginPath);
    w->ops.SetCfgFile("./alg/test/cfg");
    w->ops.Init();
    SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, 320, 180};
    // A refused format undoes the steps in reverse order: the plug-in is shut down before it is
    // closed.
    if (p->OpSetFormat(p->service, &req) != 0) {
        w->ops.UnInit();
        ADL_vdsClose(kPluginPath);
        delete w;
        return -1;
    }
    if ((p->sceneMask & kMaskNoStart) == 0) p->OpControl(p->service, SI_CTRL_START);
    *handle = w;
    g_created++;
    return 0;
}

int opDelete(void* handle) {
    auto* w = static_cast<TestWkf*>(handle);
    {
        // Set under the lock so that a waiter cannot test the flag and then miss the wake-up. The
        // instance is freed soon after, so no thread may still be inside opProcess or opGetResult
        // by then.
        std::lock_guard<std::mutex> lock(w->m);
        w->quit = true;
    }
    w->cv.notify_all();
    w->ops.UnInit();
    ADL_vdsClose(kPluginPath);
    delete w;
    g_deleted++;
    return 0;
}

int opConfig(void* handle, void* payload) {
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    g_configs++;
    if (cmd->tag == kTagStart) {
        auto* w = static_cast<TestWkf*>(handle);
        return w->param.OpControl(w->param.service, SI_CTRL_START);
    }
    // The 7 is a result code of its own, so a test can tell that this callback's answer came back
    // to the sender.
    return cmd->tag == IVF_TAG('I', 'S', 'E', 'T') ? 7 : -1;
}

int opGetResultSize(void*) {
    return static_cast<int>(kResultSize);
}

int opProcess(void* handle, void* frame) {
    auto* w = static_cast<TestWkf*>(handle);
    auto* f = static_cast<ZVOP_YUV_FRAME*>(frame);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (pthread_getaffinity_np(pthread_self(), sizeof cpus, &cpus) == 0)
        g_onCpu1Only = CPU_COUNT(&cpus) == 1 && CPU_ISSET(1, &cpus) ? 1 : 2;
    // The box stays at -1 when there is no detector or the frame has no address.
    BoxResult r{f->frmSeq, {-1, -1, -1, -1}};
    if (w->detect != nullptr && f->virAddr != 0)
        w->detect(reinterpret_cast<const uint8_t*>(f->virAddr), f->width, f->height, f->stride, 200,
                  r.box);
    if (w->param.sceneMask & kMaskHoldFrames)
        w->param.OpNonRtResultHook(w->param.service, f->frmSeq);
    // Released before the wait below, so a full ring does not also keep the frame.
    w->param.OpReleaseData(w->param.service, f->frmSeq);
    std::unique_lock<std::mutex> lock(w->m);
    // A full ring waits for the result thread, not for ever: with no one taking results (the
    // result thread already gone) the frame's result is dropped after a minute.
    if (!w->cv.wait_for(lock, std::chrono::seconds(60), [&] { return w->count < 8 || w->quit; }))
        return -1;
    if (w->quit) return 0;
    // Next free slot behind the waiting ones: head 6 with count 3 gives 9 % 8 = 1.
    w->ring[(w->head + w->count) % 8] = r;
    w->count++;
    g_processed++;
    w->cv.notify_all();
    return 0;
}

int opGetResult(void* handle, void* area, int32_t waitMs) {
    auto* w = static_cast<TestWkf*>(handle);
    BoxResult r;
    {
        std::unique_lock<std::mutex> lock(w->m);
        if (!w->cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [&] { return w->count > 0 || w->quit; }) ||
            w->count == 0)
            return 0;  // first word stays 0: nothing to send
        r = w->ring[w->head];
        w->head = (w->head + 1) % 8;
        w->count--;
    }
    // A slot is free now, which a data thread waiting on a full ring needs to hear.
    w->cv.notify_all();
    auto* a = static_cast<uint8_t*>(area);
    // The first 8 bytes of the area are left for the two head words written below.
    IVF_FMM_DESC d{a + 8, kResultSize};
    IVF_FMM_HANDLE h;
    IVF_fmmCreate(&d, &h);
    IVF_FMM_AHDR_INFO ai{kAreaType, 0, 1};
    IVF_fmmAddAhdr(h, &ai);
    void* mem = IVF_fmmGetShdrMem(h, sizeof r);
    std::memcpy(mem, &r, sizeof r);
    IVF_FMM_SHDR_INFO si{kSectionBox, mem, sizeof r};
    IVF_fmmAddShdr(h, &si);
    IVF_fmmDelete(h);
    // The length counts the head words too, 256 + 8 = 264, and the offset of 0 puts the block
    // right behind them.
    uint32_t head[2] = {kResultSize + 8, 0};
    std::memcpy(a, head, sizeof head);
    if (w->param.sceneMask & kMaskWithholdResults) {
        // The first withheld result, with the counter at 0, fails; the second is emptied, and so
        // on in turn.
        if (g_withheld++ % 2 == 0) return -1;  // filled, but failed
        std::memset(a, 0, 4);                  // succeeded, but empty
    }
    return 0;
}

}  // namespace

void installPlugin(const std::string& root) {
    // Copied in the process: a shell would fork a process that may have threads by now.
    const std::string dir = root + "/app/alg";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec)
        std::filesystem::copy_file(DSP_TEST_PLUGIN, dir + "/libdsp_test_plugin.so",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    // No test can run without the plug-in, so a failed copy ends the process at once.
    if (ec) std::abort();
}

WkfBox testWorkflowRow() {
    WkfBox row{};
    row.OpCreate = opCreate;
    row.OpDelete = opDelete;
    row.OpConfig = opConfig;
    row.OpGetResultSize = opGetResultSize;
    row.OpProcess = opProcess;
    row.OpGetResult = opGetResult;
    row.dataThrAttr = SI_THR_ATTR{1, 0, 0, 2, {}};
    row.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    row.viGrp.mode = 0;
    row.viGrp.inDataNum = 1;
    return row;
}

WorkflowStats testWorkflowStats() {
    return {g_created.load(), g_deleted.load(),    g_processed.load(),
            g_configs.load(), g_onCpu1Only.load(), g_withheld.load()};
}

// The counters are cleared one after another, not as a group, so call it while no workflow is
// running.
void testWorkflowReset() {
    g_created = g_deleted = g_processed = g_configs = g_onCpu1Only = g_withheld = 0;
}

}  // namespace dsptest
