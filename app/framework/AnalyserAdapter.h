// Binds one business (a business line on a channel) to the analysis: creates the business line's
// scene, takes an analyser from the resource manager when the business starts, attaches the scene
// to it (the scene pushes its configuration and starts the analyser with itself as packet
// handler) and gives the analyser back when the business stops or changes scene type.
//
// Lock order: adapter mutex, then the resource manager's mutex, then the analyser lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/analyser/BusinessConfig.h"
#include "app/config/RefBase.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace AppIntelli {
class IIntelliSceneBroker;
}

namespace Intelli {

class CAnalyser;
class CDevAnalyserResourceMgr;
class IAnalyser;
class IIntelliComponent;
class IIntelliScene;
class ISceneCallBack;

class IAnalyserAdapter : public CRefBase {
public:
    IAnalyserAdapter() : CRefBase(true) {}
    ~IAnalyserAdapter() override {}

    virtual std::string getName() { return std::string(); }
    virtual void setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) = 0;
    virtual void setSceneCallBack(ISceneCallBack* callback) = 0;
    virtual void updateConfig(const CBusinessConfig& config) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool unsafeStop() = 0;
    virtual const Json::Value& getAppliedRules() = 0;
    // A new reference on the held analyser, or null; give it back with releaseAnalyser.
    virtual IAnalyser* getAnalyser() = 0;
    virtual void releaseAnalyser(IAnalyser* analyser) = 0;
    virtual bool canStart() = 0;
    virtual void notifyVideoAnalyseModule(bool on) = 0;
};

class CAnalyserAdapter : public IAnalyserAdapter {
public:
    explicit CAnalyserAdapter(int channel);

    std::string getName() override;
    void setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) override;
    void setSceneCallBack(ISceneCallBack* callback) override;
    void updateConfig(const CBusinessConfig& config) override;
    bool start() override;
    bool stop() override;
    // Stops the analysis in the service layer only; takes no lock.
    bool unsafeStop() override;
    const Json::Value& getAppliedRules() override;
    IAnalyser* getAnalyser() override;
    void releaseAnalyser(IAnalyser* analyser) override;
    bool canStart() override;
    // Reports the analysed regions (and, where the product shows road lines, the enabled lanes)
    // to the scene broker; null values when off.
    void notifyVideoAnalyseModule(bool on) override;

    // Test views.
    IIntelliScene* getScene() const { return m_pIntelliScene; }
    uint32_t getResourceVersion() const { return m_resVersion; }
    bool isStarted() const { return m_started; }

protected:
    ~CAnalyserAdapter() override;

private:
    bool checkConfig();
    bool construct();
    // Tells the scene broker why the configuration, or one of its rules, cannot run: the platform
    // hears of a refused configuration as it hears of an accepted one.
    void reportRefusal(const std::string& why);
    // The scene of the configuration, made when there is none yet; false (and no scene) when it
    // cannot be made or its configuration holds a value it cannot take.
    bool prepareScene();
    void deconstruct();
    bool startInternal();
    bool stopInternal();
    bool sceneHasCap(unsigned index) const;
    CAnalyser* takeAnalyser();
    void dropAnalyser(bool keep);
    void setAnalyser(CAnalyser* analyser);

    Infra::CMutex m_mutex;
    // Guards m_pAnalyser for unsafeStop, which reads it without m_mutex (a stop holding m_mutex
    // waits for the deliveries whose handlers call it); held only to swap or take the pointer.
    Infra::CMutex m_analyserMutex;
    CBusinessConfig m_config;
    IIntelliComponent* m_pComponent;
    std::shared_ptr<Json::Value> m_cfgRules;
    IIntelliScene* m_pIntelliScene;
    CAnalyser* m_pAnalyser;
    bool m_started;
    uint32_t m_channel;
    std::shared_ptr<const Json::Value> m_appliedRules;
    uint32_t m_resVersion;
    CDevAnalyserResourceMgr* m_pResMgr;
    AppIntelli::IIntelliSceneBroker* m_broker;
    ISceneCallBack* m_callback;
};

}  // namespace Intelli
}  // namespace Zorvan
