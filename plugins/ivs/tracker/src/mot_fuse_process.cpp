// The fuse model's frame step: the frame's filtered detections become one person or vehicle record
// each (from the detector's relation metadata when it brings any, else by geometry), riders are
// put on their non-motor vehicles, and the fused detection list that association works on is
// written: per vehicle its main detection and one plate, per person its body and one part, then
// everything that belongs to no fusion.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_geometry.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

namespace {

// Builds the frame's fused list in stages that communicate through flags and pointers in the
// records. The loaders or the geometric grouping decide which persons exist, the rider step ties
// them to vehicles, and the output steps read valid, rel_mark and rider to choose what to copy.
// Input detections are not only read: some steps clear their valid flag or set their birth_mark,
// so the order of stages matters. The local steps share the model through FuseCtx, and emit is the
// one place where the list grows, up to the model's capacity.
const zvivs_pic_v2_t* picture(const void* image) {
    return static_cast<const zvivs_pic_v2_t*>(image);
}

// Used for log text, where a missing image simply shows as frame 0.
int32_t frameIndexOf(const void* image) {
    return image ? static_cast<int32_t>(picture(image)->index) : 0;
}

int32_t idOf(const mot_det_t* d) {
    return d ? d->det_id : -1;
}

// The frame's detection with that id, plates excluded.
mot_det_t* findDet(const mot_fused_input_t* in, int32_t det_id) {
    // Linear search in which the first match wins. The caller has limited det_num to the model's
    // capacity, so an id beyond that is reported as not found.
    for (int32_t i = 0; i < in->det_num; ++i)
        if (in->dets[i].det_id == det_id && !MOT_IsPlate(&in->dets[i])) return &in->dets[i];
    return nullptr;
}

// One relation node's objects into the next pedestrian record. Returns false once the list of
// attached objects is full.
struct RelationWalk {
    const mot_fused_input_t* in;
    mot_ped_output_t* out;
    // Counts attached parts over the whole walk; begin does not reset it, so the limit applies to
    // all nodes together and not to each one.
    int32_t attached;
    char line[512];
    // Length the text would have had without truncation, so it can pass the size of line. With
    // used at 508, adding " 1234" returns 5 and makes it 513; append then refuses further text
    // instead of computing a negative remaining size.
    size_t used;

    void begin(const char* head, int32_t node, int32_t rel_type, int32_t rel_num) {
        used = 0;
        line[0] = '\0';
        append(head, frameIndexOf(in->image), node, rel_type, rel_num);
    }
    template <typename... A>
    void append(const char* fmt, A... a) {
        if (used >= sizeof(line)) return;
        const int n = std::snprintf(line + used, sizeof(line) - used, fmt, a...);
        if (n > 0) used += static_cast<size_t>(n);
    }
    // The first detection found turns the zeroed record into a live one. A node whose objects all
    // fail the lookup keeps rel_mark 0, so its record takes up a place but yields no output.
    void attach(mot_fused_ped_t* r, mot_det_t* d) {
        if (!r->valid) {
            r->valid = 1;
            // The caller has already advanced out->num past this record, hence the minus one.
            r->index = out->num - 1;
            r->rel_mark = 1;
            r->kind = 1;
        }
        append(" %d", d->det_id);
        if (MOT_IsFace(d)) {
            // A later detection of the same part replaces the earlier one; this holds for the
            // other parts below too.
            r->face = d;
            std::memcpy(r->ref_rect, d->rect, sizeof(r->ref_rect));
        } else if (d->type == 1 && (d->sub_type <= 0 || d->sub_type == 5)) {
            r->body = d;
        } else if (MOT_IsHead(d)) {
            r->head = d;
        } else if (MOT_IsHeadShoulder(d)) {
            r->shoulder = d;
        } else {
            // A class without a slot here still makes the record valid and appears in the log, but
            // does not count as attached.
            return;
        }
        ++attached;
    }
};

// Kinds 2 and 19 share their node layout and differ in the class of the objects they use.
void loadRelationNodes(mot_fused_handle_t*, const mot_fused_input_t* in,
                       const mot_md_relation_t* rel, mot_ped_output_t* out, int32_t cls,
                       bool metadata) {
    const char* countText = metadata ? "[PedFaceFromMetadata] OD_Relation_Info: rel_node_num: %d.\n"
                                     : "OD_Relation_Info: rel_node_num:%d\n";
    const char* nodeHead = metadata ? "[DEBUG_OD_RELATION][Frame_Index:%d]obj_rel_node[%d] "
                                      "rel_type:%d rel_obj_num:%d rel_obj_info:"
                                    : "[DEBUG_OD_RELATION][Frame_Index:%d] obj_rel_node[%d] "
                                      "rel_type:%d rel_obj_num:%d rel_obj_info:";
    // Set before the checks so that metadata without nodes yields zero persons and not a leftover
    // count.
    out->num = 0;
    if (!rel || !rel->nodes || rel->node_num <= 0) {
        MOT_LOGI(countText, rel ? rel->node_num : 0);
        return;
    }
    MOT_LOGI(countText, rel->node_num);
    RelationWalk w{in, out, 0, {0}, 0};
    for (int32_t n = 0; n < rel->node_num && out->num < out->capacity; ++n) {
        const mot_md_rel_node_t& node = rel->nodes[n];
        if (node.rel_type != 1) continue;
        mot_fused_ped_t* r = &out->recs[out->num++];
        // attach relies on valid being 0 to recognise a new record, and part pointers left over
        // from before would refer to another frame's detections.
        std::memset(r, 0, sizeof(*r));
        w.begin(nodeHead, n, node.rel_type, node.rel_obj_num);
        for (int32_t k = 0; k < node.rel_obj_num && node.rel_obj_info && w.attached < out->capacity;
             ++k) {
            const mot_md_rel_obj_t* o = node.rel_obj_info[k];
            if (!o) {
                MOT_LOGW("obj_rel_node:%p obj_rel_node->obj_info[%d] is NULL!\n",
                         static_cast<const void*>(&node), k);
                continue;
            }
            // Objects of other classes are skipped without a warning: the plain relation uses
            // class 6, the metadata variant class 21.
            if (o->cls != cls) continue;
            mot_det_t* d = findDet(in, o->det_id);
            if (!d) {
                MOT_LOGW("det_id[%d] can't find input_det_info!\n", o->det_id);
                continue;
            }
            w.attach(r, d);
        }
        MOT_LOGI("%s\n", w.line);
    }
}

}  // namespace

void OD_Relation_Info(mot_fused_handle_t* h, const mot_fused_input_t* in, const void* relation,
                      mot_ped_output_t* out) {
    if (!in || !in->image) {
        MOT_LOGW("fuse_input_image is NULL!\n");
        return;
    }
    loadRelationNodes(h, in, static_cast<const mot_md_relation_t*>(relation), out, 6, false);
}

void PedFaceFromMetadata(mot_fused_handle_t* h, const mot_fused_input_t* in, const void* relation,
                         mot_ped_output_t* out) {
    if (!in || !in->image) {
        MOT_LOGW("[PedFaceFromMetadata] Fuse_input_image is NULL!\n");
        return;
    }
    loadRelationNodes(h, in, static_cast<const mot_md_relation_t*>(relation), out, 21, true);
}

// Same walk as loadRelationNodes, but the nodes of this layout list detection ids directly, so
// there is no object pointer to check and no class to filter by.
void PedFaceFromOD(mot_fused_handle_t*, const mot_fused_input_t* in, const void* relation,
                   mot_ped_output_t* out) {
    if (!in || !in->image) {
        MOT_LOGW("[PedFaceFromOD] Fuse_input_image is NULL!\n");
        return;
    }
    const auto* rel = static_cast<const mot_md_queue_relation_t*>(relation);
    out->num = 0;
    MOT_LOGI("[PedFaceFromOD] OD_Relation_Info: rel_node_num:%d\n", rel ? rel->node_num : 0);
    if (!rel || !rel->nodes) return;
    RelationWalk w{in, out, 0, {0}, 0};
    for (int32_t n = 0; n < rel->node_num && out->num < out->capacity; ++n) {
        const mot_md_queue_node_t& node = rel->nodes[n];
        if (node.rel_type != 1) continue;
        mot_fused_ped_t* r = &out->recs[out->num++];
        std::memset(r, 0, sizeof(*r));
        w.begin(
            "[DEBUG_OD_RELATION][Frame_Index:%d]obj_rel_node[%d] rel_type:%d rel_obj_num:%d "
            "rel_obj_info:",
            n, node.rel_type, node.rel_obj_num);
        for (int32_t k = 0; k < node.rel_obj_num && node.det_ids && w.attached < out->capacity;
             ++k) {
            mot_det_t* d = findDet(in, node.det_ids[k]);
            if (!d) {
                MOT_LOGW("det_id[%d] can't find input_det_info!\n", node.det_ids[k]);
                continue;
            }
            w.attach(r, d);
        }
        MOT_LOGI("%s\n", w.line);
    }
}

namespace {

struct FuseCtx {
    mot_fuse_model_t* m;
    mot_enviro_t* env;
    const mot_fuse_input_t* in;
    int32_t W, H;
};

// Appends a copy of src to the fused list and links it to its origin. Returns null when the list
// is full, which callers must check before touching the copy. Since it is a copy, later changes to
// its type, box or birth_mark leave the source detection alone.
mot_det_t* emit(FuseCtx& c, const mot_det_t* src, int32_t link_kind, void* link) {
    mot_fuse_model_t* m = c.m;
    if (m->det_num >= m->capacity) return nullptr;
    mot_det_t* d = &m->dets[m->det_num];
    // The slot's own feature pointer is saved around the memcpy; otherwise the slot would end up
    // with the source's pointer and lose its own.
    float* own = d->own_feature;
    std::memcpy(d, src, sizeof(*d));
    d->own_feature = own;
    d->index = m->det_num++;
    d->link_kind = link_kind;
    d->link = link;
    return d;
}

// Drops a person's body when another person's head, face or shoulder lies in the area just below
// this person's head. Only the record's pointer is cleared, so the other parts can still be
// output. The test reads the other records' heads, faces and shoulders but not their bodies, so
// the result does not depend on the order of the records.
void crowdBodies(FuseCtx& c) {
    mot_fuse_model_t* m = c.m;
    int32_t removed = 0;
    for (int32_t i = 0; i < m->ped_num; ++i) {
        mot_fused_ped_t* a = &m->ped[i];
        if (a->rel_mark != 1 || !a->body) continue;
        int16_t ref[4];
        const mot_det_t* top = a->head ? a->head : a->face;
        if (top) {
            std::memcpy(ref, top->box, sizeof(ref));
            // box holds centre and size, so adding the height moves the area down by one head. A
            // head centred at y 100 with height 40 spans 80 to 120; the area becomes 120 to 160,
            // directly beneath it.
            ref[1] = static_cast<int16_t>(ref[1] + ref[3]);
        } else if (a->shoulder) {
            std::memcpy(ref, a->shoulder->box, sizeof(ref));
            // A shoulder box moves by half its height: centred at 100 with height 60, it shifts
            // from 70 to 130 down to 100 to 160.
            ref[1] = static_cast<int16_t>(ref[1] + static_cast<int32_t>(ref[3] * 0.5f));
        } else {
            continue;
        }
        for (int32_t j = 0; j < m->ped_num; ++j) {
            if (j == i || m->ped[j].rel_mark != 1) continue;
            const mot_fused_ped_t* b = &m->ped[j];
            const mot_det_t* other = b->head ? b->head : (b->face ? b->face : b->shoulder);
            if (!other) continue;
            int16_t r[3];
            MOT_BoxOverlapRatios(ref, other->box, r);
            if (r[0] > 10) {
                MOT_LOGI("del healy overlaped human body %d\n", a->body->det_id);
                a->body = nullptr;
                ++removed;
                // One overlapping neighbour is enough, and the body pointer is already gone.
                break;
            }
        }
    }
    MOT_LOGI("del total %d healy overlaped body\n", removed);
}

const mot_det_t* riderPart(const mot_fused_ped_t* p) {
    return p->body ? p->body : (p->shoulder ? p->shoulder : (p->head ? p->head : p->face));
}

// Gives each non-motor vehicle up to five persons in record order, and in mode 0 reduces them to
// the closest one. It has to run before personOutputs, which withholds the body of a person marked
// as rider.
void riders(FuseCtx& c, int32_t mode) {
    mot_fuse_model_t* m = c.m;
    for (int32_t i = 0; i < m->ped_num; ++i) m->ped[i].used = 0;
    for (int32_t v = 0; v < m->cmv_num; ++v) {
        mot_fused_cmv_t* r = &m->cmv[v];
        if (!r->body || !MOT_IsNonMotor(r->body)) continue;
        r->rider_count = 0;
        for (int32_t i = 0; i < m->ped_num; ++i) {
            mot_fused_ped_t* p = &m->ped[i];
            const mot_det_t* part = riderPart(p);
            // A person goes to the first vehicle that overlaps enough, even if a later one
            // overlaps more.
            if (p->used || !part) continue;
            int16_t o[3];
            MOT_BoxOverlapRatios(r->body->box, part->box, o);
            if (o[1] <= 59) continue;
            // Marked before the count is checked, so a sixth person on a full vehicle is not
            // offered to the next vehicle, yet does not become a rider either.
            p->used = 1;
            if (r->rider_count < 5) {
                p->rider = 1;
                p->nmv = r;
                r->riders[r->rider_count++] = p;
            }
        }
    }
    if (mode != 0) return;
    const int32_t T = c.env->alg_sub_type == 4 ? 75 : 85;
    for (int32_t v = 0; v < m->cmv_num; ++v) {
        mot_fused_cmv_t* r = &m->cmv[v];
        // A single rider is kept without any distance test.
        if (!r->body || !MOT_IsNonMotor(r->body) || r->rider_count <= 1) continue;
        // Starts at 1, so a distance of 1 or more cannot win. If no candidate gets below that, the
        // vehicle ends up with no rider.
        float best = 1.0f;
        mot_fused_ped_t* keep = nullptr;
        for (int32_t k = 0; k < r->rider_count; ++k) {
            mot_fused_ped_t* p = r->riders[k];
            // The head comes first here, unlike in riderPart, because the distance is measured
            // between top centres and the head marks the person's top best.
            const mot_det_t* part =
                p->head ? p->head : (p->shoulder ? p->shoulder : (p->face ? p->face : p->body));
            if (!part) continue;
            const float d = MOT_TopCentreDistance(r->body->box, part->box, c.H, T);
            MOT_LOGI("NMV %d match bodypart: body:%d, face:%d, head:%d, shouder:%d, affitmp:%.4f\n",
                     r->body->det_id, idOf(p->body), idOf(p->face), idOf(p->head),
                     idOf(p->shoulder), d);
            // A result of -1 would otherwise beat every real distance, so it is passed over.
            if (d != -1.0f && d < best) {
                best = d;
                keep = p;
            }
        }
        // Dropped persons keep rider and nmv set, so personOutputs still withholds their bodies.
        r->rider_count = keep ? 1 : 0;
        r->riders[0] = keep;
        for (int32_t k = 1; k < 5; ++k) r->riders[k] = nullptr;
    }
}

void loadNoFused(FuseCtx& c) {
    mot_fuse_model_t* m = c.m;
    mot_fused_handle_t* h = m->handle;
    m->nofused_num = 0;
    if (!h) {
        MOT_LOGE("[Load_NoFused] Fused_handle is NULL \n");
        return;
    }
    if (!c.in->image) {
        MOT_LOGE("ZV_FUSE_RET_INVALID_IMAGE - %d\n", ZV_FUSE_RET_INVALID_IMAGE);
        return;
    }
    h->image = c.in->image;
    // With umbrellas in use the list stays empty for this sub type, so the fused list then holds
    // vehicles and persons alone.
    if (c.env->alg_sub_type == 4 && c.env->is_with_umbrella) return;
    // The handle's capacity bounds the scan of the input, the model's capacity bounds the list
    // that is filled.
    const int32_t n = c.in->det_num < h->capacity ? c.in->det_num : h->capacity;
    for (int32_t i = 0; i < n && m->nofused_num < m->capacity; ++i) {
        mot_det_t* d = &c.in->dets[i];
        // Type 0 is what motion alone finds (the merging's moving-anything objects): no person or
        // vehicle record takes it, so it is tracked as itself like the other unfused classes.
        const bool fusedClass = (d->type >= 1 && d->type <= 3) || d->type == 6 || d->type == 13;
        // A detection of a fused class is not added here even when no record took it, so it is
        // left out of the list.
        if (!d->valid || d->type < 0 || fusedClass) continue;
        mot_nofused_t* e = &m->nofused[m->nofused_num];
        e->used = 1;
        e->index = m->nofused_num++;
        e->det = d;
        std::memcpy(e->rect, d->rect, sizeof(e->rect));
        e->valid = 1;
    }
}

// The roof window of a parked car the detector saw without one.
bool parkingWindow(mot_fused_cmv_t* r) {
    const mot_det_t* car = r->body;
    if (!car) return false;
    mot_det_t* g = &r->gen_window_det;
    // Copied before the checks, but r->window is set after them, so a refused car leaves the
    // record without a window.
    std::memcpy(g, car, sizeof(*g));
    // The copy must not share the car's feature pointer.
    g->own_feature = nullptr;
    // The car must be valid, have confidence above 0.6, measure at least 200 in width or height
    // and have no roof counted. A car whose top is above row 10 must also have bottom_overlap of
    // at most 45.
    if (!g->valid || !(g->conf > 0.6f) || !(g->box[2] > 199 || g->box[3] > 199) ||
        g->roof_count != 0 || !(g->rect[1] > 9 || g->bottom_overlap <= 45))
        return false;
    r->window = g;
    g->sub_type = 4098;
    r->gen_window = 1;
    g->generated = 1;
    g->birth_mark = 0;
    // Keeps the window's id apart from the car's: car 7 gives window 207.
    g->det_id += 200;
    // The full height is read before rect[3] is overwritten. The window is the top 48 percent of
    // the car at full width: a car from 100 to 400 has height 300, so the window ends at 244, with
    // height 144 and centre 172.
    const int16_t h0 = static_cast<int16_t>(g->rect[3] - g->rect[1]);
    g->rect[3] = static_cast<int16_t>(std::fmaf(static_cast<float>(h0), 0.48f, g->rect[1]));
    g->box[3] = static_cast<int16_t>(g->rect[3] - g->rect[1]);
    g->box[1] = static_cast<int16_t>(g->rect[1] + static_cast<int32_t>(g->box[3] / 2));
    MOT_LOGI(
        "[Roadside Parking] Generate Window: DetId: %d Rect: (%d %d %d %d) From Car: DetId: "
        "%d.\n",
        g->det_id, g->rect[0], g->rect[1], g->rect[2], g->rect[3], car->det_id);
    return true;
}

// Doubles the width as well as the height around the same centre, for one kind of plate: 60 by 20
// becomes 120 by 40. The rectangle is recomputed so that it agrees with the box.
void doubleHeight(mot_det_t* d) {
    if (!MOT_IsPlateKind19(d)) return;
    d->box[2] = static_cast<int16_t>(d->box[2] * 2);
    d->box[3] = static_cast<int16_t>(d->box[3] * 2);
    MOT_BoxToRect(d->box, d->rect);
    d->double_height = 1;
}

// Writes up to two entries per valid vehicle. The main one is the body, or the window when
// wayof_match_cmvsectype2 is 4098; the second is a plate, or the window presented as a plate under
// a similar setting. A vehicle without a main entry can still get the second.
void vehicleOutputs(FuseCtx& c) {
    mot_fuse_model_t* m = c.m;
    mot_enviro_t* env = c.env;
    for (int32_t v = 0; v < m->cmv_num && m->det_num < m->capacity; ++v) {
        mot_fused_cmv_t* r = &m->cmv[v];
        if (!r->valid) continue;
        const mot_det_t* first = nullptr;
        if (env->wayof_match_cmvsectype2 == 4098) {
            r->gen_window = 0;
            if (!r->body) {
                first = r->window;
            } else if (r->window) {
                first = r->window;
            } else if (MOT_IsNonMotor(r->body)) {
                // A non-motor vehicle has no window to match, so its body serves even in window
                // mode.
                first = r->body;
            } else if (parkingWindow(r)) {
                first = r->window;
            }
        } else {
            first = r->body;
        }
        if (first) {
            // Read before emit, which advances det_num.
            r->out1_index = m->det_num;
            r->out1 = emit(c, first, MOT_LINK_CMV, r);
            // Non-motor vehicles get no second entry.
            if (MOT_IsNonMotor(first)) continue;
        }
        const mot_det_t* second = nullptr;
        bool asPlate = false;
        if (env->wayof_match_cmvsectype == 4098) {
            if (env->scene_info.func == 17 || mot_kind(env, 6, 12) || env->alg_sub_type == 15) {
                second = r->window;
                asPlate = true;
            }
        } else {
            // There is no break, so the last suitable plate wins: with two ordinary plates the
            // second one is used.
            for (int32_t k = 0; k < r->plate_count && k < 3; ++k)
                if (r->plates[k] && !MOT_IsPlateSub128(r->plates[k])) second = r->plates[k];
        }
        if (!second) continue;
        r->out2_index = m->det_num;
        mot_det_t* d = emit(c, second, MOT_LINK_CMV, r);
        r->out2 = d;
        // The main entry may have taken the last free slot, so this emit can fail although the
        // loop condition held.
        if (!d) continue;
        if (asPlate) {
            // Changes the copy alone; the window in the record keeps its own type.
            d->type = 13;
            d->sub_type = 0;
        } else {
            doubleHeight(d);
        }
    }
}

// Packs the parts present into decimal digits, from upper body down to body: face, head and body
// give 1101, a body alone gives 1. The umbrella is not part of the code.
int32_t partCode(const mot_fused_ped_t* p) {
    return 10000 * (p->upper != nullptr) + 1000 * (p->face != nullptr) +
           100 * (p->head != nullptr) + 10 * (p->shoulder != nullptr) + (p->body != nullptr);
}

// Decides from the mix of parts and the body's shape and position how the person's outputs are
// marked. It can also withdraw the person entirely by setting rel_mark to 0, so personOutputs
// calls it before testing rel_mark.
void filterMark(FuseCtx& c, mot_fused_ped_t* p) {
    mot_enviro_t* env = c.env;
    const int32_t code = partCode(p);
    // This sub type relies on the configured list of part codes and skips the shape and position
    // tests below.
    if (env->alg_sub_type == 4) {
        for (int32_t k = 0; k < env->max_bodyparts_filtermode_num && env->bodyparts_filtermode; ++k)
            if (env->bodyparts_filtermode[k] == code) p->filter_mark = -1;
        return;
    }
    // Face alone, head alone, head with shoulder, and shoulder alone: none of these has a body, so
    // the function ends just below for them.
    if (code == 1000 || code == 100 || code == 110 || code == 10) p->filter_mark = -1;
    mot_det_t* b = p->body;
    if (!b) return;
    const int32_t x0 = b->rect[0], y0 = b->rect[1], x1 = b->rect[2], y1 = b->rect[3];
    // Scales with the person: a body 100 wide counts as near the top when it starts above row 30.
    const bool nearTop = y0 < 0.3f * static_cast<float>(x1 - x0);
    // Judges the body by height over width. At width 100, a height of 190 gives 1.9 and drops the
    // whole record, 210 gives 2.1 and the mark -1, 230 gives 2.3 and the mark 2. A zero width
    // counts as ratio 0 and is dropped.
    auto aspect = [&] {
        const float r = b->box[2] > 0 ? static_cast<float>(b->box[3]) / b->box[2] : 0.0f;
        if (r < 2.0f) {
            p->rel_mark = 0;
            b->valid = 0;
        } else if (r < 2.15f) {
            p->filter_mark = -1;
            b->birth_mark = 255;
        } else {
            p->filter_mark = 2;
            b->birth_mark = 2;
        }
    };
    // The side margin is 2 percent of the image width but at most 20 pixels. At width 1920 the
    // limits are 20 and 1900; at width 640 they are 12.8 and 627.2.
    auto side = [&] {
        const float Wp = static_cast<float>(c.W);
        const float left = std::fmin(0.02f * Wp, 20.0f), right = std::fmax(0.98f * Wp, Wp - 20.0f);
        if (x0 < left || x1 > right) {
            p->filter_mark = -1;
            b->birth_mark = 255;
        }
    };
    if (mot_kind(env, 1, 7) && env->system_running_mode == 4) {
        const int32_t bh = std::abs(y1 - y0), bw = std::abs(x1 - x0);
        const int32_t mn = bh < bw ? bh : bw;
        if (nearTop || y1 > 0.98f * c.H) {
            // At the top or bottom edge, only a lone body is judged, and one that is tall enough
            // with confidence above 0.9 is left unmarked.
            if (code != 1 || (bh > 0.0618f * c.H && b->conf > 0.9f)) return;
            // The shape is judged only when the shorter side exceeds 44; smaller bodies get the
            // side margin test instead.
            if (mn > 44) {
                aspect();
            } else {
                side();
            }
        } else if (code == 1) {
            side();
        }
    } else if (env->system_running_mode == 4) {
        if (code == 1) side();
    } else if (code == 1) {
        if (nearTop) {
            aspect();
        } else {
            side();
        }
    }
}

// Resizes around the centre, rounding down, and turns the copy into type 6, so different parts
// enter the list as one class. A 40 by 40 head scaled by 2 and 1.5 becomes 80 by 60.
void scalePart(mot_det_t* d, float fw, float fh) {
    d->box[2] = static_cast<int16_t>(std::floor(d->box[2] * fw));
    d->box[3] = static_cast<int16_t>(std::floor(d->box[3] * fh));
    MOT_BoxToRect(d->box, d->rect);
    d->type = 6;
}

// Writes up to two entries per person: a body, real or estimated, and one part. Region and filter
// marks go onto the copies, and in several cases the record's pointer is cleared as well, so after
// this step a record may lack a part whose copy is in the list.
void personOutputs(FuseCtx& c, int32_t mode) {
    mot_fuse_model_t* m = c.m;
    mot_enviro_t* env = c.env;
    const int32_t rm = env->system_running_mode;
    const bool regionModes = rm >= 1 && rm <= 3;
    const bool marks = mode == 1 && env->alg_sub_type != 14 && !mot_kind(env, 1, 10) &&
                       !(mot_kind(env, 1, 6) || mot_kind(env, 3, 6));
    for (int32_t i = 0; i < m->ped_num && m->det_num < m->capacity; ++i) {
        mot_fused_ped_t* p = &m->ped[i];
        if (marks) filterMark(c, p);
        if (p->rel_mark != 1) continue;
        // Body.
        if (!p->body) {
            if (!p->rider && p->est_body) {
                // A temporary is enough because emit copies it. The id -1 shows that no input
                // detection stands behind this body.
                mot_det_t g;
                std::memset(&g, 0, sizeof(g));
                g.det_id = -1;
                g.type = 1;
                g.sub_type = 5;
                std::memcpy(g.rect, p->est_body_rect, sizeof(g.rect));
                MOT_RectToBox(g.rect, g.box);
                g.valid = 1;
                g.overlap_free = 1;
                g.birth_mark = 255;
                g.conf = 1.0f;
                p->body_out_index = m->det_num;
                p->body_out = emit(c, &g, MOT_LINK_PED, p);
            }
        } else if (p->body->valid) {
            // A rider is represented by the vehicle, so the body is not output; the input
            // detection itself is invalidated too.
            if (p->rider || p->body->rider_flag) {
                p->body->valid = 0;
                p->body = nullptr;
            } else {
                p->body_out_index = m->det_num;
                mot_det_t* d = emit(c, p->body, MOT_LINK_PED, p);
                p->body_out = d;
                if (d) {
                    // In modes 1 to 3 a body outside the region is still output, but marked 255
                    // and removed from the record.
                    if (regionModes && d->is_out_region) {
                        d->birth_mark = 255;
                        p->body = nullptr;
                    }
                    const mot_det_t* top =
                        p->shoulder ? p->shoulder
                                    : (p->upper ? p->upper : (p->head ? p->head : p->face));
                    if (top) {
                        // The body takes its top edge from the highest-ranked part present. With a
                        // body top of 120 and a head top of 90 the rectangle grows upward by 30,
                        // and the box is then recomputed from it.
                        d->rect[1] = top->rect[1];
                        if (env->func_pretty_box && p->shoulder) {
                            d->rect[0] = p->shoulder->rect[0];
                            d->rect[2] = p->shoulder->rect[2];
                        }
                        MOT_RectToBox(d->rect, d->box);
                    }
                    if (p->filter_mark == -1) {
                        d->birth_mark = 255;
                    } else if (p->filter_mark == 2) {
                        // Comes after the region test, so it replaces a 255 set there. body_out
                        // still points at the copy once body is cleared.
                        d->birth_mark = 2;
                        p->body = nullptr;
                    }
                }
            }
        }
        // The body may have used the last slot, and no later person could be written either.
        if (m->det_num >= m->capacity) break;
        // One part.
        mot_det_t* src = nullptr;
        float fw = 1.0f, fh = 1.0f;
        // Address of the record's own pointer for the chosen part, so that the region test below
        // can clear it whichever part was picked.
        mot_det_t** linkOf = nullptr;
        // With this setting the shoulder is preferred, and a head or face is enlarged to cover
        // more of the person. Without it the head is preferred over the shoulder, and larger parts
        // are shrunk instead.
        if (env->wayof_bodytrack_subtype != 0) {
            if (p->shoulder) {
                src = p->shoulder;
                linkOf = &p->shoulder;
            } else if (p->head) {
                src = p->head;
                linkOf = &p->head;
                fw = 2.0f;
                fh = 1.5f;
            } else if (p->face) {
                src = p->face;
                linkOf = &p->face;
                fw = 2.5f;
                fh = 1.8f;
            }
            if (!src) continue;
            p->part_out_index = m->det_num;
            mot_det_t* d = emit(c, src, MOT_LINK_PED, p);
            p->part_out = d;
            if (!d) break;
            scalePart(d, fw, fh);
            d->rider_flag = static_cast<uint8_t>(p->rider);
            if (p->filter_mark == -1) {
                // In mode 2 a filtered face gets 255 only when it is outside the region. The
                // continue skips the marking below, as the region case has been handled here.
                if (src == p->face && rm == 2) {
                    if (src->is_out_region) {
                        d->birth_mark = 255;
                        p->face = nullptr;
                    }
                    continue;
                }
                d->birth_mark = 255;
            }
            if (regionModes && src->is_out_region) {
                *linkOf = nullptr;
                d->birth_mark = 255;
            }
            continue;
        }
        int which = 0;  // 1 umbrella, 2 head, 3 face, 4 head and shoulders, 5 upper body
        // An umbrella outranks every body part, so a person holding one is represented by it.
        if (p->umbrella) {
            src = p->umbrella;
            which = 1;
        } else if (p->head) {
            src = p->head;
            which = 2;
        } else if (p->face) {
            src = p->face;
            which = 3;
        } else if (p->shoulder) {
            src = p->shoulder;
            which = 4;
            // A head-and-shoulders box is reduced about its centre, and the upper body below even
            // more, since both cover more than a head.
            fw = 0.5f;
            fh = 0.6f;
        } else if (p->upper) {
            src = p->upper;
            which = 5;
            fw = 0.3f;
            fh = 0.3f;
        }
        if (!src) continue;
        p->part_out_index = m->det_num;
        mot_det_t* d = emit(c, src, MOT_LINK_PED, p);
        p->part_out = d;
        if (!d) break;
        scalePart(d, fw, fh);
        d->rider_flag = static_cast<uint8_t>(p->rider);
        const bool outside = regionModes && src->is_out_region;
        switch (which) {
            case 5:
                // An upper body gets 255 regardless of region and filter mark.
                d->birth_mark = 255;
                break;
            case 1:
            case 2:
                if (p->filter_mark == -1) d->birth_mark = 255;
                if (outside) {
                    d->birth_mark = 255;
                    if (which == 1) {
                        p->umbrella = nullptr;
                    } else {
                        p->head = nullptr;
                    }
                }
                break;
            case 3:
                // The filter mark does not apply to a face in mode 2, as in the other branch;
                // being outside the region still does.
                if (p->filter_mark == -1 && rm != 2) d->birth_mark = 255;
                if (outside) {
                    d->birth_mark = 255;
                    p->face = nullptr;
                }
                break;
            case 4:
                // The region is not looked at for this part, and shoulder stays in the record.
                if (!(env->alg_sub_type == 4 || env->scene_info.func == 17 || mot_kind(env, 6, 12)))
                    d->birth_mark = 255;
                break;
            default:
                break;
        }
    }
}

void printFused(const FuseCtx& c) {
    // Skips the loops and the id formatting when this log level is off.
    if (!MOT_LOG_ON(3)) return;
    const mot_fuse_model_t* m = c.m;
    MOT_LOGI("[DEBUG_PRE_FUSE] fused_pedestrian_num: %3d fused_cmv_num: %3d no_fused_num: %3d.\n",
             m->ped_num, m->cmv_num, m->nofused_num);
    MOT_LOGI("[DEBUG_PRE_FUSE] [Fused Ped]:%d\n", m->ped_num);
    for (int32_t i = 0; i < m->ped_num; ++i) {
        const mot_fused_ped_t* p = &m->ped[i];
        if (p->rider && p->nmv)
            MOT_LOGI(
                "[DEBUG_PRE_FUSE] [Fused Ped]:[%3d] Face:%3d Head:%3d Shoulder:%3d "
                "UpperBody:%3d Body:%3d Umbrella:%3d NonVehicle:%3d\n",
                i, idOf(p->face), idOf(p->head), idOf(p->shoulder), idOf(p->upper), idOf(p->body),
                idOf(p->umbrella), idOf(p->nmv->body));
        else
            MOT_LOGI(
                "[DEBUG_PRE_FUSE] [Fused Ped]:[%3d] Face:%3d Head:%3d Shoulder:%3d "
                "UpperBody:%3d Body:%3d Umbrella:%3d \n",
                i, idOf(p->face), idOf(p->head), idOf(p->shoulder), idOf(p->upper), idOf(p->body),
                idOf(p->umbrella));
    }
    MOT_LOGI("[DEBUG_PRE_FUSE] [Fused Cmv]:%d\n", m->cmv_num);
    for (int32_t i = 0; i < m->cmv_num; ++i) {
        const mot_fused_cmv_t* r = &m->cmv[i];
        // The default remains for a vehicle without plates; otherwise the ids replace it,
        // separated by spaces, as in "12 15".
        char plates[48] = "-1";
        size_t used = 0;
        for (int32_t k = 0; k < r->plate_count && k < 3; ++k) {
            const int n = std::snprintf(plates + used, sizeof(plates) - used, "%s%d", k ? " " : "",
                                        idOf(r->plates[k]));
            if (n > 0) used += static_cast<size_t>(n);
        }
        MOT_LOGI(
            "[DEBUG_PRE_FUSE] [Fused Cmv]:[%3d] Head:%3d Tail:%3d Window:%3d Body:%3d "
            "Plate:%s\n",
            i, idOf(r->head), idOf(r->tail), idOf(r->window), idOf(r->body), plates);
    }
}

}  // namespace

// Returns MOT_RET_FAIL when the model, input or image is missing, before any count is reset, and 0
// otherwise. A full list is not reported as an error; entries that do not fit are left out.
int32_t FuseProcess(mot_fuse_model_t* m, const mot_fuse_input_t* fin, int32_t mode) {
    if (!m || !fin || !fin->image) {
        MOT_LOGW("FusePreProcess Input Image Cannot Be NULL \n");
        return MOT_RET_FAIL;
    }
    mot_enviro_t* env = m->env;
    FuseCtx c{m, env, fin, env->image_width, env->image_height};
    m->ped_num = m->cmv_num = m->nofused_num = m->det_num = 0;
    // Every producer appends: only the records the last frame wrote can hold data.
    mot_ped_output_t ped{0, m->ped, m->capacity, m->ped_used};
    mot_cmv_output_t cmv{0, m->cmv, m->capacity, m->cmv_used};
    // Has to precede the producers, which append to records they expect to be zeroed.
    Fused_ClearOutput(&ped);
    Fused_ClearOutput(&cmv);
    const int32_t n =
        fin->det_num < 0 ? 0 : (fin->det_num > m->capacity ? m->capacity : fin->det_num);
    mot_fused_input_t in{fin->image, n, fin->dets};

    // 1. Pedestrian records.
    const auto* md = static_cast<const mot_md_head_t*>(fin->od_metadata);
    // Stays true for missing, unsupported or mismatched metadata, so the grouping then falls back
    // to geometry. Metadata that is accepted but yields no persons does not trigger the fallback.
    bool geometric = true;
    if (md) {
        switch (md->kind) {
            case MOT_MD_KIND_QUEUED_RELATION: {
                const auto* q = reinterpret_cast<const mot_md_queued_relation_t*>(md);
                const zvivs_pic_v2_t* pic = picture(fin->image);
                // Queued metadata may belong to another picture, so frame and camera must both
                // match; mode 0 skips this comparison.
                if ((mode == 0 || (q->frame_index == static_cast<int32_t>(pic->index) &&
                                   q->camera_id == static_cast<int32_t>(pic->camera_id))) &&
                    q->relation) {
                    PedFaceFromOD(m->handle, &in, q->relation, &ped);
                    // Called after the loader has finished, because the loader reads the nodes and
                    // ids through q->relation.
                    if (q->release) q->release(q->arg0, q->arg1);
                    geometric = false;
                } else {
                    MOT_LOGW(
                        "Queue Message And Image Consistency Check Failed, image[index %d "
                        "cameraID %d] que_message[index %d cameraID %d]\n",
                        static_cast<int32_t>(pic->index), static_cast<int32_t>(pic->camera_id),
                        q->frame_index, q->camera_id);
                }
                break;
            }
            case MOT_MD_KIND_RELATION_META:
                PedFaceFromMetadata(m->handle, &in, md, &ped);
                geometric = false;
                break;
            case MOT_MD_KIND_RELATION:
                OD_Relation_Info(m->handle, &in, md, &ped);
                geometric = false;
                break;
            default:
                MOT_LOGI("od_metadata_type:%d unsupported!\n", md->kind);
                break;
        }
    }
    if (geometric) {
        PedFaceProcess(m->handle, &in, &ped);
        // Geometric grouping marks the records it formed as taking part in fusion.
        for (int32_t i = 0; i < ped.num; ++i)
            if (m->ped[i].fused) {
                m->ped[i].valid = 1;
                m->ped[i].rel_mark = 1;
            }
    }
    m->ped_num = ped.num;

    // 2. Crowd bodies.
    if (env->system_running_mode == 4) crowdBodies(c);

    // 3. Umbrellas.
    if (env->alg_sub_type == 4 && env->is_with_umbrella) {
        // The offsets are computed from the records found so far, before umbrella filtration may
        // append more.
        Fused_PartOffsets(&ped);
        Fused_UmbrellaFiltration(m->handle, &in, &ped);
        // ped_num still holds the count from before the umbrellas, so the loop touches just the
        // appended records and makes them eligible for output.
        for (int32_t i = m->ped_num; i < ped.num; ++i) {
            m->ped[i].valid = 1;
            m->ped[i].rel_mark = 1;
        }
        m->ped_num = ped.num;
    }

    // 4. Vehicle records.
    if (env->wayof_merge_cmvprocess == 2) {
        Fused_CMVProcessV2(m->handle, &in, &cmv);
    } else if (env->wayof_merge_cmvprocess == 1) {
        Fused_CMVProcessV1(m->handle, &in, &cmv);
    } else {
        NoParts_CMVProcess(m->handle, env, &in, &cmv);
    }
    m->cmv_num = cmv.num;
    // vehicleOutputs skips records that are not valid, so a vehicle that was not fused would
    // otherwise produce nothing.
    for (int32_t i = 0; i < m->cmv_num; ++i)
        if (m->cmv[i].fused) m->cmv[i].valid = 1;

    // 5. Riders.
    if (env->system_running_mode != 1) riders(c, mode);

    // 6. Detections of no fusion.
    loadNoFused(c);

    // 7. The detector's own head and tail association.
    if ((env->alg_type == 1 || env->alg_type == 3) && env->alg_sub_type == 6 &&
        env->is_use_od_metadata)
        ZV_Fused_UseODAssoInfoWithHeadTail(m->handle, &in, &cmv);

    // 8. The fused list.
    vehicleOutputs(c);
    // Vehicles were written first, so when slots run short, persons and then the unfused
    // detections lose out.
    personOutputs(c, mode);
    for (int32_t i = 0; i < m->nofused_num && m->det_num < m->capacity; ++i)
        emit(c, m->nofused[i].det, MOT_LINK_DET, m->nofused[i].det);

    // Tells the next frame how many leading records to clear. Too small a number would let old
    // part pointers survive into that frame.
    m->ped_used = ped.num;
    m->cmv_used = cmv.num;
    printFused(c);
    return 0;
}

}  // namespace zvmot
