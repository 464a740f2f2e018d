// The work-suit monitor service's events read back by the operate-monitor rules: alarm records
// of the Wsm workflow go through the service's result intake, and the rule documents show what
// the records said. Both sides share the event layout, so a field the service puts in one place
// and the rule reads from another shows up here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/anls/AnlsService.h"
#include "app/anls/worksuitMonitor_service.h"
#include "app/rules/HelmetDetectionRule.h"
#include "app/rules/WorkStatRule.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

// Each case drives one record through the whole chain: serviceEvent() posts it to a real service
// instance, takes the event back out as a packet and puts it into an EventBuilder, whose pack()
// then yields the rule document the case checks.
class Rules_WorkClothesEvents : public RuleCamera {
protected:
    void SetUp() override {
        RuleCamera::SetUp();
        // The service only sends commands through its node, and these cases send none.
        ASSERT_EQ(ANLS_wsmCreate(&m_node, reinterpret_cast<void**>(&m_service), nullptr), 0);
    }
    void TearDown() override {
        // The pointer is still null when creation failed: gtest runs TearDown() even after a fatal
        // failure in SetUp(), so the release has to be conditional.
        if (m_service != nullptr) m_service->release(m_service);
        RuleCamera::TearDown();
    }

    // The event the service makes of one alarm record (on object 8), in a builder the rule reads.
    void serviceEvent(const WsmRecord& record, EventBuilder& out) {
        out.addObject(8);
        out.eventObjects({8});
        // Working on a copy leaves the caller's record as it was. The identity and box fields are
        // set here, so a case fills in only what its funcType needs; values it gives to these
        // fields are overwritten.
        WsmRecord r = record;
        r.alarmId = 1, r.objectId = 8, r.marker = 1;
        r.cx = 500, r.cy = 400, r.w = 100, r.h = 200;
        // The message is laid out as two 32-bit words (the first is the total length in bytes),
        // then a WsmResultHead that starts with the record's size, then the record itself. The
        // offsets of the copies below must follow the same order.
        std::vector<uint8_t> body(8 + sizeof(WsmResultHead) + sizeof r, 0);
        const uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
        std::memcpy(body.data(), head, sizeof head);
        const WsmResultHead h{static_cast<uint32_t>(sizeof r), 0, 1, 12, {}};
        std::memcpy(body.data() + 8, &h, sizeof h);
        std::memcpy(body.data() + 8 + sizeof h, &r, sizeof r);
        // The intake and the packet read are a pair: the record goes in first, and exactly one
        // event has to come out for it.
        ASSERT_EQ(anls::svcHead(m_service)->onResult(m_service, body.data()), 0);
        VideoAnalysePacket p{};
        ASSERT_EQ(m_service->getPacket(m_service, &p), 0);
        ASSERT_EQ(p.eventNum, 1u);
        // The rule-type part runs from the action word to the extra pointer.
        const size_t from = offsetof(VideoAnalyseEvent, action),
                     to = offsetof(VideoAnalyseEvent, extra);
        // The range stops before extra, so the builder keeps its own pointer there and does not
        // take over one from the service's packet.
        std::memcpy(reinterpret_cast<uint8_t*>(&out.event) + from,
                    reinterpret_cast<const uint8_t*>(&p.events[0]) + from, to - from);
        out.event.ruleType = p.events[0].ruleType;
    }

    int m_node = 0;
    VideoAnalyser* m_service = nullptr;
};

const char* const kTooling = R"({"OperateMonitor": [{"ClassAlias": "ToolingInspection",
    "SupportLinkDB": true}]})";

// The descriptions are spliced in as raw JSON, so the argument must be a complete array text,
// brackets included.
std::string clothesRule(const std::string& descriptions) {
    return R"({"Type": "WorkClothesDetection", "Id": 1, "Enable": true, "Config": {
        "HatDetectEnable": true, "WorkClothesDescription": )" +
           descriptions + "}}";
}

}  // namespace

TEST_F(Rules_WorkClothesEvents, databaseModelNamesTheComparedGroups) {
    setProductDefinition(kTooling);
    auto rule = makeRule(parse(clothesRule(R"([{"WorkClothes": {"Enable": true,
        "DetectMode": "Registration", "LinkGroup": [{"GroupID": "1"}, {"GroupID": "3"}]}}])")));
    // The expected groups follow the record, not the rule's LinkGroup: groups 2 to 7 are reported
    // although the rule links 1 and 3. Of those six the first five are listed. GroupID is the
    // first group, 0 when there is none; 300 also gives 0 there but is still listed in full. With
    // no group the list holds the single entry "-1".
    struct Case {
        const char* name;
        uint32_t legal;
        std::vector<uint32_t> groups;
        int groupId;
        std::vector<std::string> linked;
    } cases[] = {
        {"a worker in other clothes", 0, {1, 3}, 1, {"1", "3"}},
        {"legal clothes", 1, {1}, 1, {"1"}},
        {"no group compared", 0, {}, 0, {"-1"}},
        {"more groups than the record holds", 0, {2, 3, 4, 5, 6, 7}, 2, {"2", "3", "4", "5", "6"}},
        {"a group beyond the event's group field", 0, {300}, 0, {"300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WsmRecord r{};
        r.funcType = 65618;
        // For this funcType word16 carries the legality; the default clothes records further down
        // use the same field for the wear mask.
        r.word16 = c.legal;
        r.libNum = static_cast<uint32_t>(c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i) r.libIds[i] = c.groups[i];
        EventBuilder e;
        serviceEvent(r, e);
        // The rule type has to be right before the document is worth reading, hence the fatal
        // check.
        ASSERT_EQ(e.event.ruleType, 182);
        const Json::Value data = e.pack(*rule)["Data"];
        EXPECT_EQ(data["GroupID"].asInt(), c.groupId);
        EXPECT_EQ(data["Type"].asString(), "Clothes");
        EXPECT_EQ(data["ObjectID"].asUInt(), 8u);
        const Json::Value& clothes = data["Clothes"];
        EXPECT_EQ(clothes["HasLegalClothes"].asUInt(), c.legal);
        std::vector<std::string> linked;
        for (const Json::Value& g : clothes["LinkGroupInfo"])
            linked.push_back(g["GroupID"].asString());
        EXPECT_EQ(linked, c.linked);
        EXPECT_FALSE(data.isMember("Helmet"));
    }
}

TEST_F(Rules_WorkClothesEvents, attributeModelAndDefaultClothes) {
    setProductDefinition(kTooling);
    auto rule = makeRule(parse(clothesRule(R"([{"WorkClothes": {"Enable": true,
        "DetectMode": "Attribute", "MultiColor": ["Blue"]}}, {"Mask": {"Enable": true}},
        {"NormalHat": {"Enable": true}}])")));
    // The attribute model: the clothes colour, no work-suit groups.
    WsmRecord r{};
    r.funcType = 65612;
    r.colorValid = 1;
    // Red is the low byte of the colour word. The rule asks for Blue only, so the document has to
    // show the colour of the record, not the configured one.
    r.color = 0x0000ff;  // red
    EventBuilder e;
    serviceEvent(r, e);
    Json::Value data = e.pack(*rule)["Data"];
    EXPECT_EQ(data["Type"].asString(), "Clothes");
    EXPECT_EQ(data["GroupID"].asInt(), 0);
    EXPECT_EQ(data["Clothes"]["ClothesColor"].asString(), "Red");
    EXPECT_FALSE(data["Clothes"].isMember("LinkGroupInfo"));

    // Default clothes: the wear mask names the equipment, the record its legality.
    struct Case {
        // One bit of the mask selects the equipment, and with it the member of Data that is filled
        // and the names of its two keys.
        uint32_t mask;
        const char* type;
        const char* present;
        const char* legalKey;
        uint32_t presentValue;
    } cases[] = {
        {0x20, "Mask", "HasMask", "HasLegalMask", 1},
        {0x40, "Glove", "HasGlove", "HasLegalGlove", 1},
        {0x80, "ShoesCover", "HasCover", "HasLegalCover", 1},
        {0x100, "Boot", "HasBoot", "HasLegalBoot", 1},
        {0x8, "NormalHat", "HasHat", "HasLegalHat", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WsmRecord d{};
        d.funcType = 65657;
        d.word16 = c.mask;
        // This value is the same in each row, but only the NormalHat row reports it, as HasHat 2;
        // the other kinds report 1 for being present.
        d.libNum = 2;  // a hat
        // All slots start at 1 and only slots 1 to 5 are cleared. Every row expects a legality of
        // 0, so a value read from slot 0 would show up as 1 and fail.
        for (uint32_t& legal : d.libIds) legal = 1;
        d.libIds[1] = d.libIds[2] = d.libIds[3] = d.libIds[4] = d.libIds[5] = 0;
        EventBuilder b;
        serviceEvent(d, b);
        data = b.pack(*rule)["Data"];
        EXPECT_EQ(data["Type"].asString(), c.type);
        EXPECT_EQ(data[c.type][c.present].asUInt(), c.presentValue);
        EXPECT_EQ(data[c.type][c.legalKey].asUInt(), 0u);
        EXPECT_EQ(data["GroupID"].asInt(), 0);
        // A default clothes event must not leave a Clothes part behind as well, since Type names
        // the one kind it is about.
        EXPECT_FALSE(data.isMember("Clothes"));
    }
}

TEST_F(Rules_WorkClothesEvents, workStateReachesTheStatisticsRule) {
    auto rule = makeRule(parse(R"({"Type": "WorkStatDetection", "Id": 1, "Enable": true,
        "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}})"));
    // Apart from funcType and what serviceEvent() fills in, the record stays zero; statType 2 and
    // "SingleWorker" are what such a record has to give.
    WsmRecord r{};
    r.funcType = 65617;
    EventBuilder e;
    serviceEvent(r, e);
    ASSERT_EQ(e.event.ruleType, 184);
    const Json::Value data = e.pack(*rule)["Data"];
    EXPECT_EQ(data["statType"].asUInt(), 2u);
    EXPECT_EQ(data["Type"].asString(), "SingleWorker");
    EXPECT_EQ(data["GroupID"].asInt(), 0);
}
