// Parts of motion detection on their own: the mask operations and labelling, the track builder's
// states and association, and the console command with its process-wide state.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/motion/src/md_inner.h"
#include "plugins/ivs/motion/test/motion_test_util.h"

namespace kvmotion::test {
namespace {

struct Mask {
    int w, h;
    std::vector<uint8_t> px;
    Mask(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    void rect(int x0, int y0, int x1, int y1, uint8_t v = 255) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) at(x, y) = v;
    }
};

TEST(MdMask, DilationsClearTheBorder) {
    Mask src(8, 8), dst(8, 8);
    src.at(1, 1) = 255;
    std::fill(dst.px.begin(), dst.px.end(), 0xAA);  // whatever the destination held goes
    EXPECT_EQ(mask_dilate_3x3(src.px.data(), 8, dst.px.data(), 8, 8, 8), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = (x == 1 || x == 2) && (y == 1 || y == 2);
            EXPECT_EQ(dst.at(x, y), on ? 255 : 0) << x << "," << y;
        }
    Mask col(8, 8);
    std::fill(col.px.begin(), col.px.end(), 0xAA);
    src.at(1, 1) = 0;
    src.at(4, 4) = 7;
    EXPECT_EQ(mask_dilate_3x1(src.px.data(), 8, col.px.data(), 8, 8, 8), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(col.at(x, y), (x == 4 && y >= 3 && y <= 5) ? 255 : 0) << x << "," << y;
}

TEST(MdMask, UShapeJoinsWithTheSmallerRoot) {
    Mask m(10, 6);
    m.rect(1, 0, 1, 4);  // left arm: provisional label 1
    m.rect(6, 0, 6, 4);  // right arm: provisional label 2
    m.rect(1, 4, 6, 4);  // the bottom joins them
    m.at(8, 1) = 255;    // a separate dot: label 3 provisionally, 2 finally
    const int n = mask_label(m.px.data(), 10, 6);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m.at(1, 0), 1);
    EXPECT_EQ(m.at(6, 0), 1);
    EXPECT_EQ(m.at(3, 4), 1);
    EXPECT_EQ(m.at(8, 1), 2);
    Mask empty(4, 4);
    EXPECT_EQ(mask_label(empty.px.data(), 4, 4), 0);
}

TEST(MdMask, ManyRegionsShareTheLastLabel) {
    Mask m(64, 40);
    for (int i = 0; i < 300; ++i) m.at((i % 32) * 2, (i / 32) * 2) = 255;
    const int n = mask_label(m.px.data(), 64, 40);
    EXPECT_EQ(n, 255);
    EXPECT_EQ(m.at(0, 0), 1);
    EXPECT_EQ(m.at(22, 18), 255);  // region 300
    EXPECT_EQ(m.at(58, 14), 254);  // region 254
    EXPECT_EQ(m.at(60, 14), 255);  // region 255 and on
}

// A U shape whose right arm starts the shared label 255: where the arms meet the bottom row takes
// the smaller label, 254, and keeps it to its end. A later region restarts 255 as its own root, so
// the right arm keeps 255 while the bottom row stays 254.
TEST(MdMask, JoinWithTheSharedLabelKeepsTheSmaller) {
    Mask m(64, 40);
    for (int i = 0; i < 253; ++i) m.at((i % 32) * 2, (i / 32) * 2) = 255;
    m.rect(10, 20, 10, 23);  // left arm: provisional label 254
    m.rect(20, 20, 20, 23);  // right arm: provisional label 255
    m.rect(10, 24, 30, 24);  // the bottom joins them and runs on past the right arm
    m.at(5, 30) = 255;       // a later region: 255 again, its own root
    EXPECT_EQ(mask_label(m.px.data(), 64, 40), 255);
    EXPECT_EQ(m.at(10, 20), 254);
    EXPECT_EQ(m.at(20, 24), 254);
    EXPECT_EQ(m.at(30, 24), 254);
    EXPECT_EQ(m.at(20, 20), 255);
    EXPECT_EQ(m.at(5, 30), 255);
}

// The regions from the 255th on share label 255, so its pixels lie apart: the pixel count alone
// decides a box whose area is wide enough, 4 pixels invalid and 5 valid.
TEST(MdMask, SharedLabelNeedsFivePixels) {
    for (int extra : {4, 5}) {
        Mask m(64, 40);
        for (int i = 0; i < 254; ++i) m.at((i % 32) * 2, (i / 32) * 2) = 255;
        for (int k = 0; k < extra; ++k) m.at(4 * k, 30 + 2 * (k % 2)) = 255;
        int32_t n = mask_label(m.px.data(), 64, 40);
        ASSERT_EQ(n, 255);
        md_mask_box_t boxes[kMdMaxBoxes];
        EXPECT_EQ(mask_label_boxes(m.px.data(), 64, 40, boxes, &n), 1);
        // The single pixels of labels 1 ... 254 all have box area 0.
        ASSERT_EQ(n, extra == 5 ? 1 : 0) << extra;
        if (n == 1) {
            EXPECT_EQ(boxes[0].label, 255);
            EXPECT_EQ(boxes[0].count, 5u);
            EXPECT_EQ(boxes[0].max_x, 16);
            EXPECT_EQ(boxes[0].max_y, 32);
        }
    }
}

TEST(MdMask, BoxFilter) {
    struct Case {
        int x0, y0, x1, y1;
        bool valid;
    } cases[] = {{2, 2, 3, 3, false},  {2, 2, 13, 2, false}, {2, 2, 5, 5, false},
                 {2, 2, 6, 6, true},   {2, 2, 8, 3, false},  {2, 2, 13, 3, true},
                 {2, 2, 12, 3, false}, {2, 2, 4, 7, false}};  // box area 10 exactly
    for (const Case& c : cases) {
        Mask m(20, 10);
        m.rect(c.x0, c.y0, c.x1, c.y1);
        int32_t n = mask_label(m.px.data(), 20, 10);
        md_mask_box_t boxes[kMdMaxBoxes];
        EXPECT_EQ(mask_label_boxes(m.px.data(), 20, 10, boxes, &n), 1);
        EXPECT_EQ(n, c.valid ? 1 : 0) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
        if (c.valid) {
            EXPECT_EQ(boxes[0].min_x, c.x0);
            EXPECT_EQ(boxes[0].max_y, c.y1);
            // The record carries its bounds and label a second time.
            EXPECT_EQ(boxes[0].min_x2, c.x0);
            EXPECT_EQ(boxes[0].min_y2, c.y0);
            EXPECT_EQ(boxes[0].max_x2, c.x1);
            EXPECT_EQ(boxes[0].max_y2, c.y1);
            EXPECT_EQ(boxes[0].label2, 1);
            EXPECT_EQ(boxes[0].count, static_cast<uint32_t>((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1)));
        }
    }
}

// The track builder over a result record of its own.
class Tracks {
public:
    Tracks() : m_block(static_cast<size_t>(kMdTrackReserve) + 64) {
        uint8_t* cursor = m_block.data();
        EXPECT_EQ(zvivs_md_track_create(&m_handle, &cursor), 0);
        EXPECT_LE(cursor - m_block.data(), kMdTrackReserve);
        std::memset(&m_result, 0, sizeof m_result);
        m_result.max_rect_num = 300;
        m_result.md_det = m_det.data();
        m_result.md_track = m_trk.data();
        m_ctrl = {320, 240, nullptr};
    }
    int frame(std::initializer_list<zvivs_md_rect_t> rects) {
        int n = 0;
        for (const auto& r : rects) m_det[n++] = r;
        m_result.md_det_num = n;
        return zvivs_md_track_process(m_handle, &m_result, &m_ctrl);
    }
    int reported() const { return m_result.md_track_num; }
    zvivs_md_rect_t track(int i) const { return m_trk[i]; }
    md_track_handle_t* handle() { return m_handle; }
    zvivs_bg_process_result_t* result() { return &m_result; }

private:
    std::vector<uint8_t> m_block;
    md_track_handle_t* m_handle = nullptr;
    std::array<zvivs_md_rect_t, 300> m_det{}, m_trk{};
    zvivs_bg_process_result_t m_result{};
    md_track_control_t m_ctrl{};
};

TEST(MdTrack, ReportedFromTheFifthHitAndKeptThroughShortGaps) {
    Tracks t;
    const zvivs_md_rect_t r{100, 100, 140, 140};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(t.frame({r}), 0);
        EXPECT_EQ(t.reported(), 0) << i;
    }
    ASSERT_EQ(t.frame({r}), 0);
    EXPECT_EQ(t.reported(), 1);
    // Missing frames: state 4 keeps it reported until the fifth miss in a row.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(t.frame({}), 0);
        EXPECT_EQ(t.reported(), 1) << "miss " << i;
    }
    ASSERT_EQ(t.frame({}), 0);
    EXPECT_EQ(t.reported(), 0);
    // The track is gone: the same rectangle starts over.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(t.frame({r}), 0);
    EXPECT_EQ(t.reported(), 0);
}

TEST(MdTrack, AreaRatioAndCompetition) {
    Tracks t;
    const zvivs_md_rect_t small{100, 100, 110, 110};  // area 100
    const zvivs_md_rect_t big{100, 100, 120, 120};    // area 400: 4 x, never matches
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.frame({i % 2 ? big : small}), 0);
    EXPECT_EQ(t.reported(), 0);
    // Growing to 4 x at once: the big box starts a track of its own, four hits after five frames.
    Tracks g;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(g.frame({i ? big : small}), 0);
    EXPECT_EQ(g.reported(), 0);
    ASSERT_EQ(g.frame({big}), 0);
    EXPECT_EQ(g.reported(), 1);
    // Shrinking to 90 of 400 at once (below a quarter) is not a match either.
    Tracks k;
    const zvivs_md_rect_t shrunk{100, 100, 109, 110};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(k.frame({i ? shrunk : big}), 0);
    EXPECT_EQ(k.reported(), 0);
    // Nor is shrinking to exactly a quarter.
    Tracks q;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(q.frame({i ? small : big}), 0);
    EXPECT_EQ(q.reported(), 0);

    // Two established tracks, then one rectangle that both overlap: the closer one keeps it.
    Tracks u;
    const zvivs_md_rect_t a{0, 0, 40, 40}, b{20, 0, 60, 40};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(u.frame({a, b}), 0);
    ASSERT_EQ(u.reported(), 2);
    const zvivs_md_rect_t c{4, 0, 44, 40};
    ASSERT_EQ(u.frame({c}), 0);
    ASSERT_EQ(u.reported(), 2);
    EXPECT_EQ(u.track(0).x0, 4);   // a took c
    EXPECT_EQ(u.track(1).x0, 20);  // b kept its last rectangle, missing this frame
    // A rectangle both overlap alike stays with the first track: the second takes it over only
    // with a higher score.
    Tracks e;
    for (int i = 0; i < 6; ++i) ASSERT_EQ(e.frame({a, b}), 0);
    const zvivs_md_rect_t middle{10, 0, 50, 40};
    ASSERT_EQ(e.frame({middle}), 0);
    ASSERT_EQ(e.reported(), 2);
    EXPECT_EQ(e.track(0).x0, 10);
    EXPECT_EQ(e.track(1).x0, 20);
}

// A rectangle continues a track from an overlap score of 150 on: two 1000 x 1 boxes shifted by
// 744 score 256 * 1024 / 1744 = 150, shifted by 745 they score 149 and every frame starts anew;
// a 10 x 10 and an 8 x 11 box sharing 3 x 8 score 24 * 1024 / 164 = 149.85, so 149.
TEST(MdTrack, ContinuationNeedsAScoreOf150) {
    struct Case {
        zvivs_md_rect_t a, b;
        int reported;
    } cases[] = {
        {{0, 0, 1000, 1}, {744, 0, 1744, 1}, 1},
        {{0, 0, 1000, 1}, {745, 0, 1745, 1}, 0},
        {{0, 0, 10, 10}, {7, 2, 15, 13}, 0},
    };
    for (const Case& c : cases) {
        Tracks t;
        for (int i = 0; i < 5; ++i) ASSERT_EQ(t.frame({i % 2 ? c.b : c.a}), 0);
        EXPECT_EQ(t.reported(), c.reported) << c.b.x0 << "," << c.b.y0;
    }
}

TEST(MdTrack, SingleSightingEndsAfterTwoFrames) {
    Tracks t;
    ASSERT_EQ(t.frame({{10, 10, 50, 50}}), 0);
    ASSERT_EQ(t.frame({}), 0);
    ASSERT_EQ(t.frame({}), 0);
    // Age 3 without a second match: the next sighting is a new track, reported only after five.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(t.frame({{10, 10, 50, 50}}), 0);
    EXPECT_EQ(t.reported(), 0);
    ASSERT_EQ(t.frame({{10, 10, 50, 50}}), 0);
    EXPECT_EQ(t.reported(), 1);
    // One miss at age 2 does not end it: seen again, its fifth hit comes four frames later.
    Tracks once;
    ASSERT_EQ(once.frame({{10, 10, 50, 50}}), 0);
    ASSERT_EQ(once.frame({}), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(once.frame({{10, 10, 50, 50}}), 0);
    EXPECT_EQ(once.reported(), 1);
}

// Two sightings are not yet three: a miss at age 3 still ends the track, and the next three
// sightings make a new one that is not reported.
TEST(MdTrack, TwoSightingsThenAMissEndTheTrack) {
    Tracks t;
    const zvivs_md_rect_t r{10, 10, 50, 50};
    ASSERT_EQ(t.frame({r}), 0);
    ASSERT_EQ(t.frame({r}), 0);
    ASSERT_EQ(t.frame({}), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(t.frame({r}), 0);
    EXPECT_EQ(t.reported(), 0);
}

// Three sightings are enough to outlast a miss: the track waits, and two more sightings make the
// fifth hit that reports it.
TEST(MdTrack, ThreeSightingsOutlastAMiss) {
    Tracks t;
    const zvivs_md_rect_t r{10, 10, 50, 50};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(t.frame({r}), 0);
    ASSERT_EQ(t.frame({}), 0);
    ASSERT_EQ(t.frame({r}), 0);
    EXPECT_EQ(t.reported(), 0);
    ASSERT_EQ(t.frame({r}), 0);
    EXPECT_EQ(t.reported(), 1);
}

// A sighting ends a run of misses: four misses, one hit and four more keep it reported.
TEST(MdTrack, ASightingStartsTheMissesAnew) {
    Tracks t;
    const zvivs_md_rect_t r{100, 100, 140, 140};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.frame({r}), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(t.frame({}), 0);
    ASSERT_EQ(t.frame({r}), 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(t.frame({}), 0);
        EXPECT_EQ(t.reported(), 1) << "miss " << i;
    }
}

// The report stops at the room the result gives; the first tracks are the ones reported.
TEST(MdTrack, ReportStopsAtTheResultsRoom) {
    Tracks t;
    const zvivs_md_rect_t a{0, 0, 40, 40}, b{200, 0, 240, 40};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(t.frame({a, b}), 0);
    ASSERT_EQ(t.reported(), 2);
    t.result()->max_rect_num = 1;
    ASSERT_EQ(t.frame({a, b}), 0);
    EXPECT_EQ(t.reported(), 1);
    EXPECT_EQ(t.track(0).x0, 0);
    t.result()->max_rect_num = 300;
}

// An ended track leaves the list and the others move up in their order: only the survivor is
// reported, once.
TEST(MdTrack, EndedTrackLeavesTheOthersInOrder) {
    Tracks t;
    const zvivs_md_rect_t a{0, 0, 40, 40}, b{200, 0, 240, 40};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(t.frame({a, b}), 0);
    ASSERT_EQ(t.reported(), 2);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(t.frame({b}), 0);
    ASSERT_EQ(t.reported(), 2) << "a is missing for fewer than five frames";
    ASSERT_EQ(t.frame({b}), 0);
    ASSERT_EQ(t.reported(), 1);
    EXPECT_EQ(t.track(0).x0, 200);
    ASSERT_EQ(t.frame({b}), 0);
    EXPECT_EQ(t.reported(), 1);
}

// The builder holds 300 tracks: 300 separate rectangles seen five times are all reported.
TEST(MdTrack, ThreeHundredTracksAreKept) {
    Tracks t;
    md_track_control_t ctrl{320, 240, nullptr};
    zvivs_bg_process_result_t* r = t.result();
    for (int i = 0; i < 300; ++i) {
        const auto x = static_cast<int16_t>(16 * (i % 20)), y = static_cast<int16_t>(16 * (i / 20));
        r->md_det[i] = {x, y, static_cast<int16_t>(x + 10), static_cast<int16_t>(y + 10)};
    }
    r->md_det_num = 300;
    for (int f = 0; f < 5; ++f) ASSERT_EQ(zvivs_md_track_process(t.handle(), r, &ctrl), 0);
    EXPECT_EQ(t.reported(), 300);
    // Full: a rectangle of its own in place of the first makes no track while the first track
    // is missing; after its fifth miss 299 are left.
    r->md_det[0] = {300, 220, 310, 230};
    for (int f = 0; f < 5; ++f) ASSERT_EQ(zvivs_md_track_process(t.handle(), r, &ctrl), 0);
    EXPECT_EQ(t.reported(), 299);
}

TEST(MdTrack, MissingArgumentsAndTooManyRectangles) {
    Tracks t;
    md_track_control_t ctrl{320, 240, nullptr};
    EXPECT_EQ(zvivs_md_track_process(nullptr, t.result(), &ctrl), -15);
    EXPECT_EQ(zvivs_md_track_process(t.handle(), nullptr, &ctrl), -15);
    EXPECT_EQ(zvivs_md_track_process(t.handle(), t.result(), nullptr), -15);
    md_track_handle_t* made = nullptr;
    uint8_t* none = nullptr;
    EXPECT_EQ(zvivs_md_track_create(&made, &none), -15);
    EXPECT_EQ(zvivs_md_track_create(&made, nullptr), -15);
    EXPECT_EQ(made, nullptr);
    // A result claiming more rectangles than the arrays hold is cut to 300.
    t.result()->md_det_num = 5000;
    EXPECT_EQ(zvivs_md_track_process(t.handle(), t.result(), &ctrl), 0);
    zvivs_md_rect_t* keep = t.result()->md_track;
    t.result()->md_track = nullptr;
    t.result()->md_track_num = 7;
    EXPECT_EQ(zvivs_md_track_process(t.handle(), t.result(), &ctrl), -15);
    EXPECT_EQ(t.result()->md_track_num, 0) << "the count is cleared before the array is checked";
    t.result()->md_track = keep;
}

// A negative rectangle count, or counted rectangles without their array, is a frame without
// motion: whatever the array's first entry holds starts no track.
TEST(MdTrack, ANegativeCountOrNoArrayMakesNoTracks) {
    Tracks t;
    md_track_control_t ctrl{320, 240, nullptr};
    zvivs_bg_process_result_t* r = t.result();
    r->md_det[0] = {100, 100, 140, 140};
    r->md_det_num = -1;
    for (int f = 0; f < 6; ++f) ASSERT_EQ(zvivs_md_track_process(t.handle(), r, &ctrl), 0);
    EXPECT_EQ(t.reported(), 0);
    zvivs_md_rect_t* det = r->md_det;
    r->md_det = nullptr;
    r->md_det_num = 1;
    for (int f = 0; f < 6; ++f) ASSERT_EQ(zvivs_md_track_process(t.handle(), r, &ctrl), 0);
    EXPECT_EQ(t.reported(), 0);
    r->md_det = det;
}

// ---- console --------------------------------------------------------------------------------
class MdConsole : public testing::Test {
protected:
    void SetUp() override {
        resetMdDebugState();
        zvivs_alg_debugcmd_reg_t reg{0, &registerWithSdk};
        ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg), 0);
    }
    void TearDown() override {
        ZVIVS_SDK_DebugCmdUnReg("MD");
        resetMdDebugState();
    }
    static int run(std::vector<std::string> words) { return runConsole(std::move(words)); }
    ScopedLogLevel m_level{"MD", alg_log_get_level("MD")};
};

TEST_F(MdConsole, CommandTable) {
    struct Case {
        std::vector<std::string> words;
        int rc;
    } cases[] = {
        {{"MD"}, -2},
        {{"MD", "help"}, 0},
        {{"MD", "help", "1"}, -2},
        {{"MD", "loglevel"}, -2},
        {{"MD", "loglevel", "7"}, -2},
        {{"MD", "loglevel", "-1"}, -2},
        {{"MD", "loglevel", "0"}, 0},
        {{"MD", "loglevel", "6"}, 0},
        {{"MD", "loglevel", "3x"}, -2},
        {{"MD", "loglevel", "99999999999999"}, -2},
        {{"MD", "version", "0"}, 0},
        {{"MD", "version", "1"}, 0},
        {{"MD", "rebuild", "0"}, 0},
        {{"MD", "build_cmd", "1"}, 0},
        {{"MD", "nothing", "1"}, -2},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int rc = run(c.words);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc) << testing::PrintToString(c.words);
        if (c.words.size() == 3 && c.words[2] == "0" && c.rc == 0) {
            EXPECT_EQ(out.find("version:"), std::string::npos);
        }
    }
    EXPECT_EQ(alg_log_get_level("MD"), 6);
    EXPECT_EQ(g_md_debug.rebuild_flag.load(), 0);
}

TEST_F(MdConsole, SwitchesAndTheirProcessWideState) {
    ASSERT_EQ(run({"MD", "time", "1"}), 0);
    EXPECT_EQ(g_md_debug.time_switch.load(), 1);
    EXPECT_EQ(g_md_debug.md_cmd_en.load(), 1);
    ASSERT_EQ(run({"MD", "time", "0"}), 0);
    EXPECT_EQ(g_md_debug.time_switch.load(), 0);
    EXPECT_EQ(g_md_debug.md_cmd_en.load(), 1);
    ASSERT_EQ(run({"MD", "cmd_en", "0"}), 0);
    EXPECT_EQ(g_md_debug.md_cmd_en.load(), 0);
    ASSERT_EQ(run({"MD", "profile", "2"}), 0);
    EXPECT_EQ(g_md_debug.md_profile.load(), 2);
    ASSERT_EQ(run({"MD", "rebuild", "1"}), 0);
    EXPECT_EQ(g_md_debug.rebuild_flag.load(), 1);
    EXPECT_TRUE(md_take_console_rebuild());
    EXPECT_FALSE(md_take_console_rebuild());
}

// The console's rebuild reaches the method at the next processed frame: the model starts anew.
TEST_F(MdConsole, RebuildRestartsTheModelAtTheNextFrame) {
    MdRunner md;
    Frame f(160, 120, 60);
    ASSERT_NO_FATAL_FAILURE(startViBePlusWithOneSquare(md, f));
    ASSERT_GT(md.out().md_det_num, 0);
    ASSERT_EQ(run({"MD", "rebuild", "1"}), 0);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().md_det_num, 0);
    for (uint8_t v : md.fg()) ASSERT_EQ(v, 0);
}

TEST_F(MdConsole, ModelPrintsOnceForTheNextHandle) {
    MdRunner a, b;
    ASSERT_EQ(a.create(ZVIVS_MD_ALG_VIBE), 0);
    ASSERT_EQ(b.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 64), 0);
    ASSERT_EQ(run({"MD", "model", "1"}), 0);
    Frame f(320, 240);
    testing::internal::CaptureStdout();
    ASSERT_EQ(a.process(f), 0);
    ASSERT_EQ(b.process(f), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("alg:vibe, width:192, height:144"), std::string::npos) << out;
    EXPECT_EQ(out.find("frame_diff"), std::string::npos) << out;
}

TEST_F(MdConsole, DumpWritesCountedFramesUnderTheRoot) {
    NestedCameraRoot root;
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_FRAME_DIFF, 64, 48), 0);
    ASSERT_EQ(run({"MD", "dump", "3"}), 0);
    Frame f(320, 240);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(md.process(f), 0);
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(root.path()) / "tmp/balg_md";
    for (const char* n : {"64_48_0003_input.yuv", "64_48_0002_fg.yuv", "64_48_0001_fg.yuv"})
        EXPECT_TRUE(fs::exists(dir / n)) << n;
    EXPECT_FALSE(fs::exists(dir / "64_48_0000_fg.yuv"));
    EXPECT_EQ(g_md_debug.dump_flag.load(), 0);
    // A dump of 0 frames writes nothing.
    fs::remove_all(dir);
    ASSERT_EQ(run({"MD", "dump", "0"}), 0);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_FALSE(fs::exists(dir / "64_48_0000_input.yuv"));
}

// The GMM2 method's create refuses a missing control record, create record or cursor.
TEST(MdMethods, Gmm2CreateRefusesMissingRecords) {
    zvivs_alg_motion_dect_prm_t prm{};
    md_bg_control_t with_prm{}, without_prm{};
    with_prm.prm = &prm;
    std::array<uint8_t, 64> block{};
    uint8_t* cursor = block.data();
    uint8_t* no_space = nullptr;
    const struct {
        md_bg_control_t* control;
        uint8_t** cursor;
    } cases[] = {
        {nullptr, &cursor}, {&without_prm, &cursor}, {&with_prm, nullptr}, {&with_prm, &no_space}};
    for (const auto& c : cases) {
        LogCapture log;
        void* handle = nullptr;
        EXPECT_EQ(libive_function_ptr.alocate_memory_to_ivs_by_ivs(&handle, c.cursor, c.control),
                  -2)
            << (&c - cases);
        EXPECT_TRUE(log.has("[MD-create_ive] The input prm or space is NULL, please check it in "))
            << log.text();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(cursor, block.data());
    }
}

// The block share of the sample models and of the frame difference, added up from a running count
// that is not on a 32-byte boundary: every piece starts on a boundary, the handle record taking
// one 32-byte piece. The pictures' areas and ViBe+'s column tables are multiples of 32 bytes here.
TEST(MdMethods, MemoryNeedOfTheCpuMethods) {
    auto fold = [](int64_t start, std::initializer_list<int64_t> pieces) {
        int64_t s = start;
        for (int64_t p : pieces) s = ((s + 31) & ~int64_t{31}) + p;
        return s;
    };
    const struct { int32_t w, h; } shapes[] = {{96, 96}, {128, 100}, {192, 144}};
    for (const auto& sh : shapes) {
        SCOPED_TRACE(testing::Message() << sh.w << "x" << sh.h);
        md_bg_control_t ctrl{};
        ctrl.bg_width = sh.w;
        ctrl.bg_height = sh.h;
        const int64_t A = static_cast<int64_t>(sh.w) * sh.h, start = 5;
        const int64_t table = (2 * std::max(sh.w, sh.h) + 1) * 4;
        const int64_t vibe = fold(32, {8 * A, 9216, 96 + 2 * A, 18 * A, table, table, table});
        const int64_t arrays = 20 * A + 3 * A + 3 * 4 * A + A + 4 * A + 2 * A + 3 * 4 * A +
                               4 * 4 * sh.w + 20 * A + A + 1024;
        const int64_t vibeplus = fold(0, {384, 8 * A, 416, 9216, arrays});
        const int64_t diff = fold(0, {128, A, 2 * A}) + 1024;
        const struct {
            const md_function_ptr* table;
            int64_t want;
        } methods[] = {{&vibe_function_ptr, fold(start, {vibe})},
                       {&vibeplus_function_ptr, fold(start, {vibeplus})},
                       {&frame_diff_function_ptr, fold(start, {diff})}};
        for (const auto& m : methods) {
            int64_t size = start;
            void* unused = nullptr;
            ASSERT_EQ(m.table->calc_memory_by_alg(&unused, &size, &ctrl), 0);
            EXPECT_EQ(size, m.want) << (&m - methods);
        }
    }
}

// Each method refuses a frame without its handle or records with its own line and -2.
TEST(MdMethods, MissingRecordsAreRefusedWithTheMethodsLine) {
    struct Case {
        const md_function_ptr* table;
        const char* line;
    };
    const Case cases[] = {
        {&vibe_function_ptr,
         "[MD-VIBE] Input pic or handle or output_result is NULL, please check it or try to use "
         "other alg type, in "},
        {&vibeplus_function_ptr,
         "[MD-VBPLUS] Input pic or handle or output_result is NULL, please check it or try to use "
         "other alg type in "},
        {&libive_function_ptr,
         "[MD-IVE] Input pic or handle or output_result is NULL, please check it or try to use "
         "other alg type in "},
    };
    md_bg_control_t control{};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.table->bg_process_by_alg(nullptr, nullptr, nullptr, &control), -2) << c.line;
        EXPECT_TRUE(log.has(c.line)) << log.text();
    }
}

// ViBe and ViBe+ refuse an MD picture without pixels and do nothing (the frame difference: below).
TEST(MdMethods, PictureWithoutPixelsIsRefused) {
    for (const md_function_ptr* table : {&vibe_function_ptr, &vibeplus_function_ptr}) {
        md_bg_control_t control{};
        control.bg_width = 96;
        control.bg_height = 96;
        int64_t size = 0;
        void* unused = nullptr;
        ASSERT_EQ(table->calc_memory_by_alg(&unused, &size, &control), 0);
        std::vector<uint8_t> block(static_cast<size_t>(size) + 32);
        uint8_t* cursor = block.data();
        void* handle = nullptr;
        ASSERT_EQ(table->alocate_memory_to_ivs_by_ivs(&handle, &cursor, &control), 0);
        zvivs_pic_t pic{};
        pic.image_info.width = pic.image_info.height = pic.image_info.stride = 96;
        md_bg_input_t input{&pic};
        zvivs_pic_v2_t fg{}, bg{};
        std::vector<zvivs_md_rect_t> rects(8);
        zvivs_bg_process_result_t result{};
        result.max_rect_num = 4;
        result.md_det = rects.data();
        result.md_track = rects.data() + 4;
        result.fg_pic = &fg;
        result.bg_pic = &bg;
        control.rebuild_flag = 1;
        EXPECT_EQ(table->bg_process_by_alg(handle, &input, &result, &control), -2);
        EXPECT_EQ(control.rebuild_flag, 1) << "nothing is done";
    }
}

// The frame difference on its own: a picture without pixels is refused; a frame clears a raised
// rebuild flag, gives no rectangles and points the result's foreground at its own plane.
TEST(MdMethods, FrameDifferenceFrameOnItsOwn) {
    md_bg_control_t control{};
    control.bg_width = 32;
    control.bg_height = 16;
    int64_t size = 0;
    void* unused = nullptr;
    ASSERT_EQ(frame_diff_function_ptr.calc_memory_by_alg(&unused, &size, &control), 0);
    std::vector<uint8_t> block(static_cast<size_t>(size) + 32);
    uint8_t* cursor = block.data();
    void* handle = nullptr;
    ASSERT_EQ(frame_diff_function_ptr.alocate_memory_to_ivs_by_ivs(&handle, &cursor, &control), 0);
    Mask pixels(32, 16);
    zvivs_pic_t pic{};
    pic.image_info.width = 32;
    pic.image_info.height = 16;
    pic.image_info.stride = 32;
    md_bg_input_t input{&pic};
    zvivs_pic_v2_t fg{};
    zvivs_md_rect_t rects[2]{};
    zvivs_bg_process_result_t result{};
    result.max_rect_num = 2;
    result.md_det = rects;
    result.md_track = rects + 1;
    result.fg_pic = &fg;
    EXPECT_EQ(frame_diff_function_ptr.bg_process_by_alg(handle, &input, &result, &control), -2);
    pic.buffer_addr1.addr1 = pixels.px.data();
    control.rebuild_flag = 1;
    result.md_det_num = 5;
    result.md_track_num = 6;
    ASSERT_EQ(frame_diff_function_ptr.bg_process_by_alg(handle, &input, &result, &control), 0);
    EXPECT_EQ(control.rebuild_flag, 0);
    EXPECT_EQ(result.md_det_num, 0);
    EXPECT_EQ(result.md_track_num, 0);
    EXPECT_GE(static_cast<uint8_t*>(fg.buffer_addr1.addr1), block.data());
    EXPECT_LT(static_cast<uint8_t*>(fg.buffer_addr1.addr1), block.data() + block.size());
    EXPECT_EQ(frame_diff_function_ptr.release_memory_by_alg(handle), 0);
}

}  // namespace
}  // namespace kvmotion::test
