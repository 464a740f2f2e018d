// The result side of the gate and electronic-police workflows: the detection buffer and the list
// of objects seen, the alarm records, the lane flow, the track section, the second stage that
// confirms or cancels the recognition-dependent alarms, and the two result threads.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/gate_ep.h"

#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {
namespace {

// The caller's bytes must span GATE_RESULT_BYTES and be aligned for 32-bit access, since the view
// reads them in place without a copy.
ResultRec* recOf(uint8_t* rec) {
    return view<ResultRec>(rec);
}
const ResultRec* recOf(const uint8_t* rec) {
    return view<ResultRec>(rec);
}
uint32_t detCount(const ResultCore* c) {
    return c->det->count;
}
// Type 2 is a vehicle and type 5 a plate seen without its vehicle; both carry vehicle and plate
// attributes.
bool isVehicle(uint32_t t) {
    return t == 2 || t == 5;
}
// Types for which an object is kept across frames. Others get no DetectObj, so their alarms have
// no direction, speed extremes or cancelled state.
bool tracked(uint32_t t) {
    return t == 1 || t == 2 || t == 5 || t == 17;
}
// The part of a detection entry an object keeps across frames, from the plate state on.
void copyAttrs(ObjPart* to, const ObjPart& from) {
    // Copies bytes 28 to 323, that is 296 of the 324. Identity, rectangle, direction and alarm
    // state of the target stay, which lets fillAlarms set them before or after the copy.
    std::memcpy(reinterpret_cast<uint8_t*>(to) + kObjAttrFrom,
                reinterpret_cast<const uint8_t*>(&from) + kObjAttrFrom,
                sizeof(ObjPart) - kObjAttrFrom);
}
// Centre and size of a rectangle (left, top, right, bottom).
void centreBox(int16_t* box, const int16_t* r) {
    // The corners (100, 200, 300, 500) give centre (200, 350) and size 200 by 300. The sums are
    // formed in int, so they do not overflow 16 bits before the division.
    box[0] = static_cast<int16_t>((r[0] + r[2]) / 2);
    box[1] = static_cast<int16_t>((r[1] + r[3]) / 2);
    box[2] = static_cast<int16_t>(r[2] - r[0]);
    box[3] = static_cast<int16_t>(r[3] - r[1]);
}

// ---- object list ---------------------------------------------------------------------------
// A block back in the pool keeps links that point nowhere, so a stale use of it shows at once.
void unlink(DetectObj* d) {
    // The list is circular with c->head as its fixed member, so both neighbours exist even for the
    // last object and no null test is needed.
    d->prev->next = d->next;
    d->next->prev = d->prev;
    // The neighbours have to be joined first, since these two writes destroy the links. A walker
    // must therefore fetch next before it drops an object.
    d->next = reinterpret_cast<DetectObj*>(static_cast<uintptr_t>(0xac11cd76u));
    d->prev = reinterpret_cast<DetectObj*>(static_cast<uintptr_t>(0xac12cd86u));
}

// Walks the ring from the oldest object and stops on reaching the head again, so an empty list
// ends at once with null.
DetectObj* findObj(const ResultCore* c, uint32_t id) {
    for (DetectObj* d = c->head.next; d != &c->head; d = d->next)
        if (d->id == id) return d;
    return nullptr;
}

// Unlinks before the block goes back, because the pool may hand it out again afterwards. Even if
// the pool refuses the block, the object is already off the list.
int dropObj(ResultCore* c, DetectObj* d) {
    unlink(d);
    return UTILS_memPoolPut(c->pool, d);
}

// Takes a block from the pool, appends it at the end of the list and fills it from the detection
// entry. With the pool empty it logs and returns null; the object is then simply not tracked in
// this frame.
DetectObj* newObj(ResultCore* c, const ObjPart& e, uint32_t nowMs) {
    void* p = nullptr;
    if (UTILS_memPoolGet(c->pool, &p) != 0 || p == nullptr) {
        GLOG(OSA_LOG_ERR, c->v->t.noDetectObj);
        // Not every variant has a text for the pool's fill level, so a null one skips the message.
        if (c->v->t.memPoolGetCnt != nullptr)
            GLOG(OSA_LOG_ERR, c->v->t.memPoolGetCnt, UTILS_memPoolGetCnt(c->pool));
        return nullptr;
    }
    auto* d = static_cast<DetectObj*>(p);
    // A recycled block still has its old links, direction counters and cancelled slots; without
    // the clearing a new object would inherit another one's cancelled alarms.
    std::memset(d, 0, sizeof *d);
    // The new block's own links are set first, then the neighbours. c->head.prev must be changed
    // last, since the line before still uses it to reach the old tail.
    d->prev = c->head.prev;
    d->next = &c->head;
    c->head.prev->next = d;
    c->head.prev = d;
    d->id = e.id;
    d->type = e.type;
    d->state = e.state;
    std::memcpy(d->rect, e.rect, 8);
    d->lastMs = nowMs;
    // The attributes of a new vehicle are taken whole, even if there is no plate yet: plateState
    // is then 1 and the text empty, which updateObj treats as open for any readable plate.
    if (isVehicle(d->type)) copyAttrs(&d->attr, e);
    return d;
}

int centreY(const int16_t* r) {
    return (r[1] + r[3]) / 2;
}

// platePerUpdate: the plate box and state follow every readable plate, the text only a plate read
// lower in the picture (gate); otherwise box, state and text all go only with such a plate (EP).
void updateObj(DetectObj* d, const ObjPart& e, bool kept, uint32_t nowMs, bool platePerUpdate) {
    // Refreshes a tracked object in three steps: place and time on each call, the direction until
    // it is settled, and vehicle data and plate only when the entry was kept.
    d->id = e.id;
    d->type = e.type;
    d->state = e.state;
    std::memcpy(d->rect, e.rect, 8);
    d->lastMs = nowMs;
    // Each update votes up or down by comparing the centre with that of the previous frame; an
    // unchanged centre counts as down. Voting ends once a direction is found or after 21 updates.
    if (d->initialDirection == 0 && d->counted < 21) {
        d->counted++;
        if (centreY(d->rect) < centreY(d->prevRect))
            d->up++;
        else
            d->down++;
        if (d->counted >= 20) {
            // One side must lead by more than 5. After 20 updates 14 down and 6 up give 2, as 14 >
            // 11; 12 down and 8 up stay at 0, as 12 is not above 13. One further update may still
            // decide, then 0 is final.
            d->initialDirection = d->down > d->up + 5 ? 2u : d->up > d->down + 5 ? 1u : 0u;
            GLOG(OSA_LOG_DBG,
                 "vehicleId:%d,directionDownCnt:%d,directionUpCnt:%d,initialDirection:%d.\n",
                 static_cast<int>(d->id), static_cast<int>(d->down), static_cast<int>(d->up),
                 static_cast<int>(d->initialDirection));
        }
    }
    // Must come after the vote, which needs the old rectangle to compare with.
    std::memcpy(d->prevRect, d->rect, 8);
    // An entry that was not kept had no attributes, so copying from it would overwrite good values
    // with zeros.
    if (!kept || !isVehicle(d->type)) return;
    ObjPart& a = d->attr;
    // Confidence, speed and box always follow the latest frame, while the plate below follows its
    // own rule.
    a.vehicle.vehicleId = e.vehicle.vehicleId;
    a.vehicle.vehicleConf = e.vehicle.vehicleConf;
    a.vehicle.speed = e.vehicle.speed;
    std::memcpy(a.vehicle.vehicleBox, e.vehicle.vehicleBox, 8);
    if (e.plateBox[2] > 0 && e.plateText[0] != 0 && e.plateBox[1] < 1000) {
        // plateRect is the object's rectangle at the last text taken over. With a centre at 300
        // then and 420 now the text is replaced; at 250 the old one stays. An object without a
        // text accepts any readable plate.
        const bool lower = a.plateText[0] == 0 || centreY(d->plateRect) < centreY(d->rect);
        if (platePerUpdate || lower) {
            a.plateState = 3;
            std::memcpy(a.plateBox, e.plateBox, 8);
        }
        if (lower) {
            std::memcpy(a.plateText, e.plateText, sizeof a.plateText);
            std::memcpy(a.country, e.country, sizeof a.country);
            std::memcpy(a.reserved, e.reserved, 9);  // the nine bytes after it go along
            a.plateType = e.plateType;
            a.plateColour = e.plateColour;
            a.plateConf = e.plateConf;
            a.plateLong = e.plateLong;
            // Moves the mark to this frame, so that the next text must come from a place still
            // lower in the picture.
            std::memcpy(d->plateRect, d->rect, 8);
            // Copied into 65 bytes so that printing ends even if all 64 bytes were used.
            char text[65];
            std::memcpy(text, e.plateText, 64);
            text[64] = '\0';
            GLOG(OSA_LOG_DBG, "update vehicle plateNum:%s, country:%.3s.\n", text, e.country);
        }
    }
}

// ---- detection buffer ----------------------------------------------------------------------
// A plate text from the plug-in: at most its room, always ended within the 64 bytes.
void copyPlate(char* dst, const char* src, size_t room) {
    // The search for the end stops at room, so the source is not read beyond its field even
    // without a terminator.
    size_t n = 0;
    while (n < room && src[n] != 0) ++n;
    // A 16-byte field without a zero gives 15 characters and a warning. The cut leaves at least
    // one zero byte in the 64-byte target even when room is 64.
    if (n == room) {
        GLOG(OSA_LOG_WARN, "plate text of %zu bytes not terminated, cut\n", room);
        n = room - 1;
    }
    // Clearing the full target keeps the tail of a longer earlier plate from staying behind the
    // new text.
    std::memset(dst, 0, 64);
    std::memcpy(dst, src, n);
}

// Keeps the low 16 bits without a check: 70000 becomes 4464.
uint16_t low16(uint32_t v) {
    return static_cast<uint16_t>(v);
}

// Turns attribute 4 into the entry's vehicle and plate fields: ids are narrowed, half sizes
// doubled and the plate text taken from one of two fields. It does not touch the tracked object;
// updateObj or newObj carry the values over afterwards.
void readVehicleAttr(const ResultCore* c, ObjPart* e, const VehicleAttr* a) {
    VehiclePart& v = e->vehicle;
    v.vehicleId = a->vehicleId;
    v.vehicleType = low16(a->vehicleType);
    v.vehicleConf = a->vehicleConf;
    v.speed = a->speed;
    const int16_t* vh = a->vehicleHalf;
    const int16_t* ph = a->plateHalf;
    v.vehicleBox[0] = vh[0], v.vehicleBox[1] = vh[1];
    // Half sizes 60 and 40 become a box of 120 by 80. The centre needs no change.
    v.vehicleBox[2] = static_cast<int16_t>(2 * vh[2]),
    v.vehicleBox[3] = static_cast<int16_t>(2 * vh[3]);
    e->plateBox[0] = ph[0], e->plateBox[1] = ph[1];
    e->plateBox[2] = static_cast<int16_t>(2 * ph[2]),
    e->plateBox[3] = static_cast<int16_t>(2 * ph[3]);
    e->plateType = low16(a->plateType);
    e->plateColour = low16(a->plateColour);
    e->plateConf = a->plateConf;
    uint32_t longWord;
    // Copied out byte by byte because a char array may not be read through a uint32_t pointer. A
    // non-zero first word marks the long plate as filled.
    std::memcpy(&longWord, a->plateLong, 4);
    const bool longForm = longWord != 0;
    e->plateLong = longForm ? 1 : 0;
    if (longForm)
        copyPlate(e->plateText, a->plateLong, sizeof a->plateLong);
    else
        copyPlate(e->plateText, a->plateText, sizeof a->plateText);
    std::memcpy(e->country, a->country, 3);
    // Raises the state only; the value 1 for "no plate" was set by fillDetections before. Both
    // half sizes must be above 0, so a text without a box does not count as a plate read.
    if (ph[2] > 0 && ph[3] > 0) e->plateState = 3;
    if (c->printObjAttr)
        GLOG(OSA_LOG_INFO, c->v->t.fillAlgResultVehicle, static_cast<int>(a->vehicleId),
             static_cast<int>(a->vehicleType), vh[0], vh[1], 2 * vh[2], 2 * vh[3],
             static_cast<int>(a->vehicleConf), static_cast<int>(a->speed));
    if (c->printObjAttr && e->plateState == 3) {
        // The stored country has no terminator, so the log gets a four-byte copy that has one.
        char country[4] = {e->country[0], e->country[1], e->country[2], 0};
        GLOG(OSA_LOG_INFO,
             "FillAlgResult:plate id:%d, type:%d, centerX:%d, centerY:%d, sizeX:%d, sizeY:%d, "
             "color:%d, plate_confidence:%d, plate_type:%d, plate:%s, country:%s\n",
             static_cast<int>(a->vehicleId), static_cast<int>(e->type), ph[0], ph[1], 2 * ph[2],
             2 * ph[3], static_cast<int>(e->plateColour), static_cast<int>(e->plateConf),
             static_cast<int>(e->plateType), e->plateText, country);
    }
}

// Attribute 53 is only logged: its text and country ended within their room.
void logPlateAttr(const PlateAttr* a) {
    // An empty plate rectangle means there is nothing worth printing.
    if (a->rect[2] - a->rect[0] == 0) return;
    char text[sizeof a->text + 1], country[4] = {a->country[0], a->country[1], a->country[2], 0};
    std::memcpy(text, a->text, sizeof a->text);
    text[sizeof a->text] = '\0';
    GLOG(OSA_LOG_INFO,
         "FillAlgResult:plate Rect:ul(%d,%d),lr(%d,%d)color:%d, plate_confidence:%d, "
         "plate_type:%d, plate:%s, country:%s\n",
         a->rect[0], a->rect[1], a->rect[2], a->rect[3], static_cast<int>(a->plateColour),
         static_cast<int>(a->plateConf), static_cast<int>(a->plateType), text, country);
}

// attr_data has a fixed number of places. An index beyond them gives null, which the callers have
// to handle.
const zvivs_obj_attr_t* attrOf(const zvivs_pub_obj_info_t& o, int32_t i) {
    return i < ZVIVS_OBJ_ATTR_MAX ? o.attr_data[i] : nullptr;
}

// Looks for attribute 34 on an object of type 0 and copies its lane entries to the detection
// buffer. Lane j of the plug-in is matched with lane j of the scene table by position, not by
// number.
void laneFlow(ResultCore* c, const zvivs_pub_obj_info_t& o) {
    // Without configured lanes there are no lane numbers to give, so the flow block stays zero and
    // coreConvert passes none on.
    if (c->isce.numOfLane == 0) return;
    FlowBlock& flow = c->det->flow;
    for (int32_t i = 0; i < WKFL_attrCount(&o); ++i) {
        const zvivs_obj_attr_t* at = attrOf(o, i);
        if (at == nullptr || at->attrType != 34) continue;
        const auto* a = reinterpret_cast<const LaneFlowAttr*>(at);
        // The entries follow the 12-byte head directly, so the address behind the head is the
        // first of them.
        const auto* entries = reinterpret_cast<const LaneFlowEntry*>(a + 1);
        uint32_t n = a->laneNum;
        // The number comes from the plug-in while the block has four places; 6 reported lanes are
        // logged and cut to 4.
        if (n > GATE_LANES_MAX) {
            GLOG(OSA_LOG_WARN, c->v->t.laneFlowRoom, n, GATE_LANES_MAX);
            n = GATE_LANES_MAX;
        }
        flow.laneNum = n;
        for (uint32_t j = 0; j < n; ++j) {
            const LaneFlowEntry& l = entries[j];
            LaneFlow& r = flow.lanes[j];
            r.laneId = c->isce.lanes[j].laneNumber;
            r.isHaveVehicle = l.vehiclePresent;
            // Says whether a vehicle is there, so it is 0 or 1 and not a real count.
            r.vehicleNum = l.vehicleId != 0 ? 1 : 0;
            r.vehicleId = l.vehicleId;
            r.speed = l.speed;
            r.timeDist = l.timeDist;
            r.spaceDist = l.spaceDist;
            r.spaceOccRatio = l.spaceOccRatio;
            r.queueLen = l.queueLen;
            if (c->printVehicleFlow)
                GLOG(OSA_LOG_INFO,
                     "laneId:%d, isHaveVehicle:%d, vehicleNum:%d, vehicleId:%d, speed:%d, "
                     "timeDist:%d, \n"
                     "spaceDist:%f, spaceOccRatio:%d, queueLen:%d.\n",
                     static_cast<int>(r.laneId), static_cast<int>(r.isHaveVehicle),
                     static_cast<int>(r.vehicleNum), static_cast<int>(r.vehicleId),
                     static_cast<int>(r.speed), static_cast<int>(r.timeDist),
                     static_cast<double>(r.spaceDist), static_cast<int>(r.spaceOccRatio),
                     static_cast<int>(r.queueLen));
        }
    }
}

// Rebuilds the detection buffer from one plug-in result and brings the object list up to date in
// the same pass. Old objects are dropped first, then each object is read, kept and tracked, and
// last the lanes are marked as occupied. fillAlarms depends on both the buffer and the list, so it
// must run afterwards.
void fillDetections(ResultCore* c, const zvivs_vds_result_t* item, uint32_t nowMs) {
    // The entries are filled field by field and the counts start from 0, so the previous frame
    // must be gone completely.
    std::memset(c->det, 0, sizeof *c->det);
    for (DetectObj* d = c->head.next; d != &c->head;) {
        // Fetched before a possible dropObj, which overwrites the links of d.
        DetectObj* next = d->next;
        // Unsigned differences in both directions. With lastMs 1000 and nowMs 990 ahead wraps to a
        // huge value but behind is 10, so a clock that steps back a little drops nothing.
        // Wrap-around of the millisecond counter is covered the same way.
        const uint32_t ahead = nowMs - d->lastMs, behind = d->lastMs - nowMs;
        if (ahead > GATE_OBJ_EXPIRY_MS && behind > GATE_OBJ_EXPIRY_MS && dropObj(c, d) != 0) {
            GLOG(OSA_LOG_ERR, "failed to free memory for detectObj.\n");
            GLOG(OSA_LOG_ERR, c->v->t.fillVehicleDetectResultFailed);
            break;
        }
        d = next;
    }
    const int32_t objs = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    uint32_t n = 0;
    for (int32_t i = 0; i < objs; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        const uint32_t type = static_cast<uint32_t>(o.type);
        // Type 0 is no object in the picture but the carrier of the lane flow, so it takes up no
        // entry.
        if (type == 0) {
            laneFlow(c, o);
            continue;
        }
        // The loop goes on although the buffer is full, because a lane-flow object may still
        // follow. Further picture objects are neither stored nor tracked.
        if (n >= GATE_OBJS_MAX) {
            GLOG(OSA_LOG_WARN, c->v->t.tooMuchObj);
            continue;
        }
        // Entry n is claimed only when the object turns out to be kept; otherwise the next object
        // writes into the same place.
        ObjPart& e = c->det->entries[n];
        e.id = o.id;
        e.type = type;
        e.state = static_cast<uint32_t>(o.state);
        std::memcpy(e.rect, o.rect, 8);
        // Set once an object proves worth storing. A vehicle needs at least one of the attributes
        // 4, 53 or 58; types 1 and 17 are kept as they are.
        bool kept = false;
        if (isVehicle(type)) {
            // Starting value for "no plate"; readVehicleAttr changes it to 3 when there is a plate
            // box.
            e.plateState = 1;
            for (int32_t k = 0; k < WKFL_attrCount(&o); ++k) {
                const zvivs_obj_attr_t* a = attrOf(o, k);
                if (a == nullptr) continue;
                if (a->attrType == 53) {
                    kept = true;
                    if (c->printObjAttr) logPlateAttr(reinterpret_cast<const PlateAttr*>(a));
                } else if (a->attrType == 58) {
                    kept = true;
                    const int16_t* r = reinterpret_cast<const VehicleBoxAttr*>(a)->rect;
                    // Writes the same box as attribute 4 does, so if an object has both, the later
                    // one in the list counts.
                    centreBox(e.vehicle.vehicleBox, r);
                    if (c->printObjAttr)
                        GLOG(OSA_LOG_INFO, c->v->t.fillAlgResultRect, r[0], r[1], r[2], r[3]);
                } else if (a->attrType == 4) {
                    kept = true;
                    readVehicleAttr(c, &e, reinterpret_cast<const VehicleAttr*>(a));
                }
            }
        } else if (type == 1) {
            kept = true;
        } else if (type == 17) {
            kept = true;
            for (int32_t k = 0; k < WKFL_attrCount(&o); ++k) {
                const zvivs_obj_attr_t* a = attrOf(o, k);
                if (a != nullptr && a->attrType == 4)
                    e.plateState = reinterpret_cast<const VehicleAttr*>(a)->speed;
            }
        }
        // Raises n and the stored count together, so the two agree for the rest of the function.
        if (kept) c->det->count = ++n;
        // Tracking does not depend on kept: a vehicle without attributes has no entry in the
        // buffer but still updates its place and direction in the list.
        if (!tracked(type)) continue;
        DetectObj* d = findObj(c, o.id);
        if (o.state == 1) {
            // A "new" report of an id already listed updates it: a second block of that id would
            // never be found first and would outlive its object's "gone" report.
            if (d == nullptr)
                newObj(c, e, nowMs);
            else
                updateObj(d, e, kept, nowMs, c->v != &kEpVariant);
        } else if (o.state == 2) {
            // An update for an unknown id happens when the object expired or could not be created
            // earlier. It is taken as new, and its direction count starts again.
            if (d == nullptr) {
                GLOG(OSA_LOG_DBG, c->v->t.objHasNotCreate, static_cast<int>(o.id),
                     static_cast<int>(type));
                newObj(c, e, nowMs);
            } else {
                updateObj(d, e, kept, nowMs, c->v != &kEpVariant);
            }
        } else if (o.state == 3 && d != nullptr) {
            // Just the list entry goes. The detection entry stays, so an alarm in this same frame
            // still finds the object through findDet.
            dropObj(c, d);
        }
    }
    // lane occupancy: the first vehicle whose centre lies in a lane's polygon
    const uint32_t lanes = c->isce.numOfLane;
    // Storage for a polygon with a variable number of points: the head and room for the four
    // corners used here.
    uint8_t poly[sizeof(WKFL_POLYGON) + 4 * sizeof(WKFL_POINT)];
    auto* pg = reinterpret_cast<WKFL_POLYGON*>(poly);
    for (uint32_t j = 0; j < lanes && j < GATE_LANES_MAX; ++j) {
        const LaneEntry& lane = c->isce.lanes[j];
        pg->pointNum = 4;
        // The corners run down one side and back up the other. Swapping the last two would make
        // the outline cross itself, and the test would miss parts of the lane.
        pg->points[0] = {lane.left.x1, lane.left.y1};
        pg->points[1] = {lane.left.x2, lane.left.y2};
        pg->points[2] = {lane.right.x2, lane.right.y2};
        pg->points[3] = {lane.right.x1, lane.right.y1};
        for (uint32_t i = 0; i < n; ++i) {
            const ObjPart& e = c->det->entries[i];
            if (e.type != 2) continue;
            // The middle of the object's rectangle stands for the vehicle, so a large vehicle
            // overlapping two lanes counts for the one its centre lies in.
            WKFL_POINT pt{static_cast<int16_t>((e.rect[0] + e.rect[2]) >> 1),
                          static_cast<int16_t>((e.rect[1] + e.rect[3]) >> 1)};
            if (SDCom_isPointInRegion(&pt, pg) == 1) {
                // Adds to what the plug-in reported: the mark is set here but not cleared, so a
                // lane it already called occupied stays so.
                c->det->flow.lanes[j].isHaveVehicle = 1;
                if (c->printVehicleFlow)
                    GLOG(OSA_LOG_INFO, "laneId:%d, isHaveVehicle:%d.\n", static_cast<int>(j), 1);
                break;
            }
        }
    }
}

// Searches this frame's kept entries only, whereas findObj searches what is remembered across
// frames. The pointer is good until the next fillDetections clears the buffer.
const ObjPart* findDet(const ResultCore* c, uint32_t id) {
    for (uint32_t i = 0; i < detCount(c); ++i)
        if (c->det->entries[i].id == id) return &c->det->entries[i];
    return nullptr;
}

// ---- alarm records --------------------------------------------------------------------------
void setPicture(AlarmRec* r, int32_t idx, uint32_t total) {
    // idx counts down from total. With 3 pictures idx 3, 2, 1 become numbers 1, 2, 3; idx 0 means
    // an alarm without a picture and gives number 0 and alarm state 2. The callers have made sure
    // that idx is not above total.
    r->indexInGroup = idx != 0 ? total - static_cast<uint32_t>(idx) + 1 : 0;
    r->indexReverse = static_cast<uint32_t>(idx);
    r->obj.alarmState = idx != 0 ? 1 : 2;
}

const ModuleRec* moduleOf(const ResultCore* c) {
    return view<ModuleRec>(c->module);
}

// Decides whether an alarm is discarded for the type of its object. With non-motor vehicles
// disabled every type 17 object goes; otherwise the pairs rule 5 with type 1, and rules 9, 11 and
// 19 with type 17, are dropped.
bool dropped(const ResultCore* c, uint32_t ruleType, uint32_t objType) {
    const bool noMotor = (moduleOf(c)->moduleFlags & 0x8) != 0;
    if (noMotor && objType == 17) {
        GLOG(OSA_LOG_WARN, c->v->t.nonMotorDisabledCancelAlarm);
        return true;
    }
    bool drop = (ruleType == 5 && objType == 1);
    if (!noMotor && objType == 17 && (ruleType == 9 || ruleType == 11 || ruleType == 19))
        drop = true;
    if (drop)
        GLOG(OSA_LOG_WARN, c->v->t.cancleAlarmRuleTypeObjType, static_cast<int>(ruleType),
             static_cast<int>(objType));
    return drop;
}

// Turns the alerts of one result into alarm records, one per object, and joins each with the
// tracked object or detection entry of the same id. The record must come in zeroed, as fields
// without a value are not written. Returns 2 when at least one object alarm has a picture and the
// frame should go to recognition, else 0.
uint32_t fillAlarms(ResultCore* c, const zvivs_vds_result_t* item, ResultRec* rec) {
    uint32_t mark = 0, count = 0;
    const int32_t alerts =
        item->alert_info_ptr != nullptr && item->alert_nr > 0 ? item->alert_nr : 0;
    for (int32_t i = 0; i < alerts; ++i) {
        const zvivs_alert_info_t& al = item->alert_info_ptr[i];
        GLOG(OSA_LOG_DBG, "pAlertInfo->alarm:%d.\n", static_cast<int>(al.alarm));
        if (al.alarm == 0) continue;
        // The records stop here, and alerts that come later in the list are lost for this frame
        // with just a warning.
        if (count >= GATE_ALARMS_MAX) {
            GLOG(OSA_LOG_WARN, c->v->t.noAlarmMemory);
            break;
        }
        const uint32_t ruleId = al.rule != nullptr ? al.rule->rule_id : 0;
        const RuleEntry* rule = al.rule != nullptr ? coreRule(c, ruleId) : nullptr;
        // Without a rule in the table the type is unknown, and with it the snapshot count and
        // every later decision, so the alert is skipped.
        if (rule == nullptr) {
            GLOG(OSA_LOG_WARN, c->v->t.noMatchRule, static_cast<int>(ruleId));
            continue;
        }
        const uint32_t ruleType = rule->ruleType;
        const ShotEntry* shot = coreShot(c, ruleType);
        if (shot == nullptr) {
            GLOG(OSA_LOG_WARN, c->v->t.noSnapParam, static_cast<int>(ruleId));
            continue;
        }
        const uint32_t total = shot->count;
        // Number of pictures still to come including this one. Read as signed so that a large
        // unsigned value shows up as negative and fails the range check below.
        const auto idx0 = static_cast<int32_t>(al.word176);
        if (idx0 < 0 || static_cast<uint32_t>(idx0) > total) {
            GLOG(OSA_LOG_WARN, "pAlertInfo->alarm_index wrong, alarmIndex:%d, total:%d.\n", idx0,
                 static_cast<int>(total));
            continue;
        }
        // A traffic jam belongs to no object: the object part and objectAlarm stay zero, and mark
        // is not set, so this alone does not start recognition.
        if (ruleType == 23) {
            AlarmRec* r = &rec->alarms[count++];
            r->ruleId = ruleId;
            r->ruleType = 23;
            setPicture(r, idx0, total);
            r->state = GATE_STATE_ALARM;
            GLOG(OSA_LOG_INFO, c->v->t.trafficJamRuleIdRuleType, static_cast<int>(ruleId), 23,
                 static_cast<int>(r->indexInGroup), 1);
            // a jam has no vehicle to recognise: its frame is kept through the snapshot hook only
            continue;
        }
        // The count is held between 0 and the size of obj_info before it is used as the loop's
        // bound.
        const int32_t objs =
            al.obj_nr < 0 ? 0 : (al.obj_nr > ZVIVS_ALERT_OBJ_MAX ? ZVIVS_ALERT_OBJ_MAX : al.obj_nr);
        for (int32_t k = 0; k < objs && count < GATE_ALARMS_MAX; ++k) {
            const zvivs_pub_obj_info_t* o = al.obj_info[k];
            if (o == nullptr) continue;
            const auto otype = static_cast<uint32_t>(o->type);
            GLOG(OSA_LOG_DBG,
                 "AlertObjInfo: id:%d, type:%d, attrnum:%d, Rect(%d,%d),(%d,%d),state:%d.\n",
                 static_cast<int>(o->id), static_cast<int>(otype), static_cast<int>(o->attr_num),
                 o->rect[0], o->rect[1], o->rect[2], o->rect[3], static_cast<int>(o->state));
            // Tested before a record is claimed, so a dropped object leaves no gap among the
            // alarms.
            if (dropped(c, ruleType, otype)) continue;
            // A copy for each object, because the index may be set to 0 below for one object while
            // the others of the alert keep their picture.
            int32_t idx = idx0;
            // Without a picture there is no lookup; the record is then filled from the alert's own
            // object.
            DetectObj* d = idx > 0 ? findObj(c, o->id) : nullptr;
            const ObjPart* e = idx > 0 ? findDet(c, o->id) : nullptr;
            // The place is taken but count rises only at the end of the loop body, so there must
            // be no way out between here and there that leaves a half-filled record behind.
            AlarmRec* r = &rec->alarms[count];
            ObjPart& part = r->obj;
            // The tracked object comes first since it has what one frame lacks: the direction and
            // the best plate so far.
            if (d != nullptr) {
                part.id = d->id;
                part.type = d->type;
                part.state = d->state;
                std::memcpy(part.rect, d->rect, 8);
                part.initialDirection = d->initialDirection;
                if (isVehicle(d->type)) {
                    copyAttrs(&part, d->attr);
                    // The remembered plate text stays valid, but its box belongs to an earlier
                    // picture. If this frame shows no plate, the box is cleared so that nothing is
                    // marked in the wrong place.
                    if (e == nullptr || e->plateState == 1) {
                        std::memset(part.plateBox, 0, 8);
                        GLOG(OSA_LOG_DBG, c->v->t.noPlateObjId, static_cast<int>(d->id));
                    }
                } else if (d->type == 17) {
                    part.plateState = e != nullptr ? e->plateState : 0;
                }
            } else if (e != nullptr) {
                GLOG(OSA_LOG_DBG, c->v == &kEpVariant
                                      ? "Warning:No Matched Obj found in objList.\n"
                                      : "Warning:No Matched Obj found in objlist.\n");
                // The entry has the same layout as the object part, so it is copied whole. Its
                // direction is 0, as that is worked out on tracked objects alone.
                std::memcpy(&part, e, sizeof part);
            } else {
                GLOG(OSA_LOG_DBG, c->v == &kEpVariant
                                      ? "Warning:No Matched Obj found in objList.\n"
                                      : "Warning:No Matched Obj found in objlist.\n");
                GLOG(OSA_LOG_DBG, "Warning:No Matched Obj found in pVehicleDetResult.\n");
                // Last resort: identity and rectangle from the alert, the vehicle box worked out
                // from them and the plate marked as absent.
                part.id = o->id;
                part.type = otype;
                part.state = static_cast<uint32_t>(o->state);
                std::memcpy(part.rect, o->rect, 8);
                centreBox(part.vehicle.vehicleBox, o->rect);
                part.plateState = 1;
            }
            // A plate of this type is logged, but its box and text are not passed on.
            if (part.plateType == GATE_PLATE_NONSTANDARD) {
                GLOG(OSA_LOG_INFO, "nonstandard plate:%.64s\n", part.plateText);
                std::memset(part.plateBox, 0, sizeof part.plateBox);
                std::memset(part.plateText, 0, sizeof part.plateText);
            }
            r->ruleId = ruleId;
            r->ruleType = ruleType;
            r->objectAlarm = 1;
            // A plate without its vehicle is reported as a vehicle of type 2 with only a plate
            // box. Setting idx to 0 takes its picture away, and the empty rectangle keeps
            // coreRecogTarget from choosing it.
            if (otype == 5) {
                GLOG(OSA_LOG_DBG, "only license plate exist\n");
                idx = 0;
                part.plateState = 3;
                part.type = 2;
                centreBox(part.plateBox, o->rect);
                std::memset(part.rect, 0, 8);
                std::memset(part.vehicle.vehicleBox, 0, 8);
            } else if (idx != 0 && ruleType < kRuleTypes &&
                       ((c->v->recogTypes >> ruleType) & 1u) != 0 && d != nullptr &&
                       d->slots[ruleType].ruleId == ruleId && d->slots[ruleType].cancelled) {
                idx = 0;  // cancelled by recognition: no further pictures of this alarm
            }
            // Rule 15 reports the highest speed seen over the pictures of an alarm; rule 16
            // reports the lowest, in variants with underSpeed.
            const bool speedRule = ruleType == 15 || (ruleType == 16 && c->v->underSpeed);
            if (speedRule && d != nullptr && idx != 0) {
                const auto speed = static_cast<int32_t>(part.vehicle.speed);
                GLOG(OSA_LOG_DBG, "indexReverse:%d, ruleType:%d, vehicleSpeed:%d\n", idx,
                     static_cast<int>(ruleType), speed);
                // The first picture starts both extremes anew. With three pictures at 60, 72 and
                // 65 the last one reports 72 for rule 15 and 60 for rule 16; the first two keep
                // their own speed.
                if (static_cast<uint32_t>(idx) == total) {
                    d->maxSpeed = d->minSpeed = speed;
                } else {
                    if (speed > d->maxSpeed) d->maxSpeed = speed;
                    if (speed < d->minSpeed) d->minSpeed = speed;
                }
                // Not an else branch: with a single picture idx is both total and 1, and the speed
                // just stored is reported.
                if (idx == 1)
                    part.vehicle.speed =
                        static_cast<uint32_t>(ruleType == 15 ? d->maxSpeed : d->minSpeed);
            }
            // Comes after all the places that may set idx to 0, so the picture numbers and the
            // alarm state agree with the final decision.
            setPicture(r, idx, total);
            if (idx != 0) mark = 2;
            r->state = GATE_STATE_ALARM;
            GLOG(OSA_LOG_INFO, c->v->t.getAlarmRuleIdRuleType, static_cast<int>(ruleId),
                 static_cast<int>(ruleType), static_cast<int>(r->indexInGroup), 1);
            ++count;
        }
    }
    // Covers the alarms alone for now; fillTrack adds its section and relies on this length to
    // find its start.
    rec->head.dataLen = count * GATE_ALARM_BYTES;
    rec->head.trackLen = 0;
    rec->head.alarmNum = count;
    return mark;
}

// Keeps 13 bits and multiplies by 8, so the largest coordinate 8191 becomes 65528 and still fits
// in 16 bits.
uint16_t space8192(int v) {
    return static_cast<uint16_t>((static_cast<unsigned>(v) & 0x1fffu) << 3);
}

// Appends the track section behind the alarms and adds its length to dataLen. It may run once per
// record, and after the alarms are final: a later alarm would be written over the section.
void fillTrack(ResultCore* c, ResultRec* rec) {
    const uint32_t data = rec->head.dataLen;
    uint8_t* at = rec->data + data;
    auto* t = reinterpret_cast<TrackHead*>(at);
    auto* entries = reinterpret_cast<TrackEntry*>(t + 1);
    const uint32_t n = detCount(c) > GATE_OBJS_MAX ? GATE_OBJS_MAX : detCount(c);
    // Three objects give 32 + 3 * 36 = 140 bytes, cleared below so that the reserved fields go out
    // as zeros.
    const uint32_t len = GATE_TRACK_HEAD + GATE_TRACK_ENTRY * n;
    std::memset(at, 0, len);
    t->tag = c->v->trackTag;
    t->length = static_cast<uint16_t>(len);
    t->count = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        const ObjPart& e = c->det->entries[i];
        TrackEntry& x = entries[i];
        x.one = 1;
        x.type = static_cast<uint8_t>(e.type == 2 ? 16 : e.type);
        x.word10 = 28;
        x.id = e.id;
        x.state = static_cast<uint8_t>(e.state);
        static const uint8_t kMark[5] = {0x84, 0x10, 0, 1, 0};
        std::memcpy(x.mark, kMark, sizeof kMark);
        const int l = e.rect[0], tp = e.rect[1], r = e.rect[2], b = e.rect[3];
        // A box from 1000 to 3000 has its centre at 2000 and a half width of 1000, stored as 16000
        // and 8000.
        x.box[0] = space8192((l + r) / 2);
        x.box[1] = space8192((tp + b) / 2);
        x.box[2] = space8192((r - l) / 2);
        x.box[3] = space8192((b - tp) / 2);
    }
    // Uses the length read at the start, so the total is alarms plus track section whatever was
    // written between.
    rec->head.dataLen = data + len;
    rec->head.trackLen = len;
}

// ---- recognition ---------------------------------------------------------------------------
void cancel(AlarmRec* r) {
    // Takes the picture away but leaves the record in place, so alarmNum, dataLen and the position
    // of the track section remain right. sendResult then finds alarm state 2 and requests no
    // snapshot for it.
    r->indexInGroup = 0;
    r->indexReverse = 0;
    r->obj.alarmState = 2;
}

// The number that decides a recognition-dependent alarm: 1 is its first picture.
uint32_t decisive(const AlarmRec* r) {
    // Which picture decides depends on the direction. Moving down (2), it is the one with
    // indexReverse 1, the last of the group; otherwise it is number 1 in the group. Of three
    // pictures that is the third or the first. A direction above 2 gives 0, which never equals 1.
    const uint32_t dir = r->obj.initialDirection;
    return dir == 2 ? r->indexReverse : (dir <= 1 ? r->indexInGroup : 0u);
}

// Compares all four coordinates with a tolerance of 5 either way: 100 and 105 match, 100 and 106
// do not.
bool near5(const int16_t* a, const int16_t* b) {
    for (int k = 0; k < 4; ++k) {
        const int d = a[k] - b[k];
        if (d > 5 || d < -5) return false;
    }
    return true;
}

// Copies the recognised attributes of a vehicle into the object part. Each of the pointed-to
// records may be missing, and the values it would give then stay as they were. Which flags count
// and whether driver or posture is read depends on the variant.
void vehicleRecog(const ResultCore* c, ObjPart* part, const VehicleRecogAttr* a) {
    const uint32_t flags = a->flags;
    VehiclePart& v = part->vehicle;
    if (a->colour != nullptr) v.colour = a->colour->colour;
    if (const MakeRec* make = a->make) {
        v.logo = low16(make->logo);
        v.series = low16(make->series);
        v.year = low16(make->year);
        v.vehicleType = low16(make->vehicleType);
        v.specialType = low16(make->specialType);
    }
    // Stays true for the variant with driver attributes, which takes widgets whenever there are
    // any; the other one asks flag 0x20.
    bool widgets = true;
    int32_t refX = 0;
    bool haveRef = false;
    if (c->v->driverAttrs) {
        const DriverRec* drv = a->driver;
        if ((flags & 0x20) != 0 && drv != nullptr) {
            std::memcpy(part->driverRect, drv->rect, 8);
            // For the driver the flag says whether the belt reading counts, and bit 0 of both sets
            // is his.
            uint8_t valid = (flags & 0x100) ? 1 : 0, belt = drv->belt != 0 ? 1 : 0;
            part->phoneValid = (flags & 0x80) ? 1 : 0;
            part->phone = drv->phone != 0 ? 1 : 0;
            part->smokeValid = (flags & 0x1000) ? 1 : 0;
            part->smoke = drv->smoke != 0 ? 1 : 0;
            uint32_t persons = 1;
            GLOG(OSA_LOG_DBG, "driver:SafeBeltConf:%d, phoneConf:%d, somkeConf:%d.\n",
                 static_cast<int>(drv->beltConf), static_cast<int>(drv->phoneConf),
                 static_cast<int>(drv->smokeConf));
            uint32_t co = drv->coDriverNum;
            if (co > 3) co = 3;
            // k starts at 1 because bit 0 is the driver's. If the driver is belted with a valid
            // reading and the first co-driver is unbelted with confidence 80, valid becomes 3 and
            // belt 1.
            for (uint32_t k = 1; k <= co; ++k) {
                std::memcpy(part->coDriverRect[k - 1], drv->coDriverRect[k - 1], 8);
                if (drv->coDriverBeltConf[k - 1] > 50) valid |= static_cast<uint8_t>(1u << k);
                if (drv->coDriverBelt[k - 1] != 0) belt |= static_cast<uint8_t>(1u << k);
                ++persons;
                GLOG(OSA_LOG_DBG, "assist driver:SafeBeltConf:%d. safeBelt:%u.\n",
                     static_cast<int>(drv->coDriverBeltConf[k - 1]), drv->coDriverBelt[k - 1]);
            }
            part->beltValid = valid;
            part->belt = belt;
            part->cabPersons = persons;
        }
        // Needed before the widgets are read below: without a reference no side can be given, and
        // widgetSide stays as it is.
        if ((flags & 0x8) != 0 && a->ref != nullptr) {
            refX = (a->ref->left + a->ref->right) / 2;
            haveRef = true;
        }
        // Set even when no driver was found: it marks that recognition ran for this vehicle.
        part->attrMark = 3;
    } else {
        v.posture = a->posture;
        widgets = (flags & 0x20) != 0;
    }
    if (!widgets) return;
    uint32_t n = a->widgetNum;
    const WidgetRec* w = a->widgets;
    if (n > 8) n = 8;
    // A count without an array is treated as no widgets, so widgetNum does not promise entries
    // that were not written.
    if (w == nullptr) n = 0;
    v.widgetNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const WidgetRec& x = w[i];
        Widget& o = v.widgets[i];
        o.type = x.type;
        std::memcpy(o.rect, x.rect, 8);
        GLOG(OSA_LOG_DBG, "vehicleWidget: objType:%d, rect(%d,%d) (%d,%d).\n",
             static_cast<int>(x.type), x.rect[0], x.rect[1], x.rect[2], x.rect[3]);
        // Bits are added, not assigned, because several such widgets may lie on both sides. Equal
        // positions count as the second side.
        if (x.type == 6 && haveRef) part->widgetSide |= x.rect[0] > refX ? 1 : 2;
    }
}

// The recognised attributes of one vehicle in one line: the driver's for the gate, the posture's
// for the electronic police.
void logVehicleRecog(const ResultCore* c, const ObjPart& part, const VehicleRecogAttr* a) {
    // Reads the values after vehicleRecog has stored them, so it must be called afterwards. Of the
    // belt set it prints the driver's bit alone.
    const VehiclePart& v = part.vehicle;
    if (c->v->driverAttrs)
        GLOG(OSA_LOG_DBG,
             "Vehicle Extend Attr:Color:%d, logo:%d, Series:%d, year:%d, type:%d, "
             "specialType:%d\nDriver :rect(%d,%d) (%d, %d), safeBelt:%d, phoneCall:%d, "
             "somke:%d,\n",
             static_cast<int>(v.colour), v.logo, v.series, v.year, v.vehicleType, v.specialType,
             part.driverRect[0], part.driverRect[1], part.driverRect[2], part.driverRect[3],
             part.belt & 1, part.phone, part.smoke);
    else
        GLOG(OSA_LOG_DBG,
             "Vehicle Extend Attr:Color:%d, logo:%d, Series:%d, year:%d, type:%d, "
             "specialType:%d, posture:%d, posture_conf:%d\n",
             static_cast<int>(v.colour), v.logo, v.series, v.year, v.vehicleType, v.specialType,
             static_cast<int>(a->posture), static_cast<int>(a->postureConf));
}

void nonMotorRecog(ObjPart* part, const NonMotorRecogAttr* a) {
    // Fills the other half of the union, so it suits a type 17 object. The number of persons is
    // cut to the four rider places before it is stored and used.
    NonMotorPart& nm = part->nonMotor;
    nm.nonMotorType = low16(a->nonMotorType);
    uint32_t persons = a->personNum;
    if (persons > 4) persons = 4;
    nm.personNum = static_cast<uint16_t>(persons);
    GLOG(OSA_LOG_DBG, "NonMotorAttr: vehicleTypeNums:%d, person_nums:%d, person_attr_nums:%d.\n",
         static_cast<int>(a->vehicleTypeNum), static_cast<int>(a->personNum),
         static_cast<int>(a->personAttrNum));
    const PersonRec* arr = a->persons;
    // With a null array the loop does not run, while personNum still holds the reported number.
    for (uint32_t i = 0; arr != nullptr && i < persons; ++i) {
        const PersonRec& p = arr[i];
        Rider& r = nm.riders[i];
        GLOG(OSA_LOG_DBG, "person_valid:%d, face_valid:%d.\n", static_cast<int>(p.personValid),
             static_cast<int>(p.faceValid));
        // Set before the validity test, so an invalid person too reads as "no hat type" and not as
        // type 0.
        r.hatType = 0xffffffffu;
        if (p.personValid == 0) continue;
        std::memcpy(r.rect, p.rect, 8);
        const PersonAttrs* at = p.attrs;
        if (at == nullptr) continue;
        const uint32_t fl = at->flags;
        if (fl & 0x80) r.hatType = at->hatType;
        if (fl & 0x200) r.coatType = at->coatType;
        if (fl & 0x8) r.coatColour = at->coatColour;
        GLOG(OSA_LOG_DBG,
             "driverRect:ul(%d,%d),lr(%d,%d), hatType:%d, coatType:%d, coatColor:%d.\n", r.rect[0],
             r.rect[1], r.rect[2], r.rect[3], static_cast<int>(r.hatType),
             static_cast<int>(r.coatType), static_cast<int>(r.coatColour));
    }
}

}  // namespace

// ---- the core ---------------------------------------------------------------------------------
int coreInit(ResultCore* c, const GateVariant* v, uint16_t chn) {
    // Sets up an empty core: a list whose head points to itself, the variant's default module
    // record, the detection buffer and the pool for tracked objects. After a failure the caller
    // has to call coreFree, which copes with the parts that are missing.
    c->v = v;
    c->chn = chn;
    // An empty ring must point to itself, as findObj and coreFlush compare with the head and do
    // not test for null.
    c->head.prev = c->head.next = &c->head;
    defaultModule(v, c->module);
    c->det = static_cast<DetBuf*>(OSA_memUCallocAlign(sizeof(DetBuf), 0));
    if (c->det == nullptr) {
        GLOG(OSA_LOG_ERR, v->t.vehicleDetResultMemallocFailed);
        return -1;
    }
    UTILS_MEMPOOL_PARAM pp{};
    pp.elemSize = sizeof(DetectObj);
    pp.elemCnt = kPoolObjs;
    if (UTILS_memPoolCreate(&pp, &c->pool) != 0) {
        // Makes sure that coreFree does not flush or delete a pool that was not created.
        c->pool = nullptr;
        GLOG(OSA_LOG_ERR, v->t.createMemPoolFailed);
        return -1;
    }
    return 0;
}

// The objects go back to the pool before the pool is deleted. Both pointers are cleared, so a
// second call does nothing.
void coreFree(ResultCore* c) {
    if (c->pool != nullptr) {
        coreFlush(c);
        if (UTILS_memPoolDel(c->pool) != 0) GLOG(OSA_LOG_ERR, "memPool deletel fail.\n");
        c->pool = nullptr;
    }
    if (c->det != nullptr) OSA_memUFree(c->det);
    c->det = nullptr;
}

// Drops the first object until the list is empty. Reading head.next afresh each time avoids
// following the links that unlink has overwritten. Stops with -1 when the pool refuses a block.
int coreFlush(ResultCore* c) {
    while (c->head.next != &c->head)
        if (dropObj(c, c->head.next) != 0) return -1;
    return 0;
}

int coreObjects(const ResultCore* c) {
    int n = 0;
    for (const DetectObj* d = c->head.next; d != &c->head; d = d->next) ++n;
    return n;
}

// The first entry with this id counts. The total is cut first, so a wrong number in the table
// cannot lead past its end. Null means no such rule.
const RuleEntry* coreRule(const ResultCore* c, uint32_t ruleId) {
    uint32_t n = c->iset.rulesTotal;
    if (n > GATE_RULES_MAX) n = GATE_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (c->iset.rules[i].ruleId == ruleId) return &c->iset.rules[i];
    return nullptr;
}

// Finds the snapshot entry by rule type, not by rule id. It takes the core non-const because it
// may write the default entry into the table.
const ShotEntry* coreShot(ResultCore* c, uint32_t ruleType) {
    uint32_t n = c->shot.snapShotTotal;
    // An empty table becomes one entry: one picture for rule type 5. It stays there, so the next
    // call finds a total of 1 and does not come here again; other rule types still get null.
    if (n == 0 && c->v->defaultShot) {
        ShotEntry& e = c->shot.entries[0];
        std::memset(&e, 0, sizeof e);
        c->shot.snapShotTotal = 1;
        e.count = 1;
        e.ruleId = 1;
        e.ruleType = 5;
        n = 1;
    }
    if (n > GATE_RULES_MAX) n = GATE_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (c->shot.entries[i].ruleType == ruleType) return &c->shot.entries[i];
    return nullptr;
}

// Turns a lane number into its index in the scene table. 255 means not found and must be tested
// before it is used as an index or shift.
uint32_t coreLane(const ResultCore* c, uint32_t laneNumber) {
    uint32_t n = c->isce.numOfLane;
    if (n > GATE_LANES_MAX) n = GATE_LANES_MAX;
    for (uint32_t j = 0; j < n; ++j)
        if (c->isce.lanes[j].laneNumber == laneNumber) return j;
    return 255;
}

uint32_t coreConvert(ResultCore* c, const zvivs_vds_result_t* item, uint32_t frmSeq, uint32_t nowMs,
                     uint8_t* record) {
    ResultRec* rec = recOf(record);
    // The order matters: the alarms need the detection buffer and object list, the idle record
    // needs the alarm count, and the track section needs the final dataLen.
    fillDetections(c, item, nowMs);
    const uint32_t mark = fillAlarms(c, item, rec);
    // A frame with neither alarms nor detections still carries one record, marked idle with the
    // first rule's id and type, so the receiver gets a result for each frame.
    if (rec->head.alarmNum == 0 && detCount(c) == 0) {
        AlarmRec* r = &rec->alarms[0];
        std::memset(r, 0, sizeof *r);
        r->ruleId = c->iset.rules[0].ruleId;
        r->ruleType = c->iset.rules[0].ruleType;
        r->state = GATE_STATE_IDLE;
        rec->head.alarmNum = 1;
        rec->head.dataLen = GATE_ALARM_BYTES;
    }
    // The block is copied whole or not at all; laneNum is set by laneFlow alone, so without a
    // lane-flow attribute the head keeps its zeros.
    if (c->det->flow.laneNum != 0)
        std::memcpy(&rec->head.flow, &c->det->flow, sizeof rec->head.flow);
    fillTrack(c, rec);
    rec->head.timeMs = nowMs;
    rec->head.frmSeq = frmSeq;
    rec->head.filled = 1;
    return mark;
}

// Picks the one object that the second stage looks at: the first alarm on a vehicle or non-motor
// vehicle with a picture and a real rectangle. The pointer leads into the record and is valid only
// as long as that is.
const AlarmRec* coreRecogTarget(const ResultCore*, const uint8_t* record) {
    const ResultRec* rec = recOf(record);
    uint32_t n = rec->head.alarmNum;
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const AlarmRec* r = &rec->alarms[i];
        const ObjPart& part = r->obj;
        if (part.type != 2 && part.type != 17) continue;
        const uint32_t rt = r->ruleType;
        GLOG(OSA_LOG_DBG, "pUploadRztInfo->ruleType :%d.\n", static_cast<int>(rt));
        // Leaves out jams (23) and alarms whose picture was taken away by a cancellation.
        if (rt < 5 || rt > 22 || r->indexInGroup == 0 || part.alarmState != 1) continue;
        if (part.rect[2] > part.rect[0] && part.rect[3] > part.rect[1]) return r;
    }
    return nullptr;
}

// Finishes a record for which recognition could not run. Alarms that depend on it are cancelled at
// their deciding picture, since they cannot be confirmed; all others go out as they are. It
// touches the object list, so the threads call it under the lock.
void coreUnrecognised(ResultCore* c, uint8_t* record) {
    ResultRec* rec = recOf(record);
    uint32_t n = rec->head.alarmNum;
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        AlarmRec* r = &rec->alarms[i];
        const uint32_t rt = r->ruleType, id = r->obj.id;
        // Rule 14 is judged on its last picture and without a slot, so there is no later picture
        // that would need to know of the cancellation.
        if (c->v->backingCheck && rt == 14 && r->indexReverse == 1) {
            GLOG(OSA_LOG_WARN, "objId:%d unknown obj attr, cancel alarm\n", static_cast<int>(id));
            cancel(r);
            continue;
        }
        if (rt >= kRuleTypes || ((c->v->recogTypes >> rt) & 1u) == 0 || r->indexInGroup == 0)
            continue;
        if (decisive(r) != 1) continue;
        GLOG(OSA_LOG_WARN, "objId:%d, ruleType:%d, unknown obj attr, cancel alarm.\n",
             static_cast<int>(id), static_cast<int>(rt));
        cancel(r);
        // Remembered on the object so that fillAlarms takes the picture away from the later ones
        // of this alarm as well.
        if (DetectObj* d = findObj(c, id)) d->slots[rt] = AlarmSlot{r->ruleId, rt, 0, 1};
    }
}

// Joins the recognised objects with the alarms of the record, then confirms or cancels the alarms
// that depend on what was seen. Items are matched by rectangle, not by id. It needs the object
// list to remember its decision for the pictures still to come.
void coreRecognised(ResultCore* c, const zvivs_vds_result_t* item, uint8_t* record) {
    ResultRec* rec = recOf(record);
    uint32_t n = rec->head.alarmNum;
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    // Holds for the whole call: once one vehicle matched the truck list, later records that do not
    // match keep their alarm too.
    bool trucksIn = false;
    const int32_t objs = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    for (uint32_t i = 0; i < n; ++i) {
        AlarmRec* r = &rec->alarms[i];
        ObjPart& part = r->obj;
        const int16_t* rr = part.rect;
        GLOG(OSA_LOG_DBG, "UploadObjRect(%d,%d),(%d,%d).\n", rr[0], rr[1], rr[2], rr[3]);
        for (int32_t k = 0; k < objs; ++k) {
            const zvivs_pub_obj_info_t& o = item->obj_ptr[k];
            if (o.type != 2 && o.type != 17) continue;
            GLOG(OSA_LOG_DBG, "IVSObj Rect(%d,%d),(%d,%d).\n", o.rect[0], o.rect[1], o.rect[2],
                 o.rect[3]);
            // The detection's rectangle went in as the object to recognise and comes back slightly
            // changed at most, so a near match identifies it.
            if (!near5(o.rect, rr)) continue;
            GLOG(OSA_LOG_DBG, "find Recognition obj.\n");
            for (int32_t a = 0; a < WKFL_attrCount(&o); ++a) {
                const zvivs_obj_attr_t* at = attrOf(o, a);
                if (at == nullptr) {
                    GLOG(OSA_LOG_ERR, c->v->t.getObjExtendAttrFailed);
                    break;
                }
                GLOG(OSA_LOG_DBG, c->v->t.extendAttrType, static_cast<int>(at->attrType));
                if (at->attrType == 51) {
                    const auto* va = reinterpret_cast<const VehicleRecogAttr*>(at);
                    vehicleRecog(c, &part, va);
                    logVehicleRecog(c, part, va);
                } else if (at->attrType == 52)
                    nonMotorRecog(&part, reinterpret_cast<const NonMotorRecogAttr*>(at));
            }
            // The first matching object is the one; going on could overwrite its attributes with
            // those of a neighbour.
            break;
        }
        const uint32_t rt = r->ruleType, id = part.id;
        // The deciding picture here is the last one, and posture 2 alone keeps the alarm. The rule
        // is done after that and does not reach the slot logic below.
        if (c->v->backingCheck && rt == 14) {
            if (r->indexReverse == 1 && part.vehicle.posture != 2) {
                GLOG(OSA_LOG_WARN, "objId:%d, vehicle backwards, cancel alarm\n",
                     static_cast<int>(id));
                cancel(r);
            }
            continue;
        }
        if (rt >= kRuleTypes || ((c->v->recogTypes >> rt) & 1u) == 0) continue;
        GLOG(OSA_LOG_DBG, "Alarm objInfo: initialDirection:%d,indexReverse:%d,index:%d.\n",
             static_cast<int>(part.initialDirection), static_cast<int>(r->indexReverse),
             static_cast<int>(r->indexInGroup));
        // Other pictures of the group pass with their attributes filled in but without a decision.
        // If the alarm was cancelled before, fillAlarms has already taken their picture away.
        if (decisive(r) != 1) continue;
        DetectObj* d = findObj(c, id);
        // Without the tracked object the decision could not be remembered for the later pictures,
        // so the alarm is cancelled.
        if (d == nullptr) {
            GLOG(OSA_LOG_WARN, "can not find alarm objInfo ,cancel alarm.\n");
            cancel(r);
            continue;
        }
        // Starts the slot anew as not cancelled, which wipes the outcome of an earlier alarm by
        // the same object and rule type.
        d->slots[rt] = AlarmSlot{r->ruleId, rt, r->indexInGroup, 0};
        const uint16_t vt = part.vehicle.vehicleType, st = part.vehicle.specialType;
        if (rt == 21) {
            // Needs a valid reading that says unbelted: beltValid 1 with belt 0 keeps the alarm,
            // while an invalid reading or a closed belt cancels it. The co-drivers' bits play no
            // part.
            const bool unbelted = (part.beltValid & 1) != 0 && (part.belt & 1) == 0;
            if (!unbelted) {
                GLOG(OSA_LOG_WARN, "objId:%d, without selfbelt cancel alarm.\n",
                     static_cast<int>(id));
                cancel(r);
            } else {
                GLOG(OSA_LOG_INFO, "objId:%d, Alarm,driver without safeBelt .\n",
                     static_cast<int>(id));
            }
        } else if (rt == 11) {
            // Vehicle types 0 and 15 are the ones the message calls unknown and bus; both cancel
            // this rule's alarm.
            if (vt == 0 || vt == 15) {
                GLOG(OSA_LOG_WARN,
                     c->v == &kEpVariant
                         ? "objId:%d, vehicleType[%d] is Bus or unknown, cancel alarm.\n"
                         : "objId:%d, Vehicle[%d] is Bus or unknown, cancel alarm.\n",
                     static_cast<int>(id), vt);
                cancel(r);
            }
        } else if (rt == 22) {
            const RuleEntry* rule = coreRule(c, r->ruleId);
            if (rule == nullptr) {
                GLOG(OSA_LOG_ERR, c->v->t.fillVehicleAttrInfoFailed);
                break;
            }
            // the truck types the rule keeps: a count at parameter byte 2, the list from 4
            uint16_t types[(sizeof rule->params - 2) / 2];
            // After the copy types[0] is the count and types[1] the first truck type. memcpy takes
            // the bytes without regard to which union member was written.
            std::memcpy(types, rule->params + 2, sizeof types);
            // the electronic police reads at most 24; the gate as many as the entry has room for
            const uint32_t room = c->v == &kEpVariant ? 24u : (GATE_RULE_BYTES - 12) / 2;
            // The count comes with the rule and is cut to room, so the loop stays within the
            // copied list.
            const uint32_t cnt = types[0] < room ? types[0] : room;
            bool match = false;
            for (uint32_t k = 0; k < cnt; ++k) {
                // A vehicle matches by its general or by its special type; one hit anywhere in the
                // list is enough.
                const uint16_t tt = types[1 + k];
                if (tt == vt || tt == st) match = true;
            }
            if (match) {
                GLOG(OSA_LOG_INFO, "objId:%d, Alarm, Trucks In.\n", static_cast<int>(id));
                trucksIn = true;
            } else if (!trucksIn) {
                GLOG(OSA_LOG_WARN, "objId:%d, Trucks allowed, cancel alarm.\n",
                     static_cast<int>(id));
                cancel(r);
            }
        }
        // cancel sets indexInGroup to 0, while a confirmed picture has at least 1, so this one
        // test covers all three rules above.
        if (r->indexInGroup == 0) d->slots[rt].cancelled = 1;
    }
}

// ---- frames and results ---------------------------------------------------------------------
int releaseVideo(Gate* g, const WKFL_FRAME_REC& d) {
    // Gives a video frame back to its source by its sequence number. It has to happen once per
    // frame: from releaseImgCb normally, or from the second stage if the frame was held for that.
    if (g->printAlgCost)
        GLOG(OSA_LOG_INFO, g->v->t.releaseVideoData, static_cast<int>(d.frmSeq),
             static_cast<unsigned long long>(OSA_getTimeOfJiffies() - d.timeStamp));
    const SubIliParam& sp = g->f.param;
    // A missing hook counts as a failure just like a refused release, as the frame stays held in
    // both cases.
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, d.frmSeq) != 0) {
        GLOG(OSA_LOG_ERR, "OpReleaseData err !!!\n");
        return -1;
    }
    return 0;
}

// Prepares a slot's image and per-frame record for the plug-in. A negative objType asks for
// detection, and rect is then not read; otherwise the one object in rect is to be recognised. On
// -1 nothing may be submitted.
int fillImage(Gate* g, Slot* s, int32_t objType, const int16_t* rect) {
    const WKFL_FRAME_REC& d = s->desc;
    const GateVariant* v = g->v;
    if (d.width == 0 || d.height == 0) {
        GLOG(OSA_LOG_WARN, v->t.invalidImgWidthHeight, d.width, d.height);
        return -1;
    }
    uint64_t y = 0, uv = 0, py = 0, puv = 0;
    uint32_t colour = 0;
    if (d.format == 3 || d.format == 4) {
        colour = d.format == 3 ? 12u : 15u;
        // Calculated in 64 bits. The second plane follows the first directly: with a stride of
        // 1920 and 1080 lines it starts 2073600 bytes in.
        const uint64_t plane = static_cast<uint64_t>(d.height) * d.stride;
        y = d.virAddr, uv = d.virAddr != 0 ? d.virAddr + plane : 0;
        py = d.phyAddr, puv = d.phyAddr != 0 ? d.phyAddr + plane : 0;
    } else {
        // Only logged here; y and uv are still 0, so the next test turns the frame down.
        GLOG(OSA_LOG_WARN, v->t.nonSupportImgFormat);
    }
    if (y == 0 || uv == 0) {
        GLOG(OSA_LOG_ERR, v->t.yuvDataWrong, reinterpret_cast<void*>(y),
             reinterpret_cast<void*>(uv));
        return -1;
    }
    auto* cfg = view<FrameCfg>(s->frameCfg);
    // Clears what the previous use of the slot left, above all the object block of a recognition,
    // since a detection does not fill it.
    std::memset(cfg, 0, sizeof *cfg);
    cfg->head.byte_size = sizeof cfg->head;
    cfg->head.type = ZVIVS_PER_FRAME_CFG_TYPE;
    cfg->head.radar = &cfg->mode;
    cfg->head.ext_objs = &cfg->obj;
    // This count switches the object on. ext_objs points to it in both cases, but with 0 there is
    // none to read.
    cfg->head.ext_obj_nr = objType >= 0 ? 1 : 0;
    cfg->mode.byteSize = sizeof cfg->mode;
    (v->modeWordAt == offsetof(ModeBlock, word8) ? cfg->mode.word8 : cfg->mode.word4) = 6;
    cfg->mode.jiffies = static_cast<uint32_t>(OSA_getTimeOfJiffies());
    cfg->mode.mode = objType >= 0 ? 15u : v->detectMode;
    if (objType >= 0) {
        cfg->obj.byteSize = sizeof cfg->obj;
        cfg->obj.type = static_cast<uint32_t>(objType);
        std::memcpy(cfg->obj.rect, rect, 8);
    }
    auto* img = view<zvivs_pic_v2_t>(s->image);
    std::memset(img, 0, sizeof *img);
    img->width = d.width;
    img->height = d.height;
    img->stride = d.stride;
    img->channel = 2;
    img->color_space = static_cast<int32_t>(colour);
    img->uv_stride = d.stride;
    // The frame rate is stored in hundredths: 25 becomes 2500.
    img->fps = static_cast<int32_t>(static_cast<uint32_t>(g->f.svcCfg.viGrpCfg.fixedFps) * 100u);
    img->buffer_addr1.addr1 = reinterpret_cast<void*>(y);
    img->buffer_addr1.addr2 = reinterpret_cast<void*>(uv);
    img->buffer_addr2.addr1 = static_cast<uintptr_t>(py);
    img->buffer_addr2.addr2 = static_cast<uintptr_t>(puv);
    // The way back: results and the release callback get the image alone, and slotOf turns this
    // pointer into the slot again.
    img->priv = s;
    // Points into the same slot, so the slot must not go back to the free queue while the plug-in
    // holds the image.
    img->per_frame_cfg = cfg;
    img->byte_size = sizeof *img;
    img->index = d.frmSeq;
    if (g->printYuv)
        GLOG(OSA_LOG_INFO, v->t.imgInfo, d.width, d.height, d.stride, d.frmSeq, colour,
             reinterpret_cast<void*>(y), reinterpret_cast<void*>(uv), nullptr,
             reinterpret_cast<void*>(py), reinterpret_cast<void*>(puv), nullptr);
    return 0;
}

// Asks for a snapshot if the record has an alarm with a picture, then queues the slot for the
// result reader. After this call the slot belongs to someone else, whether it worked or not, so
// callers must not touch it any more.
int sendResult(Gate* g, Slot* s) {
    const ResultRec* rec = recOf(s->result);
    uint32_t n = rec->head.alarmNum;
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const AlarmRec& r = rec->alarms[i];
        if ((r.state != 1 && r.state != 6) || r.obj.alarmState != 1) continue;
        const SubIliParam& sp = g->f.param;
        // One request serves the whole frame, as the hook takes its sequence number; the loop
        // therefore ends after the first alarm that qualifies. A failed request does not stop the
        // result.
        if (sp.OpNonRtResultHook != nullptr &&
            sp.OpNonRtResultHook(sp.service, s->desc.frmSeq) == 0) {
            // Notes that a snapshot was requested for this slot's frame. takeSlot sets it back to
            // 0 on the next use.
            s->snapRef = 1;
            GLOG(OSA_LOG_INFO, g->v->t.sendSnapFrmSeq, static_cast<int>(s->desc.frmSeq));
        } else {
            GLOG(OSA_LOG_WARN, g->v->t.opNonRtResultHookFailed);
            GLOG(OSA_LOG_WARN, g->v->t.sendSnapFailed);
        }
        break;
    }
    if (OSA_quePut(g->hQueResult, s, OSA_TIMEOUT_NONE) != 0) {
        GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
        OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE);  // the slot is not lost
        return -1;
    }
    return 0;
}

namespace {

// Turns the pointer from an image into a slot, but only if it hits the start of one in the array:
// it must lie in range and at a whole multiple of the slot size. Anything else gives null.
Slot* slotOf(const Gate* g, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(g->slots);
    if (priv == nullptr || g->slots == nullptr || p < base || p >= base + sizeof(Slot) * kSlots ||
        (p - base) % sizeof(Slot) != 0)
        return nullptr;
    return static_cast<Slot*>(const_cast<void*>(priv));
}

// Takes a free slot without waiting, so a thread holding the lock is not blocked; null means none
// is free. The frame description is copied, so the slot it came from may be returned earlier.
Slot* takeSlot(Gate* g, const Slot* from, uint32_t kind) {
    void* v = nullptr;
    if (OSA_queGet(g->hQueBuffer, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) return nullptr;
    auto* s = static_cast<Slot*>(v);
    s->kind = kind;
    s->mark = 0;
    s->snapRef = 0;
    s->desc = from->desc;
    s->resultLen = GATE_RESULT_BYTES;
    // coreConvert leaves fields without a value alone and counts on finding zeros there.
    std::memset(s->result, 0, GATE_RESULT_BYTES);
    return s;
}

// The second stage for a result slot: 0 when its frame went to the extension handle, -1 when
// the record was finished without it (and its frame released).
int recognition(Gate* g, Slot* r) {
    // Submits the frame a second time, now with one object to recognise, in a slot of its own. The
    // result slot stays with the caller on 0; on -1 it has already been sent and must not be used
    // again.
    const GateVariant* v = g->v;
    // The new slot's mark is 0, so releaseImgCb frees the video frame once the extension handle
    // lets go of the image.
    Slot* b = takeSlot(g, r, 0);
    if (b == nullptr) {
        GLOG(OSA_LOG_ERR, v->t.getFreeFramebufferFailed);
    } else {
        const AlarmRec* target = coreRecogTarget(&g->rc, r->result);
        if (target == nullptr) {
            GLOG(OSA_LOG_WARN, v->t.noObjToRecognise);
        } else {
            int16_t rect[4];
            std::memcpy(rect, target->obj.rect, 8);
            const auto ot = static_cast<int32_t>(target->obj.type);
            GLOG(OSA_LOG_DBG, "Detect Frame Cfg: obj_type:%d, rect(%d,%d),(%d,%d).\n", ot, rect[0],
                 rect[1], rect[2], rect[3]);
            if (fillImage(g, b, ot, rect) != 0) {
                GLOG(OSA_LOG_ERR, v->t.fillRecognitionFrameFailed);
            } else {
                GLOG(OSA_LOG_DBG, v->t.recognitionProcessInputImgNum, 1);
                zvivs_pic_v2_t* l[1] = {reinterpret_cast<zvivs_pic_v2_t*>(b->image)};
                const int st = g->ext->ProcessImageMulti(g->ext, 1, l, nullptr);
                // From here on the slot and the frame belong to the extension handle.
                if (st == 0) return 0;
                GLOG(OSA_LOG_ERR, v->t.extProcessImgFailed, st);
            }
        }
        // Reached when nothing was submitted, so no callback will return this slot and it has to
        // be put back here.
        if (OSA_quePut(g->hQueBuffer, b, OSA_TIMEOUT_NONE) != 0)
            GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    }
    // The main result thread works on the same object list under this lock.
    OSA_mutexLock(g->f.lock);
    coreUnrecognised(&g->rc, r->result);
    OSA_mutexUnlock(g->f.lock);
    // Copied before the result is sent: the slot may be taken and overwritten by another thread as
    // soon as it is queued, and the frame must still be released.
    const WKFL_FRAME_REC d = r->desc;
    if (sendResult(g, r) != 0) GLOG(OSA_LOG_ERR, v->t.sendAnalyseResultFailed);
    // The first stage held this frame back by mark 2, and no extension image will release it, so
    // it is done here.
    if (releaseVideo(g, d) != 0) GLOG(OSA_LOG_ERR, "Release video failed.\n");
    return -1;
}

// An acquire load, so that what the stopping thread wrote before it set the flag is visible once
// the flag is seen.
bool quitting(const Task& t) {
    return __atomic_load_n(&t.exitRequest, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace

// ---- callbacks ------------------------------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    // Called when a plug-in handle is done with its images. It releases the video frame if nobody
    // else needs it and returns the slot to the free queue.
    auto* g = static_cast<Gate*>(user);
    if (g == nullptr || images == nullptr) {
        // Without a Gate there is no variant to take the text from, so the gate's own is used.
        GLOG(OSA_LOG_ERR, g != nullptr ? g->v->t.releaseImgNull : kGateVariant.t.releaseImgNull);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        Slot* s = images[i] != nullptr ? slotOf(g, images[i]->priv) : nullptr;
        if (s == nullptr) return -1;
        // Mark 0 means that the frame ends here. Mark 2 was set by mainResultThread: the second
        // stage still needs the frame and sees to its release. This must come before the slot is
        // queued, as its description is not ours afterwards.
        if (__atomic_load_n(&s->mark, __ATOMIC_ACQUIRE) == 0 && releaseVideo(g, s->desc) != 0)
            GLOG(OSA_LOG_ERR, "Release video failed.\n");
        if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0) {
            GLOG(OSA_LOG_ERR, g->v->t.releaseImgCallBackPutResultFailed);
            return -1;
        }
    }
    return 0;
}

// Wakes the result thread that waits on this task's semaphore; one post stands for one finished
// result.
static int32_t postDone(Gate* g, Task& t, const char* nullText, const char* noSem) {
    if (g == nullptr) {
        GLOG(OSA_LOG_ERR, "%s", nullText);
        return -1;
    }
    if (t.sem == nullptr) {
        GLOG(OSA_LOG_ERR, "%s", noSem);
        return -1;
    }
    if (OSA_semPost(t.sem) != 0) {
        GLOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

// A null record carries no variant, so each module registers its own pair with its texts.
int32_t doneCb(void* user, bool ext, const char* nullText) {
    // The null test must come first, as choosing the task already reaches into the Gate.
    auto* g = static_cast<Gate*>(user);
    if (g == nullptr) {
        GLOG(OSA_LOG_ERR, "%s", nullText);
        return -1;
    }
    return ext ? postDone(g, g->extTask, "", "getExtResultTask.hGetResultSem is NULL.\n")
               : postDone(g, g->mainTask, "", "getMainResultTask.hGetResultSem is NULL.\n");
}

// Reports success and does nothing else; the signal has no effect on the workflow.
int32_t signalCb(void*) {
    return 0;
}

// ---- threads --------------------------------------------------------------------------------
int mainResultThread(void* arg) {
    // Waits for the main handle, converts each result into a slot of its own and passes it on: to
    // the recognition queue if it has an object alarm with a picture, else directly to the result
    // queue. The plug-in's results are given back after each round.
    auto* g = static_cast<Gate*>(arg);
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->f.handle;
    while (!quitting(g->mainTask)) {
        if (OSA_semPend(g->mainTask.sem, OSA_TIMEOUT_FOREVER) != 0) {
            GLOG(OSA_LOG_ERR, "OSA_semPend failed, Errcode:%d.\n", -1);
            continue;
        }
        // Asked again after waking, because a stop request has to post the semaphore to end the
        // wait, and then there is no result to fetch.
        if (quitting(g->mainTask)) {
            GLOG(OSA_LOG_INFO, v->t.mainResultFuncExit);
            break;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        const int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, v->t.getResultsFailedErrorCode, st);
            continue;
        }
        // Held for the whole batch, since the conversion reads the tables and changes the object
        // list that the extension thread uses too.
        OSA_mutexLock(g->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            g->algOutputCnt++;
            if (g->printAlgCost)
                GLOG(OSA_LOG_INFO, v->t.getResultsOutput,
                     it != nullptr ? static_cast<int>(it->frame_id) : -1,
                     it != nullptr ? static_cast<int>(it->obj_nr) : 0,
                     static_cast<unsigned long long>(OSA_getTimeOfJiffies()), g->algOutputCnt);
            // Ends the batch, not the thread: the results are still given back below.
            if (it == nullptr || it->image == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.pImgIsNull);
                break;
            }
            Slot* in = slotOf(g, it->image->priv);
            if (in == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.pPrivDataIsNull);
                break;
            }
            // The input slot returns through releaseImgCb, so the record needs a slot that lives
            // on until the result has been read.
            Slot* r = takeSlot(g, in, 2);
            if (r == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.getFrameBufferFailed, -1);
                break;
            }
            r->mark = coreConvert(&g->rc, it, in->desc.frmSeq, OSA_getCurTimeInMsec(), r->result);
            if (r->mark == 2) {
                // Marks the input slot, not r, because that is the one releaseImgCb looks at. It
                // is set before r is queued, so the second stage does not start on a frame that
                // the callback may still release.
                __atomic_store_n(&in->mark, 2u, __ATOMIC_RELEASE);
                if (OSA_quePut(g->hQueRecognition, r, OSA_TIMEOUT_NONE) != 0) {
                    GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
                    // With no second stage to come, the frame is left to releaseImgCb again and
                    // the record is finished as unrecognised. The lock is already held here.
                    __atomic_store_n(&in->mark, 0u, __ATOMIC_RELEASE);
                    coreUnrecognised(&g->rc, r->result);
                    sendResult(g, r);
                }
            } else if (sendResult(g, r) != 0) {
                GLOG(OSA_LOG_ERR, v->t.sendAnalyseResultFailed);
            }
        }
        OSA_mutexUnlock(g->f.lock);
        // Comes after the lock is dropped and after everything needed was copied, since the items
        // are no longer valid afterwards.
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            GLOG(OSA_LOG_ERR, v->t.releaseResultsFail);
            return -1;  // at once: the exit-done flag stays at running
        }
    }
    // A release store, so whoever waits for the flag also sees all that this thread wrote before.
    __atomic_store_n(&g->mainTask.exitDone, 1u, __ATOMIC_RELEASE);
    return 0;
}

// Works through the frames for the second stage one at a time: submit, wait for the result, apply
// it to the record and send it. Since a new frame is submitted only after that, the results
// fetched belong to the record in hand.
int extResultThread(void* arg) {
    auto* g = static_cast<Gate*>(arg);
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->ext;
    while (!quitting(g->extTask)) {
        void* e = nullptr;
        // A null element carries no work; it leads back to the loop condition, where a stop
        // request is seen.
        if (OSA_queGet(g->hQueRecognition, &e, OSA_TIMEOUT_FOREVER) != 0 || e == nullptr) continue;
        auto* r = static_cast<Slot*>(e);
        // On failure the record has been sent and the frame released, and no semaphore post is to
        // be expected, so waiting would block for good.
        if (recognition(g, r) != 0) continue;
        if (OSA_semPend(g->extTask.sem, OSA_TIMEOUT_FOREVER) != 0) {
            GLOG(OSA_LOG_ERR, "OSA_semPend failed, Errcode:%d.\n", -1);
            sendResult(g, r);  // unrecognised, but not lost
            continue;
        }
        if (quitting(g->extTask)) {
            GLOG(OSA_LOG_INFO, v->t.extResultFuncExit);
            break;  // the frame is with the extension handle, which gives it back when destroyed
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        const int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, v->t.getResultsFailedErrorCode, st);
            // The record still goes out with its alarms as the first stage left them.
            sendResult(g, r);
            continue;
        }
        OSA_mutexLock(g->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            if (it == nullptr || it->image == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.pImgIsNull);
                break;
            }
            // Checks only that the image is one of ours; the result is written to r, the slot
            // taken from the queue.
            if (slotOf(g, it->image->priv) == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.pFrameInfoIsNull);
                break;
            }
            coreRecognised(&g->rc, it, r->result);
        }
        // Sent under the lock and after all items are applied, because r may be reused as soon as
        // it is queued.
        if (sendResult(g, r) != 0) GLOG(OSA_LOG_ERR, v->t.sendAnalyseResultFailed);
        OSA_mutexUnlock(g->f.lock);
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            GLOG(OSA_LOG_ERR, v->t.releaseResultsFail);
            return -1;  // at once: the exit-done flag stays at running
        }
    }
    __atomic_store_n(&g->extTask.exitDone, 1u, __ATOMIC_RELEASE);
    GLOG(OSA_LOG_INFO, v->t.extResultFuncExited);
    return 0;
}

}  // namespace gate

// ---- the converter on its own ------------------------------------------------------------------
struct GATE_CONV {
    // Wraps a core without threads, queues or plug-in handles, so that the conversion can be
    // driven by direct calls.
    gate::ResultCore core;
};

extern "C" {

// A non-zero ep selects the electronic-police variant. If coreInit fails early, coreFree looks at
// a pool pointer not yet written, so it depends on the block being zeroed when allocated. Returns
// null on any failure.
GATE_CONV* GATE_convCreate(int ep) {
    auto* c = static_cast<GATE_CONV*>(OSA_memUCallocAlign(sizeof(GATE_CONV), 0));
    if (c == nullptr) return nullptr;
    if (gate::coreInit(&c->core, ep ? &gate::kEpVariant : &gate::kGateVariant, 0) != 0) {
        gate::coreFree(&c->core);
        OSA_memUFree(c);
        return nullptr;
    }
    return c;
}

// Frees the core's own memory first, since the pointers to it are in the block that goes last.
// Null is accepted.
void GATE_convDestroy(GATE_CONV* c) {
    if (c == nullptr) return;
    gate::coreFree(&c->core);
    OSA_memUFree(c);
}

// Each table that is not null is replaced whole and must be as long as its struct; a null one
// keeps the earlier table. moduleFlags has no such way out and is written on every call. Tracked
// objects stay.
int GATE_convSetTables(GATE_CONV* c, const void* isce, const void* iset, const void* shot,
                       uint16_t moduleFlags) {
    if (c == nullptr) return -1;
    if (isce != nullptr) std::memcpy(&c->core.isce, isce, sizeof c->core.isce);
    if (iset != nullptr) std::memcpy(&c->core.iset, iset, sizeof c->core.iset);
    if (shot != nullptr) std::memcpy(&c->core.shot, shot, sizeof c->core.shot);
    gate::view<gate::ModuleRec>(c->core.module)->moduleFlags = moduleFlags;
    return 0;
}

int GATE_convRun(GATE_CONV* c, const void* item, uint32_t frmSeq, uint32_t nowMs, uint8_t* record) {
    if (c == nullptr || item == nullptr || record == nullptr) return -1;
    // Does what takeSlot does for the threads, so record must have room for GATE_RESULT_BYTES.
    std::memset(record, 0, GATE_RESULT_BYTES);
    // Gives 1 when the record should go through recognition and 0 when it is complete; -1 is kept
    // for missing arguments.
    return gate::coreConvert(&c->core, static_cast<const zvivs_vds_result_t*>(item), frmSeq, nowMs,
                             record) == 2;
}

// Expects a record from GATE_convRun on the same converter: the decisions are stored on the
// objects tracked there, and an alarm whose object is unknown is cancelled.
int GATE_convRecognised(GATE_CONV* c, const void* item, uint8_t* record) {
    if (c == nullptr || item == nullptr || record == nullptr) return -1;
    gate::coreRecognised(&c->core, static_cast<const zvivs_vds_result_t*>(item), record);
    return 0;
}

// Any non-zero value is stored as 1 and switches on the attribute lines that fillDetections logs
// for each vehicle.
int GATE_convSetPrint(GATE_CONV* c, int objAttr) {
    if (c == nullptr) return -1;
    c->core.printObjAttr = objAttr != 0 ? 1 : 0;
    return 0;
}

// The counterpart of GATE_convRecognised for a record without a recognition result; one of the two
// follows a GATE_convRun that returned 1.
int GATE_convUnrecognised(GATE_CONV* c, uint8_t* record) {
    if (c == nullptr || record == nullptr) return -1;
    gate::coreUnrecognised(&c->core, record);
    return 0;
}

// Counts the tracked objects by walking the list; 0 is an empty list, -1 a missing converter.
int GATE_convObjects(const GATE_CONV* c) {
    return c != nullptr ? gate::coreObjects(&c->core) : -1;
}

// Gives the position of the chosen alarm in the record, or -1 if there is none or an argument is
// missing.
int GATE_convRecogTarget(const GATE_CONV* c, const uint8_t* record) {
    if (c == nullptr || record == nullptr) return -1;
    const gate::AlarmRec* r = gate::coreRecogTarget(&c->core, record);
    if (r == nullptr) return -1;
    // The second alarm starts at byte 172 + 348 = 520; less the head that is 348, and divided by
    // the record size it gives index 1.
    return static_cast<int>((reinterpret_cast<const uint8_t*>(r) - record - GATE_HEAD_BYTES) /
                            GATE_ALARM_BYTES);
}

}  // extern "C"
