// Configuration that reaches a camera's algorithms when their handles exist, and waits in the
// camera's channel information when they do not yet (solution functions, the transfer-data
// callback).
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

uint8_t* cameraInfo(int32_t cameraId, uint8_t info[128]) {
    memset(info, 0, 128);
    memcpy(info + 24, &cameraId, 4);
    return info;
}

bool missing(zvivs_ids_obj_t* obj, zvivs_ids_channel_t* chn, const uint8_t* info, uint32_t algId) {
    return ZVIVS_IDS_CheckAlgStatusByChannel(obj, chn, info, algId) != 0;
}

bool hasBinding(const zvivs_ids_channel_t* chn, uint32_t algId, int32_t cameraId) {
    for (int32_t i = 0; i < chn->binding_nr; ++i)
        if (chn->bindings[i].alg_id == algId && chn->bindings[i].camera_id == cameraId) return true;
    return false;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_AddTbaOutAttrType(zvivs_ids_obj_t* obj, int32_t type) {
    if (type < 1 || type > 212) {
        ZVIVS_IDS_ERR("TBA output_attr_type(%d) invalid, should be in range(%d, %d)", type, 0, 213);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cfg_tba_t& t = obj->cfg.tba;
    for (int32_t i = 0; i < ZVIVS_IDS_TBA_ATTR_SLOTS; ++i) {
        if (t.output_attr_type[i] == type) {
            ZVIVS_IDS_WARN("tba output attribute tye(%d) has been existed.\n", type);
            return 0;
        }
        if (t.output_attr_type[i] >= 1 && t.output_attr_type[i] <= 212) continue;
        t.output_attr_type[i] = type;
        t.output_attr_type_num++;
        ZVIVS_IDS_WARN("fill tba output attribute type(%d) successfully!\n", type);
        return 0;
    }
    ZVIVS_IDS_WARN("fill tba output attribute tye(%d) failed.\n", type);
    return ZVIVS_VDS_EFAIL;
}

int32_t ZVIVS_IDS_DistributeSoluFuncConf(zvivs_ids_obj_t* obj, const uint8_t* record) {
    if (!obj || !record) {
        ZVIVS_IDS_ERR("param pObj(%p) or pSolutionInfo(%p) is null!\n", (void*)obj,
                      (const void*)record);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t solu = zvivs_rd<int32_t>(record, 8), type = zvivs_rd<int32_t>(record, 12),
            enable = zvivs_rd<int32_t>(record, 16);
    int32_t cam = zvivs_rd<int32_t>(record, 20);
    if (solu <= 0 || (solu & 0xF000) != 0x1000) {
        ZVIVS_IDS_ERR("solu_func(%d) is not supported, please check!\n", solu);
        return 0;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR("pContainerObj(%p) is null\n", (void*)obj->container);
        return ZVIVS_VDS_EPARAM;
    }
    if (cam < 0) {
        ZVIVS_IDS_ERR("camera_id(%d) is invaild\n", cam);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_channel_t* chn = nullptr;
    if (ZVIVS_IDS_GetOrAddChannel(obj, &chn, cam) != 0 || !chn) {
        ZVIVS_IDS_ERR("chnHanle is NULL!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint8_t copy[64];
    memcpy(copy, record, sizeof(copy));
    uint32_t head[2] = {64, 5};
    memcpy(copy, head, sizeof(head));
    ZVIVS_IDS_WARN("distribute solu func conf, cam id:%d, solu func:%d, func type:%d, enable:%d\n",
                   cam, solu, type, enable);
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    const char* kinds[] = {"", "smd feature", "", "", "obj filter feature", "scan mode"};
    if (type == 1 || type == 4 || type == 5) {
        if (enable != 0 && enable != 1) {
            ZVIVS_IDS_ERR("Unsupport %s function_enable: %d\n", kinds[type], enable);
        } else if (type == 1 && enable == 1) {
            ZVIVS_IDS_AddTbaOutAttrType(obj, ZVIVS_OBJ_ATTR_FEATURE);
            ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_FEATURE);
        } else if (type == 4 && enable == 0) {
            ZVIVS_IDS_AddTbaOutAttrType(obj, ZVIVS_OBJ_ATTR_ALARM_FILTER);
            ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_ALARM_FILTER);
        } else if (type == 5 && enable == 1) {
            int32_t st = ZVIVS_IDS_CreateAlgCommonQue(obj);
            if (st != 0) {
                ZVIVS_IDS_ERR("create alg common queue failed, status: %d\n", st);
                return ZVIVS_VDS_EFAIL;
            }
        }
    }
    uint8_t info[128];
    cameraInfo(cam, info);
    bool pending = false;
    zvivs_sdk_alg_od_control_t ctrl24{24, ZVIVS_SDK_ALG_CTRL_SOLU_FUNC, 0, 0, copy, 0, 0};
    zvivs_sdk_alg_od_control_t ctrl32{32, ZVIVS_SDK_ALG_CTRL_SOLU_FUNC, 0, 0, copy, 0, 0};
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    if ((type == 2 || type == 5) && !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OD_CNN_MOV)) {
        if (missing(obj, chn, info, ZVIVS_VDS_ALGID_OD_CNN_MOV)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "OD MOV algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OD_CNN_MOV, cam, -1, &ctrl24);
        }
    }
    if (type == 5 && !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_MOTION_DETECTION)) {
        if (!hasBinding(chn, ZVIVS_VDS_ALGID_MOTION_DETECTION, cam)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "MD algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            int32_t st =
                ZVIVS_IDS_UpdateBindPartAlgPrm(obj, ZVIVS_VDS_ALGID_MOTION_DETECTION, cam, &ctrl24);
            if (st != 0)
                ZVIVS_IDS_WARN("update cmmerd_id: %d enable scan mode failed, status: %d\n", cam,
                               st);
        }
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        if (missing(obj, chn, info, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "OT CNN algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OT_IVS_CNN, cam, -1, &ctrl24);
        }
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_TBA)) {
        if (missing(obj, chn, info, ZVIVS_VDS_ALGID_TBA)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "TBA algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_TBA, cam, -1, &ctrl32);
        }
    }
    int32_t st = 0;
    if (pending) {
        if (type >= 1 && type <= 15) {
            if (ZVIVS_IDS_ChnInfoStore(obj, cam, 388 + 64 * (size_t)type, record, 64) != 0)
                return ZVIVS_VDS_EFAIL;
            obj->cfg.od.solu_func_cached = 1;
        } else {
            ZVIVS_IDS_ERR("invalid solu func type:%d, camera id:%d\n", type, cam);
        }
    } else if (prm.count > 0) {
        st = obj->container->ConfigChannel(obj->container, &prm);
        if (st != 0)
            ZVIVS_IDS_ERR("distribute solu func(%d) conf failed with status: %d\n", solu, st);
        else
            ZVIVS_IDS_WARN("distribute solu func(%d) conf camera id %d, successfully\n", solu, cam);
    } else {
        ZVIVS_IDS_WARN("no alg need to be distributed solu func conf.\n");
    }
    return st;
}

int32_t ZVIVS_IDS_DistributeTransDataCb(zvivs_ids_obj_t* obj, const uint8_t* record) {
    if (!obj || !record) return ZVIVS_VDS_EPARAM;
    int32_t cam = zvivs_rd<int32_t>(record, 24);
    ZVIVS_IDS_WARN("distribute trans data callback, cam id:%d, func:%p, ctx:%p\n", cam,
                   zvivs_rd<void*>(record, 8), zvivs_rd<void*>(record, 16));
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    zvivs_ids_channel_t* chn = nullptr;
    if (!obj->container || ZVIVS_IDS_GetOrAddChannel(obj, &chn, cam) != 0 || !chn) {
        ZVIVS_IDS_ERR("chnHanle is NULL!\n");
        return ZVIVS_VDS_ENOCHANNEL;
    }
    uint8_t info[128];
    ZVIVS_IDS_GetImageInfoByCamera(obj, cam, info);
    bool pending = false;
    zvivs_sdk_alg_od_control_t ot{
        24, ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB, 1039, 0, const_cast<uint8_t*>(record), 0, 0};
    zvivs_sdk_alg_od_control_t tba{
        32, ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB, 0, 0, const_cast<uint8_t*>(record), 0, 0};
    zvivs_sdk_chn_prm_t prm;
    ZVIVS_IDS_ChnRecordInit(&prm, chn);
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        if (missing(obj, chn, info, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "OT_IVS_CNN algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            ZVIVS_IDS_INFO("Then reg ot_ivs_cnn trans data callback!\n");
            ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_OT_IVS_CNN, cam, -1, &ot);
        }
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_TBA)) {
        if (missing(obj, chn, info, ZVIVS_VDS_ALGID_TBA)) {
            pending = true;
            ZVIVS_IDS_WARN(
                "TBA algHandle haven't been created, will be distributed at first frame.\n");
        } else {
            ZVIVS_IDS_INFO("Then reg tba trans data callback!\n");
            ZVIVS_IDS_ChnAppend(&prm, ZVIVS_VDS_ALGID_TBA, cam, -1, &tba);
        }
    }
    if (pending) return ZVIVS_IDS_ChnInfoStore(obj, cam, 1416, record, 64);
    if (prm.count == 0) {
        ZVIVS_IDS_WARN("No algotithm's trans data calback has been updated\n");
        return 0;
    }
    int32_t st = obj->container->ConfigChannel(obj->container, &prm);
    if (st != 0)
        ZVIVS_IDS_ERR("reg trans data calback failed, status = %d\n", st);
    else
        ZVIVS_IDS_WARN("reg trans data calback succeed, status = %d\n", st);
    return st;
}

}  // extern "C"
