// The traffic-incident workflow through "ICRT"/"IDLT" with the stand-in incident plug-in and the
// article and fire sub-algorithms (stand-ins loaded by their bare names): the frame sharing among
// the three, rule tables and lanes, the calibration commands, and the result section read by its
// layout (events, flow records, idle event).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/traffic_subalg.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_tid.h"
#include "platform/path/TestProcess.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

// TidEnv writes the incident plug-in's ivs_model_cfg under the same tidCfg/cfg directory that the
// last field names, so the two have to change together.
const SceneSpec kTid{"videoAnalyseSceneTrafficEventCheck", 91,          "Tid", WKFL_TEST_TID_PLUGIN,
                     "libzvivs_sdk_tid_debug.so",          "tidCfg/cfg"};

// The workflow loads the three stand-ins by their bare names; loaded here by path first, the bare
// names find them by their sonames. Their counters are the process's.
void* lib(const char* path) {
    // Nothing here closes the handle, so a library stays loaded until the process ends. Its
    // counters therefore run on from one test to the next, and opening the same path again yields
    // the same library. RTLD_NOW resolves every symbol at once, so a plug-in with an unresolved
    // symbol gives null here instead of failing at a later call.
    return ::dlopen(path, RTLD_NOW);
}
// Reads the seven counters of one plug-in library. The tests use entry 0 as the frames taken,
// entry 1 as the results given back, entry 5 as the handles in existence and entry 6 as the
// outstanding Init calls. A library without KVALG_stats yields seven zeros, so callers may index
// the vector without checking its size.
std::vector<uint64_t> kstats(void* h) {
    auto fn = reinterpret_cast<int (*)(uint64_t*)>(::dlsym(h, "KVALG_stats"));
    std::vector<uint64_t> s(7, 0);
    if (fn != nullptr) fn(s.data());
    return s;
}

// One row of the rule table that tidIset serialises. The member order matters, because the tests
// fill it by position: {1, 11, 11, 0, 1} is an enabled rule with id 11, type 11, lane 0 and mask
// 1. Trailing members left out keep their defaults, so {1, 1, 12} names no lane, no mask and a
// direction line of zeros.
struct TRule {
    uint8_t enable = 1, id, type, lane = 0;
    uint32_t mask = 0;
    int16_t dir[4] = {0, 0, 0, 0};
};

// Builds the body of an "ISET" command: a 4-byte rule count followed by fixed-size rule records.
// The total can be set apart from the records written, which lets a test announce 2 rules while
// three records are present, or 69 where the body has room for 68. The default UINT32_MAX means
// the size of the list.
std::vector<uint8_t> tidIset(const std::vector<TRule>& rules, uint32_t total = UINT32_MAX) {
    std::vector<uint8_t> b(TID_ISET_BYTES, 0);
    const uint32_t n = total == UINT32_MAX ? static_cast<uint32_t>(rules.size()) : total;
    std::memcpy(b.data(), &n, 4);
    // The second bound keeps the copy inside the body: with 69 rules and TID_RULES_MAX of 68, the
    // 69th appears in the count but gets no record.
    for (size_t i = 0; i < rules.size() && i < TID_RULES_MAX; ++i) {
        uint8_t* r = b.data() + 4 + i * TID_RULE_BYTES;
        r[0] = rules[i].enable, r[1] = rules[i].id, r[2] = rules[i].type, r[3] = rules[i].lane;
        // Every rule gets a region of four points whose coordinates stay zero, so the command logs
        // four points (0,0) for it. Tests that need another point count overwrite this word at
        // offset 8 of the record.
        const uint32_t pts = 4;
        std::memcpy(r + 8, &pts, 4);
        // The mask takes bytes 140 to 143 of the record and the direction line follows as four
        // 16-bit values in bytes 144 to 151. Tests that write raw bytes from 132 up to 151 replace
        // both.
        std::memcpy(r + 140, &rules[i].mask, 4);
        std::memcpy(r + 144, rules[i].dir, 8);
    }
    return b;
}

// The two reference lines of a four-point calibration region, each with its real length.
struct CalLine {
    uint32_t length;
    int16_t line[4];
};
// The first line runs from (300,850) to (380,400) with length 1200, the second from (250,860) to
// (780,860) with length 350. The lengths are far enough apart that swapping them between the lines
// would show in the measured answers.
const CalLine kCalLines[2] = {{1200, {300, 850, 380, 400}}, {350, {250, 860, 780, 860}}};

// A TCAL body: the four-point region and both reference lines of kCalLines.
std::vector<uint8_t> twoLineCalibration() {
    // The body starts with a point count and the points at offset 4. The line count stands at 124,
    // which leaves 120 bytes, or 30 points of two 16-bit values, for the region. The reference
    // lines follow in records of 16 bytes from offset 128.
    std::vector<uint8_t> tcal(164, 0);
    const int32_t points = 4;
    const int16_t region[8] = {420, 300, 150, 900, 880, 900, 610, 300};
    std::memcpy(tcal.data(), &points, 4);
    std::memcpy(tcal.data() + 4, region, sizeof region);
    const uint32_t lines = 2;
    std::memcpy(tcal.data() + 124, &lines, 4);
    for (int i = 0; i < 2; ++i) {
        // Within a line record the length stands at +4 and the two end points at +8. For the
        // second line that is 148 and 152, so the last end point stops at byte 160 of the 164;
        // bytes not written here stay zero.
        std::memcpy(tcal.data() + 132 + 16 * i, &kCalLines[i].length, 4);
        std::memcpy(tcal.data() + 136 + 16 * i, kCalLines[i].line, 8);
    }
    return tcal;
}

// Builds an "ISCE" body with n lanes side by side, each 200 units wide and bounded by two vertical
// lines. Lane 1 spans x 100 to 300, lane 2 spans 300 to 500, so neighbours share a border. A box
// such as [150, 400, 250, 500] lies wholly inside lane 1, which the flow tests rely on.
std::vector<uint8_t> lanes(uint32_t n) {
    std::vector<uint8_t> b(TID_ISCE_BYTES, 0);
    std::memcpy(b.data(), &n, 4);  // a count above 8 names lanes the body has no room for
    for (uint32_t i = 0; i < n && i < TID_LANES_MAX; ++i) {
        uint8_t* l = b.data() + 4 + i * TID_LANE_BYTES;
        // Byte 0 is the lane's own number, counted from 1 here. It is separate from the lane's
        // position in the body; one test renumbers the lanes to 5 and 6 to tell the two apart.
        l[0] = static_cast<uint8_t>(i + 1);
        const uint32_t two = 2;
        const int16_t left[4] = {static_cast<int16_t>(100 + 200 * i), 0,
                                 static_cast<int16_t>(100 + 200 * i), 1023};
        const int16_t right[4] = {static_cast<int16_t>(300 + 200 * i), 0,
                                  static_cast<int16_t>(300 + 200 * i), 1023};
        std::memcpy(l + 4, &two, 4);
        std::memcpy(l + 8, left, 8);
        // The right border has its point count at 128 and its points from 132. The left border's
        // points start at 8, so each border has 120 bytes, enough for 30 points.
        std::memcpy(l + 128, &two, 4);
        std::memcpy(l + 132, right, 8);
    }
    return b;
}

// Adds to the scene environment the configuration files of the three plug-ins and a reading of
// their counters at construction. The counters belong to the process, so a test can judge its own
// frames only by the rise since that reading. Create the environment first, then call create(),
// send the rules and enable; destroy the workflow before comparing the counters for the last time.
class TidEnv : public SceneEnv {
public:
    // fireCfg empty: the fire sub-algorithm reads subCfg as the article one does.
    TidEnv(const std::string& pdExtra, const std::string& tidCfg, const std::string& subCfg = "{}",
           const std::string& fireCfg = "")
        : SceneEnv(kTid, pdExtra, tidCfg) {
        // All three files are written here, before the test can call create(). By default the
        // article and fire files get "{}", which scripts no alarms and no failures.
        writeFile(root() + "/app/alg/tidCfg/cfg/ivs_model_cfg", tidCfg);
        writeFile(root() + "/app/alg/articleCfg/cfg/article_config.json", subCfg);
        writeFile(root() + "/app/alg/smokeCfg/cfg/ivs_model_cfg_smoke_fire",
                  fireCfg.empty() ? subCfg : fireCfg);
        // The libs member is initialised before this body runs, so the handles are ready. Index i
        // means the same plug-in in libs, base and delta: 0 incident, 1 article, 2 fire.
        for (int i = 0; i < 3; ++i) base[i] = kstats(libs[i]);
    }
    // Rise of the counters since the environment was built. Only entries 0 to 2 are made relative;
    // entries 3 to 6 remain totals of the process. If entry 0 stood at 40 at construction and is
    // 64 now, the answer is 24.
    std::vector<uint64_t> delta(int i) {
        std::vector<uint64_t> s = kstats(libs[i]);
        for (size_t k = 0; k < 3; ++k) s[k] -= base[i][k];
        return s;
    }
    std::vector<uint8_t> blockData(const Block& b) { return b.bytes; }
    // Checks that nothing is still held: every delivered frame was released, and each plug-in got
    // back as many results as it took frames. Each caller destroys the workflow first, because
    // with frames still in flight the two sides of a comparison may differ for a moment. The
    // checks are EXPECTs, so a mismatch in one plug-in does not hide the others.
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        for (int i = 0; i < 3; ++i) {
            std::vector<uint64_t> d = delta(i);
            EXPECT_EQ(d[0], d[1]) << i;
            // Entry 2 may not move at all during a test, whatever the number of frames.
            EXPECT_EQ(d[2], 0u) << i;
        }
    }
    // Loading happens as the object is built, which puts all three libraries in the process before
    // create() makes the workflow look for them by bare name. That holds also for tests that
    // enable only one of the sub-algorithms.
    void* libs[3] = {lib(WKFL_TEST_TID_PLUGIN), lib(WKFL_TEST_ARTICLE_PLUGIN),
                     lib(WKFL_TEST_SMOKEFIRE_PLUGIN)};
    std::vector<uint64_t> base[3];
};

// A null or foreign handle still gets the result size, with the size's own line.
TEST(Tid_Row, aWrongHandlesSizeIsStillTheResultSize) {
    LogRecorder log;
    // The buffer is aligned because the row reads it as if it were a module, and it is large
    // enough for that look at its start.
    alignas(8) uint8_t foreign[4096] = {};  // magic 0: no live module
    const struct {
        const WkfBox* row;
        int size;
        const char* line;
    } kRows[] = {{WKFL_tidRow(), 42220, "WKFL_tidGetRstCapacity error."},
                 {WKFL_rpsdRow(), 979000, "WKFL_rpsdGetRstCapacity error"}};
    for (const auto& r : kRows)
        for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(foreign)}) {
            SCOPED_TRACE(r.line);
            // Each of the four combinations of row and handle starts with an empty log, so the
            // count of 1 belongs to this very call. The two expected lines differ in their ending:
            // only the incident one closes with a full stop.
            log.clear();
            EXPECT_EQ(r.row->OpGetResultSize(h), r.size);
            EXPECT_EQ(log.count(r.line), 1);
        }
}

// Of every eight frames the incident plug-in gets four, the article one two and the fire one one.
// The test checks the ratios between the counters instead of exact numbers, since the number of
// frames that arrive in the collecting time varies.
TEST(Tid_Frames, sharedFourTwoOneOfEightAmongTheThree) {
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    // A rule of type 12 with an empty script raises no alarm, so the sections carry the idle event
    // that is read at the end. The rules are in place before the feed is enabled.
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(3200, -1, nullptr, 24);
    // The counters are read after the destruction, when no frame can be added any more.
    EXPECT_EQ(env.destroy(), 0);
    const uint64_t tid = env.delta(0)[0], article = env.delta(1)[0], fire = env.delta(2)[0];
    // At 20 frames the tolerated ranges still lie apart: the article count may be 8 to 12 and the
    // fire count 3 to 7. With fewer frames a wrong share could pass within the tolerance of 2.
    ASSERT_GE(tid, 20u);
    EXPECT_NEAR(static_cast<double>(article), tid / 2.0, 2.0);
    EXPECT_NEAR(static_cast<double>(fire), tid / 4.0, 2.0);
    // The incident plug-in records the frame rate of each announcement. The last one counts; 1200
    // stands for 12 frames a second, so the unit is a hundredth of a frame per second.
    auto fps = reinterpret_cast<int (*)(int32_t*, int)>(::dlsym(env.libs[0], "KVTID_fps"));
    std::vector<int32_t> f(4096);
    const int n = fps(f.data(), 4096);
    ASSERT_GT(n, 0);
    EXPECT_EQ(f[n - 1], 1200) << "announced at 12 frames a second";
    // every section without alarms carries the idle event of the first rule
    ASSERT_FALSE(blocks.empty());
    const uint8_t* p = blocks.back().bytes.data();
    // The first word of a section is the length of all that follows the head, so head and length
    // together must give the exact block size. This is checked before any offset further in is
    // read.
    ASSERT_EQ(blocks.back().bytes.size(), TID_HEAD_BYTES + u32(p));
    EXPECT_EQ(u32(p + 8), 1u);
    // Events begin right behind the head. In an event, offset 0 is the rule id, 4 the rule type, 8
    // the number of objects and 20 the detection state, which marks the idle event.
    const uint8_t* ev = p + TID_HEAD_BYTES;
    EXPECT_EQ(u32(ev), 1u);
    EXPECT_EQ(u32(ev + 4), 12u);
    EXPECT_EQ(u32(ev + 20), TID_IDLE_STATE);
    env.expectAllBack();
}

// With only the fire sub-algorithm, of eight frames the incident plug-in gets four and the fire
// sub-algorithm two; the other two are released unanalysed.
TEST(Tid_Frames, fireAloneGetsTwoOfEight) {
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 0)", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    env.collect(3200, -1, nullptr, 24);
    EXPECT_EQ(env.destroy(), 0);
    const uint64_t tid = env.delta(0)[0], article = env.delta(1)[0], fire = env.delta(2)[0];
    ASSERT_GE(tid, 20u);
    // The article library is loaded by the environment as well, so its counter is readable; zero
    // means that no frame went to it while it was switched off.
    EXPECT_EQ(article, 0u);
    // The fire share is compared with the incident count: two of eight against four of eight is a
    // half. For 20 incident frames 8 to 12 fire frames pass.
    EXPECT_NEAR(static_cast<double>(fire), tid / 2.0, 2.0);
    env.expectAllBack();
}

// Once a section of each source came back, the console's counters show output of each source;
// each source's object part keeps the types of that source.
TEST(Tid_Frames, eachSourcesSectionsCountAsItsOutput) {
    // Every article result lists an object of type 4 and one of type 2, but alarms only on the
    // first. The object part should then hold one entry, since type 2 is dropped for this source.
    // The fire script is built alike with type 8, and there both objects must stay.
    const char* article = R"({"byIndex": [{"from": 0, "to": 100000,
      "objects": [{"id": 61, "type": 4, "rect": [10, 20, 30, 40]}, {"id": 63, "type": 2}],
      "alarms": [{"rule": 21, "objects": [{"id": 61, "type": 4, "rect": [10, 20, 30, 40]}]}]}]})";
    const char* fire = R"({"byIndex": [{"from": 0, "to": 100000,
      "objects": [{"id": 62, "type": 8, "rect": [10, 20, 30, 40]}, {"id": 64, "type": 2}],
      "alarms": [{"rule": 22, "objects": [{"id": 62, "type": 8, "rect": [10, 20, 30, 40]}]}]}]})";
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 1)", "{}", article, fire);
    ASSERT_EQ(env.create(), 0);
    // Rule 1 belongs to the incident plug-in, 21 has the article type 8 and 22 the smoke type 9.
    // The alarms scripted for 21 and 22 become events only because the table holds those ids. Rule
    // 1 stands first, so it is the one that idle events name.
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}, {1, 21, 8}, {1, 22, 9}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    bool seen[3] = {false, false, false};  // the idle rule 1, 21, 22
    int kept[3] = {-1, -1, -1};            // entries of each source's object part
    // The sources share one stream of sections, and the rule of the first event tells them apart.
    // The function answers true once all three have been seen, which ends the collection before
    // its time is up.
    env.collect(30000, -1, [&seen, &kept](const Block& b) {
        const uint8_t* p = b.bytes.data();
        // A section too short for one event is passed over, so that the read of the rule id stays
        // inside the block.
        if (b.bytes.size() < TID_HEAD_BYTES + TID_EVENT_BYTES) return false;
        const uint32_t rule = u32(p + TID_HEAD_BYTES);
        const int src = rule == 1 ? 0 : (rule == 21 ? 1 : (rule == 22 ? 2 : -1));
        if (src < 0) return false;
        seen[src] = true;
        // The object part begins after the last event, so its place depends on the event count at
        // offset 8 of the head. Its byte 4 holds the number of entries. The value is overwritten
        // by each further section of the same source.
        kept[src] = p[TID_HEAD_BYTES + u32(p + 8) * TID_EVENT_BYTES + 4];
        return seen[0] && seen[1] && seen[2];
    });
    ASSERT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(kept[1], 1) << "the article source keeps no traffic type";
    EXPECT_EQ(kept[2], 2) << "the fire source keeps every type";
    // With the log emptied, the line found below comes from this request. The workflow must still
    // be alive here, so the destruction waits until the counters are parsed.
    env.log.clear();
    EXPECT_EQ(env.debugLine("tid", "print algCount"), 0);
    std::string line;
    for (const std::string& l : env.log.lines())
        if (l.find("TID: tidInput:") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    const char* const kOut[3] = {"tidOutput:", "articleOutput:", "fireOutPut:"};
    for (const char* n : kOut) {
        const size_t at = line.find(n);
        ASSERT_NE(at, std::string::npos) << line;
        // The number follows directly after its name; strtoul stops at the first character that is
        // no digit. At least 1 is asked for, because a section of that source has already been
        // collected.
        EXPECT_GE(std::strtoul(line.c_str() + at + std::strlen(n), nullptr, 10), 1u) << n;
    }
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// "print algCount" while the three sources run: the console dumps the counters the data thread
// and the three result paths keep; each source's output never passes its input.
TEST(Tid_Frames, theConsoleDumpsTheCountersWhileFramesRun) {
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    // Waits for eight sections, so the counters are moving before the first dump is asked for. The
    // lambda keeps its own count, hence the mutable.
    env.collect(30000, -1, [n = 0](const Block&) mutable { return ++n >= 8; });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(env.debugLine("tid", "print algCount"), 0);
        env.collect(5, -1);
    }
    std::vector<uint32_t> last;
    int dumps = 0;
    // Input and output alternate per source. The comparison at the end depends on this order:
    // entry 2 * s is the input and 2 * s + 1 the output of source s. The names are spelled as the
    // console prints them, fireOutPut included.
    const char* const kNames[6] = {
        "tidInput:", "tidOutput:", "articleInput:", "articleOutput:", "fireInput:", "fireOutPut:"};
    for (const std::string& l : env.log.lines()) {
        if (l.find("TID: tidInput:") == std::string::npos) continue;
        ++dumps;
        // Each dump replaces the previous one, so after the loop the list holds the six values of
        // the last dump. All twenty lines still have to contain every name.
        last.clear();
        for (const char* n : kNames) {
            const size_t at = l.find(n);
            ASSERT_NE(at, std::string::npos) << l;
            last.push_back(
                static_cast<uint32_t>(std::strtoul(l.c_str() + at + std::strlen(n), nullptr, 10)));
        }
    }
    EXPECT_EQ(dumps, 20);
    ASSERT_EQ(last.size(), 6u);
    EXPECT_GE(last[0], 4u);
    // An output above its input would mean that a dump mixed counters in the wrong order or that a
    // result was counted twice.
    for (int s = 0; s < 3; ++s) EXPECT_LE(last[2 * s + 1], last[2 * s]) << kNames[2 * s];
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// Six alerts of which two become events. Rule 7 gives flow data for lane 1 and for lane 9, which
// the two-lane scene lacks. Rule 12 has two objects in one alert. Rule 11 has sub-types 1 and 2,
// of which the mask lets the first through. Rule 2 comes with status 2 and rule 99 is not in the
// table, and neither adds an event.
const char* kAlerts = R"({"hold": {"max": 3, "seed": 5}, "byIndex": [{"from": 0, "to": 100000,
  "objects": [{"id": 40, "type": 2, "rect": [150, 400, 250, 500], "state": 2}],
  "alerts": [{"rule": 7, "flow": {"lane": 1, "vehicleNum": 6}}, {"rule": 7, "flow": {"lane": 9, "vehicleNum": 1}},
             {"rule": 12, "objects": [{"id": 41, "type": 2}, {"id": 42, "type": 1}]},
             {"rule": 11, "objects": [{"id": 43, "type": 110, "subType": 1}, {"id": 44, "type": 110, "subType": 2}]},
             {"rule": 2, "status": 2, "objects": [{"id": 45}]}, {"rule": 99, "objects": [{"id": 46}]}]}]})";

// Creation and deletion say each step of the plug-in and the calibration handle, in order.
TEST(Tid_Life, eachBringUpAndTeardownStepIsSaidInOrder) {
    TidEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.destroy(), 0);
    const std::vector<std::string> steps = {"WKFL_tidCreate.",
                                            "[alg tid] create handle success.",
                                            "[alg tid] alg init success.",
                                            "[alg tid] update tid iaa base cfg success.",
                                            "[alg tid] tid enable success.",
                                            "TID[chn:0] create calibrate handle success.",
                                            "TID[chn:0] regCalibrateHandle success.",
                                            "TID[chn:0] Alg Init Success.",
                                            "TID[chn:0] Alg DeInit.",
                                            "[alg tid] alg deinit.",
                                            "[alg tid] alg destroy success.",
                                            "[alg tid] alg uninit success.",
                                            "TID[chn:0] Calibrate Alg Destroy success.",
                                            "TID[chn:0] Calibrate Alg Deinit success.",
                                            "WKFL_tidDelete Successful."};
    const std::vector<std::string> lines = env.log.lines();
    // The index moves forward only, so a line said before its predecessor is not found. A missing
    // step leaves the index at the end, and then every later step is reported as well; the first
    // message is the one to read.
    size_t at = 0;
    for (const std::string& step : steps) {
        while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
    }
    // a null handle for GetResult is said with the output it was given
    env.log.clear();
    uint8_t out[16] = {};
    EXPECT_EQ(WKFL_tidRow()->OpGetResult(nullptr, out, 0), -1);
    EXPECT_EQ(env.log.count("TID param error, pObj:"), 1);
}

namespace {

// A sub-algorithm's entry points, its stand-in plug-in and the prefix of its log lines.
struct SubAlg {
    const char* tag;
    int (*create)(const ALG_SUB_CREATE_PARAM*, ALG_SUB**);
    int (*destroy)(ALG_SUB*);
    int (*reg)(ALG_SUB*, const ALG_SUB_CALLBACK*);
    int (*rules)(ALG_SUB*, int32_t, void*);
    int (*process)(ALG_SUB*, const ALG_SUB_IMAGE*);
    int (*debug)(ALG_SUB*, const ALG_SUB_DEBUG*);
    const char* lib;
};

const SubAlg kArticleAlg{"[alg article]",        ALG_articleCreate,       ALG_articleDestroy,
                         ALG_articleRegCallBack, ALG_articleSetRules,     ALG_articleProcess,
                         ALG_articleDebug,       WKFL_TEST_ARTICLE_PLUGIN};
const SubAlg kFireAlg{
    "[alg fire]",     ALG_fireCreate,  ALG_fireDestroy, ALG_fireRegCallBack,
    ALG_fireSetRules, ALG_fireProcess, ALG_fireDebug,   WKFL_TEST_SMOKEFIRE_PLUGIN};

}  // namespace

// The article and fire sub-algorithms: refused arguments and the steps of their lives are said
// with each one's prefix and names.
TEST(Tid_SubAlg, refusedArgumentsAndLifeLinesOfEach) {
    // The case extends SubAlg, so its first initialiser fills the base and the rest the added
    // members. The set-up steps are stored without the prefix, which is put in front later; the
    // fire list is longer by the detection region and the fire scene.
    const struct Case : SubAlg {
        const char* nullCreate;
        const char* nullDestroy;
        std::vector<std::string> setUp;
    } kCases[] = {
        {kArticleAlg,
         "[alg article] init fail, pArticleInitParam:",
         "articleHandle is Null",
         {"create handle success.", "alg init success.", "enable success."}},
        {kFireAlg,
         "[alg fire] init fail, pFireCreateParam:",
         "fireHandle is Null",
         {"create handle success.", "alg init success.", "set detect region success.",
          "set fire scene success.", "enable success."}},
    };
    LogRecorder log;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        const std::string t = c.tag;
        log.clear();
        ALG_SUB* h = nullptr;
        EXPECT_EQ(c.create(nullptr, &h), -1);
        EXPECT_EQ(log.count(c.nullCreate), 1);
        EXPECT_EQ(c.destroy(nullptr), -1);
        EXPECT_EQ(log.count(c.nullDestroy), 1);
        EXPECT_EQ(c.reg(nullptr, nullptr), -1);
        // The fire lines say articleHandle here too, so the prefix is the only difference and one
        // expectation serves both. "(nil)" is how glibc prints a null pointer.
        EXPECT_EQ(log.count(t + " articleHandle:(nil), pProcessCallBackParam:"), 1);
        EXPECT_EQ(c.rules(nullptr, 1, nullptr), -1);
        EXPECT_EQ(log.count(t + " articleHandle:(nil), ruleNum:1"), 1);
        EXPECT_EQ(c.process(nullptr, nullptr), -1);
        EXPECT_EQ(log.count(t + " articleHandle:(nil), pImage:"), 1);
        EXPECT_EQ(c.debug(nullptr, nullptr), -1);
        EXPECT_EQ(log.count(t + " debug param is null"), 1);
        // a whole life on the stand-in plug-in
        log.clear();
        // The configuration file does not exist, and creation must succeed without it.
        const ALG_SUB_CREATE_PARAM p{c.lib, "/nonexistent/sub-algorithm.cfg"};
        ASSERT_EQ(c.create(&p, &h), 0);
        ASSERT_NE(h, nullptr);
        // Both functions are null in this record, so the registration is refused although the
        // handle is good. The line names both pointers.
        ALG_SUB_CALLBACK half{};
        EXPECT_EQ(c.reg(h, &half), -1);
        EXPECT_EQ(log.count(t + " getResult:(nil), releaseFrame:(nil)"), 1);
        // pixel format 5: its line, and no plane addresses, so the frame is refused
        WKFL_FRAME_REC d{};
        d.width = 64, d.height = 32, d.stride = 64, d.format = 5;
        d.virAddr = 0x10000, d.phyAddr = 0x20000;
        int slot = 0;
        const ALG_SUB_IMAGE im{&slot, 600, &d};
        EXPECT_EQ(c.process(h, &im), -1);
        EXPECT_EQ(log.count(t + " img format:5 wrong."), 1);
        EXPECT_EQ(log.count(t + " img data error, yaddr:(nil), uaddr:(nil)"), 1);
        EXPECT_EQ(c.destroy(h), 0);
        std::vector<std::string> steps;
        for (const std::string& l : c.setUp) steps.push_back(t + " " + l);
        // The teardown first ends the task that fetches results and only then takes the plug-in
        // down. " destroy success" is listed twice because it is said before and after the uninit
        // step.
        for (const char* l : {" get result task is exit", " destroy success", " uninit success",
                              " destroy success"})
            steps.push_back(t + l);
        const std::vector<std::string> lines = log.lines();
        size_t at = 0;
        for (const std::string& step : steps) {
            while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
            EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
            // Each expected step uses up the line it matched, so two steps cannot be satisfied by
            // the same line.
            ++at;
        }
    }
    log.clear();
    // Setting the sensitivity exists for the fire sub-algorithm alone, so it stands outside the
    // loop, and its line does say fireHandle.
    EXPECT_EQ(ALG_fireSetSensitivity(nullptr, nullptr), -1);
    EXPECT_EQ(log.count("[alg fire] fireHandle:(nil), pSensitivity:(nil)"), 1);
}

// Each sub-algorithm leaves its plug-in enabled once it is made; a fire plug-in refusing its
// detection region or its fire scene fails the creation, which leaves neither handle nor
// initialisation behind and the caller's handle untouched; a registration needs both functions.
TEST(Tid_SubAlg, aMadeSubAlgorithmIsEnabledAndARefusedFireSetUpUndoesIt) {
    const struct {
        const char* lib;
        int (*create)(const ALG_SUB_CREATE_PARAM*, ALG_SUB**);
        int (*destroy)(ALG_SUB*);
    } kCases[] = {{WKFL_TEST_ARTICLE_PLUGIN, ALG_articleCreate, ALG_articleDestroy},
                  {WKFL_TEST_SMOKEFIRE_PLUGIN, ALG_fireCreate, ALG_fireDestroy}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lib);
        void* lh = lib(c.lib);
        ASSERT_NE(lh, nullptr);
        auto lastEnable = reinterpret_cast<int (*)()>(::dlsym(lh, "KVALG_lastEnable"));
        ASSERT_TRUE(lastEnable);
        const ALG_SUB_CREATE_PARAM p{c.lib, "/nonexistent/sub-algorithm.cfg"};
        ALG_SUB* h = nullptr;
        ASSERT_EQ(c.create(&p, &h), 0);
        // The last value handed to the plug-in's enable call was 1, and it came from the creation
        // itself: nothing else was called on the handle.
        EXPECT_EQ(lastEnable(), 1);
        EXPECT_EQ(c.destroy(h), 0);
    }

    // The process id in the name keeps test processes that run side by side from writing each
    // other's file.
    const std::string cfg = (std::filesystem::temp_directory_path() /
                             ("kv-fire-setup-" + std::to_string(::getpid()) + ".json"))
                                .string();
    // Removes the file on every way out of the test, also when an ASSERT returns early. It holds a
    // reference, so the path string has to be declared before it and thus outlive it.
    struct Gone {
        const std::string& path;
        ~Gone() { std::remove(path.c_str()); }
    } gone{cfg};
    void* lh = lib(WKFL_TEST_SMOKEFIRE_PLUGIN);
    ASSERT_NE(lh, nullptr);
    // The two commands are the last set-up steps before the enable: 0x2002 carries the detection
    // region and 0x2004 the fire scene. Each round makes one of them fail with -5, and the
    // creation has to undo what was done before it.
    for (const char* step : {"UpdateAlgorithmInfo/0x2002", "UpdateAlgorithmInfo/0x2004"}) {
        SCOPED_TRACE(step);
        writeFile(cfg, std::string(R"({"fail": {")") + step + R"(": -5}})");
        const std::vector<uint64_t> base = kstats(lh);
        const ALG_SUB_CREATE_PARAM p{WKFL_TEST_SMOKEFIRE_PLUGIN, cfg.c_str()};
        // The address of a local serves as a recognisable handle that is neither null nor real. It
        // is compared and not followed; if the failed creation wrote anything to the output, even
        // null, the comparison would fail.
        int untouched = 0;
        ALG_SUB* const kUntouched = reinterpret_cast<ALG_SUB*>(&untouched);
        ALG_SUB* h = kUntouched;
        // The caller sees -1 and not the plug-in's -5: a failed creation does not pass the status
        // on, unlike the destruction and the processing of a frame.
        EXPECT_EQ(ALG_fireCreate(&p, &h), -1);
        EXPECT_EQ(h, kUntouched);
        const std::vector<uint64_t> after = kstats(lh);
        EXPECT_EQ(after[5], base[5]) << "no handle left";
        EXPECT_EQ(after[6], base[6]) << "no Init left";
    }

    // A registration without a release function is refused.
    writeFile(cfg, "{}");
    const ALG_SUB_CREATE_PARAM p{WKFL_TEST_SMOKEFIRE_PLUGIN, cfg.c_str()};
    ALG_SUB* h = nullptr;
    ASSERT_EQ(ALG_fireCreate(&p, &h), 0);
    // The members are the user, the release function and the result function, in this order. The
    // lambda captures nothing, so it converts to a plain function pointer.
    const ALG_SUB_CALLBACK resultsOnly{nullptr, nullptr,
                                       [](void*, void*, const void*) { return 0; }};
    EXPECT_EQ(ALG_fireRegCallBack(h, &resultsOnly), -1);
    EXPECT_EQ(ALG_fireDestroy(h), 0);
}

// The plug-in's failed UnInit is what the destruction answers. In a process of its own: the
// plug-in library then stays initialised.
TEST(Tid_SubAlg, aFailedUnInitIsTheDestructionsAnswer) {
    // Where this answers false the body is skipped. Kept in the common process, the Init that is
    // left over would disturb the later tests that compare counter 6.
    if (!kv::test::inOwnProcess()) return;
    const std::string cfg = (std::filesystem::temp_directory_path() /
                             ("kv-fire-uninit-" + std::to_string(::getpid()) + ".json"))
                                .string();
    struct Gone {
        const std::string& path;
        ~Gone() { std::remove(path.c_str()); }
    } gone{cfg};
    writeFile(cfg, R"({"fail": {"UnInit": -4}})");
    const ALG_SUB_CREATE_PARAM p{WKFL_TEST_SMOKEFIRE_PLUGIN, cfg.c_str()};
    ALG_SUB* h = nullptr;
    ASSERT_EQ(ALG_fireCreate(&p, &h), 0);
    // Creation ignores the scripted failure because UnInit is first called in the destruction,
    // whose answer is the plug-in's own -4 instead of a general -1.
    EXPECT_EQ(ALG_fireDestroy(h), -4);
}

// What a sub-algorithm's user gets back: the frame slot with each result and with each release.
struct SubUser {
    std::mutex m;
    std::vector<void*> results, released;
    // Takes the list as an argument to serve both; it must be one of this object's own lists,
    // since the lock protects no other.
    size_t count(const std::vector<void*>& v, void* slot) {
        std::lock_guard<std::mutex> l(m);
        return static_cast<size_t>(std::count(v.begin(), v.end(), slot));
    }
    // Static, so that it fits the plain function pointer of the callback record. The object comes
    // back as the user pointer that was registered with it.
    static int onRelease(void* u, void* slot) {
        auto* s = static_cast<SubUser*>(u);
        std::lock_guard<std::mutex> l(s->m);
        s->released.push_back(slot);
        return 0;
    }
    static int onResult(void* u, void* slot, const void*) {
        auto* s = static_cast<SubUser*>(u);
        std::lock_guard<std::mutex> l(s->m);
        s->results.push_back(slot);
        return 0;
    }
};

// Each sub-algorithm on its stand-in: the create fields (the article's own, the fire's as the
// plug-in announced them), a configuration file answered with -2, the image record of each pixel
// format, results and releases with the user's slot, a result without slot that still goes back
// to the plug-in, the empty rule set, both debug kinds, the fire sensitivity, and a failed
// create that leaves neither handle nor initialisation behind.
TEST(Tid_SubAlg, framesResultsCommandsAndAFailedCreate) {
    const struct Case : SubAlg {
        bool fire;
    } kCases[] = {
        {kArticleAlg, false},
        {kFireAlg, true},
    };
    // outside a camera root, so that the plug-ins' own paths stay as they are
    const std::string cfg = (std::filesystem::temp_directory_path() /
                             ("kv-subalg-" + std::to_string(::getpid()) + ".json"))
                                .string();
    struct Gone {
        const std::string& path;
        ~Gone() { std::remove(path.c_str()); }
    } gone{cfg};
    LogRecorder log;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        void* lh = lib(c.lib);
        ASSERT_NE(lh, nullptr);
        auto lastCaps = reinterpret_cast<int (*)(void*, int)>(::dlsym(lh, "KVALG_lastCaps"));
        auto lastImage = reinterpret_cast<int (*)(void*, int)>(::dlsym(lh, "KVALG_lastImage"));
        auto record =
            reinterpret_cast<int (*)(uint32_t, uint8_t*, int)>(::dlsym(lh, "KVSF_record"));
        auto details = reinterpret_cast<int (*)(uint8_t*, int)>(::dlsym(lh, "KVSF_details"));
        auto words = reinterpret_cast<int (*)(char*, int)>(::dlsym(lh, "KVSF_debugWords"));
        ASSERT_TRUE(lastCaps && lastImage && record && details && words);
        const std::vector<uint64_t> base = kstats(lh);
        // The announced limits 7 and 9 differ from the article's own 24 and 100, so the capability
        // record shows where its values came from.
        writeFile(cfg, R"({"fail": {"SetCfgFile": -2},
                           "caps": {"max_rule_nr": 7, "max_alert_nr": 9}})");
        const ALG_SUB_CREATE_PARAM p{c.lib, cfg.c_str()};
        ALG_SUB* h = nullptr;
        ASSERT_EQ(c.create(&p, &h), 0) << "a configuration answered with -2 does not stop it";
        ASSERT_NE(h, nullptr);
        // The last field read below is the word at 692, which ends at byte 696; hence the lower
        // bound on the size returned.
        uint8_t caps[1024] = {};
        ASSERT_GE(lastCaps(caps, sizeof caps), 696);
        EXPECT_EQ(u32(caps + 20), c.fire ? 7u : 24u);
        EXPECT_EQ(u32(caps + 24), c.fire ? 9u : 100u);
        if (!c.fire) {
            EXPECT_EQ(u32(caps + 676), 16u);
            EXPECT_EQ(u32(caps + 680), 1u);
            EXPECT_EQ(u32(caps + 688), 1u);
            EXPECT_EQ(u32(caps + 692), 0x40000u);
        }
        uint8_t init[128] = {};
        ASSERT_EQ(record(0x2000, init, sizeof init), 128);
        EXPECT_EQ(u32(init), 128u);
        SubUser user;
        const ALG_SUB_CALLBACK cb{&user, SubUser::onRelease, SubUser::onResult};
        ASSERT_EQ(c.reg(h, &cb), 0);

        // two frames, NV12 and NV21, each with its slot; the first with the print flag on
        std::vector<uint8_t> pix(64 * 32 * 3 / 2, 0);
        // Kind 1 switches the frame print, with the second member as on or off. It is switched off
        // again after the first frame, so the line must come once for sequence 41 and not at all
        // for 42.
        const ALG_SUB_DEBUG printOn{1, 1, 0, nullptr};
        EXPECT_EQ(c.debug(h, &printOn), 0);
        int slots[2] = {};
        const struct {
            uint16_t format;
            uint32_t colour;
        } kFormats[] = {{3, 12}, {4, 15}};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // The stride of 80 differs from the width of 64, which makes a second plane computed
            // from the width stand out. The sequence numbers 41 and 42 tell the frames apart in
            // the log and in the image record.
            WKFL_FRAME_REC d{};
            d.width = 64, d.height = 32, d.stride = 80, d.format = kFormats[i].format;
            d.frmSeq = 41 + static_cast<uint32_t>(i);
            d.virAddr = reinterpret_cast<uintptr_t>(pix.data());
            d.phyAddr = 0x40000000;
            const ALG_SUB_IMAGE im{&slots[i], 2500, &d};
            log.clear();
            ASSERT_EQ(c.process(h, &im), 0);
            EXPECT_EQ(log.count(std::string(c.tag) + " width=64,height=32,stride=80,sequence=" +
                                std::to_string(d.frmSeq)),
                      i == 0 ? 1 : 0);
            if (i == 0) {
                const ALG_SUB_DEBUG printOff{1, 0, 0, nullptr};
                EXPECT_EQ(c.debug(h, &printOff), 0);
            }
            zvivs_pic_v2_t img{};
            ASSERT_EQ(lastImage(&img, sizeof img), static_cast<int>(sizeof img));
            EXPECT_EQ(img.width, 64);
            EXPECT_EQ(img.height, 32);
            EXPECT_EQ(img.stride, 80);
            EXPECT_EQ(img.uv_stride, 80);
            EXPECT_EQ(img.channel, 2);
            EXPECT_EQ(img.color_space, static_cast<int32_t>(kFormats[i].colour));
            EXPECT_EQ(img.fps, 2500);
            EXPECT_EQ(img.index, d.frmSeq);
            EXPECT_EQ(img.byte_size, 536u);
            // The slot travels through the plug-in as the image's private pointer, and that is how
            // a result finds its way back to the user's frame.
            EXPECT_EQ(img.priv, &slots[i]);
            EXPECT_EQ(img.buffer_addr1.addr1, pix.data());
            // The chroma plane starts after stride times height, 80 * 32 = 2560 bytes, and not
            // after 64 * 32 = 2048. The physical address gets the same offset.
            EXPECT_EQ(img.buffer_addr1.addr2, pix.data() + 80 * 32);
            EXPECT_EQ(img.buffer_addr2.addr1, 0x40000000u);
            EXPECT_EQ(img.buffer_addr2.addr2, 0x40000000u + 80 * 32);
            // Results arrive on another thread, so the test waits. Both must come exactly once: a
            // slot released twice would leave the count at 2.
            EXPECT_TRUE(waitUntil([&] {
                return user.count(user.results, &slots[i]) == 1 &&
                       user.count(user.released, &slots[i]) == 1;
            })) << "the result and the release carry the user's slot";
        }
        // a frame without slot: its result reaches no user, and still goes back to the plug-in
        WKFL_FRAME_REC d{};
        d.width = 64, d.height = 32, d.stride = 64, d.format = 3, d.frmSeq = 43;
        d.virAddr = reinterpret_cast<uintptr_t>(pix.data());
        const ALG_SUB_IMAGE bare{nullptr, 2500, &d};
        ASSERT_EQ(c.process(h, &bare), 0);
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<uint64_t> s = kstats(lh);
            // Three frames since the base reading: the two with slots and this one. A result that
            // reaches no user must still be handed back, otherwise the second counter would stay
            // at 2.
            return s[0] - base[0] == 3 && s[1] - base[1] == 3;
        })) << "the plug-in's results were released";
        EXPECT_EQ(log.count(std::string(c.tag) + " img app_priv is null!"), 1);
        {
            // The lists still hold the entries of the first two frames; the frame without slot
            // caused neither a result nor a release callback.
            std::lock_guard<std::mutex> l(user.m);
            EXPECT_EQ(user.results.size(), 2u);
            EXPECT_EQ(user.released.size(), 2u);
        }

        EXPECT_EQ(c.rules(h, 0, nullptr), 0) << "no rules clears the plug-in's";
        // Asked with no buffer, the plug-in answers the number of its rule records, which is 0
        // after the empty rule set.
        EXPECT_EQ(details(nullptr, 0), 0);
        // Kind 3 passes words on to the plug-in. They are writable arrays because the record takes
        // char pointers that are not const. The plug-in joins them with a space after each one,
        // hence the space at the end of the expected text.
        char w0[] = "que", w1[] = "mem";
        char* argv[] = {w0, w1};
        const ALG_SUB_DEBUG toPlugin{3, 0, 2, argv};
        EXPECT_EQ(c.debug(h, &toPlugin), 0);
        char said[64] = {};
        words(said, sizeof said);
        EXPECT_STREQ(said, "que mem ");
        if (c.fire) {
            uint8_t sens[128] = {};
            // The record opens with its own size, the command code and the value, 55, at offset 8.
            // All 128 bytes have to arrive unchanged, which the comparison of the whole record
            // proves.
            const uint32_t head[3] = {128, 0x200d, 55};
            std::memcpy(sens, head, sizeof head);
            EXPECT_EQ(ALG_fireSetSensitivity(h, sens), 0);
            uint8_t got[128] = {};
            ASSERT_EQ(record(0x200d, got, sizeof got), 128);
            EXPECT_EQ(std::memcmp(got, sens, sizeof sens), 0);
        }
        EXPECT_EQ(c.destroy(h), 0);

        // a create that fails after the handle was made takes it down and undoes the Init
        writeFile(cfg, R"({"fail": {"SetEnable": -3}})");
        ALG_SUB* const kUntouched = reinterpret_cast<ALG_SUB*>(&user);
        h = kUntouched;
        EXPECT_EQ(c.create(&p, &h), -1);
        EXPECT_EQ(h, kUntouched);
        const std::vector<uint64_t> after = kstats(lh);
        EXPECT_EQ(after[5], base[5]) << "no handle left";
        EXPECT_EQ(after[6], base[6]) << "no Init left";

        // the plug-in's refusal of a frame is the caller's answer, and the slot stays the caller's
        writeFile(cfg, R"({"fail": {"ProcessImageMulti": -7}})");
        ASSERT_EQ(c.create(&p, &h), 0);
        ASSERT_EQ(c.reg(h, &cb), 0);
        // The frame record is used again with a new sequence number and with slot 0, which already
        // has one release from the first round. If the refused frame were released too, the count
        // would become 2.
        d.frmSeq = 44;
        const ALG_SUB_IMAGE refused{&slots[0], 2500, &d};
        EXPECT_EQ(c.process(h, &refused), -7);
        EXPECT_EQ(c.destroy(h), 0);
        // Counted after the destruction, so that a late release from the result thread would be
        // included.
        EXPECT_EQ(user.count(user.released, &slots[0]), 1u) << "only the earlier frame's release";
    }
}

TEST(Tid_Results, flowRecordsEventsAndMasks) {
    TidEnv env("\"x\": 0", kAlerts);
    ASSERT_EQ(env.create(), 0);
    // The lanes go before the rules because a rule that names a lane is bound when the rule table
    // arrives; in the configuration test a jam rule for a lane not yet set is left out.
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), lanes(2)), 0);
    ASSERT_EQ(
        env.send(kTagIsetS, tidIset({{1, 7, 7, 1}, {1, 12, 12}, {1, 11, 11, 0, 1}, {1, 2, 2}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(1500, 16, nullptr, 3);
    ASSERT_GE(blocks.size(), 3u);
    const std::vector<uint8_t>& b = blocks[1].bytes;
    const uint8_t* p = b.data();
    ASSERT_EQ(b.size(), TID_HEAD_BYTES + u32(p));
    EXPECT_EQ(u32(p + 20), 1u);
    // The word at 24 counts the flow records and the records start at 28, still inside the head.
    // Of the two scripted, the one for lane 9 is dropped with a log line.
    ASSERT_EQ(u32(p + 24), 1u) << "lane 9 adds no flow record";
    EXPECT_EQ(u32(p + 28), 1u);      // lane number
    EXPECT_EQ(u32(p + 28 + 4), 1u);  // vehicle 40 stands in lane 1
    EXPECT_EQ(u32(p + 28 + 8), 6u);  // vehicleNum
    // Counted by alert: the two flow alerts give none, rule 12 one, rule 11 one for object 43, and
    // rules 2 and 99 none.
    ASSERT_EQ(u32(p + 8), 2u)
        << "one event of rule 12 with both objects, one of rule 11 for sub-type 1";
    const uint8_t* e0 = p + TID_HEAD_BYTES;
    EXPECT_EQ(u32(e0), 12u);
    EXPECT_EQ(u32(e0 + 8), 2u);
    EXPECT_EQ(u32(e0 + 28), 41u);
    const uint8_t* e1 = e0 + TID_EVENT_BYTES;
    EXPECT_EQ(u32(e1), 11u);
    EXPECT_EQ(u32(e1 + 28), 43u);
    // the object part of the incident detections
    const uint8_t* op = e1 + TID_EVENT_BYTES;
    EXPECT_EQ(op[0], 102 + 64);
    EXPECT_EQ(u32(p + 4), static_cast<uint32_t>(u16(op + 2)));
    // the whole section but its time stamp, as it always was
    const uint64_t whole = digest(p + 16, b.size() - 16, digest(p, 12));
    EXPECT_EQ(whole, 0xa908d246efba94d5ull) << std::hex << whole;
    // The same script answers every frame, so each line may come many times; hence lower bounds
    // and not exact counts.
    EXPECT_GE(env.log.count("lane_id(9) error"), 1);
    EXPECT_GE(env.log.count("subType:2, do not need to report alarm"), 1);
    EXPECT_GE(env.log.count("accident alarm_status:2"), 1);
    // each event's rule line and one line per object
    EXPECT_GE(env.log.count("tid alarm, ruleId:12, ruleType:12, indexInGroup:1, laneNumber:"), 1);
    EXPECT_GE(env.log.count("tid alarm, ruleId:11, ruleType:11, indexInGroup:1, laneNumber:"), 1);
    EXPECT_GE(env.log.count("tid alarm, id:41, type:"), 1);
    EXPECT_GE(env.log.count("tid alarm, id:43, type:"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// A flow record names the lane by its own number and counts only vehicles (type 2) in it; an
// object of type 110 carries its calibrated size with area = width x height; a rule record past
// the table's total is no rule of the table.
TEST(Tid_Results, laneNumbersVehicleFlagSizesAndTheRuleTotal) {
    // Object 30 has type 1 and lies in the first lane, so the flow record must not count it.
    // Object 31 carries the calibrated size, and the alert of rule 13 has to vanish because of the
    // rule total.
    const char* script = R"({"byIndex": [{"from": 0, "to": 100000,
      "objects": [{"id": 30, "type": 1, "rect": [150, 400, 250, 500], "state": 2}],
      "alerts": [{"rule": 7, "flow": {"lane": 1, "vehicleNum": 4}},
                 {"rule": 8, "objects": [{"id": 31, "type": 110, "rect": [300, 400, 700, 850]}]},
                 {"rule": 13, "objects": [{"id": 32, "type": 5}]}]}]})";
    TidEnv env("\"x\": 0", script);
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> tcal = twoLineCalibration();
    ASSERT_EQ(env.send(IVF_TAG('T', 'C', 'A', 'L'), tcal), 0);
    // lanes numbered 5 and 6; object 30 stands in the first one
    std::vector<uint8_t> ln = lanes(2);
    // Byte 4 of the body is the number of the first lane, directly behind the lane count. Only the
    // number changes; position and borders stay as lanes() made them.
    ln[4] = 5;
    ln[4 + TID_LANE_BYTES] = 6;
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), ln), 0);
    // Three records follow, but the count says 2, so rule 13 is present in the bytes and still not
    // part of the table.
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 7, 7}, {1, 8, 8}, {1, 13, 13}}, 2)), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(300, 16, nullptr, 2);
    ASSERT_GE(blocks.size(), 2u);
    const uint8_t* p = blocks[1].bytes.data();
    ASSERT_EQ(u32(p + 24), 1u);
    // The plug-in's lane id 1 means the first lane set, and the record reports that lane's own
    // number, 5.
    EXPECT_EQ(u32(p + 28), 5u) << "lane id 1 is the lane numbered 5";
    EXPECT_EQ(u32(p + 28 + 4), 0u) << "object 30 in it is no vehicle";
    EXPECT_EQ(u32(p + 28 + 8), 4u);
    ASSERT_EQ(u32(p + 8), 1u) << "rule 13 lies past the total of 2";
    const uint8_t* e = p + TID_HEAD_BYTES;
    EXPECT_EQ(u32(e), 8u);
    // Objects start at offset 28 of the event and take 36 bytes each. Width, height and area are
    // floats at +24, +28 and +32, copied out because the bytes are not known to be aligned for a
    // float.
    const uint8_t* o = e + 28;
    EXPECT_EQ(u32(o), 31u);
    float w, h, area;
    std::memcpy(&w, o + 24, 4);
    std::memcpy(&h, o + 28, 4);
    std::memcpy(&area, o + 32, 4);
    EXPECT_GT(w, 0.0f);
    EXPECT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(area, w * h);
    EXPECT_GE(env.log.count("TID[chn:0] Send Snap, frmSeq:"), 1) << "an alarm asks for a snapshot";
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();

    // The same detection as a vehicle in the lane numbered 5.
    const char* vehicle = R"({"byIndex": [{"from": 0, "to": 100000,
      "objects": [{"id": 30, "type": 2, "rect": [150, 400, 250, 500], "state": 2}],
      "alerts": [{"rule": 7, "flow": {"lane": 1, "vehicleNum": 4}}]}]})";
    TidEnv env2("\"x\": 0", vehicle);
    ASSERT_EQ(env2.create(), 0);
    ASSERT_EQ(env2.send(IVF_TAG('I', 'S', 'C', 'E'), ln), 0);
    ASSERT_EQ(env2.send(kTagIsetS, tidIset({{1, 7, 7}})), 0);
    ASSERT_EQ(env2.enable(1), 0);
    blocks = env2.collect(300, 16, nullptr, 2);
    ASSERT_GE(blocks.size(), 2u);
    p = blocks[1].bytes.data();
    ASSERT_EQ(u32(p + 24), 1u);
    EXPECT_EQ(u32(p + 28), 5u);
    EXPECT_EQ(u32(p + 28 + 4), 1u) << "vehicle 30 stands in it";
    // This script has flow data only, so each section carries the idle event. The snapshot request
    // belongs to alarms, as the first half of the test shows.
    EXPECT_EQ(env2.log.count("Send Snap"), 0) << "idle sections ask for none";
    EXPECT_EQ(env2.destroy(), 0);
    env2.expectAllBack();
}

// Under a type-11 rule each sub-type of an object of type 110 has its own bit of the rule's mask
// (1 -> 1, 2 -> 2, 6 -> 4, 7 -> 8); other sub-types have none and are never reported.
TEST(Tid_Results, eachSubTypeOfAType110ObjectHasItsOwnMaskBit) {
    // One alert with five objects that differ in their sub-type. Sub-type 3 is among them to show
    // that an object without a bit of its own is left out whatever the mask.
    const char* script = R"({"byIndex": [{"from": 0, "to": 100000, "alerts": [{"rule": 11,
      "objects": [{"id": 51, "type": 110, "subType": 1}, {"id": 52, "type": 110, "subType": 2},
                  {"id": 56, "type": 110, "subType": 6}, {"id": 57, "type": 110, "subType": 7},
                  {"id": 53, "type": 110, "subType": 3}]}]}]})";
    // The combined mask 0xC is 4 + 8 and lets sub-types 6 and 7 through. 0xFFFFFFF0 sets every bit
    // except the four in use, so nothing may be reported and the section falls back to the idle
    // event.
    const struct {
        uint32_t mask;
        std::vector<uint32_t> reported;
    } cases[] = {{1, {51}}, {2, {52}}, {4, {56}}, {8, {57}}, {0xC, {56, 57}}, {0xFFFFFFF0u, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        TidEnv env("\"x\": 0", script);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 11, 11, 0, c.mask}})), 0);
        ASSERT_EQ(env.enable(1), 0);
        std::vector<Block> blocks = env.collect(300, 16, nullptr, 2);
        ASSERT_GE(blocks.size(), 2u);
        const uint8_t* p = blocks[1].bytes.data();
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < u32(p + 8); ++i) {
            const uint8_t* e = p + TID_HEAD_BYTES + i * TID_EVENT_BYTES;
            if (u32(e + 20) == 7) continue;  // the idle event
            // Under this rule type each reported object has an event of its own, so the id of the
            // first object in each event gives the whole list.
            ids.push_back(u32(e + 28));
        }
        EXPECT_EQ(ids, c.reported);
        EXPECT_EQ(env.destroy(), 0);
        env.expectAllBack();
    }
}

// The incident plug-in's own alarms by their rule's type: a jam (5) or fog (14) is one event
// without objects (fog says its confidence), a type 12 or 13 alarm is one event with all its
// objects, and only the objects the alert counts take part; an alert without its alarm flag adds
// no event.
TEST(Tid_Results, eachIncidentKindMakesItsEvents) {
    // Five alerts of which four become events. The jam alert names object 71 although its event
    // must carry none, the fourth alert has its alarm flag at 0, and the last one lists two
    // objects but counts one.
    const char* script = R"({"byIndex": [{"from": 0, "to": 100000, "alerts": [
      {"rule": 5, "objects": [{"id": 71}]},
      {"rule": 14, "conf": 77},
      {"rule": 13, "objects": [{"id": 72, "type": 1}, {"id": 73, "type": 2}]},
      {"rule": 12, "alarm": 0, "objects": [{"id": 74}]},
      {"rule": 12, "objNr": 1, "objects": [{"id": 75}, {"id": 76}]}]}]})";
    TidEnv env("\"x\": 0", script);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 5, 5}, {1, 14, 14}, {1, 13, 13}, {1, 12, 12}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(300, 16, nullptr, 2);
    ASSERT_GE(blocks.size(), 2u);
    const uint8_t* p = blocks[1].bytes.data();
    // Keeps of an event what the kinds differ in, so that the whole list can be compared at once,
    // order included.
    struct Seen {
        uint32_t rule, type;
        std::vector<uint32_t> objects;
        bool operator==(const Seen& o) const {
            return rule == o.rule && type == o.type && objects == o.objects;
        }
    };
    std::vector<Seen> seen;
    for (uint32_t i = 0; i < u32(p + 8); ++i) {
        const uint8_t* e = p + TID_HEAD_BYTES + i * TID_EVENT_BYTES;
        if (u32(e + 20) == 7) continue;  // the idle event
        Seen one{u32(e), u32(e + 4), {}};
        // Object k starts at 28 + 36 * k of the event; for the second object that is offset 64.
        for (uint32_t k = 0; k < u32(e + 8); ++k) one.objects.push_back(u32(e + 28 + 36 * k));
        seen.push_back(one);
    }
    // The events come in the order of the alerts in the script. Object 76 is missing because the
    // alert's count of 1 ends the list after 75.
    const std::vector<Seen> expected = {
        {5, 5, {}}, {14, 14, {}}, {13, 13, {72, 73}}, {12, 12, {75}}};
    EXPECT_TRUE(seen == expected) << "events: " << seen.size();
    EXPECT_GE(env.log.count("tid jam or fog alarm, ruleId:5, ruleType:5, laneNumber:0."), 1);
    EXPECT_GE(env.log.count("tid jam or fog alarm, ruleId:14, ruleType:14, laneNumber:0."), 1);
    EXPECT_GE(env.log.count("fog conf:77"), 1);
    // An alert without its flag is dropped before its objects are logged, so id 74 appears
    // nowhere.
    EXPECT_EQ(env.log.count("id:74,"), 0);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// The alarms of the article and fire sub-algorithms: each object of an alarm of a known rule is an
// event of its own in that source's section; alarms without the flag, without rule or of a rule
// the table does not hold add none; the event area ends at its 32nd event.
TEST(Tid_Results, subAlgorithmAlarmsBecomeOneEventPerObject) {
    // Of the six alarms the first gives two events and the last gives one. The three between them
    // are dropped in different ways: no alarm flag, no rule, and a rule id that the table does not
    // hold. The expected section therefore holds objects 61, 62 and 66.
    const char* article = R"({"byIndex": [{"from": 0, "to": 100000, "alarms": [
      {"rule": 21, "objects": [{"id": 61, "type": 4, "rect": [10, 20, 30, 40], "state": 2},
                               {"id": 62, "type": 6, "rect": [50, 60, 70, 80], "state": 3}]},
      {"rule": 21, "alarm": 0, "objects": [{"id": 63}]},
      {"rule": 21, "noRule": true, "objects": [{"id": 64}]},
      {"rule": 77, "objects": [{"id": 65}]},
      {"rule": 21, "objects": [{"id": 66, "type": 9, "rect": [1, 2, 3, 4], "state": 1}]}]}]})";
    // five alarms of ten objects: the fourth fills the area, the fifth finds it full
    std::string fire = R"({"byIndex": [{"from": 0, "to": 100000, "alarms": [)";
    // Object ids run from 100 to 149. The first three alarms give 30 events, the fourth adds 130
    // and 131 to reach 32, and the rest of it and the whole fifth are left out.
    for (int a = 0; a < 5; ++a) {
        fire += a == 0 ? "{\"rule\": 22, \"objects\": [" : ", {\"rule\": 22, \"objects\": [";
        for (int o = 0; o < 10; ++o)
            fire += (o == 0 ? "" : ", ") + std::string("{\"id\": ") +
                    std::to_string(100 + a * 10 + o) +
                    ", \"type\": 8, \"rect\": [100, 200, 300, 400], \"state\": 2}";
        fire += "]}";
    }
    fire += "]}]}";
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 1)", "{}", article, fire);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}, {1, 21, 8}, {1, 22, 9}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<uint8_t> a, f;
    env.collect(30000, -1, [&](const Block& b) {
        const uint8_t* p = b.bytes.data();
        if (b.bytes.size() < TID_HEAD_BYTES + TID_EVENT_BYTES) return false;
        const uint32_t rule = u32(p + TID_HEAD_BYTES);
        // The first section of each source is copied, because the block belongs to the collection.
        // Idle events name rule 1, the first in the table, so a section that begins with 21 or 22
        // does carry alarms of that source.
        if (rule == 21 && a.empty()) a = b.bytes;
        if (rule == 22 && f.empty()) f = b.bytes;
        return !a.empty() && !f.empty();
    });
    EXPECT_EQ(env.destroy(), 0);
    ASSERT_FALSE(a.empty()) << "no article section";
    ASSERT_FALSE(f.empty()) << "no fire section";
    struct Obj {
        uint32_t id, type, state;
        int16_t box[4];
    };
    // Compares one section with the expected objects, one event for each. An ASSERT in here leaves
    // the lambda and not the test, so the fire section is checked even when the article one fails.
    auto check = [](const std::vector<uint8_t>& b, uint32_t rule, uint32_t type,
                    const std::vector<Obj>& objs) {
        const uint8_t* p = b.data();
        ASSERT_EQ(b.size(), TID_HEAD_BYTES + u32(p));
        ASSERT_EQ(u32(p + 8), objs.size());
        for (size_t i = 0; i < objs.size(); ++i) {
            SCOPED_TRACE(i);
            const uint8_t* e = p + TID_HEAD_BYTES + i * TID_EVENT_BYTES;
            EXPECT_EQ(u32(e), rule);
            EXPECT_EQ(u32(e + 4), type);
            EXPECT_EQ(u32(e + 8), 1u) << "one object";
            EXPECT_EQ(u32(e + 12), 1u);
            EXPECT_EQ(u32(e + 16), 1u);
            EXPECT_EQ(u32(e + 20), 1u) << "dectState";
            EXPECT_EQ(u32(e + 24), 1u) << "state";
            const uint8_t* o = e + 28;
            EXPECT_EQ(u32(o), objs[i].id);
            EXPECT_EQ(u32(o + 4), objs[i].type);
            EXPECT_EQ(u32(o + 12), objs[i].state);
            EXPECT_EQ(std::memcmp(o + 16, objs[i].box, 8), 0);
            // The id of the second object slot is zero: the event's unused object space is cleared
            // and holds nothing of a neighbouring object.
            EXPECT_EQ(u32(e + 28 + 36), 0u) << "no second object";
        }
    };
    check(a, 21, 8,
          {{61, 4, 2, {10, 20, 30, 40}}, {62, 6, 3, {50, 60, 70, 80}}, {66, 9, 1, {1, 2, 3, 4}}});
    std::vector<Obj> fires;
    // Ids 100 to 131, as many as the event area holds. Object 132 of the fourth alarm is the first
    // one without room.
    for (uint32_t i = 0; i < TID_EVENTS_MAX; ++i)
        fires.push_back({100 + i, 8, 2, {100, 200, 300, 400}});
    check(f, 22, 9, fires);
    EXPECT_GE(env.log.count("TID[chn:0] article alarm:0."), 1);
    EXPECT_GE(env.log.count("TID[chn:0] can't find article rule, ruleId:77."), 1);
    EXPECT_GE(env.log.count("TID[chn:0] smoke fire alarm:1."), 1);
    EXPECT_GE(env.log.count("there is no enough memory to save fire alarm event!"), 1);
    // The article section has three events and stays far below the limit, so the message must come
    // from the fire source alone.
    EXPECT_EQ(env.log.count("there is no enough memory to save article alarm event!"), 0);
    EXPECT_GE(
        env.log.count("TID[chn:0] article alarm, id:61, type:4, rect(10,20),(30,40), state:2."), 1);
    EXPECT_GE(env.log.count("TID[chn:0] article alarm, ruleId:21, ruleType:8, state:1."), 1);
    EXPECT_GE(env.log.count("TID[chn:0] smoke fire alarm, id:100, type:8, rect(100,200),(300,400), "
                            "state:2."),
              1);
    EXPECT_GE(env.log.count("TID[chn:0] smoke fire alarm, ruleId:22, ruleType:9, state:1."), 1);
    EXPECT_EQ(env.log.count("can't find fire rule"), 0);
    env.expectAllBack();
}

TEST(Tid_Config, rulesLanesAndCalibration) {
    TidEnv env("\"x\": 0", "{}");
    ASSERT_EQ(env.create(), 0);
    // One rule more than the table takes. The body holds 68 records while its count says 69, so
    // the refusal has to come from the count, before a 69th record is looked for.
    std::vector<TRule> r69(TID_RULES_MAX + 1, TRule{1, 1, 12});
    EXPECT_EQ(env.send(kTagIsetS, tidIset(r69, TID_RULES_MAX + 1)), -1);
    EXPECT_EQ(env.log.count("rules Out of range:69"), 1);
    std::vector<TRule> r68(TID_RULES_MAX, TRule{1, 1, 12});
    EXPECT_EQ(env.send(kTagIsetS, tidIset(r68, TID_RULES_MAX)), 0) << "68 rules are the most";
    EXPECT_EQ(env.log.count("rulesTotal: 68."), 1);
    // A rule region and a lane line hold at most 30 points.
    const uint32_t thirty = 30, more = 31;
    std::vector<uint8_t> b30 = tidIset({{1, 1, 12}});
    // The point count is at offset 8 of the rule record, after the 4-byte rule total. Only the
    // count is raised; the additional points are zeros already in the body, which is enough for
    // the limit to be tested.
    std::memcpy(b30.data() + 4 + 8, &thirty, 4);
    EXPECT_EQ(env.send(kTagIsetS, b30), 0);
    std::memcpy(b30.data() + 4 + 8, &more, 4);
    EXPECT_EQ(env.send(kTagIsetS, b30), -1);
    std::vector<uint8_t> l30 = lanes(1);
    // Offset 4 of the lane record is the point count of the left border.
    std::memcpy(l30.data() + 4 + 4, &thirty, 4);
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), l30), 0);
    std::memcpy(l30.data() + 4 + 4, &more, 4);
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), l30), -1);
    env.log.clear();
    // Fifty rules of type 12 and ten of type 8 stay within the table's 68. The incident plug-in
    // gets 48, so two of the fifty are cut off while the command still answers 0. The type 8 rules
    // are not among its rules.
    std::vector<TRule> sixty;
    for (uint8_t i = 0; i < 60; ++i)
        sixty.push_back({1, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i < 50 ? 12 : 8)});
    EXPECT_EQ(env.send(kTagIsetS, tidIset(sixty)), 0);
    EXPECT_EQ(env.log.count("tid ruleNum:48."), 1);
    EXPECT_EQ(env.log.count("ruleId[1] region point:(0,0)"), 4) << "each of its four points";
    // The rule of type 4 has a direction line from (10,500) to (900,500), with no difference in
    // height, and is left out with a line that asks for a driving direction. Together with the jam
    // rule for the absent lane that leaves zero rules, yet the command succeeds.
    TRule flat{1, 3, 4};
    flat.dir[0] = 10, flat.dir[1] = 500, flat.dir[2] = 900, flat.dir[3] = 500;
    TRule jam{1, 4, 5, 3};  // lane 3 is not there
    env.log.clear();
    EXPECT_EQ(env.send(kTagIsetS, tidIset({flat, jam})), 0);
    EXPECT_EQ(env.log.count("TID need set driving dir line"), 1);
    EXPECT_EQ(env.log.count("tid ruleNum:0."), 1);
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), lanes(3)), 0);
    env.log.clear();
    // Sending lanes does not bring back rules that were dropped, so the same table is sent again.
    // The flat rule stays out and the jam rule is taken, which makes 1.
    EXPECT_EQ(env.send(kTagIsetS, tidIset({flat, jam})), 0);
    EXPECT_EQ(env.log.count("tid ruleNum:1."), 1) << "the jam rule binds to the new lane 3";
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), lanes(9)), -1);
    // the test line before any calibration
    std::vector<uint8_t> scal(12, 0);
    const int16_t line[4] = {100, 100, 100, 900};
    std::memcpy(scal.data(), line, 8);
    EXPECT_EQ(env.send(IVF_TAG('S', 'C', 'A', 'L'), scal), -1);
    std::vector<uint8_t> shot(TID_SHOT_BYTES, 0);
    const uint32_t many = 69;
    std::memcpy(shot.data(), &many, 4);
    EXPECT_EQ(env.send(IVF_TAG('S', 'H', 'O', 'T'), shot), -1);
    // A body of zeros, that is, no points and no lines, is accepted, and so is a command with a
    // tag that the workflow does not know.
    EXPECT_EQ(env.send(IVF_TAG('T', 'C', 'A', 'L'), std::vector<uint8_t>(164, 0)), 0);
    EXPECT_EQ(env.send(IVF_TAG('Z', 'Z', 'Z', 'Z'), std::vector<uint8_t>(4, 0)), 0);
    EXPECT_EQ(env.destroy(), 0);
}

// The fire sub-algorithm is set up with its detection region and fire scene, and "ISET" gives it
// the smoke (9) and fire (10) rules with their fields, and ten times the highest sensitivity.
TEST(Tid_Config, fireRulesTheirFieldsAndTheSensitivityReachTheFireAlgorithm) {
    TidEnv env(R"("algFireEnable": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    // Reads back the last record the fire plug-in received for a command code. The first two codes
    // are looked up straight after create(), so what they hold was set by the creation and not by
    // a rule table.
    auto record =
        reinterpret_cast<int (*)(uint32_t, uint8_t*, int)>(::dlsym(env.libs[2], "KVSF_record"));
    auto details = reinterpret_cast<int (*)(uint8_t*, int)>(::dlsym(env.libs[2], "KVSF_details"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(details, nullptr);
    uint8_t cmd[128] = {};
    ASSERT_EQ(record(0x2004, cmd, sizeof cmd), 128);
    EXPECT_EQ(u32(cmd + 8), 0u);
    EXPECT_EQ(u32(cmd + 12), 1u) << "the fire scene";
    ASSERT_EQ(record(0x2002, cmd, sizeof cmd), 128);
    const uint8_t* region = nullptr;
    // The record holds the address of the region and not the region itself, so it is followed
    // while the workflow is still alive. The pointer is copied out bytewise because it lies in a
    // plain byte buffer.
    std::memcpy(&region, cmd + 8, sizeof region);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(u32(region), 1u) << "one region";
    EXPECT_EQ(u32(region + 4), 4u) << "of four points";
    const int16_t whole[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    EXPECT_EQ(std::memcmp(region + 8, whole, sizeof whole), 0) << "the whole picture";

    // The rule of type 12 stands between the two fire rules, to show that the choice goes by type
    // and closes the gap: the plug-in's second record comes from row 2 of the table.
    std::vector<uint8_t> b = tidIset({{1, 5, 9}, {1, 12, 12}, {1, 6, 10}});
    const struct {
        uint8_t sens;
        uint16_t w132, w134, w136, w138;
    } kFields[] = {{7, 11, 12, 13, 14}, {0, 0, 0, 0, 0}, {3, 21, 22, 23, 24}};
    for (size_t i = 0; i < 3; ++i) {
        uint8_t* r = b.data() + 4 + i * TID_RULE_BYTES;
        r[5] = kFields[i].sens;
        std::memcpy(r + 132, &kFields[i].w132, 2);
        std::memcpy(r + 134, &kFields[i].w134, 2);
        std::memcpy(r + 136, &kFields[i].w136, 2);
        std::memcpy(r + 138, &kFields[i].w138, 2);
    }
    ASSERT_EQ(env.send(kTagIsetS, b), 0);
    std::vector<uint8_t> d(296 * 10, 0);
    ASSERT_EQ(details(d.data(), 10), 2) << "the smoke and the fire rule";
    const struct {
        uint32_t code;
        // Ties each record of the plug-in to its code and its table row: type 9 becomes 0x10009
        // and type 10 becomes 0x10008.
        size_t from;
    } kWant[] = {{0x10009, 0}, {0x10008, 2}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const uint8_t* x = d.data() + 296 * k;
        const auto& f = kFields[kWant[k].from];
        EXPECT_EQ(u32(x), 296u);
        EXPECT_EQ(u32(x + 4), kWant[k].code);
        EXPECT_EQ(u32(x + 8), 0u);
        EXPECT_EQ(u32(x + 12), 1u);
        EXPECT_EQ(u32(x + 16), f.sens);
        EXPECT_EQ(u32(x + 20), f.w132);
        EXPECT_EQ(u32(x + 24), f.w134);
        EXPECT_EQ(u32(x + 28), 0u);
        // The last two fields change places on the way: the value from 138 of the rule goes to 168
        // and the one from 136 to 172. For the smoke rule that gives 14 and 13.
        EXPECT_EQ(u32(x + 168), f.w138);
        EXPECT_EQ(u32(x + 172), f.w136);
    }
    ASSERT_EQ(record(0x200d, cmd, sizeof cmd), 128);
    // The rules have sensitivities 7 and 3; one setting serves both, so the higher one wins and 7
    // * 10 is sent.
    EXPECT_EQ(u32(cmd + 8), 70u) << "ten times the highest sensitivity";
    EXPECT_EQ(env.destroy(), 0);
}

// A calibration with both reference lines: each line measured as a test line answers about its
// own real length, so each length reached the calibration with its own line.
TEST(Tid_Config, bothCalibrationLinesKeepTheirLengths) {
    TidEnv env("\"x\": 0", "{}");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> tcal = twoLineCalibration();
    // Called directly on the body and not through send, because "SCAL" writes its answer into the
    // same buffer that carries the line.
    ASSERT_EQ(env.an.execute(IVF_TAG('T', 'C', 'A', 'L'), tcal.data(), 164), 0);
    EXPECT_GE(env.log.count("updateCalibrateInfo Success."), 1);
    for (const auto& l : kCalLines) {
        SCOPED_TRACE(l.length);
        std::vector<uint8_t> scal(12, 0xff);  // the answer's four bytes all written
        std::memcpy(scal.data(), l.line, 8);
        ASSERT_EQ(env.an.execute(IVF_TAG('S', 'C', 'A', 'L'), scal.data(), 12), 0);
        const double got = u32(scal.data() + 8);
        // Five per cent allows 1140 to 1260 for the first line and 332.5 to 367.5 for the second.
        // The ranges lie far apart, so lengths given to the wrong lines would fail.
        EXPECT_NEAR(got, l.length, l.length * 0.05);
    }
    EXPECT_EQ(env.destroy(), 0);
}

// "ISET" hands the article sub-algorithm at most ten rules of type 8, each with its detail record.
TEST(Tid_Config, articleRulesTheirFieldsReachTheArticleAlgorithm) {
    TidEnv env(R"("algArticleEnable": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    auto details = reinterpret_cast<int (*)(uint8_t*, int)>(::dlsym(env.libs[1], "KVSF_details"));
    ASSERT_NE(details, nullptr);
    std::vector<TRule> rules;
    for (uint8_t i = 0; i < 11; ++i)
        rules.push_back({static_cast<uint8_t>(i & 1), static_cast<uint8_t>(i + 1), 8});
    // The table now has twelve rows, with the foreign rule in row 1. The article rules are row 0
    // and rows 2 to 11, so the first ten of them end at row 10.
    rules.insert(rules.begin() + 1, TRule{1, 40, 12});  // no article rule: left out
    std::vector<uint8_t> b = tidIset(rules);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 4 + i * TID_RULE_BYTES;
        // The fields are computed from the row number, so each record the plug-in holds can be
        // traced to its row. Row 2, for example, has 5, 102 and 202.
        r[5] = static_cast<uint8_t>(3 + i);
        const uint16_t w132 = static_cast<uint16_t>(100 + i), w134 = static_cast<uint16_t>(200 + i);
        std::memcpy(r + 132, &w132, 2);
        std::memcpy(r + 134, &w134, 2);
    }
    ASSERT_EQ(env.send(kTagIsetS, b), 0);
    EXPECT_EQ(env.log.count("article ruleNum:10."), 1);
    // Room for eleven records, so that an eleventh would be seen if it had been passed on.
    std::vector<uint8_t> d(296 * 11, 0);
    ASSERT_EQ(details(d.data(), 11), 10) << "the first ten of eleven";
    for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // Skips the foreign row: record 0 comes from row 0, record 1 from row 2 and record 9 from
        // row 10.
        const size_t from = k == 0 ? 0 : k + 1;  // the table's row of this rule
        const uint8_t* x = d.data() + 296 * k;
        EXPECT_EQ(u32(x), 296u);
        EXPECT_EQ(u32(x + 4), 0x10003u);
        EXPECT_EQ(u32(x + 8), 1u);
        // Every second rule is disabled and is still handed over, with its flag; a disabled rule
        // also uses up one of the ten places.
        EXPECT_EQ(u32(x + 12), static_cast<uint32_t>(rules[from].enable));
        EXPECT_EQ(u32(x + 16), 0x800u);
        EXPECT_EQ(u32(x + 20), 0x2000u);
        EXPECT_EQ(u32(x + 164), 100u + from);
        EXPECT_EQ(u32(x + 168), 200u + from);
        EXPECT_EQ(u32(x + 172), 3u + from);
    }
    EXPECT_EQ(env.destroy(), 0);
}

// The fire sub-algorithm, too, gets at most ten rules.
TEST(Tid_Config, theFireAlgorithmGetsAtMostTenRules) {
    TidEnv env(R"("algFireEnable": 1)", "{}");
    ASSERT_EQ(env.create(), 0);
    auto details = reinterpret_cast<int (*)(uint8_t*, int)>(::dlsym(env.libs[2], "KVSF_details"));
    ASSERT_NE(details, nullptr);
    std::vector<TRule> rules;
    // Smoke and fire rules alternate, so the limit of ten applies to both types together and not
    // to each of them. The eleventh is dropped and the command still answers 0.
    for (uint8_t i = 0; i < 11; ++i)
        rules.push_back({1, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i & 1 ? 10 : 9)});
    ASSERT_EQ(env.send(kTagIsetS, tidIset(rules)), 0);
    EXPECT_EQ(env.log.count("smoke fire ruleNum:10."), 1);
    std::vector<uint8_t> d(296 * 11, 0);
    EXPECT_EQ(details(d.data(), 11), 10);
    EXPECT_EQ(env.destroy(), 0);
}

// A plug-in that refuses the lanes or the rules makes the command answer -1 with its line.
TEST(Tid_Config, aRefusedSceneOrRuleSettingAnswersMinusOne) {
    // Two rows let the incident plug-in refuse, the other two a sub-algorithm. The incident lines
    // show the plug-in's own status, -5 or -4. The sub-algorithm lines show -1, because the
    // sub-algorithm answers with that in place of the plug-in's -4.
    const struct {
        const char* pd;
        const char* tidCfg;
        const char* subCfg;
        bool lanes;
        const char* line;
    } kCases[] = {
        {"\"x\": 0", R"({"fail": {"UpdateSceneInfo": -5}})", "{}", true,
         "TID[chn:0] UpdateSceneInfo fail, status:-5."},
        {"\"x\": 0", R"({"fail": {"UpdateRuleInfo": -4}})", "{}", false,
         "TID[chn:0] update tid Rule fail, status:-4."},
        {R"("algArticleEnable": 1)", "{}", R"({"fail": {"UpdateRuleInfo": -4}})", false,
         "TID set article rule fail, status:-1"},
        {R"("algFireEnable": 1)", "{}", R"({"fail": {"UpdateRuleInfo": -4}})", false,
         "TID set fire rule fail, status:-1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        // Article and fire read the same configuration here, so both would refuse; the row enables
        // just one of them, and that decides which line is said.
        TidEnv env(c.pd, c.tidCfg, c.subCfg);
        ASSERT_EQ(env.create(), 0);
        // The rule table holds one rule for each of the three algorithms, so whichever is set to
        // refuse does get a rule to refuse.
        if (c.lanes)
            EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), lanes(2)), -1);
        else
            EXPECT_EQ(env.send(kTagIsetS, tidIset({{1, 1, 12}, {1, 2, 8}, {1, 3, 9}})), -1);
        EXPECT_EQ(env.log.count(c.line), 1);
        EXPECT_EQ(env.destroy(), 0);
    }
}

// Every rule type the incident plug-in takes and lanes with every field set: the scene, lane,
// region and detail records the plug-in is given keep their bytes.
TEST(Tid_Config, sceneAndRuleRecordsKeepTheirBytes) {
    TidEnv env("\"x\": 0", "{}");
    ASSERT_EQ(env.create(), 0);
    auto digests =
        reinterpret_cast<void (*)(uint64_t*)>(::dlsym(env.libs[0], "KVTID_configDigest"));
    ASSERT_NE(digests, nullptr);
    std::vector<uint8_t> l = lanes(3);
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* ln = l.data() + 4 + i * TID_LANE_BYTES;
        ln[1] = static_cast<uint8_t>(i + 1), ln[2] = static_cast<uint8_t>(i), ln[3] = 2;
        // Bytes 252 to 261 follow directly after the room for the right border's 30 points, 132 +
        // 120 = 252. The values differ by lane, so records that were swapped would change the
        // digest.
        for (uint32_t k = 252; k < 262; ++k) ln[k] = static_cast<uint8_t>(k + 5 * i);
    }
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), l), 0);
    const uint8_t types[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14};
    std::vector<TRule> rules;
    // All rules name lane 2, which is why the lanes are sent first. Every second rule is disabled
    // and still counted, as the expected total of 11 shows.
    for (uint8_t i = 0; i < sizeof types; ++i)
        rules.push_back({static_cast<uint8_t>(i & 1), static_cast<uint8_t>(i + 1), types[i], 2});
    std::vector<uint8_t> b = tidIset(rules);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 4 + i * TID_RULE_BYTES;
        // The loops fill the bytes before the point count, the four points at 12 to 27, and 132 to
        // 151, where the mask and the direction line lie. The cast keeps the low byte: 132 * 7 is
        // 924 and becomes 156. The rule of type 4 thus gets a direction line with a height
        // difference and is not left out.
        for (uint32_t k = 4; k < 8; ++k) r[k] = static_cast<uint8_t>(k * 3 + i);
        for (uint32_t k = 12; k < 28; ++k) r[k] = static_cast<uint8_t>(k + i);
        for (uint32_t k = 132; k < 152; ++k) r[k] = static_cast<uint8_t>(k * 7 + i);
    }
    ASSERT_EQ(env.send(kTagIsetS, b), 0);
    EXPECT_EQ(env.log.count("tid ruleNum:11."), 1);
    uint64_t d[2] = {0, 0};
    digests(d);
    // The digests depend on every input byte set above. A change to lanes(), tidIset() or these
    // loops changes them without any change in the workflow.
    EXPECT_EQ(d[0], 0x39ba661f8c0db0e8ull) << std::hex << d[0];
    EXPECT_EQ(d[1], 0x35e9cdcab04a4198ull) << std::hex << d[1];
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Tid_Frames, roadDamageRunsTheDamagePluginWithItsClass) {
    // This test uses the plain scene environment, so the damage plug-in has to be loaded here,
    // before create().
    static void* rdd = lib(WKFL_TEST_RDD_PLUGIN);
    const SceneSpec spec{"videoAnalyseSceneRoadDamage", 131,         "Rdd", WKFL_TEST_RDD_PLUGIN,
                         "libzvivs_sdk_rdd_debug.so",   "rddCfg/cfg"};
    SceneEnv env(spec, "\"x\": 0", "{}");
    // Written after the environment has made its root and before create(), so the plug-in finds
    // the scripted object of type 110. The test expects that one object as the single entry of the
    // object part.
    writeFile(
        env.root() + "/app/alg/rddCfg/cfg/ivs_model_cfg",
        R"({"byIndex": [{"from": 0, "to": 100000, "objects": [{"id": 3, "type": 110, "rect": [10, 10, 50, 50]}]}]})");
    const uint64_t before = kstats(rdd)[0];
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tidIset({{1, 5, 12}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(800, -1, nullptr, 1);
    ASSERT_FALSE(blocks.empty());
    const uint8_t* p = blocks.back().bytes.data();
    const uint8_t* op = p + TID_HEAD_BYTES + u32(p + 8) * TID_EVENT_BYTES;
    EXPECT_EQ(op[0], 131 + 64);
    EXPECT_EQ(op[4], 1);
    // The counter belongs to the damage library and not to the incident one, so its rise shows
    // which plug-in analysed the frames.
    EXPECT_GT(kstats(rdd)[0], before);
    EXPECT_EQ(env.destroy(), 0);
}

// A refused feed control is only logged; the stored flag decides whether a frame reaches any of
// the three plug-ins.
TEST(Tid_Frames, theEnableDrivesTheFeed) {
    TidEnv env(R"("algFireEnable": 1, "algArticleEnable": 1)", "{}");
    // Adds up the process totals of the three plug-ins and not the rise since the environment was
    // built. A single reading therefore says nothing; two readings have to be compared.
    auto taken = [&env] {
        uint64_t n = 0;
        for (void* l : env.libs) n += kstats(l)[0];
        return n;
    };
    expectEnableControlsTheFeed(WKFL_tidRow(), kTid.scene, {0, 0, SI_CTRL_START, true, 0, taken});
    EXPECT_EQ(env.log.count("TID_ctrlVideoData fail, status:-7."), 2);
    // The shorter text matches every failure line whatever its status, so equal counts mean that
    // there was no failure besides the two with -7.
    EXPECT_EQ(env.log.count("TID_ctrlVideoData fail"), 2) << "only a refused control is a failure";
    EXPECT_EQ(env.log.count("update (IVEN) success. Enable:65536."), 1);
}

}  // namespace
}  // namespace wkfltest
