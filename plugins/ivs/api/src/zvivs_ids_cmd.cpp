// The reach of an algorithm command into one camera's algorithms, and the camera's
// channel-information record where values wait for handles that do not exist yet.
#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

#include <cstring>

int32_t ZVIVS_IDS_CmdTarget(zvivs_ids_obj_t* obj, int32_t cameraId, zvivs_ids_cmd_target_t* t) {
    t->chn = nullptr;
    t->camera = cameraId;
    // A negative id names no camera: adding it to a channel would take a camera's place there.
    if (cameraId < 0) {
        ZVIVS_IDS_ERR("camera_id(%d) is invaild\n", cameraId);
        return ZVIVS_VDS_EPARAM;
    }
    if (ZVIVS_IDS_GetOrAddChannel(obj, &t->chn, cameraId) != 0 || !t->chn) {
        ZVIVS_IDS_ERR("chnHanle is NULL!\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    int32_t st = ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, t->mask);
    if (st != 0) {
        ZVIVS_IDS_ERR("SetFuncMsk failed with status:%d!\n", st);
        return st;
    }
    ZVIVS_IDS_GetImageInfoByCamera(obj, cameraId, t->info);
    ZVIVS_IDS_ChnRecordInit(&t->prm, t->chn);
    return 0;
}

int32_t ZVIVS_IDS_CmdRuns(const zvivs_ids_cmd_target_t* t, uint32_t algId) {
    return !ZVIVS_IDS_MaskHas(t->mask, algId);
}

int32_t ZVIVS_IDS_CmdAdd(zvivs_ids_cmd_target_t* t, uint32_t algId, void* control) {
    return ZVIVS_IDS_ChnAppend(&t->prm, algId, t->camera, -1, control);
}

int32_t ZVIVS_IDS_CmdMissing(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t, uint32_t algId) {
    return ZVIVS_IDS_CheckAlgStatusByChannel(obj, t->chn, t->info, algId) != 0;
}

int32_t ZVIVS_IDS_CmdCreateMissing(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t, uint32_t algId,
                                   const char* name, int32_t always) {
    if (!always && !ZVIVS_IDS_CmdMissing(obj, t, algId)) return 0;
    uint64_t only[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    only[algId / 64] &= ~(1ull << (algId % 64));
    int32_t st = ZVIVS_IDS_UpdateChannel(obj, t->chn, t->info, only, 0, 0);
    if (st != 0) {
        ZVIVS_IDS_ERR("Update channel to create alg handle failed, status:%d\n", st);
        return st;
    }
    if (ZVIVS_IDS_CmdMissing(obj, t, algId)) {
        ZVIVS_IDS_WARN("%s may not create yet\n", name);
        return ZVIVS_VDS_ENOTREADY;
    }
    return 0;
}

int32_t ZVIVS_IDS_CmdSend(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t) {
    return obj->container->ConfigChannel(obj->container, &t->prm);
}

int32_t ZVIVS_IDS_ChnInfoStore(zvivs_ids_obj_t* obj, int32_t cameraId, size_t off, const void* src,
                               size_t len) {
    ZVIVS_IDS_ASSERT(off + len <= ZVIVS_IDS_CHN_INFO_BYTES);
    if (!obj->chinfo_tree || !obj->chinfo_lock) return 0;
    ZVIVS_SDK_Osa_MutexLock(obj->chinfo_lock);
    zvivs_ids_chn_info_t* rec = ZVIVS_IDS_ChnInfoGet(obj, cameraId, 1);
    if (!rec) {
        ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
        ZVIVS_IDS_ERR("malloc for channel info rbtree node failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    memcpy(reinterpret_cast<uint8_t*>(rec) + off, src, len);
    ZVIVS_SDK_Osa_MutexUnlock(obj->chinfo_lock);
    return 0;
}
