// Rules to every operator that takes them, rule regions as fixed objects of the camera, and the
// per-camera algorithm parameters (regions of interest, model restarts).
#include <algorithm>
#include <cstring>
#include <string>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCtrlOption.h"

namespace zvai {

namespace {

zvpipe::Status Invalid(const std::string& what) {
    return zvpipe::Status(zvpipe::kInvalidArgument, what);
}

constexpr size_t kRuleBytes = 224;
constexpr int32_t kRegionMaxPoints = 30;

// The bounding box of the first region of a rule's region set (count, then regions of a point
// count and thirty points of two 16-bit coordinates); false for fewer than three points.
bool FirstRegionBox(const void* set, int16_t box[4]) {
    const auto* region = static_cast<const uint8_t*>(set) + 4;
    int32_t points = HostI32(region, 0);
    if (points > kRegionMaxPoints) {
        IDS_LOG(WARN) << "region point num" << points << "over" << kRegionMaxPoints
                      << ", the rest is dropped";
        points = kRegionMaxPoints;
    }
    if (points < 3) {
        IDS_LOG(ERROR) << "region point num less 3";
        return false;
    }
    for (int32_t i = 0; i < points; ++i) {
        int16_t xy[2];
        std::memcpy(xy, region + 4 + 4 * i, sizeof xy);
        if (i == 0) {
            box[0] = box[2] = xy[0];
            box[1] = box[3] = xy[1];
            continue;
        }
        box[0] = std::min(box[0], xy[0]);
        box[1] = std::min(box[1], xy[1]);
        box[2] = std::max(box[2], xy[0]);
        box[3] = std::max(box[3], xy[1]);
    }
    return true;
}

}  // namespace

zvpipe::Status IdsCtrl::FillRuleCfg(const void* record, Options& list) {
    const auto* rules = static_cast<const uint8_t*>(HostPtr(record, 8));
    const int32_t count = HostI32(record, 16);
    if (!rules) {
        // The camera of a rule set is its first rule's: without rules there is none to address.
        IDS_LOG(ERROR) << "rule set without rule array!!!";
        return Invalid("rule set without rule array");
    }
    const int32_t camera = HostI32(rules, 100);
    const std::string missing =
        "Can't find alg support cmd: UPDATE_RULE(16), please check the alg_config's control array!";
    const zvpipe::Status st = ForSupportBorrowed(
        {kOpCmdUpdateRule, missing.c_str(), Missing::kErrorFail, Absent::kCreate, false}, camera,
        record, {}, list);
    if (!st.ok()) return st;
    if (b_.m_cfg.use_obj_info_from_tba != 1) return zvpipe::OkStatus;
    b_.UpdateCameraCache(camera, [](CameraCacheConf& c) { c.rule_objects.clear(); });
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rule = rules + kRuleBytes * static_cast<size_t>(i);
        const int32_t rule_camera = HostI32(rule, 100);
        const void* set = HostPtr(rule, 16);
        const void* func = HostPtr(rule, 32);
        if (!func || !set) continue;
        const int32_t func_type = HostI32(func, 4);
        if (func_type != 65682 && func_type != 65688) continue;
        int16_t box[4] = {};
        // A zero value is how a box reads that no region gave (fewer than three points), so a
        // region touching the image's left or top edge is left out as well: say which.
        FirstRegionBox(set, box);
        if (box[0] == 0 || box[1] == 0 || box[2] == 0 || box[3] == 0) {
            IDS_LOG(WARN) << "rule " + std::to_string(i) +
                                 " of cam:" + std::to_string(rule_camera) + " region box (" +
                                 std::to_string(box[0]) + "," + std::to_string(box[1]) + "," +
                                 std::to_string(box[2]) + "," + std::to_string(box[3]) +
                                 ") has a zero value, no obj info from tba";
            continue;
        }
        bool known = false;
        b_.UpdateCameraCache(rule_camera, [&](CameraCacheConf& c) {
            for (const std::shared_ptr<void>& o : c.rule_objects)
                if (std::memcmp(static_cast<const uint8_t*>(o.get()) + 12, box, sizeof box) == 0)
                    known = true;
        });
        if (known) continue;
        void* obj = Calloc(kIdsRuleObjBytes);
        if (!obj) {
            IDS_LOG(ERROR) << "Failed to malloc pObjInfoCtrl!!!";
            return Invalid("Failed to malloc pObjInfoCtrl!!!");
        }
        auto* bytes = static_cast<uint8_t*>(obj);
        std::memcpy(bytes + 12, box, sizeof box);
        const int32_t confidence = 100;
        const int32_t two = 2;
        std::memcpy(bytes + 20, &confidence, sizeof confidence);
        std::memcpy(bytes + 1056, &two, sizeof two);
        std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> owner = b_.m_mem_owner;
        ZVIVS_SDK_Utils_MemHndl hndl = b_.m_mem_hndl;
        std::shared_ptr<void> shared(obj, [owner, hndl](void* p) {
            if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, p);
        });
        IDS_LOG(INFO) << "add new obj info from tba in cam:" << rule_camera;
        b_.UpdateCameraCache(rule_camera,
                             [&](CameraCacheConf& c) { c.rule_objects.push_back(shared); });
    }
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillMultiAlgParamCfg(const void* record, Options& list) {
    const uint32_t camera = static_cast<uint32_t>(HostI32(record, 8));
    const int32_t num = HostI32(record, 12);
    const auto* entries = static_cast<const uint8_t*>(HostPtr(record, 16));
    if (num == 0 || !entries) {
        IDS_LOG(ERROR) << "pMultiParam cmd_num is 0 or cmd_param is null!!!";
        return Invalid("pMultiParam cmd_num is 0 or cmd_param is null!!!");
    }
    for (int32_t i = 0; i < num; ++i)
        if (!FillSingleAlgParamCfg(entries + 128 * static_cast<size_t>(i), camera, list).ok())
            IDS_LOG(ERROR) << "Failed to fill SingleAlgParam,index is " << i;
    return zvpipe::OkStatus;
}

zvpipe::Status IdsCtrl::FillSingleAlgParamCfg(const void* entry, uint32_t camera_u, Options& list) {
    const uint32_t param_type = static_cast<uint32_t>(HostI32(entry, 24));
    const int32_t camera = static_cast<int32_t>(camera_u);
    IDS_LOG(WARN) << "[update info] : cmd alg param, param type:" << param_type;
    if (param_type == 9) {
        if (!FillSetModelParamCfg(entry, camera, list).ok()) {
            IDS_LOG(ERROR) << "Failed to FillSetModelParamCfg!!!";
            return Invalid("Failed to FillSetModelParamCfg!!!");
        }
        return zvpipe::OkStatus;
    }
    if (param_type != 3) return zvpipe::OkStatus;
    const std::string missing =
        "Can't find alg support cmd: SET_REGION(9), please check the alg_config's control array!";
    const Support s{kOpCmdSetRegion, missing.c_str(), Missing::kErrorFail, Absent::kNone, false};
    return SaveThenSend(
        s, camera, [&] { return b_.SaveROICfgParam(entry, camera); },
        "Failed to SaveROICfgParam!!!", false, &CameraCacheConf::roi, list);
}

}  // namespace zvai
