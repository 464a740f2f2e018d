// The IDS plug-in's reading of its pipeline file and of the "alg_conf.json" of the pipeline's
// "integration_io" model: graphs with their business operator and nodes, models, the log settings
// of the file's "config" section, and per graph the rule capability of its rule-engine ("tba")
// node. The plug-in adapter uses it to validate the pipeline file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/Log.h"

namespace zvai {

struct IdsBusinessOpInfo {
    std::string business_op_name;
    std::string business_op_type;
    std::string business_op_conf_file;
    std::string business_op_conf_path;
};

struct IdsNodeInfo {
    std::string name;
    std::string op_type;
    std::string op_category;
    std::string op_conf_file;
    std::string op_conf_path;
    bool support_multicam = true;
};

struct IdsGraphInfo {
    std::string graph_name;
    std::string business_op_name;
    IdsBusinessOpInfo business_op_info;
    int32_t async_depth = 0;
    int32_t max_camera_count = 0;
    std::vector<IdsNodeInfo> nodes;
};

struct IdsModelInfo {
    std::string type;
    std::string path;
};

struct IdsRuleCapability {
    int32_t max_camera_count = 0;
    int32_t max_camera_count2 = 0;
    int32_t max_ruleno = 0;
    int32_t max_alarmno = 0;
};

class IdsPipelineInfo {
public:
    int32_t Init(const std::string& path);
    int32_t Parse(const std::string& path, nlohmann::json& doc);
    int32_t InitAlgConf();
    int32_t InitRuleCapability();
    int32_t GetNodeConf(const std::string& graph, const std::string& op_type,
                        nlohmann::json& out) const;
    int32_t ParseRuleCapability(const nlohmann::json& node, IdsRuleCapability& cap) const;

    std::vector<IdsGraphInfo> graphs;
    std::vector<IdsModelInfo> models;
    std::string log_module;
    int32_t log_level = 3;
    zvpipe::LogPrefixConfig log_prefix;
    std::map<std::string, IdsRuleCapability> rule_capabilities;
    std::string pipeline_dir;
    nlohmann::json pipeline_doc;
    nlohmann::json alg_conf_doc;
};

int32_t ParsePipeline(const std::string& path, IdsPipelineInfo& info);

// The plug-in's capability limits from an algorithm configuration document: the first "max_ruleno"
// and "max_alarmno" in file order, wherever they stand. A rule count outside 1..20 becomes 20, an
// alarm count outside 1..128 becomes 128; a missing key or a value that is not a number keeps that
// default (with a log line). Indenting or compacting the file changes nothing. -1 when the file
// cannot be read as JSON (both limits then hold their defaults).
int32_t ReadIdsCapsLimits(const std::string& alg_conf_path, int32_t* max_rule_nr,
                          int32_t* max_alert_nr);

}  // namespace zvai
