// The base of every scene: the per-channel object of a business line that holds the business's
// configuration in the algorithm's form, pushes it to the channel's analyser, receives the
// analyser's result packets and turns them into events, notifications and snapshots.
//
// The analyser adapter drives it: setters, initConfigHandlers, afterCreate, updateConfig (once),
// setAnalyser, configToSystem; later deinit and destruction. handlePacket runs on the analyser's
// delivery threads (real-time and non-real-time may run at the same time); it only reads the
// tables that updateConfig wrote before the analyser started.
//
// Locking: every call into the analyser holds the analyser lock; lockAnalyser hands the analyser
// out (lock entered) only while the guard started by setAnalyser runs, and deinit waits for the
// calls that got in. The video analyse format is read and written under m_formatMutex.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/EventRef.h"
#include "app/analyser/PacketHandler.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/ProtectRunning.h"
#include "app/framework/CapSetting.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/SceneRecords.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

class IAnalyser;
class IIntelliComponent;
class IIntelliHandler;
class IIntelliRule;
class ISceneCallBack;
class IConfigToSystemSingle;
class IUpdateSingleCfg;
struct VideoAnalyseRuleConfig;

// The scene's configuration data; snapshot rules are handed a pointer to it.
class IConfigData {
public:
    IConfigData();
    virtual ~IConfigData();
    IConfigData(const IConfigData&) = delete;
    IConfigData& operator=(const IConfigData&) = delete;

    CBusinessConfig m_businessConfig;
    // Owned by the scene; keyed by the rule ids 1..N.
    std::map<uint16_t, IIntelliRule*> m_rules;
    // The rule configurations in effect (a JSON array; null before updateConfig).
    std::shared_ptr<Json::Value> m_cfgRulesEffective;
    // Owned by the owner component; keyed by the rule ids.
    std::map<uint32_t, IIntelliHandler*> m_handlers;
    SceneStruct m_sceneStruct;
    // Owned by the scene.
    std::vector<IIntelliModule*> m_modules;
    Json::Value m_cfgCalibrateArea;
    // The rules the analyser adapter runs with (those whose isValidRuleFrame holds).
    std::shared_ptr<Json::Value> m_cfgRuleFrame;
    // Every created rule's configuration, with its "Id" and without "EventHandler".
    Json::Value m_cfgRulesCreated;
    // The first value of the scene's own configuration (scene, modules) that could not be taken,
    // with where it stands (`Module[0] (Human): Sensitivity is ...`); empty when every value was
    // taken. A scene that holds one must not run.
    std::string m_configRefusal;
    // Keeps the refusal, with where its member stands ("scene", `Module[0] (Human)`), unless an
    // earlier one is kept.
    void refuseConfig(const std::string& where, const CValueRefusal& refusal);
    // The rules refused for a value of their own, in the configuration's order, each with where
    // it stands (`rule "tripwire" (CrossLineDetection): DetectLine is [[100,100]], not ...`). Such
    // a rule is left out of the analysis; the channel's other rules run.
    std::vector<std::string> m_ruleRefusals;
    Infra::CMutex m_formatMutex;  // guards m_videoAnalyseFormat
    VideoAnalyseFormat m_videoAnalyseFormat;
};

// One result entry of a packet: kind 0 (no events), 1 (the analysis events, attribute 0 or 2)
// or 2 (the first linked event, attribute 1), with a copy of the packet whose event count and
// pointer select the entry's events.
struct AnalyseResultItem {
    int kind;
    VideoAnalysePacket result;
};
typedef std::vector<std::shared_ptr<Json::Value>> CallbackDocs;

class IIntelliScene : public IPacketHandler, public IConfigData {
public:
    explicit IIntelliScene(IIntelliComponent* owner);
    ~IIntelliScene() override;
    IIntelliScene(const IIntelliScene&) = delete;
    IIntelliScene& operator=(const IIntelliScene&) = delete;

    // ---- virtual operations, in the order business lines override them against ----
    void handlePacket(const VideoAnalysePacket* result, bool realTime, int reserved) override;
    // All calibrate areas (effect mask -1); always true.
    virtual bool getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count);
    virtual bool releaseStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t count);
    // The owner component's scene capacity setting, or null.
    virtual CSceneCapSetting* getSceneCapSetting();
    virtual bool isSupportSceneCap(unsigned bit);
    // Business lines copy event fields into the rule's event-handler copy.
    virtual void getEventHandler(const Json::Value& event, Json::Value& handler);
    virtual bool isWarnMode(unsigned channel);
    virtual void updateConfig(const CBusinessConfig& config,
                              const std::shared_ptr<Json::Value>& rules);
    virtual bool configToSystem();
    virtual void callbackToBusiness(const AnalyseResultItem* item, const CallbackDocs& docs,
                                    const Json::Value& extraList, bool realTime);
    virtual bool updateFromExtConfig();
    virtual void afterCreate();
    virtual int getSceneType();
    virtual bool fillDetailSceneStruct(const Json::Value& scene) = 0;
    virtual bool reservedQuery();
    virtual bool isRealTimeEnabled();
    virtual void setEffectiveRules(const std::shared_ptr<Json::Value>& rules);
    virtual void reservedOperation();
    virtual bool onCalibrateAreaConfig(const Json::Value& calibrateArea);
    virtual bool getEffectStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count,
                                              uint32_t effectMask);
    virtual void onEventMark(int channel, int mark, int flag);
    virtual void onEventMarkLocal(int mark);
    virtual void onEncodeConfigChanged(const char* name, const std::shared_ptr<Json::Value>& value);
    virtual void onVideoImageControlChanged(const char* name,
                                            const std::shared_ptr<Json::Value>& value);
    virtual void setZoomStayTime(unsigned seconds);
    virtual void reservedHook();
    virtual void proccessEventPacket(const AnalyseResultItem* item, Json::Value& eventList,
                                     CallbackDocs& docs, Json::Value& extraList, bool realTime);
    virtual void onRealTimePacket(const VideoAnalysePacket* result);
    virtual void onFrameEvents(Json::Value& frameDoc);
    virtual void splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                                   Json::Value& frameDoc);
    virtual bool makeCallbackPacket(const AnalyseResultItem* item, const Json::Value& doc,
                                    Memory::CPacket& packet, const Json::Value& extraList,
                                    Json::Value& extraDoc);
    virtual std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg();
    virtual std::shared_ptr<IConfigToSystemSingle> createConfigToSystemSingle();
    virtual bool startAnalyser();
    virtual void beforeStartSettingInter();
    virtual void afterStartSettingInter();
    virtual void deinitInter();
    virtual void cleanConfig();
    virtual bool updateFromConfigEncode(const std::shared_ptr<Json::Value>& value);
    virtual bool updateFromConfigVideoImageControl(const std::shared_ptr<Json::Value>& value);
    virtual void attachSomeConfig();
    virtual void detachSomeConfig();
    virtual void afterStartSetting();
    // The members of the scene's "Detail" its line reads, by level ("" for "Detail" itself,
    // "Normal.LLM" for an object below it); null where the line does not say, and nothing of
    // "Detail" is named.
    virtual std::vector<std::string> (*detailMembers() const)(const std::string& level) {
        return nullptr;
    }

    // ---- lifecycle, driven by the analyser adapter ----
    // The updater (then its updateCaps) and the configuration pusher.
    void initConfigHandlers();
    void setChannel(unsigned channel) { m_channel = channel; }
    unsigned getChannel() const { return m_channel; }
    void setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) { m_sceneBroker = broker; }
    AppIntelli::IIntelliSceneBroker* getSceneBroker() const { return m_sceneBroker; }
    void setSceneCallBack(ISceneCallBack* callback) { m_sceneCallBack = callback; }
    ISceneCallBack* getSceneCallBack() const { return m_sceneCallBack; }
    // Binds the analyser (one reference held) and opens the guard; null is ignored.
    void setAnalyser(IAnalyser* analyser);
    // The bound analyser with its lock entered (the caller leaves it), or null when none is bound
    // or the guard is closed.
    IAnalyser* lockAnalyser();
    void beforeStartSetting();
    // Closes the guard, waits for the calls in flight, detaches the listeners, drops the analyser.
    void deinit();
    // Work states per channel: the first entry of this scene type selects triggered or all-time
    // detection.
    void setWorkState(const std::shared_ptr<Json::Value>& states);
    std::shared_ptr<Json::Value> getConfig(const Component::TComPtr<AppIntelli::IExtConfigMgr>& mgr,
                                           const char* name);

    // ---- algorithm records ----
    // The scene record itself (logged first).
    SceneStruct* getStructScene();
    // A new class record from the first effective rule's "Class"; the caller deletes it.
    bool getStructClass(ClassStruct*& record);
    // Contiguous copies of the modules' records; the caller frees them with delete[].
    bool getStructModules(ModuleStruct*& records, uint32_t& count);
    bool getStructModuleExs(ModuleExStruct*& records, uint32_t& count);
    // The rules' 512-byte records in rule-id order; the caller frees them with delete[].
    bool getStructRules(VideoAnalyseRuleConfig*& records, uint32_t& count);

    // ---- results ----
    bool splitResult(const VideoAnalysePacket* result, std::vector<AnalyseResultItem>& items);
    void notifyEvent(const Json::Value& notifyList, const Json::Value& rulesConfig);
    void sendRealTimeData(const VideoAnalysePacket* result);
    void sendFrameEvents(const Json::Value& frameDoc);
    void callbackProc(const AnalyseResultItem* item, const CallbackDocs& docs);
    // Every rule configuration whose "Id" equals an event's "Data"."RuleID", once per event.
    Json::Value matchNotifyRules(const Json::Value& events, const Json::Value& rules);

    // ---- accessors ----
    IIntelliRule* getRule(uint16_t id) const;
    IIntelliComponent* getOwner() const { return m_owner; }
    const CBusinessConfig& getBusinessConfig() const { return m_businessConfig; }
    // The rules the analyser adapter runs with.
    std::shared_ptr<Json::Value> getAppliedRulesDoc() const { return m_cfgRuleFrame; }
    const std::shared_ptr<IConfigToSystemSingle>& getConfigToSystemSingle() const {
        return m_configToSystem;
    }
    const std::shared_ptr<IUpdateSingleCfg>& getUpdateSingleCfg() const {
        return m_iupdateSingleCfg;
    }
    // A copy of the video analyse format, taken under its mutex.
    VideoAnalyseFormat getVideoAnalyseFormat();
    // The owner component's scene type name ("" without an owner).
    std::string getSceneTypeName();

protected:
    // The preset that stamps the events of a rule: its configuration's "PtzPresetId" when that
    // is a signed integer. A rule missing from the scene is logged.
    bool getEventPreset(uint16_t ruleId, int& preset);
    // Appends a handler's event document (each element of an array) to the event list, each
    // stamped with "PtzPresetId" when there is a preset.
    static void appendEvents(Json::Value& eventList, Json::Value&& doc, bool hasPreset, int preset);
    // Inserts frame pieces into the channel's stream as track frames ({"TrackType": "ZvopTrack",
    // "IntelliFrame": "Track"}, each a block of its extra data and data); the count inserted.
    int sendTrackFrames(const std::list<Memory::CPacket>& pieces);
    // The pusher's analyser pointer for this sequence; the caller holds a guard token.
    IAnalyser* analyserUnderGuard() const { return m_pAnalyser; }
    AppIntelli::IExtConfigMgr::Proc encodeListener();
    AppIntelli::IExtConfigMgr::Proc imageControlListener();

    IIntelliComponent* m_owner;
    unsigned m_channel;
    std::shared_ptr<IUpdateSingleCfg> m_iupdateSingleCfg;
    std::shared_ptr<IConfigToSystemSingle> m_configToSystem;
    Component::TComPtr<AppIntelli::IEventFrameMgr> m_eventFrameMgr;
    IAnalyser* m_pAnalyser;
    ProtectRunning m_protectRunning;
    AppIntelli::IIntelliSceneBroker* m_sceneBroker;
    ISceneCallBack* m_sceneCallBack;
    Component::TComPtr<AppIntelli::ISnapService> m_snapService;

private:
    void handleItem(const AnalyseResultItem& item, Json::Value& extraList, bool realTime);
    void dumpModule(uint32_t index, const ModuleStruct& m);
    void dumpRule(uint32_t index, const uint8_t* block);
    // False (logged once per scene) when the platform offers no event-frame manager.
    bool hasEventFrameMgr();
    // One line per scene the first time a platform component is found missing.
    std::atomic<bool> m_eventFrameMissingLogged{false};
    std::atomic<bool> m_snapServiceMissingLogged{false};
    // The real-time data document, reused frame after frame so that a frame allocates nothing.
    Infra::CMutex m_realTimeMutex;
    Json::Value m_realTimeDoc;
};

}  // namespace Intelli
}  // namespace Zorvan
