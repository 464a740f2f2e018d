// Identity check of human merges: on selected frames each watched merge's body gets a feature;
// the last 31 are kept, and a merge whose newest feature is unlike most of its earlier ones on two
// checks in a row is taken for an identity switch and deleted.
#include "plugins/ivs/tracker/src/mot_ids_check.h"

#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

namespace {

const char kTag[] = "Model_IDsCheckCreate";
constexpr int32_t kFeatures = 31;

int32_t frameIndexOf(const void* frame) {
    return frame ? static_cast<int32_t>(static_cast<const zvivs_pic_v2_t*>(frame)->index) : 0;
}
int32_t frameHeightOf(const void* frame) {
    return frame ? static_cast<const zvivs_pic_v2_t*>(frame)->height : 0;
}

// The next pointer is read after the body has run, so a body must not release the record it is
// looking at; IDsCheck_Remove walks the list by hand for that reason.
#define IDS_FOR_EACH(h, var)                                                 \
    for (mot_dlist_node_t* var##_n = ZV_UTILS_DListHead((h)->list); var##_n; \
         var##_n = var##_n->next)                                            \
        if (ids_check_obj_t* var = static_cast<ids_check_obj_t*>(var##_n->element))

void releaseRecord(mot_ids_check_t* h, ids_check_obj_t* r) {
    // The record holds its own list node, so the pointer is read out before the wipe.
    mot_dlist_node_t* node = r->node;
    std::memset(r, 0, sizeof(*r));
    if (node) ZV_UTILS_DListRelease(h->list, node);
    --h->used;
}

bool humanPart0(const mot_merge_info_t* m) {
    return m && m->kind == 1 && m->part_count > 0 && m->parts;
}

// The wipe also drops skip and selections, so a merge that comes back later starts with no waiting
// credit; only index survives. The free list is linked through next alone.
void IDsCheck_KF_NodeRelease(ids_check_kf_t* k, ids_check_kf_node_t* n) {
    MOT_LOGI("delete ids_check obj id:%d, type:%d, sub_type:%d, failed_skip_frm:%d, state:%d\n",
             n->merge_id, n->type, n->sub_type, n->failed_skip_frm, n->state);
    if (n->prev) {
        n->prev->next = n->next;
    } else {
        k->used_head = n->next;
    }
    if (n->next) {
        n->next->prev = n->prev;
    } else {
        k->used_tail = n->prev;
    }
    const int32_t index = n->index;
    std::memset(n, 0, sizeof(*n));
    n->index = index;
    n->merge_id = -1;
    n->sel_state = 2;
    n->next = k->free_head;
    k->free_head = n;
}

// skip and selections are left alone, because they carry over from frame to frame. The copied
// state is read at the start of the next selection, where MOT_STATE_DELETED releases the node.
void IDsCheck_KF_NodeUpdate(ids_check_kf_node_t* n, ids_check_obj_t* r) {
    const mot_part_info_t& p = r->merge->parts[0];
    n->seen = 1;
    n->merge_id = r->merge_id;
    n->state = p.state;
    n->type = p.type;
    n->sub_type = p.sub_type;
    n->record = r;
    n->detected = p.det != nullptr;
}

// Percentage of a's own area that b covers, so the order of the arguments matters. With a =
// [0,0,100,100] and b = [50,0,250,100] the shared part is 50 x 100 and the result 50; swapped it
// is 25. Boxes that only touch, and an a without area, give 0.
int32_t coverOf(const int16_t* a, const int16_t* b) {
    const int32_t x0 = a[0] > b[0] ? a[0] : b[0], x1 = a[2] < b[2] ? a[2] : b[2];
    const int32_t y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    const int64_t area = int64_t(a[2] - a[0]) * (a[3] - a[1]);
    if (x1 <= x0 || y1 <= y0 || area <= 0) return 0;
    return static_cast<int32_t>(int64_t(x1 - x0) * (y1 - y0) * 100 / area);
}

// Selection and gathering both call this, and IDsCheck_Remove runs in between, so the neighbours
// that count as cover can differ between the two calls.
bool IDsCheck_IsCandidate(mot_ids_check_t* h, const mot_merge_info_t* m, const void* frame) {
    if (!humanPart0(m) || !m->parts[0].det || m->merge_id <= 0) return false;
    const mot_part_info_t& p = m->parts[0];
    int32_t largest = 0, above40 = 0;
    IDS_FOR_EACH(h, o) {
        const mot_merge_info_t* om = o->merge;
        if (!humanPart0(om) || om == m || !om->parts[0].det || om->merge_id == m->merge_id)
            continue;
        const int32_t c = coverOf(p.rect, om->parts[0].rect);
        if (c > largest) largest = c;
        if (c > 40) ++above40;
    }
    // One neighbour may cover up to 79 percent, but two that each cover more than 40 rule the body
    // out: 45 and 50 fail, a single 70 passes.
    if (largest > 79 || above40 > 1) return false;
    if (p.confidence > 1.0f) return false;
    // The bottom edge must stay above 95 percent of the frame height: at height 1000 a bottom of
    // 940 passes and 960 does not.
    return p.rect[3] < 0.95f * frameHeightOf(frame);
}

// Compares the newest feature with each earlier one, i = 1 being the most recent of them. With 5
// features m is 4 and half is 2, so at least 3 low scores are needed; with the full 31 it takes 16
// of 30. low2 covers the recent half and goes only into the log.
void IDsCheck_SwitchCheck(mot_ids_check_t* h, ids_check_obj_t* r) {
    if (r->count < 5) return;
    const ids_check_feat_t& nw = r->feats[r->count - 1];
    const int32_t m = r->count - 1, half = m / 2;
    int32_t low1 = 0, low2 = 0;
    for (int32_t i = 1; i <= m; ++i) {
        const ids_check_feat_t& old = r->feats[r->count - 1 - i];
        const float s = IDsCheck_FeatureSimilarity(&nw, &old);
        MOT_LOGI(
            "[%d]merge_id %d, frame %d [%d,%d,%d,%d] vs frame %d [%d,%d,%d,%d], "
            "feat_cmp_sim:%.3f\n",
            i, r->merge_id, nw.frame, nw.rect[0], nw.rect[1], nw.rect[2], nw.rect[3], old.frame,
            old.rect[0], old.rect[1], old.rect[2], old.rect[3], static_cast<double>(s));
        // The special results of IDsCheck_FeatureSimilarity, -1 for unequal lengths and 0.5 for
        // empty features, lie under this limit and count as unlike.
        if (s < 0.69f) {
            ++low1;
            if (i <= half) ++low2;
        }
    }
    if (low1 <= half) {
        r->switch_run = 0;
        return;
    }
    // The first failure only raises the run to 1. A check without a majority of low scores resets
    // it, so the two failures must come back to back.
    if (++r->switch_run == 1) return;
    mot_merge_info_t* mm = r->merge;
    bool similar = false;
    // Looks for another watched merge whose history fits the newest feature. That merge's own
    // newest entry is left out, yet the quota uses its full count: with 10 features 9 are compared
    // and 5 have to reach 0.73. A match only sets reid_motion_flag to 2 on the parts of both
    // merges.
    IDS_FOR_EACH(h, o) {
        mot_merge_info_t* om = o->merge;
        if (!humanPart0(om) || o->count <= 2 || o->merge_id == r->merge_id) continue;
        int32_t cnt = 0;
        for (int32_t k = 0; k <= o->count - 2; ++k)
            if (IDsCheck_FeatureSimilarity(&nw, &o->feats[k]) >= 0.73f) ++cnt;
        if (2 * cnt < o->count) continue;
        for (int32_t k = 0; k < om->part_count; ++k) om->parts[k].reid_motion_flag = 2;
        MOT_LOGI("[ReID] curr_id:%d merge_id:%d is similar! similar_cnt:%d fea_num:%d\n",
                 r->merge_id, o->merge_id, cnt, o->count);
        MOT_LOGI("[ReID] id:%d is del, no cap!!!\n", o->merge_id);
        similar = true;
    }
    if (similar && mm)
        for (int32_t k = 0; k < mm->part_count; ++k) mm->parts[k].reid_motion_flag = 2;
    MOT_LOGI(
        "[xxxxxxxxxxxxx] merge_id:%d is delete by reid ids_check! low_sim_num_1:%d, "
        "low_sim_num_2:%d, cmp_feat_num:%d, th1:%d, th2:%d reid_motion_flag:%d\n",
        r->merge_id, low1, low2, m, half, 100000, mm ? mm->parts[0].reid_motion_flag : 0);
    if (mm) {
        mm->reset_pending = 1;
        for (int32_t k = 0; k < mm->part_count; ++k) {
            mm->parts[k].state = MOT_STATE_DELETED;
            mm->parts[k].det = nullptr;
        }
    }
    // The record stays in the list for now, so record pointers in the feature list being worked
    // through remain good. The next IDsCheck_Remove sweep releases it.
    r->deleted = 1;
}

}  // namespace

// The fixed 256 bytes hold the handle and the key-frame record; the sort buffer is counted at the
// nodes' size, more than its pointers need.
static_assert(sizeof(mot_ids_check_t) <= 128 && sizeof(ids_check_kf_t) <= 128,
              "the handle and the key-frame record fit in 256 bytes");
// env must not be null. The fallback from max_ids_check_num to max_trk_obj_num is repeated in
// Model_IDsCheckCreate and Model_IDsCheckRelease for the record array; change them together.
uint32_t Model_IDsCheckCalcMem(const mot_enviro_t* env) {
    const uint32_t M = static_cast<uint32_t>(env->max_ids_check_num > 0 ? env->max_ids_check_num
                                                                        : env->max_trk_obj_num);
    return ZV_UTILS_DListCalcMem(M) + 2 * align64(uint64_t(M) * sizeof(ids_check_kf_node_t)) +
           align64(uint64_t(M) * sizeof(ids_check_obj_t)) + 256;
}

mot_ids_check_t* Model_IDsCheckCreate(mot_enviro_t* env) {
    if (!env) return nullptr;
    MOT_MemPool* pool = &env->env_pool;
    const int32_t M = env->max_ids_check_num > 0 ? env->max_ids_check_num : env->max_trk_obj_num;
    auto* h = static_cast<mot_ids_check_t*>(MOT_ALLOC(pool, sizeof(mot_ids_check_t), kTag));
    auto* k = static_cast<ids_check_kf_t*>(MOT_ALLOC(pool, sizeof(ids_check_kf_t), kTag));
    if (!h || !k) return nullptr;
    std::memset(h, 0, sizeof(*h));
    std::memset(k, 0, sizeof(*k));
    h->env = env;
    k->max_trk_obj_num = env->max_trk_obj_num;
    k->max_kf_num = 8;
    const uint64_t n = static_cast<uint64_t>(k->max_trk_obj_num > 0 ? k->max_trk_obj_num : 1);
    k->nodes =
        static_cast<ids_check_kf_node_t*>(MOT_ALLOC(pool, n * sizeof(ids_check_kf_node_t), kTag));
    k->sort =
        static_cast<ids_check_kf_node_t**>(MOT_ALLOC(pool, n * sizeof(ids_check_kf_node_t), kTag));
    h->records =
        static_cast<ids_check_obj_t*>(MOT_ALLOC(pool, uint64_t(M) * sizeof(ids_check_obj_t), kTag));
    h->list = ZV_UTILS_DListCreate(static_cast<uint32_t>(M), pool);
    if (!k->nodes || !k->sort || !h->records || !h->list) return nullptr;
    std::memset(k->nodes, 0, n * sizeof(ids_check_kf_node_t));
    // Pushing from the last node to the first leaves node 0 at the head of the free list.
    for (uint64_t i = n; i-- > 0;) {
        ids_check_kf_node_t* node = &k->nodes[i];
        node->index = static_cast<int32_t>(i);
        node->merge_id = -1;
        node->sel_state = 2;
        node->next = k->free_head;
        k->free_head = node;
    }
    MOT_LOGI("p_kf_info->max_trk_obj_num:%d, max_kf_num:%d\n", k->max_trk_obj_num, k->max_kf_num);
    std::memset(h->records, 0, uint64_t(M) * sizeof(ids_check_obj_t));
    ZV_UTILS_DListInit(h->list, h->records, sizeof(ids_check_obj_t), static_cast<uint32_t>(M));
    h->p_kf_info = k;
    return h;
}

// Only wipes memory, which stays with the pool. env is read before the handle is cleared, because
// the size of the record array depends on it.
int32_t Model_IDsCheckRelease(mot_ids_check_t** ph) {
    if (!ph || !*ph) return 0;
    mot_ids_check_t* h = *ph;
    const mot_enviro_t* env = h->env;
    if (h->records && env) {
        const int32_t M =
            env->max_ids_check_num > 0 ? env->max_ids_check_num : env->max_trk_obj_num;
        std::memset(h->records, 0, uint64_t(M) * sizeof(ids_check_obj_t));
    }
    std::memset(h, 0, sizeof(*h));
    *ph = nullptr;
    return 0;
}

// Both address and id must match, because a merge record can be taken again for another merge at
// the same address. The result is m itself, not the record that watches it.
mot_merge_info_t* IDsCheck_Find(mot_ids_check_t* h, mot_merge_info_t* m) {
    if (!h || !m) return nullptr;
    IDS_FOR_EACH(h, r) if (r->merge == m && r->merge_id == m->merge_id) return m;
    return nullptr;
}

// With the list full the merge goes unwatched and 0 is returned all the same; since IDsCheck_Find
// keeps missing it, MOT_IDsCheckMergeProcess tries again on its next run.
int32_t IDsCheck_Add(mot_ids_check_t* h, mot_merge_info_t* m) {
    if (!h || !m) return 0;
    mot_dlist_node_t* n = ZV_UTILS_DListAcquire(h->list);
    if (!n) return 0;
    auto* r = static_cast<ids_check_obj_t*>(n->element);
    std::memset(r, 0, sizeof(*r));
    r->size = static_cast<int32_t>(sizeof(*r) - sizeof(r->node));
    r->merge = m;
    r->merge_id = m->merge_id;
    r->node = n;
    ++h->used;
    return 0;
}

// Stale records met on the walk are released whatever m is, and a null m does only that. The
// record of m itself goes only if reset_pending is set; the walk then stops and returns m.
mot_merge_info_t* IDsCheck_Remove(mot_ids_check_t* h, mot_merge_info_t* m) {
    if (!h) return nullptr;
    for (mot_dlist_node_t* n = ZV_UTILS_DListHead(h->list); n;) {
        mot_dlist_node_t* next = n->next;
        auto* r = static_cast<ids_check_obj_t*>(n->element);
        if (r->deleted || !r->merge || r->merge->merge_id != r->merge_id) {
            // Deleted by the check, or its merge record was released (and maybe taken again).
            releaseRecord(h, r);
        } else if (m && r->merge == m && r->merge_id == m->merge_id) {
            if (m->reset_pending) {
                releaseRecord(h, r);
                return m;
            }
        }
        n = next;
    }
    return nullptr;
}

// Picks up to max_kf_num merges whose bodies get a feature in this frame. Nodes are matched with
// the watched records by merge_id, nodes without a record are dropped, and the candidates are
// served by skip. The choice reaches IDsCheck_GatherReID through kf_state.
int32_t IDsCheck_KeyFrameSelect(mot_ids_check_t* h, const void* frame) {
    if (!h) return 0;
    ids_check_kf_t* k = h->p_kf_info;
    for (ids_check_kf_node_t* n = k->used_head; n;) {
        ids_check_kf_node_t* next = n->next;
        // The record may have been released since the last selection, so the pointer is dropped
        // until IDsCheck_KF_NodeUpdate sets it again.
        n->record = nullptr;
        n->seen = 0;
        n->sel_state = 2;
        if (n->state == MOT_STATE_DELETED) IDsCheck_KF_NodeRelease(k, n);
        n = next;
    }
    IDS_FOR_EACH(h, r) {
        r->kf_state = 2;
        if (r->merge_id <= 0 || !humanPart0(r->merge)) continue;
        ids_check_kf_node_t* node = nullptr;
        for (ids_check_kf_node_t* n = k->used_head; n; n = n->next)
            if (n->merge_id == r->merge_id) node = n;
        if (!node) {
            node = k->free_head;
            // Without a free node the record keeps kf_state 2 and gets no feature in this frame.
            if (!node) continue;
            k->free_head = node->next;
            node->prev = k->used_tail;
            node->next = nullptr;
            if (k->used_tail) {
                k->used_tail->next = node;
            } else {
                k->used_head = node;
            }
            k->used_tail = node;
        }
        IDsCheck_KF_NodeUpdate(node, r);
    }
    for (ids_check_kf_node_t* n = k->used_head; n;) {
        ids_check_kf_node_t* next = n->next;
        if (!n->seen) IDsCheck_KF_NodeRelease(k, n);
        n = next;
    }
    int32_t cnt = 0;
    for (ids_check_kf_node_t* n = k->used_head; n && cnt < k->max_trk_obj_num; n = n->next)
        if (n->record && IDsCheck_IsCandidate(h, n->record->merge, frame)) k->sort[cnt++] = n;
    // Bubble sort with the largest skip first. The strict comparison never swaps equals, so ties
    // keep the order of the used list, where new nodes join at the tail.
    for (int32_t i = 0; i < cnt; ++i)
        for (int32_t j = cnt - 1; j > i; --j)
            if (k->sort[j]->skip > k->sort[j - 1]->skip) {
                ids_check_kf_node_t* t = k->sort[j];
                k->sort[j] = k->sort[j - 1];
                k->sort[j - 1] = t;
            }
    int32_t chosen = 0;
    for (int32_t i = 0; i < cnt; ++i) {
        ids_check_kf_node_t* n = k->sort[i];
        // With 10 candidates at skip 0 and a limit of 8, the last two go to skip 1 and stand in
        // front next time.
        if (chosen >= k->max_kf_num) {
            n->skip += 1;
        } else if (n->detected) {
            n->sel_state = 1;
            n->skip = 0;
            ++chosen;
            ++n->selections;
        } else {
            n->skip += 2;
        }
    }
    for (ids_check_kf_node_t* n = k->used_head; n; n = n->next)
        if (n->sel_state != 2 && n->record) n->record->kf_state = 1;
    return 0;
}

// Each request carries its record in object, and IDsCheck_AddFeatures expects it back in the
// feature's object. Up to max_num requests are written, so req->items needs room for that many.
int32_t IDsCheck_GatherReID(mot_ids_check_t* h, dec_reid_t* reid, const void* frame,
                            reid_request_list_t* req, reid_feature_list_t* out) {
    if (!h || !reid || !req || !out || !req->items) return MOT_RET_FAIL;
    req->count = 0;
    IDS_FOR_EACH(h, r) {
        if (req->count >= reid->max_num) break;
        if (r->kf_state == 2 || !IDsCheck_IsCandidate(h, r->merge, frame)) continue;
        reid_request_t& q = req->items[req->count++];
        q.image = frame;
        std::memcpy(q.rect, r->merge->parts[0].rect, sizeof(q.rect));
        q.index = r->merge_id;
        q.object = r;
    }
    return reid->FeatProcess(reid->model, req, out);
}

int32_t IDsCheck_AddFeatures(mot_ids_check_t* h, const reid_feature_list_t* feats,
                             const void* frame) {
    if (!h || !feats) return 0;
    for (int32_t j = 0; j < feats->count && feats->items; ++j) {
        const reid_feature_t& f = feats->items[j];
        auto* r = static_cast<ids_check_obj_t*>(f.object);
        if (!r || !r->merge) continue;
        if (f.length > MOT_OBJ_FEATURE_LENGTH) {
            MOT_LOGE("the feat len %d is longer than predefined MOT_OBJ_FEATURE_LENGTH %d\n",
                     f.length, MOT_OBJ_FEATURE_LENGTH);
            continue;
        }
        // feats runs from oldest to newest. In a full history entry 0 is shifted out and the new
        // feature goes into slot 30; the ranges overlap, hence memmove.
        if (r->count >= kFeatures) {
            std::memmove(r->feats, r->feats + 1, (kFeatures - 1) * sizeof(ids_check_feat_t));
            r->count = kFeatures - 1;
        }
        ids_check_feat_t& e = r->feats[r->count];
        std::memset(&e, 0, sizeof(e));
        e.size = static_cast<int32_t>(sizeof(e));
        e.length = f.length;
        if (f.feature && f.length > 0)
            std::memcpy(e.feature, f.feature, static_cast<size_t>(f.length) * sizeof(float));
        e.frame = frameIndexOf(frame);
        const mot_part_info_t& p = r->merge->parts[0];
        e.type = p.type;
        e.sub_type = p.sub_type;
        std::memcpy(e.rect, p.rect, sizeof(e.rect));
        std::memcpy(e.box, p.box, sizeof(e.box));
        ++r->count;
        // The check takes feats[count - 1] as the newest, so count must be raised first.
        IDsCheck_SwitchCheck(h, r);
    }
    return 0;
}

float IDsCheck_FeatureSimilarity(const ids_check_feat_t* a, const ids_check_feat_t* b) {
    if (!a || !b || a->length != b->length) return -1.0f;
    if (a->length < 1) return 0.5f;
    return ZV_REID_FeatureSimilarity(a->feature, a->length, b->feature, b->length, 1);
}

// The order matters: new merges are added first so that they can be selected in the same frame,
// stale records are removed before requests point at them, and features are stored last.
int32_t MOT_IDsCheckMergeProcess(mot_handle_t* h) {
    if (!h || !h->ids_check || !h->relation || !h->reid) return 0;
    const mot_enviro_t* env = h->enviro;
    if (!env->enable_ids_check || !env->enable_relation) return 0;
    MOT_LOGI("MOT_IDsCheckMergeProcess!\n");
    mot_ids_check_t* ic = h->ids_check;
    mot_rel_handle_t* rh = h->relation->handle;
    for (mot_dlist_node_t* n = ZV_UTILS_DListHead(rh->list); n; n = n->next) {
        auto* m = static_cast<mot_merge_info_t*>(n->element);
        if (m->kind == 1 && m->merge_id > 0 && !IDsCheck_Find(ic, m)) IDsCheck_Add(ic, m);
    }
    IDsCheck_KeyFrameSelect(ic, h->od_image);
    for (mot_dlist_node_t* n = ZV_UTILS_DListHead(rh->list); n; n = n->next) {
        auto* m = static_cast<mot_merge_info_t*>(n->element);
        if (m->kind == 1 && m->merge_id > 0) IDsCheck_Remove(ic, m);
    }
    // If gathering fails the count is forced to 0, so a partly filled list changes no history.
    reid_feature_list_t feats{0, nullptr};
    if (IDsCheck_GatherReID(ic, h->reid, h->od_image, &h->reid->requests, &feats) != 0)
        feats.count = 0;
    IDsCheck_AddFeatures(ic, &feats, h->od_image);
    return 0;
}

}  // namespace zvmot
