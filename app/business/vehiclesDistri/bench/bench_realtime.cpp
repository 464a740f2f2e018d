// The real-time document of one packet with 8 rule entries (the distribution manager's work on
// the analyser thread) against the same document built with RapidJSON, in one run.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/vehiclesDistri/VehiclesDistriCount.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/framework/IntelliRule.h"
#include "bench/BenchCheck.h"
#include "bench/JsonCompare.h"

using namespace Zorvan::Intelli;

namespace {

// A rule with just enough behaviour to stand in the rule table: updateConfig stores the document,
// so getConfig later gives the name, type and region that both benchmarks look up. The index picks
// the configured type: even ones are congestion rules, odd ones limit rules.
class CBenchRule : public IIntelliRule {
public:
    explicit CBenchRule(int i) {
        Json::Value c;
        c["Name"] = "lane" + std::to_string(i);
        c["Type"] = i % 2 == 0 ? "CongestionDetection" : "VehicleLimitDetection";
        // Point p is (1000p, 500p), so the region runs from (0, 0) to (3000, 1500). Four points
        // give both builders the same nested array to copy.
        for (int p = 0; p < 4; ++p) {
            c["Config"]["DetectRegion"][p][0] = p * 1000;
            c["Config"]["DetectRegion"][p][1] = p * 500;
        }
        updateConfig(c);
    }
    int getAlgRuleType() override { return 197; }
};

// One packet with eight events, eight objects and eight attribute blocks that belong together by
// index. The packet and the table hold plain pointers into the vectors beside them, so nothing may
// be added to those vectors, and the fixture may not be copied, once the constructor is done.
struct Fixture {
    // No table store and a clock that stands still, so the manager sees the same time in every
    // iteration and every run.
    Fixture() : manager(nullptr, [] { return std::time_t(1700000000); }) {
        for (int i = 0; i < 8; ++i) {
            rules.emplace_back(new CBenchRule(i));
            // Rule ids start at 1: index 0 is rule 1, and the table key, the event's ruleId and
            // the object's id must agree for the look-ups to meet.
            table[static_cast<uint16_t>(i + 1)] = rules.back().get();
            VideoAnalyseEvent e{};
            e.ruleId = static_cast<uint8_t>(i + 1);
            e.ruleType = static_cast<uint8_t>(i % 2 == 0 ? 197 : 198);
            events.push_back(e);
            VideoAnalyseObject
                o{};  // the rule region's object: its id the rule's, its kind the type
            o.id = static_cast<uint32_t>(i + 1);
            o.kind = e.ruleType;
            objects.push_back(o);
            attrs.push_back(VideoAnalyseAttr{});
            // The vehicle count goes to byte 4 and the queue length to byte 8 of the attribute
            // block, copied bytewise because the block is a plain byte array. Index 2 gets 12
            // vehicles and a queue of 6.
            const uint32_t n = static_cast<uint32_t>(10 + i), q = static_cast<uint32_t>(3 * i);
            std::memcpy(attrs.back().bytes + 4, &n, 4);
            std::memcpy(attrs.back().bytes + 8, &q, 4);
        }
        // The attribute pointers are set only after the filling loop, since a push_back that grows
        // attrs would move the blocks and leave earlier pointers dangling.
        for (size_t i = 0; i < objects.size(); ++i) objects[i].attr = &attrs[i];
        packet = VideoAnalysePacket{};
        packet.eventNum = 8;
        packet.events = events.data();
        packet.objectNum = 8;
        packet.objects = objects.data();
    }
    CVehiclesDistriManager manager;
    std::vector<std::unique_ptr<CBenchRule>> rules;
    std::map<uint16_t, IIntelliRule*> table;
    std::vector<VideoAnalyseEvent> events;
    std::vector<VideoAnalyseObject> objects;
    std::vector<VideoAnalyseAttr> attrs;
    VideoAnalysePacket packet;
};

// Built at the first call and shared by both benchmarks, so they work on the same packet and
// rules. It is never deleted.
Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

// Attaching, detaching and checking stay outside the timed loop, so only processRealTimeData with
// one subscriber is measured.
void BM_RealTimeDocument(benchmark::State& state) {
    Fixture& f = fixture();
    kvbench::DocumentSink sink;
    const IVehiclesDistribution::RealTimeProc proc(&kvbench::DocumentSink::onDocument, &sink);
    f.manager.attachRealTimeProc(0, proc);
    for (auto _ : state) f.manager.processRealTimeData(0, f.table, &f.packet);
    // The procedure points to the sink on this stack frame, so it has to be detached before the
    // function returns.
    f.manager.detachRealTimeProc(0, proc);
    // Every packet made a document with each rule region's counts: region k (rule k + 1) holds
    // 10 + k vehicles and, a queue rule (197), a queue of 3k.
    const Json::Value& list = sink.last["VehiclesData"];
    // The size is tested first, and the loop stops at the first wrong entry, so a missing or short
    // list is reported as a failure without being indexed.
    bool counts = list.isArray() && list.size() == 8;
    for (Json::ArrayIndex k = 0; counts && k < list.size(); ++k) {
        const Json::Value& item = list[k];
        // For k = 2 this asks for rule 3, 12 vehicles, type 197 and a queue of 6; for k = 3 rule
        // 4, 13 vehicles and type 198, with the queue not looked at.
        counts = item["RuleId"].asUInt() == k + 1 && item["VehiclesNum"].asUInt() == 10 + k &&
                 item["RuleType"].asInt() == (k % 2 == 0 ? 197 : 198) &&
                 (k % 2 != 0 || item["QueueLen"].asUInt() == 3 * k) && item["Region"].isArray();
    }
    kvbench::expect(state, sink.documents == static_cast<int>(state.iterations()) && counts,
                    std::to_string(sink.documents) + " documents for " +
                        std::to_string(state.iterations()) +
                        " packets, or a region's counts are wrong");
}
BENCHMARK(BM_RealTimeDocument);

// The same document and the same look-ups, built with RapidJSON.
void peerDocument(Fixture& f, rapidjson::Document& doc) {
    doc.SetObject();
    // RapidJSON values take their memory from the document's allocator, so the nested values are
    // valid only as long as doc is.
    auto& a = doc.GetAllocator();
    doc.AddMember("Channel", 0, a);
    rapidjson::Value list(rapidjson::kArrayType);
    for (uint32_t i = 0; i < f.packet.eventNum; ++i) {
        const VideoAnalyseEvent& e = f.packet.events[i];
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("PtzPresetId", 0, a);
        item.AddMember("RuleId", static_cast<unsigned>(e.ruleId), a);
        item.AddMember("RuleType", static_cast<int>(e.ruleType), a);
        VehicleCount count;
        // An event whose count cannot be read still gets an entry, only without the count members.
        if (readVehicleCount(&f.packet, e.ruleId, count)) {
            item.AddMember("VehiclesNum", count.vehicles, a);
            if (e.ruleType == 197) item.AddMember("QueueLen", count.queue, a);
        }
        auto found = f.table.find(e.ruleId);
        if (found != f.table.end()) {
            const Json::Value& region = found->second->getConfig()["Config"]["DetectRegion"];
            rapidjson::Value points(rapidjson::kArrayType);
            for (const Json::Value& p : region) {
                rapidjson::Value pt(rapidjson::kArrayType);
                pt.PushBack(p[0].asInt(), a).PushBack(p[1].asInt(), a);
                // PushBack and AddMember move their argument and leave it null, so each point,
                // region and item is built anew in its own loop pass.
                points.PushBack(pt, a);
            }
            item.AddMember("Region", points, a);
        }
        list.PushBack(item, a);
    }
    doc.AddMember("VehiclesData", list, a);
}

void BM_RealTimeDocumentRapidJson(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // The document is made inside the loop, so its allocation and release are part of the
        // measured time.
        rapidjson::Document doc;
        peerDocument(f, doc);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_RealTimeDocumentRapidJson);

}  // namespace
