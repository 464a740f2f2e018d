// The worker threads of the statistics services: a stop leaves no worker running or unjoined.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/business/flowstat/StatThreads.h"

using namespace Zorvan::Intelli;

namespace {

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

// A stop returns once the pass that was running has ended: the service's owner may free what the
// passes use, and nothing is left for the end of the program to find.
TEST(StatThreads, aStopWaitsForTheRunningPass) {
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> passes{0};
    CStatThreads threads({CStatThreads::Worker{[&] {
                                                   inside = true;
                                                   waitFor([&] { return release.load(); });
                                                   ++passes;
                                                   inside = false;
                                               },
                                               [] { return 3600; }}});
    threads.start();
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    auto stopped = std::async(std::launch::async, [&] { threads.stopAndJoin(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release = true;
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(inside.load());
    EXPECT_EQ(passes.load(), 1);
    // Started again, the workers run a new pass.
    threads.start();
    EXPECT_TRUE(waitFor([&] { return passes.load() == 2; }));
    threads.stopAndJoin();
}

// A pass that stops its own service only asks; the next start joins it and runs anew.
TEST(StatThreads, aWorkerThatStopsItsOwnServiceLeavesAndStartsAgain) {
    CStatThreads* self = nullptr;
    std::atomic<int> passes{0};
    CStatThreads threads({CStatThreads::Worker{[&] {
                                                   ++passes;
                                                   self->stopAndJoin();
                                               },
                                               [] { return 3600; }}});
    self = &threads;
    threads.start();
    ASSERT_TRUE(waitFor([&] { return passes.load() == 1; }));
    threads.start();
    EXPECT_TRUE(waitFor([&] { return passes.load() == 2; }));
    threads.stopAndJoin();
}
