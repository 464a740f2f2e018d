// The traffic-facility service on the real core with a scripted workflow (row 23): type bytes of
// the rules, the reference picture, and raw results into events with their objects.
#include <gtest/gtest.h>

#include <string>

#include "app/anls/test/SceneSvcSupport.h"
#include "app/anls/tfom_service.h"

namespace anlstest {
namespace {

class Anls_Tfom : public SceneSvc {
protected:
    VideoAnalyser* startTfom() {
        return startScene("videoAnalyseSceneTrafficFacility", 193, "Tfom", 23);
    }
};

TEST_F(Anls_Tfom, rulesAndPicture) {
    VideoAnalyser* a = startTfom();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(2 * 31, 9);
    struct Rule {
        uint8_t lo, hi;
    };
    const Rule rules[] = {{0xF3, 0x01}, {0x2c, 0x01}, {0x02, 0x02}};  // 499, 300, 514
    auto r = ruleBlocks(3, 0);
    for (size_t k = 0; k < 3; ++k) {
        uint8_t* b = r.data() + 512 * k;
        b[2] = rules[k].lo;
        b[17] = rules[k].hi;
        anls::writeAt<uint32_t>(b, 32, 31);
        anls::writeAt<const void*>(b, 40, pts.data());
        anls::writeAt<uint16_t>(b, 48, 60);
        anls::writeAt<uint16_t>(b, 50, 5);
        anls::writeAt<uint16_t>(b, 52, 70);
    }
    ASSERT_EQ(a->setRuleConfig(a, 3, r.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), sizeof(TfomRuleSet));
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);  // type 300 is skipped without using a record
    EXPECT_EQ(b[4 + 2], 1);
    EXPECT_EQ(b[4 + 1], 1);
    EXPECT_EQ(b[4 + 136 + 2], 2);
    EXPECT_EQ(b[4 + 136 + 1], 3);
    EXPECT_EQ(b[4 + 3], 5);
    EXPECT_EQ(at<uint32_t>(b, 4 + 4), 70u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 8), 60u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 12), 30u);  // 31 points cut to 30
    EXPECT_EQ(m_log.count("Wrong rule type(300)"), 1);
    EXPECT_EQ(digest(b), 14194537351506818628ull);  // the whole body, pinned before it was shared
    auto many = ruleBlocks(25, 499);
    EXPECT_EQ(a->setRuleConfig(a, 25, many.data()), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
    // A switched-off rule is still sent, with its enable byte.
    auto off = ruleBlocks(2, 514);
    off[1] = 0;
    ASSERT_EQ(a->setRuleConfig(a, 2, off.data()), 0);
    auto ob = last(T('I', 'S', 'E', 'T'), 2);
    ASSERT_EQ(ob.size(), sizeof(TfomRuleSet));
    EXPECT_EQ(at<uint32_t>(ob, 0), 2u);
    EXPECT_EQ(ob[4 + 0], 0);
    EXPECT_EQ(ob[4 + 136 + 0], 1);

    struct Pic {
        std::string path;
        bool null;
        int rc;
    } pics[] = {{"/mnt/ref.jpg", false, 0},
                {"", false, -1},
                {std::string(128, 'p'), false, -1},
                {std::string(127, 'q'), false, 0},
                {"", true, -1}};
    size_t sent = 0;
    for (const Pic& c : pics) {
        TfomPicConfig pc{1, 0x1122334455667788ull, c.null ? nullptr : c.path.c_str()};
        EXPECT_EQ(a->setVideoAnalysePicConfig(a, &pc), c.rc) << c.path.size();
        if (c.rc != 0) continue;
        b = last(T('P', 'C', 'F', 'G'), ++sent);
        ASSERT_EQ(b.size(), 136u);
        EXPECT_EQ(at<uint64_t>(b, 0), 0x1122334455667788ull);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), c.path);
    }
    EXPECT_EQ(digest(b),
              3649458172221756776ull);  // the last picture body, pinned before it was shared
}

// The table in front refuses null rules and a null picture record itself, so these calls go to
// the service's own words: it must refuse more than 24 rules even when none of them would fill a
// record, null rules of any count above 0 and a null picture record, before it sends a body.
TEST_F(Anls_Tfom, serviceRefusesTooManyOrNullRulesItself) {
    VideoAnalyser* a = startTfom();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    ASSERT_NE(s, nullptr);
    auto skipped = ruleBlocks(25, 300);
    EXPECT_EQ(s->setRuleConfig(s, 25, skipped.data()), -1);
    EXPECT_EQ(s->setRuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 0u);
    // No picture record is refused the same way, and no picture body goes out.
    EXPECT_EQ(s->setVideoAnalysePicConfig(s, nullptr), -1);
    EXPECT_EQ(wf().commands(T('P', 'C', 'F', 'G')).size(), 0u);
    // 24 of them are taken: the body goes out with no record.
    ASSERT_EQ(s->setRuleConfig(s, 24, skipped.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), sizeof(TfomRuleSet));
    EXPECT_EQ(at<uint32_t>(b, 0), 0u);
}

std::vector<uint8_t> result(const std::vector<std::pair<uint32_t, uint32_t>>& events,
                            uint32_t rawLen, uint32_t mark = 1, uint32_t objType = 2) {
    std::vector<uint8_t> d(sizeof(TfomDataHead) + sizeof(TfomSection) * events.size() + rawLen, 0);
    TfomDataHead h{static_cast<uint32_t>(d.size() - sizeof h), rawLen,
                   static_cast<uint32_t>(events.size()), 0, 5};
    std::memcpy(d.data(), &h, sizeof h);
    for (size_t i = 0; i < events.size(); ++i) {
        TfomSection e{};
        e.ruleId = static_cast<uint32_t>(i + 1);
        e.ruleType = events[i].first;
        e.status = mark;
        e.objNum = events[i].second;
        for (uint32_t k = 0; k < TFOM_EVENT_OBJECTS; ++k)
            e.objs[k] =
                TfomAlarmObject{static_cast<uint32_t>(1000 * (i + 1) + k), objType, 10, 20, 31, 41};
        std::memcpy(d.data() + sizeof h + sizeof e * i, &e, sizeof e);
    }
    return rawBody(d);
}

TEST_F(Anls_Tfom, eventsAndObjects) {
    VideoAnalyser* a = startTfom();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> events;
        uint32_t rawLen;
        std::vector<uint16_t> objPerEvent;
        uint8_t type1, ext1;
    } cases[] = {
        {{{1, 40}}, 0, {32}, 0xF3, 1},
        {{{2, 3}}, 10, {3}, 2, 2},
        {{{1, 32}, {2, 30}, {1, 5}}, 0, {32, 30, 2}, 0xF3, 1},  // 64 objects in the packet at most
        {{{5, 1}}, 0, {1}, 0, 0},
    };
    for (const Case& c : cases) {
        flags(a) = 0;
        ASSERT_EQ(feed(a, result(c.events, c.rawLen)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(flags(a), ANLS_PACKET_NRT | (c.rawLen != 0 ? ANLS_PACKET_RT : 0u));
        ASSERT_EQ(p.eventNum, c.events.size());
        EXPECT_EQ(p.events[0].ruleType, c.type1);
        EXPECT_EQ(p.events[0].extra->svc0[0], c.ext1);
        // Nothing else of the event is set: a reader must not follow a stale pointer or mark.
        EXPECT_EQ(p.events[0].objects, nullptr);
        EXPECT_EQ(p.events[0].snapMark, 0u);
        EXPECT_EQ(p.events[0].attribute, 0);
        uint32_t total = 0;
        for (size_t i = 0; i < c.objPerEvent.size(); ++i) {
            EXPECT_EQ(p.events[i].objNumOfEvent, c.objPerEvent[i]) << i;
            EXPECT_EQ(p.events[i].objectId, 1000 * (i + 1));
            total += c.objPerEvent[i];
        }
        EXPECT_EQ(p.objectNum, total);
        EXPECT_EQ(p.objects[0].kind, 2);
        EXPECT_EQ(p.objects[0].cx, 20);
        EXPECT_EQ(p.objects[0].cy, 30);
        EXPECT_EQ(p.objects[0].relatedId, p.objects[0].id);
        const VideoAnalyseObject& o = p.objects[0];  // left, top, right, bottom as sent
        EXPECT_EQ(std::vector<int>({o.x1, o.y1, o.x2, o.y2}), std::vector<int>({10, 20, 31, 41}));
        EXPECT_EQ(p.dataALen, c.rawLen);
    }
    EXPECT_EQ(m_log.count("[TFOM] too much obj, packet objectNumber:32, event objNum:32."), 1);
    EXPECT_EQ(m_log.count("[TFOM] too much obj, packet objectNumber:64, event objNum:2."), 1);
    EXPECT_EQ(m_log.count("unknown inRuleType:5 ?"), 1);
    // The event's index in its group is 1 only for mark 1; the mark byte keeps the mark.
    for (uint32_t mark : {1u, 2u}) {
        ASSERT_EQ(feed(a, result({{1, 1}}, 0, mark)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.events[0].indexInGroup, mark == 1 ? 1 : 0) << mark;
        EXPECT_EQ(p.events[0].eventKind, mark);
    }
    // The algorithm's object types become the application's: 27 a 56, 28 none.
    for (const auto& t : {std::pair<uint32_t, uint8_t>{27, 56}, {28, 0}, {17, 17}}) {
        ASSERT_EQ(feed(a, result({{1, 1}}, 0, 1, t.first)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        ASSERT_EQ(p.objectNum, 1u);
        EXPECT_EQ(p.objects[0].kind, t.second) << t.first;
    }
    // An announced count beyond the data is cut to the events present.
    auto lying = result({{1, 1}}, 0);
    anls::writeAt<uint32_t>(lying.data(), 8 + 8, 20);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 1u);
}

}  // namespace
}  // namespace anlstest
