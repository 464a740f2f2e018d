// The people-counting workflow, row 2 of the workflow table: it drives the stereo people-counting
// plug-in with four kinds of rules (number statistics 14, queue detection 29, people in an area
// 142, graph generation 169), pushes privacy boxes of persons to the platform and packs each
// result into one block (workflow_pc.h): alert records per rule, person entries, track entries.
#include "app/workflows/workflow_pc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/dsp/com_objmag.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

// Runs a people-counting plug-in behind the common workflow frame. feed lends the plug-in a
// picture with a copy of its descriptor; pc_releaseImageCallback takes both back, and
// pc_processDoneCallback wakes resultThread, which pushes privacy boxes, packs each result into a
// slot and queues it for the reader. Rules arrive by command and are kept twice, as records for
// the plug-in and as entries in the packer. The handed and ready counters join the two sides: rule
// drops, picture size changes and stop wait a limited time for ready to catch up with handed.
#define PC_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x10340400u;
// Number of frame records that can be with the plug-in at one time, and the slot count given in
// the module row. With all 24 out, feed gives the next frame back unprocessed.
constexpr uint16_t kSlots = 24;
constexpr uint32_t kRuleSlotBytes = 2008;
constexpr uint32_t kPrivacyMax = 120;

// The people-counting attribute (kind PC_ATTR_KIND).
struct PcAttr {
    uint32_t byteSize, attrType;
    uint32_t value;  // 8
    uint8_t reserved0[8];
    uint32_t operation;  // 20
    uint32_t timeMs;     // 24
    uint32_t reserved1;
    // Kept as bytes so that the struct needs only 4-byte alignment and stays at 40 bytes; stampOf
    // copies the value out.
    uint8_t timeStamp[8];  // 32: the 64-bit alarm or queue-leave time stamp, unaligned
};
// The plug-in and this code exchange these records as raw memory, so a field that moves has to
// stop the build here and not shift silently at run time.
static_assert(offsetof(PcAttr, value) == 8 && offsetof(PcAttr, operation) == 20 &&
                  offsetof(PcAttr, timeMs) == 24 && offsetof(PcAttr, timeStamp) == 32 &&
                  sizeof(PcAttr) == 40,
              "people-counting attribute");

// A rule slot: the rule, its mask regions (rule type 169) and the parameter block the plug-in
// reads.
struct MaskRegion {
    uint32_t byteSize, zero0, one, zero1;  // 256, 0, 1, 0
    uint32_t index;                        // 16
    uint32_t two;                          // 20
    uint32_t pointNum;                     // 24
    int16_t points[30][2];                 // 28
    uint8_t reserved[108];
};
struct MaskArea {
    uint8_t reserved0[8];
    // Points at the masks of the same PcRuleSlot, so a filled slot must not be copied or moved:
    // the copy would still lead to the old regions.
    const MaskRegion* regions;  // 8
    uint32_t regionNum;         // 16
    uint32_t reserved1;
};
struct LineBlock {          // rule type 14
    uint32_t byteSize;      // 320
    uint16_t word4, word6;  // 3, 21
    uint32_t word8;         // 3
    uint32_t linePoints;    // 12: 2
    int16_t line[4];        // 16
    uint8_t reserved0[112];
    uint32_t areaNum;     // 136
    int16_t area[30][2];  // 140
    uint8_t reserved1[60];
};
struct AreaBlock {          // rule types 142, 29, 169
    uint32_t byteSize;      // 840
    uint16_t word4, word6;  // 1, 21
    uint32_t areaNum;       // 8
    int16_t area[30][2];    // 12
    uint8_t reserved0[404];
    uint32_t queue;  // 536: 1 for rule type 29
    uint32_t reserved1;
    const MaskArea* masks;  // 544
    uint8_t reserved2[288];
};
// Holds a rule together with everything its pointers lead to. The plug-in's rule record points at
// the parameter block in here, so the slot has to live as long as the plug-in may read its rules.
struct PcRuleSlot {
    uint8_t ruleId, ruleType;
    uint8_t reserved[14];
    MaskArea maskArea;    // 16
    MaskRegion masks[4];  // 40
    // The two layouts share 2008 - 1064 = 944 bytes, enough for the larger AreaBlock of 840. The
    // rule type decides which one is filled in, and the rule record gets the same address for
    // both.
    union {               // 1064: the parameter block
        LineBlock line;
        AreaBlock area;
        uint8_t block[kRuleSlotBytes - 1064];
    };
};
static_assert(sizeof(MaskRegion) == 256 && offsetof(MaskRegion, pointNum) == 24 &&
                  offsetof(MaskRegion, points) == 28,
              "mask region");
static_assert(sizeof(MaskArea) == 24 && offsetof(MaskArea, regions) == 8 &&
                  offsetof(MaskArea, regionNum) == 16,
              "mask area");
static_assert(sizeof(LineBlock) == 320 && offsetof(LineBlock, line) == 16 &&
                  offsetof(LineBlock, areaNum) == 136 && offsetof(LineBlock, area) == 140,
              "line block");
static_assert(sizeof(AreaBlock) == 840 && offsetof(AreaBlock, area) == 12 &&
                  offsetof(AreaBlock, queue) == 536 && offsetof(AreaBlock, masks) == 544,
              "area block");
static_assert(sizeof(PcRuleSlot) == kRuleSlotBytes && offsetof(PcRuleSlot, maskArea) == 16 &&
                  offsetof(PcRuleSlot, masks) == 40 && offsetof(PcRuleSlot, line) == 1064,
              "rule slot");

// Command records and bodies.
struct ModuleCmd {  // 0x200D
    zvivs_vds_algorithm_t head;
    uint32_t value;  // 8
    uint8_t reserved[116];
};
struct SceneRec {
    uint32_t byteSize;  // 128
    uint8_t reserved[124];
};
struct IsceBody {
    uint32_t camType, camHeight;
    float camAngle;
};
struct IcexBody {
    uint8_t enable;
    uint8_t reserved[3];
    uint32_t typeMask;  // 4
};
static_assert(sizeof(ModuleCmd) == 128 && sizeof(SceneRec) == 128 && sizeof(IsceBody) == 12 &&
                  offsetof(IcexBody, typeMask) == 4,
              "command records");

// The function record of a number-statistics alert: its type and the in (1) and out (2) flags.
struct CountFunc {
    uint32_t byteSize, funcType;
    uint32_t flag;  // 8
};

// A missing attribute and a zero stamp both give 0, so the callers take 0 as "no stamp".
uint64_t stampOf(const PcAttr* a) {
    uint64_t v = 0;
    if (a != nullptr) std::memcpy(&v, a->timeStamp, sizeof v);
    return v;
}

// Copies the record out because command bytes need not be aligned for T. No length is checked
// here; the minimum body length in kCmds has to cover sizeof T.
template <class T>
T bodyOf(const uint8_t* b) {
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

}  // namespace

// ---- the packer
// ----------------------------------------------------------------------------------
struct WKFL_PC_PACKER {
    // The working records below are members that every packing uses again, so one packer can serve
    // only one packing at a time. cap limits both the configured rules and the alert records
    // opened per result.
    uint32_t cap, maxManNum, fps, chn, print;
    uint32_t ruleNum;
    struct Rule {
        uint8_t id, type;
        // Created for rule types 29 and 142 only. It stays null for 14 and 169, and also when its
        // creation failed.
        COM_OBJMAG* mgr;
    } rules[PC_RULES_MAX];
    // Records at or beyond open are zero at all times. alertFor relies on this when it opens one
    // and fills in nothing but the rule id and type.
    PcAlertRecord work[PC_RULES_MAX];
    uint32_t open;  // alert records opened in this packing
    PcPersonEntry base[PC_ENTRIES_MAX];
    uint32_t baseNum;
};

namespace {

// Has three outcomes: the attribute, null with bad false when the object carries none, and null
// with bad true when a null pointer comes up before a match. The count is cut to the size of the
// pointer table.
const PcAttr* attrOf(const zvivs_pub_obj_info_t* o, bool* bad) {
    *bad = false;
    const int32_t n = std::min<int32_t>(o->attr_num, ZVIVS_OBJ_ATTR_MAX);
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_obj_attr_t* a = o->attr_data[i];
        if (a == nullptr) {
            *bad = true;
            return nullptr;
        }
        // The size test keeps a shorter record of the same kind from being read past its end; such
        // a record is passed over like one of another kind.
        if (a->attrType == PC_ATTR_KIND && a->byte_size >= sizeof(PcAttr))
            return reinterpret_cast<const PcAttr*>(a);
    }
    return nullptr;
}

bool zeroRect(const int16_t r[4]) {
    return r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0;
}

// One person entry of an alert record; false when it is dropped.
bool fillAlertObj(WKFL_PC_PACKER* p, PcPersonEntry* e, const zvivs_pub_obj_info_t* o) {
    // The entry is written in place at the caller's next free position. The caller advances its
    // count only on true, so a dropped entry is overwritten by the next one, and this clearing
    // removes what it left.
    std::memset(e, 0, sizeof *e);
    e->id = o->id;
    e->state = static_cast<uint32_t>(o->state);
    std::memcpy(e->rect, o->rect, sizeof e->rect);
    bool bad = false;
    const PcAttr* a = attrOf(o, &bad);
    if (bad) {
        PC_LOG(OSA_LOG_ERR, "alg pBaseAttr is null!\n");
        return false;
    }
    // Without the attribute the person is still listed, with the object's own state and with value
    // and stay time 0.
    if (a == nullptr) return true;
    const uint32_t op = a->operation;
    const uint64_t ts = stampOf(a);
    // Operations 0 and 4 and an all-zero rectangle normally drop the person, but a time stamp
    // overrides that. Operation 4 with stamp 0 returns false; operation 4 with any other stamp
    // goes on and is listed with state 4.
    if (op == 0 || op == 4 || zeroRect(o->rect)) {
        if (p->print & PC_PRINT_OBJ)
            PC_LOG(OSA_LOG_WARN,
                   "[chnId:%u]fillAlertObj filter id:%d operation:%d :(%d,%d)(%d,%d)\n", p->chn,
                   static_cast<int>(o->id), static_cast<int>(op), o->rect[0], o->rect[1],
                   o->rect[2], o->rect[3]);
        if (ts == 0) return false;
        PC_LOG(OSA_LOG_WARN,
               "[chnId:%u]alarm_timestamp:%lld is not zero, no need to filter, id:%d operation:%d "
               ":(%d,%d)(%d,%d)\n",
               p->chn, static_cast<long long>(ts), static_cast<int>(o->id), static_cast<int>(op),
               o->rect[0], o->rect[1], o->rect[2], o->rect[3]);
    }
    // The operation replaces the object's state. Stay time is cut to whole seconds, so 2999 ms
    // gives 2.
    e->state = op;
    e->value = a->value;
    e->stayTime = a->timeMs / 1000;
    return true;
}

// Finds the rule's record or opens one at the rule's first event, so several events of one rule in
// a result add up in a single record. Once cap records are open it returns null and the caller
// skips the event.
PcAlertRecord* alertFor(WKFL_PC_PACKER* p, uint8_t ruleId, uint8_t type) {
    for (uint32_t i = 0; i < p->open; ++i)
        if (p->work[i].head.ruleId == ruleId) return &p->work[i];
    if (p->open >= p->cap) {
        PC_LOG(OSA_LOG_WARN, "eventNum %d beyond the maxRules!\n", static_cast<int>(p->open + 1));
        return nullptr;
    }
    PcAlertRecord* r = &p->work[p->open++];
    r->head.ruleId = ruleId, r->head.ruleType = type;
    if (p->print & PC_PRINT_RESULT)
        PC_LOG(OSA_LOG_INFO, "[chId:%u]detect alert ruleID %d type is 0x%x \n", p->chn, ruleId,
               type);
    return r;
}

uint64_t leaveOf(const PcPersonEntry& e) {
    uint64_t v;
    std::memcpy(&v, e.leaveTs, sizeof v);
    return v;
}

// Fills the record of a type 29 or 142 rule, whose persons are followed from result to result by
// the rule's object manager. The order matters: reset the manager's states, update it with each
// person of the event, then ask it for the lost ones, which are appended with state 3. An event
// without objects still goes through the reset and the lost check.
void managed(WKFL_PC_PACKER* p, const WKFL_PC_PACKER::Rule& rule, PcAlertRecord* rec,
             const zvivs_alert_info_t& ev) {
    if (rule.mgr == nullptr) {
        PC_LOG(OSA_LOG_ERR, "hObjManger is null!\n");
        return;
    }
    COM_objMagStateReset(rule.mgr);
    // The frame rate divides frame counts below, so 0 is replaced by 1.
    const uint32_t fps = p->fps != 0 ? p->fps : 1;
    const int32_t n = std::min<int32_t>(ev.obj_nr, ZVIVS_ALERT_OBJ_MAX);
    // When the extended list is present it replaces the fixed array and is not added to it. Its
    // count is not bound by ZVIVS_ALERT_OBJ_MAX; the room left in the record ends the loop
    // instead.
    const bool ext = ev.obj_nr_ext > 0 && ev.obj_info_ext != nullptr;
    const int32_t total = ext ? ev.obj_nr_ext : n;
    PcAlertHead& head = rec->head;
    for (int32_t i = 0; i < total && head.entryNum < PC_ENTRIES_MAX; ++i) {
        const zvivs_pub_obj_info_t* o = ext ? ev.obj_info_ext[i] : ev.obj_info[i];
        if (o == nullptr) {
            PC_LOG(OSA_LOG_ERR, "obj_info_ext is null!\n");
            continue;
        }
        PcPersonEntry* e = &rec->entries[head.entryNum];
        if (!fillAlertObj(p, e, o)) continue;
        COM_OBJ_NODE* node = nullptr;
        // A person the manager does not take is skipped without raising entryNum, so the
        // half-filled entry is not counted and its place is used again.
        if (COM_objMagNodeUpdate(rule.mgr, o->id, &node) != 0 || node == nullptr) {
            PC_LOG(OSA_LOG_ERR, "pComObjInfo = null or status is error!\n");
            continue;
        }
        // From here the manager's state counts, not the operation that fillAlertObj stored.
        e->state = node->state;
        if (rule.type == 142) {
            // Type 142 derives the stay time from the frames counted by the manager: 75 frames at
            // 25 frames per second give 3 seconds.
            e->stayTime = node->frameCnt / fps;
        } else {
            bool bad = false;
            const PcAttr* a = attrOf(o, &bad);
            const uint32_t ms = a != nullptr ? a->timeMs : 0;
            const uint64_t leave = stampOf(a);
            e->stayTime = ms / 1000;
            // For type 29 a leave stamp together with more than 1000 ms marks the person as gone
            // from the queue: state 3, queue time and stamp. With 4500 ms the queue time is 4;
            // with exactly 1000 ms the entry keeps the manager's state and has no queue time.
            if (leave != 0 && ms > 1000) {
                e->state = 3;
                e->queueTime = ms / 1000;
                std::memcpy(e->leaveTs, &leave, sizeof e->leaveTs);
            }
        }
        if (p->print & PC_PRINT_OBJ)
            PC_LOG(OSA_LOG_INFO,
                   "[chnId:%u]pc_fill rule %d, type %d, obj %d, id %d, state %d, stay time %d, "
                   "queueTime %d, "
                   "queueLeaveTimeStamp %llu\n",
                   p->chn, head.ruleId, head.ruleType, static_cast<int>(i), static_cast<int>(o->id),
                   static_cast<int>(e->state), static_cast<int>(e->stayTime),
                   static_cast<int>(e->queueTime),
                   static_cast<unsigned long long>(static_cast<uint32_t>(leaveOf(*e))));
        head.entryNum++;
    }
    if (p->print & PC_PRINT_RESULT)
        PC_LOG(OSA_LOG_INFO, "[chnId:%u]ManNumAlarm pc_fillAlert_V2 rule %d, type %d,manNum %d\n",
               p->chn, head.ruleId, head.ruleType, static_cast<int>(head.entryNum));
    COM_OBJ_NODE** lost = nullptr;
    uint32_t lostNum = 0;
    // A failed check leaves out the lost persons only; the entries added above stay in the record.
    if (COM_objMagCheckLost(rule.mgr, &lost, &lostNum) != 0) return;
    for (uint32_t i = 0; i < lostNum && head.entryNum < PC_ENTRIES_MAX; ++i) {
        if (lost == nullptr || lost[i] == nullptr) {
            PC_LOG(OSA_LOG_ERR, "pComObjInfo is null!\n");
            break;
        }
        // A lost person has no object in this result, so the entry carries the id, state 3 and a
        // stay time from the frame count, while its rectangle stays zero.
        PcPersonEntry* e = &rec->entries[head.entryNum];
        std::memset(e, 0, sizeof *e);
        e->id = lost[i]->objId;
        e->state = 3;
        e->stayTime = lost[i]->frameCnt / fps;
        head.entryNum++;
    }
}

// Converts a person entry into the fixed 44-byte track form. The corner rectangle becomes a centre
// and half sizes, all multiplied by 8: (100,200)-(300,500) has half sizes 100 and 150, which gives
// cx 1600, cy 2800, halfW 800 and halfH 1200.
void pc_fillTrackInfo(WKFL_PC_PACKER* p, PcTrackEntry* t, const PcPersonEntry& person) {
    std::memset(t, 0, sizeof *t);
    t->one = 1;
    t->type = 11;
    t->length = 44;
    t->id = person.id;
    t->state = static_cast<uint8_t>(person.state);
    t->mark20 = 0x1084;
    t->byte23 = 1;
    const int16_t* r = person.rect;
    // The mask keeps a half size within 13 bits, so eight times it is at most 65528 and fits the
    // 16-bit field. The shift drops the odd unit: a width of 101 gives 50.
    const uint16_t hw = static_cast<uint16_t>(((r[2] - r[0]) >> 1) & 0x1FFF);
    const uint16_t hh = static_cast<uint16_t>(((r[3] - r[1]) >> 1) & 0x1FFF);
    t->cx = static_cast<uint16_t>(r[0] * 8 + hw * 8);
    t->cy = static_cast<uint16_t>(r[1] * 8 + hh * 8);
    t->halfW = static_cast<uint16_t>(hw * 8);
    t->halfH = static_cast<uint16_t>(hh * 8);
    t->mark36 = 0x1090;
    t->stayTime = person.stayTime;
    if (p->print & PC_PRINT_TRACK)
        PC_LOG(OSA_LOG_INFO,
               "[chnId:%u]objId:%u,type:%d,subType:%d, state:%d, stayTime:%u, queueTime:%u, "
               "objType:%u, operation:%u, "
               "ul:%d,%d  lr:%d,%d\n",
               p->chn, person.id, static_cast<int>(person.type), static_cast<int>(person.subType),
               static_cast<int>(person.state), person.stayTime, person.queueTime, 11u, person.state,
               r[0], r[1], r[2], r[3]);
}

}  // namespace

extern "C" {

// The share of the block set aside for track information. WKFL_pcCapacity adds it to the size and
// pc_packResult limits the entries by it, so both must go on using this function.
uint32_t WKFL_pcTrackBudget(uint32_t rules) {
    return rules * 6240 + 32;
}

// Size of a result block for a number of rules: the track budget, 361 units of 16 bytes per rule
// with 10 more on top, and the container's own need. One rule takes 6272 + 5936 = 12208 bytes
// before the container is added. No rules give 0, which resultSize reports as an error.
uint32_t WKFL_pcCapacity(uint32_t rules) {
    if (rules == 0) return 0;
    const uint32_t raw = WKFL_pcTrackBudget(rules) + (rules * 361 + 10) * 16 + IVF_fmmCalcSize(1);
    // Rounds up to a multiple of 1024: 12208 would become 12288, and an exact multiple stays as it
    // is.
    return (raw + 1023) / 1024 * 1024;
}

// Refuses 0 rules and more than PC_RULES_MAX, since rules and work are arrays of that size. The
// caller owns the packer and gives it back with WKFL_pcPackerDelete.
WKFL_PC_PACKER* WKFL_pcPackerCreate(uint32_t ruleCapacity, uint32_t maxManNum, uint32_t fps,
                                    uint32_t chn) {
    if (ruleCapacity == 0 || ruleCapacity > PC_RULES_MAX) return nullptr;
    void* mem = OSA_memUCallocAlign(sizeof(WKFL_PC_PACKER), 0);
    if (mem == nullptr) return nullptr;
    // The object is built in place in memory from the platform's allocator, so plain delete does
    // not fit it: WKFL_pcPackerDelete calls the destructor itself and then frees the memory with
    // OSA_memUFree.
    auto* p = new (mem) WKFL_PC_PACKER();
    p->cap = ruleCapacity, p->maxManNum = maxManNum, p->fps = fps, p->chn = chn;
    return p;
}

// Deletes the object managers along with the rules, so what they knew of persons is gone and a
// rule added again starts from nothing. It must not run during a packing, which holds a pointer
// into rules; dropRules waits for the outstanding results first.
void WKFL_pcPackerClearRules(WKFL_PC_PACKER* p) {
    if (p == nullptr) return;
    for (uint32_t i = 0; i < p->ruleNum; ++i)
        if (p->rules[i].mgr != nullptr && COM_objMagDelete(p->rules[i].mgr) != 0)
            PC_LOG(OSA_LOG_ERR, "COM_objMagDelete %d error!!!\n", static_cast<int>(i));
    std::memset(p->rules, 0, sizeof p->rules);
    p->ruleNum = 0;
}

void WKFL_pcPackerDelete(WKFL_PC_PACKER* p) {
    if (p == nullptr) return;
    WKFL_pcPackerClearRules(p);
    p->~WKFL_PC_PACKER();
    OSA_memUFree(p);
}

void WKFL_pcPackerSetPrint(WKFL_PC_PACKER* p, uint32_t flags) {
    if (p != nullptr) p->print = flags;
}

// Makes a rule known to the packer, which finds an event's rule by its id. Returns -1 when the
// list is full or the type is not one of the four; nothing is changed then.
int WKFL_pcPackerAddRule(WKFL_PC_PACKER* p, uint8_t ruleId, uint8_t ruleType) {
    if (p == nullptr || p->ruleNum >= p->cap) return -1;
    if (ruleType != 14 && ruleType != 29 && ruleType != 142 && ruleType != 169) return -1;
    WKFL_PC_PACKER::Rule& r = p->rules[p->ruleNum];
    r = WKFL_PC_PACKER::Rule{ruleId, ruleType, nullptr};
    if (ruleType == 142 || ruleType == 29) {
        COM_OBJMAG_PARAM mp{};
        mp.maxNum = PC_ENTRIES_MAX;
        mp.lostThreshold = p->fps;
        if (COM_objMagCreate(&mp, &r.mgr) != 0) {
            // The rule is added even without its manager. Its events then still open an alert
            // record, but managed logs an error and puts no persons in it.
            r.mgr = nullptr;
            PC_LOG(OSA_LOG_ERR, "COM_objMagCreate failed!\n");
        }
    }
    p->ruleNum++;
    return 0;
}

// Packs one result in three stages: events are gathered in the work records, the records are
// copied behind the block header, and the track entries follow them. Returns the payload length
// without the header, 0 when there is nothing to report and -1 on bad parameters or when the block
// can't be set up. On -1 alerts is not written, so the caller sets it beforehand.
int32_t pc_packResult(WKFL_PC_PACKER* p, const zvivs_vds_result_t* res, uint32_t seq, void* buf,
                      uint32_t capacity, uint32_t* alerts) {
    if (p == nullptr || res == nullptr || buf == nullptr || capacity < PC_HEAD_BYTES + 256) {
        PC_LOG(OSA_LOG_ERR, "param is null!\n");
        return -1;
    }
    IVF_FMM_HANDLE fmm = nullptr;
    uint8_t* sec = nullptr;
    // The minimum capacity tested above is more than 128, so this can't wrap below zero.
    const uint32_t room = capacity - 128;
    // The order inside the condition counts: the container is bound to buf first, and only then
    // can the section memory be taken from it. Either failure ends in the same branch, which
    // unbinds only what was bound.
    if (WKFL_comm_fmmBind(&fmm, buf, capacity, 1, PC_AREA_TYPE) != 0 ||
        (sec = static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, room))) == nullptr) {
        PC_LOG(OSA_LOG_ERR, "ASSERT\r\n");
        if (fmm != nullptr) WKFL_comm_fmmUnBind(fmm);
        return -1;
    }
    std::memset(sec, 0, room);
    auto* head = reinterpret_cast<PcResultHeader*>(sec);
    head->frmSeq = seq;
    // Clears the records that the last packing opened; the others are still zero. open is the
    // loop's limit, so it may be reset only afterwards.
    for (uint32_t i = 0; i < p->open; ++i) std::memset(&p->work[i], 0, sizeof p->work[i]);
    p->open = 0;
    p->baseNum = 0;
    // Events.
    const int32_t evn = res->alert_info_ptr != nullptr ? res->alert_nr : 0;
    for (int32_t i = 0; i < evn; ++i) {
        const zvivs_alert_info_t& ev = res->alert_info_ptr[i];
        // An event without a rule gets id 255 here. The separate test for a null ev.rule below
        // keeps it from being taken for a configured rule 255.
        const uint8_t id =
            static_cast<uint8_t>(ev.rule != nullptr ? ev.rule->rule_id : 0xFFFFFFFFu);
        const WKFL_PC_PACKER::Rule* rule = nullptr;
        // The search goes on after a hit, so if an id was configured twice the later rule decides
        // the type.
        for (uint32_t k = 0; k < p->ruleNum; ++k)
            if (p->rules[k].id == id) rule = &p->rules[k];
        if (rule == nullptr || ev.rule == nullptr) {
            PC_LOG(OSA_LOG_WARN, "can't find alert rule id %d\n", id);
            continue;
        }
        PcAlertRecord* rec = alertFor(p, rule->id, rule->type);
        if (rec == nullptr) continue;
        PcAlertHead& rh = rec->head;
        if (rule->type == 14) {
            const auto* fi = static_cast<const CountFunc*>(ev.function_info_ptr[0]);
            if (fi == nullptr) {
                PC_LOG(OSA_LOG_ERR, "NumberStat function_info_ptr is null!\n");
                continue;
            }
            // The two bits are counted separately, so an event with flag 3 raises both numbers.
            // The record was cleared for this packing, so the numbers cover this result alone and
            // are no running totals.
            if (fi->flag & 1u) rh.inNum++;
            if (fi->flag & 2u) rh.outNum++;
            if (p->print & PC_PRINT_RESULT)
                PC_LOG(OSA_LOG_INFO,
                       "[chnId:%u]NumberStatAlarm ruleID %d, ruleType %d,algtype %d,inNum "
                       "%d,outNum %d \n",
                       p->chn, rh.ruleId, rh.ruleType, static_cast<int>(fi->funcType),
                       static_cast<int>(rh.inNum), static_cast<int>(rh.outNum));
        } else if (rule->type == 142 || rule->type == 29) {
            managed(p, *rule, rec, ev);
        } else {
            // Type 169 lists the persons as the plug-in reports them, without an object manager:
            // nobody is followed between results and no lost persons are added.
            const int32_t n = std::min<int32_t>(ev.obj_nr, ZVIVS_ALERT_OBJ_MAX);
            const bool ext = ev.obj_nr_ext > 0 && ev.obj_info_ext != nullptr;
            const int32_t total = ext ? ev.obj_nr_ext : n;
            for (int32_t k = 0; k < total && rh.entryNum < PC_ENTRIES_MAX; ++k) {
                const zvivs_pub_obj_info_t* o = ext ? ev.obj_info_ext[k] : ev.obj_info[k];
                if (o == nullptr) {
                    PC_LOG(OSA_LOG_ERR, "obj_info_ext is null!\n");
                    continue;
                }
                if (fillAlertObj(p, &rec->entries[rh.entryNum], o)) rh.entryNum++;
            }
            if (p->print & PC_PRINT_RESULT)
                PC_LOG(OSA_LOG_INFO,
                       "[chnId:%u]videoAnalyseGenerateGraphAlarm pc_fillAlert_V2 rule %d, type "
                       "%d,manNum %d\n",
                       p->chn, rh.ruleId, rh.ruleType, static_cast<int>(rh.entryNum));
        }
    }
    // Alert records into the section, within maxManNum persons and the room.
    uint32_t payload = 0, records = 0, persons = 0;
    bool full = false;
    const PcAlertRecord* copied[PC_RULES_MAX];
    uint32_t copiedNum = 0;
    for (uint32_t i = 0; i < p->open && !full; ++i) {
        const PcAlertRecord* rec = &p->work[i];
        const uint32_t n = rec->head.entryNum;
        // Only the entries in use are copied, so the records in the block differ in length. A
        // reader has to step from one to the next by the head size plus entryNum entries.
        const uint32_t size = sizeof rec->head + sizeof rec->entries[0] * n;
        // A record that would exceed the person limit is left out whole, and a later, smaller one
        // may still fit. With a limit of 10 and records of 6, 7 and 4 persons, the first and the
        // third are kept.
        if (persons + n > p->maxManNum) continue;
        // Lack of room, unlike the person limit, ends the copying at once and leaves out the track
        // information as well.
        if (PC_HEAD_BYTES + payload + size > room) {
            PC_LOG(OSA_LOG_ERR, "ResultInfo mem not enough!\n");
            full = true;
            break;
        }
        std::memcpy(sec + PC_HEAD_BYTES + payload, rec, size);
        // The copies are remembered so that the track stage takes queue persons only from records
        // that really went into the block.
        copied[copiedNum++] = reinterpret_cast<const PcAlertRecord*>(sec + PC_HEAD_BYTES + payload);
        payload += size, persons += n, ++records;
    }
    uint32_t trackLen = 0;
    bool complete = !full;  // a packing that ran out of room asks for no snapshot
    if (!full) {
        // Base entries: the persons of the object list.
        const int32_t on = res->obj_ptr != nullptr ? res->obj_nr : 0;
        for (int32_t i = 0; i < on; ++i) {
            const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
            int found = -1;
            for (uint32_t k = 0; k < p->baseNum; ++k)
                if (p->base[k].id == o.id) found = static_cast<int>(k);
            // There is one base entry per person id. If an id appears with sub type 5 and with sub
            // type 2, sub type 2 wins in either order; other repeats are ignored. The tests for
            // state 0, a zero rectangle and a full table apply to new ids only.
            if (found >= 0) {
                if (p->base[found].subType != 5 || o.sub_type != 2) continue;
            } else if (o.state == 0 || zeroRect(o.rect) || p->baseNum >= PC_ENTRIES_MAX) {
                continue;
            }
            PcPersonEntry* b = found >= 0 ? &p->base[found] : &p->base[p->baseNum++];
            std::memset(b, 0, sizeof *b);
            b->id = o.id;
            b->state = static_cast<uint32_t>(o.state);
            std::memcpy(b->rect, o.rect, sizeof b->rect);
            b->type = static_cast<uint32_t>(o.type);
            b->subType = static_cast<uint32_t>(o.sub_type);
            if (p->print & PC_PRINT_OBJ)
                PC_LOG(OSA_LOG_INFO,
                       "[chnId:%u]fillBaseObj manID:%d state:%d type:%d subType:%d "
                       "headReg:(%d,%d)(%d,%d)\n",
                       p->chn, static_cast<int>(o.id), o.state, o.type, o.sub_type, o.rect[0],
                       o.rect[1], o.rect[2], o.rect[3]);
        }
        // Track information, within its budget.
        const uint32_t budget = WKFL_pcTrackBudget(p->cap);
        // The room is tested against the whole budget and not against the entries really needed,
        // so a nearly full block gets no track information at all. The alert records copied before
        // stay in it.
        if (PC_HEAD_BYTES + payload + budget > room) {
            PC_LOG(OSA_LOG_ERR, "ResultInfo mem not enough!\n");
            complete = false;
        } else {
            auto* th = reinterpret_cast<PcTrackHead*>(sec + PC_HEAD_BYTES + payload);
            auto* entries = reinterpret_cast<PcTrackEntry*>(th + 1);
            const uint32_t most = (budget - PC_TRACK_HEAD_BYTES) / PC_TRACK_ENTRY_BYTES;
            uint32_t n = 0, left = 0;
            // Entries beyond the budget are counted and left out. Only the first of them logs an
            // error, and the total follows in one warning after the loops, so a crowded frame
            // doesn't flood the log.
            auto add = [&](const PcPersonEntry& person) {
                if (n >= most) {
                    if (left++ == 0) PC_LOG(OSA_LOG_ERR, "pc_fillTrackInfo error!\n");
                    return;
                }
                pc_fillTrackInfo(p, &entries[n++], person);
            };
            for (uint32_t k = 0; k < p->baseNum; ++k) {
                p->base[k].stayTime = 0;
                add(p->base[k]);
            }
            // Queue persons come after the base persons, so if the budget runs short they are the
            // ones to go. A person in both lists gets two entries, the second one with the
            // record's state and stay time.
            for (uint32_t k = 0; k < copiedNum; ++k)
                if (copied[k]->head.ruleType == 29)
                    for (uint32_t j = 0; j < copied[k]->head.entryNum; ++j)
                        add(copied[k]->entries[j]);
            if (left > 0)
                PC_LOG(OSA_LOG_WARN, "[chnId:%u] track budget of %u entries used up, %u left out\n",
                       p->chn, most, left);
            // The track head is written after its entries because its length and count are known
            // only now. Without entries the head is left out too and trackLen stays 0.
            if (n > 0) {
                trackLen = PC_TRACK_HEAD_BYTES + PC_TRACK_ENTRY_BYTES * n;
                std::memset(th, 0, sizeof *th);
                th->tag = 0x4D;
                th->length = static_cast<uint16_t>(trackLen);
                th->count = static_cast<uint8_t>(n);
            }
        }
    }
    payload += trackLen;
    // The length covers alert records and track information but not the header; the section
    // registered below adds PC_HEAD_BYTES to it.
    head->payloadLen = payload;
    head->trackLen = trackLen;
    head->packMs = static_cast<uint32_t>(OSA_getCurTimeInMsec());
    head->alertNum = records;
    IVF_FMM_SHDR_INFO si{0, sec, PC_HEAD_BYTES + payload};
    if (IVF_fmmAddShdr(fmm, &si) != 0) PC_LOG(OSA_LOG_ERR, "ASSERT\r\n");
    WKFL_comm_fmmUnBind(fmm);
    // Counts the records opened, including one that the person limit kept out of the block. A
    // packing that ran out of room reports 0, so the result thread asks for no snapshot.
    if (alerts != nullptr) *alerts = complete ? p->open : 0;
    return static_cast<int32_t>(payload);
}

}  // extern "C"

// ---- the workflow
// --------------------------------------------------------------------------------
namespace {

// State of one people-counting channel. The switches and counters are atomic because feed, the
// plug-in's callbacks, the result thread and the console use them without one lock common to all.
struct PcWorkflow {
    WKFL_FRAME f;  // first: its magic is the module's
    ANLS_PD_NUMBERSTAT_CFG* pd;
    std::atomic<uint8_t> enabled;
    uint32_t chn;
    OSA_MutexHndl statLock;
    OSA_QueHndl freeInfo;
    // Copies of frame descriptors that travel with the pictures. A record leaves freeInfo in feed,
    // goes along as the picture's private pointer and returns in pc_releaseImageCallback, or in
    // feed itself when the plug-in refuses the picture.
    uint8_t info[kSlots][WKFL_FRAME_REC_SIZE];
    WKFL_VIDEO_INFO video;
    uint32_t ruleCount, ruleCap, camType;
    uint8_t initInfo[128];
    // Runs parallel to ruleRecs: rule n fills slots[n] and ruleRecs[n], and the record points into
    // the slot.
    PcRuleSlot* slots;  // ruleCap
    SceneRec scene;
    ModuleCmd module;
    zvivs_rule_cfg_t* ruleRecs;  // ruleCap
    std::atomic<uint8_t> privacyEn;
    uint32_t privacyMask;
    uint32_t capacity;
    WKFL_PC_PACKER* packer;
    ZVOP_INTER_AI_ENTRY* privacy;  // kPrivacyMax
    std::atomic<uint32_t> print;   // PC_PRINT_* and 8: proc
    std::atomic<uint8_t> saveCali, saveYuv;
    // Two balances: received meets released when all frames have gone back, and handed meets ready
    // when the result of each accepted frame is packed. done counts the plug-in's signals and
    // takes no part in the waits.
    std::atomic<uint32_t> received, released, handed, done, ready;
};

ivs_handle_t* H(PcWorkflow* p) {
    return p->f.handle;
}

// Gives a frame back to the channel by its sequence number. It is counted before the hook is asked
// and whatever the hook answers, because stop compares released with received and a refused frame
// would otherwise hold up that wait. A missing hook counts as a failure.
int pc_releaseVideoData(PcWorkflow* p, uint32_t seq) {
    OSA_mutexLock(p->statLock);
    p->released++;
    OSA_mutexUnlock(p->statLock);
    const SubIliParam& sp = p->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, seq) : -1;
    if (st != 0) PC_LOG(OSA_LOG_ERR, "OpReleaseData err !!!\n");
    return st;
}

// Hands over the whole list, the first ruleCount records, and not just a change. configRule merely
// stores rules; they reach the plug-in here, when the channel is enabled or the picture size
// changes. A missing plug-in entry gives -1, as in the wrappers that follow.
int updateRules(PcWorkflow* p) {
    ivs_handle_t* h = H(p);
    return h->common.UpdateRuleInfo != nullptr
               ? h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(p->ruleCount),
                                          p->ruleRecs)
               : -1;
}
int updateVideo(PcWorkflow* p) {
    return WKFL_frameVideoInfo(H(p), &p->video);
}
int updateScene(PcWorkflow* p) {
    ivs_handle_t* h = H(p);
    return h->common.UpdateSceneInfo != nullptr ? h->common.UpdateSceneInfo(&h->common, &p->scene)
                                                : -1;
}
int setEnable(PcWorkflow* p, int en) {
    ivs_handle_t* h = H(p);
    return h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, en) : -1;
}

int pc_videoDataControl(PcWorkflow* p, uint8_t en) {
    PC_LOG(OSA_LOG_INFO, "change en to: %d!\n", en);
    const SubIliParam& sp = p->f.param;
    int st =
        sp.OpControl != nullptr ? sp.OpControl(sp.service, en ? SI_CTRL_START : SI_CTRL_PAUSE) : -1;
    if (st != 0) {
        PC_LOG(OSA_LOG_ERR, "OpControl <en:%d> err !!!\n", en);
        return -1;
    }
    PC_LOG(OSA_LOG_INFO, "change en to: %d ok!\n", en);
    return 0;
}

// Polls 20 times with 100 ms between, so it takes about two seconds at most. When the time is up
// it logs both counters and returns normally, and the caller goes on.
void pc_waitAlgDone(PcWorkflow* p) {
    int i = 0;
    for (; i < 20 && p->ready.load() < p->handed.load(); ++i) OSA_msleep(100);
    if (i == 20)
        PC_LOG(OSA_LOG_WARN, "wait alg process done time out, processCnt %d, resultGetCnt %d \n",
               static_cast<int>(p->handed.load()), static_cast<int>(p->ready.load()));
}

// Drops every rule (after the outstanding results were packed).
void dropRules(PcWorkflow* p) {
    // The wait has to come first, because pc_packResult holds a pointer to a rule and its manager
    // while it works, and the clearing deletes both. The plug-in is not told here; it learns the
    // new list at the next updateRules.
    pc_waitAlgDone(p);
    WKFL_pcPackerClearRules(p->packer);
    p->ruleCount = 0;
}

// Points of a command region (pairs of int32) as the plug-in's pairs of int16.
void copyPoints(int16_t (*dst)[2], const int32_t (*src)[2], uint32_t n, const char* what) {
    // The caller limits n to the 30 places of the target array. what is the log format and has to
    // take two integers, the point's x and y.
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t x = static_cast<int16_t>(src[i][0]), y = static_cast<int16_t>(src[i][1]);
        dst[i][0] = x;
        dst[i][1] = y;
        PC_LOG(OSA_LOG_DBG, what, x, y);
    }
}

// Stores one rule at index ruleCount. The count goes up as the last step, so a rule refused on the
// way leaves the list as it was and the next command uses the same place again; that is why slot
// and record are cleared first.
int configRule(PcWorkflow* p, const uint8_t* body) {
    const uint32_t n = p->ruleCount;
    if (n >= p->ruleCap) {
        PC_LOG(OSA_LOG_ERR, "rule %u beyond the rule capacity %u, refused\n", n + 1, p->ruleCap);
        return -1;
    }
    const auto b = bodyOf<PcRuleBody>(body);
    PcRuleSlot* slot = &p->slots[n];
    zvivs_rule_cfg_t* rec = &p->ruleRecs[n];
    std::memset(slot, 0, sizeof *slot);
    std::memset(rec, 0, sizeof *rec);
    const uint8_t id = b.ruleId, type = b.ruleType;
    slot->ruleId = id, slot->ruleType = type;
    PC_LOG(OSA_LOG_INFO, "%s ruleID %d, ruleType %d, total ruleCnt %d\n", "pc_configRule", id, type,
           static_cast<int>(n + 1));
    uint32_t area = b.detect.num;
    // The polygon arrays have 30 places, so a longer polygon is shortened and the rule still
    // accepted: of 34 points the first 30 are used.
    if (area > 30) {
        PC_LOG(OSA_LOG_WARN, "PC pointNum is too much:%d.\n", static_cast<int>(area));
        area = 30;
    }
    if (type == 14) {
        LineBlock& blk = slot->line;
        blk.byteSize = sizeof blk, blk.word4 = 3, blk.word6 = 21;
        blk.word8 = 3;
        blk.linePoints = 2;
        // The counting line's two points come from the command's first four words as x, y, x, y;
        // the area around it comes from the detect region like that of the other types.
        for (int q = 0; q < 4; ++q) blk.line[q] = static_cast<int16_t>(b.words[q]);
        blk.areaNum = area;
        copyPoints(blk.area, b.detect.pts, area, "PC pAreaCounter's Point:(%d, %d).\n");
        PC_LOG(OSA_LOG_INFO, "PC pc_line:(%d, %d),(%d, %d).\n", static_cast<int>(b.words[0]),
               static_cast<int>(b.words[1]), static_cast<int>(b.words[2]),
               static_cast<int>(b.words[3]));
    } else if (type == 142 || type == 29 || type == 169) {
        // The slot has four mask regions. Unlike extra polygon points, extra regions refuse the
        // whole rule, and this is tested before the block is written.
        if (type == 169 && b.maskNum > 4) {
            PC_LOG(OSA_LOG_ERR, "maskRegionNum = %d, exceeds the set value\n", b.maskNum);
            return -1;
        }
        AreaBlock& blk = slot->area;
        blk.byteSize = sizeof blk, blk.word4 = 1, blk.word6 = 21;
        blk.areaNum = area;
        copyPoints(blk.area, b.detect.pts, area,
                   type == 169 ? "PC GenerateGraph's Point:(%d, %d).\n"
                               : "PC pAreaCounter's Point:(%d, %d).\n");
        if (type == 29) blk.queue = 1;
        // Set for all three types. For 29 and 142 it leads to a cleared mask area whose region
        // count is 0.
        blk.masks = &slot->maskArea;
        if (type == 169) {
            // The mask area points back into its own slot, which stays put because the slots array
            // is allocated once for the full rule capacity.
            slot->maskArea.regions = slot->masks;
            slot->maskArea.regionNum = b.maskNum;
            for (uint32_t r = 0; r < b.maskNum; ++r) {
                const PcRegion& src = b.masks[r];
                MaskRegion& m = slot->masks[r];
                const uint32_t pn = std::min<uint32_t>(src.num, 30);
                m.byteSize = sizeof m, m.one = 1, m.index = r, m.two = 2, m.pointNum = pn;
                copyPoints(m.points, src.pts, pn, "PC mask GenerateGraph's Point:(%d, %d).\n");
            }
        }
    } else {
        PC_LOG(OSA_LOG_ERR, "ruleType:%d is wrong!!!.\n", type);
        return -1;
    }
    // The packer was created with the same capacity and gets the rule before ruleCount is raised,
    // so both lists hold the same rules. The types it would refuse have already been turned away
    // above.
    if (WKFL_pcPackerAddRule(p->packer, id, type) != 0) return -1;
    WKFL_frameRule(rec, id, 0, 1, nullptr, slot->block);
    p->ruleCount = n + 1;
    return 0;
}

// Console handler: argv[0] names the group, argv[1] the item and argv[2], where needed, on or off.
// An unknown word prints the help and still returns 0; -1 is kept for a foreign object or a null
// argument.
int pc_debugCmd(int argc, char** argv, void* user) {
    auto* p = static_cast<PcWorkflow*>(user);
    if (p == nullptr || argv == nullptr || p->f.magic != kMagic) return -1;
    // The arguments are compared and made into strings below without further tests, so one null
    // pointer refuses the whole command.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    auto help = [&]() {
        PC_LOG(OSA_LOG_INFO, "\n");
        PC_LOG(OSA_LOG_INFO, "libdsp compiled at %s %s\n", __DATE__, __TIME__);
        PC_LOG(OSA_LOG_INFO, "help info:\n");
        PC_LOG(OSA_LOG_INFO, "   %s:\n", "print");
        // The track line names the expose print, as the console always printed it.
        for (const char* w : {"proc", "result", "obj", "track", "expose"})
            PC_LOG(OSA_LOG_INFO, "       -%s xxx: %s - enable %s print, %s - disable %s print\n", w,
                   "on", std::strcmp(w, "track") == 0 ? "expose" : w, "off",
                   std::strcmp(w, "track") == 0 ? "expose" : w);
        PC_LOG(OSA_LOG_INFO, "       -alginfo: print alg info\n");
        PC_LOG(OSA_LOG_INFO, "   %s:\n", "save");
        PC_LOG(OSA_LOG_INFO, "       -yuv: save a set of image!\n");
        PC_LOG(OSA_LOG_INFO, "   %s:\n", "alg");
        PC_LOG(OSA_LOG_INFO,
               "       -alg [-cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView] \n");
        PC_LOG(OSA_LOG_INFO, "\n");
        return 0;
    };
    if (argc < 2) return help();
    const std::string c = argv[0], w = argv[1];
    const char* name = p->f.dbgName;
    if (c == "print") {
        static const struct {
            const char* w;
            uint32_t bit;
        } kBits[] = {{"proc", 8},
                     {"result", PC_PRINT_RESULT},
                     {"obj", PC_PRINT_OBJ},
                     {"track", PC_PRINT_TRACK}};
        if (argc >= 3)
            for (const auto& k : kBits)
                if (w == k.w) {
                    // Any word other than "on" switches the print off.
                    const bool on = std::string(argv[2]) == "on";
                    if (on)
                        p->print.fetch_or(k.bit);
                    else
                        p->print.fetch_and(~k.bit);
                    // The packer is given the low three bits. Bit 8, the proc print, belongs to
                    // the workflow and stays out of the packer's flags.
                    WKFL_pcPackerSetPrint(p->packer, p->print.load() & 7u);
                    PC_LOG(OSA_LOG_INFO, "set %s %s %d\n", name, k.w, on ? 1 : 0);
                    return 0;
                }
        if (w == "alginfo") {
            ivs_handle_t* h = H(p);
            // This entry has no named member in the handle, so it is reached by its position and
            // cast to the right function type. Both it and the version record entry below may be
            // null and are then skipped.
            auto text = reinterpret_cast<const char* (*)(void*)>(
                h->common.slot120[2]);  // handle word at 136
            if (text != nullptr) PC_LOG(OSA_LOG_INFO, "alg version:%s\n", text(&h->common));
            auto rec = reinterpret_cast<int (*)(void*, void*)>(h->common.slot32);
            if (rec != nullptr) {
                zvivs_lib_version_info_t v = {};
                if (rec(&h->common, &v) == 0) {
                    // The last byte of each text is set to zero before printing, so a field that
                    // was filled completely still ends inside its array.
                    v.version[31] = v.build_date[31] = v.build_time[31] = 0;
                    PC_LOG(OSA_LOG_INFO, "alg svn:%d lib:%s compiled at:%s %s\n",
                           static_cast<int>(v.revision), v.version, v.build_date, v.build_time);
                }
            }
            return 0;
        }
        PC_LOG(OSA_LOG_WARN, "unknown %s CMD %s\n", c.c_str(), argv[1]);
        return help();
    }
    if (c == "save") {
        if (w == "cali" && argc >= 3) {
            p->saveCali.store(std::string(argv[2]) == "on");
            PC_LOG(OSA_LOG_INFO, "set %s cali %d\n", name, p->saveCali.load());
            return 0;
        }
        if (w == "yuv") {
            p->saveYuv.store(1);
            PC_LOG(OSA_LOG_INFO, "set %s yuv %d\n", name, 1);
            return 0;
        }
        PC_LOG(OSA_LOG_WARN, "unknown %s CMD %s\n", c.c_str(), argv[1]);
        return help();
    }
    if (c == "alg") {
        ivs_handle_t* h = H(p);
        // The group word is removed, so the plug-in sees argv[1] as its first argument. Its
        // failure is logged, but the console command itself still returns 0.
        int st = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
        if (st != 0) PC_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], st);
        return 0;
    }
    PC_LOG(OSA_LOG_WARN, "unknown debug CMD %s\n", argv[0]);
    return help();
}

// ---- callbacks and the result thread ---------------------------------------------------------
int32_t pc_releaseImageCallback(void* user, zvivs_pic_v2_t** images, int32_t count) {
    // The plug-in calls this when it has finished with pictures. Each picture's private pointer is
    // the record that feed lent it; the sequence number in there tells which frame goes back to
    // the channel. Pictures without such a record are skipped.
    auto* p = static_cast<PcWorkflow*>(user);
    if (p == nullptr) {
        PC_LOG(OSA_LOG_ERR, "pObj is null, return fail.\n");
        return -1;
    }
    if (images == nullptr) {
        PC_LOG(OSA_LOG_ERR, "[%d] image is null, return fail.\n", static_cast<int>(p->chn));
        return -1;
    }
    // user is an untyped pointer, so the magic is compared before any counter, hook or queue of
    // the object is used.
    if (p->f.magic != kMagic) {
        PC_LOG(OSA_LOG_ERR, "[%d] magicNum error, return fail.\n", static_cast<int>(p->chn));
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (images[i] == nullptr || images[i]->priv == nullptr) continue;
        auto* slot = static_cast<uint8_t*>(images[i]->priv);
        // The slot is the workflow's whatever the channel answers: a refused frame still frees
        // it, or every refusal would cost one of the slots for good.
        const bool released =
            pc_releaseVideoData(p, reinterpret_cast<const WKFL_FRAME_REC*>(slot)->frmSeq) == 0;
        if (!released) PC_LOG(OSA_LOG_ERR, "pc_releaseVideoData :fail!\n");
        // The put comes after the sequence number has been read: once the record is in the queue,
        // feed may take it and overwrite it with another frame.
        if (OSA_quePut(p->freeInfo, slot, OSA_TIMEOUT_FOREVER) != 0) {
            PC_LOG(OSA_LOG_ERR, "[%d] OSA_quePut fail! ret:%d\n", static_cast<int>(p->chn), -1);
            return -1;
        }
        if (!released) return -1;
    }
    return 0;
}

// Runs in the plug-in's call and does no more than count and post; fetching and packing are left
// to resultThread. Once the workflow is quitting, nothing is posted any more.
int32_t pc_processDoneCallback(void* user) {
    auto* p = static_cast<PcWorkflow*>(user);
    if (p == nullptr) return -1;
    p->done++;
    if (!WKFL_frameQuitting(&p->f) && WKFL_framePostDone(&p->f) != 0)
        PC_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
    return 0;
}

// Sends person boxes straight to the platform, apart from the packed result and without regard to
// rules or alerts. A result without a matching person still sends a message, with 0 entries. At
// most kPrivacyMax boxes fit, and further persons are left out.
void pushPrivacy(PcWorkflow* p, const zvivs_vds_result_t* r, uint32_t seq) {
    if (p->f.pushResult == nullptr) {
        PC_LOG(OSA_LOG_WARN, "[%d] ZVOP_INTER_AI_pushResult not found\n", static_cast<int>(p->chn));
        return;
    }
    // Keeps a coordinate within 13 bits, so a box enlarged beyond the picture ends at its border.
    auto clamp = [](int v) { return std::clamp(v, 0, 8191); };
    uint16_t n = 0;
    const int32_t on = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t i = 0; i < on && n < kPrivacyMax; ++i) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        // Takes the objects of sub type 5 that are not in state 3. pc_packResult prefers sub type
        // 2 for the same id, so the two outputs can show different rectangles for one person.
        if (o.sub_type != 5 || o.state == 3) continue;
        ZVOP_INTER_AI_ENTRY* e = &p->privacy[n++];
        std::memset(e, 0, sizeof *e);
        // The box grows by a quarter of its width and height on every side and is then multiplied
        // by 8. For x from 400 to 600 the margin is 50, which gives x1 = 350 * 8 = 2800 and x2 =
        // 650 * 8 = 5200.
        const int w = (o.rect[2] - o.rect[0]) / 4, h = (o.rect[3] - o.rect[1]) / 4;
        e->size = sizeof *e, e->objKind = 2, e->objId = o.id;
        e->x1 = clamp((o.rect[0] - w) * 8), e->y1 = clamp((o.rect[1] - h) * 8);
        e->x2 = clamp((o.rect[2] + w) * 8), e->y2 = clamp((o.rect[3] + h) * 8);
        if (p->print.load() & PC_PRINT_RESULT)
            PC_LOG(OSA_LOG_INFO, "[%d] privacy objId:%u rect:%d,%d,%d,%d\n",
                   static_cast<int>(p->chn), o.id, e->x1, e->y1, e->x2, e->y2);
    }
    // msg only points at this local block, and the block at p->privacy, which the next result
    // overwrites.
    ZVOP_INTER_AI_BLOCK blk{};
    blk.flag = 1;
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    blk.entryNum = n;
    blk.entries = p->privacy;
    ZVOP_INTER_AI_RESULT msg{};
    msg.size = sizeof msg;
    msg.chn = static_cast<uint16_t>(p->chn);
    msg.frmSeq = seq;
    msg.blocks = &blk;
    msg.blockNum = 1;
    if (p->f.pushResult(&msg) != 0)
        PC_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult failed\n", static_cast<int>(p->chn));
}

// Makes one round per semaphore post: fetch the plug-in's results, take a slot for each, copy the
// frame descriptor, push privacy boxes, pack, queue the slot, and finally return the results.
// Packing runs on this thread without a lock, so whoever changes the rules has to wait for ready
// first.
int resultThread(void* arg) {
    auto* p = static_cast<PcWorkflow*>(arg);
    PC_LOG(OSA_LOG_INFO, "%s Task pid=%d tid=%d\n", "pc_resultProcFunc", OSA_thrGetPid(),
           OSA_thrGetTid());
    for (;;) {
        if (OSA_semPend(p->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0)
            PC_LOG(OSA_LOG_ERR, "OSA_semPend failed !!!\n");
        // Tested directly after the wait, so a wake-up during shutdown doesn't reach the plug-in
        // any more.
        if (WKFL_frameQuitting(&p->f)) {
            PC_LOG(OSA_LOG_WARN, "Exit\n");
            break;
        }
        ivs_handle_t* h = H(p);
        if (h == nullptr || h->GetResults == nullptr || h->ReleaseResults == nullptr) {
            PC_LOG(OSA_LOG_ERR, "ivsHndl is null\n");
            continue;
        }
        int32_t count = 0;
        zvivs_vds_result_t** results = nullptr;
        int st = h->GetResults(h, &count, &results);
        if (st != 0) {
            PC_LOG(OSA_LOG_DBG, "alg GetResults fail! status %d\n", st);
            continue;
        }
        if (count != 1)
            PC_LOG(OSA_LOG_WARN, "[%d] imageNum: %d\n", static_cast<int>(p->chn),
                   static_cast<int>(count));
        uint64_t lastStamp = 0;  // of the last frame descriptor copied
        bool copied = false;
        for (int32_t i = 0; i < count && results != nullptr; ++i) {
            const zvivs_vds_result_t* r = results[i];
            if (r == nullptr) continue;
            WKFL_SLOT* s = WKFL_frameSlotTake(&p->f, 0);
            if (s == nullptr) {
                PC_LOG(OSA_LOG_ERR, "[%d] OSA_queGet fail! ret:%d\n", static_cast<int>(p->chn), -1);
                continue;
            }
            if (r->image == nullptr || r->image->priv == nullptr) {
                PC_LOG(OSA_LOG_ERR, "[%d] pPic is null!\n", static_cast<int>(p->chn));
                WKFL_frameSlotGive(&p->f, s);
                continue;
            }
            // The descriptor is copied because priv is the record lent by feed, which goes back to
            // freeInfo when the plug-in releases the picture. The copy in the slot stays with the
            // result.
            std::memcpy(s->desc, r->image->priv, WKFL_FRAME_REC_SIZE);
            const auto* d = reinterpret_cast<const WKFL_FRAME_REC*>(s->desc);
            if (p->privacyEn.load()) pushPrivacy(p, r, d->frmSeq);
            uint32_t alerts = 0;
            const int32_t len =
                pc_packResult(p->packer, r, d->frmSeq, s->result, p->capacity, &alerts);
            // One request covers the frame, however many alerts it has. If the hook is missing or
            // fails, this is logged and the result still goes out, only without a snapshot.
            if (alerts > 0) {
                const SubIliParam& sp = p->f.param;
                if (sp.OpNonRtResultHook == nullptr) {
                    PC_LOG(OSA_LOG_WARN, "OpNonRtResultHook is NULL\n");
                    PC_LOG(OSA_LOG_WARN, "pc_snapImage faild\n");
                } else if (sp.OpNonRtResultHook(sp.service, d->frmSeq) != 0) {
                    PC_LOG(OSA_LOG_WARN, "OpNonRtResultHook ERROR!!!\n");
                    PC_LOG(OSA_LOG_WARN, "pc_snapImage faild\n");
                }
            }
            // The slot is given the full block size as its length, and payloadLen in the block's
            // header tells how much of it is used. An empty or failed packing queues nothing and
            // returns the slot at once, so the reader gets no entry for that frame.
            if (len > 0) {
                s->resultLen = p->capacity;
                if (OSA_quePut(p->f.comm.hFrameQueFull, s, OSA_TIMEOUT_FOREVER) != 0) {
                    PC_LOG(OSA_LOG_ERR, "OSA_quePut :fail!\n");
                    WKFL_frameSlotGive(&p->f, s);
                }
            } else if (WKFL_frameSlotGive(&p->f, s) != 0) {
                PC_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut hQueResFree fail!\n",
                       static_cast<int>(p->chn));
            }
            // This has to come after the packing: a waiter that sees ready catch up goes on to
            // delete the rules and managers the packer was using.
            p->ready++;  // packed: counts for the waits of rule changes and deletion
            lastStamp = d->timeStamp, copied = true;
        }
        if (copied && (p->print.load() & PC_PRINT_RESULT))
            PC_LOG(OSA_LOG_INFO, "cost time %lldms\n",
                   static_cast<long long>(OSA_getTimeOfJiffies() - lastStamp));
        // The results belong to the plug-in, so they go back only after the loop has finished with
        // them. This covers the whole list, including results that were skipped.
        if (h->ReleaseResults(h, count, results) != 0) {
            PC_LOG(OSA_LOG_ERR, "alg ReleaseResults fail! status %d\n", -1);
            return -1;
        }
        // The post that announced the stop may have been used up by the round just finished;
        // without this test the thread would wait for another one.
        if (WKFL_frameQuitting(&p->f)) break;  // asked to stop while these results were packed
    }
    // Stored with release order, so a thread that reads 0 here with acquire order also sees
    // everything this thread wrote before.
    __atomic_store_n(&p->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- set-up and teardown ---------------------------------------------------------------------
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<PcWorkflow>(f);
    p->chn = f->chn;
    p->pd = &f->pdCfg.u.numberStat;
    if (WKFL_frameSetSvcFormat(f) != 0) {
        PC_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", -1);
        PC_LOG(OSA_LOG_ERR, "pc_setDefaultFormat fail, -1\n");
        return -1;
    }
    if (OSA_mutexCreate(0, &p->statLock) != 0) {
        // pc_releaseResources deletes the lock only if it is not null, so a failed creation must
        // leave null here.
        p->statLock = nullptr;
        PC_LOG(OSA_LOG_ERR, "[%d] pc_createResources failed\n", static_cast<int>(p->chn));
        return -1;
    }
    return 0;
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_NUMBERSTAT_CFG& c = f->pdCfg.u.numberStat;
    return {c.pAlgLibPath[0] != '\0' ? c.pAlgLibPath : "libai_sdk_stereopc_debug.so", nullptr,
            c.dlopenAlgLibEn != 0, wkfl::CfgMode::None};
}

// The rule capacity of the four rule kinds, the configuration file in the capability record, and
// the video and scene records the handle is told once the callbacks are set.
int amendCaps(WKFL_FRAME* f) {
    auto* p = wkfl::as<PcWorkflow>(f);
    const ANLS_PD_NUMBERSTAT_CFG& c = *p->pd;
    // The limits of the four kinds are added up to one common capacity. Limits of 2, 1, 1 and 0
    // give room for 4 rules of any kind, since configRule tests only the total.
    const uint32_t rules = static_cast<uint32_t>(c.numberStatMaxRules) + c.queueDetectMaxRules +
                           c.manNumMaxRules + c.generateGraphMaxRules;
    if (rules > PC_RULES_MAX || rules == 0) {
        PC_LOG(OSA_LOG_ERR, "beyond max_rule_nr \n");
        return -1;
    }
    f->caps.max_rule_nr = static_cast<int32_t>(rules);
    // The packer, the rule arrays and the size of the result slots all follow from this value, so
    // it has to be set before ready, capacityOf and start run.
    p->ruleCap = rules;
    if (WKFL_vdsCfgInCaps(
            f, c.cfgFilePath[0] != '\0' ? c.cfgFilePath : "./alg/pcCfg/cfg/graph.proto") != 0) {
        PC_LOG(OSA_LOG_ERR, "pPcCreateHandle failed! ret is %d. \n", -1);
        return -1;
    }
    const ANLS_VIGRP_CFG& vg = f->svcCfg.viGrpCfg;
    const uint32_t w = vg.fmt[0].imgWidth, h = vg.fmt[0].imgHeight;
    // Image format 3 becomes colour 12 and format 4 becomes 15. The value is kept in the video
    // record, where feed uses it to work out the chroma stride after a size change.
    uint32_t cs = vg.fmt[0].imgFormat == 3 ? 12 : (vg.fmt[0].imgFormat == 4 ? 15 : 189);
    if (cs == 189) PC_LOG(OSA_LOG_ERR, "invalid format:%d\n", vg.fmt[0].imgFormat);
    WKFL_VIDEO_INFO& v = p->video;
    v = WKFL_VIDEO_INFO{};
    v.width = v.stride = v.uvStride = w;
    v.height = h;
    v.planes = vg.fmt[0].id;
    v.colour = cs;
    // The rate is given in hundredths of a frame: 25 frames per second become 2500.
    v.rate = static_cast<uint32_t>(vg.fixedFps) * 100;
    PC_LOG(OSA_LOG_INFO,
           "videoInfo:width %d, height %d, color_space %d, stride %d, uv_stride %d, rate %d\n",
           static_cast<int>(w), static_cast<int>(h), static_cast<int>(cs), static_cast<int>(w),
           static_cast<int>(w), static_cast<int>(vg.fixedFps * 100));
    p->scene.byteSize = sizeof p->scene;
    return 0;
}

int ready(WKFL_FRAME* f) {
    // Brings the new handle into operation: console parameter, video and scene records, then the
    // rule memory, the start-up command and the enable. On failure the memory already allocated
    // stays in p, where pc_releaseResources frees it.
    auto* p = wkfl::as<PcWorkflow>(f);
    ivs_handle_t* hd = H(p);
    int st =
        hd->common.SetParamConsole != nullptr ? hd->common.SetParamConsole(&hd->common, "0") : -1;
    if (st != 0) {
        PC_LOG(OSA_LOG_ERR, "SetParamConsole fail! ret:%d\n", st);
        return -1;
    }
    if ((st = updateVideo(p)) != 0) {
        PC_LOG(OSA_LOG_ERR, "UpdateVideoInfo failed! ret is %d. \n", st);
        return -1;
    }
    if ((st = updateScene(p)) != 0) {
        PC_LOG(OSA_LOG_ERR, "UpdateSceneInfo failed! ret is %d. \n", st);
        return -1;
    }
    const uint32_t rules = p->ruleCap;
    WKFL_frameAlgHead(p->initInfo, 128, 0x2000);
    p->slots = static_cast<PcRuleSlot*>(
        OSA_memUCallocAlign(static_cast<size_t>(rules) * sizeof(PcRuleSlot), 0));
    p->ruleRecs = static_cast<zvivs_rule_cfg_t*>(
        OSA_memUCallocAlign(static_cast<size_t>(rules) * sizeof *p->ruleRecs, 0));
    p->packer = WKFL_pcPackerCreate(rules, p->pd->maxManNum, f->svcCfg.viGrpCfg.fixedFps, p->chn);
    if (p->slots == nullptr || p->ruleRecs == nullptr || p->packer == nullptr) {
        PC_LOG(OSA_LOG_ERR, "OSA_memAlloc fail, %d\n", -1);
        return -1;
    }
    if ((st = WKFL_frameAlgCmd(H(p), p->initInfo)) != 0) {
        PC_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo failed! ret is %d.\n", st);
        return -1;
    }
    // This enables the plug-in only. feed goes by p->enabled, which the IVEN command sets.
    if ((st = setEnable(p, 1)) != 0) {
        PC_LOG(OSA_LOG_ERR, "SetEnable failed! ret is %d. \n", st);
        return -1;
    }
    return 0;
}

// Must give the same number that start puts into p->capacity, because pc_packResult is told that
// size when it writes into a slot allocated with this one.
uint32_t capacityOf(const WKFL_FRAME* f) {
    return WKFL_pcCapacity(wkfl::as<PcWorkflow>(f)->ruleCap);
}

// The frame records handed to the plug-in and the privacy boxes of the pushes.
int start(WKFL_FRAME* f) {
    auto* p = wkfl::as<PcWorkflow>(f);
    p->capacity = WKFL_pcCapacity(p->ruleCap);
    PC_LOG(OSA_LOG_INFO, "%s resultMemLen is %u, trackInfoLen is %u\n", "WKFL_pcGetRstCapacity",
           p->capacity, WKFL_pcTrackBudget(p->ruleCap));
    OSA_QueAttrs qa{};
    // There is room for all records, so putting a borrowed one back finds a free place even though
    // those puts are allowed to wait forever.
    qa.maxElems = kSlots;
    bool ok = OSA_queCreate(&qa, &p->freeInfo) == 0;
    if (!ok) p->freeInfo = nullptr;
    // After the first failure ok turns the remaining steps off. What was created until then stays
    // in p for pc_releaseResources, and freeInfo is null if the queue itself failed.
    for (uint16_t i = 0; ok && i < kSlots; ++i)
        ok = OSA_quePut(p->freeInfo, p->info[i], OSA_TIMEOUT_NONE) == 0;
    if (ok)
        p->privacy = static_cast<ZVOP_INTER_AI_ENTRY*>(
            OSA_memUCallocAlign(sizeof(ZVOP_INTER_AI_ENTRY) * kPrivacyMax, 0));
    if (ok && p->privacy != nullptr) return 0;
    PC_LOG(OSA_LOG_ERR, "[%d] pc_createResources failed\n", static_cast<int>(p->chn));
    return -1;
}

// The video stops and the frames in flight come back before the thread and the plug-in go.
int stop(WKFL_FRAME* f) {
    auto* p = wkfl::as<PcWorkflow>(f);
    // feed takes the same lock, so received and handed can't grow while the waits below run. The
    // release callback uses only statLock, so frames can still come back meanwhile.
    OSA_mutexLock(f->lock);
    if (p->enabled.load()) {
        if (pc_videoDataControl(p, 0) != 0)
            PC_LOG(OSA_LOG_ERR, "pc_videoDataControl fail, %d\n", -1);
        p->enabled.store(0);
    }
    pc_waitAlgDone(p);
    // The second wait is for the frames themselves, which may come back later than their results.
    // It too is limited to about two seconds, after which the teardown goes on.
    for (int i = 0; i < 20 && p->released.load() != p->received.load(); ++i) {
        PC_LOG(OSA_LOG_WARN, "Wait frame release from ivs [recv:%d relase:%d]...\n",
               static_cast<int>(p->received.load()), static_cast<int>(p->released.load()));
        OSA_msleep(100);
    }
    OSA_mutexUnlock(f->lock);
    if (f->threadStarted) PC_LOG(OSA_LOG_INFO, "Wait result task exit...\n");
    return 0;
}

void pc_releaseResources(WKFL_FRAME* f) {
    // The plug-in was given pointers into ruleRecs and slots, so it must be finished with its
    // rules before this runs. The queue and the lock are tested because set-up may have ended
    // before they were made.
    auto* p = wkfl::as<PcWorkflow>(f);
    OSA_memUFree(p->slots);
    OSA_memUFree(p->ruleRecs);
    p->slots = nullptr;
    p->ruleRecs = nullptr;
    if (p->freeInfo != nullptr) OSA_queDelete(p->freeInfo);
    WKFL_pcPackerDelete(p->packer);
    OSA_memUFree(p->privacy);
    if (p->statLock != nullptr) OSA_mutexDelete(p->statLock);
}

// ---- commands, frames and results -------------------------------------------------------------
int cmdIsce(PcWorkflow* p, const uint8_t* body) {
    const auto b = bodyOf<IsceBody>(body);
    PC_LOG(OSA_LOG_INFO, "set Scene camHeight: %d, cameraAngle: %f, cameraType: %d\n",
           static_cast<int>(b.camHeight), static_cast<double>(b.camAngle),
           static_cast<int>(b.camType));
    p->camType = b.camType;
    // A scene command starts a new rule set: the old rules go and the next ISET fills index 0
    // again. ISCE therefore has to come before the rules, and the IVEN after them brings both to
    // the plug-in.
    dropRules(p);
    return 0;
}

int cmdIscn(PcWorkflow* p, const uint8_t* b) {
    std::memset(&p->module, 0, sizeof p->module);
    WKFL_frameAlgHead(&p->module, sizeof p->module, 0x200D);
    // The plug-in is given ten times the command's value: 3 is sent as 30.
    p->module.value = bodyOf<uint32_t>(b) * 10;
    if (WKFL_frameAlgCmd(H(p), &p->module) == 0) return 0;
    PC_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo is fail!\n");
    return -1;
}

// Switches the channel. Switching on first sends the stored scene, start-up command and rules to
// the plug-in, so rules set beforehand take effect now. The returned value is that of the video
// control alone; failures of the plug-in calls are only logged.
int cmdIven(PcWorkflow* p, const uint8_t* b) {
    const uint8_t en = b[0] != 0;
    p->enabled.store(en);
    PC_LOG(OSA_LOG_INFO, "[chnId:%u]pcEnable: %d\n", p->chn, en);
    if (en) {
        int st = 0;
        // The calls form a chain: the first one that fails skips the others, and the channel is
        // still enabled afterwards.
        if ((st = updateScene(p)) != 0)
            PC_LOG(OSA_LOG_ERR, "UpdateSceneInfo failed! ret is %d. \n", st);
        else if ((st = WKFL_frameAlgCmd(H(p), p->initInfo)) != 0)
            PC_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo failed! ret is %d.\n", st);
        else if ((st = updateRules(p)) != 0)
            PC_LOG(OSA_LOG_ERR, "UpdateRuleInfo failed! ret is %d.\n", st);
        if (st != 0) PC_LOG(OSA_LOG_ERR, "pc_configUpdata failed\n");
    }
    const int st = setEnable(p, en);
    if (st != 0) PC_LOG(OSA_LOG_ERR, "SetEnable failed! ret is %d. \n", st);
    const int rc = pc_videoDataControl(p, en);
    if (rc != 0) PC_LOG(OSA_LOG_ERR, "pc_videoDataControl fail, %d\n", rc);
    return rc;
}

// Accepts the command without acting on it, so that it is not reported as an unknown one.
int cmdIcls(PcWorkflow*, const uint8_t* b) {
    PC_LOG(OSA_LOG_INFO, "Class type %d, no need to deal. \n",
           static_cast<int>(bodyOf<uint32_t>(b)));
    return 0;
}

int cmdIcex(PcWorkflow* p, const uint8_t* b) {
    const auto x = bodyOf<IcexBody>(b);
    // The result thread reads this switch for each result, so a change applies from the next one
    // on.
    p->privacyEn.store(x.enable);
    p->privacyMask = x.typeMask;
    PC_LOG(OSA_LOG_INFO, "[%d] set privacy param enable:%d typeMask:%#x\n",
           static_cast<int>(p->chn), x.enable, p->privacyMask);
    return 0;
}

// Each row gives a tag, the shortest body accepted and the handler. The handlers copy fixed-size
// records out of the body, so the length must grow along with the record: 12 bytes for IsceBody, 8
// for IcexBody.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'S', 'C', 'E'), 12, wkfl::cmd<cmdIsce>},
    {IVF_TAG('S', 'T', 'A', 'T'), 0, nullptr},
    {IVF_TAG('G', 'N', 'R', 'L'), 0, WKFL_moduleConsole},
    {IVF_TAG('I', 'S', 'C', 'N'), 4, wkfl::cmd<cmdIscn>},
    {IVF_TAG('I', 'V', 'E', 'N'), 1, wkfl::cmd<cmdIven>},
    {IVF_TAG('I', 'C', 'L', 'S'), 4, wkfl::cmd<cmdIcls>},
    {IVF_TAG('I', 'S', 'E', 'T'), 1292, wkfl::cmd<configRule>},
    {IVF_TAG('I', 'C', 'E', 'X'), 8, wkfl::cmd<cmdIcex>},
};

// Takes over one frame. Each way out either leaves the frame with the plug-in, whose release
// callback returns it later, or hands it back at once through giveBack. The frame is counted as
// received before any test, since giveBack counts it as released and the two have to balance.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* p = wkfl::as<PcWorkflow>(f);
    OSA_mutexLock(f->lock);
    p->received++;
    // Also unlocks f->lock, so it has to be the last step of a path and may run only once.
    auto giveBack = [&]() {
        int st = pc_releaseVideoData(p, d->frmSeq);
        if (st != 0) PC_LOG(OSA_LOG_ERR, "pc_releaseVideoData failed !!!!!\n");
        OSA_mutexUnlock(f->lock);
        return st;
    };
    if (!p->enabled.load()) {
        PC_LOG(OSA_LOG_DBG, "alg pc not enabled\n");
        return giveBack();
    }
    if (d->width == 0 || d->height == 0) {
        PC_LOG(OSA_LOG_WARN, "invalid %dx%d\n", d->width, d->height);
        PC_LOG(OSA_LOG_ERR, "pc_checkImageChange failed\n");
        return giveBack();
    }
    WKFL_VIDEO_INFO& v = p->video;
    if (d->width != v.width || d->height != v.height) {
        // Results of the old picture size get up to two seconds to be packed before the plug-in is
        // told the new size. The rules are sent again together with the video record.
        for (int i = 0; i < 20 && p->handed.load() > p->ready.load(); ++i) OSA_msleep(100);
        PC_LOG(OSA_LOG_INFO,
               "[chnId:%u]image resolution changed,from %d x %d stride:%d to %d x %d stride:%d\n",
               p->chn, static_cast<int>(v.width), static_cast<int>(v.height),
               static_cast<int>(v.stride), d->width, d->height, d->stride);
        v.width = d->width, v.height = d->height, v.stride = d->stride;
        const uint32_t cs = v.colour;
        // The chroma stride depends on the colour value: half the luma stride for 0, the full
        // stride for 12 and 15. A stride of 1920 gives 960 or 1920.
        if (cs == 0)
            v.uvStride = d->stride / 2u;
        else if (cs == 12 || cs == 15)
            v.uvStride = d->stride;
        else
            PC_LOG(OSA_LOG_ERR, "Invalid color_space:%d\n", static_cast<int>(cs));
        if (updateVideo(p) != 0 || updateRules(p) != 0) {
            PC_LOG(OSA_LOG_ERR, "pc_checkImageChange failed\n");
            return giveBack();
        }
    }
    void* e = nullptr;
    // Does not wait for a record, as the lock is held here; when none is free the frame is
    // dropped.
    if (OSA_queGet(p->freeInfo, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr) {
        PC_LOG(OSA_LOG_ERR, "[%d] OSA_queGet fail! ret:%d\n", static_cast<int>(p->chn), -1);
        return giveBack();
    }
    auto* slot = static_cast<uint8_t*>(e);
    // d is the caller's, while the release callback and the result thread need the descriptor long
    // after this call, so they get a copy.
    std::memcpy(slot, d, WKFL_FRAME_REC_SIZE);
    // From here on the path holds a record as well as the frame, so a refusal has to return both:
    // the record to freeInfo and the frame through giveBack.
    if (d->format != ZVOP_YUV_FMT_NV12 && d->format != ZVOP_YUV_FMT_NV21) {
        PC_LOG(OSA_LOG_ERR, "### algorithm capture don't support this format[%u]!\n", d->format);
        PC_LOG(OSA_LOG_ERR, "pc_fillPicInfo failed\n");
        OSA_quePut(p->freeInfo, slot, OSA_TIMEOUT_FOREVER);
        return giveBack();
    }
    zvivs_pic_v2_t img;
    // The record goes along as the picture's private pointer. That is how the two other sides find
    // the frame again, since img itself is a local variable.
    WKFL_framePicture(d, 1, p->f.svcCfg.viGrpCfg.fixedFps * 100u, slot, nullptr, &img);
    zvivs_pic_v2_t* list[1] = {&img};
    ivs_handle_t* h = H(p);
    p->handed++;  // before the call: its result may be packed before it returns
    int st = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
    if (st == 0) {
        // The plug-in has the frame and the record now and may already have released both, so
        // neither is touched after a successful call.
        OSA_mutexUnlock(f->lock);
        return 0;
    }
    // No result will come for a refused picture. Without taking the count back, the waits for
    // ready would run to their time limit.
    p->handed--;
    PC_LOG(OSA_LOG_ERR, "ProcessImageMulti fail! ret:%d\n", st);
    if (OSA_quePut(p->freeInfo, slot, OSA_TIMEOUT_FOREVER) != 0)
        PC_LOG(OSA_LOG_ERR, "OSA_quePut failed !!!!!\n");
    return giveBack();
}

// All results have the same size, the full block, whatever their payload. A capacity of 0, as
// before start has set it, is logged and returned as 0.
int resultSize(WKFL_FRAME* f) {
    const PcWorkflow* p = wkfl::as<PcWorkflow>(f);
    if (p->capacity == 0) {
        PC_LOG(OSA_LOG_ERR, "trackLen error, return 0\n");
        return 0;
    }
    return static_cast<int>(p->capacity);
}

// Refused once the workflow is quitting, so a reader doesn't begin a wait while the thread that
// fills the queue is ending.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    if (WKFL_frameQuitting(f)) {
        PC_LOG(OSA_LOG_WARN, "task already exit!\n");
        return -1;
    }
    return WKFL_frameGetResult(f, out, waitMs);
}

// Handle entries the plug-in has to offer. Their number is repeated as needNum below, so a change
// here needs one there.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback)};

const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ADL_pcOpen error %d\n"),
    .init = wkfl::err("pVdsInit failed, ret is %d. \n"),
    .getCap = wkfl::err("pVdsGetCap failed, ret is %d. \n"),
    .create = wkfl::err("pPcCreateHandle failed! ret is %d. \n"),
    .missing = wkfl::err("[%d] vds's register call back function is null!\n", wkfl::kChn),
    .regRelease = wkfl::err("[%d] RegReleaseImageCallBack fail! ret:%d\n", wkfl::kChn),
    .regDone = wkfl::err("[%d] RegProcessDoneCallBack fail! ret:%d\n", wkfl::kChn),
    .regSignal = wkfl::err("[%d] RegInputSignalCallback fail! ret:%d\n", wkfl::kChn),
    .failed = wkfl::err("pc_algInit fail, %d\n"),
    .release = reinterpret_cast<void*>(pc_releaseImageCallback),
    .done = reinterpret_cast<void*>(pc_processDoneCallback),
    .signal = reinterpret_cast<void*>(WKFL_moduleSignalCb),
    .needs = kNeeds,
    .needNum = 3,
    .caps = amendCaps,
    .ready = ready,
};

const wkfl::Line kResources = wkfl::err("[%d] pc_createResources failed\n", wkfl::kChn);

// The result slots are made after the plug-in because their size comes from capacityOf, which
// needs the rule capacity that amendCaps works out. kMagic in the first row is the value that the
// console handler and the release callback compare.
const WKFL_MODULE kPc = {
    .k = {"pc", "%s_%d", kMagic, kSlots, "pc_resultProcFunc", -1, "input is null\n",
          "magicNum error, return fail.\n"},
    .alloc = wkfl::allocOf<PcWorkflow>,
    .free = wkfl::freeOf<PcWorkflow>,
    .nullParam = wkfl::err("param is null!\n"),
    .nullHandle = wkfl::err("param is null!\n"),
    .noObject = wkfl::err("Fatal err: create object failed\n"),
    .noLock = kResources,
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo error\n"),
    .findPush = true,
    .noPush = wkfl::warn("[%d] OvraSdk_tryToGetFunc failed\n", wkfl::kChn),
    .setup = setup,
    .slots = wkfl::SlotsAt::AfterPlugin,
    .slotResultOf = capacityOf,
    .slotsFail = kResources,
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = resultThread,
    .noSem = kResources,
    .noThread = kResources,
    .console = pc_debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister fail!\n"),
    .stop = stop,
    .release = pc_releaseResources,
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail, %d\n"),
    .destroyFail = wkfl::err("Destroy failed! ret is %d. \n"),
    .uninitFail = wkfl::err("pVdsUnInit failed, ret is %d. \n"),
    .uninitOk = wkfl::info("pc_algDeInit ok! ret is %d. \n"),
    .noPlugin = wkfl::err("PC workflow haven't init(%p,%p)!\n", wkfl::Args::Ptrs),
    .received = wkfl::info("[chnId:%u]WKFL_pcConfig receive cmd=%s\n", wkfl::Args::ChnTag),
    .shortBody = wkfl::err("cmd %s body too short (%u < %u)\n", wkfl::Args::TagLen),
    .unknown = wkfl::err("Invalid Cmd:0x%x \n", wkfl::Args::TagWord),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .feed = feed,
    .result = result,
    .size = resultSize,
};

}  // namespace

// kPc has internal linkage, so this function is the way for the workflow table to reach the row.
extern "C" const WkfBox* WKFL_pcRow(void) {
    return wkfl::rowOf<kPc>();
}
