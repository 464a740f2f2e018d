// The stereo people-counting service on the real core with a scripted counter workflow: command
// checks as tables, result sections into packets, and the camera height and angle read back.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/anls/SceneRecords.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/pc_service.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/workflows/workflow_pc.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::CalibrateAreaStruct;
using Zorvan::Intelli::ModuleStruct;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// A result section: head, events {rule id, objects}, raw data at the end.
std::vector<uint8_t> result(const std::vector<std::pair<uint8_t, uint32_t>>& events, uint32_t raw,
                            uint32_t flags = 0, float angle = 0.0f) {
    std::vector<uint8_t> s(sizeof(PcResultHead), 0);
    uint32_t id = 1;
    for (auto& e : events) {
        PcEventHead h{e.first, 142, {}, e.second, 5, 6};
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        s.insert(s.end(), hb, hb + sizeof h);
        for (uint32_t k = 0; k < e.second; ++k) {
            PcObject o{};
            o.id = id++;
            o.action = k == 0 ? 0 : 3;  // the first object of every event did nothing
            o.value = 70;
            o.box[0] = 10, o.box[1] = 20, o.box[2] = 31, o.box[3] = 41;
            const auto* ob = reinterpret_cast<const uint8_t*>(&o);
            s.insert(s.end(), ob, ob + sizeof o);
        }
    }
    s.insert(s.end(), raw, 0x7e);
    auto* h = reinterpret_cast<PcResultHead*>(s.data());
    h->dataLen = static_cast<uint32_t>(s.size());
    h->rawLen = raw;
    h->frameSeq = 321;
    h->eventNum = static_cast<uint32_t>(events.size());
    h->flags = flags;
    h->camHeight = 300;
    h->camAngle = angle;
    return s;
}

class Anls_Pc : public AnlsCore {
protected:
    VideoAnalyser* startPc() {
        configure(R"({"supportScene": ["videoAnalyseSceneNumberStat"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneNumberStat", "service": "Pc", "cost": [1]}]}]})");
        startServices({2});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(11);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    int feed(VideoAnalyser* a, const std::vector<uint8_t>& section) {
        return feedBlock(a, makeBlock({{0, section}}));
    }
    int feedBlock(VideoAnalyser* a, const std::vector<uint8_t>& blk) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        std::vector<uint8_t> b(8 + blk.size());
        uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
        std::memcpy(b.data(), head, 8);
        std::memcpy(b.data() + 8, blk.data(), blk.size());
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
};

TEST_F(Anls_Pc, calibrationAndRules) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    struct Case {
        uint8_t method;
        std::vector<AlgPoint> pts;
        int rc;
        const char* log;
    } cases[] = {
        {5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, -1, "Five point caliberate need five points"},
        {0, {{1025, 10}, {2, 2}}, -1, "cali param error! point num 0, xy[1025, 10]"},
        {3, {{1, 1}}, -1, "methodSubType error(3)"},
        {0, {{100, 200}, {300, 400}}, 0, nullptr}};
    for (const Case& c : cases) {
        CalibrateAreaStruct cal{};
        cal.subType = c.method;  // the calibration method; byte 1 (the type) stays 0
        cal.pointNumber = static_cast<uint32_t>(c.pts.size());
        std::vector<AlgPoint> pts = c.pts;
        cal.points = pts.data();
        cal.valid = 1;
        EXPECT_EQ(a->setCalibrateArea(a, 1, &cal), c.rc);
        if (c.log != nullptr) {
            EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        }
    }
    ASSERT_TRUE(wf().waitCommand(T('S', 'C', 'A', 'L'), 1));
    auto scal = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(scal.size(), 1u);
    EXPECT_EQ(at<uint32_t>(scal[0].body, 8), 2u);
    EXPECT_EQ(at<int16_t>(scal[0].body, 12 + 6), 400);

    // A type-169 rule without detect region gets the full frame; masks follow.
    std::vector<uint8_t> r(512, 0);
    r[0] = 3;
    r[1] = 1;
    r[2] = 169;
    int32_t tri[6] = {1, 1, 50, 1, 50, 50};
    uint8_t masks[16] = {};
    anls::writeAt<uint32_t>(masks, 0, 3);
    const void* tp = tri;
    std::memcpy(masks + 8, &tp, 8);
    const void* mp = masks;
    std::memcpy(&r[64], &mp, 8);
    r[72] = 1;
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 1292u);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(at<uint32_t>(b, 4), 3u);
    EXPECT_EQ(at<int32_t>(b, 8 + 8), 50);
    EXPECT_EQ(at<uint32_t>(b, 980), 4u);
    EXPECT_EQ(at<int32_t>(b, 984 + 8 * 2), 1024);
    EXPECT_EQ(at<uint32_t>(b, 1224), 1u);
    r[72] = 5;
    EXPECT_EQ(a->setRuleConfig(a, 1, r.data()), -1);  // more masks than the rule holds
    const char* words[] = {"debug", "print", "1"};
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(s->console(s, 3, const_cast<char**>(words)), 0);
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('G', 'N', 'R', 'L'))[0].body, 0), 3u);
}

// Every field a command takes from its record, each with a value of its own.
TEST_F(Anls_Pc, everyCommandFieldReachesItsBody) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    auto nth = [&](uint32_t tag, size_t n) {
        EXPECT_TRUE(wf().waitCommand(tag, n));
        auto all = wf().commands(tag);
        return all.size() < n ? std::vector<uint8_t>() : all[n - 1].body;
    };
    // Scene: the camera type, height and angle.
    auto sc = scene(11);
    anls::writeAt<uint32_t>(sc.data(), 52, 3);
    anls::writeAt<uint32_t>(sc.data(), 40, 250);
    anls::writeAt<float>(sc.data(), 44, 0.75f);
    ASSERT_EQ(s->setScene(s, sc.data()), 0);
    auto isce = nth(T('I', 'S', 'C', 'E'), 2);
    ASSERT_EQ(isce.size(), 12u);
    EXPECT_EQ(at<uint32_t>(isce, 0), 3u);
    EXPECT_EQ(at<uint32_t>(isce, 4), 250u);
    EXPECT_FLOAT_EQ(at<float>(isce, 8), 0.75f);
    EXPECT_EQ(s->setScene(s, nullptr), -1);

    // Module: byte 1 and the head limits of a size filter marked by bit 19.
    uint8_t filter[16] = {};
    anls::writeAt<uint32_t>(filter, 0, 0x80000u | 0x3u);
    anls::writeAt<uint32_t>(filter, 4, 40);
    anls::writeAt<uint32_t>(filter, 8, 180);
    ModuleStruct m{};
    m.sensitivity = 9;  // byte 1
    m.type = 4;
    m.sizeFilterRecord = reinterpret_cast<Zorvan::Intelli::AlgSizeFilter*>(filter);
    ASSERT_EQ(s->setModuleConfig(s, 1, &m), 0);
    auto iscn = nth(T('I', 'S', 'C', 'N'), 1);
    ASSERT_EQ(iscn.size(), 12u);
    EXPECT_EQ(std::vector<uint32_t>(
                  {at<uint32_t>(iscn, 0), at<uint32_t>(iscn, 4), at<uint32_t>(iscn, 8)}),
              (std::vector<uint32_t>{9, 40, 180}));
    anls::writeAt<uint32_t>(filter, 0, 0x3u);  // not marked
    ASSERT_EQ(s->setModuleConfig(s, 1, &m), 0);
    iscn = nth(T('I', 'S', 'C', 'N'), 2);
    EXPECT_EQ(at<uint32_t>(iscn, 4), 0u);
    EXPECT_EQ(at<uint32_t>(iscn, 8), 0u);
    EXPECT_EQ(m_log.count("set_module_config, sizeFilter error!\n"), 1);
    EXPECT_EQ(s->setModuleConfig(s, 0, &m), -1);

    // Calibration: a disabled area is skipped whatever it holds, a five-point area is sent, an
    // area of another type is skipped; a point below 1025 on both axes is accepted.
    std::vector<AlgPoint> five = {{1, 2}, {3, 4}, {5, 6}, {1024, 1024}, {9, 10}};
    std::vector<AlgPoint> bad = {{1, 1}};
    CalibrateAreaStruct cal[3] = {};
    cal[0].subType = 5, cal[0].pointNumber = 1, cal[0].points = bad.data(), cal[0].valid = 0;
    cal[1].subType = 5, cal[1].pointNumber = 5, cal[1].points = five.data(), cal[1].valid = 1;
    cal[2] = cal[1];
    cal[2].method = 1;  // byte 1: the calibration type
    ASSERT_EQ(s->setCalibrateArea(s, 3, cal), 0);
    auto scal = nth(T('S', 'C', 'A', 'L'), 1);
    ASSERT_EQ(scal.size(), 132u);
    EXPECT_EQ(at<uint32_t>(scal, 0), 1u);
    EXPECT_EQ(at<uint32_t>(scal, 4), 5u);
    EXPECT_EQ(at<uint32_t>(scal, 8), 5u);
    EXPECT_EQ(at<int16_t>(scal, 12 + 4 * 3), 1024);
    EXPECT_EQ(at<int16_t>(scal, 12 + 4 * 4 + 2), 10);
    EXPECT_EQ(m_log.count("caliType is error! 1 \n"), 1);
    EXPECT_EQ(s->setCalibrateArea(s, 1, &cal[2]), -1);  // nothing posted
    EXPECT_EQ(s->setCalibrateArea(s, 0, cal), -1);
    EXPECT_EQ(m_log.count("wrong parameter: count: 0"), 1);
    EXPECT_EQ(s->release(nullptr), -1);
    five[3] = AlgPoint{10, 1025};
    EXPECT_EQ(s->setCalibrateArea(s, 1, &cal[1]), -1);
    EXPECT_EQ(m_log.count("cali param error! point num 3, xy[10, 1025]"), 1);

    // Rules, 512 bytes each: types 14, 142, 29, 169 and one other.
    int32_t tri[3][2] = {{1, 2}, {30, 4}, {50, 60}};
    int32_t quad[4][2] = {{7, 8}, {70, 8}, {70, 80}, {7, 80}};
    uint8_t maskList[32] = {};
    anls::writeAt<uint32_t>(maskList, 0, 3);
    anls::writeAt<const void*>(maskList, 8, tri);
    anls::writeAt<uint32_t>(maskList, 16, 4);
    anls::writeAt<const void*>(maskList, 24, quad);
    std::vector<uint8_t> rules(512 * 5, 0);
    const uint8_t types[5] = {14, 142, 29, 169, 7};
    for (int i = 0; i < 5; ++i) {
        uint8_t* r = &rules[512 * i];
        r[0] = static_cast<uint8_t>(20 + i);
        r[1] = static_cast<uint8_t>(i % 2);
        r[2] = types[i];
        anls::writeAt<uint32_t>(r, 32, 3);
        anls::writeAt<const void*>(r, 40, tri);
    }
    for (int k = 0; k < 4; ++k) anls::writeAt<uint32_t>(&rules[80], 4 * k, 100 + k);
    anls::writeAt<uint32_t>(&rules[512 * 2], 32, 0);  // type 29 reads its own fields
    anls::writeAt<uint32_t>(&rules[512 * 2], 56, 4);
    anls::writeAt<const void*>(&rules[512 * 2], 64, quad);
    anls::writeAt<const void*>(&rules[512 * 3], 64, maskList);
    rules[512 * 3 + 72] = 2;
    ASSERT_EQ(s->setRuleConfig(s, 5, rules.data()), 0);
    for (int i = 0; i < 5; ++i) {
        auto b = nth(T('I', 'S', 'E', 'T'), i + 1);
        ASSERT_EQ(b.size(), 1292u);
        EXPECT_EQ(b[0], 20 + i) << i;
        EXPECT_EQ(b[1], types[i]) << i;
        EXPECT_EQ(at<uint32_t>(b, 1224), static_cast<uint32_t>(i % 2)) << i;
        const uint32_t points = i == 2 ? 4 : i == 4 ? 0 : 3;
        EXPECT_EQ(at<uint32_t>(b, 980), points) << i;
        if (points != 0) {
            EXPECT_EQ(at<int32_t>(b, 984 + 8 * 2 + 4), i == 2 ? 80 : 60) << i;
        }
        EXPECT_EQ(at<uint32_t>(b, 1228), i == 0 ? 100u : 0u) << i;
        EXPECT_EQ(at<uint32_t>(b, 1240), i == 0 ? 103u : 0u) << i;
        EXPECT_EQ(b[2], i == 3 ? 2 : 0) << i;
    }
    auto masks = nth(T('I', 'S', 'E', 'T'), 4);
    EXPECT_EQ(at<uint32_t>(masks, 4), 3u);
    EXPECT_EQ(at<uint32_t>(masks, 4 + 244), 4u);
    EXPECT_EQ(at<int32_t>(masks, 8 + 244 + 8 * 3 + 4), 80);
    // A region of 31 or 2 points, a mask of 2: the call ends there with -1, the rules after the
    // refused one are not sent.
    const struct {
        size_t rule, at;
        uint32_t points;
        const char* log;
    } refusals[] = {{1, 32, 31, "detectRegion config error! pointNumber is 31\n"},
                    {1, 32, 2, "detectRegion config error! pointNumber is 2\n"},
                    {3, 64, 2, "maskRegion config error! pointNumber is 2\n"}};
    int32_t many[31][2] = {};
    anls::writeAt<const void*>(&rules[512], 40, many);
    for (const auto& c : refusals) {
        std::vector<uint8_t> copy = rules;
        if (c.at == 64)
            anls::writeAt<uint32_t>(maskList, 16, c.points);
        else
            anls::writeAt<uint32_t>(&copy[512 * c.rule], c.at, c.points);
        EXPECT_EQ(s->setRuleConfig(s, 5, copy.data()), -1) << c.log;
        EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        anls::writeAt<uint32_t>(maskList, 16, 4);
    }
    // Five masks do not fit the rule's four, however good each is.
    uint8_t fiveMasks[80] = {};
    for (int k = 0; k < 5; ++k) {
        anls::writeAt<uint32_t>(fiveMasks, 16 * k, 3);
        anls::writeAt<const void*>(fiveMasks, 16 * k + 8, tri);
    }
    std::vector<uint8_t> masked(rules.begin() + 512 * 3, rules.begin() + 512 * 4);
    anls::writeAt<const void*>(masked.data(), 64, fiveMasks);
    masked[72] = 5;
    EXPECT_EQ(s->setRuleConfig(s, 1, masked.data()), -1);
    // The sends of the refused calls: 1 (before rule 1), 1, 3 (before rule 3).
    ASSERT_EQ(s->setRuleConfig(s, 1, rules.data()), 0);
    auto marker = nth(T('I', 'S', 'E', 'T'), 5 + 1 + 1 + 3 + 1);
    EXPECT_EQ(marker[0], 20);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 11u);

    // Class, privacy masks, release of a packet.
    uint32_t cls[4] = {6, 1, 1, 1};
    ASSERT_EQ(s->setClass(s, cls), 0);
    EXPECT_EQ(nth(T('I', 'C', 'L', 'S'), 1), (std::vector<uint8_t>{6, 0, 0, 0}));
    EXPECT_EQ(s->setClass(s, nullptr), -1);
    uint8_t ex[16] = {};
    ex[4] = 1;
    anls::writeAt<uint32_t>(ex, 8, 0x30);
    EXPECT_EQ(s->videoanalyserEx->setModuleConfigEx(s, 0, ex), -1);
    ASSERT_EQ(s->videoanalyserEx->setModuleConfigEx(s, 1, ex), 0);
    auto icex = nth(T('I', 'C', 'E', 'X'), 1);
    EXPECT_EQ(at<uint32_t>(icex, 0), 1u);
    EXPECT_EQ(at<uint32_t>(icex, 4), 0x30u);
    EXPECT_EQ(s->releasePacket(s), 0);
    EXPECT_EQ(m_log.count("Do Nothings!\n"), 1);

    // Console: 1 to 10 words; words other than "debug" send nothing.
    std::vector<std::string> words(11, "debug");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    EXPECT_EQ(s->console(s, 11, argv.data()), -1);
    EXPECT_EQ(m_log.count("Parameter exceed 11\n"), 1);
    char help[] = "help", other[] = "other";
    char* h1[] = {help};
    char* o1[] = {other};
    EXPECT_EQ(s->console(s, 1, h1), 0);
    EXPECT_EQ(s->console(s, 1, o1), 0);
    ASSERT_EQ(s->console(s, 10, argv.data()), 0);
    auto g = nth(T('G', 'N', 'R', 'L'), 1);
    EXPECT_EQ(at<uint32_t>(g, 0), 10u);
    EXPECT_EQ(wf().commands(T('G', 'N', 'R', 'L')).size(), 1u);
    // The state: the answer's word, 0 when the workflow refuses.
    wf().answer(T('S', 'T', 'A', 'T'), 0, [](uint8_t* body, uint32_t) { body[0] = 5; });
    uint32_t state = 9;
    ASSERT_EQ(s->getVideoAnalyseState(s, &state), 0);
    EXPECT_EQ(state, 5u);
    wf().answer(T('S', 'T', 'A', 'T'), -1);
    ASSERT_EQ(s->getVideoAnalyseState(s, &state), 0);
    EXPECT_EQ(state, 0u);
}

// Every field of the counter's events and objects at its place in the packet.
TEST_F(Anls_Pc, everyResultFieldReachesItsPlace) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> sec(sizeof(PcResultHead), 0);
    const uint8_t types[3] = {142, 29, 14};
    const uint32_t actions[6] = {1, 2, 3, 4, 5, 0};
    const uint8_t released[5] = {0, 1, 4, 3, 0};
    uint32_t id = 1;
    for (int e = 0; e < 17; ++e) {  // only the first 16 are read
        PcEventHead h{static_cast<uint8_t>(e + 1), types[e % 3], {}, 6, 1000u + e, 2000u + e};
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        sec.insert(sec.end(), hb, hb + sizeof h);
        for (int k = 0; k < 6; ++k) {
            PcObject o{};
            o.id = id++;
            o.action = actions[k];
            o.value = 700 + o.id;
            o.box[0] = static_cast<int16_t>(10 + k), o.box[1] = 20, o.box[2] = 41, o.box[3] = 61;
            o.word24 = 0x2400 + o.id;
            o.word32 = 0x3200000000ull + o.id;
            const auto* ob = reinterpret_cast<const uint8_t*>(&o);
            sec.insert(sec.end(), ob, ob + sizeof o);
        }
    }
    auto* head = reinterpret_cast<PcResultHead*>(sec.data());
    head->eventNum = 17;
    head->frameSeq = 99;
    ASSERT_EQ(feed(a, sec), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_NEAR(static_cast<double>(p.utc), static_cast<double>(std::time(nullptr)), 600.0);
    EXPECT_LT(p.utcMs, 1000);
    EXPECT_EQ(p.snapFlag, 0);
    ASSERT_EQ(p.eventNum, 16u);
    ASSERT_EQ(p.objectNum, 16u * 5);
    EXPECT_EQ(m_log.count("[ANLS_pcGetResult] unknown action 5\n"), 16);
    for (uint32_t e = 0; e < 16; ++e) {
        const VideoAnalyseEvent& ev = p.events[e];
        EXPECT_EQ(ev.ruleId, e + 1) << e;
        EXPECT_EQ(ev.ruleType, types[e % 3]) << e;
        EXPECT_EQ(anls::readAt<uint32_t>(ev.detail, 0), 1000u + e) << e;
        EXPECT_EQ(anls::readAt<uint32_t>(ev.detail, 4), 2000u + e) << e;
        ASSERT_EQ(ev.objNumOfEvent, 5) << e;
        ASSERT_NE(ev.objIds, nullptr);
        ASSERT_NE(ev.objects, nullptr);
        EXPECT_EQ(ev.objectId, 6 * e + 1) << e;
        for (uint32_t k = 0; k < 5; ++k) {
            const VideoAnalyseObject& o = p.objects[5 * e + k];
            EXPECT_EQ(ev.objIds[k], 6 * e + 1 + k) << e << " " << k;
            EXPECT_EQ(ev.objects[k], &o) << e << " " << k;
            EXPECT_EQ(o.id, 6 * e + 1 + k);
            EXPECT_EQ(o.kind, 11);
            EXPECT_EQ(o.released, released[k]) << k;
            EXPECT_EQ(std::vector<int32_t>({o.x1, o.y1, o.x2, o.y2, o.cx, o.cy}),
                      std::vector<int32_t>({static_cast<int32_t>(10 + k), 20, 41, 61,
                                            static_cast<int32_t>((51 + k) >> 1), 40}));
            ASSERT_NE(o.attr, nullptr);
            const uint8_t t = types[e % 3];
            EXPECT_EQ(anls::readAt<uint32_t>(o.attr->bytes, 0), t == 14 ? 0u : 700 + o.id) << e;
            EXPECT_EQ(anls::readAt<uint32_t>(o.attr->bytes, 4), t == 29 ? 0x2400 + o.id : 0u) << e;
            EXPECT_EQ(anls::readAt<uint64_t>(o.attr->bytes, 8),
                      t == 29 ? 0x3200000000ull + o.id : 0u)
                << e;
        }
    }
}

// An event that announces more objects than its section holds keeps the whole ones only (a
// partial object at the end is not read).
TEST_F(Anls_Pc, objectsAreCutToTheSection) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> sec(sizeof(PcResultHead), 0);
    PcEventHead h{1, 142, {}, 3, 0, 0};
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    sec.insert(sec.end(), hb, hb + sizeof h);
    PcObject o{};
    o.id = 5;
    o.action = 1;
    const auto* ob = reinterpret_cast<const uint8_t*>(&o);
    sec.insert(sec.end(), ob, ob + sizeof o);
    sec.insert(sec.end(), sizeof o - 1, 0x11);  // all but one byte of a second object
    reinterpret_cast<PcResultHead*>(sec.data())->eventNum = 1;
    ASSERT_EQ(feed(a, sec), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].objNumOfEvent, 1);
    EXPECT_EQ(p.objectNum, 1u);
    EXPECT_EQ(m_log.count("3 objects announced, the section holds 1\n"), 1);
}

// The head the people-counting workflow writes: a 32-bit frame sequence followed by its packing
// time, and nothing from byte 20 on. The packet keeps the frame's own sequence; no height and angle
// come, so the read waits its 3 s and fails.
TEST_F(Anls_Pc, theWorkflowsHeadGivesTheFrameAndNoHeightAngle) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> s(sizeof(PcResultHeader), 0);
    auto* h = reinterpret_cast<PcResultHeader*>(s.data());
    h->frmSeq = 77;
    h->packMs = 0x12345678;
    ASSERT_EQ(feed(a, s), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 77u);
    PcHeightAngle ha{};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(a->getCamHeightAngle(a, &ha), -1);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2900);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle no camera height and angle in 3000 ms\n"), 1);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle get result!"), 0);
    EXPECT_EQ(ha.height, 0u);
}

// A height and angle that come with a result while the caller waits are handed to it; a new
// calibration drops an answer not yet taken.
TEST_F(Anls_Pc, theHeightAngleReadWaitsForTheCountersAnswer) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(feed(a, result({}, 0, 1, 0.5f)), 0);  // an answer before the calibration
    CalibrateAreaStruct cal{};
    std::vector<AlgPoint> pts = {{100, 200}, {300, 400}};
    cal.pointNumber = 2;
    cal.points = pts.data();
    cal.valid = 1;
    ASSERT_EQ(a->setCalibrateArea(a, 1, &cal), 0);
    auto later = result({}, 0, 1, 1.0f);
    anls::writeAt<uint32_t>(later.data(), 24, 420);  // the camera height
    std::thread counter([&] {
        OSA_msleep(150);
        EXPECT_EQ(feed(a, later), 0);
    });
    PcHeightAngle ha{};
    EXPECT_EQ(a->getCamHeightAngle(a, &ha), 0);
    counter.join();
    EXPECT_EQ(ha.height, 420u);
    EXPECT_NEAR(ha.angleDegrees, 57.2958f, 0.001f);
    EXPECT_EQ(m_log.count("ANLS_pcGetHeightAngle get result!\n"), 1);
    // Taken once: the next read waits for the next answer.
    auto third = result({}, 0, 1, 0.25f);
    anls::writeAt<uint32_t>(third.data(), 24, 430);
    std::thread again([&] {
        OSA_msleep(150);
        EXPECT_EQ(feed(a, third), 0);
    });
    EXPECT_EQ(a->getCamHeightAngle(a, &ha), 0);
    again.join();
    EXPECT_EQ(ha.height, 430u);
}

// Only a block of result sections (id 0) is read, and its last section is the result.
TEST_F(Anls_Pc, aBlockWithAnotherSectionIsRefused) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    auto first = result({{1, 2}}, 0);
    auto last = result({{2, 2}}, 0);
    anls::writeAt<uint32_t>(last.data(), 8, 654);
    EXPECT_EQ(feedBlock(a, makeBlock({{1, first}, {0, last}})), -1);
    EXPECT_EQ(m_log.count("type wrong\n"), 1);
    VideoAnalysePacket p{};
    EXPECT_EQ(a->getPacket(a, &p), -1);
    ASSERT_EQ(feedBlock(a, makeBlock({{0, first}, {0, last}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 654u);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleId, 2);
    EXPECT_EQ(p.svcWord1, -1);  // the word before dataA
}

TEST_F(Anls_Pc, resultsAndHeightAngle) {
    VideoAnalyser* a = startPc();
    ASSERT_NE(a, nullptr);
    PcHeightAngle ha{};
    ASSERT_EQ(feed(a, result({{1, 3}, {0xff, 2}, {2, 102}}, 40, 1, 0.5f)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 2u);  // the second event is invalid
    EXPECT_EQ(p.events[0].ruleId, 1);
    EXPECT_EQ(p.events[1].ruleId, 2);
    EXPECT_EQ(p.events[0].objNumOfEvent, 2);
    EXPECT_EQ(p.events[1].objNumOfEvent, 100);  // 101 acting objects: 100 kept
    EXPECT_EQ(p.events[0].snapMark, 0u);        // what the result does not give stays 0
    EXPECT_EQ(p.events[0].eventKind, 0);
    EXPECT_EQ(p.objectNum, 102u);
    EXPECT_EQ(p.events[1].objects[0]->id, 7u);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.kind, 11);
    EXPECT_EQ(o.released, 4);
    EXPECT_EQ(o.cx, 20);
    EXPECT_EQ(anls::readAt<uint32_t>(o.attr->bytes, 0), 70u);
    EXPECT_EQ(p.dataALen, 40u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[39], 0x7e);
    ASSERT_EQ(a->getCamHeightAngle(a, &ha), 0);
    EXPECT_EQ(ha.height, 300u);
    EXPECT_NEAR(ha.angleDegrees, 28.6479f, 0.001f);
    // Raw data longer than the section is cut to it.
    auto lying = result({}, 8);
    anls::writeAt<uint32_t>(lying.data(), 4, 100000);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 8u);
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

}  // namespace
}  // namespace anlstest
