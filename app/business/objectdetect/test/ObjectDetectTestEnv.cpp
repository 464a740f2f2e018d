#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"

#include <vector>

#include "app/analyser/Analyser.h"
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
    CDevAnalyserResourceMgr* manager = CDevAnalyserResourceMgr::instance();
    manager->stop();
    // The accounting keeps its analysers for the life of the process; a case ends its own, so
    // that no analyser thread outlives it (one whose service could not be made has no holder).
    std::vector<CAnalyser*> analysers;
    for (const auto& entry : manager->accounting().getAllAnalysers())
        analysers.push_back(entry.second);
    CDevAnalyserResourceMgr::destroyInstance();
    for (CAnalyser* analyser : analysers) analyser->release();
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
