// The scene-change module with the change-detection test network (a cell that became brighter
// than the background is something put down, a darker one something taken away) and its own
// tracker, on generated grey NV12 pictures of 1920 x 1080 at 25 frames per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/path/TestRoot.h"
#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

using namespace rulestest;

namespace {

// A grey NV12 scene in which a bright patch can be put down and taken away. The patch covers
// one cell of the test network (32 network pixels = 96 x 54 picture pixels).
struct ChangeScene {
    std::vector<uint8_t> data =
        std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
    zvivs_rect_t patch{{960, 540}, {960 + 96 - 1, 540 + 54 - 1}};
    void put(bool present) {
        for (int y = patch.ul.y; y <= patch.lr.y; ++y)
            std::memset(&data[static_cast<size_t>(y) * kWidth + patch.ul.x], present ? 250 : 128,
                        static_cast<size_t>(patch.lr.x - patch.ul.x + 1));
    }
    void bind(ModuleRun& m) {
        zvivs_pic_v2_t* pic = m.world().store()->pic_v2;
        pic->stride = kWidth;
        pic->uv_stride = kWidth;
        pic->color_space = 12;
        pic->byte_size = sizeof(zvivs_pic_v2_t);
        pic->buffer_addr1.addr1 = data.data();
        pic->buffer_addr1.addr2 = data.data() + static_cast<size_t>(kWidth) * kHeight;
    }
};

std::string readKey() {
    std::ifstream f(KV_RULES_CHANGE_MODELS_DIR "/model.key");
    std::stringstream s;
    s << f.rdbuf();
    std::string k = s.str();
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r' || k.back() == ' ')) k.pop_back();
    return k;
}

RuleSpec changeRule(uint32_t status, int thresh_sec = 3, int repeat_sec = 0) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE,
                              sizeof(zvivs_funcfg_iaa_object_surveillance_t), status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{300, 300}, {800, 300}, {800, 800}, {300, 800}});
    auto* f = s.fn<zvivs_funcfg_iaa_object_surveillance_t>();
    f->thresh_sec = thresh_sec;
    f->repeat_sec = repeat_sec;
    return s;
}

class RuleChange : public ::testing::Test {
protected:
    void SetUp() override {
        // The plug-in's bring-up reaches the SoC layer's initialisation through a weak reference.
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        const std::string ini = m_root.path() + "/platform.ini";
        std::ofstream(ini) << "[3516dv500]\nwork_size = 0x10000\n";
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
        ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
        ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
        ZVIVS_Convert_RegisterUnitOps();  // -1 once registered: there either way
        ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, readKey().c_str()));
    }
    void TearDown() override {
        balg_ox_set_model_key(BALG_KEY_OD, nullptr);
        ZVIVS_SDK_PlatformDeinit();
        ZVIVS_SDK_DeInit();
    }
    // The engine parameters the module reads beside the common ones.
    static void prepare(ModuleRun& m) {
        tba_param_t& p = m.param();
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "%s", KV_RULES_CHANGE_MODELS_DIR);
        zvivs_platform_config_t plat{};
        plat.byte_size = sizeof plat;
        plat.platform_type = 75;
        plat.device[1] = 4;
        static_assert(sizeof plat == sizeof p.basic_param.platform_config, "platform record");
        std::memcpy(p.basic_param.platform_config, &plat, sizeof plat);
        p.basic_param.video_info.image.words[0] = kWidth;
        p.basic_param.video_info.image.words[2] = 12;
        p.basic_param.channels = 1;
    }
    struct Seen {
        int frame;
        uint32_t status;
        uint32_t id;
        int last_sec;
    };
    // Frames of the scene: the patch is there from `put` until `removed`.
    static std::vector<Seen> run(ModuleRun& m, ChangeScene& sc, int frames, int put, int removed,
                                 int from = 0) {
        std::vector<Seen> seen;
        for (int f = from; f < frames; ++f) {
            sc.put(f >= put && f < removed);
            EXPECT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i) {
                const auto* fn = static_cast<const zvivs_funcfg_iaa_object_surveillance_t*>(
                    m.alert(i).function_info_ptr[0]);
                seen.push_back({f, m.status(i), m.alert(i).obj_info[0]->id, fn->last_sec});
            }
        }
        return seen;
    }
    kv::test::ScopedCameraRoot m_root;
};

}  // namespace

TEST_F(RuleChange, PutDownGivesLeftAfterTheAlarmTimeAndRemovalTakenWithItsId) {
    ModuleRun m("iaa_alert_change_object", changeRule(0x0800 | 0x1000), 8, 32);
    prepare(m);
    ASSERT_EQ(m.create(), 0);
    ChangeScene sc;
    sc.bind(m);
    // processed frames are the multiples of 25; the patch appears in processed frame 2
    const auto seen = run(m, sc, 25 * 30, 50, 25 * 16);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, 2048u);
    EXPECT_EQ(seen[0].frame % 25, 0);
    // seen from processed frame 2, still from frame 3 on, T = 3 still judgements
    EXPECT_GE(seen[0].frame, 25 * 5);
    EXPECT_LE(seen[0].frame, 25 * 8);
    EXPECT_EQ(seen[0].id, 10001u) << "the first spot of its own tracker, 1, plus 10000";
    EXPECT_GT(seen[0].last_sec, 0);
    EXPECT_EQ(seen[1].status, 4096u);
    EXPECT_GE(seen[1].frame, 25 * 16 + 25 * 3);
    EXPECT_EQ(seen[1].id, seen[0].id) << "the taken spot reports under the left object's id";
    EXPECT_EQ(m.alert(0).obj_info[0]->state, 2) << "last frame's record kept";
    EXPECT_EQ(m.alert(0).obj_info[0]->type, 0u);
}

// Of the rules whose region holds a spot, the one asking for its kind alone judges it, before
// one asking for both, before one asking for the other kind: a spot put down is left, one taken
// away (there in the first background) taken. A rule asking for something else judges it only
// when it comes first, and then no later rule takes it.
TEST_F(RuleChange, ASpotIsJudgedByTheRuleThatAsksForItsKind) {
    struct Case {
        uint32_t first, second;
        bool taken;
        int rule_id;  // the rule of the alarm, 0: none
    };
    for (const Case& c : {Case{0x1000, 0x0800, false, 2}, Case{0x0800, 0x1800, false, 1},
                          Case{0x1800, 0x0800, false, 2}, Case{0x1000, 0x1800, false, 2},
                          Case{0x0800, 0x2000, false, 1}, Case{0x2000, 0x0800, false, 0},
                          Case{0x1800, 0x1000, true, 2}, Case{0x0800, 0x1800, true, 2}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second
                                        << (c.taken ? ", taken" : ", left"));
        ModuleRun m("iaa_alert_change_object", changeRule(c.first), 8, 32);
        RuleSpec second = changeRule(c.second);
        second.rule.rule_id = 2;
        m.addRule(second);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        std::vector<int> rules;
        for (int f = 0; f < 25 * 10; ++f) {
            sc.put(c.taken ? f < 50 : f >= 50);
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i) {
                EXPECT_EQ(m.status(i), c.taken ? 4096u : 2048u);
                rules.push_back(static_cast<int>(m.alert(i).rule->rule_id));
            }
        }
        EXPECT_EQ(rules, c.rule_id ? std::vector<int>{c.rule_id} : std::vector<int>{});
    }
}

TEST_F(RuleChange, TheSizeFilterReadsTheSpotInThePublicSpace) {
    // The patch: 96 x 54 pixels, about 51 x 51 in the 1024 space (some 2,600 against 5,000 pixels)
    struct Case {
        int min_area;
        size_t alerts;
    };
    for (const Case& c : {Case{2000, 1}, Case{3500, 0}}) {
        RuleSpec spec = changeRule(0x0800);
        auto& filter = spec.fn<zvivs_funcfg_iaa_object_surveillance_t>()->size_filter;
        filter.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
        filter.method = ZVIVS_FILTER_METHOD_AREA;
        filter.filter_area.min = c.min_area;
        filter.filter_area.max = 1048576;
        ModuleRun m("iaa_alert_change_object", spec, 8, 32);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        EXPECT_EQ(run(m, sc, 25 * 10, 50, 1 << 30).size(), c.alerts) << "least area " << c.min_area;
    }
}

TEST_F(RuleChange, RepeatsALeftObjectEveryRepeatTimeAndOnlyProcessedFramesCount) {
    ModuleRun m("iaa_alert_change_object", changeRule(0x0800, 2, 3), 8, 32);
    prepare(m);
    ASSERT_EQ(m.create(), 0);
    ChangeScene sc;
    sc.bind(m);
    const auto seen = run(m, sc, 25 * 20, 50, 1 << 30);
    ASSERT_GE(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.status, 2048u);
        EXPECT_EQ(s.id, seen[0].id);
        EXPECT_EQ(s.frame % 25, 0) << "only every fps-th frame is judged";
    }
    EXPECT_EQ(seen[1].frame - seen[0].frame, 75);
    EXPECT_EQ(seen[2].frame - seen[1].frame, 75);
    EXPECT_EQ(seen[1].last_sec, seen[0].last_sec + 3);
    // a tracked person standing over the spot from just after the first alarm holds the repeats
    ModuleRun held("iaa_alert_change_object", changeRule(0x0800, 2, 3), 8, 32);
    prepare(held);
    ASSERT_EQ(held.create(), 0);
    ChangeScene s2;
    s2.bind(held);
    int first = -1, repeats = 0;
    for (int f = 0; f < 25 * 20; ++f) {
        s2.put(f >= 50);
        std::vector<Track> people;
        if (first >= 0) {
            Track person{7, 0, 0};
            person.px_rect = s2.patch;
            people.push_back(person);
        }
        ASSERT_EQ(held.frame(people), 0) << "frame " << f;
        if (held.alerts() > 0 && first < 0) {
            first = f;
        } else {
            repeats += held.alerts();
        }
    }
    EXPECT_EQ(first, seen[0].frame);
    EXPECT_EQ(repeats, 0);
}

// A camera of 100 frames a second (which the engine hands over as 100): every 100th frame is
// judged, and the repeat time of three seconds is 300 frames.
TEST_F(RuleChange, AHundredFramesASecondAreJudgedAtTheirOwnRate) {
    ModuleRun m("iaa_alert_change_object", changeRule(0x0800, 2, 3), 8, 32);
    prepare(m);
    m.param().basic_param.video_info.rate = 100;
    ASSERT_EQ(m.create(), 0);
    ChangeScene sc;
    sc.bind(m);
    const auto seen = run(m, sc, 100 * 14, 200, 1 << 30);
    ASSERT_GE(seen.size(), 2u);
    for (const Seen& s : seen) EXPECT_EQ(s.frame % 100, 0) << s.frame;
    EXPECT_EQ(seen[1].frame - seen[0].frame, 300);
}

// Two left objects in the queue: taking one away reports it under its own id and ends its
// repeats; the other goes on repeating under its id, whichever of the two is taken.
TEST_F(RuleChange, TakingOneOfTwoQueuedLeftObjectsEndsOnlyItsRepeats) {
    for (const bool take_left : {false, true}) {
        SCOPED_TRACE(take_left ? "the left one taken" : "the right one taken");
        ModuleRun m("iaa_alert_change_object", changeRule(0x0800 | 0x1000, 2, 3), 8, 32);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        const zvivs_rect_t patches[2] = {{{672, 540}, {672 + 96 - 1, 540 + 54 - 1}}, sc.patch};
        struct Alert {
            int frame;
            uint32_t status, id;
            int16_t left;
        };
        // the left patch from frame 50, the right one from frame 75
        std::vector<Alert> seen;
        for (int f = 0; f < 25 * 24; ++f) {
            for (int k = 0; k < 2; ++k) {
                const bool taken_away = (k == 0) == take_left && f >= 25 * 12;
                for (int y = patches[k].ul.y; y <= patches[k].lr.y; ++y)
                    std::memset(&sc.data[static_cast<size_t>(y) * kWidth + patches[k].ul.x],
                                f >= 50 + 25 * k && !taken_away ? 250 : 128,
                                static_cast<size_t>(patches[k].lr.x - patches[k].ul.x + 1));
            }
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            for (int i = 0; i < m.alerts(); ++i)
                seen.push_back(
                    {f, m.status(i), m.alert(i).obj_info[0]->id, m.alert(i).obj_info[0]->rect[0]});
        }
        // the left one is put down a second before the right one: first alarms a second apart
        ASSERT_GE(seen.size(), 2u);
        ASSERT_LT(seen[0].left, seen[1].left);
        ASSERT_EQ(seen[1].frame - seen[0].frame, 25);
        const Alert& kept = take_left ? seen[1] : seen[0];
        const uint32_t gone = take_left ? seen[0].id : seen[1].id;
        ASSERT_NE(kept.id, gone);
        int taken = -1, repeats_after = 0;
        for (const Alert& a : seen) {
            if (a.status == 4096u) {
                EXPECT_EQ(a.id, gone);
                taken = a.frame;
                continue;
            }
            EXPECT_EQ(a.status, 2048u);
            if (taken < 0) continue;
            EXPECT_EQ(a.id, kept.id) << "frame " << a.frame;
            EXPECT_EQ((a.frame - kept.frame) % 75, 0) << "frame " << a.frame;
            ++repeats_after;
        }
        EXPECT_GT(taken, 25 * 12);
        EXPECT_GE(repeats_after, 2);
    }
}

TEST_F(RuleChange, NoAlertWithoutTheStateAndUnderAPerson) {
    {  // a taken-only rule never reports the put-down spot
        ModuleRun m("iaa_alert_change_object", changeRule(0x1000), 8, 32);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        EXPECT_TRUE(run(m, sc, 25 * 12, 50, 1 << 30).empty());
    }
    // a tracked person over the spot keeps it from qualifying, also one over a corner of it only
    // (an overlap of some 3 %)
    for (const bool corner : {false, true}) {
        ModuleRun m("iaa_alert_change_object", changeRule(0x0800), 8, 32);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        int alerts = 0;
        for (int f = 0; f < 25 * 12; ++f) {
            sc.put(f >= 50);
            Track person{7, 0, 0};
            person.px_rect = corner ? zvivs_rect_t{{1040, 500}, {1140, 700}} : sc.patch;
            EXPECT_EQ(m.frame({person}), 0);
            alerts += m.alerts();
        }
        EXPECT_EQ(alerts, 0) << corner;
    }
    {  // a person detected beside the spot when the background was taken: its first alarm is silent
        for (const bool beside : {false, true}) {
            ModuleRun m("iaa_alert_change_object", changeRule(0x0800), 8, 32);
            prepare(m);
            ASSERT_EQ(m.create(), 0);
            ChangeScene sc;
            sc.bind(m);
            // a quarter of its box over the patch's
            if (beside) m.world().setDetections({Track{9, 560, 540}});
            EXPECT_EQ(run(m, sc, 25 * 12, 50, 1 << 30).size(), beside ? 0u : 1u) << beside;
        }
    }
}

// A taken spot ends a queued left object when their boxes' intersection over union is above 0.4
// (the test network's spots are whole cells, so the scenes above only meet 0 and 1).
TEST(RuleChangeQueue, ATakenSpotIsALeftObjectsAboveAnOverlapOfFourTenths) {
    const zvivs_rect_t left{{100, 100}, {200, 200}};  // 100 x 100
    struct Case {
        zvivs_rect_t taken;
        bool matches;
    } cases[] = {
        {left, true},
        {{{100, 100}, {200, 159}}, true},   // 59 of its 100 rows: 0.59
        {{{100, 100}, {200, 142}}, true},   // 42 rows: 0.42
        {{{100, 100}, {200, 140}}, false},  // 40 rows: 0.4 is not above
        {{{100, 100}, {200, 139}}, false},  // 39 rows: 0.39
        {{{125, 125}, {175, 175}}, false},  // inside it, a quarter of its area
        {{{150, 100}, {250, 200}}, false},  // half of each: a third
        {{{300, 300}, {400, 400}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changedet_taken_matches_left(left, c.taken), c.matches)
            << c.taken.ul.x << "," << c.taken.ul.y << " " << c.taken.lr.x << "," << c.taken.lr.y;
    }
}

// A person detected beside the spot when the background was taken makes the spot's first alarm
// silent, until the background is taken over from the live picture: that happens in the eleventh
// processed frame in a row without a moving person, a first alarm or an unalarmed spot in a
// region, and the person list of the background is made again from that frame (no one). A person
// moving in the region breaks the quiet run.
TEST_F(RuleChange, TheBackgroundIsTakenOverAfterTenQuietProcessedFrames) {
    for (const int quiet : {10, 11}) {
        SCOPED_TRACE(testing::Message() << quiet << " quiet processed frames");
        ModuleRun m("iaa_alert_change_object", changeRule(0x0800), 8, 32);
        prepare(m);
        ASSERT_EQ(m.create(), 0);
        ChangeScene sc;
        sc.bind(m);
        const int moving_until = 2, quiet_until = moving_until + quiet, put = 40;
        int alerts = 0;
        for (int f = 0; f < 25 * 50; ++f) {
            const int p = f / 25;  // the processed frame this one belongs to
            std::vector<Track> people;
            if (p == 0) {
                people.push_back(Track{9, 560, 540});  // a quarter of its box over the patch's
            } else if (p <= moving_until || (p > quiet_until && p < put)) {
                // away from the patch, a step a frame (boxes overlapping by some 60 %)
                people.push_back(Track{9, 350 + 10 * (p % 2), 350});
            }
            m.world().setDetections(people);
            sc.put(p >= put);
            ASSERT_EQ(m.frame({}), 0) << "frame " << f;
            alerts += m.alerts();
        }
        EXPECT_EQ(alerts, quiet > 10 ? 1 : 0);
    }
}

TEST_F(RuleChange, ControlAndCreateRefusals) {
    ModuleRun m("iaa_alert_change_object", changeRule(0x0800), 8, 32);
    prepare(m);
    ASSERT_EQ(m.create(), 0);
    EXPECT_EQ(m.control(ZVIVS_ALG_CMD_FLUSH, nullptr), -15);
    int32_t any = 0;
    EXPECT_EQ(m.control(99, &any), -2);
    // a base map of another size is refused and the live picture stays the background
    zvivs_pic_t small{};
    small.image_info.width = 64;
    small.image_info.height = 32;
    small.image_info.color_space = 12;
    struct {
        uint64_t word0;
        const zvivs_pic_t* image;
        uint8_t rest[112];
    } map{0, &small, {}};
    EXPECT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &map), 0);
    EXPECT_EQ(m.control(ZVIVS_ALG_CMD_FLUSH, &any), 0);
    ChangeScene sc;
    sc.bind(m);
    EXPECT_EQ(run(m, sc, 25 * 10, 50, 1 << 30).size(), 1u);
    // a picture of another size than the video is refused, not read past its planes
    m.world().setPictureSize(640, 360);
    EXPECT_EQ(m.frame({}), -15);

    // a line rule is not the module's
    RuleSpec line = standardRule(ZVIVS_RULE_TYPE_LINE, sizeof(zvivs_alert_line_info_t),
                                 ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION,
                                 sizeof(zvivs_funcfg_iaa_alert_line_t), 1);
    ModuleRun wrong("iaa_alert_change_object", line, 8, 32);
    prepare(wrong);
    EXPECT_LT(wrong.create(), 0);
    // a model directory without the model: the detector create fails cleanly
    ModuleRun none("iaa_alert_change_object", changeRule(0x0800), 8, 32);
    prepare(none);
    std::snprintf(none.param().p_model_path, sizeof none.param().p_model_path, "%s",
                  m_root.path().c_str());
    EXPECT_LT(none.create(), 0);
}

TEST_F(RuleChange, ABaseMapWithThePatchMakesItsRemovalTheChange) {
    ModuleRun m("iaa_alert_change_object", changeRule(0x0800 | 0x1000), 8, 32);
    prepare(m);
    ASSERT_EQ(m.create(), 0);
    ChangeScene sc;
    sc.bind(m);
    // the base map shows the patch already lying there
    ChangeScene base;
    base.put(true);
    zvivs_pic_t map_pic{};
    map_pic.image_info.width = kWidth;
    map_pic.image_info.height = kHeight;
    map_pic.image_info.stride = kWidth;
    map_pic.image_info.uv_stride = kWidth;
    map_pic.image_info.color_space = 12;
    map_pic.buffer_addr1.addr1 = base.data.data();
    map_pic.buffer_addr1.addr2 = base.data.data() + static_cast<size_t>(kWidth) * kHeight;
    struct {
        uint64_t word0;
        const zvivs_pic_t* image;
        uint8_t rest[112];
    } map{0, &map_pic, {}};
    ASSERT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, &map), 0);
    // the patch is there from the start: nothing changed until it is taken away at frame 100
    const auto seen = run(m, sc, 25 * 10, 0, 100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 4096u);
    EXPECT_GE(seen[0].frame, 100 + 25 * 3);
    // a new video description starts over: the next processed frame is a first frame again
    balg_video_info_t v{};
    v.image.width = kWidth;
    v.image.height = kHeight;
    v.image.words[2] = 12;
    v.rate = kFps;
    EXPECT_EQ(m.control(ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v), 0);
    // the live grey picture is the background again, so a patch put down is found (with the
    // old base map kept in force the new, empty background would stay and hide it)
    const auto again = run(m, sc, 25 * 30, 25 * 14, 1 << 30, 25 * 10);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].status, 2048u);
}

namespace {

// The tracker's own memory answer for the module's tracker instance (capacities, video size,
// model directory).
uint32_t trackerMemory(const tba_param_t& p) {
    char model[320], cfg[320];
    std::snprintf(model, sizeof model, "%s", p.p_model_path);
    std::snprintf(cfg, sizeof cfg, "%s/%s", p.p_model_path, "/mot_init_config.json");
    zvivs_pic_v2_t image{};
    image.width = p.basic_param.video_info.image.width;
    image.height = p.basic_param.video_info.image.height;
    image.stride = image.width;
    image.fps = p.basic_param.video_info.rate * 100;
    zvivs_alg_mot_create_t c{};
    c.struct_size = sizeof c;
    c.reserved0 = 0xFFFFFFFFu;
    c.platform = p.basic_param.platform_config;
    c.max_det_obj_num = static_cast<uint32_t>(p.cap_param.max_od_obj_num);
    c.max_trk_obj_num = static_cast<uint32_t>(p.cap_param.max_ot_obj_num);
    c.max_trajectory_num = static_cast<uint32_t>(p.cap_param.max_ot_obj_num);
    c.image_desc[0] = c.image_desc[2] = static_cast<uint32_t>(image.width);
    c.image_desc[1] = static_cast<uint32_t>(image.height);
    c.image_desc[3] = static_cast<uint32_t>(p.basic_param.video_info.image.words[1]);
    c.image_desc[4] = static_cast<uint32_t>(p.basic_param.video_info.image.words[2]);
    c.mem_cfg.byte_size = 48;
    c.sensity = 5;
    c.image_type = 2;
    c.model_path = model;
    c.cfg_path = cfg;
    c.image_info = &image;
    zvivs_alg_mem_cfg_t mem{};
    zvivs_alg_mot_mem_prm_t prm{0, &c, &mem};
    EXPECT_EQ(ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &prm), 0);
    return mem.heap_size;
}

size_t align32(size_t v) {
    return (v + 31u) & ~static_cast<size_t>(31u);
}

}  // namespace

// The heap answer is the sum of the module's blocks, each at a 32-byte boundary: a 1732-byte
// handle, the common records, 1208 bytes of image records, the detector's output, the tracker's
// part, the 3344-byte left-alarm queue, and per tracked spot a 176-byte record with 12 bytes of
// counters per rule, and the three rectangle lists. Creation fits in exactly that heap.
TEST_F(RuleChange, TheHeapAnswerIsTheBlocksAndCreationFitsIt) {
    struct Case {
        int max_alarm, max_obj, max_rule_num, rules;
    };
    for (const Case& c : {Case{8, 32, 4, 1}, Case{3, 7, 8, 2}, Case{16, 64, 4, 6}}) {
        SCOPED_TRACE(testing::Message() << c.max_alarm << " alarms, " << c.max_obj << " objects, "
                                        << c.rules << " rules of " << c.max_rule_num);
        ModuleRun m("iaa_alert_change_object", changeRule(0x0800), c.max_alarm, c.max_obj);
        for (int i = 1; i < c.rules; ++i) m.addRule(changeRule(0x1000));
        prepare(m);
        m.param().cap_param.max_rule_num = c.max_rule_num;
        ASSERT_EQ(m.create(), 0);
        EXPECT_TRUE(m.heapIntact());
        const tba_param_t& p = m.param();
        const size_t ot = static_cast<size_t>(c.max_obj);
        size_t want = 1732;
        ASSERT_EQ(
            balg_rule_output_calc(nullptr, c.max_alarm, 1, sizeof(zvivs_alert_region_info_t),
                                  sizeof(zvivs_funcfg_iaa_object_surveillance_t), &want, "t", 8),
            0);
        ASSERT_EQ(balg_rule_input_calc(nullptr, c.max_obj, 15, 1, &want, "t"), 0);
        ASSERT_EQ(balg_rule_common_calc(nullptr, sizeof(zvivs_alert_region_info_t), &want, "t", 8),
                  0);
        want = align32(want) + 1208;
        ASSERT_EQ(balg_sdk_od_alloc_output_memsize(nullptr, 1, c.max_obj, &want), 0);
        want = align32(want) + 176;
        ASSERT_EQ(mem_cal_mot_param(nullptr, 320, &want), 0);
        want = align32(want) + trackerMemory(p);
        want = align32(want) + 128;
        ASSERT_EQ(mem_cal_mot_inputv2(nullptr, c.max_obj, &want), 0);
        ASSERT_EQ(mem_cal_mot_outputfuse(nullptr, c.max_obj, &want), 0);
        want = align32(want) + 3344;
        want = align32(want) + ot * 8;
        // every rule handed over keeps its counters, also past the engine's rule capacity
        want = align32(want) +
               ot * (176 + static_cast<size_t>(std::max(c.max_rule_num, c.rules)) * 12);
        want = align32(align32(want) + ot * 8) + ot * 8;
        EXPECT_EQ(m.heapAnswer(), want);
    }
    // a heap short of what creation carves is refused before a byte behind it is written
    ModuleRun short_heap("iaa_alert_change_object", changeRule(0x0800), 8, 32);
    prepare(short_heap);
    EXPECT_LT(short_heap.create(4000), 0);
    EXPECT_TRUE(short_heap.heapIntact());
}
