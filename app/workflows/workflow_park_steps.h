// The parking workflow's module object and the steps its files share (the module itself, its
// bring-up and its descriptor are in workflow_park.cpp; workflow_park.h is the row).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/llog.h"
#include "app/dsp/ls_loc.h"
#include "app/dsp/sot_tracker.h"
#include "app/workflows/pds_cfg.h"
#include "app/workflows/pds_ctrl.h"
#include "app/workflows/pds_drive.h"
#include "app/workflows/pds_recog.h"
#include "app/workflows/pds_record.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_park.h"
#include "platform/algplugins/zvivs_traffic.h"

#define PDS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace park {

constexpr uint32_t kRecCap = PDS_RESULT_EXTRA;  // room of the analyse record in a slot
constexpr uint32_t kLinkTimeoutMs = 60000;
constexpr uint32_t kFilterLifeMs = 3000;
constexpr uint32_t kPathMax = 4096;

struct Link {
    Link* next;
    Link* prev;
};

inline Link* const kPoisonNext = reinterpret_cast<Link*>(static_cast<uintptr_t>(0xac11cd76u));
inline Link* const kPoisonPrev = reinterpret_cast<Link*>(static_cast<uintptr_t>(0xac12cd86u));

inline void listInit(Link* h) {
    h->next = h->prev = h;
}
inline bool listEmpty(const Link* h) {
    return h->next == h;
}
inline bool listLinked(const Link* n) {
    return n->next != nullptr && n->next != kPoisonNext;
}
inline void listAddTail(Link* h, Link* n) {
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
}
inline void listDel(Link* n) {
    if (!listLinked(n)) return;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = kPoisonNext;
    n->prev = kPoisonPrev;
}

// ---- the bodies of the configuration commands and the scene's algorithm commands
// "ISCE": the scene record.
struct PDS_ISCE_BODY {
    uint32_t word0;
    uint32_t chnChar;  // 4
    uint8_t reserved8[34];
    char country[6];  // 42: not always terminated
};
static_assert(sizeof(PDS_ISCE_BODY) == 48, "ISCE body is 48 bytes");
static_assert(offsetof(PDS_ISCE_BODY, country) == 42, "country code at 42");

// 0x2027: the country area.
struct PDS_ALG_AREA {
    zvivs_vds_algorithm_t head;
    uint32_t area;  // 8
    uint8_t reserved12[116];
};
static_assert(sizeof(PDS_ALG_AREA) == 128, "area command is 128 bytes");

// 0x2013: the chnchar value.
struct PDS_ALG_CHNCHAR {
    zvivs_vds_algorithm_t head;
    uint32_t reserved8;
    uint32_t chnChar;  // 12
    uint8_t reserved16[48];
};
static_assert(sizeof(PDS_ALG_CHNCHAR) == 64, "chnchar command is 64 bytes");
static_assert(offsetof(PDS_ALG_CHNCHAR, chnChar) == 12, "chnchar at 12");

// "SCAL": the location service's scale (13 bytes are read).
struct PDS_SCAL_BODY {
    uint32_t staffType, width, height;  // 0 .. 8
    uint8_t plateScale;                 // 12
};
static_assert(offsetof(PDS_SCAL_BODY, plateScale) == 12, "plate scale at 12");

// "SGTS": the cascade's track state.
struct PDS_SGTS_BODY {
    uint32_t objId, ruleId, ruleType, indexInGroup, state;  // 0 .. 16
    char uuid[PDS_UUID_BYTES];                              // 20
};
static_assert(sizeof(PDS_SGTS_BODY) == 20 + PDS_UUID_BYTES, "SGTS body");

// "SFMT": the video format (10 bytes are read).
struct PDS_SFMT_BODY {
    uint32_t width, height;  // 0, 4
    uint8_t mirror, flip;    // 8, 9
};
static_assert(offsetof(PDS_SFMT_BODY, flip) == 9, "flip at 9");

using wkfl::bodyOf;
// The first word of a command's body.
inline uint32_t word0(const uint8_t* b) {
    return bodyOf<uint32_t>(b, 4);
}

struct Alarm {
    uint32_t state;      // 1 running, 2 ended
    uint32_t shotIndex;  // shots taken
    uint32_t snapType;   // of the last shot
    uint32_t curTime;
    uint32_t intervalStart;  // 0: not started
    uint32_t linkConfirmed;
    uint32_t lastShot;
    const PDS_RULE* rule;
    bool hasPlan;
    PDS_PLAN plan;  // the alarm's own copy; snapshot controls change only this
};

struct LocBlock {
    uint32_t presetMove;
    int32_t firstZoom;
    LS_RESULT res;
};

struct SlotExt {
    uint32_t mode;
    uint32_t useCnt;
    zvivs_vds_per_frame_cfg_t proc;
    zvivs_pic_v2_t img;
};

struct Veh {
    Link lk;   // detection list or user-target list
    Link loc;  // location list
    uint32_t time;
    PDS_CENTRE_RING_T ring;
    uint32_t id;
    uint8_t rules[32];
    uint32_t ruleNum;
    PDS_RECT box;
    uint32_t vehicleType, trackState, partFlags;
    PDS_RECT part4096, part4097;
    Alarm alarms[10];
    Alarm* cur;
    PDS_VEHICLE_REC store[PDS_PLATE_STORE];
    int32_t best;
    int moved;
    uint32_t validPlates, storeCount, doubleLoc, anlzCnt;
    uint16_t plateVotes, typeVotes;
    uint32_t likelyType;
    WKFL_SLOT* bestFrame;
    char uuid[PDS_UUID_BYTES + 1];
    LocBlock locb[4];
    uint8_t filtered;
    PDS_PARK_STATE park;
    uint32_t driveState, locEnterMs, linkTrackState;
    PDS_OCCLUDE occ;
    uint32_t linkedRule, driveAlarm;
    uint8_t driveKind, driveConfirmed, driveIn, driveOut, userType, taskType;
};

inline Veh* vehOfLk(Link* l) {
    return reinterpret_cast<Veh*>(reinterpret_cast<char*>(l) - offsetof(Veh, lk));
}
inline Veh* vehOfLoc(Link* l) {
    return reinterpret_cast<Veh*>(reinterpret_cast<char*>(l) - offsetof(Veh, loc));
}

struct Park {
    WKFL_FRAME f;  // first: its magic is the module's
    OSA_MutexHndl lock;
    WKFL_VIDEO_INFO vinfo;
    alignas(8) uint8_t algInfo[128];
    WKFL_FUNC_MASK prmDet;
    WKFL_FUNC_MASK prmRec;
    LS_SERVICE* ls;
    LS_CFG lsCfg;
    uint32_t lsLastWord;
    SOT_TRACKER_IF* sot;
    uint32_t enable, newVec, classType, nextUserId;
    PDS_CFG cfg;
    PDS_SNAP_CTRLS snap;
    PDS_ISCE_BODY scene;
    struct {
        uint32_t objId, ruleId, ruleType, indexInGroup, state;
        char uuid[PDS_UUID_BYTES + 1];
    } trackObj;
    uint8_t partFlag;
    uint8_t modeSw[4];  // plate threshold, vehicle-type threshold, nonstandard plate, spare
    uint32_t fmtW, fmtH;
    uint8_t mirror, flip;
    // Set by the console, read by the data and result threads.
    std::atomic<uint8_t> printYuv, printResult, printResultEx;
    uint8_t saveFlag;
    char savePath[17];
    // Counted on the data and result threads, dumped by the console.
    std::atomic<uint32_t> algIn, algOut;
    uint32_t ptzCtrl, slaveWait, ruleLink, view, mode;
    int32_t skip, mode1Cnt;
    uint32_t area;
    uint16_t fps;
    LS_PTZ preset;
    OSA_QueHndl detQue;
    SlotExt ext[PDS_SLOTS];
    Veh* objs;
    PDS_VEHICLE_REC* det;
    uint32_t detNum, detPlates;
    SOT_DETECTION* sotIn;
    SOT_OUT_ITEM* sotOut;
    uint32_t sotNum;
    Link detHead, locHead, userHead;
    LLOG* llog;
    uint8_t cascade;
    // scratch of the configuration handlers and the result thread (both under the mutex)
    PDS_TRACK_ENTRY trackEntries[PDS_DET_OBJS];
    PDS_REGION regions[PDS_MAX_RULES + 1];
    SOT_REGION sotRegions[PDS_MAX_RULES + 1];
    PDS_USER_TARGET userTargets[PDS_DET_OBJS];
};

#define PDS_LLOG(p, level, ...)                                       \
    do {                                                              \
        DSP_LOG(level, __VA_ARGS__);                                  \
        if ((p)->llog != nullptr) LLog_write((p)->llog, __VA_ARGS__); \
    } while (0)

inline int chnOf(const Park* p) {
    return static_cast<int>(p->f.chn);
}

inline uint32_t nowMs() {
    return OSA_getCurTimeInMsec();
}

inline SlotExt* extOf(WKFL_SLOT* s) {
    return static_cast<SlotExt*>(s->ext);
}
inline WKFL_FRAME_REC* descOf(WKFL_SLOT* s) {
    return reinterpret_cast<WKFL_FRAME_REC*>(s->desc);
}

// ---- the steps the module's files share
// frames and slots, modes, vehicle objects (workflow_park_frames.cpp)
int releaseVideoData(Park* p, const WKFL_FRAME_REC* d);
// One user fewer of the slot's frame; the last one gives the frame back and frees the slot.
void unUseVideoData(Park* p, WKFL_SLOT* s);
// A free slot carrying a copy of the frame descriptor d, its record cleared.
WKFL_SLOT* getQueBuffer(Park* p, const WKFL_FRAME_REC* d);
void putResult(Park* p, WKFL_SLOT* s);
int setDefaultFormat(Park* p);
int ctrlVideoData(Park* p, uint32_t cmd);
void setMode(Park* p, uint32_t mode);
bool readPtz(Park* p, LS_PTZ* ptz);
Veh* vehAlloc(Park* p);
void recogReset(Park* p, Veh* v);
int vehFree(Park* p, Veh* v);
int vehClearAll(Park* p);
Veh* findVeh(Park* p, uint32_t id);
Veh* locHeadVeh(Park* p);
PDS_RECT reportRect(const Park* p, const Veh* v);
int ruleIndex(const Park* p, uint32_t ruleId);
void makeUuidOnce(Park* p, Veh* v);
int assignAlgProcPrms(Park* p, WKFL_SLOT* s);
// the analyse record's entries (workflow_park_record.cpp)
PDS_RZT rztOf(const Park* p, WKFL_SLOT* s);
void sendSnap(Park* p, WKFL_SLOT* s);
int fillParkAlarm(Park* p, Veh* v, const Alarm* r, WKFL_SLOT* s);
int fillDriveAlarm(Park* p, Veh* v, WKFL_SLOT* s);
void fillIdle(Park* p, WKFL_SLOT* s);
void fillTrackResult(Park* p, uint32_t n, WKFL_SLOT* s);
// detection (workflow_park_detect.cpp)
int fillAlgResult(PDS_VEHICLE_REC* r, const zvivs_pub_obj_info_t* o);
void detection(Park* p, WKFL_SLOT* frame);
// recognition (workflow_park_recog.cpp)
void afterReport(Park* p, Veh* v);
void recognition(Park* p, WKFL_SLOT* frame);
// the PTZ modes (workflow_park_ptz.cpp)
void modeWaitSelect(Park* p);
void modeLocCar(Park* p);
void modeLocPlate(Park* p, const WKFL_FRAME_REC* d);
void modeReportPos(Park* p, const WKFL_FRAME_REC* d);
// configuration and console (workflow_park_cmd.cpp, workflow_park_console.cpp)
int handleCmd(Park* p, uint32_t tag, uint8_t* b, uint32_t len);
int debugCallback(int argc, char** argv, void* user);

}  // namespace park
