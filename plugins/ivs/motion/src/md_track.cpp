// Motion track builder: the motion rectangles of successive frames become short-lived tracks, and
// the rectangles of the tracks that proved stable are reported.
#include <cstring>

#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

namespace {

// Bounds the live tracks and also the rectangles taken per frame, because owner has this many
// entries and is indexed by rectangle.
constexpr int kMaxTracks = 300;
constexpr int kTakenRoom = 320;
constexpr int kHistory = 50;

// One frame of a track: its state, the corners in source pixels, then the corners and centre in
// 1024ths of the source size.
struct md_track_hist_t {
    int32_t state;
    int16_t x0, y0, x1, y1;
    int16_t nx0, ny0, nx1, ny1;
    int16_t ncx, ncy;
};
static_assert(sizeof(md_track_hist_t) == 24, "history entry is 24 bytes");

// States: 1 for the first two hits, 2 for the third, 3 from the fourth on; 0 is an early miss that
// is still tolerated, 4 a later miss, and 5 marks the track for removal in the same call. lost
// counts misses in a row, missed counts them over the track's life.
struct md_track_t {
    int32_t id;
    int32_t matched;
    int32_t lost;
    uint8_t reported;
    zvivs_md_rect_t rect;
    int32_t age;
    int32_t hits;
    int32_t missed;
    int32_t state;
    int32_t hist_capacity;
    md_track_hist_t hist[kHistory];
    int32_t hist_count;
    uint8_t reserved[40];
};
// The history takes 50 * 24 = 1200 of these bytes, so kHistory is what mainly drives the size of
// the block.
static_assert(sizeof(md_track_t) == 1288, "track record is 1288 bytes");

int32_t area(const zvivs_md_rect_t& r) {
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

// Intersection over union in 1024ths. For (0,0)-(10,10) and (5,0)-(15,10) the intersection is 50
// and the union 150, giving 341. Rectangles that merely touch score 0. The 64-bit product matters,
// since an intersection above about two million pixels times 1024 no longer fits 32 bits.
int32_t overlapScore(const zvivs_md_rect_t& a, const zvivs_md_rect_t& b) {
    const int32_t ix0 = a.x0 > b.x0 ? a.x0 : b.x0, iy0 = a.y0 > b.y0 ? a.y0 : b.y0;
    const int32_t ix1 = a.x1 < b.x1 ? a.x1 : b.x1, iy1 = a.y1 < b.y1 ? a.y1 : b.y1;
    if (!(ix0 < ix1 && iy0 < iy1)) return 0;
    const int64_t inter = static_cast<int64_t>(ix1 - ix0) * (iy1 - iy0);
    const int64_t uni = static_cast<int64_t>(area(a)) + area(b) - inter;
    if (uni == 0) return 0;
    return static_cast<int32_t>(inter * 1024 / uni);
}

// For example 960 of 1920 gives 512; the fraction is cut off, not rounded.
int16_t norm(int32_t v, int32_t size) {
    if (size <= 0) return 0;
    return static_cast<int16_t>(static_cast<float>(v) / static_cast<float>(size) * 1024.0f);
}

}  // namespace

// The live tracks fill tracks[0] to tracks[count - 1] without gaps. taken and owner are scratch
// for one call, indexed by rectangle; owner holds a track index that is no longer valid once the
// tracks are compacted.
struct md_track_handle_t {
    int32_t next_id;
    int32_t max_tracks;
    int32_t count;
    md_track_t* tracks;
    uint8_t* taken;
    int32_t* owner;
};

// Counts the same four pieces that zvivs_md_track_create carves; a piece added to one must be
// added to the other.
int64_t zvivs_md_track_memsize() {
    int64_t size = 0;
    addPiece(&size, sizeof(md_track_handle_t));
    addPiece(&size, sizeof(md_track_t) * kMaxTracks);
    addPiece(&size, kTakenRoom);
    addPiece(&size, sizeof(int32_t) * kMaxTracks);
    return size;
}
static_assert(sizeof(md_track_t) * kMaxTracks + kTakenRoom + 4 * kMaxTracks + 4 * 32 <=
                  static_cast<size_t>(kMdTrackReserve),
              "the reserve of the track builder holds it");

int zvivs_md_track_create(md_track_handle_t** handle_out, uint8_t** cursor_in_out) {
    if (!handle_out || !cursor_in_out || !*cursor_in_out) return ZVIVS_MOTION_ENORECORD;
    md_track_handle_t* h = carveOf<md_track_handle_t>(cursor_in_out);
    // The records need no initial values here: count starts at 0, and a record is zeroed when a
    // track starts in it.
    h->tracks = carveOf<md_track_t>(cursor_in_out, kMaxTracks);
    h->taken = static_cast<uint8_t*>(carve(cursor_in_out, kTakenRoom));
    h->owner = carveOf<int32_t>(cursor_in_out, kMaxTracks);
    h->next_id = 0;
    h->max_tracks = kMaxTracks;
    h->count = 0;
    *handle_out = h;
    return 0;
}

int zvivs_md_track_destory(md_track_handle_t*) {
    return 0;
}

int zvivs_md_track_process(md_track_handle_t* h, zvivs_bg_process_result_t* result,
                           const md_track_control_t* control) {
    // The three checks come before any change, so a call that fails here leaves the tracks
    // un-aged.
    if (!h) {
        MD_LOGE(" %s failed. %s\n", "(p_handle != NULL)",
                "check p_handle is NULL in zvivs_md_track_process");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (!result) {
        MD_LOGE(" %s failed. %s\n", "(p_bg_process_result != NULL)",
                "check p_bg_process_result is NULL in zvivs_md_track_process");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (!control) {
        MD_LOGE(" %s failed. %s\n", "(p_md_track_control_info != NULL)",
                "check p_md_track_control_info is NULL in zvivs_md_track_process");
        return ZVIVS_MOTION_ENORECORD;
    }
    // Rectangles beyond the per-rectangle arrays are left out.
    int32_t n = result->md_det_num;
    // A negative count or missing array becomes an empty frame, and the existing tracks still age
    // and may expire.
    if (n < 0 || !result->md_det) n = 0;
    if (n > kMaxTracks) n = kMaxTracks;
    const zvivs_md_rect_t* d = result->md_det;

    for (int32_t i = 0; i < h->count; ++i) {
        h->tracks[i].matched = 0;
        h->tracks[i].reported = 0;
    }
    for (int32_t j = 0; j < n; ++j) {
        h->taken[j] = 0;
        h->owner[j] = -1;
    }
    // Association: a track takes its best rectangle, or takes it over from a weaker owner.
    for (int32_t t = 0; t < h->count; ++t) {
        md_track_t& tr = h->tracks[t];
        const int32_t at = area(tr.rect);
        int32_t best = 0, cand = -1;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t s = overlapScore(tr.rect, d[j]);
            const int32_t ad = area(d[j]);
            // The areas must differ by less than a factor of four: a track of area 100 accepts 26
            // to 399. A track of zero area therefore matches nothing. The strict comparison of
            // scores leaves a tie with the earlier rectangle.
            if (s > best && ad < 4 * at && 4 * ad > at) {
                best = s;
                cand = j;
            }
        }
        // 150 of 1024 is an overlap of about 15 percent.
        if (cand < 0 || best < 150) continue;
        if (!h->taken[cand]) {
            h->taken[cand] = 1;
            h->owner[cand] = t;
        } else {
            const md_track_t& u = h->tracks[h->owner[cand]];
            // Both scores use the rectangles of the previous frames, because tr.rect is not
            // updated until all tracks have chosen. A tie keeps the earlier track. The loser does
            // not try its second choice and counts as unmatched in this frame.
            if (overlapScore(d[cand], tr.rect) > overlapScore(d[cand], u.rect)) h->owner[cand] = t;
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        if (!h->taken[j]) continue;
        md_track_t& tr = h->tracks[h->owner[j]];
        tr.matched = 1;
        tr.lost = 0;
        tr.rect = d[j];
    }
    // Rectangles nobody took start new tracks until the table is full; the remainder is dropped.
    // This follows the association, so new tracks cannot compete for rectangles of the same frame.
    for (int32_t j = 0; j < n && h->count < h->max_tracks; ++j) {
        if (h->taken[j]) continue;
        md_track_t& tr = h->tracks[h->count++];
        // The slot may still hold a track that was removed or moved down earlier, with its old
        // hits and history.
        std::memset(&tr, 0, sizeof tr);
        tr.id = h->next_id++;
        tr.matched = 1;
        tr.hist_capacity = kHistory;
        tr.rect = d[j];
    }
    // Ageing, states and the history.
    for (int32_t i = 0; i < h->count; ++i) {
        md_track_t& tr = h->tracks[i];
        tr.age += 1;
        if (tr.matched) {
            const int32_t before = tr.hits;
            tr.hits += 1;
            if (before < 2)
                tr.state = 1;
            else if (tr.hits == 3)
                tr.state = 2;
            else
                tr.state = 3;
        } else {
            tr.lost += 1;
            tr.missed += 1;
            // An unconfirmed track survives a miss in its second frame (state 0) but is dropped by
            // one in its third or later. A track with three hits or more rides out four misses in
            // a row and is dropped at the fifth.
            if (tr.state <= 1)
                tr.state = tr.age > 2 ? 5 : 0;
            else
                tr.state = tr.lost < 5 ? 4 : 5;
        }
        // A full history loses its oldest entry, so the entries stay in time order. The ranges
        // overlap, which is why this is memmove.
        if (tr.hist_count >= kHistory) {
            std::memmove(&tr.hist[0], &tr.hist[1], sizeof(md_track_hist_t) * (kHistory - 1));
            tr.hist_count = kHistory - 1;
        }
        // Missed frames are recorded too, with the last known rectangle.
        md_track_hist_t& e = tr.hist[tr.hist_count++];
        const int32_t sw = control->src_width, sh = control->src_height;
        e.state = tr.state;
        e.x0 = tr.rect.x0;
        e.y0 = tr.rect.y0;
        e.x1 = tr.rect.x1;
        e.y1 = tr.rect.y1;
        e.nx0 = norm(tr.rect.x0, sw);
        e.ny0 = norm(tr.rect.y0, sh);
        e.nx1 = norm(tr.rect.x1, sw);
        e.ny1 = norm(tr.rect.y1, sh);
        e.ncx = static_cast<int16_t>((e.nx0 + e.nx1) * 0.5f);
        e.ncy = static_cast<int16_t>((e.ny0 + e.ny1) * 0.5f);
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < h->count; ++i) {
        if (h->tracks[i].state == 5) continue;
        // Survivors move down in order, which keeps older tracks first for later ties and for the
        // output.
        if (kept != i) h->tracks[kept] = h->tracks[i];
        ++kept;
    }
    h->count = kept;

    // Cleared before the check, so a missing output array leaves a count of 0; the tracks have
    // already advanced by this frame.
    result->md_track_num = 0;
    if (!result->md_track) {
        MD_LOGE(" %s failed. %s\n", "(p_md_track_result_out != NULL)",
                "check p_md_track_result_out is NULL in "
                "memcpy_track_result_to_zvivs_bg_process_result_t");
        MD_LOGE("%s return error! code:%d\n",
                "memcpy_track_result_to_zvivs_bg_process_result_t(p_md_track_handle, "
                "p_bg_process_result)",
                ZVIVS_MOTION_ENORECORD);
        return ZVIVS_MOTION_ENORECORD;
    }
    int32_t out = 0;
    for (int32_t i = 0; i < h->count; ++i) {
        md_track_t& tr = h->tracks[i];
        // A track is first reported at its fifth hit. During up to four misses in a row it is
        // still reported, at its last known rectangle.
        if ((tr.state == 3 || tr.state == 4) && tr.hits > 4) tr.reported = 1;
        if (tr.reported && out < result->max_rect_num) result->md_track[out++] = tr.rect;
    }
    result->md_track_num = out;
    return 0;
}

}  // namespace kvmotion
