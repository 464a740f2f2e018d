// Result blocks of the frame memory manager; the plug-in library list, binding and stubs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/dsp/adl.h"
#include "app/dsp/dsp_stubs.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/test/DspTestSupport.h"
#include "platform/path/CameraPath.h"

namespace dsptest {
namespace {

TEST(Ivf_Fmm, layoutLimitsAndRelocation) {
    alignas(8) uint8_t small[40];
    IVF_FMM_HANDLE h = nullptr;
    IVF_FMM_DESC d{small, 39};
    EXPECT_EQ(IVF_fmmCreate(&d, &h), -1);
    d.size = 40;
    EXPECT_EQ(IVF_fmmCreate(&d, &h), 0);

    // 4 sections need 64 bytes of usable size.
    alignas(8) uint8_t b88[88];  // usable 64
    d = IVF_FMM_DESC{b88, 88};
    ASSERT_EQ(IVF_fmmCreate(&d, &h), 0);
    IVF_FMM_AHDR_INFO a4{9, 0, 4};
    EXPECT_EQ(IVF_fmmAddAhdr(h, &a4), 0);
    d.size = 87;
    ASSERT_EQ(IVF_fmmCreate(&d, &h), 0);
    EXPECT_EQ(IVF_fmmAddAhdr(h, &a4), -1);

    std::vector<uint8_t> buf(512);
    d = IVF_FMM_DESC{buf.data(), static_cast<uint32_t>(buf.size())};
    ASSERT_EQ(IVF_fmmCreate(&d, &h), 0);
    IVF_FMM_AHDR_INFO a3{0x33, 0, 3};
    ASSERT_EQ(IVF_fmmAddAhdr(h, &a3), 0);
    uint8_t* end0 = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 0));
    EXPECT_EQ(end0 - buf.data(), 52);  // nothing reserved: the end of the table
    uint8_t* s1 = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 10));
    EXPECT_EQ(s1 - buf.data(), 56);  // 52 rounded up to 8
    std::memset(s1, 0xa1, 10);
    IVF_FMM_SHDR_INFO i1{100, s1, 10};
    ASSERT_EQ(IVF_fmmAddShdr(h, &i1), 0);
    uint8_t* s2 = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 5));
    EXPECT_EQ(s2 - buf.data(), 72);
    std::memset(s2, 0xb2, 5);
    IVF_FMM_SHDR_INFO i2{200, s2, 5};
    ASSERT_EQ(IVF_fmmAddShdr(h, &i2), 0);
    EXPECT_EQ(IVF_fmmDelete(h), 0);
    EXPECT_EQ(IVF_fmmGetShdrMem(h, 4), nullptr);  // closed: magic cleared
    EXPECT_EQ(IVF_fmmDelete(h), -1);
    EXPECT_EQ(IVF_fmmDelete(nullptr), -1);

    std::vector<uint8_t> copy(buf);  // another address
    d = IVF_FMM_DESC{copy.data(), static_cast<uint32_t>(copy.size())};
    ASSERT_EQ(IVF_fmmCreate(&d, &h), 0);
    IVF_FMM_AHDR_INFO got{};
    ASSERT_EQ(IVF_fmmGetAhdr(h, &got), 0);
    EXPECT_EQ(got.type, 0x33);
    EXPECT_EQ(got.maxShdr, 3u);
    IVF_FMM_SHDR_INFO s{};
    ASSERT_EQ(IVF_fmmGetShdr(h, 0, &s), 0);
    EXPECT_EQ(s.id, 100);
    EXPECT_EQ(s.len, 10u);
    EXPECT_EQ(static_cast<uint8_t*>(s.addr)[9], 0xa1);
    EXPECT_EQ(static_cast<uint8_t*>(s.addr) - copy.data(), 56);
    ASSERT_EQ(IVF_fmmGetShdr(h, 1, &s), 0);
    EXPECT_EQ(s.id, 200);
    ASSERT_EQ(IVF_fmmGetShdr(h, 2, &s), 0);
    EXPECT_EQ(s.id, 0xffff);  // never registered
    EXPECT_EQ(IVF_fmmGetShdr(h, 3, &s), -1);
    EXPECT_EQ(IVF_fmmCalcSize(3), 108u);
}

// The writer's limits: every call checks its handle; a section area must fit in the usable size
// with room for its alignment; a section is added only where it was reserved and never longer;
// the next one starts behind the length added; with every entry taken nothing more is reserved.
TEST(Ivf_Fmm, handleChecksReservationBoundsAndTheFullTable) {
    LogRecorder log;
    IVF_FMM_HANDLE h = nullptr;
    EXPECT_EQ(IVF_fmmCreate(nullptr, &h), -1);
    EXPECT_EQ(log.countExact("param err !!!\n"), 1);
    alignas(8) uint8_t small[39];
    IVF_FMM_DESC d{small, sizeof small};
    EXPECT_EQ(IVF_fmmCreate(&d, &h), -1);
    EXPECT_EQ(log.countExact("mem size err !!!\n"), 1);
    EXPECT_EQ(IVF_fmmGetShdrMem(nullptr, 8), nullptr);
    EXPECT_EQ(IVF_fmmGetBase(nullptr), nullptr);
    EXPECT_EQ(log.countExact("param err !!!\n"), 3);
    alignas(8) uint8_t junk[24] = {};
    EXPECT_EQ(IVF_fmmGetBase(junk), nullptr);
    EXPECT_EQ(log.countExact("magic err !!!\n"), 1);

    alignas(8) uint8_t buf[200];
    std::memset(buf, 0, sizeof buf);
    d = IVF_FMM_DESC{buf, sizeof buf};
    ASSERT_EQ(IVF_fmmCreate(&d, &h), 0);
    EXPECT_EQ(static_cast<uint8_t*>(h) - buf, 176);  // the last 24 bytes, on 8
    EXPECT_EQ(IVF_fmmGetBase(h), buf);
    EXPECT_EQ(IVF_fmmGetTailSize(h), 32u);
    EXPECT_EQ(IVF_fmmGetShdrMem(h, 8), nullptr) << "no area header yet";
    IVF_FMM_AHDR_INFO ah{7, 0, 2};
    ASSERT_EQ(IVF_fmmAddAhdr(h, &ah), 0);
    const uint32_t mark = 0x10000000u;
    EXPECT_EQ(std::memcmp(buf, &mark, 4), 0);
    IVF_FMM_SHDR_INFO e{};
    ASSERT_EQ(IVF_fmmGetShdr(h, 1, &e), 0);
    EXPECT_EQ(e.id, 0xffff);
    EXPECT_EQ(e.len, 0xffffffffu);

    // The table ends at 40; 40 + 8 + length must fit in the 176 usable bytes.
    log.clear();
    EXPECT_EQ(IVF_fmmGetShdrMem(h, 129), nullptr);
    EXPECT_EQ(log.count("129"), 1) << "the length asked for is logged";
    auto* s1 = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 128));
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1 - buf, 40);
    IVF_FMM_SHDR_INFO wrongPlace{1, s1 + 8, 16};
    IVF_FMM_SHDR_INFO tooLong{1, s1, 129};
    EXPECT_EQ(IVF_fmmAddShdr(h, &wrongPlace), -1);
    EXPECT_EQ(IVF_fmmAddShdr(h, &tooLong), -1);
    EXPECT_EQ(log.countExact("ASSERT\r\n"), 2);
    IVF_FMM_SHDR_INFO first{1, s1, 20};
    ASSERT_EQ(IVF_fmmAddShdr(h, &first), 0);
    ASSERT_EQ(IVF_fmmGetShdr(h, 0, &e), 0);
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.len, 20u) << "the length added, not the one reserved";
    uint16_t entryLen = 0;
    std::memcpy(&entryLen, buf + 16 + 2, 2);
    EXPECT_EQ(entryLen, 12);

    auto* s2 = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 4));
    EXPECT_EQ(s2 - buf, 64);  // behind 40 + 20, on 8
    IVF_FMM_SHDR_INFO second{2, s2, 4};
    ASSERT_EQ(IVF_fmmAddShdr(h, &second), 0);
    // Both entries taken: the end of the data comes back, nothing is reserved or added.
    EXPECT_EQ(static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 8)) - buf, 68);
    IVF_FMM_SHDR_INFO third{3, buf + 72, 8};
    EXPECT_EQ(IVF_fmmAddShdr(h, &third), -1);
    log.clear();
    EXPECT_EQ(IVF_fmmGetShdr(h, 2, &e), -1);
    EXPECT_EQ(log.countExact("index err !!!\n"), 1);
    IVF_FMM_AHDR_INFO got{};
    ASSERT_EQ(IVF_fmmGetAhdr(h, &got), 0);
    EXPECT_EQ(got.type, 7);
    EXPECT_EQ(got.maxShdr, 2u);

    // A block whose header is not this format is refused by every reading call.
    buf[0] ^= 1;
    EXPECT_EQ(IVF_fmmGetAhdr(h, &got), -1);
    EXPECT_EQ(IVF_fmmGetShdr(h, 0, &e), -1);
    buf[0] ^= 1;
    ASSERT_EQ(IVF_fmmDelete(h), 0);
    const uint8_t cleared[20] = {};
    EXPECT_EQ(std::memcmp(buf + 176, cleared, sizeof cleared), 0);
    EXPECT_EQ(IVF_fmmGetTailSize(h), 32u);
    EXPECT_EQ(IVF_fmmCalcSize(0), 48u);
}

class Adl_So : public ::testing::Test {
protected:
    void SetUp() override { installPlugin(m_root.path()); }
    // Whether the loader still holds this test's copy of the plug-in (each test has a root, so a
    // copy of its own).
    static bool loaded() {
        void* h = dlopen(kv::cameraPath(kPluginPath).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h != nullptr) dlclose(h);
        return h != nullptr;
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
};

TEST_F(Adl_So, openedOnceCountedAndClosedAtLastRelease) {
    void* h1 = nullptr;
    void* h2 = nullptr;
    ASSERT_EQ(ADL_soOpen(kPluginPath, &h1), 0);
    ASSERT_EQ(ADL_soOpen(kPluginPath, &h2), 0);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 2);
    EXPECT_EQ(ADL_soClose(kPluginPath), 0);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 1);
    EXPECT_EQ(ADL_soClose(kPluginPath), 0);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
    EXPECT_EQ(ADL_soRefCount(nullptr), 0);
    EXPECT_EQ(ADL_soClose(kPluginPath), -1);
    EXPECT_EQ(m_log.count(std::string(kPluginPath) + " not opened\n"), 1);
    EXPECT_EQ(m_log.count("dlclose error"), 0) << "a library closed well is not an error";
    EXPECT_FALSE(loaded()) << "the last release unloads the file";
    // Closing everything unloads a file whatever its count; its entry is gone.
    ASSERT_EQ(ADL_soOpen(kPluginPath, &h1), 0);
    ASSERT_EQ(ADL_soOpen(kPluginPath, &h2), 0);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(ADL_soCloseAll(), 0);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
    EXPECT_EQ(ADL_soClose(kPluginPath), -1);
    EXPECT_EQ(m_log.count(std::string(kPluginPath) + " not opened\n"), 2);
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(ADL_soOpen("./alg/missing.so", &h), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ADL_soRefCount("./alg/missing.so"), 0);
    EXPECT_EQ(m_log.count("dlopen <./alg/missing.so> error"), 1);
}

// Missing arguments are refused with a line each; two files have an entry each, and closing the
// older one leaves the newer one listed.
TEST_F(Adl_So, missingArgumentsAreRefusedAndEachFileKeepsItsEntry) {
    const char* const other = "libm.so.6";  // found by the loader's own search
    EXPECT_EQ(ADL_soOpen(kPluginPath, nullptr), -1);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
    void* plugin = nullptr;
    EXPECT_EQ(ADL_soOpen(nullptr, &plugin), -1);
    ASSERT_EQ(ADL_soOpen(kPluginPath, &plugin), 0);
    EXPECT_EQ(ADL_soClose(nullptr), -1);
    EXPECT_EQ(m_log.count("invalid args"), 3);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 1);
    void* lib = nullptr;
    ASSERT_EQ(ADL_soOpen(other, &lib), 0);
    EXPECT_NE(lib, plugin);
    EXPECT_EQ(ADL_soClose(kPluginPath), 0);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(ADL_soRefCount(other), 1);
    EXPECT_EQ(ADL_soClose(other), 0);
    EXPECT_EQ(ADL_soRefCount(other), 0);
}

// A path of the longest length the list keeps whole (127 characters) finds its own entry again.
TEST_F(Adl_So, aPathOfTheLongestKeptLengthFindsItsOwnEntry) {
    const std::string file = std::string(kPluginPath).substr(2);  // without its "./"
    std::string longest;
    while (longest.size() + file.size() < ADL_SO_PATH_MAX - 1) longest += "./";
    longest += file;
    ASSERT_EQ(longest.size(), static_cast<size_t>(ADL_SO_PATH_MAX - 1));
    void* h1 = nullptr;
    void* h2 = nullptr;
    ASSERT_EQ(ADL_soOpen(longest.c_str(), &h1), 0);
    ASSERT_EQ(ADL_soOpen(longest.c_str(), &h2), 0);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(ADL_soRefCount(longest.c_str()), 2);
    EXPECT_EQ(ADL_soClose(longest.c_str()), 0);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(ADL_soClose(longest.c_str()), 0);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(ADL_soRefCount(longest.c_str()), 0);
}

TEST_F(Adl_So, bindingFillsExportedEntriesAndLogsMissingOnes) {
    ADL_VDS_OPS ops;
    std::memset(&ops, 0x5a, sizeof ops);
    ADL_VDS_OPS untouched = ops;
    EXPECT_EQ(ADL_vdsOpen("./alg/missing.so", &ops), -1);
    EXPECT_EQ(std::memcmp(&ops, &untouched, sizeof ops), 0);
    // Without a table to fill the file is not opened.
    EXPECT_EQ(ADL_vdsOpen(kPluginPath, nullptr), -1);
    EXPECT_EQ(ADL_faceOpen(kPluginPath, nullptr), -1);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
    m_log.clear();
    ASSERT_EQ(ADL_vdsOpen(kPluginPath, &ops), 0);
    EXPECT_NE(ops.SetCfgFile, nullptr);
    EXPECT_NE(ops.Init, nullptr);
    EXPECT_NE(ops.GetCap, nullptr);
    EXPECT_NE(ops.CreateHandle, nullptr);
    EXPECT_NE(ops.UnInit, nullptr);
    EXPECT_EQ(ops.CBIR_FeatMatch, nullptr);
    EXPECT_EQ(ops.MergeAttr, nullptr);
    EXPECT_EQ(ops.QBIC_Init, nullptr);
    EXPECT_EQ(ops.QBIC_Deinit, nullptr);
    EXPECT_EQ(m_log.countLevel(1, "libdsp"), 6);
    // Each entry is the file's own symbol of its name; each missing one is named once.
    void* file = nullptr;
    ASSERT_EQ(ADL_soOpen(kPluginPath, &file), 0);
    EXPECT_EQ(reinterpret_cast<void*>(ops.SetCfgFile), dlsym(file, "ZVIVS_VDS_SetCfgFile"));
    EXPECT_EQ(reinterpret_cast<void*>(ops.Init), dlsym(file, "ZVIVS_VDS_Init"));
    EXPECT_EQ(reinterpret_cast<void*>(ops.GetCap), dlsym(file, "ZVIVS_VDS_GetCap"));
    EXPECT_EQ(reinterpret_cast<void*>(ops.CreateHandle), dlsym(file, "ZVIVS_VDS_CreateHandle"));
    EXPECT_EQ(reinterpret_cast<void*>(ops.UnInit), dlsym(file, "ZVIVS_VDS_UnInit"));
    EXPECT_EQ(ADL_soClose(kPluginPath), 0);
    EXPECT_EQ(ops.QBIC_GetCap, nullptr);
    EXPECT_EQ(ops.QBIC_CreateHandleWithCfg, nullptr);
    for (const char* missing :
         {"ZVIVS_CBIR_FeatMatch", "ZVIVS_VDS_MergeAttr", "ZVIVS_QBIC_Init", "ZVIVS_QBIC_GetCap",
          "ZVIVS_QBIC_CreateHandleWithCfg", "ZVIVS_QBIC_Deinit"})
        EXPECT_EQ(m_log.count(missing), 1) << missing;
    // The plug-in's own functions, not the program's placeholders of the same names.
    EXPECT_EQ(ops.Init(), 0);
    EXPECT_EQ(ops.UnInit(), 0);
    EXPECT_EQ(ADL_vdsClose(kPluginPath), 0);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
    EXPECT_EQ(ADL_vdsClose(kPluginPath), 0);  // always 0, the list logs the unknown path
}

// The face family: a file that cannot be opened leaves the table alone; a file that exports none
// of the fourteen functions leaves every entry null, one line each.
TEST_F(Adl_So, faceBindingOfAFileWithoutTheFamily) {
    ADL_FACE_OPS ops;
    std::memset(&ops, 0x5a, sizeof ops);
    ADL_FACE_OPS untouched = ops;
    EXPECT_EQ(ADL_faceOpen("./alg/missing.so", &ops), -1);
    EXPECT_EQ(std::memcmp(&ops, &untouched, sizeof ops), 0);
    m_log.clear();
    ASSERT_EQ(ADL_faceOpen(kPluginPath, &ops), 0);
    const ADL_FACE_OPS none{};
    EXPECT_EQ(std::memcmp(&ops, &none, sizeof ops), 0);
    EXPECT_EQ(m_log.countLevel(1, "libdsp"), 14);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 1);
    EXPECT_EQ(ADL_faceClose(kPluginPath), 0);
    EXPECT_EQ(ADL_soRefCount(kPluginPath), 0);
}

TEST(Dsp_Stubs, everyStubFailsWithOneLineNamingItself) {
    struct Case {
        int (*fn)(...);
        const char* name;
        const char* module;
    } cases[] = {
#define STUB(module, fn) {fn, #fn, module}
        STUB("libivs_vds", ZVIVS_VDS_Init),
        STUB("libivs_vds", ZVIVS_VDS_GetCap),
        STUB("libivs_vds", ZVIVS_VDS_CreateHandle),
        STUB("libivs_vds", ZVIVS_VDS_UnInit),
        STUB("libivs_vds", ZVIVS_VDS_GetVersion),
        STUB("libivs_vds", ZVIVS_VDS_SetCfgFile),
        STUB("libzvivs_qbic", ZVIVS_QBIC_Init),
        STUB("libzvivs_qbic", ZVIVS_QBIC_GetCap),
        STUB("libzvivs_qbic", ZVIVS_QBIC_CreateHandle),
        STUB("libzvivs_qbic", ZVIVS_QBIC_Deinit),
        STUB("libzvivs_face", ZVIVS_FACE_Init),
        STUB("libzvivs_face", ZVIVS_FACE_SetCfgFile),
        STUB("libzvivs_face", ZVIVS_FACE_GetCap),
        STUB("libzvivs_face", ZVIVS_FACE_GetMemorySize),
        STUB("libzvivs_face", ZVIVS_FACE_CreateHandle),
        STUB("libzvivs_face", ZVIVS_FACE_Deinit),
        STUB("libzvivs_face", ZVIVS_FACE_GetVersion),
        STUB("libzvivs_face", ZVIVS_Debug),
        STUB("libzvivs_face", ZVIVS_Debug_RegCb),
        STUB("libzvivs_face", ZVIVS_VENC_RegVenc),
        STUB("libzvivs_face", ZVIVS_VENC_UnRegVenc),
        STUB("libzvivs_face", ZVIVS_VENC_DeInit),
        STUB("libpdi", PDI_getChipInfo),
        STUB("libpdi", PDI_productGetInfo),
        STUB("libpdi", PDI_productGetHwidInfo),
        STUB("libpdi", PDI_systemCmd),
        STUB("libpdi", PDI_productGetName),
        STUB("libpdi", PDI_calCrc32),
        STUB("libpdi", PDI_coprocSetState),
        STUB("libpdi", PDI_coprocGetInfo),
        STUB("libpdi", createSystemWrapper),
        STUB("libpdi", createPTZ),
        STUB("libpdi", createLens),
        STUB("libpdi", createPanTilt),
        STUB("libpdi", createNetInterface),
        STUB("libpdi", PDI_sensorPocStatus),
#undef STUB
    };
    for (const Case& c : cases) {
        LogRecorder log;
        EXPECT_EQ(c.fn(), -1) << c.name;
        EXPECT_EQ(log.count(std::string("ERROR (") + c.name + "): Unsupport! Now is Stub-func!\n"),
                  1)
            << c.name;
        EXPECT_EQ(log.countLevel(3, c.module), 1) << c.name;
    }
}

}  // namespace
}  // namespace dsptest
