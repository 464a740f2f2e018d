// The detection-and-motion link object "alg_od_mov": a frame's detections (type 61, 109 or 15)
// with its motion result (127) through the merging bridge, and the merged objects as a type-81
// entry. The merging always gets an object list, empty when the frame has no detections.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

using namespace zvivs_alg;

namespace {

// Keeps a fixed pool of result records behind a queue and turns the buffers of a list, one after
// another, into merging calls. Create builds the merging handles, sizes the pool and fills the
// queue. Process gathers a buffer's elements into a thread-local input, takes a record, has the
// module's operation table merge into it and publishes it on the buffer. The record stays out
// until ReleaseResults puts it back in the queue. ModuleInit has to run before Create, and
// published records have to be back before Destroy, which frees pool and queue together.
enum : uint32_t {
    kTypeFrame = 1,
    kTypeOdOld = 15,
    kTypeFrameRight = 46,
    kTypeOd = 61,
    kTypeFrameV2 = 63,
    kTypeOdMov = 81,
    kTypeOdFusion = 109,
    kTypeMd = 127,
};
constexpr int32_t kObjMax = ZVIVS_OD_RESULT_OBJ_MAX, kRegionMax = 8;
constexpr size_t kMotion = offsetof(zvivs_od_mov_result_t, motion);

// One link object. The results block owns resultNum records and the queue holds pointers to those
// that are free; a record outside the queue is being filled by Process or is published on a
// buffer.
struct zvivs_sdk_od_mov_obj_t {
    zvivs_od_cnn_mov_create_t rec;
    zvivs_od_mov_result_t* results;
    ZVIVS_SDK_Osa_QueHndl que;
    int32_t resultNum;
    // Index into handles of the one to use. It is -1 until an image type is known, so it is
    // range-checked before each use as an index.
    int32_t curImgType;
    void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM];
    // 1 only when the create record's paired words are exactly 1, 8 and 16. It lets Process send
    // detections of the second picture as side data instead of as the main object list.
    int32_t paired;
    int32_t index;
    zvivs_sdk_list_node_t node;
};

// Shared by the link objects of this file: the operation table, the list of live objects and the
// counters that go into names. Create refuses to run until it is initialised.
Module g_module;

// The module list links the node embedded in each object, so the object is found by stepping back
// from the node by its offset.
const char* objName(zvivs_sdk_list_node_t* n) {
    return ownerOf<zvivs_sdk_od_mov_obj_t>(n, offsetof(zvivs_sdk_od_mov_obj_t, node))->rec.name;
}

// The motion wrapper of a type-127 result: the foreground plane at 32 and the background plane at
// 40, as object merging reads them.
void mdWrapper(uint8_t* w, const zvivs_sdk_md_result_t* md) {
    // The wrapper sits on the caller's stack and is reused from buffer to buffer, so it is zeroed
    // first; a plane that is missing then leaves a null pointer.
    memset(w, 0, 128);
    wr32(w, 0, 128);
    // Kind 0 marks motion data. The bridge overwrites this word with the library's own kind, so it
    // has to be written again before each merging call.
    wr32(w, 4, 0);
    const zvivs_pic_v2_t* fg = reinterpret_cast<const zvivs_pic_v2_t*>(md->fg);
    const zvivs_pic_v2_t* bg = reinterpret_cast<const zvivs_pic_v2_t*>(md->bg);
    // Sizes are taken only from a picture that has a plane. A background of 288 by 352 gives
    // 101376 in word 28.
    if (bg->buffer_addr1.addr1) {
        wr32(w, 8, bg->height);
        wr32(w, 12, bg->width);
        wr32(w, 28, bg->height * bg->width);
        wrPtr(w, 40, bg->buffer_addr1.addr1);
    }
    // Comes second on purpose of the shared size words: with both planes present, the foreground's
    // height, width and area replace those of the background.
    if (fg->buffer_addr1.addr1) {
        wr32(w, 8, fg->height);
        wr32(w, 12, fg->width);
        wr32(w, 28, fg->height * fg->width);
        wrPtr(w, 32, fg->buffer_addr1.addr1);
    }
    // The lists are borrowed, not copied: the wrapper is good only as long as the type-127 element
    // it was made from.
    wr32(w, 20, md->det_num);
    wr32(w, 24, md->trk_num);
    wrPtr(w, 48, md->det);
    wrPtr(w, 56, md->trk);
    wr32(w, 64, md->invalid_flag);
}

// Undoes Create from any stage, so its failure paths can share it: whatever was not yet built is
// still null from the zeroed allocation. It does not touch the module list, so a linked object has
// to be removed from it first.
void freeObj(zvivs_sdk_od_mov_obj_t* o) {
    if (o->results) {
        for (int32_t i = 0; i < o->resultNum; ++i) {
            uint8_t* m = o->results[i].motion;
            // The four buffers of a motion record stand at 32, 40, 48 and 56, the slots Create
            // fills. They go before the results block, which holds the only pointers to them.
            for (size_t off = 32; off <= 56; off += 8) memRelease(rdPtr(m, off));
        }
        memRelease(o->results);
    }
    if (o->que) ZVIVS_SDK_Osa_QueDelete(o->que);
    for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i) {
        if (!o->handles[i]) continue;
        int32_t rc = g_module.ops->Delete(o->handles[i]);
        if (rc != 0)
            ZVIVS_IDS_ERR("Destory Vn alg handle failed, status:%d\n", rc);
        else
            o->handles[i] = nullptr;
    }
    memRelease(o);
}

// Detections of a detector result (104-byte records from 848) into the working record, cut to 100.
void takeDetections(zvivs_od_mov_result_t* work, const uint8_t* d, size_t recSize, bool older) {
    // The count stands at 840 in both layouts; only the record size differs. Object 2 of the older
    // layout starts at 848 + 2 * 112 = 1072, of the other at 848 + 2 * 104 = 1056.
    int32_t n = rd32(d, 840);
    if (n > kObjMax) {
        ZVIVS_IDS_WARN("od obj_nr(%d) cut to %d\n", n, kObjMax);
        n = kObjMax;
    }
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* s = d + 848 + recSize * (size_t)i;
        zvivs_od_obj_t& t = work->objs[i];
        // The 104-byte records already have the layout of the working object and are copied whole;
        // the 112-byte ones have other offsets and go field by field.
        if (!older) {
            memcpy(&t, s, sizeof(t));
            continue;
        }
        clearRecord(&t);
        memcpy(t.rect, s + 4, 8);
        t.type = rd32(s, 12);
        t.sub_type = rd32(s, 16);
        memcpy(&t.conf, s + 20, 4);
        // The word at 28 goes last, into word24[3], and those at 32, 36 and 40 go first. The
        // bridge's toLib counts on this order when it spreads them over its own fields.
        t.word24[0] = rd32(s, 32);
        t.word24[1] = rd32(s, 36);
        t.word24[2] = rd32(s, 40);
        t.word24[3] = rd32(s, 28);
        t.det_mode = rd32(s, 44);
        t.word52 = rd32(s, 48);
        t.word56 = rd32(s, 56);
    }
    // Objects past this count keep what an earlier frame left in the working record, so readers
    // have to stop at obj_nr.
    work->obj_nr = n;
}

// Raw region records: the source's 104-byte records from 8, as many as its word 0, at most 8.
int32_t takeRegions(uint8_t* area, const uint8_t* d) {
    int32_t n = rd32(d, 0);
    if (n > kRegionMax) {
        ZVIVS_IDS_WARN("region num(%d) cut to %d\n", n, kRegionMax);
        n = kRegionMax;
    }
    if (n < 0) n = 0;
    // Eight records of 104 bytes end at 8 + 832 = 840, just where the detection count begins, so
    // the cut to 8 keeps both the source read and the 832-byte area in bounds.
    memcpy(area, d + 8, 104 * (size_t)n);
    return n;
}

}  // namespace

extern "C" {

// Declared ahead because Process hands it to publish as the release callback.
int32_t ZVIVS_SDK_OD_CNN_MOV_ReleaseResults(uint32_t type, void* data, void* owner);

int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_PrintObjName(void) {
    printObjNames(&g_module, objName);
    return 0;
}

// Binds the module to the bridge's operation table, through which this link makes its merging
// calls.
int32_t ZVIVS_SDK_OD_CNN_MOV_ModuleInit(void) {
    return moduleInit(&g_module, "Module_Sdk_Alg_OdCnnMov", &OD_CNN_MOV_V1);
}

int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_DeInit(void) {
    return moduleDeInit(&g_module, objName);
}

// Frees without unlinking; Destroy is the function that takes an object off the module list first.
int32_t ZVIVS_SDK_OD_CNN_MOV_FreeMemory(void* obj) {
    if (obj) freeObj(static_cast<zvivs_sdk_od_mov_obj_t*>(obj));
    return 0;
}

// Order matters here: limits and name are settled before the handles are built from the copied
// record, the plane size is asked from those handles, and only then can the result buffers be
// sized.
int32_t ZVIVS_SDK_OD_CNN_MOV_Create(void** out, void* record) {
    if (!out || !record || !g_module.inited) return ZVIVS_VDS_EFAIL;
    zvivs_od_cnn_mov_create_t* r = static_cast<zvivs_od_cnn_mov_create_t*>(record);
    zvivs_sdk_od_mov_obj_t* o =
        static_cast<zvivs_sdk_od_mov_obj_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_od_mov_obj_t)));
    if (!o) {
        ZVIVS_IDS_ERR("Malloc for od_mov failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    memcpy(&o->rec, r, sizeof(o->rec));
    o->curImgType = -1;
    int32_t depth = o->rec.result_depth > 0 ? o->rec.result_depth : 16;
    // Values outside 1 to 99 mean the full 100: 0 and 250 both become 100, while 50 stays. The
    // caller's record is left as it was.
    if (o->rec.max_obj_num < 1 || o->rec.max_obj_num > 99) o->rec.max_obj_num = kObjMax;
    o->paired = (o->rec.paired[0] == 1 && o->rec.paired[1] == 8 && o->rec.paired[2] == 16) ? 1 : 0;
    // The name is also written back into the caller's record, so that the caller can learn it.
    snprintf(r->name, sizeof(r->name), "od_cnn_mov_%d", g_module.liveCount);
    memcpy(o->rec.name, r->name, sizeof(r->name));
    int32_t rc =
        ZVIVS_SDK_CreateMultiAlgHandle(g_module.ops->Create, o->handles, &o->rec, &o->curImgType);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create MOV Vn handle failed, status:%d\n", rc);
        freeObj(o);
        return rc;
    }
    int32_t fgbgSize = 0;
    // Command 3 has the bridge write the size of one plane through param. The answer stays 0 if no
    // handle gives one, and the result records then get no buffers; with several handles, the last
    // one that answers counts.
    if (o->rec.gen_fgbg_data) {
        zvivs_sdk_alg_od_control_t c;
        memset(&c, 0, sizeof(c));
        c.byte_size = 24;
        c.cmd = 3;
        c.param = &fgbgSize;
        for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i)
            if (o->handles[i] && g_module.ops->Control) g_module.ops->Control(o->handles[i], &c);
    }
    int32_t multiplier = o->rec.multiplier > 0 ? o->rec.multiplier : 1;
    // Pool size, with defaults of 1 and 16: a multiplier of 2 and no depth give 32 records. The
    // queue is made equally long, so that all records fit in it at once.
    o->resultNum = multiplier * depth;
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "Alg_OdCnnMovResult_%d", g_module.serial + 1);
    rc = queCreate(&o->que, name, (uint32_t)o->resultNum);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create MOV result queue failed, status:%d\n", rc);
        o->que = nullptr;
        freeObj(o);
        return rc;
    }
    o->results = static_cast<zvivs_od_mov_result_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_od_mov_result_t) * (size_t)o->resultNum));
    if (!o->results) {
        ZVIVS_IDS_ERR("Malloc for pObj->pODMOVResult failed\n");
        o->resultNum = 0;
        freeObj(o);
        return ZVIVS_VDS_EFAIL;
    }
    for (int32_t i = 0; i < o->resultNum; ++i) {
        uint8_t* m = o->results[i].motion;
        if (o->rec.gen_fgbg_data && fgbgSize > 0) {
            static const char* const kNames[4] = {"fg_image", "bg_image", "ivs_det_result",
                                                  "ivs_track_result"};
            // Both planes have the size the library gave. The two lists take 8 bytes per object,
            // 800 bytes for a limit of 100.
            const size_t sizes[4] = {(size_t)fgbgSize, (size_t)fgbgSize,
                                     (size_t)o->rec.max_obj_num * 8,
                                     (size_t)o->rec.max_obj_num * 8};
            for (int k = 0; k < 4; ++k) {
                void* p = ZVIVS_SDK_MemCalloc(sizes[k]);
                if (!p) {
                    ZVIVS_IDS_ERR("Malloc for pObj->pODMOVResult[%d].bg.%s failed\n", i, kNames[k]);
                    // freeObj covers this half-filled pool too, as the slots not reached yet are
                    // still zero.
                    freeObj(o);
                    return ZVIVS_VDS_EFAIL;
                }
                // Slots 32, 40, 48 and 56, in the order of the names above; freeObj walks the same
                // four.
                wrPtr(m, 32 + 8 * (size_t)k, p);
            }
        }
        rc = ZVIVS_SDK_Osa_QuePut(o->que, &o->results[i], 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("Put result to queue failed, status:%d\n", rc);
            freeObj(o);
            return rc;
        }
    }
    // Done last, so that the failure paths above can free the object without unlinking it and the
    // list never shows one that is half built.
    moduleAdd(&g_module, &o->node, &o->index);
    *out = o;
    ZVIVS_IDS_INFO(
        "Create OD MOV successfully, with isGenFGBGData=%d, max obj:%d, func:%d, sub_func:%d\n",
        o->rec.gen_fgbg_data, o->rec.max_obj_num, o->rec.paired[1], o->rec.paired[2]);
    return 0;
}

int32_t ZVIVS_SDK_OD_CNN_MOV_Process(void* handle, uint32_t slot, zvivs_sdk_metabuf_list_t* list,
                                     void*) {
    ZVIVS_IDS_INFO("========= IN\n");
    zvivs_sdk_od_mov_obj_t* o = static_cast<zvivs_sdk_od_mov_obj_t*>(handle);
    ZVIVS_IDS_ASSERT(o && list);
    // The slot goes along to the timing and publishing helpers of the buffer, so it is checked
    // once before any work.
    if (slot >= 32) {
        ZVIVS_IDS_ERR("parameter error! index(%u) is out of range\n", slot);
        return ZVIVS_VDS_EFAIL;
    }
    // Kept per thread and not per object: link objects that run on the same thread share these, so
    // nothing in them may be taken over from an earlier call.
    static thread_local OdMovInput in;
    // Paired objects the last paired frame on this thread wrote; the rest of the array is zero.
    static thread_local int32_t pairedUsed = 0;
    // Whether a frame since the last clear wrote the paired records: they are zero otherwise.
    static thread_local bool pairedWritten = false;
    static thread_local zvivs_od_mov_result_t work;
    static thread_local uint8_t regionArea[kRegionMax * 104];
    uint8_t motionWrap[128];
    int32_t status = 0;
    for (uint32_t k = 0; k < list->count && k < ZVIVS_SDK_METABUF_MAX_BUFS; ++k) {
        zvivs_sdk_metabuf_t* b = list->bufs[k];
        ZVIVS_IDS_ASSERT(b);
        if (b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS) {
            ZVIVS_IDS_ERR("%s, %d, count(%u) is out of range\n", __func__, __LINE__, b->elemCount);
            break;
        }
        // The input as zeroed: its words one by one, the paired records and objects only when a
        // frame wrote them. Clearing them for every frame was a string store each.
        in.num = 0;
        in.reserved0 = 0;
        in.pic = nullptr;
        in.picV2 = nullptr;
        in.dets = nullptr;
        in.regionNum = 0;
        in.reserved1 = 0;
        in.regions = nullptr;
        in.extraNum = 0;
        in.reserved2 = 0;
        for (uint8_t*& x : in.extras) x = nullptr;
        if (pairedWritten) {
            memset(in.paired, 0, sizeof(in.paired));
            memset(in.pairedList, 0, sizeof(in.pairedList));
            memset(in.pairedObjs, 0, sizeof(in.pairedObjs[0]) * (size_t)pairedUsed);
            memset(in.pairedImage, 0, sizeof(in.pairedImage));
            pairedUsed = 0;
            pairedWritten = false;
        }
        // Resetting the count is enough to empty the working record; its old objects stay but are
        // not read.
        work.obj_nr = 0;
        const zvivs_pic_v2_t* firstImage = nullptr;
        const zvivs_pic_v2_t* pairedImage = nullptr;
        int32_t frameType = 0, pairedType = -1;
        bool det = false, motion = false, fused = false;
        // Element order counts. The paired picture is known only once the type-63 frame has been
        // seen, so detections standing before it take the ordinary path. When several elements
        // fill the working record, the last one stays.
        for (uint32_t e = 0; e < b->elemCount; ++e) {
            const uint8_t* d = static_cast<const uint8_t*>(b->elems[e].data);
            uint32_t t = b->elems[e].algType;
            if (!d) continue;
            if (t == kTypeFrame || t == kTypeFrameRight) {
                in.pic = reinterpret_cast<const zvivs_pic_t*>(d);
            } else if (t == kTypeFrameV2) {
                in.picV2 = reinterpret_cast<const zvivs_pic_v2_t*>(d);
                // Only the first type-63 picture sets the frame type and the paired picture,
                // though picV2 follows the last one.
                if (!firstImage) {
                    firstImage = in.picV2;
                    frameType = picImageType(firstImage);
                    // The paired picture stands at 424; 392 is the frame's own extension record
                    // while a call runs, not a picture.
                    pairedImage = static_cast<const zvivs_pic_v2_t*>(rdPtr(firstImage, 424));
                    if (pairedImage) pairedType = picImageType(pairedImage);
                }
            } else if (t == kTypeOd && o->rec.fused_input == 0) {
                const zvivs_od_result_t* r = reinterpret_cast<const zvivs_od_result_t*>(d);
                // Detections count as paired when they were made on the second picture: its type
                // differs from the frame's and equals the result's. They need two of the three
                // side entries, so they fit with 0 or 1 taken; otherwise they are used as the main
                // list.
                if (o->paired && pairedImage && pairedType != frameType &&
                    pairedType == r->image_type && in.extraNum + 2 <= 3) {
                    int32_t n = r->obj_nr;
                    if (n > kObjMax) {
                        ZVIVS_IDS_WARN("od obj_nr outof range(%d)\n", kObjMax);
                        n = kObjMax;
                    }
                    for (int32_t i = 0; i < n; ++i) {
                        const uint8_t* s = reinterpret_cast<const uint8_t*>(&r->objs[i]);
                        uint8_t* p = in.pairedObjs[i];
                        // Moves the object by raw offsets into the library's 128-byte form, since
                        // the bridge passes side data on without converting it. Word 16 is stored
                        // twice, at 16 and 28, and word 36 moves ahead of words 24, 28 and 32.
                        memset(p, 0, 128);
                        memcpy(p + 8, s + 8, 8);
                        wr32(p, 16, rd32(s, 16));
                        wr32(p, 28, rd32(s, 16));
                        wr32(p, 20, rd32(s, 20));
                        wr32(p, 24, rd32(s, 36));
                        wr32(p, 32, rd32(s, 24));
                        wr32(p, 36, rd32(s, 28));
                        wr32(p, 40, rd32(s, 32));
                        wr32(p, 44, rd32(s, 40));
                        wr32(p, 56, rd32(s, 48));
                        wr32(p, 60, rd32(s, 52));
                        wr32(p, 64, rd32(s, 56));
                    }
                    // Starts from 0 after each clearing and never takes a negative count, which
                    // would turn into a huge size in the next clearing.
                    if (n > pairedUsed) pairedUsed = n;
                    pairedWritten = true;
                    wr32(in.pairedList, 4, n);
                    wrPtr(in.pairedList, 8, in.pairedObjs);
                    // Side records share one head: size at 0, kind at 4, pointer at 8. Kind 1 is
                    // the paired object list and kind 2 below is the paired picture.
                    wr32(in.paired, 0, 128);
                    wr32(in.paired, 4, 1);
                    wrPtr(in.paired, 8, in.pairedList);
                    in.extras[in.extraNum++] = in.paired;
                    uint8_t* pairedRec = in.pairedImage;
                    memset(pairedRec, 0, 128);
                    wr32(pairedRec, 0, 128);
                    wr32(pairedRec, 4, 2);
                    wrPtr(pairedRec, 8, pairedImage);
                    in.extras[in.extraNum++] = pairedRec;
                } else {
                    takeDetections(&work, d, 104, false);
                    in.regionNum = (uint32_t)takeRegions(regionArea, d);
                    in.dets = &work;
                    in.regions = regionArea;
                }
                // Set for paired detections too. Such a frame has no main list yet passes the
                // check below, and gets the empty one later.
                det = true;
            } else if (t == kTypeOdFusion && o->rec.fused_input != 0) {
                takeDetections(&work, d, 104, false);
                in.regionNum = (uint32_t)takeRegions(regionArea, d);
                in.dets = &work;
                in.regions = regionArea;
                fused = true;
            } else if (t == kTypeOdOld) {
                takeDetections(&work, d, 112, true);
                in.regionNum = (uint32_t)takeRegions(regionArea, d);
                in.dets = &work;
                in.regions = regionArea;
                det = true;
            } else if (t == kTypeMd && in.extraNum < 3) {
                mdWrapper(motionWrap, reinterpret_cast<const zvivs_sdk_md_result_t*>(d));
                in.extras[in.extraNum++] = motionWrap;
                motion = true;
            }
        }
        // frameType is also 0 when no picture was found, so firstImage is needed to tell a real
        // type 0 from a missing picture.
        if (o->rec.skip_type0 == 1 && firstImage && frameType == 0) {
            ZVIVS_IDS_WARN("Skip this frame!!\n");
            continue;
        }
        // Picks the handle for this picture's type and may change curImgType. A failure ends the
        // whole call, and the remaining buffers get no result.
        if (o->rec.multi_image_type != 0) {
            int32_t rc = ZVIVS_SDK_UpdateImageTypeMultiHandle(firstImage, nullptr, o->handles,
                                                              nullptr, &o->curImgType);
            if (rc != 0) return rc;
        }
        // Fused detections alone are enough only with a type-1 or type-46 frame beside them;
        // ordinary detections or motion need no such frame.
        bool valid = det || motion || (fused && in.pic && in.dets && in.regions);
        if (!valid) {
            if (!in.pic)
                ZVIVS_IDS_ERR("Not a vaild frame!!\n");
            else
                ZVIVS_IDS_ERR("CameraID:%d FrameID:%d has no valid data to process\n",
                              in.pic->image_info.camera_id, in.pic->image_info.index);
            continue;
        }
        // Checked before a record is taken, like the other skips, so that a skipped buffer costs
        // the pool nothing.
        if (o->curImgType < 0 || o->curImgType >= ZVIVS_SDK_IMAGE_TYPE_NUM ||
            !o->handles[o->curImgType]) {
            ZVIVS_IDS_ERR("no merging handle for image type %d\n", o->curImgType);
            continue;
        }
        // The merging refuses a frame without an object list: an empty one when nothing was
        // detected.
        if (!in.dets) {
            work.obj_nr = 0;
            in.dets = &work;
        }
        in.num = 1;
        // From here the record is out of the pool, and each path below has to give it back or
        // publish it.
        auto* r = static_cast<zvivs_od_mov_result_t*>(
            queTake(o->que, "ZVIVS_SDK_OD_CNN_MOV_Process pObj->ODMOVResultQue", __LINE__));
        // Only this link writes its records, and a record's objects past its count are zero: the
        // ones its last frame published are all that need clearing.
        const int32_t prev = r->obj_nr < 0 || r->obj_nr > kObjMax ? kObjMax : r->obj_nr;
        // The old count is read first because it bounds the clearing: 7 clears seven objects,
        // while -1 or 130 clears the whole array.
        r->obj_nr = 0;
        memset(r->objs, 0, sizeof(r->objs[0]) * (size_t)prev);
        zvivs_sdk_alg_time_report_t report = timeReportOf(b);
        status = g_module.ops->Process(o->handles[o->curImgType], &in, r, &report);
        // Added before the status is checked, so the time of a failed call is reported as well.
        addTime(b, slot, report);
        if (status != 0) {
            // A failed frame publishes nothing, so its record returns to the queue here. The put
            // is inside the assert, so the macro has to evaluate its argument in every build.
            ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(o->que, r, 0) == 0);
            return status;
        }
        // Passes the object as owner, which lets the callback find the queue again when the
        // consumer lets go of the record.
        publish(b, slot, kTypeOdMov, r, o, ZVIVS_SDK_OD_CNN_MOV_ReleaseResults);
    }
    ZVIVS_IDS_INFO("========= Out\n");
    // A non-zero status has already returned inside the loop, so this is 0, also when frames were
    // skipped.
    return status;
}

// Closes the record's round trip. The contents stay as they are, since Process clears a record
// when it takes it again. Another type or a null pointer only gives a warning.
int32_t ZVIVS_SDK_OD_CNN_MOV_ReleaseResults(uint32_t type, void* data, void* owner) {
    if (type != kTypeOdMov || !data || !owner) {
        ZVIVS_IDS_WARN("%s,%d, unexpected metadata type:%d!\n", __func__, __LINE__, (int)type);
        return 0;
    }
    ZVIVS_IDS_ASSERT(
        ZVIVS_SDK_Osa_QuePut(static_cast<zvivs_sdk_od_mov_obj_t*>(owner)->que, data, 0) == 0);
    return 0;
}

// Reaches only the handle of the current image type, not the others. With no known type or no
// handle it warns and returns 0, the same as for a delivered command.
int32_t ZVIVS_SDK_OD_CNN_MOV_Control(void* handle, void* prm) {
    zvivs_sdk_od_mov_obj_t* o = static_cast<zvivs_sdk_od_mov_obj_t*>(handle);
    if (!o || !prm) {
        ZVIVS_IDS_WARN("Input hndl or prm is null.\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (o->curImgType < 0 || o->curImgType >= ZVIVS_SDK_IMAGE_TYPE_NUM) {
        ZVIVS_IDS_WARN("curImgType is unknownType(-1), can't restart.\n");
        return 0;
    }
    if (!o->handles[o->curImgType] || !g_module.ops->Control) {
        ZVIVS_IDS_WARN("algHandle or control is NULL!\n");
        return 0;
    }
    int32_t rc = g_module.ops->Control(o->handles[o->curImgType], prm);
    if (rc != 0)
        ZVIVS_IDS_ERR("control failed, status:%d\n", rc);
    else
        ZVIVS_IDS_INFO("control success\n");
    return rc;
}

int32_t ZVIVS_SDK_OD_CNN_MOV_Destroy(void* handle) {
    zvivs_sdk_od_mov_obj_t* o = static_cast<zvivs_sdk_od_mov_obj_t*>(handle);
    ZVIVS_IDS_INFO("========= %s IN\n", __func__);
    if (!o) return 0;
    for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i) {
        if (!o->handles[i]) continue;
        ZVIVS_IDS_ASSERT(g_module.ops->Delete(o->handles[i]) == 0);
        // Cleared so that freeObj, which also deletes handles, does not delete this one a second
        // time.
        o->handles[i] = nullptr;
    }
    // Unlinked before the memory goes, because the node is part of the object.
    moduleRemove(&g_module, &o->node);
    freeObj(o);
    ZVIVS_IDS_INFO("========= %s Out\n", __func__);
    return 0;
}

// Fills in the entry points by which the link is driven. ReleaseResults is not among them, as it
// travels with each published record.
int32_t ZVIVS_SDK_Init_OD_CNN_MOV_Desc(zvivs_sdk_alg_desc_t* desc) {
    if (!desc) return ZVIVS_VDS_EFAIL;
    snprintf(desc->name, sizeof(desc->name), "alg_od_mov");
    desc->resCount = 1;
    desc->Init = ZVIVS_SDK_OD_CNN_MOV_ModuleInit;
    desc->Process = ZVIVS_SDK_OD_CNN_MOV_Process;
    desc->Control = ZVIVS_SDK_OD_CNN_MOV_Control;
    desc->Create = ZVIVS_SDK_OD_CNN_MOV_Create;
    desc->Delete = ZVIVS_SDK_OD_CNN_MOV_Destroy;
    desc->DeInit = ZVIVS_SDK_ALG_OD_CNN_MOV_DeInit;
    ZVIVS_IDS_INFO(" %s desc create!\n", desc->name);
    return 0;
}

}  // extern "C"
