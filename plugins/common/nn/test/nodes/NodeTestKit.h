// What the node tests share: the picture library's and the kernels' operator bodies registered as
// the plug-in does, small bodies of their own for the operators whose kernels have not landed
// (installed only where no library has one, for the life of a guard), a fake "zvcnn" inference
// engine, NV12 pictures with bright rectangles, engines over the node test packages and single
// nodes over a workspace.
#ifndef KV_PLUGIN_NN_TEST_NODES_NODE_TEST_KIT_H
#define KV_PLUGIN_NN_TEST_NODES_NODE_TEST_KIT_H

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/IInference.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace nodetest {

std::string packagePath(const std::string& name);

// Calls fn(index) for every index of a matrix of `n` dimensions and these sizes, the last
// dimension running fastest (index holds five entries, those past n are 0).
template <class Fn>
void forEachIndex(int32_t n, const int32_t* sizes, Fn fn) {
    int64_t total = 1;
    for (int32_t i = 0; i < n; ++i) total *= sizes[i];
    for (int64_t e = 0; e < total; ++e) {
        int32_t index[5] = {0, 0, 0, 0, 0};
        int64_t rest = e;
        for (int32_t i = n - 1; i >= 0; --i) {
            index[i] = static_cast<int32_t>(rest % sizes[i]);
            rest /= sizes[i];
        }
        fn(index);
    }
}
// Lines of a captured log: whether one holds both texts; how often a text occurs.
bool lineHas(const std::string& log, const std::string& a, const std::string& b);
int countOf(const std::string& log, const std::string& text);
const std::string& modelKey();
std::vector<float> readFloats(const std::string& name);

// Element-type conversion (whose kernels have not landed) and transpose bodies of the tests,
// installed in the portable unit's record where the libraries bring none. Operator handles made
// while the guard lives keep them.
class ScopedMissingBodies {
public:
    ScopedMissingBodies();
    ~ScopedMissingBodies();
    ScopedMissingBodies(const ScopedMissingBodies&) = delete;
    ScopedMissingBodies& operator=(const ScopedMissingBodies&) = delete;

private:
    AlgUnitOps m_ops;
    const AlgUnitOps* m_prev = nullptr;
};

// The "zvcnn" engine of the tests: input "feat" [batch, 1, 2, 2] fp32; outputs "nhwc"
// [batch, 3, 4, 5] fp32 stored channels last and "plain" [batch, 2] fp32. A run writes
// 1000 n + 100 c + 10 h + w into "nhwc" and n + 0.5 c into "plain".
class FakeEngine : public iat::IInference {
public:
    explicit FakeEngine(int32_t batch);
    ~FakeEngine() override;
    int get_caps(void* caps) override;
    int run_inference(int batch) override;
    int reserved4() override { return 0; }
    int reserved6() override { return 0; }
    int reserved7(const std::string&, std::vector<int32_t>&, int) override { return -1; }
    int reserved8() override { return -1; }
    int get_meminfo(int32_t* size, int kind) override;
    int get_mem_record(uint64_t* size, int kind, void* callback) override;
    int set_blob_dim0_diff(const std::string& name) override;
    int set_input_shape(const std::string& name, int64_t shape, int32_t value) override;
    zvop_matrix_t get_input_matrix(const std::string& name) override;
    zvop_matrix_t get_output_matrix(const std::string& name) override;
    int set_input_matrix(const std::string& name, zvop_matrix_t m) override;

    zvop_matrix_t in = nullptr, bound = nullptr, nhwc = nullptr, plain = nullptr;
    zvop_matrix_t side = nullptr;  // a second input "side", 4 rows of 3, for nodes given one
    zvop_matrix_t flat = nullptr;  // a three-dimensional input "flat", batch x 4 x 3
    int32_t batch = 0, runs = 0, last_batch = -1, meminfo_calls = 0;
    int32_t dev_id = -1;                    // the device it was made for
    const iat::CreateInfo* info = nullptr;  // the create-info record it was made with
    std::vector<std::string> dim0_diff;     // names given to set_blob_dim0_diff
    struct Shape {
        std::string name;
        int64_t shape;
        int32_t value;
    };
    std::vector<Shape> shapes;            // what set_input_shape was given
    static int32_t s_input_shape_result;  // its answer; -1 (not offered) by default
    static int32_t s_data_order;
    static int32_t s_meminfo_result;
    // The 64-bit memory record of kinds 0 and 1; not offered (-1) while s_mem_record_offered is
    // false.
    static bool s_mem_record_offered;
    static uint64_t s_mem_record[2];
    static bool s_lose_outputs;  // get_output_matrix answers nothing
    static int32_t s_extent;     // the outputs' extent after a pass; 0: the pass's batch
    // "plain" laid out column by column: its buffer holds more than its batch extent.
    static bool s_columns_first;
    static int32_t s_run_result;  // what a pass answers when it is below 0
    static int32_t s_created;
    static FakeEngine* s_last;
};

class ScopedFakeZvcnn {
public:
    ScopedFakeZvcnn();
    ~ScopedFakeZvcnn();

private:
    std::unique_ptr<iat::IInferenceFactory> m_factory;
};

// An NV12 picture of one grey with bright rectangles (x, y, w, h in pixels).
struct Box {
    int x, y, w, h;
};
zvop_image_t nv12Picture(int width, int height, const std::vector<Box>& boxes, uint8_t grey = 128,
                         uint8_t bright = 255);

// The records of a YOLO result matrix (76 bytes each).
struct Detection {
    float x, y, w, h, score;
    int32_t cls, image;
};
std::vector<Detection> detections(zvop_matrix_t result);
int32_t activeLengthOf(zvop_matrix_t m);

class NodeTest : public nntest::NnTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool open(const char* package, bool with_engine = true);
    void closeEngine();
    ZVOP::NNX::CSerialNet* net() const;
    ZVOP::NNX::CWorkspace* workspace() const;
    template <class T>
    T* node(const std::string& name) const {
        for (ZVOP::NNX::INode* n : net()->m_nodes)
            if (n->m_name == name) return dynamic_cast<T*>(n);
        return nullptr;
    }
    zvop_image_t picture(int width, int height, const std::vector<Box>& boxes) {
        zvop_image_t im = nv12Picture(width, height, boxes);
        if (im) m_images.push_back(im);
        return im;
    }
    int32_t run(const std::vector<zvop_image_t>& images, const char* blob = "data");
    std::vector<Detection> dets(const char* blob = "dets");

    // A definition made from a node object, kept with its document; nodes over one workspace.
    template <class T = ZVOP::NNX::INodeDef>
    T* def(const std::string& json) {
        m_docs.emplace_back(new rapidjson::Document);
        m_docs.back()->Parse(json.c_str());
        const rapidjson::Value& v = *m_docs.back();
        const std::string type = v.HasMember("type") ? v["type"].GetString() : "";
        m_defs.emplace_back(ZVOP::NNX::CreatNodeDef(&m_parser, type, &v, m_ops));
        return dynamic_cast<T*>(m_defs.back().get());
    }
    ZVOP::NNX::CWorkspace* ws();
    template <class T>
    T* make(const std::string& json, int32_t batch = 1) {
        ZVOP::NNX::INodeDef* d = def(json);
        if (!d || d->m_error_code != 0) return nullptr;
        for (const std::string& b : d->m_bottom)
            if (!ws()->has_buffer(b)) ws()->init_buffer(b);
        for (const std::string& t : d->m_top)
            if (!ws()->has_buffer(t)) ws()->init_buffer(t);
        m_nodes.emplace_back(ZVOP::NNX::ConstructNode(d, &m_unit_graph, m_unit_ctx, ws()));
        m_nodes.back()->m_batch_size = batch;
        return dynamic_cast<T*>(m_nodes.back().get());
    }
    // A node of a type that the net inserts itself (no node object behind its definition).
    template <class T>
    T* makeInserted(const std::string& name, uint32_t type, const std::vector<std::string>& blobs) {
        m_defs.emplace_back(new ZVOP::NNX::CInsertedNodeDef(name, type, blobs, blobs));
        for (const std::string& b : blobs)
            if (!ws()->has_buffer(b)) ws()->init_buffer(b);
        m_nodes.emplace_back(
            ZVOP::NNX::ConstructNode(m_defs.back().get(), &m_unit_graph, m_unit_ctx, ws()));
        return dynamic_cast<T*>(m_nodes.back().get());
    }
    // A dense matrix of the tests, destroyed with the fixture; published under `blob` by `node`
    // when a blob is given.
    zvop_matrix_t matrix(const std::vector<int32_t>& sizes, uint32_t type,
                         const std::vector<int32_t>& steps = {}, const std::string& blob = "",
                         const std::string& node = "producer");

    // Op tables that Register definitions made by def() and make() can name.
    ZVOP::NNX::RegisteredOps m_ops;
    zvop_ctx_t m_ctx = nullptr;
    zvop_graph_t m_graph = nullptr;
    zvop_engine_t m_engine = nullptr;
    std::vector<zvop_image_t> m_images;

private:
    ZVOP::NNX::ZVModelParser m_parser;
    std::vector<std::unique_ptr<rapidjson::Document>> m_docs;
    std::vector<std::unique_ptr<ZVOP::NNX::INodeDef>> m_defs;
    std::vector<std::unique_ptr<ZVOP::NNX::INode>> m_nodes;
    std::vector<zvop_matrix_t> m_matrices;
    ZVOP::NNX::IGraph m_unit_graph;
    ZVOP::NNX::Context* m_unit_ctx = nullptr;
    std::unique_ptr<ZVOP::NNX::CWorkspace> m_ws;
};

}  // namespace nodetest

#endif
