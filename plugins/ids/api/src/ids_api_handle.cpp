// Handle creation and the IDS object, the control slots, callback registrations and teardown.
#include <algorithm>
#include <cstdio>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/api/zvivs_ids_tables.h"
#include "plugins/ids/business/IdsDetectResult.h"

namespace ids_api {

namespace {

int32_t ZVIVS_IDS_CheckCapsWithCfg(const std::string& path, zvivs_caps_t* caps) {
    zvivs_caps_t cfg{};
    cfg.scene_mask = caps->scene_mask;
    int32_t status = ZVIVS_IDS_GetCaps(path.c_str(), &cfg);
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Get caps from cfg file failed, status:" << status;
        return status;
    }
    if (caps->max_channel_nr > cfg.max_channel_nr) {
        IDS_API_LOG(ERROR) << "Set cap max_channel_nr is illegal:" << caps->max_channel_nr
                           << "!, legal channel nr is [ 1, " << cfg.max_channel_nr << "]";
        return ZVIVS_VDS_EPARAM;
    }
    if ((caps->schedule_mode != 1 && caps->schedule_mode != 2) ||
        (caps->schedule_mode & cfg.schedule_mode) == 0) {
        IDS_API_LOG(WARN) << "Check schedule mode caps error, use default async!";
        caps->schedule_mode = 2;
    }
    if ((caps->source_mode != 1 && caps->source_mode != 2) ||
        (caps->source_mode & cfg.source_mode) == 0) {
        IDS_API_LOG(WARN) << "Check source mode caps error, use default video!";
        caps->source_mode = 1;
    }
    return 0;
}

int32_t ZVIVS_IDS_CheckCaps(zvivs_caps_t* caps) {
    if (caps->batch_size < 1 || caps->batch_size > kMaxChannel) {
        IDS_API_LOG(ERROR) << "pCap->batch_size:" << caps->batch_size << ", must between ( 0,"
                           << kMaxChannel << "]!";
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->max_channel_nr < 1 || caps->max_channel_nr > kMaxChannel) {
        IDS_API_LOG(ERROR) << "pCap->max_channel_nr:" << caps->max_channel_nr
                           << ", must between ( 0," << kMaxChannel << "]!";
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->byte_size != 1024) {
        IDS_API_LOG(ERROR) << "pCap->byte_size:" << caps->byte_size << ", is illegal";
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->max_rule_nr < 1 || caps->max_rule_nr > kMaxRule) {
        IDS_API_LOG(WARN) << "Check max_rule_nr (" << caps->max_rule_nr
                          << ") error, use default:" << kMaxRule;
        caps->max_rule_nr = kMaxRule;
    }
    if (caps->max_alert_nr < 1 || caps->max_alert_nr > kMaxAlert) {
        IDS_API_LOG(WARN) << "Check max_alert_nr (" << caps->max_alert_nr
                          << ") error, use default:" << kMaxAlert;
        caps->max_alert_nr = kMaxAlert;
    }
    if (caps->chip_id < 0) {
        IDS_API_LOG(WARN) << "Check chip_id (" << caps->chip_id << ") error, use default:" << 0;
        caps->chip_id = 0;
    }
    caps->caps_valid = 1;
    std::string path;
    if (ZVIVS_IDS_GetCfgFilePath(caps->pcfg_file, path) != 0) {
        IDS_API_LOG(ERROR) << "IDS Get Cfg File Path failed";
        return ZVIVS_VDS_EPARAM;
    }
    int32_t status = ZVIVS_IDS_CheckCapsWithCfg(path, caps);
    if (status != 0) IDS_API_LOG(ERROR) << "Check caps with cfg failed, status:" << status;
    return status;
}

IdsObj* CommonObj(zvivs_common_interface_t* itf) {
    return itf ? ObjOf(BlockOf(itf)) : nullptr;
}

const char* kNoInstance =
    "aiHndl is nullptr, you must using aiHndl after calling ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT "
    "successful!";

// The object a callback registration goes to, or null with the reason logged.
IdsObj* CbTarget(ivs_handle_t* h, const zvivs_cb_info_t* cb, const char* func) {
    if (!h || !cb) {
        Logf(zvpipe::LogLevelOf::ERROR, func, __LINE__,
             "parameter pItf(%p) or or pCbInfo(%p) is nullptr!!!", static_cast<void*>(h),
             static_cast<const void*>(cb));
        return nullptr;
    }
    IdsObj* obj = ObjOf(h);
    if (!obj) IDS_API_LOG(ERROR) << "IDS Obj can't be null!!!";
    return obj;
}

int32_t RegisterCb(ivs_handle_t* h, const zvivs_cb_info_t* cb, CbPair IdsObj::*member,
                   const char* text) {
    IdsObj* obj = CbTarget(h, cb, __func__);
    if (!obj) return ZVIVS_VDS_EPARAM;
    IDS_API_LOG(WARN) << text << static_cast<void*>(h) << ", ids obj: " << static_cast<void*>(obj)
                      << ", func ptr: " << cb->fn;
    std::lock_guard<std::mutex> lock(obj->mutex);
    (obj->*member).fn = cb->fn;
    (obj->*member).user = cb->user;
    return 0;
}

int32_t ZVIVS_IDS_RegProcessDoneCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return RegisterCb(h, cb, &IdsObj::processDoneCb,
                      "Register process done callback, vds interface: ");
}
int32_t ZVIVS_IDS_RegReleaseImageCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return RegisterCb(h, cb, &IdsObj::releaseImageCb,
                      "Register release image callback, vds interface: ");
}

int32_t UnsupportedSlot(const void* a, const void* b, const char* what) {
    if (!a || !b) {
        Logf(zvpipe::LogLevelOf::ERROR, "ids_slot", __LINE__, what, a, b);
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Not support this function";
    return 0;
}
int32_t ZVIVS_IDS_UpdateVideoInfo(zvivs_common_interface_t* itf, void* v) {
    return UnsupportedSlot(itf, v, "parameter pItf(%p) or pVideo(%p) is nullptr!!!");
}
int32_t ZVIVS_IDS_UpdateSceneInfo(zvivs_common_interface_t* itf, void* s) {
    return UnsupportedSlot(itf, s, "parameter pItf(%p) or pSceneInfo(%p) is nullptr!!!");
}
int32_t ZVIVS_IDS_RegInputSignalCallback(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return UnsupportedSlot(h, cb, "parameter pItf(%p) or pCbInfo(%p) is nullptr!!!");
}
int32_t ZVIVS_IDS_RegResultMemCallBack(ivs_handle_t* h, const void* cb) {
    return UnsupportedSlot(h, cb, "parameter pItf(%p) or pCbInfo(%p) is nullptr!!!");
}
int32_t ZVIVS_IDS_RegInputSPCallBack(ivs_handle_t* h, const void* cb) {
    return UnsupportedSlot(h, cb, "parameter itf(%p) or or cbInfo(%p) is nullptr!!!");
}

int32_t ZVIVS_IDS_SetParamConsole(zvivs_common_interface_t* itf, const char* command) {
    if (!itf || !command) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "parameter itf(%p) or command(%p) is nullptr!!!", static_cast<void*>(itf),
             static_cast<const void*>(command));
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Not support this function";
    return 0;
}

int32_t ZVIVS_IDS_GetVersion(zvivs_common_interface_t* itf, zvivs_interface_version_t* v) {
    if (!itf) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!v) {
        IDS_API_LOG(ERROR) << "pVersion"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    v->byte_size = 64;
    v->api_version = 0x02020000u;
    const char* solution = nullptr;
    if (GetSolutionVersion(&solution) == 0 && solution && *solution)
        v->solution_version = solution;
    else
        IDS_API_LOG(ERROR) << "Get solution version failed!";
    const char* sdk = nullptr;
    if (GetSdkVersion(&sdk) == 0 && sdk && *sdk)
        v->sdk_version = sdk;
    else
        IDS_API_LOG(ERROR) << "Get SDK version failed!";
    return 0;
}

int32_t ZVIVS_IDS_SetEnable(zvivs_common_interface_t* itf, int32_t enable) {
    IDS_API_LOG(INFO) << "Enter";
    if (!itf) {
        IDS_API_LOG(ERROR) << "pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    ivs_handle_t* h = BlockOf(itf);
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    IDS_API_LOG(WARN) << "SetEnable, isEnable: " << enable;
    {
        std::lock_guard<std::mutex> lock(obj->mutex);
        if ((obj->enable != 0) == (enable != 0)) {
            IDS_API_LOG(WARN) << "Current enable state already be " << obj->enable;
            return 0;
        }
        obj->enable = enable;
    }
    if (enable != 0) {
        IDS_API_LOG(INFO) << "Set process enable!";
        return 0;
    }
    IDS_API_LOG(INFO) << "Start to flush data...";
    zvai::zvai_ctrl_flush_tag flush{};
    flush.mode = 0;
    flush.camera_id = -1;
    int32_t status = Zvai().control(ai, zvai::ZVAI_CTRL_SET_FLUSH, &flush);
    if (status != 0) IDS_API_LOG(ERROR) << "Failed to flush data, status: " << status;
    IDS_API_LOG(INFO) << "Exit";
    return status;
}

// The rules as the host gave them, one line for the count and one for each rule.
void ZVIVS_IDS_PrintInputRuleInfo(int32_t rule_nr, const zvivs_rule_cfg_t* rules) {
    if (rule_nr > 0)
        IDS_API_LOG(WARN) << "UpdateRuleInfo : rule_nr = " << rule_nr
                          << ", camera_id = " << rules[0].camera_id;
    else
        IDS_API_LOG(WARN) << "UpdateRuleInfo : rule_nr = " << rule_nr;
    for (int32_t i = 0; i < rule_nr; ++i) {
        uint32_t func = 0;
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&rules[i]);
        void* finfo = nullptr;
        std::memcpy(&finfo, raw + 32, sizeof finfo);
        if (finfo) std::memcpy(&func, static_cast<uint8_t*>(finfo) + 4, sizeof func);
        uint32_t rule_id = 0;
        std::memcpy(&rule_id, raw + 4, sizeof rule_id);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", func);
        IDS_API_LOG(WARN) << "UpdateRuleInfo : rule_id = " << rule_id << ", func_type = " << hex
                          << ", camera_id = " << rules[i].camera_id;
    }
}

int32_t ZVIVS_IDS_UpdateRuleInfo(zvivs_common_interface_t* itf, int32_t rule_nr,
                                 zvivs_rule_cfg_t* rules) {
    IDS_API_LOG(INFO) << "Enter";
    if (!itf) {
        IDS_API_LOG(ERROR) << "pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    zvai_interface_tag* ai = InstanceOf(BlockOf(itf));
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    if (rule_nr < 0 || (rule_nr > 0 && !rules)) {
        IDS_API_LOG(ERROR) << "UpdateRuleInfo : rule_nr " << rule_nr << " without rules";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Start update rule info";
    ZVIVS_IDS_PrintInputRuleInfo(rule_nr, rules);
    uint8_t record[128] = {};
    void* arr = rules;
    std::memcpy(record + 8, &arr, sizeof arr);
    std::memcpy(record + 16, &rule_nr, sizeof rule_nr);
    int32_t status = Zvai().control(ai, 0x8009, record);
    if (status != 0) IDS_API_LOG(ERROR) << "Update rule info failed, status: " << status;
    IDS_API_LOG(INFO) << "Exit";
    return status;
}

int32_t ZVIVS_IDS_DestoryHandle(zvivs_common_interface_t* itf) {
    IDS_API_LOG(INFO) << "Enter";
    if (!itf) {
        IDS_API_LOG(ERROR) << "input parameter pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    return DestroyHandle(BlockOf(itf));
}

int32_t ZVIVS_IDS_RegisterExceptionCb(zvivs_common_interface_t* itf, void* cbInfo) {
    IDS_API_LOG(INFO) << "Enter";
    IdsObj* obj = CommonObj(itf);
    if (!itf || !cbInfo || !obj) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "parameter pItf(%p) or pCba(%p) is nullptr!!!", static_cast<void*>(itf), cbInfo);
        return ZVIVS_VDS_EPARAM;
    }
    const zvai_except_cb_t* src = nullptr;
    std::memcpy(&src, cbInfo, sizeof src);
    if (!src) {
        IDS_API_LOG(ERROR) << "exception callback record is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->pExceptCb) {
        obj->pExceptCb =
            static_cast<zvai_except_cb_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(obj->memHndl, 128));
        if (!obj->pExceptCb) {
            IDS_API_LOG(ERROR) << "Failed to malloc pIdsObj->exceptCb.pExceptCb!!!";
            return ZVIVS_VDS_EFAIL;
        }
    }
    *obj->pExceptCb = *src;
    IDS_API_LOG(INFO) << "Exit";
    return 0;
}

int32_t ZVIVS_IDS_RegisterLogWriteCb(zvivs_common_interface_t* itf, const zvivs_cb_info_t* cb) {
    IDS_API_LOG(DEBUG) << "Enter " << __func__;
    IdsObj* obj = CommonObj(itf);
    if (!itf || !cb || !obj) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "parameter pItf(%p) or pCba(%p) is nullptr!!!", static_cast<void*>(itf),
             static_cast<const void*>(cb));
        return ZVIVS_VDS_EPARAM;
    }
    obj->logWriteCb.write = reinterpret_cast<int (*)(void*, int, const char*, va_list)>(cb->fn);
    obj->logWriteCb.user = cb->user;
    return 0;
}

int32_t ZVIVS_IDS_Debug(zvivs_common_interface_t* itf, int32_t argc, char** argv) {
    IDS_API_LOG(DEBUG) << "Enter " << __func__;
    if (!itf) {
        IDS_API_LOG(ERROR) << "pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    zvai_interface_tag* ai = InstanceOf(BlockOf(itf));
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    if (!argv) {
        IDS_API_LOG(ERROR) << "argv is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (argc <= 0) {
        IDS_API_LOG(ERROR) << "argc must larger than 0!";
        return ZVIVS_VDS_EPARAM;
    }
    if (argv[0] && std::strncmp(argv[0], "logfile_write", 13) == 0) {
        IDS_API_LOG(DEBUG) << "Enter ZVIVS_IDS_ParseLogfileWrite";
        if (argc == 1) {
            IDS_API_LOG(ERROR) << "The logfile_write's cmd greater than or equal to 2!";
        } else {
            std::string line = "Debug cmd:";
            for (int32_t i = 0; i < argc; ++i) line += std::string(argv[i] ? argv[i] : "") + " ";
            IDS_API_LOG(DEBUG) << line;
            IDS_API_LOG(WARN)
                << "Unsupported utils log write, please recompile the lib with -utils_log=yes";
        }
        return ZVIVS_VDS_EPARAM;
    }
    return ai->Debug ? ai->Debug(ai, argc, argv) : -2;
}

}  // namespace

// Defined with the picture, result and command paths.
int32_t ZVIVS_IDS_ProcessImageMulti(ivs_handle_t* h, uint32_t n, zvivs_pic_v2_t** pictures,
                                    zvivs_vds_result_t*** result);
int32_t ZVIVS_IDS_GetResults(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t*** results);
int32_t ZVIVS_IDS_ReleaseResults(ivs_handle_t* h, int32_t count, zvivs_vds_result_t** results);
int32_t ZVIVS_IDS_GetResultsV2(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t** results,
                               int32_t* end);
int32_t ZVIVS_IDS_UpdateAlgorithmInfo(zvivs_common_interface_t* itf, zvivs_vds_algorithm_t* record);

void FillInterface(ivs_handle_t* h) {
    h->common.UpdateVideoInfo = ZVIVS_IDS_UpdateVideoInfo;
    h->common.SetEnable = ZVIVS_IDS_SetEnable;
    h->common.SetParamConsole = ZVIVS_IDS_SetParamConsole;
    h->common.UpdateRuleInfo = ZVIVS_IDS_UpdateRuleInfo;
    h->common.UpdateSceneInfo = ZVIVS_IDS_UpdateSceneInfo;
    h->common.UpdateAlgorithmInfo = ZVIVS_IDS_UpdateAlgorithmInfo;
    h->common.Destroy = ZVIVS_IDS_DestoryHandle;
    h->common.Debug = ZVIVS_IDS_Debug;
    h->common.RegisterExceptionCb = ZVIVS_IDS_RegisterExceptionCb;
    h->common.GetVersion = ZVIVS_IDS_GetVersion;
    h->common.RegLogWrite = ZVIVS_IDS_RegisterLogWriteCb;
    h->ProcessImageMulti = ZVIVS_IDS_ProcessImageMulti;
    h->RegProcessDoneCallBack = ZVIVS_IDS_RegProcessDoneCallBack;
    h->RegReleaseImageCallBack = ZVIVS_IDS_RegReleaseImageCallBack;
    h->RegInputSignalCallback = ZVIVS_IDS_RegInputSignalCallback;
    h->GetResults = ZVIVS_IDS_GetResults;
    h->ReleaseResults = ZVIVS_IDS_ReleaseResults;
    h->GetResultsV2 = ZVIVS_IDS_GetResultsV2;
    h->RegResultMemCallBack = ZVIVS_IDS_RegResultMemCallBack;
    h->RegInputSPCallBack = ZVIVS_IDS_RegInputSPCallBack;
    SetSlot(h, 624, &ZVIVS_IDS_ProcessMultiData);
    SetSlot(h, 632, &ZVIVS_IDS_ReleaseMultiResults);
    SetSlot(h, 640, &ZVIVS_IDS_GetMultiResults);
    SetSlot(h, 648, &ZVIVS_IDS_RegReleaseMultiCallBack);
    SetSlot(h, 688, &ZVIVS_IDS_GetFrameResultMemInfo);
    SetSlot(h, 696, &ZVIVS_IDS_RegDestroyHandleCallBack);
}

int32_t ZVIVS_IDS_RegReleaseMultiCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return RegisterCb(h, cb, &IdsObj::releaseMultiCb,
                      "register releaseMulti callback, vds interface ");
}

int32_t ZVIVS_IDS_RegDestroyHandleCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    IdsObj* obj = CbTarget(h, cb, __func__);
    if (!obj) return ZVIVS_VDS_EPARAM;
    std::lock_guard<std::mutex> lock(obj->mutex);
    obj->destroyHandleCbs.push_back({cb->fn, cb->user});
    IDS_API_LOG(WARN) << "Register destroy handle callback, new size: "
                      << obj->destroyHandleCbs.size()
                      << ", reg vds interface: " << static_cast<void*>(h)
                      << ", ids obj: " << static_cast<void*>(obj) << ", func ptr: " << cb->fn;
    return 0;
}

namespace {

// The handle's own memory, named after the scene mask so that two handles tell apart.
int32_t ZVIVS_IDS_CreateMemHndl(const zvivs_caps_t* caps, ZVIVS_SDK_Utils_MemHndl* out) {
    zvivs_mem_cfg_t cfg{};
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof cfg.name < 128 ? sizeof cfg.name : 128, "%s_%d", "vds_adapter",
                  static_cast<int32_t>(caps->scene_mask));
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    int32_t status = ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg);
    if (status != 0 || !mem) {
        IDS_API_LOG(ERROR) << "Failed to create memHandle, status:" << status;
        return status != 0 ? status : -2;
    }
    *out = mem;
    return 0;
}

}  // namespace

int32_t CreateHandle(ivs_handle_t** out, zvivs_caps_t* caps) {
    IDS_API_LOG(WARN) << "VDS CreateHandle";
    if (!caps) {
        IDS_API_LOG(ERROR) << "pCap"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!out) {
        IDS_API_LOG(ERROR) << "pHandle is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    // The caller's file becomes every later handle's, whether or not its record passes.
    if (caps->pcfg_file) {
        std::lock_guard<std::mutex> lock(Module().lock);
        Module().cfgFilePath = caps->pcfg_file;
    }
    int32_t status = ZVIVS_IDS_CheckCaps(caps);
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Check caps failed, status:" << status;
        *out = nullptr;
        return status;
    }
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    status = ZVIVS_IDS_CreateMemHndl(caps, &mem);
    if (status != 0) return status;
    auto* h = static_cast<ivs_handle_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(ivs_handle_t)));
    if (!h) {
        IDS_API_LOG(ERROR) << "Failed to malloc pItf!!!";
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return ZVIVS_VDS_EFAIL;
    }
    IdsObj* obj = new (std::nothrow) IdsObj;
    if (!obj) {
        IDS_API_LOG(ERROR) << "Failed to malloc pIdsObj!!!";
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return ZVIVS_VDS_EFAIL;
    }
    obj->memHndl = mem;
    obj->caps = *caps;
    {
        std::lock_guard<std::mutex> lock(obj->mutex);
        obj->enable = 1;
    }
    h->obj = obj;
    FillInterface(h);
    {
        std::lock_guard<std::mutex> lock(Module().lock);
        Module().debugInfo.pIdsObj = obj;
        Module().handles.insert(h);
    }
    *out = h;
    if (ExternalResultMem(&obj->caps) == 2) {
        if (obj->caps.schedule_mode != 1)
            IDS_API_LOG(ERROR) << "external_result_mem is 2, with error schedule_mode:"
                               << obj->caps.schedule_mode;
        // Room for every object slot with the larger of the two attribute records.
        obj->resultMemSize =
            kResultHead +
            kMaxObjects * static_cast<uint32_t>(std::max(kAttrRecordSizes[0], kAttrRecordSizes[1]));
    }
    ZVIVS_SDK_DebugCmd cmd{};
    std::snprintf(cmd.name, sizeof cmd.name, "%s", "ids");
    cmd.func = ZVIVS_IDS_LocalDebug;
    int32_t reg = ZVIVS_SDK_DebugCmdReg(&cmd);
    if (reg != 0) IDS_API_LOG(ERROR) << "Failed to register cmd ids to framework, ret = " << reg;
    IDS_API_LOG(WARN) << "\n[vds create info]: schedule_mode " << obj->caps.schedule_mode
                      << ", support_rel_coordinate " << obj->caps.support_rel_coordinate
                      << ", chip_id " << obj->caps.chip_id << ", max_channel_nr "
                      << obj->caps.max_channel_nr << ", batch_size " << obj->caps.batch_size
                      << ", scene_mask " << obj->caps.scene_mask << ", source_mode "
                      << obj->caps.source_mode << ", input_pic_type " << InputPicType(&obj->caps)
                      << ", pcfg_file " << (obj->caps.pcfg_file ? obj->caps.pcfg_file : "nullptr")
                      << ", sub_solu_type " << obj->caps.sub_solu_type << ", external_result_mem "
                      << ExternalResultMem(&obj->caps) << ", vds_interface_ptr "
                      << static_cast<void*>(h);
    return 0;
}

void ReleasePools(IdsObj* obj) {
    ZVIVS_SDK_Utils_MemHndl mem = obj->memHndl;
    if (obj->pPicImage) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, obj->pPicImage);
    if (obj->qPicMgrQue) ZVIVS_SDK_Osa_QueDelete(obj->qPicMgrQue);
    if (obj->pOutputData) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, obj->pOutputData);
    if (obj->qOutputMgrQue) ZVIVS_SDK_Osa_QueDelete(obj->qOutputMgrQue);
    if (obj->pInputdata) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, obj->pInputdata);
    if (obj->qInputMgrQue) ZVIVS_SDK_Osa_QueDelete(obj->qInputMgrQue);
    obj->pPicImage = obj->pOutputData = obj->pInputdata = nullptr;
    obj->qPicMgrQue = obj->qOutputMgrQue = obj->qInputMgrQue = nullptr;
    obj->picCount = obj->inputCount = obj->outputCount = 0;
}

void FreeHandle(ivs_handle_t* h) {
    IdsObj* obj = ObjOf(h);
    {
        std::lock_guard<std::mutex> lock(Module().lock);
        Module().handles.erase(h);
        if (Module().debugInfo.pIdsObj == obj) Module().debugInfo.pIdsObj = nullptr;
        if (obj && Module().algBaseLogObj == obj) {
            alg_log_set_output(nullptr);
            Module().algBaseLogObj = nullptr;
        }
    }
    if (!obj) return;
    ZVIVS_SDK_Utils_MemHndl mem = obj->memHndl;
    ReleasePools(obj);
    if (obj->pExceptCb) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, obj->pExceptCb);
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, h);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    delete obj;
}

int32_t DestroyHandle(ivs_handle_t* h) {
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    IDS_API_LOG(WARN) << "Destroy handle, vds_interface_ptr: " << static_cast<void*>(h);
    std::vector<CbPair> cbs;
    {
        std::lock_guard<std::mutex> lock(obj->mutex);
        cbs = obj->destroyHandleCbs;
    }
    for (const CbPair& cb : cbs) {
        if (!cb.fn) continue;
        int32_t r = reinterpret_cast<int32_t (*)(void*)>(cb.fn)(cb.user);
        if (r != 0)
            IDS_API_LOG(ERROR) << "DestroyHandle callback return failed, status: " << r
                               << ", func: " << 1;
        else
            IDS_API_LOG(INFO) << "DestroyHandle callback return ok, func: " << 1;
    }
    if (obj->caps.schedule_mode == 1 && InputPicType(&obj->caps) != 2) {
        int32_t s = ZVIVS_IDS_ReleaseSyncResult(obj, ai);
        if (s != 0) {
            IDS_API_LOG(ERROR) << "Failed to release sync result!!!";
            return s;
        }
    }
    ZVIVS_IDS_Debug_PrintCaps();
    ZVIVS_IDS_Debug_PrintFrames();
    int32_t un = ZVIVS_SDK_DebugCmdUnReg("ids");
    if (un != 0) IDS_API_LOG(ERROR) << "Failed to unRegister cmd ids to framework, ret = " << un;
    {
        std::lock_guard<std::mutex> lock(Module().lock);
        Module().debugInfo.pIdsObj = nullptr;
    }
    Zvai().destroy(ai);
    EraseInstance(h);
    FreeHandle(h);
    IDS_API_LOG(INFO) << "Exit";
    return 0;
}

}  // namespace ids_api
