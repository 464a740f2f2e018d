// The vehicle-distribution workflow through "ICRT"/"IDLT" with its stand-in plug-in: region rules
// with their second rules, the dynamic-region query, the camera height, the smoothed vehicle
// numbers and alarm marks of the result section read by its layout, and frames given back once.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_tds.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

TEST(Tds_Smooth, tenVehiclesFromZeroRiseTowardsTen) {
    float est = 0;
    std::vector<int32_t> last;
    for (int i = 0; i < 8; ++i) {
        int32_t n = 0;
        est = WKFL_tdsSmooth(est, 10, &n);
        last.push_back(n);
    }
    EXPECT_EQ(last, (std::vector<int32_t>{2, 4, 5, 6, 7, 7, 8, 8}));
    int32_t n = 0;
    WKFL_tdsSmooth(-5.0f, -10, &n);  // 0.2 x -10 + 0.8 x -5 = -6
    EXPECT_EQ(n, -6);
}

const SceneSpec kTds{"videoAnalyseSceneVehiclesDistri", 69,      "Tds", WKFL_TEST_TDS_PLUGIN,
                     "libzvivs_sdk_tds_debug.so",       "tdsCfg"};

std::string tdsPd() {
    return R"("algLibPath": "./alg/libzvivs_sdk_tds_debug.so", "cfgFilePath": "./alg/tdsCfg/cfg.json", "detectMaxNum": 0)";
}

struct TdsRule {
    uint32_t id, type, enable = 1, points = 4;
    uint16_t second = 0, minNum = 0;
    uint32_t w548 = 0, w556 = 0;
};

std::vector<uint8_t> tdsIset(const std::vector<TdsRule>& rules, int32_t count = -1) {
    std::vector<uint8_t> b(8 + TDS_ENTRY_BYTES * rules.size(), 0);
    const int32_t n = count < 0 ? static_cast<int32_t>(rules.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* e = b.data() + 8 + TDS_ENTRY_BYTES * i;
        const TdsRule& r = rules[i];
        std::memcpy(e, &r.id, 4);
        std::memcpy(e + 4, &r.type, 4);
        std::memcpy(e + 8, &r.enable, 4);
        std::memcpy(e + 272, &r.points, 4);
        for (uint32_t p = 0; p < r.points && p < 33; ++p) {
            const int32_t xy[2] = {static_cast<int32_t>(800 * p), 4000};
            if (276 + 8 * p + 8 <= 544) std::memcpy(e + 276 + 8 * p, xy, 8);
        }
        std::memcpy(e + 544, &r.second, 2);
        std::memcpy(e + 546, &r.minNum, 2);
        std::memcpy(e + 548, &r.w548, 4);
        std::memcpy(e + 556, &r.w556, 4);
    }
    return b;
}

class TdsEnv : public SceneEnv {
public:
    explicit TdsEnv(const std::string& pluginCfg) : SceneEnv(kTds, tdsPd(), pluginCfg) {
        stats();  // loads the stand-in here first, so its counters outlive the service
    }
    // {id, enable, points, min, max, first, repeat, alarm flag} per rule the plug-in was sent.
    std::vector<std::array<uint32_t, 8>> rules(uint32_t* queryPoints = nullptr) {
        auto fn = reinterpret_cast<int (*)(uint32_t*, int, uint32_t*)>(
            core.pluginSymbol(kTds.pluginName, "KVTDS_rules"));
        std::vector<uint32_t> buf(8 * 32);
        const int n = fn(buf.data(), 32, queryPoints);
        std::vector<std::array<uint32_t, 8>> out;
        for (int i = 0; i < n && i < 32; ++i) {
            std::array<uint32_t, 8> a;
            std::memcpy(a.data(), &buf[8 * i], 32);
            out.push_back(a);
        }
        return out;
    }
    int tcal(uint32_t n, const int32_t* pts, uint32_t* answer) {
        TDS_TCAL_BODY q{n, 0, pts, 77};
        std::vector<uint8_t> b(sizeof q);
        std::memcpy(b.data(), &q, sizeof q);
        const int rc =
            an.execute(IVF_TAG('T', 'C', 'A', 'L'), b.data(), static_cast<uint32_t>(b.size()));
        std::memcpy(&q, b.data(), sizeof q);
        *answer = q.vehicleNum;
        return rc;
    }
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        std::vector<uint64_t> s = stats();
        EXPECT_GT(s[0], 0u);
        EXPECT_EQ(s[0], s[1]);
        EXPECT_EQ(s[2], 0u);
    }
};

TEST(Tds_Config, rulesSecondRulesQueryAndHeight) {
    TdsEnv env(R"({"dynNum": 12})");
    ASSERT_EQ(env.create(), 0);
    // eleven rules are refused; ten that all want a second rule send twenty
    std::vector<TdsRule> ten;
    for (uint32_t i = 0; i < 10; ++i) ten.push_back({i + 1, 198, 1, 4, 1, 3, 45, 0});
    std::vector<TdsRule> eleven = ten;
    eleven.push_back({11, 197});
    EXPECT_EQ(env.send(kTagIsetS, tdsIset(eleven)), -1);
    EXPECT_EQ(env.log.count("ruleSum 11 is error"), 1);
    EXPECT_EQ(env.send(kTagIsetS, tdsIset(ten, -1)), 0);
    auto r = env.rules();
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(r[0], (std::array<uint32_t, 8>{1, 1, 4, 0, 150, 0, 0, 1}));
    EXPECT_EQ(r[1],
              (std::array<uint32_t, 8>{101, 1, 4, 3, 150, 0, 45, 0}));  // 198: repeat from 548
    // type 197 with minutes 2: first 120, repeat from 556; skipped entries; 31 points use 30
    std::vector<TdsRule> mixed = {{5, 197, 1, 31, 1, 2, 0x00070002u, 9}, {6, 197, 0}, {7, 150}};
    EXPECT_EQ(env.send(kTagIsetS, tdsIset(mixed)), 0);
    r = env.rules();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][2], 30u);
    EXPECT_EQ(r[1], (std::array<uint32_t, 8>{105, 1, 30, 2, 150, 120, 9, 0}));
    EXPECT_EQ(env.log.count("not enable!"), 1);
    EXPECT_EQ(env.log.count("not support ruleType:150"), 1);
    EXPECT_EQ(env.log.count("Invalid detect region point num(31),use :30"), 1);
    // nothing enabled: an empty set with the placeholder record
    EXPECT_EQ(env.send(kTagIsetS, tdsIset({{8, 197, 0}})), 0);
    EXPECT_EQ(env.rules().size(), 0u);
    EXPECT_EQ(env.log.count("Only DynamicRoiNum clear other rule"), 1);
    auto placeholder = reinterpret_cast<void (*)(uint32_t*)>(
        env.core.pluginSymbol(kTds.pluginName, "KVTDS_placeholder"));
    ASSERT_NE(placeholder, nullptr);
    uint32_t head[5] = {};
    placeholder(head);
    EXPECT_EQ(std::vector<uint32_t>(head, head + 5),
              (std::vector<uint32_t>{224, 1, 32, 0x10000, 0}));
    // the dynamic-region query: 3 to 30 points and a list
    std::vector<int32_t> pts(2 * 31, 100);
    uint32_t ans = 0, qp = 0;
    EXPECT_EQ(env.tcal(4, pts.data(), &ans), 0);
    EXPECT_EQ(ans, 12u);
    env.rules(&qp);
    EXPECT_EQ(qp, 4u);
    // the whole query record as the plug-in took it, pinned before it was typed
    std::vector<int32_t> rich;
    for (int32_t i = 0; i < 60; ++i) rich.push_back(37 * i - 500);
    EXPECT_EQ(env.tcal(7, rich.data(), &ans), 0);
    auto lastQuery = reinterpret_cast<void (*)(uint8_t*)>(
        env.core.pluginSymbol(kTds.pluginName, "KVTDS_lastQuery"));
    ASSERT_NE(lastQuery, nullptr);
    uint8_t query[256];
    lastQuery(query);
    EXPECT_EQ(digest(query, sizeof query), 4131649714513373438ull);  // pinned before it was typed
    EXPECT_EQ(env.tcal(2, pts.data(), &ans), -1);
    EXPECT_EQ(ans, 0u);
    EXPECT_EQ(env.tcal(31, pts.data(), &ans), -1);
    EXPECT_EQ(ans, 0u);
    EXPECT_EQ(env.tcal(5, nullptr, &ans), -1);
    // camera height in centimetres, unknown tags
    EXPECT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>{0x5e, 0x01, 0, 0}),
              0);  // 350
    EXPECT_EQ(env.log.count("heightCamera = 3 cameraHeight = 350"), 1);
    EXPECT_EQ(env.send(IVF_TAG('Q', 'Q', 'Q', 'Q'), std::vector<uint8_t>(4, 0)), 0);
    EXPECT_EQ(env.destroy(), 0);
}

// Each operation of the row says its own line for a null handle and for one that is not a
// distribution module; the teardown says its destroy and uninit steps.
TEST(Tds_Row, eachOperationChecksItsHandleWithItsLine) {
    LogRecorder log;
    const WkfBox* row = WKFL_tdsRow();
    alignas(8) uint8_t foreign[4096] = {};  // magic 0: no live module
    alignas(8) uint8_t msg[16] = {};
    alignas(8) uint8_t out[64] = {};
    alignas(8) uint8_t d[112] = {};  // a frame descriptor
    struct Case {
        const char* what;
        int (*run)(const WkfBox*, void*, void*, void*);
        int answer;
        const char* nullLine;
        const char* magicLine;
    };
    const Case cases[] = {
        {"delete", [](const WkfBox* r, void* h, void*, void*) { return r->OpDelete(h); }, -1,
         "TDS pObj is Null.", "TDS[0] magicNum wrong."},
        {"config", [](const WkfBox* r, void* h, void* m, void*) { return r->OpConfig(h, m); }, -1,
         "input is null", "TDS[0] magicNum error, return fail."},
        {"process", [](const WkfBox* r, void* h, void* fr, void*) { return r->OpProcess(h, fr); },
         -1, "TDS pObj is null, return fail.", "TDS[0] magicNum error, return fail."},
        {"result", [](const WkfBox* r, void* h, void*, void* o) { return r->OpGetResult(h, o, 0); },
         -1, "TDS param error, pObj:", "TDS[0] magicNum wrong."},
        {"size", [](const WkfBox* r, void* h, void*, void*) { return r->OpGetResultSize(h); }, 0,
         "pObj is null, return fail.", "TDS[0] magicNum error, return fail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* arg = std::strcmp(c.what, "process") == 0 ? static_cast<void*>(d) : msg;
        log.clear();
        EXPECT_EQ(c.run(row, nullptr, arg, out), c.answer);
        EXPECT_EQ(log.count(c.nullLine), 1);
        log.clear();
        EXPECT_EQ(c.run(row, foreign, arg, out), c.answer);
        EXPECT_EQ(log.count(c.magicLine), 1);
    }
    // the process line is the module's own, not the size's bare one
    log.clear();
    row->OpProcess(nullptr, d);
    EXPECT_EQ(log.count("TDS pObj is null"), 1);
}

TEST(Tds_Life, teardownSaysEachStep) {
    TdsEnv env(R"({})");
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.destroy(), 0);
    EXPECT_EQ(env.log.count("alg deinit."), 1);
    EXPECT_EQ(env.log.count("alg destroy success."), 1);
    EXPECT_EQ(env.log.count("alg uninit success."), 1);
    EXPECT_EQ(env.log.count("TDS WKFL_tdsDelete Successful."), 1);
}

TEST(Tds_Results, smoothedNumbersAndSecondRuleMarks) {
    TdsEnv env(R"({"hold": {"max": 5, "seed": 9}, "byIndex": [{"from": 0, "to": 1000000, "alerts": [
        {"rule": 1, "objNr": 10}, {"rule": 101, "objNr": 3}, {"rule": 2, "objNr": 4, "word16": 15},
        {"rule": 3, "objNr": 4, "alarm": 0}, {"rule": 55, "objNr": 1}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tdsIset({{1, 198, 1, 4, 1, 2, 30, 0}, {2, 197}, {3, 197}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(1500, -1, nullptr, 5);
    ASSERT_GE(blocks.size(), 5u);
    std::vector<uint32_t> last;
    std::vector<uint64_t> digests;
    std::set<uint32_t> sequences;  // each record names its own frame
    for (const Block& b : blocks) {
        FmmView v = readFmm(b.bytes);
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.areaType, TDS_AREA_TYPE);
        const Section* s = v.find(0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->len, TDS_RECORD_BYTES + TDS_EVENT_AREA);
        EXPECT_EQ(u32(s->data), TDS_EVENT_AREA);
        sequences.insert(u32(s->data + 8));
        ASSERT_EQ(u32(s->data + 12), 1u)
            << "rule 2 has the wrong function word, 3 no alarm, 55 no region";
        const uint8_t* ev = s->data + TDS_EVENTS_AT;
        EXPECT_EQ(u32(ev), 1u);
        EXPECT_EQ(u32(ev + 4), 198u);
        EXPECT_EQ(ev[16], 1);  // the region has a second rule
        EXPECT_EQ(ev[18], 1);  // and its alert came
        last.push_back(u32(ev + 8));
        // the record after its time and sequence, byte for byte, the smoothed number blanked
        std::vector<uint8_t> rec(s->data + 12, s->data + TDS_RECORD_BYTES);
        std::memset(rec.data() + TDS_EVENTS_AT - 12 + 8, 0, 4);
        digests.push_back(digest(rec.data(), rec.size()));
    }
    for (uint64_t d : digests) EXPECT_EQ(d, 0xcc76f8463989c3dull);
    EXPECT_EQ(sequences.size(), blocks.size());
    EXPECT_EQ(std::vector<uint32_t>(last.begin(), last.begin() + 5),
              (std::vector<uint32_t>{2, 4, 5, 6, 7}));
    EXPECT_GE(env.log.count("can't find alert rule id 55"), 1);
    EXPECT_EQ(env.log.count("put frameInfo failed"), 0);  // every given-back slot went back
    // disabling flushes the plug-in and pauses the data thread; enabling flushes nothing
    EXPECT_EQ(env.log.count("UpdateAlgorithmInfo flush ok"), 0);
    ASSERT_EQ(env.enable(0), 0);
    EXPECT_EQ(env.log.count("UpdateAlgorithmInfo flush ok"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// Rule id 0 is a region like any other: its second rule's alerts come as 100, which is still the
// second rule of region 0.
TEST(Tds_Results, theSecondRuleOfRegionZeroIsOneHundred) {
    TdsEnv env(R"({"byIndex": [{"from": 0, "to": 1000000, "alerts": [
        {"rule": 0, "objNr": 10}, {"rule": 100, "objNr": 3}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, tdsIset({{0, 198, 1, 4, 1, 2, 30, 0}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<Block> blocks = env.collect(1500, -1, nullptr, 1);
    ASSERT_GE(blocks.size(), 1u);
    for (const Block& b : blocks) {
        FmmView v = readFmm(b.bytes);
        ASSERT_TRUE(v.ok);
        const Section* s = v.find(0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(u32(s->data + 12), 1u) << "one event: region 0";
        const uint8_t* ev = s->data + TDS_EVENTS_AT;
        EXPECT_EQ(u32(ev), 0u);
        EXPECT_EQ(ev[16], 1);
        EXPECT_EQ(ev[18], 1) << "the alert of 100 is region 0's second rule";
    }
    EXPECT_EQ(env.log.count("can't find alert rule id"), 0);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

TEST(Tds_Life, theEnableDrivesTheFeedAndARefusalFailsIt) {
    TdsEnv env("{}");
    expectEnableControlsTheFeed(WKFL_tdsRow(), kTds.scene, {-1, -1});
    DirectRow w(WKFL_tdsRow(), kTds.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.configBody(kTagIvenS, {1, 0}), -1) << "a body too short for the enable";
    EXPECT_TRUE(w.controls().empty());
}

}  // namespace
}  // namespace wkfltest
