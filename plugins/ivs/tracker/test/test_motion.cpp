// The motion model's window velocities, mean size and corner-direction check on hand-made
// trajectories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {
namespace {

class MotMotion : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&t_, 0, sizeof(t_));
        std::memset(points_, 0, sizeof(points_));
        std::memset(sizes_, 0, sizeof(sizes_));
        std::memset(lost_, 0, sizeof(lost_));
        std::memset(move_, 0, sizeof(move_));
        t_.traj_points = points_;
        t_.traj_sizes = sizes_;
        t_.traj_lost = lost_;
        t_.traj_move = move_;
        t_.match_points = points_;
        t_.match_sizes = sizes_;
    }
    // n entries moving by (sx, sy) a frame from (100, 100), all matched and moving.
    void walk(int n, int sx, int sy) {
        for (int i = 0; i < n; ++i) {
            points_[i][0] = static_cast<int16_t>(100 + sx * i);
            points_[i][1] = static_cast<int16_t>(100 + sy * i);
            sizes_[i][0] = 40;
            sizes_[i][1] = 80;
            move_[i] = 1;
        }
        t_.traj_cnt = static_cast<int16_t>(n);
    }
    // A filter of eight states and four measurements, in a fresh pool of its own.
    mot_kalman_t* kalman() {
        kalmanBuf_.assign(1 << 16, 0);
        MOT_MemPoolInit(&pool_, kalmanBuf_.data(), static_cast<int64_t>(kalmanBuf_.size()));
        return MOT_Utils_KalmanCreate(&pool_, 8, 4, 0);
    }
    // The normal-update cases skip the Kalman filter, so that the predicted step is the short
    // velocity.
    static mot_enviro_t kalmanSkipped() {
        mot_enviro_t env = enviro(1, 7);
        env.opt_kalman_time_consum = 1;
        return env;
    }
    // Each normal-update case starts from a fresh still track of 20 entries, of the case's kind and
    // state, with a current box of the given size.
    void freshTrack(int type, bool matched, int state, int w, int h) {
        SetUp();
        walk(20, 0, 0);
        t_.type = type;
        t_.matched = matched ? 1 : 0;
        t_.state = static_cast<uint8_t>(state);
        t_.box[2] = w;
        t_.box[3] = h;
    }
    // An environment of the given kind, all else 0.
    static mot_enviro_t enviro(int16_t type, int32_t subType) {
        mot_enviro_t env;
        std::memset(&env, 0, sizeof(env));
        env.alg_type = type;
        env.alg_sub_type = subType;
        return env;
    }
    mot_tracker_t t_;
    int16_t points_[100][2];
    int32_t sizes_[100][2];
    int32_t lost_[100];
    int32_t move_[100];
    std::vector<uint8_t> kalmanBuf_;
    MOT_MemPool pool_;
};

// Mean steps over a window: W = 3 averages up to the last three steps; a skip of 5 leaves six
// entries nothing to average. The step grows with i, so each window has its own mean.
TEST_F(MotMotion, meanVelocityOverItsWindow) {
    const struct {
        int n, W, S;
        int16_t vx;
    } cases[] = {{1, 3, 0, 0}, {2, 3, 0, 1},  {3, 3, 0, 1},  {4, 3, 0, 2}, {10, 3, 0, 7},
                 {6, 8, 5, 0}, {10, 1, 0, 8}, {10, 8, 5, 2}, {7, 4, 0, 4}};
    for (const auto& c : cases) {
        SetUp();
        for (int i = 0; i < c.n; ++i) points_[i][0] = static_cast<int16_t>(i * (i + 1) / 2);
        t_.traj_cnt = static_cast<int16_t>(c.n);
        int16_t vx = -1, vy = -1;
        calcMeanVelocity(&t_, c.W, c.S, &vx, &vy);
        EXPECT_EQ(c.vx, vx) << c.n << " " << c.W << " " << c.S;
        EXPECT_EQ(0, vy);
    }
}

TEST_F(MotMotion, weightedVelocityWeighsOlderStepsMore) {
    walk(20, 6, -6);
    int16_t vx = 0, vy = 0;
    calcWeightedVelocity(&t_, 4, 5, &vx, &vy);
    EXPECT_EQ(4, vx);  // 6 x 4 / 6
    EXPECT_EQ(-4, vy);
}

// The mean size starts with the current box and adds the entries before the newest one.
TEST_F(MotMotion, meanScaleIncludesTheCurrentBox) {
    walk(10, 1, 0);
    for (int i = 0; i < 10; ++i) sizes_[i][0] = 10 * (i + 1);
    t_.box[2] = 200;
    t_.box[3] = 50;
    calcMeanScale(&t_, 4, 0);
    // Entries 8 down to 4 (sizes 90 ... 50) and the box: (350 + 200) / 6.
    EXPECT_EQ(91, t_.scale_w);
    EXPECT_EQ((5 * 80 + 50) / 6, t_.scale_h);
    // A short trajectory: the window reaches back to the first entry, which counts too.
    walk(3, 1, 0);
    sizes_[0][0] = 10;
    sizes_[1][0] = 40;
    calcMeanScale(&t_, 4, 0);
    EXPECT_EQ((10 + 40 + 200) / 3, t_.scale_w);
    walk(1, 1, 0);
    calcMeanScale(&t_, 4, 0);
    EXPECT_EQ(200, t_.scale_w);  // nothing before the newest entry: the box alone
}

// A lost track carries its last matched mean step over the frames lost so far plus two, by 1.5
// across and 0.8 down; a track that was not moving, or too short, carries nothing.
TEST_F(MotMotion, lostVelocityStretchesTheLastMatchedStep) {
    const struct {
        int n, lostTail, moveFlag;
        int16_t vx, vy;
    } cases[] = {{12, 3, 1, 75, 40}, {12, 3, 0, 0, 0}, {1, 0, 1, 0, 0}, {12, 0, 1, 30, 16}};
    for (const auto& c : cases) {
        SetUp();
        walk(c.n, 10, 10);
        for (int i = c.n - c.lostTail; i < c.n; ++i) lost_[i] = 1;
        if (c.n > c.lostTail) move_[c.n - c.lostTail - 1] = c.moveFlag;
        int16_t vx = -1, vy = -1;
        calcLostVelocity(&t_, 8, &vx, &vy);
        EXPECT_EQ(c.vx, vx) << c.n << "/" << c.lostTail << "/" << c.moveFlag;
        EXPECT_EQ(c.vy, vy) << c.n << "/" << c.lostTail << "/" << c.moveFlag;
    }
}

// A lost track whose newest matched entry follows a lost one looks further back for two matched
// entries in a row, and its mean step reaches down to the first step of the trajectory.
TEST_F(MotMotion, lostVelocityStartsFromTwoMatchedEntriesInARow) {
    walk(12, 10, 10);
    for (const int i : {7, 9, 10, 11}) lost_[i] = 1;
    points_[8][0] = static_cast<int16_t>(points_[8][0] + 50);  // a jump at the isolated match
    points_[0][0] = static_cast<int16_t>(points_[0][0] - 30);  // a first step of 40
    int16_t vx = -1, vy = -1;
    calcLostVelocity(&t_, 8, &vx, &vy);
    // Steps 1 to 6 (40 and five of 10) over the three frames lost so far plus two.
    EXPECT_EQ(112, vx);
    EXPECT_EQ(40, vy);
}

// Five matched boxes: a steady walk is consistent, a box that jumps back and forth is not, and
// fewer than five entries are never judged.
TEST_F(MotMotion, directionCheckJudgesTheLastFiveBoxes) {
    t_.box[2] = 300;
    t_.box[3] = 400;  // diagonal 500: with an image diagonal of 3000 a large step is 24 pixels
    t_.dir_fail = 3;
    walk(4, 1, 0);
    for (int i = 0; i < 4; ++i) points_[i][0] = static_cast<int16_t>(i % 2 ? 110 : 100);
    t_.match_cnt = 4;  // four back-and-forth boxes are too few to judge
    EXPECT_EQ(1, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    EXPECT_EQ(0, t_.dir_fail);
    walk(5, 1, 0);
    t_.match_cnt = 5;
    for (int corner = 0; corner <= 4; ++corner)
        EXPECT_EQ(1, Model_MotionDirectionCheck(&t_, 3000.0f, corner)) << corner;
    EXPECT_EQ(10, t_.dir_quadrant[0]);
    for (int i = 0; i < 5; ++i) points_[i][0] = static_cast<int16_t>(i % 2 ? 110 : 100);
    EXPECT_EQ(0, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    EXPECT_EQ(1, t_.dir_fail);
    EXPECT_EQ(0, Model_MotionDirectionCheck(&t_, 3000.0f, 2));
    EXPECT_EQ(2, t_.dir_fail);
    // A bend to the right, down then up: the pairs fall in two quadrants, and each step turns less
    // than a right angle from the one before, so the motion is consistent.
    const int16_t bend[5][2] = {{100, 100}, {102, 103}, {105, 104}, {108, 103}, {110, 100}};
    std::memcpy(points_, bend, sizeof(bend));
    EXPECT_EQ(1, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    EXPECT_EQ(0, t_.dir_fail);
    EXPECT_EQ(2, (t_.dir_quadrant[0] > 0) + (t_.dir_quadrant[3] > 0));
    EXPECT_GT(t_.dir_cos[0][1], 0.0f);
}

// The pairs of the five boxes count by the direction from the older to the newer box: up-right
// in the fourth quadrant, up-left and straight up in the third, down-left and straight left in the
// second; straight
// down (dx 0, dy >= 0) counts nowhere, so such a walk of small steps is not judged consistent.
TEST_F(MotMotion, directionCheckQuadrantsOfTheSteps) {
    t_.box[2] = 300;
    t_.box[3] = 400;
    const struct {
        int sx, sy;
        int quadrant;  // -1: none
        int32_t consistent;
    } cases[] = {{1, -1, 3, 1}, {-1, -1, 2, 1}, {0, -1, 2, 1},
                 {-1, 1, 1, 1}, {-1, 0, 1, 1},  {0, 1, -1, 0}};
    for (const auto& c : cases) {
        walk(5, c.sx, c.sy);
        t_.match_cnt = 5;
        EXPECT_EQ(c.consistent, Model_MotionDirectionCheck(&t_, 3000.0f, 0)) << c.sx << "/" << c.sy;
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(q == c.quadrant ? 10 : 0, t_.dir_quadrant[q])
                << c.sx << "/" << c.sy << " " << q;
    }
}

// Five matched centres (oldest first) judged against a large step of 24 pixels: five large pairs
// are enough on their own; nine pairs in one quadrant with the tenth counting nowhere are
// consistent; two quadrants need every turn between consecutive steps under a right angle (a
// right angle itself is not) and at most one standing step among them.
TEST_F(MotMotion, directionCheckOfTwoQuadrantsAndLargeSteps) {
    t_.box[2] = 300;
    t_.box[3] = 400;
    const struct {
        const char* what;
        int16_t x[5], y[5];
        int32_t consistent;
    } cases[] = {
        {"five pairs of 24 to 29 pixels", {0, -29, -29, -26, -5}, {0, 0, 0, 0, 0}, 1},
        {"one pair standing still", {0, 1, 1, 2, 3}, {0, 0, 0, 0, 0}, 1},
        {"zigzag with the newest step standing", {0, 2, 4, 6, 6}, {0, 1, 0, 1, 1}, 1},
        {"zigzag with a middle step standing", {0, 2, 4, 4, 6}, {0, 1, 0, 0, 1}, 0},
        {"zigzag with a right-angle turn", {0, 2, 4, 6, 7}, {0, 1, 0, 1, -1}, 0},
        {"a turn back in the middle", {0, 1, 4, 5, 8}, {0, 3, 4, 0, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        walk(5, 0, 0);
        for (int i = 0; i < 5; ++i) {
            points_[i][0] = c.x[i];
            points_[i][1] = c.y[i];
        }
        t_.match_cnt = 5;
        EXPECT_EQ(c.consistent, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    }
}

// A box that grows downwards while it moves right: its top corners rise (fourth quadrant), its
// bottom corners and its centre keep to the first.
TEST_F(MotMotion, directionCheckFollowsTheCornerAsked) {
    t_.box[2] = 300;
    t_.box[3] = 400;
    walk(5, 1, 0);
    for (int i = 0; i < 5; ++i) sizes_[i][1] = 80 + 4 * i;
    t_.match_cnt = 5;
    const int quadrant[5] = {0, 3, 0, 3, 0};
    for (int corner = 0; corner <= 4; ++corner) {
        EXPECT_EQ(1, Model_MotionDirectionCheck(&t_, 3000.0f, corner)) << corner;
        EXPECT_EQ(10, t_.dir_quadrant[quadrant[corner]]) << corner;
    }
}

// The normal update fills each velocity from its own window of a trajectory whose step grows by
// one pixel an entry: a matched track its long (8 back from 5 before the newest), weighted, short
// and recent velocities (a face a long velocity of (5, 0)); a track held by single-object
// tracking its short and recent ones; any other unmatched track its lost velocity. With the
// Kalman filter skipped the predicted step is the short velocity.
TEST_F(MotMotion, normalUpdateFillsEachVelocityFromItsWindow) {
    mot_enviro_t env = kalmanSkipped();
    const struct {
        const char* what;
        int type;
        bool matched;
        int state;
        int16_t lng, weighted, shrt, recent;
    } cases[] = {
        {"a matched person", 1, true, MOT_STATE_TRACKED, 10, 8, 17, 18},
        {"a matched face", 6, true, MOT_STATE_TRACKED, 5, 8, 17, 18},
        {"held by single-object tracking", 1, false, MOT_STATE_SOT, -1, -1, 17, 18},
        {"lost", 1, false, MOT_STATE_LOST, 45, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTrack(c.type, c.matched, c.state, 40, 80);
        for (int i = 0; i < 20; ++i) points_[i][0] = static_cast<int16_t>(i * (i + 1) / 2);
        t_.vel_long_x = t_.vel_weighted_x = t_.vel_short_x = t_.vel_recent_x = -1;
        ASSERT_EQ(0, Model_MotionUpdate(&t_, &env));
        EXPECT_EQ(c.lng, t_.vel_long_x);
        EXPECT_EQ(c.weighted, t_.vel_weighted_x);
        EXPECT_EQ(c.shrt, t_.vel_short_x);
        EXPECT_EQ(c.recent, t_.vel_recent_x);
        EXPECT_EQ(t_.vel_short_x, t_.vel_x);
        if (c.matched) {
            EXPECT_EQ(40, t_.scale_w);
        }
    }
}

// The model's record: its size in 64-byte steps (nothing without an environment), carved from the
// core's pool with its environment; releasing it clears the caller's pointer.
TEST_F(MotMotion, modelRecordSizeCreateAndRelease) {
    mot_enviro_t env;
    std::memset(&env, 0, sizeof(env));
    EXPECT_EQ(0u, Model_MotionCalcMem(nullptr));
    const uint32_t size = Model_MotionCalcMem(&env);
    EXPECT_EQ(0u, size % 64);
    EXPECT_GE(size, sizeof(mot_motion_model_t));
    EXPECT_LT(size, sizeof(mot_motion_model_t) + 64);
    std::vector<uint8_t> buf(4096);
    MOT_MemPoolInit(&env.env_pool, buf.data(), static_cast<int64_t>(buf.size()));
    mot_motion_model_t* m = Model_MotionCreate(&env);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(sizeof(mot_motion_model_t), m->size);
    EXPECT_EQ(&env, m->env);
    EXPECT_EQ(0, Model_MotionRelease(&m));
    EXPECT_EQ(nullptr, m);
    EXPECT_EQ(0, Model_MotionRelease(nullptr));
}

// The filter of a kind other than (1, 7) starts from the box with zero velocities and a covariance
// scaled by the height (the aspect and its velocity with fixed small values), then predicts once.
TEST_F(MotMotion, kalmanStartsFromTheBoxWithHeightScaledCovariance) {
    mot_kalman_t* k = kalman();
    ASSERT_NE(nullptr, k);
    const mot_enviro_t env = enviro(1, 6);
    const float v[4] = {200.0f, 300.0f, 0.5f, 100.0f};
    initKalmanByBox(k, v, &env);
    // P+ before the predict: sqrt(0.1 h) and sqrt(0.0625 h), 0.1 for the aspect and sqrt(1e-5) for
    // its velocity; the predict adds the velocity terms and the height's process noise.
    const double p0[8] = {std::sqrt(10.0f),
                          std::sqrt(10.0f),
                          0.1f,
                          std::sqrt(10.0f),
                          2.5f,
                          2.5f,
                          0.0031622776f,
                          2.5f};
    for (int i = 0; i < 8; ++i) {
        const double want = p0[i] + (i < 4 ? p0[i + 4] : 0.0) + k->Q->data[i][i];
        EXPECT_NEAR(want, k->P_pred->data[i][i], 1e-6) << i;
        EXPECT_DOUBLE_EQ(i < 4 ? v[i] : 0.0, k->x_pred->data[i][0]) << i;
    }
}

// The height's share of the start covariance is taken with the single-precision tenth and its
// root in single precision; heights of 9 and 18 are where that shows in the last bit. The
// predict adds the velocity's share and the process noise to each position.
TEST_F(MotMotion, kalmanCovarianceOfTheHeightInSinglePrecision) {
    mot_kalman_t* k = kalman();
    ASSERT_NE(nullptr, k);
    const mot_enviro_t env = enviro(2, 0);
    for (const float h : {9.0f, 18.0f, 100.0f}) {
        const float v[4] = {50.0f, 60.0f, 1.0f, h};
        initKalmanByBox(k, v, &env);
        const float tenth = 0.1f;
        const double position = std::sqrt(static_cast<float>(static_cast<double>(tenth) * h));
        const double velocity = std::sqrt(static_cast<float>(0.0625 * h));
        for (int i : {0, 1, 3})
            EXPECT_NEAR(position + velocity + k->Q->data[i][i], k->P_pred->data[i][i], 1e-12)
                << h << " " << i;
    }
}

// The fixed-noise kind (1, 7) lets the vertical velocity into the vertical position with weight
// 1.3, with small fixed process noise (also between each position and its velocity), a
// measurement noise of a tenth and a wide start covariance of 5.
TEST_F(MotMotion, kalmanOfTheFixedNoiseKind) {
    mot_kalman_t* k = kalman();
    ASSERT_NE(nullptr, k);
    const mot_enviro_t env = enviro(1, 7);
    const float v[4] = {200.0f, 300.0f, 0.5f, 100.0f};
    initKalmanByBox(k, v, &env);
    const double q = 5e-5f, r = 0.1f;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const bool coupled = j == i + 4 || i == j + 4;
            EXPECT_EQ(i == j || coupled ? q : 0.0, k->Q->data[i][j]) << i << " " << j;
            EXPECT_EQ(i == 1 && j == 5         ? double(1.3f)
                      : (i == j || j == i + 4) ? 1.0
                                               : 0.0,
                      k->F->data[i][j])
                << i << " " << j;
        }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r, k->R->data[i][i]) << i;
    // One predict from P+ = 5: each position adds its velocity's 5 (the vertical one weighted by
    // 1.3 squared) and its process noise; the coupling of Q joins each position to its velocity.
    for (int i = 0; i < 8; ++i) {
        const double vel = i < 4 ? 5.0 * (i == 1 ? double(1.3f) * double(1.3f) : 1.0) : 0.0;
        EXPECT_NEAR(5.0 + vel + q, k->P_pred->data[i][i], 1e-5) << i;
    }
    EXPECT_NEAR(5.0 + q, k->P_pred->data[0][4], 1e-5);
    EXPECT_NEAR(5.0 * double(1.3f) + q, k->P_pred->data[1][5], 1e-5);
}

// With the filter's time saving on, the short velocity stands in for the filter only past five
// trajectory entries; at five the filter still runs (here: none, so the step stays as it was).
TEST_F(MotMotion, timeSavingSkipsTheFilterPastFiveEntries) {
    mot_enviro_t env = enviro(1, 7);
    env.opt_kalman_time_consum = 1;
    for (const int n : {5, 6}) {
        walk(n, 3, 0);
        t_.matched = 1;
        t_.box[2] = 40;
        t_.box[3] = 80;
        t_.vel_x = 77;
        ASSERT_EQ(0, Model_MotionUpdate(&t_, &env));
        EXPECT_EQ(3, t_.vel_short_x) << n;
        EXPECT_EQ(n > 5 ? 3 : 77, t_.vel_x) << n;
    }
}

// The convert callback of the PTZ update: records the PTZ values it is asked from, moves nothing,
// and fails from the call numbered `fail_from` on.
namespace ptzmotion {
std::vector<std::vector<float>> from;
int calls = 0, fail_from = 0;
int32_t convert(void*, void* request) {
    auto* r = static_cast<uint8_t*>(request);
    uint8_t* in = *reinterpret_cast<uint8_t**>(r + 16);
    uint8_t* out = *reinterpret_cast<uint8_t**>(r + 24);
    float ptz[3];
    std::memcpy(ptz, in + 16, sizeof(ptz));
    from.push_back(std::vector<float>(ptz, ptz + 3));
    if (fail_from > 0 && ++calls >= fail_from) return -9;
    std::memcpy(out + 72, in + 72, 4 * sizeof(int16_t));
    return 0;
}
}  // namespace ptzmotion

namespace {

// The PTZ cases' scene: an environment of a 1920x1080 picture, the camera's information (no
// ready conversion until a case gives one) and the module that links them, with room for the
// track's PTZ points, all else 0. The module points into the scene, so it is never copied.
struct PtzScene {
    PtzScene() {
        std::memset(&env, 0, sizeof(env));
        const int32_t size[2] = {1920, 1080};
        std::memcpy(env.image_hdr, size, sizeof(size));
        std::memset(&info, 0, sizeof(info));
        std::memset(&module, 0, sizeof(module));
        module.env = &env;
        module.ptz_info = &info;
        std::memset(ptz, 0, sizeof(ptz));
    }
    PtzScene(const PtzScene&) = delete;
    PtzScene& operator=(const PtzScene&) = delete;
    mot_enviro_t env;
    ptz_info_t info;
    ptzt_info_t module;
    mot_ptz_point_t ptz[100];
};

}  // namespace

// In PTZ modes the velocity is the displacement from the oldest matched entry of the window, seen
// from where the camera points now (its zoom in hundredths of a degree, as radians); a failing
// conversion returns its code and leaves the velocity as it was.
TEST_F(MotMotion, ptzUpdateConvertsFromTheOldestMatchedEntry) {
    PtzScene scene;
    scene.info.ready = 1;
    scene.info.cb.callback_func = ptzmotion::convert;
    scene.info.p = 10.0f;
    scene.info.t = 20.0f;
    scene.info.z = 1800.0f;
    for (int i = 0; i < 6; ++i) scene.ptz[i] = {float(i), float(2 * i), 900.0f * i};
    walk(6, 10, 0);  // x 100 ... 150
    t_.motion_ptz = scene.ptz;
    t_.traj_lost[2] = 1;  // the short window (entries 2 to 5) starts at entry 3
    t_.box[0] = 170;
    t_.box[1] = 100;
    t_.box[2] = 40;
    t_.box[3] = 80;
    ptzmotion::from.clear();
    ptzmotion::calls = 0;
    ptzmotion::fail_from = 0;
    ASSERT_EQ(0, Model_MotionUpdatePTZ(&t_, &scene.env, &scene.module));
    // Each conversion asks the reference patch from the camera's own position first, then the
    // box's two edges from the entry's.
    ASSERT_EQ(6u, ptzmotion::from.size());
    EXPECT_FLOAT_EQ(1800.0f * 3.14159f / 18000.0f, ptzmotion::from[0][2]);
    EXPECT_FLOAT_EQ(3.0f, ptzmotion::from[1][0]);
    EXPECT_FLOAT_EQ(6.0f, ptzmotion::from[1][1]);
    EXPECT_FLOAT_EQ(2700.0f * 3.14159f / 18000.0f, ptzmotion::from[1][2]);
    EXPECT_FLOAT_EQ(900.0f * 3.14159f / 18000.0f, ptzmotion::from[4][2]);  // long window: entry 1
    EXPECT_NEAR(40, t_.dis_short_x, 1);  // 170 - 130 (the grid's rounding aside)
    EXPECT_NEAR(13, t_.vel_short_x, 1);  // over the 3 frames since entry 3
    EXPECT_NEAR(60, t_.dis_long_x, 1);   // 170 - 110
    EXPECT_NEAR(12, t_.vel_long_x, 1);   // over 5 frames
    EXPECT_NEAR(0, t_.dis_short_y, 1);   // the boxes stay at the height of the current one
    EXPECT_NEAR(0, t_.dis_long_y, 1);
    EXPECT_EQ(t_.vel_long_x, t_.vel_x);  // 6 entries: the long pair
    EXPECT_EQ(40, t_.scale_w);
    EXPECT_EQ(80, t_.scale_h);
    const int16_t kept = t_.vel_x;
    for (const int fail : {1, 4}) {
        ptzmotion::calls = 0;
        ptzmotion::fail_from = fail;
        t_.vel_x = static_cast<int16_t>(kept + 5);
        EXPECT_EQ(-9, Model_MotionUpdatePTZ(&t_, &scene.env, &scene.module)) << fail;
        EXPECT_EQ(kept + 5, t_.vel_x) << fail;
    }
    // Ten matched entries: the long window reaches back seven steps from the newest, to entry 2.
    for (int i = 0; i < 10; ++i) scene.ptz[i] = {float(i), float(2 * i), 900.0f * i};
    walk(10, 10, 0);  // x 100 ... 190
    std::memset(lost_, 0, sizeof(lost_));
    t_.box[0] = 200;
    ptzmotion::from.clear();
    ptzmotion::calls = 0;
    ptzmotion::fail_from = 0;
    ASSERT_EQ(0, Model_MotionUpdatePTZ(&t_, &scene.env, &scene.module));
    ASSERT_EQ(6u, ptzmotion::from.size());
    EXPECT_FLOAT_EQ(1800.0f * 3.14159f / 18000.0f, ptzmotion::from[4][2]);
    EXPECT_NEAR(80, t_.dis_long_x, 3);   // 200 - 120, the grid's rounding aside
    EXPECT_NEAR(40, t_.dis_short_x, 3);  // 200 - 160
}

// ---- movement checks --------------------------------------------------------------------------

class MotMovement : public MotMotion {
protected:
    void SetUp() override {
        MotMotion::SetUp();
        env_.reset(new mot_enviro_t());
        env_->alg_type = 1;
        env_->alg_sub_type = 7;
    }
    // One trajectory entry at (x, y) for a track born at (bx, by).
    void at(int type, int x, int y, int bx, int by, int age) {
        t_.type = type;
        t_.age = static_cast<uint16_t>(age);
        t_.traj_cnt = 1;
        points_[0][0] = static_cast<int16_t>(x);
        points_[0][1] = static_cast<int16_t>(y);
        sizes_[0][0] = 40;
        sizes_[0][1] = 80;
        t_.birth_box[0] = static_cast<int16_t>(bx);
        t_.birth_box[1] = static_cast<int16_t>(by);
        t_.box[0] = static_cast<int16_t>(x);
        t_.box[1] = static_cast<int16_t>(y);
        t_.box[2] = 40;
        t_.box[3] = 80;
    }
    std::unique_ptr<mot_enviro_t> env_;
};

// A person in the top quarter moves once it is 25 pixels across or 18 down from its birth.
TEST_F(MotMovement, fixedThresholdsShrinkNearTheTop) {
    const struct {
        int dx, dy, age, moving;
    } cases[] = {{24, 0, 5, 0}, {26, 0, 5, 1}, {0, 17, 5, 0}, {0, 19, 5, 1}, {26, 0, 2, 0}};
    for (const auto& c : cases) {
        at(1, 500 + c.dx, 100 + c.dy, 500, 100, c.age);
        EXPECT_EQ(c.moving, checkMotionFixed(&t_, 1080, 1920, env_.get()))
            << c.dx << "/" << c.dy << "/" << c.age;
    }
    // Line 270 of 1080 is the second quarter's first: 37.5 pixels across there.
    at(1, 530, 270, 500, 270, 5);
    EXPECT_EQ(0, checkMotionFixed(&t_, 1080, 1920, env_.get()));
    at(1, 530, 269, 500, 269, 5);
    EXPECT_EQ(1, checkMotionFixed(&t_, 1080, 1920, env_.get()));
}

// A vehicle taller than a fifth of the picture moves once 100 pixels across or 80 down from its
// birth, wherever it is (near the top as well).
TEST_F(MotMovement, tallVehiclesNeedTheirOwnDistance) {
    const struct {
        int dx, dy, moving;
    } cases[] = {{99, 0, 0}, {100, 0, 1}, {0, 79, 0}, {0, 80, 1}};
    for (const auto& c : cases) {
        at(2, 500 + c.dx, 100 + c.dy, 500, 100, 5);
        sizes_[0][0] = 200;
        sizes_[0][1] = 300;
        EXPECT_EQ(c.moving, checkMotionFixed(&t_, 1080, 1920, env_.get())) << c.dx << "/" << c.dy;
    }
}

// The fixed thresholds low in the picture (no band): a vehicle at the picture's edge needs 160
// pixels; a vehicle taller than a fifth and wider than a fifth of the picture half its height; in
// crowd mode a person's thresholds shrink with its smaller side (0.4 at 30 to 44, 0.65 at 45 to
// 59, 0.85 at 60 to 79); moving from age 3.
TEST_F(MotMovement, fixedThresholdsAtTheEdgeForLargeAndSmallTargets) {
    const struct {
        const char* what;
        int type, y, w, h, mode, dx, age, moving;
    } cases[] = {
        {"vehicle at the bottom edge, 155", 2, 1060, 40, 80, 0, 155, 5, 0},
        {"vehicle at the bottom edge, 160", 2, 1060, 40, 80, 0, 160, 5, 1},
        {"vehicle 40 lines above the bottom, 100", 2, 1000, 40, 80, 0, 100, 5, 1},
        {"tall wide vehicle, 199", 2, 700, 500, 400, 0, 199, 5, 0},
        {"tall wide vehicle, 200", 2, 700, 500, 400, 0, 200, 5, 1},
        {"person of 40, 19", 1, 900, 40, 40, 4, 19, 5, 0},
        {"person of 40, 20", 1, 900, 40, 40, 4, 20, 5, 1},
        {"person of 50, 32", 1, 900, 50, 50, 4, 32, 5, 0},
        {"person of 50, 33", 1, 900, 50, 50, 4, 33, 5, 1},
        {"person of 59, 32", 1, 900, 59, 59, 4, 32, 5, 0},
        {"person of 59, 33", 1, 900, 59, 59, 4, 33, 5, 1},
        {"person of 70, 42", 1, 900, 70, 70, 4, 42, 5, 0},
        {"person of 70, 43", 1, 900, 70, 70, 4, 43, 5, 1},
        {"person of 70 outside crowd mode, 43", 1, 900, 70, 70, 0, 43, 5, 0},
        {"person at age 3", 1, 900, 40, 80, 0, 50, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env_->system_running_mode = static_cast<uint8_t>(c.mode);
        at(c.type, 500 + c.dx, c.y, 500, c.y, c.age);
        sizes_[0][0] = c.w;
        sizes_[0][1] = c.h;
        EXPECT_EQ(c.moving, checkMotionFixed(&t_, 1080, 1920, env_.get()));
    }
}

// The position factor is 0.5 below 1080 lines and 1.5 from there on: a vehicle low in the picture
// that went 40 pixels across has moved far at 720 lines (threshold 30), not at 1080 (90).
TEST_F(MotMovement, farMovementScalesWithThePicture) {
    const struct {
        int H, dx, moving;
    } cases[] = {{720, 40, 1},  {720, 30, 1},  {720, 29, 0},
                 {1080, 40, 0}, {1080, 95, 1}, {2160, 95, 1}};
    for (const auto& c : cases) {
        walk(10, 0, 0);
        t_.type = 3;
        t_.age = 9;
        for (int i = 0; i < 10; ++i) points_[i][1] = static_cast<int16_t>(c.H - 10);
        points_[9][0] = static_cast<int16_t>(100 + c.dx);
        EXPECT_EQ(c.moving, checkMotionFar(&t_, c.H)) << c.H << "/" << c.dx;
    }
}

// Small people in crowd mode: below 30 pixels three entries are enough to count as moving.
TEST_F(MotMovement, smallTargetsMoveAtOnceInCrowdMode) {
    env_->system_running_mode = 4;
    walk(3, 0, 0);
    for (int i = 0; i < 3; ++i) sizes_[i][0] = sizes_[i][1] = 25;
    t_.type = 1;
    t_.age = 3;
    t_.birth_box[0] = t_.birth_box[1] = 100;
    EXPECT_EQ(1, checkMotionAvgSize(&t_, 1080, env_.get()));
    t_.traj_cnt = 2;
    EXPECT_EQ(0, checkMotionAvgSize(&t_, 1080, env_.get()));  // standing: on to the size rule
    env_->system_running_mode = 0;
    t_.traj_cnt = 3;
    EXPECT_EQ(0, checkMotionAvgSize(&t_, 1080, env_.get()));
    // Larger persons by their smaller mean side m: at 30 to 39 a short track whose box reaches
    // up to 0.6 m from the top moves at once, otherwise 0.418 of the size (0.218 past 20 entries)
    // from age 4 (6); 40 to 59 0.618 from age 5; 60 to 79 0.818.
    env_->system_running_mode = 4;
    const struct {
        int m, n, cy, dx, age, moving;
    } cases[] = {
        {35, 4, 20, 0, 10, 1},  {35, 3, 20, 0, 10, 0},  {35, 5, 500, 15, 4, 1},
        {35, 5, 500, 14, 4, 0}, {35, 5, 500, 15, 3, 0}, {35, 25, 500, 8, 6, 1},
        {35, 25, 500, 7, 6, 0}, {50, 5, 500, 31, 5, 1}, {50, 5, 500, 30, 5, 0},
        {50, 5, 500, 31, 4, 0}, {70, 5, 500, 58, 6, 1}, {70, 5, 500, 57, 6, 0},
        {39, 5, 500, 17, 4, 1},  // still the band of 30 to 39
        {30, 4, 32, 0, 10, 1},   // 17 from the top is within 0.6 of 30
        {30, 4, 34, 0, 10, 0},   // 19 is not
        {40, 5, 500, 20, 4, 0},  // 40 is in the band of 40 to 59: 0.618 of 40 across
        {35, 21, 20, 0, 10, 0},  // past 20 entries the box's place moves nothing at once
    };
    for (const auto& c : cases) {
        walk(c.n, 0, 0);
        for (int i = 0; i < c.n; ++i) sizes_[i][0] = sizes_[i][1] = c.m;
        points_[c.n - 1][0] = static_cast<int16_t>(100 + c.dx);
        t_.age = static_cast<uint16_t>(c.age);
        t_.box[1] = static_cast<int16_t>(c.cy);
        t_.box[3] = static_cast<int16_t>(c.m);
        EXPECT_EQ(c.moving, checkMotionAvgSize(&t_, 1080, env_.get()))
            << "m " << c.m << " n " << c.n << " dx " << c.dx << " age " << c.age;
    }
}

// Vehicles judged by their mean size: 0.618 of the mean width across (the whole width for a box
// less than 1.8 times as wide as high), the mean height down (0.618 of it for a box taller than
// 0.3 of the picture), and moving only past the fifth frame of age.
TEST_F(MotMovement, vehiclesMoveByTheirMeanSize) {
    const struct {
        int w, h, dx, dy, age, moving;
    } cases[] = {
        {100, 50, 62, 0, 6, 1},
        {100, 50, 61, 0, 6, 0},
        {100, 50, 0, 50, 6, 1},
        {100, 50, 0, 49, 6, 0},
        {80, 50, 62, 0, 6, 0},
        {80, 50, 80, 0, 6, 1},
        {200, 400, 0, 248, 6, 1},
        {200, 400, 0, 247, 6, 0},
        {200, 400, 124, 0, 6, 1},
        {200, 400, 123, 0, 6, 0},
        {100, 50, 62, 0, 5, 0},
        // 350 of 1080 is taller than 0.3 of the picture: 0.618 of the height down.
        {200, 350, 0, 217, 6, 1},
        {200, 350, 0, 216, 6, 0},
        // 1.7 times as wide as high: the whole width across.
        {170, 100, 120, 0, 6, 0},
        {170, 100, 170, 0, 6, 1},
        // 1.85 times as wide as high: 0.618 of the width again (114.3)
        {185, 100, 115, 0, 6, 1},
        {185, 100, 114, 0, 6, 0},
    };
    for (const auto& c : cases) {
        walk(8, 0, 0);
        for (int i = 0; i < 8; ++i) {
            sizes_[i][0] = c.w;
            sizes_[i][1] = c.h;
        }
        points_[7][0] = static_cast<int16_t>(100 + c.dx);
        points_[7][1] = static_cast<int16_t>(100 + c.dy);
        t_.type = 2;
        t_.age = static_cast<uint16_t>(c.age);
        t_.birth_box[0] = t_.birth_box[1] = 100;
        EXPECT_EQ(c.moving, checkMotionAvgSize(&t_, 1080, env_.get()))
            << c.w << "x" << c.h << " " << c.dx << "/" << c.dy << " age " << c.age;
    }
}

// Other kinds by their mean size: a narrow non-motor vehicle (type 6) twice its width across or
// 1.5 heights down; any other type 0.618 of its mean width or height, its width cut to 0.35 once
// it stands taller than a fifth of the picture (216 of 1080 lines is not taller).
TEST_F(MotMovement, otherTypesMoveByTheirMeanSize) {
    const struct {
        int type, w, h, dx, dy, moving;
    } cases[] = {
        {6, 20, 40, 40, 0, 1},
        {6, 20, 40, 39, 0, 0},
        {6, 20, 40, 0, 60, 1},
        {6, 20, 40, 0, 59, 0},
        {3, 100, 50, 62, 0, 1},
        {3, 100, 50, 61, 0, 0},
        {3, 100, 50, 0, 31, 1},
        {3, 100, 50, 0, 30, 0},
        {3, 100, 216, 61, 0, 0},
        {3, 100, 217, 22, 0, 1},
        {3, 100, 217, 21, 0, 0},
        {3, 100, 100, 0, 62, 1},
        {3, 100, 100, 0, 61, 0},
        // taller than a fifth: the height counts as a fifth of the picture (216 lines, 0.618 of it)
        {3, 100, 217, 0, 134, 1},
        {3, 100, 217, 0, 133, 0},
    };
    for (const auto& c : cases) {
        walk(8, 0, 0);
        for (int i = 0; i < 8; ++i) {
            sizes_[i][0] = c.w;
            sizes_[i][1] = c.h;
        }
        points_[7][0] = static_cast<int16_t>(100 + c.dx);
        points_[7][1] = static_cast<int16_t>(100 + c.dy);
        t_.type = c.type;
        t_.age = 6;
        t_.birth_box[0] = t_.birth_box[1] = 100;
        EXPECT_EQ(c.moving, checkMotionAvgSize(&t_, 1080, env_.get()))
            << c.type << ": " << c.w << "x" << c.h << " " << c.dx << "/" << c.dy;
    }
}

// Moving from the birth point: past the threshold of the type (a person 54 across or 27 down in
// the lower quarter of a 1080p picture, a face 18 or 45), and then either on steadily (at least
// half the entries beyond the early steps' reach from the birth point, reached from the first
// step of a large box on) or beyond 1.2 mean sizes; one jump alone is no movement.
TEST_F(MotMovement, movementFromTheBirthPoint) {
    const struct {
        const char* what;
        int type;
        std::vector<int> xs;  // x of each entry; y stays at 900 (the lower quarter)
        int last_h, scale_w, moving;
    } cases[] = {
        {"too short", 1, {100, 190}, 80, 1000, 0},
        {"steady walk", 1, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}, 80, 1000, 1},
        {"below the threshold", 1, {100, 110, 120, 130, 140, 150}, 80, 1000, 0},
        {"one jump", 1, {100, 100, 100, 100, 100, 100, 100, 100, 100, 190}, 80, 1000, 0},
        {"one jump past 1.2 sizes",
         1,
         {100, 100, 100, 100, 100, 100, 100, 100, 100, 190},
         80,
         70,
         1},
        {"reach met, small box", 1, {100, 100, 120, 120, 190}, 80, 1000, 0},
        {"reach met, large box", 1, {100, 100, 120, 120, 190}, 400, 1000, 1},
        {"face", 6, {100, 105, 110, 115, 120}, 80, 1000, 1},
        // Early steps of nothing: the reach is at least 10, and entries 11 away count.
        {"reach of the floor", 1, {100, 100, 100, 111, 111, 111, 160}, 80, 1000, 1},
        {"person like the face", 1, {100, 105, 110, 115, 120}, 80, 1000, 0},
        {"three entries past 1.2 sizes", 1, {100, 150, 200}, 80, 50, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        const int n = static_cast<int>(c.xs.size());
        for (int i = 0; i < n; ++i) {
            points_[i][0] = static_cast<int16_t>(c.xs[i]);
            points_[i][1] = 900;
            sizes_[i][0] = 40;
            sizes_[i][1] = i == n - 1 ? c.last_h : 80;
        }
        t_.traj_cnt = static_cast<int16_t>(n);
        t_.type = c.type;
        t_.birth_box[0] = 100;
        t_.birth_box[1] = 900;
        t_.scale_w = static_cast<int16_t>(c.scale_w);
        t_.scale_h = 1000;
        EXPECT_EQ(c.moving, checkMotionFromBirth(&t_, 1080, 1920)) << c.what;
    }
    // Up the picture the thresholds shrink: 0.6 of them in the top quarter.
    SetUp();
    for (int i = 0; i < 5; ++i) {
        points_[i][0] = static_cast<int16_t>(100 + 9 * i);
        points_[i][1] = 100;
        sizes_[i][0] = 40;
        sizes_[i][1] = 80;
    }
    t_.traj_cnt = 5;
    t_.type = 1;
    t_.birth_box[0] = 100;
    t_.birth_box[1] = 100;
    t_.scale_w = t_.scale_h = 1000;
    EXPECT_EQ(1, checkMotionFromBirth(&t_, 1080, 1920));  // 36 across, threshold 32.4
    for (int i = 0; i < 5; ++i) points_[i][1] = 900;
    t_.birth_box[1] = 900;
    EXPECT_EQ(0, checkMotionFromBirth(&t_, 1080, 1920));  // the same low in it: threshold 54
    // A box wider than a third of the picture is large as well, however low: its reach is met.
    SetUp();
    const int xs[5] = {100, 100, 120, 120, 190};
    for (int i = 0; i < 5; ++i) {
        points_[i][0] = static_cast<int16_t>(xs[i]);
        points_[i][1] = 900;
        sizes_[i][0] = i == 4 ? 700 : 40;
        sizes_[i][1] = 80;
    }
    t_.traj_cnt = 5;
    t_.type = 1;
    t_.birth_box[0] = 100;
    t_.birth_box[1] = 900;
    t_.scale_w = t_.scale_h = 1000;
    EXPECT_EQ(1, checkMotionFromBirth(&t_, 1080, 1920));
    // One jump down past 1.2 mean heights: 50 against 1.2 x 40.
    SetUp();
    for (int i = 0; i < 5; ++i) {
        points_[i][0] = 100;
        points_[i][1] = static_cast<int16_t>(i == 4 ? 950 : 900);
        sizes_[i][0] = 40;
        sizes_[i][1] = 80;
    }
    t_.traj_cnt = 5;
    t_.type = 1;
    t_.birth_box[0] = 100;
    t_.birth_box[1] = 900;
    t_.scale_w = 1000;
    t_.scale_h = 40;
    EXPECT_EQ(1, checkMotionFromBirth(&t_, 1080, 1920));
    t_.scale_h = 42;  // 50.4
    EXPECT_EQ(0, checkMotionFromBirth(&t_, 1080, 1920));
}

// Kind (2, 8) past its birth box: the signs of the last 20 steps move the track when one
// direction outnumbers the other by more than a fifth; the newest five entries all apart from the
// earliest five (by more than an eighth of width plus height) move a track that is not
// long-static; a smoothed foreground share below 0.1 holds it still with motion detection on.
TEST_F(MotMovement, stepSignsEarlyEntriesAndForeground) {
    env_->alg_type = 2;
    env_->alg_sub_type = 8;
    const struct {
        const char* what;
        int right, left;
        bool apart, static80;
        int md;
        float fg;
        int moving;
    } cases[] = {
        {"7 right, 2 left", 7, 2, false, false, 0, 0.0f, 1},
        {"6 right, 2 left", 6, 2, false, false, 0, 0.0f, 0},
        {"early entries apart", 0, 0, true, false, 0, 0.0f, 1},
        {"early entries apart, long-static", 0, 0, true, true, 0, 0.0f, 0},
        {"foreground 0.15", 7, 2, false, false, 1, 0.15f, 1},
        {"foreground 0.05", 7, 2, false, false, 1, 0.05f, 0},
        {"foreground none", 7, 2, false, false, 1, 0.0f, 0},
        {"foreground 0.1", 7, 2, false, false, 1, 0.1f, 1},
        {"foreground not measured", 7, 2, false, false, 1, -1.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int n = 36;
        walk(n, 0, 0);
        for (int i = 0; i < n; ++i) {
            sizes_[i][0] = 800;
            sizes_[i][1] = 20;
        }
        // 110 across: more than (800 + 20) / 8 = 102 apart although the boxes overlap by 75 %.
        if (c.apart)
            for (int i = n - 5; i < n; ++i) points_[i][0] = 210;
        std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
        for (int i = 0; i < c.right; ++i) t_.step_ring[1 + i][0] = 1;
        for (int i = 0; i < c.left; ++i) t_.step_ring[1 + c.right + i][0] = -1;
        t_.left_birth_box = 1;
        t_.static80 = c.static80 ? 1 : 0;
        env_->enable_md = c.md;
        t_.fg_ratio_smooth = c.fg;
        EXPECT_EQ(c.moving, checkMotionSteps(&t_, env_.get()));
    }
}

// Steps all to the right: the ring fills from position 1 and the track is moving once it has
// left its birth box; inside the birth box it is not, and the flag stays clear.
TEST_F(MotMovement, stepSignsOfTheLastTwentyEntries) {
    env_->alg_type = 2;
    env_->alg_sub_type = 8;
    t_.box[2] = 40;
    t_.box[3] = 80;
    t_.birth_box[0] = 100;
    t_.birth_box[1] = 100;
    t_.birth_box[2] = 40;
    t_.birth_box[3] = 80;
    int32_t result = -1;
    for (int n = 1; n <= 10; ++n) {
        walk(n, 1, 0);
        t_.box[0] = static_cast<int16_t>(100 + n - 1);
        t_.box[1] = 100;
        result = checkMotionSteps(&t_, env_.get());
    }
    EXPECT_EQ(0, result);  // still within its birth box
    EXPECT_EQ(0, t_.left_birth_box);
    EXPECT_EQ(0, t_.step_ring[0][0]);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(1, t_.step_ring[i][0]) << i;
    t_.box[0] = 300;  // away from it now
    EXPECT_EQ(1, checkMotionSteps(&t_, env_.get()));
    EXPECT_EQ(1, t_.left_birth_box);
    // Boxes of 100 x 100 that still overlap the birth box by 20 % hold it; 19 % has left it.
    for (const int shift : {66, 68}) {
        t_.left_birth_box = 0;
        t_.box[0] = static_cast<int16_t>(100 + shift);
        t_.box[2] = t_.box[3] = 100;
        t_.birth_box[2] = t_.birth_box[3] = 100;
        EXPECT_EQ(shift == 66 ? 0 : 1, checkMotionSteps(&t_, env_.get())) << shift;
        EXPECT_EQ(shift == 66 ? 0 : 1, t_.left_birth_box) << shift;
    }
}

TEST_F(MotMovement, scanModeMovesBeyondThreeTenthsOfTheSmallerSide) {
    t_.scale_w = 40;
    t_.scale_h = 100;
    const struct {
        int16_t dx, dy;
        int moving;
    } cases[] = {{13, 0, 1}, {12, 0, 0}, {0, -13, 1}};
    for (const auto& c : cases) {
        t_.dis_long_x = c.dx;
        t_.dis_long_y = c.dy;
        EXPECT_EQ(c.moving, calcObjMoveStatusSCAN(&t_)) << c.dx << "/" << c.dy;
    }
}

// The ring keeps the last step between the two newest entries, and the vertical signs need more
// than half of the ring on one side (or a lead of more than a fifth): 7 down and 4 up of 20 is
// neither.
TEST_F(MotMovement, stepRingHoldsTheLastStepAndVerticalMajorities) {
    env_->alg_type = 2;
    env_->alg_sub_type = 8;
    walk(5, 0, 0);
    points_[2][1] = 90;
    points_[4][0] = 98;
    points_[4][1] = 103;
    std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
    t_.left_birth_box = 1;
    checkMotionSteps(&t_, env_.get());
    EXPECT_EQ(-2, t_.step_ring[4][0]);
    EXPECT_EQ(3, t_.step_ring[4][1]);

    const struct { int down, up, moving; } cases[] = {{7, 4, 0}, {11, 0, 1}, {9, 4, 1}};
    for (const auto& c : cases) {
        walk(21, 0, 0);  // the newest step is none; the ring rolls by one first
        std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
        for (int i = 0; i < c.down; ++i) t_.step_ring[1 + i][1] = 1;
        for (int i = 0; i < c.up; ++i) t_.step_ring[1 + c.down + i][1] = -1;
        t_.left_birth_box = 1;
        EXPECT_EQ(c.moving, checkMotionSteps(&t_, env_.get())) << c.down << "/" << c.up;
    }
}

// The bounds of the checks that the cases above leave between them.
TEST_F(MotMovement, boundsOfTheWindowsBandsAndFloors) {
    // A person's mean size over its newest 24 of 25 entries (4 large ones among them): 100 across,
    // half of 133 down.
    const struct {
        int dx, dy, moving;
    } persons[] = {{99, 0, 0}, {101, 0, 1}, {0, 70, 1}, {0, 65, 0}};
    for (const auto& c : persons) {
        walk(25, 0, 0);
        for (int i = 0; i < 5; ++i) sizes_[i][0] = sizes_[i][1] = 400;
        points_[24][0] = static_cast<int16_t>(100 + c.dx);
        points_[24][1] = static_cast<int16_t>(100 + c.dy);
        t_.type = 1;
        t_.age = 6;
        t_.birth_box[0] = t_.birth_box[1] = 100;
        EXPECT_EQ(c.moving, checkMotionAvgSize(&t_, 1080, env_.get())) << c.dx << "/" << c.dy;
    }
    // A face's width counts per 1080 lines: 40 wide at 2160 lines is narrow (80 across); at 1080
    // lines it is wide and moves by its age alone.
    walk(8, 0, 0);
    for (int i = 0; i < 8; ++i) sizes_[i][0] = sizes_[i][1] = 40;
    points_[7][0] = 150;
    t_.type = 6;
    t_.age = 6;
    t_.birth_box[0] = t_.birth_box[1] = 100;
    EXPECT_EQ(0, checkMotionAvgSize(&t_, 2160, env_.get()));
    points_[7][0] = 100;
    EXPECT_EQ(1, checkMotionAvgSize(&t_, 1080, env_.get()));
    t_.age = 5;
    EXPECT_EQ(0, checkMotionAvgSize(&t_, 1080, env_.get()));
    for (int i = 0; i < 8; ++i) sizes_[i][0] = sizes_[i][1] = 30;  // 30 is wide already
    t_.age = 6;
    EXPECT_EQ(1, checkMotionAvgSize(&t_, 1080, env_.get()));

    // A person taller than a fifth of the picture keeps the top quarter's 25 pixels across (only
    // a vehicle's distance grows with its height).
    walk(4, 0, 0);
    for (int i = 0; i < 4; ++i) {
        sizes_[i][0] = 100;
        sizes_[i][1] = 300;
    }
    points_[3][0] = 130;
    t_.type = 1;
    t_.age = 3;
    t_.birth_box[0] = t_.birth_box[1] = 100;
    EXPECT_EQ(1, checkMotionFixed(&t_, 1080, 1920, env_.get()));

    // Crowd mode, fixed thresholds: a person whose smaller side is 44 reaching up to 0.6 of it from
    // the top moves at once.
    env_->system_running_mode = 4;
    walk(4, 0, 0);
    for (int i = 0; i < 4; ++i) {
        sizes_[i][0] = 60;
        sizes_[i][1] = 44;
    }
    t_.type = 1;
    t_.age = 1;
    t_.box[1] = 20;
    t_.box[3] = 44;
    EXPECT_EQ(1, checkMotionFixed(&t_, 1080, 1920, env_.get()));
    env_->system_running_mode = 0;
}

// From the birth point: a face needs 45 lines down, a person in the second quarter 0.75 of its
// 27 lines, and the early steps' vertical reach is at least 8.
TEST_F(MotMovement, birthPointThresholdsDownThePicture) {
    const struct {
        const char* what;
        int type;
        std::vector<int> ys;
        int moving;
    } cases[] = {
        {"face 40 down", 6, {900, 910, 920, 930, 940}, 0},
        {"person 20 down in the second quarter", 1, {400, 405, 410, 415, 420}, 0},
        {"person 21 down in the second quarter", 1, {400, 405, 410, 416, 421}, 1},
        {"an entry 9 lines on counts", 1, {900, 900, 900, 909, 930}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int n = static_cast<int>(c.ys.size());
        for (int i = 0; i < n; ++i) {
            points_[i][0] = 100;
            points_[i][1] = static_cast<int16_t>(c.ys[i]);
            sizes_[i][0] = 40;
            sizes_[i][1] = 80;
        }
        t_.traj_cnt = static_cast<int16_t>(n);
        t_.type = c.type;
        t_.birth_box[0] = 100;
        t_.birth_box[1] = static_cast<int16_t>(c.ys[0]);
        t_.scale_w = t_.scale_h = 1000;
        EXPECT_EQ(c.moving, checkMotionFromBirth(&t_, 1080, 1920));
    }
}

// The step ring rolls from the 21st entry on; the vertical signs count like the horizontal ones;
// the early entries are apart at an overlap of 74 % and not at exactly an eighth of width plus
// height; a box as far from its birth point as it is wide is still inside its birth box.
TEST_F(MotMovement, stepRingRollsAndItsBounds) {
    env_->alg_type = 2;
    env_->alg_sub_type = 8;
    std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
    t_.left_birth_box = 1;
    for (int n = 2; n <= 20; ++n) {
        walk(n, 1, 0);
        checkMotionSteps(&t_, env_.get());
    }
    EXPECT_EQ(0, t_.step_ring[0][0]);
    walk(21, 1, 0);
    points_[20][0] = static_cast<int16_t>(points_[19][0] - 1);
    checkMotionSteps(&t_, env_.get());
    EXPECT_EQ(1, t_.step_ring[0][0]) << "the ring moved one place";
    EXPECT_EQ(-1, t_.step_ring[19][0]);

    // Six steps down and one up in 20: 5 more than a fifth.
    walk(21, 0, 0);
    std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
    for (int i = 1; i <= 6; ++i) t_.step_ring[i][1] = 1;
    t_.step_ring[7][1] = -1;
    EXPECT_EQ(1, checkMotionSteps(&t_, env_.get()));

    // The newest five of 36 entries shifted across from the earliest five.
    auto early = [&](int w, int h, int shift) {
        walk(36, 0, 0);
        for (int i = 0; i < 36; ++i) {
            sizes_[i][0] = w;
            sizes_[i][1] = h;
        }
        for (int i = 31; i < 36; ++i) points_[i][0] = static_cast<int16_t>(100 + shift);
        std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
        t_.static80 = 0;
        return checkMotionSteps(&t_, env_.get());
    };
    int shift74 = -1;
    for (int d = 20; d < 40 && shift74 < 0; ++d) {
        const int16_t a[4] = {100, 100, 200, 200},
                      b[4] = {static_cast<int16_t>(100 + d), 100, 200, 200};
        int16_t ov[3];
        MOT_BoxOverlapRatios(a, b, ov);
        if (ov[2] == 74) shift74 = d;
    }
    ASSERT_GT(shift74, 0);
    ASSERT_LE(shift74, 50) << "closer than an eighth of width plus height";
    EXPECT_EQ(1, early(200, 200, shift74));
    EXPECT_EQ(0, early(800, 20, 102)) << "102 is (800 + 20) / 8, overlapping by more than 74 %";

    // Birth box 300 x 400, box 100 x 400 a width to its side: overlapping by a third, still in.
    walk(5, 0, 0);
    std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
    t_.left_birth_box = 0;
    t_.birth_box[0] = 500;
    t_.birth_box[1] = 500;
    t_.birth_box[2] = 300;
    t_.birth_box[3] = 400;
    t_.box[0] = 600;
    t_.box[1] = 500;
    t_.box[2] = 100;
    t_.box[3] = 400;
    EXPECT_EQ(0, checkMotionSteps(&t_, env_.get()));
    EXPECT_EQ(0, t_.left_birth_box);
}

// Windows whose steps grow by the square of the entry, so that every window length and skip
// gives its own mean: the recent velocity is the mean of the last two steps, the weighted one
// looks back 4 from 5 before the newest, and the mean size takes the current box and the last
// five entries before the newest.
TEST_F(MotMotion, normalUpdateTakesEachWindowAtItsOwnLength) {
    mot_enviro_t env = kalmanSkipped();
    const struct {
        const char* what;
        bool matched;
        int state;
    } cases[] = {{"matched", true, MOT_STATE_TRACKED},
                 {"held by single-object tracking", false, MOT_STATE_SOT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTrack(1, c.matched, c.state, 300, 80);
        int16_t x = 0;
        for (int i = 0; i < 20; ++i) {
            x = static_cast<int16_t>(x + i * i);
            points_[i][0] = x;
            sizes_[i][0] = 10 * i;
        }
        ASSERT_EQ(0, Model_MotionUpdate(&t_, &env));
        EXPECT_EQ(342, t_.vel_recent_x) << "(19² + 18²) / 2";
        if (c.matched) {
            EXPECT_EQ(96, t_.vel_weighted_x) << "(196·1 + 169·2 + 144·3 + 121·4) / 5 / 3";
            EXPECT_EQ(183, t_.scale_w) << "(300 + 10·(18 + 17 + 16 + 15 + 14)) / 6";
        }
    }
}

// The filter starts from the box's aspect as a real quotient, not a whole-number one.
TEST_F(MotMotion, kalmanStartsFromTheAspectAsARealQuotient) {
    t_.kalman = kalman();
    ASSERT_NE(nullptr, t_.kalman);
    const mot_enviro_t env = enviro(1, 6);
    t_.box[0] = 100;
    t_.box[1] = 120;
    t_.box[2] = 50;
    t_.box[3] = 80;
    ASSERT_EQ(0, Model_MotionInit(&t_, &env));
    EXPECT_FLOAT_EQ(0.625f, static_cast<float>(t_.kalman->x_pred->data[2][0]));
    EXPECT_FLOAT_EQ(80.0f, static_cast<float>(t_.kalman->x_pred->data[3][0]));
}

// Without a ready conversion the destination is the source box itself: the PTZ update's mean
// size takes the current box and the four entries before the newest.
TEST_F(MotMotion, ptzUpdateWithoutAConversionTakesTheMeanSizeOfItsWindow) {
    PtzScene scene;
    walk(10, 10, 0);  // x 100 ... 190
    for (int i = 0; i < 10; ++i) {
        sizes_[i][0] = 10 * (i + 1);
        sizes_[i][1] = 20 * (i + 1);
    }
    t_.motion_ptz = scene.ptz;
    t_.box[0] = 200;
    t_.box[1] = 100;
    t_.box[2] = 300;
    t_.box[3] = 400;
    ASSERT_EQ(0, Model_MotionUpdatePTZ(&t_, &scene.env, &scene.module));
    EXPECT_EQ(120, t_.scale_w) << "(300 + 90 + 80 + 70 + 60) / 5";
    EXPECT_EQ(200, t_.scale_h) << "(400 + 180 + 160 + 140 + 120) / 5";
    EXPECT_EQ(80, t_.dis_long_x) << "200 - 120";
    EXPECT_EQ(10, t_.vel_long_x) << "over the 8 frames since entry 2";
    EXPECT_EQ(40, t_.dis_short_x) << "200 - 160";
    EXPECT_EQ(t_.vel_long_x, t_.vel_x);
}

// The corners of the boxes: a box that widens about a fixed centre moves its left corners left
// and its right corners right; half sizes are whole pixels, so an odd width alternating with an
// even one leaves the corner where it was.
TEST_F(MotMotion, directionCheckCornersOfWideningAndOddBoxes) {
    t_.box[2] = 300;
    t_.box[3] = 400;
    walk(5, 0, 0);
    for (int i = 0; i < 5; ++i) sizes_[i][0] = 40 + 8 * i;
    t_.match_cnt = 5;
    const struct { int corner, quadrant; } corners[] = {{1, 1}, {2, 1}, {3, 0}, {4, 0}};
    for (const auto& c : corners) {
        Model_MotionDirectionCheck(&t_, 3000.0f, c.corner);
        EXPECT_EQ(10, t_.dir_quadrant[c.quadrant]) << c.corner;
    }
    for (int i = 0; i < 5; ++i) sizes_[i][0] = i % 2 ? 41 : 40;
    for (int corner = 1; corner <= 4; ++corner) {
        Model_MotionDirectionCheck(&t_, 3000.0f, corner);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(0, t_.dir_quadrant[q]) << corner << " " << q;
        EXPECT_EQ(0.0f, t_.dir_triple[0][1][0]) << corner;
    }
}

// Large steps are those of at least (D / 3000)·24·(d / 500) pixels: 24 for an image diagonal of
// 3000 and a box diagonal of 500. Eight pairs in one quadrant with the other two counted nowhere
// are not enough for consistency (more than 8 are needed); the step cosines keep 1 on their
// diagonal.
TEST_F(MotMotion, directionCheckLargeStepsAndTheQuadrantCount) {
    t_.box[2] = 300;
    t_.box[3] = 400;
    walk(5, 15, 0);
    t_.match_cnt = 5;
    EXPECT_EQ(1, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    EXPECT_EQ(6, t_.dir_large) << "the pairs 30, 45 and 60 pixels apart";
    const int16_t xs[5] = {100, 100, 101, 102, 102};
    for (int i = 0; i < 5; ++i) points_[i][0] = xs[i];
    t_.dir_fail = 0;
    EXPECT_EQ(0, Model_MotionDirectionCheck(&t_, 3000.0f, 0));
    EXPECT_EQ(8, t_.dir_quadrant[0]);
    EXPECT_EQ(1, t_.dir_fail);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1.0f, t_.dir_cos[i][i]) << i;
}

// A matched face's long velocity is (5, 0) whatever its trajectory.
TEST_F(MotMotion, aMatchedFaceMovesFivePixelsRightAndNoneDown) {
    mot_enviro_t env = enviro(1, 7);
    env.opt_kalman_time_consum = 1;
    walk(20, 3, 7);
    t_.type = 6;
    t_.matched = 1;
    t_.box[2] = 40;
    t_.box[3] = 80;
    ASSERT_EQ(0, Model_MotionUpdate(&t_, &env));
    EXPECT_EQ(5, t_.vel_long_x);
    EXPECT_EQ(0, t_.vel_long_y);
}

// A track of kind (1, 7) found again after a gap replays its last entries into a fresh filter,
// each with its own aspect: a trajectory of boxes half as wide as high leaves the filter at an
// aspect of one half.
TEST_F(MotMotion, aFoundTrackOfTheFixedNoiseKindReplaysItsEntriesWithTheirAspect) {
    t_.kalman = kalman();
    ASSERT_NE(nullptr, t_.kalman);
    const mot_enviro_t env = enviro(1, 7);
    walk(12, 5, 0);
    t_.matched = 1;
    t_.match_frm = 1;
    t_.age = 12;
    t_.box[0] = 160;
    t_.box[1] = 100;
    t_.box[2] = 40;
    t_.box[3] = 80;
    ASSERT_EQ(0, Model_MotionUpdate(&t_, &env));
    EXPECT_NEAR(0.5, t_.kalman->x_pred->data[2][0], 1e-3);
    EXPECT_NEAR(80.0, t_.kalman->x_pred->data[3][0], 0.5);
}

// Bounds of each check that the cases above do not reach: the shortest trajectory a mean size
// judges, the age a far movement needs, the early steps' floor of the birth check, the entry count
// from which the early entries are compared, the half of the ring one direction must pass, and how
// near the left or right side a vehicle counts as at the edge.
TEST_F(MotMovement, boundsOfTheTrajectoryAgeAndEdges) {
    // Mean size of a vehicle-like object (0.618 of 40 across): two entries already judge it.
    for (const int n : {1, 2}) {
        walk(n, 0, 0);
        points_[n - 1][0] = 300;
        t_.type = 3;
        t_.age = 10;
        t_.birth_box[0] = t_.birth_box[1] = 100;
        EXPECT_EQ(n == 2 ? 1 : 0, checkMotionAvgSize(&t_, 1080, env_.get())) << n;
    }
    // Far: 95 across low in a 1080-line picture (threshold 90) counts past the fifth frame only.
    for (const int age : {5, 6}) {
        walk(10, 0, 0);
        for (int i = 0; i < 10; ++i) points_[i][1] = 1070;
        points_[9][0] = 195;
        t_.type = 3;
        t_.age = static_cast<uint16_t>(age);
        EXPECT_EQ(age == 6 ? 1 : 0, checkMotionFar(&t_, 1080)) << age;
    }
    // From birth, 40 down (threshold 32.4 in the third quarter): the entries must pass the early
    // steps' reach from entry 0 to entry 2, at least 8 lines; only one of four does when the step
    // before the last is 5 (or 9 against a reach of 10).
    const struct {
        int first, fourth, moving;
    } births[] = {{500, 505, 0}, {500, 510, 1}, {490, 509, 0}, {490, 511, 1}};
    for (const auto& c : births) {
        SetUp();
        const int ys[5] = {c.first, 500, 500, c.fourth, 540};
        for (int i = 0; i < 5; ++i) {
            points_[i][0] = 100;
            points_[i][1] = static_cast<int16_t>(ys[i]);
            sizes_[i][0] = 40;
            sizes_[i][1] = 80;
        }
        t_.traj_cnt = 5;
        t_.type = 3;
        t_.birth_box[0] = 100;
        t_.birth_box[1] = 500;
        t_.scale_w = t_.scale_h = 1000;
        EXPECT_EQ(c.moving, checkMotionFromBirth(&t_, 1080, 1920)) << c.first << "/" << c.fourth;
    }
    // Steps: the newest five entries apart from the earliest five move a track of 36 entries, not
    // one of 35; and 7 steps right against 6 left of 20 is no majority.
    env_->alg_type = 2;
    env_->alg_sub_type = 8;
    for (const int n : {35, 36}) {
        SetUp();
        walk(n, 0, 0);
        for (int i = 0; i < n; ++i) {
            sizes_[i][0] = 800;
            sizes_[i][1] = 20;
        }
        for (int i = n - 5; i < n; ++i) points_[i][0] = 210;
        std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
        t_.left_birth_box = 1;
        t_.static80 = 0;
        EXPECT_EQ(n == 36 ? 1 : 0, checkMotionSteps(&t_, env_.get())) << n;
    }
    walk(21, 0, 0);
    std::memset(t_.step_ring, 0, sizeof(t_.step_ring));
    for (int i = 0; i < 7; ++i) t_.step_ring[1 + i][0] = 1;
    for (int i = 0; i < 6; ++i) t_.step_ring[8 + i][0] = -1;
    t_.left_birth_box = 1;
    EXPECT_EQ(0, checkMotionSteps(&t_, env_.get()));
    // Fixed: a vehicle 100 across whose box ends 60 pixels from the left or right side is not at
    // the edge (0.02 of 1920 is 38.4) and moves; one 30 pixels from it needs 160.
    const struct {
        int x, bx, moving;
    } vehicles[] = {{80, 180, 1}, {50, 150, 0}, {1840, 1740, 1}, {1870, 1770, 0}};
    for (const auto& c : vehicles) {
        at(2, c.x, 900, c.bx, 900, 5);
        EXPECT_EQ(c.moving, checkMotionFixed(&t_, 1080, 1920, env_.get())) << c.x;
    }
}

}  // namespace
}  // namespace zvmot
