// Resetting what one camera's algorithms hold: the flush of every algorithm (a command of its own,
// and inside the plug-in before a solution-function change and after an image change), the flush
// of one algorithm, the removal of a camera from the handle and the rebuild of the motion
// background.
#include <unistd.h>
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// Offsets of the records (after the 8-byte head).
constexpr size_t kFlushCamera = 8, kFlushOption = 12;
// In the disable and rebuild records the camera id stands at 12, whereas the flush record has it
// at 8.
constexpr size_t kDisableCamera = 12, kDisableFlag = 16;
constexpr size_t kRebuildCamera = 12;

// Looks for a frame of the camera that the host has not given back yet.
bool heldFrame(zvivs_ids_obj_t* obj, int32_t cameraId, zvivs_ids_frame_node_t* found) {
    bool held = false;
    // The lock is held for the whole walk, since frames handed back meanwhile could change the
    // tree. The match is copied out under it, so the caller can log the frame after the unlock
    // without touching the tree's memory.
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(obj->frame_tree); n && !held;
         n = ZVIVS_SDK_Utils_RbTreeNext(obj->frame_tree, n)) {
        // A tree node's key is the address of the frame node, not a number to compare with the
        // camera id.
        const auto* f = reinterpret_cast<const zvivs_ids_frame_node_t*>(n->key);
        if (f && (int32_t)f->camera_id == cameraId) {
            *found = *f;
            held = true;
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
    return held;
}

// Gives back the pending synchronous results of the camera and keeps the others in their order.
void releaseSyncOf(ivs_handle_t* block, zvivs_ids_obj_t* obj, int32_t cameraId) {
    // Other schedule modes leave the pending list untouched.
    if (obj->caps.schedule_mode != ZVIVS_SCHEDULE_SYNC || obj->sync_nr < 1) return;
    zvivs_vds_result_t* mine[ZVIVS_MAX_CAMERAS];
    int32_t mineNr = 0, kept = 0;
    for (int32_t i = 0; i < obj->sync_nr && i < ZVIVS_MAX_CAMERAS; ++i) {
        zvivs_vds_result_t* r = obj->sync_results[i];
        // Moves this camera's results out and closes the gaps in one pass. For cameras 2, 5, 2, 7
        // and a removal of 2, results 0 and 2 go to the release list, 5 moves to slot 0, 7 to slot
        // 1, and the count becomes 2. Pictures move together with their results because both
        // arrays share one index.
        if (r && (int32_t)r->camera_id == cameraId) {
            mine[mineNr++] = r;
            continue;
        }
        obj->sync_results[kept] = r;
        obj->sync_pics[kept] = obj->sync_pics[i];
        kept++;
    }
    // Clears the slots behind the kept ones, which would otherwise still point at results about to
    // be released.
    for (int32_t i = kept; i < ZVIVS_MAX_CAMERAS; ++i)
        obj->sync_results[i] = nullptr, obj->sync_pics[i] = nullptr;
    obj->sync_nr = kept;
    if (mineNr > 0) {
        // Released only after the list has been closed up, so it no longer refers to them at that
        // point. A failure is logged and does not stop the removal of the camera.
        int32_t st = ZVIVS_IDS_ReleaseResults(block, mineNr, mine);
        if (st != 0)
            ZVIVS_IDS_ERR("release sync results of camera id %d failed, status:%d\n", cameraId, st);
    }
}

}  // namespace

extern "C" {

// Sends a flush for one camera to each algorithm id from 1 to 16. Failures of single algorithms or
// of the channel command are logged only, so 0 means that the flush was attempted, not that each
// engine confirmed it.
int32_t ZVIVS_IDS_UpdateAlgorithm_FlushAlgCache(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pFlushParam(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kFlushCamera);
    uint32_t option = (uint32_t)zvivs_i32(rec, kFlushOption);
    zvivs_ids_channel_t* chn = nullptr;
    if (ZVIVS_IDS_GetChannel(obj, &chn, cam) != 0 || !chn) {
        ZVIVS_IDS_ERR("chnHanle is NULL!\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    if (cam < 0) {
        ZVIVS_IDS_WARN("Flush option for camera id %d invalid\n", cam);
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("flush channel, cam id %d\n", cam);
    // Option 0 and any option with bit 1 set, such as 2 or 3, flush the algorithms. Options 1 and
    // 4 pass the checks but flush nothing and still return 0.
    if (option == 0 || (option & 2)) {
        zvivs_sdk_alg_od_control_t flush{12, ZVIVS_SDK_ALG_CTRL_FLUSH, (uint32_t)cam, 0, nullptr, 0,
                                         0};
        zvivs_sdk_chn_prm_t prm;
        ZVIVS_IDS_ChnRecordInit(&prm, chn);
        // Each id once: motion detection and the part algorithms through their bound handles, the
        // others through one channel record (the container passes an entry only to a link of its
        // id).
        for (uint32_t id = 1; id <= 16; ++id) {
            if (id == ZVIVS_VDS_ALGID_MOTION_DETECTION || ZVIVS_IDS_FindPart(obj, id) >= 0) {
                // One failing part does not end the loop; the remaining algorithms are still
                // flushed.
                int32_t st = ZVIVS_IDS_UpdateBindPartAlgPrm(obj, id, cam, &flush);
                if (st != 0)
                    ZVIVS_IDS_WARN("flush cmmerd_id: %d alg_id: %d cache failed, ret: %d\n", cam,
                                   (int)id, st);
                continue;
            }
            ZVIVS_IDS_ChnAppend(&prm, id, cam, -1, &flush);
        }
        // The collected entries go out in a single call, and no call is made when every id was
        // served through its bound handle.
        if (prm.count > 0) {
            int32_t st = obj->container->ConfigChannel(obj->container, &prm);
            if (st != 0) ZVIVS_IDS_WARN("config_channel return error code: %d\n", st);
        }
    }
    ZVIVS_IDS_WARN("Flush finished of camera id %d\n", cam);
    return 0;
}

// Lets the plug-in itself use the flush command by building the record that a host would send. The
// option at 12 stays zero, which selects the full flush.
int32_t ZVIVS_IDS_Process_FlushAlgCache(zvivs_ids_obj_t* obj, int32_t cameraId) {
    if (!obj) {
        ZVIVS_IDS_ERR("param pObj is null, before flush alg cache!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint8_t rec[64];
    memset(rec, 0, sizeof(rec));
    uint32_t head[2] = {64, 0x200F};
    memcpy(rec, head, sizeof(head));
    memcpy(rec + kFlushCamera, &cameraId, 4);
    int32_t st =
        ZVIVS_IDS_UpdateAlgorithm_FlushAlgCache(obj, reinterpret_cast<zvivs_vds_algorithm_t*>(rec));
    if (st < 0) {
        ZVIVS_IDS_ERR("flush channel(%d) failed, return %d\n", cameraId, st);
        return st;
    }
    return 0;
}

// Flushes a single algorithm through the camera's channel record, without the bound-handle route
// that the full flush takes for some ids. The result of the channel command is only logged.
int32_t ZVIVS_IDS_FlushAlgCacheByAlgID(zvivs_ids_obj_t* obj, int32_t cameraId, uint32_t algId) {
    if (!obj || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) is null\n", (void*)obj);
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    // A set bit means that the handle does not run the algorithm, so there is nothing to flush and
    // 0 is returned. The four 64-bit words cover ids 0 to 255; the range test keeps larger ids
    // from indexing past them.
    if (algId <= 255 && ZVIVS_IDS_MaskHas(mask, algId)) {
        ZVIVS_IDS_WARN("ObjMsk:0x%llx, algMsk:0x%llx, alg_id:%d not found \n",
                       (unsigned long long)obj->caps.func_mask, (unsigned long long)mask[0],
                       (int)algId);
        return 0;
    }
    zvivs_ids_channel_t* chn = nullptr;
    if (ZVIVS_IDS_GetChannel(obj, &chn, cameraId) != 0 || !chn) {
        ZVIVS_IDS_ERR("chnHanle is NULL!\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    zvivs_sdk_alg_od_control_t flush{
        12, ZVIVS_SDK_ALG_CTRL_FLUSH, (uint32_t)cameraId, 0, nullptr, 0, 0};
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    ZVIVS_IDS_ChnAppend(&prm, algId, cameraId, -1, &flush);
    ZVIVS_IDS_WARN("flush channel, camera_id: %d, alg_id: %d\n", cameraId, (int)algId);
    int32_t st = obj->container->ConfigChannel(obj->container, &prm);
    if (st != 0) ZVIVS_IDS_WARN("config_channel return error code: %d\n", st);
    return 0;
}

// Takes a camera out of the handle in a fixed order: flush, region filters, engine handles,
// pending results, frames still held by the host, stored channel information and last the channel
// itself. The earlier steps need the channel, so its deletion must stay at the end.
int32_t ZVIVS_IDS_UpdateAlgorithm_DisableChannel(ivs_handle_t* block, zvivs_vds_algorithm_t* rec) {
    zvivs_ids_obj_t* obj = block ? ZVIVS_IDS_GetObj(block) : nullptr;
    if (!block || !rec || !obj) {
        ZVIVS_IDS_ERR("Parameter vds_itf(%p) or pvaluefilter(%p) is null\n", (void*)block,
                      (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    // Any flag other than 1 leaves the camera as it is and returns 0.
    if (zvivs_i32(rec, kDisableFlag) != 1) return 0;
    int32_t cam = zvivs_i32(rec, kDisableCamera);
    // Done while the channel still exists, because the flush looks it up. Its status is not used,
    // so a failed flush does not stop the removal.
    if (obj->container) ZVIVS_IDS_FlushAlgCacheByAlgID(obj, cam, ZVIVS_VDS_ALGID_OD_IVS_CNN);
    int32_t row = ZVIVS_IDS_GetRegionFilterCacheIndex(obj, cam);
    // The lookup can also return a free record, so the id is compared before the record is
    // cleared. Setting the id to -1 frees it for another camera, and the row count of 0 keeps that
    // camera from inheriting these regions.
    if (row >= 0 && obj->fq.region_cache[row].camera_id == cam) {
        obj->fq.region_cache[row].camera_id = -1;
        obj->fq.region_cache[row].row_nr = 0;
    }
    zvivs_ids_channel_t* chn = nullptr;
    // A camera without a channel is no error: its region filters are already gone and 0 is
    // returned.
    if (!obj->container || ZVIVS_IDS_GetChannel(obj, &chn, cam) != 0 || !chn) return 0;
    ZVIVS_IDS_WARN("delete channel , camera id %d\n", cam);
    if (obj->caps.source_mode == ZVIVS_SOURCE_VIDEO) {
        // A blank image description with just the camera id, at offset 24 as in the host's
        // descriptions, is enough to name the camera whose engine handles are deleted.
        uint8_t info[128];
        memset(info, 0, sizeof(info));
        memcpy(info + 24, &cam, 4);
        int32_t st = ZVIVS_IDS_UpdateChannel(obj, chn, info, nullptr, 1, 0);
        if (st != 0)
            ZVIVS_IDS_ERR("delete alg handles of camera id %d failed, status:%d\n", cam, st);
    }
    releaseSyncOf(block, obj, cam);
    int32_t st = 0;
    if (obj->caps.source_mode == ZVIVS_SOURCE_VIDEO && obj->frame_tree && obj->frame_tree_lock) {
        // The host gives the frames back on its own time; the removal waits for it, but no longer
        // than a disable does: a host that keeps them (or gives them back only once this command
        // has returned) must not hold its caller for ever. The channel goes without them; they
        // still come back through the frame tree when the host releases them.
        const int64_t start = ZVIVS_SDK_Osa_GetCurMsTime();
        zvivs_ids_frame_node_t f;
        for (uint32_t looks = 1; heldFrame(obj, cam, &f); ++looks) {
            const int64_t waited = ZVIVS_SDK_Osa_GetCurMsTime() - start;
            // With a limit of 250 ms and exact sleeps, the loop looks at 0, 100 and 200 ms, sleeps
            // 100, 100 and 50 ms, and gives up at 250. A limit of 0 gives up at the first look
            // that finds a frame, without sleeping.
            if (waited >= (int64_t)obj->flush_wait_ms) {
                ZVIVS_IDS_ERR(
                    "CID:%d FID:%d addr1:%p still not released by the host after %lld ms: "
                    "the channel is removed without it\n",
                    cam, (int)f.frame_index, (void*)(uintptr_t)f.addr1, (long long)waited);
                // Ends only the wait. The steps below still run, so the host gets this status for
                // a camera that has nevertheless been removed.
                st = ZVIVS_IDS_ERR_FRAMES_OUT;
                break;
            }
            // With sleeps of up to 100 ms, this reminds about once a second instead of at every
            // look.
            if (looks % 10 == 0)
                ZVIVS_IDS_WARN(
                    "CID:%d FID:%d addr1:%p  has not been released, wait for img release ...\n",
                    cam, (int)f.frame_index, (void*)(uintptr_t)f.addr1);
            // At least 1 here because of the test above, so the loop does not spin without
            // sleeping; the cap at the remaining time keeps the last sleep from overrunning the
            // limit.
            const int64_t left = (int64_t)obj->flush_wait_ms - waited;
            usleep((useconds_t)(left < 100 ? left : 100) * 1000);
        }
    }
    if (obj->chinfo_tree && obj->chinfo_lock) {
        // Search, erase and free happen under one lock, so no other holder of it can find the node
        // while its value is being freed.
        ZVIVS_SDK_Osa_MutexLock(obj->chinfo_lock);
        ZVIVS_SDK_Utils_RbTreeNode* n =
            ZVIVS_SDK_Utils_RbTreeFind(obj->chinfo_tree, (uintptr_t)(intptr_t)cam);
        if (n) {
            // Read before the erase, after which the node may no longer be used. The value is
            // freed only if the erase succeeded; otherwise the tree would keep a pointer to freed
            // memory.
            void* value = reinterpret_cast<void*>(n->value);
            if (ZVIVS_SDK_Utils_RbTreeErase(obj->chinfo_tree, n) != 0)
                ZVIVS_IDS_ERR("Failed to Erase the Node from the pObj->chInfoRbTreeHandle\n");
            else
                ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, value);
        }
        ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
    }
    ZVIVS_IDS_DelChannel(obj, cam);
    return st;
}

// Asks the FAOA and motion detection engines of one camera to rebuild their background, with one
// entry for each that the handle runs. The status of the common send is returned for both.
int32_t ZVIVS_IDS_UpdateAlgorithm_RebuildMotionDetectionBackground(zvivs_ids_obj_t* obj,
                                                                   zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or reuild_bg(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    // The mask bits are inverted as in the single flush: a clear bit means that the algorithm is
    // in use.
    bool faoa = !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_FAOA),
         md = !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_MOTION_DETECTION);
    // With neither algorithm in use the command ends with 0 before the camera is looked up, so
    // even an unknown camera id is not reported.
    if (!faoa && !md) return 0;
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kRebuildCamera), &t);
    if (st != 0) return st;
    // FAOA's own form {command 0, parameter null, type 1}; motion detection's {0, 0, 0, null}.
    uint8_t faoaCtrl[24];
    memset(faoaCtrl, 0, sizeof(faoaCtrl));
    uint32_t one = 1;
    memcpy(faoaCtrl + 16, &one, 4);
    zvivs_sdk_alg_od_control_t mdCtrl{0, 0, 0, 0, nullptr, 0, 0};
    // The two engines take different control forms, so each entry gets its own block. Both blocks
    // are locals of this function and remain valid through the send.
    if (faoa) ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_FAOA, faoaCtrl);
    if (md) ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_MOTION_DETECTION, &mdCtrl);
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_ERR("rebuild backgroud failed status:%d\n", st);
    else
        ZVIVS_IDS_WARN("rebuild backgroud successfully\n");
    return st;
}

}  // extern "C"
