#include "plugins/ids/business/IdsBusinessCfg.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace zvai {

namespace {

// A signed 32-bit field: integers, floating numbers (truncated toward zero) and booleans.
int32_t ReadInt(const nlohmann::json& v) {
    return zvpipe::JsonNumber<int32_t>(v);
}

uint64_t ReadU64(const nlohmann::json& v) {
    return zvpipe::JsonNumber<uint64_t>(v);
}

void Int(const nlohmann::json& j, const char* key, int32_t& field) {
    auto it = j.find(key);
    if (it != j.end()) field = ReadInt(*it);
}

void Str(const nlohmann::json& j, const char* key, std::string& field) {
    auto it = j.find(key);
    if (it != j.end()) field = it->get<std::string>();
}

}  // namespace

void from_json(const nlohmann::json& j, IdsBusinessCfg& cfg) {
    cfg.loglevel = 3;
    cfg.algloglevel = -1;
    cfg.max_obj_num = 100;
    cfg.input_type = 0;
    cfg.convert_per_frame_obj = true;
    cfg.set_plat_conf_root = 0;
    cfg.scene_mask = 0;
    cfg.source_mode = 3;
    cfg.schedule_mode = 3;
    cfg.support_rel_coordinate = 1;
    cfg.use_obj_info_from_tba = 0;
    cfg.external_result_mem = 0;
    cfg.is_batch_input = 0;
    cfg.extract_policy = 0;
    if (!j.is_object()) return;

    Int(j, "loglevel", cfg.loglevel);
    Int(j, "algloglevel", cfg.algloglevel);
    Str(j, "platform_init_cfg_file", cfg.platform_init_cfg_file);
    Int(j, "max_obj_num", cfg.max_obj_num);
    Int(j, "input_type", cfg.input_type);
    Str(j, "train_name", cfg.train_name);
    auto skip = j.find("skip_op_conf");
    if (skip != j.end()) {
        (void)skip->get_ref<const nlohmann::json::object_t&>();  // type error unless an object
        for (auto it = skip->begin(); it != skip->end(); ++it) {
            int32_t n = ReadInt(it.value());
            if (n > 0) {
                cfg.skip_op_conf.emplace(it.key(), n);
            } else {
                IDS_LOG(ERROR) << "opType:" + it.key() + " 's skipFrame:" + std::to_string(n) +
                                      " is illegal!!!";
            }
        }
    }
    Int(j, "scene_mask", cfg.scene_mask);
    Int(j, "source_mode", cfg.source_mode);
    Int(j, "schedule_mode", cfg.schedule_mode);
    Int(j, "support_rel_coordinate", cfg.support_rel_coordinate);
    Int(j, "use_obj_info_from_tba", cfg.use_obj_info_from_tba);
    Int(j, "external_result_mem", cfg.external_result_mem);
    auto mask = j.find("func_mask");
    if (mask != j.end()) cfg.func_mask = ReadU64(*mask);
    Int(j, "is_batch_input", cfg.is_batch_input);
    Int(j, "set_plat_conf_root", cfg.set_plat_conf_root);
    Str(j, "pre_debug_cmd", cfg.pre_debug_cmd);
    auto convert = j.find("convert_per_frame_obj");
    if (convert != j.end()) cfg.convert_per_frame_obj = convert->get<bool>();
    Int(j, "extract_policy", cfg.extract_policy);
    auto extract = j.find("extract_frame");
    if (extract != j.end()) {
        (void)extract->get_ref<const nlohmann::json::array_t&>();  // type error unless an array
        for (const auto& e : *extract) {
            ExtractCfg entry;
            for (const auto& t : e.at("op_types")) entry.op_types.push_back(t.get<std::string>());
            entry.in_cnt = ReadInt(e.at("in_cnt"));
            entry.out_cnt = ReadInt(e.at("out_cnt"));
            for (const auto& id : e.at("camera_ids")) entry.camera_ids.insert(ReadInt(id));
            cfg.extract_frame.push_back(std::move(entry));
        }
    }
    Str(j, "attrJsonPath", cfg.attrJsonPath);
}

int32_t ReadIdsBusinessCfg(const nlohmann::json& j, IdsBusinessCfg& cfg) {
    try {
        from_json(j, cfg);
    } catch (const std::exception& e) {
        IDS_LOG(ERROR) << "invalid ids business config: " << e.what();
        return IDS_EFAIL;
    }
    // A negative limit would become a negative object count where the input fillers cut their
    // object lists to it.
    if (cfg.max_obj_num < 0) {
        IDS_LOG(ERROR) << "max_obj_num:" << cfg.max_obj_num << " is illegal!!!";
        return IDS_EFAIL;
    }
    return 0;
}

int32_t ReadIdsBusinessCfg(const std::string& path, IdsBusinessCfg& cfg) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        IDS_LOG(ERROR) << "open file " << path << " failed!";
        return IDS_EFAIL;
    }
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded()) {
        IDS_LOG(ERROR) << "parse file " << path << " failed!";
        return IDS_EFAIL;
    }
    return ReadIdsBusinessCfg(j, cfg);
}

void RepairIdsBusinessCfgForCreate(IdsBusinessCfg& cfg) {
    if (cfg.extract_policy == 1 && !cfg.extract_frame.empty()) {
        for (auto& e : cfg.extract_frame) {
            if (e.in_cnt < 1 || e.out_cnt < 1) {
                IDS_LOG(WARN) << "ExtractCfg error, in_cnt =" << e.in_cnt
                              << ", out_cnt =" << e.out_cnt << ", using default cnt.";
                e.in_cnt = 1;
                e.out_cnt = 1;
            }
        }
    } else {
        cfg.extract_policy = 0;
    }
}

namespace {

void LevelFromEnv(const char* name, int32_t max, const char* ok_text, const char* bad_text,
                  int32_t& field) {
    const char* text = std::getenv(name);
    if (!text) return;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max) {
        IDS_LOG(WARN) << bad_text << text;
        return;
    }
    IDS_LOG(WARN) << ok_text << text;
    field = static_cast<int32_t>(v);
}

}  // namespace

void ApplyIdsLogLevelEnv(IdsBusinessCfg& cfg) {
    LevelFromEnv("IVS_IDS_LOG_LEVEL", 15,
                 "Get logevel env, loglevel:", "Get logevel env error, loglevel:", cfg.loglevel);
    LevelFromEnv("IVS_IDS_ALG_LOG_LEVEL", 6, "Get algloglevel env, loglevel:",
                 "Get algloglevel env error, loglevel:", cfg.algloglevel);
}

}  // namespace zvai
