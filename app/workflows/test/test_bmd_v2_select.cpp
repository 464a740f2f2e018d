// The object-detection workflow's select-picture decision, called the way the DS calls it: the
// face filters, the optimal-time export of an object and its related objects, the vehicle mode
// that waits for a plate, the sweep of idle selection nodes and the vehicles' tracking records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/workflows/workflow_bmd_v2_ctx.h"
#include "platform/osa/osa.h"

namespace {

using namespace wkfl_bmdv2;

// A context with only what the decision reads: the rules, the scene's face filter, the frame
// rate, the country, the records and the selection nodes.
class Selector {
public:
    explicit Selector(uint16_t fps = 1, const char* country = "CN", int64_t sceneParam = 0)
        : c_(new Ctx()), tracks_(kTracks), nodes_(kSpNodes) {
        c_->f.magic = kMagic;
        c_->faceSnapThreshold = 15;
        c_->f.svcCfg.viGrpCfg.fixedFps = fps;
        c_->f.svcCfg.sceneParam = sceneParam;
        std::strncpy(c_->f.pdInfo.countryCode, country, sizeof c_->f.pdInfo.countryCode - 1);
        c_->tracks = tracks_.data();
        c_->sp = nodes_.data();
        c_->gw = c_->gh = 1024;
        c_->moveThr = 30;
        OSA_mutexCreate(0, &c_->recMutex);
        OSA_mutexCreate(0, &c_->spMutex);
    }
    ~Selector() {
        OSA_mutexDelete(c_->recMutex);
        OSA_mutexDelete(c_->spMutex);
    }
    void rule(uint32_t which, uint8_t snapMode, uint16_t optimal) {
        BMDV2_CFG_RULE& r = c_->rules[which];
        r.enable = 1, r.snapMode = snapMode, r.optimalTime = optimal;
    }
    // The mask the plug-in gets back for one object; `preset` is what the DS hands in.
    uint64_t pick(uint32_t id, uint32_t type, uint32_t rel = 0, uint32_t updated = 1,
                  uint32_t state = 2, uint64_t preset = 1) {
        info = zvivs_select_pic_info_t{};
        info.obj_id = id, info.type = type, info.obj_relate = rel, info.is_updated = updated;
        info.state = state, info.quality_summary = quality, info.yaw = yaw, info.best = best;
        info.incomplete = incomplete;
        std::memcpy(info.rect, box, sizeof box);
        int flag[2] = {};
        std::memcpy(flag, &preset, sizeof preset);
        EXPECT_EQ(Bmd_selectPicture(c_.get(), &info, nullptr, flag), 0);
        uint32_t out = 0;
        std::memcpy(&out, flag, 4);
        return out;
    }
    // Calls for a non-motor vehicle under a rule without an optimal time: they only count.
    void others(int n) {
        for (int i = 0; i < n; ++i) pick(999, T_NONMOTOR, 0, 0);
    }
    Ctx& ctx() { return *c_; }

    zvivs_select_pic_info_t info{};
    float quality = 50, yaw = 0;
    int16_t box[4] = {100, 100, 200, 200};
    uint32_t best = 0, incomplete = 0;

private:
    std::unique_ptr<Ctx> c_;
    std::vector<Track> tracks_;
    std::vector<SpNode> nodes_;
};

// A call without its context, its object or its mask is refused and leaves the mask alone.
TEST(Od_Select, aCallWithoutItsArgumentsIsRefused) {
    Selector s;
    zvivs_select_pic_info_t info{};
    int flag[2] = {1, 0};
    EXPECT_EQ(Bmd_selectPicture(nullptr, &info, nullptr, flag), -1);
    EXPECT_EQ(Bmd_selectPicture(&s.ctx(), nullptr, nullptr, flag), -1);
    EXPECT_EQ(Bmd_selectPicture(&s.ctx(), &info, nullptr, nullptr), -1);
    EXPECT_EQ(flag[0], 1);
}

TEST(Od_Select, facesBelowTheThresholdOrBeyondTheYawLimitAreNotSelected) {
    const struct {
        float quality, yaw;
        uint8_t filter;
        int8_t maxYaw;
        uint64_t mask;
    } cases[] = {
        {14.5f, 0, 0, 0, 0}, {15, 0, 0, 0, 1},   {15, 31, 1, 30, 0}, {15, -31, 1, 30, 0},
        {15, 30, 1, 30, 1},  {15, 80, 0, 30, 1}, {15, 80, 1, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << k.quality << " yaw " << k.yaw);
        Selector s;
        s.ctx().scene.faceFilter = k.filter, s.ctx().scene.maxYaw = k.maxYaw;
        s.quality = k.quality, s.yaw = k.yaw;
        EXPECT_EQ(s.pick(3, T_FACE), k.mask);
    }
}

// With an optimal time of 1 s at 2 fps an object goes out at its second improved picture, and
// only improved pictures count; once out, the plug-in stops selecting it.
TEST(Od_Select, anObjectGoesOutAfterOptimalTimeTimesFpsImprovedPictures) {
    Selector s(2);
    s.rule(RULE_HUMAN, 1, 1);
    EXPECT_EQ(s.pick(7, T_HUMAN, 0, 0), 1u);
    EXPECT_EQ(s.pick(7, T_HUMAN), 1u);
    EXPECT_EQ(s.pick(7, T_HUMAN), 13u);
    EXPECT_EQ(s.info.out_all_relate_obj, 0);
    EXPECT_EQ(s.pick(7, T_HUMAN), 8u);
    // Without an optimal time, or in another snap mode, the plug-in's mask stays.
    for (auto mode : {std::pair<uint8_t, uint16_t>{1, 0}, {4, 1}}) {
        Selector o(1);
        o.rule(RULE_HUMAN, mode.first, mode.second);
        EXPECT_EQ(o.pick(8, T_HUMAN, 0, 1, 2, 3), 3u);
    }
}

// The relation rules at two improved pictures per export: who waits for a relative seen but not
// out yet, who takes its seen relatives out with it, who goes out alone.
TEST(Od_Select, relationsDecideWhoWaitsAndWhoTakesTheOthersOut) {
    struct Step {
        uint32_t type, rel;
        uint64_t mask;
        int all;  // out_all_relate_obj after an export, -1 not checked
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"humanWaitsForItsFace",
         {{T_FACE, 0, 1, -1},
          {T_HUMAN, 0, 1, -1},
          {T_HUMAN, 0, 1, -1},
          {T_FACE, 0, 13, 1},
          {T_HUMAN, 0, 8, -1},
          {T_FACE, 0, 8, -1}}},
        {"nonMotorWaitsForItsFace",
         {{T_FACE, 2, 1, -1}, {T_NONMOTOR, 2, 1, -1}, {T_NONMOTOR, 2, 1, -1}, {T_FACE, 2, 13, 1}}},
        {"nonMotorWaitsForItsPlate",
         {{T_PLATE, 3, 1, -1},
          {T_NONMOTOR, 3, 1, -1},
          {T_NONMOTOR, 3, 1, -1},
          {T_PLATE, 3, 13, 1}}},
        {"nonMotorWithAFaceWaitsForAPlate",
         {{T_FACE, 2, 1, -1}, {T_NONMOTOR, 4, 1, -1}, {T_NONMOTOR, 4, 1, -1}}},
        {"vehicleWaitsForItsPlate",
         {{T_VEHICLE, 1, 1, -1}, {T_PLATE, 1, 1, -1}, {T_VEHICLE, 1, 1, -1}, {T_PLATE, 1, 13, 1}}},
        {"aloneGoesOutAlone", {{T_NONMOTOR, 4, 1, -1}, {T_NONMOTOR, 4, 13, 0}}},
        {"aFaceUnseenLeavesTheNonMotorAlone", {{T_NONMOTOR, 2, 1, -1}, {T_NONMOTOR, 2, 13, 0}}},
        {"aPlateOutAloneLeavesNoRelatives", {{T_PLATE, 3, 1, -1}, {T_PLATE, 3, 13, 0}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Selector s(2, "AU");
        s.rule(RULE_HUMAN, 1, 1), s.rule(RULE_VEHICLE, 1, 1), s.rule(RULE_NONMOTOR, 1, 1);
        int n = 0;
        for (const Step& st : k.steps) {
            SCOPED_TRACE(n++);
            EXPECT_EQ(s.pick(11, st.type, st.rel), st.mask);
            if (st.all >= 0) {
                EXPECT_EQ(s.info.out_all_relate_obj, st.all);
            }
        }
    }
}

// Outside Australia and the linked mode a vehicle without a plate goes out after 300 s of
// improved pictures and keeps being selected for its plate; the plate then goes out with it, or
// its end takes it out once the plate was seen.
TEST(Od_Select, vehicleModeWaitsForThePlate) {
    for (auto where : {std::pair<const char*, int64_t>{"AU", 0}, {"CN", 24}}) {
        SCOPED_TRACE(where.first);
        Selector s(1, where.first, where.second);
        s.rule(RULE_VEHICLE, 1, 2);
        EXPECT_EQ(s.pick(5, T_VEHICLE), 1u);
        EXPECT_EQ(s.pick(5, T_VEHICLE), 13u);
    }
    for (bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "vehicle ends" : "plate comes");
        Selector s(1, "CN");
        s.rule(RULE_VEHICLE, 1, 2);
        for (int i = 1; i < 300; ++i) ASSERT_EQ(s.pick(5, T_VEHICLE), 1u) << i;
        EXPECT_EQ(s.pick(5, T_VEHICLE), 5u);
        EXPECT_EQ(s.info.out_all_relate_obj, 0);
        EXPECT_EQ(s.pick(5, T_VEHICLE), 1u);  // still selected for its plate
        EXPECT_EQ(s.pick(5, T_PLATE, 1), 1u);
        if (ends) {
            EXPECT_EQ(s.pick(5, T_VEHICLE, 0, 1, 3), 13u);
        } else {
            EXPECT_EQ(s.pick(5, T_PLATE, 1), 13u);
            EXPECT_EQ(s.info.out_all_relate_obj, 1);
            EXPECT_EQ(s.pick(5, T_VEHICLE), 8u);  // no longer waiting
        }
    }
}

// Every 1001st call sweeps the nodes; a node idle for four sweeps goes, and its object starts
// again from nothing.
TEST(Od_Select, aNodeIdleForFourSweepsIsFreed) {
    for (auto k : {std::pair<int, uint64_t>{4000, 8}, {4001, 13}}) {
        SCOPED_TRACE(k.first);
        Selector s(1);
        s.rule(RULE_HUMAN, 1, 1);
        EXPECT_EQ(s.pick(7, T_HUMAN), 13u);
        EXPECT_EQ(s.pick(7, T_HUMAN), 8u);
        s.others(k.first);
        EXPECT_EQ(s.pick(7, T_HUMAN), k.second);
    }
}

// The tracking record of a vehicle: a best picture marks a select pending, an export counts,
// a stop clears the pending mark; at the vehicle's end the record goes unless a pending select
// or an export still waits for its output.
TEST(Od_Select, aVehiclesRecordGoesAtItsEndUnlessAnOutputIsDue) {
    const struct {
        const char* name;
        uint32_t best;
        uint64_t preset;
        uint8_t selMask, exportCnt;
        bool kept;
    } cases[] = {
        {"selectPending", 1, 1, 1, 0, true},
        {"notBest", 0, 1, 0, 0, false},
        {"exported", 1, 5, 0, 1, true},
        {"stopped", 1, 9, 8, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Selector s;
        s.best = k.best;
        EXPECT_EQ(s.pick(21, T_VEHICLE, 0, 0, 2, k.preset), k.preset);
        const Track* t = trackOf(&s.ctx(), 21, T_VEHICLE);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->selMask, k.selMask);
        EXPECT_EQ(t->exportCnt, k.exportCnt);
        EXPECT_EQ(t->len, 1);
        s.best = 0;
        s.pick(21, T_VEHICLE, 0, 0, 3, 1);
        EXPECT_EQ(trackOf(&s.ctx(), 21, T_VEHICLE) != nullptr, k.kept);
    }
    Selector s;
    s.pick(22, T_HUMAN);
    EXPECT_EQ(trackOf(&s.ctx(), 22, T_HUMAN), nullptr);  // only vehicles are tracked
}

// Under a vehicle rule that filters them an incomplete vehicle is never selected.
TEST(Od_Select, anIncompleteVehicleIsNotSelectedWhenTheRuleFiltersIt) {
    for (uint8_t filter : {0, 1}) {
        Selector s;
        s.rule(RULE_VEHICLE, 0, 0);
        s.ctx().rules[RULE_VEHICLE].integrity = filter;
        s.incomplete = 1;
        EXPECT_EQ(s.pick(4, T_VEHICLE), filter ? 0u : 1u);
        s.incomplete = 0;
        EXPECT_EQ(s.pick(4, T_VEHICLE), 1u);
    }
}

// The snap line in pixels and its crossing direction for each of the rule's directions.
TEST(Od_Select, theSnapLineIsScaledToTheFrameWithItsDirection) {
    const struct {
        uint8_t dir;
        int16_t v[2];
    } cases[] = {{0, {-179, 160}}, {1, {179, -160}}, {2, {0, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.dir));
        Selector s;
        s.rule(RULE_VEHICLE, 4, 0);
        BMDV2_CFG_RULE& r = s.ctx().rules[RULE_VEHICLE];
        const int16_t line[4] = {256, 0, 768, 1023};
        std::memcpy(r.line, line, sizeof line);
        r.direction = k.dir;
        s.ctx().gw = 320, s.ctx().gh = 180;
        crossLineParams(&s.ctx());
        EXPECT_EQ(s.ctx().moveThr, 5u);
        const int16_t px[4] = {80, 0, 240, 179};
        EXPECT_EQ(std::memcmp(s.ctx().line, px, sizeof px), 0);
        EXPECT_EQ(s.ctx().dirV[0], k.v[0]);
        EXPECT_EQ(s.ctx().dirV[1], k.v[1]);
    }
}

// On a vertical snap line at x 512: a vehicle is shot once its box touches the line after moving
// by the threshold (30) since its newest trace, in the rule's direction; never on its first call.
// Both corners must have moved: a box that only grew on its left has not.
TEST(Od_Select, aVehicleIsShotOnTheSnapLineWhenItMovedItsWay) {
    const struct {
        int16_t x1;
        uint8_t dir;
        uint64_t mask;
        int16_t x2 = 0;  // 0: x1 + 100
    } cases[] = {
        {480, 2, 12}, {512, 2, 12}, {513, 2, 0},      {420, 2, 0},
        {480, 1, 12}, {480, 0, 0},  {430, 2, 0, 512},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "x1 " << k.x1 << " direction " << int{k.dir});
        Selector s;
        s.rule(RULE_VEHICLE, 4, 0);
        BMDV2_CFG_RULE& r = s.ctx().rules[RULE_VEHICLE];
        const int16_t line[4] = {512, 0, 512, 1023};
        std::memcpy(r.line, line, sizeof line);
        r.direction = k.dir;
        crossLineParams(&s.ctx());
        const int16_t first[4] = {400, 100, 500, 200};
        std::memcpy(s.box, first, sizeof first);
        EXPECT_EQ(s.pick(30, T_VEHICLE), 0u);
        const int16_t x2 = k.x2 != 0 ? k.x2 : static_cast<int16_t>(k.x1 + 100);
        const int16_t next[4] = {k.x1, 100, x2, 200};
        std::memcpy(s.box, next, sizeof next);
        EXPECT_EQ(s.pick(30, T_VEHICLE), k.mask);
        const Track* t = trackOf(&s.ctx(), 30, T_VEHICLE);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->exportCnt, k.mask != 0 ? 1 : 0);
        // a box that did not move adds no trace
        EXPECT_EQ(t->len, k.x1 == 420 || k.x2 != 0 ? 1 : 2);
        if (k.mask != 0) {
            EXPECT_EQ(s.pick(30, T_VEHICLE), 0u);  // once only
        }
    }
}

// A snap line that ends inside the box touches it through the one edge it crosses, whichever
// that is; a line that ends short of the box does not.
TEST(Od_Select, aLineEndingInsideTheBoxTouchesItThroughItsOneEdge) {
    const struct {
        const char* edge;
        int16_t line[4];
        uint64_t mask;
    } cases[] = {
        {"left", {200, 150, 450, 150}, 12}, {"right", {700, 150, 450, 150}, 12},
        {"top", {450, 0, 450, 150}, 12},    {"bottom", {450, 400, 450, 150}, 12},
        {"short", {200, 150, 390, 150}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.edge);
        Selector s;
        s.rule(RULE_VEHICLE, 4, 0);
        BMDV2_CFG_RULE& r = s.ctx().rules[RULE_VEHICLE];
        std::memcpy(r.line, k.line, sizeof k.line);
        r.direction = 2;
        crossLineParams(&s.ctx());
        const int16_t first[4] = {300, 100, 400, 200}, next[4] = {400, 100, 500, 200};
        std::memcpy(s.box, first, sizeof first);
        EXPECT_EQ(s.pick(31, T_VEHICLE), 0u);
        std::memcpy(s.box, next, sizeof next);
        EXPECT_EQ(s.pick(31, T_VEHICLE), k.mask);
    }
}

// A selection output the DS gives back (one object with a kind-115 relation) counts as an output
// of the vehicle's record, in video mode only; the record of an ended vehicle then goes.
TEST(Od_Select, aSelectionOutputCountsForTheVehiclesRecordInVideoMode) {
    const struct {
        const char* name;
        uint8_t mode;
        int objects;
        uint32_t kind;
        bool freed;
    } cases[] = {
        {"video", 1, 1, 115, true},
        {"picture", 2, 1, 115, false},
        {"anotherRelation", 1, 1, 116, false},
        {"twoObjects", 1, 2, 115, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Selector s;
        s.ctx().dsMode = k.mode;
        s.best = 1;
        s.pick(40, T_VEHICLE);  // a select pending
        s.best = 0;
        s.pick(40, T_VEHICLE, 0, 0, 3);  // its end: kept for the output due
        ASSERT_NE(trackOf(&s.ctx(), 40, T_VEHICLE), nullptr);
        Blk b{};
        b.taskId = 3;  // a task whose DS results lead nowhere else
        ImgRec ir{};
        ir.blk = &b;
        ir.img.priv = &ir;
        uint8_t rel[64] = {};
        auto* a = reinterpret_cast<zvivs_obj_attr_t*>(rel);
        a->byte_size = sizeof rel, a->attrType = k.kind;
        zvivs_pub_obj_info_t o[2] = {};
        for (auto& x : o) {
            x.byte_size = sizeof x, x.id = 40, x.type = T_VEHICLE, x.attr_num = 1;
            x.attr_data[0] = a;
        }
        zvivs_vds_result_t r{};
        r.image = &ir.img, r.obj_nr = k.objects, r.obj_ptr = o;
        Bmd_dsResultCallback(&s.ctx(), reinterpret_cast<ZVIVS_RESULT_S*>(&r));
        EXPECT_EQ(s.ctx().dsDone.load(), 1u);
        EXPECT_EQ(trackOf(&s.ctx(), 40, T_VEHICLE) == nullptr, k.freed);
    }
}

}  // namespace

namespace {

// A box relation of the DS gives a base entry of its kind with its box, unless either of its two
// skip flags is 1.
TEST(Od_Track, aBoxIsLeftOutByEitherOfItsSkipFlags) {
    const struct {
        uint32_t kind, bytes, rect, skipA, skipB, type;
    } kinds[] = {
        {49, ZVBMD_FACEBOX_BYTES, ZVBMD_FACEBOX_RECT, ZVBMD_FACEBOX_SKIP_A, ZVBMD_FACEBOX_SKIP_B,
         T_FACE},
        {59, ZVBMD_TRACK_BYTES, ZVBMD_TRACK_RECT, 28, 36, T_HUMAN},
        {58, ZVBMD_TRACK_BYTES, ZVBMD_TRACK_RECT, 28, 40, T_VEHICLE},
        {61, ZVBMD_TRACK_BYTES, ZVBMD_TRACK_RECT, 28, 40, T_NONMOTOR},
        {68, ZVBMD_PTRACK_BYTES, ZVBMD_PTRACK_RECT, 24, 32, T_PLATE},
    };
    for (const auto& k : kinds) {
        for (int skip = 0; skip < 3; ++skip) {  // none, the first flag, the second flag
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " skip " << skip);
            std::vector<uint8_t> attr(k.bytes, 0);
            const uint32_t head[2] = {k.bytes, k.kind}, one = 1;
            const int16_t box[4] = {10, 20, 30, 40};
            std::memcpy(attr.data(), head, sizeof head);
            std::memcpy(attr.data() + k.rect, box, sizeof box);
            if (skip != 0) std::memcpy(attr.data() + (skip == 1 ? k.skipA : k.skipB), &one, 4);
            zvivs_pub_obj_info_t o{};
            o.id = 5, o.type = T_VEHICLE, o.attr_num = 1;
            o.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(attr.data());
            zvivs_vds_result_t r{};
            r.obj_nr = 1, r.obj_ptr = &o;
            std::vector<Entry> out(kEntries);
            const uint32_t n = baseEntries(&r, out.data());
            ASSERT_EQ(n, skip == 0 ? 1u : 0u);
            if (n == 1) {
                EXPECT_EQ(out[0].id, 5u);
                EXPECT_EQ(out[0].type, k.type);
                EXPECT_EQ(std::memcmp(out[0].box, box, sizeof box), 0);
            }
        }
    }
}

// A vehicle's direction from its two traces, newest minus oldest: mostly sideways gives 3 (left)
// or 4 (right), mostly up or down 1 (up) or 2 (down); fewer than two traces give 0.
TEST(Od_Select, aVehiclesDirectionFollowsItsTwoTraces) {
    const struct {
        int16_t oldest[4], newest[4];
        uint8_t len, want;
    } cases[] = {
        {{100, 100, 200, 200}, {50, 110, 150, 210}, 2, 3},   // left
        {{100, 100, 200, 200}, {150, 110, 250, 210}, 2, 4},  // right
        {{100, 100, 200, 200}, {110, 40, 210, 140}, 2, 1},   // up
        {{100, 100, 200, 200}, {90, 160, 190, 260}, 2, 2},   // down
        {{100, 100, 200, 200}, {150, 110, 250, 210}, 1, 0},  // one trace only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.want));
        Track t{};
        t.idx = 0;  // the slot written next holds the oldest trace
        t.len = c.len;
        std::memcpy(t.trace[0], c.oldest, sizeof c.oldest);
        std::memcpy(t.trace[1], c.newest, sizeof c.newest);
        EXPECT_EQ(vehicleDirection(&t), c.want);
    }
}

// The life check's sweep of the tracking records, on its own thread as in the workflow: a track
// seen since the last sweep is kept (its seen flag cleared for the next sweep); one unseen for
// more than 599 sweeps is freed.
TEST(Od_Track, theLifeCheckKeepsSeenTracksAndFreesLongUnseenOnes) {
    Selector s;
    Ctx& c = s.ctx();
    std::vector<Pending> snaps(kSnapObjs);
    c.snaps = snaps.data();
    OSA_mutexCreate(0, &c.snapMutex);
    c.tracks[0] = Track{}, c.tracks[0].inUse = 1, c.tracks[0].id = 1, c.tracks[0].seen = 1;
    c.tracks[0].unseen = 7;
    c.tracks[1] = Track{}, c.tracks[1].inUse = 1, c.tracks[1].id = 2, c.tracks[1].unseen = 600;
    c.lifeRun = 1, c.lifeExited = 0;
    std::thread sweep([&c] { Bmd_lifeCheckProcess(&c); });
    auto track = [&c](int i) {
        OSA_mutexLock(c.recMutex);
        const Track t = c.tracks[i];
        OSA_mutexUnlock(c.recMutex);
        return t;
    };
    bool swept = false;
    for (int i = 0; i < 1000 && !swept; ++i) {
        swept = track(0).seen == 0 && track(1).inUse == 0;
        if (!swept) OSA_msleep(10);
    }
    const Track kept = track(0);
    c.lifeRun = 0;
    for (int i = 0; i < 1000 && !c.lifeExited; ++i) OSA_msleep(5);
    const bool exited = c.lifeExited != 0;
    sweep.join();
    OSA_mutexDelete(c.snapMutex);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(swept);
    EXPECT_EQ(kept.inUse, 1);
    EXPECT_EQ(kept.id, 1u);
}

// Which two objects make a pair, either way round: a human or a non-motor vehicle with a face, a
// vehicle with a plate; nothing else (the ganged shot's related object and the attribute stage's
// pairing both go by it).
TEST(Od_Pairs, onlyAFaceWithAHumanOrNonMotorAndAPlateWithAVehicle) {
    const uint32_t types[] = {T_HUMAN, T_VEHICLE, T_PLATE, T_FACE, T_NONMOTOR, 0};
    const uint32_t pairs[][2] = {{T_HUMAN, T_FACE}, {T_NONMOTOR, T_FACE}, {T_VEHICLE, T_PLATE}};
    for (uint32_t a : types)
        for (uint32_t b : types) {
            bool want = false;
            for (const auto& p : pairs)
                want |= (p[0] == a && p[1] == b) || (p[0] == b && p[1] == a);
            EXPECT_EQ(relatedTypes(a, b), want) << a << " with " << b;
        }
}

// ---- the DS's filters ------------------------------------------------------------------------
// What a DS stand-in took from DS_updateFilterParam: the lists copied while the command lasts
// (they are the caller's), and the answer each command gets.
struct FilterSeen {
    int regionCalls = 0, sizeCalls = 0;
    uint32_t regionCamera = 0, sizeCamera = 0;
    BMDV2_DETECT_REGION detect{};
    WKFL_BMD_REGIONS masks{};
    std::vector<WKFL_BMD_SIZE_ENTRY> sizes;
    int regionAnswer = 0, sizeAnswer = 0;
};
FilterSeen* g_seen = nullptr;

int seeFilter(ALG_VDS_SERVICE*, void* cmd) {
    const auto* head = static_cast<const zvivs_vds_algorithm_t*>(cmd);
    if (head->type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER) {
        const auto* r = static_cast<const WKFL_REGION_FILTER*>(cmd);
        g_seen->regionCalls++;
        std::memcpy(&g_seen->detect, r->regions, sizeof g_seen->detect);
        std::memcpy(&g_seen->masks, r->masks, sizeof g_seen->masks);
        std::memcpy(&g_seen->regionCamera, r->more, 4);
        return g_seen->regionAnswer;
    }
    const auto* z = static_cast<const WKFL_BMD_SIZE_FILTER*>(cmd);
    g_seen->sizeCalls++;
    const auto* e = static_cast<const WKFL_BMD_SIZE_ENTRY*>(z->entries);
    g_seen->sizes.assign(e, e + z->count);
    g_seen->sizeCamera = z->camera;
    return g_seen->sizeAnswer;
}

// A context with only what the filters read: the module's regions, the rules, the scene's face
// filter and the frame size, and a DS on channel 3 that keeps what it is given.
class Filters {
public:
    Filters() : c_(new Ctx()) {
        c_->f.magic = kMagic;
        ds_.chnIndex = 3;
        ds_.OpUpdateAlgorithmInfo = seeFilter;
        c_->ds = &ds_;
        c_->gw = 640, c_->gh = 360;
        g_seen = &seen;
    }
    ~Filters() { g_seen = nullptr; }
    void rule(uint32_t which, int32_t minW, int32_t maxW, int32_t minH, int32_t maxH) {
        BMDV2_CFG_RULE& r = c_->rules[which];
        r.enable = 1, r.minW = minW, r.maxW = maxW, r.minH = minH, r.maxH = maxH;
    }
    Ctx& ctx() { return *c_; }
    FilterSeen seen;

private:
    std::unique_ptr<Ctx> c_;
    ALG_VDS_SERVICE ds_{};
};

// The detection region and every mask region, each with its own points, reach the DS; counts
// beyond 30 points or 10 masks are cut to them.
TEST(Od_Filters, theDetectionRegionAndEveryMaskRegionReachTheDs) {
    Filters f;
    BMDV2_CFG_MODULE& m = f.ctx().module;
    m.pointNum = 4;
    const int16_t det[4][2] = {{10, 20}, {900, 20}, {900, 800}, {10, 800}};
    std::memcpy(m.points, det, sizeof det);
    m.maskNum = 2;
    for (int j = 0; j < 2; ++j) {
        m.masks[j].pointNum = 3;
        for (int k = 0; k < 3; ++k)
            m.masks[j].points[k][0] = static_cast<int16_t>(100 * j + k + 1),
            m.masks[j].points[k][1] = static_cast<int16_t>(100 * j + k + 50);
    }
    ASSERT_EQ(DS_updateFilterParam(&f.ctx()), 0);
    ASSERT_EQ(f.seen.regionCalls, 1);
    EXPECT_EQ(f.seen.regionCamera, 3u);
    EXPECT_EQ(f.seen.detect.count, 1u);
    EXPECT_EQ(f.seen.detect.region.pointNum, 4u);
    EXPECT_EQ(std::memcmp(f.seen.detect.region.points, det, sizeof det), 0);
    ASSERT_EQ(f.seen.masks.count, 2u);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(f.seen.masks.regions[j].pointNum, 3u);
        EXPECT_EQ(std::memcmp(f.seen.masks.regions[j].points, m.masks[j].points, 3 * 4), 0);
    }
    EXPECT_EQ(f.seen.sizeCalls, 0);  // no rule, no face filter: no size filter

    m.pointNum = 31, m.maskNum = 11;
    for (auto& mask : m.masks) mask.pointNum = 40;
    ASSERT_EQ(DS_updateFilterParam(&f.ctx()), 0);
    EXPECT_EQ(f.seen.detect.region.pointNum, 30u);
    ASSERT_EQ(f.seen.masks.count, 10u);
    EXPECT_EQ(f.seen.masks.regions[0].pointNum, 30u);
    EXPECT_EQ(f.seen.masks.regions[9].pointNum, 30u);
}

// One size entry per enabled rule in the order human, vehicle, non-motor, then the face entry
// of the scene's face filter scaled to the frame; a refused command makes the step fail, and a
// refused region filter still lets the size filter go.
TEST(Od_Filters, sizeEntriesFollowTheRulesAndTheFaceFilterAndRefusalsFail) {
    Filters f;
    f.rule(RULE_NONMOTOR, 5, 600, 6, 700);
    f.rule(RULE_HUMAN, 1, 100, 2, 200);
    f.ctx().scene.faceFilter = 1, f.ctx().scene.minFaceSize = 40;
    ASSERT_EQ(DS_updateFilterParam(&f.ctx()), 0);
    ASSERT_EQ(f.seen.sizeCalls, 1);
    EXPECT_EQ(f.seen.sizeCamera, 3u);
    ASSERT_EQ(f.seen.sizes.size(), 3u);
    const uint32_t want[3][5] = {{1, 1, 100, 2, 200},
                                 {17, 5, 600, 6, 700},
                                 {6, 40 * 1024 / 640, 1023, 40 * 1024 / 360, 1023}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const WKFL_BMD_SIZE_ENTRY& e = f.seen.sizes[static_cast<size_t>(i)];
        const uint32_t got[5] = {e.type, e.minW, e.maxW, e.minH, e.maxH};
        EXPECT_EQ(std::memcmp(got, want[i], sizeof got), 0)
            << got[0] << " " << got[1] << " " << got[2] << " " << got[3] << " " << got[4];
    }
    f.rule(RULE_VEHICLE, 7, 800, 8, 900);
    ASSERT_EQ(DS_updateFilterParam(&f.ctx()), 0);
    ASSERT_EQ(f.seen.sizes.size(), 4u);
    EXPECT_EQ(f.seen.sizes[1].type, 2u);
    EXPECT_EQ(f.seen.sizes[3].type, 6u);

    f.seen.regionAnswer = -5;
    EXPECT_EQ(DS_updateFilterParam(&f.ctx()), -1);
    EXPECT_EQ(f.seen.sizeCalls, 3);
    f.seen.regionAnswer = 0, f.seen.sizeAnswer = -5;
    EXPECT_EQ(DS_updateFilterParam(&f.ctx()), -1);
}

}  // namespace
