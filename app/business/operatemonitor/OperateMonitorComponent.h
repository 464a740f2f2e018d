// The operate-monitor line, registered under "OperateMonitor": people at work checked for the
// prescribed work clothes ("WorkClothesDetection") and for being at their posts
// ("WorkStatDetection"). The plain basic business serves it; the scene owns the detail buffer
// of its scene record and makes sure the work-suit comparison server exists.
#pragma once

#include <string>

#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_operateMonitorSceneName;

enum { workClothesRuleType = 182, workStatRuleType = 184 };

class COperateMonitorComponent : public IIntelliComponent {
public:
    explicit COperateMonitorComponent(const std::string& name);
    ~COperateMonitorComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // The scene capability setting stays as given.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
};

class COperateMonitorScene : public IIntelliScene {
public:
    explicit COperateMonitorScene(IIntelliComponent* owner);
    // Frees the detail buffer (allocated with malloc by whoever fills it) when set.
    ~COperateMonitorScene() override;

    bool fillDetailSceneStruct(const Json::Value& scene) override;
    bool reservedQuery() override;
    // The scene belongs to an operate-monitor component; anything else is a programming error.
    void beforeStartSettingInter() override;
    void deinitInter() override;

    // The buffer whose address the first word of the scene record's detail holds.
    void* getDetailBuffer() const;
    void setDetailBuffer(void* buffer);
};

}  // namespace Intelli
}  // namespace Zorvan
