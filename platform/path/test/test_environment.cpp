#include "platform/path/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"

namespace {

TEST(Environment, setsOverwritesRemovesAndRefusesBadNames) {
    std::string v = "untouched";
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", nullptr), 0);
    EXPECT_FALSE(kv::environmentValue("KV_ENV_CASE", &v));
    EXPECT_EQ(v, "untouched");
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", "one"), 0);
    ASSERT_TRUE(kv::environmentValue("KV_ENV_CASE", &v));
    EXPECT_EQ(v, "one");
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", ""), 0);
    ASSERT_TRUE(kv::environmentValue("KV_ENV_CASE", &v));
    EXPECT_EQ(v, "") << "set but empty is not unset";
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", "a=b"), 0);
    EXPECT_STREQ(std::getenv("KV_ENV_CASE"), "a=b") << "the C library sees it as well";
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", nullptr), 0);
    EXPECT_EQ(std::getenv("KV_ENV_CASE"), nullptr);
    for (const char* bad : {"", "A=B"}) EXPECT_EQ(kv::setEnvironment(bad, "x"), -1) << bad;
    EXPECT_EQ(kv::setEnvironment(nullptr, "x"), -1);
    EXPECT_FALSE(kv::environmentValue(nullptr, &v));
    EXPECT_FALSE(kv::environmentValue("PATH", nullptr));
}

// Threads resolve camera paths and read the environment straight from the C library while
// another thread adds hundreds of names: a table freed under a reader ends the process, a reader
// that misses the root resolves outside it.
TEST(Environment, newNamesWhileOtherThreadsReadLeaveEveryReaderAValidTable) {
    kv::test::ScopedCameraRoot root;
    const std::string expected = root.path() + "/mnt/appdata/x";
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i)
        readers.emplace_back([&, i] {
            while (!stop.load()) {
                if (i % 2 == 0) {
                    if (kv::cameraPath("/mnt/appdata/x") != expected) wrong++;
                } else if (std::getenv("KESTRAVO_ROOT") == nullptr) {
                    wrong++;
                }
            }
        });
    std::vector<std::string> names;
    for (int k = 0; k < 400; ++k) {
        names.push_back("KV_ENV_GROW_" + std::to_string(k));
        EXPECT_EQ(kv::setEnvironment(names.back().c_str(), "v"), 0);
        // other allocations between, so a grown table cannot simply extend in place
        std::unique_ptr<char[]> churn(new char[4096 + k]);
        churn[0] = 1;
    }
    for (const std::string& n : names) EXPECT_EQ(kv::setEnvironment(n.c_str(), nullptr), 0);
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const std::string& n : names) EXPECT_EQ(std::getenv(n.c_str()), nullptr) << n;
}

}  // namespace
