#include "plugins/ids/business/IdsCreateReaders.h"

#include <cstring>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/common/nn/zvop_nnx_ids.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/pipeline/JsonNumber.h"

static_assert(sizeof(zvpipe_create_base_t) == 128, "base record");
static_assert(offsetof(zvpipe_create_base_t, max_obj_num) == 8, "base max_obj_num");
static_assert(offsetof(zvpipe_create_base_t, model_path) == 16, "base model_path");
static_assert(offsetof(zvpipe_create_base_t, platform_config_ptr) == 32, "base platform");
static_assert(offsetof(zvpipe_create_base_t, scene) == 40, "base scene");
static_assert(sizeof(zvpipe_create_sensity_t) == 128, "sensity record");
static_assert(offsetof(zvpipe_create_sensity_t, sensity) == 16, "sensity");
static_assert(sizeof(zvpipe_create_base_only_t) == 128, "base-only record");
static_assert(sizeof(zvpipe_image_info_t) == 128, "image info");
static_assert(offsetof(zvpipe_image_info_t, start_x) == 32, "image start_x");
static_assert(offsetof(zvpipe_image_info_t, fps) == 44, "image fps");
static_assert(sizeof(zvpipe_mot_id_range_t) == 64, "id range");
static_assert(offsetof(zvpipe_mot_id_range_t, value_max) == 16, "id range max");
static_assert(sizeof(zvpipe_mota_param_t) == 128, "mota param");
static_assert(offsetof(zvpipe_mota_param_t, id_range) == 40, "mota id_range");
static_assert(sizeof(zvpipe_create_mot_tag) == 256, "mot record");
static_assert(offsetof(zvpipe_create_mot_tag, base) == 136, "mot base");
static_assert(offsetof(zvpipe_create_mot_tag, mota_param) == 144, "mot mota_param");
static_assert(sizeof(zvpipe_tba_capability_t) == 128, "capability");
static_assert(sizeof(zvpipe_create_tba_tag) == 128, "tba record");
static_assert(offsetof(zvpipe_create_tba_tag, pcapability) == 24, "tba pcapability");
static_assert(sizeof(zvpipe_create_sp_tag) == 128, "sp record");
static_assert(offsetof(zvpipe_create_sp_tag, no_encode_pic) == 36, "sp no_encode_pic");
static_assert(offsetof(zvpipe_create_sp_tag, image_info) == 56, "sp image_info");
static_assert(offsetof(zvpipe_create_sp_tag, threshold) == 64, "sp threshold");
static_assert(sizeof(business_create_ids_t) == 24, "result record");
static_assert(sizeof(zvivs_platform_config_t) == 112, "platform configuration");

namespace zvai {

int32_t SceneWord(const zvivs_alg_scene_info_t& scene, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&scene) + offset, sizeof(v));
    return v;
}

void SetSceneWord(zvivs_alg_scene_info_t& scene, size_t offset, int32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&scene) + offset, &value, sizeof(value));
}

namespace {

bool ReadSceneList(const nlohmann::json& j, const char* count_key, size_t count_off,
                   const char* list_key, size_t list_off, zvivs_alg_scene_info_t& scene) {
    auto c = j.find(count_key);
    if (c == j.end()) return true;
    const int32_t count = zvpipe::JsonNumber<int32_t>(*c);
    SetSceneWord(scene, count_off, count);
    auto l = j.find(list_key);
    if (count <= 0 || l == j.end()) return true;
    std::vector<int32_t> list;
    for (const auto& e : l->get_ref<const nlohmann::json::array_t&>())
        list.push_back(zvpipe::JsonNumber<int32_t>(e));
    if (list.size() < static_cast<size_t>(count)) {
        IDS_LOG(ERROR) << std::string(list_key) + " holds " + std::to_string(list.size()) +
                              " of its " + std::to_string(count) + " entries";
        return false;
    }
    if (count > 1) {
        // The record just cleared has no array to take them, and an empty address is never
        // written through: the count stays, the values are not stored.
        IDS_LOG(WARN) << std::string(list_key) + " of " + std::to_string(count) +
                             " entries has no array in the scene record: its values are not stored";
        return true;
    }
    SetSceneWord(scene, list_off, list.at(0));
    return true;
}

}  // namespace

bool ReadSceneInfo(const nlohmann::json& j, zvivs_alg_scene_info_t& scene) {
    std::memset(&scene, 0, sizeof(scene));
    scene.byte_size = sizeof(scene);
    if (!j.is_object()) return true;
    auto word = [&](const char* key, size_t off) {
        auto it = j.find(key);
        if (it != j.end()) SetSceneWord(scene, off, zvpipe::JsonNumber<int32_t>(*it));
    };
    word("scene", offsetof(zvivs_alg_scene_info_t, scene));
    word("func", offsetof(zvivs_alg_scene_info_t, func));
    word("position", kScenePosition);
    word("lens", kSceneLens);
    word("sensor_num", kSceneSensorNum);
    word("imagelight", offsetof(zvivs_alg_scene_info_t, imagelight));
    word("daynight", offsetof(zvivs_alg_scene_info_t, daynight));
    word("stitch", kSceneStitch);
    word("angle", offsetof(zvivs_alg_scene_info_t, angle));
    word("sub_scene", offsetof(zvivs_alg_scene_info_t, subscene));
    if (!ReadSceneList(j, "obj_type_num", kSceneObjTypeNum, "obj_type", kSceneObjType, scene))
        return false;
    if (!ReadSceneList(j, "obj_action_num", kSceneObjActionNum, "obj_action", kSceneObjAction,
                       scene))
        return false;
    word("sub_func", offsetof(zvivs_alg_scene_info_t, sub_func));
    word("channels", offsetof(zvivs_alg_scene_info_t, channels));
    word("country_code", kSceneCountryCode);
    word("stream_type", kSceneStreamType);
    word("stream_type", kSceneStreamTypeCfg);
    return true;
}

namespace {

// A failed context setting is printed and reading goes on.
void PlatformAssert(int32_t result, int line) {
    if (result != 0)
        ZVIVS_SDK_Utils_LogPrint(0, 0, "[business_ids] ASSERT (%s|%d)\r\n", "from_json", line);
}

struct CtxDeleter {
    void operator()(void* ctx) const { ZVOP_NNX_Ctx_Destroy(ctx); }
};

}  // namespace

int32_t ReadPlatformConfig(const nlohmann::json& j, zvivs_platform_config_t& cfg) {
    zvop_ctx_t raw = nullptr;
    PlatformAssert(ZVOP_NNX_Ctx_CreateDefault(&raw), __LINE__);
    if (!raw) return IDS_EFAIL;
    // A value of the wrong kind throws out of here: the context goes with the unwinding.
    std::unique_ptr<void, CtxDeleter> ctx(raw);
    if (j.is_object()) {
        auto b = j.find("batch_size");
        if (b != j.end())
            PlatformAssert(ZVOP_NNX_Ctx_SetBatchSize(raw, zvpipe::JsonNumber<int32_t>(*b)),
                           __LINE__);
        auto d = j.find("device");
        if (d != j.end() && d->is_object()) {
            auto chip = d->find("chip_id");
            if (chip != d->end()) ZVOP_NNX_Ctx_SetChipId(raw, zvpipe::JsonNumber<uint32_t>(*chip));
            auto npu = d->find("NPU");
            if (npu != d->end() && npu->is_object()) {
                auto t = npu->find("type");
                if (t != npu->end()) {
                    const std::string type = t->get<std::string>();
                    if (type == "ZVOP_NNX_SPP_NPU") ZVOP_NNX_Ctx_SetNpuType(raw, 1280);
                    if (type == "ZVOP_NNX_SPP_NPU1") ZVOP_NNX_Ctx_SetNpuType(raw, 1281);
                }
                auto p = npu->find("sched_plocy");
                if (p != npu->end()) {
                    const std::string policy = p->get<std::string>();
                    if (policy == "ZVOP_NNX_SCHED_AUTO") ZVOP_NNX_Ctx_SetNpuSchedPolicy(raw, 0);
                    if (policy == "ZVOP_NNX_SCHED_BIND") ZVOP_NNX_Ctx_SetNpuSchedPolicy(raw, 1);
                }
                auto c = npu->find("core");
                if (c != npu->end()) ZVOP_NNX_Ctx_SetNpuMask(raw, zvpipe::JsonNumber<uint32_t>(*c));
            }
            static const std::pair<const char*, int32_t> kDevices[] = {
                {"ZVOP_NNX_GPP_CPU", 256},   {"ZVOP_NNX_GPP_GPU", 512},
                {"ZVOP_NNX_GPP_DSP", 768},   {"ZVOP_NNX_GPP_FPGA", 1024},
                {"ZVOP_NNX_SPP_HAU", 1536},  {"ZVOP_NNX_SPP_HAU1", 1537},
                {"ZVOP_NNX_SPP_HAU2", 1538}, {"ZVOP_NNX_SPP_HAU3", 1539},
                {"ZVOP_NNX_SPP_PNPU", 1792}, {"ZVOP_NNX_SPP_PNPU1", 1793},
            };
            for (const auto& [key, code] : kDevices) {
                auto v = d->find(key);
                if (v == d->end()) continue;
                const uint32_t value = zvpipe::JsonNumber<uint32_t>(*v);
                PlatformAssert(ZVOP_NNX_Ctx_SetDevice(raw, code, value != 0 ? 1 : 0, value),
                               __LINE__);
            }
        }
    }
    std::memcpy(&cfg, ZVOP_NNX_Ctx_GetCfg(raw), sizeof cfg);
    cfg.byte_size = sizeof cfg;
    return ZVOP_NNX_Ctx_Destroy(ctx.release());
}

bool ReadCreateBase(const nlohmann::json& j, zvpipe_create_base_t& base) {
    base.byte_size = sizeof(base);
    if (!j.is_object()) return true;
    auto n = j.find("max_obj_num");
    if (n != j.end()) base.max_obj_num = zvpipe::JsonNumber<int32_t>(*n);
    auto s = j.find("scene");
    if (s != j.end() && base.scene && !ReadSceneInfo(*s, *base.scene)) return false;
    auto p = j.find("platform_config_ptr");
    if (p != j.end() && base.platform_config_ptr) ReadPlatformConfig(*p, *base.platform_config_ptr);
    return true;
}

int32_t GetCreateFromJson(const std::string& create_text, const std::string& op_name,
                          uint32_t byte_size, uint32_t* record_byte_size,
                          zvpipe_create_base_t* base, int32_t* sensity) {
    constexpr int32_t kInvalidArgument = -3;
    nlohmann::json j = nlohmann::json::parse(create_text, nullptr, false);
    if (j.is_discarded()) {
        IDS_LOG(ERROR) << "Parse create param failed, opName:" << op_name;
        return kInvalidArgument;
    }
    if (j.empty()) {
        IDS_LOG(ERROR) << "Get create param return null, opName:" << op_name;
        return kInvalidArgument;
    }
    IDS_LOG(INFO) << "Get create param from alg_conf.json, opName:" << op_name;
    IDS_LOG(INFO) << j.dump(2);
    if (record_byte_size) *record_byte_size = byte_size;
    if (!base) return 0;
    try {
        if (j.is_object()) {
            auto b = j.find("base");
            if (b != j.end() && !ReadCreateBase(*b, *base)) return kInvalidArgument;
            auto s = j.find("sensity");
            if (sensity && s != j.end()) *sensity = zvpipe::JsonNumber<int32_t>(*s);
        }
    } catch (const std::exception& e) {
        IDS_LOG(ERROR) << "Invalid create param, opName:" << op_name << e.what();
        return kInvalidArgument;
    }
    return 0;
}

void CustomSceneInfo(int32_t sub_solu_type, zvivs_alg_scene_info_t& scene) {
    const int32_t sub_func = sub_solu_type & 0xFFF;
    switch (sub_solu_type & 0xF000) {
        case 0x1000:
            scene.func = 8;
            scene.sub_func = sub_func;
            IDS_LOG(INFO) << "Set scene info to IVS, func=" << 8 << ",sub_func=" << sub_func;
            break;
        case 0x3000:
            scene.func = 11;
            scene.sub_func = sub_func;
            IDS_LOG(INFO) << "Set scene info to SMD, func=" << 11 << ",sub_func=" << sub_func;
            break;
        default:
            IDS_LOG(ERROR) << "Unsupported input subSolutionType: " << sub_solu_type << "!";
            break;
    }
}

}  // namespace zvai
