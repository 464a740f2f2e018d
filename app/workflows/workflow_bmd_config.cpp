// The body and vehicle detection workflow's configuration commands ("ISCE", "SPSG", "GNRL",
// "ISCN", "IVEN", "ICLS", "ISET", "SFMT"), the records they give the plug-in and its debug console.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_bmd_result.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "platform/sdk/zvop_yuv.h"

#include "app/workflows/workflow_bmd_ctx.h"

namespace wkfl_bmd {

// ---- commands ---------------------------------------------------------------------------------
int sendSizeFilter(Bmd* b) {
    zvivs_vds_algorithm_cmd_t rec{};
    rec.head.byte_size = 128;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER;
    wrPtr(rec.payload, b->sizeList);
    wr32(rec.payload + 8, b->sizeNum);
    wr32(rec.payload + 12, b->cameraId);
    return WKFL_frameAlgCmd(b->f.handle, &rec);
}

int sendRegions(Bmd* b, const uint8_t* detect, const uint8_t* mask, uint32_t objType) {
    WKFL_REGION_FILTER rec;
    WKFL_frameRegionFilter(&rec, detect, mask);
    wr32(rec.more, b->cameraId);
    wr32(rec.more + 16, objType);
    return WKFL_frameAlgCmd(b->f.handle, &rec);
}

// A region list {count, regions of 124 bytes} whose counts fit: at most `max` regions of at most
// 30 points.
bool listFits(const uint8_t* list, uint32_t max) {
    uint32_t n = rd32(list);
    if (n > max) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (rd32(list + 4 + 124 * i) > 30) return false;
    return true;
}

int sendAllRegions(Bmd* b) {
    const int chn = chnOf(b);
    int rc = 0;
    if (!b->pd->multiDetMaskRegionSup) {
        rc = sendRegions(b, b->iscn + 20, b->iscn + 1264, 0);
        BMD_LOG(OSA_LOG_INFO, "[chId:%u] detect regions:%u mask regions:%u\n", b->chnId,
                rd32(b->iscn + 20), rd32(b->iscn + 1264));
    } else {
        uint8_t face[4 + 10 * 124] = {};
        uint32_t faceN = 0;
        for (uint32_t i = 0; i < kRules && rc == 0; ++i) {
            const Rule& r = b->rules[i];
            if (!r.enable) continue;
            uint32_t t = r.type == 151 ? 1 : (r.type == 152 ? 2 : (r.type == 153 ? 17 : 0));
            rc = sendRegions(b, r.body + 184, r.body + 1428, t);
            if (rc == 0 && r.type == 152) rc = sendRegions(b, r.body + 184, r.body + 1428, 5);
            if (r.type == 151 || r.type == 153) {
                uint32_t n = rd32(r.body + 184);
                for (uint32_t k = 0; k < n && k < 10 && faceN < 10; ++k, ++faceN) {
                    std::memcpy(face + 4 + 124 * faceN, r.body + 188 + 124 * k, 124);
                    uint32_t pts = rd32(face + 4 + 124 * faceN);
                    for (uint32_t p = 0; p < pts && p < 30; ++p)
                        BMD_LOG(OSA_LOG_DBG,
                                "[chId:%u]faceDetectRegion regionIndex[%d], point [%d]: [%d, %d]\n",
                                b->chnId, static_cast<int>(faceN), static_cast<int>(p),
                                rd16(face + 8 + 124 * faceN + 4 * p),
                                rd16(face + 10 + 124 * faceN + 4 * p));
                }
            }
        }
        wr32(face, faceN);
        uint8_t noMask[4] = {};
        if (rc == 0) rc = sendRegions(b, face, noMask, 6);
    }
    if (rc == 0) {
        rc = sendSizeFilter(b);
        if (rc == 0) BMD_LOG(OSA_LOG_INFO, "%s UpdateAlgorithmInfo done\n", "bmd_vds_regions");
    }
    if (rc != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, rc);
    (void)chn;
    return rc;
}

int setFormat(Bmd* b) {
    return WKFL_frameSetSvcFormat(&b->f);
}

int cfgIsce(Bmd* b, const uint8_t* body) {
    std::memcpy(b->isce, body, sizeof b->isce);
    b->dedupEnable = body[64];
    b->dedupThr = rd32(body + 72) * 50 + 500;
    b->angleEnable = body[76];
    b->angle = rd32(body + 80) / 10 * 10;
    b->minFaceSize = rd32(body + 84);
    b->minQuality = rdf(body + 88);
    BMD_LOG(OSA_LOG_INFO, "Deduplicate enable:%d, threshold:%d, time:%d\n", b->dedupEnable,
            static_cast<int>(b->dedupThr), static_cast<int>(rd32(body + 68)));
    BMD_LOG(OSA_LOG_INFO, "angle filter enable :%d, angle :%d\n", b->angleEnable,
            static_cast<int>(b->angle));
    if (b->dedupEnable) b->funcMask |= 1ull << 56;
    if (rd32(body + 52) == 0) {
        BMD_LOG(OSA_LOG_INFO, "provPrefix: 0x%x 0x%x 0x%x 0x%x\n", body[8], body[9], body[10],
                body[11]);
        zvivs_vds_algorithm_cmd_t rec{};
        rec.head.byte_size = 64;
        rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_PLATE_HINT;
        wr32(rec.payload, b->cameraId);
        std::memcpy(rec.payload + 4, body + 8, 4);
        int st = WKFL_frameAlgCmd(b->f.handle, &rec);
        if (st != 0)
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, st);
    }
    return 0;
}

int cfgIset(Bmd* b, const uint8_t* body) {
    uint32_t count = rd32(body);
    BMD_LOG(OSA_LOG_INFO, "Bmd service rulesCnt[%d]\n", static_cast<int>(count));
    if (count > kRules) {
        BMD_LOG(OSA_LOG_ERR, "count is error.\n");
        count = kRules;
    }
    std::memset(b->rules, 0, sizeof b->rules);
    b->ruleCount = count;
    uint8_t extract = b->iscn[2508];
    bool dirModel = false;
    for (uint32_t i = 0; i < count; ++i) {
        Rule& r = b->rules[i];
        const uint8_t* s = body + 4 + kRuleBytes * i;
        std::memcpy(r.body, s, kRuleBytes);
        r.enable = rd32(s), r.id = rd32(s + 4), r.type = rd32(s + 8);
        r.filterType = rd32(s + 12), r.minW = rd32(s + 16), r.minH = rd32(s + 20),
        r.maxW = rd32(s + 24), r.maxH = rd32(s + 28);
        r.integrity = s[32];
        r.snapThr = r.type == 151 || r.type == 153 ? static_cast<uint8_t>(s[33] * 3 / 10) : s[33];
        r.snapMode = s[34], r.snapDir = s[35];
        for (int k = 0; k < 4; ++k) r.line[k] = rd16(s + 36 + 2 * k);
        r.nonFaceFeat = s[55], r.faceFeat = s[56], r.dirModel = s[58];
        if (!listFits(r.body + 184, 10) || !listFits(r.body + 1428, 10)) {
            BMD_LOG(OSA_LOG_ERR, "[chId:%u] rule[%u] regions refused\n", b->chnId, i);
            std::memset(r.body + 184, 0, 2 * 1244);
        }
        if (r.faceFeat || (extract & 8)) b->funcMask |= 1ull << 56;
        if (r.type == 151 && (r.nonFaceFeat || (extract & 1))) b->funcMask |= 1ull << 55;
        if (r.type == 153 && (r.nonFaceFeat || (extract & 4)))
            b->funcMask |= (1ull << 55) | (1ull << 58);
        if (r.type == 152 && (r.nonFaceFeat || (extract & 2))) b->funcMask |= 1ull << 57;
        if (r.type == 152) {
            int32_t nx = r.line[1] - r.line[3], ny = r.line[2] - r.line[0];
            r.nx = r.snapDir == 0 ? nx : -nx;
            r.ny = r.snapDir == 0 ? ny : -ny;
            r.vehWithPlate = s[2676], r.invalidPlate = s[2677];
            OSA_mutexLock(b->snapLock);
            std::memset(b->snaps, 0, sizeof(SnapEntry) * kSnapEntries);
            OSA_mutexUnlock(b->snapLock);
        }
        if (r.dirModel) dirModel = true;
        BMD_LOG(OSA_LOG_INFO,
                "rule[%u] enable:%u id:%u type:%u filter:%u [%u,%u][%u,%u] integrity:%u snapThr:%u "
                "snapMode:%u dir:%u line:%d,%d,%d,%d "
                "faceSnap:%u bodySnap:%u nonMotorSnap:%u\n",
                i, r.enable, r.id, r.type, r.filterType, r.minW, r.minH, r.maxW, r.maxH,
                r.integrity, r.snapThr, r.snapMode, r.snapDir, r.line[0], r.line[1], r.line[2],
                r.line[3], s[52], s[53], s[54]);
    }
    b->dirModel = dirModel;
    if (b->pd->multiDetMaskRegionSup) b->regionsChanged = 1;
    std::memset(b->dirBlock, 0, sizeof b->dirBlock);
    wr32(b->dirBlock, 128);
    if (dirModel) wr32(b->dirBlock + 28, 3);
    zvivs_vds_algorithm_cmd_t rec{};
    rec.head.byte_size = 128;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DIRECTION_MODEL;
    wrPtr(rec.payload, b->dirBlock);
    wr32(rec.payload + 8, 1);
    int st = WKFL_frameAlgCmd(b->f.handle, &rec);
    if (st != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, st);
    if (dirModel) {
        for (uint32_t i = 0; i < count; ++i) {
            const Rule& r = b->rules[i];
            zvivs_rule_cfg_t& rc = b->dirRules[i];
            std::memset(&rc, 0, sizeof rc);
            std::memset(&b->dirBase[i], 0, sizeof b->dirBase[i]);
            std::memset(b->dirFunc[i], 0, sizeof b->dirFunc[i]);
            zvivs_polyline_t& line = b->dirBase[i].above_line;
            b->dirBase[i].word0 = 160;
            line.point_num = 2;
            line.points[0].x = r.line[0], line.points[0].y = r.line[1];
            line.points[1].x = r.line[2], line.points[1].y = r.line[3];
            uint32_t alarm = r.snapDir == 0 ? 1 : (r.snapDir == 1 ? 4 : 5);
            uint32_t obj = r.type == 151 ? 2 : (r.type == 152 ? 4 : 0x20000);
            zvivs_iaa_std_func_head_t fh{};
            fh.head = zvivs_iaa_func_head_t{292, ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, 0,
                                            static_cast<int32_t>(r.enable), alarm};
            fh.iaa_type = obj;
            std::memcpy(b->dirFunc[i], &fh, sizeof fh);
            rc.byte_size = sizeof rc;
            rc.rule_id = r.id;
            rc.rule_en = r.enable;
            rc.base_info = &b->dirBase[i];
            rc.function_nr = 1;
            rc.function_info_ptr[0] = b->dirFunc[i];
        }
        ivs_handle_t* h = b->f.handle;
        st =
            h->common.UpdateRuleInfo != nullptr
                ? h->common.UpdateRuleInfo((&(h)->common), static_cast<int32_t>(count), b->dirRules)
                : -1;
        if (st != 0) {
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateRuleInfo]:fail![%d]\n", b->chnId, st);
            return -1;
        }
    }
    const Rule* human = nullptr;
    const Rule* nonMotor = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (b->rules[i].type == 151) human = &b->rules[i];
        if (b->rules[i].type == 153) nonMotor = &b->rules[i];
    }
    b->faceSnapThr =
        human != nullptr ? human->snapThr : (nonMotor != nullptr ? nonMotor->snapThr : 15);
    BMD_LOG(OSA_LOG_INFO, "Bmd service snapThreshold: %d\n", static_cast<int>(b->faceSnapThr));
    std::memset(b->sizeList, 0, sizeof b->sizeList);
    b->sizeNum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Rule& r = b->rules[i];
        uint8_t* e = b->sizeList + 128 * b->sizeNum++;
        wr32(e, r.type == 151 ? 1 : (r.type == 152 ? 2 : (r.type == 153 ? 17 : 0)));
        wr32(e + 4, r.minW), wr32(e + 8, r.maxW), wr32(e + 12, r.minH), wr32(e + 16, r.maxH);
    }
    if (b->angleEnable && b->minFaceSize > 0 && b->width > 0 && b->height > 0) {
        uint8_t* e = b->sizeList + 128 * b->sizeNum++;
        uint32_t mw = b->minFaceSize * 1024 / b->width, mh = b->minFaceSize * 1024 / b->height;
        wr32(e, 6), wr32(e + 4, mw), wr32(e + 8, 1023), wr32(e + 12, mh), wr32(e + 16, 1023);
        BMD_LOG(OSA_LOG_INFO, "objRectFilterNum = %d, face minw_h[%u,%u], qua %f\n",
                static_cast<int>(b->sizeNum), mw, mh, static_cast<double>(b->minQuality));
    }
    st = sendSizeFilter(b);
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "[UpdateAlgorithmInfo]:fail![%d]\n", st);
        return -1;
    }
    return 0;
}

int debugCmd(int argc, char** argv, void* user);

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* b = wkfl::as<Bmd>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    BMD_LOG(OSA_LOG_INFO, "bmd config receive cmd=%s\n", t);
    auto* body = reinterpret_cast<uint8_t*>(hdr + 1);
    const uint32_t len = hdr->bodyLen;
    auto fits = [&](uint32_t need) {
        if (len >= need) return true;
        BMD_LOG(OSA_LOG_ERR, "cmd %s body too short(%u < %u)\n", t, len, need);
        return false;
    };
    switch (hdr->tag) {
        case tag('I', 'S', 'C', 'E'):
            return fits(92) ? cfgIsce(b, body) : -1;
        case tag('S', 'P', 'S', 'G'):
            if (!fits(36)) return -1;
            b->snapMode = rd32(body + 4), b->cutMode = rd32(body + 8),
            b->snapObjMask = rd32(body + 20);
            b->rw = rdf(body + 24), b->rh = rdf(body + 28), b->rb = rdf(body + 32);
            BMD_LOG(OSA_LOG_INFO, "snapMode:%u cutMode:%u snapObjMask:%#x ratio:%f,%f,%f\n",
                    b->snapMode, b->cutMode, b->snapObjMask, static_cast<double>(b->rw),
                    static_cast<double>(b->rh), static_cast<double>(b->rb));
            return 0;
        case tag('G', 'N', 'R', 'L'): {
            char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
            char* argv[WKFL_WORDS_MAX + 1] = {};
            int argc = WKFL_frameWords(body, len, words, argv);
            int rc = argc < 0 ? -1 : debugCmd(argc, argv, b);
            if (rc != 0)
                BMD_LOG(OSA_LOG_ERR, "update (GNRL)fail! ret:%d\n", rc);
            else
                BMD_LOG(OSA_LOG_INFO, "update (GNRL)success.\n");
            return 0;
        }
        case tag('I', 'S', 'C', 'N'):
            if (b->pd->multiDetMaskRegionSup) return 0;
            if (!fits(sizeof b->iscn)) return -1;
            if (!listFits(body + 20, 1) || !listFits(body + 1264, 10)) {
                BMD_LOG(OSA_LOG_ERR, "Invalid maskRegionNumber %d\n",
                        static_cast<int>(rd32(body + 1264)));
                return -1;
            }
            std::memcpy(b->iscn, body, sizeof b->iscn);
            b->regionsChanged = 1;
            return 0;
        case tag('I', 'V', 'E', 'N'): {
            if (!fits(4)) return -1;
            b->bmdEnable = static_cast<uint8_t>(rd32(body) != 0);
            BMD_LOG(OSA_LOG_INFO, "Bmd service enable=%u\n", rd32(body));
            if (!b->bmdEnable) {
                zvivs_vds_algorithm_cmd_t rec{};
                rec.head.byte_size = 64;
                rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FLUSH;
                wr32(rec.payload, b->cameraId);
                wr32(rec.payload + 4, 1);
                if (WKFL_frameAlgCmd(b->f.handle, &rec) != 0) return -1;
                BMD_LOG(OSA_LOG_INFO, "bmd UpdateAlgorithmInfo flush ok\n");
            }
            int st = b->f.param.OpControl != nullptr
                         ? b->f.param.OpControl(b->f.param.service,
                                                b->bmdEnable ? SI_CTRL_START : SI_CTRL_PAUSE)
                         : -1;
            if (st != 0) BMD_LOG(OSA_LOG_ERR, "OpControl fail! ret:%d\n", st);
            return 0;
        }
        case tag('I', 'C', 'L', 'S'):
            if (!fits(4)) return -1;
            BMD_LOG(OSA_LOG_INFO, "Bmd service classType=%d\n", static_cast<int>(rd32(body)));
            return 0;
        case tag('I', 'S', 'E', 'T'):
            return fits(4 + kRules * kRuleBytes) ? cfgIset(b, body) : -1;
        case tag('S', 'F', 'M', 'T'): {
            if (!fits(8)) return -1;
            b->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(rd32(body));
            b->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(rd32(body + 4));
            int st = setFormat(b);
            if (st != 0) BMD_LOG(OSA_LOG_ERR, "bmd:set video format failed.\n");
            return st;
        }
        default:
            BMD_LOG(OSA_LOG_ERR, "Unsupport cmd type(%s) for BMD!\n", t);
            return kBmd.k.unknownTagResult;
    }
}

// ---- debug console -------------------------------------------------------------------------
void help() {
    static const char* const lines[] = {
        "help info:",
        "shot [on|off]              : switch the analysis on or off",
        "humanfilter [on|off]       : drop humans without a related face",
        "set snap|faceDup|faceYaw [on|off], faceFilter|faceYawFilter <n>, ftbufferlen <1..500>",
        "save <n>                   : 1 logs the next input image",
        "alg <words>                : the plug-in's Debug",
        "algParam <words>           : the plug-in's SetParamConsole",
        "show <n>                   : bit 0 face tracks, bit 1 plate tracks",
        "print proc|cost|result|track|algfilt|algattr|config|ft|off|all|information [on|off]",
    };
    for (const char* l : lines) BMD_LOG(OSA_LOG_INFO, "%s\n", l);
}

uint32_t printBit(const std::string& w) {
    static const struct {
        const char* n;
        uint32_t b;
    } kBits[] = {{"proc", 1},       {"cost", 2},       {"result", 4},    {"track", 8},
                 {"algfilt", 0x20}, {"algattr", 0x10}, {"config", 0x40}, {"ft", 0x80}};
    for (const auto& b : kBits)
        if (w == b.n) return b.b;
    return 0;
}

int debugCmd(int argc, char** argv, void* user) {
    auto* b = static_cast<Bmd*>(user);
    if (argv == nullptr || b == nullptr || b->f.magic != kMagic) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc < 2) {
        help();
        return 0;
    }
    std::string cmd = argv[0], a1 = argv[1];
    std::string a2 = argc > 2 ? argv[2] : "";
    ivs_handle_t* h = b->f.handle;
    if (cmd == "shot") {
        if (a1 == "on") {
            b->bmdEnable = 1;
        } else {
            OSA_msleep(125);
            b->bmdEnable = 0;
        }
    } else if (cmd == "humanfilter") {
        b->humanFilter = a1 == "on";
    } else if (cmd == "set" && a1 == "snap") {
        b->bmdEnable = 1;
        BMD_LOG(OSA_LOG_INFO, "setConfig: bmdEnable = %d\n", b->bmdEnable.load());
    } else if (cmd == "set" && a1 == "faceDup") {
        b->dedupEnable = a2 == "on";
    } else if (cmd == "set" && a1 == "faceYaw") {
        b->angleEnable = a2 == "on";
    } else if (cmd == "set" && a1 == "faceFilter" && argc > 2) {
        b->dedupThr = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        BMD_LOG(OSA_LOG_INFO, "faceFilterthreshold = %d\n", static_cast<int>(b->dedupThr));
    } else if (cmd == "set" && a1 == "faceYawFilter" && argc > 2) {
        b->angle = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        BMD_LOG(OSA_LOG_INFO, "faceFilteryawFilter = %d\n", static_cast<int>(b->angle));
    } else if (cmd == "set" && a1 == "ftbufferlen" && argc > 2) {
        unsigned long n = std::strtoul(argv[2], nullptr, 0);
        if (n >= 1 && n <= kFaceRingMax) {
            OSA_mutexLock(b->ftLock);
            b->ringMax = static_cast<uint32_t>(n);
            b->ringWr = b->ringNum = 0;
            OSA_mutexUnlock(b->ftLock);
            BMD_LOG(OSA_LOG_INFO, "input faceFtBufMaxLen = %d\n", static_cast<int>(n));
        }
    } else if (cmd == "save") {
        b->saveOnce = std::strtoul(argv[1], nullptr, 0) == 1;
    } else if (cmd == "alg") {
        int rc =
            h->common.Debug != nullptr ? h->common.Debug((&(h)->common), argc - 1, argv + 1) : -1;
        if (rc != 0) BMD_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], rc);
        return rc;
    } else if (cmd == "algParam") {
        std::string text;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) text += ' ';
            text += argv[i];
        }
        if (text.size() > 1022) {
            BMD_LOG(OSA_LOG_ERR, "algParam debug info too long");
            return -1;
        }
        return h->common.SetParamConsole != nullptr
                   ? h->common.SetParamConsole((&(h)->common), text.c_str())
                   : -1;
    } else if (cmd == "show") {
        unsigned long v = std::strtoul(argv[1], nullptr, 0);
        b->faceTrack = v & 1, b->plateTrack = (v >> 1) & 1;
    } else if (cmd == "print") {
        if (a1 == "off")
            b->printMask = 0;
        else if (a1 == "all")
            b->printMask = 0xffffffffu;
        else if (a1 == "information")
            BMD_LOG(OSA_LOG_INFO,
                    "[chId:%u] bmdEnable:%u funcMask:%#llx N:%u rules:%u faceSnapThr:%u dedup:%u "
                    "thr:%u angle:%u\n",
                    b->chnId, b->bmdEnable.load(), static_cast<unsigned long long>(b->funcMask),
                    b->N, b->ruleCount, b->faceSnapThr, b->dedupEnable, b->dedupThr, b->angle);
        else if (printBit(a1) != 0 && a2 == "on")
            b->printMask |= printBit(a1);
        else if (printBit(a1) != 0)
            b->printMask &= ~printBit(a1);
        else {
            BMD_LOG(OSA_LOG_INFO, "Unsupport print cmd[%s]\n", a1.c_str());
            return 0;
        }
        OSA_mutexLock(b->reLock);
        for (uint32_t i = 0; i < kReEntries; ++i)
            if (b->re[i].inUse)
                BMD_LOG(
                    OSA_LOG_INFO,
                    "bmd_vds_objReList seq %u, id %d, type %d, relativeId=%d, relativeFlag %d\n",
                    b->re[i].rec.frmSeq, static_cast<int>(b->re[i].rec.id),
                    static_cast<int>(b->re[i].rec.type), static_cast<int>(b->re[i].rec.relativeId),
                    static_cast<int>(b->re[i].rec.relativeFlag));
        OSA_mutexUnlock(b->reLock);
    } else {
        help();
    }
    return 0;
}

}  // namespace wkfl_bmd
