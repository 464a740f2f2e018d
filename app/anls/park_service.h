// The parking-detection service object ("Park", interface slot 12): its own commands (PTZ
// calibration, thresholds, manual and linked tracking, user targets, parking rules) and its
// result section with PTZ positions, uuids and linked tracks. The command header, the packet
// handling and the record positions are the gate design's (TrafficService.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/TrafficService.h"

extern "C" {

#define PARK_MAX_RULES 18
#define PARK_MAX_TARGETS 30
#define PARK_MAX_EVENTS 50
#define PARK_MAX_OBJECTS 100
#define PARK_ALARMS_AT 92
#define PARK_ALARM_BYTES 260
#define PARK_LINK_BYTES 28

/* Where the application's records carry what the parking service reads (the rule family and the
 * module record name no field for them). Parking rule detail: the region at 32 (count) and 40
 * (pointer), sensitivity 48, "noZoomFlag" 49, "enOcclusionCapture" 50. Module record: the
 * "bigTruckSnapMode" byte at 180. */
#define PARK_RULE_REGION_NUM 32
#define PARK_RULE_REGION_PTS 40
#define PARK_RULE_SENSITIVITY 48
#define PARK_RULE_NO_ZOOM 49
#define PARK_RULE_OCCLUSION 50
#define PARK_MODULE_BIG_TRUCK 180

/* The PTZ calibration record a calibration area carries (its extra pointer). */
typedef struct {
    uint32_t defaultWidth, defaultHeight;
    int32_t pan, tilt, zoom;
    uint32_t objScale;
} TrafficPtzCalibration;

/* "SCAL" of parking and road events, 24 bytes. */
typedef struct {
    uint32_t method; /* 0 PTZ, 1 object scale */
    uint32_t defaultWidth, defaultHeight;
    int32_t panOrScale, tilt, zoom;
} TrafficPtzCaliBody;

/* "ISCE", 48 bytes. */
typedef struct {
    uint16_t zero;
    uint16_t provNum;
    char provPrefix[16];
    uint8_t pad20[16];
    uint32_t sceneFlags;
    uint8_t trackFrameMode;
    uint8_t sceneType;
    char countryArea[3];
    uint8_t pad45[3];
} ParkSceneBody;

/* One "ISET" entry, 136 bytes. */
typedef struct {
    uint8_t enable, ruleId, algType, sensitivity, noZoomFlag, snapMotorcycle, param5,
        enOcclusionCapture;
    AnlsRegion30 region;
    uint8_t pad132[2];
    int16_t laneNumber;
} ParkRuleEntry;
typedef struct {
    uint32_t count;
    ParkRuleEntry rules[PARK_MAX_RULES];
} ParkRuleBody;

/* One "SHOT" entry, 64 bytes. */
typedef struct {
    int32_t total;
    uint32_t intervals[10];
    uint8_t shotTypes[10];
    uint8_t snapMode;
    uint8_t numerator;
    uint8_t denominator;
    uint8_t ruleId;
    uint8_t algType;
    uint8_t mediumMultiply;
    uint8_t pad60[4];
} ParkShotEntry;
typedef struct {
    uint32_t count;
    ParkShotEntry entries[PARK_MAX_RULES];
} ParkShotBody;

/* The snapshot control request and "SNCT" body, 8 bytes each. */
typedef struct {
    uint16_t cmd; /* 1 or 2 */
    uint8_t bytes[4];
    uint16_t type; /* request: 0 or 1; body: 1 or 2 */
} ParkSnapCtrl;

/* The location control request {enable byte, id}. */
typedef struct {
    uint8_t enable;
    uint8_t pad[3];
    uint32_t id;
} ParkLocCtrl;

/* The linked-track request of parking and road events. */
typedef struct {
    uint16_t trackState;
    uint16_t pad;
    uint32_t objId;
    uint32_t ruleId;
    uint32_t indexInGroup;
    uint8_t ruleType; /* application rule type; parking only */
    char uuid[24];
    uint8_t pad41[7];
} TrafficTrackRequest;

/* "SGTS" of parking, 44 bytes; road events leave out the rule type (40 bytes). */
typedef struct {
    uint32_t objId, ruleId, algType, indexInGroup, trackState;
    char uuid[24];
} ParkTrackBody;
typedef struct {
    uint32_t objId, ruleId, indexInGroup, trackState;
    char uuid[24];
} TredTrackBody;

/* A user target of setAnalyseObject, 128 bytes, and its "SNPO" entry, 60 bytes. */
typedef struct {
    uint32_t ruleId;
    int32_t x1, y1, x2, y2;
    uint32_t targetType;
    uint8_t snapType; /* 0, 1, 2 */
    uint8_t taskType;
    uint8_t pad26[2];
    char uuid[24];
    uint32_t indexInGroup;
    int32_t pan, tilt, zoom;
    uint8_t pad68[60];
} ParkTargetRecord;
typedef struct {
    uint32_t ruleId;
    int16_t x1, y1, x2, y2;
    uint32_t targetType;
    uint8_t snapType;
    uint8_t taskType;
    uint8_t pad18[2];
    char uuid[22];
    uint8_t pad42[2];
    uint32_t indexInGroup;
    int32_t pan, tilt, zoom;
} ParkTargetEntry;
typedef struct {
    uint32_t count;
    ParkTargetEntry entries[PARK_MAX_TARGETS];
} ParkTargetBody;

/* The result section: a 92-byte head, the alarms, the linked tracks. */
typedef struct {
    uint32_t dataLen;  /* bytes from 92: alarms, linked tracks, extra data */
    uint32_t extraLen; /* the last bytes of those */
    uint32_t alarmNum;
    uint32_t linkNum;
    uint32_t word16;
    uint32_t frameSeq;
    uint8_t pad24[68];
} ParkResultHead;
typedef struct {
    uint32_t ruleId, algType, word8, indexInGroup, mark, byte29;
    char uuid[24];
    uint32_t state;
    uint32_t word52;
    uint32_t typeMask; /* bit 1: a plate follows */
    uint32_t vehicleId;
    uint16_t vehicleType, logo;
    uint8_t pad68[4];
    uint32_t colour;
    uint16_t series, modelYear;
    int16_t left, top, right, bottom;
    uint16_t plateType, plateColour;
    int16_t pLeft, pTop, pRight, pBottom;
    char plateText[64];
    uint8_t pad164[64];
    char country[12];
    uint8_t pad240[2];
    uint8_t plateEncoding;
    uint8_t pad243;
    int32_t pan, tilt, zoom;
    uint8_t taskType;
    uint8_t pad257[3];
} ParkAlarm;
typedef struct {
    uint32_t ruleId, algType, objId, word12, state;
    int16_t left, top, right, bottom;
} TrafficLinkTrack;

int ANLS_parkCreate(void* node, void** object, void* params);

}  // extern "C"

static_assert(sizeof(TrafficPtzCaliBody) == 24, "PTZ SCAL body");
static_assert(offsetof(ParkSceneBody, provPrefix) == 4, "park province");
static_assert(offsetof(ParkSceneBody, sceneFlags) == 36, "park scene flags");
static_assert(offsetof(ParkSceneBody, trackFrameMode) == 40, "park track frame mode");
static_assert(offsetof(ParkSceneBody, countryArea) == 42, "park country area");
static_assert(sizeof(ParkSceneBody) == 48, "park ISCE body");
static_assert(offsetof(ParkRuleEntry, region) == 8, "park rule region");
static_assert(offsetof(ParkRuleEntry, laneNumber) == 134, "park rule lane");
static_assert(sizeof(ParkRuleEntry) == 136, "park rule entry");
static_assert(sizeof(ParkRuleBody) == 2452, "park ISET body");
static_assert(offsetof(ParkShotEntry, shotTypes) == 44, "park shot types");
static_assert(offsetof(ParkShotEntry, snapMode) == 54, "park snapshot mode");
static_assert(offsetof(ParkShotEntry, ruleId) == 57, "park shot rule id");
static_assert(offsetof(ParkShotEntry, mediumMultiply) == 59, "park medium multiply");
static_assert(sizeof(ParkShotEntry) == 64, "park shot entry");
static_assert(sizeof(ParkShotBody) == 1156, "park SHOT body");
static_assert(sizeof(ParkSnapCtrl) == 8, "SNCT body");
static_assert(sizeof(ParkTrackBody) == 44, "park SGTS body");
static_assert(sizeof(TredTrackBody) == 40, "road events SGTS body");
static_assert(sizeof(ParkTargetRecord) == 128, "park target record");
static_assert(offsetof(ParkTargetEntry, targetType) == 12, "park target type");
static_assert(offsetof(ParkTargetEntry, snapType) == 16, "park target snapshot type");
static_assert(offsetof(ParkTargetEntry, uuid) == 20, "park target uuid");
static_assert(offsetof(ParkTargetEntry, indexInGroup) == 44, "park target index");
static_assert(offsetof(ParkTargetEntry, pan) == 48, "park target PTZ");
static_assert(sizeof(ParkTargetEntry) == 60, "park target entry");
static_assert(sizeof(ParkTargetBody) == 1804, "park SNPO body");
static_assert(sizeof(ParkResultHead) == PARK_ALARMS_AT, "park result head");
static_assert(offsetof(ParkResultHead, frameSeq) == 20, "park frame sequence");
static_assert(offsetof(ParkAlarm, uuid) == 24, "park alarm uuid");
static_assert(offsetof(ParkAlarm, state) == 48, "park alarm state");
static_assert(offsetof(ParkAlarm, typeMask) == 56, "park alarm type mask");
static_assert(offsetof(ParkAlarm, vehicleId) == 60, "park alarm vehicle");
static_assert(offsetof(ParkAlarm, colour) == 72, "park alarm colour");
static_assert(offsetof(ParkAlarm, series) == 76, "park alarm series");
static_assert(offsetof(ParkAlarm, left) == 80, "park alarm box");
static_assert(offsetof(ParkAlarm, plateType) == 88, "park alarm plate type");
static_assert(offsetof(ParkAlarm, pLeft) == 92, "park alarm plate box");
static_assert(offsetof(ParkAlarm, plateText) == 100, "park alarm plate text");
static_assert(offsetof(ParkAlarm, country) == 228, "park alarm country");
static_assert(offsetof(ParkAlarm, plateEncoding) == 242, "park alarm encoding");
static_assert(offsetof(ParkAlarm, pan) == 244, "park alarm PTZ");
static_assert(offsetof(ParkAlarm, taskType) == 256, "park alarm task type");
static_assert(sizeof(ParkAlarm) == PARK_ALARM_BYTES, "park alarm");
static_assert(sizeof(TrafficLinkTrack) == PARK_LINK_BYTES, "linked track");

namespace anls {
// The PTZ calibration "SCAL" of parking and road events; the send status, -1 on bad arguments.
int ptzCalibrate(IVF_NODE* node, uint32_t count, const void* areas, const char* logName);
// Validates a linked-track request: non-zero index, object and rule, a state of 1..maxState.
bool trackRequestOk(const TrafficTrackRequest& r, uint32_t maxState, const char* word);
// Shot types of the request (0, 1, 2) as the workflows' (1, 2, 3); 0 for others, after the log.
uint8_t shotType(uint32_t t, const char* errText);
// Opens a parking-style section 0 (the 92-byte head, alarms of alarmBytes, linked tracks) and
// starts the packet of c on it: extra data, objects and events set, counts 0. The head, or null
// (the lock is the caller's).
const ParkResultHead* beginParkSection(SvcCore& c, const void* body, CSection& s, uint8_t* extra,
                                       VideoAnalyseObject* objects, VideoAnalyseEvent* events);
// The alarms of the head that lie in the section, and the linked tracks after all of them (none
// when the alarms were cut).
uint32_t parkAlarmCount(const CSection& s, const ParkResultHead& h, uint32_t alarmBytes);
uint32_t parkLinkCount(const CSection& s, const ParkResultHead& h, uint32_t alarmBytes);
// Puts a non-empty uuid text of the alarm into the object's track record (at most 21 characters).
void setUuid(VideoAnalyseObject& o, VideoAnalyseTrack& rec, const char* uuid, size_t room);

// The shots of one rule's snapshot configuration in a shot entry E (total at 0, intervals at 4,
// types at 44): the total, and of at most 10 shots the interval and the type (a type logged
// with typeText). what names the count in the warning of a cut.
template <typename E>
void shotTimes(E& e, const Zorvan::Intelli::SnapShotConfigRecord& c, const char* what,
               const char* typeText) {
    e.total = static_cast<int32_t>(c.total);
    uint32_t shots = cutCount(c.total, 10, what);
    for (uint32_t j = 0; j < shots; ++j) {
        if (c.shotIntervals != nullptr) e.intervals[j] = c.shotIntervals[j];
        if (c.shotTypes == nullptr) continue;
        e.shotTypes[j] = shotType(c.shotTypes[j], "Invall Shot Type(%d)!\n");
        if (e.shotTypes[j] != 0) ANLS_DBG(typeText, e.shotTypes[j]);
    }
}

// The intake of a parking-design result into the packet of P (a SvcCore with extra, objects and
// events), under its lock: each alarm record A that lies in the section goes to alarm while
// fewer than maxEvents events are taken, then each linked track behind all alarms to link
// (those beyond maxEvents are dropped with a warning). 0, or -1 when the body holds no section.
template <typename A, typename P, typename OnAlarm, typename OnLink>
int parkIntake(P* p, const void* body, uint32_t maxEvents, OnAlarm&& alarm, OnLink&& link) {
    OSA_mutexLock(p->lock);
    CSection s;
    const ParkResultHead* h = beginParkSection(*p, body, s, p->extra, p->objects, p->events);
    if (h == nullptr) {
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    const VideoAnalysePacket& pk = p->packet;
    const uint32_t n = parkAlarmCount(s, *h, sizeof(A));
    for (uint32_t i = 0; i < n && pk.eventNum < maxEvents; ++i) {
        A a;
        std::memcpy(&a, s.data() + PARK_ALARMS_AT + sizeof(A) * i, sizeof a);
        alarm(a);
    }
    const uint32_t linkAt = PARK_ALARMS_AT + static_cast<uint32_t>(sizeof(A)) * h->alarmNum;
    const uint32_t links = parkLinkCount(s, *h, sizeof(A));
    for (uint32_t i = 0; i < links; ++i) {
        if (pk.eventNum >= maxEvents) {
            ANLS_WARN("linked track dropped: %d events at most\n", static_cast<int>(maxEvents));
            break;
        }
        TrafficLinkTrack lt;
        std::memcpy(&lt, s.data() + linkAt + PARK_LINK_BYTES * i, sizeof lt);
        link(lt);
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}
}  // namespace anls
