#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/FunctionRegistry.h"

using namespace zvpipe;

namespace {
// Own registry instances: cases do not share registrations.
using IntRegistry = FunctionRegistry<int, int>;
}  // namespace

TEST(PipelineRegistry, RegisterLookupAndCaseSensitivity) {
    IntRegistry reg;
    reg.Register("Foo", [](int x) { return x + 1; });
    const StatusOr<int> r = reg.CreateByName("Foo", 4);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(StatusOr<int>(r).value(), 5);
    const StatusOr<int> miss = reg.CreateByName("foo", 4);
    EXPECT_EQ(miss.status().code(), kNotFound);
    EXPECT_EQ(miss.status().message(), "; name:foo\n");
}

TEST(PipelineRegistry, QualifiedNamesAndUnregister) {
    IntRegistry reg;
    auto undo = reg.Register("::zvpipe::Foo", [](int) { return 1; });
    EXPECT_TRUE(reg.IsRegistered("zvpipe::Foo"));
    EXPECT_TRUE(reg.IsRegistered("Foo"));
    std::function<int(int)> copied;
    undo();
    EXPECT_FALSE(reg.IsRegistered("zvpipe::Foo"));
    EXPECT_FALSE(reg.IsRegistered("Foo"));

    // A short name registered first keeps its entry.
    reg.Register("Bar", [](int) { return 1; });
    reg.Register("::zvpipe::Bar", [](int) { return 2; });
    EXPECT_EQ(StatusOr<int>(reg.CreateByName("Bar", 0)).value(), 1);
    EXPECT_EQ(StatusOr<int>(reg.CreateByName("zvpipe::Bar", 0)).value(), 2);
    // Other namespaces keep their qualification, also those nested in or around zvpipe.
    reg.Register("::other::Baz", [](int) { return 3; });
    EXPECT_FALSE(reg.IsRegistered("Baz"));
    reg.Register("::zvpipe::inner::Qux", [](int) { return 4; });
    reg.Register("::outer::zvpipe::Quux", [](int) { return 5; });
    EXPECT_FALSE(reg.IsRegistered("Qux"));
    EXPECT_FALSE(reg.IsRegistered("Quux"));
    EXPECT_TRUE(reg.IsRegistered("zvpipe::inner::Qux"));
}

TEST(PipelineRegistry, ResolveName) {
    IntRegistry reg;
    EXPECT_EQ(reg.ResolveName("a.b", "Foo"), "Foo");
    reg.Register("::a::Foo", [](int) { return 0; });
    EXPECT_EQ(reg.ResolveName("a.b", "Foo"), "a::Foo");
    reg.Register("::a::b::Foo", [](int) { return 0; });
    EXPECT_EQ(reg.ResolveName("a.b", "Foo"), "a::b::Foo");
    EXPECT_EQ(reg.ResolveName("a.b", ".Foo"), "Foo");
    EXPECT_EQ(reg.ResolveName("", "x.Foo"), "x::Foo");
}

TEST(PipelineRegistry, GlobalIsOnePerSignature) {
    auto* a = FunctionRegistry<int, int>::Global();
    EXPECT_EQ(a, (FunctionRegistry<int, int>::Global()));
    EXPECT_NE((void*)a, (void*)FunctionRegistry<std::string>::Global());
    // A factory may use the registry itself: it runs outside the lock.
    auto undo = a->Register("KvRegistryTestRecursive", [](int x) {
        return x > 0 ? StatusOr<int>(FunctionRegistry<int, int>::Global()->CreateByName(
                                         "KvRegistryTestRecursive", x - 1))
                               .value() +
                           1
                     : 0;
    });
    EXPECT_EQ(StatusOr<int>(a->CreateByName("KvRegistryTestRecursive", 3)).value(), 3);
    undo();
}

// A factory runs on its own copy, outside the lock: one that takes its own name away while it
// runs still finishes with what it holds, and after that the name is gone and nothing is called.
TEST(PipelineRegistry, FactoryOutlivesItsUnregistration) {
    IntRegistry reg;
    IntRegistry::UnregisterAction undo;
    int calls = 0;
    undo = reg.Register("Once", [&undo, &calls, held = std::make_shared<int>(41)](int x) {
        ++calls;
        undo();
        return *held + x;
    });
    const StatusOr<int> first = reg.CreateByName("Once", 1);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(StatusOr<int>(first).value(), 42);
    EXPECT_FALSE(reg.IsRegistered("Once"));
    EXPECT_EQ(reg.CreateByName("Once", 1).status().code(), kNotFound);
    EXPECT_EQ(reg.CreateByName("once", 1).status().code(), kNotFound);
    EXPECT_EQ(calls, 1);
}

TEST(PipelineRegistryDeathTest, BrokenRegistrationsEnd) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            IntRegistry reg;
            reg.Register("zvpipe::Foo", [](int) { return 0; });
        },
        "must be either fully qualified");
    EXPECT_DEATH(
        {
            IntRegistry reg;
            reg.Register("Foo", [](int) { return 0; });
            reg.Register("Foo", [](int) { return 0; });
        },
        "Function with name  Foo  already registered.");
    GTEST_FLAG_SET(death_test_style, style);
}
