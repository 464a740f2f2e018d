// The NPU engine end to end over the NPU and media stand-ins, with test networks whose outputs
// are known (platform/npu/test/make_test_models.py).
#include "plugins/common/soc/zv_nn_engine.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/npu/svp_acl.h"
#include "platform/path/TestRoot.h"
#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

std::string modelPath(const char* name) {
    return std::string(KV_NPU_TEST_MODELS_DIR) + "/" + name;
}

std::vector<char> readModel(const char* name) {
    std::ifstream f(modelPath(name), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

class SocNnEngine : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v :
             {"ZVOP_SET_MAX_WORKSIZE", "ZVOP_SET_MAX_WORKPTR", "ZVOP_SET_MAX_WORK_INIT_CNT",
              "ACL_CONFIG_FILE_PICO", "ACL_CONFIG_FILE"})
            unsetenv(v);
        setenv("SDK_NPU_PRINT_LEVEL", "1", 1);
        int32_t sizes[2] = {0x10000, 0};
        ASSERT_EQ(0, ZV_SDK_Init(sizes));
        m_baseline = kv_soc_live_blocks();
    }
    void TearDown() override { ZV_SDK_DeInit(); }
    SD_NPU::NNEngineCreateInfo info(const char* name, int priority = 0) {
        return {name, 0, 0, priority};
    }
    kv::test::ScopedCameraRoot m_root;
    uint32_t m_baseline = 0;
};

TEST_F(SocNnEngine, runsGrayNetworkEndToEnd) {
    {
        SD_NPU::NNEngine engine;
        auto ci = info("gray");
        ASSERT_EQ(0, engine.init(0, 4, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
        std::vector<std::string> names;
        engine.get_input_name(names);
        EXPECT_EQ(std::vector<std::string>{"data"}, names);
        engine.get_output_name(names);
        EXPECT_EQ((std::vector<std::string>{"prob", "avg"}), names);

        std::vector<int32_t> v;
        ASSERT_EQ(0, engine.get_blob_shape("data", v));
        EXPECT_EQ((std::vector<int32_t>{4, 1, 8, 16}), v);
        ASSERT_EQ(0, engine.get_blob_stride("data", v));
        EXPECT_EQ((std::vector<int32_t>{4, 1, 8, 32}), v);
        ASSERT_EQ(0, engine.get_blob_stride("prob", v));
        EXPECT_EQ((std::vector<int32_t>{4, 1, 8, 32}), v);  // rows padded to 128 bytes of floats
        ASSERT_EQ(0, engine.get_blob_shape("prob", v));
        EXPECT_EQ((std::vector<int32_t>{4, 1, 8, 16}), v);
        int cs = 0, dtype = -1;
        EXPECT_EQ(0, engine.get_blob_cs("data", cs));
        EXPECT_EQ(3, cs);
        EXPECT_EQ(-1, engine.get_blob_cs("prob", cs));  // outputs have no colour space
        EXPECT_EQ(0, engine.get_blob_dtype("prob", dtype));
        EXPECT_EQ(SD_NPU::NN_DTYPE_FP32, dtype);
        EXPECT_EQ(-1, engine.get_blob_shape("nope", v));

        std::vector<int32_t> caps(640, -7);
        EXPECT_EQ(0, engine.get_caps(caps.data()));
        EXPECT_EQ((std::vector<int32_t>{2, 1, 0, 32, -7}),
                  std::vector<int32_t>(caps.begin(), caps.begin() + 5));
        EXPECT_EQ((std::vector<int32_t>{32, 0, 0, 12}),
                  std::vector<int32_t>(caps.begin() + 516, caps.begin() + 520));
        int32_t mem = -1;
        EXPECT_EQ(0, engine.get_meminfo(&mem, 0));
        EXPECT_EQ(0, mem);
        EXPECT_EQ(0, engine.get_meminfo(&mem, 1));
        EXPECT_EQ(4096 + 4096 + 16384 + 4096 + 4096 + 4096,
                  mem);  // data, batch shape, task, prob, avg, weight
        EXPECT_EQ(-1, engine.get_meminfo(nullptr, 1));

        auto* data = reinterpret_cast<uint8_t*>(engine.get_input_data("data", 0));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(0u, engine.get_input_data("nope", 0));
        EXPECT_EQ(0u, engine.get_output_data("data", 1));  // an input is no output
        EXPECT_STREQ("graydata", kv_soc_block_name(engine.get_input_data("data", 1)));
        for (int k = 0; k < 2; k++)
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 16; c++)
                    data[k * 256 + r * 32 + c] = uint8_t(30 + 40 * k + 2 * r + c);
        ASSERT_EQ(0, engine.run_inference(2));
        const auto* prob = reinterpret_cast<const uint8_t*>(engine.get_output_data("prob", 0));
        for (int k = 0; k < 2; k++)
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 16; c++) {
                    float got;
                    std::memcpy(&got, prob + k * 1024 + r * 128 + c * 4, 4);
                    ASSERT_FLOAT_EQ(float(30 + 40 * k + 2 * r + c - 9), got);
                }
        EXPECT_EQ(-1, engine.run_inference(3));  // not one of the model's batches

        // Redirect the input to a block of the caller's, run from it, and put it back.
        uint64_t upa = 0;
        void* uva = nullptr;
        ASSERT_EQ(0, ZV_SDK_memAlloc(&upa, &uva, 1024, 1, "user"));
        ASSERT_EQ(0, engine.set_input_data("data", uva, 0));
        EXPECT_EQ(uintptr_t(uva), engine.get_input_data("data", 0));
        std::memset(uva, 100, 1024);
        ASSERT_EQ(0, engine.run_inference(1));
        float first;
        std::memcpy(&first, prob, 4);
        EXPECT_FLOAT_EQ(91.0f, first);
        void* other = static_cast<uint8_t*>(uva) + 0;
        EXPECT_EQ(0, engine.set_input_data("data", other, 0));
        EXPECT_EQ(-1, engine.set_input_data("data", reinterpret_cast<void*>(upa),
                                            1));  // physical: refused
        EXPECT_EQ(-1, engine.set_input_data("unknown", uva, 0));
        EXPECT_EQ(0, engine.set_input_data("data", data, 0));  // back to the engine's own buffer
        EXPECT_EQ(uintptr_t(data), engine.get_input_data("data", 0));
        // Left redirected at deletion: the engine puts it back and never frees the caller's block.
        ASSERT_EQ(0, engine.set_output_data("avg", uva, 0));
        ZV_SDK_memFree(upa, uva);
        ASSERT_EQ(0, ZV_SDK_memAlloc(&upa, &uva, 1024, 1, "user2"));
        ASSERT_EQ(0, engine.set_output_data("prob", uva, 0));
        m_baseline++;  // user2 stays alive
        (void)upa;
    }
    EXPECT_EQ(m_baseline, kv_soc_live_blocks());
    EXPECT_EQ(0u, kv_npu_loaded_models());
}

TEST_F(SocNnEngine, modelBytesInMemoryAndLowPriority) {
    std::vector<char> model = readModel("feature_net.kvm");
    ASSERT_FALSE(model.empty());
    {
        // Ordinary memory: copied into "<name>_weight"; priority 1 has its own work buffer.
        SD_NPU::NNEngine engine;
        auto ci = info("feat", 1);
        ASSERT_EQ(0, engine.init(0, 2, nullptr, model.data(), uint32_t(model.size()), &ci));
        int cs = 0;
        EXPECT_EQ(0, engine.get_blob_cs("feat", cs));
        EXPECT_EQ(SD_NPU::NN_CS_FEATURE, cs);
        std::vector<int32_t> v;
        engine.get_blob_shape("feat", v);
        EXPECT_EQ((std::vector<int32_t>{2, 5}), v);
        engine.get_blob_stride("feat", v);
        EXPECT_EQ((std::vector<int32_t>{2, 8}), v);
        int dtype = -1;
        engine.get_blob_dtype("out", dtype);
        EXPECT_EQ(SD_NPU::NN_DTYPE_I16, dtype);
        auto* feat = reinterpret_cast<float*>(engine.get_input_data("feat", 0));
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 5; i++) feat[k * 8 + i] = float(k * 10 + i);
        ASSERT_EQ(0, engine.run_inference(2));
        const auto* out = reinterpret_cast<const int16_t*>(engine.get_output_data("out", 0));
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 5; i++) EXPECT_EQ(3 * (k * 10 + i) - 1, out[k * 16 + i]);
        EXPECT_EQ(m_baseline + 6,
                  kv_soc_live_blocks());  // weight copy, own work, task, feat, batch shape, out
        // The batch-shape input is read by the NPU as written: uncached, unlike the others.
        for (const auto& blob :
             {std::make_pair("svp_acl_mbatch_shape_data", 0), std::make_pair("feat", 1)}) {
            uint64_t blobPa = 0;
            int32_t isCached = -1;
            ASSERT_EQ(0, ZV_SDK_memGetVirtInfo(
                             reinterpret_cast<void*>(engine.get_input_data(blob.first, 0)), &blobPa,
                             &isCached))
                << blob.first;
            EXPECT_EQ(blob.second, isCached) << blob.first;
        }
    }
    EXPECT_EQ(m_baseline, kv_soc_live_blocks());

    // Media memory with the framework's header: used in place and left to the framework.
    uint64_t pa = 0;
    void* va = nullptr;
    ASSERT_EQ(0, ZV_SDK_memAlloc(&pa, &va, uint32_t(model.size() + 64), 1, "nnx_cnn"));
    auto* head = static_cast<uint8_t*>(va);
    uint64_t vaWord = uint64_t(uintptr_t(va));
    uint32_t marker = 0x13245768;
    std::memcpy(head, &vaWord, 8);
    std::memcpy(head + 8, &pa, 8);
    std::memcpy(head + 16, &marker, 4);
    std::memcpy(head + 64, model.data(), model.size());
    {
        SD_NPU::NNEngine engine;
        auto ci = info("feat");
        const uint32_t flushes = kv_soc_flush_count();
        ASSERT_EQ(0, engine.init(0, 1, nullptr, head + 64, uint32_t(model.size()), &ci));
        EXPECT_LT(flushes, kv_soc_flush_count()) << "what the CPU wrote reaches the NPU";
        // No weight copy: the framework block, then task, feat, batch shape and out.
        EXPECT_EQ(m_baseline + 1 + 4, kv_soc_live_blocks());
    }
    EXPECT_EQ(m_baseline + 1, kv_soc_live_blocks());
    ZV_SDK_memFree(pa, va);
}

TEST_F(SocNnEngine, colourInputStageConvertsNv21) {
    SD_NPU::NNEngine engine;
    auto ci = info("color");
    ASSERT_EQ(0, engine.init(0, 1, modelPath("color_net.kvm").c_str(), nullptr, 0, &ci));
    int cs = 0;
    ASSERT_EQ(0, engine.get_blob_cs("data", cs));
    EXPECT_EQ(15, cs);
    std::vector<int32_t> v;
    engine.get_blob_shape("data", v);
    EXPECT_EQ((std::vector<int32_t>{1, 3, 8, 16}), v);
    cv::Mat nv21(12, 16, CV_8UC1, reinterpret_cast<void*>(engine.get_input_data("data", 0)), 16);
    cv::randu(nv21, 0, 255);
    ASSERT_EQ(0, engine.run_inference(1));
    cv::Mat rgb;
    cv::cvtColor(nv21, rgb, cv::COLOR_YUV2RGB_NV21);
    const auto* red = reinterpret_cast<const float*>(engine.get_output_data("red", 0));
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 16; c++)
            ASSERT_FLOAT_EQ(float(rgb.at<cv::Vec3b>(r, c)[0]), red[r * 16 + c]);
}

TEST_F(SocNnEngine, failuresReturnMinusOne) {
    struct Case {
        const char* file;
        int priority;
    } cases[] = {{"short_net.kvm", 0}, {"short_net.kvm", 1}, {"missing.kvm", 0}};
    for (const auto& c : cases) {
        SD_NPU::NNEngine engine;
        auto ci = info("bad", c.priority);
        EXPECT_EQ(-1, engine.init(0, 1, modelPath(c.file).c_str(), nullptr, 0, &ci)) << c.file;
        // An engine whose create failed has no blobs to point anywhere.
        int here = 0;
        EXPECT_EQ(-1, engine.set_input_data("data", &here, 0)) << c.file;
        EXPECT_EQ(-1, engine.set_output_data("prob", &here, 0)) << c.file;
    }
    EXPECT_EQ(m_baseline, kv_soc_live_blocks());  // a failed create keeps nothing
    EXPECT_EQ(0u, kv_npu_loaded_models());
    SD_NPU::NNEngine empty;
    auto ci = info(nullptr);
    EXPECT_EQ(-1, empty.init(0, 1, nullptr, nullptr, 0, &ci));
    SD_NPU::NNEngine wrongDevice;
    EXPECT_EQ(-1, wrongDevice.init(1, 1, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
    EXPECT_EQ(m_baseline, kv_soc_live_blocks());

    ZV_SDK_DeInit();  // no shared work buffer any more
    int32_t sizes[2] = {0x10000, 0};
    svp_acl_init(nullptr);
    SD_NPU::NNEngine shared;
    EXPECT_EQ(-1, shared.init(0, 1, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
    SD_NPU::NNEngine own;
    auto low = info("low", 1);
    EXPECT_EQ(0, own.init(0, 1, modelPath("gray_net.kvm").c_str(), nullptr, 0, &low));
    svp_acl_finalize();
    ASSERT_EQ(0, ZV_SDK_Init(sizes));
}

}  // namespace

namespace {

TEST_F(SocNnEngine, nhwcImageInputAndPaddedOutputStrides) {
    SD_NPU::NNEngine engine;
    auto ci = info("layout");
    ASSERT_EQ(0, engine.init(0, 1, modelPath("layout_net.kvm").c_str(), nullptr, 0, &ci));
    std::vector<int32_t> v;
    ASSERT_EQ(0, engine.get_blob_stride("data", v));
    EXPECT_EQ((std::vector<int32_t>{1, 64, 16, 16}), v);  // row bytes first, then height and width
    ASSERT_EQ(0, engine.get_blob_shape("data", v));
    EXPECT_EQ((std::vector<int32_t>{1, 3, 16, 16}), v);
    ASSERT_EQ(0, engine.get_blob_stride("avg", v));
    EXPECT_EQ((std::vector<int32_t>{1, 16}), v);
    int cs = 0;
    engine.get_blob_cs("data", cs);
    EXPECT_EQ(8, cs);
    cv::Mat rgb(16, 16, CV_8UC3, reinterpret_cast<void*>(engine.get_input_data("data", 0)), 64);
    cv::randu(rgb, 0, 255);
    ASSERT_EQ(0, engine.run_inference(1));
    cv::Scalar mean = cv::mean(rgb);
    const auto* avg = reinterpret_cast<const float*>(engine.get_output_data("avg", 0));
    for (int c = 0; c < 3; c++) EXPECT_NEAR(mean[c], avg[c], 1e-3);
}

TEST_F(SocNnEngine, recurrentModelGetsItsIndicatorAndTotalT) {
    SD_NPU::NNEngine engine;
    SD_NPU::NNEngineCreateInfo ci{"rnn", 25, 0, 0};
    ASSERT_EQ(0, engine.init(0, 1, modelPath("recurrent_net.kvm").c_str(), nullptr, 0, &ci));
    std::vector<std::string> names;
    engine.get_input_name(names);
    EXPECT_TRUE(names.empty());  // the indicator is the engine's own input
    std::vector<int32_t> v;
    ASSERT_EQ(0, engine.get_blob_shape("out", v));
    EXPECT_EQ((std::vector<int32_t>{2, 25}), v);  // 50 rows read as 2 sequences of 25 steps
    const auto* ind = reinterpret_cast<const float*>(engine.get_input_data("lstm_indicator", 0));
    ASSERT_NE(nullptr, ind);
    EXPECT_EQ(0.0f, ind[0]);
    for (int j = 1; j < 50; j++) ASSERT_EQ(1.0f, ind[j * 16]) << j;
    ASSERT_EQ(0, engine.run_inference(4));  // total T becomes 100; no batch size is set
    const auto* out = reinterpret_cast<const float*>(engine.get_output_data("out", 0));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(2.0f, out[16]);
}

}  // namespace

namespace {

// An input and an output of the same index, both pointed at the caller's blocks: each keeps its
// own way back, so deleting the engine frees neither block.
TEST_F(SocNnEngine, redirectsOfBothDirectionsAtOneIndexAreKeptApart) {
    uint64_t pa[2] = {0, 0};
    void* va[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) ASSERT_EQ(0, ZV_SDK_memAlloc(&pa[k], &va[k], 16384, 1, "user"));
    {
        SD_NPU::NNEngine engine;
        auto ci = info("gray");
        ASSERT_EQ(0, engine.init(0, 4, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
        const uintptr_t ownData = engine.get_input_data("data", 0);
        ASSERT_EQ(0, engine.set_input_data("data", va[0], 0));   // input 0
        ASSERT_EQ(0, engine.set_output_data("prob", va[1], 0));  // output 0
        EXPECT_EQ(uintptr_t(va[0]), engine.get_input_data("data", 0));
        EXPECT_EQ(uintptr_t(va[1]), engine.get_output_data("prob", 0));
        ASSERT_EQ(0, engine.set_input_data("data", reinterpret_cast<void*>(ownData), 0));
        EXPECT_EQ(uintptr_t(va[1]), engine.get_output_data("prob", 0));  // still redirected
    }
    EXPECT_EQ(m_baseline + 2, kv_soc_live_blocks());
    for (int k = 0; k < 2; k++) EXPECT_EQ(0, ZV_SDK_memFree(pa[k], va[k])) << k;
}

}  // namespace

namespace {

// The model information that create prints: per blob its mode, layout, shape, padded stride,
// addresses and element type, then the memory statistics.
TEST_F(SocNnEngine, createPrintsTheModelInformation) {
    SD_NPU::NNEngine engine;
    auto ci = info("gray");
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, engine.init(0, 4, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
    const std::string out =
        std::regex_replace(testing::internal::GetCapturedStdout(),
                           std::regex("va:0x[0-9a-f]+, pa:0x[0-9a-f]+"), "va:*, pa:*");
    const std::string dashes(43, '-');
    const std::string expected = "\n" + dashes + "\n-------------------gray-------------------\n" +
                                 dashes +
                                 "\n"
                                 "[in][data] input mode: JPG, cs:3\n"
                                 "[in][data] layout: NCHW\n"
                                 "[in][data] shape[4]:4 1 8 16 \n"
                                 "[in][data] stride[4]:4 1 8 32 \n"
                                 "[in][data] va:*, pa:*, dtype:U8\n"
                                 "[out][prob] layout: NCHW\n"
                                 "[out][prob] shape[4]:4 1 8 16 \n"
                                 "[out][prob] stride[4]:4 1 8 32 \n"
                                 "[out][prob] va:*, pa:*, dtype:FP32\n"
                                 "[out][avg] layout: NCHW\n"
                                 "[out][avg] shape[4]:4 1 1 1 \n"
                                 "[out][avg] stride[4]:4 1 1 4 \n"
                                 "[out][avg] va:*, pa:*, dtype:FP32\n"
                                 "[mem statistics] host:0x0, dev:0x9000\n" +
                                 dashes + "\n" + dashes + "\n" + dashes + "\n";
    EXPECT_EQ(expected, out);

    SD_NPU::NNEngine feature;
    auto fi = info("feat");
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, feature.init(0, 2, modelPath("feature_net.kvm").c_str(), nullptr, 0, &fi));
    const std::string featOut = testing::internal::GetCapturedStdout();
    for (const char* line : {"[in][feat] input mode: feature\n", "[in][feat] layout: UNKNOWN\n",
                             "dtype:NONE\n"})  // a 16-bit output has no name in the print
        EXPECT_NE(std::string::npos, featOut.find(line)) << line << featOut;
}

}  // namespace

namespace {

// The feature network's package with one 32-bit field of a blob record changed: the records
// follow the 100-byte head, 192 bytes each (name 64, then direction, kind, type, format, image
// format); "feat" is the first record and "out" the fifth.
std::vector<char> patchedFeatureNet(size_t blobIndex, size_t field, uint32_t value) {
    std::vector<char> model = readModel("feature_net.kvm");
    const size_t at = 100 + blobIndex * 192 + 64 + field * 4;
    if (model.size() >= at + 4) std::memcpy(model.data() + at, &value, 4);
    return model;
}

}  // namespace

// The runtime's input formats become the framework's colour spaces; one it does not know fails.
TEST_F(SocNnEngine, colourSpacesOfTheInputFormats) {
    const struct {
        uint32_t format;
        int result, cs;
    } cases[] = {{1, 0, 12},   {3, 0, 8},    {4, 0, 3},    {260, 0, 188}, {261, 0, 188},
                 {262, 0, 15}, {264, 0, 18}, {265, 0, 16}, {266, 0, 17},  {263, -1, 0}};
    for (const auto& c : cases) {
        std::vector<char> model = patchedFeatureNet(0, 4, c.format);
        SD_NPU::NNEngine engine;
        auto ci = info("fmt");
        ASSERT_EQ(0, engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci))
            << c.format;
        int cs = 0;
        EXPECT_EQ(c.result, engine.get_blob_cs("feat", cs)) << c.format;
        if (c.result == 0) {
            EXPECT_EQ(c.cs, cs) << c.format;
        }
    }
}

// The runtime's element types: the code the framework reads and the element size that turns the
// padded row of 32 bytes into elements.
TEST_F(SocNnEngine, elementTypesAndTheirSizes) {
    const struct {
        uint32_t type;
        int code, rowElements;
    } cases[] = {{0, 0, 8},  {1, 1, 16},   {2, 2, 32}, {3, 3, 8}, {4, 4, 32},
                 {6, 6, 16}, {107, 4, 32}, {7, 7, -1}, {8, 7, -1}};
    for (const auto& c : cases) {
        std::vector<char> model = patchedFeatureNet(4, 2, c.type);
        SD_NPU::NNEngine engine;
        auto ci = info("dt");
        ASSERT_EQ(0, engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci))
            << c.type;
        int code = -1;
        EXPECT_EQ(0, engine.get_blob_dtype("out", code)) << c.type;
        EXPECT_EQ(c.code, code) << c.type;
        std::vector<int32_t> stride;
        if (c.rowElements < 0) {
            EXPECT_EQ(-1, engine.get_blob_stride("out", stride)) << c.type;
        } else {
            ASSERT_EQ(0, engine.get_blob_stride("out", stride)) << c.type;
            EXPECT_EQ((std::vector<int32_t>{1, c.rowElements}), stride) << c.type;
        }
    }
}

// The recurrent network's package read as an ordinary network (net type 0 in the head): its
// indicator is filled per batch block, the first step 0.0, the rest 1.0; no time steps apply.
TEST_F(SocNnEngine, indicatorOfAnOrdinaryNetwork) {
    std::vector<char> model = readModel("recurrent_net.kvm");
    ASSERT_GT(model.size(), 20u);
    const uint32_t ordinary = 0;
    std::memcpy(model.data() + 16, &ordinary, 4);
    SD_NPU::NNEngine engine;
    SD_NPU::NNEngineCreateInfo ci{"seq", 25, 0, 0};
    ASSERT_EQ(0, engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci));
    std::vector<int32_t> v;
    ASSERT_EQ(0, engine.get_blob_shape("out", v));
    EXPECT_EQ((std::vector<int32_t>{50, 1}), v);
    const auto* ind = reinterpret_cast<const float*>(engine.get_input_data("lstm_indicator", 0));
    ASSERT_NE(nullptr, ind);
    EXPECT_EQ(0.0f, ind[0]);
    for (int j = 1; j < 50; j++) ASSERT_EQ(1.0f, ind[j * 16]) << j;
}

// The same ordinary reading with dynamic batches up to 2: each of the two batch blocks of 25 rows
// starts with its own 0.0.
TEST_F(SocNnEngine, indicatorOfAnOrdinaryNetworkPerBatchBlock) {
    std::vector<char> model = readModel("recurrent_net.kvm");
    ASSERT_GT(model.size(), 100u);
    const uint32_t ordinary = 0, batches = 2;
    const uint64_t list[2] = {1, 2};
    std::memcpy(model.data() + 16, &ordinary, 4);
    std::memcpy(model.data() + 24, &batches, 4);
    std::memcpy(model.data() + 28, list, sizeof(list));
    SD_NPU::NNEngine engine;
    SD_NPU::NNEngineCreateInfo ci{"seq2", 25, 0, 0};
    ASSERT_EQ(0, engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci));
    const auto* ind = reinterpret_cast<const float*>(engine.get_input_data("lstm_indicator", 0));
    ASSERT_NE(nullptr, ind);
    for (int b = 0; b < 2; b++)
        for (int j = 0; j < 25; j++)
            ASSERT_EQ(j == 0 ? 0.0f : 1.0f, ind[(b * 25 + j) * 16]) << b << " " << j;
}

// A recurrent network whose dynamic batches reach 2: the 50 rows are the sequences of the largest
// batch, so a sequence of 25 steps holds one sample of 25 and the first dimension is 50 / 25 / 2.
TEST_F(SocNnEngine, recurrentShapeCountsTheLargestBatch) {
    std::vector<char> model = readModel("recurrent_net.kvm");
    ASSERT_GT(model.size(), 100u);
    const uint32_t batches = 2;
    const uint64_t list[2] = {1, 2};
    std::memcpy(model.data() + 24, &batches, 4);
    std::memcpy(model.data() + 28, list, sizeof(list));
    SD_NPU::NNEngine engine;
    SD_NPU::NNEngineCreateInfo ci{"rnn2", 25, 0, 0};
    ASSERT_EQ(0, engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci));
    std::vector<int32_t> v;
    ASSERT_EQ(0, engine.get_blob_shape("out", v));
    EXPECT_EQ((std::vector<int32_t>{1, 25}), v);
    ASSERT_EQ(0, engine.get_blob_stride("out", v));
    EXPECT_EQ((std::vector<int32_t>{1, 25}), v);
}

// Layouts, as the model information names them: an output and a feature input map their runtime
// format (NCHW, NHWC, anything else UNKNOWN); an image input reads as NCHW whatever its format.
TEST_F(SocNnEngine, layoutsOfTheBlobs) {
    const struct {
        const char* model;
        size_t blob, field;
        uint32_t value;
        const char* line;
    } cases[] = {
        {"layout_net.kvm", 0, 0, 0, "[in][data] layout: NCHW\n"},
        {"layout_net.kvm", 0, 0, 0, "[out][avg] layout: UNKNOWN\n"},
        {"feature_net.kvm", 0, 3, 1, "[in][feat] layout: NHWC\n"},
        {"feature_net.kvm", 0, 3, 0, "[in][feat] layout: NCHW\n"},
        {"feature_net.kvm", 4, 3, 1, "[out][out] layout: NHWC\n"},
        {"feature_net.kvm", 4, 3, 0, "[out][out] layout: NCHW\n"},
    };
    for (const auto& c : cases) {
        std::vector<char> model = readModel(c.model);
        const size_t at = 100 + c.blob * 192 + 64 + c.field * 4;
        ASSERT_GE(model.size(), at + 4);
        if (c.field != 0) std::memcpy(model.data() + at, &c.value, 4);
        SD_NPU::NNEngine engine;
        auto ci = info("lay");
        testing::internal::CaptureStdout();
        const int created = engine.init(0, 1, nullptr, model.data(), uint32_t(model.size()), &ci);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(0, created) << c.model;
        EXPECT_NE(std::string::npos, out.find(c.line)) << c.line << out;
    }
}

// The model name the engine keeps names its media blocks: "unkonwn" when the caller gives none,
// and at most 32 characters, all of them kept when the name fills the field.
TEST_F(SocNnEngine, modelNameOfTheBlocks) {
    const std::string full(32, 'n');
    const struct {
        const char* name;
        std::string block;
    } cases[] = {{nullptr, "unkonwndata"},
                 {"gray", "graydata"},
                 {full.c_str(), full + "data"},
                 {"0123456789abcdef0123456789abcdefXYZ", "0123456789abcdef0123456789abcdefdata"}};
    for (const auto& c : cases) {
        SD_NPU::NNEngine engine;
        auto ci = info(c.name);
        ASSERT_EQ(0, engine.init(0, 1, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci))
            << c.block;
        const char* block = kv_soc_block_name(engine.get_input_data("data", 1));
        ASSERT_NE(nullptr, block) << c.block;
        EXPECT_EQ(c.block, block);
    }
}

// With a dump configuration named in the environment the runtime's dump is opened at load and
// closed at unload: the engine still loads, and its deletion gives back the model and every block.
TEST_F(SocNnEngine, dumpConfigurationFileOpensAndClosesTheDump) {
    setenv("ACL_CONFIG_FILE", modelPath("gray_net.kvm").c_str(), 1);
    {
        SD_NPU::NNEngine engine;
        auto ci = info("dump");
        EXPECT_EQ(0, engine.init(0, 1, modelPath("gray_net.kvm").c_str(), nullptr, 0, &ci));
        EXPECT_EQ(1u, kv_npu_loaded_models());
    }
    unsetenv("ACL_CONFIG_FILE");
    EXPECT_EQ(0u, kv_npu_loaded_models());
    EXPECT_EQ(m_baseline, kv_soc_live_blocks());
}
