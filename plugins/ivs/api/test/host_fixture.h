// The C host of the plug-in: a camera root of its own, the chip stand-in loaded globally, the
// plug-in file copied to "./alg/" and reached only through dlopen and dlsym.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/ivs/api/test/ivs_test_algs.h"
#include "plugins/ivs/api/test/ivs_test_host.h"

namespace ivstest {

// Log lines the plug-in hands to a host's writer.
struct LogLines {
    std::mutex m;
    std::vector<std::string> lines;
    int count(const std::string& text) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    static int32_t write(void* user, int32_t, const char* format, va_list args) {
        char buf[2048];
        vsnprintf(buf, sizeof(buf), format, args);
        auto* self = static_cast<LogLines*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->lines.emplace_back(buf);
        return 0;
    }
};

class IvsHost : public ::testing::Test {
protected:
    // The library under test: the test build by default, the deliverable where a test says so.
    virtual const char* library() const { return KV_IVS_TEST_PLUGIN; }

    void SetUp() override {
        installConfig();
        std::filesystem::create_directories(kv::cameraPath("./alg"));
        m_path = kv::cameraPath(std::string("./alg/") +
                                std::filesystem::path(library()).filename().string());
        std::filesystem::copy_file(library(), m_path,
                                   std::filesystem::copy_options::overwrite_existing);
        // The SoC library stays loaded for the process, as on a camera: unloading it after every
        // case would drop the OpenCV state its stand-in detector keeps per thread.
        static void* const standin = dlopen(KV_SOC_STANDIN, RTLD_NOW | RTLD_GLOBAL);
        m_standin = standin;
        ASSERT_NE(m_standin, nullptr) << dlerror();
        m_lib = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
        bind(m_e.SetCfgFile, "ZVIVS_VDS_SetCfgFile");
        bind(m_e.Init, "ZVIVS_VDS_Init");
        bind(m_e.UnInit, "ZVIVS_VDS_UnInit");
        bind(m_e.GetCap, "ZVIVS_VDS_GetCap");
        bind(m_e.CreateHandle, "ZVIVS_VDS_CreateHandle");
        bind(m_e.GetVersion, "ZVIVS_VDS_GetVersion");
        bind(m_e.CheckRelations, "ZVIVS_VDS_CheckRelations");
        auto probeFn = reinterpret_cast<ZVIVS_TEST_ProbeFn>(dlsym(m_lib, "ZVIVS_TEST_Probe"));
        if (probeFn) {
            m_probe = probeFn();
            resetProbe();
        }
        m_host = std::make_unique<Host>(m_e);
        // Counted with the libraries loaded: the stand-in's own libraries start threads of theirs.
        m_threads = threadCount();
    }

    void TearDown() override {
        m_host.reset();
        if (m_inited) {
            EXPECT_EQ(m_e.UnInit(), 0);
        }
        if (m_lib) dlclose(m_lib);
    }

    void init() {
        ASSERT_EQ(m_e.Init(), 0);
        m_inited = true;
    }

    // A handle ready for frames, its log lines going to m_log.
    ivs_handle_t* ready(int32_t schedule = ZVIVS_SCHEDULE_ASYNC, int32_t cameras = 2) {
        ivs_handle_t* h = m_host->create(schedule, cameras);
        if (!h) return nullptr;
        zvivs_cb_info_t log{reinterpret_cast<void*>(&LogLines::write), &m_log};
        EXPECT_EQ(h->common.RegLogWrite(&h->common, &log), 0);
        EXPECT_EQ(m_host->setUp(h), 0);
        return h;
    }

    void resetProbe() {
        IvsTestProbe* p = m_probe;
        for (int i = 0; i < 17; ++i) {
            p->creates[i] = p->deletes[i] = p->processed[i] = p->controls[i] = 0;
            p->soluControls[i] = p->flushControls[i] = p->videoControls[i] = p->lastSoluFunc[i] = 0;
        }
        p->movThreshold = -1;
        p->movObjects = p->tracksFromMov = p->tbaAlerts = p->tbaGroupAlert = p->tbaCargo =
            p->failCreate = 0;
        p->trajectoryLen = 1;
    }

    template <typename T>
    void bind(T& fn, const char* name) {
        fn = reinterpret_cast<T>(dlsym(m_lib, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    kv::test::ScopedCameraRoot m_root;
    std::string m_path;
    void* m_standin = nullptr;
    void* m_lib = nullptr;
    Entries m_e;
    IvsTestProbe* m_probe = nullptr;
    std::unique_ptr<Host> m_host;
    LogLines m_log;
    bool m_inited = false;
    int m_threads = 0;
};

}  // namespace ivstest
