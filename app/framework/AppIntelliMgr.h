// The program's answer to the platform's "IAppIntelliMgrPrototype": the supported scenes (from
// the product definition), the custom templates ("./pd/CustomTemplate") and a business object per
// (channel, scene type), made by the business line's component.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/components/AppIntelliMgrPrototype.h"

namespace Zorvan {
namespace Intelli {

class CAppIntelliMgr : public AppIntelli::IAppIntelliMgrPrototype {
public:
    static CAppIntelliMgr* instance();
    ~CAppIntelliMgr() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    void init() override;
    const std::set<std::string>& getSupportedScenes() override;
    void getTemplateRule(const std::string& ruleType, Json::Value& out) override;
    void getTemplateGlobal(const std::string& clazz, Json::Value& out) override;
    const std::vector<std::string>& getCustomTemplateNames() override;
    bool getExtTemplate(const std::string& name, Json::Value& out) override;
    AppIntelli::IIntelliBusinessPrototype* onBusinessCreate(uint32_t channel,
                                                            const Json::Value& config,
                                                            const std::string& sceneType) override;
    void onBusinessDestory(AppIntelli::IIntelliBusinessPrototype* business) override;
    void setChannelStates(const std::map<int, bool>& states) override;

    void parseFromFile(const char* path);
    void checkTrackSupport(Json::Value& rules);
    void setRuleNotTrack(Json::Value& ruleTemplate);

    const Json::Value& getCustomTemplate() const { return *m_customTemplate; }

private:
    CAppIntelliMgr();

    std::set<std::string> m_supportedScenes;
    std::vector<std::string> m_customTemplateNames;
    std::shared_ptr<Json::Value> m_customTemplate;
    std::map<int, bool> m_channelStates;
    std::mutex m_channelStatesMutex;
};

}  // namespace Intelli
}  // namespace Zorvan
