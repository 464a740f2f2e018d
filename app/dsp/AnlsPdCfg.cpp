// The product configuration "./pd/sys_ai_pd_cfg": the general record and up to 32 algorithm
// slots, each with the block of its algorithm code. Blocks are read through one table of field
// descriptors per block, so every field is read, cut to its width and logged the same way.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstring>

#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_log.h"
#include "platform/sdk/zvop_yuv.h"

namespace {

// How a JSON value is checked and stored. Numbers are cut to the given width. TEXT_PTR fields own
// a heap copy that freeSlotTexts releases, TEXT_PTR_NONEMPTY does the same but ignores an empty
// text, and TEXT_ARR copies into a fixed array inside the block. U32_ARR6 takes up to six numbers.
enum Kind { U8, U16, U32, TEXT_PTR, TEXT_PTR_NONEMPTY, TEXT_ARR, U32_ARR6 };

// Links a JSON key to a place in ANLS_PD_ALG_CFG. The name is used just in log lines; the offset
// counts from the start of the slot, not of its block.
struct Field {
    const char* key;
    const char* name;
    size_t offset;
    Kind kind;
};

// Adds the offset of the union to that of the field within the chosen block, so readBlock needs no
// knowledge of block types. The kind isn't checked against the member: a kind wider than the
// member would overwrite its neighbour, and a text kind must match whether the member is a pointer
// or an array.
#define FLD(blk, field, key, kind)                                                                 \
    {                                                                                              \
        key, #field,                                                                               \
            offsetof(ANLS_PD_ALG_CFG, u) + offsetof(decltype(ANLS_PD_ALG_CFG::u.blk), field), kind \
    }

// Used for codes 0 and 135. Members without a row here, such as motionStatusEn, stay zero in a
// slot read from the file.
const Field kIvs[] = {
    FLD(ivs, rulesMaxNum, "rulesMaxNum", U8),
    FLD(ivs, alertMaxNum, "alertMaxNum", U8),
    FLD(ivs, snapModeMask, "snapModeMask", U8),
    FLD(ivs, snapWaitFrames, "snapWaitFrames", U8),
    FLD(ivs, algCfgSetEn, "algCfgSetEn", U8),
    FLD(ivs, dlopenAlgLibEn, "dlopenAlgLibEn", U8),
    FLD(ivs, pAlgLibPath, "algLibPath", TEXT_PTR),
    FLD(ivs, pCfgFilePath, "cfgFilePath", TEXT_PTR),
    FLD(ivs, pModelFilePath, "modelFilePath", TEXT_PTR_NONEMPTY),
    FLD(ivs, elemPerChn, "elemPerChn", U16),
    FLD(ivs, detectMaxNum, "detectMaxNum", U16),
    FLD(ivs, algSolution, "algSolution", U32),
    FLD(ivs, linkedEventEn, "linkedEventEn", U8),
    FLD(ivs, isSetDefaultRule, "isSetDefaultRule", U8),
    FLD(ivs, isAlgDefaultEnable, "isAlgDefaultEnable", U8),
    FLD(ivs, truckTypeStrategy, "truckTypeStrategy", U32),
    FLD(ivs, vlmAlgCfgPath, "vlmAlgCfgPath", TEXT_ARR),
    FLD(ivs, vlmAlgLibPath, "vlmAlgLibPath", TEXT_ARR),
    FLD(ivs, vlmAlgNotInit, "vlmAlgNotInit", U8),
};

// funMaskNum has its own key and isn't counted from the funMask array, so the file has to keep the
// two in step.
const Field kFace[] = {
    FLD(face, funMask, "funMask", U32_ARR6),
    FLD(face, funMaskNum, "funMaskNum", U8),
    FLD(face, workState, "workState", U8),
    FLD(face, bufferFrames, "bufferFrames", U16),
    FLD(face, maxFaceNum, "maxFaceNum", U16),
    FLD(face, maxLiveFaceNum, "maxLiveFaceNum", U16),
    FLD(face, maxFdrFaceNum, "maxFdrFaceNum", U16),
    FLD(face, resourceLimit, "resourceLimit", U16),
    FLD(face, resultBuffSize, "resultBuffSize", U16),
    FLD(face, maxObjNum, "maxObjNum", U16),
    FLD(face, mallocSize, "mallocSize", U16),
    FLD(face, supSnapResCfg, "supSnapResCfg", U8),
    FLD(face, dlopenAlgLibEn, "dlopenAlgLibEn", U8),
    FLD(face, featureTransEn, "featureTransEn", U8),
    FLD(face, noCutPic, "noCutPic", U8),
    FLD(face, supCapExcept, "supCapExcept", U8),
    FLD(face, needAdapter, "needAdapter", U8),
    FLD(face, supportFocus, "supportFocus", U8),
    FLD(face, isFilterPitch, "isFilterPitch", U8),
    FLD(face, isFilterRoll, "isFilterRoll", U8),
    FLD(face, algShareChId, "algShareChId", U8),
    FLD(face, snapLineEnable, "snapLineEnable", U8),
    FLD(face, snapRegionEnable, "snapRegionEnable", U8),
    FLD(face, supTransFll, "supTransFll", U8),
    FLD(face, featureType, "featureType", U8),
    FLD(face, lowQualityMode, "lowQualityMode", U8),
    FLD(face, supMeasureTemp, "supMeasureTemp", U8),
    FLD(face, snapLoadBalanceEn, "snapLoadBalanceEn", U8),
    FLD(face, pCfgFilePath, "cfgFilePath", TEXT_PTR),
    FLD(face, pAlgLibPath, "algLibPath", TEXT_PTR),
    FLD(face, algShareODMode, "algShareODMode", U32),
    FLD(face, algShareSceneType, "algShareSceneType", U32),
    FLD(face, algCamType, "algCamType", U32),
    FLD(face, fastSnapEnable, "fastSnapEnable", U8),
    FLD(face, intervalSnapEnable, "intervalSnapEnable", U8),
};

// pAlgLibPath is an array in this block despite its prefix, hence TEXT_ARR; with TEXT_PTR, a
// pointer would be written over its characters.
const Field kNumberStat[] = {
    FLD(numberStat, algCamType, "algCamType", U32),
    FLD(numberStat, algSceneType, "algSceneType", U32),
    FLD(numberStat, algVersion, "algVersion", U32),
    FLD(numberStat, numberStatMaxRules, "numberStatMaxRules", U8),
    FLD(numberStat, queueDetectMaxRules, "queueDetectMaxRules", U8),
    FLD(numberStat, manNumMaxRules, "manNumMaxRules", U8),
    FLD(numberStat, generateGraphMaxRules, "generateGraphMaxRules", U8),
    FLD(numberStat, maxManNum, "maxManNum", U32),
    FLD(numberStat, dlopenAlgLibEn, "dlopenAlgLibEn", U8),
    FLD(numberStat, pAlgLibPath, "algLibPath", TEXT_ARR),
    FLD(numberStat, cfgFilePath, "cfgFilePath", TEXT_ARR),
};

// Both texts sit inside the block, so a gatep slot has nothing to release.
const Field kGatep[] = {FLD(gatep, cfgFilePath, "cfgFilePath", TEXT_ARR),
                        FLD(gatep, algFilePath, "algFilePath", TEXT_ARR)};

const Field kPark[] = {
    FLD(park, detectFps, "detectFps", U32),
    FLD(park, analyseFps, "analyseFps", U32),
    FLD(park, cascadeType, "cascadeType", U8),
    FLD(park, ptzCtrlChnMask, "ptzCtrlChnMask", U8),
    FLD(park, ptzCoordinateSysType, "ptzCoordinateSysType", U8),
    FLD(park, enVehiclePosComp, "enVehiclePosComp", U8),
    FLD(park, localLogPath, "localLogPath", TEXT_ARR),
    FLD(park, algOaSceneMask, "algOaSceneMask", U32),
    FLD(park, cfgFilePath, "cfgFilePath", TEXT_ARR),
    FLD(park, algFilePath, "algFilePath", TEXT_ARR),
};

const Field kBmd[] = {
    FLD(bmd, attrRstNumPerFrame, "attrRstNumPerFrame", U8),
    FLD(bmd, dlopenAlgLibEn, "dlopenAlgLibEn", U8),
    FLD(bmd, algCfgSetEn, "algCfgSetEn", U8),
    FLD(bmd, pAlgLibPath, "algLibPath", TEXT_PTR),
    FLD(bmd, pCfgFilePath, "cfgFilePath", TEXT_PTR),
    FLD(bmd, linkedEventEn, "linkedEventEn", U8),
    FLD(bmd, max_channel_nr, "max_channel_nr", U8),
    FLD(bmd, batch_size, "batch_size", U8),
    FLD(bmd, nonsupFFMem, "nonsupFFMem", U8),
    FLD(bmd, resultQueLength, "resultQueLength", U8),
    FLD(bmd, multiDetMaskRegionSup, "multiDetMaskRegionSup", U8),
    FLD(bmd, locusSaveSup, "locusSaveSup", U8),
    FLD(bmd, locusSaveLimit, "locusSaveLimit", U8),
    FLD(bmd, locusOverlayPointNum, "locusOverlayPointNum", U8),
    FLD(bmd, faceHumanAttrUnify, "faceHumanAttrUnify", U8),
};

// The first two path keys carry the leading p here, unlike those of the ivs block. The lookup is
// case-sensitive and exact, so "algLibPath" would be ignored in a cdm record.
const Field kCdm[] = {
    FLD(cdm, algCameraHgtMax, "algCameraHgtMax", U32),
    FLD(cdm, vlmRateNum, "vlmRateNum", U32),
    FLD(cdm, vlmRateDen, "vlmRateDen", U32),
    FLD(cdm, snapModeMask, "snapModeMask", U32),
    FLD(cdm, pAlgLibPath, "pAlgLibPath", TEXT_ARR),
    FLD(cdm, pCfgFilePath, "pCfgFilePath", TEXT_ARR),
    FLD(cdm, vlmAlgLibPath, "vlmAlgLibPath", TEXT_ARR),
    FLD(cdm, vlmAlgCfgPath, "vlmAlgCfgPath", TEXT_ARR),
};

const Field kWater[] = {FLD(water, pCfgFilePath, "cfgFilePath", TEXT_PTR),
                        FLD(water, pAlgLibName, "algLibPath", TEXT_PTR)};

const Field kWsm[] = {
    FLD(wsm, alertMaxNum, "alertMaxNum", U8),
    FLD(wsm, detectMaxNum, "detectMaxNum", U32),
    FLD(wsm, resourceLimit, "resourceLimit", U8),
    FLD(wsm, pAlgLibPath, "pAlgLibPath", TEXT_ARR),
    FLD(wsm, pCfgFilePath, "pCfgFilePath", TEXT_ARR),
};

// The key and the member differ in the last row: "detectMaxNum" fills maxObjNr, and the log shows
// the member's name.
const Field kTds[] = {FLD(tds, pAlgLibName, "algLibPath", TEXT_PTR),
                      FLD(tds, pCfgFilePath, "cfgFilePath", TEXT_PTR),
                      FLD(tds, maxObjNr, "detectMaxNum", U32)};

const Field kRoadEvents[] = {
    FLD(roadEvents, cascadeType, "cascadeType", U8),
    FLD(roadEvents, ptzCtrlChnMask, "ptzCtrlChnMask", U8),
    FLD(roadEvents, cfgFilePath, "cfgFilePath", TEXT_ARR),
    FLD(roadEvents, algFilePath, "algFilePath", TEXT_ARR),
};

// Widths follow this block's members, not those of equal names elsewhere: elemPerChn is one byte
// here and two in ivs, so 300 is stored as 44 here and as 300 there.
const Field kSmoke[] = {
    FLD(smoke, rulesMaxNum, "rulesMaxNum", U32),
    FLD(smoke, alertMaxNum, "alertMaxNum", U32),
    FLD(smoke, detectMaxNum, "detectMaxNum", U32),
    FLD(smoke, pAlgLibPath, "algLibPath", TEXT_PTR),
    FLD(smoke, pCfgFilePath, "cfgFilePath", TEXT_PTR),
    FLD(smoke, elemPerChn, "elemPerChn", U8),
    FLD(smoke, locateDisable, "locateDisable", U8),
};

const Field kForeign[] = {FLD(foreign, pCfgFilePath, "cfgFilePath", TEXT_PTR),
                          FLD(foreign, pAlgLibPath, "algLibPath", TEXT_PTR)};

// The file sets these two switches alone; readBlock fills in the paths of this block itself.
const Field kTid[] = {FLD(tid, algFireEnable, "algFireEnable", U8),
                      FLD(tid, algArticleEnable, "algArticleEnable", U8)};

const Field kAtc[] = {
    FLD(atc, algLibPath, "algLibPath", TEXT_ARR),
    FLD(atc, algCfgFilePath, "algCfgFilePath", TEXT_ARR),
    FLD(atc, vlmAlgLibPath, "vlmAlgLibPath", TEXT_ARR),
    FLD(atc, vlmAlgCfgPath, "vlmAlgCfgPath", TEXT_ARR),
};

const Field kWsFc[] = {FLD(wsFc, pAlgLibPath, "pAlgLibPath", TEXT_ARR),
                       FLD(wsFc, pCfgFilePath, "pCfgFilePath", TEXT_ARR)};

const Field kRdd[] = {FLD(roadDamage, cfgFilePath, "cfgFilePath", TEXT_ARR),
                      FLD(roadDamage, algFilePath, "algFilePath", TEXT_ARR)};

const Field kPtd[] = {
    FLD(ptd, debugState, "debugState", U8),         FLD(ptd, rulesMaxNum, "rulesMaxNum", U8),
    FLD(ptd, eachFrameAlert, "eachFrameAlert", U8), FLD(ptd, sotEn, "sotEn", U8),
    FLD(ptd, adjConfEn, "adjConfEn", U8),           FLD(ptd, skipFrmCnt, "skipFrmCnt", U8),
    FLD(ptd, llmEnable, "llmEnable", U8),           FLD(ptd, elemPerChn, "elemPerChn", U32),
    FLD(ptd, pAlgLibPath, "algLibPath", TEXT_PTR),  FLD(ptd, pCfgFilePath, "cfgFilePath", TEXT_PTR),
};

const Field kTfom[] = {FLD(trafficFacility, algFilePath, "algFilePath", TEXT_ARR),
                       FLD(trafficFacility, cfgFilePath, "cfgFilePath", TEXT_ARR)};

// Ties up to two scene codes to one field table; a block with a single code repeats it.
struct Block {
    uint32_t code1, code2;
    const char* name;
    const Field* fields;
    size_t count;
};

// Takes the count from the table itself, so tbl must be an array and not a pointer.
#define BLK(c1, c2, name, tbl) \
    { c1, c2, name, tbl, sizeof(tbl) / sizeof(tbl[0]) }
// No code appears in two rows, so the search order doesn't matter. A scene without a row, such as
// 64, can still be listed under algCfg, but none of its keys are read.
const Block kBlocks[] = {
    BLK(0, 135, "ivs", kIvs),
    BLK(8, 31, "face", kFace),
    BLK(11, 11, "numberStat", kNumberStat),
    BLK(6, 34, "gatep", kGatep),
    BLK(26, 26, "park", kPark),
    BLK(29, 29, "bmd", kBmd),
    BLK(37, 37, "cdm", kCdm),
    BLK(42, 42, "water", kWater),
    BLK(53, 53, "wsm", kWsm),
    BLK(69, 69, "tds", kTds),
    BLK(72, 72, "roadEvents", kRoadEvents),
    BLK(79, 79, "smoke", kSmoke),
    BLK(88, 88, "foreign", kForeign),
    BLK(91, 91, "tid", kTid),
    BLK(96, 96, "atc", kAtc),
    BLK(100, 100, "wsFc", kWsFc),
    {106, 106, "ilb", nullptr, 0},
    BLK(131, 131, "RoadDamage", kRdd),
    BLK(191, 191, "ptd", kPtd),
    BLK(193, 193, "TrafficFacility", kTfom),
};
#undef BLK

// The ilb block has no keys; give it an empty table through a special case below.
const Block* blockOf(uint32_t code) {
    // Used for reading and for releasing alike, so freeSlotTexts walks the same field table that
    // readBlock filled.
    for (const Block& b : kBlocks)
        if (b.code1 == code || b.code2 == code) return &b;
    return nullptr;
}

// General record, handed out by value in ANLS_pdCfgGetInfo. Like the slots below it has no lock,
// so loading and clearing must not overlap with readers.
ANLS_PD_INFO g_info;
// Number of slots in use; entries of g_alg from this index on hold no record.
uint32_t g_algNum = 0;
// Owns the heap texts its pointer fields refer to. Copies given to callers share those pointers.
ANLS_PD_ALG_CFG g_alg[ANLS_ALG_CFG_MAX];

// A JSON number as a whole number; false for anything else and for numbers beyond the int64
// range, whose conversion would be undefined.
bool wholeOf(const cJSON* v, int64_t& out) {
    // Uses valuedouble because cJSON limits valueint to the int range, which would spoil numbers
    // above 2147483647. A null v, as for a missing key, isn't a number and gives false, and so
    // does NaN, which fails both comparisons. Fractions are cut toward zero: 2.9 becomes 2.
    if (!cJSON_IsNumber(v) || !(v->valuedouble > -9.2e18 && v->valuedouble < 9.2e18)) return false;
    out = static_cast<int64_t>(v->valuedouble);
    return true;
}

// The destination must hold ANLS_TEXT_MAX characters. strncpy adds no terminator when the source
// fills the space, so the last byte is set by hand and longer texts are cut.
void setText(char* dst, const char* src) {
    std::strncpy(dst, src, ANLS_TEXT_MAX - 1);
    dst[ANLS_TEXT_MAX - 1] = '\0';
}

// Gives a text a life of its own, since the JSON tree it comes from is deleted at the end of
// ANLS_pdCfgInit. The result is null when memory runs out; otherwise it must go back through
// OSA_memUFree.
char* copyText(const char* s) {
    size_t n = std::strlen(s);
    auto* p = static_cast<char*>(OSA_memUAllocAlign(n + 1, 0));
    if (p != nullptr) std::memcpy(p, s, n + 1);
    return p;
}

// Fills the block of a slot that has been zeroed. A missing key or a value of the wrong type
// leaves the field at zero and doesn't bring in the value from ANLS_pdCfgSetDefault: an ivs record
// without "rulesMaxNum" has 0 there, not 10.
void readBlock(const Block& blk, const cJSON* item, ANLS_PD_ALG_CFG& slot) {
    auto* base = reinterpret_cast<uint8_t*>(&slot);
    for (size_t i = 0; i < blk.count; ++i) {
        const Field& f = blk.fields[i];
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(item, f.key);
        if (v == nullptr) continue;
        // A byte address into the slot; the kind alone decides how many bytes are written from
        // here.
        uint8_t* p = base + f.offset;
        switch (f.kind) {
            case U8:
            case U16:
            case U32: {
                int64_t whole = 0;
                if (!wholeOf(v, whole)) {
                    DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg %s.%s is not a number.\n", blk.name, f.name);
                    break;
                }
                // Keeps the low 32 bits, so -1 becomes 0xffffffff and is then stored as 255 in a
                // U8 field.
                auto x = static_cast<uint32_t>(whole);
                if (f.kind == U8)
                    *p = static_cast<uint8_t>(x);
                else if (f.kind == U16) {
                    // Goes through a 16-bit variable and memcpy because the field is known by its
                    // byte address alone, not by its type.
                    uint16_t w = static_cast<uint16_t>(x);
                    std::memcpy(p, &w, 2);
                } else
                    std::memcpy(p, &x, 4);
                // Logs the value after cutting: 300 given for a U8 field shows up as 44.
                DSP_LOG(
                    OSA_LOG_INFO, "ANLS pdCfg %s.%s:%d.\n", blk.name, f.name,
                    static_cast<int>(f.kind == U8 ? x & 0xff : (f.kind == U16 ? x & 0xffff : x)));
                break;
            }
            case TEXT_PTR:
            case TEXT_PTR_NONEMPTY: {
                if (!cJSON_IsString(v)) {
                    DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg %s.%s is not a text.\n", blk.name, f.name);
                    break;
                }
                // The pointer stays null, so for modelFilePath an empty text means the same as no
                // key.
                if (f.kind == TEXT_PTR_NONEMPTY && v->valuestring[0] == '\0') break;
                char* old;
                // The pointer is moved with memcpy because p addresses raw bytes of the slot. It
                // is null on the first write, since readAlgCfg cleared the slot.
                std::memcpy(&old, p, sizeof old);
                if (old != nullptr) OSA_memUFree(old);  // a key given twice keeps the last
                char* copy = copyText(v->valuestring);
                std::memcpy(p, &copy, sizeof copy);
                DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg %s.%s:%s.\n", blk.name, f.name, v->valuestring);
                break;
            }
            case TEXT_ARR:
                if (!cJSON_IsString(v)) {
                    DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg %s.%s is not a text.\n", blk.name, f.name);
                    break;
                }
                // The log line after this prints the stored text, so a path that was cut is
                // visible there.
                setText(reinterpret_cast<char*>(p), v->valuestring);
                DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg %s.%s:%s.\n", blk.name, f.name,
                        reinterpret_cast<char*>(p));
                break;
            // Anything but an array is skipped without a log line.
            case U32_ARR6: {
                if (!cJSON_IsArray(v)) break;
                int n = 0;
                const cJSON* e = nullptr;
                cJSON_ArrayForEach(e, v) {
                    // Elements after the sixth are dropped, as the field has no room for them.
                    if (n >= 6) break;
                    int64_t whole = 0;
                    // An element that isn't a number counts as 0 but keeps its place, so [1311,
                    // "x", 5] is stored as 1311, 0, 5.
                    uint32_t x = wholeOf(e, whole) ? static_cast<uint32_t>(whole) : 0;
                    std::memcpy(p + 4 * n, &x, 4);
                    DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg %s.%s[%d]:%d.\n", blk.name, f.name, n,
                            static_cast<int>(x));
                    ++n;
                }
                break;
            }
        }
    }
    // The paths of codes 91 and 106 have no keys, so they are written here for each record read
    // from the file.
    if (blk.code1 == 91) {
        ANLS_PD_TID_CFG& t = slot.u.tid;
        setText(t.tidCfgFilePath, "./alg/tidCfg/cfg/ivs_model_cfg");
        setText(t.tidAlgFilePath, "libzvivs_sdk_tid_debug.so");
        setText(t.smokeCfgFilePath, "./alg/smokeCfg/cfg/ivs_model_cfg_smoke_fire");
        setText(t.smokeAlgFilePath, "libzvivs_sdk_smoke_fire_debug.so");
        setText(t.articleCfgFilePath, "./alg/articleCfg/cfg/article_config.json");
        setText(t.articleAlgFilePath, "libzvivs_sdk_article_debug.so");
    } else if (blk.code1 == 106) {
        setText(slot.u.ilb.algFilePath, "libzvivs_sdk_icity_illegal_building_debug.so");
        setText(slot.u.ilb.cfgFilePath, "./alg/ilbCfg/cfg/icity_illegal_building_config.json");
    }
}

// For slots read from the file only. The pointers that ANLS_pdCfgSetDefault stores refer to string
// literals and must never come here. The block is found through algType, which therefore has to be
// unchanged since reading, and the pointers aren't reset, so the caller must clear the slot
// afterwards.
void freeSlotTexts(ANLS_PD_ALG_CFG& slot) {
    const Block* blk = blockOf(slot.algType);
    if (blk == nullptr) return;
    auto* base = reinterpret_cast<uint8_t*>(&slot);
    for (size_t i = 0; i < blk->count; ++i) {
        const Field& f = blk->fields[i];
        if (f.kind != TEXT_PTR && f.kind != TEXT_PTR_NONEMPTY) continue;
        char* p;
        std::memcpy(&p, base + f.offset, sizeof p);
        if (p != nullptr) OSA_memUFree(p);
    }
}

// Values that hold when the file is missing or lacks a key. ANLS_pdCfgInit replaces channelNum and
// analyserNum straight afterwards.
void infoDefaults(ANLS_PD_INFO& i) {
    std::memset(&i, 0, sizeof i);
    i.analyserNum = 1;
    i.channelNum = 1;
    // Switches on scene 0. readScenes only adds bits, so scene 0 stays supported whatever the file
    // lists.
    i.supportScene[0] = 1;
    i.notRealTimeMode = 2;
    i.packetSize = 262144;
    i.packetNum = 28;
    i.dspSums = 1;
    i.reserved2 = 512;
    std::strcpy(i.countryCode, "CN");
}

// False for a missing key as well as for a value that isn't a usable number; out is then left
// unset.
bool intOf(const cJSON* obj, const char* key, int64_t& out) {
    return wholeOf(cJSON_GetObjectItemCaseSensitive(obj, key), out);
}

// Each key is optional, and one that is absent or of the wrong type leaves the earlier value in
// place.
void readGeneral(const cJSON* root) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "countryCode");
    if (cJSON_IsString(v)) {
        // strncpy writes no terminator when the text has three or more characters, so the cleared
        // field has to supply it. Clearing also removes the default "CN" before a shorter text is
        // copied.
        std::memset(g_info.countryCode, 0, sizeof g_info.countryCode);
        std::strncpy(g_info.countryCode, v->valuestring, 3);
        DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg countryCode:%s.\n", g_info.countryCode);
    }
    v = cJSON_GetObjectItemCaseSensitive(root, "productLine");
    if (cJSON_IsString(v)) {
        // "IPC" gives 1; an unknown name gives 0, the code of the first row in its table. The
        // device name below is handled the same way.
        g_info.productLineType =
            static_cast<uint16_t>(ANLS_cfgNameToValue(v->valuestring, ANLS_NAME_PRODUCT_LINE));
        DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg productLineType:%d.\n", g_info.productLineType);
    }
    v = cJSON_GetObjectItemCaseSensitive(root, "deviceType");
    if (cJSON_IsString(v)) {
        g_info.deviceType =
            static_cast<uint16_t>(ANLS_cfgNameToValue(v->valuestring, ANLS_NAME_DEVICE));
        DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg deviceType:%d.\n", g_info.deviceType);
    }
    // The file carries no key for the coprocessor and multi-instance flags (coprocFlag,
    // featureCmpMode): they keep their defaults on this product.
    struct {
        const char* key;
        void* field;
        // Bytes to write: 1 stores a byte and anything else stores four, so it has to equal the
        // size of the member behind field.
        int width;
    } ints[] = {
        {"dspSums", &g_info.dspSums, 1},         {"dspGrade", &g_info.dspGrade, 1},
        {"noTracker", &g_info.noTracker, 1},     {"supportSvac", &g_info.supportSvac, 1},
        {"analyserNum", &g_info.analyserNum, 4}, {"supWorkImgDec", &g_info.supWorkImgDec, 1},
        {"packetSize", &g_info.packetSize, 4},
    };
    for (auto& e : ints) {
        int64_t x;
        // Skips the entry before x is read, since x has no value when the lookup fails.
        if (!intOf(root, e.key, x)) continue;
        if (e.width == 1)
            *static_cast<uint8_t*>(e.field) = static_cast<uint8_t>(x);
        else
            *static_cast<uint32_t*>(e.field) = static_cast<uint32_t>(x);
        DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg %s:%d.\n", e.key,
                static_cast<int>(e.width == 1 ? (x & 0xff) : static_cast<uint32_t>(x)));
    }
}

// Adds one bit per listed scene name to supportScene. An entry that isn't a text ends the reading,
// but the bits set before it stay.
void readScenes(const cJSON* root) {
    const cJSON* scenes = cJSON_GetObjectItemCaseSensitive(root, "supportScene");
    if (!cJSON_IsArray(scenes)) {
        DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg pSceneCfg is Null.\n");
        DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg get sceneCaps cfg error.\n");
        return;
    }
    DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg sceneCfg arraySize :%d.\n", cJSON_GetArraySize(scenes));
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, scenes) {
        if (!cJSON_IsString(e)) {
            DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg pSceneItem is Null.\n");
            DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg get sceneCaps cfg error.\n");
            return;
        }
        // An unknown scene name comes back as 0, so it sets the bit of scene 0, which infoDefaults
        // has already set.
        uint32_t code = ANLS_cfgNameToValue(e->valuestring, ANLS_NAME_SCENE);
        // Bit code % 64 of word code / 64: scene 135 sets bit 7 of word 2. The limit of 640 stands
        // for ten words of 64 bits.
        if (code < 640) g_info.supportScene[code / 64] |= 1ull << (code % 64);
        DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg support sceneType:%s(%d).\n", e->valuestring,
                static_cast<int>(code));
    }
}

// Flattens the nested "algCfg" array into g_alg: each channel object holds a "chnId" and an
// "algCaps" list, and each list element takes the next slot. An element that isn't an object ends
// the whole reading, while one without a needed key is skipped. Slots filled before either case
// remain in use.
void readAlgCfg(const cJSON* root) {
    const cJSON* chans = cJSON_GetObjectItemCaseSensitive(root, "algCfg");
    if (!cJSON_IsArray(chans)) {
        DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg pSceneCaps is Null.\n");
        DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg get algCfg error.\n");
        return;
    }
    DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg algCfg arraySize :%d.\n", cJSON_GetArraySize(chans));
    const cJSON* ch = nullptr;
    cJSON_ArrayForEach(ch, chans) {
        if (g_algNum >= ANLS_ALG_CFG_MAX) break;
        if (!cJSON_IsObject(ch)) {
            DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg pAlgCfgItem is Null.\n");
            DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg get algCfg error.\n");
            return;
        }
        int64_t chn;
        if (!intOf(ch, "chnId", chn)) {
            DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg need set chnId.\n");
            continue;
        }
        // Valid numbers run from 0 to channelNum - 1, so with two channels only 0 and 1 pass.
        // channelNum must therefore be set before the file is read.
        if (chn < 0 || chn >= static_cast<int64_t>(g_info.channelNum)) {
            DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg invalid chnId:%d.\n", static_cast<int>(chn));
            continue;
        }
        DSP_LOG(OSA_LOG_INFO, ">>>>>>>>>>>> ANLS pdCfg chnId:%d.\n", static_cast<int>(chn));
        const cJSON* caps = cJSON_GetObjectItemCaseSensitive(ch, "algCaps");
        if (!cJSON_IsArray(caps)) {
            DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg no algCaps cfg.\n");
            continue;
        }
        const cJSON* alg = nullptr;
        cJSON_ArrayForEach(alg, caps) {
            // Leaves just the inner loop; the same test at the top of the outer loop then ends the
            // rest.
            if (g_algNum >= ANLS_ALG_CFG_MAX) break;
            if (!cJSON_IsObject(alg)) {
                DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg pAlgItem is Null.\n");
                DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg get algCfg error.\n");
                return;
            }
            const cJSON* st = cJSON_GetObjectItemCaseSensitive(alg, "sceneType");
            if (!cJSON_IsString(st)) {
                DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg need set sceneType.\n");
                continue;
            }
            uint32_t code = ANLS_cfgNameToValue(st->valuestring, ANLS_NAME_SCENE);
            DSP_LOG(OSA_LOG_INFO, ">>>>>>>>>>>> ANLS pdCfg algCfg sceneType:%s(%d).\n",
                    st->valuestring, static_cast<int>(code));
            ANLS_PD_ALG_CFG& slot = g_alg[g_algNum];
            // readBlock relies on this: it takes a pointer that isn't null for an earlier copy and
            // frees it.
            std::memset(&slot, 0, sizeof slot);
            // Set before the block is read, and needed later by freeSlotTexts to find the field
            // table.
            slot.algType = code;
            slot.chnId = static_cast<uint32_t>(chn);
            // Without a block the slot is still kept, with its union all zero, and
            // ANLS_pdCfgGetInfo then returns that instead of the defaults.
            if (const Block* blk = blockOf(code))
                readBlock(*blk, alg, slot);
            else
                DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg alg cfg not support, sceneType:%d.\n",
                        static_cast<int>(code));
            slot.valid = 1;
            // Counted after the slot is complete. A second record for the same scene and channel
            // gets its own slot, but lookups return the first one.
            g_algNum++;
        }
    }
}

}  // namespace

extern "C" {

// Sets the defaults, then lets the file override them. A missing, unreadable or malformed file
// isn't an error: the defaults stay and 0 is returned. Only a failed buffer allocation or a
// channel count below 1 gives -1. The slots are cleared without releasing their texts, so
// ANLS_pdCfgDeInit must come before another start.
int ANLS_pdCfgInit(void) {
    infoDefaults(g_info);
    g_algNum = 0;
    std::memset(g_alg, 0, sizeof g_alg);
    // Limits the file to ANLS_CFG_BUF_SIZE - 1 bytes, as ANLS_readCfgfile keeps one for the
    // terminator. The buffer is released on each path out of the function.
    auto* buf = static_cast<char*>(OSA_memUCallocAlign(ANLS_CFG_BUF_SIZE, 0));
    if (buf == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "ANLS_pdCfgInit fileBuffer malloc fail.\n");
        return -1;
    }
    int chn = ZVOP_YUV_getChannelNum();
    if (chn <= 0) {
        DSP_LOG(OSA_LOG_ERR, "ANLS pdCfg get channelNum fail.\n");
        OSA_memUFree(buf);
        return -1;
    }
    g_info.channelNum = static_cast<uint32_t>(chn);
    // Replaces the 1 from infoDefaults, and "analyserNum" in the file can still change it, because
    // the file is read later.
    g_info.analyserNum = 2;
    DSP_LOG(OSA_LOG_INFO, "ANLS pdCfg channelNum:%d.\n", chn);
    if (ANLS_readCfgfile(ANLS_PD_CFG_FILE, buf, ANLS_CFG_BUF_SIZE) == 0) {
        cJSON* root = cJSON_Parse(buf);
        if (root == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "cJSON_Parse pRoot error.\n");
            DSP_LOG(OSA_LOG_WARN, "ANLS pdCfg can't load pd Cfg, use default pd cfg.\n");
        } else {
            // Valid JSON that isn't an object, such as a bare array, is passed over and the
            // defaults remain.
            if (cJSON_IsObject(root)) {
                readGeneral(root);
                readScenes(root);
                readAlgCfg(root);
            }
            // Frees every valuestring too, which is why readBlock copies texts instead of keeping
            // their pointers.
            cJSON_Delete(root);
        }
    }
    OSA_memUFree(buf);
    return 0;
}

// The texts are released before the clearing, which wipes the only owning pointers. Records
// obtained earlier from ANLS_pdCfgGetInfo still hold those pointers, so their texts must not be
// used after this call.
int ANLS_pdCfgDeInit(void) {
    for (uint32_t i = 0; i < g_algNum; ++i) freeSlotTexts(g_alg[i]);
    std::memset(&g_info, 0, sizeof g_info);
    std::memset(g_alg, 0, sizeof g_alg);
    g_algNum = 0;
    return 0;
}

// With alg null, just the general record is copied. Otherwise algType and chnId are inputs, and
// the whole record is overwritten when a slot matches both. Pointer texts in the copy still belong
// to the slot, so the caller must not free them.
int ANLS_pdCfgGetInfo(ANLS_PD_INFO* info, ANLS_PD_ALG_CFG* alg) {
    if (info == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Paramter is NULL!\n");
        return -1;
    }
    *info = g_info;
    if (alg == nullptr) return 0;
    for (uint32_t i = 0; i < g_algNum; ++i) {
        const ANLS_PD_ALG_CFG& s = g_alg[i];
        DSP_LOG(OSA_LOG_DBG2,
                "algType=%d, chnId=%d, algCfgNum=%d, [i=%d,algType=%d,chnId=%d,valid=%d]\n",
                static_cast<int>(alg->algType), static_cast<int>(alg->chnId),
                static_cast<int>(g_algNum), static_cast<int>(i), static_cast<int>(s.algType),
                static_cast<int>(s.chnId), static_cast<int>(s.valid));
        if (s.algType == alg->algType && s.chnId == alg->chnId && s.valid == 1) {
            *alg = s;
            return 0;
        }
    }
    // Fills in parts of the union and leaves algType, chnId and valid as the caller set them. A
    // caller that passed valid as 0 can thus tell defaults from a record out of the file, which
    // has valid 1.
    ANLS_pdCfgSetDefault(alg->algType, alg);
    return 0;
}

// Counts the set bits 0 to 234, the range ANLS_capsInit walks. The last one is bit 42 of word 3,
// so four words must be readable.
int ANLS_pdCfgGetSupportSceneNum(const uint64_t* supportScene, uint32_t* count) {
    if (supportScene == nullptr || count == nullptr) return -1;
    uint32_t n = 0;
    for (uint32_t b = 0; b <= 234; ++b)
        if (supportScene[b / 64] & (1ull << (b % 64))) ++n;
    *count = n;
    return 0;
}

// Writes built-in values for one algorithm code. Fields a case doesn't name keep what the caller
// had there, so pass a zeroed record. The pointer texts are string literals, never to be freed or
// written to, in contrast to the heap copies in slots read from the file. An unknown code is
// logged and still returns 0.
int ANLS_pdCfgSetDefault(uint32_t algType, ANLS_PD_ALG_CFG* alg) {
    if (alg == nullptr) return -1;
    switch (algType) {
        case 0:
        case 135: {
            ANLS_PD_IVS_CFG& c = alg->u.ivs;
            c.rulesMaxNum = 10, c.alertMaxNum = 20, c.snapModeMask = 0, c.snapWaitFrames = 0,
            c.algCfgSetEn = 0;
            c.dlopenAlgLibEn = 1;
            c.pAlgLibPath = "libzvivs_sdk_ivs_debug.so";
            c.pCfgFilePath = "./alg/ivsCfg/model/ivs_model_cfg";
            c.pModelFilePath = nullptr;
            c.elemPerChn = 100, c.detectMaxNum = 100, c.algSolution = 0;
            c.motionStatusEn = 0, c.linkedEventEn = 0, c.linkedEventUpMode = 0,
            c.isSetDefaultRule = 0;
            c.isAlgDefaultEnable = 0, c.truckTypeStrategy = 0;
            // Setting the first character is enough to make the texts empty; the rest of the
            // arrays is left as it was.
            c.vlmAlgCfgPath[0] = '\0', c.vlmAlgLibPath[0] = '\0', c.vlmAlgNotInit = 0;
            break;
        }
        // Code 31 shares the face block in kBlocks but not these values; it goes to the default
        // branch.
        case 8: {
            ANLS_PD_FACE_CFG& c = alg->u.face;
            // The whole array is cleared so that the five entries after the first don't keep old
            // values; funMaskNum is 1 to match.
            std::memset(c.funMask, 0, sizeof c.funMask);
            c.funMask[0] = 1311, c.funMaskNum = 1, c.bufferFrames = 26, c.maxFaceNum = 32;
            c.supSnapResCfg = 1, c.noCutPic = 1, c.supportFocus = 1;
            c.pCfgFilePath = "./alg/fdCfg/cfg/ivs_model_cfg";
            c.pAlgLibPath = "libzvivs_sdk_face_debug.so";
            break;
        }
        case 11: {
            ANLS_PD_NUMBERSTAT_CFG& c = alg->u.numberStat;
            c.algCamType = 1, c.algSceneType = 0, c.algVersion = 2;
            c.numberStatMaxRules = 4, c.queueDetectMaxRules = 4, c.manNumMaxRules = 4,
            c.generateGraphMaxRules = 1;
            c.maxManNum = 900, c.dlopenAlgLibEn = 0;
            setText(c.pAlgLibPath, "libai_sdk_stereopc_debug.so");
            setText(c.cfgFilePath, "./alg/pcCfg/cfg/graph.proto");
            break;
        }
        case 6:
        case 34:
            setText(alg->u.gatep.cfgFilePath, "./alg/pdsConfig/cfg/ivs_model_cfg_video");
            setText(alg->u.gatep.algFilePath, "libzvivs_sdk_traffic_debug.so");
            break;
        case 26: {
            ANLS_PD_PARK_CFG& c = alg->u.park;
            c.detectFps = 10, c.analyseFps = 4, c.cascadeType = 0, c.ptzCtrlChnMask = 1;
            c.ptzCoordinateSysType = 0, c.enVehiclePosComp = 0;
            setText(c.localLogPath, "/mnt/appdata/pdsLog");
            c.algOaSceneMask = 256;
            setText(c.cfgFilePath, "./alg/pdsConfig/cfg/ivs_model_cfg_pic");
            setText(c.algFilePath, "libzvivs_sdk_traffic_debug.so");
            break;
        }
        case 29: {
            ANLS_PD_BMD_CFG& c = alg->u.bmd;
            c.attrRstNumPerFrame = 40, c.dlopenAlgLibEn = 1, c.algCfgSetEn = 0;
            c.pAlgLibPath = "libzvivs_sdk_bmd_debug.so";
            c.pCfgFilePath = "./alg/bmdCfg/cfg/graph.proto";
            c.max_channel_nr = 3, c.batch_size = 2;
            break;
        }
        // Code 64 has no row in kBlocks, so its two paths come from here and not from keys in the
        // file.
        case 64:
            setText(alg->u.rpsd.algLibPath, "libzvivs_rpsd_vds_debug.so");
            setText(alg->u.rpsd.cfgFilePath, "./alg/rpsdCfg/cfg/ivs_model_cfg");
            break;
        case 72:
            alg->u.roadEvents.cascadeType = 0, alg->u.roadEvents.ptzCtrlChnMask = 1;
            setText(alg->u.roadEvents.cfgFilePath, "./alg/pdsConfig/cfg_tred/ivs_model_cfg_video");
            setText(alg->u.roadEvents.algFilePath, "libzvivs_sdk_traffic_debug.so");
            break;
        // Sets the two tid paths alone. The smoke and article paths are written by readBlock, so
        // they are present just in records read from the file.
        case 91:
            alg->u.tid.algFireEnable = 0, alg->u.tid.algArticleEnable = 0;
            setText(alg->u.tid.tidCfgFilePath, "./alg/tidCfg/cfg/ivs_model_cfg");
            setText(alg->u.tid.tidAlgFilePath, "libzvivs_sdk_tid_debug.so");
            break;
        case 131:
            alg->u.roadDamage.reserved = 0;
            setText(alg->u.roadDamage.cfgFilePath, "./alg/rddCfg/cfg/ivs_model_cfg");
            setText(alg->u.roadDamage.algFilePath, "libzvivs_sdk_rdd_debug.so");
            break;
        case 191: {
            ANLS_PD_PTD_CFG& c = alg->u.ptd;
            c.debugState = 0, c.rulesMaxNum = 4, c.eachFrameAlert = 0, c.sotEn = 0,
            c.elemPerChn = 100;
            c.pAlgLibPath = "libai_sdk_ptd_debug.so";
            c.pCfgFilePath = "/mnt/firmware/ptdCfg/cfg/ivs_ptd_cfg";
            break;
        }
        case 193:
            setText(alg->u.trafficFacility.algFilePath, "libzvivs_sdk_tfom_debug.so");
            setText(alg->u.trafficFacility.cfgFilePath, "./alg/tfomCfg/cfg/graph.proto");
            break;
        // Codes that have a block but no case, such as 37 or 79, end here with their fields
        // untouched. ANLS_capsSetScene passes a zeroed record, so for scene 37 it then reads a
        // snapModeMask of 0.
        default:
            DSP_LOG(OSA_LOG_INFO, "ANLS set default alg cfg, unknow algType:%d.\n",
                    static_cast<int>(algType));
            break;
    }
    return 0;
}

}  // extern "C"
