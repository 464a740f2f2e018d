// The work-suit feature-compare service ("Wsfc"): loads the work-suit feature library, in batches
// of 100 records, and its scenes into the work-suit compare workflow.
#include <cstring>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/anls/FeatureCompare.h"
#include "app/workflows/workflow_fc.h"
#include "platform/osa/osa.h"

namespace {

/* The bodies are the work-suit keeper's of app/workflows/workflow_fc.h. */
struct WsfcDbMsg {
    // The header sits in front of the body: the command calls take the whole message but are given
    // the size of the body alone.
    IVF_CMD_HDR hdr;
    FcWsLoad body;
};
// The loops below are bounded by the WSFC limits but write into the keeper's arrays. Batch and
// feature size must match exactly; the keeper may have room for more scenes, not for fewer.
static_assert(kFcWsBatch == WSFC_BATCH && kFcWsFeatureMax == WSFC_FEATURE_BYTES &&
                  kFcWsScenesMax >= WSFC_SCENES_MAX,
              "the keeper's bounds");

struct WsfcPriv {
    IVF_NODE* node = nullptr;
    OSA_SemHndl sem = nullptr;
    // One buffer, allocated at creation and refilled for each batch, so two loads on the same
    // object must not overlap.
    WsfcDbMsg* msg = nullptr;
    // The object handed to the caller lies inside this struct, so it ends with it.
    WsCompare table{};
};

WsfcPriv* privOf(WsCompare* thiz) {
    return thiz == nullptr ? nullptr : static_cast<WsfcPriv*>(thiz->priv);
}

// Deletes the struct that holds thiz as well; the caller's pointer is dead after a return of 0.
int wsfcRelease(WsCompare* thiz) {
    WsfcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (p->sem != nullptr) OSA_semDelete(p->sem);
    OSA_memUFree(p->msg);
    delete p;
    return 0;
}

// Sends the records batch by batch and stops at the first failure. Batches already accepted are
// not taken back, so an error can leave the library partly loaded. A count of zero or less
// succeeds without sending anything, even with null records.
int WSFC_executeFeaturedb(WsCompare* thiz, uint32_t a, uint32_t b, const void* records,
                          int32_t count) {
    WsfcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count <= 0) return 0;
    if (records == nullptr) {
        ANLS_ERR("Parameter [records] is Null, return\n");
        return -1;
    }
    const auto* rec = static_cast<const WsFeatureRecord*>(records);
    WsfcDbMsg* m = p->msg;
    uint32_t total = static_cast<uint32_t>(count);
    for (uint32_t base = 0; base < total; base += WSFC_BATCH) {
        // The last batch takes the remainder: 250 records go out as 100, 100 and 50.
        uint32_t n = total - base < WSFC_BATCH ? total - base : WSFC_BATCH;
        // The whole body is sent whatever n is, so a short batch would otherwise carry records
        // left from the one before.
        std::memset(&m->body, 0, sizeof m->body);
        m->body.head.command = 2;
        m->body.head.opType = a;
        m->body.head.dbId = b;
        m->body.head.objNum = n;
        uint32_t cut = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const WsFeatureRecord& r = rec[base + i];
            uint32_t len = r.length;
            // An overlong feature is cut and still loaded; the cuts are counted and reported in
            // one warning per batch.
            if (len > WSFC_FEATURE_BYTES) {
                len = WSFC_FEATURE_BYTES;
                ++cut;
            }
            FcWsObject& o = m->body.objs[i];
            // The 64-bit id travels as two words: 0x100000002 becomes objectId 2 and idHigh 1.
            o.objectId = static_cast<uint32_t>(r.id);
            o.idHigh = static_cast<uint32_t>(r.id >> 32);
            o.featureLen = static_cast<uint16_t>(len);
            if (len != 0 && r.feature != nullptr) std::memcpy(o.feature, r.feature, len);
        }
        if (cut != 0) ANLS_WARN("%u features longer than %u bytes cut\n", cut, WSFC_FEATURE_BYTES);
        int rc = anls::cmdExecute(p->node, IVF_TAG('I', 'S', 'C', 'N'), m, sizeof m->body);
        // The call can succeed while the workflow reports an error in the header, so both codes
        // are checked.
        if (rc == 0 && m->hdr.result != 0) rc = m->hdr.result;
        if (rc != 0) {
            ANLS_ERR("IVF_nodeTransmit: Fail [%d], return\n", rc);
            return rc;
        }
    }
    ANLS_INFO("%s accomplish\n", "WSFC_executeFeaturedb");
    return 0;
}

// Sends all scenes in one message. Too many scenes are refused as a whole, not cut, while a count
// of 0 with a non-null pointer still posts an empty list. The return value is that of the post
// alone.
int WSFC_setFeaturedbScene(WsCompare* thiz, const void* scenes, uint32_t count) {
    WsfcPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (scenes == nullptr) {
        ANLS_ERR("Parameter [scene] is Null, return\n");
        return -1;
    }
    if (count > WSFC_SCENES_MAX) {
        ANLS_ERR("sceneNum: %d, error\n", static_cast<int>(count));
        return -1;
    }
    anls::Cmd<FcWsSceneBody> msg;
    msg.body.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // The caller's scenes are raw entries 168 bytes apart, of which only bytes 0 to 3 and 8 to
        // 15 are used.
        const uint8_t* s = static_cast<const uint8_t*>(scenes) + 168 * i;
        FcWsSceneEntry& e = msg.body.scenes[i];
        e.dbId = anls::readAt<uint32_t>(s, 0);
        e.cutoutPolicy = anls::readAt<uint32_t>(s, 8);
        e.enable = s[12];
        e.chn = s[13];
        e.similarity = s[14];
        e.scene = s[15];
    }
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'E'), &msg, sizeof msg.body);
    if (rc != 0)
        ANLS_ERR("IVF_nodeTransmit: Fail [%d], return\n", rc);
    else
        ANLS_INFO("%s accomplish\n", "WSFC_setFeaturedbScene");
    return rc;
}

}  // namespace

extern "C" int WS_featureCompareCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) return -1;
    auto* p = new (std::nothrow) WsfcPriv();
    if (p == nullptr) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    // The buffer comes before the semaphore, so a failure of either has at most the buffer and the
    // struct to give back.
    p->msg = static_cast<WsfcDbMsg*>(OSA_memUCallocAlign(sizeof(WsfcDbMsg), 0));
    if (p->msg == nullptr || OSA_semCreate(0, &p->sem) != 0) {
        ANLS_ASSERT_LOG();
        p->sem = nullptr;
        OSA_memUFree(p->msg);
        delete p;
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    WsCompare& t = p->table;
    t.priv = p;
    t.release = wsfcRelease;
    t.executeFeaturedb = WSFC_executeFeaturedb;
    t.setFeaturedbScene = WSFC_setFeaturedbScene;
    ANLS_INFO("%s accomplish\n", "WS_featureCompareCreate");
    *object = &t;
    return 0;
}
