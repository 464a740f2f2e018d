// Each service's data thread (frames from the video source into the workflow's process
// operation) and result thread (the workflow's results posted as "IRST"), and the callbacks the
// workflows call back into the core.
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dsp/IvfInternal.h"
#include "app/dsp/SiInternal.h"
#include "app/dsp/dsp_log.h"

namespace {

// Maps a priority type to the range of the policy: 0 lowest, 1 middle, 2 highest, 3 the given
// value. With Linux SCHED_FIFO, 1 to 99, the middle is 1 + 98 / 2 = 50. A type 3 value outside the
// range, or an unknown type, logs a warning and gets the lowest priority.
uint16_t SI_getThrPri(const SI_THR_ATTR& a) {
    int lo = OSA_thrGetMinPri(a.policy), hi = OSA_thrGetMaxPri(a.policy);
    switch (a.thrPriType) {
        case 0:
            return static_cast<uint16_t>(lo);
        case 1:
            return static_cast<uint16_t>(lo + (hi - lo) / 2);
        case 2:
            return static_cast<uint16_t>(hi);
        case 3:
            if (a.thrPriVal >= lo && a.thrPriVal <= hi) return a.thrPriVal;
            break;
        default:
            break;
    }
    DSP_LOG(OSA_LOG_WARN, "Unsupport thrPriType[%d], set thrPriVal: %d\n", a.thrPriType, lo);
    return static_cast<uint16_t>(lo);
}

// Pins the calling thread; a refusal (a CPU the machine does not have, a container's limits)
// leaves it unpinned.
void SI_setThrAffinity(uint16_t mask) {
    // One bit per CPU, 0 to 15: mask 0x5 allows CPUs 0 and 2. Callers skip a zero mask, which
    // would ask for an empty set.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i)) CPU_SET(i, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0)
        DSP_LOG(OSA_LOG_WARN, "Set affinity failed, p1 0x%x, p2 %d. \n", 0, OSA_thrGetTid());
}

// Frame period in whole milliseconds, rounded down: 25 fps gives 40, 30 fps gives 33. Zero fps
// gives 0, which the data thread takes as no pacing, and avoids a division by zero.
uint32_t periodOf(uint16_t fps) {
    return fps == 0 ? 0 : 1000u / fps;
}

// Loop of the data thread: fetch one frame, process it on this same thread, then sleep off the
// rest of the period if the service is paced. dataRun ends the loop and dataEnable pauses it; both
// are looked at once per round, so a frame in progress is finished first.
int SI_dataThrRun(void* arg) {
    auto* s = static_cast<SI_SERVICE*>(arg);
    DSP_LOG(OSA_LOG_INFO, "SI_dataThrRun(serviceId:%d)  Task pid=%d tid=%d\n",
            static_cast<int>(s->srvId), OSA_thrGetPid(), OSA_thrGetTid());
    uint32_t period = periodOf(s->fixedFps.load());
    if (s->wkfBox.dataThrAttr.cpuMask != 0) SI_setThrAffinity(s->wkfBox.dataThrAttr.cpuMask);
    ZVOP_YUV_FRAME slot;
    while (s->dataRun.load()) {
        uint32_t t1 = OSA_getCurTimeInMsec();
        // A new service sits here until its workflow calls SI_OpControl with a start code. A
        // resume is noticed after at most one 40 ms sleep.
        if (!s->dataEnable.load()) {
            s->dataThrStatus.store(SI_THR_PAUSED);
            OSA_msleep(40);
            continue;
        }
        s->dataThrStatus.store(SI_THR_RUNNING);
        bool fetched = true;
        if (s->chanOpt != nullptr && s->chanOpt->OpGetData != nullptr && s->vsf != nullptr) {
            std::memset(&slot, 0, sizeof slot);
            if (s->chanOpt->OpGetData(s->vsf, &slot) != 0) {
                DSP_LOG(OSA_LOG_DBG, "Get yuv data failed \n");
                // A failed fetch costs one frame period (at least a short pause, never a spin).
                OSA_msleep(period != 0 ? period : 10);
                fetched = false;
            }
        }
        if (fetched && s->wkfBox.OpProcess != nullptr && s->wkfHandle != nullptr)
            s->wkfBox.OpProcess(s->wkfHandle, &slot);
        uint32_t t2 = OSA_getCurTimeInMsec();
        DSP_LOG(OSA_LOG_DBG2, "proc time: %lu\n", static_cast<unsigned long>(t2 - t1));
        // Pacing applies only to fixed rate services with this input count. The time covers fetch
        // and processing: at 25 fps a round of 15 ms sleeps 25 ms more. The comparison with period
        // also keeps the unsigned subtraction below from wrapping.
        if (fetched && s->viGrpCfg.ratePolicy == ANLS_RATE_FIXED &&
            s->wkfBox.viGrp.inDataNum == 2 && t2 - t1 < period)
            OSA_msleep(period - (t2 - t1));
    }
    DSP_LOG(OSA_LOG_INFO, "SI_dataThrRun thr to exit\n");
    // Must stay the last access to s: once SI_stopThreads reads this status, the service can be
    // taken apart.
    s->dataThrStatus.store(SI_THR_ENDED);
    return 0;
}

// Loop of the result thread: ask the workflow for a result, wrap it as "IRST" and post it to the
// service node. With a non-zero wait OpGetResult is given that wait and the loop adds no sleep;
// with zero the loop polls every half frame period.
int SI_resultThrRun(void* arg) {
    auto* s = static_cast<SI_SERVICE*>(arg);
    DSP_LOG(OSA_LOG_INFO, "SI_resultThrRun(serviceId:%d)  Task pid=%d tid=%d\n",
            static_cast<int>(s->srvId), OSA_thrGetPid(), OSA_thrGetTid());
    int32_t wait = s->viGrpCfg.halfIntervalMs;
    uint32_t resultSize = 0;
    // Worked out once, which holds because SI_createService creates the workflow before the
    // threads and the workflow is deleted only after they have ended.
    bool canFetch = s->wkfBox.OpGetResult != nullptr && s->wkfHandle != nullptr;
    if (canFetch && s->wkfBox.OpGetResultSize != nullptr) {
        // A negative size is taken as 0 and does not turn into a huge unsigned allocation.
        int n = s->wkfBox.OpGetResultSize(s->wkfHandle);
        resultSize = n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    if (s->wkfBox.resultThrAttr.cpuMask != 0) SI_setThrAffinity(s->wkfBox.resultThrAttr.cpuMask);
    uint32_t fps = s->fixedFps.load();
    // Half a frame period: 25 fps gives 40 / 2 = 20 ms.
    uint32_t halfPeriod = periodOf(static_cast<uint16_t>(fps)) / 2;
    uint8_t* block = nullptr;
    while (s->resultRun.load()) {
        uint32_t t1 = OSA_getCurTimeInMsec();
        if (!s->resultEnable.load()) {
            s->resultThrStatus.store(SI_THR_PAUSED);
            OSA_msleep(40);
            continue;
        }
        s->resultThrStatus.store(SI_THR_RUNNING);
        if (!canFetch) {
            OSA_msleep(40);
            DSP_LOG(OSA_LOG_DBG2, "\n");
            continue;
        }
        if (block == nullptr) {
            // Allocated in the first enabled round and reused until the thread ends. Room is
            // needed for the header plus resultSize + 8 bytes, so the 40 extra bytes are enough as
            // long as IVF_CMD_HDR takes no more than 32.
            block = static_cast<uint8_t*>(IVF_memAlloc(resultSize + 40));
            if (block == nullptr) {
                DSP_ASSERT_LOG(DSP_MOD_DSP);
                // Leaves the loop but still reaches the SI_THR_ENDED store below, so a later
                // SI_stopThreads does not wait for this thread in vain.
                break;
            }
        }
        // The workflow writes straight behind the space for the header, so the result needs no
        // copy before it is posted.
        uint8_t* area = block + sizeof(IVF_CMD_HDR);
        // Clears the length word as well: a workflow that writes nothing leaves len at 0, and the
        // round posts nothing instead of repeating the previous result.
        std::memset(area, 0, resultSize + 8);
        int rc = s->wkfBox.OpGetResult(s->wkfHandle, area, wait);
        uint32_t len;
        std::memcpy(&len, area, 4);
        // A node whose last binding is gone is being deleted: its results have no receiver, and
        // posting them would route them to the system node, whose thread runs the deletion.
        IVF_NODE* node = s->node.load();
        uint32_t receivers = 0;
        if (node != nullptr && IVF_nodeGetBindNum(node, &receivers) != 0) receivers = 0;
        if (rc == 0 && len != 0 && receivers > 0) {
            // The body may fill the whole area: with a resultSize of 1000, a len of 1008 is posted
            // and 1009 is dropped.
            if (len > resultSize + 8) {
                // A workflow that writes past its own stated size has broken its contract.
                DSP_ASSERT_LOG(DSP_MOD_DSP);
            } else {
                auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(block);
                std::memset(cmd, 0, sizeof *cmd);
                cmd->tag = SI_TAG_IRST;
                cmd->bodyLen = len;
                cmd->bufSize = resultSize + 40;
                cmd->result = 0;
                // The same block is written again next round, so this relies on IVF_nodePost being
                // done with it when it returns.
                if (IVF_nodePost(node, block, len + sizeof(IVF_CMD_HDR)) != 0)
                    DSP_LOG(OSA_LOG_ERR, "node transmit failed\n");
            }
        }
        if (wait != 0) continue;
        uint32_t elapsed = OSA_getCurTimeInMsec() - t1;
        // With a half period of 20 ms, a call that took 5 ms sleeps 15; one that took 20 or more
        // goes straight into the next round.
        if (elapsed < halfPeriod) {
            OSA_msleep(halfPeriod - elapsed);
        } else {
            DSP_LOG(OSA_LOG_DBG, "The service[%d] OpGetResult timeout time_e:%d averageTime:%d\n",
                    static_cast<int>(s->srvId), static_cast<int>(elapsed),
                    static_cast<int>(halfPeriod));
        }
    }
    if (block != nullptr) IVF_memFree(block);
    DSP_LOG(OSA_LOG_INFO, "SI_resultThrRun thr to exit \n");
    s->resultThrStatus.store(SI_THR_ENDED);
    return 0;
}

// Starts one of the two threads. fmt takes the srvId as its single %d, so both thread names tell
// which service they belong to.
int startOne(SI_SERVICE* s, const char* fmt, OSA_ThrEntry entry, const SI_THR_ATTR& attr,
             OSA_ThrHndl& thr, std::atomic<uint8_t>& run, std::atomic<uint32_t>& status) {
    char name[32];
    std::snprintf(name, sizeof name, fmt, static_cast<int>(s->srvId));
    OSA_ThrCreate ta{};
    ta.entry = entry;
    ta.policy = attr.policy;
    ta.priority = SI_getThrPri(attr);
    ta.user = s;
    ta.name = name;
    // Set before the thread exists: the loops test this flag first, and a thread that started with
    // it at 0 would end at once.
    run.store(1);
    if (OSA_thrCreateEx(&ta, &thr) != 0) {
        // A null handle tells SI_stopThreads that there is nothing to wait for or delete.
        thr = nullptr;
        run.store(0);
        status.store(SI_THR_ENDED);
        return -1;
    }
    return 0;
}

// False when the program stops and the thread has not ended within the time a handler may take
// (it is stuck in the workflow or its plug-in): it is left running.
bool waitEnded(std::atomic<uint32_t>& status, const char* what) {
    // Time is counted from the start of the wait, in steps of 100 ms, including what passed before
    // a stop was requested. Without a stop request the wait has no limit. With a limit of 300 ms
    // and a stop already requested, it gives up after three sleeps.
    uint32_t waitedMs = 0;
    while (status.load() != SI_THR_ENDED) {
        if (IVF_stopRequested() && waitedMs >= IVF_stuckAfterMs()) return false;
        DSP_LOG(OSA_LOG_WARN, what, static_cast<int>(status.load()));
        OSA_msleep(100);
        waitedMs += 100;
    }
    return true;
}

}  // namespace

int SI_startThreads(SI_SERVICE* s) {
    // The enable flags were cleared with the record; a workflow that called OpControl(1) in its
    // OpCreate has already set them and must not be paused again here.
    s->dataThrStatus.store(SI_THR_NOT_STARTED);
    s->resultThrStatus.store(SI_THR_NOT_STARTED);
    // Both starts are attempted and their results merged, so on -1 one thread may be running. The
    // caller must then call SI_stopThreads, as SI_createService does.
    int rc = 0;
    if (s->viGrpCfg.mode == SI_DATA_CAP_METHOD_POLLING ||
        s->viGrpCfg.mode == SI_DATA_CAP_METHOD_POUR) {
        rc |= startOne(s, "ivf_data_%d", SI_dataThrRun, s->wkfBox.dataThrAttr, s->dataThr,
                       s->dataRun, s->dataThrStatus);
    } else {
        s->dataThrStatus.store(SI_THR_ENDED);
    }
    rc |= startOne(s, "ivf_result_%d", SI_resultThrRun, s->wkfBox.resultThrAttr, s->resultThr,
                   s->resultRun, s->resultThrStatus);
    return rc;
}

bool SI_stopThreads(SI_SERVICE* s) {
    // The data thread is stopped first, and the result thread goes on fetching while the last
    // frame is processed. If the data thread is stuck, resultRun is still cleared, so the result
    // thread can end without anyone waiting for it.
    s->dataRun.store(0);
    if (s->dataThr != nullptr && !waitEnded(s->dataThrStatus, "pService->dataThrStatus:%d\n")) {
        DSP_LOG(OSA_LOG_ERR, "srvId[%u] data thread left running at the stop: it did not end\n",
                s->srvId);
        s->resultRun.store(0);
        return false;
    }
    s->resultRun.store(0);
    if (s->resultThr != nullptr &&
        !waitEnded(s->resultThrStatus, "pService->resultThrStatus:%d\n")) {
        DSP_LOG(OSA_LOG_ERR, "srvId[%u] result thread left running at the stop: it did not end\n",
                s->srvId);
        return false;
    }
    // Reached only when both threads have ended or were never started. Clearing the handles makes
    // a second call return true at once.
    if (s->dataThr != nullptr) OSA_thrDelete(s->dataThr);
    if (s->resultThr != nullptr) OSA_thrDelete(s->resultThr);
    s->dataThr = nullptr;
    s->resultThr = nullptr;
    return true;
}

// A service without a source answers 0, so a workflow need not know which mode it runs in.
int SI_OpSetFormat(SI_SERVICE* s, const SI_FORMAT_REQ* req) {
    if (s == nullptr || req == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalid \n");
        return -1;
    }
    if (s->chanOpt == nullptr || s->chanOpt->OpSetFormat == nullptr || s->vsf == nullptr) return 0;
    DSP_LOG(OSA_LOG_INFO, "OpSetFormat \n");
    if (s->chanOpt->OpSetFormat(s->vsf, req) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OpSetFormat err \n");
        return -1;
    }
    // Taken over only after the source has accepted the format; on failure both copies keep the
    // old rate. The atomic is the copy the threads read.
    s->fixedFps.store(req->fps);
    s->viGrpCfg.fixedFps = req->fps;
    return 0;
}

int SI_OpReleaseData(SI_SERVICE* s, uint32_t frmSeq) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalid \n");
        return -1;
    }
    if (s->chanOpt == nullptr || s->chanOpt->OpReleaseData == nullptr || s->vsf == nullptr)
        return 0;
    if (s->chanOpt->OpReleaseData(s->vsf, frmSeq) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OpReleaseData err \n");
        return -1;
    }
    return 0;
}

// The opposite of SI_OpReleaseData: it calls the source's OpAddRef for the frame. No source means
// nothing to hold, and that counts as success.
int SI_OpNonRtResultHook(SI_SERVICE* s, uint32_t frmSeq) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalid \n");
        return -1;
    }
    if (s->chanOpt == nullptr || s->chanOpt->OpAddRef == nullptr || s->vsf == nullptr) return 0;
    if (s->chanOpt->OpAddRef(s->vsf, frmSeq) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OpNonRtResultHook err \n");
        return -1;
    }
    return 0;
}

// Only sets flags, which the threads pick up in their next round, so it may be called before they
// exist. Pause stops the data thread alone, and results of frames already taken in are still
// delivered. Both start codes do the same here; an unknown code changes nothing and returns 0.
int SI_OpControl(SI_SERVICE* s, uint32_t code) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalid \n");
        return -1;
    }
    if (code == SI_CTRL_PAUSE) {
        s->dataEnable.store(0);
    } else if (code == SI_CTRL_START || code == SI_CTRL_START_ALL) {
        s->dataEnable.store(1);
        s->resultEnable.store(1);
    }
    return 0;
}
