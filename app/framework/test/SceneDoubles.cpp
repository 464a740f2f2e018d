#include "app/framework/test/SceneDoubles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/analyser/IntelliEventNotifier.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "app/framework/test/FrameworkScene.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

namespace fwtest {

// ---- analyser ----

bool RecordingAnalyser::answer(const char* op) {
    calls.push_back(op);
    auto it = results.find(op);
    return it == results.end() || it->second;
}

int RecordingAnalyser::count(const std::string& op) const {
    int n = 0;
    for (const std::string& c : calls) n += c == op ? 1 : 0;
    return n;
}

bool RecordingAnalyser::setRuleConfig(uint32_t n, const VideoAnalyseRuleConfig* r) {
    ruleCount = n;
    ruleArrayNull = r == nullptr;
    rules.clear();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r);
    for (uint32_t i = 0; bytes != nullptr && i < n; ++i) {
        std::array<uint8_t, 512> block;
        std::memcpy(block.data(), bytes + 512 * i, 512);
        rules.push_back(block);
    }
    return answer("setRuleConfig");
}

bool RecordingAnalyser::setClass(const void* record) {
    classCode = static_cast<const ClassStruct*>(record)->classCode;
    return answer("setClass");
}

bool RecordingAnalyser::setScene(const void* record) {
    std::memcpy(&scene, record, sizeof scene);
    return answer("setScene");
}

bool RecordingAnalyser::setModuleConfig(uint32_t n, const ModuleStruct* m) {
    modules.assign(m, m + n);
    return answer("setModuleConfig");
}

bool RecordingAnalyser::setModuleConfigEx(uint32_t n, const ModuleExStruct* m) {
    moduleExs.assign(m, m + n);
    return answer("setModuleConfigEx");
}

bool RecordingAnalyser::setCalibrateArea(uint32_t n, const void* records) {
    areas.clear();
    const CalibrateAreaStruct* a = static_cast<const CalibrateAreaStruct*>(records);
    for (uint32_t i = 0; a != nullptr && i < n; ++i)
        areas.push_back({a[i].type, a[i].method,
                         std::vector<AlgPoint>(a[i].points, a[i].points + a[i].pointNumber)});
    return answer("setCalibrateArea");
}

bool RecordingAnalyser::start(IPacketHandler* h) {
    handler = h;
    return answer("start");
}

bool RecordingAnalyser::setWorkState(uint32_t state) {
    workStates.push_back(state);
    return answer("setWorkState");
}

bool RecordingAnalyser::setModuleState(int32_t module, int32_t state) {
    calls.push_back("setModuleState " + std::to_string(module) + " " + std::to_string(state));
    return true;
}

bool RecordingAnalyser::setFormat(const void* format) {
    formats.push_back(*static_cast<const VideoAnalyseFormat*>(format));
    return answer("setFormat");
}

// ---- business line ----

std::map<int, EventScript>& eventScripts() {
    static auto* scripts = new std::map<int, EventScript>;
    return *scripts;
}

void ScriptHandler::handleEvent(const CEventRef& event, bool realTime, Json::Value& doc,
                                Json::Value& extra) {
    processEvent(event, realTime, doc);
    auto it = eventScripts().find(event.getEvent()->ruleId);
    if (it == eventScripts().end()) return;
    const EventScript& script = it->second;
    for (const std::string& name : script.patch.getMemberNames()) {
        if (script.patch[name].isObject() && doc[name].isObject()) {
            for (const std::string& inner : script.patch[name].getMemberNames())
                doc[name][inner] = script.patch[name][inner];
        } else {
            doc[name] = script.patch[name];
        }
    }
    extra = script.extra;
    if (script.arrayCopies > 0) {
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < script.arrayCopies; ++i) list.append(doc);
        doc = list;
    }
}

namespace {

IIntelliHandler* createScriptHandler(IIntelliComponent* owner, CRuleCapSetting* cap, int type) {
    return new ScriptHandler(owner, cap, type);
}

void releaseScriptHandler(IIntelliHandler* handler) {
    static_cast<SceneComponent*>(handler->getOwner())->released.push_back(handler->getRuleType());
    delete handler;
}

}  // namespace

SceneComponent::SceneComponent(const std::string& name, std::vector<RuleType> types)
    : m_types(std::move(types)) {
    m_name = name;
    initComponent();
}

void SceneComponent::initInternal() {
    for (const RuleType& t : m_types) {
        CCapSetting<RULE_CAPACITY> cap;
        cap.set(ruleCapNotify, t.notify);
        cap.set(ruleCapFrameEvent, t.frameEvent);
        registerRule(t.type, createScriptHandler, releaseScriptHandler, cap, nullptr);
    }
}

bool TestScene::fillDetailSceneStruct(const Json::Value& scene) {
    hooks.push_back("fillDetailSceneStruct");
    detail = scene;
    return true;
}

void TestScene::onEventMark(int channel, int mark, int flag) {
    hooks.push_back("mark " + std::to_string(channel) + " " + std::to_string(mark) + " " +
                    std::to_string(flag));
}

void TestScene::getEventHandler(const Json::Value& event, Json::Value& handler) {
    handler["MatchedCode"] = event["Code"];
}

void RecordingCallBack::onNotRealTimeData(int channel, int sceneCode, Zorvan::Memory::CPacket&,
                                          const Json::Value& doc) {
    calls.push_back({false, channel, sceneCode, doc});
}

void RecordingCallBack::onRealTimeData(int channel, int sceneCode, Zorvan::Memory::CPacket&,
                                       const Json::Value& doc) {
    calls.push_back({true, channel, sceneCode, doc});
}

bool TestSnapRule::getSnapInfo(const SnapContext& context, const Json::Value& event,
                               std::shared_ptr<Json::Value>& document, SnapDataItems& dataItems,
                               Json::Value& alarms, const VideoAnalysePacket* item) {
    calls.push_back({context, event, m_sceneData, item});
    if (!answer) return false;
    document = std::make_shared<Json::Value>();
    (*document)["Snap"] = static_cast<int>(calls.size());
    static const uint8_t picture[] = {0xff, 0xd8, 0xff, 0xd9};
    dataItems.emplace_back(picture, sizeof picture);
    alarms = alarmsToFill;
    return true;
}

namespace {

class ConfiguredRule : public IIntelliRule {
public:
    int getAlgRuleType() override {
        const Json::Value& type = jsonMember(m_config, "AlgType");
        return type.isInt() ? type.asInt() : getAlgRuleTypeByName(m_type.c_str());
    }
    // "FrameRefusal" a value the geometry check refuses (as a short line is).
    bool isValidRuleFrame() override {
        const Json::Value& refused = jsonMember(m_config, "FrameRefusal");
        if (!refused.isNull()) m_refusal.refuse("FrameRefusal", refused, "drawn");
        return !jsonBool(jsonMember(m_config, "InvalidFrame"));
    }
    uint8_t* getRuleBlock() override {
        return jsonBool(jsonMember(m_config, "NoBlock")) ? nullptr : IIntelliRule::getRuleBlock();
    }
};

IIntelliRule* makeConfiguredRule() {
    return new ConfiguredRule;
}

}  // namespace

void registerTestRules() {
    for (const char* name :
         {"CrossRegionDetection", "LeftDetection", "PasteDetection", "WanderDetection",
          "MoveDetection", "FireDetection", "TrafficParking", "TrafficRoadBlock"})
        CRuleManager::instance()->regRule(name, makeConfiguredRule, nullptr, nullptr);
}

SceneSetup::SceneSetup(const std::string& type, std::vector<SceneComponent::RuleType> types,
                       unsigned ch)
    : component(type, std::move(types)),
      scene(new TestScene(&component)),
      channel(ch),
      sceneType(type) {
    registerTestRules();
}

SceneSetup::~SceneSetup() {
    scene->deinit();
    scene.reset();
}

void SceneSetup::configure(const char* global, const char* modules, const char* rules) {
    CBusinessConfig config(static_cast<int>(channel), -1, sceneType);
    config.setGlobalConfig(parse(global));
    config.setModuleConfig(parse(modules));
    config.setRuleConfig(parse(rules));
    scene->setSceneCallBack(&callback);
    scene->setChannel(channel);
    scene->initConfigHandlers();
    scene->afterCreate();
    scene->updateConfig(config, std::make_shared<Json::Value>(config.getRuleConfig()));
}

bool SceneSetup::start() {
    scene->setAnalyser(analyser.get());
    return scene->configToSystem();
}

// ---- stand-in platform ----

namespace {

std::string scenarioFolder() {
    static const std::string dir = [] {
        std::string path = cameraRoot() + "/scenario";
        std::filesystem::create_directories(path);
        // No request relay: the tests need no socket.
        std::ofstream(path + "/platform.json") << R"({"missingComponents": ["IRPCServerRelay"]})";
        return path;
    }();
    ::setenv("KESTRAVO_SCENARIO", dir.c_str(), 1);
    return dir;
}

}  // namespace

void standInComponents() {
    scenarioFolder();
    static bool started = [] {
        initBCPClientComponentLibrary();
        // The program makes its notifier after the platform's libraries, as here; it keeps the
        // event-frame manager it found then.
        Zorvan::AppIntelli::CIntelliEventNotifier::instance();
        // The stand-in brings its own configuration component; the tests keep the fake.
        static kv::test::FakeExtConfigMgr::Factory fake;
        return true;
    }();
    (void)started;
}

namespace {

template <class I>
class NullFactory : public Zorvan::Component::TLocalFactory<typename I::IFactory> {
    I* create() override { return nullptr; }
};

template <class I>
class FixedFactory : public Zorvan::Component::TLocalFactory<typename I::IFactory> {
public:
    explicit FixedFactory(I* object) : m_object(object) {}
    I* create() override { return m_object; }

private:
    I* m_object;
};

template <class I>
I* standInInstance() {
    return Zorvan::Component::getComponentInstance<I>(Zorvan::Component::ClassID::local,
                                                      Zorvan::Component::ServerInfo::none)
        .get();
}

}  // namespace

void withoutPlatformComponents(const std::function<void()>& body) {
    using Zorvan::AppIntelli::IEventFrameMgr;
    using Zorvan::AppIntelli::ISnapService;
    standInComponents();
    static IEventFrameMgr* frames = standInInstance<IEventFrameMgr>();
    static ISnapService* snaps = standInInstance<ISnapService>();
    {
        NullFactory<IEventFrameMgr> noFrames;
        NullFactory<ISnapService> noSnaps;
        body();
    }
    // Their removal left the entries empty; the stand-in's objects live as long as the process,
    // and so do the factories that offer them again.
    static auto* offered = new std::vector<std::unique_ptr<Zorvan::Component::IFactoryUnknown>>;
    offered->emplace_back(new FixedFactory<IEventFrameMgr>(frames));
    offered->emplace_back(new FixedFactory<ISnapService>(snaps));
}

std::vector<Json::Value> outputLines(const std::string& file) {
    std::vector<Json::Value> lines;
    std::ifstream in(scenarioFolder() + "/out/" + file);
    std::string text;
    while (std::getline(in, text)) lines.push_back(parse(text.c_str()));
    return lines;
}

void clearOutput() {
    std::error_code ec;
    std::filesystem::remove_all(scenarioFolder() + "/out", ec);
}

// ---- packets ----

PacketBuilder& PacketBuilder::event(uint8_t ruleId, uint8_t attribute, uint8_t ruleType) {
    VideoAnalyseEvent e{};
    e.ruleId = ruleId;
    e.attribute = attribute;
    e.ruleType = ruleType;
    events.push_back(e);
    return *this;
}

const VideoAnalysePacket* PacketBuilder::get() {
    packet.eventNum = static_cast<uint32_t>(events.size());
    packet.events = events.empty() ? nullptr : events.data();
    packet.dataA = raw.empty() ? nullptr : raw.data();
    packet.dataALen = static_cast<uint32_t>(raw.size());
    return &packet;
}

}  // namespace fwtest
