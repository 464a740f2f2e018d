// The vehicle-density service on the real core with a scripted workflow (row 27): rule records,
// calibration lines, the synchronous vehicle-number query, and result regions into objects and
// alarm events.
#include <gtest/gtest.h>

#include "app/anls/SceneRecords.h"
#include "app/anls/tds_service.h"
#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {
namespace {

class Anls_Tds : public SceneSvc {
protected:
    VideoAnalyser* startTds() {
        return startScene("videoAnalyseSceneVehiclesDistri", 69, "Tds", 27);
    }
};

TEST_F(Anls_Tds, rulesCalibrationAndQuery) {
    VideoAnalyser* a = startTds();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(2 * 40);
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<int32_t>(i);
    auto rules = [&](size_t n, uint32_t detect, uint32_t roi) {
        auto r = ruleBlocks(n, 197);
        for (size_t k = 0; k < n; ++k) {
            uint8_t* b = r.data() + 512 * k;
            b[2] = k % 2 == 0 ? 197 : 198;
            anls::writeAt<uint32_t>(b, 32, detect);
            anls::writeAt<const void*>(b, 40, pts.data());
            anls::writeAt<uint32_t>(b, 48, roi);
            anls::writeAt<const void*>(b, 56, pts.data());
            anls::writeAt<uint16_t>(b, 72, 1);
            anls::writeAt<uint16_t>(b, 74, 20);
            anls::writeAt<uint16_t>(b, 76, 30);
            anls::writeAt<uint16_t>(b, 78, 1);
            anls::writeAt<uint16_t>(b, 80, 40);
            anls::writeAt<uint32_t>(b, 84, 70000);
        }
        return r;
    };
    struct Case {
        size_t rules;
        uint32_t detect, roi;
        int rc;
        uint32_t accepted;
    } cases[] = {
        {20, 4, 32, 0, 16},  // only the first 16 are sent
        {2, 4, 2, 0, 0},     // a 2-point ROI fills its record but is not counted
        {1, 33, 4, -1, 0},   // a detection region of 33 points does not fit the record
        {1, 4, 33, 0, 0},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        auto r = rules(c.rules, c.detect, c.roi);
        EXPECT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(c.rules), r.data()), c.rc);
        if (c.rc != 0) continue;
        auto b = last(T('I', 'S', 'E', 'T'), ++sent);
        ASSERT_EQ(b.size(), sizeof(TdsRuleBody));
        EXPECT_EQ(at<uint32_t>(b, 0), c.accepted);
        EXPECT_EQ(at<uint32_t>(b, 8 + 4), 197u);
        EXPECT_EQ(at<uint32_t>(b, 8 + 12), c.detect);
        // Counted or not, each record carries its rule's words.
        EXPECT_EQ(at<uint16_t>(b, 8 + 544), 1u) << c.roi;
        EXPECT_EQ(at<uint16_t>(b, 8 + 548), 20u) << c.roi;
        EXPECT_EQ(at<uint32_t>(b, 8 + 556), 70000u) << c.roi;
        if (c.rules >= 2) {
            EXPECT_EQ(at<uint32_t>(b, 8 + 560 + 548), 30u + (1u << 16)) << c.roi;
        }
    }
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    EXPECT_EQ(digest(b),
              494142678876707075ull);  // the whole body, pinned before its entries were shared
    const size_t road = 8, park = 8 + 560;
    EXPECT_EQ(at<int32_t>(b, road + 276 + 8 * 31 + 4), 63);  // the 32nd ROI point
    EXPECT_EQ(at<uint16_t>(b, road + 548), 20u);             // road: minDuration
    EXPECT_EQ(at<uint16_t>(b, road + 546), 30u);
    EXPECT_EQ(at<uint16_t>(b, road + 552), 40u);
    EXPECT_EQ(at<uint32_t>(b, road + 556), 70000u);
    EXPECT_EQ(at<uint16_t>(b, park + 546), 20u);               // park: threshold
    EXPECT_EQ(at<uint32_t>(b, park + 548), 30u + (1u << 16));  // park: the 32-bit interval at 76
    EXPECT_EQ(at<uint32_t>(b, 8 + 560 * 16 - 4), 0u);          // room for 16 records only
    EXPECT_EQ(m_log.count("detectRegion config error! pointNumber is 2"),
              2);  // both rules of the case
    // Each ROI point of the eight park rules sent first is logged with its index and values.
    EXPECT_EQ(m_log.count("j:31 point[31](62,63)"), 8);

    Zorvan::Intelli::CalibrateStaff staffs[5] = {{1, 2, 3, 4, 0, 0, {}}, {5, 6, 7, 8, 0, 0, {}}};
    Zorvan::Intelli::CalibrateAreaStruct area{};
    area.staffNumber = 2;
    area.staffs = staffs;
    EXPECT_EQ(a->setCalibrateArea(a, 2, &area), -1);
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    b = last(T('S', 'C', 'A', 'L'));
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 16 + 12), 8u);
    area.staffNumber = 4;  // the most the body holds
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'C', 'A', 'L'), 2), 0), 4u);
    area.staffNumber = 5;
    EXPECT_EQ(a->setCalibrateArea(a, 1, &area), -1);
    EXPECT_EQ(m_log.count("staffCount error !"), 1);

    wf().answer(T('T', 'C', 'A', 'L'), 0,
                [](uint8_t* body, uint32_t) { anls::writeAt<uint32_t>(body, 16, 23); });
    uint32_t vehicles = 0;
    ASSERT_EQ(a->setTdsRoiRegion(a, reinterpret_cast<void*>(uintptr_t{7}),
                                 reinterpret_cast<void*>(uintptr_t{1} << 40), &vehicles),
              0);
    EXPECT_EQ(vehicles, 23u);
    b = last(T('T', 'C', 'A', 'L'));
    EXPECT_EQ(at<uint32_t>(b, 0), 7u);
    EXPECT_EQ(at<uint64_t>(b, 8), uint64_t{1} << 40);
    EXPECT_EQ(a->setTdsRoiRegion(a, nullptr, nullptr, nullptr), -1);
}

std::vector<uint8_t> result(const std::vector<std::pair<int8_t, int8_t>>& alarms,
                            uint32_t announced = 0) {
    std::vector<uint8_t> s(TDS_RESULT_HEAD + sizeof(TdsRegion) * alarms.size(), 0);
    TdsResultHead h{};
    h.frameSeq = 12;
    h.regionNum = announced != 0 ? announced : static_cast<uint32_t>(alarms.size());
    std::memcpy(s.data(), &h, sizeof h);
    for (size_t k = 0; k < alarms.size(); ++k) {
        TdsRegion g{};
        g.ruleId = static_cast<uint32_t>(k + 1);
        g.ruleType = 197;
        g.vehicleNum = 9;
        g.queueLen = 4;
        g.state[0] = 1, g.state[1] = 2;
        g.vehicleAlarm = alarms[k].first;
        g.queueAlarm = alarms[k].second;
        std::memcpy(s.data() + TDS_RESULT_HEAD + sizeof g * k, &g, sizeof g);
    }
    return fmmBody({{0, s}});
}

TEST_F(Anls_Tds, regionsIntoObjectsAndEvents) {
    VideoAnalyser* a = startTds();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.resultData, nullptr);
    struct Case {
        std::vector<std::pair<int8_t, int8_t>> alarms;
        uint32_t announced, objects, events;
    } cases[] = {
        {{{1, 1}}, 0, 1, 2},
        {{{0, 0}, {0, 1}}, 0, 2, 1},
        {std::vector<std::pair<int8_t, int8_t>>(12, {1, 1}), 0, 12, 16},  // 24 alarms, 16 fit
        {{{1, 0}}, 30, 1, 1},  // a count beyond the section
    };
    for (const Case& c : cases) {
        flags(a) = 0;
        ASSERT_EQ(feed(a, result(c.alarms, c.announced)), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.objectNum, c.objects);
        EXPECT_EQ(p.eventNum, c.events);
        EXPECT_EQ(flags(a), ANLS_PACKET_RT | (c.events != 0 ? ANLS_PACKET_NRT : 0u));
        const auto* blk = p.objects[0].attr->bytes;
        EXPECT_EQ(anls::readAt<uint32_t>(blk, 4), 9u);
        EXPECT_EQ(anls::readAt<uint32_t>(blk, 8), 4u);
        EXPECT_EQ(blk[1], 2);
    }
    feed(a, result({{1, 1}}));
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(anls::readAt<uint8_t>(&p.events[0], TDS_EVENT_VEH_FLAG), 1);
    EXPECT_EQ(anls::readAt<uint32_t>(&p.events[0], TDS_EVENT_VEH_COUNT), 9u);
    EXPECT_EQ(anls::readAt<uint8_t>(&p.events[1], TDS_EVENT_QUEUE_FLAG), 1);
    EXPECT_EQ(anls::readAt<uint32_t>(&p.events[1], TDS_EVENT_QUEUE_COUNT), 4u);
    EXPECT_EQ(p.events[1].ruleType, 197);
    // The region's object is named by its rule: id and kind.
    EXPECT_EQ(p.objects[0].kind, 197);
    EXPECT_EQ(p.objects[0].id, p.events[0].ruleId);
    EXPECT_EQ(feed(a, fmmBody({{3, {1, 2}}})), -1);  // no section 0
    // Missing arguments: -1 with their lines, the result's as a warning.
    VideoAnalyser* s = service(a);
    EXPECT_EQ(anls::svcHead(s)->onResult(s, nullptr), -1);
    EXPECT_EQ(m_log.countAt(OSA_LOG_WARN, "Param Input Error"), 1);
    EXPECT_EQ(s->setScene(s, nullptr), -1);
    EXPECT_EQ(m_log.count("Parameter is NULL!"), 1);
}

}  // namespace
}  // namespace anlstest
