// Translations that send the camera's saved configuration, pass the host's own record on, build
// stream information, activate audio operators, and analyse prompts.
#include <cstdio>
#include <cstring>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCtrlOption.h"
#include "plugins/ids/business/IdsVlmPrompt.h"

namespace zvai {

namespace {

zvpipe::Status Invalid(const std::string& what) {
    return zvpipe::Status(zvpipe::kInvalidArgument, what);
}

}  // namespace

// Puts a space and the number after the text, so "cmd(SET_DB_INFO):" with command 7 gives
// "cmd(SET_DB_INFO): 7".
std::string IdsCtrl::NoSupportCmd(const char* text, int32_t cmd) {
    return std::string(text) + " " + std::to_string(cmd);
}

// Converts before touching the cache, so a failed conversion leaves the camera's earlier heat map
// in place. The cache shares ownership of the converted block, not of the host's record.
zvpipe::Status IdsCtrl::SaveHeatMapConfig(const void* record) {
    std::shared_ptr<void> heat = TransHeatMapCfg(record);
    if (!heat) {
        IDS_LOG(ERROR) << "Failed to translate heatmap format";
        return Invalid("Failed to translate heatmap format");
    }
    IDS_LOG(INFO) << "save heatMap settings here";
    b_.UpdateCameraCache(HostI32(record, 12), [&](CameraCacheConf& c) { c.heat_map = heat; });
    return zvpipe::OkStatus;
}

// Sends the camera's cached filters, not the ones in record, from which only the camera id at byte
// 24 is read. Every operator gets one option per filter: two operators and three filters give six
// options. With no cached filters an absent operator is still created, but no control option
// follows.
zvpipe::Status IdsCtrl::FillRegionFilter(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 24);
    const std::string missing =
        "Can't find alg support cmd: SET_REGION_FILTER(13), please check the alg_config's control "
        "array!";
    // Support keeps a bare pointer to the text, so the string must outlive the ForSupport call;
    // that is why it is a local here and not a temporary. kNone leaves creation to the callback
    // below, so that ForSupport does not add a second create option.
    const Support s{kOpCmdSetRegionFilter, missing.c_str(), Missing::kWarnOk, Absent::kNone, false};
    std::vector<std::shared_ptr<void>> filters;
    // filters is filled through a reference and read right after, so this relies on the callback
    // having run before UpdateCameraCache returns. Copying the shared pointers keeps the filters
    // alive even if the cache entry is replaced later.
    b_.UpdateCameraCache(camera, [&](CameraCacheConf& c) { filters = c.region_filters; });
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>&) {
            if (!Exists(name)) {
                IDS_LOG(WARN) << "camera " << camera << type
                              << " channel handle hasn't been created ...";
                b_.FillDefaultCreate(name, camera, list);
            }
            IDS_LOG(INFO) << "camera " << camera << type
                          << " channel handle has been created,now start control param.";
            // The payload argument stays null on purpose: several options per operator are needed,
            // so they are appended here and ForSupport adds none.
            for (const std::shared_ptr<void>& f : filters)
                Append(list, kOpCmdSetRegionFilter, name, f);
            return zvpipe::OkStatus;
        });
}

// Works without ForSupport: it asks for the operators of type tba directly and addresses only the
// first name. An existing operator gets the setting at once; for an absent one the setting goes to
// the camera cache and no create option is made.
zvpipe::Status IdsCtrl::FillHeatMapCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 12);
    std::vector<std::string> names = OpNamesOfType("tba", camera);
    if (names.empty()) {
        const std::string text = "camera " + std::to_string(camera) + "'s tba opName is empty!!!";
        IDS_LOG(ERROR) << text;
        return Invalid(text);
    }
    if (Exists(names[0])) {
        std::shared_ptr<void> heat = TransHeatMapCfg(record);
        if (!heat) {
            IDS_LOG(ERROR) << "Failed to translate heatmap format";
            return Invalid("Failed to translate heatmap format");
        }
        Append(list, kOpCmdHeatMap, names[0], std::move(heat));
        return zvpipe::OkStatus;
    }
    IDS_LOG(WARN) << "camera" << camera
                  << ", tba alg handle hasn't been created, heatmapCfg will be set when the first "
                     "frame to be processed.";
    // A failed save is only logged, so the command still reports success to the caller.
    if (!SaveHeatMapConfig(record).ok()) IDS_LOG(ERROR) << "Failed to save heatMap Setting!";
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillCompareLineParamCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 8);
    // Both the count at byte 12 and the pointer at byte 16 must be set; a count of 2 with a null
    // pointer is refused just like a count of 0. The check comes before the save, so an empty
    // request cannot replace the saved lines.
    if (HostI32(record, 12) == 0 || !HostPtr(record, 16)) {
        IDS_LOG(ERROR) << "lineFilter compare_line_num is 0 or cmd_param is null!!!";
        return Invalid("no compare lines");
    }
    const std::string missing =
        "Can't find alg support cmd: SET_CALI_LINE, please check the alg_config's control array!";
    const Support s{kOpCmdCompareLine, missing.c_str(), Missing::kErrorFail, Absent::kNone, false};
    // The lambda uses record and camera by reference, which works because SaveThenSend runs it
    // before returning. The last pointer to member tells it which cache slot to read back.
    return SaveThenSend(
        s, camera, [&] { return b_.SaveLineCfgParam(record, camera); },
        "Failed to SaveLineCfgParam!!!", true, &CameraCacheConf::cali_line, list);
}

// Stores a setting in the camera cache and sends the cached copy to the operators that already
// exist. The save runs inside the loop, once per operator type, so nothing is saved when no type
// accepts the command. A failed save ends the loop with an error.
zvpipe::Status IdsCtrl::SaveThenSend(const Support& s, int32_t camera,
                                     const std::function<zvpipe::Status()>& save,
                                     const char* save_failed, bool wait_names_op,
                                     std::shared_ptr<void> CameraCacheConf::*saved, Options& list) {
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>&) {
            if (!save().ok()) {
                IDS_LOG(ERROR) << save_failed;
                return Invalid(save_failed);
            }
            // The setting has been saved by now, so an absent operator gets neither a create nor a
            // control option and the loop goes on with the next type.
            if (!Exists(name)) {
                IDS_LOG(WARN)
                    << "camera " << camera << (wait_names_op ? name : type)
                    << " channel handle hasn't been created,now start save param config...";
                return zvpipe::OkStatus;
            }
            std::shared_ptr<void> copy;
            // saved selects the member of the cache entry, cali_line for compare lines. The copy
            // shares ownership, so the option keeps its data even if a later command puts a new
            // record in that slot.
            b_.UpdateCameraCache(camera, [&](CameraCacheConf& c) { copy = c.*saved; });
            IDS_LOG(WARN) << "Fill alg control param, opType:" << type << ", opName:" << name
                          << ", cmd:" << s.cmd << ", camera_id:" << camera;
            Append(list, s.cmd, name, std::move(copy));
            return zvpipe::OkStatus;
        });
}

// Formats a pointer for the log lines and does not read what it points to. The text form of %p
// depends on the platform.
std::string IdsCtrl::Address(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Sends the host's record unchanged to every operator that accepts the command. All options point
// at the same memory and none owns it, so the lifetime rule of BorrowPayload holds for each caller
// of this function. extra is only log text, printed piece by piece after the camera id.
zvpipe::Status IdsCtrl::ForSupportBorrowed(const Support& s, int32_t camera, const void* record,
                                           const std::vector<std::string>& extra, Options& list) {
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            // The level is tested by hand because the line is put together in a loop, and none of
            // that work is needed when warnings are off. The line object is scoped to this block.
            if (!zvpipe::IsLogLevelOff("IDS", zvpipe::LogLevelOf::WARN)) {
                zvpipe::internal::LogLine line("IDS", zvpipe::LogLevelOf::WARN, __FILE__, __func__,
                                               __LINE__);
                line.msg << "Fill alg control param, opType:" << type << ", opName:" << name
                         << ", cmd:" << s.cmd << ", camera_id:" << camera;
                for (const std::string& item : extra) line.msg << item;
            }
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

// Reads the camera id at byte 8, the scene type at byte 12 and the subtype at byte 16. The two
// scene values are only logged here; operators get the whole record.
zvpipe::Status IdsCtrl::FillSceneCfg(const void* record, Options& list) {
    const std::string missing =
        "Can't find alg support cmd: SET_SCENE_TYPE(30), please check the alg_config's control "
        "array!";
    return ForSupportBorrowed(
        {kOpCmdSetSceneType, missing.c_str(), Missing::kErrorFail, Absent::kCreate, true},
        HostI32(record, 8), record,
        {", scene_type:", std::to_string(HostI32(record, 12)),
         ", scene_sub_type:", std::to_string(HostI32(record, 16))},
        list);
}

// Called twice for one host command, with a different operator command each time. kWarnOk
// therefore lets a configuration that supports just one of the two pass with a warning.
zvpipe::Status IdsCtrl::FillMedicalTeachingCfg(const void* record, Options& list, int32_t cmd) {
    const std::string missing = NoSupportCmd(
        "Can't find alg support cmd, please check the alg_config's control array! "
        "cmd(SET_MEDICAL_TEACHING_INFO):",
        cmd);
    return ForSupportBorrowed({cmd, missing.c_str(), Missing::kWarnOk, Absent::kCreate, false},
                              HostI32(record, 28), record, {}, list);
}

// The camera id sits at byte 24 here, while FillVqaFuncEnableCfg reads it at byte 8. The offset
// belongs to the record of each command and cannot be shared between these functions.
zvpipe::Status IdsCtrl::FillDialCaliParamCfg(const void* record, Options& list) {
    return ForSupportBorrowed({kOpCmdDialCali,
                               "Can't find alg support cmd: SET_DIAL_CALI_INFO, please check the "
                               "alg_config's control array!",
                               Missing::kErrorFail, Absent::kCreate, false},
                              HostI32(record, 24), record, {}, list);
}

zvpipe::Status IdsCtrl::FillVqaFuncEnableCfg(const void* record, Options& list) {
    return ForSupportBorrowed({kOpCmdVqaFuncEnable,
                               "Can't find alg support cmd: VQA_CMD_SET_FUNC_ENABLE, please check "
                               "the alg_config's control array!",
                               Missing::kErrorFail, Absent::kCreate, false},
                              HostI32(record, 8), record, {}, list);
}

zvpipe::Status IdsCtrl::FillVqaFuncParamCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 24);
    const std::string missing =
        "Can't find alg support cmd: VQA_CMD_SET_FUNC_PARAM, please check the alg_config's control "
        "array!";
    // kNone is needed because the callback makes the create option itself after logging an error.
    // With kCreate the option would be added twice, since appending it does not change what Exists
    // reports.
    const Support s{kOpCmdVqaFuncParam, missing.c_str(), Missing::kErrorFail, Absent::kNone, false};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            if (!Exists(name)) {
                IDS_LOG(ERROR) << "vqa channel handle hasn't been created!";
                b_.FillDefaultCreate(name, camera, list);
            }
            IDS_LOG(WARN) << "Fill alg control param, opType:" << type << ", opName:" << name
                          << ", cmd:" << kOpCmdVqaFuncParam << ", camera_id:" << camera;
            // The record is lent and not copied, as in ForSupportBorrowed, so the host must keep
            // it until the options are done.
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

// Reads the camera id at byte 20 and, for the log alone, a count at byte 16. Distribute calls it
// once for each of two operator commands and ignores the status, so one unsupported command does
// not hold back the other.
zvpipe::Status IdsCtrl::FillActivDbCfg(const void* record, Options& list, int32_t cmd) {
    const std::string missing = NoSupportCmd(
        "Can't find alg support cmd, please check the alg_config's control array! "
        "cmd(SET_DB_INFO):",
        cmd);
    return ForSupportBorrowed({cmd, missing.c_str(), Missing::kWarnOk, Absent::kCreate, false},
                              HostI32(record, 20), record,
                              {", db_num:", std::to_string(HostI32(record, 16))}, list);
}

// The handle at byte 8 is only printed as an address. Operators receive the record that contains
// it, so the record must stay valid as well as the handle.
zvpipe::Status IdsCtrl::FillQbicAlgHndlCfg(const void* record, Options& list, int32_t cmd) {
    const std::string missing = NoSupportCmd(
        "Can't find alg support cmd, please check the alg_config's control array! "
        "cmd(SET_QBIC_HANDLE):",
        cmd);
    return ForSupportBorrowed({cmd, missing.c_str(), Missing::kWarnOk, Absent::kCreate, false},
                              HostI32(record, 16), record,
                              {", alg_handle:", Address(HostPtr(record, 8))}, list);
}

// Uses the same offsets as FillQbicAlgHndlCfg, but only one operator command is sent, and a
// configuration without support for it is an error and not a warning.
zvpipe::Status IdsCtrl::FillFeatureExtractAlgHndlCfg(const void* record, Options& list) {
    const std::string missing =
        "Can't find alg support cmd: TBA_UPDATE_EXTRACT_FEATURE_HANDLE(6019), please check the "
        "alg_config's control array!";
    return ForSupportBorrowed(
        {kOpCmdExtractFeature, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false},
        HostI32(record, 16), record, {", alg_handle:", Address(HostPtr(record, 8))}, list);
}

zvpipe::Status IdsCtrl::FillRegionCfg(const void* record, Options& list) {
    const void* regions = HostPtr(record, 8);
    // This check must stay ahead of the call below, which reads the camera id out of the region
    // memory. A negative count is refused like zero.
    if (HostI32(record, 16) <= 0 || !regions) {
        IDS_LOG(ERROR) << "FillRegionCfg region_num is 0 or region is null!!!";
        return Invalid("no regions");
    }
    const std::string missing =
        "Can't find alg support cmd: SET_REGION(9), please check the alg_config's control array!";
    // The record has no camera id of its own in use here: it is taken from byte 12 of the first
    // region. All regions therefore go to that one camera's operators, whatever the later entries
    // hold.
    return ForSupportBorrowed(
        {kOpCmdSetRegion, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false},
        HostI32(regions, 12), record, {}, list);
}

// The data for the operators is a second record behind the pointer at byte 16. That inner record
// becomes the payload, while the outer one supplies only the camera id and the command type.
zvpipe::Status IdsCtrl::FillCalibrateParam(const void* record, Options& list) {
    const void* service = HostPtr(record, 16);
    if (!service) {
        IDS_LOG(ERROR) << "calibratePrm pCmd_info is null!!!";
        return Invalid("calibratePrm pCmd_info is null!!!");
    }
    const int32_t camera = HostI32(record, 8);
    const std::set<std::string> types =
        b_.m_utils ? b_.m_utils->GetTypeByControl(kOpCmdCalibrate) : std::set<std::string>{};
    // Support is checked before the command type, so a configuration without calibration fails for
    // every type. With support, a type other than 275 gives a warning, success and no option.
    if (types.empty()) {
        const std::string text =
            "Can't find alg support cmd: calibrate(35), please check the alg_config's control "
            "array!";
        IDS_LOG(ERROR) << text;
        return Invalid(text);
    }
    const int32_t cmd_type = HostI32(record, 12);
    if (cmd_type != 275) {
        IDS_LOG(WARN) << "unsupported cali cmd_type: " << cmd_type << " !!!";
        return zvpipe::OkStatus;
    }
    const Support s{kOpCmdCalibrate, "", Missing::kErrorFail, Absent::kCreate, false};
    // ForSupport looks the types up again, so the set read above serves only for the early check.
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            char buf[1024];
            std::snprintf(
                buf, sizeof buf,
                "Fill alg control param, opType:%s opName:%s cmd:%d handle:%p, TransformData:%p",
                type.c_str(), name.c_str(), kOpCmdCalibrate, HostPtr(service, 8),
                HostPtr(service, 16));
            IDS_LOG(WARN) << buf;
            // Lends the inner record. Both it and whatever it points to stay the host's property,
            // so the host must keep them until the operators have finished.
            payload = BorrowPayload(service);
            return zvpipe::OkStatus;
        });
}

// Builds a new small record instead of lending the host's, so these options no longer depend on
// the host's memory. Each operator gets a block of its own.
zvpipe::Status IdsCtrl::FillCameraInfoCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 8);
    const std::string missing =
        "Can't find alg support cmd: SET_STREAM_INFO(27), please check the alg_config's control "
        "array!";
    const Support s{kOpCmdSetStreamInfo, missing.c_str(), Missing::kErrorFail,
                    Absent::kNone,       false,           true};
    return ForSupport(
        s, camera, list,
        [&](const std::string&, const std::string& name, std::shared_ptr<void>& payload) {
            if (!Exists(name)) {
                IDS_LOG(WARN)
                    << "camera:" << camera << ", opName:" << name
                    << " channel handle hasn't been created,now start create use default param!";
                // Has to run before the payload is returned, because ForSupport appends the
                // control option after this callback. If the allocation below fails, the create
                // option is already in list and stays there.
                b_.FillDefaultCreate(name, camera, list);
            }
            std::shared_ptr<void> info = Pooled(64, "Release the CameraInfo mem info");
            if (!info) {
                IDS_LOG(ERROR) << "Failed to malloc pTmpVal!";
                return Invalid("Failed to malloc pTmpVal!");
            }
            auto* w = static_cast<int32_t*>(info.get());
            // Pooled has already put the size, 64, into word 0, so filling starts at word 1. The
            // command goes to byte 4 and the host's value from byte 12 goes to byte 8.
            w[1] = kOpCmdSetStreamInfo;
            w[2] = HostI32(record, 12);
            payload = std::move(info);
            return zvpipe::OkStatus;
        });
}

// Creates absent operators in its own way: the parameters come from FillAdCreate and no picture is
// involved, unlike in FillDefaultCreate. For that reason ForSupport is told not to create
// anything.
zvpipe::Status IdsCtrl::FillAudioCfg(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 24);
    const std::string missing =
        "Can't find alg support cmd: SET_FORMAT(18001), please check the alg_config's control "
        "array!";
    const Support s{kOpCmdSetFormat, missing.c_str(), Missing::kErrorFail,
                    Absent::kNone,   false,           true};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string& name, std::shared_ptr<void>& payload) {
            if (!Exists(name)) {
                IDS_LOG(INFO) << "opActive.op_name:" << name;
                BusinessOpOption o;
                o.type = 1;
                o.active.op_name = name;
                o.active.op_param = b_.FillAdCreate(nullptr, name);
                o.active.camera_id = camera;
                o.active.cmd = 1;
                // The create option goes into list before the format option that ForSupport
                // appends for the same operator.
                list.push_back(std::move(o));
            }
            IDS_LOG(WARN) << "Fill alg control param, opType:" << type << ", opName:" << name
                          << ", cmd:" << kOpCmdSetFormat << ", camera_id:" << camera;
            payload = BorrowPayload(record);
            return zvpipe::OkStatus;
        });
}

// Turns prompt text into a configuration object for each operator that accepts the command. The
// checks run in a fixed order: operator support, prompt manager, then text. Any of them failing
// ends the command before an option is made.
zvpipe::Status IdsCtrl::FillVlmConfig(const void* record, Options& list) {
    const int32_t camera = HostI32(record, 36);
    const std::set<std::string> types =
        b_.m_utils ? b_.m_utils->GetTypeByControl(kOpCmdVlmPrompt) : std::set<std::string>{};
    const std::string missing =
        "Can't find alg support cmd: ZVPIPE_CMD_VLM_SET_PROMPT_INFO(51001), please check the "
        "alg_config's control array!";
    if (types.empty()) {
        IDS_LOG(ERROR) << missing;
        return Invalid(missing);
    }
    if (!b_.m_prompt_ready) {
        IDS_LOG(ERROR) << "PromptManager must be valid here!";
        return Invalid("PromptManager must be valid here!");
    }
    const void* text_record = HostPtr(record, 8);
    // Two pointers are followed: byte 8 of record leads to a text record, and byte 8 of that leads
    // to the characters. A null at either step ends up as a null text and is refused below.
    const char* text = text_record ? static_cast<const char*>(HostPtr(text_record, 8)) : nullptr;
    if (!text) {
        // Nothing to analyse: the command is refused rather than sent with an empty prompt.
        IDS_LOG(ERROR) << "vlm prompt text is null!!!";
        return Invalid("vlm prompt text is null!!!");
    }
    // Copies up to the terminating zero, which the host's text must have.
    const std::string prompt = text;
    const Support s{kOpCmdVlmPrompt, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false};
    return ForSupport(
        s, camera, list,
        [&](const std::string& type, const std::string&, std::shared_ptr<void>& payload) {
            // Each operator gets its own configuration, and the analysis runs again for each. The
            // payload owns the object, so it does not depend on the host's record after the call.
            auto config = std::make_shared<VlmPromptConfig>();
            const int32_t st = prompt_analysis(b_.m_prompt_manager, true, {prompt}, *config);
            if (st != 0) {
                // Log lines are bounded (a prompt of 100 KiB leaves no line at all): the prompt,
                // outside input of any length, is cut so that the failure and its status stay.
                char buf[256];
                // At most 160 bytes of the prompt are printed. With 10 characters before it, 26
                // after it and up to 11 for the status, the line needs 207 at most, so the status
                // always fits in the 256-byte buffer.
                std::snprintf(buf, sizeof buf, "text info(%.160s) analysis failed, status:%d",
                              prompt.c_str(), st);
                IDS_LOG(ERROR) << buf;
                // ForSupport has already added the create option for an absent operator by this
                // point, so the operator is still created, only without a prompt.
                return zvpipe::OkStatus;  // no option for this operator, the next one is served
            }
            IDS_LOG(INFO) << "fill the optype: " << type << "using vlm prompt info here";
            payload = std::move(config);
            return zvpipe::OkStatus;
        });
}

}  // namespace zvai
