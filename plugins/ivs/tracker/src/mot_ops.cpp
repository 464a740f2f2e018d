/*
 * Builds the tracker's table of operations and implements the ones that move tracks forward,
 * record their history, classify occlusion, measure foreground and project vehicles onto the
 * ground. The operations take the same handle and return an int32_t, so they can sit in one slot
 * array; they pass results to each other through the fields of the track records. History
 * recording appends the current box and match result to the trajectory arrays, then derives from
 * them the moving and static flags that other steps read, such as the bottom-edge fit inside the
 * projection. The table, its matching matrix and the regression scratch matrices come from the
 * environment's memory pool, so the size calculation and the creation code have to change
 * together.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"

namespace zvmot {

// Rows and columns of the regression scratch matrices, in the order X, X transposed, Y, X'X, X'Y
// and the inverse of X'X. Creation walks this table in step with its own pointer list, so the two
// orders must agree. The 400 is also the sample limit in bottomFit, which writes one row per
// sample.
static const uint32_t kInterShapes[6][2] = {{400, 4}, {4, 400}, {400, 1}, {4, 4}, {4, 4}, {4, 4}};

// Gives a table slot something callable that reports 0 and leaves the handle untouched, so that
// slot holds no null pointer.
static int32_t nop_slot(mot_handle_t*) {
    return 0;
}
static int32_t MotOPS_VehicleAssociation(mot_handle_t*) {
    return 0;
}
static int32_t passive_associate(mot_handle_t*) {
    return 0;
}

// The table's record takes a block of its own size class; the inter-matrix record is carved from
// the pool as well, so it is counted with its six matrices.
constexpr uint32_t kOpsBlock = 320;
// The record is allocated as kOpsBlock bytes, not as sizeof, so growing the slot list past 320
// bytes has to stop the build instead of overrunning the block.
static_assert(sizeof(mot_ops_t) <= kOpsBlock, "operation table block");

// Adds up what MotOPS_OperationCreate will take from the pool, with pieces rounded up to 64 bytes.
// The condition on sub type 5 mirrors the one there: an allocation added in creation needs its
// term here too. A null environment gives 0.
uint32_t MotOPS_OperationCalcMem(const mot_enviro_t* env) {
    if (!env) return 0;
    uint32_t s = align64(MatchingMatrixCalcMem(env->max_det_obj_num, env->max_trk_obj_num,
                                               env->enable_zvop_matrix)) +
                 kOpsBlock;
    if (env->alg_sub_type == 5) {
        s += align64(sizeof(mot_inter_matrix_t));
        for (const auto& sh : kInterShapes) s += align64(MOT_Utils_MatrixCalcMem(sh[0], sh[1]));
    }
    return s;
}

// Needs a valid env, which is read at once. Returns null as soon as one allocation fails, so a
// non-null result has its matching matrix and, for sub type 5, all six scratch matrices.
mot_ops_t* MotOPS_OperationCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* ops = static_cast<mot_ops_t*>(MOT_ALLOC(pool, kOpsBlock, "MotOPS_OperationCreate"));
    if (!ops) return nullptr;
    // Clearing first leaves inter_matrix null for other sub types, which bottomFit and the destroy
    // function test for, and leaves any slot not assigned below as a null pointer.
    std::memset(ops, 0, sizeof(*ops));
    ops->env = env;
    ops->matrix = MatchingMatrixCreate(env->has_platform ? env->platform_cfg : nullptr,
                                       env->max_det_obj_num, env->max_trk_obj_num, pool,
                                       static_cast<int32_t>(env->enable_zvop_matrix));
    if (!ops->matrix) return nullptr;
    if (env->alg_sub_type == 5) {
        ops->inter_matrix = static_cast<mot_inter_matrix_t*>(
            MOT_ALLOC(pool, sizeof(mot_inter_matrix_t), "MotOPS_OperationCreate"));
        if (!ops->inter_matrix) return nullptr;
        // Addresses of the members, listed in the order of kInterShapes, so that one loop can
        // create each matrix with its own shape.
        mot_matrix_t** m[6] = {&ops->inter_matrix->var_x,     &ops->inter_matrix->var_x_t,
                               &ops->inter_matrix->var_y,     &ops->inter_matrix->var_x_t_x,
                               &ops->inter_matrix->var_x_t_y, &ops->inter_matrix->inv_var_x_t_x};
        for (int i = 0; i < 6; ++i) {
            *m[i] = MOT_Utils_MatrixCreate(pool, kInterShapes[i][0], kInterShapes[i][1]);
            if (!*m[i]) return nullptr;
        }
    }
    mot_op_fn* s = ops->slots;
    s[OPS_reset_matrix] = reset_matrix;
    s[OPS_update_ptzt_info] = update_ptzt_info;
    s[OPS_local_associate] = local_associate;
    s[OPS_global_associate] = global_associate;
    s[OPS_last_associate] = last_associate;
    s[OPS_reid_associate] = reid_associate;
    s[OPS_PalteStrAssociation] = MotOPS_PalteStrAssociation;
    s[OPS_VehicleAssociation] = MotOPS_VehicleAssociation;
    s[OPS_TrackPostProcess] = MotOPS_TrackPostProcess;
    s[OPS_long_static_associate] = MotOPS_IDSLongStaticAssociation;
    s[OPS_post_process_fastmoveobj] = post_process_fastmoveobj;
    s[OPS_deal_contradiction] = deal_contradiction_generated_or_detection;
    s[OPS_leaving_line] = MotOPS_LeavingLine;
    s[OPS_active_associate] = active_associate;
    s[OPS_passive_associate] = passive_associate;
    s[OPS_nop] = nop_slot;
    s[OPS_update_shelter_rel] = update_shelter_rel;
    s[OPS_update_tracklets_info] = update_tracklets_info;
    s[OPS_refresh_confidence] = refresh_confidence;
    s[OPS_delete_invalid_trackers] = delete_invalid_trackers;
    s[OPS_track_compare] = track_compare;
    s[OPS_del_invalid_objects] = del_invalid_objects;
    s[OPS_generate_new_targets] = generate_new_targets;
    s[OPS_update_motion_model] = update_motion_model;
    s[OPS_update_histroy_data] = update_histroy_data;
    s[OPS_cal_projection_info] = cal_projection_info;
    s[OPS_MovingPlate_MOSSE] = MovingPlate_MOSSE;
    s[OPS_DJPlateLostStateUpdate] = MotOPS_DJPlateLostStateUpdate;
    s[OPS_calc_fg_ercent] = calc_fg_ercent;
    return ops;
}

// Takes the address of the caller's pointer so that it can be set to null, which turns a second
// call into a logged no-op. Both that case and a normal release return 0.
int32_t MotOPS_OperationDestroy(mot_ops_t** pops) {
    if (!pops || !*pops) {
        MOT_LOGE("OPS Destory, dec_opc is NULL!\n");
        return 0;
    }
    mot_ops_t* ops = *pops;
    // Fetched before the record is wiped, because the pool is reached through ops->env. The pool
    // belongs to the environment, so it outlives the table being returned to it.
    MOT_MemPool* pool = ops->env ? &ops->env->env_pool : nullptr;
    MatchingMatrixDestory(ops->matrix);
    if (mot_inter_matrix_t* im = ops->inter_matrix) {
        // Matrix releases give no result: nothing here can fail.
        mot_matrix_t* m[6] = {im->var_x,     im->var_x_t,   im->var_y,
                              im->var_x_t_x, im->var_x_t_y, im->inv_var_x_t_x};
        for (mot_matrix_t* x : m) MOT_Utils_MatrixDestroy(pool, x);
        MOT_MemFree(pool, im);
    }
    // Wiped before release, so the block goes back without stale matrix, environment or function
    // pointers in it.
    std::memset(ops, 0, sizeof(*ops));
    MOT_MemFree(pool, ops);
    *pops = nullptr;
    return 0;
}

// ---- motion update ------------------------------------------------------------------------------
int32_t update_motion_model(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (mot_ptz_tracking(env)) {
            Model_MotionUpdateScan(t, env, h->ptzt);
        } else if (mot_ptz_follow(env)) {
            Model_MotionUpdatePTZ(t, env, h->ptzt);
        } else {
            Model_MotionUpdate(t, env);
        }
        // The box is stored as centre x, centre y, width and height, so the edges lie half a size
        // away from the centre.
        const int16_t left = static_cast<int16_t>(t->box[0] - t->box[2] / 2.0f);
        const int16_t top = static_cast<int16_t>(t->box[1] - t->box[3] / 2.0f);
        const int16_t right = static_cast<int16_t>(t->box[0] + t->box[2] / 2.0f);
        const int16_t bottom = static_cast<int16_t>(t->box[1] + t->box[3] / 2.0f);
        // Only a box wholly outside counts. With width 100, a centre at x = -40 has its right edge
        // at 10 and stays, while a centre at -60 has it at -10 and is deleted.
        if (left > W || top > H || right < 0 || bottom < 0) {
            // Logs only the change of state; a track that is already deleted and still in the list
            // would otherwise be reported on each call.
            if (t->state != MOT_STATE_DELETED)
                MOT_LOGI(
                    "[UpdateMotionModel] deleted by out of scene, InnerIndex: %d MergeID: %d, type "
                    "%d-%d \n",
                    t->innerIndex, mot_track_merge_id(t), t->type, t->sub_type);
            t->state = MOT_STATE_DELETED;
        }
    }
    return 0;
}

// ---- history ------------------------------------------------------------------------------------
int16_t mot_direction_value(mot_tracker_t* t) {
    const int32_t n = t->traj_cnt;
    const int32_t last = n - 1;
    auto store = [&](int16_t v, int16_t rx, int16_t ry, int16_t ex, int16_t ey) {
        // An empty trajectory has no newest entry to write to; the value is still returned.
        if (last >= 0) {
            t->traj_dir[last] = v;
            t->traj_vec_recent[last][0] = rx;
            t->traj_vec_recent[last][1] = ry;
            t->traj_vec_early[last][0] = ex;
            t->traj_vec_early[last][1] = ey;
        }
        return v;
    };
    if (n <= 1) return store(0, 0, 0, 0, 0);
    int32_t matched = 0;
    // Counting starts at index 1, so entry 0 is left out here and added back where the older part
    // of the history is counted.
    for (int32_t i = 1; i < n; ++i) matched += t->traj_lost[i] == 0;
    if (n <= 19 || matched <= 20) return store(0, 0, 0, 0, 0);
    int32_t i = last, walked = 0, steps = 0, prev = -1;
    double sx = 0, sy = 0;
    // Walks back from the newest entry and sums the displacement between neighbouring unlost
    // entries until four steps are taken. Each difference is older minus newer, so the vector
    // points backwards; the early vector is built the same way and the signs cancel in the dot
    // product.
    while (i >= 0 && walked < 20 && steps < 4) {
        if (!t->traj_lost[i]) {
            if (prev >= 0) {
                sx += t->traj_points[i][0] - t->traj_points[prev][0];
                sy += t->traj_points[i][1] - t->traj_points[prev][1];
                ++steps;
            }
            prev = i;
        }
        ++walked;
        --i;
    }
    const int32_t kr = walked;
    // Past this point the walk ended on its fourth step, with fewer than 20 entries visited. Five
    // unlost entries have been seen, and matched is at least 21, so need below is 7 or more.
    if (walked >= 20 || i < 0) return store(0, 0, 0, 0, 0);
    const int32_t endRecent = i;
    // The walk on from endRecent down to the entry that makes matched - 10 unlost entries: the
    // same entry found from the bottom, since the unlost entries at and below endRecent are known
    // from the count above and those of the recent walk.
    const int32_t need = matched - 10 - steps;
    if (need > 0) {
        const int32_t recentSeen = steps + (prev >= 0 ? 1 : 0);
        const int32_t below = matched - recentSeen + (t->traj_lost[0] == 0);
        if (below < need) return store(0, 0, 0, 0, 0);
        // Turns a count from the top into one from the bottom. With 30 entries, none lost: matched
        // = 29, endRecent = 24, need = 15, below = 25, so q = 11 and j stops at entry 10. The
        // early walk then starts at entry 9. The unbounded loop ends because q lies between 1 and
        // the number of unlost entries from 0 to endRecent.
        int32_t q = below - need + 1, j = 0;
        for (;; ++j)
            if (t->traj_lost[j] == 0 && --q == 0) break;
        i = j - 1;
    }
    prev = -1;
    int32_t esteps = 0;
    double ex = 0, ey = 0;
    while (i >= 0 && esteps < 10) {
        if (!t->traj_lost[i]) {
            if (prev >= 0) {
                ex += t->traj_points[i][0] - t->traj_points[prev][0];
                ey += t->traj_points[i][1] - t->traj_points[prev][1];
                ++esteps;
            }
            prev = i;
        }
        --i;
    }
    // Counts the entries from endRecent down to where the early walk stopped, including lost ones
    // and those skipped in between, so it is a span of history and not the number of summed steps.
    const int32_t ke = endRecent - i;
    if (ke <= 0 || kr <= 0) return store(0, 0, 0, 0, 0);
    int16_t rx = static_cast<int16_t>(sx / kr), ry = static_cast<int16_t>(sy / kr);
    int16_t exx = static_cast<int16_t>(ex / ke), eyy = static_cast<int16_t>(ey / ke);
    double dot = double(rx) * exx + double(ry) * eyy;
    double nr = std::sqrt(double(rx) * rx + double(ry) * ry),
           ne = std::sqrt(double(exx) * exx + double(eyy) * eyy);
    // The small constant keeps the division defined when a vector has been truncated to zero; the
    // result is then 0. It also holds exact agreement just under 100: vectors (-8, 0) and (-3, 0)
    // give 2400 / 24.00001, which rounds down to 99.
    int16_t v = static_cast<int16_t>(std::floor(100.0 * dot / (nr * ne + 0.00001)));
    return store(v, rx, ry, exx, eyy);
}

// Drops the oldest entry from the parallel history arrays. They must all move together, because
// one index describes one frame across them; a new per-frame array needs its own line here.
// traj_cnt is left alone, and the caller sets the index to write next. motion_ptz is optional, but
// when present it must hold MOT_MAX_TRAJ entries.
static void shiftTrajectory(mot_tracker_t* t) {
    const size_t k = MOT_MAX_TRAJ - 1;
    std::memmove(t->traj_points[0], t->traj_points[1], k * sizeof(t->traj_points[0]));
    std::memmove(t->traj_sizes[0], t->traj_sizes[1], k * sizeof(t->traj_sizes[0]));
    std::memmove(t->traj_lost, t->traj_lost + 1, k * sizeof(t->traj_lost[0]));
    std::memmove(t->traj_move, t->traj_move + 1, k * sizeof(t->traj_move[0]));
    std::memmove(t->traj_reid, t->traj_reid + 1, k * sizeof(t->traj_reid[0]));
    std::memmove(t->traj_score, t->traj_score + 1, k * sizeof(t->traj_score[0]));
    std::memmove(t->traj_dir, t->traj_dir + 1, k * sizeof(t->traj_dir[0]));
    std::memmove(t->traj_vec_recent[0], t->traj_vec_recent[1], k * sizeof(t->traj_vec_recent[0]));
    std::memmove(t->traj_vec_early[0], t->traj_vec_early[1], k * sizeof(t->traj_vec_early[0]));
    if (t->motion_ptz) std::memmove(t->motion_ptz, t->motion_ptz + 1, k * sizeof(t->motion_ptz[0]));
}

// Replaces the positions and sizes recorded during the latest gap with a straight line between the
// matched entries on both sides. Expects the newest entry to be matched. The entries keep their
// lost flag, so running it again on later frames of the same run finds the same gap and writes the
// same values.
static void adjustLostTrajectory(mot_tracker_t* t) {
    int32_t i = t->traj_cnt - 1;
    while (i > 0 && !t->traj_lost[i - 1]) --i;  // i: earliest entry of the newest matched run
    const int32_t e = i;
    int32_t s = e - 1;
    while (s >= 0 && t->traj_lost[s]) --s;
    // Nothing to fill when no matched entry exists before the run, or when no gap lies between the
    // two ends.
    if (s < 0 || e - s <= 1) return;
    const int32_t k = e - s;
    // Integer steps drop the remainder, which ends up in the last step. From x = 100 to x = 110
    // over k = 4 the step is 2, so the gap gets 102, 104 and 106 before the matched 110.
    const int32_t stx = (t->traj_points[e][0] - t->traj_points[s][0]) / k;
    const int32_t sty = (t->traj_points[e][1] - t->traj_points[s][1]) / k;
    const int32_t sw = (t->traj_sizes[e][0] - t->traj_sizes[s][0]) / k;
    const int32_t sh = (t->traj_sizes[e][1] - t->traj_sizes[s][1]) / k;
    for (int32_t j = 1; j < k; ++j) {
        t->traj_points[s + j][0] = static_cast<int16_t>(t->traj_points[s][0] + j * stx);
        t->traj_points[s + j][1] = static_cast<int16_t>(t->traj_points[s][1] + j * sty);
        t->traj_sizes[s + j][0] = t->traj_sizes[s][0] + j * sw;
        t->traj_sizes[s + j][1] = t->traj_sizes[s][1] + j * sh;
    }
}

// Counts the moving frames among the newest k entries, or among all of them when the history is
// shorter.
static int32_t newestMoves(const mot_tracker_t* t, int32_t k) {
    int32_t c = 0;
    for (int32_t i = t->traj_cnt - 1; i >= 0 && i >= t->traj_cnt - k; --i)
        if (t->traj_move[i]) ++c;
    return c;
}

// Fits y = slope * x + intercept to the part of the trajectory after the track has left its birth
// position. Every early return leaves line_valid and an earlier fit as they were.
static void lineFit(mot_tracker_t* t, const mot_enviro_t* env) {
    const int32_t n = t->traj_cnt;
    const int32_t H = env->image_height;
    // The distances from birth that count as having left: for a picture 1080 high, more than 27
    // pixels vertically or more than 13.5 horizontally.
    const int32_t vb = static_cast<int32_t>(0.025 * H);
    const float hb = 0.0125f * H;
    int32_t first = -1;
    for (int32_t i = 6; i < n; ++i)
        if (std::abs(t->traj_points[i][1] - t->birth_box[1]) > vb ||
            std::abs(t->traj_points[i][0] - t->birth_box[0]) > hb) {
            first = i;
            break;
        }
    // At least ten entries are required from the first displaced one onward.
    if (first < 0 || first + 9 >= n) return;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int32_t cnt = 0;
    int32_t lastY = 0;
    int32_t lastX = 0;
    bool allSameX = true;
    int32_t x0 = t->traj_points[first][0];
    for (int32_t i = first; i < n; ++i) {
        int32_t x = t->traj_points[i][0], y = t->traj_points[i][1];
        // Entries less than 2 pixels in y from the last one used are skipped, so a slow or waiting
        // object does not weigh the fit down with many near-identical points.
        if (cnt > 0 && std::abs(y - lastY) < 2) continue;
        sx += x;
        sy += y;
        sxx += double(x) * x;
        sxy += double(x) * y;
        if (x != x0) allSameX = false;
        lastY = y;
        lastX = x;
        ++cnt;
    }
    // Fewer than six points left after thinning is too little for a line.
    if (cnt - 1 <= 4) return;
    double den = cnt * sxx - sx * sx;
    double a = den != 0.0 ? (cnt * sxy - sx * sy) / den : 0.0;
    // A vertical or nearly vertical path has no usable slope. It is stored as slope 1000 with an x
    // position in line_intercept, so a reader has to test for 1000 before using the intercept as a
    // y value.
    if (allSameX || den == 0.0 || std::fabs(a) > 1000.0) {
        t->line_slope = 1000.0f;
        t->line_intercept = static_cast<float>(lastX);
    } else {
        t->line_slope = static_cast<float>(a);
        t->line_intercept = static_cast<float>((sy - a * sx) / cnt);
    }
    t->line_valid = 1;
}

// Appends the current frame to each track's history and then updates its moving and static state.
// One of several rule sets applies, chosen by camera mode and algorithm type; the pan-tilt modes
// and type 2 with sub type 8 finish early through continue and skip the shared checks at the end
// of the loop.
int32_t update_histroy_data(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    const bool ptzModes = mot_ptz_tracking(env) || mot_ptz_follow(env);
    const bool scan = mot_ptz_tracking(env);
    const int32_t a = env->alg_type, s = env->alg_sub_type;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        int32_t n = t->traj_cnt;
        // A full history drops its oldest entry and the new one goes into the last place. This
        // relies on max_trajectory_num being no larger than MOT_MAX_TRAJ, the size the shift works
        // with.
        if (n >= env->max_trajectory_num) {
            shiftTrajectory(t);
            n = env->max_trajectory_num - 1;
        }
        t->traj_reid[n] = (env->enable_reid && t->reid) ? t->reid->last_similarity : 0.0f;
        t->traj_score[n] = t->match_score;
        t->traj_points[n][0] = t->box[0];
        t->traj_points[n][1] = t->box[1];
        t->traj_sizes[n][0] = t->box[2];
        t->traj_sizes[n][1] = t->box[3];
        t->traj_lost[n] = t->matched ? 0 : 1;
        // Provisional value from the previous frame; the rule sets that work out cur_move below
        // overwrite it.
        t->traj_move[n] = t->cur_move;
        t->traj_dir[n] = 0;
        t->traj_vec_recent[n][0] = t->traj_vec_recent[n][1] = 0;
        t->traj_vec_early[n][0] = t->traj_vec_early[n][1] = 0;
        if (ptzModes) {
            if (t->motion_ptz && h->ptzt && h->ptzt->ptz_info)
                t->motion_ptz[n] = {h->ptzt->ptz_info->p, h->ptzt->ptz_info->t,
                                    h->ptzt->ptz_info->z};
            // The count is raised before the motion checks run, so that they see the entry just
            // written.
            t->traj_cnt = static_cast<int16_t>(n + 1);
            if (scan) {
                t->cur_move = static_cast<uint8_t>(calcObjMoveStatusSCAN(t));
                if (t->cur_move) {
                    ++t->moving_cnt;
                    t->still_cnt = 0;
                    // The history marks movement only from the third moving frame in a row, which
                    // filters out single-frame jitter, while moving is set at once and is not
                    // cleared in this mode.
                    t->traj_move[n] = t->moving_cnt > 2 ? 1 : 0;
                    t->moving = 1;
                } else {
                    ++t->still_cnt;
                    t->moving_cnt = 0;
                    t->traj_move[n] = 0;
                }
            }
            continue;
        }
        t->traj_cnt = static_cast<int16_t>(n + 1);
        if (t->matched) {
            // Second history holding matched frames only, so its index does not line up with the
            // traj arrays.
            if (t->match_cnt >= env->max_trajectory_num) {
                std::memmove(t->match_points[0], t->match_points[1],
                             (MOT_MAX_TRAJ - 1) * sizeof(t->match_points[0]));
                std::memmove(t->match_sizes[0], t->match_sizes[1],
                             (MOT_MAX_TRAJ - 1) * sizeof(t->match_sizes[0]));
                t->match_cnt = static_cast<int16_t>(env->max_trajectory_num - 1);
            }
            t->match_points[t->match_cnt][0] = t->box[0];
            t->match_points[t->match_cnt][1] = t->box[1];
            t->match_sizes[t->match_cnt][0] = t->box[2];
            t->match_sizes[t->match_cnt][1] = t->box[3];
            ++t->match_cnt;
        }
        mot_direction_value(t);
        // Three entries are the least that can hold a matched one, a lost one and the current
        // match.
        if (t->matched && t->traj_cnt > 2) adjustLostTrajectory(t);
        const bool vehicleLike = t->type == 2 || t->type == 3;
        if (a == 2 && s == 8) {
            t->cur_move = static_cast<uint8_t>(checkMotionSteps(t, env));
            t->traj_move[n] = t->cur_move;
            if (t->cur_move) {
                t->moving = 1;
                t->static80 = 0;
                ++t->moving_cnt;
                t->still_cnt = 0;
                t->static_counter = 0;
                std::memset(t->static_mean, 0, sizeof(t->static_mean));
            } else {
                t->moving = 0;
                t->moving_cnt = 0;
                ++t->still_cnt;
                // Long static needs at least 80 still frames in a row, an age of at least 80 and
                // the long_static_ok flag. One moving frame resets the counter and the stored
                // mean.
                if (t->age > 79 && t->still_cnt > 79 && t->long_static_ok) {
                    t->static80 = 1;
                    ++t->static_counter;
                    const int32_t c = t->traj_cnt;
                    // The reference box is set on the first long-static frame from the newest 20
                    // entries, then refreshed only every 20th frame, so it follows slow drift
                    // without chasing detection noise.
                    if (t->static_counter == 1 || t->static_counter % 20 == 0) {
                        int64_t sum[4] = {0, 0, 0, 0};
                        int32_t k = c < 20 ? c : 20;
                        for (int32_t i = c - k; i < c; ++i) {
                            sum[0] += t->traj_points[i][0];
                            sum[1] += t->traj_points[i][1];
                            sum[2] += t->traj_sizes[i][0];
                            sum[3] += t->traj_sizes[i][1];
                        }
                        if (t->static_counter == 1) {
                            for (int j = 0; j < 4; ++j)
                                t->static_mean[j] = static_cast<int16_t>(sum[j] / 20.0);
                        } else {
                            const int32_t nw[4] = {
                                t->traj_points[c - 1][0], t->traj_points[c - 1][1],
                                t->traj_sizes[c - 1][0], t->traj_sizes[c - 1][1]};
                            for (int j = 0; j < 4; ++j)
                                t->static_mean[j] =
                                    static_cast<int16_t>(0.9 * t->static_mean[j] + 0.1 * nw[j]);
                        }
                    }
                }
            }
            continue;
        }
        if (s == 1 || s == 5) {
            const float D = std::sqrt(float(W) * W + float(H) * H);
            int32_t j = 0;
            // Runs the direction check for the values 0 to 4. The object counts as moving when
            // fewer than two of the five calls return 0.
            for (int32_t corner = 0; corner <= 4; ++corner)
                if (Model_MotionDirectionCheck(t, D, corner) == 0) ++j;
            t->cur_move = j < 2 ? 1 : 0;
            t->traj_move[n] = t->cur_move;
            if (t->cur_move) {
                ++t->moving_cnt;
                t->still_cnt = 0;
                t->moving = 1;
            } else {
                ++t->still_cnt;
                t->moving_cnt = 0;
            }
            // The static flags have hysteresis: a single moving frame does not clear them. It
            // takes 2 moves in the newest 5 frames for static20, 3 in 8 for static40 and 4 in 10
            // for static80.
            if (t->moving) {
                if (t->static20 && newestMoves(t, 5) > 1) t->static20 = 0;
                if (t->static40 && newestMoves(t, 8) > 2) t->static40 = 0;
                if (t->static80 && newestMoves(t, 10) > 3) t->static80 = 0;
            }
            if (vehicleLike && t->age > 30 && t->still_cnt > 19) t->static20 = 1;
            if (vehicleLike && t->age > 60 && t->still_cnt > 39) t->static40 = 1;
            if (vehicleLike && t->age > 120 && t->still_cnt > 79) t->static80 = 1;
        } else {
            // Type 1 goes to the displacement check directly; other types must first pass the size
            // check, otherwise they count as still in this frame.
            const bool avg = checkMotionAvgSize(t, H, env) == 1;
            t->cur_move = (t->type == 1 || avg) ? static_cast<uint8_t>(checkMotionFar(t, H)) : 0;
            t->traj_move[n] = t->cur_move;
            if (!env->suppress_static_obj) {
                t->moved_from_birth = 1;
            } else if (!t->moved_from_birth) {
                // Latched: once set, the check is not repeated, so an object that later stops
                // keeps the flag. With static suppression switched off it is simply set.
                t->moved_from_birth = static_cast<uint8_t>(checkMotionFromBirth(t, H, W));
            }
            // Taken before the counters and moving change, because the code below needs the state
            // from the previous frame.
            const bool wasMoving = t->moving != 0;
            if (t->cur_move) {
                ++t->moving_cnt;
                t->still_cnt = 0;
                if (wasMoving) {
                    // A continuous run of movement releases the flags one after another: static20
                    // from frame 5, static40 from frame 8 and static80 from frame 11. Testing the
                    // longest run first makes the ranges exclusive.
                    if (t->moving_cnt > 10) {
                        t->static80 = 0;
                    } else if (t->moving_cnt >= 8) {
                        t->static40 = 0;
                    } else if (t->moving_cnt >= 5) {
                        t->static20 = 0;
                    }
                }
            } else {
                ++t->still_cnt;
                t->moving_cnt = 0;
            }
            // Evaluated only while the track is not yet moving, so these rules never set the flag
            // back to 0 once it is 1.
            if (!wasMoving) t->moving = (avg && checkMotionFixed(t, H, W, env)) ? 1 : 0;
            // Tracks aged 30 or less are given age and still count 0, which keeps every static
            // rule below from applying to them.
            const int32_t ag = t->age > 30 ? t->age : 0;
            const int32_t c = t->age > 30 ? t->still_cnt : 0;
            if (vehicleLike) {
                if (c > 19 && !(t->cur_move && wasMoving)) t->static20 = 1;
                if (ag > 60 && c > 39) t->static40 = 1;
                if (t->type == 2 && ag > 120 && c >= 30) t->static80 = 1;
                if (t->type == 3 && !mot_kind(env, 1, 6) && ag > 120 && c > 79) t->static80 = 1;
            }
        }
        // An object that grew from under half the picture height to over 80 percent of it must
        // have moved, even if its centre hardly did. At a height of 1000 that is, for example,
        // from 480 to 820.
        if (t->box[3] > 0.8f * H && t->birth_box[3] < 0.5f * H) t->moving = 1;
        if (mot_kind(env, 1, 6) && t->type == 2 && !t->matched && t->traj_cnt > 25) lineFit(t, env);
    }
    return 0;
}

// ---- occlusion codes ----------------------------------------------------------------------------
int32_t update_shelter_rel(mot_handle_t* h) {
    // Gives each type 2 track a code for how another matched type 2 track covers it. The partner
    // considered is one whose bottom edge is lower in the picture, and a later candidate must beat
    // the best overlap so far. Code 0 means none was found.
    MOT_FOR_EACH_TRACK(h->trackerlets, S) {
        if (S->state == MOT_STATE_DELETED || S->type != 2) continue;
        S->shelter_code = 0;
        int32_t best = 0;
        int16_t sr[4];
        MOT_BoxToRect(S->box, sr);
        MOT_FOR_EACH_TRACK(h->trackerlets, O) {
            if (O == S || O->state == MOT_STATE_DELETED || O->type != 2 || !O->matched) continue;
            int16_t ov[3];
            MOT_BoxOverlapRatios(S->box, O->box, ov);
            int16_t orr[4];
            MOT_BoxToRect(O->box, orr);
            // A lower bottom edge is the sign that the other object stands in front, so tracks
            // that are further back are not taken as the cover.
            if (!(ov[0] > best && orr[3] > sr[3])) continue;
            best = ov[0];
            const bool topInside = sr[1] < orr[1] && orr[1] < sr[3];
            // The tests run from specific to broad. For S = (100, 100, 200, 200) and O = (50, 150,
            // 150, 250), O's right edge lies within S, its left edge is outside and its top is
            // inside, so the code is 7. The last test needs only O's left edge within S, so it
            // takes both a narrow O and one reaching past the right side.
            if (ov[0] > 99) {
                S->shelter_code = 1;
            } else if (sr[0] < orr[2] && orr[2] < sr[2] && orr[0] < sr[0] && orr[1] < sr[1]) {
                S->shelter_code = 4;
            } else if (sr[0] < orr[2] && orr[2] < sr[2] && orr[0] < sr[0] && topInside) {
                S->shelter_code = 7;
            } else if (orr[0] < sr[0] && orr[2] > sr[2] && topInside) {
                S->shelter_code = 3;
            } else if (sr[0] < orr[0] && orr[2] < sr[2] && orr[1] < sr[1]) {
                S->shelter_code = 5;
            } else if (sr[0] < orr[0] && orr[0] < sr[2] && topInside) {
                S->shelter_code = 9;
            }
        }
    }
    return 0;
}

// ---- foreground ratio ---------------------------------------------------------------------------
int32_t calc_fg_ercent(mot_handle_t* h) {
    if (h->mov_invalid || !h->fg_plane || h->fg_width <= 0 || h->fg_height <= 0) return 0;
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    if (W <= 0 || H <= 0) return 0;
    const int32_t mw = h->fg_width, mh = h->fg_height;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_LOST || t->state == MOT_STATE_DELETED) continue;
        // Scales box edges from picture to mask coordinates, multiplying before dividing so
        // integer maths keeps its precision. With a picture 1920 wide and a mask 480 wide, a box
        // at x = 960 with width 200 covers columns 215 to 264; the end value 265 is exclusive.
        int32_t r0 = (t->box[1] - t->box[3] / 2) * mh / H,
                r1 = (t->box[1] + t->box[3] / 2) * mh / H;
        int32_t c0 = (t->box[0] - t->box[2] / 2) * mw / W,
                c1 = (t->box[0] + t->box[2] / 2) * mw / W;
        r0 = r0 < 0 ? 0 : r0;
        c0 = c0 < 0 ? 0 : c0;
        r1 = r1 > mh ? mh : r1;
        c1 = c1 > mw ? mw : c1;
        if (r1 <= r0 || c1 <= c0) continue;
        int64_t fg = 0;
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
                if (h->fg_plane[int64_t(r) * h->fg_stride + c] == 255) ++fg;
        float ratio = static_cast<float>(fg) / float((r1 - r0) * (c1 - c0));
        t->fg_ratio = ratio;
        // Follows the new value closely: a smoothed 0.5 and a new ratio of 1.0 give 0.95.
        t->fg_ratio_smooth = 0.1f * t->fg_ratio_smooth + 0.9f * ratio;
    }
    return 0;
}

// ---- projection of parked vehicles --------------------------------------------------------------
static float lineValue(const mot_line_t& l, float x, float y) {
    return l.A * x + l.B * y + l.C;
}

// Learns, per track, to predict the body's bottom edge from the window's left, top and right
// edges. Samples build up over frames in fit_buf and the coefficients stay with the track. The
// matrices in ops are shared scratch space that exists for sub type 5 only; without it the
// function does nothing.
static void bottomFit(mot_handle_t* h, mot_tracker_t* t, const mot_fused_cmv_t* rec) {
    mot_enviro_t* env = h->enviro;
    mot_inter_matrix_t* im = h->ops ? h->ops->inter_matrix : nullptr;
    if (!im || !t->fit_buf || !t->fit_coef || t->fit_stop) return;
    const int32_t H = env->image_height;
    const mot_det_t* body = rec->body;
    if (!mot_present(body) || !mot_present(rec->window) || !rec->window_valid) return;
    // Accepts a sample only when the body spans nearly the full picture height: for 1080, top
    // above row 10 and bottom below row 1069.
    if (!(body->rect[1] < static_cast<int32_t>(0.01 * H) &&
          body->rect[3] > static_cast<int32_t>(0.99 * H)))
        return;
    if (body->bottom_overlap > 89 || !t->cur_move) return;
    // Guards both the sample buffer index and the 400 rows of the shared matrices.
    if (t->fit_samples >= 400) {
        t->fit_stop = 1;
        return;
    }
    int16_t* smp = t->fit_buf[t->fit_samples];
    smp[0] = rec->window->rect[0];
    smp[1] = rec->window->rect[1];
    smp[2] = rec->window->rect[2];
    smp[3] = body->rect[3];
    ++t->fit_samples;
    const int32_t n = t->fit_samples;
    // The first solve waits for 60 samples and later ones run at 65, 70 and so on, which limits
    // the matrix work. 400 falls on this grid, so the final sample is included in a last solve.
    if (n < 60 || (n - 60) % 5 != 0) return;
    // Least squares bottom = c0 + c1 q1 + c2 q2 + c3 q3 over the samples.
    mot_matrix_t* X = im->var_x;
    mot_matrix_t* Y = im->var_y;
    // Both matrices still hold the values of the track solved before. Rows past n have to be zero
    // so that they add nothing to the products taken over all 400 rows.
    MatrixClear(X);
    MatrixClear(Y);
    for (int32_t i = 0; i < n; ++i) {
        X->data[i][0] = 1.0;
        X->data[i][1] = t->fit_buf[i][0];
        X->data[i][2] = t->fit_buf[i][1];
        X->data[i][3] = t->fit_buf[i][2];
        Y->data[i][0] = t->fit_buf[i][3];
    }
    MatrixTranspose(X, im->var_x_t);
    MatrixMultiply(im->var_x_t, X, im->var_x_t_x);
    MatrixGEMM(im->var_x_t, Y, im->var_x_t_y, im->var_x_t_y, _MatrixGEMM_NONE, 1.0f, 0.0f);
    MatrixInverse(im->var_x_t_x, im->inv_var_x_t_x);
    // Solves the normal equations: the coefficients are the inverse of X'X times X'Y, written out
    // by hand for the 4 by 4 case.
    for (int r = 0; r < 4; ++r) {
        double v = 0;
        for (int k = 0; k < 4; ++k) v += im->inv_var_x_t_x->data[r][k] * im->var_x_t_y->data[k][0];
        t->fit_coef->data[r][0] = v;
    }
    t->fit_done = 1;
    if (n >= 400) t->fit_stop = 1;
}

// Applies the learned coefficients to the track's corners and writes *out only when the prediction
// is plausible and true is returned.
static bool fittedBottom(const mot_tracker_t* t, const int16_t* tr, int32_t H, int32_t limitBottom,
                         int32_t* out) {
    if (!t->fit_done || !t->fit_coef) return false;
    double b = t->fit_coef->data[0][0] + t->fit_coef->data[1][0] * tr[0] +
               t->fit_coef->data[2][0] * tr[1] + t->fit_coef->data[3][0] * tr[2];
    if (b > H) b = H;
    int32_t bi = static_cast<int32_t>(b);
    // The predicted bottom must lie below the current one, but by less than five box heights. With
    // top 100 and bottom 200 the upper bound is 700, so 201 to 699 pass. A prediction clamped to H
    // is rejected as well.
    if (bi <= 0 || bi <= tr[3] || bi >= 6 * tr[3] - 5 * tr[1] || bi >= H || bi > limitBottom)
        return false;
    *out = bi;
    return true;
}

// Estimates the ground direction at each type 2 track, turns its box into eight projected corner
// points and stores the segments, lengths and angles made from them. The projection is cleared
// first, so a track skipped along the way has code 64 and zeros, not values from an earlier frame.
int32_t cal_projection_info(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    const mot_parking_store_t* rule = &env->parking_rule;
    const float t0 = MOT_ParkingProjThreshold(rule);
    const int32_t ptype = rule->parking_area_type;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        std::memset(&t->projection, 0, sizeof(t->projection));
        t->projection.code = 64;
        if (t->type != 2 || t->state >= MOT_STATE_LOST) continue;
        const mot_fused_cmv_t* rec = mot_det_cmv(t->matched_src);
        if (!rec) continue;
        // Runs before the box is chosen, so a fit completed in this frame can already supply the
        // bottom edge below.
        if (env->alg_sub_type == 5) bottomFit(h, t, rec);
        const mot_det_t* body = mot_present(rec->body) ? rec->body : nullptr;
        const mot_det_t* win = mot_present(rec->window) ? rec->window : nullptr;
        const mot_det_t* head = mot_present(rec->head) ? rec->head : nullptr;
        const mot_det_t* tail = mot_present(rec->tail) ? rec->tail : nullptr;
        if (!body && !win) continue;
        float x = 0.0f, d = 0.0f;
        // Gradient of the leaving line scaled to the picture's shape. Types 1 and 4 keep it as x;
        // for type 3 it moves to d as the second direction, and x is replaced by the berth lines
        // below.
        if (ptype != 0 && W > 0) {
            x = H * env->leaving_line_coef->E / W;
            d = ptype == 3 ? x : 0.0f;
        }
        if (ptype != 1 && ptype != 4) {
            const mot_det_t* ref = body ? body : (win ? win : (head ? head : tail));
            if (!ref) continue;
            float px = ref->box[0], py = ref->box[1];
            const mot_line_t& L = env->berth_area.left;
            const mot_line_t& R = env->berth_area.right;
            float u = std::fabs(lineValue(L, px, py)), v = std::fabs(lineValue(R, px, py));
            // The small constant added to B avoids a division by zero for a vertical berth line.
            float s1 = -L.A / (L.B + 0.0001f), s2 = -R.A / (R.B + 0.0001f);
            bool between = lineValue(L, px, py) * lineValue(R, px, py) < 0;
            if (s1 * s2 >= 0 && between && u + v > 0) {
                // Between the two berth lines the slope is blended, each weighted by the distance
                // value to the other line, so the nearer line counts more. With u = 1, v = 3, s1 =
                // 0.4 and s2 = 0.8 the result is 0.5. Outside the lines, or when the slopes differ
                // in sign, the nearer line decides alone.
                x = (u * s2 + v * s1) / (u + v);
            } else {
                x = u <= v ? s1 : s2;
            }
        }
        float y0 = body ? body->box[1] : win->rect[3];
        float g = 0, f = 0;
        if (head) {
            g = 0.2f;
            f = 0.3f;
        } else if (tail) {
            g = 0.1f;
            f = 0.15f;
        }
        const float ax = std::fabs(x);
        if (ax >= 1.5f) {
            g = 0;
        } else if (ax > 0.5f) {
            g *= 1.5f - ax;
        }
        float m = (static_cast<int32_t>(0.8 * H) - y0 >= 1) ? (0.8f * H - y0) / (0.8f * H) : 0.0f;
        float thr;
        if (ptype == 4) {
            thr = (1 - g) * t0 * (1 - f * m);
        } else if (ptype == 1) {
            thr = t0 * (1 - 0.25f * m);
        } else if (ptype == 3) {
            thr = 1.5f * t0;
        } else {
            thr = t0;
        }
        if (thr < t0) thr = t0;
        int16_t box[4];
        int16_t tr[4];
        mot_track_corners(t, tr);
        if (body) {
            std::memcpy(box, body->rect, sizeof(box));
            // A tail or head detection reaching lower than the body extends the box, since the
            // vehicle then continues further down than the body rectangle shows.
            const mot_det_t* low = tail ? tail : head;
            if (low && low->rect[3] > box[3]) box[3] = low->rect[3];
            int32_t fb;
            // The learned bottom replaces the detected one only when no plate was found and both
            // overlaps are at least 90. It is limited to the body's own bottom edge.
            if (rec->plate_count == 0 && body->berth_overlap > 89 && body->bottom_overlap > 89 &&
                fittedBottom(t, tr, H, body->rect[3], &fb))
                box[3] = static_cast<int16_t>(fb);
        } else {
            std::memcpy(box, tr, sizeof(box));
            int32_t fb;
            // Without a body detection the track's own corners are used, and the fitted bottom is
            // then required; without one the track gets no projection.
            if (!fittedBottom(t, tr, H, H, &fb)) continue;
            box[3] = static_cast<int16_t>(fb);
        }
        mot_point16_t P[8];
        // A box without height cannot be projected.
        if (box[3] == box[1]) continue;
        // Exactly zero is nudged to 0.0001, so the projection receives a nonzero gradient.
        MOT_ProjectBox3D(box, P, thr, x == 0.0f ? 0.0001f : x, d);
        auto& pr = t->projection;
        pr.code = 64;
        // The sign of the gradient tells which way the box leans, and with it which pair of
        // projected corners forms the stored segment.
        const bool back = x >= -90000.0f && x < 0.0f;
        pr.seg[0] = back ? P[4].x : P[0].x;
        pr.seg[1] = back ? P[4].y : P[0].y;
        pr.seg[2] = back ? P[2].x : P[6].x;
        pr.seg[3] = back ? P[2].y : P[6].y;
        auto dist = [](mot_point16_t a, mot_point16_t b) {
            return static_cast<int16_t>(
                std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y)));
        };
        pr.len[0] = dist(P[0], P[4]);
        pr.len[1] = dist(P[0], P[1]);
        pr.len[2] = dist(P[1], P[2]);
        pr.top[0] = static_cast<int16_t>((P[3].x + P[6].x) / 2);
        pr.top[1] = P[3].y;
        pr.zero = 0;
        // Angles in radians from the gradients. Types 1 and 4 have a single direction, so both
        // angles are equal; the others take the second from d, which is 0 except for type 3.
        pr.angle1 = std::atan(x);
        pr.angle2 = (ptype != 1 && ptype != 4) ? std::atan(d) : std::atan(x);
        MOT_LOGI(
            "TrackID: %d gradients: (%f %f) thres: (%f %f) infit: (%d %d %d %d) proj: (%d %d) (%d "
            "%d) (%d %d) "
            "(%d %d) (%d %d) (%d %d) (%d %d) (%d %d)\n",
            t->merge_info ? t->merge_info->merge_id : t->track_id, x, d, thr, t0, box[0], box[1],
            box[2], box[3], P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y, P[4].x,
            P[4].y, P[5].x, P[5].y, P[6].x, P[6].y, P[7].x, P[7].y);
    }
    return 0;
}

// Keeps the 16-bit frame counters from wrapping around. A counter at 65535 is set back to 65534,
// so the next increment gives 65535 again and not 0. After a wrap, an old track would look new to
// tests such as age > 120.
int32_t MotOPS_TrackPostProcess(mot_handle_t* h) {
    if (!h) {
        MOT_LOGE("MotOPS_TrackPostProcess handle is NULL\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    auto guard = [](uint16_t& v) {
        if (v == 0xFFFF) v = 0xFFFE;
    };
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        guard(t->lostFrmNum);
        guard(t->match_frm);
        guard(t->age);
        guard(t->dissociateFrames);
    }
    return 0;
}

}  // namespace zvmot
