/*
 * Tests the inference layer at two levels: whole NPU engines running small models from disk, and
 * InferenceUtils alone with matrices made by hand. For a blob name there is an internal matrix in
 * the runtime's layout and, if bound, a caller's matrix; the steps around a run set the batch
 * range, sync, and either hand over the caller's buffer or convert. Engine tests share a fixture
 * that starts the SDK before and stops it after the test, so engines are released inside the test
 * body. Matrices created by a test are destroyed by it, after the engine that used them. Failures
 * are recognised by their code together with a log line or captured standard output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/npu/svp_acl.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/data/IInference.h"
#include "plugins/common/data/InferenceUtils.h"
#include "plugins/common/data/PlatSyncBuffer.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Reads the whole file as bytes; the empty braces stand for the end-of-stream iterator. A file
// that cannot be opened gives an empty vector, which is why callers check for emptiness before
// creating an engine.
std::vector<char> readModel(const char* name) {
    std::ifstream f(std::string(KV_NPU_TEST_MODELS_DIR) + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// GoogleTest builds a new fixture for each test, so a test may replace the model or change the
// creation options without affecting the others.
class NpuInference_Engine : public testing::Test {
protected:
    void SetUp() override {
        // Set before the SDK starts, so that it is in place for everything after; the last
        // argument replaces a value already in the environment.
        setenv("SDK_NPU_PRINT_LEVEL", "1", 1);
        int32_t sizes[2] = {0x10000, 0};
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(0, ZV_SDK_Init(sizes));
        model = readModel("gray_net.kvm");
        ASSERT_FALSE(model.empty());
        // This name comes back in the expected log lines, such as "gray net->init failed".
        std::strncpy(desc.model_name, "gray", sizeof desc.model_name);
        // The creation record points at a member of the fixture, so the description lives as long
        // as the tests may use it.
        info.model_desc = &desc;
    }
    void TearDown() override { ZV_SDK_DeInit(); }
    // A size of 0 means the real size of the loaded model. Any other value changes just the number
    // passed on, which lets a test claim 4 GiB without having them.
    iat::IInference* create(uint64_t size = 0) {
        return iat::createInfernceEngine_u64("npu", 0, 0, 4, nullptr, nullptr, nullptr,
                                             model.data(), size ? size : model.size(), 0, 0, &info);
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole life of the SDK.
    kv::test::ScopedCameraRoot root;
    std::vector<char> model;
    iat::ModelDesc desc{};
    iat::CreateInfo info{};
};

}  // namespace

TEST_F(NpuInference_Engine, runsTheNetworkOnItsOwnBuffers) {
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> caps(iat::kCapsSize);
    ASSERT_EQ(e->get_caps(caps.data()), 0);
    int32_t layout = -1;
    // Copied out with memcpy because the block is a plain byte array; reading it through an
    // int32_t pointer would break the aliasing rules.
    std::memcpy(&layout, caps.data() + 2068, 4);
    EXPECT_EQ(layout, 0);

    zvop_matrix_t data = e->get_input_matrix("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(e->get_input_matrix("data"), data) << "one internal matrix per blob";
    EXPECT_EQ(ZVOP_Matrix_Type(data), ZVOP_MATRIX_8U);
    EXPECT_EQ(ZVOP_Matrix_Size(data, 3), 16);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 2), 32) << "rows padded as the runtime lays them out";
    // The list of valid names goes to standard output and not to the log, hence the capture. The
    // name asked for is an output of the model, so it is no valid input.
    testing::internal::CaptureStdout();
    EXPECT_EQ(e->get_input_matrix("prob"), nullptr);
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("prob is not the input name, name list :\n  data\n"), std::string::npos)
        << listed;

    ZVOP_Matrix_Write(data);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 16; ++c) {
                // The pattern keeps the batch entries apart: entry 0 holds 30 to 59 and entry 1
                // holds 70 to 99. Results from the wrong entry would therefore fail the
                // comparison, and no value overflows a byte.
                const int32_t at[4] = {k, 0, r, c};
                *static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(data, at)) =
                    static_cast<uint8_t>(30 + 40 * k + 2 * r + c);
            }
    // Fetched before the run, so that the run has an output matrix to work with.
    zvop_matrix_t prob = e->get_output_matrix("prob");
    ASSERT_NE(prob, nullptr);
    ASSERT_EQ(e->run_inference(2), 0);
    // The input went to the engine through the hardware hand-over (its cache lines flushed).
    const auto* in = static_cast<const PlatSyncBuffer*>(ZVOP_Matrix_GetBuffer(data));
    EXPECT_EQ(in->last_side, 3u);
    EXPECT_EQ(in->cache_dirty, 0u);
    int32_t start = -1, length = -1;
    ZVOP_Matrix_GetActiveRange(prob, 0, &start, &length);
    EXPECT_EQ(length, 2);
    // The results are read on the CPU, so the CPU view has to be brought up to date first.
    ZVOP_Matrix_Read(prob);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 16; ++c) {
                const int32_t at[4] = {k, 0, r, c};
                // The network's output is the input less 9: the first pixel of entry 0 goes in as
                // 30 and comes out as 21.
                ASSERT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(prob, at)),
                                static_cast<float>(30 + 40 * k + 2 * r + c - 9));
            }
    int32_t mem = -1;
    EXPECT_EQ(e->get_meminfo(&mem, 1), 0);
    EXPECT_GT(mem, 0);
    iat::releaseInferEngine(e);
}

TEST_F(NpuInference_Engine, callerMatricesOfTheSameLayoutAreUsedWithoutCopies) {
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t data = e->get_input_matrix("data");
    EXPECT_EQ(e->set_input_matrix("avg", data), -1) << "only blobs that have an entry can be bound";
    const int32_t sizes[4] = {4, 1, 8, 16};
    int32_t steps[4];
    // The steps are copied from the engine's matrix, row padding included. Dense steps would
    // describe another layout, and the run would then need a conversion.
    for (int i = 0; i < 4; ++i) steps[i] = ZVOP_Matrix_Stepi(data, i);
    zvop_matrix_t mine = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create2(&mine, 4, sizes, steps, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0),
              0);
    ZVOP_Matrix_Write(mine);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) {
            const int32_t at[4] = {0, 0, r, c};
            *static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(mine, at)) = static_cast<uint8_t>(100 + c);
        }
    ASSERT_EQ(e->set_input_matrix("data", mine), 0);
    // Once a caller's matrix is bound, asking for the input returns that one and no longer the
    // internal one.
    EXPECT_EQ(e->get_input_matrix("data"), mine);
    zvop_matrix_t prob = e->get_output_matrix("prob");
    ASSERT_EQ(e->run_inference(1), 0);
    ZVOP_Matrix_Read(prob);
    // Column 5 was filled with 100 + 5, so 105 - 9 = 96 is expected; the row does not matter.
    const int32_t at[4] = {0, 0, 3, 5};
    EXPECT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(prob, at)), 105.0f - 9);

    // A float matrix of the same shape needs a conversion, which needs an operator handle.
    zvop_matrix_t floats = nullptr;
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&floats, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    // Binding compares the shape alone, so the float matrix is accepted here and the missing
    // handle shows at the run.
    ASSERT_EQ(e->set_input_matrix("data", floats), 0);
    LogCapture log;
    EXPECT_EQ(e->run_inference(1), -1);
    EXPECT_TRUE(log.has("algutils_handle is null, please fill the algutils_handle param"));
    // 7 rows where the blob has 8: a wrong shape is refused when binding, without a run.
    const int32_t wrongRows[4] = {4, 1, 7, 16};
    zvop_matrix_t bad = nullptr;
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&bad, 4, wrongRows, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    EXPECT_EQ(e->set_input_matrix("data", bad), -1);
    // The engine goes first, because the float matrix is still bound to it; the caller's matrices
    // are destroyed afterwards.
    iat::releaseInferEngine(e);
    for (zvop_matrix_t m : {mine, floats, bad})
        EXPECT_EQ(ZVOP_Matrix_Destroy(m), 0) << "caller matrices stay the caller's";
}

TEST_F(NpuInference_Engine, callerOutputMatricesReceiveTheResults) {
    // An output bound with the engine's own layout is handed to the runtime; a dense one needs a
    // conversion after the run, which fails here for want of an operator handle.
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t data = e->get_input_matrix("data");
    zvop_matrix_t prob = e->get_output_matrix("prob");
    // Asking for "avg" gives it an entry as well, which binding the dense matrix further down
    // depends on.
    ASSERT_TRUE(data && prob && e->get_output_matrix("avg"));
    const int32_t probSizes[4] = {4, 1, 8, 16}, avgSizes[4] = {4, 1, 1, 1};
    int32_t steps[4];
    // With the engine's steps and the same type, this matrix qualifies for being handed over as it
    // is.
    for (int i = 0; i < 4; ++i) steps[i] = ZVOP_Matrix_Stepi(prob, i);
    zvop_matrix_t same = nullptr, dense = nullptr;
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&same, 4, probSizes, steps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 0), 0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&dense, 4, avgSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    ZVOP_Matrix_Write(same);  // a buffer handed to the runtime must exist
    ASSERT_EQ(e->set_output_matrix("prob", same), 0);
    ZVOP_Matrix_Write(data);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) {
            const int32_t at[4] = {0, 0, r, c};
            *static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(data, at)) = static_cast<uint8_t>(20 + c);
        }
    ASSERT_EQ(e->run_inference(1), 0);
    ZVOP_Matrix_Read(same);
    // Column 7 was filled with 20 + 7 = 27, so 18 has to arrive in the caller's own matrix.
    const int32_t at[4] = {0, 0, 2, 7};
    EXPECT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(same, at)), 27.0f - 9);

    // Bound after the good run, so the failure below is down to this matrix; the "prob" binding
    // stays in place.
    ASSERT_EQ(e->set_output_matrix("avg", dense), 0);
    LogCapture log;
    EXPECT_EQ(e->run_inference(1), -1);
    EXPECT_TRUE(log.has("???? : data_convert failed!!!!")) << log.text();
    iat::releaseInferEngine(e);
    for (zvop_matrix_t m : {same, dense}) EXPECT_EQ(ZVOP_Matrix_Destroy(m), 0);
}

TEST_F(NpuInference_Engine, creationFailuresGiveNoEngine) {
    LogCapture log;
    // No factory is registered under this name, so creation fails before any engine exists.
    EXPECT_EQ(iat::createInfernceEngine_u64("tpu", 0, 0, 1, nullptr, nullptr, nullptr, model.data(),
                                            model.size(), 0, 0, &info),
              nullptr);
    EXPECT_TRUE(log.has("createInfernceEngine failed!!!!!!"));
    EXPECT_TRUE(log.has("pInference is null~~~~~~~~~~~~~!!!"));
    testing::internal::CaptureStdout();
    // 0x100000000 is 4294967296, the first size that no longer fits 32 bits. The refusal is
    // printed to standard output, not logged.
    EXPECT_EQ(create(0x100000000ull), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IInference: npu not support weights_size: 4294967296.\n");
    // Stays set for the rest of the test, so this is its last creation; the calls after it are
    // registry queries that do not take the record.
    info.output_dtype = 2;
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log.has("outputDatatype is 2 not support!"));

    const char* names[4] = {};
    EXPECT_EQ(iat::getInferEngineNames(names, 4), 1);
    EXPECT_STREQ(names[0], "npu");
    iat::EngineVersion v{};
    EXPECT_EQ(iat::getInferEngineVersion("zvcnn", &v), -1);
    EXPECT_EQ(iat::getInferEngineVersion("npu", &v), 0);
    EXPECT_NE(v.text, nullptr);
}

// The capability block is the runtime's, copied whole; the memory sizes are the runtime's too.
TEST_F(NpuInference_Engine, capabilitiesAndMemoryAreTheRuntimes) {
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    // Filled with a non-zero byte first, so that zeros found later must have been written by the
    // call.
    std::vector<uint8_t> caps(iat::kCapsSize, 0xAB);
    ASSERT_EQ(e->get_caps(caps.data()), 0);
    // Reads the 32-bit word at a byte offset of the block; offsets are in bytes, not words.
    auto word = [&](size_t at) {
        int32_t w = 0;
        std::memcpy(&w, caps.data() + at, 4);
        return w;
    };
    EXPECT_EQ(word(0), 2);
    EXPECT_EQ(word(12), 32);
    EXPECT_EQ(word(2064), 32);
    EXPECT_EQ(word(2076), 12);
    EXPECT_EQ(caps[1000], 0) << "the whole block, the runtime's zeros included";
    EXPECT_EQ(caps[iat::kCapsSize - 1], 0);
    // The second argument picks the memory: 0 asks for the host's share, which is 0 here, and 1
    // for the device's.
    int32_t host = -1, dev = -1;
    EXPECT_EQ(e->get_meminfo(&host, 0), 0);
    EXPECT_EQ(host, 0);
    EXPECT_EQ(e->get_meminfo(&dev, 1), 0);
    EXPECT_GT(dev, 0);
    LogCapture log;
    EXPECT_EQ(e->get_meminfo(nullptr, 1), -1);
    EXPECT_TRUE(log.has("???? get_meminfo mem_size is null"));
    iat::releaseInferEngine(e);
}

// Each input has the blob information of its own name, also when a model has several.
TEST_F(NpuInference_Engine, everyInputHasItsOwnBlob) {
    // Replaces the model SetUp loaded; create() takes the bytes and size from this member at the
    // time of the call.
    model = readModel("two_inputs_net.kvm");
    ASSERT_FALSE(model.empty());
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    // The two inputs have different lengths, 5 and 3, so blob information taken from the wrong
    // input shows at once.
    zvop_matrix_t a = e->get_input_matrix("a"), b = e->get_input_matrix("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ZVOP_Matrix_Size(a, 1), 5);
    EXPECT_EQ(ZVOP_Matrix_Size(b, 1), 3);
    ZVOP_Matrix_Write(a);
    ZVOP_Matrix_Write(b);
    // A null index gives the address of the first element, from which the values are written one
    // after the other: 0 to 4 in a, and 0, 10, 20 in b.
    for (int i = 0; i < 5; ++i) static_cast<float*>(ZVOP_Matrix_Ptr2(a, nullptr))[i] = float(i);
    for (int i = 0; i < 3; ++i)
        static_cast<float*>(ZVOP_Matrix_Ptr2(b, nullptr))[i] = float(10 * i);
    zvop_matrix_t sa = e->get_output_matrix("sa"), sb = e->get_output_matrix("sb");
    ASSERT_TRUE(sa && sb);
    ASSERT_EQ(e->run_inference(1), 0);
    ZVOP_Matrix_Read(sa);
    ZVOP_Matrix_Read(sb);
    EXPECT_FLOAT_EQ(static_cast<const float*>(ZVOP_Matrix_Ptr2(sa, nullptr))[4], 8.0f);
    EXPECT_FLOAT_EQ(static_cast<const float*>(ZVOP_Matrix_Ptr2(sb, nullptr))[2], 21.0f);
    // A blob of one dimension is a matrix too.
    zvop_matrix_t total = e->get_output_matrix("total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(ZVOP_Matrix_Ndims(total), 1);
    // The matrix for "total" was fetched after the first run, so a second run is needed to fill
    // it. The expected 10 equals 0 + 1 + 2 + 3 + 4, the values in a.
    ASSERT_EQ(e->run_inference(1), 0);
    ZVOP_Matrix_Read(total);
    EXPECT_FLOAT_EQ(static_cast<const float*>(ZVOP_Matrix_Ptr2(total, nullptr))[0], 10.0f);
    iat::releaseInferEngine(e);
}

// A YUV picture input steps by the runtime's padded rows (32 bytes for 16 pixels here).
TEST_F(NpuInference_Engine, aYuvPictureInputStepsByThePaddedRows) {
    model = readModel("nv12_pad_net.kvm");
    ASSERT_FALSE(model.empty());
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t data = e->get_input_matrix("data");
    ASSERT_NE(data, nullptr);
    // 12 rows are 8 luma rows plus half as many chroma rows. The sizes stay logical; the padding
    // shows in the steps alone, 32 bytes a row and 32 * 12 = 384 a picture.
    EXPECT_EQ(ZVOP_Matrix_Size(data, 2), 12);
    EXPECT_EQ(ZVOP_Matrix_Size(data, 3), 16);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 2), 32);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 0), 32 * 12);
    iat::releaseInferEngine(e);
}

// The time steps of a recurrent model (the record's first runtime option) reach the runtime: its
// blobs come as T steps of the batch.
TEST_F(NpuInference_Engine, theTimeStepsOfARecurrentModelReachTheRuntime) {
    model = readModel("recurrent_net.kvm");
    ASSERT_FALSE(model.empty());
    // Must be set before create(), which passes the record on.
    info.option1 = 50;
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t out = e->get_output_matrix("out");
    ASSERT_NE(out, nullptr);
    // Dimension 0 is the batch and dimension 1 the 50 time steps.
    EXPECT_EQ(ZVOP_Matrix_Size(out, 0), 4);
    EXPECT_EQ(ZVOP_Matrix_Size(out, 1), 50);
    iat::releaseInferEngine(e);
}

// A caller output matrix that cannot take the run's batch fails the run before the runtime runs.
TEST_F(NpuInference_Engine, aCallerOutputTooSmallForTheBatchFailsTheRun) {
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t prob = e->get_output_matrix("prob");
    ASSERT_NE(prob, nullptr);
    // Room for one batch entry. Binding still succeeds, because sizes are compared from dimension
    // 1 on; the run of 2 fails when the range 0 to 2 does not fit.
    const int32_t sizes[4] = {1, 1, 8, 16};
    int32_t steps[4];
    for (int i = 0; i < 4; ++i) steps[i] = ZVOP_Matrix_Stepi(prob, i);
    zvop_matrix_t one = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create2(&one, 4, sizes, steps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 0),
              0);
    ZVOP_Matrix_Write(one);
    ASSERT_EQ(e->set_output_matrix("prob", one), 0);
    LogCapture log;
    EXPECT_EQ(e->run_inference(2), -1);
    EXPECT_TRUE(log.has("set_out_matrix_map(in matrix) failed")) << log.text();
    // The refusal leaves the engine and the binding usable: a batch that fits runs straight after
    // it.
    EXPECT_EQ(e->run_inference(1), 0);
    iat::releaseInferEngine(e);
    EXPECT_EQ(ZVOP_Matrix_Destroy(one), 0);
}

namespace {

// A factory of no engine under a name of the test's choosing.
class NoEngine : public iat::IInferenceFactory {
public:
    // Registration happens in the base constructor, so declaring an object is enough to enter the
    // name or to have it refused.
    explicit NoEngine(const char* name) : IInferenceFactory(name) {}
    // Gives no engine, so a non-null engine obtained under the same name must come from another
    // factory.
    iat::IInference* create(const iat::CreateArgs&) override { return nullptr; }
};

}  // namespace

// The registry: a second factory under a taken name is refused and leaves the first in place,
// also once it is gone; names come in name order, as many as the caller has room for.
TEST_F(NpuInference_Engine, theRegistryKeepsTheFirstFactoryOfAName) {
    {
        // Capturing starts before the declaration, since the refusal is printed during
        // construction.
        testing::internal::CaptureStdout();
        NoEngine again("npu");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "IInferenceFactory: inference npu is Existed Already\n");
        iat::IInference* e = create();
        EXPECT_NE(e, nullptr) << "still the NPU engine";
        iat::releaseInferEngine(e);
    }
    iat::IInference* e = create();
    EXPECT_NE(e, nullptr) << "the refused factory took nothing with it";
    iat::releaseInferEngine(e);
    iat::releaseInferEngine(nullptr);

    // This capture just keeps whatever registration prints out of the test output; its text is
    // dropped.
    testing::internal::CaptureStdout();
    NoEngine cpu("cpu");
    testing::internal::GetCapturedStdout();
    const char* names[3] = {nullptr, nullptr, nullptr};
    // The answer is the number of names written, not the number registered: with room for one it
    // is 1, and the second entry stays null. No room or no array gives 0.
    EXPECT_EQ(iat::getInferEngineNames(names, 1), 1);
    EXPECT_STREQ(names[0], "cpu");
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(iat::getInferEngineNames(names, 3), 2);
    EXPECT_STREQ(names[1], "npu");
    EXPECT_EQ(iat::getInferEngineNames(names, 0), 0);
    EXPECT_EQ(iat::getInferEngineNames(nullptr, 3), 0);
}

// A model of exactly 4 GiB - 1 bytes is not refused for its size (the runtime then judges it); one
// byte more is refused by the factory.
TEST_F(NpuInference_Engine, theLargestModelSizeIsTheRuntimesToJudge) {
    LogCapture log;
    testing::internal::CaptureStdout();
    // 0xFFFFFFFF is the largest size that fits 32 bits. Empty standard output shows that the
    // factory did not object, and the log line shows that the failure came later, from
    // initialising the net.
    EXPECT_EQ(iat::createInfernceEngine_u64("npu", 0, 0, 1, nullptr, nullptr, nullptr, nullptr,
                                            0xFFFFFFFFull, 0, 0, &info),
              nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.has("gray net->init failed")) << log.text();
}

// A run the runtime refuses (a batch of 3 where the model knows 1, 2 and 4) fails the call: the
// outputs are not passed on as if they held that run's results.
TEST_F(NpuInference_Engine, aRunTheRuntimeRefusesFails) {
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t data = e->get_input_matrix("data");
    zvop_matrix_t prob = e->get_output_matrix("prob");
    ASSERT_TRUE(data && prob);
    // This good run sets the output range to 2, the value the refused run must leave alone.
    ASSERT_EQ(e->run_inference(2), 0);
    LogCapture log;
    EXPECT_EQ(e->run_inference(3), -1);
    EXPECT_TRUE(log.has("???? cnn_process failed")) << log.text();
    int32_t start = -1, length = -1;
    ZVOP_Matrix_GetActiveRange(prob, 0, &start, &length);
    EXPECT_EQ(length, 2) << "the outputs keep the extent of the last run that came";
    ASSERT_EQ(e->run_inference(1), 0) << "the engine goes on";
    iat::releaseInferEngine(e);
}

// The model's priority (the record's second runtime option) reaches the runtime: a model of
// priority 1 brings a work buffer of its own and loads where no shared one exists; one of
// priority 0 needs the shared buffer.
TEST_F(NpuInference_Engine, theModelsPriorityReachesTheRuntime) {
    ZV_SDK_DeInit();  // no shared work buffer any more
    // The runtime is started directly, without the SDK around it, so that a model can be loaded
    // while the shared buffer is missing.
    svp_acl_init(nullptr);
    {
        LogCapture log;
        info.option2 = 0;
        EXPECT_EQ(create(), nullptr);
        EXPECT_TRUE(log.has("gray net->init failed")) << log.text();
        info.option2 = 1;
        iat::IInference* e = create();
        // An EXPECT with a guard below instead of an ASSERT: returning here would skip the steps
        // that bring the SDK back for TearDown.
        EXPECT_NE(e, nullptr) << log.text();
        if (e) {
            EXPECT_EQ(e->run_inference(1), 0);
            iat::releaseInferEngine(e);
        }
    }
    // The directly started runtime is closed before the SDK starts again, and the SDK must be up
    // when TearDown stops it.
    svp_acl_finalize();
    int32_t sizes[2] = {0x10000, 0};
    ASSERT_EQ(0, ZV_SDK_Init(sizes));
}

// A packed RGB input (three bytes a pixel, rows padded to 64 bytes) is one plane of three-channel
// pixels at the runtime's row pitch: what is written through the matrix is the picture the
// network sees (its output is the mean of each channel).
TEST_F(NpuInference_Engine, aPackedPictureInputStepsByTheRuntimesRowPitch) {
    model = readModel("layout_net.kvm");
    ASSERT_FALSE(model.empty());
    iat::IInference* e = create();
    ASSERT_NE(e, nullptr);
    zvop_matrix_t data = e->get_input_matrix("data");
    ASSERT_NE(data, nullptr);
    // The three channels are in the element type, so dimension 1 has size 1 and the column step is
    // 3 bytes. 16 pixels take 48 bytes of each 64-byte row.
    EXPECT_EQ(ZVOP_Matrix_Type(data), ZVOP_MATRIX_8UC3);
    EXPECT_EQ(ZVOP_Matrix_Size(data, 1), 1);
    EXPECT_EQ(ZVOP_Matrix_Size(data, 2), 16);
    EXPECT_EQ(ZVOP_Matrix_Size(data, 3), 16);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 3), 3);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 2), 64);
    EXPECT_EQ(ZVOP_Matrix_Stepi(data, 0), 64 * 16);
    ZVOP_Matrix_Write(data);
    double sum[3] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int32_t at[4] = {0, 0, y, x};
            auto* px = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(data, at));
            // The channels get different patterns, with means of 60, 30 and 56.25, so swapped
            // channels would fail. The largest product is 15 * 15 = 225, so the values fit a byte.
            const uint8_t v[3] = {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 4),
                                  static_cast<uint8_t>((x * y) % 251)};
            for (int c = 0; c < 3; ++c) {
                px[c] = v[c];
                sum[c] += v[c];
            }
        }
    zvop_matrix_t avg = e->get_output_matrix("avg");
    ASSERT_NE(avg, nullptr);
    ASSERT_EQ(e->run_inference(1), 0);
    ZVOP_Matrix_Read(avg);
    // The means of the channels lie next to each other as floats, and each is the sum over 16 * 16
    // = 256 pixels divided by that count.
    const float* got = static_cast<const float*>(ZVOP_Matrix_Ptr2(avg, nullptr));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], sum[c] / 256.0, 1e-3) << "channel " << c;
    iat::releaseInferEngine(e);
}

// The interface's operations sit in the engines' slot order (the Itanium C++ ABI: a pointer to a
// virtual member holds 1 + its byte offset in the table).
TEST(NpuInference_Interface, operationsKeepTheirSlots) {
    // Turns a pointer to a virtual member into its table index. With 8-byte pointers, slot 3 is
    // stored as 1 + 24 = 25, and (25 - 1) / 8 gives 3 again. It holds for virtual members alone;
    // for others the first word is a function address.
    auto slot = [](auto pmf) {
        struct {
            uintptr_t ptr, adj;
        } raw;
        static_assert(sizeof pmf == sizeof raw, "a member pointer of two words");
        std::memcpy(&raw, &pmf, sizeof raw);
        return (raw.ptr - 1) / sizeof(void*);
    };
    using I = iat::IInference;
    // Adding, removing or moving a virtual function in the interface shifts the slots after it and
    // fails here.
    EXPECT_EQ(slot(&I::get_caps), 2u);
    EXPECT_EQ(slot(&I::run_inference), 3u);
    EXPECT_EQ(slot(&I::reserved4), 4u);
    // The cast picks one overload by its signature, since the name alone would be ambiguous.
    EXPECT_EQ(slot(static_cast<int (I::*)(const std::string&, std::vector<int32_t>&, int)>(
                  &I::reserved7)),
              7u);
    EXPECT_EQ(slot(&I::reserved12), 12u);
    EXPECT_EQ(slot(&I::get_meminfo), 15u);
    EXPECT_EQ(slot(&I::get_create_status), 16u);
    EXPECT_EQ(slot(static_cast<zvop_matrix_t (I::*)(const std::string&)>(&I::get_input_matrix)),
              21u);
    EXPECT_EQ(slot(static_cast<zvop_matrix_t (I::*)(const std::string&)>(&I::get_output_matrix)),
              22u);
    EXPECT_EQ(
        slot(static_cast<int (I::*)(const std::string&, zvop_matrix_t)>(&I::set_input_matrix)),
        23u);
    EXPECT_EQ(
        slot(static_cast<int (I::*)(const std::string&, zvop_matrix_t)>(&I::set_output_matrix)),
        24u);
    EXPECT_EQ(slot(&I::reserved27), 27u);
    EXPECT_EQ(slot(&I::get_mem_record), 28u);
    EXPECT_EQ(slot(static_cast<int (I::*)(const std::string&)>(&I::set_blob_dim0_diff)), 29u);
    EXPECT_EQ(
        slot(static_cast<int (I::*)(const std::string&, int64_t, int32_t)>(&I::set_input_shape)),
        30u);
}

TEST(InferenceUtils_Dims, typesAndYuvLayouts) {
    // The Q value sits above the base type, from bit 12 on. Data type 5 with value 3 is still
    // expected as Q12: 12 shifted by 12, plus 4, is 0xC004. Data type 6 takes the low byte: 0x1F3
    // becomes 0xF3, giving 0xF3003. Data types outside 0 to 6 give -1.
    const struct {
        int dtype, qvalue, type;
    } types[] = {
        {0, 0, 5},      {1, 0, 7}, {2, 0, 1},           {3, 0, 4},  {4, 0, 0},
        {5, 3, 0xC004}, {6, 0, 3}, {6, 0x1F3, 0xF3003}, {7, 0, -1}, {-1, 0, -1},
    };
    for (const auto& t : types)
        EXPECT_EQ(iat::InferenceUtils::dt_infer2matrix(t.dtype, t.qvalue), t.type)
            << t.dtype << "/" << t.qvalue;
    EXPECT_EQ(static_cast<int>(ZVOP_MATRIX_32S_Q12), 0xC004);
    iat::Dims d;
    d.ndims = 4;
    d.sizes[0] = 1, d.sizes[1] = 1, d.sizes[2] = 360, d.sizes[3] = 640;
    d.extents[1] = 1, d.extents[2] = 368, d.extents[3] = 640;
    d.dtype = 4;
    zvop_matrix_t m = iat::InferenceUtils::create_matrix_from_dims_cs_ext(d, nullptr, nullptr, 12);
    ASSERT_NE(m, nullptr);
    // The size counts logical rows and the step padded ones: 360 * 3 / 2 = 540 rows, but 640 * 368
    // * 3 / 2 = 353280 bytes for the picture.
    EXPECT_EQ(ZVOP_Matrix_Size(m, 2), 540);
    EXPECT_EQ(ZVOP_Matrix_Stepi(m, 0), 640 * 368 * 3 / 2);
    EXPECT_EQ(ZVOP_Matrix_Stepi(m, 2), 640);
    ZVOP_Matrix_Destroy(m);
}

TEST(InferenceUtils_Dims, outputMatricesAndSizeChecks) {
    // Output matrices of one to five dimensions; six are refused.
    for (int32_t n : {1, 2, 5, 6}) {
        iat::Dims d;
        d.ndims = n;
        // For the count of 6 just five entries are filled, so the refusal has to come from ndims
        // itself.
        for (int i = 0; i < n && i < 5; ++i) d.sizes[i] = d.extents[i] = i + 2;
        d.dtype = 4;
        zvop_matrix_t m = iat::InferenceUtils::create_matrix_from_dims(d, nullptr, nullptr);
        EXPECT_EQ(m != nullptr, n <= 5) << n << " dimensions";
        if (m) {
            EXPECT_EQ(ZVOP_Matrix_Ndims(m), n);
            ZVOP_Matrix_Destroy(m);
        }
    }
    // Sizes are compared from dimension 1 on: the batch may differ, a channel count may not.
    auto matrix = [](int32_t batch, int32_t channels) {
        zvop_matrix_t m = nullptr;
        const int32_t sizes[3] = {batch, channels, 4};
        EXPECT_EQ(ZVOP_Matrix_Create2(&m, 3, sizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr, 4),
                  0);
        return m;
    };
    // a and b differ in the batch alone and must compare equal; c differs in dimension 1 and must
    // not.
    zvop_matrix_t a = matrix(2, 3), b = matrix(5, 3), c = matrix(2, 4);
    EXPECT_EQ(iat::InferenceUtils::check_matrix_sizes(a, b), 0);
    EXPECT_EQ(iat::InferenceUtils::check_matrix_sizes(a, c), -1);
    for (zvop_matrix_t m : {a, b, c}) ZVOP_Matrix_Destroy(m);
}

TEST(InferenceUtils_Dims, inputMatricesStepByThePaddedExtents) {
    // Row and plane steps follow the padded extents, sizes the logical ones; the colour space
    // picks the layout.
    struct Case {
        // Colour space code and data type choose the row's layout; h and w are the logical sizes,
        // ph and pw the padded ones.
        int cs, dtype;
        int32_t h, w, ph, pw;
        // Example, the second row with 4-byte elements: 4 rows become 4 * 3 / 2 = 6, a row step is
        // 8 * 4 = 32, and the picture step uses the 6 padded rows, 32 * 6 * 3 / 2 = 288.
        int32_t size2, step0, step2, step3;
        int32_t step1 = -1;  // -1: the same as step 0
    } cases[] = {
        {12, 4, 360, 640, 368, 656, 540, 656 * 368 * 3 / 2, 656, 1},
        {0, 0, 4, 6, 6, 8, 6, 4 * 8 * 6 * 3 / 2, 4 * 8, 4},
        {19, 4, 4, 6, 6, 8, 6, 8 * 6 * 3 / 2, 8, 1},
        {17, 4, 4, 6, 5, 8, 4, 3 * 8 * 5, 3 * 8, 3},
        {8, 4, 4, 6, 5, 8, 4, 3 * 8 * 5, 3 * 8, 3},
        {14, 4, 4, 6, 5, 8, 4, 4 * 8 * 5, 4 * 8, 4},
        // Code 1 is no YUV picture here (only the blob description counts it as one): a tensor.
        {1, 4, 4, 6, 5, 8, 4, 8 * 5, 8, 1},
        {190, 0, 4, 6, 5, 8, 4, 4 * 8 * 5 * 3, 4 * 8, 4, 4 * 8 * 5},
    };
    for (const Case& c : cases) {
        iat::Dims d;
        d.ndims = 4;
        // Code 190 is the one case with three planes. Its plane step is 4 * 8 * 5 = 160 and its
        // batch step three times that; with one plane the two steps are equal.
        d.sizes[0] = 1, d.sizes[1] = c.cs == 190 ? 3 : 1, d.sizes[2] = c.h, d.sizes[3] = c.w;
        d.extents[1] = d.sizes[1], d.extents[2] = c.ph, d.extents[3] = c.pw;
        d.dtype = c.dtype;
        zvop_matrix_t m =
            iat::InferenceUtils::create_matrix_from_dims_cs_ext(d, nullptr, nullptr, c.cs);
        ASSERT_NE(m, nullptr) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Size(m, 2), c.size2) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Size(m, 3), c.w) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Stepi(m, 0), c.step0) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Stepi(m, 2), c.step2) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Stepi(m, 3), c.step3) << "colour space " << c.cs;
        EXPECT_EQ(ZVOP_Matrix_Stepi(m, 1), c.step1 < 0 ? c.step0 : c.step1)
            << "colour space " << c.cs;
        ZVOP_Matrix_Destroy(m);
    }
}

TEST_F(NpuInference_Engine, inputMatricesFollowTheBlobsColourSpace) {
    // A YUV picture is one plane of its luma size (the chroma rows come with the matrix); grey
    // pictures and features keep their shape.
    struct Case {
        const char* model;
        const char* input;
        std::vector<int32_t> sizes;  // dimensions 1 and up
    } cases[] = {
        {"color_net.kvm", "data", {1, 12, 16}},
        {"gray_net.kvm", "data", {1, 8, 16}},
        {"feature_net.kvm", "feat", {5}},
    };
    for (const Case& c : cases) {
        model = readModel(c.model);
        iat::IInference* e = create();
        ASSERT_NE(e, nullptr) << c.model;
        zvop_matrix_t m = e->get_input_matrix(c.input);
        ASSERT_NE(m, nullptr) << c.model;
        std::vector<int32_t> sizes;
        // Starts at dimension 1 because the table leaves out the batch.
        for (int i = 1; i < ZVOP_Matrix_Ndims(m); ++i) sizes.push_back(ZVOP_Matrix_Size(m, i));
        EXPECT_EQ(sizes, c.sizes) << c.model;
        // Released inside the loop, so no engine is alive when the next pass replaces the model
        // bytes it was created from.
        iat::releaseInferEngine(e);
    }
}

// What decides between handing the caller's buffer to the runtime and converting into its own.
TEST(InferenceUtils_Compare, layoutAndTypeDecideZeroCopyAndBindingNeedsTheShape) {
    // Makes matrices of one shape, so that they differ in batch, type or steps alone. Null steps
    // give the dense layout, 48, 16 and 4 bytes for four-byte elements.
    auto make = [](int32_t batch, uint32_t type, const int32_t* steps = nullptr) {
        zvop_matrix_t m = nullptr;
        const int32_t sizes[3] = {batch, 3, 4};
        EXPECT_EQ(ZVOP_Matrix_Create2(&m, 3, sizes, steps, type, nullptr, nullptr, 4), 0);
        return m;
    };
    const int32_t padded[3] = {64, 16, 4};  // only the batch step differs from the dense one
    zvop_matrix_t f32 = make(2, ZVOP_MATRIX_32FC1), same = make(2, ZVOP_MATRIX_32FC1),
                  s32 = make(2, ZVOP_MATRIX_32S), pad = make(2, ZVOP_MATRIX_32FC1, padded),
                  wrong = nullptr;
    const int32_t other[3] = {2, 4, 4};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&wrong, 3, other, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    // Three answers: 1 for the same type and steps, which allows a hand-over; 0 for the same shape
    // in another type or layout, which needs a conversion; -1 for another shape.
    EXPECT_EQ(iat::InferenceUtils::check_matrix_diff(same, f32), 1);
    EXPECT_EQ(iat::InferenceUtils::check_matrix_diff(s32, f32), 0) << "another type converts";
    EXPECT_EQ(iat::InferenceUtils::check_matrix_steps(pad, f32), -1) << "the batch step counts";
    EXPECT_EQ(iat::InferenceUtils::check_matrix_diff(pad, f32), 0);
    EXPECT_EQ(iat::InferenceUtils::check_matrix_diff(wrong, f32), -1);
    // The order of the arguments matters: a missing second matrix is accepted, a missing first one
    // is refused.
    EXPECT_EQ(iat::InferenceUtils::check_matrix_types(f32, nullptr), 0);
    EXPECT_EQ(iat::InferenceUtils::check_matrix_types(nullptr, f32), -1);

    // Output matrices are laid out over the padded extents, with the logical sizes.
    iat::Dims d;
    d.ndims = 2;
    d.sizes[0] = 1;
    d.sizes[1] = 4;
    d.extents[1] = 8;
    zvop_matrix_t out = iat::InferenceUtils::create_matrix_from_dims(d, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ZVOP_Matrix_Size(out, 1), 4);
    // The row holds 8 padded elements of 4 bytes, so the step is 32 although the logical size is
    // 4.
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 0), 8 * 4);
    ZVOP_Matrix_Destroy(out);

    // A caller matrix is bound only to a known blob of its shape; a batch of 0 is a range too.
    iat::InferenceUtils u;
    // Sets up by hand the entry an engine would have; the map's index operator creates it.
    u.in_matrix_map["x"].internal = f32;
    EXPECT_EQ(u.bind_input("y", same), -1);
    EXPECT_EQ(u.bind_input("x", wrong), -1);
    EXPECT_EQ(u.in_matrix_map["x"].caller, nullptr) << "a refused matrix stays unbound";
    ASSERT_EQ(u.bind_input("x", same), 0);
    EXPECT_EQ(u.in_matrix_map["x"].caller, same);
    ZVOP_Matrix_Write(same);  // the caller's data are in its CPU view
    int redirected = 0;
    auto redirect = [&](const std::string&, void*, int) {
        ++redirected;
        return 0;
    };
    // The batch is 0. The call still succeeds and hands the buffer over, and the caller's range
    // ends up with length 0.
    ASSERT_EQ(u.set_in_matrix_map(0, u.in_matrix_map, &ZVOP_Matrix_Read_HW, "npu", redirect), 0);
    EXPECT_EQ(redirected, 1) << "the same layout is handed over without a copy";
    int32_t start = -1, length = -1;
    ZVOP_Matrix_GetActiveRange(same, 0, &start, &length);
    EXPECT_EQ(length, 0);
    for (zvop_matrix_t m : {f32, same, s32, pad, wrong}) ZVOP_Matrix_Destroy(m);
}

namespace {

// Filled by recordSync, which is a free function and has no state of its own to record into. Tests
// must clear it before each step they examine.
std::vector<zvop_matrix_t> g_synced;
// Stands in for a sync such as ZVOP_Matrix_Read_HW: it notes the matrix, touches no data and
// reports success.
int recordSync(zvop_matrix_t m) {
    g_synced.push_back(m);
    return 0;
}

// Makes a batch x rows x 4 matrix with dense steps. With hw given, it works on that memory as its
// hardware view, so the memory has to be large enough and outlive the matrix. The caller destroys
// the result.
zvop_matrix_t batchMatrix(int32_t batch, uint32_t type, int32_t rows = 3, void* hw = nullptr) {
    zvop_matrix_t m = nullptr;
    const int32_t sizes[3] = {batch, rows, 4};
    EXPECT_EQ(ZVOP_Matrix_Create2(&m, 3, sizes, nullptr, type, nullptr, hw, hw ? 0x06 : 4), 0);
    return m;
}

// Length of the batch range; -1 means the query wrote nothing.
int32_t rangeLength(zvop_matrix_t m) {
    int32_t start = -1, length = -1;
    ZVOP_Matrix_GetActiveRange(m, 0, &start, &length);
    return length;
}

}  // namespace

// Each step around a run, by its table: which matrices get the batch range, which are synced,
// which buffers go to the runtime, and what a failure answers.
TEST(InferenceUtils_Run, stepsAroundARunByTheirTable) {
    LogCapture log;
    // All matrices hold 4 batch entries while the steps below run with 2 or 3, so a range that was
    // set can be told from an untouched one.
    zvop_matrix_t internal = batchMatrix(4, ZVOP_MATRIX_32FC1);
    zvop_matrix_t same = batchMatrix(4, ZVOP_MATRIX_32FC1);
    zvop_matrix_t other = batchMatrix(4, ZVOP_MATRIX_32S);
    // 48 floats, one for each element of the 4 x 3 x 4 matrix placed on them.
    std::vector<float> hwMemory(4 * 3 * 4);
    zvop_matrix_t hwOnly = batchMatrix(4, ZVOP_MATRIX_32FC1, 3, hwMemory.data());
    zvop_matrix_t rows = batchMatrix(4, ZVOP_MATRIX_32FC1, 5);
    zvop_matrix_t bare = batchMatrix(4, ZVOP_MATRIX_32FC1);  // never written: no buffer yet
    // Gives this matrix its buffer; without it the hand-over rows would end in the missing-buffer
    // failure meant for bare.
    ZVOP_Matrix_Write(same);
    struct Row {
        const char* name;
        bool input;
        zvop_matrix_t caller;
        // The engine name passed to the step: with "cpu" a matrix of the same layout is refused
        // before the redirect is called.
        const char* kind;
        int redirectAnswer;
        int result;
        const char* line;
        bool redirected;  // the caller's buffer went to the runtime
        // What the redirect is told about the address: 0 for the CPU view, 1 for the hardware
        // view; -1 here means it was not called.
        int redirectKind;
        // Null where nothing may be synced, as in the rows that fail.
        zvop_matrix_t synced;  // the one matrix synced
        bool internalRange;    // the internal matrix got the batch range
    } table[] = {
        {"input, nothing bound", true, nullptr, "npu", 0, 0, nullptr, false, -1, internal, false},
        {"input, same layout", true, same, "npu", 0, 0, nullptr, true, 0, same, false},
        {"input, only a hardware view", true, hwOnly, "npu", 0, 0, nullptr, true, 1, hwOnly, false},
        {"input, other engine", true, same, "cpu", 0, -1, "???? :  set_input failed!!!!", false, -1,
         nullptr, false},
        {"input, runtime refuses", true, same, "npu", -1, -1, "???? :  set_input failed!!!!", true,
         0, nullptr, false},
        {"input, other type, no framework", true, other, "npu", 0, -1,
         "???? :  data_convert failed!!!!", false, -1, nullptr, true},
        {"input, no buffer", true, bare, "npu", 0, -1,
         "???? :  set_input_data failed!!!! blob 's matrix ptr and ptr_hw is all null", false, -1,
         nullptr, false},
        {"input, other rows", true, rows, "npu", 0, -1, "???? :  check_matrix_diff failed!!!!",
         false, -1, nullptr, false},
        {"output, nothing bound", false, nullptr, "npu", 0, 0, nullptr, false, -1, internal, false},
        {"output, same layout", false, same, "npu", 0, 0, nullptr, true, 0, same, false},
        {"output, other engine", false, same, "cpu", 0, -1, "???? :  set_output_data failed!!!!",
         false, -1, nullptr, false},
        {"output, runtime refuses", false, same, "npu", -1, -1,
         "???? :  set_output_data failed!!!!", true, 0, nullptr, false},
        {"output, no buffer", false, bare, "npu", 0, -1,
         "???? :  data_convert failed!!!! blob 's matrix ptr and ptr_hw is all null", false, -1,
         nullptr, false},
        {"output, other type", false, other, "npu", 0, 0, nullptr, false, -1, internal, true},
    };
    for (const Row& r : table) {
        // New for each row, so no binding is carried over from the row before.
        iat::InferenceUtils u;
        iat::MatrixMap& map = r.input ? u.in_matrix_map : u.out_matrix_map;
        map["blob"].internal = internal;
        map["blob"].caller = r.caller;
        // The matrices are shared by all rows, and a step leaves the batch range behind; back to
        // the full 4 before each one.
        ZVOP_Matrix_SetActiveRange(internal, 0, 0, 4);
        for (zvop_matrix_t m : {same, other, hwOnly, rows, bare})
            ZVOP_Matrix_SetActiveRange(m, 0, 0, 4);
        g_synced.clear();
        log.clear();
        bool redirected = false;
        int kind = -1;
        void* addr = nullptr;
        // Plays the runtime: it records what it was offered and answers with the row's code, so a
        // refusal can be staged without an engine.
        auto redirect = [&](const std::string& name, void* a, int k) {
            EXPECT_EQ(name, "blob");
            redirected = true;
            kind = k;
            addr = a;
            return r.redirectAnswer;
        };
        const int result = r.input ? u.set_in_matrix_map(2, map, &recordSync, r.kind, redirect)
                                   : u.set_out_matrix_map(2, map, &recordSync, r.kind, redirect);
        EXPECT_EQ(result, r.result) << r.name;
        if (r.line) {
            EXPECT_TRUE(log.has(r.line)) << r.name << "\n" << log.text();
        }
        EXPECT_EQ(redirected, r.redirected) << r.name;
        EXPECT_EQ(kind, r.redirectKind) << r.name;
        if (r.redirectKind == 1) {
            EXPECT_EQ(addr, static_cast<void*>(hwMemory.data())) << r.name;
        }
        EXPECT_EQ(g_synced,
                  r.synced ? std::vector<zvop_matrix_t>{r.synced} : std::vector<zvop_matrix_t>{})
            << r.name;
        // With nothing bound the internal matrix is synced but keeps its 4 entries. It is narrowed
        // to 2 where its data need converting, on the way in before the run, on the way out after
        // it.
        EXPECT_EQ(rangeLength(internal), r.internalRange ? 2 : 4) << r.name;
        // The caller's range is checked for successful rows only; the table makes no statement
        // about it after a failure.
        if (r.caller && r.result == 0) {
            EXPECT_EQ(rangeLength(r.caller), 2) << r.name;
        }
    }

    // After the run: the internal matrix and the caller take the batch; a shared buffer needs
    // nothing; another layout is converted back, which fails without a framework; a caller that
    // no longer fits fails.
    struct Post {
        zvop_matrix_t caller;
        int result;
        const char* line;
    } posts[] = {
        {nullptr, 0, nullptr},
        {same, 0, nullptr},
        {other, -1, "???? : data_convert failed!!!!"},
        {rows, -1, "???? :  check_matrix_diff failed!!!!"},
    };
    for (const Post& p : posts) {
        iat::InferenceUtils u;
        u.out_matrix_map["blob"].internal = internal;
        u.out_matrix_map["blob"].caller = p.caller;
        ZVOP_Matrix_SetActiveRange(internal, 0, 0, 4);
        if (p.caller) ZVOP_Matrix_SetActiveRange(p.caller, 0, 0, 4);
        log.clear();
        // A batch of 3 differs both from the full 4 and from the 2 used above, so a leftover range
        // cannot pass for the right one.
        EXPECT_EQ(u.out_matrix_map_post_proc(3, u.out_matrix_map), p.result);
        if (p.line) {
            EXPECT_TRUE(log.has(p.line)) << log.text();
        }
        // Expected for the failing rows too: both ranges are set before the layouts are compared
        // or converted.
        EXPECT_EQ(rangeLength(internal), 3);
        if (p.caller) {
            EXPECT_EQ(rangeLength(p.caller), 3);
        }
    }
    // A negative batch leaves every range alone.
    iat::InferenceUtils u;
    u.out_matrix_map["blob"].internal = internal;
    u.out_matrix_map["blob"].caller = same;
    ZVOP_Matrix_SetActiveRange(internal, 0, 0, 4);
    ZVOP_Matrix_SetActiveRange(same, 0, 0, 4);
    EXPECT_EQ(u.out_matrix_map_post_proc(-1, u.out_matrix_map), 0);
    EXPECT_EQ(rangeLength(internal), 4);
    EXPECT_EQ(rangeLength(same), 4);
    for (zvop_matrix_t m : {internal, same, other, hwOnly, rows, bare}) ZVOP_Matrix_Destroy(m);
}

// Binding an output checks its shape; the comparisons refuse matrices of another dimension
// count either way round; a refused data type is named.
TEST(InferenceUtils_Compare, bindingOutputsAndDimensionCounts) {
    zvop_matrix_t internal = batchMatrix(2, ZVOP_MATRIX_32FC1);
    zvop_matrix_t rows = batchMatrix(2, ZVOP_MATRIX_32FC1, 5);
    zvop_matrix_t flat = nullptr;
    // The same first two sizes as the internal matrix, so the number of dimensions is the one
    // difference in shape.
    const int32_t sizes[2] = {2, 3};
    ASSERT_EQ(ZVOP_Matrix_Create2(&flat, 2, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
              0);
    iat::InferenceUtils u;
    u.out_matrix_map["out"].internal = internal;
    EXPECT_EQ(u.bind_output("none", internal), -1);
    EXPECT_EQ(u.bind_output("out", rows), -1);
    EXPECT_EQ(u.out_matrix_map["out"].caller, nullptr) << "a refused matrix stays unbound";
    for (auto pair : {std::make_pair(internal, flat), std::make_pair(flat, internal)}) {
        EXPECT_EQ(iat::InferenceUtils::check_matrix_sizes(pair.first, pair.second), -1);
        EXPECT_EQ(iat::InferenceUtils::check_matrix_steps(pair.first, pair.second), -1);
    }
    LogCapture log;
    iat::Dims d;
    d.ndims = 2;
    d.sizes[0] = 1, d.sizes[1] = 4;
    d.extents[1] = 4;
    // A data type without a matrix type: the conversion of types answers -1 for 7, and both
    // creation functions must then return null.
    d.dtype = 7;
    EXPECT_EQ(iat::InferenceUtils::create_matrix_from_dims(d, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.has("dt_infer2matrix failed !!!!")) << log.text();
    // Cleared so that the same text has to be logged again by the second function.
    log.clear();
    EXPECT_EQ(iat::InferenceUtils::create_matrix_from_dims_cs_ext(d, nullptr, nullptr, 3), nullptr);
    EXPECT_TRUE(log.has("dt_infer2matrix failed !!!!")) << log.text();
    for (zvop_matrix_t m : {internal, rows, flat}) ZVOP_Matrix_Destroy(m);
}

// A conversion the operator framework refuses fails the step: no sync, and the failure is the
// caller's answer.
TEST(InferenceUtils_Run, aConversionTheFrameworkRefusesFailsTheStep) {
    zvivs_platform_config_t cfg{};
    // The configuration carries its own size in bytes; it is filled in before the handle is
    // created from it.
    cfg.byte_size = sizeof cfg;
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    zvop_matrix_t internal = batchMatrix(2, ZVOP_MATRIX_32FC1);
    // The same shape as the internal matrix but three-channel bytes against floats: the shape
    // check passes and a conversion is needed.
    zvop_matrix_t colour = batchMatrix(2, ZVOP_MATRIX_8UC3);
    // Without a buffer the step would already stop at the missing-memory check and not reach the
    // conversion.
    ZVOP_Matrix_Write(colour);
    auto redirect = [](const std::string&, void*, int) { return 0; };
    iat::InferenceUtils u;
    // With a handle present, the failure comes from the conversion itself and not from the
    // missing-handle check.
    u.algutils_handle = h;
    // The entry is filled in the order internal matrix, caller's matrix.
    u.in_matrix_map["in"] = {internal, colour};
    LogCapture log;
    g_synced.clear();
    EXPECT_EQ(u.set_in_matrix_map(2, u.in_matrix_map, &recordSync, "npu", redirect), -1);
    EXPECT_TRUE(log.has("data_convert error")) << log.text();
    EXPECT_TRUE(g_synced.empty());
    // The same pair the other way round: after a run the conversion goes from the internal matrix
    // to the caller's, and its failure has to come back as well.
    u.out_matrix_map["out"] = {internal, colour};
    EXPECT_EQ(u.out_matrix_map_post_proc(2, u.out_matrix_map), -1);
    for (zvop_matrix_t m : {internal, colour}) ZVOP_Matrix_Destroy(m);
    ZVIVS_ALG_Utils_Destroy(h);
}
