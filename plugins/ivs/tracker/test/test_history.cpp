// The direction value of a trajectory (recent against early movement) against the plain walk
// over its entries, on random trajectories with random lost entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {
namespace {

// v is 100 times the cosine between the two mean movements, rounded down; (rx, ry) is the recent
// mean and (ex, ey) the early one, in whole pixels per entry.
struct Walk {
    int16_t v, rx, ry, ex, ey;
};

// The walk as written: every entry visited one by one.
Walk plainWalk(const int16_t (*pts)[2], const int32_t* lost, int32_t n) {
    const Walk zero{0, 0, 0, 0, 0};
    if (n <= 1) return zero;
    int32_t matched = 0;
    // Entry 0 is left out of the count even when it is not lost, so a value needs at least 21
    // matched entries after it.
    for (int32_t i = 1; i < n; ++i)
        if (!lost[i]) ++matched;
    if (n <= 19 || matched <= 20) return zero;
    int32_t i = n - 1, walked = 0, steps = 0, prev = -1;
    double sx = 0, sy = 0;
    // Walks from the newest entry back until four steps between matched entries are summed. Each
    // step is older minus newer, so both means point backwards and their cosine is unaffected.
    while (i >= 0 && walked < 20 && steps < 4) {
        if (!lost[i]) {
            if (prev >= 0) {
                sx += pts[i][0] - pts[prev][0];
                sy += pts[i][1] - pts[prev][1];
                ++steps;
            }
            prev = i;
        }
        ++walked;
        --i;
    }
    // Lost entries count in the divisor too: with none lost, four steps span five entries and are
    // divided by 5.
    const int32_t kr = walked;
    if (walked >= 20 || i < 0) return zero;
    const int32_t endRecent = i;
    int32_t cnt = steps;
    // Skips the middle so that the early part starts near the oldest matched entries. With 31
    // entries and none lost, matched is 30, the recent part takes 30 to 26, and cnt going from 4
    // to 20 passes 25 to 10.
    while (cnt < matched - 10) {
        if (i < 0) return zero;
        if (!lost[i]) ++cnt;
        --i;
    }
    prev = -1;
    int32_t esteps = 0;
    double ex = 0, ey = 0;
    while (i >= 0 && esteps < 10) {
        if (!lost[i]) {
            if (prev >= 0) {
                ex += pts[i][0] - pts[prev][0];
                ey += pts[i][1] - pts[prev][1];
                ++esteps;
            }
            prev = i;
        }
        --i;
    }
    // The skipped middle is part of this span: in the same example nine early steps are divided by
    // 26, not by 10.
    const int32_t ke = endRecent - i;
    if (ke <= 0 || kr <= 0) return zero;
    // The casts cut towards zero, so slow movement can vanish: four steps of one pixel over five
    // entries give 0.
    const int16_t rx = static_cast<int16_t>(sx / kr), ry = static_cast<int16_t>(sy / kr);
    const int16_t exx = static_cast<int16_t>(ex / ke), eyy = static_cast<int16_t>(ey / ke);
    const double dot = double(rx) * exx + double(ry) * eyy;
    const double nr = std::sqrt(double(rx) * rx + double(ry) * ry),
                 ne = std::sqrt(double(exx) * exx + double(eyy) * eyy);
    // The small term avoids dividing by zero when a mean is zero. It also keeps (-3, 0) against
    // (-1, 0) just below 100, which floor turns into 99.
    return {static_cast<int16_t>(std::floor(100.0 * dot / (nr * ne + 0.00001))), rx, ry, exx, eyy};
}

TEST(MotHistory, directionValueAgreesWithThePlainWalk) {
    std::mt19937 rng(5);
    constexpr int32_t kLen = 100;
    int16_t pts[kLen][2], dir[kLen], recent[kLen][2], early[kLen][2];
    int32_t lost[kLen];
    mot_tracker_t t;
    std::memset(&t, 0, sizeof t);
    t.traj_points = pts;
    t.traj_lost = lost;
    t.traj_dir = dir;
    t.traj_vec_recent = recent;
    t.traj_vec_early = early;
    int nonZero = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int32_t n = static_cast<int32_t>(rng() % (kLen + 1));
        const double lostRate = (rng() % 8) / 10.0;  // from none lost to most lost
        int16_t x = 500, y = 400;
        const int16_t vx = static_cast<int16_t>(static_cast<int>(rng() % 9) - 4),
                      vy = static_cast<int16_t>(static_cast<int>(rng() % 9) - 4);
        for (int32_t i = 0; i < n; ++i) {
            // The extra 3 pixels in the second half make recent and early movement differ in
            // direction.
            x = static_cast<int16_t>(x + vx + static_cast<int>(rng() % 5) - 2 +
                                     (i > n / 2 ? 3 : 0));
            y = static_cast<int16_t>(y + vy + static_cast<int>(rng() % 5) - 2);
            pts[i][0] = x;
            pts[i][1] = y;
            lost[i] = (rng() % 1000) < lostRate * 1000 ? 1 : 0;
        }
        t.traj_cnt = static_cast<int16_t>(n);
        const Walk want = plainWalk(pts, lost, n);
        const int16_t got = mot_direction_value(&t);
        ASSERT_EQ(want.v, got) << "trial " << trial;
        // The arrays keep values from earlier trials, so the zeros of an early out must be written
        // too; an empty trajectory has no last entry to check.
        if (n > 0) {
            ASSERT_EQ(want.rx, recent[n - 1][0]) << "trial " << trial;
            ASSERT_EQ(want.ry, recent[n - 1][1]) << "trial " << trial;
            ASSERT_EQ(want.ex, early[n - 1][0]) << "trial " << trial;
            ASSERT_EQ(want.ey, early[n - 1][1]) << "trial " << trial;
        }
        nonZero += want.v != 0;
    }
    EXPECT_GT(nonZero, 300);  // the walks were taken, not only the early outs
}

}  // namespace
}  // namespace zvmot
