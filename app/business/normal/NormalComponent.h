// The component of the perimeter line, registered under "Normal": it makes the channel's scene
// and business, declares the ten perimeter rule types with their task handlers, registers the
// rule classes with the rule manager and, when the product snapshots perimeter events, the
// perimeter snapshot rule.
#pragma once

#include <string>

#include "app/framework/IntelliComponent.h"

namespace Zorvan {
namespace Intelli {

class CNormalComponent : public IIntelliComponent {
public:
    explicit CNormalComponent(const std::string& name);
    ~CNormalComponent() override;

    IIntelliScene* createScene() override;
    // Clears the patrol configuration of the scene's rules first.
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // Bits 1, 3 and 7: calibrate areas, start without rules, video analyse format.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    // The task handlers of the ten rule types.
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;

    int getSnapMode() const { return m_snapMode; }
    bool isSupportWarnEvent() const { return m_supportWarnEvent; }

private:
    int m_snapMode;
    bool m_supportWarnEvent;
};

}  // namespace Intelli
}  // namespace Zorvan
