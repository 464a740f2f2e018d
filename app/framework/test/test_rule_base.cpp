#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "app/config/SpecialConfigTool.h"
#include "app/framework/CapSetting.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/FakeExtConfigMgr.h"

using namespace Zorvan::Intelli;

namespace {

class TestRule : public IIntelliRule {
public:
    explicit TestRule(int type = 0) : m_algType(type) {}
    int getAlgRuleType() override { return m_algType; }
    bool isSupportTrack() override { return m_track; }
    bool zoomOff() const { return m_zoomOff; }
    void packetDetailInfo(const CEventRef&, Json::Value& doc) override {
        if (m_writeParameter) doc["Parameter"] = "own";
        if (m_writeParamter) doc["Paramter"] = "own";
    }
    int m_algType;
    bool m_track = false;
    bool m_writeParameter = false;
    bool m_writeParamter = false;
};

Json::Value parse(const char* text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

struct EventFixture {
    VideoAnalyseEvent record{};
    VideoAnalysePacket result{};
    VideoAnalyseEventExtra extra{};
    // highType >= 0: the event carries an extra block with that rule-type high byte.
    explicit EventFixture(uint8_t type, int highType = -1) {
        record.ruleId = 1;
        record.ruleType = type;
        if (highType >= 0) {
            extra.svc0[0] = static_cast<uint8_t>(highType);
            record.extra = &extra;
        }
        result.resultData = reinterpret_cast<void*>(uintptr_t{90000});  // PTS
        result.frameSeq = 77;
        result.utc = 1700000000;
        result.videoSource = 3;  // index
        result.snapFlag = 2;     // mark
        result.utcMs = 250;
        result.eventNum = 1;
        result.events = &record;
        result.svcWord0 = 5;  // source
    }
    CEventRef ref() const { return CEventRef(&record, &result); }
};

}  // namespace

TEST(Framework_CapSetting, defaultsAndBounds) {
    CRuleCapSetting rule;
    CSceneCapSetting scene;
    for (unsigned bit = 0; bit < 130; ++bit) {
        EXPECT_EQ(rule.test(bit), bit == 1 || bit == 2) << bit;
        EXPECT_EQ(scene.test(bit), bit == 4) << bit;
    }
    rule.set(128, true);
    EXPECT_FALSE(rule.test(128));
    // A list longer than the set: only its first 128 entries count.
    RULE_CAPACITY bits[200];
    for (int i = 0; i < 200; ++i) bits[i] = static_cast<RULE_CAPACITY>(i < 128 ? 0 : 5);
    CRuleCapSetting listed;
    listed.set(bits, 200, true);
    EXPECT_TRUE(listed.test(0));
    EXPECT_FALSE(listed.test(5));
    CRuleCapSetting copy(static_cast<const CCapSetting<RULE_CAPACITY>&>(listed));
    EXPECT_EQ(copy.bits(), listed.bits());
    // A business line switches default bits off, one by one or by a list.
    rule.set(ruleCapFrameEvent, false);
    EXPECT_FALSE(rule.test(ruleCapFrameEvent));
    EXPECT_TRUE(rule.test(ruleCapDefault));
    const RULE_CAPACITY off[] = {ruleCapDefault, ruleCapNotify};
    rule.set(off, 2, false);
    EXPECT_TRUE(rule.bits().none());
}

TEST(Framework_RuleBase, blockHeadFromConfiguration) {
    kv::test::registerFakeExtConfigMgr();
    TestRule rule(285);                       // RoadDamageDetection: above 255
    EXPECT_EQ(rule.getEventRuleType(), 549);  // no event packed yet
    rule.setRuleIndex(0x10003);
    rule.updateConfig(parse(R"({"Type":"RoadDamageDetection","Id":7,"priority":9,"Enable":true,
        "Name":"r1","Class":"Normal","ObjectTypes":["Human","Vehicle"],"TrackEnable":true,
        "EventHandler":{"SnapshotEnable":true},
        "LinkClassType":[{"Channel":2,"Type":"Gate"},{"Channel":1},{"Channel":3,"Type":"Nope"},
                         {"Channel":4,"Type":"Normal"},{"Type":"Gate"}]})"));
    const uint8_t* b = rule.getRuleBlock();
    EXPECT_EQ(b[ruleBlockId], 3);
    EXPECT_EQ(b[ruleBlockEnable], 1);
    EXPECT_EQ(b[ruleBlockType], 29);
    EXPECT_EQ(b[ruleBlockTypeHigh], 1);
    uint32_t mask;
    std::memcpy(&mask, b + ruleBlockObjectTypeMask, 4);
    EXPECT_EQ(mask, 6u);
    EXPECT_EQ(b[ruleBlockPriority], 9);
    EXPECT_EQ(b[ruleBlockTrackEnable], 0);  // the class does not track
    EXPECT_EQ(b[ruleBlockSnapEnable], 1);
    LinkClassRecord* links;
    std::memcpy(&links, b + ruleBlockLinkClass, sizeof links);
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->count, 5u);
    EXPECT_EQ(links->entries[0].channel, 2);
    EXPECT_EQ(links->entries[0].sceneCode, 6);
    EXPECT_EQ(links->entries[1].channel, 0);
    EXPECT_EQ(links->entries[2].channel, 0);
    EXPECT_EQ(links->entries[2].sceneCode, 0);
    EXPECT_EQ(links->entries[3].channel, 4);  // the table's first row, code 0, is a scene type
    EXPECT_EQ(links->entries[3].sceneCode, 0);
    EXPECT_EQ(links->entries[4].sceneCode, 0);  // a scene type without its channel stays zero
    EXPECT_EQ(rule.getRuleId(), 7);
    // The events carry the rule's index in its 16 bits, as the block does in its low byte.
    EventFixture event(29, 1);
    Json::Value doc;
    rule.packetEvent(event.ref(), doc);
    EXPECT_EQ(doc["Data"]["RuleId"].asUInt(), 3u);

    // One linked class is a record of one entry; an empty list is none.
    TestRule single, none;
    single.updateConfig(parse(R"({"LinkClassType":[{"Channel":5,"Type":"Gate"}]})"));
    none.updateConfig(parse(R"({"LinkClassType":[]})"));
    LinkClassRecord* one;
    std::memcpy(&one, single.getRuleBlock() + ruleBlockLinkClass, sizeof one);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->count, 1u);
    EXPECT_EQ(one->entries[0].channel, 5);
    EXPECT_EQ(one->entries[0].sceneCode, 6);
    std::memcpy(&one, none.getRuleBlock() + ruleBlockLinkClass, sizeof one);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(rule.getRuleName(), "r1");
}

// "TrackEnable" reaches the block only from a rule class that tracks, and only as a boolean; the
// base answers of a class that keeps them: not tracking, a valid frame, no object-type filter.
TEST(Framework_RuleBase, trackEnableOnlyWhereTheClassTracks) {
    kv::test::registerFakeExtConfigMgr();
    struct BaseAnswers : IIntelliRule {
        int getAlgRuleType() override { return 0; }
    };
    BaseAnswers base;
    EXPECT_FALSE(base.isSupportTrack());
    EXPECT_TRUE(base.isValidRuleFrame());
    EXPECT_FALSE(base.hasObjectTypeFilter());
    base.updateConfig(parse(R"({"Type":"CrossLineDetection","TrackEnable":true})"));
    EXPECT_EQ(base.getRuleBlock()[ruleBlockTrackEnable], 0);

    struct Case {
        const char* config;
        uint8_t expected;
    } cases[] = {
        {R"({"TrackEnable":true})", 1},
        {R"({"TrackEnable":false})", 0},
        {R"({"TrackEnable":"true"})", 0},
        {R"({"TrackEnable":1})", 0},
        {"{}", 0},
    };
    for (const Case& c : cases) {
        TestRule tracking;
        tracking.m_track = true;
        tracking.updateConfig(parse(c.config));
        EXPECT_EQ(tracking.getRuleBlock()[ruleBlockTrackEnable], c.expected) << c.config;
    }
}

TEST(Framework_RuleBase, objectTypeMask) {
    kv::test::registerFakeExtConfigMgr();
    struct Case {
        const char* types;
        bool ok;
        uint32_t mask;
    } cases[] = {
        {R"(["Human","Vehicle"])", true, 6},
        {R"(["ForeignMatter"])", true, 1u << 12},
        {R"(["Unknown"])", true, 1},  // the table's first row is a type like the others
        {R"(["NonMotor","Boat"])", true, (1u << 17) | (1u << 25)},
        {R"(["Human","NoSuchThing","Vehicle"])", false, 2},
        {R"([null, 5, "Fire"])", true, 8},
        {"null", false, 0},
        {R"({"Human":1})", false, 0},
    };
    for (const Case& c : cases) {
        TestRule rule;
        EXPECT_EQ(rule.setObjectTypeMask(parse(c.types)), c.ok) << c.types;
        EXPECT_EQ(rule.getObjectTypeMask(), c.mask) << c.types;
    }
}

// A rule class that keeps its own object types reloads them from the whole configuration before
// the mask is built from "ObjectTypes", and writes its own part of the block after the common
// head.
TEST(Framework_RuleBase, objectTypesReloadedBeforeTheMaskAndOwnPartAfterTheHead) {
    kv::test::registerFakeExtConfigMgr();
    struct Reloading : TestRule {
        std::string calls;
        void reloadObjectTypes(const Json::Value& config) override {
            calls += "reload " + config["Type"].asString() + ",";
        }
        bool setObjectTypeMask(const Json::Value& types) override {
            calls += "mask " + std::to_string(types.size()) + ",";
            return TestRule::setObjectTypeMask(types);
        }
        bool fillDetailRuleStruct(const Json::Value& config,
                                  VideoAnalyseRuleConfig& block) override {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&block);
            calls += "own part, head enable " + std::to_string(bytes[ruleBlockEnable]) + " of " +
                     config["Name"].asString() + ",";
            bytes[100] = 9;
            return true;
        }
    } rule;
    rule.updateConfig(parse(
        R"({"Type":"LeftDetection","Name":"bag","Enable":true,"ObjectTypes":["Human","Fire"]})"));
    EXPECT_EQ(rule.calls, "reload LeftDetection,mask 2,own part, head enable 1 of bag,");
    EXPECT_EQ(rule.getObjectTypeMask(), (1u << 1) | (1u << 3));
    EXPECT_EQ(rule.getRuleBlock()[100], 9);
}

// The rule classes read the zoom-off flag: "Config"."ZoomEnable" turns it, anything but a boolean
// leaves it as it was.
TEST(Framework_RuleBase, zoomOffFollowsZoomEnable) {
    kv::test::registerFakeExtConfigMgr();
    TestRule rule;
    EXPECT_TRUE(rule.zoomOff());
    const struct {
        const char* config;
        bool zoomOff;
    } steps[] = {
        {R"({"Config":{"ZoomEnable":true}})", false},
        {R"({"Config":{"ZoomEnable":"no"}})", false},
        {R"({"Config":{"ZoomEnable":false}})", true},
        {R"({"Config":{}})", true},
    };
    for (const auto& step : steps) {
        rule.updateConfig(parse(step.config));
        EXPECT_EQ(rule.zoomOff(), step.zoomOff) << step.config;
    }
}

TEST(Framework_RuleBase, eventDocumentCommonPart) {
    kv::test::FakeExtConfigMgr& fake = kv::test::registerFakeExtConfigMgr();
    // No zone and no daylight saving, whatever an earlier case left in the tool.
    Zorvan::SpecialConfigTool::instance();
    fake.change("NTP", parse(R"({"TimeZone":0})"));
    fake.change("Locales", parse(R"({"DSTEnable":false})"));
    TestRule a, b;
    a.setRuleIndex(1);
    a.updateConfig(parse(R"({"Type":"CrossLineDetection","Id":4,"Name":"line","Class":"Normal",
        "priority":3,"EventHandler":{"SnapshotEnable":false,"Delay":3}})"));
    b.updateConfig(parse(R"({"Type":"CrossRegionDetection","Name":"area","Id":300,
        "EventHandler":{"SnapshotEnable":1}})"));
    // Without "Enable" the rule is off; a snapshot switch that is no boolean is off too.
    EXPECT_EQ(b.getRuleBlock()[ruleBlockEnable], 0);
    EXPECT_EQ(b.getRuleBlock()[ruleBlockSnapEnable], 0);
    EventFixture e0(0, 0), e34(34);
    e34.result.svcWord0 = (uint64_t{7} << 40) | 5;  // a source beyond 32 bits

    Json::Value d1, d2, d3;
    a.packetEvent(e0.ref(), d1);
    a.packetEvent(e0.ref(), d2);
    b.packetEvent(e34.ref(), d3);
    EXPECT_EQ(d1["Code"].asString(), "CrossLineDetection");
    EXPECT_EQ(d1["Index"].asUInt(), 3u);
    EXPECT_EQ(d1["Action"].asString(), "Pulse");
    const Json::Value& data = d1["Data"];
    EXPECT_EQ(data["Name"].asString(), "line");
    EXPECT_EQ(data["Class"].asString(), "Normal");
    EXPECT_EQ(data["Priority"].asUInt(), 3u);
    EXPECT_EQ(d3["Data"]["Class"].asString(), "");
    EXPECT_EQ(d3["Data"]["Priority"].asUInt(), 0u);
    EXPECT_EQ(d3["Data"]["RuleID"].asInt(), 300);  // the whole 16-bit id
    EXPECT_EQ(d3["Data"]["Source"].asUInt64(), (uint64_t{7} << 40) | 5);
    EXPECT_EQ(data["RuleId"].asUInt(), 1u);
    EXPECT_DOUBLE_EQ(data["PTS"].asDouble(), 90000.0);
    EXPECT_EQ(data["UTCMS"].asUInt(), 250u);
    EXPECT_EQ(data["FrameSequence"].asUInt(), 77u);
    EXPECT_EQ(data["Mark"].asInt(), 2);
    EXPECT_EQ(data["UTC"].asUInt(), 1700000000u);
    EXPECT_EQ(data["Source"].asUInt64(), 5u);
    EXPECT_EQ(data["RuleType"].asString(), "CrossLineDetection");
    EXPECT_EQ(data["RuleID"].asInt(), 4);
    EXPECT_EQ(data["RealUTC"].asUInt(), 1700000000u);  // no zone, no daylight saving set
    EXPECT_EQ(d1["Paramter"]["Delay"].asInt(), 3);
    EXPECT_EQ(d1["Data"]["GroupID"].asUInt(), 0u);
    EXPECT_EQ(d2["Data"]["GroupID"].asUInt(), 1u);
    EXPECT_EQ(d3["Data"]["GroupID"].asUInt(), 0u);
    EXPECT_EQ(d2["Data"]["EventID"].asUInt(), d1["Data"]["EventID"].asUInt() + 1);
    EXPECT_EQ(d3["Data"]["EventID"].asUInt(), d2["Data"]["EventID"].asUInt() + 1);
    // The first row of a number wins: 34 is "TrafficJunction", not "TrafficGate".
    EXPECT_EQ(d3["Code"].asString(), "TrafficJunction");

    // "RealUTC" is the result's time taken back by the configured zone (one hour east here).
    fake.change("NTP", parse(R"({"TimeZone":20})"));
    Json::Value zoned;
    a.packetEvent(e0.ref(), zoned);
    EXPECT_EQ(zoned["Data"]["UTC"].asUInt(), 1700000000u);
    EXPECT_EQ(zoned["Data"]["RealUTC"].asUInt(), 1700000000u + 3600u);
    fake.change("NTP", parse(R"({"TimeZone":0})"));

    EventFixture unknown(250);
    Json::Value d4;
    a.packetEvent(unknown.ref(), d4);
    EXPECT_FALSE(d4.isMember("Code"));
    EXPECT_EQ(a.getEventRuleType(), 250);

    // A result without its event record has no common part to give.
    Json::Value d6;
    a.packCommData(CEventRef(nullptr, &e0.result), d6);
    EXPECT_TRUE(d6.isNull());
    EXPECT_EQ(a.getEventRuleType(), 250);

    // The table's first and last rows name their events like the others.
    const std::pair<uint8_t, const char*> ends[] = {{32, "TrafficControl"},
                                                    {186, "SmartMotionDetection"}};
    for (const auto& row : ends) {
        EventFixture edge(row.first);
        Json::Value doc;
        a.packetEvent(edge.ref(), doc);
        EXPECT_EQ(doc["Code"].asString(), row.second) << static_cast<int>(row.first);
    }

    // The high byte of the type rides in the event's extra block: 29 + 256 is "RoadDamage".
    EventFixture wide(29, 1);
    Json::Value d5;
    a.packetEvent(wide.ref(), d5);
    EXPECT_EQ(a.getEventRuleType(), 285);
    EXPECT_EQ(d5["Code"].asString(), "RoadDamage");
}

TEST(Framework_RuleBase, ownParameterAndMissingResult) {
    kv::test::registerFakeExtConfigMgr();
    TestRule rule;
    rule.m_writeParameter = true;
    rule.updateConfig(parse(R"({"Type":"WorkClothesDetection","EventHandler":{"x":1}})"));
    EventFixture e(182);
    Json::Value doc;
    rule.packetEvent(e.ref(), doc);
    EXPECT_EQ(doc["Parameter"].asString(), "own");
    EXPECT_FALSE(doc.isMember("Paramter"));
    EXPECT_EQ(doc["Data"]["EventID"].asUInt(), 77u);  // the frame sequence for this type
    // A rule class that writes the event handler under its other name keeps its own.
    TestRule other;
    other.m_writeParamter = true;
    other.updateConfig(parse(R"({"Type":"CrossLineDetection","EventHandler":{"x":1}})"));
    Json::Value otherDoc;
    other.packetEvent(e.ref(), otherDoc);
    EXPECT_EQ(otherDoc["Paramter"].asString(), "own");
    EXPECT_FALSE(otherDoc.isMember("Parameter"));

    // No analyser result: the rule writes nothing, the handler's own work still runs.
    struct CountingHandler : IIntelliHandler {
        using IIntelliHandler::IIntelliHandler;
        int business = 0, after = 0, businessAtAfter = 0;
        bool realTime = false;
        Json::Value docAtBusiness;  // what the rule had written when the business ran
        Json::Value docAtAfter;     // the document the after-step was handed
        void doBusiness(const CEventRef&, bool rt, Json::Value& doc) override {
            ++business;
            realTime = rt;
            docAtBusiness = doc;
        }
        void afterBusiness(const CEventRef&, bool, Json::Value& doc, Json::Value& extra) override {
            ++after;
            businessAtAfter = business;
            docAtAfter = doc;
            extra["after"] = after;
        }
    };
    CRuleCapSetting cap;
    CountingHandler handler(nullptr, &cap, 182);
    handler.bindRule(nullptr, &rule);
    Json::Value empty, extra;
    handler.handleEvent(CEventRef(&e.record, nullptr), false, empty, extra);
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(handler.business, 1);
    EXPECT_EQ(handler.after, 1);
    // With its result: the business runs on the rule's document, with the path it came on, and
    // the after-step fills the extra document the scene handed in.
    Json::Value full, more;
    handler.handleEvent(e.ref(), true, full, more);
    EXPECT_EQ(handler.business, 2);
    EXPECT_TRUE(handler.realTime);
    EXPECT_EQ(handler.docAtBusiness["Parameter"].asString(), "own");
    EXPECT_EQ(handler.docAtBusiness, full);
    EXPECT_EQ(more["after"].asInt(), 2);
    EXPECT_EQ(handler.businessAtAfter, 2) << "the after-step comes once the business is done";
    EXPECT_EQ(handler.docAtAfter, full) << "the after-step sees the finished document";

    // A plain handler adds nothing: the document is exactly the rule's, the extra stays null.
    // Two rules of one configuration, so that their event-group counters agree.
    TestRule bound, alone;
    for (TestRule* r : {&bound, &alone}) {
        r->m_writeParameter = true;
        r->updateConfig(parse(R"({"Type":"WorkClothesDetection","EventHandler":{"x":1}})"));
    }
    IIntelliHandler plain(nullptr, &cap, 182);
    plain.bindRule(nullptr, &bound);
    Json::Value plainDoc, plainExtra, ruleDoc;
    plain.handleEvent(e.ref(), true, plainDoc, plainExtra);
    alone.packetEvent(e.ref(), ruleDoc);
    EXPECT_EQ(plainDoc, ruleDoc);
    EXPECT_TRUE(plainExtra.isNull());
}

TEST(Framework_RuleBase, defaultDocuments) {
    // The whole documents: the platform shows them as the defaults of every rule.
    Json::Value filter, handler;
    IIntelliRule::fillDefaultSizeFilter(filter);
    EXPECT_EQ(filter, parse(R"({"Type": "ByLength", "MaxSize": [8191, 8191], "MinSize": [0, 0],
        "CalibrateBoxs": [{"Ratio": 1.0, "CenterPoint": [4096, 4096]}]})"));
    IIntelliRule::fillDefaultEventHandler(handler);
    std::string day = R"(["1 00:00:00-23:59:59")";
    for (int i = 0; i < 5; ++i) day += R"(, "0 00:00:00-23:59:59")";
    day += "]";
    std::string week = "[" + day;
    for (int i = 1; i < 7; ++i) week += ", " + day;
    week += "]";
    const std::string expected = R"({"RecordChannels": [0], "RecordEnable": false,
        "RecordLatch": 10, "AlarmOutEnable": false, "AlarmOutChannels": [0], "AlarmOutLatch": 10,
        "ExAlarmOutEnable": false, "ExAlarmOutChannels": [0], "PtzLink": [["None", 0, 0, 0, 0]],
        "PtzLinkEnable": false, "SnapshotEnable": true, "SnapshotTitleEnable": true,
        "SnapshotChannels": [0], "SnapshotPeriod": 0, "SnapshotTimes": 1, "MailEnable": false,
        "MessageEnable": false, "BeepEnable": false, "VoiceEnable": false, "MatrixEnable": false,
        "MatrixChannels": [0], "Dejitter": 0, "LogEnable": false, "Delay": 30,
        "MMSEnable": false, "TimeSection": )" +
                                 week + "}";
    EXPECT_EQ(handler, parse(expected.c_str())) << handler.toStyledString();
}

namespace {
IIntelliRule* makeFirst() {
    return new TestRule(1);
}
IIntelliRule* makeSecond() {
    return new TestRule(2);
}
// A rule class that cannot make its rule (it is out of memory or refuses the channel).
IIntelliRule* makeNothing() {
    return nullptr;
}
bool defaultDocument(void*, Json::Value& doc) {
    doc["Type"] = "DefaultedRule";
    return true;
}
// The rule manager is the program's one instance: each run of the case below registers a type
// and a member of its own, so a repeated run starts from a member no registration has brought.
// The member a registration's default holds travels as its data: a rule registered by an earlier
// repetition keeps the name of its own repetition.
bool memberedDocument(void* data, Json::Value& doc) {
    doc["Config"][*static_cast<const std::string*>(data)] = 1;
    return true;
}
}  // namespace

// The members a rule's "Config" may hold: those rules read and those of every registered type's
// default document, a registration after the first look included.
TEST(Framework_RuleManager, configMembersAreTheReadOnesAndThoseOfTheDefaults) {
    static int runs = 0;
    const std::string run = std::to_string(runs++);
    // Registered rules live for the process: each repetition's name is its own.
    std::string* const name = new std::string("OnlyInItsDefault" + run);
    const std::string& memberedName = *name;
    CRuleManager* manager = CRuleManager::instance();
    EXPECT_TRUE(manager->isConfigMember("DetectLine"));
    EXPECT_TRUE(manager->isConfigMember("PeopleStatRegions"));
    EXPECT_FALSE(manager->isConfigMember("DetectLnie"));
    EXPECT_FALSE(manager->isConfigMember(memberedName));
    EXPECT_TRUE(manager->regRule("MemberedRule" + run, makeFirst, name, memberedDocument));
    EXPECT_TRUE(manager->isConfigMember(memberedName));
    const std::vector<std::string> all = manager->configMembers();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::count(all.begin(), all.end(), memberedName), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "DetectLine"), 1);
}

// The members a level of a rule document may hold: the rule's own, "Config" and the objects
// inside it that rules read, each with what the default documents hold there; a level nothing
// here reads (the event handler, an object no rule reads members of) has none and is not looked
// at.
TEST(Framework_RuleManager, knownMembersByLevel) {
    static int runs = 0;
    const std::string run = std::to_string(runs++);
    const std::string boxMember = "OnlyInADefaultBox" + run;
    CRuleManager* manager = CRuleManager::instance();
    auto has = [&](const char* level, const std::string& name) {
        const std::vector<std::string> names = manager->knownMembers(level);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << level;
        return std::count(names.begin(), names.end(), name) == 1;
    };
    EXPECT_TRUE(has("", "ObjectTypes"));
    EXPECT_TRUE(has("", "priority"));
    EXPECT_FALSE(has("", "ObjectTypse"));
    EXPECT_TRUE(has("Config", "DetectLine"));
    EXPECT_TRUE(has("Config.SizeFilter", "MeasureMode"));
    EXPECT_TRUE(has("Config.SizeFilter.RatioCalibrateBoxs[]", "CenterPoint"));
    EXPECT_TRUE(has("Config.ParkingGroup[].ParkingArray[]", "Region"));
    EXPECT_FALSE(has("Config.ParkingGroup[]", "Region"));
    EXPECT_TRUE(manager->knownMembers("EventHandler").empty());
    EXPECT_TRUE(manager->knownMembers("Config.SnapPolicy").empty());
    EXPECT_TRUE(manager->knownMembers("Config.PeopleStatRegions").empty());  // the list itself
    // A default's member at a level that is looked at is known there; one at a level that is not
    // does not make that level looked at.
    static std::string s_boxMember;
    s_boxMember = boxMember;
    EXPECT_FALSE(has("Config.SizeFilter.CalibrateBoxs[]", boxMember));
    EXPECT_TRUE(
        manager->regRule("BoxedRule" + run, makeFirst, nullptr, [](void*, Json::Value& doc) {
            doc["Config"]["SizeFilter"]["CalibrateBoxs"][0][s_boxMember] = 1;
            doc["EventHandler"][s_boxMember] = 1;
            return true;
        }));
    EXPECT_TRUE(has("Config.SizeFilter.CalibrateBoxs[]", boxMember));
    EXPECT_TRUE(manager->knownMembers("EventHandler").empty());
}

TEST(Framework_RuleManager, firstRegistrationWinsAndChannelIsSet) {
    CRuleManager* manager = CRuleManager::instance();
    EXPECT_EQ(manager, CRuleManager::instance());
    EXPECT_TRUE(manager->regRule("CrossLineDetection", makeFirst, nullptr, nullptr));
    EXPECT_TRUE(manager->regRule("CrossLineDetection", makeSecond, nullptr, nullptr));
    EXPECT_TRUE(manager->regRule("NullRule", nullptr, nullptr, nullptr));
    kv::test::registerFakeExtConfigMgr();
    std::unique_ptr<IIntelliRule> rule(manager->createRule("CrossLineDetection", 3));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->getAlgRuleType(), 1);
    EXPECT_EQ(rule->getChannel(), 3u);
    EXPECT_EQ(manager->createRule("NeverRegistered", 0), nullptr);
    EXPECT_EQ(manager->createRule("NullRule", 0), nullptr);
    // A create function that makes nothing gives the caller nothing, and no channel is set.
    EXPECT_TRUE(manager->regRule("RuleMadeOfNothing", makeNothing, nullptr, nullptr));
    EXPECT_EQ(manager->createRule("RuleMadeOfNothing", 5), nullptr);

    // The rule classes' own default-configuration functions are kept as registered.
    EXPECT_TRUE(manager->regRule("DefaultedRule", makeFirst, nullptr, defaultDocument));
    EXPECT_TRUE(manager->regRule("DefaultedRule", makeSecond, nullptr, nullptr));
    EXPECT_EQ(manager->getDefaultConfigFunction("DefaultedRule"), &defaultDocument);
    EXPECT_EQ(manager->getDefaultConfigFunction("NeverRegistered"), nullptr);
}
