// The records the face workflow reads and writes, each laid out once: the face result record
// (its head, the face records, the track section) that travels as the single section of the fmm
// block, the algorithm commands it sends the face plug-in, the bodies of the face service's tags
// and the library list of the cascade. Little-endian; every record keeps 4-byte alignment, so a
// record starts wherever the one before it ends.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- the face result record -----------------------------------------------------------------

// The 144-byte head; the faces follow it, then (in a record without snapshot faces) the track
// section.
struct FD_RZT_HEAD {
    uint32_t dataLen;   // bytes after the head: the faces and the track section
    uint32_t trackLen;  // 4
    uint32_t faceNum;   // 8
    uint32_t reserved12;
    uint32_t tick[2];              // 16: the result's 64-bit tick time (ms), in two words
    uint32_t sec;                  // 24: wall clock at Process
    uint32_t usec;                 // 28
    uint16_t objWidth, objHeight;  // 32, 34: the "ISCN" body's object image size
    uint32_t sceneWord;            // 36: "ISCE"
    uint32_t alertThreshold;       // 40
    uint32_t ruleId;               // 44
    uint32_t frmSeq;               // 48
    uint8_t reserved52[7];
    uint8_t snap;                   // 59: 1 when the record carries snapshot faces
    uint8_t cutOutMode, noSnapCtl;  // 60, 61
    uint8_t reserved62[26];
    char featureVersion[32];  // 88
    uint8_t reserved120[24];
};
static_assert(sizeof(FD_RZT_HEAD) == 144, "face record head is 144 bytes");
static_assert(offsetof(FD_RZT_HEAD, tick) == 16, "tick time at 16");
static_assert(offsetof(FD_RZT_HEAD, sec) == 24, "seconds at 24");
static_assert(offsetof(FD_RZT_HEAD, objWidth) == 32, "object image size at 32");
static_assert(offsetof(FD_RZT_HEAD, sceneWord) == 36, "scene word at 36");
static_assert(offsetof(FD_RZT_HEAD, frmSeq) == 48, "frame sequence at 48");
static_assert(offsetof(FD_RZT_HEAD, snap) == 59, "snapshot byte at 59");
static_assert(offsetof(FD_RZT_HEAD, cutOutMode) == 60, "cut-out mode at 60");
static_assert(offsetof(FD_RZT_HEAD, featureVersion) == 88, "feature version at 88");

// A match of the face with a library face.
struct FD_MATCH {
    uint32_t dbId;
    uint16_t zero;
    uint8_t similarity;  // 6: percent
    uint8_t dbType;      // 7
    uint32_t faceId;     // 8
};
static_assert(sizeof(FD_MATCH) == 12, "match is 12 bytes");

struct FD_LANDMARK {
    float x, y;  // 0..8191 space
};

#define FD_MATCHES_MAX 10u
#define FD_LANDMARKS_MAX 68u
#define FD_FEATURE_BYTES 1024u

// A face record (1908 bytes, zero unless set).
struct FD_FACE {
    uint32_t state;   // 0: 1 appear, 2 update, 3 leave
    uint32_t id;      // 4
    int32_t box[4];   // 8: x, y, width, height (0..1023 space)
    uint32_t word24;  // 24: the detection attribute's word
    uint32_t reserved28;
    uint32_t attrA;                    // 32: age, glasses, gender, expression; bit 25 valid
    uint32_t attrB;                    // 36: colour, eye, mouth, mask, beard, score
    uint32_t matchNum;                 // 40
    FD_MATCH matches[FD_MATCHES_MAX];  // 44
    uint8_t yaw, pitch, roll;          // 164..166: absolute angles
    uint8_t reserved167;
    uint32_t quality;  // 168
    uint8_t reserved172[5];
    uint8_t byte177;                    // 177: the quality attribute's byte
    uint16_t featureLen;                // 178
    uint8_t feature[FD_FEATURE_BYTES];  // 180
    uint8_t reserved1204[136];
    uint8_t confidence;                       // 1340
    uint8_t noMatch;                          // 1341: no match in a library of type 1
    uint8_t exclude;                          // 1342: matched an exclude library (type 2)
    uint8_t landmarkNum;                      // 1343
    FD_LANDMARK landmarks[FD_LANDMARKS_MAX];  // 1344
    uint8_t reserved1888[16];
    uint8_t send;  // 1904: the snapshot flag
    uint8_t dup;   // 1905: the de-duplication flag
    uint8_t reserved1906[2];
};
static_assert(sizeof(FD_FACE) == 1908, "face record is 1908 bytes");
static_assert(offsetof(FD_FACE, box) == 8, "box at 8");
static_assert(offsetof(FD_FACE, word24) == 24, "detection word at 24");
static_assert(offsetof(FD_FACE, attrA) == 32, "attribute word A at 32");
static_assert(offsetof(FD_FACE, matchNum) == 40, "match count at 40");
static_assert(offsetof(FD_FACE, matches) == 44, "matches at 44");
static_assert(offsetof(FD_FACE, yaw) == 164, "angles at 164");
static_assert(offsetof(FD_FACE, quality) == 168, "quality at 168");
static_assert(offsetof(FD_FACE, byte177) == 177, "quality byte at 177");
static_assert(offsetof(FD_FACE, featureLen) == 178, "feature length at 178");
static_assert(offsetof(FD_FACE, feature) == 180, "feature at 180");
static_assert(offsetof(FD_FACE, confidence) == 1340, "confidence at 1340");
static_assert(offsetof(FD_FACE, landmarkNum) == 1343, "landmark count at 1343");
static_assert(offsetof(FD_FACE, landmarks) == 1344, "landmarks at 1344");
static_assert(offsetof(FD_FACE, send) == 1904, "send flag at 1904");
static_assert(offsetof(FD_FACE, dup) == 1905, "de-duplication flag at 1905");

// The track section: its head, then groups of at most 255 entries, each opened by a group head.
struct FD_TRACK_HEAD {
    uint8_t kind;  // 98 recognition, 75 detection
    uint8_t reserved1;
    uint16_t length;   // 2: the whole section
    uint8_t groupNum;  // 4
    uint8_t reserved5[27];
};
static_assert(sizeof(FD_TRACK_HEAD) == 32, "track head is 32 bytes");
static_assert(offsetof(FD_TRACK_HEAD, length) == 2, "section length at 2");
static_assert(offsetof(FD_TRACK_HEAD, groupNum) == 4, "group count at 4");

struct FD_TRACK_GROUP {
    uint32_t number;   // from 1
    uint8_t entryNum;  // 4
    uint8_t reserved5[3];
};
static_assert(sizeof(FD_TRACK_GROUP) == 8, "group head is 8 bytes");

// An entry (24 bytes), followed by an FD_TRACK_ATTR when its length is 48.
struct FD_TRACK_ENTRY {
    uint8_t kind;  // 6
    uint8_t reserved1;
    uint16_t length;  // 2: 24 or 48
    uint32_t id;      // 4
    uint8_t state;    // 8
    uint8_t reserved9[3];
    uint16_t tag;  // 12: 3207
    uint16_t reserved14;
    uint16_t cx, cy, halfW, halfH;  // 16..22: 0..8191 space
};
static_assert(sizeof(FD_TRACK_ENTRY) == 24, "track entry is 24 bytes");
static_assert(offsetof(FD_TRACK_ENTRY, id) == 4, "object id at 4");
static_assert(offsetof(FD_TRACK_ENTRY, tag) == 12, "entry tag at 12");
static_assert(offsetof(FD_TRACK_ENTRY, cx) == 16, "centre at 16");

struct FD_TRACK_ATTR {
    uint16_t tag;                              // 6280
    uint8_t age, gender, expression, glasses;  // 2..5
    uint8_t reserved6[18];
};
static_assert(sizeof(FD_TRACK_ATTR) == 24, "track attributes are 24 bytes");

// ---- algorithm commands (UpdateAlgorithmInfo) ---------------------------------------------

struct FD_ALG_HEAD {
    uint32_t size;  // 64, 128 or 256
    uint32_t code;
};

// The 128-byte command of one or two payload words.
struct FD_ALG_WORDS {
    FD_ALG_HEAD head;
    uint32_t word[30];  // 8: the payload
};
static_assert(sizeof(FD_ALG_WORDS) == 128, "command is 128 bytes");

// 0x1006: enable; 16: 1 to disable.
struct FD_ALG_ENABLE {
    FD_ALG_HEAD head;
    uint32_t reserved8[2];
    uint32_t disable;  // 16
    uint8_t reserved20[108];
};
static_assert(sizeof(FD_ALG_ENABLE) == 128, "enable command is 128 bytes");
static_assert(offsetof(FD_ALG_ENABLE, disable) == 16, "disable word at 16");

// 0x1021: spAdapter.
struct FD_ALG_SP_ADAPTER {
    FD_ALG_HEAD head;
    uint32_t yawFilter, snapThreshold, quality, snapMode, fps, optimalTime;  // 8..28
    uint8_t reserved32[32];
};
static_assert(sizeof(FD_ALG_SP_ADAPTER) == 64, "spAdapter command is 64 bytes");
static_assert(offsetof(FD_ALG_SP_ADAPTER, optimalTime) == 28, "optimal time at 28");

// 0x1000: faceAlgInfo, the face plug-in's working set-up. The words at 8, 24, 52 and 56 are the
// plug-in's own (their values are fixed).
struct FD_ALG_INFO {
    FD_ALG_HEAD head;
    uint32_t word8;  // 90
    uint8_t reserved12[12];
    uint32_t word24;  // 60
    uint8_t reserved28[4];
    uint32_t maxFaceNum;  // 32
    uint8_t reserved36[4];
    void* scratch;  // 40: a zeroed 128-byte block
    uint8_t reserved48[4];
    uint32_t word52;  // 3600
    uint32_t word56;  // 1
    uint8_t reserved60[4];
    uint32_t bufferFrames;  // 64: the channel's frame count - 1
    uint32_t noEncodePic;   // 68: 1
    uint32_t noKeepBigPic;  // 72: 0
    uint32_t noCutPic;      // 76
    uint8_t reserved80[176];
};
static_assert(sizeof(FD_ALG_INFO) == 256, "faceAlgInfo is 256 bytes");
static_assert(offsetof(FD_ALG_INFO, word24) == 24 && offsetof(FD_ALG_INFO, maxFaceNum) == 32 &&
                  offsetof(FD_ALG_INFO, scratch) == 40 && offsetof(FD_ALG_INFO, word52) == 52 &&
                  offsetof(FD_ALG_INFO, bufferFrames) == 64 &&
                  offsetof(FD_ALG_INFO, noCutPic) == 76,
              "faceAlgInfo fields");

// "STAT": the algorithm's state, answered in the body.
struct FD_STAT_BODY {
    uint32_t state;
};

// An active library of the 0x1001 command.
struct FD_ALG_DB {
    uint32_t size;  // 1024
    uint32_t id;
    float sim;  // the threshold / 100
};

// 0x1001: the active libraries.
struct FD_ALG_DBS {
    FD_ALG_HEAD head;
    const FD_ALG_DB* entries;  // 8
    uint32_t count;            // 16
    uint8_t reserved20[108];
};
static_assert(sizeof(FD_ALG_DBS) == 128, "library command is 128 bytes");
static_assert(offsetof(FD_ALG_DBS, entries) == 8, "entries at 8");
static_assert(offsetof(FD_ALG_DBS, count) == 16, "entry count at 16");

struct FD_ALG_POINT {
    uint16_t x, y;
};
// The detect-region block of regFilter: one region.
struct FD_ALG_DETECT {
    uint32_t regionNum;  // 1
    uint32_t pointNum;
    FD_ALG_POINT points[30];
};
static_assert(sizeof(FD_ALG_DETECT) == 128, "detect-region block is 128 bytes");
// The mask-region block: a count, then 124 bytes a region.
struct FD_ALG_MASK_REGION {
    uint32_t pointNum;
    FD_ALG_POINT points[30];
};
struct FD_ALG_MASKS {
    uint32_t regionNum;
    FD_ALG_MASK_REGION regions[10];
};
static_assert(sizeof(FD_ALG_MASK_REGION) == 124, "mask region is 124 bytes");
static_assert(sizeof(FD_ALG_MASKS) == 4 + 10 * 124, "mask-region block");

// 0x1004: regFilter.
struct FD_ALG_REGIONS {
    FD_ALG_HEAD head;
    const FD_ALG_DETECT* detect;  // 8
    const FD_ALG_MASKS* masks;    // 16
    uint8_t reserved24[104];
};
static_assert(sizeof(FD_ALG_REGIONS) == 128, "regFilter command is 128 bytes");
static_assert(offsetof(FD_ALG_REGIONS, masks) == 16, "mask block at 16");

// The per-frame extension record of a picture (its per_frame_cfg).
struct FD_FRAME_EXT {
    uint32_t size;    // 128
    uint32_t kind;    // 1
    uint64_t mask;    // 8: the frame's function mask
    uint32_t word16;  // 1
    uint8_t reserved20[108];
};
static_assert(sizeof(FD_FRAME_EXT) == 128, "frame extension is 128 bytes");
static_assert(offsetof(FD_FRAME_EXT, mask) == 8, "function mask at 8");
static_assert(offsetof(FD_FRAME_EXT, word16) == 16, "word at 16");

// ---- bodies of the face service's tags ----------------------------------------------------

// "ISET": the rule.
struct FD_ISET_BODY {
    uint32_t fmin, fmax, alertThreshold, ruleId;  // 0..12
    uint8_t featureEnable;                        // 16
    uint8_t reserved17;
    uint8_t qualityEnable, quality, livenessEnable;  // 18..20
    uint8_t snapThreshold;                           // 21: the source of the snapshot threshold
    uint8_t snapObjRectEnable, faceFeatureEnable;    // 22, 23
    uint8_t reserved24[4];
    uint8_t duplicateRemovalEn;  // 28
    uint8_t reserved29[3];
    uint32_t removeTime;  // 32: minutes
    uint32_t level;       // 36: recognition threshold level
    uint8_t reserved40[23];
    uint8_t faceAnalysisMode;  // 63
};
static_assert(sizeof(FD_ISET_BODY) == 64, "ISET body is 64 bytes");
static_assert(offsetof(FD_ISET_BODY, duplicateRemovalEn) == 28, "duplicate removal at 28");
static_assert(offsetof(FD_ISET_BODY, level) == 36, "level at 36");
static_assert(offsetof(FD_ISET_BODY, faceAnalysisMode) == 63, "analysis mode at 63");

struct FD_BODY_POINT {
    uint32_t x, y;
};
struct FD_BODY_REGION {
    uint32_t pointNum;  // at most 30
    FD_BODY_POINT points[30];
};
static_assert(sizeof(FD_BODY_REGION) == 244, "body region is 244 bytes");

// "ISCN": the module configuration with its regions.
struct FD_ISCN_BODY {
    uint32_t word0;
    uint32_t sensitivity;  // 4
    uint8_t reserved8[12];
    uint32_t objWidth, objHeight;  // 20, 24
    uint32_t maskNum;              // 28: at most 10
    FD_BODY_REGION masks[10];      // 32
    uint32_t detNum;               // 2472: at most 30
    FD_BODY_POINT det[30];         // 2476
};
static_assert(sizeof(FD_ISCN_BODY) == 2716, "ISCN body is 2716 bytes");
static_assert(offsetof(FD_ISCN_BODY, objWidth) == 20, "object width at 20");
static_assert(offsetof(FD_ISCN_BODY, maskNum) == 28, "mask count at 28");
static_assert(offsetof(FD_ISCN_BODY, detNum) == 2472, "detect point count at 2472");
static_assert(offsetof(FD_ISCN_BODY, det) == 2476, "detect points at 2476");

// "SPSG": the snapshot policy.
struct FD_SPSG_BODY {
    uint32_t word0;
    uint32_t snapMode, cutOutMode, noSnapCtl, optimalTime;  // 4..16
    uint8_t reserved20[8];
    float imageWidthTimes, faceHeightTimes, bodyHeightTimes;  // 28..36
    uint8_t reserved40[108];
    uint16_t maxSnapNum;  // 148: 0xFFFF unlimited
    uint16_t reserved150;
};
static_assert(sizeof(FD_SPSG_BODY) == 152, "SPSG body is 152 bytes");
static_assert(offsetof(FD_SPSG_BODY, imageWidthTimes) == 28, "cut-out sizes at 28");
static_assert(offsetof(FD_SPSG_BODY, maxSnapNum) == 148, "snapshot limit at 148");

// "ISCE": the scene.
struct FD_ISCE_BODY {
    uint32_t sceneWord;
    uint32_t reserved4;
    uint8_t yawFilter, pitchFilter, rollFilter;  // 8..10
    uint8_t reserved11[13];
};
static_assert(sizeof(FD_ISCE_BODY) == 24, "ISCE body is 24 bytes");

// "ICEX": the privacy mask.
struct FD_ICEX_BODY {
    uint8_t enable;
    uint8_t reserved1[3];
    uint32_t typeMask;  // 4
};
static_assert(sizeof(FD_ICEX_BODY) == 8, "ICEX body is 8 bytes");

// "SFMT": the video format.
struct FD_SFMT_BODY {
    uint16_t width;
    uint16_t reserved2;
    uint16_t height;  // 4
    uint16_t reserved6;
};
static_assert(sizeof(FD_SFMT_BODY) == 8, "SFMT body is 8 bytes");

// ---- the library list of the cascade -----------------------------------------------------

// The cascade message's 24-byte head.
struct FD_CASCADE_HEAD {
    uint16_t srcChn, srcScene;  // 0, 2
    uint16_t reserved4;
    uint16_t dstChn, dstScene;  // 6, 8
    uint16_t reserved10;
    uint32_t type;  // 12
    uint8_t reserved16[8];
};
static_assert(sizeof(FD_CASCADE_HEAD) == 24, "cascade head is 24 bytes");
static_assert(offsetof(FD_CASCADE_HEAD, dstChn) == 6, "receiver at 6");
static_assert(offsetof(FD_CASCADE_HEAD, type) == 12, "message type at 12");

// The question for a scene's library list: the head and zeros.
struct FD_DB_ASK {
    FD_CASCADE_HEAD head;
    uint8_t reserved24[40];
};
static_assert(sizeof(FD_DB_ASK) == 64, "library question is 64 bytes");

struct FD_DB_ENTRY {
    uint32_t id;
    float sim;  // the similarity threshold
    uint8_t type;
    uint8_t reserved9[3];
};
static_assert(sizeof(FD_DB_ENTRY) == 12, "library entry is 12 bytes");

// A library list: the cascade head, room for 80 entries, their count at 960.
struct FD_DB_LIST {
    FD_CASCADE_HEAD head;
    FD_DB_ENTRY entries[80];
    uint32_t count;
};
static_assert(offsetof(FD_DB_LIST, entries) == 24, "entries after the head");
static_assert(offsetof(FD_DB_LIST, count) - offsetof(FD_DB_LIST, entries) == 960,
              "entry count at 960 of the body");
