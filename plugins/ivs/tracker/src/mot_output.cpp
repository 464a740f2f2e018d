/*
 * Builds the list of objects that the tracker hands to its caller. Creation takes the module and
 * its arrays from the environment's memory pool, and a reset empties them before the next list is
 * written. One writer fills the list from live tracks, the other from fused detections. Both
 * append at the module's count, stop at its capacity and return the same header, which points at
 * the slots. The returned data stays in the module, so the next reset wipes it.
 */
#include <cstring>

#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

static const char kTag[] = "ZV_MOT_OutputCreate";

static bool relOutputOn(const mot_enviro_t* env) {
    return env->enable_rel_output != 0;
}

// Clears the first `slots` slots with their major objects (all secondary objects too with `all`),
// and the first `rels` relations with their members. Past creation secondary objects are left:
// every writer fills one from zero before it counts it (mot_output_fill_from_det, the relation
// output), and they are read only below their slot's count.
static void outputClear(mot_output_module_t* m, size_t slots, size_t rels, bool all) {
    m->count = 0;
    // The object array holds `cap` major objects first, then one block of parts - 1 secondary
    // objects for each slot. With capacity 100 and 5 parts, majors take 0 to 99 and secondaries
    // 100 to 499.
    const size_t cap = static_cast<size_t>(m->capacity);
    if (m->parts >= 1) std::memset(m->objects, 0, slots * sizeof(mot_output_obj_t));
    // The test on parts also keeps the unsigned `parts - 1u` from wrapping when parts is 0.
    if (all && m->parts > 1)
        std::memset(m->objects + cap, 0, cap * (m->parts - 1u) * sizeof(mot_output_obj_t));
    std::memset(m->header, 0, sizeof(*m->header));
    std::memset(m->slots, 0, slots * sizeof(mot_output_slot_t));
    // The relation arrays are null when relation output is off, so both the counter and the
    // buffers are skipped.
    if (m->relations) {
        m->rel_count = 0;
        for (size_t i = 0; i < rels; ++i) {
            m->relations[i].rel_type = 0;
            m->relations[i].rel_num = 0;
            // Each relation owns ten consecutive members of the shared buffer, so relation 3
            // starts at member 30. The pointer is set again at each clear.
            m->relations[i].members = m->rel_buffers + i * 10;
        }
        std::memset(m->rel_buffers, 0, rels * 10 * sizeof(mot_rel_member_t));
    }
}

// The sum has to cover every allocation that ZV_MOT_OutputCreate makes, under the same switches
// and with the same element counts. Change the two together, or creation can run out of pool
// memory.
uint32_t ZV_MOT_OutputCalcMem(const mot_enviro_t* env) {
    const uint32_t cap = static_cast<uint32_t>(env->max_trk_obj_num), parts = env->max_parts_num;
    uint32_t s = align64(sizeof(mot_output_module_t)) + align64(sizeof(mot_output_t)) + 128 +
                 align64(uint64_t(cap) * sizeof(mot_output_slot_t));
    // The table of secondary pointers depends on `enable_relation`, while the relation arrays
    // below depend on `enable_rel_output`. Either can be on without the other.
    if (env->enable_relation) s += align64(uint64_t(cap) * sizeof(mot_output_obj_t*));
    s += align64(uint64_t(cap) * parts * sizeof(mot_output_obj_t));
    if (relOutputOn(env)) {
        // There is room for one relation per two objects plus one: a capacity of 100 gives 51.
        const uint32_t n = cap / 2 + 1;
        s += align64(uint64_t(n) * sizeof(mot_relation_t)) +
             align64(uint64_t(n) * 10 * sizeof(mot_rel_member_t));
    }
    return s;
}

// Returns null as soon as one allocation fails, so a non-null result has all the arrays its
// switches ask for.
mot_output_module_t* ZV_MOT_OutputCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* m = static_cast<mot_output_module_t*>(MOT_ALLOC(pool, sizeof(mot_output_module_t), kTag));
    if (!m) return nullptr;
    // Zeroing first leaves `sec_ptrs`, `relations` and `rel_capacity` at null or 0 when their
    // switches are off. The clear and both writers test those pointers instead of the switches.
    std::memset(m, 0, sizeof(*m));
    m->env = env;
    m->parts = env->max_parts_num;
    m->capacity = env->max_trk_obj_num;
    const uint32_t cap = static_cast<uint32_t>(m->capacity);
    m->header = static_cast<mot_output_t*>(MOT_ALLOC(pool, sizeof(mot_output_t), kTag));
    m->slots = static_cast<mot_output_slot_t*>(
        MOT_ALLOC(pool, uint64_t(cap) * sizeof(mot_output_slot_t), kTag));
    m->objects = static_cast<mot_output_obj_t*>(
        MOT_ALLOC(pool, uint64_t(cap) * m->parts * sizeof(mot_output_obj_t), kTag));
    if (!m->header || !m->slots || !m->objects) return nullptr;
    if (env->enable_relation) {
        m->sec_ptrs = static_cast<mot_output_obj_t**>(
            MOT_ALLOC(pool, uint64_t(cap) * sizeof(mot_output_obj_t*), kTag));
        if (!m->sec_ptrs) return nullptr;
        // Slot k gets the k-th secondary block behind the majors. With capacity 100 and 5 parts,
        // slot 2 starts at object 108 and may use 108 to 111.
        for (uint32_t k = 0; k < cap; ++k) m->sec_ptrs[k] = m->objects + cap + k * (m->parts - 1u);
    }
    if (relOutputOn(env)) {
        m->rel_capacity = static_cast<int32_t>(cap / 2 + 1);
        m->relations = static_cast<mot_relation_t*>(
            MOT_ALLOC(pool, uint64_t(m->rel_capacity) * sizeof(mot_relation_t), kTag));
        m->rel_buffers = static_cast<mot_rel_member_t*>(
            MOT_ALLOC(pool, uint64_t(m->rel_capacity) * 10 * sizeof(mot_rel_member_t), kTag));
        if (!m->relations || !m->rel_buffers) return nullptr;
    }
    // This full clear sets up the state that the shorter clears in mot_output_reset build on,
    // secondary objects included.
    outputClear(m, static_cast<size_t>(m->capacity), static_cast<size_t>(m->rel_capacity), true);
    return m;
}

// Zeroes the module and the caller's pointer, and frees nothing itself, since the memory came from
// the pool. A null argument or a second call does nothing and returns 0.
int32_t ZV_MOT_OutputRelease(mot_output_module_t** pm) {
    if (!pm || !*pm) return 0;
    std::memset(*pm, 0, sizeof(**pm));
    *pm = nullptr;
    return 0;
}

int32_t mot_output_reset(mot_output_module_t* m) {
    // Writers fill slot `count` (and relation `rel_count`) before they count it: everything past
    // one beyond the counts is still clear from the last reset.
    const size_t cap = static_cast<size_t>(m->capacity);
    // With capacity 100, a count of 7 clears 8 slots and a count of 100 clears 100. The same clamp
    // gives 0 relations when relation output is off, because `rel_capacity` is then 0.
    const size_t slots =
        static_cast<size_t>(m->count) + 1 < cap ? static_cast<size_t>(m->count) + 1 : cap;
    const size_t relCap = static_cast<size_t>(m->rel_capacity);
    const size_t rels = static_cast<size_t>(m->rel_count) + 1 < relCap
                            ? static_cast<size_t>(m->rel_count) + 1
                            : relCap;
    outputClear(m, slots, rels, false);
    return 0;
}

// Translates the tracker's state values into the numbers used in the output; an unlisted value
// such as 8 becomes 2. mot_output_tracks tests for the result 4, which comes from state 32 alone.
int32_t mot_output_state(int32_t s) {
    switch (s) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 16:
            return 3;
        case 32:
            return 4;
        default:
            return 2;
    }
}

void mot_track_corners(const mot_tracker_t* t, int16_t* rect) {
    MOT_BoxToRect(t->box, rect);
}

// Hands out pointers to the track's own history arrays, not copies. The object is therefore good
// only while the track lives, and later changes to the track show through it.
static void setTrajectory(mot_output_obj_t* o, mot_tracker_t* t) {
    o->trk_len = t->traj_cnt;
    o->traj_points = t->traj_points;
    o->traj_sizes = t->traj_sizes;
    o->source = t->traj_lost;
    o->motion = t->traj_move;
}

mot_output_t* mot_output_tracks(mot_handle_t* h) {
    mot_output_module_t* m = h->output;
    mot_enviro_t* env = h->enviro;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        // Tracks left over when the list is full keep `output_done` unset, so they can still be
        // listed by a later call.
        if (m->count >= m->capacity) break;
        if (!(t->track_id > 0 && t->id_wanted && !t->output_done)) continue;
        // Marks the track as listed, so another call skips it until the flag is cleared elsewhere.
        t->output_done = 1;
        t->output_once = 1;
        const int32_t k = m->count;
        mot_output_obj_t* o = &m->objects[k];
        std::memset(o, 0, sizeof(*o));
        // Under this mode, type 65536 gets its own id range: track 12 is reported as 10012.
        o->obj_id = t->track_id + ((mot_kind(env, 2, 8) && t->type == 65536) ? 10000 : 0);
        o->state = mot_output_state(t->state);
        o->type = t->type;
        o->sub_type = t->sub_type;
        o->conf = t->confidence;
        o->match_frames = t->match_frm;
        o->age = t->age;
        if (t->matched_src) {
            const mot_det_t* src = t->matched_src;
            o->is_invalid = 0;
            o->link = src->plate_info;
            // With fusion on, the matched detection's rectangle is reported as it is; otherwise
            // the corners come from the track's own box.
            if (env->enable_fuse) {
                std::memcpy(o->rect, src->rect, sizeof(o->rect));
            } else {
                mot_track_corners(t, o->rect);
            }
            o->userdata = src->userdata;
        } else {
            o->is_invalid = 1;
            // An unmatched track has no detection to show. The switch or mode 2 gives the track's
            // box, mode 1 gives its `det_box`, and in other modes the rectangle stays zero from
            // the memset. The switch wins over mode 1.
            if (env->switch_show_estimated_obj_func || env->output_mode == 2) {
                mot_track_corners(t, o->rect);
            } else if (env->output_mode == 1) {
                MOT_BoxToRect(t->det_box, o->rect);
            }
        }
        setTrajectory(o, t);
        // `o->motion` already points at this array, so the reader sees the new last entry. The
        // length test prevents an index of -1.
        if (o->state == 4 && o->trk_len > 0) t->traj_move[o->trk_len - 1] = t->moving;
        m->slots[k].sec_obj_num = 0;
        m->slots[k].major_obj = o;
        m->slots[k].sec_objs = m->sec_ptrs ? m->sec_ptrs[k] : nullptr;
        ++m->count;
    }
    if (m->count < m->capacity) {
        // The build's marker object closes the list.
        const int32_t W = env->image_width, H = env->image_height;
        mot_output_obj_t* o = &m->objects[m->count];
        std::memset(o, 0, sizeof(*o));
        // With sub_func 3 and sensity 57 the id is 203040855. A sensity of 100 or more adds
        // nothing.
        o->obj_id = env->scene_info.sub_func * 1000000 + 200040850 +
                    (env->sensity <= 99 ? env->sensity / 10 : 0);
        o->state = 3;
        o->type = 3;
        // The corners are laid out for a 1920x1080 picture and scaled by integer division. At
        // 1280x720 they become 29, 652, 100 and 700.
        o->rect[0] = static_cast<int16_t>(44 * W / 1920);
        o->rect[1] = static_cast<int16_t>(978 * H / 1080);
        o->rect[2] = static_cast<int16_t>(150 * W / 1920);
        o->rect[3] = static_cast<int16_t>(1050 * H / 1080);
        // No track stands behind this object, so its one-point history lives in the module. The
        // pointers set below need that storage to outlast this call.
        m->marker_point[0] = static_cast<int16_t>((o->rect[0] + o->rect[2]) / 2);
        m->marker_point[1] = static_cast<int16_t>((o->rect[1] + o->rect[3]) / 2);
        m->marker_size[0] = o->rect[2] - o->rect[0];
        m->marker_size[1] = o->rect[3] - o->rect[1];
        m->marker_lost = 1;
        m->marker_move = 0;
        o->trk_len = 1;
        o->traj_points = reinterpret_cast<int16_t(*)[2]>(m->marker_point);
        o->traj_sizes = reinterpret_cast<int32_t(*)[2]>(m->marker_size);
        o->source = &m->marker_lost;
        o->motion = &m->marker_move;
        o->is_invalid = 1;
        m->slots[m->count].major_obj = o;
        m->slots[m->count].sec_objs = m->sec_ptrs ? m->sec_ptrs[m->count] : nullptr;
        ++m->count;
    }
    m->header->obj_trk_num = m->count;
    m->header->obj_trk = m->slots;
    return m->header;
}

// State 0 and one matched frame describe a plain detection. The memset leaves the trajectory
// length 0 and its pointers null, and it also wipes whatever an earlier list left in a secondary
// object.
void mot_output_fill_from_det(mot_output_obj_t* o, const mot_det_t* d, int32_t id) {
    std::memset(o, 0, sizeof(*o));
    o->obj_id = id;
    o->state = 0;
    std::memcpy(o->rect, d->rect, sizeof(o->rect));
    o->type = d->type;
    o->sub_type = d->sub_type;
    o->userdata = d->userdata;
    o->conf = d->conf;
    o->match_frames = 1;
}

// Lists the records of the fusion model: first those in `cmv`, then people, then unfused
// detections, so the earlier groups get the slots when space is short. Ids are slot numbers plus
// one and say nothing about track identity. Without a fusion model nothing is added.
mot_output_t* mot_output_fused(mot_handle_t* h) {
    mot_output_module_t* m = h->output;
    mot_enviro_t* env = h->enviro;
    mot_fuse_model_t* f = h->fuse;
    const int32_t maxSec = m->parts > 1 ? m->parts - 1 : 0;
    // The caller must have checked that the count is below capacity. With a null major the slot
    // keeps the null `major_obj` left by the reset and carries only parts.
    auto newSlot = [&](const mot_det_t* major) -> int32_t {
        const int32_t k = m->count;
        m->slots[k].sec_obj_num = 0;
        m->slots[k].sec_objs = m->sec_ptrs ? m->sec_ptrs[k] : nullptr;
        if (major) {
            mot_output_fill_from_det(&m->objects[k], major, k + 1);
            m->slots[k].major_obj = &m->objects[k];
        }
        ++m->count;
        return k;
    };
    auto addSec = [&](int32_t k, const mot_det_t* d) {
        mot_output_slot_t& s = m->slots[k];
        // Parts are dropped silently when the relation switch is off or the slot's block is full.
        // A part shares the id of its slot's major object.
        if (!s.sec_objs || s.sec_obj_num >= maxSec) return;
        mot_output_fill_from_det(&s.sec_objs[s.sec_obj_num], d, k + 1);
        ++s.sec_obj_num;
    };
    if (f) {
        for (int32_t i = 0; i < f->cmv_num && m->count < m->capacity; ++i) {
            mot_fused_cmv_t* r = &f->cmv[i];
            if (!r->fused || !mot_present(r->body)) continue;
            if (r->body->type != 2 && r->body->type != 3) continue;
            int32_t k = newSlot(r->body);
            // Type 2 carries its first plate. Type 3 does so too, except in running modes 0 and 4,
            // where the first rider's body parts are attached instead.
            const bool plateRule = r->body->type == 2 ||
                                   (env->system_running_mode != 0 && env->system_running_mode != 4);
            if (plateRule) {
                if (r->plate_count > 0 && mot_present(r->plates[0])) addSec(k, r->plates[0]);
            } else if (r->rider_count > 0 && r->riders[0]) {
                mot_fused_ped_t* p = r->riders[0];
                // Addresses of the pointers are taken so that the rider's record can be emptied
                // once used. If that record is also in `f->ped`, the loop below finds nothing in
                // it and doesn't list the rider twice.
                mot_det_t** parts[4] = {&p->face, &p->head, &p->shoulder, &p->upper};
                for (mot_det_t** part : parts) {
                    if (mot_present(*part)) addSec(k, *part);
                    *part = nullptr;
                }
                p->body = nullptr;
            }
        }
        for (int32_t i = 0; i < f->ped_num && m->count < m->capacity; ++i) {
            mot_fused_ped_t* p = &f->ped[i];
            const mot_det_t* body = mot_present(p->body) ? p->body : nullptr;
            const mot_det_t* parts[4] = {p->face, p->head, p->shoulder, p->upper};
            bool anyPart = false;
            for (const mot_det_t* d : parts)
                if (mot_present(d)) anyPart = true;
            // A person with no body but at least one visible part still gets a slot; one with
            // neither is skipped.
            if (!body && !anyPart) continue;
            int32_t k = newSlot(body);
            for (const mot_det_t* d : parts)
                if (mot_present(d)) addSec(k, d);
        }
        for (int32_t i = 0; i < f->nofused_num && m->count < m->capacity; ++i) {
            const mot_nofused_t& nf = f->nofused[i];
            if (!nf.used || !mot_present(nf.det)) continue;
            newSlot(nf.det);
        }
    }
    m->header->obj_trk_num = m->count;
    m->header->obj_trk = m->slots;
    return m->header;
}

}  // namespace zvmot
