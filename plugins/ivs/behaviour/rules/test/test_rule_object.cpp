// The left and taken objects module and its image sub-algorithm on generated grey pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

// A grey 1920 x 1080 scene in which a textured patch can be put down and taken away, with the
// motion box the motion link reports for it.
struct Scene {
    std::vector<uint8_t> luma = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 128);
    zvivs_rect_t patch{{900, 480}, {1020, 600}};
    zvivs_rect_t motion[1];
    zvivs_alg_fgbg_info_t fg{};
    Scene() {
        fg.byte_size = sizeof fg;
        fg.type = 3;
        fg.det_rects = motion;
    }
    void put(bool present) {
        for (int y = patch.ul.y; y < patch.lr.y; ++y)
            for (int x = patch.ul.x; x < patch.lr.x; ++x)
                luma[static_cast<size_t>(y) * kWidth + x] =
                    present ? (((x / 8) + (y / 8)) % 2 ? 220 : 40) : static_cast<uint8_t>(128);
    }
    void moving(bool on) {
        motion[0] = patch;
        fg.ivs_det_num = on ? 1 : 0;
    }
};

RuleSpec objectRule(uint32_t status, int thresh_sec = 2) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE,
                              sizeof(zvivs_funcfg_iaa_object_surveillance_t), status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{200, 200}, {800, 200}, {800, 800}, {200, 800}});
    s.fn<zvivs_funcfg_iaa_object_surveillance_t>()->thresh_sec = thresh_sec;
    return s;
}

struct Seen {
    int frame;
    uint32_t status;
    uint32_t id;
};

// Frames 0..49 grey; the patch from frame 50 (with its motion box) until `removed`.
std::vector<Seen> run(ModuleRun& m, Scene& sc, int frames, int removed, bool person) {
    std::vector<Seen> seen;
    m.world().setPictureData(sc.luma.data());
    m.world().setForeground(&sc.fg);
    for (int f = 0; f < frames; ++f) {
        const bool present = f >= 50 && f < removed;
        sc.put(present);
        sc.moving(f >= 50);
        std::vector<Track> dets;
        if (person) {
            Track p{1, (900 + 1020) / 2 * 1024 / kWidth, (480 + 600) / 2 * 1024 / kHeight, 70, 130};
            dets.push_back(p);
        }
        m.world().setDetections(dets);
        EXPECT_EQ(m.frame({}), 0) << "frame " << f;
        for (int i = 0; i < m.alerts(); ++i)
            seen.push_back({f, m.status(i), m.alert(i).obj_info[0]->id});
    }
    return seen;
}

}  // namespace

TEST(RuleObject, PatchLeftThenTaken) {
    ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
    ASSERT_EQ(m.create(), 0);
    Scene sc;
    auto seen = run(m, sc, 320, 200, false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, 2048u);
    // after the box has become static (11 hits) and about the alarm time (50 frames) of change
    EXPECT_GT(seen[0].frame, 50 + 10 + 40);
    EXPECT_LT(seen[0].frame, 50 + 10 + 80);
    EXPECT_EQ(seen[0].id, static_cast<uint32_t>(BALG_TOA_FIRST_ID));
    EXPECT_EQ(seen[1].status, 4096u);
    EXPECT_GT(seen[1].frame, 200);
}

TEST(RuleObject, NothingUnderAPersonDetection) {
    ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
    ASSERT_EQ(m.create(), 0);
    Scene sc;
    EXPECT_TRUE(run(m, sc, 200, 1000, true).empty());
}

TEST(RuleObject, CreateRefusals) {
    // no accepted rule: the rule check needs one
    ModuleRun none("iaa_alert_object", objectRule(0x0100), 8, 64);
    EXPECT_EQ(none.create(), -15);
    RuleSpec small = objectRule(0x0800);
    small.geo<zvivs_alert_region_info_t>()->alert_region.point_num = 2;
    ModuleRun two_points("iaa_alert_object", small, 8, 64);
    EXPECT_EQ(two_points.create(), -15);
}

TEST(RuleToa, EdgeEnergyAndMemory) {
    std::vector<uint8_t> flat(BALG_TOA_WORK_W * BALG_TOA_WORK_H, 100), edged = flat;
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            edged[static_cast<size_t>(y) * BALG_TOA_WORK_W + x] = x < 30 ? 20 : 230;
    EXPECT_EQ(balg_toa_edge_energy(flat.data(), 10, 5, 50, 40), 0);
    EXPECT_GT(balg_toa_edge_energy(edged.data(), 10, 5, 50, 40), 0);
    EXPECT_EQ(balg_toa_edge_energy(edged.data(), 10, 5, 12, 40), 0);  // no interior
    int32_t size = 0;
    EXPECT_EQ(ZVIVS_TOA_Control(ZVIVS_ALG_CMD_MEM, &size), 0);
    EXPECT_EQ(size, 0x500000);
    EXPECT_EQ(ZVIVS_TOA_Control(ZVIVS_ALG_CMD_MEM, nullptr), -2);
    EXPECT_EQ(ZVIVS_TOA_Control(99, &size), -3);
}
