// Packing one cross-line event with one object: the rule's packetEvent (JsonCpp documents, as
// the platform receives them) against building the same document with RapidJSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/anls/VideoAnalysePacket.h"
#include "app/rules/CrossLineDetectionRule.h"
#include "bench/BenchCheck.h"
#include "bench/JsonCompare.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Intelli;

namespace {

const char* const kRule = R"({"Type": "CrossLineDetection", "Name": "gate", "Class": "Normal",
    "PtzPresetId": 2, "ObjectTypes": ["Human"], "Config": {"DetectLine": [[0, 0], [8191, 8191]]}})";

struct Camera {
    kv::test::ScopedCameraRoot root;
    Camera() {
        std::filesystem::create_directories(root.path() + "/scenario");
        std::ofstream(root.path() + "/scenario/platform.json")
            << R"({"missingComponents": ["IRPCServerRelay"]})";
        initBCPClientComponentLibrary();
    }
};

struct OneEvent {
    VideoAnalyseObject object;
    VideoAnalyseEvent event;
    VideoAnalysePacket packet;
    OneEvent() {
        std::memset(&object, 0, sizeof object);
        std::memset(&event, 0, sizeof event);
        std::memset(&packet, 0, sizeof packet);
        object.id = 7;
        object.kind = 1;
        object.x1 = 10;
        object.y1 = 20;
        object.x2 = 30;
        object.y2 = 40;
        event.ruleId = 1;
        event.objectId = 7;
        event.objNumOfEvent = 1;
        event.action = 1;
        packet.objectNum = 1;
        packet.objects = &object;
        packet.eventNum = 1;
        packet.events = &event;
    }
};

void buildRapid(const OneEvent& e, const rapidjson::Value& rule, uint32_t eventId, uint32_t group,
                rapidjson::Document& doc);

void BM_PacketEventJsonCpp(benchmark::State& state) {
    static Camera camera;
    CCrossLineDetectionRule rule;
    rule.setRuleIndex(1);
    Json::Value config;
    Json::Reader().parse(kRule, config);
    rule.updateConfig(config);
    OneEvent e;
    Json::Value doc;
    for (auto _ : state) {
        doc = Json::Value();
        rule.packetEvent(CEventRef(&e.event, &e.packet), doc);
        benchmark::DoNotOptimize(doc);
    }
    // The same members and values as the peer builds from the same records (the two counters
    // aside).
    rapidjson::Document ruleDoc, peer;
    ruleDoc.Parse(kRule);
    buildRapid(e, ruleDoc, 1, 1, peer);
    const std::string d = kvbench::jsonDifference(doc, peer, {"EventID", "GroupID"});
    kvbench::expect(state, d.empty(), "the event differs from the peer's at " + d);
}
BENCHMARK(BM_PacketEventJsonCpp);

// The same members and values, from the same records and rule document.
void buildRapid(const OneEvent& e, const rapidjson::Value& rule, uint32_t eventId, uint32_t group,
                rapidjson::Document& doc) {
    using rapidjson::StringRef;
    using rapidjson::Value;
    auto& a = doc.GetAllocator();
    doc.SetObject();
    doc.AddMember("Code", "CrossLineDetection", a);
    doc.AddMember("Index", e.packet.videoSource, a);
    doc.AddMember("Action", "Start", a);
    Value data(rapidjson::kObjectType);
    data.AddMember("Name", Value(rule["Name"], a), a);
    data.AddMember("Class", Value(rule["Class"], a), a);
    data.AddMember("RuleId", 1, a);
    data.AddMember("PTS", static_cast<double>(reinterpret_cast<uintptr_t>(e.packet.resultData)), a);
    data.AddMember("UTC", static_cast<uint32_t>(e.packet.utc), a);
    data.AddMember("UTCMS", e.packet.utcMs, a);
    data.AddMember("FrameSequence", static_cast<uint32_t>(e.packet.frameSeq), a);
    data.AddMember("Source", e.packet.svcWord0, a);
    data.AddMember("Mark", e.packet.snapFlag, a);
    data.AddMember("GroupID", group, a);
    data.AddMember("RuleType", "CrossLineDetection", a);
    data.AddMember("RuleID", 0, a);
    data.AddMember("Priority", 0, a);
    data.AddMember("EventID", eventId, a);
    data.AddMember("RealUTC", 0, a);
    data.AddMember("DetectLine", Value(rule["Config"]["DetectLine"], a), a);
    data.AddMember("PresetID", Value(rule["PtzPresetId"], a), a);
    doc.AddMember("CtrlMask", e.event.snapMark, a);
    const VideoAnalyseObject* object = nullptr;
    for (uint32_t i = 0; i < e.packet.objectNum; ++i)
        if (e.packet.objects[i].id == e.event.objectId) object = &e.packet.objects[i];
    if (object != nullptr) {
        Value o(rapidjson::kObjectType);
        o.AddMember("ObjectID", object->id, a);
        o.AddMember("RelativeID", object->relatedId, a);
        o.AddMember("BelongID", 0, a);
        o.AddMember("SerialUUID", "", a);
        o.AddMember("ObjectType", "Human", a);
        o.AddMember("Action", "Appear", a);
        o.AddMember("Confidence", object->objClass, a);
        o.AddMember("FrameSequence", object->frameId, a);
        o.AddMember("Source", 0, a);
        Value box(rapidjson::kArrayType);
        for (int32_t v : {object->x1, object->y1, object->x2, object->y2}) box.PushBack(v * 8, a);
        o.AddMember("BoundingBox", box, a);
        Value centre(rapidjson::kArrayType);
        centre.PushBack(object->cx * 8, a).PushBack(object->cy * 8, a);
        o.AddMember("Center", centre, a);
        o.AddMember("Speed", object->moving, a);
        o.AddMember("Category", "Human", a);
        for (const char* key : {"MainColor", "LowerBodyColor"}) {
            Value color(rapidjson::kArrayType);
            for (int i = 0; i < 4; ++i) color.PushBack(object->color[i], a);
            o.AddMember(StringRef(key), color, a);
        }
        data.AddMember("Object", o, a);
    }
    data.AddMember("Track", Value(rapidjson::kArrayType), a);
    data.AddMember("Direction", "RightToLeft", a);
    doc.AddMember("Data", data, a);
    doc.AddMember("Paramter", Value(), a);
}

void BM_PacketEventRapidJson(benchmark::State& state) {
    rapidjson::Document rule;
    rule.Parse(kRule);
    OneEvent e;
    uint32_t counter = 0;
    for (auto _ : state) {
        rapidjson::Document doc;
        ++counter;
        buildRapid(e, rule, counter, counter, doc);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_PacketEventRapidJson);

}  // namespace
