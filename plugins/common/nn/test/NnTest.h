// Common set-up of the framework's tests: a camera root of its own, the plug-in's utility layer
// and the SoC stand-in brought up (as the plug-in's initialisation does), the algorithm log
// captured, and the test packages with this build's model key.
#ifndef KV_PLUGIN_NN_TEST_NN_TEST_H
#define KV_PLUGIN_NN_TEST_NN_TEST_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace nntest {

inline std::string packagePath(const std::string& name) {
    return std::string(KV_NN_TEST_PACKAGES_DIR) + "/" + name;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::string readText(const std::string& path) {
    std::vector<uint8_t> d = readFile(path);
    return std::string(d.begin(), d.end());
}

// The model key of this build's packages (Base64 text).
inline const std::string& modelKey() {
    static const std::string key = [] {
        std::string k = readText(packagePath("model.key"));
        while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
        return k;
    }();
    return key;
}

// Environment variables set for one test and restored afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto& e : m_saved) {
            if (e.second)
                setenv(e.first.c_str(), e.second->c_str(), 1);
            else
                unsetenv(e.first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        if (m_saved.count(name)) return;
        const char* v = std::getenv(name.c_str());
        m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The "zvnnx" log level for one scope, given back afterwards so no test leaves it raised.
class ScopedZvnnxLevel {
public:
    explicit ScopedZvnnxLevel(int32_t level) : m_saved(alg_log_set_level("zvnnx", level)) {}
    ~ScopedZvnnxLevel() { alg_log_set_level("zvnnx", m_saved); }
    ScopedZvnnxLevel(const ScopedZvnnxLevel&) = delete;
    ScopedZvnnxLevel& operator=(const ScopedZvnnxLevel&) = delete;

private:
    int32_t m_saved;
};

class NnTest : public testing::Test {
protected:
    void SetUp() override {
        // The plug-in's bring-up finds the SoC layer's initialisation through a weak reference;
        // naming it here makes the linker keep it in every test binary.
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        m_env.set("SDK_NPU_PRINT_LEVEL", "1");
        for (const char* v :
             {"ZVNNX_ENV", "ZVNNX_DUMP_PATH", "ZVNNX_GRAPH_PRINT_PARAMS_SWITCH",
              "ZVNNX_GRAPH_DUMP_MODLE_SWITCH", "ZVNNX_LOG_PRINT_LEVEL", "ZVNNX_NODE_DUMP_SWITCH",
              "ZVNNX_NODE_DUMP_FORMAT", "ZVNNX_NODE_DUMP_DIRECTION", "ZVNNX_NODE_INFO_DUMP_SWITCH",
              "ZVNNX_NODE_PRINT_PARAMS_SWITCH", "ZVNNX_PROFILE_SWITCH", "ZVNNX_PROFILE_COUNT",
              "ZVNNX_PROFILE_SAVE_OFF", "ZVNNX_PROFILE_NOT_COVER_SWITCH",
              "ZVNNX_PROFILE_CHOOSE_NAME", "NNX_CUSTOM_DYNASTY"})
            m_env.unset(v);
        m_saved_level = alg_log_set_level("zvnnx", 4);
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        const std::string ini = m_root.path() + "/platform.ini";
        FILE* f = std::fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[3516dv500]\nwork_size = 0x10000\n", f);
        std::fclose(f);
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
    }
    void TearDown() override {
        ZVIVS_SDK_PlatformDeinit();
        ZVIVS_SDK_DeInit();
        alg_log_set_level("zvnnx", m_saved_level);
    }

    std::string dir(const std::string& name) {
        std::string d = m_root.path() + "/" + name;
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        if (ec) ADD_FAILURE() << d << ": " << ec.message();
        return d;
    }

    kv::test::ScopedCameraRoot m_root;
    ScopedEnv m_env;
    LogCapture m_log;
    int32_t m_saved_level = 0;
};

}  // namespace nntest

#endif
