// Row records of the face library database, the registration item of a pending person, and the
// records through which the face library hands feature vectors and group-on-channel settings to
// the comparison channel. Plain fixed-size records: texts are NUL-terminated arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zorvan {
namespace Memory {
class CPacket;
}
namespace Intelli {

// The values that mean "not given" in the records below.
enum : int32_t {
    faceChannelsNotGiven = static_cast<int32_t>(0x80000000u),
    faceValueNotGiven = 255
};
enum : uint8_t { faceNibbleNotGiven = 15 };

struct FaceGroupInfo {
    uint32_t GroupId;
    char GroupName[128];
    char GroupType[16];
    uint64_t GroupSize;
    int32_t Scene;
    int32_t DataType;
    int32_t Channels;
    int32_t Persets;
    int32_t Similarity;
    char TimeSection[898];
    char GroupDetail[256];
};

// Packed field of a person: sex, certificate type, custom type, importance (4 bits each).
inline uint8_t personSex(uint16_t packed) {
    return packed & 0xF;
}
inline uint8_t personCertType(uint16_t packed) {
    return (packed >> 4) & 0xF;
}
inline uint8_t personCustomType(uint16_t packed) {
    return (packed >> 8) & 0xF;
}
inline uint8_t personImportant(uint16_t packed) {
    return (packed >> 12) & 0xF;
}
inline uint16_t personPacked(uint8_t sex, uint8_t cert, uint8_t custom, uint8_t important) {
    return static_cast<uint16_t>((sex & 0xF) | (cert & 0xF) << 4 | (custom & 0xF) << 8 |
                                 (important & 0xF) << 12);
}

struct FacePersonInfo {
    uint64_t FaceId;
    uint32_t GroupId;
    uint8_t Age;
    uint16_t Packed;
    uint32_t FeatureStat;  // joined query only
    char Country[4];
    uint64_t UID;
    char IdNum[32];
    uint64_t Birthday;
    char Province[64];
    char City[64];
    char Name[64];
    char Address[128];
    char ImagePath[128];
    char Comment[101];
    uint8_t FaceType;
    uint8_t ArgFS;
    uint8_t ErrorCode;   // joined query only
    char Algorithm[32];  // joined query only
};

struct FaceFeatureInfo {
    uint64_t ID;
    uint64_t ObjectId;
    uint32_t ObjectScene;
    Memory::CPacket* Feature;  // null: no feature bytes written or read
    uint32_t ObjectGroupId;
    uint8_t FeatureStat;
    uint8_t ErrorCode;
    uint8_t reserved;
    char Algorithm[32];
};

// One search condition: the predicate is one SQL comparison on a column, or a clause beginning
// with "limit" or "offset". A predicate that takes a text from outside holds one "?" for it and
// carries the text in `bound`; numbers are written into the predicate as parsed integers.
struct FaceQueryCondition {
    uint8_t hasBound;
    char bound[255];
    // Room for the longest the server builds: a column "in(" a list of up to 255 characters ")".
    char predicate[272];
};

// Builds a predicate; false (and an empty condition) when it does not fit or the bound text is
// too long.
bool makeFaceCondition(FaceQueryCondition& cond, const char* predicate,
                       const char* bound = nullptr);

// Kinds and states of a registration item.
enum : uint32_t { regPictureOnFlash = 1, regPictureToDownload = 7, regDownloadFailed = 8 };
enum : uint8_t { regExtracted = 0, regGivenUp = 1, regToDownload = 2, regToExtract = 3 };

struct RegDataItem {
    uint64_t objectId;
    char picUrl[128];
    char localPath[128];
    uint32_t groupId;
    uint32_t pictureKind;
    uint32_t token;
    char state[8];
    uint8_t reserved[8];
    uint8_t status;
};

// One feature vector handed to the comparison channel.
struct FeaturedbItem {
    uint32_t personId;
    uint16_t length;
    uint8_t zero6;
    uint8_t pad7;
    const uint8_t* feature;
    uint8_t reserved[16];
};
static_assert(sizeof(FeaturedbItem) == 32, "feature item layout");
static_assert(offsetof(FeaturedbItem, feature) == 8, "feature item layout");

// One group on one channel.
struct FeaturedbScene {
    uint8_t armed;
    uint8_t groupByte;
    uint8_t sceneType;  // 31
    uint8_t channel;
    uint8_t similarity;
    uint8_t zero5[4];
    uint8_t one9;  // 1
    uint8_t kind;  // 0 ordinary, 1 "PasserbyDB", 2 "ExcludeDB"
    uint8_t zero11;
    uint32_t groupId;
};
static_assert(sizeof(FeaturedbScene) == 16, "feature scene layout");
static_assert(offsetof(FeaturedbScene, one9) == 9, "feature scene layout");
static_assert(offsetof(FeaturedbScene, groupId) == 12, "feature scene layout");

inline FeaturedbScene makeFeaturedbScene(bool armed, uint32_t groupId, uint8_t channel,
                                         uint8_t similarity, uint8_t kind) {
    FeaturedbScene s{};
    s.armed = armed ? 1 : 0;
    s.groupByte = static_cast<uint8_t>(groupId);
    s.sceneType = 31;
    s.channel = channel;
    s.similarity = similarity;
    s.one9 = 1;
    s.kind = kind;
    s.groupId = groupId;
    return s;
}

// Thresholds of the extraction service.
struct FeatureThreshold {
    uint8_t RegMinQuality;
    uint8_t Confidence;
    uint8_t AlignScore;
    uint8_t zero3;
    uint32_t MinFaceSize;
    int8_t Pitch;
    int8_t Yaw;
    int8_t Roll;
    uint8_t zero11[25];
};
static_assert(sizeof(FeatureThreshold) == 36, "threshold layout");
static_assert(offsetof(FeatureThreshold, Pitch) == 8, "threshold layout");

// Extraction error code stored with a failed feature row, from the service's status.
inline uint8_t featureErrorCode(int32_t status) {
    switch (status) {
        case -6:
            return 5;
        case -5:
            return 2;
        case -4:
            return 4;
        case -3:
            return 3;
        case -2:
            return 2;
        default:
            return 0;
    }
}

// Group kinds.
enum : uint8_t { groupKindOrdinary = 0, groupKindPasserby = 1, groupKindExclude = 2 };

}  // namespace Intelli
}  // namespace Zorvan
