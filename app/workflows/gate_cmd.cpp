// The configuration commands of the gate and electronic-police workflows: scene, module, rules,
// snapshot table, calibration, test line, video format, enable, class type and the debug words,
// each turned into the traffic plug-in's or the calibration library's record. Every body is read
// within the message's length and within the room of the record it fills.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/gate_ep.h"
#include "app/workflows/traffic_country_map.h"

#ifndef KV_GIT_HASH
// Lets help() print a build line when the build doesn't pass a hash.
#define KV_GIT_HASH "unknown"
#endif

// Many format strings passed here come from the variant's text table, so a change to the arguments
// of such a call has to suit the string in each variant.
#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {
namespace {

// A body word at its place (bodies are read without alignment assumptions).
uint32_t word(const uint8_t* b) {
    // Reads four bytes without checking that they exist. Callers compare the body length first.
    uint32_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// Looks at the x values only. A line lying wholly on x = 0, such as (0, 0, 0, 1024), counts as
// absent whatever its y values are.
bool linePresent(const SceneLine& l) {
    if (l.x1 != 0 || l.x2 != 0) return true;
    GLOG(OSA_LOG_DBG, "copy line info failed, input wrong.\n");
    return false;
}

int sendArea(Gate* g, uint32_t area) {
    AreaCmd cmd = {};
    WKFL_frameAlgHead(&cmd, sizeof cmd, 0x2027);
    cmd.area = area;
    return WKFL_frameAlgCmd(g->f.handle, &cmd);
}

// ---- "ISCE" ----------------------------------------------------------------------------------
int cmdScene(Gate* g, const uint8_t* b, uint32_t len) {
    // Checks the counts, keeps the body, follows a change of country, builds the plug-in's scene
    // in g->scene and sends it. A missing lane side line fails the command, while missing stop,
    // detection or boundary lines and speed limits only warn.
    const GateVariant* v = g->v;
    if (len < sizeof(SceneBody)) return -1;
    SceneBody body;
    std::memcpy(&body, b, sizeof body);
    const uint32_t lanes = body.numOfLane;
    GLOG(OSA_LOG_INFO, v->t.numOfLane, static_cast<int>(lanes));
    // Bounds each later index into the lanes, so it has to come before the loops below.
    if (lanes > GATE_LANES_MAX) {
        GLOG(OSA_LOG_ERR, "Lanes is out of range :%d !\n", static_cast<int>(lanes));
        return -1;
    }
    const uint32_t regions = body.regionNum;
    if (regions > GATE_SCENE_REGIONS_MAX) {
        GLOG(OSA_LOG_ERR, v->t.regionCountOutOfRange, regions);
        return -1;
    }
    // From here g->rc holds the new scene, even if a later step returns -1. Only the length and
    // range checks above leave the former one in place.
    g->rc.isce = body;
    // The country text is read only while the area isn't TRAFFIC_AREA_CN, and a result of
    // TRAFFIC_AREA_CN is ignored. A scene can therefore switch between other areas, but neither
    // into nor out of that one.
    if (g->countryArea != TRAFFIC_AREA_CN) {
        char code[5] = {};
        std::memcpy(code, body.country, sizeof body.country);
        const uint32_t area = Traffic_getCountryArea(code);
        if (area != TRAFFIC_AREA_CN && area != g->countryArea) {
            g->countryArea = area;
            GLOG(OSA_LOG_INFO, v->t.algSwitch, area);
            // A failure here is logged and the scene still goes on. g->countryArea already has the
            // new value, so sending the same country again won't repeat the command.
            const int st = sendArea(g, area);
            if (st != 0) GLOG(OSA_LOG_ERR, "set country code to alg fail, status:%d.\n", st);
            GLOG(OSA_LOG_INFO, "set country code done.\n");
        }
    }
    SceneInfo* s = view<SceneInfo>(g->scene);
    // Clearing matters beyond tidiness: the lane flags below are built by OR, and optional lines
    // that are missing stay zero.
    std::memset(s, 0, sizeof *s);
    s->byteSize = sizeof *s;
    s->one = 1;
    // Logs the particular reason, then the variant's general line, and supplies the -1 that the
    // caller returns.
    auto laneFail = [&](const char* what) {
        if (what != nullptr) GLOG(OSA_LOG_ERR, "%s", what);
        GLOG(OSA_LOG_ERR, v->t.copyLaneFailed);
        return -1;
    };
    if (lanes == 0) return laneFail("copy lanes info failed, input wrong.\n");
    // Neighbouring lanes share a line, so n lanes need n + 1 lines. With 3 lanes, entries 0 to 2
    // are the left lines and entry 3 is the right line of the last lane.
    for (uint32_t i = 0; i < lanes; ++i) {
        const LaneEntry& lane = body.lanes[i];
        if (!linePresent(lane.left)) return laneFail("copy left line failed.\n");
        s->laneLines[i] = lane.left;
        s->laneNum = i + 1;
        if (i + 1 == lanes) {
            if (!linePresent(lane.right)) return laneFail("copy right line failed.\n");
            s->laneLines[lanes] = lane.right;
        }
        // Written in each pass but taken from lane 0, so the first lane's mode decides for the
        // whole scene.
        s->word68 = body.lanes[0].mode == 0 ? 180 : 0;
        // The rows hold references, so storing through l.to writes into the scene, and comparing
        // addresses with lane.detect tells which row is the detection line.
        const struct {
            const SceneLine& from;
            SceneLine& to;
            const char* missing;
        } kLines[] = {{lane.stop, s->stopLines[i], v->t.noStopLine},
                      {lane.pre, s->laneMore[i].pre, v->t.noPreLine},
                      {lane.detect, s->laneMore[i].detect, v->t.noDetectLine},
                      {lane.post, s->laneMore[i].post, v->t.noPostLine}};
        bool detect = false;
        for (const auto& l : kLines) {
            if (linePresent(l.from)) {
                l.to = l.from;
                if (&l.from == &lane.detect) detect = true;
            } else {
                GLOG(OSA_LOG_WARN, l.missing);
            }
        }
        const uint8_t mask = lane.directionMask & 0xf, type = lane.type, leftKind = lane.leftKind,
                      rightKind = lane.rightKind, mode = lane.mode;
        // Starts from the bits that the lane to the left may have put here, so it must not simply
        // assign. A direction mask of 0 becomes 0x2. Mask 1, left kind 0, mode 0, type 1 and a
        // detection line give 0x340401.
        uint32_t w = s->laneFlags[i] | (mask != 0 ? mask : 0x2u);
        if (leftKind == 2) w |= 0x100;
        if (leftKind == 0) w |= 0x400;
        if (detect) w |= 0x100000;
        if (mode == 0) w |= 0x200000;
        if (type == 1) w |= 0x40000;
        if (type == 2) w |= 0x20000;
        if (type == 3) w |= 0x400000;
        s->laneFlags[i] = w;
        // The kind of a lane's right line is noted in the next entry, whose left line it is. The
        // last lane writes entry number lanes, so the array needs one entry more than there are
        // lanes.
        if (rightKind == 0) s->laneFlags[i + 1] |= 0x200;
        if (rightKind == 2) s->laneFlags[i + 1] |= 0x100;
        if (v->sceneLaneBytes) s->laneMarks[i] = 1;
        GLOG(OSA_LOG_DBG, "directionMask: line:%d,directionMask:%d.\n", static_cast<int>(i), mask);
        GLOG(OSA_LOG_DBG,
             "index:%d, laneNumber: %d, directionMask:%d, type:%d, rightline:%d, leftline:%d, "
             "mode:%d, flags: %d.\n",
             static_cast<int>(i), lane.laneNumber, mask, type, rightKind, leftKind, mode,
             static_cast<int>(w));
    }
    if (linePresent(body.leftBoundary))
        s->leftBoundary = body.leftBoundary;
    else
        GLOG(OSA_LOG_WARN, v->t.noLeftBoundary);
    if (linePresent(body.rightBoundary))
        s->rightBoundary = body.rightBoundary;
    else
        GLOG(OSA_LOG_WARN, v->t.noRightBoundary);
    // Limits name their lane by id, and coreLane turns the id into the index used by the scene.
    // The answer 255 means no such lane; it ends the loop and leaves the remaining limits at zero.
    for (uint32_t k = 0; k < lanes; ++k) {
        const SpeedLimit& sl = body.limits[k];
        const uint32_t idx = coreLane(&g->rc, sl.laneId);
        if (idx == 255) {
            GLOG(OSA_LOG_WARN, v->t.copyLaneSpeedLimitFailed);
            break;
        }
        auto& to = s->limits[idx];
        to.maxSpeed = sl.maxSpeed;
        to.minSpeed = sl.minSpeed;
        to.speedLimitforsize = sl.speedLimitforsize;
        to.bigCarMaxSpeed = sl.bigCarMaxSpeed;
        to.bigCarMinSpeed = sl.bigCarMinSpeed;
        GLOG(OSA_LOG_DBG,
             "logicLaneId:%u, maxSpeed:%u, minSpeed:%uspeedLimitforsize:%u, bigCarMaxSpeed:%u, "
             "bigCarMinSpeed:%u.\n",
             idx, sl.maxSpeed, sl.minSpeed, sl.speedLimitforsize, sl.bigCarMaxSpeed,
             sl.bigCarMinSpeed);
    }
    s->regionNum = regions;
    // The count was checked against GATE_SCENE_REGIONS_MAX at the top, before anything was stored.
    std::memcpy(s->regions, body.regions, sizeof(RegionRec) * regions);
    s->valueA = body.valueA;
    s->valueB = body.valueB;
    s->valueC = body.valueC;
    s->valueE = body.valueE;
    s->valueD = body.valueD;
    s->valueF = body.valueF;
    s->valueG = body.valueG;
    ivs_handle_t* h = g->f.handle;
    const int st = h->common.UpdateSceneInfo(&h->common, s);
    if (st != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateSceneInfoFailedCmd, st);
        return -1;
    }
    // Sent as a command of its own once the plug-in has taken the scene. A refusal is only logged,
    // and the scene command still succeeds.
    if (g->countryArea == TRAFFIC_AREA_CN) {
        ChnCharCmd cmd = {};
        WKFL_frameAlgHead(&cmd, sizeof cmd, 0x2013);
        cmd.chnChar = body.chnChar;
        const int cst = WKFL_frameAlgCmd(h, &cmd);
        if (cst != 0) GLOG(OSA_LOG_WARN, v->t.setChncharFailed, cst);
    }
    return 0;
}

// ---- "ISCN" ----------------------------------------------------------------------------------
int cmdModule(Gate* g, const uint8_t* b, uint32_t len) {
    // A longer body is accepted and its tail ignored; a shorter one is refused before the stored
    // module changes.
    if (len < sizeof(ModuleBody)) return -1;
    ModuleBody body;
    std::memcpy(&body, b, sizeof body);
    // Built in place in g->rc.module because cmdRules reads ruleMode from there. Rules sent
    // earlier keep the mode they were given, so a new ruleMode takes effect with the next rules
    // command.
    ModuleRec* m = view<ModuleRec>(g->rc.module);
    std::memset(m, 0, sizeof *m);
    m->byteSize = sizeof *m;
    m->code = 3;
    std::memcpy(m->rect, body.rect, sizeof m->rect);
    m->word140 = 1;
    m->sizeA = body.sizeA;
    m->sizeB = body.sizeB;
    m->sizeC = body.sizeC;
    m->sizeD = body.sizeD;
    m->ruleMode = body.ruleMode;
    m->byte161 = body.byte161;
    m->moduleFlags = body.moduleFlags;
    m->word164 = 16;
    m->word204 = g->v->moduleWord204;
    const int st = WKFL_frameAlgCmd(g->f.handle, m);
    if (st != 0) {
        GLOG(OSA_LOG_WARN, g->v->t.updateAlgorithmInfoFailed, st);
        return -1;
    }
    return 0;
}

// ---- "ISET" ----------------------------------------------------------------------------------
// The function record of one rule entry; false when its parameters exceed the record.
bool fillFunction(const GateVariant* v, FuncRec* f, const RuleEntry& e, uint32_t rt, uint32_t n,
                  uint32_t mode) {
    // Indexed by rule type, so rt must be below 24; cmdRules lets through 5 to 23. Type 7 finds 15
    // and gets function type 0x8000f.
    static const uint16_t kCodes[24] = {0, 0, 0,  0,  0,  1,  12, 15, 16, 9,  13, 8,
                                        7, 6, 14, 24, 25, 23, 0,  36, 10, 18, 45, 38};
    const uint8_t* p = e.params;
    // Type 6 declares the larger record because it carries a list of points. The caller has
    // cleared the record, so fields not set below are zero.
    f->head.byteSize = rt == 6 ? 256 : 128;
    f->head.funcType = 0x80000u | kCodes[rt];
    switch (rt) {
        case 5:
            f->stop.count = n;
            // Moves the three lowest bits up by two places: a first byte of 5 becomes 0x14.
            f->stop.flags =
                ((p[0] & 1) ? 0x4u : 0) | ((p[0] & 2) ? 0x8u : 0) | ((p[0] & 4) ? 0x10u : 0);
            break;
        case 6: {
            uint32_t pts = e.uturn.pointNum;
            if (pts > GATE_UTURN_POINTS_MAX) {
                // the record has room for 30 points: the gate refuses more, the electronic police
                // takes the first 30
                GLOG(OSA_LOG_ERR, v->t.pointCountOutOfRange, e.ruleId, pts);
                if (v != &kEpVariant) return false;
                pts = GATE_UTURN_POINTS_MAX;
            }
            f->uturn.count = n;
            f->uturn.pointNum = pts;
            // In both variants pts is at most GATE_UTURN_POINTS_MAX by now, which bounds this
            // copy.
            std::memcpy(f->uturn.points, e.uturn.points, sizeof f->uturn.points[0] * pts);
            f->uturn.mode = mode;
            break;
        }
        case 7:
        case 8:
        case 9:
        case 19:
            // These types take one parameter from the entry and have the mode after it.
            f->shots.count = n;
            f->shots.param = e.param5;
            f->shots.mode = mode;
            break;
        case 10:
        case 11:
        case 12:
        case 14:
        case 20:
            f->shots.count = n;
            f->shots.param = mode;  // the mode word follows the count here
            break;
        case 13:
            f->shots.count = n;
            break;
        case 15:
        case 16:
            f->speed.count = n;
            f->speed.limit = e.speed.byte8;
            f->speed.word18 = e.speed.byte9;
            f->speed.word16 = e.speed.byte10;
            f->speed.mode = mode;
            break;
        case 17:
            f->pedestrian.count = n;
            f->pedestrian.word28 = e.pedestrian.word8;
            f->pedestrian.word32 = e.pedestrian.word10;
            // Each byte of the message is widened to a word of the record, so the two arrays can't
            // be copied as a block.
            for (int i = 0; i < 4; ++i) {
                f->pedestrian.words12[i] = e.pedestrian.bytes12[i];
                f->pedestrian.words20[i] = e.pedestrian.bytes16[i];
            }
            if (v->pedestrianWord40) f->pedestrian.word40 = 1;
            f->pedestrian.mode = mode;
            break;
        case 21:
            f->shots.count = n;
            f->shots.param = p[0];
            f->shots.mode = mode;
            break;
        case 22:
            f->shots.count = n;
            f->shots.param = e.trucks.word8;
            f->shots.mode = mode;
            break;
        case 23:
            f->jam.count = n;
            f->jam.word8 = e.jam.word8;
            f->jam.word12 = e.jam.word10;
            f->jam.word20 = e.jam.byte12;
            f->jam.word24 = e.jam.byte13;
            break;
        // Type 18 has no case, so its record keeps the head and nothing else.
        default:
            break;
    }
    return true;
}

int cmdRules(Gate* g, const uint8_t* b, uint32_t len) {
    // Turns the message's entries into three parallel arrays, rules, regions and functions, and
    // hands them over in one call. Entries with an unlisted type, an unknown lane or a type the
    // variant lacks are skipped; a missing snapshot entry or refused parameters fail the whole
    // command.
    const GateVariant* v = g->v;
    if (len < 4) return -1;
    const uint32_t total = word(b);
    // The count is limited before it is multiplied in the length check below, which keeps that
    // product small.
    if (total > GATE_RULES_MAX) {
        GLOG(OSA_LOG_ERR, v->rulesRange, static_cast<int>(total));
        return -1;
    }
    if (len < offsetof(RulesBody, rules) + sizeof(RuleEntry) * total) {
        GLOG(OSA_LOG_ERR, v->t.ruleBodyShort, len, total);
        return -1;
    }
    // The message may be shorter than the full table, so the rest is zeroed and no more than the
    // table's size is copied.
    std::memset(&g->rc.iset, 0, sizeof g->rc.iset);
    std::memcpy(&g->rc.iset, b, len < sizeof g->rc.iset ? len : sizeof g->rc.iset);
    std::memset(g->rules, 0, sizeof *g->rules * GATE_RULES_MAX);
    std::memset(g->regions, 0, sizeof(RuleRegion) * GATE_RULES_MAX);
    std::memset(g->funcs, 0, sizeof(FuncRec) * GATE_RULES_MAX);
    GLOG(OSA_LOG_INFO, v->t.rulesTotal, static_cast<int>(total));
    // The mode word for the functions comes from the module settings in force now: 2 when ruleMode
    // is 1, otherwise 0.
    const uint32_t mode = view<ModuleRec>(g->rc.module)->ruleMode == 1 ? 2 : 0;
    auto* regions = view<RuleRegion>(g->regions);
    auto* funcs = view<FuncRec>(g->funcs);
    // Counts the rules kept, apart from the entry index i. If the middle one of three entries is
    // skipped, the others land in slots 0 and 1 and the plug-in is told 2.
    uint32_t k = 0;
    for (uint32_t i = 0; i < total; ++i) {
        const RuleEntry& e = g->rc.iset.rules[i];
        const uint32_t rt = e.ruleType;
        if (rt < 5 || rt > 23) continue;
        const uint32_t lane = coreLane(&g->rc, e.laneId);
        if (lane == 255) {
            GLOG(OSA_LOG_WARN, v->t.getLogiclaneIdFailed);
            continue;
        }
        // Supplies the picture count for the function record. This lookup comes before the test
        // for supported types, so a type without an entry fails the command even if the variant
        // would have skipped it.
        const ShotEntry* shot = coreShot(&g->rc, rt);
        if (shot == nullptr) {
            GLOG(OSA_LOG_ERR, v->t.updateAlgRulesFailed);
            return -1;
        }
        if (((v->ruleTypes >> rt) & 1u) == 0) {
            GLOG(OSA_LOG_WARN, "Non Support ruleType:%d.\n", static_cast<int>(rt));
            continue;
        }
        zvivs_rule_cfg_t* r = &g->rules[k];
        RuleRegion* reg = &regions[k];
        FuncRec* f = &funcs[k];
        if (!fillFunction(v, f, e, rt, shot->count, mode)) return -1;
        // Receives the addresses of the region and function records. They lie in the gate's own
        // arrays, not on the stack, and so outlast this call.
        WKFL_frameRule(r, e.ruleId, 2, e.enable, reg, f);
        r->camera_id = 0;
        reg->byteSize = sizeof *reg;
        // One bit for each lane: lane index 2 gives 0x4.
        reg->laneMask = 1u << lane;
        reg->region = e.region;
        reg->region7 = e.region7;
        ++k;
    }
    GLOG(OSA_LOG_INFO, v->t.gateEpRuleNum, static_cast<int>(k));
    ivs_handle_t* h = g->f.handle;
    // Called even when k is 0, so a message with no usable rule still reaches the plug-in as an
    // empty set.
    const int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(k), g->rules);
    if (st != 0) {
        GLOG(OSA_LOG_WARN, v->t.updateGateEpRuleFailed);
        GLOG(OSA_LOG_ERR, v->t.updateAlgRulesFailed);
        return -1;
    }
    // Done only after the plug-in has accepted the rules. If it fails, the command reports -1
    // although the new rules are already with the plug-in.
    if (coreFlush(&g->rc) != 0) {
        GLOG(OSA_LOG_ERR, v->t.flushObjListFailed);
        return -1;
    }
    return 0;
}

// ---- "SHOT" ----------------------------------------------------------------------------------
int cmdShots(Gate* g, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const uint32_t total = word(b);
    // The first test bounds total, so the product in the second stays small. Both must pass before
    // any entry is read.
    if (total > GATE_RULES_MAX || len < offsetof(ShotTable, entries) + sizeof(ShotEntry) * total) {
        GLOG(OSA_LOG_ERR, "snapShot param out of range:%d.", static_cast<int>(total));
        return -1;
    }
    // Goes through the counts in the message itself, before the stored table is touched. One count
    // that is too high refuses the whole table and the former one stays in use.
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t n = word(b + offsetof(ShotTable, entries) + sizeof(ShotEntry) * i +
                                offsetof(ShotEntry, count));
        if (n > GATE_SHOTS_PER_ENTRY) {
            GLOG(OSA_LOG_ERR, "snapShot param out of range:%d, pictures:%u.", static_cast<int>(i),
                 n);
            return -1;
        }
    }
    std::memset(&g->rc.shot, 0, sizeof g->rc.shot);
    // A short message fills the front of the table; the entries behind it are zero from the line
    // above.
    std::memcpy(&g->rc.shot, b, len < sizeof g->rc.shot ? len : sizeof g->rc.shot);
    GLOG(OSA_LOG_INFO, g->v->t.snapShotTotal, static_cast<int>(total));
    // This loop only logs. Reading e.count pictures stays within the entry because each count was
    // checked above.
    for (uint32_t i = 0; i < total; ++i) {
        const ShotEntry& e = g->rc.shot.entries[i];
        if (e.count == 0) continue;
        GLOG(OSA_LOG_DBG, "ruleID: %d, ruleType:%d,scaler:%d/%d.\n", e.ruleId, e.ruleType,
             e.scalerNum, e.scalerDen);
        for (uint32_t k = 0; k < e.count; ++k)
            GLOG(OSA_LOG_DBG, "index[%d]:snapType: %d, interval: %d.\n", static_cast<int>(k),
                 e.snapType[k], static_cast<int>(e.interval[k]));
    }
    return 0;
}

// ---- "SCAL", "TCAL" ----------------------------------------------------------------------------
int cmdCalibrate(Gate* g, const uint8_t* b, uint32_t len) {
    if (len < sizeof(CalBody)) return -1;
    CalBody body;
    std::memcpy(&body, b, sizeof body);
    const uint32_t lines = body.lineNum;
    if (lines > GATE_SCAL_LINES_MAX) {
        GLOG(OSA_LOG_ERR, g->v->t.calibrateLineCountOut, lines);
        return -1;
    }
    // Kept before the library is asked, so g->scal holds the new values even if the update below
    // fails.
    std::memcpy(g->scal, &body, sizeof body);
    zvivs_cali_info_t& ci = g->caliInfo;
    std::memset(&ci, 0, sizeof ci);
    ci.size = sizeof ci;
    ci.type = ZVIVS_CALI_HANDLE_TYPE;
    // The values go in as one block from byte 8 of the record, so their order in the message must
    // match the fields there.
    std::memcpy(reinterpret_cast<uint8_t*>(&ci) + 8, body.values, sizeof body.values);
    // Two lines are listed, and the choice between line1 and line2 below also knows just two. A
    // higher GATE_SCAL_LINES_MAX would need both extended.
    const CalLine* from[GATE_SCAL_LINES_MAX] = {&body.line1, &body.line2};
    for (uint32_t i = 0; i < lines; ++i) {
        std::memcpy(i == 0 ? ci.line1 : ci.line2, from[i]->line, sizeof from[i]->line);
        (i == 0 ? ci.length1 : ci.length2) = static_cast<int32_t>(from[i]->length);
    }
    // The update takes an address 8 bytes into the library's object, while GetLineLength in
    // cmdTestLine takes the object itself. Without a library the status is -1 and the command
    // fails like a refused update.
    const int st = g->cali != nullptr
                       ? g->cali->UpdateAlgorithmInfo(reinterpret_cast<uint8_t*>(g->cali) + 8, &ci)
                       : -1;
    if (st != 0) {
        GLOG(OSA_LOG_ERR, g->v->t.updateCalibrateInfoFailed, st);
        return -1;
    }
    GLOG(OSA_LOG_INFO, g->v->t.updateCalibrateInfoSuccess);
    return 0;
}

int cmdTestLine(Gate* g, uint8_t* b, uint32_t len) {
    // Eight bytes of line and four for the answer. The length is needed in full because the result
    // is written back at bytes 8 to 11.
    if (len < 12) return -1;
    int16_t line[4];
    std::memcpy(line, b, 8);
    int32_t length = 0;
    // Any failure returns before the body is written, so the sender's last four bytes stay as they
    // came.
    if (g->cali == nullptr || g->cali->GetLineLength == nullptr ||
        g->cali->GetLineLength(g->cali, line, &length) != 0) {
        GLOG(OSA_LOG_ERR, g->v->t.calibrateTestlineFailed);
        return -1;
    }
    std::memcpy(b + sizeof line, &length, sizeof length);  // answered in the body
    return 0;
}

// A host without a control callback counts as success, unlike the missing format callback in
// setDefaultFormat.
int ctrlVideo(Gate* g, uint32_t code) {
    const SubIliParam& sp = g->f.param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : 0;
}

// Must be kept in step by hand with the words that debugCmd compares.
const char* const kHelp[] = {
    "print:",
    "   objAttr [on/off] : print obj attr info",
    "   yuvinfo [on/off] : print input yuv info",
    "   flow    [on/off] : print vehicle flow info",
    "cost       [on/off] : print alg cost",
    "alg        [cmd]    : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
    "algParam   [param]  : alg (*SetParamConsole), param[DebugApp/DebugOD...]  ",
};

void help() {
    static const char kDashes[] =
        "--------------------------------------------------------------------------";
    // Date and time are those of compiling this source, which can be earlier than the rest of the
    // program.
    GLOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    GLOG(OSA_LOG_INFO, "%-74s\n", "help info:");
    GLOG(OSA_LOG_INFO, "%s\n", kDashes);
    for (const char* l : kHelp) GLOG(OSA_LOG_INFO, "%-74s\n", l);
    GLOG(OSA_LOG_INFO, "%s\n", kDashes);
}

}  // namespace

// Fills the same record as cmdModule without a message. With this record in g->rc.module, ruleMode
// 1 makes cmdRules use mode word 2.
void defaultModule(const GateVariant* v, uint8_t* rec) {
    ModuleRec* m = view<ModuleRec>(rec);
    std::memset(m, 0, sizeof *m);
    m->byteSize = sizeof *m;
    m->code = 3;
    m->rect[2] = m->rect[3] = 1023;
    m->word140 = 1;
    m->sizeA = 60;
    m->sizeB = 200;
    m->sizeC = 20;
    m->sizeD = 100;
    m->ruleMode = 1;
    m->word200 = m->word202 = 1023;
    m->word204 = v->moduleWord204;
}

void defaultScene(uint8_t* rec) {
    SceneInfo* s = view<SceneInfo>(rec);
    std::memset(s, 0, sizeof *s);
    s->byteSize = sizeof *s;
    s->one = 1;
    s->laneNum = 1;
    // Set directly, not through linePresent, which would take this line on x = 0 as absent.
    s->laneLines[0] = {0, 0, 0, 1024};
    s->laneLines[1] = {512, 0, 512, 1024};
    s->laneLines[2] = {1024, 0, 1024, 1024};
    s->word68 = 180;
    // The value cmdScene would build for a lane with no direction given, 0x2, and a detection
    // line, 0x100000. The detection line itself is set just below.
    s->laneFlags[0] = 0x100002;
    s->laneMore[0].detect = s->stopLines[0] = {0, 512, 1024, 512};
}

int setDefaultFormat(Gate* g) {
    // The callback is required here, so its absence is reported as a failure.
    if (g->f.param.OpSetFormat == nullptr) {
        GLOG(OSA_LOG_ERR, g->v->t.opSetFormatNull);
        return -1;
    }
    const int st = WKFL_frameSetSvcFormat(&g->f);
    if (st != 0) GLOG(OSA_LOG_ERR, "SetFormat failed \n");
    return st;
}

int debugCmd(int argc, char** argv, void* user) {
    auto* g = static_cast<Gate*>(user);
    if (argv == nullptr || g == nullptr || g->f.handle == nullptr) {
        // Without a gate there is no variant to take the text from, hence the fixed string.
        GLOG(OSA_LOG_ERR, "%s",
             g != nullptr ? g->v->debugNull : "GATE_EP_DebugCallBack, input param is NULL\n");
        return -1;
    }
    // Every word is checked once here, so the string comparisons below need no tests of their own.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->f.handle;
    // From here on argv[1] exists. Only print needs a third word and tests for it itself.
    if (argc < 2) {
        help();
        return 0;
    }
    const char* cmd = argv[0];
    if (std::strcmp(cmd, "print") == 0) {
        if (argc < 3) return 0;
        // Any word other than "on" switches the output off, including a misspelt one.
        const uint8_t on = std::strcmp(argv[2], "on") == 0 ? 1 : 0;
        if (std::strcmp(argv[1], "yuvinfo") == 0) {
            g->printYuv = on;
            GLOG(OSA_LOG_INFO, v->t.setDebugConfigPrintYuv, on);
        } else if (std::strcmp(argv[1], "objAttr") == 0) {
            g->rc.printObjAttr = on;
            GLOG(OSA_LOG_INFO, v->t.setDebugConfigPrintObjAttr, on);
        } else if (std::strcmp(argv[1], "flow") == 0) {
            g->rc.printVehicleFlow = on;
            GLOG(OSA_LOG_INFO, v->t.setDebugConfigPrintVehicleFlow, on);
        }
        return 0;
    }
    if (std::strcmp(cmd, "cost") == 0) {
        g->printAlgCost = std::strcmp(argv[1], "on") == 0 ? 1 : 0;
        GLOG(OSA_LOG_INFO, v->t.setDebugConfigPrintAlgCost, g->printAlgCost.load());
        return 0;
    }
    if (std::strcmp(cmd, "alg") == 0) {
        GLOG(OSA_LOG_INFO, "<%s> alg argc %d, argv %s\n", v->t.debugFn, argc, argv[1]);
        if (h->common.Debug == nullptr) return 0;
        // The plug-in gets the words after "alg", at most WKFL_WORDS_MAX of them.
        const int n = argc - 1 > WKFL_WORDS_MAX ? WKFL_WORDS_MAX : argc - 1;
        const int st = h->common.Debug(&h->common, n, argv + 1);
        if (st != 0) GLOG(OSA_LOG_ERR, "failed to input debug param, errorCode:%d.\n", st);
        // The variant decides whether the plug-in's status reaches the caller or is only logged.
        return v->algReturns ? st : 0;
    }
    if (std::strcmp(cmd, "algParam") == 0) {
        GLOG(OSA_LOG_INFO, v->t.setParamConsoleArgv, argv[1]);
        if (h->common.SetParamConsole == nullptr) return 0;
        // This one word is replaced by a fixed command with its own path, so a path typed after it
        // has no effect. Other words go through as they are, but only argv[1].
        const bool save = std::strcmp(argv[1], "set_save_cfg_path") == 0;
        const int st =
            h->common.SetParamConsole(&h->common, save ? "set_save_cfg_path /var/tmp/" : argv[1]);
        if (st != 0)
            GLOG(OSA_LOG_ERR,
                 save ? (v == &kEpVariant ? "failed to set_save_cfg_path, errorCode:%d.\n"
                                          : "failed to set_save_cfg_path,errorCode:%d.\n")
                      : "failed to input debug param to alg console,errorCode:%d.\n",
                 st);
        // A refusal by the plug-in is logged above and the caller still gets 0.
        return 0;
    }
    help();
    return 0;
}

// Picks the handler by the header's tag. The body follows the header directly, and bodyLen is the
// one measure of its length, so the caller must hand over a buffer that really holds that many
// bytes.
int configure(Gate* g, IVF_CMD_HDR* hdr) {
    const GateVariant* v = g->v;
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (len < 4) return -1;
            const uint32_t on = word(b);
            // Stored with release order, so a thread that loads the flag with acquire also sees
            // what was written before it. The flag keeps its new value even if the control call
            // below fails.
            __atomic_store_n(&g->enable, on, __ATOMIC_RELEASE);
            GLOG(OSA_LOG_INFO, v->t.enableLine, static_cast<int>(on));
            const int st = ctrlVideo(g, on != 0 ? SI_CTRL_START : SI_CTRL_PAUSE);
            if (st != 0) GLOG(OSA_LOG_ERR, v->t.opControlFail, st);
            return st;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (len < 8) return -1;
            std::memset(g->sfmt, 0, sizeof g->sfmt);
            // At least two words are required and the rest may be missing; missing ones are zero.
            std::memcpy(g->sfmt, b, len < sizeof g->sfmt ? len : sizeof g->sfmt);
            ANLS_DATA_FMT& fm = g->f.svcCfg.viGrpCfg.fmt[0];
            // Only the first two words reach the service's format, each cut to 16 bits.
            fm.imgWidth = static_cast<uint16_t>(g->sfmt[0]);
            fm.imgHeight = static_cast<uint16_t>(g->sfmt[1]);
            const int st = setDefaultFormat(g);
            if (st != 0) GLOG(OSA_LOG_WARN, v->t.setVideoFormatFailed);
            return st;
        }
        case IVF_TAG('I', 'C', 'L', 'S'):
            if (len < 4) return -1;
            // The value is stored as it comes, with no range test here.
            g->classType = word(b);
            GLOG(OSA_LOG_INFO, v->t.classType, static_cast<int>(g->classType));
            return 0;
        case IVF_TAG('I', 'S', 'C', 'N'):
            // The handler has already logged the particular cause; this adds the variant's general
            // line. The cases below follow the same pattern.
            if (cmdModule(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, v->t.updateModuleConfigFailed);
            return -1;
        case IVF_TAG('I', 'S', 'C', 'E'):
            if (cmdScene(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, v->t.updateSceneFailed);
            return -1;
        case IVF_TAG('I', 'S', 'E', 'T'):
            if (cmdRules(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, v->t.updateRulesFailed);
            return -1;
        case IVF_TAG('S', 'H', 'O', 'T'):
            if (cmdShots(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, v->t.updateSnapParamFailed);
            return -1;
        case IVF_TAG('S', 'C', 'A', 'L'):
            if (cmdCalibrate(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_WARN, v->t.updateCalibrateConfigFailed);
            return -1;
        case IVF_TAG('T', 'C', 'A', 'L'):
            // The handler writes the measured length into this same body, so the sender finds the
            // answer in its own message.
            if (cmdTestLine(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, v->t.getTestLineLengthFailed);
            return -1;
        case IVF_TAG('G', 'N', 'R', 'L'): {
            // The words live on this stack frame and argv goes with them, so both are valid only
            // during the debugCmd call below.
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            const int n = WKFL_frameWords(b, len, words, argv);
            if (n < 0) return -1;
            const int st = debugCmd(n, argv, g);
            if (st != 0) GLOG(OSA_LOG_WARN, v->t.updateDebugConfigFailed);
            return st;
        }
        default: {
            // Four letters of the tag and a closing zero.
            char t[5];
            WKFL_frameTagText(hdr->tag, t);
            GLOG(OSA_LOG_INFO, v->t.unsupportCmd, t);
            return -1;
        }
    }
}

}  // namespace gate
