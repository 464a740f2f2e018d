// The traffic service objects' shared design (gate, electronic police, parking, incidents, road
// events): the command bodies they send, the result records they read, the conversion tables
// between the application's rule types and the workflows' algorithm types, and the pieces of
// command and result handling the services share. Each service's own file names its differences.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"

extern "C" {

#define GATE_SLOT 13
#define EP_SLOT 14
#define PARK_SLOT 12
#define TRED_SLOT 15
#define TID_SLOT 17

#define TRAFFIC_PLATE_ID_BASE 3000000u
#define TRAFFIC_EXTRA_BYTES 8192

typedef struct {
    int16_t x1, y1, x2, y2;
} TrafficLine16;

/* An "ISCE" lane record of the gate design, 56 bytes. */
typedef struct {
    uint8_t laneNumber;
    uint8_t afterDetectLine;
    uint8_t leftType;
    uint8_t rightType;
    TrafficLine16 left, right, pre, detect, post, stop;
    uint8_t directionMask;
    uint8_t mode;
    uint8_t pad[2];
} TrafficLane;

typedef struct {
    uint8_t laneNumber, maxSpeed, minSpeed, differCarSize, bigMaxSpeed, bigMinSpeed;
    uint8_t pad[2];
} TrafficSpeedLimit;

/* Gate and ep "ISCE", 820 bytes. */
typedef struct {
    uint16_t laneNum;
    uint16_t provNum;
    char provPrefix[16];
    char countryArea[4];
    TrafficLane lanes[4];
    TrafficLine16 leftBoundary;
    TrafficLine16 rightBoundary;
    uint32_t peopleAreaNum;
    AnlsRegion30 peopleAreas[4];
    TrafficSpeedLimit speeds[4];
    uint16_t cameraHeight, cameraDistance, nearPoint, farPoint;
    uint32_t nearDistance, farDistance;
    uint32_t sceneFlags;
    uint8_t trackFrameMode;
    uint8_t sceneType;
    uint8_t pad818[2];
} GateSceneBody;

/* Gate and ep "SCAL", 160 bytes; the incident service's lines put type and length first. */
typedef struct {
    uint32_t type;
    int16_t x1, y1, x2, y2;
    uint32_t length;
} GateCaliLine;
typedef struct {
    uint32_t type;
    uint32_t length;
    int16_t x1, y1, x2, y2;
} TidCaliLine;
typedef struct {
    AnlsRegion30 area;
    uint32_t lineNum;
    union {
        GateCaliLine gate[2];
        TidCaliLine tid[2];
    } lines;
} TrafficCaliBody;

/* Gate and ep "ISCN", 24 bytes. */
typedef struct {
    uint16_t preset[4];
    int16_t left, top, right, bottom;
    uint16_t gateEpFlags;
    uint8_t categoryBit6;
    uint8_t pad[5];
} GateModuleBody;

/* Gate and ep "ISET": 60 entries of 132 bytes. */
typedef struct {
    uint8_t enable;
    uint8_t ruleId;
    uint8_t algType;
    uint8_t laneNumber;
    uint8_t param5;
    uint8_t sensitivity;
    uint8_t zero;
    uint8_t snapMotorcycle;
    uint8_t params[124];
} GateRuleEntry;
#define GATE_MAX_RULES 60
typedef struct {
    uint32_t count;
    GateRuleEntry rules[GATE_MAX_RULES];
} GateRuleBody;

/* The 60-byte snapshot entry of gate, ep and the incident service. */
typedef struct {
    int32_t total;
    uint32_t intervals[10];
    uint8_t shotTypes[10];
    uint8_t pad54[3];
    uint8_t ruleId;
    uint8_t algType;
    uint8_t pad59;
} TrafficShotEntry;
typedef struct {
    uint32_t count;
    TrafficShotEntry entries[GATE_MAX_RULES];
} GateShotBody;

/* "TCAL", 12 bytes, executed: the workflow answers the length in hundredths. */
typedef struct {
    int16_t x1, y1, x2, y2;
    uint32_t length;
} TrafficTcalBody;

/* Result section 0 of the gate and ep workflows: the head with the lane records, then events. */
typedef struct {
    uint32_t w[9];
} TrafficLaneWords;
typedef struct {
    uint32_t dataLen;  /* bytes from 172 to the end: the events, then the extra data */
    uint32_t extraLen; /* the last bytes of those */
    uint32_t eventNum;
    uint32_t word12;
    uint32_t frameSeq;
    uint8_t mark;
    uint8_t pad21[3];
    uint32_t laneNum;
    TrafficLaneWords lanes[4];
} GateResultHead;
typedef struct {
    uint32_t position;
    int16_t left, top, right, bottom;
} GatePart;
typedef struct {
    uint32_t ruleId;
    uint32_t algType;
    uint32_t word8;
    uint32_t indexInGroup;
    uint32_t byte3;
    uint32_t mark;
    uint32_t objId;
    uint32_t objType; /* 2: vehicle */
    uint32_t word32;
    int16_t left, top, right, bottom;
    uint32_t word44;
    uint32_t state;
    uint32_t plateOrSpeed; /* vehicle: 3 = plate present; non-motor: speed */
    uint16_t nonMotorType;
    int16_t riders;
    int16_t vehicleType;
    uint16_t pad62;
    uint16_t logo, series, modelYear; /* non-motor: 68 is the helmet */
    uint8_t pad70[6];
    uint32_t colour; /* b, g, r */
    uint8_t speed;
    uint8_t pad81[7];
    int16_t cx, cy;
    uint8_t pad92[4];
    uint32_t partNum;
    GatePart parts[8];
    uint8_t pad196[4];
    int16_t boxes[8];
    uint8_t pad216[16];
    uint8_t beltValid, beltMask, callValid, callMask, smokeValid, smokeMask, shadeValid, shadeMask;
    uint16_t plateType;
    uint16_t plateColour;
    uint8_t pad244[2];
    uint8_t plateEncoding;
    uint8_t pad247;
    int16_t plateCx, plateCy, plateW, plateH;
    char plateText[64];
    char plateCountry[12];
    uint8_t pad332[16];
} GateAlarm;

/* The application's gate-style rule-type table row: application type, gate and ep algorithm
 * types (0 where the service has none). */
typedef struct {
    uint16_t appType;
    uint8_t gateAlg, epAlg;
} GateTypeRow;

}  // extern "C"

static_assert(sizeof(TrafficLane) == 56, "traffic lane record");
static_assert(offsetof(TrafficLane, left) == 4, "lane left line");
static_assert(offsetof(TrafficLane, stop) == 44, "lane stop line");
static_assert(offsetof(TrafficLane, directionMask) == 52, "lane direction mask");
static_assert(sizeof(TrafficSpeedLimit) == 8, "speed limit");
static_assert(offsetof(GateSceneBody, provPrefix) == 4, "gate province prefix");
static_assert(offsetof(GateSceneBody, countryArea) == 20, "gate country area");
static_assert(offsetof(GateSceneBody, lanes) == 24, "gate lanes");
static_assert(offsetof(GateSceneBody, leftBoundary) == 248, "ep left boundary");
static_assert(offsetof(GateSceneBody, rightBoundary) == 256, "ep right boundary");
static_assert(offsetof(GateSceneBody, peopleAreaNum) == 264, "gate people areas");
static_assert(offsetof(GateSceneBody, peopleAreas) == 268, "gate people areas");
static_assert(offsetof(GateSceneBody, speeds) == 764, "gate speed limits");
static_assert(offsetof(GateSceneBody, cameraHeight) == 796, "gate camera values");
static_assert(offsetof(GateSceneBody, nearDistance) == 804, "gate distances");
static_assert(offsetof(GateSceneBody, sceneFlags) == 812, "gate scene flags");
static_assert(offsetof(GateSceneBody, trackFrameMode) == 816, "gate track frame mode");
static_assert(sizeof(GateSceneBody) == 820, "gate ISCE body");
static_assert(sizeof(GateCaliLine) == 16 && sizeof(TidCaliLine) == 16, "calibration line");
static_assert(offsetof(TrafficCaliBody, lineNum) == 124, "calibration line count");
static_assert(offsetof(TrafficCaliBody, lines) == 128, "calibration lines");
static_assert(sizeof(TrafficCaliBody) == 160, "SCAL body");
static_assert(offsetof(GateModuleBody, left) == 8, "gate detect box");
static_assert(offsetof(GateModuleBody, gateEpFlags) == 16, "gate flags");
static_assert(sizeof(GateModuleBody) == 24, "gate ISCN body");
static_assert(sizeof(GateRuleEntry) == 132, "gate rule entry");
static_assert(sizeof(GateRuleBody) == 7924, "gate ISET body");
static_assert(offsetof(TrafficShotEntry, intervals) == 4, "shot intervals");
static_assert(offsetof(TrafficShotEntry, shotTypes) == 44, "shot types");
static_assert(offsetof(TrafficShotEntry, ruleId) == 57, "shot rule id");
static_assert(offsetof(TrafficShotEntry, algType) == 58, "shot algorithm type");
static_assert(sizeof(TrafficShotEntry) == 60, "shot entry");
static_assert(sizeof(GateShotBody) == 3604, "gate SHOT body");
static_assert(sizeof(TrafficTcalBody) == 12, "TCAL body");
static_assert(offsetof(GateResultHead, frameSeq) == 16, "gate result frame sequence");
static_assert(offsetof(GateResultHead, mark) == 20, "gate result mark");
static_assert(offsetof(GateResultHead, laneNum) == 24, "gate result lane count");
static_assert(sizeof(GateResultHead) == 172, "gate result head");
static_assert(sizeof(GatePart) == 12, "gate part");
static_assert(offsetof(GateAlarm, indexInGroup) == 12, "alarm index in group");
static_assert(offsetof(GateAlarm, objId) == 24, "alarm object id");
static_assert(offsetof(GateAlarm, left) == 36, "alarm box");
static_assert(offsetof(GateAlarm, state) == 48, "alarm state");
static_assert(offsetof(GateAlarm, nonMotorType) == 56, "alarm non-motor type");
static_assert(offsetof(GateAlarm, vehicleType) == 60, "alarm vehicle type");
static_assert(offsetof(GateAlarm, logo) == 64, "alarm logo");
static_assert(offsetof(GateAlarm, modelYear) == 68, "alarm model year");
static_assert(offsetof(GateAlarm, colour) == 76, "alarm colour");
static_assert(offsetof(GateAlarm, speed) == 80, "alarm speed");
static_assert(offsetof(GateAlarm, cx) == 88, "alarm centre");
static_assert(offsetof(GateAlarm, partNum) == 96, "alarm part count");
static_assert(offsetof(GateAlarm, parts) == 100, "alarm parts");
static_assert(offsetof(GateAlarm, boxes) == 200, "alarm boxes");
static_assert(offsetof(GateAlarm, beltValid) == 232, "alarm belt bytes");
static_assert(offsetof(GateAlarm, plateType) == 240, "alarm plate type");
static_assert(offsetof(GateAlarm, plateEncoding) == 246, "alarm plate encoding");
static_assert(offsetof(GateAlarm, plateCx) == 248, "alarm plate centre");
static_assert(offsetof(GateAlarm, plateText) == 256, "alarm plate text");
static_assert(offsetof(GateAlarm, plateCountry) == 320, "alarm plate country");
static_assert(sizeof(GateAlarm) == 348, "gate alarm record");

namespace anls {

// ---- positions in the packet's records that the traffic services write
// ---------------------------
enum : uint32_t {
    kObjState = 10,
    kObjCategory = 11,
    kObjColour = 56,  // uint16 b and g, byte r at 58
    kObjSpeed = 81,
    kObjEncoding = 106,
    kObjUuid = 136,
    kExVehType = 16,
    kExLogo = 24,
    kExSeries = 26,
    kExShadeValid = 28,
    kExShadeMask = 29,
    kExPartNum = 31,
    kExParts = 32,
    kExModelYear = 40,
    kExBoxes = 44,
    kExBelt = 76,
    kExPacked = 78,
    kExNmType = 0,
    kExNmRiders = 9,
    kExNmHatWord = 4,  // bits 6-9: the helmet field
    kExNmHatKind = 34,
    kExPlateBoxes = 4,
    kExPlateBelt = 36,
    kExPlatePacked = 38,
    kExPlateCountry = 40,
    kExPtz = 188,
    kExEventExt = 200,
};

// The state byte of an alarm's state word: 1 -> 0, 2 -> 4, anything else 0.
inline uint8_t trafficState(uint32_t s) {
    return s == 2 ? 4 : 0;
}
// Writes the colour {b, g, r} of a word's three low bytes.
void setObjColour(VideoAnalyseObject& o, uint32_t bgr);
void setObjColourRgb(VideoAnalyseObject& o, const uint8_t rgb[3]);

// ---- the gate design's parts that the other traffic services share ------------------------------

// A line of the scene with exactly two points as {x1, y1, x2, y2}, narrowed; false otherwise.
bool copyLine(TrafficLine16& out, const Zorvan::Intelli::ScenePolyline* line);
// The province prefix into 16 bytes (at most 15 copied); the count of its characters (length / 2).
uint16_t copyProvince(char out[16], const char* prefix);
// The scene flag bits of the plate hints.
uint32_t plateSceneFlags(const Zorvan::Intelli::SceneTrafficDetail& t);

// The console of the gate design: "help" (and unknown words) print the help lines, "start" and
// "stop" call the object's own slots, "debug" posts the further words ("GNRL", at most 10).
struct ConsoleTexts {
    const char* wrongParam;  // "%p, %p"
    const char* privNull;
    const char* debugOk;
    const char* const* help;
    size_t helpNum;
    bool quietHelp;  // help and unknown words print nothing
};
int trafficConsole(VideoAnalyser* thiz, IVF_NODE* node, int argc, char** argv,
                   const ConsoleTexts& t);

// "TCAL": the test line's length in metres (the answer / 100; 0 when the send fails); logs with
// word.
int trafficTestLine(IVF_NODE* node, const char* word, uint32_t type, uint64_t start, uint64_t end,
                    float* length);
// "ICLS" with the class record's code; 0 or the send status, logged with "ANLS_<word>SetClass".
int trafficSetClass(IVF_NODE* node, const char* word, const void* classRecord);

// The snapshot counts of setTrafficSnapTimes into entries (at most max): conv gives the algorithm
// type of an application type, or 0 after its own log line. The entries filled.
template <typename Conv>
uint32_t fillSnapTimes(TrafficShotEntry* out, uint32_t max, const void* records, uint32_t count,
                       Conv conv) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < max; ++i) {
        Zorvan::Intelli::SnapTimesRecord r;
        std::memcpy(&r, static_cast<const uint8_t*>(records) + sizeof r * i, sizeof r);
        int alg = conv(r.ruleType);
        if (alg == 0) continue;
        out[n].total = r.total;
        out[n].algType = static_cast<uint8_t>(alg);
        ++n;
    }
    return n;
}

// ---- result handling
// ------------------------------------------------------------------------------

// The traffic workflows' result sections: section 0 of the block, or the record of the raw body.
// Opens the block and gives section 0; false (after "ASSERT") when it cannot be had.
bool trafficSection0(const void* body, CSection& out);
// Copies the extra data: the last extraLen of the dataLen bytes from `from`, at most 8192.
uint32_t trafficExtra(const CSection& s, uint32_t from, uint32_t dataLen, uint32_t extraLen,
                      uint8_t* dst);
// A 36-byte lane record (nine words) into the 128-byte lane record of the packet.
void trafficLaneRecord(uint8_t* out, const TrafficLaneWords& w, bool tidOrder);

}  // namespace anls
