// Result packing: every finished frame becomes one result record with its objects and their base
// attributes, queued for the host and announced to it. Runs on the host link's task.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace {

struct Meta {
    void* frame;
    void* data[256];
};

// The last element of each type wins.
void collect(const zvivs_sdk_metabuf_t* buf, Meta* m) {
    memset(m, 0, sizeof(*m));
    uint32_t n =
        buf->elemCount < ZVIVS_SDK_METABUF_MAX_ELEMS ? buf->elemCount : ZVIVS_SDK_METABUF_MAX_ELEMS;
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_sdk_metabuf_elem_t& e = buf->elems[i];
        if (e.algType > 0 && e.algType < 256 && e.data) m->data[e.algType] = e.data;
    }
    m->frame = m->data[ZVIVS_META_FRAME];
}

bool inPool(const zvivs_ids_pool_t& p, const void* e) {
    const uint8_t* b = static_cast<const uint8_t*>(e);
    return p.elems && b >= p.elems && b < p.elems + (size_t)p.count * p.elem_size;
}

int32_t putWait(ZVIVS_SDK_Osa_QueHndl que, void* e, const char* line) {
    int32_t st = ZVIVS_SDK_Osa_QuePut(que, e, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0) ZVIVS_IDS_ERR("%s, status:%d\n", line, st);
    return st;
}

// The records the business layer put into the frame go back to their pools.
int32_t giveBackFrameRecords(zvivs_ids_obj_t* obj, const zvivs_sdk_metabuf_t* buf) {
    int32_t st = 0;
    zvivs_ids_frame_ques_t& f = obj->fq;
    uint32_t n =
        buf->elemCount < ZVIVS_SDK_METABUF_MAX_ELEMS ? buf->elemCount : ZVIVS_SDK_METABUF_MAX_ELEMS;
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_sdk_metabuf_elem_t& e = buf->elems[i];
        if (!e.data || e.borrowed) continue;
        if (e.algType == ZVIVS_META_REGION && inPool(f.region, e.data)) {
            st = putWait(f.region.que, e.data, "put region filter into RegionFilter queue failed");
        } else if (e.algType == ZVIVS_META_ALG_COMMON && inPool(f.alg_comm, e.data)) {
            auto* c = static_cast<zvivs_ids_alg_comm_t*>(e.data);
            if (c->rules)
                st = putWait(f.rule_cfg.que, c->rules, "put rule cfg into RuleCfg queue failed");
            if (c->radar)
                st = putWait(f.radar.que, c->radar,
                             "put radar data into qIDSRVInfoQue queue failed");
            c->rules = nullptr;
            c->radar = nullptr;
            c->region = nullptr;
            st = putWait(f.alg_comm.que, c, "put alg common data into IDSAlgComm queue failed");
        } else if (obj->cfg.perframe_result_alg_mask > 0 && f.in_block) {
            if ((obj->cfg.perframe_result_alg_mask & 0x10) && e.algType == ZVIVS_META_OD_IVS_CNN &&
                inPool(f.in_od, e.data))
                st = putWait(f.in_od.que, e.data,
                             "put input perframe od result into InIvsODResult queue failed");
            if ((obj->cfg.perframe_result_alg_mask & 0x20) && e.algType == ZVIVS_META_OT_IVS_CNN &&
                inPool(f.in_ot, e.data))
                st = putWait(f.in_ot.que, e.data,
                             "put input perframe ot result into InIvsOTResult queue failed");
        }
    }
    return st;
}

uint32_t objCap(const zvivs_ids_obj_t* obj) {
    return obj->max_out_obj_num > 0 ? (uint32_t)obj->max_out_obj_num : 100u;
}

int32_t confPercent(float conf) {
    return (int32_t)((double)conf * 100.0 + 1e-4);
}

int32_t baseAttrType(int32_t algType) {
    switch (algType) {
        case 4:
            return ZVIVS_OBJ_ATTR_REGION;
        case 3:
            return ZVIVS_OBJ_ATTR_NONMOTOR_TRACK;
        case 1:
            return ZVIVS_OBJ_ATTR_HUMAN_TRACK;
        case 2:
            return ZVIVS_OBJ_ATTR_VEHICLE_TRACK;
        default:
            return ZVIVS_OBJ_ATTR_MOTION;
    }
}

int32_t basePubAttrType(int32_t pubType) {
    switch (pubType) {
        case 17:
            return ZVIVS_OBJ_ATTR_NONMOTOR_TRACK;
        case 8:
            return ZVIVS_OBJ_ATTR_REGION;
        case 1:
            return ZVIVS_OBJ_ATTR_HUMAN_TRACK;
        case 2:
            return ZVIVS_OBJ_ATTR_VEHICLE_TRACK;
        default:
            return ZVIVS_OBJ_ATTR_MOTION;
    }
}

// The attributes of one pool a result needs, taken under one lock instead of one each; what the
// packing did not use goes back when it ends. Past what the pool had, each is taken as before.
class TakeAhead {
public:
    TakeAhead(ZVIVS_SDK_Osa_QueHndl que, uint32_t want) : m_que(que) {
        if (que) m_n = ZVIVS_SDK_Osa_QueGetMany(que, m_elems, want < kMax ? want : kMax);
    }
    TakeAhead(const TakeAhead&) = delete;
    TakeAhead& operator=(const TakeAhead&) = delete;
    ~TakeAhead() {
        if (m_next < m_n)
            ZVIVS_SDK_Osa_QuePutMany(m_que, m_elems + m_next, m_n - m_next, ZVIVS_SDK_WAIT_FOREVER,
                                     nullptr);
    }
    ZVIVS_SDK_Osa_QueHndl queue() const { return m_que; }
    // The element `ahead` takes on is about to be cleared and filled.
    void prefetch(uint32_t ahead) const {
        if (m_next + ahead < m_n) {
            const uint8_t* e = static_cast<const uint8_t*>(m_elems[m_next + ahead]);
            zvivs_prefetch_write(e);
            zvivs_prefetch_write(e + 64);
        }
    }
    // Past what was taken ahead, one element, waiting; an empty pool is said as a plain line.
    int32_t take(void** e) {
        if (m_next < m_n) {
            *e = m_elems[m_next++];
            return 0;
        }
        if (ZVIVS_SDK_Osa_QueIsEmpty(m_que)) ZVIVS_IDS_INFO("there is no available mem in queue\n");
        *e = nullptr;
        return ZVIVS_SDK_Osa_QueGet(m_que, e, ZVIVS_SDK_WAIT_FOREVER);
    }

private:
    static constexpr uint32_t kMax = 128;
    ZVIVS_SDK_Osa_QueHndl m_que;
    void* m_elems[kMax];
    uint32_t m_n = 0, m_next = 0;
};

ZVIVS_SDK_Osa_QueHndl customQue(const zvivs_ids_obj_t* obj) {
    return obj->rq.attr ? obj->rq.attr->custom.que : nullptr;
}

// Fills and attaches the base attribute of o (fit: -1 when the type has none for this source).
int32_t addBaseAttr(TakeAhead& pool, zvivs_pub_obj_info_t* o, int32_t attrType, int32_t move,
                    int32_t inout, int32_t fit) {
    void* e = nullptr;
    int32_t st = pool.take(&e);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get base attr result from queObjBasee failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    // Every field of the five base types lies in the first 48 bytes; the rest of the element is
    // zero since the pool made it (no packer writes there), so only that head is cleared. The
    // tail's cache lines are left alone.
    static_assert(sizeof(zvivs_attr_track_t) == 128 && offsetof(zvivs_attr_track_t, fit40) < 48,
                  "base attribute fields");
    memset(e, 0, 48);
    auto* h = static_cast<zvivs_obj_attr_t*>(e);
    h->byte_size = 128;
    h->attrType = (uint32_t)attrType;
    if (attrType == ZVIVS_OBJ_ATTR_REGION) {
        auto* a = static_cast<zvivs_attr_region_t*>(e);
        memcpy(a->rect, o->rect, sizeof(a->rect));
        a->move = move, a->inout = inout, a->one = 1;
    } else if (attrType == ZVIVS_OBJ_ATTR_MOTION) {
        auto* a = static_cast<zvivs_attr_motion_t*>(e);
        a->move = move, a->inout = inout, a->fit = fit;
    } else {
        auto* a = static_cast<zvivs_attr_track_t*>(e);
        memcpy(a->rect, o->rect, sizeof(a->rect));
        a->move = move, a->inout = inout, a->one = 1;
        if (attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK)
            a->fit36 = fit;
        else
            a->fit40 = fit;
    }
    ZVIVS_IDS_Result_AttachAttr(o, e, pool.queue());
    return 0;
}

int32_t addCustomAttr(TakeAhead& pool, zvivs_pub_obj_info_t* o, int8_t light, int8_t lens) {
    if (!pool.queue()) return 0;
    void* e = nullptr;
    int32_t st = pool.take(&e);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get custom attr result from queCustomAttrQue failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    memset(e, 0, 128);
    auto* a = static_cast<zvivs_attr_custom_t*>(e);
    a->byte_size = 128;
    a->attrType = ZVIVS_OBJ_ATTR_CUSTOM;
    a->light = (uint8_t)light;
    a->lens = (uint8_t)lens;
    ZVIVS_IDS_Result_AttachAttr(o, e, pool.queue());
    return 0;
}

// The next object of the result, or null (with the warning) when the result is full. Taking the
// result cleared every object its last packing wrote, and a packer hands each place out once (a
// failed object ends the packing of objects), so the object is still zero.
zvivs_pub_obj_info_t* nextObj(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res) {
    if ((uint32_t)res->obj_nr >= objCap(obj)) {
        ZVIVS_IDS_WARN("object number lager than max(%d)\n", (int)objCap(obj));
        return nullptr;
    }
    zvivs_pub_obj_info_t* o = &res->obj_ptr[res->obj_nr];
    o->byte_size = sizeof(*o);
    return o;
}

// The picture's boxes into the relative grid, for every object of a result.
ZvivsBoxScale relativeOf(const zvivs_vds_result_t* res) {
    return res->image ? ZvivsBoxScale(res->image->width, res->image->height, 1024, 1024)
                      : ZvivsBoxScale(0, 0, 1024, 1024);
}

bool toRelative(zvivs_ids_obj_t* obj, const zvivs_vds_result_t* res, const ZvivsBoxScale& scale,
                int16_t rect[4]) {
    if (!obj->caps.support_rel_coordinate) return true;
    if (!res->image) {
        ZVIVS_IDS_ERR("Lost image info!\n");
        return false;
    }
    scale.apply(rect);
    return true;
}

int32_t ZVIVS_IDS_Result_PackupTrackResult(zvivs_ids_obj_t* obj, const zvivs_ot_results_t* tr,
                                           zvivs_vds_result_t* res) {
    const uint32_t want = tr->objs ? tr->obj_nr : 0;
    TakeAhead base(obj->rq.base_attr.que, want), custom(customQue(obj), want);
    const ZvivsBoxScale relative = relativeOf(res);
    for (uint32_t i = 0; tr->objs && i < tr->obj_nr; ++i) {
        if (i + ZVIVS_IDS_PREFETCH_AHEAD < tr->obj_nr) {
            // The lines this loop reads, of the track some places on.
            if (const auto* ahead =
                    reinterpret_cast<const uint8_t*>(tr->objs[i + ZVIVS_IDS_PREFETCH_AHEAD]))
                for (size_t at :
                     {offsetof(zvivs_ot_result_t, trk_id),
                      offsetof(zvivs_ot_result_t, obj_motion_status),
                      offsetof(zvivs_ot_result_t, trk_conf), offsetof(zvivs_ot_result_t, fit_size)})
                    zvivs_prefetch(ahead + at);
            base.prefetch(ZVIVS_IDS_PREFETCH_AHEAD);
            custom.prefetch(ZVIVS_IDS_PREFETCH_AHEAD);
        }
        const zvivs_ot_result_t* t = tr->objs[i];
        if (!t) continue;
        zvivs_pub_obj_info_t* o = nextObj(obj, res);
        if (!o) break;
        o->id = (uint32_t)t->trk_id;
        memcpy(o->rect, t->rect, sizeof(o->rect));
        o->type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType((uint32_t)t->type);
        o->sub_type = t->sub_type;
        o->conf = confPercent(t->trk_conf);
        o->state = ZVIVS_IDS_Result_ConvertTrackState(t->trk_state);
        if (!toRelative(obj, res, relative, o->rect)) return ZVIVS_VDS_EPARAM;
        int32_t st = addBaseAttr(base, o, baseAttrType(t->type), ZVIVS_IDS_Result_GetMotionState(t),
                                 t->out_region,
                                 baseAttrType(t->type) == ZVIVS_OBJ_ATTR_MOTION ? 0 : t->fit_size);
        if (st != 0) return st;
        if ((st = addCustomAttr(custom, o, t->light, t->lens)) != 0) return st;
        res->obj_nr++;
    }
    return 0;
}

int32_t ZVIVS_IDS_Result_PackupTrackResultFromTBA(zvivs_ids_obj_t* obj,
                                                  const zvivs_tba_frame_result_t* tba,
                                                  zvivs_vds_result_t* res) {
    const auto* objs = static_cast<const zvivs_pub_obj_info_t*>(tba->obj_info);
    const uint32_t want = tba->obj_info_nr > 0 ? (uint32_t)tba->obj_info_nr : 0;
    TakeAhead base(obj->rq.base_attr.que, want), custom(customQue(obj), want);
    for (int32_t i = 0; i < tba->obj_info_nr; ++i) {
        const zvivs_pub_obj_info_t& s = objs[i];
        zvivs_pub_obj_info_t* o = nextObj(obj, res);
        if (!o) break;
        memcpy(o, &s, offsetof(zvivs_pub_obj_info_t, reserved0));
        o->byte_size = sizeof(*o);
        if (!res->image) {
            ZVIVS_IDS_ERR("Lost image info!\n");
            return ZVIVS_VDS_EPARAM;
        }
        if (!obj->caps.support_rel_coordinate)
            ZVIVS_IDS_RectToPixel(o->rect, 1024, 1024, res->image->width, res->image->height);
        int32_t move = tba->obj_inoutRegion ? tba->obj_inoutRegion[i] : 0;
        int32_t inout = tba->obj_inout_region ? tba->obj_inout_region[i] : 0;
        int32_t fit = tba->obj_fitSize ? tba->obj_fitSize[i] : 0;
        int32_t st = addBaseAttr(base, o, basePubAttrType(o->type), move, inout, fit);
        if (st != 0) return st;
        if ((st = addCustomAttr(custom, o, res->image->light, res->image->lens)) != 0) return st;
        res->obj_nr++;
    }
    return 0;
}

// Instance segmentation of one CNN detection: items of type 141 as attributes of their own.
// `held` counts the pool's elements already in this result (over all its detections): elements
// come back only when the host releases results, so once the result holds the whole pool no wait
// could end and the take fails at once instead of parking the host link's task for good.
int32_t ZVIVS_IDS_Result_PackupInstanceSegAttrResult(zvivs_ids_obj_t* obj, const zvivs_od_obj_t* d,
                                                     zvivs_pub_obj_info_t* o,
                                                     const zvivs_vds_result_t* res,
                                                     uint32_t& held) {
    const auto* seg = static_cast<const zvivs_od_seg_t*>(d->seg);
    if (!seg || seg->kind != 5) return 0;
    int32_t n = seg->item_nr < 0 ? 0 : seg->item_nr;
    if (n > ZVIVS_SEG_ITEM_MAX) {
        ZVIVS_IDS_WARN("segmentation with %d items, the first %d are kept\n", n,
                       ZVIVS_SEG_ITEM_MAX);
        n = ZVIVS_SEG_ITEM_MAX;
    }
    const zvivs_ids_pool_t& pool = obj->rq.attr->inst_seg;
    ZVIVS_SDK_Osa_QueHndl que = pool.que;
    for (int32_t i = 0; i < n; ++i) {
        const auto* item = static_cast<const zvivs_attr_instance_seg_t*>(seg->items[i]);
        if (!item) continue;
        if (item->attrType != ZVIVS_OBJ_ATTR_INSTANCE_SEG) {
            ZVIVS_IDS_WARN("attr type %d not support\n", (int)item->attrType);
            continue;
        }
        void* e = nullptr;
        if (held >= pool.count) {
            ZVIVS_IDS_ERR("all %u elements of the pool are in this result\n", pool.count);
            ZVIVS_IDS_ERR(
                "Get instance segmentation attr result from queInstanceSegAttrQue failed, "
                "status:%d\n",
                ZVIVS_VDS_EFAIL);
            return ZVIVS_VDS_EFAIL;
        }
        int32_t st =
            ZVIVS_IDS_PoolTake(que, &e, "There is no available mem in queInstanceSegAttrQue");
        if (st != 0 || !e) {
            ZVIVS_IDS_ERR(
                "Get instance segmentation attr result from queInstanceSegAttrQue failed, "
                "status:%d\n",
                st);
            return st != 0 ? st : ZVIVS_VDS_EFAIL;
        }
        auto* a = static_cast<zvivs_attr_instance_seg_t*>(e);
        if (!a->polygon) {
            a->polygon = static_cast<zvivs_seg_polygon_t*>(
                ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, sizeof(zvivs_seg_polygon_t)));
            if (!a->polygon) {
                ZVIVS_SDK_Osa_QuePut(que, e, 0);
                return ZVIVS_VDS_EFAIL;
            }
        }
        a->byte_size = 128;
        a->attrType = ZVIVS_OBJ_ATTR_INSTANCE_SEG;
        memcpy(a->word8, item->word8, sizeof(a->word8));
        memcpy(a->word16, item->word16, sizeof(a->word16));
        a->word56 = item->word56;
        memset(a->polygon, 0, sizeof(*a->polygon));
        if (item->polygon) {
            *a->polygon = *item->polygon;
            if (a->polygon->point_nr > ZVIVS_SEG_POINT_MAX || a->polygon->point_nr < 0) {
                ZVIVS_IDS_WARN("segmentation polygon with %d points, the first %d are kept\n",
                               a->polygon->point_nr, ZVIVS_SEG_POINT_MAX);
                a->polygon->point_nr = a->polygon->point_nr < 0 ? 0 : ZVIVS_SEG_POINT_MAX;
            }
        }
        if (obj->caps.support_rel_coordinate) {
            if (!res->image) {
                ZVIVS_IDS_ERR("Lost image info!\n");
            } else {
                for (int32_t k = 0; k < a->polygon->point_nr; ++k)
                    ZVIVS_IDS_ScalePoint(
                        reinterpret_cast<zvivs_sdk_point_t*>(&a->polygon->points[k]),
                        res->image->width, res->image->height, 1024, 1024);
            }
        }
        // An element that went back to its pool (a full object) is no longer held.
        if (ZVIVS_IDS_Result_AttachAttr(o, e, que) == 0) ++held;
    }
    return 0;
}

// Detections of a 61 or 81 record (104-byte objects), or of the older 15 record (112-byte ones).
int32_t packDetections(zvivs_ids_obj_t* obj, const uint8_t* recs, int32_t n, size_t recSize,
                       bool cnn, zvivs_vds_result_t* res) {
    TakeAhead base(obj->rq.base_attr.que, n > 0 ? (uint32_t)n : 0);
    const ZvivsBoxScale relative = relativeOf(res);
    uint32_t segHeld = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* r = recs + (size_t)i * recSize;
        zvivs_pub_obj_info_t* o = nextObj(obj, res);
        if (!o) break;
        int32_t algType, inout;
        if (recSize == sizeof(zvivs_od_obj_t)) {
            const auto* d = reinterpret_cast<const zvivs_od_obj_t*>(r);
            o->id = d->id;
            memcpy(o->rect, d->rect, sizeof(o->rect));
            algType = d->type;
            o->sub_type = d->sub_type;
            o->conf = confPercent(d->conf);
            inout = d->region_flag;
        } else {
            float conf;
            memcpy(o->rect, r + 4, sizeof(o->rect));
            memcpy(&algType, r + 12, 4);
            memcpy(&o->sub_type, r + 16, 4);
            memcpy(&conf, r + 20, 4);
            memcpy(&inout, r + 48, 4);
            o->id = (uint32_t)i;
            o->conf = confPercent(conf);
        }
        o->type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType((uint32_t)algType);
        o->state = 0;
        if (obj->caps.support_rel_coordinate) {
            if (res->image)
                relative.apply(o->rect);
            else
                ZVIVS_IDS_ERR("Lost image info!\n");
        }
        int32_t at = baseAttrType(algType);
        int32_t st = addBaseAttr(base, o, at, 0, inout, at == ZVIVS_OBJ_ATTR_MOTION ? 0 : 1);
        if (st != 0) return st;
        if (cnn && obj->cfg.od_ivs_cnn.output_instanceSegInfo == 1 && obj->rq.attr &&
            obj->rq.attr->inst_seg.que) {
            st = ZVIVS_IDS_Result_PackupInstanceSegAttrResult(
                obj, reinterpret_cast<const zvivs_od_obj_t*>(r), o, res, segHeld);
            if (st != 0)
                ZVIVS_IDS_ERR("pack up instance segmentation result failed, status:%d\n", st);
        }
        res->obj_nr++;
    }
    return 0;
}

// The three detector outputs share one packer; only their records' layout differs.
int32_t ZVIVS_IDS_Result_PackupMOVResult(zvivs_ids_obj_t* obj, const zvivs_od_mov_result_t* m,
                                         zvivs_vds_result_t* res) {
    return packDetections(obj, reinterpret_cast<const uint8_t*>(m->objs),
                          m->obj_nr < 0 ? 0 : (m->obj_nr > 100 ? 100 : m->obj_nr),
                          sizeof(zvivs_od_obj_t), false, res);
}

int32_t ZVIVS_IDS_Result_PackupOdCnnResult(zvivs_ids_obj_t* obj, const zvivs_od_result_t* d,
                                           zvivs_vds_result_t* res) {
    return packDetections(obj, reinterpret_cast<const uint8_t*>(d->objs),
                          d->obj_nr < 0 ? 0 : (d->obj_nr > 100 ? 100 : d->obj_nr),
                          sizeof(zvivs_od_obj_t), true, res);
}

int32_t ZVIVS_IDS_Result_PackupODResult(zvivs_ids_obj_t* obj, const uint8_t* d,
                                        zvivs_vds_result_t* res) {
    int32_t cnt;
    memcpy(&cnt, d + 840, 4);
    return packDetections(obj, d + 848, cnt < 0 ? 0 : (cnt > 100 ? 100 : cnt), 112, false, res);
}

int32_t packSceneOd(zvivs_ids_obj_t* obj, const zvivs_od_mov_result_t* mov,
                    zvivs_vds_result_t* res) {
    zvivs_ids_scene_block_t* sb = obj->rq.scene;
    if (!res->scene_info_ptr || !sb || !sb->scene_od.que) return 0;
    void* e = nullptr;
    int32_t st = ZVIVS_IDS_PoolTake(sb->scene_od.que, &e, "output od queue is empty");
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get output od queue failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* entry = static_cast<zvivs_scene_od_t*>(e);
    zvivs_pub_obj_info_t* objs = entry->objs;
    memset(entry, 0, sizeof(*entry));
    entry->objs = objs;
    entry->byte_size = 128;
    entry->type = ZVIVS_SCENE_ENTRY_OD;
    int32_t n = mov->obj_nr < 0 ? 0 : mov->obj_nr;
    for (int32_t i = 0;
         i < n && i < ZVIVS_OD_RESULT_OBJ_MAX && (uint32_t)entry->obj_nr < objCap(obj); ++i) {
        const zvivs_od_obj_t& d = mov->objs[i];
        zvivs_pub_obj_info_t& o = objs[entry->obj_nr++];
        memset(&o, 0, sizeof(o));
        o.byte_size = sizeof(o);
        o.id = d.id;
        memcpy(o.rect, d.rect, sizeof(o.rect));
        o.type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType((uint32_t)d.type);
        o.sub_type = d.sub_type;
        o.conf = confPercent(d.conf);
        if (obj->caps.support_rel_coordinate && res->image)
            ZVIVS_IDS_RectToPixel(o.rect, res->image->width, res->image->height, 1024, 1024);
    }
    zvivs_scene_info_t* si = res->scene_info_ptr;
    si->byte_size = 128;
    if (si->entry_nr < ZVIVS_SCENE_ENTRY_MAX)
        si->entries[si->entry_nr++] = entry;
    else
        ZVIVS_SDK_Osa_QuePut(sb->scene_od.que, entry, 0);
    ZVIVS_IDS_INFO("Packup od_mov result: %d objs of CID %d FID:%d \n", entry->obj_nr,
                   (int)res->camera_id, (int)res->frame_id);
    return 0;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_Result_ConvertTrackState(int32_t state) {
    switch (state) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            return 0;
    }
}

int32_t ZVIVS_IDS_Result_GetMotionState(const zvivs_ot_result_t* t) {
    if (!t->obj_motion_status || t->traj_len < 1) return 0;
    int32_t last = t->obj_motion_status[t->traj_len - 1];
    return last == 0 ? 1 : last == 1 ? 2 : 0;
}

int32_t ZVIVS_IDS_Result_AttachAttr(zvivs_pub_obj_info_t* o, void* attr,
                                    ZVIVS_SDK_Osa_QueHndl que) {
    if (o->attr_num >= ZVIVS_OBJ_ATTR_MAX) {
        ZVIVS_SDK_Osa_QuePut(que, attr, 0);
        return ZVIVS_VDS_EFAIL;
    }
    o->attr_data[o->attr_num++] = static_cast<zvivs_obj_attr_t*>(attr);
    return 0;
}

int32_t ZVIVS_IDS_PoolTake(ZVIVS_SDK_Osa_QueHndl que, void** elem, const char* emptyLine) {
    if (ZVIVS_SDK_Osa_QueIsEmpty(que)) ZVIVS_IDS_WARN("%s\n", emptyLine);
    *elem = nullptr;
    return ZVIVS_SDK_Osa_QueGet(que, elem, ZVIVS_SDK_WAIT_FOREVER);
}

int32_t ZVIVS_IDS_Result_PackupDetectResult(zvivs_ids_obj_t* obj, zvivs_sdk_metabuf_t* buf,
                                            zvivs_vds_result_t* res) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    bool mov = c.od_cnn_mov.is_output == 1, cnn = c.od_ivs_cnn.is_output == 1;
    bool tbaOn = c.tba.output_obj_from_tba == 1, odOn = c.od.is_output == 1;
    void* seen[256] = {nullptr};
    uint32_t n =
        buf->elemCount < ZVIVS_SDK_METABUF_MAX_ELEMS ? buf->elemCount : ZVIVS_SDK_METABUF_MAX_ELEMS;
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_sdk_metabuf_elem_t& e = buf->elems[i];
        uint32_t t = e.algType;
        if (!e.data ||
            (t != ZVIVS_META_OD && t != ZVIVS_META_OT && t != ZVIVS_META_TBA &&
             t != ZVIVS_META_OD_IVS_CNN && t != ZVIVS_META_OT_IVS_CNN && t != ZVIVS_META_OD_MOV))
            continue;
        seen[t] = e.data;
        bool tracker = seen[ZVIVS_META_OT_IVS_CNN] || seen[ZVIVS_META_OT];
        const auto* tba = static_cast<const zvivs_tba_frame_result_t*>(seen[ZVIVS_META_TBA]);
        if ((!mov && !cnn && !tbaOn && tracker) || (mov && seen[ZVIVS_META_OD_MOV]) ||
            (cnn && seen[ZVIVS_META_OD_IVS_CNN]) || (tbaOn && tba && (tba->obj_info || tracker)))
            break;
    }
    int32_t st = 0;
    bool tracker = seen[ZVIVS_META_OT_IVS_CNN] || seen[ZVIVS_META_OT];
    if (!tracker) {
        if (!mov && !cnn && !odOn) {
            ZVIVS_IDS_WARN("No track result\n");
            return 0;
        }
        if (mov && seen[ZVIVS_META_OD_MOV]) {
            const auto* m = static_cast<const zvivs_od_mov_result_t*>(seen[ZVIVS_META_OD_MOV]);
            st = ZVIVS_IDS_Result_PackupMOVResult(obj, m, res);
            if (st != 0) ZVIVS_IDS_ERR("Pack up od mov result failed, status:%d\n", st);
        } else if (cnn && seen[ZVIVS_META_OD_IVS_CNN]) {
            const auto* d = static_cast<const zvivs_od_result_t*>(seen[ZVIVS_META_OD_IVS_CNN]);
            st = ZVIVS_IDS_Result_PackupOdCnnResult(obj, d, res);
            if (st != 0) ZVIVS_IDS_ERR("Pack up od ivs cnn result failed, status:%d\n", st);
        } else if (odOn && seen[ZVIVS_META_OD]) {
            st = ZVIVS_IDS_Result_PackupODResult(
                obj, static_cast<const uint8_t*>(seen[ZVIVS_META_OD]), res);
            if (st != 0) ZVIVS_IDS_ERR("Pack up od result failed, status:%d\n", st);
        }
        return st;
    }
    const auto* tba = static_cast<const zvivs_tba_frame_result_t*>(seen[ZVIVS_META_TBA]);
    if (tbaOn && tba && tba->obj_info) {
        st = ZVIVS_IDS_Result_PackupTrackResultFromTBA(obj, tba, res);
        if (st != 0) {
            ZVIVS_IDS_ERR("Pack up track result from tba failed, status:%d\n", st);
            return st;
        }
    } else {
        zvivs_ot_results_t rebuilt;
        const zvivs_ot_results_t* tr =
            static_cast<const zvivs_ot_results_t*>(seen[ZVIVS_META_OT_IVS_CNN]);
        if (!tr) {
            // The older tracker output: two words, then the object pointers in place.
            const uint8_t* old = static_cast<const uint8_t*>(seen[ZVIVS_META_OT]);
            memcpy(&rebuilt, old, 8);
            rebuilt.objs = reinterpret_cast<zvivs_ot_result_t**>(const_cast<uint8_t*>(old + 8));
            tr = &rebuilt;
        }
        st = ZVIVS_IDS_Result_PackupTrackResult(obj, tr, res);
        if (st != 0) {
            ZVIVS_IDS_ERR("Pack up track result failed, status:%d\n", st);
            return st;
        }
    }
    if (c.od_cnn_mov.is_output_with_ot != 0 && seen[ZVIVS_META_OD_MOV]) {
        st = packSceneOd(obj, static_cast<const zvivs_od_mov_result_t*>(seen[ZVIVS_META_OD_MOV]),
                         res);
        if (st != 0) return st;
    }
    ZVIVS_IDS_INFO("Packup %d objs of CID %d FID:%d \n", res->obj_nr, (int)res->camera_id,
                   (int)res->frame_id);
    return 0;
}

int32_t ZVIVS_IDS_PackUpResult(void* chnHandle, zvivs_sdk_metabuf_t* buf) {
    if (!chnHandle || !buf) {
        ZVIVS_IDS_ERR("hndl(%p) or metabuf(%p) is NULL!\n", chnHandle, (void*)buf);
        return ZVIVS_VDS_EPARAM;
    }
    auto* chn = static_cast<zvivs_ids_channel_t*>(chnHandle);
    zvivs_ids_obj_t* obj = chn->obj;
    ZVIVS_IDS_ASSERT(obj != nullptr);
    Meta m;
    collect(buf, &m);
    auto* msg = static_cast<zvivs_ids_pic_msg_t*>(m.frame);
    if (!msg) {
        ZVIVS_IDS_ERR("No image v1 result in metabuf list!\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (ZVIVS_SDK_Osa_QueIsEmpty(obj->rq.idle)) ZVIVS_IDS_WARN("there is no idle queue\n");
    void* e = nullptr;
    int32_t st = ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get result from idle queue failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* elem = static_cast<zvivs_ids_result_elem_t*>(e);
    zvivs_vds_result_t* res = &elem->result;
    zvivs_pub_obj_info_t* objs = res->obj_ptr;
    zvivs_alert_info_t* alerts = res->alert_info_ptr;
    zvivs_scene_info_t* scene = res->scene_info_ptr;
    memset(res, 0, sizeof(*res));
    // Its objects are cleared where the last packing wrote them: the head, the attribute count
    // and the attributes it attached. Packing never writes the bytes between (they are zero
    // since the pool made them), so the lines of an object's unused attribute slots stay alone.
    for (uint32_t k = 0; k < elem->objs_used; ++k) {
        zvivs_pub_obj_info_t& o = objs[k];
        const int32_t attrs =
            o.attr_num < 0 || o.attr_num > ZVIVS_OBJ_ATTR_MAX ? ZVIVS_OBJ_ATTR_MAX : o.attr_num;
        memset(&o, 0, offsetof(zvivs_pub_obj_info_t, reserved0));
        o.attr_num = 0;
        o.reserved1 = 0;
        memset(o.attr_data, 0, sizeof(o.attr_data[0]) * (size_t)attrs);
    }
    res->obj_ptr = objs;
    res->alert_info_ptr = alerts;
    res->scene_info_ptr = scene;
    res->byte_size = sizeof(*res);
    if (scene) scene->entry_nr = 0;
    res->image = &msg->v2;
    res->word72 = 0;
    res->camera_id = msg->v2.camera_id;
    res->frame_id = msg->v2.index;
    res->timestamp_low = msg->v2.timestamp_low;
    res->timestamp_hight = msg->v2.timestamp_hight;
    if (!chn->destroying) {
        if ((st = ZVIVS_IDS_Result_PackupDetectResult(obj, buf, res)) != 0)
            ZVIVS_IDS_ERR("Packup detect result failed, status:%d\n", st);
        if ((st = ZVIVS_IDS_Result_PackupAlertResult(obj, buf, res)) != 0)
            ZVIVS_IDS_ERR("Packup alert result failed, status:%d\n", st);
        void* attrData[8] = {m.data[ZVIVS_META_FRAME_V2],  m.data[ZVIVS_META_VPA],
                             m.data[ZVIVS_META_RV_FUSION], m.data[ZVIVS_META_TEXT],
                             m.data[ZVIVS_META_TEXT_VOTE], m.data[ZVIVS_META_MEASURE],
                             m.data[ZVIVS_META_CBIR],      m.data[ZVIVS_META_CBIR_HN]};
        if ((st = ZVIVS_IDS_Result_PackupObjAttrResult(obj, buf, res, attrData)) != 0)
            ZVIVS_IDS_ERR("Packup obj attr result failed, status:%d\n", st);
        if (obj->debug_on == 1) {
            ZVIVS_IDS_Debug_PrintResult(obj, res);
            ZVIVS_IDS_Debug_StatisticFrames(obj, res->camera_id, res->frame_id, 32);
        }
    }
    const uint32_t cap = objCap(obj);
    elem->objs_used = (uint32_t)res->obj_nr < cap ? (uint32_t)res->obj_nr + 1 : cap;
    st = putWait(obj->rq.using_, res, "put packed result into using queue failed");
    int32_t st2 = giveBackFrameRecords(obj, buf);
    if (st2 != 0) st = st2;
    zvivs_process_done_fn done = reinterpret_cast<zvivs_process_done_fn>(obj->cb_done.fn);
    if (done && obj->caps.schedule_mode == ZVIVS_SCHEDULE_ASYNC) done(obj->cb_done.user);
    if (obj->caps.schedule_mode == ZVIVS_SCHEDULE_SYNC) ZVIVS_SDK_Osa_SemPost(obj->sem);
    return st;
}

}  // extern "C"
