// The IDS build's context setters and section reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx_ids.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace {

class NnIds_Context : public nntest::NnTest {
protected:
    void SetUp() override {
        nntest::NnTest::SetUp();
        ASSERT_EQ(0, ZVOP_NNX_Ctx_CreateDefault(&m_ctx));
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVOP_NNX_Ctx_Destroy(m_ctx));
        nntest::NnTest::TearDown();
    }
    zvop_ctx_t m_ctx = nullptr;
};

TEST_F(NnIds_Context, settersOfTheOneCorePlatform) {
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_CreateDefault(nullptr));
    ASSERT_NE(nullptr, ZVOP_NNX_Ctx_GetCfg(m_ctx));
    struct Case {
        const char* what;
        int32_t result;
        const char* line;  // expected in the log, or ""
    };
    const std::vector<Case> cases = {
        {"batch 0", ZVOP_NNX_Ctx_SetBatchSize(m_ctx, 0), "param batch_size:0 <= 0"},
        {"batch 4", ZVOP_NNX_Ctx_SetBatchSize(m_ctx, 4), ""},
        // One NPU core: the NPU only with the switch flag set.
        {"npu switch 0", ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP_NNX_SPP_NPU, 0, 0),
         "platform only support 1 npu , not support switch_flag==0"},
        {"npu switch 1", ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP_NNX_SPP_NPU, 1, 0), ""},
        {"cpu", ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP::NNX::NNX_DEVICE_ARM, 1, 0), ""},
        {"switch 2", ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP::NNX::NNX_DEVICE_ARM, 2, 0),
         "switch_flag is 2 which only support 0/1"},
        {"second core", ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP_NNX_SPP_NPU1, 1, 0), ""},
        {"chip 0", ZVOP_NNX_Ctx_SetChipId(m_ctx, 0), ""},
        {"chip 1", ZVOP_NNX_Ctx_SetChipId(m_ctx, 1), "only support soc mode, so set chip id(1)"},
        {"npu type", ZVOP_NNX_Ctx_SetNpuType(m_ctx, ZVOP_NNX_SPP_NPU), ""},
        {"other type", ZVOP_NNX_Ctx_SetNpuType(m_ctx, 7), "so set npu-type (7) doesn't work"},
        {"sched", ZVOP_NNX_Ctx_SetNpuSchedPolicy(m_ctx, ZVOP_NNX_SCHED_BIND),
         "so set npu-sched-policy (1) doesn't work"},
        {"mask 1", ZVOP_NNX_Ctx_SetNpuMask(m_ctx, 1), ""},
        {"mask 3", ZVOP_NNX_Ctx_SetNpuMask(m_ctx, 3), "so set npu-mask(0x3) doesn't work"},
        {"null ctx", ZVOP_NNX_Ctx_SetNpuMask(nullptr, 1), "input ctx is null"},
    };
    const std::vector<int32_t> expected = {-1, 0, -1, 0, 0, -1, -1, 0, -1, 0, -1, -1, 0, -1, -1};
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(expected[i], cases[i].result) << cases[i].what;
        if (*cases[i].line) {
            EXPECT_TRUE(m_log.has(cases[i].line)) << cases[i].what;
        }
    }
    const zvivs_platform_config_t* cfg = ZVOP_NNX_Ctx_GetCfg(m_ctx);
    EXPECT_EQ(4u, cfg->device[1]);  // the batch size of the platform configuration
    EXPECT_EQ(4, static_cast<ZVOP::NNX::Context*>(m_ctx)->platformBatch());
    EXPECT_EQ(nullptr, ZVOP_NNX_Ctx_GetCfg(nullptr));
    // Every setter refuses a missing context.
    for (int32_t r :
         {ZVOP_NNX_Ctx_SetBatchSize(nullptr, 1),
          ZVOP_NNX_Ctx_SetDevice(nullptr, ZVOP_NNX_SPP_NPU, 1, 0),
          ZVOP_NNX_Ctx_SetChipId(nullptr, 0), ZVOP_NNX_Ctx_SetNpuType(nullptr, ZVOP_NNX_SPP_NPU),
          ZVOP_NNX_Ctx_SetNpuSchedPolicy(nullptr, ZVOP_NNX_SCHED_AUTO)})
        EXPECT_EQ(-1, r);
}

// The parser's memory that the section reader takes its buffers from.
struct SectionMemory {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    SectionMemory() {
        zvivs_mem_cfg_t mc{};
        std::snprintf(mc.name, sizeof mc.name, "%s", "nn_ids_sections");
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&h, &mc));
    }
    ~SectionMemory() {
        if (h) {
            EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
        }
    }
};

TEST_F(NnIds_Context, sectionsAreReadWithinThePackage) {
    SectionMemory memory;
    ZVIVS_SDK_Utils_MemHndl h = memory.h;
    ASSERT_NE(nullptr, h);
    const std::string path = dir("pkg") + "/m.nnx";
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    FILE* w = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, w);
    std::fwrite(bytes.data(), 1, bytes.size(), w);
    std::fclose(w);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    struct Case {
        FILE* file;
        uint64_t offset, length;
        int32_t result;
    };
    for (const Case c : {Case{f, 60, 40, 0}, Case{f, 60, 41, -1}, Case{nullptr, 90, 10, 0},
                         Case{nullptr, 90, 11, -1}, Case{f, UINT64_MAX, 2, -1}}) {
        void* out = nullptr;
        const int32_t r = ZVOP::NNX::allocAndReadFile(h, c.file, c.file ? nullptr : bytes.data(),
                                                      bytes.size(), c.offset, c.length, &out);
        EXPECT_EQ(c.result, r) << c.offset << "+" << c.length;
        if (r == 0) {
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(out) % 64);
            EXPECT_EQ(static_cast<uint8_t>(c.offset), static_cast<uint8_t*>(out)[0]);
            EXPECT_EQ(static_cast<uint8_t>(c.offset + c.length - 1),
                      static_cast<uint8_t*>(out)[c.length - 1]);
            ZVIVS_SDK_Utils_Mem_FreeCpu(h, out);
        } else {
            EXPECT_EQ(nullptr, out);
        }
    }
    EXPECT_TRUE(m_log.has("is over than file size(100)"));
    void* out = nullptr;
    EXPECT_EQ(-1, ZVOP::NNX::allocAndReadFile(h, nullptr, nullptr, 0, 0, 1, &out));
    EXPECT_TRUE(m_log.has("input file handle is NULL  and  mem is NULL"));
    std::fclose(f);
}

// A section that cannot be had whole fails with its own line and leaves the out buffer unset: a
// file that gives fewer bytes than its size promised (here one open only for writing, as a file
// cut short between the size check and the read would), an empty file, and a section of no
// bytes, which the parser's memory refuses to give.
TEST_F(NnIds_Context, aSectionThatCannotBeHadWholeIsRefused) {
    SectionMemory memory;
    ASSERT_NE(nullptr, memory.h);
    const std::string dirPath = dir("cut");
    FILE* full = std::fopen((dirPath + "/full.nnx").c_str(), "wb");
    ASSERT_NE(nullptr, full);
    ASSERT_EQ(64u, std::fwrite(std::string(64, 'x').data(), 1, 64, full));
    ASSERT_EQ(0, std::fflush(full));  // its size is 64, but it gives no byte back
    FILE* empty = std::fopen((dirPath + "/empty.nnx").c_str(), "wb+");
    ASSERT_NE(nullptr, empty);
    const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        FILE* file;
        uint64_t offset, length;
        const char* line;
    } cases[] = {
        {"short read", full, 0, 64, "Read 0 bytes which is expected 64 bytes"},
        {"empty file", empty, 0, 0, "file size is illegal"},
        {"no bytes", nullptr, 4, 0, "alloc bytes(0) failed"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        void* out = reinterpret_cast<void*>(&memory);  // a value the reader must not replace
        EXPECT_EQ(-1, ZVOP::NNX::allocAndReadFile(memory.h, c.file, c.file ? nullptr : image,
                                                  sizeof image, c.offset, c.length, &out))
            << c.what;
        EXPECT_EQ(reinterpret_cast<void*>(&memory), out) << c.what;
        EXPECT_TRUE(m_log.has(c.line)) << c.what << ": " << m_log.text();
    }
    std::fclose(full);
    std::fclose(empty);
}

}  // namespace

namespace {

// The same entry points on platforms that lack the NPU or have a second core.
TEST_F(NnIds_Context, theNpuSettingsFollowThePlatformsDevices) {
    auto* c = static_cast<ZVOP::NNX::Context*>(m_ctx);
    c->device_slots.erase(ZVOP_NNX_SPP_NPU);
    EXPECT_EQ(0, ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP_NNX_SPP_NPU, 0, 0));  // nothing to set
    EXPECT_EQ(0, ZVOP_NNX_Ctx_SetNpuType(m_ctx, ZVOP_NNX_SPP_NPU));
    // Only the first NPU type is passed over when missing; another goes to the context.
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_SetNpuType(m_ctx, ZVOP_NNX_SPP_NPU1));
    EXPECT_TRUE(m_log.has("so set npu-type (1281) doesn't work")) << m_log.text();
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_SetNpuSchedPolicy(m_ctx, ZVOP_NNX_SCHED_AUTO));
    EXPECT_TRUE(m_log.has("This chip doesn't support npu sched_policy setting!!!"));
    EXPECT_FALSE(m_log.has("set npu-sched-policy"));  // refused before the context is asked
    EXPECT_EQ(-1, ZVOP_NNX_Ctx_SetNpuMask(m_ctx, 1));
    EXPECT_TRUE(m_log.has("This chip doesn't support npu core_mask setting!!!"));
    c->device_slots[ZVOP_NNX_SPP_NPU] = -1;
    c->device_slots[ZVOP_NNX_SPP_NPU1] = -1;
    EXPECT_EQ(0, ZVOP_NNX_Ctx_SetDevice(m_ctx, ZVOP_NNX_SPP_NPU, 0,
                                        0));  // two cores: switch flag 0 is fine
    EXPECT_FALSE(m_log.has("platform only support 1 npu"));
}

}  // namespace
