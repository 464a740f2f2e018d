// The rule-type part of a work-clothes (182) or work-statistics (184) event record: the work-suit
// monitor service writes it and the operate-monitor rules read it back, so both take its layout
// from here. It runs from the event's action word to its extra pointer; fields that neither side
// uses stay zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zorvan {
namespace Intelli {

// What a work-clothes event points to at its end (may be null). The service keeps one per event
// of its packet, beside the group ids it points to.
struct WorkClothesEventExt {
    const uint64_t* groupIds;  // the matched work-suit groups
    uint8_t groupCount;
    uint32_t safeBeltPresent;
    uint32_t safeBeltLegal;
    uint32_t vestPresent;
    uint32_t vestLegal;
    uint32_t cutoutPolicy;
    uint8_t trousersColor[4];
};

// The alarm word of a work-clothes event: which equipment the alarm is about. The default-clothes
// results of the algorithm use the same bits as their wear mask.
enum WorkClothesAlarmBit : uint32_t {
    workAlarmClothes = 0x2,
    workAlarmHelmet = 0x4,
    workAlarmHat = 0x8,
    workAlarmApron = 0x10,
    workAlarmMask = 0x20,
    workAlarmGlove = 0x40,
    workAlarmShoeCover = 0x80,
    workAlarmBoot = 0x100,
    workAlarmSafeBelt = 0x1000,
    workAlarmVest = 0x2000,
};

struct WorkClothesEventPair {
    uint32_t present;
    uint32_t legal;
};

enum WorkClothesEventPairIndex { pairApron, pairMask, pairGlove, pairShoeCover, pairBoot };

struct WorkClothesEventDetail {
    int8_t groupId;
    uint8_t reserved1[3];
    uint32_t state;  // work clothes: helmet state; work statistics: 1 no worker, 2 single worker
    uint8_t helmetColor[4];  // RGBA
    uint32_t clothesPresent;
    uint32_t clothesLegal;
    uint8_t standardResults;  // standard layout: bit 0 helmet, bit 1 clothes
    uint8_t reserved21;
    uint8_t detectMode;  // clothes: 0 registration (work-suit groups), 1 attribute
    uint8_t legalAlarmType;
    uint32_t alarms;          // WorkClothesAlarmBit
    uint8_t clothesColor[4];  // RGBA
    uint32_t hatState;
    uint32_t hatLegal;
    WorkClothesEventPair pairs[5];  // by WorkClothesEventPairIndex
    const WorkClothesEventExt* extension;
};

static_assert(sizeof(WorkClothesEventExt) == 40, "work-clothes extension layout");
static_assert(offsetof(WorkClothesEventExt, groupCount) == 8 &&
                  offsetof(WorkClothesEventExt, cutoutPolicy) == 28 &&
                  offsetof(WorkClothesEventExt, trousersColor) == 32,
              "work-clothes extension layout");
static_assert(sizeof(WorkClothesEventDetail) == 88, "work-clothes event layout");
static_assert(offsetof(WorkClothesEventDetail, state) == 4 &&
                  offsetof(WorkClothesEventDetail, clothesLegal) == 16 &&
                  offsetof(WorkClothesEventDetail, standardResults) == 20 &&
                  offsetof(WorkClothesEventDetail, detectMode) == 22 &&
                  offsetof(WorkClothesEventDetail, alarms) == 24 &&
                  offsetof(WorkClothesEventDetail, clothesColor) == 28 &&
                  offsetof(WorkClothesEventDetail, hatState) == 32 &&
                  offsetof(WorkClothesEventDetail, pairs) == 40 &&
                  offsetof(WorkClothesEventDetail, extension) == 80,
              "work-clothes event layout");

}  // namespace Intelli
}  // namespace Zorvan
