// handlePacket on both paths (real-time, then not real-time, as the analyser delivers a result),
// for a result without events and one with four cross-line events; the peer builds the same
// documents with RapidJSON. The platform's components discard what they get, so the figures are
// the scene's own cost.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "bench/BenchCheck.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

namespace {

class DiscardFrames : public Zorvan::AppIntelli::IEventFrameMgr {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("DiscardFrames", 1, 0, 0, "", "");
    }
    int realTimeData(unsigned, const Json::Value& doc, const BPTool::CBinaryData& raw) override {
        benchmark::DoNotOptimize(doc.size() + raw.len());
        return 0;
    }
    int frameEvents(unsigned, const Json::Value& doc) override {
        benchmark::DoNotOptimize(doc.size());
        return 0;
    }
    int event(unsigned, const Json::Value& doc) override {
        benchmark::DoNotOptimize(doc.size());
        return 0;
    }
    class Factory : public Zorvan::Component::TLocalFactory<IEventFrameMgr::IFactory> {
        IEventFrameMgr* create() override {
            static DiscardFrames frames;
            return &frames;
        }
    };
};

class CrossLineRule : public IIntelliRule {
public:
    int getAlgRuleType() override { return 0; }
};

IIntelliRule* makeCrossLine() {
    return new CrossLineRule;
}

class BenchComponent : public IIntelliComponent {
public:
    BenchComponent() {
        m_name = "Normal";
        initComponent();
    }
    IIntelliScene* createScene() override { return nullptr; }
    void destroyScene(IIntelliScene*) override {}
    std::string getSceneTypeName() override { return m_name; }
    void initInternal() override {
        CCapSetting<RULE_CAPACITY> cap;
        cap.set(ruleCapNotify, true);
        cap.set(ruleCapFrameEvent, true);
        registerRule(0, cap, nullptr);
    }
};

class BenchScene : public IIntelliScene {
public:
    using IIntelliScene::IIntelliScene;
    bool fillDetailSceneStruct(const Json::Value&) override { return true; }
};

class DiscardBusiness : public ISceneCallBack {
public:
    void onNotRealTimeData(int, int, Zorvan::Memory::CPacket&, const Json::Value& doc) override {
        ++notRealTime;
        events += doc.size();
    }
    void onRealTimeData(int, int, Zorvan::Memory::CPacket&, const Json::Value& doc) override {
        ++realTime;
        benchmark::DoNotOptimize(doc.size());
    }
    int64_t realTime = 0, notRealTime = 0, events = 0;
    bool dropPacket() override { return false; }
};

const char* const kRule =
    R"({"Type":"CrossLineDetection","Id":1,"Name":"line","Class":"Normal","Enable":true,
        "EventHandler":{"SnapshotEnable":true,"Delay":3}})";

struct Bench {
    Bench() {
        Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelError);
        kv::test::registerFakeExtConfigMgr();
        static DiscardFrames::Factory frames;
        CRuleManager::instance()->regRule("CrossLineDetection", makeCrossLine, nullptr, nullptr);
        scene.reset(new BenchScene(&component));
        Json::Value rules(Json::arrayValue);
        Json::Reader().parse(kRule, rules.append(Json::Value()));
        CBusinessConfig config(0, -1, "Normal");
        config.setRuleConfig(rules);
        scene->setSceneCallBack(&business);
        scene->initConfigHandlers();
        scene->updateConfig(config, std::make_shared<Json::Value>(rules));
        raw.assign(256, 7);
        events.resize(4);
        for (VideoAnalyseEvent& e : events) {
            std::memset(&e, 0, sizeof e);
            e.ruleId = 1;
        }
    }
    VideoAnalysePacket packet(bool withEvents) {
        VideoAnalysePacket p{};
        p.resultData = reinterpret_cast<void*>(uintptr_t{90000});
        p.frameSeq = 77;
        p.utc = 1700000000;
        p.utcMs = 250;
        p.dataA = raw.data();
        p.dataALen = static_cast<uint32_t>(raw.size());
        if (withEvents) {
            p.eventNum = 4;
            p.events = events.data();
        }
        return p;
    }

    BenchComponent component;
    DiscardBusiness business;
    std::unique_ptr<BenchScene> scene;
    std::vector<uint8_t> raw;
    std::vector<VideoAnalyseEvent> events;
};

Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

void BM_HandlePacket(benchmark::State& state) {
    Bench& b = bench();
    VideoAnalysePacket p = b.packet(state.range(0) != 0);
    b.business.realTime = b.business.notRealTime = b.business.events = 0;
    for (auto _ : state) {
        b.scene->handlePacket(&p, true, 0);
        b.scene->handlePacket(&p, false, 0);
    }
    // A packet with events reached the business line both ways with its events; one without
    // any has nothing to deliver.
    const int64_t n = state.range(0) != 0 ? static_cast<int64_t>(state.iterations()) : 0;
    kvbench::expect(
        state, b.business.realTime == n && b.business.notRealTime == n && b.business.events >= n,
        std::to_string(b.business.realTime) + " real-time and " +
            std::to_string(b.business.notRealTime) + " other documents for " + std::to_string(n) +
            " packets, " + std::to_string(b.business.events) + " event entries");
}
BENCHMARK(BM_HandlePacket)->Arg(0)->Arg(4)->ArgName("events");

// ---- the peer: the same documents with RapidJSON ----

using rapidjson::Value;
typedef rapidjson::Document::AllocatorType Allocator;

Value eventDocument(const VideoAnalysePacket& p, unsigned& counter, Allocator& a) {
    Value doc(rapidjson::kObjectType);
    doc.AddMember("Code", "CrossLineDetection", a);
    doc.AddMember("Index", static_cast<unsigned>(p.videoSource), a);
    doc.AddMember("Action", "Pulse", a);
    Value data(rapidjson::kObjectType);
    data.AddMember("Name", "line", a);
    data.AddMember("Class", "Normal", a);
    data.AddMember("RuleId", 1u, a);
    data.AddMember("PTS", static_cast<double>(reinterpret_cast<uintptr_t>(p.resultData)), a);
    data.AddMember("UTC", static_cast<unsigned>(p.utc), a);
    data.AddMember("UTCMS", static_cast<unsigned>(p.utcMs), a);
    data.AddMember("FrameSequence", static_cast<unsigned>(p.frameSeq), a);
    data.AddMember("Source", static_cast<uint64_t>(p.svcWord0), a);
    data.AddMember("Mark", static_cast<int>(p.snapFlag), a);
    data.AddMember("GroupID", counter, a);
    data.AddMember("RuleType", "CrossLineDetection", a);
    data.AddMember("RuleID", 1, a);
    data.AddMember("Priority", 0u, a);
    data.AddMember("EventID", ++counter, a);
    data.AddMember("RealUTC", static_cast<unsigned>(p.utc), a);
    doc.AddMember("Data", data, a);
    Value handler(rapidjson::kObjectType);
    handler.AddMember("SnapshotEnable", true, a);
    handler.AddMember("Delay", 3, a);
    doc.AddMember("Paramter", handler, a);
    return doc;
}

void peerPath(rapidjson::Document& d, const VideoAnalysePacket& p, const Value& rules,
              unsigned& counter, bool realTime) {
    Allocator& a = d.GetAllocator();
    if (realTime) {
        Value rt(rapidjson::kObjectType);
        rt.AddMember("UTC", static_cast<unsigned>(p.utc), a);
        rt.AddMember("UTCMS", static_cast<int>(p.utcMs), a);
        rt.AddMember("PTS", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p.resultData)), a);
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(p.dataA),
                                  static_cast<const uint8_t*>(p.dataA) + p.dataALen);
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(rt.MemberCount());
    }
    if (p.eventNum == 0) return;
    Value list(rapidjson::kArrayType);
    for (uint32_t i = 0; i < p.eventNum; ++i) list.PushBack(eventDocument(p, counter, a), a);
    Value analyse(rapidjson::kObjectType);
    analyse.AddMember("AnalyseEvents", Value(list, a), a);
    if (realTime) {
        Value notify(rapidjson::kObjectType);
        notify.AddMember("Event", Value(list, a), a);
        notify.AddMember("Rule", Value(rules, a), a);
        Value frames(rapidjson::kObjectType);
        frames.AddMember("Event", Value(list, a), a);
        benchmark::DoNotOptimize(notify.MemberCount() + frames.MemberCount());
    }
    Value extra(rapidjson::kObjectType);
    extra.AddMember("AppResult", Value(analyse, a), a);
    extra.AddMember("EventList", Value(analyse["AnalyseEvents"], a), a);
    extra.AddMember("ExtraInfo", Value(rapidjson::kArrayType), a);
    extra.AddMember("Result", 0, a);
    benchmark::DoNotOptimize(extra.MemberCount());
}

void BM_RapidJsonPeer(benchmark::State& state) {
    Bench& b = bench();
    VideoAnalysePacket p = b.packet(state.range(0) != 0);
    rapidjson::Document ruleDoc;
    ruleDoc.Parse(kRule);
    Value rules(rapidjson::kArrayType);
    rules.PushBack(Value(ruleDoc, ruleDoc.GetAllocator()), ruleDoc.GetAllocator());
    unsigned counter = 0;
    for (auto _ : state) {
        rapidjson::Document d;
        peerPath(d, p, rules, counter, true);
        peerPath(d, p, rules, counter, false);
    }
}
BENCHMARK(BM_RapidJsonPeer)->Arg(0)->Arg(4)->ArgName("events");

}  // namespace
