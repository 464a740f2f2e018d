// What the algorithm commands share: the handlers of the command table, and the reach of one
// command into the algorithms of one camera (its container channel, the handle's inactive mask,
// the camera's image description and the channel record that collects the control records).
// Records arrive as the host built them; their payload is read by byte offset after the size of
// the record was checked against the command's row.
#pragma once

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

typedef struct {
    zvivs_ids_channel_t* chn;
    int32_t camera;
    uint64_t mask[4];
    uint8_t info[128];  // the camera's image description (its id at 24)
    zvivs_sdk_chn_prm_t prm;
} zvivs_ids_cmd_target_t;

// The camera's channel (found, or the camera added to the least-loaded one), the mask, the image
// description and an empty channel record: 0, -2 for a negative camera id, -15 without a channel.
int32_t ZVIVS_IDS_CmdTarget(zvivs_ids_obj_t* obj, int32_t cameraId, zvivs_ids_cmd_target_t* t);
int32_t ZVIVS_IDS_CmdRuns(const zvivs_ids_cmd_target_t* t, uint32_t algId);
// Appends {algId, camera, -1, control}; -1 when the channel record is full (logged).
int32_t ZVIVS_IDS_CmdAdd(zvivs_ids_cmd_target_t* t, uint32_t algId, void* control);
// 1 when the algorithm has no handle for the camera yet.
int32_t ZVIVS_IDS_CmdMissing(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t, uint32_t algId);
// Creates the algorithm's handle for the camera when it is missing (a mask with only its own bit
// clear): 0, the binding's status, or -91 with "<name> may not create yet" when it is still
// missing.
int32_t ZVIVS_IDS_CmdCreateMissing(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t, uint32_t algId,
                                   const char* name, int32_t always);
int32_t ZVIVS_IDS_CmdSend(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t);
// Copies len bytes into the camera's channel-information record at off (created when missing):
// 0, also without the tree; -1 without memory (logged).
int32_t ZVIVS_IDS_ChnInfoStore(zvivs_ids_obj_t* obj, int32_t cameraId, size_t off, const void* src,
                               size_t len);

extern "C" {

// The handlers of the command table (one file per command family).
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSence(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateImageType(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetSizeFilter(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetRegionFilter(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSensitivity(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetMaximumObjectNum(zvivs_ids_obj_t* obj,
                                                      zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetImageInfo(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetMultipleAlgParams(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetPerAlgParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                                 int32_t cameraId);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetOdIvsCnnParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                                   const uint64_t mask[4], int32_t cameraId);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetFaoaParam(zvivs_ids_obj_t* obj, const uint8_t* prm,
                                               const uint64_t mask[4], int32_t cameraId);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetCalibrateParam(zvivs_ids_obj_t* obj,
                                                    zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_TestCalibrateParam(zvivs_ids_obj_t* obj,
                                                     zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetCalibrateRectParam(zvivs_ids_obj_t* obj,
                                                        zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_VerifyCalibrateRectParam(zvivs_ids_obj_t* obj,
                                                           zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetCameraParam(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetMeasureCalParam(zvivs_ids_obj_t* obj,
                                                     zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetRVFusion(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_RegCalibrateHandle(zvivs_common_interface_t* itf,
                                                     zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetHeatmapOutput(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetBaseMapInfo(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdateSOTObjID(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_GetRtObjInfoInRegion(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_UpdatePresetInfo(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_ConfigQbicHandle(zvivs_ids_obj_t* obj,
                                                   zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetAccurateMode(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetFeatureExtractHandle(zvivs_ids_obj_t* obj,
                                                          zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetActiveDB(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_SetSolutionFuncConf(zvivs_ids_obj_t* obj,
                                                      zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_RegTransDataCallback(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_FlushAlgCache(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_DisableChannel(ivs_handle_t* block, zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_RebuildMotionDetectionBackground(zvivs_ids_obj_t* obj,
                                                                   zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_FlushAlgCacheByAlgID(zvivs_ids_obj_t* obj, int32_t cameraId, uint32_t algId);
int32_t ZVIVS_IDS_UpdateAlgorithm_GetAppObjConvertFunc(zvivs_ids_obj_t* obj,
                                                       zvivs_vds_algorithm_t* rec);
int32_t ZVIVS_IDS_UpdateAlgorithm_ObjTypeProAppToAlg(void* ctx, int32_t type);
int32_t ZVIVS_IDS_UpdateAlgorithm_ObjTypeAlgToProApp(void* ctx, int32_t type);

// Rules (zvivs_ids_rules.cpp): the common interface's UpdateRuleInfo and what it sends.
int32_t ZVIVS_IDS_UpdateRuleInfo(zvivs_common_interface_t* itf, int32_t count,
                                 zvivs_rule_cfg_t* rules);
int32_t ZVIVS_IDS_UpdateIAARules(zvivs_ids_obj_t* obj, int32_t count, zvivs_rule_cfg_t* rules);
int32_t ZVIVS_IDS_PrintInputRuleInfo(int32_t count, const zvivs_rule_cfg_t* rules);

}  // extern "C"

// Reads an int32 of a record at a byte offset.
inline int32_t zvivs_i32(const void* rec, size_t off) {
    return zvivs_rd<int32_t>(rec, off);
}
inline void* zvivs_ptr(const void* rec, size_t off) {
    return zvivs_rd<void*>(rec, off);
}
