// The country area map, and the traffic-facility workflow through "ICRT"/"IDLT" and its service
// node with the stand-in "libzvivs_sdk_tfom_debug.so": rule lists and their alternation, the
// base picture, the result data read by its layout, the console, and every frame given back once
// under a plug-in that holds frames at random.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/dsp/common_dec.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/wkfl_traffic.h"
#include "app/workflows/workflow_tfom.h"
#include "platform/algplugins/zvivs_tfom.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

// ---- country area map -----------------------------------------------------------------------
TEST(Traffic_CountryMap, everyCodeOfTheTableAndTheMalformedOnes) {
    // These 29 codes share area 14, GB and TR included. Together with the 11 below they make the
    // 40 that the size check compares with TRAFFIC_AREA_COUNTRIES, so adding a country to the
    // table fails here until it is listed with its area.
    const char* const eu[] = {"AT", "BE", "BG", "CY", "CZ", "DK", "EE", "FI", "FR", "DE",
                              "GR", "HR", "HU", "IE", "IT", "LV", "LT", "LU", "MT", "NL",
                              "PL", "PT", "RO", "SK", "SI", "ES", "SE", "GB", "TR"};
    for (const char* c : eu) EXPECT_EQ(Traffic_getCountryArea(c), 14u) << c;
    const struct {
        const char* code;
        uint32_t area;
    } kOthers[] = {{"CN", 1}, {"SG", 6}, {"MY", 6}, {"AE", 4}, {"SA", 4}, {"MA", 4},
                   {"OM", 4}, {"EG", 4}, {"IQ", 4}, {"JO", 4}, {"RU", 23}};
    for (const auto& o : kOthers) EXPECT_EQ(Traffic_getCountryArea(o.code), o.area) << o.code;
    EXPECT_EQ(std::size(eu) + std::size(kOthers), static_cast<size_t>(TRAFFIC_AREA_COUNTRIES));

    LogRecorder log;
    // Whatever is not in the table falls back to area 2. Codes are matched in upper case as they
    // stand, so "cn" falls back too. The length line appears for a string that is not two
    // characters long; "US" has the right length and a null has none to report, so both stay
    // silent.
    const struct {
        const char* code;
        int wrongLenLogs;
    } kBad[] = {{"cn", 0}, {"Cn", 0},  {"cN", 0},  {"US", 0},
                {"", 1},   {"CHN", 1}, {"DEU", 1}, {nullptr, 0}};
    for (const auto& b : kBad) {
        log.clear();
        EXPECT_EQ(Traffic_getCountryArea(b.code), 2u) << (b.code ? b.code : "null");
        EXPECT_EQ(log.count("countryCode wrong"), b.wrongLenLogs) << (b.code ? b.code : "null");
        // The line naming an area belongs to a hit in the table; a fallback to 2 must not look
        // like one in the log.
        EXPECT_EQ(log.count("countryArea:"), 0);
    }
    // A code of the table names its area once.
    log.clear();
    EXPECT_EQ(Traffic_getCountryArea("TR"), 14u);
    EXPECT_EQ(log.count("Traffic_getCountryArea countryArea:14"), 1);
    EXPECT_EQ(log.count("countryCode wrong"), 0);
    log.clear();
    Traffic_getCountryArea("");
    Traffic_getCountryArea("CHN");
    EXPECT_EQ(log.count("wrong, len:0"), 1);
    EXPECT_EQ(log.count("wrong, len:3"), 1);

    // Area 2, the fallback, counts as overseas, so an unknown or malformed country code is treated
    // as overseas, while area 1 (CN) is not. Running over 0 to 39 also pins that unused area
    // numbers answer false.
    for (uint32_t a = 0; a < 40; ++a)
        EXPECT_EQ(Traffic_isOverseasArea(a), a == 2 || a == 4 || a == 6 || a == 14 || a == 23) << a;
}

// Row numbers, magic words and thread names are relied on outside the module table, so a change to
// one of them has to be made here on purpose. A lookup with an unknown or null name answers null
// instead of some default module.
TEST(Traffic_Modules, constantsOfEveryModule) {
    const struct {
        const char* name;
        uint32_t row, magic;
        const char* thread0;
    } kRows[] = {{"park", 9, 0x50445320u, "PDS_getResultFunc"},
                 {"gate", 10, 0x50415353u, "GATE_getMainResultFunc"},
                 {"ep", 11, 0x53444550u, "EP_getMainResultFunc"},
                 {"tred", 12, 0x54524544u, "TRED_getResultFunc"},
                 {"tid", 14, 0x54494453u, "ALG_tidGetResultThrFunc"},
                 {"fod", 20, 0x10341200u, "FOD_vds_getResultFunc"},
                 {"tfom", 23, 0x4d4f4654u, "TFOM_getAlgResultThrFunc"},
                 {"rpsd", 24, 0x10341800u, "rpsd_GetResultFunc"},
                 {"atc", 26, 0u, "thread_nrm"},
                 {"tds", 27, 0x10340e00u, "ALG_tdsGetResultThrFunc"}};
    for (const auto& r : kRows) {
        const WKFL_TRAFFIC_MODULE* m = WKFL_trafficModule(r.name);
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->row, r.row) << r.name;
        EXPECT_EQ(m->magic, r.magic) << r.name;
        EXPECT_STREQ(m->threads[0], r.thread0) << r.name;
    }
    EXPECT_EQ(WKFL_trafficModule("xyz"), nullptr);
    EXPECT_EQ(WKFL_trafficModule(nullptr), nullptr);
    EXPECT_EQ(WKFL_trafficModule("gate")->bareName, 1);
    EXPECT_EQ(WKFL_trafficModule("tfom")->bareName, 0);
}

// The wait before rules change ends as soon as the plug-in has given back as many results as it
// was handed frames, and reports a plug-in that stays busy.
TEST(Traffic_Modules, idleWaitEndsOnceEveryFrameCameBack) {
    // The counters are passed by address together with the mutex, because in service other threads
    // move them during the wait. Here they stand still, so a busy pair such as 6 in and 5 out can
    // end only by giving up with -1.
    OSA_MutexHndl lock = nullptr;
    ASSERT_EQ(OSA_mutexCreate(0, &lock), 0);
    // Idle means that at least as many results came out as frames went in. The pair 5 in, 6 out
    // pins this: a test for equality would report a plug-in that is ahead as busy.
    const struct {
        uint32_t in, out;
        int waited;
    } kCases[] = {{0, 0, 0}, {5, 5, 0}, {5, 6, 0}, {6, 5, -1}, {1, 0, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(WKFL_trafficIdleWait(lock, &c.in, &c.out, 3, 1, "[T]"), c.waited)
            << c.in << " in, " << c.out << " out";
    OSA_mutexDelete(lock);
}

// ---- TFOM -----------------------------------------------------------------------------------
constexpr uint32_t kTagPcfg = IVF_TAG('P', 'C', 'F', 'G');
constexpr uint32_t kTagIsce = IVF_TAG('I', 'S', 'C', 'E');

const SceneSpec kTfom{"videoAnalyseSceneTrafficFacility", 193,      "Tfom", WKFL_TEST_TFOM_PLUGIN,
                      "libzvivs_sdk_tfom_debug.so",       "tfomCfg"};

// A fragment of JSON members without the enclosing braces, so it has to be placed inside an object
// before it can be parsed.
std::string tfomPd() {
    return R"("algFilePath": "./alg/libzvivs_sdk_tfom_debug.so", "cfgFilePath": "./alg/tfomCfg/cfg.json")";
}

// Kept an aggregate so that tests can write {id, type} and get a four-point region, or add a third
// value to choose the number of points.
struct TRule {
    uint8_t id, type;
    uint32_t points = 4;
};

// Builds a rule-list body of the fixed full size: a count word, then the entries, with unused ones
// left zero. Without an explicit count the word is rules.size(), even where the loop stops at
// TFOM_ISET_ENTRIES, so a list of 30 rules still announces 30 and the workflow has to apply its
// own limit.
std::vector<uint8_t> iset(const std::vector<TRule>& rules, uint32_t count = UINT32_MAX) {
    std::vector<uint8_t> b(TFOM_ISET_BYTES, 0);
    const uint32_t n = count == UINT32_MAX ? static_cast<uint32_t>(rules.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size() && i < TFOM_ISET_ENTRIES; ++i) {
        uint8_t* e = b.data() + 4 + i * TFOM_ENTRY_BYTES;
        e[0] = 3, e[1] = rules[i].id, e[2] = rules[i].type, e[3] = 5;
        // The point count is stored uncut although the loop below stops at the region's capacity.
        // This lets a test claim one point too many without the builder writing past the entry.
        std::memcpy(e + 12, &rules[i].points, 4);
        for (uint32_t p = 0; p < rules[i].points && p < TFOM_REGION_POINTS; ++p) {
            // Point p is (10p, 20 + p), for example (30, 23) for p = 3. Since x and y differ and
            // change with p, swapped or shifted points show up in a byte comparison.
            const int16_t xy[2] = {static_cast<int16_t>(10 * p), static_cast<int16_t>(20 + p)};
            std::memcpy(e + 16 + 4 * p, xy, 4);
        }
    }
    return b;
}

// Layout: width at 0, height at 4, path from 8. The path is cut to its field and gets no
// terminator when it fills it, which is how the picture test offers an unterminated path.
std::vector<uint8_t> pcfg(uint32_t w, uint32_t h, const std::string& path) {
    std::vector<uint8_t> b(TFOM_PCFG_BYTES, 0);
    std::memcpy(b.data(), &w, 4);
    std::memcpy(b.data() + 4, &h, 4);
    std::memcpy(b.data() + 8, path.data(), std::min<size_t>(path.size(), TFOM_PCFG_PATH));
    return b;
}

// A gradient picture as JPEG (4:2:0).
std::vector<uint8_t> makeJpeg(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // At the 64 x 48 used by TfomEnv the largest values are 63 x 4 = 252 and 47 x 5 = 235,
            // so the gradient does not wrap round. A larger picture would.
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = 90;
        }
    tjhandle tj = tjInitCompress();
    // A null output pointer with length 0 makes the compressor allocate the buffer itself. It must
    // go back through tjFree, and only after its bytes were copied into the vector.
    unsigned char* out = nullptr;
    unsigned long len = 0;
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &len, TJSAMP_420, 90, 0);
    std::vector<uint8_t> v(out, out + len);
    tjFree(out);
    tjDestroy(tj);
    return v;
}

uint64_t lumaHash(const uint8_t* y, uint32_t w, uint32_t h, uint32_t stride) {
    uint64_t hsh = 1469598103934665603ull;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            hsh = (hsh ^ y[static_cast<size_t>(r) * stride + c]) * 1099511628211ull;
    return hsh;
}

struct Sect {
    uint32_t id, type, status;
    std::vector<std::array<int32_t, 6>> objs;  // id, type, l, t, r, b
};
// ok is set last by readTfom. When it is false the other fields hold whatever was read before the
// failed check, so tests look at ok first.
struct TfomBlock {
    bool ok = false;
    uint32_t seq = 0, time = 0;
    std::vector<Sect> sects;
    uint32_t objCount = 0;
    std::vector<std::array<uint32_t, 6>> objs;  // type, id, state, cx, cy, hw
};

// Reads a result block back with strict bookkeeping: every length in it must agree with the others
// and with the block size, otherwise the result is returned with ok false. The checks also keep
// the later reads inside the block.
TfomBlock readTfom(const std::vector<uint8_t>& b) {
    TfomBlock r;
    if (b.size() < TFOM_HEAD_BYTES) return r;
    const uint8_t* p = b.data();
    const uint32_t all = u32(p), objLen = u32(p + 4), n = u32(p + 8);
    r.time = u32(p + 12), r.seq = u32(p + 16);
    // The first word counts what follows the head, which is exactly n sections of fixed size plus
    // the object area. A section count that does not fit the lengths is caught here before a
    // section is read.
    if (b.size() != TFOM_HEAD_BYTES + all || all != n * TFOM_SECTION_BYTES + objLen) return r;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = p + TFOM_HEAD_BYTES + i * TFOM_SECTION_BYTES;
        Sect sc{u32(s), u32(s + 4), u32(s + 8), {}};
        // Sections have a fixed size whatever they hold, so a count above TFOM_SECTION_OBJS would
        // make the loop below run into the next section.
        if (u32(s + 12) > TFOM_SECTION_OBJS) return r;
        for (uint32_t k = 0; k < u32(s + 12); ++k) {
            const uint8_t* e = s + 16 + 16 * k;
            sc.objs.push_back({static_cast<int32_t>(u32(e)), static_cast<int32_t>(u32(e + 4)),
                               i16(e + 8), i16(e + 10), i16(e + 12), i16(e + 14)});
        }
        r.sects.push_back(sc);
    }
    const uint8_t* o = p + TFOM_HEAD_BYTES + n * TFOM_SECTION_BYTES;
    r.objCount = o[4];
    // The object area states its length twice, in the block head and in its own head, and both
    // must equal 32 bytes of head plus 36 per object: 5 objects give 32 + 5 x 36 = 212. The count
    // is a single byte.
    if (o[0] != TFOM_OBJ_KIND || u16(o + 2) != objLen || objLen != 32 + 36 * r.objCount) return r;
    for (uint32_t i = 0; i < r.objCount; ++i) {
        const uint8_t* e = o + 32 + 36 * i;
        if (e[4] != 1 || u16(e + 10) != 28 || e[20] != 132 || e[21] != 16 || e[23] != 1) return r;
        // Type and state are single bytes in the record, so a state of 258 (0x102) comes back as
        // 2. The centre and the half width at 28 to 33 are two bytes each, in units of an eighth.
        r.objs.push_back({e[8], u32(e + 12), e[16], u16(e + 28), u16(e + 30), u16(e + 32)});
    }
    r.ok = true;
    return r;
}

class TfomEnv : public SceneEnv {
public:
    explicit TfomEnv(const std::string& pluginCfg, const std::string& scene = pacedScene())
        : SceneEnv(kTfom, tfomPd(), pluginCfg, scene) {
        auto reset =
            reinterpret_cast<void (*)()>(core.pluginSymbol(kTfom.pluginName, "KVTFOM_reset"));
        if (reset != nullptr) reset();
        jpeg = makeJpeg(64, 48);
        writeBase(jpeg);
    }
    // The file lands below root()/app, the directory that the "./alg/tfomCfg/..." paths sent by
    // the tests are resolved against.
    void writeBase(const std::vector<uint8_t>& bytes, const std::string& name = "base.jpg") {
        std::ofstream(root() + "/app/alg/tfomCfg/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    int base() { return send(kTagPcfg, pcfg(64, 48, "./alg/tfomCfg/base.jpg")); }
    // The usual bring-up. Enabling comes last: a frame that arrives before there is a base picture
    // is refused by the format check and does not reach the plug-in. A failed ASSERT ends only
    // this helper, so the calling test continues and meets the failure in its own next check.
    void start(const std::vector<TRule>& rules) {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(base(), 0);
        ASSERT_EQ(send(kTagIsetS, iset(rules)), 0);
        ASSERT_EQ(enable(1), 0);
    }
    // {seq, kind, rules, baseW, baseH, stride} per analysed frame.
    std::vector<std::array<uint32_t, 6>> frames(std::vector<uint64_t>* hashes = nullptr) {
        // The plug-in fills two parallel arrays of at most 4096 entries: six words per frame in
        // one, the hash of its base picture in the other. Record i starts at word 6 x i, and both
        // arrays are cut to the n it reports.
        auto fn = reinterpret_cast<int (*)(uint32_t*, uint64_t*, int)>(
            core.pluginSymbol(kTfom.pluginName, "KVTFOM_frames"));
        std::vector<uint32_t> rec(6 * 4096);
        std::vector<uint64_t> h(4096);
        const int n = fn(rec.data(), h.data(), 4096);
        std::vector<std::array<uint32_t, 6>> out;
        for (int i = 0; i < n; ++i) {
            std::array<uint32_t, 6> a;
            std::memcpy(a.data(), &rec[6 * i], sizeof a);
            out.push_back(a);
        }
        if (hashes != nullptr) hashes->assign(h.begin(), h.begin() + n);
        return out;
    }
    // As the tests read them: [0] frames handed to the plug-in, [1] frames it gave back, [2]
    // frames given back twice, [3] the most it held at one time.
    std::vector<uint64_t> tstats() {
        auto fn = reinterpret_cast<int (*)(uint64_t*)>(
            core.pluginSymbol(kTfom.pluginName, "KVTFOM_stats"));
        std::vector<uint64_t> s(5, 0);
        fn(s.data());
        return s;
    }
    // Polls every 20 ms, so the default allows 15000 / 20 = 750 tries. It answers whether at least
    // n frames were analysed since the reset, not n further ones; for those the caller adds the
    // present count, as refusedBodiesKeepTheOldRules does.
    bool waitFrames(size_t n, int ms = 15000) {
        for (int i = 0; i < ms / 20; ++i) {
            if (frames().size() >= n) return true;
            OSA_msleep(20);
        }
        return false;
    }
    // Blocks that arrive within ms; a block with alarm sections gives its kept frame back with
    // "SPCP", as the service does.
    std::vector<TfomBlock> run(int ms) {
        std::vector<TfomBlock> out;
        // Starts from the number of blocks already received, so the result holds only blocks that
        // arrive during this call.
        size_t seen = an.received();
        const uint64_t end = OSA_getTimeOfJiffies() + static_cast<uint64_t>(ms);
        while (OSA_getTimeOfJiffies() < end) {
            OSA_msleep(10);
            // The range is evaluated once per poll, so raising seen inside the loop does not
            // disturb the iteration; it sets where the next poll begins. Blocks arriving meanwhile
            // are picked up by that next poll.
            for (const Block& b : an.blocks(seen)) {
                ++seen;
                out.push_back(readTfom(b.bytes));
                spcpIfKept(out.back());
            }
        }
        return out;
    }
    void spcpIfKept(const TfomBlock& t) {
        // A block with the default status carries no alarm and so has no kept frame behind it.
        // Answering it would give back a frame that nobody holds.
        if (t.sects.empty() || t.sects[0].status == TFOM_DEFAULT_STATUS) return;
        SI_SPCP_BODY sp{{t.seq, 0}};
        an.post(SI_TAG_SPCP, &sp, sizeof sp);
    }
    // Called after destroy(), when nothing may be out any more. It compares both ends: frames the
    // scene source delivered against those released to it, and frames the plug-in took against
    // those it returned. A frame lost or doubled in between shows in one of the two.
    void expectAllBack() {
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        std::vector<uint64_t> s = tstats();
        EXPECT_EQ(s[0], s[1]) << "every frame handed in came back";
        EXPECT_EQ(s[2], 0u) << "none twice";
    }
    std::vector<uint8_t> jpeg;
};

TEST(Tfom_Rules, listsKindsAndAlternation) {
    struct Case {
        const char* name;
        std::vector<TRule> rules;
        uint32_t count;
        std::vector<uint32_t> kinds;  // of the first analysed frames, in order
        std::vector<uint32_t> listSizes;
    };
    std::vector<TRule> thirty, thirteen;
    // Ids run from 1, so the rules differ in id and the lists are cut by number, not because of
    // duplicates.
    for (uint8_t i = 0; i < 30; ++i) thirty.push_back({static_cast<uint8_t>(i + 1), 1});
    for (uint8_t i = 0; i < 13; ++i) thirteen.push_back({static_cast<uint8_t>(i + 1), 1});
    // Type 1 rules form the list analysed as kind 18 and type 2 rules the list for kind 19; a rule
    // of another type joins neither, so {4,2}, {5,2}, {6,3} gives a list of 2. With both lists
    // filled the frames take turns: 18 with rules 2 and 3, then 19 with rule 1, then 18 again.
    const Case kCases[] = {
        {"30 entries of type 1: the first 24 read, 12 kept",
         thirty,
         30,
         {18, 18, 18},
         {12, 12, 12}},
        {"13 type-1 rules: list A holds 12", thirteen, 13, {18, 18}, {12, 12}},
        {"only type 2: kind 19", {{4, 2}, {5, 2}, {6, 3}}, 3, {19, 19, 19}, {2, 2, 2}},
        {"both kinds alternate from 18",
         {{1, 2}, {2, 1}, {3, 1}},
         3,
         {18, 19, 18, 19},
         {2, 1, 2, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TfomEnv env("{}");
        env.start(c.rules);
        ASSERT_TRUE(env.waitFrames(c.kinds.size()));
        auto f = env.frames();
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(f[i][1], c.kinds[i]) << i;
            EXPECT_EQ(f[i][2], c.listSizes[i]) << i;
            // Only the step of ten is fixed, not where it starts: 3, 13, 23 passes as well as 10,
            // 20, 30.
            EXPECT_EQ(f[i][0] % 10, f[0][0] % 10) << "one frame in ten";
        }
        EXPECT_EQ(env.destroy(), 0);
        env.expectAllBack();
    }
}

TEST(Tfom_Rules, refusedBodiesKeepTheOldRules) {
    // The rule in force is of type 2 while the refused bodies carry type 1. If one of them were
    // taken over, even in part, kind 18 would appear among the frames.
    TfomEnv env("{}");
    env.start({{7, 2}});
    ASSERT_TRUE(env.waitFrames(1));
    std::vector<TRule> bad = {{1, 1, TFOM_REGION_POINTS + 1}};
    EXPECT_EQ(env.send(kTagIsetS, iset(bad)), -1);
    std::vector<uint8_t> shortBody = iset({{1, 1}, {2, 1}});
    shortBody.resize(4 + TFOM_ENTRY_BYTES);  // names two entries, holds one
    EXPECT_EQ(env.send(kTagIsetS, shortBody), -1);
    // Two bytes cannot even hold the count word, so this must be refused before the count is read.
    EXPECT_EQ(env.send(kTagIsetS, std::vector<uint8_t>(2, 0)), -1);
    EXPECT_EQ(env.send(kTagIsce, std::vector<uint8_t>(4, 0)), 0);
    EXPECT_EQ(env.send(IVF_TAG('X', 'Y', 'Z', 'W'), std::vector<uint8_t>(4, 0)), 0);
    // The count is taken after the refused bodies were sent, and two more frames are awaited, so
    // the check below covers frames analysed under whatever rules were left in place.
    const size_t before = env.frames().size();
    ASSERT_TRUE(env.waitFrames(before + 2));
    for (const auto& f : env.frames()) EXPECT_EQ(f[1], 19u);  // still the type-2 rule
    EXPECT_GE(env.log.count("at most 30"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// "SFMT" takes the new width and height and asks the service for the format again; a size of 0
// or a body without the two flag bytes is refused.
TEST(Tfom_Format, videoFormatIsTakenAndEmptySizesRefused) {
    TfomEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    // The body is built in full and then cut to len, so one helper makes both good and short
    // messages. Nine bytes carry the two sizes but stop before the second flag byte.
    auto sfmt = [&](uint32_t w, uint32_t h, size_t len = sizeof(TfomFormatBody)) {
        TfomFormatBody body{};
        body.width = w, body.height = h, body.flip = 1;
        std::vector<uint8_t> b(len, 0);
        std::memcpy(b.data(), &body, std::min(len, sizeof body));
        return env.send(kTagSfmtS, b);
    };
    EXPECT_EQ(sfmt(640, 360), 0);
    EXPECT_EQ(env.log.count("recv video format: width:640, height:360, flip:1, mirror:0."), 1);
    EXPECT_EQ(sfmt(0, 360), -1);
    EXPECT_EQ(sfmt(640, 0), -1);
    EXPECT_EQ(sfmt(640, 360, 9), -1);
    // Still 1 from the accepted size: the refusals happen before the format is announced in the
    // log.
    EXPECT_EQ(env.log.count("recv video format"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// The records of each kind's first rule carry the entry's bytes to the places the plug-in reads.
TEST(Tfom_Rules, ruleRecordsAsThePluginReadsThem) {
    TfomEnv env("{}");
    std::vector<uint8_t> body = iset({{9, 1, 5}, {4, 2, 3}});
    struct Entry {
        uint8_t id, kind, byte0, byte3;
        uint32_t w4, w8, points, word180;
    };
    // Every value differs between the two entries, and the bytes inside each word differ as well,
    // so a field taken from the wrong entry, the wrong offset or in the wrong byte order fails the
    // comparison.
    const Entry kEntries[] = {{9, 18, 0x21, 0x31, 0x11223344u, 0x55667788u, 5, 178},
                              {4, 19, 0x22, 0x32, 0x0a0b0c0du, 0x01020304u, 3, 185}};
    for (size_t i = 0; i < 2; ++i) {
        uint8_t* e = body.data() + 4 + i * TFOM_ENTRY_BYTES;
        e[0] = kEntries[i].byte0, e[3] = kEntries[i].byte3;
        std::memcpy(e + 4, &kEntries[i].w4, 4);
        std::memcpy(e + 8, &kEntries[i].w8, 4);
    }
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.base(), 0);
    ASSERT_EQ(env.send(kTagIsetS, body), 0);
    ASSERT_EQ(env.enable(1), 0);
    // With one rule of each type the kinds take turns, so two analysed frames are enough for the
    // plug-in to have seen both records.
    ASSERT_TRUE(env.waitFrames(2));
    auto ruleOf = reinterpret_cast<int (*)(uint32_t, uint8_t*, uint32_t)>(
        env.core.pluginSymbol(kTfom.pluginName, "KVTFOM_rule"));
    ASSERT_NE(ruleOf, nullptr);
    auto u32 = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    for (size_t i = 0; i < 2; ++i) {
        const Entry& c = kEntries[i];
        SCOPED_TRACE(c.kind);
        // The snapshot is three records in a row: 224 bytes of rule, 160 of region and 512 of
        // parameters, 896 in total. Each begins with its own size, which is checked below.
        std::vector<uint8_t> snap(224 + 160 + 512);
        ASSERT_EQ(ruleOf(c.kind, snap.data(), static_cast<uint32_t>(snap.size())), 0);
        const uint8_t* rule = snap.data();
        const uint8_t* region = rule + 224;
        const uint8_t* param = region + 160;
        const uint8_t* entry = body.data() + 4 + i * TFOM_ENTRY_BYTES;
        EXPECT_EQ(u32(rule + 0), 224u);
        EXPECT_EQ(u32(rule + 4), c.id);
        EXPECT_EQ(u32(rule + 8), 1u);
        EXPECT_EQ(u32(rule + 12), c.byte0);
        EXPECT_EQ(u32(rule + 24), 1u);
        EXPECT_EQ(u32(region + 0), 160u);
        // 124 bytes are the 4-byte point count and room for 30 points of 4 bytes. The unused
        // points are compared too, so they must arrive as the zeros that were sent.
        EXPECT_EQ(std::memcmp(region + 4, entry + 12, 124), 0) << "the region bytes as sent";
        EXPECT_EQ(u32(region + 4), c.points);
        const struct {
            uint32_t at, value;
        } kParam[] = {{0, 512}, {4, 0x10091u}, {8, c.id},        {12, c.byte0},
                      {16, 0},  {160, c.w4},   {164, c.w8},      {168, c.byte3},
                      {172, 8}, {176, 2},      {180, c.word180}, {184, 0}};
        for (const auto& w : kParam) EXPECT_EQ(u32(param + w.at), w.value) << "param at " << w.at;
        // The tail from 188 to 511 is 81 words that must be zero, so that nothing left over in
        // memory reaches the plug-in as a setting.
        for (uint32_t at = 188; at < 512; at += 4) EXPECT_EQ(u32(param + at), 0u) << at;
    }
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// The row driven by hand: "IVEN" runs and pauses the channel's feed (Delete pauses it once
// more), and a tag the module has no handler for answers 0.
TEST(Tfom_Frames, enableRunsAndPausesTheFeedAndAnUnknownTagAnswers0) {
    TfomEnv env("{}");
    DirectRow w(WKFL_tfomRow(), kTfom.scene);
    ASSERT_EQ(w.create(), 0);
    // a frame that reaches a disabled module goes straight back to the channel
    WKFL_FRAME_REC d{};
    d.frmSeq = 7, d.width = 64, d.height = 48, d.stride = 64, d.format = 3;
    w.process(&d);
    EXPECT_TRUE(w.released(7));
    EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
    EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
    // A new sequence number is needed here, since released(7) already holds from the first frame
    // and could not tell whether the second one went back.
    d.frmSeq = 8;
    w.process(&d);
    EXPECT_TRUE(w.released(8));
    EXPECT_EQ(w.config(IVF_TAG('X', 'Y', 'Z', 'W'), {1}), 0);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE, SI_CTRL_PAUSE}));
}

// Each failed step of the bring-up answers -1 with its line and leaves neither a handle nor an
// Init behind; a made module hands the plug-in the picture-source create fields, answers for
// its own objects only, and its delete ends the handle, undoes Init and pauses the feed.
TEST(Tfom_BringUp, aFailedStepUndoesWhatWasDoneAndDeleteEndsTheRest) {
    const struct {
        const char* cfg;
        const char* line;
    } kSteps[] = {
        {R"({"fail": {"SetCfgFile": -4}})", "ZVIVS_VDS_SetCfgFile fail, ret:-4"},
        {R"({"fail": {"Init": -5}})", "ZVIVS_VDS_Init fail, ret:-5"},
        {R"({"fail": {"GetCap": -6}})", "ZVIVS_VDS_GetCap fail, ret:-6"},
        {R"({"fail": {"CreateHandle": -7}})", "ZVIVS_VDS_CreateHandle fail, ret:-7"},
        {R"({"omitSlots": ["ProcessMultiData"]})", "options func is NULL"},
        {R"({"fail": {"UpdateAlgorithmInfo/0x2000": -8}})",
         "UpdateAlgorithmInfo[init] fail, ret:-8"},
    };
    auto kit = [](TfomEnv& env) {
        auto fn = reinterpret_cast<int (*)(uint64_t*)>(
            env.core.pluginSymbol(kTfom.pluginName, "KVALG_stats"));
        std::vector<uint64_t> s(7, 0);
        if (fn != nullptr) fn(s.data());
        return s;  // [5] live handles, [6] Init not undone
    };
    for (const auto& c : kSteps) {
        TfomEnv env(c.cfg);
        // A fresh environment and row for each step, so that the counters show what this one
        // failed create left behind.
        DirectRow w(WKFL_tfomRow(), kTfom.scene);
        EXPECT_EQ(w.create(), -1) << c.line;
        EXPECT_EQ(w.h, nullptr) << c.line;
        EXPECT_GE(env.log.count(c.line), 1) << c.line;
        const std::vector<uint64_t> s = kit(env);
        EXPECT_EQ(s[5], 0u) << c.line;
        EXPECT_EQ(s[6], 0u) << c.line;
    }
    TfomEnv env("{}");
    DirectRow w(WKFL_tfomRow(), kTfom.scene);
    SubIliParam p{};
    p.srvId = p.sceneType = kTfom.scene;
    p.OpSetFormat = [](SI_SERVICE*, const SI_FORMAT_REQ*) { return 0; };
    EXPECT_EQ(WKFL_tfomRow()->OpCreate(&p, nullptr), -1);
    EXPECT_EQ(WKFL_tfomRow()->OpCreate(nullptr, &w.h), -1);
    // The refusal comes from the service side instead of the plug-in. By then Init was done, so
    // its counter must be back at 0 just as after a plug-in failure.
    w.refuseFormats(-3);
    EXPECT_EQ(w.create(), -1) << "the default format refused";
    EXPECT_EQ(w.h, nullptr);
    EXPECT_EQ(kit(env)[6], 0u);
    w.refuseFormats(0);
    ASSERT_EQ(w.create(), 0);
    // The counters do rise for a module that lives. This gives the zeros checked after the failed
    // steps their meaning.
    EXPECT_EQ(kit(env)[5], 1u);
    EXPECT_EQ(kit(env)[6], 1u);
    zvivs_caps_t caps{};
    auto lastCaps = reinterpret_cast<int (*)(void*, int)>(
        env.core.pluginSymbol(kTfom.pluginName, "KVALG_lastCaps"));
    ASSERT_NE(lastCaps, nullptr);
    lastCaps(&caps, sizeof caps);
    EXPECT_EQ(caps.source_mode, ZVIVS_SOURCE_PICTURE);
    EXPECT_EQ(caps.create_word, 2);
    EXPECT_EQ(w.formats().size(), 2u) << "the refused one and the taken one";
    // Zero bytes cannot match the module's magic word, so Delete must refuse the block. It is at
    // least as large as a real frame so that whatever Delete reads before refusing stays inside
    // the array.
    alignas(8) uint32_t foreign[1024] = {};
    static_assert(sizeof(foreign) >= sizeof(WKFL_FRAME), "a foreign block as large as a frame");
    EXPECT_EQ(WKFL_tfomRow()->OpDelete(nullptr), -1);
    EXPECT_EQ(WKFL_tfomRow()->OpDelete(foreign), -1);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(kit(env)[5], 0u) << "the handle destroyed";
    EXPECT_EQ(kit(env)[6], 0u) << "Init undone";
    // The module was not enabled, so the one pause is the one Delete sends. The refused create on
    // the same row added none.
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_PAUSE}));
    // The console went with the module: a second one on the channel registers it again.
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(env.log.count("IVF_debugRegister"), 0);
    EXPECT_EQ(w.remove(), 0);
    EXPECT_EQ(env.debugLine("tfom", "help"), -1) << "no console left for a deleted module";
}

TEST(Tfom_Frames, disabledOrWithoutPictureNothingReachesThePlugin) {
    TfomEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, iset({{1, 1}})), 0);
    // An event that must not happen cannot be waited for, so a fixed time is given in which frames
    // would have reached the plug-in.
    OSA_msleep(300);  // not enabled yet
    EXPECT_EQ(env.tstats()[0], 0u);
    ASSERT_EQ(env.enable(1), 0);  // enabled, but no base picture: the format check refuses
    waitUntil([&] { return env.log.count("img format:0 wrong") > 0; });
    EXPECT_GE(env.log.count("img format:0 wrong"), 1);
    EXPECT_EQ(env.tstats()[0], 0u);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

TEST(Tfom_Picture, baseFileChecksAndTheDecodedPicture) {
    TfomEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    // sizes and paths refused before anything is allocated or read
    EXPECT_EQ(env.send(kTagPcfg, pcfg(0, 48, "./alg/tfomCfg/base.jpg")), -1);
    EXPECT_EQ(env.send(kTagPcfg, pcfg(8193, 48, "./alg/tfomCfg/base.jpg")), -1);
    EXPECT_EQ(env.send(kTagPcfg, pcfg(64, 48, std::string(TFOM_PCFG_PATH, 'a'))), -1);
    EXPECT_EQ(env.send(kTagPcfg, std::vector<uint8_t>(100, 0)), -1);
    EXPECT_EQ(env.send(kTagPcfg, pcfg(64, 48, "./alg/tfomCfg/missing.jpg")), -1);
    EXPECT_GE(env.log.count("OSA_fileOpen fail"), 1);
    // 4 MiB exactly is read; one byte more is refused
    std::vector<uint8_t> big = env.jpeg;
    // A valid picture padded with zeros to the exact limit. Only the reading is checked, through
    // the log, so the answer of the send below is not looked at.
    big.resize(TFOM_FILE_MAX, 0);
    env.writeBase(big, "big.jpg");
    env.log.clear();
    env.send(kTagPcfg, pcfg(64, 48, "./alg/tfomCfg/big.jpg"));
    EXPECT_EQ(env.log.count("read image file success"), 1);
    big.push_back(0);
    env.writeBase(big, "big1.jpg");
    EXPECT_EQ(env.send(kTagPcfg, pcfg(64, 48, "./alg/tfomCfg/big1.jpg")), -1);
    EXPECT_EQ(env.log.count("origin buffer size is too small"), 1);
    // the real picture: decoded into the block as the program's decoder does
    env.log.clear();
    ASSERT_EQ(env.base(), 0);
    // An earlier request for 64 x 48 already made the decoder, and one of the same size is reused.
    // The size in the request decides, not the file.
    EXPECT_EQ(env.log.count("Jpeg decoder created successfully"), 0);  // same size: kept
    ASSERT_EQ(env.send(kTagIsetS, iset({{1, 1}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    ASSERT_TRUE(env.waitFrames(1));
    std::vector<uint64_t> hashes;
    auto f = env.frames(&hashes);
    // The expected picture is made here by a second decoder working on the same JPEG bytes. Size,
    // stride and luma must agree with what the plug-in was handed, so the test needs no stored
    // reference picture.
    COMMON_DEC_HANDLE dec = nullptr;
    COMMON_DEC_CREATE_PARAM cp{};
    cp.maxWidth = 8192, cp.maxHeight = 8192, cp.layout = COMMON_DEC_LAYOUT_NV12;
    ASSERT_EQ(COMMON_decCreate(&dec, &cp), 0);
    // NV12 takes one and a half bytes per pixel: 64 x 48 x 3 / 2 = 4608.
    std::vector<uint8_t> out(64 * 48 * 3 / 2);
    COMMON_DEC_REQ req{};
    req.jpeg = env.jpeg.data(), req.jpegLen = static_cast<uint32_t>(env.jpeg.size());
    req.out = out.data(), req.outSize = static_cast<uint32_t>(out.size()), req.evenSize = 1;
    ASSERT_EQ(COMMON_decProcess(dec, &req), 0);
    COMMON_decDelete(dec);
    EXPECT_EQ(f[0][3], req.width);
    EXPECT_EQ(f[0][4], req.height);
    EXPECT_EQ(f[0][5], req.stride);
    EXPECT_EQ(hashes[0], lumaHash(out.data(), req.width, req.height, req.stride));
    // a new size makes a new decoder
    env.log.clear();
    // The file is still the 64 x 48 one. Only the exchange of the decoder is checked here, one
    // taken down and one made, so the answer is ignored.
    env.send(kTagPcfg, pcfg(128, 96, "./alg/tfomCfg/base.jpg"));
    EXPECT_EQ(env.log.count("Jpeg decoder deInit successfully"), 1);
    EXPECT_EQ(env.log.count("Jpeg decoder created successfully"), 1);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

std::string alarmScript() {
    // frame 1: two alarm items of rule 1 (one section), rule 2 with 40 objects (32 kept), an
    // unknown rule and a null rule (skipped), 150 objects (100 kept), an alarm claiming 40 objects
    std::string objs40;
    // Forty objects with ids 100 to 139. Rule 2 gets them in four alarms because one alarm
    // contributes at most ten; a single alarm could not bring the section to its limit of 32.
    for (int i = 0; i < 40; ++i)
        objs40 += std::string(i ? "," : "") + R"({"id": )" + std::to_string(100 + i) +
                  R"(, "type": 4, "rect": [10, 20, 30, 40]})";
    return R"({"script": [{"from": 1, "to": 35, "many": 150, "objects": [{"id": 9, "type": 3, "state": 258, "rect": [100, 200, 300, 600]}],
      "alarms": [{"rule": 1, "objects": [{"id": 5, "type": 2, "rect": [1, 2, 3, 4]}]},
                 {"rule": 1, "objects": [{"id": 6, "type": 2, "rect": [5, 6, 7, 8]}]},
                 {"rule": 2, "repeat": 4, "objects": [)" +
           objs40 + R"(]},
                 {"rule": 99, "objects": [{"id": 7}]},
                 {"rule": 1, "nullRule": true},
                 {"rule": 1, "objNr": 40, "objects": [{"id": 8, "type": 2}]}]}]})";
}

TEST(Tfom_Results, sectionsObjectsAndTheDefaultSection) {
    // One frame in ten of the 80 is analysed, about eight in all. The script raises alarms up to
    // frame 35, so blocks with alarms and blocks without both occur in one run.
    TfomEnv env(alarmScript(), R"({"paced": false, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 6, "background": 60, "frames": 80,
     "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 2, "vy": 0, "luma": 240}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.base(), 0);
    ASSERT_EQ(env.send(kTagIsetS, iset({{1, 1}, {2, 2}})), 0);
    ASSERT_EQ(env.enable(1), 0);
    std::vector<TfomBlock> blocks = env.run(2500);
    ASSERT_GE(blocks.size(), 4u);
    const TfomBlock* alarm = nullptr;
    const TfomBlock* other = nullptr;
    for (const TfomBlock& b : blocks) {
        ASSERT_TRUE(b.ok);
        // The first block of each sort is kept by address, which stays valid because blocks is not
        // changed after this.
        if (b.seq <= 35 && alarm == nullptr) alarm = &b;
        if (b.seq > 35 && other == nullptr) other = &b;
    }
    ASSERT_NE(alarm, nullptr);
    ASSERT_EQ(alarm->sects.size(), 2u);
    EXPECT_EQ(alarm->time, 0u);
    const Sect& s1 = alarm->sects[0];
    EXPECT_EQ(s1.id, 1u);
    EXPECT_EQ(s1.type, 1u);
    EXPECT_EQ(s1.status, 1u);
    ASSERT_EQ(s1.objs.size(), 3u);  // 5, 6 and the 8 of the alarm that claimed 40
    EXPECT_EQ(s1.objs[0], (std::array<int32_t, 6>{5, 2, 1, 2, 3, 4}));
    EXPECT_EQ(s1.objs[2][0], 8);
    const Sect& s2 = alarm->sects[1];
    EXPECT_EQ(s2.id, 2u);
    EXPECT_EQ(s2.type, 2u);
    EXPECT_EQ(s2.objs.size(), TFOM_SECTION_OBJS);  // 4 x 10 offered (10 per alarm), 32 kept
    EXPECT_EQ(alarm->objCount, TFOM_OBJS_MAX);
    // object 9: centre (200, 400), half size (100, 200), each x 8; state's low byte
    EXPECT_EQ(alarm->objs[0], (std::array<uint32_t, 6>{3, 9, 2, 1600, 3200, 800}));
    EXPECT_GE(env.log.count("can't find rule, ruleId:99"), 1);
    EXPECT_GE(env.log.count("is null"), 1);
    EXPECT_GE(env.log.count("objnum over limit"), 1);
    EXPECT_GE(env.log.count("Send Snap, frmSeq:" + std::to_string(alarm->seq)), 1);
    // frames without alarms: one default section of the first rule, status 7, with the time
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->sects.size(), 1u);
    EXPECT_EQ(other->sects[0].id, 1u);
    EXPECT_EQ(other->sects[0].type, 1u);
    EXPECT_EQ(other->sects[0].status, TFOM_DEFAULT_STATUS);
    EXPECT_NE(other->time, 0u);
    EXPECT_EQ(other->objCount, 0u);
    EXPECT_EQ(env.an.bufSize(), TFOM_RESULT_SIZE + 40);
    EXPECT_EQ(env.destroy(), 0);
    env.expectAllBack();
}

// The whole result data of one plug-in result, byte for byte: alarm sections (one rule alarmed
// twice, an alarm without its rule, a null object), the frame objects with negative corners, and
// the default section of a result without alarms.
TEST(Tfom_Results, convertedDataKeepsItsBytes) {
    // Copies a value with the width of its own type, so the type of the argument decides how many
    // bytes are written: 700u + i writes four, a const void* writes a whole pointer. That is why
    // pointers are cast and numbers carry the u suffix.
    auto put = [](uint8_t* p, auto v) { std::memcpy(p, &v, sizeof v); };
    // The result data holds raw pointers into these vectors, so they must outlive the conversions
    // and must not be resized once the pointers are set.
    std::vector<uint8_t> objs(5 * ZVIVS_TFOM_OBJ_BYTES), rules(3 * ZVIVS_TFOM_RULE_BYTES);
    std::vector<uint8_t> alarms(4 * ZVIVS_TFOM_ALARM_BYTES);
    alignas(8) uint8_t data[ZVIVS_TFOM_RES_BYTES] = {};
    for (uint32_t i = 0; i < 5; ++i) {
        uint8_t* o = &objs[i * ZVIVS_TFOM_OBJ_BYTES];
        put(o + 4, 700u + i);
        const int16_t r[4] = {static_cast<int16_t>(-30 + 50 * int(i)), 20,
                              static_cast<int16_t>(60 + 70 * int(i)), 400};
        std::memcpy(o + 8, r, 8);
        put(o + 16, 3u + i);
        put(o + 20, 0x102u + i);
    }
    for (uint32_t r = 0; r < 3; ++r)
        put(&rules[r * ZVIVS_TFOM_RULE_BYTES + 4], r == 2 ? 99u : r + 1);
    const uint32_t alarmRule[4] = {0, 1, 0, 2};  // rule 1, 2, 1, 99 (unknown)
    for (uint32_t a = 0; a < 4; ++a) {
        uint8_t* al = &alarms[a * ZVIVS_TFOM_ALARM_BYTES];
        put(al + ZVIVS_TFOM_ALARM_OBJ_NR, 3u);
        // Alarm a names objects a, a + 1 and a + 2, wrapping after the fifth: alarm 3 has objects
        // 3, 4 and 0. The middle object of alarm 1 is null and has to be skipped.
        for (uint32_t k = 0; k < 3; ++k)
            put(al + ZVIVS_TFOM_ALARM_OBJS + 8 * k,
                static_cast<const void*>(
                    a == 1 && k == 1 ? nullptr : &objs[((a + k) % 5) * ZVIVS_TFOM_OBJ_BYTES]));
        put(al + ZVIVS_TFOM_ALARM_RULE,
            static_cast<const void*>(&rules[alarmRule[a] * ZVIVS_TFOM_RULE_BYTES]));
    }
    put(data + ZVIVS_TFOM_RES_ALARM_NR, 4u);
    put(data + ZVIVS_TFOM_RES_ALARMS, static_cast<const void*>(alarms.data()));
    put(data + ZVIVS_TFOM_RES_OBJ_NR, 5u);
    put(data + ZVIVS_TFOM_RES_OBJS, static_cast<const void*>(objs.data()));
    // Stands in for the rule lookup: -1 means that no such rule exists, which is what keeps the
    // alarm of rule 99 from opening a section.
    auto typeOf = [](void*, uint32_t id) { return id == 1 ? 1 : id == 2 ? 2 : -1; };
    // Filled with 0xee so that a byte the conversion leaves unwritten shows up in the digest.
    // Before the second conversion the buffer is filled again, because otherwise bytes of the
    // first result could hide such a gap.
    std::vector<uint8_t> out(TFOM_RESULT_SIZE, 0xee);
    uint32_t opened = 0;
    uint32_t n = WKFL_tfomConvert(data, 41, 1234, typeOf, nullptr, 1, 1, out.data(), &opened);
    // Four alarms open two sections: the first and third share the one of rule 1, the second opens
    // that of rule 2, and the fourth has an unknown rule.
    EXPECT_EQ(opened, 2u);
    ASSERT_EQ(n,
              TFOM_HEAD_BYTES + 2 * TFOM_SECTION_BYTES + TFOM_OBJ_HEAD_BYTES + 5 * TFOM_OBJ_BYTES);
    const uint64_t alarmed = digest(out.data(), n);
    // Only the count goes to 0; the alarm pointer stays set. The conversion must go by the count
    // and write the single default section.
    put(data + ZVIVS_TFOM_RES_ALARM_NR, 0u);
    std::fill(out.begin(), out.end(), 0xee);
    n = WKFL_tfomConvert(data, 42, 1234, typeOf, nullptr, 5, 2, out.data(), &opened);
    ASSERT_EQ(n, TFOM_HEAD_BYTES + TFOM_SECTION_BYTES + TFOM_OBJ_HEAD_BYTES + 5 * TFOM_OBJ_BYTES);
    EXPECT_EQ(alarmed, 0x875d6bf4dce4f51aull);
    EXPECT_EQ(digest(out.data(), n), 0x6d7618d633cf1ef0ull);
    // An odd width and height: the centre and the half sizes are cut toward zero before the x 8.
    const int16_t odd[4] = {-30, 20, 61, 403};
    // Changes object 0 in place. The result data points into this vector, so the next conversion
    // sees the new corners without further setup.
    std::memcpy(&objs[0] + 8, odd, 8);
    n = WKFL_tfomConvert(data, 43, 1234, typeOf, nullptr, 5, 2, out.data(), &opened);
    ASSERT_EQ(n, TFOM_HEAD_BYTES + TFOM_SECTION_BYTES + TFOM_OBJ_HEAD_BYTES + 5 * TFOM_OBJ_BYTES);
    // The box starts 28 bytes into the first object record, the same place readTfom takes the
    // centre from: centre x, centre y, half width, half height.
    const uint8_t* box =
        out.data() + TFOM_HEAD_BYTES + TFOM_SECTION_BYTES + TFOM_OBJ_HEAD_BYTES + 28;
    uint16_t v[4] = {};
    std::memcpy(v, box, sizeof v);
    // The order of cutting and scaling shows here: 31 / 2 is cut to 15 and gives 120, whereas
    // scaling first would give 31 x 8 / 2 = 124.
    EXPECT_EQ(v[0], 15 * 8);   // (-30 + 61) / 2
    EXPECT_EQ(v[1], 211 * 8);  // (20 + 403) / 2
    EXPECT_EQ(v[2], 45 * 8);   // (61 + 30) / 2
    EXPECT_EQ(v[3], 191 * 8);  // (403 - 20) / 2
}

TEST(Tfom_Console, printAlgAndHelp) {
    TfomEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.debugLine("tfom", "print alginout 1"), 0);
    EXPECT_EQ(env.log.count("print alginout:1"), 1);
    EXPECT_EQ(env.debugLine("tfom", "alg help"), 0);
    EXPECT_EQ(env.debugLine("tfom", "algParam DebugApp"), 0);
    env.log.clear();
    // An unknown command is not an error for the console: it prints the help and still answers 0.
    EXPECT_EQ(env.debugLine("tfom", "what"), 0);
    EXPECT_EQ(env.log.count("help info:"), 1);
    // Help lines are filled with blanks to 72 columns. This text has 40 characters, so 32 blanks
    // are expected after it.
    const std::string pad(72 - std::strlen("print    [cost]: [0/1] : print alg cost."), ' ');
    EXPECT_EQ(env.log.count("print    [cost]: [0/1] : print alg cost." + pad), 1);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Tfom_Frames, twentyThousandFramesHeldAtRandomComeBackOnce) {
    const char* scene = burstScene();
    TfomEnv env(R"({"hold": {"max": 20, "seed": 5}})", scene);
    env.an.keep(4);
    env.start({{1, 1}, {2, 2}});
    ASSERT_GE(deliverFrames(20000), 20000u);
    ZVOP_SCENE_STATS mid{};
    ZVOP_SCENE_stats(0, &mid);
    // Frames that find every slot taken go straight back: only the twelve in the plug-in's hands
    // and the one in process are out.
    EXPECT_LE(mid.delivered - mid.released, 13u);
    // Destroyed while frames are still arriving and the plug-in holds some, so teardown itself has
    // to bring those back before the counts can agree.
    EXPECT_EQ(env.destroy(), 0);  // mid-burst
    env.expectAllBack();
    std::vector<uint64_t> s = env.tstats();
    // One frame in ten goes on; with every frame slot held the others go straight back. How many
    // reach the plug-in depends on how busy the machine is, so only the bound is exact.
    EXPECT_GT(s[0], 20u);
    // 20000 frames at one in ten are 2000; the one more allows for where the count of ten happens
    // to start.
    EXPECT_LE(s[0], 2000u + 1u);
    // Proves that the slots did run out during the burst, so the path that sends a frame straight
    // back was really taken and the balance above covers it.
    EXPECT_GT(env.log.count("get yuv buffer fail"), 0);
    EXPECT_GT(s[3], 3u) << "the plug-in did hold frames";
    EXPECT_LE(s[3], 12u) << "at most the twelve frame slots";
    EXPECT_EQ(env.an.bad(), 0);
}

}  // namespace
}  // namespace wkfltest
