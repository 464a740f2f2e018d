// The traffic-facility and road-collapse service object: facility and collapse rules in one
// command, the reference picture, and the raw result into events with their objects; rule types
// above 255 travel as a low byte and an extension byte.
#include "app/anls/tfom_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/dsp/utils_conv.h"

namespace {

using anls::Cmd;

// In-rule kind <-> application rule type.
const anls::CodePair kTfomKinds[] = {{1, TFOM_RULE_FACILITY}, {2, TFOM_RULE_COLLAPSE}};

// ANLS_tfomResult fills these arrays under the lock and points the packet at them, so they belong
// to the service and the next result overwrites them. Slot i of eventEx and row i of idLists
// belong to events[i]. A row has 64 places, of which at most TFOM_EVENT_OBJECTS (32) are used.
struct TfomPriv : anls::SvcCore {
    VideoAnalyseEvent events[TFOM_MAX_EVENTS];
    VideoAnalyseEventExtra eventEx[TFOM_MAX_EVENTS];
    VideoAnalyseObject objects[TFOM_MAX_OBJECTS];
    uint32_t idLists[TFOM_MAX_EVENTS][64];
    uint8_t raw[TFOM_RAW_BYTES];
};

TfomPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<TfomPriv>(t);
}

// Posts one reference picture, as a path and a size. Bad arguments give -1 before anything is
// sent; after that the return value is the one from cmdPost.
int ANLS_tfomSetPicConfig(VideoAnalyser* thiz, const void* config) {
    if (thiz == nullptr || config == nullptr) {
        ANLS_ERR("ANLS_tfomSetPicConfig error, thiz:%p, picConfig:%p\n", static_cast<void*>(thiz),
                 config);
        return -1;
    }
    TfomPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("param error, pPriv is Null\n");
        return -1;
    }
    const auto* c = static_cast<const TfomPicConfig*>(config);
    if (c->picturePath == nullptr) {
        ANLS_ERR(
            "param error, "
            "picConfig->scenePicConfig.ZV_PAL_VideoAnalyseCityMgrPicConfig.picturePath is Null\n");
        return -1;
    }
    // The body holds 127 characters and the terminating zero: a longer path is refused, not cut.
    size_t len = strnlen(c->picturePath, TFOM_PATH_MAX + 1);
    // strnlen looks at no more than 128 bytes, so a length of 128 means that no terminator was
    // found in time. A path of 127 characters passes, one of 128 or more is refused, and so is an
    // empty one.
    if (len == 0 || len > TFOM_PATH_MAX) {
        ANLS_ERR("ANLS_tfomSetPicConfig img path wrong\n");
        return -1;
    }
    Cmd<TfomPictureBody> msg;
    // The cast keeps the low 32 bits and the shift takes the high ones: 0x0000043800000780 gives
    // width 1920 and height 1080.
    msg.body.width = static_cast<uint32_t>(c->word1);  // the record's second word: width, height
    msg.body.height = static_cast<uint32_t>(c->word1 >> 32);
    // len leaves out the terminator, so the zero after the path has to be in the message already
    // when it is constructed.
    std::memcpy(msg.body.path, c->picturePath, len);
    int rc = anls::cmdPost(p->node, IVF_TAG('P', 'C', 'F', 'G'), &msg, sizeof msg.body);
    if (rc == 0) {
        ANLS_INFO("ANLS_tfomSetPicConfig succeed\n");
    } else {
        ANLS_ERR("ANLS_tfomSetPicConfig failed!\n");
    }
    return rc;
}

// Turns the application's rule records into one command. More than 24 rules, or a null array with
// a nonzero count, refuse the whole call, while a count of 0 is valid and posts an empty set.
int ANLS_tfomSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (thiz == nullptr || count > TFOM_MAX_RULES || (count > 0 && rules == nullptr)) {
        ANLS_ERR("ANLS_tfomSetRuleConfig error, thiz:%p, config:%p, count: %d\n",
                 static_cast<void*>(thiz), rules, static_cast<int>(count));
        return -1;
    }
    TfomPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("param error, pPriv is Null\n");
        return -1;
    }
    ANLS_INFO("TFOM ruleCount:%d\n", static_cast<int>(count));
    Cmd<TfomRuleSet> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Rule records lie 512 bytes apart and are read by byte offset, so the offsets below must
        // follow the record's layout.
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        // Byte 2 is the low part of the type and byte 17 the extension: 243 and 1 give 499
        // (facility), 2 and 2 give 514 (collapse).
        int32_t type = r[2] | (r[17] << 8);
        int32_t kind = anls::codeBtoA(kTfomKinds, type, 0);
        if (kind == 0) {
            ANLS_WARN("Wrong rule type(%d)\n", static_cast<int>(type));
            continue;
        }
        // n moves on only for a known type, so a skipped rule leaves no gap in the entries and the
        // others are still sent.
        TfomRuleEntry& w = msg.body.rules[n++];
        w.enable = r[1];
        w.ruleId = r[0];
        w.kind = static_cast<uint8_t>(kind);
        w.sensitivity = static_cast<uint8_t>(anls::readAt<uint16_t>(r, 50));
        w.alarmThreshold = anls::readAt<uint16_t>(r, 52);
        w.repeatAlarmTime = anls::readAt<uint16_t>(r, 48);
        uint32_t pts = anls::readAt<uint32_t>(r, 32);
        if (pts > ANLS_REGION_POINTS)
            ANLS_WARN("region of %u points, the first %d are sent\n", pts, ANLS_REGION_POINTS);
        // The region starts zeroed because the memcpy below takes the full point array, including
        // the slots after region.num.
        AnlsRegion30 region{};
        anls::cutRegion30(region, pts, anls::readAt<const void*>(r, 40));
        w.pointNum = region.num;
        std::memcpy(w.points, region.pts, sizeof w.points);
        ANLS_INFO(kind == 1 ? "trafficFacilitiesAbnormal alarmThreshold:%d, repeatAlarmTime:%d\n"
                            : "roadCollapse alarmThreshold:%d, repeatAlarmTime:%d\n",
                  static_cast<int>(w.alarmThreshold), static_cast<int>(w.repeatAlarmTime));
        ANLS_INFO(
            "ruleType         = %d\nenable           = %d\nruleId           = %d\nsensitivity      "
            "= %d\n"
            "pointNum         = %d\n",
            static_cast<int>(type), w.enable, w.ruleId, w.sensitivity,
            static_cast<int>(w.pointNum));
    }
    // The count is that of the accepted entries, not of the rules passed in. If no type was known,
    // the command still goes out with 0.
    msg.body.count = n;
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body);
    if (rc == 0) {
        ANLS_INFO("ANLS_tfomSetRuleConfig succeed\n");
    } else {
        ANLS_ERR("ANLS_tfomSetRuleConfig failed!\n");
    }
    return rc;
}

// Result callback, installed by ANLS_tfomCreate. It rebuilds the service's packet from one raw
// result, and holds the lock from beginPacket until the final counts are stored. A result too
// short for its head is refused before the lock is taken, which leaves the previous packet as it
// was.
int ANLS_tfomResult(VideoAnalyser* thiz, void* body) {
    TfomPriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr) {
        ANLS_ERR("param error thiz:%p, pResult:%p\n", static_cast<void*>(thiz), body);
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("param error, pPriv is Null\n");
        return -1;
    }
    anls::CSection v = anls::rawResult(body);
    const auto* h = v.at<TfomDataHead>(0);
    if (h == nullptr) {
        ANLS_ERR("facility result of %u bytes refused\n", v.length());
        return -1;
    }
    OSA_mutexLock(p->lock);
    VideoAnalysePacket& pk = p->packet;
    anls::beginPacket(pk, h->frameSeq, anls::platformJiffies());
    pk.dataA = p->raw;
    pk.dataALen = anls::copyTail(v, sizeof *h, h->length, h->objLen, p->raw, sizeof p->raw,
                                 "facility raw data");
    pk.events = p->events;
    pk.objects = p->objects;
    // Two limits apply in turn: the size of the event array, then the number of whole sections the
    // data can hold after the head. With alarmNum 30 and data for 5 sections, n goes from 30 to 24
    // to 5.
    uint32_t n = anls::cutCount(h->alarmNum, TFOM_MAX_EVENTS, "facility events");
    n = anls::cutCount(n, v.fit(sizeof *h, sizeof(TfomSection), n), "facility events in the data");
    // Runs across the events of the packet, whereas taken below starts again at 0 for each event.
    uint32_t objects = 0;
    for (uint32_t i = 0; i < n; ++i) {
        TfomSection sec;
        // Copying the section out means the raw data need not be aligned for TfomSection.
        std::memcpy(&sec, v.data() + sizeof *h + sizeof sec * i, sizeof sec);
        const uint32_t ruleId = sec.ruleId, inType = sec.ruleType, mark = sec.status;
        const uint32_t objNum = sec.objNum;
        VideoAnalyseEvent& e = p->events[i];
        std::memset(&e, 0, sizeof e);
        VideoAnalyseEventExtra& ex = p->eventEx[i];
        std::memset(&ex, 0, sizeof ex);
        e.extra = &ex;
        e.ruleId = static_cast<uint8_t>(ruleId);
        e.indexInGroup = mark == 1 ? 1 : 0;
        e.eventKind = static_cast<uint8_t>(mark);
        // An unknown type does not drop the event, as it does a rule in ANLS_tfomSetRuleConfig: it
        // is delivered with both type bytes 0.
        int32_t type = anls::codeAtoB(kTfomKinds, static_cast<int32_t>(inType), 0);
        if (type == 0) ANLS_WARN("unknown inRuleType:%u ?\n", inType);
        // Splits the type the way the rule records carry it: 499 becomes 243 here and 1 in the
        // extension byte.
        e.ruleType = static_cast<uint8_t>(type & 0xff);
        ex.svc0[0] = static_cast<uint8_t>(type >> 8);
        ANLS_INFO(
            "indexInGroup:%d, ruleId:%d, pAnalyseEvent->ruleType:%d, ruleTpyeEx:%d, mark:%u, "
            "EventMark:%u.\n",
            e.indexInGroup, e.ruleId, e.ruleType, ex.svc0[0], mark, e.eventKind);
        uint32_t* ids = p->idLists[i];
        std::memset(ids, 0, sizeof p->idLists[i]);
        uint32_t taken = 0;
        for (uint32_t k = 0; k < objNum; ++k) {
            // objNum comes from the data uncut, so this test is what ends the loop. The limits are
            // 64 objects in the packet and 32 in an event: after two events with 32 objects each,
            // a third is still delivered, but with no objects.
            if (objects >= TFOM_MAX_OBJECTS || taken >= TFOM_EVENT_OBJECTS) {
                ANLS_WARN("[TFOM] too much obj, packet objectNumber:%d, event objNum:%d.",
                          static_cast<int>(objects), static_cast<int>(taken));
                break;
            }
            const TfomAlarmObject& so = sec.objs[taken];
            VideoAnalyseObject& o = p->objects[objects++];
            std::memset(&o, 0, sizeof o);
            o.id = o.relatedId = so.id;
            o.kind = static_cast<uint8_t>(UTILS_convAlgObjType(so.type));
            o.x1 = so.l, o.y1 = so.t, o.x2 = so.r, o.y2 = so.b;
            o.cx = (o.x1 + o.x2) / 2;
            o.cy = (o.y1 + o.y2) / 2;
            ids[taken++] = so.id;
            ANLS_DBG(
                "[alarmObj]objId:%d, objType:%d, \nvehicleCentroid(%d, %d), boundingBox left:%d, "
                "right:%d, "
                "top:%d, bottom:%d\n",
                static_cast<int>(so.id), o.kind, o.cx, o.cy, o.x1, o.x2, o.y1, o.y2);
        }
        e.objNumOfEvent = static_cast<uint16_t>(taken);
        e.objIds = ids;
        // The row was cleared above, so an event without objects reports id 0.
        e.objectId = ids[0];
    }
    pk.eventNum = n;
    pk.objectNum = objects;
    OSA_mutexUnlock(p->lock);
    return 0;
}

// Hands out the packet that ANLS_tfomResult built. The outcome of handOutPacket is not passed on:
// 0 says that the arguments were valid, not that a packet was there.
int ANLS_tfomGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("ANLS_tfomGetPacket error, thiz:%p, packet:%p:\n", static_cast<void*>(thiz),
                 static_cast<void*>(packet));
        return -1;
    }
    TfomPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("param error, pPriv is Null\n");
        return -1;
    }
    anls::handOutPacket(*p, packet, false);
    return 0;
}

int ANLS_tfomRelease(VideoAnalyser* thiz) {
    ANLS_INFO("ANLS_tfomRelease \n");
    return anls::releaseSvc<TfomPriv>(thiz, "param error, thiz is Null\n",
                                      "param error, pPriv is Null\n");
}

}  // namespace

// Builds the service and fills in the calls it supports. A null object pointer is refused before
// anything is allocated, and *object is written last, so a failed call leaves it untouched.
extern "C" int ANLS_tfomCreate(void* node, void** object, void*) {
    if (object == nullptr) return -1;
    TfomPriv* p = anls::newSvc<TfomPriv>(node, "ANLS_tfomCreate: allocation failed\n", false);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_tfomResult;
    p->videoSource = 1;
    VideoAnalyser* t = p->table;
    t->release = ANLS_tfomRelease;
    t->getPacket = ANLS_tfomGetPacket;
    t->setRuleConfig = ANLS_tfomSetRuleConfig;
    t->setVideoAnalysePicConfig = ANLS_tfomSetPicConfig;
    *object = t;
    return 0;
}
