// The engine: one graph run on the engine's own copy of a device context, with a workspace and
// the serial net of the graph's nodes. The object behind zvop_engine_t.
#ifndef KV_PLUGIN_NN_ENGINE_H
#define KV_PLUGIN_NN_ENGINE_H

#include <cstdint>
#include <string>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class Context;
class CSerialNet;
class CWorkspace;
class IGraph;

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
    // The node that consumes an input blob of the graph; -1 after a log line from `fn`.
    int32_t inputConsumer(const char* blob, const char* fn, std::string* node);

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
