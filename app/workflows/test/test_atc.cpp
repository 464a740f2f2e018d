// The ATC workflow: its link table and mappings, and the workflow through "ICRT"/"IDLT" with the
// two stand-in plug-ins: results before the first rules dropped, direct events, re-judged type-2
// alarms answered by the vision-language plug-in, a type-1 alarm taking the subtype a re-judge
// left at its place, and every frame given back once although two plug-ins hold it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_atc.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

TEST(Atc_Links, enterFindReplaceAndAge) {
    auto t = std::make_unique<ATC_LINKS_T>();
    WKFL_atcLinksClear(t.get());
    EXPECT_EQ(WKFL_atcLinkEnter(t.get(), 6, 500, 500, 100, 100, 1000), 0);  // index 0 first
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 505, 505, 100, 100), 0);            // 0.82 of the union
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 540, 500, 100, 100), -1);           // 0.43
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 518, 500, 100, 100), 0);   // 82 / 118, just above 0.69
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 519, 500, 100, 100), -1);  // 81 / 119, just below
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 480, 530, 100, 100),
              -1);  // a neighbouring cell, too little
    // the same place again replaces the entry
    const int32_t i = WKFL_atcLinkEnter(t.get(), 7, 502, 502, 100, 100, 2000);
    EXPECT_EQ(t->e[i].subtype, 7u);
    EXPECT_EQ(t->freeNum, ATC_LINKS - 1);
    EXPECT_EQ(WKFL_atcLinkAge(t.get(), 2000 + ATC_LINK_MAX_AGE_MS, ATC_LINK_MAX_AGE_MS), 0u);
    EXPECT_EQ(WKFL_atcLinkAge(t.get(), 2001 + ATC_LINK_MAX_AGE_MS, ATC_LINK_MAX_AGE_MS), 1u);
    EXPECT_EQ(t->freeNum, ATC_LINKS);
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 502, 502, 100, 100), -1);
    // The lookup reaches the rows of cells above and below the target's centre too.
    const int32_t upper = WKFL_atcLinkEnter(t.get(), 3, 500, 500, 100, 100, 3000);  // row 15
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 500, 513, 100, 100), upper);                // row 16
    WKFL_atcLinkRemove(t.get(), upper);
    const int32_t lower = WKFL_atcLinkEnter(t.get(), 4, 500, 512, 100, 100, 3000);  // row 16
    EXPECT_EQ(WKFL_atcLinkFind(t.get(), 500, 500, 100, 100), lower);                // row 15
    WKFL_atcLinkRemove(t.get(), lower);
    EXPECT_EQ(t->freeNum, ATC_LINKS);
}

TEST(Atc_Maps, subtypesClassesAndSizeFilter) {
    const uint32_t kTypes[][2] = {{0, 114},  {1, 180},  {4, 180},  {8, 180},  {12, 180},
                                  {5, 48},   {7, 48},   {13, 181}, {15, 181}, {16, 182},
                                  {20, 182}, {21, 114}, {99, 114}};
    for (const auto& t : kTypes) EXPECT_EQ(WKFL_atcTypeOfSubtype(t[0]), t[1]) << t[0];
    EXPECT_EQ(WKFL_atcSubtypeOfClass(0x10006), 1u);
    EXPECT_EQ(WKFL_atcSubtypeOfClass(0x1000b), 14u);
    EXPECT_EQ(WKFL_atcSubtypeOfClass(0x10009), 21u);
    uint8_t f[140] = {};
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 0, 0), 0);  // the plug-in filters
    const uint32_t one = 1, rect = 1;
    std::memcpy(f, &one, 4);
    std::memcpy(f + 108, &rect, 4);
    const uint16_t mm[4] = {10, 10, 100, 100};
    std::memcpy(f + 116, mm, 8);
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 50, 50), 0);
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 5, 50), 1);  // combination 0: either side out
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 0, 50), 1);
    const uint32_t both = 1;
    std::memcpy(f + 112, &both, 4);
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 5, 50), 0);  // combination 1: both must be out
    EXPECT_EQ(WKFL_atcSizeFiltered(f, 5, 500), 1);
}

// Every class code of the vision-language answer, and the size filter's bounds, combinations and
// area: a wrong subtype or a wrong filter keeps or drops the wrong traffic events.
TEST(Atc_Maps, everyClassCodeAndEverySizeFilterBound) {
    const uint32_t kClasses[][2] = {{0x10002, 6},  {0x10003, 5},  {0x10004, 7},  {0x10005, 21},
                                    {0x10006, 1},  {0x10007, 4},  {0x10008, 2},  {0x10009, 21},
                                    {0x1000a, 13}, {0x1000b, 14}, {0x1000c, 21}, {0x10012, 21},
                                    {0x10001, 21}, {0, 21}};
    for (const auto& c : kClasses) EXPECT_EQ(WKFL_atcSubtypeOfClass(c[0]), c[1]) << c[0];

    struct Row {
        uint32_t method, comb;
        int32_t w, h, filtered;
    };
    // Width 10..100, height 20..200, area 400..10000.
    const Row kRows[] = {
        {1, 0, 10, 20, 0},   {1, 0, 100, 200, 0}, {1, 0, 9, 50, 1},   {1, 0, 101, 50, 1},
        {1, 0, 50, 19, 1},   {1, 0, 50, 201, 1},  {1, 1, 101, 50, 0}, {1, 1, 101, 201, 1},
        {1, 1, 9, 19, 1},    {1, 2, 9, 19, 0},    {2, 0, 19, 20, 1},  {2, 0, 20, 20, 0},
        {2, 0, 100, 100, 0}, {2, 0, 101, 100, 1}, {3, 0, 50, 100, 0}, {3, 2, 9, 19, 1},
        {0, 0, 1, 1, 0},     {2, 0, -5, 100, 1},  {1, 0, 50, 0, 1},
    };
    for (const Row& r : kRows) {
        uint8_t f[140] = {};
        const int32_t one = 1, area[2] = {400, 10000};
        const uint16_t mm[4] = {10, 20, 100, 200};
        std::memcpy(f, &one, 4);
        std::memcpy(f + 108, &r.method, 4);
        std::memcpy(f + 112, &r.comb, 4);
        std::memcpy(f + 116, mm, 8);
        std::memcpy(f + 124, area, 8);
        EXPECT_EQ(WKFL_atcSizeFiltered(f, r.w, r.h), r.filtered)
            << "method " << r.method << " comb " << r.comb << " " << r.w << "x" << r.h;
    }
}

const SceneSpec kAtc{"videoAnalyseSceneObjectMonitor", 96,      "Atc", WKFL_TEST_ATC_PLUGIN,
                     "libzvivs_sdk_atc_debug.so",      "atcCfg"};

struct ARule {
    uint32_t id, type;
    std::vector<uint32_t> subtypes;
};

std::vector<uint8_t> atcIset(const std::vector<ARule>& rules) {
    std::vector<uint8_t> b(ATC_ISET_BYTES, 0);
    const uint32_t n = static_cast<uint32_t>(rules.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 8 + i * ATC_RULE_BYTES;
        const uint32_t head[8] = {rules[i].id, 1,
                                  50,          2,
                                  10,          rules[i].type,
                                  0,           static_cast<uint32_t>(rules[i].subtypes.size())};
        std::memcpy(r, head, sizeof head);
        for (size_t k = 0; k < rules[i].subtypes.size(); ++k)
            std::memcpy(r + 32 + 4 * k, &rules[i].subtypes[k], 4);
        const uint32_t pts = 4;
        std::memcpy(r + 272, &pts, 4);
    }
    return b;
}

struct AEvent {
    uint32_t rule, type, pre, id, objType, subtype;
};
struct ABlock {
    bool ok = false;
    uint32_t seq = 0;
    std::vector<AEvent> events;
    uint32_t objs = 0;
};

ABlock readAtc(const std::vector<uint8_t>& b) {
    ABlock r;
    if (b.size() != ATC_RESULT_SIZE) return r;
    const uint8_t* p = b.data();
    const uint32_t all = u32(p), secLen = u32(p + 4), n = u32(p + 8);
    r.seq = u32(p + 12);
    if (n > ATC_EVENTS_MAX || all != n * ATC_EVENT_BYTES + secLen) return r;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p + 16 + i * ATC_EVENT_BYTES;
        r.events.push_back({u32(e), u32(e + 4), u32(e + 8), u32(e + 16), u32(e + 20), u32(e + 24)});
    }
    if (secLen > 0) {
        const uint8_t* s = p + 16 + n * ATC_EVENT_BYTES;
        r.objs = s[4];
        if (s[0] != ATC_OBJ_KIND || u16(s + 2) != secLen || secLen != 32 + 36 * r.objs) return r;
    }
    r.ok = true;
    return r;
}

class AtcEnv : public SceneEnv {
public:
    AtcEnv(const std::string& nrmCfg, const std::string& vlmCfg,
           const std::string& scene = pacedScene())
        : SceneEnv(
              kAtc,
              R"("algLibPath": "./alg/libzvivs_sdk_atc_debug.so", "algCfgFilePath": "./alg/atcCfg/cfg.json",
                      "vlmAlgLibPath": "./alg/libzvivs_sdk_atc_vlm_debug.so", "vlmAlgCfgPath": "./alg/atcCfg/vlm.json")",
              nrmCfg, scene, 320, 180) {
        std::filesystem::copy_file(WKFL_TEST_ATC_VLM_PLUGIN,
                                   root() + "/app/alg/libzvivs_sdk_atc_vlm_debug.so",
                                   std::filesystem::copy_options::overwrite_existing);
        writeFile(root() + "/app/alg/atcCfg/vlm.json", vlmCfg);
        stats();  // both stand-ins loaded here first, so their counters outlive the service
        vstats();
    }
    std::vector<uint64_t> vstats() { return core.kitStats("libzvivs_sdk_atc_vlm_debug.so"); }
    static const char* lib(bool vlm) {
        return vlm ? "libzvivs_sdk_atc_vlm_debug.so" : "libzvivs_sdk_atc_debug.so";
    }
    // The last algorithm command of a code the plug-in got (a region filter followed by copies
    // of its two region sets); empty when none came.
    std::vector<uint8_t> command(bool vlm, uint32_t code) {
        auto fn = reinterpret_cast<int (*)(uint32_t, uint8_t*, int)>(
            core.pluginSymbol(lib(vlm), "KVATC_command"));
        if (fn == nullptr) return {};
        std::vector<uint8_t> out(static_cast<size_t>(fn(code, nullptr, 0)));
        fn(code, out.data(), static_cast<int>(out.size()));
        return out;
    }
    // A console line for "atc_0" and its command's result: the console says only on its own
    // output that a command failed.
    int consoleRc(const std::string& line) {
        testing::internal::CaptureStdout();
        const int dealt = debugLine("atc", line);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        if (dealt != 0) return dealt;
        return out.find("Fail to exec command") == std::string::npos ? 0 : -1;
    }
    // The words of the plug-in's last Debug call, each followed by a space.
    std::string debugWords(bool vlm) {
        auto fn =
            reinterpret_cast<int (*)(char*, int)>(core.pluginSymbol(lib(vlm), "KVATC_debugWords"));
        char b[256] = {};
        if (fn != nullptr) fn(b, sizeof b);
        return b;
    }
    std::vector<ABlock> run(int ms) {
        std::vector<ABlock> out;
        size_t seen = an.received();
        const uint64_t end = OSA_getTimeOfJiffies() + static_cast<uint64_t>(ms);
        while (OSA_getTimeOfJiffies() < end) {
            OSA_msleep(10);
            for (const Block& b : an.blocks(seen)) {
                ++seen;
                out.push_back(readAtc(b.bytes));
                if (!out.back().events.empty()) {  // the frame kept for the snapshot
                    SI_SPCP_BODY sp{{out.back().seq, 0}};
                    an.post(SI_TAG_SPCP, &sp, sizeof sp);
                }
            }
        }
        return out;
    }
    // Reads the blocks after `seen`, counting them in, and hands each to `each`; `last` keeps the
    // newest frame number. The frame of a block with events is given back, as the snapshot kept it.
    void drain(size_t& seen, uint32_t& last, const std::function<void(const ABlock&)>& each) {
        for (const Block& b : an.blocks(seen)) {
            ++seen;
            const ABlock r = readAtc(b.bytes);
            ASSERT_TRUE(r.ok);
            last = r.seq > last ? r.seq : last;
            each(r);
            if (!r.events.empty()) {
                SI_SPCP_BODY sp{{r.seq, 0}};
                an.post(SI_TAG_SPCP, &sp, sizeof sp);
            }
        }
    }
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        for (const auto& s : {stats(), vstats()}) {
            EXPECT_GT(s[0], 0u);
            EXPECT_EQ(s[0], s[1]);
            EXPECT_EQ(s[2], 0u);
        }
    }
};

// Images 25-29: a type-2 alarm of rule 2; 50-55: a type-1 re-judge alarm (2048) of rule 1 at one
// place; 80-82: a direct alarm (4096) of rule 1 at the same place.
const char* kNrm = R"({"hold": {"max": 4, "seed": 1}, "byIndex": [
  {"from": 25, "to": 29, "alarms": [{"rule": 2, "status": 2048, "objects": [{"id": 21, "type": 1, "rect": [100, 100, 200, 200]}]}]},
  {"from": 50, "to": 55, "alarms": [{"rule": 1, "status": 2048, "objects": [{"id": 31, "type": 2, "rect": [500, 500, 600, 600]}]}]},
  {"from": 80, "to": 82, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 32, "type": 2, "rect": [502, 502, 602, 602]}]}]}]})";

TEST(Atc_Workflow, rejudgedAndDirectEventsAndFramesBackOnce) {
    AtcEnv env(kNrm,
               R"({"vlm": true, "hold": {"max": 3, "seed": 4}, "classCode": 65542})");  // 0x10006:
                                                                                        // subtype 1
    ASSERT_EQ(env.create(), 0);
    const uint64_t images = env.stats()[0];
    uint32_t on = 7;
    ASSERT_EQ(env.an.execute(kTagIvenS, &on, 4), 0);  // any non-zero word enables
    // frames reach the plug-in (a loaded machine may take a while), yet no result comes
    EXPECT_TRUE(waitUntil([&] { return env.stats()[0] > images; }));
    OSA_msleep(200);
    EXPECT_EQ(env.an.received(), 0u) << "no results before the first rules";
    ASSERT_EQ(env.send(kTagIsetS, atcIset({{1, 1, {1}}, {2, 2, {1, 5}}})), 0);
    // the rules as received and the parameter records as the plug-in got them
    EXPECT_EQ(env.log.count("Iset private"), 1);
    EXPECT_EQ(env.log.count("rule[1] subtype[1]: 5"), 1);
    EXPECT_EQ(env.log.count("Iset algorithm"), 1);
    EXPECT_EQ(env.log.count("func type: 0x10003, alarm status: 6144, obj type: 1"), 1);
    EXPECT_EQ(env.log.count("func type: 0x10003, alarm status: 2048, obj type: 1"), 1);
    std::vector<ABlock> blocks = env.run(4500);
    ASSERT_FALSE(blocks.empty());
    uint32_t vlmEvents = 0, directRule1 = 0;
    for (const ABlock& b : blocks) {
        ASSERT_TRUE(b.ok);
        for (const AEvent& e : b.events) {
            if (e.rule == 2) {
                // re-judged: the class gave subtype 1, mapped to object type 180
                EXPECT_EQ(e.id, 21u);
                EXPECT_EQ(e.subtype, 1u);
                EXPECT_EQ(e.objType, 180u);
                EXPECT_GE(e.pre, 2u + 1u + 5u);
                ++vlmEvents;
            }
            if (e.rule == 1) {
                // the direct alarm took the subtype the re-judge left at that place
                EXPECT_EQ(e.id, 32u);
                EXPECT_EQ(e.subtype, 1u);
                EXPECT_EQ(e.pre, 2u + 5u);
                ++directRule1;
            }
        }
    }
    EXPECT_GE(vlmEvents, 1u);
    EXPECT_EQ(directRule1, 1u) << "the link entry is used once";
    EXPECT_GT(env.vstats()[0], 0u) << "the vision-language plug-in was asked";
    EXPECT_EQ(env.send(IVF_TAG('G', 'N', 'R', 'L'), std::vector<uint8_t>(4, 0)), -1);
    std::vector<uint8_t> seventeen(ATC_ISET_BYTES + 400, 0);
    seventeen[0] = 17;
    EXPECT_EQ(env.send(kTagIsetS, seventeen), -1);
    std::vector<uint8_t> wide = atcIset({{1, 1, {1}}});
    const uint32_t points = 31;
    std::memcpy(wide.data() + 8 + 272, &points, 4);
    EXPECT_EQ(env.send(kTagIsetS, wide), -1) << "a region of more than 30 points";
    EXPECT_EQ(env.send(kTagIsetS, atcIset({{3, 5, {}}})), -1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// Image 10: a direct alarm of rule 3 (type 1, subtype 21) over targets that an attribute flag
// hides (one per hiding code and byte), one whose flag is 0, one in state 3 (never hidden) and
// one with the ignored code 51, and one in state 4 (never hidden either). Image 30: a re-judge
// alarm of rule 1 beside a direct one of rule 3; the request goes out, so the block handed on is
// the second slot, which must carry the direct event too.
TEST(Atc_Workflow, hiddenTargetsAndDirectEventsBesideARejudge) {
    AtcEnv env(R"({"byIndex": [
  {"from": 10, "to": 10, "alarms": [{"rule": 3, "status": 4096, "objects": [
      {"id": 61, "attrs": [[58, 28, 1]]}, {"id": 62, "attrs": [[49, 68, 1]]},
      {"id": 63, "attrs": [[59, 28, 1]]}, {"id": 64, "attrs": [[61, 28, 1]]},
      {"id": 65, "attrs": [[90, 20, 1]]}, {"id": 66, "attrs": [[104, 12, 1]]},
      {"id": 67, "attrs": [[58, 28, 0]]}, {"id": 68, "state": 3, "attrs": [[58, 28, 1]]},
      {"id": 69, "attrs": [[51, 28, 1]]}, {"id": 70, "state": 4, "attrs": [[58, 28, 1]]}]}]},
  {"from": 30, "to": 30, "alarms": [
      {"rule": 1, "status": 2048, "objects": [{"id": 71, "rect": [500, 500, 600, 600]}]},
      {"rule": 3, "status": 4096, "objects": [{"id": 72, "rect": [100, 100, 180, 180]}]}]}]})",
               R"({"vlm": true})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, atcIset({{1, 1, {1}}, {3, 1, {21}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::map<uint32_t, int> events;  // object id -> events of rule 3
    size_t seen = 0;
    uint32_t last = 0;
    const uint64_t end = OSA_getTimeOfJiffies() + 20000;  // the bound of a hang
    while ((last < 40 || env.vstats()[0] == 0) && OSA_getTimeOfJiffies() < end) {
        OSA_msleep(10);
        ASSERT_NO_FATAL_FAILURE(env.drain(seen, last, [&](const ABlock& r) {
            for (const AEvent& e : r.events) {
                if (e.rule != 3) continue;
                EXPECT_EQ(e.objType, 114u) << e.id;  // subtype 21
                ++events[e.id];
            }
        }));
    }
    EXPECT_EQ(events, (std::map<uint32_t, int>{{67, 1}, {68, 1}, {69, 1}, {70, 1}, {72, 1}}));
    EXPECT_EQ(env.vstats()[0], 1u) << "the one re-judge request went out";
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A type-2 alarm asks for a re-judge and gives direct events; when the vision-language plug-in
// refuses the request, the direct events are published instead, the frame's reference is given
// back and the next alarm may ask again.
TEST(Atc_Workflow, typeTwoDirectEventsArePublishedWhenTheRejudgeIsRefused) {
    AtcEnv env(R"({"byIndex": [
  {"from": 20, "to": 24, "alarms": [{"rule": 2, "status": 2048, "objects": [{"id": 41, "type": 1, "rect": [100, 100, 200, 200]}]}]}]})",
               R"({"vlm": true, "refuseEvery": 1})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, atcIset({{2, 2, {21}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<uint32_t> frames;  // frames of rule 2's events
    size_t seen = 0;
    uint32_t last = 0;
    const uint64_t end = OSA_getTimeOfJiffies() + 20000;  // the bound of a hang
    while (last < 30 && OSA_getTimeOfJiffies() < end) {
        OSA_msleep(10);
        ASSERT_NO_FATAL_FAILURE(env.drain(seen, last, [&](const ABlock& r) {
            for (const AEvent& e : r.events) {
                if (e.rule != 2) continue;
                EXPECT_EQ(e.id, 41u);
                EXPECT_EQ(e.subtype, 21u);
                EXPECT_EQ(e.objType, 114u);
                frames.push_back(r.seq);
            }
        }));
    }
    EXPECT_EQ(frames.size(), 5u) << "one direct event per image";
    EXPECT_EQ(env.log.count("ProcessImageMulti: "), 5) << "each image asked again";
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();  // the refused requests' references too
    EXPECT_EQ(st.delivered, st.released);
}

TEST(Atc_Workflow, twentyThousandFramesHeldByBothPluginsComeBackOnce) {
    const char* scene = burstScene();
    // every analysed image re-judges one object of a type-1 rule: both plug-ins hold frames
    AtcEnv env(
        R"({"hold": {"max": 20, "seed": 6}, "byIndex": [{"from": 0, "to": 100000000, "alarms": [
        {"rule": 1, "status": 2048, "objects": [{"id": 9, "type": 2, "rect": [10, 10, 90, 90]}]}]}]})",
        R"({"vlm": true, "hold": {"max": 20, "seed": 2}})", scene);
    env.an.keep(4);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, atcIset({{1, 1, {1}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_GE(deliverFrames(20000), 20000u);
    EXPECT_EQ(env.destroy(), 0);  // mid-burst
    env.expectAllBack();
    EXPECT_GT(env.vstats()[0], 10u) << "re-judged frames";
    EXPECT_GT(env.stats()[3], 3u) << "the detection plug-in did hold frames";
    EXPECT_EQ(env.an.bad(), 0);
}

// Every analysed image alarms one object for a rule whose subtype it does not have, at full
// speed: no event comes out, the frames of both plug-ins go back once, and the stop is clean.
TEST(Atc_Workflow, ruleMatchingNothingAtFullSpeedStopsCleanly) {
    AtcEnv env(R"({"byIndex": [{"from": 5, "to": 100000000, "alarms": [{"rule": 1, "status": 4096,
        "objects": [{"id": 32, "type": 2, "rect": [500, 500, 600, 600]}]}]}]})",
               R"({"vlm": true})", burstScene());
    env.an.keep(64);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, atcIset({{1, 1, {1}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_GE(deliverFrames(3000), 3000u);
    EXPECT_EQ(env.destroy(), 0);
    for (const Block& b : env.an.blocks()) {
        const ABlock r = readAtc(b.bytes);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.events.empty());
    }
    EXPECT_GT(env.an.received(), 0u) << "the frames' objects still come out";
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
    const std::vector<uint64_t> s = env.stats();
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(s[2], 0u);
    EXPECT_EQ(env.vstats()[0], 0u) << "nothing to re-judge";
    EXPECT_EQ(env.an.bad(), 0);
}

// The bytes of whole result blocks, pinned: a type-2 alarm re-judged (the request's block with
// the detection's targets, the answer's block with its event), the answer's object kept by the
// alarm-object list until its last result in state 3, and direct type-1 events (one taking the
// subtype the re-judge left at its place, several targets of one alarm, one removed by the size
// filter, one object type outside the kept four). The frame sequence and the answer's pre-record
// seconds (they follow the time the plug-in took) are left out of the digests. The direct events
// come some 10 s after the re-judged alarm, so a late answer still ends its object's run first.
TEST(Atc_Records, resultBlocksKeepTheirBytes) {
    AtcEnv env(R"({"byIndex": [
  {"from": 40, "to": 40, "alarms": [{"rule": 2, "status": 2048, "objects": [{"id": 21, "type": 1, "rect": [100, 100, 200, 200]}]}]},
  {"from": 300, "to": 300, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 32, "type": 2, "rect": [102, 102, 203, 201]}]}]},
  {"from": 301, "to": 301, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 33, "type": 8, "rect": [600, 600, 641, 677], "state": 1},
      {"id": 34, "type": 5, "rect": [700, 100, 733, 150], "state": 3}]}]},
  {"from": 302, "to": 302, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 35, "type": 16, "rect": [10, 10, 990, 990]}]}]}]})",
               R"({"vlm": true, "classCode": 65542})");
    std::vector<uint8_t> iset = atcIset({{1, 1, {1, 21}}, {2, 2, {1, 5}}});
    uint8_t* filter = iset.data() + 8 + 128;  // rule 1: the workflow filters by the rectangle
    const uint32_t mode = 1, method = 1, comb = 0;
    const uint16_t sizes[4] = {10, 10, 300, 300};
    std::memcpy(filter, &mode, 4);
    std::memcpy(filter + 108, &method, 4);
    std::memcpy(filter + 112, &comb, 4);
    std::memcpy(filter + 116, sizes, sizeof sizes);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.enable(1), 0);
    OSA_msleep(200);
    ASSERT_EQ(env.send(kTagIsetS, iset), 0);
    // {digest, blocks in a row}: the request's block, the answer's, 56 results keeping its object
    // and the last one in state 3; the three direct events' blocks, 54 keeping their objects, the
    // last state-3 ones.
    const std::vector<std::pair<uint64_t, int>> kPinned = {
        {0x8e6fd927bcf2d34aull, 1}, {0x9a3521eeaaae36b8ull, 1},  {0x70a679296b47545bull, 56},
        {0x0892939d32848306ull, 1}, {0x1c9efb28b1d3cdf9ull, 1},  {0x8aa4e0c5636b789eull, 1},
        {0x9dc1eff22282ee99ull, 1}, {0x7d395fb4bb80e569ull, 54}, {0xfef143c235898accull, 1},
        {0xd385709885275376ull, 1}};
    size_t want = 0;
    for (const auto& p : kPinned) want += static_cast<size_t>(p.second);
    std::vector<std::pair<uint64_t, int>> got;
    size_t seen = 0, n = 0;
    const uint64_t end = OSA_getTimeOfJiffies() + 60000;  // the bound of a hang
    while (n < want && OSA_getTimeOfJiffies() < end) {
        OSA_msleep(10);
        for (const Block& b : env.an.blocks(seen)) {
            ++seen;
            ASSERT_EQ(b.bytes.size(), ATC_RESULT_SIZE);
            std::vector<uint8_t> v = b.bytes;
            const ABlock r = readAtc(v);
            ASSERT_TRUE(r.ok);
            if (!r.events.empty()) {
                SI_SPCP_BODY sp{{r.seq, 0}};
                env.an.post(SI_TAG_SPCP, &sp, sizeof sp);
            }
            std::memset(v.data() + 12, 0, 4);
            for (size_t i = 0; i < r.events.size(); ++i)
                if (r.events[i].rule == 2) std::memset(v.data() + 16 + 64 * i + 8, 0, 4);
            const uint64_t d = digest(v.data(), v.size());
            if (got.empty() || got.back().first != d)
                got.push_back({d, 1});
            else
                ++got.back().second;
            ++n;
        }
    }
    EXPECT_EQ(got, kPinned);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// An "ISCN" body: the sensitivity, `detect` regions and `masks` regions, every region with its own
// points so that a set copied out of place shows.
std::vector<uint8_t> atcIscn(uint32_t sensitivity, uint32_t detect, uint32_t masks) {
    std::vector<uint8_t> b(sizeof(AtcModuleBody), 0);
    std::memcpy(b.data(), &sensitivity, 4);
    const std::pair<size_t, uint32_t> sets[2] = {{offsetof(AtcModuleBody, detect), detect},
                                                 {offsetof(AtcModuleBody, masks), masks}};
    for (const auto& [at, n] : sets) {
        std::memcpy(b.data() + at, &n, 4);
        for (uint32_t r = 0; r < n && r < ATC_REGIONS_MAX; ++r) {
            uint8_t* reg = b.data() + at + 4 + r * sizeof(zvivs_polyline_t);
            const uint32_t pts = 3 + r % 4;
            std::memcpy(reg, &pts, 4);
            for (uint32_t k = 0; k < pts; ++k) {
                const int16_t xy[2] = {static_cast<int16_t>(at / 8 + 40 * r + k),
                                       static_cast<int16_t>(900 - 30 * r - 7 * k)};
                std::memcpy(reg + 4 + 4 * k, xy, 4);
            }
        }
    }
    return b;
}

// The region filter carries both region sets whole, the sensitivity follows; a body whose lists
// claim more regions than it holds, or that is too short, is refused before the plug-in is asked.
TEST(Atc_Settings, regionFilterAndSensitivityReachTheDetectionPlugin) {
    AtcEnv env("{}", R"({"vlm": true})");
    ASSERT_EQ(env.create(), 0);
    constexpr uint32_t kIscn = IVF_TAG('I', 'S', 'C', 'N');
    const size_t set = sizeof(AtcRegionSet), det = offsetof(AtcModuleBody, detect),
                 msk = offsetof(AtcModuleBody, masks);
    const std::vector<uint8_t> body = atcIscn(7, ATC_REGIONS_MAX, 2);
    ASSERT_EQ(env.send(kIscn, body), 0);
    const std::vector<uint8_t> rf = env.command(false, 0x2002);
    ASSERT_EQ(rf.size(), 128 + 2 * set);
    EXPECT_EQ(u32(rf.data()), 128u);
    EXPECT_EQ(u32(rf.data() + 4), 0x2002u);
    EXPECT_TRUE(std::equal(rf.begin() + 128, rf.begin() + 128 + set, body.begin() + det));
    EXPECT_TRUE(std::equal(rf.begin() + 128 + set, rf.end(), body.begin() + msk));
    std::vector<uint8_t> sens = env.command(false, 0x200d);
    ASSERT_EQ(sens.size(), 128u);
    EXPECT_EQ(u32(sens.data() + 4), 0x200du);
    EXPECT_EQ(u32(sens.data() + 8), 7u);
    EXPECT_TRUE(env.command(true, 0x2002).empty()) << "only the detection plug-in filters";
    EXPECT_GE(env.log.count("Iscn Detect"), static_cast<int>(ATC_REGIONS_MAX));
    EXPECT_GE(env.log.count("Iscn Mask"), 2);

    struct Refused {
        const char* what;
        uint32_t detect, masks;
        size_t len;
    };
    const Refused kRefused[] = {{"eleven regions", ATC_REGIONS_MAX + 1, 1, body.size()},
                                {"eleven masks", 1, ATC_REGIONS_MAX + 1, body.size()},
                                {"a huge count", 0xffffffffu, 0, body.size()},
                                {"short of the mask set", 1, 1, msk + set - 1}};
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = atcIscn(9, c.detect, c.masks);
        b.resize(c.len);
        env.log.clear();
        EXPECT_EQ(env.send(kIscn, b), -1);
        EXPECT_EQ(env.log.count("cmd_iscn: body " + std::to_string(c.len) + " refused"), 1);
        EXPECT_EQ(env.command(false, 0x2002), rf) << "the plug-in was not asked";
        EXPECT_EQ(u32(env.command(false, 0x200d).data() + 8), 7u);
    }
    // the two sets end the body: nothing after them is needed
    std::vector<uint8_t> exact = atcIscn(3, 0, 1);
    exact.resize(msk + set);
    EXPECT_EQ(env.send(kIscn, exact), 0);
    EXPECT_EQ(u32(env.command(false, 0x200d).data() + 8), 3u);
    EXPECT_EQ(u32(env.command(false, 0x2002).data() + 128), 0u);
    EXPECT_EQ(env.destroy(), 0);
}

// A refused region filter is carried on to the sensitivity but fails the message; a refused
// sensitivity fails it with the plug-in's code.
TEST(Atc_Settings, pluginRefusalsFailTheMessage) {
    struct Case {
        const char* fail;
        const char* logged;
        bool sensitivitySent;
    };
    const Case kCases[] = {
        {R"("UpdateAlgorithmInfo/0x2002": -5)", "cmd_iscn_rgn_filter", true},
        {R"("UpdateAlgorithmInfo/0x200d": -3)", "UpdateAlgorithmInfo: -3", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fail);
        AtcEnv env(std::string(R"({"fail": {)") + c.fail + "}}", R"({"vlm": true})");
        ASSERT_EQ(env.create(), 0);
        EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), atcIscn(6, 1, 1)), -1);
        EXPECT_EQ(env.log.count(c.logged), 1);
        EXPECT_EQ(env.log.count("cmd_iscn_sensitivity"), c.sensitivitySent ? 0 : 1);
        const std::vector<uint8_t> sens = env.command(false, 0x200d);
        if (c.sensitivitySent) {
            ASSERT_EQ(sens.size(), 128u);
            EXPECT_EQ(u32(sens.data() + 8), 6u);
        } else {
            EXPECT_EQ(env.command(false, 0x2002).size(), 128 + 2 * sizeof(AtcRegionSet))
                << "the filter went first";
        }
        EXPECT_EQ(env.destroy(), 0);
    }
}

// The console: "print <name>" flips one switch, the plug-in commands hand on the words after
// them, anything else prints the help; every command prints the five switches after it.
TEST(Atc_Console, switchesToggleAndPluginsGetTheirWords) {
    AtcEnv env("{}", R"({"vlm": true})");
    ASSERT_EQ(env.create(), 0);
    static const char* const kNames[5] = {"NRM_EVT", "NRM_IMG", "VLM_IMG", "VLM_IN", "VLM_OUT"};
    // the switches as last printed, and how many times they were printed
    auto printed = [&](int& times) {
        std::vector<int> v(5, -1);
        times = 0;
        for (const std::string& l : env.log.lines())
            for (int i = 0; i < 5; ++i) {
                const size_t at = l.find(std::string("\t") + kNames[i] + ": ");
                if (at == std::string::npos) continue;
                v[i] = std::atoi(l.c_str() + at + std::strlen(kNames[i]) + 3);
                if (i == 0) ++times;
            }
        return v;
    };
    int times = 0;
    std::vector<int> want = printed(times);
    ASSERT_EQ(times, 1) << "creation prints them";
    for (int v : want) ASSERT_TRUE(v == 0 || v == 1);
    struct Step {
        const char* line;
        int flips;  // the switch it flips, -1 none
        bool fails;
        const char* logged;
    };
    const Step kSteps[] = {
        {"print nrm_evt", 0, false, nullptr},      {"print vlm_out", 4, false, nullptr},
        {"print nrm_img", 1, false, nullptr},      {"print vlm_img", 2, false, nullptr},
        {"print vlm_in", 3, false, nullptr},       {"print nrm_evt", 0, false, nullptr},
        {"print", -1, true, "Invalid argument: "}, {"print nrm", -1, true, "Invalid argument: nrm"},
        {"alg_nrm", -1, false, nullptr},           {"show", -1, false, "Command:"},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.line);
        env.log.clear();
        (void)printed(times);
        EXPECT_EQ(env.consoleRc(s.line), s.fails ? -1 : 0);
        if (s.flips >= 0) want[static_cast<size_t>(s.flips)] ^= 1;
        EXPECT_EQ(printed(times), want);
        EXPECT_EQ(times, 1) << "the switches follow every command";
        if (s.logged != nullptr) {
            EXPECT_EQ(env.log.count(s.logged), 1);
        }
    }
    // the words after the plug-in command go to that plug-in only
    EXPECT_EQ(env.consoleRc("alg_nrm level 3"), 0);
    EXPECT_EQ(env.debugWords(false), "level 3 ");
    EXPECT_EQ(env.debugWords(true), "");
    EXPECT_EQ(env.consoleRc("alg_vlm dump"), 0);
    EXPECT_EQ(env.debugWords(true), "dump ");
    EXPECT_EQ(env.debugWords(false), "level 3 ");
    // the plug-in command alone still goes to the plug-in, with no words
    env.log.clear();
    EXPECT_EQ(env.consoleRc("alg_nrm"), 0);
    EXPECT_EQ(env.debugWords(false), "");
    EXPECT_EQ(env.log.count("Command:"), 0);
    EXPECT_EQ(env.destroy(), 0);
}

// A plug-in whose Debug refuses makes its console command fail.
TEST(Atc_Console, refusedPluginDebugFails) {
    AtcEnv env(R"({"fail": {"Debug": -2}})", R"({"vlm": true, "fail": {"Debug": -2}})");
    ASSERT_EQ(env.create(), 0);
    for (const char* line : {"alg_nrm x", "alg_vlm y"}) {
        SCOPED_TRACE(line);
        env.log.clear();
        EXPECT_EQ(env.consoleRc(line), -1);
        EXPECT_EQ(env.log.count(line[4] == 'v' ? "Vlm Debug" : "Nrm Debug"), 1);
    }
    EXPECT_EQ(env.destroy(), 0);
}

// The plug-in's rule records from an "ISET": per rule its record (id, enable, region, parameters),
// its region and its parameter record; type 1 asks for the states 6144, type 2 for 2048, and the
// workflow's own size filter (mode 1) leaves the plug-in's zero. A rule of another type fails the
// message and the plug-in keeps the rules it had.
TEST(Atc_Settings, rulesReachTheDetectionPluginAsItsRecords) {
    AtcEnv env("{}", R"({"vlm": true})");
    ASSERT_EQ(env.create(), 0);
    auto fn = reinterpret_cast<int (*)(int, uint8_t*, int)>(
        env.core.pluginSymbol(AtcEnv::lib(false), "KVATC_rule"));
    ASSERT_NE(fn, nullptr);
    std::vector<uint8_t> iset = atcIset({{7, 1, {1}}, {9, 2, {5}}});
    uint8_t* const first = iset.data() + 8;
    uint8_t* const second = first + ATC_RULE_BYTES;
    const uint32_t workflowFilters = 1, pluginFilters = 2, method = 3, relHuman = 1;
    std::memcpy(first + 128, &workflowFilters, 4);
    std::memcpy(first + 128 + 108, &method, 4);
    std::memcpy(second + 128, &pluginFilters, 4);
    std::memcpy(second + 128 + 108, &method, 4);
    std::memcpy(second + 24, &relHuman, 4);
    const int16_t points[8] = {1, 2, 1000, 2, 1000, 900, 1, 900};
    std::memcpy(second + 276, points, sizeof points);
    ASSERT_EQ(env.send(kTagIsetS, iset), 0);
    const auto rule = [&](int i) {
        std::vector<uint8_t> b(224 + 160 + 296, 0xee);
        EXPECT_EQ(fn(i, b.data(), static_cast<int>(b.size())), 2);
        return b;
    };
    const struct {
        uint32_t id, status, relHuman;
        const uint8_t* body;
        bool filterSent;
    } kRules[] = {{7, 6144, 0, first, false}, {9, 2048, 1, second, true}};
    for (int i = 0; i < 2; ++i) {
        const auto& want = kRules[i];
        SCOPED_TRACE(want.id);
        const std::vector<uint8_t> b = rule(i);
        const uint8_t* rec = b.data();
        const uint8_t* region = rec + 224;
        const uint8_t* param = region + 160;
        EXPECT_EQ(u32(rec), 224u);
        EXPECT_EQ(u32(rec + 4), want.id);
        EXPECT_EQ(u32(rec + 8), 1u);
        EXPECT_EQ(u32(rec + 12), 1u);
        EXPECT_EQ(u32(rec + 24), 1u);
        EXPECT_EQ(u32(region), 160u);
        EXPECT_TRUE(std::equal(region + 4, region + 128, want.body + 272));
        const uint32_t head[6] = {296, 0x10003, want.id, 1, want.status, 1};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(u32(param + 4 * k), head[k]) << "word " << k;
        const std::vector<uint8_t> filter(param + 24, param + 164);
        EXPECT_EQ(filter, want.filterSent ? std::vector<uint8_t>(want.body + 128, want.body + 268)
                                          : std::vector<uint8_t>(140, 0));
        EXPECT_EQ(u32(param + 164), 2u);   // minimum static seconds
        EXPECT_EQ(u32(param + 168), 10u);  // repeat-alarm seconds
        EXPECT_EQ(u32(param + 172), 50u);  // sensitivity
        EXPECT_EQ(u32(param + 224), want.relHuman);
    }
    EXPECT_EQ(env.send(kTagIsetS, atcIset({{3, 3, {}}})), -1);
    EXPECT_EQ(env.log.count("Invalid argument: [type: 3]"), 1);
    EXPECT_EQ(u32(rule(0).data() + 4), 7u) << "the plug-in keeps its rules";
    EXPECT_EQ(env.destroy(), 0);
}

// "SFMT" gives the channel the width and height of its two words (their low 16 bits) at the
// format and rate it had, and refuses a body without both; a frame while disabled goes straight
// back, one in a format other than NV21 is refused and goes back too; "IVEN" with any non-zero word
// starts the feed.
TEST(Atc_Workflow, formatFramesAndTheFeedReachTheChannel) {
    AtcEnv env("{}", R"({"vlm": true})");
    DirectRow w(WKFL_atcRow(), kAtc.scene);
    ASSERT_EQ(w.create(), 0);
    w.expectFramesGoBackAroundTheEnable(2);
    EXPECT_EQ(w.config(kTagSfmtS, {0x10000u | 640u, 0x20000u | 360u}), 0);
    EXPECT_EQ(w.config(kTagSfmtS, {800u}), -1) << "a body without its height";
    const auto formats = w.formats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].width, 320u);
    EXPECT_EQ(formats[1].width, 640u);
    EXPECT_EQ(formats[1].height, 360u);
    EXPECT_EQ(formats[1].fps, formats[0].fps);
    EXPECT_EQ(formats[1].format, formats[0].format);
    w.refuseFormats(-6);
    EXPECT_EQ(w.config(kTagSfmtS, {800u, 450u}), -1) << "the channel refused the format";
    w.refuseFormats(0);
    // both plug-ins were set up for 128 objects; only the vision-language one is asked for its
    // re-judging solution (4101)
    for (const bool vlm : {false, true}) {
        SCOPED_TRACE(vlm ? "vlm" : "nrm");
        auto lastCaps = reinterpret_cast<int (*)(void*, int)>(
            env.core.pluginSymbol(AtcEnv::lib(vlm), "KVALG_lastCaps"));
        ASSERT_NE(lastCaps, nullptr);
        std::vector<uint8_t> caps(1024, 0);
        ASSERT_GE(lastCaps(caps.data(), static_cast<int>(caps.size())), 724);
        EXPECT_EQ(u32(caps.data() + 24), 128u);
        EXPECT_EQ(u32(caps.data() + 720) == 4101u, vlm);
        const std::vector<uint8_t> init = env.command(vlm, 0x2000);
        ASSERT_EQ(init.size(), 128u + 64u);
        EXPECT_EQ(u32(init.data()), 128u);
        EXPECT_EQ(u32(init.data() + 32), 1u);
        EXPECT_EQ(u32(init.data() + 128), 64u);
        EXPECT_EQ(u32(init.data() + 136), 128u);
    }
    EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE, SI_CTRL_PAUSE}));
}

// A frame the detection plug-in refuses goes back to the channel at once; a debug switch of the
// environment is on unless its value is "0".
TEST(Atc_Workflow, aRefusedFrameGoesBackAndDebugSwitchesOfTheEnvironment) {
    AtcEnv env(R"({"fail": {"ProcessImageMulti": -4}})", R"({"vlm": true})");
    ::setenv("ATC_DBG_DSP_NRM_IMG", "0", 1);
    ::setenv("ATC_DBG_DSP_VLM_IN", "2", 1);
    DirectRow w(WKFL_atcRow(), kAtc.scene);
    const int created = w.create();
    ::unsetenv("ATC_DBG_DSP_NRM_IMG");
    ::unsetenv("ATC_DBG_DSP_VLM_IN");
    ASSERT_EQ(created, 0);
    EXPECT_EQ(env.log.count("\tNRM_IMG: 0"), 1);
    EXPECT_EQ(env.log.count("\tVLM_IN: 1"), 1);
    EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
    WKFL_FRAME_REC d = w.frame(11, 4);
    EXPECT_EQ(w.process(&d), -1);
    EXPECT_TRUE(w.released(11));
    EXPECT_EQ(env.log.count("ProcessImageMulti: -4"), 1);
    EXPECT_EQ(w.remove(), 0);
}

// The row driven frame by frame: the next block it hands on within waitMs (ok false when none).
ABlock nextBlock(DirectRow& w, int32_t waitMs) {
    std::vector<uint8_t> out(sizeof(WKFL_RESULT_HEAD) + ATC_RESULT_SIZE, 0);
    if (WKFL_atcRow()->OpGetResult(w.h, out.data(), waitMs) != 0) return {};
    if (u32(out.data()) != ATC_RESULT_SIZE + sizeof(WKFL_RESULT_HEAD)) return {};
    return readAtc(std::vector<uint8_t>(out.begin() + sizeof(WKFL_RESULT_HEAD), out.end()));
}

// Image 0: a direct alarm of rule 1 on object 5; image 1: nothing; image 2: an alarm of a rule
// nobody set, whose object 7 is only a frame object; image 3 and 4: direct alarms of rule 1.
const char* kAtcSteps = R"({"byIndex": [
  {"from": 0, "to": 0, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 5, "rect": [100, 100, 200, 200]}]}]},
  {"from": 2, "to": 2, "alarms": [{"rule": 99, "status": 4096, "objects": [{"id": 7, "rect": [600, 600, 700, 700]}]}]},
  {"from": 3, "to": 4, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 8, "rect": [300, 300, 400, 400]}]}]}]})";

// An event's object is remembered and drawn in the next blocks; a new video format or new rules
// forget it, as its place belongs to the old picture or the old rules.
TEST(Atc_Workflow, aNewFormatOrNewRulesForgetTheRememberedAlarmObjects) {
    for (const bool format : {true, false}) {
        SCOPED_TRACE(format ? "SFMT" : "ISET");
        AtcEnv env(kAtcSteps, R"({"vlm": true})");
        DirectRow w(WKFL_atcRow(), kAtc.scene);
        ASSERT_EQ(w.create(), 0);
        ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
        ASSERT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {21}}})), 0);
        WKFL_FRAME_REC d = w.frame(10, 4);
        ASSERT_EQ(w.process(&d), 0);
        ABlock b = nextBlock(w, 5000);
        ASSERT_TRUE(b.ok);
        ASSERT_EQ(b.events.size(), 1u);
        EXPECT_EQ(b.events[0].id, 5u);
        // the detection plug-in got the frame as one NV21 picture of its own sequence
        auto lastImage = reinterpret_cast<int (*)(void*, int)>(
            env.core.pluginSymbol(AtcEnv::lib(false), "KVALG_lastImage"));
        ASSERT_NE(lastImage, nullptr);
        zvivs_pic_v2_t img{};
        ASSERT_EQ(lastImage(&img, static_cast<int>(sizeof img)), static_cast<int>(sizeof img));
        EXPECT_EQ(img.channel, 1);
        EXPECT_EQ(img.color_space, 15);
        EXPECT_EQ(img.width, 320);
        EXPECT_EQ(img.index, 10u);
        EXPECT_EQ(img.byte_size, sizeof img);
        d = w.frame(11, 4);
        ASSERT_EQ(w.process(&d), 0);
        b = nextBlock(w, 5000);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.seq, 11u);
        EXPECT_TRUE(b.events.empty());
        EXPECT_EQ(b.objs, 1u) << "the remembered object of the event";
        if (format)
            ASSERT_EQ(w.config(kTagSfmtS, {320u, 180u}), 0);
        else
            ASSERT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {21}}})), 0);
        d = w.frame(12, 4);
        ASSERT_EQ(w.process(&d), 0);
        b = nextBlock(w, 5000);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.seq, 12u);
        EXPECT_EQ(b.objs, 1u) << "only the frame's own object";
        EXPECT_EQ(w.remove(), 0);
    }
}

// A re-judge leaves the class it found at its place for a later direct alarm there; new rules
// forget it: the direct alarm keeps the unknown subtype, which the rule does not take.
TEST(Atc_Workflow, newRulesForgetWhatARejudgeFoundAtAPlace) {
    AtcEnv env(R"({"byIndex": [
  {"from": 0, "to": 0, "alarms": [{"rule": 1, "status": 2048, "objects": [{"id": 31, "type": 2, "rect": [500, 500, 600, 600]}]}]},
  {"from": 1, "to": 1, "alarms": [{"rule": 1, "status": 4096, "objects": [{"id": 32, "type": 2, "rect": [502, 502, 602, 602]}]}]}]})",
               R"({"vlm": true, "classCode": 65542})");  // 0x10006: subtype 1
    DirectRow w(WKFL_atcRow(), kAtc.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {1}}})), 0);
    const uint64_t asked = env.vstats()[0];
    WKFL_FRAME_REC d = w.frame(10, 4);
    ASSERT_EQ(w.process(&d), 0);
    ASSERT_TRUE(waitUntil([&] { return w.released(10); }));
    // the plug-in may count the image after it gave it back
    ASSERT_TRUE(waitUntil([&] { return env.vstats()[0] > asked; }));
    ASSERT_EQ(env.vstats()[0], asked + 1) << "the re-judge went out";
    while (nextBlock(w, 0).ok) {
    }
    ASSERT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {1}}})), 0);
    d = w.frame(11, 4);
    ASSERT_EQ(w.process(&d), 0);
    const ABlock b = nextBlock(w, 5000);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.seq, 11u);
    EXPECT_TRUE(b.events.empty()) << "the subtype found before the rules is gone";
    EXPECT_EQ(w.remove(), 0);
}

// New rules drop the results of every frame the plug-in took before them, also when such a result
// comes before the next frame; the first frame after them counts again.
TEST(Atc_Workflow, resultsOfFramesBeforeNewRulesAreDropped) {
    AtcEnv env(kAtcSteps, R"({"vlm": true})");
    auto pause =
        reinterpret_cast<void (*)(int)>(env.core.pluginSymbol(AtcEnv::lib(false), "KVATC_pause"));
    ASSERT_NE(pause, nullptr);
    DirectRow w(WKFL_atcRow(), kAtc.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    for (uint32_t seq : {20u, 21u, 22u}) {  // images 0, 1, 2: no rules yet
        WKFL_FRAME_REC d = w.frame(seq, 4);
        ASSERT_EQ(w.process(&d), 0);
    }
    ASSERT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {21}}})), 0);
    pause(1);
    WKFL_FRAME_REC d = w.frame(30, 4);  // image 3, analysed only after the next rules
    ASSERT_EQ(w.process(&d), 0);
    const int rules = w.configBody(kTagIsetS, atcIset({{1, 1, {21}}}));
    pause(0);
    ASSERT_EQ(rules, 0);
    EXPECT_TRUE(waitUntil([&] { return w.released(30); }));
    EXPECT_FALSE(nextBlock(w, 0).ok) << "frame 30 was analysed under the old rules";
    d = w.frame(31, 4);  // image 4
    ASSERT_EQ(w.process(&d), 0);
    const ABlock b = nextBlock(w, 5000);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.seq, 31u);
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].id, 8u);
    EXPECT_EQ(w.remove(), 0);
}

// Rules the detection plug-in refuses fail the message, and no result is handed on after it.
TEST(Atc_Settings, rulesThePluginRefusesFailAndNothingIsReported) {
    AtcEnv env(std::string(R"({"fail": {"UpdateRuleInfo": -3}, )") + (kAtcSteps + 1),
               R"({"vlm": true})");
    DirectRow w(WKFL_atcRow(), kAtc.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    EXPECT_EQ(w.configBody(kTagIsetS, atcIset({{1, 1, {21}}})), -1);
    EXPECT_EQ(env.log.count("UpdateRuleInfo: -3"), 1);
    WKFL_FRAME_REC d = w.frame(10, 4);  // image 0: a direct alarm of rule 1
    ASSERT_EQ(w.process(&d), 0);
    EXPECT_TRUE(waitUntil([&] { return w.released(10); }));
    EXPECT_FALSE(nextBlock(w, 0).ok);
    EXPECT_EQ(w.remove(), 0);
}

TEST(Atc_Workflow, theEnableDrivesTheFeedAndARefusalFailsIt) {
    AtcEnv env("{}", "{}");
    expectEnableControlsTheFeed(WKFL_atcRow(), kAtc.scene, {-1, -1, SI_CTRL_START, true, 0, [&env] {
                                                                return env.stats()[0];
                                                            }});
    EXPECT_EQ(env.log.count("Iven enable: 1"), 4);
    EXPECT_EQ(env.log.count("video_state_set: stop yuv"), 2);
}

}  // namespace
}  // namespace wkfltest
