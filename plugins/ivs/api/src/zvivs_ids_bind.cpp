// Camera binding: the per-camera algorithm handles of a container channel, the bound handles of
// part-mode and motion-detection algorithms, their parameters, and a camera's video information.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// Reads the camera id at offset 24 of the raw camera description, through memcpy because the byte
// pointer promises no alignment.
int32_t camOf(const uint8_t* camera) {
    int32_t v;
    memcpy(&v, camera + 24, 4);
    return v;
}

// A binding is identified by algorithm and camera together, so one camera can have several
// algorithms and one algorithm several cameras. Returns the index, or -1 if the pair is not bound.
int32_t findBinding(const zvivs_ids_channel_t* chn, uint32_t algId, int32_t cameraId) {
    for (int32_t i = 0; i < chn->binding_nr; ++i)
        if (chn->bindings[i].alg_id == algId && chn->bindings[i].camera_id == cameraId) return i;
    return -1;
}

// Common way to the container's Config call. It uses obj->container without a test, so callers
// must have made sure that set-up has created it.
int32_t config(zvivs_ids_obj_t* obj, void* cmd) {
    return obj->container->Config(obj->container, static_cast<zvivs_sdk_container_cfg_t*>(cmd));
}

// Adds or removes a camera's statistics record in the debug tree. With debugging off, or without
// its lock or tree, it does nothing and returns 0. A failed erase is what yields a non-zero
// status.
int32_t debugRecord(zvivs_ids_obj_t* obj, int32_t cameraId, bool del) {
    if (!obj->debug_on || !obj->debug_lock || !obj->debug_tree) return 0;
    int32_t st = 0;
    // Held across the search and the change that follows, so two threads cannot both miss a camera
    // and insert it twice.
    ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
    // The id is sign-extended to pointer width to form the key. ZVIVS_IDS_UpdateVideoInfo builds
    // its key in the same way and would not find the record otherwise.
    ZVIVS_SDK_Utils_RbTreeNode* n =
        ZVIVS_SDK_Utils_RbTreeFind(obj->debug_tree, (uintptr_t)(intptr_t)cameraId);
    if (del) {
        if (n) {
            // The tree stores the record's address as a plain number, so the record is freed here
            // separately from the node. This has to come first, while the node can still supply
            // the address.
            ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, reinterpret_cast<void*>(n->value));
            if ((st = ZVIVS_SDK_Utils_RbTreeErase(obj->debug_tree, n)) != 0)
                ZVIVS_IDS_ERR(
                    "Failed to Erase the Node from the "
                    "pObj->debug.debug_statistic.debugSTreeHandle\n");
        }
    } else if (n) {
        ZVIVS_SDK_Utils_LogPrint(
            3, 0, "[ZVIVS_IDS] debug info for camera id %d is already created\n", cameraId);
    } else {
        // Zeroed memory, so the statistics start at 0 until video information arrives.
        auto* rec = static_cast<zvivs_ids_camera_debug_t*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, sizeof(zvivs_ids_camera_debug_t)));
        if (!rec) {
            // Running out of memory here costs the statistics but does not fail the channel
            // update, as st stays 0.
            ZVIVS_SDK_Utils_LogPrint(
                3, 0, "[ZVIVS_IDS] malloc for channel debug info rbtree node failed\n");
        } else {
            rec->camera_id = cameraId;
            ZVIVS_SDK_Utils_RbTreeInsert(obj->debug_tree, (uintptr_t)(intptr_t)cameraId,
                                         (uintptr_t)rec);
            ZVIVS_SDK_Utils_LogPrint(
                3, 0, "[ZVIVS_IDS] Insert camera debug info(%p) into debug rbtree\n", (void*)rec);
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    return st;
}

}  // namespace

extern "C" {

// Binds one camera to an algorithm handle on a channel. The container must exist.
int32_t ZVIVS_IDS_BindCamera(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn, void* handle,
                             uint32_t algId, int32_t cameraId) {
    zvivs_sdk_cfg_bind_camera_t bind;
    memset(&bind, 0, sizeof(bind));
    bind.byteSize = sizeof(bind);
    bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
    bind.chnHandle = chn;
    bind.algHandle = handle;
    // Points at this function's own parameter, which is valid just until the return; the Config
    // call is made before that.
    bind.cameraIds = &cameraId;
    bind.cameraCount = 1;
    bind.algId = algId;
    bind.op = 1;
    return config(obj, &bind);
}

// Creates, or with `del` removes, the algorithms of one camera on a channel. It gathers the wanted
// ones in a single channel record, sends that to the container, and then treats motion detection
// and the debug record separately. A failure ends the sequence, so later steps do not run.
int32_t ZVIVS_IDS_UpdateChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                const uint8_t* camera, const uint64_t* algMask, uint8_t del,
                                int32_t forceTba) {
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    // The mask names the algorithms to leave out. A caller without one gets the mask derived from
    // the handle's function mask.
    if (algMask)
        memcpy(mask, algMask, sizeof(mask));
    else
        ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    ZVIVS_IDS_INFO("VDS_UpdataChannel ObjMsk:0x%llx, AlgMsk:0x%llx\n",
                   (unsigned long long)obj->caps.func_mask, (unsigned long long)mask[0]);
    int32_t cam = camOf(camera);
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    ZVIVS_IDS_GetPlatformConfig(obj, &platform, chn);
    // Every create record lives until the container call that carries it returns.
    zvivs_ids_ot_create_t ot;
    zvivs_ids_od_create_t od;
    zvivs_tba_create_t tba;
    zvivs_video_info_t tbaVideo, faoaVideo;
    int32_t tbaScene[3];
    zvivs_od_ivs_cnn_create_t odCnn;
    zvivs_od_cnn_mov_create_t mov;
    zvivs_ot_ivs_cnn_create_t otCnn;
    zvivs_ids_faoa_create_t faoa;
    zvivs_ids_rvfusion_create_t rv;
    zvivs_ids_measure_create_t measure;
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    int32_t lightType = ZVIVS_IDS_LightToImageType((int8_t)camera[48], (int8_t)camera[49]);
    bool light = obj->cfg.multil_alg_need_light_type != 0;
    // Decides whether an algorithm goes into the record. A masked one is refused first. On delete,
    // or when `check` is false, the channel status is not consulted; otherwise it must be 1.
    auto wanted = [&](uint32_t id, bool check) {
        if (ZVIVS_IDS_MaskHas(mask, id)) return false;
        return del || !check || ZVIVS_IDS_CheckAlgStatusByChannel(obj, chn, camera, id) == 1;
    };
    // The camera id goes in the first id slot to add and in the second to remove, with -1 in the
    // other. The record keeps the address of `info`, hence the locals above.
    auto add = [&](uint32_t id, void* info) {
        if (del)
            ZVIVS_IDS_ChnAppend(&prm, id, -1, cam, info);
        else
            ZVIVS_IDS_ChnAppend(&prm, id, cam, -1, info);
    };
    if (wanted(ZVIVS_VDS_ALGID_OT, true)) {
        ZVIVS_IDS_SetOtCreateInfo(obj, &ot, camera, &platform);
        add(ZVIVS_VDS_ALGID_OT, &ot);
    }
    // This algorithm also needs bit 0 of its run flags, for removal as well as creation.
    if ((obj->link_cfg[ZVIVS_VDS_ALGID_OD].runFlags & 1) && wanted(ZVIVS_VDS_ALGID_OD, true)) {
        ZVIVS_IDS_SetOdCreateInfo(obj, &od, &platform, 1);
        add(ZVIVS_VDS_ALGID_OD, &od);
    }
    // forceTba skips the status check but not the mask: a masked algorithm stays out even when
    // forced.
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_TBA) &&
        (forceTba || wanted(ZVIVS_VDS_ALGID_TBA, true))) {
        memset(&tba, 0, sizeof(tba));
        memset(&tbaVideo, 0, sizeof(tbaVideo));
        memset(tbaScene, 0, sizeof(tbaScene));
        // The nested pointers must be set after the memset, which would wipe them, and before the
        // fill call that receives the record.
        tba.video = &tbaVideo;
        tba.scene = tbaScene;
        ZVIVS_IDS_SetTbaCreateInfo(obj, &tba, &platform, camera);
        // Written after the fill call, so the type derived from the camera's two light bytes has
        // the last word when the configuration asks for it.
        if (light) tba.image_type = lightType;
        add(ZVIVS_VDS_ALGID_TBA, &tba);
    }
    if ((obj->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN].runFlags & 1) &&
        wanted(ZVIVS_VDS_ALGID_OD_IVS_CNN, false)) {
        ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj, &odCnn, &platform, 1);
        if (light) odCnn.image_type = lightType;
        add(ZVIVS_VDS_ALGID_OD_IVS_CNN, &odCnn);
    }
    if (wanted(ZVIVS_VDS_ALGID_OD_CNN_MOV, true)) {
        ZVIVS_IDS_SetOdCnnMovCreateInfo(obj, &mov, &platform);
        if (light) mov.image_type = lightType;
        add(ZVIVS_VDS_ALGID_OD_CNN_MOV, &mov);
    }
    if (wanted(ZVIVS_VDS_ALGID_OT_IVS_CNN, true)) {
        ZVIVS_IDS_SetOtIvsCnnCreateInfo(obj, &otCnn, camera, &platform);
        if (light) otCnn.image_type = lightType;
        add(ZVIVS_VDS_ALGID_OT_IVS_CNN, &otCnn);
    }
    if (wanted(ZVIVS_VDS_ALGID_FAOA, true)) {
        memset(&faoa, 0, sizeof(faoa));
        memset(&faoaVideo, 0, sizeof(faoaVideo));
        faoa.video = &faoaVideo;
        ZVIVS_IDS_SetFaoaCreateInfo(obj, &faoa, &platform);
        add(ZVIVS_VDS_ALGID_FAOA, &faoa);
    }
    if (wanted(ZVIVS_VDS_ALGID_RVFUSION, true)) {
        ZVIVS_IDS_SetRvFusionCreateInfo(obj, &rv, &platform);
        add(ZVIVS_VDS_ALGID_RVFUSION, &rv);
    }
    if (wanted(ZVIVS_VDS_ALGID_OBJECT_MEASURE, true)) {
        ZVIVS_IDS_SetMeasureCreateInfo(obj, &measure, &platform, camera);
        add(ZVIVS_VDS_ALGID_OBJECT_MEASURE, &measure);
    }
    // With nothing gathered the container is not called, and the update still goes on to motion
    // detection.
    if (prm.count > 0) {
        int32_t st = obj->container->UpdateChannel(obj->container, &prm);
        if (st != 0) {
            ZVIVS_IDS_WARN("update channel failed, status:%d\n", st);
            return st;
        }
    }
    // Motion detection does not travel in the channel record: its handle is made by a command of
    // its own and kept in the channel's binding table.
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_MOTION_DETECTION)) {
        zvivs_md_create_t md;
        ZVIVS_IDS_SetMdCreateInfo(obj, &md, &platform);
        int32_t st = ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(
            obj, chn, camera, del, ZVIVS_VDS_ALGID_MOTION_DETECTION, &md);
        if (st != 0) {
            ZVIVS_IDS_ERR("config MD failed, status:%d, isDelete:%d\n", st, del);
            return st;
        }
    }
    // Comes last, so the statistics record follows a camera whose algorithms were updated without
    // error.
    return debugRecord(obj, cam, del != 0);
}

// Creates an algorithm handle, binds it to the camera and notes it in the channel's binding table,
// or undoes this with `del`. The table is what later finds the handle for deletion and for
// parameter changes, so it must mirror what the container holds.
int32_t ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                                     const uint8_t* camera, uint8_t del,
                                                     uint32_t algId, void* createInfo) {
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EFAIL;
    }
    int32_t cam = camOf(camera);
    int32_t idx = findBinding(chn, algId, cam);
    // Position within the object's channel array, used in the log lines; the channel must belong
    // to this object.
    int32_t chnIdx = (int32_t)(chn - obj->channels);
    zvivs_sdk_cfg_add_algchl_t add;
    memset(&add, 0, sizeof(add));
    add.byteSize = sizeof(add);
    add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    add.chnHandle = chn;
    add.createPrm = createInfo;
    add.algId = algId;
    if (del) {
        // Removing a binding that does not exist counts as success, so a delete can be repeated.
        if (idx < 0) {
            ZVIVS_IDS_WARN("alg handle for %d is NULL for channel %d\n", (int)algId, chnIdx);
            return 0;
        }
        add.del = 1;
        add.algHandle = chn->bindings[idx].handle;
        int32_t st = config(obj, &add);
        // On failure the binding is kept, so the handle is still known and the delete can be tried
        // again.
        if (st != 0) {
            ZVIVS_IDS_ERR("delete alg %d in channel %d failed, status:%d\n", (int)algId, chnIdx,
                          st);
            return st;
        }
        // Closes the gap so that bindings stay contiguous, as findBinding scans the first
        // binding_nr slots. With 5 bindings and idx 1, 5 - 1 - 1 = 3 entries move down; for the
        // last binding the size is 0.
        memmove(&chn->bindings[idx], &chn->bindings[idx + 1],
                sizeof(zvivs_ids_binding_t) * (size_t)(chn->binding_nr - idx - 1));
        chn->binding_nr--;
        // The count has just dropped, so this index is the slot vacated at the end, which still
        // held a copy of the last binding.
        memset(&chn->bindings[chn->binding_nr], 0, sizeof(zvivs_ids_binding_t));
        return 0;
    }
    if (idx < 0 && chn->binding_nr >= ZVIVS_IDS_MAX_BINDINGS) {
        // The table has room for 64 bindings; a handle that could not be recorded could never be
        // deleted again, so it is not made.
        ZVIVS_IDS_ERR("channel %d holds %d bindings, alg %d for camera %d is refused\n", chnIdx,
                      chn->binding_nr, (int)algId, cam);
        return ZVIVS_VDS_EFAIL;
    }
    // A pair that is already bound passes its present handle. The command is given by address, and
    // the handle is read back from it after the call.
    add.algHandle = idx >= 0 ? chn->bindings[idx].handle : nullptr;
    int32_t st = config(obj, &add);
    if (st != 0) {
        ZVIVS_IDS_ERR("create alg %d handle for channel %d failed, status:%d\n", (int)algId, chnIdx,
                      st);
        return st;
    }
    st = ZVIVS_IDS_BindCamera(obj, chn, add.algHandle, algId, cam);
    if (st != 0) {
        ZVIVS_IDS_ERR("bind alg %d handle %p with channel %d failed, status:%d\n", (int)algId,
                      add.algHandle, chnIdx, st);
        return st;
    }
    // A new slot is claimed after both container calls have succeeded, so the table does not list
    // an unbound handle. An existing pair has its own slot rewritten and the count stays the same.
    if (idx < 0) idx = chn->binding_nr++;
    chn->bindings[idx].alg_id = algId;
    chn->bindings[idx].handle = add.algHandle;
    chn->bindings[idx].camera_id = cam;
    return 0;
}

// Adds a single algorithm for a camera and then confirms that it is there. Returns 0 without work
// if the mask excludes the algorithm or its status is not 1.
int32_t ZVIVS_IDS_UpdateAlgForChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                      uint32_t algId, const uint8_t* camera, void* createInfo,
                                      const uint64_t* algMask) {
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    // A null mask excludes nothing here.
    if (algMask && ZVIVS_IDS_MaskHas(algMask, algId)) return 0;
    if (ZVIVS_IDS_CheckAlgStatusByChannel(obj, chn, camera, algId) != 1) return 0;
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    ZVIVS_IDS_ChnAppend(&prm, algId, camOf(camera), -1, createInfo);
    prm.entries[0].byteSize = sizeof(zvivs_sdk_chn_alg_t);
    int32_t st = obj->container->UpdateChannel(obj->container, &prm);
    if (st != 0) {
        ZVIVS_IDS_WARN("update channel failed, status:%d\n", st);
        return st;
    }
    // The status is asked again after the update: if it is still 1, the algorithm was accepted but
    // does not exist yet, and the caller gets ZVIVS_VDS_ENOTREADY.
    if (ZVIVS_IDS_CheckAlgStatusByChannel(obj, chn, camera, algId) == 1) {
        ZVIVS_IDS_WARN("alg %d may not create yet\n", (int)algId);
        return ZVIVS_VDS_ENOTREADY;
    }
    return 0;
}

// Sends one parameter block to the handles of an algorithm that serve a camera. They come from two
// places, the channel's binding table and the object's part algorithms. If neither has one,
// nothing is sent and the result is 0.
int32_t ZVIVS_IDS_UpdateBindPartAlgPrm(zvivs_ids_obj_t* obj, uint32_t algId, int32_t cameraId,
                                       void* prmData) {
    if (!obj || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) is null\n", (void*)obj);
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    // An algorithm outside the handle's function mask is no error: it is logged and skipped.
    if (ZVIVS_IDS_MaskHas(mask, algId)) {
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
    // Sized for the worst case, a full binding table plus every part, so the two loops below need
    // no bounds check while both counts keep to their limits.
    void* handles[ZVIVS_IDS_MAX_BINDINGS + ZVIVS_IDS_MAX_PARTS];
    int32_t n = 0;
    for (int32_t i = 0; i < chn->binding_nr; ++i)
        if (chn->bindings[i].alg_id == algId && chn->bindings[i].camera_id == cameraId)
            handles[n++] = chn->bindings[i].handle;
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        if ((uint32_t)obj->parts[i].algId != algId) continue;
        const zvivs_ids_part_state_t& ps = obj->part_state[i];
        // An empty camera list means that the part serves every camera. With cameras 3 and 7
        // listed, camera 7 matches and camera 5 does not.
        bool listed = ps.camera_nr == 0;
        for (int32_t k = 0; k < ps.camera_nr && !listed; ++k) listed = ps.cameras[k] == cameraId;
        if (listed) handles[n++] = ps.handle;
    }
    int32_t chnIdx = (int32_t)(chn - obj->channels);
    for (int32_t i = 0; i < n; ++i) {
        // A null handle is passed over, and the remaining ones still get the parameters.
        if (!handles[i]) {
            ZVIVS_IDS_WARN("alg handle for %d is NULL for channel %d\n", (int)algId, chnIdx);
            continue;
        }
        zvivs_sdk_cfg_alg_ctrl_t c;
        memset(&c, 0, sizeof(c));
        c.byteSize = sizeof(c);
        c.cmd = ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL;
        c.algId = algId;
        c.chnHandle = chn;
        c.algHandle = handles[i];
        c.ctrlPrm = prmData;
        int32_t st = config(obj, &c);
        if (st != 0) {
            ZVIVS_IDS_ERR("config alg_id:%d in camera_id: %d failed, ret:%d\n", (int)algId,
                          cameraId, st);
            // Stops at the first failure; handles configured before it keep the new parameters.
            return st;
        }
    }
    return 0;
}

// Passes a camera's changed video description to up to three algorithms in one channel record and
// then refreshes its debug record. An algorithm that algMask names is left out.
int32_t ZVIVS_IDS_UpdateVideoInfo(zvivs_ids_obj_t* obj, const uint64_t* algMask,
                                  const uint8_t* camera, zvivs_ids_channel_t* chn) {
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_video_info_t video;
    memset(&video, 0, sizeof(video));
    // The first 32 bytes of the description match the start of the video record; the three fields
    // after that are picked from offsets 32, 44 and 36 one by one.
    memcpy(&video, camera, 32);
    memcpy(&video.start_x, camera + 32, 4);
    memcpy(&video.fps, camera + 44, 4);
    memcpy(&video.word40, camera + 36, 4);
    // The image record is the description's first 48 bytes; the tracker reads a whole 128-byte
    // picture head from it, so the rest is there and zero.
    uint8_t image[128];
    memset(image, 0, sizeof(image));
    memcpy(image, camera, 48);
    // Blanks bytes 32 to 43 of the copy again, so of the part behind the first 32 bytes just the
    // last four, 44 to 47, get through.
    memset(image + 32, 0, 12);
    int32_t cam = camOf(camera);
    // One control block per algorithm, since the channel record refers to them by address. They
    // and the video and image data they point to must last until ConfigChannel returns.
    zvivs_sdk_alg_od_control_t ctrl[3];
    memset(ctrl, 0, sizeof(ctrl));
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    if (!ZVIVS_IDS_MaskHas(algMask, ZVIVS_VDS_ALGID_TBA)) {
        ctrl[0].cmd = 1025, ctrl[0].param = &video, ctrl[0].type = 9;
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_TBA, cam, -1, &ctrl[0]);
    }
    if (!ZVIVS_IDS_MaskHas(algMask, ZVIVS_VDS_ALGID_OD_CNN_MOV)) {
        ctrl[1].cmd = 5, ctrl[1].param = &video;
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OD_CNN_MOV, cam, -1, &ctrl[1]);
    }
    if (!ZVIVS_IDS_MaskHas(algMask, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        // This algorithm is given the image record, while the other two get the video record.
        ctrl[2].cmd = 14, ctrl[2].param = image;
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OT_IVS_CNN, cam, -1, &ctrl[2]);
    }
    if (prm.count > 0) {
        int32_t st = obj->container->ConfigChannel(obj->container, &prm);
        // Returning here keeps the debug record at its old values when the container refused the
        // change.
        if (st != 0) {
            ZVIVS_IDS_ERR("update video info failed, status:%d\n", st);
            return st;
        }
    }
    if (obj->debug_on && obj->debug_lock) {
        // The same lock that debugRecord takes, so the record cannot be freed between the search
        // and the writes.
        ZVIVS_SDK_Osa_MutexLock(obj->debug_lock);
        ZVIVS_SDK_Utils_RbTreeNode* n =
            ZVIVS_SDK_Utils_RbTreeFind(obj->debug_tree, (uintptr_t)(intptr_t)cam);
        // The record is updated but not created here; a camera without one gets a log line and the
        // call still succeeds.
        if (n) {
            auto* rec = reinterpret_cast<zvivs_ids_camera_debug_t*>(n->value);
            rec->camera_id = cam;
            rec->fps = video.fps;
            rec->width = video.width;
            rec->height = video.height;
        } else {
            ZVIVS_SDK_Utils_LogPrint(
                3, 0, "[ZVIVS_IDS] debug info for camera id %d hasnot been created\n", cam);
        }
        ZVIVS_SDK_Osa_MutexUnlock(obj->debug_lock);
    }
    return 0;
}

}  // extern "C"
