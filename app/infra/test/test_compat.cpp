#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/infra/CompatFile.h"
#include "app/infra/CompatMutex.h"
#include "app/infra/CompatThread.h"
#include "app/infra/CompatTime.h"
#include "app/infra/CompatTimer.h"
#include "app/infra/CompatVersion.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Log.h"
#include "shared/base/ScopedLogLevel.h"
#include "shared/base/Thread.h"
#include "shared/base/test/Capture.h"
#include "shared/base/test/ScopedTimeZone.h"

using kv::test::captured;

namespace {

struct Counter {
    void tick(unsigned long param) {
        sum += param;
        ++ticks;
    }
    std::atomic<unsigned long> sum{0};
    std::atomic<int> ticks{0};
};

std::atomic<unsigned long> g_freeSum{0};
std::atomic<int> g_freeTicks{0};
void freeTick(unsigned long param) {
    g_freeSum += param;
    ++g_freeTicks;
}

}  // namespace

TEST(Compat_File, forwardsAndTurnsFailuresIntoZero) {
    kv::test::ScopedCameraRoot root;
    ::CFile file;
    char buf[8];
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);  // not open: the library's -1 becomes 0
    EXPECT_EQ(file.Write("x", 1), 0u);
    std::string path = root.path() + "/compat.txt";
    ASSERT_TRUE(file.Open(path.c_str(), 0x2 | 0x1000));
    EXPECT_TRUE(file.IsOpened());
    EXPECT_EQ(file.Write("hello", 5), 5u);
    EXPECT_EQ(file.Seek(0, 0), 0u);
    EXPECT_EQ(file.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(file.Seek(0, 2), 5u);  // a seek between reading and writing the stream
    EXPECT_EQ(file.Write(" more", 5), 5u);
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.Puts("\nline\n"), 6);
    file.Flush();  // on disk before the close
    {
        std::FILE* reader = std::fopen(path.c_str(), "rb");
        ASSERT_NE(reader, nullptr);
        char seen[16] = {};
        EXPECT_EQ(std::fread(seen, 1, sizeof seen, reader), 16u);
        std::fclose(reader);
        EXPECT_EQ(std::string(seen, 16), "hello more\nline\n");
    }
    EXPECT_EQ(file.Seek(11, 0), 11u);
    char line[6] = {};  // exactly the line and its NUL
    ASSERT_EQ(file.Gets(line, sizeof line), line);
    EXPECT_STREQ(line, "line\n");
    file.Close();
    EXPECT_TRUE(::CFile::Access(path.c_str(), 0));
    EXPECT_TRUE(::CFile::Rename(path.c_str(), (path + ".old").c_str()));

    ::CFileFind find;
    ASSERT_TRUE(find.FindFile((root.path() + "/*").c_str()));
    bool seen = false;
    do {
        seen = seen || find.GetFileName() == "compat.txt.old";
    } while (find.FindNextFile());
    find.Close();
    EXPECT_TRUE(seen);

    EXPECT_TRUE(::CFile::Remove((path + ".old").c_str()));
    EXPECT_FALSE(::CFile::Access((path + ".old").c_str(), 0));
    EXPECT_TRUE(::CFile::MakeDirectory((root.path() + "/dir").c_str()));
    EXPECT_TRUE(::CFile::Access((root.path() + "/dir").c_str(), 0));
    uint64_t available = 0, total = 0, free = 0;
    EXPECT_TRUE(::CFile::StatFS(root.path().c_str(), available, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(::CFile::StatFS((root.path() + "/none").c_str(), available, total, free));
}

TEST(Compat_Timer, nullAndMemberProcedures) {
    ::CTimer empty("empty");
    EXPECT_TRUE(empty.Start(nullptr, 0, 0, 0, 1000));  // runs, calls nothing
    EXPECT_TRUE(empty.StopAndWait());

    g_freeSum = 0;
    g_freeTicks = 0;
    ::CTimer plain("plain");
    ASSERT_TRUE(plain.Start(&freeTick, 0, 0, 7, 1000));  // a one-shot, due at once
    for (int i = 0; i < 30000 && g_freeTicks < 1; ++i) ::CThread::Sleep(1);
    EXPECT_TRUE(plain.StopAndWait());
    EXPECT_EQ(g_freeTicks, 1);
    EXPECT_EQ(g_freeSum, 7u);

    Counter counter;
    ::CTimer member("member");
    ASSERT_TRUE(member.Start(&Counter::tick, &counter, 0, 10, 5, 1000));
    for (int i = 0; i < 30000 && counter.ticks < 2; ++i) ::CThread::Sleep(1);
    EXPECT_TRUE(member.IsStarted());
    EXPECT_TRUE(member.StopAndWait());
    EXPECT_FALSE(member.IsStarted());
    EXPECT_EQ(counter.sum, 5u * counter.ticks);
    EXPECT_FALSE(member.Stop(false));

    std::string out = captured([] { ::CTimerManager::instance()->DumpTimers(); });
    EXPECT_NE(out.find("Timers: ("), std::string::npos);
    EXPECT_EQ(::CTimerManager::instance(), ::CTimerManager::instance());
}

// Stopping a pending one-shot can run it at once (callNow) or drop it.
TEST(Compat_Timer, stopRunsOrDropsAPendingOneShot) {
    g_freeSum = 0;
    g_freeTicks = 0;
    ::CTimer now("now");
    ASSERT_TRUE(now.Start(&freeTick, 600000, 0, 3, 1000));  // due in ten minutes
    EXPECT_TRUE(now.Stop(true));
    for (int i = 0; i < 30000 && g_freeTicks < 1; ++i) ::CThread::Sleep(1);
    EXPECT_TRUE(now.StopAndWait());
    EXPECT_EQ(g_freeTicks, 1);
    EXPECT_EQ(g_freeSum, 3u);

    ::CTimer dropped("dropped");
    ASSERT_TRUE(dropped.Start(&freeTick, 600000, 0, 5, 1000));
    EXPECT_TRUE(dropped.Stop(false));
    EXPECT_FALSE(dropped.IsStarted());
    EXPECT_TRUE(dropped.StopAndWait());
    EXPECT_EQ(g_freeTicks, 1);
    EXPECT_EQ(g_freeSum, 3u);
}

TEST(Compat_Mutex, typesAndSemaphore) {
    ::CMutex recursive(::CMutex::mutexRecursive);
    EXPECT_TRUE(recursive.Enter());
    EXPECT_TRUE(recursive.Enter());
    EXPECT_TRUE(recursive.Leave());
    EXPECT_TRUE(recursive.Leave());

    ::CMutex plain(::CMutex::mutexFast);
    ASSERT_TRUE(plain.Enter());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        plain.Enter();
        entered = true;
        plain.Leave();
    });
    ::CThread::Sleep(20);
    EXPECT_FALSE(entered);
    plain.Leave();
    other.join();
    EXPECT_TRUE(entered);

    ::CSemaphore sem(0);
    std::thread poster([&] { sem.Post(); });
    EXPECT_EQ(sem.Pend(), 0);
    poster.join();

    // A successful wait takes one count, whatever an earlier call left in errno.
    ::CSemaphore two(2);
    errno = EINTR;
    EXPECT_EQ(two.Pend(), 0);
    EXPECT_EQ(two.Pend(), 0);

    // Its initial count is all a semaphore gives: a third wait needs a post.
    std::atomic<bool> taken{false};
    std::thread third([&] {
        two.Pend();
        taken = true;
    });
    ::CThread::Sleep(20);
    EXPECT_FALSE(taken);
    two.Post();
    third.join();
    EXPECT_TRUE(taken);
}

// A wait that a signal interrupts goes on waiting: only a post ends it, with 0.
TEST(Compat_Mutex, aPendInterruptedByASignalWaitsOn) {
    struct sigaction quiet = {}, before = {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no restart: the wait returns EINTR
    ASSERT_EQ(sigaction(SIGUSR2, &quiet, &before), 0);
    ::CSemaphore sem(0);
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        result = sem.Pend();
        done = true;
    });
    const pthread_t target = waiter.native_handle();
    for (int i = 0; i < 50; ++i) {
        pthread_kill(target, SIGUSR2);
        ::CThread::Sleep(2);
    }
    EXPECT_FALSE(done);
    sem.Post();
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, 0);
    sigaction(SIGUSR2, &before, nullptr);
}

// A busy mutex at destruction is not logged: the C library's assertion names the unit's source.
TEST(Compat_MutexDeathTest, destroyingAHeldMutexEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* mutex = new ::CMutex(::CMutex::mutexFast);
            mutex->Enter();
            delete mutex;
        },
        "Src/Mutex:[0-9]+: CMutex::~CMutex\\(\\): Assertion `ret == 0' failed");
}

TEST(Compat_Time, cLibraryCalendar) {
    kv::test::ScopedTimeZone zone("UTC0");
    EXPECT_EQ(::CTime::earliest.year, 2000);
    EXPECT_EQ(::CTime::latest.year, 2038);
    EXPECT_EQ(::CTime::latest.makeTime() - ::CTime::earliest.makeTime(), 1199232000u);
    ::CTime t;
    t.set(2026, 2, 30, 9, 5, 7);  // normalised by the C library: March 2
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 2);
    EXPECT_TRUE(t >= ::CTime::earliest);
    EXPECT_TRUE(t <= ::CTime::latest);
    EXPECT_FALSE(::CTime::earliest >= t);
    EXPECT_FALSE(::CTime::latest <= t);
    const ::CTime same = t;  // an equal time is neither earlier nor later
    EXPECT_TRUE(same >= t);
    EXPECT_TRUE(same <= t);
    char buf[64];
    t.format(buf, "yyyy/MM/dd HH:mm:ss");
    EXPECT_STREQ(buf, "2026-03-02 09:05:07");
    t.format(nullptr, "yyyy");  // logged, nothing written
    t.format(buf, nullptr);
    EXPECT_STREQ(buf, "2026-03-02 09:05:07");
    ::CTime back(t.makeTime());
    EXPECT_EQ(back.hour, 9);
    ::CTime empty;  // all zero, DST flag unset
    EXPECT_EQ(std::vector<int>({empty.year, empty.month, empty.day, empty.wday, empty.hour,
                                empty.minute, empty.second, empty.isdst}),
              std::vector<int>({0, 0, 0, 0, 0, 0, 0, -1}));
    ::CTime before;
    before.set(1960, 1, 1, 0, 0, 0);
    EXPECT_EQ(before.makeTime(), 0u);
    EXPECT_GE(::CTime::getCurrentTime().year, 2024);
    EXPECT_EQ(::CTime::getDateOrder(), 0);
}

// Times are local times whose daylight saving the C library decides: a summer time keeps its
// hour and stands for the UTC second one hour earlier than in winter.
TEST(Compat_Time, summerTimeIsDecidedByTheCLibrary) {
    kv::test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ::CTime summer;
    summer.set(2026, 7, 1, 12, 0, 0);
    EXPECT_EQ(summer.hour, 12);
    EXPECT_EQ(summer.isdst, 1);
    EXPECT_EQ(summer.makeTime(), 1782900000u);  // 2026-07-01 10:00:00 UTC
    ::CTime winter;
    winter.set(2026, 1, 15, 12, 0, 0);
    EXPECT_EQ(winter.hour, 12);
    EXPECT_EQ(winter.makeTime(), 1768474800u);  // 2026-01-15 11:00:00 UTC
}

TEST(Compat_Version, revisionsDatesAndIncludeChecks) {
    Zorvan::Infra::setLogLevel(4);
    ::CVersion v("Lib", 1, 2, 3, "Rev:1234", "May 22 2026");
    EXPECT_EQ(v.revision, 1234);
    EXPECT_EQ(v.buildMonth, 5);
    EXPECT_EQ(v.buildDay, 22);
    EXPECT_EQ(v.buildYear, 2026);
    EXPECT_EQ(::CVersion("Lib", 1, 2, 3, "77", "Xyz 1 2020").buildMonth, 13);
    EXPECT_EQ(::CVersion("Lib", 1, 2, 3, "77", "Xyz 1 2020").revision, 77);
    EXPECT_EQ(::CVersion("Lib", 1, 2, 3, "$Rev$", "May 22 2026").revision, 0);  // no number
    EXPECT_EQ(::CVersion("Lib", 1, 2, 3, nullptr, "May 22 2026").revision, 0);
    std::string out = captured([] { ::CVersion("Dirty", 1, 0, 0, "5M", "Jan 1 2026"); });
    EXPECT_NE(out.find("Some [Dirty] files are not commit to SVN server."), std::string::npos);
    EXPECT_NE(out.find(" Version:122]"), std::string::npos) << out;
    out = captured([] { ::CVersion("Clean", 1, 0, 0, "5", "Jan 1 2026"); });
    EXPECT_EQ(out.find("Some [Clean]"), std::string::npos) << out;

    // A name longer than the field keeps 31 characters and its terminator; a date text without
    // numbers leaves day and year 0.
    const ::CVersion longName("0123456789012345678901234567890123456789", 1, 0, 0, "1", "???");
    EXPECT_EQ(std::string(longName.name, strnlen(longName.name, sizeof longName.name)),
              "0123456789012345678901234567890");
    EXPECT_EQ(longName.buildMonth, 13);
    EXPECT_EQ(longName.buildDay, 0);
    EXPECT_EQ(longName.buildYear, 0);

    Zorvan::Infra::getBuildDateFromText("Dec 31 2025");
    EXPECT_EQ(Zorvan::Infra::getBuildDate().year, 2025);
    EXPECT_EQ(Zorvan::Infra::getBuildDate().month, 12);
    Zorvan::Infra::getBuildDateFromText("Dec7");  // the day follows the month at once
    EXPECT_EQ(Zorvan::Infra::getBuildDate().day, 7);
    EXPECT_EQ(Zorvan::Infra::getBuildDate().year, 0);

    // The checked tables stay for the process: each run of this case uses headers of its own.
    static int run = 0;
    const std::string shared = "repo" + std::to_string(run) + "/Shared",
                      a = "repo" + std::to_string(run) + "/A",
                      b = "repo" + std::to_string(run) + "/B",
                      c = "repo" + std::to_string(run) + "/C";
    ++run;
    const IncludeVersionEntry first[] = {{shared.c_str(), "10"}, {a.c_str(), "3"}};
    const IncludeVersionEntry second[] = {{shared.c_str(), "11"}, {b.c_str(), "4"}};
    const IncludeVersionEntry letters[] = {{c.c_str(), "r7"}};
    int owner = 0;
    out = captured([&] { EXPECT_TRUE(checkIncludeVersion(&owner, "LibA", first, 2)); });
    EXPECT_NE(out.find("]check include version:LibA\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]" + shared + " 10\n"), std::string::npos) << out;
    out = captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "LibB", second, 2)); });
    EXPECT_NE(out.find("check include version failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" LibA " + shared + " 10\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" LibB " + shared + " 11\n"), std::string::npos) << out;
    EXPECT_NE(out.find("check include version failed, assert\n"), std::string::npos);
    out = captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "LibC", letters, 1)); });
    EXPECT_NE(out.find(" LibC version error\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" " + c + " r7\n"), std::string::npos);
    // An empty revision is no number either.
    const std::string blank = c + "/Empty";
    const IncludeVersionEntry empty[] = {{blank.c_str(), ""}};
    captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "LibE", empty, 1)); });

    // A refused table stays registered: a later numeric revision of its header set disagrees.
    const IncludeVersionEntry numbered[] = {{c.c_str(), "8"}};
    out = captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "LibD", numbered, 1)); });
    EXPECT_NE(out.find(" LibC " + c + " r7\n"), std::string::npos) << out;
    // Only the first earlier table that disagrees is reported (LibB disagrees too).
    const IncludeVersionEntry third[] = {{shared.c_str(), "12"}};
    out = captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "LibF", third, 1)); });
    EXPECT_NE(out.find(" LibA " + shared + " 10\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" LibB " + shared + " 11\n"), std::string::npos) << out;
    size_t failed = 0;
    for (size_t at = out.find("check include version failed\n"); at != std::string::npos;
         at = out.find("check include version failed\n", at + 1))
        ++failed;
    EXPECT_EQ(failed, 1u) << out;
}

// The library's own table ("Infra", five header sets) is registered before the entry runs: a
// later table that names one of its header sets with another revision disagrees with it.
TEST(Compat_Version, theLibraryRegistersItsHeaderSetsAtLoad) {
    Zorvan::Infra::setLogLevel(4);
    const IncludeVersionEntry other[] = {{"app/infra/Memory", "999"}};
    int owner = 0;
    std::string out =
        captured([&] { EXPECT_FALSE(checkIncludeVersion(&owner, "Probe", other, 1)); });
    EXPECT_NE(out.find(" Infra app/infra/Memory 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Probe app/infra/Memory 999\n"), std::string::npos) << out;
    // The other header sets were registered with digit revisions: a table that repeats them
    // agrees (a malformed revision at load would stand in the list and disagree).
    const IncludeVersionEntry same[] = {{"app/infra/Infra", "1"},
                                        {"app/infra/Utils", "1"},
                                        {"app/infra/MiniInfra", "1"},
                                        {"app/infra/Component", "1"}};
    out = captured([&] { EXPECT_TRUE(checkIncludeVersion(&owner, "Agrees", same, 4)); });
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST(Compat_Thread, managerAndClocks) {
    kv::test::ScopedLogLevel info(4);
    ::CThreadManager* manager = ::CThreadManager::instance();
    EXPECT_EQ(manager, ::CThreadManager::instance());
    manager->RegisterMainThread();
    std::string text = "stale";
    EXPECT_FALSE(manager->GetTimeOutThreads(text));
    EXPECT_EQ(text, "");
    std::string out = captured([&] { manager->DumpThreads(); });
    EXPECT_NE(out.find("Main"), std::string::npos);
    // The thread that registers is the one the table shows as "Main".
    int otherId = 0;
    std::thread([&] {
        otherId = Zorvan::Infra::CThread::getCurrentThreadID();
        manager->RegisterMainThread();
    }).join();
    out = captured([&] { manager->DumpThreads(); });
    char mainRow[64];
    std::snprintf(mainRow, sizeof mainRow, "%24s   %8d  %3d  %s\n", "Main", otherId, 64, "Normal");
    EXPECT_NE(out.find(mainRow), std::string::npos) << out;
    manager->RegisterMainThread();  // back to this thread
    unsigned long long a = ::getCurrentMilliSecond();
    EXPECT_GE(::getCurrentMilliSecond(), a);
    EXPECT_GT(::getCurrentMicroSecond(), 0u);
    EXPECT_EQ(::systemCall(nullptr), 1);
}
