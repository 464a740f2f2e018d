// Translations of camera detach, sensitivity, tracking, image type, calibration lines, base maps,
// breeding, model restarts, country codes, object compare and the X-ray commands.
#include <cstring>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCtrlOption.h"

namespace zvai {

namespace {

zvpipe::Status Invalid(const std::string& what) {
    return zvpipe::Status(zvpipe::kInvalidArgument, what);
}

std::string EmptyName(int32_t camera, const std::string& type) {
    return "camera " + std::to_string(camera) + "'s " + type + "opName is empty!!!";
}

}  // namespace

zvpipe::Status IdsCtrl::FillDetachCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 12);
    if (b_.m_utils) b_.m_utils->DetachCameraId(camera);
    const std::vector<std::string> names =
        b_.m_utils ? b_.m_utils->GetAllOpNameByCameraId(camera) : std::vector<std::string>{};
    std::shared_ptr<void> id = Pooled(4, "Release pCamId memory");
    if (!id) {
        IDS_LOG(ERROR) << "Failed to malloc pCamId!!!";
        return Invalid("Failed to malloc pCamId!!!");
    }
    std::memcpy(id.get(), &camera, sizeof camera);
    for (const std::string& name : names) Append(list, kOpCmdDetach, name, id);
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillOtSensityCfg(const void* record, const std::string& op_name,
                                         Options& list) {
    std::shared_ptr<void> p = Pooled(128, "Release pMotParam memory");
    if (!p) {
        IDS_LOG(ERROR) << "Failed to malloc pMotParam!!!";
        return Invalid("Failed to malloc pMotParam!!!");
    }
    auto* w = static_cast<int32_t*>(p.get());
    w[1] = 1028;
    w[2] = HostI32(record, 8);
    Append(list, kOpCmdMotSensity, op_name, std::move(p));
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillAlgSensityCfg(const void* record, Options& list) {
    return ForSupportBorrowed(
        {kOpCmdSetSensity,
         "Can't find alg support cmd: SET_SENSITY(7), please check the alg_config's control array!",
         Missing::kErrorFail, Absent::kCreate, true},
        HostI32(record, 12), record, {", sensity:", std::to_string(HostI32(record, 8))}, list);
}

zvpipe::Status IdsCtrl::FillAlgTrackInfoCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 12);
    // The tracker and the behaviour analysis of the camera each take the tracking record.
    struct Receiver {
        const char* type;
        const char* empty_text;   // follows "camera" and the id
        const char* absent_head;  // precedes the id
        const char* absent_text;  // follows the id
        const char* release_text;
        const char* malloc_text;
    };
    const Receiver receivers[] = {
        {"ot", "'s ot opName is empty!!!", "camera ", "'s ot channel handle hasn't been created!",
         "Release pMotParam memory", "Failed to malloc pMotParam!!!"},
        {"tba", ", tba opName is empty!!!", "Camera", ", tba handle hasn't been created!",
         "Release pTbaParam memory", "Failed to malloc pTbaParam!!!"},
    };
    for (const Receiver& r : receivers) {
        const std::vector<std::string> names = OpNamesOfType(r.type, camera);
        if (names.empty()) {
            IDS_LOG(ERROR) << "camera" << camera << r.empty_text;
            continue;
        }
        if (!Exists(names[0])) {
            IDS_LOG(ERROR) << r.absent_head << camera << r.absent_text;
            continue;
        }
        std::shared_ptr<void> p = Pooled(128, r.release_text);
        if (!p) {
            IDS_LOG(ERROR) << r.malloc_text;
            return Invalid(r.malloc_text);
        }
        auto* w = static_cast<int32_t*>(p.get());
        w[1] = kOpCmdTrackInfo;
        w[2] = HostI32(record, 8);
        Append(list, kOpCmdTrackInfo, names[0], std::move(p));
    }
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillImageTypeCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 8);
    for (const char* type : {"od", "tba"}) {
        std::vector<std::string> names = OpNamesOfType(type, camera);
        if (names.empty()) {
            IDS_LOG(ERROR) << "camera" << camera << "'s " << type << " opName is empty!!!";
            continue;
        }
        if (!Exists(names[0])) {
            IDS_LOG(ERROR)
                << "camera " << camera << "'s " << type
                << " channel handle hasn't been created, is illegal to update image type!!!";
            return Invalid("image type for an operator not created");
        }
        IDS_LOG(WARN) << "Fill alg control param, opName:" << names[0] << ", cmd:" << 22
                      << ", camera_id:" << camera << ", image_type:" << HostI32(record, 12);
        Append(list, kOpCmdImageType, names[0], BorrowPayload(record));
    }
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::ForFirstOfType(const std::string& type, int32_t camera, int32_t cmd,
                                       const void* record, const std::string& empty_text,
                                       bool empty_fails, FixedAbsent absent,
                                       const std::string& absent_text, const char* receiver_text,
                                       Options& list) {
    std::vector<std::string> names = OpNamesOfType(type, camera);
    if (names.empty()) {
        IDS_LOG(ERROR) << empty_text;
        return empty_fails ? Invalid(empty_text) : zvpipe::OkStatus;
    }
    if (!Exists(names[0])) {
        if (absent == FixedAbsent::kRefuse) {
            IDS_LOG(ERROR) << absent_text;
            return Invalid(absent_text);
        }
        b_.FillDefaultCreate(names[0], camera, list);
    }
    IDS_LOG(INFO) << receiver_text;
    Append(list, cmd, names[0], BorrowPayload(record));
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillCaliLineCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 1824);
    return ForFirstOfType("tba", camera, kOpCmdCaliLine, record,
                          "camera " + std::to_string(camera) + "'s tba opName is empty!!!", true,
                          FixedAbsent::kCreate, std::string(),
                          "Fill the opCtrl using tba CalibLine param here", list);
}

zvpipe::Status IdsCtrl::FillCaliLineTestCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 20);
    const int32_t cmd = HostI32(record, 4) != 0 ? kOpCmdCaliLineTest : kOpCmdCaliLineVerify;
    return ForFirstOfType(
        "tba", camera, cmd, record,
        "camera " + std::to_string(camera) + " 's tba opName is empty!!!", false,
        FixedAbsent::kRefuse,
        "camera  " + std::to_string(camera) +
            " 's tba channel handle hasn't been created, is illegal to call calibrate line test!!!",
        "Fill the opCtrl using tba CalibLineTest param here", list);
}

zvpipe::Status IdsCtrl::FillBreedParamCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 8);
    return ForFirstOfType(
        "oc", camera, kOpCmdBreed, record,
        "camera " + std::to_string(camera) + " 's oc opName is empty!", false, FixedAbsent::kRefuse,
        "camera  " + std::to_string(camera) + " 's oc channel handle hasn't been created!",
        "Fill the opCtrl using tba Breeding param here", list);
}

namespace {

// The wrap record of a base map: byte size 128 and the picture at 8.
const zvivs_pic_v2_t* BaseMapPicture(const void* record) {
    const uint32_t size = static_cast<uint32_t>(HostI32(record, 0));
    const void* pic = HostPtr(record, 8);
    if (size != 128 || !pic) {
        IDS_LOG(ERROR) << "base map info error! byte_size: " << size << ", pic: " << pic;
        return nullptr;
    }
    return static_cast<const zvivs_pic_v2_t*>(pic);
}

}  // namespace

zvpipe::Status IdsCtrl::FillTbaBaseMapCfg(const void* record, Options& list) {
    const zvivs_pic_v2_t* pic = BaseMapPicture(record);
    if (!pic) return Invalid("base map info error!");
    const int32_t camera = static_cast<int32_t>(pic->camera_id);
    std::vector<std::string> names = OpNamesOfType("tba", camera);
    if (names.empty()) {
        const std::string text = "camera " + std::to_string(camera) + "'s tba opName is empty!!!";
        IDS_LOG(ERROR) << text;
        return Invalid(text);
    }
    if (!Exists(names[0])) b_.FillDefaultCreate(names[0], camera, list);
    std::shared_ptr<void> rec = Pooled(128, "Release tba_base_map_info memory", 8);
    void* block = rec ? Calloc(104) : nullptr;
    if (!rec || !block) {
        IDS_LOG(ERROR) << "Failed to malloc pTbaParam!!!";
        return Invalid("Failed to malloc pTbaParam!!!");  // rec goes back as it is dropped
    }
    std::memcpy(static_cast<uint8_t*>(rec.get()) + 8, &block, sizeof block);
    auto* b = static_cast<uint8_t*>(block);
    const auto* p = reinterpret_cast<const uint8_t*>(pic);
    std::memcpy(b, p, 32);
    std::memcpy(b + 32, p + 32, 4);
    std::memcpy(b + 36, &pic->index, 4);
    std::memcpy(b + 40, p + 128, 24);
    std::memcpy(b + 64, p + 256, 24);
    std::memcpy(b + 88, p + 36, 4);
    std::memcpy(b + 92, p + 40, 4);
    auto addr = [&](size_t off) { return HostPtr(b, off); };
    IDS_LOG(INFO) << "base map info as follows:";
    IDS_LOG(INFO) << "width: " << pic->width << " height: " << pic->height
                  << " stride: " << pic->stride << " channel: " << pic->channel
                  << " color_space: " << pic->color_space << " uv_stride: " << pic->uv_stride
                  << " camera_id: " << camera << " addr1.addr1: " << addr(40)
                  << " addr1.addr2: " << addr(48) << " addr1.addr3: " << addr(56)
                  << " addr2.addr1: " << addr(64) << " addr2.addr2: " << addr(72)
                  << " addr2.addr3: " << addr(80);
    IDS_LOG(WARN) << "Fill alg control param, opName:" << names[0] << ", cmd:" << 6016;
    Append(list, kOpCmdTbaBaseMap, names[0], std::move(rec));
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillImageCacheBaseMapCfg(const void* record, Options& list) {
    const zvivs_pic_v2_t* pic = BaseMapPicture(record);
    if (!pic) return Invalid("base map info error!");
    const int32_t camera = static_cast<int32_t>(pic->camera_id);
    const std::string missing =
        "Can't find alg support cmd: SET_BG_IMAGE, please check the alg_config's control array!";
    const Support s{kOpCmdSetBgImage, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            IDS_LOG(WARN) << "Fill alg control param, opType:" << type << ", opName:" << name
                          << ", cmd:" << 12019;
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

zvpipe::Status IdsCtrl::FillSetModelParamCfg(const void* entry, int32_t camera, Options& list) {
    const uint32_t param_type = static_cast<uint32_t>(HostI32(entry, 24));
    const void* model = HostPtr(entry, 16);
    if (param_type != 9 || !model) {
        IDS_LOG(ERROR) << "Fill AlgParam error, pParam param_type is " << param_type;
        return Invalid("not a model parameter");
    }
    const char* model_path = static_cast<const char*>(HostPtr(model, 8));
    const char* cfg_name = static_cast<const char*>(HostPtr(model, 16));
    if (!model_path) {
        IDS_LOG(ERROR) << "Fill AlgParam error, pModel model_path is nullptr";
        return Invalid("no model path");
    }
    if (!cfg_name) {
        IDS_LOG(ERROR) << "Fill AlgParam error, pModel cfg_file_name is nullptr";
        return Invalid("no model configuration name");
    }
    const char* alg = static_cast<const char*>(HostPtr(entry, 8));
    const std::string alg_id = alg ? alg : cfg_name;
    IDS_LOG(INFO) << "Fill AlgParam algId is" << alg_id;
    int32_t cmd;
    if (alg_id.find("od") != std::string::npos) {
        cmd = kOpCmdOdRestart;
    } else if (alg_id.find("oc") != std::string::npos) {
        cmd = kOpCmdOcRestart;
    } else {
        IDS_LOG(ERROR) << "Fill AlgParam error, pParam alg_id is " << alg_id;
        return Invalid("algorithm id names neither od nor oc");
    }
    IDS_LOG(INFO) << "Fill AlgParam opCmd is" << cmd;
    const std::set<std::string> types =
        b_.m_utils ? b_.m_utils->GetTypeByControl(cmd) : std::set<std::string>{};
    if (types.empty()) {
        IDS_LOG(ERROR) << "Can't find alg support cmd: SetModelParam(RESTART), please check the "
                          "alg_config's control array!";
        return Invalid("no operator restarts models");
    }
    for (const std::string& type : types) {
        const std::string name = b_.m_utils->GetOpNameByOpType(type, camera);
        if (name.empty()) {
            IDS_LOG(ERROR) << EmptyName(camera, type);
            return Invalid(EmptyName(camera, type));
        }
        std::shared_ptr<void> rec = cmd == kOpCmdOdRestart ? b_.FillOdCreate(nullptr, name)
                                                           : b_.FillOcCreate(nullptr, name);
        auto* base = rec ? static_cast<zvpipe_create_base_only_t*>(rec.get())->base : nullptr;
        if (!base) {
            const char* text =
                cmd == kOpCmdOdRestart ? "Failed to FillOdCreate!!!" : "Failed to FillOcCreate!!!";
            IDS_LOG(ERROR) << text;
            return Invalid(text);
        }
        Free(base->model_path);
        base->model_path = nullptr;
        Free(base->cfg_file_name);
        base->cfg_file_name = nullptr;
        auto copy = [&](const char* text) -> char* {
            const size_t n = std::strlen(text) + 1;
            auto* out = static_cast<char*>(Calloc(n));
            if (out) std::memcpy(out, text, n);
            return out;
        };
        base->model_path = copy(model_path);
        if (!base->model_path) {
            IDS_LOG(ERROR) << "Failed to malloc pModelDir!!!";
            return Invalid("Failed to malloc pModelDir!!!");
        }
        base->cfg_file_name = copy(cfg_name);
        if (!base->cfg_file_name) {
            IDS_LOG(ERROR) << "Failed to malloc pCfgName!!!";
            return Invalid("Failed to malloc pCfgName!!!");
        }
        IDS_LOG(WARN) << "\n[SetModelParam(RESTART) create info]:"
                      << "\n    model_path            :" << base->model_path
                      << "\n    cfg_file_name         :" << base->cfg_file_name;
        if (Exists(name)) {
            IDS_LOG(WARN) << "Fill alg control param, opType:" << type << ", opName:" << name
                          << ", cmd:" << cmd << ", camera_id:" << camera;
            Append(list, cmd, name, std::move(rec));
        } else {
            IDS_LOG(WARN) << "camera " << camera << type
                          << " channel handle hasn't been created ...";
        }
    }
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillCountryCode(const void* record, Options& list) {
    FillOdCountCodeCfg(record, list);
    FillOcCountCodeCfg(record, list);
    return zvpipe::OkStatus;
}

namespace {

zvpipe::Status CountryCode(IdsCtrl& ctrl, const void* record, IdsCtrl::Options& list, bool od,
                           const std::function<std::shared_ptr<void>(const std::string&)>& make) {
    const int32_t camera = HostI32(record, 12);
    const std::string missing = od ? "Can't find alg support cmd: ZVPIPE_CMD_OD_RESTART(2008), "
                                     "please check the alg_config's control array!"
                                   : "Can't find alg support cmd: ZVPIPE_CMD_OC_RESTART(1044), "
                                     "please check the alg_config's control array!";
    const IdsCtrl::Support s{od ? kOpCmdOdRestart : kOpCmdOcRestart, missing.c_str(),
                             IdsCtrl::Missing::kErrorFail,
                             od ? IdsCtrl::Absent::kCreate : IdsCtrl::Absent::kNone, false};
    return ctrl.ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            std::shared_ptr<void> rec = make(name);
            auto* base = rec ? static_cast<zvpipe_create_base_only_t*>(rec.get())->base : nullptr;
            if (!base || !base->scene) return Invalid("no restart record");
            auto* scene = reinterpret_cast<uint8_t*>(base->scene);
            const int32_t code = HostI32(record, 8);
            const int32_t word = HostI32(record, 24);
            std::memcpy(scene + 80, &code, sizeof code);
            std::memcpy(scene + 88, &word, sizeof word);
            IDS_LOG(INFO) << "fill the optype: " << type << "using Country code here";
            payload = std::move(rec);
            return zvpipe::OkStatus;
        });
}

}  // namespace

zvpipe::Status IdsCtrl::FillOdCountCodeCfg(const void* record, Options& list) {
    return CountryCode(*this, record, list, true,
                       [&](const std::string& name) { return b_.FillOdCreate(nullptr, name); });
}

zvpipe::Status IdsCtrl::FillOcCountCodeCfg(const void* record, Options& list) {
    return CountryCode(*this, record, list, false,
                       [&](const std::string& name) { return b_.FillOcCreate(nullptr, name); });
}

zvpipe::Status IdsCtrl::FillObjCompareCfg(const void* record, Options& list) {
    return ForSupportBorrowed(
        {kOpCmdObjCompare,
         "Can't find alg support cmd: ZVPIPE_CMD_OC_FMOC_SET_COMPARE_CFG_INFO(1014), please check "
         "the alg_config's control array!",
         Missing::kWarnOk, Absent::kCreate, false},
        HostI32(record, 8), record, {}, list);
}

zvpipe::Status IdsCtrl::FillXraySwitchGear(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 28);
    const int32_t sensity = HostI32(record, 20);
    const std::string missing =
        "Can't find alg support cmd: SET_SCENE(5), please check the alg_config's control array!";
    const Support s{kOpCmdSetScene, missing.c_str(), Missing::kErrorFail, Absent::kNone, false};
    return ForSupport(s, camera, list,
                      [&](const std::string&, const std::string&, std::shared_ptr<void>& payload) {
                          std::shared_ptr<void> scene = GetSceneInfo();
                          if (!scene.get()) return Invalid("no scene record");
                          auto* w = static_cast<uint8_t*>(scene.get());
                          const int32_t func = 25;
                          std::memcpy(w + 12, &func, sizeof func);
                          std::memcpy(w + 68, &sensity, sizeof sensity);
                          IDS_LOG(INFO) << "fill the opCtrl with detect_sensity:" << sensity;
                          payload = std::move(scene);
                          return zvpipe::OkStatus;
                      });
}

zvpipe::Status IdsCtrl::ForEveryOfType(const std::string& type, int32_t cmd, const void* record,
                                       const char* empty_text, const char* absent_text,
                                       const char* receiver_text, Options& list) {
    std::vector<std::string> names = OpNamesOfType(type, 0);
    if (names.empty()) {
        IDS_LOG(ERROR) << empty_text;
        return zvpipe::Status(zvpipe::kNotFound, empty_text);
    }
    for (const std::string& name : names) {
        if (!Exists(name)) {
            IDS_LOG(ERROR) << absent_text;
            return Invalid(absent_text);
        }
        IDS_LOG(INFO) << receiver_text;
        Append(list, cmd, name, BorrowPayload(record));
    }
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillXrayIpCfgPathCfg(const void* record, Options& list) {
    return ForEveryOfType("image_generate", kOpCmdXrayIpCfgPath, record,
                          "image_generate opName is empty!",
                          "image_generate channel handle hasn't been created!",
                          "Fill the opCtrl using cfg path param here", list);
}

zvpipe::Status IdsCtrl::FillAnomalyFeaturesCfg(const void* record, Options& list) {
    return ForEveryOfType("func_ocr", kOpCmdXrayAnomaly, record, "func_ocr opName is empty!",
                          "func_ocr channel handle hasn't been created!",
                          "Fill the opCtrl using xray anomaly detect param here", list);
}

zvpipe::Status IdsCtrl::FillXrayOdIpCfgPath(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 24);
    const std::string missing =
        "Can't find alg support cmd: ZVPIPE_FUNC_CMD_UPDATE_XRAY_SET_CFG_PATH(4009), please check "
        "the alg_config's control array!";
    const Support s{kOpCmdXrayOdCfgPath, missing.c_str(), Missing::kErrorFail, Absent::kCreate,
                    false};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string&, std::shared_ptr<void>& payload) {
            IDS_LOG(INFO) << "fill the optype: " << type << "using text info here";
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

zvpipe::Status IdsCtrl::FillUpdateXrayOdInfo(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 28);
    const std::string missing =
        "Can't find alg support cmd: ZVPIPE_FUNC_CMD_UPDATE_XRAY_ALGORITHM_INFO(4008), please "
        "check the alg_config's control array!";
    const Support s{kOpCmdXrayOdInfo, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string&, std::shared_ptr<void>& payload) {
            IDS_LOG(INFO) << "fill the optype: " << type << "using xray od info here";
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

}  // namespace zvai
