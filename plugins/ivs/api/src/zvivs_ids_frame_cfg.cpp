// Per-frame configuration: the host's per-frame records (region filter, rules, radar, image
// extension, injected detections and tracks, function mask) turned into the plug-in's own records,
// taken from the frame pools. Counts are bounded by the room of each record.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace {

// The host's region filter.
struct HostRegion {
    uint32_t value;
    uint32_t reserved0;
    const zvivs_ids_area_list_t* detect;
    const zvivs_ids_area_list_t* mask;
    int32_t camera_id;
    uint8_t reserved1[12];
    int32_t filter_type;
};

// The host's radar source and list.
struct HostRadarList {
    uint32_t reserved;
    uint32_t word4;
    uint32_t value;      /* 8 */
    uint32_t obj_nr;     /* 12 */
    const uint8_t* objs; /* 16 */
};

// An externally tracked object (1152 bytes), by the offsets the host fills.
constexpr size_t kExtObjBytes = 1152;

const zvivs_vds_per_frame_cfg_t* pfcOf(const zvivs_pic_v2_t* pic) {
    return static_cast<const zvivs_vds_per_frame_cfg_t*>(pic->per_frame_cfg);
}

int32_t clampCount(int32_t v, int32_t hi) {
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Copies a polygon list, each count cut to the room the record has.
void copyList(zvivs_ids_area_list_t* dst, const zvivs_ids_area_list_t* src) {
    if (!src) {
        dst->polygon_nr = 0;
        return;
    }
    memcpy(dst, src, sizeof(*dst));
    dst->polygon_nr = clampCount(dst->polygon_nr, ZVIVS_IDS_POLYGON_MAX);
    for (zvivs_ids_polygon_t& p : dst->polygons)
        p.point_nr = clampCount(p.point_nr, ZVIVS_IDS_POLYGON_POINT_MAX);
}

void listToPixel(zvivs_ids_area_list_t* l, int32_t w, int32_t h) {
    for (int32_t i = 0; i < l->polygon_nr; ++i)
        for (int32_t k = 0; k < l->polygons[i].point_nr; ++k)
            ZVIVS_IDS_PointToPixel(reinterpret_cast<zvivs_sdk_point_t*>(&l->polygons[i].points[k]),
                                   w, h);
}

int32_t takeWait(ZVIVS_SDK_Osa_QueHndl que, void** elem) {
    return ZVIVS_SDK_Osa_QueGet(que, elem, ZVIVS_SDK_WAIT_FOREVER);
}

void giveBack(ZVIVS_SDK_Osa_QueHndl que, void* elem) {
    if (que && elem) ZVIVS_SDK_Osa_QuePut(que, elem, ZVIVS_SDK_WAIT_FOREVER);
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_Process_PreprocessFrameRuleCfg(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                                 zvivs_ids_alg_comm_t* comm) {
    if (!obj || !pic) {
        ZVIVS_IDS_ERR("parameterspObj(%p) or pImage(%p) is null\n", (void*)obj, (const void*)pic);
        return ZVIVS_VDS_EPARAM;
    }
    const void* set = pic->per_frame_cfg ? pfcOf(pic)->rules : nullptr;
    if (!set) {
        ZVIVS_IDS_INFO("frame rule cfg(%p) is null\n", set);
        return ZVIVS_VDS_EPARAM;
    }
    // A handle made without the rule pool (not picture input, or no behaviour engine) has no
    // record to give: the frame's rules are refused as a take that yields none.
    void* elem = nullptr;
    if (obj->fq.rule_cfg.que) {
        if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.rule_cfg.que))
            ZVIVS_IDS_WARN("qRuleCfgQue is empty!\n");
        takeWait(obj->fq.rule_cfg.que, &elem);
    }
    if (!elem) {
        ZVIVS_IDS_ERR("Get rule cfg memory null\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    auto* rc = static_cast<zvivs_ids_rule_frame_t*>(elem);
    uint32_t cap = (uint32_t)obj->caps.max_alert_nr;
    for (uint32_t k = 0; k < cap; ++k) {
        zvivs_rule_cfg_t& r = rc->rules[k];
        void* base = r.base_info;
        void* funcs[8];
        memcpy(funcs, r.function_info_ptr, sizeof(funcs));
        memset(base, 0, obj->rule_base_size);
        for (void* f : funcs) memset(f, 0, obj->func_info_size);
        memset(&r, 0, sizeof(r));
        r.base_info = base;
        memcpy(r.function_info_ptr, funcs, sizeof(funcs));
    }
    zvivs_rule_cfg_t* rules = rc->rules;
    memset(rc, 0, sizeof(*rc));
    rc->rules = rules;
    rc->byte_size = sizeof(*rc);
    rc->value = zvivs_rd<uint32_t>(set, 4);
    const zvivs_rule_cfg_t* src = zvivs_rd<const zvivs_rule_cfg_t*>(set, 8);
    int32_t n = zvivs_rd<int32_t>(set, 16);
    int32_t limit = obj->caps.max_rule_nr < (int32_t)cap ? obj->caps.max_rule_nr : (int32_t)cap;
    for (int32_t i = 0; src && i < n && rc->rule_nr < limit; ++i) {
        const zvivs_rule_cfg_t& s = src[i];
        if (s.base_type != 0 && s.base_type != 1 && s.base_type != 3) {
            ZVIVS_IDS_WARN("Rule(%d) exists unsupport base info type(%d), skipped !\n", i,
                           (int)s.base_type);
            continue;
        }
        zvivs_rule_cfg_t& d = rc->rules[rc->rule_nr++];
        d.byte_size = sizeof(zvivs_rule_cfg_t);
        d.rule_id = s.rule_id;
        d.base_type = s.base_type;
        d.word12 = s.word12;
        d.word96 = s.word96;
        d.camera_id = s.camera_id;
        d.word104 = s.word104;
        if (s.base_info) memcpy(d.base_info, s.base_info, s.base_type == 3 ? 268 : 160);
        int32_t fn = clampCount(s.function_nr, ZVIVS_RULE_FUNC_MAX);
        for (int32_t k = 0; k < fn; ++k) {
            const void* f = s.function_info_ptr[k];
            int32_t size = f ? zvivs_rd<int32_t>(f, 0) : 0;
            if (size <= 0 || size > (int32_t)obj->func_info_size) {
                ZVIVS_IDS_WARN(
                    "Rule(%d) function_info_ptr(%d, %p) function_info_size(%d) <=0, skipped!\n", i,
                    k, f, size);
                continue;
            }
            memcpy(d.function_info_ptr[k], f, (size_t)size);
            d.function_nr++;
        }
    }
    comm->rules = rc;
    return 0;
}

int32_t ZVIVS_IDS_Process_PreprocessFrameRadarCfg(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                                  zvivs_ids_alg_comm_t* comm) {
    if (!obj || !pic || !comm) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or/and pImage(%p) or/and pAlgComm(%p) is invalid\n",
                      (void*)obj, (const void*)pic, (void*)comm);
        return ZVIVS_VDS_EPARAM;
    }
    if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.radar.que)) ZVIVS_IDS_WARN("qIDSRVInfoQue is empty!\n");
    void* elem = nullptr;
    int32_t st = takeWait(obj->fq.radar.que, &elem);
    if (st != 0 || !elem) {
        ZVIVS_IDS_WARN("Get radar info from qIDSRVInfoQue failed, status:%d.\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* r = static_cast<zvivs_ids_radar_t*>(elem);
    memset(r, 0, sizeof(*r));
    r->byte_size = sizeof(*r);
    const void* src = pfcOf(pic)->radar;
    r->source_value = zvivs_rd<uint32_t>(src, 16);
    const HostRadarList* list = zvivs_rd<const HostRadarList*>(src, 48);
    if ((zvivs_rd<uint32_t>(src, 8) & 0x10) && list) {
        r->list_value = list->value;
        uint32_t n = list->obj_nr;
        if (n > ZVIVS_IDS_RADAR_OBJ_MAX) {
            ZVIVS_IDS_WARN("radar obj nr > %d.\n", ZVIVS_IDS_RADAR_OBJ_MAX);
            n = ZVIVS_IDS_RADAR_OBJ_MAX;
        }
        r->obj_nr = list->objs ? n : 0;
        if (list->objs) memcpy(r->objs, list->objs, (size_t)r->obj_nr * 128);
        comm->radar = r;
    } else {
        giveBack(obj->fq.radar.que, r);
    }
    return 0;
}

int32_t ZVIVS_IDS_Process_PreprocessFrameRegionFilter(zvivs_ids_obj_t* obj,
                                                      const zvivs_ids_pic_msg_t* msg,
                                                      zvivs_ids_alg_comm_t* comm) {
    if (!obj || !msg || !comm) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or/and pImage(%p) or/and pAlgComm(%p) is invalid\n",
                      (void*)obj, (const void*)msg, (void*)comm);
        return ZVIVS_VDS_EPARAM;
    }
    const HostRegion* h = static_cast<const HostRegion*>(pfcOf(&msg->v2)->region_filter);
    auto arena = static_cast<ZVIVS_SDK_Utils_ArenaHndl>(msg->ext.arena);
    if (!h || !arena) return 0;
    auto* c = static_cast<zvivs_ids_region_copy_t*>(
        ZVIVS_SDK_Utils_Arena_Calloc(arena, sizeof(zvivs_ids_region_copy_t)));
    if (!c) return 0;
    c->byte_size = sizeof(*c);
    c->camera_id = h->camera_id;
    c->filter_type = h->filter_type;
    const zvivs_ids_area_list_t* src[2] = {h->detect, h->mask};
    zvivs_ids_area_list_t** dst[2] = {&c->detect, &c->mask};
    for (int i = 0; i < 2; ++i) {
        if (!src[i] || src[i]->polygon_nr <= 0) continue;
        auto* l = static_cast<zvivs_ids_area_list_t*>(
            ZVIVS_SDK_Utils_Arena_Alloc(arena, sizeof(zvivs_ids_area_list_t)));
        if (!l) return 0;
        copyList(l, src[i]);
        if (obj->caps.support_rel_coordinate == 0)
            ZVIVS_IDS_RegionToRelative(l, msg->v2.width, msg->v2.height);
        *dst[i] = l;
    }
    comm->region = c;
    return 0;
}

int32_t ZVIVS_IDS_Process_FillInOdResult(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                         const uint8_t* objs, int32_t n, zvivs_od_result_t* od) {
    for (int32_t i = 0; i < n && od->obj_nr < ZVIVS_OD_RESULT_OBJ_MAX; ++i) {
        const auto* s = reinterpret_cast<const zvivs_pub_obj_info_t*>(
            objs + (size_t)i * sizeof(zvivs_pub_obj_info_t));
        zvivs_od_obj_t& d = od->objs[od->obj_nr++];
        memset(&d, 0, sizeof(d));
        d.id = s->id;
        d.word56 = (int32_t)s->id;
        memcpy(d.rect, s->rect, sizeof(d.rect));
        d.type = (int32_t)ZVIVS_SDK_ConvertPubTypeToAlgType((uint32_t)s->type);
        d.sub_type = s->sub_type;
        d.conf = (float)s->conf / 100.0f;
        if (obj->caps.support_rel_coordinate == 1)
            ZVIVS_IDS_RectToPixel(d.rect, 1024, 1024, pic->width, pic->height);
    }
    if (n > ZVIVS_OD_RESULT_OBJ_MAX)
        ZVIVS_IDS_WARN("per-frame detections cut at %d of %d\n", ZVIVS_OD_RESULT_OBJ_MAX, n);
    return 0;
}

int32_t ZVIVS_IDS_Process_PreprocessFrameInOTResultCfg(zvivs_ids_obj_t* obj,
                                                       const zvivs_pic_v2_t* pic,
                                                       zvivs_ids_in_ot_t* ot) {
    const zvivs_vds_per_frame_cfg_t* pfc = pfcOf(pic);
    const uint8_t* items = static_cast<const uint8_t*>(pfc->ext_objs);
    int32_t n = pfc->ext_obj_nr;
    int32_t cap = obj->max_obj_num;
    if (n > cap) ZVIVS_IDS_WARN("per-frame tracks cut at %d of %d\n", cap, n);
    const ZvivsBoxScale toPixel(1024, 1024, pic->width, pic->height);
    for (int32_t i = 0; i < n && (int32_t)ot->obj_nr < cap; ++i) {
        const uint8_t* it = items + (size_t)i * kExtObjBytes;
        auto** slot = reinterpret_cast<zvivs_ot_result_t**>(&ot->objs[ot->obj_nr]);
        if (ot->obj_nr + ZVIVS_IDS_PREFETCH_AHEAD < (uint32_t)cap) {
            // The lines of the fields below, of the record some places on.
            if (const auto* ahead =
                    static_cast<const uint8_t*>(ot->objs[ot->obj_nr + ZVIVS_IDS_PREFETCH_AHEAD]))
                for (size_t at :
                     {offsetof(zvivs_ot_result_t, id), offsetof(zvivs_ot_result_t, type),
                      offsetof(zvivs_ot_result_t, box), offsetof(zvivs_ot_result_t, trk_conf),
                      offsetof(zvivs_ot_result_t, conf), offsetof(zvivs_ot_result_t, light)})
                    zvivs_prefetch_write(ahead + at);
        }
        if (!*slot) {
            auto* t = static_cast<zvivs_ot_result_t*>(
                ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, sizeof(zvivs_ot_result_t)));
            int32_t* a =
                t ? static_cast<int32_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, 4)) : nullptr;
            int32_t* b =
                a ? static_cast<int32_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, 4)) : nullptr;
            if (!b) {
                ZVIVS_IDS_WARN("Malloc for obj index %d failed\n", i);
                if (a) ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, a);
                if (t) ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, t);
                continue;
            }
            t->createByOt = a;
            t->obj_motion_status = b;
            // What every fill writes the same is written once, here: the storage is the
            // record's for the handle's life and the links only read it, so these words keep
            // their values and each fill leaves their cache lines alone.
            t->traj_len = 1;
            *a = 1;
            *b = 1;
            *slot = t;
        }
        // The storage was zeroed when it was allocated and the links only read it: writing the
        // fields this fill owns leaves every other byte at zero, without clearing 1 KB an object.
        zvivs_ot_result_t* t = *slot;
        int32_t pubType = zvivs_rd<int32_t>(it, 8), pubState = zvivs_rd<int32_t>(it, 1056);
        t->id = t->trk_id = zvivs_rd<int32_t>(it, 1052);
        t->state = t->trk_state = (int32_t)ZVIVS_SDK_ConvertPubStateToAlgState((uint32_t)pubState);
        t->type = (int32_t)ZVIVS_SDK_ConvertPubTypeToAlgType((uint32_t)pubType);
        t->sub_type = zvivs_rd<int32_t>(it, 1060);
        int16_t box[4];
        memcpy(box, it + 12, sizeof(box));
        if (obj->caps.support_rel_coordinate == 1) toPixel.apply(box);
        // The tracker's rectangle (36) is the one packing reads; 144 keeps the same box.
        memcpy(t->rect, box, sizeof(box));
        memcpy(t->box, box, sizeof(box));
        t->word192 = 0;
        t->trk_conf = t->conf = (float)zvivs_rd<int32_t>(it, 20) / 100.0f;
        // Packing's custom attribute takes the picture's light and lens from the tracked object,
        // where the tracker bridge leaves them for its own tracks.
        t->light = pic->light;
        t->lens = pic->lens;
        ZVIVS_IDS_INFO(
            "Perframe OT %d: ID:%d, type:%d(%d), state:%d(%d), conf:%.2f, rect:[(%d, %d), (%d, "
            "%d)]\n",
            i, t->id, t->type, pubType, t->state, pubState, (double)t->conf, box[0], box[1], box[2],
            box[3]);
        ot->obj_nr++;
    }
    return 0;
}

int32_t ZVIVS_IDS_GetRegionFilterCacheIndex(const zvivs_ids_obj_t* obj, int32_t cameraId) {
    int32_t freeRow = -1;
    for (int32_t i = 0; obj->fq.region_cache && i < obj->caps.max_channel_nr; ++i) {
        if (obj->fq.region_cache[i].camera_id == cameraId) return i;
        if (freeRow < 0 && obj->fq.region_cache[i].camera_id == -1) freeRow = i;
    }
    return freeRow;
}

int32_t ZVIVS_IDS_Process_SetFilterInfo(ivs_handle_t* itf, zvivs_ids_obj_t* obj,
                                        const zvivs_pic_v2_t* pic,
                                        zvivs_ids_region_filter_t** out) {
    if (!itf || !obj || !pic || !out) {
        ZVIVS_IDS_ERR(
            "parameters pInterface(%p) or pObj(%p) or pImage(%p) or ppRegionFilter(%p) is null\n",
            (void*)itf, (void*)obj, (const void*)pic, (void*)out);
        return ZVIVS_VDS_EPARAM;
    }
    *out = nullptr;
    const zvivs_vds_per_frame_cfg_t* pfc = pfcOf(pic);
    const HostRegion* h = pfc ? static_cast<const HostRegion*>(pfc->region_filter) : nullptr;
    zvivs_ids_region_filter_t* r = nullptr;
    if (h) {
        void* elem = nullptr;
        takeWait(obj->fq.region.que, &elem);
        if (!elem) {
            ZVIVS_IDS_ERR("Get region filter memory null\n");
            return ZVIVS_VDS_ENOCHANNEL;
        }
        r = static_cast<zvivs_ids_region_filter_t*>(elem);
        ZVIVS_IDS_ResetRegionFilter(r);
        r->camera_id = h->camera_id;
        zvivs_ids_region_row_t& row = r->rows[0];
        row.camera_id = h->camera_id;
        row.value = h->value;
        ZVIVS_IDS_INFO("filter type == %d all objects use one region_detect & region_mask\n",
                       h->filter_type);
        copyList(row.detect, h->detect);
        copyList(row.mask, h->mask);
        row.filter_type = h->filter_type;
        r->row_nr = h->detect || h->mask ? 1 : 0;
    } else {
        int32_t idx = ZVIVS_IDS_GetRegionFilterCacheIndex(obj, (int32_t)pic->camera_id);
        const zvivs_ids_region_filter_t* c = idx >= 0 ? &obj->fq.region_cache[idx] : nullptr;
        if (!c || c->camera_id == -1) return 0;
        void* elem = nullptr;
        takeWait(obj->fq.region.que, &elem);
        if (!elem) {
            ZVIVS_IDS_ERR("Get region filter failed\n");
            return 0;
        }
        r = static_cast<zvivs_ids_region_filter_t*>(elem);
        ZVIVS_IDS_ResetRegionFilter(r);
        r->camera_id = c->camera_id;
        r->row_nr = clampCount(c->row_nr, ZVIVS_IDS_REGION_ROWS);
        for (int32_t i = 0; i < r->row_nr; ++i) {
            r->rows[i].value = c->rows[i].value;
            r->rows[i].camera_id = c->rows[i].camera_id;
            r->rows[i].filter_type = c->rows[i].filter_type;
            copyList(r->rows[i].detect, c->rows[i].detect);
            copyList(r->rows[i].mask, c->rows[i].mask);
        }
    }
    for (int32_t i = 0; i < r->row_nr; ++i) {
        listToPixel(r->rows[i].detect, pic->width, pic->height);
        listToPixel(r->rows[i].mask, pic->width, pic->height);
    }
    *out = r;
    return 0;
}

int32_t ZVIVS_IDS_Process_FreeImageFrameCfg(zvivs_ids_obj_t* obj, const void* pic,
                                            zvivs_ids_alg_comm_t* comm) {
    if (!obj || !pic) {
        ZVIVS_IDS_ERR("parameterspObj(%p) or pImage(%p) is null\n", (void*)obj, pic);
        return ZVIVS_VDS_EPARAM;
    }
    if (!comm) return 0;
    giveBack(obj->fq.rule_cfg.que, comm->rules);
    comm->rules = nullptr;
    giveBack(obj->fq.radar.que, comm->radar);
    comm->radar = nullptr;
    comm->region = nullptr;
    giveBack(obj->fq.alg_comm.que, comm);
    return 0;
}

int32_t ZVIVS_IDS_Process_PreprocessImageFrameCfg(zvivs_ids_obj_t* obj,
                                                  const zvivs_ids_pic_msg_t* msg,
                                                  zvivs_ids_alg_comm_t** out) {
    *out = nullptr;
    if (!obj || !msg) {
        ZVIVS_IDS_ERR("parameterspObj(%p) or pImage(%p) is null\n", (void*)obj, (const void*)msg);
        return ZVIVS_VDS_EPARAM;
    }
    const zvivs_pic_v2_t* pic = &msg->v2;
    const zvivs_vds_per_frame_cfg_t* pfc = pfcOf(pic);
    if (pfc->type != ZVIVS_PER_FRAME_CFG_TYPE) {
        ZVIVS_IDS_WARN("Unsupport frame cfg type %d\n", pfc->type);
        return 0;
    }
    if (!pfc->rules && !pfc->radar && !pfc->image_ext && !pfc->region_filter) {
        ZVIVS_IDS_INFO("All required per-frame-msg are NULL, return! CID %d FID:%d \n",
                       (int)pic->camera_id, (int)pic->index);
        return 0;
    }
    if (!obj->fq.alg_comm.que) {
        ZVIVS_IDS_WARN("qIDSAlgCommQue is NULL!\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.alg_comm.que))
        ZVIVS_IDS_WARN("qIDSAlgCommQue is empty!\n");
    void* elem = nullptr;
    int32_t st = takeWait(obj->fq.alg_comm.que, &elem);
    if (st != 0 || !elem) {
        ZVIVS_IDS_WARN("Get alg common data from qIDSAlgCommQue failed, status:%d.\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* comm = static_cast<zvivs_ids_alg_comm_t*>(elem);
    memset(comm, 0, sizeof(*comm));
    comm->type = obj->caps.source_mode == ZVIVS_SOURCE_PICTURE ? 8 : 4;
    st = 0;
    if (pfc->rules) st = ZVIVS_IDS_Process_PreprocessFrameRuleCfg(obj, pic, comm);
    if (st == 0 && pfc->radar && obj->fq.radar.que)
        st = ZVIVS_IDS_Process_PreprocessFrameRadarCfg(obj, pic, comm);
    if (st == 0 && pfc->image_ext) {
        const void* inner = zvivs_rd<const void*>(pfc->image_ext, 32);
        if (inner) {
            comm->ext_flag = 1;
            comm->ext[0] = zvivs_rd<int32_t>(inner, 8);
            comm->ext[1] = zvivs_rd<int32_t>(inner, 12);
            comm->ext[2] = zvivs_rd<int32_t>(inner, 16);
        }
    }
    if (st == 0) st = ZVIVS_IDS_Process_PreprocessFrameRegionFilter(obj, msg, comm);
    if (st != 0) {
        ZVIVS_IDS_Process_FreeImageFrameCfg(obj, pic, comm);
        return st;
    }
    *out = comm;
    return 0;
}

int32_t ZVIVS_IDS_Process_PreprocessImageInAlgResult(zvivs_ids_obj_t* obj,
                                                     const zvivs_pic_v2_t* pic,
                                                     zvivs_od_result_t** od,
                                                     zvivs_ids_in_ot_t** ot) {
    if (!obj || !pic || !od || !ot) {
        ZVIVS_IDS_ERR("parameterspObj(%p) or pImage(%p) or pInAlgResult(%p) is null\n", (void*)obj,
                      (const void*)pic, (void*)od);
        return ZVIVS_VDS_EPARAM;
    }
    *od = nullptr;
    *ot = nullptr;
    const zvivs_vds_per_frame_cfg_t* pfc = pfcOf(pic);
    if (!pfc || pfc->type != ZVIVS_PER_FRAME_CFG_TYPE) return 0;
    int32_t mask = obj->cfg.perframe_result_alg_mask;
    if (pfc->ext_obj_nr > 0 && pfc->ext_objs && (mask & 0x20) && obj->fq.in_ot.que) {
        void* elem = nullptr;
        int32_t st = takeWait(obj->fq.in_ot.que, &elem);
        if (st != 0 || !elem) return st != 0 ? st : ZVIVS_VDS_EFAIL;
        auto* r = static_cast<zvivs_ids_in_ot_t*>(elem);
        r->obj_nr = 0;
        r->frame_id = (int32_t)pic->index;
        if ((st = ZVIVS_IDS_Process_PreprocessFrameInOTResultCfg(obj, pic, r)) != 0) {
            giveBack(obj->fq.in_ot.que, r);
            return st;
        }
        *ot = r;
    }
    if (pfc->in_alg_results && pfc->in_alg_result_nr > 0 && obj->fq.in_od.que && (mask & 0x10)) {
        for (int32_t i = 0; i < pfc->in_alg_result_nr; ++i) {
            const void* in = pfc->in_alg_results[i];
            if (!in || zvivs_rd<int32_t>(in, 4) != 5) continue;
            const uint8_t* objs = zvivs_rd<const uint8_t*>(in, 8);
            int32_t n = zvivs_rd<int32_t>(in, 16);
            if (!objs || n <= 0) {
                ZVIVS_IDS_WARN("No OD obj\n");
                break;
            }
            if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.in_od.que))
                ZVIVS_IDS_INFO("qInIvsODResultQue is empty now\n");
            void* elem = nullptr;
            int32_t st = takeWait(obj->fq.in_od.que, &elem);
            if (st != 0 || !elem) {
                giveBack(obj->fq.in_ot.que, *ot);
                *ot = nullptr;
                return st != 0 ? st : ZVIVS_VDS_EFAIL;
            }
            auto* r = static_cast<zvivs_od_result_t*>(elem);
            r->feat_layer_nr = 0;
            r->obj_nr = 0;
            if ((st = ZVIVS_IDS_Process_FillInOdResult(obj, pic, objs, n, r)) != 0) {
                giveBack(obj->fq.in_od.que, r);
                giveBack(obj->fq.in_ot.que, *ot);
                *ot = nullptr;
                return st;
            }
            *od = r;
            break;
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_Process_SetAlgMaskAccordingToFrameCfg(zvivs_ids_obj_t* obj,
                                                        const zvivs_pic_v2_t* pic,
                                                        uint64_t algMask[4]) {
    int64_t frame = 0;
    const zvivs_vds_per_frame_cfg_t* pfc = pfcOf(pic);
    if (pfc && pfc->func_mask) {
        frame = zvivs_rd<int64_t>(pfc->func_mask, 8);
        ZVIVS_IDS_INFO("per_frame_cfg:func_mask = %llx\n", (unsigned long long)frame);
    }
    int64_t own = obj->caps.func_mask;
    int64_t m = frame != 0 && own != 0 ? (frame & own) : (frame | own);
    return ZVIVS_IDS_SetFuncMsk(obj, m, algMask);
}

void ZVIVS_IDS_ReturnFrameRecords(zvivs_ids_obj_t* obj, zvivs_ids_region_filter_t* region,
                                  zvivs_ids_alg_comm_t* algComm, zvivs_od_result_t* od,
                                  zvivs_ids_in_ot_t* ot) {
    giveBack(obj->fq.region.que, region);
    if (algComm) ZVIVS_IDS_Process_FreeImageFrameCfg(obj, algComm, algComm);
    giveBack(obj->fq.in_od.que, od);
    giveBack(obj->fq.in_ot.que, ot);
}

}  // extern "C"
