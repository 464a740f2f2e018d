// The plug-in's configuration file: capabilities for GetCap and the create check, the working
// configuration of a handle. The file is outside input: it is read as strict JSON, and a key of
// the wrong type refuses the whole file with a line naming the key and the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/path/CameraPath.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

using json = nlohmann::json;

constexpr const char* kDefaultCfgFile = "/usr/lib/ivs_model_cfg_cpu";
constexpr std::streamsize kMaxCfgBytes = 4 << 20;

// A refused file: the reader returns -2 after one log line.
struct BadFile {};

enum class Kind { Int, Text, U8 };

struct Key {
    const char* name;
    Kind kind;
    size_t off;
    int32_t def;
    const char* defText;
};

template <typename T>
T* at(void* base, size_t off) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(base) + off);
}

void copyText(char* dst, const std::string& s) {
    size_t n = s.size() < ZVIVS_IDS_TEXT_LEN - 1 ? s.size() : ZVIVS_IDS_TEXT_LEN - 1;
    memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// A numeric key as a 32-bit signed value: integers and booleans as such, floats truncated.
int32_t readInt(const json& obj, const char* key, int32_t def, const char* file) {
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    const json& v = *it;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            uint64_t u = v.get<uint64_t>();
            if (u <= (uint64_t)std::numeric_limits<int32_t>::max()) return (int32_t)u;
        } else {
            int64_t s = v.get<int64_t>();
            if (s >= std::numeric_limits<int32_t>::min() &&
                s <= std::numeric_limits<int32_t>::max())
                return (int32_t)s;
        }
        ZVIVS_IDS_ERR("ids cfg %s: key %s is out of the 32-bit range\n", file, key);
        throw BadFile{};
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (d > -2147483649.0 && d < 2147483648.0) return (int32_t)d;
        ZVIVS_IDS_ERR("ids cfg %s: key %s is out of the 32-bit range\n", file, key);
        throw BadFile{};
    }
    ZVIVS_IDS_ERR("ids cfg %s: key %s must be a number\n", file, key);
    throw BadFile{};
}

std::string readText(const json& obj, const char* key, const char* def, const char* file) {
    auto it = obj.find(key);
    if (it == obj.end()) return def ? def : "";
    if (!it->is_string()) {
        ZVIVS_IDS_ERR("ids cfg %s: key %s must be a string\n", file, key);
        throw BadFile{};
    }
    return it->get<std::string>();
}

const json& section(const json& obj, const char* key, const char* file, bool* present) {
    static const json kNull;
    auto it = obj.find(key);
    *present = it != obj.end();
    if (!*present) return kNull;
    if (!it->is_object()) {
        ZVIVS_IDS_ERR("ids cfg %s: section %s must be an object\n", file, key);
        throw BadFile{};
    }
    return *it;
}

void readKeys(const json& obj, const Key* keys, size_t n, void* base, const char* file) {
    for (size_t i = 0; i < n; ++i) {
        const Key& k = keys[i];
        switch (k.kind) {
            case Kind::Int:
                *at<int32_t>(base, k.off) = readInt(obj, k.name, k.def, file);
                break;
            case Kind::U8: {
                int32_t v = readInt(obj, k.name, k.def, file);
                if (v < 0 || v > 255) {
                    ZVIVS_IDS_ERR("ids cfg %s: key %s(%d) is out of the range 0..255\n", file,
                                  k.name, (int)v);
                    throw BadFile{};
                }
                *at<uint8_t>(base, k.off) = (uint8_t)v;
                break;
            }
            case Kind::Text:
                copyText(at<char>(base, k.off), readText(obj, k.name, k.defText, file));
                break;
        }
    }
}

#define KI(g, f, d) \
    { #f, Kind::Int, offsetof(g, f), d, nullptr }
#define KT(g, f, d) \
    { #f, Kind::Text, offsetof(g, f), 0, d }
#define KU(g, f, d) \
    { #f, Kind::U8, offsetof(g, f), d, nullptr }

const Key kOd[] = {KT(zvivs_ids_cfg_od_t, model_path, "./"),
                   KI(zvivs_ids_cfg_od_t, batch_size, 1),
                   KI(zvivs_ids_cfg_od_t, gpu_id, 0),
                   KI(zvivs_ids_cfg_od_t, obj_minwidht, 0),
                   KI(zvivs_ids_cfg_od_t, obj_minheight, 0),
                   KI(zvivs_ids_cfg_od_t, alg_type_valid, 0),
                   KI(zvivs_ids_cfg_od_t, func_type, 8),
                   KI(zvivs_ids_cfg_od_t, alg_type, 0),
                   KI(zvivs_ids_cfg_od_t, use_feat, 0),
                   KI(zvivs_ids_cfg_od_t, obj_confThreshold, 0),
                   KI(zvivs_ids_cfg_od_t, alg_fd_fill_in_od, 0),
                   KI(zvivs_ids_cfg_od_t, resize_width, 1),
                   KI(zvivs_ids_cfg_od_t, resize_height, 1),
                   KI(zvivs_ids_cfg_od_t, preprocess_mode, 0),
                   KI(zvivs_ids_cfg_od_t, preprocess_value, 0),
                   KI(zvivs_ids_cfg_od_t, is_output, 0)};
const Key kOt[] = {KT(zvivs_ids_cfg_ot_t, model_path, "./"),
                   KI(zvivs_ids_cfg_ot_t, batch_size, 1),
                   KI(zvivs_ids_cfg_ot_t, max_active_trk_obj_num, 0),
                   KI(zvivs_ids_cfg_ot_t, suppress_static_obj, 0),
                   KI(zvivs_ids_cfg_ot_t, preprocess_mode, 0),
                   KI(zvivs_ids_cfg_ot_t, preprocess_value, 0)};
const Key kOdCnn[] = {KT(zvivs_ids_cfg_od_ivs_cnn_t, model_path, "./"),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, batch_size, 1),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, obj_minwidht, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, obj_minheight, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, saveOutRegionObj, -1),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, gpu_id, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, output_instanceSegInfo, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, preprocess_mode, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, preprocess_value, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, modelprocess_mode, -1),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, is_output, 0),
                      KI(zvivs_ids_cfg_od_ivs_cnn_t, is_update_rule, 0)};
const Key kOtCnn[] = {KT(zvivs_ids_cfg_ot_ivs_cnn_t, model_path, "./"),
                      KI(zvivs_ids_cfg_ot_ivs_cnn_t, max_pic_num, 16),
                      KI(zvivs_ids_cfg_ot_ivs_cnn_t, max_active_trk_obj_num, 0),
                      KI(zvivs_ids_cfg_ot_ivs_cnn_t, alg_type, -1),
                      KI(zvivs_ids_cfg_ot_ivs_cnn_t, max_od_num, 0),
                      KI(zvivs_ids_cfg_ot_ivs_cnn_t, max_trajectory_num, 0)};
const Key kOdMov[] = {KT(zvivs_ids_cfg_od_cnn_mov_t, model_path, "./"),
                      KI(zvivs_ids_cfg_od_cnn_mov_t, is_output, 0),
                      KI(zvivs_ids_cfg_od_cnn_mov_t, is_output_with_ot, 0),
                      KI(zvivs_ids_cfg_od_cnn_mov_t, gen_fgbg_data, 0),
                      KI(zvivs_ids_cfg_od_cnn_mov_t, preprocess_mode, 0),
                      KI(zvivs_ids_cfg_od_cnn_mov_t, preprocess_value, 0)};
const Key kTba[] = {KT(zvivs_ids_cfg_tba_t, model_path, "./"),
                    KI(zvivs_ids_cfg_tba_t, batch_size, 1),
                    KI(zvivs_ids_cfg_tba_t, use_heatmap, 0),
                    KI(zvivs_ids_cfg_tba_t, alert_obj_policy, 0),
                    KI(zvivs_ids_cfg_tba_t, gpu_id, 0),
                    KI(zvivs_ids_cfg_tba_t, filter_surveillance_takeandleft, 0),
                    KI(zvivs_ids_cfg_tba_t, mount_angle, 0),
                    KI(zvivs_ids_cfg_tba_t, use_without_faoa, 1),
                    KI(zvivs_ids_cfg_tba_t, input_od_num, 0),
                    KI(zvivs_ids_cfg_tba_t, input_ot_num, 0),
                    KI(zvivs_ids_cfg_tba_t, output_obj_from_tba, 0),
                    KI(zvivs_ids_cfg_tba_t, preprocess_mode, 0),
                    KI(zvivs_ids_cfg_tba_t, modelprocess_mode, -1)};
const Key kFaoa[] = {KT(zvivs_ids_cfg_faoa_t, model_path, "./"), KI(zvivs_ids_cfg_faoa_t, fps, 0),
                     KI(zvivs_ids_cfg_faoa_t, resize_width, 0),
                     KI(zvivs_ids_cfg_faoa_t, resize_height, 0)};
const Key kMd[] = {KI(zvivs_ids_cfg_md_t, algType, 0), KI(zvivs_ids_cfg_md_t, preprocess_mode, 0),
                   KI(zvivs_ids_cfg_md_t, preprocess_value, 0)};
const Key kOdText[] = {KT(zvivs_ids_cfg_od_text_t, model_path, "./"),
                       KI(zvivs_ids_cfg_od_text_t, batch_size, 1),
                       KI(zvivs_ids_cfg_od_text_t, gpu_id, 0),
                       KI(zvivs_ids_cfg_od_text_t, obj_minwidht, 0),
                       KI(zvivs_ids_cfg_od_text_t, obj_minheight, 0),
                       KI(zvivs_ids_cfg_od_text_t, alg_type_valid, 0),
                       KI(zvivs_ids_cfg_od_text_t, alg_type, 0),
                       KI(zvivs_ids_cfg_od_text_t, obj_confThreshold, 0),
                       KI(zvivs_ids_cfg_od_text_t, preprocess_mode, 0),
                       KI(zvivs_ids_cfg_od_text_t, preprocess_value, 0),
                       KI(zvivs_ids_cfg_od_text_t, modelprocess_mode, -1)};
const Key kVpr[] = {KT(zvivs_ids_cfg_vpr_t, model_path, "./"),
                    KI(zvivs_ids_cfg_vpr_t, batch_size, 1),
                    KI(zvivs_ids_cfg_vpr_t, gpu_id, 0),
                    KI(zvivs_ids_cfg_vpr_t, preprocess_value, 0),
                    KI(zvivs_ids_cfg_vpr_t, alg_mode, 0),
                    KI(zvivs_ids_cfg_vpr_t, country_code, 0),
                    KI(zvivs_ids_cfg_vpr_t, area_code, 0),
                    KI(zvivs_ids_cfg_vpr_t, scene_type, 0),
                    KI(zvivs_ids_cfg_vpr_t, modelprocess_mode, -1)};
const Key kRv[] = {KI(zvivs_ids_cfg_rvfusion_t, max_video_obj, 100),
                   KI(zvivs_ids_cfg_rvfusion_t, max_radar_obj, 128),
                   KI(zvivs_ids_cfg_rvfusion_t, max_output_obj, 228),
                   KI(zvivs_ids_cfg_rvfusion_t, preprocess_value, 0),
                   KI(zvivs_ids_cfg_rvfusion_t, rv_fusion_method, 1)};
const Key kTr[] = {KT(zvivs_ids_cfg_tr_t, model_path, "./"),
                   KI(zvivs_ids_cfg_tr_t, preprocess_value, 0),
                   KI(zvivs_ids_cfg_tr_t, batch_size, 1), KI(zvivs_ids_cfg_tr_t, gpu_id, 0),
                   KI(zvivs_ids_cfg_tr_t, modelprocess_mode, -1)};
const Key kVote[] = {
    KU(zvivs_ids_cfg_vote_t, obj_max_num, 100), KU(zvivs_ids_cfg_vote_t, item_max_num, 10),
    KU(zvivs_ids_cfg_vote_t, update_mode, 0), KU(zvivs_ids_cfg_vote_t, vote_policy, 0),
    KU(zvivs_ids_cfg_vote_t, max_pic_num, 0)};

struct Group {
    const char* name;
    const Key* keys;
    size_t n;
    size_t off;
    size_t secondValue;  // offset of preprocess_value2 in the group, 0 when there is none
};

#define GROUP(n, k, f, s) \
    { n, k, sizeof(k) / sizeof(k[0]), offsetof(zvivs_ids_cfg_t, f), s }
const Group kGroups[] = {
    GROUP("od", kOd, od, 0),
    GROUP("ot", kOt, ot, 0),
    GROUP("od_ivs_cnn", kOdCnn, od_ivs_cnn, 0),
    GROUP("ot_ivs_cnn", kOtCnn, ot_ivs_cnn, 0),
    GROUP("od_cnn_mov", kOdMov, od_cnn_mov, 0),
    GROUP("tba", kTba, tba, 0),
    GROUP("faoa", kFaoa, faoa, 0),
    GROUP("md", kMd, md, 0),
    GROUP("od_text", kOdText, od_text, 0),
    GROUP("vpr", kVpr, vpr, offsetof(zvivs_ids_cfg_vpr_t, preprocess_value2)),
    GROUP("vpd", kVpr, vpd, offsetof(zvivs_ids_cfg_vpr_t, preprocess_value2)),
    GROUP("rvfusion", kRv, rvfusion, offsetof(zvivs_ids_cfg_rvfusion_t, preprocess_value2)),
    GROUP("tr", kTr, tr, offsetof(zvivs_ids_cfg_tr_t, preprocess_value2)),
    GROUP("common_vote", kVote, common_vote, 0),
    GROUP("cbir", kTr, cbir, offsetof(zvivs_ids_cfg_tr_t, preprocess_value2)),
};

// Common keys with the default that holds with "common" present and the one without it.
struct CommonKey {
    Key key;
    int32_t defAbsent;
    const char* defAbsentText;
};

#define CI(f, d, a) \
    { {#f, Kind::Int, offsetof(zvivs_ids_cfg_t, f), d, nullptr}, a, nullptr }
#define CT(f, d, a) \
    { {#f, Kind::Text, offsetof(zvivs_ids_cfg_t, f), 0, d}, 0, a }
// "\1" stands for the configuration file's own path.
const char kOwnPath[] = "\1";
const CommonKey kCommon[] = {
    CT(pipeline_cfg_file, kOwnPath, kOwnPath),
    CT(engine_file_path, "./", "./"),
    CT(platform_init_cfg_file, "", kOwnPath),
    CT(platform_init_cfg_file_prefix, "", ""),
    CI(loglevel, 11, 11),
    CI(debug, 0, 0),
    CI(queue_len_factor, 1, 1),
    CI(multi_image_type, 0, 0),
    CI(use_alg_scene, 0, 0),
    CI(alg_scene_func, 8, 8),
    CI(alg_scene_sub_func, 1, 1),
    CI(alg_scene, 0, 0),
    CI(alg_sub_scene, 0, 0),
    CI(alg_image_type, 0, 0),
    CI(alg_sensitivity, 60, 60),
    CI(threads_num, 2, 4),
    CI(threads_num_percpu, 2, 2),
    CI(threads_bind_cpu_delay_create, 1, 1),
    CI(threads_pri, 50, 50),
    CI(threads_policy, 2, 2),
    CI(scheduleByCamera, 0, 0),
    CI(use_nnie_policy, 0, 0),
    CI(container_channels, 1, 0),
    CI(enable_cfg_self_adaption, 0, 0),
    CI(image_type_update_channel, 0, 0),
    CI(multil_alg_need_light_type, 0, 0),  // with "common": the value of image_type_update_channel
    CI(perframe_result_alg_mask, 0, 0),
    CI(extend_queue_len, -1, -1),
};

// Reads, validates and parses the file; -2 with the reader's log lines on any refusal.
int32_t loadFile(const char* file, json* doc) {
    std::ifstream in(kv::cameraPath(file), std::ios::binary);
    if (!in) {
        ZVIVS_IDS_ERR("Open cfg file(%s) failed\n", file);
        return ZVIVS_VDS_EPARAM;
    }
    std::string text;
    char buf[4096];
    while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
        text.append(buf, (size_t)in.gcount());
        if ((std::streamsize)text.size() > kMaxCfgBytes) {
            ZVIVS_IDS_ERR("ids cfg %s is larger than %ld bytes\n", file, (long)kMaxCfgBytes);
            return ZVIVS_VDS_EPARAM;
        }
    }
    *doc = json::parse(text, nullptr, false, false);
    if (doc->is_discarded()) {
        ZVIVS_IDS_ERR("ids cfg %s is not a valid json file\n", file);
        return ZVIVS_VDS_EPARAM;
    }
    return 0;
}

const json* configOf(const json& doc, const char* file) {
    auto it = doc.is_object() ? doc.find("config") : doc.end();
    if (!doc.is_object() || it == doc.end() || !it->is_object()) {
        ZVIVS_IDS_ERR("invalid config file(%s), no config section in it\n", file);
        return nullptr;
    }
    return &*it;
}

int32_t clampOr(int32_t v, int32_t lo, int32_t hi, int32_t def) {
    return v < lo || v > hi ? def : v;
}

void readCaps(const json& caps, zvivs_caps_t* c, const char* file) {
    c->support_rel_coordinate = readInt(caps, "support_rel_coordinate", 1, file);
    c->scene_mask = (uint32_t)readInt(caps, "pipeline_type", 16, file);
    c->func_mask = (int64_t)readInt(caps, "func_mask", 0, file);
    c->source_mode = readInt(caps, "source_mode", 1, file);
    c->schedule_mode = readInt(caps, "schedule_mode", 3, file);
    if ((c->schedule_mode & 3) == 0) {
        ZVIVS_IDS_WARN("schedule_mode is not sync or async ! default async!\n");
        c->schedule_mode = 2;
    }
    c->batch_size = clampOr(readInt(caps, "batch_size", 16, file), 1, 16, 16);
    c->max_channel_nr = clampOr(readInt(caps, "max_channel_nr", c->batch_size, file), 1, 16, 16);
    c->max_rule_nr = clampOr(readInt(caps, "max_rule_nr", 20, file), 1, 20, 20);
    c->max_alert_nr = clampOr(readInt(caps, "max_alert_nr", 100, file), 1, 100, 100);
    c->chip_id = readInt(caps, "chip_id", 0, file);
}

void readAlgCaps(const json& algCaps, zvivs_alg_caps_t* out, const char* file) {
    readInt(algCaps, "is_channel_avaliable", 0, file);
    int32_t num = readInt(algCaps, "supported_channel_num", 0, file);
    if (num > 15) num = 16;
    if (num < 0) num = 0;
    out->supported_channel_num = num;
    if (num == 0) return;
    auto it = algCaps.find("supported_channels");
    if (it == algCaps.end() || !it->is_array() || it->size() < (size_t)num) {
        ZVIVS_IDS_ERR("ids cfg %s: supported_channels must be an array of %d entries\n", file, num);
        throw BadFile{};
    }
    for (int32_t i = 0; i < num; ++i) {
        json one = json::object();
        one["v"] = (*it)[(size_t)i];
        out->supported_channels[i] = readInt(one, "v", 0, file);
    }
}

void readTbaAttrTypes(const json& entry, zvivs_ids_cfg_tba_t* tba, const char* file) {
    for (int32_t& t : tba->output_attr_type) t = -1;
    auto it = entry.find("output_attr_type");
    if (it != entry.end() && it->is_array()) {
        tba->output_attr_type_num = 0;
        for (size_t i = 0; i < it->size(); ++i) {
            json one = json::object();
            one["output_attr_type"] = (*it)[i];
            int32_t v = readInt(one, "output_attr_type", 0, file);
            if (v < 1 || v > 212) {
                ZVIVS_IDS_ERR("TBA output_attr_type(%d) invalid, should be in range(%d, %d)", v, 0,
                              213);
                continue;
            }
            if (tba->output_attr_type_num >= ZVIVS_IDS_TBA_ATTR_SLOTS) {
                ZVIVS_IDS_WARN("TBA output_attr_type(%d) ignored: only %d types are kept\n", v,
                               ZVIVS_IDS_TBA_ATTR_SLOTS);
                continue;
            }
            tba->output_attr_type[tba->output_attr_type_num++] = v;
        }
        return;
    }
    tba->output_attr_type[0] = readInt(entry, "output_attr_type", -1, file);
    tba->output_attr_type_num = 1;
    int32_t v = tba->output_attr_type[0];
    if (v > 212 || v < -1 || v == 0) {
        tba->output_attr_type[0] = -1;
        tba->output_attr_type_num = 0;
    }
}

void readWorking(const json& config, zvivs_ids_cfg_t* cfg, const char* file) {
    bool has = false;
    const json& common = section(config, "common", file, &has);
    for (const CommonKey& ck : kCommon) {
        const Key& k = ck.key;
        if (k.kind == Kind::Int) {
            int32_t def = has ? k.def : ck.defAbsent;
            if (has && strcmp(k.name, "multil_alg_need_light_type") == 0)
                def = cfg->image_type_update_channel;
            *at<int32_t>(cfg, k.off) = has ? readInt(common, k.name, def, file) : def;
        } else {
            const char* def = has ? k.defText : ck.defAbsentText;
            std::string v = has ? readText(common, k.name, def, file) : std::string(def);
            if (v == kOwnPath) v = file;
            copyText(at<char>(cfg, k.off), v);
        }
    }
    if (has && (cfg->container_channels < 1 || cfg->container_channels > 8))
        cfg->container_channels = 1;

    auto algs = config.find("algs");
    if (algs != config.end() && !algs->is_array()) {
        ZVIVS_IDS_ERR("ids cfg %s: algs must be an array\n", file);
        throw BadFile{};
    }
    if (algs == config.end() || algs->empty()) {
        ZVIVS_IDS_ERR("no algs config in this config file\n");
    } else {
        for (const json& entry : *algs) {
            if (!entry.is_object()) {
                ZVIVS_IDS_ERR("ids cfg %s: an algs entry must be an object\n", file);
                throw BadFile{};
            }
            std::string name = readText(entry, "alg_name", "", file);
            for (const Group& g : kGroups) {
                if (name != g.name) continue;
                void* base = at<uint8_t>(cfg, g.off);
                readKeys(entry, g.keys, g.n, base, file);
                if (g.secondValue) {
                    size_t first = g.secondValue - sizeof(int32_t);
                    *at<int32_t>(base, g.secondValue) = *at<int32_t>(base, first);
                }
                if (base == &cfg->tba) readTbaAttrTypes(entry, &cfg->tba, file);
                break;
            }
        }
    }
    bool hasAlgCaps = false;
    const json& algCaps = section(config, "alg_caps", file, &hasAlgCaps);
    cfg->is_channel_avaliable = hasAlgCaps ? readInt(algCaps, "is_channel_avaliable", 0, file) : 0;
}

// Reads the file's "config" section with read(config); every refusal is -2 after its line.
template <typename Read>
int32_t readConfig(const char* file, Read read, void (*valid)(void*), void* arg) {
    try {
        json doc;
        if (loadFile(file, &doc) != 0) return ZVIVS_VDS_EPARAM;
        if (valid) valid(arg);
        const json* config = configOf(doc, file);
        if (!config) return ZVIVS_VDS_EPARAM;
        return read(*config);
    } catch (const BadFile&) {
        return ZVIVS_VDS_EPARAM;
    } catch (const std::exception& e) {
        ZVIVS_IDS_ERR("ids cfg %s refused: %s\n", file, e.what());
        return ZVIVS_VDS_EPARAM;
    }
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_GetCfgFilePath(const char* path, const char** chosen) {
    if (!chosen) {
        ZVIVS_IDS_ERR("parameter ppCfgFile(%p) is null\n", (void*)chosen);
        return ZVIVS_VDS_EPARAM;
    }
    if (path) {
        *chosen = path;
        return 0;
    }
    zvivs_ids_module_t* m = ZVIVS_IDS_GetModule();
    if (m->cfg_file) {
        *chosen = m->cfg_file;
        return 0;
    }
    const char* env = getenv("IVS_CFG_FILE");
    if (env) {
        ZVIVS_IDS_INFO("cfgname:%s\n", env);
        *chosen = env;
        return 0;
    }
    ZVIVS_IDS_WARN("Can't getenv:IVS_CFG_FILE, ZVIVS_SetCfgFileInfo must be called!\n");
    *chosen = kDefaultCfgFile;
    return 0;
}

int32_t ZVIVS_IDS_GetCapsFromJSON(const char* file, zvivs_caps_t* caps) {
    if (!file || !caps) {
        ZVIVS_IDS_ERR("Parameter pFile(%p) or pCap(%p) is null\n", (const void*)file, (void*)caps);
        return ZVIVS_VDS_EPARAM;
    }
    auto setSize = [](void* c) { static_cast<zvivs_caps_t*>(c)->byte_size = ZVIVS_CAPS_BYTES; };
    return readConfig(
        file,
        [&](const json& config) {
            bool has = false;
            const json& c = section(config, "caps", file, &has);
            if (!has) {
                ZVIVS_IDS_ERR("invalid config file(%s), no caps section in config section\n", file);
                return ZVIVS_VDS_EPARAM;
            }
            readCaps(c, caps, file);
            bool hasAlgCaps = false;
            const json& algCaps = section(config, "alg_caps", file, &hasAlgCaps);
            if (hasAlgCaps) {
                if (!caps->alg_caps)
                    ZVIVS_IDS_WARN(
                        "there are alg caps in config file, but pcap->alg_caps is null\n");
                else
                    readAlgCaps(algCaps, static_cast<zvivs_alg_caps_t*>(caps->alg_caps), file);
            }
            return 0;
        },
        setSize, caps);
}

int32_t ZVIVS_IDS_GetCaps(const char* path, zvivs_caps_t* caps) {
    if (!caps) {
        ZVIVS_IDS_ERR("parameter pCap(%p) is null\n", (void*)caps);
        return ZVIVS_VDS_EPARAM;
    }
    const char* file = nullptr;
    ZVIVS_IDS_GetCfgFilePath(path, &file);
    int32_t st = ZVIVS_IDS_GetCapsFromJSON(file, caps);
    if (st != 0) ZVIVS_IDS_ERR("Get caps from json file failed, status:%d\n", st);
    return st;
}

int32_t ZVIVS_IDS_GetCfgFromJSON(const char* file, zvivs_ids_cfg_t* cfg) {
    if (!file || !cfg) {
        ZVIVS_IDS_ERR("Parameter pFile(%p) or pCfg(%p) is NULL\n", (const void*)file, (void*)cfg);
        return ZVIVS_VDS_EPARAM;
    }
    return readConfig(
        file,
        [&](const json& config) {
            readWorking(config, cfg, file);
            return 0;
        },
        nullptr, nullptr);
}

int32_t ZVIVS_IDS_GetCfgs(const char* path, zvivs_ids_cfg_t* cfg) {
    if (!cfg) {
        ZVIVS_IDS_ERR("parameter pCfg(%p) is null\n", (void*)cfg);
        return ZVIVS_VDS_EPARAM;
    }
    const char* file = nullptr;
    ZVIVS_IDS_GetCfgFilePath(path, &file);
    int32_t st = ZVIVS_IDS_GetCfgFromJSON(file, cfg);
    if (st != 0) {
        ZVIVS_IDS_ERR("Get caps from json file failed, status:%d\n", st);
        return st;
    }
    if (cfg->enable_cfg_self_adaption == 1) {
        memset(cfg->ids_cfg_file_path, 0, sizeof(cfg->ids_cfg_file_path));
        ZVIVS_IDS_GetCfgFilePath(path, &file);
        const char* slash = strrchr(file, '/');
        if (!slash) {
            ZVIVS_IDS_ERR("Failed to extract cfg file path from cfg file full name!!!\n");
        } else if ((size_t)(slash - file + 1) > ZVIVS_IDS_TEXT_LEN - 1) {
            ZVIVS_IDS_ERR("cfg file directory of %s is longer than %d characters\n", file,
                          ZVIVS_IDS_TEXT_LEN - 1);
        } else {
            memcpy(cfg->ids_cfg_file_path, file, (size_t)(slash - file + 1));
            ZVIVS_IDS_INFO("ids_cfg_file_path=%s\n", cfg->ids_cfg_file_path);
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_CheckCapsWithCfg(const char* path, zvivs_caps_t* caps) {
    if (!caps) {
        ZVIVS_IDS_ERR("parameter pFile(%p) or pCap(%p) is null\n", (const void*)path, (void*)caps);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_caps_t file;
    memset(&file, 0, sizeof(file));
    uint8_t algCaps[1024];
    memset(algCaps, 0, sizeof(algCaps));
    file.alg_caps = algCaps;
    int32_t st = ZVIVS_IDS_GetCaps(path, &file);
    if (st != 0) {
        ZVIVS_IDS_ERR("Get caps from cfg file failed, status:%d\n", st);
        return st;
    }
    if (caps->max_channel_nr > file.max_channel_nr) {
        ZVIVS_IDS_ERR("set cap max_channel_nr is illegal:%d!, legal channel nr is [1, %d]\n",
                      caps->max_channel_nr, file.max_channel_nr);
        return ZVIVS_VDS_EPARAM;
    }
    if ((caps->schedule_mode != 1 && caps->schedule_mode != 2) ||
        (caps->schedule_mode & file.schedule_mode) == 0) {
        ZVIVS_IDS_WARN("schedule mode caps error , default async!\n");
        caps->schedule_mode = 2;
    }
    if ((caps->source_mode != 1 && caps->source_mode != 2) ||
        (caps->source_mode & file.source_mode) == 0) {
        ZVIVS_IDS_WARN("source mode caps error , default video!\n");
        caps->source_mode = 1;
    }
    if (file.func_mask != 0 && caps->func_mask != 0)
        caps->func_mask &= file.func_mask;
    else
        caps->func_mask |= file.func_mask;
    static const uint32_t kScenes[] = {0x4, 0x8, 0x10, 0x100000, 0x200000, 0x400000};
    bool known = false;
    for (uint32_t s : kScenes) known = known || caps->scene_mask == s;
    if (!known || (caps->scene_mask & file.scene_mask) == 0) {
        ZVIVS_IDS_ERR("Error scene_mask(%d)\n", (int)caps->scene_mask);
        return ZVIVS_VDS_EPARAM;
    }
    return 0;
}

}  // extern "C"
