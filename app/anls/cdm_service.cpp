// The crowd distribution map service object: scene, staff calibration, region and area rules as
// commands; each CDM result block into a packet with the staff event, confirmed level changes of
// the watched areas and the heat map.
#include "app/anls/cdm_service.h"

#include <cstring>
#include <new>

#include "app/anls/AnlsLog.h"
#include "app/anls/SceneRecords.h"

// This service logs under its own module.
#undef ANLS_MOD
#define ANLS_MOD "libiva-cdm"
#include "platform/sdk/zvop_yuv.h"

namespace {

using anls::Cmd;

struct Area {
    uint32_t uniqueId, kind, first, second, selector, levels;
    uint32_t thr[CDM_LEVELS];
};
struct Hold {
    int32_t id, level;
    uint32_t rise, fall;
};

constexpr uint32_t kMaxIds = CDM_RULE_SLOTS * CDM_AREAS + 1;

struct CdmPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    OSA_MutexHndl lock = nullptr;
    uint8_t vlm = 0;
    uint32_t nextId = 1;
    uint32_t ids[CDM_RULE_SLOTS][CDM_AREAS] = {};
    uint32_t areaOfId[kMaxIds] = {};
    struct {
        uint8_t used;
        uint32_t ruleId;
    } slots[CDM_RULE_SLOTS] = {};
    Area areas[CDM_AREAS] = {};
    uint32_t areaNum = 0;
    VideoAnalysePacket packet{};
    VideoAnalyseEvent events[CDM_EVENTS] = {};
    VideoAnalyseEventExtra blocks[CDM_EVENTS] = {};
    CdmChangeList values{}, covers{};
    VideoAnalyseVarBlock heatHdr{};
    CdmObjectPart objects{};
    uint64_t heatSize = 0;
    uint8_t* heat = nullptr;
    uint32_t confirm = 3;
    Hold holds[CDM_RULE_SLOTS] = {};
    uint64_t lastAlarm = 0, holdMs = 1500;
    uint32_t maxW = 0, maxH = 0;
    uint64_t pictureMax = 0;  // the largest picture of any channel: no heat map is larger
    VideoAnalyser* table = nullptr;
};

CdmPriv* privOf(VideoAnalyser* thiz) {
    if (thiz == nullptr || thiz->priv == nullptr) {
        ANLS_ERR("Null pointer\n");
        return nullptr;
    }
    return static_cast<CdmPriv*>(thiz->priv);
}

template <typename Body>
int post(CdmPriv* p, uint32_t tag, Cmd<Body>& msg) {
    int rc = anls::cmdPost(p->node, tag, &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeTransmit: %d\n", rc);
    return rc;
}

int16_t to1024(int32_t v) {
    return static_cast<int16_t>(v >> 3);
}

bool polygon(int16_t (*out)[2], uint32_t* outNum, uint32_t n, const int32_t* pts) {
    if (n < 3 || n > 29 || pts == nullptr) {
        ANLS_ERR("Invalid argument: [points num: %u]\n", n);
        return false;
    }
    *outNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        out[i][0] = to1024(pts[2 * i]);
        out[i][1] = to1024(pts[2 * i + 1]);
    }
    return true;
}

int cdmRelease(VideoAnalyser* thiz) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr) return -1;
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    OSA_memUFree(p->heat);
    delete p;
    anls::freeServiceTable(thiz);
    return 0;
}

int cdmSetScene(VideoAnalyser* thiz, const void* scene) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || scene == nullptr) {
        if (p != nullptr) ANLS_ERR("Null pointer\n");
        return -1;
    }
    Cmd<CdmSceneBody> msg;
    CdmSceneBody& b = msg.body;
    const auto* ext = anls::readAt<const CdmSceneExt*>(scene, ANLS_SCENE_EXT_OFFSET);
    b.levelCount =
        ext != nullptr && ext->levelCount >= 1 && ext->levelCount <= 10 ? ext->levelCount : 8;
    b.cameraHeight = anls::readAt<uint32_t>(scene, ANLS_CDM_SCENE_WORD0);
    b.word1 = anls::readAt<uint32_t>(scene, ANLS_CDM_SCENE_WORD1);
    b.coefficient = ext != nullptr && ext->coefficient > 0 ? ext->coefficient : 1.0f;
    OSA_mutexLock(p->lock);
    p->vlm = ext != nullptr && ext->mode == 3 ? 1 : 0;
    p->confirm = p->vlm ? 1 : 3;
    p->holdMs = p->vlm ? 5000 : 1500;
    OSA_mutexUnlock(p->lock);
    ANLS_INFO("Vlm enable: %d\n", p->vlm);
    return post(p, IVF_TAG('I', 'S', 'C', 'E'), msg);
}

int cdmSetCalibrateArea(VideoAnalyser* thiz, uint32_t, const void* areas) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || areas == nullptr) {
        if (p != nullptr) ANLS_ERR("Null pointer\n");
        return -1;
    }
    const auto* c = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(areas);
    if (c->staffNumber != 4 || c->staffs == nullptr) {
        ANLS_ERR("`staffCount` must be %d, %d actually\n", 4, static_cast<int>(c->staffNumber));
        return -1;
    }
    Cmd<CdmCalibrateBody> msg;
    CdmCalibrateBody& b = msg.body;
    uint32_t vt = 0, sum = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const auto& s = c->staffs[i];
        CdmBox16 box{to1024(s.startX), to1024(s.startY), to1024(s.endX), to1024(s.endY)};
        if (s.type == 0) {
            b.horizontal = box;
            b.horizontalHeight = static_cast<uint32_t>(s.length);
        } else if (s.type == 1) {
            if (vt < 3) b.vertical[vt] = box;
            ++vt;
            sum += static_cast<uint32_t>(s.length);
        } else {
            ANLS_ERR("Invalid argument: [staffType: %d]\n", s.type);
            return -1;
        }
    }
    if (vt != 3) {
        ANLS_ERR("`vt` num must be %d, %d actually\n", 3, static_cast<int>(vt));
        return -1;
    }
    b.meanHeight = sum / 3;
    return post(p, IVF_TAG('S', 'C', 'A', 'L'), msg);
}

int cdmSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || configs == nullptr || count == 0) {
        if (p != nullptr) ANLS_ERR("Null pointer\n");
        return -1;
    }
    Cmd<CdmModuleBody> msg;
    msg.body.regionId = anls::readAt<uint8_t>(configs, 1);
    msg.body.one = 1;
    uint32_t n = anls::readAt<uint32_t>(configs, 8);
    const auto* pts = anls::readAt<const int32_t*>(configs, 16);
    if (!polygon(msg.body.pts, &msg.body.pointCount, n, pts)) return -1;
    return post(p, IVF_TAG('I', 'S', 'C', 'N'), msg);
}

// The unique id of (rule id, area index); under lock.
uint32_t allocate(CdmPriv* p, uint32_t ruleId, uint32_t area) {
    int slot = -1;
    for (int i = 0; i < CDM_RULE_SLOTS && slot < 0; ++i)
        if (p->slots[i].used && p->slots[i].ruleId == ruleId) slot = i;
    for (int i = 0; i < CDM_RULE_SLOTS && slot < 0; ++i)
        if (!p->slots[i].used) {
            p->slots[i].used = 1;
            p->slots[i].ruleId = ruleId;
            slot = i;
        }
    if (slot < 0 || area >= CDM_AREAS) return 0;
    uint32_t& id = p->ids[slot][area];
    if (id == 0 && p->nextId < kMaxIds) {
        id = p->nextId++;
        p->areaOfId[id] = area;
    }
    return id;
}

bool addHold(CdmPriv* p, uint32_t id) {
    for (Hold& h : p->holds)
        if (h.id == 0) {
            h = Hold{static_cast<int32_t>(id), 0, 0, 0};
            return true;
        }
    return false;
}

int addRules(CdmPriv* p, uint32_t count, const uint8_t* rules, CdmRuleBody& b) {
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t* rule = rules + 512ull * r;
        uint32_t ruleId = rule[0];
        uint64_t type = static_cast<uint64_t>(rule[17]) * 256 + rule[2];
        const uint8_t* detail = rule + ANLS_CDM_RULE_DETAIL;
        if (type == 157) {
            CdmStaffRuleDetail d;
            std::memcpy(&d, detail, sizeof d);
            b.ruleId = ruleId;
            b.staffSensitivity = 8;
            b.staffAlarmSeconds = 2;
            b.staffRepeatSeconds = 10;
            b.staffSwitch = d.staffEnable;
            b.staffThreshold = d.staffThreshold;
            if (d.areaEnable == 0) continue;
            for (uint32_t a = 0; a < d.areaCount; ++a) {
                if (p->areaNum >= CDM_AREAS) {
                    ANLS_ERR("Too many areas\n");
                    return -1;
                }
                const CdmAreaRecord& ar = d.areas[a];
                if (ar.enable == 0) {
                    ANLS_ERR("Cdm area[%u] is disabled\n", a);
                    return -1;
                }
                CdmAreaBody& e = b.areas[p->areaNum];
                if (!polygon(e.pts, &e.pointCount, ar.pointCount, ar.points)) return -1;
                uint32_t id = allocate(p, ruleId, p->areaNum);
                addHold(p, id);
                e.ruleId = ruleId;
                e.sensitivity = 7;
                e.alarmSeconds = e.repeatSeconds = 1;
                e.uniqueId = id;
                Area& t = p->areas[p->areaNum++];
                t = Area{id, 1, 1, 1, 0, 1, {}};
                t.thr[0] = ar.levelThreshold;
            }
        } else if (type == 517) {
            if (p->areaNum >= CDM_AREAS) {
                ANLS_ERR("Too many areas\n");
                return -1;
            }
            CdmAreaRuleDetail d;
            std::memcpy(&d, detail, sizeof d);
            if (d.levelCount > CDM_LEVELS) {
                ANLS_ERR("Level number overflow\n");
                return -1;
            }
            CdmAreaBody& e = b.areas[p->areaNum];
            if (!polygon(e.pts, &e.pointCount, d.pointCount, d.points)) return -1;
            uint32_t id = allocate(p, ruleId, p->areaNum);
            addHold(p, id);
            e.ruleId = ruleId;
            e.sensitivity = d.sensitivity;
            e.alarmSeconds = e.repeatSeconds = 1;
            e.uniqueId = id;
            Area& t = p->areas[p->areaNum++];
            t = Area{id, 2, d.first, d.second, d.compare == 0 ? 2u : 1u, d.levelCount, {}};
            std::memcpy(t.thr, d.thresholds, sizeof t.thr);
        } else {
            ANLS_ERR("Invalid argument. Rule type: %llu\n", static_cast<unsigned long long>(type));
            return -1;
        }
    }
    b.areaCount = p->areaNum;
    return 0;
}

int cdmSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || (count != 0 && rules == nullptr)) {
        if (p != nullptr) ANLS_ERR("Null pointer\n");
        return -1;
    }
    Cmd<CdmRuleBody> msg;
    OSA_mutexLock(p->lock);
    p->nextId = 1;
    std::memset(p->ids, 0, sizeof p->ids);
    std::memset(p->areaOfId, 0, sizeof p->areaOfId);
    std::memset(p->slots, 0, sizeof p->slots);
    std::memset(p->areas, 0, sizeof p->areas);
    p->areaNum = 0;
    std::memset(p->holds, 0, sizeof p->holds);
    p->lastAlarm = anls::nowMs();
    int rc = addRules(p, count, static_cast<const uint8_t*>(rules), msg.body);
    OSA_mutexUnlock(p->lock);
    if (rc != 0) return rc;
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg);
}

Hold* holdOf(CdmPriv* p, uint32_t id) {
    for (Hold& h : p->holds)
        if (h.id != 0 && static_cast<uint32_t>(h.id) == id) return &h;
    ANLS_ERR("The `id` is damaged\n");
    return nullptr;
}

// One alarm's level against its area's thresholds; true with the level when a change is confirmed.
bool levelStep(CdmPriv* p, const Area& a, uint32_t value, uint32_t* levelOut) {
    uint32_t levels = a.levels > CDM_LEVELS ? CDM_LEVELS : a.levels;
    uint32_t level = levels;
    uint16_t v = static_cast<uint16_t>(value);
    while (level > 0 && v <= a.thr[level - 1]) --level;
    Hold* h = holdOf(p, a.uniqueId);
    if (h == nullptr) return false;
    if (level == 0) {
        h->rise = 0;
        if (h->fall < p->confirm) {
            ++h->fall;
        } else {
            h->level = 0;
            h->fall = 0;
        }
        return false;
    }
    h->fall = 0;
    if (static_cast<int32_t>(level) == h->level || h->rise < p->confirm) {
        ++h->rise;
        return false;
    }
    h->level = static_cast<int32_t>(level);
    h->rise = 0;
    *levelOut = level;
    return true;
}

void resetSilent(CdmPriv* p, const CdmBlock* b, uint32_t alarms, uint32_t kind, uint64_t now) {
    if (!(alarms != 0 || now - p->lastAlarm > p->holdMs)) return;
    for (uint32_t i = 0; i < p->areaNum; ++i) {
        if (p->areas[i].kind != kind) continue;
        bool reported = false;
        for (uint32_t k = 0; k < alarms && !reported; ++k)
            reported = b->alarms[k].uniqueId == p->areas[i].uniqueId;
        if (reported) continue;
        for (Hold& h : p->holds)
            if (h.id != 0 && static_cast<uint32_t>(h.id) == p->areas[i].uniqueId)
                h.level = 0, h.rise = 0, h.fall = 0;
    }
}

const Area* areaById(const CdmPriv* p, uint32_t id, int* index) {
    int i = id == 0 || id >= p->nextId ? -1 : static_cast<int>(p->areaOfId[id]);
    if (i < 0 || static_cast<uint32_t>(i) >= p->areaNum || p->areas[i].uniqueId != id)
        return nullptr;
    if (index != nullptr) *index = i;
    return &p->areas[i];
}

void append(CdmChangeList& l, uint32_t area, uint32_t rule, uint32_t value) {
    if (l.count >= CDM_EVENTS) return;
    l.entries[l.count++] = CdmChange{static_cast<uint8_t>(area), static_cast<uint8_t>(rule),
                                     static_cast<uint16_t>(value)};
}

// Fills the heat buffer from the block; true when a heat map was written. Under lock.
bool takeHeat(CdmPriv* p, const CdmBlock* b, uint32_t len, uint32_t areaShift) {
    uint64_t w = b->heatWidth, h = b->heatHeight;
    uint64_t n = w * h;
    if (n == 0) return false;
    if (n > p->pictureMax) {
        ANLS_ERR("heat map %llu x %llu larger than any picture, left out\n",
                 static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
        return false;
    }
    if (n > len - sizeof(CdmBlock)) {
        ANLS_ERR("heat map of %llu bytes in a block of %u, left out\n",
                 static_cast<unsigned long long>(n), len);
        return false;
    }
    if (static_cast<uint64_t>(p->maxW) * p->maxH < n || p->heatSize < n + 24) {
        uint64_t size = n + 24 > CDM_HEAT_MIN ? n + 24 : CDM_HEAT_MIN;
        auto* grown = static_cast<uint8_t*>(OSA_memUCallocAlign(size, 0));
        if (grown == nullptr) {
            ANLS_ERR("OSA_memCalloc\n");
            return false;
        }
        OSA_memUFree(p->heat);
        p->heat = grown;
        p->heatSize = size;
        p->maxW = static_cast<uint32_t>(w);
        p->maxH = static_cast<uint32_t>(h);
    }
    uint8_t* at = p->heat + 4 + areaShift;
    anls::writeAt<int16_t>(at, 0, static_cast<int16_t>(w));
    anls::writeAt<int16_t>(at, 2, static_cast<int16_t>(h));
    std::memcpy(at + 4, reinterpret_cast<const uint8_t*>(b) + sizeof(CdmBlock), n);
    p->heatHdr.length = b->heatLen;
    return true;
}

// The crowd rules read an event from byte 40 of its record (the action word and the detail).
template <typename Detail>
void putDetail(VideoAnalyseEvent& e, const Detail& d) {
    std::memcpy(reinterpret_cast<uint8_t*>(&e) + CDM_EVENT_DETAIL_AT, &d, sizeof d);
}

int intake(CdmPriv* p, const CdmBlock* b, uint32_t len) {
    uint64_t now = anls::nowMs();
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(now));
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    pk.frameSeq = b->frameSeq;
    pk.events = p->events;
    pk.svcWord1 = -1;
    std::memset(p->events, 0, sizeof p->events);
    std::memset(p->blocks, 0, sizeof p->blocks);
    p->values.count = p->covers.count = 0;
    p->heatHdr.length = 0;
    p->heatHdr.data = p->heat;
    p->objects.count = p->objects.coverage = 0;
    if (p->heat != nullptr) std::memset(p->heat, 0, p->heatSize);
    // The counts come from the plug-in: each is cut to its destination.
    uint32_t alarms = b->alarmCount;
    if (alarms > CDM_AREAS) {
        ANLS_WARN("%u area alarms, %u kept\n", alarms, CDM_AREAS);
        alarms = CDM_AREAS;
    }
    bool withAlarms = b->hasResult != 0 && alarms != 0;
    uint32_t shift = withAlarms ? 2 * p->areaNum : 0;
    bool heat = b->heatLen != 0 && takeHeat(p, b, len, shift);
    p->heatHdr.data = p->heat;  // the buffer may have grown
    if (!heat) p->heatHdr.length = 4;
    if (b->hasResult == 0) {
        if (heat) pk.varBlock = &p->heatHdr;
        pk.snapFlag = 0;
        return 0;
    }
    uint8_t* words = p->heat;  // 32 bytes at least
    for (uint32_t k = 0; k < alarms; ++k) {
        const CdmBlockAlarm& al = b->alarms[k];
        int idx = -1;
        const Area* a = areaById(p, al.uniqueId, &idx);
        // An id this service never gave out has no area: its value lands nowhere (not on the
        // first area's word).
        if (al.uniqueId == 0 || al.uniqueId >= p->nextId)
            ANLS_ERR("Invalid argument. `unique_id`: %d\n", static_cast<int>(al.uniqueId));
        if (a != nullptr && a->kind == 1)
            anls::writeAt<uint16_t>(
                words, 0, static_cast<uint16_t>(anls::readAt<uint16_t>(words, 0) + al.value));
        if (a != nullptr && static_cast<uint32_t>(idx) < p->areaNum &&
            4 + 2u * idx + 2 <= p->heatSize)
            anls::writeAt<uint16_t>(words, 4 + 2 * static_cast<uint32_t>(idx),
                                    static_cast<uint16_t>(al.value));
    }
    anls::writeAt<uint16_t>(words, 2, static_cast<uint16_t>(withAlarms ? p->areaNum : 0));
    if (withAlarms) p->lastAlarm = now;
    uint32_t objs = b->objectCount;
    if (objs > CDM_OBJECTS) {
        ANLS_WARN("%u objects, %u kept\n", objs, CDM_OBJECTS);
        objs = CDM_OBJECTS;
    }
    p->objects.count = objs;
    p->objects.coverage = b->coverage;
    std::memcpy(p->objects.boxes, b->objects, sizeof(CdmBox32) * objs);
    // The staff and value-area event.
    VideoAnalyseEvent& e = p->events[pk.eventNum];
    bool used = false;
    uint32_t staff = b->staffCount < CDM_STAFF_BOXES ? b->staffCount : CDM_STAFF_BOXES;
    CdmStaffEventDetail d{};
    if (staff != 0) {
        e.ruleId = static_cast<uint8_t>(b->ruleWord);
        for (uint32_t i = 0; i < staff; ++i) {
            const CdmBox16& s = b->staff[i];
            int32_t rx = (s.x1 - s.x0) * 4, ry = (s.y1 - s.y0) * 4;
            d.staff[i] = CdmStaffEntry{(s.x0 + s.x1) * 4, (s.y0 + s.y1) * 4, rx > ry ? rx : ry};
        }
        used = true;
    }
    uint32_t changes = 0;
    for (uint32_t k = 0; k < alarms; ++k) {
        const CdmBlockAlarm& al = b->alarms[k];
        int idx = -1;
        const Area* a = areaById(p, al.uniqueId, &idx);
        uint32_t level = 0;
        if (a == nullptr || a->kind != 1 || !levelStep(p, *a, al.value, &level)) continue;
        append(p->values, static_cast<uint32_t>(idx), al.ruleId, al.value);
        e.ruleId = static_cast<uint8_t>(al.ruleId);
        ++changes;
        used = true;
    }
    resetSilent(p, b, alarms, 1, now);
    if (used) {
        e.ruleType = 157;
        e.extra = &p->blocks[pk.eventNum];
        d.staffNum = static_cast<uint8_t>(staff);
        d.changeNum = static_cast<uint8_t>(changes);
        d.changes = p->values.entries;
        d.objectNum = objs;
        d.boxes = p->objects.boxes;
        putDetail(e, d);
        pk.eventNum++;
    }
    // Coverage areas: one event per confirmed change.
    for (uint32_t k = 0; k < alarms; ++k) {
        const CdmBlockAlarm& al = b->alarms[k];
        int idx = -1;
        const Area* a = areaById(p, al.uniqueId, &idx);
        uint32_t level = 0;
        if (a == nullptr || a->kind != 2) continue;
        uint32_t value = a->selector == 1 ? al.value : al.coverage;
        if (!levelStep(p, *a, value, &level)) continue;
        if (pk.eventNum >= CDM_EVENTS) {
            ANLS_WARN("more than %d CDM events, the rest dropped\n", CDM_EVENTS);
            break;
        }
        append(p->covers, static_cast<uint32_t>(idx), al.ruleId, al.value);
        VideoAnalyseEvent& c = p->events[pk.eventNum];
        c.ruleId = static_cast<uint8_t>(al.ruleId);
        c.ruleType = 5;
        CdmCoverEventDetail d{static_cast<uint16_t>(level),
                              static_cast<uint16_t>(al.coverage),
                              al.value,
                              0,
                              1,
                              {},
                              objs,
                              p->objects.boxes,
                              &p->covers.entries[p->covers.count - 1]};
        putDetail(c, d);
        p->blocks[pk.eventNum].svc0[0] = 2;
        c.extra = &p->blocks[pk.eventNum];
        pk.eventNum++;
    }
    resetSilent(p, b, alarms, 2, now);
    if (p->vlm && alarms != 0 && pk.eventNum < CDM_EVENTS) {
        const Area* first = areaById(p, b->alarms[0].uniqueId, nullptr);
        if (first == nullptr) {
            ANLS_WARN("The rule type does not match\n");
        } else {
            VideoAnalyseEvent& s = p->events[pk.eventNum];
            CdmChangeList& l = first->kind == 1 ? p->values : p->covers;
            uint32_t from = l.count;
            for (uint32_t k = 0; k < alarms; ++k) {
                int idx = 0;
                areaById(p, b->alarms[k].uniqueId, &idx);
                append(l, static_cast<uint32_t>(idx), b->alarms[k].ruleId, b->alarms[k].value);
            }
            const CdmChange* at = from < CDM_EVENTS ? &l.entries[from] : nullptr;
            const uint8_t appended = static_cast<uint8_t>(l.count - from);
            if (first->kind == 1) {
                s.ruleType = 157;
                CdmStaffEventDetail d{};
                d.changeNum = appended;
                d.changes = at;
                d.objectNum = objs;
                d.boxes = p->objects.boxes;
                putDetail(s, d);
            } else {
                s.ruleType = 5;
                CdmCoverEventDetail d{0,        static_cast<uint16_t>(b->coverage),
                                      0,        0,
                                      appended, {},
                                      objs,     p->objects.boxes,
                                      at};
                putDetail(s, d);
                p->blocks[pk.eventNum].svc0[0] = 2;
            }
            s.extra = &p->blocks[pk.eventNum];
            pk.eventNum++;
        }
    }
    if (withAlarms) p->heatHdr.length += 2 * p->areaNum;
    pk.varBlock = &p->heatHdr;
    pk.snapFlag = 0;
    return 0;
}

int cdmOnResult(VideoAnalyser* thiz, void* body) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || body == nullptr) return -1;
    uint32_t total = anls::readAt<uint32_t>(body, 0), offset = anls::readAt<uint32_t>(body, 4);
    if (total < 8 || offset > total - 8 || total - 8 - offset < sizeof(CdmBlock)) {
        ANLS_ERR("CDM result of %u bytes refused\n", total);
        return -1;
    }
    uint32_t len = total - 8 - offset;
    const auto* b =
        reinterpret_cast<const CdmBlock*>(static_cast<const uint8_t*>(body) + 8 + offset);
    OSA_mutexLock(p->lock);
    int rc = intake(p, b, len);
    bool release = b->hook != 0 && p->packet.eventNum == 0;
    if (b->hook != 0 && p->packet.eventNum != 0) p->packet.snapFlag = 1;
    OSA_mutexUnlock(p->lock);
    if (release) {
        // Nothing to report: the workflow gives the held frame back.
        Cmd<uint32_t[2]> msg;
        msg.body[0] = b->frameSeq;
        post(p, IVF_TAG('P', 'C', 'U', 'K'), msg);
    }
    return rc;
}

int cdmGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    CdmPriv* p = privOf(thiz);
    if (p == nullptr || out == nullptr) {
        if (p != nullptr) ANLS_ERR("Null pointer\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    if (p->packet.resultData != nullptr) {
        *out = p->packet;
        if (p->packet.varBlock != nullptr && p->packet.varBlock->length != 0)
            p->head.packetFlags |= ANLS_PACKET_RT;
        if (p->packet.eventNum != 0) p->head.packetFlags |= ANLS_PACKET_NRT;
        p->packet.resultData = nullptr;
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}

uint64_t largestPicture() {
    uint64_t best = 0;
    int n = ZVOP_YUV_getChannelNum();
    for (int c = 0; c < n; ++c) {
        ZVOP_YUV_CHN_CAPS caps{};
        if (ZVOP_YUV_getChnCaps(c, &caps) != 0) continue;
        uint64_t v = static_cast<uint64_t>(caps.maxWidth) * caps.maxHeight;
        if (v > best) best = v;
    }
    return best;
}

}  // namespace

extern "C" int ANLS_cdmCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) {
        ANLS_ERR("Null pointer\n");
        return -1;
    }
    auto* p = new (std::nothrow) CdmPriv();
    if (p == nullptr) {
        ANLS_ERR("OSA_memCalloc\n");
        return -1;
    }
    p->heat = static_cast<uint8_t*>(OSA_memUCallocAlign(CDM_HEAT_MIN, 0));
    VideoAnalyser* t =
        p->heat == nullptr ? nullptr : anls::newServiceTable("OSA_memCalloc\n", "OSA_memCalloc\n");
    if (t == nullptr) {
        if (p->heat == nullptr) ANLS_ERR("OSA_memCalloc\n");
        OSA_memUFree(p->heat);
        delete p;
        return -1;
    }
    p->heatSize = CDM_HEAT_MIN;
    t->priv = p;
    p->table = t;
    int st = OSA_mutexCreate(0, &p->lock);
    if (st != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate: %d\n", st);
        cdmRelease(t);
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->pictureMax = largestPicture();
    p->head.onResult = cdmOnResult;
    t->release = cdmRelease;
    t->setScene = cdmSetScene;
    t->setCalibrateArea = cdmSetCalibrateArea;
    t->setModuleConfig = cdmSetModuleConfig;
    t->getPacket = cdmGetPacket;
    t->setRuleConfig = cdmSetRuleConfig;
    ANLS_INFO("[%s] accomplish\n", "ANLS_cdmCreate");
    *object = t;
    return 0;
}
