// The business operator of the IDS plug-in: what the AI host creates beside the pipeline graph,
// by the name "BusinessIDS", and through which it passes creation, per-picture input checks and
// distribution, and operator creation and destruction reports.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/IdsBusinessCfg.h"
#include "plugins/ids/business/IdsCreateFill.h"
#include "plugins/ids/business/IdsFrameSkip.h"
#include "plugins/ids/business/ObjectAttrMap.h"
#include "plugins/ids/host/BusinessOp.h"
#include "plugins/ids/host/BusinessUtils.h"
#include "plugins/ids/host/IdsFrameRecords.h"
#include "plugins/ids/host/PipeInfo.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvai {

// What the host's configuration commands left for one camera; each member a record of the memory
// handle (empty when nothing is saved), replayed when the camera's operators are created again.
struct CameraCacheConf {
    std::vector<std::shared_ptr<void>> region_filters;
    std::shared_ptr<void> rect_filter;
    std::shared_ptr<void> heat_map;
    std::shared_ptr<void> sensitivity;
    std::shared_ptr<void> roi;
    std::shared_ptr<void> cali_line;
    std::shared_ptr<void> scene;
    std::vector<std::shared_ptr<void>> rule_objects;
};

// The version words and dependency table the operator publishes.
constexpr uint32_t kIdsBusinessVersion = 0x12000000u;
constexpr uint32_t kIdsPipelineVersion = 0x09000000u;
int GetIDSStaticInfo(BusinessStaticInfo* info);

class BusinessIDS : public BusinessBase {
public:
    BusinessIDS();
    ~BusinessIDS() override;

    zvpipe::Status CreateV2(const BusinessOpCreate* create, std::vector<BusinessOpOption>& options,
                            bool& supported) override;
    zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t* record) override;
    zvpipe::Status CheckInputV2(const zvivs_input_tag* data, std::vector<BusinessOpOption>& options,
                                bool& supported) override;
    zvpipe::Status CheckInputV2(const std::vector<const zvivs_input_tag*>& data,
                                std::vector<BusinessOpOption>& options, bool& supported) override;
    zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag* picture,
                                std::vector<BusinessOpOption>& options, bool& supported) override;
    zvpipe::Status CheckInputV2(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                std::vector<BusinessOpOption>& options, bool& supported) override;
    zvpipe::Status PostCreateV2(const BusinessOpActive& active,
                                std::vector<BusinessOpOption>& options, bool& supported) override;
    zvpipe::Status PostDestroy(const BusinessOpActive& active,
                               std::vector<BusinessOpOption>& options) override;
    zvpipe::Status DistributeInput(const zvivs_input_tag* data, BusinessOpInput& input) override;
    zvpipe::Status DistributeInput(const std::vector<const zvivs_input_tag*>& data,
                                   std::vector<BusinessOpInput>& inputs) override;
    zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* picture,
                                   BusinessOpInput& input) override;
    zvpipe::Status DistributeInput(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                   std::vector<BusinessOpInput>& inputs) override;
    // A host configuration command as options for the operators that take it (IdsCtrlOption.h).
    zvpipe::Status DistributeCtrlV2(int32_t cmd, void* param,
                                    std::vector<BusinessOpOption>& options,
                                    bool& supported) override;
    zvpipe::Status PostDistributeCtrl(const std::vector<BusinessOpCtrl>& ctrls, int32_t cmd,
                                      void* param) override;
    zvpipe::Status BusinessCtrl(int32_t type, void* record) override;
    OpCallbackMap GetPostProcessCallbacks() override { return {}; }
    zvpipe::Status Destroy() override;

    // Steps of the creation.
    zvpipe::Status GetCusCreate(const BusinessOpCreate* create);
    zvpipe::Status Initialize(const BusinessOpCreate* create);
    // The filler registry is the constant category table of the creation fillers: registering
    // builds it once and cannot fail.
    zvpipe::Status RegFillAlgCreateFunc();
    zvpipe::Status CreateMemHandle();
    zvpipe::Status PreCreateHndl(std::vector<BusinessOpOption>& options);
    // The creation record of an operator for a picture (or none); empty when its category has no
    // filler or the filler failed.
    std::shared_ptr<void> FillAlgCreate(const OpInfo& op, const std::string& op_name,
                                        const void* picture, bool* has_filler);

    // One filler per creation record type: the record of the operator named op_name, from its
    // "create" entry and what the business operator knows of it; picture is the host picture
    // record (or null; only "ot", "tba" and "sp" read it). Empty when no record could be made.
    // The record's deleter gives it back to the memory handle, so it must be dropped before the
    // business operator is destroyed.
    using Filler = std::shared_ptr<void> (BusinessIDS::*)(const void* picture,
                                                          const std::string& op_name);
    std::shared_ptr<void> FillOdCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillOcCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillMdCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillAdapterCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillGeneralFilterCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillRpcCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillImageCacheCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillOsCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillFuncOcrCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillFuncBaCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillIgCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillVqaCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillAdCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillVlmCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillKeyPointCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillVotePelkCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillSpCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillTbaCreate(const void* picture, const std::string& op_name);
    std::shared_ptr<void> FillOtCreate(const void* picture, const std::string& op_name);
    // The result operator's record; the picture is not read.
    std::shared_ptr<void> FillResultCreate(const void* picture, const std::string& op_name);
    // The filler a registry entry names.
    static Filler FillerOf(const IdsFillerEntry& entry);

    // One release per creation record type, run by the record's deleter: gives the record, its
    // base and its nested pieces back to the memory handle and empties *record (null accepted).
    void ReleaseOdCreateMem(zvpipe_create_od_tag** record) const;
    void ReleaseOcCreateMem(zvpipe_create_oc_tag** record) const;
    void ReleaseMdCreateMem(zvpipe_md_create_tag** record) const;
    void ReleaseAdapterCreateMem(zvpipe_create_adapter_tag** record) const;
    void ReleaseGeneralFilterCreateMem(zvpipe_create_general_filter_tag** record) const;
    void ReleaseRpcCreateMem(zvpipe_create_rpc_tag** record) const;
    void ReleaseImageCacheCreateMem(zvpipe_create_cache_tag** record) const;
    void ReleaseOsCreateMem(zvpipe_create_os_tag** record) const;
    void ReleaseFuncOcrCreateMem(zvpipe_create_func_ocr_tag** record) const;
    void ReleaseFuncBaCreateMem(zvpipe_create_func_ba_tag** record) const;
    void ReleaseIgCreateMem(zvpipe_create_ig_tag** record) const;
    void ReleaseVqaCreateMem(zvpipe_create_vqa_tag** record) const;
    void ReleaseAdCreateMem(zvpipe_create_ad_tag** record) const;
    void ReleaseVlmCreateMem(zvpipe_create_vlm_tag** record) const;
    void ReleaseKeyPointCreateMem(zvpipe_create_keypoint_tag** record) const;
    void ReleaseVotePelkCreateMem(zvpipe_create_vote_tag** record) const;
    void ReleaseSpCreateMem(zvpipe_create_sp_tag** record) const;
    void ReleaseTbaCreateMem(zvpipe_create_tba_tag** record) const;
    void ReleaseOtCreateMem(zvpipe_create_mot_tag** record) const;
    // The base every record points to; an empty base pointer is left alone.
    void ReleaseBaseCreateMem(zvpipe_create_base_t** base) const;

    // Input checks and distribution.
    zvpipe::Status CheckInputImpl(const zvivs_pic_v2_t* picture,
                                  std::vector<BusinessOpOption>& options);
    bool IsNeedRebuild(const OpInfo& op, const std::string& op_name) const;
    zvpipe::Status DistributeInputImpl(const IdsInputRecord* record, BusinessOpInput& input);
    zvpipe::Status DistributeInputV2Impl(const zvivs_pic_v2_t* picture, BusinessOpInput& input);

    // Per-frame fillers of the picture path.
    zvpipe::Status FillIoUsingTbaObj(zvpipe::OperatorIO* io, const zvivs_pic_v2_t* picture);
    zvpipe::Status FillAlgPerFrameCfgUsingExportCfg(zvpipe::OperatorIO* io,
                                                    const zvivs_pic_v2_t* picture);
    zvpipe::Status FillIoUsingFrameCfg(zvpipe::OperatorIO* io, const zvivs_pic_v2_t* picture);
    zvpipe::Status FillIoRuleCfgUsingFrameCfgRule(zvpipe::OperatorIO* io, const IdsRuleSet* rules);
    zvpipe::Status FillIoOdOutUsingFrameCfgDetect(zvpipe::OperatorIO* io,
                                                  zvivs_vds_per_frame_cfg_t* cfg,
                                                  const zvivs_pic_v2_t* picture);
    zvpipe::Status FillIoUsingXrayOdFrameCfg(zvpipe::OperatorIO* io, const zvivs_pic_v2_t* picture);
    zvpipe::Status FillVlmRejudgeInfo(zvpipe::OperatorIO* io, zvivs_vlm_rejudge_info_t* info,
                                      const zvivs_pic_v2_t* picture);
    // Appends one alarm object at the record's count, which the caller keeps below the room of
    // the object array.
    zvpipe::Status FillOdOutUsingObjInfo(IdsOdOut* record, const zvivs_pub_obj_info_t* object,
                                         const zvivs_pic_v2_t* picture);
    zvpipe::Status FillVlmPerframe(zvpipe::OperatorIO* io, const IdsVlmItem* item,
                                   const zvivs_pic_v2_t* picture, IdsPerFrameInfo* info);

    // Translators of the host's per-frame configuration parts into the frame information.
    zvpipe::Status FillAlgPerFrameCfgSceneType(const void* scene, IdsPerFrameInfo* info);
    zvpipe::Status FillAlgPerFrameCfgSensitivity(const void* sensitivity, IdsPerFrameInfo* info);
    zvpipe::Status FillAlgPerFrameCfgPtzt(const void* ptzt, IdsPerFrameInfo* info);
    zvpipe::Status FillAlgPerFrameCfgDb(const void* db, IdsPerFrameInfo* info);
    // The feature and prompt attributes of a host detection onto an output object (at most 16).
    zvpipe::Status FillOdObjAttrUsingDetectObjAttr(IdsOdObj* dst,
                                                   const zvivs_vds_per_frame_cfg_detect_t* det,
                                                   const zvivs_pic_v2_t* picture);

    // The activation of an operator a command needs: its creation record for the camera's stored
    // picture size (1920 x 1080 when none is stored).
    void FillDefaultCreate(const std::string& op_name, int32_t camera_id,
                           std::vector<BusinessOpOption>& options);

    // One operator command for one operator: kind 2, results cleared.
    static void FillCtrlOpOption(BusinessOpOption& option, int32_t cmd, const std::string& op_name,
                                 std::shared_ptr<void> payload);

    // Release of the per-frame records (each accepts null).
    void ReleaseOdOutMem(IdsOdOut* record) const;
    // An object attribute's label value (attribute type 6) and what the value owns.
    void ReleaseLabelValueMem(void* attr) const;
    // An output object's attribute array and the attributes in it.
    void ReleaseObjAttrArrayMem(IdsOdObj& object) const;
    // The object array and the record only: the fillers whose objects carry no attributes.
    void ReleaseOdOutObjects(IdsOdOut* record) const;
    void ReleaseRuleSetMem(IdsRuleSet* record) const;
    void ReleasePerFrameInfoMem(IdsPerFrameInfo* record) const;
    void ReleaseVideoInfoMem(void* record) const;
    void ReleaseIgOutMem(zvpipe_output_ig_t* record) const;

    // The per-camera cache: a copy of a camera's entry (found tells whether it had one), and a
    // change under the cache's own guard (one host mode distributes without the instance lock).
    CameraCacheConf CameraCacheSnapshot(int32_t camera_id, bool* found) const;
    void UpdateCameraCache(int32_t camera_id, const std::function<void(CameraCacheConf&)>& change);

    // Copies of host configuration records kept per camera (deep, from the memory handle), each
    // replacing the one saved before; a failure keeps what was saved.
    zvpipe::Status SaveSceneCfg(const void* record);
    zvpipe::Status SaveRectFilter(const void* record);
    zvpipe::Status SaveRegionFilter(const void* record);
    zvpipe::Status SaveLineCfgParam(const void* record, int32_t camera_id);
    zvpipe::Status SaveROICfgParam(const void* record, int32_t camera_id);

    // Observers.
    ZVIVS_SDK_Utils_MemHndl IdsMemHandle() const { return m_mem_hndl; }
    const IdsBusinessCfg& Cfg() const { return m_cfg; }
    const zvivs_caps_t& CusCreate() const { return m_cus_create; }
    int32_t CusMaxObjNum() const { return m_cus_max_obj_num; }
    // 1 after PostCreateV2, 0 after PostDestroy, -1 when neither ran for the name.
    int32_t OpExistState(const std::string& op_name) const;
    bool PromptManagerReady() const { return m_prompt_ready; }
    const IdsFrameSkip& FrameSkip() const { return m_skip; }
    const std::shared_ptr<BusinessUtils>& Utils() const { return m_utils; }

private:
    IdsCreateHost CreateHost() const;
    // The one body behind the fillers of the base-carrying kinds.
    std::shared_ptr<void> FillKindCreate(IdsCreateKind kind, const void* picture,
                                         const std::string& op_name);
    template <typename T>
    void ReleaseKindCreateMem(IdsCreateKind kind, T** record) const;
    // Appends the activation (cmd 1 create, 3 re-create) of an operator for a camera with its
    // creation record for the picture; false, and nothing appended, when its category has no
    // filler. A filler that made no record (logged) still gives the activation, with an empty
    // record: the host refuses to create an operator from it.
    bool AppendCreateOption(const OpInfo& op, const std::string& op_name, const void* picture,
                            int32_t camera_id, int32_t cmd, std::vector<BusinessOpOption>& options);
    std::shared_ptr<void> WrapOdOut(IdsOdOut* record);
    // The same record under the release of its object array and itself only.
    std::shared_ptr<void> WrapOdOutObjects(IdsOdOut* record);
    // How one object is filled: its index in the record (for the log line), whether the
    // rectangle is tested first (it only logs) and whether the line is the rule objects' one.
    struct OdObjFill {
        int32_t index = 0;
        bool check_rect = false;
        bool rule_object = false;
    };
    bool FillOdObj(IdsOdObj& dst, const int16_t rect[4], int32_t conf, int32_t type,
                   int32_t sub_type, int32_t detect_id, const zvivs_pic_v2_t* picture,
                   bool map_type, bool convert, const OdObjFill& how);
    void* Calloc(size_t bytes) const;
    void Free(void* block) const;
    // A zeroed block holding a copy of bytes of src (nothing copied from a null src); null when
    // the memory handle has no room.
    void* CallocCopy(const void* src, size_t bytes) const;
    // Copies n elements of elem bytes from src into a new block whose address goes at ptr_at and
    // the count at count_at of dst; nothing happens when n is not positive or src is null. False
    // only when the block cannot be allocated.
    bool CopyCounted(void* dst, size_t ptr_at, size_t count_at, const void* src, int32_t n,
                     size_t elem) const;
    // The fields of a size filter and a copy of its boxes; false when the boxes cannot be copied.
    bool CopySizeFilter(const IdsSizeFilter& src, IdsSizeFilter& dst) const;

    int32_t m_image_mode = 0;
    std::shared_ptr<PipeInfo> m_pipe_info;
    std::vector<std::string> m_op_list;
    GraphInfo m_graph_info;
    BusinessOpInfo m_business_op_info;
    std::unordered_map<std::string, OpInfo> m_op_info;
    std::shared_ptr<BusinessUtils> m_utils;
    std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> m_mem_owner;
    ZVIVS_SDK_Utils_MemHndl m_mem_hndl = nullptr;
    int32_t (*m_release_frame)(void*, void* const*, uint32_t) = nullptr;
    void* m_release_user = nullptr;
    int32_t (*m_release_input)(void*, void*, uint32_t) = nullptr;
    zvivs_caps_t m_cus_create{};
    int32_t m_cus_max_obj_num = 0;
    uint8_t m_host_create[128] = {};
    mutable std::mutex m_camera_cache_mutex;
    std::unordered_map<int32_t, CameraCacheConf> camera_cache;
    std::unordered_map<std::string, int32_t> m_op_exist;
    IdsBusinessCfg m_cfg;
    IdsFrameSkip m_skip;
    std::mutex m_cus_mutex;
    ObjectAttrMap m_prompt_manager;
    bool m_prompt_ready = false;
    friend class IdsCtrl;
};

}  // namespace zvai
