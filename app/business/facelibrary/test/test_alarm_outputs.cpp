// The alarm outputs of the face library groups, with the latch clock driven by the case.
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/config/PlatformComponents.h"
#include "platform/components/StandInPlatform.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

class AlarmOutputs : public FaceLibraryTest {
protected:
    void SetUp() override {
        FaceLibraryTest::SetUp();
        Json::Value scenario = defaultProduct();
        platform(scenario, Json::Value(), 2);
    }
    void TearDown() override {
        m_handler.reset();
        FaceLibraryTest::TearDown();
    }
    CObjectAnalysisEventHandler& handler() {
        // The clock is the case's: the timer's own first tick and period are an hour away.
        if (!m_handler)
            m_handler.reset(new CObjectAnalysisEventHandler(&server(), 3600 * 1000, 3600 * 1000));
        return *m_handler;
    }
    Json::Value config() {
        auto manager = Platform::configMgr();
        Json::Value v;
        currentConfig(*manager, "FaceRecognitionAlarm", v);
        return v;
    }
    // A change as the platform delivers it: verified, kept, then handed to the procedures.
    void setConfig(const Json::Value& v) { kv::platform::pushConfig("FaceRecognitionAlarm", v); }
    std::unique_ptr<CObjectAnalysisEventHandler> m_handler;
};

TEST_F(AlarmOutputs, configurationFollowsTheGroups) {
    EXPECT_EQ(2u, handler().alarmOutNum());
    m_handler.reset();
    std::string staff, guests;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), staff));
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "guests"})"), guests));
    setConfig(parse(
        R"([{"GroupName": "old", "GroupID": ")" + staff +
        R"(", "AlarmOutEnable": true, "AlarmChannel": [{"AlarmRuleMask": 1, "AlarmOutLatch": 3}]},
                        {"GroupName": "gone", "GroupID": "99", "AlarmOutEnable": false, "AlarmChannel": []}])"));
    handler();
    const Json::Value c = config();
    ASSERT_EQ(2u, c.size()) << compact(c);
    EXPECT_EQ("staff", c[0]["GroupName"].asString());
    EXPECT_TRUE(c[0]["AlarmOutEnable"].asBool());
    EXPECT_EQ(guests, c[1]["GroupID"].asString());
    EXPECT_FALSE(c[1]["AlarmOutEnable"].asBool());
    EXPECT_EQ(2u, c[1]["AlarmChannel"].size());
    // The server's group operations keep it in step.
    server().setEventHandler(&handler());
    std::string third;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "third"})"), third));
    EXPECT_EQ("third", config()[2]["GroupName"].asString());
    EXPECT_FALSE(handler().modifyConfig("third", "third", third.c_str()));
    EXPECT_TRUE(handler().modifyConfig("third", "fourth", third.c_str()));
    EXPECT_EQ("fourth", config()[2]["GroupName"].asString());
    EXPECT_TRUE(handler().deleteConfig(staff.c_str()));
    EXPECT_EQ(2u, config().size());
    // A deleted group's entry goes with its rows.
    ASSERT_TRUE(server().deleteGroup(third));
    ASSERT_TRUE(waitFor([&] { return config().size() == 1u; }, 30000)) << compact(config());
    EXPECT_EQ(guests, config()[0]["GroupID"].asString());
}

TEST_F(AlarmOutputs, addingKeepsOneEntryPerNameAndId) {
    handler();
    const struct {
        const char* name;
        const char* id;
        bool result;
        unsigned entries;
    } adds[] = {
        {"a", "1", true, 1},      {"a", "1", true, 1},  // already there
        {"b", "1", true, 2},                            // the same group under another name
        {nullptr, "2", false, 2}, {"c", nullptr, false, 2},
    };
    for (const auto& a : adds) {
        EXPECT_EQ(a.result, handler().addConfig(a.name, a.id)) << (a.name ? a.name : "null");
        EXPECT_EQ(a.entries, config().size()) << compact(config());
    }
    const Json::Value c = config();
    EXPECT_EQ("1", c[1]["GroupID"].asString());
    // One channel per output, reacting to nothing, latched for a second.
    EXPECT_EQ(
        parse(
            R"([{"AlarmRuleMask": 0, "AlarmOutLatch": 1}, {"AlarmRuleMask": 0, "AlarmOutLatch": 1}])"),
        c[1]["AlarmChannel"]);
    EXPECT_FALSE(c[1]["AlarmOutEnable"].asBool());
}

TEST_F(AlarmOutputs, deletingRemovesOnlyTheFirstEntryOfTheGroup) {
    handler();
    // An added name under an ID already listed is a second entry for that group.
    setConfig(parse(R"([{"GroupName": "a", "GroupID": "1", "AlarmChannel": []},
                        {"GroupName": "b", "GroupID": "2", "AlarmChannel": []},
                        {"GroupName": "c", "GroupID": "1", "AlarmChannel": []}])"));
    EXPECT_TRUE(handler().deleteConfig("1"));
    Json::Value c = config();
    ASSERT_EQ(2u, c.size()) << compact(c);
    EXPECT_EQ("b", c[0]["GroupName"].asString());
    EXPECT_EQ("c", c[1]["GroupName"].asString());
    // An ID no entry has changes nothing.
    EXPECT_TRUE(handler().deleteConfig("7"));
    EXPECT_EQ(c, config());
}

TEST_F(AlarmOutputs, triggersAndLatchesOnTheDrivenClock) {
    std::string staff;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), staff));
    handler();
    setConfig(parse(R"([{"GroupName": "staff", "GroupID": ")" + staff +
                    R"(", "AlarmOutEnable": true,
                        "AlarmChannel": [{"AlarmRuleMask": 1, "AlarmOutLatch": 5}, {"AlarmRuleMask": 2, "AlarmOutLatch": 1}]}])"));
    const struct {
        bool matched;
        bool result;
    } triggers[] = {{true, true}, {false, true}};
    for (const auto& t : triggers)
        EXPECT_EQ(t.result, handler().enableAlarm("staff", staff.c_str(), t.matched));
    EXPECT_FALSE(handler().enableAlarm("other", staff.c_str(), true));
    EXPECT_EQ("0+ 1+ ", outputSwitches());
    for (int s = 0; s < 3; ++s) handler().stopAlarm();  // output 1 went off after 1 s
    EXPECT_EQ("0+ 1+ 1- ", outputSwitches());
    EXPECT_TRUE(handler().enableAlarm("staff", staff.c_str(), true));  // 2 s left: restarts at 5
    EXPECT_EQ("0+ 1+ 1- 0+ ", outputSwitches());
    // A trigger with the full latch still to run switches nothing again.
    EXPECT_TRUE(handler().enableAlarm("staff", staff.c_str(), true));
    EXPECT_EQ("0+ 1+ 1- 0+ ", outputSwitches());
    for (int s = 0; s < 4; ++s) handler().stopAlarm();
    EXPECT_EQ("0+ 1+ 1- 0+ ", outputSwitches());
    handler().stopAlarm();
    EXPECT_EQ("0+ 1+ 1- 0+ 0- ", outputSwitches());
    // Every entry off: all outputs off and no latch left.
    EXPECT_TRUE(handler().enableAlarm("staff", staff.c_str(), true));
    setConfig(parse(
        R"([{"GroupName": "staff", "GroupID": ")" + staff +
        R"(", "AlarmOutEnable": false, "AlarmChannel": [{"AlarmRuleMask": 1, "AlarmOutLatch": 5}]}])"));
    EXPECT_EQ("0+ 1+ 1- 0+ 0- 0+ 0- 1- ", outputSwitches());
    handler().stopAlarm();
    EXPECT_EQ("0+ 1+ 1- 0+ 0- 0+ 0- 1- ", outputSwitches());
    // The configuration in force handed over again changes nothing.
    handler().onFaceAnalysisAlarmcfg("FaceRecognitionAlarm",
                                     std::make_shared<Json::Value>(config()));
    EXPECT_EQ("0+ 1+ 1- 0+ 0- 0+ 0- 1- ", outputSwitches());
}

TEST_F(AlarmOutputs, malformedConfigurationsAreRefused) {
    handler();
    const struct {
        const char* doc;
        int flags;
    } cases[] = {
        {R"([{"GroupID": "1", "AlarmChannel": []}])", 0x20},
        {R"([{"GroupName": "a", "AlarmChannel": {"AlarmRuleMask": 1}}])", 0x20},
        {R"([{"GroupName": "a"}])", 0x20},
        {R"([{"GroupName": "a", "AlarmChannel": []}])", 0},
    };
    for (const auto& c : cases) {
        int flags = 0;
        handler().onVerifyFaceAnalysisAlarmcfg(parse(c.doc), flags);
        EXPECT_EQ(c.flags, flags) << c.doc;
    }
}

}  // namespace
}  // namespace facelib_test
