// Target relations: a merge record keeps the track of a major target (body, vehicle, non-motor
// vehicle) and the track of its minor target (face, plate) together, follows up to five parts of
// the pair, and carries the identity the tracker outputs for the pair.
#include "plugins/ivs/tracker/src/mot_relation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_geometry.h"
#include "plugins/ivs/tracker/src/mot_ids_check.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

namespace {

const char kTag[] = "Model_RelCreate";

constexpr uint8_t kLive = 8;  // states above are lost or deleted

// Maps a track type to the kind of its merge record: 1 and 6 give 1, 2 and 13 give 2, 3 gives 3.
// The value 50 stands for no kind: Rel_MergeCreate stops before setLayout for it, so the record
// keeps part_count 0 and the later stages pass over its parts.
int32_t kindOf(int32_t type) {
    switch (type) {
        case 1:
        case 6:
            return 1;
        case 2:
        case 13:
            return 2;
        case 3:
            return 3;
        default:
            return 50;
    }
}

bool relType(int32_t type) {
    return type == 1 || type == 2 || type == 3 || type == 6 || type == 13;
}

bool isMinorType(int32_t type) {
    return type == 6 || type == 13;
}

// Gives the slot whose part stands for the major target. It is slot 4, the window, for a vehicle
// record under alg_sub_type 5, and slot 0 in the other cases. Size statistics, the major track's
// motion and the vehicle rule in stagePartStates all hang on this index.
int32_t mainIndex(const mot_enviro_t* env, int32_t kind) {
    return env->alg_sub_type == 5 && kind == 2 ? 4 : 0;
}

// Hands out the fused person record of the track's detection, or null for a null track or one that
// holds no match. The matched flag is tested first, so matched_src is not followed for an
// unmatched track.
mot_fused_ped_t* pedOf(const mot_tracker_t* t) {
    return t && t->matched ? mot_det_ped(t->matched_src) : nullptr;
}
mot_fused_cmv_t* cmvOf(const mot_tracker_t* t) {
    return t && t->matched ? mot_det_cmv(t->matched_src) : nullptr;
}
// Returns the fused record without its type, so that two tracks can be compared by address:
// detections linked to one fused record give the same pointer. Before the result is cast, the
// link_kind of the detection has to be checked, as Rel_MergeUpdate does.
const void* recordOf(const mot_tracker_t* t) {
    if (!t || !t->matched || !t->matched_src) return nullptr;
    const mot_det_t* d = t->matched_src;
    return d->link_kind == MOT_LINK_PED || d->link_kind == MOT_LINK_CMV ? d->link : nullptr;
}

// A missing detection counts as not free, so callers can pass the record's output pointers without
// a null test of their own.
bool freeDet(const mot_det_t* d) {
    return d && !d->matched;
}

// Coverage of a by b, in whole percent (centre boxes).
int32_t coverage(const int16_t* a, const int16_t* b) {
    int16_t r[3];
    MOT_BoxOverlapRatios(a, b, r);
    return r[0];
}

// The result is -1 for a track without a record and 0 for a track whose record has not been given
// an id yet, so the two can be told apart in the logs.
int32_t trackMergeId(const mot_tracker_t* t) {
    return t->merge_info ? t->merge_info->merge_id : -1;
}

// Zeroes a record and its parts for reuse, but carries the parts and node pointers across the
// memset. Model_RelCreate assigns the parts array once per record and the node ties the record to
// the list, so losing either would leave the record unusable. Afterwards merge_id and part_count
// are 0, which the other stages read as "no id" and "no layout".
void clearMergeInfo(mot_rel_handle_t* h, mot_merge_info_t* m) {
    if (!h) {
        MOT_LOGW("_ClearMergeInfo Error! rel_handle is NULL!\n");
        return;
    }
    if (!m) {
        MOT_LOGW("_ClearMergeInfo Error! merge_info is NULL!\n");
        return;
    }
    mot_part_info_t* parts = m->parts;
    mot_dlist_node_t* node = m->node;
    if (parts) std::memset(parts, 0, sizeof(mot_part_info_t) * h->parts);
    std::memset(m, 0, sizeof(*m));
    m->parts = parts;
    m->node = node;
}

// Folds a detection's feature into the track's stored one. The first feature is copied; later ones
// are mixed in at 0.2, so a stored 1.0 followed by two zeros becomes 0.8 and then 0.64. The entry
// count is cut to MOT_OBJ_FEATURE_LENGTH, and a later, shorter feature changes just its own
// leading entries.
void Rel_FeatureBlend(mot_tracker_t* t, const mot_det_t* d) {
    if (!t->reid || !d || !d->has_feature || !d->feature || d->feature_length <= 0) return;
    mot_reid_store_t* s = t->reid;
    const int32_t n =
        d->feature_length < MOT_OBJ_FEATURE_LENGTH ? d->feature_length : MOT_OBJ_FEATURE_LENGTH;
    s->valid = 1;
    if (s->update_count > 0) {
        for (int32_t i = 0; i < n; ++i) s->feature[i] = 0.8f * s->feature[i] + 0.2f * d->feature[i];
        ++s->update_count;
    } else {
        std::memcpy(s->feature, d->feature, sizeof(float) * static_cast<size_t>(n));
        s->length = n;
        s->update_count = 1;
    }
}

// A track takes a detection of its partner's fused record.
void takeDetection(mot_tracker_t* t, mot_det_t* d, const int16_t* box, bool trackState) {
    // Both sides are marked: the track gets its match, and the detection gets matched and
    // matched_trk. The first keeps freeDet from giving the detection to another track, the second
    // lets stageFusedPairing get from a fused record to the track that holds it.
    t->matched = 1;
    t->matched_src = d;
    // The box is passed apart from the detection because the two can differ: completePersonMinor
    // claims part_out but hands over the box of the head, the face or the reduced shoulder.
    std::memcpy(t->box, box, sizeof(t->box));
    t->lostFrmNum = 0;
    t->dissociateFrames = 0;
    ++t->match_frm;
    ++t->hit_total;
    t->match_score = 1.0f;
    Rel_FeatureBlend(t, d);
    d->matched = 1;
    d->matched_trk = t;
    // The state moves to tracked just when the caller asks for it and the track is reliable. An
    // unreliable track keeps its state, although it counts as matched from here on.
    if (trackState && t->is_reliable) {
        t->prev_state = t->state;
        t->state = MOT_STATE_TRACKED;
    }
}

// Deletes a track and cuts the link in both directions, so that its record cannot reach it again.
// The partner stays in the record. The log line has to come before the link is cut, since
// trackMergeId reads merge_info.
void trackerletRemove(mot_tracker_t* t) {
    t->state = MOT_STATE_DELETED;
    MOT_LOGI("[MOT Rel][Rel_TrackerletRemove] Delete InnerIndex: %d MergeId: %d Type: %d-%d \n",
             t->innerIndex, trackMergeId(t), t->type, t->sub_type);
    if (mot_merge_info_t* m = t->merge_info) {
        if (m->major == t) m->major = nullptr;
        if (m->minor == t) m->minor = nullptr;
    }
    t->match_frm = 1;
    t->merge_info = nullptr;
}

// Bundles the tracker handle, its settings, the relation handle and the image size for the stages
// of one call; context() fills it.
struct Rel {
    mot_handle_t* h;
    mot_enviro_t* env;
    mot_rel_handle_t* rh;
    int32_t W, H;
};

// ---- parts --------------------------------------------------------------------------------------
void layoutCells(const Rel& r, mot_part_info_t* p, int32_t index, int32_t merge_id) {
    // b is the centre box (x, y, width, height) and c the corner rectangle (left, top, right,
    // bottom) of the same part. The cells are built around the centre; the distance to the image
    // border is judged by the corners.
    const int16_t* b = p->box;
    const int16_t* c = p->rect;
    float div = 4.0f;
    if (index == 0) {
        // A larger divisor makes a smaller cell. The main part gets 8 instead of 4 when it touches
        // the outer one percent of the image, except for types 2 and 3, or when it is taller than
        // half the image. For a 200x400 box clear of the border in a 1080-line image, the divisor
        // is 4 and the inner cell reaches 50 and 100 pixels from the centre.
        const bool band =
            c[0] < 0.01f * r.W || c[1] < 0.01f * r.H || c[2] > 0.99f * r.W || c[3] > 0.99f * r.H;
        if (band && p->type != 2 && p->type != 3) div = 8.0f;
        if (b[3] > r.H / 2) div = 8.0f;
    } else {
        // For the face or plate the border band is four percent wide and gives 10. The height test
        // runs after it and wins, so a part near the border that is also taller than half the
        // image ends with 8.
        if (c[0] < 0.04f * r.W || c[1] < 0.04f * r.H || c[2] > 0.96f * r.W || c[3] > 0.96f * r.H)
            div = 10.0f;
        if (b[3] > r.H / 2) div = 8.0f;
    }
    const int32_t dx = static_cast<int32_t>(b[2] / div), dy = static_cast<int32_t>(b[3] / div);
    auto lo = [](int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : v); };
    p->inner_cell[0] = lo(b[0] - dx);
    p->inner_cell[1] = lo(b[1] - dy);
    p->inner_cell[2] = static_cast<int16_t>(b[0] + dx);
    p->inner_cell[3] = static_cast<int16_t>(b[1] + dy);
    // The main part's outer cell is its whole rectangle. For the face or plate it is twice the
    // inner reach, cut at the image edges: a 40x40 box at (100, 80) with divisor 4 has the inner
    // cell 90-110 by 70-90 and the outer cell 80-120 by 60-100.
    if (index == 0) {
        std::memcpy(p->outer_cell, c, sizeof(p->outer_cell));
    } else {
        auto hiX = [&](int32_t v) { return static_cast<int16_t>(v > r.W ? r.W : v); };
        auto hiY = [&](int32_t v) { return static_cast<int16_t>(v > r.H ? r.H : v); };
        p->outer_cell[0] = lo(b[0] - 2 * dx);
        p->outer_cell[1] = lo(b[1] - 2 * dy);
        p->outer_cell[2] = hiX(b[0] + 2 * dx);
        p->outer_cell[3] = hiY(b[1] + 2 * dy);
    }
    // Once set, the cells stay where they are until the record is cleared. They mark the place
    // where the target was taken up, and the counts tell how much of its life it spent away from
    // there.
    p->cells_ready = 1;
    MOT_LOGI(index == 0 ? "merge_id: %d rect:[%d %d %d %d] cell_size:%f \n"
                        : "[minor] merge_id: %d, rect: [%d %d %d %d], cell_size: %f\n",
             merge_id, c[0], c[1], c[2], c[3], static_cast<double>(div));
}

// Sorts the detection's centre into one of three counters: 0 inside the inner cell, 1 between
// inner and outer, 2 beyond the outer. Edges belong to the smaller cell. With an inner cell of
// 90-110 and an outer of 80-120 in x, and y inside both, x = 110 adds to counter 0, 115 to counter
// 1 and 121 to counter 2.
void countCell(mot_part_info_t* p, const mot_det_t* d) {
    const int32_t x = d->box[0], y = d->box[1];
    const int16_t* in = p->inner_cell;
    const int16_t* out = p->outer_cell;
    if (x >= in[0] && x <= in[2] && y >= in[1] && y <= in[3]) {
        ++p->cell_cnt[0];
    } else if (x < out[0] || x > out[2] || y < out[1] || y > out[3]) {
        ++p->cell_cnt[2];
    } else {
        ++p->cell_cnt[1];
    }
}

// Makes room for one more entry by dropping the oldest once the history is full. The four arrays
// have to move together, because one index describes one step in all of them. Afterwards
// history_len is at most MOT_REL_HISTORY - 1, so the caller can write at that index and then raise
// the length.
void historyShift(mot_part_info_t* p) {
    if (p->history_len < MOT_REL_HISTORY) return;
    const size_t n = MOT_REL_HISTORY - 1;
    std::memmove(p->hist_pred, p->hist_pred + 1, n * sizeof(p->hist_pred[0]));
    std::memmove(p->hist_motion, p->hist_motion + 1, n * sizeof(p->hist_motion[0]));
    std::memmove(p->hist_point, p->hist_point + 1, n * sizeof(p->hist_point[0]));
    std::memmove(p->hist_size, p->hist_size + 1, n * sizeof(p->hist_size[0]));
    p->history_len = static_cast<int16_t>(n);
}

// Keeps the last five values with the oldest first: pushing 6 onto 1, 2, 3, 4, 5 leaves 2, 3, 4,
// 5, 6. The stamp belongs to the newest value.
void ringPush(mot_area_ring_t* ring, float v, uint32_t stamp) {
    if (ring->count >= 5) {
        std::memmove(ring->ratios, ring->ratios + 1, 4 * sizeof(float));
        ring->count = 4;
    }
    ring->ratios[ring->count++] = v;
    ring->stamp = stamp;
}

// Takes one step for part i: a detection counts as a hit and refreshes the part, a null counts as
// a miss. Either way the histories grow by one entry, except for a miss before the first hit, so
// the entries stay in step with the updates.
void Rel_PartUpdate(const Rel& r, mot_merge_info_t* m, int32_t i, const mot_det_t* d) {
    mot_part_info_t* p = &m->parts[i];
    const int32_t main = mainIndex(r.env, m->kind);
    // Motion cells of the main part and the face or plate.
    if (mot_kind(r.env, 1, 7) && (i == 0 || i == 1)) {
        // Counting needs laid-out cells and a record that already has an id. For the main part,
        // detections with a confidence above 1.0 are left out; relMergeOut keeps the boxes of such
        // person detections out of the output as well.
        if (p->cells_ready && d && (i != 0 || d->conf <= 1.0f) && m->merge_id > 0) {
            countCell(p, d);
            MOT_LOGI(i == 0 ? "merge_id: %d, cell_cnt: [%d %d %d]\n"
                            : "[minor] merge_id: %d, cell_cnt: [%d %d %d]\n",
                     m->merge_id, p->cell_cnt[0], p->cell_cnt[1], p->cell_cnt[2]);
        } else if (!p->cells_ready && p->state >= 2 && p->state <= 8 && m->merge_id >= 1) {
            // The cells are laid out at the first update that finds the part in states 2 to 8 and
            // the record with an id, both of which stagePartStates sets. p->box still holds the
            // box of the previous hit here, as it is overwritten further down, and the current
            // detection is then the first to be counted against the new cells.
            layoutCells(r, p, i, m->merge_id);
            if (d) {
                countCell(p, d);
                MOT_LOGI(i == 0 ? "merge_id:%d, 4 frame, cell_cnt: [%d %d %d]\n"
                                : "[minor] merge_id: %d, 4 frame cell_cnt: [%d %d %d]\n",
                         m->merge_id, p->cell_cnt[0], p->cell_cnt[1], p->cell_cnt[2]);
            }
        }
    }
    if (!d) {
        // Just the pointers to the detection are dropped. Box, rectangle, type and confidence keep
        // their last seen values, which Rel_OutputBox and the relation output still use for a lost
        // part.
        p->userdata = nullptr;
        p->hit_run = 0;
        ++p->miss_run;
        ++p->miss_total;
        p->plate_info = nullptr;
        p->det = nullptr;
        historyShift(p);
        if (p->history_len == 0) return;
        const int32_t k = p->history_len;
        // A miss repeats the last point and size with prediction and motion 0, so the trajectory
        // has no gap. The index k is free because historyShift ran before it was read.
        p->hist_point[k][0] = p->hist_point[k - 1][0];
        p->hist_point[k][1] = p->hist_point[k - 1][1];
        p->hist_size[k][0] = p->hist_size[k - 1][0];
        p->hist_size[k][1] = p->hist_size[k - 1][1];
        p->hist_pred[k] = 0;
        p->hist_motion[k] = 0;
        ++p->history_len;
        return;
    }
    // Marks the detection as shown by a part. fusedExtras skips marked detections, so a plate,
    // head or tail is not sent out a second time as an extra object.
    const_cast<mot_det_t*>(d)->rel_used = 1;
    p->type = d->type;
    p->sub_type = d->sub_type;
    std::memcpy(p->box, d->box, sizeof(p->box));
    std::memcpy(p->rect, d->rect, sizeof(p->rect));
    p->userdata = d->userdata;
    p->confidence = d->conf;
    p->det = d;
    ++p->hit_run;
    p->miss_run = 0;
    ++p->hit_total;
    // Size statistics are kept for the main part and need a major track. An h_min of 0 means that
    // no height was seen yet, so the first height sets it; motionFlags later compares h_max with
    // the image height.
    if (i == main && m->major) {
        const int16_t h = d->box[3];
        if (h > m->h_max) m->h_max = h;
        if (m->h_min == 0 || h < m->h_min) m->h_min = h;
        m->h_last = h;
        const float area = static_cast<float>(d->box[2]) * d->box[3];
        const float img = static_cast<float>(r.W) * r.H;
        const float ratio = img > 0 ? area / img : 0.0f;
        m->last_ratio = ratio;
        // The area share decides the ring: in a 1920x1080 image a 200x400 box covers about 0.039
        // and goes to the large ring, a 50x100 box covers about 0.0024 and goes to the small one.
        // Shares from 0.005 to 0.03 enter neither.
        if (ratio > 0.03f) ringPush(&m->large, ratio, d->stamp);
        if (ratio < 0.005f) ringPush(&m->small, ratio, d->stamp);
    }
    if (d->type == 13) {
        p->plate_info = d->plate_info;
        // An unconfirmed plate can carry state 4 or 16 from an earlier frame, which would fail the
        // "state at most 1" test of the vehicle rule in stagePartStates. Setting 1 here lets the
        // plate be confirmed together with its vehicle.
        if (mot_kind(r.env, 1, 6) && !p->confirmed) p->state = 1;
    }
    const mot_tracker_t* t = nullptr;
    // Picks the track that supplies the motion values: the major for the main slot, the minor for
    // slots 1 to 3. When slot 4 is the main one, slot 0 has no track, just as slot 4 has none in
    // the other modes.
    if (i == main) {
        t = m->major;
    } else if (i >= 1 && i <= 3) {
        t = m->minor;
    }
    historyShift(p);
    const int32_t k = p->history_len;
    p->hist_point[k][0] = d->box[0];
    p->hist_point[k][1] = d->box[1];
    p->hist_size[k][0] = d->box[2];
    p->hist_size[k][1] = d->box[3];
    if (t) {
        p->hist_pred[k] = t->traj_cnt > 0 && t->traj_lost ? t->traj_lost[t->traj_cnt - 1] : 0;
        p->hist_motion[k] = t->cur_move;
        // moving is sticky: one moving step sets it until the record is cleared. has_moved, by
        // contrast, is copied from the track at each hit.
        if (t->moving) p->moving = 1;
        p->has_moved = t->moved_from_birth;
    } else {
        p->hist_pred[k] = 0;
        // Without a track there is no motion to read, so the previous value is carried on,
        // starting with the third entry; the first two are 0.
        p->hist_motion[k] = k >= 2 ? p->hist_motion[k - 1] : 0;
    }
    // The box of the very first hit is kept as the starting point from which motionFlags measures
    // the distance travelled.
    if (k == 0) std::memcpy(p->first_box, d->box, sizeof(p->first_box));
    ++p->history_len;
}

// Spreads the motion findings over the pair. moving becomes common to the main part and part 1 as
// soon as either has it. For kinds 1 and 3, has_moved first goes from the main part to parts 1 to
// 3 and then, if the main part lacks it, back from part 1. staticAllows reads the result, so a
// face seen to move also releases a body that seemed to stand still.
void Rel_PartsCombine(mot_merge_info_t* m, int32_t main) {
    mot_part_info_t* p = m->parts;
    const uint8_t mv = p[main].moving || p[1].moving;
    p[main].moving = p[1].moving = mv;
    if (m->kind == 1 || m->kind == 3) {
        for (int32_t i = 1; i <= 3; ++i) p[i].has_moved = p[i].has_moved || p[main].has_moved;
        if (!p[main].has_moved) p[main].has_moved = p[1].has_moved;
    }
}

// Picks the detection for each slot from the major's or the minor's fused record and passes it to
// Rel_PartUpdate, where a null counts as a miss. Either record may be null. Each call adds one
// step to the counters and histories of the slots it visits. Records without a layout are left
// alone.
void Rel_MergeUpdate(const Rel& r, mot_merge_info_t* m, const void* majorRec,
                     const void* minorRec) {
    if (m->part_count == 0) return;
    const mot_tracker_t* lead = m->major ? m->major : m->minor;
    // The kind is worked out anew from the major, or from the minor when there is no major. A
    // record that began with a lone face as kind 1 therefore turns into kind 3 once a type 3 track
    // takes the major seat.
    if (lead) m->kind = kindOf(lead->type);
    if (m->kind == 50) return;
    if (m->merged_frames > 3) m->stable = 1;
    const mot_enviro_t* env = r.env;
    if (m->kind == 1) {
        auto* mi = static_cast<const mot_fused_ped_t*>(minorRec);
        auto* ma = static_cast<const mot_fused_ped_t*>(majorRec);
        // Person records only: a vehicle record handed as a person's would be misread.
        if (m->major && m->major->matched_src && m->major->matched_src->link_kind != MOT_LINK_PED)
            ma = nullptr;
        if (m->minor && m->minor->matched_src && m->minor->matched_src->link_kind != MOT_LINK_PED)
            mi = nullptr;
        // The minor's record is asked first for the body; the major's fills in when the minor has
        // no record or its record has no body.
        const mot_det_t* body = mi && mi->body ? mi->body : (ma ? ma->body : nullptr);
        Rel_PartUpdate(r, m, 0, body);
        const bool fallback = env->disable_overlap_flag;
        if (mi) {
            const mot_det_t* own[4] = {mi->face, mi->head, mi->shoulder, mi->upper};
            const mot_det_t* alt[4] = {ma ? ma->face : nullptr, ma ? ma->head : nullptr,
                                       ma ? ma->shoulder : nullptr, ma ? ma->upper : nullptr};
            // A part the minor's record lacks is taken from the major's when disable_overlap_flag
            // is set, and a null there counts as a miss. Without the flag the slot is not visited
            // at all: neither its hit nor its miss counters move, and its history does not grow.
            for (int32_t k = 0; k < 4; ++k) {
                if (own[k]) {
                    Rel_PartUpdate(r, m, k + 1, own[k]);
                } else if (fallback) {
                    Rel_PartUpdate(r, m, k + 1, alt[k]);
                }
            }
        } else if (fallback && ma) {
            // Without a minor record the face, head, shoulder and upper slots are updated from the
            // major's record under the flag, and otherwise stay untouched.
            const mot_det_t* alt[4] = {ma->face, ma->head, ma->shoulder, ma->upper};
            for (int32_t k = 0; k < 4; ++k) Rel_PartUpdate(r, m, k + 1, alt[k]);
        }
    } else if (m->kind == 2) {
        auto* ma = static_cast<const mot_fused_cmv_t*>(majorRec);
        auto* mi = static_cast<const mot_fused_cmv_t*>(minorRec);
        if (m->major && m->major->matched_src && m->major->matched_src->link_kind != MOT_LINK_CMV)
            ma = nullptr;
        if (m->minor && m->minor->matched_src && m->minor->matched_src->link_kind != MOT_LINK_CMV)
            mi = nullptr;
        Rel_PartUpdate(r, m, 0, ma ? ma->body : nullptr);
        // A non-zero wayof_match_cmvsectype makes the vehicle's own record supply the plate; with
        // 0 it comes from the record of the plate track. Just the first plate fills slot 1,
        // further ones go out through fusedExtras.
        const mot_fused_cmv_t* plates = env->wayof_match_cmvsectype != 0 ? ma : mi;
        Rel_PartUpdate(r, m, 1, plates && plates->plate_count > 0 ? plates->plates[0] : nullptr);
        // Head, tail and window slots are visited under this setting alone; otherwise they collect
        // neither hits nor misses. The window comes from the minor's record for 4098 and from the
        // major's for the other values.
        if (env->wayof_merge_cmvprocess > 0) {
            Rel_PartUpdate(r, m, 2, ma ? ma->head : nullptr);
            Rel_PartUpdate(r, m, 3, ma ? ma->tail : nullptr);
            const mot_fused_cmv_t* w = env->wayof_match_cmvsectype == 4098 ? mi : ma;
            Rel_PartUpdate(r, m, 4, w ? w->window : nullptr);
        }
    } else if (m->kind == 3) {
        auto* ma = static_cast<const mot_fused_cmv_t*>(majorRec);
        auto* mi = static_cast<const mot_fused_ped_t*>(minorRec);
        if (m->major && m->major->matched_src && m->major->matched_src->link_kind != MOT_LINK_CMV)
            ma = nullptr;
        if (m->minor && m->minor->matched_src && m->minor->matched_src->link_kind != MOT_LINK_PED)
            mi = nullptr;
        // The body is the vehicle's, or the rider's own body when the vehicle has no detection in
        // this frame.
        Rel_PartUpdate(r, m, 0, ma && ma->body ? ma->body : (mi ? mi->body : nullptr));
        const mot_det_t* parts[4] = {mi ? mi->face : nullptr, mi ? mi->head : nullptr,
                                     mi ? mi->shoulder : nullptr, mi ? mi->upper : nullptr};
        // Unlike in kind 1, null parts are passed on here, so a face or head missing from the
        // person record counts as a miss straight away.
        for (int32_t k = 0; k < 4; ++k) Rel_PartUpdate(r, m, k + 1, parts[k]);
    }
    // This has to follow the part updates, because it combines the moving and has_moved flags they
    // have just set.
    Rel_PartsCombine(m, mainIndex(env, m->kind));
}

// Gives each slot its type and sub type by kind, so that a part which was never detected still
// says what it stands for. In kind 2, slot 1 is (13, 0) and slot 4 is (2, 4098).
void setLayout(mot_merge_info_t* m) {
    static const int32_t kTypes[3][5][2] = {
        {{1, 0}, {6, 0}, {1, 1}, {1, 2}, {1, 3}},
        {{2, 0}, {13, 0}, {2, 4096}, {2, 4097}, {2, 4098}},
        {{3, 0}, {6, 0}, {1, 1}, {1, 2}, {1, 3}},
    };
    if (m->kind < 1 || m->kind > 3) return;
    // A count of 5 is what turns the record on for the update, state and output stages. Five slots
    // are written below, so max_parts_num, which sizes the parts array, must be at least 5.
    m->part_count = 5;
    for (int32_t i = 0; i < 5; ++i) {
        m->parts[i].type = kTypes[m->kind - 1][i][0];
        m->parts[i].sub_type = kTypes[m->kind - 1][i][1];
    }
}

// Takes a free record off the list, or returns null when all of them are in use. The node is noted
// in the record and survives the clearMergeInfo call at the start of Rel_MergeCreate.
mot_merge_info_t* takeRecord(mot_rel_handle_t* rh) {
    mot_dlist_node_t* n = ZV_UTILS_DListAcquire(rh->list);
    if (!n) return nullptr;
    auto* m = static_cast<mot_merge_info_t*>(n->element);
    m->node = n;
    return m;
}

// Sets up a fresh record for a pair or for a single track; the other one is then null. The
// record's seats and the tracks' merge_info are set together, since stageReset empties any seat
// whose track does not point back.
void Rel_MergeCreate(const Rel& r, mot_merge_info_t* m, mot_tracker_t* major,
                     mot_tracker_t* minor) {
    clearMergeInfo(r.rh, m);
    m->paired = 1;
    m->detach = Rel_DetachTracker;
    m->kind = kindOf(major ? major->type : (minor ? minor->type : 0));
    m->major = major;
    m->minor = minor;
    if (major) major->merge_info = m;
    if (minor) minor->merge_info = m;
    if (m->kind == 50) return;
    setLayout(m);
    const int32_t main = mainIndex(r.env, m->kind);
    if (major) {
        // The seed is one below the track's own count because the Rel_MergeUpdate call at the end
        // adds the current frame. A track matched for 3 frames seeds 2 and reaches 3, so with a
        // threshold of 3 its part can be confirmed in the same frame. Without a detection in this
        // frame, that call puts hit_run back to 0.
        m->parts[main].hit_run = static_cast<int16_t>(major->match_frm - 1);
        m->parts[main].hit_total = static_cast<int16_t>(major->hit_total - 1);
    }
    if (minor) {
        m->parts[1].hit_run = static_cast<int16_t>(minor->match_frm - 1);
        m->parts[1].hit_total = static_cast<int16_t>(minor->hit_total - 1);
    }
    Rel_MergeUpdate(r, m, recordOf(major), recordOf(minor));
}

// Books a successful pairing: the failure run ends, the pair counters go up and the parts take
// this frame's detections. The seats must be filled before the call, because Rel_MergeUpdate reads
// the tracks from the record.
void joined(const Rel& r, mot_merge_info_t* m, mot_tracker_t* a, mot_tracker_t* b) {
    m->paired = 1;
    ++m->merged_frames;
    m->failed_frames = 0;
    ++m->pair_frames;
    Rel_MergeUpdate(r, m, recordOf(a), recordOf(b));
}

// Brings major candidate A and minor candidate B together. What happens depends on which of them
// already has a record: the same one, one of the two, none, or two different ones. Two different
// records are not fused; there the conflict is settled by marking tracks as deleted.
void mergeDiffTracker(const Rel& r, mot_tracker_t* A, mot_tracker_t* B) {
    mot_merge_info_t* P = A->merge_info;
    mot_merge_info_t* Q = B->merge_info;
    if (P && P == Q) {
        P->paired = 1;
        return;
    }
    if (P && !Q) {
        // A has a record and B has none, so B takes the minor seat. A track already sitting there
        // is removed first; trackerletRemove empties the seat, and it would otherwise keep a link
        // to a record that no longer knows it.
        if (P->minor) trackerletRemove(P->minor);
        P->minor = B;
        B->merge_info = P;
        joined(r, P, A, B);
        return;
    }
    if (!P && Q) {
        if (Q->major) trackerletRemove(Q->major);
        Q->major = A;
        A->merge_info = Q;
        joined(r, Q, A, B);
        return;
    }
    if (!P && !Q) {
        // Neither track has a record. If the list has run out, the two stay unpaired in this call
        // and can be tried again in a later frame.
        mot_merge_info_t* m = takeRecord(r.rh);
        if (m) Rel_MergeCreate(r, m, A, B);
        return;
    }
    MOT_LOGI(
        "[MOT Rel][MergeDiffTracker] major_merge: (id: %d major: %p minor: %p) minor_merge: "
        "(id: %d major: %p minor: %p) ToDelete.\n",
        P->merge_id, static_cast<void*>(P->major), static_cast<void*>(P->minor), Q->merge_id,
        static_cast<void*>(Q->major), static_cast<void*>(Q->minor));
    // Marks the track as deleted but leaves its link to the record alone, unlike trackerletRemove.
    // The texts passed in must take four integers in this order: merge id, inner index, type and
    // sub type.
    auto del = [](mot_tracker_t* t, const char* text) {
        if (!t) return;
        t->state = MOT_STATE_DELETED;
        MOT_LOGI(text, trackMergeId(t), t->innerIndex, t->type, t->sub_type);
    };
    const mot_enviro_t* env = r.env;
    // The record that already has an id wins over one without. A type 3 major that has an id wins
    // even when the other record has one too, and the other record's minor goes.
    if (P->merge_id > 0 && (Q->merge_id <= 0 || (P->major && P->major->type == 3))) {
        del(Q->minor,
            "[MOT Rel][MergeDiffTracker] Delete(2) minor: merge_id: %d innerIndex: %d type: %d-%d "
            "\n");
    } else if (P->merge_id > 0 && Q->merge_id > 0) {
        // Both records have ids. In these modes both minors are given up and the majors go on with
        // their ids; in the other modes both majors are given up.
        if (mot_kind(env, 1, 6) || mot_kind(env, 3, 6) || env->alg_sub_type == 11 ||
            env->alg_sub_type == 15) {
            if (P->minor) P->minor->state = MOT_STATE_DELETED;
            if (Q->minor) Q->minor->state = MOT_STATE_DELETED;
            MOT_LOGI("[MOT Rel][MergeDiffTrack] Delete(4.1) MinorTrk have been deleted.\n");
        } else {
            if (P->major) P->major->state = MOT_STATE_DELETED;
            if (Q->major) Q->major->state = MOT_STATE_DELETED;
            MOT_LOGI("[MOT Rel][MergeDiffTrack] Delete(4.2) MajorTrk have been deleted.\n");
        }
    } else if (P->merge_id <= 0 && Q->merge_id > 0) {
        // Just the minor's record has an id, so A, the major of the record without one, is
        // dropped.
        del(P->major,
            "[MOT Rel][MergeDiffTracker] Delete(1) major: merge_id: %d innerIndex: %d type: %d-%d "
            "\n");
    } else if (env->suppress_static_obj) {
        if (P->major && P->major->moved_from_birth)
            del(P->major,
                "[MOT Rel][MergeDiffTracker] Delete(3.1) minor: merge_id: %d innerIndex: "
                "%d type: %d-%d \n");
        if (Q->major && Q->major->moved_from_birth)
            del(Q->major,
                "[MOT Rel][MergeDiffTracker] Delete(3.2) minor: merge_id: %d innerIndex: "
                "%d type: %d-%d \n");
    }
    if (P->minor) Rel_MergeUpdate(r, P, nullptr, recordOf(P->minor));
    if (Q->major) Rel_MergeUpdate(r, Q, recordOf(Q->major), nullptr);
}

// Walks the records in use in list order. The next node is read after the body has run, so the
// body must not release the current node; stageReset, which does release, walks by hand. The macro
// ends in an if, so break and continue act on the loop, and an else placed after the body would
// attach to that if.
#define MOT_FOR_EACH_MERGE(rh, var)                                                 \
    for (mot_dlist_node_t* var##_node = ZV_UTILS_DListHead((rh)->list); var##_node; \
         var##_node = var##_node->next)                                             \
        if (mot_merge_info_t* var = static_cast<mot_merge_info_t*>(var##_node->element))

// Reads h->relation without a test, so callers have to rule out null first; Rel_Process and
// Rel_VehiclePlateProcess both do.
Rel context(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    return Rel{h, env, h->relation->handle, env->image_width, env->image_height};
}

// ---- Rel_Process stages
// ---------------------------------------------------------------------------
void stageReset(const Rel& r) {
    mot_dlist_node_t* n = ZV_UTILS_DListHead(r.rh->list);
    while (n) {
        // The next node is read up front because the current one may be released at the end of
        // this pass.
        mot_dlist_node_t* next = n->next;
        auto* m = static_cast<mot_merge_info_t*>(n->element);
        // Each frame begins with every record unpaired. The later stages set the flag again and
        // use it to tell which tracks still need a partner.
        m->paired = 0;
        for (int32_t i = 0; i < r.rh->parts; ++i) {
            // These pointers belong to the detections of the previous frame. Clearing them keeps
            // old data out of this frame, and a null userdata is what stagePartStates and the
            // output read as "not seen now".
            m->parts[i].userdata = nullptr;
            m->parts[i].plate_info = nullptr;
            m->parts[i].det = nullptr;
        }
        // A seat and its track must point at each other. If the track has moved to another record
        // or been cut loose, the seat is emptied here, so that no stage acts on a track this
        // record no longer owns.
        if (m->major && m->major->merge_info != m) {
            MOT_LOGW(
                "[MOT Rel] Major_trk's merge error: mergeId: %d merge_info: %p | "
                "majorMergeIndex: %d majorMerge: %p \n",
                m->merge_id, static_cast<void*>(m), m->major->innerIndex,
                static_cast<void*>(m->major->merge_info));
            m->major = nullptr;
        }
        if (m->minor && m->minor->merge_info != m) {
            MOT_LOGW(
                "[MOT Rel] Minor_trk's merge error: mergeId: %d merge_info: %p | "
                "minorMergeIndex: %d minorMerge: %p \n",
                m->merge_id, static_cast<void*>(m), m->minor->innerIndex,
                static_cast<void*>(m->minor->merge_info));
            m->minor = nullptr;
        }
        // The flag was set in an earlier call, by stagePartStates or Rel_Clear. The delay gives
        // the output one frame to report the deleted parts before the record goes back to the
        // list. Tracks still seated at this point are deleted and unlinked first.
        if (m->reset_pending) {
            if (mot_tracker_t* t = m->major) {
                t->state = MOT_STATE_DELETED;
                t->merge_info = nullptr;
                MOT_LOGI(
                    "[MOT Rel][Rel_MergeInfoReSet] Major: merge_id: %d innerIndex: %d type: "
                    "%d-%d \n",
                    m->merge_id, t->innerIndex, t->type, t->sub_type);
            }
            if (mot_tracker_t* t = m->minor) {
                t->state = MOT_STATE_DELETED;
                t->merge_info = nullptr;
                MOT_LOGI(
                    "[MOT Rel][Rel_MergeInfoReSet] Minor: merge_id: %d innerIndex: %d type: "
                    "%d-%d \n",
                    m->merge_id, t->innerIndex, t->type, t->sub_type);
            }
            clearMergeInfo(r.rh, m);
            ZV_UTILS_DListRelease(r.rh->list, n);
        }
        n = next;
    }
}

// Under alg_sub_type 5 a vehicle is located by its head, else its tail, else its body. The result
// is null when the track holds no match or its record has none of the three.
const int16_t* subType5Box(const mot_tracker_t* v) {
    const mot_fused_cmv_t* c = cmvOf(v);
    if (!c) return nullptr;
    const mot_det_t* d = c->head ? c->head : (c->tail ? c->tail : c->body);
    return d ? d->box : nullptr;
}

// The coverage has to be above thr, not equal to it. Under alg_sub_type 5 the vehicle's box comes
// from its fused record, so a vehicle that is unmatched in this frame fails the test.
bool coverageTest(const Rel& r, const mot_tracker_t* V, const mot_tracker_t* W, int32_t thr) {
    const int16_t* vb = V->box;
    if (r.env->alg_sub_type == 5) {
        vb = subType5Box(V);
        if (!vb) return false;
    }
    return coverage(vb, W->box) > thr;
}

// Tells whether a pair that is already held still belongs together. A shared fused record is the
// strongest proof; where the records cannot decide, some types fall back on box coverage.
bool pairCheck(const Rel& r, const mot_tracker_t* V, const mot_tracker_t* W) {
    const mot_enviro_t* env = r.env;
    const void* rv = recordOf(V);
    const void* rw = recordOf(W);
    switch (V->type) {
        case 1:
            // Persons have no fallback: body and face must come from the same fused record. A pair
            // in which either track is unmatched fails as well, which is why Rel_Associate tries
            // to complete the missing side.
            return rv && rv == rw;
        case 2:
            // With both records at hand, their identity settles it. Everything below deals with
            // pairs where at least one side has no record in this frame.
            if (rv && rw) return rv == rw;
            if (mot_kind(env, 1, 6)) return false;
            if (mot_kind(env, 3, 6)) {
                const mot_fused_cmv_t* c = cmvOf(V);
                // In this mode a vehicle whose record brings a plate of its own cannot keep an
                // unmatched plate track. Otherwise the coverage must exceed 30 percent when the
                // plate has no record, and 10 when it has one.
                if (c && c->plate_count > 0) return false;
                return coverageTest(r, V, W, rw ? 10 : 30);
            }
            return coverageTest(r, V, W, 10);
        case 3: {
            const mot_fused_ped_t* p = pedOf(W);
            // The person record links to the non-motor vehicle record that it rides; if that is
            // the record of V, no geometry is needed.
            if (p && p->nmv && static_cast<const void*>(p->nmv) == rv) return true;
            const float tv = V->box[1] - V->box[3] / 2.0f, tw = W->box[1] - W->box[3] / 2.0f;
            // Otherwise the two top edges may differ by at most one and a half heights of the
            // minor's box, 60 pixels for a box 40 high, and the coverage must be above 10 percent.
            if (std::fabs(tv - tw) <= 1.5f * W->box[3]) return coverageTest(r, V, W, 10);
            return false;
        }
        default:
            return coverageTest(r, V, W, 10);
    }
}

void stagePairCheck(const Rel& r) {
    const mot_enviro_t* env = r.env;
    MOT_FOR_EACH_MERGE(r.rh, m) {
        mot_tracker_t* V = m->major;
        mot_tracker_t* W = m->minor;
        if (!V || !W) continue;
        if (V->state > kLive || W->state > kLive) {
            // A lost or deleted side suspends the pair: its run of merged frames starts over, but
            // neither track is deleted or unlinked here. A side that is still matched gets its
            // update in stageAssignNew.
            m->paired = 0;
            m->merged_frames = 0;
            continue;
        }
        if (pairCheck(r, V, W)) {
            m->paired = 1;
            ++m->merged_frames;
            m->failed_frames = 0;
            ++m->pair_frames;
            Rel_MergeUpdate(r, m, recordOf(V), recordOf(W));
            continue;
        }
        if (m->kind == 1) {
            MOT_LOGI("[MergeDelete]Failed Merge Frame: %d MergeInfo (%p)(%4d) Minor (%p)(%4d)\n",
                     m->failed_frames, static_cast<void*>(m), m->merge_id, static_cast<void*>(W),
                     W->innerIndex);
            // A failed person pair gets no grace. The body track is removed and the face keeps the
            // record, except in running mode 4 of this kind, where the face goes too and the
            // record is left empty for stagePartStates to retire.
            m->paired = 0;
            trackerletRemove(V);
            if (mot_kind(env, 1, 7) && env->system_running_mode == 4) trackerletRemove(W);
            continue;
        }
        // Other pairs may fail merged_failed_frame times in a row and still count as paired. With
        // a limit of 3, the failures met at counts 0, 1 and 2 are let through and the fourth one
        // splits the pair; any success in between sets the count back to 0.
        if (static_cast<uint32_t>(m->failed_frames) < env->merged_failed_frame) {
            m->paired = 1;
            ++m->merged_frames;
            ++m->failed_frames;
            ++m->pair_frames;
            Rel_MergeUpdate(r, m, recordOf(V), recordOf(W));
            const mot_fused_cmv_t* vc = cmvOf(V);
            const mot_det_t* wp = W->matched_src;
            // The vehicle's record may hold a better read plate than the one the plate track
            // follows, or the track may have no plate data at all. The record is then updated with
            // the vehicle's record on both sides, so slot 1 shows that plate whichever side
            // wayof_match_cmvsectype selects.
            if (env->is_prior_plate_withinfos && W->type == 13 && V->type == 2 && vc &&
                vc->plate_count > 0 && vc->plates[0] && vc->plates[0]->plate_info &&
                (!wp || !wp->plate_info ||
                 wp->plate_info->conf < vc->plates[0]->plate_info->conf)) {
                Rel_MergeUpdate(r, m, vc, vc);
                MOT_LOGI(
                    "[MergeFailed] MergeID (%p)(%4d) Serial_overflow: %d Output Fuse Plate %d "
                    "(Not Plate %d).\n",
                    static_cast<void*>(m), m->merge_id, m->failed_frames, vc->plates[0]->det_id,
                    wp ? wp->det_id : -1);
            }
            MOT_LOGI(
                "[MergeFailed] MergeID (%p)(%4d) Serial_overflow: %d is_prior_plate_withinfos: "
                "%d.\n",
                static_cast<void*>(m), m->merge_id, m->failed_frames,
                env->is_prior_plate_withinfos);
            continue;
        }
        m->paired = 0;
        if (env->alg_sub_type == 5 || env->alg_sub_type == 11 || mot_kind(env, 1, 6) ||
            mot_kind(env, 3, 6)) {
            // Decides who goes when the grace is used up: a matched track beats an unmatched one,
            // and otherwise the longer run of matches wins. On equal runs with both matched or
            // both unmatched, the minor is removed.
            const bool majorWeaker = (!V->matched && (W->matched || V->match_frm < W->match_frm)) ||
                                     (V->matched && W->matched && V->match_frm < W->match_frm);
            trackerletRemove(majorWeaker ? V : W);
        } else if (W->match_frm < V->match_frm && W->confidence < V->confidence) {
            MOT_LOGI(
                "[MOT Rel][MergeSplit] FailedFrame %d Reached Thresh %d, MergeID (%p)(%5d), "
                "Minor (%p)(%5d), confProb: (%.3f %.3f).\n",
                m->failed_frames, env->merged_failed_frame, static_cast<void*>(m), m->merge_id,
                static_cast<void*>(W), W->innerIndex, static_cast<double>(W->confidence),
                static_cast<double>(V->confidence));
            // The minor is the weaker by run and confidence, yet it is removed just when the major
            // is matched and the minor is not. In the other cases both tracks stay in the record,
            // unpaired for this frame.
            if (V->matched && !W->matched) trackerletRemove(W);
        } else {
            MOT_LOGI(
                "[MOT Rel][MergeSplit] FailedFrame %d Reached Thresh %d, MergeID (%p)(%4d), "
                "Major (%p)(%4d).\n",
                m->failed_frames, env->merged_failed_frame, static_cast<void*>(m), m->merge_id,
                static_cast<void*>(V), V->innerIndex);
            // Here the pair is split without a deletion. The minor keeps the record and its id;
            // the major leaves and, if matched, can be given a record of its own in stageAssignNew
            // during the same call.
            m->major = nullptr;
            V->merge_info = nullptr;
        }
    }
}

bool pairedTrack(const mot_tracker_t* t) {
    return t->merge_info && t->merge_info->paired;
}

// Pairs free minors with the track that holds the detection named by the same fused record:
// body_out for a face, out1 for a plate. It runs before stageGeometricPairing, which then has just
// the leftovers to deal with.
void stageFusedPairing(const Rel& r) {
    MOT_FOR_EACH_TRACK(r.h->trackerlets, W) {
        if (!isMinorType(W->type) || !W->matched || W->state == MOT_STATE_DELETED || pairedTrack(W))
            continue;
        const mot_det_t* chosen = nullptr;
        if (W->type == 6) {
            if (const mot_fused_ped_t* p = pedOf(W)) chosen = p->body_out;
        } else if (const mot_fused_cmv_t* c = cmvOf(W)) {
            chosen = c->out1;
        }
        if (!chosen || !chosen->matched || !chosen->matched_trk) continue;
        mot_tracker_t* V = chosen->matched_trk;
        // A plate is not joined to a type 3 track, and the partner must be of a major type and not
        // yet paired in this frame. Without the last test a second minor would push out the first.
        if (V == W || V->state == MOT_STATE_DELETED || (W->type == 13 && V->type == 3) ||
            pairedTrack(V) || !(V->type >= 1 && V->type <= 3))
            continue;
        mergeDiffTracker(r, V, W);
    }
}

// Looks for a partner by position for minors that no fused record could place. Faces take the
// lowest distance score, plates the highest coverage, which has to beat 75 percent under
// alg_sub_type 4 and 85 otherwise.
void stageGeometricPairing(const Rel& r) {
    const mot_enviro_t* env = r.env;
    MOT_FOR_EACH_TRACK(r.h->trackerlets, W) {
        if (!isMinorType(W->type) || !W->matched || W->state == MOT_STATE_DELETED || pairedTrack(W))
            continue;
        mot_tracker_t* best = nullptr;
        float bestFace = 0.0f;
        int32_t bestPlate = env->alg_sub_type == 4 ? 75 : 85;
        bool haveFace = false;
        MOT_FOR_EACH_TRACK(r.h->trackerlets, V) {
            if (V == W || !V->matched || V->state == MOT_STATE_DELETED || pairedTrack(V)) continue;
            if (V->type < 1 || V->type > 3) continue;
            if (W->type == 6) {
                // In running mode 1 a face can join persons only; in the other modes type 3 tracks
                // qualify as well.
                if (env->system_running_mode == 1 ? V->type != 1 : (V->type != 1 && V->type != 3))
                    continue;
                const int32_t floor = env->alg_sub_type == 4 ? 75 : 85;
                const float s = MOT_TopCentreDistance(V->box, W->box, r.H, floor);
                // Written as a negated comparison, this skips scores of -0.1 and below and also a
                // score that is not a number.
                if (!(s > -0.1f)) continue;
                if (env->alg_sub_type == 4) {
                    // Under alg_sub_type 4 a person whose top lies in the upper tenth of the image
                    // is passed over if the face box covers more than 40 percent of it.
                    const float top = V->box[1] - V->box[3] / 2.0f;
                    if (top < 0.1f * r.H && coverage(V->box, W->box) > 40) continue;
                }
                // haveFace lets the first candidate in regardless of its score; without it, the
                // starting value 0 of bestFace would shut out every positive distance.
                if (!haveFace || s < bestFace) {
                    haveFace = true;
                    bestFace = s;
                    best = V;
                }
            } else {
                if (V->type != 2) continue;
                const int16_t* vb = V->box;
                if (env->alg_sub_type == 5) {
                    vb = subType5Box(V);
                    if (!vb) continue;
                } else if (env->wayof_match_cmvsectype == 0) {
                    // Passes over a large vehicle box that is too small for the plate. In a
                    // 1920x1080 image with a 100x50 plate, a 450x240 vehicle box is above the size
                    // limits of 441.6 and 216, below five times the plate in both directions and
                    // wider than tall, so it is skipped.
                    if (vb[2] > 0.23f * r.W && vb[3] > 0.2f * r.H && vb[2] < 5 * W->box[2] &&
                        vb[3] < 5 * W->box[3] && vb[3] < vb[2])
                        continue;
                }
                int16_t pr[4], vr[4];
                MOT_BoxToRect(W->box, pr);
                MOT_BoxToRect(vb, vr);
                if (env->wayof_match_cmvsectype == 4098) {
                    // For 4098 the two boxes should lie side by side at the same height. The
                    // shared width must reach 80 percent of either box, and the top edges may
                    // differ by half the plate box's height. Spans 100-199 and 110-209 share 90 of
                    // 100 columns and pass.
                    const int32_t ox = std::min(pr[2], vr[2]) - std::max(pr[0], vr[0]) + 1;
                    const int32_t pw = pr[2] - pr[0] + 1, vw = vr[2] - vr[0] + 1;
                    if (!(ox >= 0.8f * pw || ox >= 0.8f * vw)) continue;
                    if (std::abs(pr[1] - vr[1]) > W->box[3] / 2.0f) continue;
                } else if (W->box[1] < vb[1] - 0.1f * vb[3]) {
                    // The plate's centre may lie at most a tenth of the vehicle's height above the
                    // vehicle's centre. For a vehicle centred at y = 500 and 300 high, a plate
                    // centred above y = 470 is refused.
                    continue;
                }
                const int32_t s = coverage(W->box, vb);
                if (s > bestPlate) {
                    bestPlate = s;
                    best = V;
                }
            }
        }
        // Pairing waits until all candidates are compared, since mergeDiffTracker changes the
        // states and links that the inner loop tests.
        if (best) mergeDiffTracker(r, best, W);
    }
}

// Sees to the matched tracks that found no partner: those in an unpaired record update their own
// side of it, and those without a record get a new one to themselves.
void stageAssignNew(const Rel& r) {
    const mot_enviro_t* env = r.env;
    MOT_FOR_EACH_TRACK(r.h->trackerlets, t) {
        if (!t->matched || t->state == MOT_STATE_DELETED || !relType(t->type)) continue;
        const bool asMajor = t->type >= 1 && t->type <= 3;
        if (mot_merge_info_t* m = t->merge_info) {
            // Paired records were updated when they were paired, so a further update here would
            // count the frame twice.
            if (!m->paired) {
                if (asMajor) {
                    Rel_MergeUpdate(r, m, recordOf(t), nullptr);
                } else {
                    Rel_MergeUpdate(r, m, nullptr, recordOf(t));
                }
            }
            continue;
        }
        // An unreliable track waits for its record unless initial objects are to be output or one
        // of the listed modes applies. With switch_pr_skip_frame at 1, an unreliable plate waits
        // in every mode.
        if (!t->is_reliable && ((!env->enable_output_init_obj && !mot_kind(env, 3, 6) &&
                                 env->alg_sub_type != 4 && env->alg_sub_type != 5) ||
                                (env->switch_pr_skip_frame == 1 && t->type == 13)))
            continue;
        // Under alg_sub_type 5 a plate or face gets no record of its own; it enters one through a
        // major.
        if (env->alg_sub_type == 5 && !asMajor) continue;
        mot_merge_info_t* m = takeRecord(r.rh);
        if (!m) {
            t->merge_info = nullptr;
            MOT_LOGW("[MOT Rel][AssignNew]Failed To Request One FreeMergeBuffer For Tracker %d\n",
                     t->innerIndex);
            // No record is given back within this stage, so once the list is empty the remaining
            // tracks could not be served either.
            break;
        }
        if (asMajor) {
            Rel_MergeCreate(r, m, t, nullptr);
        } else {
            Rel_MergeCreate(r, m, nullptr, t);
        }
    }
}

// Setting 0 lets every part through, 1 asks that the part has moved, and any other value holds all
// of them back.
bool staticAllows(const mot_enviro_t* env, const mot_part_info_t* p) {
    if (env->suppress_static_obj == 0) return true;
    if (env->suppress_static_obj == 1) return p->has_moved != 0;
    return false;
}

// Gives each part its state for this frame. 1 is an initial part, 2 a part in the frame it is
// confirmed, 4 a confirmed part that is seen, 16 one that is not. It runs after the pairing stages
// because it judges by the hit runs and userdata they leave behind.
void stagePartStates(const Rel& r) {
    const mot_enviro_t* env = r.env;
    MOT_FOR_EACH_MERGE(r.rh, m) {
        if (!m->major && !m->minor) {
            // Both tracks are gone. The confirmed parts turn to deleted so that this frame's
            // output can report it, and the flag makes the next stageReset release the record.
            m->reset_pending = 1;
            MOT_LOGI("[MOT Rel][UpdateState] Null Tracker. Delete Merge_id: %d Merge_info: %p\n",
                     m->merge_id, static_cast<void*>(m));
            for (int32_t i = 0; i < m->part_count; ++i)
                if (m->parts[i].confirmed) m->parts[i].state = MOT_STATE_DELETED;
            continue;
        }
        if (m->part_count == 0) continue;
        const int32_t main = mainIndex(env, m->kind);
        for (int32_t i = 0; i < 5; ++i) {
            mot_part_info_t* p = &m->parts[i];
            int32_t T = env->assocaition_frame_num;
            if (env->alg_sub_type == 1 && m->kind == 3) T = 1;
            if (mot_kind(env, 1, 7) && env->system_running_mode == 4 && p->type == 1 &&
                p->sub_type == 5) {
                // In this mode a small part of sub type 5, with a shorter side of 1 to 44 pixels,
                // is accepted at its first hit instead of waiting for the full run.
                const int32_t s = p->box[2] < p->box[3] ? p->box[2] : p->box[3];
                if (s >= 1 && s <= 44) T = 1;
            }
            const bool reached = p->hit_run >= T || (p->hit_run == 0 && T <= 0);
            const bool allow = staticAllows(env, p);
            // Lets a secondary vehicle part be confirmed along with its vehicle: one hit of its
            // own is enough if the main part has a run of T. Calling it changes the part, since it
            // sets state and confirmed on success, so its place in the chains of tests below
            // matters.
            auto vehicleRule = [&]() {
                if (m->kind != 2 || i == main || p->hit_total < 1 || p->state > 1) return false;
                if (mot_kind(env, 3, 6) && !env->switch_pr_skip_frame) return false;
                if (!(m->parts[main].hit_run >= T && allow)) return false;
                p->state = 2;
                p->confirmed = 1;  // like every part given state 2: output from now on
                return true;
            };
            const int32_t before = p->state;
            int32_t next;
            if (!p->confirmed) {
                if (reached && allow) {
                    next = 2;
                    p->confirmed = 1;
                } else if (p->hit_run < T && env->enable_output_init_obj) {
                    // With initial output enabled, a part goes out before its run is complete. For
                    // T = 3 and a part that may be shown, hits one and two give state 1, hit three
                    // gives 2 and later hits give 4.
                    next = 1;
                    p->confirmed = 1;
                } else if (vehicleRule()) {
                    next = 2;
                } else {
                    // The part gets a seen or unseen state but is not confirmed, and the output
                    // skips parts without that flag unless the estimated display asks for them.
                    next = p->userdata ? 4 : 16;
                }
            } else if (env->enable_output_init_obj && p->state <= 1) {
                if (p->hit_run < T) {
                    next = 1;
                } else if (allow) {
                    next = 2;
                } else if (vehicleRule()) {
                    next = 2;
                } else {
                    next = p->userdata ? 4 : 16;
                }
            } else {
                next = p->userdata ? 4 : 16;
            }
            (void)before;
            p->state = next;
            // Counts the frames in which the part was seen with state 1, 2 or 4; the output
            // reports it as match_frames.
            if (next == 1 || next == 2 || next == 4) ++p->state_frames;
            // The id is drawn when the first part of the record reaches state 1 or 2 and is shared
            // by all parts from then on. Records that never get that far use up no id.
            if ((next == 1 || next == 2) && m->merge_id <= 0)
                m->merge_id = Trackerlets_NewId(r.h->trackerlets, r.h->enviro);
        }
    }
}

void saturate(int16_t* v) {
    if (static_cast<uint16_t>(*v) == 65535) *v = static_cast<int16_t>(65534);
}

void stagePostProcess(const Rel& r) {
    const mot_enviro_t* env = r.env;
    MOT_FOR_EACH_MERGE(r.rh, m) {
        for (int32_t i = 0; i < m->part_count; ++i) {
            mot_part_info_t* p = &m->parts[i];
            saturate(&p->hit_run);
            saturate(&p->miss_run);
            saturate(&p->miss_total);
            saturate(&p->hit_total);
            saturate(&p->state_frames);
        }
        saturate(&m->merged_frames);
        saturate(&m->failed_frames);
        saturate(&m->pair_frames);
        if (m->part_count == 0) continue;
        if (env->alg_sub_type == 4) {
            const mot_part_info_t* ref = nullptr;
            // The reference is the body if it is not lost, else the head. If both are lost, the
            // invalid flags stay as they were.
            if (m->parts[0].state <= 8) {
                ref = &m->parts[0];
            } else if (m->parts[2].state <= 8) {
                ref = &m->parts[2];
            }
            if (!ref) continue;
            for (int32_t i = 0; i < m->part_count; ++i) {
                mot_part_info_t* p = &m->parts[i];
                p->invalid = 0;
                if (p->state != 16 && p->state != 32) continue;
                // A lost part is declared invalid once its last rectangle no longer overlaps the
                // reference, or once it has been missing for longer than the allowed number of
                // frames. invalidRule hands the flag on to the output.
                if (MOT_RectMinAreaOverlap(p->rect, ref->rect) < 1 ||
                    p->miss_run > env->assocaition_frame_lost_num) {
                    p->invalid = 1;
                    MOT_LOGI(
                        "[MOT Rel][PostProcess] MergeID: %d Type: (%d %d) Mamir: (%d %d %d %d) "
                        "Part: (%d %d %d %d)\n",
                        m->merge_id, p->type, p->sub_type, ref->rect[0], ref->rect[1], ref->rect[2],
                        ref->rect[3], p->rect[0], p->rect[1], p->rect[2], p->rect[3]);
                }
            }
        } else if (env->alg_sub_type == 15 && env->wayof_match_cmvsectype == 4098) {
            // relMergeOut builds the major object from slot 0 and needs it confirmed, so a
            // confirmed window brings the vehicle into the output here.
            if (m->parts[4].confirmed) m->parts[0].confirmed = 1;
        } else if (env->alg_sub_type == 5 && m->kind == 2) {
            // In this mode slots 0 to 3 follow one source: the window if it is confirmed, else the
            // plate. Without a confirmed source, none of the four is output.
            const mot_part_info_t* src = m->parts[4].confirmed
                                             ? &m->parts[4]
                                             : (m->parts[1].confirmed ? &m->parts[1] : nullptr);
            for (int32_t i = 0; i < 4; ++i) {
                mot_part_info_t* p = &m->parts[i];
                if (!src) {
                    p->confirmed = 0;
                    continue;
                }
                // The source can itself be slot 1, so it is left out of its own copy.
                if (p != src) {
                    p->state = src->state;
                    p->confirmed = 1;
                }
                // A part without history gets a length of 1, so that there is a last motion entry
                // to fill from the source; if the source has no history either, the motion is set
                // to 1.
                if (p->history_len == 0 && src->history_len > 0) p->history_len = 1;
                if (p->history_len > 0)
                    p->hist_motion[p->history_len - 1] =
                        src->history_len > 0 ? src->hist_motion[src->history_len - 1] : 1;
            }
        }
    }
}

// ---- Rel_Associate
// -------------------------------------------------------------------------------- The minor's box
// from its person record: the head, else the face, else the shoulder reduced.
bool personMinorBox(const mot_fused_ped_t* p, int16_t* box) {
    if (!p) return false;
    const mot_det_t* d = p->head ? p->head : p->face;
    if (d) {
        std::memcpy(box, d->box, 4 * sizeof(int16_t));
        return true;
    }
    if (!p->shoulder) return false;
    std::memcpy(box, p->shoulder->box, 4 * sizeof(int16_t));
    // The shoulder box keeps its centre and shrinks to half the width and 0.6 of the height,
    // rounded down: 101x80 becomes 50x48.
    box[2] = static_cast<int16_t>(std::floor(box[2] * 0.5f));
    box[3] = static_cast<int16_t>(std::floor(box[3] * 0.6f));
    return true;
}

void completePersonMinor(mot_tracker_t* major, mot_tracker_t* minor) {
    mot_fused_ped_t* p = pedOf(major);
    int16_t box[4];
    if (!personMinorBox(p, box)) return;
    // The box comes from the head, face or shoulder, but the detection claimed is part_out. If
    // another track already holds that one, the minor stays unmatched.
    mot_det_t* chosen = p->part_out;
    if (!freeDet(chosen)) return;
    takeDetection(minor, chosen, box, false);
}

void completeMinor(mot_tracker_t* V, mot_tracker_t* W) {
    // Finds a detection for an unmatched minor in the fused record of its matched major. What is
    // looked up depends on the major: the plate of a vehicle, the face part of a person, or the
    // nearest rider of a non-motor vehicle.
    if (V->type == 2) {
        mot_fused_cmv_t* c = cmvOf(V);
        if (!c || c->plate_count <= 0 || !freeDet(c->out2)) return;
        takeDetection(W, c->out2, c->out2->box, true);
    } else if (V->type == 1) {
        completePersonMinor(V, W);
    } else if (V->type == 3) {
        mot_fused_cmv_t* c = cmvOf(V);
        if (!c) return;
        mot_fused_ped_t* best = nullptr;
        int16_t bestBox[4] = {0, 0, 0, 0};
        float bestD = 0.0f;
        for (int32_t k = 0; k < c->rider_count && k < 5; ++k) {
            mot_fused_ped_t* p = c->riders[k];
            int16_t box[4];
            if (!p || !personMinorBox(p, box)) continue;
            // Horizontal: centre to centre; vertical: the part's lower reach to the vehicle's
            // centre height.
            const float dx = static_cast<float>(box[0] - V->box[0]);
            const float dy = static_cast<float>(box[1] + box[3] - V->box[1]);
            // The squared distance is enough for ranking. With the vehicle at (500, 400) and a
            // rider's box (490, 300, 30, 40), dx is -10, dy is 300 + 40 - 400 = -60 and d is 3700.
            const float d = dx * dx + dy * dy;
            if (!best || d < bestD) {
                best = p;
                bestD = d;
                std::memcpy(bestBox, box, sizeof(bestBox));
            }
        }
        // Only the nearest rider is considered: if its detection is taken, the minor stays
        // unmatched rather than moving on to another person.
        if (best && freeDet(best->part_out)) takeDetection(W, best->part_out, bestBox, false);
    }
}

// The counterpart of completeMinor: finds a detection for an unmatched major in its minor's fused
// record. Persons and non-motor vehicles also need the detection's valid flag, and a non-motor
// vehicle is reached through the person's nmv link.
void completeMajor(mot_tracker_t* V, mot_tracker_t* W) {
    mot_det_t* d = nullptr;
    if (V->type == 2) {
        mot_fused_cmv_t* c = cmvOf(W);
        if (c && c->body && freeDet(c->out1)) d = c->out1;
    } else if (V->type == 1) {
        mot_fused_ped_t* p = pedOf(W);
        if (p && p->body && freeDet(p->body_out) && p->body_out->valid) d = p->body_out;
    } else if (V->type == 3) {
        mot_fused_ped_t* p = pedOf(W);
        mot_fused_cmv_t* c = p ? p->nmv : nullptr;
        if (c && c->body && freeDet(c->out1) && c->out1->valid) d = c->out1;
    }
    if (!d) return;
    // Just a vehicle may be set to tracked here; for the other types the match is recorded and the
    // state is left as it is.
    takeDetection(V, d, d->box, V->type == 2);
}

bool faceGivenUp(mot_tracker_t* V, mot_tracker_t* W) {
    // Returns true if the face track was deleted. The face is kept while its body is in view, at
    // most 39 percent covered by both measures, with max_iou up to 19, and while the face has been
    // lost for no more than 4 frames. Without a body detection it goes at once.
    const mot_fused_ped_t* p = pedOf(V);
    const mot_det_t* b = p ? p->body : nullptr;
    if (b && b->max_cover_self <= 39 && b->max_cover_other <= 39 && b->max_iou <= 19 &&
        W->lostFrmNum <= 4)
        return false;
    W->state = MOT_STATE_DELETED;
    MOT_LOGI(">>>>>>>>>> lost face deleted : id:%d_%d, type %d_%d \n", trackMergeId(W),
             W->innerIndex, W->type, W->sub_type);
    return true;
}

}  // namespace

// ---- interface
// ------------------------------------------------------------------------------------
uint32_t Rel_CalcMem(const mot_enviro_t* env) {
    // This sum has to mirror the allocations of Model_RelCreate. Each parts array is a block of
    // its own and is rounded up by itself, which is why align64 sits inside the product with n. An
    // allocation added there needs a term here.
    const uint32_t n = static_cast<uint32_t>(env->max_trk_obj_num);
    const uint32_t parts = env->max_parts_num;
    return align64(sizeof(mot_rel_model_t)) + align64(sizeof(mot_rel_handle_t)) +
           align64(uint64_t(n) * sizeof(mot_merge_info_t)) +
           n * align64(uint64_t(parts) * sizeof(mot_part_info_t)) + ZV_UTILS_DListCalcMem(n) + 256;
}

// Builds the model from the pool. The first allocation that fails ends the call with null; blocks
// taken until then stay in the pool, which owns the memory. The relation list can serve as many
// records as there can be tracks.
mot_rel_model_t* Model_RelCreate(mot_enviro_t* env, MOT_MemPool* pool) {
    auto* m = static_cast<mot_rel_model_t*>(MOT_ALLOC(pool, sizeof(mot_rel_model_t), kTag));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->env = env;
    auto* h = static_cast<mot_rel_handle_t*>(MOT_ALLOC(pool, sizeof(mot_rel_handle_t), kTag));
    if (!h) return nullptr;
    std::memset(h, 0, sizeof(*h));
    h->pool = pool;
    h->n = env->max_trk_obj_num;
    h->parts = env->max_parts_num;
    const uint32_t n = static_cast<uint32_t>(h->n);
    h->merges = static_cast<mot_merge_info_t*>(
        MOT_ALLOC(pool, uint64_t(n) * sizeof(mot_merge_info_t), kTag));
    if (!h->merges) return nullptr;
    std::memset(h->merges, 0, n * sizeof(mot_merge_info_t));
    // Each record gets its parts array once and keeps it for life; clearMergeInfo relies on this
    // when it carries the pointer across a reset.
    for (uint32_t i = 0; i < n; ++i) {
        h->merges[i].parts = static_cast<mot_part_info_t*>(
            MOT_ALLOC(pool, uint64_t(h->parts) * sizeof(mot_part_info_t), kTag));
        if (!h->merges[i].parts) return nullptr;
        std::memset(h->merges[i].parts, 0, h->parts * sizeof(mot_part_info_t));
    }
    h->list = ZV_UTILS_DListCreate(n, pool);
    if (!h->list) return nullptr;
    // Ties the records to the list nodes, which takeRecord then reads back through element. The
    // stride has to be the record's size.
    ZV_UTILS_DListInit(h->list, h->merges, sizeof(mot_merge_info_t), n);
    m->handle = h;
    m->Rel_Clear = Rel_Clear;
    m->Rel_Associate = Rel_Associate;
    m->Rel_Process = Rel_Process;
    m->Rel_VehiclePlateProcess = Rel_VehiclePlateProcess;
    m->Rel_MergeOutput = Rel_MergeOutput;
    m->Rel_RelationOutput = Rel_RelationOutput;
    return m;
}

// Accepts null and an already released model. The list must be destroyed before the handle is
// zeroed, because the handle holds the pointer to it. The blocks are wiped but not freed, as they
// came from the pool.
int32_t Rel_Release(mot_rel_model_t** pm) {
    if (!pm || !*pm) return 0;
    mot_rel_model_t* m = *pm;
    if (m->handle) {
        ZV_UTILS_DListDestroy(&m->handle->list);
        std::memset(m->handle, 0, sizeof(*m->handle));
    }
    std::memset(m, 0, sizeof(*m));
    *pm = nullptr;
    return 0;
}

// Marks every record in use for release and returns how many there were. The release itself
// happens in the next stageReset; since the seats are emptied here, that step finds no tracks to
// delete, and the tracks live on without a record.
int32_t Rel_Clear(mot_rel_handle_t* h) {
    if (!h || !h->list) return 0;
    int32_t n = 0;
    for (mot_dlist_node_t* node = ZV_UTILS_DListHead(h->list); node; node = node->next) {
        auto* m = static_cast<mot_merge_info_t*>(node->element);
        m->reset_pending = 1;
        // The tracks must not keep pointing at a record the next frame hands out again.
        if (m->major && m->major->merge_info == m) m->major->merge_info = nullptr;
        if (m->minor && m->minor->merge_info == m) m->minor->merge_info = nullptr;
        m->major = nullptr;
        m->minor = nullptr;
        ++n;
    }
    return n;
}

// Takes a track out of its record without deleting it. The partner keeps the record; once both
// seats are empty, stagePartStates retires it. Calling it again for the same track does nothing.
int32_t Rel_DetachTracker(mot_tracker_t* t) {
    if (!t) return MOT_RET_INVALID_TRACKER;
    if (mot_merge_info_t* m = t->merge_info) {
        if (m->major == t) {
            m->major = nullptr;
        } else if (m->minor == t) {
            m->minor = nullptr;
        }
        t->merge_info = nullptr;
    }
    return 0;
}

// Completes held pairs in which one track found a detection and the other did not, using the fused
// record of the matched one. For persons pairCheck depends on this, as it fails any pair whose two
// tracks are not on the same record. A pair is met once per track, and when it has been completed
// the second visit changes nothing.
int32_t Rel_Associate(mot_handle_t* h) {
    if (!h || !h->relation) return 0;
    const mot_enviro_t* env = h->enviro;
    const bool its = mot_kind(env, 3, 6);
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (!relType(t->type) || (its && (t->type == 2 || t->type == 13))) continue;
        mot_merge_info_t* m = t->merge_info;
        if (!m || !m->major || !m->minor) continue;
        mot_tracker_t* V = m->major;
        mot_tracker_t* W = m->minor;
        if (env->system_running_mode == 4 && V->type == 1) {
            if (!V->matched) {
                if (W->matched) completeMajor(V, W);
                continue;
            }
            if (W->matched) continue;
            // A face that is given up is already marked as deleted, so it must not be handed a new
            // detection afterwards.
            if (W->type == 6 && faceGivenUp(V, W)) continue;
            completePersonMinor(V, W);
            continue;
        }
        if (V->matched && !W->matched) {
            completeMinor(V, W);
        } else if (!V->matched && W->matched) {
            completeMajor(V, W);
        }
    }
    return 0;
}

// Runs the relation step of one frame, and the order counts. Old links are cleaned up, held pairs
// are checked, and free tracks are paired by fused record and then by position. What is left over
// gets records of its own. States come after that because they use the updated hit runs, and the
// post-processing works on those states.
int32_t Rel_Process(mot_handle_t* h) {
    if (!h || !h->relation || !h->relation->handle) return 0;
    const Rel r = context(h);
    stageReset(r);
    stagePairCheck(r);
    stageFusedPairing(r);
    stageGeometricPairing(r);
    stageAssignNew(r);
    stagePartStates(r);
    stagePostProcess(r);
    if (r.env->enable_ids_check) MOT_IDsCheckMergeProcess(h);
    return 0;
}

// The traffic mode's plate passes.
int32_t Rel_VehiclePlateProcess(mot_handle_t* h) {
    if (!h || !h->relation) return 0;
    MOT_LOGI("%s\n", "Rel_VehiclePlateProcess");
    const Rel r = context(h);
    auto plateOk = [](const mot_tracker_t* t) {
        // The limit of 15 shuts out lost plates, whose state is 16, as well as deleted ones.
        return t->type == 13 && t->is_reliable && t->state <= 15;
    };
    auto vehicleOk = [](const mot_tracker_t* t) {
        return t->type == 2 && t->is_reliable && t->matched && t->state != MOT_STATE_DELETED;
    };
    auto deleted = [](mot_tracker_t* t) {
        t->state = MOT_STATE_DELETED;
        MOT_LOGI(">>>>>>>>>> rel_vehicle plate deleted : id:%d_%d, type %d_%d \n", trackMergeId(t),
                 t->innerIndex, t->type, t->sub_type);
    };
    auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    // 1. Fused merge.
    MOT_FOR_EACH_TRACK(h->trackerlets, P) {
        if (!plateOk(P) || !P->matched || pairedTrack(P)) continue;
        mot_tracker_t* best = nullptr;
        int32_t bestCov = 50;
        MOT_FOR_EACH_TRACK(h->trackerlets, V) {
            if (V->type != 2 || !V->matched || V->state == MOT_STATE_DELETED || pairedTrack(V))
                continue;
            if (V->box[1] > P->box[1]) continue;
            // Vehicle and plate must not move in opposite horizontal directions; a speed of 0 on
            // either side passes.
            if (sign(V->vel_x) * sign(P->vel_x) < 0) continue;
            const int32_t c = coverage(P->box, V->box);
            // The vehicle must cover more than 50 percent of the plate, and the one that covers
            // most wins; on a tie the earlier track stays.
            if (c > bestCov) {
                bestCov = c;
                best = V;
            }
        }
        if (!best || !best->merge_info) continue;
        const mot_merge_info_t* bm = best->merge_info;
        if (!bm->paired || (bm->minor && !bm->minor->matched) || best->box[1] > P->box[1]) {
            MOT_LOGI(
                "VehiclePlate Fused Merge major_trk idx: %d, merge_id:%d with minor_trk idx: %d, "
                "merge_id:%d\n",
                best->innerIndex, trackMergeId(best), P->innerIndex, trackMergeId(P));
            mergeDiffTracker(r, best, P);
        }
    }
    // 2. Plate hidden by another vehicle.
    MOT_FOR_EACH_TRACK(h->trackerlets, P) {
        if (!plateOk(P) || P->matched || pairedTrack(P) || P->state == MOT_STATE_DELETED) continue;
        MOT_FOR_EACH_TRACK(h->trackerlets, V) {
            // The plate's own vehicle is exempt, since covering its plate is normal. Any other
            // matched vehicle that covers over half of an unmatched plate ends the plate's track.
            if (!vehicleOk(V) || (P->merge_info && V->merge_info == P->merge_info)) continue;
            if (coverage(P->box, V->box) > 50) {
                deleted(P);
                break;
            }
        }
    }
    // 3. Plate under a large vehicle.
    MOT_FOR_EACH_TRACK(h->trackerlets, P) {
        if (!plateOk(P) || P->matched || P->state == MOT_STATE_DELETED) continue;
        // A paired plate pays back one count per call, so constant cover keeps it at 1: it rises
        // to 1, then drops to 0 and rises again. An unpaired plate climbs 1, 2, 3, 4 and is
        // deleted at the fourth.
        if (pairedTrack(P) && P->occ_bybig_num > 0) --P->occ_bybig_num;
        const float area = static_cast<float>(P->box[2]) * P->box[3];
        MOT_FOR_EACH_TRACK(h->trackerlets, V) {
            if (!vehicleOk(V) || V->box[1] < P->box[1]) continue;
            // A vehicle counts as large from ten times the plate's area. Its centre must also be
            // level with the plate or lower in the image. The break limits the count to one per
            // call, however many vehicles cover the plate.
            if (static_cast<float>(V->box[2]) * V->box[3] < 10.0f * area) continue;
            if (coverage(P->box, V->box) > 20) {
                ++P->occ_bybig_num;
                break;
            }
        }
        if (P->occ_bybig_num > 3) {
            P->state = MOT_STATE_DELETED;
            MOT_LOGI(
                ">>>>>>>>>> rel_vehicle plate deleted : id:%d_%d, type %d_%d occ_bybig_num:%d, \n",
                trackMergeId(P), P->innerIndex, P->type, P->sub_type, P->occ_bybig_num);
        }
    }
    // 4 and 5. Duplicate plates inside a paired vehicle.
    for (int pass = 0; pass < 2; ++pass) {
        MOT_FOR_EACH_TRACK(h->trackerlets, P) {
            if (!plateOk(P) || P->state == MOT_STATE_DELETED || !P->merge_info) continue;
            // The first pass starts from matched plates that are not paired yet and deletes
            // unmatched rivals. The second starts from any remaining plate with a record and can
            // delete matched rivals too.
            if (pass == 0 && (!P->matched || pairedTrack(P))) continue;
            MOT_FOR_EACH_TRACK(h->trackerlets, V) {
                if (!vehicleOk(V) || V->merge_info != P->merge_info) continue;
                MOT_FOR_EACH_TRACK(h->trackerlets, Q) {
                    if (Q == P || !plateOk(Q) || Q->state == MOT_STATE_DELETED) continue;
                    if (pass == 0 && Q->matched) continue;
                    if (pairedTrack(Q) || (Q->merge_info && Q->merge_info == V->merge_info))
                        continue;
                    // A rival is an unpaired plate from outside the vehicle's record that lies
                    // more than half inside the vehicle. The vehicle keeps the plate it shares a
                    // record with.
                    if (coverage(Q->box, V->box) > 50) deleted(Q);
                }
            }
        }
    }
    return 0;
}

// ---- relation output ----------------------------------------------------------------------------
namespace {

struct OutCtx {
    mot_handle_t* h;
    mot_enviro_t* env;
    mot_output_module_t* out;
    int32_t W, H;
};

void Rel_OutputBox(const OutCtx& c, mot_output_obj_t* o, const mot_merge_info_t* m,
                   const mot_tracker_t* t, int32_t i, int32_t main) {
    const mot_enviro_t* env = c.env;
    const mot_part_info_t* p = &m->parts[i];
    // Reads o->state, so the output state must be filled in before this function is called. A part
    // counts as missing when that state is above 2 or the part has no detection in this frame.
    const bool missing = o->state > 2 || !p->userdata;
    auto trackBox = [&]() { MOT_BoxToRect(t->box, o->rect); };
    // With the estimated display on, the main part and part 1 show the track's box whether or not
    // they were seen; parts without a track show their last rectangle.
    if (env->switch_show_estimated_obj_func && (i == 1 || i == main) && t) {
        trackBox();
    } else if (env->switch_show_estimated_obj_func) {
        std::memcpy(o->rect, p->rect, sizeof(o->rect));
    } else if (env->output_mode == 0) {
        if (missing) {
            // Mode 0 gives a missing part an all-zero rectangle, mode 1 shows its last seen one,
            // and the remaining modes replace that with the track's box for the main part and part
            // 1.
            std::memset(o->rect, 0, sizeof(o->rect));
        } else {
            std::memcpy(o->rect, p->rect, sizeof(o->rect));
        }
    } else if (env->output_mode == 1) {
        std::memcpy(o->rect, p->rect, sizeof(o->rect));
    } else {
        std::memcpy(o->rect, p->rect, sizeof(o->rect));
        if ((i == 1 || i == main) && t && missing) {
            const mot_tracker_t* face = m->minor;
            if (mot_kind(env, 1, 6) && t->type == 1 && i != 1 && face && face->type == 6 &&
                face->matched) {
                // The body is missing but its face is matched, so the body is hung on the face:
                // last body size, centred on the face, starting at the face's top. A face at (500,
                // 200) of 40x60 and a body of 100x300 give 450, 170, 550, 470.
                const int16_t* mr = m->parts[main].rect;
                const int32_t w = mr[2] - mr[0], hgt = mr[3] - mr[1];
                const int32_t top = face->box[1] - face->box[3] / 2;
                o->rect[0] = static_cast<int16_t>(face->box[0] - w / 2);
                o->rect[1] = static_cast<int16_t>(top);
                o->rect[2] = static_cast<int16_t>(face->box[0] - w / 2 + w);
                o->rect[3] = static_cast<int16_t>(top + hgt);
            } else {
                trackBox();
            }
        }
    }
    if (mot_kind(env, 3, 6)) {
        if (t && t->type == 13 && !p->userdata) {
            // An unseen plate keeps a box in this mode only while its track is in the SOT state.
            // Even then the box is cleared once the lower edge of the vehicle, or of the plate
            // when the vehicle is unmatched, passes line_stop_y and the setting asks for it.
            if (t->state == MOT_STATE_SOT) {
                trackBox();
                const mot_tracker_t* major = m->major;
                const int16_t* ref = major && major->matched ? major->box : t->box;
                if (env->clear_sotplate_in_lprzone && ref[1] + ref[3] / 2 > env->its.line_stop_y)
                    std::memset(o->rect, 0, sizeof(o->rect));
            } else {
                std::memset(o->rect, 0, sizeof(o->rect));
            }
        }
        if (i == 0 && !m->parts[0].userdata) std::memset(o->rect, 0, sizeof(o->rect));
        if (!t && !p->userdata) std::memset(o->rect, 0, sizeof(o->rect));
    }
}

// An all-zero rectangle stands for "no box" and passes silently. Any other one must have all its
// corners inside the image and a width and height that are not 0; if not, it is logged and zeroed.
// In a 1920-wide image a right edge of 1920 already fails.
void Rel_CheckOutputBox(mot_output_obj_t* o, int32_t W, int32_t H) {
    const int16_t* r = o->rect;
    if (!r[0] && !r[1] && !r[2] && !r[3]) return;
    if (r[0] >= 0 && r[0] < W && r[1] >= 0 && r[1] < H && r[2] >= 0 && r[2] < W && r[3] >= 0 &&
        r[3] < H && r[0] != r[2] && r[1] != r[3])
        return;
    MOT_LOGW(
        "[CMOT_DEBUG_OUTPUT_INFO]:obj_id:%d, rect[%d, %d, %d, %d] type:%d, sub_type:%d, "
        "state:%d\n",
        o->obj_id, r[0], r[1], r[2], r[3], o->type, o->sub_type, o->state);
    std::memset(o->rect, 0, sizeof(o->rect));
}

// Hands out pointers, not copies. The object's trajectory therefore changes when the part does,
// and deletedMotion writes through the same pointer into the part's own history.
void handHistories(mot_output_obj_t* o, mot_part_info_t* p) {
    o->trk_len = p->history_len;
    o->traj_points = p->hist_point;
    o->traj_sizes = p->hist_size;
    o->source = p->hist_pred;
    o->motion = p->hist_motion;
}

// Motion verdicts for the two sides of a deleted pair; 0 means it did not move away, and other
// values also tell which rule decided. del is 1 when either side is not 0.
struct MotionFlags {
    int32_t major, minor, del;
};

MotionFlags motionFlags(const OutCtx& c, mot_merge_info_t* m) {
    MotionFlags f{0, 0, 0};
    if (!mot_kind(c.env, 1, 7)) return f;
    const mot_part_info_t* p0 = &m->parts[0];
    const mot_part_info_t* p1 = &m->parts[1];
    if (p0->state == MOT_STATE_DELETED) {
        // Without cells nothing was counted, so the sticky moving flag has to answer.
        if (!p0->cells_ready) {
            f.major = p0->moving;
        } else {
            const int32_t I = p0->cell_cnt[0], R = p0->cell_cnt[1], O = p0->cell_cnt[2];
            // The limits grow with the time spent in the inner cell but are at least 1. With 100
            // inner counts, 8 outside or 40 in the ring are tolerated; one more of either means
            // that the target left.
            const int32_t lo = std::max(1, static_cast<int32_t>(std::lround(0.08 * I)));
            const int32_t ro = std::max(1, static_cast<int32_t>(std::lround(0.4 * I)));
            if (O > lo || R > ro) {
                f.major = p1->confirmed ? p0->moving : 3;
            } else {
                f.major = 0;
            }
            // A long stay, 600 inner counts or more, can hide a late departure. If the last centre
            // is more than one and a half box sizes away from the first box on either axis, the
            // verdict becomes 2.
            if (f.major == 0 && I > 599) {
                const float cx = (p0->rect[0] + p0->rect[2]) / 2.0f;
                const float cy = (p0->rect[1] + p0->rect[3]) / 2.0f;
                const float dx = std::fabs(cx - p0->first_box[0]),
                            dy = std::fabs(cy - p0->first_box[1]);
                const float tx = 1.5f * p0->first_box[2], ty = 1.5f * p0->first_box[3];
                if (dx > tx || dy > ty) {
                    f.major = 2;
                    MOT_LOGI(
                        "[RelMergeOut][DataStruct] Id: %d abs_dis: [%f %f] th: [%f %f] "
                        "area1_cnt: %d start: [%d %d %d %d] rect: [%d %d %d %d]\n",
                        m->merge_id, static_cast<double>(dx), static_cast<double>(dy),
                        static_cast<double>(tx), static_cast<double>(ty), I, p0->first_box[0],
                        p0->first_box[1], p0->first_box[2], p0->first_box[3], p0->rect[0],
                        p0->rect[1], p0->rect[2], p0->rect[3]);
                }
            }
            // This comes last and overrides the rest: a body that was once taller than 0.8 of the
            // image height and left the inner cell at least once gets 4.
            if (m->h_max > 0.8f * c.H && R + O >= 1) f.major = 4;
        }
    }
    if (p1->state == MOT_STATE_DELETED) {
        if (!p1->cells_ready) {
            f.minor = p1->moving;
        } else {
            const int32_t I = p1->cell_cnt[0], R = p1->cell_cnt[1], O = p1->cell_cnt[2];
            // The face or plate tolerates 30 percent outside and 40 percent in the ring, with no
            // minimum of 1. With no or one inner count both limits are 0, so a single count
            // elsewhere means that it left.
            const int32_t lo = std::max(0, static_cast<int32_t>(std::lround(0.3 * I)));
            const int32_t ro = std::max(0, static_cast<int32_t>(std::lround(0.4 * I)));
            if (O <= lo && R <= ro) {
                f.minor = 0;
            } else {
                // Only a part that left its cells is logged, with how it was judged.
                int32_t shortTerm = 0;
                // Handles very short lives of two or three counts in which the outer area
                // outweighs the rest. Counts of 0, 1, 2 give 1 < 4 and so the verdict 3, while 1,
                // 1, 1 give 2 < 2 and go to the other branch.
                if ((I + R + O == 2 || I + R + O == 3) && I + R < 2 * O) {
                    f.minor = 3;
                    shortTerm = 1;
                } else {
                    f.minor = p1->confirmed ? p1->moving : 3;
                }
                MOT_LOGI(
                    "[RelMergeOut][DataStruct] Merge_id:%d,shorterm_motion_flag:%d cell_cnt:[%d "
                    "%d %d] motion_flag:%d\n",
                    m->merge_id, shortTerm, I, R, O, f.minor);
            }
            if (f.minor == 0 && I > 99) {
                const float cx = (p1->rect[0] + p1->rect[2]) / 2.0f;
                const float cy = (p1->rect[1] + p1->rect[3]) / 2.0f;
                // The same late check as for the body, but from 100 inner counts on and with three
                // box sizes, since the boxes here are smaller.
                if (std::fabs(cx - p1->first_box[0]) > 3.0f * p1->first_box[2] ||
                    std::fabs(cy - p1->first_box[1]) > 3.0f * p1->first_box[3])
                    f.minor = 2;
            }
        }
    }
    f.del = (f.major != 0 || f.minor != 0) ? 1 : 0;
    return f;
}

void deletedMotion(const OutCtx& c, mot_output_obj_t* o, const mot_part_info_t* p,
                   const mot_merge_info_t* m, const MotionFlags& f, bool major) {
    // Applies to objects reported as deleted that have at least one history entry. handHistories
    // must run first, because trk_len and motion come from it.
    if (o->state != 4 || o->trk_len <= 0) return;
    int32_t v;
    if (mot_kind(c.env, 1, 7)) {
        v = f.del;
        // With the identity check enabled, its flag on the part outranks the cell verdict: 1
        // forces "not moved", 2 forces "moved".
        if (c.env->enable_ids_check && p->reid_motion_flag == 1) {
            v = 0;
            MOT_LOGI("[ReID] id:%d reid_motion_flag is 1!\n", m->merge_id);
        } else if (c.env->enable_ids_check && p->reid_motion_flag == 2) {
            v = 1;
            MOT_LOGI("[ReID] id:%d reid_motion_flag is 2!\n", m->merge_id);
        }
        MOT_LOGI(major ? "[major] merge_id:%d, del_motion_flag:%d, major_motion_flag:%d, "
                         "minor_motion_flag:%d\n"
                       : "[minor] merge_id:%d, del_motion_flag:%d, major_motion_flag:%d, "
                         "minor_motion_flag:%d\n",
                 m->merge_id, v, f.major, f.minor);
    } else {
        v = m->parts[0].moving;
    }
    // Replaces the newest motion entry, so the final verdict reaches the receiver as the end of
    // the trajectory.
    o->motion[o->trk_len - 1] = v;
}

void invalidRule(const OutCtx& c, mot_output_obj_t* o, const mot_part_info_t* p) {
    if (c.env->alg_sub_type != 4) return;
    // Under alg_sub_type 4 an object is invalid when it has no usable rectangle, when its part was
    // flagged in stagePostProcess, or when the part is in state 16 or 32. The flag is assigned,
    // not added to, so relMergeOut adds its own condition after this call.
    const bool empty = o->rect[0] <= 0 && o->rect[1] <= 0 && o->rect[2] <= 0 && o->rect[3] < 1;
    o->is_invalid = p->invalid || empty || p->state == 16 || p->state == 32;
}

// Extra plates, or head and tail, of the track's fused record as minor objects.
void fusedExtras(const OutCtx& c, mot_output_slot_t* s, const mot_merge_info_t* m,
                 const mot_tracker_t* t, int32_t maxSec, bool plates) {
    const mot_fused_cmv_t* rec = cmvOf(t);
    if (!rec) return;
    auto add = [&](const mot_det_t* d) -> bool {
        // Adds one detection behind the parts already written and returns false when the slot is
        // full. Nothing is written in that case.
        if (s->sec_obj_num >= maxSec) return false;
        mot_output_obj_t* o = &s->sec_objs[s->sec_obj_num];
        mot_output_fill_from_det(o, d, m->merge_id);
        o->conf = 1.0f;
        o->match_frames = 1;
        o->lost_frames = 1;
        o->state = t->state == MOT_STATE_DELETED ? 4 : 0;
        Rel_CheckOutputBox(o, c.W, c.H);
        o->plate_info = d->plate_info;
        o->is_invalid = 0;
        ++s->sec_obj_num;
        return true;
    };
    if (plates) {
        for (int32_t k = 0; k < rec->plate_count && k < 3; ++k) {
            const mot_det_t* d = rec->plates[k];
            // Detections that already fill one of the record's parts carry rel_used and are left
            // out, so what goes out here are the extra ones.
            if (!d || d->rel_used) continue;
            // Extra plates of a vehicle must be of one of the two special plate classes; for a
            // type 3 track any extra plate qualifies.
            if (!(MOT_IsPlateSub128(d) || MOT_IsPlateKind19(d) || t->type == 3)) continue;
            if (!add(d))
                MOT_LOGW(
                    "[RelOutput_GetFusedMultiPlates]mergeId:%3d minor_obj_num:%d "
                    "max_parts_num:%d\n",
                    m->merge_id, s->sec_obj_num, maxSec);
        }
        return;
    }
    for (const mot_det_t* d : {rec->head, rec->tail}) {
        if (!d || d->rel_used) continue;
        if (!add(d)) {
            MOT_LOGW("[RelOutput_GetFusedCMVHeadTails]merge: id %3d minor_obj_num(%d) >= %d \n",
                     m->merge_id, s->sec_obj_num, maxSec);
            // If the head did not fit, the tail would not either, so the first failure ends the
            // function.
            return;
        }
    }
}

// Writes one record into the next output slot: slot 0 as the major object, the other parts and
// extra detections as minor ones. The slot counts as used only when out->count is raised at the
// end, so a record with nothing to show leaves it for the next record.
void relMergeOut(const OutCtx& c, mot_merge_info_t* m) {
    mot_output_module_t* out = c.out;
    const mot_enviro_t* env = c.env;
    const int32_t k = out->count;
    mot_output_slot_t* s = &out->slots[k];
    mot_output_obj_t* major = &out->objects[k];
    std::memset(s, 0, sizeof(*s));
    s->sec_objs = out->sec_ptrs ? out->sec_ptrs[k] : nullptr;
    // One of the parts is the major object, which leaves parts - 1 places for minors; without a
    // minor array there are none.
    const int32_t maxSec = s->sec_objs ? out->parts - 1 : 0;
    const MotionFlags f = motionFlags(c, m);
    const int32_t main = env->alg_sub_type == 5 && m->kind != 3 ? 4 : 0;
    bool haveMajor = false;
    mot_part_info_t* p0 = &m->parts[0];
    if (p0->confirmed) {
        std::memset(major, 0, sizeof(*major));
        major->obj_id = m->merge_id;
        major->type = p0->type;
        major->sub_type = p0->sub_type;
        major->match_frames = p0->state_frames;
        major->state = mot_output_state(p0->state);
        Rel_OutputBox(c, major, m, m->major, 0, main);
        major->userdata = p0->userdata;
        major->conf = p0->confidence;
        major->lost_frames = p0->miss_run;
        if (env->enable_projection && m->major) major->projection = &m->major->projection;
        // A confidence above 1.0 on a person means the detection is not to be shown. Its rectangle
        // and userdata are dropped and a visible state 2 becomes 3, while the object itself stays
        // in the output.
        if (p0->type == 1 && p0->confidence > 1.0f) {
            MOT_LOGI(
                "[RelMergeOut] Condition: (1) Human (2) det_confidence > 1.0,  Force not to "
                "output! MergeId: %d.\n",
                m->merge_id);
            std::memset(major->rect, 0, sizeof(major->rect));
            major->userdata = nullptr;
            if (major->state == 2) major->state = 3;
        }
        handHistories(major, p0);
        invalidRule(c, major, p0);
        major->is_invalid = major->is_invalid || !p0->userdata;
        deletedMotion(c, major, p0, m, f, true);
        haveMajor = true;
    }
    for (int32_t i = 1; i < 5; ++i) {
        mot_part_info_t* p = &m->parts[i];
        // Besides confirmed parts, slot 1 is also shown when the estimated display is on and a
        // minor track exists, even if the part was not confirmed.
        const bool wanted =
            p->confirmed || (i == 1 && env->switch_show_estimated_obj_func && m->minor);
        if (!wanted) continue;
        if (s->sec_obj_num >= maxSec) {
            MOT_LOGW("merge: id %3d minor_obj_num(%d) >= %d \n", m->merge_id, s->sec_obj_num,
                     maxSec);
            break;
        }
        mot_output_obj_t* o = &s->sec_objs[s->sec_obj_num];
        std::memset(o, 0, sizeof(*o));
        o->obj_id = m->merge_id;
        o->type = p->type;
        o->sub_type = p->sub_type;
        o->conf = 1.0f;
        o->lost_frames = p->miss_run;
        o->match_frames = p->state_frames;
        o->state = mot_output_state(p->state);
        if (p->type == 13) o->plate_info = p->plate_info;
        const mot_tracker_t* t = i == 1 ? m->minor : nullptr;
        if (mot_kind(env, 3, 6) && t && t->type == 13 && !p->userdata &&
            t->state == MOT_STATE_SOT) {
            // A plate that is still followed by its SOT track is reported as visible, unless it
            // has passed the stop line. This must come before Rel_OutputBox, which uses the state
            // to decide whether the part is missing.
            o->state = 2;
            const mot_tracker_t* mj = m->major;
            const int16_t* ref = mj && mj->matched ? mj->box : t->box;
            if (env->clear_sotplate_in_lprzone && ref[1] + ref[3] / 2 > env->its.line_stop_y)
                o->state = 3;
        }
        Rel_OutputBox(c, o, m, t, i, main);
        Rel_CheckOutputBox(o, c.W, c.H);
        o->userdata = p->userdata;
        o->is_invalid = !p->userdata;
        handHistories(o, p);
        invalidRule(c, o, p);
        deletedMotion(c, o, p, m, f, false);
        ++s->sec_obj_num;
        // A plate without a visible vehicle gets a made-up body: one and a half plate widths to
        // each side, five plate heights above and one below, cut at the image edges. A plate at
        // 900, 600, 1000, 630 gives 750, 450, 1150, 660.
        if (env->alg_sub_type == 11 && env->is_fiction_carbody && p->type == 13 && !haveMajor) {
            *major = *o;
            major->type = 2;
            major->sub_type = 0;
            major->userdata = nullptr;
            major->conf = p->confidence;
            const int32_t pw = o->rect[2] - o->rect[0], ph = o->rect[3] - o->rect[1];
            const int32_t ew = static_cast<int32_t>(1.5f * pw);
            auto clampTo = [](int32_t v, int32_t hi) {
                return static_cast<int16_t>(v < 0 ? 0 : (v > hi ? hi : v));
            };
            major->rect[0] = clampTo(o->rect[0] - ew, c.W - 1);
            major->rect[1] = clampTo(o->rect[1] - 5 * ph, c.H - 1);
            major->rect[2] = clampTo(o->rect[2] + ew, c.W - 1);
            major->rect[3] = clampTo(o->rect[3] + ph, c.H - 1);
            haveMajor = true;
        }
    }
    const mot_tracker_t* V = m->major;
    const mot_tracker_t* Wt = m->minor;
    const bool twoModes = mot_kind(env, 1, 6) || mot_kind(env, 3, 6);
    if (s->sec_objs) {
        // The extras come from the vehicle's record if it has one in this frame, otherwise from
        // the plate track's record; taking both could list the same detections twice.
        if (V && cmvOf(V)) {
            if (V->type == 2 || V->type == 3) fusedExtras(c, s, m, V, maxSec, true);
            if (twoModes && V->type == 2) fusedExtras(c, s, m, V, maxSec, false);
        } else if (Wt && Wt->type == 13 && cmvOf(Wt)) {
            fusedExtras(c, s, m, Wt, maxSec, true);
            if (twoModes) fusedExtras(c, s, m, Wt, maxSec, false);
        }
    }
    if (!haveMajor && s->sec_obj_num == 0) return;
    if (haveMajor) s->major_obj = major;
    if (m->major) {
        m->major->output_done = 1;
        m->major->output_once = 1;
    }
    if (m->minor) {
        m->minor->output_done = 1;
        m->minor->output_once = 1;
    }
    ++out->count;
}

// Finds the output slot by the id of its major object, or of its first minor when there is no
// major. It returns null for an id that was not output, so the relation output needs
// Rel_MergeOutput to have filled the slots first.
const mot_output_slot_t* entryOf(const mot_output_module_t* out, int32_t id) {
    for (int32_t k = 0; k < out->count; ++k) {
        const mot_output_slot_t& s = out->slots[k];
        const mot_output_obj_t* o =
            s.major_obj ? s.major_obj : (s.sec_obj_num > 0 && s.sec_objs ? s.sec_objs : nullptr);
        if (!o) {
            MOT_LOGI("fused_info[%d].major_obj_info is %p,sec_obj_num is %d\n", k,
                     static_cast<const void*>(s.major_obj), s.sec_obj_num);
            continue;
        }
        if (o->obj_id == id) return &s;
    }
    return nullptr;
}

// Writes the relation groups one after another. cur() is the group being filled, or null once all
// are used, and next() closes it. The add functions do nothing without a current group, and a
// group takes at most ten members.
struct RelOut {
    mot_output_module_t* out;
    mot_relation_t* cur() {
        return out->rel_count < out->rel_capacity ? &out->relations[out->rel_count] : nullptr;
    }
    void element(int32_t id, int32_t type) {
        mot_relation_t* r = cur();
        if (!r || r->rel_num >= 10) return;
        mot_rel_member_t& e = r->members[r->rel_num++];
        e.byte_size = 64;
        e.id = id;
        e.type = type;
        e.sub_type = 0;
        e.metaData = entryOf(out, id);
        r->rel_type = 2;
    }
    void append(const mot_merge_info_t* m) {
        mot_relation_t* r = cur();
        // Persons may use nine places only. The tenth is kept for the vehicle, which is appended
        // after its people.
        if (!r || r->rel_num >= 10 || (r->rel_num == 9 && m->kind == 1)) return;
        element(m->merge_id, m->kind);
    }
    void appendIds(int32_t type, int32_t count, const int32_t* ids) {
        for (int32_t k = 0; k < count; ++k) {
            mot_relation_t* r = cur();
            if (!r || r->rel_num >= 10) return;
            element(ids[k], type);
        }
    }
    void next() {
        if (out->rel_count < out->rel_capacity) ++out->rel_count;
    }
};

bool firstState2Part(const mot_merge_info_t* m, const mot_part_info_t** part) {
    for (int32_t i = 0; i < m->part_count; ++i)
        if (m->parts[i].state == 2) {
            *part = &m->parts[i];
            return true;
        }
    return false;
}

const mot_part_info_t* firstValidPart(const mot_merge_info_t* m) {
    for (int32_t i = 0; i < m->part_count; ++i) {
        const mot_part_info_t& p = m->parts[i];
        if (p.state >= 2 && p.state <= 8 && p.confidence <= 1.0f) return &p;
    }
    return nullptr;
}

// The vehicle box of a vehicle merge: part 0's, or its track's once part 0 is lost.
bool vehicleBox(const mot_merge_info_t* v, int16_t* box) {
    const mot_part_info_t& p0 = v->parts[0];
    if (p0.state == 16 || p0.state == 32) {
        if (!v->major) return false;
        std::memcpy(box, v->major->box, 4 * sizeof(int16_t));
        return true;
    }
    std::memcpy(box, p0.box, 4 * sizeof(int16_t));
    return true;
}

}  // namespace

mot_output_t* Rel_MergeOutput(mot_handle_t* h, mot_output_module_t* out) {
    if (!h || !h->relation || !out) return out ? out->header : nullptr;
    const OutCtx c{h, h->enviro, out, h->enviro->image_width, h->enviro->image_height};
    MOT_FOR_EACH_MERGE(h->relation->handle, m) {
        // A track of a merge record is output through its record only.
        if (m->major) m->major->output_done = 1;
        if (m->minor) m->minor->output_done = 1;
        // The loop goes on when the output is full, because the output_done marks above still have
        // to reach the tracks of the remaining records.
        if (out->count >= out->capacity) continue;
        if (m->merge_id < 1 || m->part_count == 0) continue;
        relMergeOut(c, m);
    }
    out->header->obj_trk_num = out->count;
    out->header->obj_trk = out->slots;
    return out->header;
}

int32_t Rel_RelationOutput(mot_handle_t* h, mot_output_module_t* out) {
    if (!h || !h->relation || !out || !out->relations) return 0;
    mot_rel_handle_t* rh = h->relation->handle;
    RelOut ro{out};
    // emitted keeps a record out of a second group within one call and has to start at 0 each
    // time.
    MOT_FOR_EACH_MERGE(rh, m) m->emitted = 0;
    // People confirmed outside every vehicle.
    MOT_FOR_EACH_MERGE(rh, p) {
        if (p->kind != 1 || p->merge_id <= 0) continue;
        const mot_part_info_t* part = nullptr;
        // State 2 lasts for the one frame in which a part is confirmed, so the person is judged at
        // that moment. If no vehicle covers the part by more than 92 percent, the person is marked
        // as outside, and the second pass then does not join it to a vehicle by its current box
        // while the vehicle is in view.
        if (!firstState2Part(p, &part)) continue;
        bool inside = false;
        MOT_FOR_EACH_MERGE(rh, v) {
            if (v->kind != 2 || v->merge_id <= 0) continue;
            int16_t vb[4];
            if (!vehicleBox(v, vb)) continue;
            if (coverage(part->box, vb) > 92) {
                inside = true;
                break;
            }
        }
        if (!inside) {
            MOT_LOGI("[create][not in veh] id:%d\n", p->merge_id);
            p->not_in_vehicle = 1;
        }
    }
    // Vehicles and the people in them.
    MOT_FOR_EACH_MERGE(rh, V) {
        if (V->kind != 2 || V->merge_id <= 0 || V->emitted) continue;
        if (!ro.cur()) break;
        int32_t related = 0;
        MOT_FOR_EACH_MERGE(rh, H) {
            if (H->kind != 1 || H->merge_id <= 0 || H->emitted) continue;
            const mot_part_info_t* part = firstValidPart(H);
            bool rel = false;
            if (!part) {
                // The person has no usable part any more, so the link stored in earlier frames
                // decides, unless the person was marked as outside or already carries remembered
                // vehicles.
                rel = H->related_vehicle_id == V->merge_id && H->related_count == 0 &&
                      !H->not_in_vehicle;
            } else if (V->parts[0].state < 16) {
                if (H->related_count > 0 || H->not_in_vehicle) continue;
                // At 91 percent or less the person has left: the stored link to this vehicle is
                // dropped. From 92 percent on the two belong together.
                if (coverage(part->box, V->parts[0].box) <= 91) {
                    if (H->related_vehicle_id == V->merge_id) H->related_vehicle_id = 0;
                    continue;
                }
                rel = true;
            } else {
                if (!V->major) continue;
                // The vehicle's part 0 is lost, so its track's box takes over; without a track
                // there is nothing to compare.
                rel = coverage(part->box, V->major->box) >= 92;
            }
            if (!rel) continue;
            // A person belongs to one vehicle at a time. The first vehicle that claims it keeps
            // it, and 0 means it is free.
            if (H->related_vehicle_id != 0 && H->related_vehicle_id != V->merge_id) continue;
            // A person about to be released is stored by id in the vehicle's record, so the
            // relation can still be reported after the person's own record is gone. A person that
            // stays is added to the group directly; the reverse case, a vehicle about to be
            // released, is stored in the person's record.
            if (H->reset_pending && V->related_count < 10) {
                V->related_ids[V->related_count++] = H->merge_id;
            } else {
                ro.append(H);
            }
            if (V->reset_pending && H->related_count < 10)
                H->related_ids[H->related_count++] = V->merge_id;
            H->emitted = 1;
            H->related_vehicle_id = V->merge_id;
            ++related;
        }
        if (related > 0 || V->related_count > 0) {
            // The order fixes who gets a place: people first, up to nine, then the vehicle, then
            // the remembered people as far as the ten places allow.
            ro.append(V);
            ro.appendIds(1, V->related_count, V->related_ids);
            ro.next();
            V->emitted = 1;
        }
    }
    // People keeping the vehicles they were in.
    MOT_FOR_EACH_MERGE(rh, P) {
        // What remains are people who took part in no group above but remember vehicles from
        // before. Each gets a group made of those vehicle ids and the person.
        if (P->kind != 1 || P->merge_id <= 0 || P->emitted || P->related_count == 0) continue;
        if (!ro.cur()) break;
        ro.appendIds(2, P->related_count, P->related_ids);
        ro.append(P);
        ro.next();
        P->emitted = 1;
    }
    return 0;
}

}  // namespace zvmot
