/*
 * Turns a loaded graph and a context into a runnable engine and serves it through C handles.
 * CEngineCore owns a private context, the workspace with the buffers and the net, and holds a
 * reference on the graph; CEngine wraps it with the validity mark the handles are checked against.
 * At creation every input and output blob gets a route naming its node and buffer, so the calls
 * made per frame only look up a map. The usual order is create, set the inputs, run, fetch the
 * results, destroy. The entry points validate handles and pointers, and the core methods rely on
 * that.
 */
#include "plugins/common/nn/Engine.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/Switches.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {

// Tells the caller how to read an output matrix, judged by the node that produced it. A node of
// Yolo type whose cast fails counts as the plain Yolo kind, and unlisted types are tensors.
int32_t resultKind(const INodeDef* def) {
    switch (def->m_type) {
        case NodeTypeYolo: {
            const CYoloPostNodeDef* y = dynamic_cast<const CYoloPostNodeDef*>(def);
            return y && y->m_str_proc_type == "poly" ? ZVOP_NNX_RESULT_YOLO_POLY
                                                     : ZVOP_NNX_RESULT_YOLO;
        }
        case NodeTypeTopN:
            return ZVOP_NNX_RESULT_TOPN;
        case NodeTypeResultTransform:
            return ZVOP_NNX_RESULT_TRANSFORM;
        case NodeTypeVLFusionHead:
            return ZVOP_NNX_RESULT_VL_FUSION;
        case NodeTypeDetr:
            return ZVOP_NNX_RESULT_DETR;
        default:
            return ZVOP_NNX_RESULT_TENSOR;
    }
}

CEngineCore::~CEngineCore() {
    // Also cleans up after a create that stopped half way, since destroy copes with members that
    // are still null.
    destroy();
}

int32_t CEngineCore::create(IGraph* graph, Context* ctx) {
    const char* fn = "create";
    if (!graph || !ctx) {
        NNX_LOGE_FN(fn, "param graph(%p) or ctx(%p) is null", static_cast<void*>(graph),
                    static_cast<void*>(ctx));
        return ZVOP_NNX_EFAIL;
    }
    // One graph builds one engine: the first engine had the graph release its CNN descriptors.
    if (graph->users() > 0 || graph->engineBuilt()) {
        NNX_LOGE_FN(fn, "one graph only support one engine now\n");
        return ZVOP_NNX_EFAIL;
    }
    // ZVOP_NNX_Ctx_Create may rewrite platform_type in the structure it is given, so it gets a
    // copy and the caller's context stays as it is. The engine then works on its own context, and
    // later changes to the caller's do not reach it.
    zvivs_platform_config_t copy = ctx->platform_config;
    zvop_ctx_t tmp_ctx = nullptr;
    if (ZVOP_NNX_Ctx_Create(&tmp_ctx, &copy) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!tmp_ctx) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (tmp_ctx))");
        return ZVOP_NNX_EFAIL;
    }
    m_context = static_cast<Context*>(tmp_ctx);
    char name[16] = {};
    // At most 15 characters are copied into a zeroed array of 16, so the name always ends in a
    // zero; a name of 20 characters keeps its first 15. This has to follow the creation of the
    // context, which fills the whole configuration.
    std::strncpy(name, graph->algName().c_str(), 15);
    std::memcpy(&m_context->platform_config.device[2], name, sizeof name);
    m_workspace = new (std::nothrow) CWorkspace(graph->algName(), m_context);
    if (!m_workspace) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pWs))");
        return ZVOP_NNX_EFAIL;
    }
    // The net takes the context and the workspace, so both must exist first. An early return here
    // leaves them to the destructor.
    m_net = CreateNet(graph, m_context, m_workspace);
    if (!m_net) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pNet))");
        return ZVOP_NNX_EFAIL;
    }
    // Set only now, because buildRoutes reads m_graph.
    m_graph = graph;
    m_batch = m_net->m_batch;
    buildRoutes();
    // Comes after CreateNet, as the graph gives up its CNN descriptors here and no further net can
    // be built from it. The mark is what makes a later create refuse this graph, even with no user
    // left.
    graph->releaseCnn();
    graph->markEngineBuilt();
    graph->addRef();
    // Tells destroy that a reference was really taken. If building the routes throws, m_graph is
    // already set but this is still false, so no reference is given back by mistake.
    m_holds_graph = true;
    return 0;
}

// Can be called again after success: each pointer is cleared once released, and a second call
// finds nothing to do. With an invalid context it returns before anything has been deleted.
int32_t CEngineCore::destroy() {
    if (m_context) {
        m_context->activate();
        if (!m_context->isValid()) {
            NNX_LOGE_FN("destroy", "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
    }
    // The nodes may still use the context and the workspace while they go: net first.
    delete m_net;
    m_net = nullptr;
    delete m_workspace;
    m_workspace = nullptr;
    if (m_context && ZVOP_NNX_Ctx_Destroy(m_context) != 0) {
        NNX_LOGE_FN("destroy", "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    m_context = nullptr;
    // The graph is let go last, when the net built from it no longer exists.
    if (m_graph && m_holds_graph) m_graph->releaseRef();
    m_holds_graph = false;
    m_graph = nullptr;
    return 0;
}

// Inputs are routed to the node that consumes the blob, outputs to the one that produces it. A
// node name containing the transpose suffix means that the data sits in a separate buffer named
// blob plus suffix: with a suffix of "_t", blob "data" would use buffer "data_t". A blob without a
// node is still stored, with an empty name, and is reported only when it is asked for.
void CEngineCore::buildRoutes() {
    const std::string& suffix = m_graph->transposeSuffix();
    auto route = [&](const std::string& blob, bool consumer) {
        BlobRoute r;
        r.node = m_graph->get_blob_node(blob, consumer, false);
        r.transposed = r.node.find(suffix) != std::string::npos;
        r.buffer = r.transposed ? blob + suffix : blob;
        return r;
    };
    m_inputs.clear();
    m_outputs.clear();
    for (const std::string& b : m_graph->inputBlobs()) m_inputs.emplace(b, route(b, true));
    for (const std::string& b : m_graph->outputBlobs()) m_outputs.emplace(b, route(b, false));
}

// Returns the map's own entry, so the pointer holds until buildRoutes fills the maps again. Null
// means that the error has already been logged.
const CEngineCore::Routes::value_type* CEngineCore::inputRoute(const char* blob, const char* fn) {
    m_context->activate();
    auto it = m_inputs.find(blob);
    if (it == m_inputs.end()) {
        NNX_LOGE_FN(fn, "error:%s is not input blob name\n", blob);
        return nullptr;
    }
    if (it->second.node.empty()) {
        NNX_LOGE_FN(fn, "%s\n", "node_name != \"\"");
        return nullptr;
    }
    // The whole pair is returned, so that setInputImg can pass the key string on without building
    // a new one.
    return &*it;
}

int32_t CEngineCore::setInputImg(const char* blob, const zvop_image_t* images, int32_t num) {
    const char* fn = "SetInputImg";
    const Routes::value_type* route = inputRoute(blob, fn);
    if (!route) return ZVOP_NNX_EFAIL;
    // Stops negative counts, which get past the entry point because it refuses only 0. Cast to
    // size_t below, they would become huge.
    if (num <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "((num) > (0))");
        return ZVOP_NNX_EFAIL;
    }
    // The handles are copied into the list the consumer keeps for the blob, which holds its
    // room from frame to frame.
    return m_workspace->set_buffer_image(route->first, route->second.node, images,
                                         static_cast<size_t>(num));
}

int32_t CEngineCore::getInput(const char* blob, zvop_matrix_t* out) {
    const char* fn = "GetInput";
    const Routes::value_type* route = inputRoute(blob, fn);
    if (!route) return ZVOP_NNX_EFAIL;
    zvop_matrix_t m = nullptr;
    // Reads through the route's buffer name, which differs from the blob name for a transposed
    // input, while setInputImg files its images under the blob name itself.
    if (m_workspace->get_buffer_matrix(route->second.buffer, route->second.node, &m) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(m)) {
        NNX_LOGE_FN(fn, "GetInput failed!!! input:%p Matrix_Is_Valid\n", m);
        return ZVOP_NNX_EFAIL;
    }
    *out = m;
    return 0;
}

int32_t CEngineCore::run() {
    m_context->activate();
    return m_net->run();
}

// Both type and out are written only on success, so a failed call leaves the caller's values
// alone.
int32_t CEngineCore::getResult(const char* name, int32_t* type, zvop_matrix_t* out) {
    const char* fn = "GetResult";
    m_context->activate();
    auto it = m_outputs.find(name);
    if (it == m_outputs.end()) {
        NNX_LOGE_FN(fn, "error:%s is not input blob name\n", name);
        return ZVOP_NNX_EFAIL;
    }
    const BlobRoute& route = it->second;
    // Keeps a buffer from being handed out when its producer has not run. This is logged as
    // information and not as an error. A route without a node skips this test and fails at the
    // next one.
    if (!route.node.empty() && !m_net->producerRan(route.node)) {
        NNX_LOGI_FN(fn, "blobname:%s has not been runed !!!\n", name);
        return ZVOP_NNX_EFAIL;
    }
    if (route.node.empty()) {
        NNX_LOGE_FN(fn, "%s\n", "node_name != \"\"");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t m = nullptr;
    if (m_workspace->get_buffer_matrix(route.buffer, route.node, &m) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // A transposed copy of an output blob is a plain tensor whatever its producer.
    if (route.transposed) {
        *out = m;
        *type = ZVOP_NNX_RESULT_TENSOR;
        return 0;
    }
    const INodeDef* def = m_graph->nodeDef(route.node);
    if (!def) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (nodeDef))");
        return ZVOP_NNX_EFAIL;
    }
    *out = m;
    *type = resultKind(def);
    return 0;
}

int32_t CEngineCore::control(const char* node, uint32_t cmd, void* param) {
    m_context->activate();
    return m_net->control(node, cmd, param);
}

CEngine::~CEngine() {
    release();
}

// On failure a partly built core stays in m_core; ZVOP_NNX_Engine_Create then calls release, which
// deletes it.
int32_t CEngine::create(IGraph* graph, Context* ctx) {
    const char* fn = "create";
    if (!graph) {
        NNX_LOGE_FN(fn, "%s\n", "NULL != graph");
        return ZVOP_NNX_EFAIL;
    }
    if (!ctx) {
        NNX_LOGE_FN(fn, "%s\n", "NULL != ctx");
        return ZVOP_NNX_EFAIL;
    }
    ctx->activate();
    const int level = get_log_print_level();
    // Only levels 1 to 6 are applied; any other value leaves the module's log level as it is.
    if (level >= 1 && level <= 6) alg_log_set_level(NNX_LOG_MODULE, level);
    m_core = new (std::nothrow) CEngineCore;
    if (!m_core || m_core->create(graph, ctx) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "status == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    // The memory-statistics text of the model; no statistics hook takes it on this platform.
    const std::string stat = "NNX model len:" + std::to_string(graph->modelSize());
    (void)stat;
    return 0;
}

// If the core cannot be destroyed it is kept, so the engine stays registered and the call can be
// repeated. Without a core there is nothing to do, and that counts as success.
int32_t CEngine::destroy() {
    if (!m_core) return 0;
    if (m_core->destroy() != 0) {
        NNX_LOGE_FN("destroy", "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    delete m_core;
    m_core = nullptr;
    return 0;
}

// Unlike destroy, this cannot report a failure. It may run twice, as it does when the destructor
// follows an explicit call, because m_core is null by then.
void CEngine::release() {
    delete m_core;
    m_core = nullptr;
    m_magic = kEngineMagicDead;
}

}  // namespace NNX
}  // namespace ZVOP

using ZVOP::NNX::CEngine;

namespace {

// Gives the engine only if it is registered, valid and has a net, so the entry points can use
// m_core and its net without further tests. The registry comes first, before the object is read.
// Logging a null result is left to the caller.
CEngine* engineOf(zvop_engine_t handle) {
    CEngine* e = static_cast<CEngine*>(handle);
    return kvdata::isLiveHandle(e, kvdata::HandleKind::NnEngine) && e->isValid() && e->m_core &&
                   e->m_core->m_net
               ? e
               : nullptr;
}

}  // namespace

extern "C" {

int32_t ZVOP_NNX_Engine_Create(zvop_engine_t* engine, zvop_graph_t graph, zvop_ctx_t ctx) {
    ZVOP::NNX::IGraph* g = static_cast<ZVOP::NNX::IGraph*>(graph);
    ZVOP::NNX::Context* c = static_cast<ZVOP::NNX::Context*>(ctx);
    // Each handle is looked up under its own kind, so a context passed as the graph is refused
    // before either object is read.
    if (!engine || !kvdata::isLiveHandle(g, kvdata::HandleKind::NnGraph) ||
        !kvdata::isLiveHandle(c, kvdata::HandleKind::NnContext)) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_Create",
                    "Create engine failed engine(%p) graph(%p) ctx(%p) someone is null\n",
                    static_cast<void*>(engine), graph, ctx);
        return ZVOP_NNX_EFAIL;
    }
    CEngine* e = new (std::nothrow) CEngine;
    if (!e) return ZVOP_NNX_EFAIL;
    int32_t ret = ZVOP_NNX_EFAIL;
    // Exceptions derived from std::exception are stopped here, so that they do not pass through
    // the C interface; they end in the same cleanup as an ordinary failure.
    try {
        ret = e->create(g, c);
    } catch (const std::exception& ex) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_Create", "building the engine failed: %s\n", ex.what());
        ret = ZVOP_NNX_EFAIL;
    }
    if (ret != 0) {
        e->release();
        delete e;
        return ZVOP_NNX_EFAIL;
    }
    // Registered only once it is complete, so no other call can accept a half-built engine, and
    // *engine is written only on success.
    kvdata::registerHandle(e, kvdata::HandleKind::NnEngine);
    *engine = e;
    return 0;
}

int32_t ZVOP_NNX_Engine_Destroy(zvop_engine_t engine) {
    const char* fn = "ZVOP_NNX_Engine_Destroy";
    if (!engine) {
        NNX_LOGE_FN(fn, "Destroy engine failed, engine:%p is null\n", engine);
        return ZVOP_NNX_EFAIL;
    }
    CEngine* e = static_cast<CEngine*>(engine);
    // Both a dead handle and a destroy that fails end at the common error line below; only full
    // success returns early.
    if (!kvdata::isLiveHandle(e, kvdata::HandleKind::NnEngine) || !e->isValid()) {
        NNX_LOGE_FN(fn, "destroyEngine failed!!!! pEngine->isValid():%d someone is 0\n", 0);
    } else if (e->destroy() == 0) {
        // Unregistered before it is deleted, so that no lookup can accept the freed address.
        kvdata::unregisterHandle(e);
        e->release();
        delete e;
        return 0;
    }
    NNX_LOGE_FN(fn, "Destroy engine(%p) failed, maybe it has been destroyed\n", engine);
    return ZVOP_NNX_EFAIL;
}

int32_t ZVOP_NNX_Engine_GetBatchSize(zvop_engine_t engine) {
    CEngine* e = engineOf(engine);
    if (!e) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_GetBatchSize", "GetBatchSize failed, engine:%p is null\n",
                    engine);
        return ZVOP_NNX_EFAIL;
    }
    // The value was taken from the net at creation, so it does not follow later changes to the
    // context the caller passed in.
    return e->m_core->m_batch;
}

int32_t ZVOP_NNX_Engine_SetInputImg(zvop_engine_t engine, const char* blob_name,
                                    const zvop_image_t* image, int32_t num) {
    const char* fn = "ZVOP_NNX_Engine_SetInputImg";
    CEngine* e = engineOf(engine);
    if (!e || !blob_name || !image || num == 0) {
        NNX_LOGE_FN(fn,
                    "SetInputImg failed!!! param engine(%p) or blob_name(%p) or image(%p) or  "
                    "num(%d) is null or 0\n",
                    engine, static_cast<const void*>(blob_name), static_cast<const void*>(image),
                    num);
        return ZVOP_NNX_EFAIL;
    }
    // All images are checked before any is stored, so one invalid handle in the list leaves the
    // previous input in place.
    for (int32_t i = 0; i < num; ++i) {
        if (!ZVOP_Image_Is_Valid(image[i])) {
            NNX_LOGE_FN(fn, "SetInputImg failed!!! image[%d]:%p Image_Is_Valid\n", i, image[i]);
            return ZVOP_NNX_EFAIL;
        }
    }
    return e->m_core->setInputImg(blob_name, image, num);
}

int32_t ZVOP_NNX_Engine_GetInput(zvop_engine_t engine, const char* blob_name,
                                 zvop_matrix_t* input) {
    CEngine* e = engineOf(engine);
    if (!e || !blob_name || !input) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_GetInput",
                    "GetInput failed!!! param engine(%p) or blob_name(%p) or pInput(%p) is null\n",
                    engine, static_cast<const void*>(blob_name), static_cast<void*>(input));
        return ZVOP_NNX_EFAIL;
    }
    return e->m_core->getInput(blob_name, input);
}

int32_t ZVOP_NNX_Engine_Run(zvop_engine_t engine) {
    CEngine* e = engineOf(engine);
    if (!e) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_Run", "run failed!!! engine failed, engine(%p)  is null\n",
                    engine);
        return ZVOP_NNX_EFAIL;
    }
    return e->m_core->run();
}

int32_t ZVOP_NNX_Engine_GetResult(zvop_engine_t engine, const char* name, int32_t* type,
                                  zvop_matrix_t* result) {
    CEngine* e = engineOf(engine);
    if (!e || !name || !type || !result) {
        NNX_LOGE_FN("ZVOP_NNX_Engine_GetResult",
                    "GetResult failed!!! param engine(%p) or name(%p) or pResult(%p) or type(%p)  "
                    "is null or 0\n",
                    engine, static_cast<const void*>(name), static_cast<void*>(result),
                    static_cast<void*>(type));
        return ZVOP_NNX_EFAIL;
    }
    return e->m_core->getResult(name, type, result);
}

int32_t ZVOP_NNX_Node_Control(zvop_engine_t engine, const char* node_name, uint32_t cmd,
                              void* param) {
    CEngine* e = engineOf(engine);
    // Only an upper bound is tested: 0xFFFF1006 still passes, 0xFFFF1007 is refused, and smaller
    // values go on to the net.
    if (!e || !param || cmd > 0xFFFF1006u) {
        NNX_LOGE_FN("ZVOP_NNX_Node_Control",
                    "NNX_Node_Control failed!!! param engine(%p) or param(%p) is null     or "
                    "cmd:0x%x >=0x%x(NNX_NODE_CMD_MAX_NUM)\n",
                    engine, param, cmd, NNX_NODE_CMD_MAX_NUM);
        return ZVOP_NNX_EFAIL;
    }
    return e->m_core->control(node_name, cmd, param);
}

}  // extern "C"
