// The plug-in's lifecycle as a host sees it: configuration path, initialisation counting, the
// capability and create records, handle limits, versions, and the program's binding by name.
#include <cstring>
#include <fstream>
#include <string>

#include "app/dsp/adl.h"
#include "platform/osa/osa.h"
#include "plugins/ivs/api/test/host_fixture.h"

namespace ivstest {
namespace {

class IvsLifecycle : public IvsHost {};

TEST_F(IvsLifecycle, SetCfgFile_lengthsAndState) {
    struct Case {
        size_t len;
        int32_t want;
    } cases[] = {{1023, 0}, {1024, -2}, {0, -2}, {1, 0}};
    for (const Case& c : cases) {
        std::string path(c.len, 'a');
        EXPECT_EQ(m_e.SetCfgFile(path.c_str()), c.want) << c.len;
    }
    EXPECT_EQ(m_e.SetCfgFile(nullptr), 0);
    // The stored path is used when a record names none, and only then.
    ASSERT_EQ(m_e.SetCfgFile(kCfgPath), 0);
    init();
    EXPECT_EQ(m_e.SetCfgFile("/ignored/after/init"), 0);
    zvivs_caps_t caps;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    EXPECT_EQ(m_e.GetCap(&caps), 0);
    EXPECT_EQ(caps.batch_size, 4);
    caps.pcfg_file = "./alg/none/such_file";
    EXPECT_EQ(m_e.GetCap(&caps), -2);
}

// A path given and then forgotten is not read; after the teardown the plug-in is not initialised:
// records are refused and a path is stored again for the next Init.
TEST_F(IvsLifecycle, AForgottenPathIsNotReadAndATeardownStartsAfresh) {
    ASSERT_EQ(m_e.SetCfgFile(kCfgPath), 0);
    EXPECT_EQ(m_e.SetCfgFile(nullptr), 0);
    init();
    zvivs_caps_t caps;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    EXPECT_NE(m_e.GetCap(&caps), 0) << "the forgotten path is read";
    caps.pcfg_file = kCfgPath;
    ASSERT_EQ(m_e.GetCap(&caps), 0);

    EXPECT_EQ(m_e.UnInit(), 0);
    m_inited = false;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    caps.pcfg_file = kCfgPath;
    EXPECT_EQ(m_e.GetCap(&caps), -2) << "torn down, yet initialised";
    ASSERT_EQ(m_e.SetCfgFile(kCfgPath), 0);
    init();
    caps.pcfg_file = nullptr;
    EXPECT_EQ(m_e.GetCap(&caps), 0) << "the path stored after the teardown is used";
    EXPECT_EQ(caps.batch_size, 4);
}

TEST_F(IvsLifecycle, InitCountsAndUnInitRefusesWhileHandlesLive) {
    EXPECT_EQ(m_e.UnInit(), 0);  // not initialised: nothing to do
    init();
    ASSERT_EQ(m_e.Init(), 0);
    EXPECT_EQ(m_e.UnInit(), 0);  // not the last
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(m_e.UnInit(), -1);
    m_host->destroy(h);
    EXPECT_EQ(m_e.UnInit(), 0);  // the lowered count: this one tears down
    m_inited = false;
    zvivs_caps_t caps;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    EXPECT_EQ(m_e.GetCap(&caps), -2);  // not initialised any more
}

TEST_F(IvsLifecycle, SeventeenthHandleIsRefusedWithANullHandleAndStatusZero) {
    init();
    std::vector<ivs_handle_t*> hs;
    for (int i = 0; i < 16; ++i) {
        ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 1);
        ASSERT_NE(h, nullptr) << i;
        hs.push_back(h);
    }
    int32_t st = -1;
    EXPECT_EQ(m_host->create(ZVIVS_SCHEDULE_ASYNC, 1, &st), nullptr);
    EXPECT_EQ(st, 0);
    // The refusal is the null handle itself, whatever the caller's word held before.
    zvivs_caps_t caps;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    caps.pcfg_file = kCfgPath;
    ASSERT_EQ(m_e.GetCap(&caps), 0);
    caps.schedule_mode = ZVIVS_SCHEDULE_ASYNC;
    caps.max_channel_nr = 1;
    ivs_handle_t* refused = reinterpret_cast<ivs_handle_t*>(1);
    EXPECT_EQ(m_e.CreateHandle(&refused, &caps), 0);
    EXPECT_EQ(refused, nullptr);
    m_host->destroy(hs.back());
    EXPECT_NE(m_host->create(ZVIVS_SCHEDULE_ASYNC, 1, &st), nullptr);
    EXPECT_EQ(st, 0);
}

TEST_F(IvsLifecycle, CreateRecordChecks) {
    init();
    zvivs_caps_t base;
    memset(&base, 0, sizeof(base));
    base.byte_size = sizeof(base);
    base.pcfg_file = kCfgPath;
    ASSERT_EQ(m_e.GetCap(&base), 0);
    base.schedule_mode = ZVIVS_SCHEDULE_ASYNC;
    struct Case {
        const char* what;
        void (*edit)(zvivs_caps_t&);
        int32_t want;
    } cases[] = {
        {"16 cameras, batch 16", [](zvivs_caps_t& c) { c.max_channel_nr = 16, c.batch_size = 16; },
         0},
        {"17 cameras", [](zvivs_caps_t& c) { c.max_channel_nr = 17; }, -2},
        {"batch 17", [](zvivs_caps_t& c) { c.batch_size = 17; }, -2},
        {"batch 0", [](zvivs_caps_t& c) { c.batch_size = 0; }, -2},
        {"byte size", [](zvivs_caps_t& c) { c.byte_size = 1000; }, -2},
        {"rules 0 and alerts 101 are corrected",
         [](zvivs_caps_t& c) { c.max_rule_nr = 0, c.max_alert_nr = 101; }, 0},
        {"scene 0x20", [](zvivs_caps_t& c) { c.scene_mask = 0x20; }, -2},
    };
    for (const Case& c : cases) {
        zvivs_caps_t caps = base;
        c.edit(caps);
        // A refusal leaves no stale handle behind: the word is cleared, not left as it was.
        ivs_handle_t* h = reinterpret_cast<ivs_handle_t*>(1);
        EXPECT_EQ(m_e.CreateHandle(&h, &caps), c.want) << c.what;
        if (c.want != 0) {
            EXPECT_EQ(h, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(caps.caps_valid, 1);
        if (caps.max_alert_nr != 100 || caps.max_rule_nr != 20) ADD_FAILURE() << c.what;
        EXPECT_EQ(h->common.Destroy(&h->common), 0);
    }
    ivs_handle_t* h = reinterpret_cast<ivs_handle_t*>(1);
    EXPECT_EQ(m_e.CreateHandle(&h, nullptr), -2);
    EXPECT_EQ(m_e.CreateHandle(nullptr, &base), -2);
    // Capabilities that pass with a working part that is refused: no handle, none counted.
    installConfig([](std::string& cfg) { setKey(cfg, "common", "loglevel", "\"high\""); });
    zvivs_caps_t caps = base;
    h = reinterpret_cast<ivs_handle_t*>(1);
    EXPECT_EQ(m_e.CreateHandle(&h, &caps), -2);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(m_e.UnInit(), 0) << "no live handle";
    m_inited = false;
}

TEST_F(IvsLifecycle, GetCapKeepsTheCallersWordsAndVersionsAreChecked) {
    init();
    zvivs_caps_t caps;
    memset(&caps, 0x11, sizeof(caps));
    caps.byte_size = sizeof(caps);
    caps.pcfg_file = kCfgPath;
    caps.caller_word = 0x1234567890ull;
    caps.alg_caps = nullptr;
    ASSERT_EQ(m_e.GetCap(&caps), 0);
    EXPECT_STREQ(caps.pcfg_file, kCfgPath);
    EXPECT_EQ(caps.caller_word, 0x1234567890ull);
    for (uint8_t b : caps.alg_support_bits) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(caps.scene_mask, 16u);
    EXPECT_EQ(caps.schedule_mode, 3);
    EXPECT_EQ(caps.max_channel_nr, 16);
    zvivs_caps_t before = caps;
    caps.pcfg_file = "./alg/missing";
    EXPECT_EQ(m_e.GetCap(&caps), -2);
    before.pcfg_file = caps.pcfg_file;
    EXPECT_EQ(memcmp(&before, &caps, sizeof(caps)), 0)
        << "a failed read leaves the record as it was";
    EXPECT_EQ(m_e.GetCap(nullptr), -2);

    zvivs_lib_version_info_t v;
    memset(&v, 0, sizeof(v));
    v.byte_size = 64;
    EXPECT_EQ(m_e.GetVersion(&v), -2);
    EXPECT_EQ(m_e.GetVersion(nullptr), -2);
    v.byte_size = sizeof(v);
    ASSERT_EQ(m_e.GetVersion(&v), 0);
    EXPECT_STREQ(v.version, "1.0.0");
    EXPECT_EQ(v.build_time[2], ':');
    EXPECT_NE(v.lib_version[0], '\0');

    int32_t results[3] = {0, 0, 0};
    EXPECT_EQ(m_e.CheckRelations(nullptr, nullptr, 0, 0, results), 0);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(m_e.CheckRelations(nullptr, nullptr, 3, 0, results), 0);
    EXPECT_EQ(results[0] + results[1] + results[2], 3);
}

TEST_F(IvsLifecycle, InterfaceBlockAndItsVersion) {
    init();
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->obj, nullptr);
    EXPECT_NE(h->RegReleaseImageCallBack, nullptr);
    EXPECT_NE(h->RegProcessDoneCallBack, nullptr);
    EXPECT_NE(h->RegInputSignalCallback, nullptr);
    EXPECT_EQ(h->common.slot16, nullptr);
    EXPECT_EQ(h->slot592[0], nullptr);
    zvivs_interface_version_t v;
    memset(&v, 0, sizeof(v));
    EXPECT_EQ(h->common.GetVersion(&h->common, &v), -2) << "before the set-up: no container";
    EXPECT_EQ(v.api_version, ZVIVS_VDS_API_VERSION);
    ASSERT_EQ(m_host->setUp(h), 0);
    zvivs_feature_version_t* mine = reinterpret_cast<zvivs_feature_version_t*>(0x1);
    v.feature_version = mine;
    EXPECT_EQ(h->common.GetVersion(&h->common, &v), 0);
    EXPECT_EQ(v.byte_size, 64u);
    EXPECT_EQ(v.feature_version, mine) << "no feature algorithm: left as the caller set it";
    EXPECT_STREQ(v.sdk_version, "{ sdk_version: [3516dv500][V500R001C01SPC011][20240223] }");
    EXPECT_EQ(h->RegResultMemCallBack(h, &v), 0);
    EXPECT_EQ(h->RegInputSPCallBack(h, &v), 0);
    EXPECT_EQ(h->RegInputSPCallBack(h, nullptr), -2);
    // Neither is supported: any record is accepted, a missing one is refused.
    for (auto* fn : {h->common.UpdateVideoInfo, h->common.UpdateSceneInfo}) {
        EXPECT_EQ(fn(&h->common, &v), 0);
        EXPECT_EQ(fn(&h->common, nullptr), -2);
        EXPECT_EQ(fn(nullptr, &v), -2);
    }
    EXPECT_EQ(h->common.RegLogWrite(&h->common, nullptr), -2);
    EXPECT_EQ(h->common.RegLogWrite(nullptr, nullptr), -2);
}

TEST_F(IvsLifecycle, ThreadsAreBackToTheirCountAfterUnInit) {
    init();
    ivs_handle_t* h = ready();
    ASSERT_NE(h, nullptr);
    EXPECT_GT(threadCount(), m_threads);
    m_host->destroy(h);
    EXPECT_EQ(m_e.UnInit(), 0);
    m_inited = false;
    EXPECT_TRUE(waitFor([&] { return threadCount() == m_threads; }))
        << threadCount() << " vs " << m_threads;
}

// The deliverable itself: loaded from the camera root's "./alg/" with the shipped configuration.
class IvsDeliverable : public IvsHost {
protected:
    const char* library() const override { return KV_IVS_PLUGIN; }
};

TEST_F(IvsDeliverable, LoadsFromTheAlgDirectoryAndAnswersTheContract) {
    EXPECT_EQ(dlsym(m_lib, "ZVIVS_TEST_Probe"), nullptr);
    EXPECT_EQ(dlsym(m_lib, "ZVIVS_IDS_VdsInit"), nullptr)
        << "the layers under the exports stay hidden";
    init();
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 4);
    ASSERT_NE(h, nullptr);
    // Without link objects the pipeline's algorithms have no handles to make: the set-up is refused
    // with a status; the container stays for a later set-up, no channel exists.
    EXPECT_NE(m_host->setUp(h), 0);
    EXPECT_EQ(h->common.SetEnable(&h->common, 1), -100);
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), -100);
    m_host->destroy(h);
}

// The program binds the plug-in by name: the five entries it knows are found, six optional names
// are missing and logged.
int g_libdspErrors = 0;
void countErrors(void*, int level, const char* module, const char*) {
    if (level == OSA_LOG_ERR && std::strcmp(module, "libdsp") == 0) ++g_libdspErrors;
}

TEST_F(IvsDeliverable, ProgramBindingFillsFiveEntriesAndLogsSixMissingNames) {
    g_libdspErrors = 0;
    OSA_logSetHook(countErrors, nullptr);
    ADL_VDS_OPS ops;
    memset(&ops, 0, sizeof(ops));
    ASSERT_EQ(ADL_vdsOpen(m_path.c_str(), &ops), 0);
    OSA_logSetHook(nullptr, nullptr);
    EXPECT_NE(ops.Init, nullptr);
    EXPECT_NE(ops.SetCfgFile, nullptr);
    EXPECT_NE(ops.GetCap, nullptr);
    EXPECT_NE(ops.CreateHandle, nullptr);
    EXPECT_NE(ops.UnInit, nullptr);
    EXPECT_EQ(ops.MergeAttr, nullptr);
    EXPECT_EQ(ops.CBIR_FeatMatch, nullptr);
    EXPECT_EQ(g_libdspErrors, 6);
    EXPECT_EQ(reinterpret_cast<void*>(ops.Init), reinterpret_cast<void*>(m_e.Init));
    ADL_vdsClose(m_path.c_str());
}

}  // namespace
}  // namespace ivstest
