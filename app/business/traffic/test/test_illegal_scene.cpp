#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/business/traffic/TrafficIllegalScene.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliRule.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

class UserRule : public IIntelliRule {
public:
    explicit UserRule(uint16_t id) { m_ruleId = id; }
    int getAlgRuleType() override { return 36; }
};

class IllegalSceneTest : public trtest::TrafficTest {
protected:
    // Converts one rule of the given settings on channel 0 (a snap mode below 0: the channel's
    // mode configuration has none); the records' arrays are freed by release.
    std::vector<SnapShotRuleRecord> convert(const std::string& settings, bool tour = true,
                                            int snapMode = 2) {
        writeScenario(std::string(R"({"configs": {"IntelliTour": [{"Enable": )") +
                      (tour ? "true" : "false") + R"(}], "TrafficIllegalSnapMode": [)" +
                      (snapMode >= 0 ? R"({"SnapMode": )" + std::to_string(snapMode) + "}" : "{}") +
                      "]}}");
        Json::Value config =
            parse(R"([[{"PresetID": 1, "SnapShotWithRule": [)" + settings + "]}]]");
        Json::Value rules = parse(R"([{"Id": 4, "PtzPresetId": 1}])");
        std::vector<SnapShotRuleRecord> records(1);
        std::memset(records.data(), 0, sizeof(SnapShotRuleRecord));
        EXPECT_TRUE(m_scene.getSnapShotConfig(&config, rules, m_rules, records.data()));
        return records;
    }
    // The product definition of the case, read afresh; the next case starts without it.
    void productDefinition(const std::string& json) {
        trtest::writeFile(m_root.path() + "/app/pd/ProductDefinition", json);
        CAppDefinition::destroyInstance();
    }
    void TearDown() override {
        CAppDefinition::destroyInstance();
        trtest::TrafficTest::TearDown();
    }
    void release(std::vector<SnapShotRuleRecord>& records) {
        for (SnapShotRuleRecord& r : records) {
            delete[] r.pictureTypes;
            delete[] r.pictureIntervals;
        }
    }

    CTrafficIllegalScene m_scene{nullptr};
    UserRule m_rule{4};
    std::map<uint16_t, IIntelliRule*> m_rules{{9, &m_rule}};
};

const char* const kParking = R"({"RuleId": 4, "RuleType": "TrafficParking",
    "SnapShotType": %TYPES%, "SingleInterval": [1, 2, 3, 4], "RepeatInterval": 2,
    "FeatureRatio": 150, "SnapMode": 1, "MediumRatio": 30, "GroupingSnapMode": true})";

std::string parking(const std::string& types) {
    std::string s = kParking;
    s.replace(s.find("%TYPES%"), 7, types);
    return s;
}

}  // namespace

TEST_F(IllegalSceneTest, groupedParkingPicturesAreHalvedWhenSymmetric) {
    auto records = convert(parking(R"(["Near", "Far", "Near", "Far"])"));
    ASSERT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(records[0].pictureTypes[0], 0);
    EXPECT_EQ(records[0].pictureTypes[1], 1);
    EXPECT_EQ(records[0].pictureIntervals[0], 1000);
    EXPECT_EQ(records[0].pictureIntervals[1], 1);
    EXPECT_EQ(records[0].sysRuleId, 9);
    EXPECT_EQ(records[0].repeatInterval, 120);
    EXPECT_EQ(records[0].featureRatio, 60);  // 150 is out of range
    EXPECT_EQ(records[0].snapMode, 1);
    EXPECT_EQ(records[0].mediumRatio, 30);
    EXPECT_EQ(records[0].ruleType, 36);
    EXPECT_EQ(m_scene.getSnapCountTable().at(9), 2u);
    release(records);

    records = convert(parking(R"(["Near", "Far", "Far", "Far"])"));
    ASSERT_EQ(records[0].pictureCount, 4u);
    EXPECT_EQ(records[0].pictureIntervals[1], 2000);
    release(records);

    // A ratio of exactly 100 is still in range.
    std::string full = parking(R"(["Near", "Far"])");
    full.replace(full.find("150"), 3, "100");
    records = convert(full);
    EXPECT_EQ(records[0].featureRatio, 100);
    release(records);

    // Only groups of four or six pictures are halved, with a near or feature picture in each
    // half, and only with the tour on.
    const struct {
        const char* types;
        bool tour;
        uint32_t count;
    } groups[] = {{R"(["Near", "Near"])", true, 2},
                  {R"(["Near", "Far", "Medium", "Near", "Far", "Medium"])", true, 3},
                  {R"(["Feature", "Far", "Feature", "Far"])", true, 2},
                  {R"(["Far", "Far", "Far", "Far"])", true, 4},
                  {R"(["Near", "Far", "Near", "Far"])", false, 4}};
    for (const auto& g : groups) {
        records = convert(parking(g.types), g.tour);
        EXPECT_EQ(records[0].pictureCount, g.count) << g.types << " " << g.tour;
        release(records);
    }
    // The count table holds only the rules of the last conversion.
    m_rules.clear();
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"));
    EXPECT_TRUE(m_scene.getSnapCountTable().empty());
    release(records);
    m_rules = {{9, &m_rule}};

    // Every parking rule type is halved alike.
    for (const char* type :
         {"TrafficParkingB", "TrafficParkingC", "TrafficParkingD", "TrafficParkingManual"}) {
        std::string settings = parking(R"(["Near", "Far", "Near", "Far"])");
        settings.replace(settings.find("TrafficParking"), std::strlen("TrafficParking"), type);
        records = convert(settings);
        EXPECT_EQ(records[0].pictureCount, 2u) << type;
        EXPECT_EQ(records[0].pictureIntervals[1], 1) << type;
        release(records);
    }
}

TEST_F(IllegalSceneTest, aChannelWithoutItsTourConfigurationIsRefused) {
    writeScenario(R"({"configs": {"TrafficIllegalSnapMode": [{"SnapMode": 2}]}})");
    Json::Value config = parse(R"([[{"PresetID": 1, "SnapShotWithRule": [)" +
                               parking(R"(["Near", "Far"])") + "]}]]");
    Json::Value rules = parse(R"([{"Id": 4, "PtzPresetId": 1}])");
    SnapShotRuleRecord record;
    std::memset(&record, 0, sizeof record);
    EXPECT_FALSE(m_scene.getSnapShotConfig(&config, rules, m_rules, &record));
    EXPECT_EQ(record.pictureTypes, nullptr);
}

TEST_F(IllegalSceneTest, timedParkingAndOtherRules) {
    // Without grouping, on a channel in timed mode with real-time support: two pictures.
    trtest::writeFile(m_root.path() + "/app/pd/ProductDefinition",
                      R"({"TrafficIllegal": [{"SupportRealTimeSnapMode": 1}]})");
    CAppDefinition::destroyInstance();
    auto records = convert(parking(R"(["Far", "Medium", "Near"])"), false);
    ASSERT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(records[0].pictureTypes[0], 0);
    EXPECT_EQ(records[0].pictureTypes[1], 1);
    EXPECT_EQ(records[0].pictureIntervals[0], 1000);
    EXPECT_EQ(records[0].pictureIntervals[1], 0);
    release(records);
    // With the tour on, the timed mode still does not group.
    records = convert(parking(R"(["Far", "Medium", "Near"])"), true);
    EXPECT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(records[0].pictureIntervals[1], 0);
    release(records);
    // Real-time support with snap mode 1 groups only while the tour is on; the rule's own
    // grouping mark is not asked.
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"), false, 1);
    EXPECT_EQ(records[0].pictureCount, 4u);
    release(records);
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"), true, 1);
    EXPECT_EQ(records[0].pictureCount, 2u);
    release(records);
    // Real-time support is the integer 1 only: with 0 the rule's own grouping holds.
    trtest::writeFile(m_root.path() + "/app/pd/ProductDefinition",
                      R"({"TrafficIllegal": [{"SupportRealTimeSnapMode": 0}]})");
    CAppDefinition::destroyInstance();
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"), true);
    EXPECT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(records[0].pictureIntervals[1], 1);  // grouped, not the timed pair
    release(records);
    trtest::writeFile(m_root.path() + "/app/pd/ProductDefinition", "{}");
    CAppDefinition::destroyInstance();

    // A rule that is not a parking rule keeps all its pictures.
    // Its "SnapMode" 2 is out of range: 0.
    records = convert(R"({"RuleId": 4, "RuleType": "TrafficJam", "SnapShotType": ["Near", "Far",
        "Near", "Far"], "SingleInterval": [1, 2, 3, 4], "GroupingSnapMode": true, "SnapMode": 2})");
    EXPECT_EQ(records[0].pictureCount, 4u);
    EXPECT_EQ(records[0].snapMode, 0);
    EXPECT_EQ(records[0].pictureIntervals[1], 2000);
    release(records);
    // An unknown rule type or preset leaves the record empty.
    records = convert(R"({"RuleId": 4, "RuleType": "Nonsense", "SnapShotType": ["Near"]})");
    EXPECT_EQ(records[0].pictureTypes, nullptr);
    EXPECT_EQ(records[0].ruleType, 0);
    release(records);

    SnapShotRuleRecord record{};
    EXPECT_FALSE(m_scene.getSnapShotConfig(nullptr, parse("[]"), m_rules, &record));
    Json::Value config = parse("[[]]");
    EXPECT_FALSE(m_scene.getSnapShotConfig(&config, parse("[]"), m_rules, nullptr));
}

// The paths the tables above leave out: an unknown picture type stays 0 between the known ones,
// a rule without its analyser rule keeps only its type and count, a timed pair leaves the rule's
// own count in the count table, the analyser's rule is found by the low 16 bits of the user rule
// ID, and a channel with real-time support needs its snap-mode configuration.
TEST_F(IllegalSceneTest, unknownPicturesRulesWithoutAnAnalyserRuleAndTimedCounts) {
    auto records = convert(parking(R"(["Far", "Sky", "Medium"])"), false);
    ASSERT_EQ(records[0].pictureCount, 3u);
    EXPECT_EQ(records[0].pictureTypes[0], 1);
    EXPECT_EQ(records[0].pictureTypes[1], 0);
    EXPECT_EQ(records[0].pictureTypes[2], 2);
    EXPECT_EQ(records[0].pictureIntervals[2], 3000);
    release(records);

    m_rules.clear();
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"));
    EXPECT_EQ(records[0].ruleType, 36);
    EXPECT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(records[0].sysRuleId, 0);
    EXPECT_EQ(records[0].repeatInterval, 0);
    EXPECT_EQ(records[0].mediumRatio, 0);
    EXPECT_EQ(records[0].pictureTypes, nullptr);
    EXPECT_EQ(records[0].pictureIntervals, nullptr);
    release(records);
    m_rules = {{9, &m_rule}};

    productDefinition(R"({"TrafficIllegal": [{"SupportRealTimeSnapMode": 1}]})");
    records = convert(parking(R"(["Far", "Medium", "Near"])"), false);
    EXPECT_EQ(records[0].pictureCount, 2u);
    EXPECT_EQ(m_scene.getSnapCountTable().at(9), 3u);
    release(records);
    // A channel without a snap mode is neither grouped nor timed, whatever the rule asks.
    records = convert(parking(R"(["Near", "Far", "Near", "Far"])"), true, -1);
    EXPECT_EQ(records[0].pictureCount, 4u);
    EXPECT_EQ(records[0].pictureIntervals[1], 2000);
    release(records);
    // Real-time support is the value 1 only: with 2 the rule keeps all its pictures.
    productDefinition(R"({"TrafficIllegal": [{"SupportRealTimeSnapMode": 2}]})");
    records = convert(parking(R"(["Far", "Medium", "Near"])"), false);
    EXPECT_EQ(records[0].pictureCount, 3u);
    release(records);

    // Rule type 0 and analyser rule 0 are a rule type and a rule like the others.
    productDefinition("{}");
    m_rules = {{0, &m_rule}};
    records = convert(R"({"RuleId": 4, "RuleType": "CrossLineDetection", "SnapShotType": ["Near"],
        "SingleInterval": [5], "RepeatInterval": 1})");
    EXPECT_EQ(records[0].ruleType, 0);
    EXPECT_EQ(records[0].sysRuleId, 0);
    EXPECT_EQ(records[0].repeatInterval, 60);
    ASSERT_NE(records[0].pictureIntervals, nullptr);
    EXPECT_EQ(records[0].pictureIntervals[0], 5000);
    EXPECT_EQ(m_scene.getSnapCountTable().count(0), 1u);
    release(records);
    m_rules = {{9, &m_rule}};

    // User rule 65540 is the analyser's rule 4 (its low 16 bits).
    std::string wide = parking(R"(["Near", "Far"])");
    wide.replace(wide.find("\"RuleId\": 4"), 11, "\"RuleId\": 65540");
    Json::Value config = parse(R"([[{"PresetID": 1, "SnapShotWithRule": [)" + wide + "]}]]");
    SnapShotRuleRecord record{};
    ASSERT_TRUE(m_scene.getSnapShotConfig(&config, parse(R"([{"Id": 65540, "PtzPresetId": 1}])"),
                                          m_rules, &record));
    EXPECT_EQ(record.sysRuleId, 9);
    EXPECT_EQ(m_scene.getSnapCountTable().at(9), 2u);
    delete[] record.pictureTypes;
    delete[] record.pictureIntervals;

    productDefinition(R"({"TrafficIllegal": [{"SupportRealTimeSnapMode": 1}]})");
    writeScenario(R"({"configs": {"IntelliTour": [{"Enable": true}]}})");
    config = parse(R"([[{"PresetID": 1, "SnapShotWithRule": [)" + parking(R"(["Near", "Far"])") +
                   "]}]]");
    record = SnapShotRuleRecord{};
    EXPECT_FALSE(m_scene.getSnapShotConfig(&config, parse(R"([{"Id": 4, "PtzPresetId": 1}])"),
                                           m_rules, &record));
    EXPECT_EQ(record.pictureTypes, nullptr);
    EXPECT_EQ(record.ruleType, 0);
}
