#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/Guard.h"
#include "shared/base/Log.h"
#include "shared/base/ReadWriteMutex.h"
#include "shared/base/RecursiveMutex.h"
#include "shared/base/Semaphore.h"
#include "shared/base/Time.h"
#include "shared/base/test/Capture.h"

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
            // The log's line (standard output, unbuffered here: the abort flushes nothing) comes
            // before the assertion's.
            ::dup2(2, 1);
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            setLogLevel(4);
            auto* mutex = new CMutex();
            std::thread([&] { mutex->enter(); }).join();
            delete mutex;
        },
        "this:0x[0-9a-f]+ CMutex::~CMutex\\(\\) errno:EBUSY\\..*assertion \\(ret == 0\\) failed in "
        ".*CMutex::~CMutex\\(\\): Src/Infra3/Mutex\\([0-9]+\\)");
}

TEST(Lock_RecursiveMutex, destroyingAHeldMutexEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* mutex = new CRecursiveMutex();
            mutex->enter();
            delete mutex;
        },
        "assertion \\(ret == 0\\) failed in .*CRecursiveMutex::~CRecursiveMutex\\(\\): "
        "Src/Infra3/RecursiveMutex\\([0-9]+\\)");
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

namespace {

// Whether the thread with kernel id tid sleeps (state S: parked in a lock's wait); false once it
// has ended.
bool threadSleeps(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// Waits (at most a minute) until the thread parks or done becomes true; true when it parked.
bool waitParked(const std::atomic<int>& tid, const std::atomic<bool>& done) {
    for (int i = 0; i < 6000; ++i) {
        if (done) return false;
        if (tid != 0 && threadSleeps(tid)) return !done;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// A reader that comes while a writer waits for the readers to go: held back behind the writer when
// writers have priority, let in at once otherwise (the default, and a priority out of range).
TEST(Lock_ReadWriteMutex, aWaitingWriterHoldsBackNewReadersOnlyWithWriterPriority) {
    struct Case {
        int priority;
        bool readerWaitsForWriter;
    } cases[] = {{1, true}, {0, false}, {5, false}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        CReadWriteMutex lock(static_cast<CReadWriteMutex::RWPriority>(c.priority));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(lock.enterReading());
        std::atomic<int> writerTid{0}, readerTid{0}, order{0};
        std::atomic<bool> writerIn{false}, readerIn{false};
        std::atomic<int> writerAt{0}, readerAt{0};
        std::thread writer([&] {
            writerTid = static_cast<int>(syscall(SYS_gettid));
            lock.enterWriting();
            writerAt = ++order;
            writerIn = true;
            lock.leave();
        });
        ASSERT_TRUE(waitParked(writerTid, writerIn)) << c.priority;  // behind this reader
        std::thread reader([&] {
            readerTid = static_cast<int>(syscall(SYS_gettid));
            lock.enterReading();
            readerAt = ++order;
            readerIn = true;
            lock.leave();
        });
        if (c.readerWaitsForWriter) {
            EXPECT_TRUE(waitParked(readerTid, readerIn)) << "the new reader gets in first";
        } else {
            for (int i = 0; i < 6000 && !readerIn; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(readerIn) << c.priority << ": the new reader waits";
            EXPECT_FALSE(writerIn);
        }
        EXPECT_TRUE(lock.leave());
        writer.join();
        reader.join();
        if (c.readerWaitsForWriter)
            EXPECT_LT(writerAt, readerAt);
        else
            EXPECT_LT(readerAt, writerAt) << c.priority;
    }
}

// The write lock is not recursive: a thread that holds it and asks again is refused, with the
// system's reason, and still holds it once.
TEST(Lock_ReadWriteMutex, aSecondWriteLockOfTheSameThreadFails) {
    for (auto priority : {CReadWriteMutex::priorityDefault, CReadWriteMutex::priorityWriter}) {
        CReadWriteMutex lock(priority);
        ASSERT_TRUE(lock.enterWriting());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(lock.enterWriting()) << priority;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(" pthread_rwlock_wrlock called failed for errmsg:" +
                           std::string(std::strerror(EDEADLK)) + "\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(lock.leave());
        std::atomic<bool> other{false};
        std::thread([&] {
            other = lock.enterWriting();
            lock.leave();
        }).join();
        EXPECT_TRUE(other) << "one leave set it free";
    }
}

TEST(Lock_ReadWriteMutex, badPriorityWarnsAndUsesDefault) {
    testing::internal::CaptureStdout();
    CReadWriteMutex lock(static_cast<CReadWriteMutex::RWPriority>(5));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Input rwpriority level error, priorityDefault used!\n"), std::string::npos);
    // The header names the lock's source by its base name.
    EXPECT_NE(out.find(" ReadWriteMutex:"), std::string::npos) << out;
    EXPECT_EQ(out.find(".cpp:"), std::string::npos) << out;
    EXPECT_TRUE(lock.enterReading());
    EXPECT_TRUE(lock.enterReading());  // readers preferred: a second read lock is granted
    EXPECT_TRUE(lock.leave());
    EXPECT_TRUE(lock.leave());

    // Every priority above 1 is out of range; 0 and 1 are taken without a word.
    for (int priority : {2, 0, 1}) {
        std::string said = kv::test::captured(
            [&] { CReadWriteMutex other(static_cast<CReadWriteMutex::RWPriority>(priority)); });
        EXPECT_EQ(said.find("Input rwpriority level error") != std::string::npos, priority == 2)
            << priority << ": " << said;
    }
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

namespace {
std::atomic<int> g_interruptions{0};
void countInterruption(int) {
    ++g_interruptions;
}
}  // namespace

// A signal that interrupts the wait is not a failure: the wait goes on until a count comes.
TEST(Lock_Semaphore, pendWaitsOnAfterAnInterruptingSignal) {
    struct sigaction action {};
    action.sa_handler = &countInterruption;  // no SA_RESTART: the system wait returns EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    g_interruptions = 0;
    CSemaphore sem(0);
    std::atomic<int> tid{0};
    std::atomic<bool> done{false};
    std::atomic<int> result{-2};
    std::thread waiter([&] {
        tid = static_cast<int>(syscall(SYS_gettid));
        result = sem.pend();
        done = true;
    });
    ASSERT_TRUE(waitParked(tid, done));
    pthread_kill(waiter.native_handle(), SIGUSR2);
    for (int i = 0; i < 6000 && g_interruptions == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_interruptions, 1);
    EXPECT_TRUE(waitParked(tid, done)) << "waits again after the signal";
    EXPECT_EQ(sem.post(), 0);
    waiter.join();
    EXPECT_EQ(result, 0);
    sigaction(SIGUSR2, &before, nullptr);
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
