// Capabilities from the deployed package: the graph file, the business operator's configuration
// and the algorithm configuration of "integration_io"; and the custom algorithm configuration.
#include <fstream>
#include <sstream>

#include "platform/path/CameraPath.h"
#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsPipeInfo.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace ids_api {

// Compares the whole mask, not single bits: 0x10 gives a name, but 0x30, which has the bits of two
// scenes, gives the empty string. GetCaps and InitAlgorithm both call this, so the same mask leads
// to the same pipeline in both.
std::string IntegrationResultName(uint32_t scene_mask) {
    switch (scene_mask) {
        case 0x10:
            return "integration_result_article";
        case 0x20:
            return "integration_result_od";
        case 0x40:
            return "integration_result_oa";
        case 0x1000:
            return "integration_result_feature";
        case 0x100000:
            return "integration_result_custom_1";
        case 0x200000:
            return "integration_result_custom_2";
        case 0x400000:
            return "integration_result_custom_3";
        default:
            return std::string();
    }
}

namespace {

// "max_ruleno"/"max_alarmno" lines of the algorithm configuration, read as text; a value that is
// not a number takes the default. False for a line without the key.
bool ReadLimitLine(const std::string& line, const char* key, int32_t hi, int32_t& out) {
    // A plain text search, so the key is found anywhere in the line, with or without quotes.
    if (line.find(key) == std::string::npos) return false;
    size_t colon = line.find(':');
    long v = 0;
    if (colon != std::string::npos) {
        const char* s = line.c_str() + colon + 1;
        char* end = nullptr;
        // Conversion skips blanks and stops at the first character that is not a digit, so a
        // trailing comma does no harm. A quoted number stops at once, leaves end equal to s and
        // counts as 0.
        v = std::strtol(s, &end, 10);
        if (end == s) v = 0;
    }
    // Everything outside 1 to hi becomes hi, not the nearest bound. With hi = 64, the text ": 32,"
    // gives 32, while 0, -5 and 65 all give 64. A number too large for long is clamped by strtol
    // and ends up as hi too.
    out = (v >= 1 && v <= hi) ? static_cast<int32_t>(v) : hi;
    return true;
}

// Returns false both for a file that cannot be opened and for one that is not JSON; opened tells
// the caller which it was. doc is usable only after true.
bool ReadJsonFile(const std::string& path, nlohmann::json& doc, bool& opened) {
    std::ifstream in(kv::cameraPath(path));
    opened = static_cast<bool>(in);
    if (!opened) return false;
    doc = nlohmann::json::parse(in, nullptr, false);
    return !doc.is_discarded();
}

}  // namespace

// Fills the record in layers: fixed defaults, then the camera count from the graph, then the
// business configuration, then the rule and alarm limits. A graph that cannot be found, opened or
// parsed is an error; the later sources are optional and leave the earlier values standing.
// scene_mask is an input and must be set before the call.
int32_t ZVIVS_IDS_GetCaps(const char* path, zvivs_caps_t* caps) {
    if (!caps) {
        IDS_API_LOG(ERROR) << "param caps(" << static_cast<void*>(caps) << ") is null";
        return ZVIVS_VDS_EPARAM;
    }
    // The defaults come first so that each later source can be skipped. They are also already in
    // the record when the function returns one of the errors below.
    caps->byte_size = 1024;
    caps->schedule_mode = 2;
    caps->max_channel_nr = kMaxChannel;
    caps->max_rule_nr = kMaxRule;
    caps->max_alert_nr = kMaxAlert;
    caps->support_rel_coordinate = 1;
    caps->batch_size = kMaxChannel;
    caps->source_mode = 1;
    std::string graph;
    if (ZVIVS_IDS_GetCfgFilePath(path, graph) != 0) {
        IDS_API_LOG(ERROR) << " IDS Get Cfg File Path failed";
        return ZVIVS_VDS_EPARAM;
    }
    {
        // Opened only to give an unreadable graph its own error code, distinct from one that does
        // not parse. The scope closes the stream before ParsePipeline opens the path.
        std::ifstream probe(kv::cameraPath(graph));
        if (!probe) {
            IDS_API_LOG(ERROR) << "Failed to open graph_proto file:" << graph;
            return ZVIVS_IDS_EGRAPHFILE;
        }
    }
    IDS_API_LOG(WARN) << "Successed to open cfg file:" << graph;
    zvai::IdsPipelineInfo ids_info;
    int32_t parsed = -1;
    try {
        parsed = zvai::ParsePipeline(kv::cameraPath(graph), ids_info);
    } catch (const std::exception& e) {
        IDS_API_LOG(ERROR) << "graph file: " << e.what();
    }
    if (parsed != 0) {
        IDS_API_LOG(ERROR) << "ParsePipeline failed";
        return ZVIVS_VDS_EPARAM;
    }
    // Uses the mask the caller passed in. A mask filled in later from the business configuration
    // does not change the pipeline looked up here.
    std::string name = IntegrationResultName(caps->scene_mask);
    IDS_API_LOG(WARN) << "scene_mask:" << caps->scene_mask << "; pipeline_name:" << name
                      << "is selected!";

    zvai::PipeInfo info;
    zvai::GraphInfo gi;
    zvai::BusinessOpInfo bi;
    std::string model_dir;
    // If this fails, the directories stay empty and both configuration steps below are skipped,
    // yet the function still returns 0.
    if (info.Initialize(kv::cameraPath(graph), name) == 0) {
        info.GetGraphInfo(&gi);
        info.GetBusinessOpInfo(&bi);
        info.GetModelDir("integration_io", &model_dir);
    }
    IDS_API_LOG(WARN) << "graph info: max_camera_count " << gi.max_camera_count << ", async_depth "
                      << gi.async_depth << ", graph_name " << gi.graph_name << ", alg_conf_file "
                      << gi.alg_conf_file;
    // Counts from 1 to kMaxChannel are taken as they are; others fall back to kMaxChannel. Both
    // fields are set together because the engine is created with batch_size as its camera count,
    // so it should match the advertised number of channels.
    if (gi.max_camera_count < 1 || gi.max_camera_count > kMaxChannel) {
        IDS_API_LOG(WARN) << "graph max_camera_count ( " << gi.max_camera_count
                          << ") error, batch_size and max_channel_nr use default:" << kMaxChannel;
        caps->max_channel_nr = caps->batch_size = kMaxChannel;
    } else {
        caps->max_channel_nr = caps->batch_size = gi.max_camera_count;
    }

    if (!bi.business_op_conf_dir.empty()) {
        std::string conf =
            BusinessConfPath(DirPrefix(graph), bi.business_op_conf_dir, bi.business_op_conf_file);
        IDS_API_LOG(INFO) << "try to open busiOpConfPath:" << conf;
        nlohmann::json doc;
        bool opened = false;
        zvai::IdsBusinessCfg cfg;
        // Three failures are told apart only in the log: not opened, not JSON, and values of the
        // wrong kind. In each case nothing is taken over, because cfg is used only after a
        // complete read.
        if (!ReadJsonFile(conf, doc, opened)) {
            if (!opened)
                IDS_API_LOG(WARN) << "busiOpConfPath open failed!!!";
            else
                IDS_API_LOG(WARN) << "busiOpConfPath:" << conf << " is not a valid json file";
        } else if (zvai::ReadIdsBusinessCfg(doc, cfg) != 0) {
            IDS_API_LOG(WARN) << "busiOpConfPath:" << conf << " holds values of the wrong kind";
        } else {
            IDS_API_LOG(INFO) << doc.dump(2);
            zvpipe::SetDefaultLogLevel(cfg.loglevel);
            IDS_API_LOG(INFO) << "Set loglevel to " << cfg.loglevel;
            // A nonzero mask from the caller wins; the configured one only fills a gap.
            if (caps->scene_mask == 0) caps->scene_mask = static_cast<uint32_t>(cfg.scene_mask);
            caps->schedule_mode = cfg.schedule_mode;
            caps->source_mode = cfg.source_mode;
            ExternalResultMem(caps) = cfg.external_result_mem;
            InputPicType(caps) = cfg.input_type;
            caps->support_rel_coordinate = cfg.support_rel_coordinate;
            {
                // InitAlgorithm reads these two from the module, not from the capability record,
                // so they take effect only when this function has run before the 0x2000 command.
                std::lock_guard<std::mutex> lock(Module().lock);
                Module().set_plat_conf_root = cfg.set_plat_conf_root;
                Module().pre_debug_cmd = cfg.pre_debug_cmd;
            }
            // Only the two lowest bits are tested, and either one is enough. A value of 4 has
            // neither and becomes 2, while 6 has one of them and stays 6, upper bit included.
            if ((caps->schedule_mode & 3) == 0) {
                IDS_API_LOG(WARN) << "schedule_mode(" << caps->schedule_mode
                                  << ") is not sync or async ! default as async!";
                caps->schedule_mode = 2;
            }
            // The same test on the low bits, but with 1 as the fallback: 4 becomes 1, and 3 stays
            // 3.
            if ((caps->source_mode & 3) == 0) {
                IDS_API_LOG(WARN) << "source_mode(" << caps->source_mode
                                  << ") is not video or pic ! default as video!";
                caps->source_mode = 1;
            }
            if (caps->support_rel_coordinate > 1) {
                IDS_API_LOG(WARN) << "support_rel_coordinate(" << caps->support_rel_coordinate
                                  << ") is not 0 or 1 ! default as 1!";
                caps->support_rel_coordinate = 1;
            }
        }
    }

    // Without a model directory for "integration_io" there is no limits file to look for, and the
    // default rule and alarm limits remain.
    if (!model_dir.empty()) {
        std::string expand;
        {
            // expandDir may be changed by SetCustomAlgCfgInfo on another thread, so it is copied
            // under the lock and used afterwards.
            std::lock_guard<std::mutex> lock(Module().lock);
            expand = Module().expandDir;
        }
        // An expansion directory moves the lookup there: "/a/b" and "od" give "/a/b/model/od".
        if (!expand.empty()) model_dir = expand + "/model/" + model_dir;
        std::string file =
            gi.alg_conf_file.empty() ? std::string("alg_conf.json") : gi.alg_conf_file;
        std::string alg = model_dir + "/" + file;
        // A relative directory is taken as relative to the graph file, so "models/od" gets the
        // graph's directory prefix in front. An absolute one, such as a path built from an
        // absolute expansion directory, is left alone.
        if (model_dir[0] != '/') alg = DirPrefix(graph) + alg;
        IDS_API_LOG(INFO) << "try to open algConfPath:" << alg;
        std::ifstream in(kv::cameraPath(alg));
        std::string line;
        // If the file did not open, the loop body does not run and the defaults stay. When a key
        // appears on several lines, the last one counts.
        while (in && std::getline(in, line)) {
            int32_t value = 0;
            if (ReadLimitLine(line, "max_ruleno", kMaxRule, value)) {
                caps->max_rule_nr = value;
                IDS_API_LOG(INFO) << "pCap->max_rule_nr:" << value;
            }
            if (ReadLimitLine(line, "max_alarmno", kMaxAlert, value)) {
                caps->max_alert_nr = value;
                IDS_API_LOG(INFO) << "pCap->max_alert_nr:" << value;
            }
        }
    }
    return 0;
}

// Clears the caller's record and fills it again through ZVIVS_IDS_GetCaps. Only scene_mask,
// caller_word, alg_caps and pcfg_file survive the clearing; anything else the caller put in is
// lost.
int32_t GetCap(zvivs_caps_t* caps) {
    if (!caps) {
        IDS_API_LOG(ERROR) << "pCap"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (caps->pcfg_file)
        IDS_API_LOG(WARN) << "pCap->pcfg_file:" << caps->pcfg_file
                          << ", this cfg_file is not recommended!";
    // These four have to be saved before the memset. Another field the caller is meant to supply
    // must be added both here and to the restore lines below.
    uint32_t scene = caps->scene_mask;
    uint64_t w696 = caps->caller_word;
    void* w728 = caps->alg_caps;
    const char* file = caps->pcfg_file;
    std::memset(caps, 0, sizeof *caps);
    caps->scene_mask = scene;
    caps->caller_word = w696;
    caps->alg_caps = w728;
    caps->pcfg_file = file;
    // scene_mask must be back in place by now, since the pipeline is chosen from it. On failure
    // the record is not restored and holds whatever had been filled in.
    int32_t status = ZVIVS_IDS_GetCaps(file, caps);
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Get caps from cfg file failed, status:" << status;
        return status;
    }
    IDS_API_LOG(WARN) << "\n[vds get cap info]: byte_size " << caps->byte_size << ", schedule_mode "
                      << caps->schedule_mode << ", batch_size " << caps->batch_size
                      << ", scene_mask " << caps->scene_mask << ", source_mode "
                      << caps->source_mode << ", max_channel_nr " << caps->max_channel_nr
                      << ", max_rule_nr " << caps->max_rule_nr << ", max_alert_nr "
                      << caps->max_alert_nr << ", support_rel_coordinate "
                      << caps->support_rel_coordinate << ", chip_id " << caps->chip_id;
    return 0;
}

// Every line of the validation names it, also those written from its inner checks.
#define IDS_EXPAND_LOG(level) IDS_API_LOG_AS(level, "ZVIVS_IDS_Validate_ExpandJson")

// Checks the shape of the expansion document and stores nothing. "expand" holds entries with
// op_type, instance_cnt and model_map, and the count must equal the size of the map. InitAlgorithm
// calls this before it creates an engine and returns the status to its own caller.
int32_t ZVIVS_IDS_Validate_ExpandJson(const nlohmann::json& value) {
    try {
        if (!value.is_object() || !value.contains("expand")) {
            IDS_EXPAND_LOG(ERROR) << "lack of keyWord: expand in Json";
            return ZVIVS_VDS_EPARAM;
        }
        const nlohmann::json& expand = value["expand"];
        // Visits a value the way the checks need it: null has no elements, an array or object has
        // its members, anything else is a single element. The first nonzero status ends the walk.
        // For an object the values are visited, so an entry placed directly under "expand",
        // without a list around it, is refused because its op_type string is itself taken for an
        // entry.
        auto each = [](const nlohmann::json& v, auto fn) -> int32_t {
            if (v.is_null()) return 0;
            if (v.is_array() || v.is_object()) {
                for (const auto& e : v) {
                    int32_t s = fn(e);
                    if (s != 0) return s;
                }
                return 0;
            }
            return fn(v);
        };
        int32_t status = each(expand, [&](const nlohmann::json& entry) -> int32_t {
            if (!entry.is_object() || !entry.contains("op_type")) {
                IDS_EXPAND_LOG(ERROR) << "lack of keyWord: op_type in Json";
                return ZVIVS_VDS_EPARAM;
            }
            if (!entry.contains("instance_cnt")) {
                IDS_EXPAND_LOG(ERROR) << "lack of keyWord: instance_cnt in Json";
                return ZVIVS_VDS_EPARAM;
            }
            if (!entry.contains("model_map")) {
                IDS_EXPAND_LOG(ERROR) << "lack of keyWord: model_map in Json";
                return ZVIVS_VDS_EPARAM;
            }
            const nlohmann::json& map = entry["model_map"];
            // Counts the way the helper above visits: 0 for null, the member count for an array or
            // object, 1 for a single value. The two must agree, or the comparison below would not
            // match the models really walked.
            int64_t size = map.is_null()                         ? 0
                           : (map.is_array() || map.is_object()) ? static_cast<int64_t>(map.size())
                                                                 : 1;
            int64_t count = zvpipe::JsonNumber<int64_t>(entry["instance_cnt"]);
            // Two models with instance_cnt 2 pass; the same two with 3 are refused. A null map
            // passes only with a count of 0.
            if (size != count) {
                IDS_EXPAND_LOG(ERROR) << "The model_map cnt is not equal instanc_cnt!";
                return ZVIVS_VDS_EPARAM;
            }
            // The list serves the checks and the size line in the log; it is dropped when the
            // entry is done.
            std::vector<zvai::ExpandModelEntry> models;
            int32_t s = each(map, [&](const nlohmann::json& m) -> int32_t {
                zvai::ExpandModelEntry e;
                // A missing key or device_id gets only a warning and keeps the default, whereas a
                // missing value refuses the document.
                if (!m.is_object() || !m.contains("key"))
                    IDS_EXPAND_LOG(WARN)
                        << "lack of keyWord: key in Json, set to 0 for default value";
                else
                    e.key = zvpipe::JsonNumber<int32_t>(m["key"]);
                // The object test is repeated because the check above merely warns. After it m is
                // known to be an object, so device_id can be looked up directly.
                if (!m.is_object() || !m.contains("value")) {
                    IDS_EXPAND_LOG(ERROR) << "lack of keyWord: value in Json";
                    return ZVIVS_VDS_EPARAM;
                }
                // Throws if the value is not a string; the handler at the end turns that into a
                // parameter error.
                e.value = m["value"].get<std::string>();
                if (!m.contains("device_id"))
                    IDS_EXPAND_LOG(WARN)
                        << "lack of keyWord: device_id in Json, set to 0 for default value";
                else
                    e.device_id = zvpipe::JsonNumber<int32_t>(m["device_id"]);
                models.push_back(e);
                return 0;
            });
            if (s != 0) return s;
            IDS_EXPAND_LOG(INFO) << "expandVal.opType       = "
                                 << entry["op_type"].get<std::string>();
            IDS_EXPAND_LOG(INFO) << "expandVal instanceCnt  = " << count;
            IDS_EXPAND_LOG(INFO) << "expandVal model size   = " << models.size();
            return 0;
        });
        if (status != 0) return status;
    } catch (const std::exception& e) {
        // A key of the wrong kind: the file is refused like a missing key.
        IDS_EXPAND_LOG(ERROR) << "expand.json holds a value of the wrong kind: " << e.what();
        return ZVIVS_VDS_EPARAM;
    }
    IDS_EXPAND_LOG(INFO) << "validate jsonVal(expand.json) success";
    return 0;
}

#undef IDS_EXPAND_LOG

// Takes over a custom configuration for the whole module. Only JSON syntax is checked here; the
// structure is checked when InitAlgorithm runs. The directory affects later GetCaps calls and the
// model directory of later set-ups, not a pipeline already created.
int32_t SetCustomAlgCfgInfo(const void* pAlgPath) {
    if (!pAlgPath) {
        IDS_API_LOG(ERROR) << "pAlgPath"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    const char* path = nullptr;
    // The path pointer sits at byte 8 of the untyped record and is copied out bytewise, so the
    // record needs no declared type here.
    std::memcpy(&path, static_cast<const uint8_t*>(pAlgPath) + 8, sizeof path);
    if (!path) {
        IDS_API_LOG(ERROR) << "pAlgPath->trained_cfg_path"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Try to open file:" << path;
    std::ifstream in(kv::cameraPath(path));
    if (!in) {
        IDS_API_LOG(ERROR) << "Failed to open file:" << path;
        return ZVIVS_VDS_EPARAM;
    }
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        // Not JSON: refused, nothing changes.
        IDS_API_LOG(ERROR) << "Failed to parse file: " << path;
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Formated expand.json:" << doc.dump(2);
    std::string dir;
    bool ok = DirAboveFileDir(path, dir);
    {
        // Document and directory are replaced under one lock, and InitAlgorithm copies both under
        // the same lock, so it cannot catch the update halfway. When no directory could be
        // derived, expandDir keeps its earlier value.
        std::lock_guard<std::mutex> lock(Module().lock);
        Module().expandJson = doc;
        if (ok) Module().expandDir = dir;
    }
    if (!ok) {
        IDS_API_LOG(ERROR) << "Failed to extract the path in model level!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "endIdx:" << dir.size() - 1;
    IDS_API_LOG(INFO) << "rIdsModule.expandDir:" << dir;
    return 0;
}

}  // namespace ids_api
