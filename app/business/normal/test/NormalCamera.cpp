#include "app/business/normal/test/NormalCamera.h"

#include "app/business/normal/test/NormalTestEnv.h"

namespace nltest {

using namespace Zorvan::Intelli;

CBusinessConfig businessConfig(unsigned channel, const std::string& global,
                               const std::string& rules) {
    CBusinessConfig c(static_cast<int>(channel), -1, "Normal");
    c.setGlobalConfig(parse(global));
    c.setModuleConfig(parse(R"([{"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]],
                                 "ObjectType": "Human", "Sensitivity": 5}])"));
    c.setRuleConfig(parse(rules));
    return c;
}

SceneCamera::SceneCamera(unsigned channel, const std::string& rules, const std::string& global)
    : component(std::make_shared<CNormalComponent>("Normal")) {
    component->initComponent();
    scene = static_cast<CNormalScene*>(component->createScene());
    scene->setChannel(channel);
    scene->initConfigHandlers();
    scene->updateConfig(businessConfig(channel, global, rules),
                        std::make_shared<Json::Value>(parse(rules)));
}

SceneCamera::~SceneCamera() {
    component->destroyScene(scene);
}

}  // namespace nltest
