// Key-frame selection: per configured object type the selector follows the tracker's output
// objects by identity and marks at most max_kf_num of them a frame as key frames.
#include "plugins/ivs/tracker/src/mot_keyframe.h"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_geometry.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_utils.h"

namespace zvmot {

namespace {

const char kTag[] = "ZV_KEYFRAME_Create";

struct kf_node_t {
    kf_node_t* prev;
    kf_node_t* next;
    int32_t slot;
    int32_t id;
    int32_t state;
    int32_t type, sub_type;
    mot_output_obj_t* obj;
    uint8_t has_userdata;
    uint8_t seen;
    uint8_t moving;
    int32_t missed;
    int32_t waiting;
    int32_t key;
};
static_assert(sizeof(kf_node_t) <= 88, "a node fits its share of the block");

struct kf_type_state_t {
    kf_node_t* free_head;
    kf_node_t* used_head;
    kf_node_t* used_tail;
    kf_node_t* nodes;
    kf_node_t** ranking;
    int32_t capacity;
    uint8_t platform[112];
    int32_t max_kf_num, which_obj_type, obj_type, sub_type;
};
static_assert(sizeof(kf_type_state_t) <= 192, "a type state fits its share of the block");

struct kf_conf_entry_t {
    int32_t type;
    int32_t threshold;
    int32_t disable;
};

struct kf_handle_t {
    uint8_t image[128];
    int32_t capacity;
    int32_t type_num;
    MOT_MemPool pool;
    int32_t conf_num;
    kf_conf_entry_t* conf;
    int32_t size_num;
    mot_kf_size_filter_t* size;
    int32_t region_num;
    mot_kf_region_filter_t* region;
    kf_type_state_t* types;
};

int32_t capacityOf(int32_t max_trk) {
    return max_trk > 10 ? max_trk : 10;
}

uint32_t calcMem(int32_t max_trk, uint32_t c) {
    const uint32_t m = static_cast<uint32_t>(capacityOf(max_trk));
    return (align64(88ull * m) + align64(8ull * m) + 192) * c + align64(2488ull * c) + 448 * c +
           768;
}

void resetNode(kf_node_t* n) {
    n->id = -1;
    n->state = 0;
    n->type = n->sub_type = 0;
    n->obj = nullptr;
    n->seen = 0;
    n->missed = 0;
    n->waiting = 0;
    n->key = 2;
}

void pushFree(kf_type_state_t* s, kf_node_t* n) {
    n->prev = nullptr;
    n->next = s->free_head;
    s->free_head = n;
}

void unlinkUsed(kf_type_state_t* s, kf_node_t* n) {
    if (n->prev) {
        n->prev->next = n->next;
    } else {
        s->used_head = n->next;
    }
    if (n->next) {
        n->next->prev = n->prev;
    } else {
        s->used_tail = n->prev;
    }
}

kf_node_t* takeFree(kf_type_state_t* s) {
    kf_node_t* n = s->free_head;
    if (!n) return nullptr;
    s->free_head = n->next;
    n->prev = s->used_tail;
    n->next = nullptr;
    if (s->used_tail) {
        s->used_tail->next = n;
    } else {
        s->used_head = n;
    }
    s->used_tail = n;
    return n;
}

void freeAll(kf_type_state_t* s) {
    s->free_head = s->used_head = s->used_tail = nullptr;
    for (int32_t i = s->capacity - 1; i >= 0; --i) {
        kf_node_t* n = &s->nodes[i];
        std::memset(n, 0, sizeof(*n));
        n->slot = i;
        resetNode(n);
        pushFree(s, n);
    }
}

bool sameKind(int32_t w, int32_t t, int32_t st, int32_t w2, int32_t t2, int32_t st2) {
    return w == w2 && t == t2 && st == st2;
}

// The caller's size and region entries over the defaults of the same kind.
void applyFilters(kf_handle_t* h, const mot_kf_param_t* p, const char* where) {
    const mot_kf_filter_group_t* sg = p->size_filter;
    if (!sg || !sg->entries) {
        MOT_LOGW("prm_bbox_filter_ptr is null-%s-%d\n", where, __LINE__);
    } else {
        const auto* e = static_cast<const mot_kf_size_filter_t*>(sg->entries);
        for (int32_t k = 0; k < sg->num; ++k)
            for (int32_t i = 0; i < h->size_num; ++i) {
                mot_kf_size_filter_t& d = h->size[i];
                if (sameKind(e[k].which_obj_type, e[k].type, e[k].sub_type, d.which_obj_type,
                             d.type, d.sub_type))
                    d = e[k];
            }
    }
    const mot_kf_filter_group_t* rg = p->multi_regions_filter;
    if (!rg || !rg->entries) return;
    const auto* e = static_cast<const mot_kf_region_filter_t*>(rg->entries);
    for (int32_t k = 0; k < rg->num; ++k) {
        if (!e[k].mask) MOT_LOGW("mot_kf_region_mask is null-%s-%d\n", where, __LINE__);
        if (!e[k].detect) MOT_LOGW("mot_kf_region_detect is null-%s-%d\n", where, __LINE__);
        for (int32_t i = 0; i < h->region_num; ++i) {
            mot_kf_region_filter_t& d = h->region[i];
            if (!sameKind(e[k].which_obj_type, e[k].type, e[k].sub_type, d.which_obj_type, d.type,
                          d.sub_type))
                continue;
            if (e[k].detect && d.detect) *d.detect = *e[k].detect;
            if (e[k].mask && d.mask) *d.mask = *e[k].mask;
        }
    }
}

bool inRegions(const mot_kf_region_set_t* set, mot_point16_t c) {
    const int32_t n = set->region_num < 10 ? set->region_num : 10;
    for (int32_t r = 0; r < n; ++r) {
        const mot_kf_region_t& g = set->regions[r];
        // A region of one or two points still holds its points and the segment between them.
        const int32_t pn = g.point_num < 30 ? g.point_num : 30;
        if (pn < 1) continue;
        mot_point16_t pts[30];
        for (int32_t k = 0; k < pn; ++k) pts[k] = {g.points[k].x, g.points[k].y};
        if (MOT_PointInPolygon(c, pn, pts)) return true;
    }
    return false;
}

bool candidate(const kf_handle_t* h, const kf_type_state_t* s, const mot_output_obj_t* o) {
    if (!o || o->type != s->obj_type || o->sub_type != s->sub_type || o->obj_id < 0) return false;
    // Only the first ten entries of the confidence and size groups are looked at.
    for (int32_t i = 0; i < h->conf_num && i < 10; ++i) {
        const kf_conf_entry_t& e = h->conf[i];
        if (e.disable || e.type != o->type) continue;
        if (o->conf * 100.0f < e.threshold) return false;
        break;
    }
    for (int32_t i = 0; i < h->size_num && i < 10; ++i) {
        const mot_kf_size_filter_t& e = h->size[i];
        if (e.disable || e.which_obj_type != 0 || e.type != o->type) continue;
        const int32_t hh = o->rect[3] - o->rect[1], ww = o->rect[2] - o->rect[0];
        if (hh >= e.max_height || hh <= e.min_height || ww >= e.max_width || ww <= e.min_width)
            return false;
        break;
    }
    const mot_point16_t c{static_cast<int16_t>((o->rect[0] + o->rect[2]) >> 1),
                          static_cast<int16_t>((o->rect[1] + o->rect[3]) >> 1)};
    bool outside = false, masked = false;
    for (int32_t i = 0; i < h->region_num; ++i) {
        const mot_kf_region_filter_t& e = h->region[i];
        if (e.which_obj_type != 0 || (e.type != 0 && e.type != o->type)) continue;
        if (e.detect && e.detect->region_num > 0) outside = !inRegions(e.detect, c);
        if (e.mask && e.mask->region_num > 0) masked = inRegions(e.mask, c);
    }
    return !outside && !masked;
}

bool movingObj(const mot_output_obj_t* o) {
    return o->trk_len > 2 && o->motion && o->motion[o->trk_len - 1] > 0 &&
           o->motion[o->trk_len - 2] > 0;
}

kf_node_t* follower(kf_type_state_t* s, int32_t id) {
    for (kf_node_t* n = s->used_head; n; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

void fill(kf_node_t* n, mot_output_obj_t* o) {
    n->id = o->obj_id;
    n->state = o->state;
    n->type = o->type;
    n->sub_type = o->sub_type;
    n->obj = o;
    n->has_userdata = o->userdata != nullptr;
    n->seen = 1;
}

void printConfig(const kf_handle_t* h) {
    for (int32_t i = 0; i < h->region_num; ++i) {
        const mot_kf_region_filter_t& e = h->region[i];
        std::printf("##[region_config]  type:%d,sub_type:%d ##\n", e.type, e.sub_type);
        const mot_kf_region_set_t* sets[2] = {e.detect, e.mask};
        for (int32_t k = 0; k < 2; ++k) {
            if (!sets[k]) continue;
            for (int32_t r = 0; r < sets[k]->region_num && r < 10; ++r) {
                const mot_kf_region_t& g = sets[k]->regions[r];
                std::printf(k ? "##[mask_config]  region_index:%d,point_num:%d ##\n"
                              : "##[detect_config]  region_index:%d,point_num:%d ##\n",
                            r, g.point_num);
                for (int32_t p = 0; p < g.point_num && p < 30; ++p)
                    std::printf(k ? "##[mask_config]  point_index:%d,x:%d y:%d##\n"
                                  : "##[detect_config]  point_index:%d,x:%d y:%d##\n",
                                p, g.points[p].x, g.points[p].y);
            }
        }
    }
    for (int32_t i = 0; i < h->size_num; ++i) {
        const mot_kf_size_filter_t& e = h->size[i];
        std::printf("##[size_config]  disable:%d,type:%d,sub_type:%d value:[%d %d %d %d]##\n",
                    e.disable, e.type, e.sub_type, e.min_height, e.max_height, e.min_width,
                    e.max_width);
    }
}

void processType(kf_handle_t* h, kf_type_state_t* s, mot_output_t* out) {
    // 1. Age the followed objects.
    for (kf_node_t* n = s->used_head; n;) {
        kf_node_t* next = n->next;
        n->obj = nullptr;
        n->seen = 0;
        n->key = 2;
        if (n->state == 4 || n->missed >= 6) {
            unlinkUsed(s, n);
            resetNode(n);
            pushFree(s, n);
        }
        n = next;
    }
    // 2. Count.
    int32_t k = 0, l = 0;
    if (s->which_obj_type == 0) {
        for (int32_t i = 0; i < out->obj_trk_num; ++i) {
            const mot_output_obj_t* o = out->obj_trk[i].major_obj;
            if (!candidate(h, s, o)) continue;
            ++k;
            const bool mv = movingObj(o);
            if (mv) ++l;
            if (o->obj_id > 0)
                if (kf_node_t* n = follower(s, o->obj_id)) n->moving = mv;
        }
    }
    // 3. Link.
    for (int32_t i = 0; i < out->obj_trk_num; ++i) {
        mot_output_obj_t* o = out->obj_trk[i].major_obj;
        if (!candidate(h, s, o)) continue;
        kf_node_t* n = o->obj_id >= 1 ? follower(s, o->obj_id) : nullptr;
        if (!n) {
            if ((n = takeFree(s))) fill(n, o);
            continue;
        }
        const int32_t lim = k < l ? k : l;
        if (s->max_kf_num >= lim || n->moving) {
            fill(n, o);
        } else {
            --k;
        }
    }
    // 4. Rank: moving first, then the longest wait; equal keys keep their order.
    int32_t cnt = 0;
    for (kf_node_t* n = s->used_head; n && cnt < s->capacity; n = n->next)
        if (n->obj) s->ranking[cnt++] = n;
    auto before = [](const kf_node_t* a, const kf_node_t* b) {
        if (a->moving != b->moving) return a->moving > b->moving;
        return a->waiting > b->waiting;
    };
    for (int32_t i = 0; i < cnt; ++i)
        for (int32_t j = cnt - 1; j > i; --j)
            if (before(s->ranking[j], s->ranking[j - 1])) {
                kf_node_t* t = s->ranking[j];
                s->ranking[j] = s->ranking[j - 1];
                s->ranking[j - 1] = t;
            }
    // 5. Choose.
    int32_t chosen = 0;
    for (int32_t i = 0; i < cnt; ++i) {
        kf_node_t* n = s->ranking[i];
        if (chosen >= s->max_kf_num) {
            n->key = 2;
            ++n->waiting;
        } else if (n->has_userdata) {
            n->key = 1;
            n->waiting = 0;
            ++chosen;
        } else {
            n->key = 2;
            n->waiting += 2;
        }
    }
    // 6. Marks.
    for (kf_node_t* n = s->used_head; n; n = n->next) {
        if (!n->seen) ++n->missed;
        if (n->key == 1 && n->obj) n->obj->is_keyframe = 1;
    }
    for (int32_t i = 0; i < out->obj_trk_num; ++i) {
        mot_output_obj_t* o = out->obj_trk[i].major_obj;
        if (o && o->type == s->obj_type && o->sub_type == s->sub_type && o->obj_id >= 0 &&
            o->is_keyframe == 0)
            o->is_keyframe = 2;
    }
}

}  // namespace

int32_t ZV_KEYFRAME_Create(void** out, const void* create) {
    const auto* c = static_cast<const kf_create_t*>(create);
    if (!out || !c || !c->kf_param || !c->mem_cfg || !c->mem_cfg->heap_addr) return MOT_RET_FAIL;
    const mot_kf_param_t* p = c->kf_param;
    if (p->obj_type_num == 0) {
        MOT_LOGE("prm->kf_param->obj_type_num is 0 !!!\n");
        return MOT_RET_FAIL;
    }
    if (!p->obj_type_params) return MOT_RET_FAIL;
    if (!c->platform) {
        MOT_LOGE("prm->platform_ptr is null!\n");
        return MOT_RET_FAIL;
    }
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, c->mem_cfg->heap_addr, c->mem_cfg->heap_size);
    std::memset(c->mem_cfg->heap_addr, 0, c->mem_cfg->heap_size);
    auto* h = static_cast<kf_handle_t*>(MOT_ALLOC(&pool, sizeof(kf_handle_t), kTag));
    if (!h) return MOT_RET_FAIL;
    const int32_t types = static_cast<int32_t>(p->obj_type_num);
    h->capacity = capacityOf(c->max_trk_obj_num);
    h->type_num = types;
    h->types =
        static_cast<kf_type_state_t*>(MOT_ALLOC(&pool, sizeof(kf_type_state_t) * types, kTag));
    if (!h->types) return MOT_RET_FAIL;
    for (int32_t t = 0; t < types; ++t) {
        kf_type_state_t* s = &h->types[t];
        s->capacity = h->capacity;
        s->nodes = static_cast<kf_node_t*>(MOT_ALLOC(&pool, sizeof(kf_node_t) * s->capacity, kTag));
        s->ranking =
            static_cast<kf_node_t**>(MOT_ALLOC(&pool, sizeof(kf_node_t*) * s->capacity, kTag));
        if (!s->nodes || !s->ranking) return MOT_RET_FAIL;
        const mot_kf_obj_type_param_t& e = p->obj_type_params[t];
        s->max_kf_num = e.max_kf_num;
        s->which_obj_type = e.which_obj_type;
        s->obj_type = e.obj_type;
        s->sub_type = e.sub_type;
        std::memcpy(s->platform, c->platform, sizeof(s->platform));
        freeAll(s);
    }
    h->conf_num = types;
    h->conf =
        static_cast<kf_conf_entry_t*>(MOT_ALLOC(&pool, sizeof(kf_conf_entry_t) * types, kTag));
    h->size_num = types;
    h->size = static_cast<mot_kf_size_filter_t*>(
        MOT_ALLOC(&pool, sizeof(mot_kf_size_filter_t) * types, kTag));
    h->region_num = types;
    h->region = static_cast<mot_kf_region_filter_t*>(
        MOT_ALLOC(&pool, sizeof(mot_kf_region_filter_t) * types, kTag));
    auto* sets = static_cast<mot_kf_region_set_t*>(
        MOT_ALLOC(&pool, sizeof(mot_kf_region_set_t) * 2 * types, kTag));
    if (!h->conf || !h->size || !h->region || !sets) return MOT_RET_FAIL;
    for (int32_t t = 0; t < types; ++t) {
        const mot_kf_obj_type_param_t& e = p->obj_type_params[t];
        h->conf[t] = {e.obj_type, 0, 1};
        mot_kf_size_filter_t& s = h->size[t];
        std::memset(&s, 0, sizeof(s));
        s.which_obj_type = e.which_obj_type;
        s.type = e.obj_type;
        s.sub_type = e.sub_type;
        s.disable = 1;
        mot_kf_region_filter_t& r = h->region[t];
        std::memset(&r, 0, sizeof(r));
        r.which_obj_type = e.which_obj_type;
        r.type = e.obj_type;
        r.sub_type = e.sub_type;
        r.detect = &sets[2 * t];
        r.mask = &sets[2 * t + 1];
    }
    applyFilters(h, p, "ZV_KF_SizeFilter_ConfigInit");
    if (c->image_info) std::memcpy(h->image, c->image_info, sizeof(h->image));
    h->pool = pool;
    MOT_LOGI("[mem_create] keyframe memsize: %u byte\n", pool.used);
    *out = h;
    return 0;
}

int32_t ZV_KEYFRAME_ConfigUpdate(void* handle, int32_t cmd, void* prm) {
    if (cmd == ZVIVS_ALG_CMD_MEM) {
        auto* mp = static_cast<kf_mem_prm_t*>(prm);
        if (!mp) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        if (!mp->mem_info || !mp->create_prm) {
            MOT_LOGE("Input Param is Invalid, prm->mem_info:%p, prm->create_prm:%p\n",
                     static_cast<void*>(mp->mem_info), static_cast<const void*>(mp->create_prm));
            MOT_LOGE("ZV_KEYFRAME_CalcMemSize Failed, ret_code:%d!\n", MOT_RET_FAIL);
            return MOT_RET_FAIL;
        }
        if (!mp->create_prm->kf_param) {
            MOT_LOGE("Input Param is Invalid, prm->create_prm->kf_param:%p\n",
                     static_cast<const void*>(mp->create_prm->kf_param));
            MOT_LOGE("ZV_KEYFRAME_CalcMemSize Failed, ret_code:%d!\n", MOT_RET_FAIL);
            return MOT_RET_FAIL;
        }
        if (mp->create_prm->kf_param->obj_type_num == 0) {
            MOT_LOGW("create_prm->kf_param->obj_type_num is 0!\n");
            MOT_LOGE("ZV_KEYFRAME_CalcMemSize Failed, ret_code:%d!\n", MOT_RET_FAIL);
            return MOT_RET_FAIL;
        }
        mp->mem_info->heap_size =
            calcMem(mp->create_prm->max_trk_obj_num, mp->create_prm->kf_param->obj_type_num);
        return 0;
    }
    if (cmd != ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE && cmd != ZVIVS_ALG_CMD_KEYFRAME_ENABLE)
        return 0;
    auto* h = static_cast<kf_handle_t*>(handle);
    const auto* p = static_cast<const mot_kf_param_t*>(prm);
    if (!h || !p) {
        MOT_LOGE("Invalid alg_kf_handle or kf_param_info, NULL\n");
        return MOT_RET_FAIL;
    }
    if (cmd == ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE) {
        applyFilters(h, p, "ZV_KEYFRAME_ConfigUpdate");
        // The confidence entries are never enabled; the count never exceeds what was carved.
        const int32_t n = static_cast<int32_t>(p->obj_type_num);
        h->conf_num = n < h->type_num ? n : h->type_num;
        for (int32_t i = 0; i < h->conf_num; ++i) h->conf[i].disable = 1;
        return 0;
    }
    if (p->enable == 0) {
        MOT_LOGW("cur kf_param->enabled is %d\n", p->enable);
        for (int32_t t = 0; t < h->type_num; ++t) {
            kf_type_state_t* s = &h->types[t];
            for (kf_node_t* n = s->used_head; n;) {
                kf_node_t* next = n->next;
                unlinkUsed(s, n);
                resetNode(n);
                pushFree(s, n);
                n = next;
            }
        }
    }
    return 0;
}

int32_t ZV_KEYFRAME_Process(void* handle, const void* in, void* out) {
    auto* h = static_cast<kf_handle_t*>(handle);
    if (!h) return 1;
    const auto* pin = static_cast<const kf_process_in_t*>(in);
    if (!pin || !pin->mot_output) return 3;
    auto* pout = static_cast<kf_process_out_t*>(out);
    if (!pout) return 4;
    mot_output_t* o = pin->mot_output;
    if (MOT_LOG_ON(4)) printConfig(h);
    for (int32_t t = 0; t < h->type_num; ++t) processType(h, &h->types[t], o);
    if (MOT_LOG_ON(4))
        for (int32_t i = 0; i < o->obj_trk_num; ++i)
            if (const mot_output_obj_t* m = o->obj_trk[i].major_obj)
                std::printf(
                    "************** id:%d, type:%d, sub_type:%d, is_keyframe:%d "
                    "*************\n",
                    m->obj_id, m->type, m->sub_type, m->is_keyframe);
    pout->mot_output = o;
    return 0;
}

int32_t ZV_KEYFRAME_Release(void* handle) {
    return handle ? 0 : 1;
}

}  // namespace zvmot
