// What the scene tests put around a scene: an analyser that records every call, a business line
// component with task handlers whose event documents a test scripts, a business callback, a
// snapshot rule, and the stand-in platform's event-frame manager and snapshot service with the
// files they write.
#pragma once

#include <json/json.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/IntelliSnap.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliScene.h"

namespace fwtest {

// Records every call in order ("setScene", "start", ...) with copies of what was pushed; each
// operation answers results[name] (true when unset).
class RecordingAnalyser : public Zorvan::Intelli::IAnalyser {
public:
    std::vector<std::string> calls;
    std::map<std::string, bool> results;

    Zorvan::Intelli::SceneStruct scene{};
    std::vector<Zorvan::Intelli::ModuleStruct> modules;
    std::vector<Zorvan::Intelli::ModuleExStruct> moduleExs;
    uint32_t ruleCount = 0;
    bool ruleArrayNull = false;
    std::vector<std::array<uint8_t, 512>> rules;
    uint32_t classCode = 0;
    struct Area {
        uint8_t type, method;
        std::vector<Zorvan::Intelli::AlgPoint> points;
    };
    std::vector<Area> areas;
    std::vector<Zorvan::Intelli::VideoAnalyseFormat> formats;
    std::vector<uint32_t> workStates;
    Zorvan::Intelli::IPacketHandler* handler = nullptr;

    // The count of calls named op.
    int count(const std::string& op) const;

    std::string getName() override { return "RecordingAnalyser"; }
    bool setSnapStrategy(const void*) override { return answer("setSnapStrategy"); }
    bool setRuleConfig(uint32_t count, const Zorvan::Intelli::VideoAnalyseRuleConfig* r) override;
    bool setClass(const void* record) override;
    bool setScene(const void* record) override;
    bool setModuleConfig(uint32_t count, const Zorvan::Intelli::ModuleStruct* m) override;
    bool setModuleConfigEx(uint32_t count, const Zorvan::Intelli::ModuleExStruct* m) override;
    bool setCalibrateArea(uint32_t count, const void* areas) override;
    bool start(Zorvan::Intelli::IPacketHandler* h) override;
    bool stop() override { return answer("stop"); }
    bool startAnalyse() override { return answer("startAnalyse"); }
    bool stopAnalyse() override { return answer("stopAnalyse"); }
    bool getWideViewPoints(void*, void*, void*) override { return answer("getWideViewPoints"); }
    bool getPtzCoordinate(void*, void*, void*) override { return answer("getPtzCoordinate"); }
    bool getWideViewState(void*) override { return answer("getWideViewState"); }
    bool setMode(uint32_t) override { return answer("setMode"); }
    bool setWorkState(uint32_t state) override;
    bool getCamHeightAngle(void*) override { return answer("getCamHeightAngle"); }
    bool setModuleState(int32_t module, int32_t state) override;
    bool setMatchMode(uint32_t) override { return answer("setMatchMode"); }
    bool setAdvancedOptions(const void*, uint32_t) override { return answer("setAdvancedOptions"); }
    bool setLightColorRecover(uint32_t, const void*) override {
        return answer("setLightColorRecover");
    }
    bool setSpeedSource(uint32_t) override { return answer("setSpeedSource"); }
    bool setFormat(const void* format) override;
    bool setSpeedMatch(const void*) override { return answer("setSpeedMatch"); }
    bool setTrafficSnapTimes(uint32_t, const void*) override {
        return answer("setTrafficSnapTimes");
    }
    bool setFramePeriod(uint32_t) override { return answer("setFramePeriod"); }
    bool setAnalyserFrameCaps(const void*) override { return answer("setAnalyserFrameCaps"); }
    bool setObjDectectMode(uint32_t) override { return answer("setObjDectectMode"); }
    bool setDayNightMode(uint32_t) override { return answer("setDayNightMode"); }
    bool setSnapShotConfig(uint32_t, const void*) override { return answer("setSnapShotConfig"); }
    bool setWaterLevelCalibrate(uint32_t, const void*) override {
        return answer("setWaterLevelCalibrate");
    }
    bool getCaliResult(uint32_t, void*) override { return answer("getCaliResult"); }
    bool setCalibrateVerify(const void*) override { return answer("setCalibrateVerify"); }
    bool getCalibrateVerify(uint32_t, void*) override { return answer("getCalibrateVerify"); }
    bool isRunning() override { return handler != nullptr; }
    bool getVehiclesNumByTempRegion(const uint64_t[2], int32_t&) override {
        return answer("getVehiclesNumByTempRegion");
    }
    bool setFaceFocus(const void*) override { return answer("setFaceFocus"); }
    bool enableParkingDetect(uint32_t) override { return answer("enableParkingDetect"); }
    bool setVideoAnalyseGlobal(const void*) override { return answer("setVideoAnalyseGlobal"); }

private:
    bool answer(const char* op);
};

// Owns the test's reference of a RecordingAnalyser (the count starts at 1).
class AnalyserHolder {
public:
    AnalyserHolder() : m_analyser(new RecordingAnalyser) {}
    ~AnalyserHolder() { m_analyser->release(); }
    AnalyserHolder(const AnalyserHolder&) = delete;
    AnalyserHolder& operator=(const AnalyserHolder&) = delete;
    RecordingAnalyser* operator->() const { return m_analyser; }
    RecordingAnalyser* get() const { return m_analyser; }

private:
    RecordingAnalyser* m_analyser;
};

// What a task handler adds to the rule's event document for events of one rule id.
struct EventScript {
    Json::Value patch;    // merged into the document (members replaced)
    Json::Value extra;    // the extra document (null: none)
    int arrayCopies = 0;  // n > 0: the document becomes an array of n copies
};
// Scripts by rule id (cleared by SceneFixture).
std::map<int, EventScript>& eventScripts();

class ScriptHandler : public Zorvan::Intelli::IIntelliHandler {
public:
    using IIntelliHandler::IIntelliHandler;
    void handleEvent(const Zorvan::Intelli::CEventRef& event, bool realTime, Json::Value& doc,
                     Json::Value& extra) override;
};

// A scene that records its hooks.
class TestScene : public Zorvan::Intelli::IIntelliScene {
public:
    using IIntelliScene::IIntelliScene;

    bool fillDetailSceneStruct(const Json::Value& scene) override;
    void beforeStartSettingInter() override { hooks.push_back("beforeStartSettingInter"); }
    void afterStartSettingInter() override { hooks.push_back("afterStartSettingInter"); }
    void deinitInter() override { hooks.push_back("deinitInter"); }
    bool isWarnMode(unsigned) override { return warnMode; }
    void onRealTimePacket(const VideoAnalysePacket*) override { hooks.push_back("realTime"); }
    void onFrameEvents(Json::Value&) override { hooks.push_back("frameEvents"); }
    void onEventMark(int channel, int mark, int flag) override;
    void onEventMarkLocal(int mark) override {
        hooks.push_back("markLocal " + std::to_string(mark));
    }
    void setZoomStayTime(unsigned seconds) override {
        hooks.push_back("zoomStay " + std::to_string(seconds));
    }
    void getEventHandler(const Json::Value& event, Json::Value& handler) override;

    std::vector<std::string> hooks;
    Json::Value detail;
    bool warnMode = false;
};

// A business line component: its scene type name, rule types with their capacity bits, and
// script handlers; scenes are TestScenes.
class SceneComponent : public Zorvan::Intelli::IIntelliComponent {
public:
    struct RuleType {
        int type;
        bool notify;
        bool frameEvent;
    };
    explicit SceneComponent(const std::string& name, std::vector<RuleType> types = {});
    Zorvan::Intelli::IIntelliScene* createScene() override { return new TestScene(this); }
    void destroyScene(Zorvan::Intelli::IIntelliScene* scene) override { delete scene; }
    std::string getSceneTypeName() override { return m_name; }
    void initInternal() override;
    // Handlers handed back, by rule type.
    std::vector<int> released;

private:
    std::vector<RuleType> m_types;
};

// A business callback that records what it gets.
class RecordingCallBack : public Zorvan::Intelli::ISceneCallBack {
public:
    struct Call {
        bool realTime;
        int channel;
        int sceneCode;
        Json::Value doc;
    };
    void onNotRealTimeData(int channel, int sceneCode, Zorvan::Memory::CPacket&,
                           const Json::Value& doc) override;
    void onRealTimeData(int channel, int sceneCode, Zorvan::Memory::CPacket&,
                        const Json::Value& doc) override;
    bool dropPacket() override { return drop; }

    std::vector<Call> calls;
    bool drop = false;
};

// A snapshot rule that records each hand-over and answers as set.
class TestSnapRule : public Zorvan::Intelli::ISnapRule {
public:
    struct Call {
        Zorvan::Intelli::SnapContext context;
        Json::Value event;
        void* sceneData;
        const VideoAnalysePacket* item;
    };
    explicit TestSnapRule(const std::string& name) : ISnapRule(name) {}

    bool getSnapInfo(const Zorvan::Intelli::SnapContext& context, const Json::Value& event,
                     std::shared_ptr<Json::Value>& document,
                     Zorvan::Intelli::SnapDataItems& dataItems, Json::Value& alarms,
                     const VideoAnalysePacket* item) override;
    int fillTaskInfo(const Zorvan::Intelli::SnapTaskPtr&, const Json::Value&,
                     Json::Value&) override {
        return 1;
    }
    bool fillSnapEncodeInfo(const Zorvan::Intelli::SnapTaskPtr&, const Json::Value&,
                            Json::Value&) override {
        return true;
    }
    void fillNormalInfo(const Zorvan::Intelli::SnapTaskPtr&, Json::Value&) override {}
    void fillCombineInfo(const Zorvan::Intelli::SnapTaskPtr&, Json::Value&) override {}
    bool fillRedundantInfo(Zorvan::Intelli::SnapTaskPtr, Zorvan::Intelli::SnapDataItems&,
                           Json::Value&, const VideoAnalysePacket*) override {
        return true;
    }
    bool fillMailInfo(const Zorvan::Intelli::SnapTaskPtr&, const Json::Value&,
                      Json::Value&) override {
        return true;
    }
    bool isMarkWithChannel() override { return markWithChannel; }
    bool needZoomStay() override { return zoomStay; }
    bool needSendSnap(const Json::Value&, const std::shared_ptr<Json::Value>&) override {
        return sendSnap;
    }
    // Calls the scene's mark callback as the business lines' rules do.
    void callMark(int channel, int mark, int flag) { m_sceneProc(channel, mark, flag); }

    std::vector<Call> calls;
    bool answer = true;
    Json::Value alarmsToFill;  // handed back as the notification list
    // The base answers unless a case sets others.
    bool markWithChannel = true;
    bool zoomStay = false;
    bool sendSnap = true;
};

// Rule classes under the names CrossRegionDetection, LeftDetection, PasteDetection,
// WanderDetection, MoveDetection, FireDetection, TrafficParking and TrafficRoadBlock. Their
// algorithm type is the configuration's "AlgType" (else the name's); "InvalidFrame" true makes
// isValidRuleFrame false, "NoBlock" true a rule without a record, and a "FrameRefusal" value is
// refused by isValidRuleFrame.
void registerTestRules();

// A scene of a SceneComponent with its analyser, business callback and the adapter's steps.
struct SceneSetup {
    explicit SceneSetup(const std::string& sceneType = "Normal",
                        std::vector<SceneComponent::RuleType> types = {{1, true, true},
                                                                       {3, true, false},
                                                                       {2, false, true},
                                                                       {6, false, false},
                                                                       {7, false, false},
                                                                       {10, true, true},
                                                                       {36, true, false},
                                                                       {98, true, false},
                                                                       {43, true, true}},
                        unsigned channel = 0);
    ~SceneSetup();
    // Scene capacity bits of the component.
    void cap(unsigned bit, bool on = true) { component.getSceneCapSetting().set(bit, on); }
    // What the analyser adapter does before the first start: setters, initConfigHandlers,
    // afterCreate, updateConfig with these documents.
    void configure(const char* global, const char* modules, const char* rules);
    // setAnalyser and configToSystem.
    bool start();

    SceneComponent component;
    std::unique_ptr<TestScene> scene;
    AnalyserHolder analyser;
    RecordingCallBack callback;
    unsigned channel;
    std::string sceneType;
};

// The stand-in platform's components, registered once per process as a scenario run does (the
// fake configuration component stays the registered one).
void standInComponents();
// Runs body while "IEventFrameMgr" and "ISnapService" are not offered (scenes built inside find
// them missing); the stand-in's components are offered again afterwards.
void withoutPlatformComponents(const std::function<void()>& body);
// Lines of "<scenario>/out/<file>" and their removal.
std::vector<Json::Value> outputLines(const std::string& file);
void clearOutput();

// A result packet with events, kept alive with its records.
struct PacketBuilder {
    VideoAnalysePacket packet{};
    std::vector<VideoAnalyseEvent> events;
    std::vector<uint8_t> raw;
    // One event of a rule id and attribute.
    PacketBuilder& event(uint8_t ruleId, uint8_t attribute = 0, uint8_t ruleType = 1);
    const VideoAnalysePacket* get();
};

}  // namespace fwtest
