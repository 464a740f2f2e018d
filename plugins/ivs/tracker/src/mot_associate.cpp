/*
 * Pairs a frame's detections with the live tracks in several passes over one shared matching
 * matrix. A pass gates the candidate pairs, writes their similarity into the cell at detection row
 * and track innerIndex column, solves the table and hands the pairs to mot_track_update. The
 * matched flags on tracks and detections carry the outcome from pass to pass, so a later pass
 * works on what the earlier ones left over. local_associate fills the table as it finds it, so
 * reset_matrix belongs before it, while the other matrix passes reset it themselves. The
 * fast-object and generated-or-detected steps bypass the matrix and update tracks directly, and
 * track_compare reads the records the solver left in it.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"

namespace zvmot {

// A handle without an ops block has no matrix. The passes take null as nothing to do and return 0,
// so the helpers they call (collecting, solving) rely on that check having been made.
static mot_matching_matrix_t* matrixOf(mot_handle_t* h) {
    return h->ops ? h->ops->matrix : nullptr;
}

int32_t reset_matrix(mot_handle_t* h) {
    if (mot_matching_matrix_t* m = matrixOf(h)) MatchingMatrixReset(m);
    return 0;
}

// Image half-diagonal with integer halves.
static float halfDiagonal(const mot_enviro_t* env) {
    // The halves are rounded down before squaring, and one factor is a float so that the product
    // is not formed in integers. A 1920x1080 picture gives sqrt(960² + 540²), about 1101 pixels,
    // the unit in which distances are scored below.
    const int32_t hh = env->image_height / 2, hw = env->image_width / 2;
    return std::sqrt(static_cast<float>(hh) * hh + static_cast<float>(hw) * hw);
}

// Mean of the 20 entries before `end` of a point and size series (sum / 20.0, truncated).
static void mean20(const int16_t (*pts)[2], const int32_t (*sizes)[2], int32_t end, int16_t* box) {
    // Needs end to be at least 20, or the loop would read before the series; both callers require
    // a count above 20. The result is centre x, centre y, width, height. A sum of 2015 gives
    // 100.75 and is stored as 100.
    double s[4] = {0, 0, 0, 0};
    for (int32_t i = end - 20; i < end; ++i) {
        s[0] += pts[i][0];
        s[1] += pts[i][1];
        s[2] += sizes[i][0];
        s[3] += sizes[i][1];
    }
    for (int j = 0; j < 4; ++j) box[j] = static_cast<int16_t>(s[j] / 20.0);
}

// The static mean box: the matched-only trajectory's last 20 entries.
static bool staticMean(const mot_tracker_t* t, int16_t* box) {
    // On false the box is left untouched, so a caller has to check the result or preset the
    // values.
    if (!t->static20 || t->match_cnt <= 20) return false;
    mean20(t->match_points, t->match_sizes, t->match_cnt, box);
    return true;
}

// Uses the whole trajectory, including entries flagged in traj_lost, where staticMean uses the
// matched-only series. The caller must have checked that traj_cnt is above 20.
static void trajMean20(const mot_tracker_t* t, int16_t* box) {
    mean20(t->traj_points, t->traj_sizes, t->traj_cnt, box);
}

static bool anyStatic(const mot_tracker_t* t) {
    return t->static20 || t->static40 || t->static80;
}

// The part of the gate that depends on the track only: the window factors, the predicted centre
// and, for static tracks of some kinds, the mean size that replaces the detection's.
void mot_track_gate_prep(const mot_enviro_t* env, const mot_tracker_t* t, mot_gate_t* g) {
    // Split from the per-detection test so that mot_collect_candidates can run it once for a track
    // and then try many detections against the result.
    const int32_t H = env->image_height;
    float fw, fh;
    // A track already matched in this frame gets a narrower window. It is narrower still when the
    // box is cut off low in the picture: with a height of 1080, its bottom below 1058 and its top
    // below 667.
    if (t->matched) {
        const int32_t bottom = t->box[1] + (t->box[3] >> 1), top = t->box[1] - (t->box[3] >> 1);
        if (bottom > 0.98f * H && top > 0.618f * H) {
            fw = 0.5f;
            fh = 0.3f;
        } else {
            fw = fh = 0.618f;
        }
    } else if (t->cur_move == 0 && t->traj_cnt > 20) {
        // An unmatched track that is not moving now and has more than 20 entries is expected near
        // its old place, so it shares the narrow factor. Others get the full factor of 1.
        fw = fh = 0.618f;
    } else {
        fw = fh = 1.0f;
    }
    const float r = env->proper_candidate_ratio;
    // The configured ratio counts strictly between 1 and 2.5 and is ignored elsewhere. With 1.5 a
    // factor of 0.618 becomes 0.927.
    if (env->alg_sub_type == 1 && r > 1.0f && r < 2.5f) {
        fw *= r;
        fh *= r;
    }
    g->fw = fw;
    g->fh = fh;
    g->mean_size = false;
    int16_t mean[4] = {0, 0, 0, 0};
    const bool haveMean = staticMean(t, mean);
    const bool parkingStatic = env->alg_sub_type == 5 && env->parking_rule.parking_area_type != 1;
    const bool meanKinds = env->alg_sub_type == 1 || mot_kind(env, 1, 6) || mot_kind(env, 3, 6) ||
                           mot_kind(env, 2, 8) || parkingStatic;
    // A lost static track fixes the window from its own mean size, so the size of the detection no
    // longer influences it. A mean of 200x100 with factors of 0.618 gives 123 by 61.
    if (meanKinds && t->static20 && t->state == MOT_STATE_LOST && haveMean) {
        g->mean_size = true;
        g->gx = static_cast<int32_t>(fw * mean[2]);
        g->gy = static_cast<int32_t>(fh * mean[3]);
    }
    int32_t px, py;
    const int32_t cx = t->box[0], cy = t->box[1];
    // This case comes before the scene kinds: a young type 6 track with a major part is predicted
    // from its short-term velocity whatever the scene.
    if (t->type == 6 && t->age <= 4 && t->merge_info && t->merge_info->major) {
        px = cx + t->vel_short_x;
        py = cy + t->vel_short_y;
    } else if (env->alg_sub_type == 1 || mot_kind(env, 2, 8) || parkingStatic) {
        if (anyStatic(t) && t->state == MOT_STATE_LOST) {
            px = mean[0];
            py = mean[1];
        } else if (t->type == 2) {
            // Type 2 objects use the plain velocity in sub-type 5 and the weighted one elsewhere
            // in this branch. mot_track_similarity makes the same choice, so the gate and the
            // score predict alike.
            if (env->alg_sub_type == 5) {
                px = cx + t->vel_x;
                py = cy + t->vel_y;
            } else {
                px = cx + t->vel_weighted_x;
                py = cy + t->vel_weighted_y;
            }
        } else {
            px = cx + t->vel_short_x;
            py = cy + t->vel_short_y;
        }
    } else if (mot_kind(env, 1, 6) || mot_kind(env, 3, 6)) {
        // A long-static lost track is expected at its mean place. If the matched-only series is
        // still too short for a mean, the short-term velocity stands in.
        if (t->static80 && t->state == MOT_STATE_LOST) {
            if (haveMean) {
                px = mean[0];
                py = mean[1];
            } else {
                px = cx + t->vel_short_x;
                py = cy + t->vel_short_y;
            }
        } else if (mot_kind(env, 1, 6)) {
            // Up to age 20 the recent velocity is used, from 21 on the regular one.
            // mot_track_similarity splits at the same age, and the two must be changed together or
            // a pair could pass the gate at one place and be scored at another.
            px = cx + (t->age < 21 ? t->vel_recent_x : t->vel_x);
            py = cy + (t->age < 21 ? t->vel_recent_y : t->vel_y);
        } else {
            px = cx + (t->age < 21 ? t->vel_x : t->vel_long_x);
            py = cy + (t->age < 21 ? t->vel_y : t->vel_long_y);
        }
    } else if (t->type == 3) {
        px = cx + t->vel_long_x;
        py = cy + t->vel_long_y;
    } else {
        px = cx + t->vel_x;
        py = cy + t->vel_y;
    }
    g->px = px;
    g->py = py;
}

// Form for testing a single pair. It repeats the track's preparation at each call, which is why
// the large pair loop does not use it.
bool mot_track_gate(const mot_enviro_t* env, const mot_det_t* d, const mot_tracker_t* t) {
    mot_gate_t g;
    mot_track_gate_prep(env, t, &g);
    return mot_gate_pass(&g, d);
}

// Gives 1 for equal sizes and falls towards exp(-3), about 0.05, as they diverge. The differences
// are relative to the sums: a track scale of 100x200 against a 120x160 detection gives 0.091 +
// 0.111, hence exp(-0.303), about 0.74. A sum of zero counts as no difference, which avoids the
// division.
static float sizeAgreement(const mot_tracker_t* t, const mot_det_t* d) {
    float sh = t->scale_h, sw = t->scale_w;
    float a = (sh + d->box[3]) != 0 ? std::fabs(sh - d->box[3]) / (sh + d->box[3]) : 0.0f;
    float b = (sw + d->box[2]) != 0 ? std::fabs(sw - d->box[2]) / (sw + d->box[2]) : 0.0f;
    return std::exp(-1.5f * (a + b));
}

// The score is a position term times an appearance factor, and 0 means the pair was rejected. It
// can be negative when the boxes are half a picture diagonal or more apart. The track is not const
// because scoring can write to its appearance store.
float mot_track_similarity(const mot_enviro_t* env, const dec_reid_t* reid, mot_tracker_t* t,
                           const mot_det_t* d) {
    const int32_t W = env->image_width, H = env->image_height;
    // Factor used when there is no appearance to compare. Since the position term is at most 1,
    // such a pair cannot score above 0.8.
    float u = 0.8f;
    if (env->enable_reid && reid && t->reid) {
        mot_reid_store_t* st = t->reid;
        if (st->update_count >= 1 && d->has_feature) {
            // With type 3 on either side the features are not compared. Writing 0.8 into
            // last_similarity also switches off the drop test below, which needs a last value
            // above 0.9.
            if (t->type == 3 || d->type == 3) {
                u = 0.8f;
                st->last_similarity = 0.8f;
            } else {
                u = FeatureCompare(st->feature, d->feature, d->feature_length);
                // Features that were compared and agree by less than 0.8 end the pair, however
                // good its position is.
                if (u < 0.8f) return 0.0f;
            }
            // Rejects a sudden drop in appearance on a track that matched well before. From 0.95
            // to 0.86 is a drop of 0.09 and fails, while 0.88 still passes. Type 6 is exempt.
            if (t->type != 6 && st->last_similarity > 0.9f && st->last_similarity - u > 0.08f)
                return 0.0f;
        } else {
            u = 0.8f;
            // Without a comparison the factor is 0.8, so a last similarity above 0.9 is enough to
            // reject: such a track waits for a detection whose features can be checked.
            if (t->type != 6 && st->last_similarity > 0.9f && st->last_similarity - 0.8f > 0.08f)
                return 0.0f;
        }
    }
    const float E = halfDiagonal(env);
    int16_t b[4] = {t->box[0], t->box[1], t->box[2], t->box[3]};
    const bool vehicle = t->type == 2;
    if (env->alg_sub_type == 5) {
        // For a static vehicle the mean of 20 entries replaces the last box, which evens out
        // jitter in both place and size before the velocity is added.
        if (env->parking_rule.parking_area_type != 1 && vehicle && t->static20 && t->traj_cnt > 20)
            trajMean20(t, b);
        b[0] = static_cast<int16_t>(b[0] + t->vel_x);
        b[1] = static_cast<int16_t>(b[1] + t->vel_y);
    } else if (env->alg_sub_type == 1) {
        if (vehicle) {
            if (t->static20 && t->traj_cnt > 20) trajMean20(t, b);
            b[0] = static_cast<int16_t>(b[0] + t->vel_weighted_x);
            b[1] = static_cast<int16_t>(b[1] + t->vel_weighted_y);
        } else {
            b[0] = static_cast<int16_t>(b[0] + t->vel_short_x);
            b[1] = static_cast<int16_t>(b[1] + t->vel_short_y);
        }
    } else {
        int16_t ox = t->vel_x, oy = t->vel_y;
        // Same age split as in mot_track_gate_prep: the long-term velocity from age 21 for kind
        // (3, 6), the recent one up to age 20 for kind (1, 6).
        if (mot_kind(env, 3, 6) && t->age > 20) {
            ox = t->vel_long_x;
            oy = t->vel_long_y;
        } else if (mot_kind(env, 1, 6) && t->age <= 20) {
            ox = t->vel_recent_x;
            oy = t->vel_recent_y;
        }
        b[0] = static_cast<int16_t>(b[0] + ox);
        b[1] = static_cast<int16_t>(b[1] + oy);
    }
    float J;
    bool fallback = false;
    const bool k17 = mot_kind(env, 1, 7);
    if (env->alg_sub_type == 100) {
        MOT_BoxIoU(b, d->box, &J);
        // Under kind (1, 7) a weak overlap ends the pair at once, except for vehicles, which get
        // the second overlap test further down.
        if (J < env->pos_sim_thr && k17) {
            if (!vehicle) return 0.0f;
            fallback = true;
        }
    } else {
        // Distance score: horizontal offset weighs 1.5, size change counts half, and the sum is
        // divided by the half-diagonal. In a 1920x1080 picture an offset of 40 by 30 with a height
        // change of 20 gives (67.1 + 10) / 1101 = 0.07, hence 0.93.
        const float d1 = std::sqrt(std::pow(1.5f * (d->box[0] - b[0]), 2.0f) +
                                   std::pow(float(d->box[1] - b[1]), 2.0f));
        const float d2 = std::sqrt(std::pow(float(d->box[3] - b[3]), 2.0f) +
                                   std::pow(float(d->box[2] - b[2]), 2.0f));
        const float q = E > 0 ? (d1 + 0.5f * d2) / E : 1.0f;
        // A quotient of 1 or more is set to -1 and not to 0, so a pair this far apart stays under
        // any threshold of 0 or above.
        J = q >= 1.0f ? -1.0f : 1.0f - q;
        if (k17) {
            // A vehicle with still_cnt of 81 or more must either score 0.9 or fall below
            // pos_sim_thr and pass the overlap test. Scores between the two are rejected, since a
            // standing vehicle should not have shifted a little.
            if (vehicle && t->still_cnt >= 81) {
                if (J < env->pos_sim_thr) {
                    fallback = true;
                } else if (J < 0.9f) {
                    return 0.0f;
                }
            } else if (J < env->pos_sim_thr) {
                if (!vehicle) return 0.0f;
                fallback = true;
            }
        }
    }
    if (fallback) {
        // The second test is meant for boxes that fill much of the picture: over 30 percent of its
        // height or width, which is 324 high or 576 wide at 1920x1080. Smaller ones are rejected.
        // The size test also guards against an empty picture size.
        if (H <= 0 || W <= 0 || (float(b[3]) / H <= 0.3f && float(b[2]) / W <= 0.3f)) return 0.0f;
        int16_t br[4], dr[4];
        MOT_BoxToRect(b, br);
        MOT_BoxToRect(d->box, dr);
        const int32_t o = mot_box_iou_pct(br, dr);
        // An overlap below 16 percent makes the whole score 0. From 16 to 79 percent the position
        // counts as 0.8, and from 80 percent on the overlap itself is used, so 85 gives 0.85.
        if (o < 16) {
            J = 0.0f;
        } else {
            const bool inside = b[0] + b[2] / 2 < W && b[1] + b[3] / 2 < H && b[0] - b[2] / 2 > 0 &&
                                b[1] - b[3] / 2 > 0;
            // In sub-type 1 the predicted box must lie wholly inside the picture for this test to
            // count. A box running over the border has an unreliable extent there and the pair is
            // rejected.
            if (env->alg_sub_type != 1 || inside) {
                J = o < 80 ? 0.8f : o / 100.0f;
            } else {
                return 0.0f;
            }
        }
    }
    const float z = sizeAgreement(t, d);
    // Border margins in pixels, cut to integers: 38 across and 6 down at 1920x1080.
    const int32_t mx = static_cast<int32_t>(0.02 * W), my = static_cast<int32_t>(0.006 * H);
    int16_t tr[4];
    mot_track_corners(t, tr);
    const bool nearBorder = MOT_RectNearBorder(tr, W, H, mx, my);
    // A limit of 0 leaves the size check off. It is set for vehicles of the kinds below and
    // applies near the border, to tracks older than 10 that are smaller than half the picture both
    // ways: there a partly visible vehicle is easily confused with its neighbour.
    float limit = 0.0f;
    if (vehicle && k17) limit = 0.6f;
    if (vehicle && (mot_kind(env, 1, 6) || mot_kind(env, 3, 6))) limit = 0.5f;
    if (limit > 0.0f && nearBorder && t->box[2] < W / 2 && t->box[3] < H / 2 && z < limit &&
        t->age > 10)
        return 0.0f;
    if (t->type == 13 && (mot_kind(env, 1, 6) || mot_kind(env, 3, 6)) && z < 0.5f) return 0.0f;
    // Running mode 4 leaves before the extra type 1 checks, so its scores for type 1 near the
    // border are higher than in the other modes.
    if (env->system_running_mode == 4) return J * u;
    if (t->type == 1 && !mot_kind(env, 1, 10)) {
        // An older type 1 track at the border needs a position score of at least 0.9, and one cut
        // by the top edge needs a size agreement of at least 0.5.
        if (t->age > 10 && nearBorder && J < 0.9f) return 0.0f;
        if (t->box[1] - t->box[3] / 2.0f < my && z < 0.5f) return 0.0f;
    }
    return J * u;
}

// Turns the solved columns into track updates. It reads col_match, so it has to run after the
// solve and before the next reset; solveAndApply keeps that order.
void mot_apply_assignment(mot_handle_t* h) {
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED) continue;
        // innerIndex doubles as the column number. A track numbered beyond the table takes part in
        // no matrix pass and is skipped here too.
        if (t->innerIndex >= m->columns) continue;
        const int16_t row = m->col_match[t->innerIndex];
        // col_match holds the row plus one, with 0 for no partner. Value 5 therefore means
        // detection 4. Rows at or past od_num have no detection behind them.
        if (row <= 0 || row > h->od_num) continue;
        mot_det_t* d = &h->od_dets[row - 1];
        // A pass may have scored a detection that an earlier pass already gave away. The pair is
        // dropped here, so a detection is not used to update a second track.
        if (d->matched) continue;
        t->matched = 1;
        mot_track_update(h, t, d, m->col_value[t->innerIndex]);
    }
}

// A row match of 0 means the row is still free in the current table. The row must be below
// m->rows, which the callers check first.
static bool eligible(const mot_matching_matrix_t* m, const mot_det_t* d, int32_t row) {
    return d->valid && m->row_match[row] == 0;
}

static bool typePairAllowed(const mot_enviro_t* env, const mot_det_t* d, const mot_tracker_t* t) {
    const int32_t dt = d->type, tt = t->type;
    // In kind (2, 8) the types 1 and 4 are interchangeable and type 0 pairs with anything. Equal
    // types also need equal sub-types, except types 2 and 3, and type 1 when the two sub-types add
    // up to 10000.
    if (mot_kind(env, 2, 8)) {
        if (dt == 3 && tt == 3) return true;
        if (dt == tt && d->sub_type == t->sub_type) return true;
        if ((dt == 1 && tt == 4) || (dt == 4 && tt == 1)) return true;
        if (dt == 2 && tt == 2) return true;
        if (dt == 0 || tt == 0) return true;
        if (dt == 1 && tt == 1 && d->sub_type + t->sub_type == 10000) return true;
        return false;
    }
    if (dt == tt) return true;
    // Outside running modes 0 and 4, different types do not pair.
    if (env->system_running_mode != 0 && env->system_running_mode != 4) return false;
    if (env->alg_sub_type == 4 && ((dt == 1 && tt == 7) || (dt == 7 && tt == 1)))
        return mot_track_gate(env, d, t);
    // Types 2, 6 and 13 pair with their own kind alone, which the equality test above has already
    // accepted.
    auto special = [](int32_t ty) { return ty == 2 || ty == 6 || ty == 13; };
    if (special(dt) || special(tt)) return false;
    // Types 1 and 3 may swap unless they are configured as separate. A type 3 track that has been
    // static for long does not accept a type 1 detection, though the reverse has no such
    // condition.
    if (dt == 1 && tt == 3) return !env->is_Sep_PedNMV && !t->static80;
    if (dt == 3 && tt == 1) return !env->is_Sep_PedNMV;
    // With the special types excluded and 1 against 3 settled above, this admits type 0 together
    // with 1 or 3.
    return dt < 4 && tt < 4 && !(tt == 3 && t->static80);
}

// The linked part of a fused vehicle detection: its record's car body.
static const mot_det_t* linkedPart(const mot_det_t* d) {
    // Null unless the record has a body of type 2. The callers differ on null: partCheck lets the
    // pair pass, while the generated-or-detected step skips it.
    const mot_fused_cmv_t* rec = mot_det_cmv(d);
    if (!rec || !rec->body || rec->body->type != 2) return nullptr;
    return rec->body;
}

// Compares the size of the detection's car body with the body box kept on the track. If either is
// missing there is nothing to contradict the pair and it passes.
static bool partCheck(const mot_enviro_t* env, const mot_det_t* d, const mot_tracker_t* t) {
    const mot_det_t* p = linkedPart(d);
    if (!p || !t->part_box.valid || t->type != 2) return true;
    const int32_t W = env->image_width, H = env->image_height;
    const float L = halfDiagonal(env);
    const int32_t ph = t->part_box.rect[3] - t->part_box.rect[1],
                  pw = t->part_box.rect[2] - t->part_box.rect[0];
    float v;
    // The tolerated change grows with the body: 300 wide by 200 high allows 0.2 of the
    // half-diagonal, 700 by 300 with one large side 0.3, and 800 by 700 with both large 0.4.
    if ((ph > 539 && pw < 621) || (pw > 619 && ph < 541)) {
        v = 0.3f;
    } else if (ph < 540 || pw < 620) {
        v = 0.2f;
    } else {
        v = 0.4f;
    }
    const float dh = float(p->rect[3] - p->rect[1] - ph), dw = float(p->rect[2] - p->rect[0] - pw);
    float y;
    // When the body is about to reach the lowest tenth of the picture, its height change counts
    // half, because the picture edge may be cutting it off.
    if (t->part_box.rect[3] + t->vel_short_y > 0.9f * H) {
        y = std::sqrt((dh / 2) * (dh / 2) + dw * dw);
    } else {
        y = std::sqrt(dh * dh + dw * dw);
    }
    (void)W;
    return !(L > 0 && y / L > v);
}

// Fills the table and returns the highest column written. The result is 0 both for column 0 and
// for no candidate at all, so the callers solve at least one column. The confidence window
// excludes low and includes high, which keeps two adjoining windows from sharing a value.
static int32_t mot_collect_candidates(mot_handle_t* h, float low, float high) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    const bool k36 = mot_kind(env, 3, 6);
    const bool s100 = env->alg_sub_type == 100;
    int32_t maxIdx = 0;
    // The detections this pass may pair, in row order, with their type and box side by side (the
    // pair loop reads them for every track): nothing below changes what makes them eligible.
    struct Row {
        int16_t j;
        int16_t box[4];
        int32_t type;
    };
    Row rows[MOT_MAX_PAIR_BOXES];
    int32_t nrows = 0;
    for (int32_t j = 0; j < h->od_num && j < m->rows && j < MOT_MAX_PAIR_BOXES; ++j) {
        const mot_det_t* d = &h->od_dets[j];
        if (!eligible(m, d, j)) continue;
        if (k36 && d->matched) continue;
        // Sub-type 100 applies the confidence window to the detections. The other sub-types apply
        // it to the tracks, in the loop below.
        if (s100 && !(d->conf > low && d->conf <= high)) continue;
        Row& r = rows[nrows++];
        r.j = static_cast<int16_t>(j);
        std::memcpy(r.box, d->box, sizeof r.box);
        r.type = d->type;
    }
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (!s100 && !(t->confidence > low && t->confidence <= high)) continue;
        if (k36 && env->enable_pr_reg_match && (t->type == 13 || t->matched)) continue;
        if (t->state == MOT_STATE_DELETED) continue;
        if (t->innerIndex >= m->columns) continue;
        mot_gate_t gate;
        mot_track_gate_prep(env, t, &gate);
        for (int32_t k = 0; k < nrows; ++k) {
            const Row& row = rows[k];
            const int32_t j = row.j;
            const mot_det_t* d = &h->od_dets[j];
            if (row.type != t->type) {
                // Types 1 and 7 may swap in sub-type 4 of these modes with the gate as the sole
                // test. The continue makes that answer final, whether or not the gate passed.
                if (env->alg_sub_type == 4 && !mot_kind(env, 2, 8) &&
                    ((d->type == 1 && t->type == 7) || (d->type == 7 && t->type == 1)) &&
                    (env->system_running_mode == 0 || env->system_running_mode == 4)) {
                    if (mot_gate_pass(&gate, d)) {
                        mm_cell(m, j, t->innerIndex) = mot_track_similarity(env, h->reid, t, d);
                        if (t->innerIndex > maxIdx) maxIdx = t->innerIndex;
                    }
                    continue;
                }
            }
            // Both tests only read: the cheap gate first.
            if (!mot_gate_pass_box(&gate, row.box)) continue;
            if (!typePairAllowed(env, d, t)) continue;
            if (env->alg_sub_type == 5 && !partCheck(env, d, t)) continue;
            mm_cell(m, j, t->innerIndex) = mot_track_similarity(env, h->reid, t, d);
            // The highest column has to be kept at each write, since the solver is given just the
            // leading columns and would miss a cell beyond them.
            if (t->innerIndex > maxIdx) maxIdx = t->innerIndex;
        }
    }
    return maxIdx;
}

// Applies the pairs directly after solving, so the matched flags are up to date before the next
// pass picks its candidates.
static void solveAndApply(mot_handle_t* h, int32_t rows, int32_t cols, float thr) {
    mot_matching_matrix_t* m = matrixOf(h);
    MatchingMatrixWBSolved(m, rows, cols, 0, h->enviro->system_running_mode, thr);
    mot_apply_assignment(h);
}

// First pass, for the confident side: tracks above conf_split_thr, or detections above
// det_high_thr in sub-type 100. It does not clear the table, so reset_matrix has to run first or
// old cells and matches would take part.
int32_t local_associate(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    if (!matrixOf(h)) return 0;
    float low = env->conf_split_thr, thr = env->local_thr;
    if (env->alg_sub_type == 100) {
        low = env->det_high_thr;
        thr = env->local_thr_hs;
    }
    int32_t maxIdx = mot_collect_candidates(h, low, 1.0f);
    solveAndApply(h, h->od_num, maxIdx + 1, thr);
    return 0;
}

// Kinds (1, 6) and (3, 6) ignore the sub-type; elsewhere it must agree as well.
static bool sameKindTypes(const mot_enviro_t* env, const mot_det_t* d, const mot_tracker_t* t) {
    if (d->type != t->type) return false;
    if (mot_kind(env, 1, 6) || mot_kind(env, 3, 6)) return true;
    return d->sub_type == t->sub_type;
}

// Second pass, over what the first window left out. Sub-type 100 tries the middling detections on
// reliable tracks that are neither lost nor matched; the others take tracks with a confidence up
// to conf_split_thr.
int32_t global_associate(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return 0;
    // The pass needs an empty table: eligible() refuses rows that still carry a match, and
    // leftover scores would be solved again.
    MatchingMatrixReset(m);
    const float thr = mot_kind(env, 1, 10) ? 0.58f : env->global_thr;
    int32_t maxIdx = 0;
    if (env->alg_sub_type == 100) {
        MOT_FOR_EACH_TRACK(h->trackerlets, t) {
            if (t->state == MOT_STATE_DELETED || t->state == MOT_STATE_LOST || !t->is_reliable ||
                t->matched)
                continue;
            if (t->innerIndex >= m->columns) continue;
            for (int32_t j = 0; j < h->od_num && j < m->rows; ++j) {
                const mot_det_t* d = &h->od_dets[j];
                if (!eligible(m, d, j)) continue;
                if (mot_kind(env, 3, 6) && d->matched) continue;
                // The upper bound equals the lower bound of local_associate for this sub-type, so
                // a detection belongs to one of the two passes. At or below det_low_thr it is used
                // by neither.
                if (!(d->conf > env->det_low_thr && d->conf <= env->det_high_thr)) continue;
                if (!sameKindTypes(env, d, t) || !mot_track_gate(env, d, t)) continue;
                mm_cell(m, j, t->innerIndex) = mot_track_similarity(env, h->reid, t, d);
                if (t->innerIndex > maxIdx) maxIdx = t->innerIndex;
            }
        }
    } else {
        maxIdx = mot_collect_candidates(h, 0.0f, env->conf_split_thr);
    }
    solveAndApply(h, h->od_num, maxIdx + 1, thr);
    return 0;
}

// Gives tracks that are not yet reliable a chance at the confident detections, after the reliable
// ones had theirs. Here the confidence window is on the detection for all sub-types.
int32_t last_associate(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return 0;
    MatchingMatrixReset(m);
    float thr = env->global_thr, floor = env->conf_split_thr;
    if (env->alg_sub_type == 100) {
        thr = env->last_thr_hs;
        floor = env->det_high_thr;
    }
    int32_t maxIdx = 0;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->is_reliable || t->matched) continue;
        if (t->innerIndex >= m->columns) continue;
        for (int32_t j = 0; j < h->od_num && j < m->rows; ++j) {
            const mot_det_t* d = &h->od_dets[j];
            if (!eligible(m, d, j)) continue;
            if (!(d->conf > floor && d->conf <= 1.0f)) continue;
            if (!sameKindTypes(env, d, t) || !mot_track_gate(env, d, t)) continue;
            mm_cell(m, j, t->innerIndex) = mot_track_similarity(env, h->reid, t, d);
            if (t->innerIndex > maxIdx) maxIdx = t->innerIndex;
        }
    }
    solveAndApply(h, h->od_num, maxIdx + 1, thr);
    return 0;
}

// Recovers long-static tracks by comparing detections with their stored mean box and not with a
// predicted place. It ignores the sub-type and the appearance.
int32_t MotOPS_IDSLongStaticAssociation(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return 0;
    MOT_LOGI("%s:\n", "MotOPS_IDSLongStaticAssociation");
    MatchingMatrixReset(m);
    const float v = halfDiagonal(env);
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->matched || !t->static80) continue;
        if (t->innerIndex >= m->columns) continue;
        for (int32_t j = 0; j < h->od_num && j < m->rows; ++j) {
            const mot_det_t* d = &h->od_dets[j];
            if (!eligible(m, d, j) || d->type != t->type || !mot_track_gate(env, d, t)) continue;
            const float D = std::sqrt(std::pow(1.5f * (d->box[0] - t->static_mean[0]), 2.0f) +
                                      std::pow(float(d->box[1] - t->static_mean[1]), 2.0f));
            const float G = std::sqrt(std::pow(float(d->box[3] - t->static_mean[3]), 2.0f) +
                                      std::pow(float(d->box[2] - t->static_mean[2]), 2.0f));
            const float q = v > 0 ? (D + 0.5f * G) / v : 1.0f;
            // At least 0.92 is required, otherwise the cell is 0. With a half-diagonal of 1101
            // that allows a weighted distance of about 88 pixels: a horizontal shift of 50 counts
            // 75 and passes with 0.93, while 60 counts 90 and fails.
            mm_cell(m, j, t->innerIndex) = (q < 1.0f && 1.0f - q >= 0.92f) ? 1.0f - q : 0.0f;
        }
    }
    // This loop does not note the highest column, so the solver gets the configured maximum sizes.
    solveAndApply(h, env->max_det_obj_num, env->max_trk_obj_num, env->global_thr);
    return 0;
}

// Moves the track boxes to where they appear under the present camera position, so that the passes
// afterwards compare boxes in the same view. The stored trajectory is not converted.
int32_t update_ptzt_info(mot_handle_t* h) {
    ptzt_info_t* p = h->ptzt;
    mot_enviro_t* env = h->enviro;
    if (!p || !p->ptz_info) return 0;
    ptz_info_t* info = p->ptz_info;
    // The callback is copied once, as soon as both its function and its handle are present. Until
    // then each call tries again.
    if (!info->ready && h->trans_data_cb && h->trans_data_cb->callback_func &&
        h->trans_data_cb->handle) {
        info->cb = *h->trans_data_cb;
        info->ready = 1;
    }
    const int32_t W = env->image_width, H = env->image_height;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->traj_cnt < 2 || !t->motion_ptz) continue;
        int16_t src[4], dst[4];
        mot_track_corners(t, src);
        // The source position is the one stored with the newest trajectory entry, which belongs to
        // the same view as the box.
        const mot_ptz_point_t& last = t->motion_ptz[t->traj_cnt - 1];
        ptz_value_t sv{}, dv{};
        sv.p = last.p;
        sv.t = last.t;
        // The factor turns hundredths of a degree into radians, so 4500 becomes about 0.785. The p
        // and t values are passed on unscaled.
        sv.z = static_cast<float>(last.z * 3.14159 / 18000);
        dv.p = info->p;
        dv.t = info->t;
        dv.z = static_cast<float>(info->z * 3.14159 / 18000);
        int32_t rc = ptztCalc3dlocation(info, src, &sv, dst, &dv, W, H);
        if (rc < 0) {
            MOT_LOGE("%s return error! code:%d\n",
                     "ptztCalc3dlocation(handle->ptzt_info->ptz_info, &src_rect, &src_ptz_value, "
                     "&dst_rect, "
                     "&dst_ptz_value, image_width, image_height)",
                     rc);
            // The first failure ends the run. Tracks before this one keep their converted boxes,
            // those after it their old ones.
            return rc;
        }
        MOT_RectToBox(dst, t->box);
    }
    return 0;
}

// ---- track compare ------------------------------------------------------------------------------
int32_t track_compare(mot_handle_t* h) {
    // Settles cases where two tracks claim one detection almost equally, by deleting the one whose
    // box stood higher in the picture more often. It depends on the records of the last solve, so
    // it must run before the table is reused.
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return 0;
    mot_trackerlets_t* c = h->trackerlets;
    for (int32_t r = 0; r < env->max_det_obj_num && r < m->rows; ++r) {
        const mot_match_record_t& rec = m->row_records[r];
        if (!rec.best_flag || !rec.second_flag) continue;
        // best and second hold the track's position in the array plus one. The range check covers
        // both an empty record and a number past the present track count.
        const int32_t ia = rec.best - 1, ib = rec.second - 1;
        if (ia < 0 || ib < 0 || ia >= c->n || ib >= c->n) continue;
        mot_tracker_t* A = &c->tracks[ia];
        mot_tracker_t* B = &c->tracks[ib];
        const float diff = std::fabs(rec.best_value - rec.second_value);
        const mot_det_t* d = r < h->od_num ? &h->od_dets[r] : nullptr;
        MOT_LOGI(
            "[Track Cmp], abs_cmp_score:%.3f(thresh: %.3f) match_trk:%d(%d) type:%d-%d score:%.3f "
            "det:(%d %d %d %d) "
            "cmp_trk:%d(%d) type:%d-%d score: %.3f det:(%d %d %d %d)\n",
            diff, 0.1, A->innerIndex, mot_track_merge_id(A), A->type, A->sub_type, rec.best_value,
            d ? d->rect[0] : 0, d ? d->rect[1] : 0, d ? d->rect[2] : 0, d ? d->rect[3] : 0,
            B->innerIndex, mot_track_merge_id(B), B->type, B->sub_type, rec.second_value,
            d ? d->rect[0] : 0, d ? d->rect[1] : 0, d ? d->rect[2] : 0, d ? d->rect[3] : 0);
        // Needs scores less than 0.1 apart and equal types of 1 or 6. Scores of 0.85 and 0.80
        // compete, 0.85 and 0.70 do not.
        if (!(diff < 0.1f && A->type == B->type && (A->type == 1 || A->type == 6))) continue;
        // If either track has been lost for more than 3 frames, neither is kept as the better one
        // and both go.
        if (A->lostFrmNum > 3 || B->lostFrmNum > 3) {
            mot_track_delete(A);
            mot_track_delete(B);
            continue;
        }
        // Positive votes speak against A, negative ones against B. With A higher in four entries
        // and lower in one, the vote is 3 and A is deleted.
        int32_t vote = 0;
        auto compare = [&](int32_t n, auto boxA, auto boxB, auto lostA, auto lostB) {
            // Two common entries or fewer are too little to judge and cast no vote.
            if (n <= 2) return;
            bool first = true;
            for (int32_t j = n - 1; j >= 0; --j) {
                // Entries that were predicted or lost do not show a measured box, so they neither
                // vote nor count as the first one looked at.
                if (lostA(j) || lostB(j)) continue;
                int16_t ra[4], rb[4];
                boxA(j, ra);
                boxB(j, rb);
                const int32_t o = mot_box_iou_pct(ra, rb);
                // An overlap of 9 percent or less at the first usable entry means the two are
                // apart, and this comparison ends without a vote. Once an entry has overlapped,
                // later ones that do not are just passed over.
                if (o <= 9) {
                    if (first) return;
                    continue;
                }
                first = false;
                // rect[3] is the bottom edge, so the smaller value is the box that ends higher up.
                // Equal edges do not vote.
                if (ra[3] < rb[3]) {
                    ++vote;
                } else if (ra[3] > rb[3]) {
                    --vote;
                }
            }
        };
        if (A->merge_info && B->merge_info && A->merge_info->parts && B->merge_info->parts) {
            // Parts are compared by position, up to the shorter list, and their votes add up.
            // Tracks without parts on both sides fall back to the whole box.
            const int32_t parts = A->merge_info->part_count < B->merge_info->part_count
                                      ? A->merge_info->part_count
                                      : B->merge_info->part_count;
            for (int32_t p = 0; p < parts; ++p) {
                const mot_part_info_t& pa = A->merge_info->parts[p];
                const mot_part_info_t& pb = B->merge_info->parts[p];
                const int32_t n = pa.history_len < pb.history_len ? pa.history_len : pb.history_len;
                auto box = [](const mot_part_info_t& pi) {
                    return [&pi](int32_t j, int16_t* r) {
                        int16_t b[4] = {pi.hist_point[j][0], pi.hist_point[j][1],
                                        static_cast<int16_t>(pi.hist_size[j][0]),
                                        static_cast<int16_t>(pi.hist_size[j][1])};
                        MOT_BoxToRect(b, r);
                    };
                };
                compare(
                    n, box(pa), box(pb), [&](int32_t j) { return pa.hist_pred[j] != 0; },
                    [&](int32_t j) { return pb.hist_pred[j] != 0; });
            }
        } else {
            const int32_t n = A->traj_cnt < B->traj_cnt ? A->traj_cnt : B->traj_cnt;
            auto box = [](const mot_tracker_t* t) {
                return [t](int32_t j, int16_t* r) {
                    int16_t b[4] = {t->traj_points[j][0], t->traj_points[j][1],
                                    static_cast<int16_t>(t->traj_sizes[j][0]),
                                    static_cast<int16_t>(t->traj_sizes[j][1])};
                    MOT_BoxToRect(b, r);
                };
            };
            compare(
                n, box(A), box(B), [&](int32_t j) { return A->traj_lost[j] != 0; },
                [&](int32_t j) { return B->traj_lost[j] != 0; });
        }
        // A tie leaves both tracks alive.
        if (vote > 0) {
            mot_track_delete(A);
        } else if (vote < 0) {
            mot_track_delete(B);
        }
    }
    return 0;
}

// ---- fast objects -------------------------------------------------------------------------------
static void clipRect(int32_t* r, int32_t W, int32_t H) {
    r[0] = r[0] < 0 ? 0 : (r[0] > W - 1 ? W - 1 : r[0]);
    r[2] = r[2] < 0 ? 0 : (r[2] > W - 1 ? W - 1 : r[2]);
    r[1] = r[1] < 0 ? 0 : (r[1] > H - 1 ? H - 1 : r[1]);
    r[3] = r[3] < 0 ? 0 : (r[3] > H - 1 ? H - 1 : r[3]);
}

// Narrows the corners to 16 bits for the overlap function. The grown rectangles are limited to the
// picture beforehand, which keeps them in range.
static int32_t iouPct32(const int32_t* a, const int32_t* b) {
    int16_t ra[4], rb[4];
    for (int i = 0; i < 4; ++i) {
        ra[i] = static_cast<int16_t>(a[i]);
        rb[i] = static_cast<int16_t>(b[i]);
    }
    return mot_box_iou_pct(ra, rb);
}

// Last attempt for objects that moved so far that their boxes hardly overlap. It grows both boxes,
// picks for each unmatched track the detection with the largest overlap in percent, and updates
// the track without the matrix. Tracks are served in list order, so one handled earlier has first
// choice.
int32_t post_process_fastmoveobj(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    const bool k16 = mot_kind(env, 1, 6);
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->matched) continue;
        if (t->type != 1 && t->type != 2 && t->type != 3) continue;
        // Lowest overlap in percent that can win. In sub-type 1, type 3 gets by with 10.
        int32_t m0 = 15;
        if (env->alg_sub_type == 1) {
            if (t->type == 2) continue;
            m0 = t->type == 3 ? 10 : 15;
        } else if (k16) {
            // Kind (1, 6) leaves out standing tracks: a wide search would tie a parked object to
            // whatever passes by.
            if (t->static80 || (t->age > 10 && !t->moving) || (t->type != 2 && t->type != 3))
                continue;
            if (t->type == 3 && (t->static40 || t->static20)) continue;
        } else if (env->enable_expand_nmv_rect && t->type != 3) {
            continue;
        }
        const int32_t x0 = t->box[0] - (t->box[2] >> 1), y0 = t->box[1] - (t->box[3] >> 1);
        const int32_t x1 = t->box[0] + (t->box[2] >> 1), y1 = t->box[1] + (t->box[3] >> 1);
        const int32_t bw = x1 - x0, bh = y1 - y0;
        int32_t best = m0;
        mot_det_t* found = nullptr;
        for (int32_t j = 0; j < h->od_num; ++j) {
            mot_det_t* d = &h->od_dets[j];
            if (!d->valid || d->matched) continue;
            const bool pair13 = (d->type == 1 && t->type == 3) || (d->type == 3 && t->type == 1);
            // Types 1 and 3 may swap in running mode 0, but not in kind (1, 6).
            if (!(d->type == t->type || (env->system_running_mode == 0 && !k16 && pair13)))
                continue;
            int32_t tr[4] = {x0, y0, x1, y1};
            int32_t dr[4] = {d->rect[0], d->rect[1], d->rect[2], d->rect[3]};
            int32_t o = iouPct32(dr, tr);
            if (d->type == 3 &&
                (env->enable_expand_nmv_rect || d->box[2] < 100 || d->box[3] <= 149)) {
                // Both boxes grow by the same share of their own size on each side. With a scale
                // of 0.5, a box from 200 to 300 reaches from 150 to 350.
                const float s = env->expand_nonvehicle_scale;
                int32_t de[4] = {static_cast<int32_t>(d->rect[0] - s * d->box[2]),
                                 static_cast<int32_t>(d->rect[1] - s * d->box[3]),
                                 static_cast<int32_t>(d->rect[2] + s * d->box[2]),
                                 static_cast<int32_t>(d->rect[3] + s * d->box[3])};
                int32_t te[4] = {
                    static_cast<int32_t>(x0 - s * bw), static_cast<int32_t>(y0 - s * bh),
                    static_cast<int32_t>(x1 + s * bw), static_cast<int32_t>(y1 + s * bh)};
                clipRect(de, W, H);
                clipRect(te, W, H);
                o = iouPct32(de, te);
            } else if (d->type == 1) {
                // Type 1 boxes grow by their full size on each side, to three times their width
                // and height. Two boxes 40 wide and 60 apart do not touch, but grown to 120 they
                // share 60 of 180, about 33 percent when level, and qualify.
                int32_t de[4] = {d->rect[0] - d->box[2], d->rect[1] - d->box[3],
                                 d->rect[2] + d->box[2], d->rect[3] + d->box[3]};
                int32_t te[4] = {x0 - bw, y0 - bh, 2 * x1 - x0 < W - 1 ? 2 * x1 - x0 : W - 1,
                                 2 * y1 - y0 < H - 1 ? 2 * y1 - y0 : H - 1};
                clipRect(de, W, H);
                te[0] = te[0] < 0 ? 0 : te[0];
                te[1] = te[1] < 0 ? 0 : te[1];
                o = iouPct32(de, te);
            }
            // Equality is let through, so an overlap exactly at the minimum qualifies, and of two
            // equal detections the later one wins.
            if (o < best) continue;
            if (k16 && t->type == 2) {
                float dist = 0.0f;
                if (t->line_valid) {
                    // A slope of 1000 marks a vertical line, whose intercept then holds its x
                    // position. Otherwise this is the distance of a point from a line: slope 1,
                    // intercept 0 and the point (300, 100) give 200 / 1.414, about 141. Without a
                    // valid line the distance stays 0 and cannot reject anything.
                    if (t->line_slope == 1000.0f) {
                        dist = std::fabs(d->box[0] - t->line_intercept);
                    } else {
                        const float a = t->line_slope;
                        dist = std::fabs(a * d->box[0] - d->box[1] + t->line_intercept) /
                               std::sqrt(a * a + 1);
                    }
                    MOT_LOGI(
                        "[procFastObj] traj_line_distance det: %d, tracker: %d(%d), distance: %f\n",
                        d->det_id, t->innerIndex, mot_track_merge_id(t), dist);
                }
                if (t->box[3] > 0 && d->box[3] > 0) {
                    float ratio = float(t->box[3]) / d->box[3];
                    // Folds the height ratio to 1 or more, so half and double height are treated
                    // alike. Rejection needs all three: a ratio above 2, age above 9 and more than
                    // 150 pixels off the line.
                    if (ratio < 1) ratio = 1 / ratio;
                    if (ratio > 2 && t->age > 9 && dist > 150) continue;
                }
                const int32_t b0h = t->birth_box[3];
                // The rule depends on the height at birth. At a picture height of 1080, a track
                // born up to 540 high is refused at the border while it is up to 360 high, and
                // when far off its line if taller. One born taller is refused once it is below 540
                // and older than 19.
                if (H >= 2 * b0h) {
                    if (H >= 3 * t->box[3]) {
                        int16_t r16[4] = {static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                                          static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
                        if (t->age > 9 &&
                            MOT_RectNearBorder(r16, W, H, static_cast<int32_t>(0.02 * W),
                                               static_cast<int32_t>(0.005 * H)))
                            continue;
                    } else if (t->age > 9 && dist > 150) {
                        continue;
                    }
                } else if (2 * t->box[3] < H && t->age > 19) {
                    continue;
                }
            }
            if (t->type == 3 && t->traj_cnt > 1) {
                // Goes back to the newest entry that was not lost, so the direction comes from a
                // measured point. Entry 0 is accepted as it is.
                int32_t k = t->traj_cnt - 1;
                while (k > 0 && t->traj_lost[k]) --k;
                const int32_t yk = t->traj_points[k][1], xk = t->traj_points[k][0],
                              y0t = t->traj_points[0][1];
                // A negative product means the detection lies against the vertical travel so far.
                // From 100 to 300, a detection at 200 with height 120 gives 200 * -100, and its
                // jump of 100 exceeds half its height, so it is refused. Smaller steps back pass
                // as jitter.
                if ((yk - y0t) * (d->box[1] - yk) < 0 &&
                    (std::abs(d->box[1] - yk) > d->box[3] / 2 ||
                     std::abs(d->box[0] - xk) > d->box[2])) {
                    MOT_LOGI("[procFastObj][filterErrorMatchTarget] direction of proceedd error\n");
                    continue;
                }
            }
            // The new minimum is set after the checks above, so a refused detection does not raise
            // the bar for the others.
            best = o;
            found = d;
        }
        if (found) {
            mot_det_t* d = found;
            // A track that has moved more than 15 pixels from its birth place towards the side the
            // detection touches is probably leaving the picture. A vehicle detection taller than
            // 66 percent of the picture there is more likely another one, so the track is left
            // unmatched.
            const bool edgeLeft = d->rect[0] <= 14 && (t->birth_box[0] - t->box[0]) > 15;
            const bool edgeRight = d->rect[2] >= W - 14 && (t->box[0] - t->birth_box[0]) > 15;
            if (d->box[3] > 0.66f * H && d->type == 2 && t->age > 2 && (edgeLeft || edgeRight)) {
                MOT_LOGI(
                    "[FastObj][EdgeSpecial] ImageSize: (%d %d) TrackId:%d-(%d %d) Start:(%d %d) "
                    "assoFrm2: %d "
                    "DetId:%d-(%d %d)(%d %d %d %d)  \n",
                    W, H, t->innerIndex, t->box[0], t->box[1], t->birth_box[0], t->birth_box[1],
                    t->age, d->det_id, d->box[0], d->box[1], d->rect[0], d->rect[1], d->rect[2],
                    d->rect[3]);
                continue;
            }
            mot_tracker_t* better = nullptr;
            // Another unmatched track of the detection's type may lie closer. It must beat the
            // overlap found so far, and 15 percent at least, with its box as it is and not grown.
            int32_t bestO = best > 15 ? best : 15;
            MOT_FOR_EACH_TRACK(h->trackerlets, o) {
                if (o == t || o->state == MOT_STATE_DELETED || o->matched) continue;
                if (o->type < 1 || o->type > 3 || o->type != d->type) continue;
                int16_t orr[4];
                mot_track_corners(o, orr);
                const int32_t ov = mot_box_iou_pct(orr, d->rect);
                if (ov > bestO) {
                    bestO = ov;
                    better = o;
                }
            }
            if (better) {
                // A moving or young competitor takes the detection, and the present track stays
                // unmatched. An old one that stands still merely blocks the pairing: neither track
                // is updated.
                if (better->moving || better->age <= 10) {
                    better->matched = 1;
                    mot_track_update(h, better, d, bestO / 100.0f);
                    MOT_LOGI("[procFastObj] od %d update and matched with bet trk %d(%d) (1)\n",
                             d->det_id, better->innerIndex, mot_track_merge_id(better));
                } else {
                    MOT_LOGI("[procFastObj] od %d matched with trk %d(%d), bet trk:%p (2)\n",
                             d->det_id, t->innerIndex, mot_track_merge_id(t),
                             static_cast<void*>(better));
                    MOT_LOGI("[procFastObj] bt_trk: %d(%d) (3)\n", better->innerIndex,
                             mot_track_merge_id(better));
                }
            } else {
                t->matched = 1;
                // Overlaps are kept in percent, while the update takes a score from 0 to 1.
                mot_track_update(h, t, d, best / 100.0f);
                MOT_LOGI(
                    "[ProcFastObj] od %3d update and matched with trk %6d(mergeId: %6d) state:%d "
                    "assofm: %d "
                    "actifm: %d MaxOlpSize: %d(>%d).(4)\n",
                    d->det_id, t->innerIndex, mot_track_merge_id(t), t->state, t->age,
                    t->activeTrackFrmNum, best, 15);
            }
        } else if (t->state == MOT_STATE_TRACKED && !t->matched) {
            // A tracked object that found nothing forgets the detection it was last matched to.
            t->matched_src = nullptr;
            t->match_frm = 0;
        }
    }
    return 0;
}

// ---- generated or detected ----------------------------------------------------------------------
int32_t deal_contradiction_generated_or_detection(mot_handle_t* h) {
    // Joins a vehicle track and a detection of which one was generated and the other detected.
    // Their boxes cover different extents, so the ordinary score fails; the upper part of the car
    // body is compared on the detected side instead.
    mot_enviro_t* env = h->enviro;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->matched || t->type != 2) continue;
        for (int32_t j = 0; j < h->od_num; ++j) {
            mot_det_t* d = &h->od_dets[j];
            if (!d->valid || d->matched || d->type != t->type || d->generated == t->generated_flag)
                continue;
            // The boxes are replaced in copies used for scoring. The update further down gets the
            // real detection, so the shortened box does not end up in the track.
            mot_tracker_t tc = *t;
            mot_det_t dc = *d;
            int16_t ov[3];
            MOT_BoxOverlapRatios(t->box, d->box, ov);
            // At least one of the first two overlap ratios must reach 50 percent before the
            // costlier comparison is made.
            if (ov[0] <= 49 && ov[1] <= 49) continue;
            auto upper48 = [](const int16_t* r, int16_t* box) {
                const int16_t top = r[1];
                // Keeps the top 48 percent of the rectangle and returns it as centre and size.
                // From 100 to 300 the new bottom is 196, so the height is 96 and the centre 148.
                const int16_t bottom = static_cast<int16_t>(top + 0.48f * (r[3] - r[1]));
                box[0] = static_cast<int16_t>((r[0] + r[2]) / 2);
                box[2] = static_cast<int16_t>(r[2] - r[0]);
                box[3] = static_cast<int16_t>(bottom - top);
                box[1] = static_cast<int16_t>((top + bottom) / 2);
            };
            // The detected side is the one cut down: the detection if the track was generated,
            // else the track, from its stored body box. Without that body there is nothing
            // comparable and the detection is skipped.
            if (t->generated_flag) {
                const mot_det_t* p = linkedPart(d);
                if (!p) continue;
                int16_t b[4];
                upper48(p->rect, b);
                mot_det_set_box(&dc, b);
            } else {
                if (!t->part_box.valid) continue;
                upper48(t->part_box.rect, tc.box);
            }
            const float x = mot_track_similarity(env, h->reid, &tc, &dc);
            MOT_LOGI(
                "[GeneratedOrDet] TrkId: %d[%1d]-(%4d %4d %4d %4d) DetID: %d[%1d]-(%4d %4d %4d "
                "%4d) "
                "overlap-(%1d %1d %1d) score-%.4f \n",
                t->innerIndex, t->generated_flag, tc.box[0], tc.box[1], tc.box[2], tc.box[3],
                d->det_id, d->generated, dc.box[0], dc.box[1], dc.box[2], dc.box[3], ov[0], ov[1],
                ov[2], x);
            // The first detection above the threshold is taken, not the best one, so the order of
            // the detections matters.
            if (x > env->global_thr) {
                t->matched = 1;
                mot_track_update(h, t, d, x);
                break;
            }
        }
    }
    return 0;
}

// ---- appearance ---------------------------------------------------------------------------------
int32_t reid_associate(mot_handle_t* h) {
    // Rejoins tracks by appearance within a widened search area. It depends on feature and size
    // agreement, with position serving merely as a coarse filter.
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = matrixOf(h);
    if (!m) return 0;
    MatchingMatrixReset(m);
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->matched) continue;
        // A store without a single update has no feature to compare yet.
        if (t->reid && t->reid->update_count < 1) continue;
        if (t->innerIndex >= m->columns) continue;
        // The search box sits at the predicted centre with 2.5 times the track's size, so a
        // 100x200 track looks for detections in 250x500.
        int16_t sb[4] = {
            static_cast<int16_t>(t->box[0] + t->vel_x), static_cast<int16_t>(t->box[1] + t->vel_y),
            static_cast<int16_t>(t->box[2] * 2.5f), static_cast<int16_t>(t->box[3] * 2.5f)};
        for (int32_t j = 0; j < h->od_num && j < m->rows; ++j) {
            const mot_det_t* d = &h->od_dets[j];
            if (!d->valid || !d->has_feature || d->type != t->type || d->sub_type != t->sub_type)
                continue;
            int16_t ov[3];
            MOT_BoxOverlapRatios(sb, d->box, ov);
            const int32_t mo =
                ov[0] > ov[1] ? (ov[0] > ov[2] ? ov[0] : ov[2]) : (ov[1] > ov[2] ? ov[1] : ov[2]);
            // The largest of the three overlap ratios must be at least 5 percent.
            if (mo <= 4) continue;
            float f = (t->reid && t->reid->update_count > 0)
                          ? FeatureCompare(t->reid->feature, d->feature, d->feature_length)
                          : 0.0f;
            // Features that agree by less than 0.88 count as no agreement at all. Above that the
            // size agreement scales the score: 0.9 with a size agreement of 0.74 gives 0.67, which
            // must still reach reid_thr.
            if (f < 0.88f) f = 0.0f;
            const float z = sizeAgreement(t, d);
            const float zf = z * f;
            mm_cell(m, j, t->innerIndex) = zf >= env->reid_thr ? zf : 0.0f;
        }
    }
    solveAndApply(h, env->max_det_obj_num, env->max_trk_obj_num, env->reid_thr);
    return 0;
}

// Without a single-object tracker this step does nothing and reports success.
int32_t active_associate(mot_handle_t* h) {
    if (!h->sot) return 0;
    return MOT_SOTProcess(h->sot, h->od_image, h->trackerlets);
}

}  // namespace zvmot
