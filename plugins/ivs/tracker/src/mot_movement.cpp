/*
 * Decides whether a track has really moved or only jitters in place. The checks compare the newest
 * trajectory point with the birth box or an older point, or count the directions of recent steps,
 * and return nonzero for movement. Pixel limits depend on the track's type and, in several checks,
 * on box size and on how high in the image it stands. Only checkMotionSteps changes the track; it
 * keeps a history of steps and a flag between calls. The checks that read scale or dis_long need
 * the motion update to have run first.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"

namespace zvmot {

// The integer division leaves two results for sizes from zero up: 0.5 below ref and 1.5 from ref
// upwards. Against 1080, a side of 720 gives 0.5 and 2160 gives 1.5.
static float positionFactor(int32_t side, int32_t ref) {
    return static_cast<float>((side > ref ? 1 : side / ref)) + 0.5f;
}

// The band of a y value: 0 top quarter, 1 second, 2 third, 3 none.
static int band(int32_t y, int32_t H) {
    // With H 1080 the limits are 270, 540 and 810; a y of exactly 270 already belongs to band 1.
    if (y < H / 4) return 0;
    if (y < H / 2) return 1;
    if (y < 3 * H / 4) return 2;
    return 3;
}

static void birthDistance(const mot_tracker_t* t, int32_t* dx, int32_t* dy) {
    int32_t n = t->traj_cnt;
    if (n < 1) {
        *dx = *dy = 0;
        return;
    }
    *dx = std::abs(t->traj_points[n - 1][0] - t->birth_box[0]);
    *dy = std::abs(t->traj_points[n - 1][1] - t->birth_box[1]);
}

static bool smallTargetKind(const mot_tracker_t* t, const mot_enviro_t* env) {
    return mot_kind(env, 1, 7) && env->system_running_mode == 4 && t->type == 1;
}

// Derives the limits from the mean size of the recent entries, at most 29 for type 1 and 19 for
// the rest. For type 1 at H 1080, a mean of 40 by 100 asks for 40 pixels in x or 50 in y, before
// any reduction for small targets.
int32_t checkMotionAvgSize(const mot_tracker_t* t, int32_t H, const mot_enviro_t* env) {
    const int32_t n = t->traj_cnt;
    if (n < 2) return 0;
    int32_t c = t->type == 1 ? (n < 30 ? n : 30) : (n < 20 ? n : 20);
    float aw = 0, ah = 0;
    int32_t cnt = c - 1;
    for (int32_t i = n - cnt; i < n; ++i) {
        aw += static_cast<float>(t->traj_sizes[i][0]);
        ah += static_cast<float>(t->traj_sizes[i][1]);
    }
    if (cnt > 0) {
        aw /= cnt;
        ah /= cnt;
    }
    // Taken before aw is scaled below, so the small-target steps judge the measured size.
    int32_t m = static_cast<int32_t>(aw < ah ? aw : ah);
    float fx, fy;
    int32_t e = 5;
    bool skipSmall = false;
    if (t->type == 2) {
        fx = 0.618f * aw;
        if (ah > 0.3f * H) {
            fy = 0.618f * ah;
        } else {
            fy = ah;
            if (ah > 0 && aw / ah < 1.8f) fx = aw;
        }
    } else {
        fy = ah;
        if (ah > 0.2f * H) {
            fy = 0.2f * H;
            aw *= 0.35f;
        }
        if (t->type == 1) {
            fy *= 0.5f;
            fx = aw;
        } else if (t->type == 6) {
            int32_t div = H <= 1080 ? 1 : H / 1080;
            if (aw / div < 30) {
                fy *= 1.5f;
                fx = 2 * aw;
            } else {
                // Zero limits make the distance test below pass for any position, leaving age
                // alone to decide.
                fx = fy = 0;
                skipSmall = true;
            }
        } else {
            fy *= 0.618f;
            fx = 0.618f * aw;
        }
    }
    if (!skipSmall && smallTargetKind(t, env)) {
        if (t->merge_info)
            MOT_LOGI("motion1 >> merge_id:%d, type:%d, avgwh_min:%d, traj_cnt:%d\n",
                     t->merge_info->merge_id, t->type, m, n);
        // Small boxes move few pixels, so the limits shrink with m. Up to 29 no distance is asked
        // for once there are three entries; from 30 to 39 a box whose top edge lies within 0.6 * m
        // of the image top passes from the fourth entry.
        if (m <= 29) {
            if (n > 2) return 1;
        } else if (m <= 39) {
            if (n <= 20) {
                if (n > 3 && 0.6f * m > std::abs(t->box[1] - t->box[3] / 2)) return 1;
                e = 3;
                fx *= 0.418f;
                fy *= 0.418f;
            } else {
                e = 5;
                fx *= 0.218f;
                fy *= 0.218f;
            }
        } else if (m <= 59) {
            e = 4;
            fx *= 0.618f;
            fy *= 0.618f;
        } else if (m <= 79) {
            fx *= 0.818f;
            fy *= 0.818f;
        }
    }
    int32_t dx, dy;
    birthDistance(t, &dx, &dy);
    // Reaching the limit on one axis is enough; the track must also be older than e.
    if (dx < fx && dy < fy) return 0;
    return t->age > e;
}

int32_t checkMotionFixed(const mot_tracker_t* t, int32_t H, int32_t W, const mot_enviro_t* env) {
    const int32_t n = t->traj_cnt;
    if (n < 1) return 0;
    float tx, ty;
    if (t->type == 1) {
        tx = 50;
        ty = 40;
    } else {
        tx = 100;
        ty = 80;
        if (t->type == 2) {
            // A type 2 box close to the image border gets the wider limit of 160, since its centre
            // can shift as the border cuts the box. At 1920 by 1080 the margins are 38.4 and 6.48
            // pixels.
            int16_t r[4];
            MOT_BoxToRect(t->box, r);
            if (r[0] < 0.02f * W || r[2] > W - 0.02f * W || r[1] < 0.006f * H ||
                r[3] > H - 0.006f * H)
                tx = ty = 160;
        }
    }
    switch (band(t->traj_points[n - 1][1], H)) {
        case 0:
            tx *= 0.5f;
            ty *= 0.45f;
            break;
        case 1:
            tx *= 0.75f;
            ty *= 0.8f;
            break;
        case 2:
            tx *= 0.9f;
            ty *= 0.9f;
            break;
        default:
            break;
    }
    const int32_t wn = t->traj_sizes[n - 1][0], hn = t->traj_sizes[n - 1][1];
    // Comes after the band scaling so that tall type 2 boxes keep at least 100 by 80 even in the
    // top band. If the box is also wide, x needs half its height: 400 tall asks for 200.
    if (t->type == 2 && hn > 0.2f * H) {
        tx = tx > 100 ? tx : 100;
        ty = ty > 80 ? ty : 80;
        if (wn > 0.2f * W && tx < 0.5f * hn) tx = 0.5f * hn;
    }
    if (smallTargetKind(t, env)) {
        int32_t m = hn < wn ? hn : wn;
        if (t->merge_info)
            MOT_LOGI("motion2 >> merge_id:%d, type:%d, wh_min:%d, traj_cnt:%d\n",
                     t->merge_info->merge_id, t->type, m, n);
        if (m <= 29) {
            if (n > 2) return 1;
        } else if (m <= 44) {
            MOT_LOGI("motion2 >> index:%d, type:%d, wh_min:%d\n", t->innerIndex, t->type, m);
            if (n > 3 && 0.6f * m > std::abs(t->box[1] - t->box[3] / 2)) {
                MOT_LOGI("motion2 >> index:%d, type:%d wh_min:%d return 1\n", t->innerIndex,
                         t->type, m);
                return 1;
            }
            tx *= 0.4f;
            ty *= 0.4f;
        } else if (m <= 59) {
            tx *= 0.65f;
            ty *= 0.65f;
        } else if (m <= 79) {
            tx *= 0.85f;
            ty *= 0.85f;
        }
    }
    int32_t dx, dy;
    birthDistance(t, &dx, &dy);
    if (dx < tx && dy < ty) return 0;
    return t->age >= 3;
}

// Compares the newest point with one up to 30 entries back for type 1, or 20 for the rest, not
// with the birth box. At n 50 type 1 looks at entry 19; a shorter trajectory falls back to entry
// 0.
int32_t checkMotionFar(const mot_tracker_t* t, int32_t H) {
    const int32_t n = t->traj_cnt;
    if (n < 2) return 0;
    const float sH = positionFactor(H, 1080);
    float ty = 30 * sH, tx = 60 * sH;
    int32_t e;
    if (t->type == 1) {
        e = n < 30 ? n : 30;
        tx *= 0.5f;
        ty *= 0.5f;
    } else {
        e = n < 20 ? n : 20;
    }
    switch (band(t->traj_points[n - 1][1], H)) {
        case 0:
            tx *= 0.7f;
            ty *= 0.7f;
            break;
        case 1:
            ty *= 0.8f;
            tx *= 0.75f;
            break;
        case 2:
            tx *= 0.9f;
            ty *= 0.9f;
            break;
        default:
            break;
    }
    int32_t r = n - 1 - e > 0 ? n - 1 - e : 0;
    if (std::abs(t->traj_points[n - 1][0] - t->traj_points[r][0]) >= tx) return t->age > 5;
    return std::abs(t->traj_points[n - 1][1] - t->traj_points[r][1]) >= ty && t->age > 5;
}

int32_t checkMotionFromBirth(const mot_tracker_t* t, int32_t H, int32_t W) {
    const int32_t n = t->traj_cnt;
    // Entry 2 is read below, so three entries are needed.
    if (n <= 2) return 0;
    const int32_t wn = t->traj_sizes[n - 1][0], hn = t->traj_sizes[n - 1][1];
    const bool large = hn > H / 3 || wn > W / 3;
    const float sW = positionFactor(W, 1920), sH = positionFactor(H, 1080);
    float tx, ty;
    if (t->type == 1) {
        tx = 60 * sW * 0.6f;
        ty = 30 * sH * 0.6f;
    } else if (t->type == 6) {
        tx = 20 * sH * 0.6f;
        ty = 30 * sH;
    } else {
        tx = 60 * sW * 0.8f;
        ty = 30 * sH * 0.8f;
    }
    switch (band(t->traj_points[n - 1][1], H)) {
        case 0:
            tx *= 0.6f;
            ty *= 0.6f;
            break;
        case 1:
            tx *= 0.7f;
            ty *= 0.75f;
            break;
        case 2:
            tx *= 0.9f;
            ty *= 0.9f;
            break;
        default:
            break;
    }
    int32_t dx, dy;
    birthDistance(t, &dx, &dy);
    if (dx < tx && dy < ty) return 0;
    int32_t C = std::abs(t->traj_points[2][1] - t->traj_points[0][1]);
    int32_t D = std::abs(t->traj_points[2][0] - t->traj_points[0][0]);
    // The drift over the first three entries, with floors of 8 and 10, becomes the noise level
    // that later points must exceed.
    C = C > 8 ? C : 8;
    D = D > 10 ? D : 10;
    int32_t E = 0, F = 0;
    for (int32_t i = 1; i < n; ++i) {
        int32_t ex = std::abs(t->traj_points[i][0] - t->birth_box[0]);
        int32_t ey = std::abs(t->traj_points[i][1] - t->birth_box[1]);
        if (large ? ex >= D : ex > D) ++E;
        if (large ? ey >= C : ey > C) ++F;
    }
    // Asks for lasting movement: at n 21, ten of the twenty later points must lie beyond the noise
    // level on an axis that reached its limit. A distance of 1.2 times the mean box size passes
    // without that.
    if ((dx >= tx && 2 * E >= n - 1) || (dy >= ty && 2 * F >= n - 1) || dx >= 1.2f * t->scale_w ||
        dy >= 1.2f * t->scale_h)
        return 1;
    return 0;
}

int32_t checkMotionSteps(mot_tracker_t* t, const mot_enviro_t* env) {
    const int32_t n = t->traj_cnt;
    const int32_t m = n < 20 ? n : 20;
    if (n > 1) {
        // Once 20 slots are full the oldest step drops out. Each call shifts the ring then, so
        // call this once per new trajectory entry or steps are stored twice.
        if (n > 20) std::memmove(t->step_ring[0], t->step_ring[1], sizeof(t->step_ring[0]) * 19);
        t->step_ring[m - 1][0] =
            static_cast<int16_t>(t->traj_points[n - 1][0] - t->traj_points[n - 2][0]);
        t->step_ring[m - 1][1] =
            static_cast<int16_t>(t->traj_points[n - 1][1] - t->traj_points[n - 2][1]);
    }
    int32_t px = 0, nx = 0, py = 0, ny = 0;
    for (int32_t i = 0; i < m; ++i) {
        if (t->step_ring[i][0] > 0) ++px;
        if (t->step_ring[i][0] < 0) ++nx;
        if (t->step_ring[i][1] > 0) ++py;
        if (t->step_ring[i][1] < 0) ++ny;
    }
    // With m 20 it takes more than 10 steps one way, or a lead of more than 4: 7 right against 2
    // left passes. Steps of zero count for neither side.
    int32_t result = ((px > nx ? px : nx) > m / 2) || (std::abs(px - nx) > m / 5) ||
                     ((py > ny ? py : ny) > m / 2) || (std::abs(py - ny) > m / 5);
    if (n > 35) {
        bool allApart = true;
        for (int32_t k = 1; k <= 5; ++k) {
            // Pairs the five newest entries with entries 5 down to 1. A pair is apart when the
            // centre offset exceeds an eighth of width plus height, 30 for an 80 by 160 box, or
            // when ov[2] is 74 or less.
            int32_t r = n - k, e = 6 - k;
            int16_t br[4] = {t->traj_points[r][0], t->traj_points[r][1],
                             static_cast<int16_t>(t->traj_sizes[r][0]),
                             static_cast<int16_t>(t->traj_sizes[r][1])};
            int16_t be[4] = {t->traj_points[e][0], t->traj_points[e][1],
                             static_cast<int16_t>(t->traj_sizes[e][0]),
                             static_cast<int16_t>(t->traj_sizes[e][1])};
            int16_t ov[3];
            MOT_BoxOverlapRatios(br, be, ov);
            int32_t dist = std::abs(br[0] - be[0]) + std::abs(br[1] - be[1]);
            bool apart = (br[2] + br[3]) / 8 < dist || ov[2] <= 74;
            if (!apart) allApart = false;
        }
        if (allApart && !t->static80) result = 1;
    }
    // Overrides both tests above; a negative ratio leaves the result alone.
    if (env->enable_md && t->fg_ratio_smooth >= 0.0f && t->fg_ratio_smooth < 0.1f) result = 0;
    // Until the box has once left its birth place the answer is 0. left_birth_box is never cleared
    // here, so a track that returns there later is still judged by its steps.
    if (t->left_birth_box) return result;
    int16_t ov[3];
    MOT_BoxOverlapRatios(t->birth_box, t->box, ov);
    if (ov[2] > 19 && std::abs(t->box[0] - t->birth_box[0]) <= t->box[2] &&
        std::abs(t->box[1] - t->birth_box[1]) <= t->box[3])
        return 0;
    t->left_birth_box = 1;
    return result;
}

int32_t calcObjMoveStatusSCAN(const mot_tracker_t* t) {
    int32_t tw = static_cast<int32_t>(0.3f * t->scale_w),
            th = static_cast<int32_t>(0.3f * t->scale_h);
    // The smaller side sets the limit for both axes: a scale of 100 by 200 gives 30, so a
    // displacement of 31 on either axis counts and 30 does not.
    int32_t thr = tw < th ? tw : th;
    int32_t ax = std::abs(t->dis_long_x), ay = std::abs(t->dis_long_y);
    int32_t moving = (ax > ay ? ax : ay) > thr;
    MOT_LOGI(
        "[%s] rect:[%d,%d,%d,%d], motion dis:[%d,%d], thresh:[%d,%d,%d], motion_flag:[%d,%d], "
        "is_curr_move:%d\n",
        "calcObjMoveStatusSCAN", t->box[0] - t->box[2] / 2, t->box[1] - t->box[3] / 2,
        t->box[0] + t->box[2] / 2, t->box[1] + t->box[3] / 2, t->dis_long_x, t->dis_long_y, tw, th,
        thr, ax > thr, ay > thr, moving);
    return moving;
}

}  // namespace zvmot
