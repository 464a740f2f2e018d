// Host link: hands finished buffers to the out callback, returns them and keeps the frames' time
// statistics.
#include "plugins/ivs/links/zvivs_sdk_hostlink.h"

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_tracer.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"
#include "shared/vds/zvivs_vds_api.h"

struct zvivs_sdk_hostlink_s {
    zvivs_sdk_link_obj_t link;
    int32_t prevLinkId;
    uint32_t lastCmd;
    uint32_t printedBufs;
    uint32_t printTime;
    uint32_t printToFile;
    uint32_t printInterval;
    char printFile[512];
    ZVIVS_SDK_Utils_TimeHndl scheduleStat;
    zvivs_sdk_metabuf_debug_t* metabufStat;
    ZVIVS_SDK_Osa_MutexHndl statLock;  // the console ends time printing while the task feeds it
    uint32_t recvCmds;
    uint32_t newCmdsToSelf;
    uint32_t recvBufs;
    uint32_t sendBufs;
    uint32_t sendAtLastPrint;
    int64_t lastPrintMs;
    uint32_t debugMetabuf;
    uint32_t runningLine;
    void* outCountCtx;
    zvivs_sdk_out_count_fn outCount;
    zvivs_sdk_out_data_cb outData;
    uint32_t morePending;
    uint32_t ended;
};

namespace {

uint32_t ld(const uint32_t& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}

void setLine(zvivs_sdk_hostlink_t* h, uint32_t line) {
    __atomic_store_n(&h->runningLine, line, __ATOMIC_RELAXED);
}

void printRow(const zvivs_sdk_metabuf_t* b, uint32_t j, bool unsignedIdx) {
    const zvivs_sdk_metabuf_time_t& t = b->time[j];
    uint32_t type = b->elems[j].algType;
    const char* name = ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(type);
    uint32_t total = t.outOut ? t.outOut - t.chListIn : 0;
    const char* fmt = unsignedIdx ? "|%16p|%5d|%4u|%20s(%2d)|%10d|%10d|%10d|%10d|%11d|%10d|%10d|%"
                                    "4d|%10d|%10d|%10d|%10d|%10d|%10d|\n"
                                  : "|%16p|%5d|%4d|%20s(%2d)|%10d|%10d|%10d|%10d|%11d|%10d|%10d|%"
                                    "4d|%10d|%10d|%10d|%10d|%10d|%10d|\n";
    char line[512];
    snprintf(line, sizeof(line), fmt, b->chnHandle, (int)b->cameraId, j, name ? name : "",
             (int)type, (int)t.recv, (int)t.frameIn, (int)t.frameOut, (int)t.chListIn,
             (int)t.chListOut, (int)t.poolIn, (int)t.poolOut, (int)t.batch, (int)t.batchIdx,
             (int)t.algIn, (int)t.algOut, (int)t.outIn, (int)t.outOut, (int)total);
    ZVIVS_CORE_PRINT("%s", line);
}

void printHeader() {
    ZVIVS_CORE_PRINT(
        "|         Channel|camId| idx|                 algName|      recv|  Frame_In| Frame_out| "
        "ChList_in|ChlList_out|   Pool_in|  Pool_Out|bath|  bath_idx|    Alg_In|   Alg_Out|    "
        "Out_In|   Out_out| Total(ms)|\n");
    ZVIVS_CORE_PRINT(
        "|----------------|-----|----|------------------------|----------|----------|----------|---"
        "-------|-----------|----------|----------|----|----------|----------|----------|----------"
        "|----------|----------|\n");
}

uint32_t lastEntry(const zvivs_sdk_metabuf_t* b) {
    uint32_t n =
        b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS ? ZVIVS_SDK_METABUF_MAX_ELEMS : b->elemCount;
    return n ? n - 1 : 0;
}

void printCbOut(const zvivs_sdk_metabuf_t* b) {
    if (!b->elemCount) return;
    uint32_t cb = b->time[lastEntry(b)].cbOut;
    ZVIVS_CORE_PRINT(
        "                       |                       Cb_Out|                                    "
        "                                                                                          "
        "|%10d|\n",
        (int)cb);
    ZVIVS_CORE_PRINT(" frame_id:%d | Total_Cb_Out(ms):%10d|\n", (int)b->frameId,
                     (int)(cb - b->time[0].recv));
}

void printTable(zvivs_sdk_hostlink_t* h, const zvivs_sdk_metabuf_t* b) {
    zvivs::StdoutRedirect r(h->printToFile ? h->printFile : nullptr);
    printHeader();
    uint32_t n =
        b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS ? ZVIVS_SDK_METABUF_MAX_ELEMS : b->elemCount;
    for (uint32_t j = 0; j < n; ++j) printRow(b, j, false);
    printCbOut(b);
    ZVIVS_CORE_PRINT(
        "------ "
        "------------------------------------------------------------------------------------------"
        "----------------------------------------------------\n\n");
}

void printAbnormal(zvivs_sdk_hostlink_t* h, const zvivs_sdk_metabuf_t* b, uint32_t schedule,
                   uint32_t consume) {
    zvivs::StdoutRedirect r(h->printToFile ? h->printFile : nullptr);
    ZVIVS_CORE_PRINT(
        "------------------------------------------------------------------------- Abnormal Info "
        "---------------------------------------------------------------------------------\n\n");
    ZVIVS_CORE_PRINT("scheduleTime:%u, commAlgConsume:%u\n", schedule, consume);
    printHeader();
    uint32_t n =
        b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS ? ZVIVS_SDK_METABUF_MAX_ELEMS : b->elemCount;
    for (uint32_t j = 0; j < n; ++j) printRow(b, j, true);
    printCbOut(b);
    ZVIVS_CORE_PRINT(
        "------------------------------------------------------------------------------------------"
        "----------------------------------------------------------\n\n");
}

void ZVIVS_SDK_HostLink_StaticTime(zvivs_sdk_hostlink_t* h, zvivs_sdk_metabuf_list_t* list) {
    const zvivs_sdk_metabuf_t* b = list->bufs[0];
    uint32_t schedule = b->elemCount ? b->time[0].frameOut - b->time[0].recv : 0;
    uint32_t consume = 0;
    uint32_t n =
        b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS ? ZVIVS_SDK_METABUF_MAX_ELEMS : b->elemCount;
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_sdk_metabuf_time_t& t = b->time[i];
        if (!b->elems[i].algType || !t.algIn || !t.algOut) continue;
        schedule += (t.algIn - t.chListIn) + (t.outOut - t.algOut);
        consume += t.algOut - t.algIn;
    }
    if (schedule == 0 && consume == 0) return;
    {
        zvivs::MutexGuard g(h->statLock);
        if (schedule) {
            if (!h->scheduleStat) {
                ZVIVS_SDK_Utils_TimePrm tp;
                memset(&tp, 0, sizeof(tp));
                tp.cycles = 1;
                tp.framesPerCycle = 2147483647u;
                snprintf(tp.name, sizeof(tp.name), "%.100s-scheduleTime", h->link.name);
                tp.print = 1;
                ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Time_Create(&h->scheduleStat, &tp) == 0);
            }
            ZVIVS_SDK_Utils_Times_Process(h->scheduleStat, schedule / list->count);
        }
        if (consume) {
            if (!h->metabufStat) {
                zvivs_sdk_metabuf_debug_prm_t p;
                memset(&p, 0, sizeof(p));
                zvivs::copyName(p.name, sizeof(p.name), h->link.name);
                p.interval = 2147483647u;
                p.print = 1;
                p.algStat = 1;
                ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufDebug_Create(&h->metabufStat, &p) == 0);
            }
            ZVIVS_SDK_Utils_MetaBufDebug_Process(h->metabufStat, b);
        }
    }
    if (schedule > 1000 || consume > 1000) printAbnormal(h, b, schedule, consume);
}

void endTimePrinting(zvivs_sdk_hostlink_t* h) {
    zvivs::MutexGuard g(h->statLock);
    if (h->scheduleStat) {
        ZVIVS_SDK_Utils_Time_Print(h->scheduleStat);
        ZVIVS_SDK_Utils_Time_Delete(h->scheduleStat);
        h->scheduleStat = nullptr;
    }
    if (h->metabufStat) {
        ZVIVS_SDK_DebugPrm req;
        memset(&req, 0, sizeof(req));
        req.cmd = 2;
        req.path = h->printToFile ? h->printFile : nullptr;
        ZVIVS_SDK_Utils_MetaBufDebug_Print(h->metabufStat, &req);
        ZVIVS_SDK_Utils_MetaBufDebug_Delete(h->metabufStat);
        h->metabufStat = nullptr;
    }
}

void printFps(zvivs_sdk_hostlink_t* h) {
    int64_t now = ZVIVS_SDK_Osa_GetCurMsTime();
    int64_t secs = (now - h->lastPrintMs) / 1000;
    uint32_t send = ld(h->sendBufs), recv = ld(h->recvBufs);
    int fps = secs ? (int)((send - h->sendAtLastPrint) / secs) : 0;
    ZVIVS_CORE_PRINT("Link:%s ,fps:%d\n", h->link.name, fps);
    ZVIVS_CORE_PRINT("|      Recv|      Send|   Consume|\n");
    ZVIVS_CORE_PRINT("|----------|----------|----------|\n");
    ZVIVS_CORE_PRINT("|%10d|%s%10d%s|%10d|\n", (int)recv, recv != send ? "\033[0;32;31m" : "\033[m",
                     (int)send, "\033[m", (int)(now - h->lastPrintMs));
    h->sendAtLastPrint = send;
    h->lastPrintMs = now;
}

int32_t ZVIVS_SDK_HostLink_TskMain(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl first) {
    ZVIVS_SDK_Osa_TskRunCntInc(tsk);
    auto* h = static_cast<zvivs_sdk_hostlink_t*>(ZVIVS_SDK_Osa_TskGetUserData(tsk));
    ZVIVS_CORE_ASSERT(h != nullptr);
    if (h->ended || ZVIVS_SDK_Osa_MsgGetCmd(first) != ZVIVS_SDK_LINK_CMD_CREATE) {
        if (!h->ended) ZVIVS_CORE_ERR("first cmd must be create!\n");
        h->ended = 1;
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(first, 0);
    int32_t ret = 0;
    ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
    for (;;) {
        int32_t r = ZVIVS_SDK_Osa_TskRecvMsg(tsk, &msg);
        ZVIVS_SDK_Osa_TskRunCntInc(tsk);
        if (r != 0) {
            ZVIVS_CORE_ERR("recvMsg failed:%d!\n", r);
            h->ended = 1;
            return r;
        }
        uint32_t cmd = ZVIVS_SDK_Osa_MsgGetCmd(msg);
        h->lastCmd = cmd;
        switch (cmd) {
            case ZVIVS_SDK_LINK_CMD_NEW_DATA:
                __atomic_fetch_add(&h->recvCmds, 1, __ATOMIC_RELAXED);
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                ret = ZVIVS_SDK_HostLink_Process(h);
                break;
            case ZVIVS_SDK_LINK_CMD_SET_OUT_CB: {
                auto* cb = static_cast<zvivs_sdk_out_cb_t*>(ZVIVS_SDK_Osa_MsgGetPrm(msg));
                ZVIVS_CORE_ASSERT(cb != nullptr);
                h->outCountCtx = cb->ctx;
                h->outCount = cb->outCount;
                h->outData = cb->outData;
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                break;
            }
            case ZVIVS_SDK_LINK_CMD_CHN_FLUSH:
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                break;
            case ZVIVS_SDK_LINK_CMD_DELETE:
                h->ended = 1;
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                return ret;
            default:
                ZVIVS_CORE_WARN("Invalid cmd:%u\n", cmd);
                ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
                break;
        }
    }
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_HostLink_Create(const zvivs_sdk_hostlink_create_prm_t* prm,
                                  zvivs_sdk_hostlink_t** out) {
    ZVIVS_CORE_ASSERT(out != nullptr && prm != nullptr);
    auto* h = static_cast<zvivs_sdk_hostlink_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_hostlink_t)));
    ZVIVS_CORE_ASSERT(h != nullptr);
    zvivs::copyName(h->link.name, sizeof(h->link.name), prm->name);
    h->link.linkId = prm->linkId & ZVIVS_SDK_LINK_LOCAL_MASK;
    h->prevLinkId = -1;
    h->printInterval = 100;
    h->lastPrintMs = ZVIVS_SDK_Osa_GetCurMsTime();
    char name[192];
    snprintf(name, sizeof(name), "Mutex_Stat_%s", h->link.name);
    h->statLock = zvivs::createMutex(name, 0);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_Register(h->link.linkId, &h->link) == 0);
    h->link.tsk = zvivs::createLinkTask(ZVIVS_SDK_HostLink_TskMain, prm->linkTskPolicy,
                                        prm->linkTskPriority, prm->debug, h, h->link.name);
    ZVIVS_CORE_INFO("%s Inited ok!\n", h->link.name);
    *out = h;
    return 0;
}

int32_t ZVIVS_SDK_HostLink_Destroy(zvivs_sdk_hostlink_t* h) {
    if (!h) return ZVIVS_VDS_EFAIL;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_UnRegister(h->link.linkId, &h->link) == 0);
    int32_t r = ZVIVS_SDK_Osa_TskDelete(h->link.tsk);
    if (h->scheduleStat) ZVIVS_SDK_Utils_Time_Delete(h->scheduleStat);
    if (h->metabufStat) ZVIVS_SDK_Utils_MetaBufDebug_Delete(h->metabufStat);
    zvivs::deleteMutex(h->statLock);
    ZVIVS_CORE_WARN("Host link destroyed[%d]!\n", r);
    ZVIVS_SDK_MemFree(h);
    return r;
}

uint32_t ZVIVS_SDK_HostLink_GetLinkId(const zvivs_sdk_hostlink_t* h) {
    return h->link.linkId;
}
const char* ZVIVS_SDK_HostLink_GetName(const zvivs_sdk_hostlink_t* h) {
    return h->link.name;
}
void ZVIVS_SDK_HostLink_SetPrevLinkId(zvivs_sdk_hostlink_t* h, int32_t prev) {
    __atomic_store_n(&h->prevLinkId, prev, __ATOMIC_RELEASE);
}

int32_t ZVIVS_SDK_HostLink_Process(zvivs_sdk_hostlink_t* h) {
    setLine(h, 22);
    int32_t prev = __atomic_load_n(&h->prevLinkId, __ATOMIC_ACQUIRE);
    if (prev == -1) {
        ZVIVS_CORE_ERR("Hostlink invalide previous linkID!");
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_metabuf_list_t list;
    memset(&list, 0, sizeof(list));
    list.count = ZVIVS_SDK_METABUF_MAX_BUFS;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_GetFullMetaBufs((uint32_t)prev, 0, &list) == 0);
    setLine(h, 36);
    if (list.count == 0) {
        h->morePending = 0;
        setLine(h, 101);
        return 0;
    }
    h->morePending = list.count == ZVIVS_SDK_METABUF_MAX_BUFS ? 1 : 0;
    __atomic_fetch_add(&h->recvBufs, list.count, __ATOMIC_RELAXED);
    if (ld(h->debugMetabuf) == 1) {
        uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.bufs[i]->elemCount > 1)
                list.bufs[i]->time[lastEntry(list.bufs[i])].cbOut = now;
    }
    ZVIVS_SDK_HostLink_StaticTime(h, &list);
    setLine(h, 45);
    for (uint32_t i = 0; i < list.count; ++i) {
        zvivs_sdk_metabuf_t* b = list.bufs[i];
        void* chn = b->chnHandle;
        uint32_t cam = b->cameraId;
        uint32_t clone = b->cloneFlag;
        setLine(h, 57);
        if (h->outData) h->outData(chn, b);
        setLine(h, 65);
        __atomic_fetch_add(&h->sendBufs, 1, __ATOMIC_RELAXED);
        if (ld(h->printTime)) {
            uint32_t before = h->printedBufs++;
            uint32_t iv = ld(h->printInterval);
            bool print = iv == 0xFFFFFFFFu || (iv == 0 ? before == 0 : before % iv == 0);
            if (print) printTable(h, b);
        }
        zvivs_sdk_metabuf_list_t one;
        memset(&one, 0, sizeof(one));
        one.bufs[0] = b;
        one.count = 1;
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_PutEmptyMetaBufs((uint32_t)prev, 0, &one) == 0);
        setLine(h, 84);
        if (!clone && h->outCount) h->outCount(h->outCountCtx, chn, cam);
        setLine(h, 92);
    }
    if (h->morePending == 1) {
        __atomic_fetch_add(&h->newCmdsToSelf, 1, __ATOMIC_RELAXED);
        ZVIVS_SDK_Link_SendCmd(h->link.linkId, ZVIVS_SDK_LINK_CMD_NEW_DATA);
    }
    setLine(h, 101);
    return 0;
}

int32_t ZVIVS_SDK_HostLink_Debug(zvivs_sdk_hostlink_t* h, const zvivs_sdk_debug_req_t* req) {
    ZVIVS_CORE_ASSERT(h != nullptr && req != nullptr);
    uint32_t v = req->param ? *static_cast<const uint32_t*>(req->param) : 0;
    switch (req->cmd) {
        case 0:
            if (req->subModule != 2) {
                __atomic_store_n(&h->debugMetabuf, v != 0, __ATOMIC_RELAXED);
                ZVIVS_CORE_WARN("%s Set debugMetabuf %d\n", h->link.name, (int)(v != 0));
            }
            return 0;
        case 1:
            return 0;
        case 2:
            switch (v) {
                case 3: {
                    uint32_t on = !ld(h->printTime);
                    if (req->path && req->path[0]) {
                        zvivs::copyName(h->printFile, sizeof(h->printFile), req->path);
                        h->printToFile = 1;
                    }
                    __atomic_store_n(&h->printInterval, 100u, __ATOMIC_RELAXED);
                    __atomic_store_n(&h->printTime, on, __ATOMIC_RELAXED);
                    ZVIVS_CORE_WARN("%s Set printMetaBufTime 1\n", h->link.name);
                    if (!on) endTimePrinting(h);
                    return 0;
                }
                case 2:
                    ZVIVS_CORE_PRINT("Link:%s\n", h->link.name);
                    ZVIVS_CORE_PRINT("| Recv  Cmd|     Send  Cmd    |\n");
                    ZVIVS_CORE_PRINT("|   New cmd|   New Cmd to Self|\n");
                    ZVIVS_CORE_PRINT("|----------|------------------|\n");
                    ZVIVS_CORE_PRINT("|%10d|%18d|\n", (int)ld(h->recvCmds),
                                     (int)ld(h->newCmdsToSelf));
                    ZVIVS_CORE_PRINT("running line:%d\n", (int)ld(h->runningLine));
                    return 0;
                case 1:
                    printFps(h);
                    return 0;
                case 7: {
                    int32_t iv = req->param ? *static_cast<const int32_t*>(req->param) : 0;
                    // The value travels in the request's second word: "time_inval" n.
                    if (req->paramLen >= 8) iv = static_cast<const int32_t*>(req->param)[1];
                    ZVIVS_CORE_WARN("%s Set time interval %d\n", h->link.name, iv);
                    if (iv < 1) {
                        iv = 100;
                        ZVIVS_CORE_WARN(
                            "time_interval value is change 0 to %d, please check pl time_inval "
                            "param!\n",
                            iv);
                    }
                    __atomic_store_n(&h->printInterval, (uint32_t)iv, __ATOMIC_RELAXED);
                    return 0;
                }
                default:
                    ZVIVS_CORE_WARN("Invalid param\n");
                    return 0;
            }
        default:
            ZVIVS_CORE_ERR("Invalid cmd:0x%x\n", req->cmd);
            return ZVIVS_VDS_EFAIL;
    }
}

}  // extern "C"
