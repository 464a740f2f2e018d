// The object-detection service object: creator, commands, console and release. The result intake
// is ObjectResult.cpp.
#include "app/anls/object_service.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/bmd_service.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;
using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::RuleSizeFilter;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

// The "in" and "out" detail lines of every method: one guard per call, made before any check.
struct Trace {
    // Only the pointer is stored, so the name must outlive the guard. The methods here pass string
    // literals.
    explicit Trace(const char* n) : name(n) { ANLS_DBG("%s in\n", name); }
    ~Trace() { ANLS_DBG("%s out\n", name); }
    // Copying is disabled because a copy would log a second "out" line when destroyed.
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    const char* name;
};

// Returns null after logging when the object or its private record is missing. Methods call it
// first and test its result before they use the other arguments.
objPriv* privOf(VideoAnalyser* thiz) {
    return anls::privLogged<objPriv>(thiz, "thiz is null\n", "thiz->priv is null\n");
}

// Checks a method's data pointer. The object is passed for the log line only.
bool args(const void* p, VideoAnalyser* thiz) {
    if (p != nullptr) return true;
    ANLS_ERR("invalid args, thiz:%p\n", static_cast<void*>(thiz));
    return false;
}

// Post: -1 after the method's log line for a failed send.
template <typename Body>
int post(objPriv* p, uint32_t t, Cmd<Body>& msg) {
    // Covers the send only, not the result code in the header. Methods that need the workflow's
    // answer call cmdExecute themselves.
    if (anls::cmdPost(p->node, t, &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeExecute(%s) failed!\n", anls::TagText(t).text);
        return -1;
    }
    return 0;
}

// Accepts null and a partly built record, so creation can use it for any failure. It does not free
// the method table, which has to be released separately.
void freePriv(objPriv* p) {
    if (p != nullptr) {
        // Everything the record points to goes before the record itself. A new array member needs
        // a line here as well as its allocation in ANLS_objectCreate.
        if (p->lock != nullptr) OSA_mutexDelete(p->lock);
        OSA_memUFree(p->events);
        OSA_memUFree(p->objects);
        OSA_memUFree(p->attrBlocks);
        OSA_memUFree(p->uuidBlocks);
        OSA_memUFree(p->nonMotorPlates);
        OSA_memUFree(p->plateTexts);
        OSA_memUFree(p->nonMotorPlateTexts);
        OSA_memUFree(p->track);
        OSA_memUFree(p->widgets);
        OSA_memUFree(p->cmpResults);
        OSA_memUFree(p->featureVersions);
        OSA_memUFree(p->featureVectors);
        OSA_memUFree(p);
    }
}

// The private record is freed first because it is reached through the table. A null record is
// accepted, so the table is still freed.
int ANLS_bmdRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) return -1;
    freePriv(static_cast<objPriv*>(thiz->priv));
    anls::freeServiceTable(thiz);
    return 0;
}

// Translates the scene record into one command. The optional parts behind pointers are copied only
// when present, and otherwise their fields keep the initial values of the message. A failed send
// is logged, but the method still returns 0.
int ANLS_bmdSetScene(VideoAnalyser* thiz, const void* scene) {
    // Tested ahead of the guard, so a missing private record leaves one error line and no "in" or
    // "out" lines. A null object passes this test and is caught by privOf.
    if (thiz != nullptr && thiz->priv == nullptr) {
        ANLS_ERR("thiz->priv is NULL\n");
        return -1;
    }
    Trace trace("ANLS_bmdSetScene");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(scene, thiz)) return -1;
    Cmd<BMDV2_CFG_SCENE> msg;
    BMDV2_CFG_SCENE& b = msg.body;
    const uint8_t* hint = anls::readAt<const uint8_t*>(scene, ANLS_OBJ_SCENE_PROVINCE);
    // Copies up to the terminator but at most 16 bytes. The terminator itself is not copied, so a
    // shorter hint relies on the message body being zeroed.
    if (hint != nullptr)
        std::memcpy(b.plateHint, hint, strnlen(reinterpret_cast<const char*>(hint), 16));
    const uint8_t* rect = static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_RECT_EN;
    // Packs four enable bytes into bits 0 to 3. The bytes 1, 0, 0, 1 give 0x9, which the log below
    // reads as face and vehicle on.
    for (int i = 0; i < 4; ++i)
        if (rect[i]) b.overlay |= static_cast<uint8_t>(1u << i);
    b.depth = anls::readAt<uint8_t>(scene, ANLS_OBJ_SCENE_DEPTH);
    std::memcpy(b.country, static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_COUNTRY, 4);
    // The eight bytes go over unchanged, so their order is part of the interface. The log line at
    // the end shows which index holds which setting, for example 1 the beauty level and 7 the
    // saturation.
    std::memcpy(b.beauty, static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_BEAUTY, 8);
    const auto* dedup = anls::readAt<const AnlsDedupRecord*>(scene, ANLS_OBJ_SCENE_DEDUP);
    if (dedup != nullptr) {
        b.dedupEnable = dedup->enable;
        // The casts keep only the low 8 bits of the threshold and the low 16 bits of the time, so
        // larger values do not arrive intact. A time of 70000 would be sent as 4464.
        b.dedupThreshold = static_cast<uint8_t>(dedup->threshold);
        b.dedupTime = static_cast<uint16_t>(dedup->removeTime);
    }
    // The face filter sits behind two pointers, the holder and the filter inside it. Either may be
    // null, and then the filter fields are not set.
    const uint8_t* holder = anls::readAt<const uint8_t*>(scene, ANLS_OBJ_SCENE_FILTER_HOLDER);
    const auto* filter =
        holder == nullptr ? nullptr
                          : anls::readAt<const AnlsFaceFilter*>(holder, ANLS_OBJ_FILTER_IN_HOLDER);
    if (filter != nullptr) {
        b.faceFilter = filter->enable;
        b.maxYaw = static_cast<int8_t>(filter->maxYaw);
        b.maxPitch = filter->maxPitch;
        b.maxRoll = filter->maxRoll;
        b.minFaceSize = filter->minFaceSize;
        b.minQuality = filter->minQuality;
    }
    ANLS_INFO("%s depth:%d country:%.4s\n", "ANLS_bmdSetScene", static_cast<int>(b.depth),
              reinterpret_cast<const char*>(b.country));
    // Unpacks the bits in the order in which the loop above packed them, so the two must change
    // together.
    ANLS_INFO("%s snapOverlay face:%d human:%d nonMotor:%d vehicle:%d\n", "ANLS_bmdSetScene",
              b.overlay & 1, (b.overlay >> 1) & 1, (b.overlay >> 2) & 1, (b.overlay >> 3) & 1);
    ANLS_INFO("%s duplicateRemoval enable:%d, removeTime:%d, threshold:%d\n", "ANLS_bmdSetScene",
              b.dedupEnable, b.dedupTime, b.dedupThreshold);
    ANLS_INFO(
        "%s faceFilter enable:%d maxFaceYaw:%d faceQulity:%f faceSize:%d maxFacePitch:%d "
        "maxFaceRoll:%d\n",
        "ANLS_bmdSetScene", b.faceFilter, b.maxYaw, static_cast<double>(b.minQuality),
        static_cast<int>(b.minFaceSize), b.maxPitch, b.maxRoll);
    ANLS_INFO(
        "%s faceBeauty enable:%d, modelType:%u saturation:%u brightness:%u\nbeautyLevel:%u "
        "eeLevel:%u blackEdge:%u whiteEdge:%u\n",
        "ANLS_bmdSetScene", b.beauty[0], b.beauty[2], b.beauty[7], b.beauty[6], b.beauty[1],
        b.beauty[3], b.beauty[4], b.beauty[5]);
    // The return value is dropped on purpose of the interface: post has already logged a failure,
    // and the method reports success once its arguments were valid.
    post(p, IVF_TAG('I', 'S', 'C', 'E'), msg);
    return 0;
}

// Sends the detection region and the masks of the first module record only, since count is just
// required to be at least 1. Oversized counts are cut rather than refused, so this method does not
// fail because of them.
int ANLS_bmdSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    Trace trace("ANLS_bmdSetModuleConfig");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(configs, thiz) || count < 1) return -1;
    Cmd<BMDV2_CFG_MODULE> msg;
    BMDV2_CFG_MODULE& b = msg.body;
    b.featureMask = anls::readAt<uint8_t>(configs, 188);
    b.one = 1;
    // The body holds 30 points per region and 10 mask regions: larger counts are cut to fit.
    uint32_t n = anls::cutCount(anls::readAt<uint32_t>(configs, 8), ANLS_REGION_POINTS,
                                "detectRegion points");
    // The region starts zeroed and the whole point array is copied below, so the entries behind
    // the used points hold no leftovers.
    AnlsRegion30 det{};
    anls::copyRegion30(det, n, anls::readAt<const void*>(configs, 16));
    b.pointNum = det.num;
    // Copies the full size of the destination, not just det.num points, so both arrays must have
    // the same layout.
    std::memcpy(b.points, det.pts, sizeof b.points);
    for (uint32_t k = 0; k < det.num; ++k)
        ANLS_DBG("%s detectRegion p[%d]:%d,%d\n", "ANLS_bmdSetModuleConfig", static_cast<int>(k),
                 det.pts[k].x, det.pts[k].y);
    uint32_t masks = anls::readAt<uint32_t>(configs, 24);
    const uint8_t* mr = anls::readAt<const uint8_t*>(configs, 32);
    // Without a list, or with a count of 0, maskNum is left unset and the loops over the masks do
    // nothing.
    if (mr != nullptr && masks != 0) {
        // Must come before the loop, because masks is also the bound for writing b.masks. The
        // result is small enough for the 16-bit maskNum.
        masks = anls::cutCount(masks, OBJ_MASKS_MAX, "maskRegions");
        b.maskNum = static_cast<uint16_t>(masks);
        for (uint32_t r = 0; r < masks; ++r) {
            // A fresh region for each mask, so a short polygon does not carry points of the mask
            // before it.
            AnlsRegion30 m{};
            // Mask entries are 16 bytes apart, with the point count at byte 0 and the pointer to
            // the points at byte 8. For entry 2 these are bytes 32 and 40.
            uint32_t pn = anls::cutCount(anls::readAt<uint32_t>(mr, r * 16), ANLS_REGION_POINTS,
                                         "maskRegion points");
            anls::copyRegion30(m, pn, anls::readAt<const void*>(mr, r * 16 + 8));
            b.masks[r].pointNum = m.num;
            std::memcpy(b.masks[r].points, m.pts, sizeof m.pts);
        }
    }
    ANLS_INFO("%s featureEnableMask:%#x\n", "ANLS_bmdSetModuleConfig", b.featureMask);
    ANLS_INFO("%s maskRegion num %d\n", "ANLS_bmdSetModuleConfig", b.maskNum);
    for (uint32_t r = 0; r < b.maskNum; ++r)
        for (uint32_t k = 0; k < b.masks[r].pointNum; ++k)
            ANLS_DBG("%s maskRegion p[%d]:%d,%d\n", "ANLS_bmdSetModuleConfig", static_cast<int>(k),
                     b.masks[r].points[k][0], b.masks[r].points[k][1]);
    // The comma expression logs the failed send and then yields -1, so the caller does learn of it
    // here.
    return anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'N'), &msg, sizeof msg.body) != 0
               ? (ANLS_ERR("IVF_nodeExecute(ISCN) failed!\n"), -1)
               : 0;
}

// Fills the size limits of a rule. A rule without a filter gets the range 0 to 1023 in both
// directions instead of zeros, since a maximum of 0 would not describe an open range.
void sizeFilter(BMDV2_CFG_RULE& b, const RuleSizeFilter* f) {
    if (f == nullptr) {
        b.minW = b.minH = 0;
        b.maxW = b.maxH = 1023;
        return;
    }
    b.minW = f->minSize.w;
    b.minH = f->minSize.h;
    b.maxW = f->maxSize.w;
    b.maxH = f->maxSize.h;
}

// The rule's links to other channels' scenes, at most five.
void links(BMDV2_CFG_RULE& b, const VideoAnalyseRuleConfig& r) {
    // A local view of the memory behind linkClass. The pad member keeps the pointer at byte 8, so
    // the structure must match the application's list exactly.
    struct LinkList {
        uint32_t count, pad;
        const uint8_t* entries;  // 24-byte entries {int32 channel, int32 scene, 16 bytes}
    };
    const auto* l = reinterpret_cast<const LinkList*>(r.linkClass);
    // With no list or no entries the rule is sent without links, and linkageNum is not touched.
    if (l == nullptr || l->entries == nullptr) return;
    // The smaller of the stated count and the limit bounds both the reads and the writes below.
    // Surplus links are dropped with a warning, and the first ones are kept.
    uint32_t n = l->count < OBJ_LINKS_MAX ? l->count : OBJ_LINKS_MAX;
    if (l->count > OBJ_LINKS_MAX)
        ANLS_WARN("rule %u has %u links, %u are sent\n", r.id, l->count, OBJ_LINKS_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        // Entry i starts at byte 24 * i, so entry 2 has its channel at 48 and its scene at 52. The
        // other 16 bytes of an entry are not sent.
        b.linkage[i][0] = anls::readAt<uint32_t>(l->entries, 24 * i);
        b.linkage[i][1] = anls::readAt<uint32_t>(l->entries, 24 * i + 4);
        ANLS_INFO("%s linkage channel:%u sceneType:%u\n", "ANLS_bmdSetRuleConfig", b.linkage[i][0],
                  b.linkage[i][1]);
    }
    b.linkageNum = static_cast<uint8_t>(n);
}

// Fills one slot of the rule command. The common fields and links are set for any rule, and the
// switch then reads only the detail member that belongs to the rule type.
void fillRule(const VideoAnalyseRuleConfig& r, BMDV2_CFG_RULE& b) {
    b.enable = r.enable;
    b.id = r.id;
    b.type = r.ruleType;
    links(b, r);
    ANLS_INFO("%s rule enable:%d ruleId:%u ruleType:%u\n", "ANLS_bmdSetRuleConfig", b.enable, b.id,
              b.type);
    const auto& d = r.detail;
    switch (r.getRuleType()) {
        case 151: {
            const auto& h = d.humanTrait;
            b.integrity = h.integrityFilter;
            b.snapThr = h.snapThreshold;
            b.optimalTime = h.optimalTime;
            b.snapMode = h.snapMode;
            sizeFilter(b, h.sizeFilter);
            // The bit order applies to human rules only: 1 face snap, 2 body snap, 4 feature
            // extraction, 8 face feature extraction. Face snap with feature extraction gives 5.
            b.flags = static_cast<uint8_t>((h.faceSnapEnable ? 1 : 0) | (h.bodySnapEnable ? 2 : 0) |
                                           (h.featureExtractEnable ? 4 : 0) |
                                           (h.faceFeatureExtractEnable ? 8 : 0));
            ANLS_INFO(
                "%s human rule faceSnapFilter:%d bodySnapFilter:%d humanFeatureEnable:%d "
                "faceFeatureEnable:%d integrityFilter:%d snapThreshold:%d snapMode:%d "
                "optimalTime:%d\n",
                "ANLS_bmdSetRuleConfig", b.flags & 1, (b.flags >> 1) & 1, (b.flags >> 2) & 1,
                (b.flags >> 3) & 1, b.integrity, b.snapThr, b.snapMode, b.optimalTime);
            break;
        }
        case 152: {
            const auto& v = d.vehicle;
            b.integrity = v.integrityFilter;
            b.snapThr = v.snapThreshold;
            b.optimalTime = v.optimalTime;
            b.snapMode = v.snapMode;
            sizeFilter(b, v.sizeFilter);
            // For vehicle rules flags carries the snap mode itself and not a set of switches. The
            // feature switch therefore has a field of its own below.
            b.flags = v.snapMode;
            b.vehFeature = v.featureExtractEnable;
            b.noPlate = v.vehWithPlate;
            b.invalidPlate = v.invalidPlate;
            b.direction = v.direction;
            // A line needs two points. Only the first two are used, any further ones are ignored,
            // and with fewer the line fields are not set.
            if (v.detectLine.points != nullptr && v.detectLine.count >= 2) {
                b.line[0] = static_cast<int16_t>(v.detectLine.points[0].x);
                b.line[1] = static_cast<int16_t>(v.detectLine.points[0].y);
                b.line[2] = static_cast<int16_t>(v.detectLine.points[1].x);
                b.line[3] = static_cast<int16_t>(v.detectLine.points[1].y);
            }
            ANLS_INFO(
                "%s vehicle snapMode:%u faceFeatureEnable:%d vehicleFeatureEnable:%d "
                "noPlateFilter:%d invalidPlateFilter:%d integrityFilter:%d snapThreshold:%d  "
                "snapMode:%d optimalTime:%d\n",
                "ANLS_bmdSetRuleConfig", b.flags, b.faceFeature, b.vehFeature, b.noPlate,
                b.invalidPlate, b.integrity, b.snapThr, b.snapMode, b.optimalTime);
            ANLS_INFO("%s cross snap direction:%u line:(%d,%d)->(%d,%d)\n", "ANLS_bmdSetRuleConfig",
                      b.direction, b.line[0], b.line[1], b.line[2], b.line[3]);
            break;
        }
        case 153: {
            const auto& n = d.nonMotor;
            b.integrity = n.integrityFilter;
            b.snapThr = n.snapThreshold;
            b.optimalTime = n.optimalTime;
            b.snapMode = n.snapMode;
            sizeFilter(b, n.sizeFilter);
            // The bits differ from those of human rules: 2 is feature extraction and 4 is face
            // feature extraction, with 8 for head-shoulder snap and 16 for body features. Face
            // snap with feature extraction gives 3 here, not 5.
            b.flags = static_cast<uint8_t>(
                (n.faceSnapEnable ? 1 : 0) | (n.featureExtractEnable ? 2 : 0) |
                (n.faceFeatureExtractEnable ? 4 : 0) | (n.headShoulderSnapEnable ? 8 : 0) |
                (n.humanBodyFeatureExtractEnable ? 16 : 0));
            ANLS_INFO(
                "%s nonmotor faceSnapFilter:%d headShouldlerSnapEnable:%d faceFeatureEnable:%d "
                "nonMotorFeatureEnable:%d nonMotorHumanFeatureEnable:%d integrityFilter:%d "
                "snapThreshold:%d\nsnapMode:%d optimalTime:%d\n",
                "ANLS_bmdSetRuleConfig", b.flags & 1, (b.flags >> 3) & 1, (b.flags >> 2) & 1,
                (b.flags >> 1) & 1, (b.flags >> 4) & 1, b.integrity, b.snapThr, b.snapMode,
                b.optimalTime);
            break;
        }
        default:
            return;  // the slot keeps enable, id, type and links; the workflow reports the type
    }
    // Reached only by the three known types, since the default case returns before any size limits
    // are set.
    ANLS_INFO("%s sizeFilter max:(%d,%d) min:(%d,%d)\n", "ANLS_bmdSetRuleConfig", b.maxW, b.maxH,
              b.minW, b.minH);
}

// Sends up to BMDV2_CFG_RULES_MAX rules in one command, with rule i in slot i. Further rules are
// left out, and a failed send is logged while the method returns 0.
int ANLS_bmdSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    Trace trace("ANLS_bmdSetRuleConfig");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(rules, thiz) || count < 1) return -1;
    Cmd<BMDV2_CFG_RULES> msg;
    uint32_t n = count < BMDV2_CFG_RULES_MAX ? count : BMDV2_CFG_RULES_MAX;
    msg.body.count = n;
    // The records are read as an array of VideoAnalyseRuleConfig, so the caller's spacing must
    // equal the size of that type.
    const auto* r = static_cast<const VideoAnalyseRuleConfig*>(rules);
    for (uint32_t i = 0; i < n; ++i) fillRule(r[i], msg.body.rules[i]);
    post(p, IVF_TAG('I', 'S', 'E', 'T'), msg);
    return 0;
}

// Unlike the scene and rule methods, this one passes the result of the send on to the caller.
int ANLS_bmdSetSnapStrategy(VideoAnalyser* thiz, const void* s) {
    Trace trace("ANLS_bmdSetSnapStrategy");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(s, thiz)) return -1;
    Cmd<BMDV2_CFG_STRATEGY> msg;
    BMDV2_CFG_STRATEGY& b = msg.body;
    b.cutLimit = anls::readAt<uint8_t>(s, 0);
    b.snapMode = anls::readAt<uint8_t>(s, 1);
    b.cutMode = anls::readAt<uint8_t>(s, 2);
    b.noSnap = anls::readAt<uint8_t>(s, 3);
    b.objMask = anls::readAt<uint32_t>(s, ANLS_STRATEGY_TYPE_MASK_OFFSET);
    float w = anls::readAt<float>(s, ANLS_STRATEGY_WIDTH_TIMES_OFFSET),
          f = anls::readAt<float>(s, ANLS_STRATEGY_FACE_HEIGHT_OFFSET),
          body = anls::readAt<float>(s, ANLS_STRATEGY_BODY_HEIGHT_OFFSET);
    // The two factors have a lower limit of 1 and the body factor one of 0. Inputs of 0.5, 0.5 and
    // -2 are sent as 1, 1 and 0.
    b.widthTimes = w < 1.0f ? 1.0f : w;
    b.faceHeightTimes = f < 1.0f ? 1.0f : f;
    b.bodyHeightTimes = body < 0.0f ? 0.0f : body;
    ANLS_INFO(
        "%s snap strategy cutOutPicLimit:%u snapMode:%u cutOutMode:%u noSnapCtl:%u\n"
        "snapObjectTypeMask:%#x imageWidthTimes:%f faceHeightTimes:%f bodyHeightTimes:%f\n",
        "ANLS_bmdSetSnapStrategy", b.cutLimit, b.snapMode, b.cutMode, b.noSnap, b.objMask,
        static_cast<double>(b.widthTimes), static_cast<double>(b.faceHeightTimes),
        static_cast<double>(b.bodyHeightTimes));
    // This byte of the strategy record is only logged. It has no field in the command.
    ANLS_INFO("%s black control compatible:%d\n", "ANLS_bmdSetSnapStrategy",
              anls::readAt<uint8_t>(s, ANLS_STRATEGY_BLACK_SUPPORT_OFFSET));
    return post(p, IVF_TAG('S', 'P', 'S', 'G'), msg);
}

int ANLS_bmdDetailSnapShot(VideoAnalyser* thiz, uint32_t first, uint32_t second) {
    Trace trace("ANLS_bmdDetailSnapShot");
    objPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<BMDV2_CFG_SNAPSHOT> msg;
    // Keeps the low 16 bits, so channel numbers must stay below 65536.
    msg.body.chn = static_cast<uint16_t>(first);
    msg.body.snapMask = second;
    return post(p, IVF_TAG('D', 'S', 'N', 'P'), msg);
}

// The request form of the snapshot command: it adds an object type, a region and a uuid, and goes
// out under a different tag. A region with too many points is cut to the first ones.
int ANLS_bmdDetailSnapShotEx(VideoAnalyser* thiz, const void* request) {
    Trace trace("ANLS_bmdDetailSnapShotEx");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(request, thiz)) return -1;
    const auto* r = static_cast<const ObjDetailSnapRequest*>(request);
    Cmd<BMDV2_CFG_SNAPSHOT> msg;
    BMDV2_CFG_SNAPSHOT& b = msg.body;
    AnlsRegion30 reg{};
    anls::copyRegion30(reg, anls::cutCount(r->pointNum, ANLS_REGION_POINTS, "region points"),
                       r->points);
    b.chn = r->channel;
    b.objType = r->objType;
    b.snapMask = r->snapMask;
    // The length is that of the destination, so the uuid in the request must be at least as long.
    // It is copied as bytes, not as a string.
    std::memcpy(b.uuid, r->uuid, sizeof b.uuid);
    b.pointNum = reg.num;
    std::memcpy(b.points, reg.pts, sizeof b.points);
    return post(p, IVF_TAG('S', 'N', 'P', 'S'), msg);
}

// Shared body of the commands that carry one 32-bit word. The name is passed in so that the detail
// lines show the calling method and not this helper.
int postWord(VideoAnalyser* thiz, const char* name, uint32_t t, uint32_t v) {
    Trace trace(name);
    objPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = v;
    return post(p, t, msg);
}
int ANLS_bmdsetMode(VideoAnalyser* thiz, uint32_t m) {
    return postWord(thiz, "ANLS_bmdsetMode", IVF_TAG('S', 'N', 'A', 'P'), m);
}
int ANLS_bmdsetWorkState(VideoAnalyser* thiz, uint32_t s) {
    return postWord(thiz, "ANLS_bmdsetWorkState", IVF_TAG('S', 'W', 'S', 'T'), s);
}
int ANLS_bmdEnableOptiSnap(VideoAnalyser* thiz, uint8_t v) {
    return postWord(thiz, "ANLS_bmdEnableOptiSnap", IVF_TAG('D', 'S', 'P', 'P'), v);
}

// Takes the privacy switch and type mask from the first record only, at bytes 4 and 8. A count of
// 0 is refused so that this record exists.
int ANLS_bmdSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    Trace trace("ANLS_bmdSetModuleConfigEx");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(configs, thiz) || count < 1) return -1;
    Cmd<BMDV2_CFG_PRIVACY> msg;
    msg.body.enable = anls::readAt<uint8_t>(configs, 4);
    msg.body.typeMask = anls::readAt<uint32_t>(configs, 8);
    ANLS_INFO("%s privacyMask enable %d typeMask %#x\n", "ANLS_bmdSetModuleConfigEx",
              msg.body.enable, msg.body.typeMask);
    return anls::cmdPost(p->node, IVF_TAG('I', 'C', 'E', 'X'), &msg, sizeof msg.body) != 0
               ? (ANLS_ERR("IVF_nodeExecute(ICEX) failed!\n"), -1)
               : 0;
}

// The caller gets only success or failure from this call. Nothing is copied back from the message,
// and the last parameter is unused.
int ANLS_bmdGetFeature(VideoAnalyser* thiz, void* region, void*) {
    Trace trace("ANLS_bmdGetFeature");
    objPriv* p = privOf(thiz);
    if (p == nullptr || !args(region, thiz)) return -1;
    Cmd<ObjGetFeatureBody> msg;
    AnlsRegion30 reg{};
    uint32_t n =
        anls::cutCount(anls::readAt<uint32_t>(region, 0), ANLS_REGION_POINTS, "region points");
    anls::copyRegion30(reg, n, anls::readAt<const void*>(region, 8));
    msg.body.pointNum = reg.num;
    std::memcpy(msg.body.pts, reg.pts, sizeof reg.pts);
    // Fails both when the command cannot be sent and when the workflow returns a non-zero result.
    // The header is read only after a successful send.
    if (anls::cmdExecute(p->node, IVF_TAG('G', 'T', 'F', 'T'), &msg, sizeof msg.body) != 0 ||
        msg.hdr.result != 0) {
        ANLS_ERR("IVF_nodeExecute(GTFT) failed!\n");
        return -1;
    }
    return 0;
}

// Sends the target features to the workflow, waits for the scores and returns them through the
// service's own result array. The second parameter is not used.
int ANLS_bmdFtCmpProcess(VideoAnalyser* thiz, void*, void* targets, void* result) {
    Trace trace("ANLS_bmdFtCmpProcess");
    objPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    const auto* t = static_cast<const ObjCompareTargets*>(targets);
    auto* out = static_cast<ObjCompareResult*>(result);
    // Too many targets are refused, not cut, which also bounds the copy into the message below. A
    // count of 0 is accepted if the features pointer is set.
    if (t == nullptr || out == nullptr || t->features == nullptr || t->count > OBJ_CMP_MAX) {
        ANLS_ERR("invalid args, thiz:%p pFeatureInfoTarget:%p pFeatureCmpInfo:%p\n",
                 static_cast<void*>(thiz), targets, result);
        return -1;
    }
    // The message has room for OBJ_CMP_MAX feature records, so it is kept off the stack. The
    // nothrow form returns null on failure, which is why the check below works.
    auto msg = std::unique_ptr<Cmd<ObjCompareBody>>(new (std::nothrow) Cmd<ObjCompareBody>());
    if (!msg) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    msg->body.count = static_cast<uint8_t>(t->count);
    // The records are packed one after another, OBJ_FEATURE_RECORD bytes each. The cast makes the
    // product be computed in size_t.
    std::memcpy(msg->body.features, t->features,
                static_cast<size_t>(OBJ_FEATURE_RECORD) * t->count);
    if (anls::cmdExecute(p->node, IVF_TAG('F', 'T', 'C', 'P'), msg.get(), sizeof msg->body) != 0 ||
        msg->hdr.result != 0) {
        ANLS_ERR("IVF_nodeExecute(FTCP) failed!\n");
        return -1;
    }
    // The returned count is limited before it is used as a copy length, because cmpResults holds
    // OBJ_CMP_MAX entries.
    uint32_t n = msg->body.resultNum < OBJ_CMP_MAX ? msg->body.resultNum : OBJ_CMP_MAX;
    std::memcpy(p->cmpResults, msg->body.results, sizeof(ObjCmpEntry) * n);
    for (uint32_t i = 0; i < n; ++i)
        ANLS_INFO("%s cmp info objId:%u score:%d\n", "ANLS_bmdFtCmpProcess", p->cmpResults[i].id,
                  p->cmpResults[i].score);
    out->count = n;
    // The list stays owned by the service: the caller must not free it, the next comparison
    // overwrites it, and it is gone after release.
    out->list = p->cmpResults;
    return 0;
}

int ANLS_bmdSetVideoSource(VideoAnalyser* thiz, uint32_t v) {
    Trace trace("ANLS_bmdSetVideoSource");
    objPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    // Stored as 16 bits in the private record. No command is sent.
    p->videoSource = static_cast<uint16_t>(v);
    return 0;
}

// Handles "wkfl", which forwards the remaining words to the workflow, and "debugiva on" or
// "debugiva off". Anything else, including "debugiva" without a valid word, prints the help and
// returns 0.
int ANLS_bmdConsole(VideoAnalyser* thiz, int argc, char** argv) {
    Trace trace("ANLS_bmdConsole");
    objPriv* p = privOf(thiz);
    // argv[0] is the first word of the command and not a program name, so at least one argument is
    // needed.
    if (p == nullptr || argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    ANLS_INFO("ANLS_bmdConsole debug .first para is <%s>.\n", argv[0]);
    std::string w = argv[0];
    int rc = 0;
    if (w == "wkfl") {
        ANLS_INFO("%s\n", "ANLS_bmdDebug");
        Cmd<anls::GnrlBody> msg;
        // "wkfl" alone is an error, since there would be nothing to forward. For "wkfl a b" argc
        // is 3, and the two words from argv + 1 are passed on.
        if (argc < 2) {
            ANLS_ERR("Param is wrong, thiz:%p, argc:%d, argv:%p!\n", static_cast<void*>(thiz), argc,
                     static_cast<void*>(argv));
            rc = -1;
        } else if (!anls::fillGnrl(msg.body, argc - 1, argv + 1)) {
            ANLS_ERR("Parameter exceed %d\n", 10);
            rc = -1;
        } else if (anls::cmdPost(p->node, IVF_TAG('G', 'N', 'R', 'L'), &msg, sizeof msg.body) !=
                   0) {
            // A failed send is logged only and rc stays 0, while wrong arguments give -1.
            ANLS_ERR("IVF_nodeExecute(GNRL) failed!\n");
        }
    } else if (w == "debugiva" && argc >= 2 &&
               (std::string(argv[1]) == "on" || std::string(argv[1]) == "off")) {
        p->isPrintIvaDebug = std::string(argv[1]) == "on" ? 1 : 0;
        ANLS_INFO("<%s> isPrintIvaDebug = %d\n", "ANLS_bmdConsole", p->isPrintIvaDebug);
    } else {
        std::printf("\n---------------------------------------------\n");
        std::printf("this level cmd support list:\n");
        std::printf("debugiva         [on/off] \n");
        std::printf("-----------------------------------------------\n");
        // Flushed so that the printed help appears at once, even if the output is buffered.
        std::fflush(stdout);
    }
    ANLS_INFO("%s end\n", "ANLS_bmdConsole");
    return rc;
}

// Returns zeroed memory or null. The message is logged as it stands, so it needs its own line end.
// The zeroing lets freePriv run on a record whose later members were never set.
template <typename T>
T* calloc0(size_t n, const char* what) {
    auto* v = static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * n, 0));
    if (v == nullptr) ANLS_ERR("%s", what);
    return v;
}

}  // namespace

// Allocates the record, its arrays, the lock and the method table in that order, then installs the
// methods. The caller's pointer is written at the very end, so a failure leaves it unchanged.
extern "C" int ANLS_objectCreate(void* node, void** object, void* params) {
    if (node == nullptr || object == nullptr || params == nullptr) {
        ANLS_ERR("Param is wrong, pNode:%p, ppAnalyser:%p, pParams:%p\n", node,
                 static_cast<void*>(object), params);
        return -1;
    }
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    // The algorithm type is fixed for this service and is not taken from params, which is only
    // checked for null.
    alg.algType = 29;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo fail\n");
        return -1;
    }
    auto* p = calloc0<objPriv>(1, "malloc pPriv fail\n");
    if (p == nullptr) return -1;
    uint16_t n = alg.u.bmd.attrRstNumPerFrame;
    // A configured 0 selects the default, so n is not left at a value that would make the
    // per-record arrays empty.
    if (n == 0) {
        n = OBJ_N_DEFAULT;
        ANLS_INFO("set default attrRstNumPerFrame %d\n", n);
    } else {
        ANLS_INFO("set attrRstNumPerFrame %d\n", n);
    }
    // Keeps the number of records for which the arrays below have room. With n = 10 the feature
    // versions take 320 bytes and each plate text array 640. The event and object arrays have the
    // fixed size OBJ_ARRAY instead.
    p->n = n;
    // Arrays, then the mutex, then the tables; the per-record copies the packet points to come
    // after the packet's own arrays.
    bool ok =
        (p->events = calloc0<VideoAnalyseEvent>(OBJ_ARRAY, "malloc pPriv->pEvent fail\n")) !=
            nullptr &&
        (p->objects = calloc0<VideoAnalyseObject>(OBJ_ARRAY, "malloc pPriv->pObject fail\n")) !=
            nullptr &&
        (p->attrBlocks = calloc0<VideoAnalyseAttr>(n, "malloc pPriv->pExtraInfo fail\n")) !=
            nullptr &&
        (p->track = calloc0<uint8_t>(OBJ_TRACK_BYTES, "malloc pPriv->pTrack fail\n")) != nullptr &&
        (p->widgets = calloc0<uint8_t>(64ull * OBJ_WIDGETS_MAX * n,
                                       "malloc pPriv->pWidget fail\n")) != nullptr &&
        (p->featureVersions = calloc0<char>(32ull * n, "malloc pPriv->pFeatureVersion fail\n")) !=
            nullptr &&
        (p->featureVectors = calloc0<uint8_t>(static_cast<size_t>(OBJ_FEATURE_BYTES) * n,
                                              "malloc pPriv->pFeatureVector fail\n")) != nullptr &&
        (p->cmpResults =
             calloc0<ObjCmpEntry>(OBJ_CMP_MAX, "malloc pPriv->pFeatureCmpRzt fail\n")) != nullptr &&
        (p->uuidBlocks = calloc0<VideoAnalyseTrack>(n, "malloc pPriv->pUuid fail\n")) != nullptr &&
        (p->nonMotorPlates = calloc0<uint8_t>(256ull * n, "malloc pPriv->pNonMotorPlate fail\n")) !=
            nullptr &&
        (p->plateTexts = calloc0<char>(64ull * n, "malloc pPriv->pPlateText fail\n")) != nullptr &&
        (p->nonMotorPlateTexts = calloc0<char>(64ull * n, "malloc pPriv->pPlateText fail\n")) !=
            nullptr;
    // Tried only if each allocation succeeded. The handle is reset on failure because freePriv
    // deletes any lock that is not null.
    if (ok && OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate fail\n");
        ok = false;
    }
    // The table comes last, so a null t stands for a failure at any earlier step as well, and a
    // single branch cleans up.
    VideoAnalyser* t =
        ok ? anls::newServiceTable("malloc anlyz fail\n", "malloc anlyz->videoanalyserEx fail\n")
           : nullptr;
    if (t == nullptr) {
        // No table exists at this point, so freeing the record covers everything allocated so far.
        freePriv(p);
        return -1;
    }
    // Set up only once nothing can fail any more, so neither the callback nor a method can meet a
    // half-built record.
    p->head.onResult = ANLS_bmdResult;
    p->node = static_cast<IVF_NODE*>(node);
    p->table = t;
    t->priv = p;
    t->release = ANLS_bmdRelease;
    t->setScene = ANLS_bmdSetScene;
    t->setModuleConfig = ANLS_bmdSetModuleConfig;
    t->getPacket = ANLS_bmdGetPacket;
    t->console = ANLS_bmdConsole;
    t->setMode = ANLS_bmdsetMode;
    t->setRuleConfig = ANLS_bmdSetRuleConfig;
    t->setVideoSource = ANLS_bmdSetVideoSource;
    t->setSnapStrategy = ANLS_bmdSetSnapStrategy;
    t->detailSnapShot = ANLS_bmdDetailSnapShot;
    t->setWorkState = ANLS_bmdsetWorkState;
    t->detailSnapShotEx = ANLS_bmdDetailSnapShotEx;
    t->enableOptiSnap = ANLS_bmdEnableOptiSnap;
    t->getFeature = ANLS_bmdGetFeature;
    t->ftCmpProcess = ANLS_bmdFtCmpProcess;
    t->videoanalyserEx->setModuleConfigEx = ANLS_bmdSetModuleConfigEx;
    *object = t;
    return 0;
}
