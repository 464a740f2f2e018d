// Keeps detections as tracks across frames and hands on the ones judged to be moving, working
// inside one memory block that the caller provides. zvivs_smd_create lays out the handle, input,
// track list and output in the order in which zvivs_smd_calc_memsize adds them up, so the two must
// change together. For each frame the caller fills the input and the picture size;
// zvivs_smd_process then matches, judges the motion from the foreground mask and the history,
// drops long-lost tracks and writes the output. The box of the last report stays in the track, so
// a verdict depends on earlier frames.
#define KV_SOURCE_NAME "src/zvivs_smd_utils"

#include "plugins/ivs/motion/src/od_mov_smd.h"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/src/od_mov_fusion.h"

namespace kvmotion {

namespace {

constexpr int kHistory = 70;
constexpr int kLostLimit = 25;

struct smd_track_info {
    int32_t id;
    // Repeats the matched entry of the track list inside the track itself. Smd_Disappear_result
    // moves tracks without moving the list's array, so after it only this copy still belongs to
    // the right track.
    uint8_t matched_flag;
    uint8_t lost;
    od_rect_t box;
    float conf;
    int32_t bold_type, sub_type, cellId, layerId, anchorId, detmode;
    uint8_t state; /* 1 still, 2 moving, 3 moved but not beyond its last report */
    uint8_t reported;
    od_rect_t last_reported;
    int32_t hist_index;
    int32_t hist_capacity;
    od_rect_t history[kHistory];
};

}  // namespace

// matched has a slot per track, while taken, best_track and best_overlap have one per detection.
// The number of detections must therefore stay within the input's max_obj, which zvivs_smd_process
// ensures.
struct smd_track_list {
    int32_t capacity;
    int32_t next_id;
    uint8_t* matched;
    uint8_t* taken;
    int32_t* best_track;
    int32_t* best_overlap;
    int32_t count;
    smd_track_info* tracks;
    int32_t pic_width;
    int32_t pic_height;
};

namespace {

// Returns the larger of the two shares that the intersection has in either box, in 1024ths. A
// small box lying inside a large one thus scores about 1024, although their union is much larger.
// The product is 64-bit because a 3840x2160 intersection times 1024 exceeds 32 bits.
int32_t overlapOf(const od_rect_t& d, const od_rect_t& t) {
    const int32_t x0 = d.ulx > t.ulx ? d.ulx : t.ulx, y0 = d.uly > t.uly ? d.uly : t.uly;
    const int32_t x1 = d.lrx < t.lrx ? d.lrx : t.lrx, y1 = d.lry < t.lry ? d.lry : t.lry;
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return 0;
    const int64_t I = static_cast<int64_t>(x1 - x0) * (y1 - y0) * 1024;
    const int64_t ad = rectArea(d), at = rectArea(t);
    const int64_t a = ad > 0 ? I / ad : 0, b = at > 0 ? I / at : 0;
    return static_cast<int32_t>(a > b ? a : b);
}

float shareOf(const od_rect_t& box, const smd_input_t* in, int32_t pw, int32_t ph) {
    if (pw <= 0 || ph <= 0 || !in->fg) return 0.0f;
    od_rect_t m;
    m.ulx = static_cast<int16_t>(box.ulx * in->mask_width / pw);
    m.lrx = static_cast<int16_t>(box.lrx * in->mask_width / pw);
    m.uly = static_cast<int16_t>(box.uly * in->mask_height / ph);
    m.lry = static_cast<int16_t>(box.lry * in->mask_height / ph);
    const int32_t area = rectArea(m);
    if (area <= 0) return 0.0f;
    int32_t n = 0;
    // The loops are clipped to the mask, but the area is that of the unclipped box, so any part
    // outside the mask counts as background.
    for (int32_t y = m.uly < 0 ? 0 : m.uly; y < m.lry && y < in->mask_height; ++y)
        for (int32_t x = m.ulx < 0 ? 0 : m.ulx; x < m.lrx && x < in->mask_width; ++x)
            n += in->fg[static_cast<size_t>(y) * in->mask_width + x] == 255;
    return static_cast<float>(n) / static_cast<float>(area);
}

void pushHistory(smd_track_info* t, const od_rect_t& b) {
    if (t->hist_index < t->hist_capacity - 1) {
        t->history[++t->hist_index] = b;
        return;
    }
    std::memmove(&t->history[0], &t->history[1], sizeof(od_rect_t) * (t->hist_capacity - 1));
    t->history[t->hist_capacity - 1] = b;
}

void takeDetection(smd_track_info* t, const zvivs_od_obj_info_v2_t& d) {
    t->box = objBox(d);
    t->conf = d.conf;
    t->bold_type = d.bold_type;
    t->sub_type = d.sub_type;
    t->cellId = d.cellId;
    t->layerId = d.layerId;
    t->anchorId = d.anchorId;
    t->detmode = d.detmode;
}

// Matches the detections to the tracks of their class (best overlap, then best detection per
// track); the detections left over start new tracks.
void Smd_Judge_od_result(smd_track_list* tl, const smd_input_t* in, int32_t nd) {
    // Works in two rounds: a detection names its best track of the same class, then a track picks
    // the best of the detections that named it. A detection that is not picked gets no second
    // choice and starts a new track, even if it overlaps another one.
    for (int32_t j = 0; j < nd; ++j) {
        tl->taken[j] = 0;
        tl->best_track[j] = -1;
        tl->best_overlap[j] = 0;
        const zvivs_od_obj_info_v2_t& d = in->objs[j];
        for (int32_t t = 0; t < tl->count; ++t) {
            if (tl->tracks[t].bold_type != d.bold_type) continue;
            const int32_t o = overlapOf(objBox(d), tl->tracks[t].box);
            if (o > tl->best_overlap[j]) {
                tl->best_overlap[j] = o;
                tl->best_track[j] = t;
            }
        }
    }
    for (int32_t t = 0; t < tl->count; ++t) {
        int32_t pick = -1;
        for (int32_t j = 0; j < nd; ++j)
            if (tl->best_track[j] == t &&
                (pick < 0 || tl->best_overlap[j] > tl->best_overlap[pick]))
                pick = j;
        if (pick < 0 || tl->best_overlap[pick] <= 250) continue;
        tl->taken[pick] = 1;
        smd_track_info& tr = tl->tracks[t];
        tl->matched[t] = 1;
        tr.matched_flag = 1;
        tr.lost = 0;
        takeDetection(&tr, in->objs[pick]);
        pushHistory(&tr, tr.box);
    }
    for (int32_t j = 0; j < nd; ++j) {
        if (tl->taken[j]) continue;
        if (tl->count >= tl->capacity) {
            std::puts("[od_mov] object num is too large! ");
            break;
        }
        const int32_t t = tl->count++;
        smd_track_info& tr = tl->tracks[t];
        // Clearing sets hist_index to 0, which is the index of the newest entry and not a count,
        // so the first box goes straight to slot 0. hist_capacity must be set afterwards, as
        // pushHistory relies on it.
        std::memset(&tr, 0, sizeof tr);
        tr.id = tl->next_id++;
        tl->matched[t] = 1;
        tr.matched_flag = 1;
        takeDetection(&tr, in->objs[j]);
        tr.hist_capacity = kHistory;
        tr.history[0] = tr.box;
    }
}

// The motion state of every track seen this frame, from its foreground share and its history.
void Smd_judge_motion_by_history(smd_track_list* tl, const smd_input_t* in) {
    for (int32_t t = 0; t < tl->count; ++t) {
        smd_track_info& tr = tl->tracks[t];
        if (tr.lost != 0) continue;
        const float c = shareOf(tr.box, in, tl->pic_width, tl->pic_height);
        const uint8_t e = c > 0.25f ? 2 : 1;
        if (tr.hist_index == 0) {
            tr.state = e;
            continue;
        }
        bool real = false;
        // Looks at the entries before the newest. Frames in which the track was lost hold empty
        // boxes, so they do not pass as an earlier sighting.
        for (int32_t k = 0; k < tr.hist_index && !real; ++k)
            real = tr.history[k].ulx < tr.history[k].lrx && tr.history[k].uly < tr.history[k].lry;
        if (!real) {
            tr.state = e;
        } else if (c <= 0.25f) {
            tr.state = 1;
        } else if (tr.reported || tr.state == 2 || tr.state == 3) {
            const float f = rect_iou_float(tr.box, tr.last_reported);
            const float hi = tr.bold_type == 2 ? 1.0f : 0.55f;
            // The share of foreground must beat the overlap with the last reported box, held
            // between 0.25 and hi. With share 0.5 and a type other than 2, an overlap of 0.8 gives
            // the limit 0.55 and state 3; once the overlap has fallen to 0.3, the same share gives
            // state 2.
            const float h = f < 0.25f ? 0.25f : (f > hi ? hi : f);
            tr.state = c > h ? 2 : 3;
        } else {
            tr.state = 2;
        }
    }
}

// Drops the tracks lost for too long, keeping the order of the rest.
void Smd_Disappear_result(smd_track_list* tl) {
    int32_t kept = 0;
    for (int32_t t = 0; t < tl->count; ++t) {
        if (tl->tracks[t].lost >= kLostLimit) continue;
        if (kept != t) tl->tracks[kept] = tl->tracks[t];
        ++kept;
    }
    tl->count = kept;
}

void Smd_track_od_simple_process(smd_track_list* tl, const smd_input_t* in, int32_t nd) {
    for (int32_t i = 0; i < tl->count; ++i) {
        tl->matched[i] = 0;
        tl->tracks[i].matched_flag = 0;
    }
    Smd_Judge_od_result(tl, in, nd);
    for (int32_t t = 0; t < tl->count; ++t) {
        smd_track_info& tr = tl->tracks[t];
        if (tl->matched[t]) continue;
        if (tr.lost < 255) tr.lost += 1;
        // An empty box marks the missed frame, so the history keeps one entry per frame.
        pushHistory(&tr, od_rect_t{});
    }
    Smd_judge_motion_by_history(tl, in);
    Smd_Disappear_result(tl);
}

}  // namespace

int64_t zvivs_smd_calc_memsize(int32_t N, int32_t w, int32_t h) {
    if (N < 1 || w < 1 || h < 1) return ZVIVS_MOTION_EFAIL;
    const int64_t A = static_cast<int64_t>(w) * h, T = 4 * static_cast<int64_t>(N);
    int64_t s = 0;
    addPiece(&s, sizeof(zvivs_smd_handle));
    addPiece(&s, sizeof(smd_input_t));
    addPiece(&s, N * static_cast<int64_t>(sizeof(zvivs_od_obj_info_v2_t)));
    // Three planes of mask size: foreground, background and a third for which zvivs_smd_create
    // moves the cursor on without keeping a pointer.
    for (int i = 0; i < 3; ++i) addPiece(&s, A);
    addPiece(&s, N * static_cast<int64_t>(sizeof(od_rect_t)));
    addPiece(&s, sizeof(zvivs_pic_t));
    addPiece(&s, A);
    addPiece(&s, sizeof(smd_track_list));
    addPiece(&s, T);
    addPiece(&s, N);
    addPiece(&s, 4 * static_cast<int64_t>(N));
    addPiece(&s, 4 * static_cast<int64_t>(N));
    addPiece(&s, T * static_cast<int64_t>(sizeof(smd_track_info)));
    addPiece(&s, sizeof(smd_output_t));
    addPiece(&s, N * static_cast<int64_t>(sizeof(zvivs_od_obj_info_v2_t)));
    return alignUp(s);
}

int zvivs_smd_create(zvivs_smd_handle** slot, uint8_t** cursor, int32_t N, int32_t w, int32_t h) {
    if (!slot || !cursor || !*cursor || N < 1 || w < 1 || h < 1) return ZVIVS_MOTION_EPARAM;
    const size_t A = static_cast<size_t>(w) * h;
    uint8_t* c = *cursor;
    auto* s = carveOf<zvivs_smd_handle>(&c);
    s->max_num = N;
    s->track_capacity = 4 * N;
    auto* in = carveOf<smd_input_t>(&c);
    s->input = in;
    in->max_obj = N;
    in->objs = carveOf<zvivs_od_obj_info_v2_t>(&c, N);
    in->mask_width = w;
    in->mask_height = h;
    in->fg = static_cast<uint8_t*>(carve(&c, A));
    in->bg = static_cast<uint8_t*>(carve(&c, A));
    carve(&c, A);
    in->md_rects = carveOf<od_rect_t>(&c, N);
    in->pic = carveOf<zvivs_pic_t>(&c);
    in->pic->buffer_addr1.addr1 = carve(&c, A);
    auto* tl = carveOf<smd_track_list>(&c);
    s->tracks = tl;
    tl->capacity = 4 * N;
    tl->matched = static_cast<uint8_t*>(carve(&c, 4 * static_cast<size_t>(N)));
    tl->taken = static_cast<uint8_t*>(carve(&c, N));
    tl->best_track = carveOf<int32_t>(&c, N);
    tl->best_overlap = carveOf<int32_t>(&c, N);
    tl->tracks = carveOf<smd_track_info>(&c, 4 * static_cast<size_t>(N));
    auto* out = carveOf<smd_output_t>(&c);
    s->output = out;
    out->capacity = N;
    out->objs = carveOf<zvivs_od_obj_info_v2_t>(&c, N);
    *cursor = c;
    *slot = s;
    return 0;
}

int zvivs_smd_destory(zvivs_smd_handle*) {
    return 0;
}

int zvivs_smd_process(zvivs_smd_handle* s) {
    if (!s) return 0;
    smd_track_list* tl = s->tracks;
    smd_input_t* in = s->input;
    tl->pic_width = s->pic_width;
    tl->pic_height = s->pic_height;
    const int32_t nd =
        in->obj_num < 0 ? 0 : (in->obj_num > in->max_obj ? in->max_obj : in->obj_num);
    Smd_track_od_simple_process(tl, in, nd);
    smd_output_t* out = s->output;
    out->count = 0;
    for (int32_t t = 0; t < tl->count; ++t) {
        smd_track_info& tr = tl->tracks[t];
        // Set after the judgement, so Smd_judge_motion_by_history sees the value of the frame
        // before. The test of matched_flag is needed because a lost track is not judged again and
        // keeps its old state.
        tr.reported = tr.matched_flag == 1 && tr.state == 2;
        if (!tr.reported) continue;
        // Updated before the capacity test, so a track that finds the output full still counts as
        // reported and is measured against this box next time.
        tr.last_reported = tr.box;
        if (out->count >= out->capacity) continue;
        zvivs_od_obj_info_v2_t& o = out->objs[out->count++];
        std::memset(&o, 0, sizeof o);
        o.size = sizeof o;
        setObjBox(&o, tr.box);
        o.conf = tr.conf;
        o.bold_type = tr.bold_type;
        o.sub_type = tr.sub_type;
        o.cellId = tr.cellId;
        o.layerId = tr.layerId;
        o.anchorId = tr.anchorId;
        o.detmode = tr.detmode;
    }
    return 0;
}

}  // namespace kvmotion
