// The feature analyser: a slim sibling of the video analyser on the pseudo channel 100. It
// creates the picture service of its scene in the scheduling core, forwards the library servers'
// calls to the feature service object under its own mutex and hands the workflow's answers, on
// the node's thread, to that service.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureService.h"
#include "app/anls/SceneNode.h"
#include "app/anls/VideoAnalyse.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf_debug.h"

namespace {

using anls::Cmd;

struct FtalPriv {
    std::atomic<uint32_t> refCount{1};
    std::mutex mutex;  // serialises the operations of this object
    anls::CSceneNode scene;
    FeatureAnalyseDesc desc{};
    uint8_t key = 0;
    FeatureAnalyser* service() const { return static_cast<FeatureAnalyser*>(scene.service()); }
    int printLevel = 0;
    char consoleName[32] = {};
};

struct FtalObject {
    FeatureAnalyser table;
    FtalPriv priv;
};

// The instances of the process: the shared one and the keyed slots.
struct Instances {
    std::mutex lock;
    FtalObject* shared = nullptr;
    uint8_t keys[FTAL_KEYED_MAX] = {};
    FtalObject* keyed[FTAL_KEYED_MAX] = {};
    bool pdRead = false;
    uint32_t coprocFlag = 0;  // of the configuration copy read with the first object
};

Instances& instances() {
    static Instances i;
    return i;
}

FtalPriv* privOf(FeatureAnalyser* thiz) {
    return anls::tablePriv<FtalPriv>(thiz);
}

constexpr anls::CSceneNode::Release releaseService = anls::releaseTable<FeatureAnalyser>;

int FTAL_setScene(FeatureAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) return -1;
    FtalPriv* p = static_cast<FtalPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    uint32_t coprocFlag;
    {
        std::lock_guard<std::mutex> lock(instances().lock);
        coprocFlag = instances().coprocFlag;
    }
    if (anls::checkCoprocessor(coprocFlag, "FTAL_setScene") != 0) return -1;
    uint32_t type = anls::readAt<uint8_t>(scene, 0);
    ANLS_INFO("%s set [%d] scene->type:%u\n", "FTAL_setScene", static_cast<int>(p->key), type);
    std::lock_guard<std::mutex> lock(p->mutex);
    if (type != p->scene.algType()) {
        int32_t code = 0;
        if (p->scene.algType() != ANLS_SCENE_NONE &&
            p->scene.remove(false, releaseService, &code) != anls::CSceneNode::kOk) {
            ANLS_ASSERT_LOG();
            return -1;
        }
        if (type != ANLS_SCENE_NONE) {
            int rc = p->scene.create(type, false, &code);
            if (rc == anls::CSceneNode::kFailed) return -1;
            // A refused scene is reported as done, as this object's callers expect.
            if (rc == anls::CSceneNode::kRefused) {
                ANLS_ERR("Create feature extract scene failed !!!\n");
                return 0;
            }
        }
    }
    FeatureAnalyser* svc = p->service();
    if (svc != nullptr && svc->setScene != nullptr && svc->setScene(svc, scene) != 0)
        ANLS_ERR("pAnalysers[%u] setScene error!!!\n", static_cast<unsigned>(p->key));
    return 0;
}

int ftalRun(FeatureAnalyser* thiz, bool start) {
    FtalPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_INFO(start ? "[FeatureAnalyse_Start]!\n" : "[FeatureAnalyse_Stop]!\n");
    std::lock_guard<std::mutex> lock(p->mutex);
    Cmd<uint32_t> msg;
    msg.body = start ? 1 : 0;
    int rc = anls::cmdExecute(p->scene.node(), IVF_TAG('I', 'V', 'E', 'N'), &msg, sizeof msg.body);
    if (rc != 0)
        ANLS_ERR("IVF_nodeExecute(IVEN) failed!\n");
    else if (msg.hdr.result != 0)
        ANLS_ERR("fail to nodeExecute for error ack status %d\n", msg.hdr.result);
    FeatureAnalyser* svc = p->service();
    int (*run)(FeatureAnalyser*) = svc == nullptr ? nullptr : (start ? svc->start : svc->stop);
    if (run == nullptr) {
        ANLS_ERR(start ? "pPriv->pAnalyser->start is NULL\n" : "pPriv->pAnalyser->stop is NULL\n");
        return -1;
    }
    rc = run(svc);
    if (rc != 0)
        ANLS_ERR("failed to start pAnalyser (alg:%d)\n", static_cast<int>(p->scene.algType()));
    if (svc->getCaps == nullptr) {
        ANLS_ERR("pPriv->pAnalyser->getCaps is NULL\n");
        return -1;
    }
    FeatureCaps caps{};
    rc = svc->getCaps(svc, &caps);
    if (rc != 0) {
        ANLS_ERR("failed to getFeatureInfo (alg:%d)\n", static_cast<int>(p->scene.algType()));
        return rc;
    }
    if (caps.pauseVideo != 0) ANLS_enableAllAnalysers(start ? 1 : 0);
    return rc;
}

int ftalStart(FeatureAnalyser* thiz) {
    return ftalRun(thiz, true);
}
int ftalStop(FeatureAnalyser* thiz) {
    return ftalRun(thiz, false);
}

// Forwards one call to the service word under the mutex.
template <typename Fn, typename... Args>
int forward(FeatureAnalyser* thiz, Fn FeatureAnalyser::*word, int absent, const char* absentText,
            const char* failText, Args... args) {
    FtalPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    std::lock_guard<std::mutex> lock(p->mutex);
    FeatureAnalyser* svc = p->service();
    if (svc == nullptr || svc->*word == nullptr) {
        if (absentText != nullptr) ANLS_ERR("%s", absentText);
        return absent;
    }
    int rc = (svc->*word)(svc, args...);
    if (rc != 0) ANLS_ERR(failText, static_cast<int>(p->scene.algType()));
    return rc;
}

int FTAL_processImage(FeatureAnalyser* t, const void* req, void* out) {
    return forward(t, &FeatureAnalyser::processImage, -1, nullptr,
                   "failed to processimg (alg:%d)\n", req, out);
}
int ftalSendImage(FeatureAnalyser* t, void* a) {
    return forward(t, &FeatureAnalyser::sendImage, 0, nullptr, "failed to sndimg (alg:%d)\n", a);
}
int FTAL_getFeatureInfo(FeatureAnalyser* t, void* a) {
    return forward(t, &FeatureAnalyser::getFeatureInfo, 0, nullptr,
                   "failed to getFeatureInfo (alg:%d)\n", a);
}
int FTAL_getFeatureVersion(FeatureAnalyser* t, void* a) {
    return forward(t, &FeatureAnalyser::getFeatureVersion, -1,
                   "pPriv->pAnalyser->getFeatureVersion is NULL\n",
                   "failed to getFeatureVersion (alg:%d)\n", a);
}
int FTAL_setThreshold(FeatureAnalyser* t, const void* a) {
    return forward(t, &FeatureAnalyser::setThreshold, -1,
                   "pPriv->pAnalyser->setThreshold is NULL\n", "failed to setThreshold (alg:%d)\n",
                   a);
}
int ftalGetCaps(FeatureAnalyser* t, void* a) {
    return forward(t, &FeatureAnalyser::getCaps, -1,
                   "pPriv->pAnalyser->getFeatureVersion is NULL\n",
                   "failed to getFeatureInfo (alg:%d)\n", a);
}
int ftalProcessImageAndExtract(FeatureAnalyser* t, const void* req, void* out) {
    return forward(t, &FeatureAnalyser::processImageAndExtract, -1, nullptr,
                   "failed to processimg (alg:%d)\n", req, out);
}

int ftalOnMessage(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr) {
    auto* p = static_cast<FtalPriv*>(user);
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (p == nullptr || cmd == nullptr || hdr == nullptr || hdr->length < sizeof(IVF_CMD_HDR))
        return 0;
    if (cmd->tag != SI_TAG_IRST) return 0;
    if (cmd->bodyLen > hdr->length - sizeof(IVF_CMD_HDR)) {
        ANLS_ERR("result message of %u bytes refused\n", cmd->bodyLen);
        return 0;
    }
    std::lock_guard<std::mutex> scene(p->scene.sceneLock());
    FeatureAnalyser* svc = p->service();
    if (p->scene.algType() == ANLS_SCENE_NONE || svc == nullptr || svc->priv == nullptr) {
        ANLS_WARN("No algType !\n");
        return 0;
    }
    auto* head = static_cast<FTAL_SVC_HEAD*>(svc->priv);
    if (head->onResult == nullptr) {
        ANLS_ASSERT_LOG();
        return 0;
    }
    if (head->onResult(svc, cmd + 1, cmd) != 0)
        ANLS_DBG("[%d] getPacket error!\n", static_cast<int>(p->key));
    return 0;
}

int FTAL_debugCallback(int argc, char** argv, void* user) {
    auto* t = static_cast<FeatureAnalyser*>(user);
    if (argv == nullptr || t == nullptr || t->priv == nullptr) {
        ANLS_ERR("%s, input param is NULL\n", "FTAL_debugCallback");
        return -1;
    }
    auto* p = static_cast<FtalPriv*>(t->priv);
    ANLS_INFO("featurepAnalyser chn(%u) algType[%u]\n", p->scene.channel(), p->scene.algType());
    if (argc >= 2 && argv[0] != nullptr && argv[1] != nullptr &&
        std::strcmp(argv[0], "print") == 0) {
        p->printLevel = std::atoi(argv[1]);
        ANLS_INFO("set print level (%d)!!!\n", p->printLevel);
        return 0;
    }
    static const char* const kHelp[] = {
        "help info:", "--------------------------------------------------",
        "print   [level] : set debug info level, level[0, 1, 2, 3]",
        "--------------------------------------------------"};
    anls::printHelp(kHelp, sizeof kHelp / sizeof kHelp[0], 0);
    return 0;
}

void destroyObject(FtalObject* o) {
    if (o == nullptr) return;
    FtalPriv& p = o->priv;
    if (p.consoleName[0] != '\0') IVF_debugUnRegister(p.consoleName);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        int32_t code = 0;
        if (p.scene.algType() != ANLS_SCENE_NONE) p.scene.remove(false, releaseService, &code);
    }
    p.scene.deinit();
    delete o;
}

}  // namespace

extern "C" int createFeatureAnalyser(const FeatureAnalyseDesc* desc, FeatureAnalyser** out) {
    if (desc == nullptr || out == nullptr) {
        ANLS_ERR("input invalid!\n");
        return -1;
    }
    Instances& in = instances();
    std::lock_guard<std::mutex> lock(in.lock);
    uint32_t key = desc->key;
    int slot = -1;
    if (key == 0) {
        if (in.shared != nullptr) {
            in.shared->priv.refCount.fetch_add(1);
            *out = &in.shared->table;
            return 0;
        }
    } else {
        for (int i = 0; i < FTAL_KEYED_MAX && slot < 0; ++i)
            if (in.keyed[i] == nullptr) slot = i;
        if (slot < 0) {
            ANLS_WARN("The number of handle created is out of the maximum range\n");
            return -1;
        }
    }
    if (!in.pdRead) {
        ANLS_PD_INFO info{};
        if (ANLS_pdCfgGetInfo(&info, nullptr) != 0) {
            ANLS_ASSERT_LOG();
            return -1;
        }
        in.pdRead = true;
        in.coprocFlag = info.coprocFlag;
    }
    auto* o = new (std::nothrow) FtalObject();
    if (o == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    FtalPriv& p = o->priv;
    p.desc = *desc;
    p.key = static_cast<uint8_t>(key);
    if (p.scene.init(FTAL_CHANNEL, &p, ftalOnMessage) != 0) {
        ANLS_ASSERT_LOG();
        delete o;
        return -1;
    }
    FeatureAnalyser& t = o->table;
    t.priv = &p;
    t.start = ftalStart;
    t.stop = ftalStop;
    t.processImage = FTAL_processImage;
    t.sendImage = ftalSendImage;
    t.getFeatureInfo = FTAL_getFeatureInfo;
    t.getFeatureVersion = FTAL_getFeatureVersion;
    t.setScene = FTAL_setScene;
    t.setThreshold = FTAL_setThreshold;
    t.getCaps = ftalGetCaps;
    t.processImageAndExtract = ftalProcessImageAndExtract;
    if (key == 0) {
        std::snprintf(p.consoleName, sizeof p.consoleName, "%s_%d", "featureAnalyse", FTAL_CHANNEL);
        in.shared = o;
    } else {
        std::snprintf(p.consoleName, sizeof p.consoleName, "%s_%d_%d", "featureAnalyse",
                      FTAL_CHANNEL, static_cast<int>(p.key));
        in.keys[slot] = p.key;
        in.keyed[slot] = o;
    }
    IVF_DEBUG_ITEM item{};
    std::snprintf(item.dbgName, sizeof item.dbgName, "%s", p.consoleName);
    item.user = &t;
    item.dbgType = 1;
    item.debugCmdFunc = FTAL_debugCallback;
    if (IVF_debugRegister(&item) != 0) {
        ANLS_ASSERT_LOG();  // the analyser works without its console
        p.consoleName[0] = '\0';
    }
    ANLS_INFO("Feature Analyser channel(%u) OK!\n", p.scene.channel());
    *out = &t;
    return 0;
}

extern "C" int FTAL_releaseAll(void) {
    Instances& in = instances();
    std::lock_guard<std::mutex> lock(in.lock);
    destroyObject(in.shared);
    in.shared = nullptr;
    for (int i = 0; i < FTAL_KEYED_MAX; ++i) {
        destroyObject(in.keyed[i]);
        in.keyed[i] = nullptr;
        in.keys[i] = 0;
    }
    in.pdRead = false;
    return 0;
}
