// Meta-buffer objects (empty and full pointer queues) and the meta-buffer module.
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"

// These checks pin the layouts at compile time, so a changed field stops the build instead of
// silently moving offsets. The numbers fit together: a timing entry is 28 * 4 = 112 bytes, and the
// 4736 - 1152 = 3584 bytes after the header hold exactly 32 of them.
static_assert(sizeof(zvivs_sdk_metabuf_elem_t) == 32, "element layout");
static_assert(sizeof(zvivs_sdk_metabuf_time_t) == 28 * 4, "timing entry layout");
static_assert(ZVIVS_SDK_METABUF_HEAD_SIZE == 1152, "header before the timing area");
static_assert(sizeof(zvivs_sdk_metabuf_t) == 4736, "meta buffer layout");
static_assert(offsetof(zvivs_sdk_metabuf_t, skipMask1) == 1088, "second skip mask");

// Empty buffers wait in one of emptyQueNum queues, filled ones in the single fullQ. The queues
// hold pointers only; the buffers belong to whoever supplied them. Each buffer carries its home
// queue in emptyQIdx, which the empty gets stamp and the empty puts read back.
struct zvivs_sdk_metabuf_obj_s {
    uint32_t emptyQueNum;
    ZVIVS_SDK_Osa_QueHndl* emptyQ;
    ZVIVS_SDK_Osa_QueHndl fullQ;
    char name[128];
    uint32_t id;
    zvivs::ListNode node;
};

namespace {

zvivs::CoreModule s_mod;

// Valid only for a node embedded in an object, never for the list head, which is why the walks
// stop at the head before calling it.
const char* objName(zvivs::ListNode* n) {
    return zvivs::containerOf(n, &zvivs_sdk_metabuf_obj_s::node)->name;
}

// A failed creation asserts here, so callers use the handle without checking it.
ZVIVS_SDK_Osa_QueHndl makeQue(const char* name, uint32_t depth, uint32_t debug) {
    ZVIVS_SDK_Osa_QueAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.capacity = depth;
    zvivs::copyName(attr.name, sizeof(attr.name), name);
    attr.debug = (int32_t)debug;
    ZVIVS_SDK_Osa_QueHndl q = nullptr;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QueCreate(&q, &attr) == 0 && q != nullptr);
    return q;
}

// Gets one at a time with the time-out; without one, what is queued comes in one take (a take of
// many counts as that many gets), and the get that ends the loop is still a single one.
uint32_t fillList(ZVIVS_SDK_Osa_QueHndl q, zvivs_sdk_metabuf_list_t* list, uint32_t timeoutMs,
                  int32_t emptyIdx) {
    // list->count is the number wanted on entry and the number obtained on return. With 8 wanted,
    // 3 queued and no time-out, the bulk take brings 3, the single get finds nothing and count
    // becomes 3.
    uint32_t wanted =
        list->count > ZVIVS_SDK_METABUF_MAX_BUFS ? ZVIVS_SDK_METABUF_MAX_BUFS : list->count;
    uint32_t got = 0;
    while (got < wanted) {
        if (timeoutMs == 0)
            got += ZVIVS_SDK_Osa_QueGetMany(q, reinterpret_cast<void**>(list->bufs + got),
                                            wanted - got);
        // Without this test the single get would take one buffer more than was asked for and store
        // it beyond the wanted entries.
        if (got == wanted) break;
        void* e = nullptr;
        // The time-out applies to each get, not to the whole list: 4 buffers at 10 ms each can
        // take about 40 ms.
        if (ZVIVS_SDK_Osa_QueGet(q, &e, timeoutMs) != 0 || !e) break;
        list->bufs[got++] = static_cast<zvivs_sdk_metabuf_t*>(e);
    }
    // A negative index marks a take from the full queue. Those buffers keep their earlier stamp,
    // which they need to find their way back to the right empty queue.
    if (emptyIdx >= 0)
        for (uint32_t i = 0; i < got; ++i) list->bufs[i]->emptyQIdx = (uint32_t)emptyIdx;
    list->count = got;
    return got;
}

// Puts with no wait into a queue that is never full (its depth is the number of buffers going
// round it), a run of buffers at a time.
void putAll(ZVIVS_SDK_Osa_QueHndl q, zvivs_sdk_metabuf_t* const* bufs, uint32_t n) {
    uint32_t put = 0;
    ZVIVS_CORE_ASSERT(
        ZVIVS_SDK_Osa_QuePutMany(q, reinterpret_cast<void* const*>(bufs), n, 0, &put) == 0 &&
        put == n);
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_Utils_MetaBufInit(void) {
    return zvivs::moduleInit(&s_mod, "Module_MetaBuf", __func__);
}

int32_t ZVIVS_SDK_Utils_MetaBufDeInit(void) {
    return zvivs::moduleDeInit(&s_mod, objName, __func__);
}

int32_t ZVIVS_SDK_Utils_MetaBufPrintObjName(void) {
    if (!s_mod.inited) return 0;
    zvivs::MutexGuard g(s_mod.mutex);
    for (zvivs::ListNode* n = s_mod.list.next; n != &s_mod.list; n = n->next)
        ZVIVS_CORE_WARN(" obj name:%s\n", objName(n));
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufCreate(zvivs_sdk_metabuf_obj_t** out,
                                      const zvivs_sdk_metabuf_create_prm_t* prm) {
    ZVIVS_CORE_ASSERT(s_mod.inited);
    ZVIVS_CORE_ASSERT(out != nullptr && prm != nullptr && prm->emptyQueNum > 0);
    // Zeroed memory leaves every handle null and every count 0 until it is set below.
    auto* obj =
        static_cast<zvivs_sdk_metabuf_obj_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_metabuf_obj_t)));
    ZVIVS_CORE_ASSERT(obj != nullptr);
    obj->emptyQ = static_cast<ZVIVS_SDK_Osa_QueHndl*>(
        ZVIVS_SDK_MemCalloc(sizeof(ZVIVS_SDK_Osa_QueHndl) * prm->emptyQueNum));
    ZVIVS_CORE_ASSERT(obj->emptyQ != nullptr);
    zvivs::copyName(obj->name, sizeof(obj->name), prm->name);
    char qname[160];
    for (uint32_t i = 0; i < prm->emptyQueNum; ++i) {
        // The width of 2 pads with a space: an object named "a" gets "a_emptyQ 0" and, for the
        // eleventh queue, "a_emptyQ10".
        snprintf(qname, sizeof(qname), "%s_%s%2d", obj->name, "emptyQ", (int)i);
        obj->emptyQ[i] = makeQue(qname, prm->queDepth, prm->debug);
    }
    obj->emptyQueNum = prm->emptyQueNum;
    snprintf(qname, sizeof(qname), "%s_%s", obj->name, "fullQ");
    // The full queue has the same depth as each empty queue, and puts into it never wait. With
    // several empty queues, queDepth therefore has to cover the buffers of all of them together.
    obj->fullQ = makeQue(qname, prm->queDepth, prm->debug);
    zvivs::listInit(&obj->node);
    // Joins the module list last, when name and queues are complete, since a list walk may reach
    // the object from then on.
    zvivs::moduleAdd(&s_mod, &obj->node, &obj->id);
    *out = obj;
    return 0;
}

// Buffers still queued are not freed, and no other thread may be using the object.
int32_t ZVIVS_SDK_Utils_MetaBufDelete(zvivs_sdk_metabuf_obj_t* obj) {
    ZVIVS_CORE_ASSERT(obj != nullptr);
    for (uint32_t i = 0; i < obj->emptyQueNum; ++i) ZVIVS_SDK_Osa_QueDelete(obj->emptyQ[i]);
    ZVIVS_SDK_Osa_QueDelete(obj->fullQ);
    obj->emptyQueNum = 0;
    // Must come before the object is freed, because PrintObjName reads names through the module
    // list.
    zvivs::moduleRemove(&s_mod, &obj->node);
    ZVIVS_SDK_MemFree(obj->emptyQ);
    ZVIVS_SDK_MemFree(obj);
    return 0;
}

// A non-zero selector counts empty queue 0 only, not the other empty queues; zero counts the full
// queue.
uint32_t ZVIVS_SDK_Utils_MetaBufGetQueCount(zvivs_sdk_metabuf_obj_t* obj, uint32_t selector) {
    ZVIVS_CORE_ASSERT(obj != nullptr);
    return ZVIVS_SDK_Osa_QueGetCount(selector ? obj->emptyQ[0] : obj->fullQ);
}

uint32_t ZVIVS_SDK_Utils_MetaBufGetEmptyQueMaxLen(zvivs_sdk_metabuf_obj_t* obj) {
    ZVIVS_CORE_ASSERT(obj != nullptr);
    // Every queue is created with the same depth, so queue 0 stands for them all.
    return ZVIVS_SDK_Osa_QueGetSize(obj->emptyQ[0]);
}

int32_t ZVIVS_SDK_Utils_MetaBufGetEmpty(zvivs_sdk_metabuf_obj_t* obj,
                                        zvivs_sdk_metabuf_list_t* list, uint32_t emptyQIdx,
                                        uint32_t timeoutMs) {
    ZVIVS_CORE_ASSERT(obj != nullptr && list != nullptr && emptyQIdx < obj->emptyQueNum);
    // The return value is 0 even if nothing arrived; callers have to look at list->count.
    fillList(obj->emptyQ[emptyQIdx], list, timeoutMs, (int32_t)emptyQIdx);
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_t** out,
                                           uint32_t emptyQIdx, uint32_t timeoutMs) {
    ZVIVS_CORE_ASSERT(obj != nullptr && out != nullptr && emptyQIdx < obj->emptyQueNum);
    void* e = nullptr;
    // Unlike the list version, this passes on the queue's own result, and *out is null on failure.
    int32_t ret = ZVIVS_SDK_Osa_QueGet(obj->emptyQ[emptyQIdx], &e, timeoutMs);
    *out = ret == 0 ? static_cast<zvivs_sdk_metabuf_t*>(e) : nullptr;
    if (*out) (*out)->emptyQIdx = emptyQIdx;
    return ret;
}

int32_t ZVIVS_SDK_Utils_MetaBufPutEmpty(zvivs_sdk_metabuf_obj_t* obj,
                                        zvivs_sdk_metabuf_list_t* list) {
    ZVIVS_CORE_ASSERT(obj != nullptr && list != nullptr &&
                      list->count <= ZVIVS_SDK_METABUF_MAX_BUFS);
    // Splits the list into runs of neighbours with the same home queue and puts each run at once.
    // Indexes 0, 0, 1, 0 make three puts: two buffers, then one, then one. The index is read
    // before the put, because afterwards another thread may already have taken the buffer.
    for (uint32_t at = 0, end; at < list->count; at = end) {
        const zvivs_sdk_metabuf_t* first = list->bufs[at];
        ZVIVS_CORE_ASSERT(first != nullptr && first->emptyQIdx < obj->emptyQueNum);
        for (end = at + 1; end < list->count; ++end) {
            ZVIVS_CORE_ASSERT(list->bufs[end] != nullptr);
            if (list->bufs[end]->emptyQIdx != first->emptyQIdx) break;
        }
        putAll(obj->emptyQ[first->emptyQIdx], list->bufs + at, end - at);
    }
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_t* buf) {
    // emptyQIdx must still hold the value stamped when the buffer was taken, as it selects the
    // queue.
    ZVIVS_CORE_ASSERT(obj != nullptr && buf != nullptr && buf->emptyQIdx < obj->emptyQueNum);
    // A queue is never full: its depth equals the number of buffers circulating through it.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_QuePut(obj->emptyQ[buf->emptyQIdx], buf, 0) == 0);
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufGetFull(zvivs_sdk_metabuf_obj_t* obj, zvivs_sdk_metabuf_list_t* list,
                                       uint32_t timeoutMs) {
    ZVIVS_CORE_ASSERT(obj != nullptr && list != nullptr);
    fillList(obj->fullQ, list, timeoutMs, -1);
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufPutFull(zvivs_sdk_metabuf_obj_t* obj,
                                       zvivs_sdk_metabuf_list_t* list) {
    ZVIVS_CORE_ASSERT(obj != nullptr && list != nullptr &&
                      list->count <= ZVIVS_SDK_METABUF_MAX_BUFS);
    // The whole list is checked first, so a null entry asserts before any buffer has been queued.
    for (uint32_t i = 0; i < list->count; ++i) ZVIVS_CORE_ASSERT(list->bufs[i] != nullptr);
    putAll(obj->fullQ, list->bufs, list->count);
    return 0;
}

int32_t ZVIVS_SDK_Utils_MetaBufAddAlgTime(zvivs_sdk_metabuf_t* buf, uint32_t elemIdx,
                                          const zvivs_sdk_alg_time_report_t* report) {
    ZVIVS_CORE_ASSERT(buf != nullptr && report != nullptr && elemIdx < ZVIVS_SDK_METABUF_MAX_ELEMS);
    zvivs_sdk_metabuf_time_t* t = &buf->time[elemIdx];
    // Values add up over several reports for one element. Reports of 30 and 50 with countA 2 each
    // leave 80 and 4, which the statistics later turn into 20. There is no lock, so reports on one
    // buffer must not overlap.
    t->reportTime += report->time;
    t->reportCountA += report->countA;
    t->reportCountB += report->countB;
    return 0;
}

}  // extern "C"
