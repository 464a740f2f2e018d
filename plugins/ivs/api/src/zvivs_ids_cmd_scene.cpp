// Scene and image type: the handle keeps the new value and the camera's detectors restart with
// create information built for it.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

constexpr size_t kCamera = 8, kScene = 12, kSubScene = 16, kImageType = 12;

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSence(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !obj->container || !rec) {
        ZVIVS_IDS_ERR("param error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kCamera), &t);
    if (st != 0) return st;
    if (obj->caps.scene_mask & 0x40) return 0;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    ZVIVS_IDS_GetPlatformConfig(obj, &platform, t.chn);
    int32_t scene = zvivs_i32(rec, kScene), sub = zvivs_i32(rec, kSubScene);
    obj->cfg.alg_scene = scene;
    obj->cfg.alg_sub_scene = sub;
    zvivs_ids_od_create_t od;
    zvivs_od_ivs_cnn_create_t odCnn;
    uint8_t otScene[128];
    memset(otScene, 0, sizeof(otScene));
    zvivs_sdk_alg_od_control_t cOd{24, 0, 0, 0, &od, 0, 0};
    zvivs_sdk_alg_od_control_t cOt{24, 0, 1028, 0, otScene, 0, 0};
    zvivs_sdk_alg_od_control_t cOdCnn{24, 0, 0, 0, &odCnn, 0, 0};
    bool odRuns = ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD);
    if (odRuns) {
        obj->cfg.od.alg_type_valid = 0;
        obj->cfg.od.alg_type = 0;
        ZVIVS_IDS_SetOdCreateInfo(obj, &od, &platform, 1);
        uint32_t odScene = (uint32_t)od.scene_type;
        memcpy(otScene + 16, &odScene, 4);
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD, &cOd);
    }
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OT)) {
        ZVIVS_IDS_INFO("ot_sence_type has changed by od_sense_type ot_sence_type=%d\n",
                       zvivs_i32(otScene, 16));
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OT, &cOt);
    }
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN)) {
        ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj, &odCnn, &platform, 1);
        ZVIVS_IDS_INFO("od_cnn_sence_type has changed, od_cnn_sence_type=%d\n", odCnn.scene_type);
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &cOdCnn);
    }
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_WARN("Update algorithm sence type(%d) or sub_sence()%d failed, status:%d\n",
                       scene, sub, st);
    else
        ZVIVS_IDS_WARN("Update algorithm sence type(%d) or sub_sence()%d successfully\n", scene,
                       sub);
    return 0;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateImageType(zvivs_ids_obj_t* obj,
                                                  zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pImageType(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t multi = obj->cfg.multi_image_type;
    if (multi > 0 && (multi & (multi - 1)) != 0) {
        ZVIVS_IDS_WARN("multi_image_type = %d, updateImageType is not allowed.\n", multi);
        return 0;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kCamera), &t);
    if (st != 0) return st;
    int32_t type = zvivs_i32(rec, kImageType);
    ZVIVS_IDS_WARN("Change channel %p cameraID:%d image type %d to %d\n", (void*)t.chn, t.camera,
                   obj->cfg.alg_image_type, type);
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    ZVIVS_IDS_GetPlatformConfig(obj, &platform, t.chn);
    if (type == obj->cfg.alg_image_type) {
        ZVIVS_IDS_WARN("image type(%d) is same as current using type\n", type);
        return 0;
    }
    obj->cfg.alg_image_type = type;
    zvivs_ids_od_create_t od;
    zvivs_od_ivs_cnn_create_t odCnn;
    zvivs_sdk_alg_od_control_t cOdCnn{24, 0, 0, 0, &odCnn, 0, 0};
    zvivs_sdk_alg_od_control_t cOd{24, 0, 0, 0, &od, 0, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN)) {
        ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj, &odCnn, &platform, 1);
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &cOdCnn);
    }
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OD)) {
        ZVIVS_IDS_SetOdCreateInfo(obj, &od, &platform, 1);
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD, &cOd);
    }
    if (t.prm.count == 0) return 0;
    zvivs_sdk_chn_prm_t flush;
    ZVIVS_IDS_ChnRecordInit(&flush, t.chn);
    st = obj->container->FlushChannel(obj->container, &flush);
    if (st < 0) {
        ZVIVS_IDS_ERR("flush channel failed, return %d\n", st);
        return st;
    }
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_WARN("update image type(%d) failed, status:%d\n", type, st);
    else
        ZVIVS_IDS_WARN("update image type(%d) successfully\n", type);
    return st;
}

}  // extern "C"
