// The body and vehicle detection workflow, row 7 of the workflow table: it drives the outside
// plug-in "libzvivs_sdk_bmd_debug.so", chooses snapshots in its select-picture callback, builds
// one record per face, human, vehicle, non-motor vehicle and plate with their track elements and
// features, pairs related objects (face and body, vehicle and plate) and hands face boxes to the
// platform.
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

#define BMD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x424D4420u;
constexpr uint16_t kSlots = 80;
constexpr uint32_t kSnapEntries = 200;
constexpr uint32_t kReEntries = 128;
constexpr uint32_t kFaceRingMax = 500;
constexpr uint32_t kFaceBoxes = 64;
constexpr uint32_t kRuleBytes = 2680;
constexpr uint32_t kRules = 4;
constexpr uint64_t kReLifeMs = 4000;
constexpr uint64_t kFuncMask = 0x2C2107FAFull;

extern const WKFL_MODULE kBmd;

constexpr uint32_t tag(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

uint32_t rd32(const uint8_t* p) {
    return WKFL_rd32(p);
}
int16_t rd16(const uint8_t* p) {
    return WKFL_rd16s(p);
}
float rdf(const uint8_t* p) {
    return WKFL_rdf(p);
}
void wr32(uint8_t* p, uint32_t v) {
    WKFL_wr32(p, v);
}
void wr16(uint8_t* p, uint16_t v) {
    WKFL_wr16(p, v);
}
void wrPtr(uint8_t* p, const void* v) {
    WKFL_wrPtr(p, v);
}

struct Rule {
    uint8_t body[kRuleBytes];
    uint32_t enable, id, type;
    uint32_t filterType, minW, minH, maxW, maxH;
    uint8_t integrity, snapThr, snapMode, snapDir;
    int16_t line[4];
    uint8_t nonFaceFeat, faceFeat, dirModel;
    uint8_t vehWithPlate, invalidPlate;
    int32_t nx, ny;
};

struct SnapEntry {
    uint32_t inUse, snapped, id;
    int32_t lastX, lastY;
    uint32_t seen, wr;
    int32_t pos[10][2];
};

struct ReEntry {
    uint32_t inUse;
    uint64_t timeMs;
    uint64_t order;
    uint8_t hooked;  // the record's frame holds a not-real-time reference
    uint8_t hasFeature;
    BMD_RZT_RECORD rec;
    BMD_RZT_FEATURE feat;
};

struct FaceFeat {
    uint32_t id, len;
    uint8_t data[BMD_RZT_FEATURE_DATA];
    uint32_t kind;
};

struct SlotExt {
    int64_t wallSec;
    zvivs_vds_per_frame_cfg_t pfc;
    WKFL_FUNC_MASK mask;
};

struct Bmd {
    WKFL_FRAME f;
    ANLS_PD_BMD_CFG* pd;
    uint32_t N;
    uint32_t resultSize;
    SlotExt* ext;
    std::atomic<uint8_t> bmdEnable;
    uint32_t chnId, cameraId;
    uint64_t funcMask;
    uint32_t width, height, stride;
    Rule rules[kRules];
    uint32_t ruleCount;
    uint8_t iscn[2512];
    uint8_t isce[92];
    uint32_t snapMode, cutMode, snapObjMask;
    float rw, rh, rb;
    uint32_t faceSnapThr;
    uint8_t dirModel;
    std::atomic<uint8_t> regionsChanged;
    uint8_t dedupEnable, angleEnable;
    uint32_t dedupThr, angle, minFaceSize;
    float minQuality;
    /* commands */
    uint8_t initBlock[512];
    uint8_t sizeList[5 * 128];
    uint32_t sizeNum;
    zvivs_rule_cfg_t dirRules[kRules];
    zvivs_iaa_alert_fense_info_t dirBase[kRules];
    uint8_t dirFunc[kRules][292];
    uint8_t dirBlock[128];
    /* lists */
    OSA_MutexHndl snapLock, reLock, ftLock;  // and f.lock: the configuration
    SnapEntry* snaps;
    ReEntry* re;
    uint64_t reOrder;
    FaceFeat* ring;
    uint32_t ringMax, ringWr, ringNum;
    /* result thread scratch */
    BMD_RZT_FEATURE scratch;
    ZVOP_INTER_AI_ENTRY faceBoxes[kFaceBoxes];
    /* debug */
    std::atomic<uint32_t> printMask;
    std::atomic<uint8_t> faceTrack, plateTrack, humanFilter, saveOnce;
    uint32_t frames;
};

int chnOf(const Bmd* b) {
    return static_cast<int>(b->chnId);
}

void releaseFrame(Bmd* b, uint32_t seq) {
    int st = b->f.param.OpReleaseData != nullptr ? b->f.param.OpReleaseData(b->f.param.service, seq)
                                                 : -1;
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpReleaseData fail! ret:%d\n", st);
        BMD_LOG(OSA_LOG_ERR, "Release video failed.\n");
    }
}

// ---- rules ----------------------------------------------------------------------------------
uint32_t ruleTypeOf(uint32_t recType) {
    return recType == BMD_RZT_HUMAN
               ? 151
               : (recType == BMD_RZT_VEHICLE ? 152 : (recType == BMD_RZT_NONMOTOR ? 153 : 547));
}

int ruleIndexOf(const Bmd* b, uint32_t recType) {
    uint32_t t = ruleTypeOf(recType);
    for (uint32_t i = 0; i < kRules; ++i)
        if (b->rules[i].type == t && b->rules[i].type != 0) return static_cast<int>(i);
    return -1;
}

const Rule* ruleOf(const Bmd* b, uint32_t recType) {
    int i = ruleIndexOf(b, recType);
    return i >= 0 ? &b->rules[i] : nullptr;
}

uint32_t recTypeOf(uint32_t pluginType) {
    switch (pluginType) {
        case ZVBMD_OBJ_HUMAN:
            return BMD_RZT_HUMAN;
        case ZVBMD_OBJ_VEHICLE:
            return BMD_RZT_VEHICLE;
        case ZVBMD_OBJ_PLATE:
            return 16;
        case ZVBMD_OBJ_FACE:
            return BMD_RZT_FACE;
        case ZVBMD_OBJ_NONMOTOR:
            return BMD_RZT_NONMOTOR;
        default:
            return 33;
    }
}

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

// ---- select picture -------------------------------------------------------------------------
uint64_t lineFilter(Bmd* b, const Rule& r, const zvivs_select_pic_info_t& in) {
    if (in.state == 4) return 0;
    OSA_mutexLock(b->snapLock);
    SnapEntry* e = nullptr;
    SnapEntry* freeE = nullptr;
    for (uint32_t i = 0; i < kSnapEntries; ++i) {
        if (b->snaps[i].inUse && b->snaps[i].id == in.obj_id)
            e = &b->snaps[i];
        else if (!b->snaps[i].inUse && freeE == nullptr)
            freeE = &b->snaps[i];
    }
    uint64_t d = 0;
    do {
        if (in.state == 3) {
            if (e != nullptr)
                std::memset(e, 0, sizeof *e);
            else
                BMD_LOG(OSA_LOG_DBG, "Invalid target, Discard\n");
            break;
        }
        if (e != nullptr && e->snapped) break;
        if (e == nullptr) {
            if (freeE == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "pSnapInfo has no idle buffer!\n");
                break;
            }
            e = freeE;
            std::memset(e, 0, sizeof *e);
            e->inUse = 1;
            e->id = in.obj_id;
        }
        int32_t cx = (in.rect[0] + in.rect[2]) / 2, cy = (in.rect[1] + in.rect[3]) / 2;
        if (e->seen > 0 && std::abs(cx - e->lastX) < 16 && std::abs(cy - e->lastY) < 16) {
            BMD_LOG(OSA_LOG_DBG, "drop new position when obj is static,[%d,%d][%d,%d]\n", e->lastX,
                    e->lastY, cx, cy);
            break;
        }
        e->lastX = cx, e->lastY = cy;
        e->pos[e->wr][0] = cx, e->pos[e->wr][1] = cy;
        e->wr = (e->wr + 1) % 10;
        e->seen++;
        // The snap line in pixels must cross the box's left or right edge.
        double lx0 = r.line[0] * static_cast<double>(b->width) / 1024,
               ly0 = r.line[1] * static_cast<double>(b->height) / 1024;
        double lx1 = r.line[2] * static_cast<double>(b->width) / 1024,
               ly1 = r.line[3] * static_cast<double>(b->height) / 1024;
        auto yAt = [&](double x) {
            return lx1 == lx0 ? ly0 : ly0 + (ly1 - ly0) * (x - lx0) / (lx1 - lx0);
        };
        auto crosses = [&](double x) {
            double y = yAt(x);
            return y >= in.rect[1] && y <= in.rect[3];
        };
        if (!crosses(in.rect[0]) && !crosses(in.rect[2])) break;
        if (r.snapDir != 2) {
            uint32_t newest = (e->wr + 9) % 10;
            uint32_t older = e->seen < 8 ? (e->seen >= 10 ? e->wr : 0) : (newest + 10 - 7) % 10;
            int32_t dx = e->pos[newest][0] - e->pos[older][0],
                    dy = e->pos[newest][1] - e->pos[older][1];
            if (static_cast<int64_t>(dx) * r.nx + static_cast<int64_t>(dy) * r.ny <= 0) break;
        }
        e->snapped = 1;
        d = 12;
    } while (false);
    OSA_mutexUnlock(b->snapLock);
    return d;
}

int selectPicCb(void* user, zvivs_select_pic_info_t* info, void*, uint64_t* decision) {
    auto* b = static_cast<Bmd*>(user);
    if (b == nullptr || info == nullptr || decision == nullptr || b->f.magic != kMagic) return -1;
    uint64_t d = 1;
    OSA_mutexLock(b->f.lock);
    switch (info->type) {
        case ZVBMD_OBJ_VEHICLE: {
            const Rule* r = ruleOf(b, BMD_RZT_VEHICLE);
            if (r == nullptr)
                d = 0;
            else if (r->integrity == 1 && info->incomplete)
                d = 0;
            else if (b->dirModel || r->snapMode != 4)
                d = 1;
            else
                d = lineFilter(b, *r, *info);
            break;
        }
        case ZVBMD_OBJ_PLATE: {
            const Rule* r = ruleOf(b, BMD_RZT_VEHICLE);
            d = r == nullptr || (r->snapMode == 4 && !b->dirModel) ? 0 : 1;
            break;
        }
        case ZVBMD_OBJ_FACE:
            if (b->angleEnable && b->angle != 0) {
                float yaw = std::fabs(info->yaw);
                d = info->yaw != 0 && yaw <= static_cast<float>(b->angle) ? 1 : 0;
            } else {
                d = info->quality_summary * 100 >= static_cast<float>(b->faceSnapThr) ? 1 : 0;
            }
            break;
        default:
            break;
    }
    OSA_mutexUnlock(b->f.lock);
    *decision = d;
    return 0;
}

// ---- result filling
// ------------------------------------------------------------------------------
struct Fill {
    Bmd* b;
    const zvivs_vds_result_t* res;
    uint8_t* sec;
    uint32_t secCap;
    BMD_RZT_HEADER* hdr;
    uint32_t rec;   // record cursor
    uint32_t feat;  // feature cursor
    uint32_t trackLen;
    uint8_t trackObjs;
    uint32_t numOfDetect;
    bool featureFrame;
    uint32_t faces;
    uint32_t seq;
    int64_t seconds;
    bool hooked;
};

BMD_RZT_RECORD* recAt(Fill& f, uint32_t k) {
    return reinterpret_cast<BMD_RZT_RECORD*>(f.sec + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * k);
}
BMD_RZT_FEATURE* featAt(Fill& f, uint32_t j) {
    return reinterpret_cast<BMD_RZT_FEATURE*>(f.sec + BMD_RZT_FEATURE_OFFSET +
                                              BMD_RZT_FEATURE_SIZE * j);
}
uint8_t* trackArea(Fill& f) {
    return f.sec + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * f.b->N;
}
uint32_t trackRoom(Fill& f) {
    return BMD_RZT_FEATURE_OFFSET - (BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * f.b->N);
}

const uint8_t* attrOf(const zvivs_pub_obj_info_t* o, uint32_t kind, uint32_t* size) {
    for (uint32_t i = 0;
         i < static_cast<uint32_t>(o->attr_num > 0 ? o->attr_num : 0) && i < ZVIVS_OBJ_ATTR_MAX;
         ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(o->attr_data[i]);
        if (a != nullptr && rd32(a + 4) == kind) {
            *size = rd32(a);
            return a;
        }
    }
    return nullptr;
}

int16_t to8192(int v) {
    return static_cast<int16_t>((v & 0x1FFF) << 3);
}
void toTrack(const int16_t r[4], int16_t out[4]) {
    out[0] = to8192((r[0] + r[2]) >> 1), out[1] = to8192((r[1] + r[3]) >> 1);
    out[2] = to8192((r[2] - r[0]) >> 1), out[3] = to8192((r[3] - r[1]) >> 1);
}

// One object's track elements for the attribute that started the track step.
void saveTrack(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
               uint32_t asz) {
    Bmd* b = f.b;
    int16_t rect[4];
    uint32_t skipA, skipB, descType, id;
    bool longDesc;
    switch (kind) {
        case ZVIVS_OBJ_ATTR_FACE_BOX:
            if (!b->faceTrack) return;
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_FACEBOX_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_FACEBOX_SKIP_B);
            descType = 6, id = o->id + BMD_RZT_ID_OFFSET, longDesc = false;
            break;
        case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_TRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_B);
            descType = 2, id = o->id + BMD_RZT_ID_OFFSET, longDesc = true;
            break;
        case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
        case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_TRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_TRACK_SKIP_A);
            skipB = zvbmd_u32(
                a, asz,
                kind == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? ZVBMD_TRACK59_SKIP_B : ZVBMD_TRACK_SKIP_B);
            descType = kind == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? 1 : 17, id = o->id, longDesc = false;
            break;
        case ZVIVS_OBJ_ATTR_PLATE_TRACK:
            if (b->plateTrack != 1) return;
            for (int k = 0; k < 4; ++k) rect[k] = zvbmd_i16(a, asz, ZVBMD_PTRACK_RECT + 2 * k);
            skipA = zvbmd_u32(a, asz, ZVBMD_PTRACK_SKIP_A),
            skipB = zvbmd_u32(a, asz, ZVBMD_PTRACK_SKIP_B);
            descType = 5, id = o->id, longDesc = true;
            break;
        default:
            BMD_LOG(OSA_LOG_ERR, "unknow obj type!\n");
            return;
    }
    if (skipA == 1 || skipB == 1) return;  // a skipped element leaves no object header behind
    uint32_t need = BMD_RZT_TRACK_OBJ_HEADER +
                    (longDesc ? BMD_RZT_TRACK_LONG_DESC : BMD_RZT_TRACK_DESC) + BMD_RZT_TRACK_POS;
    if (f.trackLen == 0) need += BMD_RZT_TRACK_HEADER;
    if (f.trackLen + need > trackRoom(f) || f.trackObjs == 255) {
        BMD_LOG(OSA_LOG_ERR, "save track error!\n");
        return;
    }
    uint8_t* area = trackArea(f);
    if (f.trackLen == 0) {
        std::memset(area, 0, BMD_RZT_TRACK_HEADER);
        area[0] = BMD_RZT_TRACK_TAG;
        f.trackLen = BMD_RZT_TRACK_HEADER;
    }
    uint8_t* p = area + f.trackLen;
    std::memset(p, 0, BMD_RZT_TRACK_OBJ_HEADER);
    p[4] = 1;
    p += BMD_RZT_TRACK_OBJ_HEADER;
    int16_t pos[4];
    toTrack(rect, pos);
    if (longDesc) {
        std::memset(p, 0, BMD_RZT_TRACK_LONG_DESC);
        p[0] = static_cast<uint8_t>(descType);
        wr16(p + 2, 36);
        wr32(p + 4, id);
        std::memcpy(p + 8, pos, sizeof pos);
        p[16] = 1;
        p[17] = static_cast<uint8_t>(o->state);
        p += BMD_RZT_TRACK_LONG_DESC;
    } else {
        std::memset(p, 0, BMD_RZT_TRACK_DESC);
        p[0] = static_cast<uint8_t>(descType);
        wr16(p + 2, 28);
        wr32(p + 4, id);
        p[8] = static_cast<uint8_t>(o->state);
        p += BMD_RZT_TRACK_DESC;
    }
    std::memset(p, 0, BMD_RZT_TRACK_POS);
    p[0] = 0x84, p[1] = 16, p[3] = 1;
    std::memcpy(p + 8, pos, sizeof pos);
    f.trackLen += BMD_RZT_TRACK_OBJ_HEADER +
                  (longDesc ? BMD_RZT_TRACK_LONG_DESC : BMD_RZT_TRACK_DESC) + BMD_RZT_TRACK_POS;
    f.trackObjs++;
    wr16(area + 2, static_cast<uint16_t>(f.trackLen));
    area[4] = f.trackObjs;
}

void addFaceBox(Fill& f, const zvivs_pub_obj_info_t* o, const uint8_t* a, uint32_t asz) {
    if (o->state == 3 || o->state == 4) {
        BMD_LOG(OSA_LOG_DBG, "do not save obj baseinfo when delete or lost!\n");
        return;
    }
    int l = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT), t = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 2);
    int r = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 4),
        bt = zvbmd_i16(a, asz, ZVBMD_FACEBOX_RECT + 6);
    int qw = (r - l) / 4, qh = (bt - t) / 4;
    auto lim = [](int v) { return v < 0 ? 0 : (v > 8192 ? 8192 : v); };
    uint32_t k = f.faces;
    if (k >= kFaceBoxes) {
        BMD_LOG(OSA_LOG_ERR, "detect rslt of face is too larger than memSpace.\n");
        k = kFaceBoxes - 1;
    } else {
        f.faces++;
    }
    ZVOP_INTER_AI_ENTRY& e = f.b->faceBoxes[k];
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    e.objKind = 1;
    e.objId = o->id;
    e.x1 = lim((l - qw) * 8), e.y1 = lim((t - qh) * 8), e.x2 = lim((r + qw) * 8),
    e.y2 = lim((bt + qh) * 8);
}

// The face de-duplication ring: true when the feature is close to one of the last faces.
bool faceDuplicate(Bmd* b, uint32_t id, const uint8_t* data, uint32_t len) {
    auto match = reinterpret_cast<ZVIVS_CBIR_FeatMatchFn>(b->f.ops.CBIR_FeatMatch);
    if (match == nullptr || data == nullptr || len == 0) return false;
    OSA_mutexLock(b->ftLock);
    int best = -1;
    uint32_t bestId = 0;
    for (uint32_t i = 0; i < b->ringNum; ++i) {
        zvivs_feat_match_t x{}, y{};
        x.size = y.size = sizeof x;
        x.data = data, x.length = len;
        y.data = b->ring[i].data, y.length = b->ring[i].len;
        int score = match(&x, &y, nullptr);
        if (score > best) best = score, bestId = b->ring[i].id;
    }
    if (best >= 0)
        BMD_LOG(OSA_LOG_DBG, "cmp result: base_id = %u, target_id = %u, score = %d\n", bestId, id,
                best);
    bool dup = best > static_cast<int>(b->dedupThr);
    if (dup) {
        BMD_LOG(OSA_LOG_INFO, "====> id:<%d>, get the same obj ,ftcmpscore = %d\n",
                static_cast<int>(id), best);
    } else {
        FaceFeat& e = b->ring[b->ringWr];
        e.id = id;
        e.len = len > BMD_RZT_FEATURE_DATA ? BMD_RZT_FEATURE_DATA : len;
        std::memcpy(e.data, data, e.len);
        e.kind = ZVBMD_FEAT_KIND_FACE;
        uint32_t at = b->ringWr;
        b->ringWr = (b->ringWr + 1) % b->ringMax;
        if (b->ringNum < b->ringMax) b->ringNum++;
        BMD_LOG(OSA_LOG_INFO,
                "====> id:<%d>, is a new obj, join in ftList, wrIndex = <%d> , ftNum = <%d>\n",
                static_cast<int>(id), static_cast<int>(at), static_cast<int>(b->ringNum));
    }
    OSA_mutexUnlock(b->ftLock);
    return dup;
}

uint32_t plateRgb(uint32_t code, uint32_t plateType) {
    if (plateType == 42 || plateType == 43) return 0x90EE90;
    switch (code) {
        case 2:
            return 0x00FFFF;
        case 3:
            return 0xFFFFFF;
        case 4:
            return 0x00FF00;
        case 5:
            return 0x000000;
        case 6:
            return 0x90EE90;
        default:
            return 0xFF0000;
    }
}

int16_t mapPlateType(uint32_t t) {
    static const uint32_t kMap[][2] = {{17, 19},  {42, 44},  {43, 45},  {257, 20},  {258, 21},
                                       {259, 22}, {260, 23}, {261, 24}, {262, 25},  {513, 60},
                                       {514, 61}, {769, 50}, {770, 51}, {1025, 30}, {1026, 31}};
    for (const auto& m : kMap)
        if (m[0] == t) return static_cast<int16_t>(m[1]);
    return static_cast<int16_t>(t);
}

// The plate fields of a plate sub-record or attribute; false when an invalid plate is dropped.
void copyPlate(BMD_RZT_RECORD* r, const uint8_t* p, uint32_t psz, uint32_t textOff,
               uint32_t text2Off, uint32_t countryOff, uint32_t rectOff, uint32_t typeOff,
               uint32_t colorOff, uint32_t subOff, bool mapType) {
    for (int k = 0; k < 4; ++k) (&r->plateRect.left)[k] = zvbmd_i16(p, psz, rectOff + 2 * k);
    if (countryOff + 3 <= psz) std::memcpy(r->country, p + countryOff, 3);
    bool twoRow = text2Off != 0 && text2Off + 64 <= psz && rd32(p + text2Off) != 0;
    if (twoRow) {
        std::memcpy(r->plateText, p + text2Off, 64);
        r->plateText[63] = '\0';
        r->twoRow = 1;
    } else if (textOff + 16 <= psz) {
        std::memcpy(r->plateText, p + textOff, 16);
        r->plateText[15] = '\0';
    }
    uint32_t type = zvbmd_u32(p, psz, typeOff);
    r->plateColor = plateRgb(zvbmd_u32(p, psz, colorOff), type);
    r->plateType = mapType ? mapPlateType(type) : static_cast<int16_t>(type);
    r->plateSubType = static_cast<int16_t>(zvbmd_u32(p, psz, subOff));
}

bool plateInvalid(const BMD_RZT_RECORD* r) {
    return r->plateRect.right > r->plateRect.left && r->plateRect.bottom > r->plateRect.top &&
           r->plateText[0] == '\0';
}
bool plateMissing(const BMD_RZT_RECORD* r) {
    return r->plateRect.right == r->plateRect.left || r->plateRect.bottom == r->plateRect.top;
}

int clamp1023(double v) {
    return v < 0 ? 0 : (v > 1023 ? 1023 : static_cast<int>(v));
}

void cutFace(Bmd* b, BMD_RZT_RECORD* r, const int16_t fr[4]) {
    int x0 = fr[0], y0 = fr[1], x1 = fr[2], y1 = fr[3], w = x1 - x0, h = y1 - y0;
    double l = x0, t = y0, rr = x1, bb = y1;
    switch (b->cutMode) {
        case 0:
            break;
        case 1:
            l = x0 - 5 * w / 6, t = y0 - h / 2, rr = l + 8 * w / 3, bb = t + 4 * h;
            break;
        case 2:
            l = x0 - 9 * w / 10, t = y0 - h / 2, rr = l + 14 * w / 5, bb = t + 8 * h;
            break;
        case 4:
            l = x0 - (b->rw - 1) * w / 2, rr = x1 + (b->rw - 1) * w / 2;
            t = y0 - h * (b->rh - 1), bb = y1 + h * b->rb;
            l = static_cast<int>(l), rr = static_cast<int>(rr), t = static_cast<int>(t),
            bb = static_cast<int>(bb);
            break;
        default: {
            double H = b->height > 0 ? b->height : 1080, W = b->width > 0 ? b->width : 1920;
            double factor = 110.0 * H / (130.0 * W);
            double bh = 3.0 * h, minH = 133120.0 / H;
            if (bh < minH) bh = minH;
            double bw = bh * factor;
            if (bw < w) bw = w, bh = w / factor;
            l = x0 - static_cast<int>((bw - w) / 2), rr = l + static_cast<int>(bw);
            t = y0 - static_cast<int>((bh - h) / 2), bb = t + static_cast<int>(bh);
            break;
        }
    }
    r->rect =
        BMD_RZT_RECT{static_cast<int16_t>(clamp1023(l)), static_cast<int16_t>(clamp1023(t)),
                     static_cast<int16_t>(clamp1023(rr)), static_cast<int16_t>(clamp1023(bb))};
    std::memcpy(r->faceRect, &r->rect, 8);
    r->cutMode = static_cast<int16_t>(b->cutMode);
}

void bodyBox(Bmd* b, BMD_RZT_RECORD* r) {
    double W = b->width > 0 ? b->width : 1920, H = b->height > 0 ? b->height : 1080;
    double k = 3 * W / H;
    double l = r->rect.left, t = r->rect.top, rr = r->rect.right, bt = r->rect.bottom;
    double target = (rr - l) * k;
    if (bt - t < target) {
        double cy = (t + bt) / 2;
        t = cy - target / 2, bt = cy + target / 2;
    } else if (k > 0) {
        double cx = (l + rr) / 2, tw = (bt - t) / k;
        l = cx - tw / 2, rr = cx + tw / 2;
    }
    r->bodyRect =
        BMD_RZT_RECT{static_cast<int16_t>(clamp1023(l)), static_cast<int16_t>(clamp1023(t)),
                     static_cast<int16_t>(clamp1023(rr)), static_cast<int16_t>(clamp1023(bt))};
    r->rect = r->bodyRect;
}

uint8_t hatBits(uint32_t cls) {
    return cls == 0 ? 1 : (cls >= 1 && cls <= 3 ? 2 : 0);
}
uint8_t hatType(uint32_t cls) {
    return cls == 1 ? 1 : (cls == 2 ? 3 : (cls == 3 ? 2 : 0));
}
bool bit(uint32_t flags, int n) {
    return (flags >> n) & 1u;
}

// Builds the record of one attribute; false when it is skipped.
bool buildRecord(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
                 uint32_t asz, BMD_RZT_RECORD* r) {
    Bmd* b = f.b;
    std::memset(r, 0, sizeof *r);
    r->rect = BMD_RZT_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
    r->id = o->id;
    r->seconds = static_cast<uint32_t>(f.seconds);
    const uint32_t flags = zvbmd_u32(a, asz, ZVBMD_FLAGS);
    switch (kind) {
        case ZVIVS_OBJ_ATTR_FACE: {
            r->type = BMD_RZT_FACE;
            r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_FACE_RELATIVE);
            const Rule* rule = ruleOf(b, r->relativeFlag == 2 ? BMD_RZT_NONMOTOR : BMD_RZT_HUMAN);
            if (rule == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "bmd_vds_findRuleId failed!\n");
                return false;
            }
            int16_t fr[4];
            for (int k = 0; k < 4; ++k) fr[k] = zvbmd_i16(a, asz, ZVBMD_FACE_RECT + 2 * k);
            cutFace(b, r, fr);
            uint8_t* raw = reinterpret_cast<uint8_t*>(r);
            if (bit(flags, ZVBMD_FACE_F_AGE))
                raw[BMD_RZT_AGE] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_AGE));
            if (bit(flags, ZVBMD_FACE_F_GENDER)) {
                uint32_t g = zvbmd_u32(a, asz, ZVBMD_FACE_GENDER);
                r->attrBits =
                    static_cast<uint16_t>(r->attrBits | ((g == 0 ? 1u : (g == 1 ? 2u : 0u)) << 10));
            }
            if (bit(flags, ZVBMD_FACE_F_SKIN))
                r->face[0] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_SKIN) + 1);
            if (bit(flags, ZVBMD_FACE_F_GLASSES)) {
                static const uint8_t kGlasses[6] = {1, 3, 2, 2, 2, 2};
                uint32_t g = zvbmd_u32(a, asz, ZVBMD_FACE_GLASSES);
                raw[BMD_RZT_GLASSES] = g < 6 ? kGlasses[g] : 0;
            }
            if (bit(flags, ZVBMD_FACE_F_EXPRESSION))
                raw[BMD_RZT_EXPRESSION] =
                    static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_EXPRESSION) + 1);
            if (bit(flags, ZVBMD_FACE_F_EYE))
                r->face[1] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_EYE) + 1);
            if (bit(flags, ZVBMD_FACE_F_MOUTH))
                r->face[2] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_MOUTH) + 1);
            if (bit(flags, ZVBMD_FACE_F_BEAUTY))
                r->face[3] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_BEAUTY));
            if (bit(flags, ZVBMD_FACE_F_MASK))
                r->face[4] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_MASK) + 1);
            if (bit(flags, ZVBMD_FACE_F_BEARD))
                r->face[5] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_BEARD) + 1);
            r->ruleId = static_cast<int16_t>(rule->id);
            return true;
        }
        case ZVIVS_OBJ_ATTR_VEHICLE: {
            r->type = BMD_RZT_VEHICLE;
            r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_VEH_RELATIVE);
            r->plateId = o->id;
            const Rule* rule = ruleOf(b, BMD_RZT_VEHICLE);
            if (rule == nullptr) return false;
            uint32_t plates = zvbmd_u32(a, asz, ZVBMD_VEH_PLATE_NUM);
            if (rule->vehWithPlate && r->relativeFlag == 0 && plates == 0) {
                BMD_LOG(OSA_LOG_INFO, "vehc(id=%d)drop which has no plateNum\n",
                        static_cast<int>(o->id));
                return false;
            }
            r->ruleId = static_cast<int16_t>(rule->id);
            const auto* color = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_COLOR));
            r->color = zvbmd_u32(color, zvbmd_size(color), ZVBMD_COLOR_VALUE);
            const auto* brand = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_BRAND));
            int16_t info[4] = {
                static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_LOGO)),
                static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_SERIES)),
                static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_YEAR)),
                static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_TYPE))};
            std::memcpy(r->typeInfo, info, sizeof info);
            const auto* plate = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_PLATE));
            if (plate != nullptr) {
                copyPlate(r, plate, zvbmd_size(plate), ZVBMD_VPLATE_TEXT, ZVBMD_VPLATE_TEXT2,
                          ZVBMD_VPLATE_COUNTRY, ZVBMD_VPLATE_RECT, ZVBMD_VPLATE_TYPE,
                          ZVBMD_VPLATE_COLOR, ZVBMD_VPLATE_SUBTYPE, true);
                if (rule->invalidPlate && plateInvalid(r)) {
                    BMD_LOG(OSA_LOG_INFO, "save vehicle, vehicle id:%d, drop invalid plate\n",
                            static_cast<int>(o->id));
                    return false;
                }
            }
            const auto* win = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_WINDOW));
            uint32_t wsz = zvbmd_size(win);
            if (win != nullptr) {
                uint8_t n = 0;
                if (bit(flags, ZVBMD_VEH_F_WINDOW1) && wsz >= ZVBMD_WIN_RECT + 8)
                    std::memcpy(r->windows + 8 * n++, win + ZVBMD_WIN_RECT, 8);
                if (bit(flags, ZVBMD_VEH_F_WINDOW) && zvbmd_u32(win, wsz, ZVBMD_WIN_COUNT2) > 0 &&
                    wsz >= ZVBMD_WIN_RECT2 + 8 && n < 2)
                    std::memcpy(r->windows + 8 * n++, win + ZVBMD_WIN_RECT2, 8);
                r->windowNum = n;
                if (bit(flags, ZVBMD_VEH_F_DRIVER_PHONE))
                    r->phone |= zvbmd_u32(win, wsz, ZVBMD_WIN_DRIVER_PHONE) ? 1 : 0,
                        r->phoneMask |= 1;
                if (bit(flags, ZVBMD_VEH_F_PASSENGER_PHONE))
                    r->phone |= zvbmd_u32(win, wsz, ZVBMD_WIN_PASSENGER_PHONE) ? 2 : 0,
                        r->phoneMask |= 2;
                if (bit(flags, ZVBMD_VEH_F_BELT))
                    r->belt = static_cast<uint8_t>(zvbmd_u32(win, wsz, ZVBMD_WIN_BELT)),
                    r->beltMask = 1;
                if (bit(flags, ZVBMD_VEH_F_SMOKING))
                    r->smoking = static_cast<uint8_t>(zvbmd_u32(win, wsz, ZVBMD_WIN_SMOKING)),
                    r->smokingMask = 1;
            }
            const auto* deco = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_DECO));
            uint32_t decoN = zvbmd_u32(a, asz, ZVBMD_VEH_DECO_NUM), stored = 0;
            const auto* winRect = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_WINRECT));
            uint8_t* raw = reinterpret_cast<uint8_t*>(r);
            for (uint32_t i = 0; deco != nullptr && i < decoN && i < 64; ++i) {
                const uint8_t* d = deco + ZVBMD_DECO_BYTES * i;
                uint32_t type = rd32(d + ZVBMD_DECO_TYPE);
                int16_t dr[4];
                std::memcpy(dr, d + ZVBMD_DECO_RECT, 8);
                if (type == 6) {
                    if (winRect == nullptr || !bit(flags, ZVBMD_VEH_F_SUN_WINDOW)) {
                        BMD_LOG(OSA_LOG_DBG, "drop widget sun when dont have window rect\n");
                        continue;
                    }
                    int32_t wl = static_cast<int32_t>(
                        zvbmd_u32(winRect, zvbmd_size(winRect), ZVBMD_WINRECT_LEFT));
                    int32_t wr = static_cast<int32_t>(
                        zvbmd_u32(winRect, zvbmd_size(winRect), ZVBMD_WINRECT_RIGHT));
                    raw[156] |= (dr[0] + dr[2]) / 2 < (wl + wr) / 2 ? 2 : 1;
                    raw[157] = 3;
                    continue;
                }
                if (stored >= 8) {
                    BMD_LOG(OSA_LOG_DBG, "car's decoration is over the maximal value!\n");
                    continue;
                }
                r->decoType[stored] = static_cast<uint8_t>(type);
                std::memcpy(&r->decoRect[stored], dr, 8);
                r->decoScore[stored] = static_cast<uint8_t>(rd32(d + ZVBMD_DECO_SCORE));
                stored++;
            }
            wr32(raw + BMD_RZT_DECO_NUM, stored);
            return true;
        }
        case ZVIVS_OBJ_ATTR_NONMOTOR: {
            r->type = BMD_RZT_NONMOTOR;
            const auto* riders = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_NMV_RIDERS));
            const auto* rider = static_cast<const uint8_t*>(
                zvbmd_ptr(riders, zvbmd_size(riders), ZVBMD_RIDERS_FIRST));
            uint32_t rsz = zvbmd_size(rider);
            r->relativeFlag = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_RELATIVE);
            const Rule* rule = ruleOf(b, BMD_RZT_NONMOTOR);
            if (rule == nullptr) return false;
            r->ruleId = static_cast<int16_t>(rule->id);
            uint32_t count = zvbmd_u32(a, asz, ZVBMD_NMV_RIDER_NUM);
            uint32_t info[2] = {zvbmd_u32(a, asz, ZVBMD_NMV_TYPE), count >= 1 ? 1u : 0u};
            std::memcpy(r->typeInfo, info, sizeof info);
            r->color = zvbmd_u32(a, asz, ZVBMD_NMV_COLOR);
            if (count >= 1 && rider != nullptr) {
                uint32_t rf = zvbmd_u32(rider, rsz, ZVBMD_FLAGS);
                uint8_t* raw = reinterpret_cast<uint8_t*>(r);
                if (bit(rf, ZVBMD_HUMAN_F_UPPER))
                    raw[BMD_RZT_UPPER] =
                        static_cast<uint8_t>(zvbmd_u32(rider, rsz, ZVBMD_HUMAN_UPPER) + 1);
                if (bit(rf, ZVBMD_HUMAN_F_UPPER_COLOR))
                    r->upperColor = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_UPPER_COLOR);
                if (bit(rf, ZVBMD_HUMAN_F_HAT)) {
                    uint32_t h = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_HAT);
                    r->attrBits = static_cast<uint16_t>(r->attrBits | (hatBits(h) << 6));
                    r->hatType = hatType(h);
                }
            }
            return true;
        }
        case ZVIVS_OBJ_ATTR_PLATE: {
            const Rule* rule = ruleOf(b, BMD_RZT_VEHICLE);
            if (rule == nullptr) return false;
            r->type = 16;
            r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_PLATE_RELATIVE);
            copyPlate(r, a, asz, ZVBMD_PLATE_TEXT, 0, ZVBMD_PLATE_COUNTRY, ZVBMD_PLATE_RECT,
                      ZVBMD_PLATE_TYPE, ZVBMD_PLATE_COLOR, ZVBMD_PLATE_SUBTYPE, false);
            if (rule->vehWithPlate && plateMissing(r)) {
                BMD_LOG(OSA_LOG_INFO, "save plate, vehicle id:%d, no plate\n",
                        static_cast<int>(o->id));
                return false;
            }
            if (rule->invalidPlate && plateInvalid(r)) {
                BMD_LOG(OSA_LOG_INFO, "save plate, vehicle id:%d, drop invalid plate\n",
                        static_cast<int>(o->id));
                return false;
            }
            int16_t car[4];
            for (int k = 0; k < 4; ++k) car[k] = zvbmd_i16(a, asz, ZVBMD_PLATE_CAR_RECT + 2 * k);
            if (rule->filterType == 0) {
                int cw = car[2] - car[0], ch = car[3] - car[1];
                if (cw < static_cast<int>(rule->minW) || ch < static_cast<int>(rule->minH) ||
                    (ch > static_cast<int>(rule->maxH) && ch > static_cast<int>(rule->maxW))) {
                    BMD_LOG(OSA_LOG_INFO,
                            "drop plate when car rect is not match sizeFilter[%d,%d][%d,%d]\n",
                            static_cast<int>(rule->minW), static_cast<int>(rule->minH),
                            static_cast<int>(rule->maxW), static_cast<int>(rule->maxH));
                    return false;
                }
            }
            r->rect = BMD_RZT_RECT{car[0], car[1], car[2], car[3]};
            r->ruleId = static_cast<int16_t>(rule->id);
            r->plateId = o->id;
            return true;
        }
        case ZVIVS_OBJ_ATTR_HUMAN: {
            r->type = BMD_RZT_HUMAN;
            r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_HUMAN_RELATIVE);
            const Rule* rule = ruleOf(b, BMD_RZT_HUMAN);
            if (rule == nullptr) return false;
            if (b->humanFilter && r->relativeFlag == 0) {
                BMD_LOG(OSA_LOG_INFO, "bmd_vds_saveHumansInfo human id = %u, no face filter\n",
                        o->id);
                return false;
            }
            r->ruleId = static_cast<int16_t>(rule->id);
            uint8_t* raw = reinterpret_cast<uint8_t*>(r);
            uint32_t one = 1;
            std::memcpy(r->typeInfo + 4, &one, 4);
            if (bit(flags, ZVBMD_HUMAN_F_AGE)) {
                static const uint8_t kAge[5] = {0, 10, 20, 30, 60};
                uint32_t c = zvbmd_u32(a, asz, ZVBMD_HUMAN_AGE);
                raw[BMD_RZT_AGE] = c < 5 ? kAge[c] : 0;
            }
            uint16_t bits = 0;
            if (bit(flags, ZVBMD_HUMAN_F_GENDER)) {
                uint32_t g = zvbmd_u32(a, asz, ZVBMD_HUMAN_GENDER);
                bits |= static_cast<uint16_t>((g == 0 ? 1u : (g == 1 ? 2u : 0u)) << 10);
            }
            if (bit(flags, ZVBMD_HUMAN_F_BAG))
                bits |= static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_BAG) + 1) & 3u) << 0);
            if (bit(flags, ZVBMD_HUMAN_F_UMBRELLA))
                bits |= static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_UMBRELLA) + 1) & 3u)
                                              << 2);
            if (bit(flags, ZVBMD_HUMAN_F_CARRIER))
                bits |=
                    static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_CARRIER) + 1) & 3u) << 4);
            if (bit(flags, ZVBMD_HUMAN_F_HAT)) {
                uint32_t h = zvbmd_u32(a, asz, ZVBMD_HUMAN_HAT);
                bits |= static_cast<uint16_t>(hatBits(h) << 6);
                r->hatType = hatType(h);
            }
            r->attrBits = bits;
            if (bit(flags, ZVBMD_HUMAN_F_UPPER))
                raw[BMD_RZT_UPPER] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_HUMAN_UPPER) + 1);
            if (bit(flags, ZVBMD_HUMAN_F_LOWER))
                raw[BMD_RZT_LOWER] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_HUMAN_LOWER) + 1);
            if (bit(flags, ZVBMD_HUMAN_F_UPPER_COLOR))
                r->upperColor = zvbmd_u32(a, asz, ZVBMD_HUMAN_UPPER_COLOR);
            if (bit(flags, ZVBMD_HUMAN_F_LOWER_COLOR))
                r->lowerColor = zvbmd_u32(a, asz, ZVBMD_HUMAN_LOWER_COLOR);
            bodyBox(b, r);
            return true;
        }
        default:
            return false;
    }
}

bool featureEnabled(Bmd* b, uint32_t recType) {
    if (recType == BMD_RZT_FACE) {
        const Rule* h = ruleOf(b, BMD_RZT_HUMAN);
        return h != nullptr && h->faceFeat;
    }
    const Rule* r = ruleOf(b, recType == 16 ? BMD_RZT_VEHICLE : recType);
    if (r == nullptr) {
        BMD_LOG(OSA_LOG_DBG, "%s filter rule error!!\n", "bmd_vds_featureOut");
        return false;
    }
    if (!r->nonFaceFeat)
        BMD_LOG(OSA_LOG_DBG, "%s nonFaceFeatureEnable is not enable!!\n", "bmd_vds_featureOut");
    return r->nonFaceFeat != 0;
}

void outputFeature(Fill& f, const BMD_RZT_FEATURE& feat) {
    if (f.feat >= f.b->N) return;
    BMD_RZT_FEATURE* dst = featAt(f, f.feat);
    if (dst != &feat) std::memcpy(dst, &feat, sizeof feat);
    f.feat++;
    f.hdr->numOfFeature++;
    f.hdr->featureBytes += BMD_RZT_FEATURE_SIZE;
}

uint32_t outputId(const Bmd* b, const BMD_RZT_RECORD& r) {
    if (r.type == BMD_RZT_FACE) return r.id + BMD_RZT_ID_OFFSET;
    if (r.type == BMD_RZT_VEHICLE && (b->snapObjMask & (1u << 4))) return r.id + BMD_RZT_ID_OFFSET;
    return r.id;
}

void releaseEntry(Bmd* b, ReEntry& e) {
    if (e.hooked) releaseFrame(b, e.rec.frmSeq);
    std::memset(&e, 0, sizeof e);
}

void mergeVehicle(BMD_RZT_RECORD& veh, const BMD_RZT_RECORD& plate) {
    veh.frmSeq = plate.frmSeq;
    veh.rect = plate.rect;
    veh.plateColor = plate.plateColor;
    veh.plateRect = plate.plateRect;
    std::memcpy(veh.plateText, plate.plateText, sizeof veh.plateText);
    std::memcpy(veh.country, plate.country, sizeof veh.country);
    veh.relativeId = 0;
    veh.relativeFlag = 0;
}

// Pairs a record that carries a relative flag with its partner in the relative list.
void pair(Fill& f, BMD_RZT_RECORD rec, bool hooked, const BMD_RZT_FEATURE* feat) {
    Bmd* b = f.b;
    OSA_mutexLock(b->reLock);
    ReEntry* e = nullptr;
    for (uint32_t i = 0; i < kReEntries && e == nullptr; ++i)
        if (b->re[i].inUse && b->re[i].rec.relativeId == rec.relativeId) e = &b->re[i];
    if (e == nullptr) {
        ReEntry* freeE = nullptr;
        for (uint32_t i = 0; i < kReEntries && freeE == nullptr; ++i)
            if (!b->re[i].inUse) freeE = &b->re[i];
        if (freeE == nullptr) {
            BMD_LOG(OSA_LOG_ERR, "pObjReInfo has no idle buffer!\n");
            BMD_LOG(OSA_LOG_ERR, "bmd_vds_objReGetInfoBuf fail!\n");
            if (hooked) releaseFrame(b, rec.frmSeq);
        } else {
            freeE->inUse = 1;
            freeE->timeMs = WKFL_frameNowMs();
            freeE->order = ++b->reOrder;
            freeE->hooked = hooked;
            freeE->rec = rec;
            freeE->hasFeature = feat != nullptr;
            if (feat != nullptr) freeE->feat = *feat;
            BMD_LOG(OSA_LOG_INFO, "add relative obj to list, Id=%d relativeId=%d !\n",
                    static_cast<int>(rec.id), static_cast<int>(rec.relativeId));
        }
        OSA_mutexUnlock(b->reLock);
        return;
    }
    if (e->rec.type == rec.type) {
        BMD_LOG(OSA_LOG_INFO, "same type[%d] and obj_id[%d] !\n", static_cast<int>(rec.type),
                static_cast<int>(rec.relativeId));
        releaseEntry(b, *e);
        if (hooked) releaseFrame(b, rec.frmSeq);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    BMD_LOG(OSA_LOG_INFO, "find relativeId success relativeId=%d, id1=%d, id2=%d, type=%d!\n",
            static_cast<int>(rec.relativeId), static_cast<int>(e->rec.id), static_cast<int>(rec.id),
            static_cast<int>(rec.type));
    BMD_RZT_RECORD first = e->rec, second = rec;
    bool firstHooked = e->hooked != 0;
    BMD_RZT_FEATURE* firstFeat = e->hasFeature ? &e->feat : nullptr;
    bool room = f.rec + 2 <= b->N;
    if (first.type == BMD_RZT_VEHICLE || second.type == BMD_RZT_VEHICLE) {
        if (second.type == BMD_RZT_VEHICLE) {
            BMD_LOG(OSA_LOG_INFO, "second type is vehicle, change side!\n");
            std::swap(first, second);
        }
        mergeVehicle(first, second);
        first.id = outputId(b, first);
        BMD_LOG(OSA_LOG_INFO, "merge VecInfo And PlateInfo Success!\n");
        const Rule* vr = ruleOf(b, BMD_RZT_VEHICLE);
        bool drop = false;
        if (vr != nullptr && vr->vehWithPlate && plateMissing(&first)) {
            BMD_LOG(OSA_LOG_INFO, "merge vehicle info, vehicle id:%d, no plate\n ",
                    static_cast<int>(first.id));
            drop = true;
        } else if (vr != nullptr && vr->invalidPlate && plateInvalid(&first)) {
            BMD_LOG(OSA_LOG_INFO, "merge vehicle info, vehicle id:%d, drop invalid plate\n ",
                    static_cast<int>(first.id));
            drop = true;
        }
        if (!drop && f.rec < b->N) {
            *recAt(f, f.rec++) = first;
            // The plate's frame reference goes with the merged record (its frame sequence); the
            // vehicle's, when it had one, is not needed any more.
            uint32_t keepSeq = first.frmSeq;
            if (firstHooked && e->rec.frmSeq != keepSeq) releaseFrame(b, e->rec.frmSeq);
            if (hooked && rec.frmSeq != keepSeq) releaseFrame(b, rec.frmSeq);
            if (firstHooked && hooked && e->rec.frmSeq == keepSeq && rec.frmSeq == keepSeq)
                releaseFrame(b, keepSeq);
        } else {
            if (!drop) BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
            if (firstHooked) releaseFrame(b, e->rec.frmSeq);
            if (hooked) releaseFrame(b, rec.frmSeq);
        }
        std::memset(e, 0, sizeof *e);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    first.relativeId = outputId(b, second);
    second.relativeId = outputId(b, first);
    first.id = outputId(b, first);
    second.id = outputId(b, second);
    // A face takes the body's gender, the body gives its gender to the face.
    BMD_RZT_RECORD& face = first.type == BMD_RZT_FACE ? first : second;
    BMD_RZT_RECORD& body = first.type == BMD_RZT_FACE ? second : first;
    if (face.type == BMD_RZT_FACE && face.relativeFlag != 2 && body.type == BMD_RZT_HUMAN)
        face.attrBits =
            static_cast<uint16_t>((face.attrBits & ~0x0C00u) | (body.attrBits & 0x0C00u));
    uint32_t ruleType =
        first.type == BMD_RZT_HUMAN || second.type == BMD_RZT_HUMAN
            ? BMD_RZT_HUMAN
            : (first.type == BMD_RZT_NONMOTOR || second.type == BMD_RZT_NONMOTOR ? BMD_RZT_NONMOTOR
                                                                                 : 33);
    if (ruleIndexOf(b, ruleType) < 0 || !room) {
        BMD_LOG(OSA_LOG_ERR,
                room ? "bmd_vds_findRuleIndexByObjType fail!\n" : "result num is overflow!!!!\n");
        if (firstHooked) releaseFrame(b, e->rec.frmSeq);
        if (hooked) releaseFrame(b, rec.frmSeq);
        std::memset(e, 0, sizeof *e);
        OSA_mutexUnlock(b->reLock);
        return;
    }
    BMD_RZT_FEATURE secondFeat;
    bool haveSecond = feat != nullptr;
    if (haveSecond) secondFeat = *feat;  // it sits where the first pair member's block goes
    *recAt(f, f.rec++) = first;
    *recAt(f, f.rec++) = second;
    if (featureEnabled(b, first.type)) {
        if (firstFeat != nullptr) outputFeature(f, *firstFeat);
        if (haveSecond) outputFeature(f, secondFeat);
    } else {
        BMD_LOG(OSA_LOG_DBG, "Feature Info filter, type:%d!\n", static_cast<int>(first.type));
    }
    std::memset(e, 0, sizeof *e);
    OSA_mutexUnlock(b->reLock);
}

void lifeCheck(Fill& f) {
    Bmd* b = f.b;
    if (f.rec >= b->N) {
        BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
        return;
    }
    uint64_t now = WKFL_frameNowMs();
    OSA_mutexLock(b->reLock);
    for (uint32_t i = 0; i < kReEntries; ++i) {
        ReEntry& e = b->re[i];
        if (!e.inUse || now - e.timeMs <= kReLifeMs) continue;
        BMD_LOG(OSA_LOG_INFO, "[%s][%d] delelet obj seq=%u, id=%d, relativeId=%d, type=%d\n",
                "bmd_vds_objLifeCycleCheckByTime", __LINE__, e.rec.frmSeq,
                static_cast<int>(e.rec.id), static_cast<int>(e.rec.relativeId),
                static_cast<int>(e.rec.type));
        releaseEntry(b, e);
    }
    OSA_mutexUnlock(b->reLock);
}

bool hookFrame(Bmd* b, uint32_t seq) {
    int st = b->f.param.OpNonRtResultHook != nullptr
                 ? b->f.param.OpNonRtResultHook(b->f.param.service, seq)
                 : -1;
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpNonRtResultHook ERROR!!!\n");
        BMD_LOG(OSA_LOG_ERR, "bmd_vds_hookNonRtResult failed\n");
        return false;
    }
    return true;
}

void completeRecord(Fill& f, BMD_RZT_RECORD* r, const BMD_RZT_FEATURE* feat) {
    Bmd* b = f.b;
    r->frmSeq = f.seq;
    r->relativeId = r->id;  // the plug-in id that a partner carries too
    uint32_t oid = outputId(b, *r);
    BMD_RZT_FEATURE* block = feat != nullptr ? featAt(f, f.feat) : nullptr;
    if (block != nullptr) block->id = oid;
    if (r->relativeFlag != 0) {
        // A vehicle waits for its plate without a frame reference of its own.
        bool hooked = r->type != BMD_RZT_VEHICLE && hookFrame(b, f.seq);
        BMD_RZT_RECORD copy = *r;
        uint32_t at = f.rec;
        pair(f, copy, hooked, block);
        if (f.rec == at) std::memset(recAt(f, at), 0, BMD_RZT_RECORD_SIZE);
        return;
    }
    hookFrame(b, f.seq);
    r->relativeId = 0;
    if (r->type == 16) {
        const Rule* vr = ruleOf(b, BMD_RZT_VEHICLE);
        BMD_LOG(OSA_LOG_INFO,
                "[%s]Trans no relative Plate result, seq[%u] objID[%d],to VechID[%d]\n",
                "bmd_vds_fillRzlt", f.seq, static_cast<int>(r->id),
                static_cast<int>(r->id + BMD_RZT_ID_OFFSET));
        r->type = BMD_RZT_VEHICLE;
        r->id += BMD_RZT_ID_OFFSET;
        r->ruleId = vr != nullptr ? static_cast<int16_t>(vr->id) : -1;
        r->cutMode = 0;
        if (block != nullptr) block->id = r->id;
    } else {
        r->id = oid;
    }
    if (block != nullptr && featureEnabled(b, r->type)) outputFeature(f, *block);
    f.rec++;
}

void fillObject(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t index) {
    Bmd* b = f.b;
    // Feature pre-pass.
    uint32_t sz = 0;
    if (attrOf(o, ZVIVS_OBJ_ATTR_SELECT_OUT, &sz) != nullptr) f.featureFrame = true;
    bool duplicate = false, haveFeature = false;
    if (f.featureFrame && f.feat < b->N) {
        BMD_RZT_FEATURE* block = featAt(f, f.feat);
        std::memset(block, 0, sizeof *block);
        const uint8_t* fa = attrOf(o, ZVIVS_OBJ_ATTR_FEATURE, &sz);
        if (fa != nullptr) {
            const auto* data = static_cast<const uint8_t*>(zvbmd_ptr(fa, sz, ZVBMD_FEAT_DATA));
            int32_t len = static_cast<int32_t>(zvbmd_u32(fa, sz, ZVBMD_FEAT_LEN));
            block->id = o->id;
            block->valid = 1;
            if (len > static_cast<int32_t>(BMD_RZT_FEATURE_DATA) || len < 0) {
                BMD_LOG(OSA_LOG_ERR, "feature_size[%d] excceed 8k!!!\n", len);
            } else if (data != nullptr) {
                block->length = static_cast<uint32_t>(len);
                std::memcpy(block->data, data, static_cast<size_t>(len));
            }
            haveFeature = true;
            if (zvbmd_u32(fa, sz, ZVBMD_FEAT_KIND) == ZVBMD_FEAT_KIND_FACE && b->dedupEnable &&
                block->length > 0)
                duplicate = faceDuplicate(b, o->id, block->data, block->length);
        }
    }
    const uint8_t* q = attrOf(o, ZVIVS_OBJ_ATTR_QUALITY, &sz);
    float clarity = q != nullptr ? zvbmd_f32(q, sz, ZVBMD_QUALITY_CLARITY) : 0.0f;
    for (uint32_t i = 0;
         i < static_cast<uint32_t>(o->attr_num > 0 ? o->attr_num : 0) && i < ZVIVS_OBJ_ATTR_MAX;
         ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(o->attr_data[i]);
        if (a == nullptr) {
            BMD_LOG(OSA_LOG_ERR, "obj[%u] attr[%u] is null\n", index, i);
            continue;
        }
        uint32_t kind = rd32(a + 4), asz = rd32(a);
        switch (kind) {
            case ZVIVS_OBJ_ATTR_FEATURE:
            case ZVIVS_OBJ_ATTR_MOTION:
            case ZVIVS_OBJ_ATTR_QUALITY:
            case ZVIVS_OBJ_ATTR_SELECT_OUT:
                break;
            case ZVIVS_OBJ_ATTR_FACE_BOX:
                if (f.featureFrame) break;
                addFaceBox(f, o, a, asz);
                saveTrack(f, o, kind, a, asz);
                f.numOfDetect++;
                break;
            case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
            case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
            case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
            case ZVIVS_OBJ_ATTR_PLATE_TRACK: {
                if (f.featureFrame) {
                    f.numOfDetect = 0;
                    break;
                }
                uint32_t rt = recTypeOf(o->type);
                if (o->type != ZVBMD_OBJ_PLATE && o->type != ZVBMD_OBJ_FACE &&
                    ruleOf(b, rt) == nullptr) {
                    BMD_LOG(OSA_LOG_DBG, "obj[%u] type[%u] is not match rules\n", o->id, o->type);
                    break;
                }
                saveTrack(f, o, kind, a, asz);
                f.numOfDetect++;
                break;
            }
            case ZVIVS_OBJ_ATTR_FACE:
            case ZVIVS_OBJ_ATTR_VEHICLE:
            case ZVIVS_OBJ_ATTR_NONMOTOR:
            case ZVIVS_OBJ_ATTR_PLATE:
            case ZVIVS_OBJ_ATTR_HUMAN: {
                if (kind == ZVIVS_OBJ_ATTR_FACE && duplicate) break;
                if (kind == ZVIVS_OBJ_ATTR_FACE && b->angleEnable && b->minQuality > 0 &&
                    clarity < b->minQuality) {
                    BMD_LOG(OSA_LOG_INFO,
                            "face obj id: %u, seq:%u, clarityness:%f is lower than set(%f) \n",
                            o->id, f.seq, static_cast<double>(clarity),
                            static_cast<double>(b->minQuality));
                    break;
                }
                if (f.rec >= b->N) {
                    BMD_LOG(OSA_LOG_ERR, "result num is overflow!!!!\n");
                    break;
                }
                BMD_RZT_RECORD* r = recAt(f, f.rec);
                if (!buildRecord(f, o, kind, a, asz, r)) {
                    std::memset(r, 0, sizeof *r);
                    break;
                }
                completeRecord(f, r, haveFeature ? featAt(f, f.feat) : nullptr);
                break;
            }
            default:
                BMD_LOG(OSA_LOG_DBG, "Don't support the attr type[%u]!\n", kind);
                break;
        }
    }
}

bool hasHumanTrack(const zvivs_pub_obj_info_t* o) {
    uint32_t sz = 0;
    const uint8_t* a = attrOf(o, ZVIVS_OBJ_ATTR_HUMAN_TRACK, &sz);
    return a != nullptr && zvbmd_u32(a, sz, ZVBMD_TRACK_SKIP_A) != 1;
}

void pushFaces(Fill& f) {
    Bmd* b = f.b;
    if (f.numOfDetect == 0) return;
    if (b->f.pushResult == nullptr) {
        BMD_LOG(OSA_LOG_ERR, "ZVOP_INTER_AI_pushResult not found\n");
        return;
    }
    ZVOP_INTER_AI_BLOCK blk{};
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    blk.entryNum = static_cast<uint16_t>(f.faces);
    blk.entries = b->faceBoxes;
    ZVOP_INTER_AI_RESULT r{};
    r.size = sizeof r;
    r.chn = static_cast<uint16_t>(b->chnId);
    r.frmSeq = f.seq;
    r.blocks = &blk;
    r.blockNum = 1;
    int st = b->f.pushResult(&r);
    if (st != 0) BMD_LOG(OSA_LOG_ERR, "ZVOP_INTER_AI_pushResult ERROR!!!, status:%d\n", st);
}

// One frame's result block in the slot; false on an fmm failure (a broken invariant).
bool fillResult(Bmd* b, WKFL_SLOT* slot, const zvivs_vds_result_t* res, const SlotExt& imgExt,
                Fill& f) {
    f = Fill{};
    f.b = b;
    f.res = res;
    const auto* desc = reinterpret_cast<const WKFL_FRAME_REC*>(slot->desc);
    f.seq = desc->frmSeq;
    f.seconds = imgExt.wallSec;
    IVF_FMM_HANDLE fmm = nullptr;
    const uint32_t sections = b->pd->linkedEventEn ? 4 : 1;
    if (WKFL_comm_fmmBind(&fmm, slot->result, b->resultSize, sections, BMD_RZT_AREA_TYPE) != 0)
        return false;
    f.secCap = b->resultSize - 1024;
    f.sec = static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, f.secCap));
    if (f.sec == nullptr) {
        WKFL_comm_fmmUnBind(fmm);
        return false;
    }
    std::memset(f.sec, 0, f.secCap);
    f.hdr = reinterpret_cast<BMD_RZT_HEADER*>(f.sec);
    OSA_mutexLock(b->f.lock);
    for (int32_t i = 0; res->obj_ptr != nullptr && i < res->obj_nr; ++i)
        fillObject(f, &res->obj_ptr[i], static_cast<uint32_t>(i));
    lifeCheck(f);
    pushFaces(f);
    BMD_RZT_HEADER* h = f.hdr;
    h->frmSeq = f.seq;
    h->timeMs = static_cast<uint32_t>(desc->timeStamp / 1000);
    h->numOfObject = f.rec;
    h->recordBytes = f.rec * BMD_RZT_RECORD_SIZE;
    if (f.featureFrame) {
        h->trackLen = 0;
        h->numOfDetect = 0;
        f.numOfDetect = 0;
    } else {
        h->trackLen = f.trackLen;
        h->numOfDetect = f.numOfDetect;
    }
    uint32_t len = h->numOfFeature > 0
                       ? BMD_RZT_FEATURE_OFFSET + BMD_RZT_FEATURE_SIZE * h->numOfFeature
                       : BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * b->N + h->trackLen;
    IVF_FMM_SHDR_INFO si{BMD_RZT_SEC_ANALYSE, f.sec, len};
    bool ok = IVF_fmmAddShdr(fmm, &si) == 0;
    if (ok && b->pd->linkedEventEn) {
        auto* ev = static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 4 + 16 * BMD_RZT_LINKED_MAX));
        const int humanRule = ruleIndexOf(b, BMD_RZT_HUMAN);
        uint32_t n = 0;
        if (ev != nullptr) {
            for (int32_t i = 0; res->obj_ptr != nullptr && i < res->obj_nr; ++i) {
                const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
                if (o.type != ZVBMD_OBJ_HUMAN || !hasHumanTrack(&o)) continue;
                if (humanRule < 0) {
                    BMD_LOG(OSA_LOG_ERR, "bmd_vds_saveRstEventInfo failed!\n");
                    break;
                }
                if (n >= BMD_RZT_LINKED_MAX) {
                    BMD_LOG(OSA_LOG_WARN, "event index:%d >= 100", static_cast<int>(n));
                    break;
                }
                BMD_RZT_EVENT e{static_cast<int16_t>(b->rules[humanRule].id), 151,
                                static_cast<uint32_t>(o.type), o.id, res->frame_index};
                std::memcpy(ev + 4 + 16 * n++, &e, sizeof e);
            }
            wr32(ev, n);
            IVF_FMM_SHDR_INFO s1{BMD_RZT_SEC_EVENT, ev, 4 + 16 * n};
            ok = IVF_fmmAddShdr(fmm, &s1) == 0;
        } else {
            ok = false;
        }
        auto* ob = ok ? static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 4 + 40 * BMD_RZT_LINKED_MAX))
                      : nullptr;
        n = 0;
        if (ob != nullptr) {
            for (int32_t i = 0; res->obj_ptr != nullptr && i < res->obj_nr; ++i) {
                const zvivs_pub_obj_info_t& o = res->obj_ptr[i];
                if (!hasHumanTrack(&o) || ruleOf(b, recTypeOf(o.type)) == nullptr) continue;
                if (n >= BMD_RZT_LINKED_MAX) {
                    BMD_LOG(OSA_LOG_WARN, "obj index:%d >= 100", static_cast<int>(n));
                    break;
                }
                BMD_RZT_OBJECT e{};
                e.freq = res->frame_index, e.id = o.id, e.objType = o.type;
                e.left = o.rect[0], e.top = o.rect[1], e.right = o.rect[2], e.bottom = o.rect[3];
                e.cx = (o.rect[0] + o.rect[2]) / 2, e.cy = (o.rect[1] + o.rect[3]) / 2;
                e.state = static_cast<uint8_t>(o.state);
                std::memcpy(ob + 4 + 40 * n++, &e, sizeof e);
            }
            wr32(ob, n);
            IVF_FMM_SHDR_INFO s2{BMD_RZT_SEC_OBJECT, ob, 4 + 40 * n};
            ok = IVF_fmmAddShdr(fmm, &s2) == 0;
        } else {
            ok = false;
        }
    }
    OSA_mutexUnlock(b->f.lock);
    if (ok) {
        slot->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                                static_cast<uint8_t*>(slot->result)) +
                          IVF_fmmGetTailSize(fmm);
    }
    WKFL_comm_fmmUnBind(fmm);
    if (!ok) DSP_ASSERT_LOG(DSP_MOD_DSP);
    return ok;
}

// ---- callbacks and threads ----------------------------------------------------------------------
int releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* b = static_cast<Bmd*>(user);
    if (WKFL_frameCheck(b, &kBmd.k) != 0 || images == nullptr || count <= 0 || images[0] == nullptr)
        return -1;
    WKFL_SLOT* s = WKFL_frameSlotOf(&b->f, images[0]->priv);
    if (s == nullptr) return -1;
    int releaseRc = 0, putRc = 0;
    if (WKFL_frameUnhold(&b->f, s, &releaseRc, &putRc) < 0) return -1;
    if (releaseRc != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpReleaseData fail! ret:%d\n", releaseRc);
        BMD_LOG(OSA_LOG_ERR, "Release video failed.\n");
    }
    if (putRc != 0) BMD_LOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    return 0;
}

int processDoneCb(void* user) {
    auto* b = static_cast<Bmd*>(user);
    if (WKFL_frameCheck(b, &kBmd.k) != 0) return -1;
    if (WKFL_framePostDone(&b->f) != 0) {
        BMD_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

int inputSignalCb(void*) {
    BMD_LOG(OSA_LOG_DBG, "%s\n", "bmd_vds_inputSignalCallback");
    return 0;
}

int resultThread(void* arg) {
    auto* b = static_cast<Bmd*>(arg);
    WKFL_COMM_BASE& c = b->f.comm;
    __atomic_store_n(&c.resultTask.running, 1, __ATOMIC_RELEASE);
    Fill f{};
    for (;;) {
        if (OSA_semPend(c.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            BMD_LOG(OSA_LOG_ERR, "OSA_semPend failed !!!\n");
            continue;
        }
        if (WKFL_frameQuitting(&b->f)) {
            BMD_LOG(OSA_LOG_INFO, "[chId:%u]getResultTask Exit.\n", b->chnId);
            break;
        }
        ivs_handle_t* h = b->f.handle;
        int32_t n = 0;
        zvivs_vds_result_t** list = nullptr;
        int rc = h->GetResults != nullptr ? h->GetResults(h, &n, &list) : -1;
        if (rc != 0) {
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][GetResults]:fail, error code %d !\n", b->chnId, rc);
            continue;
        }
        if (n <= 0 || list == nullptr) continue;
        if (n != 1) BMD_LOG(OSA_LOG_WARN, "imageNum: %d\n", n);
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_vds_result_t* res = list[i];
            WKFL_SLOT* img = res != nullptr && res->image != nullptr
                                 ? WKFL_frameSlotOf(&b->f, res->image->priv)
                                 : nullptr;
            if (img == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "pPic is null!!!! \n");
                continue;
            }
            WKFL_SLOT* s = WKFL_frameSlotTake(&b->f, 0);
            if (s == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "failed to get que\n");
                break;
            }
            s->rztFlags = 2;
            SlotExt imgExt;
            OSA_mutexLock(b->f.relMutex);
            std::memcpy(s->desc, img->desc, WKFL_FRAME_REC_SIZE);
            imgExt = b->ext[img->index];
            OSA_mutexUnlock(b->f.relMutex);
            reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->frmSeq = res->image->index;
            if (!fillResult(b, s, res, imgExt, f)) {
                BMD_LOG(OSA_LOG_ERR, "bmd_vds_fillRzlt err\n");
                f.numOfDetect = 0;
                f.rec = 0;
            }
            if (f.numOfDetect > 0 || f.rec > 0) {
                if (OSA_quePut(b->f.comm.hFrameQueFull, s, OSA_TIMEOUT_FOREVER) != 0)
                    WKFL_frameSlotGive(&b->f, s);
            } else {
                WKFL_frameSlotGive(&b->f, s);  // nothing to report: not delivered
            }
        }
        if (h->ReleaseResults == nullptr || h->ReleaseResults(h, n, list) != 0)
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][ReleaseResults]:fail!\n", b->chnId);
    }
    __atomic_store_n(&c.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- set-up and teardown ----------------------------------------------------------------------
// The records of a frame, the block size, the locks, the slots (a frame copy per video input)
// and the snapshot, pairing and face-feature buffers.
int setup(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    b->pd = &f->pdCfg.u.bmd;
    b->chnId = f->chn;
    if (b->pd->attrRstNumPerFrame == 0) b->pd->attrRstNumPerFrame = 16;
    b->N = b->pd->attrRstNumPerFrame;
    BMD_LOG(OSA_LOG_INFO,
            "[chId:%u] bmd pdCfg attrRstNumPerFrame:%u dlopenAlgLibEn:%u algCfgSetEn:%u lib:%s "
            "cfg:%s linkedEventEn:%u "
            "max_channel_nr:%u batch_size:%u multiDetMaskRegionSup:%u\n",
            b->chnId, b->N, b->pd->dlopenAlgLibEn, b->pd->algCfgSetEn,
            b->pd->pAlgLibPath ? b->pd->pAlgLibPath : "",
            b->pd->pCfgFilePath ? b->pd->pCfgFilePath : "", b->pd->linkedEventEn,
            b->pd->max_channel_nr, b->pd->batch_size, b->pd->multiDetMaskRegionSup);
    BMD_LOG(OSA_LOG_INFO, "[chId:%u] bmd svcCfg inDataNum:%u fps:%u %ux%u format:%u\n", b->chnId,
            f->svcCfg.viGrpCfg.inDataNum, f->svcCfg.viGrpCfg.fixedFps,
            f->svcCfg.viGrpCfg.fmt[0].imgWidth, f->svcCfg.viGrpCfg.fmt[0].imgHeight,
            f->svcCfg.viGrpCfg.fmt[0].imgFormat);
    if (b->N > BMD_RZT_RECORDS_MAX) {
        // The records would run into the feature blocks at their fixed offset.
        BMD_LOG(OSA_LOG_ERR, "[chId:%u] attrRstNumPerFrame %u > %u does not fit the result block\n",
                b->chnId, b->N, BMD_RZT_RECORDS_MAX);
        return -1;
    }
    b->resultSize = b->N * BMD_RZT_FEATURE_SIZE + 27960 + IVF_fmmCalcSize(4);
    b->faceTrack = 1, b->plateTrack = 1;
    b->faceSnapThr = 15;
    b->width = f->svcCfg.viGrpCfg.fmt[0].imgWidth, b->height = f->svcCfg.viGrpCfg.fmt[0].imgHeight;
    const char* what = nullptr;
    if (OSA_mutexCreate(0, &b->snapLock) != 0 || OSA_mutexCreate(0, &b->ftLock) != 0)
        what = "create mutex failed\n";
    else if (OSA_mutexCreate(0, &b->reLock) != 0)
        what = "create hReListMutex failed\n";
    else if (WKFL_frameSlotsInit(
                 f,
                 WKFL_FRAME_REC_SIZE *
                     (f->svcCfg.viGrpCfg.inDataNum > 0 ? f->svcCfg.viGrpCfg.inDataNum : 1),
                 b->resultSize) != 0)
        what = "pObj->pImgInfos[i].pResultInfo is null, return fail.\n";
    else if ((b->ext = static_cast<SlotExt*>(OSA_memUCallocAlign(sizeof(SlotExt) * kSlots, 0))) ==
                 nullptr ||
             (b->snaps = static_cast<SnapEntry*>(
                  OSA_memUCallocAlign(sizeof(SnapEntry) * kSnapEntries, 0))) == nullptr ||
             (b->re = static_cast<ReEntry*>(
                  OSA_memUCallocAlign(sizeof(ReEntry) * kReEntries, 0))) == nullptr ||
             (b->ring = static_cast<FaceFeat*>(
                  OSA_memUCallocAlign(sizeof(FaceFeat) * kFaceRingMax, 0))) == nullptr)
        what = "OSA_memAlloc:fail!\n";
    if (what != nullptr) {
        BMD_LOG(OSA_LOG_ERR, "%s", what);
        BMD_LOG(OSA_LOG_ERR, "bmd_vds_memCreate failed\n");
        return -1;
    }
    for (uint16_t i = 0; i < f->slotNum; ++i) f->slots[i].ext = &b->ext[i];
    b->ringMax = kFaceRingMax;
    return 0;
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_BMD_CFG& c = f->pdCfg.u.bmd;
    return {c.pAlgLibPath, c.pCfgFilePath, c.dlopenAlgLibEn != 0,
            c.algCfgSetEn ? wkfl::CfgMode::InCaps : wkfl::CfgMode::CallOrAbsent};
}

int amendCaps(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    b->funcMask = kFuncMask;
    f->caps.func_mask = kFuncMask;
    f->caps.support_rel_coordinate = 1;
    f->caps.batch_size = b->pd->batch_size;
    return 0;
}

// The set-up record goes before the callbacks are set.
int created(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    zvivs_vds_algorithm_cmd_t init{};
    init.head.byte_size = 128;
    init.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
    wrPtr(init.payload, b->initBlock);
    wr32(init.payload + 8, b->cameraId);
    wr32(init.payload + 12, f->param.bufDepth > 0 ? f->param.bufDepth - 1u : 0u);
    const int rc = WKFL_frameAlgCmd(b->f.handle, &init);
    if (rc != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, rc);
    return rc;
}

// The plug-in enabled once its callbacks are set.
int ready(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    ivs_handle_t* h = f->handle;
    const int rc = h->common.SetEnable != nullptr ? h->common.SetEnable((&(h)->common), 1) : -1;
    if (rc != 0) {
        BMD_LOG(OSA_LOG_ERR, "[chId:%u][SetEnable]:fail![%d]\n", b->chnId, rc);
        return -1;
    }
    return 0;
}

int start(WKFL_FRAME* f) {
    if (setFormat(wkfl::as<Bmd>(f)) != 0) BMD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", -1);
    return 0;
}

int stop(WKFL_FRAME* f) {
    BMD_LOG(OSA_LOG_INFO, "WKFL_bmdVdsDelete enter\n");
    BMD_LOG(OSA_LOG_INFO, "stop yuv!\n");
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpControl <STOP> err !!!\n");
        BMD_LOG(OSA_LOG_ERR, "stop vsf videoData fail![%d]\n", st);
    }
    return 0;
}

// Records still waiting for a partner give their frame references back.
void release(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    if (b->re != nullptr && b->reLock != nullptr) {
        OSA_mutexLock(b->reLock);
        for (uint32_t i = 0; i < kReEntries; ++i)
            if (b->re[i].inUse) releaseEntry(b, b->re[i]);
        OSA_mutexUnlock(b->reLock);
    }
    if (b->ext != nullptr) OSA_memUFree(b->ext);
    if (b->snaps != nullptr) OSA_memUFree(b->snaps);
    if (b->re != nullptr) OSA_memUFree(b->re);
    if (b->ring != nullptr) OSA_memUFree(b->ring);
    for (OSA_MutexHndl m : {b->snapLock, b->reLock, b->ftLock})
        if (m != nullptr) OSA_mutexDelete(m);
    b->ext = nullptr, b->snaps = nullptr, b->re = nullptr, b->ring = nullptr;
}

}  // namespace

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* b = wkfl::as<Bmd>(f);
    b->frames++;
    if (!b->bmdEnable) {
        b->frames = 0;
        BMD_LOG(OSA_LOG_DBG, "bmdEnable=%u\n", b->bmdEnable.load());
        releaseFrame(b, d->frmSeq);
        return -1;
    }
    OSA_mutexLock(b->f.lock);
    int rc = 0;
    if (d->width != b->width || d->height != b->height || b->regionsChanged) {
        b->width = d->width, b->height = d->height, b->stride = d->stride;
        rc = sendAllRegions(b);
        if (rc == 0) b->regionsChanged = 0;
    }
    OSA_mutexUnlock(b->f.lock);
    if (rc != 0) {
        releaseFrame(b, d->frmSeq);
        return -1;
    }
    WKFL_SLOT* s = WKFL_frameSlotTake(&b->f, 0);
    if (s == nullptr) {
        BMD_LOG(OSA_LOG_ERR, "failed to get que\n");
        releaseFrame(b, d->frmSeq);
        return -1;
    }
    s->rztFlags = 0;
    auto* ext = static_cast<SlotExt*>(s->ext);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    ext->wallSec = tv.tv_sec;
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    auto* copy = reinterpret_cast<WKFL_FRAME_REC*>(s->desc);
    copy->timeStamp = WKFL_frameNowMs() * 1000;  // microseconds of the monotonic clock
    s->holders = 1;
    uint32_t fmt = d->format == ZVOP_YUV_FMT_NV21
                       ? ZVIVS_PIX_NV21
                       : (d->format == ZVOP_YUV_FMT_NV12 ? ZVIVS_PIX_NV12 : 0);
    if (fmt == 0 || d->virAddr == 0) {
        BMD_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
                d->format);
        s->holders = 0;
        WKFL_frameSlotGive(&b->f, s);
        releaseFrame(b, d->frmSeq);
        return -1;
    }
    WKFL_frameFuncMask(&ext->mask, b->funcMask);
    WKFL_framePerFrame(&ext->pfc, &ext->mask);
    zvivs_pic_v2_t img;
    WKFL_framePicture(d, 1, static_cast<uint32_t>(b->f.svcCfg.viGrpCfg.fixedFps) * 100u, s,
                      &ext->pfc, &img);
    img.camera_id = b->cameraId;
    if (b->saveOnce) {
        b->saveOnce = 0;
        BMD_LOG(OSA_LOG_INFO, "input image seq:%u %ux%u stride:%u format:%u\n", d->frmSeq, d->width,
                d->height, d->stride, d->format);
    }
    ivs_handle_t* h = b->f.handle;
    zvivs_pic_v2_t* list[1] = {&img};
    rc = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
    if (rc == 0) return 0;
    BMD_LOG(OSA_LOG_ERR, "[chId:%u][ProcessImageMulti]:fail![%d]\n", b->chnId, rc);
    OSA_mutexLock(b->f.relMutex);
    s->holders = 0;
    OSA_mutexUnlock(b->f.relMutex);
    WKFL_frameSlotGive(&b->f, s);
    releaseFrame(b, d->frmSeq);
    return -1;
}

int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        BMD_LOG(OSA_LOG_ERR, "ViGrp config error \n");
        return 0;
    }
    return static_cast<int>(wkfl::as<Bmd>(f)->resultSize);
}

const size_t kNeeds[] = {WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback)};

// The picture-selection callback follows the three of every plug-in.
const wkfl::Callback kSelectPic[] = {
    {WKFL_HANDLE_SLOT(RegInputSPCallBack), reinterpret_cast<void*>(selectPicCb),
     wkfl::err("[chId:%u][RegSelectPicCallback]:fail![%d]\n", wkfl::kChn)},
};

const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ALG_DLOpen <%s> fail![%d]\n", wkfl::Args::TextCode),
    .setCfg = wkfl::err("pVdsSetCfgFile fail! %d\n"),
    .init = wkfl::err("[pVdsInit]:fail![%d]\n"),
    .getCap = wkfl::err("[pVdsGetCap]:fail![%d]\n"),
    .create = wkfl::err("[chId:%u]pVdsCreateHandle failed, status=[%d]!\n", wkfl::kChn),
    .missing = wkfl::err("[chId:%u]bmd's register call back function is null!\n", wkfl::kChn),
    .regRelease = wkfl::err("[chId:%u][RegReleaseImageCallBack]:fail![%d]\n", wkfl::kChn),
    .regDone = wkfl::err("[chId:%u][RegProcessDoneCallBack]:fail![%d]\n", wkfl::kChn),
    .regSignal = wkfl::err("[chId:%u][RegInputSignalCallback]:fail![%d]\n", wkfl::kChn),
    .failed = wkfl::err("Bmd PreInit failed\n"),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(releaseImgCb),
    .done = reinterpret_cast<void*>(processDoneCb),
    .signal = reinterpret_cast<void*>(inputSignalCb),
    .more = kSelectPic,
    .moreNum = 1,
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .created = created,
    .ready = ready,
};

const WKFL_MODULE kBmd = {
    .k = {"bmd", "%s_%u", kMagic, kSlots, "bmd_vds_getResultFunc", -1,
          "pObj is null, return fail.\n", "magicNum error, return fail.\n"},
    .alloc = wkfl::allocOf<Bmd>,
    .free = wkfl::freeOf<Bmd>,
    .nullParam = wkfl::err("pObj is null, return fail.\n"),
    .nullHandle = wkfl::err("pObj is null, return fail.\n"),
    .noObject = wkfl::err("OSA_memAlloc:fail!\n"),
    .noLock = wkfl::err("create mutex failed\n").then("bmd_vds_memCreate failed\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .findPush = true,
    .noPush = wkfl::warn("ZVOP_INTER_AI_pushResult not found\n"),
    .setup = setup,
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = resultThread,
    .noSem = wkfl::err("[chId:%u]create result thread failed:%d\n", wkfl::kChn),
    .noThread = wkfl::err("[chId:%u]create result thread failed:%d\n", wkfl::kChn),
    .console = debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister fail!\n"),
    .stop = stop,
    .release = release,
    .threadStop = wkfl::err("bmdVds comm fini failed\n"),
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .destroyFail = wkfl::err("[Destroy]:fail![%d]\n"),
    .keptLine = wkfl::err("[chId:%u]bmd_vds_memDelete failed:%d\n", wkfl::kChn),
    .uninitFail = wkfl::err("pVdsUnInit fail! ret:%d\n"),
    .uninitOk = wkfl::info("bmd_vds_algDeInit ok.\n"),
    .deleted = wkfl::info("WKFL_bmdVdsDelete OK\n"),
    .command = config,
    .feed = feed,
    .size = resultSize,
    .cpuMask = 0x2,
};

}  // namespace

extern "C" const WkfBox* WKFL_bmdRow(void) {
    return wkfl::rowOf<kBmd>();
}
