// The net's diagnostics: profiling with its files, queries and log level, the node information
// file, node-blob dumps, and debug input matrices.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Engine.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

namespace {

// Fixture for the net's diagnostics. Each test sets environment variables first and builds the net
// afterwards, because switches such as profiling and the node information file take effect while
// the engine is created. SetUp therefore prepares the directory, context and picture but no
// engine. Tests then look at three things: the files in m_dir, the captured log, and the net's own
// members through net().
class Nn_NetDebug : public nntest::NnTest {
protected:
    // The dump path goes into the environment before a test can build a net, so files written
    // during construction also land in m_dir. A failed assertion here skips the test body, but
    // GoogleTest still calls TearDown. The engine and graph handles start as null, so close() has
    // nothing to release in that case.
    void SetUp() override {
        NnTest::SetUp();
        m_dir = dir("debug");
        m_env.set("ZVNNX_DUMP_PATH", m_dir);
        zvivs_platform_config_t cfg{};
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = 75;
        ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&m_ctx, &cfg));
        ASSERT_EQ(0, ZVOP_Image_Create(&m_pic, 16, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
    }
    // Order matters: the engine was created from the context and may hold the picture as its
    // input, so close() comes before both are destroyed. A test that makes a second engine has to
    // destroy it itself, since close() knows just the fixture's handles.
    void TearDown() override {
        close();
        ZVOP_NNX_Ctx_Destroy(m_ctx);
        ZVOP_Image_Destroy(m_pic);
        NnTest::TearDown();
    }
    // Returns a bool because GoogleTest's ASSERT macros need a void function; callers wrap it in
    // ASSERT_TRUE and add the log. If a step fails halfway, the handles made so far stay in the
    // members and TearDown releases them. It overwrites m_graph and m_engine, so a test that opens
    // again in a loop must call close() first. Packages that are not fed through an input "data"
    // are created by hand in their tests.
    bool open(const char* package = "chain_cpu.nnx") {
        if (ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath(package).c_str(),
                                  nntest::modelKey().c_str()) != 0)
            return false;
        if (ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx) != 0) return false;
        return ZVOP_NNX_Engine_SetInputImg(m_engine, "data", &m_pic, 1) == 0;
    }
    // The engine goes before the graph it was built from. Setting both handles to null makes a
    // second call harmless, which is needed because TearDown calls close() again after tests that
    // have already done so.
    void close() {
        if (m_engine) ZVOP_NNX_Engine_Destroy(m_engine);
        if (m_graph) ZVOP_NNX_Graph_Destroy(m_graph);
        m_engine = m_graph = nullptr;
    }
    // An ASSERT inside a helper leaves just the helper: after a failed run the remaining runs are
    // skipped, but the calling test goes on with its next line.
    void run(int times) {
        for (int k = 0; k < times; ++k) ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
    }
    // The whole file must be one JSON value; two reports written one after the other without an
    // enclosing array would fail here, and so would an empty text. Parse copies the strings into
    // the document, so the temporary text may end with the statement.
    bool json(const std::string& name, rapidjson::Document* d) {
        d->Parse(nntest::readText(m_dir + "/" + name).c_str());
        return !d->HasParseError();
    }
    // The engine handle is a CEngine pointer, which gives the tests access to counters and sums
    // that the public interface does not show. Valid only between a successful engine creation and
    // close().
    CSerialNet* net() { return static_cast<CEngine*>(m_engine)->m_core->m_net; }
    // Tells "present but not run" (0) from "no such node" (-1), so a test expecting 0 also proves
    // that the name exists. The named node must be a TestNode, since its m_runs is read straight
    // from the cast.
    int node_runs(const std::string& name) {
        for (INode* n : net()->m_nodes)
            if (n->m_name == name) return dynamic_cast<nntest::TestNode*>(n)->m_runs;
        return -1;
    }
    std::string listing() {
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            out += e.path().filename().string() + "\n";
        return out;
    }
    // Counts names that contain the part anywhere, in m_dir itself and not in directories below
    // it. Callers therefore pass enough of the name, such as "p.Output_0.", to keep different
    // prefixes and indices apart.
    size_t files(const std::string& part) {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            if (e.path().filename().string().find(part) != std::string::npos) ++n;
        return n;
    }

    nntest::TestRows m_rows;
    std::string m_dir;
    zvop_ctx_t m_ctx = nullptr;
    zvop_image_t m_pic = nullptr;
    zvop_graph_t m_graph = nullptr;
    zvop_engine_t m_engine = nullptr;
};

}  // namespace

// Follows one net through its profiling windows. With a count of 2, runs 1 and 2 fill a window and
// write the report; run 3 starts the next. After that, profiling is switched off, on again with
// another directory, and finally ended by destroying the net, with the log level checked at each
// end.
TEST_F(Nn_NetDebug, profileFileAndQuery) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_COUNT", "2");
    // A level other than 4 is needed at the start: the checks below could not otherwise tell the
    // raise to 4 from the later return to 2.
    alg_log_set_level("zvnnx", 2);
    ASSERT_TRUE(open()) << m_log.text();
    zvop_nnx_perf_info_t info{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    EXPECT_EQ(info.batch, 0);
    EXPECT_FLOAT_EQ(info.total_ms, 0.0f);
    // No node has any time yet, so there is no total to divide by, and the share is answered as
    // 100 instead of a quotient of zeros.
    EXPECT_FLOAT_EQ(info.infer_share, 100.0f) << "before any run";
    run(1);
    EXPECT_EQ(alg_log_get_level("zvnnx"), 4) << "profiling raises the level so reports print";
    run(1);
    rapidjson::Document d;
    ASSERT_TRUE(json("profile.chain_cpu.json", &d));
    for (const char* n : {"pre", "net", "post", "net_out_transpose89757", "sum"})
        EXPECT_TRUE(d["profile"].HasMember(n)) << n;
    EXPECT_TRUE(m_log.has("net chain_cpu profile  latency:"));
    // The report names the batch only when the last node's averaged wall time is not 0: that node
    // is the net's own output transpose, which a fast machine runs in under a microsecond.
    ASSERT_FALSE(net()->m_node_time.empty());
    // Read right after the second run, while the sums of the reported window are still there. The
    // third run would start them afresh.
    const bool timed = net()->m_node_time.back() != 0;
    EXPECT_TRUE(m_log.has(timed ? "run_batch 1 " : "run_batch 0 ")) << m_log.text();
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    // Two runs of one picture sum to 2, and 2 / 2 runs is 1.
    EXPECT_EQ(info.batch, 1) << "batch sum over two runs of one picture";
    run(1);
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    EXPECT_EQ(net()->m_profile_runs, 1) << "the third run opened a new window";
    // The sum is 1 over 1 run. Had the old window's 2 been carried on, the answer would be 3 / 1 =
    // 3.
    EXPECT_EQ(info.batch, 1) << "a new window sums its batches from zero";
    // The window's microsecond sums, set here so that the answer does not hang on the clock: the
    // query adds all nodes, and the Inference nodes apart.
    std::vector<uint64_t>& times = net()->m_node_time;
    ASSERT_EQ(times.size(), net()->m_nodes.size());
    uint64_t total = 0, infer = 0;
    // The nodes get 1 ms, 2 ms, 3 ms and so on, so a node left out of the sum changes the result.
    // The window holds one run at this point, so the query's average equals the sums written here.
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = 1000 * (i + 1);
        total += times[i];
        if (net()->m_nodes[i]->m_node_type == NodeTypeInference) infer += times[i];
    }
    // The Inference part must be neither nothing nor everything; otherwise the checks on infer_ms
    // and infer_share could not tell it from the total.
    ASSERT_GT(infer, 0u);
    ASSERT_LT(infer, total);
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    EXPECT_FLOAT_EQ(info.total_ms, static_cast<float>(total) / 1000.0f);
    EXPECT_FLOAT_EQ(info.infer_ms, static_cast<float>(infer) / 1000.0f) << "Inference nodes only";
    EXPECT_FLOAT_EQ(info.infer_share, static_cast<float>(infer) / static_cast<float>(total));

    // A zeroed request switches profiling off. Besides restoring the level it also drops the
    // started window, as m_profile_runs going from 1 to 0 shows.
    zvop_nnx_perf_switch_t off{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &off));
    EXPECT_EQ(alg_log_get_level("zvnnx"), 2) << "switching off restores the level";
    EXPECT_EQ(net()->m_profile_runs, 0);
    const std::string other = dir("other");
    // Switches profiling on with a count of 3, saving on, and a new directory. The three runs that
    // follow fill exactly one window, which is what brings the file into being.
    zvop_nnx_perf_switch_t on{1, 3, 1, 0, other.c_str()};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &on));
    run(3);
    EXPECT_TRUE(std::filesystem::exists(other + "/profile.chain_cpu.json"));
    // A count of 0 keeps the count; without saving the directory is not taken.
    const std::string third = dir("third");
    zvop_nnx_perf_switch_t unsaved{1, 0, 0, 0, third.c_str()};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_PERF_SWITCH, &unsaved));
    EXPECT_EQ(net()->m_profile_count, 3);
    EXPECT_EQ(net()->m_profile_save, 0);
    EXPECT_EQ(net()->m_dump_path, other);
    // Profiling is still on here, so it is the net's destruction, not a switch command, that must
    // give the level back.
    close();
    EXPECT_EQ(alg_log_get_level("zvnnx"), 2) << "the last profiling net restores the level";
}

// The report and the profile file give averages over the window: the sums of its runs divided by
// the count. The report of construction, before any run, names no batch.
TEST_F(Nn_NetDebug, profileAveragesOverTheWindow) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_COUNT", "2");
    // Reports print at level 4. Setting it before the net is built lets the report of construction
    // reach the log, where the next check looks for it.
    alg_log_set_level("zvnnx", 4);
    ASSERT_TRUE(open()) << m_log.text();
    EXPECT_TRUE(m_log.has("run_batch 0 ")) << m_log.text();
    run(1);
    size_t pre = 0;
    while (pre < net()->m_nodes.size() && net()->m_nodes[pre]->m_name != "pre") ++pre;
    // m_node_time is indexed like m_nodes. If no node is called "pre", the search stops at the
    // number of nodes and this assertion ends the test before the index is used.
    ASSERT_LT(pre, net()->m_node_time.size());
    // A second run of far more than a run's own time: a thousand seconds for "pre", two thousand
    // for the whole net, in the window's microsecond sums.
    net()->m_node_time[pre] += 1000000000ull;
    // The net's total is kept apart from the node sums, so it has to be raised separately.
    // 2,000,000,000 microseconds over 2 runs average 1,000,000 ms.
    net()->m_total_time += 2000000000ull;
    // CPU time is summed in nanoseconds, unlike the wall times above: 2,000,000,000,000 ns are
    // 2,000 s, which average 1,000,000 ms over two runs.
    net()->m_node_cpu_time[pre] += 2000000000000ull;  // two thousand seconds of CPU time
    // The searches below take the first match, so the report of construction must be gone before
    // the one of this window is printed.
    m_log.clear();
    run(1);
    rapidjson::Document d;
    ASSERT_TRUE(json("profile.chain_cpu.json", &d));
    // The file holds the latency as a string; strtod reads the number at its start and stops at
    // whatever follows.
    const double node_ms = std::strtod(d["profile"]["pre"]["latency"].GetString(), nullptr);
    // 1,000,000,000 microseconds are 1,000,000 ms, and half of that is 500,000. The upper bound
    // leaves room for the real run times but still lies below the undivided 1,000,000. The bounds
    // for the net and for the CPU time work the same way around 1,000,000 and 2,000,000.
    EXPECT_GE(node_ms, 500000.0);
    EXPECT_LT(node_ms, 750000.0);
    const std::string text = m_log.text();
    const size_t at = text.find("net chain_cpu profile  latency:");
    ASSERT_NE(std::string::npos, at) << text;
    // 31 is the length of the searched text "net chain_cpu profile  latency:", so reading starts
    // right behind the colon. It must change together with that text.
    const double net_ms = std::strtod(text.c_str() + at + 31, nullptr);
    EXPECT_GE(net_ms, 1000000.0);
    EXPECT_LT(net_ms, 1500000.0);
    // The node's line gives its CPU time averaged the same way.
    const size_t line = text.find("- pre ");
    ASSERT_NE(std::string::npos, line) << text;
    const std::string cpu = "average cost cpu ";
    // The search starts at the line of "pre" because other nodes' lines may carry the same words.
    const size_t cpuAt = text.find(cpu, line);
    ASSERT_NE(std::string::npos, cpuAt) << text;
    const double cpu_ms = std::strtod(text.c_str() + cpuAt + cpu.size(), nullptr);
    EXPECT_GE(cpu_ms, 1000000.0);
    EXPECT_LT(cpu_ms, 1500000.0);
}

// Before a run is counted the query divides the window's sums by the count; an average below
// 0.01 ms answers the inference share 100.
TEST_F(Nn_NetDebug, perfQueryBeforeTheFirstCountedRun) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_COUNT", "2");
    ASSERT_TRUE(open()) << m_log.text();
    // This precondition is the point of the test: with no run counted, the query cannot divide by
    // the runs and uses the window's count of 2.
    ASSERT_EQ(net()->m_profile_runs, 0);
    std::vector<uint64_t>& times = net()->m_node_time;
    ASSERT_EQ(times.size(), net()->m_nodes.size());
    uint64_t total = 0, infer = 0;
    size_t inference = times.size();
    // Multiples of 2000 keep the halves exact: the first node's 2000 microseconds become 1000, or
    // 1 ms. The loop also remembers the index of an Inference node; if it is still times.size()
    // afterwards, there was none, and the assertion below stops the test before that index is
    // used.
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = 2000 * (i + 1);
        total += times[i];
        if (net()->m_nodes[i]->m_node_type != NodeTypeInference) continue;
        infer += times[i];
        inference = i;
    }
    ASSERT_LT(inference, times.size());
    net()->m_run_batch_sum = 4;
    zvop_nnx_perf_info_t info{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    // The batch sum of 4 set above, divided by the count of 2.
    EXPECT_EQ(info.batch, 2);
    EXPECT_FLOAT_EQ(info.total_ms, static_cast<float>(total / 2) / 1000.0f);
    EXPECT_FLOAT_EQ(info.infer_ms, static_cast<float>(infer / 2) / 1000.0f);
    // 6 microseconds of inference over 2: 0.003 ms, under the 0.01 ms the share needs.
    std::fill(times.begin(), times.end(), 0);
    times[inference] = 6;
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    EXPECT_FLOAT_EQ(info.total_ms, 0.003f);
    EXPECT_FLOAT_EQ(info.infer_share, 100.0f);
}

// The average batch is the window's sum of the first node's batches over its runs.
TEST_F(Nn_NetDebug, perfQueryAveragesTheBatchOfTwoPictures) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    // The count is larger than the two runs made, so the window is still open when the query
    // comes. That separates the two divisors: 4 / 2 runs gives the expected 2, while 4 / 3 would
    // not.
    m_env.set("ZVNNX_PROFILE_COUNT", "3");
    ASSERT_TRUE(open()) << m_log.text();
    // One picture given twice makes a batch of two. It replaces the single picture that open() had
    // set.
    zvop_image_t two[2] = {m_pic, m_pic};
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m_engine, "data", two, 2)) << m_log.text();
    run(2);
    zvop_nnx_perf_info_t info{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_PERFINFO, &info));
    EXPECT_EQ(net()->m_run_batch_sum, 4);
    EXPECT_EQ(info.batch, 2);
}

// The dump command's directory and format are the ones the writers get.
TEST_F(Nn_NetDebug, dumpCommandTakesItsDirectoryAndFormat) {
    ASSERT_TRUE(open());
    const std::string other = dir("other_dumps");
    // One dump, format 1, direction 0 for outputs, into a directory of its own with prefix "q".
    // Both strings must outlive the call, so the path is held in a local.
    zvop_nnx_dump_switch_t strided{1, 1, 1, 0, other.c_str(), "q"};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_DUMP_SWITCH, &strided));
    run(1);
    size_t written = 0;
    for (const auto& e : std::filesystem::directory_iterator(other)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 looks for a match at the very start of the name, so this is a
        // "begins with" test.
        EXPECT_EQ(name.rfind("q.Output_0.", 0), 0u) << name;
        EXPECT_NE(name.find("_stride.txt"), std::string::npos) << "format 1: " << name;
        ++written;
    }
    // The loop above checks nothing when the directory is empty; this line makes that case fail.
    EXPECT_GT(written, 0u);
    EXPECT_EQ(files("q.Output_"), 0u) << "nothing in the old directory";
}

namespace {

// A custom node that reports 5 MiB of host and 3 MiB of device memory, or refuses the query.
template <bool Refuses>
class MemoryReportNode : public nntest::TestCustomNode {
public:
    using TestCustomNode::TestCustomNode;
    // The sizes are stored in the node's members before the base class handles the query, and the
    // test later adds up those same members. 5u << 20 is 5,242,880 bytes, reported as 5120 KB. A
    // refusing node returns before storing anything. Other commands go on to the base class, so
    // the node otherwise behaves like an ordinary custom node.
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd != ZVOP_NNX_NODE_GET_MEMINFO) return TestCustomNode::control(cmd, param);
        if (Refuses) return -1;
        m_host_mem_size = 5u << 20;
        m_dev_mem_size = 3u << 20;
        return TestCustomNode::control(cmd, param);
    }
};

}  // namespace

// The report and the profile file take each node's memory from its answer to the memory query;
// a node that refuses it is reported without memory and counted as 0.
TEST_F(Nn_NetDebug, profileReportsEachNodesMemory) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_COUNT", "1");
    alg_log_set_level("zvnnx", 2);
    struct Case {
        INode* (*row)(INodeDef*, IGraph*, Context*, CWorkspace*);
        const char* line;  // of the node "post" in the report
        const char* host;
        const char* dev;
    } cases[] = {
        {&constructNodeOf<MemoryReportNode<false>>,
         "ms.  host_mem_size:5120 KB  dev_mem_size:3072 KB", "5120 KB", "3072 KB"},
        {&constructNodeOf<MemoryReportNode<true>>, "node post control failed!!!! ret:-1", "0 KB",
         "0 KB"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        // The row must be in place before open(), because nodes are made while the net is built.
        // It lives to the end of the loop body, after close() has destroyed the net made with it.
        ScopedNodeRow post(NodeTypeCustom, c.row);
        ASSERT_TRUE(open()) << m_log.text();
        run(1);
        EXPECT_TRUE(m_log.has(c.line)) << c.line << "\n" << m_log.text();
        // Both directions at once: the message must appear when the node refuses and must be
        // absent when it answers. The std::string is needed because == on two char pointers would
        // compare addresses.
        EXPECT_EQ(m_log.has("get mem failed!!!!"), std::string(c.host) == "0 KB") << c.line;
        rapidjson::Document d;
        ASSERT_TRUE(json("profile.chain_cpu.json", &d));
        // RapidJSON's operator[] requires the member to exist, so its presence is asserted before
        // the reads below.
        ASSERT_TRUE(d["profile"].HasMember("post"));
        EXPECT_STREQ(d["profile"]["post"]["host_mem_size"].GetString(), c.host) << c.line;
        EXPECT_STREQ(d["profile"]["post"]["dev_mem_size"].GetString(), c.dev) << c.line;
        // The net's own answer sums what every node answers, in KiB.
        zvop_nnx_meminfo_t mem{};
        ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_GET_MEMINFO, &mem));
        const bool refused = std::string(c.host) == "0 KB";
        uint64_t host = 0, dev = 0;
        // A node that refused contributes nothing, whatever its members hold. The net's own query
        // still succeeds in that case.
        for (INode* n : net()->m_nodes)
            if (n->m_name != "post" || !refused) {
                host += n->m_host_mem_size;
                dev += n->m_dev_mem_size;
            }
        if (!refused) {
            EXPECT_GE(host, 5u << 20);
        }
        // The bytes are summed first and shifted to KiB afterwards. Rounding node by node would
        // lose parts: two nodes of 600 bytes give 1200 >> 10 = 1, but 0 + 0 if shifted singly.
        EXPECT_EQ(mem.host_lo, static_cast<uint32_t>(host >> 10)) << c.line;
        EXPECT_EQ(mem.dev_lo, static_cast<uint32_t>(dev >> 10)) << c.line;
        close();
    }
}

// The log level belongs to the whole process, so it may come back only when the last profiling net
// is gone. The second net is created while the first exists, yet the level restored at the end
// must be the 1 from before either of them.
TEST_F(Nn_NetDebug, twoProfilingNetsShareTheLevel) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_SAVE_OFF", "1");
    alg_log_set_level("zvnnx", 1);
    ASSERT_TRUE(open());
    zvop_graph_t g2 = nullptr;
    zvop_engine_t e2 = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&g2, nntest::packagePath("chain_cpu.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&e2, g2, m_ctx));
    ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(e2, "data", &m_pic, 1));
    run(1);
    ASSERT_EQ(0, ZVOP_NNX_Engine_Run(e2));
    EXPECT_EQ(alg_log_get_level("zvnnx"), 4);
    close();
    EXPECT_EQ(alg_log_get_level("zvnnx"), 4) << "another net still profiles";
    // This engine was made from the fixture's context and is unknown to close(), so it is
    // destroyed here, before TearDown destroys the context.
    ZVOP_NNX_Engine_Destroy(e2);
    ZVOP_NNX_Graph_Destroy(g2);
    EXPECT_EQ(alg_log_get_level("zvnnx"), 1);
    EXPECT_EQ(files("profile."), 0u) << "save off";
}

// No count is set, and each run gives a report of its own. Appending must keep the file one valid
// JSON array after every report; json() would reject separate objects in a row.
TEST_F(Nn_NetDebug, appendedProfileIsOneArray) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_NOT_COVER_SWITCH", "1");
    ASSERT_TRUE(open());
    run(4);
    rapidjson::Document d;
    ASSERT_TRUE(json("profile.chain_cpu.json", &d));
    ASSERT_TRUE(d.IsArray());
    EXPECT_EQ(d.Size(), 4u) << "four reports after the skipped one of construction";
    // An array element holds the nodes and "sum" directly, without the "profile" member of the
    // single-report file. "latency" belongs one level lower, inside a node's object.
    EXPECT_TRUE(d[3].HasMember("latency") == false && d[3].HasMember("sum"));
}

// The chosen name overrides the general switch: this net is called chain_cpu, not "another", so
// its profiling stays off although ZVNNX_PROFILE_SWITCH is 1.
TEST_F(Nn_NetDebug, chosenNameKeepsOtherNetsQuiet) {
    m_env.set("ZVNNX_PROFILE_SWITCH", "1");
    m_env.set("ZVNNX_PROFILE_CHOOSE_NAME", "another");
    ASSERT_TRUE(open());
    EXPECT_FALSE(net()->m_profile_switch);
    run(2);
    EXPECT_EQ(files("profile."), 0u);
}

// The file is written while the net is built, so no run is needed. It groups nodes by type and
// then by name, and the reads below follow that path.
TEST_F(Nn_NetDebug, nodeInformationFile) {
    m_env.set("ZVNNX_NODE_INFO_DUMP_SWITCH", "1");
    ASSERT_TRUE(open("chain.nnx")) << m_log.text();
    rapidjson::Document d;
    ASSERT_TRUE(json("node_info.chain.json", &d))
        << nntest::readText(m_dir + "/node_info.chain.json");
    const rapidjson::Value& pre = d["Preproc"]["pre"];
    EXPECT_EQ(pre["fix_scale"].GetInt(), 0);
    EXPECT_STREQ(pre["dst_cs"].GetString(), "y");
    EXPECT_EQ(pre["reso_width"].GetInt(), 16);
    EXPECT_EQ(pre["reso_height"].GetInt(), 8);
    // From here on this local hides the fixture's net() method within the test.
    const rapidjson::Value& net = d["Inference"]["net"];
    EXPECT_STREQ(net["ai_sdk_version"].GetString(), "1.0.2");
    EXPECT_STREQ(net["cfg_version"].GetString(), "1.20.3");
    EXPECT_STREQ(net["engine"].GetString(), "npu");
    EXPECT_EQ(net["batch_size"].GetInt(), 2);
    EXPECT_STREQ(net["top"]["prob"]["matrix_type"].GetString(), "fp32");
    // The plain test node declares no type for its output, which gives an empty string;
    // DeclaredTopInfer below covers the other case.
    EXPECT_STREQ(net["top"]["prob"]["json_data_type"].GetString(), "");
    EXPECT_STREQ(net["bottom"]["pre_out"]["matrix_type"].GetString(), "uint8");
    EXPECT_STREQ(net["bottom"]["pre_out"]["sizes"].GetString(), "2_1_8_16");
    // The steps show the row padding: a row of 16 elements takes 32, eight rows make 8 x 32 = 256,
    // and with one channel the step between batch items is 256 as well.
    EXPECT_STREQ(net["bottom"]["pre_out"]["steps"].GetString(), "256_256_32_1");
    EXPECT_STREQ(net["infer_type"].GetString(), "fp32");
    EXPECT_EQ(net["weight_size"].GetUint64(), 1487u);
    // Indentation is lost in a parsed document, so the raw text is searched for it.
    const std::string text = nntest::readText(m_dir + "/node_info.chain.json");
    EXPECT_NE(text.find("\n    \"Preproc\""), std::string::npos) << "indented by four";

    // A net of neither kind writes an object without either member.
    close();
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath("in_place.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx)) << m_log.text();
    rapidjson::Document none;
    ASSERT_TRUE(json("node_info.in_place.json", &none))
        << nntest::readText(m_dir + "/node_info.in_place.json");
    ASSERT_TRUE(none.IsObject());
    EXPECT_FALSE(none.HasMember("Preproc"));
    EXPECT_FALSE(none.HasMember("Inference"));
}

namespace {

// Nodes that refuse one of the commands the node information file asks them.
using ScaleRefusingPreproc =
    nntest::RefusingCmd<nntest::TestPreprocNode, ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE>;
using BatchRefusingInfer = nntest::RefusingCmd<nntest::TestInferNode, NODE_CMD_INFER_GET_BATCH>;

}  // namespace

namespace {

// A pre-processing node of fixed scale.
class FixedScalePreproc : public nntest::TestPreprocNode {
public:
    using TestPreprocNode::TestPreprocNode;
    // Answers 1 where the plain test node answers 0, so the file can be seen to take the value
    // from the node. A null parameter is left to the base class instead of being written through.
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd != ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE || !param)
            return TestPreprocNode::control(cmd, param);
        *static_cast<int32_t*>(param) = 1;
        return 0;
    }
};

// An inference node whose description declares its output "prob" as fp32.
class DeclaredTopInfer : public nntest::TestInferNode {
public:
    using TestInferNode::TestInferNode;
    // list->num is the room available on entry and the number of records filled on return, so an
    // empty list is refused before items[0] is touched. Clearing the record first leaves no
    // remains of an earlier name behind the copied one. The value 5 is the element type that the
    // file prints as "fp32".
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd != NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE || !param)
            return TestInferNode::control(cmd, param);
        NameValueList* list = static_cast<NameValueList*>(param);
        if (list->num < 1) return -1;
        std::memset(&list->items[0], 0, sizeof list->items[0]);
        std::strcpy(list->items[0].name, "prob");
        list->items[0].value = 5;
        list->num = 1;
        return 0;
    }
};

}  // namespace

// "fix_scale" and "json_data_type" are the nodes' own answers.
TEST_F(Nn_NetDebug, nodeInformationFileTakesTheNodesOwnAnswers) {
    m_env.set("ZVNNX_NODE_INFO_DUMP_SWITCH", "1");
    ScopedNodeRow fixed(NodeTypePreproc, &constructNodeOf<FixedScalePreproc>);
    ScopedNodeRow declared(NodeTypeInference, &constructNodeOf<DeclaredTopInfer>);
    ASSERT_TRUE(open("chain.nnx")) << m_log.text();
    rapidjson::Document d;
    ASSERT_TRUE(json("node_info.chain.json", &d));
    EXPECT_EQ(d["Preproc"]["pre"]["fix_scale"].GetInt(), 1);
    EXPECT_STREQ(d["Inference"]["net"]["top"]["prob"]["json_data_type"].GetString(), "fp32");
}

// A node that refuses a command leaves the node information file unwritten; the net is built.
TEST_F(Nn_NetDebug, aRefusingNodeLeavesNoNodeInformationFile) {
    m_env.set("ZVNNX_NODE_INFO_DUMP_SWITCH", "1");
    struct Case {
        int32_t type;
        INode* (*row)(INodeDef*, IGraph*, Context*, CWorkspace*);
    } cases[] = {{NodeTypePreproc, &constructNodeOf<ScaleRefusingPreproc>},
                 {NodeTypeInference, &constructNodeOf<BatchRefusingInfer>}};
    // Each node type refuses in its own pass, showing that one refused command is enough to keep
    // the file from being written, whichever node it comes from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_log.clear();
        ScopedNodeRow refusing(c.type, c.row);
        // open() must still succeed: a failing diagnostic is logged but does not stop the net from
        // being created.
        ASSERT_TRUE(open("chain.nnx")) << m_log.text();
        EXPECT_TRUE(m_log.has("ZVOP_NNX_SOK == ret")) << m_log.text();
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/node_info.chain.json"));
        close();
    }
}

TEST_F(Nn_NetDebug, nodeBlobDumps) {
    ASSERT_TRUE(open());
    // Three dumps, format 0, direction 2 for inputs and outputs together, no directory and prefix
    // "p". Without a directory the files go on to m_dir.
    zvop_nnx_dump_switch_t dumps{1, 3, 0, 2, nullptr, "p"};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_DUMP_SWITCH, &dumps));
    zvop_nnx_dump_switch_t again{1, 0, 0, 2, nullptr, nullptr};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_DUMP_SWITCH, &again));
    EXPECT_EQ(net()->m_dump_count, 3) << "a count of 0 keeps the count";
    EXPECT_EQ(net()->m_dump_prefix, "p") << "no prefix keeps the prefix";
    // The count is used up by nodes, not by files: one node's inputs and outputs share an index,
    // and the indices 0 to 2 spend all three dumps. Later nodes and the second run write nothing
    // more.
    run(2);
    EXPECT_GT(files("p.Output_0.pre_out"), 0u);
    EXPECT_GT(files("p.Input_0.data"), 0u);
    EXPECT_GT(files("p.Output_1.prob"), 0u) << listing();
    EXPECT_GT(files("p.Output_2.score"), 0u) << listing();
    EXPECT_EQ(files("p.Output_3."), 0u) << "three dumps allowed";
    EXPECT_EQ(net()->m_dump_count, 0);
    // Direction 0 dumps the outputs only, 1 the inputs only, any other value nothing.
    struct Direction {
        int32_t direction;
        const char* prefix;
        bool outputs, inputs;
    } directions[] = {{0, "d0", true, false}, {1, "d1", false, true}, {3, "d3", false, false}};
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.direction);
        // The earlier dumps brought the count down to 0, so each request gives a new one. Each
        // also has its own prefix, because files of the former directions stay in the same
        // directory.
        zvop_nnx_dump_switch_t one{1, 5, 0, d.direction, nullptr, d.prefix};
        ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_DUMP_SWITCH, &one));
        run(1);
        EXPECT_EQ(files(std::string(d.prefix) + ".Output_") > 0, d.outputs) << listing();
        EXPECT_EQ(files(std::string(d.prefix) + ".Input_") > 0, d.inputs) << listing();
    }
    zvop_nnx_dump_switch_t off{};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, nullptr, ZVOP_NNX_NODE_SET_DUMP_SWITCH, &off));
    EXPECT_FALSE(net()->m_node_dump_switch);
}

// The package leads a dump to a path outside the directory. That dump is refused and logged, while
// the run itself still succeeds.
TEST_F(Nn_NetDebug, dumpsStayInTheDumpDirectory) {
    m_env.set("ZVNNX_NODE_DUMP_SWITCH", "1");
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath("escape.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx)) << m_log.text();
    run(1);
    EXPECT_TRUE(m_log.has("lies outside the dump directory"));
    // The search covers the whole test root, not just m_dir, since a file that got out would lie
    // beside or above the dump directory.
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_root.path()))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
}

// A debug matrix takes the place of a node's input blob in the next run. The test first lets the
// net create one for "post", fills it and runs, and then checks how repeated, named and wrong
// requests are answered.
TEST_F(Nn_NetDebug, debugInputMatrices) {
    ASSERT_TRUE(open());
    zvop_nnx_debug_matrix_info_t infos[2] = {};
    zvop_nnx_debug_matrix_t req{infos, 2};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    // The request offered two records; the answer gives the number filled, since "post" has one
    // input.
    EXPECT_EQ(req.num, 1u);
    EXPECT_STREQ(infos[0].name, "prob");
    // The matrix remains in use by the net after this call, so the test borrows the handle and
    // does not destroy it.
    zvop_matrix_t dbg = infos[0].matrix[0];
    ASSERT_TRUE(ZVOP_Matrix_Is_Valid(dbg));
    ZVOP_Matrix_Write(dbg);
    float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(dbg, nullptr));
    for (int k = 0; k < 8; ++k) p[k] = 2.0f;  // both batch items, 1 x 2 x 2
    // The copy into the node's input is the operator library's element-type conversion.
    zvop_matrix_t probe = nullptr;
    const int32_t sizes[2] = {1, 1};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&probe, 2, sizes, nullptr, 5, nullptr, nullptr, 0));
    zvop_matrix_t probe_dst = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&probe_dst, 2, sizes, nullptr, 5, nullptr, nullptr, 0));
    // The probe uses the engine's own operator library handle, the one the run will use, so its
    // result tells which of the two outcomes below to expect.
    const bool converts = ZVIVS_ALG_Utils_DataTypeConvert(
                              static_cast<CEngine*>(m_engine)->m_core->m_workspace->algUtils(),
                              &probe, 1, &probe_dst) == 0;
    ZVOP_Matrix_Destroy(probe);
    ZVOP_Matrix_Destroy(probe_dst);
    if (converts) {
        run(1);
        int32_t type = 0;
        zvop_matrix_t score = nullptr;
        ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, "score", &type, &score));
        ZVOP_Matrix_Read(score);
        // One batch item holds four values of 2.0, and 4 x 2.0 is 8.0.
        EXPECT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(score, nullptr)), 8.0f)
            << "the debug matrix replaced the node's input";
    } else {
        EXPECT_EQ(-1, ZVOP_NNX_Engine_Run(m_engine));
        EXPECT_TRUE(m_log.has("data Convert error")) << m_log.text();
        // 0 and not -1: the node is in the net, but the failed copy of its input ended the run
        // before it.
        EXPECT_EQ(node_runs("post"), 0) << "the run ends before the node";
    }

    // A request without names asks for new matrices for all inputs. The input already has one, so
    // the call succeeds but leaves the slot null; naming the input, as below, is the way to get
    // the existing handle.
    zvop_nnx_debug_matrix_info_t again[1] = {};
    req = {again, 1};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    EXPECT_EQ(again[0].matrix[0], nullptr) << "the blob already has its matrix";
    zvop_nnx_debug_matrix_info_t named[1] = {};
    std::strcpy(named[0].name, "prob");
    req = {named, 1};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req))
        << m_log.text();
    EXPECT_EQ(named[0].matrix[0], dbg) << "a named input gets its existing matrix";
    zvop_nnx_debug_matrix_info_t two[2] = {};
    std::strcpy(two[0].name, "prob");
    std::strcpy(two[1].name, "prob");
    req = {two, 2};
    // Two names are more than the node's one input, even though both are valid. In
    // anInputNamedTwiceGetsOneMatrix the same doubling is accepted, because that node has two
    // inputs.
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    EXPECT_TRUE(m_log.has("name_cnt:2 should not more than  m_bottom_name num:1"));
    zvop_nnx_debug_matrix_info_t wrong[1] = {};
    std::strcpy(wrong[0].name, "nope");
    req = {wrong, 1};
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    EXPECT_TRUE(m_log.has("NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed name:nope is not correct"));
    zvop_nnx_debug_matrix_info_t any[1] = {};
    req = {any, 1};
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "pre", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    EXPECT_TRUE(m_log.has("node_type:Preproc is not support"));
    // The caller's slots must come empty: a handle in them is refused, not overwritten.
    int32_t stale = 0;
    zvop_nnx_debug_matrix_info_t dirty[1] = {};
    std::strcpy(dirty[0].name, "prob");
    // The address serves merely as a handle that is not null. It sits in slot 1, although a matrix
    // would be returned in slot 0, so slots beyond the first are checked as well.
    dirty[0].matrix[1] = reinterpret_cast<zvop_matrix_t>(&stale);
    req = {dirty, 1};
    EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "post", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req));
    EXPECT_TRUE(m_log.has("infos[0].matrix[1] is not null should be clear"));
    EXPECT_EQ(dirty[0].matrix[0], nullptr);
}

TEST_F(Nn_NetDebug, anInputNamedTwiceGetsOneMatrix) {
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath("diamond.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx)) << m_log.text();
    zvop_nnx_debug_matrix_info_t named[2] = {};
    std::strcpy(named[0].name, "y1");
    std::strcpy(named[1].name, "y1");
    zvop_nnx_debug_matrix_t req{named, 2};
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "d", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req))
        << m_log.text();
    EXPECT_EQ(req.num, 2u);
    EXPECT_TRUE(ZVOP_Matrix_Is_Valid(named[0].matrix[0]));
    EXPECT_EQ(named[0].matrix[0], named[1].matrix[0]);
    // Records after the names are not counted: the answer is the number of names.
    zvop_nnx_debug_matrix_info_t one[3] = {};
    std::strcpy(one[0].name, "y2");
    req = {one, 3};
    // Three records for a node of two inputs pass, because with names given it is the number of
    // names, here 1, that is held against the number of inputs.
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "d", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &req))
        << m_log.text();
    EXPECT_EQ(req.num, 1u);
    EXPECT_TRUE(ZVOP_Matrix_Is_Valid(one[0].matrix[0]));
}

// Requests that the net refuses before it makes any matrix, in the order it checks them; a
// request for all inputs wants as many records as the node has inputs, each with empty slots.
TEST_F(Nn_NetDebug, refusedDebugInputRequests) {
    ASSERT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath("diamond.nnx").c_str(),
                                       nntest::modelKey().c_str()));
    ASSERT_EQ(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx)) << m_log.text();
    int32_t stale = 0;
    zvop_nnx_debug_matrix_info_t infos[2] = {};
    struct Case {
        zvop_nnx_debug_matrix_info_t* infos;
        uint32_t num;
        bool dirty;  // a handle left in slot 2 of the first record
        bool null_param;
        const char* text;
    } cases[] = {
        {nullptr, 2, false, false, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed infos is null"},
        {infos, 0, false, false, "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed num is == 0"},
        {infos, 1, false, false,
         "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed pParam->num:1 should more than  m_bottom_name "
         "num:2"},
        {infos, 2, true, false,
         "NNX_NODE_GET_DEBUG_BOTTOM_MATRIX failed pParam->num:2 infos[0].matrix[2] is not null "
         "should be clear !!!"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        // Wiped in each pass and before the stale handle is set, so that a slot left from one case
        // cannot cause the refusal of the next.
        std::memset(infos, 0, sizeof infos);
        if (c.dirty) infos[0].matrix[2] = reinterpret_cast<zvop_matrix_t>(&stale);
        zvop_nnx_debug_matrix_t req{c.infos, c.num};
        EXPECT_EQ(-1, ZVOP_NNX_Node_Control(m_engine, "d", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX,
                                            c.null_param ? nullptr : &req))
            << c.text;
        EXPECT_TRUE(m_log.has(c.text)) << c.text << "\n" << m_log.text();
        // An accepted request changes num to the number of inputs answered; a refused one must
        // leave it as the caller set it.
        EXPECT_EQ(req.num, c.num) << "a refused request keeps its count";
        EXPECT_EQ(infos[0].matrix[0], nullptr) << c.text;
        EXPECT_STREQ(infos[0].name, "") << c.text;
    }
    // The same node then answers a proper request, so the refusals left nothing behind that blocks
    // it. The net fills in the names itself, in the order of the node's inputs.
    std::memset(infos, 0, sizeof infos);
    zvop_nnx_debug_matrix_t all{infos, 2};
    m_log.clear();
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "d", NNX_NODE_GET_DEBUG_BOTTOM_MATRIX, &all))
        << m_log.text();
    EXPECT_EQ(all.num, 2u);
    EXPECT_STREQ(infos[0].name, "y1");
    EXPECT_STREQ(infos[1].name, "y2");
    // Two nulls would be equal and fail here, so this also shows that a matrix was really made.
    EXPECT_NE(infos[0].matrix[0], infos[1].matrix[0]) << "one matrix per input";
}
