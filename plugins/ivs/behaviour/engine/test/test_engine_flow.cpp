// The engine from create to release through its flat interface, with the shipped scene file and
// the registered rule modules: the first alarm end to end is the tripwire's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

using balgtest::EngineFixture;
using balgtest::HostRule;
using balgtest::shippedNormal;
using balgtest::TrackedObject;

namespace {

// Walks a 100 x 240 box from x0 to x1 (picture pixels) in `frames` steps; returns the frames that
// had alerts with their status.
struct Walk {
    std::vector<std::pair<int, uint32_t>> alerts;
    int failures = 0;
};

}  // namespace

class EngineFlow : public EngineFixture {
protected:
    Walk walk(TrackedObject& o, int x0, int x1, int frames) {
        Walk w;
        for (int f = 0; f < frames; ++f) {
            const int x = x0 + (x1 - x0) * f / (frames - 1);
            o.at(static_cast<int16_t>(x), 500, static_cast<int16_t>(x + 100), 740);
            if (frame({&o}) != 0) ++w.failures;
            for (int a = 0; a < output.alert_nr; ++a) {
                const zvivs_alert_info_t& al = output.alert_info_ptr[a];
                const auto* head =
                    static_cast<const zvivs_iaa_func_head_t*>(al.function_info_ptr[0]);
                w.alerts.push_back({f, head != nullptr ? head->status : 0u});
            }
        }
        return w;
    }
};

TEST_F(EngineFlow, tripwireCrossedLeftToRightRaisesOneAlert) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    TrackedObject person(11, 1);
    const Walk w = walk(person, 400, 1400, 60);
    EXPECT_EQ(0, w.failures);
    ASSERT_EQ(1u, w.alerts.size());
    EXPECT_EQ(0x1u, w.alerts[0].second);
}

TEST_F(EngineFlow, objectThatStaysLeftOfTheWiresRaisesNothing) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    TrackedObject person(11, 1);
    const Walk w = walk(person, 100, 600, 40);
    EXPECT_EQ(0, w.failures);
    EXPECT_TRUE(w.alerts.empty());
}

// A person and a vehicle walk over a tripwire or a line side by side. A rule whose type word is
// "anything" alarms for both, one left-to-right alert each, as the person's or the vehicle's type
// word alarms for that one alone.
TEST_F(EngineFlow, crossingsAlarmForTheRulesObjectTypes) {
    const uint32_t anything = 0x1, person = 0x2, vehicle = 0x4;
    struct Case {
        const char* name;
        HostRule rule;
        uint32_t typeWord;
        std::vector<uint32_t> alarming;  // ids, in the order of their alerts
    };
    const Case cases[] = {
        {"tripwire, anything", HostRule::tripwire(7, 480, 540, 0x1 | 0x4), anything, {11, 12}},
        {"tripwire, person", HostRule::tripwire(7, 480, 540, 0x1 | 0x4), person, {11}},
        {"tripwire, vehicle", HostRule::tripwire(7, 480, 540, 0x1 | 0x4), vehicle, {12}},
        {"line, anything", HostRule::crossLine(8, 500, 0x1 | 0x4), anything, {11, 12}},
        {"line, vehicle", HostRule::crossLine(8, 500, 0x1 | 0x4), vehicle, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, createEngine());
        std::vector<HostRule> rules{c.rule};
        std::memcpy(rules[0].block.data() + 20, &c.typeWord, sizeof c.typeWord);
        ASSERT_EQ(0, balgtest::sendRules(handle, rules));
        TrackedObject walker(11, 1), car(12, 2);
        std::vector<uint32_t> alarming;
        for (int f = 0; f < 60; ++f) {
            const auto x = static_cast<int16_t>(400 + 1000 * f / 59);
            walker.at(x, 200, static_cast<int16_t>(x + 100), 440);
            car.at(x, 600, static_cast<int16_t>(x + 100), 840);
            ASSERT_EQ(0, frame({&walker, &car}));
            for (int a = 0; a < output.alert_nr; ++a) {
                const zvivs_alert_info_t& al = output.alert_info_ptr[a];
                ASSERT_NE(nullptr, al.obj_info[0]);
                alarming.push_back(al.obj_info[0]->id);
                const auto* head =
                    static_cast<const zvivs_iaa_func_head_t*>(al.function_info_ptr[0]);
                ASSERT_NE(nullptr, head);
                EXPECT_EQ(0x1u, head->status);
            }
        }
        EXPECT_EQ(c.alarming, alarming);
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// The frame's last step before the output is the vehicle sub-type filter: in the sub-function 7
// scene with "EC_mode" set, a vehicle of an unlisted sub type crosses a tripwire without an alarm,
// a listed one alarms (mode 2 reporting the replacement sub type); elsewhere nothing is filtered.
TEST_F(EngineFlow, vehicleAlarmsPassTheSubTypeFilterOfTheScene) {
    struct Case {
        int32_t subFunc, mode, subType;
        std::vector<int32_t> alarmedSubTypes;
    };
    const Case cases[] = {
        {7, 1, 23, {}}, {7, 1, 22, {22}}, {7, 2, 22, {31}}, {7, 0, 23, {23}}, {0, 2, 23, {23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-function " << c.subFunc << ", mode " << c.mode
                                        << ", sub type " << c.subType);
        const std::string text =
            shippedNormal({{"\"EC_mode\": 0", "\"EC_mode\": " + std::to_string(c.mode)}});
        ASSERT_FALSE(text.empty());
        writeSceneFile("balg_tba_normal.json", text);
        scene.sub_func = c.subFunc;
        ASSERT_EQ(0, createEngine());
        std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
        ASSERT_EQ(0, balgtest::sendRules(handle, rules));
        TrackedObject car(12, 2);
        car.obj.sub_type = c.subType;
        std::vector<int32_t> alarmed;
        for (int f = 0; f < 60; ++f) {
            const auto x = static_cast<int16_t>(400 + 1000 * f / 59);
            car.at(x, 500, static_cast<int16_t>(x + 100), 740);
            ASSERT_EQ(0, frame({&car}));
            for (int a = 0; a < output.alert_nr; ++a) {
                ASSERT_NE(nullptr, output.alert_info_ptr[a].obj_info[0]);
                EXPECT_EQ(12u, output.alert_info_ptr[a].obj_info[0]->id);
                alarmed.push_back(output.alert_info_ptr[a].obj_info[0]->sub_type);
            }
        }
        EXPECT_EQ(c.alarmedSubTypes, alarmed);
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// The detector and status statistics count the newest fifteen observations of the trajectory; the
// entry of the frame that reports the object deleted is no observation.
TEST_F(EngineFlow, typeStatisticsCountTheNewestFifteenObservations) {
    ASSERT_EQ(0, createEngine());
    auto* engine = static_cast<tba_handle*>(handle);
    TrackedObject person(3, 1);
    person.obj.state = 2;
    const auto stats = [&]() -> const balg_type_statu_stat_t& {
        return engine->p_tba_input->p_tba_obj[0].statistics_info.type_statu_stat;
    };
    for (int f = 0; f < 20; ++f) {
        person.at(static_cast<int16_t>(400 + 4 * f), 500, static_cast<int16_t>(500 + 4 * f), 740);
        ASSERT_EQ(0, frame({&person}));
        ASSERT_EQ(1, engine->p_tba_input->tba_obj_nr);
        EXPECT_EQ(std::min(f + 1, 15), stats().obj_type_stat.count) << f;
        EXPECT_EQ(std::min(f + 1, 15), stats().obj_statu_stat.count) << f;
    }
    person.obj.state = BALG_TBA_OBJ_STATE_DELETED;
    person.at(480, 500, 580, 740);
    ASSERT_EQ(0, frame({&person}));
    EXPECT_EQ(14, stats().obj_type_stat.count);
    EXPECT_EQ(14, stats().obj_statu_stat.count);
}

TEST_F(EngineFlow, noRulesAndFramesWithoutObjects) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> none;
    ASSERT_EQ(0, balgtest::sendRules(handle, none));
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(0, frame({}));
        EXPECT_EQ(0, output.alert_nr);
    }
    TrackedObject person(3, 1);
    const Walk w = walk(person, 400, 1400, 20);
    EXPECT_EQ(0, w.failures);
    EXPECT_TRUE(w.alerts.empty());
}

// With the time switch on, a frame prints the time of each of its six steps, in their order; with
// it off, none.
TEST_F(EngineFlow, timeSwitchPrintsEveryStepOfTheFrameInOrder) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    auto* engine = static_cast<tba_handle*>(handle);
    TrackedObject person(3, 1);
    person.at(400, 500, 500, 740);
    const char* const steps[] = {"[balg_tba] input_process   ", "[balg_tba] third_process   ",
                                 "[balg_tba] input_update    ", "[balg_tba] sublib process  ",
                                 "[balg_tba] third_proafter  ", "[balg_tba]trd_mod_process  "};
    for (const int32_t on : {0, 1}) {
        engine->p_tba_param->env_param.time_switch = on;
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, frame({&person}));
        const std::string text = out.take();
        EXPECT_EQ(text.find("diff = ") != std::string::npos, on == 1) << "switch " << on;
        size_t at = 0;
        for (const char* step : steps) {
            const size_t found = text.find(std::string(step) + " :\t\tdiff = ", at);
            if (on == 1) {
                ASSERT_NE(std::string::npos, found) << step;
                at = found + 1;
            } else {
                EXPECT_EQ(std::string::npos, found) << step;
            }
        }
    }
    engine->p_tba_param->env_param.time_switch = 0;
}

TEST_F(EngineFlow, tooManyObjectsIsRefusedAndTheStoreStays) {
    ASSERT_EQ(0, createEngine());
    std::vector<TrackedObject> many;
    for (int i = 0; i < 129; ++i) many.emplace_back(1000 + i, 1);
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : many) {
        o.at(10, 10, 50, 90);
        ptrs.push_back(&o);
    }
    const std::vector<TrackedObject*> three(ptrs.begin(), ptrs.begin() + 3);
    ASSERT_EQ(0, frame(three));
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    ASSERT_EQ(3, store->tba_obj_nr);
    EXPECT_EQ(-15, frame(ptrs));
    EXPECT_EQ(3, store->tba_obj_nr);
    EXPECT_EQ(1000, store->p_tba_obj[0].id);
    ptrs.resize(128);
    EXPECT_EQ(0, frame(ptrs));
    EXPECT_EQ(128, store->tba_obj_nr);
    // A full store: the new objects of a frame are dropped, each with a line, the known one moves.
    std::vector<TrackedObject> fresh;
    for (int i = 0; i < 127; ++i) fresh.emplace_back(3000 + i, 1);
    std::vector<TrackedObject*> next{&many[0]};
    many[0].at(20, 10, 60, 90);
    for (TrackedObject& o : fresh) {
        o.at(10, 10, 50, 90);
        next.push_back(&o);
    }
    balgtest::LogCapture log;
    ASSERT_EQ(0, frame(next));
    EXPECT_EQ(128, store->tba_obj_nr);
    EXPECT_EQ(127u, log.count("tba_obj_nr is more than max obj num"));
    EXPECT_EQ(1000, store->p_tba_obj[0].id);
    EXPECT_EQ(20, store->p_tba_obj[0].base_info.rect.ul.x);
    EXPECT_EQ(1127, store->p_tba_obj[127].id);
}

// With a trajectory length of 0 in the scene file no output object carries metadata, neither a
// tracked one nor an alarm object; with a length of 1 both carry their metadata, the tracked one
// with its newest point.
TEST_F(EngineFlow, theTrajectoryLengthDecidesWhetherObjectsCarryMetadata) {
    for (const int length : {0, 1}) {
        SCOPED_TRACE(length);
        const std::string text = shippedNormal(
            {{"\"max_ot_traj_len\": 50", "\"max_ot_traj_len\": " + std::to_string(length)},
             {"\"add_alarm_obj_to_mot\": 0", "\"add_alarm_obj_to_mot\": 1"}});
        ASSERT_FALSE(text.empty());
        writeSceneFile("balg_tba_normal.json", text);
        ASSERT_EQ(0, createEngine());
        const int blocks = length > 0 ? 2 : 0;
        TrackedObject person(21, 1);
        for (int f = 0; f < 3; ++f) {
            person.at(static_cast<int16_t>(100 + 10 * f), 300, static_cast<int16_t>(200 + 10 * f),
                      540);
            ASSERT_EQ(0, frame({&person}));
            ASSERT_EQ(1, output.obj_nr);
            EXPECT_EQ(21u, output.obj_ptr[0].id);
            ASSERT_EQ(blocks, output.obj_ptr[0].attr_num);
        }
        if (blocks > 0) {
            const auto* traj =
                reinterpret_cast<const zvivs_alg_tba_meta_t*>(output.obj_ptr[0].attr_data[0]);
            ASSERT_EQ(1, traj->u.traj.num);
            EXPECT_EQ(170 * 1024 / balgtest::kWidth, traj->u.traj.points[0].x);  // the newest
        }
        auto* h = static_cast<tba_handle*>(handle);
        zvivs_alg_tba_output_t* result = h->p_tba_output->result;
        uint32_t line[128] = {0};
        line[1] = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
        zvivs_pub_obj_info_t alarmed{};
        alarmed.id = 12;
        alarmed.type = 1;
        alarmed.rect[2] = 100;
        alarmed.rect[3] = 100;
        zvivs_alert_info_t& al = result->alert_info_ptr[0];
        al.function_info_ptr[0] = line;
        al.obj_nr = 1;
        zvivs_pub_obj_info_t* own = al.obj_info[0];
        al.obj_info[0] = &alarmed;
        result->alert_nr = 1;
        zvivs_alg_tba_input_t in{};
        in.byte_size = sizeof in;
        const int32_t r =
            alg_tba_output(&output, h->p_tba_param, &in, h->p_tba_input, h->p_tba_output);
        al.obj_info[0] = own;
        al.function_info_ptr[0] = nullptr;
        al.obj_nr = 0;
        result->alert_nr = 0;
        ASSERT_EQ(0, r);
        ASSERT_EQ(2, output.obj_nr);
        EXPECT_EQ(12u + 100000000u, output.obj_ptr[1].id);
        EXPECT_EQ(blocks, output.obj_ptr[1].attr_num);
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

TEST_F(EngineFlow, trackedObjectsReturnWithTrajectoryAndMotion) {
    ASSERT_EQ(0, createEngine());
    TrackedObject person(21, 1), leaving(22, 1);
    for (int f = 0; f < 60; ++f) {
        person.at(static_cast<int16_t>(100 + 10 * f), 300, static_cast<int16_t>(200 + 10 * f), 540);
        leaving.at(960, 540, 1056, 648);
        ASSERT_EQ(0, frame({&person, &leaving}));
    }
    ASSERT_EQ(2, output.obj_nr);
    const zvivs_pub_obj_info_t& o = output.obj_ptr[0];
    EXPECT_EQ(216u, o.byte_size);
    EXPECT_EQ(21u, o.id);
    EXPECT_EQ(90, o.conf);
    // the box in the 1024 space
    EXPECT_EQ(690 * 1024 / balgtest::kWidth, o.rect[0]);
    EXPECT_EQ(300 * 1024 / balgtest::kHeight, o.rect[1]);
    ASSERT_EQ(2, o.attr_num);
    const auto* traj = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[0]);
    const auto* motion = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[1]);
    ASSERT_EQ(137, traj->kind);
    EXPECT_EQ(50, traj->u.traj.num);  // the newest entries up to the scene file's length
    const zvivs_point_t newest = traj->u.traj.points[traj->u.traj.num - 1];
    EXPECT_EQ(740 * 1024 / balgtest::kWidth, newest.x);
    EXPECT_EQ(100 * 1024 / balgtest::kWidth, traj->u.traj.sizes[traj->u.traj.num - 1][0]);
    ASSERT_EQ(104, motion->kind);
    EXPECT_EQ(2, motion->u.motion);
    // deleted by the tracker: reported once more, then gone
    leaving.obj.state = 4;
    leaving.at(960, 540, 1056, 648);
    person.at(800, 300, 900, 540);
    ASSERT_EQ(0, frame({&person, &leaving}));
    EXPECT_EQ(2, output.obj_nr);
    EXPECT_EQ(3, output.obj_ptr[1].state);
    person.at(810, 300, 910, 540);
    ASSERT_EQ(0, frame({&person}));
    ASSERT_EQ(1, output.obj_nr);
    EXPECT_EQ(21u, output.obj_ptr[0].id);
    // the box of the first frame stays the object's start
    const tba_mot_obj& kept = static_cast<tba_handle*>(handle)->p_tba_input->p_tba_obj[0];
    EXPECT_EQ(100, kept.base_info.start_rect.ul.x);
    EXPECT_EQ(200, kept.base_info.start_rect.lr.x);
    EXPECT_EQ(540, kept.base_info.start_rect.lr.y);
    // the motion block: 2 moving, 1 still, 0 for any other state the tracker gives
    for (const auto& m : {std::pair<int32_t, int32_t>{0, 1}, {1, 2}, {5, 0}}) {
        person.at(820, 300, 920, 540);
        person.motion[person.len - 1] = m.first;
        ASSERT_EQ(0, frame({&person}));
        ASSERT_EQ(2, output.obj_ptr[0].attr_num);
        const auto* block =
            reinterpret_cast<const zvivs_alg_tba_meta_t*>(output.obj_ptr[0].attr_data[1]);
        EXPECT_EQ(m.second, block->u.motion) << m.first;
    }
}

// A picture of another size than the video: the engine follows the picture (the history of the
// old size is cleared, every module takes the new size) and says so once.
TEST_F(EngineFlow, pictureOfAnotherSizeIsFollowedOnce) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto* h = static_cast<tba_handle*>(handle);
    TrackedObject person(21, 1);
    for (int f = 0; f < 5; ++f) {
        person.at(static_cast<int16_t>(100 + 10 * f), 300, static_cast<int16_t>(200 + 10 * f), 540);
        ASSERT_EQ(0, frame({&person}));
    }
    ASSERT_EQ(5, h->p_tba_input->p_tba_obj[0].frame_count);
    balgtest::LogCapture log;
    picture.image_info.width = 1280;
    picture.image_info.height = 720;
    person.at(150, 300, 250, 540);
    ASSERT_EQ(0, frame({&person}));
    EXPECT_EQ(1u, log.count("input size != video size, input width-height:1280-720, video_info "
                            "width-height:1920-1080"));
    const balg_video_info_t& v = h->p_tba_param->basic_param.video_info;
    EXPECT_EQ(1280, v.image.width);
    EXPECT_EQ(720, v.image.height);
    EXPECT_EQ(25, v.rate);                                   // the rate stays as it was
    EXPECT_EQ(1, h->p_tba_input->p_tba_obj[0].frame_count);  // the history starts again
    ASSERT_EQ(1, output.obj_nr);
    EXPECT_EQ(150 * 1024 / 1280, output.obj_ptr[0].rect[0]);
    EXPECT_EQ(300 * 1024 / 720, output.obj_ptr[0].rect[1]);
    log.clear();
    person.at(160, 300, 260, 540);
    ASSERT_EQ(0, frame({&person}));
    EXPECT_FALSE(log.has("input size != video size"));
    EXPECT_EQ(2, h->p_tba_input->p_tba_obj[0].frame_count);
}

// A picture without a size cannot be followed: the frame is refused, the engine keeps its size
// and its history.
TEST_F(EngineFlow, pictureWithoutASizeIsRefused) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const auto* h = static_cast<tba_handle*>(handle);
    TrackedObject person(21, 1);
    person.at(100, 300, 200, 540);
    ASSERT_EQ(0, frame({&person}));
    struct Size {
        int32_t w, h;
    };
    for (const Size s :
         {Size{0, 1080}, Size{1920, 0}, Size{-4, 1080}, Size{1920, -1}, Size{0, 0}}) {
        picture.image_info.width = s.w;
        picture.image_info.height = s.h;
        for (int f = 0; f < 2; ++f) EXPECT_EQ(-15, frame({&person})) << s.w << "x" << s.h;
        const balg_video_info_t& v = h->p_tba_param->basic_param.video_info;
        EXPECT_EQ(balgtest::kWidth, v.image.width);
        EXPECT_EQ(balgtest::kHeight, v.image.height);
    }
    picture.image_info.width = balgtest::kWidth;
    picture.image_info.height = balgtest::kHeight;
    EXPECT_EQ(0, frame({&person}));
    EXPECT_EQ(2, h->p_tba_input->p_tba_obj[0].frame_count);
}

// The benchmark checks its frames against these numbers: a faster engine gives the same outputs.
TEST_F(EngineFlow, theBenchmarksHundredObjectsGiveThePinnedOutputs) {
    ASSERT_EQ(0, createEngine());
    balgtest::HundredObjects scene;
    uint64_t digest = 0;
    int64_t alerts = 0;
    ASSERT_TRUE(scene.run(*this, &digest, &alerts));
    EXPECT_EQ(balgtest::HundredObjects::kAlerts, alerts);
    EXPECT_EQ(balgtest::HundredObjects::kDigest, digest) << "digest 0x" << std::hex << digest;
}

TEST_F(EngineFlow, consoleSaveWritesTheNextAlarmFrameOnly) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    std::vector<uint8_t> luma(balgtest::kWidth * balgtest::kHeight, 16),
        chroma(balgtest::kWidth * balgtest::kHeight / 2, 128);
    picture.image_info.color_space = 15;  // NV21
    picture.image_info.uv_stride = balgtest::kWidth;
    picture.buffer_addr1.addr1 = luma.data();
    picture.buffer_addr1.addr2 = chroma.data();
    const std::string tmp = root.path() + "/tmp";
    std::filesystem::create_directories(tmp);
    const auto saved = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp))
            names.push_back(e.path().filename().string());
        return names;
    };
    TrackedObject quiet(10, 1);
    EXPECT_TRUE(walk(quiet, 100, 300, 10).alerts.empty());
    EXPECT_TRUE(saved().empty());  // off by default
    const auto console = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        balgtest::StdoutCapture out;
        const int32_t r = balg_rule_callback(static_cast<int32_t>(argv.size()), argv.data());
        out.take();
        return r;
    };
    ASSERT_EQ(0, console({"alg", "save", "1"}));
    TrackedObject first(11, 1), second(12, 1);
    ASSERT_EQ(1u, walk(first, 400, 1400, 60).alerts.size());
    ASSERT_EQ(1u, walk(second, 400, 1400, 60).alerts.size());
    const std::vector<std::string> files = saved();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files[0].rfind("balg_alarm_", 0));
    EXPECT_NE(0u, files[0].rfind("balg_alarm_000000_", 0));  // the process counts from 1
    EXPECT_NE(std::string::npos, files[0].find("_1920x1080.nv21"));
    EXPECT_EQ(static_cast<uintmax_t>(balgtest::kWidth) * balgtest::kHeight * 3 / 2,
              std::filesystem::file_size(tmp + "/" + files[0]));
    // a save asked for and then barred by cmd_en 0 saves nothing, nor does one waiting through
    // frames without an alarm
    ASSERT_EQ(0, console({"alg", "save", "1"}));
    ASSERT_EQ(0, console({"alg", "cmd_en", "0"}));
    TrackedObject third(13, 1);
    ASSERT_EQ(1u, walk(third, 400, 1400, 60).alerts.size());
    EXPECT_EQ(1u, saved().size());
    ASSERT_EQ(0, console({"alg", "cmd_en", "1"}));
    TrackedObject still(14, 1);
    EXPECT_TRUE(walk(still, 100, 300, 10).alerts.empty());
    EXPECT_EQ(1u, saved().size());
    // a picture whose width is no multiple of 32 is not saved; the save is spent all the same
    picture.image_info.width = 1900;
    picture.image_info.stride = 1900;
    TrackedObject fourth(15, 1);
    ASSERT_EQ(1u, walk(fourth, 400, 1300, 60).alerts.size());
    EXPECT_EQ(1u, saved().size());
    // 1904 is a multiple of 16 but not of 32: refused too
    ASSERT_EQ(0, console({"alg", "save", "1"}));
    picture.image_info.width = 1904;
    picture.image_info.stride = 1904;
    TrackedObject wide(17, 1);
    ASSERT_EQ(1u, walk(wide, 400, 1300, 60).alerts.size());
    EXPECT_EQ(1u, saved().size());
    picture.image_info.width = balgtest::kWidth;
    picture.image_info.stride = balgtest::kWidth;
    TrackedObject fifth(16, 1);
    ASSERT_EQ(1u, walk(fifth, 400, 1400, 60).alerts.size());
    EXPECT_EQ(1u, saved().size());
    EXPECT_EQ(0, console({"alg", "cmd_en", "0"}));  // the switches are the process's
    EXPECT_EQ(0, console({"alg", "save", "0"}));
}

// A saved alarm frame holds the picture's planes in their order with the alarm box drawn into the
// luma plane; every save takes the next number of the process, the first being 1.
TEST_F(EngineFlow, savedAlarmFrameHoldsThePlanesAndTheBox) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    const size_t w = balgtest::kWidth, h = balgtest::kHeight;
    std::vector<uint8_t> luma(w * h, 16), u(w * h / 4, 100), v(w * h / 4, 200), uv(w * h / 2, 128);
    picture.image_info.color_space = 0;  // I420
    picture.image_info.uv_stride = static_cast<int32_t>(w / 2);
    picture.buffer_addr1.addr1 = luma.data();
    picture.buffer_addr1.addr2 = u.data();
    picture.buffer_addr1.addr3 = v.data();
    const std::string tmp = root.path() + "/tmp";
    std::filesystem::create_directories(tmp);
    const auto console = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        balgtest::StdoutCapture out;
        return balg_rule_callback(static_cast<int32_t>(argv.size()), argv.data());
    };
    // The one file in the directory that is not `known`, its number and its bytes.
    const auto newFile = [&](const std::string& known, int* number, std::string* ext) {
        std::string name;
        for (const auto& e : std::filesystem::directory_iterator(tmp))
            if (e.path().filename().string() != known) name = e.path().filename().string();
        char tail[16] = {0};
        *number = -1;
        std::sscanf(name.c_str(), "balg_alarm_%6d_1920x1080.%15s", number, tail);
        *ext = tail;
        std::ifstream in(tmp + "/" + name, std::ios::binary);
        return std::make_pair(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    };
    ASSERT_EQ(0, console({"alg", "save", "1"}));
    TrackedObject first(11, 1), second(12, 1);
    ASSERT_EQ(1u, walk(first, 400, 1400, 60).alerts.size());
    int n = 0;
    std::string ext;
    const auto [name, bytes] = newFile("", &n, &ext);
    EXPECT_GE(n, 1) << name;
    EXPECT_EQ("i420", ext);
    ASSERT_EQ(w * h * 3 / 2, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(w * h / 4, 100),
              std::vector<uint8_t>(bytes.begin() + w * h, bytes.begin() + w * h * 5 / 4));
    EXPECT_EQ(std::vector<uint8_t>(w * h / 4, 200),
              std::vector<uint8_t>(bytes.begin() + w * h * 5 / 4, bytes.end()));
    const auto lumaEnd = bytes.begin() + w * h;
    const size_t box = static_cast<size_t>(std::count(bytes.begin(), lumaEnd, 255));
    EXPECT_GT(box, 0u);
    EXPECT_EQ(w * h, box + static_cast<size_t>(std::count(bytes.begin(), lumaEnd, 16)));

    picture.image_info.color_space = 12;  // NV12
    picture.image_info.uv_stride = static_cast<int32_t>(w);
    picture.buffer_addr1.addr2 = uv.data();
    picture.buffer_addr1.addr3 = nullptr;
    ASSERT_EQ(0, console({"alg", "save", "1"}));
    ASSERT_EQ(1u, walk(second, 400, 1400, 60).alerts.size());
    int next = 0;
    const auto [name2, bytes2] = newFile(name, &next, &ext);
    EXPECT_EQ(n + 1, next) << name2;
    EXPECT_EQ("nv12", ext);
    ASSERT_EQ(w * h * 3 / 2, bytes2.size());
    EXPECT_EQ(std::vector<uint8_t>(w * h / 2, 128),
              std::vector<uint8_t>(bytes2.begin() + w * h, bytes2.end()));
    EXPECT_EQ(0, console({"alg", "cmd_en", "0"}));  // the switches are the process's
    EXPECT_EQ(0, console({"alg", "save", "0"}));
}

// The long trajectories take an entry every long_interval frames from the first; with 0 only the
// first frame's.
TEST_F(EngineFlow, longTrajectoriesTakeEveryIntervalthFrame) {
    struct Case {
        const char* interval;
        int32_t entries;
        std::vector<int16_t> lefts;  // newest first
    } cases[] = {{"5", 3, {200, 150, 100}},
                 {"0", 1, {100}},
                 {"1", 12, {210, 200, 190}},
                 {"-1", 12, {210, 200, 190}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        const std::string text = shippedNormal(
            {{"\"long_interval\": 10", std::string("\"long_interval\": ") + c.interval}});
        ASSERT_FALSE(text.empty());
        writeSceneFile("balg_tba_normal.json", text);
        ASSERT_EQ(0, createEngine());
        TrackedObject person(21, 1);
        for (int f = 0; f < 12; ++f) {
            person.at(static_cast<int16_t>(100 + 10 * f), 300, static_cast<int16_t>(200 + 10 * f),
                      540);
            ASSERT_EQ(0, frame({&person}));
        }
        const tba_mot_obj& o = static_cast<tba_handle*>(handle)->p_tba_input->p_tba_obj[0];
        EXPECT_EQ(c.entries, loop_queue_get_size(o.p_base_inter_traj));
        EXPECT_EQ(c.entries, loop_queue_get_size(o.p_attr_inter_traj));
        for (size_t k = 0; k < c.lefts.size(); ++k) {
            const auto* b = static_cast<const balg_base_info_t*>(
                loop_queue_peek_k(o.p_base_inter_traj, static_cast<int32_t>(k + 1)));
            EXPECT_EQ(c.lefts[k], b->rect.ul.x) << k;
        }
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// A frame without picture metadata takes its picture from the image description; an object the
// tracker made from an accumulated detection (id above 100000000, source 1) never enters the
// store, and with state 3 it is the one extra output object.
TEST_F(EngineFlow, pictureFromTheDescriptionAndTheExtraObject) {
    ASSERT_EQ(0, createEngine());
    input.metadata = nullptr;
    TrackedObject person(21, 1), extra(100000001, 1), other(100000002, 1);
    person.at(100, 300, 200, 540);
    extra.at(960, 540, 1056, 648);
    extra.created[extra.len - 1] = 1;
    extra.obj.state = 2;
    other.at(10, 10, 50, 90);
    other.created[other.len - 1] = 1;
    other.obj.state = 3;
    balgtest::LogCapture log;
    ASSERT_EQ(0, frame({&person, &extra}));
    EXPECT_TRUE(log.has("tba input moetadate  does not have pic info"));
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    EXPECT_EQ(balgtest::kWidth, store->pic_v2->width);
    EXPECT_EQ(1, store->tba_obj_nr);
    EXPECT_EQ(1, output.obj_nr);  // state 2: not the extra one
    const uint32_t firstIndex = store->pic_v2->index;
    extra.obj.state = 3;
    extra.at(970, 540, 1066, 648);
    extra.created[extra.len - 1] = 1;
    person.at(110, 300, 210, 540);
    // an id of 100000000 itself is no such object: it is tracked like any other
    TrackedObject edge(100000000, 1);
    edge.at(500, 500, 600, 700);
    edge.created[edge.len - 1] = 1;
    edge.obj.state = 3;
    ASSERT_EQ(0, frame({&person, &edge, &extra, &other}));
    EXPECT_EQ(firstIndex + 1, store->pic_v2->index);  // the frame counter counts every frame once
    EXPECT_EQ(2, store->tba_obj_nr);
    ASSERT_EQ(3, output.obj_nr);  // only the first such object
    EXPECT_EQ(100000000u, output.obj_ptr[1].id);
    const zvivs_pub_obj_info_t& o = output.obj_ptr[2];
    EXPECT_EQ(100000001u, o.id);
    EXPECT_EQ(970 * 1024 / balgtest::kWidth, o.rect[0]);
    EXPECT_EQ(2, o.attr_num);
}

// With alarm objects added to the list, a line alarm adds its object at the foot of the picture
// under an id that names its type; a full list takes none and says so.
TEST_F(EngineFlow, alarmObjectsJoinTheListWhileThereIsRoom) {
    const std::string text =
        shippedNormal({{"\"add_alarm_obj_to_mot\": 0", "\"add_alarm_obj_to_mot\": 1"}});
    ASSERT_FALSE(text.empty());
    writeSceneFile("balg_tba_normal.json", text);
    for (const int32_t room : {0, 1}) {
        SCOPED_TRACE(room);
        capability.max_ot_obj_num = room;  // 0 keeps the file's 128, 1 leaves no room
        ASSERT_EQ(0, createEngine());
        std::vector<HostRule> rules{HostRule::crossLine(7, 480, 0x1 | 0x4)};
        ASSERT_EQ(0, balgtest::sendRules(handle, rules));
        TrackedObject person(11, 1);
        int alarms = 0;
        std::string printed;
        for (int f = 0; f < 60; ++f) {
            const int x = 400 + 1000 * f / 59;
            person.at(static_cast<int16_t>(x), 500, static_cast<int16_t>(x + 100), 740);
            balgtest::StdoutCapture out;
            ASSERT_EQ(0, frame({&person}));
            printed += out.take();
            if (output.alert_nr == 0) continue;
            ++alarms;
            const zvivs_pub_obj_info_t* a = output.alert_info_ptr[0].obj_info[0];
            ASSERT_NE(nullptr, a);
            if (room == 1) {
                EXPECT_EQ(1, output.obj_nr);
                continue;
            }
            ASSERT_EQ(2, output.obj_nr);
            const zvivs_pub_obj_info_t& o = output.obj_ptr[1];
            const uint32_t code = a->type == 1 ? 1 : a->type == 2 ? 2 : a->type == 17 ? 3 : 9;
            EXPECT_EQ(a->id + 100000000u * code, o.id);
            EXPECT_EQ(17, o.type);
            EXPECT_EQ(4, o.state);
            EXPECT_EQ(a->rect[0], o.rect[0]);
            EXPECT_EQ(925, o.rect[1]);
            EXPECT_EQ(a->rect[2], o.rect[2]);
            EXPECT_EQ(994, o.rect[3]);
            ASSERT_EQ(2, o.attr_num);
            const auto* traj = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[0]);
            EXPECT_EQ(1, traj->u.traj.num);
            EXPECT_EQ((a->rect[0] + a->rect[2]) / 2, traj->u.traj.points[0].x);
        }
        EXPECT_EQ(1, alarms);
        EXPECT_EQ(room == 1,
                  printed.find("[alarm_obj]something must be wrong") != std::string::npos);
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
    }
}

// The foreground record is the first kind-3 item of the metadata, whatever items come before
// it; without one the record says it is invalid. A picture built from the description takes the
// three plane addresses of the input.
TEST_F(EngineFlow, foregroundRecordAndPlanesFromTheInput) {
    ASSERT_EQ(0, createEngine());
    zvivs_alg_fgbg_info_t fgbg{};
    fgbg.byte_size = sizeof fgbg;
    fgbg.type = 3;
    fgbg.height = 77;
    fgbg.width = 88;
    fgbg.channels = 2;
    uint8_t masks[2] = {};
    fgbg.fg_data = &masks[0];
    fgbg.bg_data = &masks[1];
    fgbg.ivs_det_num = 1;
    zvivs_rect_t det{{1, 2}, {3, 4}};
    fgbg.det_rects = &det;
    // of two records the first counts
    zvivs_alg_fgbg_info_t second = fgbg;
    second.height = 55;
    metadata.item_num = 3;
    metadata.items[1] = reinterpret_cast<zvivs_alg_tba_meta_item_t*>(&fgbg);
    metadata.items[2] = reinterpret_cast<zvivs_alg_tba_meta_item_t*>(&second);
    ASSERT_EQ(0, frame({}));
    metadata.item_num = 2;
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    EXPECT_EQ(77, store->fgbg_info->height);
    EXPECT_EQ(88, store->fgbg_info->width);
    EXPECT_EQ(2, store->fgbg_info->channels);
    EXPECT_EQ(&masks[0], store->fgbg_info->fg_data);
    EXPECT_EQ(&masks[1], store->fgbg_info->bg_data);
    EXPECT_EQ(0, store->fgbg_info->is_invalid);
    ASSERT_EQ(1, store->fgbg_info->ivs_det_num);
    EXPECT_EQ(3, store->fgbg_info->det_rects[0].lr.x);
    EXPECT_NE(&det, store->fgbg_info->det_rects);  // the store's own copy
    // More rectangles than the store has room for: the counts are cut to the object capacity.
    const int32_t m = static_cast<tba_handle*>(handle)->p_tba_param->cap_param.max_ot_obj_num;
    std::vector<zvivs_rect_t> dets(static_cast<size_t>(m) + 10, det), tracks(dets);
    fgbg.det_rects = dets.data();
    fgbg.track_rects = tracks.data();
    fgbg.ivs_det_num = m + 10;
    fgbg.ivs_track_num = m + 1;
    fgbg.fg_bg_len = 4096;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(m, store->fgbg_info->ivs_det_num);
    EXPECT_EQ(m, store->fgbg_info->ivs_track_num);
    EXPECT_EQ(4096, store->fgbg_info->fg_bg_len);
    metadata.item_num = 1;
    uint8_t planes[3] = {};
    void* const addrs[3] = {&planes[0], &planes[1], &planes[2]};
    input.plane_addr = addrs;
    input.metadata = nullptr;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(1, store->fgbg_info->is_invalid);
    EXPECT_EQ(3, store->fgbg_info->type);
    EXPECT_EQ(0, store->fgbg_info->height);
    EXPECT_EQ(&planes[0], store->pic_v2->buffer_addr1.addr1);
    EXPECT_EQ(&planes[1], store->pic_v2->buffer_addr1.addr2);
    EXPECT_EQ(&planes[2], store->pic_v2->buffer_addr1.addr3);
    input.plane_addr = nullptr;
}

// A version-2 picture in the metadata is taken whole, before a version-1 one of the same frame;
// the detections are copied up to the object capacity.
TEST_F(EngineFlow, versionTwoPictureAndDetectionsFromTheInput) {
    ASSERT_EQ(0, createEngine());
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    zvivs_pic_v2_t v2{};
    v2.width = balgtest::kWidth;
    v2.height = balgtest::kHeight;
    v2.light = 2;
    v2.fps = 2500;
    v2.index = 4321;
    v2.byte_size = sizeof v2;
    zvivs_alg_tba_meta_item_t v2Item{};
    v2Item.byte_size = sizeof v2Item;
    v2Item.kind = ZVIVS_ALG_TBA_META_PIC_V2;
    v2Item.data = &v2;
    metadata.item_num = 2;
    metadata.items[1] = &v2Item;
    const int32_t m = static_cast<tba_handle*>(handle)->p_tba_param->cap_param.max_ot_obj_num;
    std::vector<zvivs_alg_tba_det_t> dets(static_cast<size_t>(m) + 5);
    for (size_t i = 0; i < dets.size(); ++i) dets[i].id = static_cast<int32_t>(i + 1);
    input.det_info = dets.data();
    input.det_num = static_cast<int32_t>(dets.size());
    // Of two version-2 pictures the last one counts.
    zvivs_pic_v2_t later = v2;
    later.index = 4322;
    zvivs_alg_tba_meta_item_t laterItem = v2Item;
    laterItem.data = &later;
    metadata.item_num = 3;
    metadata.items[2] = &laterItem;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(4322u, store->pic_v2->index);
    metadata.item_num = 2;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(4321u, store->pic_v2->index);
    EXPECT_EQ(2, store->pic_v2->light);
    EXPECT_EQ(2500, store->pic_v2->fps);
    EXPECT_EQ(m, store->det_nr);
    EXPECT_EQ(m, store->p_det_info[m - 1].id);
    input.det_num = 3;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(3, store->det_nr);
    // a count without its records brings none
    input.det_info = nullptr;
    ASSERT_EQ(0, frame({}));
    EXPECT_EQ(0, store->det_nr);
    input.det_num = 0;
    metadata.item_num = 1;
}

// In scan mode every object carries the frame's PTZ values: the first two in hundredths, the
// third in hundredths of a degree turned into radians; a frame without them is refused.
TEST_F(EngineFlow, scanModeObjectsCarryThePtzValues) {
    ASSERT_EQ(0, createEngine());
    zvivs_solution_function_config_t s{};
    s.solution_function_type = 5;
    s.enable = 1;
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, &s));
    TrackedObject person(5, 1);
    person.at(100, 300, 200, 540);
    EXPECT_EQ(-15, frame({&person}));
    const float ptz[3] = {250.0f, 1200.0f, 9000.0f};
    zvivs_alg_tba_per_frame_info_t per{};
    input.per_frame_info = &per;
    EXPECT_EQ(-15, frame({&person}));
    per.ptz_info = ptz;
    for (int f = 0; f < 2; ++f) {  // a new object and a known one
        person.at(100, 300, 200, 540);
        ASSERT_EQ(0, frame({&person}));
        const balg_base_info_t& b =
            static_cast<tba_handle*>(handle)->p_tba_input->p_tba_obj[0].base_info;
        EXPECT_FLOAT_EQ(2.5f, b.ptz_value_a);
        EXPECT_FLOAT_EQ(12.0f, b.ptz_value_b);
        EXPECT_FLOAT_EQ(static_cast<float>(9000.0 * 3.14159 / 18000.0), b.ptz_angle_rad);
    }
    input.per_frame_info = nullptr;
}

// The global geometry statistic of an object that does not move averages over five seconds of
// frames at most, its local one over one second.
TEST_F(EngineFlow, stillObjectsAverageOverFiveSeconds) {
    ASSERT_EQ(0, createEngine());
    TrackedObject box(3, 1);
    const tba_mot_obj& o = static_cast<tba_handle*>(handle)->p_tba_input->p_tba_obj[0];
    const int fps = balgtest::kRate / 100;  // the rate is given in hundredths
    for (int f = 0; f < 5 * fps + 20; ++f) {
        box.at(400, 400, 500, 600);
        box.motion[box.len - 1] = 0;
        ASSERT_EQ(0, frame({&box}));
    }
    ASSERT_LT(o.attr_info.geometry_motion_state, 2);
    EXPECT_EQ(5 * fps, o.statistics_info.geomotry_pack.global_geometry_stat.count);
    EXPECT_EQ(fps, o.statistics_info.geomotry_pack.local_geometry_stat.count);
}

// A new object in the slot of a removed one starts from nothing of the old one's history.
TEST_F(EngineFlow, aNewObjectInAFreedSlotStartsAfresh) {
    ASSERT_EQ(0, createEngine());
    TrackedObject old(1, 1);
    for (int f = 0; f < 30; ++f) {
        old.at(static_cast<int16_t>(100 + 20 * f), 300, static_cast<int16_t>(200 + 20 * f), 500);
        ASSERT_EQ(0, frame({&old}));
    }
    old.obj.state = 4;
    ASSERT_EQ(0, frame({&old}));
    TrackedObject next(2, 1);
    next.at(900, 600, 1000, 800);
    ASSERT_EQ(0, frame({&next}));
    const tba_input_store_t* in = static_cast<tba_handle*>(handle)->p_tba_input;
    ASSERT_EQ(1, in->tba_obj_nr);
    const tba_mot_obj& o = in->p_tba_obj[0];
    EXPECT_EQ(2, o.id);
    EXPECT_EQ(1, o.frame_count);
    const auto& global = o.statistics_info.geomotry_pack.global_geometry_stat;
    EXPECT_EQ(1, global.count);
    EXPECT_EQ(o.statistics_info.geomotry_pack.local_geometry_stat.center_x_mean,
              global.center_x_mean);
    EXPECT_EQ(0, o.statistics_info.pre_geomotry_pack.global_geometry_stat.count);
}

// The objects of line and region alerts join the output list: each extended object of an alert
// gets an id coded by its type, while the list has room; an in-region alert adds none.
TEST_F(EngineFlow, extendedAlarmObjectsAreCodedByTheirType) {
    const std::string text =
        shippedNormal({{"\"add_alarm_obj_to_mot\": 0", "\"add_alarm_obj_to_mot\": 1"}});
    ASSERT_FALSE(text.empty());
    writeSceneFile("balg_tba_normal.json", text);
    capability.max_ot_obj_num = 9;
    ASSERT_EQ(0, createEngine());
    auto* h = static_cast<tba_handle*>(handle);
    ASSERT_GE(h->p_tba_param->cap_param.max_alarm_num, 5);
    zvivs_alg_tba_output_t* result = h->p_tba_output->result;
    uint32_t line[128] = {0}, inside[128] = {0}, enter[128] = {0};
    line[1] = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    inside[1] = enter[1] = ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION;
    inside[4] = ZVIVS_IAA_ALARM_STATUS_IN_REGION;
    enter[4] = 0x2;
    const int32_t types[] = {1, 2, 17, 8, 0, 24, 202, 99, 1};
    const uint32_t codes[] = {1, 2, 3, 4, 5, 6, 7, 9, 1};
    zvivs_pub_obj_info_t objs[9] = {};
    zvivs_pub_obj_info_t* ext[8];
    for (int i = 0; i < 9; ++i) {
        objs[i].id = static_cast<uint32_t>(10 + i);
        objs[i].type = types[i];
        objs[i].sub_type = 30 + i;
        objs[i].rect[0] = static_cast<int16_t>(100 + i);
        objs[i].rect[1] = 300;
        objs[i].rect[2] = static_cast<int16_t>(200 + i);
        objs[i].rect[3] = 500;
        if (i < 8) ext[i] = &objs[i];
    }
    zvivs_pub_obj_info_t stray[2] = {};
    stray[0].id = 70;
    stray[1].id = 71;
    zvivs_alert_info_t* al = result->alert_info_ptr;
    al[0].function_info_ptr[0] = line;
    al[0].obj_nr_ext = 8;
    al[0].obj_info_ext = ext;
    al[1].function_info_ptr[0] = inside;  // in-region: none of its objects
    al[1].obj_nr = 1;
    al[1].obj_info[0] = &stray[0];
    al[2].function_info_ptr[0] = enter;  // two objects without extended ones: none, and a line
    al[2].obj_nr = 2;
    al[2].obj_info[0] = &stray[0];
    al[2].obj_info[1] = &stray[1];
    al[3].function_info_ptr[0] = enter;
    al[3].obj_nr = 1;
    al[3].obj_info[0] = &objs[8];
    al[4].function_info_ptr[0] = line;  // the list is full: none of these
    al[4].obj_nr_ext = 8;
    al[4].obj_info_ext = ext;
    result->alert_nr = 5;
    zvivs_alg_tba_input_t in{};
    in.byte_size = sizeof in;
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, alg_tba_output(&output, h->p_tba_param, &in, h->p_tba_input, h->p_tba_output));
    EXPECT_NE(std::string::npos, out.take().find("obr_nr:2, obr_nr_ext:0"));
    ASSERT_EQ(9, output.obj_nr);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const zvivs_pub_obj_info_t& o = output.obj_ptr[i];
        EXPECT_EQ(objs[i].id + 100000000u * codes[i], o.id);
        EXPECT_EQ(17, o.type);
        EXPECT_EQ(4, o.state);
        EXPECT_EQ(30 + i, o.sub_type);
        EXPECT_EQ(100 + i, o.rect[0]);
        EXPECT_EQ(925, o.rect[1]);
        EXPECT_EQ(200 + i, o.rect[2]);
        EXPECT_EQ(994, o.rect[3]);
        ASSERT_EQ(2, o.attr_num);
        const auto* traj = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[0]);
        EXPECT_EQ(1, traj->u.traj.num);
        EXPECT_EQ(150 + i, traj->u.traj.points[0].x);
        EXPECT_EQ(400, traj->u.traj.points[0].y);
        EXPECT_EQ(100, traj->u.traj.sizes[0][0]);
        EXPECT_EQ(200, traj->u.traj.sizes[0][1]);
        const auto* motion = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o.attr_data[1]);
        EXPECT_EQ(1, motion->u.motion);
    }
    result->alert_nr = 0;
}

// The decided type: the detector's most counted type (the runner-up's for type 0), the classifier
// taking over when it is surer, a credible classification before both.
TEST(BalgTypeDecision, detectorClassifierAndCredibleTypes) {
    struct Pair {
        int32_t cls, sub, count;
    };
    struct Oc {
        int32_t cls, sub;
        float score;
    };
    struct Case {
        const char* what;
        std::vector<Pair> pairs;
        std::vector<Oc> oc;
        int32_t oc_count, credible, credible_type, credible_sub;
        int32_t ret, type, sub;
    } cases[] = {
        {"detector alone", {{1, 3, 2}, {8, 4, 5}}, {}, 0, 0, 0, 0, 0, 8, 4},
        {"type 0 gives way", {{0, 0, 5}, {1, 0, 3}}, {}, 0, 0, 0, 0, 0, 1, 0},
        {"classifier surer", {{1, 0, 4}}, {{3, 7, 0.9f}}, 5, 0, 0, 0, 0, 3, 0},
        {"classifier too young", {{1, 0, 4}}, {{3, 7, 0.9f}}, 3, 0, 0, 0, 0, 1, 0},
        {"classifier above one half, below the detector's agreement",
         {{1, 0, 4}},
         {{3, 7, 0.55f}, {6, 0, 0.45f}},
         5,
         0,
         0,
         0,
         0,
         3,
         0},
        {"classifier below one half and the agreement",
         {{1, 0, 4}},
         {{3, 7, 0.45f}, {6, 0, 0.4f}, {8, 0, 0.25f}},
         5,
         0,
         0,
         0,
         0,
         1,
         0},
        {"type 5 adds type 4's score",
         {{1, 0, 4}},
         {{5, 0, 0.3f}, {4, 0, 0.3f}},
         5,
         0,
         0,
         0,
         0,
         5,
         0},
        {"type 5's score is added to type 4 only",
         {{1, 0, 3}, {8, 0, 2}},
         {{3, 7, 0.4f}, {5, 0, 0.35f}, {6, 0, 0.25f}},
         5,
         0,
         0,
         0,
         0,
         1,
         0},
        {"type 4's score is added to type 5 only",
         {{1, 0, 3}, {8, 0, 2}},
         {{3, 7, 0.4f}, {4, 0, 0.35f}, {6, 0, 0.25f}},
         5,
         0,
         0,
         0,
         0,
         1,
         0},
        {"type 0 keeps the detector's sub type", {{0, 5, 4}}, {{3, 7, 0.9f}}, 5, 0, 0, 0, 0, 0, 5},
        {"credible first", {{1, 0, 4}}, {{3, 7, 0.9f}}, 5, 1, 6, 9, 0, 6, 9},
        {"type 14 takes the sub type", {{14, 2, 4}}, {{14, 7, 0.9f}}, 5, 0, 0, 0, 0, 14, 7},
        {"vehicle takes the sub type", {{2, 3, 4}}, {{2, 11, 0.9f}}, 5, 0, 0, 0, 0, 2, 11},
        {"vehicle 48 keeps it", {{2, 48, 4}}, {{2, 11, 0.9f}}, 5, 0, 0, 0, 0, 2, 48},
        {"no counts", {}, {}, 0, 0, 0, 0, 0, 0, 0},
        {"equal counts: the first type", {{1, 0, 3}, {8, 0, 3}}, {}, 0, 0, 0, 0, 0, 1, 0},
        {"equal counts: the first sub type", {{1, 5, 3}, {1, 7, 3}}, {}, 0, 0, 0, 0, 0, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        balg_statistics_info_t s{};
        balg_obj_type_stat_t& t = s.type_statu_stat.obj_type_stat;
        for (const Pair& p : c.pairs) {
            t.class_[t.num] = p.cls;
            t.sub_class[t.num] = p.sub;
            t.class_count[t.num] = p.count;
            t.count += p.count;
            ++t.num;
        }
        balg_oc_statistics_t& oc = s.oc_statistics;
        for (const Oc& o : c.oc) {
            oc.oc_class[oc.oc_num] = o.cls;
            oc.oc_sub_class[oc.oc_num] = o.sub;
            oc.oc_score[oc.oc_num] = o.score;
            ++oc.oc_num;
        }
        oc.oc_count = c.oc_count;
        oc.credible_oc = c.credible;
        oc.credible_type = c.credible_type;
        oc.credible_sub_type = c.credible_sub;
        balg_attr_info_t a{};
        ASSERT_EQ(c.ret, update_obj_type_sub_type(&s, &a, 3));
        EXPECT_EQ(c.type, a.obj_type);
        EXPECT_EQ(c.sub, a.sub_type);
    }
    balg_statistics_info_t wrong{};
    wrong.type_statu_stat.obj_type_stat.count = 5;  // counted, but no pair holds the counts
    balg_attr_info_t a{};
    EXPECT_EQ(-15, update_obj_type_sub_type(&wrong, &a, 3));
}

// A refused frame changes no object: an object reported deleted the frame before is still in
// the store until the next frame that is taken.
TEST_F(EngineFlow, aRefusedFrameRemovesNoDeletedObject) {
    ASSERT_EQ(0, createEngine());
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    const int32_t m = static_cast<tba_handle*>(handle)->p_tba_param->cap_param.max_ot_obj_num;
    TrackedObject gone(1, 1), stays(2, 1);
    gone.at(10, 10, 50, 90);
    stays.at(100, 10, 150, 90);
    ASSERT_EQ(0, frame({&gone, &stays}));
    gone.obj.state = 4;
    gone.at(10, 10, 50, 90);
    stays.at(100, 10, 150, 90);
    ASSERT_EQ(0, frame({&gone, &stays}));
    std::vector<TrackedObject> many;
    for (int i = 0; i <= m; ++i) many.emplace_back(1000 + i, 1);
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : many) {
        o.at(10, 10, 50, 90);
        ptrs.push_back(&o);
    }
    EXPECT_EQ(-15, frame(ptrs));
    ASSERT_EQ(2, store->tba_obj_nr);
    EXPECT_EQ(1, store->p_tba_obj[0].id);
    stays.at(100, 10, 150, 90);
    ASSERT_EQ(0, frame({&stays}));
    ASSERT_EQ(1, store->tba_obj_nr);
    EXPECT_EQ(2, store->p_tba_obj[0].id);
}

// An object that moves down into the slot of a removed one keeps its own history: frame count,
// statistics and all four trajectories.
TEST_F(EngineFlow, aMovedObjectKeepsItsHistory) {
    ASSERT_EQ(0, createEngine());
    const tba_input_store_t* store = static_cast<tba_handle*>(handle)->p_tba_input;
    // The removed object came first and lived longer: its history differs from the moved one's
    // in every part.
    TrackedObject gone(1, 1), moved(2, 1);
    for (int f = 0; f < 12; ++f) {
        gone.at(10, 10, 50, 90);
        if (f < 6) {
            ASSERT_EQ(0, frame({&gone}));
            continue;
        }
        moved.at(static_cast<int16_t>(100 + 10 * f), 300, static_cast<int16_t>(200 + 10 * f), 540);
        ASSERT_EQ(0, frame({&gone, &moved}));
    }
    gone.obj.state = 4;
    gone.at(10, 10, 50, 90);
    moved.at(220, 300, 320, 540);
    ASSERT_EQ(0, frame({&gone, &moved}));
    ASSERT_EQ(1, store->p_tba_obj[0].id);
    const tba_mot_obj before = store->p_tba_obj[1];
    ASSERT_EQ(2, before.id);
    const int32_t sizes[4] = {loop_queue_get_size(before.p_base_cont_traj),
                              loop_queue_get_size(before.p_base_inter_traj),
                              loop_queue_get_size(before.p_attr_cont_traj),
                              loop_queue_get_size(before.p_attr_inter_traj)};
    ASSERT_NE(sizes[0], loop_queue_get_size(store->p_tba_obj[0].p_base_cont_traj));
    ASSERT_NE(sizes[3], loop_queue_get_size(store->p_tba_obj[0].p_attr_inter_traj));
    moved.at(230, 300, 330, 540);
    ASSERT_EQ(0, frame({&moved}));
    ASSERT_EQ(1, store->tba_obj_nr);
    const tba_mot_obj& o = store->p_tba_obj[0];
    EXPECT_EQ(2, o.id);
    EXPECT_EQ(before.frame_count + 1, o.frame_count);
    EXPECT_EQ(sizes[0] + 1, loop_queue_get_size(o.p_base_cont_traj));
    EXPECT_EQ(sizes[1], loop_queue_get_size(o.p_base_inter_traj));
    EXPECT_EQ(sizes[2] + 1, loop_queue_get_size(o.p_attr_cont_traj));
    EXPECT_EQ(sizes[3], loop_queue_get_size(o.p_attr_inter_traj));
    const auto* oldest = static_cast<const balg_base_info_t*>(
        loop_queue_peek_k(o.p_base_inter_traj, loop_queue_get_size(o.p_base_inter_traj)));
    EXPECT_EQ(160, oldest->rect.ul.x) << "the first frame of the moved object";
    EXPECT_EQ(before.statistics_info.geomotry_pack.global_geometry_stat.count + 1,
              o.statistics_info.geomotry_pack.global_geometry_stat.count);
    EXPECT_EQ(before.statistics_info.geomotry_pack.global_geometry_stat.center_x_mean,
              o.statistics_info.pre_geomotry_pack.global_geometry_stat.center_x_mean);
}

// After a flush the result holds no alert and no object, and the alert records' object areas
// are empty.
TEST_F(EngineFlow, aFlushEmptiesTheResult) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules{HostRule::tripwire(7, 480, 540, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    TrackedObject person(11, 1);
    int f = 0;
    for (; f < 60 && output.alert_nr == 0; ++f) {
        const int x = 400 + 1000 * f / 59;
        person.at(static_cast<int16_t>(x), 500, static_cast<int16_t>(x + 100), 740);
        ASSERT_EQ(0, frame({&person}));
    }
    ASSERT_EQ(1, output.alert_nr);
    const zvivs_alg_tba_output_t* result = static_cast<tba_handle*>(handle)->p_tba_output->result;
    const auto* area = reinterpret_cast<const uint8_t*>(result->alert_info_ptr[0].obj_info[0]);
    ASSERT_NE(nullptr, area);
    const auto empty = [area] {
        for (size_t b = 0; b < sizeof(zvivs_pub_obj_info_t); ++b)
            if (area[b] != 0) return false;
        return true;
    };
    ASSERT_FALSE(empty());
    ASSERT_GT(result->obj_nr, 0);
    uint8_t flush[128] = {0};
    ASSERT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_FLUSH, flush));
    EXPECT_EQ(0, result->alert_nr);
    EXPECT_EQ(0, result->obj_nr);
    EXPECT_TRUE(empty());
}

// The observation takes the newest entries of the tracker's per-frame arrays; the previous
// frame's motion grade picks the global window; a box without width has no speed.
TEST_F(EngineFlow, anObservationTakesTheNewestTrackerEntries) {
    ASSERT_EQ(0, createEngine());
    auto* h = static_cast<tba_handle*>(handle);
    tba_mot_obj& o = h->p_tba_input->p_tba_obj[0];
    const int fps = balgtest::kRate / 100;
    TrackedObject box(3, 1);
    box.at(400, 400, 500, 600);
    box.motion[0] = 0;
    ASSERT_EQ(0, frame({&box}));
    box.at(400, 400, 500, 600);
    box.motion[0] = 0;
    box.motion[1] = 1;
    box.created[1] = 2;
    ASSERT_EQ(0, frame({&box}));
    EXPECT_EQ(1, o.base_info.motion_status);
    EXPECT_EQ(2, o.base_info.create_by_ot);
    struct Grade {
        int32_t grade, window;
    } grades[] = {{1, 5 * fps}, {2, 100 * fps}};
    for (const Grade& g : grades) {
        o.attr_info.geometry_motion_state = g.grade;
        box.at(400, 400, 500, 600);
        ASSERT_EQ(0, frame({&box}));
        EXPECT_EQ(g.window, o.statistics_info.geomotry_pack.max_global_count) << g.grade;
        EXPECT_EQ(fps, o.statistics_info.geomotry_pack.max_local_count);
    }
    o.attr_info.truth_speed = 5.0f;
    box.at(400, 400, 400, 600);
    ASSERT_EQ(0, frame({&box}));
    EXPECT_EQ(0.0f, o.attr_info.truth_speed);
}

// A store full of tracked objects takes no extra object, and the caller's record is filled.
TEST_F(EngineFlow, aFullListTakesNoExtraObject) {
    ASSERT_EQ(0, createEngine());
    const int32_t m = static_cast<tba_handle*>(handle)->p_tba_param->cap_param.max_ot_obj_num;
    std::vector<TrackedObject> many;
    for (int i = 0; i < m - 1; ++i) many.emplace_back(1000 + i, 1);
    many.emplace_back(100000001, 1);
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : many) {
        o.at(10, 10, 50, 90);
        ptrs.push_back(&o);
    }
    TrackedObject& extra = many.back();
    extra.created[extra.len - 1] = 1;
    extra.obj.state = 3;
    ASSERT_EQ(0, frame(ptrs));
    EXPECT_EQ(m, output.obj_nr) << "the extra one has room";
    TrackedObject last(999, 1);
    last.at(10, 10, 50, 90);
    ptrs.back() = &last;
    ASSERT_EQ(0, frame(ptrs));
    ASSERT_EQ(m, static_cast<tba_handle*>(handle)->p_tba_input->tba_obj_nr);
    ptrs.push_back(&extra);
    ptrs.erase(ptrs.begin());
    for (TrackedObject* o : ptrs) o->at(10, 10, 50, 90);
    extra.created[extra.len - 1] = 1;
    output.byte_size = 0;
    ASSERT_EQ(0, frame(ptrs));
    EXPECT_EQ(m, static_cast<tba_handle*>(handle)->p_tba_input->tba_obj_nr);
    EXPECT_EQ(m, output.obj_nr) << "no room for the extra one";
    EXPECT_EQ(176, output.byte_size);
}

// A camera of 100 frames a second or more (its rate in hundredths, 10000 and up) runs its rules'
// seconds at its own rate, whether the rate comes with the creation or with a video update, and
// keeps it when the picture size changes: an in-region rule of one second alarms as many frames
// later than at 25 frames a second as the rates' second differs.
TEST_F(EngineFlow, timeThresholdsRunAtTheCamerasRateAboveAHundredFrames) {
    // The first frame with an alert of a person standing in the region, or -1.
    const auto firstAlarm = [this](int32_t created, int32_t updated, bool resized = false) {
        video.rate = created;
        EXPECT_EQ(0, createEngine());
        if (updated != 0) {
            balg_video_info_t v = video;
            v.rate = updated;
            EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, &v));
        }
        std::vector<HostRule> rules{HostRule::regionRule(5, ZVIVS_IAA_ALARM_STATUS_IN_REGION)};
        // one second inside, no repeat, up to ten objects, the highest sensitivity (no motion
        // filter holds a standing person back)
        const int32_t words[] = {1, 0, 0, 10, 100};
        std::memcpy(rules[0].block.data() + 164, words, sizeof words);
        EXPECT_EQ(0, balgtest::sendRules(handle, rules));
        // the engine follows a new picture size with its own video record
        picture.image_info.width = resized ? 2560 : balgtest::kWidth;
        picture.image_info.height = resized ? 1440 : balgtest::kHeight;
        picture.image_info.stride = picture.image_info.width;
        TrackedObject person(21, 1);
        int at = -1;
        for (int f = 0; f < 400 && at < 0; ++f) {
            person.at(900, 400, 1000, 640);
            EXPECT_EQ(0, frame({&person}));
            if (output.alert_nr > 0) at = f;
        }
        EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        handle = nullptr;
        picture.image_info.width = picture.image_info.stride = balgtest::kWidth;
        picture.image_info.height = balgtest::kHeight;
        return at;
    };
    const int at25 = firstAlarm(2500, 0);
    ASSERT_GT(at25, 0);
    const struct {
        int32_t created, updated;
        bool resized;
        int fps;
    } cases[] = {{10000, 0, false, 100},   {12000, 0, false, 120}, {2500, 10000, false, 100},
                 {10000, 2500, false, 25}, {50, 0, false, 50},     {10000, 0, true, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(firstAlarm(c.created, c.updated, c.resized), at25 + c.fps - 25)
            << "created at " << c.created << ", updated to " << c.updated
            << (c.resized ? ", picture resized" : "");
}
