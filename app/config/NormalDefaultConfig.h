// The normal (perimeter) business line's default configurations: aligns the face-analysis
// duplicate-removal settings and the crowd-map large-model settings with the product, builds the
// default of "ObjectDetectSnapshot" and registers every default with the platform.
#pragma once

#include "app/config/BusinessLineConfig.h"

namespace Zorvan {
namespace Intelli {

class CNormalDefaultConfig : public IBusinessLineConfig {
public:
    bool load() override;

    void dealConfig();
    void dealCrowdDistriMapLLMConfig();
    void getSupportedScenes(Json::Value& out);
    void makeObjectDetectSnapshotDefault(Json::Value& out);
    bool isVehicleFeatureSupported(unsigned channel, const std::string& feature) const;
    bool isNonMotorFeatureSupported(unsigned channel, const std::string& feature) const;
    bool isHumanFeatureSupported(unsigned channel, const std::string& feature) const;
    void getDuplicateRemovalDefault(Json::Value& out);

private:
    Json::Value m_objectDetect;  // the product definition's "ObjectDetect"
};

// The normal business line's loader: hands its default configuration to the manager.
std::shared_ptr<IBusinessLineConfig> loadNormalDefaultConfig();

}  // namespace Intelli
}  // namespace Zorvan
