// The work-suit compare object: the caller's scene on a node of its own, the Wsfc service behind
// it, two locked forwards. One object per process, shared by reference count.
#include <atomic>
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

// Keeps one compare object for the whole process: createFeatureCompare_Ex builds it on the first
// call and hands the same table to later callers, until releaseWsCompare takes it down. A table
// call goes to the matching function of the service that the scene holds, under the object's
// mutex. Creation and release run under the instance lock and take the object's mutex inside it,
// so that order must be kept. Messages from the node arrive in WSCMP_nodeEvtHandler, which checks
// the state but passes nothing on.
struct WscmpPriv {
    std::atomic<uint32_t> refCount{1};
    std::mutex mutex;
    anls::CSceneNode scene;
    WsCompareDesc desc{};
    WsCompare* service() const { return static_cast<WsCompare*>(scene.service()); }
};

struct WscmpObject {
    WsCompare table;
    WscmpPriv priv;
};

struct Instance {
    std::mutex lock;
    WscmpObject* object = nullptr;
    // False until the configuration has been read, and again after a release, so the next creation
    // reads it afresh.
    bool pdRead = false;
    uint32_t coprocFlag = 0;  // of the configuration copy read with the object
};

Instance& instance() {
    static Instance i;
    return i;
}

WscmpPriv* privOf(WsCompare* thiz) {
    return anls::tablePriv<WscmpPriv>(thiz);
}

constexpr anls::CSceneNode::Release releaseService = anls::releaseTable<WsCompare>;

// With no service, or one lacking the function, the call returns 0, so 0 does not prove that
// anything was executed. The mutex keeps releaseWsCompare from removing the service during the
// call.
int WSCMP_executeFeaturedb(WsCompare* thiz, uint32_t a, uint32_t b, const void* records,
                           int32_t count) {
    WscmpPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_DBG("in %s\n", "WSCMP_executeFeaturedb");
    std::lock_guard<std::mutex> lock(p->mutex);
    WsCompare* svc = p->service();
    if (svc == nullptr || svc->executeFeaturedb == nullptr) return 0;
    int rc = svc->executeFeaturedb(svc, a, b, records, count);
    if (rc != 0)
        ANLS_ERR("failed to executeFeaturedb (alg:%d)\n", static_cast<int>(p->scene.algType()));
    return rc;
}

// Answers like WSCMP_executeFeaturedb: 0 when there is nobody to forward to, otherwise the
// service's own code.
int WSCMP_setFeaturedbScene(WsCompare* thiz, const void* scenes, uint32_t count) {
    WscmpPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_DBG("in %s\n", "WSCMP_setFeaturedbScene");
    std::lock_guard<std::mutex> lock(p->mutex);
    WsCompare* svc = p->service();
    if (svc == nullptr || svc->setFeaturedbScene == nullptr) return 0;
    int rc = svc->setFeaturedbScene(svc, scenes, count);
    if (rc != 0)
        ANLS_ERR("failed to featureCompareSync (alg:%d)\n", static_cast<int>(p->scene.algType()));
    return rc;
}

// This workflow's results are not delivered through the object.
int WSCMP_nodeEvtHandler(uint32_t, void* user, void* payload, IVF_MSG_HDR*) {
    auto* p = static_cast<WscmpPriv*>(user);
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (p == nullptr || cmd == nullptr || cmd->tag != SI_TAG_IRST) return 0;
    // This is the scene's own lock, not the object's mutex that the forwards hold.
    std::lock_guard<std::mutex> scene(p->scene.sceneLock());
    WsCompare* svc = p->service();
    if (p->scene.algType() == 255 || svc == nullptr) {
        ANLS_WARN("No algType !\n");
        return -1;
    }
    if (svc->priv == nullptr) {
        ANLS_ERR("pData is NULL!\n");
        return -1;
    }
    ANLS_DBG("out %s, line %d\n", "WSCMP_nodeEvtHandler", __LINE__);
    return 0;
}

// The object's scene: the coprocessor rule, then the service of the scene (255: none). A new
// object has no scene yet, so there is nothing to take down first.
int WSCMP_setScene(WscmpPriv& p, uint32_t coprocFlag, uint32_t channel, uint32_t sceneType) {
    // A coprocessor that is not ready is the configuration's, not a broken invariant.
    if (anls::checkCoprocessor(coprocFlag, "WSCMP_setScene") != 0) return -1;
    ANLS_INFO("WSCMP set [%d] scene->type:%u\n", static_cast<int>(channel), sceneType);
    std::lock_guard<std::mutex> l(p.mutex);
    // A new scene reports 255, so a request for type 255 ends here with 0 and leaves the object
    // without a service.
    if (sceneType == p.scene.algType()) return 0;
    int32_t code = 0;
    if (p.scene.create(sceneType, false, &code) != anls::CSceneNode::kOk) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int createFeatureCompare_Ex(const WsCompareDesc* desc, WsCompare** out) {
    ANLS_DBG("in %s\n", "createFeatureCompare_Ex");
    if (desc == nullptr || out == nullptr) {
        ANLS_ERR("input invalid!\n");
        return -1;
    }
    Instance& in = instance();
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
    // Later callers share the first object as it stands: their desc is checked for null, but its
    // channel and scene type are not used.
    if (in.object != nullptr) {
        in.object->priv.refCount.fetch_add(1);
        *out = &in.object->table;
        return 0;
    }
    auto* o = new (std::nothrow) WscmpObject();
    if (o == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    WscmpPriv& p = o->priv;
    p.desc = *desc;
    // The handler gets &p back as its user argument. A failed init is followed by no deinit; once
    // init has succeeded, the failure path below must call deinit before the delete.
    if (p.scene.init(desc->channel, &p, WSCMP_nodeEvtHandler) != 0) {
        ANLS_ASSERT_LOG();
        delete o;
        return -1;
    }
    o->table.priv = &p;
    o->table.executeFeaturedb = WSCMP_executeFeaturedb;
    o->table.setFeaturedbScene = WSCMP_setFeaturedbScene;
    if (WSCMP_setScene(p, in.coprocFlag, desc->channel, desc->sceneType) != 0) {
        ANLS_ERR("WSCMP_SetScene error\n");
        ANLS_ERR("do_createFeatureCompare error chn[%d]\n", static_cast<int>(desc->channel));
        p.scene.deinit();
        delete o;
        return -1;
    }
    // Stored only after the scene is set, so a failed creation leaves no half-built object for the
    // next caller.
    in.object = o;
    *out = &o->table;
    ANLS_DBG("out %s\n", "createFeatureCompare_Ex");
    return 0;
}

namespace anls {

int releaseWsCompare() {
    Instance& in = instance();
    std::lock_guard<std::mutex> lock(in.lock);
    WscmpObject* o = in.object;
    in.object = nullptr;
    in.pdRead = false;
    if (o == nullptr) return 0;
    {
        // This block ends before the delete because the mutex is a member of o and must be
        // unlocked when it is destroyed. Type 255 means there is no service to remove.
        std::lock_guard<std::mutex> l(o->priv.mutex);
        int32_t code = 0;
        if (o->priv.scene.algType() != 255) o->priv.scene.remove(false, releaseService, &code);
    }
    o->priv.scene.deinit();
    delete o;
    return 0;
}

}  // namespace anls
