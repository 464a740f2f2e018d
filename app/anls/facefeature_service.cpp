// The face feature service ("Fe"): pours one picture at a time into the face feature workflow and
// waits for its answer, the feature of the one face found, handed out as raw bytes or as
// hexadecimal text.
#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/FeatureService.h"
#include "platform/osa/osa.h"

namespace {

using anls::Cmd;

constexpr uint32_t kResultBytes = 8192;
constexpr uint32_t kResultHead = 44;
constexpr uint32_t kFeatureMax = kResultBytes - kResultHead;  // 8148
constexpr int32_t kWaitMs = 10000;

// The stored answer: {frame sequence, face id, feature length, status, 28 reserved, feature}.
struct FeResultHead {
    uint32_t frameSeq;
    uint32_t faceId;
    uint32_t featureLen;
    int32_t status;
    uint8_t reserved[28];
};
static_assert(sizeof(FeResultHead) == kResultHead, "face feature result head");

/* "ISET" of the face feature workflow, 48 bytes. */
struct FeThresholdBody {
    int8_t angle[3];
    uint8_t pad3;
    uint32_t minConfidence;
    uint32_t minAlignScore;
    int32_t minFaceSize;
    uint8_t bytes[8];
    uint16_t value16;
    uint8_t value8;
    uint8_t pad27;
    uint32_t word;
    uint8_t zero[16];
};
static_assert(sizeof(FeThresholdBody) == 48, "threshold body");
static_assert(offsetof(FeThresholdBody, minFaceSize) == 12, "threshold face size");
static_assert(offsetof(FeThresholdBody, value16) == 24, "threshold 16-bit value");
static_assert(offsetof(FeThresholdBody, word) == 28, "threshold word");

struct FePriv {
    FTAL_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    std::mutex mutex;  // one request at a time, from loading to output
    anls::CAnswerWait answer;
    uint8_t imageType = 0;
    uint8_t format = 0;
    FeatureSfepMsg* sfep = nullptr;
    uint8_t result[kResultBytes] = {};
    FeatureAnalyser table{};
};

FePriv* privOf(FeatureAnalyser* thiz) {
    if (thiz == nullptr || thiz->priv == nullptr) return nullptr;
    return static_cast<FePriv*>(thiz->priv);
}

int feRelease(FeatureAnalyser* thiz) {
    FePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    p->answer.deinit();
    OSA_memUFree(p->sfep);
    delete p;
    return 0;
}

int feNothing(FeatureAnalyser*) {
    return 0;
}
int feSendImage(FeatureAnalyser*, void*) {
    return 0;
}

int feSetScene(FeatureAnalyser* thiz, const void* scene) {
    FePriv* p = privOf(thiz);
    if (p == nullptr || scene == nullptr) return -1;
    p->imageType = anls::readAt<uint8_t>(scene, 1);
    ANLS_INFO("%s imageType:%d\n", "FF_setScene", p->imageType);
    Cmd<uint32_t> msg;
    if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'E'), &msg, sizeof msg.body) != 0)
        ANLS_ERR("IVF_nodeExecute(ISCE) failed!\n");
    return 0;
}

int feSetThreshold(FeatureAnalyser* thiz, const void* threshold) {
    FePriv* p = privOf(thiz);
    if (p == nullptr || threshold == nullptr) return -1;
    ANLS_DBG("in %s\n", "FF_setThreshold");
    const auto* t = static_cast<const FeatureFaceThreshold*>(threshold);
    Cmd<FeThresholdBody> msg;
    FeThresholdBody& b = msg.body;
    std::memcpy(b.angle, t->angle, 3);
    b.minConfidence = t->minConfidence;
    b.minAlignScore = t->minAlignScore;
    b.minFaceSize = t->minFaceSize;
    std::memcpy(b.bytes, t->bytes, sizeof b.bytes);
    b.value16 = t->value16;
    b.value8 = t->value8;
    b.word = t->word;
    if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body) != 0)
        ANLS_ERR("IVF_nodeExecute(ISET) failed!\n");
    ANLS_DBG("out %s\n", "FF_setThreshold");
    return 0;
}

// Executes a query whose answer overwrites its body; copies the answer out.
template <size_t N>
int query(FePriv* p, uint32_t tag, void* out) {
    Cmd<uint8_t[N]> msg;
    int rc = anls::cmdExecute(p->node, tag, &msg, N);
    if (rc != 0 || msg.hdr.result != 0) {
        ANLS_ERR("IVF_nodeExecute(%s) failed!\n", anls::TagText(tag).text);
        return -1;
    }
    std::memcpy(out, msg.body, N);
    return 0;
}

int feGetCaps(FeatureAnalyser* thiz, void* caps) {
    FePriv* p = privOf(thiz);
    if (p == nullptr || caps == nullptr) {
        ANLS_ERR("param error\n");
        return -1;
    }
    if (query<sizeof(FeatureCaps)>(p, IVF_TAG('s', 'e', 'v', 'x'), caps) != 0) return -1;
    ANLS_INFO("loadFeatureVer %d\n", static_cast<const uint8_t*>(caps)[0]);
    return 0;
}

int feGetFeatureVersion(FeatureAnalyser* thiz, void* out) {
    FePriv* p = privOf(thiz);
    if (p == nullptr || out == nullptr) return -1;
    if (query<sizeof(FeatureVersion)>(p, IVF_TAG('r', 'e', 'v', 'x'), out) != 0) return -1;
    const auto* v = static_cast<const FeatureVersion*>(out);
    ANLS_INFO("vender %d version %d\n", static_cast<int>(v->vendor), static_cast<int>(v->version));
    return 0;
}

// The version query without reading its answer. The workflow writes its 64-byte answer into the
// body, so the body has that room even though nobody reads it.
int feGetFeatureInfo(FeatureAnalyser* thiz, void*) {
    FePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<FeatureVersion> msg;
    int rc = anls::cmdPost(p->node, IVF_TAG('r', 'e', 'v', 'x'), &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(revx) failed!\n");
    return rc;
}

bool toHex(const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (out == nullptr) {
        ANLS_ERR("input invalid!\n");
        return false;
    }
    if (cap < 2ull * len) {
        ANLS_ERR("stringLen %d need %d\n", static_cast<int>(cap), static_cast<int>(2 * len));
        return false;
    }
    for (uint32_t i = 0; i < len; ++i) {
        out[2 * i] = static_cast<uint8_t>(kDigits[data[i] >> 4]);
        out[2 * i + 1] = static_cast<uint8_t>(kDigits[data[i] & 0xf]);
    }
    return true;
}

int feProcessImage(FeatureAnalyser* thiz, const void* request, void* output) {
    const auto* req = static_cast<const FeatureFaceRequest*>(request);
    auto* out = static_cast<FeatureFaceOutput*>(output);
    if (req == nullptr || out == nullptr || out->buffer == nullptr) {
        ANLS_ERR("input invalid!\n");
        return -1;
    }
    FePriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(p->mutex);
    out->status = -1;
    FeatureSfepMsg* m = p->sfep;
    std::memset(&m->body.length, 0, sizeof m->body - offsetof(FeatureSfepBody, length));
    if (anls::loadFeaturePicture(m->body, req->picture, req->pictureLen, req->path) != 0) return -1;
    m->body.imageType = p->imageType;
    m->body.decode = 1;
    m->body.requestId = req->requestId;
    p->answer.arm();
    int rc = anls::cmdExecute(p->node, SI_TAG_SFEP, m, sizeof m->body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeTransmit(SFEP) fail, status:%d\n", rc);
        return -1;
    }
    if (m->hdr.result != 0) {
        out->status = -4;
        ANLS_ERR("sfep retVal %d\n", m->hdr.result);
        return -1;
    }
    if (p->answer.wait(anls::featureWaitMs(kWaitMs)) != 0) {
        ANLS_ERR("OSA_semPend failed !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> stored(p->answer.lock());
    FeResultHead head;
    std::memcpy(&head, p->result, sizeof head);
    out->requestId = req->requestId;
    if (head.status != 0) {
        ANLS_ERR("featureId %d, resultInfo->status %d return EFAIL\n",
                 static_cast<int>(req->requestId), head.status);
        out->status = head.status;
        return -1;
    }
    const uint8_t* feature = p->result + kResultHead;
    if (p->format == 1) {
        if (head.featureLen > out->length) {
            ANLS_ERR("stringLen %d need %d\n", static_cast<int>(out->length),
                     static_cast<int>(head.featureLen));
            ANLS_ERR("failed to dataToString\n");
            return -1;
        }
        std::memcpy(out->buffer, feature, head.featureLen);
        out->length = head.featureLen;
    } else {
        if (!toHex(feature, head.featureLen, out->buffer, out->length)) {
            ANLS_ERR("failed to dataToString\n");
            return -1;
        }
        out->length = 2 * head.featureLen;
    }
    out->status = 0;
    std::memcpy(out->reserved, head.reserved, sizeof out->reserved);
    return 0;
}

int feOnResult(FeatureAnalyser* thiz, void* body, void* msg) {
    FePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    uint32_t len = 0;
    const uint8_t* r = anls::featureResult(body, msg, &len);
    std::lock_guard<std::mutex> lock(p->answer.lock());
    if (!p->answer.accept()) return 0;
    FeResultHead head{};
    if (r != nullptr && len >= kResultHead)
        std::memcpy(&head, r, kResultHead);
    else {
        ANLS_ERR("face feature result of %u bytes refused\n", len);
        head.status = -1;
    }
    if (head.featureLen > kFeatureMax) {
        ANLS_ERR("feture result is longger than %u\n", kResultBytes);
        head.featureLen = 0;
        head.status = -1;
    } else if (head.featureLen > len - kResultHead) {
        // A length the block does not hold is not copied from beyond it.
        ANLS_ERR("feature of %u bytes in a result of %u refused\n", head.featureLen, len);
        head.featureLen = 0;
        head.status = -1;
    }
    std::memcpy(p->result, &head, kResultHead);
    if (head.featureLen != 0)
        std::memcpy(p->result + kResultHead, r + kResultHead, head.featureLen);
    if (p->answer.post() != 0) ANLS_ERR("OSA_semPost error\n");
    return 0;
}

}  // namespace

extern "C" int FTAL_FaceFeatureCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) {
        ANLS_ERR("input invalid!\n");
        return -1;
    }
    auto* p = new (std::nothrow) FePriv();
    if (p == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    p->sfep = static_cast<FeatureSfepMsg*>(OSA_memUCallocAlign(sizeof(FeatureSfepMsg), 0));
    if (p->sfep == nullptr || p->answer.init() != 0) {
        ANLS_ASSERT_LOG();
        OSA_memUFree(p->sfep);
        delete p;
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = feOnResult;
    FeatureAnalyser& t = p->table;
    t.priv = p;
    t.release = feRelease;
    t.start = feNothing;
    t.stop = feNothing;
    t.sendImage = feSendImage;
    t.setScene = feSetScene;
    t.setThreshold = feSetThreshold;
    t.getCaps = feGetCaps;
    t.getFeatureVersion = feGetFeatureVersion;
    t.getFeatureInfo = feGetFeatureInfo;
    t.processImage = feProcessImage;
    FeatureCaps caps{};
    if (feGetCaps(&t, &caps) != 0)
        ANLS_ERR("FF_getCaps error\n");
    else
        p->format = caps.format;
    ANLS_INFO("ff create success!\n");
    *object = &t;
    return 0;
}
