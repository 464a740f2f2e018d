// The fuse model's frame step: person and vehicle records, riders, the roadside-parking window and
// the fused detection list.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

class MotFusion : public ::testing::Test {
protected:
    void SetUp() override {
        pic_.index = 7;
        pic_.camera_id = 2;
    }
    // A fuse model of the given kind; `common` adds members to the configuration.
    bool make(int type, int sub, const std::string& common = "") {
        rec_.configure("\"AlgorithomType\": " + std::to_string(type) +
                       ", \"AlgorithmSubType\": " + std::to_string(sub) + ", \"EnableFuse\": true" +
                       (common.empty() ? "" : ", " + common));
        env_ = ZV_MOT_EnviroCreate(&prm_, 0);
        if (!env_) return false;
        model_ = Model_FuseCreate(env_);
        return model_ != nullptr;
    }
    void TearDown() override {
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
    }
    mot_det_t& add(int id, int type, int sub, int x0, int y0, int x1, int y1, float conf = 0.9f) {
        dets_.emplace_back();
        mot_det_t& d = dets_.back();
        std::memset(&d, 0, sizeof(d));
        d.det_id = id;
        d.type = type;
        d.sub_type = sub;
        const int16_t r[4] = {int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)};
        mot_det_set_rect(&d, r);
        d.conf = conf;
        d.valid = 1;
        d.overlap_free = 1;
        return d;
    }
    int32_t run(int mode = 1, const void* md = nullptr) {
        mot_fuse_input_t in{&pic_, static_cast<int32_t>(dets_.size()), dets_.data(), md};
        return FuseProcess(model_, &in, mode);
    }
    // The roadside-parking filter over the added detections, in a 1080-line picture, each
    // detection prepared as the frame's fill leaves it for this kind.
    void parkingFilter() {
        env_->image_height = 1080;
        for (mot_det_t& d : dets_) {
            d.rsp_overlap_free = 1;
            if (MOT_IsCarWindow(&d)) std::memcpy(d.rect_before_adjust, d.rect, sizeof(d.rect));
        }
        mot_input_module_t in;
        std::memset(&in, 0, sizeof(in));
        in.count = static_cast<int32_t>(dets_.size());
        in.capacity = in.count;
        in.env = env_;
        in.image = &pic_;
        in.dets = dets_.data();
        MOT_InputRoadsideParkingFilter(&in, env_);
    }
    const mot_det_t* out(int id) const {
        for (int i = 0; i < model_->det_num; ++i)
            if (model_->dets[i].det_id == id) return &model_->dets[i];
        return nullptr;
    }

    mottest::CoreRecord rec_;
    zvivs_pic_v2_t& pic_ = rec_.pic;
    zvivs_alg_mot_create_t& prm_ = rec_.prm;
    mot_enviro_t* env_ = nullptr;
    mot_fuse_model_t* model_ = nullptr;
    std::vector<mot_det_t> dets_;
};

TEST_F(MotFusion, withoutPictureNothingIsWritten) {
    ASSERT_TRUE(make(1, 7));
    add(1, 1, 0, 100, 100, 160, 260);
    mot_fuse_input_t in{nullptr, 1, dets_.data(), nullptr};
    model_->det_num = 5;
    EXPECT_EQ(-1, FuseProcess(model_, &in, 1));
    EXPECT_EQ(5, model_->det_num);
}

TEST_F(MotFusion, roadsideParkingGeneratesTheRoofWindowOnlyForLargeCars) {
    ASSERT_TRUE(make(1, 5, "\"Wayof_Merge_CMVProcess\": 2"));
    mot_det_t& car = add(3, 2, 0, 100, 50, 400, 250, 0.7f);  // 300 x 200
    car.roof_count = 0;
    add(4, 2, 0, 900, 300, 1050, 450, 0.9f);  // 150 x 150, no window, no plate
    add(5, 2, 0, 1300, 300, 1700, 600, 0.9f);
    add(6, 2, 4098, 1350, 310, 1650, 420, 0.9f);  // that car's own window
    add(7, 2, 0, 1000, 700, 1300, 900, 0.55f);    // too unsure
    // At the top edge a car needs its bottom seen: hidden by at most 45 %.
    add(8, 2, 0, 1400, 5, 1700, 205, 0.9f).bottom_overlap = 45;
    add(9, 2, 0, 500, 5, 800, 205, 0.9f).bottom_overlap = 46;
    add(10, 2, 0, 100, 400, 300, 550, 0.9f);  // 200 x 150: wide enough
    add(11, 2, 0, 500, 400, 650, 600, 0.9f);  // 150 x 200: high enough
    ASSERT_EQ(0, run());
    EXPECT_NE(nullptr, out(210));
    EXPECT_NE(nullptr, out(211));
    EXPECT_EQ(nullptr, out(207));
    EXPECT_NE(nullptr, out(208));
    EXPECT_EQ(nullptr, out(209));
    const mot_det_t* w = out(203);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(4098, w->sub_type);
    EXPECT_EQ(146, w->rect[3]);
    EXPECT_EQ(96, w->box[3]);
    EXPECT_EQ(98, w->box[1]);
    EXPECT_EQ(1, w->generated);
    EXPECT_EQ(nullptr, out(3));
    EXPECT_EQ(nullptr, out(4));
    EXPECT_EQ(nullptr, out(204));
    EXPECT_NE(nullptr, out(6));
    EXPECT_EQ(nullptr, out(206));
}

// Bodies alone in kind (1, 7), tracking mode: the side and aspect rules by the body's shape.
TEST_F(MotFusion, bodyFilterMarksBySideAndShape) {
    ASSERT_TRUE(make(1, 7));
    add(1, 1, 0, 10, 300, 70, 450);      // at the left edge (min(38.4, 20) = 20)
    add(2, 1, 0, 400, 5, 500, 215);      // near the top, 2.1
    add(3, 1, 0, 700, 5, 800, 225);      // near the top, 2.2
    add(4, 1, 0, 1000, 5, 1100, 195);    // near the top, 1.9
    add(5, 1, 0, 1300, 400, 1360, 550);  // ordinary
    add(6, 1, 0, 22, 600, 82, 750);      // past the left margin of 20
    add(7, 1, 0, 1841, 600, 1901, 750);  // past the right margin (1900)
    ASSERT_EQ(0, run());
    struct Case {
        int id;
        bool present;
        int birth_mark;
    } cases[] = {{1, true, 255}, {2, true, 255}, {3, true, 2},  {4, false, 0},
                 {5, true, 0},   {6, true, 0},   {7, true, 255}};
    for (const Case& c : cases) {
        const mot_det_t* d = out(c.id);
        EXPECT_EQ(c.present, d != nullptr) << c.id;
        if (d) {
            EXPECT_EQ(c.birth_mark, d->birth_mark) << c.id;
        }
    }
    EXPECT_EQ(0, dets_[3].valid);
    // The marks land on the caller's detections too.
    EXPECT_EQ(255, dets_[1].birth_mark);
    EXPECT_EQ(2, dets_[2].birth_mark);
}

// In a small picture the side margin is 2 % of the width, under the 20 pixels of a large one.
TEST_F(MotFusion, bodyFilterSideMarginsOfASmallPicture) {
    ASSERT_TRUE(make(1, 7));
    env_->image_width = 640;  // margins: left 12.8, right 627.2
    env_->image_height = 360;
    add(1, 1, 0, 12, 200, 52, 300);
    add(2, 1, 0, 13, 200, 53, 300);
    add(3, 1, 0, 587, 200, 627, 300);
    add(4, 1, 0, 588, 200, 628, 300);
    ASSERT_EQ(0, run());
    const int want[] = {255, 0, 0, 255};
    for (int id = 1; id <= 4; ++id) {
        const mot_det_t* d = out(id);
        ASSERT_NE(nullptr, d) << id;
        EXPECT_EQ(want[id - 1], d->birth_mark) << id;
    }
}

// A body outside the detection region starts no track and leaves its record in the region modes
// 1 to 3 only.
TEST_F(MotFusion, bodyOutsideTheRegionByRunningMode) {
    for (int mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        dets_.clear();
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        env_ = nullptr;
        ASSERT_TRUE(make(1, 7));
        env_->system_running_mode = static_cast<uint8_t>(mode);
        add(1, 1, 0, 1300, 400, 1360, 550).is_out_region = 1;
        ASSERT_EQ(0, run());
        const bool region = mode >= 1 && mode <= 3;
        const mot_det_t* d = out(1);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(region ? 255 : 0, d->birth_mark);
        ASSERT_EQ(1, model_->ped_num);
        EXPECT_EQ(region, model_->ped[0].body == nullptr);
    }
}

TEST_F(MotFusion, aLoneFaceBecomesAScaledPartEntry) {
    ASSERT_TRUE(make(1, 7, "\"Wayof_BodyTrack_SubType\": 1"));
    add(9, 6, 0, 500, 300, 540, 350);
    ASSERT_EQ(0, run());
    ASSERT_EQ(1, model_->det_num);
    const mot_det_t& d = model_->dets[0];
    EXPECT_EQ(6, d.type);
    EXPECT_EQ(100, d.box[2]);
    EXPECT_EQ(90, d.box[3]);
    EXPECT_EQ(MOT_LINK_PED, d.link_kind);
    EXPECT_EQ(255, d.birth_mark);  // a face alone starts no track
}

// The part entry of a person without face: its head twice as wide and 1.5 times as high when
// the body-track switch is on; without it a lone head-and-shoulders at half its width and 0.6 of
// its height.
TEST_F(MotFusion, headAndShoulderPartEntriesAreScaledByTheSwitch) {
    for (const int way : {1, 0}) {
        SCOPED_TRACE(way);
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, 7, "\"Wayof_BodyTrack_SubType\": " + std::to_string(way)));
        if (way)
            add(9, 1, 1, 500, 300, 540, 340);  // a head
        else
            add(9, 1, 2, 500, 300, 600, 400);  // a head-and-shoulders
        ASSERT_EQ(0, run());
        ASSERT_EQ(1, model_->det_num);
        const mot_det_t& d = model_->dets[0];
        EXPECT_EQ(6, d.type);
        EXPECT_EQ(way ? 80 : 50, d.box[2]);
        EXPECT_EQ(way ? 60 : 60, d.box[3]);
    }
}

// Relation metadata groups a face with its body; objects that cannot be found are skipped.
TEST_F(MotFusion, relationRecordGroupsOnePersonsObjects) {
    ASSERT_TRUE(make(1, 7));
    add(1, 6, 0, 520, 300, 560, 350);
    add(2, 1, 0, 480, 290, 600, 600);
    add(3, 1, 0, 1200, 290, 1320, 600);
    mot_md_rel_obj_t o1{6, 1}, o2{6, 2}, lost{6, 77}, other{21, 3};
    mot_md_rel_obj_t* objs[] = {&o1, nullptr, &lost, &other, &o2};
    mot_md_rel_node_t nodes[2] = {{1, 5, objs}, {3, 0, nullptr}};
    mot_md_relation_t rel;
    std::memset(&rel, 0, sizeof(rel));
    rel.head.kind = MOT_MD_KIND_RELATION;
    rel.nodes = nodes;
    rel.node_num = 2;
    ASSERT_EQ(0, run(1, &rel));
    ASSERT_EQ(1, model_->ped_num);
    EXPECT_EQ(&dets_[0], model_->ped[0].face);
    EXPECT_EQ(&dets_[1], model_->ped[0].body);
    // The body and the face go out for the person; the unrelated body belongs to no record.
    EXPECT_NE(nullptr, out(2));
    EXPECT_NE(nullptr, out(1));
    EXPECT_EQ(nullptr, out(3));
}

// In sub-type 4 the configuration lists the part sets whose persons start no track, by their
// code (upper body, face, head, shoulders, body as decimal digits): a head, its shoulders and
// its body are 111.
TEST_F(MotFusion, partSetsOfTheConfigurationMarkTheirPersons) {
    const struct {
        const char* modes;
        int birth_mark;
    } cases[] = {{"[111]", 255}, {"[101, 11]", 0}};
    for (const auto& c : cases) {
        TearDown();
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, 4, std::string("\"BodyPartsGeneFilterMode\": ") + c.modes));
        add(1, 1, 1, 500, 300, 540, 340);
        add(2, 1, 2, 480, 300, 560, 380);
        add(3, 1, 0, 470, 290, 570, 600);
        mot_md_rel_obj_t o1{6, 1}, o2{6, 2}, o3{6, 3};
        mot_md_rel_obj_t* objs[] = {&o1, &o2, &o3};
        mot_md_rel_node_t node{1, 3, objs};
        mot_md_relation_t rel;
        std::memset(&rel, 0, sizeof(rel));
        rel.head.kind = MOT_MD_KIND_RELATION;
        rel.nodes = &node;
        rel.node_num = 1;
        ASSERT_EQ(0, run(1, &rel)) << c.modes;
        ASSERT_EQ(1, model_->ped_num) << c.modes;
        const mot_det_t* body = out(3);
        ASSERT_NE(nullptr, body) << c.modes;
        EXPECT_EQ(c.birth_mark, body->birth_mark) << c.modes;
    }
}

int g_released = 0;
void releaseMessage(uint64_t a, uint64_t b) {
    g_released += static_cast<int>(a + b);
}

TEST_F(MotFusion, queuedRelationIsUsedOnlyForItsOwnFrame) {
    ASSERT_TRUE(make(1, 7));
    add(1, 1, 0, 480, 290, 600, 600);
    add(2, 1, 0, 1200, 290, 1320, 600);
    const int32_t ids[] = {1};
    mot_md_queue_node_t node{1, 1, ids};
    mot_md_queue_relation_t qrel{&node, 1};
    mot_md_queued_relation_t q;
    std::memset(&q, 0, sizeof(q));
    q.head.kind = MOT_MD_KIND_QUEUED_RELATION;
    q.camera_id = 2;
    q.frame_index = 6;
    q.arg0 = 1;
    q.arg1 = 2;
    q.release = releaseMessage;
    q.relation = &qrel;
    g_released = 0;
    ASSERT_EQ(0, run(1, &q));  // another frame: geometric grouping, both bodies
    EXPECT_EQ(0, g_released);
    EXPECT_NE(nullptr, out(2));
    q.frame_index = 7;
    ASSERT_EQ(0, run(1, &q));
    EXPECT_EQ(3, g_released);
    EXPECT_EQ(1, model_->ped_num);
    EXPECT_NE(nullptr, out(1));
    EXPECT_EQ(nullptr, out(2));
}

// Three bodies over one non-motor vehicle; without fusion mode (0) the vehicle keeps the one
// whose top lies closest to its own.
TEST_F(MotFusion, nonMotorVehicleKeepsItsClosestRider) {
    ASSERT_TRUE(make(1, 7));
    add(10, 3, 0, 400, 300, 600, 700);
    add(1, 1, 0, 440, 330, 560, 690);
    add(2, 1, 0, 430, 305, 570, 695);  // its top is nearest the vehicle's top
    add(3, 1, 0, 450, 360, 550, 690);
    // One relation node per person keeps the records in this order.
    mot_md_rel_obj_t o[3] = {{6, 1}, {6, 2}, {6, 3}};
    mot_md_rel_obj_t* p0[] = {&o[0]};
    mot_md_rel_obj_t* p1[] = {&o[1]};
    mot_md_rel_obj_t* p2[] = {&o[2]};
    mot_md_rel_node_t nodes[3] = {{1, 1, p0}, {1, 1, p1}, {1, 1, p2}};
    mot_md_relation_t rel;
    std::memset(&rel, 0, sizeof(rel));
    rel.head.kind = MOT_MD_KIND_RELATION;
    rel.nodes = nodes;
    rel.node_num = 3;
    ASSERT_EQ(0, run(0, &rel));
    ASSERT_EQ(3, model_->ped_num);
    const mot_fused_cmv_t* nmv = nullptr;
    for (int i = 0; i < model_->cmv_num; ++i)
        if (model_->cmv[i].body && model_->cmv[i].body->det_id == 10) nmv = &model_->cmv[i];
    ASSERT_NE(nullptr, nmv);
    ASSERT_EQ(1, nmv->rider_count);
    EXPECT_EQ(&model_->ped[1], nmv->riders[0]);
    // Every person over it stays a rider and goes out as no body of its own.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, model_->ped[i].rider) << i;
        EXPECT_EQ(nullptr, out(i + 1)) << i;
    }
    EXPECT_NE(nullptr, out(10));
}

// Crowd mode (running mode 4): a body whose person has another person's head just under its own
// head is taken for someone else's and leaves the record; outside crowd mode it stays.
TEST_F(MotFusion, crowdModeDropsABodyUnderAnotherHead) {
    for (int mode : {0, 4}) {
        dets_.clear();
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        env_ = nullptr;
        ASSERT_TRUE(make(1, 7));
        env_->system_running_mode = static_cast<uint8_t>(mode);  // the create extension's word
        add(1, 1, 1, 500, 100, 540, 150);                        // a head
        add(2, 1, 0, 480, 100, 560, 400);                        // its body
        add(3, 1, 1, 505, 155, 545, 205);  // another head just under the first
        ASSERT_EQ(0, run());
        const mot_fused_ped_t* first = nullptr;
        for (int i = 0; i < model_->ped_num; ++i)
            if (model_->ped[i].head && model_->ped[i].head->det_id == 1) first = &model_->ped[i];
        ASSERT_NE(nullptr, first) << mode;
        EXPECT_EQ(mode == 4, first->body == nullptr) << mode;
        EXPECT_EQ(mode == 4, out(2) == nullptr) << mode;
    }
}

TEST_F(MotFusion, theListNeverExceedsItsCapacity) {
    prm_.max_det_obj_num = 4;
    prm_.max_trk_obj_num = 4;
    ASSERT_TRUE(make(1, 7));
    for (int i = 0; i < 10; ++i) add(i, 1, 0, 100 + 150 * i, 300, 160 + 150 * i, 450);
    ASSERT_EQ(0, run());
    EXPECT_LE(model_->det_num, model_->capacity);
    EXPECT_GT(model_->det_num, 0);
}

// Classes no person or vehicle record takes pass on as themselves; type 0 is what motion alone
// finds (moving anything), and it must not fall between the records and this list.
TEST_F(MotFusion, unfusedClassesPassAsThemselves) {
    ASSERT_TRUE(make(1, 7));
    struct Case {
        int id, type, sub;
        bool listed;
    } const cases[] = {
        {1, 0, 0, true},      // moving anything, confidence 0
        {2, 5, 0, true},      // big car
        {3, 7, 0, true},      // umbrella without a person
        {4, 65536, 0, true},  // a custom class
        {5, -1, 0, false},    // no class at all
        {6, 4, 0, true},      // the first class above the non-motor vehicle
        {7, 2, 4098, false},  // a window: its vehicle record takes it
        {8, 13, 0, false},    // a plate: its vehicle record takes it
        {9, 6, 0, false},     // a face: its person record takes it
        {10, 7, 0, false},    // an umbrella the filters dropped
    };
    for (const Case& c : cases)
        add(c.id, c.type, c.sub, 100 + 200 * c.id, 300, 180 + 200 * c.id, 380, 0.0f).valid =
            c.id == 10 ? 0 : 1;
    ASSERT_EQ(0, run());
    for (const Case& c : cases) {
        // An entry of the list links its own detection; records' entries link the record.
        int own = 0;
        for (int i = 0; i < model_->det_num; ++i) {
            const mot_det_t& e = model_->dets[i];
            if (e.det_id != c.id || e.link_kind != MOT_LINK_DET) continue;
            ++own;
            EXPECT_EQ(c.type, e.type);
        }
        EXPECT_EQ(c.listed ? 1 : 0, own) << c.type << "/" << c.sub;
    }
}

// The list of unfused detections takes no vehicle of its own (a non-motor vehicle is output once,
// by its record) and is empty only in the umbrella mode of the behaviour kind.
TEST_F(MotFusion, unfusedListLeavesUmbrellaModeAndVehiclesOut) {
    const struct {
        int sub;
        bool umbrella;
    } modes[] = {{7, true}, {4, true}, {4, false}};
    for (const auto& mode : modes) {
        const int sub = mode.sub;
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, sub, mode.umbrella ? "\"IsWithUmbrella\": true" : ""));
        add(1, 0, 0, 100, 300, 180, 380, 0.0f);
        add(2, 3, 0, 600, 300, 700, 500);
        ASSERT_EQ(0, run());
        int anything = 0, nonMotor = 0;
        for (int i = 0; i < model_->det_num; ++i) {
            anything += model_->dets[i].det_id == 1;
            nonMotor += model_->dets[i].det_id == 2;
        }
        EXPECT_EQ(sub == 4 && mode.umbrella ? 0 : 1, anything) << sub << " " << mode.umbrella;
        EXPECT_EQ(1, nonMotor) << sub;
    }
}

// The whole tracker as the intrusion road configures it (parts fused, relations on): a moving
// object of no class and no confidence becomes one confirmed track of type 0 beside a person.
TEST(MotFusedTracker, movingAnythingBecomesATrackBesideAPerson) {
    mottest::Tracker::Options o;
    o.fuse = true;
    o.relation = true;
    o.width = 640;
    o.height = 360;
    mottest::Tracker t(o);
    ASSERT_TRUE(t.ok());
    int anythingId = -1, personId = -1;
    for (int f = 0; f < 40; ++f) {
        mottest::Det thing{{100.0f + 4 * f, 150, 148.0f + 4 * f, 198}, 0.0f, 0};
        thing.type = 0;
        mottest::Det person{{500, 100, 540, 220}, 0.9f, 1};
        person.type = 1;
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process({thing, person}, &out));
        ASSERT_NE(nullptr, out);
        const mot_output_obj_t* a = nullptr;
        const mot_output_obj_t* p = nullptr;
        for (int i = 0; i < out->obj_trk_num; ++i) {
            const mot_output_obj_t* m = out->obj_trk[i].major_obj;
            if (!m || m->is_invalid) continue;
            (m->type == 0 ? a : p) = m;
        }
        if (f < 2) {
            EXPECT_EQ(nullptr, a) << f;  // three matches confirm a track
            continue;
        }
        ASSERT_NE(nullptr, a) << f;
        ASSERT_NE(nullptr, p) << f;
        EXPECT_EQ(1, p->type);
        if (anythingId < 0) anythingId = a->obj_id, personId = p->obj_id;
        EXPECT_EQ(anythingId, a->obj_id) << f;
        EXPECT_EQ(personId, p->obj_id) << f;
        EXPECT_NE(anythingId, personId);
        EXPECT_NEAR(100 + 4 * f, a->rect[0], 2) << f;
        EXPECT_EQ(reinterpret_cast<void*>(1), a->userdata) << f;
    }
}

// The roadside-parking filter on the frame's detections.
TEST_F(MotFusion, parkingFilterDropsDuplicatesStrayPlatesAndBigCars) {
    ASSERT_TRUE(make(1, 5));
    add(1, 2, 0, 100, 300, 400, 500, 0.9f);
    add(2, 2, 0, 100, 300, 400, 500, 0.8f);  // the same box, lower confidence
    add(3, 2, 0, 900, 300, 1200, 500, 0.7f);
    add(4, 2, 0, 900, 300, 1200, 500, 0.7f);    // equal confidence: the later one goes
    add(5, 13, 0, 1600, 900, 1680, 925, 0.9f);  // a plate on no vehicle
    add(6, 5, 0, 1300, 100, 1800, 400, 0.9f);   // a big car
    mot_input_module_t in;
    std::memset(&in, 0, sizeof(in));
    in.count = static_cast<int32_t>(dets_.size());
    in.capacity = in.count;
    in.env = env_;
    in.image = &pic_;
    in.dets = dets_.data();
    MOT_InputRoadsideParkingFilter(&in, env_);
    const int valid[] = {1, 0, 1, 0, 0, 0};
    for (size_t i = 0; i < dets_.size(); ++i)
        EXPECT_EQ(valid[i], dets_[i].valid) << dets_[i].det_id;
}

// Parked cars' further facts: a big-car box around a body makes it a special car (0.2 more
// confidence, the big car goes); a body reaching below 0.9 of the picture gains 0.2; a non-motor
// vehicle gains a body within it 0.2 and marks a plate over it; a plate inside a non-motor vehicle
// that a head also covers goes; a narrow window in one half of a body with no other window goes; of
// two windows over each other the smaller goes.
TEST_F(MotFusion, parkingFilterMarksSpecialCarsAndDropsLooseParts) {
    struct Det {
        int id, type, sub, x0, y0, x1, y1;
        float conf;
    };
    struct Want {
        int id, valid;
        float conf;  // < 0: not checked
        int special, onNmv;
    };
    struct Case {
        const char* what;
        std::vector<Det> dets;
        std::vector<Want> want;
    };
    const Case cases[] = {
        {"a big car around a body",
         {{1, 2, 0, 100, 300, 500, 600, 0.6f}, {2, 5, 0, 95, 295, 505, 605, 0.9f}},
         {{1, 1, 0.8f, 1, 0}, {2, 0, -1.0f, 0, 0}}},
        {"bodies low and lower",
         {{1, 2, 0, 100, 700, 500, 1000, 0.5f}, {2, 2, 0, 1000, 600, 1400, 900, 0.5f}},
         {{1, 1, 0.7f, 0, 0}, {2, 1, 0.5f, 0, 0}}},
        {"a body within a non-motor vehicle",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f}, {2, 2, 0, 120, 300, 380, 660, 0.5f}},
         {{1, 1, -1.0f, 0, 0}, {2, 1, 0.7f, 0, 0}}},
        {"a plate over a non-motor vehicle",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f}, {2, 13, 0, 105, 305, 395, 695, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 1, -1.0f, 0, 1}}},
        {"a body lower within a non-motor vehicle",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f}, {2, 2, 0, 120, 380, 380, 700, 0.5f}},
         {{2, 1, 0.5f, 0, 0}}},
        {"a wide plate over a wide non-motor vehicle",
         {{1, 3, 0, 100, 300, 700, 550, 0.9f}, {2, 13, 0, 105, 305, 695, 545, 0.9f}},
         {{2, 1, -1.0f, 0, 0}}},
        {"a plate inside a non-motor vehicle and under a head",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f},
          {2, 13, 0, 200, 400, 260, 420, 0.9f},
          {3, 2, 4096, 180, 390, 300, 450, 0.9f}},
         {{2, 0, -1.0f, 0, 0}}},
        {"a plate inside a non-motor vehicle alone",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f}, {2, 13, 0, 200, 400, 260, 420, 0.9f}},
         {{2, 1, -1.0f, 0, 0}}},
        {"a plate inside a non-motor vehicle, two fifths under a head",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f},
          {2, 13, 0, 200, 400, 260, 420, 0.9f},
          {3, 2, 4096, 236, 380, 356, 450, 0.9f}},
         {{2, 0, -1.0f, 0, 0}}},
        {"a plate inside a non-motor vehicle, a quarter under a head",
         {{1, 3, 0, 100, 300, 400, 700, 0.9f},
          {2, 13, 0, 200, 400, 260, 420, 0.9f},
          {3, 2, 4096, 245, 380, 365, 450, 0.9f}},
         {{2, 1, -1.0f, 0, 0}}},
        {"a non-motor vehicle within a body, its bottom higher",
         {{1, 2, 0, 100, 100, 500, 300, 0.9f}, {2, 3, 0, 200, 150, 300, 299, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 0, -1.0f, 0, 0}}},
        {"a non-motor vehicle reaching just below a body",
         {{1, 2, 0, 100, 100, 500, 300, 0.9f}, {2, 3, 0, 200, 150, 300, 301, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 1, -1.0f, 0, 0}}},
        {"a non-motor vehicle nearly the body's box",
         {{1, 2, 0, 100, 100, 500, 500, 0.9f}, {2, 3, 0, 90, 110, 510, 490, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 0, -1.0f, 0, 0}}},
        {"a narrow window in the left half",
         {{1, 2, 0, 100, 300, 500, 600, 0.9f}, {2, 2, 4098, 110, 310, 330, 420, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 0, -1.0f, 0, 0}}},
        {"a window of 0.605 the body's width in the left half",
         {{1, 2, 0, 100, 300, 500, 600, 0.9f}, {2, 2, 4098, 100, 310, 342, 420, 0.9f}},
         {{1, 1, -1.0f, 0, 0}, {2, 0, -1.0f, 0, 0}}},
        {"a wide window",
         {{1, 2, 0, 100, 300, 500, 600, 0.9f}, {2, 2, 4098, 110, 310, 400, 420, 0.9f}},
         {{2, 1, -1.0f, 0, 0}}},
        {"two windows over each other",
         {{1, 2, 4098, 100, 300, 300, 400, 0.9f}, {2, 2, 4098, 100, 300, 300, 401, 0.9f}},
         {{1, 0, -1.0f, 0, 0}, {2, 1, -1.0f, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, 5));
        for (const Det& d : c.dets) add(d.id, d.type, d.sub, d.x0, d.y0, d.x1, d.y1, d.conf);
        parkingFilter();
        for (const Want& w : c.want) {
            const mot_det_t* d = nullptr;
            for (const mot_det_t& x : dets_)
                if (x.det_id == w.id) d = &x;
            ASSERT_NE(nullptr, d) << w.id;
            EXPECT_EQ(w.valid, d->valid) << w.id;
            if (w.conf >= 0.0f) {
                EXPECT_NEAR(w.conf, d->conf, 1e-5f) << w.id;
            }
            EXPECT_EQ(w.special, d->special_car) << w.id;
            EXPECT_EQ(w.onNmv, d->on_nonmotor) << w.id;
        }
    }
}

// Seven windows over one another: the strong overlaps a window keeps stop at five.
TEST_F(MotFusion, windowOverlapsStopAtFive) {
    ASSERT_TRUE(make(1, 5));
    for (int i = 0; i < 7; ++i) add(10 + i, 2, 4098, 500 + i, 300, 700 + i, 380, 0.9f - 0.01f * i);
    mot_input_module_t in;
    std::memset(&in, 0, sizeof(in));
    in.count = static_cast<int32_t>(dets_.size());
    in.capacity = in.count;
    in.env = env_;
    in.image = &pic_;
    in.dets = dets_.data();
    MOT_InputRoadsideParkingFilter(&in, env_);
    for (const mot_det_t& d : dets_) EXPECT_LE(d.window_strong_count, 5) << d.det_id;
}

// Heads and tails of parked cars: one at the top edge, two of a kind over each other, a head and a
// tail over each other. `gone` lists the detections the filter drops.
TEST_F(MotFusion, parkingFilterSettlesHeadsAndTails) {
    struct Det {
        int sub, x0, y0, x1, y1;
        float conf;
    };
    struct Case {
        const char* what;
        std::vector<Det> dets;
        std::vector<int> valid;
    } cases[] = {
        {"weak head at the top edge", {{4096, 100, 10, 200, 60, 0.4f}}, {0}},
        {"weak head just below the edge", {{4096, 100, 20, 200, 70, 0.4f}}, {1}},
        {"weak tail on the edge's last row", {{4097, 100, 19, 200, 69, 0.49f}}, {0}},
        {"confident tail at the top edge", {{4097, 100, 10, 200, 60, 0.5f}}, {1}},
        {"two heads, equal tops: the later goes",
         {{4096, 100, 300, 200, 360, 0.9f}, {4096, 102, 300, 200, 360, 0.9f}},
         {1, 0}},
        {"two tails, the later one's top lower: the earlier goes",
         {{4097, 100, 300, 200, 360, 0.9f}, {4097, 100, 304, 198, 362, 0.9f}},
         {0, 1}},
        {"two heads side by side",
         {{4096, 100, 300, 200, 360, 0.9f}, {4096, 180, 300, 280, 360, 0.9f}},
         {1, 1}},
        {"a head holding a tail goes, the tail stays",
         {{4096, 100, 300, 300, 400, 0.9f}, {4097, 120, 310, 280, 390, 0.9f}},
         {0, 1}},
        {"a tail holding a head goes, the head stays",
         {{4096, 120, 310, 280, 390, 0.9f}, {4097, 100, 300, 300, 400, 0.9f}},
         {1, 0}},
        {"head and tail over each other: the less sure goes",
         {{4096, 100, 300, 200, 360, 0.6f}, {4097, 102, 300, 202, 360, 0.9f}},
         {0, 1}},
        {"tail less sure than the head goes",
         {{4096, 100, 300, 200, 360, 0.9f}, {4097, 102, 300, 202, 360, 0.6f}},
         {1, 0}},
        {"two tails, one reaching much lower: both stay",
         {{4097, 100, 300, 200, 360, 0.9f}, {4097, 100, 290, 200, 400, 0.9f}},
         {1, 1}},
        {"head and tail 92 % over each other each way: the less sure goes",
         {{4096, 100, 300, 200, 400, 0.6f}, {4097, 108, 308, 208, 408, 0.9f}},
         {0, 1}},
    };
    ASSERT_TRUE(make(1, 5));
    for (const Case& c : cases) {
        dets_.clear();
        for (size_t i = 0; i < c.dets.size(); ++i) {
            const Det& d = c.dets[i];
            add(int(i) + 1, 2, d.sub, d.x0, d.y0, d.x1, d.y1, d.conf);
        }
        parkingFilter();
        for (size_t i = 0; i < dets_.size(); ++i)
            EXPECT_EQ(c.valid[i], dets_[i].valid) << c.what << ", detection " << i + 1;
    }
}

// A car body with its roof window and a second, smaller window: the roof is pulled down to the
// body's upper half and the surplus window dropped only when adjusting is allowed; the roof is
// chosen and its box before adjusting kept either way.
TEST_F(MotFusion, parkingRoofIsAdjustedOnlyWhenAllowed) {
    ASSERT_TRUE(make(1, 5));
    for (int allow = 0; allow < 2; ++allow) {
        dets_.clear();
        add(1, 2, 0, 100, 400, 500, 700);     // body, 300 high
        add(2, 2, 4098, 120, 410, 480, 500);  // roof window, 0.3 of the body's height
        add(3, 2, 4099, 380, 455, 480, 520);  // a smaller window lower right
        env_->premit_adjust_root = allow;
        parkingFilter();
        const mot_det_t &body = dets_[0], &roof = dets_[1], &extra = dets_[2];
        EXPECT_EQ(1, body.roof_count) << allow;
        EXPECT_EQ(1, body.optimum_roof) << allow;
        EXPECT_EQ(2, body.window_count) << allow;
        EXPECT_EQ(1, roof.roof_used) << allow;
        EXPECT_EQ(1, extra.roof_used) << allow;
        const int16_t before[4] = {120, 410, 480, 500};
        EXPECT_EQ(0, std::memcmp(before, roof.rect_before_adjust, sizeof(before))) << allow;
        const int16_t now[4] = {120, 410, 480, int16_t(allow ? 544 : 500)};
        EXPECT_EQ(0, std::memcmp(now, roof.rect, sizeof(now))) << allow;
        EXPECT_EQ(allow ? 134 : 90, roof.box[3]) << allow;
        EXPECT_EQ(allow, roof.roof_adjusted) << allow;
        EXPECT_EQ(1, roof.valid) << allow;
        EXPECT_EQ(1 - allow, extra.valid) << allow;
        EXPECT_EQ(1, body.valid) << allow;
    }
}

// How far each car stands in the berth (between the berth's left and right lines at its bottom) and
// how much of a body's width another body's extent hides at its bottom.
TEST_F(MotFusion, parkingFilterMeasuresBerthAndHiddenBottoms) {
    ASSERT_TRUE(make(1, 5));
    mot_line_t& left = env_->berth_area.left;  // x = 150
    left.A = 2.0f;
    left.B = 0.0f;
    left.C = -300.0f;
    mot_line_t& right = env_->berth_area.right;  // x = y / 2 + 150
    right.A = -1.0f;
    right.B = 0.5f;
    right.C = 150.0f;
    add(1, 2, 0, 100, 300, 300, 500);     // its bottom within body 2, half its width over it
    add(2, 2, 0, 200, 400, 560, 700);     // wider than the berth at its bottom
    add(3, 2, 0, 700, 300, 800, 400);     // right of the berth; its bottom in body 1 but aside
    add(4, 2, 4098, 120, 310, 280, 360);  // a window: a vehicle part, measured too
    add(5, 3, 0, 150, 600, 250, 650);     // a non-motor vehicle: not measured
    parkingFilter();
    const struct { int bottom, berth; } want[] = {{50, 75}, {0, 85}, {0, 0}, {0, 81}, {0, 0}};
    for (size_t i = 0; i < dets_.size(); ++i) {
        EXPECT_EQ(want[i].bottom, dets_[i].bottom_overlap) << dets_[i].det_id;
        EXPECT_EQ(want[i].berth, dets_[i].berth_overlap) << dets_[i].det_id;
    }
}

// Which detection stands in front of which: a head's or tail's nearest part lower in the picture,
// a body's nearest lower body, with the overlaps against it.
TEST_F(MotFusion, parkingFilterRecordsOccluders) {
    ASSERT_TRUE(make(1, 5));
    add(1, 2, 4096, 100, 300, 200, 360);  // head, a third of it under head 2, a fifth under tail 3
    add(2, 2, 4096, 150, 320, 250, 380);  // head, three quarters under tail 3
    add(3, 2, 4097, 160, 330, 260, 400);  // tail, nothing lower
    add(4, 2, 0, 400, 300, 600, 500);     // body, partly under body 5
    add(5, 2, 0, 450, 350, 650, 550);
    parkingFilter();
    for (const mot_det_t& d : dets_) ASSERT_EQ(1, d.valid) << d.det_id;
    const mot_det_t &h1 = dets_[0], &h2 = dets_[1], &t3 = dets_[2], &b4 = dets_[3];
    EXPECT_EQ(1, h1.occluder_head);
    EXPECT_EQ(0, h1.occluder_tail);
    const int16_t h1Over[3] = {50, 67, 33}, h1Rect[4] = {150, 320, 200, 360}, none[4] = {};
    EXPECT_EQ(0, std::memcmp(h1Over, h1.occ_overlaps[0], sizeof(h1Over)));
    EXPECT_EQ(0, std::memcmp(h1Rect, h1.head_overlap_rect, sizeof(h1Rect)));
    EXPECT_EQ(0, std::memcmp(none, h1.tail_overlap_rect, sizeof(none)));
    EXPECT_EQ(2, h2.occluder_tail);
    EXPECT_EQ(0, h2.occluder_head);
    const int16_t h2Over[3] = {90, 83, 75}, h2Rect[4] = {160, 330, 250, 380};
    EXPECT_EQ(0, std::memcmp(h2Over, h2.occ_overlaps[1], sizeof(h2Over)));
    EXPECT_EQ(0, std::memcmp(h2Rect, h2.tail_overlap_rect, sizeof(h2Rect)));
    EXPECT_EQ(0, t3.occluder_head);
    EXPECT_EQ(0, t3.occluder_tail);
    EXPECT_EQ(4, b4.occluder_body);
    const int16_t b4Over[3] = {75, 75, 56};
    EXPECT_EQ(0, std::memcmp(b4Over, b4.occ_overlaps[2], sizeof(b4Over)));
    EXPECT_EQ(0, dets_[4].occluder_body);
}

// A window whose bottom centre lies in the configured parking area is marked; a window outside it,
// a body inside it and every window when no area type is configured are not.
TEST_F(MotFusion, parkingFilterMarksTheWindowsOfTheParkingArea) {
    ASSERT_TRUE(make(1, 5));
    for (int type : {0, 1, 2}) {
        dets_.clear();
        mot_parking_store_t& rule = env_->parking_rule;
        rule.parking_area_type = type;
        rule.point_num = 4;
        const mot_point16_t area[4] = {{0, 0}, {800, 0}, {800, 800}, {0, 800}};
        std::memcpy(rule.points, area, sizeof(area));
        add(1, 2, 4098, 100, 300, 300, 400);    // bottom centre (200, 400): inside
        add(2, 2, 4099, 1000, 300, 1200, 400);  // outside
        add(3, 2, 0, 400, 300, 700, 600);       // a body inside: not a window
        add(4, 2, 4099, 700, 700, 1000, 790);   // bottom centre (850, 790): outside
        parkingFilter();
        const int want[] = {type != 0, 0, 0, 0};
        for (size_t i = 0; i < dets_.size(); ++i) {
            EXPECT_EQ(1, dets_[i].valid) << type << ", " << dets_[i].det_id;
            EXPECT_EQ(want[i], dets_[i].in_parking_area) << type << ", " << dets_[i].det_id;
        }
    }
}

// A window nearly the body's own box is the body seen twice and left alone, unless it reaches the
// bottom tenth of the picture, where it is the roof of a car cut by the edge.
TEST_F(MotFusion, parkingFilterTakesATwinWindowAsRoofOnlyAtTheBottom) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        int y0, y1;
        int roof;
    } rows[] = {{300, 600, 0}, {660, 960, 0}, {700, 1000, 1}};
    for (const auto& r : rows) {
        dets_.clear();
        add(1, 2, 0, 100, r.y0, 500, r.y1);
        add(2, 2, 4098, 100, r.y0, 500, r.y1 - 2);  // 99 % of the body, all of it within
        parkingFilter();
        EXPECT_EQ(r.roof, dets_[1].roof_used) << r.y1;
        EXPECT_EQ(r.roof, dets_[0].roof_count) << r.y1;
        EXPECT_EQ(1, dets_[0].valid) << r.y1;
        EXPECT_EQ(1, dets_[1].valid) << r.y1;
    }
}

// Which window becomes a car's roof and whether it is pulled down to the body's upper half (with
// adjusting allowed): a window centred well below the body's middle is no roof unless the body
// reaches the picture's bottom band; a single window of an odd height (outside 0.46 to 0.5 of the
// body's) is adjusted on a normal body and kept as it is on a big one (taller than 540 or wider
// than 620).
TEST_F(MotFusion, parkingRoofChoiceByPlaceAndBodySize) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        const char* what;
        int body[4], window[4];
        int roofs, adjusted;
    } rows[] = {
        {"a window centred 20 below the middle", {100, 300, 500, 600}, {110, 340, 490, 600}, 0, 0},
        {"a window centred 19 below the middle", {100, 300, 500, 600}, {110, 338, 490, 600}, 1, 1},
        {"the same at the picture's bottom band",
         {100, 720, 500, 1020},
         {110, 760, 490, 1020},
         1,
         1},
        {"a short window on a body 535 high", {100, 100, 500, 635}, {110, 110, 490, 260}, 1, 1},
        {"a short window on a body 545 high", {100, 100, 500, 645}, {110, 110, 490, 260}, 1, 0},
        {"a short window on a body 610 wide", {100, 100, 710, 400}, {110, 110, 700, 190}, 1, 1},
        {"a short window on a body 630 wide", {100, 100, 730, 400}, {110, 110, 720, 190}, 1, 0},
        {"a window wider than a body starting at row 61",
         {100, 61, 500, 361},
         {80, 70, 530, 330},
         0,
         0},
        {"a window 0.43 of the body high", {100, 400, 500, 700}, {110, 410, 490, 539}, 1, 1},
        {"a window 0.47 of the body high", {100, 400, 500, 700}, {110, 410, 490, 551}, 1, 0},
        {"a window 0.55 of the body high", {100, 400, 500, 700}, {110, 410, 490, 575}, 1, 1},
        {"a short window on a body ending at a third of the picture",
         {100, 60, 500, 360},
         {110, 70, 490, 160},
         1,
         0},
        {"a short window on a body ending below a third of the picture",
         {100, 61, 500, 361},
         {110, 71, 490, 161},
         1,
         1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        env_->premit_adjust_root = 1;
        add(1, 2, 0, r.body[0], r.body[1], r.body[2], r.body[3]);
        add(2, 2, 4098, r.window[0], r.window[1], r.window[2], r.window[3]);
        parkingFilter();
        const mot_det_t &body = dets_[0], &window = dets_[1];
        EXPECT_EQ(1, window.valid);
        EXPECT_EQ(1, window.roof_used);
        EXPECT_EQ(r.roofs, body.roof_count);
        EXPECT_EQ(r.adjusted, window.roof_adjusted);
        const int y1 = r.adjusted ? static_cast<int>(r.body[1] + 0.48 * body.box[3]) : r.window[3];
        EXPECT_EQ(y1, window.rect[3]);
    }
    env_->premit_adjust_root = 0;
}

// Windows over each other: a window records every other window it overlaps by at least 2 %, and
// as a strong overlap (with the overlaps of the pair) one that covers at least 61 % of its width
// and 11 % of its height.
TEST_F(MotFusion, parkingWindowsCountTheirStrongOverlaps) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        int dx;  // the second window's offset across
        int strong;
    } rows[] = {{60, 1}, {78, 1}, {79, 0}, {100, 0}};  // 78: 123 of 201 columns, 61 %
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dx);
        dets_.clear();
        add(1, 2, 4098, 100, 100, 300, 200);
        add(2, 2, 4098, 100 + r.dx, 100, 300 + r.dx, 200);
        parkingFilter();
        const mot_det_t& w = dets_[0];
        EXPECT_EQ(1, w.window_overlap_count);
        ASSERT_EQ(r.strong, w.window_strong_count);
        if (r.strong) {
            EXPECT_EQ(MOT_RectOverlap1D(dets_[0].rect, dets_[1].rect, 2), w.window_overlaps[0][0]);
            EXPECT_EQ(MOT_RectOverlap1D(dets_[0].rect, dets_[1].rect, 3), w.window_overlaps[0][1]);
        }
    }
}

// Two windows over each other record each other (the lower one the upper one's box, the upper one
// the lower one's) when they share more than 80 % across, or more than 60 % across and more than
// 90 % down.
TEST_F(MotFusion, parkingWindowsRecordTheirNeighbours) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        const char* what;
        int second[4];
        bool recorded;
    } rows[] = {
        {"85 % across, one above the other", {130, 150, 330, 210}, true},
        {"75 % across, one above the other", {150, 150, 350, 210}, false},
        {"65 % across, side by side", {170, 102, 370, 162}, true},
        {"65 % across, 91 % down", {170, 105, 370, 165}, true},
        {"55 % across, side by side", {190, 102, 390, 162}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        add(1, 2, 4098, 100, 100, 300, 160);
        add(2, 2, 4098, r.second[0], r.second[1], r.second[2], r.second[3]);
        parkingFilter();
        const int16_t none[4] = {};
        EXPECT_EQ(1, dets_[0].valid);
        EXPECT_EQ(1, dets_[1].valid);
        EXPECT_EQ(0, std::memcmp(r.recorded ? dets_[0].rect : none, dets_[1].upper_window_rect,
                                 sizeof(none)));
        EXPECT_EQ(0, std::memcmp(r.recorded ? dets_[1].rect : none, dets_[0].lower_window_rect,
                                 sizeof(none)));
    }
}

// A body's second window lying mostly over its roof is a duplicate, unless another car claims it.
TEST_F(MotFusion, parkingFilterDropsAWindowOverTheRoofOfOneCarOnly) {
    ASSERT_TRUE(make(1, 5));
    for (int shared = 0; shared < 2; ++shared) {
        dets_.clear();
        env_->premit_adjust_root = 0;
        add(1, 2, 0, 100, 400, 500, 700);
        add(2, 2, 4098, 120, 410, 480, 500);  // the roof
        add(3, 2, 4098, 150, 420, 400, 500);  // wholly over the roof
        if (shared) add(4, 2, 0, 110, 405, 510, 705);
        parkingFilter();
        EXPECT_EQ(1, dets_[0].optimum_roof) << shared;
        EXPECT_EQ(1, dets_[1].valid) << shared;
        EXPECT_EQ(1 + shared, dets_[2].car_count) << shared;
        EXPECT_EQ(shared, dets_[2].valid) << shared;
    }
}

// Two windows of one size, one column apart: the later one of the pair goes as the duplicate, and
// it is the one that loses its free-overlap mark.
TEST_F(MotFusion, parkingNearTwinWindowsOfOneSizeDropTheLater) {
    ASSERT_TRUE(make(1, 5));
    add(1, 2, 4098, 100, 100, 300, 200);
    add(2, 2, 4098, 101, 100, 301, 200);
    parkingFilter();
    EXPECT_EQ(1, dets_[0].valid);
    EXPECT_EQ(0, dets_[1].valid);
    EXPECT_EQ(1, dets_[0].rsp_overlap_free);
    EXPECT_EQ(0, dets_[1].rsp_overlap_free);
}

// A body's second window lying three quarters over its roof is a duplicate too.
TEST_F(MotFusion, parkingFilterDropsAWindowThreeQuartersOverTheRoof) {
    ASSERT_TRUE(make(1, 5));
    env_->premit_adjust_root = 0;
    add(1, 2, 0, 100, 400, 500, 700);
    add(2, 2, 4098, 120, 410, 480, 500);  // the roof
    add(3, 2, 4098, 300, 420, 540, 500);  // 180 of its 240 columns over the roof
    parkingFilter();
    EXPECT_EQ(1, dets_[0].optimum_roof);
    EXPECT_EQ(1, dets_[1].valid);
    EXPECT_EQ(1, dets_[2].car_count);
    EXPECT_EQ(0, dets_[2].valid);
}

// Windows one above the other sharing a tenth of a window's height: an overlap, not a strong one.
TEST_F(MotFusion, parkingWindowsBarelyOverEachOtherAreNoStrongOverlap) {
    ASSERT_TRUE(make(1, 5));
    add(1, 2, 4098, 100, 100, 300, 200);
    add(2, 2, 4098, 100, 191, 300, 291);
    parkingFilter();
    EXPECT_EQ(1, dets_[0].window_overlap_count);
    EXPECT_EQ(0, dets_[0].window_strong_count);
}

// A window and the body it is a candidate of record each other as their best cover; a second body
// covering the window as well keeps the first one's claim on a tie.
TEST_F(MotFusion, parkingWindowAndBodyRecordTheirBestCover) {
    ASSERT_TRUE(make(1, 5));
    for (int second = 0; second < 2; ++second) {
        dets_.clear();
        add(1, 2, 4098, 120, 410, 480, 500);
        add(2, 2, 0, 100, 400, 500, 700);
        if (second) add(3, 2, 0, 110, 405, 510, 705);
        parkingFilter();
        EXPECT_EQ(100, dets_[0].best_cover) << second;
        EXPECT_EQ(1, dets_[0].best_cover_index) << second;
        EXPECT_EQ(100, dets_[1].best_cover) << second;
        EXPECT_EQ(0, dets_[1].best_cover_index) << second;
    }
}

// A second roof candidate as well inside the body's upper half as the roof and as wide replaces
// it, even when it ends higher.
TEST_F(MotFusion, parkingEqualRoofCandidateReplacesTheRoof) {
    ASSERT_TRUE(make(1, 5));
    env_->premit_adjust_root = 0;
    add(1, 2, 0, 100, 400, 500, 700);
    add(2, 2, 4098, 120, 440, 480, 540);
    add(3, 2, 4098, 120, 405, 480, 455);
    parkingFilter();
    EXPECT_EQ(1, dets_[1].valid);
    EXPECT_EQ(1, dets_[2].valid);
    EXPECT_EQ(1, dets_[0].roof_count);
    EXPECT_EQ(2, dets_[0].optimum_roof);
}

// Two bodies over each other near the picture's top: the one ending higher goes when it starts at
// row 59 or above, not from row 60 on.
TEST_F(MotFusion, parkingStackedBodiesAtTheTop) {
    ASSERT_TRUE(make(1, 5));
    for (int top : {59, 60}) {
        dets_.clear();
        add(1, 2, 0, 100, top, 400, top + 300);
        add(2, 2, 0, 100, top + 1, 400, top + 311);
        parkingFilter();
        EXPECT_EQ(top > 59, dets_[0].valid) << top;
        EXPECT_EQ(1, dets_[1].valid) << top;
    }
}

// Two heads over each other: the upper one goes when the bottoms lie less than half the lower
// one's height apart.
TEST_F(MotFusion, parkingHeadsOverEachOtherByTheirBottoms) {
    ASSERT_TRUE(make(1, 5));
    for (int bottom : {250, 310}) {
        dets_.clear();
        add(1, 2, 4096, 100, 100, 200, 200);
        add(2, 2, 4096, 100, 105, 200, bottom);
        parkingFilter();
        EXPECT_EQ(bottom == 310, dets_[0].valid) << bottom;
        EXPECT_EQ(1, dets_[1].valid) << bottom;
    }
}

// A body with six candidate windows counts them all but lists only the first five; its roof
// count stays one.
TEST_F(MotFusion, parkingBodyListsFiveOfSixWindows) {
    ASSERT_TRUE(make(1, 5));
    env_->premit_adjust_root = 0;
    add(1, 2, 0, 100, 400, 500, 700);
    for (int k = 0; k < 6; ++k) add(2 + k, 2, 4098, 110 + 4 * k, 405 + 2 * k, 490 - 4 * k, 500 + k);
    parkingFilter();
    const mot_det_t& body = dets_[0];
    EXPECT_EQ(6, body.window_count);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(1 + k, body.window_list[k]) << k;
    EXPECT_EQ(1, body.roof_count);
}

// Of two lower bodies hiding the same share of a body, the first in the array is its occluder.
TEST_F(MotFusion, parkingOccluderTieGoesToTheFirst) {
    ASSERT_TRUE(make(1, 5));
    add(1, 2, 0, 100, 100, 300, 300);
    add(2, 2, 0, 50, 200, 300, 400);
    add(3, 2, 0, 100, 200, 350, 400);
    parkingFilter();
    for (const mot_det_t& d : dets_) ASSERT_EQ(1, d.valid) << d.det_id;
    EXPECT_EQ(1, dets_[0].occluder_body);
}

// A body's roof window that covers most of the body is marked as overlapping it like any other
// pair, so it no longer records the lower window already so marked; a smaller roof still does.
TEST_F(MotFusion, parkingRoofCoveringTheBodyIsMarkedOverlapping) {
    ASSERT_TRUE(make(1, 5));
    for (int roofBottom : {420, 400}) {
        dets_.clear();
        add(1, 2, 0, 100, 300, 400, 500);
        add(2, 2, 4098, 100, 350, 400, 500);  // too far below the body's top to be its roof
        add(3, 2, 4098, 100, 300, 400, roofBottom);
        parkingFilter();
        const bool recorded = roofBottom == 400;
        const int16_t none[4] = {};
        EXPECT_EQ(recorded, std::memcmp(dets_[2].rect, dets_[1].upper_window_rect, 8) == 0)
            << roofBottom;
        EXPECT_EQ(!recorded, std::memcmp(none, dets_[2].lower_window_rect, 8) == 0) << roofBottom;
        EXPECT_EQ(1, dets_[2].roof_used) << roofBottom;
        EXPECT_EQ(0, dets_[1].roof_used) << roofBottom;
    }
}

// The fused handle's own calls, on the model's handle and records.
class MotFusedHandle : public MotFusion {
protected:
    void SetUp() override {
        MotFusion::SetUp();
        dets_.reserve(16);  // the tests keep references to the detections they add
    }
    mot_fused_input_t input() {
        return mot_fused_input_t{&pic_, static_cast<int32_t>(dets_.size()), dets_.data()};
    }
    mot_cmv_output_t cmv() { return mot_cmv_output_t{0, model_->cmv, model_->capacity, -1}; }
    mot_ped_output_t ped() { return mot_ped_output_t{0, model_->ped, model_->capacity, -1}; }
    mot_det_t& part(int id, int type, int sub, int x0, int y0, int x1, int y1) {
        mot_det_t& d = add(id, type, sub, x0, y0, x1, y1);
        d.related_idx[0] = d.related_idx[1] = -1;
        return d;
    }
};

// Missing arguments: each call's code, checked in the given order (input, output, handle, image),
// and the output left as it was.
TEST_F(MotFusedHandle, missingArgumentsGiveTheirCodes) {
    ASSERT_TRUE(make(1, 5));
    part(1, 13, 0, 100, 100, 160, 120);
    typedef int32_t (*CmvWay)(mot_fused_handle_t*, const mot_fused_input_t*, mot_cmv_output_t*);
    const CmvWay ways[] = {Fused_CMVProcessV2, Fused_CMVProcessV1};
    for (CmvWay way : ways) {
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        out.num = 7;
        EXPECT_EQ(5, way(model_->handle, nullptr, &out));
        EXPECT_EQ(5, way(model_->handle, &in, nullptr));
        EXPECT_EQ(5, way(nullptr, nullptr, &out));
        EXPECT_EQ(1, way(nullptr, &in, &out));
        in.image = nullptr;
        EXPECT_EQ(1, way(nullptr, &in, &out));
        EXPECT_EQ(6, way(model_->handle, &in, &out));
        EXPECT_EQ(7, out.num);
    }
    mot_fused_input_t in = input();
    mot_ped_output_t po = ped();
    po.num = 7;
    EXPECT_EQ(1, PedFaceProcess(nullptr, &in, &po));
    EXPECT_EQ(5, PedFaceProcess(model_->handle, nullptr, &po));
    EXPECT_EQ(5, PedFaceProcess(model_->handle, &in, nullptr));
    in.image = nullptr;
    EXPECT_EQ(6, PedFaceProcess(model_->handle, &in, &po));
    EXPECT_EQ(7, po.num);
    mot_cmv_output_t out = cmv();
    in = input();
    EXPECT_EQ(1, NoParts_CMVProcess(nullptr, env_, &in, &out));
    EXPECT_EQ(1, NoParts_CMVProcess(model_->handle, env_, nullptr, &out));
    EXPECT_EQ(1, NoParts_CMVProcess(model_->handle, env_, &in, nullptr));
    EXPECT_EQ(1, NoParts_CMVProcess(model_->handle, nullptr, &in, &out));
    EXPECT_EQ(1, Fused_UmbrellaFiltration(model_->handle, nullptr, &po));
    mot_fused_handle_t* none = nullptr;
    EXPECT_EQ(3, ZV_Fused_HandleCreate(&none, nullptr));
    EXPECT_EQ(1, Fused_HandleRelease(nullptr));
}

// Without parts: every vehicle body starts a record and takes the plate it covers by more than
// 30 % (the plate's share inside the body); a plate covered less, or hardly at all, is a record of
// its own.
TEST_F(MotFusedHandle, withoutPartsABodyTakesThePlateItCoversByMoreThan30Percent) {
    const struct {
        int x0;  // of the 60-pixel plate against the body's right edge at 500
        int cover;
        bool taken;
    } cases[] = {{440, 100, true}, {479, 35, true}, {485, 25, false}, {497, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cover);
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, 7));
        mot_det_t& car = part(1, 2, 0, 100, 100, 500, 400);
        mot_det_t& plate = part(2, 13, 0, c.x0, 350, c.x0 + 60, 370);
        ASSERT_EQ(c.cover, MOT_RectCoverage(plate.rect, car.rect));
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, NoParts_CMVProcess(model_->handle, env_, &in, &out));
        ASSERT_EQ(c.taken ? 1 : 2, out.num);
        EXPECT_EQ(&car, out.recs[0].body);
        EXPECT_EQ(c.taken ? 1 : 0, out.recs[0].plate_count);
        if (c.taken) {
            EXPECT_EQ(&plate, out.recs[0].plates[0]);
        } else {
            EXPECT_EQ(nullptr, out.recs[1].body);
            EXPECT_EQ(1, out.recs[1].plate_count);
            EXPECT_EQ(&plate, out.recs[1].plates[0]);
        }
    }
}

// Without parts, the plates a body takes: one high in a tall body (centre above the body's centre
// by a fifth of its height, plate width times 1.5 short of its height) is not the body's; in kind
// (1, 6) a plate must lie 95 % inside; two plates of the stacked kind (19) one over the other,
// within three plate heights and half a plate width, make one record.
TEST_F(MotFusedHandle, withoutPartsPlatesByPlaceKindAndStack) {
    const struct {
        const char* what;
        int sub;
        int plates[2][5];  // sub-type, x0, y0, x1, y1 (sub-type -1: none)
        int records, firstPlates;
    } rows[] = {
        {"a narrow plate high in the body", 7, {{0, 175, 150, 325, 170}, {-1}}, 2, 0},
        {"a wide plate high in the body", 7, {{0, 145, 150, 355, 170}, {-1}}, 1, 1},
        {"a narrow plate low in the body", 7, {{0, 175, 350, 325, 370}, {-1}}, 1, 1},
        {"kind (1, 6): a plate wholly inside", 6, {{0, 200, 350, 260, 370}, {-1}}, 1, 1},
        {"kind (1, 6): a plate 90 % inside", 6, {{0, 346, 350, 406, 370}, {-1}}, 2, 0},
        {"stacked plates 2.5 heights apart",
         7,
         {{19, 1000, 500, 1060, 520}, {19, 1000, 550, 1060, 570}},
         2,
         0},
        {"stacked plates 3.5 heights apart",
         7,
         {{19, 1000, 500, 1060, 520}, {19, 1000, 570, 1060, 590}},
         3,
         0},
        {"stacked plates 40 apart across",
         7,
         {{19, 1000, 500, 1060, 520}, {19, 1040, 530, 1100, 550}},
         3,
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (model_) Model_FuseRelease(&model_);
        if (env_) ZV_MOT_EnviroRelease(env_);
        model_ = nullptr;
        env_ = nullptr;
        dets_.clear();
        ASSERT_TRUE(make(1, r.sub));
        mot_det_t& car = part(1, 2, 0, 100, 100, 400, 400);
        for (int k = 0; k < 2; ++k) {
            const int* p = r.plates[k];
            if (p[0] < 0) continue;
            part(2 + k, 13, p[0], p[1], p[2], p[3], p[4]);
        }
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, NoParts_CMVProcess(model_->handle, env_, &in, &out));
        ASSERT_EQ(r.records, out.num);
        EXPECT_EQ(&car, out.recs[0].body);
        EXPECT_EQ(r.firstPlates, out.recs[0].plate_count);
        if (r.plates[1][0] == 19) {
            // The stacked plates start records of their own after the body's.
            EXPECT_EQ(&dets_[1], out.recs[1].plates[0]);
            EXPECT_EQ(r.records == 2 ? 2 : 1, out.recs[1].plate_count);
        }
    }
}

// Way 2: a plate seeds the record, then tail, body and window join it; a plate seen alone stays a
// record of its own that is not marked fused, and an empty frame gives no records.
TEST_F(MotFusedHandle, wayTwoGroupsOneCarAndLeavesALonePlateUnfused) {
    ASSERT_TRUE(make(1, 5));
    mot_fused_input_t in = input();
    mot_cmv_output_t out = cmv();
    EXPECT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
    EXPECT_EQ(0, out.num);
    mot_det_t& plate = part(1, 13, 0, 370, 540, 430, 560);
    mot_det_t& tail = part(2, 2, 4097, 300, 400, 500, 600);
    mot_det_t& body = part(3, 2, 0, 280, 200, 520, 610);
    mot_det_t& lone = part(4, 13, 0, 1500, 900, 1560, 920);
    in = input();
    out = cmv();
    ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
    ASSERT_EQ(2, out.num);
    const mot_fused_cmv_t& car = out.recs[0];
    EXPECT_EQ(&plate, car.plates[0]);
    EXPECT_EQ(&tail, car.tail);
    EXPECT_EQ(&body, car.body);
    EXPECT_EQ(1, car.fused);
    EXPECT_EQ(2, car.kind);
    const mot_fused_cmv_t& alone = out.recs[1];
    EXPECT_EQ(&lone, alone.plates[0]);
    EXPECT_EQ(1, alone.plate_count);
    EXPECT_EQ(nullptr, alone.body);
    EXPECT_EQ(0, alone.fused);
}

// Two tails over one plate: the tail's reference point is its middle, or its foot in projected
// scenes (modes 2 and 3), and the nearer tail takes the plate; the other starts its own record.
TEST_F(MotFusedHandle, tailReferencePointFollowsTheProjectionMode) {
    ASSERT_TRUE(make(1, 5));
    mot_det_t& plate = part(1, 13, 0, 170, 190, 230, 210);
    mot_det_t& middle = part(2, 2, 4097, 100, 100, 300, 300);  // plate at its centre
    mot_det_t& foot = part(3, 2, 4097, 120, 30, 280, 215);     // plate near its bottom
    const struct {
        int mode;
        const mot_det_t* taker;
    } cases[] = {{0, &middle}, {1, &middle}, {2, &foot}, {3, &foot}};
    for (const auto& c : cases) {
        env_->enable_projection = static_cast<uint8_t>(c.mode);
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(2, out.num) << c.mode;
        EXPECT_EQ(&plate, out.recs[0].plates[0]);
        EXPECT_EQ(c.taker, out.recs[0].tail) << c.mode;
        EXPECT_EQ(c.taker == &middle ? &foot : &middle, out.recs[1].tail) << c.mode;
    }
}

// A tail takes a plate only with a margin of a twentieth of its height on both sides of it (10
// pixels for this 200-pixel tail); a plate closer to its side stays a record of its own.
TEST_F(MotFusedHandle, aTailTakesAPlateWithASideMargin) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        int x0, x1;
        bool taken;
    } rows[] = {{230, 290, true}, {231, 291, false}, {110, 170, true}, {109, 169, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.x0) + "-" + std::to_string(r.x1));
        dets_.clear();
        mot_det_t& plate = part(1, 13, 0, r.x0, 190, r.x1, 210);
        mot_det_t& tail = part(2, 2, 4097, 100, 100, 300, 300);
        ASSERT_EQ(200, tail.box[3]);
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(r.taken ? 1 : 2, out.num);
        EXPECT_EQ(&plate, out.recs[0].plates[0]);
        EXPECT_EQ(r.taken ? &tail : nullptr, out.recs[0].tail);
    }
}

// Way 2's tail takes a plate that lies more than 85 % over it (here reaching below its bottom).
TEST_F(MotFusedHandle, aTailTakesAPlateLyingMostlyOverIt) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        int y0;  // of the 50-high plate over the tail's bottom at 300
        int over;
        bool taken;
    } rows[] = {{256, 88, true}, {259, 82, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.over);
        dets_.clear();
        mot_det_t& plate = part(1, 13, 0, 170, r.y0, 230, r.y0 + 50);
        mot_det_t& tail = part(2, 2, 4097, 100, 100, 300, 300);
        ASSERT_EQ(r.over, MOT_RectMinAreaOverlap(plate.rect, tail.rect));
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(r.taken ? 1 : 2, out.num);
        EXPECT_EQ(r.taken ? &tail : nullptr, out.recs[0].tail);
    }
}

// A window reaching past its car body's sides joins it unless the body is a confident detection:
// from a score field of 50 the window may reach out by less than 0.15 of its width, from 80 by
// less than 0.125; the record scores the window by its top-aligned overlap with the body's upper
// 48 %.
TEST_F(MotFusedHandle, aWindowReachingPastAConfidentBodyStaysApart) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        int score_field, x0;
        bool joins;
    } rows[] = {
        // The window reaches 60 past the body's left (0.143 of its 420) or 70 (0.163 of 430).
        {0, 30, true}, {60, 40, true}, {60, 30, false}, {85, 40, false}, {79, 40, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.score_field) + " " + std::to_string(r.x0));
        dets_.clear();
        mot_det_t& body = part(1, 2, 0, 100, 150, 500, 550);
        body.score_field = r.score_field;
        mot_det_t& window = part(2, 2, 4098, r.x0, 170, 460, 300);
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(r.joins ? 1 : 2, out.num);
        EXPECT_EQ(&body, out.recs[0].body);
        EXPECT_EQ(r.joins ? &window : nullptr, out.recs[0].window);
        EXPECT_EQ(r.joins ? 1 : 0, out.recs[0].window_valid);
    }
}

// Only the first min(capacity, detection count) detections take part: a tail past the capacity
// starts no record.
TEST_F(MotFusedHandle, detectionsPastTheCapacityAreLeftOut) {
    ASSERT_TRUE(make(1, 5));
    const int cap = model_->capacity;
    for (const int at : {cap - 1, cap}) {
        SCOPED_TRACE(at);
        dets_.clear();
        dets_.reserve(static_cast<size_t>(cap) + 1);
        for (int i = 0; i < at; ++i) part(100 + i, 2, 4097, 10, 10, 50, 50).valid = 0;
        part(1, 2, 4097, 100, 100, 300, 300);
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        EXPECT_EQ(at < cap ? 1 : 0, out.num);
    }
}

// Way 1: the plate's record takes the body round it, then the window in the body's upper half and
// the tail in its lower half; a head is not added to a record that has a tail, and starts its own.
TEST_F(MotFusedHandle, wayOneBuildsTheCarAroundItsPlate) {
    ASSERT_TRUE(make(1, 5));
    mot_det_t& plate = part(1, 13, 0, 270, 420, 330, 440);
    mot_det_t& body = part(2, 2, 0, 100, 100, 500, 500);
    mot_det_t& window = part(3, 2, 4098, 150, 120, 450, 280);
    mot_det_t& tail = part(4, 2, 4097, 150, 320, 450, 490);
    mot_det_t& head = part(5, 2, 4096, 160, 330, 440, 480);
    mot_fused_input_t in = input();
    mot_cmv_output_t out = cmv();
    ASSERT_EQ(0, Fused_CMVProcessV1(model_->handle, &in, &out));
    ASSERT_EQ(2, out.num);
    EXPECT_EQ(&plate, out.recs[0].plates[0]);
    EXPECT_EQ(&body, out.recs[0].body);
    EXPECT_EQ(&window, out.recs[0].window);
    EXPECT_EQ(&tail, out.recs[0].tail);
    EXPECT_EQ(nullptr, out.recs[0].head);
    EXPECT_EQ(&head, out.recs[1].head);
    EXPECT_EQ(2, out.recs[1].kind);
    EXPECT_EQ(1, out.recs[1].index);
}

// Way 1's parts join by how much of them lies in the record: the body the plate's record when the
// plate lies more than 89 % inside it, a tail the body's record when it lies more than 79 % inside
// the body; otherwise each starts a record of its own.
TEST_F(MotFusedHandle, wayOnePartsJoinByTheirOverlap) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        const char* what;
        int plateX0, tailX0;  // the 60-wide plate's and the 340-wide tail's left edge
        int plateIn, tailIn;  // their overlaps with the body
        bool body, tail;
    } rows[] = {
        {"the plate 91 % inside", 445, 150, 91, 100, true, true},
        {"the plate 85 % inside", 449, 150, 85, 100, false, true},
        {"the tail 82 % inside", 270, 220, 100, 82, true, true},
        {"the tail 76 % inside", 270, 240, 100, 76, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& plate = part(1, 13, 0, r.plateX0, 420, r.plateX0 + 60, 440);
        mot_det_t& body = part(2, 2, 0, 100, 100, 500, 500);
        mot_det_t& tail = part(3, 2, 4097, r.tailX0, 320, r.tailX0 + 340, 490);
        ASSERT_EQ(r.plateIn, MOT_RectMinAreaOverlap(plate.rect, body.rect));
        ASSERT_EQ(r.tailIn, MOT_RectMinAreaOverlap(body.rect, tail.rect));
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV1(model_->handle, &in, &out));
        ASSERT_EQ(1 + !r.body + !r.tail, out.num);
        EXPECT_EQ(&plate, out.recs[0].plates[0]);
        EXPECT_EQ(r.body ? &body : nullptr, out.recs[0].body);
        const mot_fused_cmv_t& car = r.body ? out.recs[0] : out.recs[1];
        EXPECT_EQ(&body, car.body);
        EXPECT_EQ(r.tail ? &tail : nullptr, car.tail);
    }
}

// Way 2 with adjusting allowed: a window joined to a body takes the body's sides, unless it ends in
// the picture's top tenth and is a sure window (score field 90 or more), when the body takes the
// window's sides.
TEST_F(MotFusedHandle, wayTwoAdjustsTheSidesOfABodyAndItsWindow) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        const char* what;
        int windowY1, score;
        bool bodyTakes;
    } rows[] = {
        {"a sure window in the top tenth", 100, 95, true},
        {"a sure window lower", 150, 95, false},
        {"an unsure window in the top tenth", 100, 85, false},
    };
    env_->premit_adjust_root = 1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& body = part(1, 2, 0, 100, 0, 500, 400);
        mot_det_t& window = part(2, 2, 4098, 110, 10, 460, r.windowY1);
        window.score_field = r.score;
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(1, out.num);
        ASSERT_EQ(&window, out.recs[0].window);
        const int16_t joint[2] = {int16_t(r.bodyTakes ? 110 : 100),
                                  int16_t(r.bodyTakes ? 460 : 500)};
        EXPECT_EQ(joint[0], body.rect[0]);
        EXPECT_EQ(joint[1], body.rect[2]);
        EXPECT_EQ(joint[0], window.rect[0]);
        EXPECT_EQ(joint[1], window.rect[2]);
        EXPECT_EQ(0, body.rect[1]);
        EXPECT_EQ(r.windowY1, window.rect[3]);
    }
    env_->premit_adjust_root = 0;
}

// A person's parts join by their own rules: a head takes a face it covers at least half of; a
// body joins a shoulder or upper body whose top lies no further from the body's top than 0.6 of the
// shoulder's height or 0.667 of the upper body's; an umbrella over the person joins when the body
// covers more than 49 % of it.
TEST_F(MotFusedHandle, personsPartsJoinByTheirRules) {
    ASSERT_TRUE(make(1, 7));
    const struct {
        const char* what;
        int type, sub, x0, y0, x1, y1;  // the part
        int joinerType, joinerSub, jx0, jy0, jx1, jy1;
        bool joins;
    } rows[] = {
        {"a head over 60 % of the face", 6, 0, 100, 100, 140, 140, 1, 1, 116, 100, 176, 160, true},
        {"a head over 40 % of the face", 6, 0, 100, 100, 140, 140, 1, 1, 124, 100, 184, 160, false},
        {"a body from 60 above a shoulder 100 high", 1, 2, 400, 300, 500, 400, 1, 0, 380, 240, 520,
         700, true},
        {"a body from 61 above a shoulder 100 high", 1, 2, 400, 300, 500, 400, 1, 0, 380, 239, 520,
         700, false},
        {"a body from 66 above an upper body 100 high", 1, 3, 400, 300, 500, 400, 1, 0, 380, 234,
         520, 700, true},
        {"a body from 67 above an upper body 100 high", 1, 3, 400, 300, 500, 400, 1, 0, 380, 233,
         520, 700, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& a = part(1, r.type, r.sub, r.x0, r.y0, r.x1, r.y1);
        mot_det_t& b = part(2, r.joinerType, r.joinerSub, r.jx0, r.jy0, r.jx1, r.jy1);
        mot_fused_input_t in = input();
        mot_ped_output_t out = ped();
        ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
        ASSERT_EQ(r.joins ? 1 : 2, out.num);
        const mot_fused_ped_t& p = out.recs[0];
        const mot_det_t* first = r.type == 6 ? p.face : r.sub == 2 ? p.shoulder : p.upper;
        EXPECT_EQ(&a, first);
        const mot_det_t* joined = r.joinerType == 1 && r.joinerSub == 1 ? p.head : p.body;
        EXPECT_EQ(r.joins ? &b : nullptr, joined);
    }
    // Umbrellas over a head and its body.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "an umbrella the body covers by 69 %" : "one covered by 41 %");
        dets_.clear();
        part(1, 1, 1, 480, 100, 520, 150);
        mot_det_t& body = part(2, 1, 0, 450, 100, 550, 400);
        mot_det_t& u = held ? part(3, 7, 0, 440, 80, 560, 200) : part(3, 7, 0, 420, 60, 580, 180);
        int16_t o[3];
        MOT_BoxOverlapRatios(u.box, body.box, o);
        ASSERT_EQ(held ? 69 : 41, o[0]);
        mot_fused_input_t in = input();
        mot_ped_output_t out = ped();
        ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
        ASSERT_EQ(1, out.num);
        EXPECT_EQ(held ? 1 : 0, Fused_UmbrellaFiltration(model_->handle, &in, &out));
        EXPECT_EQ(held ? &u : nullptr, out.recs[0].umbrella);
    }
}

// A window of a record without a body, below its head (centre within 10 pixels) and across it,
// is refused while the head's bottom lies inside the picture's middle eight tenths; near the
// picture's bottom it joins by its overlap.
TEST_F(MotFusedHandle, aWindowUnderAHeadInThePicturesMiddleStaysApart) {
    ASSERT_TRUE(make(1, 5));
    for (const int y : {300, 780}) {
        SCOPED_TRACE(y);
        dets_.clear();
        mot_det_t& head = part(1, 2, 4096, 100, y, 300, y + 200);
        mot_det_t& window = part(2, 2, 4098, 120, y + 10, 280, y + 210);
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        const bool joins = y + 200 >= 0.9 * 1080;
        ASSERT_EQ(joins ? 1 : 2, out.num);
        EXPECT_EQ(&head, out.recs[0].head);
        EXPECT_EQ(joins ? &window : nullptr, out.recs[0].window);
    }
}

// A person's upper body and body join only where they overlap the person's reference part by 70 %
// (of the smaller box) or more.
TEST_F(MotFusedHandle, personsPartsJoinOnlyWhereTheyOverlap) {
    ASSERT_TRUE(make(1, 7));
    const struct {
        const char* what;
        int type, sub, x0, y0, x1, y1;
        bool joins;
    } rows[] = {
        {"an upper body round the head", 1, 3, 460, 90, 540, 250, true},
        {"an upper body elsewhere", 1, 3, 1000, 500, 1100, 650, false},
        {"a body under the head", 1, 0, 450, 100, 550, 400, true},
        {"a body beside the head", 1, 0, 530, 100, 630, 400, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& head = part(1, 1, 1, 480, 100, 520, 150);
        mot_det_t& other = part(2, r.type, r.sub, r.x0, r.y0, r.x1, r.y1);
        mot_fused_input_t in = input();
        mot_ped_output_t out = ped();
        ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
        ASSERT_EQ(r.joins ? 1 : 2, out.num);
        EXPECT_EQ(&head, out.recs[0].head);
        const mot_det_t* got = r.sub == 3 ? out.recs[0].upper : out.recs[0].body;
        EXPECT_EQ(r.joins ? &other : nullptr, got);
    }
}

// The detector's part list of a vehicle body names its head or tail by box: the head or tail
// detection whose corner box equals a listed box exactly becomes the record's.
TEST_F(MotFusedHandle, theBodysListedPartsBecomeItsHeadAndTail) {
    ASSERT_TRUE(make(1, 6));
    const struct {
        const char* what;
        int16_t box[4];
        int want;  // 0 none, 1 the head, 2 the tail
    } rows[] = {
        {"the head's box", {150, 300, 350, 450}, 1},
        {"the tail's box", {600, 300, 800, 450}, 2},
        {"a box a pixel off the head's", {150, 300, 351, 450}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& body = part(1, 2, 0, 100, 100, 400, 500);
        mot_det_t& head = part(2, 2, 4096, 150, 300, 350, 450);
        mot_det_t& tail = part(3, 2, 4097, 600, 300, 800, 450);
        mot_md_parts_t md;
        std::memset(&md, 0, sizeof(md));
        md.head.kind = MOT_MD_KIND_PARTS;
        md.part_num = 1;
        md.part_type[0] = 4096;
        std::memcpy(md.part_rect[0], r.box, sizeof(r.box));
        body.metadata = &md.head;
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        Fused_ClearOutput(&out);
        out.num = 1;
        out.recs[0].body = &body;
        ZV_Fused_UseODAssoInfoWithHeadTail(model_->handle, &in, &out);
        EXPECT_EQ(r.want == 1 ? &head : nullptr, out.recs[0].head);
        EXPECT_EQ(r.want == 2 ? &tail : nullptr, out.recs[0].tail);
    }
}

// Way 2's special plates: a record takes one when the plate overlaps its part by at least 99 % of
// the smaller box, 15 less beside a head that it crosses; an ordinary plate's rules do not apply,
// and a special plate taken by no record starts none.
TEST_F(MotFusedHandle, wayTwoAttachesSpecialPlatesByTheirOverlap) {
    ASSERT_TRUE(make(1, 5));
    const struct {
        const char* what;
        int part, x0;  // part 4096 head or 0 body (100..300, 100..300); x0 of the 60 x 20 plate
        int overlap;
        bool taken;
    } rows[] = {
        {"a head, plate wholly inside", 4096, 200, 100, true},
        {"a head, plate 90 % over it", 4096, 246, 90, true},
        {"a head, plate 80 % over it", 4096, 252, 80, false},
        {"a body, plate wholly inside", 0, 200, 100, true},
        {"a body, plate 90 % over it", 0, 246, 90, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        dets_.clear();
        mot_det_t& carrier = part(1, 2, r.part, 100, 100, 300, 300);
        mot_det_t& plate = part(2, 13, 128, r.x0, 240, r.x0 + 60, 260);
        ASSERT_EQ(r.overlap, MOT_RectMinAreaOverlap(plate.rect, carrier.rect));
        mot_fused_input_t in = input();
        mot_cmv_output_t out = cmv();
        ASSERT_EQ(0, Fused_CMVProcessV2(model_->handle, &in, &out));
        ASSERT_EQ(1, out.num);
        EXPECT_EQ(&carrier, r.part ? out.recs[0].head : out.recs[0].body);
        EXPECT_EQ(r.taken ? 1 : 0, out.recs[0].plate_count);
        EXPECT_EQ(r.taken ? &plate : nullptr, out.recs[0].plates[0]);
    }
}

// With the inverted-body scene a body joins its person's head by its score alone: the squared
// distance of the head's top and centre from the body's over the body's squared width, below 1.
TEST_F(MotFusedHandle, inAnInvertedSceneABodyJoinsByItsScoreBelowOne) {
    ASSERT_TRUE(make(1, 7, "\"EnableInvertBodyScene\": true"));
    ASSERT_EQ(1, env_->enable_invert_body_scene);
    const struct {
        int headY0;  // the 40 x 50 head's top within the 100-wide body from y 100
        bool joins;
    } rows[] = {{130, true}, {180, true}, {205, false}, {260, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.headY0);
        dets_.clear();
        mot_det_t& head = part(1, 1, 1, 480, r.headY0, 520, r.headY0 + 50);
        mot_det_t& body = part(2, 1, 0, 450, 100, 550, 400);
        mot_fused_input_t in = input();
        mot_ped_output_t out = ped();
        ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
        ASSERT_EQ(r.joins ? 1 : 2, out.num);
        EXPECT_EQ(&head, out.recs[0].head);
        EXPECT_EQ(r.joins ? &body : nullptr, out.recs[0].body);
    }
}

// An umbrella crossing a person's face joins the person only when the two boxes fill more than a
// tenth of the box that encloses them; otherwise the umbrella is a person of its own.
TEST_F(MotFusedHandle, anUmbrellaJoinsByTheShareOfTheirEnclosingBox) {
    ASSERT_TRUE(make(1, 4));
    const struct {
        int half;  // half the width of the face and half the height of the umbrella
        bool joins;
    } rows[] = {{20, true}, {5, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.half);
        dets_.clear();
        mot_det_t& face = part(1, 6, 0, 200 - r.half, 300, 200 + r.half, 700);
        mot_det_t& umbrella = part(2, 7, 0, 0, 500 - r.half, 400, 500 + r.half);
        mot_fused_input_t in = input();
        mot_ped_output_t out = ped();
        ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
        ASSERT_EQ(1, out.num);
        EXPECT_EQ(r.joins ? 1 : 0, Fused_UmbrellaFiltration(model_->handle, &in, &out));
        EXPECT_EQ(&face, out.recs[0].face);
        EXPECT_EQ(r.joins ? &umbrella : nullptr, out.recs[0].umbrella);
        ASSERT_EQ(r.joins ? 1 : 2, out.num);
        if (!r.joins) {
            EXPECT_EQ(&umbrella, out.recs[1].umbrella);
        }
    }
}
namespace fuselog {
std::string text;
int write(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    text += buf;
    return 0;
}
}  // namespace fuselog

// Persons: a head starts a record and the body under it joins; the umbrella over them is theirs
// (its line carries the measured overlaps), while an umbrella nobody holds becomes a person of its
// own. Records with faces come first, the larger face first.
TEST_F(MotFusedHandle, personsTakeTheirPartsAndUmbrellas) {
    ASSERT_TRUE(make(1, 4));
    mot_det_t& small = part(1, 6, 0, 1200, 300, 1220, 320);
    mot_det_t& big = part(2, 6, 0, 1500, 300, 1560, 370);
    mot_det_t& head = part(3, 1, 1, 480, 100, 520, 150);
    mot_det_t& body = part(4, 1, 0, 450, 100, 550, 400);
    mot_det_t& held = part(5, 7, 0, 440, 80, 560, 200);
    mot_det_t& free = part(6, 7, 0, 1700, 800, 1800, 900);
    mot_fused_input_t in = input();
    mot_ped_output_t out = ped();
    ASSERT_EQ(0, PedFaceProcess(model_->handle, &in, &out));
    ASSERT_EQ(3, out.num);
    EXPECT_EQ(&big, out.recs[0].face);
    EXPECT_EQ(&small, out.recs[1].face);
    EXPECT_EQ(&head, out.recs[2].head);
    EXPECT_EQ(&body, out.recs[2].body);
    for (int i = 0; i < out.num; ++i) EXPECT_EQ(i, out.recs[i].index);

    const int32_t level = alg_log_get_level("mot");
    alg_log_set_level("mot", 5);
    fuselog::text.clear();
    alg_log_writer_t hook{&fuselog::write, nullptr};
    alg_log_set_output(&hook);
    const int32_t taken = Fused_UmbrellaFiltration(model_->handle, &in, &out);
    alg_log_set_output(nullptr);
    alg_log_set_level("mot", level);
    EXPECT_EQ(1, taken);
    EXPECT_EQ(&held, out.recs[2].umbrella);
    ASSERT_EQ(4, out.num);
    EXPECT_EQ(&free, out.recs[3].umbrella);
    EXPECT_EQ(&free, out.recs[3].shoulder);
    EXPECT_EQ(1, out.recs[3].kind);
    int16_t o[3];
    MOT_BoxOverlapRatios(held.box, body.box, o);
    char ious[128];
    std::snprintf(ious, sizeof ious, "IOU:(%d %d %d) cosQ:0.000 being_sum:10010 Score:1.000", o[0],
                  o[1], o[2]);
    EXPECT_GT(o[0], 49);
    EXPECT_NE(std::string::npos, fuselog::text.find(ious)) << fuselog::text;
}

// An empty track and a plate detection whose reading info is, for the history's cases.
struct PlateHistory {
    mot_tracker_t t;
    mot_plate_info_t info;
    mot_det_t d;
    PlateHistory() {
        std::memset(&t, 0, sizeof(t));
        std::memset(&info, 0, sizeof(info));
        std::memset(&d, 0, sizeof(d));
        d.plate_info = &info;
    }
};

// A reading's score is its confidence times 100, truncated; the plate type and colour are the
// newest reading's.
TEST(MotPlates, historyScoresAndTheNewestTypeAndColour) {
    PlateHistory h;
    mot_tracker_t& t = h.t;
    mot_plate_info_t& info = h.info;
    mot_det_t& d = h.d;
    const struct {
        float conf;
        int32_t type, color, score;
    } readings[] = {{0.567f, 5, 2, 56}, {0.999f, 7, 9, 99}};
    for (const auto& r : readings) {
        std::snprintf(info.str, sizeof(info.str), "%s", "AB1234");
        info.conf = r.conf;
        info.type = r.type;
        info.color = r.color;
        mot_plate_history_add(&t, &d);
        EXPECT_EQ(r.score, t.plate_score[t.plate_count - 1]);
        EXPECT_EQ(r.type, t.plate_type);
        EXPECT_EQ(r.color, t.plate_color);
        EXPECT_EQ(1, t.plate_seen);
        EXPECT_EQ(1, t.plate_known);
    }
}

TEST(MotPlates, historyKeepsTenReadingsNewestLast) {
    PlateHistory h;
    mot_tracker_t& t = h.t;
    mot_plate_info_t& info = h.info;
    mot_det_t& d = h.d;
    // Scores 50, 60, ... with the third one the lowest (10).
    for (int i = 0; i < 10; ++i) {
        std::snprintf(info.str, sizeof(info.str), "A%05d", i);
        info.conf = i == 2 ? 0.10f : 0.50f + 0.01f * static_cast<float>(i);
        mot_plate_history_add(&t, &d);
    }
    ASSERT_EQ(10, t.plate_count);
    std::snprintf(info.str, sizeof(info.str), "B00000");
    info.conf = 0.05f;  // lower still, and yet it stays: the stored lowest gives way
    mot_plate_history_add(&t, &d);
    EXPECT_EQ(10, t.plate_count);
    EXPECT_STREQ("B00000", t.plate_text[9]);
    for (int i = 0; i < 10; ++i) EXPECT_STRNE("A00002", t.plate_text[i]) << i;
    EXPECT_STREQ("A00003", t.plate_text[2]);
    // A reading longer than the history's texts is cut to 20 bytes and stays terminated.
    std::memset(info.str, 'C', sizeof(info.str) - 1);
    info.str[sizeof(info.str) - 1] = '\0';
    info.conf = 0.99f;
    mot_plate_history_add(&t, &d);
    EXPECT_EQ(20u, std::strlen(t.plate_text[9]));
    // Without text nothing is stored.
    info.str[0] = '\0';
    const int before = t.plate_count;
    mot_plate_history_add(&t, &d);
    EXPECT_EQ(before, t.plate_count);
    // Ten sure readings (score 100 each): the first gives way all the same.
    std::memset(&t, 0, sizeof(t));
    info.conf = 1.0f;
    for (int i = 0; i < 11; ++i) {
        std::snprintf(info.str, sizeof(info.str), "S%05d", i);
        mot_plate_history_add(&t, &d);
    }
    EXPECT_EQ(10, t.plate_count);
    EXPECT_STREQ("S00001", t.plate_text[0]);
    EXPECT_STREQ("S00010", t.plate_text[9]);
}

// A reading without text leaves an empty history empty and the plate unseen; a full history of
// readings scored 10000 or more keeps them all and drops the new reading.
TEST(MotPlates, historyLeavesOutEmptyTextsAndReadingsBelowNoBound) {
    PlateHistory h;
    mot_tracker_t& t = h.t;
    mot_plate_info_t& info = h.info;
    mot_det_t& d = h.d;
    info.conf = 0.9f;
    mot_plate_history_add(&t, &d);
    EXPECT_EQ(0, t.plate_count);
    EXPECT_EQ(0, t.plate_seen);
    EXPECT_EQ(0, t.plate_known);
    info.conf = 100.0f;  // score 10000, not below the bound
    for (int i = 0; i < 10; ++i) {
        std::snprintf(info.str, sizeof(info.str), "H%05d", i);
        mot_plate_history_add(&t, &d);
    }
    ASSERT_EQ(10, t.plate_count);
    std::snprintf(info.str, sizeof(info.str), "N00000");
    info.conf = 0.5f;
    mot_plate_history_add(&t, &d);
    EXPECT_EQ(10, t.plate_count);
    EXPECT_STREQ("H00000", t.plate_text[0]);
    EXPECT_STREQ("H00009", t.plate_text[9]);
}

}  // namespace
}  // namespace zvmot
