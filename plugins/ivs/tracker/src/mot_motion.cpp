/*
 * Turns a track's trajectory into velocities, a smoothed size and a verdict on its direction, all
 * written back into the mot_tracker_t. Without camera data, Model_MotionUpdate averages trajectory
 * steps over several windows, then takes the main velocity from those averages or from a Kalman
 * filter. With camera data, updatePtzCommon projects an older box into the present view and
 * measures the movement that is left. Model_MotionDirectionCheck stands apart and judges the last
 * five matched boxes. Trajectory arrays run from oldest to newest, and traj_cnt has to be current
 * before a call.
 */
#include <cmath>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

uint32_t Model_MotionCalcMem(const mot_enviro_t* env) {
    return env ? align64(sizeof(mot_motion_model_t)) : 0;
}

mot_motion_model_t* Model_MotionCreate(mot_enviro_t* env) {
    auto* m = static_cast<mot_motion_model_t*>(
        MOT_ALLOC(&env->env_pool, sizeof(mot_motion_model_t), "Model_MotionCreate"));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->size = sizeof(*m);
    m->env = env;
    return m;
}

// Wipes the model and clears the caller's pointer, but hands nothing back to the pool. A null
// argument or an already released model is accepted.
int32_t Model_MotionRelease(mot_motion_model_t** m) {
    if (!m) return 0;
    if (*m) std::memset(*m, 0, sizeof(**m));
    *m = nullptr;
    return 0;
}

static bool kind17(const mot_enviro_t* e) {
    return mot_kind(e, 1, 7);
}
static double single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

// Restarts the filter on one box given as centre x, centre y, width/height and height; state rows
// 4 to 7 are their velocities and start at zero. z is left untouched, which updateKalmanVelocity
// depends on when a track is found again.
void initKalmanByBox(mot_kalman_t* k, const float v[4], const mot_enviro_t* env) {
    if (!k) return;
    MatrixClear(k->F);
    MatrixClear(k->P_corr);
    MatrixClear(k->P_pred);
    MatrixClear(k->x_corr);
    MatrixClear(k->x_pred);
    MatrixClear(k->Q);
    MatrixClear(k->H);
    MatrixClear(k->R);
    for (int i = 0; i < 8; ++i) k->F->data[i][i] = 1.0;
    for (int i = 0; i < 4; ++i) {
        k->F->data[i][i + 4] = 1.0;
        k->H->data[i][i] = 1.0;
        k->x_corr->data[i][0] = v[i];
    }
    const double h = v[3];
    const bool fixed = kind17(env);
    if (!fixed) {
        // Initial uncertainty grows with box height: for h 160 the position rows get sqrt(16) = 4
        // and the velocity rows sqrt(10), about 3.16. Rows 2 and 6 belong to the ratio, so
        // constants overwrite them afterwards.
        for (int i = 0; i < 4; ++i)
            k->P_corr->data[i][i] = single(std::sqrt(static_cast<float>(single(0.1) * h)));
        k->P_corr->data[2][2] = single(0.1);
        for (int i = 4; i < 8; ++i)
            k->P_corr->data[i][i] = single(std::sqrt(static_cast<float>(0.0625 * h)));
        k->P_corr->data[6][6] = single(0.0031622776);
    } else {
        // In this form y advances by 1.3 times its velocity per prediction, while x advances by
        // exactly its own.
        k->F->data[1][5] = single(1.3);
        for (int i = 0; i < 8; ++i) k->Q->data[i][i] = single(5e-5);
        for (int i = 0; i < 4; ++i) {
            k->Q->data[i][i + 4] = single(5e-5);
            k->Q->data[i + 4][i] = single(5e-5);
            k->R->data[i][i] = single(0.1);
        }
        for (int i = 0; i < 8; ++i) k->P_corr->data[i][i] = 5.0;
    }
    MOT_Utils_KalmanNoteForm(k);
    // Predicting here makes x_pred readable at once, as the restart in updateKalmanVelocity needs.
    MOT_Utils_KalmanPredict(k, nullptr, fixed ? 1 : 0);
}

static void boxValues(const int16_t* b, float v[4]) {
    v[0] = b[0];
    v[1] = b[1];
    v[2] = b[3] != 0 ? static_cast<float>(b[2]) / static_cast<float>(b[3]) : 0.0f;
    v[3] = b[3];
}

int32_t Model_MotionInit(mot_tracker_t* t, const mot_enviro_t* env) {
    float v[4];
    boxValues(t->box, v);
    initKalmanByBox(t->kalman, v, env);
    return 0;
}

// Corrects with one box and then predicts; this order leaves x_pred one frame ahead of the box,
// where the velocities are read.
static void correctPredict(mot_kalman_t* k, const int16_t* box, int fixed) {
    float v[4];
    boxValues(box, v);
    for (int i = 0; i < 4; ++i) k->z->data[i][0] = v[i];
    MOT_Utils_KalmanCorrect(k, k->z, fixed);
    MOT_Utils_KalmanPredict(k, nullptr, fixed);
}

// Drops the fraction and clamps, since casting an out-of-range or NaN double to int16 is
// undefined. 2.9 gives 2, -2.9 gives -2, 40000 gives 32767 and NaN gives 0.
static int16_t sat16(double v) {
    if (!(v == v)) return 0;
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

static int16_t roundAway(double v) {
    return sat16(std::round(v));
}

static void updateKalmanVelocity(mot_tracker_t* t, const mot_enviro_t* env) {
    mot_kalman_t* k = t->kalman;
    if (!k) return;
    const bool fixed = kind17(env);
    if (t->matched) {
        if (fixed) {
            // With match_frm 1 the filter is rebuilt by replaying up to nine trajectory entries:
            // at traj_cnt 20, entry 11 initialises it and entries 12 to 19 correct it. With four
            // entries or fewer the old filter carries on.
            if (t->match_frm == 1 && t->traj_cnt > 4) {
                int32_t c = t->traj_cnt - 1;
                int32_t s = c - (c < 8 ? c : 8);
                int16_t b[4] = {t->traj_points[s][0], t->traj_points[s][1],
                                sat16(t->traj_sizes[s][0]), sat16(t->traj_sizes[s][1])};
                float v[4];
                boxValues(b, v);
                initKalmanByBox(k, v, env);
                for (int32_t i = s + 1; i <= c; ++i) {
                    int16_t bi[4] = {t->traj_points[i][0], t->traj_points[i][1],
                                     sat16(t->traj_sizes[i][0]), sat16(t->traj_sizes[i][1])};
                    correctPredict(k, bi, 1);
                }
            }
            correctPredict(k, t->box, 1);
            t->vel_x = sat16(k->x_pred->data[4][0]);
            t->vel_y = sat16(k->x_pred->data[5][0]);
        } else {
            // A track found again starts its filter afresh on the box it was found with; the
            // measurement still holds the track's box of the frame before, so the first
            // displacement is the step between the two.
            if (t->match_frm == 1 && t->age > 1) {
                float v[4];
                boxValues(t->box, v);
                initKalmanByBox(k, v, env);
            } else {
                correctPredict(k, t->box, 0);
            }
            t->vel_x = roundAway(k->x_pred->data[0][0] - k->z->data[0][0]);
            t->vel_y = roundAway(k->x_pred->data[1][0] - k->z->data[1][0]);
        }
        return;
    }
    // Without a match the filter only predicts. z still receives the track's box, because a
    // restart on a later match subtracts it from the new prediction.
    float v[4];
    boxValues(t->box, v);
    for (int i = 0; i < 4; ++i) k->z->data[i][0] = v[i];
    MOT_Utils_KalmanPredict(k, nullptr, fixed ? 1 : 0);
    if (fixed) {
        t->vel_x = sat16(k->x_pred->data[4][0]);
        t->vel_y = sat16(k->x_pred->data[5][0]);
    } else {
        t->vel_x = roundAway(k->x_pred->data[0][0] - t->box[0]);
        t->vel_y = roundAway(k->x_pred->data[1][0] - t->box[1]);
    }
}

// Averages the steps between neighbouring points, leaving out the newest S entries and using at
// most W + 1 steps. With traj_cnt 20, W 3 and S 0 it covers entries 16 to 19, so the mean is
// (point 19 - point 15) / 4. start stays at 1 or above because each step also reads entry i - 1.
void calcMeanVelocity(const mot_tracker_t* t, int32_t W, int32_t S, int16_t* vx, int16_t* vy) {
    int32_t end = t->traj_cnt - 1 - S;
    int32_t start = end - W > 1 ? end - W : 1;
    if (end < start) {
        *vx = *vy = 0;
        return;
    }
    float sx = 0, sy = 0;
    for (int32_t i = end; i >= start; --i) {
        sx += static_cast<float>(t->traj_points[i][0] - t->traj_points[i - 1][0]);
        sy += static_cast<float>(t->traj_points[i][1] - t->traj_points[i - 1][1]);
    }
    const float n = static_cast<float>(end - start + 1);
    *vx = sat16(sx / n);
    *vy = sat16(sy / n);
}

void calcWeightedVelocity(const mot_tracker_t* t, int32_t W, int32_t S, int16_t* vx, int16_t* vy) {
    int32_t end = t->traj_cnt - 1 - S;
    int32_t start = end - W > 1 ? end - W : 1;
    if (end < start) {
        *vx = *vy = 0;
        return;
    }
    const int32_t count = end - start + 1;
    float nx = 0, ny = 0, den = 0;
    for (int32_t i = end; i >= start; --i) {
        const int32_t a = end - i, r = i - start + 1;
        int32_t sx, sy;
        // The newest entry uses the step leading into it, since with S 0 entry i + 1 would lie
        // past the end of the trajectory.
        if (i == end) {
            sx = t->traj_points[i][0] - t->traj_points[i - 1][0];
            sy = t->traj_points[i][1] - t->traj_points[i - 1][1];
        } else {
            sx = t->traj_points[i + 1][0] - t->traj_points[i][0];
            sy = t->traj_points[i + 1][1] - t->traj_points[i][1];
        }
        nx = static_cast<float>(nx + double(sx) * a / count);
        ny = static_cast<float>(ny + double(sy) * a / count);
        den = static_cast<float>(den + double(r) / count);
    }
    *vx = den != 0.0f ? sat16(nx / den) : 0;
    *vy = den != 0.0f ? sat16(ny / den) : 0;
}

// Averages the current box with up to W + 1 earlier sizes. At S 0 the last trajectory entry is
// passed over and the box takes its place: with traj_cnt 10 and W 4, entries 4 to 8 plus the box
// give n = 6. A short trajectory leaves the scale equal to the box.
void calcMeanScale(mot_tracker_t* t, int32_t W, int32_t S) {
    int32_t end = t->traj_cnt - 2 - S;
    int32_t start = end - W > 0 ? end - W : 0;
    double sw = t->box[2], sh = t->box[3];
    double n = 1.0;
    if (end >= start) {
        for (int32_t i = end; i >= start; --i) {
            sw += t->traj_sizes[i][0];
            sh += t->traj_sizes[i][1];
        }
        n = end - start + 2;
    }
    t->scale_w = sat16(sw / n);
    t->scale_h = sat16(sh / n);
}

// Extrapolates a lost track from its movement before the loss. The result stays zero when no two
// adjacent entries are matched, or when traj_move is 0 for the entry found.
void calcLostVelocity(const mot_tracker_t* t, int32_t W, int16_t* vx, int16_t* vy) {
    *vx = *vy = 0;
    if (t->traj_cnt < 2) return;
    int32_t i = t->traj_cnt - 1;
    // c is one more than the run of lost entries at the end, so the result grows while the track
    // stays lost. Stepping further back for a matched pair does not raise it.
    int32_t c = 1;
    while (i > 0 && t->traj_lost[i]) {
        ++c;
        --i;
    }
    // i is the newest matched entry; it needs a matched predecessor.
    while (i > 0 && !(t->traj_lost[i] == 0 && t->traj_lost[i - 1] == 0)) --i;
    if (i <= 0) return;
    if (t->traj_move[i] == 0) return;
    int32_t start = i - W > 1 ? i - W : 1;
    float sx = 0, sy = 0;
    for (int32_t k = i; k >= start; --k) {
        sx += static_cast<float>(t->traj_points[k][0] - t->traj_points[k - 1][0]);
        sy += static_cast<float>(t->traj_points[k][1] - t->traj_points[k - 1][1]);
    }
    // The mean step is stretched by c + 1 and a factor per axis. After three lost entries c is 4,
    // so a mean step of 2 gives 2 * 5 * 1.5 = 15 in x and 2 * 5 * 0.8 = 8 in y.
    const float n = static_cast<float>(i - start + 1);
    *vx = sat16(static_cast<int32_t>(sx / n * (c + 1) * 1.5f));
    *vy = sat16(static_cast<int32_t>(sy / n * (c + 1) * 0.8f));
}

int32_t Model_MotionUpdate(mot_tracker_t* t, const mot_enviro_t* env) {
    if (t->matched) {
        if (t->type == 6) {
            t->vel_long_x = 5;
            t->vel_long_y = 0;
        } else {
            calcMeanVelocity(t, 8, 5, &t->vel_long_x, &t->vel_long_y);
        }
        calcWeightedVelocity(t, 4, 5, &t->vel_weighted_x, &t->vel_weighted_y);
        calcMeanVelocity(t, 3, 0, &t->vel_short_x, &t->vel_short_y);
        calcMeanVelocity(t, 1, 0, &t->vel_recent_x, &t->vel_recent_y);
        calcMeanScale(t, 4, 0);
    } else if (t->state == MOT_STATE_SOT) {
        calcMeanVelocity(t, 3, 0, &t->vel_short_x, &t->vel_short_y);
        calcMeanVelocity(t, 1, 0, &t->vel_recent_x, &t->vel_recent_y);
    } else {
        calcLostVelocity(t, 8, &t->vel_long_x, &t->vel_long_y);
    }
    // Has to follow the averages, as the shortcut copies the short one and skips the filter. For a
    // lost track the branch above does not renew that value, so the earlier one is reused.
    if (env->opt_kalman_time_consum && t->traj_cnt > 5) {
        t->vel_x = t->vel_short_x;
        t->vel_y = t->vel_short_y;
    } else {
        updateKalmanVelocity(t, env);
    }
    return 0;
}

// Measures displacement with camera movement taken out. The oldest matched entry in the window is
// projected from the camera pose stored with it into the present pose, and dx, dy are the current
// centre minus the projected one. Absent camera data, a short trajectory or a window of lost
// entries returns 0 with zero outputs.
static int32_t calcMeanVelocityWithPTZ(mot_tracker_t* t, int32_t W, int32_t S, int16_t* vx,
                                       int16_t* vy, int16_t* dx, int16_t* dy,
                                       const mot_enviro_t* env, ptzt_info_t* ptzt) {
    *vx = *vy = *dx = *dy = 0;
    int32_t end = t->traj_cnt - 1 - S;
    int32_t start = end - W > 1 ? end - W : 1;
    if (end < start || !t->motion_ptz || !ptzt || !ptzt->ptz_info) return 0;
    int32_t k = -1;
    for (int32_t i = start; i <= end; ++i)
        if (t->traj_lost[i] == 0) {
            k = i;
            break;
        }
    if (k < 0) return 0;
    int16_t src[4] = {static_cast<int16_t>(t->traj_points[k][0] - (t->traj_sizes[k][0] >> 1)),
                      static_cast<int16_t>(t->traj_points[k][1] - (t->traj_sizes[k][1] >> 1)),
                      static_cast<int16_t>(t->traj_points[k][0] + (t->traj_sizes[k][0] >> 1)),
                      static_cast<int16_t>(t->traj_points[k][1] + (t->traj_sizes[k][1] >> 1))};
    ptz_value_t sv{}, dv{};
    sv.p = t->motion_ptz[k].p;
    sv.t = t->motion_ptz[k].t;
    // z is scaled so that 18000 becomes pi and 9000 about 1.5708; p and t are passed on as stored.
    sv.z = static_cast<float>(t->motion_ptz[k].z * 3.14159 / 18000);
    dv.p = ptzt->ptz_info->p;
    dv.t = ptzt->ptz_info->t;
    dv.z = static_cast<float>(ptzt->ptz_info->z * 3.14159 / 18000);
    // The first two 32-bit words of image_hdr are read as image width and height, so it has to be
    // set by now.
    const int32_t* hdr = reinterpret_cast<const int32_t*>(env->image_hdr);
    int16_t dst[4];
    int32_t rc = ptztCalc3dlocation(ptzt->ptz_info, src, &sv, dst, &dv, hdr[0], hdr[1]);
    if (rc < 0) {
        MOT_LOGE("%s return error! code:%d\n",
                 "ptztCalc3dlocation(ptzt_info->ptz_info, &src_rect, &src_ptz_value, &dst_rect, "
                 "&dst_ptz_value, "
                 "image_width, image_height)",
                 rc);
        return rc;
    }
    int32_t dcx = (dst[0] + dst[2]) / 2, dcy = (dst[1] + dst[3]) / 2;
    int32_t ddx = t->box[0] - dcx, ddy = t->box[1] - dcy;
    // k is at most traj_cnt - 1 - S, so g is at least 1. With traj_cnt 10 and k 6 it is 4, and a
    // displacement of 22 gives a velocity of 5 by integer division.
    int32_t g = t->traj_cnt - k;
    if (g > 0) {
        *dx = sat16(ddx);
        *dy = sat16(ddy);
        *vx = sat16(ddx / g);
        *vy = sat16(ddy / g);
    }
    return 0;
}

// Shared body of the scan and PTZ updates, which differ only in the log line. An error returns at
// once and leaves scale, vel_x and vel_y as the previous call set them.
static int32_t updatePtzCommon(mot_tracker_t* t, const mot_enviro_t* env, ptzt_info_t* ptzt,
                               bool scan) {
    int32_t rc = calcMeanVelocityWithPTZ(t, 3, 0, &t->vel_short_x, &t->vel_short_y, &t->dis_short_x,
                                         &t->dis_short_y, env, ptzt);
    if (rc < 0) {
        MOT_LOGE(
            "%s return error! code:%d\n",
            "calcMeanVelocityWithPTZ(tracker, MOT_VELOCITY_WIN_SIZE, 0, &motion->vel_short_x, "
            "&motion->vel_short_y, &motion->dis_short_x, &motion->dis_short_y, envs, ptzt_info)",
            rc);
        return rc;
    }
    rc = calcMeanVelocityWithPTZ(t, 7, 0, &t->vel_long_x, &t->vel_long_y, &t->dis_long_x,
                                 &t->dis_long_y, env, ptzt);
    if (rc < 0) {
        MOT_LOGE(
            "%s return error! code:%d\n",
            "calcMeanVelocityWithPTZ(tracker, 4 + MOT_VELOCITY_WIN_SIZE, 0, &motion->vel_long_x, "
            "&motion->vel_long_y, &motion->dis_long_x, &motion->dis_long_y, envs, ptzt_info)",
            rc);
        return rc;
    }
    calcMeanScale(t, 3, 0);
    // Up to five entries both windows start at entry 1 and give the same result, so changing from
    // short to long here brings no jump.
    if (t->traj_cnt < 5) {
        t->vel_x = t->vel_short_x;
        t->vel_y = t->vel_short_y;
    } else {
        t->vel_x = t->vel_long_x;
        t->vel_y = t->vel_long_y;
    }
    if (scan)
        MOT_LOGI(
            "[%s] rect:[%d,%d,%d,%d], vel_short:[%d,%d], vel_long:[%d,%d], vel:[%d,%d], "
            "dis_short:[%d,%d], "
            "dis_long:[%d,%d], scale:[%d,%d]\n",
            "Model_MotionUpdateScan", t->box[0] - t->box[2] / 2, t->box[1] - t->box[3] / 2,
            t->box[0] + t->box[2] / 2, t->box[1] + t->box[3] / 2, t->vel_short_x, t->vel_short_y,
            t->vel_long_x, t->vel_long_y, t->vel_x, t->vel_y, t->dis_short_x, t->dis_short_y,
            t->dis_long_x, t->dis_long_y, t->scale_w, t->scale_h);
    return 0;
}

int32_t Model_MotionUpdateScan(mot_tracker_t* t, const mot_enviro_t* env, ptzt_info_t* ptzt) {
    return updatePtzCommon(t, env, ptzt, true);
}

int32_t Model_MotionUpdatePTZ(mot_tracker_t* t, const mot_enviro_t* env, ptzt_info_t* ptzt) {
    return updatePtzCommon(t, env, ptzt, false);
}

// Returns 1 when the last five matched positions form a consistent path. dir_fail counts failures
// in a row, and a pass resets it; fewer than five matches pass. The tables are cleared first
// because the counters are incremented in place.
int32_t Model_MotionDirectionCheck(mot_tracker_t* t, float D, int32_t corner) {
    t->dir_large = 0;
    std::memset(t->dir_quadrant, 0, sizeof(t->dir_quadrant));
    std::memset(t->dir_cos, 0, sizeof(t->dir_cos));
    std::memset(t->dir_zero, 0, sizeof(t->dir_zero));
    std::memset(t->dir_triple, 0, sizeof(t->dir_triple));
    if (t->match_cnt < 5) {
        t->dir_fail = 0;
        return 1;
    }
    const float d = std::sqrt(float(t->box[2]) * t->box[2] + float(t->box[3]) * t->box[3]);
    float P[5][2];
    for (int k = 0; k < 5; ++k) {
        // P[0] is the newest point. corner picks what is followed: 1 top left, 2 bottom left, 3
        // top right, 4 bottom right, other values the centre.
        int32_t idx = t->match_cnt - 1 - k;
        float x = t->match_points[idx][0], y = t->match_points[idx][1];
        float hw = std::trunc(t->match_sizes[idx][0] * 0.5f),
              hh = std::trunc(t->match_sizes[idx][1] * 0.5f);
        switch (corner) {
            case 1:
                x -= hw;
                y -= hh;
                break;
            case 2:
                x -= hw;
                y += hh;
                break;
            case 3:
                x += hw;
                y -= hh;
                break;
            case 4:
                x += hw;
                y += hh;
                break;
            default:
                break;
        }
        P[k][0] = x;
        P[k][1] = y;
    }
    float S[4][2];
    for (int k = 0; k < 4; ++k) {
        S[k][0] = P[k][0] - P[k + 1][0];
        S[k][1] = P[k][1] - P[k + 1][1];
    }
    // The distance that counts as large grows with D and the box diagonal. D 3000 and a 300 by 400
    // box, diagonal 500, give 24 pixels.
    const float large = (D / 3000.0f) * 24.0f * (d / 500.0f);
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j) {
            float dx = P[i][0] - P[j][0], dy = P[i][1] - P[j][1];
            float L = std::sqrt(dx * dx + dy * dy);
            // Both index orders store the same signed offset, newer point minus older, so [j][i]
            // is not negated.
            t->dir_triple[i][j][0] = t->dir_triple[j][i][0] = L;
            t->dir_triple[i][j][1] = t->dir_triple[j][i][1] = dx;
            t->dir_triple[i][j][2] = t->dir_triple[j][i][2] = dy;
            if (dx >= 1 && dy >= 0) {
                ++t->dir_quadrant[0];
            } else if (dx < 0 && dy >= 0) {
                ++t->dir_quadrant[1];
            } else if (dx <= 0 && dy < 0) {
                ++t->dir_quadrant[2];
            } else if (dx >= 1 && dy < 0) {
                ++t->dir_quadrant[3];
            }
            if (L >= large) ++t->dir_large;
        }
    if (t->dir_large >= 5) {
        t->dir_fail = 0;
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        t->dir_cos[i][i] = 1.0f;
        for (int j = i + 1; j < 4; ++j) {
            float li = std::sqrt(S[i][0] * S[i][0] + S[i][1] * S[i][1]);
            float lj = std::sqrt(S[j][0] * S[j][0] + S[j][1] * S[j][1]);
            float p = li * lj, c;
            // A step of no length has no direction, so its cosine is set to 1 and dir_zero records
            // the pair.
            if (p < 1e-6f) {
                c = 1.0f;
                t->dir_zero[i][j] = t->dir_zero[j][i] = 1;
            } else {
                float dot = S[i][0] * S[j][0] + S[i][1] * S[j][1];
                c = std::fabs(dot) < 1e-6f ? 0.0f : dot / p;
            }
            t->dir_cos[i][j] = t->dir_cos[j][i] = c;
        }
    }
    int z = 0, q = 0;
    for (int i = 0; i < 4; ++i) {
        if (t->dir_quadrant[i] == 0) ++z;
        if (t->dir_quadrant[i] > q) q = t->dir_quadrant[i];
    }
    int zeroPairs = t->dir_zero[0][1] + t->dir_zero[1][2] + t->dir_zero[2][3];
    // Passes when at least nine of the ten pairs fall in one quadrant, or when two quadrants are
    // used and successive steps turn by less than 90 degrees. A zero middle step marks two
    // neighbouring pairs and so fails the second test.
    bool ok = (z == 3 && q > 8) || (z == 2 && t->dir_cos[0][1] > 0 && t->dir_cos[1][2] > 0 &&
                                    t->dir_cos[2][3] > 0 && zeroPairs < 2);
    if (ok) {
        t->dir_fail = 0;
        return 1;
    }
    ++t->dir_fail;
    return 0;
}

}  // namespace zvmot
