// The left and moved object service object: detect and mask regions, left and moved rules with
// their object filters, and the raw result entries into one event and one object each.
#include "app/anls/atc_vlm_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/ModuleRecords.h"

#define ATC_MOD "libiva-atc"
#define ATC_ERR(...) OSA_logWriteV2(OSA_LOG_ERR, ATC_MOD, __FILE__, __LINE__, __VA_ARGS__)
#define ATC_INFO(...) OSA_logWriteV2(OSA_LOG_INFO, ATC_MOD, __FILE__, __LINE__, __VA_ARGS__)

namespace {

using anls::Cmd;

struct AtcPriv : anls::SvcCore {
    VideoAnalyseEvent events[ATC_MAX_ENTRIES];
    VideoAnalyseObject objects[ATC_MAX_ENTRIES];
    uint8_t raw[ATC_RAW_BYTES];
    uint32_t sceneWord = 0;
};

AtcPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<AtcPriv>(t);
}

// The caller's region {count, {int32 x, int32 y} points} as the workflow's region record.
bool rgnCvt(zvivs_polyline_t& out, uint32_t num, const void* pts) {
    if (num < 3 || num > 29 || pts == nullptr) {
        ATC_ERR("Invalid argument: [point_num: %d]\n", static_cast<int>(num));
        return false;
    }
    return anls::copyRegion30(out, num, pts);
}

uint32_t sensitivity(uint8_t v, uint32_t dflt) {
    return v >= 1 && v <= 10 ? 10u * v : dflt;
}

int ANLS_atcSetScene(VideoAnalyser* thiz, const void* scene) {
    AtcPriv* p = privOf(thiz);
    if (p == nullptr || scene == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    p->sceneWord = anls::readAt<uint32_t>(scene, 40);
    return 0;
}

int ANLS_atcSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    AtcPriv* p = privOf(thiz);
    if (p == nullptr || configs == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    if (count != 1) {
        ATC_ERR("Invalid argument: [cnt: %d]\n", static_cast<int>(count));
        return -1;
    }
    const auto* m = static_cast<const Zorvan::Intelli::ModuleStruct*>(configs);
    Cmd<AtcModuleBody> msg;
    AtcModuleBody* b = &msg.body;
    b->sensitivity = sensitivity(m->sensitivity, 80);
    if (m->detectRegionPointNumber != 0 && m->detectRegionPoints != nullptr) {
        b->detect.num = 1;
        if (!rgnCvt(b->detect.regions[0], m->detectRegionPointNumber, m->detectRegionPoints)) {
            ATC_ERR("rgn_cvt\n");
            return -1;
        }
    }
    uint32_t masks = m->maskRegions == nullptr ? 0 : m->maskRegionCount;
    if (masks > ATC_MAX_MASKS) {
        ATC_ERR("Invalid argument: [region_nr: %d]\n", static_cast<int>(masks));
        return -1;
    }
    b->masks.num = masks;
    for (uint32_t j = 0; j < masks; ++j) {
        if (!rgnCvt(b->masks.regions[j], m->maskRegions[j].count, m->maskRegions[j].points)) {
            ATC_ERR("rgn_cvt\n");
            return -1;
        }
    }
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'N'), &msg, sizeof msg.body);
    if (rc != 0) ATC_ERR("IVF_nodeTransmit: %d\n", rc);
    return rc;
}

// The object filter into the rule's size filter: the filter class goes where the workflow reads
// its mode, the filter mode where it reads its method bits, the sizes and areas as unsigned.
void fillFilter(zvivs_iaa_size_filter_t& w, const AtcObjectFilter* f) {
    if (f == nullptr) return;
    uint32_t kind = f->word0 & 0xff, scale = 1;
    switch (kind) {
        case 0:
            w.mode = 1;
            break;
        case 1:
            w.mode = 2, scale = 100;
            break;
        case 2:
            w.mode = 3;
            break;
        case 3:
            w.mode = 2;
            break;
        default:
            w.mode = 0;
            return;
    }
    if ((f->word0 & 0x10000u) != 0) {
        w.method = 1;
        w.coupled_size_filtering = ((f->word0 >> 8) & 0xff) == 0 ? 1 : 0;
        int16_t* sizes[4] = {&w.filter_rect.ul.x, &w.filter_rect.ul.y, &w.filter_rect.lr.x,
                             &w.filter_rect.lr.y};
        for (int i = 0; i < 4; ++i)
            *sizes[i] = static_cast<int16_t>(static_cast<uint16_t>(f->sizes[i] * scale));
    } else if ((f->word0 & 0x20000u) != 0) {
        w.method = 2;
        w.filter_area.min = static_cast<int32_t>(f->sizes[0]);
        w.filter_area.max = static_cast<int32_t>(f->sizes[2]);
    } else if ((f->word0 & 0x40000u) != 0) {
        w.method = 4;
        w.mode = 0;
    }
}

int ANLS_atcSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    AtcPriv* p = privOf(thiz);
    if (p == nullptr || (count != 0 && rules == nullptr)) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    if (count > ATC_MAX_RULES) ATC_INFO("%u rules, the first %d are sent\n", count, ATC_MAX_RULES);
    uint32_t n = count > ATC_MAX_RULES ? ATC_MAX_RULES : count;
    Cmd<AtcRuleBody> msg;
    for (uint32_t k = 0; k < n; ++k) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * k;
        AtcRule& w = msg.body.rules[k];
        w.ruleId = r[0];
        w.enable = r[1];
        w.sensitivity = 75;
        w.relHuman = p->sceneWord;
        bool left = r[2] == ATC_RULE_LEFT;
        if (!left && r[2] != ATC_RULE_MOVE) {
            ATC_ERR("Invalid argument: [rule type: %d]\n", r[2]);
            return -1;
        }
        w.type = left ? 2 : 1;
        w.minStaticSec = anls::readAt<uint16_t>(r, 48);
        w.repeatSec = anls::readAt<uint16_t>(r, 52);
        w.sensitivity = sensitivity(r[50], 75);
        const auto* types = anls::readAt<const uint32_t*>(r, 72);
        w.subtypeNum = types == nullptr ? 0 : anls::cutCount(r[51], ATC_MAX_TYPES, "object types");
        for (uint32_t i = 0; i < w.subtypeNum; ++i) w.subtypes[i] = types[i];
        if (!rgnCvt(w.region, anls::readAt<uint32_t>(r, 32), anls::readAt<const void*>(r, 40))) {
            ATC_ERR("rgn_cvt\n");
            ATC_ERR(left ? "rule_left\n" : "rule_move\n");
            return -1;
        }
        fillFilter(w.filter, anls::readAt<const AtcObjectFilter*>(r, 56));
    }
    msg.body.count = n;
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body);
    if (rc != 0) ATC_ERR("IVF_nodeTransmit: %d\n", rc);
    return rc;
}

int ANLS_atcResult(VideoAnalyser* thiz, void* body) {
    AtcPriv* p = privOf(thiz);
    anls::CSection v = anls::rawResult(body);
    const auto* h = v.at<AtcResultHead>(0);
    if (p == nullptr || h == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    VideoAnalysePacket& pk = p->packet;
    anls::beginPacket(pk, h->frameSeq, anls::nowMs());
    pk.events = p->events;
    pk.objects = p->objects;
    std::memset(p->events, 0, sizeof p->events);
    std::memset(p->objects, 0, sizeof p->objects);
    pk.dataA = p->raw;
    pk.dataALen = anls::copyTail(v, sizeof *h, h->length, h->objLen, p->raw, sizeof p->raw,
                                 "left-object raw data");
    uint32_t n = anls::cutCount(h->eventNum, ATC_MAX_ENTRIES, "left-object entries");
    n = anls::cutCount(n, v.fit(sizeof *h, sizeof(AtcEvent), n), "left-object entries in the data");
    uint32_t made = 0;
    for (uint32_t i = 0; i < n; ++i) {
        AtcEvent en;
        std::memcpy(&en, v.data() + sizeof *h + sizeof en * i, sizeof en);
        if (en.ruleType != 1 && en.ruleType != 2) continue;
        VideoAnalyseEvent& e = p->events[made];
        e.ruleId = static_cast<uint8_t>(en.ruleId);
        e.ruleType = en.ruleType == 1 ? ATC_RULE_MOVE : ATC_RULE_LEFT;
        e.objectId = en.obj.id;
        e.objNumOfEvent = 1;
        e.snapMark = en.preRecordSec;
        VideoAnalyseObject& o = p->objects[made];
        const AtcEventObject& ob = en.obj;
        o.id = ob.id;
        o.kind = static_cast<uint8_t>(ob.type);
        o.kindHi1 = static_cast<uint8_t>(ob.type >> 8);
        o.kindHi2 = static_cast<uint8_t>(ob.type >> 16);
        o.subType = static_cast<uint8_t>(ob.subtype);
        o.cx = ob.cx, o.cy = ob.cy;
        o.x1 = ob.cx - (ob.w >> 1), o.x2 = ob.cx + (ob.w >> 1);
        o.y1 = ob.cy - (ob.h >> 1), o.y2 = ob.cy + (ob.h >> 1);
        o.frameId = h->frameSeq;
        ++made;
    }
    pk.eventNum = pk.objectNum = made;
    OSA_mutexUnlock(p->lock);
    return 0;
}

int ANLS_atcGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    AtcPriv* p = privOf(thiz);
    if (p == nullptr || packet == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    anls::handOutPacket(*p, packet, true);
    return 0;
}

int ANLS_atcRelease(VideoAnalyser* thiz) {
    AtcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    anls::finiSvc(p);
    delete p;
    return 0;
}

}  // namespace

extern "C" int ANLS_atcCreate(void* node, void** object, void*) {
    if (object == nullptr) {
        ATC_ERR("Null pointer\n");
        return -1;
    }
    // Built here rather than by the shared helper: this service's failure lines carry its own
    // module and name the failing step with its status.
    auto* p = new (std::nothrow) AtcPriv();
    if (p == nullptr) {
        ATC_ERR("OSA_memCalloc\n");
        return -1;
    }
    auto* t = static_cast<VideoAnalyser*>(OSA_memUCallocAlign(sizeof(VideoAnalyser), 0));
    if (t != nullptr) {
        t->videoanalyserEx =
            static_cast<VideoAnalyserEx*>(OSA_memUCallocAlign(sizeof(VideoAnalyserEx), 0));
        if (t->videoanalyserEx == nullptr) {
            OSA_memUFree(t);
            t = nullptr;
        }
    }
    if (t == nullptr) {
        ATC_ERR("OSA_memCalloc\n");
        delete p;
        return -1;
    }
    int st = OSA_mutexCreate(0, &p->lock);
    if (st != 0) {
        ATC_ERR("OSA_mutexCreate: %d\n", st);
        p->lock = nullptr;
        anls::freeServiceTable(t);
        delete p;
        return -1;
    }
    p->head.onResult = ANLS_atcResult;
    p->node = static_cast<IVF_NODE*>(node);
    p->table = t;
    t->priv = p;
    t->release = ANLS_atcRelease;
    t->setScene = ANLS_atcSetScene;
    t->setModuleConfig = ANLS_atcSetModuleConfig;
    t->getPacket = ANLS_atcGetPacket;
    t->setRuleConfig = ANLS_atcSetRuleConfig;
    ATC_INFO("[%s] accomplish\n", "ANLS_atcCreate");
    *object = t;
    return 0;
}
