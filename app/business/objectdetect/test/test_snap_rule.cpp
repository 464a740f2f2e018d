// The object-detection snapshot rule: event classes, person and non-motor pairing, the task
// steps and the picture descriptions with their flow counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/TaskMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/JsonAccess.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_SnapRule : public odtest::ObjectDetectTest {};

// Tasks keep a plain pointer to their rule: they go before the rule of the case does.
struct TaskSweep {
    ~TaskSweep() { CTaskMgr::instance()->eraseTasks(); }
};

struct FlowStatRecorder : CTrafficFlowStat {
    std::vector<unsigned> kinds;
    std::vector<long> utcs;
    std::vector<std::pair<int, unsigned>> places;  // preset and channel of each count
    bool start(unsigned, int, const std::string&, const Json::Value&) override { return true; }
    void stop() override {}
    void updateRule(const std::string&, unsigned, const Json::Value&) override {}
    void appendFlowStat(unsigned count, unsigned kind, time_t utc, const std::string& scene,
                        int preset, unsigned channel) override {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(scene, "ObjectDetect");
        kinds.push_back(kind);
        utcs.push_back(static_cast<long>(utc));
        places.emplace_back(preset, channel);
    }
};

// An analyser result holding objects with their related objects.
struct Result {
    std::vector<VideoAnalyseObject> objects;
    VideoAnalysePacket packet;
    explicit Result(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
        for (const auto& p : pairs) {
            VideoAnalyseObject o;
            std::memset(&o, 0, sizeof o);
            o.id = p.first;
            o.relatedId = p.second;
            objects.push_back(o);
        }
        std::memset(&packet, 0, sizeof packet);
        packet.objectNum = static_cast<uint32_t>(objects.size());
        packet.objects = objects.empty() ? nullptr : objects.data();
    }
};

Json::Value person(unsigned id, unsigned relative, unsigned sequence = 100) {
    Json::Value e = parse(R"({"Code": "HumanTrait", "Index": 3, "Data": {"UTC": 1700000000,
        "GroupID": 11, "CountInGroup": 1, "Objects": [
          {"ObjectType": "Human", "BoundingBox": [10, 20, 110, 220], "Source": 7},
          {"ObjectType": "HumanFace", "BoundingBox": [30, 30, 60, 60], "ObjectID": 77,
           "FrameSequence": 100},
          {"ObjectType": "HumanFace", "BoundingBox": [0, 0, 0, 0]}]}})");
    e["Data"]["Objects"][0]["ObjectID"] = id;
    e["Data"]["Objects"][0]["RelativeID"] = relative;
    e["Data"]["Objects"][0]["FrameSequence"] = sequence;
    return e;
}

Json::Value rider(unsigned id, unsigned relative, const char* code = "TrafficJunction") {
    Json::Value e = parse(R"({"Data": {"UTC": 1700000001, "GroupID": 12, "NonMotor": [
          {"ObjectType": "NonMotor", "BoundingBox": [5, 5, 200, 300], "FrameSequence": 200,
           "Plate": {"ObjectID": 91, "BoundingBox": [10, 20, 10, 40]}}]}})");
    e["Code"] = code;
    e["Data"]["NonMotor"][0]["ObjectID"] = id;
    e["Data"]["NonMotor"][0]["RelativeID"] = relative;
    return e;
}

Json::Value vehicle() {
    return parse(R"({"Code": "TrafficJunction", "Data": {"UTC": 1700000002, "GroupID": 13,
        "Object": {"ObjectID": 40, "ObjectType": "Plate", "FrameSequence": 300,
                   "BoundingBox": [100, 100, 180, 130]},
        "Vehicle": {"ObjectID": 41, "ObjectType": "Vehicle", "FrameSequence": 300,
                    "BoundingBox": [50, 50, 400, 400]}}})");
}

struct Call {
    bool ok;
    std::shared_ptr<Json::Value> doc;
    Json::Value alarms = Json::Value(Json::arrayValue);
};

Call snap(CObjectDetectSnap& rule, const Json::Value& event, const VideoAnalysePacket* item,
          int channel = 0) {
    Call c;
    SnapDataItems items;
    c.ok = rule.getSnapInfo(SnapContext(channel, 2, "ObjectDetect"), event, c.doc, items, c.alarms,
                            item);
    return c;
}

}  // namespace

TEST_F(ObjectDetect_SnapRule, eventClasses) {
    struct Case {
        const char* event;
        ObjectDetectEventClass kind;
        const char* ruleType;
    } cases[] = {
        {R"({"Code": "HumanTrait"})", objectEventHumanTrait, "HumanTrait"},
        {R"({"Code": "TrafficJunction", "Data": {"NonMotor": [{}]}})", objectEventJunctionNonMotor,
         "NonMotorDetect"},
        {R"({"Code": "TrafficJunction", "Data": {"NonMotor": null}})", objectEventJunctionVehicle,
         "VehicleDetect"},
        {R"({"Code": "NonMotorDetect"})", objectEventNonMotor, "NonMotorDetect"},
        {R"({"Code": "CrossLine"})", objectEventOther, ""},
        {R"([])", objectEventOther, ""},
    };
    for (const Case& c : cases) {
        Json::Value e = parse(c.event);
        EXPECT_EQ(CObjectDetectSnap::eventClassOf(e), c.kind) << c.event;
        EXPECT_STREQ(CObjectDetectSnap::ruleTypeOf(c.kind), c.ruleType);
    }
}

TEST_F(ObjectDetect_SnapRule, personAndRiderMakeOneSnapshotInEitherOrder) {
    for (bool personFirst : {true, false}) {
        CObjectDetectSnap rule("ObjectDetect");
        TaskSweep sweep;
        FlowStatRecorder stat;
        rule.setTrafficFlowStat(&stat);
        // Both objects are still in the result while the first event arrives.
        Result both({{5, 9}, {9, 5}});
        const Json::Value first = personFirst ? person(5, 9) : rider(9, 5);
        const Json::Value second = personFirst ? rider(9, 5) : person(5, 9);
        Call waiting = snap(rule, first, &both.packet);
        EXPECT_FALSE(waiting.ok) << personFirst;
        ASSERT_EQ(CTaskMgr::instance()->size(), 1u);

        Call joined = snap(rule, second, &both.packet);
        ASSERT_TRUE(joined.ok) << personFirst;
        ASSERT_TRUE(joined.doc);
        const Json::Value& element = (*joined.doc)[0];
        EXPECT_EQ(element["TaskInfo"]["SnapMode"].asString(), "Precise");
        EXPECT_EQ(element["TaskInfo"]["IndexInGroup"].asInt(), 1);
        // Pictures of both events: the person's scene picture and three cut-outs, the rider's
        // scene picture and object cut-out (its plate box is not valid).
        const Json::Value& pictures = element["SnapEncodeInfo"];
        ASSERT_EQ(pictures.size(), 6u) << pictures.toStyledString();
        // The second stored event's pictures: its index plus its scene picture's sequence.
        const Json::ArrayIndex second0 = personFirst ? 4 : 2;
        const unsigned secondSequence = personFirst ? 200 : 100;
        EXPECT_EQ(pictures[second0]["UniqueSequence"].asUInt(), secondSequence + 1);
        EXPECT_EQ(pictures[0]["UniqueSequence"].asUInt(), personFirst ? 100u : 200u);
        EXPECT_EQ(joined.alarms.size(), 2u);
        for (const Json::Value& a : joined.alarms)
            EXPECT_EQ(a["Data"]["Class"].asString(), "ObjectDetect");
        std::vector<unsigned> kinds = stat.kinds;
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, (std::vector<unsigned>{1, 4}));
    }
}

TEST_F(ObjectDetect_SnapRule, withoutTheRelatedObjectTheTaskEntersAtOnce) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result alone({{5, 9}});
    EXPECT_TRUE(snap(rule, person(5, 9), &alone.packet).ok);
    // The related object tracked with another partner does not hold the task back either.
    Result other({{9, 6}});
    EXPECT_TRUE(snap(rule, person(15, 9), &other.packet).ok);
}

TEST_F(ObjectDetect_SnapRule, twoMatchingTasksAreNotJoined) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result both({{5, 9}, {9, 5}});
    EXPECT_FALSE(snap(rule, person(5, 9), &both.packet).ok);
    EXPECT_FALSE(snap(rule, person(5, 9), &both.packet).ok);  // a second waiting task
    ASSERT_EQ(CTaskMgr::instance()->size(), 2u);
    // Neither is joined: the rider opens a third task, which waits for its own partner.
    EXPECT_FALSE(snap(rule, rider(9, 5), &both.packet).ok);
    EXPECT_EQ(CTaskMgr::instance()->size(), 3u);
}

// A person event that names its object in "Object" (no "Objects") waits for its rider like any
// other and is joined by it, but never joins a waiting task itself.
TEST_F(ObjectDetect_SnapRule, aPersonGivenByItsSingleObjectWaitsButDoesNotJoin) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result both({{5, 9}, {9, 5}});
    Json::Value single = person(5, 9);
    single["Data"]["Object"] = single["Data"]["Objects"][0];
    single["Data"].removeMember("Objects");
    EXPECT_FALSE(snap(rule, single, &both.packet).ok);  // rider 9 is still tracked
    ASSERT_EQ(CTaskMgr::instance()->size(), 1u);
    EXPECT_TRUE(snap(rule, rider(9, 5), &both.packet).ok);
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);

    EXPECT_FALSE(snap(rule, rider(9, 5), &both.packet).ok);
    ASSERT_EQ(CTaskMgr::instance()->size(), 1u);
    EXPECT_FALSE(snap(rule, single, &both.packet).ok);  // a task of its own, waiting too
    EXPECT_EQ(CTaskMgr::instance()->size(), 2u);
}

TEST_F(ObjectDetect_SnapRule, vehiclesAndOtherEventsNeverWait) {
    CObjectDetectSnap rule("ObjectDetect");
    FlowStatRecorder stat;
    rule.setTrafficFlowStat(&stat);
    TaskSweep sweep;
    Result both({{40, 41}, {41, 40}});
    for (int i = 0; i < 2; ++i) {
        Call c = snap(rule, vehicle(), &both.packet);
        ASSERT_TRUE(c.ok);
        // Scene picture and plate; no body without "VehicleBody" in "SnapTypeEnable".
        const Json::Value& pictures = (*c.doc)[0]["SnapEncodeInfo"];
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0]["Flag"].asInt(), 0);
        EXPECT_EQ(pictures[0]["Rect"].size(), 0u);
        EXPECT_EQ(pictures[0]["UniqueSequence"].asUInt(), 300u);
        EXPECT_EQ(pictures[1]["Flag"].asInt(), 1);
        EXPECT_EQ(pictures[1]["ObjectId"].asUInt(), 40u);
        EXPECT_EQ(pictures[1]["Rect"].size(), 4u);
    }
    EXPECT_EQ(stat.kinds, (std::vector<unsigned>{2, 2}));  // a motor vehicle passed, twice
    EXPECT_EQ(stat.utcs[0], 1700000002L);
    // A plate box without width keeps only the scene picture, and says why.
    Json::Value flat = vehicle();
    flat["Data"]["Object"]["BoundingBox"] = parse("[10, 20, 10, 40]");
    Call bad;
    std::string said = kv::test::captured([&] { bad = snap(rule, flat, &both.packet); });
    ASSERT_TRUE(bad.ok);
    EXPECT_EQ((*bad.doc)[0]["SnapEncodeInfo"].size(), 1u);
    EXPECT_NE(said.find("plate boundingBox is inValid!"), std::string::npos);
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);  // each event a task of its own, finished
    std::string out;
    Call other;
    out = kv::test::captured([&] { other = snap(rule, parse(R"({"Code": "Odd"})"), nullptr); });
    EXPECT_TRUE(other.ok);
    EXPECT_NE(out.find("wrong event: Odd"), std::string::npos);
    EXPECT_EQ((*other.doc)[0]["SnapEncodeInfo"].size(), 0u);
}

TEST_F(ObjectDetect_SnapRule, vehicleBodyOnlyWhenTheChannelsSnapTypesListIt) {
    struct Case {
        const char* config;
        int channel;
        bool body;
    } cases[] = {
        {"null", 0, false},
        {R"([{}])", 0, false},
        {R"([{"SnapTypeEnable": "VehicleBody"}])", 0, false},
        {R"([{"SnapTypeEnable": ["Plate", 3]}])", 0, false},
        {R"([{"SnapTypeEnable": ["Plate", "VehicleBody"]}])", 0, true},
        {R"([{"SnapTypeEnable": ["VehicleBody"]}, {}])", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CObjectDetectSnap::snapsVehicleBody(parse(c.config), c.channel), c.body)
            << c.config << " channel " << c.channel;
}

namespace {

// A channel whose snapshot configuration lists "VehicleBody".
struct BodySnapRule : CObjectDetectSnap {
    BodySnapRule() : CObjectDetectSnap("ObjectDetect") {}
    bool vehicleBodyEnabled(int) override { return true; }
};

}  // namespace

// The vehicle-body cut-out: flag 2, the vehicle's identifier and box at its own height, after
// the scene picture and the plate; a body box without height is left out and said.
TEST_F(ObjectDetect_SnapRule, vehicleBodyCutOutFollowsThePlate) {
    BodySnapRule rule;
    TaskSweep sweep;
    Call c = snap(rule, vehicle(), nullptr);
    ASSERT_TRUE(c.ok);
    const Json::Value& p = (*c.doc)[0]["SnapEncodeInfo"];
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2]["Flag"].asInt(), 2);
    EXPECT_EQ(p[2]["ObjectId"].asUInt(), 41u);
    EXPECT_EQ(jsonCompact(p[2]["Rect"]), "[50,50,400,400]");
    EXPECT_EQ(p[2]["ObjectType"].asInt(), ISnapRule::getVideoEncPartObjectType("Vehicle"));
    EXPECT_DOUBLE_EQ(p[2]["HeightTimes"].asDouble(), 1.0);
    EXPECT_EQ(p[2]["UniqueSequence"].asUInt(), 300u);

    Json::Value flat = vehicle();
    flat["Data"]["Vehicle"]["BoundingBox"] = parse("[50, 50, 400, 50]");
    Call bad;
    std::string said = kv::test::captured([&] { bad = snap(rule, flat, nullptr); });
    ASSERT_TRUE(bad.ok);
    EXPECT_EQ((*bad.doc)[0]["SnapEncodeInfo"].size(), 2u);
    EXPECT_NE(said.find("body boundingBox is inValid!"), std::string::npos);
}

TEST_F(ObjectDetect_SnapRule, hasSameObjectIdStraightOrCrossed) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result both({{5, 9}, {9, 5}});
    ASSERT_FALSE(snap(rule, person(5, 9), &both.packet).ok);  // waits in the task manager
    std::vector<SnapTaskPtr> tasks;
    struct All {
        bool any(const SnapTaskPtr&) { return true; }
    } all;
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(rule.hasSameObjectId(tasks[0], parse(R"({"ObjectID": 5, "RelativeID": 9})")));
    EXPECT_TRUE(rule.hasSameObjectId(tasks[0], parse(R"({"ObjectID": 9, "RelativeID": 5})")));
    EXPECT_FALSE(rule.hasSameObjectId(tasks[0], parse(R"({"ObjectID": 5, "RelativeID": 8})")));
    EXPECT_FALSE(rule.hasSameObjectId(tasks[0], Json::Value()));
    CObjectDetectSnap other("Other");
    EXPECT_FALSE(other.hasSameObjectId(tasks[0], parse(R"({"ObjectID": 5, "RelativeID": 9})")));
}

TEST_F(ObjectDetect_SnapRule, picturesOfAPersonEvent) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result alone({});
    Call c = snap(rule, person(5, 9, 100), &alone.packet);
    ASSERT_TRUE(c.ok);
    const Json::Value& p = (*c.doc)[0]["SnapEncodeInfo"];
    ASSERT_EQ(p.size(), 4u);
    struct Row {
        int flag;
        int objectType;  // -1: none
        double height;   // 0: none
    } rows[] = {{0, -1, 0}, {1, 2, 2.0}, {2, 1, 1.0}, {3, 1, 1.0}};
    for (Json::ArrayIndex i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i]["Flag"].asInt(), rows[i].flag);
        EXPECT_EQ(p[i]["UniqueSequence"].asUInt(), 100u);  // index 0 + the scene's sequence
        EXPECT_EQ(p[i]["Channel"].asInt(), 0);
        EXPECT_EQ(p[i]["EncodePart"].asInt(), 0);
        if (rows[i].objectType < 0)
            EXPECT_FALSE(p[i].isMember("ObjectType"));
        else
            EXPECT_EQ(p[i]["ObjectType"].asInt(), rows[i].objectType);
        if (rows[i].height == 0)
            EXPECT_FALSE(p[i].isMember("HeightTimes"));
        else
            EXPECT_DOUBLE_EQ(p[i]["HeightTimes"].asDouble(), rows[i].height);
    }
    EXPECT_EQ(p[0]["Rect"].size(), 0u);
    EXPECT_EQ(p[0]["Source"].asInt(), 7);
    EXPECT_EQ(p[2]["ObjectId"].asInt(), 77);
    EXPECT_EQ(p[3]["Rect"].size(), 4u);  // a person's objects are kept with any box
}

// A non-motor event: the scene picture, the vehicle cut-out at twice its height and, with a valid
// box, the plate cut-out (encoder part 5 when the plate names no type).
TEST_F(ObjectDetect_SnapRule, picturesOfANonMotorEvent) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Result alone({});
    Json::Value event = rider(9, 0, "NonMotorDetect");
    event["Data"]["NonMotor"][0]["Plate"]["BoundingBox"] = parse("[10, 20, 40, 40]");
    Call c = snap(rule, event, &alone.packet);
    ASSERT_TRUE(c.ok);
    const Json::Value& p = (*c.doc)[0]["SnapEncodeInfo"];
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]["Flag"].asInt(), 0);
    EXPECT_FALSE(p[0].isMember("HeightTimes"));
    EXPECT_EQ(p[1]["Flag"].asInt(), 1);
    EXPECT_DOUBLE_EQ(p[1]["HeightTimes"].asDouble(), 2.0);
    EXPECT_EQ(p[2]["Flag"].asInt(), 2);
    EXPECT_EQ(p[2]["ObjectId"].asUInt(), 91u);
    EXPECT_EQ(p[2]["ObjectType"].asInt(), 5);
    for (const Json::Value& picture : p) EXPECT_EQ(picture["UniqueSequence"].asUInt(), 200u);
}

namespace {

// A task of the rule on a channel, holding the events in order, with the named values that its
// set-up left (a JSON object of them).
SnapTaskPtr storedTask(CObjectDetectSnap& rule, int channel, const std::vector<Json::Value>& events,
                       const char* values) {
    auto task = std::make_shared<CSnapTask>(SnapContext(channel, 2, "ObjectDetect"), &rule);
    for (const Json::Value& e : events) {
        int index = -1;
        EXPECT_TRUE(task->addFrame(std::make_shared<Json::Value>(e),
                                   SnapContext(channel, 2, "ObjectDetect"), index));
    }
    const Json::Value named = parse(values);
    for (const std::string& key : named.getMemberNames()) task->getContainerValue(key) = named[key];
    return task;
}

}  // namespace

// The pictures follow the task: its channel, its cut-out policy (a face keeps no height factor
// under "Customize") and its plate switch (a rider's valid plate is left out when the rule wants
// no plate); each cut-out shows its own object's frame and source; the list is also kept in the
// task for the summaries; persons are counted once per "Human" object and events without a time
// are not counted.
TEST_F(ObjectDetect_SnapRule, picturesFollowTheTasksChannelPolicyAndPlateSwitch) {
    CObjectDetectSnap rule("ObjectDetect");
    FlowStatRecorder stat;
    rule.setTrafficFlowStat(&stat);
    Json::Value walker = person(5, 0);
    Json::Value& face = walker["Data"]["Objects"][1];
    face["FrameSequence"] = 101;
    face["Source"] = 8;
    walker["Data"]["Objects"][2]["ObjectType"] = "Human";
    Json::Value ride = rider(9, 0, "NonMotorDetect");
    ride["Data"]["NonMotor"][0]["Plate"]["BoundingBox"] = parse("[10, 20, 40, 40]");
    Json::Value untimed = vehicle();
    untimed["Data"].removeMember("UTC");
    SnapTaskPtr task = storedTask(rule, 1, {walker, ride, untimed},
                                  R"({"CutoutPolicy": {"CutoutPolicy": "Customize"},
                                      "FaceAndBody": {"nonMotorPlate": false}})");
    Json::Value list(Json::arrayValue);
    ASSERT_TRUE(rule.fillSnapEncodeInfo(task, walker, list));
    // The person's scene picture and three cut-outs, the rider's scene picture and cut-out, the
    // vehicle's scene picture and plate.
    ASSERT_EQ(list.size(), 8u) << list.toStyledString();
    for (const Json::Value& p : list) EXPECT_EQ(p["Channel"].asInt(), 1) << jsonCompact(p);
    const struct {
        int flag;
        unsigned unique;
        double height;  // 0: none
    } rows[] = {{0, 100, 0}, {1, 100, 2.0}, {2, 100, 0}, {3, 100, 2.0},
                {0, 201, 0}, {1, 201, 2.0}, {0, 302, 0}, {1, 302, 0}};
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]["Flag"].asInt(), rows[i].flag) << i;
        EXPECT_EQ(list[i]["UniqueSequence"].asUInt(), rows[i].unique) << i;
        if (rows[i].height == 0)
            EXPECT_FALSE(list[i].isMember("HeightTimes")) << i;
        else
            EXPECT_DOUBLE_EQ(list[i]["HeightTimes"].asDouble(), rows[i].height) << i;
    }
    EXPECT_EQ(list[2]["Sequence"].asUInt(), 101u);  // the face's own frame and source
    EXPECT_EQ(list[2]["Source"].asInt(), 8);
    EXPECT_EQ(list[1]["Source"].asInt(), 7);
    EXPECT_EQ(task->getContainerValue("SnapEncodeInfo"), list);
    EXPECT_EQ(stat.kinds, (std::vector<unsigned>{1, 1, 4}));
    // Each count is of the task's preset and channel.
    for (const auto& place : stat.places) EXPECT_EQ(place, std::make_pair(2, 1u));
}

// A task without the values of its set-up: objects that come as one object rather than a list
// give the scene picture alone, a rider's valid plate is left out (no switch asks for it), and
// person and rider events without a time are not counted.
TEST_F(ObjectDetect_SnapRule, aTaskWithoutItsSetUpValues) {
    CObjectDetectSnap rule("ObjectDetect");
    FlowStatRecorder stat;
    rule.setTrafficFlowStat(&stat);
    Json::Value walker = person(5, 0);
    walker["Data"]["Objects"] = walker["Data"]["Objects"][0];
    Json::Value ride = rider(9, 0, "NonMotorDetect");
    ride["Data"]["NonMotor"][0]["Plate"]["BoundingBox"] = parse("[10, 20, 40, 40]");
    Json::Value untimed = person(6, 0);
    untimed["Data"].removeMember("UTC");
    Json::Value untimedRide = rider(10, 0, "NonMotorDetect");
    untimedRide["Data"].removeMember("UTC");
    SnapTaskPtr task = storedTask(rule, 0, {walker, ride, untimed, untimedRide}, "{}");
    Json::Value list(Json::arrayValue);
    ASSERT_TRUE(rule.fillSnapEncodeInfo(task, walker, list));
    ASSERT_EQ(list.size(), 9u) << list.toStyledString();
    const int flags[] = {0, 0, 1, 0, 1, 2, 3, 0, 1};
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]["Flag"].asInt(), flags[i]);
    EXPECT_EQ(stat.kinds, (std::vector<unsigned>{4}));  // the rider alone
}

// A stored event that cannot be read adds nothing and the next one still comes, with its own
// index in the task; a non-motor event whose object is a face counts no non-motor vehicle.
TEST_F(ObjectDetect_SnapRule, anUnreadableEventIsSkippedAndTheNextKeepsItsIndex) {
    CObjectDetectSnap rule("ObjectDetect");
    FlowStatRecorder stat;
    rule.setTrafficFlowStat(&stat);
    const SnapContext place(0, 2, "ObjectDetect");
    auto task = std::make_shared<CSnapTask>(place, &rule);
    int index = -1;
    ASSERT_TRUE(task->addFrame(nullptr, place, index));
    Json::Value face = rider(9, 0, "NonMotorDetect");
    face["Data"]["NonMotor"][0]["ObjectType"] = "HumanFace";
    ASSERT_TRUE(task->addFrame(std::make_shared<Json::Value>(face), place, index));
    Json::Value list(Json::arrayValue);
    const std::string said =
        kv::test::captured([&] { EXPECT_TRUE(rule.fillSnapEncodeInfo(task, face, list)); });
    EXPECT_NE(said.find("fillSnapEncodeInfo getFrameInfo[0] failed"), std::string::npos);
    ASSERT_EQ(list.size(), 2u) << list.toStyledString();
    EXPECT_EQ(list[0]["UniqueSequence"].asUInt(), 201u);  // index 1 + the scene's sequence 200
    EXPECT_EQ(list[1]["Flag"].asInt(), 1);
    EXPECT_DOUBLE_EQ(list[1]["HeightTimes"].asDouble(), 1.0);  // a face's cut-out
    EXPECT_TRUE(stat.kinds.empty());
}

TEST_F(ObjectDetect_SnapRule, taskInformationAndMail) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Json::Value info;
    SnapTaskPtr none;
    EXPECT_EQ(rule.fillTaskInfo(none, person(1, 0), info), 1);
    EXPECT_EQ(info["GroupID"].asInt(), 11);
    EXPECT_EQ(info["TimeOut"].asInt(), 0);
    EXPECT_EQ(info["CountInGroup"].asInt(), 1);

    Json::Value event = person(1, 0);
    event["Paramter"] = parse(R"({"MailEnable": false})");
    Json::Value mail;
    ASSERT_TRUE(rule.fillMailInfo(none, event, mail));
    EXPECT_FALSE(mail["MailEnable"].asBool());
    EXPECT_EQ(mail["MailTimeout"].asInt(), 15);
    EXPECT_EQ(mail["Index"].asInt(), 3);
    EXPECT_EQ(mail["Event"].asString(), "HumanTrait");
    EXPECT_EQ(mail["GroupID"].asInt(), 11);
    Json::Value noMail;
    EXPECT_FALSE(rule.fillMailInfo(none, person(1, 0), noMail));
    event["Paramter"] = parse(R"({"MailEnable": "yes"})");
    EXPECT_FALSE(rule.fillMailInfo(none, event, noMail));
}

TEST_F(ObjectDetect_SnapRule, faceEventsAreNoAlarmsAndRecordChannelsFollowTheSwitch) {
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    Json::Value face = person(5, 0);
    face["Data"]["FaceAttributes"]["ObjectType"] = "HumanFace";
    Result alone({});
    Call c = snap(rule, face, &alone.packet);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.alarms.size(), 0u);

    Json::Value recorded = person(6, 0);
    recorded["Paramter"] = parse(R"({"RecordEnable": false, "RecordChannels": [0, 1]})");
    c = snap(rule, recorded, &alone.packet);
    ASSERT_EQ(c.alarms.size(), 1u);
    EXPECT_EQ(c.alarms[0]["Paramter"]["RecordChannels"].size(), 0u);

    // Recording on keeps the channels; an event without parameters gets none in its alarm.
    Json::Value recording = person(7, 0);
    recording["Paramter"] = parse(R"({"RecordEnable": true, "RecordChannels": [0, 1]})");
    c = snap(rule, recording, &alone.packet);
    ASSERT_EQ(c.alarms.size(), 1u);
    EXPECT_EQ(c.alarms[0]["Paramter"]["RecordChannels"], parse("[0, 1]"));
    c = snap(rule, person(8, 0), &alone.packet);
    ASSERT_EQ(c.alarms.size(), 1u);
    EXPECT_FALSE(c.alarms[0].isMember("Paramter"));
}

// The task set-up reads the event's rule and the scene: the pictures the rule wants, the
// overlay rectangles, the detection mode of a feature event and the face strategy's cut-out.
TEST_F(ObjectDetect_SnapRule, aNewTaskTakesThePicturesItsRuleWants) {
    odtest::SceneCamera camera(0, R"({"Scene": {"Type": "ObjectDetect", "Detail": {
        "DetectMode": {"ModeType": 1},
        "SnapOverlayObjRect": {"Enable": true, "SnapHumanTraitEnable": true}}}})");
    CBusinessConfig config(0, -1, "ObjectDetect");
    config.setGlobalConfig(parse(R"({"Scene": {"Type": "ObjectDetect", "Detail": {
        "DetectMode": {"ModeType": 1},
        "SnapOverlayObjRect": {"Enable": true, "SnapHumanTraitEnable": true}}}})"));
    config.setModuleConfig(parse("[]"));
    config.setRuleConfig(parse(R"([{"Type": "HumanTrait", "Name": "p", "Id": 3, "Enable": true,
        "Config": {"FaceSnapEnable": false, "BodySnapEnable": "no"}}])"));
    camera.scene->updateConfig(config, std::make_shared<Json::Value>(config.getRuleConfig()));
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    rule.setSceneCallback(static_cast<IConfigData*>(camera.scene), CObjectDetectSnap::SceneProc());
    Result both({{5, 9}, {9, 5}});
    Json::Value event = person(5, 9);
    event["Data"]["RuleId"] = 1;
    event["FeatureEncEnable"] = true;
    ASSERT_FALSE(snap(rule, event, &both.packet).ok);  // waits for the rider
    std::vector<SnapTaskPtr> tasks;
    struct All {
        bool any(const SnapTaskPtr&) { return true; }
    } all;
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    ASSERT_EQ(tasks.size(), 1u);
    const Json::Value& wanted = tasks[0]->getContainerValue("FaceAndBody");
    EXPECT_FALSE(wanted["humanFace"].asBool());
    EXPECT_TRUE(wanted["humanBody"].asBool());  // not a bool: still wanted
    EXPECT_TRUE(wanted["nonMotorFace"].asBool());
    EXPECT_TRUE(wanted["nonMotorPlate"].asBool());
    const Json::Value& rect = tasks[0]->getContainerValue("SnapOverlayObjRect");
    EXPECT_TRUE(rect["SnapHumanTraitEnable"].asBool());
    EXPECT_FALSE(rect["SnapVehicleEnable"].asBool());
    EXPECT_EQ(tasks[0]->taskInfoAt("DetectMode").asInt(), 1);
    EXPECT_EQ(tasks[0]->getContainerValue("relativeId")[0]["ObjectID"].asUInt(), 5u);
    EXPECT_EQ(tasks[0]->getContainerValue("relativeId")[0]["RelativeID"].asUInt(), 9u);

    // A rider of a rule that wants no plate; without the feature switch the mode is 3.
    CTaskMgr::instance()->eraseTasks();
    config.setRuleConfig(parse(R"([{"Type": "NonMotorDetect", "Name": "r", "Id": 4,
        "Enable": true, "Config": {"PlateSnapEnable": false, "FaceSnapEnable": false}}])"));
    camera.scene->cleanConfig();  // as a reconfigured business starts from a fresh scene
    camera.scene->updateConfig(config, std::make_shared<Json::Value>(config.getRuleConfig()));
    Json::Value ride = rider(9, 5, "NonMotorDetect");
    ride["Data"]["RuleId"] = 1;
    ASSERT_FALSE(snap(rule, ride, &both.packet).ok);
    tasks.clear();
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    ASSERT_EQ(tasks.size(), 1u);
    const Json::Value& riderWants = tasks[0]->getContainerValue("FaceAndBody");
    EXPECT_FALSE(riderWants["nonMotorPlate"].asBool());
    EXPECT_FALSE(riderWants["nonMotorFace"].asBool());
    EXPECT_TRUE(riderWants["humanFace"].asBool());
    EXPECT_EQ(tasks[0]->taskInfoAt("DetectMode").asInt(), 3);
}

// The other switches of the task set-up: a body the rule does not want, a plate alone, overlay
// rectangles that are switched off and a detection mode other than 1.
TEST_F(ObjectDetect_SnapRule, aNewTaskFollowsEachSwitchOnItsOwn) {
    const char* sceneDoc = R"({"Scene": {"Type": "ObjectDetect", "Detail": {
        "DetectMode": {"ModeType": 2},
        "SnapOverlayObjRect": {"Enable": false, "SnapHumanTraitEnable": true}}}})";
    odtest::SceneCamera camera(0, sceneDoc);
    CBusinessConfig config(0, -1, "ObjectDetect");
    config.setGlobalConfig(parse(sceneDoc));
    config.setModuleConfig(parse("[]"));
    config.setRuleConfig(parse(R"([{"Type": "HumanTrait", "Name": "p", "Id": 3, "Enable": true,
        "Config": {"FaceSnapEnable": true, "BodySnapEnable": false}}])"));
    camera.scene->updateConfig(config, std::make_shared<Json::Value>(config.getRuleConfig()));
    CObjectDetectSnap rule("ObjectDetect");
    TaskSweep sweep;
    rule.setSceneCallback(static_cast<IConfigData*>(camera.scene), CObjectDetectSnap::SceneProc());
    Result both({{5, 9}, {9, 5}});
    Json::Value event = person(5, 9);
    event["Data"]["RuleId"] = 1;
    event["FeatureEncEnable"] = true;
    ASSERT_FALSE(snap(rule, event, &both.packet).ok);
    std::vector<SnapTaskPtr> tasks;
    struct All {
        bool any(const SnapTaskPtr&) { return true; }
    } all;
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    ASSERT_EQ(tasks.size(), 1u);
    const Json::Value& wanted = tasks[0]->getContainerValue("FaceAndBody");
    EXPECT_TRUE(wanted["humanFace"].asBool());
    EXPECT_FALSE(wanted["humanBody"].asBool());
    EXPECT_TRUE(tasks[0]->getContainerValue("SnapOverlayObjRect").isNull());
    EXPECT_TRUE(tasks[0]->taskInfoAt("DetectMode").isNull());
    EXPECT_TRUE(tasks[0]->getContainerValue("CutoutPolicy").isNull());  // no face strategy here

    // A rider rule that refuses only the plate still wants the rider's face.
    CTaskMgr::instance()->eraseTasks();
    config.setRuleConfig(parse(R"([{"Type": "NonMotorDetect", "Name": "r", "Id": 4,
        "Enable": true, "Config": {"PlateSnapEnable": false}}])"));
    camera.scene->cleanConfig();
    camera.scene->updateConfig(config, std::make_shared<Json::Value>(config.getRuleConfig()));
    Json::Value ride = rider(9, 5, "NonMotorDetect");
    ride["Data"]["RuleId"] = 1;
    ASSERT_FALSE(snap(rule, ride, &both.packet).ok);
    tasks.clear();
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0]->getContainerValue("FaceAndBody")["nonMotorPlate"].asBool());
    EXPECT_TRUE(tasks[0]->getContainerValue("FaceAndBody")["nonMotorFace"].asBool());
}

// A waiting task of another rule is never joined; mail information takes the event's count.
TEST_F(ObjectDetect_SnapRule, tasksOfAnotherRuleAreNotJoined) {
    CObjectDetectSnap rule("ObjectDetect"), other("Other");
    TaskSweep sweep;
    Result both({{5, 9}, {9, 5}});
    ASSERT_FALSE(snap(other, person(5, 9), &both.packet).ok);
    EXPECT_FALSE(snap(rule, rider(9, 5), &both.packet).ok);  // a task of its own, waiting
    EXPECT_EQ(CTaskMgr::instance()->size(), 2u);
    // No scene, so no detection mode: the feature switch of the event sets nothing.
    std::vector<SnapTaskPtr> tasks;
    struct All {
        bool any(const SnapTaskPtr&) { return true; }
    } all;
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&All::any, &all), tasks, false);
    for (const SnapTaskPtr& t : tasks) EXPECT_TRUE(t->taskInfoAt("DetectMode").isNull());

    Json::Value event = person(1, 0);
    event["Data"]["CountInGroup"] = 4;
    event["Paramter"] = parse(R"({"MailEnable": true})");
    Json::Value mail;
    ASSERT_TRUE(rule.fillMailInfo(SnapTaskPtr(), event, mail));
    EXPECT_EQ(mail["CountInGroup"].asInt(), 4);
    EXPECT_TRUE(mail["MailEnable"].asBool());
}

// The alarm loop counts every stored event, the face pictures it leaves out as well.
TEST_F(ObjectDetect_SnapRule, alarmCountIncludesFaceEventsLeftOut) {
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value face = person(5, 0);
    face["Data"]["FaceAttributes"]["ObjectType"] = "HumanFace";
    Json::Value faceRider = rider(9, 0);
    faceRider["Data"]["NonMotor"] = parse(R"({"ObjectType": "HumanFace"})");
    int index = 0;
    for (const Json::Value& e : {face, person(6, 0), faceRider})
        ASSERT_TRUE(
            task->addFrame(std::make_shared<Json::Value>(e), task->getSnapContext(), index));
    Json::Value alarms(Json::arrayValue);
    EXPECT_EQ(rule.fillAlarmCount(task, alarms), 3);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0]["Data"]["Objects"][0]["ObjectID"].asUInt(), 6u);
}
