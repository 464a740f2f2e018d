// The work-suit library's two channels of the analysis stack: its own extraction instance (key
// 100, scene 53: a picture in, work-suit cut-outs with one vector each out) and the comparison
// object that holds the groups' vectors and their bindings to channels.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureCompare.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

struct ImageInfo {
    uint64_t objectId;       // 0 for a new picture
    const char* path;        // source kind 1
    const uint8_t* picture;  // source kind 0
    uint32_t length;
    uint8_t sourceKind;  // 0 in memory, 1 the file at the path
    uint8_t cutoutPolicy;
    uint8_t reserved[98];
};
static_assert(sizeof(ImageInfo) == 128, "work-suit image record");
static_assert(offsetof(ImageInfo, sourceKind) == 28, "work-suit image record");

// One binding of a group to a channel.
struct FeatureDbScene {
    uint64_t groupId;
    uint32_t cutoutPolicy;
    uint8_t enable;
    uint8_t channel;
    uint8_t similarity;
    uint8_t sceneType;  // 53
    uint8_t reserved[152];
};
static_assert(sizeof(FeatureDbScene) == 168, "work-suit scene record");
static_assert(offsetof(FeatureDbScene, enable) == 12, "work-suit scene record");

// One stored vector for the comparison channel (the service's own 64-byte record).
struct FeatureDescriptor {
    uint64_t objectId;
    const uint8_t* feature;
    uint16_t length;
    uint8_t reserved[46];
};
static_assert(sizeof(FeatureDescriptor) == 64, "work-suit feature descriptor");
static_assert(sizeof(FeatureDescriptor) == sizeof(WsFeatureRecord), "work-suit feature descriptor");
static_assert(offsetof(FeatureDescriptor, length) == offsetof(WsFeatureRecord, length),
              "work-suit feature descriptor");

// The cut-outs of one picture: entry i of both lists belongs to the same work suit. The bytes
// belong to the channel until its next extraction.
struct ExtractResult {
    struct Feature {
        const uint8_t* data;
        uint32_t length;
    };
    struct Cutout {
        const uint8_t* data;
        uint32_t length;
    };
    std::vector<Feature> features;
    std::vector<Cutout> cutouts;
    int32_t errorCode = 0;
};

class CWorkSuitFeatureAnalyser {
public:
    static CWorkSuitFeatureAnalyser* instance();
    explicit CWorkSuitFeatureAnalyser(FeatureAnalyser* handle);
    ~CWorkSuitFeatureAnalyser();
    CWorkSuitFeatureAnalyser(const CWorkSuitFeatureAnalyser&) = delete;
    CWorkSuitFeatureAnalyser& operator=(const CWorkSuitFeatureAnalyser&) = delete;

    bool start();
    bool stop();
    bool setScene(uint8_t sceneType);
    // Always true: without an answer of the channel, the defaults (kept from then on).
    bool getFeatureVersion(Json::Value& out);
    bool processImageAndExtract(const ImageInfo* info, ExtractResult* result);
    void verifyConfig(const Json::Value& config, int& flags);
    bool started();

private:
    FeatureAnalyser* m_handle;
    bool m_featureStart = false;
    std::mutex m_lock;
    std::mutex m_versionLock;
    Json::Value m_featureVersion;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
};

class CWorkSuitFeatureCompare {
public:
    static CWorkSuitFeatureCompare* instance();
    explicit CWorkSuitFeatureCompare(WsCompare* handle) : m_handle(handle) {}
    bool executeFeaturedb(uint32_t operation, uint64_t groupId,
                          const FeatureDescriptor* descriptors, uint32_t count);
    bool setFeaturedbScene(const FeatureDbScene* scenes, uint32_t count);

private:
    WsCompare* m_handle;
};

// "FeatureAnalyserChannel" of the product definition's "OperateMonitor" (the last one given);
// compare: for the comparison channel (the log line of each one found names it).
int workSuitAnalyserChannel(bool compare);

}  // namespace Intelli
}  // namespace Zorvan
