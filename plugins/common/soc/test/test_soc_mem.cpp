// Media memory and the shared NPU work buffer of the SoC layer, over the media stand-in.
#include "plugins/common/soc/zv_sdk_mem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include <unistd.h>

#include "platform/npu/svp_acl.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/soc/src/zv_soc_internal.h"

namespace {

TEST(SocMem_Blocks, allocateTranslateMapFlushAndFree) {
    uint64_t pa = 0;
    void* va = nullptr;
    EXPECT_EQ(-1, ZV_SDK_memAlloc(&pa, &va, 0, 0, "zero"));
    EXPECT_EQ(-1, ZV_SDK_memAlloc(nullptr, &va, 64, 0, "null"));

    for (uint32_t cached : {0u, 1u}) {
        ASSERT_EQ(0, ZV_SDK_memAlloc(&pa, &va, 256, cached, "blockName"));
        EXPECT_STREQ("blockName", kv_soc_block_name(pa));
        uint64_t got = 0;
        int32_t isCached = -1;
        ASSERT_EQ(0, ZV_SDK_memGetVirtInfo(static_cast<uint8_t*>(va) + 6, &got, &isCached));
        EXPECT_EQ(pa + 6, got);  // aligned-down lookup plus the cut-off remainder
        EXPECT_EQ(static_cast<void*>(static_cast<uint8_t*>(va) + 4), kv_soc_last_virt_query())
            << "the host is asked about the address aligned down to 4";
        EXPECT_EQ(int32_t(cached), isCached);
        EXPECT_EQ(-1, ZV_SDK_memGetVirtInfo(va, nullptr, &isCached));
        EXPECT_EQ(-1, ZV_SDK_memGetVirtInfo(va, &got, nullptr));

        void* m = ZV_SDK_memMap(pa + 32, 64);
        EXPECT_EQ(static_cast<uint8_t*>(va) + 32, m);
        EXPECT_EQ(0, ZV_SDK_memUnMap(m, 64));
        EXPECT_EQ(-1, ZV_SDK_memUnMap(m, 64));
        EXPECT_EQ(nullptr, ZV_SDK_memMap(pa, 4096));

        EXPECT_EQ(0, ZV_SDK_memFlush(pa, va, 256));
        EXPECT_EQ(-1, ZV_SDK_memFlush(pa, va, 0));
        EXPECT_EQ(-1, ZV_SDK_memFlush(pa, va, 257));
        // An address inside the block is found, but the host frees only a block's start.
        const uint32_t live = kv_soc_live_blocks();
        EXPECT_EQ(-1, ZV_SDK_memFreeVa(static_cast<uint8_t*>(va) + 8));
        EXPECT_EQ(live, kv_soc_live_blocks());
        EXPECT_EQ(0, ZV_SDK_memFreeVa(va));  // the host is handed the physical address it reported
        EXPECT_EQ(live - 1, kv_soc_live_blocks());
        EXPECT_EQ(-1, ZV_SDK_memFree(pa, va));
    }
    EXPECT_EQ(-1, ZV_SDK_memFree(0, va));
    EXPECT_EQ(-1, ZV_SDK_memFreeVa(nullptr));
    int notMedia = 0;
    EXPECT_EQ(-1, ZV_SDK_memFreeVa(&notMedia));
    uint64_t got = 7;
    int32_t isCached = 7;
    EXPECT_EQ(-1, ZV_SDK_memGetVirtInfo(&notMedia, &got, &isCached)) << "the host knows no block";
}

TEST(SocMem_Blocks, failuresAreSilentBeforeThePrintLevelIsLoaded) {
    uint64_t pa = 0;
    void* va = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, ZV_SDK_memAlloc(&pa, &va, 0, 0, "zero"));
    kv_soc_fail_next_allocs(1);
    EXPECT_EQ(-1, ZV_SDK_memAlloc(&pa, &va, 16, 1, "x"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// The layer's diagnostic lines: function, [line], thread and process ids, the message; each class
// gated on the print level that the NPU environment loads (no colour when not on a terminal).
TEST(SocMem_Print, linesAndTheirLevels) {
    kv::test::ScopedCameraRoot root;  // the level is loaded under the NPU lock file
    struct Case {
        const char* level;
        bool error, warning, info, debug;
    } cases[] = {
        {"1", false, false, false, false}, {"2", true, false, false, false},
        {"3", true, true, false, false},   {"0", true, true, true, false},  // 0 reads as 4
        {"5", true, true, true, true},
    };
    for (const auto& c : cases) {
        setenv("SDK_NPU_PRINT_LEVEL", c.level, 1);
        setenv("ZVOP_SET_MAX_WORKPTR", "(nil)", 1);  // does not parse: a debug line
        unsetenv("ZVOP_SET_MAX_WORK_INIT_CNT");
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZV_SDK_DeInit());  // nothing published: warnings only
        uint64_t pa = 0;
        void* va = nullptr;
        EXPECT_EQ(-1, ZV_SDK_memAlloc(&pa, &va, 0, 0, "zero"));
        int here = 0;
        EXPECT_EQ(-1, ZV_SDK_memFree(0, &here));
        EXPECT_EQ(-1, ZV_SDK_memFlush(0, &here, 16));
        EXPECT_EQ(-1, ZV_SDK_memFlush(0x40, &here, 0));  // size 0: refused before the host
        EXPECT_EQ(nullptr, ZV_SDK_memMap(0xfff0000000000000ull, 16));  // no block there
        uint64_t got = 0;
        int32_t cachedOut = 0;
        EXPECT_EQ(-1, ZV_SDK_memGetVirtInfo(nullptr, &got, &cachedOut));
        EXPECT_EQ(-1, ZV_SDK_memFreeVa(nullptr));
        EXPECT_EQ(-1, ZV_SDK_memFreeVa(&here));  // the host knows no block there
        kv_soc_fail_next_allocs(1);
        EXPECT_EQ(-1, ZV_SDK_memAlloc(&pa, &va, 16, 1, "refused"));
        EXPECT_EQ(-1, ZV_SDK_memFree(0x40, &here));       // the host has no such block
        EXPECT_EQ(-1, ZV_SDK_memFlush(0x40, &here, 16));  // nor this range
        EXPECT_EQ(-1, ZV_SDK_memUnMap(&here, 16));        // nor this mapping
        uint64_t blockPa = 0;
        void* blockVa = nullptr;
        ASSERT_EQ(0, ZV_SDK_memAlloc(&blockPa, &blockVa, 64, 0, "inside"));
        EXPECT_EQ(-1, ZV_SDK_memFreeVa(static_cast<uint8_t*>(blockVa) + 8));  // not its start
        EXPECT_EQ(0, ZV_SDK_memFree(blockPa, blockVa));
        const std::string out = testing::internal::GetCapturedStdout();
        // The case runs on the main thread: its kernel thread id is the process id.
        const std::string pid = std::to_string(getpid());
        const std::string ids = R"(\[[0-9]+\] \(tid:)" + pid + " pid:" + pid +
                                ", ppid:" + std::to_string(getppid()) + R"(\) )";
        auto has = [&](const std::string& re) {
            return std::regex_search(out, std::regex("(^|\n)" + re));
        };
        EXPECT_EQ(c.error,
                  has("ZV_SDK_memAlloc" + ids +
                      R"(invalid params pa\(0x[0-9a-f]+\), va\(0x[0-9a-f]+\), size\(0x0\)\n)"))
            << c.level << "\n"
            << out;
        EXPECT_EQ(c.error, has("ZV_SDK_memFree" + ids + R"(invalid params pa\(0x0\), va\()"))
            << c.level;
        EXPECT_EQ(c.error, has("ZV_SDK_memFlush" + ids + R"(invalid params pa\(0x0\), va\()"))
            << c.level;
        EXPECT_EQ(c.error, has("ZV_SDK_memFlush" + ids +
                               R"(invalid params pa\(0x40\), va\(0x[0-9a-f]+\), size\(0x0\)\n)"))
            << c.level;
        EXPECT_EQ(c.error, has("ZV_SDK_memMap" + ids +
                               R"(mmap \(pa:0xfff0000000000000, size:0x10\) failed\n)"))
            << c.level;
        // The host's refusals, each with the values it was asked for and its result.
        const std::string hostRet = R"(-?[0-9]+\))";
        const std::string rows[] = {
            "ZV_SDK_memGetVirtInfo" + ids +
                R"(invalid params pa\(0x[0-9a-f]+\), va\(\(nil\)\), isCached\(0x[0-9a-f]+\)\n)",
            "ZV_SDK_memFreeVa" + ids + R"(invalid params  va\(\(nil\)\) \n)",
            "ZV_SDK_memFreeVa" + ids + R"(get virt\(va:0x[0-9a-f]+\) info failed with ret\()" +
                hostRet + "\n",
            "ZV_SDK_memAlloc" + ids + R"(mmz malloc\(size:0x10, cacheEn:1\) failed with ret\()" +
                hostRet + "\n",
            "ZV_SDK_memFree" + ids + R"(mmz free\(pa:0x40, va:0x[0-9a-f]+\) failed with ret\()" +
                hostRet + "\n",
            "ZV_SDK_memFlush" + ids +
                R"(mmz flush\(pa:0x40, va:0x[0-9a-f]+, size:0x10\) failed with ret\()" + hostRet +
                "\n",
            "ZV_SDK_memFreeVa" + ids +
                R"(mmz free\(pa:0x[0-9a-f]+, va:0x[0-9a-f]+\) failed with ret\()" + hostRet + "\n",
            "ZV_SDK_memUnMap" + ids +
                R"(mummap \(va:0x[0-9a-f]+, size:0x10\) failed with ret:-?[0-9]+\n)",
        };
        for (const std::string& row : rows) EXPECT_EQ(c.error, has(row)) << c.level << " " << row;
        EXPECT_EQ(c.warning, has("ZV_SDK_DeInit_Pico" + ids + "Worksize free alreay")) << c.level;
        EXPECT_EQ(c.info, has("file_unlock" + ids + "file unlock success by ppid:")) << c.level;
        EXPECT_EQ(c.debug, has("read_env_ptr" + ids + "env:ZVOP_SET_MAX_WORKPTR effective size 0"))
            << c.level;
        EXPECT_EQ(std::string::npos, out.find('\033')) << c.level;
    }
    setenv("SDK_NPU_PRINT_LEVEL", "1", 1);
    unsetenv("ZVOP_SET_MAX_WORKPTR");
    ZV_SDK_DeInit();  // back to a quiet level for the other tests
}

class SocNpu : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v :
             {"ZVOP_SET_MAX_WORKSIZE", "ZVOP_SET_MAX_WORKPTR", "ZVOP_SET_MAX_WORK_INIT_CNT",
              "SDK_NPU_PRINT_LEVEL", "ACL_CONFIG_FILE_PICO"})
            unsetenv(v);
        setenv("SDK_NPU_PRINT_LEVEL", "1", 1);  // keep the test output short
    }
    static std::string env(const char* name) {
        const char* v = getenv(name);
        return v ? v : "<unset>";
    }
    kv::test::ScopedCameraRoot root;
};

TEST_F(SocNpu, firstInitPublishesSecondAdoptsLastDeinitFrees) {
    uint64_t pa = 0;
    void* va = nullptr;
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 16, 0));  // before any bring-up

    uint32_t blocks = kv_soc_live_blocks();
    ASSERT_EQ(0, ZV_SDK_Init(nullptr));
    EXPECT_EQ("104857600", env("ZVOP_SET_MAX_WORKSIZE"));
    EXPECT_EQ("1", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(blocks + 1, kv_soc_live_blocks());
    char lockFile[512];
    kv_camera_path("/var/tmp/zvop_file.lock", lockFile, sizeof(lockFile));
    EXPECT_EQ(0, access(lockFile, R_OK | W_OK)) << lockFile;
    ASSERT_EQ(0, ZVACL_getGlobalWorkBuf(&pa, &va, ZV_NPU_DEFAULT_WORKSIZE, 0));
    EXPECT_STREQ("npu1_calculate", kv_soc_block_name(pa));
    char text[32];
    snprintf(text, sizeof(text), "%p", va);
    EXPECT_EQ(text, env("ZVOP_SET_MAX_WORKPTR"));
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, ZV_NPU_DEFAULT_WORKSIZE + 1, 0));
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 16, 1));
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 0, 0));

    ASSERT_EQ(0, ZV_SDK_Init(nullptr));  // another plug-in of the process
    EXPECT_EQ("2", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(blocks + 1, kv_soc_live_blocks());

    EXPECT_EQ(0, ZV_SDK_DeInit());
    EXPECT_EQ("1", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(blocks + 1, kv_soc_live_blocks());
    EXPECT_EQ(0, ZV_SDK_DeInit());
    EXPECT_EQ("0", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ("(nil)", env("ZVOP_SET_MAX_WORKPTR"));
    EXPECT_EQ(blocks, kv_soc_live_blocks());
    EXPECT_EQ("104857600", env("ZVOP_SET_MAX_WORKSIZE"));  // the first size sticks
    EXPECT_EQ(0, ZV_SDK_DeInit());                         // harmless without a buffer
}

// The last user withdraws the buffer before it frees it: a failing free leaves nothing published
// (the next bring-up starts afresh) and returns -1.
TEST_F(SocNpu, lastDeinitWithdrawsTheBufferEvenWhenItsFreeFails) {
    ASSERT_EQ(0, ZV_SDK_Init(nullptr));
    uint64_t pa = 0;
    void* va = nullptr;
    ASSERT_EQ(0, ZVACL_getGlobalWorkBuf(&pa, &va, 16, 0));
    ASSERT_EQ(0, ZV_SDK_memFree(pa, va));  // gone behind the layer's back: its own free fails
    EXPECT_EQ(-1, ZV_SDK_DeInit());
    EXPECT_EQ("0", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ("(nil)", env("ZVOP_SET_MAX_WORKPTR"));
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 16, 0));
    EXPECT_EQ(0, ZV_SDK_DeInit());  // nothing published any more
    svp_acl_finalize();             // the failed stop left the runtime up
}

TEST_F(SocNpu, workSizeComesFromEnvironmentThenParameterThenDefault) {
    struct Case {
        const char* env;
        int32_t param;
        bool withParam;
        uint32_t expected;
    } cases[] = {
        {"0x200000", 0x300000, true, 0x200000},
        {"2097152", 0, false, 0x200000},
        {"0x20G000", 0x300000, true, 0x300000},  // not hexadecimal: reads as 0
        {"0x9aB000", 0x300000, true, 0x9AB000},  // hexadecimal letters of either case
        {"0X200000", 0, false, 0x200000},        // the prefix of either case
        {nullptr, 0x300000, true, 0x300000},
        {nullptr, 0, true, ZV_NPU_DEFAULT_WORKSIZE},
        {nullptr, 0, false, ZV_NPU_DEFAULT_WORKSIZE},
    };
    for (const auto& c : cases) {
        if (c.env)
            setenv("ZVOP_SET_MAX_WORKSIZE", c.env, 1);
        else
            unsetenv("ZVOP_SET_MAX_WORKSIZE");
        int32_t sizes[2] = {c.param, 0};
        ASSERT_EQ(0, ZV_SDK_Init(c.withParam ? sizes : nullptr));
        uint64_t pa;
        void* va;
        EXPECT_EQ(0, ZVACL_getGlobalWorkBuf(&pa, &va, c.expected, 0)) << (c.env ? c.env : "-");
        EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, c.expected + 1, 0)) << (c.env ? c.env : "-");
        EXPECT_EQ(0, ZV_SDK_DeInit());
    }
}

TEST_F(SocNpu, runtimeConfigurationFileOnlyWhenNamed) {
    struct Case {
        const char* file;
        bool named;
    } cases[] = {{"", false}, {"c", true}, {"/etc/acl.json", true}};
    for (const auto& c : cases) {
        setenv("ACL_CONFIG_FILE_PICO", c.file, 1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, ZV_SDK_Init(nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, ZV_SDK_DeInit());
        const std::string line = std::string(15, '@') + "debug send ss626 acl_config file " +
                                 c.file + std::string(17, '@') + "\n";
        EXPECT_EQ(c.named, out.find(line) != std::string::npos) << c.file << "\n" << out;
    }
}

TEST_F(SocNpu, runtimeAlreadyUpFailedAllocationAndForeignAddress) {
    ASSERT_EQ(0, svp_acl_init(nullptr));  // someone else brought the runtime up: 100002 is success
    kv_soc_fail_next_allocs(1);
    EXPECT_EQ(-1, ZV_SDK_Init(nullptr));
    EXPECT_EQ("<unset>", env("ZVOP_SET_MAX_WORK_INIT_CNT"));  // nothing published
    ASSERT_EQ(0, ZV_SDK_Init(nullptr));
    EXPECT_EQ("1", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(0, ZV_SDK_DeInit());
    EXPECT_EQ(0, kv_npu_initialised());

    // A published address that does not parse reads as none: this plug-in allocates its own.
    setenv("ZVOP_SET_MAX_WORKSIZE", "1048576", 1);
    setenv("ZVOP_SET_MAX_WORKPTR", "(nil)", 1);
    setenv("ZVOP_SET_MAX_WORK_INIT_CNT", "1", 1);
    ASSERT_EQ(0, ZV_SDK_Init(nullptr));
    uint64_t pa = 0;
    void* va = nullptr;
    EXPECT_EQ(0, ZVACL_getGlobalWorkBuf(&pa, &va, 1048576, 0));
    EXPECT_STREQ("npu1_calculate", kv_soc_block_name(pa));
    EXPECT_EQ("2", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(0, ZV_SDK_DeInit());
    EXPECT_EQ(0, ZV_SDK_DeInit());
    EXPECT_EQ(0, kv_npu_initialised());

    int notMedia = 0;
    char text[32];
    snprintf(text, sizeof(text), "%p", static_cast<void*>(&notMedia));
    setenv("ZVOP_SET_MAX_WORKPTR", text, 1);
    setenv("ZVOP_SET_MAX_WORK_INIT_CNT", "1", 1);
    EXPECT_EQ(-1, ZV_SDK_Init(nullptr));
    EXPECT_EQ("1", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
}

// Another plug-in of the process published its buffer: this one counts itself in and hands out
// that block with its size; as the last user it frees the published block and stops the runtime.
TEST_F(SocNpu, aPublishedBufferIsAdoptedAndFreedByItsLastUser) {
    ASSERT_EQ(0, svp_acl_init(nullptr));  // brought up by the other plug-in
    uint64_t otherPa = 0;
    void* otherVa = nullptr;
    ASSERT_EQ(0, ZV_SDK_memAlloc(&otherPa, &otherVa, 0x100000, 0, "npu1_calculate"));
    char text[32];
    snprintf(text, sizeof(text), "%p", otherVa);
    setenv("ZVOP_SET_MAX_WORKSIZE", "1048576", 1);
    setenv("ZVOP_SET_MAX_WORKPTR", text, 1);
    setenv("ZVOP_SET_MAX_WORK_INIT_CNT", "1", 1);
    const uint32_t blocks = kv_soc_live_blocks();

    ASSERT_EQ(0, ZV_SDK_Init(nullptr));
    EXPECT_EQ("2", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(blocks, kv_soc_live_blocks()) << "nothing allocated";
    uint64_t pa = 0;
    void* va = nullptr;
    ASSERT_EQ(0, ZVACL_getGlobalWorkBuf(&pa, &va, 0x100000, 0));
    EXPECT_EQ(otherPa, pa);
    EXPECT_EQ(otherVa, va);
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 0x100001, 0)) << "the size cannot grow";

    EXPECT_EQ(0, ZV_SDK_DeInit());  // the other plug-in leaves first
    EXPECT_EQ("1", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ(blocks, kv_soc_live_blocks());
    EXPECT_NE(0, kv_npu_initialised());
    EXPECT_EQ(-1, ZVACL_getGlobalWorkBuf(&pa, &va, 16, 0)) << "a plug-in that left has no buffer";
    EXPECT_EQ(0, ZV_SDK_DeInit());  // the last user
    EXPECT_EQ("0", env("ZVOP_SET_MAX_WORK_INIT_CNT"));
    EXPECT_EQ("(nil)", env("ZVOP_SET_MAX_WORKPTR"));
    EXPECT_EQ(blocks - 1, kv_soc_live_blocks());
    EXPECT_EQ(0, kv_npu_initialised());
}

TEST(SocNpu_Version, textsOfTheLayer) {
    const char* text = nullptr;
    EXPECT_EQ(0, zvivs_npu_get_version(&text));
    EXPECT_STREQ("[npu] V2.1.0.1538983", text);
    int32_t version = 0, inner = 7;
    const char* sdk = nullptr;
    zvop_get_platform_sdk_version(&version, &sdk, &inner);
    EXPECT_EQ(0x1000000, version);
    EXPECT_STREQ("1.0.0.3519dv500_sdk_V500R001C01SPC011_mapper_unknown", sdk);
    EXPECT_EQ(0, inner);
    const char* untouched = nullptr;
    zvop_get_platform_sdk_version(nullptr, &untouched, &inner);
    EXPECT_EQ(nullptr, untouched);
}

TEST(SocNpu_Version, hexadecimalTextsOfEitherCase) {
    struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0", 0},     {"9a", 0x9a},         {"AF", 0xaf},
        {"fF", 0xff}, {"100000", 0x100000}, {"123456789", 0x23456789},  // overflow wraps
        {"1g", 0},    {"0x10", 0},  // any other character makes the whole value 0
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, strToHex(c.text)) << c.text;
}

}  // namespace
