// The component of the face analysis line, registered under "FaceAnalysis": it makes the
// channel's scene and business, declares rule type 127, registers the rule class "FaceAnalysis"
// and the shared configuration "FaceSnapshot".
#pragma once

#include <string>

#include "app/framework/IntelliComponent.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_faceAnalysisSceneName;  // "FaceAnalysis"

class CFaceAnalysisComponent : public IIntelliComponent {
public:
    explicit CFaceAnalysisComponent(const std::string& name);
    ~CFaceAnalysisComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    bool checkSupport() override { return true; }
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // Bit 0 off, bit 7 (the scene follows the channel's video format) on.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
    void regExtConfigs() override;
};

}  // namespace Intelli
}  // namespace Zorvan
