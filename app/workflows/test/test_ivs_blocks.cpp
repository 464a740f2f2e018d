// The IVS workflow's result blocks read by their layout: sizes and alignment, the alert cut, the
// object list and its limits, hidden frames and dropped results; the pushes to the platform, the
// second stage, the PTZ conversion, user and delayed snapshots and the pour-mode cascade.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "app/dsp/utils_cascade.h"
#include "app/workflows/test/IvsTestEnv.h"
#include "app/workflows/workflow_ivs.h"
#include "platform/osa/osa.h"
#include "platform/ptz/ptz.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kTagPara = IVF_TAG('P', 'A', 'R', 'A');
constexpr uint32_t kTagIcex = IVF_TAG('I', 'C', 'E', 'X');
constexpr uint32_t kTagSnpo = IVF_TAG('S', 'N', 'P', 'O');
constexpr uint32_t kTagSfmt = IVF_TAG('S', 'F', 'M', 'T');

std::vector<IvsBlock> decoded(IvsEnv& env) {
    std::vector<IvsBlock> out;
    for (const Block& b : env.an.blocks()) out.push_back(readIvs(b.bytes));
    return out;
}

// Waits until a decoded block from the `from`-th on satisfies `pred` (at most 10 s); returns it.
template <typename Pred>
bool waitFor(IvsEnv& env, Pred pred, IvsBlock* found = nullptr, int ms = 10000, size_t from = 0) {
    size_t seen = from;
    for (int t = 0; t < ms; t += 20) {
        std::vector<Block> fresh = env.an.blocks(seen);
        seen += fresh.size();
        for (const Block& raw : fresh) {
            IvsBlock b = readIvs(raw.bytes);
            if (pred(b)) {
                if (found != nullptr) *found = b;
                return true;
            }
        }
        OSA_msleep(20);
    }
    return false;
}

TEST(Ivs_Blocks, layoutSizesAlertCutAndLinkedSections) {
    // Four alerts a frame (the rule's and three scripted) for an alert limit of 2.
    IvsEnv env(R"("alertMaxNum": 2, "detectMaxNum": 64, "linkedEventEn": 1)",
               R"({"script": [{"from": 1, "alerts": [{"rule": 1, "objs": [1], "repeat": 3}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(10));
    EXPECT_EQ(env.an.bufSize(), 21504u + 40);  // floor((12680 + 188 + 7680 + 1139) / 1024) x 1024
    IvsBlock b;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.alertNum == 2 && !x.objs.empty(); }, &b));
    EXPECT_EQ(b.sectionLen, 72u + 2 * 6340);
    EXPECT_EQ(b.total, 72u + 2 * 6340 + b.listLen);
    EXPECT_EQ(b.listLen, b.listUsed);
    EXPECT_EQ(b.listKind, 71);
    EXPECT_EQ(b.listUsed, 32u + 48 * b.objs.size());
    for (const IvsAlert& a : b.alerts) {
        EXPECT_EQ(a.ruleId, 1);
        EXPECT_EQ(a.funcType, 0x0002);
        EXPECT_EQ(a.cause, 0x20u);
        ASSERT_EQ(a.objNum, 1);
        const IvsAlertObj& o = a.objs[0];
        EXPECT_EQ(o.id, 1u);
        EXPECT_EQ(o.type, 1u);
        EXPECT_EQ(o.fps, 25);
        EXPECT_EQ(o.uuid.size(), 21u);
        EXPECT_EQ(o.uuid.substr(0, 2), "02");
        EXPECT_GT(o.w, 0);
        EXPECT_EQ(o.cx * 8, b.objs[0].cx);  // the list's box is the same centre in the 8192 space
    }
    EXPECT_EQ(b.objs[0].kind, 1);
    EXPECT_EQ(b.objs[0].id, 1u);
    ASSERT_EQ(b.linkedEvents.size(), b.objs.size());
    EXPECT_EQ(b.linkedEvents[0], 1u);
    EXPECT_EQ(env.an.bad(), 0);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// An alert the plug-in gives without its alarm flag is no alert: only the rule's own alert of each
// frame is written, however many unflagged ones come with it.
TEST(Ivs_Blocks, alertsWithoutTheAlarmFlagAreLeftOut) {
    IvsEnv env(R"("alertMaxNum": 8, "detectMaxNum": 64)",
               R"({"script": [{"from": 1, "alerts": [{"rule": 1, "objs": [1], "alarm": 0,
                   "repeat": 3}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock b;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.frmSeq >= 3 && !x.objs.empty(); }, &b));
    EXPECT_EQ(b.alertNum, 1u);
    EXPECT_EQ(b.sectionLen, 72u + 4 * 6340) << "room for every alert the plug-in gave";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// The object list: its kind names the scene (199 for the shop-truck scene, 71 otherwise), and an
// object's speeds are 1 only while its traced motion is moving (2); a still one (1) has 0.
TEST(Ivs_Blocks, theObjectListKindFollowsTheSceneAndSpeedsTheMovingState) {
    const struct {
        const char* scene;
        uint32_t type;
        uint8_t kind;
    } cases[] = {{"videoAnalyseSceneNormal", 0, 71},
                 {"videoAnalyseSceneShopTruckDetect", 135, 199}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string svc = ivsSvc();
        svc.replace(svc.find("videoAnalyseSceneNormal"), std::strlen("videoAnalyseSceneNormal"),
                    c.scene);
        IvsEnv env(std::string(R"("sceneType": ")") + c.scene + "\"",
                   R"({"script": [{"from": 1, "replace": 1, "objects": [
                       {"id": 5, "type": 1, "motion": 2, "rect": [100, 100, 200, 300]},
                       {"id": 6, "type": 1, "motion": 1, "rect": [500, 100, 600, 300]}]}]})",
                   kScene, svc);
        ASSERT_EQ(env.an.create(0, c.type, 0), 0);
        ASSERT_EQ(env.wholeRegion(), 0);
        ASSERT_EQ(env.enable(1), 0);
        IvsBlock b;
        auto speedOf = [](const IvsBlock& x, uint32_t id) {
            for (const IvsObj& o : x.objs)
                if (o.id == id) return static_cast<int>(o.speed);
            return -1;
        };
        ASSERT_TRUE(waitFor(
            env, [&](const IvsBlock& x) { return x.ok && x.hasList && speedOf(x, 5) == 1; }, &b));
        EXPECT_EQ(b.listKind, c.kind);
        EXPECT_EQ(speedOf(b, 6), 0) << "a still object";
        EXPECT_EQ(env.an.destroy(0, c.type), 0);
    }
}

// A collecting mode's block holds at least 12 frames of alerts: fewer waiting frames still size
// it for 12, more for all of them; an alert maximum of 0 still leaves room for one alert a frame.
TEST(Ivs_Blocks, aCollectingModeSizesItsBlockForAtLeastTwelveFrames) {
    const struct {
        uint32_t alerts, waitFrames, size;
    } cases[] = {
        {2, 5, 160768},   // floor((12 x 2 x 6340 + 188 + 7680 + 1139) / 1024) x 1024
        {2, 20, 262144},  // floor((20 x 2 x 6340 + 188 + 7680 + 1139) / 1024) x 1024
        {0, 5, 84992},    // floor((12 x 1 x 6340 + 188 + 7680 + 1139) / 1024) x 1024
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alerts << " " << c.waitFrames);
        IvsEnv env(R"("snapModeMask": 4, "alertMaxNum": )" + std::to_string(c.alerts) +
                       R"(, "detectMaxNum": 64, "snapWaitFrames": )" + std::to_string(c.waitFrames),
                   "{}");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.wholeRegion(), 0);
        ASSERT_EQ(env.enable(1), 0);
        ASSERT_TRUE(env.an.waitBlocks(1));
        EXPECT_EQ(env.an.bufSize(), c.size + 40);
    }
}

TEST(Ivs_Blocks, hiddenFramesAndDroppedResults) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitFor(env, [](const IvsBlock& x) { return x.ok && x.hasList; }));
    uint32_t para = 0xFFFFFFFEu;  // hidden frame := low byte of the complement = 1
    ASSERT_EQ(env.an.execute(kTagPara, &para, 4), 0);
    // Blocks made before the switch may still be on their way: the first one made after it.
    IvsBlock last;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && !x.hasList; }, &last, 10000,
        env.an.received()));
    EXPECT_EQ(last.listLen, 0u);
    EXPECT_EQ(last.sectionLen, 72u + 6340);  // room for the plug-in's one alert
    EXPECT_EQ(last.total, last.sectionLen);
    // All ones: the complement's low byte is 0, and the object list is back.
    para = 0xFFFFFFFFu;
    ASSERT_EQ(env.an.execute(kTagPara, &para, 4), 0);
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.hasList; }, nullptr, 10000,
        env.an.received()));
    // With the result print on, each block handed to the core is logged with its flags.
    EXPECT_EQ(env.console({"print", "result", "on"}), 0);
    const size_t seen = env.an.received();
    ASSERT_TRUE(waitUntil([&] { return env.an.received() > seen + 1; }));
    EXPECT_GE(env.log.count("Process pts:"), 1);
    EXPECT_GE(env.log.count(" ms, rztFlags:2\n"), 1);

    EXPECT_EQ(env.console({"droprzlt", "1"}), 0);
    // Counted in frames, not time: the results of frames handed before the switch may still be
    // on their way, so a few more frames pass first; then frames go on flowing and nothing more
    // reaches the core.
    auto framesPass = [&](uint64_t n) {
        const uint64_t from = env.stats()[0];
        waitUntil([&] { return env.stats()[0] >= from + n; });
        return env.stats()[0] >= from + n;
    };
    ASSERT_TRUE(framesPass(3));
    size_t held = env.an.received();
    ASSERT_TRUE(framesPass(5));
    EXPECT_EQ(env.an.received(), held);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    auto s = env.stats();
    EXPECT_EQ(s[0], s[1]);
}

struct ObjLimit {
    int detectMax;
    size_t listed;
};

class Ivs_ObjectList : public ::testing::TestWithParam<ObjLimit> {};

TEST_P(Ivs_ObjectList, isCutToItsLimits) {
    const ObjLimit& c = GetParam();
    IvsEnv env(std::string(R"("detectMaxNum": )") + std::to_string(c.detectMax),
               R"({"trackAttr": 0, "script": [{"from": 1, "replace": 1, "grid": 300}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock b;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.hasList; }, &b));
    EXPECT_EQ(b.objs.size(), c.listed);
    EXPECT_EQ(b.listUsed, 32u + 48 * c.listed);
    EXPECT_EQ(env.an.bad(), 0);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_ObjectList,
                         ::testing::Values(ObjLimit{400, 255}, ObjLimit{16, 16}));

std::vector<std::string> pushLines(IvsEnv& env) {
    std::string text = readFile(env.core.root() + "/scenario/out/inter_ai.jsonl");
    std::vector<std::string> lines;
    size_t at = 0, nl;
    while ((nl = text.find('\n', at)) != std::string::npos) {
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

TEST(Ivs_Push, privacyBoxesGoToThePlatformGrown) {
    IvsEnv env(
        "",
        R"({"script": [{"from": 1, "replace": 1, "objects": [{"id": 5, "type": 1, "rect": [100, 100, 200, 300]},
            {"id": 6, "type": 1, "state": 3, "rect": [500, 500, 600, 600]},
            {"id": 8, "type": 17, "state": 4, "rect": [300, 300, 400, 400]},
            {"id": 9, "type": 2, "rect": [700, 700, 800, 800]},
            {"id": 10, "type": 1, "rect": [0, 20, 1000, 1020]}]}]})");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> icex(2400, 0);
    icex[2392] = 1;
    uint32_t mask = 0x3;
    std::memcpy(icex.data() + 2396, &mask, 4);
    ASSERT_EQ(env.an.execute(kTagIcex, icex.data(), 2400), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(3));
    bool seen = false;
    for (const std::string& l : pushLines(env))
        if (l.find("\"kind\":131136") != std::string::npos &&
            l.find("\"objKind\":2,\"id\":5,\"rect\":[600,400,1800,2800]") != std::string::npos) {
            seen = true;
            // Persons of either type, a gone one too, but no lost person and no vehicle.
            EXPECT_NE(l.find("\"objKind\":2,\"id\":8,\"rect\":[2200,2200,3400,3400]"),
                      std::string::npos)
                << l;
            EXPECT_EQ(l.find("\"id\":6,"), std::string::npos) << l;
            EXPECT_EQ(l.find("\"id\":9,"), std::string::npos) << l;
            // Grown past the picture on every side: held to 0..8191.
            EXPECT_NE(l.find("\"objKind\":2,\"id\":10,\"rect\":[0,0,8191,8191]"), std::string::npos)
                << l;
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Three persons for a workflow that keeps two objects: one push of one block with two boxes.
TEST(Ivs_Push, privacyBoxesStopAtTheObjectMaximumInOneBlock) {
    IvsEnv env(R"("detectMaxNum": 2)",
               R"({"script": [{"from": 1, "replace": 1, "objects": [
                   {"id": 5, "type": 1, "rect": [100, 100, 200, 300]},
                   {"id": 6, "type": 17, "rect": [300, 100, 400, 300]},
                   {"id": 7, "type": 1, "rect": [500, 100, 600, 300]}]}]})");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> icex(2400, 0);
    icex[2392] = 1;
    ASSERT_EQ(env.an.execute(kTagIcex, icex.data(), 2400), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(3));
    size_t lines = 0;
    for (const std::string& l : pushLines(env)) {
        if (l.find("\"kind\":131136") == std::string::npos) continue;
        ++lines;
        size_t blocks = 0, boxes = 0;
        for (size_t at = l.find("\"kind\":"); at != std::string::npos;
             at = l.find("\"kind\":", at + 1))
            ++blocks;
        for (size_t at = l.find("\"objKind\":2"); at != std::string::npos;
             at = l.find("\"objKind\":2", at + 1))
            ++boxes;
        EXPECT_EQ(blocks, 1u) << l;
        EXPECT_EQ(boxes, 2u) << l;
        EXPECT_EQ(l.find("\"id\":7"), std::string::npos) << l;
    }
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

class Ivs_Smd : public ::testing::TestWithParam<bool> {};

TEST_P(Ivs_Smd, motionAlertsGoToThePlatformWhileItTakesThem) {
    const bool push = GetParam();
    IvsEnv env(
        "",
        R"({"script": [{"from": 1, "objects": [{"id": 7, "type": 1, "rect": [100, 100, 200, 300], "feature": 2000},
                       {"id": 8, "type": 2, "rect": [300, 300, 400, 400]}, {"id": 9, "type": 17, "rect": [500, 500, 600, 600]},
                       {"id": 10, "type": 2, "rect": [924, 924, 1024, 1024]}, {"id": 11, "type": 2, "rect": [925, 925, 1025, 1025]}]}]})");
    setPushAvailable(push);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 186, 0x10049, {{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}},
                               1, 0x8000000)),
              0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(5));
    OSA_msleep(100);
    uint32_t smdRecords = 0;
    for (const IvsBlock& b : decoded(env))
        for (const IvsAlert& a : b.alerts) smdRecords += a.funcType == 0x49;
    size_t pushed = 0;
    for (const std::string& l : pushLines(env))
        if (l.find("\"kind\":65600") != std::string::npos &&
            l.find("\"id\":7") != std::string::npos &&
            l.find("\"featureSize\":1024") != std::string::npos)  // a feature above the slot is cut
            pushed++;
    // Persons go out as kind 2, vehicles as 4, non-motor vehicles as 3; an object without a
    // feature says its size is 0.
    size_t kinds = 0;
    for (const std::string& l : pushLines(env))
        if (l.find("\"kind\":65600") != std::string::npos &&
            l.find("{\"objKind\":2,\"id\":7,") != std::string::npos &&
            l.find("{\"objKind\":4,\"id\":8,\"rect\":[2400,2400,3200,3200],\"featureSize\":0}") !=
                std::string::npos &&
            l.find("{\"objKind\":3,\"id\":9,") != std::string::npos)
            kinds++;
    // A box up to 1024 goes out, one beyond it is left out.
    size_t edge = 0;
    for (const std::string& l : pushLines(env))
        if (l.find("\"kind\":65600") != std::string::npos &&
            l.find("{\"objKind\":4,\"id\":10,\"rect\":[7392,7392,8192,8192]") !=
                std::string::npos &&
            l.find("\"id\":11,") == std::string::npos)
            edge++;
    if (push) {
        EXPECT_EQ(smdRecords, 0u);
        EXPECT_GT(pushed, 0u);
        EXPECT_GT(kinds, 0u);
        EXPECT_GT(edge, 0u);
    } else {
        EXPECT_GT(smdRecords, 0u);
        EXPECT_EQ(pushed, 0u);
        EXPECT_GE(env.log.count("ZVOP_INTER_AI_pushResult not found"), 1);
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_Smd, ::testing::Values(true, false));

const char* kVlmPd =
    R"("vlmAlgLibPath": "./alg/libwkfl_test_vlm.so", "vlmAlgCfgPath": "./alg/vlm/cfg.json")";

// Frames at their rate: the second stage's blocks never wait for a free slot.
std::string pacedScene() {
    std::string s = kScene;
    return s.replace(s.find("false"), 5, "true");
}

struct VlmCase {
    const char* cfg;
    uint8_t verdict;  // byte 15 of the section-6 record
    int objType = 0;  // of the first plug-in's objects
};

class Ivs_Vlm : public ::testing::TestWithParam<VlmCase> {};

TEST_P(Ivs_Vlm, theChosenAlertIsReportedOnceMoreWithItsVerdict) {
    IvsEnv env(kVlmPd, "{\"objType\": " + std::to_string(GetParam().objType) + "}", pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json", GetParam().cfg);
    ASSERT_EQ(env.create(193), 0);
    EXPECT_GE(env.log.count("Vlm successfully init"), 1);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock verdict;
    bool got = waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.section == 6; }, &verdict);
    if (!got)
        for (const std::string& l : env.log.lines())
            if (l.find("vlm") != std::string::npos || l.find("Vlm") != std::string::npos ||
                l.find("hd]") != std::string::npos)
                fprintf(stderr, "LOG %s", l.c_str());
    ASSERT_TRUE(got);
    ASSERT_EQ(verdict.alertNum, 1u);
    EXPECT_EQ(verdict.sectionLen, 6412u);
    EXPECT_EQ(verdict.alerts[0].vlm, GetParam().verdict);
    // The main block of that frame carried the record marked as waiting, with the same event id.
    // The second stage can answer before the main block is queued, so its verdict may come first.
    bool marked = waitUntil([&] {
        for (const IvsBlock& b : decoded(env))
            if (b.ok && b.section == 0 && b.frmSeq == verdict.frmSeq)
                for (const IvsAlert& a : b.alerts)
                    if (a.vlm == 1 && a.eventId == verdict.alerts[0].eventId) return true;
        return false;
    });
    EXPECT_TRUE(marked);
    if (GetParam().verdict == 3) {
        ASSERT_EQ(verdict.alerts[0].objNum, 1);
        EXPECT_EQ(verdict.alerts[0].objs[0].id, 1u);
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    for (const char* lib : {"libwkfl_test_ivs.so", "libwkfl_test_vlm.so"}) {
        auto s = env.core.kitStats(lib);
        EXPECT_EQ(s[0], s[1]) << lib;
        EXPECT_EQ(s[2], 0u) << lib;
        EXPECT_EQ(s[5], 0u) << lib;
    }
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_Vlm,
                         ::testing::Values(VlmCase{R"({"verdict": "confirm"})", 3},
                                           VlmCase{R"({"verdict": "reject"})", 5},
                                           VlmCase{R"({"verdict": "none"})", 5},
                                           // An animal judged a person is not confirmed.
                                           VlmCase{R"({"verdict": "other"})", 5, 8},
                                           VlmCase{R"({"verdict": "confirm"})", 3, 8},
                                           // A class outside the known ones is refused even
                                           // for an object of no type of its own.
                                           VlmCase{R"({"verdict": "class", "class": 5})", 5, 0},
                                           VlmCase{R"({"verdict": "class", "class": 0})", 3, 0}));

// A confirmed object takes its sub type from the verdict, through the animal table.
TEST(Ivs_Vlm, theConfirmedObjectTakesTheVerdictsSubType) {
    IvsEnv env(kVlmPd, R"({"objType": 8})", pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json",
              R"({"verdict": "confirm", "subType": 65539})");
    ASSERT_EQ(env.create(193), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock verdict;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.section == 6; }, &verdict));
    ASSERT_EQ(verdict.alertNum, 1u);
    EXPECT_EQ(verdict.alerts[0].vlm, 3);
    ASSERT_GE(verdict.alerts[0].objNum, 1);
    EXPECT_EQ(verdict.alerts[0].objs[0].type, 8u);
    EXPECT_EQ(verdict.alerts[0].objs[0].subType, 3u);  // 65539 + 0 in the animal table
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Of two alerts the one with more persons goes to the second stage, though it is the second
// record of the block: that record is the one marked, and its objects are the ones judged.
TEST(Ivs_Vlm, theAlertWithMostPersonsIsChosenWhereverItsRecordIs) {
    IvsEnv env(kVlmPd, R"({"script": [{"from": 0, "replace": 1, "objects": [
                   {"id": 5, "type": 8, "rect": [400, 400, 450, 450]},
                   {"id": 6, "type": 8, "rect": [500, 500, 550, 550]},
                   {"id": 7, "type": 8, "rect": [600, 600, 650, 650]}],
               "alerts": [{"rule": 1, "objs": [5]}, {"rule": 1, "objs": [6, 7]}]}]})",
               pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json", R"({"verdict": "confirm"})");
    ASSERT_EQ(env.create(193), 0);
    // a rule far from the objects: only the scripted alerts are raised
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10002, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1)), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock verdict;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.section == 6; }, &verdict));
    ASSERT_EQ(verdict.alertNum, 1u);
    EXPECT_EQ(verdict.alerts[0].vlm, 3);
    ASSERT_EQ(verdict.alerts[0].objNum, 2);
    EXPECT_EQ(verdict.alerts[0].objs[0].id, 6u);
    EXPECT_EQ(verdict.alerts[0].objs[1].id, 7u);
    IvsBlock main;
    ASSERT_TRUE(waitFor(
        env,
        [&](const IvsBlock& x) { return x.ok && x.section == 0 && x.frmSeq == verdict.frmSeq; },
        &main));
    ASSERT_EQ(main.alerts.size(), 2u);
    EXPECT_EQ(main.alerts[0].vlm, 0);
    EXPECT_EQ(main.alerts[1].vlm, 1);
    EXPECT_EQ(main.alerts[1].eventId, verdict.alerts[0].eventId);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// An alert of a person (type 0, no class of its own) and a type-1 person judged as the other
// class: only the object whose own type does not contradict the verdict is confirmed. The second
// plug-in gets the alert with both objects, each pointer set; its console words reach it.
TEST(Ivs_Vlm, aMixedAlertKeepsTheObjectsWhoseTypeAgreesWithTheVerdict) {
    IvsEnv env(kVlmPd, R"({"script": [{"from": 0, "replace": 1, "objects": [
                   {"id": 5, "type": 0, "rect": [400, 400, 450, 450]},
                   {"id": 6, "type": 1, "rect": [500, 500, 550, 550]}],
               "alerts": [{"rule": 1, "objs": [5, 6]}]}]})",
               pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json", R"({"verdict": "other"})");
    ASSERT_EQ(env.create(193), 0);
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10002, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1)), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock verdict;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.section == 6; }, &verdict));
    ASSERT_EQ(verdict.alertNum, 1u);
    EXPECT_EQ(verdict.alerts[0].vlm, 3);
    ASSERT_EQ(verdict.alerts[0].objNum, 1);
    EXPECT_EQ(verdict.alerts[0].objs[0].id, 5u);
    EXPECT_EQ(verdict.alerts[0].objs[0].type, 1u) << "the verdict's class";
    auto seen = reinterpret_cast<void (*)(uint32_t*)>(
        env.core.pluginSymbol("libwkfl_test_vlm.so", "KVTEST_vlmSeen"));
    ASSERT_NE(seen, nullptr);
    uint32_t s[5] = {};
    seen(s);
    EXPECT_EQ(s[1], 2u) << "objects handed over";
    EXPECT_EQ(s[3], 2u) << "the alert's objects";
    EXPECT_EQ(s[4], 2u) << "the alert's object pointers";
    ASSERT_EQ(env.console({"vlm_alg", "help", "2"}), 0);
    EXPECT_EQ(env.log.count("[0] vlm Debug[0]: help"), 1);
    EXPECT_EQ(env.log.count("vlm is not enable"), 0);
    auto debugWords = reinterpret_cast<void (*)(char*, uint32_t)>(
        env.core.pluginSymbol("libwkfl_test_vlm.so", "KVTEST_vlmDebugWords"));
    ASSERT_NE(debugWords, nullptr);
    char words[128] = {};
    debugWords(words, sizeof words);
    EXPECT_STREQ(words, "help 2") << "the second stage gets the words after \"vlm_alg\"";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// A hand-off the second plug-in refuses leaves the candidate unmarked: no verdict follows it.
TEST(Ivs_Vlm, anAlertTheSecondPluginRefusesGoesOutUnmarked) {
    IvsEnv env(kVlmPd, R"({"objType": 0})", pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json",
              R"({"verdict": "confirm", "fail": {"ProcessImageMulti": -4}})");
    ASSERT_EQ(env.create(193), 0);
    ASSERT_GE(env.log.count("Vlm successfully init"), 1);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto alerted = [&] {
        size_t n = 0;
        for (const IvsBlock& b : decoded(env)) n += b.ok && b.section == 0 && b.alertNum > 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return alerted() >= 5; }));
    ASSERT_GE(env.log.count("ProcessImageMulti: -4"), 1);
    for (const IvsBlock& b : decoded(env)) {
        EXPECT_FALSE(b.ok && b.section == 6) << "a verdict block";
        for (const IvsAlert& al : b.alerts) EXPECT_EQ(al.vlm & 1, 0) << "frame " << b.frmSeq;
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// With delayed snapshots for alerts, a verdict block asks for the frame's snapshot; a passed-on
// alert does not: the main block of that frame, which holds the same alert, already asked.
class Ivs_VlmSnap : public ::testing::TestWithParam<VlmCase> {};

TEST_P(Ivs_VlmSnap, onlyAConfirmedVerdictAsksForTheDelayedSnapshot) {
    IvsEnv env(std::string(kVlmPd) + R"(, "snapModeMask": 2)", R"({"objType": 0})", pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json", GetParam().cfg);
    ASSERT_EQ(env.create(193), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    IvsBlock verdict;
    ASSERT_TRUE(waitFor(
        env, [](const IvsBlock& x) { return x.ok && x.section == 6; }, &verdict));
    ASSERT_EQ(verdict.alertNum, 1u);
    EXPECT_EQ(verdict.alerts[0].vlm, GetParam().verdict);
    EXPECT_EQ(verdict.nonRt, GetParam().verdict == 3 ? 1 : 0);
    IvsBlock main;
    ASSERT_TRUE(waitFor(
        env,
        [&](const IvsBlock& x) { return x.ok && x.section == 0 && x.frmSeq == verdict.frmSeq; },
        &main));
    EXPECT_EQ(main.nonRt, 1);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_VlmSnap,
                         ::testing::Values(VlmCase{R"({"verdict": "confirm"})", 3},
                                           VlmCase{R"({"verdict": "reject"})", 5}));

TEST(Ivs_Vlm, alertsWhileTheStageIsBusyGoOutUnmarked) {
    IvsEnv env(kVlmPd, R"({"objType": 8})", pacedScene());
    writeFile(env.core.root() + "/app/alg/vlm/cfg.json",
              R"({"verdict": "confirm", "delayMs": 600})");
    ASSERT_EQ(env.create(193), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    // How many frames come while the stage is busy depends on the machine: count until a verdict
    // is out and more than three alerts went out unmarked.
    size_t marked = 0, unmarked = 0;
    const bool seen = waitUntil([&] {
        marked = unmarked = 0;
        bool verdict = false;
        for (const IvsBlock& b : decoded(env)) {
            verdict = verdict || (b.ok && b.section == 6);
            if (b.ok && b.section == 0)
                for (const IvsAlert& a : b.alerts) (a.vlm & 1 ? marked : unmarked)++;
        }
        return verdict && marked >= 1 && unmarked > 3;
    });
    EXPECT_TRUE(seen) << "marked " << marked << ", unmarked " << unmarked;
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);
}

// The stage takes the next alert once a verdict is out: each marked alert gets its own event id,
// one more than the last, and is reported once more in exactly one section-6 block, whatever the
// verdict. More verdicts than the workflow has result slots: a copy the stage kept and did not give
// back would stop the workflow.
TEST(Ivs_Vlm, eachMarkedAlertIsReportedOnceMoreAndTheStageTakesTheNext) {
    const VlmCase kCases[] = {{R"({"verdict": "confirm"})", 3}, {R"({"verdict": "reject"})", 5}};
    for (const VlmCase& c : kCases) {
        SCOPED_TRACE(c.cfg);
        IvsEnv env(kVlmPd, R"({"objType": 0})", pacedScene());
        writeFile(env.core.root() + "/app/alg/vlm/cfg.json", c.cfg);
        ASSERT_EQ(env.create(193), 0);
        ASSERT_EQ(env.wholeRegion(), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto verdicts = [&] {
            std::vector<IvsBlock> v;
            for (const IvsBlock& b : decoded(env))
                if (b.ok && b.section == 6) v.push_back(b);
            return v;
        };
        ASSERT_TRUE(waitUntil([&] { return verdicts().size() >= 40; })) << verdicts().size();
        EXPECT_EQ(env.an.destroy(0, 0), 0);
        // The second plug-in gives each frame back with its answer: one frame at a time.
        const std::vector<uint64_t> kit = env.core.kitStats("libwkfl_test_vlm.so");
        EXPECT_EQ(kit[0], kit[1]);
        EXPECT_LE(kit[3], 1u) << "frames held by the second plug-in at once";
        std::map<uint32_t, int> perEvent;
        for (const IvsBlock& b : verdicts()) {
            ASSERT_EQ(b.alertNum, 1u);
            EXPECT_EQ(b.total, 72u + 6340u) << "the header counts header and record";
            EXPECT_EQ(b.alerts[0].vlm, c.verdict);
            perEvent[b.alerts[0].eventId]++;
        }
        uint32_t expectedId = 1;
        for (const auto& e : perEvent) {
            EXPECT_EQ(e.first, expectedId++) << "event ids follow one another";
            EXPECT_EQ(e.second, 1) << "event " << e.first << " reported once more";
        }
        // Every marked record of a main block up to the last verdict has its verdict block (the
        // one in the stage when the workflow went may have none).
        ASSERT_FALSE(perEvent.empty());
        for (const IvsBlock& b : decoded(env))
            if (b.ok && b.section == 0)
                for (const IvsAlert& a : b.alerts)
                    if ((a.vlm & 1) && a.eventId <= perEvent.rbegin()->first) {
                        EXPECT_EQ(perEvent.count(a.eventId), 1u) << a.eventId;
                    }
    }
}

TEST(Ivs_Ptz, conversionScalesTheBoxAndFollowsTheSwapFlag) {
    IvsEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto rule =
        ivsRule(0, 1, 1, 186, 0x10049, {{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}}, 1, 0x8000000);
    rule[848] = 1;  // PTZ 3-D location mode
    ASSERT_EQ(env.rule(rule), 0);
    EXPECT_GE(env.log.count("IVS[chn:0] created location service"), 1);
    auto convert =
        reinterpret_cast<int (*)(uint32_t, const float*, const float*, const int16_t*, int16_t*)>(
            env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsConvert"));
    ASSERT_NE(convert, nullptr);
    // The same position on both sides: the box comes back exactly, through the 1920 x 1080
    // reference (a wrong scale loses a unit on the way).
    const float here[3] = {30, 10, 1.0f};
    const int16_t box[4] = {512, 512, 1024, 1024};
    int16_t out[4] = {};
    int crc = convert(1, here, here, box, out);
    if (crc != 0)
        for (const std::string& l : env.log.lines())
            if (l.find("IVS[") != std::string::npos || l.find("LS") != std::string::npos ||
                l.find("ls") != std::string::npos)
                fprintf(stderr, "LOG %s", l.c_str());
    ASSERT_EQ(crc, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], box[i]) << i;
    // Another position moves the box; with the swap flag the two angle pairs change places
    // while each zoom stays with its own side.
    const float src[3] = {30, 10, 1.0f}, dst[3] = {33, 12, 0.8f};
    int16_t moved[4] = {};
    ASSERT_EQ(convert(1, src, dst, box, moved), 0);
    EXPECT_NE(std::memcmp(moved, box, sizeof moved), 0);
    // The source position goes first: from pan 30 to pan 33 the location service moves the box
    // to the right, from 33 back to 30 to the left.
    const float turned[3] = {33, 10, 1.0f};
    int16_t right[4] = {}, left[4] = {};
    ASSERT_EQ(convert(1, here, turned, box, right), 0);
    ASSERT_EQ(convert(1, turned, here, box, left), 0);
    EXPECT_GT(right[0], box[0]);
    EXPECT_LT(left[0], box[0]);
    const float srcAngles[3] = {33, 12, 1.0f}, dstAngles[3] = {30, 10, 0.8f};
    int16_t exchanged[4] = {};
    ASSERT_EQ(convert(1, srcAngles, dstAngles, box, exchanged), 0);
    uint8_t fmt[12] = {};
    fmt[9] = 1;  // flipped: the two positions change places
    ASSERT_EQ(env.an.execute(kTagSfmt, fmt, sizeof fmt), 0);
    int16_t swapped[4] = {};
    ASSERT_EQ(convert(1, src, dst, box, swapped), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(swapped[i], exchanged[i]) << i;
    EXPECT_EQ(convert(2, src, dst, box, out), -1);
    EXPECT_GE(env.log.count("The transMode isn't ZVIVS_TRANS_MODE_DATA_3D_LOCATION"), 1);
    // Frames carry the camera position in this mode and still reach the plug-in.
    ASSERT_EQ(env.enable(1), 0);
    uint64_t before = env.stats()[0];
    EXPECT_TRUE(waitUntil([&] { return env.stats()[0] > before; }));
    auto position = reinterpret_cast<void (*)(float*)>(
        env.core.pluginSymbol("libwkfl_test_ivs.so", "KVTEST_ivsPosition"));
    ASSERT_NE(position, nullptr);
    float words[6] = {};
    before = env.stats()[0];
    ASSERT_TRUE(waitUntil([&] { return env.stats()[0] > before + 1; }));
    position(words);
    EXPECT_EQ(words[0], 128.0f) << "the per-frame configuration's size";
    EXPECT_EQ(words[1], 2.0f);
    EXPECT_EQ(words[2], 64.0f) << "the position record's size";
    EXPECT_GT(words[5], 0.0f) << "the field of view at the camera's zoom";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

std::vector<uint8_t> snpo(uint32_t ruleId, int32_t minZoom) {
    std::vector<uint8_t> b(36, 0);
    std::memcpy(b.data(), &ruleId, 4);
    std::memcpy(b.data() + 8, "uuid-0001", 9);
    std::memcpy(b.data() + 32, &minZoom, 4);
    return b;
}

bool isUserSnap(const IvsBlock& x) {
    return x.ok && x.section == 0 && x.sectionLen == 6412 && x.total == 6412 && x.alertNum == 1 &&
           x.alerts[0].objNum == 0;
}

int lastKeepFrame(IvsEnv& env) {
    int last = -1;
    for (const std::string& l : env.log.lines()) {
        size_t at = l.find("keepFrame:");
        if (at != std::string::npos) last = std::atoi(l.c_str() + at + 10);
    }
    return last;
}

struct FocusHold {
    FocusHold() {
        PTZ_SIM_setPosition(0, 0, 0, PTZ_ZOOM_MIN);
        PTZ_SIM_holdFocus(0, 1);
    }
    ~FocusHold() { PTZ_SIM_holdFocus(0, 0); }
};

TEST(Ivs_UserSnap, firesAfterThreeSecondsOfFramesOrWhenTheFocusSettles) {
    IvsEnv env("", "{}", pacedScene());  // a snapshot never waits for a free slot
    FocusHold hold;
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(3), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_EQ(env.console({"print", "proc", "on"}), 0);
    auto req = snpo(3, 0);
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    EXPECT_EQ(env.an.execute(kTagSnpo, req.data(), 36), -1);  // one at a time
    EXPECT_GE(env.log.count("[0] usr snap is busy"), 1);
    IvsBlock snap;
    ASSERT_TRUE(waitFor(env, isUserSnap, &snap));
    EXPECT_EQ(snap.alerts[0].ruleId, 3);
    EXPECT_EQ(snap.alerts[0].funcType, 2);
    EXPECT_EQ(snap.alerts[0].cause, 0x20u);
    EXPECT_EQ(lastKeepFrame(env), 3 * 25 - 1);  // 3 x fps frames with the zoom unchanged

    // The focus settling fires at once.
    env.log.clear();
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    waitUntil([&] { return lastKeepFrame(env) >= 10; });
    ASSERT_EQ(PTZ_SIM_holdFocus(0, 0), 0);
    auto snaps = [&] {
        size_t n = 0;
        for (const IvsBlock& b : decoded(env)) n += isUserSnap(b);
        return n;
    };
    waitUntil([&] { return snaps() >= 2; });
    ASSERT_EQ(snaps(), 2u);
    int k = lastKeepFrame(env);
    EXPECT_GE(k, 10);
    EXPECT_LT(k, 3 * 25 - 1);
    // A minimum zoom above the camera's zoom holds the request back: a second past 3 x fps
    // frames with the zoom unchanged, it has not fired and is still pending.
    env.log.clear();
    auto high = snpo(3, 250);
    ASSERT_EQ(env.an.execute(kTagSnpo, high.data(), 36), 0);
    const uint64_t from = env.stats()[0];
    ASSERT_TRUE(waitUntil([&] { return env.stats()[0] >= from + 4 * 25; }));
    EXPECT_EQ(snaps(), 2u);
    EXPECT_EQ(env.an.execute(kTagSnpo, high.data(), 36), -1);
    EXPECT_EQ(env.enable(0), 0);  // switching off cancels it
    EXPECT_EQ(env.an.execute(kTagSnpo, high.data(), 36), 0);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Frames the plug-in refuses go straight back with their slots: past the 32 slots, every frame
// still finds one, and so does a user snapshot.
// A camera whose focus had already settled when the request came is not "just settled": the
// request waits for 3 x fps frames with the zoom unchanged.
TEST(Ivs_UserSnap, aCameraSettledBeforeTheRequestWaitsForTheFrames) {
    IvsEnv env("", "{}", pacedScene());
    PTZ_SIM_setPosition(0, 0, 0, PTZ_ZOOM_MIN);
    ASSERT_EQ(PTZ_SIM_holdFocus(0, 0), 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(3), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_EQ(env.console({"print", "proc", "on"}), 0);
    env.log.clear();
    // A minimum zoom equal to the camera's zoom does not hold the request back.
    auto req = snpo(3, PTZ_ZOOM_MIN);
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    IvsBlock snap;
    ASSERT_TRUE(waitFor(env, isUserSnap, &snap));
    EXPECT_EQ(lastKeepFrame(env), 3 * 25 - 1);
    // The request starts from zoom 0: the camera's zoom is a change on the first frame, so the
    // count of unchanged frames starts on the second and the request waits 3 x fps + 1 frames.
    EXPECT_EQ(env.log.count("usrSnapProcess, focusStatus:"), 3u * 25 + 1);
    // The block names the frame it was taken on: at least that many frames came before it.
    EXPECT_GE(snap.frmSeq, 3u * 25);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// A zoom change while the request waits starts the count of unchanged frames again: the
// snapshot comes 3 x fps frames after the last change, not after the first frame.
TEST(Ivs_UserSnap, aZoomChangeStartsTheUnchangedFramesAgain) {
    IvsEnv env("", "{}", pacedScene());
    FocusHold hold;
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(3), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_EQ(env.console({"print", "proc", "on"}), 0);
    env.log.clear();
    auto req = snpo(3, 0);
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    ASSERT_TRUE(waitUntil([&] { return lastKeepFrame(env) >= 10; }));
    ASSERT_EQ(PTZ_SIM_setPosition(0, 0, 0, PTZ_ZOOM_MIN + 10), 0);
    IvsBlock snap;
    ASSERT_TRUE(waitFor(env, isUserSnap, &snap));
    std::vector<int> keeps;
    for (const std::string& l : env.log.lines()) {
        size_t at = l.find("keepFrame:");
        if (at != std::string::npos) keeps.push_back(std::atoi(l.c_str() + at + 10));
    }
    bool restarted = false;
    for (size_t i = 1; i < keeps.size(); ++i) restarted |= keeps[i - 1] >= 10 && keeps[i] == 0;
    EXPECT_TRUE(restarted) << "the count went on over the change";
    ASSERT_FALSE(keeps.empty());
    EXPECT_EQ(keeps.back(), 3 * 25 - 1);
    EXPECT_GE(keeps.size(), 10u + 3 * 25);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// In snapshot mode 2 the user snapshot, an alert of its own, asks the core to keep its frame, and
// the block says the core took it.
TEST(Ivs_UserSnap, inSnapshotMode2TheCoreKeepsTheSnapshotsFrame) {
    IvsEnv env(R"("snapModeMask": 2)", "{}", pacedScene());
    FocusHold hold;
    ASSERT_EQ(env.create(), 0);
    // A rule far from the moving box: no alerts of its own keep frames.
    ASSERT_EQ(env.rule(ivsRule(0, 1, 3, 1, 0x10002,
                               {{1000, 1000}, {1020, 1000}, {1020, 1020}, {1000, 1020}}, 1)),
              0);
    ASSERT_EQ(env.enable(1), 0);
    auto req = snpo(3, 0);
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    IvsBlock snap;
    ASSERT_TRUE(waitFor(env, isUserSnap, &snap));
    EXPECT_EQ(snap.nonRt, 1);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

TEST(Ivs_UserSnap, framesThePluginRefusesLeaveTheirSlotsFree) {
    IvsEnv env("", R"({"fail": {"ProcessImageMulti": -4}})", pacedScene());
    FocusHold hold;
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(3), 0);
    ASSERT_EQ(env.enable(1), 0);
    ZVOP_SCENE_STATS st{};
    ASSERT_TRUE(waitUntil([&] {
        return env.log.count("[0] ProcessImageMulti fail! ret:-4") +
                   env.log.count("[0] OSA_queGet fail!") >=
               40;
    }));
    EXPECT_EQ(env.log.count("[0] OSA_queGet fail!"), 0) << "a refused frame kept its slot";
    auto req = snpo(3, 0);
    ASSERT_EQ(env.an.execute(kTagSnpo, req.data(), 36), 0);
    IvsBlock snap;
    ASSERT_TRUE(waitFor(env, isUserSnap, &snap));
    EXPECT_EQ(snap.alerts[0].ruleId, 3);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);
}

TEST(Ivs_NonRealTime, mode2MarksOnlyBlocksWithAlerts) {
    IvsEnv env(R"("snapModeMask": 2)",
               R"({"script": [{"from": 1, "every": 3, "alerts": [{"rule": 1, "objs": [1]}]}]})");
    ASSERT_EQ(env.create(), 0);
    // A rule far from the box: only the scripted alerts.
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10002,
                               {{1000, 1000}, {1020, 1000}, {1020, 1020}, {1000, 1020}}, 1)),
              0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.an.waitBlocks(12));
    size_t with = 0, without = 0;
    for (const IvsBlock& b : decoded(env)) {
        if (!b.ok || b.section != 0) continue;
        if (b.alertNum > 0) {
            EXPECT_EQ(b.nonRt, 1);
            with++;
        } else {
            EXPECT_EQ(b.nonRt, 0);
            without++;
        }
    }
    EXPECT_GT(with, 2u);
    EXPECT_GT(without, 2u);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);  // the held frames went back with the source
}

// Snapshot mode 4 collects the alerts for one report, which goes out with the first analysed
// frame that has more than 12 analysed frames since the last report (here: since the start) and
// holds a waiting alert. A slow moment changes which frames those are, never the rule: a frame
// dropped before the plug-in is not analysed (its block never comes, and an alert it would have
// had never happens), and a report that finds no free slot at its frame goes out with the next
// analysed one (the log says so at each try). The held analyser makes such a moment: the results
// back up into the workflow's slots.
class Ivs_NonRealTimeMode4 : public ::testing::TestWithParam<bool> {};

TEST_P(Ivs_NonRealTimeMode4, reportsAlertsCollectedOverFrames) {
    IvsEnv env(R"("snapModeMask": 4, "snapWaitFrames": 12, "alertMaxNum": 2)",
               R"({"script": [{"from": 40, "every": 50, "alerts": [{"rule": 1, "objs": [1]}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10002,
                               {{1000, 1000}, {1020, 1000}, {1020, 1020}, {1000, 1020}}, 1)),
              0);
    ASSERT_EQ(env.enable(1), 0);
    if (GetParam()) {
        ASSERT_TRUE(waitFor(env, [](const IvsBlock& x) { return x.ok && x.frmSeq >= 30; }));
        env.an.hold(true);
        OSA_msleep(500);
        env.an.hold(false);
    }
    IvsBlock trig;
    // Capacity 2 x 12 records: the section of a collected report.
    auto isReport = [](const IvsBlock& x) { return x.ok && x.sectionLen == 72 + 24 * 6340u; };
    ASSERT_TRUE(waitFor(env, isReport, &trig, 60000));
    EXPECT_EQ(trig.nonRt, 1);
    // Each analysed frame's own block reaches the analyser in the frames' order, just after the
    // report that goes with it: once the report's frame's block is in, all before it are.
    const uint32_t reportFrame = trig.frmSeq;
    auto own = [&](const IvsBlock& x) { return x.ok && !isReport(x) && x.frmSeq >= reportFrame; };
    ASSERT_TRUE(waitFor(env, own));
    std::vector<uint32_t> analysed;
    for (const IvsBlock& b : decoded(env))
        if (b.ok && !isReport(b) && b.frmSeq <= reportFrame &&
            (analysed.empty() || b.frmSeq > analysed.back()))
            analysed.push_back(b.frmSeq);
    // The tries that found no slot for it, up to the line that reports it: the result thread's
    // lines without a slot, less those for a frame's own result (which say it was skipped).
    long tries = 0;
    for (const std::string& l : env.log.lines()) {
        if (l.find("AlermInfo nonRealSnap") != std::string::npos) break;
        if (l.find("ivs_vds_dataQueGet fail") != std::string::npos) ++tries;
        if (l.find("alert(s): no free slot") != std::string::npos) --tries;
    }
    ASSERT_GE(tries, 0);
    // The first analysed frame that has an alert (40, 90, ...) and more than 12 analysed frames.
    size_t due = 0;
    while (due < analysed.size() && (analysed[due] < 40 || (analysed[due] - 40) % 50 != 0)) ++due;
    if (due < 12) due = 12;
    const size_t at = due + static_cast<size_t>(tries);
    ASSERT_LT(at, analysed.size()) << "frames analysed: " << analysed.size();
    EXPECT_EQ(trig.frmSeq, analysed[at])
        << "the report after " << analysed.size() << " analysed frames, " << tries
        << " tries without a slot";
    // The alerts of the frames analysed up to it, at most 2.
    uint32_t alerts = 0;
    for (size_t i = 0; i <= at; ++i) alerts += analysed[i] >= 40 && (analysed[i] - 40) % 50 == 0;
    EXPECT_EQ(trig.alertNum, alerts < 2 ? alerts : 2u);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ivs_NonRealTimeMode4, ::testing::Values(false, true));

// With an alert every frame, a report goes out once more frames than the waiting frames have
// passed since the last one: after the first, each report holds at least waiting frames + 1
// alerts (more only when a report found no free slot and waited for the next frame).
TEST(Ivs_NonRealTime, mode4ReportsWhenMoreThanTheWaitingFramesHavePassed) {
    const char* scene = R"({"paced": true, "depth": 8, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60}]})";
    IvsEnv env(R"("snapModeMask": 4, "snapWaitFrames": 5, "alertMaxNum": 2)",
               R"({"script": [{"from": 0, "replace": 1,
                   "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}],
                   "alerts": [{"rule": 1, "objs": [7]}]}]})",
               scene);
    ASSERT_EQ(env.create(), 0);
    // A line far from the object: only the scripted alerts are raised.
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10001, {{0, 0}, {10, 0}}, 0)), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto isReport = [](const IvsBlock& x) { return x.ok && x.sectionLen == 72 + 24 * 6340u; };
    std::vector<uint32_t> counts;
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        IvsBlock r;
        ASSERT_TRUE(waitFor(env, isReport, &r, 30000, from)) << i;
        from = env.an.received();
        counts.push_back(r.alertNum);
    }
    // Reports found by their block: skip the first (frames before the first alert count too).
    for (size_t i = 1; i < counts.size(); ++i) {
        EXPECT_GE(counts[i], 6u) << i;
        EXPECT_LE(counts[i], 24u) << i;
    }
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Snapshot mode 4: an object of a listed alert that is lost (state 3) sends the report at once,
// long before the waiting frames have passed.
TEST(Ivs_NonRealTime, mode4ReportsAtOnceWhenAListedObjectIsLost) {
    const char* scene = R"({"paced": true, "depth": 8, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60}]})";
    IvsEnv env(R"("snapModeMask": 4, "snapWaitFrames": 60, "alertMaxNum": 1)",
               R"({"script": [{"from": 0, "to": 4, "replace": 1,
                   "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}]},
                   {"from": 5, "to": 5, "replace": 1,
                   "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}],
                   "alerts": [{"rule": 1, "objs": [7]}]},
                   {"from": 6, "to": 9, "replace": 1,
                   "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}]},
                   {"from": 10, "replace": 1,
                   "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 3}]}]})",
               scene);
    ASSERT_EQ(env.create(), 0);
    // A line far from the object: only the scripted alert is raised.
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10001, {{0, 0}, {10, 0}}, 0)), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto isReport = [](const IvsBlock& x) { return x.ok && x.sectionLen == 72 + 60 * 6340u; };
    IvsBlock r;
    ASSERT_TRUE(waitFor(env, isReport, &r, 30000));
    EXPECT_EQ(r.alertNum, 1u);
    EXPECT_GE(r.frmSeq, 10u);
    EXPECT_LT(r.frmSeq, 60u) << "sent when the object was lost, not after the waiting frames";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// Snapshot mode 4: an alert of a rule with tracking or patrol on is reported at once, in the
// block that raised it, long before the waiting frames have passed.
TEST(Ivs_NonRealTime, mode4ReportsATrackingOrPatrolRulesAlertAtOnce) {
    const char* scene = R"({"paced": true, "depth": 8, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60}]})";
    const struct {
        size_t byte;  // of the rule message: 5 tracking, 8 patrol
        const char* name;
    } kCases[] = {{5, "tracking"}, {8, "patrol"}};
    for (const auto& c : kCases) {
        IvsEnv env(R"("snapModeMask": 4, "snapWaitFrames": 60, "alertMaxNum": 1)",
                   R"({"script": [{"seq": 5, "replace": 1,
                       "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}],
                       "alerts": [{"rule": 1, "objs": [7]}]}, {"from": 0, "replace": 1,
                       "objects": [{"id": 7, "rect": [400, 400, 500, 500], "state": 2}]}]})",
                   scene);
        ASSERT_EQ(env.create(), 0) << c.name;
        // A line far from the object: only the scripted alert is raised.
        std::vector<uint8_t> rule = ivsRule(0, 1, 1, 1, 0x10001, {{0, 0}, {10, 0}}, 0);
        rule[c.byte] = 1;
        ASSERT_EQ(env.rule(rule), 0) << c.name;
        ASSERT_EQ(env.enable(1), 0) << c.name;
        auto isReport = [](const IvsBlock& x) { return x.ok && x.sectionLen == 72 + 60 * 6340u; };
        IvsBlock r;
        ASSERT_TRUE(waitFor(env, isReport, &r, 30000)) << c.name;
        EXPECT_EQ(r.alertNum, 1u) << c.name;
        EXPECT_EQ(r.frmSeq, 5u) << c.name << ": sent with the alert's own block";
        EXPECT_EQ(env.an.destroy(0, 0), 0) << c.name;
    }
}

// An alert that waits for its delayed snapshot when the analysis is disabled is dropped, and
// the log says so (its snapshot would come with a later frame that the analysis no longer sees).
TEST(Ivs_NonRealTime, mode4DropsTheWaitingAlertsWithALineWhenDisabled) {
    const char* scene = R"({"paced": true, "depth": 8, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60}]})";
    const char* object = R"({"id": 7, "rect": [400, 400, 500, 500], "state": 2})";
    IvsEnv env(
        R"("snapModeMask": 4, "snapWaitFrames": 255, "alertMaxNum": 2)",
        std::string(R"({"script": [{"seq": 5, "replace": 1, "objects": [)") + object +
            R"(], "alerts": [{"rule": 1, "objs": [7]}]}, {"from": 0, "replace": 1, "objects": [)" +
            object + "]}]}",
        scene);
    ASSERT_EQ(env.create(), 0);
    // A line far from the object: only the scripted alert is raised.
    ASSERT_EQ(env.rule(ivsRule(0, 1, 1, 1, 0x10001, {{0, 0}, {10, 0}}, 0)), 0);
    ASSERT_EQ(env.enable(1), 0);
    // Well past the alert's frame, far from the 255 blocks after which it would be reported.
    waitUntil([&] { return env.stats()[4] >= 20; });
    ASSERT_GE(env.stats()[4], 20u);
    EXPECT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.log.count("[0] 1 alert(s) waiting for their delayed snapshot dropped"), 1);
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// ---- pour mode ------------------------------------------------------------------------------
struct CascadeLog {
    std::mutex m;
    std::vector<uint32_t> cmds;
    std::vector<uint32_t> lens;
    uint32_t lastDetected = 0;
    uint32_t lastSeq = 0;
    // With reply set, the first results message is answered with the end message (type 10) from
    // this node, as the object-detection service does when its analysis stops.
    UTILS_CASCADE_NODE* node = nullptr;
    bool reply = false;
};

int cascadeRecv(void* user, void* data) {
    auto* log = static_cast<CascadeLog*>(user);
    const auto* m = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> l(log->m);
    log->cmds.push_back(u32(m + 24));
    log->lens.push_back(u32(m + 28));
    if (u32(m + 24) == 2) {
        log->lastDetected = u32(m + 36);
        const uint8_t* desc;
        std::memcpy(&desc, m + 64, sizeof desc);
        log->lastSeq = desc != nullptr ? u32(desc + 16) : 0;
        if (log->reply && log->node != nullptr) {
            log->reply = false;
            uint8_t end[112] = {};
            const uint16_t from[2] = {0, 29};
            std::memcpy(end, from, sizeof from);
            const uint32_t type = 10;
            std::memcpy(end + 12, &type, sizeof type);
            UTILS_NODE_NAME back{};
            std::memcpy(&back.chn, m, 2);
            std::memcpy(&back.scene, m + 2, 2);
            UTILS_CascadeTransmit(log->node, &back, end);
        }
    }
    return 0;
}

std::vector<uint8_t> jpegWithBox(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 60; y < 100; ++y)
        for (int x = 100; x < 140; ++x)
            std::memset(&rgb[(static_cast<size_t>(y) * w + x) * 3], 250, 3);
    tjhandle t = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long len = 0;
    tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &len, TJSAMP_420, 90, 0);
    std::vector<uint8_t> jpeg(out, out + len);
    tjFree(out);
    tjDestroy(t);
    return jpeg;
}

TEST(Ivs_Pour, cascadeStartResultsAndCloseReachTheObjectDetectionNode) {
    // Without an answer the results keep coming; the end message (type 10) from scene 29 of the
    // channel makes the next result start the cascade again.
    const struct {
        bool reply;
        std::vector<uint32_t> cmds;
    } cases[] = {{false, {0, 2, 2, 1}}, {true, {0, 2, 0, 1}}};
    for (const auto& c : cases) {
        CascadeLog log;  // outlives the core and the node that call into it
        log.reply = c.reply;
        IvsEnv env("", "{}", kScene, ivsSvc("pour", "shm"), R"("supWorkImgDec": 1)");
        UTILS_CASCADE_PARAM p{};
        p.name = UTILS_NODE_NAME{0, 29};
        p.recvCb = cascadeRecv;
        p.recvUser = &log;
        UTILS_CASCADE_NODE* node = nullptr;
        ASSERT_EQ(UTILS_CascadeCreate(&p, &node), 0);
        log.node = node;
        // Deleted on every way out of the case, before the core goes.
        std::unique_ptr<UTILS_CASCADE_NODE, void (*)(UTILS_CASCADE_NODE*)> owned(
            node, [](UTILS_CASCADE_NODE* n) { UTILS_CascadeDelete(n); });
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto jpeg = jpegWithBox(320, 180);
        std::vector<uint8_t> body(sizeof(SI_SFEP_BODY), 0);
        auto* b = reinterpret_cast<SI_SFEP_BODY*>(body.data());
        std::memcpy(b->picture, jpeg.data(), jpeg.size());
        b->picSize = static_cast<uint32_t>(jpeg.size());
        b->decMode = 1;
        for (int i = 0; i < 3; ++i) {
            // The channel holds one picture: one that comes while the previous picture is still on
            // its way back is refused before it is poured, and asked again.
            int rc = -1;
            waitUntil([&] {
                const int busy = env.log.count("get pYuvMemObj fail");
                rc = env.an.execute(SI_TAG_SFEP, body.data(), static_cast<uint32_t>(body.size()));
                return rc == 0 || env.log.count("get pYuvMemObj fail") == busy;
            });
            ASSERT_EQ(rc, 0);
            ASSERT_TRUE(env.an.waitBlocks(static_cast<size_t>(i + 1)));
        }
        // No rule set has hidden the frames: the poured pictures' objects are in the blocks.
        size_t listed = 0;
        for (const Block& blk : env.an.blocks(0)) listed += readIvs(blk.bytes).objs.size();
        EXPECT_GT(listed, 0u) << c.reply;
        EXPECT_EQ(env.an.destroy(0, 0), 0);
        owned.reset();
        std::lock_guard<std::mutex> l(log.m);
        ASSERT_EQ(log.cmds.size(), 4u);
        EXPECT_EQ(log.cmds, c.cmds) << c.reply;
        EXPECT_EQ(log.lens[0], 80u);  // the creation parameters
        EXPECT_EQ(log.lens[1], 40u);
        EXPECT_EQ(log.lastDetected, 1u);  // the bright box, a person
        EXPECT_GT(log.lastSeq, 0u);
    }
}

// The bytes of whole sections, pinned: the object list, the linked events and objects, and the
// heads of the alert records and their objects. Left out of the digest: the block's time and
// frame sequence, the linked records' frame sequences and times, and the alert objects' uuids
// and trajectories (they follow the frames).
TEST(Ivs_Records, sectionsKeepTheirBytes) {
    IvsEnv env(R"("linkedEventEn": 1)", R"({"trackAttr": 0, "script": [{"from": 1, "replace": true,
        "objects": [{"id": 3, "type": 1, "state": 1, "rect": [10, 20, 301, 411]},
                    {"id": 4, "type": 2, "sub": 5, "state": 0, "rect": [500, 100, 611, 333]},
                    {"id": 6, "type": 8, "rect": [700, 600, 1000, 1003]},
                    {"id": 7, "type": 5, "rect": [0, 0, 50, 50]}],
        "alerts": [{"rule": 1, "objs": [3, 4], "cause": 4128}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.wholeRegion(), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<uint8_t> raw;
    size_t seen = 0;
    for (int t = 0; t < 10000 && raw.empty(); t += 20) {
        std::vector<Block> fresh = env.an.blocks(seen);
        seen += fresh.size();
        for (const Block& b : fresh) {
            IvsBlock d = readIvs(b.bytes);
            if (d.ok && d.objs.size() == 3 && d.alertNum >= 1 && raw.empty()) raw = b.bytes;
        }
        if (raw.empty()) OSA_msleep(20);
    }
    ASSERT_FALSE(raw.empty());
    FmmView v = readFmm(raw);
    ASSERT_TRUE(v.ok);
    const Section* s0 = v.find(0);
    const Section* s1 = v.find(1);
    const Section* s3 = v.find(3);
    const Section* s4 = v.find(4);
    ASSERT_TRUE(s0 != nullptr && s1 != nullptr && s3 != nullptr && s4 != nullptr);
    std::vector<uint8_t> head(s0->data, s0->data + 72);
    std::memset(&head[12], 0, 4);
    std::memset(&head[20], 0, 4);
    uint64_t h = digest(head.data(), head.size());
    const uint32_t alerts = u32(s0->data + 8);
    for (uint32_t i = 0; i < alerts; ++i) {
        const uint8_t* a = s0->data + 72 + 6340 * i;
        h = digest(a, 20, h);
        for (uint32_t j = 0; j < u16(a + 2) && j < 10; ++j) {
            const uint8_t* o = a + 20 + 632 * j;
            h = digest(o, 24, h);
            h = digest(o + 48, 8, h);
        }
    }
    EXPECT_EQ(h, 0x943202f84aa8c144ull) << "the alert records";
    EXPECT_EQ(digest(s1->data, u16(s1->data + 2)), 0x41e6bd70028e3a44ull) << "the object list";
    std::vector<uint8_t> ev(s3->data, s3->data + s3->len), ob(s4->data, s4->data + s4->len);
    const uint32_t m = u32(ev.data());
    ASSERT_EQ(m, u32(ob.data()));
    ASSERT_LE(4 + 16 * m, ev.size());
    ASSERT_LE(8 + 56 * m, ob.size());
    for (uint32_t i = 0; i < m; ++i) {
        std::memset(&ev[4 + 16 * i + 12], 0, 4);
        std::memset(&ob[8 + 56 * i], 0, 4);
        std::memset(&ob[8 + 56 * i + 48], 0, 8);
    }
    EXPECT_EQ(digest(ev.data(), 4 + 16 * m), 0xd217d72a00a18f61ull) << "the linked events";
    EXPECT_EQ(digest(ob.data(), 8 + 56 * m), 0x4e3df28cebad8ba3ull) << "the linked objects";
    EXPECT_EQ(env.an.destroy(0, 0), 0);
}

// The alert objects' type and sub-type codes, by the product's solution, truck strategy and the
// second stage.
TEST(Ivs_Types, alertObjectTypesAndSubTypesFollowTheirTables) {
    struct Obj {
        int32_t type, sub;
        uint32_t mapped;
    };
    auto obj = [](int32_t type, int32_t sub) {
        zvivs_pub_obj_info_t o{};
        o.type = type, o.sub_type = sub;
        return o;
    };
    const Obj types[] = {{1, 48, 17}, {1, 10000, 17}, {1, 5, 1},   {0, 0, 0},   {2, 3, 2},
                         {6, 0, 6},   {8, 0, 8},      {11, 0, 11}, {13, 0, 13}, {16, 0, 16},
                         {17, 0, 17}, {73, 0, 106},   {3, 0, 0},   {12, 0, 0}};
    for (const Obj& c : types) {
        zvivs_pub_obj_info_t o = obj(c.type, c.sub);
        EXPECT_EQ(ivs_vds_mapType(&o), c.mapped) << c.type << "/" << c.sub;
    }

    void* mem = OSA_memUCallocAlign(sizeof(IvsWorkflow), 0);
    ASSERT_NE(mem, nullptr);
    auto* w = new (mem) IvsWorkflow();
    ANLS_PD_IVS_CFG pd{};
    w->pd = &pd;
    struct Sub {
        uint32_t solution, truck, vlm;
        int32_t type, sub;
        uint32_t mapped;
    };
    const Sub subs[] = {
        {1, 0, 0, 2, 39, 40},  {1, 0, 0, 2, 40, 39},   {1, 0, 0, 2, 41, 38},
        {1, 0, 0, 2, 42, 37},  {1, 0, 0, 2, 26, 1},    {1, 0, 0, 2, 31, 31},
        {1, 0, 0, 2, 21, 0},   {1, 0, 0, 2, 5, 0},     {1, 1, 0, 2, 39, 40},
        {1, 1, 0, 2, 40, 39},  {1, 1, 0, 2, 41, 42},   {1, 1, 0, 2, 42, 37},
        {1, 1, 0, 2, 21, 215}, {1, 1, 0, 2, 26, 1},    {1, 1, 0, 2, 31, 0},
        {1, 0, 1, 73, 0, 214}, {1, 0, 1, 8, 65539, 0}, {0, 0, 0, 8, 65539, 0},
        {0, 0, 1, 2, 39, 0},   {0, 0, 1, 8, 65538, 0}, {0, 0, 1, 8, 65555, 0},
    };
    for (const Sub& c : subs) {
        pd.algSolution = c.solution, pd.truckTypeStrategy = c.truck, w->vlmEnable = c.vlm;
        zvivs_pub_obj_info_t o = obj(c.type, c.sub);
        EXPECT_EQ(ivs_vds_mapSubType(w, &o), c.mapped)
            << c.solution << "/" << c.truck << "/" << c.vlm << " " << c.type << "/" << c.sub;
    }
    // The animals of the second stage, by sub type from 65539.
    const uint32_t animals[16] = {3, 4, 0, 0, 11, 5, 7, 6, 2, 8, 9, 12, 0, 13, 13, 13};
    pd.algSolution = 0, w->vlmEnable = 1;
    for (int32_t i = 0; i < 16; ++i) {
        zvivs_pub_obj_info_t o = obj(8, 65539 + i);
        EXPECT_EQ(ivs_vds_mapSubType(w, &o), animals[i]) << i;
    }
    w->~IvsWorkflow();
    OSA_memUFree(mem);
}

// The objects poured on to the object-detection node: persons (sub type 10000 as type 17),
// type 0x10000 with sub type 0 as a person, vehicles as they are, no other type, at most the
// capacity, each with the motion value of its first motion attribute.
// The box of an alert object of a tracking rule is widened by the object's trace speed, on the
// side it moves to and within the picture; without tracking it is the plug-in's box.
TEST(Ivs_Types, aTrackingRulesAlertBoxIsWidenedTowardsItsMotion) {
    struct Case {
        int track;
        int16_t dx, dy;
        int16_t box[4];   // the plug-in's box in this frame
        int16_t want[4];  // the record's box
    } cases[] = {
        {1, 30, 0, {100, 100, 200, 200}, {100, 100, 230, 200}},
        {1, -30, -20, {100, 100, 200, 200}, {70, 80, 200, 200}},
        {1, 0, 40, {100, 900, 200, 1000}, {100, 900, 200, 1023}},
        {1, -50, 0, {20, 100, 120, 200}, {0, 100, 120, 200}},
        {0, 30, 0, {100, 100, 200, 200}, {100, 100, 200, 200}},
    };
    void* mem = OSA_memUCallocAlign(sizeof(IvsWorkflow), 0);
    ASSERT_NE(mem, nullptr);
    auto* w = new (mem) IvsWorkflow();
    ANLS_PD_IVS_CFG pd{};
    w->pd = &pd;
    for (const Case& c : cases) {
        const SOT_TRACE_PARAM tp{5000, 8, 0, 16, 25};
        ASSERT_EQ(SOT_traceCreate(&tp, &w->sot), 0);
        SOT_TRACE_OBJ seen[2] = {};
        seen[0].objId = seen[1].objId = 7;
        seen[0].action = SOT_ACTION_NEW, seen[1].action = SOT_ACTION_UPDATE;
        seen[0].state = seen[1].state = 2;
        seen[0].box = {static_cast<int16_t>(c.box[0] - c.dx), static_cast<int16_t>(c.box[1] - c.dy),
                       static_cast<int16_t>(c.box[2] - c.dx),
                       static_cast<int16_t>(c.box[3] - c.dy)};
        seen[1].box = {c.box[0], c.box[1], c.box[2], c.box[3]};
        ASSERT_EQ(SOT_traceUpdate(w->sot, &seen[0], 1), 0);
        ASSERT_EQ(SOT_traceUpdate(w->sot, &seen[1], 1), 0);
        zvivs_pub_obj_info_t o{};
        o.id = 7, o.type = 1;
        std::memcpy(o.rect, c.box, sizeof o.rect);
        IVS_RZT_ALERT_OBJ out{};
        ivs_vds_fillAlertObj(w, &o, c.track, &out);
        EXPECT_EQ(out.cx, (c.want[0] + c.want[2]) / 2) << c.dx << "," << c.dy;
        EXPECT_EQ(out.cy, (c.want[1] + c.want[3]) / 2) << c.dx << "," << c.dy;
        EXPECT_EQ(out.width, c.want[2] - c.want[0]) << c.dx << "," << c.dy;
        EXPECT_EQ(out.height, c.want[3] - c.want[1]) << c.dx << "," << c.dy;
        SOT_traceDestroy(w->sot);
        w->sot = nullptr;
    }
    w->~IvsWorkflow();
    OSA_memUFree(mem);
}

// The trajectory of an alert object: the last 36 points of the plug-in's trajectory, oldest first,
// each centre and size a box clamped to the 1024 x 1024 space.
TEST(Ivs_Types, theTrajectoryKeepsItsLastPointsAsClampedBoxes) {
    void* mem = OSA_memUCallocAlign(sizeof(IvsWorkflow), 0);
    ASSERT_NE(mem, nullptr);
    auto* w = new (mem) IvsWorkflow();
    ANLS_PD_IVS_CFG pd{};
    w->pd = &pd;
    const struct {
        int32_t points;
        uint32_t kept, firstPoint;
    } cases[] = {{3, 3, 0}, {36, 36, 0}, {40, 36, 4}};
    for (const auto& c : cases) {
        std::vector<zvivs_traj_point_t> pts;
        std::vector<zvivs_traj_size_t> sizes;
        for (int32_t i = 0; i < c.points; ++i) {
            pts.push_back({static_cast<int16_t>(28 * i), 1020});  // the last ones leave the picture
            sizes.push_back({10, 12});
        }
        zvivs_attr_traj_t traj{};
        traj.byte_size = sizeof traj;
        traj.attrType = ZVIVS_OBJ_ATTR_TRAJECTORY;
        traj.center_point = pts.data();
        traj.size = sizes.data();
        traj.point_nr = c.points;
        zvivs_pub_obj_info_t o{};
        o.id = 7, o.type = 1;
        o.attr_num = 1;
        o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&traj);
        IVS_RZT_ALERT_OBJ out{};
        ivs_vds_fillAlertObj(w, &o, 0, &out);
        ASSERT_EQ(out.trajNum, c.kept) << c.points;
        for (uint32_t k = 0; k < c.kept; ++k) {
            const int x = 28 * static_cast<int>(c.firstPoint + k);
            const IVS_RZT_TRAJ_BOX& b = out.traj[k];
            EXPECT_EQ(b.x1, std::clamp(x - 5, 0, 1023)) << c.points << " point " << k;
            EXPECT_EQ(b.x2, std::clamp(x + 5, 0, 1023)) << c.points << " point " << k;
            EXPECT_EQ(b.y1, 1014) << c.points << " point " << k;
            EXPECT_EQ(b.y2, 1023) << c.points << " point " << k;
        }
    }
    w->~IvsWorkflow();
    OSA_memUFree(mem);
}

// The attribute filter: an object whose region attribute says it is filtered is left out,
// unless it is lost or gone (state 3 or 4); an object the result does not hold is kept.
TEST(Ivs_Types, theAttributeFilterSparesLostAndGoneObjects) {
    struct Case {
        int32_t state;
        uint32_t flag;
        uint32_t askedId;
        int filtered;
        uint32_t kind = ZVIVS_OBJ_ATTR_REGION;  // a motion record keeps its flag a word later
    } cases[] = {{1, 1, 5, 1},
                 {2, 1, 5, 1},
                 {3, 1, 5, 0},
                 {4, 1, 5, 0},
                 {1, 0, 5, 0},
                 {1, 1, 6, 0},
                 {1, 1, 5, 1, ZVIVS_OBJ_ATTR_MOTION},
                 {1, 0, 5, 0, ZVIVS_OBJ_ATTR_MOTION},
                 {3, 1, 5, 0, ZVIVS_OBJ_ATTR_MOTION}};
    void* mem = OSA_memUCallocAlign(sizeof(IvsWorkflow), 0);
    ASSERT_NE(mem, nullptr);
    auto* w = new (mem) IvsWorkflow();
    ANLS_PD_IVS_CFG pd{};
    w->pd = &pd;
    for (const Case& c : cases) {
        const bool motion = c.kind == ZVIVS_OBJ_ATTR_MOTION;
        uint32_t region[4] = {16, c.kind, motion ? 0 : c.flag, motion ? c.flag : 0};
        zvivs_pub_obj_info_t o{};
        o.id = 5, o.type = 1, o.state = c.state;
        o.attr_num = 1;
        o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(region);
        zvivs_vds_result_t res{};
        res.obj_nr = 1;
        res.obj_ptr = &o;
        EXPECT_EQ(ivs_vds_attrFilter(w, &res, c.askedId), c.filtered)
            << c.state << "/" << c.flag << "/" << c.askedId << "/" << c.kind;
    }
    w->~IvsWorkflow();
    OSA_memUFree(mem);
}

TEST(Ivs_Types, pouredObjectsKeepPersonsAndVehiclesOnly) {
    struct Row {
        int32_t type, sub;
        bool kept;
        int32_t outType, outSub;
    };
    const Row rows[] = {
        {1, 10000, true, 17, 0},   {1, 3, true, 1, 5},  {0x10000, 0, true, 1, 0},
        {0x10000, 2, false, 0, 0}, {2, 7, true, 2, 7},  {8, 0, false, 0, 0},
        {17, 0, false, 0, 0},      {0, 0, false, 0, 0},
    };
    const size_t n = sizeof rows / sizeof rows[0];
    std::vector<zvivs_pub_obj_info_t> in(n);
    uint32_t motion[4] = {12, ZVIVS_OBJ_ATTR_MOTION, 9, 0};
    for (size_t i = 0; i < n; ++i) {
        in[i] = zvivs_pub_obj_info_t{};
        in[i].id = static_cast<uint32_t>(100 + i);
        in[i].type = rows[i].type, in[i].sub_type = rows[i].sub;
        if (i == 4) {
            in[i].attr_num = 1;
            in[i].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(motion);
        }
    }
    std::vector<zvivs_pub_obj_info_t> out(n);
    std::vector<uint8_t> moves(n, 0xee);
    const uint32_t got = ivs_vds_pourConvert(in.data(), static_cast<int32_t>(n), out.data(),
                                             static_cast<uint32_t>(n), moves.data());
    uint32_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!rows[i].kept) continue;
        ASSERT_LT(k, got) << "row " << i;
        EXPECT_EQ(out[k].id, in[i].id) << "row " << i;
        EXPECT_EQ(out[k].type, rows[i].outType) << "row " << i;
        EXPECT_EQ(out[k].sub_type, rows[i].outSub) << "row " << i;
        EXPECT_EQ(moves[k], i == 4 ? 9 : 0) << "row " << i;
        ++k;
    }
    EXPECT_EQ(got, k);
    // The capacity bounds what is written; no motion bytes are asked for the tracked objects.
    std::vector<zvivs_pub_obj_info_t> two(2);
    EXPECT_EQ(ivs_vds_pourConvert(in.data(), static_cast<int32_t>(n), two.data(), 2, nullptr), 2u);
    EXPECT_EQ(two[1].id, 101u);
}

// An alert object against its rule's vehicle-type selection, then the attribute filter: a listed
// type that is not enabled drops it; with a selection, a person, or a vehicle whose sub type is
// not above 1, passes only when the rule also selects the other types (217); the entries after
// the given number are no types; a rule that is not known drops every object.
TEST(Ivs_Types, alertObjectsFollowTheRulesVehicleSelection) {
    void* mem = OSA_memUCallocAlign(sizeof(IvsWorkflow), 0);
    ASSERT_NE(mem, nullptr);
    auto* w = new (mem) IvsWorkflow();
    ANLS_PD_IVS_CFG pd{};
    pd.algSolution = 1;  // vehicle sub types 39 -> 40, 26 -> 1, 21 -> 0
    w->pd = &pd;
    IvsRuleVehicles sel{};
    w->ruleSel = &sel;
    struct Entry {
        int32_t sub;
        uint8_t on;
    };
    struct Case {
        const char* name;
        uint8_t num;  // the number of types given
        std::vector<std::pair<int, Entry>> entries;
        int32_t type, sub;
        bool outOfRegion;  // the object's region attribute says it left the region
        int ruleIdx;
        int filtered;
    };
    const Case cases[] = {
        {"no selection", 0, {}, 2, 39, false, 0, 0},
        {"no selection, attribute", 0, {}, 2, 39, true, 0, 1},
        {"listed, not enabled", 1, {{0, {40, 0}}}, 2, 39, false, 0, 1},
        {"listed, enabled", 1, {{0, {40, 1}}}, 2, 39, false, 0, 0},
        {"enabled, attribute", 1, {{0, {40, 1}}}, 2, 39, true, 0, 1},
        {"person", 1, {{0, {40, 1}}}, 1, 0, false, 0, 1},
        {"sub type 1", 1, {{0, {40, 1}}}, 2, 26, false, 0, 1},
        {"unknown sub type, others", 2, {{0, {40, 1}}, {1, {217, 1}}}, 2, 21, false, 0, 0},
        {"person, others", 2, {{0, {40, 1}}, {1, {217, 1}}}, 1, 0, false, 0, 0},
        {"unknown sub type, others off", 2, {{0, {40, 1}}, {1, {217, 0}}}, 2, 21, false, 0, 1},
        {"twelfth of fifteen", 15, {{0, {39, 1}}, {11, {40, 0}}}, 2, 39, false, 0, 1},
        {"unknown rule", 0, {}, 2, 39, false, -1, 1},
    };
    for (const Case& c : cases) {
        sel = IvsRuleVehicles{};
        sel.num = c.num;
        for (const auto& e : c.entries) {
            sel.subType[e.first] = e.second.sub;
            sel.enable[e.first] = e.second.on;
        }
        uint32_t region[3] = {12, ZVIVS_OBJ_ATTR_REGION, 1};
        zvivs_pub_obj_info_t o{};
        o.id = 7, o.type = c.type, o.sub_type = c.sub, o.state = 2;
        if (c.outOfRegion) {
            o.attr_num = 1;
            o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(region);
        }
        zvivs_vds_result_t res{};
        res.obj_nr = 1;
        res.obj_ptr = &o;
        EXPECT_EQ(ivs_vds_objFiltered(w, &res, c.ruleIdx, &o), c.filtered) << c.name;
    }
    w->~IvsWorkflow();
    OSA_memUFree(mem);
}

}  // namespace
}  // namespace wkfltest
