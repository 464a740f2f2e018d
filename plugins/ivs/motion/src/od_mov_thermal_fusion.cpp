// Thermal fusion: detection tracks and motion tracks kept across frames. A detection track the
// detector loses lives on from a motion-track rectangle or from a weaker feature-layer candidate
// around it; motion tracks that no detection explains are reported as motion objects.
#define KV_SOURCE_NAME "src/zvivs_od_mov_thermal_fusion_utils"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/src/od_mov_thermal.h"

namespace kvmotion {

namespace {

// Cell-result lists are created with room for this many records and with the neighbour count
// below. Both result handles take the same pair, and the size calculation must use it too.
constexpr int kOneCell = 300;
constexpr int kNeighbours = 8;
// Upper limit on the detection tracks one motion track can be linked to at a time.
constexpr int kOverlapEntries = 5;

struct temp_obj_info {
    uint8_t flag;
    od_rect_t box;
    float conf;
    int32_t bold_type, sub_type, layerId, cellId, anchorId, detmode;
};
static_assert(sizeof(temp_obj_info) == 40, "temporary object is 40 bytes");

// One link from a motion track to a detection track. It stores the track's id and not its index,
// because duplicate removal and compaction move records within the array. The two match flags are
// copies of the detection track's det_flag and dis_flag, taken when the link was last confirmed. A
// broken link is written as 0, 100, -1, which the pruning loop in linkTracks then throws out.
struct overlap_entry {
    int32_t od_id;
    int32_t match_det_flag;
    int32_t match_dis_flag;
    int32_t overlap;
};

// A track of either kind. The overlap fields are filled on motion tracks and md_link on detection
// tracks; the rest is shared.
struct obj_info {
    int32_t id;
    // Cleared at the start of each processed frame and set to 1 by whichever step finds or
    // continues the track. Later steps treat 0 as still lost, and output requires 1.
    uint8_t det_flag;
    // Count of frames in which nothing kept the track; above 4 the track is dropped. Only a match
    // with a new input entry resets it. Continuation from motion or from feature candidates merely
    // stops it from growing, so a detection track with 3 misses, one continued frame and 2 more
    // misses reaches 5 and is removed.
    int32_t dis_flag;
    od_rect_t box;
    float conf;
    int32_t bold_type, sub_type, layerId, cellId, anchorId, detmode;
    // 0 means unexplained and open for reporting, 1 means at least one link survives, and 100
    // means a present detection track covers it without a link. linkTracks recomputes it every
    // frame.
    uint8_t is_overlap_flag;
    int32_t now_overlap_num;
    overlap_entry overlaps[kOverlapEntries];
    // Set when a motion track seen in the frame is linked to this detection track. generateLost
    // reads it one frame later, since linkTracks runs after it, to choose between its two
    // strategies.
    uint8_t md_link;
};

// The current frame's input, copied into fixed arrays of 2N entries, where N is max_rect_num. The
// lists are refilled on every frame.
struct input_lists {
    int32_t capacity;
    int32_t det_num;
    temp_obj_info* dets;
    int32_t md_num;
    temp_obj_info* mds;
    uint8_t* used;
};

// State that survives between frames. The track arrays and the three work arrays hold 3N entries
// each, so a work array can be indexed by any input entry, of which there are at most 2N per kind.
struct track_lists {
    // Ids keep counting up across a flush, so a track started after it does not reuse the id of
    // one started before.
    int32_t next_det_id;
    int32_t next_md_id;
    int32_t capacity;
    int32_t det_count;
    obj_info* dets;
    int32_t md_count;
    obj_info* mds;
    uint8_t* work_byte;
    // Scratch shared by the matching steps: best track per rectangle in stepMotionTracks, then
    // owning track per detection in stepDetectionTracks. Nothing in it may be relied on once a
    // step has returned.
    int32_t* work_a;
    int32_t* work_b;
};

struct thermal_fusion_handle {
    input_lists* lists;
    track_lists* p_thermal_track_handle;
    feature_utils_handle* p_feature_utils_handle;
    // Receives the candidates of a single cell; the handle below gathers those of the whole
    // neighbourhood. They must be separate, because the first is read while the second is being
    // appended to.
    feature_cell_result_handle* p_thermal_cell_result_handle;
    feature_cell_result_handle* p_thermal_output_result_handle;
};

// Adds up the blocks that the create function carves, leaving out the two cell-result handles. Any
// block added to or resized in create must be changed here as well, or carving would run past the
// buffer sized from this sum.
int64_t pieces(int32_t N) {
    const int64_t N2 = 2 * static_cast<int64_t>(N), N3 = 3 * static_cast<int64_t>(N);
    int64_t s = 0;
    addPiece(&s, sizeof(thermal_fusion_handle));
    addPiece(&s, sizeof(input_lists));
    addPiece(&s, N2 * sizeof(temp_obj_info));
    addPiece(&s, N2 * sizeof(temp_obj_info));
    addPiece(&s, N2);
    addPiece(&s, sizeof(track_lists));
    addPiece(&s, N3 * sizeof(obj_info));
    addPiece(&s, N3 * sizeof(obj_info));
    addPiece(&s, N3);
    addPiece(&s, 4 * N3);
    addPiece(&s, 4 * N3);
    addPiece(&s, sizeof(feature_utils_handle));
    return alignUp(s);
}

// Returns a byte count or a negative error, so the sign has to be checked before the value is used
// as a size.
int64_t od_mov_thermal_fusion_calc_memsize(const od_mov_fusion_create_info* info) {
    if (!info || info->max_rect_num < 1) return ZVIVS_MOTION_EFAIL;
    const int64_t cell = feature_utils_calc_memsize_cell_result_handle(kOneCell, kNeighbours);
    if (cell < 0) return ZVIVS_MOTION_EFAIL;
    return pieces(info->max_rect_num) + 2 * cell;
}

// Lays out the handle and all its arrays in the caller's buffer, starting at *cursor. Work is done
// on a local copy of the cursor, and both *cursor and *slot are written only after every step has
// succeeded, so a failure leaves the caller's values as they were.
int od_mov_thermal_fusion_create(void** slot, uint8_t** cursor,
                                 const od_mov_fusion_create_info* info) {
    if (!slot || !cursor || !*cursor || !info || info->max_rect_num < 1) return ZVIVS_MOTION_EPARAM;
    const int32_t N = info->max_rect_num;
    uint8_t* c = *cursor;
    auto* h = carveOf<thermal_fusion_handle>(&c);
    auto* l = carveOf<input_lists>(&c);
    h->lists = l;
    l->capacity = 2 * N;
    l->dets = carveOf<temp_obj_info>(&c, 2 * N);
    l->mds = carveOf<temp_obj_info>(&c, 2 * N);
    l->used = static_cast<uint8_t*>(carve(&c, 2 * N));
    auto* t = carveOf<track_lists>(&c);
    h->p_thermal_track_handle = t;
    t->capacity = 3 * N;
    t->dets = carveOf<obj_info>(&c, 3 * N);
    t->mds = carveOf<obj_info>(&c, 3 * N);
    t->work_byte = static_cast<uint8_t*>(carve(&c, 3 * N));
    t->work_a = carveOf<int32_t>(&c, 3 * N);
    t->work_b = carveOf<int32_t>(&c, 3 * N);
    h->p_feature_utils_handle = carveOf<feature_utils_handle>(&c);
    int rc = feature_utils_create_cell_result_handle(&h->p_thermal_cell_result_handle, &c, kOneCell,
                                                     kNeighbours);
    if (rc != 0) {
        OD_LOGE("%s return error! code:%d\n",
                "feature_utils_create_cell_result_handle(&(p_thermal_fusion_handle->"
                "p_thermal_cell_result_handle), &p_temp_buf_tmp_use, one_cell_max_search_rect_num, "
                "neighborhood_num)",
                rc);
        return rc;
    }
    rc = feature_utils_create_cell_result_handle(&h->p_thermal_output_result_handle, &c, kOneCell,
                                                 kNeighbours);
    if (rc != 0) {
        OD_LOGE(
            "%s return error! code:%d\n",
            "feature_utils_create_cell_result_handle(&(p_thermal_fusion_handle->"
            "p_thermal_output_result_handle), &p_temp_buf_tmp_use, one_cell_max_search_rect_num, "
            "neighborhood_num)",
            rc);
        return rc;
    }
    *cursor = c;
    *slot = h;
    return 0;
}

// Narrows the shared overlap measure to an integer. The limits 250, 400 and 450 used in the
// matching steps are in this measure's units, and the mode has to stay the one each limit was
// paired with.
int32_t ov(const od_rect_t& a, const od_rect_t& b, int32_t mode) {
    return static_cast<int32_t>(od_mov_rect_overlap_1024(a, b, mode));
}

// temp_obj_info_to_obj_info: the object fields of an input entry into a track.
void takeFields(obj_info* t, const temp_obj_info* s) {
    if (!s || !t) {
        OD_LOGE("p_temp_obj_info == NULL || p_obj_info == NULL \n");
        return;
    }
    // Copies only the object fields. The id, det_flag, dis_flag and the link data belong to the
    // track and are left to the caller, which lets a matched track keep its identity.
    t->box = s->box;
    t->conf = s->conf;
    t->bold_type = s->bold_type;
    t->sub_type = s->sub_type;
    t->layerId = s->layerId;
    t->cellId = s->cellId;
    t->anchorId = s->anchorId;
    t->detmode = s->detmode;
}

// od_result_to_temp_obj_info: an input object into a detection entry.
void od_result_to_temp_obj_info(temp_obj_info* d, const zvivs_od_obj_info_v2_t* o) {
    if (!d || !o) {
        OD_LOGE("p_temp_obj_info == NULL || p_od_obj_info == NULL \n");
        return;
    }
    d->flag = 1;
    d->box = objBox(*o);
    d->conf = o->conf;
    d->bold_type = o->bold_type;
    d->sub_type = o->sub_type;
    d->layerId = o->layerId;
    d->cellId = o->cellId;
    d->anchorId = o->anchorId;
    d->detmode = o->detmode;
}

// A motion-track rectangle into an entry that carries only its box.
void md_rect_to_temp_obj_info(temp_obj_info* d, const od_rect_t* r) {
    if (!d || !r) {
        OD_LOGE("p_temp_obj_info == NULL || p_obj_rect_info == NULL \n");
        return;
    }
    // Clears the whole entry, since a motion rectangle has no class, layer or confidence, and
    // takeFields would otherwise copy leftovers from an earlier frame into the track.
    std::memset(d, 0, sizeof(*d));
    d->box = *r;
}

// A detection track into an output object.
void obj_info_to_od_result(const obj_info* d, zvivs_od_obj_info_v2_t* o) {
    if (!d || !o) {
        OD_LOGE("p_obj_info == NULL || p_od_obj_info == NULL \n");
        return;
    }
    setObjBox(o, d->box);
    o->conf = d->conf;
    o->bold_type = d->bold_type;
    o->sub_type = d->sub_type;
    o->layerId = d->layerId;
    o->cellId = d->cellId;
    o->anchorId = d->anchorId;
    o->detmode = d->detmode;
}

// A motion track into an output motion object.
void md_rect_to_od_result(const od_rect_t* r, zvivs_od_obj_info_v2_t* o) {
    if (!r || !o) {
        OD_LOGE("p_md_rect == NULL || p_od_obj_info == NULL \n");
        return;
    }
    setObjBox(o, *r);
    // A token confidence, the same as continueFromMotion gives to tracks it keeps alive.
    o->conf = 0.0001f;
    o->bold_type = 0;
    // A motion object comes from no feature cell, so the three source indices are marked as
    // absent.
    o->cellId = o->layerId = o->anchorId = -1;
    o->detmode = 1;
}

// Fills the input lists for this frame. Both pointers must be non-null even when their counts are
// zero. Entries beyond the capacity are dropped with a warning and the frame continues with those
// already copied.
int fusion_input_result(thermal_fusion_handle* h, const od_mov_interface_fusion_input* in) {
    if (!in->objs || !in->md_track_rects) {
        OD_LOGE("pmd_track_rect or pod_result is NULL in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        OD_LOGE("%s return error! code:%d\n",
                "fusion_input_result(p_thermal_fusion_handle, p_od_mov_fusion_input, "
                "p_od_mov_fusion_contorl_param)",
                ZVIVS_MOTION_EPARAM);
        return ZVIVS_MOTION_EPARAM;
    }
    input_lists* l = h->lists;
    std::memset(l->used, 0, static_cast<size_t>(l->capacity));
    l->det_num = 0;
    for (int32_t i = 0; i < in->obj_num; ++i) {
        if (l->det_num >= l->capacity) {
            OD_LOGW("input is bigger than %d in %s:%d \n", l->capacity, KV_SOURCE_FILE_NAME,
                    __LINE__);
            break;
        }
        od_result_to_temp_obj_info(&l->dets[l->det_num++], &in->objs[i]);
    }
    l->md_num = 0;
    for (int32_t i = 0; i < in->md_track_num; ++i) {
        if (l->md_num >= l->capacity) {
            OD_LOGW("input is bigger than %d in %s:%d \n", l->capacity, KV_SOURCE_FILE_NAME,
                    __LINE__);
            break;
        }
        md_rect_to_temp_obj_info(&l->mds[l->md_num++], &in->md_track_rects[i]);
    }
    return 0;
}

// Matches motion rectangles to motion tracks in two rounds. Each rectangle first names its best
// track, then each track takes the best rectangle that named it. A rectangle that loses gets no
// second choice and starts a track of its own: if A scores 600 and B 500 against track 0, A
// updates track 0 and B becomes new.
void stepMotionTracks(track_lists* t, const input_lists* l) {
    int32_t* best = t->work_a;
    int32_t* score = t->work_b;
    uint8_t* taken = t->work_byte;
    for (int32_t r = 0; r < l->md_num; ++r) {
        // A rectangle that overlaps nothing also ends up naming track 0, but with score 0, so the
        // limit of 250 below keeps it from being matched there.
        best[r] = 0;
        score[r] = 0;
        taken[r] = 0;
        for (int32_t k = 0; k < t->md_count; ++k) {
            const int32_t s = ov(l->mds[r].box, t->mds[k].box, 2);
            if (s > score[r]) {
                score[r] = s;
                best[r] = k;
            }
        }
    }
    for (int32_t k = 0; k < t->md_count; ++k) {
        int32_t pick = -1;
        for (int32_t r = 0; r < l->md_num; ++r)
            if (best[r] == k && !taken[r] && (pick < 0 || score[r] > score[pick])) pick = r;
        // The limit is exclusive: a score of 250 leaves the track unmatched and turns the
        // rectangle into a new track, while 251 updates it.
        if (pick < 0 || score[pick] <= 250) continue;
        taken[pick] = 1;
        obj_info& m = t->mds[k];
        m.det_flag = 1;
        m.dis_flag = 0;
        takeFields(&m, &l->mds[pick]);
    }
    for (int32_t r = 0; r < l->md_num; ++r) {
        if (taken[r]) continue;
        if (t->md_count >= t->capacity) {
            OD_LOGW("new add obj is bigger than %d in %s:%d \n", t->capacity, KV_SOURCE_FILE_NAME,
                    __LINE__);
            break;
        }
        obj_info& m = t->mds[t->md_count++];
        // The slot may still hold a track that was dropped or flushed, so it is cleared before
        // use. This also gives the new track a zero miss count and no links.
        std::memset(&m, 0, sizeof m);
        m.id = t->next_md_id++;
        m.det_flag = 1;
        takeFields(&m, &l->mds[r]);
    }
}

// Matches detections to detection tracks the other way round: each track names its best detection,
// and when several name the same one, the track with the larger overlap gets it, the earlier track
// winning a tie. A losing track is not offered its second best and stays lost for the later steps.
// Class is not compared, so a matched track takes over the detection's class.
void stepDetectionTracks(track_lists* t, input_lists* l) {
    int32_t* owner = t->work_a;
    for (int32_t d = 0; d < l->det_num; ++d) owner[d] = -1;
    for (int32_t k = 0; k < t->det_count; ++k) {
        const od_rect_t& tb = t->dets[k].box;
        const int32_t at = rectArea(tb);
        int32_t cand = -1, best = 0;
        for (int32_t d = 0; d < l->det_num; ++d) {
            const int32_t ad = rectArea(l->dets[d].box);
            // The areas must lie within a factor of five of each other, limits excluded. A track
            // of area 1000 accepts detections of area 201 to 4999. Beyond this any positive
            // overlap is enough, as there is no minimum score.
            if (!(ad < 5 * at && at < 5 * ad)) continue;
            const int32_t s = ov(l->dets[d].box, tb, 2);
            if (s > best) {
                best = s;
                cand = d;
            }
        }
        if (cand < 0) continue;
        if (owner[cand] < 0)
            owner[cand] = k;
        else if (ov(l->dets[cand].box, tb, 2) > ov(l->dets[cand].box, t->dets[owner[cand]].box, 2))
            owner[cand] = k;
    }
    for (int32_t d = 0; d < l->det_num; ++d) {
        if (owner[d] < 0) continue;
        obj_info& tr = t->dets[owner[d]];
        tr.det_flag = 1;
        tr.dis_flag = 0;
        // Every object field is replaced, including layer and cell, so a later search for this
        // track starts where the detector last saw it.
        takeFields(&tr, &l->dets[d]);
        l->used[d] = 1;
    }
    for (int32_t d = 0; d < l->det_num; ++d) {
        if (owner[d] >= 0) continue;
        if (t->det_count >= t->capacity) {
            OD_LOGW("new add obj is bigger than %d in %s:%d \n", t->capacity, KV_SOURCE_FILE_NAME,
                    __LINE__);
            break;
        }
        obj_info& tr = t->dets[t->det_count++];
        std::memset(&tr, 0, sizeof tr);
        // Taken after the clearing above, which would otherwise wipe the id.
        tr.id = t->next_det_id++;
        tr.det_flag = 1;
        takeFields(&tr, &l->dets[d]);
        l->used[d] = 1;
    }
}

// Must run after both matching steps, since it looks only at detection tracks whose det_flag is
// still 0. Rectangles are not reserved: two lost tracks may take the same one, and
// removeDuplicates later drops one of the resulting identical boxes.
void continueFromMotion(track_lists* t, const input_lists* l) {
    for (int32_t k = 0; k < t->det_count; ++k) {
        obj_info& tr = t->dets[k];
        // Tracks of class 2 are never continued from motion; they go on to the feature search
        // instead.
        if (tr.det_flag || tr.bold_type == 2) continue;
        const int32_t at = rectArea(tr.box);
        int32_t pick = -1, best = 0;
        for (int32_t r = 0; r < l->md_num; ++r) {
            const int32_t ar = rectArea(l->mds[r].box);
            // Tighter than the factor of five used for detections: a track of area 1000 accepts
            // motion rectangles of area 501 to 1999.
            if (!(ar < 2 * at && at < 2 * ar)) continue;
            const int32_t s = ov(l->mds[r].box, tr.box, 2);
            if (s > best) {
                best = s;
                pick = r;
            }
        }
        if (pick < 0 || best <= 250) continue;
        tr.det_flag = 1;
        tr.box = l->mds[pick].box;
        // The old cell no longer fits the new box. With -1, tfu_get_cell_results_by_point derives
        // a cell from the box if the track needs a feature search in a later frame. The layer is
        // kept, because that search still needs it.
        tr.cellId = -1;
        tr.detmode = 1;
        tr.conf = 0.0001f;
    }
}

// Collects in out the candidates from the track's cell and its neighbours on the track's own
// layer. A return of 0 with an empty list is normal and means nothing to search, as for a track
// without a layer or a layer without data; negative values are errors that end the frame. A
// missing cell is computed and stored in the track.
int tfu_get_cell_results_by_point(obj_info* tr, const feature_utils_handle* reader,
                                  feature_cell_result_handle* cells,
                                  feature_cell_result_handle* out) {
    // Reset before any early return, so that the caller never reads the candidates of the previous
    // track.
    out->count = 0;
    if (tr->layerId < 0) {
        OD_LOGI("[od_mov tfu] feature layer_id is wrong in %s: %d \n", KV_SOURCE_FILE_NAME,
                __LINE__);
        return 0;
    }
    if (reader->layer_num < 1) {
        OD_LOGE("layer_num is NAN in %s:%d \n", KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (tr->layerId >= reader->layer_num) {
        OD_LOGE("layer_id %d is illegl in (0, %d) in %s:%d \n", tr->layerId, reader->layer_num,
                KV_SOURCE_FILE_NAME, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const feature_layer_params& lp = reader->feature_inner_control_params[tr->layerId];
    const zvivs_od_feature_t* f = reader->p_feature[tr->layerId];
    if (lp.width < 1 || lp.height < 1 || !f) return 0;
    if (tr->cellId == -1) {
        // A track kept by motion has no cell: the cell under the centre of its box in the network.
        od_rect_t net{};
        const feature_layer_params& p0 = reader->feature_inner_control_params[0];
        od_mov_map_rect_to_net(&tr->box, reader->src_width, reader->src_height, &net, f->net_width,
                               f->net_height, lp.is_use_letterbox, p0.region.enable, &p0.region);
        // Network pixels per cell, at least 1 so that the divisions below are defined. With a
        // network width of 640 and a layer width of 80 the stride is 8; a box centre at (324, 100)
        // gives column 40, row 12 and cell 12 * 80 + 40 = 1000.
        const int32_t stride = f->net_width / lp.width > 0 ? f->net_width / lp.width : 1;
        int32_t col = (net.ulx + net.lrx) / 2 / stride, row = (net.uly + net.lry) / 2 / stride;
        // A centre that maps outside the grid is moved to the nearest border cell, which keeps the
        // computed cell id within the layer.
        col = col < 0 ? 0 : (col >= lp.width ? lp.width - 1 : col);
        row = row < 0 ? 0 : (row >= lp.height ? lp.height - 1 : row);
        tr->cellId = col + row * lp.width;
    }
    // Covers cell ids that came with the track rather than from the calculation above; one outside
    // the grid yields no candidates.
    if (tr->cellId < 0 || tr->cellId >= lp.cell_num) return 0;
    const int32_t cx = tr->cellId % lp.width, cy = tr->cellId / lp.width;
    for (int32_t y = -1; y <= 1; ++y)
        for (int32_t x = -1; x <= 1; ++x) {
            // Neighbours beyond the grid are skipped, so a corner cell searches 4 cells instead of
            // 9.
            if (cx + x < 0 || cy + y < 0 || cx + x >= lp.width || cy + y >= lp.height) continue;
            const int rc = feature_utils_get_result_by_single_layer_single_cell(
                reader, tr->layerId, cx + x, cy + y, cells);
            if (rc < 0) {
                OD_LOGE("%s return error! code:%d\n",
                        "feature_utils_get_result_by_single_layer_single_cell(p_handle, "
                        "p_obj_info[0].layer_id, cell_x+x, cell_y+y, p_cell_result_handle)",
                        rc);
                return rc;
            }
            // Once out is full, further candidates are left out without a message. The words
            // fields are not copied here; generateLost fills them before they are read.
            for (int32_t i = 0; i < cells->count && out->count < out->capacity; ++i) {
                const search_obj_info& s = cells->records[i];
                search_obj_info& d = out->records[out->count++];
                d.box = s.box;
                d.obj_conf = s.obj_conf;
                d.cls_conf = s.cls_conf;
                d.layerId = s.layerId;
                d.cellId = s.cellId;
                d.score = s.score;
                d.bold_type = s.bold_type;
                d.sub_type = s.sub_type;
            }
        }
    return 0;
}

// Drops candidates that overlap a current detection with an IoU above 0.45, since that object is
// already accounted for and a lost track must not jump onto it. Survivors are moved forward in
// place with their order kept, and *count is lowered to match.
int filter_cell_result_by_input_result(int32_t* count, search_obj_info* cand,
                                       const od_mov_interface_fusion_input* in) {
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        bool near = false;
        for (int32_t k = 0; k < in->obj_num && !near; ++k)
            near = rect_iou_float(cand[i].box, objBox(in->objs[k])) > 0.45f;
        if (near) continue;
        if (kept != i) cand[kept] = cand[i];
        ++kept;
    }
    *count = kept;
    return 0;
}

// The strategy's own failure line; the caller adds the lines of the steps around it.
int strategyFailed(int rc, bool custom) {
    OD_LOGE("%s return error! code:%d\n",
            custom ? "generate_lost_obj_info_by_custom_strategy(p_thermal_fusion_handle, "
                     "p_od_mov_fusion_input, p_od_mov_fusion_contorl_param)"
                   : "generate_lost_obj_info_by_default_strategy(p_thermal_fusion_handle, "
                     "p_od_mov_fusion_input, p_od_mov_fusion_contorl_param)",
            rc);
    return rc;
}

// Searches the feature layers for tracks that are still lost. One call handles the tracks whose
// md_link equals the custom argument, so process calls it twice and each lost track gets exactly
// one strategy. The custom strategy, for tracks linked to motion in the previous frame, accepts a
// candidate of any class; the default one insists on the track's class.
int generateLost(thermal_fusion_handle* h, const od_mov_interface_fusion_input* in,
                 const od_mov_interface_fusion_control_param* c, bool custom) {
    track_lists* t = h->p_thermal_track_handle;
    feature_cell_result_handle* out = h->p_thermal_output_result_handle;
    for (int32_t k = 0; k < t->det_count; ++k) {
        obj_info& tr = t->dets[k];
        if (tr.det_flag || (tr.md_link != 0) != custom) continue;
        int rc = tfu_get_cell_results_by_point(&tr, h->p_feature_utils_handle,
                                               h->p_thermal_cell_result_handle, out);
        if (rc < 0) {
            OD_LOGE("%s return error! code:%d\n",
                    "tfu_get_cell_results_by_point(&(p_obj_info_list[i]), "
                    "p_thermal_fusion_handle->p_feature_utils_handle, "
                    "p_thermal_fusion_handle->p_thermal_cell_result_handle, "
                    "p_thermal_fusion_handle->p_thermal_output_result_handle)",
                    rc);
            return strategyFailed(rc, custom);
        }
        int32_t n = out->count;
        search_obj_info* cand = out->records;
        for (int32_t i = 0; i < n; ++i) {
            // The first word holds the candidate's foreground ratio and the second its IoU with
            // the track's last box. Both are read by the threshold test below.
            cand[i].words[0] = od_mov_fg_ratio(cand[i].box, c->src_width, c->src_height, in->fg,
                                               in->mask_width, in->mask_height);
            cand[i].words[1] = rect_iou_float(cand[i].box, tr.box);
        }
        rc = filter_cell_result_by_input_result(&n, cand, in);
        if (rc != 0) {
            OD_LOGE("%s return error! code:%d\n",
                    "filter_cell_result_by_input_result(&cell_result_num, p_cell_result, "
                    "p_od_mov_fusion_input, p_od_mov_fusion_contorl_param)",
                    rc);
            return strategyFailed(rc, custom);
        }
        for (int32_t i = 0; i < n; ++i) {
            // Translates the network's class number, counted from 1, through the caller's table:
            // class 3 reads entry 2. Numbers outside 1 to 32, or a missing table, give class 0.
            // This must come before the class comparison, because the track's class came from the
            // input objects.
            const int32_t b = cand[i].bold_type;
            cand[i].bold_type =
                (b >= 1 && b <= kClassMapEntries && c->class_map) ? c->class_map[b - 1] : 0;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i) {
            const search_obj_info& s = cand[i];
            if (!custom && s.bold_type != tr.bold_type) continue;
            // A candidate must lie near the old box and also show either foreground or a high
            // score. With limits of 0.3 for IoU, 0.2 for foreground and 0.6 for high score, a
            // candidate with IoU 0.5 and foreground 0.05 passes at score 0.7 but not at 0.4.
            if (!(s.words[1] > c->track_search_iou_thresh &&
                  (s.words[0] > c->track_search_fg_thresh || s.score > c->search_high_conf_thresh)))
                continue;
            if (kept != i) cand[kept] = cand[i];
            ++kept;
        }
        int32_t best = -1;
        for (int32_t i = 0; i < kept; ++i)
            if (cand[i].score > 0.0f && (best < 0 || cand[i].score > cand[best].score)) best = i;
        // The winner must still beat the general confidence limit. If it does not, the track stays
        // lost and its miss count grows this frame.
        if (best < 0 || !(cand[best].score > c->track_search_conf_thresh)) continue;
        tr.det_flag = 1;
        tr.box = cand[best].box;
        // Moving the layer and cell along lets the next search start from the new position. The
        // class is left alone, so a track found under the custom strategy keeps the one it had.
        tr.layerId = cand[best].layerId;
        tr.cellId = cand[best].cellId;
        tr.detmode = 1;
        tr.conf = cand[best].score;
    }
    return 0;
}

// Area of a as a whole percentage of b, rounded down: 700 against 1000 gives 70. An empty b gives
// 0, which fails the lower limits used by linkTracks.
int32_t areaRatio100(const od_rect_t& a, const od_rect_t& b) {
    const int32_t ab = rectArea(b);
    return ab > 0 ? rectArea(a) * 100 / ab : 0;
}

// Rebuilds the relation between motion and detection tracks: it confirms old links, adds new ones,
// prunes dead ones and finally marks motion tracks covered without a link. It needs this frame's
// det_flag and the updated miss counts, so it runs after the search and after the counts are
// raised. Only motion tracks seen in this frame confirm or gain links.
void linkTracks(track_lists* t) {
    for (int32_t k = 0; k < t->det_count; ++k) t->dets[k].md_link = 0;
    for (int32_t k = 0; k < t->md_count; ++k) t->mds[k].is_overlap_flag = 0;
    for (int32_t m = 0; m < t->md_count; ++m) {
        obj_info& mt = t->mds[m];
        if (!mt.det_flag) continue;
        for (int32_t e = 0; e < mt.now_overlap_num; ++e) {
            overlap_entry& en = mt.overlaps[e];
            obj_info* d = nullptr;
            for (int32_t k = 0; k < t->det_count && !d; ++k)
                if (t->dets[k].id == en.od_id) d = &t->dets[k];
            // The detection track has been dropped since the link was made. The entry is only
            // marked here and keeps its slot until the pruning loop.
            if (!d) {
                en = {en.od_id, 0, 100, -1};
                continue;
            }
            const int32_t v = ov(mt.box, d->box, 1), r = areaRatio100(mt.box, d->box);
            // An existing link needs the motion box to have at least 71 percent of the detection's
            // area, whereas a new link below needs 31. Confirming also refreshes the stored flags,
            // which the pruning loop relies on.
            if (v > 400 && r >= 71 && r <= 1999) {
                d->md_link = 1;
                en = {en.od_id, d->det_flag, d->dis_flag, v};
            } else {
                en = {en.od_id, 0, 100, -1};
            }
        }
    }
    for (int32_t m = 0; m < t->md_count; ++m) {
        obj_info& mt = t->mds[m];
        if (!mt.det_flag) continue;
        for (int32_t k = 0; k < t->det_count; ++k) {
            obj_info& d = t->dets[k];
            // A detection track already linked in this frame is passed over, so here the first
            // suitable motion track gets it.
            if (d.md_link) continue;
            if (mt.now_overlap_num >= kOverlapEntries) {
                OD_LOGI("count is bigger than %d, in %s:%d \n", kOverlapEntries,
                        KV_SOURCE_FILE_NAME, __LINE__);
                break;
            }
            const int32_t v = ov(mt.box, d.box, 1), r = areaRatio100(mt.box, d.box);
            if (v > 400 && r >= 31 && r <= 1999) {
                mt.overlaps[mt.now_overlap_num++] = {d.id, d.det_flag, d.dis_flag, v};
                d.md_link = 1;
            }
        }
    }
    for (int32_t m = 0; m < t->md_count; ++m) {
        obj_info& mt = t->mds[m];
        int32_t kept = 0;
        for (int32_t e = 0; e < mt.now_overlap_num; ++e)
            if (mt.overlaps[e].match_det_flag == 1 || mt.overlaps[e].match_dis_flag <= 4)
                mt.overlaps[kept++] = mt.overlaps[e];
        mt.now_overlap_num = kept;
        if (kept > 0) mt.is_overlap_flag = 1;
    }
    for (int32_t k = 0; k < t->det_count; ++k) {
        const obj_info& d = t->dets[k];
        if (!d.det_flag) continue;
        for (int32_t m = 0; m < t->md_count; ++m) {
            obj_info& mt = t->mds[m];
            if (!mt.det_flag || mt.is_overlap_flag != 0) continue;
            // Catches motion boxes that are too small for a link. A motion box of area 200 on a
            // detection of area 1000 has ratio 20 and is not linked, but the reverse ratio is 500,
            // so with enough overlap it is marked as explained and not reported.
            if (ov(mt.box, d.box, 1) > 400 && areaRatio100(d.box, mt.box) > 60)
                mt.is_overlap_flag = 100;
        }
    }
}

// Keeps one track of each pair whose IoU is above 0.35: the one with the higher confidence, or the
// earlier one on a tie. A track held by motion carries confidence 0.0001 and so gives way to a
// more confident one.
void removeDuplicates(track_lists* t) {
    auto remove = [&](int32_t k) {
        // The last record fills the gap, which changes the order and makes stored indices invalid.
        t->dets[k] = t->dets[t->det_count - 1];
        t->dets[t->det_count - 1].dis_flag = 100;
        t->det_count -= 1;
    };
    int32_t i = 0;
    while (i < t->det_count) {
        bool again = false;
        int32_t j = i + 1;
        while (j < t->det_count) {
            if (rect_iou_float(t->dets[i].box, t->dets[j].box) > 0.35f) {
                if (!(t->dets[j].conf > t->dets[i].conf)) {
                    remove(j);
                    // Index j now holds the record moved in from the end, so it is checked again
                    // without advancing.
                    continue;
                }
                remove(i);
                // The record moved into slot i has not been compared with those after it, so slot
                // i is scanned afresh. Earlier slots need no second look, because they were
                // already compared with every record that remained.
                again = true;
                break;
            }
            ++j;
        }
        if (!again) ++i;
    }
}

// Writes at most N objects, detection tracks first, so motion objects get only the room that is
// left. Lost tracks stay in the lists but are not reported. On a size mismatch or a null array the
// output is untouched, although the tracks have already been advanced.
int get_output_result(thermal_fusion_handle* h, zvivs_od_frame_result_v2_t* out, int32_t N) {
    if (out->size != sizeof(zvivs_od_frame_result_v2_t) || !out->objs) {
        OD_LOGE("zvivs_od_frame_result_v2_t head file version is not equal \n");
        OD_LOGE("%s return error! code:%d\n",
                "get_output_result(p_thermal_fusion_handle, p_od_mov_fusion_contorl_param, "
                "p_od_mov_fusion_output)",
                ZVIVS_MOTION_EPARAM);
        return ZVIVS_MOTION_EPARAM;
    }
    const track_lists* t = h->p_thermal_track_handle;
    OD_LOGI(" inner od output result \n");
    for (int32_t k = 0; k < t->det_count; ++k) {
        const obj_info& d = t->dets[k];
        OD_LOGI(
            "i: %d, ulx: %d, uly: %d, lrx: %d, lry:%d, det_flag: %d, dis_flag: %d, "
            "detmode_type:%d, "
            "bold_type: %d, confidence: %f \n",
            k, d.box.ulx, d.box.uly, d.box.lrx, d.box.lry, d.det_flag, d.dis_flag, d.detmode,
            d.bold_type, d.conf);
    }
    int32_t n = 0;
    for (int32_t k = 0; k < t->det_count && n < N; ++k) {
        const obj_info& d = t->dets[k];
        if (d.det_flag != 1) continue;
        obj_info_to_od_result(&d, &out->objs[n++]);
    }
    OD_LOGI(" inner md output result \n");
    for (int32_t m = 0; m < t->md_count; ++m) {
        const obj_info& mt = t->mds[m];
        OD_LOGI(
            "i: %d, ulx: %d, uly: %d, lrx: %d, lry:%d, det_flag: %d, dis_flag: %d, "
            "is_overlap_flag: "
            "%d, now_overlap_num: %d \n",
            m, mt.box.ulx, mt.box.uly, mt.box.lrx, mt.box.lry, mt.det_flag, mt.dis_flag,
            mt.is_overlap_flag, mt.now_overlap_num);
        for (int32_t e = 0; e < mt.now_overlap_num; ++e)
            OD_LOGI("j: %d, od_id: %d, overlap:%d, match_det_flag:%d, match_dis_flag:%d \n", e,
                    mt.overlaps[e].od_id, mt.overlaps[e].overlap, mt.overlaps[e].match_det_flag,
                    mt.overlaps[e].match_dis_flag);
    }
    for (int32_t m = 0; m < t->md_count && n < N; ++m) {
        const obj_info& mt = t->mds[m];
        if (mt.is_overlap_flag != 0 || mt.det_flag != 1) continue;
        bool covered = false;
        for (int32_t k = 0; k < t->det_count && !covered; ++k)
            covered = t->dets[k].det_flag == 1 && ov(mt.box, t->dets[k].box, 2) > 450;
        if (covered) continue;
        md_rect_to_od_result(&mt.box, &out->objs[n++]);
    }
    out->count = n;
    return 0;
}

int failWith(int rc, const char* step) {
    OD_LOGE("%s return error! code:%d\n", step, rc);
    OD_LOGE("%s return error! code:%d\n",
            "obj_track_image(p_thermal_fusion_handle, p_od_mov_fusion_input, "
            "p_od_mov_fusion_contorl_param)",
            rc);
    return rc;
}

// Handles one frame. The order matters: feature data first, then cell ids, input copy, matching,
// continuation, search, aging, linking, clean-up and output. An error returns at once, and track
// changes made up to that point remain.
int od_mov_thermal_fusion_process(void* handle, od_mov_interface_fusion_input* in,
                                  zvivs_od_frame_result_v2_t* out,
                                  od_mov_interface_fusion_control_param* c) {
    auto* h = static_cast<thermal_fusion_handle*>(handle);
    if (!h || !in || !out || !c) return ZVIVS_MOTION_EPARAM;
    if (c->flush_data) {
        std::printf("[od_mov] get flush_data flag in %s\n", "od_mov_thermal_fusion_process");
        const int rc = od_mov_thermal_fusion_flush_cache_data(h);
        if (rc != 0) {
            OD_LOGE("%s return error! code:%d\n", "od_mov_thermal_fusion_flush_cache_data(pHandle)",
                    rc);
            return rc;
        }
        // Clearing the flag in the caller's record makes the request apply once; left set, it
        // would empty the tracks on every frame.
        c->flush_data = 0;
        std::printf("[od_mov] set flush_data flag %d in %s\n", 0, "od_mov_thermal_fusion_process");
    }
    // Both the cell correction and the candidate search read the layers through this reader, so it
    // has to be set up from the current frame before either runs.
    int rc = feature_utils_get_feature_info(h->p_feature_utils_handle, in->pfeature,
                                            in->det_layer_num, c->src_width, c->src_height);
    if (rc != 0) {
        OD_LOGE(
            "%s return error! code:%d\n",
            "feature_utils_get_feature_info(p_thermal_fusion_handle->p_feature_utils_handle, "
            "p_od_mov_fusion_input->pfeature, p_od_mov_fusion_input->det_layer_num, "
            "p_od_mov_fusion_contorl_param->src_width, p_od_mov_fusion_contorl_param->src_height)",
            rc);
        return rc;
    }
    for (int32_t i = 0; in->objs && i < in->obj_num; ++i) {
        search_obj_info so;
        std::memset(&so, 0, sizeof so);
        od_result_to_search_obj_info(&in->objs[i], &so);
        rc = feature_utils_modify_od_result_cellid(h->p_feature_utils_handle, &so);
        if (rc < 0) {
            OD_LOGE("%s return error! code:%d\n",
                    "feature_utils_modify_od_result_cellid(p_thermal_fusion_handle->"
                    "p_feature_utils_handle, &search_obj_info)",
                    rc);
            OD_LOGE("%s return error! code:%d\n",
                    "tfu_modify_od_result_cellid(p_thermal_fusion_handle, p_od_mov_fusion_input)",
                    rc);
            return rc;
        }
        // Written back into the caller's objects so that fusion_input_result copies the corrected
        // cell into the detection entries, and from there into the tracks.
        in->objs[i].cellId = so.cellId;
    }
    rc = fusion_input_result(h, in);
    if (rc != 0) return rc;
    track_lists* t = h->p_thermal_track_handle;
    // Marks all tracks as not yet found while leaving their miss counts alone. Without this, last
    // frame's flags would hide lost tracks from the continuation and search steps.
    for (int32_t k = 0; k < t->det_count; ++k) t->dets[k].det_flag = 0;
    for (int32_t k = 0; k < t->md_count; ++k) t->mds[k].det_flag = 0;
    stepMotionTracks(t, h->lists);
    stepDetectionTracks(t, h->lists);
    continueFromMotion(t, h->lists);
    rc = generateLost(h, in, c, true);
    if (rc != 0)
        return failWith(rc,
                        "generate_lost_obj_info(p_thermal_fusion_handle, p_od_mov_fusion_input, "
                        "p_od_mov_fusion_contorl_param)");
    rc = generateLost(h, in, c, false);
    if (rc != 0)
        return failWith(rc,
                        "generate_lost_obj_info(p_thermal_fusion_handle, p_od_mov_fusion_input, "
                        "p_od_mov_fusion_contorl_param)");
    // Aging comes after every step that can rescue a track, so only tracks that none of them found
    // are charged a miss.
    for (int32_t k = 0; k < t->det_count; ++k)
        if (!t->dets[k].det_flag) t->dets[k].dis_flag += 1;
    for (int32_t k = 0; k < t->md_count; ++k)
        if (!t->mds[k].det_flag) t->mds[k].dis_flag += 1;
    linkTracks(t);
    int32_t kept = 0;
    for (int32_t m = 0; m < t->md_count; ++m) {
        // Four misses are tolerated and the fifth removes the track. The compaction keeps the
        // order of the survivors.
        if (t->mds[m].dis_flag > 4) continue;
        if (kept != m) t->mds[kept] = t->mds[m];
        ++kept;
    }
    if (kept >= t->capacity)
        OD_LOGW("count is bigger than %d in %s:%d \n", t->capacity, KV_SOURCE_FILE_NAME, __LINE__);
    t->md_count = kept;
    // Run before the detection list is compacted. Links to a track removed here are noticed in the
    // next frame, when linkTracks no longer finds the id.
    removeDuplicates(t);
    kept = 0;
    for (int32_t k = 0; k < t->det_count; ++k) {
        if (t->dets[k].dis_flag > 4) continue;
        if (kept != k) t->dets[kept] = t->dets[k];
        ++kept;
    }
    if (kept >= t->capacity)
        OD_LOGW("count is bigger than %d in %s:%d \n", t->capacity, KV_SOURCE_FILE_NAME, __LINE__);
    t->det_count = kept;
    return get_output_result(h, out, in->max_obj);
}

// The handle lives entirely in the caller's buffer, so there is nothing to free.
int thermalRelease(void*) {
    return 0;
}

}  // namespace

// Forgets all tracks by resetting the two counts. Old records may stay in memory, because a slot
// is cleared when a new track takes it.
int od_mov_thermal_fusion_flush_cache_data(void* handle) {
    auto* h = static_cast<thermal_fusion_handle*>(handle);
    OD_CHECK(h != nullptr, "(pHandle != NULL)",
             "check pHandle is NULL in od_mov_thermal_fusion_flush_cache_data");
    OD_CHECK(h->p_thermal_track_handle != nullptr,
             "(p_thermal_fusion_handle->p_thermal_track_handle != NULL)",
             "check p_thermal_track_handle is NULL in od_mov_thermal_fusion_flush_cache_data");
    h->p_thermal_track_handle->det_count = 0;
    h->p_thermal_track_handle->md_count = 0;
    return 0;
}

// Entries are in the order size, create, process and release; the size function has to be called
// first, as create carves from a buffer of that size.
const od_mov_fusion_function_row kThermalFusionRow = {
    &od_mov_thermal_fusion_calc_memsize, &od_mov_thermal_fusion_create,
    &od_mov_thermal_fusion_process, &thermalRelease};

}  // namespace kvmotion
