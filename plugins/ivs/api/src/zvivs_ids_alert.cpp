// Alert packing: the rule engine's and FAOA's alerts of a frame copied into the result, each with
// its own rule, geometry and function informations, its objects as alert objects with the frame
// object's attributes and copies of the engine's, the heat map and the alert objects' trajectories.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/links/zvivs_sdk_attr_copy.h"

namespace {

// Comes to 101376 bytes, at one byte a cell. The heat map packer tests width times height against
// it before copying.
constexpr size_t kHeatMapBytes = 352 * 288;

// Pairs a function type with the size of its information block. A block carries its type at offset
// 4 but its length is not read from it, so the number of bytes to copy has to come from here.
struct FuncSize {
    uint32_t type;
    uint32_t bytes;
};

// A type must be listed here to be copied into a result; one that is not leaves its slot cleared.
// The size goes straight into a memcpy, so a new entry has to fit both the source block and the
// function block the result owns.
const FuncSize kFuncSizes[] = {
    {0x10001, 292}, {0x10002, 308}, {0x10003, 296}, {0x10004, 184}, {0x10005, 308}, {0x10006, 272},
    {0x10007, 164}, {0x1000B, 292}, {0x10019, 128}, {0x1004A, 128}, {0x10049, 320}, {0x10056, 296},
    {0x10091, 512}, {0x10097, 256}, {0x1001A, 256}, {0x10021, 256}, {0x10022, 256}, {0x10023, 256},
    {0x10024, 256}, {0x10025, 256}, {0x10026, 256}, {0x10027, 256}, {0x10028, 256}, {0x10029, 256},
    {0x10035, 256}, {0x10040, 256}, {0x10041, 256}, {0x10043, 256}, {0x10047, 256}, {0x10057, 256},
    {0x10059, 256}, {0x10060, 256}, {0x10065, 256}, {0x10067, 256}, {0x10068, 256}, {0x10069, 256},
    {0x10074, 256}, {0x10078, 256}, {0x10083, 256}, {0x10087, 256},
};

// Searches from the top and returns the first match, so 0x10097 gives 256. No entry has size 0,
// which lets the caller read 0 as an unsupported type.
uint32_t funcBytes(uint32_t type) {
    for (const FuncSize& f : kFuncSizes)
        if (f.type == type) return f.bytes;
    return 0;
}

// Function slots in use per alert, held between 1 and ZVIVS_RULE_FUNC_MAX: a caps_valid of 0 or
// less counts as 1. Clearing an alert hooks up this many blocks and packing a rule fills no more
// than that, so both must keep using this one function.
int32_t fCount(const zvivs_ids_obj_t* obj) {
    int32_t f = obj->caps.caps_valid > 0 ? obj->caps.caps_valid : 1;
    return f > ZVIVS_RULE_FUNC_MAX ? ZVIVS_RULE_FUNC_MAX : f;
}

// Holds only for a result that lies at the start of its zvivs_ids_result_elem_t, where the list of
// alert objects and their sources is kept. A zvivs_vds_result_t made on its own must not come
// here.
zvivs_ids_result_elem_t* elemOf(zvivs_vds_result_t* res) {
    return reinterpret_cast<zvivs_ids_result_elem_t*>(res);
}

// Alert objects a result may hold. A later set-up command can raise the handle's capacity, but
// the alerts' object arrays and the alert-object pool keep the size they were built with: going
// past it would write beyond the arrays and, once this result held the whole pool, wait for an
// element no release could bring.
int32_t extCap(const zvivs_ids_obj_t* obj) {
    // With 32 built and 64 asked for the answer is 32; with 32 built and 16 asked for it is 16. A
    // lowered capacity therefore takes effect, a raised one stops at the built size.
    return obj->alert_obj_cap < obj->rq.alert_ext_cap ? obj->alert_obj_cap : obj->rq.alert_ext_cap;
}

// Copies the rule, its geometry and its functions by value into blocks the result already has. dst
// must have gone through ZVIVS_IDS_Result_ClearAlertInfo first: that hooks up the blocks, zeroes
// them and sets function_nr to 0. An alert without a rule gets no functions either, because the
// return comes before both copies.
void ZVIVS_IDS_Result_PackAlertRuleInfo(zvivs_ids_obj_t* obj, const zvivs_alert_info_t* src,
                                        zvivs_alert_info_t* dst) {
    const zvivs_rule_cfg_t* sr = src->rule;
    if (!sr) {
        ZVIVS_IDS_WARN("alert has no rule info\n");
        return;
    }
    // Fields are copied one at a time because a copy of the whole struct would overwrite
    // dr->base_info and the function pointers with the source's own, and the result would lose its
    // blocks.
    zvivs_rule_cfg_t* dr = dst->rule;
    dr->byte_size = sizeof(zvivs_rule_cfg_t);
    dr->rule_id = sr->rule_id;
    dr->base_type = sr->base_type;
    dr->word12 = sr->word12;
    dr->word96 = sr->word96;
    dr->camera_id = sr->camera_id;
    if (sr->base_info) {
        // The length of the geometry depends on the base type. Types 0 and 1 take 160 bytes, type
        // 3 takes 268 because a second line follows the first, with its point count at offset 128.
        // For another type nothing is copied and base_info keeps its zeros.
        switch (sr->base_type) {
            case 0:
                memcpy(dr->base_info, sr->base_info, 160);
                ZVIVS_IDS_INFO("Alert Get Rule Line point_num=%d\n",
                               zvivs_rd<int32_t>(sr->base_info, 4));
                break;
            case 1:
                memcpy(dr->base_info, sr->base_info, 160);
                ZVIVS_IDS_INFO("Alert Get Rule Region point_num=%d\n",
                               zvivs_rd<int32_t>(sr->base_info, 4));
                break;
            case 3:
                memcpy(dr->base_info, sr->base_info, 268);
                ZVIVS_IDS_INFO("Alert Get Rule Fense aboveline point_num=%d\n",
                               zvivs_rd<int32_t>(sr->base_info, 4));
                ZVIVS_IDS_INFO("Alert Get Rule Fense belowline point_num=%d\n",
                               zvivs_rd<int32_t>(sr->base_info, 128));
                break;
            default:
                break;
        }
    }
    int32_t n = src->function_nr < 0 ? 0 : src->function_nr;
    int32_t f = fCount(obj);
    // Three limits apply: the source's own count, the slots hooked up for this handle, and the
    // length of the pointer arrays. With 5 source functions and f at 3, the first three are packed
    // and the rest dropped.
    for (int32_t k = 0; k < n && dst->function_nr < f && k < ZVIVS_RULE_FUNC_MAX; ++k) {
        const uint8_t* s = static_cast<const uint8_t*>(src->function_info_ptr[k]);
        uint8_t* d = static_cast<uint8_t*>(dst->function_info_ptr[dst->function_nr]);
        if (!d) break;
        // A null source block is given type 0, which is not in the size table, so it takes the
        // same path as an unsupported type.
        uint32_t type = s ? zvivs_rd<uint32_t>(s, 4) : 0;
        ZVIVS_IDS_INFO("Get camera %d alert 0x%x of rule id %d\n", (int)sr->camera_id, type,
                       (int)sr->rule_id);
        uint32_t bytes = s ? funcBytes(type) : 0;
        // An unsupported function still uses up its slot: the block stays zeroed and function_nr
        // goes up below. Slot k of the result thus matches function k of the source, even when one
        // in the middle could not be copied.
        if (bytes == 0) {
            ZVIVS_IDS_WARN("Alert function type: %d, type is unsupport!\n", (int)type);
        } else {
            memcpy(d, s, bytes);
            // This type holds a pointer at offset 176 to a block of records, 256 bytes each, with
            // their count at 172. The flat copy has just brought over the source's pointer, so the
            // records need a copy of their own; a count of 3 takes 768 bytes.
            if (type == 0x10097) {
                int32_t cnt = zvivs_rd<int32_t>(s, 172);
                const void* block = zvivs_rd<const void*>(s, 176);
                void* copy = nullptr;
                if (cnt > 0 && block) {
                    copy = ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, (size_t)cnt * 256);
                    if (copy) memcpy(copy, block, (size_t)cnt * 256);
                }
                // Written in every case, also when copy is null, so the result never keeps a
                // pointer into the source's memory. A reader has to test this pointer and not go
                // by the count alone.
                memcpy(d + 176, &copy, sizeof(copy));
            }
        }
        dst->function_nr++;
    }
    // The rule's function pointers name the same blocks as the alert's, so the functions need no
    // second copy here, only the same count.
    dr->function_nr = dst->function_nr;
}

// Elements of the rule-engine attribute pools, by slot, that the result being packed holds.
struct EngineHeld {
    // Starts at zero for each result, since the entry point makes a new EngineHeld per call. One
    // instance has to be passed through alerts and trajectories alike, or the count would fall
    // short of what the result holds.
    uint32_t bySlot[ZVIVS_IDS_TBA_ATTR_SLOTS] = {};
    // The index comes from pointer subtraction, so slot must point into obj->rq.attr->tba of the
    // same handle, and rq.attr must not be null.
    uint32_t& of(const zvivs_ids_obj_t* obj, const zvivs_ids_tba_attr_que_t* slot) {
        return bySlot[slot - obj->rq.attr->tba];
    }
};

// Takes an element of a rule-engine attribute pool for the result being packed, waiting while
// the pool is empty. Elements come back only when the host releases results; once this result
// holds every element of the pool, no wait could end, so the take fails at once instead of
// parking the host link's task for good.
int32_t takeEngineAttr(zvivs_ids_obj_t* obj, zvivs_ids_tba_attr_que_t* slot, EngineHeld& held,
                       void** e) {
    *e = nullptr;
    // With a pool of 8 and 8 already held, the ninth take fails here. With 7 held the call goes on
    // to the queue and may wait, as the missing element is then with another holder and can come
    // back.
    if (held.of(obj, slot) >= slot->count) {
        ZVIVS_IDS_ERR("all %u elements of the pool are in this result\n", slot->count);
        return ZVIVS_VDS_EFAIL;
    }
    return ZVIVS_SDK_Osa_QueGet(slot->que, e, ZVIVS_SDK_WAIT_FOREVER);
}

// Attaches a taken element; one that went back to its pool (a full object) is not held.
void attachEngineAttr(zvivs_ids_obj_t* obj, zvivs_pub_obj_info_t* ao, void* e,
                      zvivs_ids_tba_attr_que_t* slot, EngineHeld& held) {
    if (ZVIVS_IDS_Result_AttachAttr(ao, e, slot->que) == 0) ++held.of(obj, slot);
}

// The rule engine's attributes of one object, copied into elements of the handle's queues.
int32_t copyEngineAttr(zvivs_ids_obj_t* obj, const zvivs_obj_attr_t* a, zvivs_pub_obj_info_t* ao,
                       EngineHeld& held) {
    // Finds the pool for the attribute's type, takes an element, fills it and attaches it to ao.
    // An element that has been taken leaves in one of two ways, attached or put back; a new exit
    // between the two must do the same, or the pool shrinks by one for good.
    zvivs_ids_tba_attr_que_t* slot = nullptr;
    int32_t st = ZVIVS_IDS_GetTBAAttrInfoQue(obj, (int32_t)a->attrType, &slot);
    if (!slot || !slot->que) {
        ZVIVS_IDS_ERR("tba output attribute que(%d) not found!\n", (int)a->attrType);
        // The lookup can report success and still yield no usable queue, so a status of 0 is
        // turned into a failure here.
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    void* e = nullptr;
    if (a->attrType != ZVIVS_OBJ_ATTR_FEATURE && ZVIVS_SDK_Osa_QueIsEmpty(slot->que))
        ZVIVS_IDS_WARN("queTBAAttrQue is empty!\n");
    st = takeEngineAttr(obj, slot, held, &e);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get memory from queue failed,status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    bool attach = true;
    uint8_t* d = static_cast<uint8_t*>(e);
    switch (a->attrType) {
        case ZVIVS_OBJ_ATTR_FEATURE: {
            auto* f = reinterpret_cast<zvivs_attr_feature_t*>(d);
            const auto* s = reinterpret_cast<const zvivs_attr_feature_t*>(a);
            // A negative length counts as an empty feature, and the same cleaned value is stored
            // in f->length below.
            int32_t len = s->length < 0 ? 0 : s->length;
            // The feature and version data go into the element's own buffers. If that fails the
            // element is put back, the object simply lacks this attribute, and the function still
            // returns 0.
            if (!ZVIVS_SDK_AttrFeatureInto(obj->mem, f, s->feature, len, s->version)) {
                attach = false;
                break;
            }
            // The whole struct is copied next, which would replace the element's buffer pointers
            // and its recorded room with the source's. These three are saved first and written
            // back after, so that the element goes on using its own buffers.
            uint8_t* buf = f->feature;
            uint8_t* ver = f->version;
            int32_t room = zvivs_rd<int32_t>(f, ZVIVS_SDK_FEATURE_ROOM_AT);
            memcpy(f, s, sizeof(*f));
            f->feature = buf;
            f->version = ver;
            f->length = len;
            memcpy(reinterpret_cast<uint8_t*>(f) + ZVIVS_SDK_FEATURE_ROOM_AT, &room, 4);
            f->byte_size = 128;
            f->attrType = ZVIVS_OBJ_ATTR_FEATURE;
            // Type, sub type and rectangle come from the alert object, not the source attribute.
            // organizeObj has converted ao->rect to pixels by now where the handle asks for them,
            // so the attribute agrees with the object it hangs on.
            f->obj_type = ao->type;
            f->sub_type = ao->sub_type;
            memcpy(f->word52, ao->rect, sizeof(f->word52));
            ZVIVS_IDS_INFO("Add feature attribute to alert obj, , obj_id: %d\n", (int)ao->id);
            break;
        }
        case ZVIVS_OBJ_ATTR_QBIC: {
            if (!ZVIVS_SDK_AttrQbicInto(obj->mem, d, reinterpret_cast<const uint8_t*>(a))) {
                attach = false;
                break;
            }
            ZVIVS_IDS_INFO("Add QbicRes attribute to alert obj, obj_id: %d\n", (int)ao->id);
            break;
        }
        // The remaining types that reach this point, alarm filter and the two cargo types, are
        // copied as flat blocks of 128 bytes.
        default:
            memcpy(d, a, 128);
            if (a->attrType == ZVIVS_OBJ_ATTR_ALARM_FILTER)
                ZVIVS_IDS_INFO(
                    "Add alarm filter attr to obj_id:%d, attr_idx:%d status:%d similarity:%.6f "
                    "db_id:%u id:%u "
                    "obj_type:%d sub_type:%d\n",
                    (int)ao->id, ao->attr_num, zvivs_rd<int32_t>(d, 8),
                    (double)zvivs_rd<float>(d, 20), zvivs_rd<uint32_t>(d, 16),
                    zvivs_rd<uint32_t>(d, 12), zvivs_rd<int32_t>(d, 24), zvivs_rd<int32_t>(d, 28));
            else
                ZVIVS_IDS_INFO("Add %s cargo attr to obj_id:%d, attr_idx:%d state:%d\n",
                               a->attrType == ZVIVS_OBJ_ATTR_SHIP_CARGO ? "ship" : "vehicle",
                               (int)ao->id, ao->attr_num, zvivs_rd<int32_t>(d, 8));
            break;
    }
    // The element is counted as held only when it is attached. On the other branch it returns to
    // its pool and leaves the count alone.
    if (attach)
        attachEngineAttr(obj, ao, e, slot, held);
    else
        ZVIVS_SDK_Osa_QuePut(slot->que, e, 0);
    return 0;
}

// One copier per attribute type, each with its own argument line; they share the copy.
int32_t ZVIVS_IDS_Result_PackUpObjFeatureAttrResult(zvivs_ids_obj_t* obj, const zvivs_obj_attr_t* a,
                                                    zvivs_pub_obj_info_t* ao, EngineHeld& held) {
    if (!obj || !a || !ao) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pTbaFeatureRes(%p) or pAlertOutObjInfo(%p) is null\n",
                      (void*)obj, (const void*)a, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    return copyEngineAttr(obj, a, ao, held);
}

int32_t ZVIVS_IDS_Result_PackUpAlertQbicAttrResult(zvivs_ids_obj_t* obj, const zvivs_obj_attr_t* a,
                                                   zvivs_pub_obj_info_t* ao, EngineHeld& held) {
    if (!obj || !a || !ao) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pTbaQbicRes(%p) or pAlertOutObjInfo(%p) is null\n",
                      (void*)obj, (const void*)a, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    return copyEngineAttr(obj, a, ao, held);
}

int32_t ZVIVS_IDS_Result_PackUpAlarmFilterInfoAttrResult(zvivs_ids_obj_t* obj,
                                                         const zvivs_obj_attr_t* a,
                                                         zvivs_pub_obj_info_t* ao,
                                                         EngineHeld& held) {
    if (!obj || !a || !ao) {
        ZVIVS_IDS_ERR(
            "Parameter pObj(%p) or pAlarmFilterAttr(%p) or pAlertOutObjInfo(%p) is null\n",
            (void*)obj, (const void*)a, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    return copyEngineAttr(obj, a, ao, held);
}

int32_t ZVIVS_IDS_Result_PackUpSipCargoAttrResult(zvivs_ids_obj_t* obj, const zvivs_obj_attr_t* a,
                                                  zvivs_pub_obj_info_t* ao, EngineHeld& held) {
    if (!obj || !a || !ao) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pShipCargoAttr(%p) or pAlertOutObjInfo(%p) is null\n",
                      (void*)obj, (const void*)a, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    return copyEngineAttr(obj, a, ao, held);
}

int32_t ZVIVS_IDS_Result_PackUpVehicleCargoAttrResult(zvivs_ids_obj_t* obj,
                                                      const zvivs_obj_attr_t* a,
                                                      zvivs_pub_obj_info_t* ao, EngineHeld& held) {
    if (!obj || !a || !ao) {
        ZVIVS_IDS_ERR(
            "Parameter pObj(%p) or pVehicleCargoAttr(%p) or pAlertOutObjInfo(%p) is null\n",
            (void*)obj, (const void*)a, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    return copyEngineAttr(obj, a, ao, held);
}

// Goes through the source object's attributes and hands each to the copier for its type. One that
// fails is logged and the next is still tried. A type without a copier is passed over;
// trajectories, for one, are added in a later step.
int32_t ZVIVS_IDS_Result_PackUpAlertAttrResult(zvivs_ids_obj_t* obj,
                                               const zvivs_pub_obj_info_t* src,
                                               zvivs_pub_obj_info_t* ao, EngineHeld& held) {
    if (!obj || !src || !ao) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pTBAAlertObj(%p) or pAlertOutObjInfo(%p) is null\n",
                      (void*)obj, (const void*)src, (void*)ao);
        return ZVIVS_VDS_EPARAM;
    }
    // A null first entry is taken to mean there are no attributes at all, while a null further on
    // is only skipped in the loop. rq.attr is tested here because EngineHeld computes slot numbers
    // from it.
    if (obj->cfg.tba.output_attr_type_num <= 0 || src->attr_num == 0 || !src->attr_data[0] ||
        !obj->rq.attr)
        return 0;
    int32_t st = 0;
    for (int32_t i = 0; i < src->attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        const zvivs_obj_attr_t* a = src->attr_data[i];
        if (!a) continue;
        // Each row ties a type to its copier and the message logged on failure. A message must
        // hold exactly one %d, since it is used as the format with the status as its only
        // argument.
        static const struct {
            uint32_t type;
            int32_t (*copy)(zvivs_ids_obj_t*, const zvivs_obj_attr_t*, zvivs_pub_obj_info_t*,
                            EngineHeld&);
            const char* fail;
        } kCopiers[] = {
            {ZVIVS_OBJ_ATTR_VEHICLE_CARGO, ZVIVS_IDS_Result_PackUpVehicleCargoAttrResult,
             "PackUp alert vehicle cargo attr failed, status = %d\n"},
            {ZVIVS_OBJ_ATTR_SHIP_CARGO, ZVIVS_IDS_Result_PackUpSipCargoAttrResult,
             "PackUp alert ship cargo attr failed, status = %d\n"},
            {ZVIVS_OBJ_ATTR_ALARM_FILTER, ZVIVS_IDS_Result_PackUpAlarmFilterInfoAttrResult,
             "PackUp alert obj alarm filter attr failed, status = %d\n"},
            {ZVIVS_OBJ_ATTR_FEATURE, ZVIVS_IDS_Result_PackUpObjFeatureAttrResult,
             "PackUp alert obj feature attr failed, status = %d\n"},
            {ZVIVS_OBJ_ATTR_QBIC, ZVIVS_IDS_Result_PackUpAlertQbicAttrResult,
             "PackUp alert obj qbic attr failed, status = %d\n"},
        };
        for (const auto& c : kCopiers) {
            if (c.type != a->attrType) continue;
            st = c.copy(obj, a, ao, held);
            if (st != 0) {
                char line[96];
                snprintf(line, sizeof(line), c.fail, st);
                ZVIVS_IDS_ERR("%s", line);
            }
        }
    }
    return st;
}

// One source object of the engine as an alert object of the result (made once per frame).
zvivs_pub_obj_info_t* organizeObj(zvivs_ids_obj_t* obj, const zvivs_pub_obj_info_t* src,
                                  zvivs_vds_result_t* res, EngineHeld& held) {
    // An alert object is known by the id, type and rectangle of its source. Two alerts on the same
    // source object get the same pointer, so its attributes are copied once and one pool element
    // serves both. The same id with another rectangle makes a second object.
    zvivs_ids_result_elem_t* el = elemOf(res);
    for (int32_t i = 0; i < el->alert_obj_nr; ++i) {
        const zvivs_ids_alert_src_t& s = el->alert_srcs[i];
        if (s.id == src->id && s.type == src->type &&
            memcmp(s.rect, src->rect, sizeof(s.rect)) == 0) {
            ZVIVS_IDS_INFO("Found alert obj %p with index %d\n", (void*)el->alert_objs[i], i);
            return el->alert_objs[i];
        }
    }
    // Tested before taking an element, because the get below waits without limit. The last test
    // keeps the index inside the element's alert_objs and alert_srcs arrays, whatever capacity the
    // handle has.
    if (!obj->rq.alert_ext_obj.que || el->alert_obj_nr >= extCap(obj) ||
        el->alert_obj_nr >= ZVIVS_IDS_RESULT_ALERT_OBJS) {
        ZVIVS_IDS_ERR("ext obj queue is null or ext obj nr(%d) is gt MAX \n", el->alert_obj_nr);
        return nullptr;
    }
    void* e = nullptr;
    int32_t st = ZVIVS_SDK_Osa_QueGet(obj->rq.alert_ext_obj.que, &e, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get memory from queue failed,status:%d\n", st);
        return nullptr;
    }
    auto* ao = static_cast<zvivs_pub_obj_info_t*>(e);
    // The object is entered in the result's list before it is filled in. The steps that follow may
    // log errors, but none of them gives the element back, so the result holds it from here on.
    int32_t idx = el->alert_obj_nr++;
    el->alert_objs[idx] = ao;
    // Keeps the rectangle as the source gave it. ao->rect may be converted to pixels below, and
    // comparing later sources with that would miss the match.
    zvivs_ids_alert_src_t& s = el->alert_srcs[idx];
    s.id = src->id;
    s.type = src->type;
    memcpy(s.rect, src->rect, sizeof(s.rect));
    s.taken_over = 0;
    memcpy(ao, src, sizeof(*ao));
    // Source rectangles are on a 1024 by 1024 grid and are scaled to the picture unless the handle
    // wants relative coordinates. On a picture 1920 wide, x = 512 becomes 960. Without a picture
    // the rectangle stays on the grid.
    if (!obj->caps.support_rel_coordinate) {
        if (res->image)
            ZVIVS_IDS_RectToPixel(ao->rect, 1024, 1024, res->image->width, res->image->height);
        else
            ZVIVS_IDS_ERR("Lost image info!\n");
    }
    // The struct copy brought along the source's attribute pointers. They are dropped here, so
    // that ao holds only the frame object's attributes and elements from the handle's pools.
    ao->attr_num = 0;
    memset(ao->attr_data, 0, sizeof(ao->attr_data));
    int32_t func = obj->cfg.alg_scene_func;
    // For these scene functions the id alone decides which frame object belongs to the alert
    // object. The types may then differ, and the frame object is given the alert's type so that
    // both report the same one.
    bool byId = func == 8 || func == 20 || func == 21;
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t& fo = res->obj_ptr[i];
        if (fo.id != ao->id || (!byId && fo.type != ao->type)) continue;
        if (byId) {
            fo.type = ao->type;
            if (obj->cfg.alg_scene_sub_func == 7) fo.sub_type = ao->sub_type;
        }
        int32_t n = fo.attr_num < ZVIVS_OBJ_ATTR_MAX ? fo.attr_num : ZVIVS_OBJ_ATTR_MAX;
        // Only pointers are copied, so the alert object and the frame object share these
        // attributes. taken_over records how many there are, before the engine's copies are
        // attached, so that shared ones can be told from the object's own.
        memcpy(ao->attr_data, fo.attr_data, sizeof(void*) * (size_t)n);
        ao->attr_num = n;
        s.taken_over = n;
        break;
    }
    int32_t valid = 0;
    ZVIVS_IDS_GetValidAttrQueNum(obj, &valid);
    if (valid > 0 && src->attr_num > 0) {
        // A failure is only logged: the alert object is still returned, with the attributes that
        // did get attached.
        st = ZVIVS_IDS_Result_PackUpAlertAttrResult(obj, src, ao, held);
        if (st != 0) ZVIVS_IDS_ERR("PackUp alert obj attr failed, status:%d\n", st);
    }
    return ao;
}

// Fills the slot at res->alert_nr and raises the count only at the end. An alert beyond
// max_alert_nr is dropped with a warning and still returns 0. An alert whose objects could not be
// made is kept, with its rule and functions.
int32_t ZVIVS_IDS_Result_OrganizeAlertObj(zvivs_ids_obj_t* obj, const zvivs_alert_info_t* src,
                                          zvivs_vds_result_t* res, EngineHeld& held) {
    if (res->alert_nr >= obj->caps.max_alert_nr) {
        ZVIVS_IDS_WARN("current alert num lager than caps(%d)!\n", obj->caps.max_alert_nr);
        return 0;
    }
    zvivs_alert_info_t* dst = &res->alert_info_ptr[res->alert_nr];
    dst->word0 = src->word0;
    dst->alarm = src->alarm;
    dst->word176 = src->word176;
    dst->word180 = src->word180;
    // Only obj_nr is reset here. obj_nr_ext and function_nr are counted up from what the slot
    // holds, so they depend on the earlier clearing.
    dst->obj_nr = 0;
    // A single object goes to obj_info[0]. For any other obj_nr the list in obj_info_ext is used,
    // and obj_nr itself is not looked at again except in the log.
    if (src->obj_nr == 1) {
        if (src->obj_info[0]) {
            zvivs_pub_obj_info_t* ao = organizeObj(obj, src->obj_info[0], res, held);
            const zvivs_pub_obj_info_t* s = src->obj_info[0];
            ZVIVS_IDS_INFO(
                "Alert Get CID:%d, FID:%d, Obj Nr=%d/%d, ID=%d, Type=%d, Rect=[[%d,%d],[%d,%d]]\n",
                (int)res->camera_id, (int)res->frame_id, 1, src->obj_nr, (int)s->id, s->type,
                s->rect[0], s->rect[1], s->rect[2], s->rect[3]);
            if (ao) {
                dst->obj_info[0] = ao;
                dst->obj_nr = 1;
            }
        }
    } else if (src->obj_nr_ext == 0 || !src->obj_info_ext) {
        ZVIVS_IDS_INFO("Alert without objs\n");
    } else {
        for (int32_t j = 0; j < src->obj_nr_ext; ++j) {
            // Bounds the number of objects stored, not of sources read. Null sources and objects
            // that could not be made leave no gap: of three sources with the second null, the
            // first and third land at index 0 and 1.
            if (dst->obj_nr_ext >= extCap(obj)) {
                ZVIVS_IDS_WARN("One alert with multi objs, obj num too lager\n");
                break;
            }
            const zvivs_pub_obj_info_t* s = src->obj_info_ext[j];
            if (!s) continue;
            zvivs_pub_obj_info_t* ao = organizeObj(obj, s, res, held);
            if (!ao) continue;
            dst->obj_info_ext[dst->obj_nr_ext++] = ao;
            ZVIVS_IDS_INFO(
                "Alert CID:%d, FID:%d, Obj ID:%d, TYpe:%d, State:%d, rect:[(%d %d), (%d %d)], "
                "attr_num:%d, "
                "attr_data:%p\n",
                (int)res->camera_id, (int)res->frame_id, (int)ao->id, ao->type, ao->state,
                ao->rect[0], ao->rect[1], ao->rect[2], ao->rect[3], ao->attr_num,
                (void*)ao->attr_data[0]);
        }
    }
    ZVIVS_IDS_Result_PackAlertRuleInfo(obj, src, dst);
    res->alert_nr++;
    ZVIVS_IDS_INFO("Alert Que Get CID:%d FID=%d, num=%d, addr=%p\n", (int)res->camera_id,
                   (int)res->frame_id, res->alert_nr, (void*)dst);
    return 0;
}

// Expects tba->alerts to be set whenever alert_nr is above 0, which the entry point has tested.
int32_t ZVIVS_IDS_Result_PackupTBAAlertResult(zvivs_ids_obj_t* obj,
                                              const zvivs_tba_frame_result_t* tba,
                                              zvivs_vds_result_t* res, EngineHeld& held) {
    const auto* alerts = static_cast<const zvivs_alert_info_t*>(tba->alerts);
    for (int32_t i = 0; i < tba->alert_nr; ++i) {
        ZVIVS_IDS_INFO("Alert result CID:%d, FID:%d, policy:%d, obj_nr:%d, obj_nr_ext:%d\n",
                       (int)res->camera_id, (int)res->frame_id, obj->cfg.tba.alert_obj_policy,
                       alerts[i].obj_nr, alerts[i].obj_nr_ext);
        ZVIVS_IDS_Result_OrganizeAlertObj(obj, &alerts[i], res, held);
    }
    return 0;
}

// The FAOA result: its alert count at 4 and its alert array at 8.
int32_t ZVIVS_IDS_Result_PackupFaoaAlertResult(zvivs_ids_obj_t* obj, const uint8_t* faoa,
                                               zvivs_vds_result_t* res, EngineHeld& held) {
    // These alerts have the same layout as the rule engine's and go through the same packing. They
    // follow the engine's in the array: with max_alert_nr at 10 and 8 engine alerts, only the
    // first two of five are kept.
    int32_t n = zvivs_rd<int32_t>(faoa, 4);
    const auto* alerts = zvivs_rd<const zvivs_alert_info_t*>(faoa, 8);
    for (int32_t i = 0; alerts && i < n; ++i)
        ZVIVS_IDS_Result_OrganizeAlertObj(obj, &alerts[i], res, held);
    return 0;
}

// Zeroes the alert slots of a reused result without losing the blocks hooked up to them. Each slot
// must already have its rule, base_info, obj_info_ext and function blocks. res->alert_nr is not
// touched.
int32_t ZVIVS_IDS_Result_ClearAlertInfo(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res) {
    if (!res || !res->alert_info_ptr) {
        ZVIVS_IDS_WARN("parameter dst(%p) or dst->alert_info_ptr is NULL!\n", (void*)res);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t f = fCount(obj);
    for (int32_t i = 0; i < obj->caps.max_alert_nr; ++i) {
        zvivs_alert_info_t& a = res->alert_info_ptr[i];
        // The pointers are read out before anything is zeroed: base_info sits in the rule and the
        // function pointers in the alert, and both structs are wiped below.
        zvivs_pub_obj_info_t** ext = a.obj_info_ext;
        zvivs_rule_cfg_t* rule = a.rule;
        void* base = rule->base_info;
        void* funcs[ZVIVS_RULE_FUNC_MAX];
        memcpy(funcs, a.function_info_ptr, sizeof(funcs));
        memset(ext, 0, sizeof(void*) * (size_t)obj->rq.alert_ext_cap);
        memset(rule, 0, sizeof(*rule));
        memset(base, 0, obj->rule_base_size);
        for (int32_t k = 0; k < f; ++k) memset(funcs[k], 0, obj->func_info_size);
        memset(&a, 0, sizeof(a));
        a.obj_info_ext = ext;
        a.rule = rule;
        rule->base_info = base;
        // The alert and its rule share the same function blocks. Slots from f upward stay null
        // after the wipe, and rule packing stops when it meets a null slot.
        for (int32_t k = 0; k < f; ++k)
            a.function_info_ptr[k] = rule->function_info_ptr[k] = funcs[k];
    }
    return 0;
}

// Copies the map into a pool entry and lists that entry in the result's scene information. The
// checks come before the take, so a rejected map costs no entry.
int32_t ZVIVS_IDS_Result_PackupHeatMapResult(zvivs_ids_obj_t* obj, const uint8_t* header,
                                             zvivs_vds_result_t* res) {
    if (!obj || !header || !res) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or heatmap(%p) or result(%p) is null\n", (void*)obj,
                      (const void*)header, (void*)res);
        return ZVIVS_VDS_EPARAM;
    }
    if (!res->scene_info_ptr) {
        ZVIVS_IDS_ERR("result->scene_info_ptr is null\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->rq.scene || !obj->rq.scene->heatmap.que) {
        ZVIVS_IDS_ERR("pObj->resultQues.scene_info is null\n");
        return ZVIVS_VDS_EPARAM;
    }
    int32_t w = zvivs_rd<int32_t>(header, 8), h = zvivs_rd<int32_t>(header, 12);
    const uint8_t* map = zvivs_rd<const uint8_t*>(header, 16);
    // Both sides are known to be positive before they are multiplied as size_t, so the product
    // cannot go wrong through a sign. The limit is on the area and not on each side: 288 x 352
    // passes as well as 352 x 288, while 400 x 300 needs 120000 bytes and is refused.
    if (w <= 0 || h <= 0 || (size_t)w * (size_t)h > kHeatMapBytes || !map) {
        ZVIVS_IDS_ERR("heat map %d x %d does not fit the result's %d bytes\n", w, h,
                      (int)kHeatMapBytes);
        return ZVIVS_VDS_EPARAM;
    }
    void* e = nullptr;
    int32_t st = ZVIVS_IDS_PoolTake(obj->rq.scene->heatmap.que, &e, "Heatmap queue is empty");
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get heatmap queue failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* entry = static_cast<zvivs_scene_heatmap_t*>(e);
    entry->byte_size = 128;
    entry->type = ZVIVS_SCENE_ENTRY_HEATMAP;
    entry->width = w;
    entry->height = h;
    // Fills the buffer the entry already has; image_ptr itself is not replaced, as it stays with
    // the entry when that returns to the pool.
    memcpy(entry->image_ptr, map, (size_t)w * (size_t)h);
    zvivs_scene_info_t* si = res->scene_info_ptr;
    si->byte_size = 128;
    // With the scene list full the entry goes straight back to its pool, as nothing in the result
    // would refer to it.
    if (si->entry_nr < ZVIVS_SCENE_ENTRY_MAX)
        si->entries[si->entry_nr++] = entry;
    else
        ZVIVS_SDK_Osa_QuePut(obj->rq.scene->heatmap.que, entry, 0);
    return 0;
}

// Points kept per trajectory. A setting from 1 to 100 is used as it is; anything else, such as 0
// or 500, gives 100.
int32_t trajCap(const zvivs_ids_obj_t* obj) {
    int32_t c = obj->cfg.ot_ivs_cnn.max_trajectory_num;
    return c >= 1 && c <= 100 ? c : 100;
}

// Finds the trajectory with the object's id, copies it into a pool element, converts it if needed
// and attaches it. Points are pairs of int16, 4 bytes each, and sizes pairs of int32, 8 bytes
// each, which explains the factors below.
int32_t ZVIVS_IDS_Result_GetTrajInfo(zvivs_ids_obj_t* obj, const zvivs_ot_results_t* tr,
                                     const zvivs_tba_frame_result_t* tba, zvivs_pub_obj_info_t* ao,
                                     const zvivs_pic_v2_t* pic, zvivs_ids_tba_attr_que_t* slot,
                                     EngineHeld& held) {
    const int16_t* pts = nullptr;
    const int32_t* sizes = nullptr;
    int32_t n = 0;
    // Picks the source, and with it the coordinate scale: the engine's trajectories are on the
    // 1024 grid, the tracker's in pixels. If the engine is chosen but has nothing for this id, the
    // tracker is not tried instead.
    bool fromEngine = obj->cfg.tba.output_obj_from_tba == 1 && tba && tba->obj_info;
    if (fromEngine) {
        const auto* objs = static_cast<const zvivs_pub_obj_info_t*>(tba->obj_info);
        for (int32_t i = 0; i < tba->obj_info_nr && !pts; ++i) {
            if (objs[i].id != ao->id) continue;
            for (int32_t k = 0; k < objs[i].attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
                const auto* t = reinterpret_cast<const zvivs_attr_traj_t*>(objs[i].attr_data[k]);
                if (!t || t->attrType != ZVIVS_OBJ_ATTR_TRAJECTORY) continue;
                pts = reinterpret_cast<const int16_t*>(t->center_point);
                sizes = reinterpret_cast<const int32_t*>(t->size);
                n = t->point_nr;
                break;
            }
            break;
        }
    } else {
        if (!tr || !tr->objs) {
            ZVIVS_IDS_INFO("Pack up traj info attr failed for ot obj_info is null\n");
            return 0;
        }
        for (uint32_t i = 0; i < tr->obj_nr; ++i) {
            const zvivs_ot_result_t* t = tr->objs[i];
            if (!t || (uint32_t)t->trk_id != ao->id) continue;
            pts = t->obj_center ? &t->obj_center[0][0] : nullptr;
            sizes = t->obj_size ? &t->obj_size[0][0] : nullptr;
            n = t->traj_len;
            break;
        }
    }
    // An object without a trajectory is normal and gives 0. Returning before the take means it
    // uses no pool element.
    if (!pts || !sizes || n <= 0) return 0;
    void* e = nullptr;
    int32_t st = takeEngineAttr(obj, slot, held, &e);
    if (st != 0 || !e) {
        ZVIVS_IDS_ERR("Get attr memory from queue failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* a = static_cast<zvivs_attr_traj_t*>(e);
    int32_t cap = trajCap(obj);
    // The two buffers are allocated on an element's first use and stay with it, so a later use
    // finds them in place. If only the second allocation fails, the first buffer stays with the
    // element that is put back.
    if (!a->center_point) {
        a->center_point = static_cast<zvivs_traj_point_t*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, (size_t)cap * 4));
        if (!a->center_point) {
            ZVIVS_IDS_ERR("ALLoc center_point memory failed\n");
            ZVIVS_SDK_Osa_QuePut(slot->que, e, 0);
            return ZVIVS_VDS_EFAIL;
        }
    }
    if (!a->size) {
        a->size = static_cast<zvivs_traj_size_t*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, (size_t)cap * 8));
        if (!a->size) {
            ZVIVS_IDS_ERR("ALLoc size memory failed\n");
            ZVIVS_SDK_Osa_QuePut(slot->que, e, 0);
            return ZVIVS_VDS_EFAIL;
        }
    }
    memset(a->center_point, 0, (size_t)cap * 4);
    memset(a->size, 0, (size_t)cap * 8);
    a->byte_size = 128;
    a->attrType = ZVIVS_OBJ_ATTR_TRAJECTORY;
    // A longer trajectory keeps its newest points.
    int32_t skip = n > cap ? n - cap : 0;
    // With 130 points and room for 100, skip is 30 and 100 points are kept. Both arrays hold two
    // numbers a point, so the copy starts 60 numbers in, at the 31st point.
    a->point_nr = n - skip;
    memcpy(a->center_point, pts + 2 * skip, (size_t)a->point_nr * 4);
    memcpy(a->size, sizes + 2 * skip, (size_t)a->point_nr * 8);
    // The copies are converted, never the source: an object of several alerts is visited again.
    bool rel = obj->caps.support_rel_coordinate != 0;
    // A conversion is due only when source and wanted scale differ: engine points for a pixel
    // result, or tracker points for a relative one. In the second case x = 960 on a picture 1920
    // wide becomes 512. Without a picture the copy stays in the source's scale.
    if (pic && fromEngine != rel) {
        int32_t fw = fromEngine ? 1024 : pic->width, fh = fromEngine ? 1024 : pic->height;
        int32_t tw = fromEngine ? pic->width : 1024, th = fromEngine ? pic->height : 1024;
        for (int32_t i = 0; i < a->point_nr; ++i) {
            ZVIVS_IDS_ScalePoint(reinterpret_cast<zvivs_sdk_point_t*>(&a->center_point[i]), fw, fh,
                                 tw, th);
            ZVIVS_IDS_ScalePoint32(&a->size[i].w, fw, fh, tw, th);
        }
    }
    ZVIVS_IDS_INFO("Add traj info attribute to alert obj\n");
    attachEngineAttr(obj, ao, e, slot, held);
    return 0;
}

// Runs after the alerts are packed, since it adds to the alert objects they refer to. A missing
// pool gives 0, so the result just goes without trajectories.
int32_t ZVIVS_IDS_Result_PackupTBATrajInfoAttrResult(zvivs_ids_obj_t* obj,
                                                     zvivs_ids_tba_attr_que_t* slot,
                                                     const zvivs_ot_results_t* tr,
                                                     const zvivs_tba_frame_result_t* tba,
                                                     zvivs_vds_result_t* res, EngineHeld& held) {
    if (!slot || !slot->que || !slot->elems) {
        ZVIVS_IDS_WARN(
            "Pack up traj info attr failed for tbaAttrQue(%p) or queTBAAttrQue or pTBAAttrInfo are "
            "null\n",
            (void*)slot);
        return 0;
    }
    for (int32_t i = 0; i < res->alert_nr; ++i) {
        zvivs_alert_info_t& a = res->alert_info_ptr[i];
        for (int32_t k = 0; k < a.obj_nr + a.obj_nr_ext; ++k) {
            // One index covers both lists, the single object first. With obj_nr at 1, k = 0 reads
            // obj_info[0] and k = 1 reads obj_info_ext[0].
            zvivs_pub_obj_info_t* ao = k < a.obj_nr ? a.obj_info[k] : a.obj_info_ext[k - a.obj_nr];
            if (!ao) continue;
            int32_t st = ZVIVS_IDS_Result_GetTrajInfo(obj, tr, tba, ao, res->image, slot, held);
            if (st != 0) {
                ZVIVS_IDS_WARN("Get traj info attr failed with id: %d, status: %d\n", (int)ao->id,
                               st);
                // The first failure ends the walk. Objects handled before it keep their
                // trajectories, the later ones get none.
                return st;
            }
        }
    }
    return 0;
}

}  // namespace

// Finds the frame's results in the buffer, then packs alerts, heat map and trajectories in that
// order. Alert packing reports its troubles only in the log; the returned status comes from the
// heat map and trajectory steps. buf and res must not be null.
extern "C" int32_t ZVIVS_IDS_Result_PackupAlertResult(zvivs_ids_obj_t* obj,
                                                      zvivs_sdk_metabuf_t* buf,
                                                      zvivs_vds_result_t* res) {
    const zvivs_tba_frame_result_t* tba = nullptr;
    const zvivs_ot_results_t* tr = nullptr;
    const uint8_t* faoa = nullptr;
    uint32_t n =
        buf->elemCount < ZVIVS_SDK_METABUF_MAX_ELEMS ? buf->elemCount : ZVIVS_SDK_METABUF_MAX_ELEMS;
    for (uint32_t i = 0; i < n; ++i) {
        const zvivs_sdk_metabuf_elem_t& e = buf->elems[i];
        if (!e.data) continue;
        // If the buffer holds several elements of one type, the last with data is used.
        if (e.algType == ZVIVS_META_TBA) tba = static_cast<const zvivs_tba_frame_result_t*>(e.data);
        if (e.algType == ZVIVS_META_OT_IVS_CNN) tr = static_cast<const zvivs_ot_results_t*>(e.data);
        if (e.algType == ZVIVS_META_FAOA) faoa = static_cast<const uint8_t*>(e.data);
    }
    int32_t faoaNr = faoa ? zvivs_rd<int32_t>(faoa, 4) : 0;
    const auto* faoaAlerts = faoa ? zvivs_rd<const zvivs_alert_info_t*>(faoa, 8) : nullptr;
    bool tbaAlerts = tba && tba->alert_nr > 0 && tba->alerts;
    bool faoaHas = faoaNr > 0 && faoaAlerts;
    int32_t st = 0;
    // The rule engine's attribute elements this result takes, over its alerts and trajectories.
    EngineHeld held;
    // Done once, ahead of both packers. Clearing again between them would wipe the engine's alerts
    // while res->alert_nr still counted them. With no alerts in the frame the slots are left as
    // they are.
    if ((tbaAlerts || faoaHas) && res->alert_info_ptr) ZVIVS_IDS_Result_ClearAlertInfo(obj, res);
    if (tbaAlerts && res->alert_info_ptr)
        ZVIVS_IDS_Result_PackupTBAAlertResult(obj, tba, res, held);
    if (faoaHas && res->alert_info_ptr)
        ZVIVS_IDS_Result_PackupFaoaAlertResult(obj, faoa, res, held);
    if (tba && tba->heatmap && obj->cfg.tba.use_heatmap == 1) {
        const uint8_t* h = static_cast<const uint8_t*>(tba->heatmap);
        // A width or height of 0 means there is no map in this frame, so it is passed over without
        // an error.
        if (zvivs_rd<int32_t>(h, 12) != 0 && zvivs_rd<int32_t>(h, 8) != 0) {
            ZVIVS_IDS_INFO("heatmap height:%d width:%d\n", zvivs_rd<int32_t>(h, 12),
                           zvivs_rd<int32_t>(h, 8));
            st = ZVIVS_IDS_Result_PackupHeatMapResult(obj, h, res);
            if (st != 0) ZVIVS_IDS_ERR("pack up heat map failed, status:%d\n", st);
        }
    }
    zvivs_ids_tba_attr_que_t* slot = nullptr;
    // The tracker's result has to be present even when the trajectories are taken from the rule
    // engine.
    if (tr && obj->rq.attr && res->alert_info_ptr) {
        ZVIVS_IDS_GetTBAAttrInfoQue(obj, ZVIVS_OBJ_ATTR_TRAJECTORY, &slot);
        if (slot) {
            st = ZVIVS_IDS_Result_PackupTBATrajInfoAttrResult(obj, slot, tr, tba, res, held);
            if (st != 0) ZVIVS_IDS_ERR("pack up tba alert info failed, status:%d\n", st);
        }
    }
    return st;
}
