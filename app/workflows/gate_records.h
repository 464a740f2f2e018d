// The records of the gate and electronic-police workflows, typed once: the result record the
// core hands on (its head, lane flow, alarm records with their object part, the track section),
// the detection buffer, the command bodies the workflows keep ("ISCE", "ISET", "SHOT", "ISCN"),
// the module and scene-information records they send, and the traffic plug-in's attributes they
// read. Every layout is the little-endian byte layout peers and plug-ins rely on; the asserts pin
// it against the offsets of workflow_gate.h. Records that live in byte storage are reached
// through the views at the end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/workflows/workflow_gate.h"
#include "platform/algplugins/zvivs_vds_traffic.h"
#include "shared/vds/zvivs_vds_api.h"

namespace gate {

// ---- the result record --------------------------------------------------------------------------
struct Widget {
    // Carried over unchanged from the plug-in's WidgetRec. vehicleRecog also tests it there: a
    // widget of type 6 sets a bit in widgetSide when a reference box is present.
    uint32_t type;
    // The four coordinates are copied as they come, so they keep the plug-in's corner order and
    // are not turned into centre and size like vehicleBox.
    int16_t rect[4];
};
static_assert(sizeof(Widget) == 12, "widget is 12 bytes");

// One person on a non-motor vehicle, filled by nonMotorRecog. A field whose flag is not set keeps
// the value it had, which is zero in a fresh record, so only the hat type has a value of its own
// for "not recognised".
struct Rider {
    int16_t rect[4];
    // Set for each person that nonMotorRecog visits, before the person is tested for validity.
    // Entries beyond personNum are not visited and keep 0, so personNum has to be read first.
    uint32_t hatType;  // 0xffffffff when absent
    uint32_t coatType;
    uint32_t coatColour;
};
static_assert(sizeof(Rider) == 20, "rider record is 20 bytes");

// The object part's bytes 32..171 of a vehicle...
struct VehiclePart {
    uint32_t vehicleId;
    uint16_t vehicleType, specialType, logo, series, year;
    // Fills the 2 bytes after the id and five 16-bit values (4 + 10 = 14), so that vehicleConf
    // lands on 16 here, which is 48 in the part.
    uint16_t reserved0;
    uint32_t vehicleConf;   // 48 in the part
    uint32_t colour;        // 52
    uint32_t speed;         // 56
    uint32_t posture;       // 60
    // Has two sources: attribute 58 gives corners that centreBox converts, attribute 4 gives a
    // centre and half sizes that readVehicleAttr doubles. Both end up with full width and height.
    int16_t vehicleBox[4];  // 64: centre x, centre y, width, height
    // Number of valid entries in widgets, cut to 8 by vehicleRecog even if the plug-in reports
    // more.
    uint32_t widgetNum;     // 72
    Widget widgets[8];      // 76
};
// ...and of a non-motor vehicle.
struct NonMotorPart {
    // personNum is cut to 4 before it is stored, so it can be used directly as the bound of
    // riders.
    uint16_t nonMotorType, personNum;
    // Four riders of 20 bytes take 80 bytes; with the 4 bytes before them and the 56 reserved ones
    // the part comes to 140, the size of VehiclePart.
    Rider riders[4];  // 36 in the part
    uint8_t reserved[56];
};
// Both halves of the union must have this size, or cabPersons and everything after it would move.
static_assert(sizeof(VehiclePart) == 140 && sizeof(NonMotorPart) == 140, "bytes 32..171");

// The object part of an alarm record, also a detection entry.
struct ObjPart {
    // These fields, rect and the direction lie before kObjAttrFrom, so copyAttrs leaves them alone
    // and they are set one by one from the object or entry at hand.
    uint32_t id, type, state;
    int16_t rect[4];            // 12: left, top, right, bottom
    // 0 undecided, 1 moving up the picture, 2 moving down. updateObj works it out over about
    // twenty frames on the tracked object, and fillAlarms copies it here for decisive to use.
    uint32_t initialDirection;  // 20
    uint32_t alarmState;        // 24: 1 alarm with a picture, 2 none
    uint32_t plateState;        // 28: 1 no plate, 3 plate read
    // There is no separate tag for the union: type tells which half applies, vehicle for 2 and 5,
    // nonMotor for 17. Both halves share the same bytes, so writing one destroys the other.
    union {
        VehiclePart vehicle;  // 32
        NonMotorPart nonMotor;
    };
    // Starts at 1 for the driver and grows by one per co-driver, so it is 1 to 4 when a driver
    // record was read and otherwise stays as it was.
    uint32_t cabPersons;                                            // 172
    int16_t driverRect[4];                                          // 176
    int16_t coDriverRect[3][4];                                     // 184
    // belt and beltValid are bit sets: bit 0 is the driver, bits 1 to 3 the co-drivers. beltValid
    // 3 with belt 1 means that two readings count and only the driver is belted. The phone and
    // smoke bytes are plain 0 or 1 for the driver.
    uint8_t beltValid, belt, phoneValid, phone, smokeValid, smoke;  // 208..213
    uint8_t attrMark;    // 214: 3 when recognised attributes are present
    // Bit set: 1 for a type 6 widget whose left edge lies right of the reference centre, 2 for one
    // at or left of it. With widgets on both sides it becomes 3.
    uint8_t widgetSide;  // 215
    // plateLong is 1 when the text came from the plug-in's long plate field and 0 when it came
    // from the 16-byte one.
    uint16_t plateType, plateColour, plateConf, plateLong;  // 216..222
    // Centre x, centre y, width, height, as in vehicleBox. A width of 0 means no usable plate to
    // updateObj.
    int16_t plateBox[4];                                    // 224
    // copyPlate clears all 64 bytes and ends the text within them, so it can be printed as a
    // string.
    char plateText[64];                                     // 232
    // Three characters without a terminator. Print it with a length limit, or through a copy with
    // a fourth zero byte.
    char country[3];                                        // 296
    // The first nine of these bytes travel with the country when updateObj takes over a plate.
    uint8_t reserved[25];
};
// The fields add up to 324 bytes: the country ends at 299 and 25 reserved bytes follow. Detection
// entries and alarm records both embed this part, so a change in size moves every later one in the
// array.
static_assert(sizeof(ObjPart) == GATE_OBJ_BYTES, "object part");
static_assert(offsetof(ObjPart, id) == GATE_OBJ_ID && offsetof(ObjPart, type) == GATE_OBJ_TYPE &&
                  offsetof(ObjPart, state) == GATE_OBJ_STATE &&
                  offsetof(ObjPart, rect) == GATE_OBJ_RECT &&
                  offsetof(ObjPart, initialDirection) == GATE_OBJ_DIRECTION &&
                  offsetof(ObjPart, alarmState) == GATE_OBJ_ALARM_STATE &&
                  offsetof(ObjPart, plateState) == GATE_OBJ_PLATE_STATE,
              "object part head");
// These offsets count from the start of the part, so each is 32 more than the offset inside
// VehiclePart; vehicleConf is 16 there and 48 here.
static_assert(offsetof(ObjPart, vehicle.vehicleId) == GATE_OBJ_VEHICLE_ID &&
                  offsetof(ObjPart, vehicle.vehicleType) == GATE_OBJ_VEHICLE_TYPE &&
                  offsetof(ObjPart, vehicle.specialType) == GATE_OBJ_SPECIAL_TYPE &&
                  offsetof(ObjPart, vehicle.logo) == GATE_OBJ_LOGO &&
                  offsetof(ObjPart, vehicle.vehicleConf) == 48 &&
                  offsetof(ObjPart, vehicle.colour) == GATE_OBJ_COLOUR &&
                  offsetof(ObjPart, vehicle.speed) == GATE_OBJ_SPEED &&
                  offsetof(ObjPart, vehicle.posture) == GATE_OBJ_POSTURE &&
                  offsetof(ObjPart, vehicle.vehicleBox) == GATE_OBJ_VEHICLE_BOX &&
                  offsetof(ObjPart, vehicle.widgetNum) == GATE_OBJ_WIDGETS &&
                  offsetof(ObjPart, vehicle.widgets) == 76,
              "vehicle attributes");
static_assert(offsetof(ObjPart, nonMotor.nonMotorType) == 32 &&
                  offsetof(ObjPart, nonMotor.personNum) == 34 &&
                  offsetof(ObjPart, nonMotor.riders) == 36,
              "non-motor attributes");
static_assert(offsetof(ObjPart, cabPersons) == GATE_OBJ_CAB_PERSONS &&
                  offsetof(ObjPart, driverRect) == 176 && offsetof(ObjPart, coDriverRect) == 184 &&
                  offsetof(ObjPart, beltValid) == GATE_OBJ_BELT_VALID &&
                  offsetof(ObjPart, belt) == GATE_OBJ_BELT &&
                  offsetof(ObjPart, phoneValid) == 210 && offsetof(ObjPart, smoke) == 213 &&
                  offsetof(ObjPart, attrMark) == GATE_OBJ_ATTR_MARK &&
                  offsetof(ObjPart, widgetSide) == 215,
              "cab attributes");
// The plate fields lie behind the union and hold for whichever half is in use.
static_assert(offsetof(ObjPart, plateType) == GATE_OBJ_PLATE_TYPE &&
                  offsetof(ObjPart, plateColour) == GATE_OBJ_PLATE_COLOUR &&
                  offsetof(ObjPart, plateConf) == GATE_OBJ_PLATE_CONF &&
                  offsetof(ObjPart, plateLong) == GATE_OBJ_PLATE_LONG &&
                  offsetof(ObjPart, plateBox) == GATE_OBJ_PLATE_BOX &&
                  offsetof(ObjPart, plateText) == GATE_OBJ_PLATE_TEXT &&
                  offsetof(ObjPart, country) == GATE_OBJ_COUNTRY,
              "plate attributes");
// The part a detection entry carries across frames in its object: from the plate state on.
constexpr size_t kObjAttrFrom = offsetof(ObjPart, plateState);

// One alarm for one object in one picture: 24 bytes of head and the 324-byte part make 348. An
// alert that names two objects yields two of these with the same rule.
struct AlarmRec {
    uint32_t ruleId, ruleType;
    uint32_t objectAlarm;   // 1 for an object alarm, 0 for a jam or the idle record
    uint32_t indexInGroup;  // 12: this picture's number in the alarm's group, 0 without
    uint32_t indexReverse;  // 16: the alert's picture index, counting down
    uint32_t state;         // 20: GATE_STATE_ALARM, GATE_STATE_IDLE
    ObjPart obj;            // 24
};
// The size is also the step by which dataLen grows and by which GATE_convRecogTarget turns an
// address into an index.
static_assert(sizeof(AlarmRec) == GATE_ALARM_BYTES, "alarm record");
static_assert(offsetof(AlarmRec, indexInGroup) == 12 && offsetof(AlarmRec, indexReverse) == 16 &&
                  offsetof(AlarmRec, state) == 20 && offsetof(AlarmRec, obj) == 24,
              "alarm record fields");

// One lane's traffic figures. laneId comes from the scene table, the rest from the plug-in's
// LaneFlowEntry, whose fields stand in another order, so laneFlow copies them one by one.
struct LaneFlow {
    uint32_t laneId, isHaveVehicle, vehicleNum, vehicleId, speed, timeDist;
    float spaceDist;  // 24
    uint32_t spaceOccRatio, queueLen;
};
static_assert(sizeof(LaneFlow) == 36 && offsetof(LaneFlow, spaceDist) == 24, "lane-flow record");

// The detection buffer and the result head both hold this type, which lets coreConvert hand the
// lane flow on with one copy. Its size is 4 + 4 * 36 = 148 bytes.
struct FlowBlock {
    // 0 means that no lane-flow attribute was read for this frame; coreConvert then leaves the
    // block in the result head untouched.
    uint32_t laneNum;
    LaneFlow lanes[GATE_LANES_MAX];
};
static_assert(sizeof(FlowBlock) == GATE_FLOW_BYTES, "lane-flow block");

// Comes first in every result record: 24 bytes of counters and the 148-byte flow block put the
// first alarm at byte 172.
struct ResultHead {
    // Two alarms and a track section with three entries give 2 * 348 + 32 + 3 * 36 = 836.
    uint32_t dataLen;   // after this head: alarm records, then the track section
    // Already counted in dataLen, so the track section starts at dataLen - trackLen behind the
    // head.
    uint32_t trackLen;  // 4
    // Also counts the idle record, which stands in when a frame has neither alarms nor detections.
    uint32_t alarmNum;  // 8
    uint32_t timeMs;    // 12
    uint32_t frmSeq;    // 16
    uint32_t filled;    // 20
    FlowBlock flow;     // 24
};
static_assert(sizeof(ResultHead) == GATE_HEAD_BYTES && offsetof(ResultHead, alarmNum) == 8 &&
                  offsetof(ResultHead, timeMs) == 12 && offsetof(ResultHead, frmSeq) == 16 &&
                  offsetof(ResultHead, flow) == GATE_FLOW_OFFSET,
              "result head");

// The track section: a head, then one entry per detection entry.
struct TrackHead {
    // The value is taken from the variant, so a reader can tell which workflow wrote the section.
    uint8_t tag;  // 'B' gate, 'C' electronic police
    uint8_t reserved0;
    // 100 entries, the most fillTrack writes, give 32 + 100 * 36 = 3632, which fits in 16 bits;
    // the count fits in its byte as well.
    uint16_t length;  // 2: head and entries
    uint8_t count;    // 4
    uint8_t reserved1[27];
};
// One object in 36 bytes. The fields lie on their natural boundaries, so the compiler adds no
// padding and entries can be addressed as a plain array.
struct TrackEntry {
    uint32_t word0;  // 0
    uint8_t one;     // 4: 1
    uint8_t reserved0[3];
    // One byte wide, so fillTrack keeps just the low 8 bits of an object type.
    uint8_t type;  // 8: the object type, 2 written as 16
    uint8_t reserved1;
    uint16_t word10;  // 28
    uint32_t id;      // 12
    uint8_t state;    // 16
    uint8_t reserved2[3];
    uint8_t mark[5];  // 20: 0x84, 0x10, 0, 1, 0
    uint8_t reserved3[3];
    // Each value is a 13-bit picture coordinate shifted left by 3, see space8192. The sizes are
    // halves here, unlike the full sizes in ObjPart.
    uint16_t box[4];  // 28: centre x, centre y, half width, half height in the 8192 space
};
static_assert(sizeof(TrackHead) == GATE_TRACK_HEAD && offsetof(TrackHead, length) == 2 &&
                  offsetof(TrackHead, count) == 4,
              "track head");
static_assert(sizeof(TrackEntry) == GATE_TRACK_ENTRY && offsetof(TrackEntry, type) == 8 &&
                  offsetof(TrackEntry, word10) == 10 && offsetof(TrackEntry, id) == 12 &&
                  offsetof(TrackEntry, state) == 16 && offsetof(TrackEntry, mark) == 20 &&
                  offsetof(TrackEntry, box) == 28,
              "track entry");

// The whole record as it lies in a slot's result bytes. It holds no pointers, so it can be handed
// on as plain bytes.
struct ResultRec {
    ResultHead head;
    // Two views of the same bytes: alarms to index the records, data to reach the track section,
    // which begins right after the last used alarm and so has no fixed offset.
    union {
        AlarmRec alarms[GATE_ALARMS_MAX];
        uint8_t data[GATE_RESULT_BYTES - GATE_HEAD_BYTES];  // alarms, then the track section
    };
};
// 172 is the size of ResultHead; it shows that the union starts without padding.
static_assert(sizeof(ResultRec) == GATE_RESULT_BYTES && offsetof(ResultRec, alarms) == 172,
              "result record");

// ---- the detection buffer -----------------------------------------------------------------------
struct DetBuf {
    uint8_t reserved[8];
    // Number of kept entries from the start of the array. What lies behind them may be left over
    // from an object that was not kept and must not be read.
    uint32_t count;                  // 8
    ObjPart entries[GATE_OBJS_MAX];  // 12
    FlowBlock flow;
};
// 12 + 100 * 324 + 148 = 32560, so the flow block follows the last entry directly.
static_assert(sizeof(DetBuf) == 32560 && offsetof(DetBuf, entries) == 12 &&
                  offsetof(DetBuf, flow) == 12 + GATE_OBJS_MAX * GATE_OBJ_BYTES,
              "detection buffer");

// ---- command bodies -----------------------------------------------------------------------------
struct SceneLine {
    // Two end points in 8 bytes. LaneEntry, SceneBody and SceneInfo are made up of these, so the
    // size enters all their offsets.
    int16_t x1, y1, x2, y2;
};

// One configured lane, 56 bytes. fillDetections builds the lane's polygon from left and right, so
// both lines are expected to run in the same direction.
struct LaneEntry {
    uint8_t laneNumber, type, leftKind, rightKind;
    SceneLine left, right, pre, detect, post, stop;  // 4 .. 51
    uint8_t directionMask, mode;                     // 52, 53
    uint8_t reserved[2];
};
static_assert(sizeof(LaneEntry) == GATE_LANE_BYTES && offsetof(LaneEntry, left) == 4 &&
                  offsetof(LaneEntry, right) == 12 && offsetof(LaneEntry, pre) == 20 &&
                  offsetof(LaneEntry, detect) == 28 && offsetof(LaneEntry, post) == 36 &&
                  offsetof(LaneEntry, stop) == 44 && offsetof(LaneEntry, directionMask) == 52,
              "lane entry");

// Differs from the limits of SceneInfo by the leading laneId: there the same five speeds start at
// byte 0, so an entry cannot be copied across as a block.
struct SpeedLimit {
    uint8_t laneId, maxSpeed, minSpeed, speedLimitforsize, bigCarMaxSpeed, bigCarMinSpeed;
    uint8_t reserved[2];
};

// 4 bytes of count and 30 points of 4 bytes make 124. The same type stands in SceneBody and
// SceneInfo, so a region can be copied whole.
typedef uint8_t RegionRec[124];  // point count and up to 30 points, passed on unchanged

// "ISCE"
struct SceneBody {
    // Comes from outside the core, so its users also hold it against GATE_LANES_MAX before they
    // index lanes.
    uint16_t numOfLane;
    uint16_t reserved0;
    uint32_t chnChar;  // 4
    uint8_t reserved1[12];
    char country[4];                            // 20
    // Four lanes of 56 bytes reach from 24 to 248, where the boundaries begin.
    LaneEntry lanes[GATE_LANES_MAX];            // 24
    SceneLine leftBoundary;                     // 248
    SceneLine rightBoundary;                    // 256
    uint32_t regionNum;                         // 264
    // Four regions of 124 bytes reach from 268 to 764, where the speed limits begin.
    RegionRec regions[GATE_SCENE_REGIONS_MAX];  // 268
    SpeedLimit limits[GATE_LANES_MAX];          // 764
    // 16 bits wide here but 32 bits in SceneInfo, so each value has to be converted one by one.
    int16_t valueA, valueB, valueC, valueD;     // 796
    uint32_t valueE, valueF, valueG;            // 804, 808, 812
    uint8_t reserved2[4];
};
static_assert(sizeof(SceneBody) == GATE_ISCE_BYTES && offsetof(SceneBody, country) == 20 &&
                  offsetof(SceneBody, lanes) == 24 && offsetof(SceneBody, leftBoundary) == 248 &&
                  offsetof(SceneBody, regionNum) == 264 && offsetof(SceneBody, regions) == 268 &&
                  offsetof(SceneBody, limits) == 764 && offsetof(SceneBody, valueA) == 796 &&
                  offsetof(SceneBody, valueE) == 804 && offsetof(SceneBody, valueG) == 812,
              "scene body");

// "ISET": a rule entry's parameters by rule type (from entry byte 8)
struct UturnParams {  // 6
    // Stands at entry byte 8, with the points from byte 12. The array has room for 30 points, and
    // nothing in the layout keeps this number below that.
    uint32_t pointNum;
    int16_t points[GATE_UTURN_POINTS_MAX][2];
};
// The names of these fields count from the start of the rule entry: byte8 is the first byte of
// this struct.
struct SpeedParams {  // 15, 16
    uint8_t byte8, byte9, byte10;
};
struct PedestrianParams {  // 17
    uint16_t word8, word10;
    uint8_t bytes12[4], bytes16[4];
};
// coreRecognised reads this part as raw bytes from params + 2, where typeNum stands, with the list
// right behind it. Moving typeNum or types would have to be matched there.
struct TruckParams {  // 22: the truck types whose vehicles keep the alarm
    uint16_t word8;
    uint16_t typeNum;  // 10
    uint16_t types[(GATE_RULE_BYTES - 12) / 2];
};
struct JamParams {  // 23
    uint16_t word8, word10;
    uint8_t byte12, byte13;
};
// One rule in the table. coreRule finds it by ruleId, and ruleType selects the member of the union
// and the snapshot entry that belongs to it.
struct RuleEntry {
    uint8_t enable, ruleId, ruleType, laneId, region, param5, reserved, region7;
    union {  // 8
        // The raw view sets the size of the union to the rest of the entry, so the shorter
        // parameter structs need no filling of their own.
        uint8_t params[GATE_RULE_BYTES - 8];
        UturnParams uturn;
        SpeedParams speed;
        PedestrianParams pedestrian;
        TruckParams trucks;
        JamParams jam;
    };
};
// The parameter structs start at entry byte 8, so an offset of 4 inside them shows up as 12 here.
static_assert(offsetof(RuleEntry, params) == 8 && offsetof(RuleEntry, trucks.typeNum) == 10 &&
                  offsetof(RuleEntry, trucks.types) == 12 &&
                  offsetof(RuleEntry, pedestrian.bytes12) == 12 &&
                  offsetof(RuleEntry, pedestrian.bytes16) == 16 &&
                  offsetof(RuleEntry, jam.byte12) == 12 && offsetof(RuleEntry, uturn.points) == 12,
              "rule entry parameters");
// rulesTotal is taken over as received; coreRule cuts it to GATE_RULES_MAX before it walks the
// table.
struct RulesBody {
    uint32_t rulesTotal;
    RuleEntry rules[GATE_RULES_MAX];
};
static_assert(sizeof(RuleEntry) == GATE_RULE_BYTES && sizeof(RulesBody) == GATE_ISET_BYTES,
              "rule table");

// "SHOT"
struct ShotEntry {
    // The total against which fillAlarms checks an alert's picture index and from which setPicture
    // works out the picture's number in its group.
    uint32_t count;  // pictures of one alarm
    // Ten intervals of 4 bytes put snapType at 44; ten snap types and one reserved byte put
    // scalerNum at 55.
    uint32_t interval[GATE_SHOTS_PER_ENTRY];
    uint8_t snapType[GATE_SHOTS_PER_ENTRY];  // 44
    uint8_t reserved0;
    // coreShot looks an entry up by ruleType and returns the first match, so a second entry of the
    // same type is not reached.
    uint8_t scalerNum, scalerDen, ruleId, ruleType;  // 55 .. 58
    uint8_t reserved1;
};
// A total of 0 is a case of its own: a variant with defaultShot then gets a default first entry
// written by coreShot.
struct ShotTable {
    uint32_t snapShotTotal;
    ShotEntry entries[GATE_RULES_MAX];
};
static_assert(sizeof(ShotEntry) == GATE_SHOT_ENTRY_BYTES && offsetof(ShotEntry, snapType) == 44 &&
                  offsetof(ShotEntry, scalerNum) == 55 && offsetof(ShotEntry, ruleType) == 58,
              "snapshot entry");
static_assert(sizeof(ShotTable) == GATE_SHOT_BYTES, "snapshot table");

// "ISCN": the module values in the body's order
struct ModuleBody {
    // The order is A, C, B, D, while ModuleRec holds A, B, C, D in 32 bits. They must be assigned
    // by name, since a block copy would swap the middle two.
    int16_t sizeA, sizeC, sizeB, sizeD;
    int16_t rect[4];  // 8
    uint16_t moduleFlags;
    uint8_t ruleMode, byte161;  // 18, 19
};
static_assert(sizeof(ModuleBody) == 20 && offsetof(ModuleBody, moduleFlags) == 16, "module body");

// ---- the records sent to the plug-in ------------------------------------------------------------
// The module record (command code 3).
struct ModuleRec {
    uint32_t byteSize, code;  // 420, 3
    int16_t rect[4];          // 8
    uint8_t reserved0[124];
    uint32_t word140;                    // 1
    // Signed and 32 bits wide, so a negative 16-bit value from ModuleBody keeps its sign when it
    // is assigned.
    int32_t sizeA, sizeB, sizeC, sizeD;  // 144 .. 156
    uint8_t ruleMode;                    // 160: 1 makes every rule's mode word 2
    uint8_t byte161;
    // dropped tests bit 3 with the mask 0x8 for each alarm object, so a new value takes effect
    // with the next converted result.
    uint16_t moduleFlags;  // 162: bit 3 non-motor vehicles disabled
    uint32_t word164;
    uint8_t reserved1[32];
    uint16_t word200, word202;
    uint32_t word204;
    uint8_t reserved2[212];
};
// The offsets are pinned one by one because most of the record is reserved space, where a wrong
// filler length would otherwise go unnoticed.
static_assert(sizeof(ModuleRec) == 420 && offsetof(ModuleRec, word140) == 140 &&
                  offsetof(ModuleRec, ruleMode) == 160 && offsetof(ModuleRec, moduleFlags) == 162 &&
                  offsetof(ModuleRec, word164) == 164 && offsetof(ModuleRec, word200) == 200 &&
                  offsetof(ModuleRec, word204) == 204,
              "module record");

// The scene-information record of UpdateSceneInfo.
struct SceneInfo {
    uint32_t byteSize, one;  // 2980, 1
    uint32_t reserved0;
    uint32_t valueG;                          // 12
    uint32_t laneNum;                         // 16
    // Four lanes share five lines: entry i is the left line of lane i, and the fifth closes the
    // last lane on the right.
    SceneLine laneLines[GATE_LANES_MAX + 1];  // 20: left lines, then the last lane's right line
    int32_t valueA;                           // 60
    uint32_t word64;
    uint32_t word68;                         // 68: 180 when the first lane's mode is 0
    uint8_t laneMarks[GATE_LANES_MAX];       // 72
    uint32_t laneFlags[GATE_LANES_MAX + 1];  // 76
    SceneLine stopLines[GATE_LANES_MAX];     // 96
    uint8_t reserved1[804];
    // The order from here is B, C, E, D, F, with G at byte 12 and A at byte 60, so the run of
    // values in SceneBody cannot be copied as one block.
    int32_t valueB, valueC;  // 932, 936
    uint32_t valueE;         // 940
    int32_t valueD;          // 944
    uint32_t valueF;         // 948
    uint32_t reserved2;
    SceneLine leftBoundary, rightBoundary;  // 956, 964
    // Gathers three of the lane's lines; its left line stands in laneLines and its stop line in
    // stopLines.
    struct {
        SceneLine pre, detect, post;
    } laneMore[GATE_LANES_MAX];  // 972
    uint8_t reserved3[36];
    struct {
        uint8_t maxSpeed, minSpeed, speedLimitforsize, bigCarMaxSpeed, bigCarMinSpeed;
        uint8_t reserved[3];
    } limits[GATE_LANES_MAX];                   // 1104
    uint32_t regionNum;                         // 1136
    RegionRec regions[GATE_SCENE_REGIONS_MAX];  // 1140
    // The regions end at 1140 + 4 * 124 = 1636; the rest fills the record up to 2980.
    uint8_t reserved4[2980 - 1636];
};
static_assert(sizeof(SceneInfo) == 2980 && offsetof(SceneInfo, laneLines) == 20 &&
                  offsetof(SceneInfo, valueA) == 60 && offsetof(SceneInfo, word68) == 68 &&
                  offsetof(SceneInfo, laneMarks) == 72 && offsetof(SceneInfo, laneFlags) == 76 &&
                  offsetof(SceneInfo, stopLines) == 96 && offsetof(SceneInfo, valueB) == 932 &&
                  offsetof(SceneInfo, valueD) == 944 && offsetof(SceneInfo, valueF) == 948 &&
                  offsetof(SceneInfo, leftBoundary) == 956 &&
                  offsetof(SceneInfo, rightBoundary) == 964 &&
                  offsetof(SceneInfo, laneMore) == 972 && offsetof(SceneInfo, limits) == 1104 &&
                  offsetof(SceneInfo, regionNum) == 1136 && offsetof(SceneInfo, regions) == 1140,
              "scene-information record");

// A rule's region record.
struct RuleRegion {
    uint32_t byteSize;  // 72
    // One bit per lane: logic lane 0 gives 1, logic lane 2 gives 4.
    uint32_t laneMask;  // 1 << logic lane
    uint32_t region;    // the entry's region byte
    uint32_t reserved0;
    uint8_t region7;  // 16
    uint8_t reserved1[55];
};
static_assert(sizeof(RuleRegion) == 72 && offsetof(RuleRegion, region7) == 16, "rule region");

// A rule's function record (256 bytes), by rule type: its head, then the type's fields.
struct FuncHead {
    // Tells how much of the 256-byte FuncRec counts, so it has to match the rule type that filled
    // the record.
    uint32_t byteSize;  // 128, 256 for rule type 6
    uint32_t funcType;  // 0x80000 | the type's code
};
// The smallest of the function records, 20 bytes. What param and mode hold depends on the rule
// type, so a reader needs the head first.
struct FuncShots {  // 7, 8, 9, 19, 21, 22: param at 12; 10..14, 20: mode at 12; 13: count only
    FuncHead head;
    uint32_t count;  // 8: the snapshot entry's count
    uint32_t param;  // 12
    uint32_t mode;   // 16
};
struct FuncStop {  // 5
    FuncHead head;
    uint32_t flags;  // 8
    uint32_t count;  // 12
};
// 30 points of 4 bytes reach from 16 to 136, where mode stands. This is why the type does not fit
// the 128 bytes of the others.
struct FuncUturn {  // 6
    FuncHead head;
    uint32_t count, pointNum;                  // 8, 12
    int16_t points[GATE_UTURN_POINTS_MAX][2];  // 16
    uint32_t mode;                             // 136
};
struct FuncSpeed {  // 15, 16
    FuncHead head;
    uint32_t limit;  // 8
    uint32_t count;  // 12
    uint16_t word16, word18;
    uint32_t mode;  // 20
};
struct FuncPedestrian {  // 17
    FuncHead head;
    uint32_t count;                   // 8
    uint16_t words12[4], words20[4];  // 12, 20
    uint16_t word28, reserved0, word32, reserved1;
    uint32_t reserved2;
    uint32_t word40;  // 40: 1 for the electronic police
    uint32_t reserved3[2];
    uint32_t mode;  // 52
};
struct FuncJam {  // 23
    FuncHead head;
    uint32_t word8, word12, count, word20, word24;
};
// All variants start with FuncHead, so the head can be read through any member. bytes fixes the
// size at 256 whichever member is used, which also covers clearing it whole.
union FuncRec {
    FuncHead head;
    FuncShots shots;
    FuncStop stop;
    FuncUturn uturn;
    FuncSpeed speed;
    FuncPedestrian pedestrian;
    FuncJam jam;
    uint8_t bytes[256];
};
// The asserts cover the fields that follow arrays or 16-bit pairs, where an edit would most easily
// shift something.
static_assert(sizeof(FuncRec) == 256 && offsetof(FuncUturn, mode) == 136 &&
                  offsetof(FuncSpeed, word16) == 16 && offsetof(FuncSpeed, mode) == 20 &&
                  offsetof(FuncPedestrian, word28) == 28 &&
                  offsetof(FuncPedestrian, word32) == 32 &&
                  offsetof(FuncPedestrian, word40) == 40 && offsetof(FuncPedestrian, mode) == 52 &&
                  offsetof(FuncJam, count) == 16 && offsetof(FuncJam, word24) == 24,
              "function records");

// Command records of UpdateAlgorithmInfo: the country area (0x2027) and the channel character
// (0x2013).
struct AreaCmd {
    zvivs_vds_algorithm_t head;
    uint32_t area;  // 8
    uint8_t reserved[116];
};
struct ChnCharCmd {
    zvivs_vds_algorithm_t head;
    uint32_t reserved0;
    uint32_t chnChar;  // 12
    uint8_t reserved1[48];
};
// The sizes also pin the command head at 8 bytes, since 8 + 4 + 116 = 128 and 8 + 4 + 4 + 48 = 64.
static_assert(sizeof(AreaCmd) == 128 && sizeof(ChnCharCmd) == 64 &&
                  offsetof(ChnCharCmd, chnChar) == 12,
              "command records");

// "SCAL": the calibration values and up to two lines with their lengths
struct CalLine {
    // The line is 8 bytes and its length 4. With 12 bytes per entry, line1 ends at 144 and
    // reserved1 moves line2 to 148.
    int16_t line[4];
    uint32_t length;
};
struct CalBody {
    uint8_t values[124];  // go to the calibration record unchanged
    uint32_t lineNum;     // 124
    uint32_t reserved0;
    CalLine line1;  // 132
    uint32_t reserved1;
    CalLine line2;  // 148
};
static_assert(sizeof(CalBody) == GATE_SCAL_BYTES && offsetof(CalBody, line1) == 132 &&
                  offsetof(CalBody, line2) == 148,
              "calibration body");

// ---- the traffic plug-in's attributes read ------------------------------------------------------
struct AttrHead {
    // Every attribute starts with these two words. A reader tests attrType through
    // zvivs_obj_attr_t first and then casts to the matching struct.
    uint32_t byteSize, attrType;
};
// 4: vehicle
struct VehicleAttr {
    AttrHead head;
    uint32_t reserved0;
    uint32_t vehicleId;      // 12
    // Half sizes, like plateHalf: a half width of 50 stands for a box 100 wide. readVehicleAttr
    // doubles them for ObjPart.
    int16_t vehicleHalf[4];  // 16: centre x, centre y, half width, half height
    int16_t plateHalf[4];    // 24
    uint32_t plateType;      // 32
    uint32_t plateColour;    // 36
    // The terminator is not relied on: copyPlate stops at the end of the field and cuts the text
    // if none is found.
    char plateText[16];      // 40
    char plateLong[64];      // 56: used when its first word is not 0
    uint8_t reserved1[16];
    uint32_t speed;  // 136
    uint8_t reserved2[4];
    uint8_t plateConf;     // 144
    // Starts at the odd offset 145 and ends at 148, just where the next 32-bit field may stand, so
    // no padding arises.
    char country[3];       // 145
    uint32_t vehicleType;  // 148
    uint32_t vehicleConf;  // 152
};
// a lane entry of the lane-flow attribute
struct LaneFlowEntry {
    uint32_t speed;
    uint8_t reserved0[16];
    // 0 stands for no vehicle; laneFlow derives vehicleNum from it.
    uint32_t vehicleId;       // 20
    uint32_t timeDist;        // 24
    uint32_t vehiclePresent;  // 28
    uint32_t spaceOccRatio;   // 32
    uint32_t queueLen;        // 36
    float spaceDist;          // 40
    uint8_t reserved1[124];
};
// 34: lane flow; laneNum lane entries follow it
struct LaneFlowAttr {
    // 12 bytes long, so the address right behind this head is the first LaneFlowEntry.
    AttrHead head;
    uint32_t laneNum;  // 8
};
// 53: plate (read for the log only)
struct PlateAttr {
    AttrHead head;
    char text[80];         // 8
    char country[4];       // 88
    // Corners, unlike the plate's centre and half sizes in VehicleAttr. logPlateAttr skips a plate
    // whose left and right are equal.
    int16_t rect[4];       // 92
    uint32_t plateType;    // 100
    uint32_t plateColour;  // 104
    uint32_t plateConf;    // 108
};
static_assert(offsetof(PlateAttr, country) == 88 && offsetof(PlateAttr, rect) == 92 &&
                  offsetof(PlateAttr, plateConf) == 108,
              "plate attribute layout");
// 58: vehicle box
struct VehicleBoxAttr {
    // The corners are turned into centre and size by centreBox before they are stored as
    // vehicleBox.
    AttrHead head;
    uint8_t reserved[8];
    int16_t rect[4];  // 16
};
// 51: vehicle recognition and the records it points to
struct MakeRec {
    // The values picked from this record are 32 bits wide and are stored in ObjPart with their low
    // 16 bits.
    uint8_t reserved0[12];
    uint32_t logo;  // 12
    uint8_t reserved1[20];
    uint32_t series;  // 36
    uint8_t reserved2[20];
    uint32_t year;  // 60
    uint8_t reserved3[20];
    uint32_t vehicleType;  // 84
    uint8_t reserved4[44];
    uint32_t specialType;  // 132
};
struct DriverRec {
    uint8_t reserved0[8];
    int16_t rect[4];                            // 8
    // The belt value alone does not say whether it counts: for the driver that is told by the
    // flags in VehicleRecogAttr, for a co-driver by a confidence above 50.
    uint32_t belt, beltConf, phone, phoneConf;  // 16 .. 28
    uint32_t smoke, smokeConf;                  // 32, 36
    // May exceed the three places in the arrays below, so vehicleRecog cuts it to 3 before it
    // indexes them.
    uint32_t coDriverNum;                       // 40
    int16_t coDriverRect[3][4];                 // 44
    uint32_t coDriverBelt[3];                   // 68
    uint32_t coDriverBeltConf[3];               // 80
};
struct ColourRec {
    uint8_t reserved[8];
    uint32_t colour;  // 8
};
// vehicleRecog uses the middle of left and right as the line that parts the two sides of the
// windscreen widgets.
struct RefBox {
    uint8_t reserved[8];
    int32_t left, right;  // 8, 12
};
struct WidgetRec {
    uint8_t reserved0[8];
    int16_t rect[4];  // 8
    uint32_t type;    // 16
    uint8_t reserved1[108];
};
// Holds real pointers to the other records, so the offsets hold for 64-bit builds only, and the
// pointed-to records are valid no longer than the plug-in's result. What is needed is copied out
// before ReleaseResults.
struct VehicleRecogAttr {
    AttrHead head;
    // The meaning of bit 0x20 depends on the variant: driver data where driverAttrs is set,
    // widgets elsewhere.
    uint32_t flags;            // 8
    uint32_t widgetNum;        // 12
    const WidgetRec* widgets;  // 16
    const MakeRec* make;       // 24
    uint8_t reserved0[8];
    const DriverRec* driver;  // 40
    const ColourRec* colour;  // 48
    const RefBox* ref;        // 56
    uint8_t reserved1[12];
    uint32_t posture;  // 76
    uint8_t reserved2[48];
    uint32_t postureConf;  // 128
};
static_assert(offsetof(VehicleRecogAttr, postureConf) == 128, "posture confidence at 128");
// 52: non-motor recognition
struct PersonAttrs {
    uint8_t reserved0[8];
    // Tells which of the values below were recognised: 0x80 the hat type, 0x200 the coat type, 0x8
    // the coat colour.
    uint32_t flags;  // 8
    uint8_t reserved1[156];
    uint32_t hatType;  // 168
    uint8_t reserved2[48];
    uint32_t coatType;  // 220
    uint8_t reserved3[100];
    uint32_t coatColour;  // 324
};
struct PersonRec {
    uint8_t reserved0[8];
    uint32_t personValid, faceValid;  // 8, 12
    int16_t rect[4];                  // 16
    // May be null for a valid person; nonMotorRecog then keeps the rectangle and leaves the
    // clothing unset.
    const PersonAttrs* attrs;         // 24
    uint8_t reserved1[96];
};
struct NonMotorRecogAttr {
    AttrHead head;
    uint8_t reserved0[52];
    uint32_t vehicleTypeNum;  // 60
    uint32_t nonMotorType;    // 64
    uint8_t reserved1[44];
    // Used as the length of persons after a cut to 4; personAttrNum goes to the log only.
    uint32_t personNum;        // 112
    uint32_t personAttrNum;    // 116
    const PersonRec* persons;  // 120
};
static_assert(offsetof(VehicleAttr, vehicleId) == 12 && offsetof(VehicleAttr, vehicleHalf) == 16 &&
                  offsetof(VehicleAttr, plateHalf) == 24 &&
                  offsetof(VehicleAttr, plateType) == 32 &&
                  offsetof(VehicleAttr, plateText) == 40 &&
                  offsetof(VehicleAttr, plateLong) == 56 && offsetof(VehicleAttr, speed) == 136 &&
                  offsetof(VehicleAttr, plateConf) == 144 &&
                  offsetof(VehicleAttr, country) == 145 &&
                  offsetof(VehicleAttr, vehicleType) == 148 &&
                  offsetof(VehicleAttr, vehicleConf) == 152,
              "vehicle attribute");
static_assert(sizeof(LaneFlowEntry) == 168 && offsetof(LaneFlowEntry, vehicleId) == 20 &&
                  offsetof(LaneFlowEntry, spaceDist) == 40 && sizeof(LaneFlowAttr) == 12,
              "lane-flow attribute");
static_assert(offsetof(VehicleBoxAttr, rect) == 16, "vehicle box attribute");
static_assert(offsetof(MakeRec, logo) == 12 && offsetof(MakeRec, series) == 36 &&
                  offsetof(MakeRec, year) == 60 && offsetof(MakeRec, vehicleType) == 84 &&
                  offsetof(MakeRec, specialType) == 132,
              "make record");
static_assert(offsetof(DriverRec, belt) == 16 && offsetof(DriverRec, smokeConf) == 36 &&
                  offsetof(DriverRec, coDriverNum) == 40 &&
                  offsetof(DriverRec, coDriverRect) == 44 &&
                  offsetof(DriverRec, coDriverBelt) == 68 &&
                  offsetof(DriverRec, coDriverBeltConf) == 80,
              "driver record");
// widgets is walked as an array, so the element size matters as much as the offsets: at any other
// size than 128 the second widget would be read from the wrong place.
static_assert(sizeof(WidgetRec) == 128 && offsetof(WidgetRec, type) == 16, "widget record");
static_assert(offsetof(VehicleRecogAttr, widgets) == 16 && offsetof(VehicleRecogAttr, make) == 24 &&
                  offsetof(VehicleRecogAttr, driver) == 40 &&
                  offsetof(VehicleRecogAttr, colour) == 48 &&
                  offsetof(VehicleRecogAttr, ref) == 56 &&
                  offsetof(VehicleRecogAttr, posture) == 76,
              "vehicle recognition attribute");
// PersonRec is an array element too, hence its full size; PersonAttrs is reached by pointer and
// needs its offsets alone.
static_assert(sizeof(PersonRec) == 128 && offsetof(PersonRec, attrs) == 24 &&
                  offsetof(PersonAttrs, hatType) == 168 && offsetof(PersonAttrs, coatType) == 220 &&
                  offsetof(PersonAttrs, coatColour) == 324,
              "person records");
static_assert(offsetof(NonMotorRecogAttr, nonMotorType) == 64 &&
                  offsetof(NonMotorRecogAttr, personNum) == 112 &&
                  offsetof(NonMotorRecogAttr, persons) == 120,
              "non-motor recognition attribute");
// Each record read whole is as long as the plug-in makes it: a shorter one would be read past.
static_assert(sizeof(VehicleAttr) == ZVVT_VEHICLE_BYTES &&
                  sizeof(LaneFlowAttr) == ZVVT_LANE_FLOW_BYTES &&
                  sizeof(LaneFlowEntry) == ZVVT_LANE_ENTRY_BYTES &&
                  sizeof(PlateAttr) == ZVVT_PLATE_BYTES &&
                  sizeof(VehicleBoxAttr) == ZVVT_VEHICLE_BOX_BYTES,
              "the main handle's attributes");
static_assert(sizeof(VehicleRecogAttr) == ZVVT_RECOG_VEHICLE_BYTES &&
                  sizeof(WidgetRec) == ZVVT_RECOG_WIDGET_BYTES &&
                  sizeof(MakeRec) == ZVVT_RECOG_MAKE_BYTES &&
                  sizeof(DriverRec) == ZVVT_RECOG_DRIVER_BYTES &&
                  sizeof(ColourRec) == ZVVT_RECOG_COLOUR_BYTES &&
                  sizeof(RefBox) == ZVVT_RECOG_REF_BYTES &&
                  sizeof(NonMotorRecogAttr) == ZVVT_RECOG_NONMOTOR_BYTES &&
                  sizeof(PersonRec) == ZVVT_RECOG_PERSON_BYTES &&
                  sizeof(PersonAttrs) == ZVVT_RECOG_PERSON_ATTRS_BYTES,
              "the extension handle's attributes and their records");

// ---- the per-frame configuration of a picture -------------------------------------------------
// The mode block and the object to recognise that the per-frame record points to.
struct ModeBlock {
    uint32_t byteSize;      // 64
    // The variant's modeWordAt, compared with the offset of word8, decides in fillImage which of
    // the two is set; the other stays 0.
    uint32_t word4, word8;  // one of them 6, by the variant
    uint32_t reserved0;
    uint32_t jiffies;  // 16
    uint32_t mode;     // 20: 15 recognition, else the variant's detection mode
    uint8_t reserved1[40];
};
// Present in every FrameCfg but filled for the recognition stage alone; ext_obj_nr in the head is
// 0 for detection.
struct RecogObj {
    uint32_t byteSize;  // 1152
    uint32_t reserved0;
    uint32_t type;    // 8
    int16_t rect[4];  // 12
    uint8_t reserved1[1132];
};
// Kept in the slot next to the image that points to it, because the head holds pointers into this
// same struct. Copying it elsewhere would leave them pointing at the old place.
struct FrameCfg {
    zvivs_vds_per_frame_cfg_t head;  // radar: the mode block, ext_objs: the object
    ModeBlock mode;                  // 128
    RecogObj obj;                    // 192
};
static_assert(sizeof(ModeBlock) == 64 && offsetof(ModeBlock, word4) == 4 &&
                  offsetof(ModeBlock, word8) == 8 && offsetof(ModeBlock, jiffies) == 16 &&
                  offsetof(ModeBlock, mode) == 20,
              "mode block");
static_assert(sizeof(RecogObj) == 1152 && offsetof(RecogObj, type) == 8 &&
                  offsetof(RecogObj, rect) == 12,
              "object to recognise");
// 128 bytes of head, 64 of mode block and 1152 of object make 1344. The pointer offsets in the
// head are pinned too, since fillImage writes through them.
static_assert(sizeof(FrameCfg) == 1344 && offsetof(FrameCfg, mode) == 128 &&
                  offsetof(FrameCfg, obj) == 192 &&
                  offsetof(zvivs_vds_per_frame_cfg_t, radar) == 16 &&
                  offsetof(zvivs_vds_per_frame_cfg_t, ext_objs) == 24 &&
                  offsetof(zvivs_vds_per_frame_cfg_t, ext_obj_nr) == 32,
              "per-frame configuration");

// ---- views of records kept in byte storage ------------------------------------------------------
template <class T>
T* view(void* p) {
    // Neither size nor alignment is checked: the storage must be large enough for T and aligned
    // for it.
    return static_cast<T*>(p);
}
// The const overload keeps a read-only record read-only, so code that just inspects a result
// cannot write to it by mistake.
template <class T>
const T* view(const void* p) {
    return static_cast<const T*>(p);
}

}  // namespace gate
