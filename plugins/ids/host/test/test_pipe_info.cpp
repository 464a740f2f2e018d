// The pipe information read from a graph file: one record per operator node (the first of a name),
// the forced single-camera sp operators, the model-directory and expand-list resets, and the
// memory handle holder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/PipeInfo.h"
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
    ZVIVS_SDK_DeInit();
}

}  // namespace
