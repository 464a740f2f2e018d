// The ATC workflow, row 26 of the workflow table: a detection plug-in ("nrm") sees every frame and
// raises alarms for the user's rules; a vision-language plug-in ("vlm") re-judges the objects of
// chosen alarms and classifies them. Three threads: "thread_nrm" turns detection results into
// events and re-judge requests, "thread_vlm" turns the answers into events and link entries (what
// kind of object was seen where), "thread_linkc" ages the link table. A frame goes back to the
// channel when the last plug-in holding it gives it back. Records: workflow_atc.h.
#include "app/workflows/workflow_atc.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/path/Environment.h"

// The first variadic argument must be the format string. File and line are taken where the macro
// is used, so a helper such as releaseFrame logs its own position and not its caller's.
#define ATC_LOG(level, ...) OSA_logWriteV2((level), "libdsp-atc", __FILE__, __LINE__, __VA_ARGS__)

namespace {

// Declared ahead of its definition because setup stores its address in the second frame, while the
// table itself names setup and can only follow it.
extern const WKFL_MODULE kAtc;

constexpr uint32_t kNoMagic = 0x41544300u;  // the module checks none; the frame needs a value
// As firstValid this value turns away detection results, since nrmItem drops a frame whose number
// is below it. It stands from creation, and again from a rule change, until feed puts a real frame
// number in its place.
constexpr uint32_t kFirstInvalid = 0xffffffffu;
// Bounds the frames the plug-ins can hold together. With all 16 records in use feed gives the next
// frame straight back and returns -1.
constexpr uint32_t kFrames = 16;
constexpr uint32_t kRejudgeType = 202;    // the object type of a re-judged object, both ways
constexpr uint32_t kVerdictValue = 4097;  // the verdict attribute's word that carries a class

// Its address also serves as a mark: releaseCb and doneCb compare a frame's k with it to learn
// which of the two plug-ins is calling. The second frame must therefore keep pointing at this very
// object.
const WKFL_FRAME_CONST kVlmConst = {
    "atc", "%s_%d", kNoMagic, ATC_SLOTS, "thread_vlm", -1, "Null pointer\n", "Null pointer\n",
};

using namespace wkfl::bytes;

// One frame in the hands of the plug-ins. refs and used are guarded by refLock: feed starts a
// record with one reference for the detection plug-in, and sendRejudge adds a second for the
// vision-language one. The record has to stay at its place in the array, because recOf finds it
// again by its address.
struct FrameRec {
    uint32_t refs;
    uint8_t used;
    WKFL_FRAME_REC desc;
    zvivs_pic_v2_t image;
};

// An object as the workflow works with it: box as centre and size instead of corners, type already
// reduced by keptType. skip is set by a hide flag among the attributes and keeps the object out of
// both events and object sections.
struct Target {
    uint8_t skip;
    uint32_t id, type, subtype;
    int32_t cx, cy, w, h;
    uint32_t state;
};

// An entry of the alarm-object list. next is an index into nodes with -1 as the end, and it links
// a node either into the active chain or into the free chain, never both.
struct Node {
    AtcEventObject obj;
    // How many more listUpdate calls will show the object.
    uint32_t life;
    int32_t next;
};

// A thread with its wake-up semaphore. thr is null while no thread runs, which is what stopTask
// tests; linkc has no semaphore, as its thread wakes by time.
struct Task {
    OSA_SemHndl sem;
    OSA_ThrHndl thr;
    std::atomic<uint8_t> quit;  // set by the teardown, read on the task thread
};

// The re-judge request area.
struct Request {
    // The structures point at each other inside this one area: frameCfg to list, list to cfg, cfg
    // to rejudge, rejudge to alarm and objs, alarm to objPtrs or objs. sendRejudge zeroes the
    // whole area before it returns, so it describes a request just for the length of the
    // ProcessImageMulti call.
    zvivs_vds_per_frame_cfg_t frameCfg;
    void* list[1];
    AtcRejudgeCfg cfg;
    AtcRejudge rejudge;
    zvivs_alert_info_t alarm;
    zvivs_pub_obj_info_t* objPtrs[ATC_TARGETS_MAX];
    zvivs_pub_obj_info_t objs[ATC_TARGETS_MAX];
};

// Running counts of a result slot, kept beside it under the same index. The object section lies
// directly behind the events, so its address depends on events: once a section is open, no further
// event may be added, or the section would be looked for in the wrong place.
struct SlotAux {
    uint32_t events, objs;
    uint8_t section;
};

struct Atc {
    // Must stay the first member: the callbacks turn a pointer to this frame into an Atc pointer
    // by a plain cast.
    WKFL_FRAME f;    // the detection plug-in and the result slots
    WKFL_FRAME vlm;  // the vision-language plug-in
    // listLock guards the nodes, refLock the frame records, linkLock the link table, readyLock the
    // ready flag. Where they are needed under f.lock, f.lock is the outer one, and none of these
    // four is held while another of them is taken. Keep that order, or threads can block each
    // other.
    OSA_MutexHndl listLock, refLock, linkLock, readyLock;  // and f.lock: the rules
    FrameRec frames[kFrames];
    SlotAux aux[ATC_SLOTS];
    uint8_t enable, rulesChanged;
    AtcRuleBody iset;
    // Lowest frame number whose detection results count under the present rules; see cmdRules and
    // feed, which set it in two steps.
    uint32_t firstValid;
    uint32_t ruleNum;
    // The next three arrays run in parallel: rules[i] is built with the addresses of params[i] and
    // regions[i]. They are members, not locals, so those addresses stay good after cmdRules has
    // returned.
    zvivs_rule_cfg_t rules[ATC_RULES_MAX];
    zvivs_funcfg_iaa_object_surveillance_t params[ATC_RULES_MAX];
    zvivs_alert_region_info_t regions[ATC_RULES_MAX];
    zvivs_vds_init_cmd_t initCmd[2];
    zvivs_vds_max_obj_t initElem[2];
    // alarm-object list
    Node nodes[ATC_LIST_NODES];
    int32_t active, freeHead;
    uint32_t nodeCount, life;
    // the vision-language side
    Task tasks[2];  // nrm, vlm
    Task linkc;
    // 1 while a re-judge may be sent. sendRejudge takes it to 0, and thread_vlm raises it when it
    // comes back to wait, so one request is out at a time and the single set of pairs is enough.
    uint8_t ready;
    Request req;
    // Object id and user rule id of the request that is out. The request itself carries the fixed
    // rule ATC_VLM_RULE, so this table is the way back from an answer to the rule that asked.
    uint32_t pairs[ATC_TARGETS_MAX][2];
    uint32_t pairNum;
    zvivs_rule_cfg_t vRule;
    zvivs_funcfg_iaa_object_surveillance_t vParam;
    zvivs_alert_region_info_t vRegion;
    ATC_LINKS_T links;
    // The order of the names is fixed: debugCmd, start and printFlags each use the same five
    // positions.
    uint8_t dbg[5];  // NRM_EVT, NRM_IMG, VLM_IMG, VLM_IN, VLM_OUT
    // Working space of nrmItem for one frame's objects, refilled on each call.
    Target targets[ATC_TARGETS_MAX];
    uint32_t targetNum;
};

// Steps back from the member to the object around it, so it may only be given the vlm frame of an
// Atc.
Atc* ofVlm(WKFL_FRAME* v) {
    return reinterpret_cast<Atc*>(reinterpret_cast<uint8_t*>(v) - offsetof(Atc, vlm));
}

// The pointer leads into iset, which cmdRules overwrites, so it is good only while f.lock is held.
// If an id occurs twice the first entry wins; the count is capped so the search can't leave the
// array.
const AtcRule* storedRule(const Atc* a, uint32_t id) {
    const uint32_t n = a->iset.count < ATC_RULES_MAX ? a->iset.count : ATC_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (a->iset.rules[i].ruleId == id) return &a->iset.rules[i];
    return nullptr;
}

bool hasSubtype(const AtcRule& rule, uint32_t sub) {
    const uint32_t n = rule.subtypeNum < ATC_SUBTYPES_MAX ? rule.subtypeNum : ATC_SUBTYPES_MAX;
    for (uint32_t i = 0; i < n; ++i)
        if (rule.subtypes[i] == sub) return true;
    return false;
}

// Types 1, 2, 8 and 16 pass unchanged and the rest become 114: 5, for example, turns into 114.
uint32_t keptType(uint32_t t) {
    return (t == 1 || t == 2 || t == 8 || t == 16) ? t : 114;
}

// Hands a frame back by its number. A failure is logged and not repeated, and the callers have no
// result to check, so each frame must come here by exactly one path.
void releaseFrame(Atc* a, uint32_t seq) {
    const SubIliParam& sp = a->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, seq) != 0)
        ATC_LOG(OSA_LOG_ERR, "OpReleaseData: %u\n", seq);
}

// Turns the private pointer of an image back into its record, accepting it only if it lies inside
// the frames array and exactly at the start of an element. A null pointer, a foreign one or one
// into the middle of a record gives null.
FrameRec* recOf(Atc* a, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(a->frames);
    if (priv == nullptr || p < base || p >= base + sizeof a->frames ||
        (p - base) % sizeof(FrameRec) != 0)
        return nullptr;
    return static_cast<FrameRec*>(const_cast<void*>(priv));
}

// The frame record of a plug-in result item; null, with its line, when the item lacks its image
// or the image is not one of ours.
FrameRec* itemFrameOf(Atc* a, const zvivs_vds_result_t* it) {
    if (it == nullptr || it->image == nullptr) {
        ATC_LOG(OSA_LOG_ERR, "Null pointer: img\n");
        return nullptr;
    }
    FrameRec* fr = recOf(a, it->image->priv);
    if (fr == nullptr) ATC_LOG(OSA_LOG_ERR, "Null pointer: app_priv\n");
    return fr;
}

// Drops one reference; the last gives the frame back and the record to the pool.
void unref(Atc* a, FrameRec* r) {
    // With refs at 2, the first call leaves 1 and nothing else happens; the second reaches 0,
    // frees the record and gives the frame back.
    OSA_mutexLock(a->refLock);
    if (r->refs > 0) r->refs--;
    // Asking for used as well means a further call on a record already freed does not give its
    // frame back a second time.
    const bool last = r->refs == 0 && r->used;
    if (last) r->used = 0;
    // Copied under the lock: as soon as it is released, feed may take the record again and
    // overwrite desc with another frame.
    const uint32_t seq = r->desc.frmSeq;
    OSA_mutexUnlock(a->refLock);
    if (last) releaseFrame(a, seq);
}

// Finds a free record and starts it with the detection plug-in's reference. Returns null when none
// is free, and the caller then still owns the frame and must give it back.
FrameRec* takeRec(Atc* a) {
    OSA_mutexLock(a->refLock);
    FrameRec* out = nullptr;
    for (FrameRec& r : a->frames)
        if (!r.used) {
            r.used = 1;
            r.refs = 1;
            out = &r;
            break;
        }
    OSA_mutexUnlock(a->refLock);
    return out;
}

// ---- alarm-object list ------------------------------------------------------------------------
void listReset(Atc* a) {
    // Links all nodes into the free chain, 0 to 1 to 2 and so on, with -1 behind the last. Callers
    // hold listLock, except setup, which runs before the threads exist.
    for (uint32_t i = 0; i < ATC_LIST_NODES; ++i)
        a->nodes[i].next = i + 1 < ATC_LIST_NODES ? static_cast<int32_t>(i + 1) : -1;
    a->freeHead = 0;
    a->active = -1;
    a->nodeCount = 0;
    // A little over two seconds counted in frames: at 25 frames per second, 57.5 cut down to 57
    // passes of listUpdate.
    a->life = static_cast<uint32_t>(a->f.svcCfg.viGrpCfg.fixedFps * 2.3);
}

// The result buffer's parts: its head, its events, the object section behind them.
AtcResultHead* headOf(uint8_t* buf) {
    return reinterpret_cast<AtcResultHead*>(buf);
}
AtcEvent* eventsOf(uint8_t* buf) {
    return reinterpret_cast<AtcEvent*>(buf + ATC_HEAD_BYTES);
}
// Head, then x.events events, then the section. With two events it begins two AtcEvent sizes
// behind the head, so the count must be final before this address is used for writing.
WKFL_OBJ_HEAD* sectionOf(uint8_t* buf, const SlotAux& x) {
    return reinterpret_cast<WKFL_OBJ_HEAD*>(eventsOf(buf) + x.events);
}

// Appends one object and brings the section's length and count up to date with it, so the section
// is complete after each call. Objects beyond ATC_OBJS_MAX are dropped silently.
void addObject(uint8_t* buf, SlotAux& x, const AtcEventObject& o) {
    if (x.objs >= ATC_OBJS_MAX) return;
    WKFL_OBJ_HEAD* sec = sectionOf(buf, x);
    WKFL_OBJ* e = reinterpret_cast<WKFL_OBJ*>(sec + 1) + x.objs;
    WKFL_objStart(e, 28);
    // Type 2 is written as 16 in the section; the event itself keeps its own type.
    e->type = static_cast<uint8_t>(o.type == 2 ? 16 : o.type);
    e->id = o.id;
    e->state = static_cast<uint8_t>(o.state);
    // Centres are written times 8 and sizes times 4. The masks keep the products within 16 bits:
    // 0x1fff * 8 is 65528 and 0x3fff * 4 is 65532. A centre of 512 is stored as 4096, a width of
    // 100 as 400.
    e->box[0] = static_cast<uint16_t>((static_cast<uint32_t>(o.cx) & 0x1fffu) * 8);
    e->box[1] = static_cast<uint16_t>((static_cast<uint32_t>(o.cy) & 0x1fffu) * 8);
    e->box[2] = static_cast<uint16_t>((static_cast<uint32_t>(o.w) & 0x3fffu) * 4);
    e->box[3] = static_cast<uint16_t>((static_cast<uint32_t>(o.h) & 0x3fffu) * 4);
    x.objs++;
    sec->kind = ATC_OBJ_KIND;
    sec->length = static_cast<uint16_t>(sizeof *sec + sizeof *e * x.objs);
    sec->count = static_cast<uint8_t>(x.objs);
}

// Starts an empty section behind the events and marks it as present. Without the mark finishHead
// leaves the section out of the lengths, even if objects were written.
void openSection(uint8_t* buf, SlotAux& x) {
    WKFL_OBJ_HEAD* sec = sectionOf(buf, x);
    *sec = WKFL_OBJ_HEAD{};
    sec->kind = ATC_OBJ_KIND;
    sec->length = sizeof *sec;
    x.section = 1;
}

uint32_t sectionBytes(const SlotAux& x) {
    return static_cast<uint32_t>(sizeof(WKFL_OBJ_HEAD) + sizeof(WKFL_OBJ) * x.objs);
}

// Writes the payload length behind the head, the section's share of it, the event count and the
// frame number. It has to come after the last addObject; listUpdate therefore calls it at its end.
void finishHead(uint8_t* buf, const SlotAux& x, uint32_t seq) {
    const uint32_t secLen = x.section ? sectionBytes(x) : 0;
    *headOf(buf) = AtcResultHead{x.events * ATC_EVENT_BYTES + secLen, secLen, x.events, seq};
}

// Merges a slot with the objects of earlier alarms so that they stay visible after their event.
// Three steps run under one lock: show the listed objects, age them, then list the objects of this
// slot's own events. The new ones come last because addEventObjects has already put them in this
// slot, and they would otherwise appear twice. Both result threads call it, so both count the
// lives down.
void listUpdate(Atc* a, WKFL_SLOT* s) {
    SlotAux& x = a->aux[s->index];
    auto* buf = static_cast<uint8_t*>(s->result);
    OSA_mutexLock(a->listLock);
    if (!x.section && a->active >= 0) openSection(buf, x);
    for (int32_t n = a->active; n >= 0; n = a->nodes[n].next) addObject(buf, x, a->nodes[n].obj);
    int32_t prev = -1;
    for (int32_t n = a->active; n >= 0;) {
        Node& nd = a->nodes[n];
        // Read before the node can move to the free chain, which overwrites its next.
        const int32_t next = nd.next;
        if (nd.life > 0) nd.life--;
        // Marks the object for its last showing. With a life of 57, passes 1 to 56 show it as it
        // was, pass 56 then sets state 3, and pass 57 shows it with state 3 and removes it.
        if (nd.life == 1) nd.obj.state = 3;
        if (nd.life == 0) {
            // prev is the last node that stayed. Without one the removed node was the head, so the
            // head itself moves on.
            if (prev < 0)
                a->active = next;
            else
                a->nodes[prev].next = next;
            nd.next = a->freeHead;
            a->freeHead = n;
            a->nodeCount--;
        } else {
            prev = n;
        }
        n = next;
    }
    // When the free chain is empty the remaining events are still delivered in this slot; their
    // objects are just not shown again in later ones.
    for (uint32_t e = 0; e < x.events && a->freeHead >= 0; ++e) {
        const int32_t n = a->freeHead;
        a->freeHead = a->nodes[n].next;
        a->nodes[n].obj = eventsOf(buf)[e].obj;
        a->nodes[n].life = a->life;
        a->nodes[n].next = a->active;
        a->active = n;
        a->nodeCount++;
    }
    OSA_mutexUnlock(a->listLock);
    finishHead(buf, x, reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->frmSeq);
    // 2 means events, 1 means objects only. With neither, the flag keeps the 0 from slotTake and
    // the slot goes back to the pool instead of to the reader.
    if (x.events > 0)
        s->rztFlags = 2;
    else if (x.objs > 0)
        s->rztFlags = 1;
}

// Takes a free slot and prepares it for the frame. The frame's description is copied in, so the
// slot no longer depends on the record, which may be freed while the result still waits. Buffer
// and SlotAux are cleared together, as slots are reused and the two must agree. Returns null when
// no slot is free.
WKFL_SLOT* slotTake(Atc* a, const FrameRec* r) {
    WKFL_SLOT* s = WKFL_frameSlotTake(&a->f, 0);
    if (s == nullptr) {
        ATC_LOG(OSA_LOG_ERR, "OSA_queGet: %d\n", -1);
        return nullptr;
    }
    s->rztFlags = 0;
    s->resultLen = ATC_RESULT_SIZE;
    std::memcpy(s->desc, &r->desc, WKFL_FRAME_REC_SIZE);
    std::memset(s->result, 0, ATC_RESULT_SIZE);
    a->aux[s->index] = SlotAux{};
    return s;
}

// Ends the caller's ownership either way: the slot goes to the reader's queue, or back to the pool
// if it has nothing to report or the queue does not take it. It must not be touched afterwards.
void slotPut(Atc* a, WKFL_SLOT* s) {
    if (s->rztFlags != 0) {
        if (OSA_quePut(a->f.comm.hFrameQueFull, s, 1000) == 0) return;
        ATC_LOG(OSA_LOG_ERR, "OSA_quePut: %d\n", -1);
    }
    WKFL_frameSlotGive(&a->f, s);
}

// The events a slot hands on: each one in full with the thread's event switch on, else the frame
// and the alarm count at debug level.
void logEvents(const char* who, bool on, uint8_t* buf, const SlotAux& x, uint32_t frame,
               int32_t alerts) {
    if (!on) {
        ATC_LOG(OSA_LOG_DBG, "%s frame %u alert number %d\n", who, frame, static_cast<int>(alerts));
        return;
    }
    ATC_LOG(OSA_LOG_INFO, "========= %s Event Debug =========\n", who);
    ATC_LOG(OSA_LOG_INFO, "frame %u alert number %d events %u\n", frame, static_cast<int>(alerts),
            x.events);
    for (uint32_t e = 0; e < x.events; ++e) {
        const AtcEvent& ev = eventsOf(buf)[e];
        ATC_LOG(OSA_LOG_INFO,
                "[%u] rule %u type %u preRecord %u s object %u type %u subtype %u state %u "
                "centre (%d, %d) size %d x %d\n",
                e, ev.ruleId, ev.ruleType, ev.preRecordSec, ev.obj.id, ev.obj.type, ev.obj.subtype,
                ev.obj.state, ev.obj.cx, ev.obj.cy, ev.obj.w, ev.obj.h);
    }
}

// Asks the channel for a snapshot of the frame, by number, when the slot holds at least one event;
// object-only results ask for none.
void snapshot(Atc* a, WKFL_SLOT* s) {
    if (a->aux[s->index].events == 0) return;
    const SubIliParam& sp = a->f.param;
    const uint32_t seq = reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->frmSeq;
    ATC_LOG(OSA_LOG_INFO, "Snap: %u\n", seq);
    if (sp.OpNonRtResultHook == nullptr || sp.OpNonRtResultHook(sp.service, seq) != 0) {
        ATC_LOG(OSA_LOG_ERR, "OpNonRtResultHook\n");
        s->rztFlags = 0;
    }
}

// May only be called before openSection, because each event moves the place where the section
// starts. Events over ATC_EVENTS_MAX are dropped silently.
void addEvent(uint8_t* buf, SlotAux& x, const AtcEvent& ev) {
    if (x.events >= ATC_EVENTS_MAX) return;
    eventsOf(buf)[x.events++] = ev;
}

// Each event's object into the slot's section.
void addEventObjects(uint8_t* buf, SlotAux& x) {
    for (uint32_t e = 0; e < x.events; ++e) addObject(buf, x, eventsOf(buf)[e].obj);
}

// An event of the rule for the target: its object type mapped from its subtype.
AtcEvent eventOf(const AtcRule& rule, uint32_t pre, const Target& t) {
    // The target's subtype decides the type in the event: subtype 6 gives 48, while the default 21
    // gives 114. The type the plug-in reported is not used here.
    AtcEvent ev{};
    ev.ruleId = rule.ruleId;
    ev.ruleType = rule.type;
    ev.preRecordSec = pre;
    ev.obj = AtcEventObject{
        t.id, WKFL_atcTypeOfSubtype(t.subtype), t.subtype, 0, t.cx, t.cy, t.w, t.h, t.state, {}};
    return ev;
}

// ---- threads ----------------------------------------------------------------------------------
bool validAlarm(const zvivs_alert_info_t& al, const zvivs_iaa_func_head_t** param) {
    // param is handed out even when the alarm is refused and may then be null, so callers read it
    // only after a true result.
    const auto* p = static_cast<const zvivs_iaa_func_head_t*>(al.function_info_ptr[0]);
    *param = p;
    return al.alarm != 0 && al.function_nr == 1 && p != nullptr &&
           p->func_type == ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE;
}

void alarmTargets(const zvivs_alert_info_t& al, const zvivs_pub_obj_info_t* out[ATC_TARGETS_MAX],
                  uint32_t* n) {
    *n = 0;
    // A single object comes in obj_info[0], several in the obj_info_ext list; if both are filled
    // the single one is taken. Null entries are skipped and the list is cut at ATC_TARGETS_MAX.
    // sendRejudge fills its own alarm by the same convention.
    if (al.obj_nr == 1 && al.obj_info[0] != nullptr) {
        out[(*n)++] = al.obj_info[0];
        return;
    }
    for (int32_t i = 0; al.obj_info_ext != nullptr && i < al.obj_nr_ext && *n < ATC_TARGETS_MAX;
         ++i)
        if (al.obj_info_ext[i] != nullptr) out[(*n)++] = al.obj_info_ext[i];
}

// The attribute kinds whose flag word (1) hides their object from the results, and its byte.
struct HideFlag {
    // at is the byte offset of the flag word from the start of the attribute record.
    uint32_t kind, at;
};
constexpr HideFlag kHideFlags[] = {
    {ZVIVS_OBJ_ATTR_FACE_BOX, 68}, {58, 28}, {59, 28}, {61, 28}, {90, 20}, {104, 12}};
const HideFlag* hideFlagOf(uint32_t kind) {
    for (const HideFlag& h : kHideFlags)
        if (h.kind == kind) return &h;
    return nullptr;
}

// Builds a target from a plug-in object. Corners become centre and size: a rect of 100, 200, 300,
// 400 gives centre (200, 300) and size 200 x 200. Subtype 21 stands for "not classified" until a
// link entry or a verdict replaces it.
Target targetOf(const zvivs_pub_obj_info_t& o) {
    Target t{};
    t.id = o.id;
    t.type = keptType(static_cast<uint32_t>(o.type));
    t.subtype = 21;
    t.cx = (o.rect[0] + o.rect[2]) / 2, t.cy = (o.rect[1] + o.rect[3]) / 2;
    t.w = o.rect[2] - o.rect[0], t.h = o.rect[3] - o.rect[1];
    t.state = static_cast<uint32_t>(o.state);
    const int32_t na = o.attr_num < ZVIVS_OBJ_ATTR_MAX ? o.attr_num : ZVIVS_OBJ_ATTR_MAX;
    // Objects in state 3 or 4 skip the attribute check, so a hide flag does not suppress them.
    for (int32_t k = 0; k < na && o.state != 3 && o.state != 4; ++k) {
        const zvivs_obj_attr_t* at = o.attr_data[k];
        if (at == nullptr) continue;
        const HideFlag* h = hideFlagOf(at->attrType);
        // The record must be long enough to hold the flag word before it is read: for offset 68
        // that means at least 72 bytes.
        if (h != nullptr && at->byte_size >= h->at + 4 &&
            rd32(reinterpret_cast<const uint8_t*>(at) + h->at) == 1)
            t.skip = 1;
        else if (h == nullptr && at->attrType != ZVIVS_OBJ_ATTR_VEHICLE)
            ATC_LOG(OSA_LOG_DBG, "Invaild argument: [attr: %d]\n", static_cast<int>(at->attrType));
    }
    return t;
}

// The direct events of one alarm into the slot (and, for type-1 rules, into the second slot).
void directEvents(Atc* a, const AtcRule& rule, const zvivs_alert_info_t& al, uint8_t* bufA,
                  SlotAux& xa, uint8_t* bufB, SlotAux* xb) {
    // Runs under f.lock, as rule points into iset. Hidden objects are passed over first, then a
    // type-1 object gets its subtype from the link table, and only then are subtype list and size
    // filter applied, because the first of them needs that subtype.
    const zvivs_pub_obj_info_t* objs[ATC_TARGETS_MAX];
    uint32_t n = 0;
    alarmTargets(al, objs, &n);
    const uint32_t type = rule.type;
    for (uint32_t i = 0; i < n; ++i) {
        Target t = targetOf(*objs[i]);
        if (t.skip) continue;
        if (type == 1) {
            OSA_mutexLock(a->linkLock);
            // The match is by position and size, not by object id. For type 1 the object was
            // re-judged at its earlier alarm, and vlmItem left the answer in this table.
            const int32_t hit = WKFL_atcLinkFind(&a->links, t.cx, t.cy, t.w, t.h);
            if (hit >= 0) {
                t.subtype = a->links.e[hit].subtype;
                // The entry is used up, so one answer serves one object. Search and removal share
                // one hold of linkLock, or thread_linkc could free the index in between.
                WKFL_atcLinkRemove(&a->links, hit);
            }
            OSA_mutexUnlock(a->linkLock);
        }
        // Without a link entry the subtype is still 21, so the object passes only if the rule
        // lists 21.
        if (!hasSubtype(rule, t.subtype) || WKFL_atcSizeFiltered(&rule.filter, t.w, t.h)) continue;
        // The recording has to reach back over the time the object stood still: a minStaticSec of
        // 30 gives 35 seconds.
        const AtcEvent ev = eventOf(rule, rule.minStaticSec + 5, t);
        addEvent(bufA, xa, ev);
        // Type-2 events go into the first slot alone. The second is delivered when a re-judge went
        // out, and then the answer reports them.
        if (type == 1 && xb != nullptr) addEvent(bufB, *xb, ev);
    }
}

// Builds and sends the re-judge request for the listed alarms; true when it went out.
bool sendRejudge(Atc* a, const zvivs_vds_result_t* item, FrameRec* fr,
                 const zvivs_alert_info_t* const* list, uint32_t listNum) {
    // Tests and claims ready in one hold of the lock. If an earlier request is still out the
    // function returns false at once and the caller falls back to its direct events.
    OSA_mutexLock(a->readyLock);
    const bool ready = a->ready != 0;
    a->ready = 0;
    OSA_mutexUnlock(a->readyLock);
    if (!ready) return false;
    Request& q = a->req;
    std::memset(&q, 0, sizeof q);
    // The pairs can be rewritten here because thread_vlm raises ready only after it has finished
    // with the previous answer.
    a->pairNum = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < listNum; ++i) {
        const zvivs_pub_obj_info_t* objs[ATC_TARGETS_MAX];
        uint32_t k = 0;
        alarmTargets(*list[i], objs, &k);
        if (k == 0) ATC_LOG(OSA_LOG_WARN, "No valid targets\n");
        // n runs on over all alarms, so ATC_TARGETS_MAX limits the request as a whole and not each
        // alarm.
        for (uint32_t j = 0; j < k && n < ATC_TARGETS_MAX; ++j, ++n) {
            // A copy, because type and attribute count are changed for the request and the
            // detection result must stay as the plug-in delivered it.
            q.objs[n] = *objs[j];
            q.objs[n].type = kRejudgeType;
            q.objs[n].attr_num = 0;
            q.objPtrs[n] = &q.objs[n];
            a->pairs[n][0] = objs[j]->id;
            a->pairs[n][1] = list[i]->rule != nullptr ? list[i]->rule->rule_id : 0;
            a->pairNum = n + 1;
        }
    }
    bool sent = false;
    if (n == 0) {
        ATC_LOG(OSA_LOG_ERR, "Fatal error: parameter mismatch\n");
    } else {
        q.frameCfg.type = ZVIVS_PFC_KIND_OBJECTS;
        q.list[0] = &q.cfg;
        q.frameCfg.in_alg_results = q.list;
        q.frameCfg.in_alg_result_nr = 1;
        q.cfg.byte_size = sizeof q.cfg;
        q.cfg.type = ATC_REJUDGE_CFG_TYPE;
        q.cfg.rejudge = &q.rejudge;
        // One alarm and n objects: the same objects are reachable through the alarm and directly
        // through objs.
        q.rejudge = AtcRejudge{sizeof q.rejudge, 1, &q.alarm, 1, n, q.objs, {}};
        q.alarm.word0 = sizeof q.alarm;
        q.alarm.alarm = 1;
        if (n == 1) {
            q.alarm.obj_nr = 1;
            q.alarm.obj_info[0] = &q.objs[0];
        } else {
            q.alarm.obj_nr_ext = static_cast<int32_t>(n);
            q.alarm.obj_info_ext = q.objPtrs;
        }
        // Each request runs under the one fixed rule built by start. vlmItem turns away answers
        // that carry another rule id.
        q.alarm.rule = &a->vRule;
        q.alarm.function_nr = 1;
        q.alarm.function_info_ptr[0] = &a->vParam;
        // the detection result's image record, with the request as its per-frame configuration
        zvivs_pic_v2_t img = *item->image;
        // Only the local copy of the image record gets the request attached; the image in the
        // detection result is left alone.
        img.per_frame_cfg = &q.frameCfg;
        OSA_mutexLock(a->refLock);
        // Counted before the call, since releaseCb may run as soon as the plug-in has the image.
        // Counted later, the last reference could already be gone and the frame given back while
        // it is in use.
        fr->refs++;
        OSA_mutexUnlock(a->refLock);
        // Restarts the clock for the vision-language plug-in: vlmItem measures the answer time
        // from here. The slots already taken for this frame keep the earlier time in their own
        // copies.
        fr->desc.timeStamp = OSA_getTimeOfJiffies();
        zvivs_pic_v2_t* l[1] = {&img};
        ivs_handle_t* h = a->vlm.handle;
        const int st = h->ProcessImageMulti(h, 1, l, nullptr);
        if (st == 0) {
            sent = true;
        } else {
            ATC_LOG(OSA_LOG_ERR, "ProcessImageMulti: %d\n", st);
            // Takes back the reference added above, as a refused image will not come back through
            // releaseCb.
            unref(a, fr);
        }
    }
    if (!sent) {
        // No answer will arrive to wake thread_vlm, so the claim has to be undone here or no
        // further re-judge could be sent. After a successful call ready stays 0 until the answer
        // has been handled.
        OSA_mutexLock(a->readyLock);
        a->ready = 1;
        OSA_mutexUnlock(a->readyLock);
    }
    std::memset(&q, 0, sizeof q);
    return sent;
}

// Turns one detection result into one delivered slot. Two versions are built because it is not
// known until sendRejudge returns which is right: the first slot holds all direct events, for when
// no re-judge went out; the second only those of type-1 rules, for when the type-2 objects will be
// reported by the answer. The caller holds f.lock, so the rules can't change in between.
void nrmItem(Atc* a, const zvivs_vds_result_t* item, FrameRec* fr) {
    // Drops results of frames that were fed under earlier rules: with firstValid at 120, frame 118
    // is turned away and 120 is used.
    if (fr->desc.frmSeq < a->firstValid) {
        ATC_LOG(OSA_LOG_WARN, "Rst(%d) [c: %u; r: %u]\n", -1, fr->desc.frmSeq, a->firstValid);
        return;
    }
    WKFL_SLOT* sa = slotTake(a, fr);
    WKFL_SLOT* sb = sa != nullptr ? slotTake(a, fr) : nullptr;
    if (sb == nullptr) {
        ATC_LOG(OSA_LOG_ERR, "rst_buf_get\n");
        if (sa != nullptr) WKFL_frameSlotGive(&a->f, sa);
        return;
    }
    auto* ba = static_cast<uint8_t*>(sa->result);
    auto* bb = static_cast<uint8_t*>(sb->result);
    SlotAux &xa = a->aux[sa->index], &xb = a->aux[sb->index];
    a->targetNum = 0;
    for (int32_t i = 0;
         item->obj_ptr != nullptr && i < item->obj_nr && a->targetNum < ATC_TARGETS_MAX; ++i)
        a->targets[a->targetNum++] = targetOf(item->obj_ptr[i]);
    const zvivs_alert_info_t* rejudge[ATC_TARGETS_MAX];
    uint32_t rn = 0;
    const int32_t alerts = item->alert_info_ptr != nullptr ? item->alert_nr : 0;
    ATC_LOG(OSA_LOG_DBG, "Alg alert number: %d\n", static_cast<int>(alerts));
    for (int32_t i = 0; i < alerts; ++i) {
        const zvivs_alert_info_t& al = item->alert_info_ptr[i];
        const zvivs_iaa_func_head_t* param = nullptr;
        if (!validAlarm(al, &param) || al.rule == nullptr) {
            ATC_LOG(OSA_LOG_WARN, "[Idx: %d] Invalid alarm\n", static_cast<int>(i));
            continue;
        }
        const AtcRule* rule = storedRule(a, al.rule->rule_id);
        if (rule == nullptr) {
            ATC_LOG(OSA_LOG_WARN, "[Idx: %d] Invalid rule id: %u\n", static_cast<int>(i),
                    al.rule->rule_id);
            continue;
        }
        const uint32_t type = rule->type, status = param->status;
        bool direct = false, judge = false;
        // A type-1 rule alarms in two stages: status 2048 asks the vision-language plug-in early,
        // status 4096 raises the event with the stored answer. cmdRules subscribes to both by the
        // sum 6144.
        if (type == 1) {
            if (status == 2048)
                judge = true;
            else if (status == 4096)
                direct = true;
            else
                ATC_LOG(OSA_LOG_WARN, "Invalid argument: [alarm_status: %d]\n",
                        static_cast<int>(status));
        } else if (type == 2) {
            // A type-2 rule has one stage. The event is prepared and the re-judge requested at
            // once, and only one of the two ends up reported.
            direct = judge = true;
        } else {
            ATC_LOG(OSA_LOG_WARN, "Invalid argument: [rule type: %d]\n", static_cast<int>(type));
        }
        // These pointers lead into the plug-in's result and hold until ReleaseResults, which
        // nrmThread calls after this function.
        if (judge && rn < ATC_TARGETS_MAX) rejudge[rn++] = &al;
        if (direct) directEvents(a, *rule, al, ba, xa, bb, &xb);
    }
    // All events are in by now, so the section's place is fixed.
    openSection(ba, xa);
    for (uint32_t i = 0; i < a->targetNum; ++i) {
        const Target& t = a->targets[i];
        if (t.skip) continue;
        addObject(ba, xa,
                  AtcEventObject{t.id, t.type, t.subtype, 0, t.cx, t.cy, t.w, t.h, t.state, {}});
    }
    // B's object section is A's targets, behind B's own events
    openSection(bb, xb);
    // Copied head and all, to a different offset, since the two slots may hold different numbers
    // of events. The event objects are added only afterwards, to each slot its own.
    std::memcpy(sectionOf(bb, xb), sectionOf(ba, xa), sectionBytes(xa));
    xb.objs = xa.objs;
    addEventObjects(ba, xa);
    addEventObjects(bb, xb);
    const bool sent = rn > 0 && sendRejudge(a, item, fr, rejudge, rn);
    WKFL_SLOT* out = sent ? sb : sa;
    // The unused slot goes back before the other is delivered, so each result leaves with exactly
    // one slot taken.
    WKFL_frameSlotGive(&a->f, sent ? sa : sb);
    logEvents("Nrm", a->dbg[0] != 0, static_cast<uint8_t*>(out->result), a->aux[out->index],
              fr->desc.frmSeq, item->alert_nr);
    snapshot(a, out);
    // Must precede slotPut: once queued, the slot belongs to the reader.
    listUpdate(a, out);
    slotPut(a, out);
}

// Sleeps until doneCb posts, then fetches, handles and releases one batch of results. Frames
// themselves come back separately, through releaseCb.
int nrmThread(void* arg) {
    auto* a = static_cast<Atc*>(arg);
    ivs_handle_t* h = a->f.handle;
    while (!a->tasks[0].quit) {
        if (OSA_semPend(a->tasks[0].sem, OSA_TIMEOUT_FOREVER) != 0) continue;
        // stopTask wakes the thread by the same semaphore, so quit is looked at again before the
        // plug-in is called.
        if (a->tasks[0].quit) break;
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            ATC_LOG(OSA_LOG_ERR, "GetResults: %d\n", st);
            continue;
        }
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            FrameRec* fr = itemFrameOf(a, it);
            // Ends the batch but not the pass: the results are still released below.
            if (fr == nullptr) break;
            if (a->dbg[1])
                ATC_LOG(
                    OSA_LOG_INFO, "Nrm algorithm processing time: %llu ms\n",
                    static_cast<unsigned long long>(OSA_getTimeOfJiffies() - fr->desc.timeStamp));
            // Held for a whole item, so a result is judged by one set of rules. It also makes the
            // thread wait until feed has settled firstValid for the frame.
            OSA_mutexLock(a->f.lock);
            nrmItem(a, it, fr);
            OSA_mutexUnlock(a->f.lock);
        }
        // Only after the last item, as nrmItem reads objects and alarms in the plug-in's own
        // memory.
        if (nums > 0 && (st = h->ReleaseResults(h, nums, items)) != 0)
            ATC_LOG(OSA_LOG_ERR, "ReleaseResults: %d\n", st);
    }
    return 0;
}

// Turns an answer into link entries and, for type-2 rules, into events. Unlike nrmItem it does not
// compare frame numbers: an answer for a rule that has since gone is dropped when storedRule finds
// nothing.
void vlmItem(Atc* a, const zvivs_vds_result_t* item, FrameRec* fr) {
    WKFL_SLOT* s = slotTake(a, fr);
    if (s == nullptr) return;
    auto* buf = static_cast<uint8_t*>(s->result);
    SlotAux& x = a->aux[s->index];
    const uint64_t now = OSA_getTimeOfJiffies();
    // Seconds the answer took, rounded down plus one, so never less than one: 3400 ms gives 4.
    const uint32_t d = static_cast<uint32_t>((now - fr->desc.timeStamp) / 1000 + 1);
    if (item->alert_info_ptr != nullptr && item->alert_nr > 0) {
        // Only the first alarm is read, as a request carries just one.
        const zvivs_alert_info_t& al = item->alert_info_ptr[0];
        const zvivs_iaa_func_head_t* param = nullptr;
        if (!validAlarm(al, &param) || al.rule == nullptr) {
            ATC_LOG(OSA_LOG_WARN, "Invalid alarm\n");
        } else if (al.rule->rule_id != ATC_VLM_RULE) {
            ATC_LOG(OSA_LOG_WARN, "Invalid argument: [rule id: %d]\n",
                    static_cast<int>(al.rule->rule_id));
        } else {
            const zvivs_pub_obj_info_t* objs[ATC_TARGETS_MAX];
            uint32_t n = 0;
            alarmTargets(al, objs, &n);
            for (uint32_t i = 0; i < n; ++i) {
                const zvivs_pub_obj_info_t& o = *objs[i];
                uint32_t ruleId = 0;
                bool found = false;
                // The search does not stop at a hit, so if an id was paired twice the later pair
                // wins.
                for (uint32_t p = 0; p < a->pairNum; ++p)
                    if (a->pairs[p][0] == o.id) ruleId = a->pairs[p][1], found = true;
                if (!found) {
                    ATC_LOG(OSA_LOG_WARN, "Fail to match, id: %d\n", static_cast<int>(o.id));
                    continue;
                }
                // A copy, so that f.lock is held only for the lookup; the pointer itself would not
                // outlast it. r is compared with null after the unlock but no longer followed.
                AtcRule rule;
                OSA_mutexLock(a->f.lock);
                const AtcRule* r = storedRule(a, ruleId);
                if (r != nullptr) rule = *r;
                OSA_mutexUnlock(a->f.lock);
                if (r == nullptr) continue;
                Target t = targetOf(o);
                const auto* at = o.attr_num > 0
                                     ? reinterpret_cast<const zvivs_attr_verdict_t*>(o.attr_data[0])
                                     : nullptr;
                if (at != nullptr && at->attrType == ZVIVS_OBJ_ATTR_VERDICT &&
                    at->value == kVerdictValue) {
                    const auto* val = static_cast<const zvivs_verdict_data_t*>(at->data);
                    if (val != nullptr) {
                        // An unexpected class is only logged; its sub_type is still translated.
                        // Without a verdict the subtype stays 21.
                        if (val->cls != kRejudgeType)
                            ATC_LOG(OSA_LOG_WARN, "Alg obj type: %d\n", static_cast<int>(val->cls));
                        t.subtype = WKFL_atcSubtypeOfClass(val->sub_type);
                    }
                } else {
                    ATC_LOG(OSA_LOG_WARN, "Null attribute\n");
                }
                OSA_mutexLock(a->linkLock);
                // Entered for both rule types and ahead of the subtype and size checks, so the
                // table also holds objects that bring no event here.
                WKFL_atcLinkEnter(&a->links, t.subtype, t.cx, t.cy, t.w, t.h, now);
                OSA_mutexUnlock(a->linkLock);
                // The event of a type-1 rule is raised by its status-4096 alarm, where
                // directEvents picks up the entry just made. An event here would be one too many.
                if (rule.type == 1) continue;
                if (!hasSubtype(rule, t.subtype) || WKFL_atcSizeFiltered(&rule.filter, t.w, t.h))
                    continue;
                // The answer time is added to the look-back: 30 seconds of standing still and an
                // answer after 3400 ms give 30 + 4 + 5 = 39.
                addEvent(buf, x, eventOf(rule, rule.minStaticSec + d + 5, t));
            }
        }
    }
    openSection(buf, x);
    addEventObjects(buf, x);
    logEvents("Vlm", a->dbg[4] != 0, buf, x, fr->desc.frmSeq, item->alert_nr);
    snapshot(a, s);
    listUpdate(a, s);
    if (s->rztFlags != 0 && OSA_quePut(a->f.comm.hFrameQueFull, s, 1000) == 0) return;
    if (s->rztFlags != 0) ATC_LOG(OSA_LOG_ERR, "rst_buf_put\n");
    WKFL_frameSlotGive(&a->f, s);
}

// The counterpart of nrmThread for the second plug-in. It calls vlmItem without f.lock, which
// vlmItem takes for itself around the rule lookup.
int vlmThread(void* arg) {
    auto* a = static_cast<Atc*>(arg);
    ivs_handle_t* h = a->vlm.handle;
    while (!a->tasks[1].quit) {
        OSA_mutexLock(a->readyLock);
        // Raised at the head of the loop, after the answer before has been handled and its pairs
        // are no longer read. A failed GetResults also comes by here, so it does not block later
        // requests.
        a->ready = 1;
        OSA_mutexUnlock(a->readyLock);
        if (OSA_semPend(a->tasks[1].sem, OSA_TIMEOUT_FOREVER) != 0) continue;
        if (a->tasks[1].quit) break;
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        if (h->GetResults(h, &nums, &items) != 0) continue;
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            FrameRec* fr = itemFrameOf(a, it);
            if (fr == nullptr) break;
            if (a->dbg[2])
                ATC_LOG(
                    OSA_LOG_INFO, "Vlm algorithm processing time: %llu ms\n",
                    static_cast<unsigned long long>(OSA_getTimeOfJiffies() - fr->desc.timeStamp));
            vlmItem(a, it, fr);
        }
        if (nums > 0) h->ReleaseResults(h, nums, items);
    }
    return 0;
}

// Ages the table every 24 seconds but sleeps one second at a time, so that quit is noticed within
// about a second. An entry can therefore outlive ATC_LINK_MAX_AGE_MS by up to that interval.
int linkcThread(void* arg) {
    auto* a = static_cast<Atc*>(arg);
    uint32_t seconds = 0;
    while (!a->linkc.quit) {
        OSA_msleep(1000);
        if (++seconds < 24) continue;
        seconds = 0;
        OSA_mutexLock(a->linkLock);
        ATC_LOG(OSA_LOG_DBG, "Link top: %d\n", static_cast<int>(a->links.freeNum));
        WKFL_atcLinkAge(&a->links, OSA_getTimeOfJiffies(), ATC_LINK_MAX_AGE_MS);
        OSA_mutexUnlock(a->linkLock);
    }
    return 0;
}

// ---- callbacks --------------------------------------------------------------------------------
int32_t releaseCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    if (user == nullptr || images == nullptr) {
        ATC_LOG(OSA_LOG_ERR, "Null pointer\n");
        return -1;
    }
    auto* fw = static_cast<WKFL_FRAME*>(user);
    // The two plug-ins are registered with different frames of the same Atc, so the way back to it
    // differs: by offset for the second, by cast for the first.
    Atc* a = fw->k == &kVlmConst ? ofVlm(fw) : reinterpret_cast<Atc*>(fw);
    for (int32_t i = 0; i < count; ++i) {
        // Images whose private pointer is not one of the records are passed over, and the rest of
        // the list is still handled.
        FrameRec* r = images[i] != nullptr ? recOf(a, images[i]->priv) : nullptr;
        if (r != nullptr) unref(a, r);
    }
    return 0;
}

// Runs on the plug-in's call and does no more than wake the right thread; results are fetched
// there and not inside the callback.
int32_t doneCb(void* user) {
    auto* fw = static_cast<WKFL_FRAME*>(user);
    if (fw == nullptr) {
        ATC_LOG(OSA_LOG_ERR, "Null pointer\n");
        return -1;
    }
    const bool isVlm = fw->k == &kVlmConst;
    Atc* a = isVlm ? ofVlm(fw) : reinterpret_cast<Atc*>(fw);
    const int st = OSA_semPost(a->tasks[isVlm ? 1 : 0].sem);
    if (st != 0) ATC_LOG(OSA_LOG_ERR, "OSA_semPost: %d\n", st);
    return st;
}

// ---- configuration ----------------------------------------------------------------------------

// A plug-in record's 32-bit word at a byte offset (the records are logged as the plug-in reads
// them).
uint32_t wordAt(const void* rec, size_t at) {
    // memcpy, as the offset is counted in bytes and need not suit the alignment or declared type
    // of the record.
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + at, 4);
    return v;
}

void logPolyline(const char* what, uint32_t i, const zvivs_polyline_t& r) {
    // The log shows the count as given but prints no more points than the array holds.
    const uint32_t n =
        r.point_num < ZVIVS_POLYLINE_MAX_POINTS ? r.point_num : ZVIVS_POLYLINE_MAX_POINTS;
    ATC_LOG(OSA_LOG_INFO, "%s[%u] points: %u\n", what, i, r.point_num);
    for (uint32_t p = 0; p < n; ++p)
        ATC_LOG(OSA_LOG_INFO, "%s[%u] point[%u]: (%d, %d)\n", what, i, p,
                static_cast<int>(r.points[p].x), static_cast<int>(r.points[p].y));
}

// The rules as the message gave them.
void logIsetPrivate(const AtcRuleBody& body, uint32_t n) {
    ATC_LOG(OSA_LOG_INFO, "Iset private\n");
    ATC_LOG(OSA_LOG_INFO, "rule num: %u\n", n);
    for (uint32_t i = 0; i < n; ++i) {
        const AtcRule& r = body.rules[i];
        const uint32_t sn = r.subtypeNum < ATC_SUBTYPES_MAX ? r.subtypeNum : ATC_SUBTYPES_MAX;
        ATC_LOG(OSA_LOG_INFO, "rule[%u] id: %u, subtype num: %u\n", i, r.ruleId, r.subtypeNum);
        for (uint32_t k = 0; k < sn; ++k)
            ATC_LOG(OSA_LOG_INFO, "rule[%u] subtype[%u]: %u\n", i, k, r.subtypes[k]);
        const uint8_t* f = reinterpret_cast<const uint8_t*>(&r.filter);
        // Each 4-byte copy fills both 16-bit halves, first width, then height.
        uint16_t mins[2], maxs[2];
        std::memcpy(mins, f + 116, 4);
        std::memcpy(maxs, f + 120, 4);
        ATC_LOG(OSA_LOG_INFO,
                "rule[%u] size filter mode: %u, method: %u, combine: %u, min: %ux%u, max: %ux%u, "
                "area: %u-%u\n",
                i, wordAt(f, 0), wordAt(f, 108), wordAt(f, 112), mins[0], mins[1], maxs[0], maxs[1],
                wordAt(f, 124), wordAt(f, 128));
    }
}

// Replaces all rules. Lengths and point counts are checked first, while nothing has been changed;
// then the old state is cleared, the plug-in's records are built from the stored body and handed
// over in one call.
int cmdRules(Atc* a, const uint8_t* b, uint32_t len) {
    if (len < offsetof(AtcRuleBody, rules)) return -1;
    const uint32_t n = wkfl::bodyOf<uint32_t>(b, len);
    // The product may wrap for an absurd n, which does no harm: n is compared with ATC_RULES_MAX
    // before the length is.
    const uint32_t used = static_cast<uint32_t>(offsetof(AtcRuleBody, rules) + n * sizeof(AtcRule));
    if (n > ATC_RULES_MAX || len < used) {
        ATC_LOG(OSA_LOG_ERR, "Invalid argument: [rule num: %u, body %u]\n", n, len);
        return -1;  // the plug-in and the workflow keep the old rules
    }
    const auto* rules = b + offsetof(AtcRuleBody, rules);
    // A pass of its own over all rules, so that a bad count in the last one is found before the
    // first has replaced anything.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t points =
            wkfl::bodyOf<AtcRule>(rules + i * sizeof(AtcRule), sizeof(AtcRule)).region.point_num;
        if (points > ZVIVS_POLYLINE_MAX_POINTS) {
            ATC_LOG(OSA_LOG_ERR, "Invalid argument: [points: %u]\n", points);
            return -1;
        }
    }
    std::memset(a->rules, 0, sizeof a->rules);
    std::memset(a->params, 0, sizeof a->params);
    std::memset(a->regions, 0, sizeof a->regions);
    a->iset = AtcRuleBody{};
    a->rulesChanged = 0;
    // From here until feed has sent a frame under the new rules, detection results are dropped:
    // they were made with the old ones.
    a->firstValid = kFirstInvalid;
    a->ruleNum = 0;
    OSA_mutexLock(a->listLock);
    // Objects and classified places of alarms under the old rules must not appear in, or lend a
    // subtype to, events of the new ones.
    listReset(a);
    OSA_mutexUnlock(a->listLock);
    OSA_mutexLock(a->linkLock);
    WKFL_atcLinksClear(&a->links);
    OSA_mutexUnlock(a->linkLock);
    // Only the bytes in use are copied; the remaining rules stay zero from the reset above.
    std::memcpy(&a->iset, b, used);
    for (uint32_t i = 0; i < n; ++i) {
        const AtcRule& r = a->iset.rules[i];
        if (r.type != 1 && r.type != 2) {
            ATC_LOG(OSA_LOG_ERR, "Invalid argument: [type: %d]\n", static_cast<int>(r.type));
            return -1;
        }
        zvivs_funcfg_iaa_object_surveillance_t& param = a->params[i];
        WKFL_frameRegion(&a->regions[i], &r.region);
        // The last value selects the alarm stages: 6144 is 4096 + 2048, the two statuses nrmItem
        // expects of a type-1 rule, while type 2 gets 2048 alone.
        param.head = {sizeof param, ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE,
                      static_cast<int32_t>(r.ruleId), static_cast<int32_t>(r.enable),
                      r.type == 1 ? 6144u : 2048u};
        param.iaa_type = 1;
        // A filter in mode 1 is kept from the plug-in, whose record stays zero there, and is
        // applied by WKFL_atcSizeFiltered in this workflow. The other modes are left to the
        // plug-in.
        if (r.filter.mode != 1)
            std::memcpy(&param.size_filter, &r.filter, sizeof param.size_filter);
        param.thresh_sec = static_cast<int32_t>(r.minStaticSec);
        param.repeat_sec = static_cast<int32_t>(r.repeatSec);
        param.sensity = static_cast<int32_t>(r.sensitivity);
        param.rel_human = static_cast<int32_t>(r.relHuman);
        WKFL_frameRule(&a->rules[i], r.ruleId, 1, r.enable, &a->regions[i], &param);
        a->ruleNum++;
    }
    logIsetPrivate(a->iset, n);
    ATC_LOG(OSA_LOG_INFO, "Iset algorithm\n");
    for (uint32_t i = 0; i < a->ruleNum; ++i) {
        const AtcRule& r = a->iset.rules[i];
        const void* p = &a->params[i];
        ATC_LOG(OSA_LOG_INFO, "rule id: %u, type: %u, enable: %u, region points: %u\n", r.ruleId,
                r.type, r.enable, r.region.point_num);
        ATC_LOG(OSA_LOG_INFO,
                "func type: 0x%x, alarm status: %u, obj type: %u, filter mode: %u, static: %u, "
                "repeat: %u, sensitivity: %u, rel human: %u\n",
                wordAt(p, 4), wordAt(p, 16), wordAt(p, 20), wordAt(p, 24), wordAt(p, 164),
                wordAt(p, 168), wordAt(p, 172), wordAt(p, 224));
    }
    ivs_handle_t* h = a->f.handle;
    const int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(a->ruleNum), a->rules);
    if (st != 0) {
        ATC_LOG(OSA_LOG_ERR, "UpdateRuleInfo: %d\n", st);
        return -1;
    }
    // Tells feed that the next frame the plug-in accepts is the first one under these rules.
    a->rulesChanged = 1;
    return 0;
}

int setFormat(Atc* a) {
    const int st = WKFL_frameSetSvcFormat(&a->f);
    if (st != 0) ATC_LOG(OSA_LOG_ERR, "video_fmt_set: %d\n", st);
    return st;
}

// Carries out one command; the body follows the header directly. Each case checks the body length
// for itself, and an unknown tag is logged and refused.
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* a = wkfl::as<Atc>(f);
    const auto* b = reinterpret_cast<const uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (len < 4) return -1;
            a->enable = wkfl::bodyOf<uint32_t>(b, len) != 0;
            const SubIliParam& sp = a->f.param;
            // A channel without OpControl counts as a failure. The enable flag is already changed
            // by then, and feed goes by that flag.
            const int st = sp.OpControl != nullptr
                               ? sp.OpControl(sp.service, a->enable ? SI_CTRL_START : SI_CTRL_PAUSE)
                               : -1;
            ATC_LOG(OSA_LOG_INFO, "%s: %s yuv\n", "video_state_set", a->enable ? "start" : "stop");
            ATC_LOG(OSA_LOG_INFO, "Iven enable: %d\n", a->enable);
            return st == 0 ? 0 : -1;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (len < sizeof(AtcFormatBody)) return -1;
            const auto body = wkfl::bodyOf<AtcFormatBody>(b, len);
            ANLS_DATA_FMT& fm = a->f.svcCfg.viGrpCfg.fmt[0];
            fm.imgWidth = static_cast<uint16_t>(body.width & 0xffff);
            fm.imgHeight = static_cast<uint16_t>(body.height & 0xffff);
            if (setFormat(a) != 0) return -1;
            OSA_mutexLock(a->listLock);
            // Starts the list afresh for the new format; the life of its entries is computed anew
            // as well.
            listReset(a);
            OSA_mutexUnlock(a->listLock);
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'N'): {
            // the plug-in reads both region lists whole
            const auto body = wkfl::bodyOf<AtcModuleBody>(b, len);
            if (len < offsetof(AtcModuleBody, reserved2500) || body.detect.num > ATC_REGIONS_MAX ||
                body.masks.num > ATC_REGIONS_MAX) {
                ATC_LOG(OSA_LOG_ERR, "cmd_iscn: body %u refused\n", len);
                return -1;
            }
            for (uint32_t i = 0; i < body.detect.num; ++i)
                logPolyline("Iscn Detect", i, body.detect.regions[i]);
            for (uint32_t i = 0; i < body.masks.num; ++i)
                logPolyline("Iscn Mask", i, body.masks.regions[i]);
            WKFL_REGION_FILTER rf;
            WKFL_frameRegionFilter(&rf, &body.detect, &body.masks);
            // A failed region filter does not keep the sensitivity from being set; the command
            // then still returns -1.
            const int rc = WKFL_frameAlgCmd(a->f.handle, &rf);
            if (rc != 0) ATC_LOG(OSA_LOG_ERR, "cmd_iscn_rgn_filter\n");
            AtcSensCmd sens{};
            WKFL_frameAlgHead(&sens, sizeof sens, 0x200d);
            sens.sensitivity = body.sensitivity;
            const int st = WKFL_frameAlgCmd(a->f.handle, &sens);
            if (st != 0) {
                ATC_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: %d\n", st);
                ATC_LOG(OSA_LOG_ERR, "cmd_iscn_sensitivity\n");
                return -1;
            }
            return rc == 0 ? 0 : -1;
        }
        case IVF_TAG('I', 'S', 'E', 'T'):
            return cmdRules(a, b, len);
        default: {
            // Four characters of the tag and the terminator.
            char t[5];
            WKFL_frameTagText(hdr->tag, t);
            ATC_LOG(OSA_LOG_ERR, "Cmd: %s\n", t);
            return -1;
        }
    }
}

// The five debug switches, as creation prints them and every console command after it.
void printFlags(const Atc* a) {
    static const char kRule[] = "========================================\n";
    ATC_LOG(OSA_LOG_INFO, "%s", kRule);
    ATC_LOG(OSA_LOG_INFO, "Atc dsp debug environment:\n");
    ATC_LOG(OSA_LOG_INFO, "%s", kRule);
    ATC_LOG(OSA_LOG_INFO, "\tNRM_EVT: %d\n", a->dbg[0]);
    ATC_LOG(OSA_LOG_INFO, "\tNRM_IMG: %d\n", a->dbg[1]);
    ATC_LOG(OSA_LOG_INFO, "\tVLM_IMG: %d\n", a->dbg[2]);
    ATC_LOG(OSA_LOG_INFO, "\tVLM_IN: %d\n", a->dbg[3]);
    ATC_LOG(OSA_LOG_INFO, "\tVLM_OUT: %d\n", a->dbg[4]);
}

int debugCmd(int argc, char** argv, void* user) {
    auto* a = static_cast<Atc*>(user);
    if (a == nullptr || argv == nullptr) return -1;
    // All arguments are checked up front, since the rest compares them as strings or passes them
    // on to a plug-in.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    static const char* const kNames[5] = {"nrm_evt", "nrm_img", "vlm_img", "vlm_in", "vlm_out"};
    int rc = 0;
    if (argc >= 1 && std::strcmp(argv[0], "print") == 0) {
        rc = -1;
        // Flips the named switch. rc stays -1 when the name is absent or unknown, as then no entry
        // matches.
        for (int i = 0; i < 5 && argc >= 2; ++i)
            if (std::strcmp(argv[1], kNames[i]) == 0) a->dbg[i] = !a->dbg[i], rc = 0;
        if (rc != 0) ATC_LOG(OSA_LOG_ERR, "Invalid argument: %s\n", argc >= 2 ? argv[1] : "");
    } else if (argc >= 1 &&
               (std::strcmp(argv[0], "alg_nrm") == 0 || std::strcmp(argv[0], "alg_vlm") == 0)) {
        // The fifth character tells the two words apart: 'n' in alg_nrm, 'v' in alg_vlm.
        const bool v = argv[0][4] == 'v';
        ivs_handle_t* h = v ? a->vlm.handle : a->f.handle;
        // Debug is the one plug-in entry here that kNeeds does not require, hence the null test.
        // The command word itself is not passed on.
        if (h->common.Debug == nullptr || h->common.Debug(&h->common, argc - 1, argv + 1) != 0) {
            ATC_LOG(OSA_LOG_ERR, v ? "Vlm Debug\n" : "Nrm Debug\n");
            rc = -1;
        }
    } else {
        ATC_LOG(OSA_LOG_INFO, "Command:\n");
        ATC_LOG(OSA_LOG_INFO, "print nrm_evt|nrm_img|vlm_img|vlm_in|vlm_out\n");
        ATC_LOG(OSA_LOG_INFO, "alg_nrm\n");
        ATC_LOG(OSA_LOG_INFO, "alg_vlm\n");
    }
    printFlags(a);
    return rc;
}

// ---- bring-up and teardown --------------------------------------------------------------------
// The second plug-in's frame, the first format, the locks and the lists.
int setup(WKFL_FRAME* f) {
    auto* a = wkfl::as<Atc>(f);
    // The second frame gets the first one's parameters, channel and configuration, so both
    // plug-ins serve the same channel. Its constants are kVlmConst, which is how the callbacks
    // know it.
    WKFL_frameInit(&a->vlm, &kVlmConst, &f->param);
    a->vlm.mod = &kAtc;
    a->vlm.chn = f->chn;
    a->vlm.svcCfg = f->svcCfg;
    a->vlm.pdCfg = f->pdCfg;
    a->firstValid = kFirstInvalid;
    if (setFormat(a) != 0) {
        ATC_LOG(OSA_LOG_ERR, "video_fmt_set: %d\n", -1);
        return -1;
    }
    // On failure the handle is set to null, so release deletes only locks that were really
    // created.
    for (OSA_MutexHndl* m : {&a->listLock, &a->refLock, &a->linkLock, &a->readyLock})
        if (OSA_mutexCreate(0, m) != 0) {
            *m = nullptr;
            ATC_LOG(OSA_LOG_ERR, "OSA_mutexCreate: %d\n", -1);
            return -1;
        }
    listReset(a);
    WKFL_atcLinksClear(&a->links);
    return 0;
}

wkfl::Files nrmFiles(const WKFL_FRAME* f) {
    return {f->pdCfg.u.atc.algLibPath, f->pdCfg.u.atc.algCfgFilePath};
}
wkfl::Files vlmFiles(const WKFL_FRAME* f) {
    return {f->pdCfg.u.atc.vlmAlgLibPath, f->pdCfg.u.atc.vlmAlgCfgPath};
}

int nrmCaps(WKFL_FRAME* f) {
    f->caps.max_alert_nr = 128;
    return 0;
}
// The detection plug-in's values, plus the one that differs.
int vlmCaps(WKFL_FRAME* f) {
    nrmCaps(f);
    f->caps.sub_solu_type = 4101;
    return 0;
}

// The set-up record of either plug-in.
int initRecord(Atc* a, WKFL_FRAME* f, int vlm) {
    // Command and element live in Atc, one pair for each plug-in (0 detection, 1 vision-language),
    // because the command holds a pointer to the element.
    zvivs_vds_init_cmd_t& cmd = a->initCmd[vlm];
    zvivs_vds_max_obj_t& el = a->initElem[vlm];
    cmd = zvivs_vds_init_cmd_t{};
    WKFL_frameAlgHead(&cmd, sizeof cmd, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    el.byte_size = sizeof el;
    el.max_num = 128;
    cmd.max_obj = &el;
    cmd.max_obj_nr = 1;
    return WKFL_frameAlgCmd(f->handle, &cmd);
}
int nrmReady(WKFL_FRAME* f) {
    return initRecord(wkfl::as<Atc>(f), f, 0);
}
int vlmReady(WKFL_FRAME* f) {
    return initRecord(ofVlm(f), f, 1);
}

// The handle entries each plug-in must provide. The threads, feed and cmdRules call theirs without
// a null test and rely on this list, so an entry newly called that way belongs here too.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults),
                         WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(common.UpdateRuleInfo),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo),
                         WKFL_HANDLE_SLOT(common.Destroy)};

// The detection plug-in (type 1) on the module's frame, the vision-language one (type 2) on its
// second frame.
const wkfl::Plugin kPlugins[2] = {
    {.files = nrmFiles,
     .missing = wkfl::err("Fail to create the alg handle\n"),
     .failed = wkfl::err("alg_tp_init: [type: 1]\n"),
     .doneFirst = true,
     .release = reinterpret_cast<void*>(releaseCb),
     .done = reinterpret_cast<void*>(doneCb),
     .needs = kNeeds,
     .needNum = sizeof kNeeds / sizeof kNeeds[0],
     .caps = nrmCaps,
     .ready = nrmReady},
    {.files = vlmFiles,
     .missing = wkfl::err("Fail to create the alg handle\n"),
     .failed = wkfl::err("alg_tp_init: [type: 2]\n"),
     .doneFirst = true,
     .release = reinterpret_cast<void*>(releaseCb),
     .done = reinterpret_cast<void*>(doneCb),
     .needs = kNeeds,
     .needNum = sizeof kNeeds / sizeof kNeeds[0],
     .caps = vlmCaps,
     .ready = vlmReady},
};

// The second plug-in, the fixed rule of every re-judge request, the three task threads and the
// debug switches of the environment.
int start(WKFL_FRAME* f) {
    // Runs with the detection plug-in already up. The fixed rule is built before the threads,
    // since requests point at vRule and vParam.
    auto* a = wkfl::as<Atc>(f);
    if (WKFL_modulePlugin(&a->vlm, &kPlugins[1]) != 0) return -1;
    ATC_LOG(OSA_LOG_INFO, "[%s] accomplish\n", "alg_init");
    a->vRegion.word0 = sizeof a->vRegion;
    a->vRegion.alert_region.point_num = 4;
    // The four corners of the 0 to 1023 coordinate range, so the fixed rule covers the whole
    // picture.
    const zvivs_point_t pts[4] = {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}};
    std::memcpy(a->vRegion.alert_region.points, pts, sizeof pts);
    zvivs_funcfg_iaa_object_surveillance_t& vp = a->vParam;
    // Rule id, enabled, and status 2048: re-judge requests know one stage only.
    vp.head = {sizeof vp, ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE, ATC_VLM_RULE, 1, 2048};
    vp.iaa_type = 1;
    vp.thresh_sec = 1;
    vp.sensity = 100;
    WKFL_frameRule(&a->vRule, ATC_VLM_RULE, 1, 1, &a->vRegion, &a->vParam);
    static const char* const kThreads[2] = {"thread_nrm", "thread_vlm"};
    OSA_ThrEntry entries[2] = {nrmThread, vlmThread};
    for (int i = 0; i < 2; ++i)
        if (OSA_semCreate(0, &a->tasks[i].sem) != 0 ||
            WKFL_frameThread(entries[i], a, kThreads[i], &a->tasks[i].thr) != 0) {
            // stopTask takes a null thr to mean there is no thread to wait for.
            a->tasks[i].thr = nullptr;
            ATC_LOG(OSA_LOG_ERR,
                    i == 0 ? "rsc_alg_task_alloc: nrm\n" : "rsc_alg_task_alloc: vlm\n");
            return -1;
        }
    if (WKFL_frameThread(linkcThread, a, "thread_linkc", &a->linkc.thr) != 0) {
        a->linkc.thr = nullptr;
        ATC_LOG(OSA_LOG_ERR, "rsc_alg_task_alloc: linkc\n");
        return -1;
    }
    // No re-judge is out yet: the first alarm may ask at once, even before the vision-language
    // thread has come round to say so (on a loaded machine it did not, and that alarm's re-judge
    // was lost).
    OSA_mutexLock(a->readyLock);
    a->ready = 1;
    OSA_mutexUnlock(a->readyLock);
    static const char* const kEnv[5] = {"ATC_DBG_DSP_NRM_EVT", "ATC_DBG_DSP_NRM_IMG",
                                        "ATC_DBG_DSP_VLM_IMG", "ATC_DBG_DSP_VLM_IN",
                                        "ATC_DBG_DSP_VLM_OUT"};
    for (int i = 0; i < 5; ++i) {
        std::string v;
        // A switch is on when its variable is set to anything but "0", and off when it is not set.
        a->dbg[i] = kv::environmentValue(kEnv[i], &v) && v != "0";
    }
    printFlags(a);
    return 0;
}

int stop(WKFL_FRAME* f) {
    // A failed pause is only logged and the function still returns 0.
    if (WKFL_frameVideo(f, SI_CTRL_PAUSE) != 0) ATC_LOG(OSA_LOG_ERR, "video_state_set: %d\n", -1);
    return 0;
}

void stopTask(Task& t, bool post) {
    // Without a thread there is nothing to do, so a second call is harmless. quit must be set
    // before the post: woken first, the thread could still read 0 and go back to sleep for good.
    if (t.thr == nullptr) return;
    t.quit = 1;
    if (post && t.sem != nullptr) OSA_semPost(t.sem);
    OSA_thrDelete(t.thr);  // waits until the thread has ended
    t.thr = nullptr;
}

// The task threads, then the vision-language plug-in before the detection one.
int detach(WKFL_FRAME* f) {
    auto* a = wkfl::as<Atc>(f);
    // The link thread has no semaphore and ends after its current sleep. The threads must be gone
    // before the plug-in is destroyed, because they call through its handle.
    stopTask(a->linkc, false);
    stopTask(a->tasks[1], true);
    stopTask(a->tasks[0], true);
    const int st = WKFL_vdsDestroy(&a->vlm);
    if (st != 0) {
        ATC_LOG(OSA_LOG_ERR, "Destroy: %d\n", st);
        return -1;
    }
    if (WKFL_vdsUnInit(&a->vlm) != 0) ATC_LOG(OSA_LOG_ERR, "pVdsUnInit: %d\n", -1);
    return 0;
}

// A frame a plug-in kept through its destruction still goes back to the channel.
void release(WKFL_FRAME* f) {
    // The threads have ended by now, so records are read without refLock. Semaphores and locks go
    // here and not earlier, as threads and callbacks use them until the end.
    auto* a = wkfl::as<Atc>(f);
    for (Task& t : a->tasks)
        if (t.sem != nullptr) OSA_semDelete(t.sem);
    for (FrameRec& r : a->frames)
        if (r.used) {
            r.used = 0;
            releaseFrame(a, r.desc.frmSeq);
        }
    for (OSA_MutexHndl m : {a->listLock, a->refLock, a->linkLock, a->readyLock})
        if (m != nullptr) OSA_mutexDelete(m);
}

}  // namespace

extern "C" {

// Groups the subtypes into object types: 1 to 4 and 8 to 12 give 180, 5 to 7 give 48, 13 to 15
// give 181, 16 to 20 give 182. Anything else, including the unclassified 21, gives 114.
uint32_t WKFL_atcTypeOfSubtype(uint32_t s) {
    if ((s >= 1 && s <= 4) || (s >= 8 && s <= 12)) return 180;
    if (s >= 5 && s <= 7) return 48;
    if (s >= 13 && s <= 15) return 181;
    if (s >= 16 && s <= 20) return 182;
    return 114;
}

// Translates the model's class code into a subtype. 0x10002 becomes 6, which WKFL_atcTypeOfSubtype
// then maps to 48; an unlisted code becomes 21.
uint32_t WKFL_atcSubtypeOfClass(uint32_t code) {
    switch (code) {
        case 0x10002:
            return 6;
        case 0x10003:
            return 5;
        case 0x10004:
            return 7;
        case 0x10006:
            return 1;
        case 0x10007:
            return 4;
        case 0x10008:
            return 2;
        case 0x1000a:
            return 13;
        case 0x1000b:
            return 14;
        default:
            return 21;
    }
}

// Returns 1 when the object is to be dropped. Modes other than 1 return 0, as cmdRules has handed
// those filters to the plug-in. In mode 1 a box without area is dropped, and if both methods are
// set, failing one of them is enough.
int WKFL_atcSizeFiltered(const void* filter, int32_t w, int32_t h) {
    zvivs_iaa_size_filter_t f;
    std::memcpy(&f, filter, sizeof f);
    if (f.mode != 1) return 0;
    if (w <= 0 || h <= 0) return 1;
    const uint32_t method = static_cast<uint32_t>(f.method);
    if (method & ZVIVS_FILTER_METHOD_WIDTH_HEIGHT) {
        // The rectangle's corners hold limits, not positions: upper left is the smallest width and
        // height, lower right the largest.
        const int32_t minW = static_cast<uint16_t>(f.filter_rect.ul.x),
                      minH = static_cast<uint16_t>(f.filter_rect.ul.y),
                      maxW = static_cast<uint16_t>(f.filter_rect.lr.x),
                      maxH = static_cast<uint16_t>(f.filter_rect.lr.y);
        const bool wOut = w < minW || w > maxW, hOut = h < minH || h > maxH;
        const int32_t comb = f.coupled_size_filtering;
        // Combine 0 drops the box if either side is out of range, 1 only if both are. With limits
        // of 50 to 200 on each side, a 30 x 100 box is dropped under 0 and kept under 1.
        if ((comb == 0 && (wOut || hOut)) || (comb == 1 && wOut && hOut)) return 1;
    }
    if (method & ZVIVS_FILTER_METHOD_AREA) {
        // 64 bits, as the product of two 32-bit sides can exceed 32.
        const int64_t area = static_cast<int64_t>(w) * h;
        if (area < static_cast<uint32_t>(f.filter_area.min) ||
            area > static_cast<uint32_t>(f.filter_area.max))
            return 1;
    }
    return 0;
}

void WKFL_atcLinksClear(ATC_LINKS_T* t) {
    // Empties the table. An entry is in use exactly when its index field equals its own position,
    // so -1 marks it free. The stack is filled downwards, and the first entry taken is number 0.
    for (uint32_t i = 0; i < ATC_LINKS; ++i) {
        t->e[i] = ATC_LINK{0, 0, 0, 0, 0, -1, 0, -1};
        t->freeStack[i] = static_cast<int32_t>(ATC_LINKS - 1 - i);  // index 0 on top
    }
    t->freeNum = ATC_LINKS;
    for (auto& row : t->cell)
        for (int32_t& c : row) c = -1;
}

namespace {
// Maps a coordinate to one of 32 cells of 32 units: 500 gives 15. Values outside 0 to 1023 fall
// into the edge cells, so the result can always index the grid.
int32_t cellOf(int32_t v) {
    int32_t c = v / 32;
    return c < 0 ? 0 : (c > 31 ? 31 : c);
}
}  // namespace

// Looks for an entry whose box nearly coincides with the given one, in the cell of its centre and
// the eight around it; entries centred further off are not compared. Returns the first match, not
// the best, or -1. The caller holds linkLock.
int32_t WKFL_atcLinkFind(const ATC_LINKS_T* t, int32_t cx, int32_t cy, int32_t w, int32_t h) {
    const int32_t gx = cellOf(cx), gy = cellOf(cy);
    const int64_t l = cx - w / 2, r = cx + w / 2, tp = cy - h / 2, b = cy + h / 2;
    const int64_t area = std::max<int64_t>(0, r - l) * std::max<int64_t>(0, b - tp);
    for (int32_t y = gy - 1; y <= gy + 1; ++y)
        for (int32_t x = gx - 1; x <= gx + 1; ++x) {
            if (x < 0 || y < 0 || x > 31 || y > 31) continue;
            for (int32_t i = t->cell[y][x]; i >= 0; i = t->e[i].next) {
                const ATC_LINK& e = t->e[i];
                const int64_t el = e.cx - e.w / 2, er = e.cx + e.w / 2, et = e.cy - e.h / 2,
                              eb = e.cy + e.h / 2;
                const int64_t ow = std::max<int64_t>(0, std::min(r, er) - std::max(l, el));
                const int64_t oh = std::max<int64_t>(0, std::min(b, eb) - std::max(tp, et));
                const int64_t ov = ow * oh;
                const int64_t ea = std::max<int64_t>(0, er - el) * std::max<int64_t>(0, eb - et);
                // Overlap divided by union. Two 100 x 100 boxes shifted by 10 give 9000 / 11000 =
                // 0.82, a match; shifted by 20 they give 8000 / 12000 = 0.67, none. Testing ov
                // first also keeps the divisor above zero.
                if (ov != 0 && static_cast<double>(ov) / static_cast<double>(ea + area - ov) > 0.69)
                    return i;
            }
        }
    return -1;
}

void WKFL_atcLinkRemove(ATC_LINKS_T* t, int32_t index) {
    // An index out of range or already free is ignored. Without this a second removal would put
    // the index on the free stack twice, and two entries would share one place.
    if (index < 0 || index >= static_cast<int32_t>(ATC_LINKS) || t->e[index].index != index) return;
    ATC_LINK& e = t->e[index];
    // The chain is found again from the stored centre, so cx and cy of an entry must not change
    // while it is in the table. p walks the links themselves, which makes the first entry no
    // special case.
    int32_t* p = &t->cell[cellOf(e.cy)][cellOf(e.cx)];
    while (*p >= 0 && *p != index) p = &t->e[*p].next;
    if (*p == index) *p = e.next;
    e.index = -1;
    e.next = -1;
    t->freeStack[t->freeNum++] = index;
}

// Records a classified box and returns its index, or -1 when the table is full. An entry that
// matches the box is removed first, so a repeated answer replaces the old one and finds a free
// place even in a full table.
int32_t WKFL_atcLinkEnter(ATC_LINKS_T* t, uint32_t subtype, int32_t cx, int32_t cy, int32_t w,
                          int32_t h, uint64_t now) {
    const int32_t old = WKFL_atcLinkFind(t, cx, cy, w, h);
    if (old >= 0) WKFL_atcLinkRemove(t, old);
    if (t->freeNum == 0) return -1;
    const int32_t i = t->freeStack[--t->freeNum];
    int32_t& head = t->cell[cellOf(cy)][cellOf(cx)];
    // Put at the head of its cell's chain, so the search meets newer entries of a cell before
    // older ones.
    t->e[i] = ATC_LINK{subtype, cx, cy, w, h, i, now, head};
    head = i;
    return i;
}

uint32_t WKFL_atcLinkAge(ATC_LINKS_T* t, uint64_t now, uint64_t maxAgeMs) {
    uint32_t n = 0;
    // Walks the table by position and not along the chains, so removing an entry does not disturb
    // the loop. An age of exactly maxAgeMs is kept. The difference is unsigned, so now must not
    // lie before an entry's time.
    for (int32_t i = 0; i < static_cast<int32_t>(ATC_LINKS); ++i)
        if (t->e[i].index == i && now - t->e[i].time > maxAgeMs) {
            WKFL_atcLinkRemove(t, i);
            ++n;
        }
    return n;
}

}  // extern "C"

namespace {

// Takes over the frame whatever the outcome. Before a record exists, the failing paths give it
// back directly; afterwards it goes back through the record's last reference. A disabled workflow
// returns 0, since dropping the frame is then expected.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* a = wkfl::as<Atc>(f);
    OSA_mutexLock(a->f.lock);
    if (!a->enable) {
        OSA_mutexUnlock(a->f.lock);
        ATC_LOG(OSA_LOG_DBG, "Intelligence is disabled\n");
        releaseFrame(a, d->frmSeq);
        return 0;
    }
    if (d->format != 4) {
        OSA_mutexUnlock(a->f.lock);
        ATC_LOG(OSA_LOG_ERR, "Ivalid argument. `format`: %d\n", d->format);
        releaseFrame(a, d->frmSeq);
        return -1;
    }
    FrameRec* r = takeRec(a);
    if (r == nullptr) {
        OSA_mutexUnlock(a->f.lock);
        ATC_LOG(OSA_LOG_ERR, "UTILS_memPoolGet\n");
        releaseFrame(a, d->frmSeq);
        return -1;
    }
    std::memcpy(&r->desc, d, sizeof r->desc);
    if (a->dbg[1]) {
        ATC_LOG(OSA_LOG_INFO, "========= Nrm Image In Debug =========\n");
        ATC_LOG(OSA_LOG_INFO, "frame %u format %u width %u height %u stride %u\n", d->frmSeq,
                static_cast<unsigned>(d->format), static_cast<unsigned>(d->width),
                static_cast<unsigned>(d->height), static_cast<unsigned>(d->stride));
        // The time in the record is replaced only with this switch on, so that nrmThread's timing
        // line measures from here.
        r->desc.timeStamp = OSA_getTimeOfJiffies();
    }
    // The record goes along as the image's private pointer, by which recOf finds it when a result
    // or a released image comes back.
    WKFL_framePicture(d, 1, static_cast<uint32_t>(a->f.svcCfg.viGrpCfg.fixedFps) * 100u, r, nullptr,
                      &r->image);
    zvivs_pic_v2_t* l[1] = {&r->image};
    // f.lock is kept across the call. The result may be ready before the call returns, but
    // nrmThread then waits for the lock and sees firstValid already set for this frame.
    const int st = a->f.handle->ProcessImageMulti(a->f.handle, 1, l, nullptr);
    if (st == 0) {
        if (a->rulesChanged) {
            // Second step of a rule change: the first accepted frame after UpdateRuleInfo opens
            // the results again. A refused frame leaves the flag for the next one.
            a->firstValid = d->frmSeq;
            a->rulesChanged = 0;
        }
        OSA_mutexUnlock(a->f.lock);
        return 0;
    }
    ATC_LOG(OSA_LOG_ERR, "ProcessImageMulti: %d\n", st);
    OSA_mutexUnlock(a->f.lock);
    // Drops the only reference, which frees the record and gives the frame back. A releaseFrame
    // here as well would give it back twice.
    unref(a, r);
    return -1;
}

// Ties the functions above to the shared module code. The work is split by dependency: setup
// provides locks and lists, start the second plug-in and the threads that use them; detach ends
// those threads, and release deletes what they used.
const WKFL_MODULE kAtc = {
    .k = {"atc", "%s_%d", kNoMagic, ATC_SLOTS, "thread_nrm", -1, "Null pointer\n",
          "Null pointer\n"},
    .logModule = "libdsp-atc",
    .alloc = wkfl::allocOf<Atc>,
    .free = wkfl::freeOf<Atc>,
    .enter = wkfl::info("WKFL_atcCreate\n"),
    .nullParam = wkfl::err("Null poniter\n"),
    .nullHandle = wkfl::err("Null poniter\n"),
    .noLock = wkfl::err("OSA_mutexCreate: %d\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet: %d\n"),
    .pdCfg = wkfl::err("ANLS_svcCfgGet: %d\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResult = ATC_RESULT_SIZE,
    .slotsFail = wkfl::err("OSA_queCreate: %d\n"),
    .plugin = &kPlugins[0],
    .start = start,
    .console = debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister: %d\n"),
    .created = wkfl::info("[WKFL_atcCreate] accomplish\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .destroyFail = wkfl::err("Destroy: %d\n"),
    .uninitFail = wkfl::err("pVdsUnInit: %d\n"),
    .deleted = wkfl::info("[WKFL_atcDelete] accomplish\n"),
    .configFail = wkfl::err("WKFL_atcConfig, Cfg cmd: %s\n", wkfl::Args::Tag),
    .command = config,
    .feed = feed,
    .resultSize = ATC_RESULT_SIZE,
    .resultNoBuf = wkfl::err("Null pointer: buf\n"),
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace

extern "C" const WkfBox* WKFL_atcRow(void) {
    return wkfl::rowOf<kAtc>();
}
