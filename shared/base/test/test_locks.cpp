#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/Guard.h"
#include "shared/base/Log.h"
#include "shared/base/ReadWriteMutex.h"
#include "shared/base/Semaphore.h"
#include "shared/base/Time.h"

using namespace Zorvan::Infra;

TEST(Lock_Mutex, guardsACounterAcrossThreads) {
    CMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CGuard guard(mutex);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_TRUE(mutex.enter());
    EXPECT_TRUE(mutex.leave());
}

TEST(Lock_Mutex, destroyingAHeldMutexEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setLogLevel(4);
            auto* mutex = new CMutex();
            std::thread([&] { mutex->enter(); }).join();
            delete mutex;
        },
        "assertion \\(ret == 0\\) failed in .*CMutex::~CMutex");
}

TEST(Lock_RecursiveMutex, needsAsManyLeaves) {
    CRecursiveMutex mutex;
    ASSERT_TRUE(mutex.enter());
    ASSERT_TRUE(mutex.enter());
    ASSERT_TRUE(mutex.leave());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CRecursiveGuard guard(mutex);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);  // still held once by this thread
    ASSERT_TRUE(mutex.leave());
    other.join();
    EXPECT_TRUE(entered);
}

TEST(Lock_ReadWriteMutex, readersShareWritersExclude) {
    for (auto priority : {CReadWriteMutex::priorityDefault, CReadWriteMutex::priorityWriter}) {
        CReadWriteMutex lock(priority);
        ASSERT_TRUE(lock.enterReading());
        std::atomic<bool> secondReader{false};
        std::thread([&] {
            secondReader = lock.enterReading();
            lock.leave();
        }).join();
        EXPECT_TRUE(secondReader);

        std::atomic<bool> written{false}, writeLocked{false}, writeLeft{false};
        std::thread writer([&] {
            writeLocked = lock.enterWriting();
            written = true;
            writeLeft = lock.leave();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(written);  // the reader still holds it
        EXPECT_TRUE(lock.leave());
        writer.join();
        EXPECT_TRUE(written);
        EXPECT_TRUE(writeLocked);  // taking and leaving the write lock both answer true
        EXPECT_TRUE(writeLeft);
    }
}

TEST(Lock_ReadWriteMutex, badPriorityWarnsAndUsesDefault) {
    testing::internal::CaptureStdout();
    CReadWriteMutex lock(static_cast<CReadWriteMutex::RWPriority>(5));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Input rwpriority level error, priorityDefault used!\n"), std::string::npos);
    EXPECT_TRUE(lock.enterReading());
    EXPECT_TRUE(lock.enterReading());  // readers preferred: a second read lock is granted
    EXPECT_TRUE(lock.leave());
    EXPECT_TRUE(lock.leave());
}

TEST(Lock_Semaphore, counts) {
    CSemaphore sem(0);
    EXPECT_EQ(sem.tryPend(), -1);
    EXPECT_EQ(sem.post(), 0);
    EXPECT_EQ(sem.tryPend(), 0);
    EXPECT_EQ(sem.tryPend(), -1);

    CSemaphore two(2);
    // A successful wait takes one count, whatever an earlier call left in errno.
    errno = EINTR;
    EXPECT_EQ(two.pend(), 0);
    EXPECT_EQ(two.pend(0u), 0);
    EXPECT_EQ(two.pend(0u), -1);  // one try, no sleep
}

TEST(Lock_Semaphore, timedPendGivesUpOrTakesAPost) {
    CSemaphore sem(0);
    // A time-out allows (timeout + 9) / 10 sleeps of 10 ms: 25 gives three, 1 gives one. Only
    // the lower bound is looked at, so a loaded machine cannot fail it.
    for (unsigned timeout : {25u, 1u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(sem.pend(timeout), -1);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds((timeout + 9) / 10 * 10)) << timeout;
    }
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sem.post();
    });
    EXPECT_EQ(sem.pend(60000u), 0);
    poster.join();
}

TEST(Lock_Semaphore, pendWaitsForAnotherThread) {
    CSemaphore sem(0);
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        sem.pend();
        stage = 2;
    });
    stage = 1;
    sem.post();
    waiter.join();
    EXPECT_EQ(stage, 2);
}
