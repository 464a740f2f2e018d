// The scene's algorithm records: the scene record (logged), the class record, the gathered module
// and rule records with their field dumps.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Gate shared by the record dumps: getStructScene, dumpModule and dumpRule test it before
// formatting their fields, so at a lower log level the loops over lanes, points and fields are not
// run. A higher level number means more output.
bool debugOn() {
    return Infra::getLogLevel() >= Infra::logLevelDebug;
}

// The count is logged even when points is null, so a record with a count but no array still shows
// up in the log. With a non-null pointer the loop reads count entries, so the array must hold at
// least that many.
void dumpPolyline(const char* name, const ScenePolyline& line) {
    APP_DEBUG("appdebug3 %s.pointNumber: %u\n", name, line.count);
    if (line.points == nullptr) return;
    for (uint32_t i = 0; i < line.count; ++i)
        APP_DEBUG("appdebug3 %s[%u]: (%d, %d)\n", name, i, line.points[i].x, line.points[i].y);
}

// Reached from getStructScene when isTrafficSceneCode accepts the type. Plain values are printed
// unconditionally; the arrays hang on pointers that may be null and are tested first. lanes,
// laneExtended and speedLimits have no count of their own: all three run to laneNumber and must be
// at least that long.
void dumpTrafficDetail(const SceneTrafficDetail& t) {
    APP_DEBUG("appdebug3 ------------------VideoAnalyseScene: ---------------------------\n");
    APP_DEBUG("appdebug3 cameraHeight: %u\n", t.cameraHeight);
    APP_DEBUG("appdebug3 nearDistance: %f\n", static_cast<double>(t.nearDistance));
    APP_DEBUG("appdebug3 farDistance: %f\n", static_cast<double>(t.farDistance));
    APP_DEBUG("appdebug3 type: %u\n", t.type);
    APP_DEBUG("appdebug3 adjustLightColor: %u\n", t.adjustLightColor);
    APP_DEBUG("appdebug3 laneNumber: %u\n", t.laneNumber);
    APP_DEBUG("appdebug3 groupsNumber: %u\n", t.groupsNumber);
    APP_DEBUG("appdebug3 yellowPlateLetter: %u\n", t.yellowPlateLetter);
    APP_DEBUG("appdebug3 hangingWordPlate: %u\n", t.hangingWordPlate);
    APP_DEBUG("appdebug3 nonStdPolicePlate: %u\n", t.nonStdPolicePlate);
    APP_DEBUG("appdebug3 adjustLevel: %u\n", t.adjustLevel);
    APP_DEBUG("appdebug3 reportMode: %u\n", t.reportMode);
    if (t.lanes != nullptr) {
        for (unsigned i = 0; i < t.laneNumber; ++i) {
            const SceneLane& lane = t.lanes[i];
            APP_DEBUG(
                "appdebug3 lane[%u] laneNumber: %d mode: %d directionMask: %d "
                "redLightCardNum: %d leftLineType: %u rightLineType: %u\n",
                i, lane.laneNumber, lane.mode, lane.directionMask, lane.redLightCardNum,
                lane.leftLineType, lane.rightLineType);
            dumpPolyline("leftLine", lane.leftLine);
            dumpPolyline("rightLine", lane.rightLine);
            dumpPolyline("stopLine", lane.stopLine);
            dumpPolyline("detectLine", lane.detectLine);
            dumpPolyline("preLine", lane.preLine);
            dumpPolyline("postLine", lane.postLine);
            // Runs parallel to lanes: entry i extends lane i. Being printed inside the lane loop,
            // it does not appear in the log when lanes is null.
            if (t.laneExtended != nullptr) {
                const SceneLaneExtended& ex = t.laneExtended[i];
                APP_DEBUG("appdebug3 lane[%u] IsBorder right: %u left: %u\n", i, ex.isBorderRight,
                          ex.isBorderLeft);
                dumpPolyline("waitingLine", ex.waitingLine);
            }
        }
    }
    APP_DEBUG("appdebug3 scene->detail.traffic.speedLimits\n");
    // Indexed by position up to laneNumber. The lane an entry applies to is its own laneNumber
    // member, which need not equal the index, so both are printed.
    if (t.speedLimits != nullptr) {
        for (unsigned i = 0; i < t.laneNumber; ++i) {
            const SceneSpeedLimit& s = t.speedLimits[i];
            APP_DEBUG(
                "appdebug3 speedLimits[%u] lane: %u differCarSize: %u maxSpeed: %u "
                "minSpeed: %u smallCarMaxSpeed: %u smallCarMinSpeed: %u\n",
                i, s.laneNumber, s.differCarSize, s.maxSpeed, s.minSpeed, s.smallCarMaxSpeed,
                s.smallCarMinSpeed);
        }
    }
    APP_DEBUG("appdebug3 adjustLevelSepNum: %u\n", t.adjustLevelSepNum);
    // Unlike speedLimits, this array has its own count, independent of the number of lanes.
    if (t.adjustLevelSep != nullptr) {
        for (unsigned i = 0; i < t.adjustLevelSepNum; ++i) {
            const SceneAdjustLevel& a = t.adjustLevelSep[i];
            APP_DEBUG(
                "appdebug3 adjustLevelSep[%u] type: %u time: %u level: %u tnfEnable: %u "
                "lumaThreshold: %u sensitivity: %u\n",
                i, a.type, a.time, a.level, a.tnfEnable, a.lumaThreshold, a.sensitivity);
        }
    }
    APP_DEBUG("appdebug3 peopleDetectAreaNumber: %u\n", t.peopleDetectAreaNumber);
    if (t.peopleDetectArea != nullptr)
        for (unsigned i = 0; i < t.peopleDetectAreaNumber; ++i)
            dumpPolyline("peopleDetectArea", t.peopleDetectArea[i]);
    // Points to one polyline, not to an array, hence no count and no loop.
    if (t.YellowBoxDetectRegion != nullptr)
        dumpPolyline("YellowBoxDetectRegion", *t.YellowBoxDetectRegion);
}

// ---- the rule record dump ----

enum FieldKind : uint8_t { fieldU8, fieldU16, fieldU32, fieldU64, fieldS32, fieldF32 };

// Describes one value inside a raw rule block: its label in the log, its distance in bytes from
// the start of the block, and how to read the bytes there. Nothing ties these numbers to the
// record's layout at compile time, so a layout change has to be repeated in the tables below.
struct DumpField {
    const char* name;
    uint16_t offset;
    FieldKind kind;
};

// Copies the bytes instead of casting the pointer, which keeps the read valid at any alignment. T
// must be trivially copyable, the value is taken in the machine's own byte order, and offset plus
// the size of T must stay inside the block, since no bounds are checked here.
template <class T>
T readAt(const uint8_t* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// The longest integer, a 64-bit value of 20 digits, fits the buffer with its terminator. The kind
// must match the width stored in the block: reading offset 18 of kSmoke as fieldU16 would mix in
// the separate byte at 19.
std::string fieldText(const uint8_t* block, const DumpField& f) {
    char text[32];
    switch (f.kind) {
        case fieldU8:
            std::snprintf(text, sizeof text, "%u", block[f.offset]);
            break;
        case fieldU16:
            std::snprintf(text, sizeof text, "%u", readAt<uint16_t>(block, f.offset));
            break;
        case fieldU32:
            std::snprintf(text, sizeof text, "%u", readAt<uint32_t>(block, f.offset));
            break;
        case fieldU64:
            std::snprintf(text, sizeof text, "%" PRIu64, readAt<uint64_t>(block, f.offset));
            break;
        case fieldS32:
            std::snprintf(text, sizeof text, "%d", readAt<int32_t>(block, f.offset));
            break;
        case fieldF32:
            std::snprintf(text, sizeof text, "%f",
                          static_cast<double>(readAt<float>(block, f.offset)));
            break;
    }
    return text;
}

// The members of one rule type's detail area; oneLine prints them in a single line.
struct DumpGroup {
    // Rule type as dumpRule assembles it from two bytes, so values above 255 such as 517 are
    // possible.
    int code;
    int highway;  // -1 either scene type, 1 only "Highway", 0 any other
    // Written directly before the field name, or once at the start of the line with oneLine, so it
    // brings its own separator: a prefix ending in a dot logs as
    // nonMotorOverloadConfig.riderLimit, one ending in a blank leaves a gap. It may be empty.
    const char* prefix;
    bool oneLine;
    const DumpField* fields;
    size_t count;
};

// Expands to two initialisers, the table and its length, so fields and count of a DumpGroup cannot
// drift apart. It needs the array itself: for kFire it yields 5, while a pointer would give a
// wrong length.
#define KV_FIELDS(name) name, sizeof(name) / sizeof(name[0])

// In this and the following tables the order of entries is the order in the log, which need not
// follow the offsets.
const DumpField kFire[] = {{"minDuration", 48, fieldU32},
                           {"repeatAlarmTime", 52, fieldU32},
                           {"sensitivity", 56, fieldS32},
                           {"IouRatio", 60, fieldS32},
                           {"SameAlarmEnable", 72, fieldS32}};
// Logs offset 68 before 66, and puts the bytes at 18 and 19 last although they lie first in the
// block.
const DumpField kSmoke[] = {{"minDuration", 64, fieldU16},
                            {"sensitivity", 68, fieldU8},
                            {"reportInterval", 66, fieldU16},
                            {"zoomFocusEnable", 18, fieldU8},
                            {"zoomDetectTime", 19, fieldU8}};
// Types 70, 71 and 72 keep their confidence byte at different places, 91, 58 and 37, so each has
// its own one-entry table.
const DumpField kConfidence91[] = {{"confidence", 91, fieldU8}};
const DumpField kConfidence58[] = {{"confidence", 58, fieldU8}};
const DumpField kConfidence37[] = {{"confidence", 37, fieldU8}};
const DumpField kRiderLimit[] = {{"riderLimit", 66, fieldU8}};
// Read for type 98 in a "Highway" scene. In other scenes the same type is read through kRoadBlock,
// where byte 33 is noZoom and sensitivity sits at 34, so picking the wrong table would log
// plausible but false values.
const DumpField kRoadcone[] = {{"delayTime", 56, fieldU32},
                               {"repeatAlarmTime", 60, fieldU32},
                               {"sensitivity", 33, fieldU8},
                               {"disappearThresholdSecond", 64, fieldU32}};
// Serves both type 98 and type 99 outside "Highway" scenes. It reads two bytes at 56, where the
// highway tables read a four-byte delayTime.
const DumpField kRoadBlock[] = {
    {"minDuration", 56, fieldU16}, {"noZoom", 33, fieldU8}, {"sensitivity", 34, fieldU8}};
// Differs from kRoadcone in its sensitivity, a four-byte signed value at 64, which puts
// disappearThresholdSecond at 68 instead of 64.
const DumpField kConstruct[] = {{"delayTime", 56, fieldU32},
                                {"repeatAlarmTime", 60, fieldU32},
                                {"sensitivity", 64, fieldS32},
                                {"disappearThresholdSecond", 68, fieldU32}};
const DumpField kManNum[] = {{"detectype", 65, fieldU8}, {"closeUpMode", 66, fieldU8}};
const DumpField kHumanTrait[] = {{"faceSnapEnable", 52, fieldU8}, {"bodySnapEnable", 53, fieldU8}};
const DumpField kLine152[] = {{"snapMode", 105, fieldU8}, {"direction", 106, fieldU8}};
const DumpField kNonMotor[] = {{"faceSnapEnable", 82, fieldU8}};
// The mask fills eight bytes, 64 to 71, so the next field starts at 72. A narrower kind would drop
// the upper mask bits from the log.
const DumpField kRoadDamage[] = {{"minDuration", 48, fieldU16},
                                 {"reportInterval", 50, fieldU16},
                                 {"sensitivity", 52, fieldU16},
                                 {"detectionTypeMask", 64, fieldU64},
                                 {"disappearThresholdSecond", 72, fieldU16}};
const DumpField kVisibility[] = {{"confTh", 48, fieldU8},
                                 {"alarmThresholdSecond", 52, fieldU32},
                                 {"alarmRepeatSecond", 56, fieldU32},
                                 {"ruleSensitivity", 60, fieldU32},
                                 {"disarmAlarmSnapFlag", 49, fieldU8},
                                 {"disappearThresholdSecond", 64, fieldU32}};
// Shared by types 499 and 514, whose rows in kDumpGroups differ in code and prefix alone.
const DumpField kFacilities[] = {{"minDuration", 52, fieldU16},
                                 {"sensitivity", 50, fieldU16},
                                 {"repeatAlarmTime", 48, fieldU16}};
const DumpField kCrowdPosture[] = {
    {"minDuration", 48, fieldS32}, {"reportInterval", 52, fieldS32}, {"sensitivity", 56, fieldS32}};
// Completes type 0: dumpCrossLine prints the area up to the pointer at 72, and these two values
// follow it.
const DumpField kCrossLine[] = {{"trackDuration", 80, fieldU16}, {"regression", 82, fieldU16}};

// dumpRule walks the whole table and prints every row that matches, without stopping at the first.
// Types 98 and 99 have two rows each, told apart by highway 1 and 0, so exactly one of a pair
// applies. Adding a row with -1 for a code already listed would print both.
const DumpGroup kDumpGroups[] = {
    {10, -1, "videoAnalyseFireDetection ", false, KV_FIELDS(kFire)},
    {11, -1, "videoAnalyseSmokeDetection ", false, KV_FIELDS(kSmoke)},
    {70, -1, "videoAnalyseTrafficWithoutSafeBelt ", false, KV_FIELDS(kConfidence91)},
    {71, -1, "videoAnalyseTrafficDriverSmoking ", false, KV_FIELDS(kConfidence58)},
    {72, -1, "videoAnalyseTrafficDriverCalling ", false, KV_FIELDS(kConfidence37)},
    {94, -1, "nonMotorOverloadConfig.", false, KV_FIELDS(kRiderLimit)},
    {98, 1, "eventRoadcone ", false, KV_FIELDS(kRoadcone)},
    {98, 0, "trafficRoadBlock ", false, KV_FIELDS(kRoadBlock)},
    {99, 1, "eventConstruct ", false, KV_FIELDS(kConstruct)},
    {99, 0, "trafficRoadConstruction ", false, KV_FIELDS(kRoadBlock)},
    {149, -1, "stereoManNumDetection.", false, KV_FIELDS(kManNum)},
    {151, -1, "videoAnalyseHumanTrait.", false, KV_FIELDS(kHumanTrait)},
    {152, -1, "", false, KV_FIELDS(kLine152)},
    {153, -1, "nonMotorDetectnConfig.", false, KV_FIELDS(kNonMotor)},
    {285, -1, "videoAnalyseRoadDamageBroken ", false, KV_FIELDS(kRoadDamage)},
    {460, -1, "videoAnalyseTrafficVisibilityDetection ", true, KV_FIELDS(kVisibility)},
    {499, -1, "videoAnalyseTrafficFacilitiesAbnormal ", true, KV_FIELDS(kFacilities)},
    {514, -1, "videoAnalyseRoadSurfaceCollapse ", true, KV_FIELDS(kFacilities)},
    {517, -1, "", false, KV_FIELDS(kCrowdPosture)},
    {0, -1, "", false, KV_FIELDS(kCrossLine)},
};

#undef KV_FIELDS

// With oneLine the fields are joined first and the record becomes a single log entry, such as
// "minDuration: 5, sensitivity: 2, repeatAlarmTime: 60" after the prefix. Otherwise each field is
// logged separately and repeats the prefix.
void dumpGroup(const uint8_t* block, const DumpGroup& g) {
    if (g.oneLine) {
        std::string line;
        for (size_t i = 0; i < g.count; ++i) {
            if (i != 0) line += ", ";
            line += std::string(g.fields[i].name) + ": " + fieldText(block, g.fields[i]);
        }
        APP_DEBUG("appdebug3 %s%s\n", g.prefix, line.c_str());
        return;
    }
    for (size_t i = 0; i < g.count; ++i)
        APP_DEBUG("appdebug3 %s%s: %s\n", g.prefix, g.fields[i].name,
                  fieldText(block, g.fields[i]).c_str());
}

// The first point of the point array whose count is at countOffset and pointer at pointerOffset.
void dumpFirstPoint(const uint8_t* block, size_t countOffset, size_t pointerOffset) {
    APP_DEBUG("appdebug3 pointNumber: %u\n", readAt<uint32_t>(block, countOffset));
    // The block stores the address, not the points, so the array it refers to must still exist
    // when the dump runs. A non-null pointer is taken to have at least one point.
    const AlgPoint* points = readAt<const AlgPoint*>(block, pointerOffset);
    if (points != nullptr) APP_DEBUG("appdebug3 point: (%d, %d)\n", points[0].x, points[0].y);
}

// Logs the full count but the details of the first box alone. A null list logs nothing, and a list
// without boxes logs just its count.
void dumpBoxList(const char* name, const AlgBoxList* list) {
    if (list == nullptr) return;
    APP_DEBUG("appdebug3 %s.number: %u\n", name, static_cast<uint32_t>(list->count));
    if (list->boxes != nullptr)
        APP_DEBUG("appdebug3 %s centerPoint.x: %d centerPoint.y: %d ratio: %f\n", name,
                  list->boxes[0].centerX, list->boxes[0].centerY,
                  static_cast<double>(list->boxes[0].ratio));
}

// Reads the detail area of type 0 by fixed offsets: the point count at 32, then addresses at 40,
// 64 and 72 with the mask and direction in between. The spacing fits eight-byte pointers.
void dumpCrossLine(const uint8_t* block) {
    dumpFirstPoint(block, 32, 40);
    APP_DEBUG("appdebug3 triggerPositionMask: %" PRIu64 "\n", readAt<uint64_t>(block, 48));
    APP_DEBUG("appdebug3 direction: %u\n", block[56]);
    if (const AlgSizeFilter* f = readAt<const AlgSizeFilter*>(block, 64))
        APP_DEBUG("appdebug3 sizeFilter minSize.w: %d minSize.h: %d maxSize.w: %d maxSize.h: %d\n",
                  f->minWidth, f->minHeight, f->maxWidth, f->maxHeight);
    // Has the same type as the filter at 64, but here the area, ratio and calibration members are
    // logged as well.
    if (const AlgSizeFilter* f = readAt<const AlgSizeFilter*>(block, 72)) {
        APP_DEBUG(
            "appdebug3 sizeFilterEx minSize.w: %d minSize.h: %d maxSize.w: %d "
            "maxSize.h: %d\n",
            f->minWidth, f->minHeight, f->maxWidth, f->maxHeight);
        // The low three bits of flags are separate switches: bit 0 is bySize, bit 1 byArea, bit 2
        // byRatio. With flags 5, binary 101, the log shows 1, 0, 1.
        APP_DEBUG("appdebug3 sizeFilterEx measureMode: %u bySize: %u byArea: %u byRatio: %u\n",
                  f->measureMode, f->flags & 1u, (f->flags >> 1) & 1u, (f->flags >> 2) & 1u);
        APP_DEBUG(
            "appdebug3 sizeFilterEx minAreaSize: %d %d maxAreaSize: %d %d minArea: %f "
            "maxArea: %f\n",
            f->minAreaWidth, f->minAreaHeight, f->maxAreaWidth, f->maxAreaHeight,
            static_cast<double>(f->minArea), static_cast<double>(f->maxArea));
        APP_DEBUG(
            "appdebug3 sizeFilterEx minRatioSize: %d %d maxRatioSize: %d %d minRatio: %f "
            "maxRatio: %f\n",
            f->minRatioWidth, f->minRatioHeight, f->maxRatioWidth, f->maxRatioHeight,
            static_cast<double>(f->minRatio), static_cast<double>(f->maxRatio));
        dumpBoxList("calibrateBoxs", f->calibrateBoxes);
        dumpBoxList("areaCalibrateBoxs", f->areaCalibrateBoxes);
        dumpBoxList("ratioCalibrateBoxs", f->ratioCalibrateBoxes);
    }
}

}  // namespace

// ---- scene record ----

SceneStruct* IIntelliScene::getStructScene() {
    // The log level changes what is printed, not what is returned: the result is the address of
    // the scene's own member, so the caller must not delete it and sees later changes to it.
    if (!debugOn()) return &m_sceneStruct;
    const SceneStruct& s = m_sceneStruct;
    APP_DEBUG(
        "appdebug2 ---------------------- getStructScene channel[%d]-----------------------\n",
        static_cast<int>(m_channel));
    APP_DEBUG("appdebug2 type: %u\n", s.type);
    APP_DEBUG("appdebug2 dejitter: %u\n", s.dejitter);
    APP_DEBUG("appdebug2 depth: %u\n", s.depth);
    APP_DEBUG("appdebug2 disturbance: %u\n", s.disturbance);
    APP_DEBUG("appdebug2 id: %u\n", s.id);
    APP_DEBUG("appdebug2 jitter: %u\n", s.jitter);
    APP_DEBUG("appdebug2 latitude: %u\n", s.latitude);
    APP_DEBUG("appdebug2 longitude: %u\n", s.longitude);
    APP_DEBUG("appdebug2 switchMode: %u\n", s.switchMode);
    APP_DEBUG("appdebug2 trackFrameMode: %u\n", s.trackFrameMode);
    // The type decides which member of detail is read. Types 0 and 29 reach theirs through a
    // pointer that may be null; in that case the detail is left out, but the closing marker is
    // still logged. The face and traffic parts are objects inside detail and need no such test.
    bool skip = (s.type == 0 && s.detail.tracking == nullptr) ||
                (s.type == 29 && s.detail.plateHints == nullptr);
    if (!skip) {
        if (s.type == 0) {
            APP_DEBUG("appdebug3 trackTimeLimit: %u\n", s.detail.tracking->trackTimeLimit);
            APP_DEBUG("appdebug3 trackOverlapPercent: %u\n",
                      s.detail.tracking->trackOverlapPercent);
            APP_DEBUG("appdebug3 trackDistLimit: %u\n", s.detail.tracking->trackDistLimit);
        } else if (s.type == 29) {
            APP_DEBUG("appdebug3 plateHints: %s\n", s.detail.plateHints);
        } else if (s.type == 31) {
            APP_DEBUG("appdebug3 maxFaceYaw: %u\n", s.detail.face.maxFaceYaw);
            APP_DEBUG("appdebug3 maxFacePitch: %u\n", s.detail.face.maxFacePitch);
            APP_DEBUG("appdebug3 maxFaceRoll: %u\n", s.detail.face.maxFaceRoll);
            APP_DEBUG("appdebug3 needScencImg: %u\n", s.detail.face.needScencImg);
            APP_DEBUG("appdebug3 numOfAssistImg: %u\n", s.detail.face.numOfAssistImg);
        } else if (isTrafficSceneCode(s.type)) {
            dumpTrafficDetail(s.detail.traffic);
        }
    }
    APP_DEBUG("appdebug2 ----------------------end getStructScene-----------------------\n");
    return &m_sceneStruct;
}

// ---- class record ----

bool IIntelliScene::getStructClass(ClassStruct*& record) {
    // Cleared first, and again after each delete, so every false return leaves the caller with
    // null. On true the caller receives a record made with new and has to release it.
    record = nullptr;
    const Json::Value* rules = m_cfgRulesEffective.get();
    // A missing, non-array or empty rule list all come down to size 0, and then no record is made.
    unsigned size = rules != nullptr && rules->isArray() ? rules->size() : 0;
    APP_DEBUG("appdebug3 m_cfgRulesEffective size: %d\n", static_cast<int>(size));
    if (size == 0) return false;
    record = new ClassStruct();
    // The first rule alone decides the class record; the classes of later rules are not looked at.
    const Json::Value& first = (*rules)[0];
    const Json::Value& name = jsonMember(first, "Class");
    // asCString below needs a text value, so a Class of another kind has to be turned away here.
    if (!name.isString()) {
        delete record;
        record = nullptr;
        APP_WARN("appwarn index error\n");
        return false;
    }
    // The result is a position in g_classTypeTable, not the class code; the code is the value
    // stored at that position. A negative position means the name is not in the table.
    int i = Infra::getIndex(g_classTypeTable, name.asCString());
    if (i < 0) {
        delete record;
        record = nullptr;
        APP_WARN("appwarn index error: %s\n", name.asCString());
        return false;
    }
    record->classCode = static_cast<uint32_t>(g_classTypeTable[i].value);
    APP_DEBUG("appdebug3 setClass[%d]\n", g_classTypeTable[i].value);
    return true;
}

// ---- module records ----

void IIntelliScene::dumpModule(uint32_t index, const ModuleStruct& m) {
    APP_DEBUG("appdebug3 index:%d\n", static_cast<int>(index));
    // The index above goes through APP_DEBUG alone; this test spares the long field list and the
    // point loops.
    if (!debugOn()) return;
    APP_DEBUG("appdebug3 type:\t\t%u\n", m.type);
    APP_DEBUG("appdebug3 accuracy:\t\t%u\n", m.accuracy);
    APP_DEBUG("appdebug3 actionMask:\t\t%u\n", m.actionMask);
    APP_DEBUG("appdebug3 antiDisturbance:\t\t%u\n", m.antiDisturbance);
    APP_DEBUG("appdebug3 attributes:\t\t%u\n", m.attributes);
    APP_DEBUG("appdebug3 backgroud:\t\t%u\n", m.backgroud);
    APP_DEBUG("appdebug3 backlight:\t\t%u\n", m.backlight);
    APP_DEBUG("appdebug3 categoryMask:\t\t%u\n", m.categoryMask);
    APP_DEBUG("appdebug3 contourAssistantTrack:\t\t%u\n", m.contourAssistantTrack);
    APP_DEBUG("appdebug3 detectBalance:\t\t%u\n", m.detectBalance);
    APP_DEBUG("appdebug3 detectRegion.pointNumber:\t\t%u\n", m.detectRegionPointNumber);
    if (m.detectRegionPoints != nullptr)
        for (uint32_t i = 0; i < m.detectRegionPointNumber; ++i)
            APP_DEBUG("appdebug3 detectRegion.points[%u]:\t\t(%d, %d)\n", i,
                      m.detectRegionPoints[i].x, m.detectRegionPoints[i].y);
    // Points to two entries, the low sensitivity at 0 and the high one at 1; both are read once
    // the pointer is set.
    if (m.detectSensitivity != nullptr) {
        APP_DEBUG("appdebug3 detectSensitivity.lowSensitivity:\t\t%u\n", m.detectSensitivity[0]);
        APP_DEBUG("appdebug3 detectSensitivity.highSensitivity:\t\t%u\n", m.detectSensitivity[1]);
    }
    APP_DEBUG("appdebug3 diffZeroOrD:\t\t%u\n", m.diffZeroOrD);
    APP_DEBUG("appdebug3 disturbance:\t\t%u\n", m.disturbance);
    APP_DEBUG("appdebug3 effects:\t\t%u\n", m.effects);
    if (m.fisheyeDetectRegion != nullptr) {
        const ModuleFisheyeRegion& f = *m.fisheyeDetectRegion;
        APP_DEBUG("appdebug3 fisheyeDetectRegion x:%d y:%d hAngle:%d vAngle:%d mountMode:%d\n", f.x,
                  f.y, f.hAngle, f.vAngle, f.mountMode);
    }
    APP_DEBUG("appdebug3 fisheyeIntelliMode:\t\t%u\n", m.fisheyeIntelliMode);
    // One region with its own count. The region and its points are separate pointers, and either
    // may be null.
    if (m.maskRegions != nullptr) {
        APP_DEBUG("appdebug3 maskRegions.pointNumber:\t\t%u\n", m.maskRegions->count);
        if (m.maskRegions->points != nullptr)
            for (uint32_t i = 0; i < m.maskRegions->count; ++i)
                APP_DEBUG("appdebug3 maskRegions.points[%u]:\t\t(%d, %d)\n", i,
                          m.maskRegions->points[i].x, m.maskRegions->points[i].y);
    }
    APP_DEBUG("appdebug3 maxSpeed:\t\t%u\n", m.maxSpeed);
    APP_DEBUG("appdebug3 speedSource:\t\t%u\n", m.speedSource);
    APP_DEBUG("appdebug3 plateAnalyseMode:\t\t%u\n", m.plateAnalyseMode);
    APP_DEBUG("appdebug3 sensitivity:\t\t%u\n", m.sensitivity);
    APP_DEBUG("appdebug3 shadow:\t\t%u\n", m.shadow);
    APP_DEBUG("appdebug3 sizeFilter.type:%u minSize:(%d, %d) maxSize:(%d, %d)\n", m.sizeFilterType,
              m.sizeFilterMinSize[0], m.sizeFilterMinSize[1], m.sizeFilterMaxSize[0],
              m.sizeFilterMaxSize[1]);
    APP_DEBUG("appdebug3 forbidSnapOneMore:\t\t%u\n", m.forbidSnapOneMore);
    APP_DEBUG("appdebug3 closeTrackFrame:\t\t%u\n", m.closeTrackFrame);
}

// Gathers one record per module into a new array that the caller has to release with delete[]. An
// empty module list gives null, count 0 and still true, so callers must look at count, not at the
// result.
bool IIntelliScene::getStructModules(ModuleStruct*& records, uint32_t& count) {
    records = nullptr;
    count = 0;
    APP_DEBUG(
        "appdebug3 ------------------------- getStructModules channel[%d] "
        "size[%d]------------------------\n",
        static_cast<int>(m_channel), static_cast<int>(m_modules.size()));
    if (!m_modules.empty()) {
        // Sized for all entries, null ones included, and value-initialised by the trailing
        // parentheses. Null modules are skipped without a gap: for A, null, B the array has three
        // slots, A and B fill the first two, and count is 2.
        records = new ModuleStruct[m_modules.size()]();
        for (IIntelliModule* module : m_modules) {
            if (module == nullptr) continue;
            records[count] = module->getModuleStruct();
            dumpModule(count, records[count]);
            ++count;
        }
    }
    APP_DEBUG("appdebug3 -------------------------end getStructModules------------------------\n");
    return true;
}

// Works like getStructModules and skips the same null entries, so record i here belongs to the
// same module as record i there, as long as m_modules has not changed between the two calls.
bool IIntelliScene::getStructModuleExs(ModuleExStruct*& records, uint32_t& count) {
    records = nullptr;
    count = 0;
    APP_DEBUG(
        "appdebug3 ------------------------- getStructModuleExs channel[%d] "
        "size[%d]------------------------\n",
        static_cast<int>(m_channel), static_cast<int>(m_modules.size()));
    if (!m_modules.empty()) {
        records = new ModuleExStruct[m_modules.size()]();
        for (IIntelliModule* module : m_modules) {
            if (module == nullptr) continue;
            APP_DEBUG("appdebug3 index:%d\n", static_cast<int>(count));
            // Bound to the slot before count moves on, so the log lines below still show this
            // record.
            ModuleExStruct& r = records[count];
            r = module->getModuleExStruct();
            ++count;
            APP_DEBUG("appdebug3 objInitFrameNum:\t\t%u\n", r.objInitFrameNum);
            APP_DEBUG("appdebug3 hkPlateEnable:\t\t\t%u\n", r.hkPlateEnable);
            APP_DEBUG("appdebug3 preciseModeEnable:\t\t%u\n", r.preciseModeEnable);
            APP_DEBUG("appdebug3 plateConfidenceThresh:\t\t\t%u\n", r.plateConfidenceThresh);
            APP_DEBUG("appdebug3 filterYellowPlateSmallCar:\t\t%d\n", r.filterYellowPlateSmallCar);
            APP_DEBUG("appdebug3 vehTypeConfidenceThresh:\t\t%u\n", r.vehTypeConfidenceThresh);
        }
    }
    APP_DEBUG(
        "appdebug3 -------------------------end getStructModuleExs------------------------\n");
    return true;
}

// ---- rule records ----

void IIntelliScene::dumpRule(uint32_t index, const uint8_t* b) {
    // b must point to a complete rule block, because the reads here and in the helpers use fixed
    // offsets without a length.
    if (!debugOn()) return;
    // The type is split over two bytes that are not read as one number. For 285 the low byte is 29
    // and the high byte 1: 29 + 256 = 285.
    unsigned type = b[ruleBlockType] + 256u * b[ruleBlockTypeHigh];
    APP_DEBUG("appdebug3 index:\t\t\t\t%d\n", static_cast<int>(index));
    APP_DEBUG("appdebug2 ruleType:\t\t\t%u\n", type);
    APP_DEBUG("appdebug3 detectModeMask:\t\t%u\n", readAt<uint16_t>(b, 14));
    APP_DEBUG("appdebug3 enable:\t\t\t\t%u\n", b[ruleBlockEnable]);
    APP_DEBUG("appdebug2 id:\t\t\t\t\t%u\n", b[ruleBlockId]);
    APP_DEBUG("appdebug3 objectCategoryMask: %u\n", readAt<uint32_t>(b, 8));
    APP_DEBUG("appdebug3 objectTypeMask:\t\t%u\n", readAt<uint32_t>(b, ruleBlockObjectTypeMask));
    APP_DEBUG("appdebug3 priority:\t\t\t%u\n", b[ruleBlockPriority]);
    APP_DEBUG("appdebug3 trackEnable:\t\t%u\n", b[ruleBlockTrackEnable]);
    APP_DEBUG("appdebug3 snapEnable:\t\t%u\n", b[ruleBlockSnapEnable]);
    APP_DEBUG("appdebug3 trigSource:\t\t%u\n", b[3]);
    // These three types carry point arrays or filters behind pointers, which a DumpField cannot
    // describe. They are printed here, and their plain fields follow from kDumpGroups.
    if (type == 0) {
        dumpCrossLine(b);
    } else if (type == 152) {
        dumpFirstPoint(b, 88, 96);
    } else if (type == 517) {
        // Prints all n points, where dumpFirstPoint stops after one; n must not exceed the length
        // of the array.
        uint32_t n = readAt<uint32_t>(b, 32);
        APP_DEBUG("appdebug3 pointNumber: %u\n", n);
        APP_DEBUG("appdebug3 points:\n");
        if (const AlgPoint* points = readAt<const AlgPoint*>(b, 40))
            for (uint32_t i = 0; i < n; ++i)
                APP_DEBUG("appdebug3 (%d, %d)\n", points[i].x, points[i].y);
    }
    // The scene name is asked for types 98 and 99 alone. For other types highway stays false,
    // which has no effect because their rows carry -1.
    bool highway = (type == 98 || type == 99) && getSceneTypeName() == "Highway";
    // For type 99 in a "Highway" scene the row with highway 1 passes and the row with 0 does not,
    // so eventConstruct is printed. A type without a row gets just the common fields above.
    for (const DumpGroup& g : kDumpGroups)
        if (g.code == static_cast<int>(type) && (g.highway < 0 || g.highway == (highway ? 1 : 0)))
            dumpGroup(b, g);
    APP_DEBUG("appdebug3 \n");
}

// Follows the contract of getStructModules: a new array for the caller to release, count telling
// how many slots are filled, and true even when there are no rules.
bool IIntelliScene::getStructRules(VideoAnalyseRuleConfig*& records, uint32_t& count) {
    records = nullptr;
    count = 0;
    APP_DEBUG(
        "appdebug2 ---------------------- getStructRules channel[%d] "
        "size[%u]----------------\n",
        static_cast<int>(m_channel), static_cast<unsigned>(m_rules.size()));
    if (!m_rules.empty()) {
        records = new VideoAnalyseRuleConfig[m_rules.size()]();
        for (const auto& entry : m_rules) {
            // An entry without a rule object, or whose rule has no block, is passed over without
            // leaving a gap in the array.
            const uint8_t* block = entry.second != nullptr ? entry.second->getRuleBlock() : nullptr;
            if (block == nullptr) continue;
            // A flat copy: pointers inside the block are copied as addresses, so the record refers
            // to the same points and filters as the rule, and these must outlive it. The block
            // must be at least as long as VideoAnalyseRuleConfig.
            std::memcpy(&records[count], block, sizeof records[count]);
            // Dumps the copy, so the log shows what the caller receives.
            dumpRule(count, reinterpret_cast<const uint8_t*>(&records[count]));
            ++count;
        }
    }
    APP_DEBUG("appdebug2 ----------------------end getStructRules----------------\n");
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
