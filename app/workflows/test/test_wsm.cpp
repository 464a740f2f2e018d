// The work-suit monitoring workflow through "ICRT"/"IDLT" and its service node with the stand-in
// work-suit monitoring plug-in: the rule conversion (rule types, sub-rule kinds, colour codes),
// rule sets in a row, the databases of the comparison module's message, the picture-save count and
// the alarm records; blocks read by their layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/dsp/utils_cascade.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_wsm.h"

namespace wkfltest {
namespace {

const SceneSpec kWsm{"videoAnalyseSceneOperateMonitor", 53,    "Wsm", WKFL_TEST_WSM_PLUGIN,
                     "libzvivs_sdk_wsm_debug.so",       "wsm", "",    true};

std::string wsmPd() {
    return R"("pAlgLibPath": "./alg/libzvivs_sdk_wsm_debug.so", "pCfgFilePath": "./alg/wsm/cfg.json", "alertMaxNum": 8,
              "detectMaxNum": 32)";
}

struct Sub {
    uint32_t kind, sub;
    std::vector<uint32_t> colors;
};
struct Rule {
    uint8_t id, alarmId, type;
    std::vector<uint32_t> list;  // attribute types or colours
    std::vector<Sub> subs;
    uint32_t countThr = 0, compare = 0;
};

std::vector<uint8_t> wsmRules(const std::vector<Rule>& rules) {
    std::vector<uint8_t> b(WSM_ISET_BYTES, 0);
    const uint32_t n = static_cast<uint32_t>(rules.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* e = b.data() + 8 + WSM_ENTRY_BYTES * i;
        const Rule& r = rules[i];
        e[0] = r.id, e[1] = r.alarmId, e[2] = 1, e[3] = r.type;
        const uint32_t size[4] = {10, 20, 300, 400};
        std::memcpy(e + 8, size, sizeof size);
        auto put = [&](size_t off, uint32_t v) { std::memcpy(e + off, &v, 4); };
        put(24, 100u + r.id), put(28, 1);
        if (r.type <= 1) {
            put(48, 1), put(52, static_cast<uint32_t>(r.list.size()));
            for (size_t k = 0; k < r.list.size(); ++k) put(56 + 4 * k, r.list[k]);
        } else if (r.type == 2) {
            put(32, static_cast<uint32_t>(r.subs.size()));
            for (size_t k = 0; k < r.subs.size(); ++k) {
                const size_t s = 40 + WSM_SUBRULE_BYTES * k;
                put(s, r.subs[k].kind), put(s + 8, r.subs[k].sub),
                    put(s + 12, static_cast<uint32_t>(r.subs[k].colors.size()));
                for (size_t c = 0; c < r.subs[k].colors.size(); ++c)
                    put(s + 16 + 4 * c, r.subs[k].colors[c]);
                put(s + 88, 200u + static_cast<uint32_t>(k)), put(s + 92, 1), put(s + 108, 1),
                    put(s + 120, 1);
            }
        } else if (r.type == 3) {
            put(32, r.countThr), put(36, r.compare);
        }
        const uint32_t pn = 4;
        put(3096, pn);
        const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
        std::memcpy(e + 3100, pts, sizeof pts);
    }
    return b;
}

class WsmEnv : public SceneEnv {
public:
    explicit WsmEnv(const std::string& script = "[]")
        : SceneEnv(kWsm, wsmPd(), R"({"caps": {"max_rule_nr": 16}, "script": )" + script + "}") {}
    std::vector<uint32_t> rules() {
        auto fn = reinterpret_cast<int (*)(uint32_t*, int)>(
            core.pluginSymbol(spec.pluginName, "KVWSM_rules"));
        std::vector<uint32_t> out(1 + 16 * 16, 0);
        if (fn != nullptr)
            out.resize(static_cast<size_t>(
                std::min<int>(fn(out.data(), static_cast<int>(out.size())), 257)));
        return out;
    }
    std::vector<std::array<uint32_t, 3>> algInfo() {
        auto fn = reinterpret_cast<int (*)(uint32_t(*)[3], int)>(
            core.pluginSymbol(spec.pluginName, "KVWSM_algInfo"));
        std::vector<std::array<uint32_t, 3>> out(256);
        if (fn == nullptr) return {};
        out.resize(static_cast<size_t>(
            std::min(fn(reinterpret_cast<uint32_t(*)[3]>(out.data()), 256), 256)));
        return out;
    }
    // The first six words of the last size-filter block the plug-in was given (then cleared).
    std::vector<uint32_t> sizeFilter() {
        auto fn = reinterpret_cast<void (*)(uint32_t*)>(
            core.pluginSymbol(spec.pluginName, "KVWSM_sizeFilter"));
        std::vector<uint32_t> out(6, 0xdeadu);
        if (fn != nullptr) fn(out.data());
        return out;
    }
    static const uint32_t* rule(const std::vector<uint32_t>& r, size_t i) {
        return r.data() + 1 + 16 * i;
    }
};

size_t countCode(const std::vector<std::array<uint32_t, 3>>& info, uint32_t code) {
    size_t n = 0;
    for (const auto& e : info) n += e[0] == code;
    return n;
}

// Every colour of a wear sub-rule has its code; anything else is 0.
TEST(Wsm, colourCodesOfTheWholeTable) {
    const uint32_t kValues[28] = {
        0xff0000, 0x0000ff, 0x00ff00, 0x00ffff, 0xffffff, 0x000000, 0x808080,
        0xcbc0ff, 0x800080, 0xd30094, 0x2a2aa5, 0x000080, 0xc0c0c0, 0x696969,
        0xf5f5f5, 0x0045ff, 0xe1e4ff, 0x4763ff, 0x008080, 0x00d7ff, 0x2f6b55,
        0x00ff7f, 0x2fffad, 0x228b22, 0x578a2e, 0xffbf00, 0xffff00, 0x90ee90,
    };
    for (uint32_t i = 0; i < 28; ++i)
        EXPECT_EQ(WKFL_wsmColorCode(kValues[i]), i + 1) << std::hex << kValues[i];
    for (uint32_t v : {0x123456u, 0x010101u, 0x1ff0000u, 0xff000000u})
        EXPECT_EQ(WKFL_wsmColorCode(v), 0u) << std::hex << v;
}

TEST(Wsm, ruleConversionTable) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    env.algInfo();
    ASSERT_EQ(
        env.send(kTagIsetS,
                 wsmRules({{1, 11, 0, {4, 7}, {}},
                           {2, 12, 1, {0xff0000, 0x123456}, {}},
                           {3, 13, 2, {}, {{2, 2, {0x123456, 0xff0000}}, {7, 0, {}}, {9, 0, {}}}},
                           {4, 14, 3, {}, {}, 5, 1},
                           {5, 15, 7, {}, {}}})),
        0);
    auto r = env.rules();
    ASSERT_GE(r.size(), 1u);
    ASSERT_EQ(r[0], 4u);  // the entry of type 7 is skipped
    const uint32_t* a = WsmEnv::rule(r, 0);
    EXPECT_EQ(a[1], WSM_FUNC_ATTR);
    EXPECT_EQ(a[2], 0u);  // no database known yet
    EXPECT_EQ(a[4], 2u);
    const uint32_t* c = WsmEnv::rule(r, 1);
    EXPECT_EQ(c[1], WSM_FUNC_COLOR);
    EXPECT_EQ(c[2], 2u);
    EXPECT_EQ(c[3], 0xff0000u);  // colours of colour rules go unconverted
    const uint32_t* wr = WsmEnv::rule(r, 2);
    EXPECT_EQ(wr[1], WSM_FUNC_WEAR);
    ASSERT_EQ(wr[2], 3u);
    EXPECT_EQ(wr[3], 1u);  // kind 2: hat
    EXPECT_EQ(wr[4], 2u);
    EXPECT_EQ(wr[5], 0u);  // 0x123456 has no code
    EXPECT_EQ(wr[6], 3u);  // kind 7: shoes of sub-type 8
    EXPECT_EQ(wr[7], 8u);
    EXPECT_EQ(wr[9], 0u);  // kind 9: attribute type 0, no sub-type
    EXPECT_EQ(wr[10], 0xffffffffu);
    const uint32_t* n = WsmEnv::rule(r, 3);
    EXPECT_EQ(n[1], WSM_FUNC_COUNT);
    EXPECT_EQ(n[2], 5u);
    EXPECT_EQ(n[3], 1u);
    EXPECT_EQ(n[4], 6u);
    // A second set replaces the first; sub-rule positions restart; an empty set still sends the
    // database activation and the size filter.
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{9, 19, 2, {}, {{8, 0, {}}}}})), 0);
    r = env.rules();
    ASSERT_EQ(r[0], 1u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[3], 3u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[4], 4u);
    env.algInfo();
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({})), 0);
    EXPECT_EQ(env.rules()[0], 0u);
    auto info = env.algInfo();
    EXPECT_EQ(countCode(info, 0x200e), 1u);
    EXPECT_EQ(countCode(info, 0x2001), 1u);
}

// Every sub-rule kind of a wear rule: its attribute type, its attribute sub-type (none for an
// unknown kind) and, for the hat kinds only, the code of its first colour.
TEST(Wsm, subRuleKindsTable) {
    const uint32_t kNone = 0xffffffffu;
    const struct {
        Sub sub;
        uint32_t type, subType, colour;
    } cases[] = {
        {{2, 2, {0x0000ff}}, 1, 2, 2},
        {{3, 6, {0x00ff00}}, 1, 6, 3},
        {{5, 9, {0x0000ff}}, 5, 1, kNone},
        {{6, 9, {0x0000ff}}, 4, 1, kNone},
        {{7, 9, {}}, 3, 8, kNone},
        {{8, 9, {}}, 3, 4, kNone},
        {{4, 9, {0x0000ff}}, 0, kNone, kNone},
    };
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    std::vector<Rule> set;  // four sub-rules a rule: what the plug-in's summary shows of each
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i % 4 == 0) set.push_back({static_cast<uint8_t>(1 + i / 4), 1, 2, {}, {}});
        set.back().subs.push_back(cases[i].sub);
    }
    ASSERT_EQ(env.send(kTagIsetS, wsmRules(set)), 0);
    auto r = env.rules();
    ASSERT_EQ(r[0], set.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t* w = WsmEnv::rule(r, i / 4) + 3 * (i % 4);
        EXPECT_EQ(w[3], cases[i].type) << "kind " << cases[i].sub.kind;
        EXPECT_EQ(w[4], cases[i].subType) << "kind " << cases[i].sub.kind;
        EXPECT_EQ(w[5], cases[i].colour) << "kind " << cases[i].sub.kind;
    }
}

// The size filter of a rule set is the first entry's: width minimum and maximum, height minimum
// and maximum (the entry holds width minimum, height minimum, width maximum, height maximum); an
// empty set still sends the first entry's values.
TEST(Wsm, sizeFilterOfTheFirstEntry) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> set = wsmRules({{1, 11, 3, {}, {}, 5, 1}, {2, 12, 3, {}, {}, 5, 1}});
    const uint32_t second[4] = {1, 2, 3, 4};
    std::memcpy(set.data() + 8 + WSM_ENTRY_BYTES + 8, second, sizeof second);
    ASSERT_EQ(env.send(kTagIsetS, set), 0);
    EXPECT_EQ(env.sizeFilter(), (std::vector<uint32_t>{1, 10, 300, 20, 400, 0}));
    std::vector<uint8_t> empty = wsmRules({});
    const uint32_t first[4] = {7, 8, 9, 11};
    std::memcpy(empty.data() + 8 + 8, first, sizeof first);
    ASSERT_EQ(env.send(kTagIsetS, empty), 0);
    EXPECT_EQ(env.sizeFilter(), (std::vector<uint32_t>{1, 7, 9, 8, 11, 0}));
}

// Once its node is up the module asks the comparison module (channel 0, scene 100) for the
// databases: its own channel and scene 53 as sender, the request type, no payload.
TEST(Wsm, createAsksTheComparisonModuleForTheDatabases) {
    struct Seen {
        std::atomic<int> count{0};
        WsmCascadeHead head{};
    } seen;
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{0, 100};
    cp.recvCb = [](void* user, void* data) {
        auto* s = static_cast<Seen*>(user);
        std::memcpy(&s->head, data, sizeof s->head);
        s->count++;
        return 0;
    };
    cp.recvUser = &seen;
    UTILS_CASCADE_NODE* comparison = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&cp, &comparison), 0);
    {
        WsmEnv env;
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.destroy(), 0);
    }
    UTILS_CascadeDelete(comparison);
    ASSERT_EQ(seen.count.load(), 1);
    EXPECT_EQ(seen.head.type, 0x80000001u);
    EXPECT_EQ(seen.head.fromChn, 0);
    EXPECT_EQ(seen.head.fromScene, 53);
    EXPECT_EQ(seen.head.toChn, 0);
    EXPECT_EQ(seen.head.toScene, 100);
    EXPECT_EQ(seen.head.length, 0u);
}

// Sends the comparison module's database message over the cascade to the monitoring module on
// channel 0: `ids` with similarity 80 (the fifth with cutout policy 1), the comparison handle and
// the database count.
void sendDatabases(const std::vector<uint32_t>& ids, uint64_t handle, uint32_t dbNum, int times = 1,
                   uint32_t type = 0x80000000u, uint32_t len = WSM_DB_MSG_BYTES, int want = 0) {
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{0, 100};
    UTILS_CASCADE_NODE* keeper = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&cp, &keeper), 0);
    std::vector<uint8_t> msg(24 + WSM_DB_MSG_BYTES, 0);
    const uint16_t hdr[5] = {0, 100, 0, 0, 53};
    std::memcpy(msg.data(), hdr, sizeof hdr);
    std::memcpy(msg.data() + 12, &type, 4);
    std::memcpy(msg.data() + 16, &len, 4);
    for (size_t i = 0; i < ids.size(); ++i) {
        uint8_t* e = msg.data() + 24 + 16 * i;
        const float sim = 80.0f;
        std::memcpy(e, &ids[i], 4);
        std::memcpy(e + 4, &sim, 4);
        e[9] = i == 4 ? 1 : 0;  // the cutout policy of the last activated database
    }
    std::memcpy(msg.data() + 24 + 1280, &handle, 8);
    std::memcpy(msg.data() + 24 + 1288, &dbNum, 4);
    const UTILS_NODE_NAME to{0, 53};
    for (int i = 0; i < times; ++i) EXPECT_EQ(UTILS_CascadeTransmit(keeper, &to, msg.data()), want);
    UTILS_CascadeDelete(keeper);
}

TEST(Wsm, databasesFromTheComparisonModule) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{1, 11, 0, {4}, {}}})), 0);
    env.algInfo();
    sendDatabases({11, 12, 13, 14, 15, 16, 17}, 0xabcdef, 7, 2);
    auto info = env.algInfo();
    EXPECT_EQ(countCode(info, 0x2012), 1u);  // the handle goes out once
    bool five = false;
    for (const auto& e : info)
        if (e[0] == 0x200e) five = e[1] == 5 && e[2] == 11;
    EXPECT_TRUE(five);
    auto r = env.rules();
    ASSERT_EQ(r[0], 1u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[2], 5u);  // db_ids_num
    EXPECT_EQ(WsmEnv::rule(r, 0)[3], 3u);  // obj_part_type from the cutout policy
    EXPECT_EQ(WsmEnv::rule(r, 0)[5], 11u);
    // A later list replaces it: three databases, the last without cutout policy.
    sendDatabases({21, 22, 23}, 0xabcdef, 3);
    r = env.rules();
    ASSERT_EQ(r[0], 1u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[2], 3u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[3], 5u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[5], 21u);
    // A message of another type, or shorter than the list, is refused and changes nothing.
    sendDatabases({31}, 0xabcdef, 1, 1, 0x80000001u, WSM_DB_MSG_BYTES, -1);
    sendDatabases({32}, 0xabcdef, 1, 1, 0x80000000u, WSM_DB_MSG_BYTES - 1, -1);
    r = env.rules();
    ASSERT_EQ(r[0], 1u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[2], 3u);
    EXPECT_EQ(WsmEnv::rule(r, 0)[5], 21u);
}

// The plug-in's first region filter covers the whole picture with one region.
TEST(Wsm, createSendsOneWholePictureRegion) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    auto info = env.algInfo();
    ASSERT_EQ(countCode(info, 0x2002), 1u);
    for (const auto& e : info) {
        if (e[0] == 0x2002) {
            EXPECT_EQ(e[2], 1u) << "regions in the block";
        }
    }
}

// "ISCN" sends its sensitivity, then a region filter of the command's one region.
TEST(Wsm, sceneCommandSendsSensitivityThenItsRegion) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    env.algInfo();  // what the create sent
    std::vector<uint8_t> body(WSM_ISCN_BYTES, 0);
    const uint32_t sensitivity = 7, points = 3;
    std::memcpy(body.data(), &sensitivity, 4);
    std::memcpy(body.data() + 40, &points, 4);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), body), 0);
    const auto info = env.algInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0][0], 0x200du);
    EXPECT_EQ(info[0][2], 7u);
    EXPECT_EQ(info[1][0], 0x2002u);
    EXPECT_EQ(info[1][2], 1u) << "regions in the block";
    ASSERT_EQ(env.destroy(), 0);
}

// Colour-code lists exist for the first 16 sub-rules of a rule set, counted from 0 in every set:
// five wear rules of four coloured sub-rules each, the fifth rule's sub-rules go without codes.
TEST(Wsm, colourListsOnlyForTheFirstSixteenSubRules) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    const Sub red{2, 2, {0xff0000}};
    std::vector<Rule> set;
    for (uint8_t i = 1; i <= 5; ++i) set.push_back({i, i, 2, {}, {red, red, red, red}});
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(env.send(kTagIsetS, wsmRules(set)), 0);
        auto r = env.rules();
        ASSERT_EQ(r[0], 5u);
        for (size_t i = 0; i < 5; ++i)
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ(WsmEnv::rule(r, i)[5 + 3 * k], i < 4 ? 1u : 0xffffffffu)
                    << "round " << round << " rule " << i << " sub-rule " << k;
    }
}

// A rule linked to work-suit databases alarms for the worker whose suit is like no suit of its
// databases, and for nobody in a registered suit: the stand-in compares each worker's brightness
// with the features loaded into the comparison handle of its own comparison entries.
TEST(Wsm, linkedRuleAlarmsOnlyForUnregisteredSuits) {
    const std::string scene = R"({"paced": true, "depth": 8, "channels": [
        {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 4, "background": 60,
         "objects": [{"x": 40, "y": 20, "w": 40, "h": 40, "vx": 1, "vy": 0, "luma": 230},
                     {"x": 40, "y": 120, "w": 40, "h": 40, "vx": 1, "vy": 0, "luma": 180}]}]})";
    SceneEnv env(kWsm, wsmPd(),
                 R"({"threshold": 150, "boxes": {"rule": 1, "after": 3, "class": 5}})", scene);
    ASSERT_EQ(env.create(), 0);
    auto create = reinterpret_cast<int32_t (*)(void**, void*, int32_t, int32_t)>(
        env.core.pluginSymbol(kWsm.pluginName, "ZVIVS_QBIC_CreateHandle"));
    ASSERT_NE(create, nullptr);
    void* handle = nullptr;
    ASSERT_EQ(create(&handle, nullptr, 0, 0), 0);
    // The registered suit: a feature of the bright worker's brightness in database 11.
    std::vector<uint8_t> suit(3180, 230);
    alignas(8) uint8_t entry[32] = {};
    const uint32_t id = 1;
    const uint16_t length = static_cast<uint16_t>(suit.size());
    const uint8_t* bytes = suit.data();
    std::memcpy(entry, &id, 4), std::memcpy(entry + 4, &length, 2),
        std::memcpy(entry + 8, &bytes, sizeof bytes);
    void* slot = nullptr;
    std::memcpy(&slot, static_cast<uint8_t*>(handle) + 536, sizeof slot);
    auto load =
        reinterpret_cast<int32_t (*)(void*, int32_t, int32_t, const uint8_t*, int32_t)>(slot);
    ASSERT_EQ(load(handle, 0, 11, entry, 1), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{1, 21, 0, {4}, {}}})), 0);
    sendDatabases({11}, reinterpret_cast<uint64_t>(handle), 1);
    // The alarm comes with the third analysed picture, which a loaded machine may deliver before
    // the collection starts.
    const size_t since = env.received();
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(
        10000, 12,
        [](const Block& k) {
            return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) != 0;
        },
        0, &since);
    std::vector<uint16_t> alarmed;  // the alarms' workers by their centre's height
    for (const Block& k : blocks) {
        if (k.bytes.size() != WSM_RESULT_SIZE) continue;
        for (uint32_t i = 0; i < u32(k.bytes.data() + 8); ++i) {
            const uint8_t* w = k.bytes.data() + WSM_HEAD_BYTES + WSM_ALARM_BYTES * i;
            EXPECT_EQ(u16(w), 21);
            EXPECT_EQ(u32(w + 8), WSM_FUNC_ATTR);
            // The verdict on his suit (the rule's legal flag is 1) and the compared database.
            EXPECT_EQ(u32(w + 16), 0u);
            EXPECT_EQ(u32(w + 20), 1u);
            EXPECT_EQ(u32(w + 24), 11u);
            alarmed.push_back(u16(w + 74));
        }
    }
    ASSERT_EQ(alarmed.size(), 1u);
    EXPECT_GT(alarmed[0], 512u);  // the lower worker, in other clothes
    ASSERT_EQ(env.destroy(), 0);
    void* destroy = nullptr;
    std::memcpy(&destroy, static_cast<uint8_t*>(handle) + 112, sizeof destroy);
    reinterpret_cast<int32_t (*)(void*)>(destroy)(static_cast<uint8_t*>(handle) + 8);
}

TEST(Wsm, pictureSaveCounts) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    env.debugLine("wsm", "save yuvSave /tmp 3");
    EXPECT_EQ(env.log.count("File path is invalid"), 1);
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 40");
    EXPECT_EQ(env.log.count(": 1 pending picture saves"), 1);  // 40 is not below 32
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 29");
    EXPECT_EQ(env.log.count(": 30 pending picture saves"), 1);
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 5");
    EXPECT_EQ(env.log.count(": 31 pending picture saves"), 1);  // 5 is not below 2: one more
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 1");
    EXPECT_EQ(env.log.count(": 32 pending picture saves"), 1);
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 1");
    EXPECT_EQ(env.log.count(": 32 pending picture saves"), 2);  // never more than 32
}

// The console's switches: a log level other than 0, 1 or 2 and unknown sub-commands are
// refused with their lines; turning the picture information or the whole debug output off cancels
// the pending saves.
TEST(Wsm, consoleSwitchesAndTheirRefusals) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    // The console answers a line with what the user reads: the refusal's line.
    const struct {
        const char* line;
        const char* said;
    } refusals[] = {
        {"print loglevel 3", "Unsupport loglevel command: 3\n"},
        {"print colours 1", "Unsupport print command: colours\n"},
        {"save picture /mnt/appdata/dump 2", "Unsupport save command: picture\n"},
    };
    for (const auto& r : refusals) {
        env.log.clear();
        env.debugLine("wsm", r.line);
        EXPECT_EQ(env.log.count(r.said), 1) << r.line;
    }
    for (const char* off : {"print imageInfoEnable 0", "print wsmLogEnable 0"}) {
        SCOPED_TRACE(off);
        env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 3");
        ASSERT_EQ(env.debugLine("wsm", off), 0);
        env.log.clear();
        env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 2");
        EXPECT_EQ(env.log.count(": 2 pending picture saves"), 1);
        env.debugLine("wsm", "print imageInfoEnable 0");
    }
    ASSERT_EQ(env.destroy(), 0);
}

// A pending picture save takes the next frame the plug-in gets, whole, under its frame's name,
// once the picture information is on; it is used up.
TEST(Wsm, aPendingPictureSaveWritesTheNextFrame) {
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    const std::string dir = env.root() + "/mnt/appdata/dump";
    auto saved = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("wsm_frmSeq-", 0) == 0)
                found.push_back(e.path());
        return found;
    };
    // Pending, but the picture information is off: frames pass unsaved.
    env.debugLine("wsm", "save yuvSave /mnt/appdata/dump 1");
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.stats()[0] >= 3; }, 10000));
    EXPECT_EQ(saved().size(), 0u);
    env.debugLine("wsm", "print imageInfoEnable 1");
    ASSERT_TRUE(waitUntil([&] { return env.log.count("The yuv save is complete") == 1; }, 10000));
    const auto files = saved();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("_width-320_height-180.yuv"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(files[0]), 320u * 180u * 3u / 2u);
    // Used up: later frames write nothing more.
    const uint64_t seen = env.stats()[0];
    EXPECT_TRUE(waitUntil([&] { return env.stats()[0] >= seen + 3; }, 10000));
    EXPECT_EQ(saved().size(), 1u);
    ASSERT_EQ(env.destroy(), 0);
}

std::atomic<int> g_wsmReleased{0};
int wsmCountRelease(SI_SERVICE*, uint32_t) {
    g_wsmReleased++;
    return 0;
}
int wsmFormatOk(SI_SERVICE*, const SI_FORMAT_REQ*) {
    return 0;
}

// A new module hands no frame to its plug-in before the first "IVEN": each goes straight back
// to the channel and Process answers 0; once enabled, the plug-in takes them.
TEST(Wsm, framesBeforeTheFirstEnableGoBackToTheChannel) {
    WsmEnv env;
    const WkfBox* row = WKFL_wsmRow();
    SubIliParam p{};
    p.srvId = 53, p.sceneType = 53;
    p.OpSetFormat = wsmFormatOk, p.OpReleaseData = wsmCountRelease;
    std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
    void* h = nullptr;
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    g_wsmReleased = 0;
    WKFL_FRAME_REC d{};
    d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
    d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
    for (uint32_t i = 1; i <= 3; ++i) {
        d.frmSeq = i;
        EXPECT_EQ(row->OpProcess(h, &d), 0);
    }
    EXPECT_EQ(g_wsmReleased.load(), 3) << "every frame went back at once";
    EXPECT_EQ(env.stats()[0], 0u) << "the plug-in saw none of them";
    EXPECT_EQ(env.log.count("the work suit monitor intelligence is disabled"), 3);
    std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 4, 0);
    auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    hdr->tag = kTagIvenS, hdr->bodyLen = 4;
    const uint32_t on = 1;
    std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), &on, 4);
    ASSERT_EQ(row->OpConfig(h, msg.data()), 0);
    d.frmSeq = 4;
    EXPECT_EQ(row->OpProcess(h, &d), 0);
    EXPECT_TRUE(waitUntil([&] { return env.stats()[0] == 1; }, 10000));
    EXPECT_EQ(row->OpDelete(h), 0);
    EXPECT_EQ(g_wsmReleased.load(), 4) << "the plug-in gave its frame back";
}

// "IVEN" starts and stops the channel's feed, and deleting the module stops it.
TEST(Wsm, theEnableAndDeleteDriveTheFeed) {
    WsmEnv env;
    DirectRow w(WKFL_wsmRow(), kWsm.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
    EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE, SI_CTRL_PAUSE}));
}

std::atomic<int> g_wsmHooks{0};
std::atomic<uint32_t> g_wsmHookSeq{0};
int wsmCountHook(SI_SERVICE*, uint32_t seq) {
    g_wsmHookSeq = seq;
    g_wsmHooks++;
    return 0;
}

// A frame whose alarms ask for a snapshot calls the non-real-time hook once with its frame
// sequence, however many of its alarms ask.
TEST(Wsm, aSnapshotAlarmCallsTheHookOncePerFrame) {
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5}],
        "alarms": [{"rule": 3, "object": 5, "clothes": {"codes": [3], "colors": 1, "color": 9}},
                   {"rule": 3, "object": 5, "clothes": {"codes": [3], "colors": 1, "color": 9}}]}])");
    const WkfBox* row = WKFL_wsmRow();
    SubIliParam p{};
    p.srvId = 53, p.sceneType = 53;
    p.OpSetFormat = wsmFormatOk, p.OpReleaseData = wsmCountRelease;
    p.OpNonRtResultHook = wsmCountHook;
    void* h = nullptr;
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    auto config = [&](uint32_t tag, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + body.size(), 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = tag, hdr->bodyLen = static_cast<uint32_t>(body.size());
        std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
        return row->OpConfig(h, msg.data());
    };
    ASSERT_EQ(config(kTagIsetS, wsmRules({{3, 13, 2, {}, {{2, 2, {0xff0000}}}}})), 0);
    ASSERT_EQ(config(kTagIvenS, {1, 0, 0, 0}), 0);
    g_wsmHooks = 0;
    std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
    WKFL_FRAME_REC d{};
    d.width = 320, d.height = 180, d.stride = 320, d.format = 4, d.frmSeq = 41;
    d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
    ASSERT_EQ(row->OpProcess(h, &d), 0);
    std::vector<uint8_t> out(WSM_RESULT_SIZE + 8, 0);
    int got = -1;
    EXPECT_TRUE(
        waitUntil([&] { return (got = row->OpGetResult(h, out.data(), 100)) == 0; }, 10000));
    ASSERT_EQ(got, 0);
    EXPECT_EQ(u32(out.data()), WSM_RESULT_SIZE + 8u);
    EXPECT_EQ(u32(out.data() + 4), 0u);
    EXPECT_EQ(u32(out.data() + 8 + 8), 2u);  // both alarms recorded
    EXPECT_EQ(u32(out.data() + 8 + 12), 41u);
    EXPECT_EQ(g_wsmHooks.load(), 1);
    EXPECT_EQ(g_wsmHookSeq.load(), 41u);
    EXPECT_EQ(row->OpDelete(h), 0);
}

// Creates a workflow whose plug-in answers -4 at `step` and checks that the creation fails, says
// the step's own line once and each of its callers' lines once; `more` checks the rest on the
// same workflow.
void expectCreationFailsAt(const char* step, const char* line,
                           std::initializer_list<const char*> callers,
                           const std::function<void(WsmEnv&)>& more = {}) {
    WsmEnv env(std::string(R"([], "fail": {")") + step + R"(": -4})");
    EXPECT_EQ(env.create(), -1);
    EXPECT_EQ(env.log.count(line), 1);
    for (const char* caller : callers) EXPECT_EQ(env.log.count(caller), 1) << caller;
    if (more) more(env);
}

// A failed step of the handle's creation says its own line, then the handle step's and the
// plug-in set-up's, and the creation fails.
TEST(Wsm, aFailedHandleStepSaysItsLineThenTheHandleStep) {
    const struct {
        const char* step;
        const char* line;
    } steps[] = {
        {"CreateHandle", "pVdsCreateHandle: Fail [-4], return\n"},
        {"RegReleaseImageCallBack", "RegReleaseImageCallBack: Fail [-4], return\n"},
        {"RegProcessDoneCallBack", "RegProcessDoneCallBack: Fail [-4], return\n"},
        {"RegInputSignalCallBack", "RegInputSignalCallback: Fail [-4], return\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        expectCreationFailsAt(s.step, s.line,
                              {"wsm_vdsHandleCreate: Fail [-4], return\n", "wsm_algInit: Fail"});
    }
}

// A refused set-up record, region filter or enable says its line, then the record step's and the
// plug-in set-up's, and the creation fails with no handle left; a taken set-up says both its
// accomplish lines.
TEST(Wsm, aRefusedSetUpRecordOrEnableFailsTheCreation) {
    const struct {
        const char* step;
        const char* line;
    } steps[] = {
        {"UpdateAlgorithmInfo/0x2000", "UpdateAlgorithmInfo: Fail [-4], return\n"},
        {"UpdateAlgorithmInfo/0x2002", "UpdateAlgorithmInfo: Fail [-4], return\n"},
        {"SetEnable", "SetEnable: Fail [-4], return\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        expectCreationFailsAt(s.step, s.line,
                              {"wsm_vdsAlgInfoInit: Fail [", "wsm_algVdsInit: Fail [-1], return\n",
                               "wsm_algInit: Fail [-1], goto _wkfl_wsm_create_A_del\n"},
                              [](WsmEnv& env) {
                                  EXPECT_EQ(env.log.count("wsm_vdsAlgInfoInit accomplish"), 0);
                                  EXPECT_EQ(env.stats()[5], 0u) << "no plug-in handle left";
                              });
    }
    WsmEnv env;
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.log.count("wsm_vdsAlgInfoInit accomplish\n"), 1);
    EXPECT_EQ(env.log.count("wsm_algInit accomplish\n"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// The capability record goes to CreateHandle with the alert count of the product entry (at most
// 64) at byte 24 and the words 32 and 1 at bytes 676 and 680.
TEST(Wsm, theCreateRecordCarriesTheAlertCountAndTheTwoWords) {
    for (const auto& c : {std::pair<int, uint32_t>{8, 8}, {100, 64}}) {
        SCOPED_TRACE(c.first);
        SceneEnv env(
            kWsm,
            R"("pAlgLibPath": "./alg/libzvivs_sdk_wsm_debug.so", "pCfgFilePath": "./alg/wsm/cfg.json", "alertMaxNum": )" +
                std::to_string(c.first) + R"(, "detectMaxNum": 32)",
            R"({"caps": {"max_rule_nr": 16}, "script": []})");
        ASSERT_EQ(env.create(), 0);
        auto fn = reinterpret_cast<int (*)(void*, int)>(
            env.core.pluginSymbol(kWsm.pluginName, "KVALG_lastCaps"));
        ASSERT_NE(fn, nullptr);
        std::vector<uint8_t> caps(1024, 0xee);
        ASSERT_GE(fn(caps.data(), static_cast<int>(caps.size())), 684);
        EXPECT_EQ(u32(caps.data() + 24), c.second);
        EXPECT_EQ(u32(caps.data() + 676), 32u);
        EXPECT_EQ(u32(caps.data() + 680), 1u);
        EXPECT_EQ(env.destroy(), 0);
    }
}

// Without a format call the creation fails at the default format, before the plug-in is opened.
TEST(Wsm, withoutAFormatCallTheCreationFailsAtTheDefaultFormat) {
    WsmEnv env;
    SubIliParam p{};
    p.srvId = 53, p.sceneType = 53, p.OpReleaseData = wsmCountRelease;
    void* h = nullptr;
    EXPECT_EQ(WKFL_wsmRow()->OpCreate(&p, &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(env.log.count("Parameter [pObj->base.subIliParam.OpSetFormat] is Null, return\n"), 1);
    EXPECT_EQ(env.log.count("wsm_setDefaultFormat: Fail [-1], goto _wkfl_wsm_create_A_del\n"), 1);
    EXPECT_EQ(env.log.count("ANLS_pdCfgGetInfo: Fail"), 0);
    EXPECT_EQ(env.stats()[5], 0u);
}

// A frame the channel does not take back gives Process the release's code with its line; a frame
// without a luma plane or of another pixel format is refused before the plug-in and goes back.
TEST(Wsm, framesWithoutAPictureOrThatDoNotGoBack) {
    WsmEnv env;
    DirectRow w(WKFL_wsmRow(), kWsm.scene);
    ASSERT_EQ(w.create(), 0);
    WKFL_FRAME_REC refused = w.frame(DirectRow::kRefusedSeq, 4);
    EXPECT_EQ(w.process(&refused), -3);  // disabled: the release's result
    EXPECT_EQ(env.log.count("wsm_releaseVideoData: Fail [-3], print only\n"), 1);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    WKFL_FRAME_REC noPlane = w.frame(2, 4);
    noPlane.virAddr = 0;
    EXPECT_EQ(w.process(&noPlane), -1);
    EXPECT_TRUE(w.released(2));
    EXPECT_EQ(env.log.count("Parameter [img.buffer_addr1.addr1] is Null, return\n"), 1);
    EXPECT_EQ(env.log.count("No supported image format"), 0);
    WKFL_FRAME_REC nv12 = w.frame(3, 3);
    EXPECT_EQ(w.process(&nv12), -1);
    EXPECT_TRUE(w.released(3));
    EXPECT_EQ(env.log.count("No supported image format\n"), 1);
    EXPECT_EQ(env.log.count("Parameter [img.buffer_addr1.addr1] is Null, return\n"), 2);
    EXPECT_EQ(env.stats()[0], 0u) << "the plug-in saw none of them";
    EXPECT_EQ(w.remove(), 0);
}

// A plug-in that fails its UnInit makes that code the deletion's result, with the step's lines;
// the rest of the teardown still runs.
TEST(Wsm, aFailedUnInitIsTheDeletionsResult) {
    WsmEnv env(R"([], "fail": {"UnInit": -6})");
    DirectRow w(WKFL_wsmRow(), kWsm.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(w.remove(), -6);
    EXPECT_EQ(env.log.count("pVdsUnInit: Fail [-6], print only\n"), 1);
    EXPECT_EQ(env.log.count("wsm_algDeInit: Fail [-6], print only\n"), 1);
    EXPECT_EQ(env.log.count("wsm_ReleaseResources accomplish\n"), 1);
    EXPECT_EQ(env.log.count("WKFL_wsmDelete accomplish\n"), 1);
    EXPECT_LE(env.log.count("WKFL_wsmDelete: wait for thread of result to exit...\n"), 10);
    EXPECT_EQ(env.stats()[5], 0u);
}

// The console: a lone "alg" prints the help and reaches no plug-in; "alg" with a command hands
// the plug-in's Debug the words after it.
TEST(Wsm, consoleAlgNeedsACommand) {
    WsmEnv env(R"([], "fail": {"Debug": 7})");
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    env.debugLine("wsm", "alg");
    EXPECT_EQ(env.log.count("help info:"), 1);
    EXPECT_EQ(env.log.count("Debug: Fail"), 0);
    env.log.clear();
    env.debugLine("wsm", "alg utils");
    EXPECT_EQ(env.log.count("Debug: Fail [7], return"), 1);
    EXPECT_EQ(env.log.count("help info:"), 0);
    ASSERT_EQ(env.destroy(), 0);
}

// At most 64 objects and 64 alarms of a frame are converted.
TEST(Wsm, sixtyFourObjectsAndAlarmsAFrame) {
    std::string objects, alarms;
    for (int i = 0; i < 70; ++i) {
        const std::string id = std::to_string(100 + i);
        objects += std::string(i ? ", " : "") + R"({"id": )" + id + R"(, "type": 1, "class": 5})";
        alarms += std::string(i ? ", " : "") + R"({"rule": 4, "object": )" + id + "}";
    }
    WsmEnv env(R"([{"from": 0, "to": 100000, "objects": [)" + objects + R"(], "alarms": [)" +
               alarms + "]}]");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{4, 14, 1, {0xff0000}, {}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) != 0;
    });
    ASSERT_FALSE(blocks.empty());
    const std::vector<uint8_t>& b = blocks.back().bytes;
    ASSERT_EQ(b.size(), WSM_RESULT_SIZE);
    EXPECT_EQ(u32(b.data() + 8), 64u);
    EXPECT_EQ(u32(b.data() + 4), 32u + 36u * 64u);
    const uint8_t* o = b.data() + WSM_HEAD_BYTES + 64 * WSM_ALARM_BYTES;
    EXPECT_EQ(o[0], WSM_OBJ_TAG);
    EXPECT_EQ(o[4], 64);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(u32(o + 32 + 36 * i + 12), 100u + i) << i;
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Wsm, alarmRecords) {
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5, "rect": [100, 100, 200, 300]}, {"id": 6, "type": 1, "class": 4}],
        "alarms": [{"rule": 3, "object": 5, "clothes": {"codes": [3, 4294967295], "colors": 1, "color": 9}},
                   {"rule": 4, "object": 6, "hat": {"value": 2, "color": 7}},
                   {"rule": 99, "object": 5}]}])");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{3, 13, 2, {}, {{2, 2, {0xff0000}}, {7, 0, {}}}},
                                            {4, 14, 1, {0xff0000}, {}}})),
              0);
    ASSERT_EQ(env.enable(1), 0);
    // Until a block with the rules' records has come (the 10 s only bound a hang).
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) != 0;
    });
    ASSERT_FALSE(blocks.empty());
    const std::vector<uint8_t>& b = blocks.back().bytes;
    ASSERT_EQ(b.size(), WSM_RESULT_SIZE);
    ASSERT_EQ(u32(b.data() + 8), 2u);  // rule 99 gives no record
    const uint8_t* w = b.data() + WSM_HEAD_BYTES;
    EXPECT_EQ(u16(w), 13);
    EXPECT_EQ(u16(w + 4), 2);
    EXPECT_EQ(u32(w + 8), WSM_FUNC_SUBRULE);
    EXPECT_EQ(u32(w + 12), 1u);
    EXPECT_EQ(u32(w + 16), 0x84u);    // hat of sub-type 2, shoes of sub-type 8
    EXPECT_EQ(u32(w + 88), 1u << 3);  // code 3; 0xffffffff is not a type
    EXPECT_EQ(u32(w + 80), 1u);
    EXPECT_EQ(u32(w + 92), 9u);
    const uint8_t* c = w + WSM_ALARM_BYTES;
    EXPECT_EQ(u32(c + 8), WSM_FUNC_COLOR);
    EXPECT_EQ(u32(c + 64), 6u);  // not cached, yet the alarm carries it
    EXPECT_EQ(u32(c + 88), 1u << 2);
    EXPECT_EQ(u32(c + 84), 1u);
    EXPECT_EQ(u32(c + 96), 7u);
    const uint8_t* o = w + 2 * WSM_ALARM_BYTES;
    EXPECT_EQ(o[0], WSM_OBJ_TAG);
    EXPECT_EQ(o[4], 1);  // only the class-5 person is listed
    // The bytes of the whole payload, pinned: records and object section as they always were.
    ASSERT_LE(WSM_HEAD_BYTES + u32(b.data()), b.size());
    EXPECT_EQ(digest(b.data() + WSM_HEAD_BYTES, u32(b.data())), 0x699a7b6bc3f0ea95ull);
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);
}

// An alarm takes the first entry of its rule id in the rule set.
TEST(Wsm, anAlarmTakesTheFirstEntryOfItsRuleId) {
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5, "rect": [100, 100, 200, 300]}],
        "alarms": [{"rule": 3, "object": 5, "hat": {"value": 2, "color": 7}}]}])");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(
        env.send(kTagIsetS, wsmRules({{3, 13, 1, {0xff0000}, {}}, {3, 14, 1, {0xff0000}, {}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) != 0;
    });
    ASSERT_FALSE(blocks.empty());
    const std::vector<uint8_t>& b = blocks.back().bytes;
    ASSERT_EQ(u32(b.data() + 8), 1u);
    EXPECT_EQ(u16(b.data() + WSM_HEAD_BYTES), 13);
    ASSERT_EQ(env.destroy(), 0);
}

// A counting alarm with a threshold takes the box of the cached person with its object's id; with
// threshold 0 it keeps the box of its own object. The class-4 record of id 5 is never cached, so
// the two boxes differ.
TEST(Wsm, countingAlarmBoxFromTheCacheOnlyWithAThreshold) {
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5, "rect": [100, 100, 200, 300]},
                    {"id": 5, "type": 1, "class": 4, "rect": [400, 400, 600, 800]}],
        "alarms": [{"rule": 3, "object": 5}, {"rule": 4, "object": 5}]}])");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{3, 13, 3, {}, {}, 1, 0}, {4, 14, 3, {}, {}, 0, 0}})),
              0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) == 2;
    });
    ASSERT_FALSE(blocks.empty());
    const uint8_t* w = blocks.back().bytes.data() + WSM_HEAD_BYTES;
    const struct {
        uint16_t alarmId;
        uint32_t threshold;
        int16_t cx, cy, bw, bh;
    } kCases[] = {{13, 1, 150, 200, 100, 200}, {14, 0, 500, 600, 200, 400}};
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t* rec = w + WSM_ALARM_BYTES * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(u16(rec), kCases[i].alarmId);
        EXPECT_EQ(u32(rec + 8), WSM_FUNC_COUNT);
        EXPECT_EQ(u32(rec + 16), kCases[i].threshold);
        EXPECT_EQ(static_cast<int16_t>(u16(rec + 72)), kCases[i].cx);
        EXPECT_EQ(static_cast<int16_t>(u16(rec + 74)), kCases[i].cy);
        EXPECT_EQ(static_cast<int16_t>(u16(rec + 76)), kCases[i].bw);
        EXPECT_EQ(static_cast<int16_t>(u16(rec + 78)), kCases[i].bh);
    }
    ASSERT_EQ(env.destroy(), 0);
}

// A wear alarm's mask and legal flags come from its sub-rules: a hat of sub-type 1, attribute
// types 5 and 4 and shoes of sub-type 4 (no shoes of sub-type 8).
TEST(Wsm, wearAlarmMaskAndLegalFlags) {
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5, "rect": [100, 100, 200, 300]}],
        "alarms": [{"rule": 3, "object": 5}]}])");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(
        env.send(kTagIsetS,
                 wsmRules({{3, 13, 2, {}, {{2, 1, {}}, {5, 0, {}}, {6, 0, {}}, {8, 0, {}}}}})),
        0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) != 0;
    });
    ASSERT_FALSE(blocks.empty());
    const uint8_t* w = blocks.back().bytes.data() + WSM_HEAD_BYTES;
    EXPECT_EQ(u32(w + 8), WSM_FUNC_SUBRULE);
    EXPECT_EQ(u32(w + 16), 0x8u | 0x20u | 0x40u | 0x100u);
    EXPECT_EQ(u32(w + 20), 2u);  // a hat of sub-type 1
    const struct {
        uint32_t at, legal;
    } kLegal[] = {{24, 0}, {28, 1}, {32, 1}, {36, 1}, {40, 0}, {44, 1}};
    for (const auto& c : kLegal) EXPECT_EQ(u32(w + c.at), c.legal) << "byte " << c.at;
    ASSERT_EQ(env.destroy(), 0);
}

// The clothes attribute gives its colour in every case; it is present only when the attribute
// counts at least one colour. Its room holds 38 type codes: a count beyond that reads no further
// (the next word is the colour count).
TEST(Wsm, clothesColourPresentOnlyWithAColourCounted) {
    std::string zeros;
    for (int i = 0; i < 39; ++i) zeros += i ? ", 0" : "0";
    WsmEnv env(R"([{"from": 0, "to": 100000,
        "objects": [{"id": 5, "type": 1, "class": 5}, {"id": 6, "type": 1, "class": 5},
                    {"id": 7, "type": 1, "class": 5}],
        "alarms": [{"rule": 4, "object": 5, "clothes": {"codes": [], "colors": 0, "color": 9}},
                   {"rule": 4, "object": 6, "clothes": {"codes": [], "colors": 2, "color": 11}},
                   {"rule": 4, "object": 7, "clothes": {"codes": [)" +
               zeros + R"(], "colors": 5, "color": 12}}]}])");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, wsmRules({{4, 14, 1, {0xff0000}, {}}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    auto blocks = env.collect(10000, 12, [](const Block& k) {
        return k.bytes.size() == WSM_RESULT_SIZE && u32(k.bytes.data() + 8) == 3;
    });
    ASSERT_FALSE(blocks.empty());
    const uint8_t* w = blocks.back().bytes.data() + WSM_HEAD_BYTES;
    const struct { uint32_t id, present, colour; } kCases[] = {{5, 0, 9}, {6, 1, 11}, {7, 1, 12}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* rec = w + WSM_ALARM_BYTES * i;
        EXPECT_EQ(u32(rec + 64), kCases[i].id);
        EXPECT_EQ(u32(rec + 80), kCases[i].present);
        EXPECT_EQ(u32(rec + 88), 0u) << "no type code";
        EXPECT_EQ(u32(rec + 92), kCases[i].colour);
    }
    ASSERT_EQ(env.destroy(), 0);
}

}  // namespace
}  // namespace wkfltest
