// Behaviour bridge ARTICLE_V1: a frame's tracked and detected objects to the behaviour-analysis
// engine, and its alerts with their objects, function information and rules into the behaviour
// link object's frame result.
#include <cstdio>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"
#include "plugins/ivs/links/alg/zvivs_alg_article.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"
#include "plugins/ivs/links/zvivs_sdk_attr_copy.h"

#pragma weak ZVIVS_ALG_TBA_ARTICLE_Init
#pragma weak ZVIVS_ALG_TBA_ARTICLE_DeInit
#pragma weak ZVIVS_ALG_TBA_ARTICLE_Create
#pragma weak ZVIVS_ALG_TBA_ARTICLE_Control
#pragma weak ZVIVS_ALG_TBA_ARTICLE_Process
#pragma weak ZVIVS_ALG_TBA_ARTICLE_Release
#pragma weak ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points
#pragma weak ZVIVS_ALG_TBA_Set_calibrate_with_staff

using namespace zvivs_alg;

namespace {

// kAlertSize and kObjSize serve both as the stride of the host's record arrays and as the bytes
// written per record, so they must match the record structs. kMaxExtObjs bounds the entries of
// fr->obj_ptr used in one frame. A heat map above 0x18C00 = 101376 bytes is not copied.
constexpr int32_t kAlertSize = 312, kObjSize = 216, kMaxExtObjs = 128, kHeatMapBytes = 0x18C00;
constexpr uint32_t kNumericAnalysis = 0x10097;
// Offsets inside a numeric-analysis block: the row count, then the pointer to a table held outside
// the block. Copying the block alone would therefore still leave the copy pointing at the engine's
// table.
constexpr size_t kNumericRowsAt = 172, kNumericTableAt = 176, kNumericRowBytes = 256;

// The host's staff calibration (the link's calibration record): the staff count at 8, then up to
// four staff sets of 452 bytes from 12, each {point count; 30 points; vertical staff count; 8
// vertical staffs; 8 vertical lengths (cm); horizontal staff count; 8 horizontal staff slots;
// horizontal length (cm)}.
constexpr size_t kStaffBytes = 1968, kStaffCountAt = 8, kStaffSetsAt = 12, kStaffSetBytes = 452;
// Offsets count from the start of a set and follow from the layout: 4 + 30 points of 4 bytes =
// 124, 128 + 8 staffs of 8 bytes = 192, 192 + 8 lengths of 4 bytes = 224, and 228 + 8 slots of 8
// bytes = 292.
constexpr size_t kSetPointsAt = 4, kSetLineNrAt = 124, kSetLinesAt = 128, kSetLengthsAt = 192;
constexpr size_t kSetHorizNrAt = 224, kSetHorizAt = 228, kSetHorizLengthAt = 292;

// State of one bridge instance, from Create to Delete. It is allocated zeroed, so a field that
// Create does not set reads as 0 or null, and the code relies on that: a null extQue or attrQue
// means the link object gave no queues. The engine is handed addresses of platform, video, caps
// and switches inside this struct, so it must not be moved or copied while the engine lives.
struct zvivs_sdk_article_handle_t {
    ZVIVS_ALG_TBA_HANDLE engine;
    zvivs_platform_config_t platform;
    balg_video_info_t video;
    // A flat copy of the creation record: pointers inside it still refer to the caller's data. The
    // per-frame code reads just the capacities objs_per_alert and trk_capacity from it.
    zvivs_tba_create_t rec;
    // useHeatmap is fixed at creation and gates the feature; heatEnabled, heatInterval and
    // heatCounter are set by control type 11 and advanced once per processed frame in heatMap.
    int32_t useHeatmap, heatInterval, heatCounter, heatEnabled;
    // sourceMode 1 takes rules from the frame input, policySwitch 1 asks the engine per frame
    // whether to output objects, and maxAlerts caps the alerts packed per frame.
    int32_t sourceMode, policySwitch, maxAlerts, oneVn;
    ZVIVS_SDK_Utils_MemHndl mem;
    // Queue of free object records. packObj takes records out; they leave with the frame result,
    // and this code does not put them back.
    ZVIVS_SDK_Osa_QueHndl extQue;
    int32_t maxExt;
    zvivs_tba_attr_que_t* attrQue;  // the link object's five slots
    // Working memory for the engine, sized by the engine's own answer in Create. It must outlive
    // the engine, so Delete releases the engine first.
    void* heap;
    zvivs_alg_tba_capability_t caps;
    zvivs_alg_tba_switch_t switches;
};

bool libraryPresent() {
    // The entry points are weak symbols, so an address is null when the engine library is not
    // linked in; calling one without this test would jump to address 0. The two calibration
    // functions are left out here and tested where they are used, so an engine without them can
    // still run.
    return ZVIVS_ALG_TBA_ARTICLE_Init && ZVIVS_ALG_TBA_ARTICLE_DeInit &&
           ZVIVS_ALG_TBA_ARTICLE_Create && ZVIVS_ALG_TBA_ARTICLE_Control &&
           ZVIVS_ALG_TBA_ARTICLE_Process && ZVIVS_ALG_TBA_ARTICLE_Release;
}

// Adapter with the untyped signature the engine's callback field expects; Init registers it so
// that the engine's debug commands reach the SDK's registry.
int32_t debugReg(void* reg) {
    return ZVIVS_SDK_DebugCmdReg(static_cast<const ZVIVS_SDK_DebugCmd*>(reg));
}

// A frame's copy of an engine block; the link object frees it when the frame result comes back.
void* tempCopy(zvivs_sdk_article_handle_t* h, const void* src, size_t size, const char* name) {
    // The engine's output blocks are copied because the frame result travels on after Process
    // returns. Null means the allocation failed, and callers then leave the block out rather than
    // keep the engine's pointer.
    void* p = ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(h->mem, size, name);
    if (p) memcpy(p, src, size);
    return p;
}

// Finds the queue for an attribute kind by a linear search. A slot whose type matches but whose
// queue is null is passed over, so a non-null answer has a usable queue; null tells the caller
// that this kind is not carried.
zvivs_tba_attr_que_t* attrSlot(zvivs_sdk_article_handle_t* h, int32_t type) {
    if (!h->attrQue) return nullptr;
    for (int i = 0; i < kArticleAttrQues; ++i)
        if (h->attrQue[i].type == type && h->attrQue[i].que) return &h->attrQue[i];
    return nullptr;
}

// Puts a feature into a queue element in two steps: first the bytes and version go into buffers
// the element keeps, then the record head is copied over it. Queue elements are reused, so these
// buffers must survive from one frame to the next.
bool ZVIVS_SDK_ALG_Article_v1_PackUpAlertFeatureAttr(zvivs_sdk_article_handle_t* h,
                                                     const zvivs_obj_attr_t* a, void* e) {
    auto* f = static_cast<zvivs_attr_feature_t*>(e);
    const auto* s = reinterpret_cast<const zvivs_attr_feature_t*>(a);
    // A negative length is taken as 0, so it cannot turn into a huge size in the copy.
    const int32_t len = s->length < 0 ? 0 : s->length;
    if (!ZVIVS_SDK_AttrFeatureInto(h->mem, f, s->feature, len, s->version)) return false;
    // The head copy below overwrites the whole struct, including the element's buffer pointers and
    // its recorded buffer room. They are saved after AttrFeatureInto, which may have changed them,
    // and restored afterwards. Without this the element would point at the engine's memory and
    // lose its own buffers.
    uint8_t* buf = f->feature;
    uint8_t* ver = f->version;
    const int32_t room = rd32(f, ZVIVS_SDK_FEATURE_ROOM_AT);
    memcpy(f, s, sizeof(*f));
    f->byte_size = 128;
    f->attrType = ZVIVS_OBJ_ATTR_FEATURE;
    f->feature = buf;
    f->length = len;
    f->version = ver;
    wr32(f, ZVIVS_SDK_FEATURE_ROOM_AT, room);
    return true;
}

bool ZVIVS_SDK_ALG_Article_v1_PackUpAlertQbicAttr(zvivs_sdk_article_handle_t* h,
                                                  const zvivs_obj_attr_t* a, void* e,
                                                  const zvivs_pub_obj_info_t* dst, int32_t idx) {
    // The compare result holds nested records, so a helper copies it into the element. If it
    // fails, copyAttr returns false and the element goes back to its queue.
    if (!ZVIVS_SDK_AttrQbicInto(h->mem, static_cast<uint8_t*>(e),
                                reinterpret_cast<const uint8_t*>(a))) {
        ZVIVS_IDS_WARN("Alert obj %d has a feature compare result without records\n", (int)dst->id);
        return false;
    }
    // For the log, follows two pointers: the one at offset 8 of the element, then the one at
    // offset 8 of that block, which leads to the first record with id at 0, db id at 4 and
    // similarity at 8. This is valid because the helper has just succeeded.
    const uint8_t* first = static_cast<const uint8_t*>(rdPtr(rdPtr(e, 8), 8));
    float similar;
    // The float is read with memcpy because the source is a plain byte buffer; a cast would break
    // the aliasing rules and might be misaligned.
    memcpy(&similar, first + 8, 4);
    ZVIVS_IDS_INFO("Add qbic attr to obj_id:%d, attr_idx:%d id:%d db_id:%d similarity:%.6f\n",
                   (int)dst->id, idx, rd32(first, 0), rd32(first, 4), (double)similar);
    return true;
}

// Alarm-filter and cargo attributes are flat 128-byte records.
void copyFlatAttr(const zvivs_obj_attr_t* a, void* e, int32_t kind) {
    // Size and kind are written after the copy so that they hold whatever the source head
    // contained. A flat copy is enough just for records that own no further memory; a kind with
    // pointers needs a packing method of its own.
    memcpy(e, a, 128);
    wr32(e, 0, 128);
    wr32(e, 4, kind);
}

bool ZVIVS_SDK_ALG_Article_v1_PackUpAlarmFilterInfoAttr(const zvivs_obj_attr_t* a, void* e,
                                                        const zvivs_pub_obj_info_t* dst,
                                                        int32_t idx) {
    // The values logged below are read back from the copied record: status at 8, id at 12, db id
    // at 16, similarity at 20, object type at 24 and sub type at 28.
    copyFlatAttr(a, e, ZVIVS_OBJ_ATTR_ALARM_FILTER);
    float similar;
    memcpy(&similar, static_cast<const uint8_t*>(e) + 20, 4);
    ZVIVS_IDS_INFO(
        "Add alarm filter attrto obj_id:%d, attr_idx:%d status:%d similarity:%.6f db_id:%u "
        "id:%u "
        "obj_type:%d sub_type:%d\n",
        (int)dst->id, idx, rd32(e, 8), (double)similar, (uint32_t)rd32(e, 16),
        (uint32_t)rd32(e, 12), rd32(e, 24), rd32(e, 28));
    return true;
}

bool ZVIVS_SDK_ALG_Article_v1_PackUpShipCargoAttr(const zvivs_obj_attr_t* a, void* e,
                                                  const zvivs_pub_obj_info_t* dst, int32_t idx) {
    copyFlatAttr(a, e, ZVIVS_OBJ_ATTR_SHIP_CARGO);
    ZVIVS_IDS_INFO("Add %s cargo attr to obj_id:%d, attr_idx:%d state:%d\n", "ship", (int)dst->id,
                   idx, rd32(e, 8));
    return true;
}

bool ZVIVS_SDK_ALG_Article_v1_PackUpVehicleCargoAttr(const zvivs_obj_attr_t* a, void* e,
                                                     const zvivs_pub_obj_info_t* dst, int32_t idx) {
    copyFlatAttr(a, e, ZVIVS_OBJ_ATTR_VEHICLE_CARGO);
    ZVIVS_IDS_INFO("Add %s cargo attr to obj_id:%d, attr_idx:%d state:%d\n", "vehicle",
                   (int)dst->id, idx, rd32(e, 8));
    return true;
}

// One attribute of a packed object into an element of its kind's queue; false drops it (the
// element goes back). Features and compare results land in buffers the element keeps.
bool copyAttr(zvivs_sdk_article_handle_t* h, int32_t kind, const zvivs_obj_attr_t* a, void* e,
              const zvivs_pub_obj_info_t* dst, int32_t idx) {
    switch (kind) {
        case ZVIVS_OBJ_ATTR_FEATURE:
            return ZVIVS_SDK_ALG_Article_v1_PackUpAlertFeatureAttr(h, a, e);
        case ZVIVS_OBJ_ATTR_QBIC:
            return ZVIVS_SDK_ALG_Article_v1_PackUpAlertQbicAttr(h, a, e, dst, idx);
        case ZVIVS_OBJ_ATTR_ALARM_FILTER:
            return ZVIVS_SDK_ALG_Article_v1_PackUpAlarmFilterInfoAttr(a, e, dst, idx);
        case ZVIVS_OBJ_ATTR_SHIP_CARGO:
            return ZVIVS_SDK_ALG_Article_v1_PackUpShipCargoAttr(a, e, dst, idx);
        // The default stands for vehicle cargo, because the caller lets just five kinds through. A
        // new kind added to the caller's filter needs its own case here, or it would be stored
        // under the vehicle cargo kind.
        default:
            return ZVIVS_SDK_ALG_Article_v1_PackUpVehicleCargoAttr(a, e, dst, idx);
    }
}

// The attributes of a packed object, by kind, into records of the link object's queues. Kinds
// without a queue are left out.
void ZVIVS_SDK_ALG_Article_v1_PackUpAlertObjAttr(zvivs_sdk_article_handle_t* h,
                                                 const zvivs_pub_obj_info_t* src,
                                                 zvivs_pub_obj_info_t* dst) {
    // The count is cut to the size of attr_data. A negative count skips the loop and gives 0
    // attributes.
    int32_t n = src->attr_num > ZVIVS_OBJ_ATTR_MAX ? ZVIVS_OBJ_ATTR_MAX : src->attr_num;
    // k counts the attributes kept and i those read, so the result has no gaps: if entries 0 and 2
    // of three are kept, they land in dst->attr_data[0] and [1], and attr_num becomes 2.
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_obj_attr_t* a = src->attr_data[i];
        if (!a) continue;
        int32_t kind = (int32_t)a->attrType;
        if (kind != ZVIVS_OBJ_ATTR_FEATURE && kind != ZVIVS_OBJ_ATTR_QBIC &&
            kind != ZVIVS_OBJ_ATTR_ALARM_FILTER && kind != ZVIVS_OBJ_ATTR_SHIP_CARGO &&
            kind != ZVIVS_OBJ_ATTR_VEHICLE_CARGO)
            continue;
        zvivs_tba_attr_que_t* s = attrSlot(h, kind);
        if (!s) continue;
        // The warning comes before the fetch because the fetch waits without a time limit: on an
        // empty queue the frame stands still until an element is put back, and this line in the
        // log shows why.
        if (ZVIVS_SDK_Osa_QueIsEmpty(s->que)) {
            if (kind == ZVIVS_OBJ_ATTR_FEATURE)
                ZVIVS_IDS_WARN("featureAttrQueHandle is empty!\n");
            else
                ZVIVS_IDS_WARN("article_attr_queHandle is empty!\n");
        }
        void* e = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(s->que, &e, ZVIVS_SDK_WAIT_FOREVER) != 0 || !e) {
            ZVIVS_IDS_ERR("Get memory from queue failed, attr type:%d\n", kind);
            continue;
        }
        if (!copyAttr(h, kind, a, e, dst, k)) {
            // An element that could not be filled goes straight back; otherwise the queue would
            // lose one element per failure and in the end block the fetch above.
            ZVIVS_SDK_Osa_QuePut(s->que, e, 0);
            continue;
        }
        dst->attr_data[k++] = static_cast<zvivs_obj_attr_t*>(e);
    }
    dst->attr_num = k;
}

// One alert object: the record already packed for this frame, else a new extension object.
zvivs_pub_obj_info_t* packObj(zvivs_sdk_article_handle_t* h, zvivs_tba_frame_result_t* fr,
                              const zvivs_pub_obj_info_t* src) {
    // Several alerts of a frame may name the same object. Id, type and rectangle must all match to
    // share a record, so the same id with a shifted rectangle gets a new one. Sharing saves queue
    // records, and the attributes are packed just once, at the first alert.
    for (int32_t i = 0; i < fr->ext_obj_nr; ++i) {
        auto* o = static_cast<zvivs_pub_obj_info_t*>(fr->obj_ptr[i]);
        if (o && o->id == src->id && o->type == src->type &&
            memcmp(o->rect, src->rect, sizeof(o->rect)) == 0) {
            ZVIVS_IDS_INFO("Found alert obj %p\n", (void*)o);
            return o;
        }
    }
    // The limit is for the whole frame, across its alerts, and is the smaller of maxExt and 128.
    // ext_obj_nr is not reset in this code, so the frame result must arrive with a correct count,
    // normally 0.
    if (!h->extQue || fr->ext_obj_nr >= h->maxExt || fr->ext_obj_nr >= kMaxExtObjs) {
        ZVIVS_IDS_ERR("ext obj queue is null or ext obj nr(%d) is gt MAX \n", fr->ext_obj_nr);
        return nullptr;
    }
    void* e = nullptr;
    if (ZVIVS_SDK_Osa_QueGet(h->extQue, &e, ZVIVS_SDK_WAIT_FOREVER) != 0 || !e) return nullptr;
    auto* o = static_cast<zvivs_pub_obj_info_t*>(e);
    // The flat copy also brings the engine's attribute pointers. They are cleared before the
    // attributes are packed, so that dst holds just elements of the link object's queues, even
    // when some kinds are dropped.
    memcpy(o, src, kObjSize);
    o->byte_size = kObjSize;
    o->attr_num = 0;
    memset(o->attr_data, 0, sizeof(o->attr_data));
    ZVIVS_SDK_ALG_Article_v1_PackUpAlertObjAttr(h, src, o);
    // Entering the object in obj_ptr does two jobs: later alerts of the frame can find it, and the
    // record stays known to the frame result even if the alert being packed fails.
    fr->obj_ptr[fr->ext_obj_nr++] = o;
    ZVIVS_IDS_INFO(
        "[ARTICLE] Alert: ID:%d type:%d sub type:%d state:%d conf:%d rect:[(%d %d), (%d %d)]\n",
        (int)o->id, o->type, o->sub_type, o->state, o->conf, o->rect[0], o->rect[1], o->rect[2],
        o->rect[3]);
    return o;
}

// The objects of one alert: at most 10 in the single form, at most the objects per alert in the
// list.
int32_t ZVIVS_SDK_ALG_Article_v1_PackUpAlertObj(zvivs_sdk_article_handle_t* h,
                                                zvivs_tba_frame_result_t* fr,
                                                const zvivs_alert_info_t* src,
                                                zvivs_alert_info_t* dst,
                                                zvivs_pub_obj_info_t** ownList) {
    int32_t single = src->obj_nr;
    if (single > ZVIVS_ALERT_OBJ_MAX) {
        ZVIVS_IDS_WARN("One alert with multi objs, obj num too lager\n");
        single = ZVIVS_ALERT_OBJ_MAX;
    }
    // Clears the engine's pointers that came with the flat copy of the alert, so that after an
    // early failure the unfilled entries are null.
    memset(dst->obj_info, 0, sizeof(dst->obj_info));
    for (int32_t i = 0; i < single; ++i) {
        // A null source entry keeps its position as null, since index i is used on both sides. It
        // does not count as a failure, unlike an object that exists but cannot be packed.
        if (!src->obj_info[i]) continue;
        dst->obj_info[i] = packObj(h, fr, src->obj_info[i]);
        if (!dst->obj_info[i]) return ZVIVS_VDS_EFAIL;
    }
    dst->obj_nr = single;
    int32_t list = src->obj_info_ext ? src->obj_nr_ext : 0;
    // ownList is the alert slot's own array, and the host must have given it room for
    // objs_per_alert entries. With a cap of 20, a list of 25 objects keeps its first 20.
    int32_t cap = h->rec.objs_per_alert;
    if (list > cap) {
        ZVIVS_IDS_WARN("One alert with multi objs, obj num too lager\n");
        list = cap;
    }
    if (src->obj_nr_ext > 0 && !src->obj_info_ext) ZVIVS_IDS_WARN("No alert obj output\n");
    for (int32_t i = 0; i < list; ++i) {
        ownList[i] = src->obj_info_ext[i] ? packObj(h, fr, src->obj_info_ext[i]) : nullptr;
        // One object that cannot be packed fails the whole alert, so an alert does not go out with
        // part of its objects silently gone.
        if (src->obj_info_ext[i] && !ownList[i]) return ZVIVS_VDS_EFAIL;
    }
    dst->obj_nr_ext = list;
    dst->obj_info_ext = ownList;
    return 0;
}

// Packs one engine alert into the next free slot of the frame result: head, then objects, then
// function information, then rule. The slot counts just when alert_nr is advanced at the end, so
// after a failure the next alert reuses it.
void packAlert(zvivs_sdk_article_handle_t* h, zvivs_tba_frame_result_t* fr,
               const zvivs_alert_info_t* src, int32_t cid, int32_t fid) {
    // Slots lie back to back, 312 bytes apart: with two alerts already packed, the next one starts
    // at byte 624.
    auto* dst = reinterpret_cast<zvivs_alert_info_t*>(static_cast<uint8_t*>(fr->alerts) +
                                                      (size_t)kAlertSize * (size_t)fr->alert_nr);
    // The slot's object list and rule record belong to the host. The flat copy replaces both
    // pointers with the engine's, so they are saved before and put back after it.
    auto** ownList = dst->obj_info_ext;
    zvivs_rule_cfg_t* ownRule = dst->rule;
    memcpy(dst, src, kAlertSize);
    dst->obj_info_ext = ownList;
    dst->rule = ownRule;
    if (ZVIVS_SDK_ALG_Article_v1_PackUpAlertObj(h, fr, src, dst, ownList) != 0) {
        ZVIVS_IDS_ERR("Pack up result failed, current obj_nr:%d, obj_nr_ext:%d\n", src->obj_nr,
                      src->obj_nr_ext);
        // The flat copy left the engine's function pointers in the slot. They are cleared so that
        // whoever frees function blocks later does not free engine memory. Objects packed before
        // the failure stay in fr->obj_ptr.
        dst->function_nr = 0;
        memset(dst->function_info_ptr, 0, sizeof(dst->function_info_ptr));
        return;
    }
    int32_t fn = src->function_nr > ZVIVS_RULE_FUNC_MAX ? ZVIVS_RULE_FUNC_MAX : src->function_nr;
    memset(dst->function_info_ptr, 0, sizeof(dst->function_info_ptr));
    // Entries that are null, of size 0 or impossible to copy are skipped and the rest move up, so
    // function_info_ptr[0] to [kept - 1] are non-null. A position here may therefore differ from
    // the engine's.
    int32_t kept = 0;
    for (int32_t f = 0; f < fn; ++f) {
        const zvivs_func_info_head_t* info =
            static_cast<const zvivs_func_info_head_t*>(src->function_info_ptr[f]);
        if (!info) {
            ZVIVS_IDS_WARN("Alert function is NULL.\n");
            continue;
        }
        if (info->byte_size == 0) {
            ZVIVS_IDS_WARN("Alert function size is 0.\n");
            continue;
        }
        void* copy = tempCopy(h, info, info->byte_size, "tba_v1_temp_function_info");
        if (!copy) continue;
        // A numeric analysis carries its table (count at 172, 256-byte entries at 176): the
        // frame's copy gets a table of its own, which the link object frees with the block.
        if (info->func_type == kNumericAnalysis &&
            info->byte_size >= kNumericTableAt + sizeof(void*)) {
            const int32_t rows = rd32(info, kNumericRowsAt);
            const void* table = rdPtr(info, kNumericTableAt);
            // With 3 rows, 3 * 256 = 768 bytes are copied. No rows or no table gives null without
            // an allocation.
            void* own = rows > 0 && table ? tempCopy(h, table, (size_t)rows * kNumericRowBytes,
                                                     "tba_v1_temp_func_numeric_analysis")
                                          : nullptr;
            if (rows > 0 && table && !own)
                ZVIVS_IDS_ERR("copy of the numeric-analysis table (%d rows) failed\n", rows);
            // The copied pointer is replaced in every case, also with null, since the engine's
            // table does not belong to the frame. With null the row count is set to 0 too, so that
            // a reader does not walk a missing table.
            wrPtr(copy, kNumericTableAt, own);
            if (!own) wr32(copy, kNumericRowsAt, 0);
        }
        dst->function_info_ptr[kept++] = copy;
    }
    dst->function_nr = kept;
    if (!src->rule) {
        ZVIVS_IDS_ERR("Alert result iAlert=%d, rule(%p) is NULL!!!\n", fr->alert_nr,
                      (void*)src->rule);
        // An alert without a rule is still reported; its rule record is zeroed so that it does not
        // show the rule of an earlier frame.
        memset(ownRule, 0, sizeof(*ownRule));
    } else {
        memcpy(ownRule, src->rule, sizeof(*ownRule));
        // Drops the engine's pointer first, so that base_info is null when the rule has none. If
        // the copy below fails it is null as well.
        ownRule->base_info = nullptr;
        if (!src->rule->base_info) {
            ZVIVS_IDS_WARN("Alert base_info size is 0.\n");
        } else {
            // The size of the block depends on base_type, and the block itself is not asked for
            // it: 268 bytes for type 3, 160 for the others. A new type with a larger block needs a
            // case here, or its copy would be cut short.
            size_t size = src->rule->base_type == 3 ? 268 : 160;
            ownRule->base_info =
                tempCopy(h, src->rule->base_info, size, "article_v1_temp_base_info");
        }
    }
    (void)cid;
    (void)fid;
    fr->alert_nr++;
}

// The trajectory (137) of an output object into a record of the trajectory queue: the attribute
// head, then room for 100 centre points and 100 sizes in the same element.
constexpr int32_t kTrajPoints = 100;
// Attaches one trajectory to an output object. Unlike the alert attributes, a missing queue or
// element is an error here, and the caller then ends the object list at this object.
int32_t passTrajectory(zvivs_sdk_article_handle_t* h, const zvivs_alg_tba_meta_t* m,
                       zvivs_pub_obj_info_t* d) {
    zvivs_tba_attr_que_t* s = attrSlot(h, 137);
    if (!s) {
        ZVIVS_IDS_ERR("trajeAttrQueHandle is NULL!\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (ZVIVS_SDK_Osa_QueIsEmpty(s->que)) ZVIVS_IDS_WARN("trajeAttrQueHandle is empty!\n");
    void* e = nullptr;
    if (ZVIVS_SDK_Osa_QueGet(s->que, &e, ZVIVS_SDK_WAIT_FOREVER) != 0 || !e) {
        ZVIVS_IDS_ERR("Get trajeAttr memory from queue failed!\n");
        return ZVIVS_VDS_EFAIL;
    }
    auto* t = static_cast<zvivs_attr_traj_t*>(e);
    // The arrays live in the same queue element, right behind the head, so both pointers can be
    // rebuilt on each use and nothing has to be freed apart. The element must have the 1328 bytes
    // worked out in the assertion below.
    uint8_t* storage = static_cast<uint8_t*>(e) + sizeof(zvivs_attr_traj_t);
    memset(t, 0, sizeof(*t));
    t->byte_size = sizeof(*t);
    t->attrType = 137;
    t->center_point = reinterpret_cast<zvivs_traj_point_t*>(storage);
    t->size =
        reinterpret_cast<zvivs_traj_size_t*>(storage + sizeof(zvivs_traj_point_t) * kTrajPoints);
    // The count is brought into 0 to 100. Of a trajectory with 130 points the first 100 entries
    // are kept.
    int32_t n = m->u.traj.num < 0 ? 0 : m->u.traj.num;
    if (n > kTrajPoints) n = kTrajPoints;
    if (m->u.traj.points)
        memcpy(t->center_point, m->u.traj.points, sizeof(zvivs_traj_point_t) * (size_t)n);
    if (m->u.traj.sizes) memcpy(t->size, m->u.traj.sizes, sizeof(zvivs_traj_size_t) * (size_t)n);
    t->point_nr = n;
    if (d->attr_num < ZVIVS_OBJ_ATTR_MAX)
        d->attr_data[d->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(t);
    return 0;
}
// Ties the head and the 100 points and sizes to the element size the queue is built with. If one
// of the structs changes, the build stops here instead of letting the copies run past the element.
static_assert(sizeof(zvivs_attr_traj_t) +
                      (sizeof(zvivs_traj_point_t) + sizeof(zvivs_traj_size_t)) * kTrajPoints ==
                  1328,
              "a trajectory element of the queue holds 100 points");

// Writes the engine's object list into the host's flat arrays, which share one index: record i of
// obj_info belongs to obj_inout_region[i], obj_inoutRegion[i] and obj_fitSize[i]. Bit 2 of policy
// adds trajectories and move values.
void outputObjects(zvivs_sdk_article_handle_t* h, zvivs_tba_frame_result_t* fr,
                   const zvivs_alg_tba_output_t* out, const void* region,
                   const zvivs_pic_v2_t* image, int32_t policy) {
    if (!fr->obj_info || !out->obj_ptr) {
        ZVIVS_IDS_ERR("obj_info is NULL!\n");
        return;
    }
    int32_t n = out->obj_nr;
    if (n > h->rec.trk_capacity) {
        ZVIVS_IDS_WARN("output objects(%d) cut to %d\n", n, h->rec.trk_capacity);
        // The host's arrays are filled up to the tracking capacity given at creation; objects
        // beyond it are dropped from the end.
        n = h->rec.trk_capacity;
    }
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_pub_obj_info_t& s = out->obj_ptr[i];
        auto* d = reinterpret_cast<zvivs_pub_obj_info_t*>(static_cast<uint8_t*>(fr->obj_info) +
                                                          (size_t)kObjSize * i);
        // The record is cleared and then filled field by field, so the engine's attribute pointers
        // do not get in, and attr_num starts at 0 for passTrajectory to append to.
        memset(d, 0, kObjSize);
        d->byte_size = kObjSize;
        d->id = s.id;
        d->type = s.type;
        d->sub_type = s.sub_type;
        d->conf = s.conf;
        d->state = s.state;
        memcpy(d->rect, s.rect, sizeof(d->rect));
        int32_t in = 0;
        // Without a region or a V2 picture the flag stays 0, as the picture's size is needed to
        // scale the rectangle.
        if (region && image) {
            int16_t px[4];
            for (int k = 0; k < 4; ++k)
                px[k] = (int16_t)(((int32_t)s.rect[k] * ((k & 1) ? image->height : image->width) +
                                   512) /
                                  1024);
            in = ZVIVS_SDK_CheckRegionFilter(static_cast<const zvivs_sdk_region_filter_t*>(region),
                                             px,
                                             ZVIVS_SDK_ConvertPubTypeToAlgType((uint32_t)s.type));
        }
        fr->obj_inout_region[i] = in;
        fr->obj_inoutRegion[i] = 0;
        fr->obj_fitSize[i] = 0;
        ZVIVS_IDS_INFO(
            "Tba Obj Info:CID:%d, FID:%d, ID:%d, Type:%d, sub type:%d, rect:[%d,%d],[%d,%d], "
            "conf:%d, state:%d, "
            "inout_region:%d\n",
            image ? (int)image->camera_id : -1, image ? (int)image->index : -1, (int)d->id, d->type,
            d->sub_type, d->rect[0], d->rect[1], d->rect[2], d->rect[3], d->conf, d->state, in);
        if (!(policy & 2)) continue;
        int32_t an = s.attr_num > ZVIVS_OBJ_ATTR_MAX ? ZVIVS_OBJ_ATTR_MAX : s.attr_num;
        for (int32_t k = 0; k < an; ++k) {
            const auto* m = reinterpret_cast<const zvivs_alg_tba_meta_t*>(s.attr_data[k]);
            if (!m) continue;
            if (m->kind == 137) {
                if (passTrajectory(h, m, d) != 0) {
                    // The current object has its fields filled in already, so it counts. A failure
                    // at index 4 gives 5 objects, and the remaining ones are not reported.
                    fr->obj_info_nr = i + 1;
                    return;
                }
            } else if (m->kind == 104) {
                fr->obj_inoutRegion[i] = m->u.motion;  // the object's move value
            }
        }
    }
    fr->obj_info_nr = n;
}

// Delivers a heat map on every (heatInterval + 1)th call and marks the other frames as having
// none. With interval 2, the first two calls raise the counter to 1 and 2, and the third fetches a
// map and starts again from 0.
void heatMap(zvivs_sdk_article_handle_t* h, zvivs_tba_frame_result_t* fr) {
    if (!fr->heatmap) return;
    // Zero columns and rows mean that this frame has no map. They are written before the early
    // returns, so that sizes from an earlier use of the buffer do not pass as a new map.
    wr32(fr->heatmap, 8, 0);
    wr32(fr->heatmap, 12, 0);
    if (!h->heatEnabled) return;
    if (h->heatInterval != 0 && h->heatCounter < h->heatInterval) {
        h->heatCounter++;
        return;
    }
    // Reset before the engine is asked, so after a failed fetch the next try comes a full interval
    // later, not on the next frame.
    h->heatCounter = 0;
    zvivs_alg_tba_heat_map_s q;
    memset(&q, 0, sizeof(q));
    q.byte_size = 120;
    if (ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_TBA_CMD_GET_HEATMAPS, &q) != 0 || !q.map)
        return;
    // The product is formed in 64 bits, so that large dimensions cannot overflow and slip under
    // the limit. For example, 400 rows by 300 columns make 120000 bytes, more than 101376, and the
    // map is left out.
    if (q.rows <= 0 || q.cols <= 0 || (int64_t)q.rows * q.cols > kHeatMapBytes) return;
    wr32(fr->heatmap, 8, q.cols);
    wr32(fr->heatmap, 12, q.rows);
    memcpy(rdPtr(fr->heatmap, 16), q.map, (size_t)q.rows * (size_t)q.cols);
}

// A count of the staff record outside [0, capacity] is refused: the record holds no more.
bool staffCount(int32_t n, int32_t capacity, const char* what, int32_t staff) {
    // The counts come from the host and set the length of the copies in ConvertStaff, so each is
    // tested here before it is used. A staff index of -1 in the log means the number of sets
    // itself.
    if (n >= 0 && n <= capacity) return true;
    ZVIVS_IDS_ERR("staff %d: %s %d is wrong, at most %d!\n", staff, what, n, capacity);
    return false;
}

int32_t engineControl(zvivs_sdk_article_handle_t* h, int32_t cmd, void* prm, const char* what) {
    int32_t rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, cmd, prm);
    if (rc != 0)
        ZVIVS_IDS_ERR("%s failed, status:%d\n", what, rc);
    else
        ZVIVS_IDS_INFO("%s success\n", what);
    return rc;
}

}  // namespace

extern "C" {

// The host's staff sets in the engine's staff record: per set its polygon, its vertical staffs, one
// real height for them (the first vertical length: the fit takes objects of one height), at most
// one horizontal staff and its length.
int32_t ZVIVS_SDK_ALG_Article_v1_ConvertStaff(const void* list, zvivs_staff_info_t* out) {
    // Reads the host's record by byte offsets and stops at the first count out of range. On
    // kStaffRefused, out may be partly filled and must not be used; control type 8 then returns
    // before calling the engine.
    const uint8_t* b = static_cast<const uint8_t*>(list);
    memset(out, 0, sizeof(*out));
    out->byte_size = sizeof(*out);
    const int32_t n = rd32(b, kStaffCountAt);
    if (!staffCount(n, ZVIVS_STAFF_MAX_REGIONS, "staff num", -1)) return kStaffRefused;
    out->staff_region_nr = n;
    for (int32_t i = 0; i < n; ++i) {
        // Sets have a fixed size whatever their counts, so set 1 starts at 12 + 452 = 464 and set
        // 2 at 916.
        const uint8_t* set = b + kStaffSetsAt + kStaffSetBytes * (size_t)i;
        zvivs_staff_region_t& r = out->regions[i];
        r.point_num = rd32(set, 0);
        if (!staffCount(r.point_num, ZVIVS_STAFF_MAX_POINTS, "point num", i)) return kStaffRefused;
        memcpy(r.points, set + kSetPointsAt, sizeof(zvivs_point_t) * (size_t)r.point_num);
        r.line_nr = rd32(set, kSetLineNrAt);
        if (!staffCount(r.line_nr, ZVIVS_STAFF_MAX_LINES, "staff line num", i))
            return kStaffRefused;
        memcpy(r.lines, set + kSetLinesAt, sizeof(zvivs_calibrate_line_t) * (size_t)r.line_nr);
        r.world_dist = rd32(set, kSetLengthsAt);
        // The engine's region has one length for its vertical staffs. Lengths that differ from the
        // first are logged but do not refuse the set: with 170, 170 and 180, the third is named
        // and 170 is used.
        for (int32_t k = 1; k < r.line_nr; ++k)
            if (rd32(set, kSetLengthsAt + 4 * (size_t)k) != r.world_dist)
                ZVIVS_IDS_WARN(
                    "staff %d: vertical staff %d is %d long, the calibration takes all as %d\n", i,
                    k, rd32(set, kSetLengthsAt + 4 * (size_t)k), r.world_dist);
        const int32_t horiz = rd32(set, kSetHorizNrAt);
        // The host's layout has eight horizontal slots but the engine's region takes one line, so
        // 2 or more is refused instead of being cut to the first.
        if (horiz < 0 || horiz > 1) {
            ZVIVS_IDS_INFO("horiz line num %d is wrong!\n", horiz);
            return kStaffRefused;
        }
        if (horiz == 1) memcpy(&r.reference_line, set + kSetHorizAt, sizeof(r.reference_line));
        r.reference_length = rd32(set, kSetHorizLengthAt);
    }
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_v1_Init(void) {
    // Must come before the first engine call, as the weak symbols may be null.
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("TBA init failed, status:%d\n", ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t rc = ZVIVS_ALG_TBA_ARTICLE_Init();
    if (rc != 0) {
        ZVIVS_IDS_ERR("TBA init failed, status:%d\n", rc);
        return rc;
    }
    zvivs_alg_debugcmd_reg_t reg;
    memset(&reg, 0, sizeof(reg));
    reg.byte_size = sizeof(reg);
    reg.cbFunc = debugReg;
    // The null handle marks a call to the library itself, made before an instance exists. A failed
    // registration is just logged, because the engine can work without debug commands.
    rc = ZVIVS_ALG_TBA_ARTICLE_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg);
    if (rc != 0)
        ZVIVS_IDS_WARN("reg article deubg cmd error: %d\n", rc);
    else
        ZVIVS_IDS_INFO("reg article deubg cmd success\n");
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_v1_DeInit(void) {
    return ZVIVS_ALG_TBA_ARTICLE_DeInit ? ZVIVS_ALG_TBA_ARTICLE_DeInit() : ZVIVS_VDS_EFAIL;
}

// Builds the handle, asks the engine how much heap it needs, allocates that and creates the engine
// with it. *out gets the handle at the very end, once everything has succeeded.
int32_t ZVIVS_SDK_ALG_Article_v1_Create(void** out, void* record) {
    if (!out || !record) {
        ZVIVS_IDS_ERR("Parameter hndl(%p) or param(%p) is null\n", (void*)out, record);
        return ZVIVS_VDS_EPARAM;
    }
    const zvivs_tba_create_t* r = static_cast<const zvivs_tba_create_t*>(record);
    ZVIVS_SDK_Utils_MemHndl mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(r->mem);
    zvivs_sdk_article_handle_t* h =
        static_cast<zvivs_sdk_article_handle_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(
            mem, sizeof(zvivs_sdk_article_handle_t), "article_v1_handle"));
    if (!h) {
        ZVIVS_IDS_ERR("Malloc for tba article obj failed, malloc size:%lu\n",
                      (unsigned long)sizeof(zvivs_sdk_article_handle_t));
        return ZVIVS_VDS_EFAIL;
    }
    h->mem = mem;
    // Flat copies into the handle give the engine addresses that last as long as the handle. When
    // no video info is given, h->video stays zeroed.
    memcpy(&h->rec, r, sizeof(h->rec));
    h->platform = r->platform;
    if (r->video) memcpy(&h->video, r->video, sizeof(h->video));
    h->useHeatmap = r->heatmap;
    h->sourceMode = r->source_code == 1 ? 1 : 0;
    h->policySwitch = r->obj_info ? 1 : 0;
    h->maxAlerts = r->max_alert_nr;
    h->maxExt = r->objs_per_alert;
    // The link object's bridge block has the object queue at 0 and the address of the attribute
    // slots at 40. Without the block, alerts that name objects cannot be packed, since packObj
    // refuses a null queue.
    if (r->bridge_block) {
        h->extQue = static_cast<ZVIVS_SDK_Osa_QueHndl>(rdPtr(r->bridge_block, 0));
        h->attrQue = static_cast<zvivs_tba_attr_que_t*>(rdPtr(r->bridge_block, 40));
    }
    // Common way out of a failed creation: frees the heap if there is one, then the handle. It
    // does not release an engine, so that has to happen before it is called.
    auto fail = [&](int32_t st) {
        if (h->heap) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h->heap);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h);
        *out = nullptr;
        return st;
    };
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_TBA_Create return error! ret=%d\n", ZVIVS_VDS_EFAIL);
        return fail(ZVIVS_VDS_EFAIL);
    }
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    scene.byte_size = sizeof(scene);
    scene.scene = r->scene_type;
    scene.func = r->mode;
    scene.sub_func = r->scene_subfunc;
    scene.subscene = r->sub_scene;
    // The light values are mapped: image type 1 becomes 3, 2 stays 2, and other values become 1.
    scene.imagelight = r->image_type == 1 ? 3 : r->image_type == 2 ? 2 : 1;
    scene.channels = r->max_channel_nr;
    h->switches.attr_feat_disabled = r->attr_feature_disabled;
    h->caps.byte_size = sizeof(h->caps);
    h->caps.max_rule_num = r->max_rule_nr;
    h->caps.max_alarm_num = r->max_alert_nr;
    h->caps.max_od_obj_num = r->det_capacity;
    h->caps.max_ot_obj_num = r->trk_capacity;
    // caps and switches sit in the handle rather than on the stack, so this pointer stays valid
    // after Create returns.
    h->caps.switches = &h->switches;
    zvivs_tba_mem_cfg_t memCfg;
    memset(&memCfg, 0, sizeof(memCfg));
    memCfg.byte_size = sizeof(memCfg);
    zvivs_alg_tba_create_t prm;
    memset(&prm, 0, sizeof(prm));
    prm.byte_size = sizeof(prm);
    prm.platform_config = &h->platform;
    prm.p_mem_cfg = &memCfg;
    prm.pvideo_info = &h->video;
    prm.article_weight_path = r->model_path;
    prm.scene = &scene;
    prm.capability = &h->caps;
    // Size query: the engine reads the creation parameters and writes the heap size into memCfg.
    // The parameters must therefore be complete by now, or the size would not fit the engine
    // created later.
    zvivs_alg_mem_t q;
    memset(&q, 0, sizeof(q));
    q.byte_size = sizeof(q);
    q.mem_cfg = &memCfg;
    wrPtr(&q, 8, &prm);
    int32_t rc = ZVIVS_ALG_TBA_ARTICLE_Control(nullptr, ZVIVS_ALG_CMD_MEM, &q);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Get tba article mem size failed, status:%d\n", rc);
        return fail(rc);
    }
    if (memCfg.heap_size > 0) {
        h->heap = ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(mem, memCfg.heap_size, "tba_article_heap");
        if (!h->heap) return fail(ZVIVS_VDS_EFAIL);
    }
    // prm.p_mem_cfg points to this same memCfg, so setting the address here is enough for the
    // engine to find its heap. If it asked for no heap, the address stays null.
    memCfg.heap_addr = h->heap;
    rc = ZVIVS_ALG_TBA_ARTICLE_Create(&h->engine, &prm);
    if (rc != 0 || !h->engine) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_TBA_Create return error! ret=%d\n", rc);
        ZVIVS_IDS_ERR("Create Handld failed, platform_type:%d\n", (int)h->platform.platform_type);
        // A zero status with a null engine also counts as failure; it becomes -1 so that the
        // caller does not take it for success.
        return fail(rc ? rc : -1);
    }
    if (h->oneVn == 1) {
        zvivs_alert_result_policy_t p;
        memset(&p, 0, sizeof(p));
        p.byte_size = sizeof(p);
        p.kind = 44;
        p.policy_type = 1;
        rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_CMD_SET_ALERT_POLICY, &p);
        if (rc != 0) {
            ZVIVS_IDS_ERR("Set Alert 1Vn failed, status:%d\n", rc);
            int32_t rel = ZVIVS_ALG_TBA_ARTICLE_Release(h->engine);
            if (rel != 0)
                ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_ARTICLE_V1_Delete failed, handle %p,ret=%d\n",
                              h->engine, rel);
            else
                ZVIVS_IDS_INFO("success ZVIVS_ALG_TBA_Release(pObj->alghandle)\n");
            return fail(rc);
        }
        ZVIVS_IDS_INFO("Set Alert 1Vn success\n");
    }
    ZVIVS_IDS_WARN(
        "Create Handld:%p platform_type:%d func:%d, sub_func:%d, article_disabled:%d, "
        "attr_feature_disabled:%d, "
        "db_compare_disabled:%d\n",
        h->engine, (int)h->platform.platform_type, r->mode, r->scene_subfunc, 0,
        r->attr_feature_disabled, 0);
    *out = h;
    return 0;
}

// Handles one frame in a fixed order: gather the metadata, update the rules, ask for the output
// policy, run the engine, then pack alerts, objects and heat map into the frame result. The
// packing must finish before the next run, since it reads the engine's output through pointers.
int32_t ZVIVS_SDK_ALG_Article_v1_Process(void* handle, void* input, void* output,
                                         zvivs_sdk_alg_time_report_t* report) {
    zvivs_sdk_article_handle_t* h = static_cast<zvivs_sdk_article_handle_t*>(handle);
    if (!h || !input || !output) {
        ZVIVS_IDS_ERR("Parameter hndl(%p) or In(%p) or Out(%p) is null\n", handle, input, output);
        return ZVIVS_VDS_EPARAM;
    }
    const zvivs_tba_input_t* in = static_cast<const zvivs_tba_input_t*>(input);
    auto* fr = static_cast<zvivs_tba_frame_result_t*>(output);
    if (!in->pic) {
        ZVIVS_IDS_ERR("Parameter hndl(%p) or In(%p) or Out(%p) is null\n", handle, input, output);
        return ZVIVS_VDS_EPARAM;
    }
    // Room for the three possible items: motion, picture and V2 picture. meta.items points into
    // this local array, so both must stay alive until the engine has run. item_num is always the
    // next free index; without motion data the picture takes index 0.
    zvivs_alg_tba_meta_item_t items[3];
    memset(items, 0, sizeof(items));
    zvivs_alg_tba_metadata_t meta;
    memset(&meta, 0, sizeof(meta));
    meta.byte_size = sizeof(meta);
    // Motion data is passed on just when its field at 64 is 0. The 128 bytes are copied first,
    // then size and kind are set, as the copy would overwrite them.
    if (in->motion && rd32(in->motion, 64) == 0) {
        memcpy(&items[meta.item_num], in->motion, 128);
        items[meta.item_num].byte_size = 128;
        items[meta.item_num].kind = ZVIVS_ALG_TBA_META_FGBG;
        meta.items[meta.item_num] = &items[meta.item_num];
        meta.item_num++;
    }
    items[meta.item_num].byte_size = 128;
    items[meta.item_num].kind = ZVIVS_ALG_TBA_META_PIC_V1;
    items[meta.item_num].data = const_cast<zvivs_pic_t*>(in->pic);
    meta.items[meta.item_num] = &items[meta.item_num];
    meta.item_num++;
    if (in->picV2) {
        items[meta.item_num].byte_size = 128;
        items[meta.item_num].kind = ZVIVS_ALG_TBA_META_PIC_V2;
        items[meta.item_num].data = const_cast<zvivs_pic_v2_t*>(in->picV2);
        meta.items[meta.item_num] = &items[meta.item_num];
        meta.item_num++;
    }
    zvivs_alg_tba_input_t ein;
    memset(&ein, 0, sizeof(ein));
    ein.byte_size = sizeof(ein);
    ein.num = in->trkNum;
    ein.obj_info = reinterpret_cast<const zvivs_alg_tba_obj_t*>(in->trk);
    ein.image_info = in->pic;
    ein.det_info = reinterpret_cast<const zvivs_alg_tba_det_t*>(in->det);
    ein.det_num = in->detNum;
    // Passes the address of buffer_addr1 as if it began an array of plane pointers. This depends
    // on the further plane addresses following it directly in zvivs_pic_t.
    ein.plane_addr = reinterpret_cast<void* const*>(&in->pic->buffer_addr1);
    ein.metadata = &meta;
    const zvivs_ids_alg_comm_t* common = reinterpret_cast<const zvivs_ids_alg_comm_t*>(in->common);
    // With source mode 1 the rules come along with the frame. They are set before the engine runs,
    // so that they apply to this frame. A frame without rules sends no update, and a failed update
    // is logged without ending the frame.
    if (h->sourceMode == 1 && common && common->rules && common->rules->rule_nr > 0) {
        const zvivs_ids_rule_frame_t* rf = common->rules;
        ZVIVS_IDS_INFO(
            "Article config rule: source_mode: %d, rule num: %d, rule :id %d, type %d, inenable "
            "%d, fun_nr %d\n",
            h->sourceMode, rf->rule_nr, (int)rf->rules[0].rule_id, (int)rf->rules[0].type,
            (int)rf->rules[0].rule_en, rf->rules[0].function_nr);
        zvivs_alg_tba_rule_config_t rc;
        memset(&rc, 0, sizeof(rc));
        rc.byte_size = sizeof(rc);
        rc.num = rf->rule_nr;
        rc.rule = rf->rules;
        if (ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_TBA_CMD_UPDATE_RULE, &rc) != 0)
            ZVIVS_IDS_ERR("Update rule failed, status:%d\n", ZVIVS_VDS_EFAIL);
        else
            ZVIVS_IDS_INFO("Update rule success\n");
    }
    int32_t cid = in->pic->image_info.camera_id, fid = in->pic->image_info.index;
    ZVIVS_IDS_INFO("Article:CID: %d, FID:%d, in ot/od num: %d/%d lens:%d light:%d\n", cid, fid,
                   in->trkNum, in->detNum, in->picV2 ? in->picV2->lens : 0,
                   in->picV2 ? in->picV2->light : 0);
    // Starts at 0, so no objects are output if the policy is not asked for. Bit 1 turns the object
    // list on and bit 2 adds attributes: 3 gives both, while 2 alone gives nothing, because the
    // list is then not written at all.
    int32_t policy = 0;
    if (h->policySwitch == 1) {
        int32_t rc = ZVIVS_ALG_TBA_ARTICLE_Control(
            h->engine, ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY, &policy);
        if (rc != 0)
            ZVIVS_IDS_ERR("Get tba output policy error : %d\n", rc);
        else
            ZVIVS_IDS_INFO("Get tba output policy success, cmd:%d, return %d\n",
                           ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY, policy);
    }
    zvivs_alg_tba_output_t out;
    memset(&out, 0, sizeof(out));
    out.byte_size = sizeof(out);
    Stopwatch sw(report);
    // The output is zeroed above, so if the engine fails without writing to it, the alert loop
    // below runs zero times.
    int32_t rc = ZVIVS_ALG_TBA_ARTICLE_Process(h->engine, &ein, &out);
    sw.add(report, (uint32_t)in->trkNum, 1);
    // A failed run still goes through the steps below (its output holds nothing): the heat-map
    // interval counts every frame; the failure is the call's answer.
    if (rc != 0) ZVIVS_IDS_ERR("TBA Article process failed, status:%d\n", rc);
    // The host has slots for maxAlerts alerts; with a limit of 16 and 20 alerts, the first 16 are
    // packed.
    int32_t n = out.alert_nr < h->maxAlerts ? out.alert_nr : h->maxAlerts;
    if (n < out.alert_nr) ZVIVS_IDS_WARN("alerts(%d) cut to %d\n", out.alert_nr, n);
    ZVIVS_IDS_INFO("TBA Article:CID: %d, FID:%d, Alert num: %d\n", cid, fid, n);
    fr->alert_nr = 0;
    for (int32_t i = 0; i < n && out.alert_info_ptr; ++i)
        packAlert(h, fr, &out.alert_info_ptr[i], cid, fid);
    if (h->policySwitch == 1 && (policy & 1))
        outputObjects(h, fr, &out, in->region, in->picV2, policy);
    if (h->useHeatmap == 1) heatMap(h, fr);
    // The engine's status is the result; alerts that could not be packed show up just in the log
    // and in fr->alert_nr.
    return rc;
}

// Dispatches in three stages: the kind first, then for kind CONFIG two commands recognised by cmd,
// then the type. The cmd tests come first, so for those two commands the type does not matter. An
// unknown kind returns 0.
int32_t ZVIVS_SDK_ALG_Article_v1_Control(void* handle, void* control) {
    zvivs_sdk_article_handle_t* h = static_cast<zvivs_sdk_article_handle_t*>(handle);
    if (!h || !control) return ZVIVS_VDS_EPARAM;
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(control);
    int32_t rc = 0;
    switch (c->kind) {
        case ZVIVS_SDK_ALG_CTRL_FLUSH: {
            uint8_t rec[128];
            memset(rec, 0, sizeof(rec));
            wr32(rec, 0, 128);
            // The command goes into the flush record at offset 4, while control type 12 leaves
            // that field at 0.
            wr32(rec, 4, (int32_t)c->cmd);
            rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_CMD_FLUSH, rec);
            if (rc != 0)
                ZVIVS_IDS_ERR("Flush data error: %d\n", rc);
            else
                ZVIVS_IDS_INFO("Flush data: %d\n", rc);
            return rc;
        }
        case ZVIVS_SDK_ALG_CTRL_SOLU_FUNC:
            rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION,
                                               c->param);
            if (rc != 0)
                ZVIVS_IDS_INFO("TBA config solution func control failed, status: %d\n", rc);
            else
                ZVIVS_IDS_WARN("TBA config solution func control success\n");
            return rc;
        case ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB:
            rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK,
                                               c->param);
            if (rc != 0)
                ZVIVS_IDS_ERR("TBA reg trans data callback failed, status: %d\n", rc);
            else
                ZVIVS_IDS_WARN("TBA reg trans data callback successfully\n");
            return rc;
        case ZVIVS_SDK_ALG_CTRL_CONFIG:
            break;
        default:
            return 0;
    }
    if (c->cmd == ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE) {
        rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE,
                                           c->param);
        if (rc != 0)
            ZVIVS_IDS_ERR("UPDATE_QBIC_HANDLE error : %d\n", rc);
        else
            ZVIVS_IDS_WARN("UPDATE_QBIC_HANDLE success : %d\n", rc);
        return rc;
    }
    if (c->cmd == ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY) {
        rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY,
                                           c->param);
        if (rc != 0)
            ZVIVS_IDS_ERR("GET_MOT_OUTPUT_POLICY error : %d\n", rc);
        else
            ZVIVS_IDS_WARN("GET_MOT_OUTPUT_POLICY success : %d\n", rc);
        return rc;
    }
    switch (c->type) {
        case 7: {
            // The IDS layer's list header {list, count at 8}; the engine takes its own rule set.
            struct RuleList {
                // Mirrors the host's header by layout. The count is at 8 just because the pointer
                // before it takes 8 bytes, so the order and sizes of these fields must not change.
                zvivs_rule_cfg_t* rules;
                int32_t count;
                uint32_t reserved;
            };
            const RuleList* list = static_cast<const RuleList*>(c->param);
            zvivs_alg_tba_rule_config_t rc;
            memset(&rc, 0, sizeof(rc));
            rc.byte_size = sizeof(rc);
            // A null list is sent on as zero rules rather than refused.
            rc.num = list ? list->count : 0;
            rc.rule = list ? list->rules : nullptr;
            if (rc.num > 0 && rc.rule)
                ZVIVS_IDS_WARN(
                    "Article config rule: rule num: %d, rule :id %d, type %d, inenable %d, fun_nr "
                    "%d\n",
                    rc.num, (int)rc.rule[0].rule_id, (int)rc.rule[0].type, (int)rc.rule[0].rule_en,
                    rc.rule[0].function_nr);
            return engineControl(h, ZVIVS_ALG_TBA_CMD_UPDATE_RULE, &rc, "Update rule");
        }
        case 9:
            if (!c->param) {
                ZVIVS_IDS_ERR("parameter of cmd update video info(%d) cannot be null\n",
                              (int)c->type);
                return ZVIVS_VDS_EPARAM;
            }
            return engineControl(h, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, c->param, "Update video info");
        case 10: {
            if (!c->param) {
                ZVIVS_IDS_ERR("parameter of cmd calibrate test(%d) cannot be null\n", (int)c->type);
                return ZVIVS_VDS_EPARAM;
            }
            // The test record: the segment at 8 (start x, y, end x, y), the test type at 16.
            zvivs_calibrate_line_t line;
            memcpy(&line, static_cast<const uint8_t*>(c->param) + 8, sizeof(line));
            int32_t testType = rd32(c->param, 16);
            ZVIVS_IDS_INFO("Article test calibrate: test type %d\n", testType);
            // Test type 0 measures a height, so the segment must be vertical: (100, 50) to (100,
            // 300) passes, (100, 50) to (104, 300) is refused before the engine is asked.
            if (testType == 0 && line.start.x != line.end.x) {
                ZVIVS_IDS_ERR("height test mode: the line's coordinate x must be equaled.\n");
                return ZVIVS_VDS_EPARAM;
            }
            if (!ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points) return ZVIVS_VDS_EFAIL;
            int32_t length = 0;
            rc = ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(h->engine, &line, testType,
                                                                  &length);
            if (rc != 0)
                ZVIVS_IDS_ERR("Test calibrate info failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Test calibrate info success,inisde Length: %d\n", length);
            return rc;
        }
        case 8: {
            if (!c->param) {
                ZVIVS_IDS_ERR("calibrate info status error : %d\n", ZVIVS_VDS_EPARAM);
                return ZVIVS_VDS_EPARAM;
            }
            uint8_t staffs[kStaffBytes];
            // Copies the full 1968 bytes whatever the staff count, so the caller must pass a
            // complete record.
            memcpy(staffs, c->param, sizeof(staffs));
            // A negative count means there is nothing to set: the call succeeds and leaves the
            // engine's calibration alone. This must come before ConvertStaff, which would refuse
            // such a count.
            if (rd32(staffs, kStaffCountAt) < 0) return 0;
            zvivs_staff_info_t staff;
            rc = ZVIVS_SDK_ALG_Article_v1_ConvertStaff(staffs, &staff);
            if (rc != 0) {
                ZVIVS_IDS_ERR("calibrate info status error : %d\n", rc);
                return rc;
            }
            if (!ZVIVS_ALG_TBA_Set_calibrate_with_staff) return ZVIVS_VDS_EFAIL;
            // The staffs are drawn in the public coordinate space.
            rc = ZVIVS_ALG_TBA_Set_calibrate_with_staff(h->engine, &staff, 1024, 1024);
            if (rc != 0)
                ZVIVS_IDS_ERR("Set calibrate info failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set calibrate info success\n");
            return rc;
        }
        case 11: {
            if (!c->param) return ZVIVS_VDS_EPARAM;
            if (h->useHeatmap != 1) {
                ZVIVS_IDS_WARN(
                    "please check your configuration if \"tba_use_heatmap\" equals to 1\n");
                return 0;
            }
            int32_t interval = rd32(c->param, 0);
            // A negative interval turns the heat map off. Otherwise the interval is the number of
            // frames skipped between maps: 0 gives one per frame, 4 one in every 5. The counter
            // restarts, so the first map comes after a full interval.
            if (interval < 0) {
                h->heatEnabled = 0;
                return 0;
            }
            h->heatInterval = interval;
            h->heatCounter = 0;
            h->heatEnabled = 1;
            ZVIVS_IDS_INFO("TBA Article: generate heat map per every %d frames \n", interval + 1);
            return 0;
        }
        case 12: {
            uint8_t rec[128];
            memset(rec, 0, sizeof(rec));
            wr32(rec, 0, 128);
            rc = ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, ZVIVS_ALG_CMD_FLUSH, rec);
            ZVIVS_IDS_INFO("Flush TBA data, status=%d\n", rc);
            return rc;
        }
        case 14:
            return engineControl(h, 1032, c->param, "calibration status");
        case 15:
            return engineControl(h, 1033, c->param, "horizontal-line verification");
        case 16:
            return engineControl(h, 1034, c->param, "height-line verification");
        case 17:
            return engineControl(h, 1035, c->param, "mount-angle verification");
        case 19:
            return engineControl(h, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, c->param,
                                 "Set calibrate rect");
        case 20:
            return engineControl(h, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, c->param,
                                 "Test calibrate rect");
        case 21:
            if (!c->param) {
                ZVIVS_IDS_ERR("GetObjInRegion failed with pCmd->prm is null\n");
                return ZVIVS_VDS_EPARAM;
            }
            return engineControl(h, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION, c->param,
                                 "GetObjInRegion");
        case 23:
            return engineControl(h, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, c->param, "Update base map");
        case 25:
            return engineControl(h, 1046, c->param, "Accurate mode");
        case 28:
            ZVIVS_IDS_WARN("Update feature extract handle info, camera_id=%d, alg_handle=%p\n",
                           c->param ? rd32(c->param, 16) : -1,
                           c->param ? rdPtr(c->param, 8) : nullptr);
            // Passes the caller's own cmd on to the engine instead of a fixed command, so cmd must
            // be set correctly as well as the type.
            return ZVIVS_ALG_TBA_ARTICLE_Control(h->engine, (int32_t)c->cmd, c->param);
        case 29:
            return engineControl(h, ZVIVS_ALG_TBA_CMD_UPDATE_DB, c->param,
                                 "Update active databases");
        default:
            ZVIVS_IDS_ERR("Unsupport cmd type:%d\n", (int)c->cmd);
            // An unsupported type is logged but answered with 0, so the caller cannot tell from
            // the status that nothing was done.
            return 0;
    }
}

int32_t ZVIVS_SDK_ALG_Article_v1_Delete(void* handle) {
    zvivs_sdk_article_handle_t* h = static_cast<zvivs_sdk_article_handle_t*>(handle);
    if (!h) return ZVIVS_VDS_EPARAM;
    int32_t rc =
        ZVIVS_ALG_TBA_ARTICLE_Release ? ZVIVS_ALG_TBA_ARTICLE_Release(h->engine) : ZVIVS_VDS_EFAIL;
    // A failed release is logged and the memory is freed all the same, so the handle is invalid
    // after this call whatever happened, and a second Delete on it is not allowed.
    if (rc != 0)
        ZVIVS_IDS_ERR("release TBA Article handle(%p) failed, status:%d\n", h->engine, rc);
    else
        ZVIVS_IDS_INFO("TBA Article handle(%p) successfully released\n", h->engine);
    // Taken out of the handle first, because the handle itself is freed with it. The heap goes
    // after the engine that works in it.
    ZVIVS_SDK_Utils_MemHndl mem = h->mem;
    if (h->heap) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h->heap);
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h);
    return 0;
}

}  // extern "C"

// The table through which the link calls this bridge. The entries are matched by position, so they
// must follow the member order of zvivs_sdk_alg_ops_t. A const object at namespace scope is local
// to its file unless declared extern before, so other files depend on such a declaration in a
// header.
const zvivs_sdk_alg_ops_t ARTICLE_V1 = {
    ZVIVS_SDK_ALG_Article_v1_Create,  ZVIVS_SDK_ALG_Article_v1_Process,
    ZVIVS_SDK_ALG_Article_v1_Control, ZVIVS_SDK_ALG_Article_v1_Delete,
    ZVIVS_SDK_ALG_Article_v1_Init,    ZVIVS_SDK_ALG_Article_v1_DeInit,
};
