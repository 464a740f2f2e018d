// The control side of the IDS business operator: how one host configuration command becomes an
// ordered list of options for exactly the operators whose "alg_conf.json" node lists the operator
// command in its "control" array.
//
// Payload contract of the options made here:
// - borrowed: the host's own record (or a record it points to), valid only during the host's
//   Control call; the host applies the list before that call returns, and an operator that wants
//   to keep the content copies it in its control entry;
// - pooled: zeroed blocks of the memory handle "business_ids"; the last holder gives them back
//   (nested blocks first) and the release text is logged at INFO;
// - in place: the prompt configuration of 51001, one shared object per receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/src/IdsBytes.h"

namespace zvai {

// Operator commands the translations send.
enum IdsOpCmd : int32_t {
    kOpCmdSetScene = 5,
    kOpCmdSetSensity = 7,
    kOpCmdSetRegion = 9,
    kOpCmdSetRegionFilter = 13,
    kOpCmdUpdateRule = 16,
    kOpCmdImageType = 22,
    kOpCmdSetStreamInfo = 27,
    kOpCmdSetSceneType = 30,
    kOpCmdCalibrate = 35,
    kOpCmdActiveDbOc = 1012,
    kOpCmdQbicOc = 1013,
    kOpCmdObjCompare = 1014,
    kOpCmdBreed = 1035,
    kOpCmdOcRestart = 1044,
    kOpCmdMedicalOc = 1049,
    kOpCmdXrayAnomaly = 4001,
    kOpCmdCompareLine = 4005,
    kOpCmdDialCali = 4007,
    kOpCmdXrayOdInfo = 4008,
    kOpCmdXrayOdCfgPath = 4009,
    kOpCmdMedicalFunc = 4010,
    kOpCmdMotSensity = 5004,
    kOpCmdTrackInfo = 5006,
    kOpCmdQbicOd = 2005,
    kOpCmdActiveDbOd = 2006,
    kOpCmdOdRestart = 2008,
    kOpCmdCaliLine = 6003,
    kOpCmdCaliLineTest = 6004,
    kOpCmdCaliLineVerify = 6005,
    kOpCmdHeatMap = 6012,
    kOpCmdTbaBaseMap = 6016,
    kOpCmdQbicTba = 6018,
    kOpCmdExtractFeature = 6019,
    kOpCmdVqaFuncParam = 12001,
    kOpCmdVqaFuncEnable = 12003,
    kOpCmdSetBgImage = 12019,
    kOpCmdXrayIpCfgPath = 14004,
    kOpCmdSetFormat = 18001,
    kOpCmdDetach = 32788,
    kOpCmdVlmPrompt = 51001,
};

// Host record fields, read by byte offset (the records are the plug-in interface's).
inline int32_t HostI32(const void* record, size_t offset) {
    return ids_bytes::At<int32_t>(record, offset);
}
inline const void* HostPtr(const void* record, size_t offset) {
    return ids_bytes::At<const void*>(record, offset);
}

// A shared pointer to a host record that owns nothing.
std::shared_ptr<void> BorrowPayload(const void* record);

// The 1152-byte detected object that a rule region turns into (rectangle at 12, confidence 100 at
// 20, 2 at 1056).
constexpr size_t kIdsRuleObjBytes = 1152;

// The translations of one business operator. A view: it holds nothing but the operator, so one
// is made per host command.
class IdsCtrl {
public:
    explicit IdsCtrl(BusinessIDS& business) : b_(business) {}

    using Options = std::vector<BusinessOpOption>;

    // Runs the translations of a host code (the record is not null); what failed is logged with
    // the code's text and counted, the answer is OK except for 8223.
    zvpipe::Status Distribute(int32_t cmd, void* param, Options& list);

    // Framework.
    bool Exists(const std::string& op_name) const;
    void* Calloc(size_t bytes) const;
    void Free(void* block) const;
    // A zeroed block of the memory handle whose deleter logs release_text and gives back first the
    // block whose address stands at nested_offset (when given), then the block.
    std::shared_ptr<void> Pooled(size_t bytes, const char* release_text,
                                 size_t nested_offset = SIZE_MAX) const;
    std::shared_ptr<void> GetSceneInfo() const;
    std::shared_ptr<void> TransHeatMapCfg(const void* filter) const;
    static void Append(Options& list, int32_t cmd, const std::string& op_name,
                       std::shared_ptr<void> payload);
    // The operators of a category serving the camera, in the graph's order.
    std::vector<std::string> OpNamesOfType(const std::string& type, int32_t camera) const;

    // The support pattern: for every operator type listing cmd, its operator for the camera.
    enum class Missing { kErrorFail, kWarnOk };
    enum class Absent { kCreate, kNone };
    struct Support {
        int32_t cmd;
        const char* missing_text;
        Missing missing;
        Absent absent;
        bool scene_empty_text;  // "Camera %d, opType: %s, opName is empty!!!"
        // The camera-information and audio texts: "camera " + id + type + "opName is empty!!!".
        bool bare_empty_text = false;
    };
    // make(type, name, payload): a failure ends the walk with that status; an empty payload with
    // OK leaves this operator without a control option.
    using MakePayload = std::function<zvpipe::Status(
        const std::string& type, const std::string& name, std::shared_ptr<void>& payload)>;
    zvpipe::Status ForSupport(const Support& s, int32_t camera, Options& list,
                              const MakePayload& make);
    // The support line of a command the host numbers itself: its own text, then the number.
    static std::string NoSupportCmd(const char* text, int32_t cmd);

    // Camera, sensitivity, tracking, image type.
    zvpipe::Status FillDetachCfg(const void* record, Options& list);
    zvpipe::Status FillOtSensityCfg(const void* record, const std::string& op_name, Options& list);
    zvpipe::Status FillAlgSensityCfg(const void* record, Options& list);
    zvpipe::Status FillAlgTrackInfoCfg(const void* record, Options& list);
    zvpipe::Status FillImageTypeCfg(const void* record, Options& list);
    // Calibration lines, base maps, breeding.
    zvpipe::Status FillCaliLineCfg(const void* record, Options& list);
    zvpipe::Status FillCaliLineTestCfg(const void* record, Options& list);
    zvpipe::Status FillBreedParamCfg(const void* record, Options& list);
    zvpipe::Status FillTbaBaseMapCfg(const void* record, Options& list);
    zvpipe::Status FillImageCacheBaseMapCfg(const void* record, Options& list);
    // Model restart, country code, object compare.
    zvpipe::Status FillSetModelParamCfg(const void* entry, int32_t camera, Options& list);
    zvpipe::Status FillCountryCode(const void* record, Options& list);
    zvpipe::Status FillOdCountCodeCfg(const void* record, Options& list);
    zvpipe::Status FillOcCountCodeCfg(const void* record, Options& list);
    zvpipe::Status FillObjCompareCfg(const void* record, Options& list);
    // X-ray.
    zvpipe::Status FillXraySwitchGear(const void* record, Options& list);
    zvpipe::Status FillXrayIpCfgPathCfg(const void* record, Options& list);
    zvpipe::Status FillAnomalyFeaturesCfg(const void* record, Options& list);
    zvpipe::Status FillXrayOdIpCfgPath(const void* record, Options& list);
    zvpipe::Status FillUpdateXrayOdInfo(const void* record, Options& list);
    // Saved configuration.
    zvpipe::Status SaveHeatMapConfig(const void* record);
    zvpipe::Status FillRegionFilter(const void* record, Options& list);
    zvpipe::Status FillHeatMapCfg(const void* record, Options& list);
    zvpipe::Status FillCompareLineParamCfg(const void* record, Options& list);
    // Pass-through.
    zvpipe::Status FillSceneCfg(const void* record, Options& list);
    zvpipe::Status FillMedicalTeachingCfg(const void* record, Options& list, int32_t cmd);
    zvpipe::Status FillDialCaliParamCfg(const void* record, Options& list);
    zvpipe::Status FillVqaFuncEnableCfg(const void* record, Options& list);
    zvpipe::Status FillVqaFuncParamCfg(const void* record, Options& list);
    zvpipe::Status FillActivDbCfg(const void* record, Options& list, int32_t cmd);
    zvpipe::Status FillQbicAlgHndlCfg(const void* record, Options& list, int32_t cmd);
    zvpipe::Status FillFeatureExtractAlgHndlCfg(const void* record, Options& list);
    zvpipe::Status FillRegionCfg(const void* record, Options& list);
    zvpipe::Status FillCalibrateParam(const void* record, Options& list);
    // Stream information, audio format, prompts.
    zvpipe::Status FillCameraInfoCfg(const void* record, Options& list);
    zvpipe::Status FillAudioCfg(const void* record, Options& list);
    zvpipe::Status FillVlmConfig(const void* record, Options& list);
    // Rules and algorithm parameters.
    zvpipe::Status FillRuleCfg(const void* record, Options& list);
    zvpipe::Status FillMultiAlgParamCfg(const void* record, Options& list);
    zvpipe::Status FillSingleAlgParamCfg(const void* entry, uint32_t camera, Options& list);

private:
    // The support pattern with the host's record as every receiver's payload; extra items follow
    // the receiver line.
    zvpipe::Status ForSupportBorrowed(const Support& s, int32_t camera, const void* record,
                                      const std::vector<std::string>& extra, Options& list);
    static std::string Address(const void* p);
    // Saves the host's record for the camera (save), then hands the camera's saved copy (the
    // member saved of its cache) to every created receiver of s.cmd; a receiver not created yet
    // gets it on creation. The waiting line names the receiver's operator, or its type.
    zvpipe::Status SaveThenSend(const Support& s, int32_t camera,
                                const std::function<zvpipe::Status()>& save,
                                const char* save_failed, bool wait_names_op,
                                std::shared_ptr<void> CameraCacheConf::*saved, Options& list);
    // The fixed-type pass-through of the calibration and breeding commands.
    enum class FixedAbsent { kCreate, kRefuse };
    zvpipe::Status ForFirstOfType(const std::string& type, int32_t camera, int32_t cmd,
                                  const void* record, const std::string& empty_text,
                                  bool empty_fails, FixedAbsent absent,
                                  const std::string& absent_text, const char* receiver_text,
                                  Options& list);
    zvpipe::Status ForEveryOfType(const std::string& type, int32_t cmd, const void* record,
                                  const char* empty_text, const char* absent_text,
                                  const char* receiver_text, Options& list);

    BusinessIDS& b_;
};

}  // namespace zvai
