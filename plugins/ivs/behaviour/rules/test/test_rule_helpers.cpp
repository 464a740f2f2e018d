// What the per-object rule modules share, called directly: the keep-away tests that re-arm
// an alarmed object once it has left its alarm position and the region, and the frame's checks of
// a handle and its input; the crowd finder's links of people above one another, the counting
// modules' fused object and the tracked crowd alerts of a one-slot list; the image-mode frame's
// picture size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

// An object alarmed at (500, 500) with an alarm box w x h, now at (500 + dx, 500) with a box
// `side` square.
rule_obj movedObject(int w, int h, int dx, int side) {
    rule_obj o{};
    o.traj_position_size[BALG_POS_ALARM] = point_size_t{500, 500, w, h};
    o.traj_position_size[BALG_POS_CURRENT] =
        point_size_t{static_cast<int16_t>(500 + dx), 500, side, side};
    return o;
}

}  // namespace

// Away means moved more than 67 (L1) from the alarm point, or three times the distance above the
// larger alarm side, with neither a corner nor the centre of the current box in the region. The
// delayed form answers 1 in the third such frame (and starts counting again).
TEST(RuleKeepAway, MovedFarEnoughAndClearOfTheRegion) {
    // the region lies left of the alarm point; a box reaching x 400 has corners in it
    const zvivs_polyline_t region = polyline({{100, 300}, {400, 300}, {400, 700}, {100, 700}});
    const struct {
        const char* what;
        int w, h, dx, side;
        bool away;
    } cases[] = {
        {"67 off, a third of the side 100", 300, 40, 67, 10, false},
        {"68 off", 300, 40, 68, 10, true},
        {"40 off, a third of the height 40", 20, 120, 40, 10, false},
        {"41 off", 20, 120, 41, 10, true},
        {"left, 68 off", 300, 40, -68, 10, true},
        {"far, the box's corner in the region", 40, 40, -90, 22, false},
        {"far, the box clear of the region", 40, 40, -90, 18, true},
    };
    for (const auto& c : cases) {
        const rule_obj o = movedObject(c.w, c.h, c.dx, c.side);
        int32_t dis = -1;
        EXPECT_EQ(balg_region_keep_away(&o, &region, &dis), c.away ? 1 : 0) << c.what;
        EXPECT_EQ(dis, c.dx < 0 ? -c.dx : c.dx) << c.what;
        int32_t delay = 0;
        int answers[3];
        for (int& a : answers) a = balg_region_delayed_away(&o, &region, &delay, nullptr);
        EXPECT_EQ(answers[0] + answers[1], 0) << c.what;
        EXPECT_EQ(answers[2], c.away ? 1 : 0) << c.what;
        EXPECT_EQ(delay, 0) << c.what << ": counting again after the answer, or never counted";
    }
}

// A frame is refused (-15) for a missing handle or input, a broken magic word at either end of the
// handle, or a picture of another size than the module works in; a sound one passes.
TEST(RuleFrameChecks, ABrokenHandleOrInputIsRefused) {
    balg_rule_module_desc_t d{};
    d.name = "checked";
    d.magic = 16;
    struct World {
        int32_t recheck = 16;
        balg_rule_handle_head_t head{};
        zvivs_pic_v2_t pic{};
        tba_input_store_t store{};
        rule_lib_input input{};
        const balg_rule_handle_head_t* h = &head;
        const rule_lib_input* in = &input;
    };
    const struct {
        const char* what;
        std::function<void(World&)> breakIt;
        int32_t expected;
    } cases[] = {
        {"sound", [](World&) {}, 0},
        {"no handle", [](World& w) { w.h = nullptr; }, -15},
        {"the head's magic word", [](World& w) { w.head.magic_num = 17; }, -15},
        {"the second magic word", [](World& w) { w.recheck = 0; }, -15},
        {"no second magic word", [](World& w) { w.head.p_recheck_magic_num = nullptr; }, -15},
        {"no input", [](World& w) { w.in = nullptr; }, -15},
        {"no frame input", [](World& w) { w.input.p_tba_input = nullptr; }, -15},
        {"no picture", [](World& w) { w.store.pic_v2 = nullptr; }, -15},
        {"another width", [](World& w) { w.pic.width = 1280; }, -15},
        {"another height", [](World& w) { w.pic.height = 720; }, -15},
    };
    for (const auto& c : cases) {
        World w;
        w.head.magic_num = 16;
        w.head.p_recheck_magic_num = &w.recheck;
        w.head.img_size.width = kWidth;
        w.head.img_size.height = kHeight;
        w.pic.width = kWidth;
        w.pic.height = kHeight;
        w.store.pic_v2 = &w.pic;
        w.input.p_tba_input = &w.store;
        c.breakIt(w);
        EXPECT_EQ(balg_rule_frame_check_input(&d, w.h, w.in), c.expected) << c.what;
    }
}

// Boxes above one another link as boxes side by side do, with the height for the width: at
// sensitivity 3 (bound -0.3) two 80-high people link up to 1.857 heights (148) apart. A column of
// twenty, all with the same left edge, their boxes overlapping, is one crowd end to end.
TEST(RuleCrowdLinks, PeopleAboveOneAnotherLinkUpToTheBound) {
    const struct {
        const char* what;
        int n, y0, d;
        bool crowd;
    } cases[] = {
        // lower in the picture than far to the right: the tallest box decides the reach
        {"two, 145 apart", 2, 400, 145, true},
        {"two, 152 apart", 2, 400, 152, false},
        {"a column of twenty, 45 apart", 20, 100, 45, true},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_rioter_adapter", crowdRule(3, 2), 64, 64);
        ASSERT_EQ(run.create(), 0) << c.what;
        std::vector<Track> people;
        for (int i = 0; i < c.n; ++i) people.push_back(Track{1 + i, 300, c.y0 + i * c.d});
        const auto seen = runPath(run, 8, [&people](int) { return people; });
        if (!c.crowd) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(seen.empty()) << c.what;
        std::vector<int> ids;
        for (const AlertSeen& a : seen)
            if (a.frame == seen[0].frame) ids.push_back(a.id);
        std::vector<int> want{100000};
        for (int i = 0; i < c.n; ++i) want.push_back(1 + i);
        EXPECT_EQ(ids, want) << c.what;
    }
}

// The crowds of a picture are its own, with the module's trace on as with it off: a person who
// stood next to someone in the picture before, alone now, forms no crowd (a crowd size of one
// still needs a neighbour).
TEST(RuleCrowdLinks, APictureHasOnlyItsOwnCrowdsTracedOrNot) {
    for (const bool traced : {false, true}) {
        ModuleRun run("img_mode_rioter_adapter", crowdRule(3, 1), 32, 64);
        ASSERT_EQ(run.create(), 0);
        RuleLevel level("img_mode_rioter_adapter_adapter", traced ? 4 : 1);
        balgtest::StdoutCapture out;
        const std::vector<Track> before{Track{0, 150, 400}, Track{1, 500, 400}, Track{2, 540, 400}};
        run.world().setDetections(before);
        ASSERT_EQ(run.frame({}), 0);
        std::vector<int> ids;
        for (int i = 0; i < run.alerts(); ++i) ids.push_back(run.alertId(i));
        EXPECT_EQ(ids, (std::vector<int>{100000, 1, 2})) << "traced " << traced;
        run.world().setDetections({before[0], before[1]});
        ASSERT_EQ(run.frame({}), 0);
        EXPECT_EQ(run.alerts(), 0) << "traced " << traced;
        out.take();
    }
}

// The counting modules' fused object is the union of the boxes of the objects inside that the
// type filter lets pass, whichever of them holds each edge; with none it keeps what it held.
TEST(RuleFusedObject, UnionOfThePassingObjectsInside) {
    struct Obj {
        int16_t l, t, r, b;
        bool inside, typed_out, tracked;
    };
    const Obj objs[] = {
        {100, 200, 150, 300, true, false, true},
        {50, 250, 120, 280, true, false, true},   // the left edge
        {200, 290, 250, 400, true, false, true},  // the bottom edge
        {300, 100, 320, 150, true, false, true},  // the top and the right edge
        {0, 0, 1000, 1000, false, false, true},   // outside
        {0, 0, 1000, 1000, true, true, true},     // another type
        {0, 0, 1000, 1000, true, false, false},   // no engine object
        {120, 210, 140, 220, true, false, true},  // inside the union so far
        {0, 0, 1000, 1000, true, false, true},    // behind the live ones: gone from the input
    };
    constexpr int kN = sizeof objs / sizeof objs[0] - 1;
    tba_mot_obj tba[kN + 1]{};
    balg_count_record_t recs[kN + 1]{};
    rule_obj ro[kN + 1]{};
    for (int i = 0; i <= kN; ++i) {
        tba[i].base_info.rect = zvivs_rect_t{{objs[i].l, objs[i].t}, {objs[i].r, objs[i].b}};
        recs[i].in_region_flag = objs[i].inside ? 1 : 0;
        ro[i].p_rule_record = &recs[i];
        ro[i].p_tba_obj = objs[i].tracked ? &tba[i] : nullptr;
        ro[i].filter[BALG_FILTER_TYPE] = objs[i].typed_out ? 1 : 0;
    }
    rule_input_t in{};
    in.p_rule_obj = ro;
    in.rule_obj_nr = kN;
    const balg_image_size_t img{1024, 1024};  // picture pixels are public units
    zvivs_pub_obj_info_t f;
    std::memset(&f, 0x5a, sizeof f);
    ASSERT_EQ(balg_fuse_inside(&in, img, 10000, 1, &f), 0);
    EXPECT_EQ(f.rect[0], 50);
    EXPECT_EQ(f.rect[1], 100);
    EXPECT_EQ(f.rect[2], 320);
    EXPECT_EQ(f.rect[3], 400);
    EXPECT_EQ(f.byte_size, sizeof f);
    EXPECT_EQ(f.id, 10000u);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.state, 2);
    EXPECT_EQ(f.attr_num, 0);
    // nobody passes: the object stays as it was
    for (auto& r : recs) r.in_region_flag = 0;
    const zvivs_pub_obj_info_t before = f;
    ASSERT_EQ(balg_fuse_inside(&in, img, 10001, 2, &f), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

// The tracked crowd rule with room for one alert: the crowd's alert, written again by each member,
// still goes out as the crowd.
TEST(RuleCrowdAlerts, AOneSlotListHoldsTheCrowd) {
    ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 2), 1, 64);
    ASSERT_EQ(run.create(), 0);
    const auto seen = runPath(run, 8, [](int) {
        return std::vector<Track>{Track{1, 300, 400}, Track{2, 360, 400}};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 100000);
}

// An image-mode module judges a picture of another size in that picture's own size: the alarm
// object's box is the detection's box in the 1024 space of that picture (another width alone or
// another height alone is another size), and the size stays the module's until the next one
// changes it.
TEST(RuleImageFrame, APictureIsJudgedInItsOwnSize) {
    RuleSpec s = imageRegionRule();
    ModuleRun run("img_mode_in_region", s, 4, 64);
    ASSERT_EQ(run.create(), 0);
    // the detection's pixel box is made for a 1920 x 1080 picture: (280, 260) - (320, 340)
    const zvivs_rect_t px_box{{px(280), py(260)}, {px(320), py(340)}};
    const struct {
        int w, h;
    } sizes[] = {{1280, kHeight}, {1280, 720}, {1280, 720}, {kWidth, kHeight}};
    for (const auto& z : sizes) {
        run.world().setPictureSize(z.w, z.h);
        run.world().setDetections({Track{3, 300, 300}});
        ASSERT_EQ(run.frame({}), 0) << z.w;
        ASSERT_EQ(run.alerts(), 1) << z.w;
        const int16_t* r = run.alert(0).obj_info[0]->rect;
        EXPECT_NEAR(r[0], px_box.ul.x * 1024 / z.w, 1) << z.w;
        EXPECT_NEAR(r[1], px_box.ul.y * 1024 / z.h, 1) << z.w;
        EXPECT_NEAR(r[2], px_box.lr.x * 1024 / z.w, 1) << z.w;
        EXPECT_NEAR(r[3], px_box.lr.y * 1024 / z.h, 1) << z.w;
    }
}

// An image-mode frame is refused (-15) for a broken magic word at either end of the handle, a
// missing input or frame input; the handle mended, the next picture is judged.
TEST(RuleImageFrame, ABrokenHandleOrInputIsRefused) {
    RuleSpec s = imageRegionRule();
    ModuleRun run("img_mode_in_region", s, 4, 64);
    ASSERT_EQ(run.create(), 0);
    auto* head = static_cast<balg_rule_handle_head_t*>(run.handle());
    for (int32_t* word : {&head->magic_num, &head->p_recheck_magic_num[0]}) {
        const int32_t kept = *word;
        *word = kept + 1;
        run.world().setDetections({Track{3, 300, 300}});
        EXPECT_EQ(run.frame({}), -15);
        *word = kept;
        EXPECT_EQ(run.frame({}), 0);
        EXPECT_EQ(run.alerts(), 1);
    }
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc("img_mode_in_region", &op), 0);
    zvivs_alg_tba_output_t result{};
    rule_lib_output out{};
    out.result = &result;
    EXPECT_EQ(op.Process(run.handle(), nullptr, &out), -15);
    rule_lib_input in{};
    EXPECT_EQ(op.Process(run.handle(), &in, &out), -15);
    EXPECT_EQ(op.Process(nullptr, &in, &out), -15);
}

// The image-mode modules take one rule each, and a frame without a detection list alarms nobody.
TEST(RuleImageFrame, OneRuleAndNoDetectionList) {
    RuleSpec region = imageRegionRule();
    RuleSpec crowd_objects = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                                          ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION,
                                          sizeof(zvivs_funcfg_iaa_object_rioter_detect_t),
                                          ZVIVS_IAA_ALARM_STATUS_RIOTER);
    crowd_objects.geo<zvivs_alert_region_info_t>()->alert_region =
        region.geo<zvivs_alert_region_info_t>()->alert_region;
    crowd_objects.fn<zvivs_funcfg_iaa_object_rioter_detect_t>()->min_mum = 1;
    crowd_objects.fn<zvivs_funcfg_iaa_object_rioter_detect_t>()->iaa_type = 0x2;
    const struct {
        const char* module;
        RuleSpec spec;
    } modules[] = {
        {"img_mode_in_region", region},
        {"img_mode_obj_rioter", region},
        {"img_mode_rioter", crowd_objects},
        {"img_mode_rioter_adapter", crowdRule(5, 1)},
    };
    for (const auto& m : modules) {
        for (const int rules : {1, 2}) {
            ModuleRun run(m.module, m.spec);
            if (rules == 2) run.addRule(m.spec);
            EXPECT_EQ(run.create(), rules == 1 ? 0 : -15) << m.module << ", " << rules << " rules";
        }
        ModuleRun run(m.module, m.spec);
        ASSERT_EQ(run.create(), 0) << m.module;
        ASSERT_EQ(run.world().store()->p_det_info, nullptr);
        EXPECT_EQ(run.frame({Track{1, 300, 300}}), 0) << m.module;
        EXPECT_EQ(run.alerts(), 0) << m.module;
    }
}

// The image-mode crowd groups type-test every detection, the first one too: a car standing first
// in the picture's list, between two people, joins no crowd.
TEST(RuleCrowdLinks, TheFirstDetectionIsTypeTestedToo) {
    ModuleRun run("img_mode_rioter_adapter", crowdRule(5, 2), 32, 64);
    ASSERT_EQ(run.create(), 0);
    Track car{0, 340, 400};
    car.type = 2;
    run.world().setDetections({car, Track{1, 300, 400}, Track{2, 380, 400}});
    ASSERT_EQ(run.frame({}), 0);
    std::vector<int> ids;
    for (int i = 0; i < run.alerts(); ++i) ids.push_back(run.alertId(i));
    EXPECT_EQ(ids, (std::vector<int>{100000, 1, 2}));
}

// The logger registration of the modules on the common frame hands the host's function the
// module's own log name and answers 0; the host's refusal is passed on.
TEST(RuleFrameChecks, TheLogRegistrationNamesTheModule) {
    static std::string registered;
    const struct {
        const char* module;
        const char* log_name;
    } modules[] = {
        {"iaa_alert_fense", "iaa_alert_fense"},
        {"iaa_alert_line", "iaa_alert_line"},
        {"iaa_alert_region", "iaa_alert_region"},
        {"img_mode_in_region", "img_mode_in_region"},
        {"img_mode_rioter", "img_mode_rioter"},
        {"img_mode_obj_rioter", "img_mode_obj_rioter"},
        {"img_mode_rioter_adapter", "img_mode_rioter_adapter_adapter"},
    };
    for (const auto& m : modules) {
        BalgTbaOperatorFunc op{};
        ASSERT_EQ(GetOperatorFunc(m.module, &op), 0) << m.module;
        registered.clear();
        zvivs_alg_debugcmd_reg_t reg{};
        reg.byte_size = sizeof reg;
        reg.cbFunc = [](void* cb) {
            registered = static_cast<const balg_rule_callback_t*>(cb)->name;
            return 0;
        };
        EXPECT_EQ(op.Control(nullptr, ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE, &reg), 0)
            << m.module;
        EXPECT_EQ(registered, m.log_name) << m.module;
        reg.cbFunc = [](void*) { return -5; };
        EXPECT_EQ(op.Control(nullptr, ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE, &reg), -5)
            << m.module;
    }
}
