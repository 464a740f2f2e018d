// What the framework core uses of the analyser, snapshot and event framework: the analysers and
// their resource manager, the per-business analyser adapter and its configuration, the snapshot
// task manager's clean-up and the event notifier. That subsystem defines these.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/infra/Mutex.h"

namespace Zorvan {
namespace AppIntelli {
class IIntelliSceneBroker;
}

namespace Intelli {

class ISceneCallBack;

// The per-channel analyser. Callers from other threads hold its mutex around each call.
class CAnalyser {
public:
    Infra::CMutex& getMutex();
    // The 64-byte PTZ-lock control record; true when the video analyser took it.
    bool setPtzLockCtrl(const uint8_t record[64]);
    // Points on the 0-8191 grid; true with the measured length.
    bool testCalibrateWithScreenPoints(int direction, const int32_t start[2], const int32_t end[2],
                                       float& length);
};

class CDevAnalyserResourceMgr {
public:
    static CDevAnalyserResourceMgr* instance();
    static void destroyInstance();
    // The running analyser of the scene type on the channel, its mutex entered; or null.
    CAnalyser* getRunningAnalyserAndLock(const std::string& sceneType, unsigned channel);
    CAnalyser* getRunningAnalyser(unsigned channel);
    CAnalyser* getRunningAnalyserBySceneCode(unsigned channel, int sceneCode);
    // True when at least one channel is switched off.
    void switchReleaseMode(bool release);
};

class CIntelliEventNotifier {
public:
    static CIntelliEventNotifier* instance();
    bool init(unsigned videoChannels);
    bool stop();
};

// The business configuration: channel, preset, scene type and the "Global", "Module" and "Rule"
// documents.
class CBusinessConfig {
public:
    CBusinessConfig();
    CBusinessConfig(int channel, int presetId, const std::string& sceneType);
    CBusinessConfig(const CBusinessConfig& other);
    CBusinessConfig& operator=(const CBusinessConfig& other);
    ~CBusinessConfig();
    bool operator==(const CBusinessConfig& other) const;

    void setSceneConfig(const Json::Value& global);
    void setModuleConfig(const Json::Value& modules);
    void setRuleConfig(const Json::Value& rules);
    const Json::Value& getRuleConfig() const;

    int channel;
    int presetId;
    std::string sceneType;
    std::shared_ptr<Json::Value> scene;
    std::shared_ptr<Json::Value> module;
    std::shared_ptr<Json::Value> rule;
};

// Binds a business, its scene and an analyser; reference counted.
class CAnalyserAdapter {
public:
    explicit CAnalyserAdapter(int channel);
    int addRef();
    int release();
    void setSceneBroker(AppIntelli::IIntelliSceneBroker* broker);
    void setSceneCallBack(ISceneCallBack* callback);
    bool start();
    void updateConfig(const CBusinessConfig& config);
    void stop();
    const Json::Value& getAnalyseConfig();
    void setRoadLineDisplay(bool on);

private:
    ~CAnalyserAdapter();
    struct Internal;
    Internal* m_internal;
};

struct SnapContext {
    int channel = -1;
    int presetId = -1;
    std::string sceneType;
    void assign(int ch, int preset, const std::string& type) {
        channel = ch;
        presetId = preset;
        sceneType = type;
    }
};

// The snapshot task manager: drop the unfinished tasks of a context / every task.
void clearUnCompleteTask(const SnapContext& context);
void eraseAllSnapTasks();

}  // namespace Intelli
}  // namespace Zorvan
