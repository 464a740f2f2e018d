// A perimeter scene on its own, made the way the analyser adapter makes it: component, channel,
// configuration handlers, configuration.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/analyser/BusinessConfig.h"
#include "app/business/normal/NormalComponent.h"
#include "app/business/normal/NormalScene.h"

namespace nltest {

Zorvan::Intelli::CBusinessConfig businessConfig(unsigned channel, const std::string& global,
                                                const std::string& rules);

struct SceneCamera {
    explicit SceneCamera(unsigned channel, const std::string& rules = "[]",
                         const std::string& global = R"({"Scene": {}})");
    ~SceneCamera();
    SceneCamera(const SceneCamera&) = delete;
    SceneCamera& operator=(const SceneCamera&) = delete;

    std::shared_ptr<Zorvan::Intelli::CNormalComponent> component;
    Zorvan::Intelli::CNormalScene* scene;
};

}  // namespace nltest
