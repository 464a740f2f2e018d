// The foreign-object service on the real core with a scripted workflow (row 20): the rule clamps,
// the detect region and the console as bodies, and result blocks into packets.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/anls/ModuleRecords.h"
#include "app/anls/fod_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

class Anls_Fod : public SceneSvc {
protected:
    VideoAnalyser* startFod() {
        return startScene("videoAnalyseSceneForeignDetect", 88, "Fod", 20);
    }
};

TEST_F(Anls_Fod, commandBodies) {
    VideoAnalyser* a = startFod();
    ASSERT_NE(a, nullptr);
    struct Case {
        uint8_t type, sens;
        uint16_t duration, repeat;
        uint32_t flag, wantSens, wantDuration, wantRepeat;
    } cases[] = {
        {233, 0, 0, 5, 1, 1, 1, 10},
        {233, 11, 5000, 4000, 1, 10, 3600, 3600},
        {233, 7, 60, 600, 1, 7, 60, 600},
        {200, 7, 60, 600, 0, 0, 0, 0},
    };
    auto r = ruleBlocks(4, 233);
    for (size_t k = 0; k < 4; ++k) {
        uint8_t* b = r.data() + 512 * k;
        b[2] = cases[k].type;
        b[32] = cases[k].sens;
        anls::writeAt<uint16_t>(b, 56, cases[k].duration);
        anls::writeAt<uint16_t>(b, 58, cases[k].repeat);
    }
    ASSERT_EQ(a->setRuleConfig(a, 4, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 4));
    auto sent = wf().commands(T('I', 'S', 'E', 'T'));
    for (size_t k = 0; k < 4; ++k) {
        const auto& b = sent[k].body;
        ASSERT_EQ(b.size(), sizeof(FodRuleBody));
        EXPECT_EQ(b[0], k);
        EXPECT_EQ(b[1], 4);
        EXPECT_EQ(b[3], k + 1);
        EXPECT_EQ(at<uint32_t>(b, 4), cases[k].flag);
        EXPECT_EQ(at<uint32_t>(b, 8), cases[k].wantSens) << k;
        EXPECT_EQ(at<uint32_t>(b, 12), cases[k].wantDuration) << k;
        EXPECT_EQ(at<uint32_t>(b, 16), cases[k].wantRepeat) << k;
    }
    EXPECT_EQ(a->setRuleConfig(a, 1, nullptr), -1);

    using Zorvan::Intelli::AlgPoint;
    std::vector<AlgPoint> pts(40);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = AlgPoint{static_cast<int32_t>(i), static_cast<int32_t>(2 * i)};
    Zorvan::Intelli::ModuleStruct m{};
    m.detectRegionPointNumber = 40;
    m.detectRegionPoints = pts.data();
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    auto b = last(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(b.size(), 244u);
    EXPECT_EQ(b[0], 30);  // 40 points: the first 30
    EXPECT_EQ(at<int32_t>(b, 4 + 8 * 29 + 4), 58);
    EXPECT_EQ(a->setModuleConfig(a, 1, nullptr), -1);

    ASSERT_EQ(a->setWorkState(a, 3), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'W', 'S', 'T')), 0), 3u);
    char w[12][16] = {"debug", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    char* argv[12];
    for (int i = 0; i < 12; ++i) argv[i] = w[i];
    VideoAnalyser* s = service(a);
    EXPECT_EQ(s->console(s, 12, argv), -1);
    EXPECT_EQ(m_log.count("argc exceed 10"), 1);
    EXPECT_EQ(s->console(s, 1, argv), -1);
    ASSERT_EQ(s->console(s, 3, argv), 0);
    b = last(T('G', 'N', 'R', 'L'));
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4 + 16), "b");
    // One word is enough: "help", "start" (an empty slot, not called) and any other word answer
    // 0 without a command; no word at all answers -1.
    const struct {
        const char* word;
        int argc, rc;
    } words[] = {{"help", 1, 0}, {"start", 1, 0}, {"stop", 1, 0}, {"xyz", 1, 0}, {"help", 0, -1}};
    for (const auto& c : words) {
        char word[16];
        std::snprintf(word, sizeof word, "%s", c.word);
        char* one[] = {word};
        EXPECT_EQ(s->console(s, c.argc, one), c.rc) << c.word << " " << c.argc;
    }
    EXPECT_EQ(wf().commands(T('G', 'N', 'R', 'L')).size(), 1u);
}

std::vector<uint8_t> result(uint32_t events, uint32_t announced, uint32_t rawLen, int32_t left,
                            int32_t right) {
    std::vector<uint8_t> s(FOD_RESULT_HEAD + sizeof(FodEvent) * events, 0);
    FodResultHead h{};
    h.rawLen = rawLen;
    h.eventNum = announced;
    h.frameSeq = 61;
    std::memcpy(s.data(), &h, sizeof h);
    for (uint32_t i = 0; i < events; ++i) {
        FodEvent e{7, i == 0 ? 1u : 2u, 4, 1, 500 + i, 3, left, -1, right, 2000};
        std::memcpy(s.data() + FOD_RESULT_HEAD + sizeof e * i, &e, sizeof e);
    }
    // An fmm section is never empty: the raw section holds at least a word.
    return fmmBody({{0, s}, {1, std::vector<uint8_t>(rawLen < 4 ? 4 : rawLen, 0x5a)}});
}

TEST_F(Anls_Fod, resultBlocks) {
    VideoAnalyser* a = startFod();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    EXPECT_EQ(a->getPacket(a, &p), -1);  // nothing ready
    ASSERT_EQ(service(a)->setVideoSource(service(a), 2), 0);
    struct Case {
        uint32_t events, announced, rawLen;
        int32_t left, right;
        uint32_t kept, keptRaw;
        int32_t wantLeft, wantRight;
    } cases[] = {
        {2, 2, 16, -5, 2000, 2, 16, 0, 1024},
        {3, 9, 0, 3, 1000, 3, 0, 3, 1000},
        {101, 101, 9000, 0, 1, 100, 8192, 0, 1},
    };
    for (const Case& c : cases) {
        flags(a) = 0;
        ASSERT_EQ(feed(a, result(c.events, c.announced, c.rawLen, c.left, c.right)), 0)
            << c.events << " " << c.rawLen;
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
        EXPECT_EQ(p.eventNum, c.kept);
        EXPECT_EQ(p.dataALen, c.keptRaw);
        EXPECT_EQ(p.videoSource, 2);
        EXPECT_EQ(p.frameSeq, 61u);
        EXPECT_EQ(p.objects[0].frameId, 61u);  // each object names its result's frame
        EXPECT_EQ(p.objects[0].x1, c.wantLeft);
        EXPECT_EQ(p.objects[0].x2, c.wantRight);
        EXPECT_EQ(p.objects[0].y1, 0);
        EXPECT_EQ(p.objects[0].y2, 1024);
        EXPECT_EQ(p.events[0].ruleType, FOD_RULE_TYPE);
        EXPECT_EQ(p.events[1].ruleType, 0);  // rule kind 2 is not known
        EXPECT_EQ(p.events[0].snapMark, 7u);
        EXPECT_EQ(p.events[0].objectId, 500u);
        // Each detection in its own place: the last one kept carries its own object.
        EXPECT_EQ(p.events[c.kept - 1].objectId, 500u + c.kept - 1);
        EXPECT_EQ(p.objects[c.kept - 1].id, 500u + c.kept - 1);
    }
    // A block without its raw section is broken: the fatal path, nothing handed out.
    ASSERT_EQ(feed(a, fmmBody({{0, std::vector<uint8_t>(FOD_RESULT_HEAD, 0)}})), -1);
    EXPECT_EQ(m_log.count("ASSERT"), 1);
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

// Each rule's enable and id travel as they are, a switched-off rule with its values all the same.
TEST_F(Anls_Fod, ruleEnableAndIdTravelAsTheyAre) {
    VideoAnalyser* a = startFod();
    ASSERT_NE(a, nullptr);
    auto r = ruleBlocks(2, 233);
    r[512 * 1 + 1] = 0;  // the second rule is switched off
    r[512 * 1 + 32] = 4;
    ASSERT_EQ(a->setRuleConfig(a, 2, r.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    auto sent = wf().commands(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body[2], 1);
    EXPECT_EQ(sent[0].body[3], 1);
    EXPECT_EQ(sent[1].body[2], 0) << "switched off";
    EXPECT_EQ(sent[1].body[3], 2);
    EXPECT_EQ(at<uint32_t>(sent[1].body, 4), 1u);
    EXPECT_EQ(at<uint32_t>(sent[1].body, 8), 4u);
    // The service itself: rules missing for a count are refused, no rules for no count are not.
    VideoAnalyser* s = service(a);
    EXPECT_EQ(s->setRuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(s->setRuleConfig(s, 0, nullptr), 0);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 2u);
}

// A detection's rule id, place in its group and object kind land in its event and object; a
// result without detections is handed out for real time only.
TEST_F(Anls_Fod, detectionFieldsAndAResultWithoutDetections) {
    VideoAnalyser* a = startFod();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    ASSERT_EQ(feed(a, result(2, 2, 4, 10, 20)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.objectNum, 2u);
    EXPECT_EQ(p.events[0].ruleId, 4);
    EXPECT_EQ(p.events[0].indexInGroup, 1);
    EXPECT_EQ(p.events[0].objNumOfEvent, 1);
    EXPECT_EQ(p.objects[0].kind, 3);
    EXPECT_EQ(p.objects[1].id, 501u);
    EXPECT_EQ(p.objects[0].y1, 0);
    EXPECT_EQ(a->getPacket(a, &p), -1) << "handed out once";

    flags(a) = 0;
    ASSERT_EQ(feed(a, result(0, 0, 0, 0, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 0u);
    EXPECT_EQ(p.objectNum, 0u);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT);
}

}  // namespace
}  // namespace anlstest
