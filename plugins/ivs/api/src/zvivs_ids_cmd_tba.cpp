// Commands of the behaviour engine (and for a tracking id also the tracker) of one camera: heat
// map, base map, tracking id, objects in a region, preset, and the handles and settings the
// engine compares with. Four of them make the engine's handle first, so that the setting reaches
// it before the camera's first frame.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

constexpr size_t kHeatSkip = 8, kHeatCamera = 12, kHeatOff = 16;
constexpr size_t kBasePic = 8;
constexpr size_t kSotId = 8, kSotCamera = 12, kSotFlag = 16;
constexpr size_t kRegionCamera = 8, kRegionPoints = 12, kRegionType = 136, kRegionLimit = 140,
                 kRegionNum = 152;
constexpr size_t kPresetCamera = 16;
constexpr size_t kHandle = 8, kHandleCamera = 16;
constexpr size_t kAccMode = 8, kAccCamera = 12, kAccValue = 16;
constexpr size_t kDbInfo = 8, kDbNum = 16, kDbCamera = 20;

int32_t mustInit() {
    ZVIVS_IDS_ERR("UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
    return ZVIVS_VDS_EFAIL;
}

// The engine's handle for a command that hands it a handle or a setting: made explicitly first.
int32_t explicitEngine(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t,
                       zvivs_sdk_alg_od_control_t* c, const char* then) {
    if (!ZVIVS_IDS_CmdRuns(t, ZVIVS_VDS_ALGID_TBA)) return 0;
    ZVIVS_IDS_INFO("Explicitly create a tba handle if necessary!\n");
    int32_t st = ZVIVS_IDS_CmdCreateMissing(obj, t, ZVIVS_VDS_ALGID_TBA, "TBA", 1);
    if (st != 0) return st;
    ZVIVS_IDS_INFO("%s", then);
    ZVIVS_IDS_CmdAdd(t, ZVIVS_VDS_ALGID_TBA, c);
    return 0;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_UpdateAlgorithm_SetHeatmapOutput(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or heat_map_filter(%p) error! \n", (void*)obj,
                      (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    if (obj->cfg.tba.use_heatmap == 0) {
        ZVIVS_IDS_ERR("HeatMap not support\n");
        return ZVIVS_VDS_ENOFEATURE;
    }
    int32_t cam = zvivs_i32(rec, kHeatCamera), skip = zvivs_i32(rec, kHeatSkip);
    uint32_t enable = 1;
    if (zvivs_i32(rec, kHeatOff) == 1 || skip < 0) skip = -1, enable = 0;
    // The copy is kept before the camera is addressed: the camera's first frame applies it.
    if (ZVIVS_IDS_ChnInfoStore(obj, cam, 132, rec, 128) != 0) return ZVIVS_VDS_EFAIL;
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    uint8_t h[128];
    memset(h, 0, sizeof(h));
    memcpy(h + 8, &skip, 4);
    memcpy(h + 16, &enable, 4);
    zvivs_sdk_alg_od_control_t c{0, 0, 1027, 0, h, 11, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_TBA))
            ZVIVS_IDS_WARN(
                "camera id %d's TBA algHandle haven't been created, heatmapFilter will be set when "
                "process the "
                "first frame.\n",
                cam);
        else
            ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_WARN("set heap map failed, enable:%d, skip:%d, status=%d\n", (int)enable, skip,
                       st);
    else
        ZVIVS_IDS_WARN("set heap map enable:%d, skip:%d successfully\n", (int)enable, skip);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetBaseMapInfo(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pBaseMapInfo(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    auto* pic = static_cast<const zvivs_pic_v2_t*>(zvivs_ptr(rec, kBasePic));
    if (rec->byte_size != 128 || !pic) {
        ZVIVS_IDS_ERR("base map info error! byte_size:%d, pic:%p\n", (int)rec->byte_size,
                      (const void*)pic);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, (int32_t)pic->camera_id, &t);
    if (st != 0) return st;
    zvivs_pic_v1_t compact;
    ZVIVS_IDS_ConvertPicV2ToPicV1(pic, &compact);
    uint8_t b[128];
    memset(b, 0, sizeof(b));
    uint32_t size = 128;
    void* compactPtr = &compact;
    memcpy(b, &size, 4);
    memcpy(b + 8, &compactPtr, sizeof(compactPtr));
    zvivs_sdk_alg_od_control_t c{0, 0, 1043, 0, b, 23, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        if ((st = ZVIVS_IDS_CmdCreateMissing(obj, &t, ZVIVS_VDS_ALGID_TBA, "TBA", 0)) != 0)
            return st;
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_ERR("update base info failed status:%d\n", st);
    else
        ZVIVS_IDS_WARN("update base info successfully\n");
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateSOTObjID(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR(
            "Parameter pObj(%p) or pSOTObjID(%p) or pObj->pIdsContainerObj.pContainerObj is null\n",
            (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t id = zvivs_i32(rec, kSotId), cam = zvivs_i32(rec, kSotCamera),
            flag = zvivs_i32(rec, kSotFlag);
    if (flag == 1 || id < 1)
        ZVIVS_IDS_ERR("sot obj id(%d) is invalid or not enable(%d)\n", id, flag);
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st == ZVIVS_VDS_ENOCHANNEL)
        ZVIVS_IDS_ERR("chnHanle(%p) is NULL or add channel failed with status:%d!\n", (void*)t.chn,
                      st);
    if (st != 0) return st;
    uint8_t s1[128], s2[128];
    memset(s1, 0, sizeof(s1));
    uint32_t head[2] = {128, 28};
    memcpy(s1, head, sizeof(head));
    memcpy(s1 + 8, &id, 4);
    memcpy(s2, s1, sizeof(s2));
    zvivs_sdk_alg_od_control_t cOt{0, 0, 28, 0, s1, 0, 0};
    zvivs_sdk_alg_od_control_t cTba{0, 0, 28, 0, s2, 22, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
            ZVIVS_IDS_ERR("OT_IVS_CNN may not create yet, status:%d\n", ZVIVS_VDS_ENOCHANNEL);
            return ZVIVS_VDS_ENOCHANNEL;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OT_IVS_CNN, &cOt);
    }
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_TBA)) {
            ZVIVS_IDS_ERR("TBA not create yet, status:%d\n", ZVIVS_VDS_ENOCHANNEL);
            return ZVIVS_VDS_ENOCHANNEL;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &cTba);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_ERR("update sot obj id %d for camera id %d failed status:%d\n", id, cam, st);
    else
        ZVIVS_IDS_WARN("update sot obj id %d for camera id %d successfully\n", id, cam);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_GetRtObjInfoInRegion(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("param pObj(%p) or pRegionInfo(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kRegionCamera), &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{0, 0, 1040, 0, rec, 21, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        // The answer of the check is the command's: 1 when the engine has no handle for the
        // camera, or the container's failure.
        if ((st = ZVIVS_IDS_CheckAlgStatusByChannel(obj, t.chn, t.info, ZVIVS_VDS_ALGID_TBA)) !=
            0) {
            ZVIVS_IDS_ERR("GetRtObjInfoInRegion failed with Tba has not been created, status=%d\n",
                          st);
            return st;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    int32_t points = zvivs_i32(rec, kRegionPoints);
    if (st != 0)
        ZVIVS_IDS_ERR(
            "get real time object info in region(points:%d) of CID %d failed, status:%d\n", points,
            t.camera, st);
    else
        ZVIVS_IDS_WARN(
            "get real time object info in region(points:%d) of CID %d successfully, objects "
            "info:type:%d, "
            "num:%d, limit:%d\n",
            points, t.camera, zvivs_i32(rec, kRegionType), zvivs_i32(rec, kRegionNum),
            zvivs_i32(rec, kRegionLimit));
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_UpdatePresetInfo(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("param pObj(%p) or pPreset(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kPresetCamera), &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{0, 0, 1042, 0, rec, 24, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        if ((st = ZVIVS_IDS_CheckAlgStatusByChannel(obj, t.chn, t.info, ZVIVS_VDS_ALGID_TBA)) !=
            0) {
            ZVIVS_IDS_ERR("UpdatePresetInfo failed with Tba has not been created, status=%d\n", st);
            return st;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0) ZVIVS_IDS_WARN("config_channel failed status=%d\n", st);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_ConfigQbicHandle(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pQbicAlgHandle(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) return mustInit();
    int32_t cam = zvivs_i32(rec, kHandleCamera);
    void* handle = zvivs_ptr(rec, kHandle);
    if (cam < 0 || !handle) {
        ZVIVS_IDS_ERR("camera_id(%d) is invaild or qbic alg_handle(%p) is null\n", cam, handle);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{32, 0, 1045, 0, rec, 0, 0};
    if ((st = explicitEngine(obj, &t, &c, "Then config the tba with the qbic handle!\n")) != 0)
        return st;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_WARN("set qbic handle failed, status = %d\n", st);
    else
        ZVIVS_IDS_WARN("set qbic handle succeed, status = %d\n", st);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetAccurateMode(zvivs_ids_obj_t* obj,
                                                  zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("param pObj(%p) or pAccurate(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t mode = zvivs_i32(rec, kAccMode), cam = zvivs_i32(rec, kAccCamera),
            value = zvivs_i32(rec, kAccValue);
    if (rec->byte_size != 128 || cam < 0) {
        ZVIVS_IDS_ERR("accurate mode struct byte_size:%d, camera_id:%d, value:%d\n",
                      (int)rec->byte_size, cam, value);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    uint8_t a[128];
    memset(a, 0, sizeof(a));
    uint32_t size = 128;
    memcpy(a, &size, 4);
    memcpy(a + 16, &value, 4);
    zvivs_sdk_alg_od_control_t c{32, 0, 0, 0, a, 25, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) {
        if ((st = ZVIVS_IDS_CmdCreateMissing(obj, &t, ZVIVS_VDS_ALGID_TBA, "TBA", 0)) != 0)
            return st;
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    }
    if (t.prm.count == 0) {
        ZVIVS_IDS_WARN("No algotithm's accurate mode has been updated\n");
        return 0;
    }
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_WARN("set accurate mode (%d) of CID(%d) failed status=%d\n", mode, cam, st);
    else
        ZVIVS_IDS_WARN("set accurate mode (%d) of CID(%d) successfully\n", mode, cam);
    return 0;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetFeatureExtractHandle(zvivs_ids_obj_t* obj,
                                                          zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pAlgHandleInfo(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) return mustInit();
    int32_t cam = zvivs_i32(rec, kHandleCamera);
    void* handle = zvivs_ptr(rec, kHandle);
    if (cam < 0 || !handle) {
        ZVIVS_IDS_ERR("camera_id(%d) is invaild or feature_extract alg_handle(%p) is null\n", cam,
                      handle);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{32, 0, 1049, 0, rec, 28, 0};
    if ((st = explicitEngine(obj, &t, &c,
                             "Then config the tba with the feature extract handle!\n")) != 0)
        return st;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_WARN("set feature_extract handle failed, status = %d\n", st);
    else
        ZVIVS_IDS_WARN("set feature_extract handle succeed, status = %d\n", st);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetActiveDB(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pActiveDB(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) return mustInit();
    int32_t cam = zvivs_i32(rec, kDbCamera), num = zvivs_i32(rec, kDbNum);
    void* info = zvivs_ptr(rec, kDbInfo);
    if (cam < 0 || num < 1 || !info) {
        ZVIVS_IDS_ERR("camera_id(%d) or active db num(%d) or db_info(%p) is null\n", cam, num,
                      info);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{32, 0, 1051, 0, rec, 29, 0};
    if ((st = explicitEngine(obj, &t, &c, "Then config the tba with active db info!\n")) != 0)
        return st;
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st != 0)
        ZVIVS_IDS_WARN("set active db failed, status = %d\n", st);
    else
        ZVIVS_IDS_WARN("set active db succeed, status = %d\n", st);
    return st;
}

}  // extern "C"
