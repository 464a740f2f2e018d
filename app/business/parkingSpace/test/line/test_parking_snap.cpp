#include <gtest/gtest.h>

#include <memory>

#include "app/analyser/IntelliSnap.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/parkingSpace/ParkingSpaceSnapRule.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

namespace {

const char* const kEvent =
    R"({"Code": "ParkingStatusChangeDetection", "Action": "Start", "Index": 1,
    "Data": {"FrameSequence": 77, "Source": 123456789012, "RuleType": "ParkingStatusChangeDetection",
             "RuleID": 3, "Class": "ParkingSpace", "UTC": 1700000000, "GroupID": 12,
             "Object": {"ObjectID": 5}, "Objects": [{"ObjectID": 5}]},
    "Paramter": {"SnapshotEnable": true, "MailEnable": false}})";

class ParkingSpace_Snap : public antest::AnalyserTest {
protected:
    ParkingSpace_Snap() : m_rule("ParkingSpace") {}
    SnapTaskPtr task() {
        return std::make_shared<CSnapTask>(SnapContext(1, 0, "ParkingSpace"), &m_rule);
    }
    CParkingSpaceSnapRule m_rule;
};

}  // namespace

TEST_F(ParkingSpace_Snap, onePictureWithItsEvent) {
    const Json::Value event = antest::parse(kEvent);
    SnapTaskPtr t = task();
    ASSERT_TRUE(m_rule.initTask(t, event));
    EXPECT_EQ(t->taskInfoAt("GroupID").asUInt(), 77u);
    EXPECT_EQ(t->taskInfoAt("RuleID").asUInt(), 3u);

    Json::Value empty;
    EXPECT_FALSE(m_rule.fillNormalEntry(t, empty));  // nothing stored yet

    Json::Value taskInfo;
    EXPECT_EQ(m_rule.fillTaskInfo(t, event, taskInfo), 1);
    EXPECT_EQ(taskInfo["SnapMode"].asString(), "Precise");
    EXPECT_EQ(taskInfo["PlatformMode"].asInt(), 2);
    EXPECT_EQ(taskInfo["extraInfo"]["enable"], true);
    // The group is the frame's sequence, whatever group the event came with.
    EXPECT_EQ(taskInfo["GroupID"].asUInt(), 77u);
    EXPECT_EQ(taskInfo["CountInGroup"].asInt(), 1);
    EXPECT_EQ(taskInfo["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(taskInfo["TimeOut"].asInt(), 0);

    Json::Value encode;
    ASSERT_TRUE(m_rule.fillSnapEncodeInfo(t, event, encode));
    EXPECT_EQ(encode[0], antest::parse(R"({"Channel": 1, "Sequence": 77, "Source": 123456789012,
        "UniqueSequence": 77, "ObjectId": 0, "Flag": 0, "Rect": [], "EncodePart": 0})"));
    Json::Value noSource = event;
    noSource["Data"].removeMember("Source");
    Json::Value encode2;
    ASSERT_TRUE(m_rule.fillSnapEncodeInfo(t, noSource, encode2));
    EXPECT_EQ(encode2[0]["Source"].asUInt64(), 0u);

    Json::Value normal;
    ASSERT_TRUE(m_rule.fillNormalEntry(t, normal));
    EXPECT_EQ(normal[0]["Type"].asString(), "SceneImage");
    EXPECT_EQ(normal[0]["Channel"].asInt(), 1);
    EXPECT_EQ(normal[0]["Flag"], Json::Value(0));
    EXPECT_EQ(normal[0]["Sequence"].asUInt(), 77u);
    EXPECT_EQ(normal[0]["UniqueSequence"].asUInt(), 77u);
    EXPECT_EQ(normal[0]["Source"].asUInt64(), 123456789012u);
    EXPECT_EQ(normal[0]["Storage"]["PositionMark"].asInt(), 7);
    const Json::Value& out = normal[0]["Event"]["Events"][0];
    EXPECT_EQ(out["Action"].asString(), "Pulse");
    EXPECT_EQ(out["Index"].asInt(), 1);
    EXPECT_FALSE(out["Data"].isMember("Object"));
    EXPECT_EQ(out["Data"]["Objects"][0]["RelativeID"].asUInt(), 77u);
    EXPECT_EQ(out["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(out["Data"]["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(out["Data"]["GroupID"].asUInt(), 77u);
    EXPECT_EQ(out["Data"]["Objects"][0]["ObjectID"].asUInt(), 77u);
    EXPECT_EQ(out["Code"].asString(), "ParkingStatusChangeDetection");
    EXPECT_EQ(out["Data"]["RuleID"].asUInt(), 3u);  // the rest of the event's data is kept
    // An event without objects gets the frame's as its first.
    Json::Value bare = event;
    bare["Data"].removeMember("Objects");
    SnapTaskPtr other = task();
    ASSERT_EQ(m_rule.fillTaskInfo(other, bare, taskInfo), 1);
    Json::Value made;
    ASSERT_TRUE(m_rule.fillNormalEntry(other, made));
    EXPECT_EQ(made[0]["Event"]["Events"][0]["Data"]["Objects"],
              antest::parse(R"([{"ObjectID": 77, "RelativeID": 77}])"));

    Json::Value mail;
    ASSERT_TRUE(m_rule.fillMailInfo(t, event, mail));
    EXPECT_EQ(mail["MailEnable"], false);
    EXPECT_EQ(mail["MailTimeout"].asInt(), 15);
    EXPECT_EQ(mail["Index"].asInt(), 1);
    EXPECT_EQ(mail["Event"].asString(), "ParkingStatusChangeDetection");
    EXPECT_EQ(mail["GroupID"].asUInt(), 12u);  // the event's own group
    EXPECT_EQ(mail["CountInGroup"].asInt(), 1);
    Json::Value noMail;
    EXPECT_FALSE(m_rule.fillMailInfo(t, antest::parse(R"({"Paramter": {}})"), noMail));
}

TEST_F(ParkingSpace_Snap, snapshotsSwitchedOff) {
    struct Case {
        const char* params;
        bool requested;
    } cases[] = {{R"({"SnapshotEnable": false})", false},
                 {R"({"SnapshotEnable": "no"})", true},
                 {"{}", true}};
    for (const Case& c : cases) {
        Json::Value event = antest::parse(kEvent);
        event["Paramter"] = antest::parse(c.params);
        Json::Value encode;
        EXPECT_TRUE(m_rule.fillSnapEncodeInfo(task(), event, encode));
        EXPECT_EQ(encode.isArray(), c.requested) << c.params;
    }
}

// The picture's overlay: the channel's titles, sized for its snapshot.
TEST_F(ParkingSpace_Snap, overlayOfTheChannelsTitles) {
    struct Configs {
        ~Configs() {
            for (const char* name : {"VideoWidget", "ChannelTitle", "Encode"})
                kv::platform::pushConfig(name, Json::Value());
        }
    } withdrawn;
    kv::platform::pushConfig("VideoWidget", antest::parse(R"([{}, {"FontSize": 10,
        "TimeTitle": {"EncodeBlend": true}, "ChannelTitle": {"EncodeBlend": true},
        "CustomTitle": [{}, {"EncodeBlend": true, "Text": "A|B"}],
        "UserDefinedTitle": [{"EncodeBlend": true, "Text": "C|D"}]}])"));
    kv::platform::pushConfig("ChannelTitle", antest::parse(R"([{}, {"Name": "Gate|North"}])"));
    kv::platform::pushConfig(
        "Encode",
        antest::parse(R"([{}, {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    // A rule made once the platform stands: it takes the configuration manager when made.
    CParkingSpaceSnapRule rule("ParkingSpace");
    auto t = std::make_shared<CSnapTask>(SnapContext(1, 0, "ParkingSpace"), &rule);
    Json::Value taskInfo;
    ASSERT_EQ(rule.fillTaskInfo(t, antest::parse(kEvent), taskInfo), 1);
    Json::Value normal;
    ASSERT_TRUE(rule.fillNormalEntry(t, normal));
    const Json::Value& osd = normal[0]["Osd"];
    ASSERT_EQ(osd.size(), 4u) << osd.toStyledString();
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_EQ(osd[i]["FontSize"].asInt(), 45) << i;
        EXPECT_NEAR(osd[i]["Ratio"].asDouble(), 1.2, 1e-5) << i;
        EXPECT_EQ(osd[i]["MarginAdaptEnable"].asBool(), i < 2) << i;
    }
    EXPECT_FALSE(osd[0]["Text"][0].asString().empty());
    EXPECT_EQ(osd[1]["Text"][0].asString(), "Gate|North");  // a name stays one line
    EXPECT_EQ(osd[2]["Text"][0].asString(), "A\nB");
    EXPECT_EQ(osd[3]["Text"][0].asString(), "C\nD");
    EXPECT_EQ(osd[3]["Index"].asInt(), 3);
}
