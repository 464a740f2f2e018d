#include "plugins/ids/business/IdsCreateReaders.h"

#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/business/IdsCommon.h"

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
    const int32_t count = c->get<int32_t>();
    SetSceneWord(scene, count_off, count);
    auto l = j.find(list_key);
    if (count <= 0 || l == j.end()) return true;
    const auto list = l->get<std::vector<int32_t>>();
    if (count > 1) {
        IDS_LOG(ERROR) << std::string(list_key) + " of " + std::to_string(count) +
                              " entries has no array in the scene record";
        return false;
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
        if (it != j.end()) SetSceneWord(scene, off, it->get<int32_t>());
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

bool ReadCreateBase(const nlohmann::json& j, zvpipe_create_base_t& base) {
    base.byte_size = sizeof(base);
    if (!j.is_object()) return true;
    auto n = j.find("max_obj_num");
    if (n != j.end()) base.max_obj_num = n->get<int32_t>();
    auto s = j.find("scene");
    if (s != j.end() && base.scene && !ReadSceneInfo(*s, *base.scene)) return false;
    return true;
}

int32_t GetCreateFromJsonText(const std::string& create_text, const std::string& op_name,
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
            if (sensity && s != j.end()) *sensity = s->get<int32_t>();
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
            IDS_LOG(ERROR) << "Unsupported input subSolutionType: " +
                                  std::to_string(sub_solu_type) + "!";
            break;
    }
}

}  // namespace zvai
