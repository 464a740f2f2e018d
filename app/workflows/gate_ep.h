// Inside the gate and electronic-police workflows (workflow_gate.h): the table of what differs
// between the two, the object record, the frame/result slots, the object list and the result
// side's tables. One body serves both; every difference is a field of GateVariant.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/calibration/zvivs_cali.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/gate_records.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_gate.h"

namespace gate {

// Every line of the shared body in each variant's own words (null: that variant has no such line).
struct GateTexts {
    const char* numOfLane;
    const char* regionCountOutOfRange;
    const char* algSwitch;
    const char* copyLaneFailed;
    const char* noLeftBoundary;
    const char* noRightBoundary;
    const char* copyLaneSpeedLimitFailed;
    const char* updateSceneInfoFailedCmd;
    const char* setChncharFailed;
    const char* updateAlgorithmInfoFailed;
    const char* pointCountOutOfRange;
    const char* ruleBodyShort;
    const char* rulesTotal;
    const char* getLogiclaneIdFailed;
    const char* updateAlgRulesFailed;
    const char* gateEpRuleNum;
    const char* updateGateEpRuleFailed;
    const char* flushObjListFailed;
    const char* snapShotTotal;
    const char* calibrateLineCountOut;
    const char* updateCalibrateInfoFailed;
    const char* updateCalibrateInfoSuccess;
    const char* calibrateTestlineFailed;
    const char* opSetFormatNull;
    const char* setDebugConfigPrintYuv;
    const char* setDebugConfigPrintObjAttr;
    const char* setDebugConfigPrintVehicleFlow;
    const char* setDebugConfigPrintAlgCost;
    const char* setParamConsoleArgv;
    const char* enableLine;
    const char* opControlFail;
    const char* setVideoFormatFailed;
    const char* classType;
    const char* updateModuleConfigFailed;
    const char* updateSceneFailed;
    const char* updateRulesFailed;
    const char* updateSnapParamFailed;
    const char* updateCalibrateConfigFailed;
    const char* getTestLineLengthFailed;
    const char* updateDebugConfigFailed;
    const char* noDetectObj;
    const char* memPoolGetCnt;
    const char* fillAlgResultVehicle;
    const char* laneFlowRoom;
    const char* fillVehicleDetectResultFailed;
    const char* tooMuchObj;
    const char* fillAlgResultRect;
    const char* objHasNotCreate;
    const char* nonMotorDisabledCancelAlarm;
    const char* cancleAlarmRuleTypeObjType;
    const char* noAlarmMemory;
    const char* noMatchRule;
    const char* noSnapParam;
    const char* trafficJamRuleIdRuleType;
    const char* noPlateObjId;
    const char* getAlarmRuleIdRuleType;
    const char* vehicleDetResultMemallocFailed;
    const char* createMemPoolFailed;
    const char* getObjExtendAttrFailed;
    const char* extendAttrType;
    const char* fillVehicleAttrInfoFailed;
    const char* invalidImgWidthHeight;
    const char* nonSupportImgFormat;
    const char* yuvDataWrong;
    const char* imgInfo;
    const char* sendSnapFrmSeq;
    const char* opNonRtResultHookFailed;
    const char* sendSnapFailed;
    const char* getFreeFramebufferFailed;
    const char* noObjToRecognise;
    const char* fillRecognitionFrameFailed;
    const char* recognitionProcessInputImgNum;
    const char* extProcessImgFailed;
    const char* sendAnalyseResultFailed;
    const char* releaseImgCallBackPutResultFailed;
    const char* mainResultFuncExit;
    const char* getResultsFailedErrorCode;
    const char* getResultsOutput;
    const char* pImgIsNull;
    const char* pPrivDataIsNull;
    const char* getFrameBufferFailed;
    const char* releaseResultsFail;
    const char* extResultFuncExit;
    const char* pFrameInfoIsNull;
    const char* extResultFuncExited;
    const char* specifiedCfgFile;
    const char* algFilePathTooLong;
    const char* algCfgFileMissing;
    const char* countryAreaFiles;
    const char* algInitFailed;
    const char* vdsAlgInitSuccess;
    const char* updateGateEpAlgInfoSuccess;
    const char* updateSceneInfoFailed;
    const char* updateGateEpSceneInfoSuccess;
    const char* enableAlgFailedErrorCode;
    const char* vdsSetSnapMatchModeFailed;
    const char* setSnapMatchMode;
    const char* vdsSetSnapMatchModeSuccess;
    const char* vdsAlgInfoInitSuccess;
    const char* updateMainVideoInfoFalied;
    const char* updateCaliVideoInfoFailed;
    const char* updateVideoInfoSuccess;
    const char* regCalibrateHandleFailed;
    const char* preinitDone;
    const char* gateEpRuleMemallocFailed;
    const char* vdsCreateCalibrateHandleFailed;
    const char* preInitFailed;
    const char* setFormatFailed;
    const char* algVdsDeinit;
    const char* vdsMainHandleDestorySuccess;
    const char* vdsExtHandleDestorySuccess;
    const char* algCaliDeinit;
    const char* caliHandleDestorySuccess;
    const char* algCaliDeinitSuccess;
    const char* updateMainVideoInfoFailed;
    const char* updateAlgVideoInfo;
    const char* inputImageFailedErrCode;
    const char* detectProcessFailed;
    const char* fmmCreateFailed;
    const char* fmmGetShdrMemFailed;
    const char* fmmAddShdrFailed;
    const char* fmmDeleteFailed;
    const char* noStopLine;
    const char* noPreLine;
    const char* noDetectLine;
    const char* noPostLine;
    const char* debugFn;
    const char* unsupportCmd;
    const char* releaseVideoData;
    const char* releaseImgNull;
    const char* caliSpeedModeFailed;
    const char* caliSpeedSourceFailed;
    const char* semPostFailed;
    const char* mainTaskExit;
    const char* putNullRecognitionFailed;
    const char* extTaskExit;
    const char* stopVideoData;
};

// What differs between the gate and the electronic police.
struct GateVariant {
    uint32_t magic;      // 0x50415353, 0x53444550
    uint32_t sceneType;  // 6, 34 (also the product configuration's algorithm type)
    const char* threads[2];
    uint64_t extFuncMask;  // extension create field at 688
    uint32_t moduleWord204;
    uint8_t trackTag;          // 'B', 'C'
    uint8_t sceneLaneBytes;    // ep: byte 72 + j = 1 per lane
    uint8_t defaultShot;       // gate: an empty snapshot table serves rule type 5
    uint8_t fallbackDefault;   // ep: a missing file falls back to the built-in base
    uint8_t pedestrianWord40;  // ep: rule type 17 writes 1 at 40
    uint8_t underSpeed;        // gate: rule type 16 keeps the lowest speed
    uint8_t driverAttrs;       // gate: driver, seat belt, phone; ep: posture, widgets on 0x20
    uint8_t backingCheck;      // ep: rule type 14 cancelled by posture or missing recognition
    uint8_t algReturns;        // ep: "alg" answers the plug-in's code
    uint8_t modeWordAt;        // the per-frame mode block's word 6: at 8 (gate) or 4 (ep)
    uint32_t detectMode;       // its mode word for a detection frame: 15 (gate) or 0 (ep)
    uint32_t ruleTypes;        // bit t: rule type t gets a rule record
    uint32_t recogTypes;       // bit t: rule type t is confirmed or cancelled by recognition
    const char* rulesRange;    // "GATE_EP_:rules Out of range:%d.\n"
    const char* debugNull;     // "GATE_EP_DebugCallBack, input param is NULL\n"
    GateTexts t;
};

extern const GateVariant kGateVariant;
extern const GateVariant kEpVariant;

constexpr uint32_t kSlots = 32;
constexpr uint32_t kFrameCfgBytes = 1344;
constexpr uint32_t kImageBytes = 536;
static_assert(sizeof(FrameCfg) == kFrameCfgBytes && sizeof(zvivs_pic_v2_t) == kImageBytes,
              "a slot's per-frame record and picture");
constexpr uint32_t kPoolObjs = 150;
constexpr uint32_t kRuleTypes = 25;

// A frame or result slot (32, all made at creation).
struct Slot {
    uint32_t kind;  // 0 frame, 2 result
    uint32_t mark;  // 2: its frame stays held for the second stage
    WKFL_FRAME_REC desc;
    alignas(8) uint8_t frameCfg[kFrameCfgBytes];
    alignas(8) uint8_t image[kImageBytes];
    uint32_t resultLen;
    uint8_t* result;  // GATE_RESULT_BYTES
    uint32_t index;
    uint32_t snapRef;  // the core keeps the frame for this result's picture (Send Snap succeeded)
};

struct AlarmSlot {
    uint32_t ruleId, ruleType, picture, cancelled;
};

// An object seen (a block of the pool, linked in the object list).
struct DetectObj {
    DetectObj* prev;
    DetectObj* next;
    uint32_t id, type, state, lastMs;
    int16_t prevRect[4], rect[4];
    uint32_t up, down, counted, initialDirection;
    AlarmSlot slots[kRuleTypes];
    int16_t plateRect[4];
    int32_t maxSpeed, minSpeed;
    ObjPart attr;  // of a detection entry, kept from kObjAttrFrom on
};

// What the result side reads and keeps: the tables of the commands, the object list and the
// detection buffer. The workflow object embeds one; a converter is one on its own.
struct ResultCore {
    const GateVariant* v;
    uint16_t chn;
    SceneBody isce;
    RulesBody iset;
    ShotTable shot;
    alignas(8) uint8_t module[sizeof(ModuleRec)];  // a ModuleRec
    DetBuf* det;
    UTILS_MEMPOOL* pool;
    DetectObj head;                                       // ring sentinel
    std::atomic<uint8_t> printObjAttr, printVehicleFlow;  // console switches, read on any thread
};

struct Task {
    volatile uint32_t exitRequest;
    volatile uint32_t exitDone;  // 0 before start, 2 running, 1 left
    OSA_SemHndl sem;
    OSA_ThrHndl thr;
};

struct Gate {
    WKFL_FRAME f;          // first: its magic is the variant's
    const GateVariant* v;  // f.lock guards the configuration and the result records
    ivs_handle_t* ext;
    WKFL_VIDEO_INFO video;
    alignas(8) uint8_t algCmd[128];
    alignas(8) uint8_t scene[2980];
    zvivs_rule_cfg_t* rules;  // 60
    uint8_t* regions;         // 60 x 72
    uint8_t* funcs;           // 60 x 256
    zvivs_cali_handle_t* cali;
    zvivs_cali_cap_t caliCap;
    zvivs_cali_info_t caliInfo;
    uint8_t caliInited;
    uint32_t enable, countryArea, classType;
    uint8_t scal[GATE_SCAL_BYTES];
    uint32_t sfmt[3];
    uint32_t algInputCnt, algOutputCnt;
    std::atomic<uint8_t> printYuv, printAlgCost;
    OSA_QueHndl hQueBuffer, hQueRecognition, hQueResult;
    Slot* slots;
    uint32_t resultSize;
    ResultCore rc;
    Task mainTask, extTask;
    char cfgFile[4096];
    char libFile[ADL_SO_PATH_MAX];
};

// ---- the result side (gate_result.cpp) ------------------------------------------------------
// Sets up the detection buffer, the pool and the empty list; 0 or -1.
int coreInit(ResultCore* c, const GateVariant* v, uint16_t chn);
void coreFree(ResultCore* c);
// Every object back to the pool; 0, or -1 when the pool refused one.
int coreFlush(ResultCore* c);
// The rule entry of an id, the snapshot entry of a rule type (gate: the default entry on an empty
// table), the logic lane of a lane number (255 when none).
const RuleEntry* coreRule(const ResultCore* c, uint32_t ruleId);
const ShotEntry* coreShot(ResultCore* c, uint32_t ruleType);
uint32_t coreLane(const ResultCore* c, uint32_t laneNumber);
int coreObjects(const ResultCore* c);
// One main result item into a zeroed record; returns the record's recognition mark (2 or 0).
uint32_t coreConvert(ResultCore* c, const zvivs_vds_result_t* item, uint32_t frmSeq, uint32_t nowMs,
                     uint8_t* record);
// The first alarm record that recognition examines, or null.
const AlarmRec* coreRecogTarget(const ResultCore* c, const uint8_t* record);
void coreRecognised(ResultCore* c, const zvivs_vds_result_t* item, uint8_t* record);
void coreUnrecognised(ResultCore* c, uint8_t* record);

// ---- the threads and callbacks (gate_result.cpp) ----------------------------------------------
int mainResultThread(void* arg);
int extResultThread(void* arg);
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count);
int32_t doneCb(void* user, bool ext, const char* nullText);
int32_t signalCb(void* user);
int releaseVideo(Gate* g, const WKFL_FRAME_REC& d);
// Fills a slot's image record and per-frame block; objType >= 0 adds the recognition region.
int fillImage(Gate* g, Slot* s, int32_t objType, const int16_t* rect);
int sendResult(Gate* g, Slot* s);

// ---- commands (gate_cmd.cpp) ------------------------------------------------------------------
int configure(Gate* g, IVF_CMD_HDR* hdr);
void defaultModule(const GateVariant* v, uint8_t* m);
void defaultScene(uint8_t* s);
int debugCmd(int argc, char** argv, void* user);
int setDefaultFormat(Gate* g);

// ---- rows (workflow_gate.cpp) -----------------------------------------------------------------
// The two modules on the frame, one hook set with the variants' texts.
extern const WKFL_MODULE kGateModule;
extern const WKFL_MODULE kEpModule;

}  // namespace gate
