// The PTD service on the real core with a scripted PTD workflow: its rule records and the
// conversion of the PTD result block, each as a table of its edge cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/ptd_service.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

// A 64-bit digest (FNV-1a) of a body: pins whole records.
uint64_t bytesDigest(const std::vector<uint8_t>& b, uint64_t h = 1469598103934665603ull) {
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

struct Rules {
    std::vector<uint8_t> bytes;
    std::vector<PtdAppRegion> regions = std::vector<PtdAppRegion>(11);
    std::vector<int32_t> pts = std::vector<int32_t>(62, 0);
    std::vector<PtdAppFilter> filters = std::vector<PtdAppFilter>(2);
    explicit Rules(size_t n, uint32_t detectRegions = 1) : bytes(512 * n, 0) {
        pts[0] = 4095;
        pts[1] = 8191;
        for (auto& r : regions) r = PtdAppRegion{31, 0, pts.data()};
        filters[1] = PtdAppFilter{3, 7, 1, 60, {}};
        for (size_t i = 0; i < n; ++i) {
            uint8_t* r = &bytes[512 * i];
            r[0] = static_cast<uint8_t>(10 + i);
            r[1] = 1;
            r[2] = PTD_RULE_TYPE;
            r[17] = PTD_RULE_CLASS;
            const void* rp = regions.data();
            std::memcpy(r + 32, &rp, 8);
            anls::writeAt<uint32_t>(r, 40, detectRegions);
            const void* fp = filters.data();
            std::memcpy(r + 56, &fp, 8);
            anls::writeAt<uint32_t>(r, 64, 2);
            anls::writeAt<uint32_t>(r, 68, 30);
            r[72] = 1;
            anls::writeAt<uint32_t>(r, 76, 5);
        }
    }
};

// A PTD result block behind the {total, offset} head; alarms of k objects each.
std::vector<uint8_t> block(const std::vector<uint32_t>& objectsPerAlarm, uint32_t trackLen = 0) {
    std::vector<uint8_t> alarms;
    uint32_t id = 1;
    for (size_t a = 0; a < objectsPerAlarm.size(); ++a) {
        PtdAlarmHead h{static_cast<uint16_t>(10 + a), 1, 0x1F2, objectsPerAlarm[a], 0};
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        alarms.insert(alarms.end(), hb, hb + sizeof h);
        for (uint32_t k = 0; k < objectsPerAlarm[a]; ++k) {
            PtdAlarmObject o{};
            o.id = id++;
            o.type = 2 | (5u << 8) | (3u << 16);
            o.subtype = 9;
            o.confidence = 88;
            o.box[0] = 100;
            o.box[1] = 200;
            o.box[2] = 151;
            o.box[3] = 301;
            o.frameSeq = 55;
            const auto* ob = reinterpret_cast<const uint8_t*>(&o);
            alarms.insert(alarms.end(), ob, ob + sizeof o);
        }
    }
    PtdBlockHead h{};
    h.magic = PTD_MAGIC;
    h.alarmLen = static_cast<uint32_t>(alarms.size());
    h.trackLen = trackLen;
    h.alarmCount = static_cast<uint32_t>(objectsPerAlarm.size());
    h.frameSeq = 55;
    h.flags = 0xff;
    std::vector<uint8_t> b(8 + sizeof h + alarms.size() + trackLen, 0x61);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    std::memcpy(b.data() + 8, &h, sizeof h);
    if (!alarms.empty()) std::memcpy(b.data() + 8 + sizeof h, alarms.data(), alarms.size());
    return b;
}

class Anls_Ptd : public AnlsCore {
protected:
    VideoAnalyser* startPtd(int rulesMaxNum = 2, int elemPerChn = 4) {
        configure(
            R"({"supportScene": ["videoAnalyseScenePowerDetection"], "algCfg": [{"chnId": 0, "algCaps": [
                      {"sceneType": "videoAnalyseScenePowerDetection", "rulesMaxNum": )" +
                std::to_string(rulesMaxNum) + R"(, "elemPerChn": )" + std::to_string(elemPerChn) +
                R"(}]}]})",
            R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseScenePowerDetection", "service": "PTD", "cost": [1]}]}]})");
        startServices({22});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(191);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    VideoAnalyser* service(VideoAnalyser* a) { return anls::CVideoAnalyser::of(a)->service; }
    int feed(VideoAnalyser* a, std::vector<uint8_t> b) {
        VideoAnalyser* s = service(a);
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
};

// The service needs room for at least one rule and one object per rule.
TEST_F(Anls_Ptd, creationNeedsRulesAndElements) {
    struct Case {
        int rules, elem;
        bool made;
    } cases[] = {{2, 0, false}, {0, 4, false}, {1, 1, true}};
    for (const Case& c : cases) {
        m_log.clear();
        VideoAnalyser* a = startPtd(c.rules, c.elem);
        EXPECT_EQ(a != nullptr, c.made) << c.rules << " " << c.elem;
        EXPECT_EQ(m_log.count("elemPerChn or maxAlertCnt is zero"), c.made ? 0 : 1);
        EXPECT_EQ(m_log.count("elemPerChn:1 maxAlertCnt:1"), c.made ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Anls_Ptd, ruleRecords) {
    VideoAnalyser* a = startPtd();
    ASSERT_NE(a, nullptr);
    struct Case {
        size_t rules;
        uint32_t count;
        int badIndex;  // rule given class 0
        int rc;
        const char* log;
    } cases[] = {{2, 2, 1, -1, "Wrong rule type(242 0)"},
                 {2, 2, -2, -1, "Wrong rule type(241 1)"},
                 {1, 0, -1, -1, "Parameter is Null or Zero! (0,"},
                 {2, 3, -1, -1, "count:3 larger than maxCnt:2"}};
    for (const Case& c : cases) {
        Rules r(c.rules);
        if (c.badIndex >= 0) r.bytes[512 * c.badIndex + 17] = 0;
        if (c.badIndex == -2) r.bytes[512 * 1 + 2] = PTD_RULE_TYPE - 1;  // the type, not the class
        EXPECT_EQ(a->setRuleConfig(a, c.count, r.bytes.data()), c.rc);
        EXPECT_EQ(m_log.count(c.log), 1) << c.log;
    }
    EXPECT_TRUE(wf().commands(T('I', 'S', 'E', 'T')).empty());  // nothing sent by a refused call
    Rules r(2, 11);
    ASSERT_EQ(a->setRuleConfig(a, 2, r.bytes.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 2u * 2916u);
    EXPECT_EQ(b[2916 + 0], 1);
    EXPECT_EQ(b[2916 + 1], 2);
    EXPECT_EQ(b[2916 + 3], 11);
    EXPECT_EQ(at<uint32_t>(b, 4), 498u);
    EXPECT_EQ(at<uint16_t>(b, 8), 5);
    EXPECT_EQ(at<uint16_t>(b, 10), 30);
    EXPECT_EQ(at<uint16_t>(b, 16), 2);
    EXPECT_EQ(at<uint32_t>(b, 20 + 20), 3u);
    EXPECT_EQ(b[20 + 20 + 9], 60);
    EXPECT_EQ(at<uint32_t>(b, 420), 10u);  // eleven regions: ten sent
    EXPECT_EQ(at<uint32_t>(b, 424), 30u);  // 31 points: thirty
    EXPECT_EQ(at<int16_t>(b, 428), 511);   // (4095, 8191) -> (511, 1023)
    EXPECT_EQ(at<int16_t>(b, 430), 1023);
    EXPECT_GE(m_log.count("input num 11 too large"), 2);
    EXPECT_EQ(at<uint32_t>(b, 1664), 0u);
    EXPECT_EQ(bytesDigest(b), 0x7acbf5ec3d358815ull)
        << "the rule records' bytes as they always were";
    // Exclusion regions come from their own count and array, in the same 1024-unit space.
    Rules ex(1, 0);
    anls::writeAt<uint32_t>(ex.bytes.data(), 44, 2);
    const void* rp = &ex.regions[9];
    std::memcpy(ex.bytes.data() + 48, &rp, 8);
    ex.regions[10].pointCount = 3;
    ASSERT_EQ(a->setRuleConfig(a, 1, ex.bytes.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    b = wf().commands(T('I', 'S', 'E', 'T'))[1].body;
    EXPECT_EQ(at<uint32_t>(b, 420), 0u);
    EXPECT_EQ(at<uint32_t>(b, 1664), 2u);
    EXPECT_EQ(at<uint32_t>(b, 1668), 30u);
    EXPECT_EQ(at<int16_t>(b, 1668 + 4), 511);
    EXPECT_EQ(at<uint32_t>(b, 1668 + 124), 3u);
    EXPECT_EQ(at<int16_t>(b, 1668 + 124 + 4 + 2), 1023);

    // A detection count without its array keeps the count and copies no point; filters beyond
    // the record's twenty are cut; the record is cleared of the call before.
    Rules bare(1, 0);
    anls::writeAt<uint32_t>(bare.bytes.data(), 40, 2);
    std::memset(bare.bytes.data() + 32, 0, 8);
    std::vector<PtdAppFilter> many(25, PtdAppFilter{6, 1, 1, 50, {}});
    const void* fp = many.data();
    std::memcpy(bare.bytes.data() + 56, &fp, 8);
    anls::writeAt<uint32_t>(bare.bytes.data(), 64, 25);
    ASSERT_EQ(a->setRuleConfig(a, 1, bare.bytes.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 3));
    b = wf().commands(T('I', 'S', 'E', 'T'))[2].body;
    ASSERT_EQ(b.size(), 2916u);
    EXPECT_EQ(at<uint32_t>(b, 420), 2u);
    EXPECT_EQ(at<uint32_t>(b, 424), 0u);
    EXPECT_EQ(at<uint32_t>(b, 1664), 0u);
    EXPECT_EQ(at<uint32_t>(b, 1668), 0u);  // the exclusion regions of the call before are gone
    EXPECT_EQ(at<uint16_t>(b, 16), 20);
    EXPECT_EQ(at<uint32_t>(b, 20 + 19 * 20), 6u);
    EXPECT_EQ(at<uint32_t>(b, 2908), 0u);
}

// Counts given without their arrays: the filters keep their count and copy nothing, a region
// without points keeps none; and the call does not wait for what the workflow makes of the rules.
TEST_F(Anls_Ptd, rulesWithoutArraysAndWorkflowRefusal) {
    VideoAnalyser* a = startPtd();
    ASSERT_NE(a, nullptr);
    Rules r(1, 2);
    std::memset(r.bytes.data() + 56, 0, 8);  // two filters announced, no array
    r.regions[1].points = nullptr;
    wf().answer(T('I', 'S', 'E', 'T'), -1);
    ASSERT_EQ(a->setRuleConfig(a, 1, r.bytes.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 2916u);
    EXPECT_EQ(at<uint16_t>(b, 16), 2);
    EXPECT_EQ(at<uint32_t>(b, 20 + 20), 0u);  // no filter copied
    EXPECT_EQ(at<uint32_t>(b, 420), 2u);
    EXPECT_EQ(at<uint32_t>(b, 424), 30u);
    EXPECT_EQ(at<uint32_t>(b, 424 + 124), 0u);  // the region without points
}

TEST_F(Anls_Ptd, resultBlocks) {
    VideoAnalyser* a = startPtd();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    VideoAnalysePacket p{};
    // Three alarms for a service that keeps two; at most 4 x 2 objects.
    ASSERT_EQ(feed(a, block({3, 6, 1}, 100)), 0);
    anls::svcHead(s)->packetFlags = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(a->getPacket(a, &p), -1);  // polled twice: the second finds nothing
    EXPECT_EQ(anls::svcHead(s)->packetFlags, ANLS_PACKET_NRT);
    EXPECT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.objectNum, 8u);
    EXPECT_EQ(m_log.count("alertCnt (3) overflow !!!"), 1);
    EXPECT_EQ(m_log.count("too many maxObjNum"), 1);
    // Each alarm's line at level 4, each object's at level 6.
    EXPECT_EQ(m_log.countAt(OSA_LOG_DBG, "ptdEvent ruleId:"), 2);
    EXPECT_EQ(m_log.countAt(OSA_LOG_TRACE, ", objId:"), 8);
    EXPECT_EQ(p.events[0].ruleType, 242);
    EXPECT_EQ(p.events[0].objNumOfEvent, 3);
    EXPECT_EQ(p.events[1].objNumOfEvent, 5);
    EXPECT_EQ(p.events[1].objectId, 4u);
    EXPECT_EQ(p.events[0].extra->svc0[0], 1);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.kindHi1, 5);
    EXPECT_EQ(o.kindHi2, 3);
    EXPECT_EQ(o.objClass, 88);
    EXPECT_EQ(o.x2, 150);  // 100 + 2 x 25
    EXPECT_EQ(o.cy, 250);
    EXPECT_EQ(anls::readAt<uint32_t>(o.attr->bytes, 16), 9u);
    EXPECT_EQ(p.svcFlags, 7);
    // The head: time of day, frame sequence, the channel, the service word.
    const int64_t now = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(std::llabs(p.utc - now), 5);
    EXPECT_LT(p.utcMs, 1000);
    EXPECT_EQ(p.frameSeq, 55u);
    EXPECT_EQ(p.svcWord1, -1);
    EXPECT_EQ(p.events[0].ruleId, 10);
    EXPECT_EQ(p.events[1].ruleId, 11);
    EXPECT_EQ(p.events[1].objIds[0], 4u);
    EXPECT_EQ(p.events[1].objIds[4], 8u);
    EXPECT_EQ((std::vector<int>{o.x1, o.y1, o.x2, o.y2, o.cx, o.cy}),
              (std::vector<int>{100, 200, 150, 300, 125, 250}));
    EXPECT_EQ(o.frameId, 55u);
    EXPECT_EQ(o.id, 1u);
    // What the block does not give stays empty: no picture, text, points or track to follow.
    EXPECT_EQ((std::vector<const void*>{o.image, o.text, o.points, o.image2, o.track, o.extraData}),
              (std::vector<const void*>(6, nullptr)));
    EXPECT_EQ(o.relatedId, 0u);
    EXPECT_EQ(p.dataALen, 0u);  // no track data without "print track"
    // "print result" alone carries no track data either.
    const char* result[] = {"print", "result"};
    ASSERT_EQ(s->console(s, 2, const_cast<char**>(result)), 0);
    ASSERT_EQ(feed(a, block({}, 100)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    // With "print track" the track section travels; a packet without events goes real time.
    const char* words[] = {"print", "track"};
    ASSERT_EQ(s->console(s, 2, const_cast<char**>(words)), 0);
    ASSERT_EQ(feed(a, block({}, 100)), 0);
    anls::svcHead(s)->packetFlags = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[99], 0x61);
    EXPECT_EQ(anls::svcHead(s)->packetFlags, ANLS_PACKET_RT);
    // The track buffer holds 32768 bytes, whatever the block announces.
    ASSERT_EQ(feed(a, block({}, 40000)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 32768u);
    // "print off" stops the track data again; the packets carry the channel of the video source.
    const char* off[] = {"print", "off"};
    ASSERT_EQ(s->console(s, 2, const_cast<char**>(off)), 0);
    ASSERT_EQ(s->setVideoSource(s, 3), 0);
    ASSERT_EQ(feed(a, block({}, 100)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(p.videoSource, 3);
    ASSERT_EQ(s->setVideoSource(s, 0), 0);
    const char* odd[] = {"print", "everything"};
    EXPECT_EQ(s->console(s, 2, const_cast<char**>(odd)), 0);
    EXPECT_EQ(m_log.count("Unsupport print cmd[everything]"), 1);
    EXPECT_EQ(s->console(s, 0, nullptr), -1);
    // A wrong magic, and an alarm area longer than the block.
    auto bad = block({1});
    anls::writeAt<uint32_t>(bad.data(), 8, 7);
    EXPECT_EQ(feed(a, bad), -1);
    EXPECT_EQ(m_log.count("ptdResult check magic faild"), 1);
    auto lying = block({1});
    anls::writeAt<uint32_t>(lying.data(), 8 + 4, 100000);
    anls::writeAt<uint32_t>(lying.data(), 8 + 64 + 8, 1000);  // objects announced
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 1u);
    // A result message shorter than the block it carries: only what lies in the message is read.
    auto cut = block({2});
    anls::writeAt<uint32_t>(cut.data(), 0, static_cast<uint32_t>(cut.size() - 16));
    ASSERT_EQ(feed(a, cut), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 1u);
    // The subtype's place in the attribute block follows the object type: a vehicle's at +16,
    // type 44's at +0, any other type's nowhere.
    const size_t typeAt =
        8 + sizeof(PtdBlockHead) + sizeof(PtdAlarmHead) + offsetof(PtdAlarmObject, type);
    const struct {
        uint32_t type;
        uint32_t at0, at16;
    } kinds[] = {{2, 0, 9}, {44, 9, 0}, {45, 0, 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        auto one = block({1});
        anls::writeAt<uint32_t>(one.data(), typeAt, k.type);
        ASSERT_EQ(feed(a, one), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        ASSERT_EQ(p.objectNum, 1u);
        EXPECT_EQ(p.objects[0].kind, k.type);
        EXPECT_EQ(anls::readAt<uint32_t>(p.objects[0].attr->bytes, 0), k.at0);
        EXPECT_EQ(anls::readAt<uint32_t>(p.objects[0].attr->bytes, 16), k.at16);
    }
    // An object keeps its own frame sequence; an alarm without objects names no first object.
    auto mixed = block({0, 1});
    anls::writeAt<uint32_t>(mixed.data(), 8 + offsetof(PtdBlockHead, frameSeq), 77);
    // the event's type and its extra byte come from the alarm's own rule type
    anls::writeAt<uint32_t>(mixed.data(),
                            8 + sizeof(PtdBlockHead) + offsetof(PtdAlarmHead, ruleType), 0x0203);
    ASSERT_EQ(feed(a, mixed), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.frameSeq, 77u);
    EXPECT_EQ(p.events[0].objNumOfEvent, 0);
    EXPECT_EQ(p.events[0].objectId, 0u);
    EXPECT_EQ(p.events[0].ruleType, 3);
    EXPECT_EQ(p.events[0].extra->svc0[0], 2);
    EXPECT_EQ(p.events[1].ruleType, 242);
    EXPECT_EQ(p.events[1].objectId, 1u);
    ASSERT_EQ(p.objectNum, 1u);
    EXPECT_EQ(p.objects[0].frameId, 55u);
}

}  // namespace
}  // namespace anlstest
