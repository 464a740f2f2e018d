// Readers of an operator node's "create" entry into the creation records, and the scene override
// of the host's sub-solution type.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "plugins/ids/business/IdsCreateRecords.h"

namespace zvai {

// Offsets of the scene record's fields that the shared scene layout leaves unnamed.
enum IdsSceneOffset : size_t {
    kScenePosition = 16,
    kSceneLens = 20,
    kSceneSensorNum = 24,
    kSceneStitch = 36,
    kSceneObjTypeNum = 44,
    kSceneObjType = 48,
    kSceneObjAction = 56,
    kSceneObjActionNum = 64,
    kSceneCountryCode = 80,
    kSceneStreamType = 84,
    kSceneStreamTypeCfg = 88,
};
int32_t SceneWord(const zvivs_alg_scene_info_t& scene, size_t offset);
void SetSceneWord(zvivs_alg_scene_info_t& scene, size_t offset, int32_t value);

// Clears the scene and fills it from a "scene" value. A list ("obj_type", "obj_action") of more
// than one entry has no array to go to: it is refused (false, an error line) and nothing is
// written through an empty address. A value of the wrong kind, or a list shorter than its count,
// throws the JSON library's or the list's error.
bool ReadSceneInfo(const nlohmann::json& j, zvivs_alg_scene_info_t& scene);
// Fills a base record from a "base" value: its byte size, "max_obj_num" and the scene it points to.
// The platform configuration it points to is completed by the neural-network context of the
// creation, not here.
bool ReadCreateBase(const nlohmann::json& j, zvpipe_create_base_t& base);
// The "platform_config_ptr" object applied to a default neural-network context, whose 112-byte
// configuration lands in cfg (byte size 112). Answers the context's destruction.
int32_t ReadPlatformConfig(const nlohmann::json& j, zvivs_platform_config_t& cfg);

// Reads the node's "create" text into a record: writes byte_size into *record_byte_size, reads
// "base" into base and, when sensity is given, "sensity" into it. Answers 0, or -3 (invalid
// argument) with an error line when the text is no JSON, the entry is null or empty, a value has
// the wrong kind or a scene list is refused; such a failure ends that operator's creation only.
int32_t GetCreateFromJson(const std::string& create_text, const std::string& op_name,
                          uint32_t byte_size, uint32_t* record_byte_size,
                          zvpipe_create_base_t* base, int32_t* sensity);

// Function and sub-function of the scene from the host's sub-solution type: 0x1xxx IVS (8),
// 0x3xxx SMD (11); other types log an error and leave the scene alone.
void CustomSceneInfo(int32_t sub_solu_type, zvivs_alg_scene_info_t& scene);

}  // namespace zvai
