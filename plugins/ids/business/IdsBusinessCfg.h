// The IDS business operator's own configuration file: its record and reader.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zvai {

// One frame-extraction entry of policy 1.
struct ExtractCfg {
    std::vector<std::string> op_types;
    int32_t in_cnt = 0;
    int32_t out_cnt = 0;
    std::set<int32_t> camera_ids;
};

// A fresh record is all zero and empty; from_json sets the file's defaults before it reads.
struct IdsBusinessCfg {
    int32_t loglevel = 0;
    int32_t algloglevel = 0;
    std::string platform_init_cfg_file;
    int32_t max_obj_num = 0;
    int32_t input_type = 0;
    std::map<std::string, int32_t> skip_op_conf;
    std::string train_name;
    std::string pre_debug_cmd;
    bool convert_per_frame_obj = false;
    int32_t set_plat_conf_root = 0;
    int32_t scene_mask = 0;
    int32_t source_mode = 0;
    int32_t schedule_mode = 0;
    int32_t support_rel_coordinate = 0;
    int32_t use_obj_info_from_tba = 0;
    int32_t external_result_mem = 0;
    uint64_t func_mask = 0;
    int32_t is_batch_input = 0;
    std::vector<ExtractCfg> extract_frame;
    int32_t extract_policy = 0;
    std::string attrJsonPath;
};

// Fills cfg from a parsed document. A value of the wrong kind throws the JSON library's type error;
// an "extract_frame" element without one of its four keys throws out_of_range. Callers that read
// outside input go through ReadIdsBusinessCfg instead.
void from_json(const nlohmann::json& j, IdsBusinessCfg& cfg);

// Reads the configuration file at path into cfg and checks it. Returns 0, or -1 with an error line
// for a file that cannot be read, is not JSON, holds a value of the wrong kind or a negative
// "max_obj_num". Other values, modes and masks are stored as read. cfg holds what was read before
// a failure.
int32_t ReadIdsBusinessCfg(const std::string& path, IdsBusinessCfg& cfg);
// The same checks on a document already parsed.
int32_t ReadIdsBusinessCfg(const nlohmann::json& j, IdsBusinessCfg& cfg);

// What creation settles whether or not the file was read: policy 1 stays only with at least one
// extract entry, whose counts below 1 become 1 (each logged); otherwise extract_policy 0.
void RepairIdsBusinessCfgForCreate(IdsBusinessCfg& cfg);
// IVS_IDS_LOG_LEVEL (0-15) replaces loglevel and IVS_IDS_ALG_LOG_LEVEL (0-6) algloglevel; a value
// that is not a decimal number in range is logged and leaves the field.
void ApplyIdsLogLevelEnv(IdsBusinessCfg& cfg);

}  // namespace zvai
