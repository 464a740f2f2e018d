// The foreign-object workflow: its object records on a clock the test drives, and the workflow
// through "ICRT"/"IDLT" with the stand-in plug-in: numbered rule messages with their checksum,
// the region command, alarms in the fmm block read by its layout, and frames given back once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_fod.h"
#include "platform/path/Environment.h"
#include "platform/sdk/zvop_scene.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace wkfltest {
namespace {

FOD_OBJ obj(uint32_t id, int32_t state, int32_t type = 4) {
    FOD_OBJ o{id, type, state, {10, 20, 110, 220}};
    return o;
}

TEST(Fod_Records, alarmTimingRepeatsAndForgetting) {
    auto t = std::make_unique<FOD_RECORDS_T>();
    WKFL_fodRecordsClear(t.get());
    t->durationMs = 3000, t->repeatMs = 2000;
    uint16_t al[FOD_RECORDS];
    const uint32_t base = 0xfffff000u;  // the millisecond clock wraps on the way
    FOD_OBJ o1 = obj(7, 1, 53);
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), &o1, 1, base, al, 100), 0u);
    EXPECT_EQ(t->count, 1u);
    std::vector<uint32_t> alarmTimes;
    for (uint32_t ms = 500; ms <= 8000; ms += 500) {
        FOD_OBJ o = obj(7, 2, 53);
        if (WKFL_fodRecordsUpdate(t.get(), &o, 1, base + ms, al, 100) == 1) {
            alarmTimes.push_back(ms);
            EXPECT_EQ(t->rec[al[0]].cls, 44u);  // types 53 and 54
            EXPECT_EQ(t->rec[al[0]].rect[2], 110);
        }
    }
    EXPECT_EQ(alarmTimes, (std::vector<uint32_t>{3000, 5000, 7000}));
    // not reported: kept up to 4999 ms, then forgotten; reported again it starts anew
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), nullptr, 0, base + 8000 + 4999, al, 100), 0u);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), nullptr, 0, base + 8000 + 5000, al, 100), 0u);
    EXPECT_EQ(t->count, 0u);
    FOD_OBJ again = obj(7, 2);
    WKFL_fodRecordsUpdate(t.get(), &again, 1, base + 13500, al, 100);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), &again, 1, base + 16000, al, 100), 0u);  // 2500 < 3000
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), &again, 1, base + 16500, al, 100), 1u);
    // gone (state 3) removes it; an unknown id is only logged
    FOD_OBJ gone[2] = {obj(7, 3), obj(99, 3)};
    WKFL_fodRecordsUpdate(t.get(), gone, 2, base + 17000, al, 100);
    EXPECT_EQ(t->count, 0u);
}

TEST(Fod_Records, fullTableAndTheAlarmCap) {
    auto t = std::make_unique<FOD_RECORDS_T>();
    WKFL_fodRecordsClear(t.get());
    t->durationMs = 0, t->repeatMs = 1000;
    std::vector<FOD_OBJ> many;
    for (uint32_t i = 0; i < FOD_RECORDS + 10; ++i) many.push_back(obj(i + 1, 2));
    LogRecorder log;
    uint16_t al[FOD_RECORDS];
    EXPECT_EQ(WKFL_fodRecordsUpdate(t.get(), many.data(), static_cast<uint32_t>(many.size()), 100,
                                    al, FOD_ALARMS_MAX),
              FOD_ALARMS_MAX);
    EXPECT_EQ(t->count, FOD_RECORDS);
    EXPECT_EQ(log.count("record free list is empty"), 10);
}

const SceneSpec kFod{"videoAnalyseSceneForeignDetect", 88,      "Fod", WKFL_TEST_FOD_PLUGIN,
                     "libzvivs_sdk_fod_debug.so",      "fodCfg"};

std::string fodPd() {
    return R"("algLibPath": "./alg/libzvivs_sdk_fod_debug.so", "cfgFilePath": "./alg/fodCfg/cfg.json")";
}

std::vector<uint8_t> fodRule(uint8_t index, uint8_t total, uint8_t enable, uint8_t id,
                             uint32_t type, uint32_t sens, uint32_t durS, uint32_t repS) {
    std::vector<uint8_t> b(FOD_RULE_BYTES, 0);
    b[0] = index, b[1] = total, b[2] = enable, b[3] = id;
    const uint32_t v[4] = {type, sens, durS, repS};
    std::memcpy(&b[4], v, sizeof v);
    return b;
}

std::vector<uint8_t> iscn(uint32_t n, uint32_t bodyPoints) {
    std::vector<uint8_t> b(4 + 8 * bodyPoints, 0);
    b[0] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < bodyPoints; ++i) {
        const uint32_t xy[2] = {100 + i, 0x10000u + 200 + i};  // the low 16 bits are used
        std::memcpy(&b[4 + 8 * i], xy, 8);
    }
    return b;
}

class FodEnv : public SceneEnv {
public:
    explicit FodEnv(const std::string& pluginCfg, const std::string& scene = pacedScene(),
                    const SceneSpec& spec = kFod)
        : SceneEnv(spec, fodPd(), pluginCfg, scene) {
        stats();  // loads the stand-in here first, so its counters outlive the service
    }
    uint32_t accepted() { return static_cast<uint32_t>(stats()[0]); }
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        std::vector<uint64_t> s = stats();
        EXPECT_GT(s[0], 0u);
        EXPECT_EQ(s[0], s[1]);
        EXPECT_EQ(s[2], 0u);
    }
};

const char* kAlways = R"({"hold": {"max": 6, "seed": 3}, "byIndex": [{"from": 0, "to": 1000000,
    "objects": [{"id": 31, "type": 54, "state": 2, "rect": [100, 200, 300, 400]}]}]})";

TEST(Fod_Workflow, ruleMessagesChecksumAndAlarmBlocks) {
    FodEnv env(kAlways);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    OSA_msleep(200);
    EXPECT_EQ(env.accepted(), 0u) << "no valid rules yet";
    // two messages: only the first is saved; the second completes the set
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 2, 1, 9, 1, 5, 1, 1)), 0);
    ASSERT_EQ(env.send(kTagIsetS, fodRule(1, 2, 1, 10, 1, 2, 60, 60)), 0);
    EXPECT_EQ(
        env.log.count("updateRule duration:1000 repeatInterval:1000 sensitive:5 threshold:49"), 1);
    std::vector<Block> blocks = env.collect(2500, -1);
    const Section* alarmSec = nullptr;
    FmmView alarmView;
    for (const Block& b : blocks) {
        FmmView v = readFmm(b.bytes);
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.areaType, FOD_AREA_TYPE);
        const Section* s0 = v.find(0);
        ASSERT_NE(s0, nullptr);
        if (u32(s0->data + 8) > 0 && alarmSec == nullptr) {
            alarmView = v;
            alarmSec = alarmView.find(0);
            // the frame kept for the alarm goes back with "SPCP", as the service does
            SI_SPCP_BODY sp{{u32(s0->data + 16), 0}};
            env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
        }
    }
    ASSERT_NE(alarmSec, nullptr) << "an alarm after the rule's second";
    const uint8_t* a = alarmSec->data + FOD_HEAD_BYTES;
    EXPECT_EQ(u32(alarmSec->data + 8), 1u);
    EXPECT_EQ(u32(a + 4), 1u);  // rule type
    EXPECT_EQ(u32(a + 8), 9u);  // rule id of the saved first message
    EXPECT_EQ(u32(a + 12), 1u);
    EXPECT_EQ(u32(a + 16), 31u);
    EXPECT_EQ(u32(a + 20), 44u);
    EXPECT_EQ(i32(a + 24), 100);
    EXPECT_EQ(i32(a + 36), 400);
    const Section* s1 = alarmView.find(1);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->data[0], FOD_OBJ_KIND);
    EXPECT_EQ(s1->data[4], 1);
    EXPECT_EQ(u16(s1->data + 2), 32u + 36u);
    EXPECT_EQ(u32(alarmSec->data + 4), 32u + 36u);
    EXPECT_EQ(u16(s1->data + 32 + 28), 200u * 8u);  // centre x
    EXPECT_EQ(u16(s1->data + 32 + 32), 100u * 8u);  // half width
    // both sections byte for byte, but for the alarm section's time and frame sequence
    ASSERT_EQ(alarmSec->len, FOD_HEAD_BYTES + FOD_ALARM_BYTES);
    uint64_t pinned = digest(alarmSec->data, 12);
    pinned = digest(alarmSec->data + 20, alarmSec->len - 20, pinned);
    EXPECT_EQ(digest(s1->data, s1->len, pinned), 0x69cf5044a9bf79aull);
    // the same set again: not sent, but valid, and the records start over
    env.log.clear();
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 2, 1, 9, 1, 5, 1, 1)), 0);
    ASSERT_EQ(env.send(kTagIsetS, fodRule(1, 2, 1, 10, 1, 2, 60, 60)), 0);
    EXPECT_EQ(env.log.count("same rule configuration"), 1);
    EXPECT_EQ(env.log.count("updateRule duration"), 0);
    // total 0 stops all processing
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 0, 1, 9, 1, 5, 1, 1)), 0);
    OSA_msleep(300);
    const uint32_t before = env.accepted();
    OSA_msleep(400);
    EXPECT_EQ(env.accepted(), before);
    // a disabled or foreign-type rule is no valid rule
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 0, 9, 1, 5, 1, 1)), 0);
    EXPECT_GE(env.log.count("don't have valid rule"), 1);
    // the refused set sent again is refused again, not taken as the same valid set
    env.log.clear();
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 0, 9, 1, 5, 1, 1)), 0);
    EXPECT_EQ(env.log.count("don't have valid rule"), 1);
    EXPECT_EQ(env.log.count("same rule configuration"), 0);
    OSA_msleep(300);
    const uint32_t refused = env.accepted();
    OSA_msleep(400);
    EXPECT_EQ(env.accepted(), refused) << "no frames under a refused rule set";
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// An unchanged rule set is not sent again, yet the frames keep flowing and the followed objects
// start over: an object that raised its one alarm (the repeat an hour off) raises a new first one.
TEST(Fod_Workflow, anUnchangedRuleSetKeepsTheFramesAndStartsTheRecordsOver) {
    FodEnv env(kAlways);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto alarmIn = [&env](const Block& b) {
        FmmView v = readFmm(b.bytes);
        const Section* s0 = v.ok ? v.find(0) : nullptr;
        if (s0 == nullptr || u32(s0->data + 8) == 0) return false;
        SI_SPCP_BODY sp{{u32(s0->data + 16), 0}};  // the frame kept for the alarm goes back
        env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
        return true;
    };
    auto alarms = [&](const std::vector<Block>& blocks) {
        int n = 0;
        for (const Block& b : blocks) {
            FmmView v = readFmm(b.bytes);
            const Section* s0 = v.ok ? v.find(0) : nullptr;
            n += s0 != nullptr ? static_cast<int>(u32(s0->data + 8)) : 0;
        }
        return n;
    };
    size_t since = env.an.received();
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 9, 1, 5, 1, 3600)), 0);
    ASSERT_EQ(alarms(env.collect(30000, -1, alarmIn, 0, &since)), 1);
    env.log.clear();
    since = env.an.received();
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 9, 1, 5, 1, 3600)), 0);
    EXPECT_EQ(env.log.count("same rule configuration"), 1);
    EXPECT_EQ(env.log.count("updateRule duration"), 0) << "not sent again";
    EXPECT_EQ(alarms(env.collect(30000, -1, alarmIn, 0, &since)), 1)
        << "the object was followed anew";
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// The rule's parameter block is the common region block of the shared rule records: the alarm
// times in milliseconds and the sensitivity at the places the behaviour engine reads them.
TEST(Fod_Workflow, ruleBlockIsTheSharedCommonRegionRecord) {
    const SceneSpec onIvs{kFod.sceneName,       kFod.scene,      kFod.service,
                          WKFL_TEST_IVS_PLUGIN, kFod.pluginName, kFod.cfgDir};
    SceneEnv env(onIvs, fodPd(), "{}");
    auto ruleFunc = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol(onIvs.pluginName, "KVTEST_ivsRuleFunc"));
    ASSERT_NE(ruleFunc, nullptr);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    uint8_t f[320] = {};
    EXPECT_EQ(ruleFunc(0, f, sizeof f), -1) << "no rule before the set is complete";
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 9, 1, 6, 3, 9)), 0);
    ASSERT_EQ(ruleFunc(0, f, sizeof f), static_cast<int>(sizeof f));
    zvivs_funcfg_iaa_common_region_t rec;
    std::memcpy(&rec, f, sizeof f);
    EXPECT_EQ(rec.head.byte_size, 512u);
    EXPECT_EQ(rec.head.func_type, static_cast<uint32_t>(ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE));
    EXPECT_EQ(rec.head.func_en, 1);
    EXPECT_EQ(rec.thresh_sec, 3000);
    EXPECT_EQ(rec.repeat_sec, 9000);
    EXPECT_EQ(rec.sensity, 6);
    EXPECT_EQ(rec.size_filter.filter_group_num, 0);
    EXPECT_EQ(u32(f + 172), 48u);
    EXPECT_EQ(digest(f, sizeof f), 3579153927988635678ull)
        << "the rule block, pinned before its words were named";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Fod_Workflow, commandsRefusedOrAccepted) {
    FodEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    struct Case {
        const char* name;
        uint32_t tag;
        std::vector<uint8_t> body;
        int rc;
    };
    const Case kCases[] = {
        {"region of 5 points", IVF_TAG('I', 'S', 'C', 'N'), iscn(5, 5), 0},
        {"31 points", IVF_TAG('I', 'S', 'C', 'N'), iscn(31, 31), -1},
        {"points beyond the body", IVF_TAG('I', 'S', 'C', 'N'), iscn(6, 3), -1},
        {"short rule", kTagIsetS, std::vector<uint8_t>(10, 0), -1},
        {"SWST", IVF_TAG('S', 'W', 'S', 'T'), std::vector<uint8_t>(4, 0), 0},
        {"SFMT", kTagSfmtS, std::vector<uint8_t>{0x40, 1, 0, 0, 0xb4, 0, 0, 0, 0, 0}, 0},
        {"unknown tag", IVF_TAG('I', 'C', 'L', 'S'), std::vector<uint8_t>(4, 0), -1},
        {"console", kTagGnrlS, words({"print", "all"}), 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(env.send(c.tag, c.body), c.rc) << c.name;
    EXPECT_EQ(env.log.count("(100,200)"), 1);  // the low 16 bits of each word
    EXPECT_EQ(env.log.count("unsupported cmd type(ICLS) for fod!"), 1);
    EXPECT_EQ(env.log.count("set print all."), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// The plug-in's answer to the configuration file: -2 (no such file) is taken and the service comes
// up; another failure ends the creation.
TEST(Fod_Workflow, aMissingConfigurationFileIsTakenAnotherFailureIsNot) {
    struct Case {
        const char* pluginCfg;
        int created;
    } const cases[] = {{R"({"fail": {"SetCfgFile": -2}})", 0},
                       {R"({"fail": {"SetCfgFile": -3}})", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pluginCfg);
        FodEnv env(c.pluginCfg);
        ASSERT_EQ(env.create(), c.created);
        EXPECT_EQ(env.log.count("pVdsSetCfgFile fail"), c.created == 0 ? 0 : 1);
        if (c.created == 0) {
            EXPECT_EQ(env.destroy(), 0);
        }
    }
}

TEST(Fod_Workflow, aDebugPathTooLongIsRefusedAndManyObjectsAreCut) {
    const std::string longPath(120, 'x');
    kv::setEnvironment("FOD_DEBUG_PATH", longPath.c_str());
    FodEnv env(R"({"byIndex": [{"from": 0, "to": 1000000, "many": 150}]})");
    const int created = env.create();
    kv::setEnvironment("FOD_DEBUG_PATH", nullptr);
    ASSERT_EQ(created, 0);
    EXPECT_EQ(env.log.count("FOD_DEBUG_PATH longer than 99 characters, refused"), 1);
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 3, 1, 5, 100, 100)), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(1200, -1, nullptr, 1);
    ASSERT_FALSE(blocks.empty());
    for (const Block& b : blocks) {
        FmmView v = readFmm(b.bytes);
        ASSERT_TRUE(v.ok);
        const Section* s1 = v.find(1);
        ASSERT_NE(s1, nullptr);
        EXPECT_EQ(s1->data[4], FOD_OBJS_MAX);
        EXPECT_EQ(s1->len, 32u + 36u * FOD_OBJS_MAX);
    }
    EXPECT_GE(env.log.count("cut to 100"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

TEST(Fod_Workflow, twentyThousandFramesHeldAtRandomComeBackOnce) {
    const char* scene = burstScene();
    FodEnv env(R"({"hold": {"max": 20, "seed": 8}, "byIndex": [{"from": 0, "to": 100000000,
        "objects": [{"id": 4, "type": 53, "state": 2, "rect": [10, 10, 60, 60]}]}]})",
               scene);
    env.an.keep(4);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 3, 1, 5, 100, 100)), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_GE(deliverFrames(20000), 20000u);
    EXPECT_EQ(env.destroy(), 0);  // mid-burst
    env.expectAllBack();
    EXPECT_GT(env.stats()[3], 3u) << "the plug-in did hold frames";
    EXPECT_EQ(env.an.bad(), 0);
}

// A video group without a data format gets a result size of 0: the core then has no room for a
// block, so the service delivers none, and its frames still go back.
TEST(Fod_Workflow, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    FodEnv env(kAlways, pacedScene(), withoutFormats(kFod));
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 9, 1, 5, 1, 1)), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.accepted() >= 20; })) << "frames analysed";
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_EQ(env.log.count("ASSERT"), 0) << "a block past the stated size";
    EXPECT_GE(env.log.count("ViGrp config error"), 1);
}

// The enable command answers the channel's own refusal of the feed control.
TEST(Fod_Workflow, theEnableDrivesTheFeedAndAnswersItsRefusal) {
    FodEnv env("{}");
    expectEnableControlsTheFeed(WKFL_fodRow(), kFod.scene, {-7, -7});
}

// The plug-in is enabled by the low byte of the word, while the feed follows the whole word. A
// stand-in that holds its results while enabled shows the plug-in's side: enabled by 1 it
// announces none; given 0x100 the feed runs and the plug-in, left disabled, announces them.
TEST(Fod_Workflow, thePluginTakesTheLowByteOfTheEnableWord) {
    const struct {
        uint32_t word;
        bool blocks;
    } kCases[] = {{0x100, true}, {1, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(::testing::Message() << "enable " << k.word);
        FodEnv env(R"({"disable": {"holdResults": true}, "byIndex": [{"from": 0, "to": 100000000,
            "objects": [{"id": 4, "type": 53, "state": 2, "rect": [10, 10, 60, 60]}]}]})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(kTagIsetS, fodRule(0, 1, 1, 3, 1, 5, 100, 100)), 0);
        ASSERT_EQ(env.enable(k.word), 0);
        ASSERT_TRUE(waitUntil([&] { return env.accepted() >= 4; })) << "frames analysed";
        EXPECT_EQ(env.collect(300, -1, nullptr, k.blocks ? 1 : 0).empty(), !k.blocks)
            << "blocks of the plug-in's results";
        EXPECT_EQ(env.destroy(), 0);
    }
}

}  // namespace
}  // namespace wkfltest
