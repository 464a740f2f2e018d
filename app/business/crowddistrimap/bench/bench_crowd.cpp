// The crowd document of one analyser result with 8 regions and 5 crowds (the crowd map's work on
// the analyser thread) against the same document built with RapidJSON, in one run.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "bench/BenchCheck.h"
#include "bench/JsonCompare.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

namespace {

struct Fixture {
    uint16_t words[10] = {40, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    VideoAnalyseVarBlock block{};
    VideoAnalyseEvent event{};
    uint8_t entries[32] = {};
    VideoAnalysePacket packet{};
    std::unique_ptr<CCrowdDistriMap> holder;
    Json::Value regions;

    Fixture() {
        Zorvan::Infra::setLogLevel(2);
        block.length = sizeof words;
        block.data = words;
        packet.varBlock = &block;
        uint8_t* e = reinterpret_cast<uint8_t*>(&event);
        e[1] = 157;
        e[40] = 5;
        e[41] = 8;
        for (int c = 0; c < 5; ++c) {
            int32_t x = 100 * c, y = 50 * c;
            uint32_t r = 10u + static_cast<uint32_t>(c);
            std::memcpy(e + 44 + 12 * c, &x, 4);
            std::memcpy(e + 48 + 12 * c, &y, 4);
            std::memcpy(e + 52 + 12 * c, &r, 4);
        }
        for (int r = 0; r < 8; ++r) entries[4 * r] = static_cast<uint8_t>(r);
        const uint8_t* p = entries;
        std::memcpy(e + 104, &p, sizeof p);
        packet.eventNum = 1;
        packet.events = &event;
        Json::Value rules(Json::arrayValue);
        Json::Value rule(Json::objectValue);
        rule["Type"] = "CrowdDistriMap";
        for (int i = 0; i < 8; ++i) {
            Json::Value region(Json::objectValue);
            region["Name"] = "region" + std::to_string(i);
            for (int k = 0; k < 4; ++k) {
                region["Region"][k][0] = 1000 * k + i;
                region["Region"][k][1] = 500 * k;
            }
            rule["Config"]["PeopleStatRegions"].append(region);
        }
        rules[0].append(rule);
        regions = rules[0][0]["Config"]["PeopleStatRegions"];
        holder.reset(new CCrowdDistriMap(
            0, Zorvan::Component::TComPtr<Zorvan::AppIntelli::IExtConfigMgr>()));
        holder->upDateRegionMap("VideoAnalyseRule", std::make_shared<Json::Value>(rules));
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void peerDocument(Fixture& f, rapidjson::Document& doc);

void BM_CrowdUpdate_Kestravo(benchmark::State& state) {
    Fixture& f = fixture();
    kvbench::DocumentSink sink;
    const ICrowdDistriMap::CrowdProc proc(&kvbench::DocumentSink::onDocument, &sink);
    f.holder->attach(proc);
    for (auto _ : state) {
        f.holder->update(&f.packet);
        benchmark::ClobberMemory();
    }
    f.holder->detach(proc);
    // Every packet made a document: the peer's document of the same buffer and event.
    rapidjson::Document peer;
    peerDocument(f, peer);
    const std::string d = kvbench::jsonDifference(sink.last, peer);
    kvbench::expect(state, sink.documents == static_cast<int>(state.iterations()) && d.empty(),
                    std::to_string(sink.documents) + " documents for " +
                        std::to_string(state.iterations()) +
                        " packets; differs from the peer's at " + d);
}
BENCHMARK(BM_CrowdUpdate_Kestravo);

// The same members built with RapidJSON from the same buffer and event.
void peerDocument(Fixture& f, rapidjson::Document& doc) {
    const uint8_t* e = reinterpret_cast<const uint8_t*>(&f.event);
    doc.SetArray();
    auto& a = doc.GetAllocator();
    rapidjson::Value item(rapidjson::kObjectType);
    item.AddMember("Channel", 0u, a);
    item.AddMember("GloabalPeopleNum", f.words[0], a);
    item.AddMember("RegionNum", f.words[1], a);
    rapidjson::Value list(rapidjson::kArrayType);
    for (unsigned i = 0; i < f.words[1]; ++i) {
        rapidjson::Value r(rapidjson::kObjectType);
        r.AddMember("RegionID", i, a);
        rapidjson::Value region(rapidjson::kArrayType);
        const Json::Value& points = f.regions[i]["Region"];
        for (const Json::Value& p : points) {
            rapidjson::Value pt(rapidjson::kArrayType);
            pt.PushBack(p[0].asInt(), a).PushBack(p[1].asInt(), a);
            region.PushBack(pt, a);
        }
        r.AddMember("Region", region, a);
        r.AddMember("RegionPeopleNum", f.words[i + 2], a);
        list.PushBack(r, a);
    }
    item.AddMember("RegionPeopleList", list, a);
    item.AddMember("CrowdEventNum", 5, a);
    rapidjson::Value crowds(rapidjson::kArrayType);
    for (int c = 0; c < 5; ++c) {
        int32_t x, y;
        uint32_t radius;
        std::memcpy(&x, e + 44 + 12 * c, 4);
        std::memcpy(&y, e + 48 + 12 * c, 4);
        std::memcpy(&radius, e + 52 + 12 * c, 4);
        rapidjson::Value crowd(rapidjson::kObjectType);
        rapidjson::Value centre(rapidjson::kArrayType);
        centre.PushBack(x, a).PushBack(y, a);
        crowd.AddMember("Center", centre, a);
        crowd.AddMember("Radius", radius, a);
        crowds.PushBack(crowd, a);
    }
    item.AddMember("CrowdList", crowds, a);
    item.AddMember("RegionEventNum", 8, a);
    rapidjson::Value regionList(rapidjson::kArrayType);
    for (int r = 0; r < 8; ++r) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("RegionID", f.entries[4 * r], a);
        entry.AddMember("PeopleNum", 0, a);
        regionList.PushBack(entry, a);
    }
    item.AddMember("RegionList", regionList, a);
    doc.PushBack(item, a);
}

void BM_CrowdUpdate_RapidJson(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        rapidjson::Document doc;
        peerDocument(f, doc);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_CrowdUpdate_RapidJson);

}  // namespace
