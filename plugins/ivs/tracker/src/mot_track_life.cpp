/*
 * Carries tracks through their life: a matched track absorbs its detection, an unmatched one
 * coasts on its velocity or dies, a detection left over gives birth to a track, and several rule
 * sets end tracks. Matching and birth set matched and matched_src on the track, and
 * update_tracklets_info and the deletion rules read them, so a frame's matches must be in place
 * first. Death here is a state: the track is marked DELETED, stays in the list, and the deletion
 * passes skip it. lostFrmNum and dissociateFrames are the counts that most limits below are held
 * against.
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

namespace zvmot {

static bool anyStatic(const mot_tracker_t* t) {
    return t->static20 || t->static40 || t->static80;
}

// Keeps the outgoing state in prev_state, so a second call with the same state leaves both fields
// equal. Code that writes state directly, as many deletions below do, leaves prev_state as it was.
static void setState(mot_tracker_t* t, uint8_t s) {
    t->prev_state = t->state;
    t->state = s;
}

// Ending a type 6 track also ends the major part of its merge, while for other types the partners
// are left alone. The merge pointers may be null. There is no test for an already deleted track,
// so a repeated call logs again.
void mot_track_delete(mot_tracker_t* t) {
    t->state = MOT_STATE_DELETED;
    if (t->type == 6 && t->merge_info && t->merge_info->major)
        t->merge_info->major->state = MOT_STATE_DELETED;
    MOT_LOGI("del tracker idx:%d(%d) \n", t->innerIndex, mot_track_merge_id(t));
}

// The text is used as a printf format and has to consume exactly two integers, the inner index and
// then the merge id, which is -1 for a track without merge info. The early return keeps a track
// that is already gone from being logged twice.
static void deleteWithInfo(mot_tracker_t* t, const char* text) {
    if (t->state == MOT_STATE_DELETED) return;
    t->state = MOT_STATE_DELETED;
    MOT_LOGI(text, t->innerIndex, t->merge_info ? t->merge_info->merge_id : -1);
}

// Ends the partner and not t itself: the caller sets the state of t, and a t that is the minor
// part of its own merge is left alone here.
static void deleteMinor(mot_tracker_t* t) {
    if (t->merge_info && t->merge_info->minor && t->merge_info->minor != t)
        t->merge_info->minor->state = MOT_STATE_DELETED;
}
// Reaches t too when t is one of the two parts of its merge. Without merge info nothing happens,
// so a caller that must end t in every case also sets its state directly.
static void deleteMajorMinor(mot_tracker_t* t) {
    if (!t->merge_info) return;
    if (t->merge_info->major) t->merge_info->major->state = MOT_STATE_DELETED;
    if (t->merge_info->minor) t->merge_info->minor->state = MOT_STATE_DELETED;
}

// ---- update -------------------------------------------------------------------------------------
static const mot_det_t* linkedPart(const mot_det_t* d) {
    const mot_fused_cmv_t* rec = mot_det_cmv(d);
    // A fused record counts only when its body is a type 2 detection; otherwise the caller gets
    // null and leaves part_box as it was.
    return (rec && rec->body && rec->body->type == 2) ? rec->body : nullptr;
}

// Folds the matched detection into the track, links the two both ways, and ends by working out the
// new state. The track keeps the pointer d in matched_src, so the detection must live as long as
// that is read; update_tracklets_info drops the pointer on a frame without a match.
void mot_track_update(mot_handle_t* h, mot_tracker_t* t, mot_det_t* d, float score) {
    mot_enviro_t* env = h->enviro;
    if (env->alg_sub_type == 100) t->is_reliable = 1;
    t->crowding[0] = d->max_cover_self;
    t->crowding[1] = d->max_cover_other;
    t->crowding[2] = d->max_iou;
    if (env->alg_sub_type == 5) {
        const mot_det_t* p = d->type == 2 ? linkedPart(d) : nullptr;
        if (p) {
            const int32_t pw = p->rect[2] - p->rect[0], ph = p->rect[3] - p->rect[1];
            // The stored part is compared only while it is recent, fewer than 6 counts of age old.
            // The zero tests protect the divisions below, which use the new part's size as the
            // denominator.
            if (t->part_box.valid && t->age - t->part_box.age < 6 && pw != 0 && ph != 0) {
                // The tolerated relative change grows with the gap: a gap of 1 allows 0.6 and a
                // gap of 5 allows 1.0. The age read here is the one before this match, so age must
                // be raised after this block, not before.
                const float c = 0.1f * (t->age - t->part_box.age) + 0.5f;
                // The change is measured against the new size, so shrinking weighs more than
                // growing: a part going from 100 to 50 wide gives 1.0, one going from 50 to 100
                // gives -0.5.
                const float rw = float((t->part_box.rect[2] - t->part_box.rect[0]) - pw) / pw;
                const float rh = float((t->part_box.rect[3] - t->part_box.rect[1]) - ph) / ph;
                if (std::fabs(rw) > c || std::fabs(rh) > c) t->state = MOT_STATE_DELETED;
            }
            t->part_box.valid = 1;
            t->part_box.age = static_cast<int16_t>(t->age);
            std::memcpy(t->part_box.rect, p->rect, sizeof(t->part_box.rect));
        }
        t->generated_flag = d->generated;
    }
    t->age = static_cast<uint16_t>(t->age + 1);
    // match_frm is a run of matches, because update_tracklets_info puts it back to 0 on a miss;
    // age is not reset there. Both are 16-bit and wrap.
    t->match_frm = static_cast<uint16_t>(t->match_frm + 1);
    t->type = d->type;
    t->sub_type = d->sub_type;
    t->matched = 1;
    t->matched_src = d;
    std::memcpy(t->box, d->box, sizeof(t->box));
    // box and det_box start out equal, but the lost-state prediction moves box alone, so det_box
    // keeps the place last detected. The uses below treat box as centre x, centre y, width and
    // height.
    std::memcpy(t->det_box, d->box, sizeof(t->det_box));
    t->activeTrackFrmNum = 0;
    t->lostFrmNum = 0;
    t->dissociateFrames = 0;
    t->match_score = score;
    // Leaving obj_state at 8 stops the count of deletePlateByLostFrames, which runs for obj_state
    // 16, and the zeroed counter makes a later loss start afresh.
    if (t->sot_handle) {
        t->obj_state = 8;
        t->obj_state_lost = 0;
    }
    t->m_lost_frame_num = 0;
    t->moss_pro_num = 0;
    // A feature whose length lies outside 1 to MOT_OBJ_FEATURE_LENGTH is ignored and the stored
    // one stays as it was, which also bounds the copy and the blend below.
    if (d->has_feature && t->reid && d->feature_length > 0 &&
        d->feature_length <= MOT_OBJ_FEATURE_LENGTH) {
        mot_reid_store_t* st = t->reid;
        st->valid = 1;
        st->length = d->feature_length;
        st->prev_similarity = st->last_similarity;
        // The comparison must come before the blend: afterwards the stored feature would already
        // contain part of the new one and the similarity would come out too high.
        st->last_similarity = FeatureCompare(st->feature, d->feature, d->feature_length);
        if (st->update_count > 0) {
            // An exponential average, in which type 6 adapts twice as fast. A stored value of 0.50
            // and a new one of 0.80 give 0.53 at a weight of 0.1 and 0.56 at 0.2.
            const float e = t->type == 6 ? 0.2f : 0.1f;
            for (int32_t i = 0; i < d->feature_length; ++i)
                st->feature[i] = (1 - e) * st->feature[i] + e * d->feature[i];
            ++st->update_count;
        } else {
            // The first feature is copied whole, since there is nothing yet to blend with.
            // initTrack leaves update_count at 0 for a track born without a feature so that its
            // first one lands here.
            std::memcpy(st->feature, d->feature,
                        sizeof(float) * static_cast<size_t>(d->feature_length));
            st->update_count = 1;
        }
    }
    if (t->type == 13) {
        if (mot_det_has_text(d)) {
            mot_plate_history_add(t, d);
        } else {
            t->plate_seen = 0;
        }
        t->plate_edge = d->plate_edge;
    }
    // generate_new_targets passes over a detection with this flag, so a matched one does not also
    // give birth to a track.
    d->matched = 1;
    d->matched_trk = t;
    // Has to be last, because it decides from the type, box, age and match_frm written above.
    mot_track_refresh_state(h, t);
}

// Makes the track reliable for good as far as this code goes: only a new birth in the slot clears
// is_reliable. A reliable track survives misses in update_tracklets_info, an unreliable one dies
// there at its first miss.
static void confirm(mot_tracker_t* t) {
    t->is_reliable = 1;
    setState(t, MOT_STATE_CONFIRMED);
}

// Chooses between NEW, CONFIRMED and TRACKED and hands out the identity. An unreliable track is
// confirmed once its run of matches reaches n. Birth counts as the first match, so with n = 3 a
// track matched in the two following frames is confirmed on the second of them.
void mot_track_refresh_state(mot_handle_t* h, mot_tracker_t* t) {
    mot_enviro_t* env = h->enviro;
    const int32_t N = env->assocaition_frame_num;
    int32_t n = N;
    const int32_t side = t->box[2] < t->box[3] ? t->box[2] : t->box[3];
    // For these cases one match is enough, and since birth already sets match_frm to 1 such a
    // track is confirmed in the refresh that ends its birth. The size condition looks at the
    // smaller side of the box, from 1 to 44.
    if ((t->type == 3 && env->alg_sub_type == 1) ||
        (t->type == 1 && side >= 1 && side <= 44 && mot_kind(env, 1, 7) &&
         env->system_running_mode == 4))
        n = 1;
    const bool init = env->enable_output_init_obj == 1;
    // For an unreliable track this state is provisional, as the branches below replace it with NEW
    // or CONFIRMED. A reliable track keeps it, so a track confirmed in one refresh normally turns
    // TRACKED in the next.
    if ((init && t->state >= 2) || (!init && t->is_reliable)) setState(t, MOT_STATE_TRACKED);
    bool toIdentity = false;
    if (!t->is_reliable) {
        if (t->match_frm < n) {
            if (init) {
                setState(t, MOT_STATE_NEW);
                // Frame skipping breaks runs of matches, so with that switch on the total age may
                // confirm a track whose run is still too short.
                if (t->age >= N && env->switch_pr_skip_frame) confirm(t);
                toIdentity = true;
            } else if (t->age >= N) {
                if (env->switch_pr_skip_frame) {
                    confirm(t);
                    toIdentity = true;
                }
            }
        } else {
            confirm(t);
            // Not without effect: the second call copies CONFIRMED into prev_state, so the state
            // held before confirmation is no longer there.
            if (t->age >= N && env->switch_pr_skip_frame) confirm(t);
            toIdentity = true;
        }
    } else {
        toIdentity = true;
    }
    // A negative track_id means that none was given yet; birth sets -2. An identity is thus drawn
    // once per track. Without initial output an unreliable track does not get this far, so
    // short-lived births use up no numbers.
    if (toIdentity && t->track_id < 0 && t->id_wanted == 1)
        t->track_id = Trackerlets_NewId(h->trackerlets, env);
}

// The mean of the current score and up to 20 earlier ones, damped while there are few of them. One
// score of 0.8 gives 0.70 * 0.8, about 0.56; four scores of 0.8 give 0.91 * 0.8, about 0.73; with
// 21 the damping is almost gone.
float mot_track_confidence(mot_tracker_t* t) {
    float s = t->match_score;
    int32_t k = 1;
    for (int32_t i = t->traj_cnt - 1, walked = 0; i >= 0 && walked < 20; --i, ++walked) {
        // The walk goes back from the newest entry and stops at the first lost or zero-scored one,
        // so the scores from before a gap do not count.
        if (t->traj_lost[i] != 0 || t->traj_score[i] == 0.0f) break;
        s += t->traj_score[i];
        ++k;
    }
    if (s == 0.0f) {
        t->confidence = 0.0f;
        return 0.0f;
    }
    t->confidence = (1.0f - std::exp(-1.2f * std::sqrt(static_cast<float>(k)))) * s / k;
    return t->confidence;
}

// Gives the number of missed frames a track may survive. update_tracklets_info holds lostFrmNum
// against it and checkLiveTrack holds dissociateFrames against it. A null argument is logged and
// answered with 24 instead of failing.
int32_t SubSet_AssociateFrame(const mot_enviro_t* env, const mot_tracker_t* t) {
    if (!env) {
        MOT_LOGE("[SubSet_AssociateFrame] envs is NULL \n");
        return 24;
    }
    if (!t) {
        MOT_LOGE("[SubSet_AssociateFrame] tracker is NULL \n");
        return 24;
    }
    const int32_t L = env->assocaition_frame_lost_num;
    const int32_t s = env->alg_sub_type;
    const bool mode4 = env->system_running_mode == 4;
    if (mot_kind(env, 2, 8)) {
        // Tested before the type, so that a long-static track of type 1 gets 300 and not 12.
        if (t->static80) return 300;
        if (t->type == 1) return 12;
        return L;
    }
    if (s == 4) return L;
    switch (t->type) {
        case 3:
            return s == 1 ? 48 : 48;
        case 1:
        case 6:
            return mode4 ? L : 12;
        case 2: {
            if (s == 1) {
                int16_t r[4];
                MOT_BoxToRect(t->box, r);
                const bool inside =
                    r[0] > 0 && r[1] > 0 && r[2] < env->image_width && r[3] < env->image_height;
                // A box that touches or crosses the picture's edge gets 3 frames whatever its
                // static flags say, which is why this stands before them.
                if (!inside) return 3;
                if (env->enable_extend_static_lossframe) {
                    // The longest static flag is asked first. When several are set at once, the
                    // reverse order would cut a track entitled to 120 frames down to 36.
                    if (t->static80) return 120;
                    if (t->static40) return 66;
                    if (t->static20) return 36;
                }
                return L;
            }
            return L;
        }
        default:
            return L;
    }
}

// Gives which fifth of the picture a coordinate lies in, from 1 to 5, and 0 when it is past the
// far edge or the size is not positive. With a size of 1080, a value of 300 gives 0.28 and so 2. A
// negative coordinate falls into the first fifth.
static int32_t fifth(float v, int32_t size) {
    if (size <= 0) return 0;
    const float r = v / size;
    if (r > 1.0f) return 0;
    for (int32_t k = 1; k <= 5; ++k)
        if (r <= 0.2f * k) return k;
    return 0;
}

// The first rule that fits wins. In a 1920 x 1080 picture, a small non-static track born at (100,
// 100) and now at (500, 400) went from fifths 1,1 to 2,2; both axes changed, so it gets 2 frames
// near the border. A long-static track gets 36 before its movement is looked at.
int32_t mot_lost_threshold(const mot_tracker_t* t, const mot_enviro_t* env, int32_t W, int32_t H) {
    const int32_t bY = fifth(t->birth_box[1], H), cY = fifth(t->box[1], H);
    const int32_t bX = fifth(t->birth_box[0], W), cX = fifth(t->box[0], W);
    if (t->static80) return 36;
    const bool mode4 = env->system_running_mode == 4;
    // Large boxes are caught before the movement tests, so a big object keeps 11 frames however
    // far it travelled. In a 1920 x 1080 picture that means wider than 1152 or taller than 432.
    if (!mode4 && (t->box[2] > 0.6f * W || t->box[3] > 0.4f * H) && t->type != 1) return 11;
    if (bY != cY && bX != cX) return 2;
    // Far means at least three fifths apart on one axis. A centre past the far edge has the value
    // 0, so coming from fifth 3, 4 or 5 it counts as far as well.
    const bool far = std::abs(bY - cY) > 2 || std::abs(bX - cX) > 2;
    if ((mot_kind(env, 1, 6) || mot_kind(env, 3, 6)) && far) return 2;
    if (!mode4 && (t->type == 1 || t->type == 6)) return far ? 4 : 8;
    return 8;
}

// ---- lost-state update --------------------------------------------------------------------------
static void SubSet_PredictCenterBasedVel(mot_tracker_t* t, const mot_enviro_t* env) {
    if (env->alg_sub_type == 1) {
        // Takes back the count that update_tracklets_info added just before: 5 became 6 and
        // returns to 5. A sheltered static track therefore does not age towards its limit. The
        // test for more than 1 keeps the count from falling to 0 while the track is lost.
        if (t->shelter_code == 1 && t->lostFrmNum > 1 && anyStatic(t) &&
            env->enable_extend_static_lossframe)
            t->lostFrmNum = static_cast<uint16_t>(t->lostFrmNum - 1);
        if (t->type == 2) {
            t->box[0] = static_cast<int16_t>(t->box[0] + t->vel_weighted_x);
            t->box[1] = static_cast<int16_t>(t->box[1] + t->vel_weighted_y);
        } else {
            t->box[0] = static_cast<int16_t>(t->box[0] + t->vel_long_x);
            t->box[1] = static_cast<int16_t>(t->box[1] + t->vel_long_y);
        }
        return;
    }
    // A static track of these kinds holds its place, so that a small leftover velocity does not
    // carry its box away while it is unseen.
    if ((mot_kind(env, 2, 8) && t->static80) || (mot_kind(env, 1, 6) && anyStatic(t))) return;
    t->box[0] = static_cast<int16_t>(t->box[0] + t->vel_x);
    t->box[1] = static_cast<int16_t>(t->box[1] + t->vel_y);
}

// Matched tracks get a fresh confidence and unmatched ones lose 15 percent per call: 0.80 falls to
// about 0.49 after three misses. Tracks with new_flag still set keep the value given at birth;
// update_tracklets_info has already cleared that flag on live tracks when it calls this.
int32_t refresh_confidence(mot_handle_t* h) {
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->new_flag == 1) continue;
        if (t->matched) {
            mot_track_confidence(t);
        } else {
            t->confidence *= 0.85f;
        }
    }
    return 0;
}

// Ages the tracks once per frame, after matching. It reads matched and does not clear it. An
// unreliable track dies at its first miss; a reliable one turns LOST, counts its misses and moves
// on by its velocity until its limit is passed.
int32_t update_tracklets_info(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const bool k36 = mot_kind(env, 3, 6);
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED) continue;
        t->new_flag = 0;
        if (t->matched) {
            if (k36 && t->type == 13) {
                t->plate_seen = 1;
                // Continues a count begun elsewhere and does not start one: a value of 0 stays 0.
                if (t->plate_match_cnt > 0) ++t->plate_match_cnt;
            }
            continue;
        }
        t->matched_src = nullptr;
        t->match_frm = 0;
        if (k36 && t->type == 13) {
            // Plates of this kind have their own lost handling, so neither the limit nor the
            // velocity step below applies to them.
            Sub_UpdateDJTrackletsInfo(h, t);
            continue;
        }
        const int32_t a = SubSet_AssociateFrame(env, t);
        // A count equal to the limit still passes. With a limit of 12 and no other rule stepping
        // in, the thirteenth miss in a row raises lostFrmNum to 13 and the fourteenth deletes the
        // track.
        if (a >= t->lostFrmNum && t->is_reliable) {
            const uint8_t s = t->state;
            if (s == 0 || s == 1 || s == 2 || s == 4) {
                setState(t, MOT_STATE_LOST);
                // Starts at 1 because this miss is already the first lost frame.
                t->lostFrmNum = 1;
            } else if (s == MOT_STATE_LOST) {
                t->lostFrmNum = static_cast<uint16_t>(t->lostFrmNum + 1);
            }
            SubSet_PredictCenterBasedVel(t, env);
        } else {
            t->state = MOT_STATE_DELETED;
        }
    }
    return refresh_confidence(h);
}

// ---- birth --------------------------------------------------------------------------------------
enum Route { ROUTE_OVERLAP, ROUTE_SUBTYPE, ROUTE_AFTER, ROUTE_FACE, ROUTE_FACE100, ROUTE_CREATE };

// Answers whether a detection may become a track: false as soon as one live, comparable track
// covers it too much. The kind decides which tracks are comparable: reliable ones of the same
// type, any of the same type, or those that share the sub-type too.
static bool overlapTest(mot_handle_t* h, const mot_det_t* d, int32_t thr) {
    mot_enviro_t* env = h->enviro;
    const bool k36 = mot_kind(env, 3, 6), k16 = mot_kind(env, 1, 6);
    MOT_FOR_EACH_TRACK(h->trackerlets, m) {
        if (m->state == MOT_STATE_DELETED) continue;
        if (k36) {
            if (!m->is_reliable || m->type != d->type) continue;
        } else if (k16) {
            if (m->type != d->type) continue;
        } else {
            if (m->type != d->type || m->sub_type != d->sub_type) continue;
            if (mot_kind(env, 1, 7) && env->system_running_mode == 4 && d->type == 1 &&
                d->sub_type == 5 && m->traj_cnt > 0) {
                const int32_t n = m->traj_cnt - 1;
                const int32_t wh = m->traj_sizes[n][0] < m->traj_sizes[n][1] ? m->traj_sizes[n][0]
                                                                             : m->traj_sizes[n][1];
                // Small tracks do not block a birth here, so close neighbours of small size can
                // each get a track. The size is the smaller side in the newest trajectory entry,
                // hence the test above for a non-empty trajectory.
                if (wh <= 34) {
                    MOT_LOGI(
                        "[small obj allow create] det : %d, tracker idx: %d, merge_id:%d, "
                        "wh_min:%d\n",
                        d->det_id, m->innerIndex, mot_track_merge_id(m), wh);
                    continue;
                }
            }
        }
        bool counts;
        if (k36) {
            if (d->type == 2) {
                // For type 2 of this kind a lost track blocks only if it is still tied to a
                // detection; for the other types being lost is enough, and so is having no
                // detection.
                counts = m->matched || m->matched_src;
            } else {
                counts = m->matched || m->state == MOT_STATE_LOST || !m->matched_src;
            }
        } else {
            counts = m->matched || m->state == MOT_STATE_LOST;
        }
        if (!counts) continue;
        int16_t ov[3];
        MOT_BoxOverlapRatios(d->box, m->box, ov);
        bool fail;
        if (k16) {
            // Near-complete cover of one box by the other is not enough for this kind; the joint
            // overlap must also pass a third of the threshold. With a threshold of 35 that is 11
            // in whole numbers, so a small box inside a much larger one can still be born.
            fail = ov[2] > thr || ((ov[0] > 98 || ov[1] > 98) && ov[2] > thr / 3);
        } else {
            fail = ov[2] > thr || ov[0] > 98 || ov[1] > 98;
        }
        if (fail) {
            MOT_LOGI(
                "[FailedToGenerateNewTargets] det: %d innerIndex: %d mergeID: %d ovlap: %d-%d-%d "
                "thresh: %d \n",
                d->det_id, m->innerIndex, mot_track_merge_id(m), ov[0], ov[1], ov[2], thr);
            return false;
        }
    }
    return true;
}

// Fills a slot from Trackerlets_Acquire with the start values of a track. A field not written here
// keeps whatever that call leaves in it, so a new per-track counter needs its reset in one of the
// two places.
static void initTrack(mot_handle_t* h, mot_tracker_t* t, mot_det_t* d) {
    t->state = MOT_STATE_NEW;
    t->prev_state = 0;
    // A negative value stands for no identity yet; mot_track_refresh_state replaces it when the
    // track qualifies.
    t->track_id = -2;
    t->type = d->type;
    t->sub_type = d->sub_type;
    t->matched_src = d;
    std::memcpy(t->box, d->box, sizeof(t->box));
    std::memcpy(t->det_box, d->box, sizeof(t->det_box));
    t->new_flag = 1;
    t->is_reliable = 0;
    t->matched = 1;
    t->output_done = t->output_once = 0;
    // A provisional confidence, held until refresh_confidence first works one out or decays it.
    t->confidence = 0.75f;
    t->activeTrackFrmNum = 0;
    t->lostFrmNum = 0;
    // The birth itself counts as the first match, which the confirmation count relies on.
    t->match_frm = 1;
    t->age = 1;
    t->dissociateFrames = 0;
    t->traj_cnt = 0;
    t->match_cnt = 0;
    t->vel_x = t->vel_y = t->vel_long_x = t->vel_long_y = t->vel_short_x = t->vel_short_y = 0;
    t->vel_recent_x = t->vel_recent_y = t->vel_weighted_x = t->vel_weighted_y = 0;
    t->dis_short_x = t->dis_short_y = t->dis_long_x = t->dis_long_y = 0;
    t->scale_w = d->box[2];
    t->scale_h = d->box[3];
    t->static20 = t->static40 = t->static80 = 0;
    t->cur_move = t->moving = t->moved_from_birth = 0;
    t->moving_cnt = t->still_cnt = t->static_counter = 0;
    std::memset(t->static_mean, 0, sizeof(t->static_mean));
    std::memset(t->step_ring, 0, sizeof(t->step_ring));
    t->left_birth_box = 0;
    t->dir_fail = 0;
    t->fg_ratio = t->fg_ratio_smooth = 0.0f;
    // Stays as the fixed starting place: the lost threshold, the far-lane, border and turning
    // rules all measure travel from it.
    std::memcpy(t->birth_box, d->box, sizeof(t->birth_box));
    if (t->type == 13) {
        if (mot_det_has_text(d)) {
            mot_plate_history_add(t, d);
        } else {
            t->plate_seen = 0;
        }
        t->plate_status = 1;
        t->in_det_region = 1;
    }
    if (t->reid) {
        if (d->has_feature && d->feature_length > 0 &&
            d->feature_length <= MOT_OBJ_FEATURE_LENGTH) {
            t->reid->valid = 1;
            t->reid->update_count = 1;
            t->reid->length = d->feature_length;
            std::memcpy(t->reid->feature, d->feature,
                        sizeof(float) * static_cast<size_t>(d->feature_length));
        } else {
            t->reid->valid = 0;
            t->reid->update_count = 0;
            t->reid->length = 0;
        }
    }
    d->matched = 1;
    d->matched_trk = t;
    t->obj_state = 0;
    t->obj_state_lost = 0;
    t->moss_pro_num = 0;
    t->m_lost_frame_num = 0;
    (void)h;
}

// Walks the detections in order and turns each one that is free and not too much covered into a
// track; returns the number of births. The kind of detection sets the overlap threshold and a
// route, and the route is then narrowed step by step until only creation is left.
int32_t generate_new_targets(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* mm = h->ops ? h->ops->matrix : nullptr;
    const int32_t s = env->alg_sub_type;
    int32_t births = 0;
    // Read once, before the loop. If the list is empty at the start, the overlap test is skipped
    // for the whole call, so the births of a first frame do not block one another.
    const bool anyTrack = Trackerlets_First(h->trackerlets) != nullptr;
    for (int32_t j = 0; j < h->od_num; ++j) {
        mot_det_t* d = &h->od_dets[j];
        // A non-zero entry means that the matching already dealt with this detection's row.
        // Detections past the matrix rows, or a call without a matrix, rely on the matched flag
        // below.
        if (mm && j < mm->rows && mm->row_match[j] != 0) continue;
        if (!d->valid || d->matched) continue;
        // The birth mark: -1 from fusion, 255 for a low-confidence detection of sub-type 100.
        if (!env->disable_overlap_flag && (d->face_pair_mark == -1 || d->low_conf_mark == 255))
            continue;
        // A mark of 1 is set further down by the preceding detection of a pair. It lets the second
        // one be born without an overlap test.
        const bool marked = d->face_pair_mark == 1;
        int32_t thr = 23;
        Route route;
        switch (d->type) {
            case 2:
                if (s == 11) {
                    thr = 50;
                    route = marked ? ROUTE_AFTER : ROUTE_OVERLAP;
                } else {
                    thr = (d->sub_type == 4098 || d->sub_type == 4099) ? 42 : 35;
                    route = marked ? ROUTE_AFTER : ROUTE_SUBTYPE;
                }
                break;
            case 3:
                thr = 30;
                route = marked ? ROUTE_CREATE : ROUTE_SUBTYPE;
                break;
            case 6:
                if (s == 4) {
                    // A lower threshold is the stricter one: at 10, far less overlap with a
                    // standing track already prevents the birth.
                    thr = env->high_generation_rate ? 10 : 30;
                    route = marked ? ROUTE_FACE : ROUTE_OVERLAP;
                } else {
                    thr = 30;
                    route = marked ? ROUTE_FACE100 : ROUTE_SUBTYPE;
                }
                break;
            case 13:
                thr = mot_kind(env, 3, 6) ? 10 : 90;
                route = marked ? ROUTE_CREATE : ROUTE_SUBTYPE;
                break;
            default:
                thr = 23;
                route = marked ? ROUTE_CREATE : ROUTE_SUBTYPE;
                break;
        }
        // These tests run in the order the routes lead into one another and must keep it. An
        // unmarked type 6 detection of sub-type 1 starts at SUBTYPE, becomes OVERLAP, after a
        // passed test AFTER, then FACE100, then FACE, and so gets to mark its neighbour.
        if (route == ROUTE_SUBTYPE) route = s == 100 ? ROUTE_CREATE : ROUTE_OVERLAP;
        if (route == ROUTE_OVERLAP) {
            if (env->enable_gene_overlap_dep == 1 && anyTrack) {
                const bool ok = overlapTest(h, d, thr);
                // With disable_overlap_flag set the test still runs and logs, but its refusal is
                // ignored.
                if (!ok && !env->disable_overlap_flag) continue;
                route = ROUTE_AFTER;
            } else {
                route = d->type == 6 ? ROUTE_FACE : ROUTE_CREATE;
            }
        }
        if (route == ROUTE_AFTER) route = d->type == 6 ? ROUTE_FACE100 : ROUTE_CREATE;
        if (route == ROUTE_FACE100) route = s == 100 ? ROUTE_CREATE : ROUTE_FACE;
        if (route == ROUTE_FACE) {
            // Relies on the two detections of a pair standing next to each other. The loop reaches
            // the neighbour in its next round, so the mark takes effect in this same call.
            if (j + 1 < h->od_num && j + 1 < env->max_det_obj_num) {
                mot_det_t* next = &h->od_dets[j + 1];
                if (next->userdata == d->userdata && next->link == d->link)
                    next->face_pair_mark = 1;
            }
        }
        mot_tracker_t* t = Trackerlets_Acquire(h->trackerlets);
        if (!t) {
            MOT_LOGW("No Free Tracker left for newly generate \n");
            // With no slot left the remaining detections cannot be born either, so the loop ends
            // and the births made so far are returned.
            break;
        }
        initTrack(h, t, d);
        // The confirms come before mot_track_refresh_state on purpose of its tests: it then finds
        // the track reliable, asks for no run of matches and can give the identity in the frame of
        // birth.
        if (s == 100 && d->conf > env->birth_score_thr) confirm(t);
        if (s == 1 && d->type == 3) confirm(t);
        if (mot_kind(env, 2, 8)) {
            const int32_t ty = d->type;
            t->long_static_ok = !(ty == 0 || ty == 1 || ty == 4 || ty == 6 || ty == 15 || ty == 16);
        }
        if (s == 15 && d->type == 13 && env->wayof_match_cmvsectype == 4098) confirm(t);
        Model_MotionInit(t, env);
        mot_track_refresh_state(h, t);
        ++births;
    }
    return births;
}

// ---- deletion -----------------------------------------------------------------------------------
int32_t MotOPS_LeavingLine(mot_handle_t* h) {
    if (!h) {
        MOT_LOGE("[MotOPS_LeavingLine] Input handle is NULL\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    mot_enviro_t* env = h->enviro;
    mot_line_t* line = env->leaving_line_coef;
    // Having no line is a normal setting, not an error, so the caller sees success.
    if (!line) return 0;
    const int32_t L = env->assocaition_frame_lost_num;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 2 || t->traj_cnt < 1) continue;
        const int32_t n = t->traj_cnt - 1;
        t->leave_distance =
            MOT_LineDistance(mot_pack_point(t->traj_points[n][0], t->traj_points[n][1]), line);
        if (t->state == MOT_STATE_LOST && !t->static80) {
            const int32_t dt = t->box[3], e = t->leave_distance;
            bool del = false;
            // A distance below the box height means the vehicle is at the line, and it goes after
            // 2 lost frames. Farther off it needs more: with L = 25, 12 frames below a distance of
            // 100 and 16 from 100 to 200. Beyond 200 this rule leaves it alone.
            if (dt == 0 || e >= dt) {
                if (e <= 200) {
                    const int32_t f = e > 99 ? (L / 3) * 2 : L / 2;
                    del = t->lostFrmNum >= f || t->dissociateFrames >= f;
                }
            } else {
                del = !(t->lostFrmNum <= 2 && t->dissociateFrames < 3);
            }
            if (del) {
                MOT_LOGI(
                    "[Delete_by_distance] MergeId: %6d InnerIndex: %6d LostFrm: %3d State: %d "
                    "Rect: (%4d %4d %4d "
                    "%4d) DisThresh: (%4d %4d %4d) leaveDis: %d.\n",
                    mot_track_merge_id(t), t->innerIndex, t->lostFrmNum, t->state, t->box[0],
                    t->box[1], t->box[2], t->box[3], dt, 100, 200, e);
                t->state = MOT_STATE_DELETED;
                continue;
            }
        }
        if (t->state == MOT_STATE_LOST && t->static80) {
            // The line equation is taken at the bottom middle of the box, the centre plus half the
            // height. A positive value is the side on which a lost static track is dropped after 2
            // frames.
            const float v = line->A * t->traj_points[n][0] +
                            line->B * (t->traj_points[n][1] + t->traj_sizes[n][1] / 2) + line->C;
            if (v > 0 && !(t->lostFrmNum <= 2 && t->dissociateFrames <= 2)) {
                MOT_LOGI("    MergeId: %6d InnerIndex: %6d LostFrm: %3d Rect: (%4d %4d %4d %4d).\n",
                         mot_track_merge_id(t), t->innerIndex, t->lostFrmNum, t->box[0], t->box[1],
                         t->box[2], t->box[3]);
                t->state = MOT_STATE_DELETED;
                continue;
            }
        }
        // Compares the side of the first centre with the side of the present bottom middle: from
        // negative to positive means the line was crossed. A long-static track with these values
        // has already gone through the test above, so this one matters for the others.
        if (t->traj_cnt > 1) {
            const float first =
                line->A * t->traj_points[0][0] + line->B * t->traj_points[0][1] + line->C;
            const float cur = line->A * t->traj_points[n][0] +
                              line->B * (t->traj_points[n][1] + t->traj_sizes[n][1] / 2) + line->C;
            if (first < 0 && cur > 0 && t->state == MOT_STATE_LOST && t->lostFrmNum > 2) {
                MOT_LOGI(
                    "[Delete_imm_while_crossing_line] lineC: %.3f ini: (%d %d) cur: (%d %d) "
                    "lostFrm: %d trajNum: "
                    "%d. Target Delete \n",
                    line->C, t->traj_points[0][0], t->traj_points[0][1], t->traj_points[n][0],
                    t->traj_points[n][1], t->lostFrmNum, t->traj_cnt);
                t->state = MOT_STATE_DELETED;
            }
        }
    }
    return 0;
}

// The margins are 2 percent of the width and 0.5 percent of the height, cut to whole pixels: 38
// and 5 in a 1920 x 1080 picture.
static bool nearBorderMargins(const mot_tracker_t* t, int32_t W, int32_t H) {
    int16_t r[4];
    mot_track_corners(t, r);
    return MOT_RectNearBorder(r, W, H, static_cast<int32_t>(0.02 * W),
                              static_cast<int32_t>(0.005 * H));
}

// The rules of the traffic plate kind: a plate the tracker holds alone dies after five frames
// unseen, a lost plate when it passes the correlation tracker's lost limit.
static void deletePlateByLostFrames(const mot_enviro_t* env, mot_tracker_t* t) {
    if (t->sot_handle && t->obj_state == 16) {
        ++t->obj_state_lost;
        if (t->obj_state_lost > 4) {
            t->obj_state = 32;
            deleteWithInfo(t, "[its_plate del] by long lost frame: InnerIndex: %d, MergeID: %d\n");
        }
    }
    // A plate ended just above is no longer LOST, so it is neither counted nor logged a second
    // time here.
    if (t->type == 13 && t->state == MOT_STATE_LOST) {
        t->lostFrmNum = static_cast<uint16_t>(t->lostFrmNum + 1);
        ++t->obj_state_lost;
        if (static_cast<uint32_t>(t->obj_state_lost) >= env->sot_max_lost_frame_num)
            deleteWithInfo(t,
                           "[Delete] ITS Plate ActiveTracking Over MaxLostFrame "
                           "InnerIndex: %d MergeID: %d\n");
    }
}

// A vehicle born below the region's top edge that has gone wholly above it drives in the far
// lanes: it and its minor part go.
static void deleteInFarLanes(const mot_enviro_t* env, mot_tracker_t* t, int32_t H) {
    const int32_t top = env->reg_cfg.top, s = t->birth_box[1];
    if (s <= top) return;
    // The lower edge of the box plus 20 pixels, held inside the picture. With the top at 200, a
    // box centred at 150 and 60 high gives 150 + 30 + 20 = 200, which is not below 200, so only
    // the first flag is raised.
    int32_t K = t->box[1] + t->box[3] / 2 + 20;
    if (K > H - 1) K = H - 1;
    if (t->box[1] < top) t->far_lane_flags[0] = 1;
    if (K < top) t->far_lane_flags[1] = 1;
    // The flags stay on the track between frames and are not cleared here, so one raised earlier
    // still counts now and also decides which edge is compared next.
    if (!t->far_lane_flags[0]) return;
    int32_t v =
        t->far_lane_flags[1] ? K : (t->box[1] - t->box[3] / 2 > 0 ? t->box[1] - t->box[3] / 2 : 0);
    // The birth position is known to be greater than top at this point, so the outcome hangs on v
    // alone.
    if ((v < s ? v : s) <= top) return;
    t->far_lane_flags[2] = 1;
    deleteWithInfo(t, "[KK_Delete] By far lane ids: InnerIndex: %d, MergeID: %d\n");
    if ((t->type == 2 || t->type == 3) && t->merge_info && t->merge_info->minor) {
        t->merge_info->minor->state = MOT_STATE_DELETED;
        MOT_LOGI("[KK_Minor_Delete] By far lane ids: InnerIndex: %d MergeID: %d\n",
                 t->merge_info->minor->innerIndex, t->merge_info->merge_id);
    }
}

// Behaviour analysis keeps a track for the association's lost frames and not one more.
static void deleteBehaviourTrackLost(mot_tracker_t* t, int32_t L) {
    // Reached means gone: with L = 25 the track ends at a count of 25, whereas
    // update_tracklets_info would still accept a count equal to its limit.
    if (t->lostFrmNum >= L && t->state != MOT_STATE_DELETED) {
        t->state = MOT_STATE_DELETED;
        MOT_LOGI(
            "[Delete] BehaviorAnalysis InnerIndex: %d MergeID: %d Type: %d-%d Lost: %d >= "
            "%d\n",
            t->innerIndex, mot_track_merge_id(t), t->type, t->sub_type, t->lostFrmNum, L);
    }
}

// A small unmatched person of the structured-data mode goes the sooner the smaller it is, with
// its minor part.
static void deleteSmallMajor(mot_tracker_t* t) {
    // Needs at least one trajectory entry, which the caller's test for more than one ensures.
    const int32_t n = t->traj_cnt - 1;
    const int32_t m =
        t->traj_sizes[n][0] < t->traj_sizes[n][1] ? t->traj_sizes[n][0] : t->traj_sizes[n][1];
    // A track whose smaller side is 30 goes after 2 lost frames, one of 50 after 4, one of 70
    // after 6. From 80 upwards this rule does not apply.
    if (!((m < 40 && t->lostFrmNum >= 2) || (m >= 40 && m < 60 && t->lostFrmNum >= 4) ||
          (m >= 60 && m < 80 && t->lostFrmNum >= 6)))
        return;
    deleteWithInfo(t, "[DelInvalidTracker] DataStruct Small MajorObj InnerIndex: %d MergeId: %d\n");
    if (t->merge_info && t->merge_info->minor) {
        t->merge_info->minor->state = MOT_STATE_DELETED;
        MOT_LOGI(
            "[DelInvalidTracker] DataStruct Small MinorObj InnerIndex: %d MergeId: "
            "%d\n",
            t->merge_info->minor->innerIndex, t->merge_info->merge_id);
    }
}

// The one rule of the running algorithm's kind, if it has one.
static void deleteByKindRules(const mot_enviro_t* env, mot_tracker_t* t, int32_t H, int32_t L,
                              bool mode4) {
    // The branches exclude each other and their order decides: a plate-kind run gets the plate
    // rules and none of the rest, whatever its sub-type.
    if (mot_kind(env, 3, 6)) {
        deletePlateByLostFrames(env, t);
    } else if (mot_kind(env, 1, 6) && env->reg_cfg.enable &&
               (t->type == 2 || t->type == 3 || t->type == 13)) {
        deleteInFarLanes(env, t, H);
    } else if (env->alg_sub_type == 4) {
        deleteBehaviourTrackLost(t, L);
    } else if (mot_kind(env, 1, 7) && mode4 && t->type == 1 && !t->matched && t->traj_cnt > 1) {
        deleteSmallMajor(t);
    }
}

// A lost track near the border past its lost threshold, or a non-motor vehicle lost at the top
// edge far from where it was born. True when the track went.
static bool deleteLostAtEdge(const mot_enviro_t* env, mot_tracker_t* t, int32_t W, int32_t H) {
    const int32_t th = mot_lost_threshold(t, env, W, H);
    if (nearBorderMargins(t, W, H) && t->lostFrmNum >= th) {
        t->state = MOT_STATE_DELETED;
        MOT_LOGI("[BoundDelete] Innerdex: %d MergeID: %d Lost:%d(thresh: %d)\n", t->innerIndex,
                 mot_track_merge_id(t), t->lostFrmNum, th);
        // When a face is lost with its lower edge within 0.5 percent of the picture's bottom, the
        // rest of the object has left as well, so the major part goes too. The age test keeps very
        // young faces from taking it along.
        if (t->type == 6 && t->merge_info && t->merge_info->major && t->age >= 6 &&
            t->box[1] + t->box[3] / 2 >= H - 0.005f * H) {
            t->merge_info->major->state = MOT_STATE_DELETED;
            MOT_LOGI("[Delete] Ped/Cmv By LongLost Face InnerIndex: %d MergeID: %d\n",
                     t->innerIndex, t->merge_info->merge_id);
        }
        return true;
    }
    // Twice the lost count is compared, so the track needs just over half its threshold: with a
    // threshold of 8 it goes at the fifth lost frame.
    if (t->type == 3 && t->box[1] < 0.1f * H && std::abs(t->box[1] - t->birth_box[1]) > 0.4f * H &&
        th < 2 * t->lostFrmNum) {
        deleteWithInfo(t, "[Delete] Nmv By RegionEdge InnerIndex: %d MergeID: %d\n");
        return true;
    }
    return false;
}

// A person long unmatched whose predicted place is outside the picture.
static bool deletePredictedOutside(const mot_enviro_t* env, mot_tracker_t* t, int32_t W,
                                   int32_t H) {
    // Held against dissociateFrames, not lostFrmNum. The predicted place is one long-term velocity
    // step from the present centre, and a point exactly on the picture's edge still counts as
    // inside.
    if (t->type != 1 || mot_lost_threshold(t, env, W, H) >= t->dissociateFrames) return false;
    const int32_t px = t->box[0] + t->vel_long_x, py = t->box[1] + t->vel_long_y;
    if (px >= 0 && px <= W && py >= 0 && py <= H) return false;
    t->state = MOT_STATE_DELETED;
    MOT_LOGI("[Delete] By Boundary InnerIndex:%d, predict: (%d %d) image: (%d %d)\n", t->innerIndex,
             px, py, W, H);
    return true;
}

// A person or face merge whose height shrank back to a fifth of its largest: both parts go.
static bool deleteShrunkMerge(mot_tracker_t* t) {
    // The test for a positive h_min protects the division. With h_min 20 and h_max 120 the ratio
    // is 6; a last height of 28 is under 30, so the merge ends once lostFrmNum reaches 4.
    if (!((t->type == 1 || t->type == 6) && t->merge_info && t->merge_info->h_min > 0 &&
          float(t->merge_info->h_max) / t->merge_info->h_min > 5.0f &&
          t->merge_info->h_last < 1.5f * t->merge_info->h_min && t->lostFrmNum > 3))
        return false;
    mot_merge_info_t* mi = t->merge_info;
    if (mi->major) {
        mi->major->state = MOT_STATE_DELETED;
        MOT_LOGI("[Delete] PedFace MajorIndex: %d MergeId: %d, type: %d-%d \n",
                 mi->major->innerIndex, mi->merge_id, mi->major->type, mi->major->sub_type);
    }
    if (mi->minor) {
        mi->minor->state = MOT_STATE_DELETED;
        MOT_LOGI("[Delete] PedFace MinorIndex: %d MergeId: %d, type: %d-%d \n",
                 mi->minor->innerIndex, mi->merge_id, mi->minor->type, mi->minor->sub_type);
    }
    return true;
}

// A person that crossed half the picture to a border and is heading out of it; a lost minor part
// goes with it.
static bool deleteLeftThroughBorder(mot_tracker_t* t, int32_t W, int32_t H) {
    if (t->type != 1 || t->age <= 10 || !nearBorderMargins(t, W, H)) return false;
    int16_t r[4];
    mot_track_corners(t, r);
    const int32_t mx = static_cast<int32_t>(0.02 * W), my = static_cast<int32_t>(0.005 * H);
    const bool lr = r[0] < mx || r[2] > W - mx, tb = r[1] < my || r[3] > H - my;
    // The travel and the border must belong to the same axis: in a picture 1920 wide, moving more
    // than 960 sideways counts only at the left or right border, not at the top or bottom.
    const bool far = (std::abs(t->box[0] - t->birth_box[0]) > W / 2 && lr) ||
                     (std::abs(t->box[1] - t->birth_box[1]) > H / 2 && tb);
    const int32_t px = t->box[0] + t->vel_long_x, py = t->box[1] + t->vel_long_y;
    if (!far || (px >= 0 && px <= W && py >= 0 && py <= H)) return false;
    t->state = MOT_STATE_DELETED;
    if (t->merge_info && t->merge_info->minor && t->merge_info->minor->state == MOT_STATE_LOST)
        t->merge_info->minor->state = MOT_STATE_DELETED;
    return true;
}

// The rules of an unmatched track outside running mode 4, in order. True when the track went.
static bool deleteUnmatched(const mot_enviro_t* env, mot_tracker_t* t, int32_t W, int32_t H) {
    // The first rule that ends the track stops the evaluation, so the later ones do not act on a
    // track that is already gone.
    return deletePredictedOutside(env, t, W, H) || deleteShrunkMerge(t) ||
           deleteLeftThroughBorder(t, W, H);
}

// What every track still alive is held to: an unreliable one at the border or unmatched goes,
// a reliable one at the border is lost, any past the association's frames goes.
static void checkLiveTrack(const mot_enviro_t* env, mot_tracker_t* t, int32_t W, int32_t H) {
    if (!t->is_reliable) {
        // These distances are taken from the centre of the box, while the reliable branch below
        // uses its corners.
        if (t->matched &&
            (t->box[0] < 16 || t->box[1] < 16 || t->box[1] + 10 >= H || t->box[0] + 15 >= W)) {
            deleteWithInfo(t, "[Delete] Unreliable Boundary InnerIndex: %d MergeID: %d\n");
            return;
        }
    } else {
        int16_t r[4];
        mot_track_corners(t, r);
        if (MOT_RectNearBorder(r, W, H, 15, 15) && t->activeTrackFrmNum > 10)
            setState(t, MOT_STATE_LOST);
    }
    // Plates of this kind are left out because deletePlateByLostFrames already keeps their limit.
    if (!mot_kind(env, 3, 6) && SubSet_AssociateFrame(env, t) < t->dissociateFrames) {
        setState(t, MOT_STATE_DELETED);
        MOT_LOGI("[Delete] ActiveTracking Over MaxLostFrame InnerIndex: %d MergeID: %d\n",
                 t->track_id, mot_track_merge_id(t));
        return;
    }
    // With frame skipping on, an unreliable plate gets as many lost frames as are skipped, since
    // it may simply not have been looked at. Other unreliable tracks go at the first frame without
    // a match.
    if (env->switch_pr_skip_frame == 1 && t->type == 13) {
        if (!t->is_reliable && t->lostFrmNum > env->pr_skip_frame_num) {
            t->moving = 0;
            deleteWithInfo(t, "[Delete] Pr_Skip Unreliable InnerIndex: %d MergeID: %d\n");
        }
    } else if (!t->is_reliable && !t->matched) {
        t->moving = 0;
        deleteWithInfo(t, "[Delete] Unreliable InnerIndex: %d MergeID: %d\n");
    }
}

// Two live tracks of one type whose boxes meet: their crowding is the larger overlap (nothing
// when neither is matched), and where both overlap ratios hold each keeps its state as the one
// before.
static void markCrowdedPair(mot_tracker_t* A, mot_tracker_t* B) {
    if (B == A || B->state == MOT_STATE_DELETED || B->type != A->type || B->static80 == 1) return;
    int16_t ov[3];
    MOT_BoxOverlapRatios(A->box, B->box, ov);
    if (ov[0] <= 0 && ov[1] <= 0) return;
    // Two unmatched tracks wipe whatever crowding an earlier pair gave them, so the result depends
    // on the order of the pairs. For matched ones the larger value is kept, and meeting the same
    // pair again changes nothing.
    if (!A->matched && !B->matched) {
        A->crowding[2] = 0;
        B->crowding[2] = 0;
    } else {
        if (ov[2] > A->crowding[2]) A->crowding[2] = ov[2];
        if (ov[2] > B->crowding[2]) B->crowding[2] = ov[2];
    }
    if (ov[0] > 0 && ov[1] > 0) {
        if (A->activeTrackFrmNum > 5 && A->state != MOT_STATE_LOST) A->prev_state = A->state;
        if (B->activeTrackFrmNum > 5 && B->state != MOT_STATE_LOST) B->prev_state = B->state;
    }
}

// The tracks in the list's order with their boxes' edges; -1 past the sweep's capacity.
static int32_t listBoxes(mot_handle_t* h, mot_tracker_t** listed, mot_edges_t* edges) {
    int32_t n = 0;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        // Checked before the write, so a list of exactly the capacity still fits and one more
        // track gives -1. Deleted tracks are listed too; the pair pass filters them out.
        if (n == MOT_MAX_PAIR_BOXES) return -1;
        listed[n] = t;
        edges[n++] = MOT_BoxEdges(t->box);
    }
    return n;
}

// The pair pass, over the pairs of boxes that meet (pairs of boxes apart change nothing), in the
// list's order; past the sweep's capacity every pair is tried.
static void markCrowdedPairs(mot_handle_t* h) {
    mot_tracker_t* listed[MOT_MAX_PAIR_BOXES];
    mot_edges_t edges[MOT_MAX_PAIR_BOXES];
    const int32_t n = listBoxes(h, listed, edges);
    // An empty list has no edges to read.
    const MOT_MeetingPairs meets(n > 0 ? edges : nullptr, n < 0 ? 0 : n);
    // Both ways must visit the pairs in the same order, since markCrowdedPair can reset a value
    // raised earlier. The nested walk below is the slower way, used when the list is too long or
    // the sweep could not be built.
    if (n >= 0 && meets.ok()) {
        for (int32_t a = 0; a < n; ++a) {
            mot_tracker_t* A = listed[a];
            if (A->state == MOT_STATE_DELETED || A->static80) continue;
            for (const int16_t* b = meets.begin(a); b != meets.end(a); ++b)
                markCrowdedPair(A, listed[*b]);
        }
        return;
    }
    MOT_FOR_EACH_TRACK(h->trackerlets, A) {
        if (A->state == MOT_STATE_DELETED || A->static80) continue;
        MOT_FOR_EACH_TRACK(h->trackerlets, B) {
            if (MOT_BoxesMeet(A->box, B->box)) markCrowdedPair(A, B);
        }
    }
}

int32_t delete_invalid_trackers(mot_handle_t* h) {
    // Each track meets the kind's own rule first, then the edge rules if lost, then the unmatched
    // rules, then the general limits, and leaves at the first that ends it. Long-static tracks are
    // exempt from these and can still go at the leaving line.
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    const int32_t L = env->assocaition_frame_lost_num;
    const bool mode4 = env->system_running_mode == 4;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->static80 == 1) continue;
        deleteByKindRules(env, t, H, L, mode4);
        if (t->state == MOT_STATE_DELETED) continue;
        if (t->state == MOT_STATE_LOST && deleteLostAtEdge(env, t, W, H)) continue;
        if (!mode4 && !t->matched && deleteUnmatched(env, t, W, H)) continue;
        checkLiveTrack(env, t, W, H);
    }
    // Runs after the loop so that tracks just deleted no longer crowd the living ones.
    markCrowdedPairs(h);
    if (env->enable_leaveline_delete) {
        int32_t rc = MotOPS_LeavingLine(h);
        if (rc != 0) {
            MOT_LOGE("dec_ops leaving_line failed!");
            return rc;
        }
    }
    return 0;
}

// ---- invalid objects ----------------------------------------------------------------------------
static float ringMean(const mot_area_ring_t& r) {
    // An empty ring gives 0 and spares the division by zero.
    if (r.count <= 0) return 0.0f;
    float s = 0;
    for (int32_t i = 0; i < r.count && i < 5; ++i) s += r.ratios[i];
    return s / r.count;
}

// Ends tracks whose path makes no sense. The first part looks at size and direction histories when
// abnormal trajectories are switched on; the second, for type 2 with both turning areas enabled,
// remembers how a vehicle left the junction and ends it when it comes back.
int32_t del_invalid_objects(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const int32_t W = env->image_width, H = env->image_height;
    const bool mode4 = env->system_running_mode == 4;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED) continue;
        if (env->switch_abntraj_func) {
            mot_merge_info_t* mi = t->merge_info;
            bool handled = false;
            if (mode4 && (t->type == 6 || t->type == 1) && mi && mi->large.count > 3 &&
                mi->small.count > 3) {
                // The merge was seen large (near) and is now small (far away): it left with another
                // target.
                if (ringMean(mi->small) < ringMean(mi->large) &&
                    mi->large.stamp < mi->small.stamp) {
                    MOT_LOGI("abnormal_traj_detect: far away obj go with another %d  \n",
                             mi->merge_id);
                    MOT_LOGI("[DeleteInvalidObject] By AbnormalTraj Innerindex: %d MergeId: %d\n",
                             t->innerIndex, mi->merge_id);
                    deleteMajorMinor(t);
                    handled = true;
                }
            }
            // For a merged track the direction rules apply only if its height varied at least
            // fivefold and is now near the smallest: h_min 20, h_max 100 and a last height of 30
            // or less. A track without merge info goes straight on to them.
            bool go = !handled;
            if (go && (t->type == 6 || t->type == 1) && mi) {
                go = mi->h_min > 0 && float(mi->h_max) / mi->h_min >= 5.0f &&
                     mi->h_last <= 1.5f * mi->h_min;
            }
            const bool sizeOk = t->box[3] <= H / 2 && t->box[2] <= 1.5f * W;
            const bool typeOk = t->type == 1 || t->type == 6 || (mode4 && t->type == 3);
            if (go && sizeOk && typeOk && t->traj_cnt > 0) {
                const int32_t g = (t->type == 3) ? -40 : -80;
                const int32_t n = t->traj_cnt;
                // The last five directions must all lie below the limit, -40 for type 3 and -80
                // otherwise. One entry at or above it saves the track.
                bool dirRule = t->traj_dir[n - 1] < g && n >= 5;
                for (int32_t i = n - 5; dirRule && i < n; ++i)
                    if (i < 0 || t->traj_dir[i] >= g) dirRule = false;
                if (dirRule) {
                    MOT_LOGI("[DeleteInvalidObject] By AbnormalTraj Innerindex: %d MergeId: %d\n",
                             t->innerIndex, mot_track_merge_id(t));
                    // Set directly because deleteMajorMinor does nothing for a track without merge
                    // info.
                    t->state = MOT_STATE_DELETED;
                    deleteMajorMinor(t);
                    continue;
                }
                // Six entries in a row with direction 0, each with an early movement of at least
                // 11 on one axis. This ends the track alone, whereas the direction rule above also
                // takes both parts of its merge.
                bool standRule = t->traj_dir[n - 1] == 0 && n >= 6;
                for (int32_t i = n - 6; standRule && i < n; ++i)
                    if (i < 0 || t->traj_dir[i] != 0 ||
                        !(std::abs(t->traj_vec_early[i][0]) >= 11 ||
                          std::abs(t->traj_vec_early[i][1]) >= 11))
                        standRule = false;
                if (standRule) {
                    MOT_LOGI("[DeleteInvalidObject] By AbnormalTraj Innerindex: %d MergeId: %d\n",
                             t->innerIndex, mot_track_merge_id(t));
                    t->state = MOT_STATE_DELETED;
                    continue;
                }
            }
        }
        const mot_its_cfg_t& its = env->its;
        if (mot_kind(env, 3, 6) && its.left_poly_enable && its.right_poly_enalbe && t->type == 2) {
            // Collects the three newest trajectory entries that were not lost, newest first, so
            // that gaps do not disturb the comparison of movement further down.
            int32_t hidx[3], got = 0;
            for (int32_t i = t->traj_cnt - 1; i >= 0 && got < 3; --i)
                if (!t->traj_lost[i]) hidx[got++] = i;
            const int32_t cx = t->box[0], cy = t->box[1];
            if (!t->line_stop) {
                // First stage: the vehicle was born below the stop line and is now between it and
                // the far line, y growing downwards. The place is kept in stop_point, and the
                // exits are looked at from the next call on.
                if (its.line_stop_y < t->birth_box[1] && cy < its.line_stop_y &&
                    cy > its.line_far_y) {
                    t->line_stop = 1;
                    t->line_far = t->line_left = t->line_right = 0;
                    t->stop_point = {static_cast<int16_t>(cx), static_cast<int16_t>(cy)};
                    MOT_LOGI(
                        "[DJ_Del_TBTargets] OverStopLine Id: %d StopLine: %4d Start: (%4d %4d) "
                        "RoiRect: (%4d %4d).\n",
                        t->innerIndex, its.line_stop_y, t->birth_box[0], t->birth_box[1], cx, cy);
                }
            } else if (got == 3) {
                const int32_t h0x = t->traj_points[hidx[0]][0], h0y = t->traj_points[hidx[0]][1];
                const int32_t h1x = t->traj_points[hidx[1]][0], h1y = t->traj_points[hidx[1]][1];
                const int32_t h2x = t->traj_points[hidx[2]][0], h2y = t->traj_points[hidx[2]][1];
                bool back = false;
                if (!t->line_far) {
                    if (its.line_far_y < t->stop_point.y && cy < its.line_far_y) {
                        t->line_far = 1;
                        t->line_left = t->line_right = 0;
                        MOT_LOGI(
                            "[DJ_Del_TBTargets] OverFarLine Id: %d FarLine: %4d CurRect: (%4d "
                            "%4d).\n",
                            t->innerIndex, its.line_far_y, cx, cy);
                    }
                } else if (h0y < its.line_stop_y && h2y < h1y && h1y < h0y) {
                    back = true;
                }
                if (t->line_left) {
                    // After leaving to the left, three x values growing towards the newest mean a
                    // return, provided the newest point lies between the far line and the stop
                    // line.
                    if (its.line_far_y < h0y && h0y < its.line_stop_y && h2x < h1x && h1x < h0x)
                        back = true;
                } else {
                    // The line's larger x is used, so the vehicle must have started right of the
                    // whole line and now be left of that x. Noting one exit clears the other two,
                    // so the latest exit is the one watched.
                    const int32_t Lx = its.left_turn_line.start.x > its.left_turn_line.end.x
                                           ? its.left_turn_line.start.x
                                           : its.left_turn_line.end.x;
                    if (t->stop_point.x > Lx && Lx > cx && cy > its.line_far_y) {
                        t->line_left = 1;
                        t->line_far = t->line_right = 0;
                        MOT_LOGI(
                            "[DJ_Del_TBTargets] OverLeftLine Id: %d LeftLine: %4d CurRect: (%4d "
                            "%4d).\n",
                            t->innerIndex, Lx, cx, cy);
                    }
                }
                if (t->line_right) {
                    if (its.line_far_y < h0y && h0y < its.line_stop_y && h0x < h1x && h1x < h2x)
                        back = true;
                } else if (!back) {
                    // The mirror image of the left side: the smaller x of the line counts, and a
                    // return shows as x values falling towards the newest.
                    const int32_t Rx = its.right_turn_line.start.x < its.right_turn_line.end.x
                                           ? its.right_turn_line.start.x
                                           : its.right_turn_line.end.x;
                    if (t->stop_point.x < Rx && Rx < cx && cy > its.line_far_y) {
                        t->line_right = 1;
                        t->line_far = t->line_left = 0;
                        MOT_LOGI(
                            "[DJ_Del_TBTargets] OverRightLine Id: %d RightLine: %4d CurRect: (%4d "
                            "%4d).\n",
                            t->innerIndex, Rx, cx, cy);
                    }
                }
                if (back) {
                    MOT_LOGI(
                        "[DJ_Del_TBTarget] Id: %d Is_Delete: %1d Flags:(far:%1d stop:%1d left:%1d "
                        "right:%1d) "
                        "RoiRect:(%4d %4d) ValidCnt: %d His: (%d %d) (%d %d) (%d %d).\n",
                        t->innerIndex, 1, t->line_far, t->line_stop, t->line_left, t->line_right,
                        cx, cy, got, h0x, h0y, h1x, h1y, h2x, h2y);
                    t->state = MOT_STATE_DELETED;
                    // The minor part goes along with the vehicle, whose own state was set just
                    // above.
                    deleteMinor(t);
                }
            }
        }
    }
    return 0;
}

}  // namespace zvmot
