// The serial net: construction and creation passes, runs, control routing and profiling.
#define KV_SOURCE_NAME "src/core/Net"

#include "plugins/common/nn/Net.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Switches.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {

namespace {

// Level that profileOn raises the log module to; a module already at 4 or above keeps its level.
constexpr int32_t kProfileLogLevel = 4;

// Profiling raises the process-wide level of "zvnnx" so that its reports print. Nets that
// profile are counted under one lock; the first raises the level, the last restores it. Each net
// keeping and restoring the level on its own would let one net that stops profiling (or is
// destroyed) lower the level under another that still profiles, or leave it raised for good.
struct ProfileLevel {
    std::mutex lock;
    // Number of nets that hold the raised level; each net counts once, through its
    // m_holds_log_level.
    int users = 0;
    // Level found when users went from 0 to 1. It has a meaning only while users is above 0.
    int32_t saved = 0;
};

// One instance serves all nets of the process. As a function-local static it is built on first
// use, and the language makes that first use safe when two threads arrive together.
ProfileLevel& profileLevel() {
    static ProfileLevel p;  // freed when the plug-in is unloaded
    return p;
}

// CPU time of the calling thread in nanoseconds, or 0 if the clock cannot be read. Time spent
// blocked, and work done on other threads, does not show up, so a node's CPU cost can be far below
// its wall time.
uint64_t threadCpuNs() {
    struct timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Types whose nodes set m_created themselves, perhaps after several create() calls. creationPasses
// marks the others as created after one successful exchange. The range test relies on the enum
// order: a type placed between NodeTypeRegister and NodeTypeAlgutils falls under this rule too.
bool selfMarking(int32_t type) {
    return type == NodeTypeSplit || (type >= NodeTypeRegister && type <= NodeTypeAlgutils);
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Builds a net or returns nullptr; the caller owns the result. The constructor reports failure
// through m_error_code, and deleting a half-built net here also frees the nodes it had already
// constructed.
CSerialNet* CreateNet(IGraph* graph, Context* ctx, CWorkspace* ws) {
    CSerialNet* net = new (std::nothrow) CSerialNet(graph, ctx, ws);
    if (!net) return nullptr;
    if (net->m_error_code != 0) {
        NNX_LOGE_FN("CreateNet", "new CSerialNet failed!!!! \n");
        delete net;
        return nullptr;
    }
    return net;
}

// Reads the settings first and then calls build, which already uses them. With a null argument it
// stops at the error code and touches none of the three objects; they are kept as plain pointers
// and not deleted by the net.
CSerialNet::CSerialNet(IGraph* graph, Context* ctx, CWorkspace* ws)
    : m_graph(graph), m_workspace(ws) {
    if (!graph || !ctx || !ws) {
        m_error_code = ZVOP_NNX_EFAIL;
        return;
    }
    m_name = graph->algName();
    NNX_LOGI_FN("CSerialNet", "Constructing CSerialNet %s.\n", m_name.c_str());
    m_dump_path = get_dump_path();
    m_profile_switch = get_profile_switch() != 0;
    m_profile_count = get_profile_count();
    m_profile_save = get_profile_save_off() != 0 ? 0 : 1;
    m_node_dump_switch = get_node_dump_switch() != 0;
    m_dump_format = get_node_dump_format();
    m_dump_direction = get_node_dump_direction();
    m_profile_choose_name = get_profile_choose_name();
    m_node_info_dump_switch = get_node_info_dump_switch() != 0;
    m_profile_not_cover = get_profile_not_cover_switch() != 0;
    m_net_name = m_graph_name = m_name;
    m_blob_suffix = graph->transposeSuffix();
    m_saved_log_level = alg_log_get_level(NNX_LOG_MODULE);
    m_node_names = graph->nodeNames();
    m_cfg_version = graph->cfgVersion();
    m_alg_utils = ws->algUtils();
    // A chosen name limits profiling to the net of that name. This must be settled before build,
    // which prints a first report when the switch is on.
    if (!m_profile_choose_name.empty() && m_profile_choose_name != m_graph_name)
        m_profile_switch = false;
    m_error_code = build(ctx);
}

// The net owns its nodes. The debug matrices hang on a map inside each node, so they are destroyed
// before the node is deleted; an exception while doing so is logged and the node is still freed.
// Finally the net gives up its share of the raised log level.
CSerialNet::~CSerialNet() {
    for (INode* node : m_nodes) {
        try {
            for (auto& e : node->m_debug_bottom_matrix) ZVOP_Matrix_Destroy(e.second);
        } catch (const std::exception& e) {
            NNX_LOGE_FN("~CSerialNet", "Standard exception: %s\n", e.what());
        }
        delete node;
    }
    m_nodes.clear();
    profileOff();
}

// Returns nullptr for an unknown name, which callers treat as "no such neighbour". Among nodes of
// equal name the first in list order is found, since emplace does not overwrite.
INode* CSerialNet::nodeByName(const std::string& name) const {
    auto it = m_by_name.find(name);
    return it == m_by_name.end() ? nullptr : it->second;
}

// Works in a fixed order: buffers, node construction, batch choice, creation passes, conversion
// nodes, run tables. On failure the nodes made so far stay in m_nodes, where the destructor finds
// them.
int32_t CSerialNet::build(Context* ctx) {
    const char* fn = "CSerialNet";
    // Buffers for all blobs are registered before the first node is constructed. A blob is often
    // the top of one node and the bottom of another, so has_buffer keeps the second mention from
    // initialising it again.
    for (const std::string& name : m_node_names) {
        INodeDef* def = m_graph->nodeDef(name);
        if (!def) continue;
        for (const std::string& b : def->m_bottom)
            if (!m_workspace->has_buffer(b)) m_workspace->init_buffer(b);
        for (const std::string& t : def->m_top)
            if (!m_workspace->has_buffer(t)) m_workspace->init_buffer(t);
    }
    for (const std::string& name : m_node_names) {
        INode* node = ConstructNode(m_graph->nodeDef(name), m_graph, ctx, m_workspace);
        if (!node) {
            NNX_LOGE_FN(fn, "%s\n", "pnode != NULL");
            return ZVOP_NNX_EFAIL;
        }
        // The two time lists run parallel to m_nodes: the same index means the same node.
        m_nodes.push_back(node);
        m_node_time.push_back(0);
        m_node_cpu_time.push_back(0);
    }
    for (INode* node : m_nodes) m_by_name.emplace(node->m_name, node);

    // The value -1 stays, and is handed to every node, when the net has no inference node.
    m_batch = -1;
    bool first = true;
    for (INode* node : m_nodes) {
        if (node->m_node_type != NodeTypeInference) continue;
        // Every inference node is reset, then the first one alone gets m_batchFromNet = 1 and
        // decides the batch of the whole net.
        node->m_batchFromNet = 0;
        if (!first) continue;
        first = false;
        const CInferenceNodeDef* def = dynamic_cast<const CInferenceNodeDef*>(node->m_node_def);
        const int32_t def_batch = def ? def->m_batch : 0;
        const int32_t platform_batch = ctx->platformBatch();
        // The platform batch may lower the batch of the definition but not exceed it: 2 against 4
        // gives 2, while 4 against 2 fails. A definition batch of 0 sets no limit, and when both
        // are 0 the net runs with 1.
        if (platform_batch > 0 && def_batch != 0 && platform_batch > def_batch) {
            NNX_LOGE_FN(fn,
                        "batch(%d) of platform config should be less than batch(%d) of json "
                        "config\n",
                        platform_batch, def_batch);
            return ZVOP_NNX_EFAIL;
        }
        m_batch = platform_batch > 0 ? platform_batch : def_batch;
        if (m_batch == 0) m_batch = 1;
        node->m_batchFromNet = 1;
    }

    if (creationPasses() != 0) return ZVOP_NNX_EFAIL;

    std::vector<INode*> new_nodes;
    std::vector<std::string> new_names;
    // Conversion nodes go in after all the others are created. Until the swap below, m_nodes still
    // holds the old list, so a failure has to merge both lists without entering a node twice.
    if (insert_data_convert_node(this, m_graph, ctx, m_workspace, m_nodes, new_nodes, new_names) !=
        ZVOP_NNX_SOK) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        // The nodes inserted so far are in the new list; the net deletes every node once.
        for (INode* n : new_nodes)
            if (std::find(m_nodes.begin(), m_nodes.end(), n) == m_nodes.end()) m_nodes.push_back(n);
        return ZVOP_NNX_EFAIL;
    }
    // Nodes and names are replaced together because control() finds a position in m_node_names and
    // uses it as an index into m_nodes.
    m_nodes = new_nodes;
    m_node_names = new_names;
    m_by_name.clear();
    for (INode* node : m_nodes) m_by_name.emplace(node->m_name, node);
    // Has to follow the swap, so that the inserted nodes get run marks as well.
    prepareRun();

    // No run has happened yet, so this first report is about memory; its times are zero.
    if (m_profile_switch) profile();
    if (m_node_info_dump_switch) dump_node_info(m_nodes);
    return 0;
}

// Sends one command with the same param to each named node and skips names the net does not know.
// With count_failure set, the first failure ends the loop and later targets do not get the
// command; without it, failures are ignored.
int32_t CSerialNet::sendAll(INode* node, const std::vector<std::string>& targets, uint32_t cmd,
                            void* param, bool count_failure) {
    for (const std::string& t : targets) {
        INode* target = nodeByName(t);
        if (!target) continue;
        if (target->control(cmd, param) != ZVOP_NNX_SOK && count_failure) return ZVOP_NNX_EFAIL;
    }
    (void)node;
    return 0;
}

// Carries settings between a node and its neighbours around the node's create(): what create()
// needs is fetched before it, and what it produces is passed on after it. A self-marking node may
// come through here in several passes, so its create() must stand being called again. A result
// other than 0 ends the build of the net.
int32_t CSerialNet::exchange(INode* node) {
    const std::string& name = node->m_name;
    switch (node->m_node_type) {
        case NodeTypePreproc: {
            // The preprocessing node has to know the engine it feeds before it is created, so the
            // name comes from the first inference node downstream. Without one, it is created with
            // no engine set.
            std::vector<std::string> infer = m_graph->get_downstream_nodes(name, NodeTypeInference);
            INode* first = infer.empty() ? nullptr : nodeByName(infer.front());
            if (first) {
                uint8_t record[64] = {};
                if (first->control(NODE_CMD_INFER_GET_ENGINE_NAME, record) != 0)
                    return ZVOP_NNX_EFAIL;
                if (node->control(NODE_CMD_PREPROC_SET_INFER_ENGINE, record) != 0)
                    return ZVOP_NNX_EFAIL;
            }
            return node->create();
        }
        case NodeTypeInference: {
            std::vector<std::string> pre = m_graph->get_upstream_nodes(
                name, NodeTypePreproc, {NodeTypeInference, NodeTypeSTN});
            for (const std::string& p : pre) {
                INode* pn = nodeByName(p);
                // Only a preprocessing node whose first output is a direct input of this node
                // passes on its output parameters here; others in the list are skipped but still
                // get the feedback below.
                if (!pn || pn->m_top_name.empty() ||
                    !contains(node->m_bottom_name, pn->m_top_name[0]))
                    continue;
                InputCsParam cs{};
                if (pn->control(NNX_NODE_PREPROC_GET_OUTPUT_CS, &cs) != 0) return ZVOP_NNX_EFAIL;
                node->control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs);
            }
            // The input dimensions are read from the node once it is created, then sent back to
            // all listed preprocessing nodes. A failure of any of these steps stops the build.
            if (node->create() != 0) return ZVOP_NNX_EFAIL;
            uint8_t record[64] = {};
            if (node->control(NNX_NODE_INFER_GET_5D_INPUT_DIM2, record) != 0) return ZVOP_NNX_EFAIL;
            return sendAll(node, pre, NNX_NODE_PREPROC_SET_INFER_FEEDBACK, record, true);
        }
        case NodeTypeYolo:
        case NodeTypeDetr: {
            // The input resolution of the first inference node in front is copied to this node
            // through m_exchange. It has to arrive before create().
            std::vector<std::string> infer = m_graph->get_prev_nodes(name, NodeTypeInference);
            INode* first = infer.empty() ? nullptr : nodeByName(infer.front());
            if (first) {
                if (first->control(NNX_NODE_INFER_GET_INPUT_RESO, m_exchange) != 0)
                    return ZVOP_NNX_EFAIL;
                if (node->control(ZVOP_NNX_NODE_SET_NET_SIZE, m_exchange) != 0)
                    return ZVOP_NNX_EFAIL;
            }
            if (node->create() != 0) return ZVOP_NNX_EFAIL;
            std::vector<std::string> pre = m_graph->get_upstream_nodes(name, NodeTypePreproc);
            INode* first_pre = pre.empty() ? nullptr : nodeByName(pre.front());
            // A Detr node registers itself with the first preprocessing node upstream under code
            // 0x500 and is done. A Yolo node uses code 0 and goes on to its own listeners.
            if (node->m_node_type == NodeTypeDetr) {
                if (first_pre) {
                    RegisterNodeRecord r{0x500, node};
                    if (first_pre->control(NODE_CMD_REGISTER_NODE, &r) != 0) return ZVOP_NNX_EFAIL;
                }
                return 0;
            }
            if (first_pre) {
                RegisterNodeRecord r{0, node};
                if (first_pre->control(NODE_CMD_REGISTER_NODE, &r) != 0) return ZVOP_NNX_EFAIL;
            }
            // Here the roles turn round: the Yolo node receives the records, and each downstream
            // node of these three types is entered in it as a listener for NODE_CMD_UPDATE_INPUT.
            // The records carry raw node pointers, so listener and Yolo node must belong to the
            // same net and live as long.
            for (int32_t type : {NodeTypeSplit, NodeTypeRegister, NodeTypeAlgutils}) {
                for (const std::string& d : m_graph->get_downstream_nodes(name, type)) {
                    INode* listener = nodeByName(d);
                    if (!listener) continue;
                    RegisterNodeRecord r{static_cast<int32_t>(NODE_CMD_UPDATE_INPUT), listener};
                    if (node->control(NODE_CMD_REGISTER_NODE, &r) != 0) return ZVOP_NNX_EFAIL;
                }
            }
            return 0;
        }
        case NodeTypeSTN: {
            // Takes parameters from the first preprocessing node directly in front, if there is
            // one, and creates the node without them otherwise.
            std::vector<std::string> pre = m_graph->get_prev_nodes(name, NodeTypePreproc);
            INode* first = pre.empty() ? nullptr : nodeByName(pre.front());
            if (first) {
                InputCsParam cs{};
                if (first->control(NNX_NODE_PREPROC_GET_OUTPUT_CS, &cs) != 0) return ZVOP_NNX_EFAIL;
                node->control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs);
            }
            return node->create();
        }
        case NodeTypeCustom: {
            // Each preprocessing node upstream is asked in turn, so with two of them the custom
            // node gets the command twice before create(). Unlike in the STN case, a refusal by
            // the receiving node fails the build.
            for (const std::string& p : m_graph->get_upstream_nodes(name, NodeTypePreproc)) {
                INode* pn = nodeByName(p);
                if (!pn) continue;
                InputCsParam cs{};
                if (pn->control(NNX_NODE_PREPROC_GET_OUTPUT_CS, &cs) != 0) return ZVOP_NNX_EFAIL;
                if (node->control(NNX_NODE_SET_INPUT_CS_BY_NAME, &cs) != 0) return ZVOP_NNX_EFAIL;
            }
            return node->create();
        }
        default:
            return node->create();
    }
}

// Sweeps over the node list in order until a whole pass leaves nothing waiting. Nodes already
// created are skipped, so a later pass touches just those whose inputs were not ready before.
int32_t CSerialNet::creationPasses() {
    const char* fn = "CSerialNet";
    // Ops of the register types wait a few calls for an input that no node produces (the
    // proposal op's image information) or for a downstream node to supply their output (RoiAlign:
    // five calls) before they make their own; so a few passes without progress are allowed.
    constexpr int kIdlePasses = 8;
    int idle = 0;
    while (true) {
        bool pending = false, progress = false;
        for (INode* node : m_nodes) {
            // Set before the created check and thus before any create(), so that creation can rely
            // on the batch chosen in build.
            node->m_batch_size = m_batch;
            if (node->m_created) continue;
            if (exchange(node) != ZVOP_NNX_SOK) {
                NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
                return ZVOP_NNX_EFAIL;
            }
            // Self-marking nodes may still be at 0 after a successful exchange; that means "not
            // ready yet", not failure, and the node is tried again in the next pass.
            if (!selfMarking(node->m_node_type)) node->m_created = 1;
            if (!node->m_created) {
                pending = true;
                continue;
            }
            progress = true;
            // Reached once per node, in the pass that completes it. An Algutils node whose
            // "/alg_type" is the string "matmul_with_yoloseg" is then registered with its first
            // upstream preprocessing node; a missing parameter or another value leaves it
            // unregistered without an error.
            if (node->m_node_type == NodeTypeAlgutils && node->m_register_node_share &&
                node->m_register_node_share->get_param) {
                NodeParamValue v{};
                RegisterNodeShare* share = node->m_register_node_share;
                if (share->get_param(share->param_ctx, "/alg_type", &v) == 0 &&
                    v.type == ZVOP_ValueString && v.value.str &&
                    std::strcmp(v.value.str, "matmul_with_yoloseg") == 0) {
                    std::vector<std::string> pre =
                        m_graph->get_upstream_nodes(node->m_name, NodeTypePreproc);
                    INode* first = pre.empty() ? nullptr : nodeByName(pre.front());
                    RegisterNodeRecord r{0, node};
                    if (first && first->control(NODE_CMD_REGISTER_NODE, &r) != 0) {
                        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
                        return ZVOP_NNX_EFAIL;
                    }
                }
            }
        }
        if (!pending) return 0;
        // One node completed anywhere in the pass sets the count back to 0. Eight passes in a row
        // without progress are tolerated and the ninth fails, which is what ends the loop for a
        // net that cannot be completed.
        idle = progress ? 0 : idle + 1;
        if (idle > kIdlePasses) {
            // Another pass would find the same nodes waiting: their inputs never become ready.
            for (INode* node : m_nodes)
                if (!node->m_created)
                    NNX_LOGE_FN(fn, "node %s never becomes ready, the net cannot be built\n",
                                node->m_name.c_str());
            return ZVOP_NNX_EFAIL;
        }
    }
}

// Works out once, for every graph input and output, the buffer to use and the node it belongs to,
// so that run() need not search the graph. The rename tables change the buffer name alone; the
// node is looked up by the graph's own blob name.
void CSerialNet::prepareRun() {
    m_run_inputs.clear();
    m_run_outputs.clear();
    for (const std::string& blob : m_graph->inputBlobs()) {
        auto it = m_input_rename.find(blob);
        m_run_inputs.push_back({it == m_input_rename.end() ? blob : it->second,
                                m_graph->get_blob_node(blob, true, false)});
    }
    for (const std::string& blob : m_graph->outputBlobs()) {
        auto it = m_output_rename.find(blob);
        m_run_outputs.push_back({it == m_output_rename.end() ? blob : it->second,
                                 m_graph->get_blob_node(blob, false, false)});
    }
    m_run_marks.clear();
    for (INode* node : m_nodes) m_run_marks.emplace(node->m_name, 0);
}

// Tells whether a node's output belongs to the current run. The marks count only while a run is
// under way or ended early; after a complete run, or with the override set, the answer is true for
// any name. Otherwise an unknown name gives false.
bool CSerialNet::producerRan(const std::string& node) const {
    if (!m_mark_switch || m_mark_override) return true;
    auto it = m_run_marks.find(node);
    return it != m_run_marks.end() && it->second != 0;
}

// Used on the inputs before the first node and on the outputs after the last. A missing buffer is
// logged and skipped, and one that holds no matrix yet is skipped silently; only a failing matrix
// lookup or ZVOP_Matrix_ReadWrite fails the run.
int32_t CSerialNet::syncBlobs(const std::vector<RunBlob>& blobs) {
    for (const RunBlob& b : blobs) {
        if (!m_workspace->has_buffer(b.buffer)) {
            NNX_LOGE_FN("run", "Buffer for %s does not exist.\n", b.buffer.c_str());
            continue;
        }
        BufferInfo* buf = m_workspace->get_buffer(b.buffer);
        bool any = false;
        for (zvop_matrix_t m : buf->mats) any = any || m;
        if (!any) continue;
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(b.buffer, b.node, &m) != 0) return ZVOP_NNX_EFAIL;
        if (ZVOP_Matrix_ReadWrite(m) != 0) return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Called at the start of every profiled run; m_holds_log_level lets a net enter the count just
// once, however many runs it makes.
void CSerialNet::profileOn() {
    if (m_holds_log_level) return;
    ProfileLevel& p = profileLevel();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.users++ == 0) {
        p.saved = alg_log_get_level(NNX_LOG_MODULE);
        if (p.saved < kProfileLogLevel) alg_log_set_level(NNX_LOG_MODULE, kProfileLogLevel);
    }
    m_saved_log_level = p.saved;
    m_holds_log_level = true;
}

void CSerialNet::profileOff() {
    if (!m_holds_log_level) return;
    ProfileLevel& p = profileLevel();
    std::lock_guard<std::mutex> guard(p.lock);
    // With the module at level 2, net A raises it to 4 and net B joins. When A leaves, users drops
    // to 1 and the level stays at 4; when B leaves, it goes back to 2.
    if (--p.users == 0) alg_log_set_level(NNX_LOG_MODULE, p.saved);
    m_holds_log_level = false;
}

// Starts a new averaging window. Sums, batch sum and run count have to be cleared together, or
// averages would mix runs from two windows.
void CSerialNet::resetWindow() {
    m_total_time = m_total_cpu_time = 0;
    std::fill(m_node_time.begin(), m_node_time.end(), 0);
    std::fill(m_node_cpu_time.begin(), m_node_cpu_time.end(), 0);
    m_run_batch_sum = 0;
    m_profile_runs = 0;
}

// Runs the nodes in list order on the calling thread. A return of 0 also covers a run that a node
// ended early; which nodes took part is then visible through producerRan.
int32_t CSerialNet::run() {
    const char* fn = "run";
    if (m_profile_switch) {
        profileOn();
        // A full window is cleared when the next run starts, not when it is reported. With a count
        // of 10, runs 1 to 10 share a window, run 10 prints the report and run 11 begins again at
        // zero.
        if (m_profile_runs >= m_profile_count) resetWindow();
    }
    // Marks are cleared and put in force before anything runs, so a query during the run sees just
    // the nodes finished so far. A run that fails returns with the marks still in force.
    for (auto& mark : m_run_marks) mark.second = 0;
    m_mark_switch = true;  // until every node ran
    if (syncBlobs(m_run_inputs) != 0) {
        NNX_LOGE_FN(fn, "NNX runtime failure\n");
        return ZVOP_NNX_EFAIL;
    }
    size_t ran = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        INode* node = m_nodes[i];
        if (fill_debug_bottom_matrix(node) != 0) {
            NNX_LOGE_FN(fn, "NNX runtime failure\n");
            return ZVOP_NNX_EFAIL;
        }
        // A count of 0 dumps nothing and a negative one has no limit. A positive count goes down
        // by one per dumped node, not per run: 5 in a net of three nodes covers the first run and
        // two nodes of the second. Direction 0 dumps outputs, 1 inputs and 2 both.
        const bool dump = m_node_dump_switch && m_dump_count != 0;
        if (dump && (m_dump_direction == 1 || m_dump_direction == 2))
            m_workspace->dump_bottom(node, m_dump_path, static_cast<int>(i), m_dump_format,
                                     m_blob_suffix, m_dump_prefix);
        const int64_t t0 = m_profile_switch ? get_time_us() : 0;
        const uint64_t c0 = threadCpuNs();
        const int32_t ret = node->run();
        const uint64_t c1 = threadCpuNs();
        // A node returns 0 to go on and 1 to end the run after itself without error. Any other
        // value is a failure, and the outputs are then not synchronised.
        if (ret != 0 && ret != 1) {
            NNX_LOGE_FN(fn, "NNX runtime failure\n");
            return ZVOP_NNX_EFAIL;
        }
        ++ran;
        auto mark = m_run_marks.find(node->m_name);
        if (mark != m_run_marks.end()) mark->second = 1;
        if (m_profile_switch) {
            const int64_t t1 = get_time_us();
            // If the clock has stepped back, the node counts as 0; the unsigned conversion would
            // otherwise add an enormous time to the sums.
            const uint64_t wall = t1 > t0 ? static_cast<uint64_t>(t1 - t0) : 0;
            m_node_time[i] += wall;
            m_total_time += wall;
            m_node_cpu_time[i] += c1 - c0;
            m_total_cpu_time += c1 - c0;
        }
        if (dump) {
            if (m_dump_direction == 0 || m_dump_direction == 2)
                m_workspace->dump_top(node, m_dump_path, static_cast<int>(i), m_dump_format,
                                      m_blob_suffix, m_dump_prefix);
            if (m_dump_count > 0) --m_dump_count;
        }
        if (ret == 1) break;
    }
    // If the second of three nodes returns 1, ran is 2 and the marks stay in force, so producerRan
    // is false for the third. If the last node returns 1, all have run and the marks are switched
    // off.
    m_mark_switch = ran < m_nodes.size();
    if (syncBlobs(m_run_outputs) != 0) {
        NNX_LOGE_FN(fn, "NNX runtime failure\n");
        return ZVOP_NNX_EFAIL;
    }
    if (m_profile_switch) {
        ++m_profile_runs;
        if (!m_nodes.empty()) {
            // -1 says the first node's inputs could not be read: no batch, so it is not summed
            // (it would pull the average batch of the performance query below the real one).
            const int32_t batch = m_nodes.front()->get_bottom_batch();
            if (batch > 0) m_run_batch_sum += batch;
        }
        if (m_profile_runs >= m_profile_count) profile();
    }
    return 0;
}

// Reports the average cost and memory of each node and of the net, and saves them if asked. The
// division is done in place: from here until resetWindow the time lists and totals hold averages,
// not sums.
void CSerialNet::profile() {
    const char* fn = "profile";
    if (!m_profile_switch) {
        NNX_LOGW_FN(fn, "Please set profile switch enviroment first\n");
        return;
    }
    NNX_LOGI_FN(fn, "\n\n");
    // A count of zero or less is taken as 1, which keeps the divisions below valid.
    const uint32_t count = m_profile_count > 0 ? static_cast<uint32_t>(m_profile_count) : 1;
    std::vector<MemWords> mem(m_nodes.size(), MemWords{0, 0, 0, 0});
    uint64_t host_total = 0, dev_total = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        uint32_t record[16] = {};
        const int32_t ret = m_nodes[i]->control(ZVOP_NNX_NODE_GET_MEMINFO, record);
        m_node_time[i] /= count;
        m_node_cpu_time[i] /= count;
        // Wall time is kept in microseconds and CPU time in nanoseconds, hence the different
        // divisors for milliseconds.
        const double ms = static_cast<double>(m_node_time[i]) / 1000.0;
        const double cpu_ms = static_cast<double>(m_node_cpu_time[i]) / 1000000.0;
        if (ret == 0) {
            mem[i] = MemWords{record[0], record[1], record[2], record[3]};
            // Each size is split into two 32-bit words: 0 and 2 are the low and high half for the
            // host, 1 and 3 for the device. A low word of 0 with a high word of 1 is 4294967296
            // bytes, printed as 4194304 KB.
            const uint64_t host = (static_cast<uint64_t>(record[2]) << 32) | record[0];
            const uint64_t dev = (static_cast<uint64_t>(record[3]) << 32) | record[1];
            host_total += host;
            dev_total += dev;
            NNX_LOGI_FN(
                fn,
                "Node [ %-4u - %-20s], average cost %-8.3f ms, average cost cpu %-8.3f ms.  "
                "host_mem_size:%llu KB  dev_mem_size:%llu KB\n",
                static_cast<unsigned>(i), m_nodes[i]->m_name.c_str(), ms, cpu_ms,
                static_cast<unsigned long long>(host >> 10),
                static_cast<unsigned long long>(dev >> 10));
        } else {
            // A node that cannot report its memory keeps its time in the report; its memory words
            // stay zero and it adds nothing to the totals.
            NNX_LOGE_FN(fn, "node %s control failed!!!! ret:%d\n", m_nodes[i]->m_name.c_str(), ret);
            NNX_LOGI_FN(fn, "Node [ %-4u - %-20s], average cost %-8.3f ms.  get mem failed!!!!\n",
                        static_cast<unsigned>(i), m_nodes[i]->m_name.c_str(), ms);
        }
    }
    int32_t batch = 0;
    // The batch is read only if the last node has a time other than zero. In the report made
    // during build, or when the last node did not run, it stays 0.
    if (!m_nodes.empty() && m_node_time.back() != 0) batch = m_nodes.front()->get_bottom_batch();
    m_total_time /= count;
    m_total_cpu_time /= count;
    NNX_LOGI_FN(fn,
                "\n***************************tid:%lld, net %s profile  latency:%-8.3f ms "
                "cpu_latency:%-8.3f ms host_mem_size:%llu KB  dev_mem_size:%llu KB  run_batch %d "
                "************************* \n\n",
                static_cast<long long>(syscall(SYS_gettid)), m_name.c_str(),
                static_cast<double>(m_total_time) / 1000.0,
                static_cast<double>(m_total_cpu_time) / 1000000.0,
                static_cast<unsigned long long>(host_total >> 10),
                static_cast<unsigned long long>(dev_total >> 10), batch);
    if (m_profile_save)
        dump_profile_result(m_dump_path, m_graph_name, m_node_names, m_node_time, m_node_cpu_time,
                            mem, m_profile_not_cover, m_profile_file_index,
                            static_cast<uint32_t>(batch > 0 ? batch : 0));
}

// With a node name the command goes to that node; with a null name the net answers it. A name that
// occurs twice reaches the first node of that name.
int32_t CSerialNet::control(const char* node_name, uint32_t cmd, void* param) {
    const char* fn = "control";
    if (node_name) {
        auto it = std::find(m_node_names.begin(), m_node_names.end(), node_name);
        if (it == m_node_names.end()) {
            NNX_LOGE_FN(fn, "error node_name:%s  can't find it\n", node_name);
            return ZVOP_NNX_EFAIL;
        }
        INode* node = m_nodes[static_cast<size_t>(it - m_node_names.begin())];
        // The net answers this one command itself, even though a node was named.
        if (cmd == NNX_NODE_GET_DEBUG_BOTTOM_MATRIX)
            return control_get_debug_bottom_matrix(node, param);
        return node->control(cmd, param);
    }
    switch (cmd) {
        // Sums the nodes that answer; one that fails is logged and left out, and the command still
        // returns 0. Bytes are turned into KB after summing: two nodes of 1536 bytes give 3 KB,
        // where rounding each one first would give 2.
        case ZVOP_NNX_NODE_GET_MEMINFO: {
            if (!param) {
                NNX_LOGE_FN(fn, "%s\n", "(NULL != (pOutInfo))");
                return ZVOP_NNX_EFAIL;
            }
            uint64_t host = 0, dev = 0;
            for (INode* node : m_nodes) {
                uint32_t record[16] = {};
                const int32_t ret = node->control(ZVOP_NNX_NODE_GET_MEMINFO, record);
                if (ret != 0) {
                    NNX_LOGW_FN(fn, "node %s control failed!!!! ret:%d\n", node->m_name.c_str(),
                                ret);
                    continue;
                }
                host += (static_cast<uint64_t>(record[2]) << 32) | record[0];
                dev += (static_cast<uint64_t>(record[3]) << 32) | record[1];
            }
            nodeMemInfo(host >> 10, dev >> 10, param);
            return 0;
        }
        case ZVOP_NNX_NODE_GET_PERFINFO: {
            if (!param) {
                NNX_LOGE_FN(fn, "%s\n", "(NULL != (pOutInfo))");
                return ZVOP_NNX_EFAIL;
            }
            zvop_nnx_perf_info_t info;
            std::memset(&info, 0, sizeof info);
            // Before the first run of a window the configured count stands in for the number of
            // runs; if that is not positive either, the averages stay at zero.
            const int32_t n = m_profile_runs > 0 ? m_profile_runs : m_profile_count;
            if (n > 0) {
                uint64_t total = 0, infer = 0;
                for (size_t i = 0; i < m_nodes.size(); ++i) {
                    total += m_node_time[i];
                    if (m_nodes[i]->m_node_type == NodeTypeInference) infer += m_node_time[i];
                }
                info.batch = m_run_batch_sum / n;
                info.total_ms = static_cast<float>(static_cast<double>(total / n) / 1000.0);
                info.infer_ms = static_cast<float>(static_cast<double>(infer / n) / 1000.0);
            }
            info.infer_share = info.total_ms > 0.01f ? info.infer_ms / info.total_ms : 100.0f;
            std::memcpy(param, &info, sizeof info);
            return 0;
        }
        case ZVOP_NNX_NODE_SET_PERF_SWITCH: {
            if (!param) return ZVOP_NNX_EFAIL;
            const zvop_nnx_perf_switch_t* s = static_cast<const zvop_nnx_perf_switch_t*>(param);
            // Switching on changes settings but does not raise the log level, which the next run
            // does. A count of 0 keeps the earlier one, and the directory is taken over only
            // together with save. That directory is the same member the node dumps use.
            if (s->on) {
                m_profile_switch = true;
                if (s->count != 0) m_profile_count = s->count;
                m_profile_save = s->save ? 1 : 0;
                if (s->save && s->dir) m_dump_path = s->dir;
            } else {
                // The level is given back here because runs without profiling do not touch it;
                // otherwise it would stay raised until the net is destroyed.
                m_profile_switch = false;
                resetWindow();
                profileOff();
            }
            return 0;
        }
        case ZVOP_NNX_NODE_SET_DUMP_SWITCH: {
            if (!param) return ZVOP_NNX_EFAIL;
            const zvop_nnx_dump_switch_t* s = static_cast<const zvop_nnx_dump_switch_t*>(param);
            // A count of 0 and a null directory or prefix keep the present values, while format
            // and direction are overwritten each time. Switching off leaves the settings and the
            // remaining count in place for the next time.
            if (s->on) {
                m_node_dump_switch = true;
                if (s->count != 0) m_dump_count = s->count;
                if (s->dir) m_dump_path = s->dir;
                if (s->prefix) m_dump_prefix = s->prefix;
                m_dump_format = s->format;
                m_dump_direction = s->direction;
            } else {
                m_node_dump_switch = false;
            }
            return 0;
        }
        case NODE_CMD_GET_NET_NAME: {
            if (!param) {
                NNX_LOGE_FN(fn, "%s\n", "(NULL != (pParam))");
                return ZVOP_NNX_EFAIL;
            }
            char* out = static_cast<char*>(param);
            // The caller must provide 192 bytes, all of which are cleared. The name takes at most
            // 127 characters and a zero; a longer one is cut.
            std::memset(out, 0, 192);
            std::snprintf(out, 128, "%s", m_net_name.c_str());
            return 0;
        }
        case NODE_CMD_IS_SINGLE_PREPROC_INPUT: {
            if (!param) {
                NNX_LOGE_FN(fn, "%s\n", "(NULL != (pParam))");
                return ZVOP_NNX_EFAIL;
            }
            char* rec = static_cast<char*>(param);
            // The record holds the blob name in its first 128 bytes and receives an int32_t at
            // offset 128, so it needs at least 132 bytes. strnlen allows a name that fills its
            // field without a terminating zero.
            const std::string blob(rec, strnlen(rec, 128));
            int32_t consumers = 0;
            INode* consumer = nullptr;
            for (INode* node : m_nodes)
                if (contains(node->m_bottom_name, blob)) {
                    ++consumers;
                    consumer = node;
                }
            // The answer is 1 when exactly one node reads the blob and that node is a
            // preprocessing node. A node listing the blob twice counts once. The count is tested
            // first because consumer is null when nobody reads the blob.
            const int32_t result =
                consumers == 1 && consumer->m_node_type == NodeTypePreproc ? 1 : 0;
            std::memcpy(rec + 128, &result, sizeof result);
            return 0;
        }
        default:
            NNX_LOGE_FN(fn, "Unsupport cmd:0x%x for null name\n", cmd);
            return ZVOP_NNX_EFAIL;
    }
}

}  // namespace NNX
}  // namespace ZVOP
