// The work-suit feature service ("Wsfe"): pours one picture into the work-suit feature workflow,
// waits for the persons found and hands out their features and, for the operation-monitor scene,
// their cut-out pictures. One request at a time: the feature analyser's mutex serialises callers.
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/FeatureService.h"
#include "platform/osa/osa.h"

namespace {

using anls::Cmd;

constexpr uint32_t kResultBytes = 2637600;
// Three words and 24 bytes per entry: 12 + 5 * 24 = 132, so the layout holds exactly five persons.
// Feature and picture bytes start right behind it.
constexpr uint32_t kHeadBytes = 132;
constexpr uint32_t kMonitorScene = 53;
constexpr int32_t kWaitMs = 30000;

struct WsfeEntry {
    uint32_t box[4];
    uint32_t featureLen;
    uint32_t pictureLen;
};
// Copied straight from the stored bytes, so field order and sizes are fixed; wsOnResult also reads
// total at offset 8 and writes persons at offset 4 by number.
struct WsfeResultHead {
    uint32_t frameSeq;
    uint32_t persons;
    uint32_t total;
    WsfeEntry entry[FEATURE_SUIT_PERSONS];
};
static_assert(sizeof(WsfeResultHead) == kHeadBytes, "work-suit result head");

struct WsfeSetBody {
    uint32_t objectType;
    uint32_t smallPicture;
};

struct WsfePriv {
    FTAL_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    anls::CAnswerWait answer;
    uint32_t algType = 0;
    uint8_t imageType = 0;
    FeatureSfepMsg* sfep = nullptr;
    uint8_t* result = nullptr;  // kResultBytes
    // Number of valid bytes in result, at most kResultBytes; extract keeps its pointers within it.
    uint32_t resultLen = 0;
    // Both arrays are handed out by address and refilled by each successful extraction, so a
    // caller must be done with one answer before asking for the next.
    FeatureDesc features[FEATURE_SUIT_PERSONS] = {};
    FeaturePictureDesc pictures[FEATURE_SUIT_PERSONS] = {};
    FeatureAnalyser table{};
};

// Logs the null case itself, so callers just return on nullptr.
WsfePriv* privOf(FeatureAnalyser* thiz) {
    if (thiz == nullptr || thiz->priv == nullptr) {
        ANLS_ERR("null poniter\n");
        return nullptr;
    }
    return static_cast<WsfePriv*>(thiz->priv);
}

// Also used by a creation that failed halfway, when the buffers may be null and the answer was not
// initialised.
void freePriv(WsfePriv* p) {
    p->answer.deinit();
    OSA_memUFree(p->sfep);
    OSA_memUFree(p->result);
    delete p;
}

int wsRelease(FeatureAnalyser* thiz) {
    WsfePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    freePriv(p);
    return 0;
}

int wsNothing(FeatureAnalyser*) {
    return 0;
}

// Keeps byte 1 of the scene as the image type for the requests that follow; it stays 0 until a
// scene is set.
int wsSetScene(FeatureAnalyser* thiz, const void* scene) {
    WsfePriv* p = privOf(thiz);
    if (p == nullptr || scene == nullptr) {
        if (p != nullptr) ANLS_ERR("null poniter\n");
        return -1;
    }
    p->imageType = anls::readAt<uint8_t>(scene, 1);
    return 0;
}

// Sends a zero-argument query whose reply of N bytes comes back in the same message body. The
// output must hold N bytes and is written only on success.
template <size_t N>
int query(WsfePriv* p, uint32_t tag, void* out, const char* failText) {
    Cmd<uint8_t[N]> msg;
    int rc = anls::cmdExecute(p->node, tag, &msg, N);
    if (rc == 0 && msg.hdr.result != 0) rc = msg.hdr.result;
    if (rc != 0) {
        ANLS_ERR(failText, rc);
        return rc;
    }
    std::memcpy(out, msg.body, N);
    return 0;
}

int wsGetCaps(FeatureAnalyser* thiz, void* caps) {
    WsfePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (caps == nullptr) {
        ANLS_ERR("null poniter\n");
        return -1;
    }
    return query<sizeof(FeatureCaps)>(p, IVF_TAG('v', 'e', 'v', 'x'), caps,
                                      "IVF_nodeTransmit(GET_CAPS) failed with: [%d]\n");
}

int wsGetFeatureVersion(FeatureAnalyser* thiz, void* out) {
    WsfePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (out == nullptr) {
        ANLS_ERR("null poniter\n");
        return -1;
    }
    int rc = query<sizeof(FeatureVersion)>(p, IVF_TAG('u', 'e', 'v', 'x'), out,
                                           "IVF_nodeTransmit(GET_VERSION) failed with: [%d]\n");
    if (rc != 0) return rc;
    const auto* v = static_cast<const FeatureVersion*>(out);
    ANLS_INFO("%s, [vender %u][version %u]\n", "WSFE_getFeatureVersion", v->vendor, v->version);
    return 0;
}

// Hands out the persons of the stored result; under the answer lock.
int extract(WsfePriv* p, FeatureSuitOutput* out) {
    WsfeResultHead head;
    std::memcpy(&head, p->result, sizeof head);
    // No person found gets its own status, -2, so that the caller can tell it from a failed
    // request, which leaves -1.
    if (head.persons == 0) {
        ANLS_ERR("No valid feature\n");
        out->status = -2;
        ANLS_ERR("WSFE_ResultExtract failed with: [%d]\n", -1);
        return -1;
    }
    uint32_t count = head.persons < FEATURE_SUIT_PERSONS ? head.persons : FEATURE_SUIT_PERSONS;
    if (count != head.persons) ANLS_WARN("%u persons found, %u reported\n", head.persons, count);
    ANLS_INFO("%s, number of feature: %u\n", "WSFE_ResultExtract", count);
    bool withPictures = p->algType == kMonitorScene;
    std::memset(p->features, 0, sizeof p->features);
    std::memset(p->pictures, 0, sizeof p->pictures);
    // The lengths come from the plug-in: each run is cut to what the stored result holds.
    uint32_t at = kHeadBytes;
    // Returns the next run of bytes and moves on. With 1000 bytes stored, a 600-byte feature at
    // 132 fits; a 500-byte picture at 732 is cut to 268, and every later run has length 0.
    auto take = [&](uint32_t want, uint32_t person, const char* what) {
        uint32_t room = p->resultLen > at ? p->resultLen - at : 0;
        uint32_t n = want < room ? want : room;
        if (n != want)
            ANLS_WARN("%s of person %u: %u bytes announced, %u stored\n", what, person, want, n);
        const uint8_t* ptr = p->result + at;
        at += n;
        return std::make_pair(ptr, n);
    };
    for (uint32_t i = 0; i < count; ++i) {
        auto f = take(head.entry[i].featureLen, i, "feature");
        p->features[i].data = f.first;
        p->features[i].length = f.second;
        ANLS_INFO("%s, length of feature[%u]: %d\n", "WSFE_ResultExtract", i,
                  static_cast<int>(f.second));
        // Taken even when pictures are not wanted, because the next person's feature starts behind
        // this picture.
        auto pic = take(head.entry[i].pictureLen, i, "picture");
        if (withPictures) {
            p->pictures[i].data = pic.first;
            p->pictures[i].length = pic.second;
            ANLS_INFO("%s, length of picture[%u]: %d\n", "WSFE_ResultExtract", i,
                      static_cast<int>(pic.second));
        }
    }
    out->count = count;
    // These point into the service's own arrays, and those into the stored result: nothing is
    // copied for the caller, and the next stored result or a release ends their validity.
    out->features = p->features;
    out->pictures = p->pictures;
    out->picturesPresent = withPictures ? 1 : 0;
    out->status = 0;
    return 0;
}

// Runs one request from start to end: load the picture, send the settings for the monitor scene,
// send the picture, wait for wsOnResult to store the answer, then extract it. The request buffer,
// result and descriptors are shared, so calls must not overlap.
int wsProcess(FeatureAnalyser* thiz, const void* request, void* output) {
    const auto* req = static_cast<const FeatureSuitRequest*>(request);
    auto* out = static_cast<FeatureSuitOutput*>(output);
    WsfePriv* p = thiz == nullptr ? nullptr : static_cast<WsfePriv*>(thiz->priv);
    if (req == nullptr || out == nullptr || p == nullptr) {
        ANLS_ERR("null pointer\n");
        return -1;
    }
    // Set before anything can fail, so an early return leaves a failed status, no persons and the
    // matching request id.
    out->status = -1;
    out->count = 0;
    out->requestId = req->requestId;
    FeatureSfepMsg* m = p->sfep;
    // Clears from length to the end of the body; what lies in front of length is left as it was.
    std::memset(&m->body.length, 0, sizeof m->body - offsetof(FeatureSfepBody, length));
    if (anls::loadFeaturePicture(m->body, req->picture, req->pictureLen, req->path) != 0) {
        ANLS_ERR("WSFE_getImageData failed\n");
        return -1;
    }
    // The settings depend on the request, so they are sent each time and ahead of the picture they
    // apply to.
    if (p->algType == kMonitorScene) {
        Cmd<WsfeSetBody> set;
        set.body.objectType = req->personKind != 0 ? 3 : 5;
        set.body.smallPicture = req->smallPicture;
        int rc = anls::cmdExecute(p->node, IVF_TAG('I', 'S', 'E', 'T'), &set, sizeof set.body);
        if (rc != 0) {
            ANLS_ERR("IVF_nodeTransmit(ISET) failed with: [%d]\n", rc);
            return rc;
        }
    }
    m->body.imageType = p->imageType;
    m->body.decode = req->smallPicture;
    m->body.requestId = req->requestId;
    // Armed before sending, because the result may arrive before cmdExecute returns and wsOnResult
    // drops one that is not accepted.
    p->answer.arm();
    int rc = anls::cmdExecute(p->node, SI_TAG_SFEP, m, sizeof m->body);
    if (rc != 0 || m->hdr.result != 0) {
        ANLS_ERR("IVF_nodeTransmit(SFEP) failed with: [%d]\n", rc != 0 ? rc : m->hdr.result);
        return rc != 0 ? rc : -1;  // a refused picture (the channel busy) is a failure too
    }
    if (p->answer.wait(anls::featureWaitMs(kWaitMs)) != 0) {
        ANLS_ERR("OSA_semPend failed with: [%d]\n", -1);
        out->status = -1;
        return -1;
    }
    // Taken only after the wait: wsOnResult needs this lock to store the result and post, so
    // holding it while waiting would block the answer.
    std::lock_guard<std::mutex> stored(p->answer.lock());
    return extract(p, out);
}

// Stores a result for the waiting wsProcess, under the same lock that extract runs under.
int wsOnResult(FeatureAnalyser* thiz, void* body, void* msg) {
    WsfePriv* p = privOf(thiz);
    if (p == nullptr || body == nullptr) {
        if (p != nullptr) ANLS_ERR("null poniter\n");
        return -1;
    }
    uint32_t len = 0;
    const uint8_t* r = anls::featureResult(body, msg, &len);
    std::lock_guard<std::mutex> lock(p->answer.lock());
    // A result nobody waits for is dropped without touching the stored one, and this counts as
    // success.
    if (!p->answer.accept()) return 0;
    std::memset(p->result, 0, kResultBytes);
    p->resultLen = 0;
    // The total length is the third word, so at least 12 bytes are needed to read it.
    if (r != nullptr && len >= 12) {
        uint32_t total = anls::readAt<uint32_t>(r, 8);
        uint32_t n = total;
        // Keeps the smallest of the announced total, the bytes received and the buffer: 5000
        // announced with 3000 received stores 3000.
        if (n > len) n = len;
        if (n > kResultBytes) n = kResultBytes;
        if (n != total) ANLS_WARN("work-suit result of %u bytes announced, %u kept\n", total, n);
        std::memcpy(p->result, r, n);
        p->resultLen = n;
    } else {
        ANLS_ERR("work-suit result of %u bytes refused\n", len);
    }
    // With less than a full head the person count can't be trusted. Clearing it makes extract
    // report no person instead of reading entries that never arrived.
    if (p->resultLen < kHeadBytes)
        anls::writeAt<uint32_t>(p->result, 4, 0);  // no room for any person
    // Posted for a refused result too, so that the waiting request fails at once rather than after
    // the full timeout.
    if (p->answer.post() != 0) {
        ANLS_ERR("OSA_semPost failed with: [%d]\n", -1);
        return -1;
    }
    ANLS_DBG("%s accomplish\n", "WSFE_getResult");
    return 0;
}

}  // namespace

// Unlike the two pointers, param is read only here: its algorithm type is fixed for the life of
// the object and decides whether settings are sent and pictures handed out.
extern "C" int FTAL_WorksuitFeatureCreate(void* node, void** object, void* param) {
    if (node == nullptr || object == nullptr || param == nullptr) {
        ANLS_ERR("null poniter\n");
        return -1;
    }
    auto* p = new (std::nothrow) WsfePriv();
    if (p == nullptr) {
        ANLS_ERR("OSA_memCalloc failed\n");
        return -1;
    }
    p->sfep = static_cast<FeatureSfepMsg*>(OSA_memUCallocAlign(sizeof(FeatureSfepMsg), 0));
    p->result = static_cast<uint8_t*>(OSA_memUCallocAlign(kResultBytes, 0));
    if (p->sfep == nullptr || p->result == nullptr) {
        ANLS_ERR("OSA_memCalloc failed\n");
        freePriv(p);
        return -1;
    }
    int st = p->answer.init();
    if (st != 0) {
        ANLS_ERR("OSA_semCreate failed with: [%d]\n", st);
        freePriv(p);
        return -1;
    }
    p->algType = static_cast<uint32_t>(static_cast<ANLS_SVC_PARAM*>(param)->algType);
    p->node = static_cast<IVF_NODE*>(node);
    // Set once the buffers and the answer are ready, since wsOnResult uses both without checking
    // them.
    p->head.onResult = wsOnResult;
    FeatureAnalyser& t = p->table;
    t.priv = p;
    t.release = wsRelease;
    t.start = wsNothing;
    t.stop = wsNothing;
    t.setScene = wsSetScene;
    t.getCaps = wsGetCaps;
    t.getFeatureVersion = wsGetFeatureVersion;
    t.processImageAndExtract = wsProcess;
    ANLS_INFO("%s accomplish\n", "FTAL_WorksuitFeatureCreate");
    *object = &t;
    return 0;
}
