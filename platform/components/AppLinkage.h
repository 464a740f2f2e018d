// The records of the application adapter's linkage operations ("IIntelliAppAdapter"): track
// instances, locate and relay commands and their results, patrol capabilities and requests, and
// the channel's own PTZ tracking. Records are little-endian and begin with their own size.
// Picture coordinates are on the platform's 1024 x 1024 grid unless a field says otherwise.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/base/Packet.h"

namespace Zorvan {
namespace AppIntelli {

// Opens a track instance of a scene (size 34, the rest 0).
struct TrackOpenRecord {
    uint16_t size;
    uint8_t reserved[32];
};
static_assert(sizeof(TrackOpenRecord) == 34, "platform record layout");

enum LocateAction : uint16_t {
    locateActionEnd = 2,         // ends a relay or a locate
    locateActionStartRelay = 3,  // the slave takes over the tracking
    locateActionLocate = 4,      // one positioning of the slave on the target
};

// Functions of an IntelliBlock: the scene values that use them.
enum IntelliBlockFunction : uint16_t {
    intelliBlockObjectDetect = 29,
    intelliBlockRelayTrack = 87,
};

// One block of a locate command, 168 bytes (zeroed before filling).
struct IntelliBlock {
    uint16_t size;  // 168
    uint16_t function;
    uint8_t reserved4[4];
    uint8_t enable;
    uint8_t reserved9[3];
    char objectType[32];  // "Human", "Vehicle", "Unknown"; at most 31 characters
    uint8_t reserved44[24];
    int32_t refRect[4];  // object detect: the oldest position of the last second
    uint8_t reserved84[4];
    int64_t lastTime;  // object detect: time of the newest position
    int64_t refTime;   // object detect: time of refRect
    uint8_t reserved104[64];
};
static_assert(sizeof(IntelliBlock) == 168, "platform record layout");
static_assert(offsetof(IntelliBlock, enable) == 8, "platform record layout");
static_assert(offsetof(IntelliBlock, objectType) == 12, "platform record layout");
static_assert(offsetof(IntelliBlock, refRect) == 68, "platform record layout");
static_assert(offsetof(IntelliBlock, lastTime) == 88, "platform record layout");
static_assert(offsetof(IntelliBlock, refTime) == 96, "platform record layout");

// A locate or relay command, 112 bytes. The caller owns the blocks and frees them after the call.
struct LocateCommand {
    uint16_t size;    // 112
    uint16_t action;  // LocateAction
    uint32_t objectId;
    int32_t rect[4];  // left, top, right, bottom; zero for a relay
    uint16_t masterChannel;
    uint16_t slaveChannel;
    uint16_t zoomRatio;
    uint16_t idleTime;      // seconds
    uint16_t minTrackTime;  // seconds
    uint16_t maxTrackTime;  // seconds
    uint16_t reserved36;
    uint16_t blockCount;
    IntelliBlock* blocks;  // null when blockCount is 0
    uint8_t reserved48[64];
};
static_assert(sizeof(LocateCommand) == 112, "platform record layout");
static_assert(offsetof(LocateCommand, rect) == 8, "platform record layout");
static_assert(offsetof(LocateCommand, masterChannel) == 24, "platform record layout");
static_assert(offsetof(LocateCommand, maxTrackTime) == 34, "platform record layout");
static_assert(offsetof(LocateCommand, blockCount) == 38, "platform record layout");
static_assert(offsetof(LocateCommand, blocks) == 40, "platform record layout");

// One located target of a state-6 result, 128 bytes; the feature lies at dataArea + featureOffset.
struct LocateFeatureEntry {
    uint8_t reserved0[4];
    uint16_t featureLength;
    uint16_t featureOffset;
    int16_t rect[4];  // left, top, right, bottom
    int64_t time;
    uint16_t featureKind;
    uint8_t reserved26[102];
};
static_assert(sizeof(LocateFeatureEntry) == 128, "platform record layout");
static_assert(offsetof(LocateFeatureEntry, featureLength) == 4, "platform record layout");
static_assert(offsetof(LocateFeatureEntry, rect) == 8, "platform record layout");
static_assert(offsetof(LocateFeatureEntry, time) == 16, "platform record layout");
static_assert(offsetof(LocateFeatureEntry, featureKind) == 24, "platform record layout");

struct LocateFeatureData {
    uint8_t reserved0[2];
    uint16_t entryCount;
    uint8_t reserved4[4];
    LocateFeatureEntry* entries;
    const uint8_t* dataArea;
};
static_assert(sizeof(LocateFeatureData) == 24, "platform record layout");
static_assert(offsetof(LocateFeatureData, entries) == 8, "platform record layout");
static_assert(offsetof(LocateFeatureData, dataArea) == 16, "platform record layout");

// Result states a track result carries.
enum TrackResultState : uint8_t {
    trackStateRunning = 1,   // the relay tracking goes on
    trackStateRelayEnd = 2,  // the relay tracking ended
    trackStateEnd = 3,       // the track ended (abnormal reason 1: unlocked by the user)
    trackStatePoints = 4,    // feature points of the located target
    trackStateRecover = 5,   // the slave is back from a locate (reason 1: from an abnormal state)
    trackStateFeatures = 6,  // features of the located targets
};

// A track or locate result, 64 bytes, valid during the callback only.
struct TrackResult {
    uint16_t size;  // 64
    uint8_t state;
    uint8_t abnormalReason;
    uint32_t objectId;
    LocateFeatureData* features;  // state 6
    int16_t points[4][2];         // state 4: four (x, y) points
    uint8_t reserved32[32];
};
static_assert(sizeof(TrackResult) == 64, "platform record layout");
static_assert(offsetof(TrackResult, state) == 2, "platform record layout");
static_assert(offsetof(TrackResult, objectId) == 4, "platform record layout");
static_assert(offsetof(TrackResult, features) == 8, "platform record layout");
static_assert(offsetof(TrackResult, points) == 16, "platform record layout");

// A track result callback (handler: the platform's instance, owner: what the attach gave); 0.
typedef int (*TrackResultProc)(void* handler, const TrackResult* result, void* owner);

// Patrol capabilities of a channel, 16 bytes; the platform fills the flags.
struct PatrolChnCaps {
    uint16_t size;  // 16
    uint8_t trackSupport;
    uint8_t presetSupport;
    uint8_t autoScanSupport;
    uint8_t reserved5[11];
};
static_assert(sizeof(PatrolChnCaps) == 16, "platform record layout");

// One preset of a preset patrol, 32 bytes.
struct PatrolPresetItem {
    uint8_t reserved0[2];
    uint16_t preset;
    uint16_t stayTime;  // seconds
    uint8_t reserved6[26];
};
static_assert(sizeof(PatrolPresetItem) == 32, "platform record layout");
static_assert(offsetof(PatrolPresetItem, preset) == 2, "platform record layout");

enum PatrolType : uint32_t { patrolTypePreset = 1, patrolTypeAutoScan = 2 };

// A patrol linkage request, 128 bytes; the preset list is valid during the call only.
struct PatrolLinkageRequest {
    uint16_t size;  // 128
    uint8_t trackEnable;
    uint8_t reserved3;
    uint32_t patrolType;  // PatrolType
    union {
        struct {
            PatrolPresetItem* list;
            uint8_t count;
            uint8_t reserved17;
            uint16_t arriveTimeout;  // seconds
        } preset;
        struct {
            uint16_t index;
            uint16_t arriveTimeout;  // seconds
        } autoScan;
    };
    uint8_t reserved24[104];
};
static_assert(sizeof(PatrolLinkageRequest) == 128, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, patrolType) == 4, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, preset.list) == 8, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, preset.count) == 16, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, preset.arriveTimeout) == 18, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, autoScan.index) == 8, "platform record layout");
static_assert(offsetof(PatrolLinkageRequest, autoScan.arriveTimeout) == 10,
              "platform record layout");

// A patrol event callback: event type, JSON text of length bytes (not zero-terminated), owner; 0.
typedef int (*PatrolEventProc)(unsigned type, const char* text, unsigned length, void* owner);

// Opens the PTZ track handle of a channel (byte 0 the channel, the rest 0).
struct PtzOpenRecord {
    uint8_t channel;
    uint8_t reserved[127];
};
static_assert(sizeof(PtzOpenRecord) == 128, "platform record layout");

// The target of a PTZ track: a box as x, y, width, height and the object type.
struct PtzTargetBounding {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint8_t objectType;
    uint8_t reserved[15];
};
static_assert(sizeof(PtzTargetBounding) == 32, "platform record layout");

struct PtzTrackParam {
    PtzTargetBounding nTargetBounding;
    uint32_t trackTimeOut;
    uint8_t reserved36[4];
    uint32_t staticTimeOut;
    uint8_t reserved44[20];
};
static_assert(sizeof(PtzTrackParam) == 64, "platform record layout");
static_assert(offsetof(PtzTrackParam, nTargetBounding.objectType) == 16, "platform record layout");
static_assert(offsetof(PtzTrackParam, trackTimeOut) == 32, "platform record layout");
static_assert(offsetof(PtzTrackParam, staticTimeOut) == 40, "platform record layout");

// The linkage operations of the platform's application adapter (IIntelliAppAdapter derives from
// this). "scene" is the calling strategy's scene value.
class IIntelliAppLinkage {
public:
    virtual ~IIntelliAppLinkage() = default;

    virtual bool interTrackOpen(const TrackOpenRecord* record, int scene) = 0;
    virtual bool interTrackClose(int scene) = 0;
    // True when the platform accepted the command.
    virtual bool interTrackLocate(const LocateCommand* command, int scene) = 0;
    // Results of the scene's commands arrive with the owner on the platform's threads.
    virtual bool interTrackAttach(TrackResultProc proc, void* owner, int scene) = 0;
    // No result reaches proc afterwards (a delivery on another thread is waited for).
    virtual bool interTrackDetach(TrackResultProc proc, int scene) = 0;
    virtual bool PATROL_initChn(unsigned channel) = 0;
    // True when the platform filled the flags.
    virtual bool PATROL_getChnCaps(unsigned channel, PatrolChnCaps* caps) = 0;
    // True when the platform accepted the patrol.
    virtual bool PATROL_setLinkage(unsigned channel, const PatrolLinkageRequest* request) = 0;
    virtual bool PATROL_stopLinkage(unsigned channel) = 0;
    // The channel's patrol events arrive with the owner on the platform's threads.
    virtual bool PATROL_attachEvent(unsigned channel, PatrolEventProc proc, void* owner) = 0;
    // No event reaches the channel's callback afterwards.
    virtual bool PATROL_detachEvent(unsigned channel) = 0;
    // Calls another platform service; true with the reply filled.
    virtual bool callService(const std::string& service, const Json::Value& request,
                             const Memory::CPacket& requestData, Json::Value& reply,
                             Memory::CPacket& replyData, int flag) = 0;
    // True with the channel's PTZ track handle in *handle.
    virtual bool PTZ_open(const PtzOpenRecord* record, void** handle) = 0;
    // Closes the handle and nulls *handle.
    virtual bool PTZ_close(void** handle) = 0;
    // True when the platform accepted the track.
    virtual bool PTZ_trackTarget(void* handle, const PtzTrackParam* param) = 0;
    virtual bool PTZ_trackObject(void* handle, const Json::Value& target) = 0;
    // A JSON track command ("Action" 1 start, 2 stop, 3 continue); true when accepted.
    virtual bool interTrackAction(const Json::Value& command, int scene) = 0;
};

}  // namespace AppIntelli
}  // namespace Zorvan
