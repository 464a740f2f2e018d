// The normal snapshot rule base (overlay texts) and the perimeter snapshot rule.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>

#include "app/analyser/IntelliSnap.h"
#include "app/business/normal/IntelliNormalSnap.h"
#include "app/business/normal/NormalSnapRule.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/framework/Locales.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;
using nltest::parse;
using nltest::SceneCamera;

namespace {

class Normal_SnapRule : public nltest::NormalTest {
protected:
    // Runs one event through the rule's template operation; the document's element 0.
    Json::Value snap(CNormalSnapRule& rule, const Json::Value& event, void* scene = nullptr,
                     bool* send = nullptr) {
        std::shared_ptr<Json::Value> doc;
        SnapDataItems items;
        Json::Value alarms;
        rule.setSceneCallback(scene, ISnapRule::SceneProc());
        EXPECT_TRUE(
            rule.getSnapInfo(SnapContext(1, 3, "Normal"), event, doc, items, alarms, nullptr));
        if (send != nullptr) *send = rule.needSendSnap(event, doc);
        return doc ? (*doc)[0] : Json::Value();
    }
    static Json::Value event(unsigned sequence, const char* extra = "") {
        std::string text = R"({"Code": "CrossRegionDetection", "Index": 1, "Action": "Start",
            "Paramter": {"MailEnable": false, "SnapshotEnable": true},
            "Data": {"FrameSequence": )" +
                           std::to_string(sequence) + R"(, "Source": 7,
                     "CountInGroup": 3, "GroupID": 11, "Code": "CrossRegionDetection",
                     "RuleType": "CrossRegionDetection", "RuleID": 4, "RuleId": 1,
                     "Class": "Normal", "UTC": 1704585600, "Attribute": 0,
                     "Object": {"ObjectID": 2, "FrameSequence": 9}})" +
                           extra + "}";
        return parse(text);
    }
};

}  // namespace

TEST(Normal_Osd, fontHeightAndRatioFollowTheSnapshotSize) {
    struct Case {
        const char* widget;
        int width, height;
        int font;
        float ratio;
    };
    const Case cases[] = {
        {"{}", 1920, 1080, 45, 1.2f},
        {R"({"FontSize": 6})", 1920, 1080, 45, 1.2f},   // 6 becomes 10
        {R"({"FontSize": 13})", 1920, 1080, 58, 1.2f},  // 13 stays
        {R"({"FontSize": 14})", 1920, 1080, 45, 1.2f},  // 14 becomes 10
        {R"({"FontSize": 20, "FontSizeScale": 0.5})", 1920, 1080, 45, 1.2f},
        {R"({"FontSize": 12, "FontSizeScale": 0.000001})", 704, 576, 28, 1.0f},  // scale too small
        {R"({"FontSize": 48, "FontSizeScale": 0.25})", 1920, 1080, 54, 1.2f},    // 12
        {R"({"FontSizeScale": 12})", 1920, 1080, 45, 1.2f},  // no size: 0 x 12, then 10
        {R"({"FontSize": 1250000, "FontSizeScale": 0.00001})", 1920, 1080, 54, 1.2f},  // 12
        {"{}", 704, 576, 24, 1.0f},
        {"{}", 640, 480, 20, 384.0f / 352.0f},  // about 1.09, kept
        {"{}", 1100, 720, 30, 1.25f},           // 1.25 is kept: only 1.3 and above are capped
        {"{}", 1650, 1000, 41, 1.2f},           // 475 / 352, about 1.35, is capped
        {"{}", 0, 0, 12, 1.0f},                 // no size: 352 x 288
        {"{}", 3840, 2160, 64, 1.2f},           // both capped at 64
        {R"({"FontSize": 7})", 1920, 1080, 31, 1.2f},   // 7 stays
        {R"({"FontSize": 13})", 3840, 2160, 64, 1.2f},  // 83 capped at 64
    };
    for (const Case& c : cases) {
        OsdFont f = osdFontOf(parse(c.widget), c.width, c.height);
        EXPECT_EQ(f.height, c.font) << c.widget << " " << c.width;
        EXPECT_NEAR(f.ratio, c.ratio, 1e-6) << c.widget << " " << c.width;
    }
}

TEST_F(Normal_SnapRule, timeTitlesPlaceTheWeekdayAsConfigured) {
    setProductDefinition(R"({"Languages": ["English"]})");
    antest::writeUnder(m_root.path(), "app/web/lang/English.txt",
                       "\xEF\xBB\xBF{\"conf_tim.weekday\": \"Sun|Mon|Tue|Wed|Thu|Fri|Sat\"}");
    kv::platform::pushConfig("Language", Json::Value("English"));
    ASSERT_TRUE(Zorvan::Manager::CLocales::instance()->config(Json::Value()));

    const time_t utc = 1704585600;  // a Sunday in UTC
    struct tm local;
    localtime_r(&utc, &local);
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string d = date, c = clock, w = days[local.tm_wday];
    struct Case {
        const char* title;
        std::string text;
    };
    const Case cases[] = {
        {R"({})", d + " " + c},
        {R"({"ShowWeek": false})", d + " " + c},
        {R"({"ShowWeek": true, "WeekPosition": "Mid"})", d + " " + w + c},
        {R"({"ShowWeek": true, "WeekPosition": "Left"})", w + " " + d + " " + c},
        {R"({"ShowWeek": true, "WeekPosition": "LeftMid"})", d + " " + w + c},  // "Mid" first
        {R"({"ShowWeek": true, "WeekPosition": "Newline"})", d + " " + c + "|" + w},
        {R"({"ShowWeek": true, "WeekPosition": "Right"})", d + " " + c + " " + w},
    };
    for (const Case& k : cases) {
        Json::Value widget(Json::objectValue);
        widget["TimeTitle"] = parse(k.title);
        EXPECT_EQ(osdTimeTitleText(widget, static_cast<uint64_t>(utc)), k.text) << k.title;
    }

    // A translation with one long name: it is cut to 31 characters, and a day past the list
    // has no name.
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    antest::writeUnder(m_root.path(), "app/web/lang/English.txt",
                       "\xEF\xBB\xBF{\"conf_tim.weekday\": \"" + longName + "\"}");
    ASSERT_TRUE(Zorvan::Manager::CLocales::instance()->config(Json::Value()));
    Json::Value widget(Json::objectValue);
    widget["TimeTitle"] = parse(R"({"ShowWeek": true, "WeekPosition": "Right"})");
    for (time_t at : {utc, utc + 3 * 86400}) {
        localtime_r(&at, &local);
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        std::string week = local.tm_wday == 0 ? longName.substr(0, 31) : "";
        EXPECT_EQ(osdTimeTitleText(widget, static_cast<uint64_t>(at)),
                  std::string(date) + " " + clock + " " + week)
            << local.tm_wday;
    }
}

TEST_F(Normal_SnapRule, overlayItemsComeFromTheChannelsWidgets) {
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "FontSize": 12,
        "TimeTitle": {"EncodeBlend": true, "FrontColor": [1, 2, 3, 0], "Rect": [0, 0, 10, 10],
                      "TextAlign": 5},
        "ChannelTitle": {"EncodeBlend": true, "FrontColor": [4, 5, 6, 0], "Rect": [1, 1, 2, 2],
                         "TextAlign": 2},
        "CustomTitle": [{"EncodeBlend": false}, {"EncodeBlend": true, "Text": "Hall|East",
                        "TextAlign": 1, "Rect": [3, 3, 4, 4]}],
        "UserDefinedTitle": [{"EncodeBlend": true, "Text": "a|b", "TextAlign": 0}]}])"));
    kv::platform::pushConfig("ChannelTitle", parse(R"([{}, {"Name": "Gate"}])"));
    kv::platform::pushConfig(
        "Encode", parse(R"([{}, {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    CNormalSnapRule rule("Normal");
    Json::Value doc = snap(rule, event(100));
    const Json::Value& osd = doc["NormalInfo"][0]["Osd"];
    ASSERT_EQ(osd.size(), 4u);
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_EQ(osd[i]["Index"].asInt(), static_cast<int>(i));
        EXPECT_EQ(osd[i]["RectCoord"].asString(), "WithoutBlank");
        EXPECT_NEAR(osd[i]["Ratio"].asDouble(), 1.2, 1e-6);
        EXPECT_EQ(osd[i]["FontSize"].asInt(), 54);  // 12 x 45 / 10
    }
    EXPECT_EQ(osd[0]["TextAlign"].asInt(), 0);  // the time title is always aligned 0
    EXPECT_TRUE(osd[0]["MarginAdaptEnable"].asBool());
    EXPECT_EQ(osd[0]["FrontColor"], parse("[1, 2, 3, 0]"));
    EXPECT_EQ(osd[0]["Text"][0].asString(), osdTimeTitleText(Json::Value(), 1704585600u));
    EXPECT_EQ(osd[1]["Text"][0].asString(), "Gate");
    EXPECT_EQ(osd[1]["TextAlign"].asInt(), 2);
    EXPECT_TRUE(osd[1]["MarginAdaptEnable"].asBool());
    EXPECT_EQ(osd[2]["Text"][0].asString(), "Hall\nEast");
    EXPECT_FALSE(osd[2]["MarginAdaptEnable"].asBool());
    EXPECT_EQ(osd[3]["Text"][0].asString(), "a\nb");

    // One custom title gives no location item; a second without text gives an empty one; the
    // channel name is empty without "Name"; a time title that does not blend gives no item.
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "ChannelTitle": {"EncodeBlend": true},
        "CustomTitle": [{"EncodeBlend": true, "Text": "x"}],
        "UserDefinedTitle": [{"EncodeBlend": "yes", "Text": "u"}]}])"));
    kv::platform::pushConfig("ChannelTitle", parse(R"([{}, {}])"));
    Json::Value two = snap(rule, event(101));
    const Json::Value& few = two["NormalInfo"][0]["Osd"];
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0]["Index"].asInt(), 1);
    EXPECT_EQ(few[0]["Text"][0].asString(), "");
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {"TimeTitle": {"EncodeBlend": false},
        "ChannelTitle": {"EncodeBlend": false}, "CustomTitle": [{}, {"EncodeBlend": true}]}])"));
    Json::Value three = snap(rule, event(102));
    const Json::Value& location = three["NormalInfo"][0]["Osd"];
    ASSERT_EQ(location.size(), 1u);
    EXPECT_EQ(location[0]["Index"].asInt(), 2);
    EXPECT_TRUE(location[0]["FrontColor"].isNull());
    EXPECT_EQ(location[0]["Text"][0].asString(), "");
}

// The items come from the task's own channel, whichever it is.
TEST_F(Normal_SnapRule, overlayItemsOfTheTasksChannel) {
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {}, {
        "ChannelTitle": {"EncodeBlend": true, "TextAlign": 1}}])"));
    kv::platform::pushConfig("ChannelTitle", parse(R"([{}, {"Name": "one"}, {"Name": "two"}])"));
    kv::platform::pushConfig(
        "Encode", parse(R"([{}, {}, {"SnapFormat": [{"Video": {"Width": 704, "Height": 576}}]}])"));
    CNormalSnapRule rule("Normal");
    SnapTaskPtr task = std::make_shared<CSnapTask>(SnapContext(2, 3, "Normal"), &rule);
    Json::Value info(Json::objectValue);
    EXPECT_TRUE(rule.getOSDInfo(task, event(5), info));
    ASSERT_EQ(info["Osd"].size(), 1u);
    EXPECT_EQ(info["Osd"][0]["Text"][0].asString(), "two");
    EXPECT_EQ(info["Osd"][0]["FontSize"].asInt(), 24);  // 704 x 576
}

// A non-traffic rule is composed from its first event and takes a task's encoded pictures as
// they are: both answers are yes, and the pictures and the element stay untouched.
TEST_F(Normal_SnapRule, tasksAreCompleteAtOnceAndEncodedPicturesAreAccepted) {
    CNormalSnapRule rule("Normal");
    EXPECT_TRUE(rule.isTaskComplete(nullptr));
    SnapDataItems items(2);
    Json::Value element = parse(R"({"NormalInfo": [{"Type": "SceneImage"}]})");
    const Json::Value before = element;
    EXPECT_TRUE(rule.fillRedundantInfo(nullptr, items, element, nullptr));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(element, before);
}

TEST_F(Normal_SnapRule, onePreciseScenePicturePerEvent) {
    CNormalSnapRule rule("Normal");
    bool send = false;
    Json::Value doc = snap(rule, event(42), nullptr, &send);
    EXPECT_TRUE(send);
    const Json::Value& task = doc["TaskInfo"];
    EXPECT_EQ(task["SnapMode"].asString(), "Precise");
    EXPECT_EQ(task["PlatformMode"].asInt(), 2);
    EXPECT_EQ(task["TimeOut"].asUInt(), 0u);
    EXPECT_EQ(task["CountInGroup"].asInt(), 1);  // whatever the event's count
    EXPECT_EQ(task["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(task["GroupID"].asUInt(), 42u);
    const Json::Value& encode = doc["SnapEncodeInfo"][0];
    EXPECT_EQ(encode["Channel"].asInt(), 1);
    EXPECT_EQ(encode["Sequence"].asUInt(), 42u);
    EXPECT_EQ(encode["UniqueSequence"].asUInt(), 42u);
    EXPECT_EQ(encode["Source"].asUInt64(), 7u);
    EXPECT_TRUE(encode["Rect"].isNull());
    EXPECT_EQ(encode["EncodePart"].asInt(), 0);
    EXPECT_EQ(encode["ObjectId"].asInt(), 0);  // the scene, not the event's object
    EXPECT_EQ(encode["Flag"].asInt(), 0);
    const Json::Value& normal = doc["NormalInfo"][0];
    EXPECT_EQ(normal["Type"].asString(), "SceneImage");
    EXPECT_EQ(normal["ModifyInEventPathByType"].asString(), ".Events.[0].Data.SceneImage");
    EXPECT_EQ(normal["Storage"]["PositionMark"].asUInt(), 7u);
    EXPECT_EQ(normal["Sequence"].asUInt(), 42u);
    EXPECT_EQ(normal["UniqueSequence"].asUInt(), 42u);
    EXPECT_EQ(normal["Source"].asUInt64(), 7u);
    EXPECT_EQ(normal["Channel"].asInt(), 1);
    EXPECT_EQ(normal["Flag"].asInt(), 0);
    const Json::Value& out = normal["Event"]["Events"][0];
    EXPECT_TRUE(out.isMember("Image"));
    EXPECT_EQ(out["Action"].asString(), "Start");
    EXPECT_EQ(out["Code"].asString(), "CrossRegionDetection");
    EXPECT_EQ(out["Index"].asInt(), 1);
    EXPECT_EQ(out["Data"]["EventID"].asUInt(), 42u);
    EXPECT_EQ(out["Data"]["GroupID"].asUInt(), 42u);
    EXPECT_EQ(out["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(out["Data"]["IndexInGroup"].asInt(), 1);
    EXPECT_FALSE(out["Data"].isMember("Attribute"));
    EXPECT_FALSE(out["Data"]["Object"].isMember("FrameSequence"));
    EXPECT_EQ(out["Data"]["Object"]["ObjectID"].asInt(), 2);
    const Json::Value& mail = doc["MailInfo"];
    EXPECT_FALSE(mail["MailEnable"].asBool());  // false still gives the mail part
    EXPECT_EQ(mail["MailTimeout"].asInt(), 15);
    EXPECT_EQ(mail["GroupID"].asInt(), 11);
    EXPECT_EQ(mail["CountInGroup"].asInt(), 3);
    EXPECT_EQ(mail["Event"].asString(), "CrossRegionDetection");
    EXPECT_EQ(mail["Index"].asInt(), 1);
}

TEST_F(Normal_SnapRule, controlMaskAndSnapshotSwitchDecideWhatIsSent) {
    CNormalSnapRule rule("Normal");
    struct Case {
        const char* extra;
        bool send;
    };
    const Case cases[] = {
        {R"(, "CtrlMask": 0)", false},
        {R"(, "CtrlMask": 1)", true},
        {R"(, "CtrlMask": "0")", true},  // not an integer: no switch
        {R"(, "Paramter": {"SnapshotEnable": false, "MailEnable": true})", false},
        {R"(, "Paramter": {"SnapshotEnable": "false"})", true},
    };
    unsigned sequence = 200;
    for (const Case& c : cases) {
        bool send = !c.send;
        Json::Value doc = snap(rule, event(sequence++, c.extra), nullptr, &send);
        EXPECT_EQ(send, c.send) << c.extra;
        // Nothing to send is still an answer: the part stays, empty.
        EXPECT_TRUE(doc.isMember("SnapEncodeInfo")) << c.extra;
        EXPECT_EQ(doc["SnapEncodeInfo"].isNull(), !c.send) << c.extra;
    }
    // An event without mail parameters has no mail part.
    Json::Value noMail = event(300);
    noMail.removeMember("Paramter");
    EXPECT_TRUE(snap(rule, noMail)["MailInfo"].isNull());
}

TEST_F(Normal_SnapRule, aJudgedEventIsHandedToTheWarnEventNotifier) {
    SceneCamera camera(1, R"([{"Type": "CrossRegionDetection", "Name": "a", "Id": 4,
                              "Enable": true, "Config": {}}])");
    CNormalSnapRule rule("Normal");
    void* scene = static_cast<IConfigData*>(camera.scene);
    Json::Value judged = event(400);
    judged["Data"]["LLM"]["State"] = 2;
    EXPECT_EQ(withdrawals([&] { snap(rule, judged, scene); }), 1);  // the warning is withdrawn
    Json::Value noRule = judged;
    noRule["Data"]["RuleId"] = 0;
    noRule["Data"]["FrameSequence"] = 401;
    EXPECT_EQ(withdrawals([&] { snap(rule, noRule, scene); }), 1);
    // No state, another state, or the judged value as text: nothing is withdrawn.
    unsigned seq = 402;
    for (const char* state : {"null", "1", "3", "\"2\""}) {
        Json::Value unjudged = event(seq++);
        unjudged["Data"]["LLM"]["State"] = parse(state);
        EXPECT_EQ(withdrawals([&] { snap(rule, unjudged, scene); }), 0) << state;
    }

    // The scene's rule under that number is found and the event is notified again with its
    // configuration; an unknown id (notified without one) or id 0 is not.
    const struct {
        int ruleId;
        int notified;
    } cases[] = {{1, 1}, {4, 0}, {0, 0}, {65536 + 1, 0}, {-65535, 0}};  // no id wraps onto rule 1
    for (const auto& c : cases) {
        Json::Value again = event(seq++);
        again["Data"]["LLM"]["State"] = 2;
        again["Data"]["RuleId"] = c.ruleId;
        again["Data"]["Name"] = "a";
        EXPECT_EQ(notifierTasks("parse", [&] { snap(rule, again, scene); }), c.notified)
            << c.ruleId;
    }
}
