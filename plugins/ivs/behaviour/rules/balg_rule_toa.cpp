/*
 * Finds places where something was left or taken, by following foreground boxes that stop moving
 * and comparing the picture with a stored background in a small working plane. Each frame,
 * ZVIVS_TOA_Process scales the input, matches moving boxes to tracks, drops tracks that a
 * detection covers and shrinks the luminance. For each rule, resting tracks then become
 * candidates, candidates that stay quiet and differ from the background become alarms, and alarms
 * are watched and reported. All state lives in one handle inside the caller's heap, so
 * ZVIVS_TOA_Create must succeed first and the heap must stay in place. The stages read what
 * earlier ones wrote, so their order matters.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"

namespace {

#define TOA_MODULE "iaa_alert_object"
constexpr int32_t W = BALG_TOA_WORK_W, H = BALG_TOA_WORK_H, PLANE = W * H;
constexpr int32_t kList = 40, kMaxMov = 100, kMaxDet = 100, kMaxTracks = 200, kTraj = 10,
                  kStatic = 260;
constexpr int32_t kSubFuncMov = 1;

// In working-plane pixels. The pixel sums below count column x1 and row y1 in.
struct Rect {
    int16_t x0, y0, x1, y1;
};

// last is a progress score rather than a plain age: it rises while the candidate is seen again and
// falls on a miss. wen scores frames with little change from the previous one, cha frames that
// differ from the background. A bg_mean of -1 means the background is not yet measured.
struct Cand {
    int32_t last;
    Rect r;
    int32_t valid, miss, wen, cha, bg_mean, bg_dev;
};

struct toa_cand_list {
    int32_t num;
    Cand e[kList];
};

// The states run as follows: 1 is new, -1 reported and watched, 2 changed again, 3 due for a
// repeat, -2 reported for the second time and waiting to expire, -3 to be removed. watch sets 2
// and 3, and reportAll turns them into reports.
struct Alarm {
    Rect r;
    int32_t clear;
    // The normalised difference at the first report, taken before the background is refreshed;
    // watch judges later frames as fractions of it.
    float reference;
    // Scores the frames in which the place still looks as it did when last reported.
    int32_t pre; /* tmp_evu2_pre */
    int32_t state;
    int32_t cha;
    // Used twice: in state -1 it counts frames that speak against a change, in state -2 the frames
    // until the alarm expires.
    int32_t settle;
    int32_t bg_mean, bg_dev;
    int32_t wending;
    int32_t leave_alarm_flag;
};

struct toa_alarm_list {
    int32_t num;
    Alarm e[kList];
};

// traj holds the latest centres, oldest first. hits counts the matched frames including the first,
// miss the frames since the last match.
struct Track {
    int32_t miss, hits;
    int32_t x, y, w, h;
    zvivs_point_t traj[kTraj];
    int32_t traj_len;
};

}  // namespace

struct balg_toa_handle {
    uint8_t cur[BALG_TOA_MAX_ROI][PLANE];
    uint8_t prev[BALG_TOA_MAX_ROI][PLANE];
    // Taken from the first processed frame, and afterwards overwritten only inside the box of a
    // reported alarm.
    uint8_t bg[BALG_TOA_MAX_ROI][PLANE];
    Rect static_boxes[kStatic];
    int32_t static_num;
    int32_t first_frame;
    int32_t handle_fps;
    int32_t frame_w, frame_h;
    zvivs_polyline_t poly[BALG_TOA_MAX_ROI]; /* working space */
    int32_t rule_rect_num;
    int32_t rule_type[BALG_TOA_MAX_ROI];
    // Counted in frames at handle_fps; init_param rescales these and the repeat counts when the
    // input rate changes.
    int32_t alarmframe[BALG_TOA_MAX_ROI];
    int32_t repeatalarmframe[BALG_TOA_MAX_ROI];
    int32_t prealarm[BALG_TOA_MAX_ROI];
    // Shared by the rules, so their reports draw from one run of ids.
    int32_t next_id;
    toa_alarm_list alarm[BALG_TOA_MAX_ROI];
    toa_alarm_list new_alarm[BALG_TOA_MAX_ROI];
    toa_cand_list cand[BALG_TOA_MAX_ROI];
    toa_cand_list new_cand[BALG_TOA_MAX_ROI];
    Rect dets[kMaxDet];
    int32_t det_num;
    int32_t mov[kMaxMov][4]; /* x, y, width, height */
    int32_t mov_num;
    Track tracks[kMaxTracks];
    int32_t track_num;
    int32_t box_best[kMaxMov];
    int32_t box_score[kMaxMov];
    uint8_t track_matched[kMaxTracks];
    uint8_t box_used[kMaxMov];
    int32_t sub_func;
};

// The 64 spare bytes cover the up to 31 that ZVIVS_TOA_Create skips to align the handle.
static_assert(sizeof(balg_toa_handle) + 64 <= BALG_TOA_MEM_SIZE,
              "the sub-algorithm fits its memory");

namespace {

float iou(const Rect& a, const Rect& b, int32_t mode = 1) {
    const zvivs_rect_t ra{{a.x0, a.y0}, {a.x1, a.y1}}, rb{{b.x0, b.y0}, {b.x1, b.y1}};
    return math_rect_overlap(&ra, &rb, mode);
}

Rect unite(const Rect& a, const Rect& b) {
    return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                std::max(a.y1, b.y1)};
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Mean and deviation over columns a..b and rows c..d (inclusive) of a plane.
void regionStats(const uint8_t* p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t* mean,
                 int32_t* dev) {
    a = clampi(a, 0, W - 1);
    b = clampi(b, 0, W - 1);
    c = clampi(c, 0, H - 1);
    d = clampi(d, 0, H - 1);
    // An empty row range gives a deviation of 1 rather than 0, so it can still be divided by. A
    // reversed column range is read as the single column a.
    if (d < c) {
        *mean = 0;
        *dev = 1;
        return;
    }
    const uint32_t n = static_cast<uint32_t>((std::max(b - a, 0) + 1) * (std::max(d - c, 0) + 1));
    uint64_t sum = 0;
    for (int32_t y = c; y <= d; ++y)
        for (int32_t x = a; x <= std::max(a, b); ++x) sum += p[y * W + x];
    const uint32_t m = static_cast<uint32_t>(sum / n);
    // The 1 added to the mean square before the root keeps the deviation at 1 or more: a flat
    // region gives 1, a mean square of 8 gives 3.
    uint64_t var = 0;
    for (int32_t y = c; y <= d; ++y)
        for (int32_t x = a; x <= std::max(a, b); ++x) {
            const int64_t e = static_cast<int64_t>(p[y * W + x]) - m;
            var += static_cast<uint64_t>(e * e);
        }
    *mean = static_cast<int32_t>(m);
    *dev = static_cast<int32_t>(std::sqrt(static_cast<double>(var / n + 1)));
}

// The normalised difference of a box between the current and the background plane.
float normDiff(const uint8_t* cur, const uint8_t* bg, const Rect& r, int32_t cm, int32_t cd,
               int32_t bm, int32_t bd) {
    const int32_t x0 = clampi(r.x0, 0, W - 1), x1 = clampi(r.x1, 0, W - 1);
    const int32_t y0 = clampi(r.y0, 0, H - 1), y1 = clampi(r.y1, 0, H - 1);
    double sum = 0;
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            // Each plane is measured against its own mean and deviation, so a light change over
            // the whole box largely cancels out. A current pixel of 120 (mean 100, deviation 10)
            // gives 2, a background pixel of 90 (mean 80, deviation 10) gives 1, and the pair adds
            // 1 to the sum.
            const double a = (cur[y * W + x] - cm) / static_cast<double>(cd ? cd : 1);
            const double b = (bg[y * W + x] - bm) / static_cast<double>(bd ? bd : 1);
            sum += std::fabs(a - b);
            ++n;
        }
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

// The count holds the pixels really summed, after clamping to the plane, and is 0 for a reversed
// box, so a caller must test it before dividing.
int64_t absDiffSum(const uint8_t* a, const uint8_t* b, const Rect& r, int32_t* count) {
    const int32_t x0 = clampi(r.x0, 0, W - 1), x1 = clampi(r.x1, 0, W - 1);
    const int32_t y0 = clampi(r.y0, 0, H - 1), y1 = clampi(r.y1, 0, H - 1);
    int64_t s = 0;
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            s += std::abs(static_cast<int32_t>(a[y * W + x]) - b[y * W + x]);
            ++n;
        }
    *count = n;
    return s;
}

bool insidePolygon(const zvivs_polyline_t& poly, int32_t px, int32_t py) {
    const int32_t n =
        static_cast<int32_t>(std::min<uint32_t>(poly.point_num, ZVIVS_POLYLINE_MAX_POINTS));
    bool in = false;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const zvivs_point_t a = poly.points[i], b = poly.points[j];
        if (a.y == b.y) continue;
        // The lower end of an edge belongs to it and the upper one does not, so a row through a
        // shared corner is not counted twice.
        const bool within = (py >= a.y && py < b.y) || (py >= b.y && py < a.y);
        if (!within) continue;
        const double xc = a.x + static_cast<double>(py - a.y) * (b.x - a.x) / (b.y - a.y);
        // Crossings to the right of the point are counted; an odd number means inside. A polygon
        // without points never gets here and answers false.
        if (px < xc) in = !in;
    }
    return in;
}

// Kept tracks move down in place and keep their order. Their indices change, so box_best and
// track_matched are stale afterwards, until the next frame's matching fills them again.
void removeTracksIf(balg_toa_handle* h, bool (*pred)(const Track&, const balg_toa_handle*)) {
    int32_t kept = 0;
    for (int32_t i = 0; i < h->track_num; ++i)
        if (!pred(h->tracks[i], h)) h->tracks[kept++] = h->tracks[i];
    h->track_num = kept;
}

// Intersection over union in 1024ths; a is x, y, width, height. Two 20 by 20 boxes shifted by 5
// share 300 of 500 and score 614; shifted by 10 they share 200 of 600 and score 341.
int32_t boxScore(const int32_t a[4], const Track& t) {
    const int32_t ix = std::min(a[0] + a[2], t.x + t.w) - std::max(a[0], t.x);
    const int32_t iy = std::min(a[1] + a[3], t.y + t.h) - std::max(a[1], t.y);
    const int64_t inter = (ix > 0 && iy > 0) ? static_cast<int64_t>(ix) * iy : 0;
    const int64_t uni = static_cast<int64_t>(a[2]) * a[3] + static_cast<int64_t>(t.w) * t.h - inter;
    return uni > 0 ? static_cast<int32_t>(inter * 1024 / uni) : 0;
}

void pushTraj(Track& t) {
    const zvivs_point_t c{static_cast<int16_t>(t.x + t.w / 2), static_cast<int16_t>(t.y + t.h / 2)};
    // A full trajectory drops its oldest centre, so the first entry is at most ten matches old.
    if (t.traj_len == kTraj) {
        std::memmove(t.traj, t.traj + 1, sizeof(zvivs_point_t) * (kTraj - 1));
        t.traj_len -= 1;
    }
    t.traj[t.traj_len++] = c;
}

// Matching needs both sides: each box picks its best track, then each track picks the best of the
// boxes that chose it. A box that loses does not try its second choice but starts a track of its
// own.
void ZV_ATProcess_toa(balg_toa_handle* h) {
    for (int32_t b = 0; b < h->mov_num; ++b) {
        h->box_best[b] = -1;
        h->box_score[b] = 0;
        h->box_used[b] = 0;
        for (int32_t t = 0; t < h->track_num; ++t) {
            const int32_t s = boxScore(h->mov[b], h->tracks[t]);
            // The first track is taken even at score 0, and on a tie the earlier one stays; the
            // limit below sorts out weak pairs.
            if (h->box_best[b] < 0 || s > h->box_score[b]) {
                h->box_best[b] = t;
                h->box_score[b] = s;
            }
        }
    }
    for (int32_t t = 0; t < h->track_num; ++t) {
        h->track_matched[t] = 0;
        int32_t best = -1;
        for (int32_t b = 0; b < h->mov_num; ++b)
            if (h->box_best[b] == t && (best < 0 || h->box_score[b] > h->box_score[best])) best = b;
        // About 0.39 of overlap. Of the shifted boxes above, the one scoring 614 continues its
        // track and the one scoring 341 does not.
        if (best >= 0 && h->box_score[best] > 400) {
            Track& tr = h->tracks[t];
            tr.miss = 0;
            tr.x = h->mov[best][0];
            tr.y = h->mov[best][1];
            tr.w = h->mov[best][2];
            tr.h = h->mov[best][3];
            tr.hits += 1;
            pushTraj(tr);
            h->track_matched[t] = 1;
            h->box_used[best] = 1;
        }
    }
    // Once the track store is full, the remaining unmatched boxes are dropped for this frame.
    for (int32_t b = 0; b < h->mov_num && h->track_num < kMaxTracks; ++b) {
        if (h->box_used[b]) continue;
        Track& tr = h->tracks[h->track_num];
        std::memset(&tr, 0, sizeof tr);
        tr.x = h->mov[b][0];
        tr.y = h->mov[b][1];
        tr.w = h->mov[b][2];
        tr.h = h->mov[b][3];
        tr.hits = 1;
        pushTraj(tr);
        // Marks the new track as seen, or the loop below would count a miss in its first frame.
        h->track_matched[h->track_num] = 1;
        h->track_num += 1;
    }
    for (int32_t t = 0; t < h->track_num; ++t)
        if (!h->track_matched[t]) h->tracks[t].miss += 1;
}

bool coveredByDetection(const Track& t, const balg_toa_handle* h) {
    for (int32_t d = 0; d < h->det_num; ++d) {
        const Rect& r = h->dets[d];
        const int32_t ix = std::min<int32_t>(r.x1, t.x + t.w) - std::max<int32_t>(r.x0, t.x);
        const int32_t iy = std::min<int32_t>(r.y1, t.y + t.h) - std::max<int32_t>(r.y0, t.y);
        const int64_t inter = (ix > 0 && iy > 0) ? static_cast<int64_t>(ix) * iy : 0;
        const int64_t da = static_cast<int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
        const int64_t ta = static_cast<int64_t>(t.w) * t.h;
        // Either share is enough, about 0.29 of the detection or of the track. A 10 by 10 track
        // inside a 100 by 100 detection covers only 1 percent of it but lies wholly within it, so
        // it counts as covered.
        if ((da > 0 && inter * 1024 / da >= 300) || (ta > 0 && inter * 1024 / ta >= 300))
            return true;
    }
    return false;
}

bool missedTooOften(const Track& t, const balg_toa_handle*) {
    return t.miss > 2;
}

void staticBoxes(balg_toa_handle* h, int32_t r) {
    // Runs for each rule on the shared tracks. The misses do not change between rules, so only the
    // first run of a frame removes anything. A track survives two missed frames and goes at the
    // third.
    removeTracksIf(h, missedTooOften);
    h->static_num = 0;
    for (int32_t i = 0; i < h->track_num && h->static_num < kList; ++i) {
        const Track& t = h->tracks[i];
        // At least eleven matched frames are needed, by which time the ten trajectory entries are
        // full.
        if (t.hits <= 10 || t.traj_len < 1) continue;
        const zvivs_point_t a = t.traj[0], b = t.traj[t.traj_len - 1];
        const int32_t disp = std::abs(b.x - a.x) + std::abs(b.y - a.y);
        // Oldest to newest centre, as the sum of both axes, must stay under half of each side: a
        // track 20 wide and 30 high may drift by 9. A track narrower than 2 never passes, as its
        // half is 0.
        if (!(disp < t.w / 2 && disp < t.h / 2)) continue;
        if (!insidePolygon(h->poly[r], b.x, b.y)) continue;
        h->static_boxes[h->static_num++] =
            Rect{static_cast<int16_t>(t.x), static_cast<int16_t>(t.y),
                 static_cast<int16_t>(t.x + t.w), static_cast<int16_t>(t.y + t.h)};
    }
}

bool detectionOver(const balg_toa_handle* h, const Rect& r) {
    for (int32_t d = 0; d < h->det_num; ++d)
        if (iou(r, h->dets[d]) > 0.01f) return true;
    return false;
}

// Builds this frame's list from the resting boxes, then carries the scores of the previous list
// over to it by overlap. new_cand is the scratch side, and the result replaces cand at the end.
void candidates(balg_toa_handle* h, int32_t r) {
    toa_cand_list& N = h->new_cand[r];
    N.num = 0;
    for (int32_t i = 0; i < h->static_num && N.num < kList; ++i) {
        if (detectionOver(h, h->static_boxes[i])) continue;
        Cand& c = N.e[N.num++];
        // Starts with a score of 1 and an unmeasured background.
        c = Cand{1, h->static_boxes[i], 1, 0, 0, 0, -1, 0};
    }
    for (int32_t i = 0; i < N.num; ++i) {
        if (!N.e[i].valid) continue;
        for (int32_t j = i + 1; j < N.num; ++j) {
            if (!N.e[j].valid || iou(N.e[i].r, N.e[j].r) <= 0.6f) continue;
            // The union goes into the later box, which the outer loop reaches next, so a chain of
            // overlapping boxes grows into one.
            N.e[j].r = unite(N.e[i].r, N.e[j].r);
            N.e[i].valid = 0;
            break;
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < N.num; ++i)
        if (N.e[i].valid) N.e[kept++] = N.e[i];
    N.num = kept;
    toa_cand_list& C = h->cand[r];
    // Old candidates are matched against this frame's boxes only, not against the missed ones
    // appended below.
    const int32_t fresh = N.num;
    for (int32_t i = 0; i < C.num; ++i) {
        const Cand& c = C.e[i];
        if (c.last == 0) continue;
        int32_t m = -1;
        for (int32_t j = 0; j < fresh && m < 0; ++j)
            if (iou(c.r, N.e[j].r) > 0.6f) m = j;
        if (m >= 0) {
            Cand& n = N.e[m];
            // The old rectangle and its background figures are kept, so the scores go on measuring
            // the same place even when the track's box wobbles.
            n.r = c.r;
            n.bg_mean = c.bg_mean;
            n.bg_dev = c.bg_dev;
            n.valid = 1;
            // Up to 20 the score rises by itself. From 21 on each frame takes 1 away, and only the
            // 2 that promote adds carry it further, so a candidate that no longer differs from the
            // background stops advancing.
            if (c.last < 21) {
                n.last = c.last + 1;
                n.wen = c.wen;
                n.cha = c.cha;
            } else {
                n.last = c.last - 1;
                n.wen = c.wen - 1;
                n.cha = c.cha - 1;
            }
            n.miss = 0;
        } else if (c.miss + 1 < 4 && N.num < kList) {
            // A candidate without a box lives on for up to three misses in a row, losing a point
            // from each score. promote clears the misses of one that is far enough along.
            Cand k = c;
            k.miss += 1;
            k.last -= 1;
            k.wen -= 1;
            k.cha -= 1;
            N.e[N.num++] = k;
        }
    }
    C = N;
}

void evaluate(balg_toa_handle* h, int32_t r) {
    const uint8_t* cur = h->cur[r];
    const uint8_t* prev = h->prev[r];
    const uint8_t* bg = h->bg[r];
    toa_cand_list& C = h->cand[r];
    for (int32_t i = 0; i < C.num; ++i) {
        Cand& c = C.e[i];
        // Skips a candidate in its first frame, and one that promote has set far below zero.
        if (c.last < 2) continue;
        int32_t cm, cd;
        regionStats(cur, c.r.x0, c.r.x1 + 1, c.r.y0, c.r.y1 + 1, &cm, &cd);
        // Measured once; candidates hands the figures on from frame to frame.
        if (c.bg_mean == -1)
            regionStats(bg, c.r.x0, c.r.x1 + 1, c.r.y0, c.r.y1 + 1, &c.bg_mean, &c.bg_dev);
        int32_t n = 0;
        const int64_t d = absDiffSum(cur, prev, c.r, &n);
        const int64_t D = n > 0 ? d / n : 0;
        const float ND = normDiff(cur, bg, c.r, cm, cd, c.bg_mean, c.bg_dev);
        // An average change of up to 7 grey levels per pixel counts as quiet. An unquiet frame
        // costs two points, so short disturbances weigh more than single quiet frames.
        if (D <= 7)
            c.wen += 1;
        else if (c.wen != 0)
            c.wen -= 2;
        // The first limit is about four grey levels in units of the deviation: 0.4 for a deviation
        // of 10. In a busy region with a deviation of 40 it would be only 0.1, so the fixed 0.15
        // takes over.
        if (ND > 4.0f / static_cast<float>(cd) && ND > 0.15f) {
            c.cha += 1;
            if (!c.valid) c.last += 2;
        } else {
            c.cha = c.cha >= 1 ? c.cha - 2 : 0;
        }
        BALG_RULE_LOGD(TOA_MODULE, "[%d][%d,%d],last: %d, cha: %d, wen: %d\n", r, c.r.x0, c.r.y0,
                       c.last, c.cha, c.wen);
    }
}

// Turns candidates that have held long enough into new alarms, and speeds up those past the first
// threshold T. With an alarm count of 100, T is 20: from a last of 21 and a cha of 15 the
// candidate is helped along, and at a last of 101 with wen and cha both at 91 or more it becomes
// an alarm.
void promote(balg_toa_handle* h, int32_t r) {
    toa_alarm_list& NA = h->new_alarm[r];
    NA.num = 0;
    const int32_t af = h->alarmframe[r];
    const int32_t T = h->prealarm[r] > 0 ? 20 : af - 20;
    toa_cand_list& C = h->cand[r];
    for (int32_t i = 0; i < C.num; ++i) {
        Cand& c = C.e[i];
        if (!(c.last > T && c.cha >= T - 5)) continue;
        if (c.last > af && std::min(c.wen, c.cha) >= af - 9) {
            if (NA.num < kList) {
                Alarm& a = NA.e[NA.num++];
                std::memset(&a, 0, sizeof a);
                a.r = c.r;
                a.clear = 1;
                a.state = 1;
                a.bg_mean = -1;
            }
            // Keeps the same resting box from alarming again at once: the score climbs by one per
            // matched frame, and at 0 candidates drops it, so the box can start afresh.
            c.last = -2000;
        } else {
            // Outweighs the point that candidates takes away, for a net gain of one per frame.
            c.last += 2;
            c.miss = 0;
            c.wen += 1;
            c.cha += 1;
        }
    }
    for (int32_t i = 0; i < NA.num; ++i) {
        for (int32_t j = i + 1; j < NA.num; ++j) {
            if (iou(NA.e[i].r, NA.e[j].r) <= 0.1f) continue;
            // The union replaces the later alarm's box and the earlier one is removed. Stepping i
            // back makes the loop look at the entry that moved into its place.
            NA.e[j].r = unite(NA.e[i].r, NA.e[j].r);
            std::memmove(&NA.e[i], &NA.e[i + 1],
                         sizeof(Alarm) * static_cast<size_t>(NA.num - i - 1));
            NA.num -= 1;
            --i;
            break;
        }
    }
}

void watch(balg_toa_handle* h, int32_t r) {
    const uint8_t* cur = h->cur[r];
    const uint8_t* prev = h->prev[r];
    const uint8_t* bg = h->bg[r];
    const int32_t af = h->alarmframe[r], rf = h->repeatalarmframe[r];
    toa_alarm_list& A = h->alarm[r];
    for (int32_t i = 0; i < A.num; ++i) {
        Alarm& a = A.e[i];
        // While a detection covers the place its pixels say nothing about it, so the scores are
        // left as they are until it is free.
        if (detectionOver(h, a.r)) {
            a.clear = 0;
            continue;
        }
        a.clear = 1;
        // Only alarms that were reported once and wait for a further change are watched.
        if (a.state != -1) continue;
        int32_t cm, cd;
        regionStats(cur, a.r.x0, a.r.x1, a.r.y0, a.r.y1, &cm, &cd);
        // refresh sets -1, so the figures are taken again from the background it has just written.
        if (a.bg_mean == -1) regionStats(bg, a.r.x0, a.r.x1, a.r.y0, a.r.y1, &a.bg_mean, &a.bg_dev);
        const float ND = normDiff(cur, bg, a.r, cm, cd, a.bg_mean, a.bg_dev);
        int32_t n = 0;
        const int64_t s = absDiffSum(cur, prev, a.r, &n);
        const int32_t area = std::max(a.r.x1 - a.r.x0 + 1, 1) * std::max(a.r.y1 - a.r.y0 + 1, 1);
        const double V = static_cast<double>(s) / area;
        // Below a quarter of the reference the place still looks as reported, above half it has
        // changed again, and in between neither score moves. With a reference of 0.8 the limits
        // are 0.2 and 0.4.
        if (ND < 0.25f * a.reference) {
            a.pre += 1;
            // With no change on record the frame ends here, so wending and the state tests below
            // are not reached.
            if (a.cha == 0) continue;
            a.settle += 1;
            a.cha -= 1;
            // The sixth frame that looks unchanged wipes out the change counted so far.
            if (a.settle > 5) a.cha = 0;
        }
        if (ND > 0.5f * a.reference) {
            if (a.pre > 0) a.pre -= 1;
            a.cha += 1;
            a.settle = 0;
        }
        BALG_RULE_LOGD(TOA_MODULE, "total_pre front wending: %d\n", a.wending);
        BALG_RULE_LOGD(TOA_MODULE, "total_pre value %f\n", V);
        // Rises in frames with little change from the previous one and falls in restless ones, so
        // a new state needs a calm picture as well as a lasting change.
        a.wending += V < 5.0 ? 1 : -1;
        BALG_RULE_LOGD(TOA_MODULE, "total_pre after wending: %d\n", a.wending);
        // The change has lasted longer than the alarm count; the scores start over and reportAll
        // gives the second report in the same frame.
        if (a.cha > af && a.wending >= af - 9) {
            a.state = 2;
            a.cha = a.wending = a.pre = 0;
        } else if (rf > 0 && a.leave_alarm_flag == 1 && a.pre > rf && a.wending >= rf - 9) {
            BALG_RULE_LOGD(TOA_MODULE, "This is a flag leave repeat alarm condition\n");
            a.state = 3;
            a.pre = 0;
            a.settle = 0;
        }
        BALG_RULE_LOGD(TOA_MODULE, "alarmframe: %d, repeatalarmframe: %d\n", af, rf);
        BALG_RULE_LOGD(TOA_MODULE, "tmp_evu2_pre: %d, leave_alarm_flag: %d, wending: %d\n", a.pre,
                       a.leave_alarm_flag, a.wending);
        BALG_RULE_LOGD(TOA_MODULE, "-------------------------------------------------------\n");
        BALG_RULE_LOGD(TOA_MODULE, "[%d][%d][%d], cha: %d, wen: %d\n", r, a.r.x0, a.r.y0, a.cha,
                       a.wending);
    }
}

// A new alarm that overlaps a listed one by either measure is dropped, not merged, so a place
// already reported is not reported as new while its alarm stays listed.
void join(balg_toa_handle* h, int32_t r) {
    toa_alarm_list& A = h->alarm[r];
    const toa_alarm_list& NA = h->new_alarm[r];
    for (int32_t i = 0; i < NA.num; ++i) {
        bool overlaps = false;
        for (int32_t k = 0; k < A.num && !overlaps; ++k)
            overlaps = std::max(iou(NA.e[i].r, A.e[k].r, 1), iou(NA.e[i].r, A.e[k].r, 2)) > 0.1f;
        if (!overlaps && A.num < kList) A.e[A.num++] = NA.e[i];
    }
    for (int32_t k = 0; k < A.num; ++k)
        if (A.e[k].state == -2) A.e[k].settle += 1;
}

void report(balg_toa_handle* h, int32_t r, const Alarm& a, int32_t type, toa_output* out) {
    // The caller has already advanced the alarm's state, so an alarm that finds the output full is
    // not offered again in a later frame.
    if (out->num >= out->capacity) {
        BALG_RULE_LOGW(TOA_MODULE, "[%s] toa output of rule %d is full\n", TOA_MODULE, r);
        return;
    }
    zvivs_rect_t& q = out->rects[out->num];
    q.ul.x = static_cast<int16_t>(a.r.x0 * 1024 / W);
    // Rows are scaled by a fixed 8, which equals 1024 / H only for an H of 128, so a change of H
    // has to be made here too.
    q.ul.y = static_cast<int16_t>(a.r.y0 * 8);
    q.lr.x = static_cast<int16_t>(a.r.x1 * 1024 / W);
    q.lr.y = static_cast<int16_t>(a.r.y1 * 8);
    out->types[out->num] = type;
    out->ids[out->num] = h->next_id;
    out->num += 1;
    // After the last id the numbering starts over, so ids are unique only within one round.
    h->next_id = h->next_id + 1 > BALG_TOA_LAST_ID ? BALG_TOA_FIRST_ID : h->next_id + 1;
}

// More edge energy in the current picture than in the background gives the 0x0800 type, otherwise
// 0x1000. The result is 0 where the rule's mask lacks that bit. It must run before refresh, which
// makes both planes equal inside the box.
int32_t edgeType(const balg_toa_handle* h, int32_t r, const Rect& b) {
    const int64_t eb = balg_toa_edge_energy(h->bg[r], b.x0, b.y0, b.x1, b.y1);
    const int64_t ec = balg_toa_edge_energy(h->cur[r], b.x0, b.y0, b.x1, b.y1);
    return eb < ec ? (h->rule_type[r] & 0x0800) : (h->rule_type[r] & 0x1000);
}

// The reported look becomes the background inside the box, so watch measures further change from
// the moment of the report.
void refresh(balg_toa_handle* h, int32_t r, Alarm& a) {
    for (int32_t y = clampi(a.r.y0, 0, H - 1); y <= clampi(a.r.y1, 0, H - 1); ++y)
        for (int32_t x = clampi(a.r.x0, 0, W - 1); x <= clampi(a.r.x1, 0, W - 1); ++x)
            h->bg[r][y * W + x] = h->cur[r][y * W + x];
    a.bg_mean = -1;
}

void reportAll(balg_toa_handle* h, int32_t r, toa_output* out) {
    out->num = 0;
    toa_alarm_list& A = h->alarm[r];
    for (int32_t i = 0; i < A.num; ++i) {
        Alarm& a = A.e[i];
        if (a.state == -2 && a.settle > 100) {
            a.state = -3;
        } else if (a.state == 2 || a.state == 1) {
            if (a.state == 1) {
                int32_t cm, cd, bm, bd;
                regionStats(h->cur[r], a.r.x0, a.r.x1, a.r.y0, a.r.y1, &cm, &cd);
                regionStats(h->bg[r], a.r.x0, a.r.x1, a.r.y0, a.r.y1, &bm, &bd);
                // Taken while the background still shows the place before the change; after
                // refresh the difference would be near zero.
                a.reference = normDiff(h->cur[r], h->bg[r], a.r, cm, cd, bm, bd);
                a.state = -1;
            } else {
                a.state = -2;
                a.settle = 0;
            }
            const int32_t type = edgeType(h, r, a.r);
            // Only an alarm of the 0x0800 type can later give repeats in watch.
            a.leave_alarm_flag = type == 0x0800 ? 1 : 0;
            report(h, r, a, type, out);
            refresh(h, r, a);
        } else if (a.state == 3) {
            a.state = -1;
            report(h, r, a, h->rule_type[r] & 0x0800, out);
            refresh(h, r, a);
            BALG_RULE_LOGD(TOA_MODULE, "This is a flag leave repeat alarm\n");
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < A.num; ++i)
        if (A.e[i].state != -3) A.e[kept++] = A.e[i];
    A.num = kept;
}

// Brings the frame's boxes into the working plane and the rules' frame counts to the frame's rate.
// It must run before the matching, which reads the boxes it writes.
int32_t init_param(balg_toa_handle* h, const toa_input* in) {
    const int32_t Wi = in->image->width, Hi = in->image->height;
    h->frame_w = Wi;
    h->frame_h = Hi;
    const zvivs_alg_fgbg_info_t* fg = in->fg_bg_info;
    int32_t mov = fg->ivs_det_num;
    if (mov > kMaxMov) {
        BALG_RULE_LOGW(TOA_MODULE, "mov_num(%d) is more than 100\n", mov);
        mov = kMaxMov;
    }
    if (fg->det_rects == nullptr || mov < 0) mov = 0;
    h->mov_num = 0;
    BALG_RULE_LOGD(TOA_MODULE, "[TOA]mov num: %d\n", mov);
    for (int32_t i = 0; i < mov && Wi > 0 && Hi > 0; ++i) {
        const zvivs_rect_t& b = fg->det_rects[i];
        int32_t* m = h->mov[h->mov_num++];
        m[0] = static_cast<int32_t>(b.ul.x * static_cast<double>(W) / Wi);
        m[1] = static_cast<int32_t>(b.ul.y * static_cast<double>(H) / Hi);
        // The corners are inclusive, hence the 1 added before scaling. The result is cut to whole
        // pixels, so a very small box may get a width or height of 0.
        m[2] = static_cast<int32_t>((b.lr.x - b.ul.x + 1) * static_cast<double>(W) / Wi);
        m[3] = static_cast<int32_t>((b.lr.y - b.ul.y + 1) * static_cast<double>(H) / Hi);
    }
    for (int32_t r = 0; r < h->rule_rect_num; ++r) {
        BALG_RULE_LOGD(TOA_MODULE, "handle_fps: %d,  alarmframe: %d, input_fps:%d\n", h->handle_fps,
                       h->alarmframe[r], in->fps);
        // A count of 100 at a rate of 25 becomes 120 at 30. The division drops fractions, so
        // repeated rate changes can shorten a count; once at 0, a count stays there.
        if (h->handle_fps != 0) {
            h->alarmframe[r] = h->alarmframe[r] * in->fps / h->handle_fps;
            h->repeatalarmframe[r] = h->repeatalarmframe[r] * in->fps / h->handle_fps;
        } else {
            h->alarmframe[r] = h->repeatalarmframe[r] = 0;
        }
        h->prealarm[r] = 0;
        if (h->alarmframe[r] > 40) {
            h->prealarm[r] = h->alarmframe[r] - 40;
            BALG_RULE_LOGD(TOA_MODULE, "fps: %d , alarmframe: %d\n", in->fps, h->alarmframe[r]);
        }
    }
    h->handle_fps = in->fps;
    h->det_num = 0;
    for (int32_t i = 0; i < in->det_num && in->det_rects != nullptr; ++i) {
        // Without confidences every detection is kept, up to the size of the list.
        if (in->det_conf != nullptr && in->det_conf[i] < 0.3f) continue;
        if (h->det_num >= kMaxDet) {
            BALG_RULE_LOGW(TOA_MODULE, "od_num(%d) conf > 0.3 is more than 100\n", in->det_num);
            break;
        }
        const zvivs_rect_t& d = in->det_rects[i];
        Rect& k = h->dets[h->det_num++];
        // A picture without width or height puts the corners at 0 instead of dividing by zero.
        k.x0 = static_cast<int16_t>(Wi ? d.ul.x * W / Wi : 0);
        k.y0 = static_cast<int16_t>(Hi ? d.ul.y * H / Hi : 0);
        k.x1 = static_cast<int16_t>(Wi ? d.lr.x * W / Wi : 0);
        k.y1 = static_cast<int16_t>(Hi ? d.lr.y * H / Hi : 0);
    }
    BALG_RULE_LOGD(TOA_MODULE, "[TOA]od num: %d\n", h->det_num);
    return 0;
}

// The time-cost prints: milliseconds since the previous stamp, with the stage's label.
// Tracks that a kept detection explains are not left or taken objects.
void ZV_DelATList_toa(balg_toa_handle* h) {
    // Runs after the matching, so a track that a detection covers is gone before any rule looks
    // for resting ones.
    if (h->det_num > 0) removeTracksIf(h, coveredByDetection);
}

// The frame's luminance, shrunk into the working image of rule 0.
int new_pre_process(balg_toa_handle* h, const toa_input* in) {
    zvivs_pic_t src{}, dst{};
    src.image_info.width = in->image->width;
    src.image_info.height = in->image->height;
    // The stride is set to the width, so the luminance rows must follow each other without
    // padding.
    src.image_info.stride = in->image->width;
    src.image_info.color_space = ZVIVS_COLORSPACE_GRAY;
    src.image_info.channel = 1;
    src.buffer_addr1.addr1 = in->image->buffer_addr1.addr1;
    dst.image_info.width = W;
    dst.image_info.height = H;
    dst.image_info.stride = W;
    dst.image_info.color_space = ZVIVS_COLORSPACE_GRAY;
    dst.image_info.channel = 1;
    // Only the first plane is filled; ZVIVS_TOA_Process copies it for the other rules.
    dst.buffer_addr1.addr1 = h->cur[0];
    const int ret = ZVIVS_ImageResize(&src, &dst, 1, nullptr);
    if (ret < 0) BALG_REPORT_CALL("ZVIVS_ImageResize(&src_image, &dst_img_y, 1, NULL)", ret);
    return ret;
}

struct StageClock {
    explicit StageClock(int32_t on) : on(on != 0) {
        if (this->on) last = now();
    }
    void stage(const char* label) {
        if (!on) return;
        const double t = now();
        std::printf("\033[1;33m%s :\t\tdiff = %.3f ms\n\033[m", label, t - last);
        last = t;
    }
    // Wall-clock time, so a clock adjustment during a frame shows up in the printed differences.
    static double now() {
        struct timeval tv;
        ::gettimeofday(&tv, nullptr);
        return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
    }
    bool on;
    double last = 0.0;
};

}  // namespace

int64_t balg_toa_edge_energy(const uint8_t* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t sum = 0;
    x0 = clampi(x0, 0, W - 1);
    x1 = clampi(x1, 0, W - 1);
    y0 = clampi(y0, 0, H - 1);
    y1 = clampi(y1, 0, H - 1);
    // The loops stay inside the box so that the 3 by 3 neighbourhood lies in the plane even at its
    // border. Corners less than 3 apart along either axis give a sum of 0.
    for (int32_t y = y0 + 1; y <= y1 - 2; ++y)
        for (int32_t x = x0 + 1; x <= x1 - 2; ++x) {
            const auto at = [&](int32_t dx, int32_t dy) {
                return static_cast<int32_t>(p[(y + dy) * W + x + dx]);
            };
            const int32_t gx =
                (at(1, -1) + 2 * at(1, 0) + at(1, 1)) - (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1));
            const int32_t gy =
                (at(-1, 1) + 2 * at(0, 1) + at(1, 1)) - (at(-1, -1) + 2 * at(0, -1) + at(1, -1));
            // Gradients are divided by the pixel's brightness, with 1 added against zero. A
            // gradient of 40 counts 4 on a pixel of 9 and nothing on one of 99, as the division
            // drops the fraction.
            const int32_t v = at(0, 0) + 1;
            sum += std::abs(gx) / v + std::abs(gy) / v;
        }
    return sum;
}

// The track store starts empty; every track keeps its own trajectory slot.
static void zvivs_toa_track_inint(balg_toa_handle* h) {
    h->track_num = 0;
}

// Per rule: frame counts, the left/taken mask and the polygon in the working image.
static int32_t changetorect(balg_toa_handle* h, const toa_create_prm* prm) {
    for (int32_t j = 0; j < prm->rule_rect_num; ++j) {
        h->alarmframe[j] = prm->alarm_frames[j];
        h->repeatalarmframe[j] = prm->repeat_frames[j];
        h->prealarm[j] = h->alarmframe[j] > 40 ? h->alarmframe[j] - 40 : 0;
        h->rule_type[j] = static_cast<int32_t>(prm->rule_types[j] & 0x3800u);
        // A rule that asks for none of the masked types fails the whole creation.
        if (h->rule_type[j] == 0) {
            BALG_RULE_LOGE(
                TOA_MODULE,
                "Error in init param, rule_idx(%d), pHandle->rule_type[rule_idx] is %d\n", j,
                h->rule_type[j]);
            return BALG_TBA_EPARAM;
        }
        const zvivs_polyline_t& p = prm->polygons[j];
        h->poly[j].point_num = std::min<uint32_t>(p.point_num, ZVIVS_POLYLINE_MAX_POINTS);
        for (uint32_t k = 0; k < h->poly[j].point_num; ++k) {
            // The rule's polygon comes on a scale of 1024 in both axes, whatever the picture size;
            // an x of 512 lands at half of W.
            h->poly[j].points[k].x = static_cast<int16_t>(p.points[k].x * W / 1024);
            h->poly[j].points[k].y = static_cast<int16_t>(p.points[k].y * H / 1024);
        }
    }
    return 0;
}

// Needs no handle, so the caller can ask for the heap size before creating one.
int32_t ZVIVS_TOA_Control(int32_t cmd, int32_t* result) {
    if (cmd != ZVIVS_ALG_CMD_MEM) {
        BALG_RULE_LOGE(TOA_MODULE, "Invalid cmd: %x\n", cmd);
        return BALG_TBA_EBADCMD;
    }
    if (result == nullptr) return BALG_TBA_EPARAM;
    *result = BALG_TOA_MEM_SIZE;
    return 0;
}

int32_t ZVIVS_TOA_Create(balg_toa_handle_t** handle, const toa_create_prm* prm) {
    BALG_CHECK(prm != nullptr && handle != nullptr, "(prm != NULL)", "prm is null");
    BALG_CHECK(prm->rule_rect_num <= BALG_TOA_MAX_ROI && prm->rule_rect_num >= 0,
               "(prm->rule_rect_num <= MAX_ROI)", "object rule should less than");
    BALG_CHECK(prm->heap != nullptr, "(prm->heap != NULL)", "toa memory is null");
    if (*handle != nullptr)
        BALG_RULE_LOGW(TOA_MODULE, "[%s] %s, *pHandle(%p) is not null\n", TOA_MODULE,
                       "ZVIVS_TOA_Create", static_cast<void*>(*handle));
    const auto start = reinterpret_cast<uintptr_t>(prm->heap);
    // The handle starts at the next multiple of 32: a heap at 0x1005 puts it at 0x1020, and the 27
    // skipped bytes count towards the memory used.
    const uintptr_t at = (start + 31u) & ~static_cast<uintptr_t>(31u);
    const size_t used = (at - start) + sizeof(balg_toa_handle);
    if (used > prm->heap_size) {
        BALG_RULE_LOGE(TOA_MODULE, "[%s] out of memory use_memsize(%d) > malloc(%d)\n", TOA_MODULE,
                       static_cast<int>(used), static_cast<int>(prm->heap_size));
        return BALG_TBA_EFAIL;
    }
    // The lists of candidates and alarms rely on this to start empty; no other step of the
    // creation clears them.
    std::memset(prm->heap, 0, prm->heap_size);
    std::printf("\033[0;32;32m[CRATE][%30s][%25s]heasize:%d heapaddr:%p\n\033[m", TOA_MODULE,
                "ZVIVS_TOA_Create", static_cast<int>(prm->heap_size), prm->heap);
    auto* h = reinterpret_cast<balg_toa_handle*>(at);
    h->sub_func = kSubFuncMov;
    h->handle_fps = prm->fps;
    h->frame_w = prm->width;
    h->frame_h = prm->height;
    h->next_id = BALG_TOA_FIRST_ID;
    h->first_frame = 1;
    h->rule_rect_num = prm->rule_rect_num;
    zvivs_toa_track_inint(h);
    const int32_t rc = changetorect(h, prm);
    if (rc != 0) {
        BALG_REPORT_CALL("changetorect(toa_handle, prm)", rc);
        return rc;
    }
    *handle = h;
    std::printf(
        "\033[0;32;32m[CRATE][%30s][%25s]memsize:%6d, prm param fps:%d, rule_rect_num:%d, "
        "frame_width:%d, frame_height:%d\n\033[m",
        TOA_MODULE, "ZVIVS_TOA_Create", static_cast<int>(used), prm->fps, prm->rule_rect_num,
        prm->width, prm->height);
    return 0;
}

// outputs must hold one entry per rule, each with its own buffers and capacity. The input checks
// come before any change of state, so a refused call leaves the handle as it was.
int32_t ZVIVS_TOA_Process(balg_toa_handle_t* h, const toa_input* in, toa_output* outputs) {
    const char* bad = "[TOA]input param is error in ZVIVS_TOA_Process!\n";
    if (h == nullptr || in == nullptr) {
        BALG_RULE_LOGE(TOA_MODULE, "%s", bad);
        if (h == nullptr)
            BALG_RULE_LOGE(TOA_MODULE, "phandle %p\n", static_cast<void*>(h));
        else
            BALG_RULE_LOGE(TOA_MODULE, "input %p\n", static_cast<const void*>(in));
        return BALG_TBA_EPARAM;
    }
    if (outputs == nullptr) {
        BALG_RULE_LOGE(TOA_MODULE, "%s", bad);
        BALG_RULE_LOGE(TOA_MODULE, "alarmtype %p\n", static_cast<void*>(outputs));
        return BALG_TBA_EPARAM;
    }
    if (in->fg_bg_info == nullptr) {
        BALG_RULE_LOGE(TOA_MODULE, "%s", bad);
        BALG_RULE_LOGE(TOA_MODULE, "mov %p\n", static_cast<const void*>(in->fg_bg_info));
        return BALG_TBA_EPARAM;
    }
    if (in->image == nullptr || in->image->buffer_addr1.addr1 == nullptr) {
        BALG_RULE_LOGE(TOA_MODULE, "%s", bad);
        BALG_RULE_LOGE(
            TOA_MODULE, "input->image->buffer_addr1.addr1(%p)\n",
            in->image ? static_cast<const void*>(in->image->buffer_addr1.addr1) : nullptr);
        return BALG_TBA_EPARAM;
    }
    if (in->byte_size != 128) {
        BALG_RULE_LOGE(TOA_MODULE, "%s", bad);
        BALG_RULE_LOGE(TOA_MODULE, "mismatch header, input->byte_size(%d) != bytesize(%d)\n",
                       in->byte_size, 128);
        return BALG_TBA_EPARAM;
    }
    BALG_CHECK(h->sub_func == kSubFuncMov, "(handle->sub_func == ZVIVS_ALG_TOA_MOV)",
               "sub_func is error");
    BALG_RULE_LOGD(
        TOA_MODULE,
        "*************************TOA Time Cost Watching START*************************\n");
    StageClock clock(in->time_switch);
    BALG_CALL_T(init_param(h, in), "init_param(handle, input)");
    clock.stage("[BALG_RULE] init_param   ");
    ZV_ATProcess_toa(h);
    clock.stage("[BALG_RULE] ZV_ATProcess_toa   ");
    ZV_DelATList_toa(h);
    clock.stage("[BALG_RULE] ZV_DelATList_toa   ");
    const int ret = new_pre_process(h, in);
    // The tracks have already taken this frame in when the shrinking fails, but the planes of the
    // rules are untouched. A failing first frame leaves first_frame set, so the next good picture
    // becomes the background.
    if (ret < 0) {
        BALG_REPORT_CALL("new_pre_process(input, handle->platformconfig, handle->img_y)", ret);
        return ret;
    }
    clock.stage("[BALG_RULE] new_pre_process(Img-resize)   ");
    for (int32_t r = 0; r < h->rule_rect_num; ++r) {
        // One shrunk picture serves all rules, but each keeps its own copy beside its own
        // background and previous plane.
        if (r > 0) std::memcpy(h->cur[r], h->cur[0], PLANE);
        // With all three planes equal, the first frame shows no change.
        if (h->first_frame) {
            std::memcpy(h->prev[r], h->cur[r], PLANE);
            std::memcpy(h->bg[r], h->cur[r], PLANE);
        }
        staticBoxes(h, r);
        candidates(h, r);
        evaluate(h, r);
        promote(h, r);
        // Watching comes before joining, so a new alarm is first watched in the next frame, yet it
        // is reported in this one.
        watch(h, r);
        join(h, r);
        reportAll(h, r, &outputs[r]);
        // Copied last, because evaluate and watch compare with the picture before this one.
        std::memcpy(h->prev[r], h->cur[r], PLANE);
    }
    clock.stage("[BALG_RULE] Post_process   ");
    BALG_RULE_LOGD(
        TOA_MODULE,
        "*************************TOA Time Cost Watching END*************************\n");
    h->first_frame = 0;
    return 0;
}
