// The records of the two feature-database keepers (work suits and faces): the command bodies their
// services send, the feature entries and the capability record they hand the comparison plug-in.
// The database messages they send are the clients' own: WsmCascadeHead and WsmDbList
// (workflow_wsm.h), FD_DB_LIST (workflow_fd_record.h). Little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- "ISCE" --------------------------------------------------------------------------------

// A work-suit entry: 28 bytes after the 32-bit entry count.
struct FcWsSceneEntry {
    uint32_t enable, dbId, scene, chn;
    uint32_t cutoutPolicy;  // only its low byte is kept
    float similarity;       // percent
    uint32_t reserved24;
};
static_assert(sizeof(FcWsSceneEntry) == 28, "work-suit scene entry");
static_assert(offsetof(FcWsSceneEntry, chn) == 12 && offsetof(FcWsSceneEntry, cutoutPolicy) == 16 &&
                  offsetof(FcWsSceneEntry, similarity) == 20,
              "work-suit scene entry");

// A face entry: 32 bytes after the 32-bit entry count. The service names the words by the bytes
// of its caller's entry they come from; the keeper reads the similarity and the flag.
struct FcFaceSceneEntry {
    uint32_t enable, dbId, scene, chn;
    float similarity;  // 16
    float e6, e7;      // 20, 24: passed on unread
    uint8_t e8;        // 28
    uint8_t flag;      // 29
    uint8_t reserved30[2];
};
static_assert(sizeof(FcFaceSceneEntry) == 32, "face scene entry");
static_assert(offsetof(FcFaceSceneEntry, similarity) == 16 &&
                  offsetof(FcFaceSceneEntry, e6) == 20 && offsetof(FcFaceSceneEntry, e8) == 28 &&
                  offsetof(FcFaceSceneEntry, flag) == 29,
              "face scene entry");

// The "ISCE" bodies: the entry count, then the entries.
constexpr uint32_t kFcWsScenesMax = 10, kFcFaceScenesMax = 80;
struct FcWsSceneBody {
    uint32_t count;
    FcWsSceneEntry scenes[kFcWsScenesMax];
};
struct FcFaceSceneBody {
    uint32_t count;
    FcFaceSceneEntry scenes[kFcFaceScenesMax];
};
static_assert(sizeof(FcWsSceneBody) == 284 && sizeof(FcFaceSceneBody) == 2564, "scene bodies");

// ---- "ISCN" of the work-suit keeper ----------------------------------------------------------

// The 24-byte head; object records of 3192 bytes follow.
struct FcWsLoadHead {
    uint32_t command;  // only 2 loads
    uint32_t reserved4;
    uint32_t opType, dbId, objNum;
    uint32_t reserved20;
};
static_assert(sizeof(FcWsLoadHead) == 24 && offsetof(FcWsLoadHead, opType) == 8 &&
                  offsetof(FcWsLoadHead, objNum) == 16,
              "work-suit load head");

constexpr uint32_t kFcWsFeatureMax = 3180;
struct FcWsObject {
    uint32_t objectId;  // the low half of the 64-bit id
    uint32_t idHigh;
    uint8_t feature[kFcWsFeatureMax];  // 8
    uint16_t featureLen;               // 3188
    uint8_t reserved[2];
};
static_assert(sizeof(FcWsObject) == 3192 && offsetof(FcWsObject, feature) == 8 &&
                  offsetof(FcWsObject, featureLen) == 3188,
              "work-suit object record");

// A load of the service: the head, its batch of at most 100 records and 16 spare bytes.
constexpr uint32_t kFcWsBatch = 100;
struct FcWsLoad {
    FcWsLoadHead head;
    FcWsObject objs[kFcWsBatch];  // 24
    uint8_t reserved[16];
};
static_assert(sizeof(FcWsLoad) == 319240 && offsetof(FcWsLoad, objs) == 24, "work-suit load");

// ---- "ISCN" of the face keeper, by sub-command ------------------------------------------------

// 1: the feature database to compare against.
struct FcFaceSetDb {
    uint32_t command, reserved4;
    uint64_t db;     // 8
    uint32_t value;  // 16
};
static_assert(offsetof(FcFaceSetDb, db) == 8 && offsetof(FcFaceSetDb, value) == 16, "set database");

// 2: a load of feature entries the service holds.
struct FcFaceLoad {
    uint32_t command, reserved4;
    uint32_t opType, dbId;  // 8, 12
    uint64_t entries;       // 16
    uint32_t count;         // 24
};
static_assert(offsetof(FcFaceLoad, opType) == 8 && offsetof(FcFaceLoad, dbId) == 12 &&
                  offsetof(FcFaceLoad, entries) == 16 && offsetof(FcFaceLoad, count) == 24,
              "face load");

// 4: the begin of a chunked load.
struct FcFaceBegin {
    uint32_t command, reserved4;
    uint32_t opType, dbId, featureNum;  // 8, 12, 16
};
static_assert(sizeof(FcFaceBegin) == 20 && offsetof(FcFaceBegin, featureNum) == 16,
              "chunked load begin");

// 3: a comparison against the set database; the service waits for the result message. The face
// keeper does not take it.
struct FcFaceCompare {
    uint32_t command, reserved4;
    uint64_t target;  // 8
    uint32_t count;   // 16: the entries the result may hold
    uint32_t reserved20;
    uint64_t results;  // 24: the caller's result buffer
};
static_assert(offsetof(FcFaceCompare, count) == 16 && offsetof(FcFaceCompare, results) == 24,
              "comparison");

// The body of the sub-commands 1 to 4 as the service sends it (2088 bytes, 2056 for 4).
constexpr uint32_t kFcFaceDbBytes = 2088;
union FcFaceDbBody {
    uint32_t command;
    FcFaceSetDb setDb;
    FcFaceLoad load;
    FcFaceBegin begin;
    FcFaceCompare compare;
    uint8_t bytes[kFcFaceDbBytes];
};
static_assert(sizeof(FcFaceDbBody) == kFcFaceDbBytes, "database command body");

// 5: a chunk, {sub-command, entry count} and entries of 1036 bytes.
constexpr uint32_t kFcChunkFeatureMax = 1024;
struct FcChunkEntry {
    uint32_t objectId;
    uint16_t featureLen;  // 4
    uint8_t flag;         // 6
    uint8_t reserved7;
    uint8_t feature[kFcChunkFeatureMax];  // 8
    uint32_t index;                       // 1032
};
static_assert(sizeof(FcChunkEntry) == 1036 && offsetof(FcChunkEntry, feature) == 8 &&
                  offsetof(FcChunkEntry, index) == 1032,
              "chunk entry");
constexpr uint32_t kFcChunkBatch = 1000;
struct FcChunkBody {
    uint32_t command;  // 5
    uint32_t count;
    FcChunkEntry entries[kFcChunkBatch];  // 8
};
static_assert(offsetof(FcChunkBody, entries) == 8, "chunk body");

// ---- what the plug-in takes ------------------------------------------------------------------

// A feature entry of a load.
struct FcFeatureEntry {
    uint32_t objectId;
    uint16_t featureLen;
    uint8_t flag;  // the face keeper's
    uint8_t reserved7;
    const void* feature;  // 8
    const void* ext;      // 16: the work-suit keeper's extension entry
    uint8_t reserved24[8];
};
static_assert(sizeof(FcFeatureEntry) == 32 && offsetof(FcFeatureEntry, feature) == 8 &&
                  offsetof(FcFeatureEntry, ext) == 16,
              "feature entry");

struct FcExtEntry {
    uint32_t word0;  // 50
    uint32_t word4;  // 4096
    uint8_t reserved[120];
};
static_assert(sizeof(FcExtEntry) == 128, "extension entry");

// The capability record of GetCap and CreateHandle.
struct FcCaps {
    uint32_t size;  // 1024, the face plug-in's 924
    uint32_t reserved4[2];
    uint32_t word12;  // the face keeper's 1
    uint8_t reserved16[652];
    uint32_t featureLen;   // 668
    uint32_t maxObjNum;    // 672
    uint32_t mallocSize;   // 676
    uint32_t featureType;  // 680
    uint8_t reserved684[340];
};
static_assert(sizeof(FcCaps) == 1024 && offsetof(FcCaps, word12) == 12 &&
                  offsetof(FcCaps, featureLen) == 668 && offsetof(FcCaps, featureType) == 680,
              "capability record");
