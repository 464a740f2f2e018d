// The tracker link object "alg_ot_cnn": the detections of each frame (detector, detection with
// motion, fused detector) with the motion result through the tracker bridge, and the tracks as a
// type-62 entry of every valid frame.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_time.h"

#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

using namespace zvivs_alg;

namespace {

// Values of algType in the buffer elements. gatherBuffer dispatches on them; kTypeOt is the one
// this object publishes, and ReleaseResults checks for it.
enum : uint32_t {
    kTypeFrame = 1,
    kTypeOdOld = 15,
    kTypeFrameRight = 46,
    kTypeRegion = 55,
    kTypeOd = 61,
    kTypeOt = 62,
    kTypeFrameV2 = 63,
    kTypeOdMov = 81,
    kTypeOdFusion = 109,
    kTypeDet111 = 111,
    kTypeMd = 127,
    kTypeCommon = 131,
};

// A frame's result is one entry from entryQue whose objs point to blocks from blockQue; both go
// out with publish and come back through giveBack. inputs and inputsUsed are used by Process
// without a lock, so two Process calls on one object must not overlap.
struct zvivs_sdk_ot_cnn_obj_t {
    zvivs_ot_ivs_cnn_create_t rec;
    int32_t timing;
    // max_trk_obj_num x depth result blocks; the free ones wait in blockQue, from which the
    // bridge takes one per track.
    zvivs_ot_result_t* blocks;
    ZVIVS_SDK_Osa_QueHndl blockQue;
    // Also the capacity of blockQue. Create resets it to 0 when the queue or the blocks could not
    // be made.
    int32_t blockNum;
    zvivs_ot_results_t* entries;
    ZVIVS_SDK_Osa_QueHndl entryQue;
    int32_t depth;
    // Index into handles of the tracker in use, -1 while no image type is known. trackFrame and
    // Control test the range before they index with it.
    int32_t curImgType;
    void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM];
    // The bridge gets the address of this array in rec.bridge_block, with blockQue in slot 0, so
    // it has to live in the object and not on the stack of Create.
    void* bridgeBlock[2];
    int32_t index;
    zvivs_sdk_list_node_t node;
    mot_det_item_t* inputs;  // max_det_obj_num entries
    // Leading input entries an earlier buffer may have filled: the rest are zero already, so the
    // array is cleared by clearing these.
    int32_t inputsUsed;
};

Module g_module;

// The module's list links the embedded node; the object is found by stepping back from it by the
// offset of node.
const char* objName(zvivs_sdk_list_node_t* n) {
    return ownerOf<zvivs_sdk_ot_cnn_obj_t>(n, offsetof(zvivs_sdk_ot_cnn_obj_t, node))->rec.name;
}

// Serves Destroy and the failing paths of Create: the object starts zeroed, so whatever was not
// made yet is still null. The blocks are reached through the array and not the queue, which also
// covers those held by entries. Tracker handles are not touched; a caller that has some deletes
// them first.
void freeObj(zvivs_sdk_ot_cnn_obj_t* o) {
    if (o->blocks) {
        for (int32_t i = 0; i < o->blockNum; ++i) {
            zvivs_ot_result_t& b = o->blocks[i];
            memRelease(b.obj_center);
            memRelease(b.obj_size);
            memRelease(b.createByOt);
            memRelease(b.obj_motion_status);
        }
        memRelease(o->blocks);
    }
    if (o->entries) {
        for (int32_t i = 0; i < o->depth; ++i) memRelease(o->entries[i].objs);
        memRelease(o->entries);
    }
    if (o->blockQue) ZVIVS_SDK_Osa_QueDelete(o->blockQue);
    if (o->entryQue) ZVIVS_SDK_Osa_QueDelete(o->entryQue);
    memRelease(o->inputs);
    memRelease(o);
}

// The entry's blocks and the entry back to their queues.
void giveBack(zvivs_sdk_ot_cnn_obj_t* o, zvivs_ot_results_t* e) {
    // The blocks go back before the entry, because once the entry is in its queue the next taker
    // may overwrite objs and obj_nr. Both queues were created with room for all their items, so
    // putting without a wait succeeds as long as nothing is returned twice.
    for (uint32_t i = 0; i < e->obj_nr; ++i)
        ZVIVS_IDS_ASSERT(ZVIVS_SDK_Osa_QuePut(o->blockQue, e->objs[i], 0) == 0);
    e->obj_nr = 0;
    int32_t rc = ZVIVS_SDK_Osa_QuePut(o->entryQue, e, 0);
    if (rc != 0)
        ZVIVS_IDS_ERR("put memory(%p) back to queue(%p) failed, status:%d\n", (void*)e,
                      (void*)o->entryQue, rc);
    ZVIVS_IDS_ASSERT(rc == 0);
}

// Gathering state of one buffer.
struct Gather {
    const void* pic;
    const zvivs_pic_v2_t* image;
    const void* region;
    int32_t count;
    bool odSeen, movSeen, fusionSeen, mdSeen;
    // Which types the element list announces, as against the seen flags for what was really read;
    // validFrame compares the two.
    bool expect81, expect109, expect127;
    // mov and perFrame can point to mdCount, ptz and mdRecord in this same struct. A Gather must
    // therefore be passed by reference: a copy would still point into the original.
    mot_mov_input_t mov;
    mot_md_count_t mdCount;
    bool haveMov;
    mot_per_frame_info_t perFrame;
    mot_ptz_value_t ptz;
    bool havePerFrame;
    // The two records last, each cleared for a buffer only when the one before wrote it.
    bool motionWritten, mdWritten;
    // clearGather zeroes everything before this field for each buffer, so a new field that has to
    // start at zero belongs above it.
    uint8_t motionInfo[104];
    uint8_t mdRecord[536];
};

// Clears a gathering for the next buffer of a call, the whole of it having been cleared once.
void clearGather(Gather& g) {
    // The flags lie in the part cleared next, so they are saved first. A buffer that follows one
    // without motion data is spared clearing 104 + 536 = 640 bytes.
    const bool motion = g.motionWritten, md = g.mdWritten;
    memset(&g, 0, offsetof(Gather, motionInfo));
    if (motion) memset(g.motionInfo, 0, sizeof(g.motionInfo));
    if (md) memset(g.mdRecord, 0, sizeof(g.mdRecord));
}

// Turns one detection of any source layout into a tracker input; the arguments from rect to mode
// are byte offsets in src. A negative cell, layer or mode offset means the layout lacks that
// field, which becomes 0. A negative index means the object has no id of its own, and its position
// is used.
void putObject(mot_det_item_t* d, int32_t index, const uint8_t* src, size_t rect, size_t type,
               size_t sub, size_t conf, ptrdiff_t cell, ptrdiff_t layer, ptrdiff_t mode,
               int32_t position) {
    clearRecord(d);
    d->type = rd32(src, type);
    memcpy(d->rect, src + rect, 8);
    memcpy(&d->conf, src + conf, 4);
    d->det_id = index >= 0 ? index : position;
    d->sub_type = rd32(src, sub);
    // Points into the source record without copying it, so that record must stay valid until the
    // tracker has run.
    d->ud = const_cast<uint8_t*>(src);
    d->cell_id = cell >= 0 ? rd32(src, (size_t)cell) : 0;
    d->layer_id = layer >= 0 ? rd32(src, (size_t)layer) : 0;
    d->det_type = mode >= 0 ? rd32(src, (size_t)mode) : 0;
}

// Appends the 104-byte detector records (type 61, 81, 109 layouts) up to `limit` objects.
void append104(Gather& g, mot_det_item_t* in, const uint8_t* recs, int32_t n, int32_t limit,
               bool refill) {
    // A refill overwrites from entry 0; otherwise the objects go behind those already gathered.
    // With a count of 3, five objects and a limit of 6, objects 0 to 2 land in entries 3 to 5 and
    // two are dropped. Their det_id is the position in the record, so it is 0 to 2 and not 3 to 5.
    int32_t at = refill ? 0 : g.count;
    for (int32_t i = 0; i < n && at < limit; ++i, ++at)
        putObject(&in[at], -1, recs + 104 * (size_t)i, 8, 16, 48, 20, 24, 28, 40, i);
    g.count = at;
}

// How many detections one buffer may hand the tracker: the tracker's own limit for the detector
// records, the detection limit for the old and the fused ones.
struct Limits {
    // trk is the smaller of the track and detection limits, det the detection limit, which is also
    // the size of inputs, so neither leads past its end. With 50 tracks and 100 detections, type
    // 61 stops at 50 and type 109 at 100.
    int32_t trk, det;
};

// The old detector record (type 15): its objects from the front, cut to the detection limit.
void readOdOld(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, const uint8_t* d, const Limits& lim) {
    int32_t n = rd32(d, 840);
    if (n > lim.det) {
        ZVIVS_IDS_WARN("od obj_nr(%d) cut to %d\n", n, lim.det);
        n = lim.det;
    }
    // Starts at entry 0 and so replaces what earlier elements of the buffer gathered.
    for (int32_t i = 0; i < n; ++i)
        putObject(&o->inputs[i], -1, d + 848 + 112 * (size_t)i, 4, 12, 16, 20, 32, 36, 44, i);
    g.count = n < 0 ? 0 : n;
    // Set even without objects, so an empty detection still counts as a detector record and the
    // frame is tracked.
    g.odSeen = true;
}

// The detector (type 61) and type-111 records, appended up to the tracker's limit.
void readOd(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, uint32_t t, const uint8_t* d, const Limits& lim) {
    if (g.count >= lim.trk) {
        ZVIVS_IDS_WARN("already reach limit obj num(%d)\n", lim.trk);
    } else if (t == kTypeOd) {
        append104(g, o->inputs, d + 848, rd32(d, 840), lim.trk, false);
        if (g.count >= lim.trk) ZVIVS_IDS_WARN("already reach limit obj num(%d)\n", lim.trk);
    } else {
        int32_t n = rd32(d, 0);
        for (int32_t i = 0; i < n && g.count < lim.trk; ++i, ++g.count) {
            // Objects of 188 bytes follow the count, the rectangle being the last eight. This
            // layout brings its own id at 168; cell, layer and mode are absent and become 0.
            const uint8_t* s = d + 4 + 188 * (size_t)i;
            putObject(&o->inputs[g.count], rd32(s, 168), s, 180, 172, 176, 4, -1, -1, -1, i);
        }
        if (g.count >= lim.trk) ZVIVS_IDS_WARN("already reach limit obj num(%d)\n", lim.trk);
    }
    // Type 111 adds objects but does not count as a detector record, so a buffer with only that
    // type is not a valid frame. For type 61 the flag is set even when the limit left no room.
    if (t == kTypeOd) g.odSeen = true;
}

// The detection with motion (type 81), after a detector record: its objects refill the inputs,
// and its motion findings, when valid, are kept for the motion result.
void readOdMov(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, const uint8_t* d, const Limits& lim) {
    // Element order matters: a type 81 element ahead of the detector record is ignored, movSeen
    // stays false, and validFrame rejects the frame because the type was announced.
    if (!g.odSeen) return;
    int32_t n = rd32(d, 0);
    if (n >= lim.trk) {
        n = lim.trk;
        ZVIVS_IDS_WARN("od mov already reach limit obj num(%d)\n", lim.trk);
    }
    append104(g, o->inputs, d + 8, n, lim.trk, true);
    // A 0 at byte 10472 marks the findings as valid. The first two words change places on the way:
    // 10416 goes to 4 and 10420 to 0.
    if (rd32(d, 10472) == 0) {
        memset(g.motionInfo, 0, sizeof(g.motionInfo));
        g.motionWritten = true;
        wr32(g.motionInfo, 4, rd32(d, 10416));
        wr32(g.motionInfo, 0, rd32(d, 10420));
        wr32(g.motionInfo, 12, rd32(d, 10424));
        wr64(g.motionInfo, 40, rd64(d, 10440));
    }
    g.movSeen = true;
}

// The motion detection result (type 127): the tracker's motion input.
void readMd(Gather& g, const uint8_t* d) {
    const zvivs_sdk_md_result_t* md = reinterpret_cast<const zvivs_sdk_md_result_t*>(d);
    // The foreground is taken over as a pointer, and the count is reached through mov.md_info, so
    // both the element's data and g have to outlive the tracker call.
    g.mov.fg_image = md->fg;
    g.mdCount.md_num = md->det_num;
    g.mov.md_info = &g.mdCount;
    g.mov.is_invalid = md->invalid_flag;
    g.mov.datamode = md->skipped_flag;
    g.haveMov = true;
    ZVIVS_IDS_INFO("mov info:md obj num:%d, data_mode:%d\n", md->det_num, md->skipped_flag);
    g.mdSeen = true;
}

// The fused detector (type 109): its objects refill the inputs, cut to the detection limit.
void readOdFusion(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, const uint8_t* d, const Limits& lim) {
    int32_t n = rd32(d, 840);
    ZVIVS_IDS_INFO("OD_FUSION  obj_nr:%d\n", n);
    if (n > lim.det) {
        ZVIVS_IDS_WARN("od fusion obj_nr(%d) cut to %d\n", n, lim.det);
        n = lim.det;
    }
    append104(g, o->inputs, d + 848, n, lim.det, true);
    for (int32_t i = 0; i < g.count; ++i) {
        const mot_det_item_t& t = o->inputs[i];
        ZVIVS_IDS_INFO(
            "OD_FUSION result "
            "info:rect(%d,%d,%d,%d),type:%d,sub_type:%d,confidence:%.2lf,cellId:%d,"
            "layerId:%d,detmode_type:%d\n",
            t.rect[0], t.rect[1], t.rect[2], t.rect[3], t.type, t.sub_type, (double)t.conf,
            t.cell_id, t.layer_id, t.det_type);
    }
    // Unlike the detector records, a fused record needs at least one object: an empty one counts
    // as not found, and validFrame then rejects the frame.
    g.fusionSeen = g.count > 0;
}

// The common record (type 131): the dome's pan, tilt and zoom when it carries them, read where the
// business layer writes them (the flag and three values after the radar and rule pointers).
void readCommon(Gather& g, const uint8_t* d) {
    const zvivs_ids_alg_comm_t* cm = reinterpret_cast<const zvivs_ids_alg_comm_t*>(d);
    // Without the flag havePerFrame stays false, and the tracker gets a null per-frame record
    // instead of zero angles.
    if (cm->ext_flag != 1) return;
    g.ptz.p = (float)cm->ext[0];
    g.ptz.t = (float)cm->ext[1];
    g.ptz.z = (float)cm->ext[2];
    g.perFrame.ptz_info = &g.ptz;
    g.havePerFrame = true;
}

// Reads the buffer's elements into the gathering and the tracker's inputs.
void gatherBuffer(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, const zvivs_sdk_metabuf_t* b,
                  const Limits& lim, const zvivs_pic_v2_t*& firstImage) {
    // A pass of its own, ahead of the reading: a type counts as announced even if its data pointer
    // is null, which the second pass skips. For types 81, 109 and 127 such an element makes the
    // frame invalid instead of going unnoticed.
    for (uint32_t e = 0; e < b->elemCount; ++e) {
        uint32_t t = b->elems[e].algType;
        g.expect81 |= t == kTypeOdMov;
        g.expect109 |= t == kTypeOdFusion;
        g.expect127 |= t == kTypeMd;
    }
    // Entries are filled from the front, each written whole, and the count only falls back on a
    // refill from 0: the highest count reached covers every entry this buffer fills, and what an
    // earlier buffer left past it is cleared once the buffer is read.
    int32_t filled = 0;
    for (uint32_t e = 0; e < b->elemCount; ++e) {
        const uint8_t* d = static_cast<const uint8_t*>(b->elems[e].data);
        uint32_t t = b->elems[e].algType;
        if (!d) continue;
        switch (t) {
            case kTypeFrame:
            case kTypeFrameRight:
                g.pic = d;
                break;
            case kTypeRegion:
                g.region = d;
                break;
            case kTypeOdOld:
                readOdOld(o, g, d, lim);
                break;
            case kTypeOd:
            case kTypeDet111:
                readOd(o, g, t, d, lim);
                break;
            case kTypeFrameV2:
                g.image = reinterpret_cast<const zvivs_pic_v2_t*>(d);
                // Kept across the buffers of one Process call; trackFrame hands this first picture
                // to the image type update for each of them.
                if (!firstImage) firstImage = g.image;
                break;
            case kTypeOdMov:
                readOdMov(o, g, d, lim);
                break;
            case kTypeMd:
                readMd(g, d);
                break;
            case kTypeOdFusion:
                readOdFusion(o, g, d, lim);
                break;
            case kTypeCommon:
                readCommon(g, d);
                break;
            default:
                break;
        }
        if (g.count > filled) filled = g.count;
    }
    // If earlier buffers left 20 used entries and this one fills 12, entries 12 to 19 are cleared;
    // with 12 before and 20 now there is nothing to clear.
    const int32_t dirty = o->inputsUsed < lim.det ? o->inputsUsed : lim.det;
    if (dirty > filled)
        memset(o->inputs + filled, 0, sizeof(mot_det_item_t) * (size_t)(dirty - filled));
    o->inputsUsed = filled;
}

// Without a motion detection result, the detection's own motion findings become one.
void motionFromDetection(Gather& g) {
    // Has to run after the whole buffer is read, since a type 127 element may follow type 81 and
    // takes precedence over the findings.
    if (g.mdSeen || !g.motionWritten) return;
    ZVIVS_SDK_OdMotionToMdResult(g.motionInfo, g.mdRecord);
    // Tells clearGather to wipe the record, which would otherwise stay in place for the next
    // buffer.
    g.mdWritten = true;
    memset(&g.mov, 0, sizeof(g.mov));
    g.mov.fg_image = g.mdRecord;
    g.haveMov = true;
}

// A frame is tracked with its picture, a detector record and every record its elements announce.
bool validFrame(const Gather& g, uint32_t k) {
    // A type 63 element does not stand in for the picture, nor a fused record for the detector
    // record. For types 81, 109 and 127 the rule is an implication: a type not announced passes,
    // an announced one must have been read. Elements 1 and 61 pass; with a type 127 element whose
    // data is null they fail.
    bool valid = g.pic && g.odSeen && (!g.expect81 || g.movSeen) &&
                 (!g.expect109 || g.fusionSeen) && (!g.expect127 || g.mdSeen);
    if (!valid)
        ZVIVS_IDS_ERR(
            "Not a valid frame:numFrames:%d, image:%p, "
            "od_result/od_cnn_result/od_fusion_result is all not found\n",
            (int)k, g.pic);
    return valid;
}

// Runs the tracker of the current image type on the gathered frame into a free entry (after a
// flush when the image type may change); 0 with the entry, else the status and no entry taken.
int32_t trackFrame(zvivs_sdk_ot_cnn_obj_t* o, Gather& g, zvivs_sdk_metabuf_t* b, uint32_t slot,
                   const zvivs_pic_v2_t* firstImage, zvivs_ot_input_t& in,
                   zvivs_ot_results_t*& entryOut) {
    const zvivs_sdk_alg_ops_t* ops = g_module.ops;
    if (o->rec.multi_image_type != 0) {
        uint8_t data[128];
        memset(data, 0, sizeof(data));
        wr32(data, 0, 128);
        zvivs_sdk_alg_od_control_t flush;
        memset(&flush, 0, sizeof(flush));
        flush.cmd = ZVIVS_ALG_CMD_FLUSH;
        flush.param = data;
        // The helper gets the address of curImgType and may change it, so the range test has to
        // come after this call.
        int32_t rc = ZVIVS_SDK_UpdateImageTypeMultiHandle(firstImage, ops->Control, o->handles,
                                                          &flush, &o->curImgType);
        if (rc != 0) return rc;
    }
    if (o->curImgType < 0 || o->curImgType >= ZVIVS_SDK_IMAGE_TYPE_NUM ||
        !o->handles[o->curImgType]) {
        ZVIVS_IDS_ERR("no tracker handle for image type %d\n", o->curImgType);
        return ZVIVS_VDS_EFAIL;
    }
    if (ZVIVS_SDK_Osa_QueIsEmpty(o->entryQue))
        ZVIVS_IDS_WARN("ZVIVS_SDK_OT_IVS_CNN_Process pObj->otResultsQue is empty! line : %d\n",
                       __LINE__);
    void* got = nullptr;
    // Waits without limit until a published result is released; the warning above is the only sign
    // of that. An entry taken here must be published or given back, or the object is one result
    // short from then on.
    int32_t rc = ZVIVS_SDK_Osa_QueGet(o->entryQue, &got, ZVIVS_SDK_WAIT_FOREVER);
    if (rc != 0 || !got) {
        ZVIVS_IDS_ERR("get otResultsQue failed!\n");
        return rc != 0 ? rc : ZVIVS_VDS_EFAIL;
    }
    auto* entry = static_cast<zvivs_ot_results_t*>(got);
    // Entries are recycled. obj_nr has to be 0 before the bridge runs, because giveBack returns as
    // many blocks as it says.
    entry->frame_id = 0;
    entry->obj_nr = 0;
    clearRecord(&in);
    in.num = 1;
    in.objNum = g.count;
    mot_input_t* mi = reinterpret_cast<mot_input_t*>(in.block);
    mi->image = g.image;
    mi->obj_info_num = g.count;
    mi->obj_info = o->inputs;
    // Optional inputs the buffer did not bring go as null and not as cleared records.
    mi->mov_input = g.haveMov ? &g.mov : nullptr;
    mi->per_frame_info = g.havePerFrame ? &g.perFrame : nullptr;
    // Room for an output with a single entry pointer behind the 8-byte head, which matches the one
    // input set in in.num.
    uint8_t outRec[8 + sizeof(void*)];
    OtOutput* out = reinterpret_cast<OtOutput*>(outRec);
    out->num = 0;
    out->entries[0] = entry;
    zvivs_sdk_alg_time_report_t report = timeReportOf(b);
    // The time is only logged, at the info level.
    const bool timed = o->timing && (ZVIVS_SDK_Utils_LogGetMask() & (1u << 2));
    int64_t t0 = timed ? ZVIVS_SDK_Osa_GetCurUsTime() : 0;
    rc = ops->Process(o->handles[o->curImgType], &in, out, &report);
    if (rc != 0) {
        ZVIVS_IDS_ERR("process failed!\n");
        // The bridge may have put tracks into the entry before it failed; their blocks go back
        // together with it.
        giveBack(o, entry);
        return rc;
    }
    addTime(b, slot, report);
    if (timed)
        ZVIVS_IDS_INFO("ALG_OT--timeused:%llu us\n",
                       (unsigned long long)(ZVIVS_SDK_Osa_GetCurUsTime() - t0));
    ZVIVS_IDS_ASSERT(out->num == in.num);
    entryOut = entry;
    return 0;
}

// Marks each track outside the buffer's region filter.
void markOutOfRegion(zvivs_ot_results_t* e, const void* region) {
    for (uint32_t j = 0; j < e->obj_nr; ++j) {
        zvivs_ot_result_t* t = e->objs[j];
        // Written without a region too, because blocks are reused and would otherwise keep the
        // flag of an earlier frame.
        t->out_region = region ? ZVIVS_SDK_CheckRegionFilter(
                                     static_cast<const zvivs_sdk_region_filter_t*>(region), t->rect,
                                     (uint32_t)t->type)
                               : 0;
    }
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_OT_IVS_CNN_ReleaseResults(uint32_t type, void* data, void* owner);

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_PrintObjName(void) {
    printObjNames(&g_module, objName);
    return 0;
}

int32_t ZVIVS_SDK_OT_IVS_CNN_ModuleInit(void) {
    // Names the bridge table for the module; the functions here reach the tracker only through
    // g_module.ops.
    return moduleInit(&g_module, "Module_Sdk_Alg_OtIvsCnn", &OT_IVS_CNN_V3);
}

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_DeInit(void) {
    return moduleDeInit(&g_module, objName);
}

// The defaults are settled in the caller's record first, the pools and queues are sized from them,
// and then the trackers are created with the block queue at hand. The object joins the module's
// list last, so no failing path has to take it out again.
int32_t ZVIVS_SDK_OT_IVS_CNN_Create(void** out, void* record) {
    if (!out || !record || !g_module.inited) return ZVIVS_VDS_EFAIL;
    zvivs_ot_ivs_cnn_create_t* r = static_cast<zvivs_ot_ivs_cnn_create_t*>(record);
    zvivs_sdk_ot_cnn_obj_t* o =
        static_cast<zvivs_sdk_ot_cnn_obj_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_ot_cnn_obj_t)));
    if (!o) {
        ZVIVS_IDS_ERR("Malloc for OT CNN obj failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (r->max_det_obj_num < 0 || r->max_trk_obj_num < 0 || r->max_trajectory_num < 0) {
        ZVIVS_IDS_ERR(
            "parameter max_det_obj_num(%d) or max_trk_obj_num(%d) or max_trajectory_num(%d) is "
            "invalid\n",
            r->max_det_obj_num, r->max_trk_obj_num, r->max_trajectory_num);
        freeObj(o);
        return ZVIVS_VDS_EPARAM;
    }
    // Negative values were refused above, so these tests catch zero, which stands for the default.
    // A trajectory limit above 100 is cut to 100, while the other two have no upper bound here.
    // The changes are visible in the caller's record.
    if (r->max_trk_obj_num < 1) r->max_trk_obj_num = 100;
    if (r->max_det_obj_num < 1) r->max_det_obj_num = 100;
    if (r->max_trajectory_num < 1 || r->max_trajectory_num > 100) r->max_trajectory_num = 100;
    r->batch_size = 1;
    o->curImgType = -1;
    // Bounds the results that are out at once: those published and not yet released plus those the
    // running Process call holds. A call publishes only at its end, so it needs a free entry for
    // each valid frame of its list.
    o->depth = r->result_depth > 0 ? r->result_depth : 16;
    const int32_t traj = r->max_trajectory_num;
    // Enough for all entries to be full at once, as each has room for max_trk_obj_num tracks. With
    // the defaults that is 100 * 16 = 1600 blocks.
    o->blockNum = r->max_trk_obj_num * o->depth;
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "Alg_OtIvsCnnResult_%d", g_module.serial + 1);
    int32_t rc = queCreate(&o->blockQue, name, (uint32_t)o->blockNum);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create Queue for ot result failed, status:%d\n", rc);
        o->blockQue = nullptr;
        o->blockNum = 0;
        freeObj(o);
        return rc;
    }
    o->blocks = static_cast<zvivs_ot_result_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_ot_result_t) * (size_t)o->blockNum));
    if (!o->blocks) {
        ZVIVS_IDS_ERR("Malloc for ot result failed\n");
        o->blockNum = 0;
        freeObj(o);
        return ZVIVS_VDS_EFAIL;
    }
    for (int32_t i = 0; i < o->blockNum; ++i) {
        zvivs_ot_result_t& b = o->blocks[i];
        // The four arrays take 4 + 8 + 4 + 4 = 20 bytes per trajectory point, which is the 20 in
        // the log line further down. The defaults give 1600 * 100 * 20 = 3200000 bytes.
        b.obj_center = static_cast<int16_t(*)[2]>(ZVIVS_SDK_MemCalloc(4 * (size_t)traj));
        b.obj_size = static_cast<int32_t(*)[2]>(ZVIVS_SDK_MemCalloc(8 * (size_t)traj));
        b.createByOt = static_cast<int32_t*>(ZVIVS_SDK_MemCalloc(4 * (size_t)traj));
        b.obj_motion_status = static_cast<int32_t*>(ZVIVS_SDK_MemCalloc(4 * (size_t)traj));
        const char* missing = !b.obj_center          ? "obj_center"
                              : !b.obj_size          ? "obj_size"
                              : !b.createByOt        ? "createByOt"
                              : !b.obj_motion_status ? "obj_motion_status"
                                                     : nullptr;
        if (missing) {
            ZVIVS_IDS_ERR("Malloc for ot result %s failed\n", missing);
            freeObj(o);
            return ZVIVS_VDS_EFAIL;
        }
        // A block as the bridge leaves a cleared one: the motion flags at -1.
        memset(b.obj_motion_status, 0xFF, 4 * (size_t)traj);
        rc = ZVIVS_SDK_Osa_QuePut(o->blockQue, &b, 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("put ot result to queue failed, status:%d\n", rc);
            freeObj(o);
            return rc;
        }
    }
    // Zeroed to match an inputsUsed of 0: gatherBuffer relies on the entries past inputsUsed being
    // zero.
    o->inputs = static_cast<mot_det_item_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(mot_det_item_t) * (size_t)r->max_det_obj_num));
    if (!o->inputs) {
        ZVIVS_IDS_ERR("Malloc for input od result failed\n");
        freeObj(o);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_WARN("alg trk mem:%ld bytes, max det num:%d, max trk num:%d, model:%s\n",
                   (long)o->blockNum * traj * 20, r->max_det_obj_num, r->max_trk_obj_num,
                   r->model ? r->model : "");
    snprintf(name, sizeof(name), "Alg_OtIvsResults_%d", g_module.serial + 1);
    rc = queCreate(&o->entryQue, name, (uint32_t)o->depth);
    if (rc != 0) {
        ZVIVS_IDS_ERR("create ot results failed, status:%d\n", rc);
        freeObj(o);
        return rc;
    }
    o->entries = static_cast<zvivs_ot_results_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_ot_results_t) * (size_t)o->depth));
    if (!o->entries) {
        ZVIVS_IDS_ERR("malloc for ot results failed\n");
        freeObj(o);
        return ZVIVS_VDS_EFAIL;
    }
    for (int32_t i = 0; i < o->depth; ++i) {
        o->entries[i].objs = static_cast<zvivs_ot_result_t**>(
            ZVIVS_SDK_MemCalloc(sizeof(void*) * (size_t)r->max_trk_obj_num));
        if (!o->entries[i].objs) {
            ZVIVS_IDS_ERR("malloc for ot results objs failed\n");
            freeObj(o);
            return ZVIVS_VDS_EFAIL;
        }
        rc = ZVIVS_SDK_Osa_QuePut(o->entryQue, &o->entries[i], 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("put ot results to queue failed, status:%d\n", rc);
            freeObj(o);
            return rc;
        }
    }
    snprintf(r->name, sizeof(r->name), "ot_cnn_%d", g_module.liveCount);
    o->bridgeBlock[0] = o->blockQue;
    o->bridgeBlock[1] = nullptr;
    r->bridge_block = o->bridgeBlock;
    // Taken after the last change to r, so the copy carries the defaults, the name and the bridge
    // block; the trackers are created from this copy.
    memcpy(&o->rec, r, sizeof(o->rec));
    rc = ZVIVS_SDK_CreateMultiAlgHandle(g_module.ops->Create, o->handles, &o->rec, &o->curImgType);
    if (rc != 0) {
        // Trackers for some image types may exist already. They go before freeObj, since they were
        // given the block queue that it deletes.
        for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i)
            if (o->handles[i]) g_module.ops->Delete(o->handles[i]);
        freeObj(o);
        return rc;
    }
    o->timing = 1;
    moduleAdd(&g_module, &o->node, &o->index);
    *out = o;
    return 0;
}

// Gathers and tracks all buffers first and publishes only when no tracker call failed. After a
// failure the entries taken so far go back to their queue, and no buffer of the list has received
// a result from this call.
int32_t ZVIVS_SDK_OT_IVS_CNN_Process(void* handle, uint32_t slot, zvivs_sdk_metabuf_list_t* list,
                                     void*) {
    ZVIVS_IDS_INFO("========= %s IN\n", __func__);
    zvivs_sdk_ot_cnn_obj_t* o = static_cast<zvivs_sdk_ot_cnn_obj_t*>(handle);
    ZVIVS_IDS_ASSERT(o && list);
    if (slot >= 32) {
        ZVIVS_IDS_ERR("%s, %d, parameter error! index(%u) is out of range\n", __func__, __LINE__,
                      slot);
        return ZVIVS_VDS_EFAIL;
    }
    const Limits lim{o->rec.max_trk_obj_num < o->rec.max_det_obj_num ? o->rec.max_trk_obj_num
                                                                     : o->rec.max_det_obj_num,
                     o->rec.max_det_obj_num};
    zvivs_ot_results_t* taken[ZVIVS_SDK_METABUF_MAX_BUFS];
    zvivs_sdk_metabuf_t* owners[ZVIVS_SDK_METABUF_MAX_BUFS];
    const void* regions[ZVIVS_SDK_METABUF_MAX_BUFS];
    uint32_t results = 0;
    const zvivs_pic_v2_t* firstImage = nullptr;
    Gather g;
    // The one full clearing that clearGather builds on: it leaves the last two records alone
    // unless their flags are set.
    memset(&g, 0, sizeof(g));
    zvivs_ot_input_t in;
    for (uint32_t k = 0; k < list->count && k < ZVIVS_SDK_METABUF_MAX_BUFS; ++k) {
        zvivs_sdk_metabuf_t* b = list->bufs[k];
        ZVIVS_IDS_ASSERT(b);
        clearGather(g);
        // Ends the loop but not the call: frames tracked before this buffer are still published,
        // and the buffers after it are not looked at.
        if (b->elemCount > ZVIVS_SDK_METABUF_MAX_ELEMS) {
            ZVIVS_IDS_ERR("%s, %d, count(%u) is out of range\n", __func__, __LINE__, b->elemCount);
            break;
        }
        gatherBuffer(o, g, b, lim, firstImage);
        motionFromDetection(g);
        // A rejected frame takes no entry, so results can fall behind k. That is why the owner and
        // the region are stored under results; the region also has to be saved because g is
        // cleared for the next buffer.
        if (!validFrame(g, k)) continue;
        zvivs_ot_results_t* entry = nullptr;
        int32_t rc = trackFrame(o, g, b, slot, firstImage, in, entry);
        if (rc != 0) {
            for (uint32_t i = 0; i < results; ++i) giveBack(o, taken[i]);
            return rc;
        }
        taken[results] = entry;
        owners[results] = b;
        regions[results] = g.region;
        ++results;
    }
    // A difference is only logged; buffers without a result get no type 62 entry and the call
    // still returns 0.
    if (results != list->count)
        ZVIVS_IDS_ERR("jnum(%d) != pAlgDataList->numBufs(%d)\n", (int)results, (int)list->count);
    for (uint32_t i = 0; i < results; ++i) {
        markOutOfRegion(taken[i], regions[i]);
        // The entry now stays out until ReleaseResults gets it back with o as the owner. The
        // region flags are set before this, so the result is complete when it becomes visible in
        // the buffer.
        publish(owners[i], slot, kTypeOt, taken[i], o, ZVIVS_SDK_OT_IVS_CNN_ReleaseResults);
    }
    ZVIVS_IDS_INFO("========= %s OUT\n", __func__);
    return 0;
}

int32_t ZVIVS_SDK_OT_IVS_CNN_ReleaseResults(uint32_t type, void* data, void* owner) {
    if (type != kTypeOt || !data || !owner) {
        ZVIVS_IDS_WARN("%s,%d, unexpected metadata type:%d!\n", __func__, __LINE__, (int)type);
        return ZVIVS_VDS_EFAIL;
    }
    giveBack(static_cast<zvivs_sdk_ot_cnn_obj_t*>(owner), static_cast<zvivs_ot_results_t*>(data));
    return 0;
}

int32_t ZVIVS_SDK_OT_IVS_CNN_Control(void* handle, void* prm) {
    zvivs_sdk_ot_cnn_obj_t* o = static_cast<zvivs_sdk_ot_cnn_obj_t*>(handle);
    if (!o || !prm || !g_module.inited) {
        ZVIVS_IDS_WARN("Input hndl or prm is null.\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Until an image type is known there is no tracker to address, so the command is dropped. The
    // status is 0, and only the warning tells the caller.
    if (o->curImgType < 0 || o->curImgType >= ZVIVS_SDK_IMAGE_TYPE_NUM) {
        ZVIVS_IDS_WARN("curImgType is unknownType(-1), can't execute control cmd.\n");
        return 0;
    }
    if (!g_module.ops->Control || !o->handles[o->curImgType]) return 0;
    return g_module.ops->Control(o->handles[o->curImgType], prm);
}

// Published results must have been released before, because ReleaseResults works on the queues of
// this object. The trackers are deleted while blockQue still exists, and the node leaves the
// module's list before its memory is freed.
int32_t ZVIVS_SDK_OT_IVS_CNN_Destroy(void* handle) {
    zvivs_sdk_ot_cnn_obj_t* o = static_cast<zvivs_sdk_ot_cnn_obj_t*>(handle);
    if (!o) return 0;
    for (int i = 0; i < ZVIVS_SDK_IMAGE_TYPE_NUM; ++i) {
        if (!o->handles[i]) continue;
        ZVIVS_IDS_ASSERT(g_module.ops->Delete(o->handles[i]) == 0);
        o->handles[i] = nullptr;
    }
    moduleRemove(&g_module, &o->node);
    freeObj(o);
    return 0;
}

static int32_t otPostProcess(zvivs_sdk_metabuf_list_t*) {
    return 0;
}

// Fills the table of entry points for this link object. Init has to succeed before Create is used,
// since Create refuses to work while g_module.inited is unset.
int32_t ZVIVS_SDK_Init_OT_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* desc) {
    if (!desc) return ZVIVS_VDS_EFAIL;
    snprintf(desc->name, sizeof(desc->name), "alg_ot_cnn");
    desc->resCount = 1;
    desc->Init = ZVIVS_SDK_OT_IVS_CNN_ModuleInit;
    desc->Process = ZVIVS_SDK_OT_IVS_CNN_Process;
    desc->PostProcess = otPostProcess;
    desc->Control = ZVIVS_SDK_OT_IVS_CNN_Control;
    desc->Create = ZVIVS_SDK_OT_IVS_CNN_Create;
    desc->Delete = ZVIVS_SDK_OT_IVS_CNN_Destroy;
    desc->DeInit = ZVIVS_SDK_ALG_OT_IVS_CNN_DeInit;
    return 0;
}

}  // extern "C"
