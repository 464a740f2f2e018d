// The component of the face detection line, registered under "FaceDetection": it makes the
// channel's scene and business, declares rule type 23, registers the rule class "FaceDetection"
// and the shared configuration "FaceSnapshot".
#pragma once

#include <string>

#include "app/framework/IntelliComponent.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_faceDetectionSceneName;  // "FaceDetection"

class CFaceDetectionComponent : public IIntelliComponent {
public:
    CFaceDetectionComponent();
    ~CFaceDetectionComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    bool checkSupport() override { return true; }
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // Bit 7: the scene follows the channel's video format.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
    void regExtConfigs() override;
};

}  // namespace Intelli
}  // namespace Zorvan
