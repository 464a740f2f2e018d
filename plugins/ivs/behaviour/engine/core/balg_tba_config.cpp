// The scene configuration file (chosen by the scene record's function and sub-function) and the
// engine's parameter record built from it and the create record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

using nlohmann::json;

namespace {

constexpr const char* kVersion = "V2.0.0";
constexpr int32_t kMissingFile = -12003;

// A number that does not fit the field it is read into refuses the file: the parse step turns the
// exception into its "JSON error" answer instead of keeping a silently wrapped value.
[[noreturn]] void outOfRange(const char* key, const json& v) {
    throw json::out_of_range::create(406, std::string(key) + ": number out of range: " + v.dump(),
                                     &v);
}

// Any JSON number as a value of [lo, hi] (floating-point values truncated toward zero, as the
// library's own conversion does); anything else is a type error.
int64_t numberIn(const json& v, const char* key, int64_t lo, int64_t hi) {
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) outOfRange(key, v);
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) outOfRange(key, v);
        return i;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d > static_cast<double>(lo) - 1.0 && d < static_cast<double>(hi) + 1.0))
            outOfRange(key, v);
        return static_cast<int64_t>(d);
    }
    throw json::type_error::create(
        302, std::string(key) + ": type must be number, but is " + v.type_name(), &v);
}

// A JSON integer (signed or unsigned); any other value leaves the field as it is.
void readInt(const json& obj, const char* key, int32_t& out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return;
    out = static_cast<int32_t>(numberIn(*it, key, INT32_MIN, INT32_MAX));
}

void readDouble(const json& obj, const char* key, double& out) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_number()) out = it->get<double>();
}

int32_t missing(const char* cond, const char* msg) {
    BALG_LOGE(" %s failed. %s\n", cond, msg);
    return BALG_TBA_ECHECK;
}

int32_t wrongType(const char* fn) {
    BALG_LOGE("func:%s, line:%d\n", fn, __LINE__);
    return BALG_TBA_EPARAM;
}

int32_t parse_version(const json& root, char* version) {
    if (!root.is_object() || !root.contains("version"))
        return missing("root.contains(\"version\")", "version is null");
    const json& v = root["version"];
    if (!v.is_string()) return 0;
    const std::string text = v.get<std::string>();
    if (text != kVersion) {
        BALG_LOGE("code version is V2.0.0  config_json_version:%s please update json\n",
                  text.c_str());
        return BALG_TBA_ECFGVERSION;
    }
    std::snprintf(version, BALG_TBA_MAX_PATH_LENGTH, "%s", text.c_str());
    return 0;
}

int32_t parse_cap_param(const json& root, balg_cap_param_t* cap) {
    std::memset(cap, 0, sizeof *cap);
    if (!root.contains("cap_param"))
        return missing("root.contains(\"cap_param\")", "cap_param is null");
    const json& c = root["cap_param"];
    if (!c.is_object()) return wrongType("parse_cap_param");
    readInt(c, "max_rule_num", cap->max_rule_num);
    readInt(c, "max_alarm_num", cap->max_alarm_num);
    readInt(c, "max_od_obj_num", cap->max_od_obj_num);
    readInt(c, "max_ot_obj_num", cap->max_ot_obj_num);
    readInt(c, "max_record_frame_num", cap->max_record_frame_num);
    readInt(c, "max_ot_traj_len", cap->max_ot_traj_len);
    readInt(c, "add_alarm_obj_to_mot", cap->add_alarm_obj_to_mot);
    return 0;
}

int32_t parse_function_param(const json& root, balg_function_param_t* f) {
    std::memset(f, 0, sizeof *f);
    if (!root.contains("function_param"))
        return missing("root.contains(\"function_param\")", "function_param is null");
    const json& c = root["function_param"];
    if (!c.is_object()) return wrongType("parse_function_param");
    readInt(c, "third_module", f->third_module);
    readInt(c, "calibrate_enable", f->calibrate_enable);
    return 0;
}

int32_t parse_custom_param(const json& root, balg_custom_param_t* p) {
    std::memset(p, 0, sizeof *p);
    if (!root.contains("custom_param"))
        return missing("root.contains(\"custom_param\")", "custom_param is null");
    const json& c = root["custom_param"];
    if (!c.is_object()) return wrongType("parse_custom_param");
    readInt(c, "priority_mode", p->priority_mode);
    readInt(c, "sensity_mode", p->sensity_mode);
    readInt(c, "precise_mode", p->precise_mode);
    readInt(c, "EC_mode", p->EC_mode);
    readInt(c, "self_mode", p->self_mode);
    return 0;
}

int32_t parse_hyper_param(const json& root, balg_hyper_param_t* h) {
    h->long_interval = 10;
    h->idle_jitter = 3;
    h->abnormal_jitter = 10;
    h->trajectory_filter_enable = 0;
    if (!root.contains("hyper_param"))
        return missing("root.contains(\"hyper_param\")", "hyper_param is null");
    const json& c = root["hyper_param"];
    if (!c.is_object()) return wrongType("parse_hyper_param");
    readInt(c, "long_interval", h->long_interval);
    readInt(c, "idle_jitter", h->idle_jitter);
    readInt(c, "abnormal_jitter", h->abnormal_jitter);
    readInt(c, "trajectory_filter_enable", h->trajectory_filter_enable);
    return 0;
}

void parseCamera(const json& c, balg_camera_param_t* cam) {
    int32_t enable = 0;
    readInt(c, "enable", enable);
    cam->enable = static_cast<uint8_t>(enable);
    readDouble(c, "camera_height", cam->camera_height);
    readDouble(c, "camera_focus", cam->camera_focus);
    readDouble(c, "camera_pitch", cam->camera_pitch);
}

int32_t parse_calibration_param(const json& root, balg_calibration_param_t* cal) {
    std::memset(cal, 0, sizeof *cal);
    if (!root.contains("calibration_param") || !root["calibration_param"].is_object()) {
        BALG_LOGW("calibration_param not found or not object\n");
        return 0;
    }
    const json& c = root["calibration_param"];
    if (c.contains("init_param") && c["init_param"].is_object())
        parseCamera(c["init_param"], &cal->init_param);
    if (c.contains("final_param") && c["final_param"].is_object())
        parseCamera(c["final_param"], &cal->final_param);
    return 0;
}

int16_t coordinate(const json& v) {
    return static_cast<int16_t>(numberIn(v, "filter_rect", INT16_MIN, INT16_MAX));
}

void parseSizeFilter(const json& s, zvivs_iaa_size_filter_t* f) {
    readInt(s, "filter_mode", f->mode);
    readInt(s, "filter_method", f->method);
    readInt(s, "filter_coupled", f->coupled_size_filtering);
    if (s.contains("filter_rect") && s["filter_rect"].is_array()) {
        const json& r = s["filter_rect"];
        if (r.empty())
            ZVIVS_SDK_Printf("\033[1;33mfilter_rect point_num:%d is not enable\n\033[m", 0);
        if (r.size() >= 1) {
            f->filter_rect.ul.x = coordinate(r[0].at(0));
            f->filter_rect.ul.y = coordinate(r[0].at(1));
        }
        if (r.size() >= 2) {
            f->filter_rect.lr.x = coordinate(r[1].at(0));
            f->filter_rect.lr.y = coordinate(r[1].at(1));
        }
    }
    const auto range = [&](const char* key, zvivs_value_range_t& out) {
        if (!s.contains(key) || !s[key].is_array() || s[key].size() < 2) return;
        out.min = static_cast<int32_t>(numberIn(s[key][0], key, INT32_MIN, INT32_MAX));
        out.max = static_cast<int32_t>(numberIn(s[key][1], key, INT32_MIN, INT32_MAX));
    };
    range("filter_area", f->filter_area);
    range("filter_ratio", f->filter_ratio);
}

}  // namespace

// 0 keeps the entry, 100 drops it.
int32_t parse_one_lib_rule(const json& e, balg_lib_rule_t* rule) {
    std::memset(rule, 0, sizeof *rule);
    int32_t enable = 1;
    readInt(e, "enable", enable);
    if (enable == 0) return 100;
    int32_t v = 0;
    if (e.contains("id") && e["id"].is_number_integer()) {
        readInt(e, "id", v);
        rule->id = static_cast<uint8_t>(v);
    }
    readInt(e, "alarm_position", rule->alarm_position);
    if (e.contains("name") && e["name"].is_string())
        std::snprintf(rule->name, sizeof rule->name, "%.255s",
                      e["name"].get<std::string>().c_str());
    if (e.contains("multi_handle") && e["multi_handle"].is_number_integer()) {
        readInt(e, "multi_handle", v);
        rule->multi_handle = static_cast<uint8_t>(v);
    }
    readInt(e, "iaa_func_type", rule->iaa_func_type);
    if (e.contains("alarm_states") && e["alarm_states"].is_array()) {
        const json& states = e["alarm_states"];
        const auto& names = base_rule_alarm_state_map();
        for (size_t i = 0; i < states.size() && i < 10; ++i) {
            if (!states[i].is_string()) continue;
            const std::string n = states[i].get<std::string>();
            auto it = names.find(n);
            if (it == names.end()) {
                BALG_LOGW("can not find %s\n", n.c_str());
                continue;
            }
            rule->alarm_states += it->second;
        }
    }
    if (e.contains("size_filter") && e["size_filter"].is_object())
        parseSizeFilter(e["size_filter"], &rule->size_filter);
    return 0;
}

namespace {

int32_t parse_lib_rules(const json& root, balg_lib_rule_t* lib_rules, int32_t* lib_rule_nr) {
    *lib_rule_nr = 0;
    if (!root.contains("support_lib_rule"))
        return missing("root.contains(\"support_lib_rule\")", "support_lib_rule is null");
    const json& arr = root["support_lib_rule"];
    if (!arr.is_array()) return wrongType("parse_lib_rules");
    int32_t kept = 0;
    for (const json& e : arr) {
        if (kept >= BALG_TBA_MAX_LIB_RULES) break;
        if (!e.is_object()) continue;
        if (parse_one_lib_rule(e, &lib_rules[kept]) == 0) ++kept;
    }
    *lib_rule_nr = kept;
    return 0;
}

// The whole file as one text, or empty when it cannot be read.
bool get_json_context(const char* path, std::string& out) {
    char resolved[1024];
    const char* real = kv_camera_path(path, resolved, sizeof resolved) ? resolved : path;
    FILE* fp = std::fopen(real, "rb");
    if (fp == nullptr) {
        BALG_LOGE("func:%s, open %s error\n", "get_json_context", path);
        return false;
    }
    if (std::fseek(fp, 0, SEEK_END) != 0) {
        BALG_LOGE("fseek end failed\n");
        std::fclose(fp);
        return false;
    }
    const long size = std::ftell(fp);
    if (size < 0) {
        BALG_LOGE("func:%s, filesize=0\n", "get_json_context");
        std::fclose(fp);
        return false;
    }
    std::rewind(fp);
    out.assign(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(&out[0], 1, out.size(), fp);
    out.resize(got);
    std::fclose(fp);
    return true;
}

void printRegistered(const char* name, void*) {
    ZVIVS_SDK_Printf("\033[0;32;32m support module: %s\n\033[m", name);
}

}  // namespace

int32_t parse_json(tba_config_t* p_tba_config) {
    std::string text;
    if (!get_json_context(p_tba_config->path, text)) return kMissingFile;
    // The file is outside input: whatever the parser or a section throws (a syntax error, a number
    // beyond the double range such as 1e999, a wrong type, memory) ends here with the loader's
    // failure code, never in std::terminate.
    json root;
    try {
        root = json::parse(text, nullptr, true, false);
    } catch (const std::exception& e) {
        BALG_LOGE("JSON parse error: %s\n", e.what());
        return kMissingFile;
    }
    try {
        BALG_CALL_T(parse_version(root, p_tba_config->version),
                    "parse_version(root, p_tba_config->version)");
        BALG_CALL_T(parse_cap_param(root, &p_tba_config->cap_param),
                    "parse_cap_param(root, &p_tba_config->cap_param)");
        BALG_CALL_T(parse_function_param(root, &p_tba_config->function_param),
                    "parse_function_param(root, &p_tba_config->function_param)");
        BALG_CALL_T(parse_custom_param(root, &p_tba_config->custom_param),
                    "parse_custom_param(root, &p_tba_config->custom_param)");
        BALG_CALL_T(parse_hyper_param(root, &p_tba_config->hyper_param),
                    "parse_hyper_param(root, &p_tba_config->hyper_param)");
        parse_calibration_param(root, &p_tba_config->calibration_param);
        BALG_CALL_T(parse_lib_rules(root, p_tba_config->lib_rules, &p_tba_config->lib_rule_nr),
                    "parse_lib_rules(root, p_tba_config->lib_rules, &p_tba_config->lib_rule_nr)");
    } catch (const std::exception& e) {
        BALG_LOGE("JSON error: %s\n", e.what());
        return kMissingFile;
    }
    return 0;
}

int32_t json_get_name_by_scene(const zvivs_alg_scene_info_t* scene, int32_t img_source_mode,
                               char* name, size_t capacity) {
    BALG_CHECK(scene != nullptr, "(scene != NULL)", "json_get_name_by_scene scene is null");
    BALG_CHECK(name != nullptr && capacity > 0, "(json_name != NULL)",
               "json_get_name_by_scene json_name is null");
    const int32_t func = scene->func, sub = scene->sub_func;
    const char* file = nullptr;
    switch (func) {
        case ZVIVS_ALG_FUNC_TYPE_IVS:
            file = sub == 10   ? "balg_tba_elevator.json"
                   : sub == 15 ? "balg_tba_panotraffic.json"
                   : sub == 5  ? "balg_tba_article.json"
                               : "balg_tba_normal.json";
            break;
        case ZVIVS_ALG_FUNC_TYPE_OM:
            file = (sub >= 1 && sub <= 3) ? "balg_tba_elevator.json" : "balg_tba_article.json";
            break;
        case ZVIVS_ALG_FUNC_TYPE_IVEA:
            file = sub == 2 ? "balg_tba_ivea_pano.json" : "balg_tba_ivea_normal.json";
            break;
        case ZVIVS_ALG_FUNC_TYPE_PIDS:
            file = (sub == 2 || sub == 3) ? "balg_tba_pids_rars.json" : "balg_tba_pids_ia.json";
            break;
        default:
            BALG_LOGE("[balg_tba]func:%d sub_func:%d unsupported!\n", func, sub);
            return BALG_TBA_EPARAM;
    }
    std::string chosen = file;
    if (img_source_mode == 1) {
        chosen.replace(chosen.find("balg_tba"), 8, "balg_dba");
        ZVIVS_SDK_Printf("\033[1;33m[balg_tba]enable:img_source_mode\n\n\033[m");
    }
    std::snprintf(name, capacity, "%s", chosen.c_str());
    ZVIVS_SDK_Printf("\033[1;33m[balg_tba][%s]func:%d sub_func:%d choice json(%s)\n\033[m",
                     "json_get_name_by_scene", func, sub, name);
    return 0;
}

int32_t safe_path_combine(char* path, size_t capacity, const char* dir, const char* name) {
    if (dir == nullptr || name == nullptr || path == nullptr) return BALG_TBA_EPARAM;
    if (std::strlen(dir) + std::strlen(name) + 2 > capacity) {
        BALG_LOGE("Path too long: %s/%s", dir, name);
        return BALG_TBA_EPATHLEN;
    }
    std::snprintf(path, capacity, "%s/%s", dir, name);
    return 0;
}

int32_t cut_object_rule(tba_config_t* p_tba_config) {
    int32_t kept = 0;
    for (int32_t i = 0; i < p_tba_config->lib_rule_nr; ++i) {
        const balg_lib_rule_t& e = p_tba_config->lib_rules[i];
        if (std::strcmp(e.name, "iaa_alert_change_object") == 0 ||
            std::strcmp(e.name, "iaa_alert_object") == 0) {
            ZVIVS_SDK_Printf("\033[1;33mcut rule :%s\n\n\033[m", e.name);
            continue;
        }
        if (kept != i) p_tba_config->lib_rules[kept] = e;
        ++kept;
    }
    p_tba_config->lib_rule_nr = kept;
    return 0;
}

int32_t config_logger_register(const tba_config_t* p_tba_config) {
    BALG_CHECK(p_tba_config != nullptr, "(p_tba_config != NULL)",
               "config_logger_register p_tba_config is null");
    ZVIVS_SDK_Printf("\033[0;32;32m****************ShowRegisterModuleStart***********\n\033[m");
    balg_tba_operator_foreach(printRegistered, nullptr);
    ZVIVS_SDK_Printf("\033[0;32;32m*****************ShowRegisterModuleEnd************\n\n\033[m");
    ZVIVS_SDK_Printf("\033[0;32;32m-----------------LoggerRegisterStart-----------------\n\033[m");
    for (int32_t i = 0; i < p_tba_config->lib_rule_nr; ++i) {
        BalgTbaOperatorFunc operator_func;
        const int32_t ret = GetOperatorFunc(p_tba_config->lib_rules[i].name, &operator_func);
        BALG_CHECK(ret == 0, "(ret == ZVIVS_OK)",
                   "rule json version(func) is not match lib version please check rule json");
        BALG_CALL_T(
            register_logger_module_name(&operator_func, ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE),
            "register_logger_module_name(&operator_func, ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE)");
    }
    ZVIVS_SDK_Printf(
        "\033[0;32;32m------------------LoggerRegisterEND------------------\n\n\033[m");
    return 0;
}

int32_t balg_tba_config_show(const tba_config_t* c) {
    if (c == nullptr) return BALG_TBA_ECHECK;
    ZVIVS_SDK_Printf("\033[0;32;32m----------------tba_config----------------\n");
    std::printf("|%25s|%s|\n|%25s|%s|\n", "path", c->path, "version", c->version);
    const struct {
        const char* name;
        int32_t v;
    } rows[] = {{"max_rule_num", c->cap_param.max_rule_num},
                {"max_alarm_num", c->cap_param.max_alarm_num},
                {"max_od_obj_num", c->cap_param.max_od_obj_num},
                {"max_ot_obj_num", c->cap_param.max_ot_obj_num},
                {"max_record_frame_num", c->cap_param.max_record_frame_num},
                {"max_ot_traj_len", c->cap_param.max_ot_traj_len},
                {"add_alarm_obj_to_mot", c->cap_param.add_alarm_obj_to_mot},
                {"third_module", c->function_param.third_module},
                {"calibrate_enable", c->function_param.calibrate_enable},
                {"long_interval", c->hyper_param.long_interval},
                {"idle_jitter", c->hyper_param.idle_jitter},
                {"abnormal_jitter", c->hyper_param.abnormal_jitter},
                {"trajectory_filter_enable", c->hyper_param.trajectory_filter_enable},
                {"lib_rule_nr", c->lib_rule_nr}};
    for (const auto& r : rows) std::printf("|%25s|%10d|\n", r.name, r.v);
    for (int32_t i = 0; i < c->lib_rule_nr; ++i) {
        const balg_lib_rule_t& e = c->lib_rules[i];
        std::printf("|%2d|%30s| multi:%d id:%3d func:%#x states:%#x pos:%d filter_mode:%d|\n", i,
                    e.name, e.multi_handle, e.id, static_cast<unsigned>(e.iaa_func_type),
                    e.alarm_states, e.alarm_position, e.size_filter.mode);
    }
    ZVIVS_SDK_Printf("\033[m");
    return 0;
}

int32_t balg_tba_config_parse(tba_config_t* p_tba_config, const zvivs_alg_tba_create_t* prm,
                              int32_t flag) {
    BALG_CHECK(prm != nullptr, "(prm != NULL)", "balg_tba_get_json_config prm is null ");
    const char* model_path = prm->article_weight_path;
    BALG_CHECK(model_path != nullptr, "(model_path != NULL)",
               "balg_tba_get_json_config model_path is null ");
    const zvivs_alg_scene_info_t* scene = prm->scene;
    BALG_CHECK(scene != nullptr, "(scene != NULL)", "balg_tba_get_json_config scene is null ");
    BALG_CHECK(p_tba_config != nullptr, "(p_tba_config != NULL)",
               "balg_tba_get_json_config p_tba_config is null ");
    char json_name[BALG_TBA_MAX_NAME_LENGTH] = {0};
    BALG_CALL_T(
        json_get_name_by_scene(scene, prm->img_source_mode, json_name, BALG_TBA_MAX_NAME_LENGTH),
        "json_get_name_by_scene(scene, img_source_mode, json_name, BALG_TBA_MAX_NAME_LENGTH)");
    BALG_CALL_T(
        safe_path_combine(p_tba_config->path, BALG_TBA_MAX_PATH_LENGTH, model_path, json_name),
        "safe_path_combine(p_tba_config->path, BALG_TBA_MAX_PATH_LENGTH, model_path, json_name)");
    BALG_CALL(parse_json(p_tba_config));
    const zvivs_alg_tba_switch_t* sw = prm->capability ? prm->capability->switches : nullptr;
    p_tba_config->cap_param.article_disabled = sw ? sw->article_disabled : 0;
    p_tba_config->cap_param.attr_feat_disabled = sw ? sw->attr_feat_disabled : 0;
    p_tba_config->cap_param.db_compare_disabled = sw ? sw->db_compare_disabled : 0;
    if (p_tba_config->cap_param.article_disabled) BALG_CALL(cut_object_rule(p_tba_config));
    if (flag == 1) return balg_tba_config_show(p_tba_config);
    BALG_CALL(config_logger_register(p_tba_config));
    return 0;
}

int32_t update_tba_param_by_func_and_scene(tba_param_t* p) {
    const char* fn = "update_tba_param_by_func_and_scene";
    balg_basic_param_t& b = p->basic_param;
    p->custom_param.sensity = 5;
    if (b.func_type == ZVIVS_ALG_FUNC_TYPE_IVS) {
        if (b.scene_type == 17) {
            p->function_param.third_module &= ~1;
            BALG_LOGW(
                "[balg_tba] %s: switched third_module -> %d with func_type:%d, sub_func_type:%d "
                "and "
                "scene_type:%d\n",
                fn, p->function_param.third_module, b.func_type, b.sub_func_type, b.scene_type);
        }
        if (b.sub_func_type == 18) {
            p->custom_param.sensity = 9;
            p->function_param.third_module &= ~1;
            BALG_LOGW(
                "[balg_tba] %s: switched third_module -> %d, const_param sensity -> %d with "
                "func_type:%d, "
                "sub_func_type:%d\n",
                fn, p->function_param.third_module, p->custom_param.sensity, b.func_type,
                b.sub_func_type);
        }
        if (b.sub_func_type == 2 && b.scene_type == 25) {
            p->custom_param.sensity = 5;
            BALG_LOGW(
                "[balg_tba] %s: switched const_param sensity -> %d with func_type:%d, "
                "sub_func_type:%d, "
                "scene_type:%d\n",
                fn, p->custom_param.sensity, b.func_type, b.sub_func_type, b.scene_type);
        }
    }
    return 0;
}

int32_t balg_tba_param_show(const tba_param_t* p) {
    if (p == nullptr) return BALG_TBA_ECHECK;
    ZVIVS_SDK_Printf("\033[0;32;32m----------------tba_param----------------\n");
    const auto row = [](const char* name, int32_t v) { std::printf("|%25s|%10d|\n", name, v); };
    row("byte_size", p->byte_size);
    std::printf("basic_param\n");
    row("func_type", p->basic_param.func_type);
    row("sub_func_type", p->basic_param.sub_func_type);
    row("image_type", p->basic_param.image_type);
    row("scene_type", p->basic_param.scene_type);
    row("sub_scene", p->basic_param.sub_scene);
    row("channels", p->basic_param.channels);
    row("img_source_mode", p->basic_param.img_source_mode);
    row("width", p->basic_param.video_info.image.width);
    row("height", p->basic_param.video_info.image.height);
    row("rate", p->basic_param.video_info.rate);
    std::printf("cap_param\n");
    const balg_cap_param_t& c = p->cap_param;
    const int32_t caps[] = {c.max_rule_num,     c.max_alarm_num,      c.real_max_alarm_num,
                            c.max_od_obj_num,   c.max_ot_obj_num,     c.max_record_frame_num,
                            c.max_ot_traj_len,  c.max_sub_lib_num,    c.add_alarm_obj_to_mot,
                            c.article_disabled, c.attr_feat_disabled, c.db_compare_disabled};
    const char* capNames[] = {"max_rule_num",     "max_alarm_num",      "real_max_alarm_num",
                              "max_od_obj_num",   "max_ot_obj_num",     "max_record_frame_num",
                              "max_ot_traj_len",  "max_sub_lib_num",    "add_alarm_obj_to_mot",
                              "article_disabled", "attr_feat_disabled", "db_compare_disabled"};
    for (int i = 0; i < 12; ++i) row(capNames[i], caps[i]);
    std::printf("calibration_param\n");
    row("init_enable", p->calibration_param.init_param.enable);
    row("final_enable", p->calibration_param.final_param.enable);
    std::printf("hyper_param\n");
    row("long_interval", p->hyper_param.long_interval);
    row("idle_jitter", p->hyper_param.idle_jitter);
    row("abnormal_jitter", p->hyper_param.abnormal_jitter);
    row("trajectory_filter_enable", p->hyper_param.trajectory_filter_enable);
    std::printf("custom_param\n");
    row("priority_mode", p->custom_param.priority_mode);
    row("sensity", p->custom_param.sensity);
    row("EC_mode", p->custom_param.EC_mode);
    std::printf("function_param\n");
    row("third_module", p->function_param.third_module);
    row("scan_enable", p->function_param.scan_enable);
    row("scan_create_enable", p->function_param.scan_create_enable);
    std::printf("env_param\n");
    row("time_switch", p->env_param.time_switch);
    row("input_switch", p->env_param.input_switch);
    row("output_switch", p->env_param.output_switch);
    row("dump_switch", p->env_param.dump_switch);
    ZVIVS_SDK_Printf("\033[m");
    return 0;
}

int32_t balg_tba_param_parse(tba_param_t* p, const zvivs_alg_tba_create_t* prm,
                             const tba_config_t* cfg, int32_t flag) {
    BALG_CHECK(prm != nullptr, "(prm != NULL)", "balg_tba_param_parse prm is null");
    BALG_CHECK(cfg != nullptr, "(p_tba_config != NULL)",
               "balg_tba_param_parse p_tba_config is null");
    BALG_CHECK(prm->pvideo_info != nullptr, "(prm->pvideo_info != NULL)",
               "balg_tba_param_parse prm->pvideo_info is error");
    BALG_CHECK(prm->platform_config != nullptr, "(prm->platform_config != NULL)",
               "balg_tba_param_parse prm->platform_config is error");
    BALG_CHECK(prm->article_weight_path != nullptr, "(prm->article_weight_path != NULL)",
               "balg_tba_param_parse prm->article_weight_path is error");
    BALG_CHECK(prm->scene != nullptr, "(prm->scene != NULL)", "prm->scene is null");
    BALG_CHECK(prm->scene->byte_size == sizeof(zvivs_alg_scene_info_t),
               "(sizeof(zvivs_alg_scene_info_t) == (prm->scene->byte_size))",
               "prm->scene->byte_size is error");
    std::memset(p, 0, sizeof *p);
    p->byte_size = sizeof *p;
    p->p_src_path = prm->article_weight_path;
    std::snprintf(p->p_model_path, sizeof p->p_model_path, "%.255s", prm->article_weight_path);
    const zvivs_alg_scene_info_t& s = *prm->scene;
    balg_basic_param_t& b = p->basic_param;
    b.func_type = s.func;
    b.sub_func_type = s.sub_func;
    b.image_type = convert_image_type_to_alg(s.imagelight);
    b.scene_type = s.scene;
    b.sub_scene = s.subscene;
    b.channels = s.channels;
    b.img_source_mode = prm->img_source_mode;
    std::memcpy(b.platform_config, prm->platform_config, BALG_TBA_PLATFORM_CONFIG_SIZE);
    std::memcpy(&b.video_info, prm->pvideo_info, sizeof b.video_info);
    b.video_info.rate = balg_tba_fps(b.video_info.rate);

    balg_cap_param_t& c = p->cap_param;
    c = cfg->cap_param;
    const int32_t m = c.max_ot_obj_num > c.max_alarm_num ? c.max_ot_obj_num : c.max_alarm_num;
    c.max_alarm_num = c.real_max_alarm_num = c.max_ot_obj_num = m;
    if (c.max_ot_traj_len > BALG_TBA_MAX_OT_TRAJ_LEN) c.max_ot_traj_len = BALG_TBA_MAX_OT_TRAJ_LEN;
    p->function_param = cfg->function_param;
    p->custom_param = cfg->custom_param;
    p->hyper_param = cfg->hyper_param;
    p->calibration_param = cfg->calibration_param;

    if (const zvivs_alg_tba_capability_t* cap = prm->capability) {
        if (cap->max_alarm_num > 0 && cap->max_alarm_num <= c.max_alarm_num)
            c.real_max_alarm_num = cap->max_alarm_num;
        else
            BALG_LOGW("create prm max_alarm_num(%d), is not in (0,%d] please check prm\n",
                      cap->max_alarm_num, c.max_alarm_num);
        if (cap->max_rule_num > 0 && cap->max_rule_num <= c.max_rule_num)
            c.max_rule_num = cap->max_rule_num;
        else
            BALG_LOGW("create prm max_ruleno(%d) is not in (0,%d] please check prm\n",
                      cap->max_rule_num, c.max_rule_num);
        if (cap->max_ot_obj_num > 0 && cap->max_ot_obj_num <= c.max_ot_obj_num)
            c.max_ot_obj_num = cap->max_ot_obj_num;
        else
            BALG_LOGW("create prm max_ot_objno(%d) is not in (0,%d] please check prm\n",
                      cap->max_ot_obj_num, c.max_ot_obj_num);
        if (cap->max_od_obj_num > 0 && cap->max_od_obj_num <= c.max_od_obj_num)
            c.max_od_obj_num = cap->max_od_obj_num;
        else
            BALG_LOGW("create prm max_od_objno(%d) is not in (0,%d] please check prm\n",
                      cap->max_od_obj_num, c.max_od_obj_num);
        if (cap->switches != nullptr) {
            c.article_disabled = cap->switches->article_disabled;
            c.attr_feat_disabled = cap->switches->attr_feat_disabled;
            c.db_compare_disabled = cap->switches->db_compare_disabled;
        }
    }
    if (c.real_max_alarm_num < c.max_alarm_num) c.max_alarm_num = c.real_max_alarm_num;
    c.max_sub_lib_num = cfg->lib_rule_nr > c.max_rule_num ? cfg->lib_rule_nr : c.max_rule_num;
    BALG_CALL_T(update_tba_param_by_func_and_scene(p),
                "update_tba_param_by_func_and_scene(p_tba_param)");
    if (flag == 1) {
        BALG_CALL_T(env_debug_get(&p->env_param), "env_debug_get(&p_tba_param->env_param)");
        balg_tba_param_show(p);
    }
    return 0;
}

int32_t balg_tba_video_fps(const tba_param_t* p) {
    return p->basic_param.video_info.rate;  // kept in frames per second
}
