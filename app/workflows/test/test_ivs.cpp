// The IVS workflow through "ICRT"/"IDLT" and its service node: plug-in bring-up, frames held by
// the plug-in, rule sets and the configuration commands.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "app/dsp/adl.h"
#include "app/dsp/ivf_debug.h"
#include "app/workflows/test/IvsTestEnv.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kTagScal = IVF_TAG('S', 'C', 'A', 'L');
constexpr uint32_t kTagTcal = IVF_TAG('T', 'C', 'A', 'L');
constexpr uint32_t kTagSfmt = IVF_TAG('S', 'F', 'M', 'T');
constexpr uint32_t kTagPara = IVF_TAG('P', 'A', 'R', 'A');

struct BringUp {
    const char* name;
    const char* pd;      // product configuration members
    const char* plugin;  // the plug-in's configuration
    int rc;              // of "ICRT"
    const char* log;     // a line the failure or success logs
};

const BringUp kBringUps[] = {
    {"builtin", R"("dlopenAlgLibEn": 0, "algCfgSetEn": 1)", "{}", -1,
     "[0] ZVIVS_VDS_Init fail! ret:-1"},
    {"builtinCfg", R"("dlopenAlgLibEn": 0)", "{}", -1,
     "pVdsSetCfgFile <ZVIVS_VDS_SetCfgFile> fail! ret:-1"},
    {"cfgMinus2", "", R"({"fail": {"SetCfgFile": -2}})", 0, "WKFL_ivsVdsCreate success"},
    {"cfgFails", "", R"({"fail": {"SetCfgFile": -3}})", -1,
     "pVdsSetCfgFile <ZVIVS_VDS_SetCfgFile> fail! ret:-3"},
    {"api230", "", R"({"apiVersion": "2.3.0"})", -1, "api_veraion is different"},
    {"api221", "", R"({"apiVersion": "2.2.1"})", -1, "api_veraion is different"},
    {"api3", "", R"({"apiVersion": "3.0.0"})", -1, "api_veraion is different"},
    {"api220x", "", R"({"apiVersion": "2.2.0.77"})", 0, "api_veraion<v2.2.0>"},
    {"api200", "", R"({"apiVersion": "2.0.0"})", 0, "api_veraion<v2.0.0>"},
    {"noVersion", "", R"({"omitSlots": ["GetVersion"]})", 0, "common_interface.GetVersion is NULL"},
    {"noSignalSlot", "", R"({"omitSlots": ["RegInputSignalCallBack"]})", -1,
     "vds's register call back function is null!"},
    {"noSetEnableSlot", "", R"({"omitSlots": ["SetEnable"]})", -1, "SetEnable fail! ret:-1"},
    {"init", "", R"({"fail": {"Init": -4}})", -1, "ZVIVS_VDS_Init fail! ret:-4"},
    {"getCap", "", R"({"fail": {"GetCap": -4}})", -1, "ZVIVS_VDS_GetCap fail! ret:-4"},
    {"create", "", R"({"fail": {"CreateHandle": -4}})", -1, "ZVIVS_VDS_CreateHandle fail! ret:-4"},
    {"regRelease", "", R"({"fail": {"RegReleaseImageCallBack": -4}})", -1,
     "RegReleaseImageCallBack fail! ret:-4"},
    {"regDone", "", R"({"fail": {"RegProcessDoneCallBack": -4}})", -1,
     "RegProcessDoneCallBack fail! ret:-4"},
    {"regSignal", "", R"({"fail": {"RegInputSignalCallBack": -4}})", -1,
     "RegInputSignalCallback fail! ret:-4"},
    {"console", "", R"({"fail": {"SetParamConsole": -4}})", -1, "SetParamConsole fail! ret:-4"},
    {"algParam", "", R"({"fail": {"UpdateAlgorithmInfo/0x2000": -4}})", -1,
     "UpdateAlgorithmInfo algParam fail! ret:-4"},
    {"version", "", R"({"fail": {"GetVersion": -4}})", -1, "Alg GetVersion fail! ret:-4"},
    {"rules", "", R"({"fail": {"UpdateRuleInfo": -4}})", -1, "UpdateRuleInfo fail! ret:-4"},
    {"filter", "", R"({"fail": {"UpdateAlgorithmInfo/0x2002": -4}})", -1,
     "UpdateAlgorithmInfo filter fail! ret:-4"},
    {"enable", "", R"({"fail": {"SetEnable": -4}})", -1, "SetEnable fail! ret:-4"},
    {"cfgInCaps", R"("algCfgSetEn": 1)", "{}", 0, "algHandle set cfgfile path"},
    {"defaultRule", R"("isSetDefaultRule": 1)", "{}", 0, "WKFL_ivsVdsCreate success"},
    {"modelFile", R"("modelFilePath": "./alg/ivs.model")", "{}", 0,
     "[0] pInterface->UpdateAlgorithmInfo set model file path <./alg/ivs.model>.\n"},
    {"noModelFile", "", "{}", 0, "[0] Setting model file path is not supported.\n"},
    {"vlmMissing", R"("vlmAlgLibPath": "./alg/none.so")", "{}", 0, "ADL_vdsOpen: -1"},
};

class Ivs_BringUp : public ::testing::TestWithParam<BringUp> {};

TEST_P(Ivs_BringUp, eachStepIsCheckedAndAFailureLeavesNothing) {
    const BringUp& c = GetParam();
    IvsEnv env(c.pd, c.plugin);
    ASSERT_TRUE(env.core.started());
    uint64_t mask = std::strcmp(c.name, "vlmMissing") == 0 ? 193 : 0;
    EXPECT_EQ(env.create(mask), c.rc);
    EXPECT_GE(env.log.count(c.log), 1) << c.log;
    std::vector<uint64_t> s = env.stats();
    if (c.rc != 0) {
        EXPECT_EQ(s[5], 0u) << "handles left";
        EXPECT_EQ(s[6], 0u) << "Init not undone";
        EXPECT_EQ(ADL_soRefCount("./alg/libwkfl_test_ivs.so"), 0);
        return;
    }
    if (std::strcmp(c.name, "defaultRule") == 0) {
        auto fn = reinterpret_cast<int (*)(uint32_t*, int, uint32_t*)>(
            env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRules"));
        uint32_t ids[4], updates = 0;
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn(ids, 4, &updates), 1);  // the default rule went to the plug-in at creation
        EXPECT_EQ(ids[0], 0u);
        // A line from (0,0) to (1024,1024), crossed by people either way (alarm bits 5).
        auto region = reinterpret_cast<int (*)(int, uint8_t*, int)>(
            env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRuleRegion"));
        auto func = reinterpret_cast<int (*)(int, uint8_t*, int)>(
            env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRuleFunc"));
        ASSERT_TRUE(region != nullptr && func != nullptr);
        std::vector<uint8_t> g(160, 0xee), fb(320, 0xee);
        ASSERT_EQ(region(0, g.data(), 160), 160);
        ASSERT_EQ(func(0, fb.data(), 320), 320);
        std::vector<uint8_t> lineWant(160, 0);
        const uint32_t head[2] = {160, 2};
        const int16_t pts[4] = {0, 0, 1024, 1024};
        std::memcpy(lineWant.data(), head, sizeof head);
        std::memcpy(lineWant.data() + 8, pts, sizeof pts);
        EXPECT_EQ(g, lineWant) << "the default rule's line";
        std::vector<uint8_t> funcWant(320, 0);
        const uint32_t fh[6] = {292, 0x10001, 0, 0, 5, 1};
        std::memcpy(funcWant.data(), fh, sizeof fh);
        EXPECT_EQ(fb, funcWant) << "the default rule's function";
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    s = env.stats();
    EXPECT_EQ(s[5], 0u);
    EXPECT_EQ(s[6], 0u);
    EXPECT_EQ(ADL_soRefCount("./alg/libwkfl_test_ivs.so"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_BringUp, ::testing::ValuesIn(kBringUps));

// The create record carries the configured alert maximum and, in pour mode or for the second-stage
// scene parameter, the sub-solution type the plug-in runs.
TEST(Ivs_BringUp, theCreateRecordNamesTheAlertMaximumAndTheSubSolution) {
    const struct {
        const char* svc;
        uint64_t mask;
        int64_t sub;
    } cases[] = {{"", 0, 0}, {"pour", 0, 0x1013}, {"", 193, 0x1012}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.svc << " " << c.mask);
        IvsEnv env(R"("alertMaxNum": 7, "vlmNotInit": 1)", "{}", kScene,
                   *c.svc ? ivsSvc(c.svc, "shm") : ivsSvc(), *c.svc ? R"("supWorkImgDec": 1)" : "");
        ASSERT_TRUE(env.core.started());
        ASSERT_EQ(env.create(c.mask), 0);
        auto caps = reinterpret_cast<void (*)(int64_t*)>(
            env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsCaps"));
        ASSERT_NE(caps, nullptr);
        int64_t words[2] = {0, 0};
        caps(words);
        EXPECT_EQ(words[0], 7);
        EXPECT_EQ(words[1], c.sub);
        EXPECT_EQ(env.an.destroy(0, 0), 0);
    }
}

// The console command lives as long as the workflow: a line for "ivs_0" after the deletion must
// find nothing rather than call into the freed object.
TEST(Ivs_BringUp, theConsoleCommandGoesWithTheWorkflow) {
    IvsEnv env("", "{}");
    ASSERT_TRUE(env.core.started());
    char line[] = "ivs_0", again[] = "ivs_0";
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(IVF_debugDealCmd(line), 0);
    ASSERT_EQ(env.an.destroy(0, 0), 0);
    EXPECT_EQ(IVF_debugDealCmd(again), -1);
}

TEST(Ivs_Frames, heldFramesComeBackOnceAndAtMost32AreOut) {
    const char* scene = R"({"paced": false, "depth": 64, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60,
         "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 6, "vy": 0, "luma": 240}]}]})";
    IvsEnv env(R"("detectMaxNum": 4)", R"({"hold": {"max": 40, "seed": 11}})", scene);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    env.an.keep(4);
    ASSERT_EQ(env.enable(1), 0);
    const uint64_t target = 20000;
    for (int i = 0; i < 1200 * KV_TEST_SLOWDOWN && env.stats()[0] < target; ++i) OSA_msleep(100);
    std::vector<uint64_t> s = env.stats();
    ASSERT_GE(s[0], target) << "frames handed to the plug-in";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    s = env.stats();
    EXPECT_EQ(s[0], s[1]) << "every image fetched came back";
    EXPECT_EQ(s[2], 0u) << "none twice";
    EXPECT_LE(s[3], 32u) << "at most 32 out at once";
    EXPECT_GT(s[3], 8u) << "the plug-in did hold frames";
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_EQ(env.an.bad(), 0);
    EXPECT_GT(env.an.received(), 1000u);
}

TEST(Ivs_Frames, framesWithoutRulesOrWhileDisabledGoStraightBack) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);  // processing on, but no rule yet
    OSA_msleep(200);
    EXPECT_EQ(env.stats()[0], 0u);
    ASSERT_EQ(env.wholeRegion(), 0);
    waitUntil([&] { return env.stats()[0] >= 5; });
    EXPECT_GE(env.stats()[0], 5u);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// The image record of a frame: the service's frame rate in frames per second, the NV21 code and
// the record's size.
TEST(Ivs_Frames, theImageRecordCarriesTheFrameRate) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto image = reinterpret_cast<void (*)(int32_t*)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsImage"));
    ASSERT_NE(image, nullptr);
    int32_t words[6] = {-1, -1, -1, -1, -1, 0};
    // Three images: the frame sequence numbers count on, so the last one is not the first.
    waitUntil([&] {
        image(words);
        return words[5] >= 3;
    });
    EXPECT_EQ(words[0], 25);
    EXPECT_EQ(words[1], 15);
    EXPECT_EQ(words[2], 536);
    EXPECT_EQ(words[3], 1) << "plane 1 lies stride x height after plane 0";
    EXPECT_GE(words[4], 2) << "the image carries the frame's sequence number";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// A video group without a data format gets a result size of 0: the core then has no room for a
// block, so the service delivers none, and its frames still go back.
TEST(Ivs_Frames, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    std::string svc = ivsSvc();
    const std::string one =
        R"([{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}])";
    svc.replace(svc.find(one), one.size(), "[]");
    IvsEnv env("", "{}", kScene, svc);
    ASSERT_TRUE(env.core.started());
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    waitUntil([&] { return env.stats()[1] >= 20; });
    ASSERT_GE(env.stats()[1], 20u) << "frames the plug-in gave back";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    const std::vector<uint64_t> s = env.stats();
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_GE(env.log.count("[0] ViGrp config error \n"), 1);
}

// A channel that gives NV12 frames hands them in with the plug-in's NV12 code, not NV21's.
TEST(Ivs_Frames, anNv12FrameGoesInWithTheNv12Code) {
    std::string svc = ivsSvc();
    svc.replace(svc.find("\"NV21\""), 6, "\"NV12\"");
    IvsEnv env("", "{}", kScene, svc);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto image = reinterpret_cast<void (*)(int32_t*)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsImage"));
    ASSERT_NE(image, nullptr);
    int32_t words[6] = {-1, -1, -1, -1, -1, 0};
    waitUntil([&] {
        image(words);
        return words[0] != -1;
    });
    EXPECT_EQ(words[1], 12);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// A plug-in that flushes on SetEnable(0) waits there until every frame is back, and the frames
// come back through the result thread: disabling must let it run. The plug-in holds its results
// until it is disabled, so results wait at the moment of "IVEN" 0, every time; it gives up after
// 3 s (-5), which the workflow logs.
TEST(Ivs_Frames, disablingGivesBackTheFramesWhoseResultsWait) {
    IvsEnv env("", R"({"disable": {"drainMs": 3000, "holdResults": true}})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    waitUntil([&] { return env.stats()[0] >= 4; });
    ASSERT_GE(env.stats()[0], 4u) << "frames handed to the plug-in";
    EXPECT_EQ(env.enable(0), 0);
    std::vector<uint64_t> s = env.stats();
    EXPECT_EQ(s[0], s[1]) << "frames still in the plug-in after IVEN 0";
    EXPECT_EQ(env.log.count("update (IVEN) fail"), 0);
    EXPECT_EQ(env.log.count("[0] update ivs_vds (IVEN) success. Enable:0"), 1);
    // Enabled again, it analyses and gives results as before.
    const uint64_t results = s[4];
    ASSERT_EQ(env.enable(1), 0);
    waitUntil([&] { return env.stats()[0] >= s[0] + 4; });
    EXPECT_EQ(env.enable(0), 0);
    EXPECT_GT(env.stats()[4], results);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    s = env.stats();
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(s[2], 0u);
}

uint64_t sourceDelivered() {
    ZVOP_SCENE_STATS st{};
    return ZVOP_SCENE_stats(0, &st) == 0 ? st.delivered : 0;
}

// The frames a disable waits for go back to the video source from the result thread, so the
// source is paused first: a data thread that went on taking frames only to drop them would keep
// the source's channel busy against those releases. The plug-in takes 300 ms to give its frames
// back, and the unpaced source hands out none meanwhile (at most the one being taken at the
// pause); enabled again, frames flow to the plug-in as before.
TEST(Ivs_Frames, disablingPausesTheSourceBeforeThePluginGivesItsFramesBack) {
    IvsEnv env("", R"({"disableMs": 300})");
    auto probe = reinterpret_cast<void (*)(uint64_t(*)())>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsProbeDisable"));
    auto atDisable = reinterpret_cast<uint64_t (*)()>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsAtDisable"));
    ASSERT_EQ(env.create(), 0);
    ASSERT_TRUE(probe != nullptr && atDisable != nullptr);
    probe(sourceDelivered);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    waitUntil([&] { return env.stats()[0] >= 4; });
    ASSERT_GE(env.stats()[0], 4u) << "frames handed to the plug-in";
    ASSERT_EQ(env.enable(0), 0);
    const uint64_t before = atDisable();
    ASSERT_NE(before, UINT64_MAX) << "the plug-in was not disabled";
    EXPECT_LE(sourceDelivered() - before, 1u) << "frames taken from the source during the disable";
    const uint64_t accepted = env.stats()[0];
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_TRUE(waitUntil([&] { return env.stats()[0] >= accepted + 4; }));
    probe(nullptr);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    std::vector<uint64_t> s = env.stats();
    EXPECT_EQ(s[0], s[1]);
}

uint32_t ruleUpdates(IvsEnv& env, int* count = nullptr, std::vector<uint32_t>* ids = nullptr) {
    auto fn = reinterpret_cast<int (*)(uint32_t*, int, uint32_t*)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRules"));
    uint32_t buf[8] = {}, updates = 0;
    int n = fn(buf, 8, &updates);
    if (count != nullptr) *count = n;
    if (ids != nullptr) ids->assign(buf, buf + (n > 0 ? n : 0));
    return updates;
}

TEST(Ivs_Config, ruleSetsGoToThePluginOnceAfterTheLastRule) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    const uint32_t before = ruleUpdates(env);
    std::vector<std::pair<int, int>> box = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    ASSERT_EQ(env.rule(ivsRule(0, 3, 4, 1, 0x10002, box, 1)), 0);
    ASSERT_EQ(env.rule(ivsRule(1, 3, 2, 0, 0x10001, {{0, 0}, {1000, 1000}}, 0)), 0);
    EXPECT_EQ(ruleUpdates(env), before);
    ASSERT_EQ(env.rule(ivsRule(2, 3, 3, 1, 0x10002, box, 1)), 0);
    int count = 0;
    std::vector<uint32_t> ids;
    EXPECT_EQ(ruleUpdates(env, &count, &ids), before + 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ids, (std::vector<uint32_t>{4, 2, 3}));
    env.log.clear();
    EXPECT_EQ(env.console({"print", "information"}), 0);
    EXPECT_EQ(env.log.count("ruleEnable:1"), 1);

    // Index beyond the count: refused, and the rules count as not configured.
    EXPECT_EQ(env.rule(ivsRule(2, 2, 5, 1, 0x10002, box, 1)), -1);
    EXPECT_GE(env.log.count("[0] Invalid parameters(2,2,4)!"), 1);
    env.log.clear();
    env.console({"print", "information"});
    EXPECT_EQ(env.log.count("ruleEnable:0"), 1);
    // A count above the plug-in's rule limit (4) is refused the same way.
    EXPECT_EQ(env.rule(ivsRule(0, 5, 5, 1, 0x10002, box, 1)), -1);
    // A rule id above the rule limit.
    EXPECT_EQ(env.rule(ivsRule(0, 1, 9, 1, 0x10002, box, 1)), -1);
    EXPECT_GE(env.log.count("the ruleId beyond 4"), 1);

    // The empty set restores the default rule without telling the plug-in.
    ASSERT_EQ(env.wholeRegion(), 0);
    const uint32_t now = ruleUpdates(env);
    std::vector<uint8_t> empty(852, 0);
    EXPECT_EQ(env.rule(empty), 0);
    EXPECT_EQ(ruleUpdates(env), now);
    EXPECT_GE(env.log.count("[0] IVS clear rule configuration"), 1);
    env.log.clear();
    env.console({"print", "information"});
    EXPECT_EQ(env.log.count("ruleEnable:0"), 1);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

std::vector<uint8_t> staffBody(uint32_t horizontal, std::vector<uint32_t> verticals) {
    std::vector<uint8_t> b(1968, 0);
    auto put32 = [&](size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    put32(0, 1952), put32(4, 11), put32(8, 1);
    const size_t set = 12;
    put32(set + 124, static_cast<uint32_t>(verticals.size()));
    for (size_t i = 0; i < verticals.size(); ++i) put32(set + 192 + 4 * i, verticals[i]);
    put32(set + 224, 1);
    put32(set + 292, horizontal);
    return b;
}

void testPoints(std::vector<uint8_t>& b, uint16_t mode, int16_t x1, int16_t y1, int16_t x2,
                int16_t y2) {
    std::memcpy(b.data() + 1952, &mode, 2);
    int16_t p[4] = {x1, y1, x2, y2};
    std::memcpy(b.data() + 1960, p, sizeof p);
}

// The person-only application types (0, 1, 5, 7) look for people alone; the plug-in gets the rule
// with only the person bit of its object types. A lone SMD rule leaves the frames hidden.
TEST(Ivs_Config, personOnlyRulesKeepThePersonBitAndAnSmdRuleHidesTheFrames) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto func = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRuleFunc"));
    ASSERT_NE(func, nullptr);
    const std::vector<std::pair<int, int>> box = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    const struct {
        uint8_t appType;
        uint32_t mask, sent;
    } cases[] = {{0, 3, 1}, {1, 3, 1}, {5, 3, 1}, {7, 3, 1}, {2, 3, 3}, {7, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{c.appType} << " mask " << c.mask);
        ASSERT_EQ(env.rule(ivsRule(0, 1, 1, c.appType, 0x10002, box, 1, 0x20, c.mask)), 0);
        std::vector<uint8_t> fb(320, 0);
        ASSERT_EQ(func(0, fb.data(), 320), 320);
        uint32_t mask = 0;
        std::memcpy(&mask, fb.data() + 20, 4);
        EXPECT_EQ(mask, c.sent);
    }
    for (uint32_t f : {0x10049u, 0x10002u}) {
        ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 3, f, box, 1)), 0);
        env.log.clear();
        EXPECT_EQ(env.console({"print", "information"}), 0);
        EXPECT_EQ(env.log.count(f == 0x10049u ? "hiddenFrame:1" : "hiddenFrame:0"), 1) << f;
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

TEST(Ivs_Config, staffTestComputesTheLengthWhenThePluginGivesNone) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto staff = staffBody(300, {100, 200});
    ASSERT_EQ(env.an.execute(kTagScal, staff.data(), 1968), 0);
    auto t = staffBody(0, {});
    testPoints(t, 1, 100, 50, 320, 60);
    std::vector<uint8_t> untouched = t;
    EXPECT_EQ(env.an.execute(kTagTcal, t.data(), 1968), -1);  // processing is off
    EXPECT_EQ(t, untouched);
    ASSERT_EQ(env.enable(1), 0);
    struct Case {
        uint16_t mode;
        int16_t x1, y1, x2, y2;
        uint32_t want;
    } cases[] = {
        {1, 100, 50, 320, 60, 300 * 220 / 110},   // horizontal staff
        {2, 100, 50, 300, 390, 150 * 340 / 170},  // the vertical staffs' mean
        {0, 100, 50, 300, 390,
         150 * 340 / 170},  // metric test: not supported, computed like vertical
    };
    for (const Case& c : cases) {
        testPoints(t, c.mode, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(env.an.execute(kTagTcal, t.data(), 1968), 0);
        EXPECT_EQ(u32(t.data() + 1956), c.want) << "mode " << c.mode;
    }
    EXPECT_GE(env.log.count("[0] unsupport test mode:0"), 1);
    // The vertical reference is the staffs' sum over their count: 301 / 2 cm.
    staff = staffBody(300, {100, 201});
    ASSERT_EQ(env.an.execute(kTagScal, staff.data(), 1968), 0);
    testPoints(t, 2, 100, 50, 300, 390);
    ASSERT_EQ(env.an.execute(kTagTcal, t.data(), 1968), 0);
    EXPECT_EQ(u32(t.data() + 1956), 150u * 340 / 170);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// A length the plug-in answers is the staff test's result as it is.
TEST(Ivs_Config, staffTestTakesThePluginsLength) {
    IvsEnv env("", R"({"staffAnswer": 432})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto t = staffBody(0, {});
    for (uint16_t mode : {1, 2}) {
        testPoints(t, mode, 100, 50, 320, 60);
        ASSERT_EQ(env.an.execute(kTagTcal, t.data(), 1968), 0);
        EXPECT_EQ(u32(t.data() + 1956), 432u) << "mode " << mode;
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// At creation the service asks for the channel's maximum size (320 x 180) scaled down to the
// configured area, in whole blocks of 32 x 8.
TEST(Ivs_BringUp, theDefaultFormatIsTheScaledMaximumInWholeBlocks) {
    const struct {
        const char* size;
        const char* line;
    } cases[] = {
        {"320, \"imgHeight\": 180", "[0] setformat(320,176)\n"},
        {"160, \"imgHeight\": 90", "[0] setformat(160,88)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string svc = ivsSvc();
        const std::string configured = "320, \"imgHeight\": 180";
        svc.replace(svc.find(configured), configured.size(), c.size);
        IvsEnv env("", "{}", kScene, svc);
        ASSERT_EQ(env.create(), 0);
        EXPECT_EQ(env.log.count(c.line), 1) << c.line;
        EXPECT_EQ(env.an.destroy(0, 0), 0);
    }
}

TEST(Ivs_Config, formatCommandsAndUnknownTags) {
    IvsEnv env(R"("snapModeMask": 2)", "{}");
    ASSERT_EQ(env.create(), 0);
    // The channel's maximum is 320 x 180: sizes cut to whole blocks (the maximum itself is
    // accepted), and sizes above it in either direction (refused, each with its warning).
    struct Fmt {
        uint32_t w, h;
        const char* line;
        int failed;  // "set video format failed" lines
    } fmts[] = {
        {300, 170, "[0] setformat(288,168)\n", 0},
        {310, 175, "[0] setformat(288,168)\n", 0},
        {320, 180, "[0] setformat(320,176)\n", 0},
        {5000, 170, "[0] setformat(5000,170), w or h > (320,180)\n", 1},
        {320, 181, "[0] setformat(320,181), w or h > (320,180)\n", 1},
    };
    for (const Fmt& c : fmts) {
        uint8_t fmt[12] = {};
        std::memcpy(fmt, &c.w, 4), std::memcpy(fmt + 4, &c.h, 4);
        env.log.clear();
        EXPECT_EQ(env.an.execute(kTagSfmt, fmt, sizeof fmt), 0);
        EXPECT_EQ(env.log.count(c.line), 1) << c.line;
        EXPECT_EQ(env.log.count("[0] ivs:set video format failed.\n"), c.failed) << c.line;
    }
    uint32_t x = 0;
    EXPECT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'E'), &x, 4), -1);
    EXPECT_GE(env.log.count("[0] Unsupport cmd type(ISCE) for IVE!"), 1);
    EXPECT_EQ(env.an.execute(kTagPara, &x, 2), -1);  // too short a body
    EXPECT_EQ(env.console({"print", "proc"}), 0);
    EXPECT_GE(env.log.count("[0] Unsupport print cmd[proc]"), 1);
    EXPECT_EQ(env.console({"print", "all"}), 0);
    EXPECT_GE(env.log.count("[0] set print all."), 1);
    EXPECT_EQ(env.console({"vlm_alg", "help"}), 0);
    EXPECT_GE(env.log.count("[0] vlm Debug: vlm is not enable"), 1);
    EXPECT_EQ(env.console({"help"}), 0);
    EXPECT_GE(
        env.log.count("algParam [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]"), 1);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// The records the plug-in is given, pinned by their bytes: the region lists of a scene command,
// the staff record of a calibration, and the region and function blocks of a rule set (with the
// person bit the workflow sets for the person-only application types).
TEST(Ivs_Records, sceneStaffAndRuleRecordsKeepTheirBytes) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto record = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRecord"));
    auto ruleFunc = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRuleFunc"));
    auto ruleRegion = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsRuleRegion"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(ruleFunc, nullptr);
    ASSERT_NE(ruleRegion, nullptr);
    // At creation the plug-in is given the whole picture as the detection region and no masks.
    {
        std::vector<uint8_t> got(1024, 0);
        ASSERT_EQ(record(0, got.data(), static_cast<int>(got.size())), 4 + 124);
        const uint32_t head[2] = {1, 4};
        const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
        EXPECT_EQ(std::memcmp(got.data(), head, sizeof head), 0);
        EXPECT_EQ(std::memcmp(got.data() + sizeof head, pts, sizeof pts), 0);
    }
    std::vector<uint8_t> scn(2400, 0);
    auto put32 = [](std::vector<uint8_t>& b, size_t off, uint32_t v) {
        std::memcpy(b.data() + off, &v, 4);
    };
    auto points = [](std::vector<uint8_t>& b, size_t off, std::vector<std::pair<int, int>> pts) {
        for (size_t i = 0; i < pts.size(); ++i) {
            int16_t xy[2] = {static_cast<int16_t>(pts[i].first),
                             static_cast<int16_t>(pts[i].second)};
            std::memcpy(b.data() + off + 4 * i, xy, 4);
        }
    };
    put32(scn, 0, 2352), put32(scn, 8, 7);
    put32(scn, 16, 5);
    points(scn, 20, {{10, 10}, {900, 12}, {1000, 800}, {500, 1010}, {3, 700}});
    put32(scn, 140, 2);
    put32(scn, 144, 3);
    points(scn, 148, {{100, 100}, {200, 100}, {150, 300}});
    put32(scn, 144 + 124, 4);
    points(scn, 148 + 124, {{600, 600}, {700, 600}, {700, 700}, {600, 700}});
    put32(scn, 2068, 77);
    ASSERT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'N'), scn.data(), 2400), 0);
    std::vector<uint8_t> got(4096, 0);
    int n = record(0, got.data(), static_cast<int>(got.size()));
    ASSERT_EQ(n, 4 + 124 + 4 + 2 * 124);
    EXPECT_EQ(digest(got.data(), static_cast<size_t>(n)), 0x278d0757219efce3ull)
        << "the region lists";
    // At most 30 detection points and 10 mask regions: one more of either is refused, and the
    // plug-in keeps the regions it had; both limits at once are taken.
    struct Limit {
        uint32_t points, masks;
        int rc, recordLen;
    } limits[] = {{31, 2, -1, n}, {5, 11, -1, n}, {30, 10, 0, 4 + 124 + 4 + 10 * 124}};
    for (const Limit& c : limits) {
        std::vector<uint8_t> b = scn;
        put32(b, 16, c.points), put32(b, 140, c.masks);
        EXPECT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'N'), b.data(), 2400), c.rc) << c.points;
        std::vector<uint8_t> now(4096, 0);
        EXPECT_EQ(record(0, now.data(), static_cast<int>(now.size())), c.recordLen) << c.points;
        if (c.rc != 0) {
            EXPECT_EQ(now, got) << c.points;
        }
    }
    auto staff = staffBody(300, {100, 200, 250});
    ASSERT_EQ(env.an.execute(kTagScal, staff.data(), 1968), 0);
    n = record(1, got.data(), static_cast<int>(got.size()));
    ASSERT_EQ(n, 1968);
    EXPECT_EQ(digest(got.data(), static_cast<size_t>(n)), 0xc3922665323db2d3ull)
        << "the staff record";

    std::vector<uint8_t> fence =
        ivsRule(2, 3, 3, 2, 0x10001, {{0, 0}, {1000, 20}, {1010, 990}}, 3, 0x40, 6);
    put32(fence, 160, 2);
    points(fence, 164, {{5, 500}, {1000, 520}});
    ASSERT_EQ(env.rule(ivsRule(0, 3, 4, 0, 0x10002, {{0, 0}, {500, 0}, {500, 500}, {0, 500}}, 1,
                               0x20, 3)),
              0);
    ASSERT_EQ(env.rule(ivsRule(1, 3, 2, 3, 0x10002, {{0, 0}, {1000, 1000}}, 0, 0x21, 5)), 0);
    ASSERT_EQ(env.rule(fence), 0);
    uint64_t h = digest(nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        uint8_t f[320] = {}, r[268] = {};
        ASSERT_EQ(ruleFunc(i, f, sizeof f), static_cast<int>(sizeof f));
        ASSERT_EQ(ruleRegion(i, r, sizeof r), static_cast<int>(sizeof r));
        h = digest(f, sizeof f, h);
        h = digest(r, sizeof r, h);
    }
    EXPECT_EQ(h, 0x3e5ac931598fe742ull) << "the rules' region and function blocks";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Only the first byte of the body enables; the answer is the last step's: the start of the feed
// when enabling, the plug-in's flush when disabling.
TEST(Ivs_Config, theEnableDrivesTheFeedByItsFirstByte) {
    IvsEnv env("", "{}");
    expectEnableControlsTheFeed(WKFL_ivsRow(), 0, {-7, 0, SI_CTRL_PAUSE});
}

// The algorithm-information commands the plug-in receives, {code, word at payload byte 0, word at
// payload byte 8}, from `from` on.
struct IvsCommands {
    explicit IvsCommands(IvsEnv& env)
        : list(reinterpret_cast<int (*)(uint32_t*, uint32_t*, int)>(
              env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsCommands"))),
          third(reinterpret_cast<uint32_t (*)(int)>(
              env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsCommandThirdWord"))) {}
    bool ok() const { return list != nullptr && third != nullptr; }
    std::vector<std::array<uint32_t, 3>> since(size_t from) const {
        std::vector<uint32_t> codes(1024), first(1024);
        const int n = list(codes.data(), first.data(), 1024);
        std::vector<std::array<uint32_t, 3>> got;
        for (int i = static_cast<int>(from); i < n; ++i)
            got.push_back({codes[i], first[i], third(i)});
        return got;
    }
    size_t count() const { return since(0).size(); }
    int (*list)(uint32_t*, uint32_t*, int);
    uint32_t (*third)(int);
};

// The processing switch of "STMD" and the sensitivity of "ISCN" reach the plug-in: switching
// processing off flushes it, and the sensitivity goes out in its own command after the regions.
TEST(Ivs_Config, processingSwitchAndSensitivityReachThePlugin) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    IvsCommands commands(env);
    ASSERT_TRUE(commands.ok());
    auto enabled = [&](int on) {
        env.log.clear();
        EXPECT_EQ(env.console({"print", "information"}), 0);
        return env.log.count(on ? "algEnable:1 " : "algEnable:0 ") == 1;
    };
    std::vector<uint8_t> scn(2400, 0);
    const uint32_t head[] = {2352, 0, 7};
    std::memcpy(scn.data(), head, sizeof head);
    const uint32_t sensitivity = 77;
    std::memcpy(scn.data() + 2068, &sensitivity, 4);
    size_t before = commands.count();
    ASSERT_EQ(env.an.execute(IVF_TAG('I', 'S', 'C', 'N'), scn.data(), 2400), 0);
    auto got = commands.since(before);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], 0x2002u) << "the regions first";
    EXPECT_EQ(got[1][0], 0x200du);
    EXPECT_EQ(got[1][1], 77u) << "the sensitivity";

    uint32_t on = 1, off = 0;
    ASSERT_TRUE(enabled(0));
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'T', 'M', 'D'), &on, 4), 0);
    EXPECT_TRUE(enabled(1));
    before = commands.count();
    EXPECT_EQ(env.an.execute(IVF_TAG('S', 'T', 'M', 'D'), &off, 4), 0);
    EXPECT_TRUE(enabled(0));
    got = commands.since(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 0x200fu) << "the flush";

    // The staff record goes out in a 64-byte command.
    auto size = reinterpret_cast<uint32_t (*)(int)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsCommandSize"));
    ASSERT_NE(size, nullptr);
    before = commands.count();
    auto staff = staffBody(300, {100, 200});
    ASSERT_EQ(env.an.execute(kTagScal, staff.data(), 1968), 0);
    got = commands.since(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 0x2003u);
    EXPECT_EQ(size(static_cast<int>(before)), 64u);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// The algorithm mode of a set is the first enabled rule's; the scan mode registers the PTZ
// conversion and switches the solution function on, and leaving it switches the function off.
// The scan bit of the console's print switch shows the mode, and "print off" silences it.
TEST(Ivs_Config, theFirstEnabledRuleGivesTheSetsAlgorithmMode) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    IvsCommands commands(env);
    ASSERT_TRUE(commands.ok());
    const std::vector<std::pair<int, int>> box = {{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}};
    auto rule = [&](uint8_t index, uint8_t count, uint8_t enable, uint8_t mode) {
        auto r =
            ivsRule(index, count, static_cast<uint8_t>(index + 1), 186, 0x10049, box, 1, 0x8000000);
        r[3] = enable;
        r[848] = mode;
        return r;
    };
    const uint32_t kCallback = 0x2039, kSolution = 0x206a;
    // A disabled rule's mode is not the set's.
    size_t before = commands.count();
    ASSERT_EQ(env.rule(rule(0, 2, 0, 1)), 0);
    ASSERT_EQ(env.rule(rule(1, 2, 1, 0)), 0);
    EXPECT_TRUE(commands.since(before).empty());

    ASSERT_EQ(env.console({"print", "all"}), 0);
    before = commands.count();
    ASSERT_EQ(env.rule(rule(0, 1, 1, 1)), 0);
    auto got = commands.since(before);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], kCallback);
    EXPECT_EQ(got[1], (std::array<uint32_t, 3>{kSolution, 4097, 1}));
    EXPECT_EQ(env.log.count("IVS[chn:0] set smd mode:1"), 1);

    ASSERT_EQ(env.console({"print", "off"}), 0);
    ASSERT_EQ(env.rule(rule(0, 1, 1, 1)), 0);
    EXPECT_EQ(env.log.count("IVS[chn:0] set smd mode:1"), 1) << "printing is off";

    before = commands.count();
    ASSERT_EQ(env.rule(rule(0, 1, 1, 0)), 0);
    got = commands.since(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::array<uint32_t, 3>{kSolution, 4097, 0}));
    // Nor is anything printed per frame once printing is off.
    ASSERT_EQ(env.enable(1), 0);
    const uint64_t frames = env.stats()[0];
    ASSERT_TRUE(waitUntil([&] { return env.stats()[0] >= frames + 3; }));
    EXPECT_EQ(env.log.count("WKFL_ivsVdsProcess"), 0);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

}  // namespace
}  // namespace wkfltest
