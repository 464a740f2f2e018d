// Measures of a motion track's trajectory (normalised 1/1024 values of its entries): how far and
// how steadily it got from its first point, the fan of its directions, crossings and sharp turns
// of its path, outlier steps and the steadiness of its box.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

int32_t folded(int32_t a, int32_t b) {
    int32_t d = std::abs(a - b);
    return d > 180 ? 360 - d : d;
}

bool longStep(int32_t dx, int32_t dy) {
    return std::abs(dx) > 30 || std::abs(dy) > 30;
}

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * by - ay * bx;
}

struct Segment {
    int32_t x0, y0, x1, y1;
};

bool rangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    const int32_t lo = std::max(std::min(a0, a1), std::min(b0, b1));
    const int32_t hi = std::min(std::max(a0, a1), std::max(b0, b1));
    return hi - lo > 0;
}

bool crossProperly(const Segment& s, const Segment& t) {
    if (!rangesOverlap(s.x0, s.x1, t.x0, t.x1) || !rangesOverlap(s.y0, s.y1, t.y0, t.y1))
        return false;
    const int64_t d1 = cross(s.x1 - s.x0, s.y1 - s.y0, t.x0 - s.x0, t.y0 - s.y0);
    const int64_t d2 = cross(s.x1 - s.x0, s.y1 - s.y0, t.x1 - s.x0, t.y1 - s.y0);
    const int64_t d3 = cross(t.x1 - t.x0, t.y1 - t.y0, s.x0 - t.x0, s.y0 - t.y0);
    const int64_t d4 = cross(t.x1 - t.x0, t.y1 - t.y0, s.x1 - t.x0, s.y1 - t.y0);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

}  // namespace

int32_t od_mov_cal_vector_angle(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return -1;
    if (dx == 0) return dy > 0 ? 90 : 270;
    if (dy == 0) return dx > 0 ? 0 : 180;
    const float q = std::fabs(static_cast<float>(dy) / static_cast<float>(dx));
    const int32_t c = static_cast<int32_t>(std::atan(static_cast<double>(q)) * 180 / 3.14159);
    if (dx > 0 && dy > 0) return c;
    if (dx < 0 && dy > 0) return 180 - c;
    if (dx < 0) return 180 + c;
    return 360 - c;
}

int32_t od_mov_linear_ramp(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x) {
    if (x0 == x1) return 0;
    return (y0 * (x0 - x1) + (y0 - y1) * (x - x0)) / (x0 - x1);
}

int32_t od_mov_cal_track_sector_angle(const track_trajectory_info* list, int32_t n, int32_t,
                                      const int16_t* first) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_cal_track_sector_angle");
    OD_CHECK(first != nullptr, "(p_first_rect_point_1024 != NULL)",
             "check p_first_rect_point_1024 is NULL in od_mov_cal_track_sector_angle");
    int32_t dirs[kTrajectory];
    int32_t nd = 0;
    bool away = false;
    for (int32_t i = 0; i < n && i < kTrajectory; ++i) {
        const int32_t dx = list[i].ncx - first[0], dy = list[i].ncy - first[1];
        if (!away && std::abs(dx) <= 30 && std::abs(dy) <= 30) continue;
        away = true;
        const int32_t a = od_mov_cal_vector_angle(dx, dy);
        if (a >= 0) dirs[nd++] = a;
    }
    if (nd < 2) return 360;
    int32_t widest = 0;
    for (int32_t i = 0; i < nd; ++i)
        for (int32_t j = i + 1; j < nd; ++j) widest = std::max(widest, folded(dirs[i], dirs[j]));
    return widest;
}

int32_t od_mov_is_track_increase_extern(const track_trajectory_info* list, int32_t n, int32_t,
                                        int32_t* inc, int32_t* dec, int32_t* equ) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_is_track_increase_extern");
    OD_CHECK(inc != nullptr, "(p_inc_num != NULL)",
             "check p_inc_num is NULL in od_mov_is_track_increase_extern");
    OD_CHECK(dec != nullptr, "(p_dec_num != NULL)",
             "check p_dec_num is NULL in od_mov_is_track_increase_extern");
    if (!equ) {
        OD_LOGE(" %s failed. %s\n", "(p_equ_num != NULL)",
                "check p_equ_num is NULL in od_mov_is_track_increase_extern");
        return ZVIVS_MOTION_ENORECORD;
    }
    *inc = *dec = *equ = 0;
    int32_t most = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double dx = list[i].ncx - list[0].ncx, dy = list[i].ncy - list[0].ncy;
        const int32_t d = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
        if (d > most)
            ++*inc;
        else if (most - d <= 2)
            ++*equ;
        else
            ++*dec;
        most = std::max(most, d);
    }
    return 0;
}

int32_t od_mov_cal_track_break_across(const track_trajectory_info* list, int32_t n) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_cal_track_break_across");
    if (n <= 1) return 0;
    Segment segs[kTrajectory];
    int32_t ns = 0;
    for (int32_t i = 0; i + 1 < n && i + 1 < kTrajectory; ++i) {
        const track_trajectory_info &a = list[i], &b = list[i + 1];
        if (longStep(b.ncx - a.ncx, b.ncy - a.ncy)) segs[ns++] = {a.ncx, a.ncy, b.ncx, b.ncy};
    }
    int32_t count = 0;
    for (int32_t i = 0; i < ns; ++i)
        for (int32_t j = i + 1; j < ns; ++j) count += crossProperly(segs[i], segs[j]);
    return count;
}

int32_t od_mov_cal_track_break_angle(const track_trajectory_info* list, int32_t n) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_cal_track_break_angle");
    int32_t count = 0;
    for (int32_t i = 0; i < n - 2;) {
        const track_trajectory_info &A = list[i], &B = list[i + 1], &C = list[i + 2];
        const int32_t abx = B.ncx - A.ncx, aby = B.ncy - A.ncy;
        const int32_t bcx = C.ncx - B.ncx, bcy = C.ncy - B.ncy;
        const bool ab = longStep(abx, aby) && (abx || aby), bc = longStep(bcx, bcy) && (bcx || bcy);
        if (ab && bc) {
            const int32_t d1 = od_mov_cal_vector_angle(abx, aby),
                          d2 = od_mov_cal_vector_angle(bcx, bcy);
            if (folded(d1, d2) > 135) {
                if (i + 3 < n) {
                    const track_trajectory_info& D = list[i + 3];
                    const int32_t cdx = D.ncx - C.ncx, cdy = D.ncy - C.ncy;
                    if (longStep(cdx, cdy) && folded(od_mov_cal_vector_angle(cdx, cdy), d1) < 30) {
                        i += 2;
                        continue;
                    }
                }
                ++count;
            }
        }
        i += 1;
    }
    return count;
}

int32_t od_mov_is_track_line_jump(const track_trajectory_info* list, int32_t n) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_is_track_line_jump");
    if (n < 2) return 0;
    int64_t s[kTrajectory];
    int64_t S = 0;
    const int32_t steps = std::min(n, kTrajectory) - 1;
    for (int32_t i = 0; i < steps; ++i) {
        const int64_t dx = list[i + 1].ncx - list[i].ncx, dy = list[i + 1].ncy - list[i].ncy;
        s[i] = dx * dx + dy * dy;
        S += s[i];
    }
    const int64_t div = n > 2 ? n - 2 : 1;
    int32_t jumps = 0;
    for (int32_t i = 0; i < steps; ++i) {
        const int64_t e = (S - s[i]) / div;
        const uint64_t f =
            static_cast<uint64_t>(s[i]) / static_cast<uint64_t>(std::max<int64_t>(e, 1));
        if (s[i] > std::max<int64_t>(e, 100) && f > 4 && (f > 225 || s[i] > 900)) ++jumps;
    }
    return jumps;
}

int32_t od_mov_is_track_rect_size_change(const track_trajectory_info* list, int32_t n) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_is_track_rect_size_change");
    if (n < 1) return 1;
    int32_t high = 0, low = 10000;
    for (int32_t i = 0; i < n && i < kTrajectory; ++i) {
        const int32_t w = list[i].nwidth, h = list[i].nheight;
        if (h > 0) {
            high = h;
            low = h > 9999 ? std::min(low, w) : h;
        } else {
            high = std::max(high, w);
            low = h;
        }
    }
    return high - low <= 10 ? 1 : 0;
}

int32_t od_mov_cal_track_rect_overlap_change(const track_trajectory_info* list, int32_t n) {
    OD_CHECK(list != nullptr, "(p_track_trajectory_info_list != NULL)",
             "check p_track_trajectory_info_list is NULL in od_mov_cal_track_rect_overlap_change");
    const int32_t m = std::min(n, kTrajectory) - 1;
    if (m <= 0) return 0;
    int64_t a[kTrajectory];
    int64_t sum = 0;
    for (int32_t i = 0; i < m; ++i) {
        a[i] = od_mov_rect_overlap_1024(list[i].nbox, list[i + 1].nbox, 0);
        sum += a[i];
    }
    const int64_t mean = sum / m;
    int64_t dev = 0;
    for (int32_t i = 0; i < m; ++i) dev += std::llabs(a[i] - mean);
    return static_cast<int32_t>(dev / m);
}

}  // namespace kvmotion
