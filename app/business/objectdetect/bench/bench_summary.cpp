// The traffic-style summary of a non-motor event with two riders (JsonCpp, as the snapshot
// service receives it), against building the same output document with RapidJSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <memory>

#include "app/analyser/IntelliSnap.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/config/JsonAccess.h"
#include "bench/BenchCheck.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

namespace {

Json::Value parsed(const char* text) {
    Json::Value v;
    jsonParse(text, v, nullptr);
    return v;
}

const char* kEvents = R"([{"Code": "TrafficJunction", "Paramter": {"MailEnable": true},
  "Data": {"Name": "r1", "Class": "ObjectDetect", "GroupID": 7, "UTC": 1700000000, "UTCMS": 5,
    "PTS": 123456, "EventID": 9, "FrameSequence": 200, "Sequence": 200, "humanNum": 2,
    "ObjectID": 5, "ObjectType": "NonMotor", "Category": "Bicycle", "RelativeID": 0,
    "NonMotorColor": [255, 0, 0, 0], "MainColor": [255, 0, 0, 0],
    "BoundingBox": [100, 100, 900, 1200], "OriginalBoundingBox": [24, 15, 216, 182],
    "NonMotor": [
      {"ObjectType": "NonMotor", "ObjectID": 5, "Sex": 1, "Age": 30, "HasHat": 2, "Cap": 1,
       "Bag": 1, "Call": 1, "Glasses": 1, "Helmet": 2, "CarrierBag": 1, "Umbrella": 1,
       "UpperBodyColor": [0, 0, 255, 0], "LowerBodyColor": [0, 0, 0, 0], "UpClothes": 4,
       "DownClothes": 7, "BoundingBox": [100, 100, 900, 1200],
       "OriginalBoundingBox": [24, 15, 216, 182], "Plate": {"ObjectID": 6}},
      {"ObjectType": "HumanFace", "ObjectID": 8, "Sex": "Woman", "Age": 25, "Emotion": 1,
       "Complexion": 2, "Eye": 1, "Mouth": 1, "Mask": 1, "Glass": 1, "Beard": 1,
       "Attractive": 60, "FaceQuality": 1, "BoundingBox": [300, 120, 400, 260],
       "OriginalBoundingBox": [72, 17, 96, 38]}]}}])";

const char* kPictures = R"([
  {"ObjectId": 5, "Flag": 0, "Channel": 0, "Sequence": 200, "UniqueSequence": 200},
  {"ObjectId": 5, "Flag": 1, "Channel": 0, "Sequence": 200, "UniqueSequence": 200},
  {"ObjectId": 6, "Flag": 2, "Channel": 0, "Sequence": 200, "UniqueSequence": 200},
  {"ObjectId": 8, "Flag": 3, "Channel": 0, "Sequence": 200, "UniqueSequence": 200}])";

struct Fixture {
    CTrafficSumHelper helper{Json::Value(), "/nonexistent/carIndexInfo.txt"};
    SnapTaskPtr task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value events = parsed(kEvents);
    Fixture() {
        // The info lines of a conversion would measure the log, not the conversion.
        Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelWarn);
        task->getContainerValue("SnapEncodeInfo") = parsed(kPictures);
        task->getContainerValue("FaceAndBody") =
            parsed(R"({"humanFace": true, "humanBody": true, "nonMotorFace": true})");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void copyInto(const Json::Value& from, rapidjson::Value& to,
              rapidjson::Document::AllocatorType& alloc) {
    switch (from.type()) {
        case Json::objectValue:
            to.SetObject();
            for (auto it = from.begin(); it != from.end(); ++it) {
                rapidjson::Value child;
                copyInto(*it, child, alloc);
                to.AddMember(rapidjson::Value(it.name().c_str(), alloc), child, alloc);
            }
            break;
        case Json::arrayValue:
            to.SetArray();
            for (const Json::Value& e : from) {
                rapidjson::Value child;
                copyInto(e, child, alloc);
                to.PushBack(child, alloc);
            }
            break;
        case Json::stringValue:
            to.SetString(from.asCString(), alloc);
            break;
        case Json::intValue:
            to.SetInt64(from.asInt64());
            break;
        case Json::uintValue:
            to.SetUint64(from.asUInt64());
            break;
        case Json::realValue:
            to.SetDouble(from.asDouble());
            break;
        case Json::booleanValue:
            to.SetBool(from.asBool());
            break;
        default:
            to.SetNull();
    }
}

void BM_convertEventSummeryNonMotorTwoRiders(benchmark::State& state) {
    Fixture& f = fixture();
    Json::Value first(Json::objectValue), out;
    const bool converted = f.helper.convertEventSummery(f.task, 0, f.events, first);
    int64_t failures = 0;
    for (auto _ : state) {
        out = Json::Value(Json::objectValue);
        failures += !f.helper.convertEventSummery(f.task, 0, f.events, out);
        benchmark::DoNotOptimize(out);
    }
    // Every conversion succeeds and gives the first one's document, which is not empty.
    kvbench::expect(state, converted && failures == 0 && !first.empty() && out == first,
                    std::to_string(failures) + " conversions failed or gave another document");
}
BENCHMARK(BM_convertEventSummeryNonMotorTwoRiders);

// The peer: the same output document, built with RapidJSON from the same values.
void BM_sameDocumentWithRapidJson(benchmark::State& state) {
    Fixture& f = fixture();
    Json::Value reference(Json::objectValue);
    f.helper.convertEventSummery(f.task, 0, f.events, reference);
    for (auto _ : state) {
        rapidjson::Document doc;
        copyInto(reference, doc, doc.GetAllocator());
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_sameDocumentWithRapidJson);

}  // namespace
