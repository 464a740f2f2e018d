// The handle's container: its creation from the pipeline file, the algorithm list of each container
// channel, the part-mode algorithms and the removal of channels and container.
#include <cstdio>
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

struct SceneContainer {
    uint32_t scene;
    int32_t type;
};

const SceneContainer kScenes[] = {{0x4, 0},      {0x8, 1},      {0x10, 2},
                                  {0x100000, 3}, {0x200000, 4}, {0x400000, 5}};

bool perCamera(const zvivs_ids_obj_t* obj, uint32_t algId) {
    return (obj->link_cfg[algId].runFlags & 1) != 0;
}

}  // namespace

void ZVIVS_IDS_ChnRecordInit(zvivs_sdk_chn_prm_t* prm, void* chn) {
    memset(prm, 0, sizeof(*prm));
    prm->chnHandle = chn;
}

int32_t ZVIVS_IDS_ChnAppend(zvivs_sdk_chn_prm_t* prm, uint32_t algId, int32_t cameraId,
                            int32_t prevCameraId, void* data) {
    if (prm->count >= ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS) {
        ZVIVS_IDS_ERR("Container create algHandle num is out of range!\n");
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_chn_alg_t& e = prm->entries[prm->count++];
    e.algId = algId;
    e.cameraId = cameraId;
    e.prevCameraId = prevCameraId;
    e.data = data;
    return 0;
}

extern "C" {

int32_t ZVIVS_IDS_FindPart(const zvivs_ids_obj_t* obj, uint32_t algId) {
    for (uint32_t i = 0; i < obj->part_alg.count; ++i)
        if ((uint32_t)obj->parts[i].algId == algId) return (int32_t)i;
    return -1;
}

int32_t ZVIVS_IDS_CreateOneContainer(zvivs_ids_obj_t* obj, int32_t type,
                                     zvivs_sdk_container_init_t* init,
                                     zvivs_sdk_container_ops_t** out) {
    const char* name = ZVIVS_IDS_GetContainerName(type);
    if (!name) {
        ZVIVS_IDS_ERR("container type(%d) is invalid\n", type);
        return ZVIVS_VDS_EPARAM;
    }
    snprintf(init->name, 127, "%s", name);
    int32_t st = ZVIVS_SDK_Container_Create(init, out);
    if (st != 0) {
        ZVIVS_IDS_ERR("create container(%d) failed, status:%d\n", type, st);
        *out = nullptr;
        return st;
    }
    zvivs_sdk_pipeline_create_info_t info;
    memset(&info, 0, sizeof(info));
    info.pPipelineName = name;
    info.Container = *out;
    info.InitAlgFunc = ZVIVS_IDS_GetAlgDesc;
    info.GetAlgIDFunc = ZVIVS_IDS_GetAlgIdByName;
    info.AlgMsk = &obj->cfg_alg_mask[0];
    info.AlgMskExt = &obj->cfg_alg_mask[1];
    info.linkCfg = obj->link_cfg;
    info.runCfg = obj->run_cfg;
    info.partList = &obj->part_alg;
    info.heteroCfg = nullptr;
    const char* path = obj->cfg.pipeline_cfg_file[0] ? obj->cfg.pipeline_cfg_file : nullptr;
    st = ZVIVS_SDK_CreatePipelineByCfg(path, &info);
    if (st != 0) {
        // Nothing of a refused pipeline stays attached; the container goes too, so that a later
        // set-up command builds a fresh one.
        ZVIVS_SDK_Container_Destroy(*out);
        *out = nullptr;
        return st;
    }
    int32_t depth = 0;
    ZVIVS_IDS_GetMaxPicNum(obj, &depth);
    if (depth > 0) obj->pipe_depth = depth;
    if (obj->cfg.extend_queue_len == -1) {
        int32_t len = 16 - obj->pipe_depth;
        if (len < 1 || len > 15) {
            ZVIVS_IDS_WARN("extend_queue_len(%d) is illegal, use default(%d)\n", len, 12);
            len = 12;
        }
        obj->cfg.extend_queue_len = len;
    }
    return 0;
}

int32_t ZVIVS_IDS_CreateContainer(zvivs_ids_obj_t* obj) {
    if (obj->container) {
        // A set-up command that retries after a failed channel keeps the container it built.
        ZVIVS_IDS_WARN("container %p exists, it is used again\n", (void*)obj->container);
        return 0;
    }
    zvivs_sdk_container_init_t init;
    memset(&init, 0, sizeof(init));
    init.bufFactorA = (uint32_t)obj->caps.batch_size;
    init.bufFactorB = 4;
    init.debug = 1;
    init.poolThreads = (uint32_t)obj->cfg.threads_num;
    init.perCpuThreads = (uint32_t)obj->cfg.threads_num_percpu;
    init.outDataCb = ZVIVS_IDS_PackUpResult;
    init.maxBatch = (uint32_t)obj->caps.batch_size;
    init.minBatch = 0;
    init.bufFactorBSync = (obj->caps.source_mode & 1) ? (uint32_t)obj->max_obj_num : 0;
    init.metabufMaxNum = ZVIVS_SDK_METABUF_MAX_BUFS;
    init.version = 0x4040000;
    init.poolPolicy = (uint32_t)obj->cfg.threads_policy;
    init.poolPriority = (uint32_t)obj->cfg.threads_pri;
    init.perHandleTracking = (uint32_t)obj->cfg.scheduleByCamera;
    init.poolBind = (uint32_t)obj->cfg.threads_bind_cpu_delay_create;
    for (const SceneContainer& s : kScenes) {
        if (s.scene != obj->caps.scene_mask) continue;
        int32_t st = ZVIVS_IDS_CreateOneContainer(obj, s.type, &init, &obj->container);
        if (st != 0)
            ZVIVS_IDS_ERR("create container error,do not create container:scene:%d, source:%d\n",
                          (int)obj->caps.scene_mask, obj->caps.source_mode);
        return st;
    }
    return 0;
}

int32_t ZVIVS_IDS_DeleteContainer(zvivs_ids_obj_t* obj) {
    if (!obj->container) return 0;
    int32_t st = ZVIVS_SDK_Container_Destroy(obj->container);
    if (st == 0)
        obj->container = nullptr;
    else
        ZVIVS_IDS_ERR("Delete container %p failed, status:%d\n", (void*)obj->container, st);
    return st;
}

int32_t ZVIVS_IDS_AddNormalAlgIntoContainer(zvivs_ids_obj_t* obj, zvivs_sdk_chn_prm_t* prm,
                                            uint32_t algId, void* createInfo) {
    if (ZVIVS_IDS_FindPart(obj, algId) >= 0 || perCamera(obj, algId)) return 0;
    return ZVIVS_IDS_ChnAppend(prm, algId, 0, 0, createInfo);
}

int32_t ZVIVS_IDS_AddChannel_CreatPartAlg(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn,
                                          const zvivs_platform_config_t* platform) {
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    int32_t st = 0;
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        zvivs_sdk_alg_part_cfg_t& p = obj->parts[i];
        zvivs_ids_part_state_t& ps = obj->part_state[i];
        if (ZVIVS_IDS_MaskHas(mask, (uint32_t)p.algId)) {
            ZVIVS_IDS_WARN("currunt algID:%d not create with part mode.\n", p.algId);
            continue;
        }
        if (p.algId != ZVIVS_VDS_ALGID_OD_IVS_CNN) {
            ZVIVS_IDS_WARN("unexpect alg id!\n");
            continue;
        }
        zvivs_od_ivs_cnn_create_t info;
        ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj, &info, platform, 1);
        if (p.sceneType != -1) info.scene_type = p.sceneType;
        if (p.subSceneType != -1) info.sub_scene = p.subSceneType;
        if (p.imageType != -1) info.image_type = p.imageType;
        info.scene_func = p.funcType;
        info.scene_subfunc = p.subFuncType;
        if (p.skipFrames > 0) info.skip_frames = p.skipFrames;
        zvivs_sdk_cfg_add_algchl_t cmd;
        memset(&cmd, 0, sizeof(cmd));
        cmd.byteSize = sizeof(cmd);
        cmd.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
        cmd.chnHandle = chn;
        cmd.createPrm = &info;
        cmd.algId = (uint32_t)p.algId;
        st = obj->container->Config(obj->container,
                                    reinterpret_cast<zvivs_sdk_container_cfg_t*>(&cmd));
        ps.handle = st == 0 ? cmd.algHandle : nullptr;
        ps.created = st == 0 ? 1 : 0;
    }
    return st;
}

int32_t ZVIVS_IDS_AddContainerChl(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn) {
    if (!obj || !chn) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pChannelObj(%p) is null\n", (void*)obj, (void*)chn);
        return ZVIVS_VDS_ENOCHANNEL;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR("Container is not created! pContainerHandle is NULL\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    ZVIVS_IDS_INFO("ObjMsk:0x%llx, AlgMsk:0x%llx\n", (unsigned long long)obj->caps.func_mask,
                   (unsigned long long)mask[0]);
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    ZVIVS_IDS_GetPlatformConfig(obj, &platform, chn);
    platform.batch_size = obj->caps.batch_size;
    // The create records live until the container call that carries them returns.
    zvivs_ids_od_create_t od, odText;
    zvivs_od_ivs_cnn_create_t odCnn;
    zvivs_ids_vpd_create_t vpd;
    zvivs_ids_plate_create_t vpr;
    zvivs_ids_tr_create_t tr;
    zvivs_ids_vote_create_t vote;
    zvivs_ids_cbir_create_t cbir;
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_MOTION_DETECTION) &&
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_MOTION_DETECTION, 0, -1, nullptr) == 0)
        prm.entries[prm.count - 1].delayCreate = 1;
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OD) && !perCamera(obj, ZVIVS_VDS_ALGID_OD) &&
        ZVIVS_IDS_FindPart(obj, ZVIVS_VDS_ALGID_OD) < 0) {
        ZVIVS_IDS_SetOdCreateInfo(obj, &od, &platform, 1);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OD, 0, 0, &od);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OD_IVS_CNN) &&
        ZVIVS_IDS_FindPart(obj, ZVIVS_VDS_ALGID_OD_IVS_CNN) < 0 &&
        !perCamera(obj, ZVIVS_VDS_ALGID_OD_IVS_CNN)) {
        ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj, &odCnn, &platform, 1);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OD_IVS_CNN, 0, 0, &odCnn);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OD_TEXT)) {
        ZVIVS_IDS_SetOdTextCreateInfo(obj, &odText, &platform, 1);
        ZVIVS_IDS_AddNormalAlgIntoContainer(obj, &prm, ZVIVS_VDS_ALGID_OD_TEXT, &odText);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_VPD)) {
        ZVIVS_IDS_SetVpdCreateInfo(obj, &vpd, &platform);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_VPD, 0, 0, &vpd);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_VPR)) {
        ZVIVS_IDS_SetVprCreateInfo(obj, &vpr, &platform);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_VPR, 0, 0, &vpr);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_TR_VDS)) {
        ZVIVS_IDS_SetTrVdsCreateInfo(obj, &tr, &platform);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_TR_VDS, 0, 0, &tr);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_COMMON_VOTE)) {
        ZVIVS_IDS_SetCommonVoteCreateInfo(obj, &vote, &platform);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_COMMON_VOTE, 0, 0, &vote);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_CBIR_P)) {
        ZVIVS_IDS_SetCbirPCreateInfo(obj, &cbir, &platform);
        ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_CBIR_P, 0, -1, &cbir);
    }
    int32_t st = obj->container->AddChannel(obj->container, &prm);
    if (st != 0) {
        ZVIVS_IDS_ERR("add channel to core failed, status:%d\n", st);
        return st;
    }
    obj->chn_added = 1;
    ZVIVS_IDS_WARN("add channel status %d, container %p, channel %p, pObj %p\n", st,
                   (void*)obj->container, (void*)chn, (void*)obj);
    if (obj->part_alg.count > 0) {
        st = ZVIVS_IDS_AddChannel_CreatPartAlg(obj, chn, &platform);
        if (st != 0) ZVIVS_IDS_ERR("create part inst alg failed, status:%d\n", st);
    }
    return st;
}

int32_t ZVIVS_IDS_DelContainerChl(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn) {
    if (!obj || !chn) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pChannelObj(%p) is null\n", (void*)obj, (void*)chn);
        return ZVIVS_VDS_ENOCHANNEL;
    }
    if (!obj->container) {
        ZVIVS_IDS_WARN("Container is NULL!\n");
        return 0;
    }
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    int32_t st = obj->container->DelChannel(obj->container, &prm);
    if (st != 0)
        ZVIVS_IDS_ERR("Delete container %p failed, status:%d\n", (void*)obj->container, st);
    return st;
}

}  // extern "C"
