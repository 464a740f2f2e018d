// Result retrieval and release: the host takes packed results and gives them back, and with them
// every pool element they hold and its picture. Also the handle list of the module.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// The range is half open: with 4 elements of 128 bytes, offsets 0 to 511 are inside. An address in
// the middle of an element passes too, and a pool without memory contains nothing.
bool inRange(const zvivs_ids_pool_t& p, const void* e) {
    const uint8_t* b = static_cast<const uint8_t*>(e);
    return p.elems && b >= p.elems && b < p.elems + (size_t)p.count * p.elem_size;
}

// The attributes of a result go back to their pools a few dozen at a time, one lock each, so
// that giving back a frame's objects does not take turns with the packing of the next one at
// every attribute. Each pool gets its elements in the order they were given.
class GiveBack {
public:
    GiveBack() = default;
    // A copy would carry the same pending pointers, and both destructors would put them into the
    // pools.
    GiveBack(const GiveBack&) = delete;
    GiveBack& operator=(const GiveBack&) = delete;
    ~GiveBack() {
        for (Run& r : m_runs) flush(r);
    }
    void add(ZVIVS_SDK_Osa_QueHndl q, void* e) {
        Run* run = nullptr;
        for (Run& r : m_runs)
            if (r.que == q || r.que == nullptr) {
                run = &r;
                break;
            }
        if (run == nullptr) {  // more pools than runs: make room
            // A fifth queue arriving while four runs are bound empties all four, which leaves run
            // 0 free for it.
            for (Run& r : m_runs) flush(r);
            run = &m_runs[0];
        }
        run->que = q;
        run->elems[run->n++] = e;
        // Flushing at 64 keeps n below kPerRun between calls, so the write above stays inside
        // elems.
        if (run->n == kPerRun) flush(*run);
    }

private:
    static constexpr uint32_t kPerRun = 64;
    struct Run {
        ZVIVS_SDK_Osa_QueHndl que = nullptr;
        void* elems[kPerRun];
        uint32_t n = 0;
    };
    // As one put each with no wait would: an element that finds its pool full is not given back.
    static void flush(Run& r) {
        // A refused element ends one stretch and the next call starts behind it. With 5 elements
        // and element 2 refused, the first call puts 2, at becomes 3, the second puts the last 2
        // and at becomes 6, which ends the loop.
        for (uint32_t at = 0; at < r.n;) {
            uint32_t put = 0;
            ZVIVS_SDK_Osa_QuePutMany(r.que, r.elems + at, r.n - at, 0, &put);
            at += put + 1;  // past the one refused, if any
        }
        r.n = 0;
        r.que = nullptr;
    }
    Run m_runs[4];
};

// The pool an attribute of a public object came from; null for a type that has none. A base
// attribute, one an object, is known by its place in its pool: packing gave it a base type, and
// release then does not read the record the host link has just written (its cache line stays
// there for the next packing).
ZVIVS_SDK_Osa_QueHndl attrQueue(zvivs_ids_obj_t* obj, const zvivs_obj_attr_t* a) {
    if (inRange(obj->rq.base_attr, a)) return obj->rq.base_attr.que;
    zvivs_ids_obj_attr_t* blk = obj->rq.attr;
    switch (a->attrType) {
        case ZVIVS_OBJ_ATTR_VEHICLE_TRACK:
        case ZVIVS_OBJ_ATTR_HUMAN_TRACK:
        case ZVIVS_OBJ_ATTR_NONMOTOR_TRACK:
        case ZVIVS_OBJ_ATTR_REGION:
        case ZVIVS_OBJ_ATTR_MOTION:
            return obj->rq.base_attr.que;
        case ZVIVS_OBJ_ATTR_PLATE:
            return blk ? blk->plate.que : nullptr;
        case ZVIVS_OBJ_ATTR_CUSTOM:
            return blk ? blk->custom.que : nullptr;
        case ZVIVS_OBJ_ATTR_RV_FUSION:
            return blk ? blk->rvfusion.que : nullptr;
        case ZVIVS_OBJ_ATTR_TEXT:
            return blk ? blk->text.que : nullptr;
        case ZVIVS_OBJ_ATTR_MEASURE:
            return blk ? blk->measure.que : nullptr;
        case ZVIVS_OBJ_ATTR_FEATURE:
            // A feature goes back when its address lies in the cbir pool. For a record from
            // elsewhere the answer is null, since putting it would mix foreign memory into the
            // pool.
            return blk && inRange(blk->cbir, a) ? blk->cbir.que : nullptr;
        case ZVIVS_OBJ_ATTR_INSTANCE_SEG:
            return blk ? blk->inst_seg.que : nullptr;
        default:
            return nullptr;
    }
}

// Puts back the attributes an alert object holds itself, finding each queue by attribute type. The
// first takenOver entries go back with the matched public object, and putting them here as well
// would place one element in its pool twice. With attr_num 5 and takenOver 2, entries 2, 3 and 4
// are handled.
int32_t ZVIVS_IDS_ReleaseTBAObjAttrQueueMem(zvivs_ids_obj_t* obj, zvivs_pub_obj_info_t* alertObj,
                                            int32_t takenOver) {
    if (!obj || !alertObj) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pAlertObj(%p) is null\n", (void*)obj, (void*)alertObj);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t st = 0;
    for (int32_t i = takenOver; i < alertObj->attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        zvivs_obj_attr_t* a = alertObj->attr_data[i];
        if (!a) {
            ZVIVS_IDS_INFO("pAlertObj attr_data[%d/%d]==NULL\n", i, alertObj->attr_num);
            continue;
        }
        zvivs_ids_tba_attr_que_t* slot = nullptr;
        st = ZVIVS_IDS_GetTBAAttrInfoQue(obj, (int32_t)a->attrType, &slot);
        if (!slot || !slot->que) {
            ZVIVS_IDS_INFO("tba output attribute que(%d) not found, status:%d, tbaAttrQue:%p\n",
                           (int)a->attrType, st, (void*)slot);
            continue;
        }
        ZVIVS_SDK_Osa_QuePut(slot->que, a, 0);
    }
    return st;
}

// Frees the memory blocks attached to the function records of a result's alerts. The records are
// read as raw bytes, the type at byte 4 and the block pointer at byte 176, with memcpy so that
// alignment does not matter.
int32_t ZVIVS_IDS_ReleaseTBAFuncInfoMem(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res) {
    if (!obj || !res) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pResult(%p) is null\n", (void*)obj, (void*)res);
        return ZVIVS_VDS_EPARAM;
    }
    for (int32_t i = 0; res->alert_info_ptr && i < res->alert_nr; ++i) {
        zvivs_alert_info_t& al = res->alert_info_ptr[i];
        for (int32_t k = 0; k < al.function_nr && k < ZVIVS_RULE_FUNC_MAX; ++k) {
            uint8_t* f = static_cast<uint8_t*>(al.function_info_ptr[k]);
            if (!f) continue;
            uint32_t type;
            void* block = nullptr;
            memcpy(&type, f + 4, 4);
            memcpy(&block, f + 176, sizeof(block));
            if (type == 0x10097 && block) {
                ZVIVS_SDK_Utils_Mem_Free(obj->mem, block, 0);
                // Clearing the pointer keeps a second pass over the same record from freeing the
                // block again.
                memset(f + 176, 0, sizeof(block));
            }
        }
    }
    return 0;
}

// The handle's object when it has its result queues, with the line of the retrieval operations.
zvivs_ids_obj_t* withResults(ivs_handle_t* itf) {
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj || !obj->rq.using_) {
        ZVIVS_IDS_ERR("pObj is NULL!\n");
        return nullptr;
    }
    return obj;
}

// The number of queued results; 0 logs it.
int32_t queued(zvivs_ids_obj_t* obj) {
    // The retrieval calls take at most this many results with a get that waits forever, so they do
    // not block as long as nothing else empties the queue in between.
    int32_t n = (int32_t)ZVIVS_SDK_Osa_QueGetCount(obj->rq.using_);
    if (n == 0) ZVIVS_IDS_INFO("no result now!!!\n");
    return n;
}

}  // namespace

extern "C" {

// An empty list is a head linked to itself. ListAddTail relies on that, since it follows
// head->prev without a null check.
void ZVIVS_IDS_ListInit(zvivs_ids_list_t* node) {
    node->next = node->prev = node;
}

void ZVIVS_IDS_ListInsert(zvivs_ids_list_t* node, zvivs_ids_list_t* prev, zvivs_ids_list_t* next) {
    next->prev = node;
    node->next = next;
    node->prev = prev;
    prev->next = node;
}

// The list is a ring, so head->prev is the last node. After A and B, a new node goes between B and
// head; in an empty list head is both neighbours.
void ZVIVS_IDS_ListAddTail(zvivs_ids_list_t* node, zvivs_ids_list_t* head) {
    ZVIVS_IDS_ListInsert(node, head->prev, head);
}

void ZVIVS_IDS_ListLink(zvivs_ids_list_t* prev, zvivs_ids_list_t* next) {
    next->prev = prev;
    prev->next = next;
}

// The node must be on a list: its links are null afterwards, and a second removal would follow
// them. A loop that deletes nodes has to read next first.
void ZVIVS_IDS_ListDel(zvivs_ids_list_t* node) {
    ZVIVS_IDS_ListLink(node->prev, node->next);
    node->next = node->prev = nullptr;
}

// nums comes in as the wanted number and goes out as the number taken. The returned array belongs
// to the object and the next successful call overwrites it from the start; the results in it stay
// with the host until ReleaseResults.
int32_t ZVIVS_IDS_GetResults(ivs_handle_t* itf, int32_t* nums, zvivs_vds_result_t*** results) {
    if (!itf || !nums || !results) {
        ZVIVS_IDS_ERR("parameter itf(%p) or nums(%p) or pResult(%p) is null\n", (void*)itf,
                      (void*)nums, (void*)results);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = withResults(itf);
    if (!obj) return ZVIVS_VDS_EPARAM;
    int32_t n = queued(obj);
    if (n == 0) {
        *nums = 0;
        return ZVIVS_VDS_ENORESULT;
    }
    // With 5 results queued, a request for 3 takes 3, while 0, a negative number or 9 takes 5.
    if (*nums > 0 && *nums <= n) n = *nums;
    for (int32_t i = 0; i < n; ++i) {
        if (ZVIVS_SDK_Osa_QueIsEmpty(obj->rq.using_)) ZVIVS_IDS_INFO("No result in using queue!\n");
        void* e = nullptr;
        int32_t st = ZVIVS_SDK_Osa_QueGet(obj->rq.using_, &e, ZVIVS_SDK_WAIT_FOREVER);
        // A failure part way still hands over the i results already taken, so that the host can
        // give them back. A get that succeeds with a null element is reported as ZVIVS_VDS_EFAIL.
        if (st != 0 || !e) {
            ZVIVS_IDS_ERR("VDS get result que failed, return %d\n", st);
            *nums = i;
            *results = obj->rq.result_ptrs;
            return st != 0 ? st : ZVIVS_VDS_EFAIL;
        }
        auto* r = static_cast<zvivs_vds_result_t*>(e);
        ZVIVS_IDS_INFO(
            "[Result] CID:%d, FID:%d, image addr1:%p, pResult[%d]:addr:%p, objNum:%d, "
            "alertNum:%d\n",
            (int)r->camera_id, (int)r->frame_id, r->image ? r->image->buffer_addr1.addr1 : nullptr,
            i, (void*)r, r->obj_nr, r->alert_nr);
        obj->rq.result_ptrs[i] = r;
        if (obj->debug_on == 1) ZVIVS_IDS_Debug_StatisticFrames(obj, r->camera_id, r->frame_id, 4);
    }
    *nums = n;
    *results = obj->rq.result_ptrs;
    return 0;
}

int32_t ZVIVS_IDS_GetResultsV2(ivs_handle_t* itf, int32_t* nums, zvivs_vds_result_t** results,
                               int32_t* end) {
    if (!itf || !nums || !results || !end) {
        ZVIVS_IDS_ERR("parameter itf(%p) or nums(%p) or pResult(%p) or end(%p) is null\n",
                      (void*)itf, (void*)nums, (void*)results, (void*)end);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = withResults(itf);
    if (!obj) return ZVIVS_VDS_EPARAM;
    int32_t n = queued(obj);
    if (n == 0) {
        *nums = 0;
        return ZVIVS_VDS_ENORESULT;
    }
    int32_t planned;
    // With 5 queued, room for 3 gives 3 results and end 0, and room for 5 or 8 gives 5 and end 1.
    // Unlike in GetResults, a capacity of 0 or less takes nothing.
    if (*nums < n) {
        planned = *nums < 0 ? 0 : *nums;
        *end = 0;
    } else {
        planned = n;
        *end = 1;
    }
    int32_t stored = 0, st = 0;
    for (int32_t i = 0; i < planned; ++i) {
        void* e = nullptr;
        st = ZVIVS_SDK_Osa_QueGet(obj->rq.using_, &e, ZVIVS_SDK_WAIT_FOREVER);
        if (st != 0 || !e) {
            ZVIVS_IDS_ERR("Get result from using queue failed, status:%d\n", st);
            continue;
        }
        // The separate index stored closes the gap a failed get would leave in the caller's array.
        results[stored++] = static_cast<zvivs_vds_result_t*>(e);
        if (obj->debug_on == 1)
            ZVIVS_IDS_Debug_StatisticFrames(obj, results[stored - 1]->camera_id,
                                            results[stored - 1]->frame_id, 4);
    }
    if (stored != planned) {
        ZVIVS_IDS_WARN("total result(%d) in queue is not equals to valid result(%d)\n", planned,
                       stored);
        *end = 0;
    }
    *nums = stored;
    return st;
}

int32_t ZVIVS_IDS_ReleaseQueueMem(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res) {
    if (!obj || !res) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pResult(%p) is null\n", (void*)obj, (void*)res);
        return ZVIVS_VDS_EPARAM;
    }
    {
        // The block ends the life of back before the element goes idle. Without it, attributes
        // still waiting in a run would reach their pools after packing could already reuse the
        // element.
        GiveBack back;
        for (int32_t i = 0; i < res->obj_nr; ++i) {
            // Packing wrote the objects on the host link's processor.
            if (i + (int32_t)ZVIVS_IDS_PREFETCH_AHEAD < res->obj_nr)
                zvivs_prefetch(&res->obj_ptr[i + ZVIVS_IDS_PREFETCH_AHEAD].attr_num);
            zvivs_pub_obj_info_t& o = res->obj_ptr[i];
            for (int32_t k = 0; k < o.attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
                zvivs_obj_attr_t* a = o.attr_data[k];
                if (!a) {
                    ZVIVS_IDS_INFO("pResult->obj_ptr[%d].attr_data[%d]==NULL\n", i, k);
                    continue;
                }
                ZVIVS_SDK_Osa_QueHndl q = attrQueue(obj, a);
                if (!q) {
                    ZVIVS_IDS_WARN("");
                    continue;
                }
                back.add(q, a);
            }
        }
    }
    zvivs_scene_info_t* si = res->scene_info_ptr;
    for (int32_t i = 0; si && obj->rq.scene && i < si->entry_nr && i < ZVIVS_SCENE_ENTRY_MAX; ++i) {
        uint32_t type;
        memcpy(&type, static_cast<uint8_t*>(si->entries[i]) + 4, 4);
        if (type == ZVIVS_SCENE_ENTRY_HEATMAP)
            ZVIVS_SDK_Osa_QuePut(obj->rq.scene->heatmap.que, si->entries[i], 0);
        if (type == ZVIVS_SCENE_ENTRY_OD)
            ZVIVS_SDK_Osa_QuePut(obj->rq.scene->scene_od.que, si->entries[i], 0);
    }
    if (si) si->entry_nr = 0;
    int32_t st = ZVIVS_IDS_ReleaseTBAFuncInfoMem(obj, res);
    if (st != 0) ZVIVS_IDS_WARN("release tba func info failed, status= %d\n", st);
    // The public result is the start of the module's own element, so res must be a pointer that
    // was taken from the using queue.
    auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res);
    if (elem->alert_obj_nr > 0) {
        int32_t valid = 0;
        ZVIVS_IDS_GetValidAttrQueNum(obj, &valid);
        for (int32_t i = 0; i < elem->alert_obj_nr && i < ZVIVS_IDS_RESULT_ALERT_OBJS; ++i) {
            zvivs_pub_obj_info_t* ao = elem->alert_objs[i];
            if (!ao) continue;
            // The first pointers belong to the public object the alert object was matched to.
            int32_t takenOver = elem->alert_srcs[i].taken_over;
            if (ao->attr_num > 0 && valid > 0) {
                st = ZVIVS_IDS_ReleaseTBAObjAttrQueueMem(obj, ao, takenOver);
                if (st != 0)
                    ZVIVS_IDS_WARN("obj_info[%d] release attr failed, status= %d\n", i, st);
            }
            // Cleared while the object is still held here; once it is in the queue, packing may
            // already have taken it.
            memset(ao, 0, sizeof(*ao));
            ZVIVS_SDK_Osa_QuePut(obj->rq.alert_ext_obj.que, ao, ZVIVS_SDK_WAIT_FOREVER);
            elem->alert_objs[i] = nullptr;
            memset(&elem->alert_srcs[i], 0, sizeof(elem->alert_srcs[i]));
        }
        elem->alert_obj_nr = 0;
    }
    // Last: once the element is idle, packing may take it at once.
    ZVIVS_SDK_Osa_QuePut(obj->rq.idle, elem, 0);
    return 0;
}

int32_t ZVIVS_IDS_ReleaseResults(ivs_handle_t* itf, int32_t count, zvivs_vds_result_t** results) {
    if (!itf || !results) {
        ZVIVS_IDS_ERR("invalid input param\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("pObj is NULL!\n");
        return ZVIVS_VDS_EPARAM;
    }
    for (int32_t i = 0; i < count; ++i) {
        zvivs_vds_result_t* r = results[i];
        if (!r || !r->image) continue;
        // A camera that has left its channel still gets everything back.
        zvivs_pic_v2_t* pic = r->image;
        // The picture is a member of its message, so stepping back by the member's offset gives
        // the message. The image therefore has to point at the v2 of such a message.
        auto* msg = reinterpret_cast<zvivs_ids_pic_msg_t*>(reinterpret_cast<uint8_t*>(pic) -
                                                           offsetof(zvivs_ids_pic_msg_t, v2));
        ZVIVS_IDS_EraseFrameNode(obj, pic->camera_id, pic->index,
                                 (uint64_t)(uintptr_t)pic->buffer_addr1.addr1);
        ZVIVS_IDS_PutFrameArena(obj, msg);
        ZVIVS_IDS_Process_ReturnImage(obj, pic);
        ZVIVS_IDS_INFO("Release Result CID:%d, FID:%d, result:%p\n", (int)r->camera_id,
                       (int)r->frame_id, (void*)r);
        if (obj->debug_on == 1) ZVIVS_IDS_Debug_StatisticFrames(obj, r->camera_id, r->frame_id, 8);
        // Nothing may read r after this call, since it ends with the element on the idle queue;
        // the log and the statistics need their fields before that.
        ZVIVS_IDS_ReleaseQueueMem(obj, r);
        // The message goes last because pic is part of it, and the next picture may overwrite both
        // as soon as it is in the queue.
        ZVIVS_SDK_Osa_QuePut(obj->fq.pic.que, msg, ZVIVS_SDK_WAIT_FOREVER);
    }
    return 0;
}

}  // extern "C"
