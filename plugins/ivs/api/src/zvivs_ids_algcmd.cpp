// Algorithm commands: the dispatch of UpdateAlgorithmInfo (record checks, the handle mutex, the
// command table whose rows lead to the handlers of each command family) and the set-up command
// that builds a handle's container, pools and channels.
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// Shape shared by the command handlers. `record` is the caller's untyped command, which a handler
// reads through its own layout, so it must run after the size check in
// ZVIVS_IDS_UpdateAlgorithmInfo. Zero means success; another value is logged and handed back to
// the caller unchanged.
typedef int32_t (*Handler)(zvivs_ids_obj_t* obj, ivs_handle_t* block,
                           zvivs_vds_algorithm_t* record);

struct Command {
    uint32_t code;
    // Compared for equality with the record's byte_size: a longer record is refused just like a
    // shorter one.
    uint32_t size;
    Handler handler;
    // Printed in front of " failed, status:", so the text itself leaves the word "failed" out.
    const char* fail;
};

// Has a hand-written row because set-up takes a different record type from the one KV_IDS_ROW
// passes on. The cast relies on the 128-byte size check made before the call.
int32_t initStatic(zvivs_ids_obj_t* obj, ivs_handle_t*, zvivs_vds_algorithm_t* record) {
    return ZVIVS_IDS_UpdateAlgorithm_InitAlgStaticParam(
        obj, reinterpret_cast<const zvivs_vds_init_cmd_t*>(record));
}

// Acknowledges a command without acting on it: the dispatcher still checks its size, and the
// caller gets 0 with no state changed.
int32_t accepted(zvivs_ids_obj_t*, ivs_handle_t*, zvivs_vds_algorithm_t*) {
    return 0;
}

// Leaves the mask as it is and returns 0, so the caller sees a handled command; the warning in the
// log is the trace it leaves.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetFunctionMask(zvivs_ids_obj_t*, ivs_handle_t*,
                                                  zvivs_vds_algorithm_t*) {
    ZVIVS_IDS_WARN("FUNCTION NOT SUPPORT!!!\n");
    return 0;
}

// Adapter for a function that works on the handle block instead of the object, which is why its
// row does not use KV_IDS_ROW.
int32_t disableChannel(zvivs_ids_obj_t*, ivs_handle_t* block, zvivs_vds_algorithm_t* record) {
    return ZVIVS_IDS_UpdateAlgorithm_DisableChannel(block, record);
}

// Passes the address of the block's `common` member, not the block itself.
int32_t regCalibrateHandle(zvivs_ids_obj_t*, ivs_handle_t* block, zvivs_vds_algorithm_t* record) {
    return ZVIVS_IDS_UpdateAlgorithm_RegCalibrateHandle(&block->common, record);
}

// Wraps a two-argument function in a lambda that drops the block. The lambda captures nothing, so
// it converts to the plain function pointer that the table stores; a capturing lambda would not
// compile here.
#define KV_IDS_ROW(code, size, fn, fail)                                                          \
    {                                                                                             \
        code, size,                                                                               \
            [](zvivs_ids_obj_t* o, ivs_handle_t*, zvivs_vds_algorithm_t* r) { return fn(o, r); }, \
            fail                                                                                  \
    }

// One row per command: its code, the byte size its record must have, the handler and the text the
// dispatcher logs when the handler fails.
const Command kCommands[] = {
    {ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT, 128, initStatic, "Initial Alg static parameter"},
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetSizeFilter, "Set Size filter parameters"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetRegionFilter, "Set Region filter parameters"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE, 64,
               ZVIVS_IDS_UpdateAlgorithm_SetCalibrateParam, "SetCalibrateParam"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SCENE, 128, ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSence,
               "UpdateAlgSence"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TEST_CALIBRATE, 64,
               ZVIVS_IDS_UpdateAlgorithm_TestCalibrateParam, "TestCalibrateParam"),
    {ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DISABLE_CHANNEL, 128, disableChannel, "EnableChannel"},
    {ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE_HANDLE, 64, regCalibrateHandle,
     "RegCalibrateHandle"},
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_HEATMAP_OUTPUT, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetHeatmapOutput, "SetHeatmapOutput"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_IMAGE_TYPE, 128,
               ZVIVS_IDS_UpdateAlgorithm_UpdateImageType, "UpdateImageType"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SENSITIVITY, 128,
               ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSensitivity, "UpdateAlgSensitivity"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ACTIVE_DB, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetActiveDB, "SetActiveDB"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FLUSH, 64, ZVIVS_IDS_UpdateAlgorithm_FlushAlgCache,
               "FlushAlgCache"),
    {ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ALERT_FUNCTION_TYPE, 64, accepted, "AlertFunctionType"},
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_QBIC_HANDLE, 64,
               ZVIVS_IDS_UpdateAlgorithm_ConfigQbicHandle, "ConfigQbicHandle"),
    {ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FUNCTION_MASK, 128, ZVIVS_IDS_UpdateAlgorithm_SetFunctionMask,
     "SetFunctionMask"},
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REBUILD_MD_BACKGROUND, 128,
               ZVIVS_IDS_UpdateAlgorithm_RebuildMotionDetectionBackground,
               "RebuildMotionDetectionBackground"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_BASE_MAP, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetBaseMapInfo,
               "ZVIVS_IDS_UpdateAlgorithm_SetBaseMapInfo"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MAX_OBJECT_NUM, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetMaximumObjectNum, "SetMaximumObjectNum"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MULTIPLE_ALG_PARAMS, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetMultipleAlgParams, "SetMultipleAlgParams"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SOT_OBJ_ID, 128,
               ZVIVS_IDS_UpdateAlgorithm_UpdateSOTObjID, "Update SOT object id"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_IMAGE_INFO, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetImageInfo, "SetImageInfo"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_OBJ_CONVERT_FUNC, 128,
               ZVIVS_IDS_UpdateAlgorithm_GetAppObjConvertFunc, "GetProAPPObjToAlgObjFunc"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE_RECT, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetCalibrateRectParam, "SetCalibrateRect"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_VERIFY_CALIBRATE_RECT, 64,
               ZVIVS_IDS_UpdateAlgorithm_VerifyCalibrateRectParam, "VerifyCalibrateRectParam"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_RT_OBJ_IN_REGION, 256,
               ZVIVS_IDS_UpdateAlgorithm_GetRtObjInfoInRegion, "GetRtObjInfoInRegion"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_PRESET_INFO, 128,
               ZVIVS_IDS_UpdateAlgorithm_UpdatePresetInfo, "UpdatePresetInfo"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TRANS_DATA_CALLBACK, 64,
               ZVIVS_IDS_UpdateAlgorithm_RegTransDataCallback, "RegTransDataCallback"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_RV_FUSION, 64, ZVIVS_IDS_UpdateAlgorithm_SetRVFusion,
               "SetRVFusion"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_ACCURATE_MODE, 128,
               ZVIVS_IDS_UpdateAlgorithm_SetAccurateMode, "SetAccurateMode"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SOLUTION_FUNCTION, 64,
               ZVIVS_IDS_UpdateAlgorithm_SetSolutionFuncConf, "ChangeSolutionFuncConf"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FEATURE_EXTRACT_HANDLE, 64,
               ZVIVS_IDS_UpdateAlgorithm_SetFeatureExtractHandle, "SetFeatureExtractHandle"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CAMERA_PARAM, 64,
               ZVIVS_IDS_UpdateAlgorithm_SetCameraParam, "SetCameraParam"),
    KV_IDS_ROW(ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_MEASURE_CAL_PARAM, 64,
               ZVIVS_IDS_UpdateAlgorithm_SetMeasureCalParam, "SetMeasureCalParam"),
};

#undef KV_IDS_ROW

// Linear search in which the first match wins, so a second row with the same code would be
// unreachable. The result points into the constant table and needs no release; null marks an
// unknown code.
const Command* lookUp(uint32_t code) {
    for (const Command& c : kCommands)
        if (c.code == code) return &c;
    return nullptr;
}

// The path fields that set-up puts under the record's directory.
char* pathField(zvivs_ids_cfg_t& c, int i) {
    // SetFilePath calls this on cfg and on cfg_read with the same index and relies on getting the
    // same field from both. A new path field joins the prefixing by being added to this list.
    char* const fields[] = {c.platform_init_cfg_file, c.platform_init_cfg_file_prefix,
                            c.engine_file_path,       c.od.model_path,
                            c.ot.model_path,          c.od_ivs_cnn.model_path,
                            c.ot_ivs_cnn.model_path,  c.tba.model_path,
                            c.faoa.model_path,        c.od_text.model_path,
                            c.vpd.model_path,         c.vpr.model_path,
                            c.tr.model_path,          c.od_cnn_mov.model_path,
                            c.cbir.model_path};
    // Null past the last entry is what ends the loop in SetFilePath. With 15 fields, i = 14 gives
    // cbir.model_path and i = 15 gives null. The index must not be negative.
    return i < (int)(sizeof(fields) / sizeof(fields[0])) ? fields[i] : nullptr;
}

}  // namespace

extern "C" {

// Runs one command under the object's mutex: find its row, compare the sizes, call the handler.
// Commands for one object that come through here are therefore serialised, and a handler runs with
// obj->lock already held.
int32_t ZVIVS_IDS_UpdateAlgorithmInfo(zvivs_common_interface_t* itf,
                                      zvivs_vds_algorithm_t* record) {
    if (!itf || !record) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pAlgorithm(%p) is NULL!\n", (void*)itf, (void*)record);
        return ZVIVS_VDS_EPARAM;
    }
    // The interface sits 8 bytes into its handle block, so stepping back 8 bytes recovers the
    // block. The pointer must be one that is embedded in such a block, as nothing here can verify
    // it.
    auto* block = reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(itf) - 8);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(block);
    if (!obj) {
        ZVIVS_IDS_ERR("Get IDS Obj failed\n");
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("UpdateAlgorithmInfo, AlgType=0x%x, AlgSize=%d.\n", record->type,
                   (int)record->byte_size);
    // There is no return between here and the unlock. An early exit added in between would leave
    // the mutex held and stall the next command.
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    const Command* c = lookUp(record->type);
    // Stays 0 for an unknown code, which is logged below but not reflected in the returned status.
    int32_t st = 0;
    if (!c) {
        ZVIVS_IDS_ERR("Invalid AlgType(%d), please check!\n", (int)record->type);
    } else if (record->byte_size != c->size) {
        ZVIVS_IDS_ERR("input param byte_size %d illegal\n", (int)record->byte_size);
        // The handler is skipped on a mismatch, since it would read its fields from a record of
        // another length. A set-up record announcing 64 bytes ends here, because its row says 128.
        st = -2;
    } else if ((st = c->handler(obj, block, record)) != 0) {
        ZVIVS_IDS_ERR("%s failed, status:%d\n", c->fail, st);
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    return st;
}

// Rebuilds the configured paths as prefix, slash, original. With prefix "/data" and original
// "od.bin", n goes from 5 to 6 after the slash, k is 6, and the terminator lands at index 12 of
// "/data/od.bin".
void ZVIVS_IDS_UpdateAlgorithm_SetFilePath(zvivs_ids_obj_t* obj, const char* prefix) {
    if (!obj) {
        ZVIVS_IDS_ERR("parameter pCfg(%p) is null\n", (void*)obj);
        return;
    }
    zvivs_ids_cfg_t& cfg = obj->cfg;
    // An explicit prefix wins. The configured directory is a fallback that needs self-adaption
    // switched on and a non-empty path.
    if (!prefix && cfg.enable_cfg_self_adaption == 1 && cfg.ids_cfg_file_path[0])
        prefix = cfg.ids_cfg_file_path;
    // Without a prefix the paths in cfg keep the values they have now, including those of an
    // earlier set-up.
    if (!prefix) {
        ZVIVS_IDS_WARN("cat path is null, return directly\n");
        return;
    }
    ZVIVS_IDS_WARN("Concat path with prefix %s\n", prefix);
    // Every set-up puts the paths as the file gave them under its directory: a second set-up does
    // not stack a second prefix on the first.
    for (int i = 0; pathField(cfg, i); ++i) {
        const char* original = pathField(obj->cfg_read, i);
        // An unset path must stay unset. Prefixing it would leave a bare directory name, and
        // set-up would then take an empty platform file for a configured one.
        if (!original[0]) continue;
        // At most 511 characters of the path and 1,023 of the whole survive.
        char* out = pathField(cfg, i);
        // Holds back one byte of the field for the terminator.
        const size_t room = ZVIVS_IDS_TEXT_LEN - 1;
        size_t n = strnlen(prefix, room);
        // memmove, unlike memcpy, also copes with a prefix that overlaps the field being written.
        memmove(out, prefix, n);
        // A prefix that fills the whole field leaves no room for the slash; k then becomes 0 and
        // the result is the prefix alone.
        if (n < room) out[n++] = '/';
        size_t k = strnlen(original, 511);
        // Keeps n + k within the field. A prefix of 1,000 characters plus the slash leaves 1,023 -
        // 1,001 = 22 characters for the original path.
        if (k > room - n) k = room - n;
        memcpy(out + n, original, k);
        out[n + k] = 0;
    }
    ZVIVS_IDS_WARN("set file path : %s\n", prefix);
}

// Stores the parameters, prefixes the paths, starts the platform if needed, settles the object
// limits and then builds container, result queues and channels. On a handle whose pipeline already
// exists, the steps before the build still run again. Called from the command table with obj->lock
// held.
int32_t ZVIVS_IDS_UpdateAlgorithm_InitAlgStaticParam(zvivs_ids_obj_t* obj,
                                                     const zvivs_vds_init_cmd_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pAlgorithm(%p) is null\n", (void*)obj,
                      (const void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    obj->init_cmd = *rec;
    // The struct copy above also copied the caller's pointers. Both are redirected to the object's
    // own storage, so init_cmd does not depend on the caller's memory after the call.
    obj->init_cmd.ext = obj->ext;
    obj->init_cmd.max_obj = obj->max_obj;
    // Must come before the platform start, which reads its root and its init file from fields that
    // this call rewrites.
    ZVIVS_IDS_UpdateAlgorithm_SetFilePath(obj, rec->path_prefix);
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    // The flag belongs to the module, not to this object, so once a start has succeeded, later
    // set-ups skip the block.
    if (!m->platform_inited) {
        const char* root = nullptr;
        // With self-adaption on, the configured directory is the root; otherwise a non-empty
        // platform prefix is. If neither applies, root stays null and the root call is skipped.
        if (obj->cfg.enable_cfg_self_adaption == 1)
            root = obj->cfg.ids_cfg_file_path;
        else if (obj->cfg.platform_init_cfg_file_prefix[0])
            root = obj->cfg.platform_init_cfg_file_prefix;
        if (root) {
            ZVIVS_IDS_WARN("Set platform conf root:%s\n", root);
            int32_t st = ZVIVS_SDK_PlatformSetCfgRoot(root);
            if (st != 0) {
                ZVIVS_IDS_ERR("Set platform conf root status:%d\n", st);
                return st;
            }
        }
        // An empty setting is passed to the platform as null instead of as an empty file name.
        const char* file =
            obj->cfg.platform_init_cfg_file[0] ? obj->cfg.platform_init_cfg_file : nullptr;
        if (file)
            ZVIVS_IDS_WARN("platform init file is %s !\n", file);
        else
            ZVIVS_IDS_WARN("platform init file is NULL!\n");
        int32_t st = ZVIVS_SDK_PlatformInit(file);
        if (st != 0) {
            ZVIVS_IDS_ERR("platform init error:%d!\n", st);
            return st;
        }
        // Set after both platform calls have succeeded, so a failed start is attempted again by
        // the next set-up.
        m->platform_inited = 1;
    }
    // Takes over just the 4 bytes at offset 400 of the caller's extension; the rest of obj->ext is
    // left untouched here.
    if (rec->ext) memcpy(obj->ext + 400, static_cast<const uint8_t*>(rec->ext) + 400, 4);
    int32_t candidate = 0;
    if (rec->max_obj && rec->max_obj_nr != 0) {
        // A count outside 1 to 213 is logged and the table ignored, but set-up goes on with the
        // limits stored before. The check also bounds the copy below.
        if (rec->max_obj_nr < 1 || rec->max_obj_nr > 213) {
            ZVIVS_IDS_ERR("max_obj_num nums:%d is over %d\n", rec->max_obj_nr,
                          ZVIVS_IDS_MAX_OBJ_ENTRIES);
        } else {
            memcpy(obj->max_obj, rec->max_obj,
                   sizeof(zvivs_vds_max_obj_t) * (size_t)rec->max_obj_nr);
            obj->max_obj_nr = rec->max_obj_nr;
            // The entry with obj_type 0 supplies the overall limit; if several have that type, the
            // last one counts.
            for (int32_t i = 0; i < rec->max_obj_nr; ++i)
                if (obj->max_obj[i].obj_type == 0) candidate = obj->max_obj[i].max_num;
        }
    }
    // A limit outside 1 to 100, or none at all, becomes 100: 50 stays 50, while 0 and 150 both
    // give 100.
    obj->max_obj_num = candidate >= 1 && candidate <= 100 ? candidate : 100;
    ZVIVS_IDS_GetMaxObjNum(obj, &obj->alert_obj_cap);
    bool odOut = obj->cfg.od_cnn_mov.is_output == 1;
    // The ot_ivs_cnn limit applies if it is set and od_cnn_mov has no output of its own. With
    // max_od_num 30 the result is 30 when is_output is 0, but max_obj_num when is_output is 1.
    obj->max_out_obj_num = obj->cfg.ot_ivs_cnn.max_od_num != 0 && !odOut
                               ? obj->cfg.ot_ivs_cnn.max_od_num
                               : obj->max_obj_num;
    // Has to be settled before the container is created below. The flag is raised here but not
    // lowered again.
    if (obj->caps.sub_solu_type == 0x1013 ||
        (obj->cfg.alg_scene_func == 8 && obj->cfg.alg_scene_sub_func == 19))
        obj->cfg.od_cnn_mov.is_output_with_ot = 1;
    // A repeated set-up ends here with success: paths and limits are refreshed, while container,
    // queues and channels stay as they were built.
    if (obj->pipeline_created) {
        ZVIVS_IDS_WARN(
            "pipeline has already created. no effective updatation of Algorithm info.\n");
        return 0;
    }
    // A negative status alone counts as failure here, unlike the queue creation below, where a
    // non-zero one does.
    int32_t st = ZVIVS_IDS_CreateContainer(obj);
    if (st < 0) {
        ZVIVS_IDS_ERR(
            "create container failed, sence: 0x%x, source mode: 0x%x; current hanle info: "
            "func_mask: 0x%llx\n",
            obj->caps.scene_mask, obj->caps.source_mode, (unsigned long long)obj->caps.func_mask);
        return st;
    }
    if ((st = ZVIVS_IDS_CreateResultQues(obj)) != 0) {
        ZVIVS_IDS_ERR("create IDS result quene memory failed\n");
        return st;
    }
    for (int32_t j = 0; j < obj->chn_nr; ++j) {
        zvivs_ids_channel_t* chn = &obj->channels[j];
        // Cleared before the channel joins the container, because the rollback below may have
        // raised it in an earlier attempt.
        chn->destroying = 0;
        st = ZVIVS_IDS_AddContainerChl(obj, chn);
        if (st >= 0) {
            ZVIVS_IDS_WARN("create channel(%p) success\n", (void*)chn);
            continue;
        }
        ZVIVS_IDS_ERR("Add container channel %d failed, pipeline:%d, source:%d\n", j,
                      (int)obj->caps.scene_mask, obj->caps.source_mode);
        // Takes back the channels that were added before the failing one. If j = 2 fails, channels
        // 0 and 1 are removed; channel 2 was not added and is left alone.
        for (int32_t k = 0; k < j; ++k) {
            obj->channels[k].destroying = 1;
            // Kept in its own variable so that a failed delete is logged without ending the
            // rollback or replacing the status in st that explains the failure.
            int32_t d = ZVIVS_IDS_DelContainerChl(obj, &obj->channels[k]);
            if (d != 0)
                ZVIVS_IDS_ERR("delete channel(%d/%p) failed, status:%d\n", k,
                              (void*)&obj->channels[k], d);
        }
        obj->chn_added = 0;
        ZVIVS_IDS_DestroyResultQues(obj);
        return st;
    }
    // Raised last, so a failed attempt leaves it clear and the next set-up command goes through
    // the build again.
    obj->pipeline_created = 1;
    ZVIVS_IDS_WARN(
        "pipeline create, vds obj:%p, source mode:%d, scene type:%d, func mask:0x%llx, max obj "
        "num:%d, "
        "pipe_depth:%d, extend_queue_len:%d\n",
        (void*)obj, obj->caps.source_mode, (int)obj->caps.scene_mask,
        (unsigned long long)obj->caps.func_mask, obj->max_obj_num, obj->pipe_depth,
        obj->cfg.extend_queue_len);
    return 0;
}

}  // extern "C"
