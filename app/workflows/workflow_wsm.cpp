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
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define WSM_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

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
    "Parameter [pObj] is Null, return\n",
    true,
    "wsm_frameFree: Fail [%d], print only\n",
    "wsm_getResultBuffer: Fail [%d], return\n",
    nullptr,
};

using FrameInfo = wkfl::SceneFrame;

struct Cached {
    uint32_t id, type;
    int16_t cx, cy, w, h;
    uint32_t state;
};

struct Wsm {
    static constexpr const wkfl::SceneTexts* kTexts = &kWsmTexts;
    WKFL_FRAME f;  // first: its magic is the module's
    ANLS_PD_WSM_CFG* pd;
    std::atomic<uint32_t> enable;
    uint32_t fmtW, fmtH, fmtFlags;
    alignas(8) uint8_t sens[128];
    WKFL_REGION_FILTER regionRec;
    alignas(8) uint8_t regionBlock[1244];
    alignas(8) uint8_t secondBlock[1244];
    alignas(8) uint8_t sizeRec[128];
    uint8_t* sizeBlock;  // 2048 bytes
    uint8_t iset[WSM_ISET_BYTES];
    uint32_t ruleNum;
    zvivs_rule_cfg_t rules[WSM_RULES_MAX];
    zvivs_alert_region_info_t regions[WSM_RULES_MAX];
    alignas(8) uint8_t funcs[WSM_RULES_MAX][384];
    uint8_t ruleType[WSM_RULES_MAX];
    void* subPtrs[WSM_SUBRULES_MAX];
    alignas(8) uint8_t subRecs[WSM_SUBRULES_MAX][256];
    alignas(8) uint8_t attrRecs[WSM_SUBRULES_MAX][384];
    uint32_t attrSub[WSM_SUBRULES_MAX];
    uint32_t colorCodes[kColorLists][kListMax];
    uint32_t subNum;
    // databases
    uint8_t dbMsg[WSM_DB_MSG_BYTES];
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

using namespace wkfl::bytes;

int updateAlg(Wsm* w, void* rec) {
    const int st = WKFL_frameAlgCmd(w->f.handle, rec);
    if (st != 0) WSM_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo: Fail [%d], print only\n", st);
    return st;
}

int setDefaultFormat(Wsm* w) {
    return wkfl::sceneSetFormat(&w->f, kWsmTexts);
}

// ---- rules and databases ----------------------------------------------------------------------
void fillDbFields(Wsm* w, uint8_t* fn) {
    if (w->dbNum == 0) return;
    const uint32_t n = w->dbNum < WSM_DB_MAX ? w->dbNum : WSM_DB_MAX;
    std::memset(w->dbIds, 0, sizeof w->dbIds);
    for (uint32_t i = 0; i < n; ++i) w->dbIds[i] = rd32(w->dbMsg + 16 * i);
    wr32(fn + 228, n);
    wrPtr(fn + 232, w->dbIds);
    wr32(fn + 224, w->dbMsg[16 * (n - 1) + 9] != 0 ? 3 : 5);
}

int activeDb(Wsm* w) {
    alignas(8) uint8_t arr[WSM_DB_MAX][128] = {};
    const uint32_t n = w->dbNum < WSM_DB_MAX ? w->dbNum : WSM_DB_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        float sim;
        std::memcpy(&sim, w->dbMsg + 16 * i + 4, 4);
        sim /= 100.0f;
        wr32(arr[i], 128), wr32(arr[i] + 4, rd32(w->dbMsg + 16 * i));
        std::memcpy(arr[i] + 8, &sim, 4);
        wr32(arr[i] + 12, 1);
        WSM_LOG(OSA_LOG_INFO, "%s, [dbId: %d][similarity: %f]\n", "wsm_activeDb",
                static_cast<int>(rd32(arr[i] + 4)), static_cast<double>(sim));
    }
    alignas(8) uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, 0x200e);
    wrPtr(rec + 8, arr);
    wr32(rec + 16, n);
    updateAlg(w, rec);
    return 0;
}

int updateRules(Wsm* w) {
    ivs_handle_t* h = w->f.handle;
    int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(w->ruleNum), w->rules);
    if (st != 0) WSM_LOG(OSA_LOG_ERR, "UpdateRuleInfo: Fail [%d], print only\n", st);
    return st;
}

void copyList(uint8_t* dst, const uint8_t* countAt, const uint8_t* list, uint8_t* countOut) {
    uint32_t n = rd32(countAt);
    if (n > kListMax) {
        WSM_LOG(OSA_LOG_WARN, "list of %u entries, the first %u kept\n", n, kListMax);
        n = kListMax;
    }
    wr32(countOut, n);
    std::memcpy(dst, list, 4 * n);
}

void convertSubRule(Wsm* w, const uint8_t* s, uint32_t idx) {
    uint8_t* rec = w->subRecs[idx];
    uint8_t* attr = w->attrRecs[idx];
    std::memset(rec, 0, 256);
    std::memset(attr, 0, 384);
    wr32(rec, 256), wr32(rec + 4, WSM_FUNC_SUBRULE), wr32(rec + 8, rd32(s + 88)),
        wr32(rec + 12, rd32(s + 92));
    wr32(rec + 16, rd32(s + 96)), wr32(rec + 20, rd32(s + 100)), wr32(rec + 24, rd32(s + 104));
    wr32(rec + 28, rd32(s + 108));
    wrPtr(rec + 32, attr);
    uint32_t type = 0, sub = 0;
    bool colours = false;
    switch (rd32(s)) {
        case 2:
        case 3:
            type = 1, sub = rd32(s + 8), colours = true;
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
            WSM_LOG(OSA_LOG_WARN, "Invalid subrule type: %d\n", static_cast<int>(rd32(s)));
            break;
    }
    wr32(attr, 384), wr32(attr + 4, type), wr32(attr + 8, rd32(s + 120)), wr32(attr + 12, 1);
    if (type != 0) {
        w->attrSub[idx] = sub;
        wrPtr(attr + 16, &w->attrSub[idx]);
    }
    if (colours) {
        wr32(attr + 24, rd32(s + 124));
        uint32_t n = rd32(s + 12);
        if (n > kListMax) {
            WSM_LOG(OSA_LOG_WARN, "sub-rule with %u colours, the first %u kept\n", n, kListMax);
            n = kListMax;
        }
        if (idx < kColorLists) {
            for (uint32_t i = 0; i < n; ++i)
                w->colorCodes[idx][i] = WKFL_wsmColorCode(rd32(s + 16 + 4 * i));
            wr32(attr + 28, n);
            wrPtr(attr + 32, w->colorCodes[idx]);
        } else {
            WSM_LOG(OSA_LOG_WARN, "sub-rule %u has no colour list left, colours left out\n", idx);
        }
    }
    w->subPtrs[idx] = rec;
}

bool convertRule(Wsm* w, const uint8_t* e, uint32_t n) {
    const uint8_t type = e[3];
    uint8_t* fn = w->funcs[n];
    std::memset(fn, 0, 384);
    const uint32_t id = rd32(e + 24), en = rd32(e + 28);
    switch (type) {
        case 0:
        case 1:
            wr32(fn, 384), wr32(fn + 4, type == 0 ? WSM_FUNC_ATTR : WSM_FUNC_COLOR),
                wr32(fn + 8, id), wr32(fn + 12, en);
            wr32(fn + 16, rd32(e + 44)), wr32(fn + 20, 2);
            wr32(fn + 164, rd32(e + 36)), wr32(fn + 168, rd32(e + 40)),
                wr32(fn + 172, rd32(e + 32));
            wr32(fn + 176, rd32(e + 48));
            copyList(fn + 184, e + 52, e + 56, fn + 180);
            if (type == 0) fillDbFields(w, fn);
            break;
        case 2: {
            wr32(fn, 384), wr32(fn + 4, WSM_FUNC_WEAR);
            wr32(fn + 264, id), wr32(fn + 268, en);
            uint32_t subs = rd32(e + 32);
            const uint32_t fit =
                (WSM_ENTRY_BYTES - 124 - 40 - 12) / WSM_SUBRULE_BYTES;  // what the entry holds
            if (subs > fit) subs = fit;
            if (w->subNum + subs > WSM_SUBRULES_MAX) {
                WSM_LOG(OSA_LOG_WARN, "sub-rules beyond %u left out\n", WSM_SUBRULES_MAX);
                subs = WSM_SUBRULES_MAX - w->subNum;
            }
            wrPtr(fn + 272, &w->subPtrs[w->subNum]);
            wr32(fn + 280, subs), wr32(fn + 284, 1);
            for (uint32_t i = 0; i < subs; ++i)
                convertSubRule(w, e + 40 + WSM_SUBRULE_BYTES * i, w->subNum++);
            break;
        }
        case 3:
            wr32(fn, 128), wr32(fn + 4, WSM_FUNC_COUNT), wr32(fn + 8, id), wr32(fn + 12, en);
            wr32(fn + 16, rd32(e + 40)), wr32(fn + 20, rd32(e + 44)), wr32(fn + 24, 6);
            wr32(fn + 28, rd32(e + 32)), wr32(fn + 32, rd32(e + 36));
            break;
        default:
            WSM_LOG(OSA_LOG_WARN, "Invalid rule type: %d\n", type);
            return false;
    }
    zvivs_alert_region_info_t* rg = &w->regions[n];
    std::memset(rg, 0, sizeof *rg);
    WKFL_frameRegion(rg, e + 3096);
    if (rg->alert_region.point_num > ZVIVS_POLYLINE_MAX_POINTS)
        rg->alert_region.point_num = ZVIVS_POLYLINE_MAX_POINTS;
    zvivs_rule_cfg_t* rr = &w->rules[n];
    std::memset(rr, 0, sizeof *rr);
    WKFL_frameRule(rr, e[0], 1, e[2], rg, fn);
    w->ruleType[n] = type;
    return true;
}

// The rule dump of every rule set, on standard output. The time comes from the clock (no shell
// command is started from this process).
void dumpRules(Wsm* w) {
    char when[64];
    const time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(when, sizeof when, "%a %b %e %H:%M:%S %Z %Y", &tmv);
    std::printf("\n\n%s\n[%s] (%s|%s|%d)\n~ rule number: %d\n", when, "libdsp", "workflow_wsm.cpp",
                "wsm_cmdIsetRuleInfo", __LINE__, static_cast<int>(w->ruleNum));
    for (uint32_t i = 0; i < w->ruleNum; ++i) {
        const zvivs_rule_cfg_t* rr = &w->rules[i];
        const auto* rg = static_cast<const zvivs_alert_region_info_t*>(rr->base_info);
        const auto* fn = static_cast<const uint8_t*>(rr->function_info_ptr[0]);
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
        const uint32_t ft = fn != nullptr ? rd32(fn + 4) : 0;
        std::printf("\t\t~ function type: %d\n", static_cast<int>(ft));
        auto field = [&](const char* name, uint32_t off) {
            std::printf("\t\t~ %s: %d\n", name, static_cast<int>(rd32(fn + off)));
        };
        switch (ft) {
            case WSM_FUNC_ATTR:
            case WSM_FUNC_COLOR:
                field("id", 8), field("enable", 12), field("alarm status", 16),
                    field("min_static_second", 164);
                field("repeat_alarm_second", 168), field("sensity", 172);
                field(ft == WSM_FUNC_ATTR ? "attr_type_legal" : "color legal", 176);
                field(ft == WSM_FUNC_ATTR ? "attr_type_num" : "color number", 180);
                if (ft == WSM_FUNC_ATTR) field("obj_part_type", 224), field("db_ids_num", 228);
                break;
            case WSM_FUNC_COUNT:
                field("id", 8), field("enable", 12), field("alarm_threshold_second", 16),
                    field("repeat_alarm_second", 20);
                field("obj_count_threshold", 28), field("compare_mode", 32);
                break;
            case WSM_FUNC_WEAR: {
                field("id", 264), field("enable", 268), field("sub rule number", 280),
                    field("sub rule relation", 284);
                const uint8_t* tbl = rdPtr(fn + 272);
                for (uint32_t k = 0; k < rd32(fn + 280) && tbl != nullptr; ++k) {
                    const uint8_t* sr = rdPtr(tbl + 8 * k);
                    const uint8_t* at = sr != nullptr ? rdPtr(sr + 32) : nullptr;
                    if (at == nullptr) continue;
                    std::printf(
                        "\t\t~ sub rule[%u]\n\t\t\t~ attr type: %d\n\t\t\t~ attr_legal: %d\n", k,
                        static_cast<int>(rd32(at + 4)), static_cast<int>(rd32(at + 8)));
                    if (rd32(at + 4) == 1) {
                        const uint8_t* sub = rdPtr(at + 16);
                        const uint8_t* cl = rdPtr(at + 32);
                        std::printf(
                            "\t\t\t~ attr sub type: %d\n\t\t\t~ attr color legal: %d\n\t\t\t~ attr "
                            "color number: %d\n",
                            sub != nullptr ? static_cast<int>(rd32(sub)) : 0,
                            static_cast<int>(rd32(at + 24)), static_cast<int>(rd32(at + 28)));
                        for (uint32_t c = 0; c < rd32(at + 28) && cl != nullptr; ++c)
                            std::printf("\t\t\t~ attr color[%u]: %d\n", c,
                                        static_cast<int>(rd32(cl + 4 * c)));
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

int cmdIset(Wsm* w, const uint8_t* b) {
    std::memcpy(w->iset, b, WSM_ISET_BYTES);
    std::memset(w->rules, 0, sizeof w->rules);
    std::memset(w->regions, 0, sizeof w->regions);
    std::memset(w->funcs, 0, sizeof w->funcs);
    std::memset(w->subPtrs, 0, sizeof w->subPtrs);
    w->ruleNum = 0, w->subNum = 0;
    const uint32_t count = rd32(b);
    for (uint32_t i = 0; i < WSM_RULES_MAX && i < count; ++i) {
        if (w->ruleNum == WSM_RULES_MAX) {
            WSM_LOG(OSA_LOG_WARN, "The number of rules overflow\n");
            break;
        }
        if (convertRule(w, b + 8 + WSM_ENTRY_BYTES * i, w->ruleNum)) w->ruleNum++;
    }
    dumpRules(w);
    updateRules(w);
    activeDb(w);
    const uint8_t* e0 = b + 8;
    uint8_t* sb = w->sizeBlock;
    std::memset(sb, 0, 2048);
    wr32(sb, 1), wr32(sb + 4, rd32(e0 + 8)), wr32(sb + 8, rd32(e0 + 16)),
        wr32(sb + 12, rd32(e0 + 12));
    wr32(sb + 16, rd32(e0 + 20));
    WSM_LOG(OSA_LOG_INFO, "%s, [width.max: %d][width.min: %d][height.max: %d][height.min: %d]\n",
            "wsm_cmdIsetFuncSizeFilter", static_cast<int>(rd32(sb + 8)),
            static_cast<int>(rd32(sb + 4)), static_cast<int>(rd32(sb + 16)),
            static_cast<int>(rd32(sb + 12)));
    std::memset(w->sizeRec, 0, sizeof w->sizeRec);
    WKFL_frameAlgHead(w->sizeRec, 128, 0x2001);
    wrPtr(w->sizeRec + 8, sb);
    const uint64_t one = 1;
    std::memcpy(w->sizeRec + 16, &one, 8);
    if (updateAlg(w, w->sizeRec) != 0)
        WSM_LOG(OSA_LOG_ERR, "wsm_cmdIsetFuncSizeFilter: Fail [%d], print only\n", -1);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_cmdIsetFunc");
    return 0;
}

int cmdIscn(Wsm* w, const uint8_t* b) {
    std::memset(w->sens, 0, sizeof w->sens);
    WKFL_frameAlgHead(w->sens, 128, 0x200d), wr32(w->sens + 8, rd32(b));
    int rc = updateAlg(w, w->sens);
    std::memset(w->regionBlock, 0, sizeof w->regionBlock);
    wr32(w->regionBlock, 1);
    std::memcpy(w->regionBlock + 4, b + 40, 124);
    if (rd32(w->regionBlock + 4) > 30) wr32(w->regionBlock + 4, 30);
    std::memcpy(w->secondBlock, b + 168, 1244);
    WKFL_frameRegionFilter(&w->regionRec, w->regionBlock, w->secondBlock);
    rc |= updateAlg(w, &w->regionRec);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_cmdIscnFunc");
    return rc;
}

int transCb(void* user, void* data) {
    auto* w = static_cast<Wsm*>(user);
    if (w == nullptr || data == nullptr) {
        WSM_LOG(OSA_LOG_ERR, w == nullptr ? "Parameter [pObj] is Null, return\n"
                                          : "Parameter [pPacket] is Null, return\n");
        return -1;
    }
    const auto* m = static_cast<const uint8_t*>(data);
    if (rd32(m + 12) != 0x80000000u) {
        WSM_LOG(OSA_LOG_ERR, "No supported  msg type\n");
        return -1;
    }
    if (rd32(m + 16) < WSM_DB_MSG_BYTES) {
        WSM_LOG(OSA_LOG_ERR, "database message of %u bytes, %u expected\n", rd32(m + 16),
                WSM_DB_MSG_BYTES);
        return -1;
    }
    if (w->f.handle == nullptr) {
        WSM_LOG(OSA_LOG_ERR, "Parameter [pObj->pVdsInterface] is Null, return\n");
        WSM_LOG(OSA_LOG_ERR, "wsm_registerDb: Fail [%d], return\n", -1);
        return -1;
    }
    OSA_mutexLock(w->f.lock);
    std::memcpy(w->dbMsg, m + 24, WSM_DB_MSG_BYTES);
    w->dbNum = rd32(w->dbMsg + 1288);
    if (w->dbNum > WSM_DB_MAX) w->dbNum = WSM_DB_MAX;
    if (!w->handleSent) {
        alignas(8) uint8_t rec[64] = {};
        WKFL_frameAlgHead(rec, 64, 0x2012);
        std::memcpy(rec + 8, w->dbMsg + 1280, 8);
        updateAlg(w, rec);
        w->handleSent = true;
    }
    if (w->ruleNum > 0) {
        for (uint32_t i = 0; i < w->ruleNum; ++i)
            if (w->ruleType[i] == 0) fillDbFields(w, w->funcs[i]);
        updateRules(w);
        activeDb(w);
    }
    OSA_mutexUnlock(w->f.lock);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsm_transCb");
    return 0;
}

// ---- results ---------------------------------------------------------------------------------
void saveObjects(Wsm* w, const zvivs_vds_result_t* r) {
    w->cacheNum = 0;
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
    if (w->objInfo.load() && w->logLevel.load() > 0)
        WSM_LOG(OSA_LOG_INFO, "[Wsm debug1, (%s|%d)]: Number of valid objects: %u\n",
                "wsm_saveObjDetectResult", __LINE__, w->cacheNum);
}

void wearFields(uint8_t* rec, const zvivs_alert_info_t& a) {
    uint32_t mask = 0;
    // The sub-rule records among the alarm's functions (the wear rule's own record is skipped).
    for (int32_t f = 0; f < a.function_nr && f < ZVIVS_RULE_FUNC_MAX; ++f) {
        const auto* sr = static_cast<const uint8_t*>(a.function_info_ptr[f]);
        if (sr == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pWear] is Null, continue\n");
            continue;
        }
        if (rd32(sr + 4) != WSM_FUNC_SUBRULE) continue;
        const uint8_t* attrs = rdPtr(sr + 32);
        if (attrs == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pWear->obj_attr_info] is Null, continue\n");
            continue;
        }
        const uint32_t n = rd32(sr + 28);
        for (uint32_t k = 0; k < n && k < 8; ++k) {
            const uint8_t* at = attrs + 384 * k;
            const uint32_t type = rd32(at + 4), legal = rd32(at + 8);
            const uint8_t* subp = rdPtr(at + 16);
            const uint32_t sub = subp != nullptr ? rd32(subp) : 0;
            WSM_LOG(OSA_LOG_DBG, "%s, attribute type: %d\n", "wsm_saveAlgAlarmResultClothesDefault",
                    static_cast<int>(type));
            switch (type) {
                case 1:
                    wr32(rec + 28, legal);
                    if (sub == 1)
                        mask |= 0x8, wr32(rec + 20, 2);
                    else if (sub == 2)
                        mask |= 0x4, wr32(rec + 24, rd32(at + 24)), wr32(rec + 20, 1);
                    else
                        WSM_LOG(OSA_LOG_WARN, "Invalid subclass of hat attribute type: %d\n",
                                static_cast<int>(sub));
                    break;
                case 3:
                    if (sub == 4)
                        mask |= 0x100, wr32(rec + 44, legal);
                    else if (sub == 8)
                        mask |= 0x80, wr32(rec + 40, legal);
                    else
                        WSM_LOG(OSA_LOG_WARN, "Invalid subclass of shoes attribute type: %d\n",
                                static_cast<int>(sub));
                    break;
                case 4:
                    mask |= 0x40, wr32(rec + 36, legal);
                    break;
                case 5:
                    mask |= 0x20, wr32(rec + 32, legal);
                    break;
                default:
                    WSM_LOG(OSA_LOG_WARN, "Invalid attribute type: %d\n", static_cast<int>(type));
                    break;
            }
        }
    }
    wr32(rec + 16, mask);
}

uint32_t saveAlarms(Wsm* w, const zvivs_vds_result_t* r, uint8_t* out) {
    uint32_t n = 0;
    const int32_t an = r->alert_info_ptr != nullptr ? (r->alert_nr < 64 ? r->alert_nr : 64) : 0;
    for (int32_t i = 0; i < an; ++i) {
        const zvivs_alert_info_t& a = r->alert_info_ptr[i];
        if (a.alarm == 0 || a.function_nr == 0 || a.rule == nullptr ||
            a.function_info_ptr[0] == nullptr)
            continue;
        const uint8_t* entry = nullptr;
        const uint32_t rules = rd32(w->iset) < WSM_RULES_MAX ? rd32(w->iset) : WSM_RULES_MAX;
        for (uint32_t k = 0; k < rules && k < w->ruleNum; ++k)
            if (w->iset[8 + WSM_ENTRY_BYTES * k] == a.rule->rule_id)
                entry = w->iset + 8 + WSM_ENTRY_BYTES * k;
        if (entry == nullptr) {
            WSM_LOG(OSA_LOG_ERR, "Parameter [pRuleParam] is Null, continue\n");
            continue;
        }
        uint8_t* rec = out + WSM_ALARM_BYTES * n;
        std::memset(rec, 0, WSM_ALARM_BYTES);
        const auto* fn = static_cast<const uint8_t*>(a.function_info_ptr[0]);
        const uint32_t ftype = rd32(fn + 4);
        wr16(rec, entry[1]), wr16(rec + 2, 1), wr16(rec + 4, entry[3]);
        wr32(rec + 8, ftype == WSM_FUNC_WEAR ? WSM_FUNC_SUBRULE : ftype);
        const zvivs_pub_obj_info_t* o = a.obj_info[0];
        if (o != nullptr) {
            const int16_t bw = static_cast<int16_t>(o->rect[2] - o->rect[0]),
                          bh = static_cast<int16_t>(o->rect[3] - o->rect[1]);
            wr32(rec + 64, o->id), wr32(rec + 68, static_cast<uint32_t>(o->type));
            wr16(rec + 72, static_cast<uint16_t>(o->rect[0] + (bw >> 1))),
                wr16(rec + 74, static_cast<uint16_t>(o->rect[1] + (bh >> 1)));
            wr16(rec + 76, static_cast<uint16_t>(bw)), wr16(rec + 78, static_cast<uint16_t>(bh));
            uint32_t hatMask = 0;
            for (int32_t k = 0; k < o->attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
                const auto* at = reinterpret_cast<const uint8_t*>(o->attr_data[k]);
                if (at == nullptr) continue;
                if (rd32(at + 4) == 55) {
                    if (rd32(at + 8) == 2) hatMask |= 1u << 2;
                    if (rd32(at + 24) != 0) wr32(rec + 84, 1), wr32(rec + 96, rd32(at + 28));
                } else if (rd32(at + 4) == 60) {
                    const uint32_t codes = rd32(at + 164) < 38 ? rd32(at + 164) : 38;
                    for (uint32_t c = 0; c < codes; ++c) {
                        const uint32_t code = rd32(at + 168 + 4 * c);
                        if (code != 0 && code != 0xffffffffu) hatMask |= 1u << (code % 32);
                    }
                    if (rd32(at + 320) > 0) wr32(rec + 80, 1);
                    wr32(rec + 92, rd32(at + 324));
                }
            }
            wr32(rec + 88, hatMask);
        }
        switch (ftype) {
            case WSM_FUNC_COLOR:
                wr32(rec + 16, rd32(fn + 176));
                break;
            case WSM_FUNC_ATTR: {
                wr32(rec + 16, rd32(fn + 176));
                uint32_t dn = rd32(fn + 228);
                if (dn > WSM_DB_MAX) dn = WSM_DB_MAX;
                wr32(rec + 20, dn);
                const uint8_t* ids = rdPtr(fn + 232);
                if (ids != nullptr) std::memcpy(rec + 24, ids, 4 * dn);
                break;
            }
            case WSM_FUNC_COUNT:
                wr32(rec + 16, rd32(fn + 28));
                if (rd32(fn + 28) > 0 && o != nullptr)
                    for (uint32_t k = 0; k < w->cacheNum; ++k)
                        if (w->cache[k].id == o->id) {
                            wr16(rec + 72, static_cast<uint16_t>(w->cache[k].cx)),
                                wr16(rec + 74, static_cast<uint16_t>(w->cache[k].cy));
                            wr16(rec + 76, static_cast<uint16_t>(w->cache[k].w)),
                                wr16(rec + 78, static_cast<uint16_t>(w->cache[k].h));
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
        wr32(rec + 12, 1);
        if (w->alarmInfo.load() && w->logLevel.load() > 0)
            WSM_LOG(OSA_LOG_INFO,
                    "[Wsm debug1, (%s|%d)]: Alarm information: [alarm id: %hu][rule type: "
                    "%hu][function type: %hu]\n",
                    "wsm_saveAlgAlarmResult", __LINE__, static_cast<unsigned short>(entry[1]),
                    static_cast<unsigned short>(entry[3]), static_cast<unsigned short>(ftype));
        ++n;
    }
    return n;
}

uint32_t objectSection(Wsm* w, uint8_t* out) {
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
    auto* w = wkfl::as<Wsm>(f);
    const zvivs_vds_result_t* r = count > 0 && list != nullptr ? list[0] : nullptr;
    const auto* fi = r != nullptr && r->image != nullptr
                         ? static_cast<const FrameInfo*>(r->image->priv)
                         : nullptr;
    if (count > 0 && fi == nullptr)
        WSM_LOG(OSA_LOG_ERR,
                "Parameter [pFrameInfo] is Null, goto _wsm_alg_get_result_thr_run_del\n");
    if (fi == nullptr) return;
    WKFL_SLOT* s = wkfl::sceneTakeResult(&w->f, fi->desc, WSM_RESULT_SIZE, kWsmTexts);
    if (s == nullptr) return;
    saveObjects(w, r);
    auto* blk = static_cast<uint8_t*>(s->result);
    const uint32_t n = saveAlarms(w, r, blk + WSM_HEAD_BYTES);
    const uint32_t ol = objectSection(w, blk + WSM_HEAD_BYTES + WSM_ALARM_BYTES * n);
    wkfl::sceneFinishResult(&w->f, s, WSM_HEAD_BYTES, WSM_ALARM_BYTES, n, 12, ol, fi->desc.frmSeq,
                            kWsmTexts);
}

const wkfl::Results kResults = wkfl::sceneResults(resultBatch);

// ---- console ------------------------------------------------------------------------------

int debugCmd(int argc, char** argv, void* user) {
    auto* w = static_cast<Wsm*>(user);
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
    if (c == "alg" && argc >= 1) {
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

int ready(WKFL_FRAME* f) {
    auto* w = wkfl::as<Wsm>(f);
    alignas(8) uint8_t maxObj[64] = {};
    alignas(8) uint8_t init[128] = {};
    WKFL_frameAlgHead(init, 128, 0x2000);
    const uint32_t most = w->pd->detectMaxNum < 64 ? w->pd->detectMaxNum : 64;
    if (most != 0) {
        wr32(maxObj, 64), wr32(maxObj + 8, most);
        wrPtr(init + 24, maxObj);
        wr32(init + 32, 1);
    }
    if (updateAlg(w, init) != 0) return -1;
    std::memset(w->regionBlock, 0, sizeof w->regionBlock);
    WKFL_frameWholeRegion(w->regionBlock);
    WKFL_frameRegionFilter(&w->regionRec, w->regionBlock, nullptr);
    if (updateAlg(w, &w->regionRec) != 0) return -1;
    return wkfl::sceneEnable(f);
}

int setup(WKFL_FRAME* f) {
    wkfl::as<Wsm>(f)->pd = &f->pdCfg.u.wsm;
    return wkfl::sceneStartFormat(f, kWsmTexts);
}

// The size-filter block and the frame pool; then the cascade to the comparison module, which
// is asked for the databases and the comparison handle.
int start(WKFL_FRAME* f) {
    auto* w = wkfl::as<Wsm>(f);
    UTILS_MEMPOOL_PARAM fp{wkfl::kSceneFrameBytes, kBuffers, {}};
    w->sizeBlock = static_cast<uint8_t*>(OSA_memUCallocAlign(2048, 0));
    if (w->sizeBlock == nullptr || UTILS_memPoolCreate(&fp, &w->framePool) != 0) {
        WSM_LOG(OSA_LOG_ERR, "wsm_CreateResources: Fail [%d], goto _wkfl_wsm_create_B_del\n", -1);
        return -1;
    }
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{w->f.chn, 53};
    cp.recvCb = transCb;
    cp.recvUser = w;
    if (UTILS_CascadeCreate(&cp, &w->node) != 0 || w->node == nullptr) {
        w->node = nullptr;
        WSM_LOG(OSA_LOG_ERR, "wsm_transInit: Fail [%d], goto _wkfl_wsm_create_B_del\n", -1);
        return -1;
    }
    uint8_t req[24] = {};
    wr16(req, w->f.chn), wr16(req + 2, 53), wr16(req + 8, 100), wr32(req + 12, 0x80000001u);
    const UTILS_NODE_NAME to{0, 100};
    if (UTILS_CascadeTransmit(w->node, &to, req) != 0)
        WSM_LOG(OSA_LOG_WARN, "UTILS_CascadeTransmit: Fail [%d], print only\n", -1);
    return 0;
}

// The cascade goes first: no database message during the teardown.
int dropCascade(Wsm* w) {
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
    return dropCascade(wkfl::as<Wsm>(f));
}

void release(WKFL_FRAME* f) {
    auto* w = wkfl::as<Wsm>(f);
    dropCascade(w);
    if (w->framePool != nullptr) UTILS_memPoolDel(w->framePool);
    OSA_memUFree(w->sizeBlock);
}

// ---- commands and frames ---------------------------------------------------------------------
int cmdIven(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    auto* w = wkfl::as<Wsm>(f);
    w->enable.store(rd32(b));
    if (wkfl::sceneCtrl(f, w->enable.load() ? SI_CTRL_START : SI_CTRL_PAUSE, kWsmTexts) != 0)
        WSM_LOG(OSA_LOG_WARN, "wsm_ctrlVideoData: Fail [%d], print only\n", -1);
    WSM_LOG(OSA_LOG_INFO, "%s accomplish, enable is %d\n", "wsm_cmdIvenFunc",
            static_cast<int>(w->enable.load()));
    return 0;
}

int cmdIscnOf(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    return cmdIscn(wkfl::as<Wsm>(f), b);
}

int cmdIsetOf(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    return cmdIset(wkfl::as<Wsm>(f), b);
}

int cmdSfmt(WKFL_FRAME* f, uint8_t* b, uint32_t) {
    auto* w = wkfl::as<Wsm>(f);
    w->fmtW = rd32(b), w->fmtH = rd32(b + 4), w->fmtFlags = rd32(b + 8);
    f->svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(w->fmtW);
    f->svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(w->fmtH);
    return setDefaultFormat(w);
}

const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, cmdIven},
    {IVF_TAG('I', 'S', 'C', 'N'), WSM_ISCN_BYTES, cmdIscnOf},
    {IVF_TAG('I', 'S', 'E', 'T'), WSM_ISET_BYTES, cmdIsetOf},
    {IVF_TAG('S', 'F', 'M', 'T'), 12, cmdSfmt},
};

// One of the pending picture saves of the console.
void saveFrame(Wsm* w, const WKFL_FRAME_REC* d) {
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
    auto* w = wkfl::as<Wsm>(f);
    OSA_mutexLock(f->lock);
    auto release = [&](int rc) {
        const int st = wkfl::sceneRelease(f, d->frmSeq, kWsmTexts);
        OSA_mutexUnlock(f->lock);
        return rc != 0 ? rc | st : st;
    };
    if (w->enable.load() == 0) {
        WSM_LOG(OSA_LOG_DBG, "%s: the work suit monitor intelligence is disabled\n",
                "WKFL_wsmProcess");
        return release(0);
    }
    void* e = nullptr;
    if (UTILS_memPoolGet(w->framePool, &e) != 0 || e == nullptr) {
        WSM_LOG(OSA_LOG_ERR, "UTILS_memPoolGet: Fail [%d], return\n", -1);
        return release(0);
    }
    auto* fi = static_cast<FrameInfo*>(e);
    std::memset(fi, 0, sizeof *fi);
    fi->desc = *d;
    fi->refs = 1;
    int st = -1;
    if (wkfl::sceneFrameUsable(d)) {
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
        files, wkfl::sceneReleaseCb<Wsm>, wkfl::sceneDoneCb<Wsm>, ready,
        {.open = wkfl::err("alg_vds_dlOpen: Fail [%d], return\n"),
         .handle = wkfl::err("wsm_vdsHandleCreate: Fail [%d], return\n"),
         .failed = wkfl::err("wsm_algInit: Fail [%d], goto _wkfl_wsm_create_A_del\n")});
    p.caps = caps;
    return p;
}();

const wkfl::Line kResources =
    wkfl::err("wsm_CreateResources: Fail [%d], goto _wkfl_wsm_create_B_del\n");

const WKFL_MODULE kWsm = {
    .k = {"wsm", "%s_%u", kMagic, kBuffers, "wsm_algGetResultThrRun", 0,
          "Parameter [pObj] is Null, return\n", "magic number error, return\n"},
    .alloc = wkfl::allocOf<Wsm>,
    .free = wkfl::freeOf<Wsm>,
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
    .slotsFail = kResources,
    .plugin = &kPlugin,
    .start = start,
    .results = &kResults,
    .noSem = kResources,
    .noThread = kResources,
    .console = debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister: Fail [%d], goto _wkfl_wsm_create_B_del\n"),
    .created = wkfl::info("WKFL_wsmCreate accomplish\n"),
    .stop = stop,
    .release = release,
    .destroyFail = wkfl::err("Destroy: Fail [%d], print only\n"),
    .uninitFail = wkfl::err("pVdsUnInit: Fail [%d], print only\n"),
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
