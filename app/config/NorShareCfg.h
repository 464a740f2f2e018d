// Shared configurations: configuration objects that several business lines and channels use
// together ("FaceSnapshot", "ObjectDetectSnapshot", "CrowdDistriMapCalibrate"). A process-wide
// registry creates them by name at start-up, initialises and starts them, and hands out their
// interfaces by configuration name and interface number.
#pragma once

#include "app/config/ConfigSignal.h"

#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Zorvan {
namespace Intelli {

enum {
    norShareCfgSignalId = 1001,    // NorShareCfgBaseSignal: the document and its change signal
    snapStrategySignalId = 10002,  // ISnapStrategySignal of one channel
};

class INorShareCfg {
public:
    virtual ~INorShareCfg() = default;
    virtual void* getInterface(int id, unsigned index) = 0;
    virtual void init() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

typedef INorShareCfg* (*NorShareCfgCreator)();
typedef std::map<std::string, std::shared_ptr<INorShareCfg>> NorShareCfgMap;

// Enters the creator under the name; a null creator or a name registered already changes nothing.
void registerNorShareCfg(const std::string& name, NorShareCfgCreator creator);
const NorShareCfgMap& getNorShareCfgMap();
void initNorShareCfgs();
void startNorShareCfgs();
// Null when the name has no object or the object lacks the interface.
void* getNorShareCfgInterface(const std::string& name, int id, unsigned index);

// Holds the current document of one configuration and announces each new one.
class NorShareCfgBaseSignal {
public:
    typedef TConfigSignal<std::shared_ptr<Json::Value>> Signal;
    typedef Signal::Proc Proc;

    NorShareCfgBaseSignal();
    virtual ~NorShareCfgBaseSignal() = default;

    virtual int attach(const Proc& proc);
    virtual int detach(const void* id, bool wait);
    // Never an empty pointer: a null document before the first update.
    virtual std::shared_ptr<Json::Value> getSharedConfig();

protected:
    void updateConfig(const Json::Value& config);

private:
    Signal m_signal;
    std::shared_ptr<Json::Value> m_config;
    std::mutex m_configLock;
};

}  // namespace Intelli
}  // namespace Zorvan
