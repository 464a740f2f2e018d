#include "platform/path/Environment.h"

#include <dlfcn.h>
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
    // The C library's own setenv of a new name moves the variables to a table of its own; what
    // was added here and then removed stays accounted for (a checking build reports a lost block).
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", "again"), 0);
    ASSERT_EQ(::setenv("KV_ENV_CASE_LIBC", "libc", 1), 0);
    ASSERT_EQ(kv::setEnvironment("KV_ENV_CASE", nullptr), 0);
    ASSERT_EQ(::unsetenv("KV_ENV_CASE_LIBC"), 0);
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

// A loaded library with its own copy (an algorithm plug-in) reads and adds names, then goes away:
// what it added stays readable, the process goes on adding names, and the copy leaves nothing
// behind on the heap (a checking build reports any block it lost at the exit of this binary).
TEST(Environment, aLibraryCopyThatIsUnloadedLeavesTheTableWholeAndNothingLost) {
    kv::test::ScopedCameraRoot root;
    for (int round = 0; round < 3; ++round) {
        void* copy = ::dlopen(KV_ENVIRONMENT_COPY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(copy, nullptr) << ::dlerror();
        auto set =
            reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(copy, "kv_copy_set"));
        auto resolve = reinterpret_cast<int (*)(char*, size_t)>(::dlsym(copy, "kv_copy_resolve"));
        ASSERT_NE(set, nullptr);
        ASSERT_NE(resolve, nullptr);
        char path[4096];
        ASSERT_EQ(resolve(path, sizeof path), 0);
        EXPECT_EQ(std::string(path), root.path() + "/mnt/x");
        const std::string name = "KV_ENV_COPY_" + std::to_string(round);
        ASSERT_EQ(set(name.c_str(), "from the copy"), 0);
        ASSERT_EQ(::dlclose(copy), 0);
        ASSERT_NE(std::getenv(name.c_str()), nullptr) << name;
        EXPECT_STREQ(std::getenv(name.c_str()), "from the copy");
        const std::string after = "KV_ENV_AFTER_" + std::to_string(round);
        ASSERT_EQ(kv::setEnvironment(after.c_str(), "host"), 0);
        std::string v;
        ASSERT_TRUE(kv::environmentValue(after.c_str(), &v));
        EXPECT_EQ(v, "host");
        EXPECT_EQ(kv::cameraPath("/mnt/x"), root.path() + "/mnt/x");
        ASSERT_EQ(kv::setEnvironment(name.c_str(), nullptr), 0);
        ASSERT_EQ(kv::setEnvironment(after.c_str(), nullptr), 0);
    }
}

}  // namespace
