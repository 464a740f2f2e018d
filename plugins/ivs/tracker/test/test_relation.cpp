// Target relations through the flat interface: a face and its body, a vehicle and its plate, one
// merge record and one output entry per target.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace mottest {
namespace {

// Drives a whole tracker with made-up detections and checks how the parts of one target are
// joined, numbered, kept and ended in the output. Each test passes one set of detections per frame
// to process() and reads the result through entries(), which flattens the output slots into ids
// and types. To end a target, a test sends empty frames until entries() comes back empty. Two
// tests also read the log: they raise its level and collect its lines in celllog::text, then put
// output and level back, since both are set by global calls and not per tracker.
struct Entry {
    int major_id = -1, major_type = -1;
    std::vector<std::pair<int, int>> minors;  // id, type
};

// A null output gives an empty list. A slot without a major object is kept with its major fields
// at -1, so a minor seen alone still counts as an entry.
std::vector<Entry> entries(const mot_output_t* out) {
    std::vector<Entry> e;
    if (!out) return e;
    for (int i = 0; i < out->obj_trk_num; ++i) {
        const mot_output_slot_t& s = out->obj_trk[i];
        Entry x;
        if (s.major_obj) {
            // The marker takes a slot like a target does. Skipping it keeps the entry counts right
            // and lets an output that holds only the marker count as empty.
            if (s.major_obj->obj_id >= 200000000) continue;  // the closing marker
            x.major_id = s.major_obj->obj_id;
            x.major_type = s.major_obj->type;
        }
        for (int k = 0; k < s.sec_obj_num; ++k)
            x.minors.push_back({s.sec_objs[k].obj_id, s.sec_objs[k].type});
        e.push_back(x);
    }
    return e;
}

Tracker::Options relationOptions() {
    Tracker::Options o;
    o.fuse = true;
    o.relation = true;
    return o;
}

TEST(MotRelation, faceAndBodyBecomeOneTargetOnceConfirmed) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok()) << t.createResult();
    int firstFrame = -1;
    Entry last;
    for (int f = 0; f < 12; ++f) {
        const float x = 600.0f + 3.0f * f;
        std::vector<Det> d;
        // Body and face carry the same number before their types, and the face lies inside the
        // body's box and moves with it.
        d.push_back({{x, 300, x + 120, 620}, 0.9f, 1, 1, 0});
        d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, 1, 6, 0});
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        const auto e = entries(out);
        ASSERT_LE(e.size(), 1u) << "frame " << f;
        if (!e.empty() && firstFrame < 0) firstFrame = f;
        if (!e.empty()) last = e[0];
    }
    // Nothing goes out before a part is confirmed (three matched frames by default).
    EXPECT_GE(firstFrame, 2);
    // f counts from 0, so the third matched frame is f = 2; the upper limit leaves two frames of
    // slack.
    EXPECT_LE(firstFrame, 4);
    EXPECT_EQ(1, last.major_type);
    EXPECT_GT(last.major_id, 0);
    ASSERT_EQ(1u, last.minors.size());
    EXPECT_EQ(6, last.minors[0].second);
    // Both objects carry one id, so only the type tells the parts of a target apart.
    EXPECT_EQ(last.major_id, last.minors[0].first);
}

// The motion cells of a person's body are laid out once the body is confirmed, under the record's
// merge id, and the frame's detection is counted at once.
namespace celllog {
std::string text;
// Formatting works on a copy of the list, so the caller's own list is not consumed. Text beyond
// 1023 characters per call is cut, and output piles up until a test clears it.
int write(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    text += buf;
    return 0;
}
}  // namespace celllog

TEST(MotRelation, motionCellsAreLaidOutUnderTheMergeId) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok()) << t.createResult();
    const int32_t level = alg_log_get_level("mot");
    alg_log_set_level("mot", 5);
    celllog::text.clear();
    alg_log_writer_t hook{&celllog::write, nullptr};
    alg_log_set_output(&hook);
    for (int f = 0; f < 8; ++f) {
        const float x = 600.0f + 3.0f * f;
        std::vector<Det> d;
        d.push_back({{x, 300, x + 120, 620}, 0.9f, 1, 1, 0});
        d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, 1, 6, 0});
        mot_output_t* out = nullptr;
        // EXPECT rather than ASSERT: a fatal failure would return before the log output and level
        // are put back.
        EXPECT_EQ(0, t.process(d, &out));
    }
    alg_log_set_output(nullptr);
    alg_log_set_level("mot", level);
    std::smatch laid, counted;
    // The match results hold iterators into this string, so it must not change before the last
    // check.
    const std::string& log = celllog::text;
    ASSERT_TRUE(std::regex_search(log, laid, std::regex("merge_id: (\\d+) rect:\\[")))
        << log.substr(0, 2000);
    ASSERT_TRUE(std::regex_search(
        log, counted,
        std::regex("merge_id:(\\d+), 4 frame, cell_cnt: \\[(\\d+) (\\d+) (\\d+)\\]")));
    EXPECT_GT(std::stoi(laid[1].str()), 0);
    EXPECT_EQ(laid[1].str(), counted[1].str());
    // The three counts must add up to one detection: 1 0 0 passes, while 0 0 0 and 1 1 0 fail.
    EXPECT_EQ(
        1, std::stoi(counted[2].str()) + std::stoi(counted[3].str()) + std::stoi(counted[4].str()));
}

TEST(MotRelation, twoPeopleKeepTwoIdentities) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok());
    std::vector<Entry> e;
    for (int f = 0; f < 10; ++f) {
        std::vector<Det> d;
        for (int p = 0; p < 2; ++p) {
            // The bodies start at columns 300 and 1000, each 120 wide, so 580 columns stay free
            // between them and neither face touches the other body.
            const float x = 300.0f + 700.0f * p + 2.0f * f;
            d.push_back({{x, 300, x + 120, 620}, 0.9f, p + 1, 1, 0});
            d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, p + 1, 6, 0});
        }
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        e = entries(out);
    }
    ASSERT_EQ(2u, e.size());
    EXPECT_NE(e[0].major_id, e[1].major_id);
    for (const Entry& x : e) {
        ASSERT_EQ(1u, x.minors.size());
        EXPECT_EQ(x.major_id, x.minors[0].first);
    }
}

TEST(MotRelation, vehicleAndItsPlateShareOneEntry) {
    Tracker::Options o = relationOptions();
    o.extra_json = "\"Wayof_Merge_CMVProcess\": 2";
    Tracker t(o);
    ASSERT_TRUE(t.ok());
    std::vector<Entry> e;
    for (int f = 0; f < 8; ++f) {
        const float y = 300.0f + 4.0f * f;
        std::vector<Det> d;
        d.push_back({{700, y, 1000, y + 260}, 0.9f, 1, 2, 0});
        // The plate stays inside the vehicle's box while both move down 4 rows a frame.
        d.push_back({{810, y + 200, 890, y + 225}, 0.9f, 1, 13, 0});
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
        e = entries(out);
    }
    ASSERT_EQ(1u, e.size());
    EXPECT_EQ(2, e[0].major_type);
    ASSERT_EQ(1u, e[0].minors.size());
    EXPECT_EQ(13, e[0].minors[0].second);
    EXPECT_EQ(e[0].major_id, e[0].minors[0].first);
}

// A body that vanishes ends its target: the entry reports the deleted state once, then goes.
TEST(MotRelation, aVanishedTargetLeavesTheOutput) {
    Tracker t(relationOptions());
    ASSERT_TRUE(t.ok());
    for (int f = 0; f < 8; ++f) {
        std::vector<Det> d{{{600, 300, 720, 620}, 0.9f, 1, 1, 0}};
        mot_output_t* out = nullptr;
        ASSERT_EQ(0, t.process(d, &out));
    }
    int frames = 0;
    mot_output_t* out = nullptr;
    do {
        ASSERT_EQ(0, t.process({}, &out));
        // The limit turns an entry that never leaves into a failure instead of an endless loop.
        ASSERT_LT(++frames, 60);
    } while (!entries(out).empty());
}

// A deleted target in kind (1, 7) carries in its last motion entry whether it moved out of its
// cells: a person who stood still ends with 0, one who walked away with 1. Only a face that left
// its cells is logged with its judgement.
TEST(MotRelation, aDeletedTargetSaysWhetherItMoved) {
    const struct {
        float step;
        int moved;
    } cases[] = {{0.0f, 0}, {12.0f, 1}};
    // Over 30 frames the walking person moves 12 * 29 = 348 columns, almost three body widths; the
    // still one keeps the same box.
    for (const auto& c : cases) {
        Tracker t(relationOptions());
        ASSERT_TRUE(t.ok());
        const int32_t level = alg_log_get_level("mot");
        alg_log_set_level("mot", 5);
        celllog::text.clear();
        alg_log_writer_t hook{&celllog::write, nullptr};
        alg_log_set_output(&hook);
        for (int f = 0; f < 30; ++f) {
            const float x = 400.0f + c.step * f;
            std::vector<Det> d;
            d.push_back({{x, 300, x + 120, 620}, 0.9f, 1, 1, 0});
            d.push_back({{x + 40, 310, x + 80, 360}, 0.9f, 1, 6, 0});
            mot_output_t* out = nullptr;
            ASSERT_EQ(0, t.process(d, &out));
        }
        // If no deleted entry turns up, last stays -1 and matches neither expected value.
        int last = -1, frames = 0;
        mot_output_t* out = nullptr;
        do {
            ASSERT_EQ(0, t.process({}, &out));
            ASSERT_LT(++frames, 80);
            // The slots are read directly because Entry keeps neither state nor motion history.
            for (int i = 0; out && i < out->obj_trk_num; ++i) {
                const mot_output_obj_t* o = out->obj_trk[i].major_obj;
                if (o && o->state == 4 && o->trk_len > 0) last = o->motion[o->trk_len - 1];
            }
        } while (!entries(out).empty());
        alg_log_set_output(nullptr);
        alg_log_set_level("mot", level);
        EXPECT_EQ(c.moved, last) << c.step;
        const std::string& log = celllog::text;
        EXPECT_NE(std::string::npos, log.find("[major] merge_id:")) << c.step;
        EXPECT_EQ(c.moved == 1,
                  log.find("[RelMergeOut][DataStruct] Merge_id:") != std::string::npos)
            << c.step;
    }
}

}  // namespace
}  // namespace mottest
