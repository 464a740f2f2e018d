// The PTD service object: PTD rules as "ISET" records, the console, and the PTD result block into
// packets (one event per alarm record, its objects in the object table).
#include "app/anls/ptd_service.h"

#include <cstring>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/ivs_service.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;

constexpr uint32_t kPrintResult = 1u << 2;
constexpr uint32_t kPrintTrack = 1u << 3;

struct PtdPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    uint32_t nVideoChn = 0;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    VideoAnalyseEvent* events = nullptr;
    VideoAnalyseEventExtra* extras = nullptr;
    VideoAnalyseObject* objects = nullptr;
    VideoAnalyseAttr* attrs = nullptr;
    uint32_t* ids = nullptr;
    uint8_t* track = nullptr;
    uint32_t printFlags = 0;
    uint32_t elemPerChn = 0, maxAlertCnt = 0;
    uint8_t* cmd = nullptr;  // 32 + maxAlertCnt x 2916
    VideoAnalyser* table = nullptr;
};

PtdPriv* privOf(VideoAnalyser* thiz, const char* noTable, const char* noPriv) {
    return anls::privLogged<PtdPriv>(thiz, "%s", "%s", thiz == nullptr ? noTable : noPriv);
}

void freePriv(PtdPriv* p) {
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    OSA_memUFree(p->events);
    OSA_memUFree(p->extras);
    OSA_memUFree(p->objects);
    OSA_memUFree(p->attrs);
    OSA_memUFree(p->ids);
    OSA_memUFree(p->track);
    OSA_memUFree(p->cmd);
    delete p;
}

int ANLS_ptdRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) return -1;
    auto* p = static_cast<PtdPriv*>(thiz->priv);
    if (p != nullptr) {
        ANLS_INFO("[chn:%u] %s\n", p->nVideoChn, "ANLS_ptdRelease");
        freePriv(p);
    }
    anls::freeServiceTable(thiz);
    return 0;
}

int ANLS_ptdSetVideoSource(VideoAnalyser* thiz, uint32_t chn) {
    PtdPriv* p = privOf(thiz, "Parameter is NULL!\n", "thiz->priv is null!\n");
    if (p == nullptr) return -1;
    p->nVideoChn = chn;
    ANLS_INFO("%s nVideoChn:%u\n", "ANLS_ptdSetVideoSource", chn);
    return 0;
}

void copyRegions(AnlsRegion30* out, uint32_t* outNum, uint32_t num, const PtdAppRegion* regions,
                 const char* what) {
    ANLS_INFO("ptd_copyRegion %sNum:%d\n", what, static_cast<int>(num));
    if (num > PTD_REGIONS) {
        ANLS_WARN("input num %d too large\n", static_cast<int>(num));
        num = PTD_REGIONS;
    }
    *outNum = num;
    for (uint32_t r = 0; r < num && regions != nullptr; ++r) {
        uint32_t n = regions[r].pointCount;
        ANLS_INFO("ptd_copyRegion %s[%d] pointNumber:%u\n", what, static_cast<int>(r), n);
        if (n > ANLS_REGION_POINTS) {
            ANLS_WARN("input num %d too large\n", static_cast<int>(n));
            n = ANLS_REGION_POINTS;
        }
        out[r].num = regions[r].points == nullptr ? 0 : n;
        for (uint32_t i = 0; i < out[r].num; ++i) {
            out[r].pts[i].x = static_cast<int16_t>(regions[r].points[2 * i] >> 3);
            out[r].pts[i].y = static_cast<int16_t>(regions[r].points[2 * i + 1] >> 3);
        }
    }
}

int ANLS_ptdSetRules(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    ANLS_INFO("%s count:%d\n", "ANLS_ptdSetRules", static_cast<int>(count));
    if (thiz == nullptr || rules == nullptr || count == 0) {
        ANLS_ERR("Parameter is Null or Zero! (%d,%p)\n", static_cast<int>(count), rules);
        return -1;
    }
    auto* p = static_cast<PtdPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    if (count > p->maxAlertCnt) {
        ANLS_ERR("count:%d larger than maxCnt:%u\n", static_cast<int>(count), p->maxAlertCnt);
        return -1;
    }
    uint32_t len = count * static_cast<uint32_t>(sizeof(PtdRuleBody));
    std::memset(p->cmd, 0, sizeof(IVF_CMD_HDR) + len);
    auto* recs = reinterpret_cast<PtdRuleBody*>(p->cmd + sizeof(IVF_CMD_HDR));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = static_cast<const uint8_t*>(rules) + ANLS_PTD_RULE_STRIDE * i;
        PtdRuleBody& b = recs[i];
        b.index = static_cast<uint8_t>(i);
        b.count = static_cast<uint8_t>(count);
        b.enable = r[1];
        b.ruleId = r[0];
        if (r[2] != PTD_RULE_TYPE || r[17] != PTD_RULE_CLASS) {
            ANLS_WARN("[chn:%u] Wrong rule type(%u %u)\n", p->nVideoChn, r[2], r[17]);
            return -1;
        }
        b.ruleType = (PTD_RULE_CLASS << 8) | PTD_RULE_TYPE;
        b.detectInterval = static_cast<uint16_t>(anls::readAt<uint32_t>(r, 76));
        b.reportInterval = static_cast<uint16_t>(anls::readAt<uint32_t>(r, 68));
        b.drawRect = r[72];
        uint32_t filters = anls::readAt<uint32_t>(r, 64);
        const auto* f = anls::readAt<const PtdAppFilter*>(r, 56);
        if (filters > PTD_FILTERS) {
            ANLS_WARN("[chn:%u] %u object filters, %d kept\n", p->nVideoChn, filters, PTD_FILTERS);
            filters = PTD_FILTERS;
        }
        b.filterNum = static_cast<uint16_t>(filters);
        for (uint32_t k = 0; k < filters && f != nullptr; ++k) {
            b.filters[k].type = f[k].type;
            b.filters[k].subtype = f[k].subtype;
            b.filters[k].enable = f[k].enable;
            b.filters[k].threshold = f[k].threshold;
            ANLS_DBG("[chn:%u] ruleId:%u object[%d] objType:%u objSubType:%u en:%u threshold:%u\n",
                     p->nVideoChn, b.ruleId, static_cast<int>(k), f[k].type, f[k].subtype,
                     f[k].enable, f[k].threshold);
        }
        copyRegions(b.detect, &b.detectNum, anls::readAt<uint32_t>(r, 40),
                    anls::readAt<const PtdAppRegion*>(r, 32), "detectRegion");
        copyRegions(b.exclude, &b.excludeNum, anls::readAt<uint32_t>(r, 44),
                    anls::readAt<const PtdAppRegion*>(r, 48), "excludeRegion");
        ANLS_INFO(
            "[chn:%u] ANLS_ptdSetRules|%d - powerDetect\n detectInterval:%u reportInterval:%u "
            "ruleId:%u "
            "drawRect:%u objsNum:%u\n",
            p->nVideoChn, static_cast<int>(i), b.detectInterval, b.reportInterval, b.ruleId,
            b.drawRect, b.filterNum);
    }
    if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), p->cmd, len) != 0) {
        ANLS_ERR("[chn:%u] IVF_nodeExecute(ISET) failed!\n", p->nVideoChn);
        return -1;
    }
    return 0;
}

int ptdGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    PtdPriv* p = privOf(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
    if (p == nullptr || out == nullptr) return -1;
    OSA_mutexLock(p->lock);
    int rc = -1;
    if (p->packet.resultData != nullptr) {
        *out = p->packet;
        // Event packets go the not-real-time way only.
        p->head.packetFlags |= p->packet.eventNum != 0 ? ANLS_PACKET_NRT : ANLS_PACKET_RT;
        p->packet.resultData = nullptr;
        rc = 0;
    }
    OSA_mutexUnlock(p->lock);
    return rc;
}

int ANLS_ptdConsole(VideoAnalyser* thiz, int argc, char** argv) {
    PtdPriv* p = privOf(thiz, "thiz is NULL!\n", "thiz->priv is null!\n");
    if (p == nullptr) return -1;
    static const anls::SceneConsole kConsole{"ANLS_ptdConsole", ANLS_ivsVdsHelp, false, false};
    auto print = [](void* user, const char* what) {
        auto* q = static_cast<PtdPriv*>(user);
        const std::string w = what;
        if (w != "off" && w != "result" && w != "track") return false;
        q->printFlags =
            w == "off" ? 0 : q->printFlags | (w == "result" ? kPrintResult : kPrintTrack);
        return true;
    };
    return anls::sceneConsole(thiz, p->node, argc, argv, kConsole, print, p);
}

int takeBlock(PtdPriv* p, const uint8_t* blk, uint32_t len) {
    const auto* h = reinterpret_cast<const PtdBlockHead*>(blk);
    if (h->magic != PTD_MAGIC) {
        ANLS_ERR("ptdResult check magic faild %d != %d, alertLen:%d trackLen:%d\n",
                 static_cast<int>(h->magic), static_cast<int>(PTD_MAGIC),
                 static_cast<int>(h->alarmLen), static_cast<int>(h->trackLen));
        return -1;
    }
    // The alarm area and the track section must lie in the block.
    uint32_t room = len - sizeof(PtdBlockHead);
    uint32_t alarmLen = h->alarmLen <= room ? h->alarmLen : room;
    if (alarmLen != h->alarmLen)
        ANLS_WARN("[chn:%u] alarm area of %u bytes, %u in the block\n", p->nVideoChn, h->alarmLen,
                  alarmLen);
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.snapFlag = 0;
    pk.frameSeq = h->frameSeq;
    pk.videoSource = static_cast<uint8_t>(p->nVideoChn);
    pk.objects = p->objects;
    pk.events = p->events;
    pk.svcWord1 = -1;
    pk.svcFlags = static_cast<uint8_t>(h->flags & 7u);
    pk.dataA = p->track;
    if ((p->printFlags & kPrintTrack) != 0) {
        uint32_t troom = room - alarmLen;
        uint32_t n = h->trackLen < troom ? h->trackLen : troom;
        if (n > PTD_TRACK_BYTES) n = PTD_TRACK_BYTES;
        std::memcpy(p->track, blk + sizeof(PtdBlockHead) + alarmLen, n);
        pk.dataALen = n;
        if (n >= 32) {
            ANLS_INFO("groupNum:%u  classType:%u\n", p->track[4], p->track[0]);
            // The object section's 36-byte records behind its 32-byte head.
            const uint32_t recs = (n - 32) / 36 < p->track[4] ? (n - 32) / 36 : p->track[4];
            for (uint32_t k = 0; k < recs; ++k) {
                const uint8_t* e = p->track + 32 + 36 * k;
                ANLS_INFO("[%d] grpNr:%u id:%u type:%u state:%u (%u,%u)(%u,%u)\n",
                          static_cast<int>(k), e[4], anls::readAt<uint32_t>(e, 12), e[8], e[16],
                          anls::readAt<uint16_t>(e, 28), anls::readAt<uint16_t>(e, 30),
                          anls::readAt<uint16_t>(e, 32), anls::readAt<uint16_t>(e, 34));
            }
        }
    }
    uint32_t maxObj = p->elemPerChn * p->maxAlertCnt;
    std::memset(p->events, 0, sizeof(VideoAnalyseEvent) * p->maxAlertCnt);
    std::memset(p->extras, 0, sizeof(VideoAnalyseEventExtra) * p->maxAlertCnt);
    std::memset(p->objects, 0, sizeof(VideoAnalyseObject) * maxObj);
    std::memset(p->attrs, 0, sizeof(VideoAnalyseAttr) * maxObj);
    std::memset(p->ids, 0, sizeof(uint32_t) * maxObj);
    uint32_t alarms = h->alarmCount;
    if (alarms > p->maxAlertCnt) {
        ANLS_WARN("[chn:%u] alertCnt (%u) overflow !!!\n", p->nVideoChn, alarms);
        alarms = p->maxAlertCnt;
    }
    anls::CSection area(blk + sizeof(PtdBlockHead), alarmLen);
    uint32_t at = 0;
    for (uint32_t a = 0; a < alarms; ++a) {
        const auto* ah = area.at<PtdAlarmHead>(at);
        if (ah == nullptr) {
            ANLS_WARN("[chn:%u] alarm record %u lies outside the alarm area\n", p->nVideoChn, a);
            break;
        }
        at += sizeof(PtdAlarmHead);
        uint32_t k = area.fit(at, sizeof(PtdAlarmObject), ah->objectCount);
        if (k != ah->objectCount)
            ANLS_WARN("[chn:%u] %u alarm objects, the area holds %u\n", p->nVideoChn,
                      ah->objectCount, k);
        ANLS_LOG(OSA_LOG_DBG, "[chn:%u] seq:%u ptdEvent ruleId:%u, objCount:%u\n", p->nVideoChn,
                 h->frameSeq, ah->ruleId, ah->objectCount);
        uint32_t first = pk.objectNum;
        for (uint32_t i = 0; i < k; ++i) {
            if (pk.objectNum >= maxObj) {
                ANLS_WARN("too many maxObjNum\n");
                break;
            }
            const auto* ao = area.at<PtdAlarmObject>(at + sizeof(PtdAlarmObject) * i);
            VideoAnalyseObject& o = p->objects[pk.objectNum];
            o.id = ao->id;
            o.kind = static_cast<uint8_t>(ao->type & 0xff);
            o.kindHi1 = static_cast<uint8_t>((ao->type >> 8) & 0xff);
            o.kindHi2 = static_cast<uint16_t>(ao->type >> 16);
            o.objClass = static_cast<uint8_t>(ao->confidence & 0xff);
            int32_t hx = (ao->box[2] - ao->box[0]) / 2, vy = (ao->box[3] - ao->box[1]) / 2;
            o.x1 = ao->box[0];
            o.y1 = ao->box[1];
            o.x2 = ao->box[0] + 2 * hx;
            o.y2 = ao->box[1] + 2 * vy;
            o.cx = ao->box[0] + hx;
            o.cy = ao->box[1] + vy;
            o.frameId = ao->frameSeq;
            VideoAnalyseAttr& attr = p->attrs[pk.objectNum];
            if (o.kind == 2) anls::writeAt<uint32_t>(attr.bytes, 16, ao->subtype);
            if (o.kind == 44) anls::writeAt<uint32_t>(attr.bytes, 0, ao->subtype);
            o.attr = &attr;
            p->ids[pk.objectNum] = ao->id;
            pk.objectNum++;
            ANLS_LOG(OSA_LOG_TRACE,
                     "[chn:%u] ruleId:%u, objId:%u objType:%d subType:%d conf:%d [%d %d %d %d]\n",
                     p->nVideoChn, ah->ruleId, ao->id, static_cast<int>(ao->type),
                     static_cast<int>(ao->subtype), static_cast<int>(ao->confidence), o.x1 * 8,
                     o.y1 * 8, o.x2 * 8, o.y2 * 8);
        }
        at += sizeof(PtdAlarmObject) * ah->objectCount > alarmLen
                  ? alarmLen
                  : sizeof(PtdAlarmObject) * ah->objectCount;
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        e.ruleId = static_cast<uint8_t>(ah->ruleId);
        e.ruleType = static_cast<uint8_t>(ah->ruleType & 0xff);
        e.objNumOfEvent = static_cast<uint16_t>(pk.objectNum - first);
        e.objectId = pk.objectNum > first ? p->ids[first] : 0;
        e.objIds = &p->ids[first];
        p->extras[pk.eventNum].svc0[0] = static_cast<uint8_t>((ah->ruleType >> 8) & 0xff);
        e.extra = &p->extras[pk.eventNum];
        pk.eventNum++;
    }
    return 0;
}

int ptdOnResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || body == nullptr) {
        ANLS_ERR("thiz or pResult is NULL!\n");
        return -1;
    }
    auto* p = static_cast<PtdPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("priv is NULL!\n");
        return -1;
    }
    uint32_t total = anls::readAt<uint32_t>(body, 0), offset = anls::readAt<uint32_t>(body, 4);
    if (total < 8 || offset > total - 8 || total - 8 - offset < sizeof(PtdBlockHead)) {
        ANLS_ERR("[chn:%u] PTD result of %u bytes refused\n", p->nVideoChn, total);
        return -1;
    }
    OSA_mutexLock(p->lock);
    int rc = takeBlock(p, static_cast<const uint8_t*>(body) + 8 + offset, total - 8 - offset);
    OSA_mutexUnlock(p->lock);
    return rc;
}

template <typename T>
T* calloc0(size_t n, const char* failText) {
    auto* v = static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * n, 0));
    if (v == nullptr) ANLS_ERR("%s", failText);
    return v;
}

}  // namespace

extern "C" int ANLS_ptdCreate(void* node, void** object, void* params) {
    if (node == nullptr || object == nullptr || params == nullptr) {
        ANLS_ERR("Param is wrong, pNode:%p, ppAnalyser:%p, pParams:%p\n", node,
                 static_cast<void*>(object), params);
        return -1;
    }
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    alg.algType = static_cast<uint32_t>(static_cast<ANLS_SVC_PARAM*>(params)->algType);
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    uint32_t elem = alg.u.ptd.elemPerChn, maxCnt = alg.u.ptd.rulesMaxNum;
    if (elem == 0 || maxCnt == 0) {
        ANLS_ERR("elemPerChn or maxAlertCnt is zero\n");
        return -1;
    }
    ANLS_INFO("elemPerChn:%u maxAlertCnt:%u\n", elem, maxCnt);
    auto* cmd = static_cast<uint8_t*>(
        OSA_memUCallocAlign(sizeof(IVF_CMD_HDR) + maxCnt * sizeof(PtdRuleBody), 0));
    if (cmd == nullptr) {
        ANLS_ERR("OSA_memCalloc pdRuleNum %d Fail.\n", static_cast<int>(maxCnt));
        return -1;
    }
    auto* p = new (std::nothrow) PtdPriv();
    if (p == nullptr) {
        ANLS_ERR("OSA_memCalloc pPriv Fail.\n");
        OSA_memUFree(cmd);
        return -1;
    }
    p->cmd = cmd;
    p->elemPerChn = elem;
    p->maxAlertCnt = maxCnt;
    size_t objs = static_cast<size_t>(elem) * maxCnt;
    bool ok =
        (p->events = calloc0<VideoAnalyseEvent>(maxCnt, "OSA_memCalloc pEvent Fail.\n")) !=
            nullptr &&
        (p->extras = calloc0<VideoAnalyseEventExtra>(maxCnt, "OSA_memCalloc pEventEx Fail.\n")) !=
            nullptr &&
        (p->objects = calloc0<VideoAnalyseObject>(objs, "OSA_memCalloc pObj Fail.\n")) != nullptr &&
        (p->attrs = calloc0<VideoAnalyseAttr>(objs, "OSA_memCalloc pExtraInfo Fail.\n")) !=
            nullptr &&
        (p->ids = calloc0<uint32_t>(objs, "OSA_memCalloc pObjIdList Fail.\n")) != nullptr &&
        (p->track = calloc0<uint8_t>(PTD_TRACK_BYTES, "OSA_memCalloc track Fail.\n")) != nullptr;
    if (ok && OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate failed.\n");
        ok = false;
    }
    VideoAnalyser* t =
        ok ? anls::newServiceTable("OSA_memCalloc anlyz Fail.\n", "OSA_memCalloc anlyz Fail.\n")
           : nullptr;
    if (t == nullptr) {
        freePriv(p);
        return -1;
    }
    // The service has no extension table.
    OSA_memUFree(t->videoanalyserEx);
    t->videoanalyserEx = nullptr;
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = ptdOnResult;
    p->table = t;
    t->priv = p;
    t->release = ANLS_ptdRelease;
    t->getPacket = ptdGetPacket;
    t->console = ANLS_ptdConsole;
    t->setRuleConfig = ANLS_ptdSetRules;
    t->setVideoSource = ANLS_ptdSetVideoSource;
    ANLS_INFO("ptd_service create OK!!!\n");
    *object = t;
    return 0;
}
