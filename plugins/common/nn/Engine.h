// The engine: one graph run on the engine's own copy of a device context, with a workspace and
// the serial net of the graph's nodes. The object behind zvop_engine_t.
#ifndef KV_PLUGIN_NN_ENGINE_H
#define KV_PLUGIN_NN_ENGINE_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class Context;
class INodeDef;
class CSerialNet;
class CWorkspace;
class IGraph;

// The result kind that ZVOP_NNX_Engine_GetResult reports for an output produced by `def`.
int32_t resultKind(const INodeDef* def);

constexpr uint32_t kEngineMagic = 0xBBAA1122u;
constexpr uint32_t kEngineMagicDead = 0x4455EEDDu;

class CEngineCore {
public:
    ~CEngineCore();
    int32_t create(IGraph* graph, Context* ctx);
    int32_t destroy();

    int32_t setInputImg(const char* blob, const zvop_image_t* images, int32_t num);
    int32_t getInput(const char* blob, zvop_matrix_t* out);
    int32_t run();
    int32_t getResult(const char* name, int32_t* type, zvop_matrix_t* out);
    int32_t control(const char* node, uint32_t cmd, void* param);

    IGraph* m_graph = nullptr;
    Context* m_context = nullptr;
    CSerialNet* m_net = nullptr;
    CWorkspace* m_workspace = nullptr;
    int32_t m_batch = 0;

private:
    // Where a blob of the graph meets the net: the node that consumes (input) or produces
    // (output) it, found through the graph's maps, and the name of the buffer that node holds
    // for it (the blob's name, with the transpose suffix when the node is a transpose copy).
    struct BlobRoute {
        std::string node;
        std::string buffer;
        bool transposed = false;
    };
    using Routes = std::map<std::string, BlobRoute, std::less<>>;

    // The routes of the graph's input and output blobs, taken once the net has inserted its
    // nodes: frames look blobs up by the caller's names without building strings.
    void buildRoutes();
    // The input blob's name and route when it has a consumer; NULL after a log line from `fn`.
    const Routes::value_type* inputRoute(const char* blob, const char* fn);

    Routes m_inputs, m_outputs;
    bool m_holds_graph = false;
};

class CEngine {
public:
    ~CEngine();
    int32_t create(IGraph* graph, Context* ctx);
    int32_t destroy();
    void release();
    bool isValid() const { return m_magic == kEngineMagic; }

    uint32_t m_magic = kEngineMagic;
    CEngineCore* m_core = nullptr;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
