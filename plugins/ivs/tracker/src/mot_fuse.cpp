// Part and plate fusion: the fused handle that groups one frame's detections into pedestrian and
// vehicle records, and the fuse model that owns it inside the MOT core.
#include "plugins/ivs/tracker/src/mot_fuse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

static const char kTag[] = "Model_FuseCreate";

// A part score that pairs nothing: the matching matrix takes any value at or below -0.01 as no
// candidate.
constexpr float kNoPair = -1.0f;

// The larger of the two limits sizes the record arrays and both sides of the matrix. With 64
// detections and 128 tracks the result is 128.
static int32_t capacityOf(const mot_enviro_t* env) {
    return env->max_det_obj_num > env->max_trk_obj_num ? env->max_det_obj_num
                                                       : env->max_trk_obj_num;
}

// Budgets in bytes what ZV_Fused_HandleCreate takes from the pool, so an allocation added there
// needs a term here. The count is raised to at least 100 although the handle uses the plain
// maximum: 40 detections and 60 tracks are budgeted as 100. A null matrix, or one smaller than
// that count, adds the cost of a matrix owned by the handle.
uint32_t Fused_CalcMem(const mot_fused_prm_t* p) {
    int32_t n = p->max_det > p->max_trk ? p->max_det : p->max_trk;
    n = n > 100 ? n : 100;
    uint32_t s = align64(sizeof(mot_fused_handle_t)) + align64(uint64_t(n) * 4);
    if (p->matrix && p->matrix->rows >= n && p->matrix->columns >= n) return s + 192;
    return s + 128 + MatchingMatrixCalcMem(n, n, p->use_zvop) + 64;
}

// Builds the handle from pool memory and returns 3 for a null argument or a failed allocation. A
// matrix passed in is borrowed if it has at least capacity rows and columns; otherwise the handle
// creates one. The out pointer is written last, so a return of 3 leaves it untouched.
int32_t ZV_Fused_HandleCreate(mot_fused_handle_t** out, const mot_fused_prm_t* p) {
    if (!out || !p || !p->pool) {
        MOT_LOGE("[ZV_Fused_HandleCreate] NULL Ptr !\n");
        return 3;
    }
    auto* h = static_cast<mot_fused_handle_t*>(
        MOT_ALLOC(p->pool, sizeof(mot_fused_handle_t), "ZV_Fused_HandleCreate"));
    if (!h) return 3;
    std::memset(h, 0, sizeof(*h));
    // This limit sizes the candidate list and also caps how many detections of a frame are looked
    // at, through context().
    h->capacity = p->max_det > p->max_trk ? p->max_det : p->max_trk;
    h->candidates = static_cast<int32_t*>(
        MOT_ALLOC(p->pool, uint64_t(h->capacity) * 4, "ZV_Fused_HandleCreate"));
    if (!h->candidates) return 3;
    h->alg_type = static_cast<int16_t>(p->alg_type);
    h->alg_sub_type = p->alg_sub_type;
    h->env = p->env;
    h->pool = p->pool;
    if (p->matrix && p->matrix->rows >= h->capacity && p->matrix->columns >= h->capacity) {
        h->matrix = p->matrix;
        // Ownership is recorded because Fused_HandleRelease destroys the matrix only when the
        // handle created it.
        h->own_matrix = 0;
    } else {
        h->own_matrix = 1;
        if (p->use_zvop && !p->platform) {
            MOT_LOGE(
                "[ZV_Fused_HandleCreate] Is To Use Zvop Matrix: %d But PlatForm Config is NULL !\n",
                p->use_zvop);
            return 0;
        }
        h->matrix =
            MatchingMatrixCreate(p->platform, h->capacity, h->capacity, p->pool, p->use_zvop);
        if (!h->matrix) return 3;
    }
    std::memset(h->candidates, 0, uint64_t(h->capacity) * 4);
    *out = h;
    return 0;
}

// Destroys an owned matrix and zeroes the handle; a borrowed matrix is left to its owner. The
// handle and its candidate list came from the pool and are not given back here. A null handle
// returns 1.
int32_t Fused_HandleRelease(mot_fused_handle_t* h) {
    if (!h) return 1;
    if (h->own_matrix) MatchingMatrixDestory(h->matrix);
    std::memset(h, 0, sizeof(*h));
    return 0;
}

// Mirrors the allocations of Model_FuseCreate: the model, its four arrays, the shared matrix and
// the fused handle. The two must change together, or the pool is sized for a different set of
// blocks.
uint32_t Model_FuseCalcMem(const mot_enviro_t* env) {
    const uint64_t cap = static_cast<uint64_t>(capacityOf(env));
    uint32_t s = align64(sizeof(mot_fuse_model_t)) + align64(cap * sizeof(mot_det_t)) +
                 align64(cap * sizeof(mot_fused_cmv_t)) + align64(cap * sizeof(mot_fused_ped_t)) +
                 align64(cap * sizeof(mot_nofused_t)) + 64;
    s += align64(MatchingMatrixCalcMem(static_cast<int32_t>(cap), static_cast<int32_t>(cap),
                                       env->enable_zvop_matrix));
    mot_fused_prm_t p{env->max_det_obj_num,
                      env->max_trk_obj_num,
                      env->alg_type,
                      env->alg_sub_type,
                      static_cast<int32_t>(env->enable_zvop_matrix),
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};
    // Sized without the model's matrix: the handle's share then covers a matrix of its own.
    s += Fused_CalcMem(&p);
    return s + 192;
}

// Takes everything from the environment's pool and returns null as soon as one step fails. The
// environment is kept by pointer, so it must outlive the model.
mot_fuse_model_t* Model_FuseCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* m = static_cast<mot_fuse_model_t*>(MOT_ALLOC(pool, sizeof(mot_fuse_model_t), kTag));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->env = env;
    m->capacity = capacityOf(env);
    const uint64_t cap = static_cast<uint64_t>(m->capacity);
    m->dets = static_cast<mot_det_t*>(MOT_ALLOC(pool, cap * sizeof(mot_det_t), kTag));
    m->cmv = static_cast<mot_fused_cmv_t*>(MOT_ALLOC(pool, cap * sizeof(mot_fused_cmv_t), kTag));
    m->ped = static_cast<mot_fused_ped_t*>(MOT_ALLOC(pool, cap * sizeof(mot_fused_ped_t), kTag));
    m->nofused = static_cast<mot_nofused_t*>(MOT_ALLOC(pool, cap * sizeof(mot_nofused_t), kTag));
    if (!m->dets || !m->cmv || !m->ped || !m->nofused) return nullptr;
    // Records start out zeroed because later code takes a null part pointer to mean that the part
    // is absent.
    std::memset(m->dets, 0, cap * sizeof(mot_det_t));
    std::memset(m->cmv, 0, cap * sizeof(mot_fused_cmv_t));
    std::memset(m->ped, 0, cap * sizeof(mot_fused_ped_t));
    std::memset(m->nofused, 0, cap * sizeof(mot_nofused_t));
    m->matrix =
        MatchingMatrixCreate(env->has_platform ? env->platform_cfg : nullptr, m->capacity,
                             m->capacity, pool, static_cast<int32_t>(env->enable_zvop_matrix));
    if (!m->matrix) return nullptr;
    // Passing the model's matrix lets the handle borrow it, so the two share one scratch matrix
    // and cannot be in the middle of a matching at the same time.
    mot_fused_prm_t p{env->max_det_obj_num,
                      env->max_trk_obj_num,
                      env->alg_type,
                      env->alg_sub_type,
                      static_cast<int32_t>(env->enable_zvop_matrix),
                      pool,
                      env,
                      m->matrix,
                      env->has_platform ? env->platform_cfg : nullptr};
    if (ZV_Fused_HandleCreate(&m->handle, &p) != 0) return nullptr;
    m->process = FuseProcess;
    return m;
}

// Takes the address of the caller's pointer so that it can be nulled, which makes a second call a
// harmless no-op. The handle goes first because it may still refer to the model's matrix; the
// matrix itself is destroyed once, as a handle that borrowed it leaves it alone.
int32_t Model_FuseRelease(mot_fuse_model_t** pm) {
    if (!pm || !*pm) return 0;
    mot_fuse_model_t* m = *pm;
    if (m->handle) Fused_HandleRelease(m->handle);
    MatchingMatrixDestory(m->matrix);
    std::memset(m, 0, sizeof(*m));
    *pm = nullptr;
    return 0;
}

// ---- measures
// ------------------------------------------------------------------------------------
template <typename Out>
static void clearRecords(Out* out) {
    // dirty tells how many leading records to wipe, which saves clearing the whole array each
    // frame. A value outside 0 to capacity is taken as unknown and clears everything. It has to
    // cover the records in use, because seeding sets just a few fields and relies on zeroes in the
    // rest.
    const int32_t n = out->dirty < 0 || out->dirty > out->capacity ? out->capacity : out->dirty;
    if (n > 0) std::memset(out->recs, 0, sizeof(*out->recs) * static_cast<size_t>(n));
    out->num = 0;
    out->dirty = 0;
}

void Fused_ClearOutput(mot_ped_output_t* out) {
    clearRecords(out);
}

void Fused_ClearOutput(mot_cmv_output_t* out) {
    clearRecords(out);
}

namespace {

// The result is used as a percentage, which is why the scorers compare it with numbers such as 85
// and divide it by 100.
int32_t overlapPct(const mot_det_t* a, const mot_det_t* b) {
    return MOT_RectMinAreaOverlap(a->rect, b->rect);
}
int32_t overlapPctR(const int16_t* a, const int16_t* b) {
    return MOT_RectMinAreaOverlap(a, b);
}
int32_t coverage(const mot_det_t* a, const mot_det_t* b) {
    return MOT_RectCoverage(a->rect, b->rect);
}
int32_t oneD(const mot_det_t* a, const mot_det_t* b, int32_t m) {
    return MOT_RectOverlap1D(a->rect, b->rect, m);
}
// A rect holds left, top, right and bottom; a box holds centre x, centre y, width and height. The
// scorers mix both forms, so index 3 is a bottom edge in one and a height in the other.
float centreY(const mot_det_t* d) {
    return (d->rect[1] + d->rect[3]) * 0.5f;
}
float diag(const mot_det_t* d) {
    return std::sqrt(float(d->box[2]) * d->box[2] + float(d->box[3]) * d->box[3]);
}
// An all-zero auxiliary box counts as not present, so tests that depend on it are skipped.
bool anyBox(const int16_t* b) {
    return b[0] || b[1] || b[2] || b[3];
}
// Ordinary plates open records or take part in the matrix matching. The conditions are the exact
// opposite of specialPlate for plates, so no detection falls in both groups.
bool ordinaryPlate(const mot_det_t* d) {
    return MOT_IsPlate(d) && !MOT_IsPlateSub128(d) && !MOT_IsPlateKind19(d);
}
// These plates are left out of the first matching and attached afterwards to records that already
// have vehicle parts.
bool specialPlate(const mot_det_t* d) {
    return (MOT_IsPlate(d) && MOT_IsPlateSub128(d)) || MOT_IsPlateKind19(d);
}

// Bundles what the scorers need for one frame. It holds plain pointers and lives for a single
// call.
struct Ctx {
    mot_fused_handle_t* h;
    const mot_fused_input_t* in;
    int32_t n;  // detections in use
    int32_t W, H;
};

typedef bool (*PartTest)(const mot_det_t*);
typedef float (*CmvScore)(const Ctx&, const mot_fused_cmv_t*, const mot_det_t*);
typedef void (*CmvSet)(mot_fused_cmv_t*, mot_det_t*);

// Pairs the records with the candidate detections of one part kind; candidates left over start
// records of their own. The record kinds differ only in their solver.
template <typename Rec, typename Score, typename Set>
int32_t matchRecords(const Ctx& c, Rec* recs, int32_t count, int32_t cap, PartTest test, Set set,
                     Score score, bool mutualBest, int32_t kind) {
    // Works in three steps: collect the candidates, score every record against them, then write
    // back the solver's pairs. The returned count includes the records opened for leftovers.
    // Records store pointers into the input detections, so that array must stay alive and in place
    // as long as the records are used.
    mot_fused_handle_t* h = c.h;
    int32_t nc = 0;
    for (int32_t i = 0; i < c.n && nc < h->capacity; ++i)
        if (c.in->dets[i].valid && test(&c.in->dets[i])) h->candidates[nc++] = i;
    // Without candidates the matrix is not touched and the records stay as they were.
    if (nc == 0) return count;
    mot_matching_matrix_t* m = h->matrix;
    MatchingMatrixReset(m);
    // With no records yet there is nothing to score, and each candidate opens its own record
    // below.
    if (count > 0) {
        for (int32_t r = 0; r < count && r < m->rows; ++r)
            for (int32_t k = 0; k < nc && k < m->columns; ++k)
                mm_cell(m, r, k) = score(c, &recs[r], &c.in->dets[h->candidates[k]]);
        // Pedestrian parts use the mutual-best solver and vehicle parts the other one. Their
        // scores run in opposite directions: pedestrian scores are distances where smaller is
        // closer, vehicle scores grow with the fit.
        if (mutualBest) {
            MatchingMatrixMutualBest(m, count, nc, 1, 1.0f);
        } else {
            MatchingMatrixWBSolved(m, count, nc, 0, h->env ? h->env->system_running_mode : 0, 0.3f);
        }
        // Matches are one-based, with 0 meaning unmatched, hence the subtraction before the
        // lookup. A row_match of 3 refers to candidates[2].
        for (int32_t r = 0; r < count && r < m->rows; ++r)
            if (m->row_match[r] > 0) set(&recs[r], &c.in->dets[h->candidates[m->row_match[r] - 1]]);
    }
    // Keeps the number of rows that went through the solver, since count grows in the loop below
    // and would make the match results look valid when none were computed.
    const int32_t solved = count;
    for (int32_t k = 0; k < nc && count < cap; ++k) {
        // A candidate beyond the matrix columns was never scored, so it is treated as unmatched
        // and still gets a record if there is room.
        if (solved > 0 && k < m->columns && m->col_match[k] > 0) continue;
        Rec* r = &recs[count];
        // The slot may hold data from earlier use, and the setter fills just one part, so the rest
        // must be zeroed first.
        std::memset(r, 0, sizeof(*r));
        r->kind = kind;
        r->index = count;
        r->fused = 1;
        set(r, &c.in->dets[h->candidates[k]]);
        ++count;
    }
    return count;
}

// Vehicle form of the matching, which opens new records with kind 2. Test, setter and scorer must
// belong to the same part.
int32_t Fused_MatchParts(const Ctx& c, mot_fused_cmv_t* recs, int32_t count, int32_t cap,
                         PartTest test, CmvSet set, CmvScore score) {
    return matchRecords(c, recs, count, cap, test, set, score, false, 2);
}

// -- vehicle part scores --
float scoreB1(const Ctx&, const mot_fused_cmv_t* R, const mot_det_t* D) {
    // A body joins a plate record that has no body yet. The plate centre must lie at least a third
    // of the way down: for a body with top 100 and height 300 that is y = 199 or lower in the
    // image. The overlap must reach 90.
    const mot_det_t* P = R->plate_count > 0 ? R->plates[0] : nullptr;
    if (MOT_IsNonMotor(D) || R->body || !P) return kNoPair;
    if (centreY(P) < D->rect[1] + 0.33f * D->box[3]) return kNoPair;
    const int32_t a = overlapPct(P, D);
    return a > 89 ? a / 100.0f : kNoPair;
}
// Needs a body from the preceding step. The window's centre may not lie below the body's centre,
// and the overlap must reach 80.
float scoreW1(const Ctx&, const mot_fused_cmv_t* R, const mot_det_t* D) {
    if (R->window || !R->body || MOT_IsNonMotor(R->body) || D->box[1] > R->body->box[1])
        return kNoPair;
    const int32_t a = overlapPct(R->body, D);
    return a > 79 ? a / 100.0f : kNoPair;
}
// Opposite of the window rule: the tail's centre may not lie above that of the body.
float scoreT1(const Ctx&, const mot_fused_cmv_t* R, const mot_det_t* D) {
    if (R->tail || !R->body || MOT_IsNonMotor(R->body) || D->box[1] < R->body->box[1])
        return kNoPair;
    const int32_t a = overlapPct(R->body, D);
    return a > 79 ? a / 100.0f : kNoPair;
}
// A record that already has a tail takes no head, so the result depends on tails being matched
// before heads.
float scoreH1(const Ctx&, const mot_fused_cmv_t* R, const mot_det_t* D) {
    if (R->tail || R->head || !R->body || MOT_IsNonMotor(R->body) || D->box[1] < R->body->box[1])
        return kNoPair;
    const int32_t a = overlapPct(R->body, D);
    return a > 79 ? a / 100.0f : kNoPair;
}

// Distance from the plate centre to a point on the part's vertical centre line, 1/k of its height
// below the top. With k = 2 that is the middle and with k = 1 the bottom edge.
float refDistance(const mot_det_t* D, const mot_det_t* P, int32_t k) {
    const float rx = D->box[0], ry = D->rect[1] + float(D->box[3]) / k;
    const float dx = rx - P->box[0], dy = ry - P->box[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Pairs a tail with the first plate of a record. Hard rules on position, neighbouring parts and
// side margins come first; survivors score overlap minus relative distance. An overlap of 95 at
// distance 30 with a diagonal of 150 gives 0.95 - 0.20 = 0.75.
float scoreT2(const Ctx& c, const mot_fused_cmv_t* R, const mot_det_t* D) {
    const mot_det_t* P = R->plate_count > 0 ? R->plates[0] : nullptr;
    if (!P || P->plate_aux_mark == 1) return kNoPair;
    if (anyBox(D->aux_box2) && overlapPctR(D->aux_box2, P->rect) > 84) return kNoPair;
    float lo = 0.32f, hi = 1.0f;
    // The plate centre normally has to lie between 32% and 100% of the tail's height. A short tail
    // that starts within 20 pixels of the image top uses 20% to 80% instead.
    if (D->rect[1] < 20 && D->box[3] < c.H / 3) {
        lo = 0.2f;
        hi = 0.8f;
    }
    const float py = centreY(P);
    if (py < D->rect[1] + lo * D->box[3] || py > D->rect[1] + hi * D->box[3]) return kNoPair;
    const int32_t f = overlapPct(P, D);
    // Projected scenes place the reference point at the part's foot rather than its middle.
    const int32_t proj = c.h->env ? c.h->env->enable_projection : 0;
    const int32_t k = (proj == 2 || proj == 3) ? 1 : 2;
    const float d = refDistance(D, P, k);
    for (int r = 0; r < 2; ++r) {
        const int32_t idx = D->related_idx[r];
        if (idx < 0 || idx > c.n || idx >= c.n) continue;
        const mot_det_t* O = &c.in->dets[idx];
        // If a related detection fits the plate equally well, within one overlap point and less
        // than two pixels of distance, the plate cannot tell the two apart and the pair is
        // dropped.
        if (std::abs(overlapPct(O, P) - f) <= 1 && std::fabs(refDistance(O, P, k) - d) < 2)
            return kNoPair;
        if (r == 1) {
            int16_t inter[4];
            // For the second related detection, a plate lying almost wholly in the area shared by
            // both parts is ambiguous too.
            if (MOT_RectIntersect(D->rect, O->rect, inter) && MOT_RectCoverage(P->rect, inter) > 98)
                return kNoPair;
        }
    }
    // The plate must keep a margin of a twentieth of the tail's height on both sides: a tail 200
    // high needs 10 pixels left and right.
    if (D->rect[2] - P->rect[2] < D->box[3] / 20 || P->rect[0] - D->rect[0] < D->box[3] / 20)
        return kNoPair;
    const float B = diag(D);
    if (f > 85 && d < 0.8f * B && B > 0) return f / 100.0f - d / B;
    return kNoPair;
}

// Pairs a head with a plate on records without a tail. The reference point sits three quarters
// down the head, and the score is again overlap minus distance over diagonal: 90 overlap at
// distance 20 with diagonal 100 gives 0.70.
float scoreH2(const Ctx& c, const mot_fused_cmv_t* R, const mot_det_t* D) {
    const mot_det_t* P = R->plate_count > 0 ? R->plates[0] : nullptr;
    if (!P || R->tail) return kNoPair;
    int32_t e = 85;
    // The required overlap drops from 85 to 70 when the plate nearly fills its extent inside the
    // head on both axes, or when plate and head both lie within 29 pixels of the same side of the
    // image. The same value then limits the distance and the auxiliary box overlaps.
    if ((oneD(P, D, 0) > 95 && oneD(P, D, 1) > 80) || (P->rect[0] <= 29 && D->rect[0] <= 29) ||
        (P->rect[2] >= c.W - 29 && D->rect[2] >= c.W - 29))
        e = 70;
    const float k = (P->rect[1] < 20 && P->rect[3] < 0.2f * c.H) ? 0.3f : 0.5f;
    if (centreY(P) < D->rect[1] + D->box[3] * k) return kNoPair;
    if (anyBox(D->aux_box1) && overlapPctR(D->aux_box1, P->rect) > e) return kNoPair;
    if (anyBox(D->aux_box2) && overlapPctR(D->aux_box2, P->rect) > e) return kNoPair;
    const int32_t hh = overlapPct(P, D);
    const float dx = D->box[0] - P->box[0], dy = D->rect[1] + 0.75f * D->box[3] - P->box[1];
    const float d = std::sqrt(dx * dx + dy * dy), w = diag(D);
    if (hh >= e && d < (e / 100.0f) * w && w > 0) return hh / 100.0f - d / w;
    return kNoPair;
}

// Looks for a part of the given type whose rectangle equals Q exactly, with no tolerance. The kind
// is checked before the cast because the header alone does not say that part arrays follow, and
// the count is capped to the array size.
bool metadataHasPart(const mot_det_t* D, int32_t type, const mot_det_t* Q) {
    if (!D->metadata || D->metadata->kind != MOT_MD_KIND_PARTS) return false;
    const auto* md = reinterpret_cast<const mot_md_parts_t*>(D->metadata);
    const int32_t n = md->part_num < MOT_MD_MAX_PARTS ? md->part_num : MOT_MD_MAX_PARTS;
    for (int32_t i = 0; i < n; ++i)
        if (md->part_type[i] == type &&
            std::memcmp(md->part_rect[i], Q->rect, sizeof(Q->rect)) == 0)
            return true;
    return false;
}

// Scores a body against what the record already holds, in fixed order: tail, then head, then
// plate. The first one present decides, so a body that fails against the tail is not tried against
// the plate.
float scoreB2(const Ctx& c, const mot_fused_cmv_t* R, const mot_det_t* D) {
    if (D->type == 5 || R->body) return kNoPair;
    const mot_enviro_t* env = c.h->env;
    const bool metaKinds =
        env && (mot_kind(env, 1, 6) || mot_kind(env, 3, 6)) && env->is_use_od_metadata;
    if (!MOT_IsNonMotor(D) && R->tail) {
        const mot_det_t* Q = R->tail;
        // A body lower than row 59 that is clearly shorter than its tail passes only with
        // aux_mark1 set and aux_mark2 clear.
        if (D->rect[1] > 59 && 1.1f * D->box[3] < Q->box[3]) {
            if (!(D->aux_mark1 && !D->aux_mark2)) return kNoPair;
        } else if (0.7f * (Q->rect[1] + Q->rect[3]) < centreY(D) && !D->aux_mark1) {
            return kNoPair;
        }
        // The body may cut into the tail by less than a fifth of the tail's width on each side. A
        // tail 100 wide allows 19 pixels and refuses 20.
        if (D->rect[0] - Q->rect[0] >= static_cast<int32_t>(0.2f * Q->box[2]) ||
            Q->rect[2] - D->rect[2] >= static_cast<int32_t>(0.2f * Q->box[2]))
            return kNoPair;
        if (c.h->alg_sub_type == 5 && static_cast<int32_t>(0.2f * D->box[3]) >= Q->box[3])
            return kNoPair;
        if (D->rect[3] - Q->rect[3] > 0.3f * D->box[3]) return kNoPair;
        // An exact link in the detector metadata scores 1.10, above the 1.00 of a full overlap, so
        // it ranks ahead of geometry alone. The position rules above still apply first.
        if (metaKinds && metadataHasPart(D, 4097, Q)) return 1.10f;
        const int32_t f = overlapPct(Q, D);
        return f < 61 ? kNoPair : f / 100.0f;
    }
    if (!MOT_IsNonMotor(D) && R->head) {
        const mot_det_t* Q = R->head;
        if (D->rect[1] > 19 && Q->rect[1] > 19 && 0.6f * (Q->rect[1] + Q->rect[3]) < centreY(D) &&
            !D->aux_mark1)
            return kNoPair;
        // Head and body must end at nearly the same height, within a third of the head's height,
        // and the head may start at most 50 pixels above the body.
        if (std::abs(Q->rect[3] - D->rect[3]) > 0.33f * (Q->rect[3] - Q->rect[1]) ||
            Q->rect[1] < D->rect[1] - 50)
            return kNoPair;
        if (metaKinds && metadataHasPart(D, 4096, Q)) return 1.10f;
        const int32_t f = overlapPct(Q, D);
        return f < 61 ? kNoPair : f / 100.0f;
    }
    // Non-motor bodies skip the two branches above and can join a record through its plate alone.
    if (MOT_IsNonMotor(D) && (R->head || R->tail)) return kNoPair;
    const mot_det_t* P = R->plate_count > 0 ? R->plates[0] : nullptr;
    if (!P) return kNoPair;
    // The plate must reach down to the body's centre line or below it, and the overlap must exceed
    // 85.
    if (P->rect[3] >= centreY(D)) {
        const int32_t a = overlapPct(P, D);
        return a > 85 ? a / 100.0f : kNoPair;
    }
    return kNoPair;
}

// Scores a window against the body if there is one, otherwise against the tail or else the head.
// The body branch returns the overlap A itself, at least 10, while the other branch returns an
// overlap divided by 100.
float scoreW2(const Ctx& c, const mot_fused_cmv_t* R, const mot_det_t* D) {
    const int32_t H = c.H, W = c.W;
    if (R->body) {
        const mot_det_t* B = R->body;
        if (MOT_IsNonMotor(B)) return kNoPair;
        // The window is compared with the top 48% of the body, since that is where it is expected.
        // For a body with top 100 and height 200 the strip ends at 196.
        int16_t U[4] = {B->rect[0], B->rect[1], B->rect[2],
                        static_cast<int16_t>(B->rect[1] + std::floor(0.48f * B->box[3]))};
        const int32_t A = MOT_TopAlignedOverlap(U, D->rect);
        const int32_t d = oneD(B, D, 0), e = oneD(B, D, 1), f = oneD(B, D, 2), g = oneD(B, D, 3);
        if (!(f >= 50 && A >= 10 && (g > 21 || B->rect[1] <= 5))) return kNoPair;
        if (D->box[2] > 1.3f * B->box[2]) return kNoPair;
        // A body with a high score_field is trusted more, so the window may stick out less: under
        // 1/8 of its own width above 79, and under 0.15 above 49. A window 80 wide gets less than
        // 10 or 12 pixels.
        if (B->score_field > 79 && (B->rect[0] - D->rect[0] >= 0.125f * D->box[2] ||
                                    D->rect[2] - B->rect[2] >= 0.125f * D->box[2]))
            return kNoPair;
        if (B->score_field > 49 && (B->rect[0] - D->rect[0] >= 0.15f * D->box[2] ||
                                    D->rect[2] - B->rect[2] >= 0.15f * D->box[2]))
            return kNoPair;
        if (!B->aux_mark1 && B->rect[1] < 0.01f * H && (U[3] - U[1]) < 0.5f * D->box[3])
            return kNoPair;
        // These shape rules are skipped when either box reaches into the bottom tenth of the
        // image.
        if (D->rect[3] < 0.9f * H && B->rect[3] < 0.9f * H) {
            if (((centreY(D) > B->rect[1] + 0.5f * B->box[3] ||
                  B->rect[3] - D->rect[3] < 0.2f * D->box[3]) &&
                 D->aux_bounds_flag == 1) ||
                MOT_RectCoverage(B->rect, D->rect) > 99)
                return kNoPair;
            if (f > 80 && std::abs(D->rect[1] - B->rect[1]) > 0.12f * B->box[3] &&
                D->rect[3] - B->rect[1] < 0.28f * B->box[3])
                return kNoPair;
        }
        return (d > 68 && e > 50) ? static_cast<float>(A) : kNoPair;
    }
    const mot_det_t* S = R->tail ? R->tail : R->head;
    if (!S) return kNoPair;
    if (!(S->box[1] + 10 >= D->box[1] && oneD(D, S, 0) > 41)) return kNoPair;
    if (D->box[2] > 3.38f * S->box[2]) return kNoPair;
    // What counts as a tall window depends on where it ends. In an image 1080 high, one ending in
    // the top third is tall above 216 pixels, in the middle third above 270 and below that above
    // 360.
    const int32_t k = D->rect[3] <= H / 3 ? 5 : (D->rect[3] < 2 * H / 3 ? 4 : 3);
    const bool tall = D->box[3] > H / k;
    const int32_t ov0 = oneD(D, S, 0);
    // step selects which rejection rules still apply: 3 runs both rules below, 4 skips the first,
    // and 5 skips both. A strong overlap in mode 0, above 84, allows the skip.
    int step = 3;
    const int32_t aD = MOT_BoxArea(D->box), aS = MOT_BoxArea(S->box);
    if (D->rect[3] < std::abs(H - 60)) {
        if ((aD > 3.86f * aS || D->box[3] > 2.38f * S->box[3]) && S->rect[3] + 10 < D->rect[3])
            return kNoPair;
        if (S->rect[1] > 9 && D->rect[1] > 9) {
            if (tall) {
                step = ov0 > 84 ? 5 : 3;
            } else {
                if (S->box[3] > 2.38f * D->box[3] && aS > 3.86f * aD) return kNoPair;
                step = ov0 > 84 ? 4 : 3;
            }
        }
    } else if (ov0 > 84) {
        step = tall ? 5 : 4;
    }
    if (step == 3) {
        const int32_t M = std::abs(S->rect[1] - D->rect[3]);
        // Refuses a window whose bottom edge nearly coincides with the part's top edge, measured
        // against the heights of both.
        if (M < 0.2f * D->box[3] && M < 0.25f * S->box[3]) return kNoPair;
        step = tall ? 5 : 4;
    }
    if (step == 4) {
        // Refuses a part whose centre lies above the window's centre and inside its width, unless
        // the part ends in the top or bottom tenth of the image.
        if (S->rect[3] > 0.1f * H && S->rect[3] < 0.9f * H && S->box[0] > D->rect[0] &&
            S->box[0] < D->rect[2] && S->box[1] < D->box[1])
            return kNoPair;
        step = 5;
    }
    // From here the overlap K decides. Without projection a non-zero overlap that reaches step6 is
    // accepted as K / 100. With projection, step7 accepts only modes 2 and 3, and asks for a plate
    // on the record and a part whose top lies within the window's height.
    const int32_t proj = c.h->env ? c.h->env->enable_projection : 0;
    const int32_t K = overlapPct(S, D);
    bool step6 = false, step7 = false;
    if (R->tail && K < 30) {
        if (S->box[3] > 2.38f * D->box[3] && oneD(D, S, 1) <= 29) return kNoPair;
        step6 = true;
    } else if (S->rect[1] >= D->rect[1]) {
        if (K < 65) {
            step6 = true;
        } else if (K < 85 && oneD(D, S, 1) <= 85) {
            // A moderate overlap of 65 to 84 is accepted directly without projection; in projected
            // scenes it still has to pass the stricter step7 test.
            if (proj == 0) return K / 100.0f;
            step7 = true;
        } else if (D->rect[0] > 9 && D->rect[2] < W - 9) {
            // A strong overlap is accepted at once when the window keeps clear of the left and
            // right image borders by 10 pixels or so.
            return K / 100.0f;
        } else {
            step6 = true;
        }
    } else {
        step6 = true;
    }
    if (step6) {
        if (proj == 0) return K < 1 ? kNoPair : K / 100.0f;
        step7 = true;
    }
    if (step7 && (proj == 2 || proj == 3) && K > 0 && R->plate_count > 0 &&
        S->rect[1] >= D->rect[1] && S->rect[1] < D->rect[3])
        return K / 100.0f;
    return kNoPair;
}

void setBody(mot_fused_cmv_t* r, mot_det_t* d) {
    r->body = d;
}
void setHead(mot_fused_cmv_t* r, mot_det_t* d) {
    r->head = d;
}
void setTail(mot_fused_cmv_t* r, mot_det_t* d) {
    r->tail = d;
}
void setWindow(mot_fused_cmv_t* r, mot_det_t* d) {
    r->window = d;
}
bool isTailT(const mot_det_t* d) {
    return MOT_IsCarTail(d);
}
bool isHeadT(const mot_det_t* d) {
    return MOT_IsCarHead(d);
}
// Head, tail and window detections are excluded because each has a matching pass of its own and
// would otherwise be taken as bodies as well.
bool isBodyT(const mot_det_t* d) {
    return MOT_IsVehicleOrNonMotor(d) && !MOT_IsCarHead(d) && !MOT_IsCarTail(d) &&
           !MOT_IsCarWindow(d);
}
bool isWindowT(const mot_det_t* d) {
    return MOT_IsCarWindow(d);
}

// Returns 0 when the call can go on, or the code of the first failed check. It runs before
// anything is written, so a refused call leaves output and handle unchanged.
int32_t checkCmv(mot_fused_handle_t* h, const mot_fused_input_t* in, mot_cmv_output_t* out) {
    if (!in) {
        MOT_LOGE("ZV_FUSE_RET_INVALID_IN - %d\n", ZV_FUSE_RET_INVALID_IN);
        return ZV_FUSE_RET_INVALID_IN;
    }
    if (!out) {
        MOT_LOGE("ZV_FUSE_RET_INVALID_OUT - %d\n", ZV_FUSE_RET_INVALID_OUT);
        return ZV_FUSE_RET_INVALID_OUT;
    }
    if (!h) {
        MOT_LOGE("ZV_FUSE_RET_INVALID_HANDLE - %d\n", ZV_FUSE_RET_INVALID_HANDLE);
        return ZV_FUSE_RET_INVALID_HANDLE;
    }
    if (!in->image) {
        MOT_LOGE("ZV_FUSE_RET_INVALID_IMAGE - %d\n", ZV_FUSE_RET_INVALID_IMAGE);
        return ZV_FUSE_RET_INVALID_IMAGE;
    }
    return 0;
}

// Clamps the detection count to 0 through capacity, so later loops need no further check. Without
// an environment the image size stays 0 and the size-based rules work with that.
Ctx context(mot_fused_handle_t* h, const mot_fused_input_t* in) {
    Ctx c{h, in, in->det_num < h->capacity ? in->det_num : h->capacity, 0, 0};
    if (c.n < 0) c.n = 0;
    if (h->env) {
        c.W = h->env->image_width;
        c.H = h->env->image_height;
    }
    return c;
}

// Each valid ordinary plate opens its own record, so plates are the rows that tails, heads and
// bodies are matched against. Fields not set here must already be zero from Fused_ClearOutput.
void seedPlates(const Ctx& c, mot_cmv_output_t* out) {
    for (int32_t i = 0; i < c.n && out->num < out->capacity; ++i) {
        mot_det_t* d = &c.in->dets[i];
        if (!d->valid || !ordinaryPlate(d)) continue;
        mot_fused_cmv_t* r = &out->recs[out->num];
        r->kind = 2;
        r->index = out->num;
        r->plate_count = 1;
        r->plates[0] = d;
        r->fused = 1;
        ++out->num;
    }
}

bool inRange(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

// Adds special plates to finished records, testing against the tail, or else the head, or else the
// body. No mark is kept between records, so one plate may be attached to several. The plates array
// has three slots.
void attachSpecialPlates(const Ctx& c, mot_cmv_output_t* out) {
    for (int32_t r = 0; r < out->num; ++r) {
        mot_fused_cmv_t* R = &out->recs[r];
        int32_t thr = 99;
        for (int32_t i = 0; i < c.n; ++i) {
            mot_det_t* P = &c.in->dets[i];
            if (!P->valid || !specialPlate(P)) continue;
            bool listed = false;
            // Compares pointers, which keeps the same detection from filling two slots of one
            // record.
            for (int32_t k = 0; k < R->plate_count; ++k)
                if (R->plates[k] == P) listed = true;
            if (listed) continue;
            bool attach = false;
            if (R->tail) {
                const mot_det_t* T = R->tail;
                float F = 0.32f, E = 1.0f;
                if (T->rect[1] <= 19 && T->box[3] < c.H / 3) {
                    F = 0.2f;
                    E = 0.8f;
                }
                const bool aux = !anyBox(T->aux_box2) || overlapPctR(T->aux_box2, P->rect) < thr;
                attach =
                    aux &&
                    inRange(centreY(P), T->rect[1] + F * T->box[3], T->rect[1] + E * T->box[3]) &&
                    overlapPct(P, T) >= thr;
            } else if (R->head) {
                const mot_det_t* Hd = R->head;
                if ((P->rect[0] <= 29 && Hd->rect[0] <= 29) ||
                    (P->rect[2] >= c.W - 29 && Hd->rect[2] >= c.W - 29) ||
                    (oneD(P, Hd, 0) > 0 && oneD(P, Hd, 1) > 0))
                    thr -= 15;
                const float C = Hd->rect[1] > 19 ? 0.5f : (Hd->box[3] < 0.2f * c.H ? 0.3f : 0.5f);
                const bool aux = !anyBox(Hd->aux_box2) || overlapPctR(Hd->aux_box2, P->rect) < thr;
                attach =
                    centreY(P) >= Hd->rect[1] + C * Hd->box[3] && aux && overlapPct(P, Hd) >= thr;
            } else if (R->body) {
                // Against a body, the plate has to reach the body's centre line and overlap it
                // almost completely.
                attach = P->rect[3] >= centreY(R->body) && overlapPct(P, R->body) >= thr;
            }
            if (attach && R->plate_count <= 2 && R->plate_count < 3)
                R->plates[R->plate_count++] = P;
        }
    }
}

}  // namespace

// Builds vehicle records from plates outwards: tails, heads, bodies, windows. The order matters
// because scoreH2 refuses records with a tail, scoreB2 reads tail, head and plate, and scoreW2
// reads the body first. A final pass derives the window fields, and special plates come last since
// they need the finished parts.
int32_t Fused_CMVProcessV2(mot_fused_handle_t* h, const mot_fused_input_t* in,
                           mot_cmv_output_t* out) {
    if (int32_t rc = checkCmv(h, in, out)) return rc;
    h->image = in->image;
    Fused_ClearOutput(out);
    const Ctx c = context(h, in);
    if (c.n == 0) return 0;
    seedPlates(c, out);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isTailT, setTail, scoreT2);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isHeadT, setHead, scoreH2);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isBodyT, setBody, scoreB2);
    out->num =
        Fused_MatchParts(c, out->recs, out->num, out->capacity, isWindowT, setWindow, scoreW2);
    const bool adjust = h->env && h->env->premit_adjust_root;
    for (int32_t r = 0; r < out->num; ++r) {
        mot_fused_cmv_t* R = &out->recs[r];
        R->window_valid = 0;
        if (R->body && R->window) {
            R->window_valid = 1;
            // Saves the detected window before the adjustment below can change its left and right
            // edges.
            std::memcpy(R->window_box, R->window->rect, sizeof(R->window_box));
            if (adjust) {
                // Makes window and body equally wide. A window ending below the top tenth of the
                // image, or with score_field under 90, takes the body's sides; otherwise the body
                // takes the window's sides. This rewrites the input detection itself, so later
                // users of that array see the new rectangle.
                if (R->window->rect[3] > 0.1f * c.H || R->window->score_field < 90) {
                    int16_t wr[4] = {R->body->rect[0], R->window->rect[1], R->body->rect[2],
                                     R->window->rect[3]};
                    mot_det_set_rect(R->window, wr);
                } else {
                    int16_t br[4] = {R->window->rect[0], R->body->rect[1], R->window->rect[2],
                                     R->body->rect[3]};
                    mot_det_set_rect(R->body, br);
                }
            }
        }
        const mot_det_t* part = R->head ? R->head : R->tail;
        if (R->window && part) {
            const float top = R->window->aux_bounds_flag ? R->window->aux_top : R->window->rect[1];
            const float bottom =
                R->window->aux_bounds_flag ? R->window->aux_bottom : R->window->rect[3];
            // Tells where the head or tail begins relative to the window's height. With a window
            // from 100 to 200 and a part starting at 180 the ratio is 0.8. A window of zero height
            // gives 0 and avoids the division.
            R->window_ratio = bottom != top ? (part->rect[1] - top) / (bottom - top) : 0.0f;
        } else {
            R->window_ratio = 0;
        }
        if (R->body && MOT_IsNonMotor(R->body)) R->kind = 3;
        // A plate record that found neither body nor window is marked as not fused, even if it has
        // a head or tail.
        if (R->plate_count > 0 && !R->body && !R->window) R->fused = 0;
    }
    attachSpecialPlates(c, out);
    return 0;
}

// Simpler order that hangs everything on the body: plates, bodies, windows, tails, heads. The
// window, tail and head scorers refuse records without a body, so bodies must come first. The
// window fields and special plates are not handled here.
int32_t Fused_CMVProcessV1(mot_fused_handle_t* h, const mot_fused_input_t* in,
                           mot_cmv_output_t* out) {
    if (int32_t rc = checkCmv(h, in, out)) return rc;
    h->image = in->image;
    Fused_ClearOutput(out);
    const Ctx c = context(h, in);
    if (c.n == 0) return 0;
    seedPlates(c, out);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isBodyT, setBody, scoreB1);
    out->num =
        Fused_MatchParts(c, out->recs, out->num, out->capacity, isWindowT, setWindow, scoreW1);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isTailT, setTail, scoreT1);
    out->num = Fused_MatchParts(c, out->recs, out->num, out->capacity, isHeadT, setHead, scoreH1);
    return 0;
}

// ---- vehicles without parts
// ----------------------------------------------------------------------
static float CostPlateScore(const Ctx& c, mot_enviro_t* env, const mot_det_t* body,
                            const mot_det_t* plate) {
    // Gives the fit of a plate to a body. MOT_MATRIX_ABSENT tells the caller to leave the cell
    // unwritten, while a negative score is written but pairs nothing.
    const int16_t* B = body->box;
    const int16_t* Q = plate->box;
    const bool k36 = mot_kind(env, 3, 6), k16 = mot_kind(env, 1, 6);
    // True for a plate centred more than a fifth of the body's height above the body's centre, on
    // a body taller than 1.5 plate widths. For a body centred at 300 with height 200 the limit is
    // y = 260.
    const bool posRule = Q[1] < B[1] - 0.2f * B[3] && 1.5f * Q[2] < B[3];
    if (!k36) {
        if (k16 || body->type == 2) {
            if (posRule && !env->enable_plateassc_nolimits) return MOT_MATRIX_ABSENT;
        } else {
            if (plate->sub_type != 16) return MOT_MATRIX_ABSENT;
            if (posRule && !env->enable_plateassc_nolimits) return MOT_MATRIX_ABSENT;
        }
    }
    // Refuses plates that are too big for a wide, large type 2 body, meaning one less than five
    // plate widths wide and less than five plate heights high.
    if (body->type == 2 && B[3] > 0 && float(B[2]) / B[3] > 1 && B[2] > 0.23f * c.W &&
        B[3] > 0.2f * c.H && B[3] < 5 * Q[3] && B[2] < 5 * Q[2])
        return MOT_MATRIX_ABSENT;
    const int32_t cov = MOT_RectCoverage(plate->rect, body->rect);
    float v = cov / 100.0f;
    if (k16 && v < 0.95f) return MOT_MATRIX_ABSENT;
    if (v < 0.1f) return kNoPair;
    if (env->alg_sub_type == 11) {
        // Breaks ties between bodies that all contain the plate. The plate box is doubled, clipped
        // to the image and measured again; its coverage adds at most 0.01, so it favours the body
        // with more room around the plate.
        if (cov > 99) {
            int16_t big[4] = {Q[0], Q[1], static_cast<int16_t>(2 * Q[2]),
                              static_cast<int16_t>(2 * Q[3])};
            int16_t r[4];
            MOT_BoxToRect(big, r);
            r[0] = r[0] < 0 ? 0 : r[0];
            r[1] = r[1] < 0 ? 0 : r[1];
            r[2] = r[2] > c.W - 1 ? static_cast<int16_t>(c.W - 1) : r[2];
            r[3] = r[3] > c.H - 1 ? static_cast<int16_t>(c.H - 1) : r[3];
            v += 0.0001f * MOT_RectCoverage(r, body->rect);
        }
        // A plate centred in the upper half of the body gets -0.1, which is below the candidate
        // limit of -0.01.
        if (B[3] > 0 && (Q[1] - (B[1] - B[3] / 2.0f)) / B[3] < 0.5f) v = -0.1f;
        return v;
    }
    if (k16 || k36) {
        float partFactor = 0;
        if (body->metadata && body->metadata->kind == MOT_MD_KIND_PARTS) {
            const auto* md = reinterpret_cast<const mot_md_parts_t*>(body->metadata);
            const int32_t n = md->part_num < MOT_MD_MAX_PARTS ? md->part_num : MOT_MD_MAX_PARTS;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t ty = md->part_type[i];
                if (!(ty == 4097 || (k16 && ty == 4096))) continue;
                const float pc = MOT_RectCoverage(plate->rect, md->part_rect[i]) / 100.0f;
                // A part that covers the plate by more than 95% adds half its coverage, so 1.00
                // becomes 0.50. If several parts qualify, the last one in the list counts.
                if (pc > 0.95f) partFactor = pc / 2;
                MOT_LOGI(
                    "[DJKK_PLATE_FILTER] [Vehicle] det_id:%3d rect:(%4d %4d %4d %4d) [Part] "
                    "type:%4d rect:(%4d %4d %4d "
                    "%4d) [Plate] det_id:%d | cmv_part_simi:%.4f.\n",
                    body->det_id, body->rect[0], body->rect[1], body->rect[2], body->rect[3], ty,
                    md->part_rect[i][0], md->part_rect[i][1], md->part_rect[i][2],
                    md->part_rect[i][3], plate->det_id, pc);
            }
        }
        const float prFactor = plate->plate_info ? plate->plate_info->conf * 0.01f : 0.0f;
        // Favours the smaller body by at most 0.01. A body of 192 x 108 in a 1920 x 1080 image
        // covers 1% and gets 0.0099.
        const float sizeFactor = (1.0f - float(B[2]) * B[3] / (float(c.W) * c.H)) * 0.01f;
        // The extras apply only when the body covers more than 95% of the plate. Full coverage
        // with a part factor of 0.5, a size factor of 0.0099 and no plate info gives 1.5099; a
        // coverage of 0.90 stays 0.90.
        const float t = v > 0.95f ? (sizeFactor + 1 + prFactor + partFactor) * v : v;
        if (v > 0)
            MOT_LOGI(
                "[DJKK_PLATE_FILTER][CostPlateScore] PlateId:%3d CmvId:%3d SizeFactor:%.4f "
                "PrFactor:%.4f "
                "PartFactor:%.4f Simi:%.4f t_Simi:%.4f\n",
                plate->det_id, body->det_id, sizeFactor, prFactor, partFactor, v, t);
        return t;
    }
    return v;
}

// Opens one record per vehicle, then gives each at most one ordinary plate through the matrix.
// Plates left over get records of their own with kind 0 and no body. Vehicles beyond the output
// capacity are dropped.
static void Fused_PlateAssign(const Ctx& c, mot_enviro_t* env, mot_cmv_output_t* out) {
    mot_fused_handle_t* h = c.h;
    // In these modes only car bodies and non-motor vehicles open records; otherwise heads, tails
    // and windows that count as vehicles may do so too.
    const bool bodiesOnly = mot_kind(env, 1, 6) || mot_kind(env, 3, 6) || env->alg_sub_type == 1 ||
                            env->alg_sub_type == 11 || env->enable_nonzero_subcar;
    int32_t nc = 0;
    for (int32_t i = 0; i < c.n; ++i) {
        mot_det_t* d = &c.in->dets[i];
        if (!d->valid) continue;
        const bool starts = bodiesOnly ? MOT_IsCarBodyOrNonMotor(d) : MOT_IsVehicleOrNonMotor(d);
        if (starts && out->num < out->capacity) {
            mot_fused_cmv_t* r = &out->recs[out->num];
            r->kind = d->type;
            r->index = out->num;
            r->body = d;
            r->fused = 1;
            ++out->num;
        }
        if (ordinaryPlate(d) && nc < h->capacity) h->candidates[nc++] = i;
    }
    // The vehicle records are already in place, so a frame without ordinary plates ends here with
    // bodies alone.
    if (nc == 0) return;
    mot_matching_matrix_t* m = h->matrix;
    MatchingMatrixReset(m);
    // Fixes the row count before plate-only records are appended, because the match results cover
    // only the vehicles.
    const int32_t rows = out->num;
    for (int32_t r = 0; r < rows && r < m->rows; ++r) {
        const mot_det_t* body = out->recs[r].body;
        if (!body || !body->valid || !MOT_IsVehicleOrNonMotor(body)) continue;
        for (int32_t k = 0; k < nc && k < m->columns; ++k) {
            const float v = CostPlateScore(c, env, body, &c.in->dets[h->candidates[k]]);
            // Absent pairs keep the value that the reset gave the cell.
            if (v != MOT_MATRIX_ABSENT) mm_cell(m, r, k) = v;
        }
    }
    if (rows > 0) MatchingMatrixWBSolved(m, rows, nc, 0, env->system_running_mode, 0.3f);
    for (int32_t r = 0; r < rows && r < m->rows; ++r)
        if (m->row_match[r] > 0) {
            out->recs[r].plate_count = 1;
            out->recs[r].plates[0] = &c.in->dets[h->candidates[m->row_match[r] - 1]];
        }
    for (int32_t k = 0; k < nc && out->num < out->capacity; ++k) {
        if (rows > 0 && k < m->columns && m->col_match[k] > 0) continue;
        mot_fused_cmv_t* r = &out->recs[out->num];
        std::memset(r, 0, sizeof(*r));
        r->kind = 0;
        r->index = out->num;
        r->fused = 1;
        r->plate_count = 1;
        r->plates[0] = &c.in->dets[h->candidates[k]];
        ++out->num;
    }
}

// Hands special plates to vehicles that contain them, then groups unclaimed kind 19 plates into
// records without a body. It has to follow Fused_PlateAssign, which creates the vehicle records
// and may have filled the first plate slot. Other special plates that no vehicle takes are left
// out.
static void MultiPlatesFuse(const Ctx& c, mot_enviro_t* env, mot_cmv_output_t* out) {
    mot_fused_handle_t* h = c.h;
    int32_t nc = 0;
    for (int32_t i = 0; i < c.n && nc < h->capacity; ++i)
        if (c.in->dets[i].valid && specialPlate(&c.in->dets[i])) h->candidates[nc++] = i;
    if (nc == 0) return;
    // Used marks of this call live in the top bit of the candidate index.
    auto used = [&](int32_t k) { return (h->candidates[k] & 0x40000000) != 0; };
    // Masks off the mark so that the stored number can be used as an index again.
    auto idx = [&](int32_t k) { return h->candidates[k] & 0x3fffffff; };
    const bool k16 = mot_kind(env, 1, 6), k36 = mot_kind(env, 3, 6);
    for (int32_t r = 0; r < out->num; ++r) {
        mot_fused_cmv_t* R = &out->recs[r];
        if (!R->body || !R->body->valid || !MOT_IsVehicleOrNonMotor(R->body)) continue;
        const int16_t* B = R->body->box;
        for (int32_t k = 0; k < nc; ++k) {
            if (used(k)) continue;
            mot_det_t* P = &c.in->dets[idx(k)];
            const int16_t* Q = P->box;
            // Position limits relative to the body's centre: with k16 the plate may be up to a
            // tenth of the body's height above it. The second rule allows a fifth, applies to
            // bodies taller than 1.5 times their width and is skipped with k36.
            if (k16 && Q[1] < B[1] - 0.1f * B[3]) continue;
            if (!k36 && Q[1] < B[1] - 0.2f * B[3] && B[3] > 1.5f * B[2]) continue;
            if (MOT_RectCoverage(P->rect, R->body->rect) <= 89) continue;
            if (R->plate_count <= 2) {
                R->plates[R->plate_count++] = P;
                // Marking the plate means that the first record to take it keeps it. When a record
                // is already full the plate stays unmarked and can still go to a later one.
                h->candidates[k] |= 0x40000000;
            } else {
                MOT_LOGI(
                    "[MultiPlatesFuse]cmv_info[%d], det_id:%d, rect(%d,%d,%d,%d): fuse_plate_num > "
                    "%d \n",
                    r, P->det_id, P->rect[0], P->rect[1], P->rect[2], P->rect[3], 2);
            }
        }
    }
    for (int32_t k = 0; k < nc && out->num < out->capacity; ++k) {
        if (used(k)) continue;
        mot_det_t* P = &c.in->dets[idx(k)];
        if (!MOT_IsPlateKind19(P)) continue;
        mot_fused_cmv_t* R = &out->recs[out->num];
        std::memset(R, 0, sizeof(*R));
        R->index = out->num;
        R->fused = 1;
        R->plate_count = 1;
        R->plates[0] = P;
        h->candidates[k] |= 0x40000000;
        for (int32_t k2 = k + 1; k2 < nc; ++k2) {
            // The count check limits such a group to two plates.
            if (used(k2) || R->plate_count > 1) continue;
            mot_det_t* Q = &c.in->dets[idx(k2)];
            if (!MOT_IsPlateKind19(Q)) continue;
            // The second plate must be centred within half a width sideways and three heights
            // vertically. For a plate of 80 x 20 that means 40 and 60 pixels.
            if (std::abs(Q->box[0] - P->box[0]) <= P->box[2] / 2 &&
                std::abs(Q->box[1] - P->box[1]) <= 3 * P->box[3]) {
                R->plates[R->plate_count++] = Q;
                h->candidates[k2] |= 0x40000000;
            }
        }
        ++out->num;
    }
    // Removes the marks so that the shared list leaves this call with plain indices.
    for (int32_t k = 0; k < nc; ++k) h->candidates[k] &= 0x3fffffff;
}

// Entry for detectors that deliver whole vehicles without separate parts. Null arguments return 1
// before the output is cleared. Unlike the two part-based versions it neither requires nor stores
// the image.
int32_t NoParts_CMVProcess(mot_fused_handle_t* h, mot_enviro_t* env, const mot_fused_input_t* in,
                           mot_cmv_output_t* out) {
    if (!h) {
        MOT_LOGE("[NoParts_CMVProcess] fused_handle is NULL.\n");
        return 1;
    }
    if (!in) {
        MOT_LOGE("[NoParts_CMVProcess] inputs is NULL.\n");
        return 1;
    }
    if (!out) {
        MOT_LOGE("[NoParts_CMVProcess] cmv_output is NULL.\n");
        return 1;
    }
    if (!env) {
        MOT_LOGE("[NoParts_CMVProcess] envs is NULL.\n");
        return 1;
    }
    Fused_ClearOutput(out);
    const Ctx c = context(h, in);
    Fused_PlateAssign(c, env, out);
    MultiPlatesFuse(c, env, out);
    return 0;
}

// Refines finished records with the part list in the body's metadata, so it has to run after the
// records have been built. A head or tail detection is linked when its rectangle equals a listed
// part exactly, and it replaces whatever geometry had chosen.
void ZV_Fused_UseODAssoInfoWithHeadTail(mot_fused_handle_t* h, const mot_fused_input_t* in,
                                        mot_cmv_output_t* out) {
    if (!h) {
        MOT_LOGW("ZV_Fused_UseODAssoInfoWithHeadTail Handle is NULL\n");
        return;
    }
    if (!in) {
        MOT_LOGW("ZV_Fused_UseODAssoInfoWithHeadTail Inputs is NULL\n");
        return;
    }
    if (!out) {
        MOT_LOGW("ZV_Fused_UseODAssoInfoWithHeadTail Cmv_output is NULL\n");
        return;
    }
    MOT_LOGI("[DEBUG_INPUT_METADATA]: \n");
    const Ctx c = context(h, in);
    for (int32_t r = 0; r < out->num; ++r) {
        mot_fused_cmv_t* R = &out->recs[r];
        const mot_det_t* B = R->body;
        if (!B || !B->metadata || B->metadata->kind != MOT_MD_KIND_PARTS) continue;
        const auto* md = reinterpret_cast<const mot_md_parts_t*>(B->metadata);
        const int32_t n = md->part_num < MOT_MD_MAX_PARTS ? md->part_num : MOT_MD_MAX_PARTS;
        for (int32_t p = 0; p < n; ++p)
            for (int32_t i = 0; i < c.n; ++i) {
                mot_det_t* d = &c.in->dets[i];
                if (!(MOT_IsCarHead(d) || MOT_IsCarTail(d))) continue;
                if (std::memcmp(d->rect, md->part_rect[p], sizeof(d->rect)) != 0) continue;
                (MOT_IsCarHead(d) ? R->head : R->tail) = d;
                MOT_LOGI(
                    "[DEBUG_INPUT_METADATA][DJKK] [Body] det_id: %3d [Part] det_id: %3d type: "
                    "%4d-%4d.\n",
                    B->det_id, d->det_id, d->type, d->sub_type);
                // The first detection with the same rectangle settles this part; the search goes
                // on with the next part.
                break;
            }
    }
}

// ---- pedestrians
// ---------------------------------------------------------------------------------
namespace {

typedef float (*PedScore)(const Ctx&, const mot_fused_ped_t*, const mot_det_t*);
typedef void (*PedSet)(mot_fused_ped_t*, mot_det_t*);

// Pedestrian form of the matching, which uses the mutual-best solver and opens new records with
// kind 1.
int32_t Fused_MatchPedParts(const Ctx& c, mot_fused_ped_t* recs, int32_t count, int32_t cap,
                            PartTest test, PedSet set, PedScore score) {
    return matchRecords(c, recs, count, cap, test, set, score, true, 1);
}

// Squared distance from a rectangle's centre to a detection's centre. Divided by diag2 it becomes
// independent of size, and no square root is needed.
float centreDistance2(const int16_t* a, const mot_det_t* d) {
    const float ax = (a[0] + a[2]) * 0.5f, ay = (a[1] + a[3]) * 0.5f;
    const float dx = ax - d->box[0], dy = ay - d->box[1];
    return dx * dx + dy * dy;
}
float diag2(const mot_det_t* d) {
    return float(d->box[2]) * d->box[2] + float(d->box[3]) * d->box[3];
}

// Score is the uncovered share of the face, so smaller is better: a coverage of 90 gives 0.10, and
// below 50 the pair is refused. A perfect fit gives 0, which still lies above the -0.01 limit for
// candidates.
float scoreHd(const Ctx&, const mot_fused_ped_t* R, const mot_det_t* D) {
    if (!R->face) return kNoPair;
    const int32_t a = coverage(R->face, D);
    return 100 - a > 50 ? kNoPair : (100 - a) / 100.0f;
}
// Measures against ref_rect, which holds the head if one was matched and the face otherwise.
// Records with neither have an all-zero rectangle and are refused.
float scoreSh(const Ctx&, const mot_fused_ped_t* R, const mot_det_t* D) {
    if (!anyBox(R->ref_rect)) return kNoPair;
    if (overlapPctR(R->ref_rect, D->rect) < 70) return kNoPair;
    const float d2 = diag2(D);
    return d2 > 0 ? centreDistance2(R->ref_rect, D) / d2 : kNoPair;
}
// Uses the closest part above the upper body that exists: shoulder, then head, then face.
float scoreUb(const Ctx&, const mot_fused_ped_t* R, const mot_det_t* D) {
    const mot_det_t* ref = R->shoulder ? R->shoulder : (R->head ? R->head : R->face);
    if (!ref) return kNoPair;
    if (overlapPct(ref, D) < 70) return kNoPair;
    const float d2 = diag2(D);
    return d2 > 0 ? centreDistance2(ref->rect, D) / d2 : kNoPair;
}
// Picks one reference part, checks that the body starts near it, and returns squared offset over
// squared body width. Offsets of 10 and 10 on a body 100 wide give 0.02. In sub type 4 the
// shoulder is preferred if a head exists as well, the body height joins the divisor and the
// overlap limit falls from 70 to 60.
float scoreBd(const Ctx& c, const mot_fused_ped_t* R, const mot_det_t* D) {
    const bool s4 = c.h->alg_sub_type == 4;
    const mot_det_t* T;
    float g;
    if (s4 && R->head && R->shoulder) {
        T = R->shoulder;
    } else {
        T = R->head ? R->head : (R->shoulder ? R->shoulder : (R->upper ? R->upper : R->face));
    }
    if (!T) return kNoPair;
    // Sets how far apart the tops may be, as a share of the part's height: a head 40 high allows
    // 40 pixels, a shoulder 50 high allows 30.
    g = (T == R->face || T == R->head) ? 1.0f : (T == R->shoulder ? 0.6f : 0.667f);
    // Scenes with inverted bodies skip the top distance, image border and maximum score checks,
    // since those assume the head is at the top.
    const bool invert = c.h->env && c.h->env->enable_invert_body_scene;
    if (!invert) {
        if (std::floor(g * T->box[3]) < std::abs(T->rect[1] - D->rect[1])) return kNoPair;
        if (MOT_RectCoverage(D->rect, T->rect) > 40 && D->rect[1] < 0.1f * c.H) return kNoPair;
    }
    if (overlapPct(T, D) < (s4 ? 60 : 70)) return kNoPair;
    const float dy = float(T->rect[1] - D->rect[1]), dx = float(T->box[0] - D->box[0]);
    const float den = float(D->box[2]) * D->box[2] + (s4 ? float(D->box[3]) * D->box[3] : 0.0f);
    if (den <= 0) return kNoPair;
    const float s = (dy * dy + dx * dx) / den;
    if (!invert && s > 0.8f) return kNoPair;
    return s;
}

void setFace(mot_fused_ped_t* r, mot_det_t* d) {
    r->face = d;
    std::memcpy(r->ref_rect, d->rect, sizeof(r->ref_rect));
}
// Overwrites the rectangle stored by setFace, so the head becomes the reference for the shoulder
// matching.
void setPedHead(mot_fused_ped_t* r, mot_det_t* d) {
    r->head = d;
    std::memcpy(r->ref_rect, d->rect, sizeof(r->ref_rect));
}
void setShoulder(mot_fused_ped_t* r, mot_det_t* d) {
    r->shoulder = d;
}
void setUpper(mot_fused_ped_t* r, mot_det_t* d) {
    r->upper = d;
}
void setPedBody(mot_fused_ped_t* r, mot_det_t* d) {
    r->body = d;
}
bool faceT(const mot_det_t* d) {
    return MOT_IsFace(d);
}
bool pedHeadT(const mot_det_t* d) {
    return MOT_IsHead(d);
}
bool shoulderT(const mot_det_t* d) {
    return MOT_IsHeadShoulder(d);
}
bool upperT(const mot_det_t* d) {
    return MOT_IsHumanSubType3(d);
}
bool pedBodyT(const mot_det_t* d) {
    return MOT_IsHumanBody(d);
}

int32_t rectArea(const int16_t* r) {
    return (r[2] - r[0]) * (r[3] - r[1]);
}

}  // namespace

// Builds pedestrian records from the face downwards: faces, heads, shoulders, upper bodies,
// bodies. Each scorer reads parts set by earlier steps, so the order must stay. Unmatched parts
// open records of their own, which later steps can extend.
int32_t PedFaceProcess(mot_fused_handle_t* h, const mot_fused_input_t* in, mot_ped_output_t* out) {
    if (!h) {
        MOT_LOGE("[PedFaceProcess] Fused Handle is NULL! \n");
        return 1;
    }
    if (!in) {
        MOT_LOGE("[PedFaceProcess] PedFace Input is NULL! \n");
        return 5;
    }
    if (!out) {
        MOT_LOGE("[PedFaceProcess] PedFace Output is NULL! \n");
        return 5;
    }
    if (!in->image) {
        MOT_LOGE("[PedFaceProcess] Image is NULL! \n");
        return 6;
    }
    Fused_ClearOutput(out);
    const Ctx c = context(h, in);
    if (c.n == 0) return 0;
    h->image = in->image;
    for (int32_t i = 0; i < c.n && out->num < out->capacity; ++i) {
        mot_det_t* d = &in->dets[i];
        if (!d->valid || !MOT_IsFace(d)) continue;
        mot_fused_ped_t* r = &out->recs[out->num];
        r->kind = 1;
        r->index = out->num;
        setFace(r, d);
        r->fused = 1;
        ++out->num;
    }
    out->num =
        Fused_MatchPedParts(c, out->recs, out->num, out->capacity, pedHeadT, setPedHead, scoreHd);
    // Puts records with a face first and larger faces before smaller ones; head-only records
    // follow, ordered by head area. The stable sort keeps the detection order among equals.
    std::stable_sort(out->recs, out->recs + out->num,
                     [](const mot_fused_ped_t& a, const mot_fused_ped_t& b) {
                         if ((a.face != nullptr) != (b.face != nullptr)) return a.face != nullptr;
                         if (a.face) return rectArea(a.face->rect) > rectArea(b.face->rect);
                         return rectArea(a.ref_rect) > rectArea(b.ref_rect);
                     });
    // Sorting moved the records, so each index is rewritten to equal its position again.
    for (int32_t i = 0; i < out->num; ++i) out->recs[i].index = i;
    out->num =
        Fused_MatchPedParts(c, out->recs, out->num, out->capacity, shoulderT, setShoulder, scoreSh);
    out->num =
        Fused_MatchPedParts(c, out->recs, out->num, out->capacity, upperT, setUpper, scoreUb);
    out->num =
        Fused_MatchPedParts(c, out->recs, out->num, out->capacity, pedBodyT, setPedBody, scoreBd);
    (void)faceT;
    return 0;
}

// Stores the vector from the centre of the lower part to that of the upper part, for
// Fused_UmbrellaFiltration to use as the direction of the person. An upper centre at y = 50 over a
// lower one at 120 gives dy = -70. If either part is missing the offset is 0, which turns the
// direction test off.
void Fused_PartOffsets(mot_ped_output_t* out) {
    for (int32_t i = 0; i < out->num; ++i) {
        mot_fused_ped_t* r = &out->recs[i];
        const mot_det_t* top = r->face ? r->face : (r->head ? r->head : r->shoulder);
        const mot_det_t* low = r->body ? r->body : r->upper;
        if (top && low) {
            r->dy = static_cast<int16_t>((top->rect[1] + top->rect[3]) / 2 -
                                         (low->rect[1] + low->rect[3]) / 2);
            r->dx = static_cast<int16_t>((top->rect[0] + top->rect[2]) / 2 -
                                         (low->rect[0] + low->rect[2]) / 2);
        } else {
            r->dx = r->dy = 0;
        }
    }
}

// Links umbrellas to pedestrian records. Umbrellas are the matrix rows and people the columns, the
// reverse of matchRecords. The return value counts umbrellas joined to existing records and leaves
// out those that open a new one. It expects the part offsets to be set beforehand.
int32_t Fused_UmbrellaFiltration(mot_fused_handle_t* h, const mot_fused_input_t* in,
                                 mot_ped_output_t* out) {
    if (!h || !in || !out) {
        MOT_LOGE("[Umbrella Filtration] Pointer Invalid (handle: %p input: %p output: %p)\n",
                 static_cast<void*>(h), static_cast<const void*>(in), static_cast<void*>(out));
        return 1;
    }
    const Ctx c = context(h, in);
    int32_t nc = 0;
    for (int32_t i = 0; i < c.n && nc < h->capacity; ++i)
        if (in->dets[i].valid && MOT_IsUmbrella(&in->dets[i])) h->candidates[nc++] = i;
    if (nc == 0) return 0;
    mot_matching_matrix_t* m = h->matrix;
    MatchingMatrixReset(m);
    const bool scene18 = h->env && h->env->scene_info.scene == 18 && h->env->scene_info.func == 0;
    for (int32_t k = 0; k < nc && k < m->rows; ++k) {
        const mot_det_t* U = &in->dets[h->candidates[k]];
        for (int32_t r = 0; r < out->num && r < m->columns; ++r) {
            const mot_fused_ped_t* R = &out->recs[r];
            const mot_det_t* ref =
                R->face ? R->face
                        : (R->head ? R->head
                                   : (R->shoulder ? R->shoulder : (R->upper ? R->upper : R->body)));
            float v = kNoPair;
            if (ref) {
                // The position test prefers the shoulder, while the overlap score uses the part
                // chosen as ref, which starts from the face. Without shoulder, head and face the
                // containment test is passed by default.
                const mot_det_t* O = R->shoulder ? R->shoulder : (R->head ? R->head : R->face);
                bool pass;
                const bool insideV = O && O->rect[1] > U->rect[1] && O->rect[3] < U->rect[3];
                const bool insideH = O && O->rect[0] > U->rect[0] && O->rect[2] < U->rect[2];
                if (scene18) {
                    pass = !O || insideV || insideH;
                } else {
                    // Outside scene 18 the part must lie strictly within the umbrella's left and
                    // right edges, and the reference centre must not be above the umbrella's top.
                    pass = (!O || insideH) && ref->box[1] >= U->rect[1];
                }
                int16_t o[3] = {0, 0, 0};
                float cosQ = 0.0f;
                if (pass && R->body) {
                    MOT_BoxOverlapRatios(U->box, R->body->box, o);
                    if (o[0] <= 49) pass = false;
                    // Checks that the umbrella lies in the direction the person points. With an
                    // offset of (0, -70), an umbrella straight above the body gives cosine 1 and
                    // passes; one directly beside it gives 0 and is refused.
                    if (pass && (R->dx || R->dy)) {
                        const float vx = float(U->box[0] - R->body->box[0]),
                                    vy = float(U->box[1] - R->body->box[1]);
                        const float l = std::sqrt(float(R->dx) * R->dx + float(R->dy) * R->dy) *
                                        std::sqrt(vx * vx + vy * vy);
                        // A zero length means the umbrella is centred on the body; there is no
                        // direction to compare, so it passes as 1.
                        cosQ = l > 0 ? (R->dx * vx + R->dy * vy) / l : 1.0f;
                        if (cosQ < 0.1736482f) pass = false;
                    }
                } else if (pass) {
                    int16_t tmp[4];
                    // Without a body the umbrella must at least touch the reference part.
                    if (!MOT_RectIntersect(U->rect, ref->rect, tmp)) pass = false;
                }
                if (pass) {
                    int16_t inter[4];
                    const int32_t I =
                        MOT_RectIntersect(U->rect, ref->rect, inter) ? rectArea(inter) : 0;
                    const int16_t enc[4] = {
                        std::min(U->rect[0], ref->rect[0]), std::min(U->rect[1], ref->rect[1]),
                        std::max(U->rect[2], ref->rect[2]), std::max(U->rect[3], ref->rect[3])};
                    const float e = static_cast<float>(rectArea(enc));
                    // Score is the joint area over the smallest rectangle enclosing both. Umbrella
                    // (0,0,100,50) and part (30,40,70,80) have areas 5000 and 1600, share 400 and
                    // are enclosed by 8000, giving 6200 / 8000 = 0.775.
                    v = e > 0 ? (rectArea(U->rect) + rectArea(ref->rect) - I) / e : kNoPair;
                    MOT_LOGI(
                        "[UmHuInfo] U:%d (%d-%d)(%d %d %d %d) H:%d (%d-%d)(%d %d %d %d) IOU:(%d %d "
                        "%d) cosQ:%.3f "
                        "being_sum:%d Score:%.3f\n",
                        U->det_id, U->type, U->sub_type, U->rect[0], U->rect[1], U->rect[2],
                        U->rect[3], ref->det_id, ref->type, ref->sub_type, ref->rect[0],
                        ref->rect[1], ref->rect[2], ref->rect[3], o[0], o[1], o[2], double(cosQ),
                        (R->body ? 10000 : 0) + (R->upper ? 1000 : 0) + (R->shoulder ? 100 : 0) +
                            (R->head ? 10 : 0) + (R->face ? 1 : 0),
                        v);
                }
            }
            mm_cell(m, k, r) = v;
        }
    }
    int32_t assigned = 0;
    if (out->num > 0) {
        MatchingMatrixMutualBest(m, nc, out->num, 0, 0.1f);
        for (int32_t k = 0; k < nc && k < m->rows; ++k)
            if (m->row_match[k] > 0) {
                out->recs[m->row_match[k] - 1].umbrella = &in->dets[h->candidates[k]];
                ++assigned;
            }
    }
    // Remembers whether the solver ran, since appending records below makes out->num positive even
    // when no matching took place.
    const bool solvedU = out->num > 0;
    for (int32_t k = 0; k < nc && out->num < out->capacity; ++k) {
        if (solvedU && k < m->rows && m->row_match[k] > 0) continue;
        mot_fused_ped_t* r = &out->recs[out->num];
        std::memset(r, 0, sizeof(*r));
        r->kind = 1;
        r->index = out->num;
        r->fused = 1;
        // An umbrella without a person still opens a record. It also stands in as the shoulder, so
        // code that reads the parts finds a usable rectangle.
        r->shoulder = r->umbrella = &in->dets[h->candidates[k]];
        ++out->num;
    }
    return assigned;
}

}  // namespace zvmot
