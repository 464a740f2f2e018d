// Channels and cameras: the camera lists of the channel objects, the per-frame channel check, the
// camera questions put to the container, the shared handles bound to cameras and the configuration
// cached for a camera before its first frame.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

int32_t i32(const void* p, size_t off) {
    int32_t v;
    memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}

int32_t askContainer(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn, uint32_t algId,
                     int32_t cameraId, const void* info, zvivs_sdk_cam_compare_fn cmp) {
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    ZVIVS_IDS_ChnAppend(&prm, algId, cameraId, -1, const_cast<void*>(info));
    prm.entries[0].dataLen = 128;
    uint32_t state = 0;
    int32_t st = obj->container->CheckCameraInfo(obj->container, &prm, cmp, &state);
    return st != 0 ? st : (int32_t)state;
}

bool checkArgs(zvivs_ids_obj_t* obj, const void* info, const zvivs_ids_channel_t* chn,
               int32_t* st) {
    if (!obj || !info || !chn) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or imgInfo(%p) or chnHandle(%p) is null\n", (void*)obj,
                      info, (const void*)chn);
        *st = -2;
        return false;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        *st = -2;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_ChannelHasCamera(const zvivs_ids_channel_t* chn, int32_t cameraId) {
    for (int32_t i = 0; i < chn->camera_nr; ++i)
        if (chn->cameras[i] == cameraId) return 1;
    return 0;
}

int32_t ZVIVS_IDS_AddChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn, int32_t cameraId) {
    int32_t sum = 0;
    zvivs_ids_channel_t* best = nullptr;
    for (int32_t i = 0; i < obj->chn_nr; ++i) {
        zvivs_ids_channel_t* c = &obj->channels[i];
        sum += c->camera_nr;
        if (!best || c->camera_nr < best->camera_nr) best = c;
    }
    if (sum >= obj->caps.max_channel_nr || !best || best->camera_nr >= ZVIVS_MAX_CAMERAS) {
        ZVIVS_IDS_ERR("channel is full(%d), add CID(%d) failed!\n", sum, cameraId);
        return ZVIVS_VDS_EPARAM;
    }
    best->cameras[best->camera_nr++] = cameraId;
    *chn = best;
    return 0;
}

int32_t ZVIVS_IDS_GetChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn, int32_t cameraId) {
    zvivs_ids_channel_t* found = nullptr;
    for (int32_t i = 0; obj->channels && i < obj->chn_nr; ++i)
        if (ZVIVS_IDS_ChannelHasCamera(&obj->channels[i], cameraId)) found = &obj->channels[i];
    *chn = found;
    if (!found) {
        ZVIVS_IDS_ERR("Cannot find CameraID %d\n", cameraId);
        return ZVIVS_VDS_EPARAM;
    }
    return 0;
}

int32_t ZVIVS_IDS_GetOrAddChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t** chn,
                                  int32_t cameraId) {
    for (int32_t i = obj->chn_nr - 1; i >= 0; --i)
        if (ZVIVS_IDS_ChannelHasCamera(&obj->channels[i], cameraId)) {
            *chn = &obj->channels[i];
            return 0;
        }
    return ZVIVS_IDS_AddChannel(obj, chn, cameraId);
}

int32_t ZVIVS_IDS_DelChannel(zvivs_ids_obj_t* obj, int32_t cameraId) {
    zvivs_ids_channel_t* chn = nullptr;
    int32_t st = ZVIVS_IDS_GetChannel(obj, &chn, cameraId);
    if (st != 0) {
        ZVIVS_IDS_ERR("CameraID %d not in process\n", cameraId);
        return st;
    }
    for (int32_t i = 0; i < chn->camera_nr; ++i) {
        if (chn->cameras[i] != cameraId) continue;
        memmove(&chn->cameras[i], &chn->cameras[i + 1],
                sizeof(int32_t) * (size_t)(chn->camera_nr - i - 1));
        chn->cameras[--chn->camera_nr] = -1;
        break;
    }
    return 0;
}

int32_t ZVIVS_IDS_CompareImageSize(const void* stored, const void* fresh) {
    return i32(stored, 0) != i32(fresh, 0) || i32(stored, 4) != i32(fresh, 4) ||
           i32(stored, 16) != i32(fresh, 16);
}

int32_t ZVIVS_IDS_CompareImageFps(const void* stored, const void* fresh) {
    return i32(stored, 44) != i32(fresh, 44);
}

int32_t ZVIVS_IDS_CompareImageLight(const void* stored, const void* fresh) {
    return static_cast<const int8_t*>(stored)[48] != static_cast<const int8_t*>(fresh)[48];
}

int32_t ZVIVS_IDS_CompareAlgStatus(const void* stored, const void* fresh) {
    return i32(stored, 24) != i32(fresh, 24);
}

int32_t ZVIVS_IDS_CombineCameraCheck(int32_t sizeAnswer, int32_t fpsAnswer) {
    if (sizeAnswer == 1) return 1;
    if (sizeAnswer == 2) return 2;
    if (sizeAnswer == 0 && fpsAnswer == 2) return 3;
    return 0;
}

int32_t ZVIVS_IDS_CheckCamera(ivs_handle_t* itf, zvivs_ids_channel_t* chn,
                              const zvivs_pic_v2_t* pic) {
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    int32_t st = 0;
    if (!checkArgs(obj, pic, chn, &st)) return st;
    int32_t a = askContainer(obj, chn, 0, (int32_t)pic->camera_id, pic, ZVIVS_IDS_CompareImageSize);
    int32_t b = askContainer(obj, chn, 0, (int32_t)pic->camera_id, pic, ZVIVS_IDS_CompareImageFps);
    return ZVIVS_IDS_CombineCameraCheck(a, b);
}

int32_t ZVIVS_IDS_CheckImageLight(ivs_handle_t* itf, zvivs_ids_channel_t* chn,
                                  const zvivs_pic_v2_t* pic) {
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    int32_t st = 0;
    if (!checkArgs(obj, pic, chn, &st)) return st;
    return askContainer(obj, chn, 0, (int32_t)pic->camera_id, pic, ZVIVS_IDS_CompareImageLight);
}

int32_t ZVIVS_IDS_CheckAlgStatusByChannel(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                          const uint8_t* info, uint32_t algId) {
    int32_t st = 0;
    if (!checkArgs(obj, info, chn, &st)) return st;
    return askContainer(obj, chn, algId, i32(info, 24), info, ZVIVS_IDS_CompareAlgStatus);
}

int32_t ZVIVS_IDS_CheckCameraByPartAlgHdl(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                          void* handle) {
    if (!obj || !pic || !handle) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or imgInfo(%p) or algHandle(%p) is null\n", (void*)obj,
                      (const void*)pic, handle);
        return ZVIVS_VDS_EPARAM;
    }
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        const zvivs_ids_part_state_t& ps = obj->part_state[i];
        if (ps.handle != handle && ps.handle) continue;
        for (int32_t k = 0; k < ps.camera_nr; ++k)
            if (ps.cameras[k] == (int32_t)pic->camera_id) return 0;
        return 1;
    }
    return ZVIVS_VDS_EFAIL;
}

int32_t ZVIVS_IDS_BindAlgHandleToCamera(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                        const zvivs_pic_v2_t* pic, void* handle) {
    if (!obj || !pic || !handle) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or imgInfo(%p) or algHandle(%p) is null\n", (void*)obj,
                      (const void*)pic, handle);
        return ZVIVS_VDS_EPARAM;
    }
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        zvivs_ids_part_state_t& ps = obj->part_state[i];
        if (ps.handle != handle) continue;
        if (ps.camera_nr >= ZVIVS_IDS_PART_MAX_CAMERAS) return 0;
        int32_t cam = (int32_t)pic->camera_id;
        int32_t st = ZVIVS_IDS_BindCamera(obj, chn, handle, (uint32_t)obj->parts[i].algId, cam);
        if (st != 0) {
            ZVIVS_IDS_ERR("Bind alg handle %p to camrea id %d failed, status:%d\n", handle, cam,
                          st);
            return st;
        }
        ps.cameras[ps.camera_nr++] = cam;
        return 0;
    }
    return 0;
}

int32_t ZVIVS_IDS_Process_CheckAndBindPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                              const zvivs_pic_v2_t* pic,
                                              const uint64_t algMask[4]) {
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        if (obj->parts[i].algId != ZVIVS_VDS_ALGID_OD_IVS_CNN) continue;
        if (ZVIVS_IDS_MaskHas(algMask, ZVIVS_VDS_ALGID_OD_IVS_CNN)) continue;
        void* handle = obj->part_state[i].handle;
        if (!handle || ZVIVS_IDS_CheckCameraByPartAlgHdl(obj, pic, handle) != 1) continue;
        int32_t st = ZVIVS_IDS_BindAlgHandleToCamera(obj, chn, pic, handle);
        if (st != 0) {
            ZVIVS_IDS_ERR("Bind od cnn handle(%p) to camera %d failed, status:%d\n", handle,
                          (int)pic->camera_id, st);
            return st;
        }
    }
    return 0;
}

zvivs_ids_chn_info_t* ZVIVS_IDS_ChnInfoGet(zvivs_ids_obj_t* obj, int32_t cameraId, int32_t create) {
    if (!obj->chinfo_tree) return nullptr;
    uintptr_t key = (uintptr_t)(intptr_t)cameraId;
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(obj->chinfo_tree, key);
    if (n) return reinterpret_cast<zvivs_ids_chn_info_t*>(n->value);
    if (!create) return nullptr;
    auto* rec = static_cast<zvivs_ids_chn_info_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(obj->mem, ZVIVS_IDS_CHN_INFO_BYTES));
    if (!rec) return nullptr;
    rec->camera_id = cameraId;
    if (ZVIVS_SDK_Utils_RbTreeInsert(obj->chinfo_tree, key, (uintptr_t)rec) != 0) {
        ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, rec);
        return nullptr;
    }
    return rec;
}

int32_t ZVIVS_IDS_Process_DistributeCachedConfig(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic) {
    if (!obj->chinfo_tree || !obj->chinfo_lock) return 0;
    int32_t cam = (int32_t)pic->camera_id;
    // The records are copied out first: distributing takes the tree's lock itself and calls the
    // container, which must not happen while it is held.
    uint8_t solu[16][64];
    uint8_t trans[64];
    int32_t soluNr = 0;
    bool hasTrans = false;
    ZVIVS_SDK_Osa_MutexLock(obj->chinfo_lock);
    zvivs_ids_chn_info_t* rec = ZVIVS_IDS_ChnInfoGet(obj, cam, 0);
    if (rec) {
        for (int g = 0; g < 16; ++g) {
            const uint8_t* s = ZVIVS_IDS_CHN_INFO_SOLU(rec, g);
            if (i32(s, 8) > 0) memcpy(solu[soluNr++], s, 64);
        }
        void* cb = nullptr;
        memcpy(&cb, ZVIVS_IDS_CHN_INFO_TRANS(rec) + 8, sizeof(cb));
        if (cb) {
            memcpy(trans, ZVIVS_IDS_CHN_INFO_TRANS(rec), 64);
            hasTrans = true;
        }
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
    for (int32_t i = 0; i < soluNr; ++i) {
        int32_t st = ZVIVS_IDS_DistributeSoluFuncConf(obj, solu[i]);
        if (st != 0)
            ZVIVS_IDS_ERR(
                "distribute solu func(%d) for camera_id(%d) at first frame, failed with status: "
                "%d\n",
                i32(solu[i], 8), cam, st);
    }
    if (hasTrans) {
        int32_t st = ZVIVS_IDS_DistributeTransDataCb(obj, trans);
        if (st != 0) {
            void* cb = nullptr;
            memcpy(&cb, trans + 8, sizeof(cb));
            ZVIVS_IDS_ERR(
                "distribute trans_data_cb(%p) for camera_id(%d) at first frame, failed with "
                "status: %d\n",
                cb, cam, st);
        }
    }
    return 0;
}

zvivs_ids_obj_t* ZVIVS_IDS_ObjOfPicture(ivs_handle_t* itf, const zvivs_pic_v2_t* pic) {
    if (!itf || !pic) {
        ZVIVS_IDS_ERR("parameter pInterface(%p) or/and pImage(%p) is invalid\n", (void*)itf,
                      (const void*)pic);
        return nullptr;
    }
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("Get vds object failed\n");
        return nullptr;
    }
    if (!ZVIVS_IDS_GetModule()) {
        ZVIVS_IDS_ERR("Get vds module failed\n");
        return nullptr;
    }
    return obj;
}

int32_t ZVIVS_IDS_Process_CheckAndUpdateChannel(ivs_handle_t* itf, zvivs_pic_v2_t* pic,
                                                uint64_t algMask[4]) {
    zvivs_ids_obj_t* obj = ZVIVS_IDS_ObjOfPicture(itf, pic);
    if (!obj) return ZVIVS_VDS_EPARAM;
    ZVIVS_IDS_Process_SetAlgMaskAccordingToFrameCfg(obj, pic, algMask);
    zvivs_ids_channel_t* chn = nullptr;
    int32_t cam = (int32_t)pic->camera_id;
    if (ZVIVS_IDS_GetOrAddChannel(obj, &chn, cam) != 0 || !chn) {
        ZVIVS_IDS_ERR("chnHandle not found for camera_id:%d\n", cam);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t code = ZVIVS_IDS_CheckCamera(itf, chn, pic);
    if (code < 0) return code;
    int32_t flag = 0;
    if (obj->cfg.image_type_update_channel == 1 && ZVIVS_IDS_CheckImageLight(itf, chn, pic) != 0)
        flag = 1;
    if (code == 0 && flag == 0) return 0;
    ZVIVS_IDS_WARN(
        "idsHandl:%p, new channel or resolution changed,fps:%d,CID:%d,FID:%d,current "
        "width:%d,height:%d,"
        "light:%d,checkRet:%d,imgTypeFlag:%d\n",
        (void*)itf, pic->fps, cam, (int)pic->index, pic->width, pic->height, (int)pic->light, code,
        flag);
    int32_t result = 0;
    if (code == 1 || code == 2 || flag == 1) {
        const uint8_t* camera = reinterpret_cast<const uint8_t*>(pic);
        if (obj->caps.source_mode == 1 || code == 1) {
            // The camera's handles follow the handle's algorithms, not one frame's function mask:
            // they are made once, and a later frame may ask for more.
            int32_t st = ZVIVS_IDS_UpdateChannel(obj, chn, camera, nullptr, 0, flag);
            if (st != 0) {
                ZVIVS_IDS_ERR("Update channel to rebuild alg handle failed, status:%d\n", st);
                return st;
            }
        }
        if (obj->caps.source_mode == 1 && (code == 2 || flag == 1)) {
            int32_t st = ZVIVS_IDS_Process_FlushAlgCache(obj, cam);
            if (st != 0) {
                ZVIVS_IDS_ERR("Changed image lead to flush alg cache failed with status: %d\n", st);
                return st;
            }
        }
        ZVIVS_IDS_Process_DistributeCachedConfig(obj, pic);
        ZVIVS_IDS_CheckCamera(itf, chn, pic);
        if ((result = ZVIVS_IDS_Process_CheckAndBindPartAlg(obj, chn, pic, algMask)) != 0)
            ZVIVS_IDS_ERR("Bind part alg failed\n");
    }
    ZVIVS_IDS_UpdateVideoInfo(obj, algMask, reinterpret_cast<const uint8_t*>(pic), chn);
    return result;
}

}  // extern "C"
