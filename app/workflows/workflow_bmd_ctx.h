// The body and vehicle detection workflow (bmd, row 7): its object, the state of a result block
// being filled, and the steps its files share.
#pragma once

#include <atomic>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_bmd_records.h"
#include "app/workflows/workflow_bmd_result.h"
#include "platform/algplugins/zvivs_bmd.h"

namespace wkfl_bmd {

#define BMD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

constexpr uint32_t kMagic = 0x424D4420u;
constexpr uint16_t kSlots = 80;
constexpr uint32_t kSnapEntries = 200;
constexpr uint32_t kReEntries = 128;
constexpr uint32_t kFaceRingMax = 500;
constexpr uint32_t kFaceBoxes = 64;
constexpr uint32_t kRules = BMD_CFG_RULES;
// lifeCheck measures the wait of an unpaired entry against this: at 4000 ms it still waits, at
// 4001 ms it is released without being output.
constexpr uint64_t kReLifeMs = 4000;
constexpr uint64_t kFuncMask = 0x2C2107FAFull;

extern const WKFL_MODULE kBmd;

constexpr uint32_t tag(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

struct Rule {
    BMD_CFG_RULE body;
    uint32_t enable, id, type;
    uint32_t filterType, minW, minH, maxW, maxH;
    uint8_t integrity, snapThr, snapMode, snapDir;
    int16_t line[4];
    // For faces, featureEnabled reads faceFeat from the human rule; for other types it reads
    // nonFaceFeat from the type's own rule, with type 16 using the vehicle rule.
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

// A record waiting for its partner, matched by rec.relativeId, which holds the shared plug-in id.
// releaseEntry and pair clear the whole struct with memset, so it has to stay plain data. feat has
// meaning while hasFeature is set.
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
    // Capacity of a result block in records, and also in features. The track area starts after N
    // records, so N moves that area and changes its room.
    uint32_t N;
    uint32_t resultSize;
    SlotExt* ext;
    std::atomic<uint8_t> bmdEnable;
    uint32_t chnId, cameraId;
    uint64_t funcMask;
    uint32_t width, height, stride;
    Rule rules[kRules];
    uint32_t ruleCount;
    BMD_CFG_MODULE iscn;
    BMD_CFG_SCENE isce;
    uint32_t snapMode, cutMode, snapObjMask;
    float rw, rh, rb;
    uint32_t faceSnapThr;
    uint8_t dirModel;
    std::atomic<uint8_t> regionsChanged;
    uint8_t dedupEnable, angleEnable;
    // A face is a duplicate when its best score is above dedupThr: with 80, a score of 80 is a new
    // face and 81 a duplicate.
    uint32_t dedupThr, angle, minFaceSize;
    float minQuality;
    /* commands */
    uint8_t initBlock[512];
    BMD_SIZE_SLOT sizeList[5];
    uint32_t sizeNum;
    zvivs_rule_cfg_t dirRules[kRules];
    zvivs_iaa_alert_fense_info_t dirBase[kRules];
    uint8_t dirFunc[kRules][292];
    BMD_DIRECTION_BLOCK dirBlock;
    /* lists */
    OSA_MutexHndl snapLock, reLock, ftLock;  // and f.lock: the configuration
    SnapEntry* snaps;
    // Used under reLock, which pair and lifeCheck take while fillResult already holds f.lock. Code
    // that needs both must keep that order or risk a deadlock.
    ReEntry* re;
    uint64_t reOrder;
    // Used under ftLock. ringWr is the next position to write and ringNum the count of filled
    // entries, which stops growing at ringMax; from then on old faces are overwritten.
    FaceFeat* ring;
    uint32_t ringMax, ringWr, ringNum;
    /* result thread scratch */
    BMD_RZT_FEATURE scratch;
    // Refilled from index 0 for each frame; f.faces tells how many entries belong to the current
    // one.
    ZVOP_INTER_AI_ENTRY faceBoxes[kFaceBoxes];
    /* debug */
    std::atomic<uint32_t> printMask;
    std::atomic<uint8_t> faceTrack, plateTrack, humanFilter, saveOnce;
    uint32_t frames;
};

inline int chnOf(const Bmd* b) {
    return static_cast<int>(b->chnId);
}

// ---- result filling
// ------------------------------------------------------------------------------
struct Fill {
    Bmd* b;
    const zvivs_vds_result_t* res;
    uint8_t* sec;
    uint32_t secCap;
    BMD_RZT_HEADER* hdr;
    // Index of the next free record and also the count of finished ones; a record counts once this
    // has moved past it.
    uint32_t rec;   // record cursor
    uint32_t feat;  // feature cursor
    // Bytes used in the track area, including its header once the first object is in; 0 means that
    // no header exists yet.
    uint32_t trackLen;
    uint8_t trackObjs;
    uint32_t numOfDetect;
    // Set by the first object with a select-out attribute and kept for the rest of the frame.
    bool featureFrame;
    uint32_t faces;
    uint32_t seq;
    int64_t seconds;
    bool hooked;
};

// workflow_bmd.cpp
void bmd_vds_releaseVideoData(Bmd* b, uint32_t seq);
int ruleIndexOf(const Bmd* b, uint32_t recType);
const Rule* ruleOf(const Bmd* b, uint32_t recType);
uint32_t recTypeOf(uint32_t pluginType);

// workflow_bmd_config.cpp
int sendAllRegions(Bmd* b);
int setFormat(Bmd* b);
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr);
int debugCmd(int argc, char** argv, void* user);

// workflow_bmd_select.cpp
int bmd_vds_selectPicCallback(void* user, zvivs_select_pic_info_t* info, void*, uint64_t* decision);

// workflow_bmd_record.cpp
// A plate's 0xRRGGBB colour from the plug-in's colour code and plate type.
uint32_t plateRgb(uint32_t code, uint32_t plateType);
// The application's plate type of the plug-in's (unlisted types as they are).
int16_t mapPlateType(uint32_t t);
bool plateInvalid(const BMD_RZT_RECORD* r);
bool plateMissing(const BMD_RZT_RECORD* r);
bool buildRecord(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
                 uint32_t asz, BMD_RZT_RECORD* r);

// workflow_bmd_fill.cpp
void releaseEntry(Bmd* b, ReEntry& e);
bool fillResult(Bmd* b, WKFL_SLOT* slot, const zvivs_vds_result_t* res, const SlotExt& imgExt,
                Fill& f);

}  // namespace wkfl_bmd
