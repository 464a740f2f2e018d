// Motion-region tracks: this frame's motion rectangles follow tracks of their own through six
// states; the trajectory of a confirmed track decides whether it is something moving across the
// scene (a moving-anything object) or jitter.
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

// Maps a pixel value to 1024ths of the picture side, so the limits further down hold at any
// resolution: 480 in a 1920-wide picture gives 480 / 1920 * 1024 = 256. A side of zero or less
// gives 0 instead of a division by zero.
int16_t norm1024(float v, int32_t size) {
    return size > 0 ? static_cast<int16_t>(v / size * 1024.0f) : 0;
}

track_trajectory_info makeEntry(const md_track_result& t, int32_t W, int32_t H) {
    track_trajectory_info e{};
    e.track_state = t.track_state;
    e.cx = static_cast<int16_t>((t.box.ulx + t.box.lrx) / 2);
    e.cy = static_cast<int16_t>((t.box.uly + t.box.lry) / 2);
    e.width = rectWidth(t.box) > 0 ? rectWidth(t.box) : 0;
    e.height = rectHeight(t.box) > 0 ? rectHeight(t.box) : 0;
    e.box = t.box;
    e.ncx = norm1024((t.box.ulx + t.box.lrx) * 0.5f, W);
    e.ncy = norm1024((t.box.uly + t.box.lry) * 0.5f, H);
    const int16_t nw = norm1024(static_cast<float>(e.width), W);
    const int16_t nh = norm1024(static_cast<float>(e.height), H);
    e.nwidth = nw < 0 ? 0 : nw;
    e.nheight = nh < 0 ? 0 : nh;
    e.nbox = {norm1024(t.box.ulx, W), norm1024(t.box.uly, H), norm1024(t.box.lrx, W),
              norm1024(t.box.lry, H)};
    return e;
}

int32_t iou(const od_rect_t& a, const od_rect_t& b) {
    return static_cast<int32_t>(od_mov_rect_overlap_1024(a, b, 2));
}

// One association pass: each track of the set that owns nothing picks its best rectangle.
template <typename Eligible, typename AreaOk>
void matchPass(inner_fusion_md_track_handle* ml, const od_rect_t* rects, int32_t n, bool free_only,
               bool may_move, Eligible eligible, AreaOk area_ok) {
    // Tracks choose in list order, and taken and owner change as they go. A track that loses its
    // rectangle to a later one is not tried again in this pass; it can choose once more in a later
    // pass that admits tracks owning nothing.
    for (int32_t t = 0; t < ml->count; ++t) {
        md_track_result& tr = ml->tracks[t];
        if (!eligible(t, tr)) continue;
        const int32_t at = rectArea(tr.box);
        int32_t best = -1, score = 0;
        for (int32_t r = 0; r < n; ++r) {
            if (free_only && ml->taken[r]) continue;
            if (!area_ok(rectArea(rects[r]), at)) continue;
            const int32_t s = iou(rects[r], tr.box);
            if (best < 0 || s > score) {
                best = r;
                score = s;
            }
        }
        if (best < 0 || score < 150) continue;
        if (!ml->taken[best]) {
            ml->taken[best] = 1;
            ml->owner[best] = t;
        } else if (may_move) {
            const md_track_result& u = ml->tracks[ml->owner[best]];
            if (iou(rects[best], tr.box) > iou(rects[best], u.box)) ml->owner[best] = t;
        }
    }
}

// Ownership is stored per rectangle, so the answer takes a scan. matchPass asks when it reaches
// the track, so claims made earlier in the same pass already count.
bool ownsSomething(const inner_fusion_md_track_handle* ml, int32_t t, int32_t n) {
    for (int32_t r = 0; r < n; ++r)
        if (ml->taken[r] && ml->owner[r] == t) return true;
    return false;
}

}  // namespace

int32_t fusion_md_track_weight(const md_track_result& t) {
    if (t.score_total < 100) return od_mov_linear_ramp(80, 20, 90, 15, t.score_total);
    if (t.line_jump != 0 || t.sector_angle > 29) return 10;
    if (t.age >= 21 && t.age <= 40 && t.sector_angle < 15) return 5;
    if (t.age <= 40) return 10;
    return 3;
}

// Asks erratic tracks for a longer life before they may count as moving. With no line jump and
// both break ratios at 10 or less, any age passes; a jump needs an age of at least 24. The break
// test can only withdraw what the jump test allowed.
bool fusion_md_track_time_flag(const md_track_result& t) {
    bool time_ok = true;
    if (t.line_jump != 0) {
        time_ok = t.age > 23;
        if (t.overlap_change > 200) {
            const int32_t need = od_mov_linear_ramp(10, 16, 25, 32, t.overlap_change);
            time_ok = time_ok && t.age >= (need < 48 ? need : 48);
        }
    }
    if (t.break_across_ratio > 10 || t.break_angle_ratio > 10) {
        const int32_t a = od_mov_linear_ramp(10, 16, 20, 32, t.break_across_ratio);
        const int32_t b = od_mov_linear_ramp(10, 16, 20, 24, t.break_angle_ratio);
        const int32_t m = a > b ? a : b;
        if (t.age < (m < 80 ? m : 80)) time_ok = false;
    }
    return time_ok;
}

int fusion_md_track_match(od_mov_fusion_process_handle* p) {
    inner_fusion_md_track_handle* ml = p->pInner_fusion_md_track_handle;
    const od_rect_t* rects = p->pMDResult;
    const int32_t n = p->now_md_num;
    for (int32_t r = 0; r < n; ++r) {
        ml->taken[r] = 0;
        ml->owner[r] = -1;
    }
    // Bounds the change of area from both sides: for a track area of 1000, rectangles of 251 to
    // 3999 pass. For a track area of 0 the two conditions contradict each other, so nothing
    // matches.
    auto ratio4 = [](int32_t ar, int32_t at) { return ar < 4 * at && 4 * ar > at; };
    auto ratio2 = [](int32_t ar, int32_t at) { return ar < 2 * at && 2 * ar > at; };
    auto confirmed = [](int32_t, const md_track_result& t) { return t.track_state >= 2; };
    auto idle = [&](int32_t state_lo, int32_t state_hi) {
        return [=](int32_t t, const md_track_result& tr) {
            return tr.track_state >= state_lo && tr.track_state <= state_hi &&
                   !ownsSomething(ml, t, n);
        };
    };
    // The order of the passes sets the priority. Tracks in state 2 or above choose first and may
    // take a rectangle from each other; those left without one retry with the tighter area limit,
    // then among free rectangles. States 0 and 1 come last and cannot take what an established
    // track has claimed.
    matchPass(ml, rects, n, false, true, confirmed, ratio4);
    matchPass(ml, rects, n, false, true, idle(2, 5), ratio2);
    matchPass(ml, rects, n, true, false, idle(2, 5), ratio4);
    matchPass(ml, rects, n, true, false, idle(4, 4), ratio4);
    matchPass(ml, rects, n, true, false, idle(0, 1), ratio4);
    for (int32_t r = 0; r < n; ++r) {
        if (!ml->taken[r]) continue;
        md_track_result& t = ml->tracks[ml->owner[r]];
        t.matched = 1;
        t.lost_count = 0;
        t.box = rects[r];
    }
    for (int32_t r = 0; r < n; ++r) {
        if (ml->taken[r]) continue;
        if (ml->count >= ml->capacity) {
            OD_LOGI("new add obj is bigger than %d in %s:%d \n", ml->capacity, __FILE__, __LINE__);
            break;
        }
        md_track_result& t = ml->tracks[ml->count++];
        std::memset(&t, 0, sizeof t);
        t.id = ml->next_id++;
        t.matched = 1;
        t.box = rects[r];
    }
    return 0;
}

void fusion_md_track_process(od_mov_fusion_process_handle* p, od_mov_fusion_control_param* c) {
    inner_fusion_md_track_handle* ml = p->pInner_fusion_md_track_handle;
    const int32_t W = c->src_width, H = c->src_height;
    for (int32_t i = 0; i < ml->count; ++i) {
        ml->tracks[i].matched = 0;
        ml->tracks[i].moving = 0;
        ml->tracks[i].prev_box = ml->tracks[i].box;
    }
    fusion_md_track_match(p);
    int32_t kept = 0;
    for (int32_t i = 0; i < ml->count; ++i) {
        // State 5 is set further down, so an ended track stays in the list until this compaction
        // in the next call. It has to run after the match, because owner holds list positions that
        // shifting would make stale.
        if (ml->tracks[i].track_state == 5) continue;
        if (kept != i) ml->tracks[kept] = ml->tracks[i];
        ++kept;
    }
    if (kept > ml->capacity) {
        OD_LOGW("count is bigger than %d in %s:%d \n", ml->capacity, __FILE__, __LINE__);
        kept = ml->capacity;
    }
    ml->count = kept;
    const inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    for (int32_t i = 0; i < ml->count; ++i) {
        md_track_result& t = ml->tracks[i];
        if (!t.matched) t.lost_count += 1;
        t.age += 1;
        if (t.matched) {
            t.hits += 1;
            // hits is a running total that a miss does not reset: hits 1 and 2 give state 1, the
            // third gives 2 and later ones 3. A track that returns from state 4 with its fourth
            // hit goes straight to 3.
            t.track_state = t.hits <= 2 ? 1 : (t.hits == 3 ? 2 : 3);
        } else {
            t.misses += 1;
            // A track in state 0 or 1 gets little patience: seen once at age 1, it drops to state
            // 0 after a miss at age 2 and ends in state 5 after another at age 3. From state 2 on,
            // a track survives four misses in a row and ends at the fifth.
            if (t.track_state <= 1)
                t.track_state = t.age < 3 ? 0 : 5;
            else
                t.track_state = t.lost_count < 5 ? 4 : 5;
        }
        auto clamp = [](int32_t v, int32_t lo, int32_t hi) {
            return v < lo ? lo : (v > hi ? hi : v);
        };
        t.box.ulx = static_cast<int16_t>(clamp(t.box.ulx, 0, W - 1));
        t.box.uly = static_cast<int16_t>(clamp(t.box.uly, 0, H - 1));
        t.box.lrx = static_cast<int16_t>(clamp(t.box.lrx, t.box.ulx, W - 1));
        t.box.lry = static_cast<int16_t>(clamp(t.box.lry, t.box.uly, H - 1));
        const track_trajectory_info e = makeEntry(t, W, H);
        // An entry is added in each frame, seen or not, so trajectory_count equals the age until
        // the buffer is full. Shifting keeps the oldest entry at index 0 and the newest at the
        // end, where the distance measure reads it.
        if (t.trajectory_count >= kTrajectory) {
            std::memmove(&t.trajectory[0], &t.trajectory[1],
                         sizeof(track_trajectory_info) * (kTrajectory - 1));
            t.trajectory[kTrajectory - 1] = e;
        } else {
            t.trajectory[t.trajectory_count++] = e;
        }
        // True once in a track's life, when its only entry is the one just written. The start is
        // kept apart because a full trajectory shifts its oldest entries out, while distance and
        // overlap are measured from the very beginning.
        if (t.hits == 1 && t.matched) {
            const track_trajectory_info& f = t.trajectory[0];
            t.first.box = f.box;
            t.first.nbox = f.nbox;
            t.first.ncx = f.ncx;
            t.first.ncy = f.ncy;
            t.first.nwidth = f.nwidth;
            t.first.nheight = f.nheight;
        }
        t.evaluated = t.track_state == 2 || t.track_state == 3;
        if (!t.evaluated) continue;
        const int32_t n = t.age < 1 ? 1 : (t.age > kTrajectory ? kTrajectory : t.age);
        const track_trajectory_info* list = t.trajectory;
        const int32_t cnt = t.trajectory_count;
        od_mov_is_track_increase_extern(list, cnt, kTrajectory, &t.inc_num, &t.dec_num, &t.equ_num);
        t.inc_ratio = t.inc_num * 100 / n;
        t.equ_ratio = t.equ_num * 100 / n;
        const int16_t first_c[2] = {t.first.ncx, t.first.ncy};
        t.sector_angle = od_mov_cal_track_sector_angle(list, cnt, kTrajectory, first_c);
        t.break_across = od_mov_cal_track_break_across(list, cnt);
        t.break_angle = od_mov_cal_track_break_angle(list, cnt);
        t.break_across_ratio = t.break_across * 100 / n;
        t.break_angle_ratio = t.break_angle * 100 / n;
        t.line_jump = od_mov_is_track_line_jump(list, cnt);
        t.size_change = od_mov_is_track_rect_size_change(list, cnt);
        t.overlap_change = od_mov_cal_track_rect_overlap_change(list, cnt);
        const track_trajectory_info& last = list[cnt - 1];
        t.dist_x = static_cast<int16_t>(std::abs(last.ncx - t.first.ncx));
        t.dist_y = static_cast<int16_t>(std::abs(last.ncy - t.first.ncy));
        t.ffrf_overlap = static_cast<int32_t>(od_mov_rect_overlap_1024(last.nbox, t.first.nbox, 1));
        t.score_angle = 130 - t.sector_angle;
        t.score_inc = t.inc_ratio + 10;
        t.score_break_across = 110 - t.break_across_ratio;
        t.score_break_angle = 110 - t.break_angle_ratio;
        // The growth ratio counts twice among the five shares. Sector angle 5, growth 90 percent
        // and no breaks give (125 + 110 + 110 + 2 * 100) / 5 = 109, which clears the limit of 100
        // in fusion_md_track_weight.
        t.score_total =
            (t.score_angle + t.score_break_across + t.score_break_angle + 2 * t.score_inc) / 5;
    }
    for (int32_t k = 0; k < ml->count; ++k) {
        md_track_result& t = ml->tracks[k];
        if (!t.evaluated) continue;
        const int32_t w = fusion_md_track_weight(t);
        const float thresh = w * 51.0f / 10.0f;
        const bool base_dist = std::abs(t.dist_x) > thresh || std::abs(t.dist_y) > thresh;
        const bool time_ok = fusion_md_track_time_flag(t);
        const bool not_overlap = t.ffrf_overlap < 1;
        OD_LOGD(
            "i: %d, id: %d, dist_x: %d, dist_weight_x :%d, thresh_x:%d,dist_y: %d, dist_weight_y: "
            "%d, thresh_y: %d, or_count: %d \n",
            k, t.id, t.dist_x, w, w * 51 / 10, t.dist_y, w, w * 51 / 10, 0);
        OD_LOGD(
            "i: %d, id: %d, is_base_dist_flag: %d, is_time_flag: %d, is_not_overlap_ffrf: %d, "
            "track_state: %d \n",
            k, t.id, base_dist, time_ok, not_overlap, t.track_state);
        if (!(base_dist && time_ok && not_overlap && t.track_state >= 2)) continue;
        // Provisional: the loop below withdraws it when a detection track that was matched, and
        // has not been kept alive by search for too long, already covers the same place. Otherwise
        // one object would appear twice.
        t.moving = 1;
        for (int32_t j = 0; j < tl->count; ++j) {
            const od_mov_fusion_track& f = tl->tracks[j];
            if (!f.matched || !(static_cast<float>(f.search_keep_count) < c->max_search_keep_num))
                continue;
            if (od_mov_rect_overlap_1024(f.box, t.box, 2) > 50 ||
                od_mov_rect_overlap_1024(f.box, t.box, 3) > 80 ||
                od_mov_rect_overlap_1024(t.box, f.box, 3) > 80) {
                t.moving = 0;
                break;
            }
        }
    }
}

}  // namespace kvmotion
