// Pointer and priority queues: order, time-outs, back-pressure and the "que" report.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "plugins/common/os/test/ConsoleCapture.h"
#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

class Osa_Que : public OsaModules {};

// The report in a file, plain text.
std::string reportOf(ZVIVS_SDK_Osa_QueHndl q, const TempDir& dir) {
    std::string path = dir.file("que.txt");
    unlink(path.c_str());
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    ZVIVS_SDK_Osa_QueDebug(q, &prm);
    return readFile(path);
}

// The report on a terminal console, where its counts carry their colours.
std::string reportOnTerminal(ZVIVS_SDK_Osa_QueHndl q) {
    ConsoleCapture out(ConsoleCapture::terminal);
    EXPECT_TRUE(out.ready());
    ZVIVS_SDK_DebugPrm prm = reportTo("");
    prm.path = nullptr;
    ZVIVS_SDK_Osa_QueDebug(q, &prm);
    return out.text();
}

void* tag(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

// How many times a getter found the queue empty (and went to wait), from its report row.
int emptyCount(ZVIVS_SDK_Osa_QueHndl q, const TempDir& dir) {
    std::string text = reportOf(q, dir);
    size_t name = text.find("|latest-order");
    if (name == std::string::npos) return -1;
    size_t row = text.rfind('\n', name);
    std::vector<std::string> cols;
    size_t at = text.find('|', row == std::string::npos ? 0 : row);  // the log's tag comes first
    for (int i = 0; i < 14 && at != std::string::npos; ++i) {
        size_t next = text.find('|', at + 1);
        cols.push_back(text.substr(at + 1, next == std::string::npos ? 0 : next - at - 1));
        at = next;
    }
    return cols.size() > 11 ? atoi(cols[11].c_str()) : -1;
}

}  // namespace

TEST_F(Osa_Que, fullQueueRefusesWithoutWaitAndCountsIt) {
    TempDir dir;
    ZVIVS_SDK_Osa_QueHndl q = makeQue(4, "plain");
    for (uintptr_t i = 1; i <= 4; ++i) EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(i), 0));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_QuePut(q, tag(5), 0));
    EXPECT_EQ(-2, ZVIVS_SDK_Osa_QuePut(q, tag(5), 30));
    EXPECT_EQ(4u, ZVIVS_SDK_Osa_QueGetCount(q));
    EXPECT_EQ(4u, ZVIVS_SDK_Osa_QueGetSize(q));
    std::string row = reportOf(q, dir);
    // put total 6, ok 4, fail 2 (33%; in red on a terminal), full 2 (one per attempt while full).
    EXPECT_NE(std::string::npos, row.find("|         6|         4|         2(33%)|")) << row;
    EXPECT_EQ(std::string::npos, row.find('\033')) << row;
    EXPECT_NE(std::string::npos, reportOnTerminal(q).find(
                                     "|         6|         4|\033[0;32;31m         2(33%)\033[m|"));
    EXPECT_NE(std::string::npos, row.find("|         2|         0|")) << row;

    for (uintptr_t i = 1; i <= 4; ++i) {
        void* e = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
        EXPECT_EQ(tag(i), e);
    }
    void* e = tag(99);
    EXPECT_EQ(-2, ZVIVS_SDK_Osa_QueGet(q, &e, 50));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
    EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
    row = reportOf(q, dir);
    EXPECT_NE(std::string::npos,
              row.find("|         6|         4|         2(33%)|         2|         2|"))
        << row;

    ZVIVS_SDK_DebugPrm reset = reportTo("", 1);
    reset.path = nullptr;
    ZVIVS_SDK_Osa_QueDebug(q, &reset);
    row = reportOf(q, dir);
    EXPECT_NE(std::string::npos, row.find("|         0|         0|         0( 0%)|")) << row;
    {
        LogCapture log;
        int32_t flag = 1;
        reset.cmd = 0;
        reset.param = &flag;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDebug(q, &reset));
        EXPECT_TRUE(log.has("Total Que cnt:"));
        reset.cmd = 5;
        EXPECT_EQ(-1, ZVIVS_SDK_Osa_QueDebug(q, &reset));
        EXPECT_TRUE(log.has("Invalid cmd:0x5"));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
}

// Many put at once go in their order and count as that many puts; on a full queue the put stops
// at the first that does not fit, with the single put's result, and says how many went in.
TEST_F(Osa_Que, manyPutAtOnceKeepTheirOrderAndStopWhereTheQueueIsFull) {
    TempDir dir;
    ZVIVS_SDK_Osa_QueHndl q = makeQue(4, "many");
    void* const three[] = {tag(1), tag(2), tag(3)};
    uint32_t put = 99;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePutMany(q, three, 0, 0, &put));
    EXPECT_EQ(0u, put);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePutMany(q, three, 3, 0, &put));
    EXPECT_EQ(3u, put);
    void* const more[] = {tag(4), tag(5), tag(6)};
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_QuePutMany(q, more, 3, 0, &put));
    EXPECT_EQ(1u, put);
    EXPECT_EQ(-2, ZVIVS_SDK_Osa_QuePutMany(q, more + 1, 2, 30, &put));
    EXPECT_EQ(0u, put);
    // put total 3 + 2 + 1, ok 4, fail 2, full 2: as the same single puts would count
    EXPECT_NE(std::string::npos, reportOf(q, dir).find("|         6|         4|         2(33%)|"));
    for (uintptr_t i = 1; i <= 4; ++i) {
        void* e = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
        EXPECT_EQ(tag(i), e);
    }
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
}

// A getter asleep on an empty queue wakes for a put of many; a put of more than the queue holds
// waits for getters and goes in whole.
TEST_F(Osa_Que, aPutOfManyWakesGettersAndWaitsForRoom) {
    for (int32_t wakeLatest : {0, 1}) {
        SCOPED_TRACE(wakeLatest);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(2, "room", wakeLatest);
        std::vector<void*> got;
        std::thread getter([&] {
            for (int i = 0; i < 5; ++i) {
                void* e = nullptr;
                if (ZVIVS_SDK_Osa_QueGet(q, &e, 10000) != 0) return;
                got.push_back(e);
            }
        });
        void* const five[] = {tag(1), tag(2), tag(3), tag(4), tag(5)};
        uint32_t put = 0;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePutMany(q, five, 5, 10000, &put));
        getter.join();
        EXPECT_EQ(5u, put);
        EXPECT_EQ(std::vector<void*>(five, five + 5), got);
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
    }
}

// Taking many takes what is queued now, in order, up to the number asked, never waits, counts
// as that many gets, and makes room for a putter asleep on the full queue.
TEST_F(Osa_Que, manyTakenAtOnceComeInOrderWithoutWaitingAndMakeRoom) {
    TempDir dir;
    ZVIVS_SDK_Osa_QueHndl q = makeQue(3, "take");
    void* got[4] = {};
    EXPECT_EQ(0u, ZVIVS_SDK_Osa_QueGetMany(q, got, 4));  // empty: nothing, at once
    for (uintptr_t i = 1; i <= 3; ++i) ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(i), 0));
    std::thread putter([&] { EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(4), 10000)); });
    EXPECT_EQ(2u, ZVIVS_SDK_Osa_QueGetMany(q, got, 2));
    EXPECT_EQ(tag(1), got[0]);
    EXPECT_EQ(tag(2), got[1]);
    putter.join();  // woken by the room the take made
    EXPECT_EQ(2u, ZVIVS_SDK_Osa_QueGetMany(q, got, 4));
    EXPECT_EQ(tag(3), got[0]);
    EXPECT_EQ(tag(4), got[1]);
    EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
    // puts 4 of 4, gets 4 of 4: the empty take counts nothing
    const std::string row =
        "|         4|         4|         0( 0%)|         4|         4|         0( 0%)|";
    EXPECT_NE(std::string::npos, reportOf(q, dir).find(row)) << reportOf(q, dir);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
}

// Ids count up from the module's start in creation order and are never reused; a row's last
// column is the time since that queue's previous row or its creation; a report to a file leaves
// standard output as it found it.
TEST_F(Osa_Que, reportRowsCarryCreationOrderIdsAndTheTimeSinceTheLastRow) {
    TempDir dir;
    struct stat before {};
    ASSERT_EQ(0, fstat(STDOUT_FILENO, &before));
    const auto start = std::chrono::steady_clock::now();
    ZVIVS_SDK_Osa_QueHndl a = makeQue(2, "ids-a");
    ZVIVS_SDK_Osa_QueHndl b = makeQue(2, "ids-b");
    std::string text = reportOf(nullptr, dir);
    // id, name, length, count, put total/ok/fail, get total/ok/fail, full, empty, consumed
    std::vector<std::string> ra = fieldsOf(text, "|ids-a "), rb = fieldsOf(text, "|ids-b ");
    ASSERT_EQ(13u, ra.size()) << text;
    ASSERT_EQ(13u, rb.size()) << text;
    EXPECT_EQ(atoi(ra[0].c_str()) + 1, atoi(rb[0].c_str()));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(a));
    ZVIVS_SDK_Osa_QueHndl c = makeQue(2, "ids-c");
    ZVIVS_SDK_Osa_Msleep(30);
    text = reportOf(nullptr, dir);
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    std::vector<std::string> rc = fieldsOf(text, "|ids-c ");
    ASSERT_EQ(13u, rc.size()) << text;
    EXPECT_EQ(atoi(rb[0].c_str()) + 1, atoi(rc[0].c_str()))
        << "the deleted queue's id is not reused";
    const long long consumed = atoll(rc[12].c_str());
    EXPECT_GE(consumed, 30) << text;
    EXPECT_LE(consumed, took + 1) << text;
    struct stat after {};
    ASSERT_EQ(0, fstat(STDOUT_FILENO, &after));
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino) << "standard output is back where it was";
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(b));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(c));
}

TEST_F(Osa_Que, countColourFollowsTheQueueNaming) {
    TempDir dir;
    struct Case {
        const char* name;
        uint32_t held;
        bool red;
    } cases[] = {
        {"pool_emptyQ", 8, false}, {"pool_emptyQ", 7, true}, {"pool_fullQ", 0, false},
        {"pool_fullQ", 1, true},   {"other", 0, false},      {"other", 8, false},
        {"other", 3, true},
    };
    for (const Case& c : cases) {
        ZVIVS_SDK_Osa_QueHndl q = makeQue(8, c.name);
        for (uint32_t i = 0; i < c.held; ++i) ZVIVS_SDK_Osa_QuePut(q, tag(i + 1), 0);
        char expect[64];
        snprintf(expect, sizeof(expect), "|    8|%s%5u\033[m|", c.red ? "\033[0;32;31m" : "\033[m",
                 c.held);
        EXPECT_NE(std::string::npos, reportOnTerminal(q).find(expect)) << c.name << " " << c.held;
        void* e;
        while (ZVIVS_SDK_Osa_QueGet(q, &e, 0) == 0) {
        }
        ZVIVS_SDK_Osa_QueDelete(q);
    }
}

TEST_F(Osa_Que, producersKeepTheirOrderUnderBackPressure) {
    // Puts and gets here wait without a time-out.
    HangWatch watch(std::chrono::seconds(120), "the producers under back-pressure");
    constexpr int kProducers = 4;
    constexpr int kItems = 5000;
    ZVIVS_SDK_Osa_QueHndl q = makeQue(3, "handover");
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([q, p] {
            for (int i = 0; i < kItems; ++i)
                ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(((uintptr_t)p << 20) | (uintptr_t)i),
                                                  ZVIVS_SDK_WAIT_FOREVER));
        });
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kItems; ++n) {
        void* e = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, ZVIVS_SDK_WAIT_FOREVER));
        uintptr_t v = reinterpret_cast<uintptr_t>(e);
        int p = (int)(v >> 20);
        ASSERT_LT(p, kProducers);
        ASSERT_EQ(next[p], (int)(v & 0xFFFFF)) << "producer " << p;
        next[p]++;
    }
    for (auto& t : producers) t.join();
    EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
    ZVIVS_SDK_Osa_QueDelete(q);
}

TEST_F(Osa_Que, priorityQueueReturnsHighestFirst) {
    struct Case {
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;
    } cases[] = {
        {{1, 5, 3}, {5, 3, 1}},
        {{9, 5, 1, 7}, {9, 7, 5, 1}},
        {{1, 0xFFFFFFFFu, 2}, {0xFFFFFFFFu, 2, 1}},
        {{4, 4, 8, 0, 6, 2, 8}, {8, 8, 6, 4, 4, 2, 0}},
    };
    for (const Case& c : cases) {
        ZVIVS_SDK_Osa_QuePriHndl q = makePrio(8, 1);
        for (uint32_t p : c.in) ZVIVS_SDK_Osa_QuePutWithPrio(q, tag(p + 1ull), (uint32_t)-1, p);
        for (uint32_t p : c.out) {
            void* e = nullptr;
            EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGetWithPrio(q, &e, (uint32_t)-1));
            EXPECT_EQ(tag(p + 1ull), e);
        }
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDeleteWithPrio(q));
    }

    // Flag 0: a plain FIFO queue, the priority is ignored.
    ZVIVS_SDK_Osa_QuePriHndl fifo = makePrio(4, 0);
    ZVIVS_SDK_Osa_QuePutWithPrio(fifo, tag(1), (uint32_t)-1, 1);
    ZVIVS_SDK_Osa_QuePutWithPrio(fifo, tag(2), (uint32_t)-1, 9);
    void* e = nullptr;
    ZVIVS_SDK_Osa_QueGetWithPrio(fifo, &e, (uint32_t)-1);
    EXPECT_EQ(tag(1), e);
    ZVIVS_SDK_Osa_QueGetWithPrio(fifo, &e, (uint32_t)-1);
    EXPECT_EQ(tag(2), e);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDeleteWithPrio(fifo));
}

TEST_F(Osa_Que, fullPriorityQueueBlocksThePutterUntilAGet) {
    LogCapture log;
    ZVIVS_SDK_Osa_QuePriHndl q = makePrio(2, 1);
    ZVIVS_SDK_Osa_QuePutWithPrio(q, tag(1), (uint32_t)-1, 1);
    ZVIVS_SDK_Osa_QuePutWithPrio(q, tag(2), (uint32_t)-1, 2);
    std::atomic<bool> done{false};
    std::thread putter([&] {
        ZVIVS_SDK_Osa_QuePutWithPrio(q, tag(3), (uint32_t)-1, 3);
        done = true;
    });
    for (int i = 0; i < 10000 && !log.has("msgq is full!!!, prioQ wait until ok!"); ++i)
        ZVIVS_SDK_Osa_Msleep(1);
    EXPECT_TRUE(log.has("msgq is full!!!, prioQ wait until ok!"));
    EXPECT_FALSE(done.load());
    void* e = nullptr;
    ZVIVS_SDK_Osa_QueGetWithPrio(q, &e, (uint32_t)-1);
    EXPECT_EQ(tag(2), e);
    putter.join();
    ZVIVS_SDK_Osa_QueGetWithPrio(q, &e, (uint32_t)-1);
    EXPECT_EQ(tag(3), e);
    ZVIVS_SDK_Osa_QueGetWithPrio(q, &e, (uint32_t)-1);
    EXPECT_EQ(tag(1), e);
    ZVIVS_SDK_Osa_QueDeleteWithPrio(q);
}

TEST_F(Osa_Que, cancelledGetterLeavesTheQueueUsable) {
    // The join waits for the cancel to end the getter's wait, which has no time-out.
    HangWatch watch(std::chrono::seconds(120), "the cancelled getter");
    // A queue that wakes its latest getter first keeps no trace of the cancelled one either: the
    // put below would otherwise wake a waiter that is gone.
    for (int32_t wakeLatest : {0, 1}) {
        SCOPED_TRACE(wakeLatest);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(2, "cancel", wakeLatest);
        pthread_t th;
        std::atomic<bool> started{false};
        struct Arg {
            ZVIVS_SDK_Osa_QueHndl q;
            std::atomic<bool>* started;
        } arg{q, &started};
        pthread_create(
            &th, nullptr,
            [](void* p) -> void* {
                Arg* a = static_cast<Arg*>(p);
                *a->started = true;
                void* e;
                ZVIVS_SDK_Osa_QueGet(a->q, &e, ZVIVS_SDK_WAIT_FOREVER);
                return nullptr;
            },
            &arg);
        for (int i = 0; i < 10000 && !started; ++i) ZVIVS_SDK_Osa_Msleep(1);
        EXPECT_TRUE(started.load());
        ZVIVS_SDK_Osa_Msleep(20);
        pthread_cancel(th);
        pthread_join(th, nullptr);
        // The queue's mutex was released by the clean-up handler.
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(1), 0));
        void* e = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
        ZVIVS_SDK_Osa_QueDelete(q);
    }
}

// A queue that wakes its latest getter first hands each element to the getter that began to
// wait last: the worker of a pool that has just finished, whose processor is still awake.
TEST_F(Osa_Que, aPutWakesTheGetterThatWaitedLast) {
    TempDir dir;
    ZVIVS_SDK_Osa_QueHndl q = makeQue(4, "latest-order", 1);
    std::atomic<int> gotFirst{0}, gotSecond{0};
    auto waitEmpty = [&](int n) {
        for (int i = 0; i < 1000 && emptyCount(q, dir) < n; ++i) ZVIVS_SDK_Osa_Msleep(10);
        return emptyCount(q, dir) >= n;
    };
    std::thread first([&] {
        void* e = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(q, &e, 10000) == 0) gotFirst = (int)(uintptr_t)e;
    });
    EXPECT_TRUE(waitEmpty(1));
    std::thread second([&] {
        void* e = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(q, &e, 10000) == 0) gotSecond = (int)(uintptr_t)e;
    });
    EXPECT_TRUE(waitEmpty(2));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(7), 0));
    second.join();
    EXPECT_EQ(7, gotSecond.load());
    EXPECT_EQ(0, gotFirst.load()) << "the getter waiting longest is still waiting";
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(8), 0));
    first.join();
    EXPECT_EQ(8, gotFirst.load());
    ZVIVS_SDK_Osa_QueDelete(q);
}

// Many waiting getters, items trickling in: every item leaves exactly once, whether its getter
// found it queued or was woken for it, and the counters add up.
TEST_F(Osa_Que, manyWaitingGettersEachTakeEveryItemOnce) {
    constexpr int kGetters = 10;
    constexpr int kItems = 20000;
    // Kind 0 a plain queue, kind 1 a priority queue, kind 2 a queue that wakes its latest getter
    // first (their waits run out and begin again all the time).
    ZVIVS_SDK_Osa_QueHndl plain = makeQue(8, "trickle"), latest = makeQue(8, "latest", 1);
    ZVIVS_SDK_Osa_QuePriHndl pq = makePrio(8, 1);
    for (int kind = 0; kind < 3; ++kind) {
        // The priority queue's gets and puts wait without a time-out: a lost item or wake ends
        // the process here instead of stalling the run. The timed getters give up a little
        // earlier, so a lost item of theirs is reported by the checks below.
        HangWatch watch(std::chrono::seconds(180), "a round of the waiting getters");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        ZVIVS_SDK_Osa_QueHndl q = kind == 2 ? latest : plain;
        std::vector<std::atomic<int>> seen(kItems);
        std::atomic<int> taken{0};
        std::atomic<int> timedOut{0};
        std::vector<std::thread> getters;
        for (int g = 0; g < kGetters; ++g)
            getters.emplace_back([&] {
                for (;;) {
                    void* e = nullptr;
                    if (kind != 1) {
                        int r = ZVIVS_SDK_Osa_QueGet(q, &e, 5);
                        if (r == -2) {
                            EXPECT_EQ(nullptr, e);
                            timedOut++;
                            if (taken.load() >= kItems) return;
                            if (std::chrono::steady_clock::now() > giveUp) return;
                            continue;
                        }
                        ASSERT_EQ(0, r);
                    } else {
                        ASSERT_EQ(0, ZVIVS_SDK_Osa_QueGetWithPrio(pq, &e, ZVIVS_SDK_WAIT_FOREVER));
                    }
                    uintptr_t v = reinterpret_cast<uintptr_t>(e);
                    if (v == 0) return;  // end mark of the priority round
                    ASSERT_LE(v, (uintptr_t)kItems);
                    seen[v - 1]++;
                    taken++;
                }
            });
        for (int i = 1; i <= kItems; ++i) {
            if (kind != 1) {
                ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag((uintptr_t)i), ZVIVS_SDK_WAIT_FOREVER));
            } else {
                ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePutWithPrio(pq, tag((uintptr_t)i),
                                                          ZVIVS_SDK_WAIT_FOREVER, 1));
            }
            if (i % 64 == 0) std::this_thread::yield();  // gaps: getters go to sleep in between
        }
        if (kind == 1) {
            for (int g = 0; g < kGetters; ++g)
                ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePutWithPrio(pq, nullptr, ZVIVS_SDK_WAIT_FOREVER, 0));
        }
        for (auto& t : getters) t.join();
        EXPECT_EQ(kItems, taken.load()) << "kind " << kind;
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(1, seen[i].load()) << "item " << i + 1 << " kind " << kind;
        if (kind != 1) {
            EXPECT_GE(timedOut.load(), kGetters);
        }
    }
    for (ZVIVS_SDK_Osa_QueHndl q : {plain, latest}) {
        EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
        ZVIVS_SDK_Osa_QueDelete(q);
    }
    ZVIVS_SDK_Osa_QueDeleteWithPrio(pq);
}
