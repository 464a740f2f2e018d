/*
 * Turns tracker output, alerts and fog levels for one channel into alarm events, written into a
 * byte section with a small header. Each frame, TRED_trackFrame first brings a fixed pool of
 * objects up to date and then runs the rules on them; a due shot goes through raise, which writes
 * an event and may queue the object on the location list. The head of that list is the one object
 * being located, and the outcome arrives through TRED_located or TRED_linkState. Rules and shot
 * tables are loaded from byte bodies, and alarms point into them, so loading resets those
 * pointers. A section needs TRED_secInit before its events, and TRED_objectPart after them.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_cascade.h"
#include "app/workflows/tred_engine.h"
#include "app/workflows/wkfl_bytes.h"

namespace {

// Marks a node that is off its list. linked tests only the next pointer; the prev value is never
// compared.
TRED_LINK* const kPoisonNext = reinterpret_cast<TRED_LINK*>(static_cast<uintptr_t>(0xac11cd76u));
TRED_LINK* const kPoisonPrev = reinterpret_cast<TRED_LINK*>(static_cast<uintptr_t>(0xac12cd86u));

// An empty list is a head that points to itself, so adding and removing need no special case for
// the ends.
void listInit(TRED_LINK* h) {
    h->next = h->prev = h;
}
// Off-list nodes carry either the poison value or null from zeroed memory.
bool linked(const TRED_LINK* n) {
    return n->next != nullptr && n->next != kPoisonNext;
}
// The node must not be on a list already, as nothing here checks it. The old tail is read from
// h->prev twice before that pointer is overwritten, so the last line has to stay last.
void addTail(TRED_LINK* h, TRED_LINK* n) {
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
}
// May be called repeatedly: the first call poisons the links and later ones return at once.
// freeObj relies on this for objects that were never queued for location.
void unlink(TRED_LINK* n) {
    if (!linked(n)) return;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = kPoisonNext;
    n->prev = kPoisonPrev;
}
// Steps back from the embedded link to its object. Only valid for nodes reached through objHead;
// nodes from locHead need ofLoc, since the two links sit at different offsets.
TRED_OBJ* ofLk(TRED_LINK* l) {
    return reinterpret_cast<TRED_OBJ*>(reinterpret_cast<char*>(l) - offsetof(TRED_OBJ, lk));
}
TRED_OBJ* ofLoc(TRED_LINK* l) {
    return reinterpret_cast<TRED_OBJ*>(reinterpret_cast<char*>(l) - offsetof(TRED_OBJ, loc));
}

// Unsigned distance without wrap-around: 5 and 9 give 4 in either order. It keeps a time stamp
// later than now from turning into a huge age.
uint32_t absDiff(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

void setMode(TRED_ENGINE* e, uint32_t m) {
    if (e->mode == m) return;
    e->mode = m;
    DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] Change mode = %d success\n", e->chn, static_cast<int>(m));
}

// The event count lives in the section's own header, not beside it, so TRED_secInit is what resets
// it.
uint32_t events(const TRED_SEC* s) {
    return WKFL_rd32(s->buf + TRED_SEC_EVENTS);
}
// Address of record i, counted from the end of the header. The caller checks the range.
uint8_t* eventAt(TRED_SEC* s, uint32_t i) {
    return s->buf + TRED_HEAD_BYTES + i * TRED_EVENT_BYTES;
}

// Takes the first free slot of the pool and zeroes it, so no alarm, ring or uuid of the previous
// user survives. The object is on no list yet: the caller has to add it to objHead. Returns null
// when every slot is in use.
TRED_OBJ* allocObj(TRED_ENGINE* e) {
    for (TRED_OBJ& o : e->objs)
        if (!o.inUse) {
            std::memset(static_cast<void*>(&o), 0, sizeof o);
            o.inUse = 1;
            o.lk.next = kPoisonNext, o.lk.prev = kPoisonPrev;
            o.loc.next = kPoisonNext, o.loc.prev = kPoisonPrev;
            return &o;
        }
    return nullptr;
}

// Removes the object from both lists and frees its slot. The contents stay until allocObj reuses
// it, but pointers to the object must not be used after this.
void freeObj(TRED_OBJ* o) {
    unlink(&o->lk);
    unlink(&o->loc);
    o->inUse = 0;
}

TRED_OBJ* findObj(TRED_ENGINE* e, uint32_t id) {
    for (TRED_LINK* l = e->objHead.next; l != &e->objHead; l = l->next)
        if (ofLk(l)->id == id) return ofLk(l);
    return nullptr;
}

// Finds disabled rules too, so a caller that cares has to test enable. The second bound keeps the
// walk inside the table whatever the total says.
const TRED_RULE* findRule(const TRED_ENGINE* e, uint32_t id) {
    for (uint32_t i = 0; i < e->rulesTotal && i < TRED_MAX_RULES; ++i)
        if (e->rules[i].ruleId == id) return &e->rules[i];
    return nullptr;
}

// The result points into the engine's table and stays meaningful only until the next
// TRED_setShots.
const TRED_SHOT* findShot(const TRED_ENGINE* e, uint32_t ruleId) {
    for (uint32_t i = 0; i < e->shotsTotal && i < TRED_MAX_RULES; ++i)
        if (e->shots[i].ruleId == ruleId) return &e->shots[i];
    return nullptr;
}

// An alarm event of o's active alarm into s.
int fillAlarm(TRED_ENGINE* e, TRED_OBJ* o, const TRED_ALARM* a, TRED_SEC* s) {
    if (s == nullptr || s->buf == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "TRED pAnalyseRzt is Null.\n");
        return -1;
    }
    if (events(s) >= TRED_MAX_EVENTS) {
        DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save wandering alarm event!\n");
        return -1;
    }
    uint8_t ev[TRED_EVENT_BYTES] = {};
    // Translates the shot's snap type to the code at byte 20 of the event: 1 becomes 4, 2 becomes
    // 1, and the rest 0. TRED_wantsSnap later reads that code.
    const uint32_t ds = a->snapType == 1 ? 4u : a->snapType == 2 ? 1u : 0u;
    WKFL_wr32(ev, a->rule != nullptr ? a->rule->ruleId : 0);
    WKFL_wr32(ev + 4, a->rule != nullptr ? a->rule->ruleType : 0);
    WKFL_wr32(ev + 8, 1);
    WKFL_wr32(ev + 12, a->shotCount);
    WKFL_wr32(ev + 20, ds);
    WKFL_wr32(ev + 24, a->state);
    // The uuid fills bytes 28 to 51, right up to the object id at 52. In other cascade modes those
    // bytes stay zero.
    if (e->cascade == 2) std::memcpy(ev + 28, o->uuid, 24);
    WKFL_wr32(ev + 52, o->id);
    WKFL_wr32(ev + 56, static_cast<uint32_t>(o->type));
    for (int k = 0; k < 4; ++k) WKFL_wr16(ev + 64 + 2 * k, static_cast<uint16_t>(o->box[k]));
    TRED_secAddEvent(s, ev);
    DSP_LOG(OSA_LOG_INFO,
            "TRED[chn:%d] Upload Obj Info:objId:%d, ruleId:%d, ruleType:%d, state:%d, index:%d, "
            "frameSeq:%d, dectState %d\n",
            e->chn, static_cast<int>(o->id), static_cast<int>(WKFL_rd32(ev)),
            static_cast<int>(WKFL_rd32(ev + 4)), static_cast<int>(a->state),
            static_cast<int>(a->shotCount),
            static_cast<int>(WKFL_rd32(s->buf + TRED_SEC_FRAME_SEQ)), static_cast<int>(ds));
    return 0;
}

// Steps 3 to 6 of a due shot: the location list, the mode and the event (undone when it cannot
// be written).
void raise(TRED_ENGINE* e, TRED_OBJ* o, TRED_ALARM* a, uint32_t now, TRED_SEC* s) {
    // shotCount is the number of shots already raised, hence also the index of the next one. An
    // index past the table uses its last entry.
    const uint32_t k = a->shotCount;
    const uint32_t snap = a->shot->snapType[k < TRED_MAX_SHOTS ? k : TRED_MAX_SHOTS - 1];
    // Snap types 1 and 3 need the location list to themselves. Returning before anything is
    // changed leaves the shot due, so it is tried again on the next frame.
    if ((snap == 1 || snap == 3) && TRED_locHead(e) != nullptr) return;
    // Type 2 doesn't use the list, but waits while this same object is being located.
    if (snap == 2 && TRED_locHead(e) == o) return;
    // Kept for the undo below, because firstSeen is about to be zeroed. Zero makes prepare start a
    // fresh wait for the next shot.
    const uint32_t before = a->firstSeen;
    a->state = 1;
    a->shotCount = k + 1;
    a->snapType = snap;
    a->firstSeen = 0;
    DSP_LOG(OSA_LOG_DBG, "TRED[chn:%d] objId:%d, shotCnt %d, Snaptype %d\n", e->chn,
            static_cast<int>(o->id), static_cast<int>(a->shotCount), static_cast<int>(snap));
    // Made at the first shot only, so all later events of the series carry the same uuid.
    if (k == 0 && e->cascade == 2) UTILS_makeObjUuid(nullptr, o->id, o->uuid);
    // Binds the object to this alarm; from now on objectRules skips its other rules.
    o->cur = a;
    if (snap != 2) {
        addTail(&e->locHead, &o->loc);
        // Without local location in cascade mode 2 the mode stays as it is. The start time and
        // state 4 are noted instead, and linkCheck measures the timeout from them.
        if (e->cascade != 2 || e->locEnabled) {
            setMode(e, TRED_MODE_LOCATE);
        } else {
            a->linkStart = now;
            a->linkState = 4;
        }
    }
    // Without an event the shot must not count. Count and first-seen time go back, for example
    // from 2 shots to 1, so the wait still counts as over and the shot is raised again on a later
    // frame.
    if (fillAlarm(e, o, a, s) != 0) {
        DSP_LOG(OSA_LOG_WARN, "TRED_fillWanderingAlarmResult failed.\n");
        a->state = 0;
        a->shotCount = k;
        a->firstSeen = before;
        if (TRED_locHead(e) == o) {
            DSP_LOG(OSA_LOG_WARN,
                    "TRED[chn:%d] restore last alarm state, delete from loclist, objId:%d.\n",
                    e->chn, static_cast<int>(o->id));
            unlink(&o->loc);
            setMode(e, TRED_MODE_ANALYSE);
        }
        DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] restore last alarm state done.\n", e->chn);
    }
}

// How long to wait before the next shot, in the unit of now. The first shot uses the rule's
// param1, later ones interval[k]: after two shots that is interval[2].
uint32_t waitOf(const TRED_ALARM* a) {
    const uint32_t k = a->shotCount;
    return k == 0 ? a->rule->param1
                  : a->shot->interval[k < TRED_MAX_SHOTS ? k : TRED_MAX_SHOTS - 1];
}

// Must run before the rule looks at a->shot or the wait. A zero firstSeen means no wait is
// running, so it starts now. The shot record is cached until it is cleared; a rule without one
// gets false and raises nothing.
bool prepare(TRED_ENGINE* e, TRED_ALARM* a, const TRED_RULE* r, uint32_t now) {
    a->lastSeen = now;
    if (a->firstSeen == 0) a->firstSeen = now;
    a->rule = r;
    if (a->shot == nullptr) {
        a->shot = findShot(e, r->ruleId);
        if (a->shot == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] Get Shot Param failed.\n", e->chn);
            return false;
        }
    }
    return true;
}

// Alarm for an object that stays under its rule. The wait must be exceeded, not just reached: with
// a wait of 5000 and a first sight at 1000, time 6000 is too early and 6001 is due. Once all shots
// of the record are raised, nothing more happens.
void stayRule(TRED_ENGINE* e, TRED_OBJ* o, const TRED_RULE* r, uint32_t now, TRED_SEC* s) {
    TRED_ALARM* a = &o->alarms[r->ruleType];
    if (!prepare(e, a, r, now)) return;
    if (a->shotCount >= a->shot->shotCount) return;
    if (now - a->firstSeen <= waitOf(a)) return;
    raise(e, o, a, now, s);
}

void centreAt(const TRED_OBJ* o, uint32_t k, int32_t* x, int32_t* y) {
    // Adding 10 keeps the unsigned difference from going below zero: newest slot 3 and k 5 give (3
    // + 10 - 5) % 10 = 8.
    const uint32_t at = (o->ringNewest + 10 - k) % 10;  // k-th newest
    *x = o->rx[at];
    *y = o->ry[at];
}

// Alarm for a standing vehicle that people approach. It first decides from the ring of centres
// whether the vehicle stands still, then counts frames with a pedestrian nearby, and raises a shot
// when both the wait and the count are exceeded.
void approachRule(TRED_ENGINE* e, TRED_OBJ* o, const TRED_RULE* r, uint32_t now, TRED_SEC* s) {
    if (o->ringNum < 10) return;
    TRED_ALARM* a = &o->alarms[4];
    if (!prepare(e, a, r, now)) return;
    if (a->shotCount >= a->shot->shotCount) return;
    int32_t nx, ny;
    centreAt(o, 0, &nx, &ny);
    // Until the vehicle counts as standing, its position is compared with the one five frames
    // earlier; afterwards with a fixed reference.
    if (!a->isStatic) centreAt(o, 5, &a->refX, &a->refY);
    const int64_t dx = nx - a->refX, dy = ny - a->refY;
    const int64_t d = dx * dx + dy * dy;
    // Squared distances: a vehicle becomes standing when it moved by about 14 units or less, but
    // has to be over 28 from the reference to count as moving again. The wider second limit
    // absorbs jitter in the boxes.
    if (d > (a->isStatic ? 800 : 200)) {
        a->moveCount++;
        // A standing vehicle is let off twice; only the third frame in a row over the limit ends
        // its alarm.
        if (a->isStatic && a->moveCount <= 2) return;
        // The closing event, state 2, has to be written before the record is cleared, as it is
        // filled from that record. It is sent only when a shot was raised before.
        if (a->shotCount > 0) {
            a->state = 2;
            fillAlarm(e, o, a, s);
        }
        std::memset(a, 0, sizeof *a);  // the whole record: its shot record is looked up again
        o->cur = nullptr;
        if (TRED_locHead(e) == o) {
            DSP_LOG(OSA_LOG_WARN, "TRED[chn:%d] vehicle is moving,delete from loclist, objId:%d.\n",
                    e->chn, static_cast<int>(o->id));
            unlink(&o->loc);
        }
        return;
    }
    // Back within the limit, so the frames over it have to be consecutive to count.
    a->moveCount = 0;
    if (!a->isStatic) {
        int64_t sx = 0, sy = 0;
        // The reference is the mean of the six newest centres, which evens out single jumps better
        // than one centre would.
        for (uint32_t k = 0; k < 6; ++k) {
            int32_t x, y;
            centreAt(o, k, &x, &y);
            sx += x, sy += y;
        }
        a->refX = static_cast<int32_t>(sx / 6);
        a->refY = static_cast<int32_t>(sy / 6);
        a->isStatic = 1;
    }
    if (a->firstSeen == 0) a->firstSeen = a->lastSeen;
    // Near means within about 1.41 box widths of the reference: for a width of 100 the squared
    // distance must stay below 20000, roughly 141 units.
    const int64_t w = o->box[2] - o->box[0];
    for (TRED_LINK* l = e->objHead.next; l != &e->objHead; l = l->next) {
        const TRED_OBJ* p = ofLk(l);
        if (p->type != 1 || p->state != 2) continue;
        const int64_t px = ((p->box[0] + p->box[2]) >> 1) - a->refX,
                      py = ((p->box[1] + p->box[3]) >> 1) - a->refY;
        if (px * px + py * py < 2 * w * w) {
            o->approachCnt++;
            if (e->printResult)
                DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] objId:%d, pedestrian approachCnt:%d.\n", e->chn,
                        static_cast<int>(o->id), static_cast<int>(o->approachCnt));
            // One pedestrian is enough, so approachCnt grows by at most one per frame and counts
            // frames, not people.
            break;
        }
    }
    // param2 times fps turns seconds into frames: 3 at 25 frames per second asks for more than 75
    // frames with someone near.
    if (a->lastSeen - a->firstSeen > waitOf(a) && o->approachCnt > r->param2 * e->fps)
        raise(e, o, a, now, s);
}

// Runs the rules the tracker listed for this object. Each rule type accepts only certain object
// types, and the switch also keeps the alarm index within 1 to 4. Types 5 and 6 are served by
// TRED_thrownAlerts and TRED_fog.
void objectRules(TRED_ENGINE* e, TRED_OBJ* o, uint32_t now, TRED_SEC* s) {
    for (uint32_t k = 0; k < o->ruleNum; ++k) {
        const TRED_RULE* r = findRule(e, o->rules[k]);
        if (r == nullptr || !r->enable) {
            DSP_LOG(OSA_LOG_DBG, "TRED[chn:%d] Obj does not in rule region.\n", e->chn);
            continue;
        }
        // An object with a current alarm follows that rule alone, so the shots of two rules never
        // mix in one series.
        if (o->cur != nullptr && o->cur->rule != nullptr && o->cur->rule->ruleId != r->ruleId)
            continue;
        const uint64_t t = o->type;
        switch (r->ruleType) {
            case 1:
                if (t == 27 || t == 80) stayRule(e, o, r, now, s);
                break;
            case 2:
                if (t == 28) stayRule(e, o, r, now, s);
                break;
            case 3:
                if (t == 1) stayRule(e, o, r, now, s);
                break;
            case 4:
                if (t == 2) approachRule(e, o, r, now, s);
                break;
            default:
                break;
        }
    }
}

// Closes a series that was cut short: with 1 of 3 shots raised a final event is written, with 3 of
// 3 none. The object is freed even when that event finds no room, so the caller must not use it
// afterwards.
void lostObject(TRED_ENGINE* e, TRED_OBJ* o, TRED_SEC* s) {
    TRED_ALARM* a = o->cur;
    if (a != nullptr && a->rule != nullptr && a->rule->ruleType >= 1 && a->rule->ruleType <= 4 &&
        a->shot != nullptr && a->shotCount < a->shot->shotCount) {
        a->state = 2;
        a->snapType = 2;
        if (fillAlarm(e, o, a, s) != 0) {
            DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] Fill Detect Result failed.\n", e->chn);
            DSP_LOG(OSA_LOG_ERR, "TRED Delete Alarm event failed.\n");
        }
    }
    if (TRED_locHead(e) == o)
        DSP_LOG(OSA_LOG_WARN, "TRED[chn:%d] obj lost,delete from loclist, objId:%d.\n", e->chn,
                static_cast<int>(o->id));
    freeObj(o);
}

// Supervises the head of the location list when another party does the locating. State 3 takes the
// object off the list; states 6, 7 and 9 or a timeout count as failure, and any other state keeps
// waiting.
void linkCheck(TRED_ENGINE* e, uint32_t now, TRED_SEC* s) {
    TRED_OBJ* h = TRED_locHead(e);
    if (h == nullptr) return;
    TRED_ALARM* a = h->cur;
    if (a == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] pAlarmInfo is Null, objId:%d.\n", e->chn,
                static_cast<int>(h->id));
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] TRED_linkTrackStateCheck fail,please check.\n", e->chn);
        return;
    }
    if (a->linkState == 3) {
        a->linkRetry = 0;
        unlink(&h->loc);
        return;
    }
    if (absDiff(now, a->linkStart) <= TRED_LINK_TIMEOUT_MS && a->linkState != 6 &&
        a->linkState != 7 && a->linkState != 9)
        return;
    DSP_LOG(OSA_LOG_WARN,
            "TRED[chn:%d] current obj recognize overtime or failed,objId:%d, shotCnt:%d.\n", e->chn,
            static_cast<int>(h->id), static_cast<int>(a->shotCount));
    // If the closing event can't be written, the old state is restored and the object stays at the
    // head, so the same step is tried again on the next frame.
    const uint32_t st = a->state;
    a->state = 2;
    if (fillAlarm(e, h, a, s) != 0) {
        a->state = st;
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] TRED_fillWanderingAlarmResult failed.\n", e->chn);
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] TRED_linkTrackStateCheck fail,please check.\n", e->chn);
        return;
    }
    // The series starts over from its first shot, with the full param1 wait, once the rule sees
    // the object again. linkRetry isn't reset here, so repeated failures add up until a success.
    a->shotCount = 0;
    a->firstSeen = 0;
    a->linkStart = 0;
    a->linkState = 0;
    if (++a->linkRetry >= 3)
        DSP_LOG(OSA_LOG_WARN, "TRED[chn:%d] objId:%d recognize fail over 3 times.\n", e->chn,
                static_cast<int>(h->id));
    unlink(&h->loc);
}

void update(TRED_OBJ* o, const TRED_TRACK& t, uint32_t now) {
    o->id = t.id;
    std::memcpy(o->box, t.box, sizeof o->box);
    o->type = t.type;
    o->state = t.state;
    // Clamped to the size of the object's rule array before the copy.
    o->ruleNum = t.ruleNum > TRED_MAX_RULES ? TRED_MAX_RULES : t.ruleNum;
    for (uint32_t i = 0; i < o->ruleNum; ++i) o->rules[i] = static_cast<uint8_t>(t.ruleIds[i]);
    o->time = now;
    const int32_t x = (t.box[0] + t.box[2]) >> 1, y = (t.box[1] + t.box[3]) >> 1;
    // The first centre goes to slot 0, later ones to the slot after the newest, with 9 followed by
    // 0. Once ten are held, the oldest is the slot after the one just written: writing slot 0
    // makes slot 1 the oldest.
    const uint32_t at = o->ringNum == 0 ? 0 : (o->ringNewest + 1) % 10;
    o->rx[at] = x;
    o->ry[at] = y;
    o->ringNewest = at;
    if (o->ringNum < 10)
        o->ringNum++;
    else
        o->ringOldest = (at + 1) % 10;
}

}  // namespace

extern "C" {

// Must come before any other call: zeroed list heads aren't empty lists, and walking one would
// follow a null pointer.
void TRED_engineInit(TRED_ENGINE* e, int32_t chn, uint8_t cascade, uint8_t locEnabled,
                     uint32_t fps) {
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->chn = chn;
    e->cascade = cascade;
    e->locEnabled = locEnabled;
    e->fps = fps;
    e->mode = TRED_MODE_ANALYSE;
    listInit(&e->objHead);
    listInit(&e->locHead);
}

// The body is a 32-bit count followed by fixed-size rule records. Everything is checked before the
// table is touched, so a refused body leaves the old rules in force. On success all objects are
// dropped.
int TRED_setRules(TRED_ENGINE* e, const uint8_t* b, uint32_t len) {
    if (b == nullptr || len < 4) return -1;
    const uint32_t n = WKFL_rd32(b);
    if (n > TRED_MAX_RULES) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] rules Out of range:%d.", e->chn, static_cast<int>(n));
        return -1;
    }
    // Dividing the remaining length, instead of multiplying the count, can't overflow; a partial
    // record at the end isn't counted.
    if ((len - 4) / TRED_RULE_BYTES < n) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] ISET body of %u bytes holds fewer than %u rules\n",
                e->chn, len, n);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (WKFL_rd32(b + 4 + i * TRED_RULE_BYTES + 8) > TRED_RULE_POINTS) {
            DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] rule %u has more than %u points\n", e->chn, i,
                    TRED_RULE_POINTS);
            return -1;
        }
    std::memset(e->rules, 0, sizeof e->rules);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = b + 4 + i * TRED_RULE_BYTES;
        TRED_RULE& t = e->rules[i];
        std::memcpy(t.raw, r, TRED_RULE_BYTES);
        t.enable = r[0], t.ruleId = r[1], t.ruleType = r[2], t.throwParam = r[5], t.noLocate = r[6];
        t.pointNum = WKFL_rd32(r + 8);
        // Points are pairs of signed 16-bit values from byte 12 on. With the parameters starting
        // at 132, there is room for (132 - 12) / 4 = 30 of them.
        for (uint32_t k = 0; k < t.pointNum; ++k)
            t.pts[k][0] = WKFL_rd16s(r + 12 + 4 * k), t.pts[k][1] = WKFL_rd16s(r + 14 + 4 * k);
        t.param1 = WKFL_rd32(r + 132);
        t.param2 = WKFL_rd32(r + 136);
    }
    e->rulesTotal = n;
    DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] rulesTotal: %d.\n", e->chn, static_cast<int>(n));
    // The objects' alarms point into the tables: they start again.
    TRED_clearObjects(e);
    // The location list has just been emptied, so there is no object left to locate.
    setMode(e, TRED_MODE_ANALYSE);
    return 0;
}

// Works like TRED_setRules, with the checks first, but tracked objects and their shot counts
// survive; only their pointers to the old records are dropped, and prepare looks them up again.
int TRED_setShots(TRED_ENGINE* e, const uint8_t* b, uint32_t len) {
    if (b == nullptr || len < 4) return -1;
    const uint32_t n = WKFL_rd32(b);
    if (n > TRED_MAX_RULES) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] snapShot param out of range:%d.", e->chn,
                static_cast<int>(n));
        return -1;
    }
    if ((len - 4) / TRED_SHOT_BYTES < n) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] SHOT body of %u bytes holds fewer than %u records\n",
                e->chn, len, n);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (WKFL_rd32(b + 4 + i * TRED_SHOT_BYTES) > TRED_MAX_SHOTS) {
            DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] shot record %u has more than %u shots\n", e->chn, i,
                    TRED_MAX_SHOTS);
            return -1;
        }
    std::memset(e->shots, 0, sizeof e->shots);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = b + 4 + i * TRED_SHOT_BYTES;
        TRED_SHOT& t = e->shots[i];
        t.shotCount = WKFL_rd32(r);
        // All intervals are read, also those beyond the record's own count. Ten of them fill bytes
        // 4 to 43, which is where the snap types follow on.
        for (uint32_t k = 0; k < TRED_MAX_SHOTS; ++k) t.interval[k] = WKFL_rd32(r + 4 + 4 * k);
        std::memcpy(t.snapType, r + 44, TRED_MAX_SHOTS);
        t.ruleId = r[54], t.ruleType = r[55];
        if (t.shotCount > 0)
            DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] SnapCfg[%d] ruleId:%d ruleType:%d shots:%d\n",
                    e->chn, static_cast<int>(i), t.ruleId, t.ruleType,
                    static_cast<int>(t.shotCount));
    }
    e->shotsTotal = n;
    // Alarms keep pointers to the shot records: look them up again.
    for (TRED_OBJ& o : e->objs)
        for (TRED_ALARM& a : o.alarms) a.shot = nullptr;
    return 0;
}

// Forgets all objects without writing closing events. The mode is left alone, so the caller sets
// it where needed.
void TRED_clearObjects(TRED_ENGINE* e) {
    for (TRED_OBJ& o : e->objs) {
        if (!o.inUse) continue;
        freeObj(&o);
    }
    listInit(&e->objHead);
    listInit(&e->locHead);
}

// The object being located now, or null when none is. Several steps compare it with their own
// object before they touch the list or the mode.
TRED_OBJ* TRED_locHead(TRED_ENGINE* e) {
    return e->locHead.next == &e->locHead ? nullptr : ofLoc(e->locHead.next);
}

// Takes the object off the location list only; it stays tracked, and the mode doesn't change.
void TRED_locUnlink(TRED_OBJ* o) {
    unlink(&o->loc);
}

uint32_t TRED_objectCount(const TRED_ENGINE* e) {
    uint32_t n = 0;
    for (const TRED_LINK* l = e->objHead.next; l != &e->objHead; l = l->next) ++n;
    return n;
}

// Clears just the header. Old event bytes may remain behind it, but a count of 0 keeps them from
// being read.
void TRED_secInit(TRED_SEC* s, uint32_t frameSeq) {
    std::memset(s->buf, 0, TRED_HEAD_BYTES);
    WKFL_wr32(s->buf + TRED_SEC_FRAME_SEQ, frameSeq);
}

// Appends one record, or returns -1 with the section unchanged when the event limit or the
// buffer's capacity is reached. The body length is set to the events alone, and the new record
// goes where an object part would begin, so events have to be complete before TRED_objectPart.
int TRED_secAddEvent(TRED_SEC* s, const uint8_t ev[TRED_EVENT_BYTES]) {
    const uint32_t n = events(s);
    if (n >= TRED_MAX_EVENTS || TRED_HEAD_BYTES + (n + 1) * TRED_EVENT_BYTES > s->cap) return -1;
    std::memcpy(eventAt(s, n), ev, TRED_EVENT_BYTES);
    WKFL_wr32(s->buf + TRED_SEC_EVENTS, n + 1);
    WKFL_wr32(s->buf + TRED_SEC_BODY_LEN, (n + 1) * TRED_EVENT_BYTES);
    return 0;
}

// Works in two passes. The first updates every object, so that the rules in the second see this
// frame's positions of all of them, as approachRule needs. A full pool ends the first pass and
// gives -1, but the second still runs for the objects that are known.
int TRED_trackFrame(TRED_ENGINE* e, const TRED_TRACK* out, uint32_t n, uint32_t now, TRED_SEC* s) {
    int rc = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const TRED_TRACK& t = out[i];
        if (t.id == 0) continue;
        if (e->printResult)
            DSP_LOG(OSA_LOG_INFO,
                    "TRED[chn:%d] rzt id %d ruleid %d pos (%d,%d,%d,%d) state %d num %d type %zu\n",
                    e->chn, static_cast<int>(t.id), t.ruleNum > 0 ? t.ruleIds[0] : 0, t.box[0],
                    t.box[1], t.box[2], t.box[3], t.state, static_cast<int>(t.ruleNum),
                    static_cast<size_t>(t.type));
        TRED_OBJ* o = nullptr;
        // State 1 starts a new object. State 2 updates a known one, or adopts it when its start
        // was missed, for instance after TRED_setRules cleared the pool.
        if (t.state == 1) {
            o = allocObj(e);
            if (o == nullptr) DSP_LOG(OSA_LOG_ERR, "TRED ObjAlloc Failed.\n");
        } else if (t.state == 2) {
            o = findObj(e, t.id);
            if (o == nullptr) {
                DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] new obj.\n", e->chn);
                o = allocObj(e);
                if (o == nullptr) DSP_LOG(OSA_LOG_ERR, "TRED DetObjAlloc Failed.\n");
            } else {
                update(o, t, now);
                continue;
            }
        } else {
            continue;
        }
        if (o == nullptr) {
            rc = -1;
            DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] obj alarm check fail.\n", e->chn);
            break;
        }
        addTail(&e->objHead, &o->lk);
        update(o, t, now);
    }
    // Sits between the passes so that an object leaving the location list makes room for another
    // one's shot in this same frame.
    if (e->cascade == 2 && !e->locEnabled) linkCheck(e, now, s);
    for (uint32_t i = 0; i < n; ++i) {
        const TRED_TRACK& t = out[i];
        if (t.id == 0) continue;
        TRED_OBJ* o = findObj(e, t.id);
        if (o == nullptr) {
            DSP_LOG(OSA_LOG_DBG, "TRED[chn:%d] can't find obj, objId:%d.\n", e->chn,
                    static_cast<int>(t.id));
            continue;
        }
        switch (t.state) {
            // Rules run in state 2 only, so a new object isn't judged on the frame in which it
            // starts.
            case 2:
                objectRules(e, o, now, s);
                break;
            case 3:
                lostObject(e, o, s);
                break;
            case 0:
            case 1:
            case 4:
                break;
            default:
                DSP_LOG(OSA_LOG_WARN, "TRED[chn:%d] invalid state:%d id:%d\n", e->chn, t.state,
                        static_cast<int>(t.id));
                break;
        }
    }
    return rc;
}

// Reports fog for the first enabled rule of type 6; further ones are ignored. A negative level is
// skipped, which also makes the unsigned comparison below valid.
void TRED_fog(TRED_ENGINE* e, int level, uint32_t now, TRED_SEC* s) {
    if (level < 0) return;
    const TRED_RULE* r = nullptr;
    for (uint32_t i = 0; i < e->rulesTotal && i < TRED_MAX_RULES; ++i)
        if (e->rules[i].enable && e->rules[i].ruleType == 6) {
            r = &e->rules[i];
            break;
        }
    if (r == nullptr) return;
    if (events(s) >= TRED_MAX_EVENTS) {
        DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save fog alarm event!\n");
        return;
    }
    // param1 is the lowest level that alarms: with 3, level 2 is passed over and 3 goes on.
    if (r->param1 > static_cast<uint32_t>(level)) return;
    // The last-alarm time starts at 0 like the rest of the engine: the distance is kept from
    // the clock's zero too.
    if (absDiff(now, e->lastFog) <= r->param2 * 1000u) return;
    uint8_t ev[TRED_EVENT_BYTES] = {};
    WKFL_wr32(ev, r->ruleId);
    WKFL_wr32(ev + 4, 6);
    WKFL_wr32(ev + 12, 1);
    WKFL_wr32(ev + 20, 1);
    WKFL_wr32(ev + 24, 1);
    WKFL_wr32(ev + 72, 1);
    WKFL_wr32(ev + 76, static_cast<uint32_t>(level));
    TRED_secAddEvent(s, ev);
    e->lastFog = now;
    DSP_LOG(OSA_LOG_INFO, "TRED[%d] fog alarm:foglevel:%d, ruleId:%d, ruleType:%d.\n", e->chn,
            level, r->ruleId, 6);
}

// Writes one event per alert with a known rule. For rule type 5 an alert is first compared with
// the detections, because a box that fits a known object is probably no thrown item.
void TRED_thrownAlerts(TRED_ENGINE* e, const TRED_ALERT_OBJ* a, uint32_t n, const TRED_DET* d,
                       uint32_t nd, TRED_SEC* s) {
    for (uint32_t i = 0; i < n; ++i) {
        if (events(s) >= TRED_MAX_EVENTS) {
            DSP_LOG(OSA_LOG_WARN, "there is no enough memory to save iaa alarm event!\n");
            break;
        }
        const TRED_RULE* r = findRule(e, a[i].ruleId);
        if (r == nullptr) {
            DSP_LOG(OSA_LOG_WARN,
                    "TRED[chn:%d] fill alg result fail, can't find match rule, ruleId:%d.\n",
                    e->chn, static_cast<int>(a[i].ruleId));
            continue;
        }
        bool stop = false;
        if (r->ruleType == 5) {
            for (uint32_t k = 0; k < nd; ++k) {
                const int16_t* x = a[i].box;
                const int16_t* y = d[k].box;
                // One box lies in the other with 9 units of slack on each side: against a left
                // edge of 100, 91 still passes and 90 doesn't. It is tried both ways round, as
                // either box may be the larger.
                const auto inside = [](const int16_t* in, const int16_t* out) {
                    return in[0] >= out[0] - 9 && in[1] >= out[1] - 9 && in[2] <= out[2] + 9 &&
                           in[3] <= out[3] + 9;
                };
                if (!inside(x, y) && !inside(y, x)) continue;
                DSP_LOG(OSA_LOG_INFO, "matched obj: type:%d, rect:(%d,%d)(%d,%d)\n",
                        static_cast<int>(d[k].type), y[0], y[1], y[2], y[3]);
                const uint32_t t = d[k].type;
                if (t == 1 || t == 2 || t == 17 || t == 27 || t == 28) {
                    DSP_LOG(OSA_LOG_WARN, "TRED[chn:%d] maybe invalid alarm.\n", e->chn);
                    stop = true;
                }
                // The first matching detection decides; later ones aren't looked at.
                break;
            }
        }
        // Ends the whole batch, not only this alert. Events already written stay, and the header
        // below is still filled in.
        if (stop) break;
        uint8_t ev[TRED_EVENT_BYTES] = {};
        WKFL_wr32(ev, r->ruleId);
        WKFL_wr32(ev + 4, r->ruleType);
        WKFL_wr32(ev + 8, 1);
        WKFL_wr32(ev + 12, 1);
        WKFL_wr32(ev + 16, 1);
        WKFL_wr32(ev + 20, 1);
        WKFL_wr32(ev + 24, 1);
        WKFL_wr32(ev + 52, a[i].id);
        WKFL_wr32(ev + 56, a[i].type);
        WKFL_wr32(ev + 60, a[i].state);
        for (int k = 0; k < 4; ++k) WKFL_wr16(ev + 64 + 2 * k, static_cast<uint16_t>(a[i].box[k]));
        TRED_secAddEvent(s, ev);
        DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] Get alarm, ruleId:%d, ruleType:%d, state:%d.\n", e->chn,
                r->ruleId, r->ruleType, 1);
    }
    // Written even when no alert led to an event. The object length goes back to 0, so
    // TRED_objectPart has to run after this.
    WKFL_wr32(s->buf + TRED_SEC_ALERTS_TAKEN, 1);
    WKFL_wr32(s->buf + TRED_SEC_BODY_LEN, events(s) * TRED_EVENT_BYTES);
    WKFL_wr32(s->buf + TRED_SEC_OBJ_LEN, 0);
}

// Adds a filler event, code 7 at byte 20, when the section has no events and no object still has
// shots to come. It belongs after the steps that may add events.
void TRED_idle(TRED_ENGINE* e, TRED_SEC* s) {
    if (events(s) != 0) {
        DSP_LOG(OSA_LOG_DBG, "TRED[chn:%d] TRED_fillIdleResult event %d\n", e->chn,
                static_cast<int>(events(s)));
        return;
    }
    bool shotsDue = false;  // every object with an alarm is listed, not only up to the first due
    for (TRED_LINK* l = e->objHead.next; l != &e->objHead; l = l->next) {
        const TRED_OBJ* o = ofLk(l);
        if (o->cur == nullptr || o->cur->shot == nullptr) continue;
        if (e->printResult)
            DSP_LOG(OSA_LOG_INFO, "TRED[chn:%d] objId:%d, shotCnt %d, total %d\n", e->chn,
                    static_cast<int>(o->id), static_cast<int>(o->cur->shotCount),
                    static_cast<int>(o->cur->shot->shotCount));
        if (o->cur->shotCount < o->cur->shot->shotCount) shotsDue = true;
    }
    if (shotsDue) return;
    uint8_t ev[TRED_EVENT_BYTES] = {};
    // With no enabled rule the event keeps rule id 0 and type 1.
    WKFL_wr32(ev + 4, 1);
    for (uint32_t i = 0; i < e->rulesTotal && i < TRED_MAX_RULES; ++i)
        if (e->rules[i].enable) {
            WKFL_wr32(ev, e->rules[i].ruleId);
            WKFL_wr32(ev + 4, e->rules[i].ruleType);
            break;
        }
    WKFL_wr32(ev + 20, 7);
    TRED_secAddEvent(s, ev);
}

// Puts the detections directly behind the events. If they don't fit, nothing is written and the
// header stays as it was. Surplus detections beyond the limit are cut off.
void TRED_objectPart(TRED_SEC* s, uint32_t kind, const TRED_DET* d, uint32_t nd) {
    const uint32_t evBytes = events(s) * TRED_EVENT_BYTES;
    if (nd > TRED_MAX_DETS) nd = TRED_MAX_DETS;
    uint8_t* p = s->buf + TRED_HEAD_BYTES + evBytes;
    const uint32_t len = TRED_OBJ_HEAD_BYTES + TRED_OBJ_BYTES * nd;
    if (TRED_HEAD_BYTES + evBytes + len > s->cap) return;
    std::memset(p, 0, len);
    p[0] = static_cast<uint8_t>(kind + 64);
    WKFL_wr16(p + 2, static_cast<uint16_t>(len));
    p[4] = static_cast<uint8_t>(nd);
    // Keeps the low 13 bits and moves them to the top of a 16-bit field: 100 becomes 800, and 8192
    // wraps to 0.
    const auto c13 = [](int32_t v) {
        return static_cast<uint16_t>(static_cast<int16_t>((v & 0x1fff) << 3));
    };
    for (uint32_t i = 0; i < nd; ++i) {
        uint8_t* o = p + TRED_OBJ_HEAD_BYTES + i * TRED_OBJ_BYTES;
        o[4] = 1;
        o[8] = static_cast<uint8_t>(d[i].type == 2 ? 16 : d[i].type);
        WKFL_wr16(o + 10, 28);
        WKFL_wr32(o + 12, d[i].id);
        o[16] = static_cast<uint8_t>(d[i].state);
        o[20] = 0x84, o[21] = 16, o[22] = 0, o[23] = 1, o[24] = 0;
        const int16_t* b = d[i].box;
        // Boxes go out as centre and half size: (100, 50, 300, 150) is sent as centre (200, 100)
        // and halves (100, 50), before the packing.
        WKFL_wr16(o + 28, c13((b[0] + b[2]) / 2));
        WKFL_wr16(o + 30, c13((b[1] + b[3]) / 2));
        WKFL_wr16(o + 32, c13((b[2] - b[0]) / 2));
        WKFL_wr16(o + 34, c13((b[3] - b[1]) / 2));
    }
    WKFL_wr32(s->buf + TRED_SEC_OBJ_LEN, len);
    WKFL_wr32(s->buf + TRED_SEC_BODY_LEN, evBytes + len);
}

// True when an event in state 1 carries code 1, 3 or 6. Closing events have state 2 and the idle
// filler has code 7, so neither asks for a snapshot.
int TRED_wantsSnap(const TRED_SEC* s) {
    const uint32_t n = WKFL_rd32(s->buf + TRED_SEC_EVENTS);
    for (uint32_t i = 0; i < n && i < TRED_MAX_EVENTS; ++i) {
        const uint8_t* ev = s->buf + TRED_HEAD_BYTES + i * TRED_EVENT_BYTES;
        const uint32_t ds = WKFL_rd32(ev + 20);
        if (WKFL_rd32(ev + 24) == 1 && (ds == 1 || ds == 3 || ds == 6)) return 1;
    }
    return 0;
}

// Takes the remote side's progress report. Object, rule and shot number must all match the head of
// the list, so a late report on an earlier shot is refused. The state is only stored; linkCheck
// acts on it during the next frame.
int TRED_linkState(TRED_ENGINE* e, uint32_t objId, uint32_t ruleId, uint32_t index,
                   uint32_t state) {
    if (e->cascade != 2) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] invalid cmd:SGTS.\n", e->chn);
        return -1;
    }
    TRED_OBJ* h = TRED_locHead(e);
    if (h == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] loclist is Empty,maybe time out.\n", e->chn);
        return -1;
    }
    if (h->cur == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "TRED[chn:%d] set track state failed, pAlarmInfo is NULL.", e->chn);
        return -1;
    }
    if (h->id != objId || h->cur->rule == nullptr || h->cur->rule->ruleId != ruleId ||
        h->cur->shotCount != index) {
        DSP_LOG(OSA_LOG_ERR,
                "TRED[chn:%d] track obj doesn't exit, objId:%d, ruleId:%d, indexInGroup:%d.\n",
                e->chn, static_cast<int>(objId), static_cast<int>(ruleId), static_cast<int>(index));
        return -1;
    }
    h->cur->linkState = state;
    return 0;
}

// Finishes locating the head object: writes an event with code 6, returns to analysing and frees
// the list for the next object. Gives -1 when nothing was being located, 0 when the rule has
// noLocate set, and otherwise 1.
int TRED_located(TRED_ENGINE* e, TRED_SEC* s) {
    TRED_OBJ* h = TRED_locHead(e);
    if (h == nullptr) return -1;
    const TRED_ALARM* a = h->cur;
    uint8_t ev[TRED_EVENT_BYTES] = {};
    WKFL_wr32(ev, a != nullptr && a->rule != nullptr ? a->rule->ruleId : 0);
    WKFL_wr32(ev + 4, a != nullptr && a->rule != nullptr ? a->rule->ruleType : 0);
    WKFL_wr32(ev + 12, a != nullptr ? a->shotCount : 0);
    WKFL_wr32(ev + 20, 6);
    WKFL_wr32(ev + 24, 1);
    if (e->cascade == 2) std::memcpy(ev + 28, h->uuid, 24);
    WKFL_wr32(ev + 52, h->id);
    for (int k = 0; k < 4; ++k) WKFL_wr16(ev + 64 + 2 * k, static_cast<uint16_t>(h->box[k]));
    TRED_secAddEvent(s, ev);
    setMode(e, TRED_MODE_ANALYSE);
    unlink(&h->loc);
    return a != nullptr && a->rule != nullptr && a->rule->noLocate ? 0 : 1;
}

}  // extern "C"
