// The road of a rule on the perimeter scene with the real IVS workflow row and its test plug-in:
// the analyser sets the scene, the IVS service converts the rule into "ISET", the workflow hands
// frames of the stand-in video to the plug-in, and its alerts come back as packets.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/anls_cfg.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_scene.h"

#ifdef ANLS_TEST_IVS_PLUGIN

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

struct Seen {
    std::mutex m;
    std::atomic<int> rt{0}, withEvents{0}, nrt{0};
    uint8_t ruleType = 255, ruleId = 0;
    uint32_t action = 0, objects = 0;
    bool boxInside = false;
};

int onRt(void* user, VideoAnalysePacket* p) {
    auto* s = static_cast<Seen*>(user);
    s->rt++;
    if (p->eventNum == 0) return 0;
    std::lock_guard<std::mutex> lock(s->m);
    s->ruleType = p->events[0].ruleType;
    s->ruleId = p->events[0].ruleId;
    s->action = p->events[0].action;
    s->objects = p->events[0].objNumOfEvent;
    if (p->objectNum > 0) {
        const VideoAnalyseObject& o = p->objects[0];
        s->boxInside = o.x1 >= 0 && o.x2 <= 1023 && o.x1 < o.x2 && o.y1 < o.y2;
    }
    s->withEvents++;
    return 0;
}
int onNrt(void* user, VideoAnalysePacket*) {
    static_cast<Seen*>(user)->nrt++;
    return 0;
}

class Anls_Road : public AnlsCore {
protected:
    // The callbacks' records live with the fixture: TearDown releases a case's analysers before
    // they go, also when the case ends early at a failed assertion.
    Seen& seenRecord() { return m_seen.emplace_back(); }
    std::deque<Seen> m_seen;
};

TEST_F(Anls_Road, aRegionRuleGivesEventsOfTheMovingBox) {
    configure(R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal",
                 "dlopenAlgLibEn": 1, "algLibPath": "./alg/libwkfl_test_ivs.so", "cfgFilePath": "./alg/ivs/cfg.json",
                 "rulesMaxNum": 4, "alertMaxNum": 2, "detectMaxNum": 16}]}]})");
    writeFile(m_root.path() + "/app/alg/ivs/cfg.json", "{}");
    std::filesystem::copy_file(ANLS_TEST_IVS_PLUGIN, m_root.path() + "/app/alg/libwkfl_test_ivs.so",
                               std::filesystem::copy_options::overwrite_existing);
    ANLS_wkfTableSet(WKFL_ROW_IVS, WKFL_ivsRow());
    for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
        ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
    m_ownTables = true;
    start();
    Seen& seen = seenRecord();
    VideoAnalyser* a = create(0, onRt, onNrt, &seen);
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    std::vector<AlgPoint> whole = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    VideoAnalyseRuleConfig rule;
    std::memset(&rule, 0, sizeof rule);
    rule.id = 3;
    rule.enable = 1;
    rule.ruleType = 1;
    rule.objectTypeMask = 0xffff;
    rule.detail.crossRegion.region = RulePointList{4, whole.data()};
    rule.detail.crossRegion.actionMask = 4;  // inside
    rule.detail.crossRegion.sensitivity = 5;
    ASSERT_EQ(a->setRuleConfig(a, 1, &rule), 0);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(waitFor([&] { return seen.withEvents.load() >= 3; }, 20000))
        << "packets " << seen.rt.load();
    {
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.ruleId, 3);
        EXPECT_EQ(seen.ruleType, 1);  // cross region
        EXPECT_EQ(seen.action & 0x4u,
                  0x4u);  // the alarm bit of "inside" becomes the appearing flag
        EXPECT_GE(seen.objects, 1u);
        EXPECT_TRUE(seen.boxInside);
    }
    EXPECT_TRUE(waitFor([&] { return seen.nrt.load() >= 1; }));  // events also go the slow way
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(release(a), 0);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_EQ(st.delivered, st.released);  // every frame went back to the platform
}

}  // namespace
}  // namespace anlstest

#endif
