// Device contexts: creation from the platform configuration and the fixed settings of the
// single-NPU platform.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

namespace {

class Nn_Context : public testing::Test {
protected:
    void SetUp() override { m_level = alg_log_set_level("zvnnx", 4); }
    void TearDown() override {
        if (m_ctx) ZVOP_NNX_Ctx_Destroy(m_ctx);
        alg_log_set_level("zvnnx", m_level);
    }
    sdxxDevice* create(uint32_t type, uint32_t accunit_select = 0) {
        m_cfg = zvivs_platform_config_t{};
        m_cfg.byte_size = sizeof m_cfg;
        m_cfg.platform_type = type;
        m_cfg.accunit_select = accunit_select;
        m_cfg.arm_enable = 2;
        m_cfg.device[0] = 7;  // apart from the second word, which stays 0
        if (ZVOP_NNX_Ctx_Create(&m_ctx, &m_cfg) != 0) return nullptr;
        return static_cast<sdxxDevice*>(m_ctx);
    }
    LogCapture m_log;
    zvivs_platform_config_t m_cfg{};
    zvop_ctx_t m_ctx = nullptr;
    int32_t m_level = 0;
};

}  // namespace

TEST_F(Nn_Context, platformTypes) {
    ASSERT_NE(create(75), nullptr);
    EXPECT_TRUE(m_log.text().empty());
    ZVOP_NNX_Ctx_Destroy(m_ctx);
    sdxxDevice* c = create(10);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m_cfg.platform_type, 9u) << "10 is rewritten in the caller's record";
    EXPECT_TRUE(m_log.has("platform_config.platform_type:9 is not equal to PLATFORM_TYPE:75"));
    ZVOP_NNX_Ctx_Destroy(m_ctx);
    c = create(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->platform_id, 3u);
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_Create(nullptr, &m_cfg));
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_Destroy(nullptr));
    EXPECT_TRUE(m_log.has("param platform_context is null or invalid"));
    alignas(16) uint8_t other[1024] = {1};  // large enough for any handle's magic word
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_Destroy(other));
    // Memory that carries the valid magic everywhere is still no context of ours.
    alignas(16) uint32_t forged[256];
    std::fill(forged, forged + 256, 0xFE14AA33u);
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_Destroy(forged));
}

TEST_F(Nn_Context, deviceStatus) {
    sdxxDevice* c = create(75, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_device_status(NNX_SPP_NPU, 7), 1);
    c->platform_config.device[0] = 9;
    EXPECT_EQ(c->set_device(NNX_SPP_NPU, 1, 0), 0);
    EXPECT_EQ(c->platform_config.device[0], 0u) << "the NPU clears the first device word";
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_ARM, 0), 1) << "without explicit unit selection";
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_DSP, 0), -1);
    EXPECT_TRUE(m_log.has("platform 75 not support device_type(768), please check!"));
    m_log.clear();
    EXPECT_EQ(c->set_device(NNX_DEVICE_DSP, 1, 0x3), 0);
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_DSP, 0), 1);
    EXPECT_TRUE(m_log.text().empty()) << "the lookup entered the DSP";
    ZVOP_NNX_Ctx_Destroy(m_ctx);
    c = create(75, 1);
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_ARM, 1), 2) << "arm_enable & bit 1";
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_ARM, 0), 0);
}

TEST_F(Nn_Context, settings) {
    sdxxDevice* c = create(75, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->set_device(NNX_DEVICE_VGS, 0, 0), 0);
    const zvivs_platform_config_t& p = c->platform_config;
    EXPECT_EQ(p.accunit_select, 1u);
    EXPECT_EQ(p.arm_enable, 1u);
    EXPECT_EQ(p.unit5_enable, 0u);
    EXPECT_EQ(p.vgs_enable, 0u);
    EXPECT_EQ(p.ive_enable, 1u);
    EXPECT_EQ(p.unit22_enable, 1u);
    EXPECT_EQ(m_cfg.accunit_select, 0u) << "the caller's record is not touched";
    EXPECT_EQ(c->set_device(NNX_DEVICE_ARM, 1, 0x3), -1);
    EXPECT_TRUE(m_log.has("core_mask(0x3) can only set bit0 when device_type is not dsp"));
    EXPECT_EQ(c->set_npu_mask(1), 0);
    EXPECT_EQ(c->set_npu_type(NNX_SPP_NPU), 0);
    EXPECT_EQ(c->set_chip_id(0), 0);
    EXPECT_EQ(c->set_npu_mask(3), -1);
    EXPECT_TRUE(m_log.has("only have one npu core , so set npu-mask(0x3) doesn't work"));
    EXPECT_EQ(c->set_npu_sched_policy(0), -1);
    EXPECT_EQ(c->set_chip_id(2), -1);
    EXPECT_EQ(c->set_npu_type(1), -1);
    EXPECT_EQ(c->get_device_index(), 0);
}

TEST_F(Nn_Context, enableWordOfEachDevice) {
    struct Row {
        int32_t type;
        uint32_t zvivs_platform_config_t::*word;
    };
    for (const Row& r : {Row{NNX_DEVICE_ARM, &zvivs_platform_config_t::arm_enable},
                         Row{NNX_DEVICE_VGS, &zvivs_platform_config_t::vgs_enable},
                         Row{NNX_DEVICE_IVE, &zvivs_platform_config_t::ive_enable}}) {
        sdxxDevice* c = create(75, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->get_device_status(r.type, 0), 1) << r.type << ": core 0 without selection";
        EXPECT_EQ(c->get_device_status(r.type, 1), 0) << r.type;
        EXPECT_EQ(c->set_device(r.type, 6, 0x4), 0) << r.type;
        EXPECT_EQ(c->platform_config.*r.word, 6u) << r.type;
        EXPECT_EQ(c->get_device_status(r.type, 0), 0) << r.type;
        EXPECT_EQ(c->get_device_status(r.type, 2), 4) << r.type;
        EXPECT_EQ(c->get_device_status(r.type, 33), 2) << r.type << ": the core modulo 32";
        EXPECT_EQ(c->get_device_status(r.type, 18), 0) << r.type << ": bit 18, not bit 2";
        ZVOP_NNX_Ctx_Destroy(m_ctx);
        m_ctx = nullptr;
    }
    // 1538 has no word: setting it only turns explicit selection on (from any selection mode
    // other than 1), and enters it in the table.
    sdxxDevice* c = create(75, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->device_param, 0u) << "the caller's second device word, not the default 1";
    EXPECT_EQ(c->set_device(NNX_DEVICE_1538, 0, 0), 0);
    const zvivs_platform_config_t& p = c->platform_config;
    EXPECT_EQ(p.accunit_select, 1u);
    EXPECT_EQ(p.arm_enable, 1u) << "the defaults of explicit selection, not the caller's 2";
    EXPECT_EQ(p.vgs_enable, 1u);
    EXPECT_EQ(p.ive_enable, 1u);
    EXPECT_EQ(c->get_device_status(NNX_DEVICE_1538, 5), 32) << "no word: every core";
    EXPECT_EQ(c->set_device(NNX_DEVICE_DSP, 0, 0x3), 0);
    EXPECT_EQ(c->set_device(4096, 1, 0), 0) << "another device is accepted without effect";
    EXPECT_EQ(c->device_slots.count(4096), 0u);
    ZVOP_NNX_Ctx_Destroy(m_ctx);
    m_ctx = nullptr;
    c = create(75, 0);
    EXPECT_EQ(c->set_device(4096, 1, 0), 0);
    EXPECT_EQ(c->platform_config.accunit_select, 0u) << "nor does it turn explicit selection on";
}

// The switch to explicit selection sets every unit word, the one after VGS included; a setter
// reached through the base class behaves as the platform's one with a single core.
TEST_F(Nn_Context, explicitSelectionWordsAndTheBaseSetter) {
    m_cfg = zvivs_platform_config_t{};
    m_cfg.platform_type = 75;
    m_cfg.unused0 = 5;
    m_cfg.unit5_enable = 5;
    ASSERT_EQ(ZVOP_NNX_Ctx_Create(&m_ctx, &m_cfg), 0);
    Context* base = static_cast<Context*>(m_ctx);
    EXPECT_EQ(base->platform_config.unused0, 5u) << "the caller's record is copied whole";
    EXPECT_EQ(base->set_device(NNX_DEVICE_IVE, 0), 0);
    const zvivs_platform_config_t& p = base->platform_config;
    EXPECT_EQ(p.accunit_select, 1u);
    EXPECT_EQ(p.unused0, 0u);
    EXPECT_EQ(p.unit5_enable, 0u);
    EXPECT_EQ(p.ive_enable, 0u);
    EXPECT_EQ(p.vgs_enable, 1u);
    for (uint32_t mask : {0u, 2u, 0xFFFFFFFFu})
        EXPECT_EQ(base->set_npu_mask(mask), -1) << "only the one core, mask " << mask;
}

// A destroyed context is no context any more: a second destroy of the same pointer is refused
// without the freed memory being read.
TEST_F(Nn_Context, aDestroyedContextIsRefusedAfterwards) {
    ASSERT_NE(create(75), nullptr);
    const zvop_ctx_t gone = m_ctx;
    m_ctx = nullptr;
    ASSERT_EQ(ZVOP_NNX_Ctx_Destroy(gone), 0);
    ASSERT_FALSE(kvdata::isLiveHandle(gone, kvdata::HandleKind::NnContext));
    EXPECT_EQ(ZVOP_NNX_Ctx_Destroy(gone), -1);
    EXPECT_TRUE(m_log.has("param platform_context is null or invalid"));
}
