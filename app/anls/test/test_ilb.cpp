// The illegal-building service on the real core with a scripted building workflow (row 15): the
// rule command with its type table, and raw results into packets with the type, sub-type and state
// tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/anls/ilb_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

class Anls_Ilb : public SceneSvc {
protected:
    VideoAnalyser* startIlb() {
        return startScene("videoAnalyseSceneIllegalBuilding", 106, "Ilb", 15);
    }
};

struct RuleSpec {
    uint8_t type;
    std::vector<uint32_t> objTypes;
    uint32_t points;
};

TEST_F(Anls_Ilb, ruleCommand) {
    VideoAnalyser* a = startIlb();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(2 * 40);
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<int32_t>(i + 1);
    struct Case {
        std::vector<RuleSpec> rules;
        uint32_t count;  // the count given (0: rules.size())
        int rc;
        uint32_t sent;                   // records counted in the body
        std::vector<uint32_t> algTypes;  // of the first record
        const char* log;
    } cases[] = {
        {{{227, {108, 133}, 4}}, 0, 0, 1, {72, 31}, nullptr},
        {{{227, {106, 107, 108, 109, 131, 132, 133, 108}, 3}},
         0,
         0,
         1,
         {73, 158, 72, 159, 160, 49, 31},
         "The number of objects is incorrect"},
        {{{200, {}, 3}, {227, {131}, 3}}, 0, 0, 1, {160}, "Wrong rule type: [200]"},
        {{{227, {108, 99}, 3}}, 0, -1, 0, {}, "ANLS_SetRuleBuildingDetection: Fail [-1], return"},
        {{{227, {108}, 31}}, 0, -1, 0, {}, "region of 31 points, at most 30"},
        {{{227, {108}, 3}}, 33, -1, 0, {}, "Parameter count and rules are invalid!"},
        {{{227, {108, 133}, 4}, {227, {131}, 3}}, 1, 0, 1, {72, 31}, nullptr},  // the count rules
    };
    size_t sends = 0;
    for (const Case& c : cases) {
        uint32_t count = c.count != 0 ? c.count : static_cast<uint32_t>(c.rules.size());
        std::vector<uint8_t> r = ruleBlocks(std::max<size_t>(count, c.rules.size()), 227);
        for (size_t k = 0; k < c.rules.size(); ++k) {
            uint8_t* b = r.data() + 512 * k;
            b[2] = c.rules[k].type;
            anls::writeAt<uint32_t>(b, 32, 11), anls::writeAt<uint32_t>(b, 36, 12),
                anls::writeAt<uint32_t>(b, 40, 13);
            anls::writeAt<uint32_t>(b, 56, c.rules[k].points);
            anls::writeAt<const void*>(b, 64, pts.data());
            anls::writeAt<uint32_t>(b, 72, static_cast<uint32_t>(c.rules[k].objTypes.size()));
            anls::writeAt<const void*>(b, 80, c.rules[k].objTypes.data());
        }
        m_log.clear();
        EXPECT_EQ(a->setRuleConfig(a, count, r.data()), c.rc);
        if (c.log != nullptr) {
            EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        }
        if (c.rc != 0) continue;
        ++sends;
        auto b = last(T('I', 'S', 'E', 'T'), sends);
        ASSERT_EQ(b.size(), sizeof(IlbRuleSet));
        EXPECT_EQ(at<uint32_t>(b, 0), c.sent);
        EXPECT_EQ(at<uint32_t>(b, 4 + 8), ILB_FUNCTION_TYPE);
        EXPECT_EQ(at<uint32_t>(b, 4 + 16), 12u);
        EXPECT_EQ(at<int16_t>(b, 4 + 28 + 4 * 2 + 2), 6);  // third point's y, narrowed
        EXPECT_EQ(at<uint32_t>(b, 4 + 148), c.algTypes.size());
        for (size_t k = 0; k < c.algTypes.size(); ++k)
            EXPECT_EQ(at<uint32_t>(b, 4 + 152 + 4 * k), c.algTypes[k]);
    }
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), sends);  // refused calls send nothing
    std::vector<uint64_t> bodies;  // every body sent, pinned before it was shared
    for (const auto& c : wf().commands(T('I', 'S', 'E', 'T'))) bodies.push_back(digest(c.body));
    EXPECT_EQ(bodies, (std::vector<uint64_t>{1233926509622547739ull, 3656639017707493679ull,
                                             2492696814111479876ull, 1233926509622547739ull}));
    // A rule set announced without its rules is refused by the service too, not read.
    m_log.clear();
    VideoAnalyser* s = service(a);
    EXPECT_EQ(s->setRuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(m_log.count("Parameter count and rules are invalid!"), 1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), sends);
}

// An empty rule set needs no rules and clears the workflow's; a call without a packet to fill is
// refused.
TEST_F(Anls_Ilb, emptyRuleSetsAndMissingPackets) {
    VideoAnalyser* a = startIlb();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    ASSERT_EQ(s->setRuleConfig(s, 0, nullptr), 0);
    auto b = last(T('I', 'S', 'E', 'T'), 1);
    ASSERT_EQ(b.size(), sizeof(IlbRuleSet));
    EXPECT_EQ(at<uint32_t>(b, 0), 0u);

    m_log.clear();
    EXPECT_EQ(s->getPacket(s, nullptr), -1);
    EXPECT_EQ(m_log.count("Parameter [packet] is Null, return"), 1);
    // Called without the object, each method refuses with -1 and sends nothing.
    VideoAnalysePacket p{};
    m_log.clear();
    EXPECT_EQ(s->getPacket(nullptr, &p), -1);
    EXPECT_EQ(s->setRuleConfig(nullptr, 0, nullptr), -1);
    EXPECT_EQ(anls::svcHead(s)->onResult(nullptr, &p), -1);
    EXPECT_EQ(m_log.count("Parameter [thiz] is Null, return"), 3);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
}

struct Obj {
    int32_t algType, subType;
    uint32_t state;
};
std::vector<uint8_t> result(const std::vector<Obj>& objs, uint32_t rawLen, uint32_t announced = 0) {
    std::vector<uint8_t> d(sizeof(IlbResultHead) + sizeof(IlbAlarmRecord) * objs.size() + rawLen,
                           0);
    IlbResultHead h{static_cast<uint32_t>(d.size() - sizeof h), rawLen,
                    announced != 0 ? announced : static_cast<uint32_t>(objs.size()), 77};
    std::memcpy(d.data(), &h, sizeof h);
    for (size_t i = 0; i < objs.size(); ++i) {
        IlbAlarmRecord o{};
        o.ruleId = 3;
        o.index = 1;
        o.reverseIndex = 2;
        o.objectId = static_cast<uint32_t>(100 + i);
        o.objectType = static_cast<uint32_t>(objs[i].algType);
        o.subType = static_cast<uint32_t>(objs[i].subType);
        o.state = objs[i].state;
        o.box[0] = -10, o.box[1] = 20, o.box[2] = 30, o.box[3] = 40;
        std::memcpy(d.data() + sizeof h + sizeof o * i, &o, sizeof o);
    }
    for (uint32_t i = 0; i < rawLen; ++i) d[d.size() - rawLen + i] = static_cast<uint8_t>(i);
    return rawBody(d);
}

// The whole sub-type and state tables, one object per row, in one result.
TEST_F(Anls_Ilb, everySubTypeAndStateOfTheTables) {
    VideoAnalyser* a = startIlb();
    ASSERT_NE(a, nullptr);
    struct Row {
        Obj obj;
        uint8_t kind, sub, state;
    } rows[] = {
        {{72, 3, 0}, 108, 1, 0},    {{72, 4, 1}, 108, 2, 0},  {{72, 5, 2}, 108, 3, 1},
        {{72, 2, 3}, 108, 0, 4},    {{160, 1, 4}, 131, 1, 3}, {{160, 2, 5}, 131, 2, 255},
        {{160, 3, 0}, 131, 0, 0},   {{158, 2, 0}, 107, 2, 0}, {{158, 4, 0}, 107, 4, 0},
        {{158, 5, 0}, 107, 5, 0},   {{158, 7, 0}, 107, 7, 0}, {{158, 8, 0}, 107, 8, 0},
        {{158, 9, 0}, 107, 9, 0},   {{158, 6, 0}, 107, 0, 0}, {{159, 1, 0}, 109, 1, 0},
        {{159, 7, 0}, 109, 1, 0},   {{159, 2, 0}, 109, 2, 0}, {{159, 3, 0}, 109, 3, 0},
        {{159, 4, 0}, 109, 4, 0},   {{159, 5, 0}, 109, 5, 0}, {{159, 6, 0}, 109, 6, 0},
        {{159, 8, 0}, 109, 0, 0},   {{31, 2, 0}, 133, 1, 0},  {{31, 11, 0}, 133, 1, 0},
        {{31, 8, 0}, 133, 2, 0},    {{31, 7, 0}, 133, 3, 0},  {{31, 3, 0}, 133, 0, 0},
        {{49, 1, 0}, 132, 0, 0},    {{73, 5, 0}, 106, 0, 0},  {{-1, 73, 0}, 255, 106, 0},
        {{-1, 31, 0}, 255, 133, 0}, {{-1, 5, 0}, 255, 0, 0},
    };
    static_assert(sizeof rows / sizeof rows[0] == ILB_MAX_OBJECTS, "one result holds them all");
    std::vector<Obj> objs;
    for (const Row& r : rows) objs.push_back(r.obj);
    m_log.clear();
    ASSERT_EQ(feed(a, result(objs, 0)), 0);
    // Each code outside the tables is logged once (the sub-types of 49 and 73 are not codes):
    // five sub-types, three kinds of type -1 and the one sub-type of -1 that names no type.
    EXPECT_EQ(m_log.count("Mapping parameter is invalid"), 9);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, objs.size());
    for (size_t i = 0; i < objs.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(p.objects[i].kind, r.kind) << r.obj.algType << "/" << r.obj.subType;
        EXPECT_EQ(p.objects[i].subType, r.sub) << r.obj.algType << "/" << r.obj.subType;
        EXPECT_EQ(p.objects[i].released, r.state) << r.obj.algType << "/" << r.obj.state;
    }
}

TEST_F(Anls_Ilb, resultsIntoPackets) {
    VideoAnalyser* a = startIlb();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    p.objectNum = 4242;
    ASSERT_EQ(a->getPacket(a, &p), 0);  // nothing ready: 0, the packet as it was
    EXPECT_EQ(p.objectNum, 4242u);
    struct Case {
        Obj obj;
        uint8_t kind, sub, state;
    } cases[] = {
        {{159, 7, 3}, 109, 1, 4}, {{72, 5, 2}, 108, 3, 1},     {{31, 11, 4}, 133, 1, 3},
        {{49, 9, 0}, 132, 0, 0},  {{-1, 160, 1}, 255, 131, 0}, {{158, 3, 9}, 107, 0, 255},
        {{500, 1, 1}, 255, 0, 0},
    };
    for (const Case& c : cases) {
        flags(a) = 0;
        ASSERT_EQ(feed(a, result({c.obj}, 5)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
        ASSERT_EQ(p.objectNum, 1u);
        EXPECT_EQ(p.objects[0].kind, c.kind) << c.obj.algType;
        EXPECT_EQ(p.objects[0].subType, c.sub) << c.obj.algType;
        EXPECT_EQ(p.objects[0].released, c.state) << c.obj.algType;
        EXPECT_EQ(p.events[0].ruleType, ILB_RULE_TYPE);
        EXPECT_EQ(p.events[0].objectId, 100u);
        EXPECT_EQ(p.dataALen, 5u);
        EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[4], 4);
    }
    // The words of the record that every case shares: the event's rule, its two bytes from the
    // record and its one object; the object's box, widened with its sign; the frame record.
    const VideoAnalyseEvent& e = p.events[0];
    EXPECT_EQ(e.ruleId, 3);
    EXPECT_EQ(e.indexInGroup, 1);
    EXPECT_EQ(e.svc3, 2);
    EXPECT_EQ(e.objNumOfEvent, 1);
    EXPECT_EQ(e.snapMark, 1u);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.id, 100u);
    EXPECT_EQ(std::vector<int32_t>({o.x1, o.y1, o.x2, o.y2}),
              (std::vector<int32_t>{-10, 20, 30, 40}));
    EXPECT_EQ(p.frameSeq, 77u);
    EXPECT_EQ(p.snapFlag, 1);
    EXPECT_EQ(p.svcWord1, -1);
    // The records are the service's own: what a reader scribbled on them is gone from the next
    // result, whose records start zeroed.
    std::memset(p.events, 0xff, sizeof *p.events);
    std::memset(p.objects, 0xff, sizeof *p.objects);
    ASSERT_EQ(feed(a, result({{72, 3, 1}}, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.events[0].objIds, nullptr);
    EXPECT_EQ(p.events[0].extra, nullptr);
    EXPECT_EQ(p.objects[0].attr, nullptr);
    EXPECT_EQ(p.objects[0].image, nullptr);
    EXPECT_GE(m_log.count("No supported state: [9]"), 1);
    // 40 objects announced, 33 present: 32 kept; then more announced than the data holds.
    ASSERT_EQ(feed(a, result(std::vector<Obj>(33, Obj{72, 3, 1}), 0, 40)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 32u);
    ASSERT_EQ(feed(a, result(std::vector<Obj>(2, Obj{72, 3, 1}), 0, 20)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 2u);
    EXPECT_EQ(m_log.count("building objects in the data: 20 announced, 2 kept"), 1);
    // Raw data announced beyond the data: dropped; no events, no raw data: no delivery due.
    auto lying = result({}, 0);
    anls::writeAt<uint32_t>(lying.data(), 8 + 4, 9000);
    flags(a) = 0;
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(flags(a), 0u);
    EXPECT_EQ(feed(a, rawBody({1, 2, 3})), -1);
    VideoAnalyser* s = service(a);
    EXPECT_EQ(anls::svcHead(s)->onResult(s, nullptr), -1);
    EXPECT_EQ(m_log.count("Parameter [pResult] is Null, return"), 1);
}

}  // namespace
}  // namespace anlstest
