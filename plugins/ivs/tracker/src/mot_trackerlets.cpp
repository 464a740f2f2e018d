/*
 * Keeps a fixed set of track slots for a multi-object tracker and the pan/tilt/zoom records that
 * go with them. The memory figure is computed first, then creation draws slots, buffers and
 * filters from the environment's pool, so both must branch on the same settings. A slot is taken
 * from a linked list, numbered, marked for deletion by its state, and later detached from its
 * merge record, reset and handed back to the list. The PTZ half has two memory sources, the pool
 * and a separate scan memory, and blocks of the second are freed one at a time. The last part maps
 * a rectangle between two camera positions through a callback.
 */
#include <cmath>
#include <cstring>
#include <ctime>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"

namespace zvmot {

static const char kTag[] = "ZV_MOT_TrackerletsCreate";

// True when the tracks need a history of camera positions. ZV_MOT_TrackerletsCalcMem and
// ZV_MOT_TrackerletsCreate both ask it, so the bytes counted and the bytes taken stay in step.
static bool ptzModes(const mot_enviro_t* env) {
    return mot_ptz_tracking(env) || mot_ptz_wanted(env);
}

// Adds up what ZV_MOT_TrackerletsCreate takes from the pool; a buffer added there needs its bytes
// added here too. The environment must hold the same settings for both calls, since the slot
// count, the PTZ mode, enable_reid and alg_sub_type all change the sum.
uint32_t ZV_MOT_TrackerletsCalcMem(const mot_enviro_t* env) {
    const uint32_t n = static_cast<uint32_t>(env->max_trk_obj_num);
    // Per-slot bytes with each buffer rounded up to 64: nine of 400 become 448, two of 800 become
    // 832 and one of 200 becomes 256, so 4032 + 1664 + 256 = 5952. The PTZ history of 1200 rounds
    // to 1216, which gives 7168.
    uint32_t per = (ptzModes(env) && env->ptzt_created == 0) ? 7168u : 5952u;
    static_assert(sizeof(mot_trackerlets_t) <= 128, "the container record is counted as 128");
    // The 128 stands for the container record, and the assertion above stops the build if that
    // record outgrows it.
    uint32_t s = align64(uint64_t(sizeof(mot_tracker_t)) * n) + 128 + n * per;
    s += align64(ZV_UTILS_DListCalcMem(n));
    if (env->enable_reid) s += n * align64(sizeof(mot_reid_store_t));
    s += align64(uint64_t(n) * MOT_Utils_KalmanCalcMem(8, 4, 0));
    // The projection fit exists for sub-type 5 alone: a 4x1 coefficient matrix and a 3200-byte
    // sample buffer for each slot. 3200 is already a multiple of 64, so it needs no rounding.
    if (env->alg_sub_type == 5)
        s += align64(uint64_t(n) * MOT_Utils_MatrixCalcMem(4, 1)) + 3200u * n;
    return s;
}

// Gives -1 for a track that is in no merge, so callers need not test the pointer first.
int32_t mot_track_merge_id(const mot_tracker_t* t) {
    return t->merge_info ? t->merge_info->merge_id : -1;
}

// Copies the slot, zeroes it and puts the lasting members back. A new pointer member that must
// outlive one object has to be added to this list, or its buffer is lost to the slot after the
// first reset. merge_info is not kept, so a merged track has to be detached beforehand; otherwise
// the merge record would go on pointing at a slot that now serves another object.
void Trackerlets_ResetTrack(mot_tracker_t* t) {
    // The slot keeps its buffers, filter, index and correlation target; everything else starts
    // over.
    mot_tracker_t keep = *t;
    std::memset(t, 0, sizeof(*t));
    t->innerIndex = keep.innerIndex;
    t->kalman = keep.kalman;
    t->traj_reid = keep.traj_reid;
    t->traj_score = keep.traj_score;
    t->traj_points = keep.traj_points;
    t->traj_sizes = keep.traj_sizes;
    t->traj_lost = keep.traj_lost;
    t->traj_move = keep.traj_move;
    t->traj_dir = keep.traj_dir;
    t->traj_vec_recent = keep.traj_vec_recent;
    t->traj_vec_early = keep.traj_vec_early;
    t->motion_ptz = keep.motion_ptz;
    t->match_points = keep.match_points;
    t->match_sizes = keep.match_sizes;
    t->reid = keep.reid;
    t->fit_coef = keep.fit_coef;
    t->fit_buf = keep.fit_buf;
    t->sot_handle = keep.sot_handle;
    t->sot_prev_psr = keep.sot_prev_psr;
    t->sot_prev_res = keep.sot_prev_res;
    t->sot_low_psr_streak = keep.sot_low_psr_streak;
    t->sot_rise_streak = keep.sot_rise_streak;
    t->sot_fall_streak = keep.sot_fall_streak;
    t->sot_intensity = keep.sot_intensity;
    t->sot_disp[0] = keep.sot_disp[0];
    t->sot_disp[1] = keep.sot_disp[1];
    t->sot_box[0] = keep.sot_box[0];
    t->sot_box[1] = keep.sot_box[1];
    t->sot_box[2] = keep.sot_box[2];
    t->sot_box[3] = keep.sot_box[3];
    t->sot_reversal = keep.sot_reversal;
    t->sot_noupdate = keep.sot_noupdate;
    // Zero is not used for "no id"; -1 is, the same value that mot_track_merge_id gives for "no
    // merge".
    t->track_id = -1;
    t->confidence = 0.75f;
    t->id_wanted = 1;
    // The store belongs to the slot, but its contents describe the previous object. Clearing them
    // keeps an old appearance feature from being compared with the next object. fit_buf is not
    // wiped; fit_samples is back at 0 from the memset.
    if (t->reid) std::memset(t->reid, 0, sizeof(*t->reid));
    if (t->fit_coef) MatrixClear(t->fit_coef);
}

// Builds the container in two passes: trajectory buffers first, then the list and the optional
// modules. Any failed allocation returns null at once, and the blocks taken until then stay with
// the pool. max_trk_obj_num is copied to c->n, which the later loops use as the slot count.
mot_trackerlets_t* ZV_MOT_TrackerletsCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* c = static_cast<mot_trackerlets_t*>(MOT_ALLOC(pool, sizeof(mot_trackerlets_t), kTag));
    if (!c) return nullptr;
    std::memset(c, 0, sizeof(*c));
    c->env = env;
    c->pool = pool;
    c->n = env->max_trk_obj_num;
    const uint32_t n = static_cast<uint32_t>(c->n);
    c->tracks =
        static_cast<mot_tracker_t*>(MOT_ALLOC(pool, uint64_t(sizeof(mot_tracker_t)) * n, kTag));
    if (!c->tracks) return nullptr;
    std::memset(c->tracks, 0, sizeof(mot_tracker_t) * n);
    // Must be the same test as in ZV_MOT_TrackerletsCalcMem. When ptzt_created is set, motion_ptz
    // stays null here and Model_PTZTAllocScan can fill it from scan memory.
    const bool ptz = ptzModes(env) && env->ptzt_created == 0;
    for (uint32_t i = 0; i < n; ++i) {
        mot_tracker_t* t = &c->tracks[i];
        t->innerIndex = static_cast<int32_t>(i);
        // The byte counts are all for 100 entries, the value of MOT_MAX_TRAJ: 400 for a float, an
        // int32_t or a pair of int16_t, 800 for a pair of int32_t, 200 for an int16_t and 1200 for
        // a PTZ point of three floats.
        t->traj_reid = static_cast<float*>(MOT_ALLOC(pool, 400, kTag));
        t->traj_score = static_cast<float*>(MOT_ALLOC(pool, 400, kTag));
        t->traj_points = static_cast<int16_t(*)[2]>(MOT_ALLOC(pool, 400, kTag));
        t->traj_sizes = static_cast<int32_t(*)[2]>(MOT_ALLOC(pool, 800, kTag));
        t->match_points = static_cast<int16_t(*)[2]>(MOT_ALLOC(pool, 400, kTag));
        t->match_sizes = static_cast<int32_t(*)[2]>(MOT_ALLOC(pool, 800, kTag));
        t->traj_lost = static_cast<int32_t*>(MOT_ALLOC(pool, 400, kTag));
        void* further = MOT_ALLOC(pool, 400, kTag);
        t->traj_move = static_cast<int32_t*>(MOT_ALLOC(pool, 400, kTag));
        t->traj_dir = static_cast<int16_t*>(MOT_ALLOC(pool, 200, kTag));
        t->traj_vec_recent = static_cast<int16_t(*)[2]>(MOT_ALLOC(pool, 400, kTag));
        t->traj_vec_early = static_cast<int16_t(*)[2]>(MOT_ALLOC(pool, 400, kTag));
        if (ptz) t->motion_ptz = static_cast<mot_ptz_point_t*>(MOT_ALLOC(pool, 1200, kTag));
        if (!t->traj_reid || !t->traj_score || !t->traj_points || !t->traj_sizes ||
            !t->match_points || !t->match_sizes || !t->traj_lost || !further || !t->traj_move ||
            !t->traj_dir || !t->traj_vec_recent || !t->traj_vec_early || (ptz && !t->motion_ptz))
            return nullptr;
    }
    c->list = ZV_UTILS_DListCreate(n, pool);
    if (!c->list) return nullptr;
    // Ties the list nodes to the slot array, with the slot size as the stride, so that node_track
    // can turn a node back into its slot.
    ZV_UTILS_DListInit(c->list, c->tracks, sizeof(mot_tracker_t), n);
    for (uint32_t i = 0; i < n; ++i) {
        mot_tracker_t* t = &c->tracks[i];
        if (env->enable_reid) {
            t->reid =
                static_cast<mot_reid_store_t*>(MOT_ALLOC(pool, sizeof(mot_reid_store_t), kTag));
            if (!t->reid) return nullptr;
        }
        t->kalman = MOT_Utils_KalmanCreate(pool, 8, 4, 0);
        if (!t->kalman) return nullptr;
        if (env->alg_sub_type == 5) {
            t->fit_coef = MOT_Utils_MatrixCreate(pool, 4, 1);
            t->fit_buf = static_cast<int16_t(*)[4]>(MOT_ALLOC(pool, 3200, "TrackerletsInit"));
            if (!t->fit_coef || !t->fit_buf) return nullptr;
        }
        // Comes last because the reset preserves the pointers set above and clears the contents of
        // reid and fit_coef, which must exist by then. It also gives the fresh slot its non-zero
        // starting values.
        Trackerlets_ResetTrack(t);
    }
    return c;
}

// Accepts a null container. The list is destroyed before the record is zeroed, because the zeroing
// wipes the list pointer. Buffers from the pool are not returned one by one. PTZ buffers that came
// from scan memory have to be freed earlier with Model_PTZTFreeScan, which needs the slot array
// and count that are wiped here.
void ZV_MOT_TrackerletsRelease(mot_trackerlets_t** pc) {
    if (!pc || !*pc) return;
    mot_trackerlets_t* c = *pc;
    ZV_UTILS_DListDestroy(&c->list);
    std::memset(c, 0, sizeof(*c));
    *pc = nullptr;
}

// Returns null when the list yields no node. The slot needs no clearing here, as it was reset at
// creation or just before its last release.
mot_tracker_t* Trackerlets_Acquire(mot_trackerlets_t* c) {
    mot_dlist_node_t* n = ZV_UTILS_DListAcquire(c->list);
    return n ? node_track(n) : nullptr;
}

// A merged track also occupies its merge id, so both numbers are compared; otherwise a new track
// could receive the id under which a merged pair is known.
static bool idInUse(mot_trackerlets_t* c, int32_t id) {
    MOT_FOR_EACH_TRACK(c, t) {
        if (t->track_id == id) return true;
        if (t->merge_info && t->merge_info->merge_id == id) return true;
    }
    return false;
}

// Steps the counter through the inclusive range from mot_init_targets_id to mot_max_targets_id and
// skips ids in use. With a range of 1 to 5 and a counter of 5, the next value 6 wraps to 1; if 1
// is taken, 2 is tried. After as many occupied ids as there are slots it gives up with -1, which
// callers must handle.
int32_t Trackerlets_NewId(mot_trackerlets_t* c, mot_enviro_t* env) {
    const int32_t lo = env->mot_init_targets_id, hi = env->mot_max_targets_id;
    // Widened to 64 bits so that a counter at the int32_t maximum can be incremented and then
    // caught by the range test.
    int64_t next = int64_t(env->id_count) + 1;
    if (next < lo || next > hi) next = lo;
    env->id_count = static_cast<int32_t>(next);
    int32_t tries = 0;
    while (idInUse(c, env->id_count)) {
        if (++tries >= c->n) return -1;
        env->id_count = env->id_count >= hi ? lo : env->id_count + 1;
    }
    if (!env->output_unique_id) return env->id_count;
    std::time_t now = std::time(nullptr);
    std::tm tmv;
    localtime_r(&now, &tmv);
    // Mixes local time into the id, with tm_mon counted from 0. Id 7 with tm_mon 2, tm_mday 5 and
    // 14:30 gives 7 + 200000000 + 7200000 + 870 = 207200877. The greatest sum, 1144741437, still
    // fits int32_t. The counter itself keeps the plain id.
    return env->id_count % 99999 + tmv.tm_mon * 100000000 + tmv.tm_mday * 1440000 +
           tmv.tm_hour * 60 + tmv.tm_min;
}

// Cuts the link on both sides: the record's major or minor pointer and the track's own pointer.
// The merge record stays alive for its other member. If neither side names this track, the
// mismatch is logged and the track still lets go of the record.
static void detachFromMerge(mot_tracker_t* t) {
    mot_merge_info_t* m = t->merge_info;
    if (!m) return;
    if (m->major == t) {
        m->major = nullptr;
    } else if (m->minor == t) {
        m->minor = nullptr;
    } else {
        MOT_LOGI(">>>>> should not appear. trk idx %d ,merge_id:%d, merge_id:%p\n", t->innerIndex,
                 m->merge_id, static_cast<void*>(m));
    }
    t->merge_info = nullptr;
}

// Removal takes two passes for a track in MOT_STATE_PREDEL: this call turns it into
// MOT_STATE_DELETED and the next one frees the slot. Tracks that stay lose their matching marks,
// so a new round of association starts without old results.
int32_t Trackerlets_ClearMarked(mot_trackerlets_t* c) {
    mot_dlist_node_t* n = Trackerlets_First(c);
    while (n) {
        // Read before the node is released, because releasing it may relink it and end the walk
        // early or lead it astray.
        mot_dlist_node_t* next = n->next;
        mot_tracker_t* t = node_track(n);
        if (t->state == MOT_STATE_DELETED) {
            // Order matters: the reset wipes merge_info, so detaching must come first, and the
            // slot must be reset before the list can hand it out again.
            detachFromMerge(t);
            Trackerlets_ResetTrack(t);
            ZV_UTILS_DListRelease(c->list, n);
        } else if (t->state == MOT_STATE_PREDEL) {
            MOT_LOGI(">>>>> deleted by marked as predel: tracker idx: %d merge_id:%d \n",
                     t->innerIndex, mot_track_merge_id(t));
            t->state = MOT_STATE_DELETED;
        } else {
            t->matched = 0;
            t->assoc_mark2 = 0;
            t->matched_src = nullptr;
        }
        n = next;
    }
    return 0;
}

// Frees one slot immediately, whatever its state. A detach hook on the merge record takes
// precedence over the plain unlinking. The count appears only in the log line, where 0 stands for
// "no merge".
static void clearOne(mot_trackerlets_t* c, mot_dlist_node_t* n, int32_t count) {
    mot_tracker_t* t = node_track(n);
    MOT_LOGI("Tracker[%d] clear trkIndex %d merge_id:%d\n", count, t->innerIndex,
             t->merge_info ? t->merge_info->merge_id : 0);
    if (t->merge_info) {
        if (t->merge_info->detach) {
            t->merge_info->detach(t);
        } else {
            detachFromMerge(t);
        }
    }
    Trackerlets_ResetTrack(t);
    ZV_UTILS_DListRelease(c->list, n);
}

// Returns how many tracks were freed, so an empty list gives 0.
int32_t Trackerlets_ClearAll(mot_trackerlets_t* c) {
    int32_t count = 0;
    mot_dlist_node_t* n = Trackerlets_First(c);
    while (n) {
        mot_dlist_node_t* next = n->next;
        ++count;
        clearOne(c, n, count);
        n = next;
    }
    return count;
}

int32_t Trackerlets_ClearById(mot_trackerlets_t* c, mot_enviro_t* env, int32_t id) {
    if (id < env->mot_init_targets_id || id > env->mot_max_targets_id)
        return MOT_RET_INVALID_TRACKER_ID;
    int32_t count = 0;
    mot_dlist_node_t* n = Trackerlets_First(c);
    while (n) {
        mot_dlist_node_t* next = n->next;
        mot_tracker_t* t = node_track(n);
        // A merged track answers to its merge id alone: track 12 in merge 7 is cleared by asking
        // for 7, not for 12. The walk goes on after a hit because several tracks can share a merge
        // id.
        int32_t tid = t->merge_info ? t->merge_info->merge_id : t->track_id;
        if (tid == id) clearOne(c, n, ++count);
        n = next;
    }
    return count > 0 ? 0 : MOT_RET_TRACKER_ID_NOT_FOUND;
}

// Mode 2 selects type 1 and mode 3 selects type 6; other modes change nothing. Tracks are just
// marked here, so their slots come free at the next Trackerlets_ClearMarked.
void Trackerlets_ClearByRunningMode(mot_trackerlets_t* c, int32_t mode) {
    int32_t type = mode == 2 ? 1 : (mode == 3 ? 6 : -1);
    if (type < 0) return;
    MOT_FOR_EACH_TRACK(c, t) {
        if (t->type == type) t->state = MOT_STATE_DELETED;
    }
}

// ---- PTZ module ---------------------------------------------------------------------------------
uint32_t Model_PTZTCalcMem(void) {
    // 128 bytes for the ptz_info block and 64 for the ptzt_info_t record, the two blocks
    // Model_PTZTCreate takes from the pool.
    return 192;
}

// Scan-memory need of Model_PTZTAllocScan: 100 points of 12 bytes are 1200, rounded up to 1216 per
// slot. 64 slots need 77824 bytes; a count below 1 needs none.
uint32_t Model_PTZTScanMem(const mot_enviro_t* env) {
    int32_t n = env->max_trk_obj_num;
    return n < 1 ? 0 : 1216u * static_cast<uint32_t>(n);
}

static int32_t updatePtzInfoOp(ptzt_info_t* m, const mot_input_t* in) {
    return updatePtzInfo(m, in);
}

ptzt_info_t* Model_PTZTCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* m = static_cast<ptzt_info_t*>(MOT_ALLOC(pool, sizeof(ptzt_info_t), "Model_PTZTCreate"));
    auto* info = static_cast<ptz_info_t*>(MOT_ALLOC(pool, 128, "Model_PTZTCreate"));
    if (!m || !info) return nullptr;
    std::memset(m, 0, sizeof(*m));
    std::memset(info, 0, 128);
    m->env = env;
    m->ptz_info = info;
    m->updatePtzInfo = updatePtzInfoOp;
    return m;
}

// Scan-memory twin of Model_PTZTCreate. Since nothing else would reclaim these blocks, a
// half-finished creation frees the one it got. The record must be released with
// Model_PTZTReleaseScan, not Model_PTZTRelease.
ptzt_info_t* Model_PTZTCreateScan(mot_enviro_t* env) {
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(env->scan_mem);
    if (!mem) return nullptr;
    auto* m = static_cast<ptzt_info_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(ptzt_info_t)));
    auto* info = static_cast<ptz_info_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 128));
    if (!m || !info) {
        if (m) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, m);
        if (info) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, info);
        return nullptr;
    }
    m->env = env;
    m->ptz_info = info;
    m->updatePtzInfo = updatePtzInfoOp;
    m->scan = 1;
    return m;
}

// Fills in motion_ptz for slots that have none. After a failure the buffers already obtained stay
// on their slots, so a second call carries on from there and Model_PTZTFreeScan can free them.
int32_t Model_PTZTAllocScan(mot_enviro_t* env, mot_trackerlets_t* c) {
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(env->scan_mem);
    if (!mem || !c) return MOT_RET_FAIL;
    for (int32_t i = 0; i < c->n; ++i) {
        mot_tracker_t* t = &c->tracks[i];
        if (t->motion_ptz) continue;
        t->motion_ptz = static_cast<mot_ptz_point_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 1216));
        if (!t->motion_ptz) return MOT_RET_FAIL;
    }
    return 0;
}

// For records from the pool: the record is wiped and the caller's pointer cleared, with no free
// call. A null record counts as success here, whereas Model_PTZTReleaseScan reports an invalid
// handle.
int32_t Model_PTZTRelease(ptzt_info_t** p) {
    if (!p) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    if (*p) std::memset(*p, 0, sizeof(**p));
    *p = nullptr;
    return 0;
}

int32_t Model_PTZTReleaseScan(mot_enviro_t* env, ptzt_info_t** p) {
    if (!p || !*p) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(env->scan_mem);
    if (!mem) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    // Freed before the record that holds its pointer, since the pointer could not be read
    // afterwards.
    int32_t rc = ZVIVS_SDK_Utils_Mem_FreeCpu(mem, (*p)->ptz_info);
    if (rc != 0) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu ptz_info failed!\n");
        return rc;
    }
    rc = ZVIVS_SDK_Utils_Mem_FreeCpu(mem, *p);
    if (rc != 0) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu ptzt_info_handle failed!\n");
        return rc;
    }
    *p = nullptr;
    return 0;
}

// Counterpart of Model_PTZTAllocScan; the buffers must have come from the same scan memory. The
// container itself stays. Each pointer is cleared right after its free, so a call repeated after
// an error does not free a buffer twice.
int32_t Model_PTZTFreeScan(mot_enviro_t* env, mot_trackerlets_t** pc) {
    if (!pc || !*pc) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(env->scan_mem);
    if (!mem) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    mot_trackerlets_t* c = *pc;
    for (int32_t i = 0; i < c->n; ++i) {
        mot_tracker_t* t = &c->tracks[i];
        if (!t->motion_ptz) continue;
        int32_t rc = ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t->motion_ptz);
        if (rc != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu motion.motion_ptz failed!\n");
            return rc;
        }
        t->motion_ptz = nullptr;
    }
    return 0;
}

// All checks come before the first write, so rejected input leaves the previous camera position in
// place. NaN and infinity are refused because they would spread into the later coordinate
// conversion.
int32_t updatePtzInfo(ptzt_info_t* m, const mot_input_t* in) {
    if (!m || !in || !in->per_frame_info) {
        MOT_LOGE("ot_input->per_frame_info is empty!\n");
        return MOT_RET_FAIL;
    }
    const mot_ptz_value_t* v = in->per_frame_info->ptz_info;
    if (!v) {
        MOT_LOGE("ot_input->per_frame_info->ptz_info is empty!\n");
        return MOT_RET_FAIL;
    }
    if (!std::isfinite(v->p) || !std::isfinite(v->t) || !std::isfinite(v->z)) {
        MOT_LOGE("ot_input->per_frame_info->ptz_info is empty!\n");
        return MOT_RET_FAIL;
    }
    // p and t arrive in hundredths, so 12345 is stored as 123.45; z is stored unscaled. The log
    // line below prints the values as received.
    m->ptz_info->p = v->p / 100.0f;
    m->ptz_info->t = v->t / 100.0f;
    m->ptz_info->z = v->z;
    MOT_LOGI("ot_input->ptz_info: p:%.2f, t:%.2f, z:%.2f\n", v->p, v->t, v->z);
    return 0;
}

// Request and blocks of the convert callback.
struct ptz_convert_block_t {
    uint8_t reserved0[16];
    float ptz[3];
    // Brings points to offset 72: 16 + 12 + 44. The assertions below pin that layout, which the
    // callback relies on.
    uint8_t reserved1[44];
    int16_t points[4];
    uint8_t reserved2[48];
};
static_assert(sizeof(ptz_convert_block_t) == 128, "convert block is 128 bytes");
static_assert(offsetof(ptz_convert_block_t, points) == 72, "convert block 72");
struct ptz_convert_req_t {
    uint32_t size;
    uint32_t reserved0;
    uint32_t one0, one1;
    ptz_convert_block_t* in;
    ptz_convert_block_t* out;
    uint8_t reserved1[32];
};
// Holds with 8-byte pointers: 16 bytes of integers, two pointers and 32 reserved bytes.
static_assert(sizeof(ptz_convert_req_t) == 64, "convert request is 64 bytes");

// Expresses a pixel as a fraction of the side in 1024ths: 960 of 1920 becomes 512. The result is
// cut toward zero and limited to int16_t, and a side of 0 or less gives 0 instead of a division by
// zero.
static int16_t q10(double v, int32_t side) {
    double q = side > 0 ? v * 1024.0 / side : 0.0;
    if (q < -32768.0) q = -32768.0;
    if (q > 32767.0) q = 32767.0;
    return static_cast<int16_t>(q);
}

// Sends two points through the callback, from one camera position to another. The request and both
// blocks live on this stack frame, so their addresses are good for the duration of the call.
// out_pts is written even on an error code, so the caller must check the result first; it must
// also have made sure that the callback is set.
static int32_t convert(ptz_info_t* info, const ptz_value_t* in_ptz, const ptz_value_t* out_ptz,
                       const int16_t in_pts[4], int16_t out_pts[4]) {
    ptz_convert_block_t in, out;
    std::memset(&in, 0, sizeof(in));
    std::memset(&out, 0, sizeof(out));
    in.ptz[0] = in_ptz->p;
    in.ptz[1] = in_ptz->t;
    in.ptz[2] = in_ptz->z;
    out.ptz[0] = out_ptz->p;
    out.ptz[1] = out_ptz->t;
    out.ptz[2] = out_ptz->z;
    std::memcpy(in.points, in_pts, sizeof(in.points));
    ptz_convert_req_t req;
    std::memset(&req, 0, sizeof(req));
    req.size = 64;
    req.one0 = req.one1 = 1;
    req.in = &in;
    req.out = &out;
    int32_t rc = info->cb.callback_func(info->cb.handle, &req);
    std::memcpy(out_pts, out.points, sizeof(out.points));
    return rc;
}

#define PTZ_CHECK(cond, text)                                  \
    do {                                                       \
        if (!(cond)) {                                         \
            MOT_LOGE(" %s failed. %s\n", "(" #cond ")", text); \
            return MOT_RET_INVALID_ARG;                        \
        }                                                      \
    } while (0)

// Maps a rectangle seen at the source camera position to where it lies at the destination
// position. Four corners are converted, their upright bounding box is taken, and the drift
// measured on a reference patch is added. Without a ready callback, or with a size that is not
// positive, the rectangle is copied unchanged and 0 is returned.
int32_t ptztCalc3dlocation(ptz_info_t* ptz_info, const int16_t* p_src_rect,
                           const ptz_value_t* p_src_ptz_value, int16_t* p_dst_rect,
                           const ptz_value_t* p_dst_ptz_value, int32_t W, int32_t H) {
    PTZ_CHECK(ptz_info != NULL, "assert ptz_info != NULL");
    PTZ_CHECK(p_src_rect != NULL, "assert p_src_rect != NULL");
    PTZ_CHECK(p_src_ptz_value != NULL, "assert p_src_ptz_value != NULL");
    PTZ_CHECK(p_dst_rect != NULL, "assert p_dst_rect != NULL");
    PTZ_CHECK(p_dst_ptz_value != NULL, "assert p_dst_ptz_value != NULL");
    if (!ptz_info->ready || !ptz_info->cb.callback_func || W <= 0 || H <= 0) {
        std::memcpy(p_dst_rect, p_src_rect, 4 * sizeof(int16_t));
        return 0;
    }
    // The camera's drift is measured on the reference patch around pixel (960, 540) of a 1080p
    // frame; how points of any other frame map is the callback's geometry.
    int16_t ref_in[4] = {q10(900, W), q10(480, H), q10(1020, W), q10(600, H)};
    int16_t ref_out[4];
    // Both positions are the destination one, so any movement of the patch is an offset of the
    // conversion itself and not of the camera.
    int32_t rc = convert(ptz_info, p_dst_ptz_value, p_dst_ptz_value, ref_in, ref_out);
    if (rc < 0) return rc;
    auto px = [&](int16_t q, int32_t side) {
        return static_cast<int64_t>(int64_t(q) * side / 1024);
    };
    int64_t rcx = (px(ref_out[0], W) + px(ref_out[2], W)) / 2,
            rcy = (px(ref_out[1], H) + px(ref_out[3], H)) / 2;
    // In a frame 1920 wide, reference x values returned as 496 and 560 are pixels 930 and 1050.
    // Their centre is 990, so ox is -30 and later shifts the result left by 30.
    const int64_t ox = 960 - rcx, oy = 540 - rcy;
    // One request carries two points, so the top corners and the bottom corners go in separate
    // calls.
    int16_t top_in[4] = {q10(p_src_rect[0], W), q10(p_src_rect[1], H), q10(p_src_rect[2], W),
                         q10(p_src_rect[1], H)};
    int16_t bot_in[4] = {q10(p_src_rect[0], W), q10(p_src_rect[3], H), q10(p_src_rect[2], W),
                         q10(p_src_rect[3], H)};
    int16_t top_out[4], bot_out[4];
    rc = convert(ptz_info, p_src_ptz_value, p_dst_ptz_value, top_in, top_out);
    if (rc < 0) return rc;
    rc = convert(ptz_info, p_src_ptz_value, p_dst_ptz_value, bot_in, bot_out);
    if (rc < 0) return rc;
    int32_t xs[4] = {top_out[0], top_out[2], bot_out[0], bot_out[2]};
    int32_t ys[4] = {top_out[1], top_out[3], bot_out[1], bot_out[3]};
    // Minimum and maximum over all four corners, because the conversion may tilt or swap them; the
    // result keeps left <= right and top <= bottom.
    int32_t minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
    for (int i = 1; i < 4; ++i) {
        minx = xs[i] < minx ? xs[i] : minx;
        maxx = xs[i] > maxx ? xs[i] : maxx;
        miny = ys[i] < miny ? ys[i] : miny;
        maxy = ys[i] > maxy ? ys[i] : maxy;
    }
    // Limits a far-off coordinate to the int16_t range instead of letting it wrap to the opposite
    // sign.
    auto clamp16 = [](int64_t v) -> int16_t {
        return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    };
    // Back from 1024ths to pixels, then corrected: 512 at width 1920 is 960, and with ox at -30
    // the edge lands on 930.
    p_dst_rect[0] = clamp16(static_cast<int64_t>(W * minx / 1024.0) + ox);
    p_dst_rect[1] = clamp16(static_cast<int64_t>(H * miny / 1024.0) + oy);
    p_dst_rect[2] = clamp16(static_cast<int64_t>(W * maxx / 1024.0) + ox);
    p_dst_rect[3] = clamp16(static_cast<int64_t>(H * maxy / 1024.0) + oy);
    return 0;
}

}  // namespace zvmot
