// The handle's pools: everything frames, results and alerts need is made once, at set-up, as
// fixed-size elements in bounded queues; the frame and result roads only take and give back.
#include <cstdio>
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

constexpr int32_t kHeatMapW = 352;
constexpr int32_t kHeatMapH = 288;
// Allocation in regionBuffers and clearing in ZVIVS_IDS_ResetRegionFilter both use this size, so a
// reset wipes exactly one allocated list.
constexpr size_t kListBytes = sizeof(zvivs_ids_area_list_t);

// A zero size gives nullptr without calling the allocator. Callers that test only the pointer
// therefore treat an empty request as a failed one; poolCreate checks its count first to let an
// empty pool through.
void* memCalloc(zvivs_ids_obj_t* obj, size_t size) {
    return size ? ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, size) : nullptr;
}

// Accepts null, which lets teardown run over half-filled elements and over buffers that were not
// allocated for this configuration.
void memFree(zvivs_ids_obj_t* obj, void* p) {
    if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, p);
}

// On failure the handle is set to null, so queDelete later skips it. The name is cut to fit
// attr.name rather than overrunning it.
int32_t queCreate(ZVIVS_SDK_Osa_QueHndl* que, const char* name, uint32_t depth) {
    ZVIVS_SDK_Osa_QueAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.capacity = depth;
    snprintf(attr.name, sizeof(attr.name), "%s", name);
    attr.debug = 1;
    int32_t st = ZVIVS_SDK_Osa_QueCreate(que, &attr);
    if (st != 0) {
        ZVIVS_IDS_ERR("create queue %s failed, status:%d\n", name, st);
        *que = nullptr;
    }
    return st;
}

// Clears the handle after deleting it, so a second call on the same queue does nothing.
void queDelete(ZVIVS_SDK_Osa_QueHndl* que) {
    if (*que) ZVIVS_SDK_Osa_QueDelete(*que);
    *que = nullptr;
}

// A pool of count elements of size bytes, every element queued.
int32_t poolCreate(zvivs_ids_obj_t* obj, zvivs_ids_pool_t* pool, const char* name, uint32_t count,
                   uint32_t size) {
    // A pool of zero elements still gets a queue of depth 1, so its handle is valid and simply has
    // nothing to hand out.
    int32_t st = queCreate(&pool->que, name, count ? count : 1);
    if (st != 0) return st;
    // The cast makes the multiplication 64-bit on 64-bit targets, so count times size is not cut
    // to 32 bits.
    pool->elems = static_cast<uint8_t*>(memCalloc(obj, (size_t)count * size));
    // Nothing is undone on this path: the queue stays in the pool for the caller's teardown.
    // Within ZVIVS_IDS_CreateResultQues that is ZVIVS_IDS_DestroyResultQues.
    if (count && !pool->elems) {
        ZVIVS_IDS_ERR("malloc for %s failed, mem size:%lu\n", name, (unsigned long)count * size);
        return ZVIVS_VDS_EFAIL;
    }
    // Count and element size are recorded before the puts. If a put fails, teardown can still walk
    // all the elements through elemAt.
    pool->count = count;
    pool->elem_size = size;
    for (uint32_t i = 0; i < count; ++i) {
        st = ZVIVS_SDK_Osa_QuePut(pool->que, pool->elems + (size_t)i * size, 0);
        if (st != 0) {
            ZVIVS_IDS_ERR("put %s element failed, status:%d\n", name, st);
            return st;
        }
    }
    return 0;
}

// Frees the flat element block, not buffers that elements point to. Those must be released first,
// because the memset clears the count and base address needed to reach them. The cleared pool can
// be destroyed again harmlessly.
void poolDestroy(zvivs_ids_obj_t* obj, zvivs_ids_pool_t* pool) {
    queDelete(&pool->que);
    memFree(obj, pool->elems);
    memset(pool, 0, sizeof(*pool));
}

// No bounds check: i must be below the pool's count. The stride is the elem_size stored by
// poolCreate, so element 3 of a 128-byte pool starts at byte 384.
uint8_t* elemAt(const zvivs_ids_pool_t& p, uint32_t i) {
    return p.elems + (size_t)i * p.elem_size;
}

bool has(const uint64_t mask[4], uint32_t id) {
    return !ZVIVS_IDS_MaskHas(mask, id);
}

// Number of result elements for the whole handle. Without a pipe depth it is (channels + 16) *
// factor, so 4 channels and factor 2 give 40. With one it is channels * (depth + extension), so 4
// channels, depth 3 and extension 2 give 20. A factor of zero or less counts as 1, but the
// configuration itself is left unchanged.
uint32_t resultCount(zvivs_ids_obj_t* obj) {
    if (obj->pipe_depth < 1) {
        int32_t factor = obj->cfg.queue_len_factor;
        if (factor <= 0) {
            ZVIVS_IDS_WARN("vds_factor(%d) <=0!!!, use default value:1\n", factor);
            factor = 1;
        }
        return (uint32_t)((obj->caps.max_channel_nr + 16) * factor);
    }
    return (uint32_t)(obj->caps.max_channel_nr * (obj->pipe_depth + obj->cfg.extend_queue_len));
}

// Number of frame elements. With a pipe depth it equals resultCount; without one it is 16 per
// channel, so 4 channels give 64, and queue_len_factor plays no part.
uint32_t frameCount(const zvivs_ids_obj_t* obj) {
    if (obj->pipe_depth < 1) return (uint32_t)(obj->caps.max_channel_nr * 16);
    return (uint32_t)(obj->caps.max_channel_nr * (obj->pipe_depth + obj->cfg.extend_queue_len));
}

// Objects reserved per result, with 100 as the fallback when no positive limit is configured.
// Allocation and indexing both go through this value, so max_out_obj_num must not change between
// the set-up steps.
uint32_t objCap(const zvivs_ids_obj_t* obj) {
    return obj->max_out_obj_num > 0 ? (uint32_t)obj->max_out_obj_num : 100u;
}

// Builds the result elements that the alert and scene steps later attach to, so it has to run
// before them. Objects live in one block of n * o entries, and each result gets a fixed slice of
// it.
int32_t ZVIVS_IDS_CreateDetectResultQues(zvivs_ids_obj_t* obj) {
    zvivs_ids_result_ques_t& q = obj->rq;
    uint32_t n = obj->result_nr, o = objCap(obj);
    q.result_ptrs = static_cast<zvivs_vds_result_t**>(memCalloc(obj, sizeof(void*) * n));
    if (!q.result_ptrs) {
        ZVIVS_IDS_ERR("malloc for detect result failed, mem size:%lu\n",
                      (unsigned long)(sizeof(void*) * n));
        return ZVIVS_VDS_EFAIL;
    }
    // Both queues are n deep, so either can hold every element at once. All elements start in the
    // idle queue and the using queue starts empty.
    int32_t st = queCreate(&q.idle, "resultIdleQue", n);
    if (st == 0) st = queCreate(&q.using_, "resultUsingQue", n);
    if (st != 0) return st;
    q.elems =
        static_cast<zvivs_ids_result_elem_t*>(memCalloc(obj, sizeof(zvivs_ids_result_elem_t) * n));
    q.objs =
        static_cast<zvivs_pub_obj_info_t*>(memCalloc(obj, sizeof(zvivs_pub_obj_info_t) * n * o));
    if (!q.elems || !q.objs) {
        ZVIVS_IDS_ERR(
            "malloc for detect result failed, mem size:%lu\n",
            (unsigned long)((sizeof(zvivs_ids_result_elem_t) + sizeof(zvivs_pub_obj_info_t) * o) *
                            n));
        return ZVIVS_VDS_EFAIL;
    }
    // Set before the puts and reused as the result count by the alert and scene steps.
    q.elem_nr = n;
    for (uint32_t i = 0; i < n; ++i) {
        // Slices do not overlap: with room for 100 objects per result, element 2 owns objs[200] to
        // objs[299]. The pointer is a view into the block and must not be freed on its own.
        q.elems[i].result.obj_ptr = q.objs + (size_t)i * o;
        if ((st = ZVIVS_SDK_Osa_QuePut(q.idle, &q.elems[i], 0)) != 0) return st;
    }
    return 0;
}

// One element per object slot of each result, so 40 results of 100 objects give 4000. The element
// size is asked for at run time rather than taken from a type.
int32_t ZVIVS_IDS_CreateObjBaseAttrResultQues(zvivs_ids_obj_t* obj) {
    return poolCreate(obj, &obj->rq.base_attr, "objBaseAttrQue", obj->result_nr * objCap(obj),
                      (uint32_t)ZVIVS_IDS_GetMaxObjBaseAttrSize());
}

// Allocates alerts as flat arrays, then wires them into the results. It needs q.elem_nr and
// q.elems from ZVIVS_IDS_CreateDetectResultQues. A zero alert count, object capacity or record
// size makes memCalloc return null, and the step then fails.
int32_t allocAlertInfo(zvivs_ids_obj_t* obj) {
    zvivs_ids_result_ques_t& q = obj->rq;
    size_t n = q.elem_nr, a = (size_t)obj->caps.max_alert_nr, e = (size_t)obj->alert_obj_cap;
    // Function records per alert are kept between 1 and ZVIVS_RULE_FUNC_MAX. The lower bound
    // avoids an empty allocation that would look like a failure; the upper one keeps j inside
    // function_info_ptr below.
    size_t f = obj->caps.caps_valid > 0 ? (size_t)obj->caps.caps_valid : 1;
    if (f > ZVIVS_RULE_FUNC_MAX) f = ZVIVS_RULE_FUNC_MAX;
    q.alerts = static_cast<zvivs_alert_info_t*>(memCalloc(obj, sizeof(zvivs_alert_info_t) * n * a));
    q.alert_rules =
        static_cast<zvivs_rule_cfg_t*>(memCalloc(obj, sizeof(zvivs_rule_cfg_t) * n * a));
    q.alert_bases = static_cast<uint8_t*>(memCalloc(obj, (size_t)obj->rule_base_size * n * a));
    q.alert_funcs = static_cast<uint8_t*>(memCalloc(obj, (size_t)obj->func_info_size * n * a * f));
    if (!q.alerts || !q.alert_rules || !q.alert_bases || !q.alert_funcs) {
        ZVIVS_IDS_ERR("malloc for alert info failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    q.alert_ext_ptrs =
        static_cast<zvivs_pub_obj_info_t**>(memCalloc(obj, sizeof(void*) * n * a * e));
    if (!q.alert_ext_ptrs) {
        ZVIVS_IDS_ERR("malloc for alert ext obj array failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    q.alert_ext_cap = (int32_t)e;
    for (size_t i = 0; i < n; ++i) {
        q.elems[i].result.alert_info_ptr = q.alerts + i * a;
        for (size_t k = 0; k < a; ++k) {
            // Flat alert number across all results. With 8 alerts per result, alert 3 of result 2
            // is 2 * 8 + 3 = 19; with 4 extension slots each, its pointers start at slot 76.
            size_t idx = i * a + k;
            zvivs_alert_info_t& al = q.alerts[idx];
            al.obj_info_ext = q.alert_ext_ptrs + idx * e;
            al.rule = &q.alert_rules[idx];
            al.rule->base_info = q.alert_bases + idx * obj->rule_base_size;
            for (size_t j = 0; j < f; ++j) {
                // The alert and its rule point at the same function record, so a write through one
                // is seen through the other. Entries from f upwards are not set here.
                al.function_info_ptr[j] = q.alert_funcs + (idx * f + j) * obj->func_info_size;
                al.rule->function_info_ptr[j] = al.function_info_ptr[j];
            }
        }
    }
    return 0;
}

// The pointer tables come first because allocAlertInfo sets alert_ext_cap, which sizes this pool.
// The pool holds elem_nr * alert_ext_cap objects, whereas the tables have max_alert_nr times as
// many slots, so alerts of one result share the objects rather than each owning a full set.
int32_t ZVIVS_IDS_CreateResultAlertInfoQue(zvivs_ids_obj_t* obj, const uint64_t mask[4]) {
    if (!has(mask, ZVIVS_VDS_ALGID_TBA) && !has(mask, ZVIVS_VDS_ALGID_FAOA)) return 0;
    int32_t st = allocAlertInfo(obj);
    if (st != 0) return st;
    return poolCreate(obj, &obj->rq.alert_ext_obj, "AlertExtObjQue",
                      obj->rq.elem_nr * (uint32_t)obj->rq.alert_ext_cap,
                      sizeof(zvivs_pub_obj_info_t));
}

// Heat map and scene detection are independent, but either one brings in the scene block and a
// scene_info record for each result. When neither is wanted, scene_info_ptr is left alone and
// q.scene stays null, which teardown checks.
int32_t ZVIVS_IDS_CreateGlobalSceneInfoQue(zvivs_ids_obj_t* obj, const uint64_t mask[4]) {
    bool heat = has(mask, ZVIVS_VDS_ALGID_TBA) && obj->cfg.tba.use_heatmap == 1;
    bool od = has(mask, ZVIVS_VDS_ALGID_OD_CNN_MOV) && obj->cfg.od_cnn_mov.is_output_with_ot == 1;
    if (!heat && !od) return 0;
    zvivs_ids_result_ques_t& q = obj->rq;
    uint32_t n = q.elem_nr;
    q.scene_infos =
        static_cast<zvivs_scene_info_t*>(memCalloc(obj, sizeof(zvivs_scene_info_t) * n));
    q.scene =
        static_cast<zvivs_ids_scene_block_t*>(memCalloc(obj, sizeof(zvivs_ids_scene_block_t)));
    if (!q.scene_infos || !q.scene) {
        ZVIVS_IDS_ERR("malloc for scene info failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Each result keeps its own scene record for good. The heat map and detection elements, by
    // contrast, are queued separately and are not attached here.
    for (uint32_t i = 0; i < n; ++i) q.elems[i].result.scene_info_ptr = &q.scene_infos[i];
    int32_t st;
    if (heat) {
        if ((st = poolCreate(obj, &q.scene->heatmap, "HeatMapInfoQue", n,
                             sizeof(zvivs_scene_heatmap_t))) != 0)
            return st;
        for (uint32_t i = 0; i < n; ++i) {
            auto* e = reinterpret_cast<zvivs_scene_heatmap_t*>(elemAt(q.scene->heatmap, i));
            // Each image takes 352 * 288 = 101376 bytes and belongs to its pool element. If one
            // allocation fails, teardown still visits all n elements and memFree skips those
            // without an image.
            e->image_ptr = static_cast<uint8_t*>(memCalloc(obj, (size_t)kHeatMapW * kHeatMapH));
            if (!e->image_ptr) {
                ZVIVS_IDS_ERR("malloc heatmap failed, size:(%d,%d)\n", kHeatMapW, kHeatMapH);
                return ZVIVS_VDS_EFAIL;
            }
        }
    }
    if (od) {
        if ((st = poolCreate(obj, &q.scene->scene_od, "SceneODResultQue", n,
                             sizeof(zvivs_scene_od_t))) != 0)
            return st;
        // Every scene element gets its own object array, as large as a result's slice. Teardown
        // frees these arrays before the pool that points to them.
        for (uint32_t i = 0; i < n; ++i) {
            auto* e = reinterpret_cast<zvivs_scene_od_t*>(elemAt(q.scene->scene_od, i));
            e->objs = static_cast<zvivs_pub_obj_info_t*>(
                memCalloc(obj, sizeof(zvivs_pub_obj_info_t) * objCap(obj)));
            if (!e->objs) {
                ZVIVS_IDS_ERR("malloc for scene od objects failed\n");
                return ZVIVS_VDS_EFAIL;
            }
        }
    }
    return 0;
}

// Creates the shared attribute block on first use and returns the same one afterwards, so the
// fixed attribute pools and the TBA slots live together whichever is created first. Returns null
// if the allocation fails.
zvivs_ids_obj_attr_t* attrBlock(zvivs_ids_obj_t* obj) {
    if (!obj->rq.attr) {
        obj->rq.attr =
            static_cast<zvivs_ids_obj_attr_t*>(memCalloc(obj, sizeof(zvivs_ids_obj_attr_t)));
        if (!obj->rq.attr) ZVIVS_IDS_ERR("malloc for objAttrInfo failed\n");
    }
    return obj->rq.attr;
}

// Sized at one element per result, unlike most of the attribute pools here, which have one per
// object slot.
int32_t ZVIVS_IDS_CreatePlateAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->plate, "PlateAttrInfoQue", obj->result_nr, 192);
}

int32_t ZVIVS_IDS_CreateCustomAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->custom, "CustomAttrInfoQue", obj->result_nr * objCap(obj), 128);
}

// A type that fails is logged and does not stop the others.
void ZVIVS_IDS_CreateTBAAttrInfoQue(zvivs_ids_obj_t* obj) {
    // Scans the whole configured array rather than stopping at output_attr_type_num. Entries
    // outside 1 to 212 are skipped, and 0 in particular must not get through because it marks a
    // free slot in the TBA table.
    for (int32_t t : obj->cfg.tba.output_attr_type) {
        if (t < 1 || t > 212) continue;
        int32_t st = ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, t);
        if (st != 0)
            ZVIVS_IDS_ERR("create tba output attribute que (%d:%d) faild, iRet: %d\n", t, t, st);
    }
}

int32_t ZVIVS_IDS_CreateRVFusionAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->rvfusion, "RVFusionAttrInfoQue", obj->result_nr * objCap(obj), 256);
}

// Besides the pool, each 256-byte element gets its own 128-byte buffer, which stays with the
// element while it circulates.
int32_t ZVIVS_IDS_CreateTextAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    uint32_t n = obj->result_nr;
    int32_t st = poolCreate(obj, &a->text, "TextAttrInfoQue", n, 256);
    if (st != 0) return st;
    for (uint32_t i = 0; i < n; ++i) {
        void* buf = memCalloc(obj, 128);
        if (!buf) {
            ZVIVS_IDS_ERR("malloc for text attr buffer failed\n");
            return ZVIVS_VDS_EFAIL;
        }
        // The buffer's address is stored at byte 24 of the raw element.
        // ZVIVS_IDS_DestroyResultQues reads it back from the same offset, so the two must change
        // together. memcpy avoids treating the bytes as a typed pointer.
        memcpy(elemAt(a->text, i) + 24, &buf, sizeof(buf));
    }
    return 0;
}

int32_t ZVIVS_IDS_CreateMeasureAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->measure, "MeasureAttrInfoQue", obj->result_nr * objCap(obj), 128);
}

// Creates the elements without their inner buffers. Teardown frees the feature and version
// pointers of each element through obj->mem, so anything attached to them must come from that
// allocator.
int32_t ZVIVS_IDS_CreateCbirFeatureInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->cbir, "CbirFeatureAttrInfoQue", obj->result_nr * objCap(obj), 128);
}

// The polygon pointer is not filled here, yet teardown frees it through obj->mem. A polygon buffer
// attached later must therefore come from that allocator and belong to one element only.
int32_t ZVIVS_IDS_CreateInstanceSegInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_obj_attr_t* a) {
    return poolCreate(obj, &a->inst_seg, "InstanceSegAttrInfoQue", obj->result_nr * objCap(obj),
                      128);
}

int32_t ZVIVS_IDS_CreateObjAttrInfoQue(zvivs_ids_obj_t* obj, const uint64_t mask[4]) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    bool plate = has(mask, ZVIVS_VDS_ALGID_VPR);
    // This pool depends on the configured scene alone, function 8 with sub-function 16, and not on
    // the algorithm mask.
    bool custom = c.use_alg_scene != 0 && c.alg_scene_func == 8 && c.alg_scene_sub_func == 16;
    bool tba = has(mask, ZVIVS_VDS_ALGID_TBA) && c.tba.output_attr_type_num >= 1;
    bool rv = has(mask, ZVIVS_VDS_ALGID_RVFUSION);
    bool text = has(mask, ZVIVS_VDS_ALGID_TR_VDS);
    bool measure = has(mask, ZVIVS_VDS_ALGID_OBJECT_MEASURE);
    bool cbir = has(mask, ZVIVS_VDS_ALGID_CBIR_P);
    bool seg = has(mask, ZVIVS_VDS_ALGID_OD_IVS_CNN) && c.od_ivs_cnn.output_instanceSegInfo == 1;
    // Leaving before attrBlock keeps rq.attr null when no attribute is wanted, and
    // ZVIVS_IDS_GetValidAttrQueNum then returns ZVIVS_VDS_EPARAM.
    if (!plate && !custom && !tba && !rv && !text && !measure && !cbir && !seg) return 0;
    zvivs_ids_obj_attr_t* a = attrBlock(obj);
    if (!a) return ZVIVS_VDS_EFAIL;
    int32_t st;
    if (plate && (st = ZVIVS_IDS_CreatePlateAttrInfoQue(obj, a)) != 0) return st;
    if (custom && (st = ZVIVS_IDS_CreateCustomAttrInfoQue(obj, a)) != 0) return st;
    // The one step whose outcome is not checked: missing TBA attributes do not make set-up fail,
    // while an error in any other pool here does.
    if (tba) ZVIVS_IDS_CreateTBAAttrInfoQue(obj);
    if (rv && (st = ZVIVS_IDS_CreateRVFusionAttrInfoQue(obj, a)) != 0) return st;
    if (text && (st = ZVIVS_IDS_CreateTextAttrInfoQue(obj, a)) != 0) return st;
    if (measure && (st = ZVIVS_IDS_CreateMeasureAttrInfoQue(obj, a)) != 0) return st;
    if (cbir && (st = ZVIVS_IDS_CreateCbirFeatureInfoQue(obj, a)) != 0) return st;
    if (seg && (st = ZVIVS_IDS_CreateInstanceSegInfoQue(obj, a)) != 0) return st;
    return 0;
}

// A region-filter record's row buffers: detect and mask lists, the sub-record and its buffers.
int32_t regionBuffers(zvivs_ids_obj_t* obj, zvivs_ids_region_filter_t* r) {
    // Starts the record with camera -1 and no rows in use, although buffers for all rows are
    // allocated straight away. A failure part-way leaves the earlier rows in place for regionFree.
    r->camera_id = -1;
    r->row_nr = 0;
    for (zvivs_ids_region_row_t& row : r->rows) {
        row.detect = static_cast<zvivs_ids_area_list_t*>(memCalloc(obj, kListBytes));
        row.mask = static_cast<zvivs_ids_area_list_t*>(memCalloc(obj, kListBytes));
        // One 28-byte block laid out as two pointers in bytes 0 to 15, an 8-byte buffer at 16 and
        // a 4-byte buffer at 24.
        row.sub = static_cast<uint8_t*>(memCalloc(obj, 16 + 8 + 4));
        if (!row.detect || !row.mask || !row.sub) {
            ZVIVS_IDS_ERR("malloc for regionFilter detect failed, memSize:%lu\n",
                          (unsigned long)kListBytes);
            return ZVIVS_VDS_EFAIL;
        }
        uint8_t* b8 = row.sub + 16;
        uint8_t* b4 = row.sub + 24;
        // The first two pointers refer into the block itself, so it cannot be copied or moved
        // bytewise to another row without still pointing at the old one. Freeing row.sub releases
        // all of it.
        memcpy(row.sub, &b8, sizeof(b8));
        memcpy(row.sub + 8, &b4, sizeof(b4));
    }
    return 0;
}

// Releases what regionBuffers allocated and clears the pointers, so it can be repeated. list3 and
// list4 are not allocated there and are not freed here.
void regionFree(zvivs_ids_obj_t* obj, zvivs_ids_region_filter_t* r) {
    for (zvivs_ids_region_row_t& row : r->rows) {
        memFree(obj, row.detect);
        memFree(obj, row.mask);
        memFree(obj, row.sub);
        row.detect = row.mask = nullptr;
        row.sub = nullptr;
    }
}

// An existing pool is kept and reported as success, so a repeated call neither replaces the handle
// nor resizes it. The pool has one arena per frame element, so frame_nr must be set first.
int32_t ZVIVS_IDS_CreateArenaPoolHandle(zvivs_ids_obj_t* obj) {
    if (obj->arena_pool) {
        ZVIVS_IDS_WARN("pObj:%p arena pool handle has been created!\n", (void*)obj);
        return 0;
    }
    ZVIVS_SDK_Utils_ArenaPoolPrm prm;
    memset(&prm, 0, sizeof(prm));
    snprintf(prm.name, sizeof(prm.name), "IDS_ArenaPool_%p", (void*)obj);
    prm.count = (int32_t)obj->frame_nr;
    prm.initSize = 64;
    int32_t st = ZVIVS_SDK_Utils_ArenaPool_Create(&obj->arena_pool, &prm);
    if (st != 0) {
        ZVIVS_IDS_ERR("Create arena pool:%s failed, status: %d\n", prm.name, st);
        obj->arena_pool = nullptr;
        return st;
    }
    ZVIVS_IDS_WARN("Create arena pool:%s success, \n", prm.name);
    return 0;
}

// Leaves a null handle on failure; teardown tests for that before locking or deleting.
int32_t mutexCreate(ZVIVS_SDK_Osa_MutexHndl* m, const char* name) {
    ZVIVS_SDK_Osa_MutexAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", name);
    attr.debug = 1;
    int32_t st = ZVIVS_SDK_Osa_MutexCreate(m, &attr);
    if (st != 0) *m = nullptr;
    return st;
}

// The frame tree passes ZVIVS_IDS_CompareFrameKey as cmp, while the channel-info tree passes null.
// As with mutexCreate, the handle is null after a failure.
int32_t treeCreate(ZVIVS_SDK_Utils_RbTreeHndl* t, const char* name,
                   ZVIVS_SDK_Utils_RbTreeCompare cmp) {
    ZVIVS_SDK_Utils_RbTreePrm prm;
    memset(&prm, 0, sizeof(prm));
    prm.flag = 1;
    snprintf(prm.name, sizeof(prm.name), "%s", name);
    prm.compare = cmp;
    int32_t st = ZVIVS_SDK_Utils_RbTreeCreate(t, &prm);
    if (st != 0) *t = nullptr;
    return st;
}

// Gives every frame element max_alert_nr rules, each with its own buffers cut from one block. The
// elements hold only views, so teardown frees rule_rules and rule_bufs once rather than walking
// the rules.
int32_t createRuleCfgQue(zvivs_ids_obj_t* obj) {
    zvivs_ids_frame_ques_t& f = obj->fq;
    uint32_t m = obj->frame_nr, a = (uint32_t)obj->caps.max_alert_nr;
    // Each rule's slice is a base record followed by eight function records. With sizes 64 and 32
    // that is 64 + 8 * 32 = 320 bytes, and function 2 starts at byte 128 of the slice.
    size_t perRule = obj->rule_base_size + 8 * (size_t)obj->func_info_size;
    int32_t st = poolCreate(obj, &f.rule_cfg, "RuleInfoQue", m, sizeof(zvivs_ids_rule_frame_t));
    if (st != 0) return st;
    f.rule_rules = static_cast<zvivs_rule_cfg_t*>(memCalloc(obj, sizeof(zvivs_rule_cfg_t) * m * a));
    f.rule_bufs = static_cast<uint8_t*>(memCalloc(obj, perRule * m * a));
    if (!f.rule_rules || !f.rule_bufs) {
        ZVIVS_IDS_ERR("malloc for rule cfg failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    for (uint32_t i = 0; i < m; ++i) {
        auto* rc = reinterpret_cast<zvivs_ids_rule_frame_t*>(elemAt(f.rule_cfg, i));
        rc->byte_size = sizeof(zvivs_ids_rule_frame_t);
        rc->rules = f.rule_rules + (size_t)i * a;
        for (uint32_t k = 0; k < a; ++k) {
            // Slices are numbered across frames: with 4 rules per frame, rule 2 of frame 1 is
            // slice 6, which at 320 bytes starts at byte 1920.
            uint8_t* b = f.rule_bufs + ((size_t)i * a + k) * perRule;
            rc->rules[k].base_info = b;
            for (int j = 0; j < 8; ++j)
                rc->rules[k].function_info_ptr[j] =
                    b + obj->rule_base_size + (size_t)j * obj->func_info_size;
        }
    }
    return 0;
}

// The results of earlier algorithms that the caller hands in with each frame.
int32_t ZVIVS_IDS_CreateInAlgResultQue(zvivs_ids_obj_t* obj, uint32_t m) {
    zvivs_ids_frame_ques_t& f = obj->fq;
    const zvivs_ids_cfg_t& c = obj->cfg;
    int32_t st;
    f.in_block = 1;
    // Bits 0x10 and 0x20 of the mask are tested separately, so either input pool can exist without
    // the other.
    if ((c.perframe_result_alg_mask & 0x10) &&
        (st = poolCreate(obj, &f.in_od, "IvsODResultQue", m, sizeof(zvivs_od_result_t))) != 0)
        return st;
    if (c.perframe_result_alg_mask & 0x20) {
        if ((st = poolCreate(obj, &f.in_ot, "IvsOTResultQue", m, sizeof(zvivs_ids_in_ot_t))) != 0)
            return st;
        // One pointer slot per possible object of each frame. A max_obj_num of zero gives no
        // slots, and memCalloc's null then fails the step.
        size_t slots = (size_t)m * (size_t)obj->max_obj_num;
        f.in_ot_ptrs = static_cast<zvivs_ot_result_t**>(memCalloc(obj, sizeof(void*) * slots));
        if (!f.in_ot_ptrs) {
            ZVIVS_IDS_ERR("malloc for input ot result failed\n");
            return ZVIVS_VDS_EFAIL;
        }
        // Each frame element gets its own window of the table: with max_obj_num 50, frame 3 starts
        // at slot 150. The tracking records themselves are not allocated here; teardown frees
        // whichever the slots then point to.
        for (uint32_t i = 0; i < m; ++i)
            reinterpret_cast<zvivs_ids_in_ot_t*>(elemAt(f.in_ot, i))->objs =
                reinterpret_cast<void**>(f.in_ot_ptrs + (size_t)i * obj->max_obj_num);
    }
    return 0;
}

// Builds the per-frame pools plus the structures that look frames and channels up. It returns at
// the first error without undoing anything, because ZVIVS_IDS_CreateResultQues tears down the
// whole handle.
int32_t ZVIVS_IDS_CreateFrameInfoQue(zvivs_ids_obj_t* obj, const uint64_t mask[4]) {
    zvivs_ids_frame_ques_t& f = obj->fq;
    uint32_t m = obj->frame_nr;
    const zvivs_ids_cfg_t& c = obj->cfg;
    int32_t st;
    if ((st = poolCreate(obj, &f.pic, "FrameInfoQue", m, sizeof(zvivs_ids_pic_msg_t))) != 0)
        return st;
    if ((st = poolCreate(obj, &f.region, "RegionFilterInfoQue", m,
                         sizeof(zvivs_ids_region_filter_t))) != 0)
        return st;
    for (uint32_t i = 0; i < m; ++i)
        if ((st = regionBuffers(
                 obj, reinterpret_cast<zvivs_ids_region_filter_t*>(elemAt(f.region, i)))) != 0)
            return st;
    // Alongside the per-frame records there is one filter record per channel. These are indexed
    // directly and not queued, and they own the same row buffers as the pooled ones.
    f.region_cache = static_cast<zvivs_ids_region_filter_t*>(
        memCalloc(obj, sizeof(zvivs_ids_region_filter_t) * (size_t)obj->caps.max_channel_nr));
    if (!f.region_cache) {
        ZVIVS_IDS_ERR("malloc for regionFilter cache failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    for (int32_t i = 0; i < obj->caps.max_channel_nr; ++i)
        if ((st = regionBuffers(obj, &f.region_cache[i])) != 0) return st;
    bool algComm = has(mask, ZVIVS_VDS_ALGID_RVFUSION) ||
                   (obj->caps.source_mode == 2 && has(mask, ZVIVS_VDS_ALGID_TBA)) ||
                   (c.alg_scene_func == 8 && c.alg_scene_sub_func == 20);
    if (algComm && (st = ZVIVS_IDS_CreateAlgCommonQue(obj)) != 0) return st;
    if (obj->caps.source_mode == 2 && has(mask, ZVIVS_VDS_ALGID_TBA) &&
        (st = createRuleCfgQue(obj)) != 0)
        return st;
    if (obj->caps.source_mode == 2 && has(mask, ZVIVS_VDS_ALGID_OD_IVS_CNN) &&
        (st = ZVIVS_IDS_CreateArenaPoolHandle(obj)) != 0) {
        ZVIVS_IDS_ERR("create arena pool handle failed, pObj:%p\n", (void*)obj);
        return st;
    }
    if ((st = treeCreate(&obj->frame_tree, "IDSRBTree", ZVIVS_IDS_CompareFrameKey)) != 0) return st;
    if ((st = mutexCreate(&obj->frame_tree_lock, "IDSRBTreeLock")) != 0) return st;
    // The node pool has as many elements as the frame pool, so the two can be taken in step.
    if ((st = poolCreate(obj, &f.rb_node, "RBTreeQue", m, sizeof(zvivs_ids_frame_node_t))) != 0)
        return st;
    if ((st = treeCreate(&obj->chinfo_tree, "IDSChInfoRBTree", nullptr)) != 0) return st;
    if ((st = mutexCreate(&obj->chinfo_lock, "IDSChInfoRBTreeLock")) != 0) return st;
    if (has(mask, ZVIVS_VDS_ALGID_RVFUSION) &&
        (st = poolCreate(obj, &f.radar, "RVDataQue", m, sizeof(zvivs_ids_radar_t))) != 0)
        return st;
    // A non-zero result mask is not enough: the caller's results get pools only when the scene
    // function is 8.
    if (c.perframe_result_alg_mask > 0 && c.alg_scene_func == 8 &&
        (st = ZVIVS_IDS_CreateInAlgResultQue(obj, m)) != 0)
        return st;
    return 0;
}

// Frees the buffers that elements own, finding them by type at fixed byte offsets. It must run
// while attr_type, count and elems are still set, before the element block goes.
void freeTbaAttrElems(zvivs_ids_obj_t* obj, zvivs_ids_tba_attr_que_t* slot) {
    // The slot does not store its element size, so this must match the sizes chosen in
    // ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType: 16 for QBIC and 128 for the other types.
    uint32_t size = slot->attr_type == ZVIVS_OBJ_ATTR_QBIC ? 16 : 128;
    for (uint32_t i = 0; i < slot->count; ++i) {
        uint8_t* e = slot->elems + (size_t)i * size;
        void* p[2] = {nullptr, nullptr};
        switch (slot->attr_type) {
            case ZVIVS_OBJ_ATTR_FEATURE:
                memcpy(&p[0], e + 16, 8);
                memcpy(&p[1], e + 32, 8);
                break;
            case ZVIVS_OBJ_ATTR_QBIC: {
                // QBIC is nested: byte 8 of the element points to a record, and byte 8 of that
                // record points to a further buffer. The inner pointer is read before anything is
                // freed, and p[0] is released before the record in p[1].
                uint8_t* rec = nullptr;
                memcpy(&rec, e + 8, 8);
                if (rec) memcpy(&p[0], rec + 8, 8);
                p[1] = rec;
                break;
            }
            case ZVIVS_OBJ_ATTR_TRAJECTORY:
                memcpy(&p[0], e + 8, 8);
                memcpy(&p[1], e + 16, 8);
                break;
            // These types own no separate buffers, so both pointers stay null and the frees below
            // do nothing.
            case ZVIVS_OBJ_ATTR_ALARM_FILTER:
            case ZVIVS_OBJ_ATTR_SHIP_CARGO:
            case ZVIVS_OBJ_ATTR_VEHICLE_CARGO:
                break;
            default:
                ZVIVS_IDS_WARN("attr type %d is unsupport\n", slot->attr_type);
                break;
        }
        memFree(obj, p[0]);
        memFree(obj, p[1]);
    }
}

}  // namespace

extern "C" {

// Orders frames by camera first and then by frame index, so camera 1 frame 9 comes before camera 2
// frame 0. The keys are addresses of nodes, which must stay valid during the comparison. Comparing
// instead of subtracting avoids overflow for distant values.
int32_t ZVIVS_IDS_CompareFrameKey(uintptr_t a, uintptr_t b) {
    const auto* x = reinterpret_cast<const zvivs_ids_frame_node_t*>(a);
    const auto* y = reinterpret_cast<const zvivs_ids_frame_node_t*>(b);
    if (x->camera_id != y->camera_id) return x->camera_id > y->camera_id ? 1 : -1;
    if (x->frame_index != y->frame_index) return x->frame_index > y->frame_index ? 1 : -1;
    return 0;
}

// Empties a record's rows for reuse without giving up their buffers. Each row's pointers are
// saved, the row is zeroed, and the pointers are put back. camera_id and row_nr are left as they
// were.
void ZVIVS_IDS_ResetRegionFilter(zvivs_ids_region_filter_t* r) {
    for (zvivs_ids_region_row_t& row : r->rows) {
        zvivs_ids_area_list_t* lists[4] = {row.detect, row.mask, row.list3, row.list4};
        for (zvivs_ids_area_list_t* l : lists)
            if (l) memset(l, 0, kListBytes);
        uint8_t* sub = row.sub;
        if (sub) {
            // Clears only bytes 16 to 27, the 8-byte and 4-byte buffers. Bytes 0 to 15 hold the
            // block's pointers to them, set once by regionBuffers, and zeroing those would cut the
            // buffers off.
            memset(sub + 16, 0, 12);
        }
        memset(&row, 0, sizeof(row));
        row.detect = lists[0];
        row.mask = lists[1];
        row.list3 = lists[2];
        row.list4 = lists[3];
        row.sub = sub;
    }
}

// Creates one attribute type's queue in a free TBA slot. A repeated request for a type that
// already has a queue succeeds without change. It can be called outside set-up, but result_nr must
// already be known, since a zero count gives an empty allocation and ZVIVS_VDS_EFAIL.
int32_t ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(zvivs_ids_obj_t* obj, int32_t attrType) {
    zvivs_ids_obj_attr_t* a = attrBlock(obj);
    if (!a) return ZVIVS_VDS_EFAIL;
    zvivs_ids_tba_attr_que_t* slot = nullptr;
    ZVIVS_IDS_GetTBAAttrInfoQue(obj, attrType, &slot);
    if (slot && slot->que) {
        ZVIVS_IDS_WARN("tba output attr que(%d) has been created.\n", attrType);
        return 0;
    }
    // Type 0 marks an unused slot, so this second lookup finds the first free one. A null slot
    // here means the table is full.
    ZVIVS_IDS_GetTBAAttrInfoQue(obj, 0, &slot);
    if (!slot) {
        ZVIVS_IDS_ERR("tba output attribute que have no idle node for type(%d)\n", attrType);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t size;
    // The type is checked before anything is created, so an unsupported one leaves the slot
    // untouched. The sizes must agree with freeTbaAttrElems.
    switch (attrType) {
        case ZVIVS_OBJ_ATTR_FEATURE:
        case ZVIVS_OBJ_ATTR_TRAJECTORY:
        case ZVIVS_OBJ_ATTR_ALARM_FILTER:
        case ZVIVS_OBJ_ATTR_SHIP_CARGO:
        case ZVIVS_OBJ_ATTR_VEHICLE_CARGO:
            size = 128;
            break;
        case ZVIVS_OBJ_ATTR_QBIC:
            size = 16;
            break;
        default:
            ZVIVS_IDS_ERR("tba output attribute type(%d:%d) is invalid\n", attrType, attrType);
            return ZVIVS_VDS_EPARAM;
    }
    char name[128];
    snprintf(name, sizeof(name), "%s_%d", "TBAAttrInfoQue", attrType);
    uint32_t count = obj->result_nr * objCap(obj);
    int32_t st = queCreate(&slot->que, name, count);
    if (st != 0) return st;
    slot->elems = static_cast<uint8_t*>(memCalloc(obj, (size_t)count * size));
    if (!slot->elems) {
        ZVIVS_IDS_ERR("malloc for tba output attr info failed\n");
        // Undone on the spot rather than left to teardown: attr_type is still 0 here, and
        // ZVIVS_IDS_FreeAllTBAAttrInfoQues skips such slots, so the queue would be lost.
        queDelete(&slot->que);
        return ZVIVS_VDS_EFAIL;
    }
    slot->count = count;
    for (uint32_t i = 0; i < count; ++i)
        ZVIVS_SDK_Osa_QuePut(slot->que, slot->elems + (size_t)i * size, 0);
    // Claims the slot only once queue and elements exist. Until then lookups still see it as free,
    // so a failed attempt does not use it up.
    slot->attr_type = attrType;
    ZVIVS_IDS_WARN("create tba output attr que(%d) sucessfully\n", attrType);
    return 0;
}

// Counts slots that have both a type from 1 to 212 and a live queue. Without an attribute block it
// returns ZVIVS_VDS_EPARAM and does not write the count, so callers must check the status.
int32_t ZVIVS_IDS_GetValidAttrQueNum(zvivs_ids_obj_t* obj, int32_t* count) {
    if (!obj || !obj->rq.attr || !count) {
        ZVIVS_IDS_INFO("no attribute block\n");
        return ZVIVS_VDS_EPARAM;
    }
    int32_t n = 0;
    for (const zvivs_ids_tba_attr_que_t& s : obj->rq.attr->tba)
        if (s.attr_type >= 1 && s.attr_type <= 212 && s.que) ++n;
    *count = n;
    return 0;
}

// Returns the first slot with this type; type 0 finds a free one. Not finding a match still
// returns 0, so callers have to test *slot, which is null in that case.
int32_t ZVIVS_IDS_GetTBAAttrInfoQue(zvivs_ids_obj_t* obj, int32_t attrType,
                                    zvivs_ids_tba_attr_que_t** slot) {
    *slot = nullptr;
    if (!obj->rq.attr) return ZVIVS_VDS_EPARAM;
    for (zvivs_ids_tba_attr_que_t& s : obj->rq.attr->tba)
        if (s.attr_type == attrType) {
            *slot = &s;
            break;
        }
    return 0;
}

int32_t ZVIVS_IDS_FreeOneTBAAttrInfoQue(zvivs_ids_obj_t* obj, zvivs_ids_tba_attr_que_t* slot) {
    if (!obj || !slot || !slot->elems) {
        ZVIVS_IDS_WARN("pObj(%p) or tbaAttrQue(%p) or tbaAttrQue->pTBAAttrInfo is nullptr!\n",
                       (void*)obj, (void*)slot);
        return ZVIVS_VDS_EPARAM;
    }
    // Inner buffers go first, since their addresses are stored in the elements that the next call
    // frees.
    freeTbaAttrElems(obj, slot);
    memFree(obj, slot->elems);
    slot->elems = nullptr;
    queDelete(&slot->que);
    ZVIVS_IDS_WARN("free tba output attr que(%d) sucessfully.\n", slot->attr_type);
    // Resetting the type comes after the free and the log, which both need it, and makes the slot
    // available for another type.
    slot->attr_type = 0;
    slot->count = 0;
    return 0;
}

// One slot's failure is logged and the rest are still freed. The result is 0 in either case, so it
// says nothing about single slots.
int32_t ZVIVS_IDS_FreeAllTBAAttrInfoQues(zvivs_ids_obj_t* obj) {
    if (!obj->rq.attr) return 0;
    for (int i = 0; i < ZVIVS_IDS_TBA_ATTR_SLOTS; ++i) {
        zvivs_ids_tba_attr_que_t& s = obj->rq.attr->tba[i];
        if (s.attr_type < 1 || s.attr_type > 212) continue;
        int32_t st = ZVIVS_IDS_FreeOneTBAAttrInfoQue(obj, &s);
        if (st != 0)
            ZVIVS_IDS_ERR("free TBAAttrInfoQue[%d] attrType:%d faild, status=%d\n", i, s.attr_type,
                          st);
    }
    return 0;
}

// Safe to repeat: an existing queue is kept and counts as success. ZVIVS_IDS_CreateFrameInfoQue
// calls it during set-up.
int32_t ZVIVS_IDS_CreateAlgCommonQue(zvivs_ids_obj_t* obj) {
    if (obj->fq.alg_comm.que) {
        ZVIVS_IDS_INFO("alg common data queue has been created, return!\n");
        return 0;
    }
    // Allows a call before ZVIVS_IDS_CreateResultQues has computed frame_nr, by working out the
    // same value here.
    if (obj->frame_nr == 0) obj->frame_nr = frameCount(obj);
    int32_t st = poolCreate(obj, &obj->fq.alg_comm, "AlgCommDataQue", obj->frame_nr,
                            sizeof(zvivs_ids_alg_comm_t));
    if (st == 0) ZVIVS_IDS_INFO("create alg common data queue sucessfully!\n");
    return st;
}

// Sets up all the pools or none: the counts are fixed first, then the steps run in order, and the
// first failure tears everything down and returns its status. The allocator, limits and record
// sizes in obj must be filled in beforehand because the steps read them.
int32_t ZVIVS_IDS_CreateResultQues(zvivs_ids_obj_t* obj) {
    if (!obj) {
        ZVIVS_IDS_ERR("pObj(%p) is null\n", (void*)obj);
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    obj->result_nr = resultCount(obj);
    obj->frame_nr = frameCount(obj);
    struct Step {
        int32_t (*run)(zvivs_ids_obj_t*, const uint64_t*);
        const char* fail;
    };
    // The order matters: the detection step creates elem_nr and the result elements that the alert
    // and scene steps wire into. Captureless lambdas adapt the two functions that take no mask to
    // the common signature.
    static const Step kSteps[] = {
        {[](zvivs_ids_obj_t* o, const uint64_t*) { return ZVIVS_IDS_CreateDetectResultQues(o); },
         "create detct result failed, status:%d\n"},
        {[](zvivs_ids_obj_t* o, const uint64_t*) {
             return ZVIVS_IDS_CreateObjBaseAttrResultQues(o);
         },
         "create obj base attr failed, status:%d\n"},
        {ZVIVS_IDS_CreateResultAlertInfoQue, "create detct result alert info failed, status:%d\n"},
        {ZVIVS_IDS_CreateGlobalSceneInfoQue, "create detect result scene info failed, status:%d\n"},
        {ZVIVS_IDS_CreateObjAttrInfoQue, "create obj attr que failed, status:%d\n"},
        {ZVIVS_IDS_CreateFrameInfoQue, "create frame info failed, status:%d\n"},
    };
    for (const Step& s : kSteps) {
        int32_t st = s.run(obj, mask);
        if (st != 0) {
            char line[128];
            // The table entry is used as the format, so each fail text must contain exactly one %d
            // for the status.
            snprintf(line, sizeof(line), s.fail, st);
            ZVIVS_IDS_ERR("%s", line);
            ZVIVS_IDS_DestroyResultQues(obj);
            return st;
        }
    }
    return 0;
}

// Also serves as the clean-up for a set-up that stopped half-way, so it relies on null handles,
// null pointers and zero counts for what was not built. Pointers are cleared on the way, which
// permits a second call. Only chinfo_lock is taken, so users of the queues must have stopped
// first.
int32_t ZVIVS_IDS_DestroyResultQues(zvivs_ids_obj_t* obj) {
    if (!obj || !obj->mem) return 0;
    zvivs_ids_result_ques_t& q = obj->rq;
    zvivs_ids_frame_ques_t& f = obj->fq;
    // Frees just the pointer array; the results themselves are in q.elems.
    memFree(obj, q.result_ptrs);
    q.result_ptrs = nullptr;
    memFree(obj, q.objs);
    memFree(obj, q.alerts);
    // These are the pointer tables only. The extension objects they may refer to belong to the
    // alert_ext_obj pool, destroyed further down.
    memFree(obj, q.alert_ext_ptrs);
    memFree(obj, q.alert_rules);
    memFree(obj, q.alert_bases);
    memFree(obj, q.alert_funcs);
    memFree(obj, q.scene_infos);
    q.objs = nullptr;
    q.alerts = nullptr;
    q.alert_ext_ptrs = nullptr;
    q.alert_ext_cap = 0;
    q.alert_rules = nullptr;
    q.alert_bases = q.alert_funcs = nullptr;
    q.scene_infos = nullptr;
    memFree(obj, q.elems);
    q.elems = nullptr;
    q.elem_nr = 0;
    queDelete(&q.idle);
    queDelete(&q.using_);
    poolDestroy(obj, &q.alert_ext_obj);
    if (q.scene) {
        // Images and object arrays are freed while the pool counts are still set, because
        // poolDestroy clears them. A pool that was not created has count 0 and its loop does not
        // run.
        for (uint32_t i = 0; i < q.scene->heatmap.count; ++i)
            memFree(
                obj,
                reinterpret_cast<zvivs_scene_heatmap_t*>(elemAt(q.scene->heatmap, i))->image_ptr);
        for (uint32_t i = 0; i < q.scene->scene_od.count; ++i)
            memFree(obj, reinterpret_cast<zvivs_scene_od_t*>(elemAt(q.scene->scene_od, i))->objs);
        poolDestroy(obj, &q.scene->heatmap);
        poolDestroy(obj, &q.scene->scene_od);
        memFree(obj, q.scene);
        q.scene = nullptr;
    }
    if (q.attr) {
        zvivs_ids_obj_attr_t* a = q.attr;
        poolDestroy(obj, &a->plate);
        poolDestroy(obj, &a->custom);
        // The TBA slots live inside the attribute block, so they must be emptied before the block
        // is freed below.
        ZVIVS_IDS_FreeAllTBAAttrInfoQues(obj);
        poolDestroy(obj, &a->rvfusion);
        for (uint32_t i = 0; i < a->text.count; ++i) {
            void* buf = nullptr;
            memcpy(&buf, elemAt(a->text, i) + 24, sizeof(buf));
            memFree(obj, buf);
        }
        poolDestroy(obj, &a->text);
        poolDestroy(obj, &a->measure);
        // Feature and version buffers are owned by the elements, so they go before the pool.
        for (uint32_t i = 0; i < a->cbir.count; ++i) {
            auto* e = reinterpret_cast<zvivs_attr_feature_t*>(elemAt(a->cbir, i));
            memFree(obj, e->feature);
            memFree(obj, e->version);
        }
        poolDestroy(obj, &a->cbir);
        for (uint32_t i = 0; i < a->inst_seg.count; ++i)
            memFree(obj,
                    reinterpret_cast<zvivs_attr_instance_seg_t*>(elemAt(a->inst_seg, i))->polygon);
        poolDestroy(obj, &a->inst_seg);
        memFree(obj, a);
        q.attr = nullptr;
    }
    poolDestroy(obj, &q.base_attr);
    poolDestroy(obj, &f.pic);
    poolDestroy(obj, &f.rb_node);
    if (obj->frame_tree_lock) ZVIVS_SDK_Osa_MutexDelete(obj->frame_tree_lock);
    obj->frame_tree_lock = nullptr;
    if (obj->frame_tree) ZVIVS_SDK_Utils_RbTreeDelete(obj->frame_tree);
    obj->frame_tree = nullptr;
    for (uint32_t i = 0; i < f.region.count; ++i)
        regionFree(obj, reinterpret_cast<zvivs_ids_region_filter_t*>(elemAt(f.region, i)));
    poolDestroy(obj, &f.region);
    if (f.region_cache) {
        // The cache has no count of its own, so max_channel_nr must still have the value it had
        // when the cache was allocated.
        for (int32_t i = 0; i < obj->caps.max_channel_nr; ++i) regionFree(obj, &f.region_cache[i]);
        memFree(obj, f.region_cache);
        f.region_cache = nullptr;
    }
    memFree(obj, f.rule_rules);
    memFree(obj, f.rule_bufs);
    f.rule_rules = nullptr;
    f.rule_bufs = nullptr;
    poolDestroy(obj, &f.rule_cfg);
    poolDestroy(obj, &f.alg_comm);
    poolDestroy(obj, &f.in_od);
    if (f.in_ot_ptrs) {
        // The table's length is worked out from the pool count and max_obj_num, so this has to
        // come before in_ot is destroyed and its count cleared. Each record is freed after the two
        // buffers it owns; empty slots are skipped.
        for (size_t i = 0; i < (size_t)f.in_ot.count * (size_t)obj->max_obj_num; ++i) {
            zvivs_ot_result_t* t = f.in_ot_ptrs[i];
            if (!t) continue;
            memFree(obj, t->createByOt);
            memFree(obj, t->obj_motion_status);
            memFree(obj, t);
        }
        memFree(obj, f.in_ot_ptrs);
        f.in_ot_ptrs = nullptr;
    }
    poolDestroy(obj, &f.in_ot);
    f.in_block = 0;
    if (obj->chinfo_tree) {
        if (obj->chinfo_lock) ZVIVS_SDK_Osa_MutexLock(obj->chinfo_lock);
        // Frees the value held by each node but leaves the nodes in place, so the walk can go on
        // to the next. The tree is deleted after the walk.
        for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(obj->chinfo_tree); n;
             n = ZVIVS_SDK_Utils_RbTreeNext(obj->chinfo_tree, n))
            memFree(obj, reinterpret_cast<void*>(n->value));
        if (obj->chinfo_lock) ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
        ZVIVS_SDK_Utils_RbTreeDelete(obj->chinfo_tree);
        obj->chinfo_tree = nullptr;
    }
    // Deleted last, once the walk that used it has unlocked it. The check also covers a set-up
    // that stopped before this mutex was made.
    if (obj->chinfo_lock) ZVIVS_SDK_Osa_MutexDelete(obj->chinfo_lock);
    obj->chinfo_lock = nullptr;
    poolDestroy(obj, &f.radar);
    return 0;
}

}  // extern "C"
