// The process-wide "IVS_CFG_FILE": twenty bring-ups at once, each must see its own value from
// setting it until its plug-in is created.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/workflows/wkfl_cfgenv.h"
#include "platform/path/Environment.h"

namespace {

struct Bring {
    std::string path;
    std::atomic<int>* wrong;
};

int bringUp(void* user) {
    auto* b = static_cast<Bring*>(user);
    for (int i = 0; i < 50; ++i) {  // open, Init, GetCap and CreateHandle read it again and again
        const char* v = std::getenv("IVS_CFG_FILE");
        if (v == nullptr || b->path != v) b->wrong->fetch_add(1);
        std::this_thread::yield();
    }
    return 7;
}

TEST(CfgEnv, twentyBringUpsAtOnceEachSeeTheirOwnFile) {
    const char* before = std::getenv("IVS_CFG_FILE");
    const std::string saved = before != nullptr ? before : "";
    std::atomic<int> wrong{0};
    std::vector<Bring> b(20);
    std::vector<int> rc(20, 0), st(20, -1);
    std::vector<std::thread> th;
    for (int i = 0; i < 20; ++i) {
        b[i] = Bring{"/cfg/instance_" + std::to_string(i), &wrong};
        th.emplace_back(
            [&, i] { st[i] = WKFL_cfgEnvRun(b[i].path.c_str(), bringUp, &b[i], &rc[i]); });
    }
    for (std::thread& t : th) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(st[i], 0);
        EXPECT_EQ(rc[i], 7) << "the bring-up's own code";
    }
    int dummy = 0;
    EXPECT_EQ(WKFL_cfgEnvRun(nullptr, bringUp, &b[0], &dummy), -1);
    EXPECT_EQ(WKFL_cfgEnvRun("/x", nullptr, nullptr, &dummy), -1);
    kv::setEnvironment("IVS_CFG_FILE", before != nullptr ? saved.c_str() : nullptr);
}

}  // namespace
