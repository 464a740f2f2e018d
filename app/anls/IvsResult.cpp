// The IVS service's result intake: the IVS workflow's result block becomes the service's packet,
// its events, objects and their extras, all in the service's own arrays.
#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/ivs_service.h"
#include "app/workflows/workflow_ivs_result.h"

namespace {

using anls::CSection;

// Carries the three values that eventTypeOf derives from an alert; alerts copies them into the
// packet event's ruleType, action and direction.
struct EventType {
    uint8_t type;
    uint32_t action;
    uint8_t direction;
};

// Turns the function number and cause back into the numbering of the rules. The rule conversion in
// IvsRules.cpp sends rule type 1 as function 0x10002; alerts passes the low 16 bits, 2, and type 1
// comes out again. The two tables have to change together. A function without a case keeps type,
// action and direction at 0.
EventType eventTypeOf(uint32_t func, uint32_t cause) {
    EventType e{0, 0, 0};
    switch (func) {
        case 1:
            e.type = 0;
            // For a crossed line the action holds the direction and the direction field stays 0.
            // The causes undo directionMask of the rule conversion: 1 gives 0, 4 gives 1, and 5,
            // which is both bits, gives 2.
            e.action = cause == 1 ? 0 : cause == 4 ? 1 : cause == 5 ? 2 : 0;
            break;
        case 2:
            e.type = 1;
            // Undoes the alarm bits that fillCrossRegion builds, and several can be set at once.
            // Cause 0x28 gives action 0x8 | 0x1 = 0x9 with direction 1. If 0x2 and 0x8 are both
            // set, 0x2 wins and the direction is 0.
            if (cause & 0x2) {
                e.action |= 0x8;
                e.direction = 0;
            } else if (cause & 0x8) {
                e.action |= 0x8;
                e.direction = 1;
            }
            if (cause & 0x10) e.action |= 0x4;
            if (cause & 0x20) e.action |= 0x1;
            if (cause & 0x40) e.action |= 0x2;
            break;
        case 3:
            // The cause is compared as a whole, not bit by bit, so a value with two of these bits
            // set ends as type 0.
            e.type = cause == 0x800    ? 3
                     : cause == 0x1000 ? 20
                     : cause == 0x2000 ? 4
                     : cause == 0x4000 ? 21
                                       : 0;
            break;
        case 4:
            e.type = 22;
            break;
        case 5:
            e.type = 7;
            break;
        case 6:
            // Stay and wander rules are both sent as function 0x10006, so only the cause separates
            // them here: 0x100 is the stay rule (5), 0x80 the wander rule (6).
            e.type = (cause == 0x80 || cause == 0x200) ? 6 : cause == 0x100 ? 5 : 0;
            break;
        case 7:
            e.type = 9;
            break;
        case 11:
            e.type = 19;
            break;
        case 12:
            e.type = 17;
            e.action = 32;
            break;
        default:
            break;
    }
    return e;
}

// Translates a linked object's state to the action code stored in its released field. The codes
// are no plain offset of the states: 3 becomes 4 and 4 becomes 3. An unknown state is logged and
// gives 255, and the object is still kept.
uint8_t actionOfState(uint32_t state) {
    switch (state) {
        case 0:
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            ANLS_WARN("Unsupport state(%d)\n", static_cast<int>(state));
            return 255;
    }
}

// Splits a 32-bit type over three fields. Type 106 fits in kind alone, while 300 (0x12C) gives
// kind 44 and kindHi1 1, so a reader of larger types has to join all three.
void setKind(VideoAnalyseObject& o, uint32_t type) {
    o.kind = static_cast<uint8_t>(type);
    o.kindHi1 = static_cast<uint8_t>(type >> 8);
    o.kindHi2 = static_cast<uint16_t>(type >> 16);
}

// Clears the records of the previous result. The id lists, trajectories and raw data are not
// cleared: their old content stays behind the counts and lengths of the new packet, so these must
// be set correctly. There is one track record more than elements because the linked objects share
// the last one.
void reset(ivsVdsPriv* p) {
    uint32_t n = p->elemPerChn;
    std::memset(p->events, 0, sizeof(VideoAnalyseEvent) * n);
    std::memset(p->eventExtras, 0, sizeof(VideoAnalyseEventExtra) * n);
    std::memset(p->objects, 0, sizeof(VideoAnalyseObject) * n);
    std::memset(p->objectExtras, 0, sizeof(VideoAnalyseAttr) * n);
    std::memset(p->extraObjInfo, 0, sizeof(VideoAnalyseTrack) * (n + 1));
    // The clearing above also wiped these pointers. They must be set again before alerts runs,
    // since it writes through e.extra without a check.
    for (uint32_t i = 0; i < n; ++i) p->events[i].extra = &p->eventExtras[i];
}

// One alert object into object record n.
void buildObject(ivsVdsPriv* p, uint32_t n, const IVS_RZT_ALERT_OBJ& a, const IVS_RZT_ALERT& alert,
                 uint32_t frmSeq) {
    // The index n selects the object, its attributes, its track record and its slice of the
    // trajectories alike, so the caller must keep it below elemPerChn.
    VideoAnalyseObject& o = p->objects[n];
    o.id = a.id;
    setKind(o, a.type);
    // Bit 0 of vlm is the analysis flag and the bits above it are the result, as the event log
    // line prints them. A vlm of 3 has result 1 and passes; 5 has result 2 and leaves subType at
    // the 0 from reset.
    if (a.type == 8 && (alert.vlm >> 1) == 1) {
        o.subType = static_cast<uint8_t>(a.subType);
        ANLS_DBG("[Llm] Animal sub type: %d\n", static_cast<int>(a.subType));
    }
    // Whole-number halves: with a centre of 100 and a width of 31 the half is 15 and the box runs
    // from 85 to 115, one less than the given width.
    int32_t hw = a.width / 2, hh = a.height / 2;
    o.x1 = a.cx - hw;
    o.x2 = a.cx + hw;
    o.y1 = a.cy - hh;
    o.y2 = a.cy + hh;
    o.cx = a.cx;
    o.cy = a.cy;
    o.frameId = frmSeq;
    o.attr = &p->objectExtras[n];
    // The sub-type goes in as four raw bytes at offset 16 of the attribute block. For other types,
    // or a sub-type of 0, the block stays all zero.
    if ((a.type == 2 || a.type == 16 || a.type == 106) && a.subType != 0) {
        std::memcpy(o.attr->bytes + 16, &a.subType, 4);
        ANLS_DBG("ANLS_ivsVdsResult pObj->extra->vehicle.type = %d\n", static_cast<int>(a.subType));
    }
    VideoAnalyseTrack& t = p->extraObjInfo[n];
    // The copy takes 22 bytes whatever they hold, so the terminator is written separately.
    std::memcpy(t.uuid, a.uuid, 22);
    t.uuid[22] = '\0';
    // Each object owns IVS_TRAJ_BOXES boxes, and a longer trajectory would run into the slice of
    // the next object. Without a trajectory, boxes, count and frameRate keep the zeros from reset.
    uint32_t traj = a.trajNum < IVS_TRAJ_BOXES ? a.trajNum : IVS_TRAJ_BOXES;
    if (traj > 0) {
        VideoAnalyseBox* boxes = &p->trajectories[static_cast<size_t>(n) * IVS_TRAJ_BOXES];
        for (uint32_t k = 0; k < traj; ++k)
            boxes[k] = VideoAnalyseBox{a.traj[k].x1, a.traj[k].y1, a.traj[k].x2, a.traj[k].y2};
        t.boxes = boxes;
        t.count = static_cast<uint16_t>(traj);
        t.frameRate = a.frameRate;
    }
    o.track = &t;
}

// Appends the alerts to the packet, one event each, with their objects. It counts on eventNum and
// objectNum being 0 and on reset having run.
void alerts(ivsVdsPriv* p, const CSection& sec, const IVS_RZT_HEADER& hdr) {
    VideoAnalysePacket& pk = p->packet;
    // The header's number is first cut to the event array and then to what fit allows for the
    // section. The loop uses the record pointers without a null check, so it depends on this
    // second limit.
    uint32_t want = hdr.alertNum;
    if (want > p->elemPerChn) {
        ANLS_WARN("event buffer overflow, max size is %u !!!\n", p->elemPerChn);
        want = p->elemPerChn;
    }
    uint32_t num = sec.fit(sizeof(IVS_RZT_HEADER), sizeof(IVS_RZT_ALERT), want);
    bool objWarned = false;
    for (uint32_t i = 0; i < num; ++i) {
        const auto* alert =
            sec.at<IVS_RZT_ALERT>(sizeof(IVS_RZT_HEADER) + i * sizeof(IVS_RZT_ALERT));
        VideoAnalyseEvent& e = p->events[pk.eventNum];
        // Every event has its own stretch of IVS_EVENT_IDS ids in one long array, which is why
        // objs is cut to that length below.
        uint32_t* ids = &p->objIdLists[static_cast<size_t>(pk.eventNum) * IVS_EVENT_IDS];
        uint32_t objs = alert->objNum < IVS_EVENT_IDS ? alert->objNum : IVS_EVENT_IDS;
        uint16_t taken = 0;
        for (uint32_t k = 0; k < objs; ++k) {
            // A full object array ends only this event's object list. Later alerts still become
            // events, with no objects and an objectId of 0, and the flag keeps the warning to one
            // line per result.
            if (pk.objectNum >= p->elemPerChn) {
                if (!objWarned)
                    ANLS_WARN("obj buffer overflow, max size is %u !!!\n", p->elemPerChn);
                objWarned = true;
                break;
            }
            buildObject(p, pk.objectNum, alert->obj[k], *alert, hdr.frmSeq);
            ids[taken++] = alert->obj[k].id;
            if (p->printFlags & IVS_PRINT_PACKET)
                ANLS_INFO(
                    "[%d]packet obj[%d] - id[%d] objType[%d] ruleId[%d] ruleType[%d] is "
                    "eventList[%d][%d] - numOfObj[%d]\n",
                    static_cast<int>(hdr.frmSeq), static_cast<int>(pk.objectNum),
                    static_cast<int>(alert->obj[k].id), static_cast<int>(alert->obj[k].type),
                    alert->ruleId, alert->ruleType, static_cast<int>(pk.eventNum),
                    static_cast<int>(k), static_cast<int>(pk.objectNum + 1));
            pk.objectNum++;
        }
        EventType t = eventTypeOf(alert->funcType & 0xffffu, alert->cause);
        e.ruleId = static_cast<uint8_t>(alert->ruleId);
        e.ruleType = t.type;
        e.action = t.action;
        e.direction = t.direction;
        // Uses the number of ids really stored, not the alert's own number, so a reader of objIds
        // stays within the filled part.
        e.objNumOfEvent = taken;
        e.objectId = taken > 0 ? ids[0] : 0;
        e.objIds = ids;
        e.snapMark = hdr.nonRt != 0 ? 1 : 0;
        e.extra->verdict = alert->vlm;
        e.extra->eventId = alert->eventId;
        if (p->printFlags & IVS_PRINT_PACKET)
            ANLS_INFO(
                "[%d]packet event[%d] - ctrlmask[%d] ruleID[%d] ruleType[%d] numOfObj[%d] "
                "LLMAnlyEn:%u LLMRslt:%u eventID:%u\n",
                static_cast<int>(hdr.frmSeq), static_cast<int>(pk.eventNum),
                static_cast<int>(e.snapMark), e.ruleId, e.ruleType, taken, alert->vlm & 1u,
                static_cast<unsigned>(alert->vlm >> 1), alert->eventId);
        pk.eventNum++;
    }
    // With no alerts announced, the first record may still carry function 196, compared here in
    // full and not by its low 16 bits. It becomes an event with only a rule id and type. The null
    // check is for a section that ends after the header.
    if (hdr.alertNum == 0) {
        const auto* first = sec.at<IVS_RZT_ALERT>(sizeof(IVS_RZT_HEADER));
        if (first != nullptr && first->funcType == 196 && pk.eventNum < p->elemPerChn) {
            VideoAnalyseEvent& e = p->events[pk.eventNum++];
            e.ruleId = static_cast<uint8_t>(first->ruleId);
            e.ruleType = 196;
        }
    }
}

// Appends behind what alerts stored, so it has to run second. Events and objects are judged
// separately: one group can be left out while the other goes in.
void linked(ivsVdsPriv* p, const CSection& evSec, const CSection& objSec) {
    VideoAnalysePacket& pk = p->packet;
    constexpr uint32_t kEvHead = sizeof(IVS_RZT_LINKED_EVENT_HDR);
    const auto* evHead = evSec.at<IVS_RZT_LINKED_EVENT_HDR>(0);
    uint32_t evNum =
        evHead == nullptr ? 0 : evSec.fit(kEvHead, sizeof(IVS_RZT_LINKED_EVENT), evHead->num);
    // The group goes in whole or not at all, and the sum must stay below the limit. With
    // elemPerChn at 64 and 60 events stored, 3 linked events are taken and 4 are refused. An
    // already full array logs the warning even when evNum is 0.
    if (pk.eventNum + evNum < p->elemPerChn) {
        for (uint32_t i = 0; i < evNum; ++i) {
            const auto* le =
                evSec.at<IVS_RZT_LINKED_EVENT>(kEvHead + i * sizeof(IVS_RZT_LINKED_EVENT));
            // A linked event names its object through objectId alone. Its objIds stays null from
            // reset even when objNumOfEvent is above 0, and the attribute marks such a record.
            VideoAnalyseEvent& e = p->events[pk.eventNum];
            e.ruleId = static_cast<uint8_t>(le->ruleId);
            e.ruleType = static_cast<uint8_t>(le->type);
            e.objNumOfEvent = static_cast<uint16_t>(le->objNum);
            e.objectId = le->objId;
            e.attribute = ANLS_EVENT_ATTR_LINKED;
            if (p->printFlags & IVS_PRINT_PACKET)
                ANLS_INFO(
                    "[%ld]packet linked event[%d] - ruleID[%d] ruleType[%d] objectCount[%d] "
                    "objectId[%d] numOfObj[%d]\n",
                    static_cast<long>(pk.frameSeq), static_cast<int>(pk.eventNum), e.ruleId,
                    e.ruleType, static_cast<int>(le->objNum), static_cast<int>(le->objId),
                    static_cast<int>(pk.objectNum));
            pk.eventNum++;
        }
    } else {
        ANLS_WARN("event buffer overflow, max elemPerChn is %u !!!\n", p->elemPerChn);
    }
    constexpr uint32_t kObjHead = sizeof(IVS_RZT_LINKED_OBJ_HDR);
    const auto* objHead = objSec.at<IVS_RZT_LINKED_OBJ_HDR>(0);
    uint32_t objNum =
        objHead == nullptr ? 0 : objSec.fit(kObjHead, sizeof(IVS_RZT_LINKED_OBJ), objHead->num);
    if (pk.objectNum + objNum < p->elemPerChn) {
        // The spare record behind the per-object ones, at index elemPerChn. All linked objects
        // point to it, so it belongs to the group and not to a single object.
        VideoAnalyseTrack& shared = p->extraObjInfo[p->elemPerChn];
        for (uint32_t i = 0; i < objNum; ++i) {
            const auto* lo =
                objSec.at<IVS_RZT_LINKED_OBJ>(kObjHead + i * sizeof(IVS_RZT_LINKED_OBJ));
            VideoAnalyseObject& o = p->objects[pk.objectNum];
            o.frameId = lo->frmSeq;
            o.id = lo->id;
            setKind(o, lo->type);
            o.released = actionOfState(lo->state);
            o.x1 = lo->x1;
            o.y1 = lo->y1;
            o.x2 = lo->x2;
            o.y2 = lo->y2;
            o.cx = lo->cx;
            o.cy = lo->cy;
            o.moving = lo->moveState == 2 ? 1 : 0;
            std::memcpy(&shared, &lo->timeMs, sizeof lo->timeMs);
            o.track = &shared;
            if (p->printFlags & IVS_PRINT_PACKET)
                ANLS_INFO(
                    "[%d]packet linked obj[%d] - id[%d] type[%d] action[%d] "
                    "boundingBox[%d,%d][%d,%d] centroid[%d][%d] numOfObj[%d]\n",
                    static_cast<int>(lo->frmSeq), static_cast<int>(pk.objectNum),
                    static_cast<int>(o.id), static_cast<int>(lo->type), o.released, o.x1, o.y1,
                    o.x2, o.y2, o.cx, o.cy, static_cast<int>(pk.objectNum + 1));
            pk.objectNum++;
        }
    } else {
        ANLS_WARN("obj buffer overflow, max elemPerChn is %u !!!\n", p->elemPerChn);
    }
}

}  // namespace

// Fills the service's packet from one result block. The lock is held from before the block is
// opened until after it is closed, and each exit in between has to close the reader and unlock. A
// failed open returns its own code, while a block without a usable analysis header is logged and
// returns 0.
extern "C" int ANLS_ivsVdsResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    auto* p = static_cast<ivsVdsPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader r;
    int rc = r.open(body);
    if (rc != 0) {
        if (r.headerStatus() != 0)
            ANLS_ERR("IVF_fmmGetAhdr: %d\n", r.headerStatus());
        else if (r.sectionStatus() != 0)
            ANLS_ERR("IVF_fmmGetShdr: %d\n", r.sectionStatus());
        else
            ANLS_ERR("IVF_fmmCreate failed.\n");
        r.close();
        OSA_mutexUnlock(p->lock);
        return rc;
    }
    uint32_t len = 0;
    const uint8_t* s0 = r.section(IVS_RZT_SEC_ANALYSE, &len);
    CSection sec0(s0, len);
    const uint8_t* s6 = r.section(IVS_RZT_SEC_VLM, &len);
    CSection sec6(s6, len);
    // The VLM section stands in when the normal analysis section is not valid. Header and alerts
    // must then come from the same one, so both are read through this reference.
    const CSection& used = sec0.valid() ? sec0 : sec6;
    const IVS_RZT_HEADER* hdr = used.at<IVS_RZT_HEADER>(0);
    if (hdr == nullptr) {
        ANLS_ERR("Null pointer: [pAnalyseRzt: %p] [pAnalyseRztVlm: %p]\n",
                 static_cast<const void*>(s0), static_cast<const void*>(s6));
        r.close();
        OSA_mutexUnlock(p->lock);
        return 0;
    }
    // Clearing waits until a header is found, so a block that cannot be read leaves the previous
    // packet as it was.
    reset(p);
    VideoAnalysePacket& pk = p->packet;
    // This also sets eventNum and objectNum to 0, the positions at which alerts and linked append.
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    // The field has a pointer type but holds a time in milliseconds as a number, so it must not be
    // dereferenced.
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.frameSeq = hdr->frmSeq;
    pk.utc = tv.tv_sec;
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.snapFlag = 0;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    pk.objects = p->objects;
    pk.events = p->events;
    pk.svcWord1 = -1;
    pk.svcFlags = static_cast<uint8_t>(hdr->modeBits & 0x7u);
    uint32_t l1 = 0;
    const uint8_t* s1 = r.section(IVS_RZT_SEC_OBJ_LIST, &l1);
    // The raw copy is cut to the service's buffer and to what the section holds.
    uint32_t raw = anls::boundedCopy(p->rawData, IVS_RAW_MAX, s1, l1);
    pk.dataA = p->rawData;
    // Takes the smaller of the announced and the copied length: 500 announced with 300 copied
    // gives 300.
    pk.dataALen = hdr->objListLen < raw ? hdr->objListLen : raw;
    alerts(p, used, *hdr);
    uint32_t l3 = 0, l4 = 0;
    const uint8_t* s3 = r.section(IVS_RZT_SEC_LINKED_EVENT, &l3);
    const uint8_t* s4 = r.section(IVS_RZT_SEC_LINKED_OBJ, &l4);
    // Both linked sections must be present; one alone is ignored.
    if (s3 != nullptr && s4 != nullptr) linked(p, CSection(s3, l3), CSection(s4, l4));
    // Everything the packet points to was copied into the service's arrays, so it outlives the
    // block. The next result overwrites it.
    if (r.close() != 0) ANLS_ERR("IVF_fmmDelete\n");
    OSA_mutexUnlock(p->lock);
    return 0;
}
