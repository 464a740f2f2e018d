// The algorithm's plain records that configuration and tools read or build: point arrays,
// tracks, the size-filter record and the 168-byte object record of a result. Layouts are the
// algorithm's; the offsets are checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zorvan {
namespace Intelli {

// The algorithm rule block: one per configured rule (the rule classes fill it; the patrol linkage
// fills its smart-motion rule).
enum { ruleBlockSize = 512 };

struct AlgPoint {
    int32_t x;
    int32_t y;
};

// A point array: count and points (also the track of an object record).
struct AlgPointArray {
    uint32_t count;
    AlgPoint* points;
};
typedef AlgPointArray AlgTrack;

struct AlgCalibrateBox {
    int32_t centerX;
    int32_t centerY;
    float ratio;
};
static_assert(sizeof(AlgCalibrateBox) == 12, "calibration box layout");

struct AlgBoxList {
    uint64_t count;  // 32-bit count in a 64-bit field
    AlgCalibrateBox* boxes;
};

struct AlgSizeFilter {
    uint8_t measureMode;  // 0 pixel, 1 metric, 2 calibrated pixel
    uint8_t type;         // 0 by length, 1 by width and height
    uint8_t flags;        // bit 0 size, bit 1 area, bit 2 ratio
    uint8_t reserved3;
    int32_t minWidth;
    int32_t minHeight;
    int32_t maxWidth;
    int32_t maxHeight;
    int32_t minAreaWidth;
    int32_t minAreaHeight;
    int32_t maxAreaWidth;
    int32_t maxAreaHeight;
    float minArea;
    float maxArea;
    int32_t minRatioWidth;
    int32_t minRatioHeight;
    int32_t maxRatioWidth;
    int32_t maxRatioHeight;
    float minRatio;
    float maxRatio;
    uint32_t reserved68;
    AlgBoxList* calibrateBoxes;
    AlgBoxList* areaCalibrateBoxes;
    AlgBoxList* ratioCalibrateBoxes;
    uint8_t reserved96[48];
};
static_assert(sizeof(AlgSizeFilter) == 144, "size-filter layout");
static_assert(offsetof(AlgSizeFilter, calibrateBoxes) == 72, "size-filter layout");

struct AlgImageInfo {
    uint64_t offset;
    uint32_t length;
    uint32_t reserved12;
    uint16_t width;
    uint16_t height;
};

struct AlgSerialBlock {
    char serial[22];  // not necessarily terminated
    uint8_t reserved22[2];
    const int32_t* rects;  // count x 4 values
    uint16_t rectCount;
    uint16_t fps;
};
static_assert(offsetof(AlgSerialBlock, rectCount) == 32, "serial block layout");

struct AlgObjectRecord {
    uint32_t objectId;
    uint32_t relativeId;
    uint8_t type;
    uint8_t confidence;
    uint8_t action;
    int8_t subType;
    int32_t box[4];  // left, top, right, bottom
    int32_t center[2];
    uint8_t reserved36[4];
    uint32_t contourCount;
    uint8_t reserved44[4];
    const AlgPoint* contour;
    uint8_t color[4];  // red, green, blue, fourth byte
    uint8_t reserved60[4];
    const AlgImageInfo* image;
    const char* plateText;
    uint8_t reserved80;
    uint8_t speed;
    uint8_t reserved82[6];
    const void* attributes;
    const AlgTrack* track;
    uint8_t reserved104[2];
    uint8_t plateEncoding;  // 0 two-byte Chinese code page, 1 UCS-4
    uint8_t reserved107;
    uint8_t lowerColor[4];
    uint32_t frameSequence;
    uint8_t reserved116[4];
    uint64_t source;
    uint8_t reserved128[8];
    const AlgSerialBlock* serial;
    uint8_t reserved144[20];
    uint32_t belongId;
};
static_assert(sizeof(AlgObjectRecord) == 168, "object record layout");
static_assert(offsetof(AlgObjectRecord, contour) == 48, "object record layout");
static_assert(offsetof(AlgObjectRecord, attributes) == 88, "object record layout");
static_assert(offsetof(AlgObjectRecord, plateEncoding) == 106, "object record layout");
static_assert(offsetof(AlgObjectRecord, serial) == 136, "object record layout");
static_assert(offsetof(AlgObjectRecord, belongId) == 164, "object record layout");

// Reads a field of an attribute block at a byte offset (blocks are laid out by the algorithm).
template <class T>
inline T readAt(const void* block, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof(T));
    return value;
}

// Bits a..b of the unsigned 64-bit word at byte offset n.
inline unsigned wordBits(const void* block, size_t n, unsigned a, unsigned b) {
    uint64_t word = readAt<uint64_t>(block, n);
    return static_cast<unsigned>((word >> a) & ((uint64_t(1) << (b - a + 1)) - 1));
}

}  // namespace Intelli
}  // namespace Zorvan
