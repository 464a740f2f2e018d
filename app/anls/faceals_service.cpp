// The face detection and recognition service object: the commands of the face scenes, the
// identity-card query and the conversion of the face result records into packets.
#include "app/anls/faceals_service.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/object_service.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;
using anls::CSection;
using Zorvan::Intelli::RuleDuplicateRemoval;
using Zorvan::Intelli::RuleSizeFilter;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

// Byte strides of the per-face blocks below. fillAttr writes into them at fixed offsets, the
// highest being byte 13 of a pose and byte 12 of a match, so a stride may not shrink below what is
// written there. kBodyBytes is also the length copied out of the face record.
constexpr uint32_t kPoseBytes = 32;
constexpr uint32_t kBodyBytes = 40;
constexpr uint32_t kMatchBytes = 32;

// State of one service object, reached through the table's priv pointer. The arrays of FACE_MAX
// entries are the backing store of the packet: takeRecord fills them and leaves pointers to them
// in packet, so they have to live as long as the object and are overwritten by the next face
// result.
struct FacePriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    // Held while takeRecord rebuilds packet together with the arrays it points to, and handed to
    // takePacket for the reading side. A new buffer that the packet refers to belongs under the
    // same lock.
    OSA_MutexHndl lock = nullptr;  // the packet against getPacket
    VideoAnalysePacket packet{};
    // The three switches are read from the platform configuration when the object is created. The
    // two filter flags decide whether faceSetScene forwards a pitch or roll limit, and
    // featureTransEn decides whether the feature buffer exists at all.
    uint8_t isFilterPitch = 0, isFilterRoll = 0, featureTransEn = 0;
    uint8_t isPrintIvaDebug = 0;
    uint32_t videoSource = 0;
    uint32_t algType = 0;
    uint8_t* features = nullptr;  // 64 x 1024 with featureTransEn
    VideoAnalyseEvent event{};
    VideoAnalyseObject objects[FACE_MAX] = {};
    VideoAnalyseAttr attrs[FACE_MAX] = {};
    // Ids of the new faces of one record, packed from index 0. Unlike the neighbouring arrays it
    // is not indexed by face slot.
    uint32_t eventIds[FACE_MAX] = {};
    // One row per face slot, holding up to FACE_MATCH_MAX entries of kMatchBytes each; the
    // attribute block of the same slot points to its row.
    uint8_t matches[FACE_MAX][FACE_MATCH_MAX * kMatchBytes] = {};
    uint8_t poses[FACE_MAX][kPoseBytes] = {};
    uint8_t bodies[FACE_MAX][kBodyBytes] = {};
    VideoAnalyseTrack uuids[FACE_MAX] = {};
    uint8_t track[FACE_TRACK_BYTES] = {};
    uint8_t extBlock[ANLS_EXT_BLOCK_SIZE] = {};
    // The identity-card query.
    std::mutex idLock;
    // Counts identity-card answers. faceOnResult posts it after the copy into idCard, and
    // faceFindFace waits on it; idLock guards idWaiting and the writing of idCard.
    OSA_SemHndl idSem = nullptr;
    bool idWaiting = false;
    uint8_t idCard[FACE_IDCARD_BYTES] = {};
    VideoAnalyser* table = nullptr;
};

// Returns the private state, or null once the matching message has been logged, so callers just
// return -1 on null.
FacePriv* privOf(VideoAnalyser* thiz, const char* what = nullptr) {
    (void)what;
    return anls::privLogged<FacePriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

// Sends a command whose length is that of its body and logs a failure with the tag as text. The
// raw result code goes back to the caller, and the setters reduce it to 0 or -1.
template <typename Body>
int post(FacePriv* p, uint32_t tag, Cmd<Body>& msg) {
    int rc = anls::cmdPost(p->node, tag, &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(%s) failed!\n", anls::TagText(tag).text);
    return rc;
}

// Both bounds are inclusive and lo has to be no greater than hi. With 1 and 300, 0 becomes 1, 300
// stays and 500 becomes 300.
uint32_t clampU(uint32_t v, uint32_t lo, uint32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Also serves as the clean-up of a half-built object: ANLS_faceAlsCreate calls it on every failure
// after priv is set. That is why the lock and the semaphore are tested first, as either may not
// have been created yet.
int faceRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) return -1;
    auto* p = static_cast<FacePriv*>(thiz->priv);
    if (p != nullptr) {
        if (p->lock != nullptr) OSA_mutexDelete(p->lock);
        if (p->idSem != nullptr) OSA_semDelete(p->idSem);
        OSA_memUFree(p->features);
        delete p;
    }
    // The table goes last because priv is read from it above.
    anls::freeServiceTable(thiz);
    return 0;
}

int faceSetScene(VideoAnalyser* thiz, const void* scene) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (scene == nullptr) {
        ANLS_ERR("param is null!\n");
        return -1;
    }
    Cmd<FaceSceneBody> msg;
    FaceSceneBody& b = msg.body;
    b.flag = anls::readAt<uint8_t>(scene, ANLS_FACE_SCENE_FLAG) != 0 ? 1 : 0;
    b.limit = anls::readAt<uint8_t>(scene, ANLS_FACE_SCENE_LIMIT);
    // The byte can hold up to 255, but the command carries at most 32; a scene asking for 40 is
    // sent as 32.
    if (b.limit > 32) b.limit = 32;
    b.maxYaw = anls::readAt<int8_t>(scene, ANLS_FACE_SCENE_YAW);
    // Pitch and roll are forwarded when the platform enables the filter; otherwise the body keeps
    // its initial value and the scene's setting is ignored without a message. The angles are read
    // as signed bytes.
    if (p->isFilterPitch) b.maxPitch = anls::readAt<int8_t>(scene, ANLS_FACE_SCENE_PITCH);
    if (p->isFilterRoll) b.maxRoll = anls::readAt<int8_t>(scene, ANLS_FACE_SCENE_ROLL);
    b.privacyEnable = anls::readAt<uint8_t>(scene, ANLS_FACE_SCENE_PRIVACY);
    b.privacyMask = anls::readAt<uint32_t>(scene, ANLS_FACE_SCENE_PRIVACY_MASK);
    ANLS_INFO(
        "set scene %d, "
        "[isFilterPitch=%u,isFilterRoll=%u,maxFaceYaw=%d,maxFacePitch=%d,maxFaceRoll=%d\n",
        static_cast<int>(anls::readAt<uint8_t>(scene, 0)), p->isFilterPitch, p->isFilterRoll,
        b.maxYaw, b.maxPitch, b.maxRoll);
    ANLS_INFO("form app privacyMaskParam: enable %u, typeMask %u\n", b.privacyEnable,
              b.privacyMask);
    return post(p, IVF_TAG('I', 'S', 'C', 'E'), msg) == 0 ? 0 : -1;
}

// Turns one module record into the ISCN command. The count is checked for zero and otherwise
// unused: a single record is read from cfg. Missing image size refuses the call, whereas a bad
// mask or detection region is replaced or dropped and the command is still sent.
int faceSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* cfg) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count == 0 || cfg == nullptr) {
        ANLS_ERR("param is null!\n");
        return -1;
    }
    const auto* size = anls::readAt<const int32_t*>(cfg, ANLS_FACE_MODULE_IMAGE_SIZE);
    if (size == nullptr) {
        ANLS_ERR("objectImageSize is null!\n");
        return -1;
    }
    Cmd<FaceModuleBody> msg;
    FaceModuleBody& b = msg.body;
    uint32_t level = anls::readAt<uint8_t>(cfg, ANLS_FACE_MODULE_LEVEL);
    const auto* range = anls::readAt<const uint8_t*>(cfg, ANLS_FACE_MODULE_SENSITIVITY);
    int32_t sens;
    // A non-zero level takes priority over the sensitivity range. Level 5 gives 50, and level 10
    // would give 100 and is cut to 99. Without a level the lower end of the range is used, its
    // upper end being merely logged, and without either the value is 80.
    if (level != 0) {
        sens = static_cast<int32_t>(level * 10);
        if (sens >= 100) sens = 99;
    } else if (range != nullptr) {
        ANLS_INFO("FACE detectSensitivity:(%d~%d)\n", range[0], range[1]);
        sens = range[0];
    } else {
        sens = 80;
        ANLS_INFO("FACE detectSensitivity force to be %d\n", sens);
    }
    // Keeps the value within 1 to 99 whichever branch set it. This matters for the range branch,
    // where a lower end of 0 becomes 1 and 100 becomes 99.
    b.sensitivity = static_cast<uint32_t>(sens <= 0 ? 1 : (sens >= 100 ? 99 : sens));
    uint32_t filter = anls::readAt<uint8_t>(cfg, ANLS_FACE_MODULE_FILTER);
    // Same idea with a range of 1 to 9: 0 becomes 1, and 10 or more becomes 9.
    b.filterLevel = filter == 0 ? 1 : (filter >= 10 ? 9 : filter);
    b.imageWidth = static_cast<uint32_t>(size[0]);
    b.imageHeight = static_cast<uint32_t>(size[1]);
    uint32_t masks = anls::readAt<uint32_t>(cfg, 24);
    const auto* list = anls::readAt<const Zorvan::Intelli::AlgPointArray*>(cfg, 32);
    // A mask count above FACE_MASKS_MAX, or a missing list, drops all masks; the list is not cut
    // to the first ones that fit.
    b.maskNum = masks >= 1 && masks <= FACE_MASKS_MAX && list != nullptr ? masks : 0;
    for (uint32_t r = 0; r < b.maskNum; ++r) {
        if (list[r].count > 30) {
            ANLS_ERR("maskRegion(%d) pointNum %u is out region %d\n", static_cast<int>(r),
                     list[r].count, 30);
            // The skipped mask keeps its slot, so the masks after it stay at their own index and
            // maskNum is unchanged.
            continue;
        }
        // A mask without a point array gets zero points, which also keeps the loop below from
        // reading through the null pointer.
        b.masks[r].num = list[r].points == nullptr ? 0 : list[r].count;
        for (uint32_t i = 0; i < b.masks[r].num; ++i) {
            b.masks[r].pts[i][0] = list[r].points[i].x;
            b.masks[r].pts[i][1] = list[r].points[i].y;
        }
    }
    uint32_t n = anls::readAt<uint32_t>(cfg, 8);
    const auto* pts = anls::readAt<const Zorvan::Intelli::AlgPoint*>(cfg, 16);
    // A polygon needs at least 3 points, and up to 29 are accepted here. With 2 points, 30 points
    // or no array, the region becomes the full square from 0 to 1023 on both axes, and the call
    // can still succeed.
    if (n < 3 || n > 29 || pts == nullptr) {
        ANLS_ERR("detectRegion pointNum %u is out region %d\n", n, 30);
        static const int32_t whole[4][2] = {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}};
        b.detect.num = 4;
        std::memcpy(b.detect.pts, whole, sizeof whole);
    } else {
        b.detect.num = n;
        for (uint32_t i = 0; i < n; ++i) {
            b.detect.pts[i][0] = pts[i].x;
            b.detect.pts[i][1] = pts[i].y;
        }
    }
    return post(p, IVF_TAG('I', 'S', 'C', 'N'), msg) == 0 ? 0 : -1;
}

// Builds the ISET command from exactly one rule. A bad size filter refuses the whole rule before
// anything is sent, while out-of-range quality, time and accuracy values are pulled into range
// instead.
int faceSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (rules == nullptr) {
        ANLS_ERR("FaceDtx rules is null.\n");
        return -1;
    }
    if (count != 1) {
        ANLS_ERR("Invalid parameter 'count:%d'.\n", static_cast<int>(count));
        return -1;
    }
    const auto& r = *static_cast<const VideoAnalyseRuleConfig*>(rules);
    const auto& f = r.detail.face;
    Cmd<FaceRuleBody> msg;
    FaceRuleBody& b = msg.body;
    const RuleSizeFilter* sf = f.sizeFilter;
    // Defaults for a rule with no size filter, or with a filter whose type is not 0. They have to
    // be set before the branches, because the second one logs them.
    b.minSize = 13;
    b.maxSize = 1024;
    if (sf == nullptr) {
        ANLS_WARN("SizeFilter is null!\n");
    } else if (sf->type != 0) {
        ANLS_WARN("No SizeFilter from app, use default SizeFilter.type:%d, minSize:%d maxSize:%d\n",
                  static_cast<int>(sf->type), b.minSize, b.maxSize);
    } else {
        // Only the widths are looked at. The minimum has to be strictly below the maximum and the
        // maximum at most 1024: 40 to 1024 passes, 40 to 40 is refused.
        if (!(sf->minSize.w < sf->maxSize.w && sf->maxSize.w <= 1024)) {
            ANLS_ERR("Invalid sizefillter! minSize:%d maxSize:%d\n", sf->minSize.w, sf->maxSize.w);
            return -1;
        }
        b.minSize = sf->minSize.w;
        b.maxSize = sf->maxSize.w;
    }
    b.alertThreshold = f.triggerTargets;
    b.ruleId = r.id;
    b.featureEnable = f.featureEnable;
    b.qualityCheck = 1;
    b.quality = static_cast<uint8_t>(clampU(f.minQuality, 1, 100));
    b.liveness = f.livenessFilter;
    b.snapThreshold = f.snapThreshold;
    b.snapRectEnable = f.snapObjRectEnable;
    b.faceFeatureEnable = f.featureExtractEnable;
    b.ruleWord = static_cast<uint32_t>(f.minDuration);
    const RuleDuplicateRemoval* dd = f.duplicateRemoval;
    // A missing record counts as disabled. Time and accuracy are clamped even then, so the body
    // carries 1 and 1 rather than 0 in that case.
    b.dedupEnable = dd != nullptr && dd->enable != 0 ? 1 : 0;
    b.removeTime = clampU(dd != nullptr ? dd->time : 0, 1, 1440);
    b.level = clampU(dd != nullptr ? dd->accuracy : 0, 1, 10);
    b.ruleByte = f.featureFilter;
    // The target is a plain byte array, hence the two-byte copy in place of an assignment.
    std::memcpy(b.rule16, &f.trackDuration, 2);
    b.faceMode = f.faceAnalysisMode;
    const auto* libs = static_cast<const FaceRuleLibraries*>(f.analysisList);
    if (libs != nullptr && libs->libs != nullptr) {
        uint32_t n = libs->count;
        // An oversized list is cut to its first FACE_LIB_MAX entries and the rule still goes out,
        // while faceLoadFeatureLib refuses a list that is too long.
        if (n > FACE_LIB_MAX) {
            ANLS_WARN("IVA recv too much db, %d > %d\n", static_cast<int>(n), FACE_LIB_MAX);
            n = FACE_LIB_MAX;
        }
        b.libNum = n;
        for (uint32_t i = 0; i < n; ++i) {
            FaceRuleLibBody& l = b.libs[i];
            l.libraryId = libs->libs[i].libraryId;
            l.trackEnable = libs->libs[i].trackEnable;
            l.trackRuleMask = libs->libs[i].trackRuleMask;
            l.trackDuration = libs->libs[i].trackDuration;
            ANLS_INFO(
                "fd rules config %d @@ dbId %d, trackEnable %d, trackRuleMask %d, trackDuration "
                "%d\n",
                static_cast<int>(i), static_cast<int>(l.libraryId), l.trackEnable, l.trackRuleMask,
                l.trackDuration);
        }
    }
    ANLS_INFO("%s set faceFeatureEnable %d, faceMode %d\n", "ANLS_faceAlsSetRules",
              b.faceFeatureEnable, b.faceMode);
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg) == 0 ? 0 : -1;
}

// Hands the last built packet to the caller by way of takePacket, which gets the lock that
// faceOnResult holds while rebuilding it.
int faceGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || thiz->priv == nullptr || packet == nullptr) {
        ANLS_ERR("param is NULL!\n");
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    return anls::takePacket(p->lock, p->packet, p->head, packet);
}

// Nothing to free: the pointers takeRecord places in a packet lead into FacePriv or its feature
// buffer, which belong to the object. Their contents change with the next face result.
int faceReleasePacket(VideoAnalyser*) {
    return 0;
}

int faceSetVideoSource(VideoAnalyser* thiz, uint32_t source) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    // No command is sent. The value shows up in the packets built from now on, narrowed there to
    // one byte.
    p->videoSource = source;
    return 0;
}

int facePostEmpty(VideoAnalyser* thiz, uint32_t tag) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    return post(p, tag, msg) == 0 ? 0 : -1;
}

// The class argument is ignored; the command goes out with its tag and an otherwise unset one-word
// body.
int faceSetClass(VideoAnalyser* thiz, const void*) {
    return facePostEmpty(thiz, IVF_TAG('I', 'C', 'L', 'S'));
}

// Reads the strategy record by byte offset and sends it as the SPSG command. The snap line is
// optional: without a usable one the line fields, including lineMark and lineSeven, keep their
// initial values.
int faceSetSnapStrategy(VideoAnalyser* thiz, const void* strategy) {
    if (thiz == nullptr || thiz->priv == nullptr || strategy == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    Cmd<FaceStrategyBody> msg;
    FaceStrategyBody& b = msg.body;
    for (int i = 0; i < 4; ++i)
        b.word[i] = anls::readAt<uint8_t>(strategy, static_cast<uint32_t>(i));
    b.optimalTime = clampU(anls::readAt<uint16_t>(strategy, 4), 1, 300);
    b.interval = anls::readAt<uint16_t>(strategy, 8);
    b.value26 = anls::readAt<uint16_t>(strategy, 6);
    b.imageWidthTimes = anls::readAt<float>(strategy, 20);
    b.faceHeightTimes = anls::readAt<float>(strategy, 24);
    b.bodyHeightTimes = anls::readAt<float>(strategy, 28);
    const auto* line = anls::readAt<const Zorvan::Intelli::AlgPointArray*>(strategy, 32);
    uint8_t direction = anls::readAt<uint8_t>(strategy, 40);
    if (line != nullptr && line->points != nullptr && line->count >= 2) {
        // A polyline of n points has n - 1 segments: 4 points give 3. The body takes 5 segments,
        // hence the limit of 6 points. The test for at least 2 points above keeps this subtraction
        // from wrapping.
        uint32_t segs = line->count - 1;
        if (segs > 5) {
            ANLS_WARN("snap line of %u points: the first 6 are used\n", line->count);
            segs = 5;
        }
        for (uint32_t i = 0; i < segs; ++i) {
            FaceSnapSegment& s = b.lines[i];
            s.direction = direction;
            s.start[0] = line->points[i].x;
            s.start[1] = line->points[i].y;
            // The end of one segment is the start of the next, and all segments share the one
            // crossing direction.
            s.end[0] = line->points[i + 1].x;
            s.end[1] = line->points[i + 1].y;
            ANLS_INFO(
                "lineInfo[%d]: crossSnapLineDirection(%d), snapLine:start(%d, %d), end(%d, %d)\n",
                static_cast<int>(i), s.direction, s.start[0], s.start[1], s.end[0], s.end[1]);
        }
        b.lineMark = 0x501;
        b.lineSeven = 7;
    }
    b.maxSnapNum = anls::readAt<uint16_t>(strategy, 44);
    return post(p, IVF_TAG('S', 'P', 'S', 'G'), msg) == 0 ? 0 : -1;
}

// Synchronous identity-card query. It announces a waiter, empties the semaphore, sends ICFT and
// sleeps until faceOnResult has stored an answer or the time runs out. There is one idWaiting flag
// and one idCard buffer per object, so the design fits one query at a time.
int faceFindFace(VideoAnalyser* thiz, void* request, void* result) {
    if (thiz == nullptr || thiz->priv == nullptr || request == nullptr || result == nullptr) {
        ANLS_ERR("param is NULL\n");
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    {
        std::lock_guard<std::mutex> l(p->idLock);
        // Has to be set before the command goes out, since faceOnResult posts the semaphore only
        // while it is true; an answer arriving earlier would be stored without waking anyone.
        p->idWaiting = true;
    }
    // Both exits after this point go through here, so that a late answer no longer posts. One that
    // slips in between the time-out and this reset leaves a count behind, which the drain of the
    // next query removes.
    auto done = [&](int rc) {
        std::lock_guard<std::mutex> l(p->idLock);
        p->idWaiting = false;
        return rc;
    };
    // Stale wake-ups go before the query is sent: an answer may come before this thread waits.
    uint32_t n = 0;
    if (OSA_semGetCnt(p->idSem, &n) == 0 && n != 0) {
        ANLS_INFO("idCardSem num is %d\n", static_cast<int>(n));
        while (n-- != 0)
            if (OSA_semPend(p->idSem, OSA_TIMEOUT_NONE) != 0)
                ANLS_ERR(" OSA_semPend idCardSem failed\n");
    }
    Cmd<uint8_t[32]> msg;
    void* rq = request;
    // The body carries the address of the caller's request, not its contents; the rest of the 32
    // bytes is not filled here.
    std::memcpy(msg.body, &rq, sizeof rq);
    if (anls::cmdExecute(p->node, IVF_TAG('I', 'C', 'F', 'T'), &msg, sizeof msg.body) != 0 ||
        msg.hdr.result != 0)
        ANLS_ERR("IVF_nodeExecute(ICFT) failed!\n");
    // The caller's time-out bounds the wait; it never means "for ever".
    uint32_t ms = static_cast<const FaceFindRequest*>(request)->timeoutMs;
    // A plain cast would make large values negative: 0xFFFFFFFF would become -1. It is cut to
    // 2147483647 instead.
    int32_t wait = ms > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
    if (OSA_semPend(p->idSem, wait) != 0) {
        ANLS_ERR("OSA_semPend failed !!!\n");
        return done(-1);
    }
    auto* out = static_cast<FaceFindResult*>(result);
    out->found = 1;
    // The result refers to the object's own buffer, so the caller must not free it, and the next
    // identity-card answer overwrites it.
    out->idCard = p->idCard;
    return done(0);
}

// The face pointer is tested for null and otherwise unused; the command body is the constant 1.
void faceReleaseFace(VideoAnalyser* thiz, void* face) {
    if (thiz == nullptr || thiz->priv == nullptr || face == nullptr) {
        ANLS_ERR("param is NULL\n");
        return;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    Cmd<uint32_t> msg;
    msg.body = 1;
    if (anls::cmdExecute(p->node, IVF_TAG('C', 'L', 'P', 'A'), &msg, sizeof msg.body) != 0)
        ANLS_ERR("IVF_nodeExecute(CLPA) failed!\n");
}

int faceSetWorkState(VideoAnalyser* thiz, uint32_t state) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    ANLS_INFO("ANLS_faceAlsSetWorkState\n");
    Cmd<uint32_t> msg;
    // Only state 1 switches on; 0, 2 and any other value are sent as 0.
    msg.body = state == 1 ? 1 : 0;
    return post(p, IVF_TAG('S', 'W', 'S', 'T'), msg) == 0 ? 0 : -1;
}

int faceDetailSnapShotEx(VideoAnalyser* thiz, const void* request) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr || request == nullptr) return -1;
    ANLS_INFO("%s\n", "ANLS_faceAlsDetailShotSnap");
    const auto* r = static_cast<const ObjDetailSnapRequest*>(request);
    // The body holds 15 points: a longer region is cut to them.
    uint32_t points = r->points == nullptr
                          ? 0
                          : anls::cutCount(r->pointNum, FACE_SNAP_POINTS, "snapshot region points");
    Cmd<FaceSnapBody> msg;
    FaceSnapBody& b = msg.body;
    b.request = anls::readAt<uint32_t>(r, 0);
    std::memcpy(b.bytes, static_cast<const uint8_t*>(request) + 8, sizeof b.bytes);
    b.byte30 = anls::readAt<uint8_t>(r, 30);
    b.byte31 = anls::readAt<uint8_t>(r, 31);
    b.pointNum = points;
    // A point takes 8 bytes. The count has already been cut to FACE_SNAP_POINTS, which is what
    // keeps this copy inside the body; a null array gave 0 points and is not read.
    if (points != 0) std::memcpy(b.pts, r->points, 8ull * points);
    return post(p, IVF_TAG('S', 'N', 'P', 'S'), msg) == 0 ? 0 : -1;
}

int faceGetState(VideoAnalyser* thiz, uint32_t* state) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr || state == nullptr) return -1;
    return anls::stateByStat(p->node, state);
}

int faceSetFocus(VideoAnalyser* thiz, const void* focus) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr || focus == nullptr) return -1;
    ANLS_INFO("%s\n", "ANLS_faceSetFocus");
    Cmd<uint32_t> msg;
    // Packs the command word by bytes: the first focus byte, a zero byte, then the 16-bit value.
    // On a little-endian machine a byte of 1 and a value of 0x0234 give 01 00 34 02.
    uint8_t body[4] = {anls::readAt<uint8_t>(focus, 0), 0, 0, 0};
    uint16_t v = anls::readAt<uint16_t>(focus, ANLS_FACE_FOCUS_VALUE);
    std::memcpy(body + 2, &v, 2);
    std::memcpy(&msg.body, body, 4);
    return post(p, IVF_TAG('S', 'U', 'C', 'F'), msg) == 0 ? 0 : -1;
}

int faceSetCalibrate(VideoAnalyser* thiz, const void* cali) {
    if (thiz == nullptr || thiz->priv == nullptr || cali == nullptr) {
        ANLS_ERR("error :thiz=%p, pParam=%p\n", static_cast<void*>(thiz), cali);
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    // The caller's record is corrected in place, as its owner expects.
    auto* rec = const_cast<FaceCalibrateBody*>(static_cast<const FaceCalibrateBody*>(cali));
    if (rec->pointCount > FACE_CALI_POINTS) {
        ANLS_WARN("pointCount too large, pParam->pointCount=%d\n",
                  static_cast<int>(rec->pointCount));
        rec->pointCount = FACE_CALI_POINTS;
    }
    Cmd<FaceCalibrateBody> msg;
    // Each point takes 64 bytes. The count must be cut before this line, as it sets the copy
    // length.
    std::memcpy(msg.body.points, rec->points, 64ull * rec->pointCount);
    msg.body.pointCount = rec->pointCount;
    msg.body.word = rec->word;
    std::memcpy(msg.body.next, rec->next, sizeof msg.body.next);
    return post(p, IVF_TAG('S', 'C', 'A', 'L'), msg) == 0 ? 0 : -1;
}

int faceSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* cfg) {
    if (thiz == nullptr || thiz->priv == nullptr || cfg == nullptr || count == 0) {
        ANLS_ERR("invalid args, config:%p, thiz:%p, count:%d!\n", cfg, static_cast<void*>(thiz),
                 static_cast<int>(count));
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    Cmd<uint32_t[2]> msg;
    msg.body[0] = anls::readAt<uint8_t>(cfg, 4);
    msg.body[1] = anls::readAt<uint32_t>(cfg, 8);
    ANLS_INFO("%s privacyMask enable %d typeMask %#x\n", "ANLS_faceAlsSetModuleConfigEx",
              static_cast<int>(msg.body[0]), msg.body[1]);
    return post(p, IVF_TAG('I', 'C', 'E', 'X'), msg) == 0 ? 0 : -1;
}

// Sends the list of feature libraries as the FDFT command. A count of 0 is valid, even with a null
// list, and sends an empty one.
int faceLoadFeatureLib(VideoAnalyser* thiz, const void* entries, uint32_t count) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (count > FACE_LIB_MAX) {
        ANLS_ERR("error count=%d \n", static_cast<int>(count));
        return -1;
    }
    if (count != 0 && entries == nullptr) {
        ANLS_ERR("FaceDtx pLib is null.\n");
        return 0;
    }
    Cmd<FaceLibsBody> msg;
    msg.body.count = count;
    const auto* e = static_cast<const FaceFeatureLibEntry*>(entries);
    for (uint32_t i = 0; i < count; ++i) {
        FaceLibBody& l = msg.body.libs[i];
        std::memcpy(l.name, e[i].name, sizeof l.name);
        // The name is copied as raw bytes and may fill the whole field, so the last byte is
        // overwritten with the terminator before the name is logged as a string.
        l.name[sizeof l.name - 1] = '\0';
        l.libraryId = e[i].libraryId;
        l.similarity = e[i].similarity;
        ANLS_INFO("Load FaceFeatureLib[%s], similarity=%d libraryID=%d\n", l.name,
                  static_cast<int>(l.similarity), static_cast<int>(l.libraryId));
    }
    ANLS_INFO("%s: Sending FaceFeatureLib \n", "ANLS_faceAlsLoadFeatureLib");
    return post(p, IVF_TAG('F', 'D', 'F', 'T'), msg) == 0 ? 0 : -1;
}

int faceSendAnalyserState(VideoAnalyser* thiz, const ANLS_ANALYSER_STATE* states, uint32_t num,
                          const ANLS_ANALYSER_STATE* own) {
    FacePriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    // Has to come before the copy below, whose length is taken from num.
    if (num > ANLS_STATE_MAX) {
        ANLS_ERR("nAnlsNum is out of range!\n");
        return -1;
    }
    Cmd<FaceStatesBody> msg;
    if (num != 0 && states != nullptr) std::memcpy(msg.body.states, states, num * sizeof *states);
    msg.body.count = num;
    if (own != nullptr) msg.body.own = *own;
    if (anls::cmdPost(p->node, IVF_TAG('A', 'N', 'L', 'S'), &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeTransmit(ANLS) failed!\n");
        return -1;
    }
    return 0;
}

void faceHelp() {
    std::printf(
        "dsp  FaceDetection help       \n              dsp  FaceDetection debugiva   \n            "
        "  dsp  "
        "FaceDetection start      \n              dsp  FaceDetection stop       \n               "
        "dsp  "
        "FaceDetection wkfl help \n ");
    std::fflush(stdout);
}

// Debug console. An empty command line prints the help and returns -1, while an unknown first word
// is ignored and returns 0.
int faceConsole(VideoAnalyser* thiz, int argc, char** argv) {
    if (argc == 0) {
        faceHelp();
        return -1;
    }
    if (thiz == nullptr || thiz->priv == nullptr || argv == nullptr || argv[0] == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    auto* p = static_cast<FacePriv*>(thiz->priv);
    ANLS_INFO("%s debug .first para is <%s>....\n", "ANLS_faceAlsConsole", argv[0]);
    if (std::strcmp(argv[0], "help") == 0) {
        faceHelp();
        return 0;
    }
    if (std::strcmp(argv[0], "start") == 0 || std::strcmp(argv[0], "stop") == 0) {
        // The first word is already known to be start or stop, and their third letters differ: 'a'
        // against 'o'. The table entry may be null, in which case nothing is run.
        int (*run)(VideoAnalyser*) = argv[0][2] == 'a' ? thiz->start : thiz->stop;
        if (run != nullptr) run(thiz);
        return 0;
    }
    if (std::strcmp(argv[0], "debugiva") == 0) {
        // Anything but "on" switches the extra logging off, including a missing second word.
        p->isPrintIvaDebug = argc > 1 && argv[1] != nullptr && std::strcmp(argv[1], "on") == 0;
        ANLS_INFO("<%s> isPrintIvaDebug = %d\n", argv[0], p->isPrintIvaDebug);
        return 0;
    }
    if (std::strcmp(argv[0], "wkfl") == 0) {
        ANLS_INFO("<%s> debug .....\n", argv[0]);
        if (argc < 2) {
            ANLS_ERR("Parameter is NULL!\n");
            return -1;
        }
        // Every word is checked before the message is built, including those beyond the tenth that
        // are later dropped.
        for (int i = 1; i < argc; ++i)
            if (argv[i] == nullptr) {
                ANLS_ERR("param error!\n");
                return 0;
            }
        Cmd<anls::GnrlBody> msg;
        int n = argc - 1;
        if (n > 10) {
            ANLS_WARN("Parameter exceed %d\n", 10);
            n = 10;
        }
        anls::fillGnrl(msg.body, n, argv + 1);
        if (anls::cmdPost(p->node, IVF_TAG('G', 'N', 'R', 'L'), &msg, sizeof msg.body) != 0)
            ANLS_ERR("IVF_nodeExecute(GNRL) failed!\n");
        return 0;
    }
    return 0;
}

// Maps the record's face state to the packet's action code: 1 to 0, 2 to 1, while 3 and 4 stay. An
// unknown state is logged and yields 0, the same code as state 1.
uint8_t actionOf(uint32_t state) {
    switch (state) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            ANLS_WARN("Face action(%d) is unknown!\n", static_cast<int>(state));
            return 0;
    }
}

// The attribute block of one face from its record.
void fillAttr(FacePriv* p, uint32_t i, const uint8_t* rec, VideoAnalyseObject& o) {
    uint32_t a = anls::readAt<uint32_t>(rec, FACE_REC_ATTR_A);
    // Below this value no bit from 25 upwards is set, and the object then gets no attribute block
    // at all. Code that uses o.attr afterwards has to allow for null, as takeRecord does with the
    // feature version.
    if (a < 0x2000000u) {
        o.attr = nullptr;
        return;
    }
    uint32_t b = anls::readAt<uint32_t>(rec, FACE_REC_ATTR_B);
    uint8_t* at = p->attrs[i].bytes;
    std::memset(at, 0, ANLS_ATTR_SIZE);
    // The attributes are unpacked from bit fields of the two words. With a = 0x02503419, at[1]
    // becomes 0x19 = 25, at[0] becomes 4, at[2] becomes 3, and the word at offset 4 becomes 0x25 &
    // 0x1f = 5.
    at[0] = static_cast<uint8_t>(static_cast<int8_t>((a >> 8) & 0xf));
    at[1] = static_cast<uint8_t>(a & 0xff);
    at[2] = static_cast<uint8_t>(static_cast<int8_t>((a >> 12) & 0xf));
    at[3] = static_cast<uint8_t>(b & 0xff);
    anls::writeAt<int32_t>(at, 4, static_cast<int32_t>((a >> 20) & 0x1f));
    at[8] = static_cast<uint8_t>((b >> 8) & 0xf);
    at[9] = static_cast<uint8_t>((b >> 12) & 0xf);
    at[10] = rec[FACE_REC_SCORE];
    at[11] = static_cast<uint8_t>((b >> 16) & 0xf);
    at[12] = static_cast<uint8_t>((b >> 20) & 0xf);
    uint32_t m = anls::readAt<uint32_t>(rec, FACE_REC_MATCH_NUM);
    // The count comes from the record and is cut to the row size before it is stored, so the
    // number in the attribute block agrees with the entries written below.
    if (m > FACE_MATCH_MAX) m = FACE_MATCH_MAX;
    at[ANLS_ATTR_FACE_ENTRY_NUM] = static_cast<uint8_t>(m);
    uint8_t* mt = p->matches[i];
    // The row still holds the matches of an earlier result in this slot; clearing it also zeroes
    // the bytes of each entry that the loop does not set.
    std::memset(mt, 0, sizeof p->matches[i]);
    for (uint32_t k = 0; k < m; ++k) {
        FaceRecordMatch r;
        std::memcpy(&r, rec + FACE_REC_MATCHES + 12 * k, sizeof r);
        anls::writeAt<uint32_t>(mt + kMatchBytes * k, 0, r.libraryId);
        anls::writeAt<uint32_t>(mt + kMatchBytes * k, 4, r.faceId);
        mt[kMatchBytes * k + 8] = r.similarity;
        mt[kMatchBytes * k + 12] = r.libraryType;
    }
    anls::writeAt<void*>(at, ANLS_ATTR_FACE_ENTRIES, mt);
    at[42] = rec[FACE_REC_NO_MATCH];
    uint8_t* pose = p->poses[i];
    std::memset(pose, 0, kPoseBytes);
    // The angles are taken as unsigned bytes of the record and widened to 32 bits.
    anls::writeAt<int32_t>(pose, 0, rec[FACE_REC_PITCH]);
    anls::writeAt<int32_t>(pose, 4, rec[FACE_REC_YAW]);
    anls::writeAt<int32_t>(pose, 8, rec[FACE_REC_ROLL]);
    pose[13] = static_cast<uint8_t>(anls::readAt<uint32_t>(rec, FACE_REC_QUALITY));
    anls::writeAt<void*>(at, ANLS_ATTR_FACE_QUALITY, pose);
    at[82] = rec[FACE_REC_BYTE176];
    anls::writeAt<uint32_t>(at, 132, anls::readAt<uint32_t>(rec, FACE_REC_WORD1205));
    at[136] = rec[FACE_REC_BYTE1204];
    std::memcpy(p->bodies[i], rec + FACE_REC_BODY, kBodyBytes);
    anls::writeAt<void*>(at, ANLS_ATTR_FACE_BODY_BOX, p->bodies[i]);
    int32_t x = anls::readAt<int32_t>(rec, FACE_REC_BOX2),
            y = anls::readAt<int32_t>(rec, FACE_REC_BOX2 + 4);
    int32_t w = anls::readAt<int32_t>(rec, FACE_REC_BOX2 + 8),
            h = anls::readAt<int32_t>(rec, FACE_REC_BOX2 + 12);
    anls::writeAt<int32_t>(at, 168, x);
    anls::writeAt<int32_t>(at, 172, y);
    // The record gives position and size, the attribute block wants two corners: x = 100 and w =
    // 50 are stored as 100 and 150.
    anls::writeAt<int32_t>(at, 176, x + w);
    anls::writeAt<int32_t>(at, 180, y + h);
    o.attr = &p->attrs[i];
}

// Section 0: one face result record into the packet; under the packet mutex.
int takeRecord(FacePriv* p, const CSection& s, uint8_t eventClass) {
    const auto* h = s.at<FaceRecordHead>(0);
    if (h == nullptr) {
        ANLS_ERR("invalid pAnlyRzt pointer\n");
        return -1;
    }
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    // A tick of 0 is replaced by 1, so that resultData is non-null in every packet built here.
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(h->tick != 0 ? h->tick : 1));
    pk.frameSeq = h->frameSeq;
    pk.utc = h->seconds;
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.snapFlag = 0;
    // Whole milliseconds: 999999 microseconds become 999, and the remainder is dropped.
    pk.utcMs = static_cast<uint16_t>(h->micros / 1000);
    pk.objects = p->objects;
    pk.events = &p->event;
    bool debug = h->isSnap != 0 || p->isPrintIvaDebug != 0;
    if (debug)
        ANLS_INFO(
            "pAnlyRzt=%p,frmSeq=%d,isSnap=%d,dataLen=%d,trackDataLen=%d,numOfFace=%d,ruleId=%d\n",
            static_cast<const void*>(h), static_cast<int>(h->frameSeq), h->isSnap,
            static_cast<int>(h->dataLen), static_cast<int>(h->trackLen),
            static_cast<int>(h->faceNum), static_cast<int>(h->ruleId));
    // The faces this record holds: the plug-in's count, cut to the packet and to the section.
    uint32_t faces = h->faceNum;
    if (faces > FACE_MAX)
        ANLS_ERR("Error: objNum %u, faceNum %u. \n", static_cast<unsigned>(FACE_MAX), faces);
    // Two counts are kept apart from here on: faces is what the record announces and is used for
    // the alert threshold, kept is what may be read from the section and bounds the loop.
    uint32_t kept =
        s.fit(sizeof(FaceRecordHead), FACE_RECORD_SIZE, faces < FACE_MAX ? faces : FACE_MAX);
    if (kept < faces && kept < FACE_MAX)
        ANLS_WARN("%u faces announced, the record holds %u\n", faces, kept);
    if (h->trackLen != 0) {
        // The track bytes follow the announced face records, with the number capped at FACE_MAX,
        // and not the kept ones. For 3 announced faces they start after the head and 3 records.
        uint32_t off = static_cast<uint32_t>(sizeof(FaceRecordHead)) +
                       FACE_RECORD_SIZE * (faces < FACE_MAX ? faces : FACE_MAX);
        // The comparison keeps the unsigned subtraction from wrapping when the offset lies past
        // the end of the section; room is then 0 and no track data enters the packet.
        uint32_t room = off < s.length() ? s.length() - off : 0;
        uint32_t n = h->trackLen;
        if (n > room) n = room;
        if (n > FACE_TRACK_BYTES) n = FACE_TRACK_BYTES;
        if (n != h->trackLen) ANLS_WARN("track section of %u bytes, %u kept\n", h->trackLen, n);
        if (n != 0) {
            std::memcpy(p->track, s.data() + off, n);
            pk.dataA = p->track;
            pk.dataALen = n;
        }
    }
    const VideoAnalyseTrack* uuid = nullptr;
    if (h->uuid[0] != '\0') {
        std::memset(p->extBlock, 0, sizeof p->extBlock);
        std::memcpy(p->extBlock, h->uuid, sizeof h->uuid);
        pk.extBlock = p->extBlock;
        // Used below only as a sign that the record has a uuid; each object gets its own copy in
        // the slot of its face.
        uuid = &p->uuids[0];
    }
    uint32_t newFaces = 0;
    // The record's own face count decides; the faces read are those it holds.
    if (faces >= h->alertThreshold) {
        for (uint32_t i = 0; i < kept; ++i) {
            const uint8_t* rec = s.data() + sizeof(FaceRecordHead) + FACE_RECORD_SIZE * i;
            uint32_t state = anls::readAt<uint32_t>(rec, FACE_REC_STATE);
            // objectNum was cleared with the packet and grows by one per pass, so it equals i
            // here. The attribute, uuid and feature slots are chosen by i and rely on that match.
            VideoAnalyseObject& o = p->objects[pk.objectNum];
            std::memset(&o, 0, sizeof o);
            o.id = anls::readAt<uint32_t>(rec, FACE_REC_ID);
            int32_t x = anls::readAt<int32_t>(rec, FACE_REC_BOX),
                    y = anls::readAt<int32_t>(rec, FACE_REC_BOX + 4);
            int32_t w = anls::readAt<int32_t>(rec, FACE_REC_BOX + 8),
                    hh = anls::readAt<int32_t>(rec, FACE_REC_BOX + 12);
            if (debug)
                ANLS_INFO("id:%d action:%d boundingBox (%d,%d)(%d,%d) isSnap=%d seq=%u\n",
                          static_cast<int>(o.id), static_cast<int>(state), x, y, x + w, y + hh,
                          h->isSnap, h->frameSeq);
            // Only state 1 makes a face new. Faces 7, 8 and 9 with states 2, 1 and 1 give the ids
            // {8, 9} and a count of 2.
            if (state == 1) p->eventIds[newFaces++] = o.id;
            o.kind = ANLS_OBJ_FACE;
            // Scales a percentage to a byte: 100 gives 255, 80 gives 204 and 50 gives 127. The
            // result fits the byte for inputs from 0 to 100.
            o.svc40[0] = static_cast<uint8_t>(rec[FACE_REC_CONFIDENCE] * 255u / 100u);
            o.released = actionOf(state);
            o.x1 = x;
            o.y1 = y;
            o.x2 = x + w;
            o.y2 = y + hh;
            // Centre of the box from its corners, in integers: 100 and 151 give 125.
            o.cx = (o.x1 + o.x2) / 2;
            o.cy = (o.y1 + o.y2) / 2;
            o.frameId = h->frameSeq;
            o.svc80 = rec[FACE_REC_SEND];
            if (uuid != nullptr) {
                VideoAnalyseTrack& t = p->uuids[i];
                std::memset(&t, 0, sizeof t);
                std::memcpy(t.uuid, h->uuid, sizeof h->uuid);
                o.track = &t;
                if (debug) ANLS_INFO("face iva uuid %s!\n", t.uuid);
            }
            // Must run before the feature part below: it sets o.attr and clears the block, so a
            // feature version written earlier would be lost.
            fillAttr(p, i, rec, o);
            if (h->isSnap != 0) {
                uint16_t flen = anls::readAt<uint16_t>(rec, FACE_REC_FEATURE_LEN);
                if (p->featureTransEn != 0 && p->features != nullptr && flen != 0) {
                    // The length is cut to one slot of the feature buffer, which keeps a face from
                    // writing into the slot of the next one; extraLen reports the cut length.
                    uint32_t n = flen > FACE_FEATURE_BYTES ? FACE_FEATURE_BYTES : flen;
                    std::memcpy(p->features + FACE_FEATURE_BYTES * i, rec + FACE_REC_FEATURE, n);
                    o.extraData = p->features + FACE_FEATURE_BYTES * i;
                    o.extraLen = n;
                    if (o.attr != nullptr)
                        std::memcpy(o.attr->bytes + ANLS_ATTR_FACE_FEATURE_VERSION,
                                    h->featureVersion, ANLS_FEATURE_VERSION_SIZE);
                    if (debug)
                        ANLS_INFO("en face id:%u, featureLen %u, featureVersion %.32s\n", o.id, n,
                                  h->featureVersion);
                } else if (debug) {
                    ANLS_INFO("noen face id:%u, featureLen %u, featureVersion %.32s\n", o.id,
                              static_cast<unsigned>(flen), h->featureVersion);
                }
            }
            pk.objectNum++;
        }
    }
    VideoAnalyseEvent& e = p->event;
    std::memset(&e, 0, sizeof e);
    // The rule id is stored for every record, but the event counts as part of the packet only when
    // eventNum is set below.
    e.ruleId = static_cast<uint8_t>(h->ruleId);
    // An event needs a new face or a snapshot. A snapshot without new faces is reported with
    // object id 0 and a count of 0; otherwise the first new id also serves as the object id of the
    // event.
    if (newFaces != 0 || h->isSnap != 0) {
        e.ruleType = eventClass;
        e.objectId = newFaces != 0 ? p->eventIds[0] : 0;
        e.objNumOfEvent = static_cast<uint16_t>(newFaces);
        e.objIds = p->eventIds;
        e.snapMark = h->isSnap;
        pk.eventNum = 1;
        if (debug) ANLS_INFO("snap %d ctrlmask %d\n", h->isSnap, static_cast<int>(e.snapMark));
    }
    return 0;
}

// Entry point for results from the workflow. A block carries either a face record, which becomes
// the packet, or an identity-card answer, which wakes faceFindFace. The two paths use separate
// locks and do not nest them.
int faceOnResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || thiz->priv == nullptr || body == nullptr) return -1;
    auto* p = static_cast<FacePriv*>(thiz->priv);
    anls::CFmmReader r;
    if (r.open(body) != 0) {
        // A broken block from the workflow: nothing of it is read.
        ANLS_ASSERT_LOG();
        r.close();
        return -1;
    }
    // Area type 15 selects event class 127. Type 1 keeps 23, and so does an unexpected type after
    // a warning, so the record is still processed.
    uint8_t eventClass = 23;
    if (r.areaType() == 15)
        eventClass = 127;
    else if (r.areaType() != 1)
        ANLS_WARN("ahInfo type error %d\n", static_cast<int>(r.areaType()));
    int rc;
    if (r.lastId() == 1) {
        CSection id = r.view(1);
        // The length must match exactly, as a fixed number of bytes is copied next. On a mismatch
        // nothing is stored and the waiting query is left to its time-out.
        if (id.length() != FACE_IDCARD_BYTES) {
            ANLS_ERR("dataSize is wrong, size %d\n", static_cast<int>(id.length()));
        } else {
            std::lock_guard<std::mutex> l(p->idLock);
            std::memcpy(p->idCard, id.data(), FACE_IDCARD_BYTES);
            // Posted after the copy and under idLock, so the woken thread finds the card complete.
            // Without a waiter the card is stored but no count is left behind.
            if (p->idWaiting && OSA_semPost(p->idSem) != 0) ANLS_ERR("OSA_semPost is fail\n");
        }
        rc = -1;  // no packet
    } else {
        OSA_mutexLock(p->lock);
        rc = takeRecord(p, r.view(0), eventClass);
        OSA_mutexUnlock(p->lock);
    }
    // Sections are views into the open block, so closing waits until the record or the card has
    // been copied out.
    r.close();
    return rc;
}

}  // namespace

// Builds the object in stages and writes *object as the last step, so on failure the caller's
// pointer is left untouched. Until priv is attached to the table a failure has to delete the
// private state itself; afterwards faceRelease takes care of both.
extern "C" int ANLS_faceAlsCreate(void* node, void** object, void* params) {
    if (node == nullptr || object == nullptr || params == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    auto* p = new (std::nothrow) FacePriv();
    if (p == nullptr) {
        ANLS_ERR("Alloc mem(size:%zu) for face init failed!\n", static_cast<size_t>(59600));
        return -1;
    }
    VideoAnalyser* t = anls::newServiceTable("Alloc mem for face table failed!\n",
                                             "Alloc mem for face table failed!\n");
    if (t == nullptr) {
        delete p;
        return -1;
    }
    t->priv = p;
    p->table = t;
    p->algType = static_cast<uint32_t>(static_cast<ANLS_SVC_PARAM*>(params)->algType);
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    alg.algType = p->algType;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        faceRelease(t);
        return -1;
    }
    p->isFilterPitch = alg.u.face.isFilterPitch;
    p->isFilterRoll = alg.u.face.isFilterRoll;
    p->featureTransEn = alg.u.face.featureTransEn;
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        // Reset so that faceRelease does not try to delete a mutex that was never created; the
        // semaphore below is treated the same way.
        p->lock = nullptr;
        ANLS_ERR("create hMutex fail\n");
        faceRelease(t);
        return -1;
    }
    // The buffer, one slot of FACE_FEATURE_BYTES per face, is allocated only when the platform
    // passes features on. takeRecord checks both the flag and the pointer before using it.
    if (p->featureTransEn != 0) {
        p->features = static_cast<uint8_t*>(OSA_memUCallocAlign(FACE_MAX * FACE_FEATURE_BYTES, 0));
        if (p->features == nullptr) {
            ANLS_ERR("Alloc mem(size:%zu) for face init failed!\n",
                     static_cast<size_t>(FACE_MAX * FACE_FEATURE_BYTES));
            faceRelease(t);
            return -1;
        }
    }
    // Starts at 0, so the first wait blocks until an answer is posted.
    if (OSA_semCreate(0, &p->idSem) != 0) {
        p->idSem = nullptr;
        ANLS_ERR("create idCardSem fail\n");
        faceRelease(t);
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    // The head holds the hooks that are not part of the service table. They are set after every
    // resource exists, since faceOnResult needs the lock and the semaphore.
    p->head.onResult = faceOnResult;
    p->head.loadFeatureLib = faceLoadFeatureLib;
    p->head.sendAnalyserState = faceSendAnalyserState;
    t->release = faceRelease;
    t->setScene = faceSetScene;
    t->setModuleConfig = faceSetModuleConfig;
    t->getPacket = faceGetPacket;
    t->releasePacket = faceReleasePacket;
    t->console = faceConsole;
    t->setRuleConfig = faceSetRuleConfig;
    t->setVideoSource = faceSetVideoSource;
    t->setClass = faceSetClass;
    t->setSnapStrategy = faceSetSnapStrategy;
    t->findFace = faceFindFace;
    t->releaseFace = faceReleaseFace;
    t->setWorkState = faceSetWorkState;
    t->detailSnapShotEx = faceDetailSnapShotEx;
    t->getVideoAnalyseState = faceGetState;
    t->setFaceFocus = faceSetFocus;
    t->setFaceCalibrate = faceSetCalibrate;
    t->videoanalyserEx->setModuleConfigEx = faceSetModuleConfigEx;
    *object = t;
    return 0;
}
