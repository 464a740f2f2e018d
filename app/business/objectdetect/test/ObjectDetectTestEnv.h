// The object-detection line's test camera: the analyser framework's test camera (two channels,
// stand-in platform, a root per case) with the fake analysis service layer, a product definition
// per case and the stand-in platform's call lines.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/objectdetect/ObjectDetectComponent.h"
#include "app/business/objectdetect/ObjectDetectScene.h"

namespace odtest {

using antest::parse;

class ObjectDetectTest : public antest::AnalyserTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void setProductDefinition(const std::string& json);
    // The stand-in platform's lines of one event in "platform.jsonl".
    std::vector<Json::Value> platformEvents(const std::string& event);
};

// A scene of the line on one channel, configured with a scene document and module list.
struct SceneCamera {
    explicit SceneCamera(unsigned channel, const std::string& scene = "{}",
                         const std::string& modules = "[]");
    ~SceneCamera();
    std::shared_ptr<Zorvan::Intelli::CObjectDetectComponent> component;
    Zorvan::Intelli::CObjectDetectScene* scene;
};

}  // namespace odtest
