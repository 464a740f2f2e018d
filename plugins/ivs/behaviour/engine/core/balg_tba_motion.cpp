// Motion grades of the engine's objects: 1 still up to 7 clearly moving. Vehicles (decided type 2)
// are graded from the spread of their box centre over a short and a long window, every other
// object from how consistently its box centre keeps moving along its trajectories.
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

constexpr int32_t kMaxEntries = 51;  // 50 steps per axis
constexpr int32_t kMaxSteps = kMaxEntries - 1;

float thresholdFor(int32_t sensity, const balg_geometry_stat_t& s) {
    if (sensity == 9 || sensity == 10) return 60.0f;
    if (sensity == 7 || sensity == 8) {
        const float area = s.width_mean * s.height_mean;
        if (area < 900.0f) return 60.0f;
        if (area < 1200.0f) return 170.0f;
        if (area < 1500.0f) return 280.0f;
        if (area < 1800.0f) return 390.0f;
        return 500.0f;
    }
    return 500.0f;
}

int32_t progressThreshold(int32_t s) {
    static const int32_t kTable[10] = {10, 10, 10, 6, 6, 6, 3, 3, 3, 0};
    return (s >= 1 && s <= 10) ? kTable[s - 1] : 6;
}

// Steps between neighbouring entries of the newest (at most 51) entries that hold a box, oldest
// pair first. A frame in which the tracker kept the object without seeing it hands the engine an
// empty box: it is no position (a step to it and back would read as a walker turning twice) and
// is left out, as the rules leave it out of their positions.
void buildSeries(const loop_queue_t* q, int32_t* dx, int32_t* dy, int32_t* n) {
    *n = 0;
    const int32_t size = loop_queue_get_size(q);
    int32_t cx[kMaxEntries], cy[kMaxEntries], E = 0;  // newest first
    // The queue holds `size` entries: each is read in place.
    for (int32_t k = 1; k <= size && E < kMaxEntries; ++k) {
        const auto* b = static_cast<const balg_base_info_t*>(loop_queue_peek_k(q, k));
        if (b->rect.lr.x <= b->rect.ul.x || b->rect.lr.y <= b->rect.ul.y) continue;
        cx[E] = (b->rect.ul.x + b->rect.lr.x) / 2;
        cy[E] = (b->rect.ul.y + b->rect.lr.y) / 2;
        ++E;
    }
    if (E < 2) return;
    const int32_t steps = E - 1;
    for (int32_t i = 0; i < steps; ++i) {
        const int32_t k = steps - i;  // the newer entry of the pair
        dx[i] = cx[k] - cx[k - 1];
        dy[i] = cy[k] - cy[k - 1];
    }
    *n = steps;
}

}  // namespace

int32_t balg_motion_progress_count(const int32_t* v, int32_t n) {
    if (n <= 0 || v == nullptr) return 0;
    int32_t A[kMaxSteps + 2];
    const int32_t m = n > kMaxSteps + 2 ? kMaxSteps + 2 : n;
    A[0] = 1;
    int64_t S = v[0], P = 0;
    int32_t a = 0;
    for (int32_t i = 1; i < m; ++i) {
        const int64_t x = v[i];
        if (x * S == 0) {
            A[i] = A[i - 1];
        } else if (x * S > 0) {
            if (P == 0) {
                A[i] = A[i - 1] + 1;
            } else {
                P += x;
                if (x * P > 0) {
                    A[i] = A[a] + 1;
                    P = 0;
                } else {
                    A[i] = A[a];
                }
            }
        } else {
            P += x;
            int64_t sum = x;
            int32_t found = -1;
            for (int32_t j = i - 1; j >= 0; --j) {
                sum += v[j];
                if (x * sum < 0) {
                    found = j;
                    break;
                }
            }
            A[i] = found >= 0 ? A[found] : A[0];
            if (A[i] < A[i - 1]) {
                A[i - 1] = A[i];  // the k = i - 1 step of the lowering walk below
                for (int32_t k = i - 2; k >= 0 && A[k] > A[k + 1]; --k) A[k] = A[k + 1];
            }
            a = i;
        }
        S += x;
    }
    return A[m - 1];
}

int32_t balg_motion_trajectory_filter(int32_t* v, int32_t* n, int32_t a, int32_t b) {
    const int32_t len = *n;
    if (len <= 0) return 0;
    int32_t p = 0, q = 0;
    int64_t Sp = 0, Sq = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (v[i] > 0) {
            ++p;
            Sp += v[i];
        } else if (v[i] < 0) {
            ++q;
            Sq += v[i];
        }
    }
    const float Mp = p > 0 ? static_cast<float>(Sp) / static_cast<float>(p) : 0.0f;
    const float Mq = q > 0 ? static_cast<float>(Sq) / static_cast<float>(q) : 0.0f;
    int32_t mc = 0;
    int64_t ms = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (static_cast<float>(v[i]) > Mq && static_cast<float>(v[i]) < Mp) {
            ++mc;
            ms += v[i];
        }
    }
    const float Mm = mc > 0 ? static_cast<float>(ms) / static_cast<float>(mc) : 0.0f;
    if (!(p > 0 && q > 0)) return 0;
    const float R = static_cast<float>(p) / q > static_cast<float>(q) / p
                        ? static_cast<float>(p) / q
                        : static_cast<float>(q) / p;
    if (!(R < 3.0f && static_cast<float>(a) > std::abs(Mm))) return 0;
    int32_t pos[kMaxSteps + 4];
    int32_t np = 0;
    pos[np++] = 0;
    bool any = false;
    for (int32_t i = 0; i < len && np < kMaxSteps + 3; ++i) {
        if (v[i] > b || v[i] < -b) {
            pos[np++] = i;
            any = true;
        }
    }
    if (!any) return 0;
    pos[np++] = len - 1;
    int32_t g = -1, j = 0;
    for (int32_t i = 0; i + 1 < np; ++i) {
        const int32_t gap = pos[i + 1] - pos[i];
        if (gap > g) {
            g = gap;
            j = pos[i];
        }
    }
    if (g <= 12 || g - 1 > len) {
        *n = 1;
    } else {
        const int32_t keep = g - 1;
        if (j > 0) std::memmove(v, v + j + 1, sizeof(int32_t) * static_cast<size_t>(keep));
        *n = keep;
    }
    return 1;
}

int32_t hyper_get_geometry_motion(const balg_geometry_pack_t* cur, const balg_geometry_pack_t* pre,
                                  int32_t* state, int32_t sensity) {
    const balg_geometry_stat_t& G = cur->global_geometry_stat;
    const balg_geometry_stat_t& L = cur->local_geometry_stat;
    const balg_geometry_stat_t& P = pre->global_geometry_stat;
    const float T = thresholdFor(sensity, G), Tl = thresholdFor(sensity, L);
    const bool globalStill = G.center_x_var < T && G.center_y_var < T;
    const bool localStill = L.center_x_var < Tl && L.center_y_var < Tl;
    int32_t grade = 0;
    if (globalStill && localStill) {
        *state = (G.center_x_var > 50.0f || G.center_y_var > 50.0f) ? 2 : 1;
        return 0;
    }
    if (localStill) {
        if (P.center_x_var >= G.center_x_var && P.center_y_var >= G.center_y_var) {
            *state = 3;
            return 0;
        }
        grade = 5;
    } else {
        grade = globalStill ? 6 : 7;
    }
    const auto big = [](float var, float mean, float factor) {
        return var > factor * std::abs(mean) && var > 20.0f;
    };
    bool flag = big(L.velocity_x_var, L.velocity_x_mean, 30.0f) ||
                big(L.velocity_y_var, L.velocity_y_mean, 30.0f);
    if (G.center_x_var > 2500.0f || G.center_y_var > 2500.0f || L.center_x_var > 2500.0f ||
        L.center_y_var > 2500.0f)
        flag = false;
    if (L.velocity_x_var > 2000.0f || L.velocity_y_var > 2000.0f) flag = true;
    if (big(L.velocity_x_var, L.velocity_x_mean, 300.0f) ||
        big(L.velocity_y_var, L.velocity_y_mean, 300.0f) || flag)
        grade = 4;
    *state = grade;
    return 0;
}

int32_t hyper_get_geometry_motion_v2(const loop_queue_t* cont, const loop_queue_t* inter,
                                     int32_t* state, const tba_param_t* p_tba_param,
                                     int32_t sensity) {
    *state = 1;
    int32_t dx[kMaxSteps], dy[kMaxSteps], nx = 0, ny = 0;
    buildSeries(cont, dx, dy, &nx);
    ny = nx;
    bool jitter = false;
    if (p_tba_param->hyper_param.trajectory_filter_enable) {
        const int32_t a = std::abs(p_tba_param->hyper_param.idle_jitter);
        const int32_t b = std::abs(p_tba_param->hyper_param.abnormal_jitter);
        jitter |= balg_motion_trajectory_filter(dx, &nx, a, b) != 0;
        jitter |= balg_motion_trajectory_filter(dy, &ny, a, b) != 0;
    }
    const int32_t h = progressThreshold(sensity);
    // Only whether the larger count of each pair exceeds h matters: the second axis is counted
    // when the first does not already exceed it, and the interval trajectory only when the
    // continuous one leaves the grade open.
    const bool moving =
        balg_motion_progress_count(dx, nx) > h || balg_motion_progress_count(dy, ny) > h;
    if (moving) {
        *state = 7;
        return 0;
    }
    if (jitter) return 0;
    buildSeries(inter, dx, dy, &nx);
    if (balg_motion_progress_count(dx, nx) > h || balg_motion_progress_count(dy, nx) > h)
        *state = 7;
    return 0;
}

int32_t compute_geometry_motion(const tba_mot_obj* p_tba_obj, const tba_param_t* p_tba_param,
                                int32_t sensity, int32_t* p_geometry_motion_state) {
    BALG_CHECK(p_tba_obj != nullptr && p_tba_param != nullptr && p_geometry_motion_state != nullptr,
               "(p_tba_obj != NULL)", "compute_geometry_motion p_tba_obj is null");
    if (p_tba_obj->attr_info.obj_type == 2) {
        BALG_CALL_T(
            hyper_get_geometry_motion(&p_tba_obj->statistics_info.geomotry_pack,
                                      &p_tba_obj->statistics_info.pre_geomotry_pack,
                                      p_geometry_motion_state, sensity),
            "hyper_get_geometry_motion(p_tba_obj->statistics_info.geomotry_pack, "
            "p_tba_obj->statistics_info.pre_geomotry_pack, p_geometry_motion_state, sensity)");
        BALG_LOGI("id:%d, motion_v1 state:%d\n", p_tba_obj->id, *p_geometry_motion_state);
        return 0;
    }
    BALG_CALL_T(
        hyper_get_geometry_motion_v2(p_tba_obj->p_base_cont_traj, p_tba_obj->p_base_inter_traj,
                                     p_geometry_motion_state, p_tba_param, sensity),
        "hyper_get_geometry_motion_v2(p_tba_obj->p_base_cont_traj, p_tba_obj->p_base_inter_traj, "
        "p_geometry_motion_state, p_tba_param, sensity)");
    BALG_LOGI("id:%d, motion_v2 state:%d\n", p_tba_obj->id, *p_geometry_motion_state);
    return 0;
}
