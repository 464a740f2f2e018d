// The two feature-database keepers: work-suit feature comparison (row 17, scene 100) and face
// feature comparison (row 5, scene 35). Each creates one comparison handle from its plug-in,
// keeps per client scene the databases it compares against, loads feature records into the
// plug-in's databases and tells every client its databases over the cascade. They process no
// video: requests only queue a client, the database thread sends the answers.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "app/dsp/adl.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_cascade.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_cfgenv.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_fc.h"
#include "app/workflows/workflow_fd_record.h"
#include "app/workflows/workflow_wsm.h"

// Lines of a keeper, under its own source name (p is the keeper in every function that logs).
#define FC_LOG_AS(source, level, ...) \
    OSA_logWriteV2((level), DSP_MOD_DSP, (source), __LINE__, __VA_ARGS__)
#define FC_LOG(level, ...) FC_LOG_AS(p->k->source, level, __VA_ARGS__)

// The program's built-in comparison entries, taken when the plug-in is not loaded from a file
// (they only report that they are not supported).
extern "C" {
int ZVIVS_QBIC_Init(...);
int ZVIVS_QBIC_GetCap(...);
int ZVIVS_QBIC_CreateHandle(...);
int ZVIVS_QBIC_Deinit(...);
}

namespace {

constexpr uint32_t kMsgDb = 0x80000000u, kMsgRequest = 0x80000001u;
constexpr uint32_t kSceneMax = 235;
constexpr uint32_t kFeatMax = 100;

// What differs between the two keepers.
struct Kind {
    const char* name;
    uint16_t scene;    // the keeper's cascade node is {0, scene}
    uint32_t clients;  // 2 or 10
    uint32_t nodes;    // pool size
    uint32_t payload;  // 1296 or 964
    uint32_t dbMax;    // databases sent per client: 5 or 80
    uint32_t inList, free;
    bool face;
    const char* source;  // the source name of the keeper's log lines
};
const Kind kWs{"wsFc", 100,         2,           1175,  sizeof(WsmDbList),
               5,      0xdeadbebfu, 0xbeafdebdu, false, "workflow_workSuit_fc"};
const Kind kFace{"fc", 35,          10,          1880, sizeof(FD_DB_LIST) - sizeof(FD_CASCADE_HEAD),
                 80,   0xdeadbeafu, 0xbeafdeadu, true, "workflow_fc"};
static_assert(sizeof(WsmCascadeHead) == sizeof(FD_CASCADE_HEAD) &&
                  sizeof(FD_DB_LIST) - sizeof(FD_CASCADE_HEAD) == 964,
              "both keepers' messages have the one cascade head");

struct Node {
    Node* prev;
    Node* next;
    uint32_t marker, scene, chn, enable, dbId;
    float similarity;
    uint8_t reserved, policy;  // face: the flag in `reserved`
};

struct Client {
    uint32_t scene, chn, state;
    Node head;
    OSA_MutexHndl lock;
    std::atomic<uint8_t> changed;
};

struct Fc {
    WKFL_FRAME f;  // first: its magic is the module's; f.lock guards the commands
    const Kind* k;
    std::atomic<uint32_t> enable;
    void* handle;             // the comparison handle
    std::atomic<bool> ready;  // the handle is made: the database thread may answer
    UTILS_CASCADE_NODE* node;
    Client* clients;
    OSA_QueHndl requests;
    OSA_ThrHndl dbThread;  // "WKFL_WsFcDbProcess" / "face_fc_dbProcess"
    std::atomic<bool> stop;
    OSA_QueHndl freeNodes;
    Node* nodeBuf;
    ADL_VDS_OPS vds;   // the work-suit plug-in's entries
    ADL_FACE_OPS fce;  // the face plug-in's entries
    char libPath[ADL_SO_PATH_MAX];
    bool libOpen, inited;
    FcFeatureEntry feat[kFeatMax];
    FcExtEntry ext[kFeatMax];
    // the face keeper's chunked load
    FcFeatureEntry* chunk;
    uint32_t chunkOp, chunkDb, chunkNum;
    bool chunkOpen;
};

constexpr uint32_t kMagicWs = 0x10341100u, kMagicFace = 0x10340500u;
extern const WKFL_MODULE kFcModule;

template <typename F>
F slot(void* h, size_t off) {
    F f;
    std::memcpy(&f, static_cast<uint8_t*>(h) + off, sizeof f);
    return f;
}

int progressShown = 0;  // the progress bar is one for all face keepers of the process
std::mutex progressLock;

// ---- databases and clients ------------------------------------------------------------------
Client* clientOf(Fc* p, uint32_t scene, uint32_t chn, bool create) {
    for (uint32_t i = 0; i < p->k->clients; ++i)
        if (p->clients[i].scene == scene && p->clients[i].chn == chn && scene != 0)
            return &p->clients[i];
    if (create)
        for (uint32_t i = 0; i < p->k->clients; ++i)
            if (p->clients[i].scene == 0) {
                p->clients[i].scene = scene, p->clients[i].chn = chn;
                return &p->clients[i];
            }
    if (p->k->face) FC_LOG(OSA_LOG_ERR, "can't find scene %d algInfo\n", static_cast<int>(scene));
    return nullptr;
}

Node* takeNode(Fc* p) {
    if (p->nodeBuf == nullptr) {  // the pool comes with the first database
        p->nodeBuf = static_cast<Node*>(OSA_memUCallocAlign(sizeof(Node) * p->k->nodes, 0));
        OSA_QueAttrs qa{};
        qa.maxElems = p->k->nodes;
        const bool buf = p->nodeBuf != nullptr;
        if (!buf || OSA_queCreate(&qa, &p->freeNodes) != 0) {
            if (p->k->face)
                FC_LOG(OSA_LOG_ERR,
                       buf ? "[OSA_queCreate]:hQueInfo fail!\n" : "[OSA_memAlloc]:fail!\n");
            else if (buf)
                FC_LOG(OSA_LOG_ERR, "OSA_queCreate: Fail [%d], goto _exit\n", -1);
            else
                FC_LOG(OSA_LOG_ERR, "Parameter [pObj->pBuffer] is Null, return\n");
            OSA_memUFree(p->nodeBuf);
            p->nodeBuf = nullptr;
            p->freeNodes = nullptr;
            return nullptr;
        }
        for (uint32_t i = 0; i < p->k->nodes; ++i) {
            p->nodeBuf[i].marker = p->k->free;
            OSA_quePut(p->freeNodes, &p->nodeBuf[i], OSA_TIMEOUT_NONE);
        }
    }
    void* e = nullptr;
    if (OSA_queGet(p->freeNodes, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "buffer is full!\n" : "Parameter [pInfo] is Null, return\n");
        return nullptr;
    }
    auto* n = static_cast<Node*>(e);
    std::memset(n, 0, sizeof *n);
    return n;
}

void unlinkNode(Fc* p, Client* c, Node* n) {
    OSA_mutexLock(c->lock);
    n->prev->next = n->next;
    n->next->prev = n->prev;
    OSA_mutexUnlock(c->lock);
    n->prev = reinterpret_cast<Node*>(static_cast<uintptr_t>(0xac11cd76u));
    n->next = reinterpret_cast<Node*>(static_cast<uintptr_t>(0xac12cd86u));
    std::memset(n, 0, sizeof *n);
    n->marker = p->k->free;
    if (OSA_quePut(p->freeNodes, n, OSA_TIMEOUT_NONE) != 0) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "[OSA_quePut]:fail!\n" : "WSFC_memFree: Fail [%d], continue\n", -1);
        if (p->k->face) FC_LOG(OSA_LOG_INFO, "face_fc_memFree error\n");
    }
}

int registerDb(Fc* p, Client* c) {
    if (p->k->face) FC_LOG(OSA_LOG_INFO, "in %s\n", "face_fc_registerDb");
    if (c == nullptr) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "%s, param error\n" : "Parameter [pAlgInfo] is Null, return\n",
               "face_fc_registerDb");
        return -1;
    }
    // The face message is the list its clients read; the work-suit one adds the handle.
    struct {
        WsmCascadeHead head;
        WsmDbList ws;
    } msg = {};
    FD_DB_LIST face = {};
    uint32_t n = 0;
    OSA_mutexLock(c->lock);
    for (Node* d = c->head.next; d != &c->head; d = d->next) {
        if (n >= p->k->dbMax) {
            FC_LOG(OSA_LOG_WARN, "msgParam.dbTransInfo.dbNum >= %d\n",
                   static_cast<int>(p->k->dbMax));
            break;
        }
        if (p->k->face)
            face.entries[n] = FD_DB_ENTRY{d->dbId, d->similarity, d->reserved, {}};
        else
            msg.ws.dbs[n] = WsmDbEntry{d->dbId, d->similarity, 0, d->policy, {}};
        ++n;
        if (!p->k->face)
            FC_LOG(OSA_LOG_INFO, "%s --- find dbNum[%d]:similarity %f, cutoutPolicy:%u\n",
                   "WSFC_registerDb", static_cast<int>(n), static_cast<double>(d->similarity),
                   d->policy);
    }
    OSA_mutexUnlock(c->lock);
    if (p->k->face) {
        face.count = n;
    } else {
        msg.ws.handle = reinterpret_cast<uintptr_t>(p->handle);
        msg.ws.dbNum = n;
    }
    msg.head.fromChn = 0, msg.head.fromScene = p->k->scene;
    msg.head.toChn = static_cast<uint16_t>(c->chn),
    msg.head.toScene = static_cast<uint16_t>(c->scene);
    msg.head.type = kMsgDb, msg.head.length = p->k->payload;
    if (p->k->face) std::memcpy(&face.head, &msg.head, sizeof face.head);
    if (p->node == nullptr) {
        FC_LOG(OSA_LOG_ERR, "hConHandle is NULL\n");
        return -1;
    }
    if (!p->k->face)
        FC_LOG(OSA_LOG_DBG2, "%s --- nodeInfo.sceneType %d, dbNum %d, similarity %f\n",
               "WSFC_registerDb", static_cast<int>(c->scene), static_cast<int>(n),
               static_cast<double>(msg.ws.dbs[0].similarity));
    const UTILS_NODE_NAME to{static_cast<uint16_t>(c->chn), static_cast<uint16_t>(c->scene)};
    int st = UTILS_CascadeTransmit(
        p->node, &to, p->k->face ? static_cast<void*>(&face) : static_cast<void*>(&msg));
    if (st != 0) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "alg %d is not ONLINE\n" : "UTILS_CascadeTransmit: Fail [%d], return\n",
               p->k->face ? static_cast<int>(c->scene) : st);
        return -1;
    }
    if (p->k->face)
        FC_LOG(OSA_LOG_INFO, "out %s\n", "face_fc_registerDb");
    else
        FC_LOG(OSA_LOG_INFO, "%s accomplish\n", "WSFC_registerDb");
    return 0;
}

int transCb(void* user, void* data) {
    auto* p = static_cast<Fc*>(user);
    if (p == nullptr || data == nullptr) {
        // Without a keeper the line is the work-suit keeper's, whose text it is.
        FC_LOG_AS(p != nullptr ? p->k->source : kWs.source, OSA_LOG_ERR,
                  p != nullptr && p->k->face ? "invalid null ptr param input\n"
                  : p == nullptr             ? "Parameter [cbCtx] is Null, return\n"
                                             : "Parameter [pPacket] is Null, return\n");
        return -1;
    }
    WsmCascadeHead m;
    std::memcpy(&m, data, sizeof m);
    const uint32_t scene = m.fromScene, chn = m.fromChn;
    if (scene >= kSceneMax) {
        FC_LOG(OSA_LOG_ERR, "scene error %d\n", static_cast<int>(scene));
        return -1;
    }
    if (m.type != kMsgRequest) {
        FC_LOG(p->k->face ? OSA_LOG_ERR : OSA_LOG_WARN, "invalid msgType %d\n",
               static_cast<int>(m.type));
        return 0;
    }
    OSA_mutexLock(p->f.lock);
    Client* c = clientOf(p, scene, chn, false);
    OSA_mutexUnlock(p->f.lock);
    if (c == nullptr) return 0;
    c->state = 1;
    FC_LOG(OSA_LOG_INFO, "%s,pAlgInfo->videoChn %d\n",
           p->k->face ? "face_fc_transCb" : "WKFL_wsFcTransCb", static_cast<int>(c->chn));
    int st = OSA_quePut(p->requests, c, OSA_TIMEOUT_NONE);
    if (st != 0 && p->k->face) {
        FC_LOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
        return -1;
    }
    if (st != 0) FC_LOG(OSA_LOG_ERR, "OSA_quePut: Fail [%d], return\n", st);
    return st;
}

int dbThread(void* arg) {
    auto* p = static_cast<Fc*>(arg);
    if (p == nullptr) {
        FC_LOG_AS(kFace.source, OSA_LOG_ERR, "%s param invalid\n", "face_fc_dbProcess");
        return -1;
    }
    while (!p->stop.load()) {
        if (!p->ready.load(std::memory_order_acquire)) {
            OSA_msleep(30);
            continue;
        }
        void* e = nullptr;
        if (OSA_queGet(p->requests, &e, 10) != 0 || e == nullptr) continue;
        auto* c = static_cast<Client*>(e);
        const int st = registerDb(p, c);
        if (st != 0)
            FC_LOG(OSA_LOG_ERR,
                   p->k->face ? "face_fc_registerDb error %d\n"
                              : "WSFC_registerDb: Fail [%d], print only\n",
                   st);
        c->state = st == 0 ? 1 : 0;
    }
    return 0;
}

// ---- commands --------------------------------------------------------------------------------
int setCompareScene(Fc* p, const uint8_t* b, uint32_t len) {
    const uint32_t eb = p->k->face ? sizeof(FcFaceSceneEntry) : sizeof(FcWsSceneEntry);
    uint32_t n = len >= 4 ? wkfl::bodyOf<uint32_t>(b, len) : 0;
    if (n > (len - 4) / eb) {
        FC_LOG(OSA_LOG_ERR, "%s: %u entries, the body holds %u\n", p->k->name, n, (len - 4) / eb);
        n = (len - 4) / eb;
    }
    const char* fn = p->k->face ? "face_fc_setCompareScene" : "WKFL_wsFcSetCompareScene";
    if (p->k->face) FC_LOG(OSA_LOG_INFO, "in %s\n", fn);
    FC_LOG(OSA_LOG_INFO, "%s --- dbNum %d\n", fn, static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = b + 4 + eb * i;
        const auto ws = wkfl::bodyOf<FcWsSceneEntry>(e, eb);
        const auto fe = wkfl::bodyOf<FcFaceSceneEntry>(e, eb);
        const uint32_t en = ws.enable, db = ws.dbId, scene = ws.scene, chn = ws.chn;
        const float sim = p->k->face ? fe.similarity : ws.similarity;
        const uint8_t policy = static_cast<uint8_t>(ws.cutoutPolicy);
        if (p->k->face)
            FC_LOG(OSA_LOG_INFO, "%s --- detailDbInfo[%d] dbid %d, enable %d\n", fn,
                   static_cast<int>(i), static_cast<int>(db), static_cast<int>(en));
        else
            FC_LOG(OSA_LOG_INFO, "%s --- detailDbInfo[%d].enable %d\n", fn, static_cast<int>(i),
                   static_cast<int>(en));
        if (en != 0) {
            Client* c = scene < kSceneMax ? clientOf(p, scene, chn, true) : nullptr;
            if (c == nullptr) {
                FC_LOG(OSA_LOG_ERR, p->k->face ? "find empty pAlgInfo error\n"
                                               : "Parameter [pAlgInfo] is Null, return\n");
                return -1;
            }
            Node* found = nullptr;
            for (Node* d = c->head.next; d != &c->head; d = d->next)
                if (d->dbId == db) found = d;
            if (found != nullptr) {
                OSA_mutexLock(c->lock);
                found->similarity = sim;
                if (!p->k->face) found->policy = policy;
                OSA_mutexUnlock(c->lock);
            } else {
                Node* d = takeNode(p);
                if (d == nullptr) {
                    FC_LOG(OSA_LOG_ERR,
                           p->k->face ? "face_fc_memAlloc error\n"
                                      : "WSFC_memAlloc: Fail [%d], return\n",
                           -1);
                    return -1;
                }
                d->marker = p->k->inList, d->scene = scene, d->chn = chn, d->enable = en,
                d->dbId = db, d->similarity = sim;
                if (p->k->face)
                    d->reserved = fe.flag;
                else
                    d->policy = policy;
                OSA_mutexLock(c->lock);
                d->next = &c->head;
                d->prev = c->head.prev;
                c->head.prev->next = d;
                c->head.prev = d;
                OSA_mutexUnlock(c->lock);
            }
            c->changed.store(1);
        } else {
            Client* c = clientOf(p, scene, chn, false);
            if (c == nullptr) {
                FC_LOG(OSA_LOG_ERR, p->k->face ? "find pAlgInfo error\n"
                                               : "Parameter [pAlgInfo] is Null, continue\n");
                continue;
            }
            Node* found = nullptr;
            for (Node* d = c->head.next; d != &c->head; d = d->next)
                if (d->dbId == db) found = d;
            if (found == nullptr) {
                FC_LOG(OSA_LOG_WARN, "can not find db(%d) scene %d\n", static_cast<int>(db),
                       static_cast<int>(scene));
                continue;
            }
            unlinkNode(p, c, found);
            c->changed.store(1);
        }
    }
    for (uint32_t i = 0; i < p->k->clients; ++i) {
        Client& c = p->clients[i];
        if (!c.changed.exchange(0)) continue;
        const int st = registerDb(p, &c);
        if (st != 0)
            FC_LOG(p->k->face ? OSA_LOG_INFO : OSA_LOG_ERR,
                   p->k->face ? "face_fc_registerDb error\n" : "WSFC_registerDb: Fail [%d]\n", st);
        c.state = st == 0 ? 1 : 0;
    }
    FC_LOG(OSA_LOG_INFO, p->k->face ? "out %s\n" : "%s accomplish\n", fn);
    return 0;
}

int executeFeaturedb(Fc* p, uint32_t op, uint32_t db, const void* entries, uint32_t count) {
    if (p->handle == nullptr) {
        FC_LOG(OSA_LOG_WARN, "%s pFcHandle is NULL\n", p->k->name);
        return -1;
    }
    auto fn = slot<int32_t (*)(void*, int32_t, int32_t, const void*, int32_t)>(p->handle, 536);
    int st = fn != nullptr ? fn(p->handle, static_cast<int32_t>(op), static_cast<int32_t>(db),
                                entries, static_cast<int32_t>(count))
                           : -1;
    if (st != 0)
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "executeFeaturedb error\n" : "executeFeaturedb: Fail [%d], return\n",
               st);
    else if (p->k->face)
        FC_LOG(OSA_LOG_INFO, "executeFeaturedb dbId:%d objNum:%d\n", static_cast<int>(db),
               static_cast<int>(count));
    else
        FC_LOG(OSA_LOG_INFO, "%s accomplish\n", "WKFL_wsFcExecuteFeaturedb");
    return st;
}

// Work-suit feature records: 3192 bytes each, a feature of at most 3180 bytes.
void wsLoad(Fc* p, const uint8_t* b, uint32_t len) {
    const auto head = wkfl::bodyOf<FcWsLoadHead>(b, len);
    if (head.command != 2) {
        FC_LOG(OSA_LOG_WARN, "do not support cmd %d\n", static_cast<int>(head.command));
        return;
    }
    const uint32_t op = head.opType, db = head.dbId;
    uint32_t n = head.objNum;
    const uint32_t room = len > sizeof head ? (len - sizeof head) / sizeof(FcWsObject) : 0;
    if (n > room) {
        FC_LOG(OSA_LOG_ERR, "%s: %u objects, the body holds %u\n", p->k->name, n, room);
        n = room;
    }
    if (n > kFeatMax) n = kFeatMax;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The feature stays in the body; the record's id and length are copied out.
        const uint8_t* r = b + sizeof head + sizeof(FcWsObject) * i;
        uint32_t id;
        uint16_t fl;
        std::memcpy(&id, r + offsetof(FcWsObject, objectId), sizeof id);
        std::memcpy(&fl, r + offsetof(FcWsObject, featureLen), sizeof fl);
        if (fl > kFcWsFeatureMax) {
            FC_LOG(OSA_LOG_ERR, "%s: feature of %u bytes (at most 3180) left out\n", p->k->name,
                   fl);
            continue;
        }
        p->ext[k] = FcExtEntry{50, 4096, {}};
        p->feat[k] =
            FcFeatureEntry{id, fl, 0, 0, r + offsetof(FcWsObject, feature), &p->ext[k], {}};
        ++k;
    }
    FC_LOG(OSA_LOG_INFO, "%s, [type: %d][dbId: %d][objNum: %d]\n", "WKFL_wsFcExecuteFeaturedb",
           static_cast<int>(op), static_cast<int>(db), static_cast<int>(k));
    if (executeFeaturedb(p, op, db, k > 0 ? p->feat : nullptr, k) != 0)
        FC_LOG(OSA_LOG_ERR, "WKFL_wsFcExecuteFeaturedb: Fail [%d], print only\n", -1);
}

void freeChunk(Fc* p) {
    if (p->chunk != nullptr) {
        for (uint32_t i = 0; i < p->chunkNum; ++i)
            OSA_memUFree(const_cast<void*>(p->chunk[i].feature));
        OSA_memUFree(p->chunk);
    }
    p->chunk = nullptr;
    p->chunkNum = 0;
    p->chunkOpen = false;
}

void faceLoad(Fc* p, const uint8_t* b, uint32_t len) {
    const uint32_t sub = wkfl::bodyOf<uint32_t>(b, len);
    if (sub == 1) {
        if (len < offsetof(FcFaceSetDb, value) + 4) return;
        const auto body = wkfl::bodyOf<FcFaceSetDb>(b, len);
        const uint64_t db = body.db;
        if (p->handle == nullptr) {
            FC_LOG(OSA_LOG_WARN, "pFcHandle is NULL\n");
        } else if (db == 0) {
            FC_LOG(OSA_LOG_ERR, "%s param error\n", "face_fc_setFeaturedb");
        } else {
            auto fn = slot<int32_t (*)(void*, void*, int32_t)>(p->handle, 528);
            if (fn == nullptr || fn(p->handle, reinterpret_cast<void*>(static_cast<uintptr_t>(db)),
                                    static_cast<int32_t>(body.value)) < 0) {
                FC_LOG(OSA_LOG_ERR, "setFeaturedb error\n");
                FC_LOG(OSA_LOG_ERR, "face_fc_setFeaturedb error\n");
            }
        }
    } else if (sub == 2) {
        if (len < offsetof(FcFaceLoad, count) + 4) return;
        const auto body = wkfl::bodyOf<FcFaceLoad>(b, len);
        const uint64_t ptr = body.entries;
        const uint32_t op = body.opType;
        if (ptr == 0 && op != 2) {
            FC_LOG(OSA_LOG_ERR, "obj is NULL\n");
            FC_LOG(OSA_LOG_ERR, "face_fc_executeFeaturedb error\n");
            return;
        }
        if (executeFeaturedb(p, op, body.dbId,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(ptr)),
                             body.count) != 0)
            FC_LOG(OSA_LOG_ERR, "face_fc_executeFeaturedb error\n");
    } else if (sub == 4) {
        if (len < sizeof(FcFaceBegin)) return;
        freeChunk(p);  // a load that never completed is dropped
        const auto body = wkfl::bodyOf<FcFaceBegin>(b, len);
        const uint32_t n = body.featureNum;
        // The count comes from outside: never more than the library was made to hold (the
        // product's maxObjNum, at most what that field can name).
        const uint32_t most =
            p->f.pdCfg.u.face.maxObjNum != 0 ? p->f.pdCfg.u.face.maxObjNum : 0xffffu;
        if (n > most) {
            FC_LOG(OSA_LOG_ERR, "chunked load of %u features refused: the library holds %u\n", n,
                   most);
            return;
        }
        p->chunk = n > 0 ? static_cast<FcFeatureEntry*>(OSA_memUCallocAlign(
                               static_cast<size_t>(n) * sizeof(FcFeatureEntry), 0))
                         : nullptr;
        if (n > 0 && p->chunk == nullptr) {
            FC_LOG(OSA_LOG_ERR, "chunked load of %u features: no memory\n", n);
            return;
        }
        p->chunkOp = body.opType, p->chunkDb = body.dbId, p->chunkNum = n;
        p->chunkOpen = true;
        std::lock_guard<std::mutex> l(progressLock);
        progressShown = 0;
    } else if (sub == 5) {
        if (!p->chunkOpen) {
            FC_LOG(OSA_LOG_ERR, "chunk without a begun load refused\n");
            return;
        }
        uint32_t n = len >= 8 ? wkfl::bodyOf<uint32_t>(b + 4, len - 4) : 0;
        if (n > (len - 8) / sizeof(FcChunkEntry)) n = (len - 8) / sizeof(FcChunkEntry);
        int last = -1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* at = b + 8 + sizeof(FcChunkEntry) * i;
            const auto e = wkfl::bodyOf<FcChunkEntry>(at, sizeof(FcChunkEntry));
            const uint32_t idx = e.index;
            const uint16_t fl = e.featureLen;
            if (idx >= p->chunkNum || fl > kFcChunkFeatureMax) {
                FC_LOG(OSA_LOG_ERR, "chunk entry index %u (of %u) length %u refused\n", idx,
                       p->chunkNum, fl);
                continue;
            }
            // An index sent again replaces its feature; the old one is freed even if no memory
            // is left for the new one, so the entry never keeps a freed block.
            FcFeatureEntry& r = p->chunk[idx];
            OSA_memUFree(const_cast<void*>(r.feature));
            r = FcFeatureEntry{};
            void* f = OSA_memUCallocAlign(fl > 0 ? fl : 1, 0);
            if (f == nullptr) continue;
            std::memcpy(f, e.feature, fl);
            r = FcFeatureEntry{e.objectId, fl, e.flag, 0, f, nullptr, {}};
            last = static_cast<int>(idx);
        }
        if (last < 0) return;
        {
            std::lock_guard<std::mutex> l(progressLock);
            const int prog = p->chunkNum == 0
                                 ? 0
                                 : static_cast<int>(static_cast<uint32_t>(last) * 50 / p->chunkNum);
            if (prog > progressShown) {
                progressShown = prog;
                std::printf("%s\n", std::string(static_cast<size_t>(prog), '#').c_str());
            }
        }
        if (static_cast<uint32_t>(last) + 1 == p->chunkNum) {
            if (executeFeaturedb(p, p->chunkOp, p->chunkDb, p->chunk, p->chunkNum) != 0)
                FC_LOG(OSA_LOG_ERR, "face_fc_executeFeaturedb error\n");
            freeChunk(p);
        }
    } else {
        FC_LOG(OSA_LOG_WARN, "do not support cmd %d\n", static_cast<int>(sub));
    }
}

// ---- set-up and teardown ---------------------------------------------------------------------
void algDeInit(Fc* p) {
    if (p->handle != nullptr) {
        auto destroy = slot<int32_t (*)(void*)>(p->handle, 112);
        int st = destroy != nullptr ? destroy(static_cast<uint8_t*>(p->handle) + 8) : -1;
        if (st != 0) {
            FC_LOG(OSA_LOG_ERR,
                   p->k->face ? "pFcHandle Destroy error %d\n" : "Destroy: Fail [%d], print only\n",
                   st);
        } else {
            p->handle = nullptr;
            if (p->k->face) FC_LOG(OSA_LOG_INFO, "pFcHandle Destroy success\n");
        }
    } else if (p->k->face) {
        FC_LOG(OSA_LOG_WARN, "pFcHandle is NULL\n");
    }
    auto deinit =
        reinterpret_cast<int (*)(void)>(p->k->face ? p->fce.QBIC_Deinit : p->vds.QBIC_Deinit);
    if (p->inited && deinit != nullptr) {
        const int st = deinit();
        if (st != 0)
            FC_LOG(OSA_LOG_ERR,
                   p->k->face ? "ZVIVS_QBIC_Deinit error %d\n"
                              : "pQBICDeInit: Fail [%d], print only\n",
                   st);
        else if (p->k->face)
            FC_LOG(OSA_LOG_INFO, "ZVIVS_QBIC_Deinit success\n");
    }
    p->inited = false;
    if (p->libOpen) ADL_soClose(p->libPath);
    p->libOpen = false;
}

// The cascade and the database thread go first: no database message during the teardown.
int stop(WKFL_FRAME* f) {
    auto* p = wkfl::as<Fc>(f);
    if (p->node != nullptr && UTILS_CascadeDelete(p->node) != 0) {
        if (p->k->face) {
            FC_LOG(OSA_LOG_ERR, "UTILS_CascadeDelete error\n");
            FC_LOG(OSA_LOG_ERR, "face_fc_transDeInit failed\n");
        } else {
            FC_LOG(OSA_LOG_ERR, "UTILS_CascadeDelete: Fail [%d], print only\n", -1);
        }
    }
    p->node = nullptr;
    p->stop.store(true);
    if (p->dbThread != nullptr) OSA_thrDelete(p->dbThread);  // waits until it has left
    p->dbThread = nullptr;
    return 0;
}

// The comparison plug-in; while it keeps its handle, everything stays.
int detach(WKFL_FRAME* f) {
    auto* p = wkfl::as<Fc>(f);
    stop(f);
    algDeInit(p);
    return p->handle != nullptr ? -1 : 0;
}

void release(WKFL_FRAME* f) {
    auto* p = wkfl::as<Fc>(f);
    freeChunk(p);
    if (p->clients != nullptr)
        for (uint32_t i = 0; i < p->k->clients; ++i)
            if (p->clients[i].lock != nullptr) OSA_mutexDelete(p->clients[i].lock);
    delete[] p->clients;
    if (p->requests != nullptr) OSA_queDelete(p->requests);
    if (p->freeNodes != nullptr) OSA_queDelete(p->freeNodes);
    OSA_memUFree(p->nodeBuf);
}

int algInit(Fc* p) {
    const char* lib = nullptr;
    const char* cfg = nullptr;
    bool dl = true;
    if (p->k->face) {
        const ANLS_PD_FACE_CFG& c = p->f.pdCfg.u.face;
        lib = c.pAlgLibPath, cfg = c.pCfgFilePath, dl = c.dlopenAlgLibEn != 0;
        FC_LOG(OSA_LOG_INFO, "[%s] maxObjNum %d, mallocSize %d, feature_type %d\n", "WKFL_fcCreate",
               c.maxObjNum, c.mallocSize, c.featureType);
    } else {
        lib = p->f.pdCfg.u.wsFc.pAlgLibPath, cfg = p->f.pdCfg.u.wsFc.pCfgFilePath;
    }
    void* qInit = nullptr;
    void* qCap = nullptr;
    void* qCreate = nullptr;
    if (dl) {
        if (lib == nullptr || std::strlen(lib) >= sizeof p->libPath) {
            FC_LOG(OSA_LOG_ERR, "ADL_vdsOpen: Fail [%d], goto _err_exit\n", -1);
            return -1;
        }
        int st = p->k->face ? ADL_faceOpen(lib, &p->fce) : ADL_vdsOpen(lib, &p->vds);
        if (st != 0) {
            FC_LOG(
                OSA_LOG_ERR,
                p->k->face ? "ADL_faceOpen error %d\n" : "ADL_vdsOpen: Fail [%d], goto _err_exit\n",
                st);
            return -1;
        }
        std::snprintf(p->libPath, sizeof p->libPath, "%s", lib);
        p->libOpen = true;
        qInit = p->k->face ? p->fce.QBIC_Init : p->vds.QBIC_Init;
        qCap = p->k->face ? p->fce.QBIC_GetCap : p->vds.QBIC_GetCap;
        qCreate = p->k->face ? p->fce.QBIC_CreateHandle : p->vds.QBIC_CreateHandleWithCfg;
    } else {
        qInit = reinterpret_cast<void*>(&ZVIVS_QBIC_Init);
        qCap = reinterpret_cast<void*>(&ZVIVS_QBIC_GetCap);
        qCreate = reinterpret_cast<void*>(&ZVIVS_QBIC_CreateHandle);
        p->fce.QBIC_Deinit = reinterpret_cast<void*>(&ZVIVS_QBIC_Deinit);
    }
    auto init = reinterpret_cast<int (*)(void)>(qInit);
    int rc = -1;
    if (p->k->face) {
        if (cfg == nullptr) {
            FC_LOG(OSA_LOG_ERR, "setenv IVS_CFG_FILE fail\n");
            return -1;
        }
        // The variable is one for the process: it is set and read under the face workflows' lock.
        if (init == nullptr || WKFL_cfgEnvInit(cfg, init, &rc) != 0) {
            FC_LOG(OSA_LOG_ERR, "setenv IVS_CFG_FILE fail\n");
            return -1;
        }
    } else {
        rc = init != nullptr ? init() : -1;
    }
    if (rc != 0) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "ZVIVS_QBIC_Init error %d\n" : "pQBICInit: Fail [%d], goto _err_exit\n",
               rc);
        return -1;
    }
    p->inited = true;
    FcCaps caps = {};
    caps.size = p->k->face ? 924 : 1024;
    auto getCap = reinterpret_cast<int (*)(void*)>(qCap);
    if (getCap == nullptr || getCap(&caps) != 0) {
        FC_LOG(
            OSA_LOG_ERR,
            p->k->face ? "ZVIVS_QBIC_GetCap error\n" : "pQBICGetCap: Fail [%d], goto _err_exit\n",
            -1);
        return -1;
    }
    int st = -1;
    if (p->k->face) {
        const ANLS_PD_FACE_CFG& c = p->f.pdCfg.u.face;
        caps = FcCaps{};
        caps.size = 924, caps.word12 = 1, caps.maxObjNum = c.maxObjNum,
        caps.mallocSize = c.mallocSize, caps.featureType = c.featureType;
        FC_LOG(OSA_LOG_INFO, "[%s] maxObjNum %d, mallocSize %d, feature_type %d\n",
               "face_fc_algInit", c.maxObjNum, c.mallocSize, c.featureType);
        auto create = reinterpret_cast<int (*)(void**, void*, int32_t, int32_t)>(qCreate);
        st = create != nullptr ? create(&p->handle, &caps, 0, 0) : -1;
    } else {
        caps.maxObjNum = 5000, caps.featureType = 0;
        FC_LOG(OSA_LOG_INFO,
               "QBIC caps:feature len:%d, max obj:%d, malloc size:%d, feature type:%d\n",
               static_cast<int>(caps.featureLen), static_cast<int>(caps.maxObjNum),
               static_cast<int>(caps.mallocSize), static_cast<int>(caps.featureType));
        auto create =
            reinterpret_cast<int (*)(void**, void*, int32_t, int32_t, const char*)>(qCreate);
        st = create != nullptr ? create(&p->handle, &caps, 0, 0, cfg) : -1;
    }
    if (st != 0 || p->handle == nullptr) {
        p->handle = nullptr;
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "ZVIVS_QBIC_CreateHandle error %d\n"
                          : "pZVIVS_QBIC_CreateHandleWithCfg: Fail [%d], goto _err_exit\n",
               st);
        return -1;
    }
    if (p->k->face) FC_LOG(OSA_LOG_INFO, "ZVIVS_QBIC_CreateHandle success\n");
    const uint32_t params[8] = {p->k->face ? 1u : 5u};
    auto setParams = slot<int32_t (*)(void*, const uint32_t*)>(p->handle, 520);
    if (setParams == nullptr || setParams(p->handle, params) != 0) {
        FC_LOG(OSA_LOG_ERR,
               p->k->face ? "setCompareParams error %d\n"
                          : "setCompareParams: Fail [%d], goto _err_exit\n",
               -1);
        return -1;
    }
    p->ready.store(true, std::memory_order_release);
    return 0;
}

// The clients, the request queue, the cascade node {0, scene} and the database thread, then the
// comparison plug-in.
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<Fc>(f);
    p->k = f->mod == &kFcModule ? &kFace : &kWs;
    const Kind& k = *p->k;
    auto fail = [&](const char* msg) {
        FC_LOG(OSA_LOG_ERR, "%s", msg);
        if (k.face)
            FC_LOG(OSA_LOG_ERR, "err out %s\n", "WKFL_fcCreate");
        else
            FC_LOG(OSA_LOG_INFO, "%s error\n", "WKFL_wsFcCreate");
        return -1;
    };
    p->clients = new (std::nothrow) Client[k.clients];
    if (p->clients == nullptr)
        return fail(k.face ? "OSA_memCalloc pAlgInfo failed\n"
                           : "Parameter [pObj->pAlgInfo] is Null, goto _err_exit\n");
    for (uint32_t i = 0; i < k.clients; ++i) {
        Client& c = p->clients[i];
        c.scene = c.chn = c.state = 0;
        c.head.next = c.head.prev = &c.head;
        if (OSA_mutexCreate(0, &c.lock) != 0) {
            c.lock = nullptr;
            if (k.face)
                FC_LOG(OSA_LOG_ERR, "OSA_mutexCreate error\n");
            else
                FC_LOG(OSA_LOG_ERR, "OSA_mutexCreate: Fail [%d], print only\n", -1);
        }
        c.changed.store(0);
    }
    OSA_QueAttrs qa{};
    qa.maxElems = kSceneMax;
    if (OSA_queCreate(&qa, &p->requests) != 0) {
        p->requests = nullptr;
        return fail(k.face ? "QUE Create failed\n" : "OSA_queCreate: Fail [-1], goto _err_exit\n");
    }
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{0, k.scene};
    cp.recvCb = transCb;
    cp.recvUser = p;
    if (UTILS_CascadeCreate(&cp, &p->node) != 0) {
        p->node = nullptr;
        FC_LOG(OSA_LOG_ERR,
               k.face ? "UTILS_CascadeCreate error\n" : "UTILS_CascadeCreate: Fail [-1], return\n");
        return fail(k.face ? "face_fc_transInit failed\n"
                           : "WKFL_wsFcTransInit: Fail [-1], goto _err_exit\n");
    }
    p->stop.store(false);
    const int thr = WKFL_frameThread(
        dbThread, p, k.face ? "face_fc_dbProcess" : "WKFL_WsFcDbProcess", &p->dbThread);
    if (thr != 0) {
        p->dbThread = nullptr;
        char line[64];
        std::snprintf(line, sizeof line,
                      k.face ? "OSA_thrCreateEx failed, status=%d!\n"
                             : "OSA_thrCreateEx: Fail [%d], goto _err_exit\n",
                      thr);
        return fail(line);
    }
    if (algInit(p) != 0)
        return fail(k.face ? "face_fc_algInit failed\n"
                           : "WKFL_wsFcInit: Fail [-1], goto _err_exit\n");
    return 0;
}

int configKeeper(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* p = wkfl::as<Fc>(f);
    if (p->handle == nullptr) {
        FC_LOG(p->k->face ? OSA_LOG_WARN : OSA_LOG_ERR,
               p->k->face ? "fc workflow has not init!\n"
                          : "Parameter [pWkflObj->pFcHandle] is Null, return\n");
        return -1;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    FC_LOG(OSA_LOG_INFO, "%s, cmd: %s\n", p->k->face ? "WKFL_fcConfig" : "WKFL_wsFcConfig", t);
    if (p->k->face && hdr->tag == 0x100001u) {
        FC_LOG(OSA_LOG_INFO, "in %s\n", "WKFL_fcConfig");
        return 0;
    }
    int rc = 0;
    OSA_mutexLock(p->f.lock);
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'):
            if (len >= 4) p->enable.store(wkfl::bodyOf<uint32_t>(b, len));
            break;
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (len >= 4) {
                if (p->k->face)
                    faceLoad(p, b, len);
                else if (len >= 24)
                    wsLoad(p, b, len);
            }
            break;
        case IVF_TAG('I', 'S', 'C', 'E'):
            rc = len >= 4 ? setCompareScene(p, b, len) : -1;
            if (rc != 0)
                FC_LOG(OSA_LOG_ERR,
                       p->k->face ? "face_fc_setCompareScene error\n"
                                  : "WKFL_wsFcSetCompareScene: Fail [%d], print only\n",
                       rc);
            break;
        default:
            FC_LOG(OSA_LOG_INFO,
                   p->k->face ? "Unsupport cmd type(%s) for FC!\n" : "%s, unsupport cmd: %s\n",
                   p->k->face ? t : "WKFL_wsFcConfig", t);
            rc = -1;
            break;
    }
    OSA_mutexUnlock(p->f.lock);
    return rc;
}

// The keepers take no frames and give no results.
int noFrame(WKFL_FRAME*, const WKFL_FRAME_REC*) {
    return 0;
}
int noResult(WKFL_FRAME*, void*, int32_t) {
    return 0;
}

// The two keepers differ only in their kind (Kind) and texts.
const WKFL_MODULE kWsFcModule = {
    .k = {"wsFc", "%s_%u", kMagicWs, 1, "", -1, "Parameter [pObj] is Null, return\n",
          "Parameter [pObj] is Null, return\n"},
    .logSource = kWs.source,
    .alloc = wkfl::allocOf<Fc>,
    .free = wkfl::freeOf<Fc>,
    .nullParam = wkfl::err("Parameter [pObj] is Null, return\n"),
    .nullHandle = wkfl::err("Parameter [pObj] is Null, return\n"),
    .noObject = wkfl::err("Parameter [pObj] is Null, return\n"),
    .noLock =
        wkfl::err("OSA_mutexCreate: Fail [-1], goto _err_exit\n").then("WKFL_wsFcCreate error\n"),
    .pdByChannel = false,
    .svcCfg =
        wkfl::err("ANLS_svcCfgGet: Fail [-1], goto _err_exit\n").then("WKFL_wsFcCreate error\n"),
    .pdCfg =
        wkfl::err("ANLS_pdCfgGetInfo: Fail [-1], goto _err_exit\n").then("WKFL_wsFcCreate error\n"),
    .setup = setup,
    .created = wkfl::info("WKFL_wsFcCreate accomplish\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .deleted = wkfl::info("WKFL_wsFcDelete accomplish\n"),
    .nullMsg = wkfl::err("Parameter [pParam] is Null, return\n"),
    .command = configKeeper,
    .cfgLocked = false,
    .feed = noFrame,
    .result = noResult,
    .resultSize = 100,
    .configCheck = {wkfl::err("Parameter [hWkf] is Null, return\n"), {}},
    .cpuMask = 0x2,
    .inputs = 0,
};

const WKFL_MODULE kFcModule = {
    .k = {"fc", "%s_%u", kMagicFace, 1, "", -1, "param invaild\n", "param invaild\n"},
    .logSource = kFace.source,
    .alloc = wkfl::allocOf<Fc>,
    .free = wkfl::freeOf<Fc>,
    .nullParam = wkfl::err("Parameter [pObj] is Null, return\n"),
    .nullHandle = wkfl::err("Parameter [pObj] is Null, return\n"),
    .noObject = wkfl::err("Fatal err: create ivs object failed\n"),
    .noLock = wkfl::err("OSA_mutexCreate hWkflMutex error\n").then("err out WKFL_fcCreate\n"),
    .pdByChannel = false,
    .pdScene = 31,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed \n").then("face_fc_transInit failed\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo error\n").then("err out WKFL_fcCreate\n"),
    .setup = setup,
    .created = wkfl::info("out WKFL_fcCreate\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .keptLine = wkfl::err("WKFL_fdDeInit failed\n"),
    .deleted = wkfl::info("out WKFL_fcDelete\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .command = configKeeper,
    .cfgLocked = false,
    .feed = noFrame,
    .result = noResult,
    .resultSize = 100,
    .cpuMask = 0x2,
    .inputs = 0,
};

}  // namespace

extern "C" {

const WkfBox* WKFL_wsFcRow(void) {
    return wkfl::rowOf<kWsFcModule>();
}

const WkfBox* WKFL_fcRow(void) {
    return wkfl::rowOf<kFcModule>();
}

}  // extern "C"
