// Base-link statistics, timing stamps and debug printers.
#include <string>

#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"

namespace zvivs {

namespace {

// Both strings are passed as separate %s arguments around a number, so the field width pads the
// digits alone and coloured cells stay aligned with plain ones. Of the two colour codes in the
// sequence the later one, 31 (red), takes effect.
const char* const kRed = "\033[0;32;31m";
const char* const kNone = "\033[m";

// A null param reads as 0, so a print command sent without a param falls into selector 0, the
// algorithm tree. A non-null param has to point at a readable uint32_t.
uint32_t valueOf(const zvivs_sdk_debug_req_t* req) {
    return req->param ? *static_cast<const uint32_t*>(req->param) : 0;
}

// Stamps the half-open slot range of one subtask in each buffer of the list: startSlot 4 with
// slotCount 3 touches slots 4, 5 and 6. The caller reads the clock once, so the whole batch
// carries the same time.
void stampRange(zvivs_sdk_metabuf_list_t* list, const zvivs_sdk_baselink_subtask_t* sub,
                uint32_t type, uint32_t now) {
    uint32_t first = sub->startSlot;
    // The start has to lie inside the time array, whereas a count that runs past the end is cut
    // down to the array size below.
    ZVIVS_CORE_ASSERT(first < ZVIVS_SDK_METABUF_MAX_ELEMS);
    uint32_t last = first + sub->slotCount;
    if (last > ZVIVS_SDK_METABUF_MAX_ELEMS) last = ZVIVS_SDK_METABUF_MAX_ELEMS;
    for (uint32_t b = 0; b < list->count; ++b) {
        zvivs_sdk_metabuf_t* buf = list->bufs[b];
        for (uint32_t i = first; i < last; ++i) {
            zvivs_sdk_metabuf_time_t& t = buf->time[i];
            switch (type) {
                // The entry stamps (pool in, algorithm in, output in) mark the slot valid; the
                // exit stamps write just their time and leave that mark as it is.
                case kStampPoolIn:
                    t.valid = 1;
                    t.poolIn = now;
                    break;
                case kStampPoolOut:
                    t.poolOut = now;
                    break;
                case kStampAlgIn:
                    t.valid = 1;
                    t.algIn = now;
                    // The size of the list is the batch size the algorithm was given; with three
                    // buffers in the list, the stamped slots of all three get batch 3 and differ
                    // in batchIdx.
                    t.batch = list->count;
                    t.batchIdx = buf->batchId;
                    break;
                case kStampAlgOut:
                    t.algOut = now;
                    break;
                case kStampOutIn:
                    t.valid = 1;
                    t.outIn = now;
                    break;
                default:
                    break;
            }
        }
    }
}

// The task adds to the skip counters while the console prints them.
SkipCounters skipOf(const SkipCounters& c) {
    // The fields are loaded one after another, so the copy is not a picture of one instant: total
    // may lag behind a reason counter that grew between the two loads. Printing from the copy at
    // least keeps repeated uses of a value equal.
    SkipCounters k;
    k.total = ld(c.total);
    k.underBatch = ld(c.underBatch);
    k.overBatch = ld(c.overBatch);
    k.diffBatchId = ld(c.diffBatchId);
    k.prevProcDone = ld(c.prevProcDone);
    k.pendOnOrig = ld(c.pendOnOrig);
    k.overMaxBuf = ld(c.overMaxBuf);
    k.diffAlgId = ld(c.diffAlgId);
    return k;
}

// The id must belong to an algorithm known to this link, because the descriptor is dereferenced.
// The returned pointer is the descriptor's own name, not a copy.
const char* algNameOf(State* s, uint32_t algId) {
    const zvivs_sdk_alg_desc_t* d = ZVIVS_BaseLink_GetAlgTsk(s, algId);
    ZVIVS_CORE_ASSERT(d != nullptr);
    return d->name;
}

// A multi-camera or diff-inout link is shown as a single line for its own algorithm; other links
// get one line per chain found in algMap.
int32_t ZVIVS_BaseLink_PrintAlgTree(Link* l) {
    State* s = l->state;
    if (multiCam(s) || inOutDiff(s)) {
        ZVIVS_CORE_RAW("|--%s(id:%d runmode:0x%x) %s%s\n", s->ownAlg.name, (int)s->ownAlg.algId,
                       s->runMode, multiCam(s) ? " multi-cam " : "",
                       inOutDiff(s) ? " diff-inout " : "");
    } else {
        for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->algMap); n;
             n = ZVIVS_SDK_Utils_RbTreeNext(s->algMap, n)) {
            zvivs_sdk_baselink_alg_obj_t* o =
                reinterpret_cast<zvivs_sdk_baselink_alg_obj_t*>(n->value);
            // An object with a predecessor is printed as part of the chain that starts at its
            // head. Without this test a chain A, B, C would come out three times, as A --> B -->
            // C, B --> C and C.
            if (o->prev) continue;
            char part[160];
            // The fixed buffer holds one link of the chain at a time, and snprintf cuts it at 159
            // characters; the string collects the pieces, so the chain length is not bounded by
            // the buffer.
            snprintf(part, sizeof(part), "|--%s(%d)", o->desc.name, (int)o->desc.algId);
            std::string line = part;
            for (zvivs_sdk_baselink_alg_obj_t* x = o->next; x; x = x->next) {
                snprintf(part, sizeof(part), " --> %s(%d)", x->desc.name, (int)x->desc.algId);
                line += part;
            }
            ZVIVS_CORE_RAW("%s\n", line.c_str());
        }
        if (s->runMode & ZVIVS_SDK_RUN_UNIFIED_POST)
            ZVIVS_CORE_RAW("|--postProc:%p \n", (void*)s->outputHook);
    }
    ZVIVS_CORE_RAW("    |\n   . .\n    . \n");
    return 0;
}

// Rates cover the time since this printer last ran for the link, because each call moves the
// baseline at the end of the totals table. The command therefore changes state, and calling it
// more often shortens the measured span.
int32_t ZVIVS_BaseLink_Debug_Chl(Link* l) {
    State* s = l->state;
    uint64_t t = (uint64_t)ZVIVS_SDK_Osa_GetCurMsTime();
    uint64_t secs = (t - s->lastDebugPrintMs) / 1000;
    uint32_t recv = ld(s->recv);
    // Whole seconds are used: 300 frames in 12500 ms give 300 / 12 = 25 fps. A span under 1000 ms
    // gives secs 0, and the rate is shown as 0 instead of dividing by zero.
    uint32_t fps = secs ? (uint32_t)((recv - s->recvAtLastDebugPrint) / secs) : 0;
    ZVIVS_CORE_PRINT("Link:%s ChlCnt:%d ,fps:%d\n", s->name,
                     ZVIVS_SDK_Utils_RbTreeGetCount(s->chnMap), (int)fps);
    ZVIVS_CORE_PRINT("|      Recv|   Invalid|    Bypass|Send(Orig)|Send(Cloned)|     Consume|\n");
    ZVIVS_CORE_PRINT("|----------|----------|----------|----------|------------|------------|\n");
    uint32_t orig = ld(s->sendOrig), cloned = ld(s->sendCloned);
    // Red marks received frames that the send counters don't account for. A diff-inout link is
    // compared with the original sends alone, others with originals plus clones: recv 100, orig 80
    // and cloned 20 stay plain, while cloned 15 turns the cell red. Invalid and bypassed frames
    // are not part of the sum.
    bool red = inOutDiff(s) ? recv != orig : recv != orig + cloned;
    ZVIVS_CORE_PRINT("|%10d|%10d|%10d|%s%10d%s|%12d|%12d|\n", (int)recv, (int)ld(s->invalid),
                     (int)ld(s->bypass), red ? kRed : "", (int)orig, red ? kNone : "", (int)cloned,
                     (int)(t - s->lastDebugPrintMs));
    // Both baselines move together, from the values printed above, so that the next frame
    // difference and the next time difference span the same interval.
    s->lastDebugPrintMs = t;
    s->recvAtLastDebugPrint = recv;
    ZVIVS_CORE_PRINT("\n");
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n)) {
        zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
        ZVIVS_CORE_PRINT("|       ChnHndl|  CacheCnt| AlgInst|\n");
        ZVIVS_CORE_PRINT("|--------------|----------|--------|\n");
        const uint32_t pending = ld(chn->pendingCount);
        ZVIVS_CORE_PRINT("|%14p|%s%10d%s|%8d|\n", (void*)(uintptr_t)chn->chnHandle,
                         pending ? kRed : "", (int)pending, pending ? kNone : "",
                         (int)entryCountOf(chn));
        ZVIVS_CORE_PRINT(
            "|  id|       ChnHndl|       AlgHndl|                         AlgName|Schedule|En| "
            "algId|bypass|     run|    State|\n");
        ZVIVS_CORE_PRINT(
            "|    |              |              |                                |        |En|     "
            " |   cnt|     cnt|      cnt|\n");
        ZVIVS_CORE_PRINT(
            "|----|--------------|--------------|--------------------------------|--------|--|-----"
            "-|------|--------|---------|\n");
        for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
            zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
            // A slot without an algorithm id or handle is passed over. The first column is the
            // slot index, so gaps in the numbering show such slots.
            if (!e.algId || !e.handle) continue;
            ZVIVS_CORE_PRINT("|%4d|%14p|%14p|%32s|%8s|%2d|%6d|%6d|%8d|%9s|\n", (int)i,
                             (void*)(uintptr_t)chn->chnHandle, e.handle, algNameOf(s, e.algId),
                             s->scheduleType ? "AlgHdl" : "AlgType", (int)(ld(e.disabled) == 0),
                             (int)e.algId, (int)ld(e.bypassFrames), (int)ld(e.runFrames),
                             ZVIVS_BaseLink_StateName(ld(e.state)));
        }
    }
    // A missing queue prints nothing, not even its title. The count is turned red as soon as one
    // buffer is in the queue.
    auto queRow = [&](const char* title, zvivs_sdk_metabuf_obj_t* q) {
        if (!q) return;
        uint32_t using_ = ZVIVS_SDK_Utils_MetaBufGetQueCount(q, 0);
        ZVIVS_CORE_PRINT("%s\n", title);
        ZVIVS_CORE_PRINT("|   Max|     Using|\n");
        ZVIVS_CORE_PRINT("|------|----------|\n");
        ZVIVS_CORE_PRINT("|%6d|%s%10d%s|\n", (int)ZVIVS_SDK_Utils_MetaBufGetEmptyQueMaxLen(q),
                         using_ ? kRed : "", (int)using_, using_ ? kNone : "");
    };
    // The input queue is shown just for a link with no predecessor, which is marked by prevLinkId
    // -1.
    if (l->prevLinkId == -1) queRow("InQ info:", s->inQ);
    queRow("Out info:", s->outQ);
    ZVIVS_CORE_PRINT("%s outque_cb_line:%d\n", s->name, (int)ld(s->outQStep));
    ZVIVS_CORE_PRINT("\n\n");
    return 0;
}

// Relates commands, frames and thread runs to one another as integer ratios, rounded down. A zero
// divisor yields 0: a thread that has not run yet shows 0% success, which also falls under the red
// limit of 50.
int32_t ZVIVS_BaseLink_Debug_Link(Link* l) {
    State* s = l->state;
    uint32_t total = (uint32_t)ZVIVS_SDK_Osa_TskGetRunCnt(l->link.tsk);
    uint32_t ok = ld(s->successfulSchedules);
    uint32_t success = total ? ok * 100 / total : 0;
    // The task counts on while the console reads: one relaxed load of each counter.
    const uint32_t newData = ld(s->newDataCmds), empty = ld(s->emptyNewData), recv = ld(s->recv);
    // Share of new-data commands that brought something: 40 commands with 10 empty ones give 100 -
    // 25 = 75.
    uint32_t valid = newData ? 100 - empty * 100 / newData : 0;
    uint32_t out = ld(s->sendOrig) + ld(s->sendCloned);
    // Frames sent per thread run, counting clones as well: 500 frames in 200 runs print as 2.
    uint32_t per = total ? out / total : 0;
    uint32_t toSelf, toNext;
    {
        // The two command counters are copied under statsLock and the lock is dropped before the
        // slow console output, so threads that need it do not wait for the printing.
        MutexGuard g(s->statsLock);
        toSelf = s->cmdsToSelf;
        toNext = s->cmdsToNext;
    }
    ZVIVS_CORE_PRINT("Link:%s\n", s->name);
    ZVIVS_CORE_PRINT(
        "|.....Recv Cmd...|.....................Send  Cmd ......................|............... "
        "Frame................|..................Thread Schedule........|\n");
    ZVIVS_CORE_PRINT(
        "| New cmd  |Valid|  New Cmd to Self|  New Cmd to next|  New Cmd to prev|      Recv|Proc "
        "when Next |       Out|       Total|          Success|frames/per|\n");
    ZVIVS_CORE_PRINT(
        "|----------|-----|-----------------|-----------------|-----------------|----------|-------"
        "--------|----------|------------|-----------------|----------|\n");
    const SkipCounters k = skipOf(s->skip);
    bool skipRed = k.total != 0, lowRed = success < 50;
    ZVIVS_CORE_PRINT("|%10u|%4d%%|%17u|%17u|%17u|%10u|%s%15u%s|%10u|%12u|%12u%s(%2d%%)%s|%10d|\n",
                     newData, (int)valid, toSelf, toNext, s->cmdsToPrev, recv, skipRed ? kRed : "",
                     k.total, skipRed ? kNone : "", out, total, ok, lowRed ? kRed : "",
                     (int)success, lowRed ? kNone : "", (int)per);
    // The breakdown by reason appears once something has been skipped. Its first row uses the copy
    // taken above, so it agrees with the number in the main table; the rows after it hold the
    // counters of the single channels.
    if (k.total) {
        ZVIVS_CORE_PRINT("\n");
        ZVIVS_CORE_PRINT("skipMetaBufInChlList %d which is(BatchSize[%d,%d],NO_ORDER:%d):\n",
                         (int)k.total, (int)ld(s->minBatch), (int)s->maxBatch,
                         (int)((s->runMode & ZVIVS_SDK_RUN_NO_ORDER) != 0));
        ZVIVS_CORE_PRINT(
            "|             id |UnderBatch| OverBatch|DiffBatchId| "
            "DiffAlgId|OverMaxBuf|PrevProcDone|Pend On orig|\n");
        ZVIVS_CORE_PRINT(
            "|----------------|----------|----------|-----------|----------|----------|------------"
            "|------------|\n");
        ZVIVS_CORE_PRINT("|%s|%s%10u%s|%10u|%11u|%10u|%10u|%12u|%12u|\n", "            link", kRed,
                         k.underBatch, kNone, k.overBatch, k.diffBatchId, k.diffAlgId, k.overMaxBuf,
                         k.prevProcDone, k.pendOnOrig);
        for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
             n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n)) {
            zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
            const SkipCounters c = skipOf(chn->skip);
            ZVIVS_CORE_PRINT("|%16p|%s%10u%s|%10u|%11u|%10u|%10u|%12u|%12u|\n",
                             (void*)(uintptr_t)chn->chnHandle, kRed, c.underBatch, kNone,
                             c.overBatch, c.diffBatchId, c.diffAlgId, c.overMaxBuf, c.prevProcDone,
                             c.pendOnOrig);
        }
    }
    ZVIVS_CORE_PRINT("\n\n");
    return 0;
}

// Lists the enabled algorithms with their CPU and cameras. An entry needs an id but no handle to
// be listed, so the handle column can show a null pointer, unlike in the channel table. Diff-inout
// links print nothing.
int32_t ZVIVS_BaseLink_Debug_PrintCamera(Link* l) {
    State* s = l->state;
    if (inOutDiff(s)) return 0;
    ZVIVS_CORE_PRINT("\n");
    ZVIVS_CORE_PRINT("Link:%s \n", s->name);
    ZVIVS_CORE_PRINT(
        "|  id|       ChnHndl|       AlgHndl|                 AlgName| algId|Schedule|En|     "
        "CpuId|            cameraId|\n");
    ZVIVS_CORE_PRINT(
        "|----|--------------|--------------|------------------------|------|--------|--|----------"
        "|--------------------|\n");
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n)) {
        zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
        for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
            zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
            if (!e.algId || ld(e.disabled)) continue;
            // The most specific binding wins: the entry's own CPU if it is bound, else that of its
            // algorithm object, else the link's. With an unbound entry, an object on 2 and a link
            // on 0, the column shows 2.
            int32_t cpu = e.cpuBound ? e.cpuId : (e.obj ? e.obj->cpuId : s->ownCpuId);
            std::string cams;
            // The row format below ends in %s without a newline, so each branch has to supply the
            // end of the line itself.
            if (e.kind == kCameraList) {
                for (uint32_t k = 0; k < e.cameraCount; ++k) {
                    char w[16];
                    snprintf(w, sizeof(w), "%4d ", e.cameraList[k]);
                    cams += w;
                    // After four ids the list continues on a new line with blank columns. The
                    // second condition avoids an empty continuation: 6 cameras break after the
                    // fourth, 8 cameras break after the fourth but not after the eighth.
                    if (k % 4 == 3 && k + 1 < e.cameraCount)
                        cams +=
                            "|\n[ZVIVS_SDK_CORE] |    |              |              |              "
                            "          |      |        |  |          |";
                }
                cams += ".\n";
            } else if (e.kind == kAllCameras) {
                cams = "  all               |\n";
            } else if (e.kind == kOneCamera) {
                char w[32];
                snprintf(w, sizeof(w), "%4d                |\n", e.cameraId);
                cams = w;
            } else {
                cams = "\n";
            }
            // The enable column is the constant 1 because disabled entries were skipped at the top
            // of the loop.
            ZVIVS_CORE_PRINT("|%4d|%14p|%14p|%24s|%6d|%8s|%2d|0x%8x|%s", (int)i,
                             (void*)(uintptr_t)chn->chnHandle, e.handle, algNameOf(s, e.algId),
                             (int)e.algId, s->scheduleType ? "AlgHdl" : "AlgType", 1, (unsigned)cpu,
                             cams.c_str());
            if (e.kind > kOneCamera) ZVIVS_CORE_WARN("Invalid algHdlType:%d\n", (int)e.kind);
        }
    }
    return 0;
}

// Runs the Debug callback of the matching algorithms; filter -1 selects every id. The result is
// that of the last callback called, or 0 if none ran.
int32_t ZVIVS_BaseLink_Debug_AlgDebug(Link* l, int32_t filter) {
    State* s = l->state;
    int32_t ret = 0;
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(s->chnMap); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(s->chnMap, n)) {
        zvivs_sdk_baselink_chn_t* chn = reinterpret_cast<zvivs_sdk_baselink_chn_t*>(n->value);
        for (uint32_t i = 0; i < entryCountOf(chn); ++i) {
            zvivs_sdk_baselink_alg_hdl_t& e = chn->entries[i];
            if (!e.algId || !e.handle || (filter != -1 && (uint32_t)filter != e.algId)) continue;
            const zvivs_sdk_alg_desc_t* d = ZVIVS_BaseLink_GetAlgTsk(s, e.algId);
            ZVIVS_CORE_ASSERT(d != nullptr);
            if (!d->Debug) {
                ZVIVS_CORE_PRINT("alg[%s]'s debug is null\n", d->name);
                continue;
            }
            ZVIVS_CORE_PRINT("|----------Alg Debug Start:alg[%s], algHdl[%p]----------|\n", d->name,
                             e.handle);
            {
                // The slot's own lock is held around the callback, so code that takes the same
                // lock cannot work on the handle meanwhile. The lock index must be the entry
                // index; the banners are printed outside it.
                MutexGuard g(chn->algLock[i]);
                ret = d->Debug(e.handle);
            }
            ZVIVS_CORE_PRINT("|----------Alg Debug End:  alg[%s], algHdl[%p]----------|\n", d->name,
                             e.handle);
            // A failing Debug is the algorithm's report, not a broken link: it is passed on.
        }
    }
    return ret;
}

}  // namespace

// The state value is the index into the table, so the names must stay in the order of the state
// constants and reach up to kPostProc. Larger values get the fallback text.
const char* ZVIVS_BaseLink_StateName(uint32_t state) {
    static const char* const kNames[] = {"idle", "schedule", "waiting", "running", "post_proc"};
    return state <= kPostProc ? kNames[state] : "unknow";
}

uint64_t ZVIVS_BaseLink_StartTimeIfStats(uint32_t statsEnable) {
    return statsEnable ? (uint64_t)ZVIVS_SDK_Osa_GetCurMsTime() : 0;
}

// Books one finished batch into the row of its algorithm entry. A failed batch of 4 adds 4 to
// totalFrames and to errors but leaves the timing fields alone, so times describe successful work.
void ZVIVS_BaseLink_Debug_StasticEnd(Link* l, const zvivs_sdk_baselink_subtask_t* sub,
                                     uint32_t frames, int32_t result, uint64_t t0) {
    State* s = l->state;
    // The zero test also guards the division by frames further down.
    if (frames == 0 || !s->statsEnable) return;
    uint32_t now = (uint32_t)ZVIVS_SDK_Osa_GetCurMsTime();
    MutexGuard g(s->statsLock);
    zvivs_sdk_baselink_stat_t& row = s->stats[sub->entryIndex];
    row.algId = sub->algId;
    copyName(row.name, sizeof(row.name), sub->name);
    row.cameraId = sub->cameraId;
    row.totalFrames += frames;
    if (result != 0) {
        row.errors += frames;
        return;
    }
    uint32_t start = (uint32_t)t0;
    // Both times are cut to 32 bits, which wrap after about 49.7 days. If the end lies below the
    // start, the sample is left out of the times, though its frames are already counted.
    if (now < start) return;
    // The batch time is spread over its frames for min and max, while the sums take the full time:
    // 4 frames in 50 ms give 12 ms per frame, and windowMs grows by 50.
    uint32_t d = now - start, per = d / frames;
    // The first sample of a window sets the minimum whatever minMs holds, so a row that starts out
    // zeroed does not keep 0 as its minimum.
    if (row.windowFrames == 0 || per < row.minMs) row.minMs = per;
    if (per > row.maxMs) row.maxMs = per;
    row.windowFrames += frames;
    row.windowMs += d;
    row.totalMs += d;
}

void ZVIVS_BaseLink_RecordCreateTime(State* s, void* handle, uint32_t ms, const char* name,
                                     int32_t camera) {
    // The console's statistics fill reads the rows under the same lock.
    MutexGuard g(s->statsLock);
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        zvivs_sdk_baselink_create_time_t& c = s->createTimes[i];
        // A null handle marks a free row, so the caller must pass a non-null one for the record to
        // hold. Once all rows are taken, further records are dropped without a message.
        if (c.handle) continue;
        copyName(c.name, sizeof(c.name), name);
        c.cameraId = (uint32_t)camera;
        c.handle = handle;
        c.createMs = ms;
        return;
    }
}

// Prints the timing rows and starts a new window. An unforced call goes ahead once enough frames
// have arrived: with interval 500 and the last print at 1000 received frames, the next comes at
// 1500. An interval of 0 turns periodic printing off, but a forced call still prints.
void ZVIVS_BaseLink_PrintStastic(Link* l, bool forced) {
    State* s = l->state;
    uint32_t interval = 0;
    char file[512];
    ZVIVS_SDK_Container_GetLogSettings(&interval, file, sizeof(file));
    if (!forced) {
        if (interval < 1 || s->recv - s->recvAtLastPeriodicPrint < interval) return;
        s->recvAtLastPeriodicPrint = s->recv;
    }
    // Standard output belongs to the whole process, so the global lock comes before the
    // redirection and keeps two links from redirecting it at once. Destruction runs in reverse:
    // statsLock is released first, then the redirection ends, and the global lock goes last.
    PlainGuard global(baseLinkGlobalLock());
    StdoutRedirect redirect(file[0] ? file : nullptr);
    MutexGuard g(s->statsLock);
    ZVIVS_SDK_Osa_UtcTime utc;
    memset(&utc, 0, sizeof(utc));
    int64_t wall = ZVIVS_SDK_Osa_GetUtcTime(&utc);
    ZVIVS_CORE_PRINT("\n");
    ZVIVS_CORE_PRINT(
        "[STATSTIC]--------- [%u-%02u-%02u:%02u:%02u:%02u:%03u][%s] stastic----------------\n",
        (unsigned)utc.year, (unsigned)utc.month, (unsigned)utc.day, (unsigned)utc.hour,
        (unsigned)utc.min, (unsigned)utc.sec, (unsigned)(wall > 0 ? wall % 1000 : 0), s->name);
    ZVIVS_CORE_PRINT(
        "[STATSTIC]Total: Recv:%u Invalid:%u Bypass:%u Send(Orig):%u Send(Cloned):%u\n", s->recv,
        ld(s->invalid), ld(s->bypass), ld(s->sendOrig), ld(s->sendCloned));
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        zvivs_sdk_baselink_stat_t& r = s->stats[i];
        if (!r.algId) continue;
        // 0xFFFFFFFF is the mark for a window without samples, set by the reset below; it is shown
        // as 0.
        uint32_t minMs = r.minMs == 0xFFFFFFFFu ? 0 : r.minMs;
        uint32_t avg = r.windowFrames ? r.windowMs / r.windowFrames : 0;
        ZVIVS_CORE_PRINT(
            "[STATSTIC][ID %u:%s]: [CameraId:%d TotalNum:%u TotalTime:%ums Err:%u] num:%u Max:%ums "
            "Min:%ums Avg:%ums.\n",
            r.algId, r.name, r.cameraId, r.totalFrames, r.totalMs, r.errors, r.windowFrames,
            r.maxMs, minMs, avg);
        // Just the window fields start afresh; totalFrames, totalMs and errors keep growing.
        // StasticEnd changes the same fields under statsLock, so printing and resetting in one
        // locked stretch loses no sample between the two.
        r.windowFrames = 0;
        r.windowMs = 0;
        r.minMs = 0xFFFFFFFFu;
        r.maxMs = 0;
    }
    ZVIVS_CORE_PRINT("[STATSTIC]------------end---------------------\n");
    ZVIVS_CORE_PRINT("\n");
}

// Does nothing unless the debugMetabuf switch is 1 and the list has buffers. Which arguments
// matter depends on the type: pool, algorithm and output-in stamps need sub, the channel-list
// stamps need row, and the frame-out and output-out stamps use neither.
void ZVIVS_BaseLink_DebugFillMs(Link* l, zvivs_sdk_metabuf_list_t* list,
                                const zvivs_sdk_baselink_subtask_t* sub, uint32_t type,
                                uint32_t row) {
    State* s = l->state;
    if (ld(s->debugMetabuf) != 1 || !list || list->count == 0) return;
    uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
    switch (type) {
        case kStampFrameOut:
        case kStampOutOut:
            for (uint32_t b = 0; b < list->count; ++b) {
                zvivs_sdk_metabuf_t* buf = list->bufs[b];
                uint32_t n = buf->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS
                                 ? ZVIVS_SDK_METABUF_MAX_ELEMS
                                 : buf->elemCount;
                for (uint32_t i = 0; i < n; ++i) {
                    zvivs_sdk_metabuf_time_t& t = buf->time[i];
                    // Zero means not stamped yet. An exit time is written once, and only after its
                    // entry time exists, so a second call for the same buffer keeps the first
                    // value.
                    if (type == kStampFrameOut && t.frameIn && !t.frameOut) t.frameOut = now;
                    if (type == kStampOutOut && t.outIn && !t.outOut) t.outOut = now;
                }
            }
            break;
        case kStampChListIn:
        case kStampChListOut: {
            // For the channel-list stamps, row picks one buffer of the list; an index outside it
            // is ignored.
            if (row >= list->count) return;
            zvivs_sdk_metabuf_t* buf = list->bufs[row];
            // Stamping starts at the current elemCount: with 3 elements present, slots 0 to 2 keep
            // their earlier times and the slots from 3 to the end are written.
            for (uint32_t i = buf->elemCount; i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i) {
                if (type == kStampChListIn)
                    buf->time[i].chListIn = now;
                else
                    buf->time[i].chListOut = now;
            }
            break;
        }
        case kStampPoolIn:
        case kStampPoolOut:
        case kStampAlgIn:
        case kStampAlgOut:
        case kStampOutIn:
            if (sub) stampRange(list, sub, type, now);
            break;
        default:
            ZVIVS_CORE_WARN("Invalid type:%d\n", (int)type);
            break;
    }
}

namespace {

// A debug switch for batching: a non-zero value lets every pending frame go at once.
int32_t ZVIVS_BaseLink_DebugSetBatchSize(State* s, uint32_t v) {
    // The task reads minBatch at every scheduling pass.
    st(s->minBatch, v ? 1 : 0);
    ZVIVS_CORE_WARN("%s set minBatch:%d\n", s->name, (int)(v ? 1 : 0));
    return 0;
}

}  // namespace

// Entry point for console commands: 0 sets a tracing switch, 2 selects a printer by value, 3 sets
// the batch switch. An unknown command or printer number is logged and still returns 0, so a
// non-zero result can come only from an algorithm's Debug callback.
int32_t ZVIVS_BaseLink_Debug(Link* l, const zvivs_sdk_debug_req_t* req) {
    ZVIVS_CORE_ASSERT(l != nullptr && req != nullptr);
    State* s = l->state;
    uint32_t v = valueOf(req);
    switch (req->cmd) {
        case 0:
            if (req->subModule == 2) {
                st(s->threadTracer, v != 0);
                ZVIVS_CORE_WARN("%s set debugThreadTracer:%d\n", s->name, (int)(v != 0));
            } else {
                // The value is stored as 0 or 1 because DebugFillMs compares the switch with
                // exactly 1; a raw 7 would leave the stamps off.
                st(s->debugMetabuf, v != 0);
                ZVIVS_CORE_WARN("%s set debugMetabuf:%d\n", s->name, (int)(v != 0));
            }
            return 0;
        case 2:
            switch (v) {
                case 0:
                    return ZVIVS_BaseLink_PrintAlgTree(l);
                case 1:
                    return ZVIVS_BaseLink_Debug_Chl(l);
                case 2:
                    return ZVIVS_BaseLink_Debug_Link(l);
                case 5:
                    return ZVIVS_BaseLink_Debug_PrintCamera(l);
                case 6:
                    // The filter travels in the pointer value itself, and nothing is read through
                    // it: the value 7 selects algorithm 7 and -1 selects all. A null object gives
                    // filter 0, which matches no entry, since entries with id 0 are skipped.
                    return ZVIVS_BaseLink_Debug_AlgDebug(l, (int32_t)(intptr_t)req->object);
                default:
                    break;
            }
            break;
        case 3:
            return ZVIVS_BaseLink_DebugSetBatchSize(s, v);
        default:
            break;
    }
    ZVIVS_CORE_WARN("Invalid cmd:%d\n", (int)req->cmd);
    return 0;
}

// Copies the link's rows into the first free items of the caller's arrays. Items with a non-zero
// algId or handle count as taken, so the caller has to clear them before the first use, and calls
// for several links can then add to one result. Rows that find no free item are left out.
int32_t ZVIVS_BaseLink_FillStatItems(Link* l, zvivs_sdk_baselink_stat_items_t* items) {
    State* s = l->state;
    // Pool jobs write the rows under statsLock while frames flow: they are read under it too, so
    // no item gets a name or a time half written.
    MutexGuard g(s->statsLock);
    for (uint32_t n = 0; n < kMaxEntries; ++n) {
        const zvivs_sdk_baselink_stat_t& r = s->stats[n];
        if (r.algId) {
            for (auto& it : items->alg) {
                if (it.algId) continue;
                copyName(it.name, sizeof(it.name), r.name);
                it.algId = r.algId;
                it.cameraId = r.cameraId;
                it.minMs = r.minMs == 0xFFFFFFFFu ? 0 : r.minMs;
                it.maxMs = r.maxMs;
                // The average covers the totals since the row began, whereas minMs and maxMs
                // belong to the current window. Right after PrintStastic has reset the window,
                // both read 0 while the average keeps its value.
                it.avgMs = r.totalFrames ? r.totalMs / r.totalFrames : 0;
                break;
            }
        }
        const zvivs_sdk_baselink_create_time_t& c = s->createTimes[n];
        if (c.handle) {
            for (auto& it : items->create) {
                if (it.handle) continue;
                it.handle = c.handle;
                it.createMs = c.createMs;
                it.cameraId = c.cameraId;
                copyName(it.name, sizeof(it.name), c.name);
                break;
            }
        }
    }
    return 0;
}

}  // namespace zvivs
