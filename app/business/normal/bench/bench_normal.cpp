// The per-result work of the perimeter line: the light-mode decision and the track-frame marker
// on a track frame of 64 objects, against a plain C loop over the same bytes; and the strip of
// four notification events (JsonCpp, as the platform receives them) against the same removals
// on RapidJSON documents.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/normal/LightMode.h"
#include "app/business/normal/NotifyEventStrip.h"
#include "app/business/normal/TrackFrameMarker.h"
#include "bench/BenchCheck.h"

using namespace Zorvan::Intelli;

namespace {

// 64 objects in four groups, each with a presence and a speed attribute.
std::vector<uint8_t> trackFrame() {
    std::vector<uint8_t> f(32, 0);
    for (int g = 0; g < 4; ++g) {
        size_t group = f.size();
        f.resize(f.size() + 8, 0);
        f[group + 4] = 16;
        for (int o = 0; o < 16; ++o) {
            uint32_t id = static_cast<uint32_t>(g * 16 + o + 1);
            uint8_t object[12 + 2 + 6] = {};
            uint16_t length = sizeof object;
            std::memcpy(object + 2, &length, 2);
            std::memcpy(object + 4, &id, 4);
            object[8] = static_cast<uint8_t>(1 + id % 2);
            object[12] = 0x84, object[13] = 2;
            object[14] = 0x86, object[15] = 6, object[18] = static_cast<uint8_t>(id % 3);
            f.insert(f.end(), object, object + sizeof object);
        }
    }
    uint16_t length = static_cast<uint16_t>(f.size());
    std::memcpy(&f[2], &length, 2);
    f[4] = 4;
    return f;
}

// The events of a result naming every other object.
struct Events {
    std::vector<VideoAnalyseEvent> events;
    VideoAnalysePacket packet;
    Events() {
        for (uint32_t id = 1; id <= 64; id += 2) {
            VideoAnalyseEvent e;
            std::memset(&e, 0, sizeof e);
            e.ruleId = 1;
            e.ruleType = static_cast<uint8_t>(id % 4 == 1 ? 186 : 1);
            e.objNumOfEvent = 1;
            e.objectId = id;
            events.push_back(e);
        }
        std::memset(&packet, 0, sizeof packet);
        packet.events = events.data();
        packet.eventNum = static_cast<uint32_t>(events.size());
    }
};

extern "C" void plainLightAndMarker(uint8_t* f, uint32_t bytes, const uint32_t* ids,
                                    const uint32_t* types, uint32_t n, int* mode);

void BM_LightAndMarker(benchmark::State& state) {
    const std::vector<uint8_t> frame = trackFrame();
    std::vector<uint8_t> work = frame;
    Events events;
    CTrackFrameMarker marker(0);
    int mode = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), frame.data(), frame.size());
        events.packet.dataA = work.data();
        events.packet.dataALen = static_cast<uint32_t>(work.size());
        mode = lightModeRequest(work.data(), static_cast<uint32_t>(work.size()));
        marker.process(&events.packet);
        benchmark::DoNotOptimize(mode);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    // The same decision and the same marks as the plain loop makes on the same frame.
    std::vector<uint8_t> plain = frame;
    std::vector<uint32_t> ids, types;
    for (const VideoAnalyseEvent& e : events.events) {
        ids.push_back(e.objectId);
        types.push_back(e.ruleType);
    }
    int plainMode = 0;
    plainLightAndMarker(plain.data(), static_cast<uint32_t>(plain.size()), ids.data(), types.data(),
                        static_cast<uint32_t>(ids.size()), &plainMode);
    kvbench::expect(state, mode == plainMode && work == plain,
                    "the light request or the frame's marks differ from the plain loop's");
}
BENCHMARK(BM_LightAndMarker);

// The same decisions as a plain C loop: no checks beyond the frame length, a flat table.
extern "C" void plainLightAndMarker(uint8_t* f, uint32_t bytes, const uint32_t* ids,
                                    const uint32_t* types, uint32_t n, int* mode) {
    uint32_t table[64][2];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && count < 64; ++i) {
        uint32_t k = 0;
        while (k < count && table[k][0] != ids[i]) ++k;
        if (k == count)
            table[count][0] = ids[i], table[count++][1] = types[i];
        else if (types[i] != 186)
            table[k][1] = types[i];
    }
    uint16_t frameLen;
    std::memcpy(&frameLen, f + 2, 2);
    uint32_t pos = 32, end = frameLen < bytes ? frameLen : bytes;
    int alarmed = 0, moving = 0;
    for (uint32_t g = 0; g < f[4] && pos < end; ++g) {
        uint32_t objects = f[pos + 4];
        pos += 8;
        for (uint32_t o = 0; o < objects && pos < end; ++o) {
            uint16_t info;
            uint32_t id;
            std::memcpy(&info, f + pos + 2, 2);
            std::memcpy(&id, f + pos + 4, 4);
            uint8_t op = f[pos + 8];
            uint32_t k = 0;
            while (k < count && table[k][0] != id) ++k;
            for (uint32_t a = pos + 12; a < pos + info;) {
                uint8_t type = f[a], len = f[a + 1];
                if (type == 0x84) {
                    if (op == 1 || op == 2 || op == 4) alarmed = 1;
                    if ((op == 1 || op == 2) && k == count) f[pos + 8] = 4;
                } else if (type == 0x86) {
                    uint16_t speed;
                    std::memcpy(&speed, f + a + 4, 2);
                    if (speed != 0) moving = 1;
                    if (speed == 0 && k < count && table[k][1] == 186) f[pos + 8] = 3;
                }
                a += len;
            }
            pos += info;
        }
    }
    *mode = alarmed && moving;
}

void BM_LightAndMarkerPlainC(benchmark::State& state) {
    const std::vector<uint8_t> frame = trackFrame();
    std::vector<uint8_t> work = frame;
    Events events;
    std::vector<uint32_t> ids, types;
    for (const VideoAnalyseEvent& e : events.events) {
        ids.push_back(e.objectId);
        types.push_back(e.ruleType);
    }
    for (auto _ : state) {
        std::memcpy(work.data(), frame.data(), frame.size());
        int mode = 0;
        plainLightAndMarker(work.data(), static_cast<uint32_t>(work.size()), ids.data(),
                            types.data(), static_cast<uint32_t>(ids.size()), &mode);
        benchmark::DoNotOptimize(mode);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_LightAndMarkerPlainC);

const char* const kEvent = R"({"Code": "CrossRegionDetection", "Index": 0, "Action": "Start",
    "Data": {"EventSeq": 1, "RuleId": 2, "CfgRuleId": 3, "Mark": 0, "Priority": 1, "Source": 9,
             "FrameSequence": 7, "Image": {}, "UTC": 100, "Name": "area", "Class": "Normal",
             "Object": {"ObjectID": 4, "BoundingBox": [800, 800, 1600, 2400], "FrameSequence": 7,
                        "Source": 9, "Gender": 1, "Age": 30, "Helmet": 0, "UpClothes": 2},
             "Objects": [{"ObjectID": 4, "Helmet": 0, "Source": 9, "FaceRect": [1, 2, 3, 4]},
                         {"ObjectID": 5, "Age": 20, "Gender": 0}]}})";

void BM_StripFourEventsJsonCpp(benchmark::State& state) {
    Json::Value event;
    Json::Reader().parse(kEvent, event);
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 4; ++i) list.append(event);
    Json::Value copy;
    for (auto _ : state) {
        copy = list;
        for (Json::Value& e : copy) stripNotifyEvent(e);
        benchmark::DoNotOptimize(copy);
    }
    // No stripped member is left in an event's data or its object, and the rest stays.
    size_t left = 0;
    for (const Json::Value& e : copy) {
        for (const char* name : g_notifyDataStrip) left += e["Data"].isMember(name);
        for (const char* name : g_notifyObjectStrip) left += e["Data"]["Object"].isMember(name);
        left += !e["Data"].isMember("Name") || !e["Data"]["Object"].isMember("ObjectID");
    }
    kvbench::expect(state, copy.size() == 4 && left == 0,
                    std::to_string(left) + " members stripped wrongly or left behind");
}
BENCHMARK(BM_StripFourEventsJsonCpp);

void BM_StripFourEventsRapidJson(benchmark::State& state) {
    rapidjson::Document list;
    list.SetArray();
    for (int i = 0; i < 4; ++i) {
        rapidjson::Document e;
        e.Parse(kEvent);
        list.PushBack(rapidjson::Value(e, list.GetAllocator()), list.GetAllocator());
    }
    for (auto _ : state) {
        rapidjson::Document copy;
        copy.CopyFrom(list, copy.GetAllocator());
        for (rapidjson::Value& e : copy.GetArray()) {
            auto data = e.FindMember("Data");
            if (data == e.MemberEnd() || !data->value.IsObject()) continue;
            for (const char* name : g_notifyDataStrip) data->value.RemoveMember(name);
            auto object = data->value.FindMember("Object");
            if (object != data->value.MemberEnd() && object->value.IsObject())
                for (const char* name : g_notifyObjectStrip) object->value.RemoveMember(name);
            auto objects = data->value.FindMember("Objects");
            if (objects != data->value.MemberEnd() && objects->value.IsArray())
                for (rapidjson::Value& o : objects->value.GetArray())
                    if (o.IsObject())
                        for (const char* name : g_notifyObjectsStrip) o.RemoveMember(name);
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StripFourEventsRapidJson);

}  // namespace
