// "ObjectDetectSnapshot": which object types the object-detect business line snaps and the
// overlay-text layouts of its snapshots, per channel. The shared configuration mirrors the
// platform's current document (interface number 1001), announces every new one, and refuses
// documents whose overlay separators are longer than one character.
#pragma once

#include "app/config/NorShareCfg.h"
#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CObjectDetectSnapshot : public INorShareCfg, public NorShareCfgBaseSignal {
public:
    CObjectDetectSnapshot();
    ~CObjectDetectSnapshot() override;

    void* getInterface(int id, unsigned index) override;
    void init() override {}
    void start() override;
    void stop() override;

    void refresh();
    void onConfig(std::shared_ptr<Json::Value> config);
    void onVerify(const Json::Value& config, int& result);

private:
    AppIntelli::IExtConfigMgr::Proc configProc();
    void onConfigChanged(const char* name, const std::shared_ptr<Json::Value>& config);
    void onTimer(unsigned long param);

    std::shared_ptr<IExtConfigMgr> m_configMgr;
    Infra::CTimer m_refreshTimer;
};

INorShareCfg* createObjectDetectSnapshot();

}  // namespace Intelli
}  // namespace Zorvan
