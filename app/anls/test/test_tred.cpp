// The road-events service on the real core with a scripted road-events workflow (row 12, written
// from the reading side of its commands): lanes, rules with their trigger times, snapshot settings,
// tracking and console; alarms, fog alarms and linked tracks into events.
#include <gtest/gtest.h>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/roadevents_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

using namespace Zorvan::Intelli;

class Anls_Tred : public SceneSvc {
protected:
    VideoAnalyser* startTred() { return startScene("videoAnalyseSceneRoadEvent", 72, "Tred", 12); }
    // A result body whose section 0 holds the alarms, the linked tracks and extra bytes.
    static std::vector<uint8_t> section(const std::vector<TredAlarm>& alarms,
                                        const std::vector<TrafficLinkTrack>& links,
                                        uint32_t extra) {
        ParkResultHead h{};
        h.alarmNum = static_cast<uint32_t>(alarms.size());
        h.linkNum = static_cast<uint32_t>(links.size());
        h.frameSeq = 17;
        h.extraLen = extra;
        h.dataLen = static_cast<uint32_t>(sizeof(TredAlarm) * alarms.size() +
                                          sizeof(TrafficLinkTrack) * links.size() + extra);
        std::vector<uint8_t> s(sizeof h);
        std::memcpy(s.data(), &h, sizeof h);
        for (const auto& x : alarms) {
            const auto* p = reinterpret_cast<const uint8_t*>(&x);
            s.insert(s.end(), p, p + sizeof x);
        }
        for (const auto& x : links) {
            const auto* p = reinterpret_cast<const uint8_t*>(&x);
            s.insert(s.end(), p, p + sizeof x);
        }
        s.resize(s.size() + extra, 0x6d);
        return fmmBody({{0, s}});
    }
    static TredAlarm alarm(uint32_t alg, uint32_t objType, bool fog) {
        TredAlarm x{};
        x.ruleId = 2, x.algType = alg, x.indexInGroup = 1, x.mark = 1, x.state = 1;
        x.byte3 = 7;
        std::memcpy(x.uuid, "road-uuid", 9);
        x.objId = 55, x.objType = objType;
        x.left = -10, x.top = 0, x.right = 5, x.bottom = 9;
        x.fogFlag = fog ? 1 : 0;
        x.fogLevel = 3;
        return x;
    }
};

TEST_F(Anls_Tred, commandBodies) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    AlgPoint pts[40];
    for (int i = 0; i < 40; ++i) pts[i] = AlgPoint{i, 2 * i};
    std::vector<SceneLane> lanes(5);
    for (auto& l : lanes) {
        l.laneNumber = 7;
        l.leftLine = ScenePolyline{2, pts};
        l.rightLine = ScenePolyline{2, pts + 2};
        l.detectLine = ScenePolyline{3, pts};  // not read by road events
    }
    SceneStruct s{};
    s.type = 72;
    s.detail.traffic.laneNumber = 5;
    s.detail.traffic.lanes = lanes.data();
    VideoAnalyser* svc = service(a);
    ASSERT_EQ(svc->setScene(svc, &s), 0);
    auto b = last(T('I', 'S', 'C', 'E'), 2);
    ASSERT_EQ(b.size(), 232u);
    EXPECT_EQ(at<uint16_t>(b, 0), 4u);
    EXPECT_EQ(b[2 + 56 * 3], 7);
    EXPECT_EQ(at<int16_t>(b, 2 + 12 + 6), 6);  // right line end y
    EXPECT_EQ(at<int16_t>(b, 2 + 20), 0);      // nothing after the two lines
    lanes[2].rightLine.count = 3;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(m_log.count("Copy right line faild."), 1);
    // Traffic scene types 0 and 1 only.
    lanes[2].rightLine.count = 2;
    s.detail.traffic.type = 2;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(m_log.count("nonSupport secene!"), 1);
    s.detail.traffic.type = 1;
    EXPECT_EQ(svc->setScene(svc, &s), 0);
    EXPECT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 3));
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), 3u);
    EXPECT_EQ(a->setModuleConfig(a, 1, pts), 0);

    struct Rule {
        uint8_t type, alg, noZoom, sens;
        uint32_t points, w132, w136;
    } rules[] = {
        {98, 1, 33, 0, 4, 5000, 0},  // trigger time 5 s: 5000
        {194, 6, 0, 0, 0, 32 + 33 * 256 + (34u << 16) + (35u << 24),
         36 + 37 * 256 + (38u << 16) + (39u << 24)},
        {64, 5, 0, 64, 30, 60 + 61 * 256 + (62u << 16) + (63u << 24),
         56 + 57 * 256 + (58u << 16) + (59u << 24)},
        {65, 3, 34, 0, 30, 5000, 0},
        {99, 2, 33, 0, 30, 5000, 0},
        // the accident's region at 32 and 40, its vehicle time [56] x 1000, its human time [60]
        {33, 4, 49, 0, 30, (56 + 57 * 256 + (58u << 16) + (59u << 24)) * 1000u,
         60 + 61 * 256 + (62u << 16) + (63u << 24)},
        {12, 0, 0, 0, 0, 0, 0},
    };
    const size_t ruleNum = sizeof rules / sizeof rules[0];
    auto r = ruleBlocks(ruleNum, 0);
    for (size_t k = 0; k < ruleNum; ++k) {
        uint8_t* rb = r.data() + 512 * k;
        for (int i = 32; i < 70; ++i) rb[i] = static_cast<uint8_t>(i);
        rb[2] = rules[k].type;
        const uint32_t regionAt = rules[k].type == 33 ? 32 : 40;
        if (rules[k].type != 194) {
            anls::writeAt<uint32_t>(rb, regionAt, k == 3 ? 31 : (k == 0 ? 4 : 30));
            anls::writeAt<const void*>(rb, regionAt + 8, pts);
        }
        if (rules[k].type == 98 || rules[k].type == 65 || rules[k].type == 99)
            anls::writeAt<uint16_t>(rb, 56, 5);
    }
    ASSERT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(ruleNum), r.data()), 0);
    b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), 3364u);
    EXPECT_EQ(at<uint32_t>(b, 0), ruleNum - 1);
    for (size_t k = 0; k + 1 < ruleNum; ++k) {
        size_t o = 4 + 140 * k;
        EXPECT_EQ(b[o + 2], rules[k].alg) << k;
        EXPECT_EQ(b[o + 5], rules[k].sens) << k;
        EXPECT_EQ(b[o + 6], rules[k].noZoom) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 8), rules[k].points) << k;  // fog: no region; 31 points: 30
        EXPECT_EQ(at<uint32_t>(b, o + 132), rules[k].w132) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 136), rules[k].w136) << k;
    }
    auto many = ruleBlocks(25, 98);
    EXPECT_EQ(a->setRuleConfig(a, 25, many.data()), -1);

    uint32_t types[3] = {2, 5, 0}, intervals[3] = {9, 8, 7};
    std::vector<SnapShotConfigRecord> cfg(2);
    cfg[0].ruleType = 194, cfg[0].total = 3, cfg[0].shotTypes = types,
    cfg[0].shotIntervals = intervals;
    cfg[0].ruleId = 6, cfg[0].extra = 0x44;
    cfg[1].ruleType = 36;
    ASSERT_EQ(a->setSnapShotConfig(a, 2, cfg.data()), 0);
    b = last(T('S', 'H', 'O', 'T'));
    ASSERT_EQ(b.size(), 1444u);
    EXPECT_EQ(at<uint32_t>(b, 0), 1u);
    EXPECT_EQ(b[4 + 44], 3);
    EXPECT_EQ(b[4 + 45], 0);
    EXPECT_EQ(b[4 + 46], 1);
    EXPECT_EQ(at<uint32_t>(b, 4 + 12), 7u);
    EXPECT_EQ(b[4 + 54], 6);
    EXPECT_EQ(b[4 + 55], 6);
    EXPECT_EQ(b[4 + 56], 0x44);
    EXPECT_EQ(a->setSnapShotConfig(a, 1, &cfg[1]), -1);
    m_log.clear();
    EXPECT_EQ(a->setSnapShotConfig(a, 2, nullptr), -1);
    EXPECT_EQ(m_log.count("ANLS_tredSetShot thiz:"), 1);
    EXPECT_EQ(m_log.count("config:(nil), count: 2: wrong parameter!"), 1) << "the count it refused";

    TrafficTrackRequest tr{};
    tr.trackState = 10, tr.objId = 3, tr.ruleId = 1, tr.indexInGroup = 2;
    EXPECT_EQ(a->setGangedTrackState(a, &tr), -1);  // parking takes 10, road events do not
    tr.trackState = 9;
    ASSERT_EQ(a->setGangedTrackState(a, &tr), 0);
    b = last(T('S', 'G', 'T', 'S'));
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(at<uint32_t>(b, 8), 2u);
    EXPECT_EQ(at<uint32_t>(b, 12), 9u);

    char help[] = "help", other[] = "whatever";
    char* hv[] = {help};
    char* ov[] = {other};
    m_log.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(svc->console(svc, 1, hv), 0);
    EXPECT_EQ(svc->console(svc, 1, ov), 0);
    EXPECT_EQ(svc->console(svc, 0, hv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // help prints nothing
    EXPECT_EQ(m_log.count("few parameters"), 1);
}

// Each lane's own bytes and lines, each rule's head and the tracking request's words reach the
// workflow as given; a lane list that is missing or a left line that is not two points is refused.
TEST_F(Anls_Tred, laneRuleAndTrackingFieldsReachTheWorkflow) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* svc = service(a);
    AlgPoint left[3] = {{10, 20}, {30, 40}, {1, 1}}, right[2] = {{50, 60}, {70, 80}};
    SceneLane lane{};
    lane.laneNumber = 3;
    lane.afterDetectLine = 9;
    lane.leftLineType = 1;
    lane.rightLineType = 2;
    lane.leftLine = ScenePolyline{2, left};
    lane.rightLine = ScenePolyline{2, right};
    SceneStruct s{};
    s.type = 72;
    s.detail.traffic.laneNumber = 1;
    s.detail.traffic.lanes = &lane;
    ASSERT_EQ(svc->setScene(svc, &s), 0);
    auto b = last(T('I', 'S', 'C', 'E'), 2);  // the first is the one of the start
    ASSERT_EQ(b.size(), 232u);
    EXPECT_EQ(at<uint16_t>(b, 0), 1u);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(b[3], 9);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 2);
    const int16_t lines[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at<int16_t>(b, 6 + 2 * i), lines[i]) << i;
    lane.leftLine.count = 3;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(m_log.count("Copy left line faild."), 1);
    lane.leftLine.count = 2;
    s.detail.traffic.lanes = nullptr;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(m_log.count("ANLS_gateSetScene: traffic lane is NULL!"), 1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), 2u);

    auto r = ruleBlocks(1, 0);
    r[0] = 11;  // rule id
    r[1] = 1;   // enable
    r[2] = 98;
    r[12] = 0x5a;
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), 3364u);
    EXPECT_EQ(b[4 + 0], 1);
    EXPECT_EQ(b[4 + 1], 11);
    EXPECT_EQ(b[4 + 2], 1);
    EXPECT_EQ(b[4 + 3], 0);
    EXPECT_EQ(b[4 + 4], 0x5a);

    TrafficTrackRequest tr{};
    tr.trackState = 1, tr.objId = 31, tr.ruleId = 12, tr.indexInGroup = 2;
    std::memcpy(tr.uuid, "lane-three-uuid", 15);
    ASSERT_EQ(a->setGangedTrackState(a, &tr), 0);
    b = last(T('S', 'G', 'T', 'S'));
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(at<uint32_t>(b, 0), 31u);
    EXPECT_EQ(at<uint32_t>(b, 4), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 16)), "lane-three-uuid");
    // A uuid of the whole 24 bytes is sent with its first 23 characters and its end.
    std::memset(tr.uuid, 'u', sizeof tr.uuid);
    ASSERT_EQ(a->setGangedTrackState(a, &tr), 0);
    b = last(T('S', 'G', 'T', 'S'), 2);
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 16)), std::string(23, 'u'));
    tr.ruleId = 0;
    EXPECT_EQ(a->setGangedTrackState(a, &tr), -1);
    EXPECT_EQ(m_log.count("tred, invalid trackState info."), 1);
}

TEST_F(Anls_Tred, alarmsIntoEvents) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    flags(a) = 0;
    ASSERT_EQ(feed(a, section({alarm(6, 0, true), alarm(5, 80, false), alarm(9, 17, false)},
                              {TrafficLinkTrack{3, 2, 77, 28, 2, 1, 2, 4, 5}}, 0)),
              0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(flags(a), ANLS_PACKET_NRT);
    ASSERT_EQ(p.eventNum, 4u);
    ASSERT_EQ(p.objectNum, 3u);
    const VideoAnalyseEvent& fog = p.events[0];
    EXPECT_EQ(fog.ruleType, 194);
    EXPECT_EQ(fog.objNumOfEvent, 0u);
    EXPECT_EQ(anls::readAt<uint16_t>(&fog, 40), 3u);
    EXPECT_EQ(anls::readAt<uint8_t>(&fog, 42), 1);
    EXPECT_EQ(p.events[1].ruleType, 64);
    // An alarm's group, passed-through byte and mark; a linked track's event has none of them.
    EXPECT_EQ(p.events[1].ruleId, 2);
    EXPECT_EQ(p.events[1].indexInGroup, 1);
    EXPECT_EQ(p.events[1].svc3, 7);
    EXPECT_EQ(p.events[1].eventKind, 1);
    EXPECT_EQ(p.events[1].attribute, 0);
    EXPECT_EQ(p.events[3].ruleId, 3);
    EXPECT_EQ(p.events[3].indexInGroup, 0);
    EXPECT_EQ(p.events[3].eventKind, 0);
    EXPECT_EQ(p.objects[0].kind, 0);  // type 80 becomes 0
    EXPECT_EQ(p.objects[0].cx, -2);   // signed division
    EXPECT_EQ(p.objects[0].cy, 4);
    EXPECT_EQ(p.objects[0].x1, -10);
    EXPECT_EQ(p.objects[0].y2, 9);
    EXPECT_EQ(p.objects[0].id, 55u);
    EXPECT_EQ(p.objects[0].released, 0);  // state 1
    EXPECT_STREQ(p.objects[0].track->uuid, "road-uuid");
    EXPECT_EQ(p.events[2].ruleType, 98);  // unknown algorithm type
    EXPECT_EQ(p.objects[1].kind, 17);
    EXPECT_EQ(p.events[3].attribute, ANLS_EVENT_ATTR_LINKED);
    EXPECT_EQ(p.objects[2].kind, 28);  // linked tracks keep their type
    EXPECT_EQ(p.objects[2].released, 4);
    EXPECT_EQ(p.objects[2].cx, 2);
    EXPECT_EQ(m_log.count("unknown inRuleType:9 ?"), 1);

    ASSERT_EQ(feed(a, section({}, {}, 9000)), 0);
    flags(a) = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 8192u);  // the area holds 8192
    EXPECT_EQ(flags(a), ANLS_PACKET_RT);
    std::vector<TredAlarm> many(60, alarm(1, 1, false));
    ASSERT_EQ(feed(a, section(many, {TrafficLinkTrack{}}, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 50u);

    // The object types an alarm keeps, and those it reports as 0.
    const struct {
        uint32_t given;
        uint8_t kind;
    } kinds[] = {{1, 1}, {2, 2}, {5, 5}, {17, 17}, {27, 0}, {28, 0}, {80, 0}, {3, 0}};
    std::vector<TredAlarm> typed;
    for (const auto& k : kinds) typed.push_back(alarm(1, k.given, false));
    ASSERT_EQ(feed(a, section(typed, {}, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, sizeof kinds / sizeof kinds[0]);
    for (size_t i = 0; i < p.objectNum; ++i) EXPECT_EQ(p.objects[i].kind, kinds[i].kind) << i;
}

// Rules and snapshot settings of a type road events do not know are left out without a gap: the
// next accepted one takes the entry; all 24 that a body holds are taken.
TEST_F(Anls_Tred, unknownRuleAndShotTypesLeaveNoGapInTheFullBodies) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    auto r = ruleBlocks(TRED_MAX_RULES, 99);
    r[2] = 12;  // the first is not a road event
    ASSERT_EQ(a->setRuleConfig(a, TRED_MAX_RULES, r.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), 3364u);
    EXPECT_EQ(at<uint32_t>(b, 0), TRED_MAX_RULES - 1u);
    for (uint32_t k = 0; k + 1 < TRED_MAX_RULES; ++k) {
        EXPECT_EQ(b[4 + 140 * k + 1], k + 2) << k;  // rule id
        EXPECT_EQ(b[4 + 140 * k + 2], 2) << k;
    }
    std::vector<SnapShotConfigRecord> cfg(TRED_MAX_RULES);
    for (uint32_t k = 0; k < TRED_MAX_RULES; ++k) {
        cfg[k].ruleType = k == 0 ? 36 : 33;
        cfg[k].ruleId = static_cast<uint8_t>(k + 1);
    }
    ASSERT_EQ(a->setSnapShotConfig(a, TRED_MAX_RULES, cfg.data()), 0);
    b = last(T('S', 'H', 'O', 'T'));
    ASSERT_EQ(b.size(), 1444u);
    EXPECT_EQ(at<uint32_t>(b, 0), TRED_MAX_RULES - 1u);
    for (uint32_t k = 0; k + 1 < TRED_MAX_RULES; ++k) {
        EXPECT_EQ(b[4 + 60 * k + 54], k + 2) << k;
        EXPECT_EQ(b[4 + 60 * k + 55], 4) << k;
    }
}

// Each event's one object carries its id in both id words, in the event and in its id list,
// its state (1 -> 0, 2 -> 4) and, for an alarm with a uuid text, the text cut to 21 characters;
// a linked track's object its own id and box centre. The packet holds the frame's sequence and
// the extra bytes at the section's end.
TEST_F(Anls_Tred, theObjectsOfAlarmsAndLinkedTracksCarryTheirIdsStatesAndUuids) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    TredAlarm plain = alarm(1, 1, false), moving = alarm(2, 2, false);
    plain.objId = 41, plain.state = 2;
    std::memset(plain.uuid, 0, sizeof plain.uuid);
    moving.objId = 42;
    std::memset(moving.uuid, 'v', sizeof moving.uuid);
    const TrafficLinkTrack linked{3, 2, 77, 28, 1, 10, 20, 41, 51};
    ASSERT_EQ(feed(a, section({plain, moving}, {linked}, 16)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 17u);
    ASSERT_EQ(p.dataALen, 16u);  // the extra bytes that end the section
    ASSERT_NE(p.dataA, nullptr);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[i], 0x6d) << i;
    ASSERT_EQ(p.eventNum, 3u);
    ASSERT_EQ(p.objectNum, 3u);
    const struct {
        uint32_t id;
        uint8_t released;
        const char* uuid;  // null: no track record
    } want[] = {{41, 4, nullptr}, {42, 0, "vvvvvvvvvvvvvvvvvvvvv"}, {77, 0, nullptr}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const VideoAnalyseObject& o = p.objects[i];
        const VideoAnalyseEvent& e = p.events[i];
        EXPECT_EQ(o.id, want[i].id);
        EXPECT_EQ(o.relatedId, want[i].id);
        EXPECT_EQ(o.released, want[i].released);
        EXPECT_EQ(e.objNumOfEvent, 1u);
        EXPECT_EQ(e.objectId, want[i].id);
        ASSERT_NE(e.objIds, nullptr);
        EXPECT_EQ(e.objIds[0], want[i].id);
        if (want[i].uuid == nullptr) {
            EXPECT_EQ(o.track, nullptr);
        } else {
            ASSERT_NE(o.track, nullptr);
            EXPECT_STREQ(o.track->uuid, want[i].uuid);
        }
    }
    EXPECT_EQ(p.objects[2].x1, 10);
    EXPECT_EQ(p.objects[2].y1, 20);
    EXPECT_EQ(p.objects[2].x2, 41);
    EXPECT_EQ(p.objects[2].y2, 51);
    EXPECT_EQ(p.objects[2].cx, 25);
    EXPECT_EQ(p.objects[2].cy, 35);
    EXPECT_EQ(p.events[2].ruleType, 99);
}

// The PTZ calibration, the class and the console's debug words reach the workflow as "SCAL",
// "ICLS" and "GNRL"; the calibration logs under the road events' own name.
TEST_F(Anls_Tred, calibrationClassAndDebugWordsReachTheWorkflow) {
    VideoAnalyser* a = startTred();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* svc = service(a);
    TrafficPtzCalibration ptz{1280, 720, 100, 200, 300, 7};
    CalibrateAreaStruct area{};
    EXPECT_EQ(a->setCalibrateArea(a, 1, &area), -1);  // no PTZ record
    area.extra = &ptz;
    area.method = 1;
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    auto b = last(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(at<uint32_t>(b, 0), 1u);
    EXPECT_EQ(at<uint32_t>(b, 4), 1280u);
    EXPECT_EQ(at<int32_t>(b, 12), 7);
    EXPECT_EQ(m_log.count("ANLS_tredSetStaffs dfltImgWH(1280, 720)"), 1);
    EXPECT_EQ(m_log.count("ANLS_tredSetStaffs succeed"), 1);

    ClassStruct cls{};
    cls.classCode = 77;
    ASSERT_EQ(a->setClass(a, &cls), 0);
    b = last(T('I', 'C', 'L', 'S'));
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(at<uint32_t>(b, 0), 77u);
    EXPECT_EQ(svc->setClass(svc, nullptr), -1);
    EXPECT_EQ(m_log.count("config:(nil): wrong parameter!"), 1);

    char w[3][16] = {"debug", "a", "b"};
    char* argv[3] = {w[0], w[1], w[2]};
    ASSERT_EQ(svc->console(svc, 3, argv), 0);
    b = last(T('G', 'N', 'R', 'L'));
    ASSERT_EQ(b.size(), 164u);
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4 + 16), "b");
    EXPECT_EQ(m_log.count("ANLS_tredDebug succeed"), 1);
}

}  // namespace
}  // namespace anlstest
