// Per-algorithm parameters: a list of records for one camera, each addressed to an algorithm by
// name, routed to the detector or to FAOA.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// The list record: camera at 8, count at 12, records at 16. A parameter record (128 bytes): name
// at 8, data at 16, type at 24.
constexpr size_t kCamera = 8, kCount = 12, kRecords = 16, kPrmBytes = 128;
constexpr size_t kPrmName = 8, kPrmData = 16, kPrmType = 24;
constexpr size_t kFaoaBlock = 2352;

// Whether a parameter record of the algorithm is sent: the algorithm runs, the camera has a
// channel (found or added), the record's type is one the algorithm takes, the container exists
// and the record carries its data. When not, *st is the answer.
bool paramTarget(zvivs_ids_obj_t* obj, const uint8_t* prm, const uint64_t mask[4], uint32_t algId,
                 int32_t cameraId, zvivs_ids_cmd_target_t* t, int32_t* type, const uint8_t** data,
                 int32_t* st) {
    *st = 0;
    if (ZVIVS_IDS_MaskHas(mask, algId)) return false;
    if ((*st = ZVIVS_IDS_CmdTarget(obj, cameraId, t)) != 0) return false;
    *type = zvivs_i32(prm, kPrmType);
    *data = static_cast<const uint8_t*>(zvivs_ptr(prm, kPrmData));
    bool known = algId == ZVIVS_VDS_ALGID_FAOA ? (*type == 1 || *type == 3)
                                               : (*type == 3 || *type == 5 || *type == 8);
    if (!known) return false;
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return false;
    }
    // Every type is read through its data: without it the algorithm would read from null.
    if (!*data) {
        ZVIVS_IDS_ERR("alg %d param type %d has no data\n", (int)algId, *type);
        *st = -2;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_UpdateAlgorithm_SetMultipleAlgParams(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pMultiParam(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    if (rec->type != 0x201C || rec->byte_size != 128) {
        ZVIVS_IDS_ERR("pMultiParam error! type:%d byte_size:%d\n", (int)rec->type,
                      (int)rec->byte_size);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kCamera), count = zvivs_i32(rec, kCount);
    const uint8_t* prms = static_cast<const uint8_t*>(zvivs_ptr(rec, kRecords));
    // A list of records without its array would be read from null.
    if (count > 0 && !prms) {
        ZVIVS_IDS_ERR("pMultiParam error! param num:%d, params:%p\n", count, (const void*)prms);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t st = 0;
    for (int32_t i = 0; i < count; ++i) {
        st = ZVIVS_IDS_UpdateAlgorithm_SetPerAlgParam(obj, prms + kPrmBytes * (size_t)i, cam);
        if (st != 0) ZVIVS_IDS_ERR(" set alg parameter failed, status:%d\n", st);
    }
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetPerAlgParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                                 int32_t cameraId) {
    if (!obj || !prm) {
        ZVIVS_IDS_ERR("param error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    const char* name = static_cast<const char*>(zvivs_ptr(prm, kPrmName));
    if (!name) {
        if (zvivs_i32(prm, kPrmType) == 8)
            return ZVIVS_IDS_UpdateAlgorithm_SetOdIvsCnnParam(obj, prm, mask, cameraId);
        ZVIVS_IDS_ERR("Alg id cannot be null, pls check!!\n");
        return 0;
    }
    uint32_t id = 0;
    if (ZVIVS_IDS_GetAlgIdByName(name, &id) != 0) {
        ZVIVS_IDS_ERR("Can't find alg_id(%s)\n", name);
        return ZVIVS_VDS_EFAIL;
    }
    if (id == ZVIVS_VDS_ALGID_FAOA)
        return ZVIVS_IDS_UpdateAlgorithm_SetFaoaParam(obj, prm, mask, cameraId);
    if (id == ZVIVS_VDS_ALGID_OD_IVS_CNN)
        return ZVIVS_IDS_UpdateAlgorithm_SetOdIvsCnnParam(obj, prm, mask, cameraId);
    return 0;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetOdIvsCnnParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                                   const uint64_t mask[4], int32_t cameraId) {
    zvivs_ids_cmd_target_t t;
    int32_t type = 0, st = 0;
    const uint8_t* data = nullptr;
    if (!paramTarget(obj, prm, mask, ZVIVS_VDS_ALGID_OD_IVS_CNN, cameraId, &t, &type, &data, &st))
        return st;
    uint8_t block[128];
    memset(block, 0, sizeof(block));
    uint32_t head = 128;
    memcpy(block, &head, 4);
    uint8_t info[256];
    memset(info, 0, sizeof(info));
    zvivs_sdk_alg_od_control_t c{0, 0, 0, 0, block, 0, 0};
    if (type == 3) {
        const auto* roi = static_cast<const zvivs_ids_area_list_t*>(zvivs_ptr(data, 8));
        c.cmd = 1;
        c.param = const_cast<uint8_t*>(data);
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &c);
        st = ZVIVS_IDS_CmdSend(obj, &t);
        int32_t nr = roi ? roi->polygon_nr : 0;
        if (st < 0)
            ZVIVS_IDS_ERR("Set OD CNN detect roi (nr:%d) failed, status:%d\n", nr, st);
        else
            ZVIVS_IDS_WARN("Set OD CNN detect roi (nr:%d) successfully\n", nr);
        return st;
    }
    if (type == 5) {
        c.cmd = 4;
        const void* dataPtr = data;
        void* infoPtr = info;
        memcpy(block + 8, &dataPtr, sizeof(dataPtr));
        memcpy(block + 16, &infoPtr, sizeof(infoPtr));
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &c);
        st = ZVIVS_IDS_CmdSend(obj, &t);
        if (st < 0)
            ZVIVS_IDS_ERR("set camera info CID:%d, camera height:%d failed, status:%d\n",
                          zvivs_i32(data, 8), zvivs_i32(data, 12), st);
        else
            ZVIVS_IDS_WARN("set camera info CID:%d, camera height:%d successfully\n",
                           zvivs_i32(data, 8), zvivs_i32(data, 12));
        return st;
    }
    c.cmd = 6;
    memcpy(block + 4, data + 4, 4);
    memcpy(block + 8, data + 8, 8);
    memcpy(block + 16, data + 16, 8);
    if (ZVIVS_IDS_FindPart(obj, ZVIVS_VDS_ALGID_OD_IVS_CNN) < 0) {
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &c);
        st = ZVIVS_IDS_CmdSend(obj, &t);
        if (st < 0)
            ZVIVS_IDS_ERR("Set OD CNN detect odr (nr:%p) failed, status:%d\n", (const void*)data,
                          st);
        else
            ZVIVS_IDS_WARN("Set OD CNN detect odr (nr:%p) successfully\n", (const void*)data);
        return st;
    }
    // A part algorithm serves several channels: each bound handle gets the record through Config.
    st = 0;
    for (int32_t j = 0; j < obj->chn_nr; ++j)
        for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
            if ((uint32_t)obj->parts[i].algId != ZVIVS_VDS_ALGID_OD_IVS_CNN) continue;
            zvivs_sdk_cfg_alg_ctrl_t cfg;
            memset(&cfg, 0, sizeof(cfg));
            cfg.byteSize = sizeof(cfg);
            cfg.cmd = ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL;
            cfg.algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
            cfg.chnHandle = &obj->channels[j];
            cfg.algHandle = obj->part_state[i].handle;
            cfg.ctrlPrm = &c;
            st = obj->container->Config(obj->container,
                                        reinterpret_cast<zvivs_sdk_container_cfg_t*>(&cfg));
            if (st < 0)
                ZVIVS_IDS_ERR(
                    "PartAlg config failed: set OD CNN detect odr (nr:%p) failed, status:%d\n",
                    (const void*)data, st);
            else
                ZVIVS_IDS_WARN(
                    "PartAlg config succeed: set OD CNN detect odr (nr:%p) successfully\n",
                    (const void*)data);
        }
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetFaoaParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                               const uint64_t mask[4], int32_t cameraId) {
    zvivs_ids_cmd_target_t t;
    int32_t type = 0, st = 0;
    const uint8_t* data = nullptr;
    if (!paramTarget(obj, prm, mask, ZVIVS_VDS_ALGID_FAOA, cameraId, &t, &type, &data, &st))
        return st;
    uint8_t block[kFaoaBlock];
    memset(block, 0, sizeof(block));
    uint32_t size = kFaoaBlock;
    memcpy(block, &size, 4);
    if (type == 1) {
        uint32_t on = 1;
        int32_t value = zvivs_i32(data, 0) / 10;
        memcpy(block + 2064, &on, 4);
        memcpy(block + 2068, &value, 4);
    } else {
        const uint8_t* a = static_cast<const uint8_t*>(zvivs_ptr(data, 8));
        const uint8_t* b = static_cast<const uint8_t*>(zvivs_ptr(data, 16));
        uint32_t flags = 0;
        if (a && zvivs_i32(a, 0) != 0) {
            flags |= 1u << 1;
            memcpy(block + 16, a + 4, 124);
        }
        int32_t count = b ? zvivs_i32(b, 0) : 0;
        memcpy(block + 140, &count, 4);
        if (count >= 1 && count <= 10) {
            flags |= 1u << 2;
            memcpy(block + 144, b + 4, 124 * (size_t)count);
        }
        memcpy(block + 8, &flags, 4);
    }
    uint8_t form[24];
    memset(form, 0, sizeof(form));
    uint32_t cmd = 1026, kind = 3;
    void* blockPtr = block;
    memcpy(form, &cmd, 4);
    memcpy(form + 8, &blockPtr, sizeof(blockPtr));
    memcpy(form + 16, &kind, 4);
    ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_FAOA, form);
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0) ZVIVS_IDS_WARN("config_channel failed status=%d\n", st);
    return st;
}

}  // extern "C"
