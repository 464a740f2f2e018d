// The configuration commands of the gate and electronic-police workflows: scene, module, rules,
// snapshot table, calibration, test line, video format, enable, class type and the debug words,
// each turned into the traffic plug-in's or the calibration library's record. Every body is read
// within the message's length and within the room of the record it fills.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/gate_ep.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_bytes.h"

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "unknown"
#endif

#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {
namespace {

using namespace wkfl::bytes;

bool linePresent(const uint8_t* l) {
    if (rd16s(l) != 0 || rd16s(l + 4) != 0) return true;
    GLOG(OSA_LOG_DBG, "copy line info failed, input wrong.\n");
    return false;
}

int sendArea(Gate* g, uint32_t area) {
    uint8_t cmd[128] = {};
    WKFL_frameAlgHead(cmd, 128, 0x2027);
    wr32(cmd + 8, area);
    return WKFL_frameAlgCmd(g->f.handle, cmd);
}

// ---- "ISCE" ----------------------------------------------------------------------------------
int cmdScene(Gate* g, const uint8_t* b, uint32_t len) {
    const GateVariant* v = g->v;
    if (len < GATE_ISCE_BYTES) return -1;
    const uint32_t lanes = rd16(b);
    GLOG(OSA_LOG_INFO, "%s :numOfLane:%d.\n", v->tag, static_cast<int>(lanes));
    if (lanes > GATE_LANES_MAX) {
        GLOG(OSA_LOG_ERR, "Lanes is out of range :%d !\n", static_cast<int>(lanes));
        return -1;
    }
    const uint32_t regions = rd32(b + 264);
    if (regions > GATE_SCENE_REGIONS_MAX) {
        GLOG(OSA_LOG_ERR, "%s, region count out of range:%u.\n", v->tag, regions);
        return -1;
    }
    std::memcpy(g->rc.isce, b, GATE_ISCE_BYTES);
    if (g->countryArea != TRAFFIC_AREA_CN) {
        char code[5] = {};
        std::memcpy(code, b + 20, 4);
        const uint32_t area = Traffic_getCountryArea(code);
        if (area != TRAFFIC_AREA_CN && area != g->countryArea) {
            g->countryArea = area;
            GLOG(OSA_LOG_INFO, "%s alg switch, countryArea:%u\n", v->Tag, area);
            const int st = sendArea(g, area);
            if (st != 0) GLOG(OSA_LOG_ERR, "set country code to alg fail, status:%d.\n", st);
            GLOG(OSA_LOG_INFO, "set country code done.\n");
        }
    }
    uint8_t* s = g->scene;
    std::memset(s, 0, sizeof g->scene);
    wr32(s, sizeof g->scene);
    wr32(s + 4, 1);
    auto laneFail = [&](const char* what) {
        if (what != nullptr) GLOG(OSA_LOG_ERR, "%s", what);
        GLOG(OSA_LOG_ERR, "%s,Copy lane failed.\n", v->tag);
        return -1;
    };
    if (lanes == 0) return laneFail("copy lanes info failed, input wrong.\n");
    for (uint32_t i = 0; i < lanes; ++i) {
        const uint8_t* lane = b + 24 + GATE_LANE_BYTES * i;
        if (!linePresent(lane + 4)) return laneFail("copy left line failed.\n");
        std::memcpy(s + 20 + 8 * i, lane + 4, 8);
        wr32(s + 16, i + 1);
        if (i + 1 == lanes) {
            if (!linePresent(lane + 12)) return laneFail("copy right line failed.\n");
            std::memcpy(s + 20 + 8 * lanes, lane + 12, 8);
        }
        wr32(s + 68, b[24 + 53] == 0 ? 180 : 0);
        const struct {
            uint32_t from, to;
            const char* missing;
        } kLines[] = {{44, 96 + 8 * i, "no stop line"},
                      {20, 972 + 24 * i, "no pre line"},
                      {28, 980 + 24 * i, "no detect line"},
                      {36, 988 + 24 * i, "no post line"}};
        bool detect = false;
        for (const auto& l : kLines) {
            if (linePresent(lane + l.from)) {
                std::memcpy(s + l.to, lane + l.from, 8);
                if (l.from == 28) detect = true;
            } else {
                GLOG(OSA_LOG_WARN, "%s, %s .\n", v->tag, l.missing);
            }
        }
        const uint8_t mask = lane[52] & 0xf, type = lane[1], leftKind = lane[2],
                      rightKind = lane[3], mode = lane[53];
        uint32_t w = rd32(s + 76 + 4 * i) | (mask != 0 ? mask : 0x2u);
        if (leftKind == 2) w |= 0x100;
        if (leftKind == 0) w |= 0x400;
        if (detect) w |= 0x100000;
        if (mode == 0) w |= 0x200000;
        if (type == 1) w |= 0x40000;
        if (type == 2) w |= 0x20000;
        if (type == 3) w |= 0x400000;
        wr32(s + 76 + 4 * i, w);
        uint32_t next = rd32(s + 76 + 4 * (i + 1));
        if (rightKind == 0) next |= 0x200;
        if (rightKind == 2) next |= 0x100;
        wr32(s + 76 + 4 * (i + 1), next);
        if (v->sceneLaneBytes) s[72 + i] = 1;
        GLOG(OSA_LOG_DBG, "directionMask: line:%d,directionMask:%d.\n", static_cast<int>(i), mask);
        GLOG(OSA_LOG_DBG,
             "index:%d, laneNumber: %d, directionMask:%d, type:%d, rightline:%d, leftline:%d, "
             "mode:%d, flags: %d.\n",
             static_cast<int>(i), lane[0], mask, type, rightKind, leftKind, mode,
             static_cast<int>(w));
    }
    if (linePresent(b + 248))
        std::memcpy(s + 956, b + 248, 8);
    else
        GLOG(OSA_LOG_WARN, "%s, no left boundary.\n", v->tag);
    if (linePresent(b + 256))
        std::memcpy(s + 964, b + 256, 8);
    else
        GLOG(OSA_LOG_WARN, "%s, no right boundary.\n", v->tag);
    for (uint32_t k = 0; k < lanes; ++k) {
        const uint8_t* sl = b + 764 + 8 * k;
        const uint32_t idx = coreLane(&g->rc, sl[0]);
        if (idx == 255) {
            GLOG(OSA_LOG_WARN, "%s copy lane speed limit info failed.\n", v->tag);
            break;
        }
        std::memcpy(s + 1104 + 8 * idx, sl + 1, 5);
        GLOG(OSA_LOG_DBG,
             "logicLaneId:%u, maxSpeed:%u, minSpeed:%uspeedLimitforsize:%u, bigCarMaxSpeed:%u, "
             "bigCarMinSpeed:%u.\n",
             idx, sl[1], sl[2], sl[3], sl[4], sl[5]);
    }
    wr32(s + 1136, regions);
    std::memcpy(s + 1140, b + 268, 124 * regions);
    wr32(s + 60, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 796))));
    wr32(s + 932, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 798))));
    wr32(s + 936, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 800))));
    wr32(s + 940, rd32(b + 804));
    wr32(s + 944, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 802))));
    wr32(s + 948, rd32(b + 808));
    wr32(s + 12, rd32(b + 812));
    ivs_handle_t* h = g->f.handle;
    const int st = h->common.UpdateSceneInfo(&h->common, s);
    if (st != 0) {
        GLOG(OSA_LOG_ERR, "%s,UpdateSceneInfo failed, ErrorCode:%d.\n", v->tag, st);
        return -1;
    }
    if (g->countryArea == TRAFFIC_AREA_CN) {
        uint8_t cmd[64] = {};
        WKFL_frameAlgHead(cmd, 64, 0x2013);
        wr32(cmd + 12, rd32(b + 4));
        const int cst = WKFL_frameAlgCmd(h, cmd);
        if (cst != 0)
            GLOG(OSA_LOG_WARN, "%s, set chnchar to alg fail, ErrorCode:%d.\n", v->tag, cst);
    }
    return 0;
}

// ---- "ISCN" ----------------------------------------------------------------------------------
int cmdModule(Gate* g, const uint8_t* b, uint32_t len) {
    if (len < 20) return -1;
    uint8_t* m = g->rc.module;
    std::memset(m, 0, sizeof g->rc.module);
    wr32(m, 420);
    wr32(m + 4, 3);
    std::memcpy(m + 8, b + 8, 8);
    wr32(m + 140, 1);
    wr32(m + 144, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b))));
    wr32(m + 148, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 4))));
    wr32(m + 152, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 2))));
    wr32(m + 156, static_cast<uint32_t>(static_cast<int32_t>(rd16s(b + 6))));
    m[160] = b[18];
    m[161] = b[19];
    wr16(m + 162, rd16(b + 16));
    wr32(m + 164, 16);
    wr32(m + 204, g->v->moduleWord204);
    const int st = WKFL_frameAlgCmd(g->f.handle, m);
    if (st != 0) {
        GLOG(OSA_LOG_WARN, "%s,UpdateAlgorithmInfo Failed, ErrorCode:%d.\n", g->v->tag, st);
        return -1;
    }
    return 0;
}

// ---- "ISET" ----------------------------------------------------------------------------------
// The function record of one rule entry; false when its parameters exceed the record.
bool fillFunction(const GateVariant* v, uint8_t* f, const uint8_t* e, uint32_t rt, uint32_t n,
                  uint32_t mode) {
    static const uint16_t kCodes[24] = {0, 0, 0,  0,  0,  1,  12, 15, 16, 9,  13, 8,
                                        7, 6, 14, 24, 25, 23, 0,  36, 10, 18, 45, 38};
    const uint8_t* p = e + 8;
    wr32(f, rt == 6 ? 256 : 128);
    wr32(f + 4, 0x80000u | kCodes[rt]);
    switch (rt) {
        case 5:
            wr32(f + 12, n);
            wr32(f + 8,
                 ((p[0] & 1) ? 0x4u : 0) | ((p[0] & 2) ? 0x8u : 0) | ((p[0] & 4) ? 0x10u : 0));
            break;
        case 6: {
            const uint32_t pts = rd32(p);
            if (pts > GATE_UTURN_POINTS_MAX) {
                GLOG(OSA_LOG_ERR, "%s, ruleId:%d point count out of range:%u.\n", v->tag, e[1],
                     pts);
                return false;
            }
            wr32(f + 8, n);
            wr32(f + 12, pts);
            std::memcpy(f + 16, p + 4, 4 * pts);
            wr32(f + 136, mode);
            break;
        }
        case 7:
        case 8:
        case 9:
        case 19:
            wr32(f + 8, n);
            wr32(f + 12, e[5]);
            wr32(f + 16, mode);
            break;
        case 10:
        case 11:
        case 12:
        case 14:
        case 20:
            wr32(f + 8, n);
            wr32(f + 12, mode);
            break;
        case 13:
            wr32(f + 8, n);
            break;
        case 15:
        case 16:
            wr32(f + 12, n);
            wr32(f + 8, p[0]);
            wr16(f + 18, p[1]);
            wr16(f + 16, p[2]);
            wr32(f + 20, mode);
            break;
        case 17:
            wr32(f + 8, n);
            wr16(f + 28, rd16(p));
            wr16(f + 32, rd16(p + 2));
            for (int i = 0; i < 4; ++i) {
                wr16(f + 12 + 2 * i, p[4 + i]);
                wr16(f + 20 + 2 * i, p[8 + i]);
            }
            if (v->pedestrianWord40) wr32(f + 40, 1);
            wr32(f + 52, mode);
            break;
        case 21:
            wr32(f + 8, n);
            wr32(f + 12, p[0]);
            wr32(f + 16, mode);
            break;
        case 22:
            wr32(f + 8, n);
            wr32(f + 12, rd16(p));
            wr32(f + 16, mode);
            break;
        case 23:
            wr32(f + 16, n);
            wr32(f + 8, rd16(p));
            wr32(f + 12, rd16(p + 2));
            wr32(f + 20, p[4]);
            wr32(f + 24, p[5]);
            break;
        default:
            break;
    }
    return true;
}

int cmdRules(Gate* g, const uint8_t* b, uint32_t len) {
    const GateVariant* v = g->v;
    if (len < 4) return -1;
    const uint32_t total = rd32(b);
    if (total > GATE_RULES_MAX) {
        GLOG(OSA_LOG_ERR, v->rulesRange, static_cast<int>(total));
        return -1;
    }
    if (len < 4 + GATE_RULE_BYTES * total) {
        GLOG(OSA_LOG_ERR, "%s: rule body of %u bytes holds no %u rules.\n", v->tag, len, total);
        return -1;
    }
    std::memset(g->rc.iset, 0, GATE_ISET_BYTES);
    std::memcpy(g->rc.iset, b, len < GATE_ISET_BYTES ? len : GATE_ISET_BYTES);
    std::memset(g->rules, 0, sizeof *g->rules * GATE_RULES_MAX);
    std::memset(g->regions, 0, 72 * GATE_RULES_MAX);
    std::memset(g->funcs, 0, 256 * GATE_RULES_MAX);
    GLOG(OSA_LOG_INFO, "%s: rulesTotal: %d.\n", v->tag, static_cast<int>(total));
    const uint32_t mode = g->rc.module[160] == 1 ? 2 : 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < total; ++i) {
        const uint8_t* e = g->rc.iset + 4 + GATE_RULE_BYTES * i;
        const uint32_t rt = e[2];
        if (rt < 5 || rt > 23) continue;
        const uint32_t lane = coreLane(&g->rc, e[3]);
        if (lane == 255) {
            GLOG(OSA_LOG_WARN, "%s,get logiclaneId failed.\n", v->tag);
            continue;
        }
        const uint8_t* shot = coreShot(&g->rc, rt);
        if (shot == nullptr) {
            GLOG(OSA_LOG_ERR, "%s:Update Alg Rules failed.\n", v->tag);
            return -1;
        }
        if (((v->ruleTypes >> rt) & 1u) == 0) {
            GLOG(OSA_LOG_WARN, "Non Support ruleType:%d.\n", static_cast<int>(rt));
            continue;
        }
        zvivs_rule_cfg_t* r = &g->rules[k];
        uint8_t* reg = g->regions + 72 * k;
        uint8_t* f = g->funcs + 256 * k;
        if (!fillFunction(v, f, e, rt, rd32(shot), mode)) return -1;
        WKFL_frameRule(r, e[1], 2, e[0], reg, f);
        r->camera_id = 0;
        wr32(reg, 72);
        wr32(reg + 4, 1u << lane);
        wr32(reg + 8, e[4]);
        reg[16] = e[7];
        ++k;
    }
    GLOG(OSA_LOG_INFO, "%s,gateEp ruleNum:%d.\n", v->tag, static_cast<int>(k));
    ivs_handle_t* h = g->f.handle;
    const int st = h->common.UpdateRuleInfo(&h->common, static_cast<int32_t>(k), g->rules);
    if (st != 0) {
        GLOG(OSA_LOG_WARN, "%s, Update GateEp Rule failed.\n", v->tag);
        GLOG(OSA_LOG_ERR, "%s:Update Alg Rules failed.\n", v->tag);
        return -1;
    }
    if (coreFlush(&g->rc) != 0) {
        GLOG(OSA_LOG_ERR, "%s:flush objList failed.\n", v->tag);
        return -1;
    }
    return 0;
}

// ---- "SHOT" ----------------------------------------------------------------------------------
int cmdShots(Gate* g, const uint8_t* b, uint32_t len) {
    if (len < 4) return -1;
    const uint32_t total = rd32(b);
    if (total > GATE_RULES_MAX || len < 4 + GATE_SHOT_ENTRY_BYTES * total) {
        GLOG(OSA_LOG_ERR, "snapShot param out of range:%d.", static_cast<int>(total));
        return -1;
    }
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t n = rd32(b + 4 + GATE_SHOT_ENTRY_BYTES * i);
        if (n > GATE_SHOTS_PER_ENTRY) {
            GLOG(OSA_LOG_ERR, "snapShot param out of range:%d, pictures:%u.", static_cast<int>(i),
                 n);
            return -1;
        }
    }
    std::memset(g->rc.shot, 0, GATE_SHOT_BYTES);
    std::memcpy(g->rc.shot, b, len < GATE_SHOT_BYTES ? len : GATE_SHOT_BYTES);
    GLOG(OSA_LOG_INFO, "%s: snapShotTotal:%d.\n", g->v->tag, static_cast<int>(total));
    for (uint32_t i = 0; i < total; ++i) {
        const uint8_t* e = g->rc.shot + 4 + GATE_SHOT_ENTRY_BYTES * i;
        const uint32_t n = rd32(e);
        if (n == 0) continue;
        GLOG(OSA_LOG_DBG, "ruleID: %d, ruleType:%d,scaler:%d/%d.\n", e[57], e[58], e[55], e[56]);
        for (uint32_t k = 0; k < n; ++k)
            GLOG(OSA_LOG_DBG, "index[%d]:snapType: %d, interval: %d.\n", static_cast<int>(k),
                 e[44 + k], static_cast<int>(rd32(e + 4 + 4 * k)));
    }
    return 0;
}

// ---- "SCAL", "TCAL" ----------------------------------------------------------------------------
int cmdCalibrate(Gate* g, const uint8_t* b, uint32_t len) {
    if (len < GATE_SCAL_BYTES) return -1;
    const uint32_t lines = rd32(b + 124);
    if (lines > GATE_SCAL_LINES_MAX) {
        GLOG(OSA_LOG_ERR, "%s_updateCalibrateInfo, line count out of range:%u.\n", g->v->fnTag,
             lines);
        return -1;
    }
    std::memcpy(g->scal, b, GATE_SCAL_BYTES);
    zvivs_cali_info_t& ci = g->caliInfo;
    std::memset(&ci, 0, sizeof ci);
    ci.size = sizeof ci;
    ci.type = ZVIVS_CALI_HANDLE_TYPE;
    std::memcpy(reinterpret_cast<uint8_t*>(&ci) + 8, b, 124);
    for (uint32_t i = 0; i < lines; ++i) {
        std::memcpy(i == 0 ? ci.line1 : ci.line2, b + 132 + 16 * i, 8);
        (i == 0 ? ci.length1 : ci.length2) = static_cast<int32_t>(rd32(b + 140 + 16 * i));
    }
    const int st = g->cali != nullptr
                       ? g->cali->UpdateAlgorithmInfo(reinterpret_cast<uint8_t*>(g->cali) + 8, &ci)
                       : -1;
    if (st != 0) {
        GLOG(OSA_LOG_ERR, "%s_updateCalibrateInfo failed, errorCode:%d.\n", g->v->fnTag, st);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "%s_updateCalibrateInfo Success.\n", g->v->fnTag);
    return 0;
}

int cmdTestLine(Gate* g, uint8_t* b, uint32_t len) {
    if (len < 12) return -1;
    int16_t line[4];
    std::memcpy(line, b, 8);
    int32_t length = 0;
    if (g->cali == nullptr || g->cali->GetLineLength == nullptr ||
        g->cali->GetLineLength(g->cali, line, &length) != 0) {
        GLOG(OSA_LOG_ERR, "%s Calibrate, get testline length failed.\n", g->v->tag);
        return -1;
    }
    wr32(b + 8, static_cast<uint32_t>(length));
    return 0;
}

int ctrlVideo(Gate* g, uint32_t code) {
    const SubIliParam& sp = g->f.param;
    return sp.OpControl != nullptr ? sp.OpControl(sp.service, code) : 0;
}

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
    GLOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    GLOG(OSA_LOG_INFO, "%-74s\n", "help info:");
    GLOG(OSA_LOG_INFO, "%s\n", kDashes);
    for (const char* l : kHelp) GLOG(OSA_LOG_INFO, "%-74s\n", l);
    GLOG(OSA_LOG_INFO, "%s\n", kDashes);
}

}  // namespace

void defaultModule(const GateVariant* v, uint8_t* m) {
    std::memset(m, 0, 420);
    wr32(m, 420);
    wr32(m + 4, 3);
    wr16(m + 12, 1023);
    wr16(m + 14, 1023);
    wr32(m + 140, 1);
    wr32(m + 144, 60);
    wr32(m + 148, 200);
    wr32(m + 152, 20);
    wr32(m + 156, 100);
    m[160] = 1;
    wr16(m + 200, 1023);
    wr16(m + 202, 1023);
    wr32(m + 204, v->moduleWord204);
}

void defaultScene(uint8_t* s) {
    std::memset(s, 0, 2980);
    wr32(s, 2980);
    wr32(s + 4, 1);
    wr32(s + 16, 1);
    const int16_t lines[12] = {0, 0, 0, 1024, 512, 0, 512, 1024, 1024, 0, 1024, 1024};
    std::memcpy(s + 20, lines, sizeof lines);
    wr32(s + 68, 180);
    wr32(s + 76, 0x100002);
    const int16_t across[4] = {0, 512, 1024, 512};
    std::memcpy(s + 980, across, 8);
    std::memcpy(s + 96, across, 8);
}

int setDefaultFormat(Gate* g) {
    if (g->f.param.OpSetFormat == nullptr) {
        GLOG(OSA_LOG_ERR, "%s_setDefaultFormat, OpSetFormat is Null.\n", g->v->fnTag);
        return -1;
    }
    const int st = WKFL_frameSetSvcFormat(&g->f);
    if (st != 0) GLOG(OSA_LOG_ERR, "SetFormat failed \n");
    return st;
}

int debugCmd(int argc, char** argv, void* user) {
    auto* g = static_cast<Gate*>(user);
    if (argv == nullptr || g == nullptr || g->f.handle == nullptr) {
        GLOG(OSA_LOG_ERR, "%s",
             g != nullptr ? g->v->debugNull : "GATE_EP_DebugCallBack, input param is NULL\n");
        return -1;
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->f.handle;
    if (argc < 2) {
        help();
        return 0;
    }
    const char* cmd = argv[0];
    if (std::strcmp(cmd, "print") == 0) {
        if (argc < 3) return 0;
        const uint8_t on = std::strcmp(argv[2], "on") == 0 ? 1 : 0;
        if (std::strcmp(argv[1], "yuvinfo") == 0) {
            g->printYuv = on;
            GLOG(OSA_LOG_INFO, "%s Set Debug Config: printYuv = %d\n", v->Tag, on);
        } else if (std::strcmp(argv[1], "objAttr") == 0) {
            g->rc.printObjAttr = on;
            GLOG(OSA_LOG_INFO, "%s Set Debug Config: printObjAttr = %d\n", v->Tag, on);
        } else if (std::strcmp(argv[1], "flow") == 0) {
            g->rc.printVehicleFlow = on;
            GLOG(OSA_LOG_INFO, "%s Set Debug Config: printVehicleFlow = %d\n", v->Tag, on);
        }
        return 0;
    }
    if (std::strcmp(cmd, "cost") == 0) {
        g->printAlgCost = std::strcmp(argv[1], "on") == 0 ? 1 : 0;
        GLOG(OSA_LOG_INFO, "%s Set Debug Config: printAlgCost = %d\n", v->Tag,
             g->printAlgCost.load());
        return 0;
    }
    if (std::strcmp(cmd, "alg") == 0) {
        char fn[32];
        std::snprintf(fn, sizeof fn, "%s_debugCallBack", v->fnTag);
        GLOG(OSA_LOG_INFO, "<%s> alg argc %d, argv %s\n", fn, argc, argv[1]);
        if (h->common.Debug == nullptr) return 0;
        const int n = argc - 1 > WKFL_WORDS_MAX ? WKFL_WORDS_MAX : argc - 1;
        const int st = h->common.Debug(&h->common, n, argv + 1);
        if (st != 0) GLOG(OSA_LOG_ERR, "failed to input debug param, errorCode:%d.\n", st);
        return v->algReturns ? st : 0;
    }
    if (std::strcmp(cmd, "algParam") == 0) {
        GLOG(OSA_LOG_INFO, "%s, SetParamConsole, argv:%s\n", v->tag, argv[1]);
        if (h->common.SetParamConsole == nullptr) return 0;
        const bool save = std::strcmp(argv[1], "set_save_cfg_path") == 0;
        const int st =
            h->common.SetParamConsole(&h->common, save ? "set_save_cfg_path /var/tmp/" : argv[1]);
        if (st != 0)
            GLOG(OSA_LOG_ERR,
                 save ? "failed to set_save_cfg_path,errorCode:%d.\n"
                      : "failed to input debug param to alg console,errorCode:%d.\n",
                 st);
        return 0;
    }
    help();
    return 0;
}

int configure(Gate* g, IVF_CMD_HDR* hdr) {
    const GateVariant* v = g->v;
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (len < 4) return -1;
            const uint32_t on = rd32(b);
            __atomic_store_n(&g->enable, on, __ATOMIC_RELEASE);
            GLOG(OSA_LOG_INFO, "%s enable:%d.\n", v->tag, static_cast<int>(on));
            const int st = ctrlVideo(g, on != 0 ? SI_CTRL_START : SI_CTRL_PAUSE);
            if (st != 0) GLOG(OSA_LOG_ERR, "%s:OpControl fail! status:%d.\n", v->tag, st);
            return st;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (len < 8) return -1;
            std::memset(g->sfmt, 0, sizeof g->sfmt);
            std::memcpy(g->sfmt, b, len < sizeof g->sfmt ? len : sizeof g->sfmt);
            ANLS_DATA_FMT& fm = g->f.svcCfg.viGrpCfg.fmt[0];
            fm.imgWidth = static_cast<uint16_t>(g->sfmt[0]);
            fm.imgHeight = static_cast<uint16_t>(g->sfmt[1]);
            const int st = setDefaultFormat(g);
            if (st != 0) GLOG(OSA_LOG_WARN, "%s:set video format failed.\n", v->tag);
            return st;
        }
        case IVF_TAG('I', 'C', 'L', 'S'):
            if (len < 4) return -1;
            g->classType = rd32(b);
            GLOG(OSA_LOG_INFO, "%s:classType is :%d.\n", v->tag, static_cast<int>(g->classType));
            return 0;
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (cmdModule(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, "%s:update module config failed.\n", v->tag);
            return -1;
        case IVF_TAG('I', 'S', 'C', 'E'):
            if (cmdScene(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, "%s:update Scene failed.\n", v->tag);
            return -1;
        case IVF_TAG('I', 'S', 'E', 'T'):
            if (cmdRules(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, "%s:update Rules failed.\n", v->tag);
            return -1;
        case IVF_TAG('S', 'H', 'O', 'T'):
            if (cmdShots(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, "%s:update SnapParam failed.\n", v->tag);
            return -1;
        case IVF_TAG('S', 'C', 'A', 'L'):
            if (cmdCalibrate(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_WARN, "%s:update calibrate config failed.\n", v->tag);
            return -1;
        case IVF_TAG('T', 'C', 'A', 'L'):
            if (cmdTestLine(g, b, len) == 0) return 0;
            GLOG(OSA_LOG_ERR, "%s:get test line length failed.\n", v->tag);
            return -1;
        case IVF_TAG('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX];
            const int n = WKFL_frameWords(b, len, words, argv);
            if (n < 0) return -1;
            const int st = debugCmd(n, argv, g);
            if (st != 0) GLOG(OSA_LOG_WARN, "%s:update debug config failed.\n", v->tag);
            return st;
        }
        default: {
            char t[5];
            WKFL_frameTagText(hdr->tag, t);
            GLOG(OSA_LOG_INFO, "Unsupport cmd type(%s) for %s!\n", t, v->tag);
            return -1;
        }
    }
}

}  // namespace gate
