// The work-suit monitoring workflow, row 16 of the workflow table, scene 53: it watches people for
// the clothing a rule demands (colours, attributes, work-suit databases, counts), converts the
// scene and rule commands into the plug-in's records, learns the work-suit databases and the
// comparison handle from the work-suit comparison module over the cascade, and turns each result
// into alarm records and an object section (workflow_wsm.h).
#include "app/workflows/workflow_wsm.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define WSM_SOURCE "workflow_workSuitMonitor"
#define WSM_LOG(level, ...) OSA_logWriteV2((level), DSP_MOD_DSP, WSM_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x10341e00u;
constexpr uint16_t kBuffers = 24;
constexpr uint32_t kListMax = 10;     // list entries and colours per record
constexpr uint32_t kColorLists = 16;  // sub-rules with a colour-code list

const wkfl::SceneTexts kWsmTexts = {
    "pObj->base.subIliParam",
    "wsm_ctrlVideoData",
    "wsm_hookResult",
    "Parameter [pObj->wsmResultTask.hGetResultSem] is Null, return\n",
    "Parameter [image] is Null, return\n",
    true,
    "wsm_frameFree: Fail [%d], print only\n",
    "wsm_getResultBuffer: Fail [%d], return\n",
    "wsm_saveAlgAlarmResult | wsm_reportAnalyseResult: Fail [%d], print only\n",
    "wsm_setDefaultFormat: Fail [%d], goto _wkfl_wsm_create_A_del\n",
};

using FrameInfo = wkfl::SceneFrame;

struct Cached {
    uint32_t id, type;
    int16_t cx, cy, w, h;
    uint32_t state;
};

// ---- records ----------------------------------------------------------------------------------
using Region = WsmRegion;
using IscnBody = WsmIscnBody;

// "ISET": rule entries and their function parameters by rule type
struct SubRuleEntry {
    uint32_t kind;
    uint32_t reserved0;
    uint32_t attrSubType;                                                          // 8
    uint32_t colorNum;                                                             // 12
    uint32_t colors[18];                                                           // 16
    uint32_t id, enable, sensity, minStaticSecond, repeatAlarmSecond, objAttrNum;  // 88
    uint32_t reserved1[2];
    uint32_t attrLegal, attrColorLegal;  // 120, 124
    uint8_t reserved2[24];
};
static_assert(sizeof(SubRuleEntry) == WSM_SUBRULE_BYTES && offsetof(SubRuleEntry, id) == 88 &&
                  offsetof(SubRuleEntry, objAttrNum) == 108 &&
                  offsetof(SubRuleEntry, attrLegal) == 120,
              "sub-rule entry");
struct AttrParams {                                                            // rule types 0 and 1
    uint32_t sensity, minStaticSecond, repeatAlarmSecond, alarmStatus, legal;  // 32 .. 48
    uint32_t listNum;                                                          // 52
    uint32_t list[kListMax];                                                   // 56
};
struct CountParams {  // rule type 3
    uint32_t objCountThreshold, compareMode, alarmThresholdSecond, repeatAlarmSecond;
};
constexpr uint32_t kSubRulesFit = (WSM_ENTRY_BYTES - 124 - 40 - 12) / WSM_SUBRULE_BYTES;
struct WearParams {  // rule type 2
    uint32_t subRuleNum;
    uint32_t reserved;
    SubRuleEntry subRules[kSubRulesFit];  // 40
};
struct RuleEntry {
    uint8_t ruleId, alarmId, enable, ruleType;
    uint8_t reserved0[4];
    uint32_t widthMin, heightMin, widthMax, heightMax;  // 8: the size filter (first entry)
    uint32_t funcId, funcEnable;                        // 24, 28
    union {                                             // 32
        AttrParams attr;
        CountParams count;
        WearParams wear;
        uint8_t params[3064];
    };
    Region region;  // WSM_ENTRY_REGION_AT
    uint8_t reserved1[12];
};
static_assert(sizeof(RuleEntry) == WSM_ENTRY_BYTES && offsetof(RuleEntry, funcId) == 24 &&
                  offsetof(RuleEntry, attr.alarmStatus) == 44 &&
                  offsetof(RuleEntry, attr.list) == 56 &&
                  offsetof(RuleEntry, wear.subRules) == 40 &&
                  offsetof(RuleEntry, count.alarmThresholdSecond) == 40 &&
                  offsetof(RuleEntry, region) == WSM_ENTRY_REGION_AT,
              "rule entry");
struct IsetBody {
    uint32_t ruleNum;
    uint32_t reserved;
    RuleEntry entries[WSM_RULES_MAX];
};
static_assert(sizeof(IsetBody) == WSM_ISET_BYTES, "rule-set command");

// The plug-in's function records, by rule type.
struct FuncHead {
    uint32_t byteSize, funcType;
};
struct FuncAttr {  // WSM_FUNC_ATTR, WSM_FUNC_COLOR
    FuncHead head;
    uint32_t id, enable, alarmStatus, word20;  // 8 .. 20
    uint8_t reserved0[140];
    uint32_t minStaticSecond, repeatAlarmSecond, sensity;  // 164
    uint32_t legal;                                        // 176: attr_type_legal, color legal
    uint32_t listNum;                                      // 180
    uint32_t list[kListMax];                               // 184
    uint32_t objPartType;                                  // 224
    uint32_t dbIdsNum;                                     // 228
    const uint32_t* pdbIds;                                // 232
    uint8_t reserved1[144];
};
struct FuncWear {  // WSM_FUNC_WEAR
    FuncHead head;
    uint8_t reserved0[256];
    uint32_t id, enable;  // 264
    void** subRules;      // 272: this rule's first entry of the sub-rule pointer table
    uint32_t subRuleNum;  // 280
    uint32_t relation;    // 284
    uint8_t reserved1[96];
};
struct FuncCount {  // WSM_FUNC_COUNT
    FuncHead head;
    uint32_t id, enable, alarmThresholdSecond, repeatAlarmSecond, word24;  // 8 .. 24
    uint32_t objCountThreshold, compareMode;                               // 28, 32
    uint8_t reserved[348];
};
union FuncRec {
    FuncHead head;
    FuncAttr attr;
    FuncWear wear;
    FuncCount count;
};
static_assert(sizeof(FuncRec) == 384 && offsetof(FuncAttr, minStaticSecond) == 164 &&
                  offsetof(FuncAttr, listNum) == 180 && offsetof(FuncAttr, list) == 184 &&
                  offsetof(FuncAttr, objPartType) == 224 && offsetof(FuncAttr, pdbIds) == 232 &&
                  offsetof(FuncWear, id) == 264 && offsetof(FuncWear, subRules) == 272 &&
                  offsetof(FuncWear, subRuleNum) == 280 && offsetof(FuncCount, word24) == 24 &&
                  offsetof(FuncCount, compareMode) == 32,
              "function records");

// A sub-rule record and its attribute record.
struct AttrRec {
    uint32_t byteSize, attrType, attrLegal, one;
    const uint32_t* subType;  // 16
    uint32_t attrColorLegal;  // 24
    uint32_t colorNum;        // 28
    const uint32_t* colors;   // 32
    uint8_t reserved[344];
};
struct SubRuleRec {
    FuncHead head;  // 256, WSM_FUNC_SUBRULE
    uint32_t id, enable, sensity, minStaticSecond, repeatAlarmSecond, objAttrNum;  // 8 .. 28
    const AttrRec* attrs;                                                          // 32
    uint8_t reserved[216];
};
static_assert(sizeof(AttrRec) == 384 && offsetof(AttrRec, subType) == 16 &&
                  offsetof(AttrRec, attrColorLegal) == 24 && offsetof(AttrRec, colors) == 32,
              "attribute record");
static_assert(sizeof(SubRuleRec) == 256 && offsetof(SubRuleRec, objAttrNum) == 28 &&
                  offsetof(SubRuleRec, attrs) == 32,
              "sub-rule record");

// Algorithm-information records.
struct MaxObjBlock {
    uint32_t byteSize;  // 64
    uint32_t reserved0;
    uint32_t maxNum;  // 8
    uint8_t reserved1[52];
};
struct InitCmd {  // 0x2000
    zvivs_vds_algorithm_t head;
    uint8_t reserved0[16];
    const MaxObjBlock* maxObj;  // 24
    uint32_t count;             // 32
    uint8_t reserved1[92];
};
struct SensCmd {  // 0x200d
    zvivs_vds_algorithm_t head;
    uint32_t sensitivity;
    uint8_t reserved[116];
};
struct SizeFilter {  // the size-filter block's start
    uint32_t one, widthMin, widthMax, heightMin, heightMax, zero;
};
struct SizeCmd {  // 0x2001
    zvivs_vds_algorithm_t head;
    const SizeFilter* filter;  // 8
    uint64_t count;            // 16
    uint8_t reserved[104];
};
struct ActiveDb {
    uint32_t byteSize, dbId;
    float similarity;  // 8: the threshold, similarity / 100
    uint32_t one;
    uint8_t reserved[112];
};
struct ActiveDbCmd {  // 0x200e
    zvivs_vds_algorithm_t head;
    const ActiveDb* dbs;  // 8
    uint32_t dbNum;       // 16
    uint8_t reserved[108];
};
struct HandleCmd {  // 0x2012
    zvivs_vds_algorithm_t head;
    uint64_t handle;  // 8
    uint8_t reserved[48];
};
using RegionBlock = WsmRegionBlock;
static_assert(sizeof(MaxObjBlock) == 64 && offsetof(MaxObjBlock, maxNum) == 8, "object block");
static_assert(sizeof(InitCmd) == 128 && offsetof(InitCmd, maxObj) == 24 &&
                  offsetof(InitCmd, count) == 32,
              "set-up record");
static_assert(sizeof(SensCmd) == 128 && sizeof(SizeCmd) == 128 && offsetof(SizeCmd, count) == 16,
              "sensitivity and size-filter records");
static_assert(sizeof(ActiveDb) == 128 && sizeof(ActiveDbCmd) == 128 &&
                  offsetof(ActiveDbCmd, dbNum) == 16,
              "active databases");
static_assert(sizeof(HandleCmd) == 64 && sizeof(RegionBlock) == 1244, "handle, region block");

// The plug-in's object attributes read: 55 hat, 60 clothes.
struct HatAttr {
    uint32_t byteSize, attrType, value;  // 8
    uint8_t reserved[12];
    uint32_t colorValid, color;  // 24, 28
};
struct ClothesAttr {
    uint32_t byteSize, attrType;
    uint8_t reserved0[156];
    uint32_t codeNum;    // 164
    uint32_t codes[38];  // 168
    uint32_t colorNum;   // 320
    uint32_t color;      // 324
};
static_assert(offsetof(HatAttr, colorValid) == 24 && offsetof(ClothesAttr, codeNum) == 164 &&
                  offsetof(ClothesAttr, colorNum) == 320 && offsetof(ClothesAttr, color) == 324,
              "object attributes");

struct WKFL_WSM_OBJ {
    static constexpr const wkfl::SceneTexts* kTexts = &kWsmTexts;
    WKFL_FRAME f;  // first: its magic is the module's
    ANLS_PD_WSM_CFG* pd;
    std::atomic<uint32_t> enable;
    uint32_t fmtW, fmtH, fmtFlags;
    SensCmd sens;
    WKFL_REGION_FILTER regionRec;
    RegionBlock regionBlock;
    WsmRegionBlock secondBlock;
    SizeCmd sizeRec;
    uint8_t* sizeBlock;  // 2048 bytes, a SizeFilter first
    IsetBody iset;
    uint32_t ruleNum;
    zvivs_rule_cfg_t rules[WSM_RULES_MAX];
    zvivs_alert_region_info_t regions[WSM_RULES_MAX];
    FuncRec funcs[WSM_RULES_MAX];
    uint8_t ruleType[WSM_RULES_MAX];
    void* subPtrs[WSM_SUBRULES_MAX];
    SubRuleRec subRecs[WSM_SUBRULES_MAX];
    AttrRec attrRecs[WSM_SUBRULES_MAX];
    uint32_t attrSub[WSM_SUBRULES_MAX];
    uint32_t colorCodes[kColorLists][kListMax];
    uint32_t subNum;
    // databases
    WsmDbList dbMsg;
    uint32_t dbNum;
    uint32_t dbIds[WSM_DB_MAX];
    bool handleSent;
    UTILS_CASCADE_NODE* node;
    UTILS_MEMPOOL* framePool;
    Cached cache[WSM_OBJS_MAX];
    uint32_t cacheNum;
    // debug switches
    std::atomic<uint8_t> logLevel;
    std::atomic<uint32_t> objInfo, alarmInfo, imageInfo;
    uint32_t pendingSaves;
    char saveDir[64];
};

// A body word at its place (command bodies are read without alignment assumptions).
uint32_t word(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

int updateAlg(WKFL_WSM_OBJ* w, void* rec) {
    const int st = WKFL_frameAlgCmd(w->f.handle, rec);
    if (st != 0) WSM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], print only\n", st);
    return st;
}

int setDefaultFormat(WKFL_WSM_OBJ* w) {
    return wkfl::sceneSetFormat(&w->f, kWsmTexts);
}

// ---- rules and databases ----------------------------------------------------------------------
void fillDbFields(WKFL_WSM_OBJ* w, FuncAttr* fn) {
    if (w->dbNum == 0) return;
    const uint32_t n = w->dbNum < WSM_DB_MAX ? w->dbNum : WSM_DB_MAX;
    std::memset(w->dbIds, 0, sizeof w->dbIds);
    for (uint32_t i = 0; i < n; ++i) w->dbIds[i] = w->dbMsg.dbs[i].dbId;
    fn->dbIdsNum = n;
    fn->pdbIds = w->dbIds;
    fn->objPartType = w->dbMsg.dbs[n - 1].cutoutPolicy != 0 ? 3 : 5;
}

int activeDb(WKFL_WSM_OBJ* w) {
    ActiveDb arr[WSM_DB_MAX] = {};
    const uint32_t n = w->dbNum < WSM_DB_MAX ? w->dbNum : WSM_DB_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const float sim = w->dbMsg.dbs[i].similarity / 100.0f;
        arr[i].byteSize = sizeof arr[i];
        arr[i].dbId = w->dbMsg.dbs[i].dbId;
        arr[i].similarity = sim;
        arr[i].one = 1;
        WSM_LOG(OSA_LOG_INFO, "%s, [dbId: %d][similarity: %f]\n", "wsm_activeDb",
                static_cast<int>(arr[i].dbId), static_cast<double>(sim));
    }
    ActiveDbCmd rec = {};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x200e);
    rec.dbs = arr;
    rec.dbNum = n;
    updateAlg(w, &rec);
    return 0;
}

int updateRules(WKFL_WSM_OBJ* w) {
    ivs_handle_t* h = w->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(w->ruleNum), w->rules);
    if (st != 0) WSM_LOG(OSA_LOG_ERR, "UpdateRuleInfo: Fail [%d], print only\n", st);
    return st;
}

// A list of the command into a function record: at most its room.
void copyList(uint32_t* dst, uint32_t* countOut, const uint32_t* list, uint32_t n) {
    if (n > kListMax) {
        WSM_LOG(OSA_LOG_WARN, "list of %u entries, the first %u kept\n", n, kListMax);
        n = kListMax;
    }
    *countOut = n;
    std::memcpy(dst, list, sizeof *list * n);
}

void convertSubRule(WKFL_WSM_OBJ* w, const SubRuleEntry& s, uint32_t idx) {
    SubRuleRec* rec = &w->subRecs[idx];
    AttrRec* attr = &w->attrRecs[idx];
    std::memset(rec, 0, sizeof *rec);
    std::memset(attr, 0, sizeof *attr);
    rec->head = {sizeof *rec, WSM_FUNC_SUBRULE};
    rec->id = s.id, rec->enable = s.enable, rec->sensity = s.sensity;
    rec->minStaticSecond = s.minStaticSecond, rec->repeatAlarmSecond = s.repeatAlarmSecond;
    rec->objAttrNum = s.objAttrNum;
    rec->attrs = attr;
    uint32_t type = 0, sub = 0;
    bool colours = false;
    switch (s.kind) {
        case 2:
        case 3:
            type = 1, sub = s.attrSubType, colours = true;
            break;
        case 5:
            type = 5, sub = 1;
            break;
        case 6:
            type = 4, sub = 1;
            break;
        case 7:
            type = 3, sub = 8;
            break;
        case 8:
            type = 3, sub = 4;
            break;
        default:
            WSM_LOG(OSA_LOG_WARN, "Invalid subrule type: %d\n", static_cast<int>(s.kind));
            break;
    }
    attr->byteSize = sizeof *attr, attr->attrType = type, attr->attrLegal = s.attrLegal;
    attr->one = 1;
    if (type != 0) {
        w->attrSub[idx] = sub;
        attr->subType = &w->attrSub[idx];
    }
    if (colours) {
        attr->attrColorLegal = s.attrColorLegal;
        uint32_t n = s.colorNum;
        if (n > kListMax) {
            WSM_LOG(OSA_LOG_WARN, "sub-rule with %u colours, the first %u kept\n", n, kListMax);
            n = kListMax;
        }
        if (idx < kColorLists) {
            for (uint32_t i = 0; i < n; ++i) w->colorCodes[idx][i] = WKFL_wsmColorCode(s.colors[i]);
            attr->colorNum = n;
            attr->colors = w->colorCodes[idx];
        } else {
            WSM_LOG(OSA_LOG_WARN, "sub-rule %u has no colour list left, colours left out\n", idx);
        }
    }
    w->subPtrs[idx] = rec;
}

bool convertRule(WKFL_WSM_OBJ* w, const RuleEntry& e, uint32_t n) {
    const uint8_t type = e.ruleType;
    FuncRec* fn = &w->funcs[n];
    std::memset(fn, 0, sizeof *fn);
    const uint32_t id = e.funcId, en = e.funcEnable;
    switch (type) {
        case 0:
        case 1: {
            FuncAttr& a = fn->attr;
            a.head = {sizeof a, type == 0 ? WSM_FUNC_ATTR : WSM_FUNC_COLOR};
            a.id = id, a.enable = en, a.alarmStatus = e.attr.alarmStatus, a.word20 = 2;
            a.minStaticSecond = e.attr.minStaticSecond;
            a.repeatAlarmSecond = e.attr.repeatAlarmSecond;
            a.sensity = e.attr.sensity;
            a.legal = e.attr.legal;
            copyList(a.list, &a.listNum, e.attr.list, e.attr.listNum);
            if (type == 0) fillDbFields(w, &a);
            break;
        }
        case 2: {
            FuncWear& wr = fn->wear;
            wr.head = {sizeof wr, WSM_FUNC_WEAR};
            wr.id = id, wr.enable = en;
            uint32_t subs = e.wear.subRuleNum;
            if (subs > kSubRulesFit) subs = kSubRulesFit;  // what the entry holds
            if (w->subNum + subs > WSM_SUBRULES_MAX) {
                WSM_LOG(OSA_LOG_WARN, "sub-rules beyond %u left out\n", WSM_SUBRULES_MAX);
                subs = WSM_SUBRULES_MAX - w->subNum;
            }
            wr.subRules = &w->subPtrs[w->subNum];
            wr.subRuleNum = subs, wr.relation = 1;
            for (uint32_t i = 0; i < subs; ++i) convertSubRule(w, e.wear.subRules[i], w->subNum++);
            break;
        }
        case 3: {
            FuncCount& c = fn->count;
            c.head = {128, WSM_FUNC_COUNT};
            c.id = id, c.enable = en;
            c.alarmThresholdSecond = e.count.alarmThresholdSecond;
            c.repeatAlarmSecond = e.count.repeatAlarmSecond;
            c.word24 = 6;
            c.objCountThreshold = e.count.objCountThreshold;
            c.compareMode = e.count.compareMode;
            break;
        }
        default:
            WSM_LOG(OSA_LOG_WARN, "Invalid rule type: %d\n", type);
            return false;
    }
    zvivs_alert_region_info_t* rg = &w->regions[n];
    std::memset(rg, 0, sizeof *rg);
    WKFL_frameRegion(rg, &e.region);
    if (rg->alert_region.point_num > ZVIVS_POLYLINE_MAX_POINTS)
        rg->alert_region.point_num = ZVIVS_POLYLINE_MAX_POINTS;
    zvivs_rule_cfg_t* rr = &w->rules[n];
    std::memset(rr, 0, sizeof *rr);
    WKFL_frameRule(rr, e.ruleId, 1, e.enable, rg, fn);
    w->ruleType[n] = type;
    return true;
}

// The rule dump of every rule set, on standard output. The time comes from the clock (no shell
// command is started from this process).
void dumpRules(WKFL_WSM_OBJ* w) {
    char when[64];
    const time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(when, sizeof when, "%a %b %e %H:%M:%S %Z %Y", &tmv);
    std::printf("\n\n%s\n[%s] (%s|%s|%d)\n~ rule number: %d\n", when, "libdsp", WSM_SOURCE,
                "wsm_cmdIsetRuleInfo", __LINE__, static_cast<int>(w->ruleNum));
    for (uint32_t i = 0; i < w->ruleNum; ++i) {
        const zvivs_rule_cfg_t* rr = &w->rules[i];
        const auto* rg = static_cast<const zvivs_alert_region_info_t*>(rr->base_info);
        const auto* fn = static_cast<const FuncRec*>(rr->function_info_ptr[0]);
        std::printf("%s\ninformation of rule[%u]\n\n", std::string(64, '=').c_str(), i);
        std::printf(
            "\t~ camera id: %d\n\t~ rule id: %d\n\t~ rule enable: %d\n\t~ rule region type: %d\n\n",
            static_cast<int>(rr->camera_id), static_cast<int>(rr->rule_id),
            static_cast<int>(rr->rule_en), static_cast<int>(rr->base_type));
        if (rg == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "No rule region\n");
        } else {
            const zvivs_polyline_t& l = rg->alert_region;
            const uint32_t pn = std::min<uint32_t>(l.point_num, ZVIVS_POLYLINE_MAX_POINTS);
            std::printf("\t~ region coordinate number: %d\n", static_cast<int>(pn));
            for (uint32_t k = 0; k < pn; ++k)
                std::printf("\t\tpoint[%u]: (%d, %d)\n", k, l.points[k].x, l.points[k].y);
        }
        std::printf("\t~ function information\t\t~ function number: %d\n\n",
                    static_cast<int>(rr->function_nr));
        const uint32_t ft = fn != nullptr ? fn->head.funcType : 0;
        std::printf("\t\t~ function type: %d\n", static_cast<int>(ft));
        auto field = [&](const char* name, uint32_t value) {
            std::printf("\t\t~ %s: %d\n", name, static_cast<int>(value));
        };
        switch (ft) {
            case WSM_FUNC_ATTR:
            case WSM_FUNC_COLOR: {
                const FuncAttr& a = fn->attr;
                field("id", a.id), field("enable", a.enable), field("alarm status", a.alarmStatus),
                    field("min_static_second", a.minStaticSecond);
                field("repeat_alarm_second", a.repeatAlarmSecond), field("sensity", a.sensity);
                field(ft == WSM_FUNC_ATTR ? "attr_type_legal" : "color legal", a.legal);
                field(ft == WSM_FUNC_ATTR ? "attr_type_num" : "color number", a.listNum);
                if (ft == WSM_FUNC_ATTR)
                    field("obj_part_type", a.objPartType), field("db_ids_num", a.dbIdsNum);
                break;
            }
            case WSM_FUNC_COUNT: {
                const FuncCount& c = fn->count;
                field("id", c.id), field("enable", c.enable),
                    field("alarm_threshold_second", c.alarmThresholdSecond),
                    field("repeat_alarm_second", c.repeatAlarmSecond);
                field("obj_count_threshold", c.objCountThreshold),
                    field("compare_mode", c.compareMode);
                break;
            }
            case WSM_FUNC_WEAR: {
                const FuncWear& wr = fn->wear;
                field("id", wr.id), field("enable", wr.enable),
                    field("sub rule number", wr.subRuleNum),
                    field("sub rule relation", wr.relation);
                for (uint32_t k = 0; k < wr.subRuleNum && wr.subRules != nullptr; ++k) {
                    const auto* sr = static_cast<const SubRuleRec*>(wr.subRules[k]);
                    const AttrRec* at = sr != nullptr ? sr->attrs : nullptr;
                    if (at == nullptr) continue;
                    std::printf(
                        "\t\t~ sub rule[%u]\n\t\t\t~ attr type: %d\n\t\t\t~ attr_legal: %d\n", k,
                        static_cast<int>(at->attrType), static_cast<int>(at->attrLegal));
                    if (at->attrType == 1) {
                        std::printf(
                            "\t\t\t~ attr sub type: %d\n\t\t\t~ attr color legal: %d\n\t\t\t~ attr "
                            "color number: %d\n",
                            at->subType != nullptr ? static_cast<int>(*at->subType) : 0,
                            static_cast<int>(at->attrColorLegal), static_cast<int>(at->colorNum));
                        for (uint32_t c = 0; c < at->colorNum && at->colors != nullptr; ++c)
                            std::printf("\t\t\t~ attr color[%u]: %d\n", c,
                                        static_cast<int>(at->colors[c]));
                    }
                }
                break;
            }
            default:
                WSM_LOG(OSA_LOG_WARN, "Unsupported function type: %d\n", static_cast<int>(ft));
                break;
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

int cmdIset(WKFL_WSM_OBJ* w, const uint8_t* b) {
    std::memcpy(&w->iset, b, sizeof w->iset);
    std::memset(w->rules, 0, sizeof w->rules);
    std::memset(w->regions, 0, sizeof w->regions);
    std::memset(w->funcs, 0, sizeof w->funcs);
    std::memset(w->subPtrs, 0, sizeof w->subPtrs);
    w->ruleNum = 0, w->subNum = 0;
    const uint32_t count = w->iset.ruleNum;
    for (uint32_t i = 0; i < WSM_RULES_MAX && i < count; ++i) {
        if (w->ruleNum == WSM_RULES_MAX) {
            WSM_LOG(OSA_LOG_WARN, "The number of rules overflow\n");
            break;
        }
        if (convertRule(w, w->iset.entries[i], w->ruleNum)) w->ruleNum++;
    }
    dumpRules(w);
    updateRules(w);
    activeDb(w);
    const RuleEntry& e0 = w->iset.entries[0];
    auto* sb = reinterpret_cast<SizeFilter*>(w->sizeBlock);
    std::memset(w->sizeBlock, 0, 2048);
    sb->one = 1, sb->widthMin = e0.widthMin, sb->widthMax = e0.widthMax;
    sb->heightMin = e0.heightMin, sb->heightMax = e0.heightMax;
    WSM_LOG(OSA_LOG_INFO, "%s, [width.max: %d][width.min: %d][height.max: %d][height.min: %d]\n",
            "wsm_cmdIsetFuncSizeFilter", static_cast<int>(sb->widthMax),
            static_cast<int>(sb->widthMin), static_cast<int>(sb->heightMax),
            static_cast<int>(sb->heightMin));
    std::memset(&w->sizeRec, 0, sizeof w->sizeRec);
    WKFL_frameAlgHead(&w->sizeRec, sizeof w->sizeRec, 0x2001);
    w->sizeRec.filter = sb;
    w->sizeRec.count = 1;
    const int st = WKFL_frameAlgCmd(w->f.handle, &w->sizeRec);
    if (st != 0) {
        WSM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], return\n", st);
        WSM_LOG(OSA_LOG_ERR, "wsm_cmdIsetFuncSizeFilter: Fail [%d], print only\n", st);
    }
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_cmdIsetFunc");
    return 0;
}

int cmdIscn(WKFL_WSM_OBJ* w, const uint8_t* b) {
    IscnBody body;
    std::memcpy(&body, b, sizeof body);
    std::memset(&w->sens, 0, sizeof w->sens);
    WKFL_frameAlgHead(&w->sens, sizeof w->sens, 0x200d);
    w->sens.sensitivity = body.sensitivity;
    int rc = updateAlg(w, &w->sens);
    std::memset(&w->regionBlock, 0, sizeof w->regionBlock);
    w->regionBlock.regionNum = 1;
    w->regionBlock.regions[0] = body.region;
    if (w->regionBlock.regions[0].pointNum > 30) w->regionBlock.regions[0].pointNum = 30;
    w->secondBlock = body.second;
    WKFL_frameRegionFilter(&w->regionRec, &w->regionBlock, &w->secondBlock);
    rc |= updateAlg(w, &w->regionRec);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_cmdIscnFunc");
    return rc;
}

int transCb(void* user, void* data) {
    auto* w = static_cast<WKFL_WSM_OBJ*>(user);
    if (w == nullptr || data == nullptr) {
        WSM_LOG(OSA_LOG_ERR, w == nullptr ? "Parameter [pObj] is Null, return\n"
                                          : "Parameter [pPacket] is Null, return\n");
        return -1;
    }
    const auto* m = static_cast<const uint8_t*>(data);
    WsmCascadeHead head;
    std::memcpy(&head, m, sizeof head);
    if (head.type != 0x80000000u) {
        WSM_LOG(OSA_LOG_ERR, "No supported  msg type\n");
        return -1;
    }
    if (head.length < sizeof(WsmDbList)) {
        WSM_LOG(OSA_LOG_ERR, "database message of %u bytes, %u expected\n", head.length,
                WSM_DB_MSG_BYTES);
        return -1;
    }
    if (w->f.handle == nullptr) {
        WSM_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
        WSM_LOG(OSA_LOG_ERR, "wsm_registerDb: Fail [%d], return\n", -1);
        return -1;
    }
    OSA_mutexLock(w->f.lock);
    std::memcpy(&w->dbMsg, m + sizeof head, sizeof w->dbMsg);
    w->dbNum = w->dbMsg.dbNum;
    if (w->dbNum > WSM_DB_MAX) w->dbNum = WSM_DB_MAX;
    if (!w->handleSent) {
        HandleCmd rec = {};
        WKFL_frameAlgHead(&rec, sizeof rec, 0x2012);
        rec.handle = w->dbMsg.handle;
        updateAlg(w, &rec);
        w->handleSent = true;
    }
    if (w->ruleNum > 0) {
        for (uint32_t i = 0; i < w->ruleNum; ++i)
            if (w->ruleType[i] == 0) fillDbFields(w, &w->funcs[i].attr);
        updateRules(w);
        activeDb(w);
    }
    OSA_mutexUnlock(w->f.lock);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_transCb");
    return 0;
}

// ---- results ---------------------------------------------------------------------------------
void saveObjects(WKFL_WSM_OBJ* w, const zvivs_vds_result_t* r) {
    w->cacheNum = 0;
    if (r->obj_ptr == nullptr && r->obj_nr > 0)
        WSM_LOG(OSA_LOG_ERR, "Parameter [pAlgObjInfo] is Null, continue\n");
    const int32_t n = r->obj_ptr != nullptr ? (r->obj_nr < 64 ? r->obj_nr : 64) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        uint32_t cls = 0;
        std::memcpy(&cls, reinterpret_cast<const uint8_t*>(&o) + 28, 4);
        if (o.type != 1 || cls != 5) continue;
        Cached& c = w->cache[w->cacheNum++];
        c.id = o.id, c.type = static_cast<uint32_t>(o.type),
        c.state = static_cast<uint32_t>(o.state);
        c.w = static_cast<int16_t>(o.rect[2] - o.rect[0]),
        c.h = static_cast<int16_t>(o.rect[3] - o.rect[1]);
        c.cx = static_cast<int16_t>(o.rect[0] + (c.w >> 1)),
        c.cy = static_cast<int16_t>(o.rect[1] + (c.h >> 1));
    }
    if (!w->objInfo.load() || w->logLevel.load() == 0) return;
    WSM_LOG(OSA_LOG_INFO, "[Wsm debug1, (%s|%d)]: Number of valid objects: %u\n",
            "wsm_saveObjDetectResult", __LINE__, w->cacheNum);
    if (w->logLevel.load() < 2) return;
    for (uint32_t i = 0; i < w->cacheNum; ++i) {
        const Cached& c = w->cache[i];
        WSM_LOG(OSA_LOG_INFO,
                "[Wsm debug2, (%s|%d)]: Information of objects: [id: %u][type: %u][state: %u]\n",
                "wsm_saveObjDetectResult", __LINE__, c.id, c.type, c.state);
        WSM_LOG(OSA_LOG_INFO,
                "[Wsm debug2, (%s|%d)]: Coordinate of objects: [width: %hd][height: %hd][centroid: "
                "(%hd, %hd)]\n",
                "wsm_saveObjDetectResult", __LINE__, c.w, c.h, c.cx, c.cy);
    }
}

void wearFields(WsmRecord* rec, const zvivs_alert_info_t& a) {
    uint32_t mask = 0;
    // The sub-rule records among the alarm's functions (the wear rule's own record is skipped).
    for (int32_t f = 0; f < a.function_nr && f < ZVIVS_RULE_FUNC_MAX; ++f) {
        const auto* sr = static_cast<const SubRuleRec*>(a.function_info_ptr[f]);
        if (sr == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pWear] is Null, continue\n");
            continue;
        }
        if (sr->head.funcType != WSM_FUNC_SUBRULE) continue;
        const AttrRec* attrs = sr->attrs;
        if (attrs == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pWear->obj_attr_info] is Null, continue\n");
            continue;
        }
        const uint32_t n = sr->objAttrNum;
        for (uint32_t k = 0; k < n && k < 8; ++k) {
            const AttrRec& at = attrs[k];
            const uint32_t type = at.attrType, legal = at.attrLegal;
            const uint32_t sub = at.subType != nullptr ? *at.subType : 0;
            WSM_LOG(OSA_LOG_INFO, "%s, attribute type: %d\n",
                    "wsm_saveAlgAlarmResultClothesDefault", static_cast<int>(type));
            // The wear fields after the mask: hat colour legal, hat legal, attribute types 5 and
            // 4, shoes of sub-types 8 and 4.
            uint32_t* legalOf = rec->libIds;
            switch (type) {
                case 1:
                    legalOf[1] = legal;
                    WSM_LOG(OSA_LOG_INFO, "%s, attribute type of hat: %d\n",
                            "wsm_saveAlgAlarmResultClothesDefault", static_cast<int>(sub));
                    if (sub == 1)
                        mask |= 0x8, rec->libNum = 2;
                    else if (sub == 2)
                        mask |= 0x4, legalOf[0] = at.attrColorLegal, rec->libNum = 1;
                    else
                        WSM_LOG(OSA_LOG_WARN, "Invalid subclass of hat attribute type: %d\n",
                                static_cast<int>(sub));
                    break;
                case 3:
                    WSM_LOG(OSA_LOG_INFO, "%s, attribute type of shoes: %d\n",
                            "wsm_saveAlgAlarmResultClothesDefault", static_cast<int>(sub));
                    if (sub == 4)
                        mask |= 0x100, legalOf[5] = legal;
                    else if (sub == 8)
                        mask |= 0x80, legalOf[4] = legal;
                    else
                        WSM_LOG(OSA_LOG_WARN, "Invalid subclass of shoes attribute type: %d\n",
                                static_cast<int>(sub));
                    break;
                case 4:
                    mask |= 0x40, legalOf[3] = legal;
                    break;
                case 5:
                    mask |= 0x20, legalOf[2] = legal;
                    break;
                default:
                    WSM_LOG(OSA_LOG_WARN, "Invalid attribute type: %d\n", static_cast<int>(type));
                    break;
            }
        }
    }
    rec->word16 = mask;
}

void boxOf(WsmRecord* rec, int16_t cx, int16_t cy, int16_t w, int16_t h) {
    rec->cx = cx, rec->cy = cy, rec->w = w, rec->h = h;
}

// The console's lines on an alarm's object (alarmInfoEnable).
void alarmObjectLines(WKFL_WSM_OBJ* w, const WsmRecord* rec) {
    const uint8_t level = w->logLevel.load();
    if (!w->alarmInfo.load() || level == 0) return;
    const char* fn = "wsm_saveAlgAlarmResultBaseInfo";
    if (level == 2) {
        WSM_LOG(OSA_LOG_INFO,
                "[Wsm debug2, (%s|%d)]: Information of alarm objects: [id: %u][type: %u]\n", fn,
                __LINE__, rec->objectId, rec->objectType);
        WSM_LOG(OSA_LOG_INFO,
                "[Wsm debug2, (%s|%d)]: Coordinate of alarm objects: [width: %hd][height: "
                "%hd][centroid: (%hd, %hd)]\n",
                fn, __LINE__, rec->w, rec->h, rec->cx, rec->cy);
    }
    WSM_LOG(OSA_LOG_INFO,
            "[Wsm debug1, (%s|%d)]: Attribute of alarm objects(clothes): [number of clothes color: "
            "%u][clothes color: %u]\n",
            fn, __LINE__, rec->colorValid, rec->color);
    WSM_LOG(OSA_LOG_INFO,
            "[Wsm debug1, (%s|%d)]: Attribute of alarm objects(hat): [mask of hat type: %u][number "
            "of hat color: %u][hat color: %u]\n",
            fn, __LINE__, rec->hatTypeMask, rec->hatColorValid, rec->hatColor);
}

uint32_t saveAlarms(WKFL_WSM_OBJ* w, const zvivs_vds_result_t* r, uint8_t* out) {
    uint32_t n = 0;
    const int32_t an = r->alert_info_ptr != nullptr ? (r->alert_nr < 64 ? r->alert_nr : 64) : 0;
    for (int32_t i = 0; i < an; ++i) {
        const zvivs_alert_info_t& a = r->alert_info_ptr[i];
        if (a.alarm == 0 || a.function_nr == 0 || a.rule == nullptr ||
            a.function_info_ptr[0] == nullptr)
            continue;
        const RuleEntry* entry = nullptr;
        const uint32_t rules = w->iset.ruleNum < WSM_RULES_MAX ? w->iset.ruleNum : WSM_RULES_MAX;
        for (uint32_t k = 0; k < rules && k < w->ruleNum && entry == nullptr; ++k)
            if (w->iset.entries[k].ruleId == a.rule->rule_id) entry = &w->iset.entries[k];
        if (entry == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pRuleParam] is Null, continue\n");
            continue;
        }
        auto* rec = reinterpret_cast<WsmRecord*>(out + WSM_ALARM_BYTES * n);
        std::memset(rec, 0, sizeof *rec);
        const auto* fn = static_cast<const FuncRec*>(a.function_info_ptr[0]);
        const uint32_t ftype = fn->head.funcType;
        rec->alarmId = entry->alarmId, rec->one = 1, rec->ruleType = entry->ruleType;
        rec->funcType = ftype == WSM_FUNC_WEAR ? WSM_FUNC_SUBRULE : ftype;
        const zvivs_pub_obj_info_t* o = a.obj_info[0];
        if (o != nullptr) {
            const int16_t bw = static_cast<int16_t>(o->rect[2] - o->rect[0]),
                          bh = static_cast<int16_t>(o->rect[3] - o->rect[1]);
            rec->objectId = o->id, rec->objectType = static_cast<uint32_t>(o->type);
            boxOf(rec, static_cast<int16_t>(o->rect[0] + (bw >> 1)),
                  static_cast<int16_t>(o->rect[1] + (bh >> 1)), bw, bh);
            uint32_t hatMask = 0;
            for (int32_t k = 0; k < o->attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
                const zvivs_obj_attr_t* at = o->attr_data[k];
                if (at == nullptr) continue;
                if (at->attrType == 55) {
                    const auto* hat = reinterpret_cast<const HatAttr*>(at);
                    if (hat->value == 2) hatMask |= 1u << 2;
                    if (hat->colorValid != 0) rec->hatColorValid = 1, rec->hatColor = hat->color;
                } else if (at->attrType == 60) {
                    const auto* cl = reinterpret_cast<const ClothesAttr*>(at);
                    const uint32_t codes = cl->codeNum < 38 ? cl->codeNum : 38;
                    for (uint32_t c = 0; c < codes; ++c) {
                        const uint32_t code = cl->codes[c];
                        if (code != 0 && code != 0xffffffffu) hatMask |= 1u << (code % 32);
                    }
                    if (cl->colorNum > 0) rec->colorValid = 1;
                    rec->color = cl->color;
                }
            }
            rec->hatTypeMask = hatMask;
            alarmObjectLines(w, rec);
        }
        switch (ftype) {
            case WSM_FUNC_COLOR:
                rec->word16 = fn->attr.legal;
                break;
            case WSM_FUNC_ATTR: {
                rec->word16 = fn->attr.legal;
                uint32_t dn = fn->attr.dbIdsNum;
                if (dn > WSM_DB_MAX) dn = WSM_DB_MAX;
                rec->libNum = dn;
                if (fn->attr.pdbIds != nullptr)
                    std::memcpy(rec->libIds, fn->attr.pdbIds, sizeof *rec->libIds * dn);
                break;
            }
            case WSM_FUNC_COUNT:
                rec->word16 = fn->count.objCountThreshold;
                if (fn->count.objCountThreshold > 0 && o != nullptr)
                    for (uint32_t k = 0; k < w->cacheNum; ++k)
                        if (w->cache[k].id == o->id) {
                            const Cached& c = w->cache[k];
                            boxOf(rec, c.cx, c.cy, c.w, c.h);
                        }
                break;
            case WSM_FUNC_WEAR:
            case WSM_FUNC_SUBRULE:
                wearFields(rec, a);
                break;
            default:
                WSM_LOG(OSA_LOG_WARN, "Invalid function type: %hu\n",
                        static_cast<unsigned short>(ftype));
                break;
        }
        rec->marker = 1;
        if (w->alarmInfo.load() && w->logLevel.load() > 0)
            WSM_LOG(OSA_LOG_INFO,
                    "[Wsm debug1, (%s|%d)]: Alarm information: [alarm id: %hu][rule type: "
                    "%hu][function type: %hu]\n",
                    "wsm_saveAlgAlarmResult", __LINE__, static_cast<unsigned short>(entry->alarmId),
                    static_cast<unsigned short>(entry->ruleType),
                    static_cast<unsigned short>(ftype));
        ++n;
    }
    if (w->alarmInfo.load() && w->logLevel.load() > 0)
        WSM_LOG(OSA_LOG_INFO, "[Wsm debug1, (%s|%d)]: Alarm information: [alarm number: %u]\n",
                "wsm_saveAlgAlarmResult", __LINE__, n);
    return n;
}

uint32_t wsm_reportAnalyseResult(WKFL_WSM_OBJ* w, uint8_t* out) {
    WKFL_SCENE_OBJ objs[WSM_OBJS_MAX];
    for (uint32_t i = 0; i < w->cacheNum; ++i) {
        const Cached& c = w->cache[i];
        objs[i] = WKFL_SCENE_OBJ{c.id,
                                 c.type,
                                 c.state,
                                 c.cx,
                                 c.cy,
                                 static_cast<int16_t>(c.w / 2),
                                 static_cast<int16_t>(c.h / 2)};
    }
    return WKFL_sceneObjects(WSM_OBJ_TAG, objs, w->cacheNum, out);
}

void resultBatch(WKFL_FRAME* f, int32_t count, zvivs_vds_result_t** list) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    const zvivs_vds_result_t* r = count > 0 && list != nullptr ? list[0] : nullptr;
    const auto* fi = r != nullptr && r->image != nullptr
                         ? static_cast<const FrameInfo*>(r->image->priv)
                         : nullptr;
    if (count > 0 && (r == nullptr || r->image == nullptr))
        WSM_LOG(OSA_LOG_ERR, "Parameter [pImg] is Null, goto _wsm_alg_get_result_thr_run_del\n");
    else if (count > 0 && fi == nullptr)
        WSM_LOG(OSA_LOG_ERR,
                "Parameter [pFrameInfo] is Null, goto _wsm_alg_get_result_thr_run_del\n");
    if (fi == nullptr) return;
    WKFL_SLOT* s = wkfl::sceneTakeResult(&w->f, fi->desc, WSM_RESULT_SIZE, kWsmTexts);
    if (s == nullptr) return;
    saveObjects(w, r);
    auto* blk = static_cast<uint8_t*>(s->result);
    const uint32_t n = saveAlarms(w, r, blk + WSM_HEAD_BYTES);
    const uint32_t ol = wsm_reportAnalyseResult(w, blk + WSM_HEAD_BYTES + WSM_ALARM_BYTES * n);
    wkfl::sceneFinishResult(&w->f, s, WSM_HEAD_BYTES, WSM_ALARM_BYTES, n, 12, ol, fi->desc.frmSeq,
                            kWsmTexts);
}

const wkfl::Results kResults = wkfl::sceneResults(resultBatch);

// ---- console ------------------------------------------------------------------------------

int wsm_debugCmd(int argc, char** argv, void* user) {
    auto* w = static_cast<WKFL_WSM_OBJ*>(user);
    if (argv == nullptr) {
        WSM_LOG(OSA_LOG_ERR, "Parameter [pInfo] is Null, return\n");
        return -1;
    }
    if (w == nullptr || w->f.handle == nullptr) {
        WSM_LOG(OSA_LOG_ERR, w == nullptr ? "Parameter [pObj] is Null, return\n"
                                          : "Parameter [pObj->pVdsInterface] is Null, return\n");
        return -1;
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const std::string c = argc > 0 ? argv[0] : "", s = argc > 1 ? argv[1] : "";
    const std::string v = argc > 2 ? argv[2] : "";
    if (c == "print" && argc >= 2) {
        if (s == "loglevel") {
            if (v != "0" && v != "1" && v != "2") {
                WSM_LOG(OSA_LOG_ERR, "Unsupport loglevel command: %s\n", v.c_str());
                return -1;
            }
            w->logLevel.store(static_cast<uint8_t>(v[0] - '0'));
        } else if (s == "wsmLogEnable") {
            if (v != "0") {
                w->objInfo.store(1), w->alarmInfo.store(1), w->imageInfo.store(1);
            } else {
                OSA_mutexLock(w->f.lock);
                w->logLevel.store(0), w->objInfo.store(0), w->alarmInfo.store(0),
                    w->imageInfo.store(0);
                w->pendingSaves = 0;
                w->saveDir[0] = '\0';
                OSA_mutexUnlock(w->f.lock);
            }
        } else if (s == "objInfoEnable") {
            w->objInfo.store(v != "0");
        } else if (s == "alarmInfoEnable") {
            w->alarmInfo.store(v != "0");
        } else if (s == "imageInfoEnable") {
            if (v != "0") {
                w->imageInfo.store(1);
            } else {
                OSA_mutexLock(w->f.lock);
                w->imageInfo.store(0);
                w->pendingSaves = 0;
                w->saveDir[0] = '\0';
                OSA_mutexUnlock(w->f.lock);
            }
        } else {
            WSM_LOG(OSA_LOG_ERR, "Unsupport print command: %s\n", s.c_str());
            return -1;
        }
        return 0;
    }
    if (c == "save" && argc >= 2) {
        if (s != "yuvSave") {
            WSM_LOG(OSA_LOG_ERR, "Unsupport save command: %s\n", s.c_str());
            return -1;
        }
        char probe[256];
        if (argc < 3 || v.size() > 63 ||
            WKFL_frameDumpPath(v.c_str(), "probe.yuv", probe, sizeof probe) != 0) {
            WSM_LOG(OSA_LOG_ERR, "File path is invalid\n");
            return -1;
        }
        const long cnt = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
        OSA_mutexLock(w->f.lock);
        if (w->pendingSaves <= 31) {
            std::snprintf(w->saveDir, sizeof w->saveDir, "%s", v.c_str());
            w->pendingSaves += cnt > 0 && cnt < static_cast<long>(32 - w->pendingSaves)
                                   ? static_cast<uint32_t>(cnt)
                                   : 1u;
        }
        WSM_LOG(OSA_LOG_INFO, "%s: %u pending picture saves\n", "wsm_debugCmd", w->pendingSaves);
        OSA_mutexUnlock(w->f.lock);
        return 0;
    }
    // A lone "alg" names no plug-in command: it gets the help like every short line.
    if (c == "alg" && argc >= 2) {
        ivs_handle_t* h = w->f.handle;
        int st = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
        if (st != 0) WSM_LOG(OSA_LOG_ERR, "Debug: Fail [%d], return\n", st);
        return st;
    }
    static const char* const lines[] = {
        "help info:                                                             \n",
        "-----------------------------------------------------------------------\n",
        "sys    [-cmd]  : print [loglevel(0|1|2), wsmLogEnable, objInfoEnable]  \n",
        "sys    [-cmd]  : print [alarmInfoEnable, imageInfoEnable]              \n",
        "sys    [-cmd]  : save [yuvSave(filePath count)]                        \n",
        "alg    [-cmd]  : alg [utils, loglevel]                                 \n",
        "-----------------------------------------------------------------------\n",
    };
    WKFL_frameHelp(lines, sizeof lines / sizeof lines[0]);
    return 0;
}

// ---- set-up and teardown ---------------------------------------------------------------------
int caps(WKFL_FRAME* f) {
    const ANLS_PD_WSM_CFG& c = f->pdCfg.u.wsm;
    f->caps.max_alert_nr = static_cast<int32_t>(c.alertMaxNum < 64 ? c.alertMaxNum : 64);
    f->caps.scene_mask = 32;
    f->caps.source_mode = ZVIVS_SOURCE_VIDEO;
    return 0;
}

int wsm_vdsAlgInfoInit(WKFL_FRAME* f) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    MaxObjBlock maxObj = {};
    InitCmd init = {};
    WKFL_frameAlgHead(&init, sizeof init, 0x2000);
    const uint32_t most = w->pd->detectMaxNum < 64 ? w->pd->detectMaxNum : 64;
    if (most != 0) {
        maxObj.byteSize = sizeof maxObj, maxObj.maxNum = most;
        init.maxObj = &maxObj;
        init.count = 1;
    }
    std::memset(&w->regionBlock, 0, sizeof w->regionBlock);
    WKFL_frameWholeRegion(&w->regionBlock);
    WKFL_frameRegionFilter(&w->regionRec, &w->regionBlock, nullptr);
    int st = WKFL_frameAlgCmd(f->handle, &init);
    if (st == 0) st = WKFL_frameAlgCmd(f->handle, &w->regionRec);
    if (st != 0)
        WSM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], return\n", st);
    else
        st = wkfl::sceneEnable(f);
    if (st != 0) {
        WSM_LOG(OSA_LOG_ERR, "wsm_vdsAlgInfoInit: Fail [%d], return\n", st);
        return -1;
    }
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_vdsAlgInfoInit");
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_algInit");
    return 0;
}

int setup(WKFL_FRAME* f) {
    wkfl::as<WKFL_WSM_OBJ>(f)->pd = &f->pdCfg.u.wsm;
    return wkfl::sceneStartFormat(f, kWsmTexts);
}

// The size-filter block and the frame pool; then the cascade to the comparison module, which
// is asked for the databases and the comparison handle.
int start(WKFL_FRAME* f) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    UTILS_MEMPOOL_PARAM fp{wkfl::kSceneFrameBytes, kBuffers, {}};
    w->sizeBlock = static_cast<uint8_t*>(OSA_memUCallocAlign(2048, 0));
    if (w->sizeBlock == nullptr)
        WSM_LOG(
            OSA_LOG_ERR,
            "Parameter [pObj->rectFilter.bbox_filter] is Null, goto _wsm_create_resources_del\n");
    if (w->sizeBlock == nullptr || UTILS_memPoolCreate(&fp, &w->framePool) != 0) {
        WSM_LOG(OSA_LOG_ERR, "wsm_CreateResources: Fail [%d], goto _wkfl_wsm_create_B_del\n", -1);
        return -1;
    }
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{w->f.chn, 53};
    cp.recvCb = transCb;
    cp.recvUser = w;
    const int made = UTILS_CascadeCreate(&cp, &w->node);
    if (made != 0 || w->node == nullptr) {
        if (made != 0)
            WSM_LOG(OSA_LOG_ERR, "UTILS_CascadeCreate: Fail [%d], return\n", made);
        else
            WSM_LOG(OSA_LOG_ERR, "Parameter [pObj->hConHandle] is Null, return\n");
        w->node = nullptr;
        WSM_LOG(OSA_LOG_ERR, "wsm_transInit: Fail [%d], goto _wkfl_wsm_create_B_del\n", -1);
        return -1;
    }
    WsmCascadeHead req = {};
    req.fromChn = w->f.chn, req.fromScene = 53, req.toScene = 100, req.type = 0x80000001u;
    const UTILS_NODE_NAME to{0, 100};
    const int sent = UTILS_CascadeTransmit(w->node, &to, &req);
    if (sent != 0) WSM_LOG(OSA_LOG_WARN, "UTILS_CascadeTransmit: Fail [%d], print only\n", sent);
    return 0;
}

// The cascade goes first: no database message during the teardown.
int dropCascade(WKFL_WSM_OBJ* w) {
    int rc = 0;
    if (w->node != nullptr && UTILS_CascadeDelete(w->node) != 0) {
        WSM_LOG(OSA_LOG_ERR, "UTILS_CascadeDelete: Fail [%d], print only\n", -1);
        rc = -1;
    }
    w->node = nullptr;
    return rc;
}

int stop(WKFL_FRAME* f) {
    if (wkfl::sceneCtrl(f, SI_CTRL_PAUSE, kWsmTexts) != 0)
        WSM_LOG(OSA_LOG_ERR, "wsm_ctrlVideoData: Fail [%d], print only\n", -1);
    return dropCascade(wkfl::as<WKFL_WSM_OBJ>(f));
}

void wsm_ReleaseResources(WKFL_FRAME* f) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    dropCascade(w);
    if (w->framePool != nullptr && UTILS_memPoolDel(w->framePool) != 0) {
        WSM_LOG(OSA_LOG_ERR, "UTILS_memPoolDel: Fail [%d], print only\n", -1);
        WSM_LOG(OSA_LOG_ERR, "wsm_ReleaseResources: Fail [%d], print only\n", -1);
    }
    w->framePool = nullptr;
    OSA_memUFree(w->sizeBlock);
    w->sizeBlock = nullptr;
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_ReleaseResources");
}

// ---- commands and frames ---------------------------------------------------------------------
int cmdIven(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    w->enable.store(word(b));
    if (wkfl::sceneCtrl(f, w->enable.load() ? SI_CTRL_START : SI_CTRL_PAUSE, kWsmTexts) != 0)
        WSM_LOG(OSA_LOG_WARN, "wsm_ctrlVideoData: Fail [%d], print only\n", -1);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish, enable is %d\n", "wsm_cmdIvenFunc",
            static_cast<int>(w->enable.load()));
    return 0;
}

int cmdIscnOf(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    return cmdIscn(wkfl::as<WKFL_WSM_OBJ>(f), b);
}

int cmdIsetOf(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    return cmdIset(wkfl::as<WKFL_WSM_OBJ>(f), b);
}

int cmdSfmt(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    w->fmtW = word(b), w->fmtH = word(b + 4), w->fmtFlags = word(b + 8);
    f->svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(w->fmtW);
    f->svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(w->fmtH);
    const int rc = setDefaultFormat(w);
    if (rc != 0) WSM_LOG(OSA_LOG_ERR, "wsm_setDefaultFormat: Fail [%d], print only\n", rc);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_cmdSfmtFunc");
    return rc;
}

const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, cmdIven},
    {IVF_TAG('I', 'S', 'C', 'N'), WSM_ISCN_BYTES, cmdIscnOf},
    {IVF_TAG('I', 'S', 'E', 'T'), WSM_ISET_BYTES, cmdIsetOf},
    {IVF_TAG('S', 'F', 'M', 'T'), 12, cmdSfmt},
};

// One of the pending picture saves of the console.
void saveFrame(WKFL_WSM_OBJ* w, const WKFL_FRAME_REC* d) {
    char name[96], path[256];
    std::snprintf(name, sizeof name, "wsm_frmSeq-%d_width-%d_height-%d.yuv",
                  static_cast<int>(d->frmSeq), d->width, d->height);
    if (WKFL_frameDumpPath(w->saveDir, name, path, sizeof path) == 0) {
        if (FILE* fp = std::fopen(path, "wb")) {
            std::fwrite(reinterpret_cast<const void*>(static_cast<uintptr_t>(d->virAddr)), 1,
                        static_cast<size_t>(d->height) * d->stride * 3 / 2, fp);
            std::fclose(fp);
            WSM_LOG(OSA_LOG_INFO, "[Wsm debug1, (%s|%d)]: The yuv save is complete\n",
                    "wsm_algProcessImage", __LINE__);
        } else {
            WSM_LOG(OSA_LOG_ERR, "fopen failed, print only\n");
        }
    }
    w->pendingSaves--;
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* w = wkfl::as<WKFL_WSM_OBJ>(f);
    OSA_mutexLock(f->lock);
    auto release = [&](int rc) {
        const int st = wkfl::sceneRelease(f, d->frmSeq, kWsmTexts);
        if (st != 0) WSM_LOG(OSA_LOG_ERR, "wsm_releaseVideoData: Fail [%d], print only\n", st);
        OSA_mutexUnlock(f->lock);
        return rc != 0 ? rc | st : st;
    };
    if (w->enable.load() == 0) {
        WSM_LOG(OSA_LOG_INFO, "%s: the work suit monitor intelligence is disabled\n",
                "WKFL_wsmProcess");
        return release(0);
    }
    void* e = nullptr;
    if (UTILS_memPoolGet(w->framePool, &e) != 0 || e == nullptr) {
        WSM_LOG(OSA_LOG_ERR, "UTILS_memPoolGet: Fail [%d], return\n", -1);
        WSM_LOG(OSA_LOG_ERR, "Parameter [pFrameInfo] is Null, goto _wsm_process_A_del\n");
        return release(0);
    }
    auto* fi = static_cast<FrameInfo*>(e);
    std::memset(fi, 0, sizeof *fi);
    fi->desc = *d;
    fi->refs = 1;
    int st = -1;
    if (wkfl::sceneFrameUsable(f, d)) {
        if (w->imageInfo.load() && w->logLevel.load() == 2)
            WSM_LOG(OSA_LOG_INFO,
                    "[Wsm debug2, (%s|%d)]: Information of the input image: [frmSeq: %d][virAdd: "
                    "%p][stride: %d][width: %d][height: %d]\n",
                    "wsm_algProcessImage", __LINE__, static_cast<int>(d->frmSeq),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr)), d->stride,
                    d->width, d->height);
        if (w->imageInfo.load() && w->pendingSaves > 0) saveFrame(w, d);
        st = wkfl::sceneProcessImage(f, d, fi);
    }
    if (st == 0) {
        OSA_mutexUnlock(f->lock);
        return 0;
    }
    WSM_LOG(OSA_LOG_ERR, "wsm_algProcessImage: Fail [%d], goto _wsm_process_B_del\n", st);
    UTILS_memPoolPut(w->framePool, fi);
    return release(st);
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_WSM_CFG& c = f->pdCfg.u.wsm;
    return {c.pAlgLibPath, c.pCfgFilePath};
}

const wkfl::Plugin kPlugin = [] {
    wkfl::Plugin p = wkfl::scenePlugin(
        files, wkfl::sceneReleaseCb<WKFL_WSM_OBJ>, wkfl::sceneDoneCb<WKFL_WSM_OBJ>,
        wsm_vdsAlgInfoInit,
        {.open = wkfl::err("alg_vds_dlOpen: Fail [%d], return\n"),
         .handle = wkfl::err("wsm_vdsHandleCreate: Fail [%d], return\n"),
         .failed = wkfl::err("wsm_algVdsInit: Fail [%d], return\n")
                       .then("wsm_algInit: Fail [%d], goto _wkfl_wsm_create_A_del\n")});
    p.caps = caps;
    return p;
}();

const wkfl::Line kResources =
    wkfl::err("wsm_CreateResources: Fail [%d], goto _wkfl_wsm_create_B_del\n");

const WKFL_MODULE kWsm = {
    .k = {"wsm", "%s_%u", kMagic, kBuffers, "wsm_algGetResultThrRun", 0,
          "Parameter [pObj] is Null, return\n", "magic number error, return\n"},
    .logSource = WSM_SOURCE,
    .alloc = wkfl::allocOf<WKFL_WSM_OBJ>,
    .free = wkfl::freeOf<WKFL_WSM_OBJ>,
    .enter = wkfl::info("WKFL_wsmCreate\n"),
    .nullParam = wkfl::err("Parameter [pParam] is Null, return\n"),
    .nullHandle = wkfl::err("Parameter [phWkf] is Null, return\n"),
    .noObject = wkfl::err("Parameter [pObj] is Null, return\n"),
    .noLock = kResources,
    .svcCfg = wkfl::err("ANLS_svcCfgGet: Fail [%d], goto _wkfl_wsm_create_A_del\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo: Fail [%d], goto _wkfl_wsm_create_A_del\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::AfterPlugin,
    .slotResult = WSM_RESULT_SIZE,
    .slotsFail =
        wkfl::err("Parameter [pObj->pResultBuffer] is Null, goto _wsm_create_resources_del\n")
            .then(kResources.fmt),
    .plugin = &kPlugin,
    .start = start,
    .results = &kResults,
    .noSem = wkfl::err("OSA_semCreate: Fail [%d], goto _wsm_create_resources_del\n")
                 .then(kResources.fmt),
    .noThread = kResources,
    .console = wsm_debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister: Fail [%d], goto _wkfl_wsm_create_B_del\n"),
    .created = wkfl::info("WKFL_wsmCreate accomplish\n"),
    .stop = stop,
    .release = wsm_ReleaseResources,
    .destroyFail = wkfl::err("Destroy: Fail [%d], print only\n"),
    .uninitFail = wkfl::err("pVdsUnInit: Fail [%d], print only\n"),
    .uninitOk = wkfl::info("wsm_algVdsDeInit accomplish\n"),
    .deleted = wkfl::info("WKFL_wsmDelete accomplish\n"),
    .deinitFail = wkfl::err("wsm_algDeInit: Fail [%d], print only\n"),
    .threadWait = wkfl::info("%s: wait for thread of result to exit...\n", wkfl::Args::Tag),
    .deleteName = "WKFL_wsmDelete",
    .thrDeleteFail = wkfl::err("OSA_thrDelete: Fail [%d], print only\n"),
    .semDeleteFail = wkfl::err("OSA_semDelete: Fail [%d], print only\n"),
    .deleteOrs = true,
    .nullMsg = wkfl::err("Parameter [pTransCmd] is Null, return\n"),
    .shortBody = wkfl::err("cmd %s body of %u bytes is too short\n", wkfl::Args::TagLen),
    .configured =
        wkfl::info("WKFL_wsmConfig accomplish, config command is: [%s]\n", wkfl::Args::Tag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .nullOut = wkfl::err("Parameter [pData] is Null, return\n"),
    .feed = feed,
    .resultSize = WSM_RESULT_SIZE,
    .badSize = -1,
    .resultNoBuf =
        wkfl::err("Parameter [pDetectResult->pResultInfo] is Null, goto _wkfl_wsm_get_result\n"),
    .cpuMask = 0x2,
};

}  // namespace

extern "C" {

uint32_t WKFL_wsmColorCode(uint32_t rgb) {
    static const uint32_t kTable[][2] = {
        {0xff0000, 1},  {0x0000ff, 2},  {0x00ff00, 3},  {0x00ffff, 4},  {0xffffff, 5},
        {0x000000, 6},  {0x808080, 7},  {0xcbc0ff, 8},  {0x800080, 9},  {0xd30094, 10},
        {0x2a2aa5, 11}, {0x000080, 12}, {0xc0c0c0, 13}, {0x696969, 14}, {0xf5f5f5, 15},
        {0x0045ff, 16}, {0xe1e4ff, 17}, {0x4763ff, 18}, {0x008080, 19}, {0x00d7ff, 20},
        {0x2f6b55, 21}, {0x00ff7f, 22}, {0x2fffad, 23}, {0x228b22, 24}, {0x578a2e, 25},
        {0xffbf00, 26}, {0xffff00, 27}, {0x90ee90, 28},
    };
    for (const auto& r : kTable)
        if (r[0] == (rgb & 0xffffff) && (rgb >> 24) == 0) return r[1];
    return 0;
}

const WkfBox* WKFL_wsmRow(void) {
    return wkfl::rowOf<kWsm>();
}

}  // extern "C"
