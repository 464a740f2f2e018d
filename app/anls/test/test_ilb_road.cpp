// The road of a building rule through the real illegal-building workflow row (15) and its
// stand-in plug-in: the service's rule command reaches the workflow, the plug-in's alarms come
// back as packets with the application's type, sub-type and state codes.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "app/anls/anls_services.h"
#include "app/anls/ilb_service.h"
#include "app/anls/test/SceneSvcSupport.h"
#include "app/config/AlgRecords.h"
#include "app/workflows/wkfl_table.h"

#ifdef ANLS_TEST_ILB_PLUGIN

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;

struct Seen {
    std::mutex m;
    std::atomic<int> withEvents{0};
    uint8_t ruleId = 0, ruleType = 0, kind = 0, sub = 0, state = 0;
    uint32_t objId = 0, rawLen = 0;
};

int onRt(void* user, VideoAnalysePacket* p) {
    auto* s = static_cast<Seen*>(user);
    if (p->eventNum == 0 || p->objectNum == 0) return 0;
    std::lock_guard<std::mutex> lock(s->m);
    s->ruleId = p->events[0].ruleId;
    s->ruleType = p->events[0].ruleType;
    s->objId = p->objects[0].id;
    s->kind = p->objects[0].kind;
    s->sub = p->objects[0].subType;
    s->state = p->objects[0].released;
    s->rawLen = p->dataALen;
    s->withEvents++;
    return 0;
}

class Anls_IlbRoad : public AnlsCore {
protected:
    // The callbacks' records live with the fixture: TearDown releases a case's analysers before
    // they go, also when the case ends early at a failed assertion.
    Seen& seenRecord() { return m_seen.emplace_back(); }
    std::deque<Seen> m_seen;
};

TEST_F(Anls_IlbRoad, aBuildingRuleGivesPacketsOfThePluginsAlarms) {
    configure(
        R"({"supportScene": ["videoAnalyseSceneIllegalBuilding"], "algCfg": [{"chnId": 0, "algCaps": [
                 {"sceneType": "videoAnalyseSceneIllegalBuilding", "unused": 0}]}]})",
        R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneIllegalBuilding",
                 "service": "Ilb", "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {
                 "mode": "polling", "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 640, "imgHeight": 360,
                 "imgFormat": "NV21"}]}}]})");
    writeFile(m_root.path() + "/app/alg/ilbCfg/cfg/icity_illegal_building_config.json",
              R"({"caps": {"max_rule_nr": 32}, "script": [{"from": 1, "to": 100000,
                 "objects": [{"id": 5, "type": 31, "subType": 11, "state": 2, "rect": [100, 100, 300, 200]}],
                 "alarms": [{"rule": 7, "objects": [5]}]}]})");
    // The workflow opens the plug-in by its bare name through the run path.
    PreloadedPlugin plugin(ANLS_TEST_ILB_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ANLS_wkfTableSet(WKFL_ROW_ILB, WKFL_ilbRow());
    for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
        ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
    m_ownTables = true;
    start();
    Seen& seen = seenRecord();
    VideoAnalyser* a = create(0, onRt, nullptr, &seen);
    ASSERT_NE(a, nullptr);
    auto s = scene(106);
    ASSERT_EQ(a->setScene(a, s.data()), 0);
    std::vector<AlgPoint> whole = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    std::vector<uint32_t> types = {133, 108};
    auto r = ruleBlocks(1, ILB_RULE_TYPE);
    r[0] = 7;
    anls::writeAt<uint32_t>(r.data(), 56, 4);
    anls::writeAt<const void*>(r.data(), 64, whole.data());
    anls::writeAt<uint32_t>(r.data(), 72, 2);
    anls::writeAt<const void*>(r.data(), 80, types.data());
    ASSERT_EQ(a->setRuleConfig(a, 1, r.data()), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 2; }, 20000));
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.ruleId, 7);
        EXPECT_EQ(seen.ruleType, ILB_RULE_TYPE);
        EXPECT_EQ(seen.objId, 5u);
        EXPECT_EQ(seen.kind, 133);   // algorithm type 31
        EXPECT_EQ(seen.sub, 1);      // sub-type 11 of type 31
        EXPECT_EQ(seen.state, 1);    // algorithm state 2
        EXPECT_GT(seen.rawLen, 0u);  // the object section travels as raw data
    }
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
}

}  // namespace
}  // namespace anlstest

#endif
