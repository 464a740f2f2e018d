// The left and taken objects module and its image sub-algorithm on generated grey pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

// A grey 1920 x 1080 scene in which textured patches can be put down and taken away, each with
// the motion box the motion link reports for it (picture pixels).
struct Scene {
    std::vector<uint8_t> luma = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 128);
    std::vector<zvivs_rect_t> patches{{{900, 480}, {1020, 600}}};
    std::vector<zvivs_rect_t> motion = patches;
    zvivs_alg_fgbg_info_t fg{};
    Scene() {
        fg.byte_size = sizeof fg;
        fg.type = 3;
    }
    // Patches each moving as its own box.
    explicit Scene(std::vector<zvivs_rect_t> p) : Scene() { patches = motion = std::move(p); }
    // One patch and the motion box reported inside it.
    Scene(zvivs_rect_t patch, zvivs_rect_t box) : Scene() {
        patches = {patch};
        motion = {box};
    }
    void put(bool present) {
        for (const zvivs_rect_t& patch : patches)
            for (int y = patch.ul.y; y < patch.lr.y; ++y)
                for (int x = patch.ul.x; x < patch.lr.x; ++x)
                    luma[static_cast<size_t>(y) * kWidth + x] =
                        present ? (((x / 8) + (y / 8)) % 2 ? 220 : 40) : static_cast<uint8_t>(128);
    }
    void moving(bool on) {
        fg.det_rects = motion.data();
        fg.ivs_det_num = on ? static_cast<int32_t>(motion.size()) : 0;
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
    std::array<int16_t, 4> rect;  // the object's box, 1024 space
    int rule_id;
};

// Creates the run and gives it the scene's picture and foreground, which it reads every frame;
// the creation's result.
int startOnScene(ModuleRun& m, Scene& sc) {
    const int rc = m.create();
    m.world().setPictureData(sc.luma.data());
    m.world().setForeground(&sc.fg);
    return rc;
}

// A rule reporting left and taken objects (0x0800 | 0x1000) that repeats a left report after
// `repeat_sec` (0: no repeat).
RuleSpec leftOrTakenRule(int32_t repeat_sec) {
    RuleSpec spec = objectRule(0x0800 | 0x1000);
    spec.fn<zvivs_funcfg_iaa_object_surveillance_t>()->repeat_sec = repeat_sec;
    return spec;
}

// Frames 0..49 grey; the patches from frame 50 (with their motion boxes) until `removed`. `before`
// runs ahead of every frame.
std::vector<Seen> run(ModuleRun& m, Scene& sc, int frames, int removed, bool person,
                      const std::function<void(int)>& before = nullptr, float person_conf = 0.9f) {
    std::vector<Seen> seen;
    m.world().setPictureData(sc.luma.data());
    m.world().setForeground(&sc.fg);
    for (int f = 0; f < frames; ++f) {
        if (before) before(f);
        const bool present = f >= 50 && f < removed;
        sc.put(present);
        sc.moving(f >= 50);
        std::vector<Track> dets;
        if (person) {
            Track p{1, (900 + 1020) / 2 * 1024 / kWidth, (480 + 600) / 2 * 1024 / kHeight, 70, 130};
            dets.push_back(p);
        }
        m.world().setDetections(dets, person_conf);
        EXPECT_EQ(m.frame({}), 0) << "frame " << f;
        for (int i = 0; i < m.alerts(); ++i) {
            const zvivs_pub_obj_info_t* o = m.alert(i).obj_info[0];
            seen.push_back({f,
                            m.status(i),
                            o->id,
                            {o->rect[0], o->rect[1], o->rect[2], o->rect[3]},
                            static_cast<int>(m.alert(i).rule->rule_id)});
        }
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
    // a rule asking for one of the two gets that one alone
    for (const uint32_t mask : {0x0800u, 0x1000u}) {
        ModuleRun one("iaa_alert_object", objectRule(mask), 8, 64);
        ASSERT_EQ(one.create(), 0);
        Scene s1;
        const auto got = run(one, s1, 320, 200, false);
        ASSERT_EQ(got.size(), 1u) << mask;
        EXPECT_EQ(got[0].status, mask);
        EXPECT_EQ(got[0].frame, seen[mask == 0x0800u ? 0 : 1].frame) << mask;
    }
}

TEST(RuleObject, TheSameSpotIsNotReportedAgainWhileItsTakenReportSettles) {
    // Left, then taken; then, after the motion track ends, the patch comes back at the same
    // spot: its new alarm candidate overlaps the settling track of the taken report and is
    // dropped.
    ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
    Scene sc;
    ASSERT_EQ(startOnScene(m, sc), 0);
    std::vector<uint32_t> statuses;
    int taken = -1;
    for (int f = 0; f < 520; ++f) {
        const bool back = taken >= 0 && f > taken + 4;
        sc.put((f >= 50 && f < 200) || back);
        sc.moving(f >= 50 && (taken < 0 || back));
        m.world().setDetections({});
        ASSERT_EQ(m.frame({}), 0) << "frame " << f;
        for (int i = 0; i < m.alerts(); ++i) {
            statuses.push_back(m.status(i));
            if (m.status(i) == 4096u && taken < 0) taken = f;
        }
    }
    ASSERT_GT(taken, 200);
    EXPECT_EQ(statuses, (std::vector<uint32_t>{2048u, 4096u}));
}

// After its left report a spot that stays like the reported object only counts its presence; when
// it then changes (half of it grey) and stays still, a rule with a repeat time reports the left
// object again once the change has been still long enough. Without one, the change is
// judged anew after the alarm time and, having lost edges, reported as taken.
// The repeat time is counted in frames of the camera's rate: a second is 5 frames fewer at 20
// frames a second and 5 more at 30.
TEST(RuleObject, ALeftObjectRepeatsWhenItsSpotChangesAfterAWhile) {
    struct Case {
        int repeat_sec, rate;
    } cases[] = {{1, kFps}, {0, kFps}, {1, 20}, {1, 30}};
    for (const Case& c : cases) {
        const int repeat_sec = c.repeat_sec;
        ModuleRun m("iaa_alert_object", leftOrTakenRule(repeat_sec), 8, 64);
        m.param().basic_param.video_info.rate = c.rate;
        Scene sc;
        ASSERT_EQ(startOnScene(m, sc), 0);
        std::vector<std::pair<int, uint32_t>> seen;
        for (int f = 0; f < 320; ++f) {
            sc.put(f >= 50);
            if (f >= 220)
                for (int y = 540; y < 600; ++y)
                    std::memset(&sc.luma[static_cast<size_t>(y) * kWidth + 900], 128, 120);
            sc.moving(f >= 50);
            m.world().setDetections({});
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i) seen.emplace_back(f, m.status(i));
        }
        SCOPED_TRACE(testing::Message() << "repeat " << repeat_sec << " s at " << c.rate);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_LT(seen[0].first, 220);
        EXPECT_EQ(seen[0].second, 2048u);
        EXPECT_EQ(seen[1].second, repeat_sec ? 2048u : 4096u);
        // the frame of the change moves (its stability falls by one), then 17 still frames make
        // it 16, the repeat time less 9; without a repeat, the 51st changed frame is more than the
        // alarm time of 50
        EXPECT_EQ(seen[1].first, repeat_sec ? 220 + 17 + (c.rate - kFps) : 220 + 50);
    }
}

TEST(RuleObject, NothingUnderAPersonDetection) {
    ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
    ASSERT_EQ(m.create(), 0);
    Scene sc;
    EXPECT_TRUE(run(m, sc, 200, 1000, true).empty());
    // a detection below a confidence of 0.3 is not there at all
    for (const float conf : {0.3f, 0.29f}) {
        ModuleRun weak("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
        ASSERT_EQ(weak.create(), 0);
        Scene s2;
        const auto seen = run(weak, s2, 200, 1000, true, nullptr, conf);
        EXPECT_EQ(seen.size(), conf < 0.3f ? 1u : 0u) << conf;
    }
}

TEST(RuleObject, CreateRefusals) {
    // no accepted rule: the rule check needs one
    ModuleRun none("iaa_alert_object", objectRule(0x0100), 8, 64);
    EXPECT_EQ(none.create(), -15);
    RuleSpec small = objectRule(0x0800);
    small.geo<zvivs_alert_region_info_t>()->alert_region.point_num = 2;
    ModuleRun two_points("iaa_alert_object", small, 8, 64);
    EXPECT_EQ(two_points.create(), -15);
    // the rules checked are the accepted ones, wherever they stand in the list
    ModuleRun second("iaa_alert_object", objectRule(0x0100), 8, 64);
    second.addRule(small);
    EXPECT_EQ(second.create(), -15);
}

TEST(RuleToa, EdgeEnergyAndMemory) {
    std::vector<uint8_t> flat(BALG_TOA_WORK_W * BALG_TOA_WORK_H, 100), edged = flat;
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            edged[static_cast<size_t>(y) * BALG_TOA_WORK_W + x] = x < 30 ? 20 : 230;
    EXPECT_EQ(balg_toa_edge_energy(flat.data(), 10, 5, 50, 40), 0);
    EXPECT_GT(balg_toa_edge_energy(edged.data(), 10, 5, 50, 40), 0);
    // a step over the whole height between columns 29 (20) and 30 (230): |Gx| = 840 on both,
    // divided by the pixel's own value + 1 (840 / 21 = 40, 840 / 231 = 3), in the 33 interior
    // rows 6..38
    std::vector<uint8_t> step(BALG_TOA_WORK_W * BALG_TOA_WORK_H);
    for (int y = 0; y < BALG_TOA_WORK_H; ++y)
        for (int x = 0; x < BALG_TOA_WORK_W; ++x)
            step[static_cast<size_t>(y) * BALG_TOA_WORK_W + x] = x < 30 ? 20 : 230;
    EXPECT_EQ(balg_toa_edge_energy(step.data(), 10, 5, 50, 40), 33 * (40 + 3));
    EXPECT_EQ(balg_toa_edge_energy(edged.data(), 10, 5, 12, 40), 0);  // no interior
    // A rectangle past the picture's edges is cut to the picture: the first column and the
    // next-to-last row are read, nothing beyond the last row.
    std::vector<uint8_t> left(BALG_TOA_WORK_W * BALG_TOA_WORK_H, 20), low = left;
    for (int y = 0; y < BALG_TOA_WORK_H; ++y) left[static_cast<size_t>(y) * BALG_TOA_WORK_W] = 230;
    EXPECT_EQ(balg_toa_edge_energy(left.data(), -5, 5, 50, 40), 33 * 40);  // x = 1, rows 6..38
    const int bottom = BALG_TOA_WORK_H - 2;
    for (int x = 0; x < BALG_TOA_WORK_W; ++x)
        low[static_cast<size_t>(bottom) * BALG_TOA_WORK_W + x] = 230;
    // only the row above it sees the step: columns 11..48, |Gy| = 840 / 21
    EXPECT_EQ(balg_toa_edge_energy(low.data(), 10, BALG_TOA_WORK_H - 10, 50, BALG_TOA_WORK_H + 20),
              38 * 40);
    int32_t size = 0;
    EXPECT_EQ(ZVIVS_TOA_Control(ZVIVS_ALG_CMD_MEM, &size), 0);
    EXPECT_EQ(size, 0x500000);
    EXPECT_EQ(ZVIVS_TOA_Control(ZVIVS_ALG_CMD_MEM, nullptr), -2);
    EXPECT_EQ(ZVIVS_TOA_Control(99, &size), -3);
}

namespace {

// The first frame with an alert, or -1.
int firstAlert(const std::vector<Seen>& seen) {
    return seen.empty() ? -1 : seen[0].frame;
}

RuleSpec objectRuleIn(uint32_t status, int rule_id, zvivs_polyline_t region) {
    RuleSpec s = objectRule(status);
    s.rule.rule_id = rule_id;
    s.geo<zvivs_alert_region_info_t>()->alert_region = region;
    return s;
}

}  // namespace

// A reported box becomes an alert only above 3600 units of the 1024 x 1024 space and when the
// rule's size filter takes its size; the alert then carries the box as reported.
// The sub-algorithm's own refusals, called directly: creation checks its parameter before it
// writes into the memory it is given, and a frame refuses missing records and a foreign header.
TEST(RuleToa, CreateAndFrameRefusals) {
    const size_t size = BALG_TOA_MEM_SIZE;
    std::vector<uint8_t> heap(size + 64, 0xAB);
    toa_create_prm prm{};
    prm.byte_size = 128;
    prm.heap = heap.data();
    prm.heap_size = static_cast<uint32_t>(size);
    prm.width = 1920;
    prm.height = 1080;
    prm.fps = 25;
    prm.rule_rect_num = 1;
    prm.alarm_frames[0] = 50;
    prm.rule_types[0] = 0x0800;
    prm.polygons[0].point_num = 4;
    const int16_t corners[4][2] = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
    for (int k = 0; k < 4; ++k) {
        prm.polygons[0].points[k].x = corners[k][0];
        prm.polygons[0].points[k].y = corners[k][1];
    }
    balg_toa_handle_t* h = nullptr;
    EXPECT_EQ(ZVIVS_TOA_Create(&h, nullptr), -15);
    const struct {
        int rules;
        uint32_t type;
        uint32_t heapSize;
        int expected;
    } cases[] = {
        {5, 0x0800, static_cast<uint32_t>(size), -15},  // more than four rules
        {1, 0x0400, static_cast<uint32_t>(size), -2},   // neither left nor taken
        {1, 0x2000, 4096, -1},                          // too little memory
    };
    for (const auto& c : cases) {
        std::fill(heap.begin(), heap.end(), 0xAB);
        prm.rule_rect_num = c.rules;
        prm.rule_types[0] = c.type;
        prm.heap_size = c.heapSize;
        EXPECT_EQ(ZVIVS_TOA_Create(&h, &prm), c.expected) << c.rules << " " << c.type;
        EXPECT_EQ(h, nullptr);
        // Nothing is written beyond the memory given.
        EXPECT_EQ(std::count(heap.begin() + c.heapSize, heap.end(), 0xAB),
                  static_cast<std::ptrdiff_t>(heap.size() - c.heapSize));
    }
    prm.rule_rect_num = 1;
    prm.rule_types[0] = 0x0800 | 0x1000;
    prm.heap_size = static_cast<uint32_t>(size);
    ASSERT_EQ(ZVIVS_TOA_Create(&h, &prm), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(heap[size], 0xAB);

    std::vector<uint8_t> luma(1920 * 1080, 128);
    zvivs_pic_v2_t image{};
    image.width = 1920;
    image.height = 1080;
    image.buffer_addr1.addr1 = luma.data();
    zvivs_alg_fgbg_info_t fg{};
    toa_input in{};
    in.byte_size = 128;
    in.fps = 25;
    in.image = &image;
    in.fg_bg_info = &fg;
    std::array<zvivs_rect_t, 8> rects{};
    std::array<int32_t, 8> types{}, ids{};
    toa_output out{8, 0, rects.data(), types.data(), ids.data()};
    EXPECT_EQ(ZVIVS_TOA_Process(nullptr, &in, &out), -2);
    EXPECT_EQ(ZVIVS_TOA_Process(h, nullptr, &out), -2);
    EXPECT_EQ(ZVIVS_TOA_Process(h, &in, nullptr), -2);
    in.fg_bg_info = nullptr;
    EXPECT_EQ(ZVIVS_TOA_Process(h, &in, &out), -2);
    in.fg_bg_info = &fg;
    image.buffer_addr1.addr1 = nullptr;
    EXPECT_EQ(ZVIVS_TOA_Process(h, &in, &out), -2);
    image.buffer_addr1.addr1 = luma.data();
    in.byte_size = 127;
    EXPECT_EQ(ZVIVS_TOA_Process(h, &in, &out), -2);
    in.byte_size = 128;
    EXPECT_EQ(ZVIVS_TOA_Process(h, &in, &out), 0);  // the first frame: the background
    EXPECT_EQ(out.num, 0);
}

TEST(RuleObject, BoxSizeThresholdAndSizeFilter) {
    // Motion boxes from work column 50, row 64, three rows high: 28 columns come back as 150 x 24
    // units, 29 columns as 155 x 24.
    const zvivs_rect_t patch{{480, 520}, {820, 600}};
    struct Case {
        const char* what;
        int16_t right;  // picture column of the motion box's right edge
        int32_t min_area, max_area;
        bool alert;
    } cases[] = {
        {"150 x 24 = 3600 units", 784, 0, 0, false},
        {"155 x 24 = 3720 units", 794, 0, 0, true},
        {"3720 units, the rule takes 4000 to 100000", 794, 4000, 100000, false},
        {"3720 units, the rule takes 3700 to 4000", 794, 3700, 4000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleSpec rule = objectRule(0x0800 | 0x1000);
        if (c.max_area > 0) {
            zvivs_iaa_size_filter_t& f =
                rule.fn<zvivs_funcfg_iaa_object_surveillance_t>()->size_filter;
            f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
            f.method = ZVIVS_FILTER_METHOD_AREA;
            f.filter_area = {c.min_area, c.max_area};
        }
        ModuleRun m("iaa_alert_object", rule, 8, 64);
        ASSERT_EQ(m.create(), 0);
        Scene sc(patch, zvivs_rect_t{{500, 540}, {c.right, 569}});
        const auto seen = run(m, sc, 200, 1000, false);
        if (!c.alert) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].status, 2048u);
        EXPECT_EQ(seen[0].rect, (std::array<int16_t, 4>{266, 512, 421, 536}));
    }
}

// The alert record of a left object: header, object record, the rule and its function block with
// the alarm state, and the object's id in the object levels.
TEST(RuleObject, AlertRecordCarriesItsRule) {
    // Two rules; the patch lies in the second one's region only.
    ModuleRun m("iaa_alert_object",
                objectRuleIn(0x0800, 7, polyline({{10, 10}, {150, 10}, {150, 150}, {10, 150}})), 8,
                64);
    m.addRule(objectRuleIn(0x0800 | 0x1000, 9,
                           polyline({{200, 200}, {800, 200}, {800, 800}, {200, 800}})));
    Scene sc;
    ASSERT_EQ(startOnScene(m, sc), 0);
    bool found = false;
    for (int f = 0; f < 200 && !found; ++f) {
        sc.put(f >= 50);
        sc.moving(f >= 50);
        ASSERT_EQ(m.frame({}), 0);
        if (m.alerts() == 0) continue;
        found = true;
        ASSERT_EQ(m.alerts(), 1);
        const zvivs_alert_info_t& a = m.alert(0);
        EXPECT_EQ(a.word0, 312u);
        EXPECT_EQ(a.alarm, 1u);
        EXPECT_EQ(a.obj_nr, 1);
        EXPECT_EQ(a.function_nr, 1);
        const zvivs_pub_obj_info_t* o = a.obj_info[0];
        EXPECT_EQ(o->byte_size, 216u);
        EXPECT_EQ(o->state, 2);
        EXPECT_EQ(o->type, 0);
        EXPECT_EQ(o->id, static_cast<uint32_t>(BALG_TOA_FIRST_ID));
        ASSERT_NE(a.rule, nullptr);
        EXPECT_EQ(a.rule->rule_id, 9);
        const auto* fn = static_cast<const zvivs_iaa_func_head_t*>(a.function_info_ptr[0]);
        EXPECT_EQ(fn->func_type, static_cast<uint32_t>(ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE));
        EXPECT_EQ(fn->status, 2048u);
        EXPECT_EQ(m.output().p_obj_level[0].id, static_cast<int32_t>(o->id));
    }
    EXPECT_TRUE(found);
}

// Up to four accepted rules share an instance, one copy each: a fifth accepted rule, or more
// accepted rules than the engine's rule capacity, fails the creation; rules of other kinds are
// passed over.
TEST(RuleObject, AcceptedRuleLimits) {
    struct Case {
        const char* what;
        int accepted, other, max_rule_num;
        int32_t result;
        int bare = 0;  // rules without a function block
    } cases[] = {
        {"four accepted", 4, 0, 4, 0},
        {"five accepted", 5, 0, 4, -15},
        {"four accepted and one without an object state", 4, 1, 4, 0},
        {"three accepted, room for two", 3, 0, 2, -15},
        {"two accepted, room for two", 2, 0, 2, 0},
        {"four accepted and one without a function block", 4, 0, 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        for (int i = 1; i < c.accepted; ++i) m.addRule(objectRule(i % 2 ? 0x1000 : 0x2000));
        for (int i = 0; i < c.other; ++i) m.addRule(objectRule(0x0100));
        for (int i = 0; i < c.bare; ++i) {
            m.addRule(objectRule(0x0800));
            m.lastRule().function_info_ptr[0] = nullptr;
        }
        m.param().cap_param.max_rule_num = c.max_rule_num;
        EXPECT_EQ(m.create(), c.result);
    }
}

// Objects of one frame take an alert slot each, rule by rule; with the slots full the next is
// passed over, and a box the size threshold drops leaves its slot to the next object.
TEST(RuleObject, AlertSlots) {
    const zvivs_rect_t small{{500, 540}, {784, 569}};    // 150 x 24 units: dropped
    const zvivs_rect_t first{{580, 480}, {700, 600}};    // 64 x 112 units, first rule's region
    const zvivs_rect_t second{{900, 480}, {1020, 600}};  // 64 x 112 units, second rule's region
    struct Case {
        const char* what;
        std::vector<zvivs_rect_t> patches;
        int max_alarm;
        std::vector<int> rules;  // of the alerts of the alarm frame
    } cases[] = {
        {"an object in each rule, eight slots", {first, second}, 8, {1, 2}},
        {"an object in each rule, one slot", {first, second}, 1, {1}},
        {"a dropped box in the first rule, an object in the second, one slot",
         {small, second},
         1,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRun m(
            "iaa_alert_object",
            objectRuleIn(0x0800, 1, polyline({{200, 200}, {420, 200}, {420, 800}, {200, 800}})),
            c.max_alarm, 64);
        m.addRule(
            objectRuleIn(0x0800, 2, polyline({{440, 200}, {900, 200}, {900, 800}, {440, 800}})));
        ASSERT_EQ(m.create(), 0);
        Scene sc(c.patches);
        const auto seen = run(m, sc, 200, 1000, false);
        std::vector<int> rules;
        for (const Seen& s : seen) {
            EXPECT_EQ(s.frame, seen[0].frame);
            EXPECT_EQ(s.status, 2048u);
            rules.push_back(s.rule_id);
        }
        EXPECT_EQ(rules, c.rules);
    }
}

namespace {

balg_video_info_t video(int width, int height, int rate) {
    balg_video_info_t v{};
    v.image.width = width;
    v.image.height = height;
    v.rate = rate;
    return v;
}

}  // namespace

// The engine hands its frame rate over in frames per second, 100 and more included; command 1025
// changes it on a running instance, and the alarm time in frames follows on the next frame.
TEST(RuleObject, FrameRateOfTheAlarmTime) {
    // The first alarm frame of a run created with `rate`, changed to `update` (0: not) at frame 10.
    const auto alarmFrame = [](int rate, int update) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        m.param().basic_param.video_info.rate = rate;
        EXPECT_EQ(m.create(), 0);
        Scene sc;
        balg_video_info_t v = video(kWidth, kHeight, update);
        return firstAlert(run(m, sc, 320, 1000, false, [&](int f) {
            if (f == 10 && update != 0) {
                EXPECT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
            }
        }));
    };
    const int at25 = alarmFrame(25, 0), at50 = alarmFrame(50, 0);
    ASSERT_GT(at25, 0);
    // two seconds are 50 more frames at 50 frames a second, 30 more again at 65 and 66, and 68
    // more again at 100 (a camera of 100 frames a second, which the engine keeps as 100)
    EXPECT_GE(at50, at25 + 40);
    const int at65 = alarmFrame(65, 0), at66 = alarmFrame(66, 0);
    EXPECT_GE(at65, at50 + 20);
    EXPECT_GE(at66, at65);
    const int at100 = alarmFrame(100, 0);
    EXPECT_GE(at100, at66 + 60);
    struct Case {
        int rate, update, expected;
    } cases[] = {
        {25, 0, at25}, {50, 0, at50}, {25, 50, at50}, {50, 25, at25}, {25, 100, at100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alarmFrame(c.rate, c.update), c.expected)
            << "rate " << c.rate << ", then " << c.update;
}

// A picture of another size than the video's fails every frame until command 1025 gives the new
// size; the command needs its handle and parameter, and the other commands answer as listed.
TEST(RuleObject, VideoSizeAndCommands) {
    struct Case {
        int width, height;
    } cases[] = {{1280, 720}, {1280, kHeight}, {kWidth, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        ASSERT_EQ(m.create(), 0);
        std::vector<uint8_t> luma(static_cast<size_t>(kWidth) * kHeight, 128);
        zvivs_alg_fgbg_info_t fg{};
        fg.byte_size = sizeof fg;
        m.world().setPictureData(luma.data());
        m.world().setForeground(&fg);
        m.world().setPictureSize(c.width, c.height);
        EXPECT_EQ(m.frame({}), -15);
        EXPECT_EQ(m.frame({}), -15);
        balg_video_info_t v = video(c.width, c.height, kFps);
        EXPECT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
        EXPECT_EQ(m.frame({}), 0);
        m.world().setPictureSize(kWidth, kHeight);
        EXPECT_EQ(m.frame({}), -15);
        EXPECT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, nullptr), -15);
    }
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc("iaa_alert_object", &op), 0);
    balg_video_info_t v = video(kWidth, kHeight, kFps);
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), -15);
    ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
    ASSERT_EQ(m.create(), 0);
    EXPECT_EQ(m.control(ZVIVS_ALG_CMD_FLUSH, nullptr), 0);
    EXPECT_EQ(m.control(99, nullptr), -2);
    // the logger registration hands the module's own name to the host's function
    static std::string registered;
    registered.clear();
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = sizeof reg;
    reg.cbFunc = [](void* cb) {
        registered = static_cast<const balg_rule_callback_t*>(cb)->name;
        return 0;
    };
    EXPECT_EQ(m.control(ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE, &reg), 0);
    EXPECT_EQ(registered, "iaa_alert_object");
    reg.cbFunc = [](void*) { return -5; };
    EXPECT_EQ(m.control(ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE, &reg), -5);
    EXPECT_EQ(op.Destroy(m.handle()), 0);
}

// Creation takes a heap of exactly the bytes it uses, the recheck word last, and refuses one byte
// less without writing past it.
TEST(RuleObject, HeapSize) {
    ModuleRun full("iaa_alert_object", objectRule(0x0800), 8, 64);
    ASSERT_EQ(full.create(), 0);
    EXPECT_TRUE(full.heapIntact());
    uint32_t shortest = 0;  // the largest shortfall creation accepts
    for (uint32_t s = 1; s <= 256; ++s) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        const int32_t r = m.create(s);
        EXPECT_TRUE(m.heapIntact()) << "short by " << s;
        if (r != 0) {
            EXPECT_EQ(r, -1) << "short by " << s;
            break;
        }
        shortest = s;
    }
    ASSERT_LT(shortest, 256u);
    ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
    ASSERT_EQ(m.create(shortest), 0);
    // the last word of the heap is the recheck word
    int32_t last = 0;
    std::memcpy(&last, static_cast<const uint8_t*>(m.heapAddr()) + m.heapSize() - 4, 4);
    EXPECT_EQ(last, 16);
    Scene sc;
    run(m, sc, 60, 1000, false);
    EXPECT_TRUE(m.heapIntact());
    ModuleRun none("iaa_alert_object", objectRule(0x0800), 8, 64);
    EXPECT_EQ(none.create(UINT32_MAX), -15);  // a heap size of 0
    // the engine's heap need not start on a 32-byte boundary: the answer covers the pieces'
    // alignment wherever it starts
    for (const uint32_t misalign : {8u, 16u, 24u}) {
        ModuleRun at("iaa_alert_object", objectRule(0x0800), 8, 64);
        EXPECT_EQ(at.create(0, misalign), 0) << "heap " << misalign << " bytes past a boundary";
        EXPECT_TRUE(at.heapIntact()) << misalign;
    }
    // creation clears the heap it is given: one left full of old bytes reports as a clean one
    const auto alerts = [](uint8_t fill) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
        EXPECT_EQ(m.create(0, 0, fill), 0) << int{fill};
        Scene sc;
        std::vector<std::pair<int, uint32_t>> seen;
        for (const Seen& s : run(m, sc, 300, 200, false)) seen.emplace_back(s.frame, s.status);
        return seen;
    };
    const auto clean = alerts(0);
    EXPECT_EQ(clean.size(), 2u);
    EXPECT_EQ(alerts(0xA5), clean);
}

// Only the first max_od_obj_num detections of a frame reach the sub-algorithm: a person detected
// beyond them does not keep the patch under it from being reported.
TEST(RuleObject, DetectionsBeyondTheCapacityAreNotSeen) {
    for (const int capacity : {1, 2}) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
        m.param().cap_param.max_od_obj_num = capacity;
        ASSERT_EQ(m.create(), 0);
        Scene sc;
        const Track far{2, 100, 900, 70, 130};
        const Track person{1, (900 + 1020) / 2 * 1024 / kWidth, (480 + 600) / 2 * 1024 / kHeight,
                           70, 130};
        int alerts = 0;
        m.world().setPictureData(sc.luma.data());
        m.world().setForeground(&sc.fg);
        for (int f = 0; f < 200; ++f) {
            sc.put(f >= 50);
            sc.moving(f >= 50);
            m.world().setDetections({far, person});
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            alerts += m.alerts();
        }
        EXPECT_EQ(alerts, capacity == 1 ? 1 : 0) << "capacity " << capacity;
    }
}

namespace {

// Creation as the engine calls it, with a heap of 8 MiB; the module's log lines in *log.
int32_t createDirect(const tba_param_t& param, zvivs_rule_cfg_t* rule, int32_t rule_nr,
                     std::string* log) {
    BalgTbaOperatorFunc op{};
    EXPECT_EQ(GetOperatorFunc("iaa_alert_object", &op), 0);
    std::vector<uint8_t> heap((8u << 20) + 32);
    tba_param_t p = param;
    zvivs_tba_mem_cfg_t mem{};
    mem.heap_size = 8u << 20;
    const auto at = reinterpret_cast<uintptr_t>(heap.data());
    mem.heap_addr = heap.data() + ((32 - at % 32) % 32);
    zvivs_rule_cfg_t* rules[1] = {rule};
    sub_lib_param sub{};
    sub.rule_nr = rule_nr;
    sub.pp_rules = rules;
    sub.p_tba_param = &p;
    sub.p_mem_cfg = &mem;
    void* handle = nullptr;
    testing::internal::CaptureStdout();
    const int32_t r = op.Create(&handle, &sub, nullptr);
    *log = testing::internal::GetCapturedStdout();
    return r;
}

// The frame of the first alarm of a left-object rule over the patch scene (the patch put down at
// frame 50 and moving from there), or -1; `each` changes a frame's motion boxes or gives its
// detections before the frame's motion is set.
int firstObjectAlarm(
    const std::function<void(int frame, Scene& sc, std::vector<Track>& dets)>& each) {
    ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
    Scene sc;
    EXPECT_EQ(startOnScene(m, sc), 0);
    for (int f = 0; f < 260; ++f) {
        sc.put(f >= 50);
        std::vector<Track> dets;
        each(f, sc, dets);
        sc.moving(f >= 50);
        m.world().setDetections(dets);
        EXPECT_EQ(m.frame({}), 0) << "frame " << f;
        if (m.alerts() > 0) return f;
    }
    return -1;
}

}  // namespace

// The memory query and creation check the output store's capacities before the sub-algorithm's,
// and the rule list before the rule count, each refusal with its own line.
TEST(RuleObject, CapacityRefusals) {
    struct Case {
        const char* field;
        void (*spoil)(tba_param_t&, zvivs_rule_cfg_t*&, int32_t&);
        const char* line;
        bool queried;  // the memory query refuses it too
    } cases[] = {
        {"max_alarm_num",
         [](tba_param_t& p, zvivs_rule_cfg_t*&, int32_t&) {
             p.cap_param.max_alarm_num = 0;
             p.cap_param.max_od_obj_num = 0;
         },
         "impl_output_calc max_alert_num <=0 error", true},
        {"max_rule_num",
         [](tba_param_t& p, zvivs_rule_cfg_t*&, int32_t&) {
             p.cap_param.max_rule_num = 0;
             p.cap_param.max_od_obj_num = 0;
         },
         "impl_output_calc max_inner_rule_num <=0 error", true},
        {"max_od_obj_num",
         [](tba_param_t& p, zvivs_rule_cfg_t*&, int32_t&) { p.cap_param.max_od_obj_num = 0; },
         "impl_toa_calc_memsize max_od_num <=0 error", true},
        {"no first rule",
         [](tba_param_t& p, zvivs_rule_cfg_t*& rule, int32_t&) {
             rule = nullptr;
             p.cap_param.max_od_obj_num = 0;
         },
         " pp_rules is null", false},
        {"rule count 0", [](tba_param_t&, zvivs_rule_cfg_t*&, int32_t& nr) { nr = 0; },
         "impl_toa_inner_create param->rule_nr <=0 error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        RuleSpec spec = objectRule(0x0800);
        spec.bind();
        tba_param_t p = makeParam(8, 64);
        zvivs_rule_cfg_t* rule = &spec.rule;
        int32_t nr = 1;
        c.spoil(p, rule, nr);
        std::string log;
        EXPECT_EQ(createDirect(p, rule, nr, &log), -15);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (!c.queried) continue;
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        m.param() = p;
        testing::internal::CaptureStdout();
        EXPECT_EQ(m.create(), -15);
        log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // one of each is enough
    ModuleRun least("iaa_alert_object", objectRule(0x0800), 1, 64);
    least.param().cap_param.max_od_obj_num = 1;
    least.param().cap_param.max_rule_num = 1;
    EXPECT_EQ(least.create(), 0);
}

// A detection in one frame while the motion track is still young ends the track when their common
// part is at least 300/1024 of either box: a new track starts, and the alarm comes later. A large
// detection over a thin edge of the track (little of either box) leaves it.
TEST(RuleObject, ADetectionOverMuchOfAMotionTrackEndsIt) {
    const auto firstAlarm = [](const std::vector<Track>& at55) {
        return firstObjectAlarm([&](int f, Scene&, std::vector<Track>& dets) {
            if (f == 55) dets = at55;
        });
    };
    const int plain = firstAlarm({});
    ASSERT_GT(plain, 55);
    // picture x 840..960 over the patch's 900..1020: half of the track's box
    EXPECT_GT(firstAlarm({Track{1, 480, 512, 64, 114}}), plain + 3);
    // a small detection half over the track's right edge (half of itself, a tenth of the track),
    // and a tall one over its left half (half of the track, a fortieth of itself)
    EXPECT_GT(firstAlarm({Track{1, 544, 512, 32, 38}}), plain + 3);
    EXPECT_GT(firstAlarm({Track{1, 416, 569, 192, 758}}), plain + 3);
    // picture x 600..920, y 200..1000: a few columns of the track, a hundredth of itself
    EXPECT_EQ(firstAlarm({Track{1, 405, 569, 170, 758}}), plain);
}

// A motion box keeps its track while it overlaps the track's box by more than 400/1024 (here
// half, moved by a third of its width for three frames): the alarm comes as if it had not moved.
// Moved by two thirds, it opens new tracks, and the alarm waits for the hits of a new one.
TEST(RuleObject, AMotionBoxKeepsItsTrackByItsOverlap) {
    const auto firstAlarm = [](int shift, int frames = 3) {
        return firstObjectAlarm([&](int f, Scene& sc, std::vector<Track>&) {
            sc.motion = sc.patches;
            if (f >= 52 && f < 52 + frames) {
                sc.motion[0].ul.x = static_cast<int16_t>(sc.motion[0].ul.x + shift);
                sc.motion[0].lr.x = static_cast<int16_t>(sc.motion[0].lr.x + shift);
            }
        });
    };
    const int plain = firstAlarm(0);
    ASSERT_GT(plain, 55);
    EXPECT_EQ(firstAlarm(40), plain);
    // the first track, missed for three frames, ends; the box back in place at frame 55 starts
    // the track that alarms, five frames after the first one began
    EXPECT_EQ(firstAlarm(80), plain + 5);
    // missed for two frames only, the first track goes on, two hits short
    EXPECT_EQ(firstAlarm(80, 2), plain + 2);
}

TEST(RuleObject, ACandidateOutlastsThreeMissedFramesNotFour) {
    // A person standing beside the patch (a fifth of each box in common: enough to hide the
    // still box from the candidates, too little to end the motion track) for n frames while the
    // candidate builds up: three missed frames keep the candidate and delay the alarm a little,
    // the fourth drops it and the alarm waits for a new candidate's full time.
    const auto firstAlarm = [](int covered) {
        return firstObjectAlarm([&](int f, Scene&, std::vector<Track>& dets) {
            if (f >= 80 && f < 80 + covered) dets.push_back(Track{1, 512 + 51, 512, 64, 114});
        });
    };
    const int plain = firstAlarm(0);
    ASSERT_GT(plain, 80) << "the cover comes while the candidate builds up";
    const int three = firstAlarm(3), four = firstAlarm(4);
    ASSERT_GT(three, 0);
    EXPECT_LE(three, plain + 10) << "kept through three missed frames";
    EXPECT_GT(four, plain + 20) << "dropped at the fourth";
}

// A spot is still while its mean change from the frame before is at most 7: a patch that
// flickers by 9 grey levels every other frame (a mean of 7 over its candidate's box, which takes
// in some of the grey around it) is left like a steady one; one that flickers by 10 never is.
TEST(RuleObject, AFlickeringPatchIsStillUpToAMeanChangeOfSeven) {
    for (const int amp : {0, 9, 10}) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
        Scene sc;
        ASSERT_EQ(startOnScene(m, sc), 0);
        int first = -1;
        for (int f = 0; f < 320 && first < 0; ++f) {
            sc.put(f >= 50);
            if (f >= 50 && f % 2)
                for (const zvivs_rect_t& p : sc.patches)
                    for (int y = p.ul.y; y < p.lr.y; ++y)
                        for (int x = p.ul.x; x < p.lr.x; ++x)
                            sc.luma[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(
                                sc.luma[static_cast<size_t>(y) * kWidth + x] + amp);
            sc.moving(f >= 50);
            m.world().setDetections({});
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            if (m.alerts() > 0) first = f;
        }
        if (amp == 10)
            EXPECT_EQ(first, -1);
        else
            EXPECT_EQ(first, 110) << "flicker " << amp;
    }
}

// Two patches put down together, overlapping by a fifth of their union, become new alarms in
// the same frame and are merged: one report whose box spans both.
TEST(RuleObject, NewAlarmsOverlappingByMoreThanATenthMerge) {
    ModuleRun m("iaa_alert_object", objectRule(0x0800), 8, 64);
    ASSERT_EQ(m.create(), 0);
    Scene sc(std::vector<zvivs_rect_t>{zvivs_rect_t{{900, 480}, {1020, 600}},
                                       zvivs_rect_t{{980, 480}, {1100, 600}}});
    const auto seen = run(m, sc, 320, 1 << 30, false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 2048u);
    EXPECT_NEAR(seen[0].rect[0], 900 * 1024 / kWidth, 3);
    EXPECT_NEAR(seen[0].rect[2], 1100 * 1024 / kWidth, 3);
}

// A taken report settles for 100 frames, and a new alarm at its spot is dropped until then: the
// patch put back 40 frames after the taken report would alarm on the settling's last frame and is
// never reported; put back 41 frames after, it is reported as left once more.
TEST(RuleObject, ASpotIsReportedAgainOnceItsTakenReportHasSettled) {
    for (const int back_after : {40, 41}) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
        Scene sc;
        ASSERT_EQ(startOnScene(m, sc), 0);
        int taken = -1;
        std::vector<std::pair<int, uint32_t>> seen;
        for (int f = 0; f < 700; ++f) {
            const bool back = taken >= 0 && f > taken + back_after;
            sc.put((f >= 50 && f < 200) || back);
            sc.moving(f >= 50 && (taken < 0 || back));
            m.world().setDetections({});
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i) {
                seen.emplace_back(f, m.status(i));
                if (m.status(i) == 4096u && taken < 0) taken = f;
            }
        }
        ASSERT_GT(taken, 200);
        ASSERT_EQ(seen.size(), back_after == 40 ? 2u : 3u) << back_after;
        if (seen.size() == 3u) {
            EXPECT_EQ(seen[2].second, 2048u);
            EXPECT_EQ(seen[2].first, taken + 102);
        }
    }
}

// Only a left report arms the repeat: an object lifted from its spot is reported as taken, and
// when something is put down there later the spot is reported once its change has lasted the
// alarm time, not after the shorter repeat time.
TEST(RuleObject, ATakenReportDoesNotArmTheRepeat) {
    ModuleRun m("iaa_alert_object", leftOrTakenRule(1), 8, 64);
    Scene sc;
    ASSERT_EQ(startOnScene(m, sc), 0);
    std::vector<std::pair<int, uint32_t>> seen;
    for (int f = 0; f < 400; ++f) {
        sc.put(f < 50 || f >= 220);
        // the spot without the object: a ramp, as uneven as the object but with few edges
        if (f >= 50 && f < 220)
            for (const zvivs_rect_t& q : sc.patches)
                for (int y = q.ul.y; y < q.lr.y; ++y)
                    for (int x = q.ul.x; x < q.lr.x; ++x)
                        sc.luma[static_cast<size_t>(y) * kWidth + x] =
                            static_cast<uint8_t>(60 + (x - q.ul.x));
        sc.moving(f >= 50);
        m.world().setDetections({});
        ASSERT_EQ(m.frame({}), 0) << "frame " << f;
        for (int i = 0; i < m.alerts(); ++i) seen.emplace_back(f, m.status(i));
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen[0].first, 220);
    EXPECT_EQ(seen[0].second, 4096u);
    EXPECT_EQ(seen[1].second, 2048u);
    // the 51st changed frame is more than the alarm time of 50; a repeat would come at 220 + 17
    EXPECT_EQ(seen[1].first, 220 + 50);
}

// An alarm track under a detection is not watched in that frame: with a person over the spot for
// the first 30 frames after the object is taken, the taken report comes 30 frames later.
TEST(RuleObject, AnAlarmTrackUnderADetectionWaits) {
    const auto takenAt = [](int covered) {
        ModuleRun m("iaa_alert_object", objectRule(0x0800 | 0x1000), 8, 64);
        Scene sc;
        EXPECT_EQ(startOnScene(m, sc), 0);
        for (int f = 0; f < 400; ++f) {
            sc.put(f >= 50 && f < 200);
            sc.moving(f >= 50 && f < 200);
            std::vector<Track> dets;
            if (f >= 200 && f < 200 + covered)
                dets.push_back(Track{1, (900 + 1020) / 2 * 1024 / kWidth,
                                     (480 + 600) / 2 * 1024 / kHeight, 70, 130});
            m.world().setDetections(dets);
            EXPECT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i)
                if (m.status(i) == 4096u) return f;
        }
        return -1;
    };
    const int plain = takenAt(0);
    ASSERT_GT(plain, 200);
    EXPECT_EQ(takenAt(30), plain + 30);
}
