// The feature compare object: scene 35 on a node of its own, the Fc service behind it, every
// operation a locked forward. One primary instance per process, shared by reference count.
// No extra per-channel instances are made: they would follow a 16-bit per-channel entry of the
// general product configuration, which that record does not hold (nor a key for its
// multi-instance flag), so there is nothing to build them from or to hand the library loads on to.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/CompareService.h"
#include "app/anls/FeatureCompare.h"
#include "app/anls/SceneNode.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"

namespace {

using anls::Cmd;

struct FtcmpPriv {
    std::atomic<uint32_t> refCount{1};
    std::mutex mutex;
    anls::CSceneNode scene;
    FeatureCompareDesc desc{};
    FeatureCompare* service() const { return static_cast<FeatureCompare*>(scene.service()); }
};

struct FtcmpObject {
    FeatureCompare table;
    FtcmpPriv priv;
};

struct Instances {
    std::mutex lock;
    FtcmpObject* primary = nullptr;
    bool pdRead = false;
    uint32_t coprocFlag = 0;  // of the configuration copy read with the first object
};

Instances& instances() {
    static Instances i;
    return i;
}

FtcmpPriv* privOf(FeatureCompare* thiz) {
    return anls::tablePriv<FtcmpPriv>(thiz);
}

constexpr anls::CSceneNode::Release releaseService = anls::releaseTable<FeatureCompare>;

template <typename Fn, typename... Args>
int forward(FeatureCompare* thiz, Fn FeatureCompare::*word, const char* failText, Args... args) {
    FtcmpPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    std::lock_guard<std::mutex> lock(p->mutex);
    FeatureCompare* svc = p->service();
    if (svc == nullptr || svc->*word == nullptr) return 0;
    int rc = (svc->*word)(svc, args...);
    if (rc != 0) ANLS_ERR(failText, static_cast<int>(p->scene.algType()));
    return rc;
}

int ftGetCompareCaps(FeatureCompare* t, void* caps) {
    ANLS_DBG("in %s\n", "FTCMP_getCompareCaps");
    int rc =
        forward(t, &FeatureCompare::getCompareCaps, "failed to getCompareCaps (alg:%d)\n", caps);
    ANLS_DBG("out %s\n", "FTCMP_getCompareCaps");
    return rc;
}
int ftSetCompareParams(FeatureCompare* t, const void* a) {
    return forward(t, &FeatureCompare::setCompareParams, "failed to setCompareParams (alg:%d)\n",
                   a);
}
int ftSetFeaturedb(FeatureCompare* t, const void* a, uint32_t b) {
    return forward(t, &FeatureCompare::setFeaturedb, "failed to setFeaturedb (alg:%d)\n", a, b);
}
int ftExecuteFeaturedb(FeatureCompare* t, uint32_t a, uint32_t b, const void* r, uint32_t n) {
    ANLS_DBG("in %s\n", "FTCMP_executeFeaturedb");
    return forward(t, &FeatureCompare::executeFeaturedb, "failed to executeFeaturedb (alg:%d)\n", a,
                   b, r, n);
}
int ftFeatureCompare(FeatureCompare* t, const void* a, uint32_t b, void* c, uint32_t d) {
    return forward(t, &FeatureCompare::featureCompare, "failed to featureCompare (alg:%d)\n", a, b,
                   c, d);
}
int ftGetChipInfo(FeatureCompare* t, void* a) {
    return forward(t, &FeatureCompare::getChipInfo, "failed to getChipInfo (alg:%d)\n", a);
}
int ftStopCompare(FeatureCompare* t, const void* a, uint32_t b) {
    return forward(t, &FeatureCompare::stopCompare, "failed to stopCompare (alg:%d)\n", a, b);
}
int ftFeatureCompareSync(FeatureCompare* t, const void* a, void* b, uint32_t c, void* d) {
    return forward(t, &FeatureCompare::featureCompareSync,
                   "failed to featureCompareSync (alg:%d)\n", a, b, c, d);
}
int ftSetFeaturedbScene(FeatureCompare* t, const void* s, uint32_t n) {
    ANLS_DBG("in %s\n", "FTCMP_setFeaturedbScene");
    return forward(t, &FeatureCompare::setFeaturedbScene, "failed to featureCompareSync (alg:%d)\n",
                   s, n);
}

int enable(FtcmpPriv* p, uint32_t on) {
    std::lock_guard<std::mutex> lock(p->mutex);
    Cmd<uint32_t> msg;
    msg.body = on;
    int rc = anls::cmdExecute(p->scene.node(), IVF_TAG('I', 'V', 'E', 'N'), &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(IVEN) failed!\n");
        return -1;
    }
    if (msg.hdr.result != 0) {
        ANLS_ERR("fail to nodeExecute for error ack status %d\n", msg.hdr.result);
        return -1;
    }
    return 0;
}

// Switch the compare node's input on before a one-shot compare and off after it.
int FTCMP_start(FtcmpPriv* p) {
    ANLS_DBG("in %s, line %d\n", "FTCMP_start", __LINE__);
    return enable(p, 1);
}
int FTCMP_stop(FtcmpPriv* p) {
    return enable(p, 0);
}

// Enable, compare, disable. The comparison's own result is returned: a comparison that failed is
// not reported as a success.
int ftFeatureCompareSyncOnce(FeatureCompare* t, const void* a, uint32_t* count, void* results) {
    FtcmpPriv* p = privOf(t);
    if (p == nullptr) return -1;
    int rc = FTCMP_start(p);
    int cmp = -1;
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(p->mutex);
        FeatureCompare* svc = p->service();
        cmp = svc == nullptr || svc->featureCompareSyncOnce == nullptr
                  ? 0
                  : svc->featureCompareSyncOnce(svc, a, count, results);
        if (cmp != 0)
            ANLS_ERR("failed to featureCompareSync (alg:%d)\n",
                     static_cast<int>(p->scene.algType()));
    }
    int stop = FTCMP_stop(p);
    if (rc != 0 || stop != 0) {
        ANLS_ERR("FTCMP_start error\n");
        return -1;
    }
    return cmp;
}

int FTCMP_nodeEvtHandler(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr) {
    auto* p = static_cast<FtcmpPriv*>(user);
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (p == nullptr || cmd == nullptr || hdr == nullptr || hdr->length < sizeof(IVF_CMD_HDR))
        return -1;
    if (cmd->tag != SI_TAG_IRST) return 0;
    if (cmd->bodyLen > hdr->length - sizeof(IVF_CMD_HDR)) {
        ANLS_ERR("result message of %u bytes refused\n", cmd->bodyLen);
        return -1;
    }
    std::lock_guard<std::mutex> scene(p->scene.sceneLock());
    FeatureCompare* svc = p->service();
    if (p->scene.algType() == 255 || svc == nullptr) {
        ANLS_WARN("No algType !\n");
        return -1;
    }
    if (svc->priv == nullptr) {
        ANLS_ERR("pData is NULL!\n");
        return -1;
    }
    auto* head = static_cast<CMP_SVC_HEAD*>(svc->priv);
    if (head->onResult == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (head->onResult(svc, cmd + 1, cmd) != 0) {
        ANLS_ERR("[%d] getPacket error!\n", static_cast<int>(p->scene.channel()));
        return -1;
    }
    ANLS_DBG("out %s, line %d\n", "FTCMP_nodeEvtHandler", __LINE__);
    return 0;
}

void destroy(FtcmpObject* o) {
    if (o == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(o->priv.mutex);
        int32_t code = 0;
        if (o->priv.scene.algType() != 255) o->priv.scene.remove(true, releaseService, &code);
    }
    o->priv.scene.deinit();
    delete o;
}

// Sets the compare scene on the node; a refusal or a missing coprocessor fails the creation.
int FTCMP_setScene(FtcmpPriv& p, uint32_t channel, uint32_t coprocFlag) {
    int32_t code = 0;
    int rc = anls::CSceneNode::kFailed;
    if (anls::checkCoprocessor(coprocFlag, "FTCMP_setScene") == 0) {
        ANLS_INFO("FTCMP set [%d] scene->type:%u\n", static_cast<int>(channel), FTCMP_SCENE);
        std::lock_guard<std::mutex> lock(p.mutex);
        rc = p.scene.create(FTCMP_SCENE, true, &code);
    }
    if (rc != anls::CSceneNode::kOk) {
        if (rc == anls::CSceneNode::kRefused)
            ANLS_ERR("fail to set face compare scene, ret:%d\n", code);
        ANLS_ERR("FTCMP_setScene error\n");
        return -1;
    }
    return 0;
}

FtcmpObject* do_createFeatureCompare(const FeatureCompareDesc* desc, uint32_t coprocFlag) {
    auto* o = new (std::nothrow) FtcmpObject();
    if (o == nullptr) {
        ANLS_ASSERT_LOG();
        return nullptr;
    }
    FtcmpPriv& p = o->priv;
    p.desc = *desc;
    if (p.scene.init(desc->channel, &p, FTCMP_nodeEvtHandler) != 0) {
        ANLS_ASSERT_LOG();
        delete o;
        return nullptr;
    }
    FeatureCompare& t = o->table;
    t.priv = &p;
    t.getCompareCaps = ftGetCompareCaps;
    t.setCompareParams = ftSetCompareParams;
    t.setFeaturedb = ftSetFeaturedb;
    t.executeFeaturedb = ftExecuteFeaturedb;
    t.featureCompare = ftFeatureCompare;
    t.getChipInfo = ftGetChipInfo;
    t.stopCompare = ftStopCompare;
    t.featureCompareSync = ftFeatureCompareSync;
    t.setFeaturedbScene = ftSetFeaturedbScene;
    t.featureCompareSyncOnce = ftFeatureCompareSyncOnce;
    if (FTCMP_setScene(p, desc->channel, coprocFlag) != 0) {
        p.scene.deinit();
        delete o;
        return nullptr;
    }
    return o;
}

}  // namespace

extern "C" int createFeatureCompare(const FeatureCompareDesc* desc, FeatureCompare** out) {
    ANLS_DBG("in %s\n", "createFeatureCompare");
    if (desc == nullptr || out == nullptr) {
        ANLS_ERR("input invalid!\n");
        return -1;
    }
    Instances& in = instances();
    std::lock_guard<std::mutex> lock(in.lock);
    if (!in.pdRead) {
        ANLS_PD_INFO info{};
        if (ANLS_pdCfgGetInfo(&info, nullptr) != 0) {
            ANLS_ASSERT_LOG();
            return -1;
        }
        in.pdRead = true;
        in.coprocFlag = info.coprocFlag;
    }
    if (in.primary != nullptr) {
        in.primary->priv.refCount.fetch_add(1);
    } else {
        in.primary = do_createFeatureCompare(desc, in.coprocFlag);
        if (in.primary == nullptr) {
            ANLS_ERR("do_createFeatureCompare error chn[%d]\n", static_cast<int>(desc->channel));
            return -1;
        }
    }
    *out = &in.primary->table;
    ANLS_DBG("out %s\n", "createFeatureCompare");
    return 0;
}

extern "C" int FTCMP_releaseAll(void) {
    {
        Instances& in = instances();
        std::lock_guard<std::mutex> lock(in.lock);
        destroy(in.primary);
        in.primary = nullptr;
        in.pdRead = false;
    }
    return anls::releaseWsCompare();
}
