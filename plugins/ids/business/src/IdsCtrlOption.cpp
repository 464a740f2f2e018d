/*
 * Turns one host control command into a list of operator options. DistributeCtrlV2 checks the
 * record and clears the list, then Distribute picks the translation by command number. Most
 * translations end in ForSupport, which finds the operator types that accept a command, resolves
 * each to an operator name for the camera and appends one option per payload. An operator that
 * does not exist yet can get a create option first, so creation stands before control in the list.
 * Payloads are either pool blocks that free themselves or host records lent without ownership, and
 * the saved camera settings live in the business object shared by all steps.
 */
#include "plugins/ids/business/IdsCtrlOption.h"

#include <cstdio>
#include <cstring>

#include "plugins/ids/business/IdsCommon.h"

namespace zvai {

namespace {

zvpipe::Status Invalid(const std::string& what) {
    return zvpipe::Status(zvpipe::kInvalidArgument, what);
}

}  // namespace

// The deleter does nothing, so the result never frees the host's record and does not keep it alive
// either. The host must leave the record valid and unchanged until the last option holding it is
// gone. The const_cast only fits the payload type.
std::shared_ptr<void> BorrowPayload(const void* record) {
    return std::shared_ptr<void>(const_cast<void*>(record), [](void*) {});
}

// Only state 1 counts as existing; any other value makes the callers treat the operator as not
// created.
bool IdsCtrl::Exists(const std::string& op_name) const {
    return b_.OpExistState(op_name) == 1;
}

// Without a pool handle this returns null, the same answer as a failed allocation, so callers need
// one check for both.
void* IdsCtrl::Calloc(size_t bytes) const {
    return b_.m_mem_hndl ? ZVIVS_SDK_Utils_Mem_CallocCpu(b_.m_mem_hndl, bytes) : nullptr;
}

void IdsCtrl::Free(void* block) const {
    if (block && b_.m_mem_hndl) ZVIVS_SDK_Utils_Mem_FreeCpu(b_.m_mem_hndl, block);
}

// The returned pointer owns a pool block and gives it back when the last holder lets go.
// release_text is kept as a bare pointer and read at that moment, so it must be a string literal
// or live as long as the block. nested_offset is the byte position of a pointer to a second pool
// block owned by this record; SIZE_MAX means there is none.
std::shared_ptr<void> IdsCtrl::Pooled(size_t bytes, const char* release_text,
                                      size_t nested_offset) const {
    void* block = Calloc(bytes);
    if (!block) return nullptr;
    if (bytes >= 4) {
        // Records that start with their byte size carry it; the callers overwrite the others.
        const uint32_t size = static_cast<uint32_t>(bytes);
        // A 64-byte request stores 64 in the first word, for example. TransHeatMapCfg leaves that
        // word alone and writes only from word 2 on.
        std::memcpy(block, &size, sizeof size);
    }
    // The handle's owner is kept so that a last holder on another thread still finds it.
    std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> owner = b_.m_mem_owner;
    ZVIVS_SDK_Utils_MemHndl hndl = b_.m_mem_hndl;
    // Everything the deleter needs is captured by value and nothing refers to this IdsCtrl, which
    // DistributeCtrlV2 builds as a temporary and which is gone before the options are used.
    return std::shared_ptr<void>(block, [owner, hndl, release_text, nested_offset](void* p) {
        if (!p) return;
        IDS_LOG(INFO) << release_text;
        if (nested_offset != SIZE_MAX) {
            void* nested = nullptr;
            // The pointer is copied out with memcpy because the offset need not be aligned for a
            // pointer. The nested block has to be freed before the outer one, since its address is
            // stored inside the outer block.
            std::memcpy(&nested, static_cast<uint8_t*>(p) + nested_offset, sizeof nested);
            if (nested) ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, nested);
            nested = nullptr;
            std::memcpy(static_cast<uint8_t*>(p) + nested_offset, &nested, sizeof nested);
        }
        ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, p);
    });
}

// The fallback on failure still has a reference count but get() is null, so callers must test the
// pointer itself and not use_count().
std::shared_ptr<void> IdsCtrl::GetSceneInfo() const {
    std::shared_ptr<void> scene = Pooled(256, "RELEASE scene control param");
    // An exhausted pool hands out a pointer that holds no record.
    return scene ? scene : std::shared_ptr<void>(static_cast<void*>(nullptr), [](void*) {});
}

// Builds an operator heat map record from the host's. The result is a pool block of its own, so it
// can sit in the camera cache after the host's record is gone. Null means the pool had no block.
std::shared_ptr<void> IdsCtrl::TransHeatMapCfg(const void* filter) const {
    std::shared_ptr<void> rec = Pooled(64, "Release the heatMap mem info");
    if (!rec) {
        IDS_LOG(ERROR) << "Failed to malloc pTmpVal!";
        return nullptr;
    }
    auto* w = static_cast<int32_t*>(rec.get());
    // The flag is inverted on the way: a host value of 0 at byte 16 becomes 1 here, and any other
    // value becomes 0. Word 2 is byte 8 of the new record and word 3 is byte 12.
    w[2] = HostI32(filter, 16) == 0 ? 1 : 0;
    w[3] = HostI32(filter, 8);
    return rec;
}

void IdsCtrl::Append(Options& list, int32_t cmd, const std::string& op_name,
                     std::shared_ptr<void> payload) {
    BusinessOpOption o;
    BusinessIDS::FillCtrlOpOption(o, cmd, op_name, std::move(payload));
    list.push_back(std::move(o));
}

// Without m_utils the result is an empty list, which callers handle like a camera that has no
// operator of this type.
std::vector<std::string> IdsCtrl::OpNamesOfType(const std::string& type, int32_t camera) const {
    return b_.m_utils ? b_.m_utils->GetOpNamesByOpCategory(type, camera)
                      : std::vector<std::string>{};
}

// Common loop of the control translations. make is called once per operator type and has three
// outcomes: a payload is set and one option is appended here, the payload stays null and nothing
// is appended here, or a failed status ends the loop. make may also append to list itself, as
// FillRegionFilter does. Options added for earlier types stay in list when a later type fails.
zvpipe::Status IdsCtrl::ForSupport(const Support& s, int32_t camera, Options& list,
                                   const MakePayload& make) {
    const std::set<std::string> types =
        b_.m_utils ? b_.m_utils->GetTypeByControl(s.cmd) : std::set<std::string>{};
    if (types.empty()) {
        // No type accepting the command is a success for kWarnOk and a failure otherwise. The
        // first suits commands fanned out to several operator commands, where a configuration may
        // support just some of them.
        if (s.missing == Missing::kWarnOk) {
            IDS_LOG(WARN) << s.missing_text;
            return zvpipe::OkStatus;
        }
        IDS_LOG(ERROR) << s.missing_text;
        return Invalid(s.missing_text);
    }
    for (const std::string& type : types) {
        // m_utils is not checked again, because a null one gives an empty type set and has already
        // returned above.
        const std::string name = b_.m_utils->GetOpNameByOpType(type, camera);
        if (name.empty()) {
            std::string text;
            // The flags change only the wording. For camera 3 and type od the three forms are
            // "Camera 3, opType: od, opName is empty!!!", "camera 3odopName is empty!!!" and
            // "camera 3's odopName is empty!!!".
            if (s.scene_empty_text) {
                char buf[1024];
                std::snprintf(buf, sizeof buf, "Camera %d, opType: %s, opName is empty!!!", camera,
                              type.c_str());
                text = buf;
            } else if (s.bare_empty_text) {
                text = "camera " + std::to_string(camera) + type + "opName is empty!!!";
            } else {
                text = "camera " + std::to_string(camera) + "'s " + type + "opName is empty!!!";
            }
            IDS_LOG(ERROR) << text;
            return Invalid(text);
        }
        // The create option must enter the list before the control option appended below, or the
        // control would precede the operator it addresses.
        if (s.absent == Absent::kCreate && !Exists(name)) b_.FillDefaultCreate(name, camera, list);
        std::shared_ptr<void> payload;
        const zvpipe::Status st = make(type, name, payload);
        if (!st.ok()) return st;
        if (payload) Append(list, s.cmd, name, std::move(payload));
    }
    return zvpipe::OkStatus;
}

// The layout of param depends on cmd, so each case hands it to a function that reads its own byte
// offsets. Failed steps are logged and the result is still ok; only command 8223 returns a failure
// from here.
zvpipe::Status IdsCtrl::Distribute(int32_t cmd, void* param, Options& list) {
    // Runs one step; a failure is logged with the code's text and the command goes on.
    auto step = [](const zvpipe::Status& st, const char* failure) {
        if (st.ok() || !failure) return;
        IDS_LOG(ERROR) << failure;
    };
    switch (cmd) {
        case 32:
            step(FillXraySwitchGear(param, list), "Failed to fill the FillXraySwitchGear!!!");
            break;
        case 4008:
            step(FillUpdateXrayOdInfo(param, list), "Failed to fill the FillUpdateXrayOdInfo!!!");
            break;
        case 8192:
            // Copies the full size of m_host_create, so the host's record must be at least that
            // long. No option is produced.
            std::memcpy(b_.m_host_create, param, sizeof b_.m_host_create);
            break;
        case 8193:
            step(b_.SaveRectFilter(param), "Failed to save rectFilter!!!");
            break;
        case 8194:
            // The save has to come first, because FillRegionFilter takes the filters from the
            // camera cache and reads only the camera id from param. A failed save does not stop
            // the fill, which then sends what the cache holds.
            step(b_.SaveRegionFilter(param), "Failed to save regionFilter!!!");
            step(FillRegionFilter(param, list), "Failed to fill regionFilter!!!");
            break;
        case 8195:
            step(FillCaliLineCfg(param, list), "Failed to fill the calibrate line param config!!!");
            break;
        case 8196:
            // The order matters less here: FillSceneCfg sends the host's record itself, so it does
            // not depend on the save.
            step(b_.SaveSceneCfg(param), "Failed to save scene!!!");
            step(FillSceneCfg(param, list), "Failed to fill scene!!!");
            break;
        case 8197:
            step(FillCaliLineTestCfg(param, list),
                 "Failed to fill the calibrate line test param config!!!");
            break;
        case 8202:
            step(FillHeatMapCfg(param, list), "Failed to fill the heatmap setting config!!!");
            break;
        case 8204:
            step(FillImageTypeCfg(param, list), "Failed to fill the image type config!!!");
            break;
        case 8205:
            step(FillAlgSensityCfg(param, list), "Failed to fill the alg sensity config!!!");
            break;
        case 8206:
        case 45057:
            // One host command becomes two operator commands. An operator command that no type
            // accepts is only a warning, and the returned statuses are not used.
            FillActivDbCfg(param, list, kOpCmdActiveDbOc);
            FillActivDbCfg(param, list, kOpCmdActiveDbOd);
            break;
        case 8210:
        case 45056:
            FillQbicAlgHndlCfg(param, list, kOpCmdQbicOc);
            FillQbicAlgHndlCfg(param, list, kOpCmdQbicTba);
            FillQbicAlgHndlCfg(param, list, kOpCmdQbicOd);
            break;
        case 8216:
            step(FillTbaBaseMapCfg(param, list), "Failed to fill the base map info config!!!");
            step(FillImageCacheBaseMapCfg(param, list),
                 "Failed to fill the base map info config!!!");
            break;
        case 8217:
            step(FillCameraInfoCfg(param, list), "Failed to fill the FillCameraCfg!!!");
            break;
        case 8220:
            step(FillMultiAlgParamCfg(param, list), "Failed to SetMultipleAlgParams!!!");
            break;
        case 8221:
            step(FillAlgTrackInfoCfg(param, list), "Failed to fill the alg trackInfo config!!!");
            break;
        case 8223: {
            // The image record is reached through a pointer at byte 8. This case adds no option:
            // the image goes to m_utils, the object FillDefaultCreate later asks for image
            // information.
            const void* image = HostPtr(param, 8);
            if (!image) {
                IDS_LOG(ERROR) << "pimage is nullptr!";
                return Invalid("pimage is nullptr!");
            }
            const int32_t camera = HostI32(image, 24);
            // Without m_utils the status is -1, so the command fails the same way as a rejected
            // image.
            const int32_t ret = b_.m_utils ? b_.m_utils->SetImageInfo(image, camera) : -1;
            if (ret != 0) {
                IDS_LOG(ERROR) << "Failed to set image info, status: " + std::to_string(ret);
                return Invalid("Failed to set image info");
            }
            char buf[256];
            std::snprintf(buf, sizeof buf,
                          "Set image info:CID:%d, cp:%d, hw:[%d, %d], stri:%d, fps:%d", camera,
                          HostI32(image, 16), HostI32(image, 4), HostI32(image, 0),
                          HostI32(image, 8), HostI32(image, 44));
            IDS_LOG(INFO) << buf;
            break;
        }
        case 8231:
            FillCountryCode(param, list);
            break;
        case 8237:
            step(FillCompareLineParamCfg(param, list), "Failed to FillCompareLineParamCfg!!!");
            break;
        case 8253:
        case 45058:
            step(FillObjCompareCfg(param, list), "Failed to fill the qbic_alg_handle config!!!");
            break;
        case 8282:
            step(FillAnomalyFeaturesCfg(param, list), "Failed to SetXrayAnomalyFeatures!!!");
            break;
        case 8286:
            step(FillAudioCfg(param, list), "Failed to fill the ad_alg_handle config!!!");
            break;
        case 8288:
            step(FillXrayIpCfgPathCfg(param, list), "Failed to SetXrayIpCfgPath!!!");
            break;
        case 8297:
            step(FillDialCaliParamCfg(param, list), "Failed to fill DialCaliParam config!!!");
            break;
        case 8300:
            step(FillFeatureExtractAlgHndlCfg(param, list),
                 "Failed to fill the qbic_alg_handle config!!!");
            break;
        case 8315:
            step(FillVqaFuncParamCfg(param, list), "Failed to fill the pFuncParamInfo!!!");
            break;
        case 8317:
            step(FillVqaFuncEnableCfg(param, list), "Failed to fill the pFuncEnableInfo!!!");
            break;
        case 8318:
            step(FillCalibrateParam(param, list), "Failed to fill calibrate param !!!");
            break;
        case 8331:
            step(FillVlmConfig(param, list), "Failed to fill the FillVlmConfig!!!");
            break;
        case 8340:
            step(FillRegionCfg(param, list), "Failed to fill the region cfg!!!");
            break;
        case 8347:
            FillMedicalTeachingCfg(param, list, kOpCmdMedicalFunc);
            FillMedicalTeachingCfg(param, list, kOpCmdMedicalOc);
            break;
        case 16585:
            step(FillBreedParamCfg(param, list), "Failed to fill AnimalBreedParam config!!!");
            break;
        case 32777:
            step(FillRuleCfg(param, list), "Failed to fill rule!!!");
            break;
        case 32788:
            step(FillDetachCfg(param, list), "Failed to fill the detach setting config!!!");
            break;
        case 45059:
            step(FillXrayOdIpCfgPath(param, list), "Failed to fill the xrayod ip cfg path!!!");
            break;
        default:
            IDS_LOG(ERROR) << "Invalid cmd:" << cmd;
            break;
    }
    return zvpipe::OkStatus;
}

// A null param returns before options is cleared, so the caller's old entries remain in that case.
// supported is true on every path, including unknown command numbers, which end as ok with an
// empty list.
zvpipe::Status BusinessIDS::DistributeCtrlV2(int32_t cmd, void* param,
                                             std::vector<BusinessOpOption>& options,
                                             bool& supported) {
    supported = true;
    IDS_LOG(INFO) << "Distribute ctrl begin, cmd:" << cmd;
    if (!param) {
        IDS_LOG(ERROR) << "param is nullptr!!!";
        return zvpipe::Status(zvpipe::kInvalidArgument, "param is nullptr!!!");
    }
    options.clear();
    return IdsCtrl(*this).Distribute(cmd, param, options);
}

// Appends a create option for an operator that a control command needs before any frame has
// created it. Callers get no status: if the category has no create function, nothing is appended.
void BusinessIDS::FillDefaultCreate(const std::string& op_name, int32_t camera_id,
                                    std::vector<BusinessOpOption>& options) {
    auto it = m_op_info.find(op_name);
    const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
    IDS_LOG(INFO) << "Camera" << camera_id << "'s" << op.op_category
                  << "channel handle hasn't been created, fill the opActive here";
    IdsFillerEntry entry;
    // Only the yes or no answer is used here; entry itself is not read again.
    if (!GetFillAlgCreateFunc(op.op_category, entry)) return;
    zvivs_pic_v2_t picture;
    std::memset(&picture, 0, sizeof picture);
    uint8_t info[128] = {};
    if (m_utils && m_utils->GetImageInfo(camera_id, info) == 0) {
        // Copies all 128 bytes over the start of the zeroed picture, so zvivs_pic_v2_t must be at
        // least that large and begin with the same layout.
        std::memcpy(&picture, info, sizeof info);
    } else {
        IDS_LOG(WARN) << "No image info in camera:" << camera_id << ", set it to default value";
        picture.width = 1920;
        picture.height = 1080;
        picture.stride = 1920;
        picture.color_space = 0;
        picture.camera_id = static_cast<uint32_t>(camera_id);
        picture.fps = 1200;
    }
    IDS_LOG(INFO) << "Fill create op active, opName:" << op_name;
    // The camera id comes from the picture and not from the argument. With the default picture
    // they are equal; otherwise the stored image decides.
    AppendCreateOption(op, op_name, &picture, static_cast<int32_t>(picture.camera_id), 1, options);
}

}  // namespace zvai
