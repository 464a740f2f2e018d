// The application side of the analysis stack's feature services: one process-wide extraction
// channel (a picture in, a feature vector out) and one comparison channel per video channel
// (the vectors of the library's groups and the groups armed on each channel).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>

#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureCompare.h"
#include "app/business/face/FaceLibraryTypes.h"

namespace Zorvan {
namespace Intelli {

class CFeatureAnalyser {
public:
    // The program's extraction channel on the analysis stack's shared extraction service.
    static CFeatureAnalyser* instance();

    // A channel on the given service (null: every service operation answers false).
    explicit CFeatureAnalyser(FeatureAnalyser* service);
    CFeatureAnalyser(const CFeatureAnalyser&) = delete;
    CFeatureAnalyser& operator=(const CFeatureAnalyser&) = delete;

    bool start();
    bool stop();
    bool setScene(const FeatureAnalyseScene* scene);
    bool getCaps(FeatureCaps* caps);
    bool setThreshold(const FeatureThreshold* threshold);
    // {"DbMaxSize", "UsedFlag", "FeatureSize", "Algorithm": "%d|%d"}; cached after a success.
    bool getFeatureVersion(Json::Value& version);
    // One picture (by path or bytes) into the caller's feature buffer.
    bool processImage(const FeatureFaceRequest* image, FeatureFaceOutput* result);

private:
    FeatureAnalyser* m_service;
    bool m_started = false;
    std::mutex m_lock;         // start and stop
    std::mutex m_versionLock;  // the version cache
    Json::Value m_version;
};

class CFeatureCompare {
public:
    // The channel's object, null for a channel outside 0..min(16, device channels) - 1 or
    // without a comparison service.
    static CFeatureCompare* instance(int channel);

    CFeatureCompare(FeatureCompare* service, int channel);
    virtual ~CFeatureCompare() = default;
    CFeatureCompare(const CFeatureCompare&) = delete;
    CFeatureCompare& operator=(const CFeatureCompare&) = delete;

    bool valid() const { return m_service != nullptr; }
    // 0 add, 1 replace, 2 remove (no items: the whole group).
    bool executeFeaturedb(uint32_t operation, uint32_t groupId, const FeaturedbItem* items,
                          uint32_t count);
    bool setFeaturedbScene(const FeaturedbScene* scenes, uint32_t count);

private:
    FeatureCompare* m_service;
    int m_channel;
};

}  // namespace Intelli
}  // namespace Zorvan
