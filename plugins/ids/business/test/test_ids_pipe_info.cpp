// The pipeline file's graphs, models and log settings, the graphs' rule capability from
// "alg_conf.json", and the plug-in's capability limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/path/TestRoot.h"
#include "plugins/ids/business/IdsPipeInfo.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

class IdsPipeInfoTest : public ::testing::Test {
protected:
    std::string Write(const std::string& rel, const std::string& text) {
        const std::string p = m_root.path() + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p) << text;
        return p;
    }
    kv::test::ScopedCameraRoot m_root;
    idstest::IdsLog m_log;
};

const char* kPipeline = R"({
  "graph": [
    {"graph_name": "g1", "business_op_name": "biz", "async_depth": 3, "max_camera_count": 4,
     "business_op_info": {"business_op_name": "biz", "business_op_type": "BusinessIDS",
                          "business_op_conf_file": "ids.json", "business_op_conf_path": "cfg"},
     "node": [{"name": "n1", "operator_options": {"type": "tba", "op_category": "tba", "support_multicam": false}},
              5]},
    {"graph_name": "g2", "max_camera_count": 2.9},
    "not a graph"
  ],
  "model": [{"type": "integration_io", "path": "models/ids"}, {"type": "od", "path": "/m/od"}, 8],
  "config": {"log": [{"module": "IDS", "level": 5, "prefix": {"time": false}}]}
})";

const char* kAlgConf = R"({
  "g1": {"node_list": ["pre", "rule_a", "rule_b"]},
  "g2": {"node_list": "rule_b"},
  "pre": {"op_type": "od"},
  "rule_a": {"op_type": "tba", "create": {"pcapability": {"max_ruleno": 12.7, "max_alarmno": 40}}},
  "rule_b": {"op_type": "tba", "create": {"pcapability": {"max_ruleno": "12", "max_alarmno": 9}}}
})";

TEST_F(IdsPipeInfoTest, readsGraphsModelsLogAndRuleCapabilities) {
    const std::string pipe = Write("pipe/graph.json", kPipeline);
    Write("pipe/models/ids/alg_conf.json", kAlgConf);
    zvai::IdsPipelineInfo info;
    ASSERT_EQ(0, zvai::ParsePipeline(pipe, info));
    ASSERT_EQ(3u, info.graphs.size());
    const zvai::IdsGraphInfo& g = info.graphs[0];
    EXPECT_EQ("g1", g.graph_name);
    EXPECT_EQ("BusinessIDS", g.business_op_info.business_op_type);
    EXPECT_EQ("cfg", g.business_op_info.business_op_conf_path);
    EXPECT_EQ(3, g.async_depth);
    ASSERT_EQ(2u, g.nodes.size());
    EXPECT_EQ("tba", g.nodes[0].op_type);
    EXPECT_FALSE(g.nodes[0].support_multicam);
    EXPECT_TRUE(g.nodes[1].support_multicam);  // not an object: initial values, still listed
    EXPECT_EQ(2, info.graphs[1].max_camera_count);
    // Entries that are not objects are listed with their initial values.
    EXPECT_EQ("", info.graphs[2].graph_name);
    EXPECT_TRUE(info.graphs[2].nodes.empty());
    ASSERT_EQ(3u, info.models.size());
    EXPECT_EQ("/m/od", info.models[1].path);
    EXPECT_EQ("", info.models[2].type);
    EXPECT_EQ("IDS", info.log_module);
    EXPECT_EQ(5, info.log_level);
    EXPECT_FALSE(info.log_prefix.time);
    EXPECT_TRUE(info.log_prefix.line);
    EXPECT_EQ(m_root.path() + "/pipe/", info.pipeline_dir);
    // The first "tba" node of the list gives the capability; a string count is refused there.
    const zvai::IdsRuleCapability& c1 = info.rule_capabilities.at("g1");
    EXPECT_EQ(4, c1.max_camera_count);
    EXPECT_EQ(4, c1.max_camera_count2);
    EXPECT_EQ(12, c1.max_ruleno);
    EXPECT_EQ(40, c1.max_alarmno);
    const zvai::IdsRuleCapability& c2 = info.rule_capabilities.at("g2");
    EXPECT_EQ(0, c2.max_ruleno);
    EXPECT_EQ(0, c2.max_alarmno);
    EXPECT_TRUE(m_log.Contains("parse rule capability error id:"));
}

TEST_F(IdsPipeInfoTest, logSettingsAreReadFromAnObjectOrTheFirstEntryOfAList) {
    struct Case {
        const char* config;
        const char* module;
        int32_t level;
        bool time;
    } cases[] = {
        {R"({"log": {"module": "IDS", "level": 6}})", "IDS", 6, true},  // no prefix: all on
        {R"({"log": {"module": "IDS", "prefix": {"time": false}}})", "IDS", 3, false},
        {R"({"log": [{"module": "A", "level": 2}, {"module": "B", "level": 1}]})", "A", 2, true},
        {R"({"log": []})", "", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const std::string pipe =
            Write("log/graph.json", std::string(R"({"config": )") + c.config + "}");
        zvai::IdsPipelineInfo info;
        ASSERT_EQ(0, zvai::ParsePipeline(pipe, info));
        EXPECT_EQ(c.module, info.log_module);
        EXPECT_EQ(c.level, info.log_level);
        EXPECT_EQ(c.time, info.log_prefix.time);
        EXPECT_TRUE(info.log_prefix.line);
    }
    // A wrong type in the log settings, the "log" value itself included, fails the file.
    struct Bad {
        const char* config;
        const char* error;
    } bad_cases[] = {
        {R"({"log": {"module": 5}})", "type must be string, but is number"},
        {R"({"log": "IDS"})", "type must be object, but is string"},
        {R"({"log": 3})", "type must be object, but is number"},
        {R"({"log": [7, {"module": "B"}]})", "type must be object, but is number"},
        {R"({"log": {"level": "high"}})", "type must be number, but is string"},
    };
    for (const Bad& c : bad_cases) {
        SCOPED_TRACE(c.config);
        idstest::IdsLog log;
        const std::string bad =
            Write("log/bad.json", std::string(R"({"config": )") + c.config + "}");
        zvai::IdsPipelineInfo info;
        EXPECT_EQ(-1, zvai::ParsePipeline(bad, info));
        EXPECT_TRUE(log.Contains("parse pipeline failed:")) << log.text();
        EXPECT_TRUE(log.Contains(c.error)) << log.text();
        EXPECT_TRUE(info.log_module.empty());
    }
}

TEST_F(IdsPipeInfoTest, fileProblemsFailOnlyWhereThePipelineFileItselfIsWrong) {
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string deep_depth =
        R"({"graph": [{"graph_name": "g", "async_depth": )" + deep + "}]}";
    struct Case {
        const char* text;  // null: no file
        int32_t rc;
        const char* log;
    } cases[] = {
        {nullptr, -1, "open failed!"},
        {"1e999", -1, "parse json error id:"},
        {R"({"graph": [{"graph_name": "g", "max_camera_count": 1e999}]})", -1,
         "parse json error id:"},
        {R"({"graph": [{"graph_name": "g", "async_depth": 1e300}]})", -1, "out of range"},
        {R"({"graph": [{"graph_name": "g", "max_camera_count": 4294967296}]})", -1, "out of range"},
        {deep_depth.c_str(), -1, "type must be number"},
        {"{\"graph\": [", -1, "parse json error id:"},
        {"// no comments\n{}", -1, "parse json error id:"},
        {"{\"graph\": {\"graph_name\": \"g\"}}", -1, "type must be array, but is object"},
        {"{\"model\": [{\"type\": 5}]}", -1, "parse pipeline failed:"},
        {"[1, 2]", 0, nullptr},
        {"{\"graph\": [{\"graph_name\": \"g\", \"max_camera_count\": 2}]}", 0, nullptr},
        {"{\"config\": {\"log\": {\"module\": \"AI\"}}}", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        idstest::IdsLog log;
        const std::string path = m_root.path() + "/case.json";
        std::filesystem::remove(path);
        if (c.text) Write("case.json", c.text);
        zvai::IdsPipelineInfo info;
        EXPECT_EQ(c.rc, info.Init(path));
        if (c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << log.text();
        }
        if (c.rc == 0) {
            for (const auto& kv : info.rule_capabilities) {
                EXPECT_EQ(2, kv.second.max_camera_count);
                EXPECT_EQ(0, kv.second.max_ruleno);
            }
            EXPECT_TRUE(info.log_prefix.keyword);
        }
    }
}

TEST_F(IdsPipeInfoTest, algConfPathFollowsThePipelineDirectoryForRelativeModelPaths) {
    // No "/" in the pipeline path: the model path stands alone.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_root.path());
    Write("models/ids/alg_conf.json", kAlgConf);
    Write(
        "graph.json",
        R"({"graph": [{"graph_name": "g1"}], "model": [{"type": "integration_io", "path": "models/ids"}]})");
    zvai::IdsPipelineInfo info;
    EXPECT_EQ(0, info.Init("graph.json"));
    std::filesystem::current_path(cwd);
    EXPECT_EQ("", info.pipeline_dir);
    EXPECT_EQ(12, info.rule_capabilities.at("g1").max_ruleno);
}

TEST_F(IdsPipeInfoTest, algConfReadingReportsOnlyAFileItCannotRead) {
    struct Case {
        const char* model_type;
        const char* alg_conf;  // null: no file
        int32_t rc;
        bool read;
    } cases[] = {
        {"od", nullptr, 0, false},  // no "integration_io" model: nothing to read
        {"integration_io", nullptr, -1, false},
        {"integration_io", "{", -1, false},
        {"integration_io", kAlgConf, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model_type) + (c.alg_conf ? " file" : " none"));
        idstest::IdsLog log;
        const std::string dir = m_root.path() + "/conf";
        std::filesystem::remove_all(dir);
        if (c.alg_conf) Write("conf/alg_conf.json", c.alg_conf);
        zvai::IdsPipelineInfo info;
        info.models = {{c.model_type, dir}};
        EXPECT_EQ(c.rc, info.InitAlgConf());
        EXPECT_EQ(c.rc != 0, log.Contains("open failed!")) << log.text();
        EXPECT_EQ(c.read, info.alg_conf_doc.is_object());
    }
    // The first rule-engine node of a graph's list, and what its capability reading answers.
    zvai::IdsPipelineInfo info;
    nlohmann::json node = 1;
    EXPECT_EQ(-1, info.GetNodeConf("g1", "tba", node));  // no document
    EXPECT_TRUE(node.is_null());
    info.alg_conf_doc = nlohmann::json::parse(kAlgConf);
    ASSERT_EQ(0, info.GetNodeConf("g1", "tba", node));
    EXPECT_TRUE(node.contains("create"));
    EXPECT_EQ(-1, info.GetNodeConf("g1", "oc", node));
    EXPECT_TRUE(node.is_null());
    EXPECT_EQ(-1, info.GetNodeConf("g9", "tba", node));
    zvai::IdsRuleCapability cap;
    EXPECT_EQ(0, info.ParseRuleCapability(info.alg_conf_doc["rule_a"], cap));
    EXPECT_EQ(12, cap.max_ruleno);
    EXPECT_EQ(-1, info.ParseRuleCapability(info.alg_conf_doc["rule_b"], cap));
    EXPECT_EQ(0, info.ParseRuleCapability(nlohmann::json(), cap));
}

TEST_F(IdsPipeInfoTest, capabilityLimitsAreTheSameForIndentedAndCompactFiles) {
    struct Case {
        const char* text;
        int32_t rules, alarms;
    } cases[] = {
        {"{\n  \"tba\": {\n    \"create\": {\n      \"pcapability\": {\n        \"max_ruleno\": "
         "12,\n"
         "        \"max_alarmno\": 64\n      }\n    }\n  }\n}\n",
         12, 64},
        {R"({"tba":{"create":{"pcapability":{"max_ruleno":12,"max_alarmno":64}}}})", 12, 64},
        {R"({"tba":{"create":{"pcapability":{"max_ruleno":0,"max_alarmno":200}}}})", 20, 128},
        {R"({"a":{"max_ruleno":3},"b":{"max_ruleno":7,"max_alarmno":"many"}})", 3, 128},
        {R"({"x": 1})", 20, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string p = Write("alg_conf.json", c.text);
        int32_t rules = 0, alarms = 0;
        EXPECT_EQ(0, zvai::ReadIdsCapsLimits(p, &rules, &alarms));
        EXPECT_EQ(c.rules, rules);
        EXPECT_EQ(c.alarms, alarms);
    }
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    for (const std::string& text : {std::string(R"({"max_ruleno": 1e300, "max_alarmno": -1e300})"),
                                    R"({"a": )" + deep + R"(, "max_ruleno": )" + deep + "}"}) {
        const std::string p = Write("alg_conf.json", text);
        int32_t rules = 0, alarms = 0;
        EXPECT_EQ(0, zvai::ReadIdsCapsLimits(p, &rules, &alarms)) << text.substr(0, 60);
        EXPECT_EQ(20, rules);
        EXPECT_EQ(128, alarms);
    }
    const std::string bad = Write("bad.json", "{\"max_ruleno\": 3,");
    {
        const std::string huge = Write("huge.json", R"({"max_ruleno": 1e999})");
        int32_t rules = 0, alarms = 0;
        EXPECT_EQ(-1, zvai::ReadIdsCapsLimits(huge, &rules, &alarms));
    }
    int32_t rules = 0, alarms = 0;
    EXPECT_EQ(-1, zvai::ReadIdsCapsLimits(bad, &rules, &alarms));
    EXPECT_EQ(20, rules);
    EXPECT_EQ(128, alarms);
}

}  // namespace
