#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/config/AppDefinition.h"

namespace odtest {

using namespace Zorvan::Intelli;

void ObjectDetectTest::SetUp() {
    AnalyserTest::SetUp();
    antest::fakeAnls().reset();
    CDevAnalyserResourceMgr::destroyInstance();
    setProductDefinition("{}");
}

void ObjectDetectTest::TearDown() {
    CDevAnalyserResourceMgr::instance()->stop();
    CDevAnalyserResourceMgr::destroyInstance();
    CAppDefinition::destroyInstance();
    AnalyserTest::TearDown();
}

void ObjectDetectTest::setProductDefinition(const std::string& json) {
    antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
    CAppDefinition::destroyInstance();
}

std::vector<Json::Value> ObjectDetectTest::platformEvents(const std::string& event) {
    std::vector<Json::Value> out;
    for (Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"].asString() == event) out.push_back(line);
    return out;
}

SceneCamera::SceneCamera(unsigned channel, const std::string& sceneDoc, const std::string& modules)
    : component(std::make_shared<CObjectDetectComponent>("ObjectDetect")) {
    component->initComponent();
    scene = static_cast<CObjectDetectScene*>(component->createScene());
    scene->setChannel(channel);
    scene->initConfigHandlers();
    CBusinessConfig config(static_cast<int>(channel), -1, "ObjectDetect");
    config.setGlobalConfig(parse(sceneDoc));
    config.setModuleConfig(parse(modules));
    config.setRuleConfig(parse("[]"));
    scene->updateConfig(config, std::make_shared<Json::Value>(parse("[]")));
}

SceneCamera::~SceneCamera() {
    component->destroyScene(scene);
}

}  // namespace odtest
