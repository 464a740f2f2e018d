#include "plugins/common/nn/test/nodes/NodeTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/nn/Engine.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/NodeFactory.h"

namespace nodetest {

using namespace ZVOP::NNX;

std::string packagePath(const std::string& name) {
    return std::string(KV_NN_NODE_TEST_PACKAGES_DIR) + "/" + name;
}

bool lineHas(const std::string& log, const std::string& a, const std::string& b) {
    size_t from = 0;
    while (from < log.size()) {
        size_t end = log.find('\n', from);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(from, end - from);
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
        from = end + 1;
    }
    return false;
}

int countOf(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

const std::string& modelKey() {
    static const std::string key = [] {
        std::string k = nntest::readText(packagePath("model.key"));
        while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
        return k;
    }();
    return key;
}

std::vector<float> readFloats(const std::string& name) {
    std::vector<uint8_t> bytes = nntest::readFile(packagePath(name));
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// ---- operator bodies of the tests ----

namespace {

double readElement(const void* p, int32_t type) {
    const uint32_t base = ZVOP_MATRIX_TYPE_BASE(type);
    const int q = ZVOP_MATRIX_TYPE_QVAL(type);
    double v = 0;
    switch (base) {
        case ZVOP_MATRIX_8U:
            v = *static_cast<const uint8_t*>(p);
            break;
        case ZVOP_MATRIX_8S:
            v = *static_cast<const int8_t*>(p);
            break;
        case ZVOP_MATRIX_16U:
            v = *static_cast<const uint16_t*>(p);
            break;
        case ZVOP_MATRIX_16S:
            v = *static_cast<const int16_t*>(p);
            break;
        case ZVOP_MATRIX_32S:
            v = *static_cast<const int32_t*>(p);
            break;
        case ZVOP_MATRIX_32F:
            v = *static_cast<const float*>(p);
            break;
        case ZVOP_MATRIX_64F:
            v = *static_cast<const double*>(p);
            break;
        default:
            v = 0;
            break;
    }
    return q > 0 ? v / static_cast<double>(1 << q) : v;
}

template <class T>
void store(void* p, double v, double lo, double hi) {
    v = std::nearbyint(std::min(std::max(v, lo), hi));
    *static_cast<T*>(p) = static_cast<T>(v);
}

void writeElement(void* p, int32_t type, double v) {
    const uint32_t base = ZVOP_MATRIX_TYPE_BASE(type);
    const int q = ZVOP_MATRIX_TYPE_QVAL(type);
    if (q > 0) v *= static_cast<double>(1 << q);
    switch (base) {
        case ZVOP_MATRIX_8U:
            store<uint8_t>(p, v, 0, 255);
            break;
        case ZVOP_MATRIX_8S:
            store<int8_t>(p, v, -128, 127);
            break;
        case ZVOP_MATRIX_16U:
            store<uint16_t>(p, v, 0, 65535);
            break;
        case ZVOP_MATRIX_16S:
            store<int16_t>(p, v, -32768, 32767);
            break;
        case ZVOP_MATRIX_32S:
            store<int32_t>(p, v, -2147483648.0, 2147483647.0);
            break;
        case ZVOP_MATRIX_32F:
            *static_cast<float*>(p) = static_cast<float>(v);
            break;
        case ZVOP_MATRIX_64F:
            *static_cast<double*>(p) = v;
            break;
        default:
            break;
    }
}

// Every element of the source's active batch, through both matrices' steps.
int convertBody(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst) {
    for (uint32_t k = 0; k < num; ++k) {
        zvop_matrix_t s = src[k], d = dst[k];
        int32_t s0 = 0, len = 0, d0 = 0, dlen = 0;
        if (ZVOP_Matrix_GetActiveRange(s, 0, &s0, &len) != 0 ||
            ZVOP_Matrix_GetActiveRange(d, 0, &d0, &dlen) != 0 || len != dlen)
            return -1;
        ZVOP_Matrix_Read(s);
        ZVOP_Matrix_Write(d);
        int32_t sizes[5] = {0, 0, 0, 0, 0};
        const int32_t n = ZVOP_Matrix_Ndims(s);
        std::copy(ZVOP_Matrix_Sizes(s), ZVOP_Matrix_Sizes(s) + n, sizes);
        sizes[0] = len;
        bool ok = true;
        forEachIndex(n, sizes, [&](const int32_t* idx) {
            int32_t si[5], di[5];
            std::copy(idx, idx + 5, si);
            std::copy(idx, idx + 5, di);
            si[0] += s0;
            di[0] += d0;
            const void* ps = ZVOP_Matrix_Ptr2(s, si);
            void* pd = ZVOP_Matrix_Ptr2(d, di);
            if (!ps || !pd) {
                ok = false;
                return;
            }
            writeElement(pd, ZVOP_Matrix_Type(d), readElement(ps, ZVOP_Matrix_Type(s)));
        });
        if (!ok) return -1;
    }
    return 0;
}

// Output dimension k takes source dimension axis[k]; elements of four bytes.
int transposeBody(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  const uint32_t* axis) {
    for (uint32_t k = 0; k < num; ++k) {
        const int32_t n = ZVOP_Matrix_Ndims(dst[k]);
        ZVOP_Matrix_Read(src[k]);
        ZVOP_Matrix_Write(dst[k]);
        forEachIndex(n, ZVOP_Matrix_Sizes(dst[k]), [&](const int32_t* out) {
            int32_t in[5] = {0, 0, 0, 0, 0};
            for (int32_t i = 0; i < n; ++i) in[axis[i]] = out[i];
            std::memcpy(ZVOP_Matrix_Ptr2(dst[k], out), ZVOP_Matrix_Ptr2(src[k], in), 4);
        });
    }
    return 0;
}

}  // namespace

ScopedMissingBodies::ScopedMissingBodies() {
    const AlgUnitOps* now = AlgUtils_GetUnitOps(kAccUnitC);
    m_ops = now ? *now : AlgUnitOps{};
    const AlgUnitOps& builtin = AlgUtils_BuiltinPortableOps();
    if (!m_ops.DataTypeConvert && !builtin.DataTypeConvert) m_ops.DataTypeConvert = &convertBody;
    if (!m_ops.Transpose && !builtin.Transpose) m_ops.Transpose = &transposeBody;
    m_prev = AlgUtils_SetUnitOps(kAccUnitC, &m_ops);
}

ScopedMissingBodies::~ScopedMissingBodies() {
    AlgUtils_SetUnitOps(kAccUnitC, m_prev);
}

// ---- the fake engine ----

int32_t FakeEngine::s_data_order = 0;
int32_t FakeEngine::s_meminfo_result = 0;
bool FakeEngine::s_mem_record_offered = false;
int32_t FakeEngine::s_input_shape_result = -1;
uint64_t FakeEngine::s_mem_record[2] = {};
bool FakeEngine::s_lose_outputs = false;
int32_t FakeEngine::s_extent = 0;
bool FakeEngine::s_columns_first = false;
int32_t FakeEngine::s_run_result = 0;
int32_t FakeEngine::s_created = 0;
FakeEngine* FakeEngine::s_last = nullptr;

FakeEngine::FakeEngine(int32_t b) : batch(b > 0 ? b : 1) {
    const int32_t in_sizes[4] = {batch, 1, 2, 2};
    ZVOP_Matrix_Create2(&in, 4, in_sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    const int32_t side_sizes[4] = {batch, 1, 4, 3};
    ZVOP_Matrix_Create2(&side, 4, side_sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    const int32_t flat_sizes[3] = {batch, 4, 3};
    ZVOP_Matrix_Create2(&flat, 3, flat_sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    const int32_t sizes[4] = {batch, 3, 4, 5};
    const int32_t steps[4] = {240, 4, 60, 12};
    ZVOP_Matrix_Create2(&nhwc, 4, sizes, steps, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    const int32_t plain_sizes[2] = {batch, 2};
    const int32_t plain_steps[2] = {4, 4 * batch};
    ZVOP_Matrix_Create2(&plain, 2, plain_sizes, s_columns_first ? plain_steps : nullptr,
                        ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    ++s_created;
    s_last = this;
}

FakeEngine::~FakeEngine() {
    for (zvop_matrix_t m : {in, nhwc, plain, side, flat})
        if (m) ZVOP_Matrix_Destroy(m);
    if (s_last == this) s_last = nullptr;
}

int FakeEngine::get_caps(void* caps) {
    std::memcpy(static_cast<uint8_t*>(caps) + 2068, &s_data_order, sizeof s_data_order);
    return 0;
}

int FakeEngine::run_inference(int b) {
    ++runs;
    last_batch = b;
    if (s_run_result < 0) return s_run_result;
    ZVOP_Matrix_Write(nhwc);
    ZVOP_Matrix_Write(plain);
    for (int32_t n = 0; n < b; ++n) {
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t h = 0; h < 4; ++h)
                for (int32_t w = 0; w < 5; ++w) {
                    const int32_t at[4] = {n, c, h, w};
                    *static_cast<float*>(ZVOP_Matrix_Ptr2(nhwc, at)) =
                        static_cast<float>(1000 * n + 100 * c + 10 * h + w);
                }
        for (int32_t c = 0; c < 2; ++c)
            *static_cast<float*>(ZVOP_Matrix_Ptr(plain, n, c)) = static_cast<float>(n + 0.5 * c);
    }
    const int32_t extent = s_extent > 0 ? s_extent : b;
    ZVOP_Matrix_SetActiveRange(nhwc, 0, 0, extent);
    ZVOP_Matrix_SetActiveRange(plain, 0, 0, extent);
    return 0;
}

int FakeEngine::get_mem_record(uint64_t* size, int kind, void*) {
    if (!s_mem_record_offered || kind < 0 || kind > 1) return -1;
    *size = s_mem_record[kind];
    return 0;
}

int FakeEngine::set_blob_dim0_diff(const std::string& name) {
    dim0_diff.push_back(name);
    return 0;
}

int FakeEngine::set_input_shape(const std::string& name, int64_t shape, int32_t value) {
    shapes.push_back(Shape{name, shape, value});
    return s_input_shape_result;
}

int FakeEngine::get_meminfo(int32_t* size, int kind) {
    ++meminfo_calls;
    if (s_meminfo_result != 0) return s_meminfo_result;
    *size = 100 * (kind + 1);
    return 0;
}

zvop_matrix_t FakeEngine::get_input_matrix(const std::string& name) {
    if (name == "side") return side;
    if (name == "flat") return flat;
    if (name != "feat") return nullptr;
    return bound ? bound : in;
}

zvop_matrix_t FakeEngine::get_output_matrix(const std::string& name) {
    if (s_lose_outputs) return nullptr;
    if (name == "nhwc") return nhwc;
    if (name == "plain") return plain;
    return nullptr;
}

int FakeEngine::set_input_matrix(const std::string& name, zvop_matrix_t m) {
    if (name != "feat" || !ZVOP_Matrix_Is_Valid(m)) return -1;
    bound = m;
    return 0;
}

namespace {

class FakeFactory : public iat::IInferenceFactory {
public:
    FakeFactory() : IInferenceFactory("zvcnn") {}
    iat::IInference* create(const iat::CreateArgs& args) override {
        FakeEngine* e = new FakeEngine(args.batch);
        e->info = args.info;
        e->dev_id = args.dev_id;
        return e;
    }
};

}  // namespace

ScopedFakeZvcnn::ScopedFakeZvcnn() : m_factory(new FakeFactory) {
    FakeEngine::s_data_order = 0;
    FakeEngine::s_meminfo_result = 0;
    FakeEngine::s_mem_record_offered = false;
    FakeEngine::s_input_shape_result = -1;
    FakeEngine::s_lose_outputs = false;
    FakeEngine::s_extent = 0;
    FakeEngine::s_columns_first = false;
    FakeEngine::s_run_result = 0;
    FakeEngine::s_created = 0;
}

ScopedFakeZvcnn::~ScopedFakeZvcnn() = default;

// ---- pictures and results ----

zvop_image_t nv12Picture(int width, int height, const std::vector<Box>& boxes, uint8_t grey,
                         uint8_t bright) {
    zvop_image_t im = nullptr;
    if (ZVOP_Image_Create(&im, width, height, ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_MATRIX_8U, nullptr,
                          0, 0) != 0)
        return nullptr;
    for (int32_t k = 0; k < ZVOP_Image_MatrixNumber(im); ++k) {
        zvop_matrix_t plane = ZVOP_Image_GetMatrix(im, k);
        ZVOP_Matrix_Write(plane);
        const int32_t rows = ZVOP_Matrix_Size(plane, 0);
        const size_t bytes = static_cast<size_t>(ZVOP_Matrix_Size(plane, 1)) *
                             static_cast<size_t>(ZVOP_Matrix_ElementSize(plane));
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(plane, r, 0));
            const bool luma = k == 0 && r < height;
            std::memset(row, luma ? grey : 128, bytes);
            if (!luma) continue;
            for (const Box& b : boxes)
                if (r >= b.y && r < b.y + b.h)
                    std::memset(row + std::max(b.x, 0), bright,
                                static_cast<size_t>(std::min(b.x + b.w, width) - std::max(b.x, 0)));
        }
    }
    return im;
}

std::vector<Detection> detections(zvop_matrix_t result) {
    std::vector<Detection> out;
    int32_t start = 0, n = 0;
    if (!result || ZVOP_Matrix_GetActiveRange(result, 0, &start, &n) != 0) return out;
    ZVOP_Matrix_Read(result);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at[2] = {i, 0};
        Detection d;
        std::memcpy(&d, ZVOP_Matrix_Ptr2(result, at), sizeof d);
        out.push_back(d);
    }
    return out;
}

int32_t activeLengthOf(zvop_matrix_t m) {
    int32_t start = 0, n = -1;
    return m && ZVOP_Matrix_GetActiveRange(m, 0, &start, &n) == 0 ? n : -1;
}

// ---- the fixture ----

void NodeTest::SetUp() {
    NnTest::SetUp();
    // As the plug-in's bring-up: the picture library's, the kernels' and the conversion's bodies,
    // before any operator handle.
    ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
    ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
    ASSERT_EQ(0, ZVIVS_Convert_RegisterUnitOps());
    zvivs_platform_config_t cfg{};
    cfg.byte_size = sizeof cfg;
    cfg.platform_type = 75;
    ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&m_ctx, &cfg));
    zvop_ctx_t unit = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Ctx_Create(&unit, &cfg));
    m_unit_ctx = static_cast<Context*>(unit);
}

void NodeTest::closeEngine() {
    if (m_engine) {
        EXPECT_EQ(0, ZVOP_NNX_Engine_Destroy(m_engine));
    }
    m_engine = nullptr;
    if (m_graph) {
        EXPECT_EQ(0, ZVOP_NNX_Graph_Destroy(m_graph));
    }
    m_graph = nullptr;
}

void NodeTest::TearDown() {
    closeEngine();
    m_nodes.clear();
    for (zvop_matrix_t m : m_matrices) ZVOP_Matrix_Destroy(m);
    m_matrices.clear();
    m_ws.reset();
    m_defs.clear();
    if (m_unit_ctx) {
        EXPECT_EQ(0, ZVOP_NNX_Ctx_Destroy(m_unit_ctx));
    }
    if (m_ctx) {
        EXPECT_EQ(0, ZVOP_NNX_Ctx_Destroy(m_ctx));
    }
    for (zvop_image_t im : m_images) ZVOP_Image_Destroy(im);
    m_images.clear();
    NnTest::TearDown();
}

bool NodeTest::open(const char* package, bool with_engine) {
    if (ZVOP_NNX_Graph_Create(&m_graph, packagePath(package).c_str(), modelKey().c_str()) != 0)
        return false;
    return !with_engine || ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx) == 0;
}

CSerialNet* NodeTest::net() const {
    return static_cast<CEngine*>(m_engine)->m_core->m_net;
}

CWorkspace* NodeTest::workspace() const {
    return static_cast<CEngine*>(m_engine)->m_core->m_workspace;
}

int32_t NodeTest::run(const std::vector<zvop_image_t>& images, const char* blob) {
    if (ZVOP_NNX_Engine_SetInputImg(m_engine, blob, images.data(),
                                    static_cast<int32_t>(images.size())) != 0)
        return -100;
    return ZVOP_NNX_Engine_Run(m_engine);
}

std::vector<Detection> NodeTest::dets(const char* blob) {
    int32_t type = -1;
    zvop_matrix_t m = nullptr;
    if (ZVOP_NNX_Engine_GetResult(m_engine, blob, &type, &m) != 0) return {};
    return detections(m);
}

CWorkspace* NodeTest::ws() {
    if (!m_ws) m_ws.reset(new CWorkspace("unit", m_unit_ctx));
    return m_ws.get();
}

zvop_matrix_t NodeTest::matrix(const std::vector<int32_t>& sizes, uint32_t type,
                               const std::vector<int32_t>& steps, const std::string& blob,
                               const std::string& node) {
    zvop_matrix_t m = nullptr;
    if (ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(),
                            steps.empty() ? nullptr : steps.data(), type, nullptr, nullptr, 0) != 0)
        return nullptr;
    m_matrices.push_back(m);
    if (!blob.empty()) {
        if (!ws()->has_buffer(blob)) ws()->init_buffer(blob);
        ws()->set_buffer_matrix(blob, node, m);
    }
    return m;
}

}  // namespace nodetest
