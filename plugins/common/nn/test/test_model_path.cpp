// Model file names for the platform the framework runs on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/common/data/IInference.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace {

class Nn_ModelPath : public testing::Test {
protected:
    void SetUp() override {
        m_level = alg_log_set_level("zvnnx", 4);
        m_env.unset("NNX_CUSTOM_DYNASTY");
        m_cfg.platform_type = 75;
    }
    void TearDown() override { alg_log_set_level("zvnnx", m_level); }
    nntest::ScopedEnv m_env;
    LogCapture m_log;
    zvivs_platform_config_t m_cfg{};
    int32_t m_level = 0;
};

}  // namespace

TEST_F(Nn_ModelPath, buildsTheName) {
    char path[128];
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/mnt/model", "od-visible-universal", path,
                                             sizeof path, &m_cfg));
    EXPECT_STREQ(path, "/mnt/model/od-visible-universal_3516dv500_npu.nnx");
    zvivs_platform_config_t ids = m_cfg;
    ids.platform_type = 74;
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/d", "clip_image", path, sizeof path, &ids));
    EXPECT_STREQ(path, "/d/clip_image_3519dv500_npu.nnx") << "the re-judging plug-in's own row";
    m_env.set("NNX_CUSTOM_DYNASTY", "x");
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/mnt/model", "od-visible-universal", path,
                                             sizeof path, &m_cfg));
    EXPECT_STREQ(path, "/mnt/model/od-visible-universal_x_npu.nnx");
    m_env.set("NNX_CUSTOM_DYNASTY", "");
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
    EXPECT_STREQ(path, "/d/a__npu.nnx") << "an empty value still replaces the platform";
}

TEST_F(Nn_ModelPath, lengthLimit) {
    const std::string expected = "/d/clip_image_3516dv500_npu.nnx";
    const int32_t need = static_cast<int32_t>(expected.size()) + 1;
    char path[64];
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/d", "clip_image", path, need, &m_cfg));
    EXPECT_EQ(path, expected);
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "clip_image", path, need - 1, &m_cfg));
    EXPECT_EQ(std::string(path), expected.substr(0, expected.size() - 1)) << "cut, terminated";
    EXPECT_TRUE(m_log.has("model_path need " + std::to_string(need) + " bytes while len(" +
                          std::to_string(need - 1) + ") is too short"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "clip_image", path, 0, &m_cfg));
    std::strcpy(path, "unchanged");
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "clip_image", path, 1, &m_cfg));
    EXPECT_STREQ(path, "") << "one byte holds the terminator";
}

TEST_F(Nn_ModelPath, platformWithoutSocEnginesAndOneEngine) {
    // One registered engine is what such a platform needs; it then lacks a row of its own.
    char path[128];
    m_cfg.platform_type = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("platform 0 is not supported")) << m_log.text();
    EXPECT_FALSE(m_log.has("one engine should be used"));
}

TEST_F(Nn_ModelPath, refusals) {
    char path[128] = "unchanged";
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath(nullptr, "a", path, sizeof path, &m_cfg));
    EXPECT_TRUE(m_log.has("(NULL != (model_dir))"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", nullptr, path, sizeof path, &m_cfg));
    EXPECT_TRUE(m_log.has("(NULL != (alg_name))"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", nullptr, sizeof path, &m_cfg));
    EXPECT_TRUE(m_log.has("(NULL != (model_path))"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, nullptr));
    EXPECT_TRUE(m_log.has("(NULL != (pplatform_config))"));
    for (uint32_t type : {9u, 10u}) {
        m_cfg.platform_type = type;
        m_log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(m_log.has("platform 9 is not supported, PLATFORM_TYPE:75, engine_number:1"))
            << type << ": " << m_log.text();
        EXPECT_NE(out.find("=====>  engine_name[0]:npu"), std::string::npos) << out;
        EXPECT_NE(out.find("suffix_name[0] platform_type:75 platform_name:3516dv500"),
                  std::string::npos);
    }
    EXPECT_STREQ(path, "unchanged");
}

namespace {

// A second engine next to the NPU, registered for the life of one test.
class SecondEngine : public iat::IInferenceFactory {
public:
    explicit SecondEngine(const char* name = "cpu") : IInferenceFactory(name) {}
    iat::IInference* create(const iat::CreateArgs&) override { return nullptr; }
};

}  // namespace

TEST_F(Nn_ModelPath, twoEnginesRefuseAPlatformWithoutSoc) {
    testing::internal::CaptureStdout();
    SecondEngine second;
    testing::internal::GetCapturedStdout();
    char path[128] = "unchanged";
    for (uint32_t type : {0u, 1u}) {
        m_cfg.platform_type = type;
        m_log.clear();
        EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg)) << type;
        EXPECT_TRUE(m_log.has("one engine should be used simultaneously, please check!"))
            << type << ": " << m_log.text();
        EXPECT_FALSE(m_log.has("is not supported")) << "refused before the table is searched";
    }
    EXPECT_STREQ(path, "unchanged");
    m_cfg.platform_type = 75;
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
    EXPECT_STREQ(path, "/d/a_3516dv500_npu.nnx") << "the SoC's row, whatever the engines";
}

// With four engines registered only the first three in the registry's name order are asked for:
// the refusal counts three and lists three.
TEST_F(Nn_ModelPath, atMostThreeEnginesAreAskedFor) {
    testing::internal::CaptureStdout();
    SecondEngine a("aa"), b("bb"), c("cc");
    testing::internal::GetCapturedStdout();
    char path[128] = "unchanged";
    m_cfg.platform_type = 9;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("platform 9 is not supported, PLATFORM_TYPE:75, engine_number:3,"))
        << m_log.text();
    EXPECT_NE(out.find("=====>  engine_name[2]:cc"), std::string::npos) << out;
    EXPECT_EQ(out.find("engine_name[3]"), std::string::npos) << out;
    m_cfg.platform_type = 75;
    ASSERT_EQ(0, ZVOP_NNX_Utils_GetModelPath("/d", "a", path, sizeof path, &m_cfg));
    EXPECT_STREQ(path, "/d/a_3516dv500_npu.nnx");
}
