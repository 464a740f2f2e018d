// The work-clothes and work-state monitor service object: module areas and the clothes and
// work-state rules as commands; the Wsm workflow's records into events and objects.
#include "app/anls/worksuitMonitor_service.h"

#include <cstring>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/WorkClothesEvent.h"

namespace {

using anls::Cmd;
using Zorvan::Intelli::AlgPointArray;
using Zorvan::Intelli::VideoAnalyseRuleConfig;
using Zorvan::Intelli::WorkClothesEventDetail;
using Zorvan::Intelli::WorkClothesEventExt;
using Zorvan::Intelli::WorkClothesItem;

// The matched work-suit groups an alarm record names at most.
constexpr uint32_t kMatchedGroups = 5;

// The operate-monitor rules read the event's rule-type part from its action word on.
constexpr size_t kDetailAt = offsetof(VideoAnalyseEvent, action);
// fillEvent copies a whole WorkClothesEventDetail onto the event from action on. If the sizes
// drifted apart, the copy would run into the extra pointer or leave bytes before it unset.
static_assert(offsetof(VideoAnalyseEvent, extra) - kDetailAt == sizeof(WorkClothesEventDetail),
              "the work-clothes part fills the event up to its extra pointer");

// What an event of the packet points to: its extension record and the groups it names.
struct WsmEventMatch {
    // ext.groupIds is pointed at the groupIds of the same element, so a filled element must stay
    // where it is: a copy would still lead to the old array.
    WorkClothesEventExt ext;
    uint64_t groupIds[kMatchedGroups];
};

// The packet points into these arrays, and lock guards them while a result is written or the
// packet is copied out. Element i of events, objects and matches belongs to the same alarm,
// because the three are filled in step.
struct WsmPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    VideoAnalyseEvent events[WSM_RECORDS] = {};
    VideoAnalyseObject objects[WSM_RECORDS] = {};
    uint8_t extra[WSM_EXTRA_BYTES] = {};
    WsmEventMatch matches[WSM_RECORDS] = {};
    VideoAnalyser* table = nullptr;
};

WsmPriv* privOf(VideoAnalyser* thiz) {
    return anls::privLogged<WsmPriv>(thiz, "Parameter [thiz] is Null, return\n",
                                     "Parameter [pPriv] is Null, return\n");
}

int ANLS_wsmRelease(VideoAnalyser* thiz) {
    WsmPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    delete p;
    anls::freeServiceTable(thiz);
    ANLS_INFO("%s accomplish\n", "ANLS_wsmRelease");
    return 0;
}

// Three points are the least that enclose an area. A refused count or a null array is logged here,
// so callers only have to pass the failure on.
bool area(AnlsRegion30& r, uint32_t n, const void* pts) {
    if (n < 3 || n > 30 || pts == nullptr) {
        ANLS_ERR("Configuration of the area with %u points, wrong\n", n);
        return false;
    }
    return anls::copyRegion30(r, n, pts);
}

void toRegion(WsmRegion& to, const AnlsRegion30& r) {
    static_assert(sizeof to.points == sizeof r.pts, "30 points");
    to.pointNum = r.num;
    std::memcpy(to.points, r.pts, sizeof to.points);
}

// Sends one ISCN command per record. The first refused area ends the call with -1, but the records
// before it have already been posted. A failed post is logged and the loop goes on, so 0 does not
// mean that each command was accepted.
int ANLS_wsmSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    WsmPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (configs == nullptr) {
        ANLS_ERR("Parameter [config] is Null, return\n");
        return -1;
    }
    if (static_cast<int32_t>(count) < 0) {
        ANLS_ERR("Parameter count is less than 0\n");
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The 64-bit factor keeps the offset from wrapping for large i. In a record the main area
        // has its count at byte 8 and points at 16, the further areas their count at 24 and list
        // at 32.
        const uint8_t* m =
            static_cast<const uint8_t*>(configs) + 200ull * i;  // framework module records
        Cmd<WsmModuleBody> msg;
        WsmModuleBody& b = msg.body;
        b.scene.sensitivity = m[1];  // the area id; the workflow names the word its sensitivity
        uint32_t masks = anls::readAt<uint32_t>(m, 24);
        const auto* list = anls::readAt<const AlgPointArray*>(m, 32);
        AnlsRegion30 r{};
        bool ok = area(r, anls::readAt<uint32_t>(m, 8), anls::readAt<const void*>(m, 16));
        toRegion(b.scene.region, r);
        if (ok && masks > 10) {
            ANLS_ERR("Configuration of the area with %d counts, wrong\n", static_cast<int>(masks));
            ok = false;
        }
        for (uint32_t k = 0; ok && list != nullptr && k < masks; ++k) {
            // Cleared for each area so that a triangle after a 30-point area does not carry the
            // old points along, since toRegion copies the full array.
            r = AnlsRegion30{};
            ok = area(r, list[k].count, list[k].points);
            toRegion(b.scene.second.regions[k], r);
        }
        if (!ok) {
            ANLS_ERR("WSM_setModuleConfigAlgParameter: Fail [%d], return\n", -1);
            return -1;
        }
        // Without a list the count goes out as 0, whatever the record says, because no further
        // region was filled.
        b.scene.second.regionNum = list == nullptr ? 0 : masks;
        int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'C', 'N'), &msg, sizeof msg.body);
        if (rc != 0) ANLS_ERR("IVF_nodeTransmit(ISCN) failed! status: %d\n", rc);
    }
    ANLS_INFO("%s accomplish\n", "ANLS_wsmSetModuleConfig");
    return 0;
}

bool entryRegion(WsmEntryBody& e, const AlgPointArray& region) {
    AnlsRegion30 r{};
    if (!area(r, region.count, region.points)) return false;
    toRegion(e.region, r);
    return true;
}

// Packs the first component into the low byte and the others above it: {255, 128, 0} becomes 255 +
// 128 * 256 = 33023. The caller must have cut n to the room in words; a null list leaves them
// unchanged.
void colours(uint32_t* words, const Zorvan::Intelli::RuleColorEntry* c, uint32_t n) {
    for (uint32_t i = 0; i < n && c != nullptr; ++i)
        words[i] = c[i].rgb[0] | (static_cast<uint32_t>(c[i].rgb[1]) << 8) |
                   (static_cast<uint32_t>(c[i].rgb[2]) << 16);
}

// A work-clothes rule into two entries; false (logged) when refused.
bool clothes(const VideoAnalyseRuleConfig& r, WsmRulesBody& b) {
    const auto& d = r.detail.workClothes;
    if (d.items == nullptr) {
        ANLS_ERR("Parameter [pClothesRule->other] is Null, return\n");
        return false;
    }
    // A clothes rule takes two entries, one for the clothes and one for the other items, so index
    // used + 1 must be valid too. With a single free entry the rule is refused before anything is
    // written.
    if (b.used >= WSM_ENTRIES - 1) {
        ANLS_ERR("Number of rules excceeds %d\n", WSM_ENTRIES);
        return false;
    }
    WsmEntryBody& e = b.entries[b.used];
    if (!entryRegion(e, d.region)) {
        ANLS_ERR("WSM_setRulesAlgParameterClothesCommon: Fail [%d], return\n", -1);
        return false;
    }
    e.ruleId = r.id;
    e.subType = 1;
    e.duration10 = d.minDuration * 10;
    if (d.description != nullptr) {
        e.threshold[0] = d.description->alarmTime;
        e.threshold[1] = d.description->alarmRepeatTime;
    }
    const WorkClothesItem* main = nullptr;
    // The first clothes item decides the mode. Later ones have no effect, since the item loop
    // below skips that kind.
    for (uint32_t i = 0; i < d.itemCount && main == nullptr; ++i)
        if (d.items[i].kind == Zorvan::Intelli::workItemClothes) main = &d.items[i];
    if (main != nullptr) {
        e.mode = main->clothes.detectMode;
        if (e.mode == 0) {
            uint32_t w[4] = {2, main->sensitivity, 1, 4096};
            std::memcpy(e.words, w, sizeof w);
        } else if (e.mode == 1) {
            uint32_t n =
                main->clothes.colorCount > WSM_COLORS ? WSM_COLORS : main->clothes.colorCount;
            e.words[0] = 4;
            e.words[1] = 0;
            e.words[2] = n;
            colours(e.words + 3, main->clothes.colors, n);
        } else {
            ANLS_ERR("Detection mode is %d, not supported", e.mode);
            return false;
        }
    }
    // Entry numbers start at 1 and continue across rules: with used at 4 the pair gets 5 and 6.
    e.number = static_cast<uint8_t>(b.used + 1);
    e.number32 = b.used + 1;
    e.subType32 = e.subType;
    WsmEntryBody& s = b.entries[b.used + 1];
    // The second entry starts as a copy and so shares region, rule id, durations and mode with the
    // first; its numbers and sub-rules are its own. The copy must come after the first entry is
    // complete.
    s = e;
    s.number = static_cast<uint8_t>(b.used + 2);
    s.number32 = b.used + 2;
    for (uint32_t i = 0; i < d.itemCount; ++i) {
        const WorkClothesItem& it = d.items[i];
        // Kind 0, kinds from 20 up and clothes items are passed over silently; another unknown
        // kind, such as 4, is logged first. Neither refuses the rule.
        if (it.kind == 0 || it.kind >= 20 || it.kind == Zorvan::Intelli::workItemClothes) continue;
        bool known = it.kind == 2 || it.kind == 3 || (it.kind >= 5 && it.kind <= 8);
        if (!known) {
            ANLS_WARN("Subrule of clothes is %d, not supported", it.kind);
            continue;
        }
        // Kind 3 takes two sub-rules that differ just in variant: variant 1 gives 1 and 2. Room
        // for both is checked before the first is written, and a lack of it refuses the whole
        // rule.
        uint32_t slots = it.kind == 3 ? 2 : 1;
        if (s.subRuleNum + slots > WSM_SUBRULES) {
            ANLS_ERR("Parameter pRuleParam[1]->funcInfo.sCombination.subRuleNum exceeds %d\n",
                     WSM_SUBRULES);
            return false;
        }
        for (uint32_t k = 0; k < slots; ++k) {
            WsmSubRule& sr = s.subRules[s.subRuleNum++];
            sr.kind = it.kind;
            sr.sensitivity = it.sensitivity;
            if (it.kind == 2) {
                sr.enable = it.helmet.enable;
                sr.typeLegal = it.helmet.typeLegal;
                sr.colorNum = it.helmet.colorCount > WSM_COLORS ? WSM_COLORS : it.helmet.colorCount;
                colours(sr.colors, it.helmet.colors, sr.colorNum);
            } else {
                sr.enable = it.equipment.enable;
                sr.variant = static_cast<uint8_t>(it.equipment.variant + k);
                sr.typeLegal = it.equipment.typeLegal;
            }
        }
    }
    // used moves on only here, so a refusal above leaves the pair free for the next rule, and the
    // caller restores what was written into it.
    b.used += 2;
    return true;
}

bool workStat(const VideoAnalyseRuleConfig& r, WsmRulesBody& b) {
    const auto& d = r.detail.workStat;
    if (d.record == nullptr) {
        ANLS_ERR("Parameter [pWorkStatDescription] is Null, return\n");
        return false;
    }
    // Exactly one of the two flags must be set; both or none is refused. That is why noWorker
    // alone can decide subType below.
    if ((d.record->noWorker != 0) == (d.record->singleWorker != 0)) {
        ANLS_ERR("Subrule of work stat is wrong\n");
        return false;
    }
    if (b.used >= WSM_ENTRIES) {
        ANLS_ERR("Number of rules excceeds %d\n", WSM_ENTRIES);
        return false;
    }
    WsmEntryBody& e = b.entries[b.used];
    // This is the last step that can fail, and entryRegion changes e only on success, so a refused
    // rule leaves the entry untouched. ANLS_wsmSetRules therefore saves entries for clothes rules
    // only.
    if (!entryRegion(e, d.region)) return false;
    e.number = static_cast<uint8_t>(b.used + 1);
    e.ruleId = r.id;
    e.subType = d.record->noWorker != 0 ? 1 : 2;
    e.mode = 3;
    e.number32 = b.used + 1;
    e.subType32 = e.subType;
    e.duration10 = d.record->alarmTime * 10;
    e.threshold[0] = d.record->triggerNum;
    e.threshold[1] = d.record->alarmRepeatTime;
    b.used += 1;
    return true;
}

int ANLS_wsmSetRules(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    WsmPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (static_cast<int32_t>(count) < 0 || (count > 0 && rules == nullptr)) {
        ANLS_ERR("Parameter count and rules are invalid\n");
        return -1;
    }
    Cmd<WsmRulesBody> msg;
    const auto* list = static_cast<const VideoAnalyseRuleConfig*>(rules);
    // A bad rule is logged and does not stop the others. The loop ends early once the entries are
    // used up, and the rules after that point are dropped.
    for (uint32_t i = 0; i < count && msg.body.used < WSM_ENTRIES; ++i) {
        const VideoAnalyseRuleConfig& r = list[i];
        uint32_t type = r.getRuleType();
        if (type == 182) {
            WsmEntryBody saved[2];
            uint32_t at = msg.body.used;
            // clothes can fail after writing into its two entries, so both are saved first.
            // Without room for two it refuses before writing, and there is nothing to save.
            if (at + 1 < WSM_ENTRIES) std::memcpy(saved, &msg.body.entries[at], sizeof saved);
            if (!clothes(r, msg.body)) {
                // A refused rule leaves nothing of itself behind.
                if (at + 1 < WSM_ENTRIES) std::memcpy(&msg.body.entries[at], saved, sizeof saved);
                ANLS_ERR("WSM_setRulesAlgParameterClothes: Fail [%d], continue\n", -1);
            }
        } else if (type == 184) {
            if (!workStat(r, msg.body))
                ANLS_ERR("WSM_setRulesAlgParameterWorkStat: Fail [%d], continue\n", -1);
        } else {
            ANLS_WARN("Rule type is %d, not supported", static_cast<int>(type));
        }
    }
    // One command carries the whole set. It is also sent when count is 0 or no rule was accepted,
    // and the code of cmdPost is returned as it is.
    int rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeTransmit(ISET) failed! status: %d\n", rc);
    ANLS_INFO("%s accomplish\n", "ANLS_wsmSetRules");
    return rc;
}

// Gives each packet out once. With nothing waiting it also returns 0 and leaves *out alone, so the
// return code does not tell the two cases apart. The copy shares the event, object and extra
// buffers of p, which the next result rewrites.
int wsmGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    WsmPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (out == nullptr) {
        ANLS_ERR("Parameter [packet] is Null, return\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    if (p->packet.resultData != nullptr) {
        *out = p->packet;
        // The extra block asks for the RT flag and events for NRT, so a packet can raise both, one
        // or neither.
        if (p->packet.dataALen != 0) p->head.packetFlags |= ANLS_PACKET_RT;
        if (p->packet.eventNum != 0) p->head.packetFlags |= ANLS_PACKET_NRT;
        p->packet.resultData = nullptr;
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}

// The event of one alarm record (each record of the block is an alarm), its rule-type part laid
// out as the operate-monitor rules read it; false for a function type this service does not know.
bool fillEvent(const WsmRecord& r, VideoAnalyseEvent& e, WsmEventMatch& match) {
    using namespace Zorvan::Intelli;
    // Built zeroed in a local and copied into e at the end, so fields a case does not set are 0
    // and a refused record puts no detail into the event.
    WorkClothesEventDetail d{};
    switch (r.funcType) {
        case 65612:
            ANLS_DBG("%s, work clothes, attribute model\n", "WSM_eventResultFill");
            e.ruleType = 182;
            d.detectMode = 1;
            if (r.colorValid) std::memcpy(d.clothesColor, &r.color, sizeof d.clothesColor);
            d.alarms = workAlarmClothes;
            break;
        case 65617:
            ANLS_DBG("%s, work stat\n", "WSM_eventResultFill");
            e.ruleType = 184;
            d.state = 2;
            break;
        case 65618: {
            ANLS_DBG("%s, work clothes, data base model\n", "WSM_eventResultFill");
            e.ruleType = 182;
            d.detectMode = 0;
            d.clothesLegal = r.word16;
            const uint32_t n = r.libNum > kMatchedGroups ? kMatchedGroups : r.libNum;
            match = WsmEventMatch{};
            for (uint32_t i = 0; i < n; ++i) match.groupIds[i] = r.libIds[i];
            match.ext.groupIds = match.groupIds;
            match.ext.groupCount = static_cast<uint8_t>(n);
            d.extension = &match.ext;
            // The event's own group field is 8 bits wide: a group id beyond it stays 0 there and
            // is named in full by the extension.
            if (n > 0 && r.libIds[0] <= INT8_MAX) d.groupId = static_cast<int8_t>(r.libIds[0]);
            d.alarms = workAlarmClothes;
            break;
        }
        case 65657: {
            ANLS_DBG("%s, default clothes\n", "WSM_eventResultFill");
            e.ruleType = 182;
            // The wear mask names the one piece of equipment; the record holds its legality
            // (ids area: helmet colour, hat, mask, glove, shoe cover, boot) and, for hats, 2
            // for a hat and 1 for a helmet in the count word.
            const uint32_t* legal = r.libIds;
            switch (r.word16) {
                case workAlarmHelmet:
                    d.state = r.libNum, d.hatLegal = legal[1];
                    break;
                case workAlarmHat:
                    d.hatState = r.libNum, d.hatLegal = legal[1];
                    break;
                case workAlarmMask:
                    d.pairs[pairMask] = {1, legal[2]};
                    break;
                case workAlarmGlove:
                    d.pairs[pairGlove] = {1, legal[3]};
                    break;
                case workAlarmShoeCover:
                    d.pairs[pairShoeCover] = {1, legal[4]};
                    break;
                case workAlarmBoot:
                    d.pairs[pairBoot] = {1, legal[5]};
                    break;
                default:
                    ANLS_WARN("Alert mask is %d, not supported", static_cast<int>(r.word16));
                    ANLS_ERR("WSM_eventResultFillDefaultClothes: Fail [%d], return\n", -1);
                    return false;
            }
            d.alarms = r.word16;
            break;
        }
        default:
            ANLS_WARN("Function type is %d, not supported", static_cast<int>(r.funcType));
            return false;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(&e) + kDetailAt, &d, sizeof d);
    return true;
}

int WSM_eventResultFill(VideoAnalyser* thiz, void* body) {
    WsmPriv* p = privOf(thiz);
    if (p == nullptr || body == nullptr) return -1;
    uint32_t total = anls::readAt<uint32_t>(body, 0), offset = anls::readAt<uint32_t>(body, 4);
    // The data starts at byte 8 + offset of body and ends at total. Each value is tested before it
    // is used in a subtraction, so nothing wraps: total 100 with offset 10 leaves 82 bytes, and
    // these must hold at least the head.
    if (total < 8 || offset > total - 8 || total - 8 - offset < sizeof(WsmResultHead)) {
        ANLS_ERR("Wsm result of %u bytes refused\n", total);
        return -1;
    }
    uint32_t len = total - 8 - offset;
    const uint8_t* d = static_cast<const uint8_t*>(body) + 8 + offset;
    WsmResultHead h;
    std::memcpy(&h, d, sizeof h);
    OSA_mutexLock(p->lock);
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    // A time, not an address; nonzero marks a packet as waiting. A result that arrives before the
    // last packet was fetched replaces it.
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.frameSeq = h.frameSeq;
    pk.objects = p->objects;
    pk.events = p->events;
    // The data ends with its payload (the workflow's slot is larger); the extra block lies at that
    // end and is copied only when it lies in the data and fits.
    if (h.payloadLen <= len - sizeof h) len = static_cast<uint32_t>(sizeof h) + h.payloadLen;
    uint32_t extra = h.extraLen;
    // Both limits matter: the first keeps the source of the copy behind the head, the second keeps
    // the copy inside p->extra. A refused block becomes length 0, and the records are still read.
    if (extra > len - sizeof h || extra > WSM_EXTRA_BYTES) {
        ANLS_WARN("Wsm extra block of %u bytes refused (data %u, room %d)\n", extra, len,
                  WSM_EXTRA_BYTES);
        extra = 0;
    }
    std::memcpy(p->extra, d + len - extra, extra);
    pk.dataA = p->extra;
    pk.dataALen = extra;
    // Counts the whole records that fit between head and extra block; the lowest of that,
    // recordNum and WSM_RECORDS is used. Room for 6 with recordNum 4 gives 4.
    uint32_t records =
        (len - static_cast<uint32_t>(sizeof h) - extra) / static_cast<uint32_t>(sizeof(WsmRecord));
    if (h.recordNum < records) records = h.recordNum;
    if (records > WSM_RECORDS) {
        ANLS_WARN("%u Wsm records, %d kept\n", h.recordNum, WSM_RECORDS);
        records = WSM_RECORDS;
    }
    std::memset(p->events, 0, sizeof p->events);
    std::memset(p->objects, 0, sizeof p->objects);
    std::memset(p->matches, 0, sizeof p->matches);
    for (uint32_t i = 0; i < records; ++i) {
        WsmRecord r;
        std::memcpy(&r, d + sizeof h + sizeof(WsmRecord) * i, sizeof r);
        // The slot is the number of events accepted so far, not i, so a refused record leaves no
        // gap: with the second of three refused, the third goes to slot 1.
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        if (!fillEvent(r, e, p->matches[pk.eventNum])) {
            // fillEvent may have set ruleType before refusing, and the next record reuses this
            // slot.
            std::memset(&e, 0, sizeof e);
            continue;
        }
        VideoAnalyseObject& o = p->objects[pk.objectNum];
        o.id = r.objectId;
        o.svc80 = r.marker == 1 ? 1 : 0;
        // The record gives centre and size, from which the corners follow: cx 100 and w 40 give x1
        // 80 and x2 120.
        o.x1 = r.cx - r.w / 2;
        o.y1 = r.cy - r.h / 2;
        o.x2 = r.cx + r.w / 2;
        o.y2 = r.cy + r.h / 2;
        o.cx = r.cx;
        o.cy = r.cy;
        e.ruleId = static_cast<uint8_t>(r.alarmId);  // the scene finds the rule's handler by it
        e.objectId = r.objectId;
        e.objNumOfEvent = 1;
        pk.eventNum++;
        pk.objectNum++;
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}

}  // namespace

// The table is made before the mutex, so a mutex failure frees the table and p, while a table
// failure has just p to delete. *object is set only on success. Table entries not assigned below
// keep what newServiceTable gave them.
extern "C" int ANLS_wsmCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) return -1;
    auto* p = new (std::nothrow) WsmPriv();
    if (p == nullptr) {
        ANLS_ERR("Parameter [pPriv] is Null, return\n");
        return -1;
    }
    VideoAnalyser* t =
        anls::newServiceTable("Parameter [anlyz] is Null, goto _anls_wsm_create_A_del\n",
                              "Parameter [anlyz] is Null, goto _anls_wsm_create_A_del\n");
    if (t == nullptr) {
        delete p;
        return -1;
    }
    int st = OSA_mutexCreate(0, &p->lock);
    if (st != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate: Fail [%d], goto _anls_wsm_create_B_del\n", st);
        anls::freeServiceTable(t);
        delete p;
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = WSM_eventResultFill;
    p->table = t;
    t->priv = p;
    t->release = ANLS_wsmRelease;
    t->setModuleConfig = ANLS_wsmSetModuleConfig;
    t->getPacket = wsmGetPacket;
    t->setRuleConfig = ANLS_wsmSetRules;
    ANLS_INFO("%s accomplish\n", "ANLS_wsmCreate");
    *object = t;
    return 0;
}
