// The feature-compare service ("Fc"): loads feature libraries and their scenes into the
// feature-compare workflow and runs synchronous comparisons, waiting a bounded time for the
// workflow's result message.
#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/CompareService.h"
#include "app/anls/FeatureCompare.h"
#include "app/anls/FeatureService.h"
#include "app/dsp/anls_cfg.h"
#include "app/workflows/workflow_fc.h"

namespace {

using anls::Cmd;

constexpr uint32_t kCapsTag = 0x00100001u;
constexpr uint32_t kIscn = IVF_TAG('I', 'S', 'C', 'N');
constexpr uint32_t kStoredMax = 12 + 64 * FC_RESULT_MAX;  // 8140
constexpr int32_t kWaitMs = 30000;

/* The bodies are the face keeper's of app/workflows/workflow_fc.h. */
using FcDbBody = FcFaceDbBody;
struct FcBatchMsg {
    IVF_CMD_HDR hdr;
    FcChunkBody body;
};
static_assert(offsetof(FcBatchMsg, body) == sizeof(IVF_CMD_HDR), "chunk body after the header");
static_assert(kFcChunkBatch == FC_BATCH && kFcChunkFeatureMax == FC_FEATURE_BYTES &&
                  kFcFaceScenesMax == FC_SCENES_MAX + 1,
              "the keeper's bounds");

struct FcPriv {
    CMP_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    anls::CAnswerWait answer;
    uint8_t result[kStoredMax] = {};
    bool resultValid = false;
    bool batched = false;
    FcBatchMsg* batch = nullptr;
    FeatureCompare table{};
};

FcPriv* privOf(FeatureCompare* thiz) {
    return anls::privLogged<FcPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

int fcRelease(FeatureCompare* thiz) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    p->answer.deinit();
    OSA_memUFree(p->batch);
    delete p;
    return 0;
}

int fcZero(FeatureCompare*, const void*) {
    return 0;
}

int fcGetCompareCaps(FeatureCompare* thiz, void*) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_DBG("in %s\n", "FC_getCompareCaps");
    Cmd<uint32_t> msg;
    int rc = anls::cmdPost(p->node, kCapsTag, &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(caps) failed!\n");
    ANLS_DBG("out %s\n", "FC_getCompareCaps");
    return rc;
}

int execDb(FcPriv* p, Cmd<FcDbBody>& msg, uint32_t bodyLen) {
    int rc = anls::cmdExecute(p->node, kIscn, &msg, bodyLen);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(ISCN) command %u failed!\n", msg.body.command);
    return rc;
}

int fcSetFeaturedb(FeatureCompare* thiz, const void* db, uint32_t value) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<FcDbBody> msg;
    msg.body.setDb.command = 1;
    msg.body.setDb.db = reinterpret_cast<uintptr_t>(db);
    msg.body.setDb.value = value;
    return execDb(p, msg, sizeof msg.body);
}

int fcExecuteDirect(FeatureCompare* thiz, uint32_t a, uint32_t b, const void* records,
                    uint32_t count) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<FcDbBody> msg;
    FcFaceLoad& l = msg.body.load;
    l.command = 2;
    l.opType = a;
    l.dbId = b;
    l.entries = reinterpret_cast<uintptr_t>(records);
    l.count = count;
    return execDb(p, msg, sizeof msg.body);
}

int fcExecuteBatched(FeatureCompare* thiz, uint32_t a, uint32_t b, const void* records,
                     uint32_t count) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count != 0 && records == nullptr) {
        ANLS_ERR("%u records without a list\n", count);
        return -1;
    }
    Cmd<FcDbBody> first;
    first.body.begin.command = 4;
    first.body.begin.opType = a;
    first.body.begin.dbId = b;
    first.body.begin.featureNum = count;
    execDb(p, first, 2056);
    const auto* rec = static_cast<const FcFeatureRecord*>(records);
    FcBatchMsg* m = p->batch;
    int rc = 0;
    for (uint32_t base = 0; base < count; base += FC_BATCH) {
        uint32_t n = count - base < FC_BATCH ? count - base : FC_BATCH;
        m->body.command = 5;
        m->body.count = n;
        uint32_t cut = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const FcFeatureRecord& r = rec[base + i];
            FcChunkEntry& d = m->body.entries[i];
            uint32_t len = r.length;
            if (len > FC_FEATURE_BYTES) {
                len = FC_FEATURE_BYTES;
                ++cut;
            }
            d.objectId = r.id;
            d.featureLen = static_cast<uint16_t>(len);
            d.flag = r.flag;
            d.reserved7 = 0;
            if (len != 0 && r.feature != nullptr) std::memcpy(d.feature, r.feature, len);
            if (len < FC_FEATURE_BYTES) std::memset(d.feature + len, 0, FC_FEATURE_BYTES - len);
            d.index = base + i;
        }
        if (cut != 0) ANLS_WARN("%u features longer than %u bytes cut\n", cut, FC_FEATURE_BYTES);
        rc = anls::cmdExecute(p->node, kIscn, m,
                              8 + n * static_cast<uint32_t>(sizeof(FcChunkEntry)));
        if (rc != 0 || m->hdr.result != 0) {
            ANLS_ERR("IVF_nodeExecute(ISCN) of %u records failed!\n", n);
            if (rc == 0) rc = m->hdr.result;
            break;
        }
    }
    return rc;
}

int fcSetFeaturedbScene(FeatureCompare* thiz, const void* scenes, uint32_t count) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_DBG("in %s\n", "FC_setFeaturedbScene");
    if (scenes == nullptr || static_cast<int32_t>(count) < 0) {
        ANLS_ERR("param error sceneNum %d\n", static_cast<int>(count));
        return -1;
    }
    if (count > FC_SCENES_MAX) {
        ANLS_ERR("sceneNum(%d) >= maxNum(%d)\n", static_cast<int>(count), FC_SCENES_MAX + 1);
        return -1;
    }
    Cmd<FcFaceSceneBody> msg;
    msg.body.count = count;
    const auto* s = static_cast<const FcSceneEntry*>(scenes);
    for (uint32_t i = 0; i < count; ++i) {
        FcFaceSceneEntry& e = msg.body.scenes[i];
        const uint8_t* v = s[i].e;
        e.enable = v[0];
        e.dbId = v[9] != 0 ? s[i].e12 : v[1];
        e.scene = v[2];
        e.chn = v[3];
        e.similarity = v[4];
        e.e6 = v[6];
        e.e7 = v[7];
        e.e8 = v[8];
        e.flag = v[10];
    }
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'E'), &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(ISCE) failed!\n");
    ANLS_DBG("out %s\n", "FC_setFeaturedbScene");
    return rc;
}

int fcCompareSyncV3(FeatureCompare* thiz, const void* a, uint32_t* count, void* results) {
    FcPriv* p = privOf(thiz);
    if (p == nullptr || count == nullptr || (results == nullptr && *count != 0)) return -1;
    ANLS_DBG("in %s\n", "FC_featureCompareSync_v3");
    Cmd<FcDbBody> msg;
    FcFaceCompare& c = msg.body.compare;
    c.command = 3;
    c.target = reinterpret_cast<uintptr_t>(a);
    c.count = *count;
    c.results = reinterpret_cast<uintptr_t>(results);
    p->answer.arm();
    if (execDb(p, msg, sizeof msg.body) != 0) return -1;
    // The workflow answers by a result message; a workflow that never answers does not park the
    // caller (who holds the compare object's mutex) for good.
    if (p->answer.wait(anls::featureWaitMs(kWaitMs)) != 0) {
        ANLS_ERR("OSA_semPend failed !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> stored(p->answer.lock());
    if (!p->resultValid) {
        ANLS_ERR("FC_featureCompareSync: the comparison result was refused\n");
        *count = 0;
        return -1;
    }
    uint32_t n = anls::readAt<uint32_t>(p->result, 8);
    if (n > *count) {
        ANLS_WARN("FC_featureCompareSync: %u results, %u asked for\n", n, *count);
        n = *count;
    }
    if (n != 0) std::memcpy(results, p->result + 12, 64ull * n);
    *count = n;
    ANLS_INFO("FC_featureCompareSync: get cmp result %d\n", static_cast<int>(n));
    ANLS_DBG("out %s\n", "FC_featureCompareSync_v3");
    return 0;
}

int fcGetResult(void* svc, void* body, void* msg) {
    auto* thiz = static_cast<FeatureCompare*>(svc);
    FcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    uint32_t len = 0;
    const uint8_t* r = anls::featureResult(body, msg, &len);
    std::lock_guard<std::mutex> lock(p->answer.lock());
    if (!p->answer.accept()) return 0;
    p->resultValid = false;
    if (r != nullptr && len >= 12) {
        uint32_t count = anls::readAt<uint32_t>(r, 8);
        uint64_t bytes = 64ull * count;
        ANLS_INFO("FC_getResult: get cmp result %d dataLen=%d \n", static_cast<int>(count),
                  static_cast<int>(bytes + 12));
        if (bytes > 64ull * FC_RESULT_MAX || bytes + 12 > len) {
            ANLS_ERR("FC_getResult: %u results do not fit (room %u, message %u bytes)\n", count,
                     FC_RESULT_MAX, len);
        } else {
            std::memcpy(p->result, r, static_cast<size_t>(bytes) + 12);
            p->resultValid = true;
        }
    }
    if (p->answer.post() != 0) {
        ANLS_ERR("OSA_semPost error\n");
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int FTAL_featureCompareCreate(void* node, void** object, void*) {
    ANLS_DBG("in %s\n", "FTAL_featureCompareCreate");
    if (node == nullptr || object == nullptr) return -1;
    auto* p = new (std::nothrow) FcPriv();
    if (p == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    ANLS_PD_INFO info{};
    if (p->answer.init() != 0 || ANLS_pdCfgGetInfo(&info, nullptr) != 0) {
        ANLS_ASSERT_LOG();
        p->answer.deinit();
        delete p;
        return -1;
    }
    p->batched = info.featureCmpMode != 0;
    if (p->batched) {
        p->batch = static_cast<FcBatchMsg*>(OSA_memUCallocAlign(sizeof(FcBatchMsg), 0));
        if (p->batch == nullptr) {
            ANLS_ASSERT_LOG();
            p->answer.deinit();
            delete p;
            return -1;
        }
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = fcGetResult;
    FeatureCompare& t = p->table;
    t.priv = p;
    t.release = fcRelease;
    t.getCompareCaps = fcGetCompareCaps;
    t.setCompareParams = fcZero;
    t.setFeaturedb = fcSetFeaturedb;
    t.executeFeaturedb = p->batched ? fcExecuteBatched : fcExecuteDirect;
    t.setFeaturedbScene = fcSetFeaturedbScene;
    t.featureCompareSyncOnce = fcCompareSyncV3;
    ANLS_INFO("fc create success!\n");
    ANLS_DBG("out %s\n", "FTAL_featureCompareCreate");
    *object = &t;
    return 0;
}
