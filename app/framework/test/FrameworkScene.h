// A camera for the framework's tests: one process-wide root with a product definition (channels
// 0 and 2, scene "Normal" on both, "FaceDetection" on 2), a custom template and a test component
// "Normal" that accepts the rule type CrossLineDetection.
#pragma once

#include <json/json.h>

#include <string>

#include "app/framework/IntelliComponent.h"

namespace fwtest {

class TestComponent : public Zorvan::Intelli::IIntelliComponent {
public:
    explicit TestComponent(const std::string& name = "Normal") { m_name = name; }
    Zorvan::Intelli::IIntelliScene* createScene() override { return nullptr; }
    void destroyScene(Zorvan::Intelli::IIntelliScene*) override {}
    std::string getSceneTypeName() override { return m_name; }
    void initSceneCapSetting(Zorvan::Intelli::CSceneCapSetting&) override { order += "cap,"; }
    void initInternal() override {
        order += "internal,";
        registerRule(0, Zorvan::Intelli::CRuleCapSetting(), nullptr);
    }
    void regRules() override { order += "rules,"; }
    void regExtConfigs() override { order += "ext,"; }
    void regSnapRules() override { order += "snap,"; }
    std::string order;
};

// Sets up the camera root once per process, makes it the current root and returns its path.
const std::string& cameraRoot();
// Writes a file below the root (directories made).
void writeFile(const std::string& relative, const std::string& text);
Json::Value parse(const char* text);

}  // namespace fwtest
