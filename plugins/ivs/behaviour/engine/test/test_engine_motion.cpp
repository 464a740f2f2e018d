// Motion grades: the statistics method for vehicles, the trajectory method for everything else,
// the progress count and the jitter filter.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

// A trajectory queue of base records whose box centres follow xs (oldest first), along x or, when
// `alongY`, along y; the entries at the `unseen` indices have an empty box, as for a frame the
// tracker did not see the object.
struct Trajectory {
    std::vector<balg_base_info_t> slots;
    loop_queue_t q{};
    explicit Trajectory(const std::vector<int>& xs, const std::vector<size_t>& unseen = {},
                        bool alongY = false)
        : slots(xs.size() + 1) {
        q.stride = sizeof(balg_base_info_t);
        q.length = static_cast<int32_t>(slots.size());
        q.buffer = reinterpret_cast<uint8_t*>(slots.data());
        for (size_t i = 0; i < xs.size(); ++i) {
            balg_base_info_t b{};
            const int x = xs[i];
            const bool seen = std::find(unseen.begin(), unseen.end(), i) == unseen.end();
            if (seen && !alongY)
                b.rect = {{static_cast<int16_t>(x - 10), 100}, {static_cast<int16_t>(x + 10), 140}};
            if (seen && alongY)
                b.rect = {{480, static_cast<int16_t>(x - 20)}, {520, static_cast<int16_t>(x + 20)}};
            loop_queue_push(&q, &b);
        }
    }
};

std::vector<int> steady(int n, int from, int step) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i * step);
    return v;
}

balg_geometry_pack_t pack(float gx, float gy, float lx, float ly) {
    balg_geometry_pack_t p{};
    p.global_geometry_stat.center_x_var = gx;
    p.global_geometry_stat.center_y_var = gy;
    p.local_geometry_stat.center_x_var = lx;
    p.local_geometry_stat.center_y_var = ly;
    return p;
}

}  // namespace

TEST(BalgMotion, statisticsGradesOfVehicles) {
    int32_t s = 0;
    const balg_geometry_pack_t none{};
    ASSERT_EQ(0, hyper_get_geometry_motion(&none, &none, &s, 5));
    EXPECT_EQ(1, s);
    const balg_geometry_pack_t shaky = pack(60, 10, 10, 10);
    ASSERT_EQ(0, hyper_get_geometry_motion(&shaky, &none, &s, 5));
    EXPECT_EQ(2, s);
    const balg_geometry_pack_t globalMoves = pack(800, 10, 10, 10);
    const balg_geometry_pack_t before = pack(900, 10, 10, 10);
    ASSERT_EQ(0, hyper_get_geometry_motion(&globalMoves, &before, &s, 5));
    EXPECT_EQ(3, s);  // the global spread did not grow
    ASSERT_EQ(0, hyper_get_geometry_motion(&globalMoves, &none, &s, 5));
    EXPECT_EQ(5, s);  // velocities at 0 never give 4
    const balg_geometry_pack_t localMoves = pack(10, 10, 800, 10);
    ASSERT_EQ(0, hyper_get_geometry_motion(&localMoves, &none, &s, 5));
    EXPECT_EQ(6, s);
    const balg_geometry_pack_t both = pack(800, 10, 800, 10);
    ASSERT_EQ(0, hyper_get_geometry_motion(&both, &none, &s, 5));
    EXPECT_EQ(7, s);
    balg_geometry_pack_t jittery = both;
    jittery.local_geometry_stat.velocity_x_var = 2500;
    ASSERT_EQ(0, hyper_get_geometry_motion(&jittery, &none, &s, 5));
    EXPECT_EQ(4, s);
    // A velocity spread above 2000 is jitter on its own, even against a large mean velocity.
    balg_geometry_pack_t fast = both;
    fast.local_geometry_stat.velocity_x_mean = 100;
    fast.local_geometry_stat.velocity_x_var = 2000;
    ASSERT_EQ(0, hyper_get_geometry_motion(&fast, &none, &s, 5));
    EXPECT_EQ(7, s);
    fast.local_geometry_stat.velocity_x_var = 2001;
    ASSERT_EQ(0, hyper_get_geometry_motion(&fast, &none, &s, 5));
    EXPECT_EQ(4, s);
    // sensitivity 9 lowers the bound to 60: the global window no longer counts as still
    ASSERT_EQ(0, hyper_get_geometry_motion(&shaky, &none, &s, 9));
    EXPECT_EQ(5, s);
}

// The bounds of the statistics grading, each at its edge.
TEST(BalgMotion, statisticsGradesAtTheirBounds) {
    const balg_geometry_pack_t none{};
    struct Case {
        const char* what;
        balg_geometry_pack_t cur, pre;
        float side;             // width and height means of both windows
        float vx_mean, vx_var;  // of the local window
        int32_t sensity, grade;
    } cases[] = {
        {"a centre spread of 50 is no shake", pack(50, 10, 10, 10), none, 0, 0, 0, 5, 1},
        {"just above 50 is", pack(50.5f, 10, 10, 10), none, 0, 0, 0, 5, 2},
        {"a global spread as large as before has not grown", pack(800, 10, 10, 10),
         pack(800, 10, 10, 10), 0, 0, 0, 5, 3},
        {"an area of 900 takes the bound of 170", pack(100, 10, 10, 10), none, 30, 0, 0, 7, 2},
        {"a velocity spread just above 20 is jitter", pack(800, 10, 800, 10), none, 0, 0, 20.5f, 5,
         4},
        // 25 is above 30 times the mean but not 300 times: only the flag can give 4
        {"the jitter flag alone", pack(800, 10, 800, 10), none, 0, 0.5f, 25, 5, 4},
        {"a centre spread above 2500 clears the flag", pack(2550, 10, 800, 10), none, 0, 0.5f, 25,
         5, 7},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (balg_geometry_stat_t* g : {&c.cur.global_geometry_stat, &c.cur.local_geometry_stat}) {
            g->width_mean = c.side;
            g->height_mean = c.side;
        }
        c.cur.local_geometry_stat.velocity_x_mean = c.vx_mean;
        c.cur.local_geometry_stat.velocity_x_var = c.vx_var;
        int32_t s = 0;
        ASSERT_EQ(0, hyper_get_geometry_motion(&c.cur, &c.pre, &s, c.sensity));
        EXPECT_EQ(c.grade, s);
    }
}

// Each window against its own bound, the bounds by area at sensitivity 7 and 8, the growth test
// on both axes and the jitter rules of either axis.
TEST(BalgMotion, statisticsBoundsOfEachWindow) {
    struct Stat {
        float w = 0, h = 0, cx = 0, cy = 0, vxm = 0, vxv = 0, vym = 0, vyv = 0;
    };
    struct Case {
        const char* what;
        Stat g, l;
        float px, py;  // the previous global centre spreads
        int32_t sensity, grade;
    } cases[] = {
        {"area 1200: bound 280", {30, 40, 279, 10}, {0, 0, 10, 10}, 0, 0, 7, 2},
        {"area 1500: bound 390", {30, 50, 389, 10}, {0, 0, 10, 10}, 0, 0, 7, 2},
        {"area 1800: bound 500", {30, 60, 499, 10}, {0, 0, 10, 10}, 0, 0, 7, 2},
        {"500 is not below 500", {30, 60, 500, 10}, {0, 0, 10, 10}, 0, 0, 7, 5},
        {"8 bounds by area as 7", {20, 40, 100, 10}, {0, 0, 10, 10}, 0, 0, 8, 5},
        {"the same spread at 5", {20, 40, 100, 10}, {0, 0, 10, 10}, 0, 0, 5, 2},
        {"local by its own area", {0, 0, 10, 10}, {30, 60, 400, 10}, 0, 0, 7, 1},
        {"grown along y only", {0, 0, 800, 700}, {0, 0, 10, 10}, 900, 600, 5, 5},
        {"y jitter: the flag", {0, 0, 800, 10}, {0, 0, 800, 10, 0, 0, 0.5f, 25}, 0, 0, 5, 4},
        {"large x jitter, no flag", {0, 0, 2550, 10}, {0, 0, 800, 10, 0, 25}, 0, 0, 5, 4},
        {"large y jitter, no flag", {0, 0, 2550, 10}, {0, 0, 800, 10, 0, 0, 0, 25}, 0, 0, 5, 4},
        {"local 2550 clears the flag", {0, 0, 800, 10}, {0, 0, 2550, 10, 0.5f, 25}, 0, 0, 5, 7},
        {"30 times the mean is not above", {0, 0, 800, 10}, {0, 0, 800, 10, 1, 30}, 0, 0, 5, 7},
        {"y 2000, large mean", {0, 0, 800, 10}, {0, 0, 800, 10, 0, 0, 100, 2000}, 0, 0, 5, 7},
        {"y 2001: jitter", {0, 0, 800, 10}, {0, 0, 800, 10, 0, 0, 100, 2001}, 0, 0, 5, 4},
        {"10 bounds at 60 as 9", {0, 0, 100, 10}, {0, 0, 10, 10}, 0, 0, 10, 5},
        {"a y shake above 50", {0, 0, 10, 60}, {0, 0, 10, 10}, 0, 0, 5, 2},
        {"a local x spread of 500 is not still", {0, 0, 10, 10}, {0, 0, 500, 10}, 0, 0, 5, 6},
        {"a local y spread of 500 is not still", {0, 0, 10, 10}, {0, 0, 10, 500}, 0, 0, 5, 6},
    };
    const auto fill = [](const Stat& v, balg_geometry_stat_t* g) {
        g->width_mean = v.w;
        g->height_mean = v.h;
        g->center_x_var = v.cx;
        g->center_y_var = v.cy;
        g->velocity_x_mean = v.vxm;
        g->velocity_x_var = v.vxv;
        g->velocity_y_mean = v.vym;
        g->velocity_y_var = v.vyv;
    };
    for (const Case& c : cases) {
        balg_geometry_pack_t cur{}, pre{};
        fill(c.g, &cur.global_geometry_stat);
        fill(c.l, &cur.local_geometry_stat);
        pre.global_geometry_stat.center_x_var = c.px;
        pre.global_geometry_stat.center_y_var = c.py;
        int32_t s = 0;
        ASSERT_EQ(0, hyper_get_geometry_motion(&cur, &pre, &s, c.sensity)) << c.what;
        EXPECT_EQ(c.grade, s) << c.what;
    }
}

TEST(BalgMotion, progressCount) {
    const std::vector<int32_t> up = {4, 4, 4, 4, 4, 4, 4};
    EXPECT_EQ(7, balg_motion_progress_count(up.data(), 7));
    const std::vector<int32_t> alternating = {3, -3, 3, -3, 3, -3, 3, -3};
    EXPECT_EQ(1, balg_motion_progress_count(alternating.data(), 8));
    EXPECT_EQ(0, balg_motion_progress_count(up.data(), 0));
    const std::vector<int32_t> pause = {5, 0, 0, 5};
    EXPECT_EQ(2, balg_motion_progress_count(pause.data(), 4));
    // After a turn, progress counts again from the turn once the pending steps point forward.
    struct Case {
        std::vector<int32_t> v;
        int32_t count;
    } cases[] = {{{5, -1, 5, 5}, 3},
                 {{5, -3, 1, 5}, 2},
                 {{4, 4, 4, -20}, 1},
                 // pending steps that only cancel the turn are no progress yet
                 {{5, -3, 3}, 1},
                 {{3, 4, 4, -2, 2, 5}, 4},
                 // a turn back below an earlier count lowers the counts before it
                 {{3, -2, 3, -2, 0, 0, -4, 4}, 1},
                 // progress after a turn counts from the last turn
                 {{0, 5, 2, 3, 5, 3, -2, 4}, 6},
                 // a turn goes back to where the steps behind it sum against it
                 {{-1, -5, -3, -3, 5, -3}, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.count, balg_motion_progress_count(c.v.data(), static_cast<int32_t>(c.v.size())))
            << testing::PrintToString(c.v);
}

TEST(BalgMotion, jitterFilterCutsABalancedSeries) {
    std::vector<int32_t> v;
    for (int i = 0; i < 30; ++i)
        v.push_back(i % 6 == 0 ? (i % 12 == 0 ? 20 : -20) : (i % 2 ? 1 : -1));
    int32_t n = static_cast<int32_t>(v.size());
    EXPECT_EQ(1, balg_motion_trajectory_filter(v.data(), &n, 3, 10));
    EXPECT_EQ(1, n);
    std::vector<int32_t> oneWay(30, 5);
    n = 30;
    EXPECT_EQ(0, balg_motion_trajectory_filter(oneWay.data(), &n, 3, 10));
    EXPECT_EQ(30, n);
    // Balanced means fewer than three times as many steps one way as the other.
    std::vector<int32_t> eightToThree = {20, 1, 1, 1, 1, 1, 1, 1, -1, -1, -20};
    n = 11;
    EXPECT_EQ(1, balg_motion_trajectory_filter(eightToThree.data(), &n, 3, 10));
    EXPECT_EQ(1, n);
    std::vector<int32_t> nineToThree = {20, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -20};
    n = 12;
    EXPECT_EQ(0, balg_motion_trajectory_filter(nineToThree.data(), &n, 3, 10));
    EXPECT_EQ(12, n);
    // Only the series' own values count: the word behind it would make the middle mean 19.
    std::vector<int32_t> abnormalOnly;
    for (int i = 0; i < 30; ++i) abnormalOnly.push_back(i % 2 ? -20 : 20);
    abnormalOnly.push_back(19);
    n = 30;
    EXPECT_EQ(1, balg_motion_trajectory_filter(abnormalOnly.data(), &n, 3, 10));
    EXPECT_EQ(1, n);
}

// The filter looks at a series only when its steps between the mean turns stay below the idle
// bound: a middle mean of exactly that bound leaves the series alone.
TEST(BalgMotion, jitterFilterNeedsAMiddleMeanBelowTheIdleBound) {
    struct Case {
        std::vector<int32_t> v;
        int32_t idle, flag, length;
    } cases[] = {
        {{30, 3, 3, -30, -30}, 3, 0, 5},  // middle mean 3
        {{30, 3, 3, -30, -30}, 4, 1, 1},
        // six steps one way, one the other: zeros are neither, the series is not balanced
        {{20, 1, 1, 1, 1, 1, -20, 0, 0, 0}, 3, 0, 10},
        // a step as large as the abnormal bound is not abnormal: nothing to cut
        {{10, -1, 1, -1, 1, -10, 1, -1}, 3, 0, 8},
        // the means of each side are their own sums over their own counts
        {{-3, -3, -20, 3, 3}, 3, 0, 5},
        {{2, -3, -4, 4, 20}, 3, 1, 1},
    };
    for (Case& c : cases) {
        int32_t n = static_cast<int32_t>(c.v.size());
        EXPECT_EQ(c.flag, balg_motion_trajectory_filter(c.v.data(), &n, c.idle, 10)) << c.idle;
        EXPECT_EQ(c.length, n) << c.idle;
    }
}

// The cut by the largest gap between abnormal steps: 12 or less leaves one step, more keeps the
// steps inside the gap, moved to the front.
TEST(BalgMotion, jitterFilterKeepsTheLargestGap) {
    struct Case {
        std::vector<int> abnormal;  // positions of the +-20 steps, signs alternating
        int32_t length;
        int32_t first;  // the position whose value comes first after the cut
    } cases[] = {{{0, 12, 24}, 1, 0},
                 {{0, 13, 26}, 12, 0},
                 {{5, 20}, 14, 6},
                 {{0, 14, 28}, 13, 0},  // two gaps of 14: the first one is kept
                 {{3}, 25, 4}};         // the gap to the last step
    for (const Case& c : cases) {
        std::vector<int32_t> v(30);
        for (int i = 0; i < 30; ++i) v[i] = i % 2 ? 1 : -1;
        for (size_t k = 0; k < c.abnormal.size(); ++k) v[c.abnormal[k]] = k % 2 ? -20 : 20;
        const std::vector<int32_t> before = v;
        int32_t n = 30;
        EXPECT_EQ(1, balg_motion_trajectory_filter(v.data(), &n, 3, 10)) << c.length;
        ASSERT_EQ(c.length, n);
        if (n > 1) {
            EXPECT_EQ(std::vector<int32_t>(before.begin() + c.first, before.begin() + c.first + n),
                      std::vector<int32_t>(v.begin(), v.begin() + n));
        }
    }
}

TEST(BalgMotion, trajectoryGradesOfEverythingElse) {
    tba_param_t param{};
    int32_t s = 0;
    Trajectory empty({}), one({500}), two({500, 520});
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&one.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(1, s);
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&one.q, &one.q, &s, &param, 10));
    EXPECT_EQ(1, s);  // one entry is no step, even where any step moves
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&two.q, &empty.q, &s, &param, 10));
    EXPECT_EQ(7, s);  // threshold 0 at sensitivity 10
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&two.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(1, s);
    Trajectory walking(steady(20, 100, 8));
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&walking.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&empty.q, &walking.q, &s, &param, 5));
    EXPECT_EQ(7, s);  // the long trajectory alone
    // with the trajectory filter on, a short trajectory that only jitters ends the grading at 1:
    // the long trajectory, however steady, is not looked at
    param.hyper_param.trajectory_filter_enable = 1;
    param.hyper_param.idle_jitter = 3;
    param.hyper_param.abnormal_jitter = 10;
    std::vector<int> xs{500};
    for (int i = 0; i < 30; ++i)
        xs.push_back(xs.back() + (i % 6 == 0 ? (i % 12 == 0 ? 20 : -20) : (i % 2 ? 1 : -1)));
    Trajectory jitter(xs);
    s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&jitter.q, &walking.q, &s, &param, 5));
    EXPECT_EQ(1, s);
}

// A walk straight up or down the picture moves as much as one across it, on either trajectory.
TEST(BalgMotion, aWalkAlongYMovesOnEitherTrajectory) {
    tba_param_t param{};
    Trajectory empty({}), down(steady(20, 100, 8), {}, true);
    int32_t s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&down.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&empty.q, &down.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    Trajectory standing(std::vector<int>(20, 300), {}, true);
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&standing.q, &standing.q, &s, &param, 5));
    EXPECT_EQ(1, s);
}

// The long trajectory moves an object only with more steady steps than the threshold of its
// sensitivity: 10 for 1 to 3, 6 for 4 to 6, 3 for 7 to 9, 0 for 10, 6 for any other value.
TEST(BalgMotion, theLongTrajectoryNeedsMoreStepsThanTheThreshold) {
    tba_param_t param{};
    Trajectory empty({});
    const struct {
        int sensity, steps, grade;
    } cases[] = {{5, 6, 1}, {5, 7, 7}, {1, 10, 1}, {1, 11, 7}, {3, 10, 1}, {4, 7, 7},  {9, 3, 1},
                 {9, 4, 7}, {0, 6, 1}, {0, 7, 7},  {11, 6, 1}, {2, 10, 1}, {2, 11, 7}, {6, 6, 1},
                 {6, 7, 7}, {7, 3, 1}, {7, 4, 7},  {8, 3, 1},  {8, 4, 7},  {10, 1, 7}};
    for (const auto& c : cases) {
        Trajectory inter(steady(c.steps + 1, 100, 40));
        int32_t s = 0;
        ASSERT_EQ(0, hyper_get_geometry_motion_v2(&empty.q, &inter.q, &s, &param, c.sensity));
        EXPECT_EQ(c.grade, s) << "sensitivity " << c.sensity << ", " << c.steps << " steps";
    }
}

// A frame in which the tracker kept the walker without seeing it hands the engine an empty box
// (a missed detection in a group, behind a post): no position, not a step to the picture's
// corner and back, so the walker stays a walker (and its crossings alarm).
TEST(BalgMotion, aFrameWithoutABoxIsNoStep) {
    Trajectory walking(steady(14, 700, -6), {5}), empty({});
    tba_param_t param{};
    int32_t s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&walking.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    Trajectory standing(std::vector<int>(14, 700), {3, 9});
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&standing.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(1, s);  // and one who stands stays still
}

TEST(BalgMotion, onlyTheNewestFiftyOneEntriesCount) {
    // 13 steps of walking long ago, then 51 entries standing still
    std::vector<int> xs = steady(14, 100, 10);
    for (int i = 0; i < 50; ++i) xs.push_back(xs.back());
    Trajectory longAgo(xs), empty({});
    ASSERT_EQ(64, loop_queue_get_size(&longAgo.q));
    tba_param_t param{};
    int32_t s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&longAgo.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(1, s);
    // the same walk inside the window
    std::vector<int> recent(40, 100);
    for (int x : steady(14, 100, 10)) recent.push_back(x);
    Trajectory now(recent);
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&now.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
}

TEST(BalgMotion, vehiclesAndOthersTakeTheirMethod) {
    tba_param_t param{};
    Trajectory walking(steady(20, 100, 8)), empty({});
    tba_mot_obj o{};
    o.p_base_cont_traj = &walking.q;
    o.p_base_inter_traj = &empty.q;
    int32_t s = 0;
    o.attr_info.obj_type = 1;
    ASSERT_EQ(0, compute_geometry_motion(&o, &param, 5, &s));
    EXPECT_EQ(7, s);
    o.attr_info.obj_type = 2;  // statistics at 0: still
    ASSERT_EQ(0, compute_geometry_motion(&o, &param, 5, &s));
    EXPECT_EQ(1, s);
    EXPECT_EQ(-15, compute_geometry_motion(nullptr, &param, 5, &s));
}

// The jitter filter of the trajectory method: its bounds are taken by their size, it looks at the
// steps along y as at those along x, and a short trajectory that still moves steadily once cut
// is moving, jitter or not.
TEST(BalgMotion, theJitterFilterOfTheTrajectoryMethod) {
    tba_param_t param{};
    param.hyper_param.trajectory_filter_enable = 1;
    param.hyper_param.idle_jitter = -3;
    param.hyper_param.abnormal_jitter = -10;
    std::vector<int> shaking{500};
    for (int i = 0; i < 30; ++i)
        shaking.push_back(shaking.back() +
                          (i % 6 == 0 ? (i % 12 == 0 ? 20 : -20) : (i % 2 ? 1 : -1)));
    Trajectory walking(steady(20, 100, 8)), empty({});
    int32_t s = 0;
    {
        // jitter ends the grading at 1: the steady long trajectory is not looked at
        Trajectory alongX(shaking), alongY(shaking, {}, true);
        ASSERT_EQ(0, hyper_get_geometry_motion_v2(&alongX.q, &walking.q, &s, &param, 5));
        EXPECT_EQ(1, s) << "bounds of -3 and -10 are bounds of 3 and 10";
        s = 0;
        ASSERT_EQ(0, hyper_get_geometry_motion_v2(&alongY.q, &walking.q, &s, &param, 5));
        EXPECT_EQ(1, s) << "jitter along y";
    }
    // A jump, 14 steady steps, a jump back and balanced shaking: the cut keeps the jump and the
    // 13 steady steps after it, which move.
    std::vector<int> steps{20};
    for (int i = 0; i < 14; ++i) steps.push_back(1);
    steps.push_back(-20);
    for (int i = 0; i < 14; ++i) steps.push_back(i % 2 ? 1 : -1);
    std::vector<int> xs{500};
    for (int d : steps) xs.push_back(xs.back() + d);
    Trajectory cutButMoving(xs);
    s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&cutButMoving.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    // The steps run from the oldest to the newest: of two equal largest gaps between jumps the
    // older one is kept. Here it is a steady walk, and the newer one only shakes.
    std::vector<int> twoGaps{20};
    for (int i = 0; i < 12; ++i) twoGaps.push_back(1);
    twoGaps.push_back(-1);
    twoGaps.push_back(-20);
    for (int i = 0; i < 13; ++i) twoGaps.push_back(i % 2 ? 1 : -1);
    twoGaps.push_back(20);
    twoGaps.push_back(-1);
    std::vector<int> ys{500};
    for (int d : twoGaps) ys.push_back(ys.back() + d);
    Trajectory olderGapWalks(ys);
    s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&olderGapWalks.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
    std::vector<int> reversed{500};
    for (auto d = twoGaps.rbegin(); d != twoGaps.rend(); ++d)
        reversed.push_back(reversed.back() + *d);
    Trajectory newerGapWalks(reversed);
    s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&newerGapWalks.q, &empty.q, &s, &param, 5));
    EXPECT_EQ(1, s);
}

// Each box centre is halved on its own, truncated: a box whose edges' sum grows by one a frame
// moves its centre by one every second frame, a slow walk that moves.
TEST(BalgMotion, eachCentreIsHalvedOnItsOwn) {
    std::vector<balg_base_info_t> slots(22);
    loop_queue_t q{};
    q.stride = sizeof(balg_base_info_t);
    q.length = static_cast<int32_t>(slots.size());
    q.buffer = reinterpret_cast<uint8_t*>(slots.data());
    for (int i = 0; i < 21; ++i) {
        balg_base_info_t b{};
        b.rect = {{static_cast<int16_t>(100 + i / 2), 100},
                  {static_cast<int16_t>(120 + (i + 1) / 2), 140}};
        loop_queue_push(&q, &b);
    }
    Trajectory empty({});
    tba_param_t param{};
    int32_t s = 0;
    ASSERT_EQ(0, hyper_get_geometry_motion_v2(&q, &empty.q, &s, &param, 5));
    EXPECT_EQ(7, s);
}
