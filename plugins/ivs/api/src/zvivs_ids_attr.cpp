// Object attribute packing: plates, radar-video fusion, recognised text with its votes,
// measurements and feature vectors matched to the frame's objects by id.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/links/zvivs_sdk_attr_copy.h"

namespace {

// Writes a value at a byte offset through memcpy, so the offset need not be aligned for T. The
// width written is that of T, which is why callers spell the type out where a literal would deduce
// another one.
template <typename T>
void wr(void* base, size_t off, T v) {
    memcpy(static_cast<uint8_t*>(base) + off, &v, sizeof(T));
}

// Takes an element of `pool` for the record being packed, waiting while the pool is empty.
// Elements come back only when the host releases records; once this record holds every element
// of the pool (`held` of them), no wait could end, so the take fails at once instead of parking
// the host link's task for good.
int32_t take(zvivs_ids_pool_t& pool, uint32_t& held, void** e, const char* failLine) {
    *e = nullptr;
    if (held >= pool.count) {
        ZVIVS_IDS_ERR("all %u elements of the pool are in this record\n", pool.count);
        ZVIVS_IDS_ERR("%s, status:%d\n", failLine, ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t st = ZVIVS_IDS_PoolTake(pool.que, e, "there is no available mem in queue");
    // A zero status without an element counts as a failure too and is turned into ZVIVS_VDS_EFAIL
    // below, so a caller that sees 0 can use the element without testing it.
    if (st != 0 || !*e) {
        ZVIVS_IDS_ERR("%s, status:%d\n", failLine, st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    // Counted after a successful take; attach and packOneFeature lower the count again when an
    // element returns to its pool.
    ++held;
    return 0;
}

// Attaches a taken element; one that went back to its pool (a full object) is no longer held.
void attach(zvivs_pub_obj_info_t* o, void* e, zvivs_ids_pool_t& pool, uint32_t& held) {
    if (ZVIVS_IDS_Result_AttachAttr(o, e, pool.que) != 0) --held;
}

// For each object of the frame, looks for the plate entry with the same id and attaches one pool
// element per plate in it. A failed take ends the packing at once; elements attached before it
// stay with their objects.
int32_t ZVIVS_IDS_Result_PackupPlateAttrResult(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res,
                                               const uint8_t* plates, const zvivs_pic_v2_t* pic) {
    zvivs_ids_pool_t& pool = obj->rq.attr->plate;
    uint32_t held = 0;
    int32_t n = zvivs_rd<int32_t>(plates, 0);
    const uint8_t* entries = zvivs_rd<const uint8_t*>(plates, 8);
    if (!entries) return 0;
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        for (int32_t k = 0; k < n; ++k) {
            // An entry is 824 bytes: 8 for the id and the plate count, then six plates of 136
            // bytes, as 8 + 6 * 136 = 824. The cast keeps the product from overflowing int.
            const uint8_t* en = entries + (size_t)k * 824;
            if (zvivs_rd<uint32_t>(en, 0) != o->id) continue;
            int32_t cnt = zvivs_rd<int32_t>(en, 4);
            // Bounds the count to the six plates an entry has room for, so the reads below do not
            // run into the next entry.
            cnt = cnt < 0 ? 0 : (cnt > 6 ? 6 : cnt);
            for (int32_t p = 0; p < cnt; ++p) {
                const uint8_t* pr = en + 8 + (size_t)p * 136;
                void* e = nullptr;
                int32_t st =
                    take(pool, held, &e, "Get plate attr result from quePlateAttrQue failed");
                if (st != 0) return st;
                uint8_t* d = static_cast<uint8_t*>(e);
                // Pool elements are reused; clearing removes what the previous result left in
                // bytes that the copies below do not set.
                memset(d, 0, 192);
                // The first two words of an element carry its byte size and its attribute type.
                wr<uint32_t>(d, 0, 192);
                wr<uint32_t>(d, 4, ZVIVS_OBJ_ATTR_PLATE);
                memcpy(d + 92, pr + 16, 8);
                memcpy(d + 8, pr + 24, 8);
                memcpy(d + 16, pr + 32, 8);
                memcpy(d + 24, pr + 40, 64);
                memcpy(d + 104, pr + 104, 4);
                memcpy(d + 100, pr + 108, 4);
                memcpy(d + 88, pr + 112, 3);
                // One byte of the plate is widened to a full 32-bit field.
                wr<int32_t>(d, 108, (int32_t)pr[115]);
                memcpy(d + 136, pr + 116, 4);
                memcpy(d + 116, pr + 120, 8);
                // The rectangle was copied to offset 92 as four 16-bit values and is converted
                // there in place from the picture's size. Without a picture the plate is still
                // attached, with its coordinates unconverted.
                if (obj->caps.support_rel_coordinate) {
                    if (pic)
                        ZVIVS_IDS_RectToPixel(reinterpret_cast<int16_t*>(d + 92), pic->width,
                                              pic->height, 1024, 1024);
                    else
                        ZVIVS_IDS_ERR("Lost image info!\n");
                }
                attach(o, e, pool, held);
            }
            // The first entry with the object's id is the one used; later duplicates are not
            // looked at.
            break;
        }
    }
    return 0;
}

// Attaches at most one fusion element per object. The source keeps its entry count at offset 8 and
// a pointer to 328-byte entries at offset 16; without that pointer there is nothing to pack and
// the result is 0.
int32_t ZVIVS_IDS_Result_PackupRVFusionAttrResult(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res,
                                                  const uint8_t* fusion) {
    zvivs_ids_pool_t& pool = obj->rq.attr->rvfusion;
    uint32_t held = 0;
    uint32_t n = zvivs_rd<uint32_t>(fusion, 8);
    const uint8_t* entries = zvivs_rd<const uint8_t*>(fusion, 16);
    if (!entries) return 0;
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* en = entries + (size_t)k * 328;
            // An entry needs both the object's id and a non-zero word at offset 196. One that has
            // the id but a zero there is passed over, and the search goes on to a later entry for
            // the same object.
            if (zvivs_rd<uint32_t>(en, 4) != o->id || zvivs_rd<int32_t>(en, 196) == 0) continue;
            void* e = nullptr;
            int32_t st =
                take(pool, held, &e, "Get rv fusion attr result from queRVFusionAttrQue failed");
            if (st != 0) return st;
            uint8_t* d = static_cast<uint8_t*>(e);
            memset(d, 0, 256);
            wr<uint32_t>(d, 0, 256);
            wr<uint32_t>(d, 4, ZVIVS_OBJ_ATTR_RV_FUSION);
            memcpy(d + 16, en + 24, 4);
            memcpy(d + 20, en + 52, 4);
            memcpy(d + 32, en + 56, 4);
            memcpy(d + 44, en + 44, 4);
            memcpy(d + 48, en + 48, 4);
            memcpy(d + 36, en + 36, 8);
            // Taken from the object, which equals the entry's id after the match above.
            wr<uint32_t>(d, 52, o->id);
            d[56] = en[60];
            attach(o, e, pool, held);
            break;
        }
    }
    return 0;
}

// Replaces the text already in element `d` with the voted text for object `id`. The element's text
// pointer at offset 24 must be in place. Without a matching vote or a chosen candidate the element
// stays unchanged.
void applyVotes(uint8_t* d, uint32_t id, const uint8_t* votes) {
    int32_t n = zvivs_rd<int32_t>(votes, 8);
    const uint8_t* list = zvivs_rd<const uint8_t*>(votes, 16);
    if (n <= 0 || !list) return;
    uint8_t* text = zvivs_rd<uint8_t*>(d, 24);
    for (int32_t v = 0; v < n; ++v) {
        // A vote is 10,284 bytes: 32 candidates of 320 bytes fill the first 10,240, and the
        // candidate count, camera id and object id follow at 10,248, 10,252 and 10,256.
        const uint8_t* vote = list + (size_t)v * 10284;
        if (zvivs_rd<uint32_t>(vote, 10256) != id) continue;
        int32_t cands = zvivs_rd<int32_t>(vote, 10248);
        // Beyond 32, a candidate would overlap the fields that follow the array.
        cands = cands < 0 ? 0 : (cands > 32 ? 32 : cands);
        for (int32_t c = 0; c < cands; ++c) {
            const uint8_t* cand = vote + (size_t)c * 320;
            // The first candidate holding 1 at offset 280 supplies the text; the others are
            // skipped.
            if (zvivs_rd<int32_t>(cand, 280) != 1) continue;
            ZVIVS_IDS_INFO("Get Vote result to add to cam_id:%d, obj_id:%d's attr here\n",
                           zvivs_rd<int32_t>(vote, 10252), (int)id);
            int32_t chars = zvivs_rd<int32_t>(cand, 272);
            // The 64-character limit fits both sides: the source characters take 64 * 4 bytes from
            // offset 16 and end at 272, where the count sits, and the target takes 64 * 2 = 128
            // bytes.
            chars = chars < 0 ? 0 : (chars > 64 ? 64 : chars);
            // The length is kept in bytes, two per character: 5 characters give 10.
            wr<int32_t>(d, 36, chars * 2);
            wr<int32_t>(d, 32, zvivs_rd<int32_t>(cand, 284));
            // The whole buffer is cleared first, so a voted text shorter than the recognised one
            // leaves no old characters behind it.
            memset(text, 0, 128);
            for (int32_t k = 0; k < chars; ++k)
                wr<uint16_t>(text, (size_t)k * 2,
                             (uint16_t)zvivs_rd<int32_t>(cand, 16 + (size_t)k * 4));
            // Leaves the candidate loop but not the vote loop, so if several votes carry this id,
            // the last one with a chosen candidate stands.
            break;
        }
    }
}

// Attaches an element for every text entry with the object's id; there is no break, so an object
// can get several. `votes` may be null, in which case the recognised text stands.
int32_t ZVIVS_IDS_Result_PackupTextAttrResult(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res,
                                              const uint8_t* texts, const uint8_t* votes) {
    zvivs_ids_pool_t& pool = obj->rq.attr->text;
    uint32_t held = 0;
    int32_t n = zvivs_rd<int32_t>(texts, 0);
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        for (int32_t k = 0; k < n; ++k) {
            // Entries lie inline behind the 4-byte count instead of behind a pointer. At 164 bytes
            // each, entry 2 starts at 4 + 2 * 164 = 332.
            const uint8_t* en = texts + 4 + (size_t)k * 164;
            if (zvivs_rd<uint32_t>(en, 0) != o->id) continue;
            void* e = nullptr;
            int32_t st = take(pool, held, &e, "Get base attr result from queTextAttrQue failed");
            if (st != 0) return st;
            uint8_t* d = static_cast<uint8_t*>(e);
            // The element keeps a pointer to its own text buffer. It is saved across the memset
            // and written back, as the copy of the text and applyVotes both write through it.
            uint8_t* text = zvivs_rd<uint8_t*>(d, 24);
            memset(d, 0, 256);
            wr(d, 24, text);
            wr<uint32_t>(d, 0, 256);
            wr<uint32_t>(d, 4, ZVIVS_OBJ_ATTR_TEXT);
            memcpy(d + 8, en + 8, 4);
            memcpy(d + 144, en + 12, 16);
            memcpy(text, en + 28, 128);
            memcpy(d + 36, en + 156, 4);
            memcpy(d + 32, en + 160, 4);
            // Runs after the recognised text and its length are stored, because a vote overrides
            // both.
            if (votes) applyVotes(d, o->id, votes);
            attach(o, e, pool, held);
        }
    }
    return 0;
}

// Copies each 128-byte measurement whose id, at offset 24, matches the object. As with texts, an
// object with several records gets several elements.
int32_t ZVIVS_IDS_Result_PackupMeasureAttrResult(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res,
                                                 const uint8_t* m) {
    zvivs_ids_pool_t& pool = obj->rq.attr->measure;
    uint32_t held = 0;
    int32_t n = zvivs_rd<int32_t>(m, 4);
    const uint8_t* recs = zvivs_rd<const uint8_t*>(m, 8);
    if (!recs) return 0;
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* r = recs + (size_t)k * 128;
            if (zvivs_rd<uint32_t>(r, 24) != o->id) continue;
            void* e = nullptr;
            int32_t st = take(pool, held, &e, "Get base attr result from queMeasureAttrQue failed");
            if (st != 0) return st;
            memcpy(e, r, 128);
            // Set after the copy, which has just overwritten this field with the record's own
            // bytes.
            static_cast<zvivs_obj_attr_t*>(e)->attrType = ZVIVS_OBJ_ATTR_MEASURE;
            attach(o, e, pool, held);
        }
    }
    return 0;
}

// Packs one feature vector into an element of the cbir pool and attaches it. A non-zero status
// means that no element could be taken; a vector that cannot be filled in is dropped with status
// 0, so the other objects still get theirs.
int32_t packOneFeature(zvivs_ids_obj_t* obj, uint32_t& held, zvivs_pub_obj_info_t* o,
                       const uint8_t* bytes, int32_t len, const uint8_t* word8, int32_t kind,
                       const uint8_t* v0, const uint8_t* v1) {
    zvivs_ids_pool_t& pool = obj->rq.attr->cbir;
    void* e = nullptr;
    int32_t st = take(pool, held, &e, "Get base attr result from queFeatureAttrQue failed");
    if (st != 0) return st;
    auto* f = static_cast<zvivs_attr_feature_t*>(e);
    // Kind 0 uses the first version and kind 1 the second; another kind passes null.
    const uint8_t* version = kind == 0 ? v0 : kind == 1 ? v1 : nullptr;
    // A negative length is treated as 0 here and again where f->length is set.
    if (!ZVIVS_SDK_AttrFeatureInto(obj->mem, f, bytes, len < 0 ? 0 : len, version)) {
        // The element goes straight back to its queue, and `held` drops with it. Otherwise take()
        // would count an element this record no longer has and could refuse a take that can
        // succeed.
        ZVIVS_SDK_Osa_QuePut(pool.que, e, 0);
        --held;
        return 0;
    }
    f->byte_size = 128;
    f->attrType = ZVIVS_OBJ_ATTR_FEATURE;
    f->obj_type = o->type;
    f->sub_type = o->sub_type;
    memcpy(f->word52, word8, 8);
    f->length = len < 0 ? 0 : len;
    f->one = 1;
    f->kind = kind;
    attach(o, e, pool, held);
    return 0;
}

// Packs features from two independent sources, either of which may be null. An object found in
// both gets an element from each.
int32_t ZVIVS_IDS_Result_PackupFeatureAttrResult(zvivs_ids_obj_t* obj, zvivs_vds_result_t* res,
                                                 const uint8_t* list, const uint8_t* arr) {
    // One count serves both sources, since both draw on the same pool.
    uint32_t held = 0;
    for (int32_t i = 0; i < res->obj_nr; ++i) {
        zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        if (list) {
            int32_t n = zvivs_rd<int32_t>(list, 8);
            for (int32_t k = 0; k < n; ++k) {
                // The list stores pointers to its entries from offset 16 on, 8 bytes apart.
                const uint8_t* en = zvivs_rd<const uint8_t*>(list, 16 + (size_t)k * 8);
                // A null entry yields a null feature, so the test below leaves the loop before the
                // id is read through it.
                const uint8_t* feat = en ? zvivs_rd<const uint8_t*>(en, 16) : nullptr;
                int32_t kind = en ? zvivs_rd<int32_t>(en, 56) : 0;
                if (!feat || kind == 2) {
                    ZVIVS_IDS_WARN("Obj %d feat(%p) is null or feature type(%d) not support!!\n",
                                   (int)o->id, (const void*)feat, kind);
                    break;
                }
                if (zvivs_rd<uint32_t>(en, 0) != o->id) continue;
                // The vector's length and address come from the feature record at offsets 4 and 8,
                // while both version strings come from the entry itself.
                int32_t st =
                    packOneFeature(obj, held, o, zvivs_rd<const uint8_t*>(feat, 8),
                                   zvivs_rd<int32_t>(feat, 4), en + 4, kind, en + 24, en + 40);
                if (st != 0) return st;
                break;
            }
        }
        if (arr) {
            int32_t n = zvivs_rd<int32_t>(arr, 0);
            const uint8_t* entries = zvivs_rd<const uint8_t*>(arr, 8);
            // In this source the kind and the two versions are stored once in the header and apply
            // to all of its entries, unlike the list, where each entry has its own.
            int32_t kind = zvivs_rd<int32_t>(arr, 48);
            for (int32_t k = 0; entries && k < n; ++k) {
                const uint8_t* en = entries + (size_t)k * 56;
                if (zvivs_rd<uint32_t>(en, 0) != o->id) continue;
                const uint8_t* bytes = zvivs_rd<const uint8_t*>(en, 8);
                // Tested for null but not read here.
                const void* memInfo = zvivs_rd<const void*>(en, 24);
                if (!bytes || !memInfo || kind == 2) {
                    ZVIVS_IDS_WARN(
                        "Obj %d feat(%p) is null or mem_info(%p) is null or feature type(%d) not "
                        "support!!\n",
                        (int)o->id, (const void*)bytes, memInfo, kind);
                    break;
                }
                int32_t st = packOneFeature(obj, held, o, bytes, zvivs_rd<int32_t>(en, 16), en + 40,
                                            kind, arr + 16, arr + 32);
                if (st != 0) return st;
                break;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Packs the attribute families one after another. Slots of `data`: 0 picture, 1 plates, 2 fusion,
// 3 texts, 4 votes, 5 measurements, 6 and 7 the two feature sources. A failure in one family is
// logged and does not stop the next; the returned status is that of the last family that ran.
int32_t ZVIVS_IDS_Result_PackupObjAttrResult(zvivs_ids_obj_t* obj, zvivs_sdk_metabuf_t*,
                                             zvivs_vds_result_t* res, void* const data[8]) {
    zvivs_ids_obj_attr_t* a = obj->rq.attr;
    // No attribute pools on this handle, so there is nothing to pack into.
    if (!a) return 0;
    const auto* pic = static_cast<const zvivs_pic_v2_t*>(data[0]);
    const auto* d = reinterpret_cast<const uint8_t* const*>(data);
    int32_t last = 0, st;
    // A family runs when its pool has a queue and its data slot is filled; one that is skipped
    // leaves `last` as it was.
    if (a->plate.que && d[1]) {
        if ((st = ZVIVS_IDS_Result_PackupPlateAttrResult(obj, res, d[1], pic)) != 0)
            ZVIVS_IDS_ERR("pack up plate attr failed, status:%d\n", st);
        last = st;
    }
    if (a->rvfusion.que && d[2]) {
        if ((st = ZVIVS_IDS_Result_PackupRVFusionAttrResult(obj, res, d[2])) != 0)
            ZVIVS_IDS_ERR("pack up rv fusion attr failed, status:%d\n", st);
        last = st;
    }
    if (a->text.que && d[3]) {
        // Slot 4 is passed on even when null, as votes are optional for the text packing.
        if ((st = ZVIVS_IDS_Result_PackupTextAttrResult(obj, res, d[3], d[4])) != 0)
            ZVIVS_IDS_ERR("pack up text attr failed, status:%d\n", st);
        last = st;
    }
    if (a->measure.que && d[5]) {
        if ((st = ZVIVS_IDS_Result_PackupMeasureAttrResult(obj, res, d[5])) != 0)
            ZVIVS_IDS_ERR("pack up measure attr failed, status:%d\n", st);
        last = st;
    }
    // Either feature source is enough; the callee tests each for null itself.
    if (a->cbir.que && (d[6] || d[7])) {
        if ((st = ZVIVS_IDS_Result_PackupFeatureAttrResult(obj, res, d[6], d[7])) != 0)
            ZVIVS_IDS_ERR("pack up feature attr failed, status:%d\n", st);
        last = st;
    }
    return last;
}

}  // extern "C"
