// The image-mode modules on the detections of single pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

RuleSpec objectCrowdRule(int min_mum) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_object_rioter_detect_t),
                              ZVIVS_IAA_ALARM_STATUS_RIOTER);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
    auto* f = s.fn<zvivs_funcfg_iaa_object_rioter_detect_t>();
    f->sensity = 50;
    f->iaa_type = 0x2;  // people
    f->min_mum = min_mum;
    return s;
}

std::vector<Track> people(int n, int x0 = 150, int y0 = 150, int gap = 60) {
    std::vector<Track> t;
    for (int i = 0; i < n; ++i) t.push_back(Track{i, x0 + (i % 10) * gap, y0 + (i / 10) * 100});
    return t;
}

int32_t picture(ModuleRun& run, const std::vector<Track>& dets) {
    run.world().setDetections(dets);
    return run.frame({});
}

}  // namespace

TEST(RuleImageInRegion, EveryDetectionInsideAlarmsUpToTheCapacity) {
    ModuleRun run("img_mode_in_region", imageRegionRule(), 3, 64);
    ASSERT_EQ(run.create(), 0);
    std::vector<Track> dets{Track{7, 200, 200}, Track{8, 950, 950}, Track{9, 500, 500}};
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(picture(run, dets), 0);
        ASSERT_EQ(run.alerts(), 2);  // the one outside gives none, again in the next picture
        EXPECT_EQ(run.alertId(0), 7);
        EXPECT_EQ(run.alertId(1), 9);
        EXPECT_EQ(run.status(0), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    }
    // five inside, three records: the rest of the picture is left out
    ASSERT_EQ(picture(run, people(5)), 0);
    EXPECT_EQ(run.alerts(), 3);
}

// The type filter with the block's explicit types, the size filter, and the alarm position 512,
// which gives no alarm point: then the type filter alone decides, wherever the detection is. The
// alarm's object is the detection itself.
TEST(RuleImageInRegion, FiltersAndTheAlarmPositionDecideEachDetection) {
    std::vector<Track> cars = people(2);
    for (Track& t : cars) t.type = 2;
    const std::vector<Track> outside{Track{1, 950, 950}, Track{2, 960, 300}};
    struct Case {
        const char* what;
        std::function<void(RuleSpec&)> set;
        std::vector<Track> dets;
        int alerts;
    };
    const auto carsOnly = [](RuleSpec& s) {
        auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
        f->iaa_type = 0x2;
        f->ext_typ_nr = 1;
        f->ext_type[0] = 2;
    };
    const Case cases[] = {
        {"the size filter",
         [](RuleSpec& s) {
             zvivs_iaa_size_filter_t& f = s.fn<zvivs_funcfg_iaa_alert_region_t>()->size_filter;
             f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
             f.method = ZVIVS_FILTER_METHOD_AREA;
             f.filter_area = {0, 100};
         },
         people(2), 0},
        {"a size filter of width 30 to 50 and height 60 to 100",
         [](RuleSpec& s) {
             zvivs_iaa_size_filter_t& f = s.fn<zvivs_funcfg_iaa_alert_region_t>()->size_filter;
             f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
             f.method = ZVIVS_FILTER_METHOD_WIDTH_HEIGHT;
             f.coupled_size_filtering = ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_AND_HEIGHT;
             f.filter_rect = zvivs_rect_t{{30, 60}, {50, 100}};
         },
         people(2), 2},
        // centres inside the region, bottoms below it
        {"the centre", [](RuleSpec& s) { s.rule.alarm_pos = ZVIVS_ALARM_TRIGGER_CENTER; },
         people(2, 300, 870), 2},
        {"the bottom", [](RuleSpec& s) { s.rule.alarm_pos = ZVIVS_ALARM_TRIGGER_BOTTOM; },
         people(2, 300, 870), 0},
        {"explicit types: vehicles", carsOnly, cars, 2},
        {"explicit types: people", carsOnly, people(2), 0},
        {"alarm position 512", [](RuleSpec& s) { s.rule.alarm_pos = 512; }, outside, 2},
        {"alarm position 512, vehicles only",
         [&](RuleSpec& s) {
             carsOnly(s);
             s.rule.alarm_pos = 512;
         },
         outside, 0},
    };
    for (const Case& c : cases) {
        RuleSpec spec = imageRegionRule();
        c.set(spec);
        ModuleRun run("img_mode_in_region", spec, 8, 64);
        ASSERT_EQ(run.create(), 0) << c.what;
        ASSERT_EQ(picture(run, c.dets), 0) << c.what;
        ASSERT_EQ(run.alerts(), c.alerts) << c.what;
        for (int i = 0; i < c.alerts; ++i) {
            const zvivs_pub_obj_info_t* o = run.alert(i).obj_info[0];
            const Track& t = c.dets[static_cast<size_t>(i)];
            EXPECT_EQ(o->id, static_cast<uint32_t>(t.id)) << c.what;
            EXPECT_NEAR(o->rect[0], t.cx - t.w / 2, 2) << c.what;
            EXPECT_NEAR(o->rect[3], t.cy + t.h / 2, 2) << c.what;
        }
    }
}

TEST(RuleImageInRegion, PictureOfAnotherSizeIsTakenAsItComes) {
    ModuleRun run("img_mode_in_region", imageRegionRule(), 3, 64);
    ASSERT_EQ(run.create(), 0);
    run.world().setPictureSize(1280, 720);
    ASSERT_EQ(picture(run, {Track{1, 500, 500}}), 0);
    EXPECT_EQ(run.alerts(), 1);
    int dummy = 0;
    EXPECT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &dummy), 0);
    EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, &dummy), 0);
}

TEST(RuleImageRioter, EighteenAgainstSeventeen) {
    for (const int n : {18, 17}) {
        ModuleRun run("img_mode_rioter", objectCrowdRule(0), 4, 64);
        ASSERT_EQ(run.create(), 0);
        ASSERT_EQ(picture(run, people(n)), 0);
        ASSERT_EQ(run.alerts(), n == 18 ? 1 : 0) << n;
        if (n == 18) {
            EXPECT_EQ(run.alertId(0), 10000);
            EXPECT_EQ(run.alert(0).obj_info[0]->type, 1);
            ASSERT_EQ(picture(run, people(n)), 0);  // no dwell: the next picture alarms again
            EXPECT_EQ(run.alerts(), 1);
        }
    }
    ModuleRun four("img_mode_rioter", objectCrowdRule(4), 4, 64);
    ASSERT_EQ(four.create(), 0);
    ASSERT_EQ(picture(four, people(4)), 0);
    EXPECT_EQ(four.alerts(), 1);
}

// The fused object encloses the counted detections only: one outside the region neither counts
// nor widens it.
TEST(RuleImageRioter, TheFusedObjectEnclosesTheCountedDetections) {
    ModuleRun run("img_mode_rioter", objectCrowdRule(3), 4, 64);
    ASSERT_EQ(run.create(), 0);
    // the extremes of the edges come from different detections; in every order of the three
    // inside (each extreme first, in the middle and last) the same box
    std::vector<Track> inside{Track{3, 700, 250}, Track{2, 300, 600}, Track{1, 500, 400}};
    std::vector<int> order{0, 1, 2};
    std::vector<Track> dets;
    do {
        dets.clear();
        for (int k : order) dets.push_back(inside[static_cast<size_t>(k)]);
        dets.push_back(Track{4, 980, 980});
        ASSERT_EQ(picture(run, dets), 0);
        ASSERT_EQ(run.alerts(), 1);
        const zvivs_pub_obj_info_t* o = run.alert(0).obj_info[0];
        // 40 x 80 boxes around the three centres inside
        EXPECT_NEAR(o->rect[0], 280, 2) << order[0] << order[1] << order[2];
        EXPECT_NEAR(o->rect[1], 210, 2) << order[0] << order[1] << order[2];
        EXPECT_NEAR(o->rect[2], 720, 2) << order[0] << order[1] << order[2];
        EXPECT_NEAR(o->rect[3], 640, 2) << order[0] << order[1] << order[2];
        EXPECT_EQ(2, o->state);
    } while (std::next_permutation(order.begin(), order.end()));
    dets.pop_back();
    dets.pop_back();
    ASSERT_EQ(picture(run, dets), 0);
    EXPECT_EQ(run.alerts(), 0);  // two counted: below the threshold
}

// The filters and the threshold of each of the two: the region-block module takes the explicit
// types and the size filter, and its threshold from the sensitivity alone; the crowd-block module
// carries no size filter. Every alarm carries the in-region state.
TEST(RuleImageRioter, TheFiltersAndThresholdOfEachModule) {
    const auto areaFilter = [](zvivs_iaa_size_filter_t& f) {
        f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
        f.method = ZVIVS_FILTER_METHOD_AREA;
        f.filter_area = {0, 100};  // far below a 40 x 80 box
    };
    std::vector<Track> cars = people(3);
    for (Track& t : cars) t.type = 2;
    struct Case {
        const char* what;
        const char* module;
        RuleSpec spec;
        std::vector<Track> dets;
        int alarms;
    };
    std::vector<Case> cases;
    {
        RuleSpec s = imageRegionRule(100);  // sensitivity 10: three
        s.fn<zvivs_funcfg_iaa_alert_region_t>()->min_obj_nr = 2;
        cases.push_back({"the region block's least number is not read", "img_mode_obj_rioter", s,
                         people(2), 0});
    }
    {
        RuleSpec s = imageRegionRule(100);
        areaFilter(s.fn<zvivs_funcfg_iaa_alert_region_t>()->size_filter);
        cases.push_back({"the region block's size filter", "img_mode_obj_rioter", s, people(3), 0});
    }
    {
        RuleSpec s = imageRegionRule(100);
        auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
        f->iaa_type = 0x2;
        f->ext_typ_nr = 1;
        f->ext_type[0] = 2;
        cases.push_back({"the region block's explicit types", "img_mode_obj_rioter", s, cars, 1});
    }
    {
        RuleSpec s = objectCrowdRule(3);
        areaFilter(s.fn<zvivs_funcfg_iaa_object_rioter_detect_t>()->size_filter);
        cases.push_back(
            {"no size filter in the crowd block's rule", "img_mode_rioter", s, people(3), 1});
    }
    cases.push_back({"people only", "img_mode_rioter", objectCrowdRule(3), cars, 0});
    cases.push_back({"a least number of one", "img_mode_rioter", objectCrowdRule(1), people(1), 1});
    {
        // the foreground-mask trigger gives no alarm point: every person counts, wherever it is
        RuleSpec s = objectCrowdRule(3);
        s.rule.alarm_pos = 512;
        cases.push_back({"alarm position 512", "img_mode_rioter", s, people(3, 940, 940, 20), 1});
        cases.push_back({"outside the region", "img_mode_rioter", objectCrowdRule(3),
                         people(3, 940, 940, 20), 0});
    }
    for (const Case& c : cases) {
        ModuleRun run(c.module, c.spec, 4, 64);
        ASSERT_EQ(run.create(), 0) << c.what;
        ASSERT_EQ(picture(run, c.dets), 0) << c.what;
        ASSERT_EQ(run.alerts(), c.alarms) << c.what;
        if (c.alarms) {
            EXPECT_EQ(run.status(0), ZVIVS_IAA_ALARM_STATUS_IN_REGION) << c.what;
        }
    }
}

// A sensitivity above 100 converts above 10: the threshold is 0 or below and every picture alarms,
// an empty one with an all-zero object, since the crowd object is made anew for each picture.
TEST(RuleImageRioter, AThresholdOfZeroAlarmsEveryPictureWithAnObjectMadeAnew) {
    RuleSpec s = objectCrowdRule(0);
    s.fn<zvivs_funcfg_iaa_object_rioter_detect_t>()->sensity = 110;
    ModuleRun run("img_mode_rioter", s, 4, 64);
    ASSERT_EQ(run.create(), 0);
    const zvivs_pub_obj_info_t zero{};
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(picture(run, {}), 0) << f;
        ASSERT_EQ(run.alerts(), 1) << f;
        EXPECT_EQ(0, std::memcmp(run.alert(0).obj_info[0], &zero, sizeof zero)) << f;
        ASSERT_EQ(picture(run, people(2)), 0) << f;
        ASSERT_EQ(run.alerts(), 1) << f;
        const zvivs_pub_obj_info_t* o = run.alert(0).obj_info[0];
        EXPECT_EQ(o->byte_size, sizeof(zvivs_pub_obj_info_t)) << f;
        EXPECT_EQ(o->id, 10000u) << f;
        EXPECT_EQ(o->type, 1) << f;
    }
}

TEST(RuleImageRioter, ObjectCrowdTakesTheRegionBlock) {
    ModuleRun run("img_mode_obj_rioter", imageRegionRule(100), 4, 64);  // sensitivity 10: three
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, people(3)), 0);
    ASSERT_EQ(run.alerts(), 1);
    EXPECT_EQ(run.alert(0).obj_info[0]->type, 0x10000);
}

TEST(RuleImageRioterAdapter, CrowdAndMembersInOnePicture) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
    s.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region = zvivs_rect_t{};
    ModuleRun run("img_mode_rioter_adapter", s, 32, 64);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, people(18)), 0);
    ASSERT_EQ(run.alerts(), 19);
    EXPECT_EQ(run.alertId(0), 100000);
    EXPECT_EQ(run.alert(0).obj_info[0]->type, 161);
    // the crowd's rectangle encloses the detections' boxes: each box is around its centre
    const int16_t* r = run.alert(0).obj_info[0]->rect;
    EXPECT_NEAR(r[0], 130, 2);
    EXPECT_NEAR(r[1], 110, 2);
    EXPECT_NEAR(r[2], 710, 2);
    EXPECT_NEAR(r[3], 290, 2);
    for (int i = 1; i < 19; ++i) EXPECT_EQ(run.alertId(i), i - 1);
    ASSERT_EQ(picture(run, people(17)), 0);
    EXPECT_EQ(run.alerts(), 0);
}

// Only detections of public type 1 join a crowd; a crowd the area test drops gives no alarm at all,
// although its members are marked.
TEST(RuleImageRioterAdapter, OnlyPeopleJoinAndADroppedCrowdAlarmsNobody) {
    const auto rule = [](int16_t ref) {
        RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                                  ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                                  sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
        s.geo<zvivs_alert_region_info_t>()->alert_region =
            polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
        s.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region =
            zvivs_rect_t{{0, 0}, {ref, ref}};
        return s;
    };
    std::vector<Track> dets = people(18);
    for (int k = 0; k < 2; ++k) {
        Track car{18 + k, 180 + 120 * k, 150};
        car.type = 2;
        dets.push_back(car);
    }
    ModuleRun run("img_mode_rioter_adapter", rule(0), 32, 64);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, dets), 0);
    ASSERT_EQ(run.alerts(), 19);
    for (int i = 1; i < 19; ++i) EXPECT_EQ(run.alertId(i), i - 1);
    // a reference rectangle of area 1: every crowd is as large at least
    ModuleRun dropped("img_mode_rioter_adapter", rule(1), 32, 64);
    ASSERT_EQ(dropped.create(), 0);
    ASSERT_EQ(picture(dropped, people(18)), 0);
    EXPECT_EQ(dropped.alerts(), 0);
}

TEST(RuleImageRioterAdapter, AlertsAreHeldToTheAlertCapacityAloneAndTextsNameTheRegistryName) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
    // room for 20 detections: the crowd and its 20 members are 21 alerts
    ModuleRun run("img_mode_rioter_adapter", s, 32, 20);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, people(20)), 0);
    EXPECT_EQ(run.alerts(), 21);
    balgtest::StdoutCapture out;
    EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, nullptr), -15);
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc("img_mode_rioter_adapter", &op), 0);
    EXPECT_EQ(op.Destroy(run.handle()), 0);
    const std::string text = out.take();
    EXPECT_NE(text.find("img_mode_rioter_adapter_control is null"), std::string::npos) << text;
    EXPECT_NE(text.find("function:img_mode_rioter_adapter_destory"), std::string::npos) << text;
}

RuleSpec adapterRule() {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
    s.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region = zvivs_rect_t{};
    return s;
}

// A full alert list stops the adding: crowds first, then members in detection order, and nothing
// is written past the list.
TEST(RuleImageRioterAdapter, FiveAlertsAreTwoCrowdsAndTheFirstThreeMembers) {
    std::vector<Track> dets;
    for (const Track& t : people(18)) dets.push_back(t);
    for (const Track& t : people(18, 150, 650)) dets.push_back(Track{t.id + 18, t.cx, t.cy});
    ModuleRun run("img_mode_rioter_adapter", adapterRule(), 5, 64);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, dets), 0);
    ASSERT_EQ(run.alerts(), 5);
    EXPECT_EQ(run.alertId(0), 100000);
    EXPECT_EQ(run.alertId(1), 100001);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(run.alertId(i), i - 2);
}

// Each picture is judged on its own: the same crowd alarms again, and a detection that was a
// member in the last picture but stands alone now is no member.
TEST(RuleImageRioterAdapter, EveryPictureIsJudgedOnItsOwn) {
    ModuleRun run("img_mode_rioter_adapter", adapterRule(), 32, 64);
    ASSERT_EQ(run.create(), 0);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(picture(run, people(18)), 0);
        ASSERT_EQ(run.alerts(), 19) << f;
    }
    std::vector<Track> dets{Track{0, 900, 900}, Track{1, 150, 900}};
    for (const Track& t : people(18)) dets.push_back(Track{t.id + 2, t.cx, t.cy});
    ASSERT_EQ(picture(run, dets), 0);
    ASSERT_EQ(run.alerts(), 19);
    EXPECT_EQ(run.alertId(0), 100000);
    for (int i = 1; i < 19; ++i) EXPECT_EQ(run.alertId(i), i + 1);
}

// A member's alert carries its detection's box, converted in the size of the picture it came in
// (the detections here are boxes of a 1920 x 1080 picture).
TEST(RuleImageRioterAdapter, MembersCarryTheirBoxesInAPictureOfAnotherSize) {
    for (const auto& size : {std::pair<int, int>{2560, 1440}, std::pair<int, int>{3840, 2160}}) {
        ModuleRun run("img_mode_rioter_adapter", adapterRule(), 32, 64);
        ASSERT_EQ(run.create(), 0);
        run.world().setPictureSize(size.first, size.second);
        const std::vector<Track> dets = people(18);
        ASSERT_EQ(picture(run, dets), 0);
        ASSERT_EQ(run.alerts(), 19) << size.first;
        const auto x = [&](int v) { return v * 1920 / size.first; };
        const auto y = [&](int v) { return v * 1080 / size.second; };
        for (int i = 1; i < 19; ++i) {
            const Track& t = dets[static_cast<size_t>(i - 1)];
            const int16_t* r = run.alert(i).obj_info[0]->rect;
            EXPECT_NEAR(r[0], x(t.cx - t.w / 2), 3) << size.first << " member " << i;
            EXPECT_NEAR(r[1], y(t.cy - t.h / 2), 3) << size.first << " member " << i;
            EXPECT_NEAR(r[2], x(t.cx + t.w / 2), 3) << size.first << " member " << i;
            EXPECT_NEAR(r[3], y(t.cy + t.h / 2), 3) << size.first << " member " << i;
        }
    }
}

// The image adapter keeps the same records as the tracked adapter and a fixed part 32 bytes
// smaller.
namespace {

// The heap the operator `name` asks for with 8 alarms and 64 tracked objects.
void heapFor(const char* name, size_t* heap) {
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc(name, &op), 0);
    tba_param_t param{};
    param.cap_param.max_alarm_num = 8;
    param.cap_param.max_ot_obj_num = 64;
    zvivs_tba_mem_cfg_t mem{};
    sub_lib_param p{};
    p.p_tba_param = &param;
    p.p_mem_cfg = &mem;
    ASSERT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &p), 0) << name;
    *heap = mem.heap_size;
}

}  // namespace

TEST(RuleImageRioterAdapter, MemoryIsTheTrackedAdaptersLessThirtyTwoBytes) {
    size_t heap[2] = {0, 0};
    const char* names[2] = {"iaa_alert_rioter_adapter", "img_mode_rioter_adapter"};
    for (int k = 0; k < 2; ++k) ASSERT_NO_FATAL_FAILURE(heapFor(names[k], &heap[k]));
    EXPECT_EQ(heap[0], heap[1] + 32);
}

TEST(RuleImageModes, MemoryHoldsNoTrackedObjects) {
    // 1,092 bytes and the output and common records: the image modes keep no input record
    struct Case {
        const char* name;
        int32_t func_size;
    };
    for (const Case& c : {Case{"img_mode_rioter", sizeof(zvivs_funcfg_iaa_object_rioter_detect_t)},
                          Case{"img_mode_obj_rioter", sizeof(zvivs_funcfg_iaa_alert_region_t)},
                          Case{"img_mode_in_region", sizeof(zvivs_funcfg_iaa_alert_region_t)}}) {
        size_t heap = 0;
        ASSERT_NO_FATAL_FAILURE(heapFor(c.name, &heap));
        size_t expected = 1092;
        ASSERT_EQ(balg_rule_output_calc(nullptr, 8, 1, sizeof(zvivs_alert_region_info_t),
                                        c.func_size, &expected, c.name, 1),
                  0);
        ASSERT_EQ(
            balg_rule_common_calc(nullptr, sizeof(zvivs_alert_region_info_t), &expected, c.name, 1),
            0);
        EXPECT_EQ(heap, expected) << c.name;
    }
}

// A frame that counts detections but carries no list of them cannot be converted: the crowd
// groups fail that frame with the conversion's code (-15) and hand over no alerts, instead of
// passing it as a picture without a crowd; the next whole picture is judged again.
TEST(RuleImageRioterAdapter, ADetectionCountWithoutItsListFailsTheFrame) {
    ModuleRun run("img_mode_rioter_adapter", adapterRule(), 32, 64);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(picture(run, people(18)), 0);
    ASSERT_EQ(run.alerts(), 19);
    tba_input_store_t* frame = run.world().store();
    zvivs_alg_tba_det_t* const list = frame->p_det_info;
    frame->p_det_info = nullptr;
    frame->det_nr = 1;
    EXPECT_EQ(run.process(), -15);
    EXPECT_EQ(run.alerts(), 0);
    EXPECT_EQ(run.output().result->alert_nr, 0);
    frame->p_det_info = list;
    frame->det_nr = 18;
    ASSERT_EQ(run.process(), 0);
    EXPECT_EQ(run.alerts(), 19);
}

// The commands of the image-mode frame, alike for all four modules: a missing parameter is refused
// (-15) for every command, the flush checks the handle, and the commands these modules have nothing
// to do for, the video update among them, are answered with 0.
TEST(RuleImageModes, CommandsRefuseAMissingParameterAndTheFlushABrokenHandle) {
    const struct {
        const char* module;
        RuleSpec spec;
    } modules[] = {
        {"img_mode_in_region", imageRegionRule()},
        {"img_mode_obj_rioter", imageRegionRule()},
        {"img_mode_rioter", objectCrowdRule(3)},
        {"img_mode_rioter_adapter", adapterRule()},
    };
    const int32_t commands[] = {ZVIVS_ALG_CMD_MEM, ZVIVS_ALG_CMD_FLUSH,
                                ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO,
                                ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE, 99};
    for (const auto& m : modules) {
        ModuleRun run(m.module, m.spec, 4, 64);
        ASSERT_EQ(run.create(), 0) << m.module;
        for (const int32_t cmd : commands)
            EXPECT_EQ(run.control(cmd, nullptr), -15) << m.module << ", command " << cmd;
        int32_t param[64] = {};
        EXPECT_EQ(run.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, param), 0) << m.module;
        EXPECT_EQ(run.control(99, param), 0) << m.module;
        auto* head = static_cast<balg_rule_handle_head_t*>(run.handle());
        for (int32_t* word : {&head->magic_num, &head->p_recheck_magic_num[0]}) {
            const int32_t kept = *word;
            *word = kept + 1;
            EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, param), -15) << m.module;
            *word = kept;
        }
        BalgTbaOperatorFunc op{};
        ASSERT_EQ(GetOperatorFunc(m.module, &op), 0);
        EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_FLUSH, param), -15) << m.module;
        EXPECT_EQ(run.control(ZVIVS_ALG_CMD_FLUSH, param), 0) << m.module;
        run.world().setDetections(people(3));
        EXPECT_EQ(run.frame({}), 0) << m.module;
    }
}

// A picture with a side of 0 cannot be scaled into the 1024 space: the frame is refused (-15)
// rather than judged with empty boxes, with the alarm position that takes every detection too.
TEST(RuleImageModes, APictureWithASideOfZeroIsRefused) {
    RuleSpec s = imageRegionRule();
    s.rule.alarm_pos = 512;
    ModuleRun run("img_mode_in_region", s, 4, 64);
    ASSERT_EQ(run.create(), 0);
    const struct { int w, h; } sizes[] = {{kWidth, 0}, {0, kHeight}, {0, 0}};
    for (const auto& z : sizes) {
        run.world().setPictureSize(z.w, z.h);
        run.world().setDetections({Track{3, 300, 300}});
        EXPECT_EQ(run.frame({}), -15) << z.w << " x " << z.h;
        EXPECT_EQ(run.alerts(), 0) << z.w << " x " << z.h;
    }
    run.world().setPictureSize(kWidth, kHeight);
    ASSERT_EQ(run.frame({}), 0);
    EXPECT_EQ(run.alerts(), 1);
}
