#include "app/config/JsonAccess.h"
#include "app/config/PatrolSmartMotion.h"
#include "app/config/test/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Zorvan::Intelli;
using configtest::parse;

namespace {

struct FakeAnalyser : IPatrolAnalyser {
    std::vector<std::string> calls;
    std::vector<uint8_t> block;
    bool accept = true;
    bool setRuleConfig(int count, const uint8_t* blocks) override {
        calls.push_back("rules" + std::to_string(count));
        if (count > 0) block.assign(blocks, blocks + ruleBlockSize);
        return accept;
    }
    bool startAnalyse() override {
        calls.push_back("start");
        return true;
    }
    bool stopAnalyse() override {
        calls.push_back("stop");
        return true;
    }
};

struct FakeAdapter : IPatrolAnalyserAdapter {
    FakeAnalyser analyser;
    bool start = true;
    bool has = true;
    int references = 0;
    bool canStart() override { return start; }
    IPatrolAnalyser* getAnalyser() override {
        if (!has) return nullptr;
        ++references;
        return &analyser;
    }
    void releaseAnalyser(IPatrolAnalyser*) override { --references; }
};

}  // namespace

TEST(Config_Patrol, smartMotionBlock) {
    struct Case {
        const char* event;
        bool flag;
        uint8_t enable, level, featureDisable;
        int32_t type;
    } cases[] = {
        {R"({"enable": true, "smartMotionType": 3, "level": 3, "featureDisable": true})", true, 1,
         8, 1, 3},
        {R"({"enable": 1, "smartMotionType": "3", "level": 2})", false, 0, 5, 0, 0},
        {R"({"level": 7})", false, 0, 2, 0, 0},
        {R"({"level": "3"})", false, 0, 0, 0, 0},
        {"[1, 2]", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t block[ruleBlockSize];
        std::memset(block, 0xAB, sizeof(block));
        CPatrolSmartMotion::fillSmartMotionBlock(parse(c.event), c.flag, block);
        EXPECT_EQ(block[1], c.enable) << c.event;
        EXPECT_EQ(block[2], 186);
        int32_t type4, type40;
        std::memcpy(&type4, block + 4, 4);
        std::memcpy(&type40, block + 40, 4);
        EXPECT_EQ(type4, c.type) << c.event;
        EXPECT_EQ(type40, c.type);
        EXPECT_EQ(block[88], c.level) << c.event;
        EXPECT_EQ(block[89], c.featureDisable);
        EXPECT_EQ(block[90], c.flag ? 1 : 0);
        EXPECT_EQ(block[511], 0);
    }
    const NameValue other[] = {{"CrossLine", 1}, {nullptr, 0}};
    CPatrolSmartMotion::setRuleTypeTable(other);
    uint8_t block[ruleBlockSize];
    CPatrolSmartMotion::fillSmartMotionBlock(Json::Value(), false, block);
    EXPECT_EQ(block[2], 255);
    CPatrolSmartMotion::setRuleTypeTable(nullptr);
}

TEST(Config_Patrol, analyserOperations) {
    std::vector<unsigned> cleared;
    CPatrolSmartMotion patrol(2, true, false,
                              [&](unsigned channel) { cleared.push_back(channel); });
    FakeAdapter adapter;
    patrol.setSmartMotionRule(parse(R"({"enable": true})"), true);  // no adapter: nothing
    patrol.setAnalyserAdapter(&adapter);
    patrol.setSmartMotionRule(parse(R"({"enable": true})"), true);
    patrol.clearSmartMotionRule();
    patrol.stopAnalysis();
    EXPECT_EQ(adapter.analyser.calls,
              (std::vector<std::string>{"rules1", "start", "rules0", "start", "stop"}));
    EXPECT_EQ(adapter.references, 0);
    EXPECT_EQ(adapter.analyser.block[1], 1);

    adapter.analyser.calls.clear();
    adapter.start = false;
    patrol.setSmartMotionRule(parse("{}"), false);
    EXPECT_TRUE(adapter.analyser.calls.empty());
    adapter.has = false;
    patrol.clearSmartMotionRule();
    patrol.stopAnalysis();
    EXPECT_TRUE(adapter.analyser.calls.empty());

    EXPECT_FALSE(patrol.hasPatrolConfig());
    patrol.setPatrolConfig(4, parse("{}"));
    EXPECT_TRUE(patrol.hasPatrolConfig());
    CPatrolSmartMotion fixed(1, false, false, nullptr);
    fixed.setPatrolConfig(4, parse("{}"));
    EXPECT_FALSE(fixed.hasPatrolConfig());  // no patrol capability
    for (bool preset : {false, true}) {     // either capability is enough
        CPatrolSmartMotion one(1, preset, !preset, nullptr);
        one.setPatrolConfig(4, parse("{}"));
        EXPECT_TRUE(one.hasPatrolConfig()) << preset;
    }
    patrol.clearPlatformPatrol();
    fixed.clearPlatformPatrol();  // no adapter: nothing
    EXPECT_EQ(cleared, (std::vector<unsigned>{2}));
}

// An analyser that refuses the rules is still started and handed back: the refusal is only said.
TEST(Config_Patrol, aRefusedRuleConfigurationStillStartsTheAnalysis) {
    CPatrolSmartMotion patrol(1, true, true, nullptr);
    FakeAdapter adapter;
    adapter.analyser.accept = false;
    patrol.setAnalyserAdapter(&adapter);
    patrol.setSmartMotionRule(parse(R"({"enable": true, "level": 3})"), false);
    patrol.clearSmartMotionRule();
    EXPECT_EQ(adapter.analyser.calls,
              (std::vector<std::string>{"rules1", "start", "rules0", "start"}));
    EXPECT_EQ(adapter.references, 0);
    EXPECT_EQ(adapter.analyser.block[88], 8);
}

TEST(Config_Patrol, ruleConfigurationsByNumber) {
    CPatrolSmartMotion patrol(0, true, true, nullptr);
    Json::Value out = 7;
    EXPECT_FALSE(patrol.getPatrolConfig(3, out));
    EXPECT_EQ(out.asInt(), 7);  // left as it was
    patrol.setPatrolConfig(3, Json::Value("tour"));
    ASSERT_TRUE(patrol.getPatrolConfig(3, out));
    EXPECT_EQ(out.asString(), "tour");
    EXPECT_TRUE(patrol.hasPatrolConfig());
    EXPECT_TRUE(patrol.removePatrolConfig(3));
    EXPECT_FALSE(patrol.removePatrolConfig(3));
    EXPECT_FALSE(patrol.hasPatrolConfig());
}
