// The left and moved object service on the real core with a scripted workflow (row 26): the
// module and rule bodies with their filters, and raw result entries into events.
#include <gtest/gtest.h>

#include "app/anls/ModuleRecords.h"
#include "app/anls/atc_vlm_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::AlgPointArray;

// Checks the service in both directions. Module and rule records go in through the analyser's
// table, and the "ISCN" and "ISET" bodies that reach the scripted workflow are read back at fixed
// byte offsets. Result bodies built by hand are then fed in, and the packets from getPacket are
// compared with them. Refused calls send nothing, so the command counts run over accepted calls
// alone, and inserting a call shifts the numbers after it.
class Anls_Atc : public SceneSvc {
protected:
    VideoAnalyser* startAtc() {
        std::vector<uint8_t> s = scene(96);
        // This word of the scene record comes back at byte 24 of the rule entries, which is where
        // moduleAndRules looks for 0xabcd.
        anls::writeAt<uint32_t>(s.data(), 40, 0xabcd);
        return startScene("videoAnalyseSceneObjectMonitor", 96, "Atc", 26, "", s.data());
    }
};

TEST_F(Anls_Atc, moduleAndRules) {
    VideoAnalyser* a = startAtc();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> pts(30, AlgPoint{4, 5});
    // Eleven masks are one more than the body holds, and all share the same points, because the
    // checks here look at counts.
    AlgPointArray masks[11];
    for (auto& m : masks) m = AlgPointArray{3, pts.data()};
    // The first two rows are accepted: sensitivity 0 gives the default 80, and 7 gives 7 * 10 =
    // 70. The other two are refused, one for 11 masks and one for a region of 30 points.
    struct Mod {
        uint8_t sens;
        uint32_t masks, detect;
        int rc;
        uint32_t want;
    } mods[] = {{0, 2, 4, 0, 80}, {7, 0, 0, 0, 70}, {5, 11, 4, -1, 0}, {5, 1, 30, -1, 0}};
    size_t sent = 0;
    for (const Mod& c : mods) {
        Zorvan::Intelli::ModuleStruct m{};
        m.sensitivity = c.sens;
        m.detectRegionPointNumber = c.detect;
        m.detectRegionPoints = pts.data();
        m.maskRegionCount = c.masks;
        m.maskRegions = masks;
        EXPECT_EQ(a->setModuleConfig(a, 1, &m), c.rc);
        // A refused row sends no body, so it must not raise the number of commands expected.
        if (c.rc != 0) continue;
        auto b = last(T('I', 'S', 'C', 'N'), ++sent);
        ASSERT_EQ(b.size(), 2504u);
        EXPECT_EQ(at<uint32_t>(b, 0), c.want);
        // No points means no detect region: the count is 0 in the second row and 1 in the first.
        EXPECT_EQ(at<uint32_t>(b, 8), c.detect != 0 ? 1u : 0u);
        EXPECT_EQ(at<uint32_t>(b, 1256), c.masks);
    }
    EXPECT_EQ(m_log.count("Invalid argument: [point_num: 30]"), 1);

    AtcObjectFilter filters[] = {
        {1 | 0x10000, {2, 3, 4, 5}}, {2 | 0x20000, {6, 7, 8, 9}}, {3 | 0x40000, {}}, {9, {}}};
    std::vector<uint32_t> types(30, 7);
    // Each rule takes a block of 512 bytes. The fields are written by offset, and the pointers
    // among them refer to local arrays that must outlive the call.
    auto r = ruleBlocks(20, ATC_RULE_LEFT);
    for (size_t k = 0; k < 20; ++k) {
        uint8_t* b = r.data() + 512 * k;
        // Odd rules become move rules while even ones stay left rules, so the kind in the body
        // alternates between 2 and 1.
        if (k % 2 == 1) b[2] = ATC_RULE_MOVE;
        anls::writeAt<uint32_t>(b, 32, 3);
        anls::writeAt<const void*>(b, 40, pts.data());
        anls::writeAt<uint16_t>(b, 48, 100);
        // Rule 0 gets 11, which is above the highest valid value and falls back to 75; the others
        // get 4, which becomes 40.
        b[50] = k == 0 ? 11 : 4;
        b[51] = 30;
        anls::writeAt<uint16_t>(b, 52, 200);
        // The first four rules have a filter and the rest a null pointer, which is accepted too.
        anls::writeAt<const void*>(b, 56, k < 4 ? &filters[k] : nullptr);
        anls::writeAt<const void*>(b, 72, types.data());
    }
    ASSERT_EQ(a->setRuleConfig(a, 20, r.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), sizeof(AtcRuleBody));
    EXPECT_EQ(at<uint32_t>(b, 0), 16u);  // 20 rules: the first 16
    // Expected values for the four filters. In the first, kind 1 becomes class 2 and the sizes 2
    // and 5 are multiplied by 100 to 200 and 500. The second uses mode 2, so its sizes stay 0 and
    // the values 6 and 8 go to the two range words. The last has an unknown kind and no mode bit,
    // so all its words are 0.
    struct Want {
        uint32_t sens, kind, cls, mode, flag;
        uint16_t size0, size3;
        uint32_t r0, r1;
    } want[] = {{75, 2, 2, 1, 1, 200, 500, 0, 0},
                {40, 1, 3, 2, 0, 0, 0, 6, 8},
                {40, 2, 0, 4, 0, 0, 0, 0, 0},
                {40, 1, 0, 0, 0, 0, 0, 0, 0}};
    for (size_t k = 0; k < 4; ++k) {
        // Eight bytes of head come first, then 400 bytes for each rule, so rule 1 starts at 408.
        size_t o = 8 + 400 * k;
        EXPECT_EQ(at<uint32_t>(b, o + 8), want[k].sens) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 20), want[k].kind) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 24), 0xabcdu);
        // The rule lists 30 types, but the entry takes the first 24.
        EXPECT_EQ(at<uint32_t>(b, o + 28), 24u);
        EXPECT_EQ(at<uint32_t>(b, o + 128), want[k].cls) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 236), want[k].mode) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 240), want[k].flag) << k;
        EXPECT_EQ(at<uint16_t>(b, o + 244), want[k].size0) << k;
        EXPECT_EQ(at<uint16_t>(b, o + 250), want[k].size3) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 252), want[k].r0) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 256), want[k].r1) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 272), 3u);
    }
    anls::writeAt<uint32_t>(r.data() + 512 * 2, 32,
                            30);  // a region of 30 points fails the whole call
    EXPECT_EQ(a->setRuleConfig(a, 20, r.data()), -1);
    // Byte 2 of the block is the rule type, and 5 is neither left nor move. Passing a count of 3
    // makes this rule the last one read.
    r[512 * 2 + 2] = 5;
    EXPECT_EQ(a->setRuleConfig(a, 3, r.data()), -1);
    EXPECT_EQ(m_log.count("Invalid argument: [rule type: 5]"), 1);
    // Both failing calls came after one good one, and neither sent even the rules that were valid.
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
    // The digest runs over every command recorded so far, so a call added or changed above needs a
    // new value here.
    EXPECT_EQ(commandsDigest(wf().commands()), 0x0c22429488fd2b8aull)
        << "every body, byte for byte";
    // Ten mask regions, the most the body holds, are taken.
    Zorvan::Intelli::ModuleStruct ten{};
    ten.maskRegionCount = 10;
    ten.maskRegions = masks;
    ASSERT_EQ(a->setModuleConfig(a, 1, &ten), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'C', 'N'), 3), 1256), 10u);
    // The lowest sensitivity byte, 1, is a sensitivity of its own (10), for module and rule.
    Zorvan::Intelli::ModuleStruct low{};
    low.sensitivity = 1;
    ASSERT_EQ(a->setModuleConfig(a, 1, &low), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'C', 'N'), 4), 0), 10u);
    auto one = ruleBlocks(1, ATC_RULE_MOVE);
    anls::writeAt<uint32_t>(one.data(), 32, 3);
    anls::writeAt<const void*>(one.data(), 40, pts.data());
    one[50] = 1;
    one[51] = 2;  // two types from the list
    anls::writeAt<const void*>(one.data(), 72, types.data());
    ASSERT_EQ(a->setRuleConfig(a, 1, one.data()), 0);
    b = last(T('I', 'S', 'E', 'T'), 2);
    EXPECT_EQ(at<uint32_t>(b, 8 + 8), 10u);
    EXPECT_EQ(at<uint32_t>(b, 8 + 28), 2u);
    // The type list starts 32 bytes into the entry. Its second word is filled and its third is
    // still 0, as two types were given.
    EXPECT_EQ(at<uint32_t>(b, 8 + 32 + 4), 7u);
    EXPECT_EQ(at<uint32_t>(b, 8 + 32 + 8), 0u);
    // Filter kinds 0 and 3 keep their sizes unscaled (class 1 and 2); a set flag byte clears the
    // coupled-size word.
    AtcObjectFilter unscaled[] = {{0 | 1u << 8 | 0x10000, {2, 3, 4, 5}},
                                  {3 | 0x10000, {6, 7, 8, 9}}};
    auto two = ruleBlocks(2, ATC_RULE_LEFT);
    for (size_t k = 0; k < 2; ++k) {
        uint8_t* rb = two.data() + 512 * k;
        anls::writeAt<uint32_t>(rb, 32, 3);
        anls::writeAt<const void*>(rb, 40, pts.data());
        // The earlier filter of kind 1 had its sizes multiplied by 100; here 2 and 5 must arrive
        // as 2 and 5, and 6 and 9 as 6 and 9.
        anls::writeAt<const void*>(rb, 56, &unscaled[k]);
    }
    ASSERT_EQ(a->setRuleConfig(a, 2, two.data()), 0);
    b = last(T('I', 'S', 'E', 'T'), 3);
    const uint32_t cls[2] = {1, 2}, flag[2] = {0, 1};
    const uint16_t first[2] = {2, 6}, fourth[2] = {5, 9};
    for (size_t k = 0; k < 2; ++k) {
        size_t o = 8 + 400 * k;
        EXPECT_EQ(at<uint32_t>(b, o + 128), cls[k]) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 236), 1u) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 240), flag[k]) << k;
        EXPECT_EQ(at<uint16_t>(b, o + 244), first[k]) << k;
        EXPECT_EQ(at<uint16_t>(b, o + 250), fourth[k]) << k;
    }
    // The highest sensitivity byte, 10, is still one of its own (100), for module and rule.
    Zorvan::Intelli::ModuleStruct high{};
    high.sensitivity = 10;
    ASSERT_EQ(a->setModuleConfig(a, 1, &high), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'C', 'N'), 5), 0), 100u);
    // One more than this, 11, fell back to the default of 75 above, so the two values mark both
    // sides of the limit.
    one[50] = 10;
    ASSERT_EQ(a->setRuleConfig(a, 1, one.data()), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'E', 'T'), 4), 8 + 8), 100u);
}

TEST_F(Anls_Atc, entriesIntoEvents) {
    VideoAnalyser* a = startAtc();
    ASSERT_NE(a, nullptr);
    // Builds a head, the entries and rawLen trailing bytes. The announced count is passed
    // separately, so it can differ from the number of entries really there.
    auto result = [](const std::vector<uint32_t>& types, uint32_t announced, uint32_t rawLen) {
        std::vector<uint8_t> d(sizeof(AtcResultHead) + sizeof(AtcEvent) * types.size() + rawLen, 0);
        // The first word is the length of everything after the head, and the final 8 is the frame
        // number that the packet and its objects must repeat.
        AtcResultHead h{static_cast<uint32_t>(d.size() - sizeof h), rawLen, announced, 8};
        std::memcpy(d.data(), &h, sizeof h);
        for (size_t i = 0; i < types.size(); ++i) {
            AtcEvent e{};
            e.ruleId = static_cast<uint32_t>(i + 1);
            e.ruleType = types[i];
            e.preRecordSec = 3;
            e.obj.id = static_cast<uint32_t>(40 + i);
            // The three low bytes hold three separate values, which come out as kind 1, kindHi1 2
            // and kindHi2 3.
            e.obj.type = 0x030201;
            e.obj.subtype = 6;
            // Centre and size turn into corners with whole-number halves: 21 / 2 is 10, so x runs
            // from 90 to 110, and 10 / 2 is 5, so y runs from 195 to 205.
            e.obj.cx = 100, e.obj.cy = 200, e.obj.w = 21, e.obj.h = 10;
            std::memcpy(d.data() + sizeof h + sizeof e * i, &e, sizeof e);
        }
        return rawBody(d);
    };
    VideoAnalysePacket p{};
    // Besides the skipped type, the rows cover both limits on the count: 130 entries are cut to
    // 128 events, and 50 announced with one present give one event.
    struct Case {
        std::vector<uint32_t> types;
        uint32_t announced, rawLen, events;
    } cases[] = {
        {{1, 3, 2}, 3, 4, 2},  // the entry of type 3 is skipped
        {std::vector<uint32_t>(130, 2), 130, 0, 128},
        {{2}, 50, 0, 1},
    };
    for (const Case& c : cases) {
        // Cleared before each result, so the flags read afterwards belong to this result and not
        // to the one before.
        flags(a) = 0;
        ASSERT_EQ(feed(a, result(c.types, c.announced, c.rawLen)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
        ASSERT_EQ(p.eventNum, c.events);
        EXPECT_EQ(p.dataALen, c.rawLen);
        const VideoAnalyseObject& o = p.objects[0];
        EXPECT_EQ(o.kind, 1);
        EXPECT_EQ(o.kindHi1, 2);
        EXPECT_EQ(o.kindHi2, 3);
        EXPECT_EQ(o.subType, 6);
        EXPECT_EQ(o.x1, 90);
        EXPECT_EQ(o.x2, 110);
        EXPECT_EQ(o.y1, 195);
        EXPECT_EQ(p.events[0].snapMark, 3u);
        EXPECT_EQ(p.events[0].objNumOfEvent, 1u);
        EXPECT_EQ(p.events[0].objectId, 40u);
        // The object is the entry's own: its id, centre, box and the frame it was seen in.
        EXPECT_EQ(p.objectNum, c.events);
        EXPECT_EQ(o.id, 40u);
        EXPECT_EQ(o.cx, 100);
        EXPECT_EQ(o.cy, 200);
        EXPECT_EQ(o.y2, 205);
        EXPECT_EQ(o.frameId, 8u);
        EXPECT_EQ(p.frameSeq, 8u);
    }
    // A result whose only entry is of another type gives no event: the packet is due for
    // real-time delivery only.
    flags(a) = 0;
    ASSERT_EQ(feed(a, result({3}, 1, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 0u);
    EXPECT_EQ(p.objectNum, 0u);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT);
    // Rule ids count entries from 1, so the second event carries id 3: the entry of type 3 in the
    // middle is dropped without leaving a gap among the events.
    feed(a, result({1, 3, 2}, 3, 0));
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.events[0].ruleType, ATC_RULE_MOVE);
    EXPECT_EQ(p.events[1].ruleType, ATC_RULE_LEFT);
    EXPECT_EQ(p.events[1].ruleId, 3);
    // Every missing argument answers -1 with the one line, under the service's own module.
    VideoAnalyser* s = service(a);
    m_log.clear();
    const int rcs[] = {s->setScene(nullptr, scene(96).data()),
                       s->setModuleConfig(nullptr, 1, nullptr),
                       s->setRuleConfig(nullptr, 0, nullptr),
                       s->getPacket(nullptr, &p),
                       s->getPacket(s, nullptr),
                       s->release(nullptr),
                       anls::svcHead(s)->onResult(s, nullptr)};
    for (int rc : rcs) EXPECT_EQ(rc, -1);
    // Seven calls must give seven lines, so a call that failed without logging would show up here.
    EXPECT_EQ(m_log.countIn("libiva-atc", "Null pointer"), 7);
    EXPECT_EQ(m_log.countIn("libiva", "Null pointer"), 0);
}

}  // namespace
}  // namespace anlstest
