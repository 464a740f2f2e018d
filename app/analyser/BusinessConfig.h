// One business's configuration in parsed-out form: the channel, PTZ preset id and scene type name
// that identify the business, and shared copies of its "Global", "Module" and "Rule" parts.
// Compared by value to decide whether the analysis must be reconfigured.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

namespace Zorvan {
namespace Intelli {

class CBusinessConfig {
public:
    CBusinessConfig();
    CBusinessConfig(int channel, int presetId, const std::string& sceneType);
    CBusinessConfig(const CBusinessConfig& other);
    CBusinessConfig& operator=(const CBusinessConfig& other);
    ~CBusinessConfig();

    // Keeps a copy of "Global"; an integral "Scene"."PtzPresetId" becomes the preset id and a
    // string "Scene"."Type" the scene type name.
    void setGlobalConfig(const Json::Value& global);
    void setModuleConfig(const Json::Value& modules);
    void setRuleConfig(const Json::Value& rules);

    // Shared, not copied; an empty value until the part is set.
    const Json::Value& getSceneConfig() const { return *m_scene; }
    const Json::Value& getModuleConfig() const { return *m_module; }
    const Json::Value& getRuleConfig() const { return *m_rule; }
    const std::string& getSceneType() const { return m_sceneType; }
    int getChannel() const { return m_channel; }
    int getPresetId() const { return m_presetId; }

    // Channel, preset id, scene type name and the three parts compared as JSON values.
    bool operator==(const CBusinessConfig& other) const;
    bool operator!=(const CBusinessConfig& other) const { return !(*this == other); }

private:
    int m_channel;
    int m_presetId;
    std::string m_sceneType;
    std::shared_ptr<const Json::Value> m_scene;
    std::shared_ptr<const Json::Value> m_module;
    std::shared_ptr<const Json::Value> m_rule;
};

}  // namespace Intelli
}  // namespace Zorvan
