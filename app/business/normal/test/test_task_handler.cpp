// The perimeter task handler: large-model verdict, event id, attribute and the tracking document.
#include <gtest/gtest.h>

#include "app/business/normal/NormalTaskHandler.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/framework/IntelliHandler.h"

using namespace Zorvan::Intelli;
using nltest::parse;
using nltest::ResultBuilder;
using nltest::SceneCamera;

namespace {

// Feeds hand-built analysis results to the handlers of a scene and checks the JSON they write into
// the event document and the extra document. All tests share these three rules. A handler is
// picked by the rule's position counted from 1, not by its Id: 1 tracks for 12 s, 2 does not
// track, and 3 tracks without a TrackDuration. Three tests run a whole event through handle(),
// while the last passes ready-made documents straight to afterBusiness.
const char* const kRules = R"([
    {"Type": "CrossRegionDetection", "Name": "tracked", "Id": 4, "Enable": true,
     "ObjectTypes": ["Human"], "TrackEnable": true,
     "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]], "TrackDuration": 12}},
    {"Type": "CrossRegionDetection", "Name": "plain", "Id": 5, "Enable": true,
     "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}},
    {"Type": "CrossRegionDetection", "Name": "anyType", "Id": 6, "Enable": true,
     "ObjectTypes": ["Unknown"], "TrackEnable": true,
     "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}}])";

class Normal_TaskHandler : public nltest::NormalTest {
protected:
    // The event document and the extra document of one event of rule number n.
    void handle(SceneCamera& camera, uint8_t n, ResultBuilder& result, bool realTime,
                Json::Value& doc, Json::Value& extra) {
        const VideoAnalysePacket* p = result.get();
        IIntelliHandler* handler = camera.scene->m_handlers.at(n);
        // A failed ASSERT leaves only this helper, so the calling test would go on with empty
        // documents.
        ASSERT_NE(handler, nullptr);
        handler->handleEvent(CEventRef(&result.events[0], p), realTime, doc, extra);
    }
    // One object, id 21 of type 1, named by one event. The track document's "Type" of 1 is traced
    // back to this object.
    static ResultBuilder human(uint8_t ruleNumber) {
        ResultBuilder r;
        r.object(21, 1, 100, 100, 200, 300);
        r.event(ruleNumber, 1, {21});
        return r;
    }
};

}  // namespace

TEST_F(Normal_TaskHandler, verdictStatesBecomeTheEventsLargeModelState) {
    SceneCamera camera(0, kRules);
    struct Case {
        unsigned raw;
        bool present;
        int written;  // -1: no "LLM"
    };
    // A raw verdict of 0 to 2 is written one higher, so raw 2 becomes state 3; the larger values 3
    // and 100 both become 0. The last case repeats raw 2 with no verdict present, which must leave
    // out "LLM" altogether instead of writing a state.
    const Case cases[] = {{0, true, 1}, {1, true, 2},   {2, true, 3},
                          {3, true, 0}, {100, true, 0}, {2, false, -1}};
    for (const Case& c : cases) {
        ResultBuilder r = human(1);
        r.verdict(0, c.raw, 77, c.present);
        r.events[0].attribute = 2;
        Json::Value doc, extra;
        handle(camera, 1, r, false, doc, extra);
        // Lookups through a const reference do not insert missing keys, so the checks below cannot
        // add the members they look for.
        const Json::Value& data = doc["Data"];
        if (c.written < 0)
            EXPECT_FALSE(data.isMember("LLM")) << c.raw;
        else
            EXPECT_EQ(data["LLM"]["State"].asInt(), c.written) << c.raw;
        // The attribute passes through unchanged in every case, with or without a verdict.
        EXPECT_EQ(data["Attribute"].asInt(), 2);
        EXPECT_FALSE(data.isMember("_ALGEventID_"));  // warn events are off in this product
    }
}

TEST_F(Normal_TaskHandler, warnEventProductsCarryTheAlgorithmEventIdAndWithdrawFalseAlarms) {
    // The same id 77 left no "_ALGEventID_" in the previous test; this product definition is what
    // makes it appear.
    setProductDefinition(
        R"({"NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": true}}]})");
    SceneCamera camera(0, kRules);
    ResultBuilder r = human(1);
    r.verdict(0, 2, 77);  // state 3: a false alarm
    Json::Value doc, extra;
    EXPECT_EQ(withdrawals([&] { handle(camera, 1, r, true, doc, extra); }), 0);  // real-time
    EXPECT_EQ(doc["Data"]["_ALGEventID_"].asUInt(), 77u);
    EXPECT_EQ(doc["Data"]["LLM"]["State"].asInt(), 3);
    // Fresh documents keep members of the real-time run from showing up here. The result is the
    // same false alarm, so only the real-time flag explains the one withdrawal.
    Json::Value slow, slowExtra;
    EXPECT_EQ(withdrawals([&] { handle(camera, 1, r, false, slow, slowExtra); }), 1);
    ResultBuilder judged = human(1);
    judged.verdict(0, 1, 77);  // state 2: confirmed, nothing withdrawn here
    Json::Value kept, keptExtra;
    EXPECT_EQ(withdrawals([&] { handle(camera, 1, judged, false, kept, keptExtra); }), 0);

    ResultBuilder noId = human(1);
    // Event id 0 counts as no id, so the member is left out even though the product supports warn
    // events.
    noId.verdict(0, 0, 0);
    Json::Value idless, more;
    handle(camera, 1, noId, false, idless, more);
    EXPECT_FALSE(idless["Data"].isMember("_ALGEventID_"));
}

TEST_F(Normal_TaskHandler, realTimeEventsOfTrackingRulesBuildTheTrackDocument) {
    SceneCamera camera(0, kRules);
    ResultBuilder r = human(1);
    Json::Value doc, extra;
    handle(camera, 1, r, true, doc, extra);
    const Json::Value& track = extra["trackObj"];
    EXPECT_EQ(track["Type"].asInt(), 1);
    EXPECT_EQ(track["BoundingBox"], doc["Data"]["Object"]["BoundingBox"]);
    // Two missing boxes would also compare equal; this makes sure the comparison above was between
    // real ones.
    EXPECT_FALSE(track["BoundingBox"].isNull());
    EXPECT_EQ(track["trackTime"].asUInt(), 12u);
    EXPECT_EQ(track["staticTime"].asUInt(), 0u);
    EXPECT_FALSE(track.isMember("Rects"));
    EXPECT_EQ(extra["ruleName"].asString(), "tracked");
    EXPECT_EQ(extra["ruleType"].asString(), "CrossRegionDetection");
    EXPECT_TRUE(extra["hiddenRuleFrame"].asBool());
    EXPECT_TRUE(extra["pauseAnalyse"].asBool());

    // Not real-time, or a rule that does not track: no document.
    Json::Value slowDoc, slowExtra;
    handle(camera, 1, r, false, slowDoc, slowExtra);
    // Check for null before indexing: operator[] on a non-const null value would turn it into an
    // object.
    EXPECT_TRUE(slowExtra.isNull());
    ResultBuilder plain = human(2);
    Json::Value plainDoc, plainExtra;
    handle(camera, 2, plain, true, plainDoc, plainExtra);
    EXPECT_TRUE(plainExtra.isNull());

    // Without an object-type filter the type is "Unknown" (0); the default time is 30 s.
    ResultBuilder any = human(3);
    Json::Value anyDoc, anyExtra;
    handle(camera, 3, any, true, anyDoc, anyExtra);
    EXPECT_EQ(anyExtra["trackObj"]["Type"].asInt(), 0);
    EXPECT_EQ(anyExtra["trackObj"]["trackTime"].asUInt(), 30u);
}

TEST_F(Normal_TaskHandler, theTrackedBoxFallsBackToTheFirstOfSeveralObjects) {
    SceneCamera camera(0, kRules);
    IIntelliHandler* handler = camera.scene->m_handlers.at(1);
    ResultBuilder r;
    // Only object 3 is in the result, with type 2. The event also names 4, which has no object
    // behind it.
    r.object(3, 2, 0, 0, 10, 10);
    r.event(1, 1, {3, 4});
    const VideoAnalysePacket* p = r.get();
    CEventRef ref(&r.events[0], p);
    // The single object has a null box, so the search moves on to "Objects" and takes the first
    // entry. The trailing 7 is not a JSON object and must be tolerated.
    Json::Value doc = parse(R"({"Data": {"Object": {"BoundingBox": null, "Rects": [1]},
        "Objects": [{"BoundingBox": [8, 8, 80, 80], "ObjectID": 3, "Rects": [[1, 2, 3, 4]]},
                    {"ObjectID": 4}, {"ObjectID": 5, "Rects": []}, 7]}})");
    Json::Value extra;
    handler->afterBusiness(ref, true, doc, extra);
    EXPECT_EQ(extra["trackObj"]["BoundingBox"], parse("[8, 8, 80, 80]"));
    EXPECT_EQ(extra["trackObj"]["Rects"], parse("[[1, 2, 3, 4]]"));
    // The type does not come from the document: its ObjectID 3 is looked up among the result's
    // objects.
    EXPECT_EQ(extra["trackObj"]["Type"].asInt(), 2);
    EXPECT_FALSE(doc["Data"]["Objects"][0].isMember("Rects"));
    // "Rects" is stripped from the other entries too, although only the chosen entry's list
    // reaches the track document.
    EXPECT_FALSE(doc["Data"]["Objects"][2].isMember("Rects"));
    EXPECT_TRUE(doc["Data"]["Object"].isMember("Rects"));  // the null box's object is not used

    // An id that is not among the result's objects: no "Type", and so no tracking later.
    Json::Value unknown =
        parse(R"({"Data": {"Object": {"BoundingBox": [1, 1, 9, 9], "ObjectID": 99}}})");
    Json::Value unknownExtra;
    handler->afterBusiness(ref, true, unknown, unknownExtra);
    EXPECT_FALSE(unknownExtra["trackObj"].isMember("Type"));
    EXPECT_TRUE(unknownExtra["trackObj"].isMember("BoundingBox"));

    // The single object's "Rects" move from the event to the track document.
    Json::Value single = parse(R"({"Data": {"Object": {"BoundingBox": [1, 1, 9, 9],
        "ObjectID": 3, "Rects": [[2, 2, 5, 5]]}}})");
    Json::Value singleExtra;
    handler->afterBusiness(ref, true, single, singleExtra);
    EXPECT_EQ(singleExtra["trackObj"]["Rects"], parse("[[2, 2, 5, 5]]"));
    EXPECT_FALSE(single["Data"]["Object"].isMember("Rects"));

    // No box anywhere: nothing.
    Json::Value none = parse(R"({"Data": {"Objects": [{"ObjectID": 3}]}})");
    Json::Value noneExtra;
    handler->afterBusiness(ref, true, none, noneExtra);
    // ObjectID 3 is known to the result, but without a box not even the rule name is written.
    EXPECT_TRUE(noneExtra.isNull());
}
