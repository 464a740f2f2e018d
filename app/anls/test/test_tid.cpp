// The traffic-incident service on the real core with a scripted incident workflow (row 14, written
// from the reading side of its commands): lanes, calibration, rules by 16-bit type, snapshot
// settings, and the raw result record into events with extension bytes.
#include <gtest/gtest.h>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/test/SceneSvcSupport.h"
#include "app/anls/tid_service.h"

namespace anlstest {
namespace {

using namespace Zorvan::Intelli;

// Opens the incident scene, code 91 on workflow row 14. The service name is a parameter because
// the same scene can be started under a second name.
class Anls_Tid : public SceneSvc {
protected:
    VideoAnalyser* startTid(const char* svc = "Tid") {
        return startScene("videoAnalyseSceneTrafficEventCheck", 91, svc, 14);
    }
};

// Lanes and calibration are given larger than, or different from, what a body can hold, and the
// sent bytes are then read back at fixed offsets to see what was cut, reordered or refused.
TEST_F(Anls_Tid, sceneAndCalibration) {
    VideoAnalyser* a = startTid("Rdd");  // the second name of the same service
    ASSERT_NE(a, nullptr);
    // Point i is (i, i + 1), so a coordinate read back tells which point it came from: a y of 30
    // can only be point 29.
    std::vector<AlgPoint> pts(40);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = AlgPoint{static_cast<int32_t>(i), static_cast<int32_t>(i + 1)};
    std::vector<SceneLane> lanes(10);
    for (size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].laneNumber = static_cast<int8_t>(i + 1);
        lanes[i].leftLine = ScenePolyline{40, pts.data()};
        lanes[i].rightLine = ScenePolyline{5, pts.data()};
        lanes[i].detectLine = ScenePolyline{2, pts.data()};
        lanes[i].directionMask = 3;
    }
    SceneStruct s{};
    s.type = 91;
    s.detail.traffic.laneNumber = 10;
    s.detail.traffic.lanes = lanes.data();
    VideoAnalyser* svc = service(a);
    ASSERT_EQ(svc->setScene(svc, &s), 0);
    // The second ISCE body is the one made by the call above; starting the scene has already sent
    // the first.
    auto b = last(T('I', 'S', 'C', 'E'), 2);
    ASSERT_EQ(b.size(), 2124u);
    EXPECT_EQ(at<uint32_t>(b, 0), 8u);  // 10 lanes: 8
    // A 32-bit lane count comes first, then 264 bytes for each lane. Index 7 is the last lane
    // kept, at 4 + 264 * 7 = 1852.
    const size_t l7 = 4 + 264 * 7;
    EXPECT_EQ(b[l7], 8);
    EXPECT_EQ(at<uint32_t>(b, l7 + 4), 30u);  // left line: 30 of 40 points
    // Points travel as two 16-bit values, 4 bytes each, from entry byte 8. Point 29 is the last
    // that fits, since the right line's count follows at 8 + 4 * 30 = 128.
    EXPECT_EQ(at<int16_t>(b, l7 + 8 + 4 * 29 + 2), 30);
    EXPECT_EQ(at<uint32_t>(b, l7 + 128), 5u);
    // The detect line has no count in the entry: bytes 252 to 259 are exactly two points, and byte
    // 254 + 4 is the second point's y, which is 2 here.
    EXPECT_EQ(at<int16_t>(b, l7 + 252 + 6), 2);
    EXPECT_EQ(b[l7 + 260], 3);
    // Long side lines are shortened, but a detect line must have exactly the two points its fixed
    // place holds. Lane 3 is among the eight kept, so its third point fails the whole call.
    lanes[3].detectLine.count = 3;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(m_log.count("Copy detect line faild."), 1);

    // The staffs are passed with the type-2 one second, so the order in the body shows that the
    // service sorts them and does not simply copy the array.
    CalibrateStaff staffs[2] = {{1, 2, 3, 4, 100, 0, {}}, {5, 6, 7, 8, 200, 2, {}}};
    CalibrateAreaStruct area{};
    area.pointNumber = 3;
    area.points = pts.data();
    area.staffNumber = 2;
    area.staffs = staffs;
    EXPECT_EQ(a->setCalibrateArea(a, 1, &area), -1);
    EXPECT_EQ(m_log.count("ANLS_tidSetCalibrateArea area.pointNumber is:3, must be 4."), 1);
    area.pointNumber = 4;
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    b = last(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(b.size(), 160u);
    EXPECT_EQ(at<uint32_t>(b, 0), 4u);
    EXPECT_EQ(at<uint32_t>(b, 124), 2u);
    EXPECT_EQ(at<uint32_t>(b, 128), 2u);  // the type-2 line goes first
    // Each staff takes 16 bytes from 128: type, length, then four 16-bit coordinates. The second
    // one therefore starts at 144, and two of them end at the body's 160 bytes.
    EXPECT_EQ(at<uint32_t>(b, 128 + 4), 200u);
    EXPECT_EQ(at<int16_t>(b, 128 + 8), 5);
    EXPECT_EQ(at<uint32_t>(b, 128 + 16), 0u);
    EXPECT_EQ(a->setModuleConfig(a, 1, &area), 0);  // accepted, nothing sent
}

// Covers rule entries first, then both ways to set snapshots. The two snapshot calls produce the
// same SHOT command, so the bodies are told apart by their position in the sequence.
TEST_F(Anls_Tid, rulesAndSnapshots) {
    VideoAnalyser* a = startTid();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> pts(30, AlgPoint{3, 4});
    // The expected bytes of one rule's entry. The sensitivity is the low byte of the product: 30 x
    // 10 = 300 leaves 300 - 256 = 44, and 860 leaves 860 - 768 = 92.
    struct Rule {
        uint32_t type;
        uint8_t alg, sens, lane;
        uint32_t word132;  // the 32-bit word at 132
    } rules[] = {
        {98, 12, 44, 32,
         56 + 57 * 256 + (60u << 16) + (61u << 24)},  // roadBlock: 30 x 10 = 300 -> 44
        {21, 1, 92, 32, 48 + 49 * 256},               // parking: [86] x 10 = 860 -> 92
        {285, 11, 8, 32,
         48 + 49 * 256 + (50u << 16) + (51u << 24)},      // roadDamage: [52] = 52 x 10 -> 8
        {37, 5, 98, 32, 56 + (34u << 16) + (35u << 24)},  // jam: [61] x 10 = 610 -> 98; lane [32]
        {460, 14, 200, 32,
         52 + 53 * 256 + (56u << 16) + (57u << 24)},  // fog: [60] 20 x 10, all 8 bits
        {65, 3, 0, 32, 56 + 57 * 256},
        {500, 0, 0, 0, 0},
    };
    auto r = ruleBlocks(7, 0);
    for (size_t k = 0; k < 7; ++k) {
        uint8_t* rb = r.data() + 512 * k;
        // Each byte holds its own offset, so a value found in the entry names the rule byte it was
        // read from. The overrides below must come after this fill.
        for (int i = 32; i < 140; ++i) rb[i] = static_cast<uint8_t>(i);
        // The 16-bit type is split over two distant bytes: 285 is 0x11D, so byte 2 gets 0x1D and
        // byte 17 gets 1.
        rb[2] = static_cast<uint8_t>(rules[k].type & 0xff);
        rb[17] = static_cast<uint8_t>(rules[k].type >> 8);
        rb[12] = 0x21;
        if (k == 0) rb[33] = 30;
        if (k == 4) rb[60] = 20;
        uint32_t t = rules[k].type;
        // For rules with a region, the fill pattern must be replaced by a real count and pointer,
        // or the service would follow an address made of offsets. The place of the pair depends on
        // the type.
        if (t == 98 || t == 65) {  // region at 40 and 48
            anls::writeAt<uint32_t>(rb, 40, 4);
            anls::writeAt<const void*>(rb, 48, pts.data());
        } else if (t != 37 && t != 500) {  // region at 32 and 40
            anls::writeAt<uint32_t>(rb, 32, 4);
            anls::writeAt<const void*>(rb, 40, pts.data());
        }
    }
    ASSERT_EQ(a->setRuleConfig(a, 7, r.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    // The size is fixed whatever the number of rules: 4 bytes of count and room for 68 entries of
    // 152 bytes, 4 + 68 * 152 = 10340.
    ASSERT_EQ(b.size(), 10340u);
    // Type 500 is dropped without an entry. It stands last in the table, so entry k still belongs
    // to rules[k] in the loop below.
    EXPECT_EQ(at<uint32_t>(b, 0), 6u);
    for (size_t k = 0; k < 6; ++k) {
        size_t o = 4 + 152 * k;
        EXPECT_EQ(b[o + 2], rules[k].alg) << k;
        EXPECT_EQ(b[o + 4], 0x21);
        EXPECT_EQ(b[o + 5], rules[k].sens) << k;
        EXPECT_EQ(at<uint32_t>(b, o + 132), rules[k].word132) << k;
    }
    EXPECT_EQ(b[4 + 152 * 3 + 3], 32);                // the jam's lane number
    EXPECT_EQ(at<uint32_t>(b, 4 + 152 * 3 + 8), 0u);  // the jam has no region
    // Type 65 gets a flag word here because its rule byte 33 is not zero; the fill left 33 in it.
    EXPECT_EQ(at<uint32_t>(b, 4 + 152 * 5 + 136), 0x20000u);
    EXPECT_EQ(m_log.count("Wrong rule type(500)"), 1);
    // One rule more than the 68 entries the body has room for, so the call is refused as a whole.
    auto many = ruleBlocks(69, 98);
    EXPECT_EQ(a->setRuleConfig(a, 69, many.data()), -1);

    // Type 7 is unknown and takes no entry, so the record for 98 moves up to the second place, at
    // 4 + 60. Its count of -1 is handed on unchanged.
    SnapTimesRecord times[] = {{285, 2}, {7, 1}, {98, -1}};
    ASSERT_EQ(a->setTrafficSnapTimes(a, 3, times), 0);
    b = last(T('S', 'H', 'O', 'T'));
    // Again a fixed size: a count and 68 entries of 60 bytes, 4 + 68 * 60 = 4084.
    ASSERT_EQ(b.size(), 4084u);
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    EXPECT_EQ(b[4 + 58], 11);
    EXPECT_EQ(at<int32_t>(b, 4 + 60), -1);
    uint32_t types[3] = {0, 1, 2}, intervals[3] = {5, 6, 7};
    SnapShotConfigRecord cfg{};
    // The bit above the low 16 must not disturb the lookup: 0x101CC is still taken as 460,
    // algorithm type 14.
    cfg.ruleType = 0x10000u | 460, cfg.total = 3, cfg.shotTypes = types,
    cfg.shotIntervals = intervals, cfg.ruleId = 8;
    ASSERT_EQ(a->setSnapShotConfig(a, 1, &cfg), 0);
    b = last(T('S', 'H', 'O', 'T'), 2);
    // Shot types are stored one higher, 0 as 1 and 1 as 2. The unsupported type 2 becomes 0 and is
    // logged, while its rule is still sent.
    EXPECT_EQ(b[4 + 44], 1);
    EXPECT_EQ(b[4 + 45], 2);
    EXPECT_EQ(b[4 + 46], 0);
    EXPECT_EQ(at<uint32_t>(b, 4 + 8), 6u);
    EXPECT_EQ(b[4 + 57], 8);
    EXPECT_EQ(b[4 + 58], 14);
    EXPECT_EQ(m_log.count("TID nonSupport Shot Type(2)!"), 1);
    std::vector<SnapShotConfigRecord> big(49);
    EXPECT_EQ(a->setSnapShotConfig(a, 49, big.data()), -1);

    // A rule of twelve shots hands on its first ten; a call whose rules the service cannot take
    // at all is refused and sends nothing.
    uint32_t twelveTypes[12] = {}, twelveIntervals[12];
    for (uint32_t j = 0; j < 12; ++j) twelveIntervals[j] = j + 1;
    cfg.total = 12, cfg.shotTypes = twelveTypes, cfg.shotIntervals = twelveIntervals;
    ASSERT_EQ(a->setSnapShotConfig(a, 1, &cfg), 0);
    b = last(T('S', 'H', 'O', 'T'), 3);
    // An entry has ten 32-bit intervals from byte 4 and ten type bytes from byte 44. An eleventh
    // interval would run into the types, which is why the list is cut.
    EXPECT_EQ(at<uint32_t>(b, 4 + 4 + 4 * 9), 10u);  // the tenth interval
    EXPECT_EQ(b[4 + 44 + 9], 1);                     // the tenth shot's type
    SnapShotConfigRecord unknown = cfg;
    unknown.ruleType = 0x10000u | 500;
    EXPECT_EQ(a->setSnapShotConfig(a, 1, &unknown), -1);
    // A count of one also shows that the call with 49 records was refused earlier, by its number
    // and not for lack of a known type.
    EXPECT_EQ(m_log.count("Shot Param Sets Num 0!"), 1);
    // The three bodies are the snap times, the three-shot rule and the twelve-shot rule; neither
    // refused call added one.
    EXPECT_EQ(wf().commands(T('S', 'H', 'O', 'T')).size(), 3u);
}

// Builds a raw result: head with lanes, event records from TID_EVENTS_AT, then `extra` zero bytes.
// Lane and object counts are written as given, even above what the arrays hold, so that callers
// can test the cuts.
std::vector<uint8_t> record(const std::vector<std::pair<uint16_t, uint32_t>>& events,
                            uint32_t lanes, uint32_t extra) {
    std::vector<uint8_t> d(TID_EVENTS_AT + TID_EVENT_BYTES * events.size() + extra, 0);
    TidResultHead h{};
    // The length covers the events and the extra bytes, without the head.
    h.dataLen = static_cast<uint32_t>(TID_EVENT_BYTES * events.size() + extra);
    h.extraLen = extra;
    h.eventNum = static_cast<uint32_t>(events.size());
    h.frameSeq = 31;
    h.laneNum = lanes;
    // Nine different values, so a word found in the output lane record shows which input word it
    // came from.
    for (auto& l : h.lanes) l = TrafficLaneWords{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    std::memcpy(d.data(), &h, sizeof h);
    for (size_t i = 0; i < events.size(); ++i) {
        uint8_t* e = d.data() + TID_EVENTS_AT + TID_EVENT_BYTES * i;
        anls::writeAt<uint32_t>(e, 0, static_cast<uint32_t>(i + 1));
        anls::writeAt<uint16_t>(e, 4, events[i].first);
        anls::writeAt<uint32_t>(e, 8, events[i].second);
        anls::writeAt<uint32_t>(e, 24, 2);
        // Every object slot is filled whatever count the event announces. Ids start at 100 for the
        // first event and 200 for the second, so they tell the event as well as the slot.
        for (uint32_t k = 0; k < TID_EVENT_OBJECTS; ++k) {
            TidResultObject o{static_cast<uint32_t>(100 * (i + 1) + k),
                              2,
                              6,
                              0,
                              10,
                              20,
                              31,
                              40,
                              1.5f,
                              2.5f,
                              3.75f};
            std::memcpy(e + 28 + sizeof o * k, &o, sizeof o);
        }
    }
    return rawBody(d);
}

// Every incident type's entry: sensitivity, region, lane and the parameter words at 132..151, each
// read from the rule bytes the type names (the rule's bytes 32..139 hold their own offsets).
TEST_F(Anls_Tid, everyIncidentTypeFillsItsWords) {
    VideoAnalyser* a = startTid();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> pts(4, AlgPoint{3, 4});
    // One value copied from rule to entry. When fewer bytes are read than written, the rest must
    // be zero: for the jam, {132, 2, 56, 1} puts 56 in byte 132 and 0 in byte 133.
    struct Field {
        uint32_t at;       // entry offset
        uint8_t width;     // bytes written
        uint32_t from;     // rule offset
        uint8_t srcWidth;  // bytes read (the rest of the width is 0)
    };
    struct Type {
        uint32_t app;
        uint8_t alg;
        int sensFrom;  // -1: none
        bool times10;
        int regionAt;  // 32 or 40 (points 8 further); 0: no region, the lane from [32]
        std::vector<Field> fields;
    } types[] = {
        {21,
         1,
         86,
         true,
         32,
         {{132, 2, 48, 2},
          {136, 2, 136, 2},
          {140, 1, 131, 1},
          {141, 1, 134, 1},
          {142, 1, 132, 1},
          {143, 1, 133, 1},
          {144, 2, 138, 2}}},
        {33,
         2,
         -1,
         false,
         32,
         {{132, 4, 56, 4}, {136, 4, 60, 4}, {140, 4, 64, 4}, {144, 2, 54, 2}}},
        {65, 3, -1, false, 40, {{132, 2, 56, 2}}},
        {43,
         4,
         -1,
         false,
         40,
         {{132, 2, 72, 2},
          {136, 2, 34, 2},
          {144, 2, 56, 2},
          {146, 2, 60, 2},
          {148, 2, 64, 2},
          {150, 2, 68, 2}}},
        {37, 5, 61, true, 0, {{132, 2, 56, 1}, {134, 2, 34, 2}, {136, 2, 36, 2}, {138, 2, 72, 2}}},
        {196, 6, -1, false, 32, {{132, 4, 76, 4}, {136, 1, 88, 1}}},
        {67, 7, -1, false, 0, {}},
        {64, 8, 64, true, 40, {{132, 2, 60, 2}, {134, 2, 56, 2}}},
        {11,
         9,
         68,
         false,
         32,
         {{132, 2, 64, 2}, {134, 2, 66, 2}, {136, 2, 76, 2}, {138, 2, 72, 2}}},
        {10,
         10,
         56,
         false,
         32,
         {{132, 2, 48, 2}, {134, 2, 52, 2}, {136, 2, 72, 2}, {138, 2, 60, 2}}},
        {285, 11, 52, true, 32, {{132, 2, 48, 2}, {134, 2, 50, 2}, {140, 4, 64, 4}}},
        {98, 12, 33, true, 40, {{132, 2, 56, 2}, {134, 2, 60, 2}, {140, 4, 64, 4}}},
        {99, 13, 64, true, 40, {{132, 2, 56, 2}, {134, 2, 60, 2}, {140, 4, 68, 4}}},
        {460, 14, 60, true, 32, {{132, 2, 52, 2}, {134, 2, 56, 2}, {136, 1, 48, 1}}},
    };
    const size_t n = sizeof types / sizeof types[0];
    auto r = ruleBlocks(n, 0);
    for (size_t k = 0; k < n; ++k) {
        uint8_t* rb = r.data() + 512 * k;
        for (int i = 32; i < 140; ++i) rb[i] = static_cast<uint8_t>(i);
        rb[2] = static_cast<uint8_t>(types[k].app & 0xff);
        rb[17] = static_cast<uint8_t>(types[k].app >> 8);
        // This overwrites part of the offset pattern. The checks below read the rule bytes after
        // that change, so their expected values stay right.
        if (types[k].regionAt != 0) {
            anls::writeAt<uint32_t>(rb, types[k].regionAt, 4);
            anls::writeAt<const void*>(rb, types[k].regionAt + 8, pts.data());
        }
    }
    ASSERT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(n), r.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    // No type may be skipped here, or entry k would no longer match types[k].
    ASSERT_EQ(at<uint32_t>(b, 0), n);
    for (size_t k = 0; k < n; ++k) {
        const Type& t = types[k];
        const uint8_t* rb = r.data() + 512 * k;
        const size_t o = 4 + 152 * k;
        EXPECT_EQ(b[o + 2], t.alg) << t.app;
        uint8_t sens = 0;
        if (t.sensFrom >= 0)
            sens = static_cast<uint8_t>(rb[t.sensFrom] * (t.times10 ? 10u : 1u) & 0xffu);
        EXPECT_EQ(b[o + 5], sens) << t.app;
        EXPECT_EQ(at<uint32_t>(b, o + 8), t.regionAt != 0 ? 4u : 0u) << t.app;
        EXPECT_EQ(b[o + 3], t.regionAt == 0 ? 32 : 0) << t.app;
        // Starts as zeros for entry bytes 132 to 151, so a byte that no field names is checked to
        // be 0 too.
        uint8_t want[20] = {};
        for (const Field& f : t.fields) std::memcpy(want + (f.at - 132), rb + f.from, f.srcWidth);
        // This word is derived and not copied, so the field table can't express it: a non-zero
        // rule byte 33 gives 0x20000 at entry byte 136.
        if (t.alg == 3) anls::writeAt<uint32_t>(want, 4, rb[33] != 0 ? 0x20000u : 0u);
        for (size_t i = 0; i < sizeof want; ++i)
            EXPECT_EQ(b[o + 132 + i], want[i]) << t.app << " byte " << 132 + i;
    }
}

// Feeds one record that exceeds the lane and object limits and mixes known and unknown event
// types, then smaller ones for single words and for counts that don't match the data.
TEST_F(Anls_Tid, resultRecord) {
    VideoAnalyser* a = startTid();
    ASSERT_NE(a, nullptr);
    // Cleared first, so the flags read later come from this record alone.
    flags(a) = 0;
    ASSERT_EQ(feed(a, record({{15, 1}, {11, 2}, {12, 40}}, 10, 20)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
    EXPECT_EQ(p.dataALen, 20u);
    EXPECT_EQ(p.listNum, 8u);  // 10 lane records: 8
    // Output lane records are 128 bytes each, and the eighth is the last. The input words are
    // rearranged: the value 4 lands at 72, 9 at 52, and 6 at 56 as a float.
    const auto* lane = static_cast<const uint8_t*>(p.listB) + 128 * 7;
    EXPECT_EQ(anls::readAt<uint32_t>(lane, 72), 4u);
    EXPECT_EQ(anls::readAt<uint32_t>(lane, 52), 9u);
    EXPECT_FLOAT_EQ(anls::readAt<float>(lane, 56), 6.0f);
    ASSERT_EQ(p.eventNum, 3u);
    // The type is again split into bytes: 547 is 0x223, so ruleType gets 0x23 and the extension
    // byte 2.
    EXPECT_EQ(p.events[0].ruleType, 0x23);  // 15 is not an incident type: 547
    EXPECT_EQ(p.events[0].extra->svc0[0], 2);
    EXPECT_EQ(p.events[1].ruleType, 285 & 0xff);
    EXPECT_EQ(p.events[1].extra->svc0[0], 1);
    EXPECT_EQ(p.events[1].objNumOfEvent, 2u);
    EXPECT_EQ(p.events[2].objNumOfEvent, 32u);  // 40 objects: 32
    // Objects are packed event after event: 1 + 2 + 32 = 35.
    EXPECT_EQ(p.objectNum, 35u);
    // Index 1 is the second event's first object, as the first event has just one. Both objects
    // carry the same type and sub type, so the different kinds come from the event's type.
    const VideoAnalyseObject& road = p.objects[1];
    EXPECT_EQ(road.kind, 155);  // road damage: sub type 6
    EXPECT_FLOAT_EQ(anls::readAt<float>(road.attr->bytes, 8), 3.75f);
    EXPECT_EQ(p.objects[0].kind, 2);
    EXPECT_EQ(p.objects[0].released, 4);
    EXPECT_EQ(p.objects[0].cx, 20);
    EXPECT_EQ(m_log.count("TID too much obj, packet objectNumber:35, event objNum:32."), 1);
    // The event's index in group, its byte 3 and its mark, each from its own word.
    auto marked = record({{11, 1}}, 0, 0);
    // rawBody puts 8 bytes in front of the record, so offsets into the finished body start after
    // them.
    uint8_t* me = marked.data() + 8 + TID_EVENTS_AT;
    anls::writeAt<uint32_t>(me, 12, 3);
    anls::writeAt<uint32_t>(me, 16, 5);
    anls::writeAt<uint32_t>(me, 20, 1);
    ASSERT_EQ(feed(a, marked), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].indexInGroup, 3);
    EXPECT_EQ(p.events[0].svc3, 5);
    EXPECT_EQ(p.events[0].eventKind, 1);
    // Counts beyond the record are cut to what it holds.
    auto lying = record({{1, 1}}, 0, 0);
    // Past the 8 bytes in front, the event count is the head's third word. It now claims 32 events
    // where one is present.
    anls::writeAt<uint32_t>(lying.data(), 8 + 8, 32);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 1u);
    // Two bytes can't hold even the head, so the feed itself fails.
    EXPECT_EQ(feed(a, rawBody({1, 2})), -1);
}

}  // namespace
}  // namespace anlstest
