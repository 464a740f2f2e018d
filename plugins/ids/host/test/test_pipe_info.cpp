// The pipe information read from a graph file: one record per operator node (the first of a name),
// the forced single-camera sp operators, the model-directory and expand-list resets, and the
// memory handle holder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/BusinessUtils.h"
#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/pipeline/ZvPipe.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace {

std::string Node(const std::string& name, const std::string& type, const std::string& extra) {
    return R"({"name": ")" + name +
           R"(", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
               "operator_options": {"type": ")" +
           type + R"(", "op_category": "od", "input_name": ["io.frame"], "output_name": ["r"],
               "op_conf_file": "own.json", "frame_size": 6, "min_frame_size": 2)" +
           extra + "}}";
}

class PipeInfoFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "pipe_info_" + std::to_string(getpid()) + ".json";
        std::ofstream(path_) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
            "async_depth": 2, "max_camera_count": 4, "input_stream": ["in"], "output_stream": ["out"],
            "node": [)" + Node("od_a", "od", R"(, "support_multicam": true)") +
                                    ","
                             << Node("od_a", "od", R"(, "op_conf_file": "second.json")") + ","
                             << Node("a_pelk_sp_1", "od", R"(, "support_multicam": true)") + ","
                             << Node("od_c", "od", "") + "," << Node("cls", "cls", "") << R"(]}],
            "model": [{"type": "od", "path": "/a/model/b/model/c"}, {"type": "cls", "path": "/data/x"}]})";
        ASSERT_EQ(0, info_.Initialize(path_, "g"));
    }
    void TearDown() override { std::remove(path_.c_str()); }
    zvai::OpInfo Op(const std::string& name) {
        zvai::OpInfo op;
        EXPECT_EQ(0, info_.GetOpInfo(name, &op)) << name;
        return op;
    }

    std::string path_;
    zvai::PipeInfo info_;
};

TEST_F(PipeInfoFile, oneRecordPerOperatorNameWithTheNodesOptions) {
    std::vector<std::string> ops;
    ASSERT_EQ(0, info_.GetOpList(ops));
    EXPECT_EQ(5u, ops.size());  // the list names every node, the table keeps the first of a name
    const zvai::OpInfo first = Op("od_a");
    EXPECT_EQ("own.json", first.op_conf_file);
    EXPECT_TRUE(first.support_multicam);
    EXPECT_EQ(0, first.device_id);
    EXPECT_EQ(6, first.frame_size);
    EXPECT_EQ(6, first.min_frame_size);  // from "frame_size", not "min_frame_size"
    EXPECT_EQ("/a/model/b/model/c", first.model_dir);
    EXPECT_FALSE(Op("a_pelk_sp_1").support_multicam);
    zvai::OpInfo none;
    EXPECT_EQ(-1, info_.GetOpInfo("no_such_op", &none));
    zvpipe::test::LogCapture log;
    EXPECT_EQ(-1, info_.Initialize(path_, "g"));
    EXPECT_TRUE(log.Contains("pipe_info has been inited! this init fail!"));
}

TEST_F(PipeInfoFile, modelDirectoryResetKeepsWhatFollowsTheLastModelFolder) {
    const char* dir = "/new";
    ASSERT_EQ(0, info_.ResetPipeInfo({1, dir}));
    std::string od, cls;
    ASSERT_EQ(0, info_.GetModelDir("od", &od));
    ASSERT_EQ(0, info_.GetModelDir("cls", &cls));
    EXPECT_EQ("/new/model/c", od);
    EXPECT_EQ("/new/data/x", cls);
    EXPECT_EQ("/new/model/c", Op("od_c").model_dir);
}

// Three operators of one type and two entries: two take the entries (an empty file name keeps the
// operator's own but still sets the device), the third is reported and kept; a second list walks
// on from where the counters stopped.
TEST_F(PipeInfoFile, expandListHandsItsEntriesOutOncePerOperatorOfItsType) {
    std::vector<zvai::ExpandNodeInfo> list(1);
    list[0].op_type = "od";
    list[0].model_map = {{1, "e1.json", 3}, {2, "", 5}};
    zvpipe::test::LogCapture log;
    ASSERT_EQ(0, info_.ResetPipeInfo({2, &list}));
    std::vector<zvai::OpInfo> ops = {Op("a_pelk_sp_1"), Op("od_a"), Op("od_c")};
    int expanded = 0, kept = 0;
    for (const zvai::OpInfo& op : ops) {
        if (op.device_id == 3) {
            EXPECT_EQ("e1.json", op.op_conf_file) << op.op_name;
            ++expanded;
        } else if (op.device_id == 5) {
            EXPECT_EQ("own.json", op.op_conf_file) << op.op_name;
            ++expanded;
        } else {
            EXPECT_EQ(0, op.device_id) << op.op_name;
            EXPECT_EQ("own.json", op.op_conf_file) << op.op_name;
            ++kept;
        }
    }
    EXPECT_EQ(2, expanded);
    EXPECT_EQ(1, kept);
    EXPECT_TRUE(log.Contains("expand_node info miss!"));
    EXPECT_EQ(0, Op("cls").device_id);
    // A second list is appended: the old list's entries are all handed out, and the new one's
    // are taken from the counter on (entries 2 and 3), so one operator keeps what it had.
    std::vector<zvai::ExpandNodeInfo> more(1);
    more[0].op_type = "od";
    more[0].model_map = {{1, "x.json", 7}, {2, "y.json", 8}, {3, "z.json", 9}, {4, "w.json", 10}};
    ASSERT_EQ(0, info_.ResetPipeInfo({2, &more}));
    int nine = 0, ten = 0, unchanged = 0;
    for (const zvai::OpInfo& before : ops) {
        const zvai::OpInfo after = Op(before.op_name);
        if (after.device_id == 9 && after.op_conf_file == "z.json") ++nine;
        if (after.device_id == 10 && after.op_conf_file == "w.json") ++ten;
        if (after.device_id == before.device_id && after.op_conf_file == before.op_conf_file)
            ++unchanged;
    }
    EXPECT_EQ(1, nine);
    EXPECT_EQ(1, ten);
    EXPECT_EQ(1, unchanged);
}

// A fill from a file: the business operator without its information object (nothing to look up,
// a warning, still 0), no pipeline behind the borrowed pointers, and an object not filled at all.
TEST_F(PipeInfoFile, businessInformationAndTheMissingPipelineOfAFileFill) {
    zvpipe::test::LogCapture log;
    zvai::BusinessOpInfo b;
    b.business_op_type = "kept";
    EXPECT_EQ(0, info_.GetBusinessOpInfo(&b));
    EXPECT_EQ("b", b.business_op_name);
    EXPECT_EQ("kept", b.business_op_type);  // no "business_op_info": left as it was
    EXPECT_TRUE(log.Contains("Not set conf dir of business_op_name:"));
    auto* util = reinterpret_cast<zvpipe::ZvpipeUtil*>(0x10);
    auto* pipe = reinterpret_cast<zvpipe::ZvPipe*>(0x10);
    EXPECT_EQ(-1, info_.GetZvpipeUtil(&util));
    EXPECT_EQ(-1, info_.GetZvpipeHandle(&pipe));
    EXPECT_EQ(reinterpret_cast<zvpipe::ZvpipeUtil*>(0x10), util);
    EXPECT_EQ(reinterpret_cast<zvpipe::ZvPipe*>(0x10), pipe);
    EXPECT_TRUE(log.Contains("zvpipe_util is nullptr!! please init pipe_info!"));
    zvai::PipeInfo empty;
    std::vector<std::string> ops;
    zvai::GraphInfo graph;
    EXPECT_EQ(-1, empty.GetOpList(ops));
    EXPECT_EQ(-1, empty.GetGraphInfo(&graph));
    EXPECT_EQ(-1, empty.GetBusinessOpInfo(&b));
    EXPECT_EQ(-1, empty.ResetPipeInfo({1, "/x"}));
    EXPECT_TRUE(log.Contains("pipe_info should be inited first!"));
}

// A graph serves with a depth and a camera count of at least one each.
TEST(PipeInfoGraph, depthAndCameraCountOfAtLeastOne) {
    struct Case {
        int32_t depth, cameras, answer;
    };
    const Case cases[] = {{2, 4, 0}, {1, 1, 0}, {0, 4, -1}, {2, 0, -1}, {2, -1, -1}};
    const std::string path =
        ::testing::TempDir() + "graph_info_" + std::to_string(getpid()) + ".json";
    for (const Case& c : cases) {
        std::ofstream(path) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
            "async_depth": )"
                            << c.depth << R"(, "max_camera_count": )" << c.cameras
                            << R"(, "input_stream": ["in"], "output_stream": ["out"], "node": [)"
                            << Node("od_a", "od", "") << "]}]}";
        zvai::PipeInfo info;
        ASSERT_EQ(0, info.Initialize(path, "g"));
        zvai::GraphInfo graph;
        EXPECT_EQ(c.answer, info.GetGraphInfo(&graph)) << c.depth << " " << c.cameras;
        if (c.answer == 0) {
            EXPECT_EQ(c.depth, graph.async_depth);
            EXPECT_EQ(c.cameras, graph.max_camera_count);
        }
    }
    std::remove(path.c_str());
}

// The tables of a file fill: only "CustomizeOp" nodes are operators, each with its options; a
// later model entry of a type wins; a list handed to GetOpList is appended to; a reset of another
// kind changes nothing. A file that cannot be read gives the reader's code and leaves the object
// to be filled again. The pipeline form keeps the unexpanded graph apart from the one in use.
TEST(PipeInfoGraph, tablesOfAFillAndTheTwoGraphsOfAPipeline) {
    const std::string path =
        ::testing::TempDir() + "pipe_info_tables_" + std::to_string(getpid()) + ".json";
    const std::string graph = R"({"graph_name": "%s", "business_op_name": "b", "async_depth": 2,
        "max_camera_count": 4, "alg_conf_file": "a.json", "input_stream": ["in"],
        "output_stream": ["out"], "node": [%s]})";
    auto named = [&](const std::string& name, const std::string& nodes) {
        std::string g = graph;
        g.replace(g.find("%s"), 2, name);
        g.replace(g.find("%s"), 2, nodes);
        return g;
    };
    const std::string merge = R"({"name": "merge", "calculator": "MergeCalculator",
        "input_stream": ["in"], "output_stream": ["out"]})";
    std::ofstream(path) << R"({"graph": [)"
                        << named("g", Node("plain", "od",
                                           R"(, "bypass": true, "inout_different": true)") +
                                          "," + merge)
                        << "," << named("h", Node("other", "cls", "")) << "," << named("m", merge)
                        << R"(], "model": [{"type": "od", "path": "/first"},
                            {"type": "od", "path": "/second"}, {"type": "cls", "path": "/c"}]})";
    zvpipe::test::LogCapture log;

    const std::string missing = path + ".missing";
    zvpipe::GraphConfig unread;
    const int32_t code = zvpipe::GetGraphConfig(missing, "g", &unread).code();
    ASSERT_NE(0, code);
    zvai::PipeInfo info;
    EXPECT_EQ(code, info.Initialize(missing, "g"));
    ASSERT_EQ(0, info.Initialize(path, "g"));

    std::string od;
    ASSERT_EQ(0, info.GetModelDir("od", &od));
    EXPECT_EQ("/second", od);
    zvai::OpInfo plain, none;
    ASSERT_EQ(0, info.GetOpInfo("plain", &plain));
    EXPECT_TRUE(plain.bypass);
    EXPECT_TRUE(plain.inout_different);
    EXPECT_EQ(-1, info.GetOpInfo("merge", &none));
    zvai::GraphInfo about;
    ASSERT_EQ(0, info.GetGraphInfo(&about));
    EXPECT_EQ("a.json", about.alg_conf_file);
    EXPECT_EQ("g", about.graph_name);
    std::vector<std::string> ops = {"x"};
    EXPECT_EQ(0, info.GetOpList(ops));
    EXPECT_EQ((std::vector<std::string>{"x", "plain"}), ops);
    std::vector<zvai::ExpandNodeInfo> list(1);
    list[0].op_type = "od";
    list[0].model_map = {{1, "e.json", 3}};
    EXPECT_EQ(0, info.ResetPipeInfo({3, &list}));
    ASSERT_EQ(0, info.GetOpInfo("plain", &plain));
    EXPECT_EQ("own.json", plain.op_conf_file);
    EXPECT_EQ(0, plain.device_id);

    zvai::PipeInfo without;
    ASSERT_EQ(0, without.Initialize(path, "m"));
    ops.clear();
    EXPECT_EQ(-1, without.GetOpList(ops));
    EXPECT_TRUE(log.Contains("graph have no op info!"));

    zvpipe::GraphConfig used, original;
    ASSERT_TRUE(zvpipe::GetGraphConfig(path, "g", &used).ok());
    ASSERT_TRUE(zvpipe::GetGraphConfig(path, "h", &original).ok());
    std::map<std::string, std::string> dirs = {{"od", "/pipe/od"}};
    auto* util = reinterpret_cast<zvpipe::ZvpipeUtil*>(0x10);
    auto* pipe = reinterpret_cast<zvpipe::ZvPipe*>(0x20);
    zvai::PipeInfo running;
    ASSERT_EQ(0, running.Initialize(zvai::PipeInfoInitParam{&used, &original, &dirs, util, pipe}));
    const zvpipe::GraphConfig* ori = nullptr;
    ASSERT_EQ(0, running.GetGraphOriConfig(&ori));
    ASSERT_NE(nullptr, ori);
    EXPECT_EQ("h", ori->graph_name);
    // The pipe information keeps records of its own: a later change to the caller's graph does
    // not reach them.
    ASSERT_EQ(1u, ori->node.size());
    ASSERT_TRUE(ori->node[0].operator_options);
    original.node[0].operator_options->op_conf_file = "changed.json";
    EXPECT_EQ("own.json", ori->node[0].operator_options->op_conf_file);
    ASSERT_EQ(0, running.GetOpInfo("plain", &plain));
    EXPECT_EQ("/pipe/od", plain.model_dir);
    zvpipe::ZvpipeUtil* got = nullptr;
    EXPECT_EQ(0, running.GetZvpipeUtil(&got));
    EXPECT_EQ(util, got);
    // without a model table every type is without a directory
    zvai::PipeInfo bare;
    ASSERT_EQ(0, bare.Initialize(zvai::PipeInfoInitParam{&used, &original, nullptr, util, pipe}));
    EXPECT_EQ(-1, bare.GetModelDir("od", &od));
    EXPECT_EQ("/second", od);  // a miss leaves the caller's directory as it was
    std::remove(path.c_str());
}

// With its information object the business operator's type finds its directory.
TEST(PipeInfoBusiness, theBusinessTypeFindsItsConfigurationDirectory) {
    const std::string path =
        ::testing::TempDir() + "pipe_info_business_" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
        "business_op_info": {"business_op_type": "biz", "business_op_conf_file": "b.json"},
        "async_depth": 2, "max_camera_count": 4, "input_stream": ["in"], "output_stream": ["out"],
        "node": [{"name": "n", "calculator": "CustomizeOp", "input_stream": ["in"],
                  "output_stream": ["out"], "operator_options": {"type": "od"}}]}],
        "model": [{"type": "biz", "path": "/conf/biz"}, {"type": "od", "path": "/m/od"}]})";
    zvai::PipeInfo info;
    ASSERT_EQ(0, info.Initialize(path, "g"));
    zvai::BusinessOpInfo b;
    EXPECT_EQ(0, info.GetBusinessOpInfo(&b));
    EXPECT_EQ("biz", b.business_op_type);
    EXPECT_EQ("b.json", b.business_op_conf_file);
    EXPECT_EQ("/conf/biz", b.business_op_conf_dir);
    std::remove(path.c_str());
}

// Business utilities over a graph read from a file (no pipeline, so a camera is its own inner id):
// two single-camera operators of one type sharing a camera, an operator of all cameras and one of
// a camera set; their configuration bound through the type.
class BusinessUtilsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "business_utils_" + std::to_string(getpid());
        graph_ = dir_ + ".json";
        std::ofstream(graph_) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
            "async_depth": 2, "max_camera_count": 4, "input_stream": ["in"], "output_stream": ["out"],
            "node": [)" << op("sp_a", "sp", R"("camera_id_set": {"id": [0, 1]})")
                              << "," << op("multi", "od", R"("support_multicam": true)") << ","
                              << op("sp_b", "sp", R"("camera_id_set": {"id": [1]})") << ","
                              << op("cls_a", "cls",
                                    R"("support_multicam": true, "camera_id_set": {"id": [2, 3]})")
                              << R"(]}], "model": [{"type": "integration_io", "path": ")" << dir_
                              << R"("}]})";
        ASSERT_TRUE(mkdir(dir_.c_str(), 0755) == 0 || errno == EEXIST);
    }
    void TearDown() override {
        std::remove((dir_ + "/alg_conf.json").c_str());
        rmdir(dir_.c_str());
        std::remove(graph_.c_str());
    }
    static std::string op(const std::string& name, const std::string& type,
                          const std::string& options) {
        return R"({"name": ")" + name + R"(", "calculator": "CustomizeOp", "input_stream": ["in"],
            "output_stream": ["out"], "operator_options": {"type": ")" +
               type + R"(", "op_category": ")" + type + R"(", )" + options + "}}";
    }
    // Utilities filled from the graph and the given operator configuration.
    std::unique_ptr<zvai::BusinessUtils> Fill(const std::string& alg_conf, int32_t* result) {
        std::ofstream(dir_ + "/alg_conf.json") << alg_conf;
        auto info = std::make_shared<zvai::PipeInfo>();
        EXPECT_EQ(0, info->Initialize(graph_, "g"));
        auto utils = std::make_unique<zvai::BusinessUtils>();
        *result = utils->Init(info);
        return utils;
    }
    static constexpr const char* kConf = R"({
        "sp_a": {"op_type": "sp", "control": [1], "create": { "k" : [ 1, 2 ] }},
        "multi": {"op_type": "od", "control": [2]},
        "sp_b": {"op_type": "sp", "control": [2], "create": {"k": 9}},
        "cls_a": {"op_type": "cls", "control": []}})";

    std::string dir_, graph_;
};

TEST_F(BusinessUtilsFile, operatorsByTypeCameraAndCategory) {
    int32_t result = -1;
    auto utils = Fill(kConf, &result);
    ASSERT_EQ(0, result);
    struct Lookup {
        const char* type;
        int32_t camera;
        const char* name;
    };
    const Lookup lookups[] = {{"sp", 0, "sp_a"},  {"sp", 1, "sp_b"},  // the later one replaces
                              {"od", 7, "multi"}, {"od", -1, "multi"}, {"cls", 3, "cls_a"},
                              {"cls", 4, ""},     {"none", 0, ""}};
    for (const Lookup& l : lookups)
        EXPECT_EQ(l.name, utils->GetOpNameByOpType(l.type, l.camera)) << l.type << " " << l.camera;
    EXPECT_EQ((std::vector<std::string>{"cls_a", "multi"}), utils->GetAllOpNameByCameraId(-1));
    EXPECT_EQ((std::vector<std::string>{"sp_b"}), utils->GetAllOpNameByCameraId(1));
    EXPECT_TRUE(utils->GetAllOpNameByCameraId(2).empty());  // a camera set's operator serves all
    EXPECT_EQ((std::vector<std::string>{"sp_a"}), utils->GetOpNamesByOpCategory("sp", 0));
    EXPECT_EQ((std::vector<std::string>{"sp_b"}), utils->GetOpNamesByOpCategory("sp", 1));
    EXPECT_TRUE(utils->GetOpNamesByOpCategory("nothing", 0).empty());
    // Both operators of a type take the first node's configuration; the commands of both count.
    EXPECT_EQ(R"({"k":[1,2]})", utils->GetCreateJson("sp_b"));
    EXPECT_EQ("null", utils->GetCreateJson("multi"));
    EXPECT_EQ((std::set<std::string>{"sp"}), utils->GetTypeByControl(1));
    EXPECT_EQ((std::set<std::string>{"od", "sp"}), utils->GetTypeByControl(2));
}

// An operator whose name holds "pelk_sp" is taken as a single-camera one whatever its options say:
// it serves its camera set's cameras and is not among the operators of every camera.
TEST_F(BusinessUtilsFile, aPelkSpOperatorIsASingleCameraOne) {
    std::ofstream(graph_) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
        "async_depth": 2, "max_camera_count": 4, "input_stream": ["in"], "output_stream": ["out"],
        "node": [)"
                          << op("pelk_sp_a", "pk",
                                R"("support_multicam": true, "camera_id_set": {"id": [1]})")
                          << "," << op("multi", "od", R"("support_multicam": true)")
                          << R"(]}], "model": [{"type": "integration_io", "path": ")" << dir_
                          << R"("}]})";
    int32_t result = -1;
    auto utils = Fill(R"({"pelk_sp_a": {"op_type": "pk", "control": []},
        "multi": {"op_type": "od", "control": []}})",
                      &result);
    ASSERT_EQ(0, result);
    EXPECT_EQ((std::vector<std::string>{"multi"}), utils->GetAllOpNameByCameraId(-1));
    EXPECT_EQ((std::vector<std::string>{"pelk_sp_a"}), utils->GetAllOpNameByCameraId(1));
    EXPECT_EQ("pelk_sp_a", utils->GetOpNameByOpType("pk", 1));
}

TEST_F(BusinessUtilsFile, configurationFilesThatFailTheFill) {
    struct Case {
        const char* name;
        std::string conf;
    };
    const Case cases[] = {
        {"node_missing", R"({"sp_a": {"op_type": "sp", "control": []}})"},
        {"no_control", R"({"sp_a": {"op_type": "sp"}, "multi": {"op_type": "od", "control": []},
            "sp_b": {"op_type": "sp", "control": []}, "cls_a": {"op_type": "cls", "control": []}})"},
        {"no_op_type", R"({"sp_a": {"control": [1]}})"},
        {"op_type_number", R"({"sp_a": {"op_type": 3, "control": []}})"},
        {"control_not_integer", R"({"sp_a": {"op_type": "sp", "control": ["x"]}})"},
        {"control_out_of_range", R"({"sp_a": {"op_type": "sp", "control": [4294967296]}})"},
        {"not_json", "{"},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        auto utils = Fill(c.conf, &result);
        EXPECT_EQ(-1, result) << c.name;
        EXPECT_TRUE(utils->GetTypeByControl(1).empty()) << c.name;
    }
}

// A graph without operator nodes has no operator to bind a configuration to: the fill says so.
TEST_F(BusinessUtilsFile, aGraphWithoutOperatorNodesFailsTheFill) {
    std::ofstream(graph_) << R"({"graph": [{"graph_name": "g", "business_op_name": "b",
        "async_depth": 2, "max_camera_count": 4, "input_stream": ["in"], "output_stream": ["out"],
        "node": [{"name": "merge", "calculator": "MergeCalculator", "input_stream": ["in"],
                  "output_stream": ["out"]}]}],
        "model": [{"type": "integration_io", "path": ")"
                          << dir_ << R"("}]})";
    zvpipe::test::LogCapture log;
    int32_t result = 0;
    auto utils = Fill(kConf, &result);
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(log.Contains("graph have no op info!")) << log.text();
}

TEST_F(BusinessUtilsFile, imageInformationComparesSizeStrideAndRate) {
    int32_t result = -1;
    auto utils = Fill(kConf, &result);
    uint8_t base[128] = {};
    base[0] = 8;
    EXPECT_EQ(2, utils->CheckImageInfo(base, 9));
    ASSERT_EQ(0, utils->SetImageInfo(base, 9));
    struct Case {
        size_t offset;  // the byte changed
        int32_t answer;
    };
    // width, height, stride and fps count; the color space and the rest are carried unread.
    const Case cases[] = {{0, 3}, {4, 3}, {8, 3}, {44, 3}, {12, 1}, {20, 1}, {127, 1}};
    for (const Case& c : cases) {
        uint8_t now[128];
        std::memcpy(now, base, sizeof now);
        now[c.offset] ^= 1;
        EXPECT_EQ(c.answer, utils->CheckImageInfo(now, 9)) << c.offset;
    }
    uint8_t got[128] = {};
    ASSERT_EQ(0, utils->GetImageInfo(9, got));
    EXPECT_EQ(0, std::memcmp(base, got, sizeof got));
    EXPECT_EQ(-1, utils->GetImageInfo(10, got));
    // A new picture's information replaces the camera's stored one, and the check then agrees.
    uint8_t wider[128];
    std::memcpy(wider, base, sizeof wider);
    wider[0] = 16;
    EXPECT_EQ(3, utils->CheckImageInfo(wider, 9));
    EXPECT_EQ(0, utils->SetImageInfo(wider, 9));
    EXPECT_EQ(1, utils->CheckImageInfo(wider, 9));
    ASSERT_EQ(0, utils->GetImageInfo(9, got));
    EXPECT_EQ(16, got[0]);
}

TEST(PipeInfoMemHandle, theLastOwnerDeletesTheHandleAndSaysSo) {
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    zvivs_mem_cfg_t cfg{};
    cfg.track = 1;
    std::strncpy(cfg.name, "pipe_info_test", sizeof cfg.name - 1);
    {
        zvpipe::test::LogCapture log;
        std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> h = zvai::CommCreateMemHndl(cfg);
        ASSERT_NE(nullptr, h);
        std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> second = h;
        h.reset();
        EXPECT_FALSE(log.Contains("Delete mem handle: "));
        second.reset();
        EXPECT_TRUE(log.Contains("Delete mem handle: "));
    }
    // A record the memory manager refuses (no name) gives no handle.
    zvivs_mem_cfg_t unnamed{};
    EXPECT_EQ(nullptr, zvai::CommCreateMemHndl(unnamed));
    ZVIVS_SDK_DeInit();
}

}  // namespace
