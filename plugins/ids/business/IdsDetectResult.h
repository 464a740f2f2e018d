// The IDS plug-in's result operator "integration_result_article": per frame it gathers the
// detections, tracks, classifications and the rule engine's alerts of the pipeline and assembles
// the 176-byte result record the host hands to the program, all in one arena of the operator's
// pool (the arena goes back when the last holder of the result lets go; Process waits for one
// while all are out).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/ids/host/ZvpipeRecords.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace ids_result {

struct ResultHndl {
    ZVIVS_SDK_Utils_ArenaPoolHndl pool = nullptr;
    std::mutex lock;
    int32_t obj_bytes = 0;
    uint32_t arena_count = 0;
    int32_t max_obj_num = 0;
    uint8_t capability[1024] = {};
    uint8_t image_header[128] = {};
    ZVIVS_SDK_Utils_ArenaHndl arena = nullptr;
    uint32_t is_modify_type = 0;

    uint32_t RelCoordinate() const;
    int32_t Width() const;
    int32_t Height() const;
};

}  // namespace ids_result

zvpipe::OperatorFunc GetIdsResultOperatorFunc();
int32_t GetSolutionVersion(const char** out);
int32_t GetSdkVersion(const char** out);

int32_t BUSINESS_IDS_Result_Init();
int32_t BUSINESS_IDS_Result_Create(void** handle, void* param);
int32_t BUSINESS_IDS_Result_Control(void* handle, int32_t cmd, void* param);
int32_t BUSINESS_IDS_Result_Process(void* handle, const zvpipe::OperatorFrameList& inputs,
                                    zvpipe::OperatorFrameList& outputs);
int32_t BUSINESS_IDS_Result_Destroy(void* handle);
int32_t BUSINESS_IDS_Result_DeInit();
// Console word "ids_result": help, loglevel <mask>. Always 0.
int32_t IDS_Inner_Debug(int argc, char** argv);

namespace zvai {
// Appends an attribute (at most 16 per object; a 17th is dropped with a log line).
void AddObjAttr(zvivs_pub_obj_info_t* obj, zvivs_obj_attr_t* attr);
std::vector<std::shared_ptr<void>> FindAllDataByType(const zvpipe::OperatorFrame& frame,
                                                     const std::string& name);
// kind_offset: 44 for detection outputs, 32 for tracking outputs.
std::shared_ptr<void> FindDataWithKind(const zvpipe::OperatorFrame& frame, const std::string& name,
                                       size_t kind_offset, int32_t kind, bool want_equal);
std::shared_ptr<void> FindDataBySuffix(const zvpipe::OperatorFrame& frame, const std::string& name);
}  // namespace zvai

int32_t IDS_Inner_FillResult_Od(ids_result::ResultHndl* h, const zvpipe_output_od_t* od,
                                zvivs_detect_result_tag* r);
int32_t IDS_Inner_FillResult_Ot(ids_result::ResultHndl* h, const void* ot, const void* filter,
                                zvivs_detect_result_tag* r);
int32_t IDS_Inner_FillResult_Oc(ids_result::ResultHndl* h,
                                const std::vector<std::shared_ptr<void>>& ocs,
                                zvivs_detect_result_tag* r, bool has_tracks);
int32_t IDS_Inner_FillResult_Tba(ids_result::ResultHndl* h, const zvpipe_event_t* ev,
                                 zvivs_detect_result_tag* r);
// Gives the result object the alert object's type and sub-type when they differ.
void IDS_Inner_RectTypeAndSubType(zvivs_pub_obj_info_t& obj, const zvivs_pub_obj_info_t& alert_obj);
int32_t IDS_Inner_FillAttr_AlertObject(ids_result::ResultHndl* h, zvivs_detect_result_tag* r);
int32_t IDS_Inner_FillHeatMapResult(ids_result::ResultHndl* h, const zvpipe_meta_list_t* meta,
                                    zvivs_detect_result_tag* r);
