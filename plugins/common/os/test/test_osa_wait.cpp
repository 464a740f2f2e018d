// The waits of the queues and mailboxes: a thread parked in one ends when it is cancelled, within
// a time-out, and leaves the queue usable; a wake that reaches a cancelled waiter goes on to
// another; a timed wait still runs its whole time when a wake finds the element gone.
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

class Osa_Wait : public OsaModules {};

void* tag(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

// A thread of its own (pthread, to be cancelled) that runs `body` and tells its kernel id.
class Parked {
public:
    explicit Parked(std::function<void()> body) : m_body(std::move(body)) {
        m_ok = pthread_create(&m_th, nullptr, &Parked::run, this) == 0;
    }
    ~Parked() {
        if (m_ok && !m_joined) {
            pthread_cancel(m_th);
            endsWithin(10000);
        }
    }
    // Blocked in a futex call (not merely preempted or not yet there), within `ms`.
    bool parked(int ms = 10000) {
        for (int waited = 0; waited < ms; ++waited) {
            int tid = m_tid.load();
            if (tid != 0) {
                std::ifstream sc("/proc/self/task/" + std::to_string(tid) + "/syscall");
                long nr = -1;
                if (sc >> nr && nr == SYS_futex) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool endsWithin(int ms) {
        if (!m_ok || m_joined) return m_joined;
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += ms / 1000;
        until.tv_nsec += (long)(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000L;
        }
        m_joined = pthread_timedjoin_np(m_th, nullptr, &until) == 0;
        return m_joined;
    }
    void cancel() { pthread_cancel(m_th); }
    bool finished() const { return m_done.load(); }

private:
    static void* run(void* p) {
        auto* self = static_cast<Parked*>(p);
        self->m_tid = (int)syscall(SYS_gettid);
        self->m_body();
        self->m_done = true;
        return nullptr;
    }
    std::function<void()> m_body;
    pthread_t m_th{};
    bool m_ok = false;
    bool m_joined = false;
    std::atomic<int> m_tid{0};
    std::atomic<bool> m_done{false};
};

}  // namespace

// Every kind of wait, cancelled while its thread sleeps in it: the thread ends at once, the lock
// is free, and no trace of the waiter keeps a later wake from the next waiter.
TEST_F(Osa_Wait, aThreadParkedInAWaitEndsWhenCancelled) {
    struct Case {
        const char* name;
        int32_t wakeLatest;
        bool full;      // the parked thread puts into a full queue
        bool many;      // with a put of many
        uint32_t wait;  // its time-out
    };
    const Case cases[] = {
        {"get", 0, false, false, ZVIVS_SDK_WAIT_FOREVER},
        {"timed get", 0, false, false, 600000},
        {"get, latest waiter first", 1, false, false, ZVIVS_SDK_WAIT_FOREVER},
        {"timed get, latest waiter first", 1, false, false, 600000},
        {"put", 0, true, false, ZVIVS_SDK_WAIT_FOREVER},
        {"timed put of many", 0, true, true, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(2, "wait", c.wakeLatest);
        if (c.full) {
            for (uintptr_t i = 1; i <= 2; ++i) ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(i), 0));
        }
        {
            Parked t([&] {
                void* e = nullptr;
                void* const two[] = {tag(3), tag(4)};
                if (!c.full)
                    ZVIVS_SDK_Osa_QueGet(q, &e, c.wait);
                else if (c.many)
                    ZVIVS_SDK_Osa_QuePutMany(q, two, 2, c.wait, nullptr);
                else
                    ZVIVS_SDK_Osa_QuePut(q, tag(3), c.wait);
            });
            ASSERT_TRUE(t.parked());
            t.cancel();
            EXPECT_TRUE(t.endsWithin(10000));
            EXPECT_FALSE(t.finished()) << "cancelled inside the wait, not returned from it";
        }
        void* e = nullptr;
        if (c.full) {
            EXPECT_EQ(2u, ZVIVS_SDK_Osa_QueGetCount(q)) << "the cancelled put put nothing";
            EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
            EXPECT_EQ(0, ZVIVS_SDK_Osa_QueGet(q, &e, 0));
        }
        // The next getter that sleeps is the one the put wakes.
        std::atomic<void*> got{nullptr};
        Parked next([&] {
            void* x = nullptr;
            if (ZVIVS_SDK_Osa_QueGet(q, &x, 10000) == 0) got = x;
        });
        ASSERT_TRUE(next.parked());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(9), 0));
        EXPECT_TRUE(next.endsWithin(10000));
        EXPECT_EQ(tag(9), got.load());
        EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
    }
}

// The priority queue's waits and a mailbox's receive, as the link tasks wait for their messages.
TEST_F(Osa_Wait, priorityQueueAndMailboxWaitersEndWhenCancelled) {
    ZVIVS_SDK_Osa_QuePriHndl pq = makePrio(1, 1);
    ASSERT_NE(pq, nullptr);
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "put" : "get");
        if (full) {
            ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePutWithPrio(pq, tag(1), 0, 1));
        }
        Parked t([&] {
            void* e = nullptr;
            if (full)
                ZVIVS_SDK_Osa_QuePutWithPrio(pq, tag(2), ZVIVS_SDK_WAIT_FOREVER, 1);
            else
                ZVIVS_SDK_Osa_QueGetWithPrio(pq, &e, ZVIVS_SDK_WAIT_FOREVER);
        });
        ASSERT_TRUE(t.parked());
        t.cancel();
        EXPECT_TRUE(t.endsWithin(10000));
        void* e = nullptr;
        if (!full) {
            ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePutWithPrio(pq, tag(3), 0, 1));
        }
        ASSERT_EQ(0, ZVIVS_SDK_Osa_QueGetWithPrio(pq, &e, 0));  // the lock is free
        EXPECT_EQ(full ? tag(1) : tag(3), e);
    }
    ZVIVS_SDK_Osa_QueDeleteWithPrio(pq);

    ZVIVS_SDK_Osa_MbxAttr ma{};
    snprintf(ma.name, sizeof(ma.name), "rx");
    ma.depth = 4;
    ZVIVS_SDK_Osa_MbxHndl rx = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxCreate(&rx, &ma));
    {
        Parked t([&] {
            ZVIVS_SDK_Osa_MsgHndl m = nullptr;
            ZVIVS_SDK_Osa_MbxRecvMsg(rx, &m);
        });
        ASSERT_TRUE(t.parked());
        t.cancel();
        EXPECT_TRUE(t.endsWithin(10000));
    }
    // A receiver after it gets the next message.
    std::atomic<uint32_t> cmd{0};
    Parked next([&] {
        ZVIVS_SDK_Osa_MsgHndl m = nullptr;
        ZVIVS_SDK_Osa_MbxRecvMsg(rx, &m);
        cmd = ZVIVS_SDK_Osa_MsgGetCmd(m);
        ZVIVS_SDK_Osa_MbxAckOrFreeMsg(m, 0);
    });
    ASSERT_TRUE(next.parked());
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 7, nullptr, 0));
    EXPECT_TRUE(next.endsWithin(10000));
    EXPECT_EQ(7u, cmd.load());
    ZVIVS_SDK_Osa_MbxDelete(rx);
}

namespace {

int32_t parkForever(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl msg) {
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
    for (;;) {
        ZVIVS_SDK_Osa_TskRecvMsg(tsk, &msg);
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
    }
    return 0;
}

}  // namespace

// A task asleep on its mailbox is deleted (cancelled and joined) within a time-out.
TEST_F(Osa_Wait, aTaskWaitingForAMessageIsDeletedWithinATimeOut) {
    ZVIVS_SDK_Osa_TskAttr a{};
    a.handler = parkForever;
    snprintf(a.name, sizeof(a.name), "parked");
    ZVIVS_SDK_Osa_TskHndl tsk = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&tsk, &a));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_TskGetMbx(tsk), nullptr, 1, nullptr, 0));
    // Its message handled, the task goes to sleep in its receive.
    // The deleter keeps what it uses: should it be left behind, its late answer finds its promise.
    auto deleted = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> result = deleted->get_future();
    std::thread deleter([deleted, tsk] {
        ZVIVS_SDK_Osa_Msleep(50);
        deleted->set_value(ZVIVS_SDK_Osa_TskDelete(tsk));
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the task did not end";
        deleter.detach();  // the test process cannot end it: leave rather than hang
        return;
    }
    deleter.join();
    EXPECT_EQ(0, result.get());
}

// A put of many that finds room for all it brings never waits, and still wakes a getter for each
// element: getters asleep before it have them at once, not at the end of their waits.
TEST_F(Osa_Wait, aPutOfManyThatFitsWakesAGetterForEachElement) {
    struct Case {
        const char* name;
        int32_t wakeLatest;
        uint32_t getters;
    };
    const Case cases[] = {
        {"one getter", 0, 1},
        {"two getters", 0, 2},
        {"one getter, latest waiter first", 1, 1},
        {"two getters, latest waiter first", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(4, "many", c.wakeLatest);
        std::atomic<uintptr_t> sum{0};
        {
            std::vector<std::unique_ptr<Parked>> getters;
            for (uint32_t i = 0; i < c.getters; ++i) {
                getters.emplace_back(new Parked([&] {
                    void* e = nullptr;
                    if (ZVIVS_SDK_Osa_QueGet(q, &e, ZVIVS_SDK_WAIT_FOREVER) == 0)
                        sum += reinterpret_cast<uintptr_t>(e);
                }));
                ASSERT_TRUE(getters.back()->parked());
            }
            void* const elems[] = {tag(1), tag(2)};
            uint32_t put = 0;
            EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePutMany(q, elems, c.getters, 0, &put));
            EXPECT_EQ(c.getters, put);
            for (auto& g : getters) EXPECT_TRUE(g->endsWithin(10000)) << "a getter was not woken";
        }  // one left asleep is cancelled here
        EXPECT_EQ(c.getters == 1 ? 1u : 3u, sum.load());
        EXPECT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
    }
}

// Waiters cancelled while a put wakes one of them: the element always reaches a getter that goes
// on waiting, whichever one the wake went to.
TEST_F(Osa_Wait, aWakeThatReachesACancelledWaiterGoesOnToAnother) {
    for (int32_t wakeLatest : {0, 1}) {
        SCOPED_TRACE(wakeLatest);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(4, "wait", wakeLatest);
        for (int round = 0; round < 100; ++round) {
            std::atomic<void*> stay{nullptr}, gone{nullptr};
            // The put wakes the waiter that is being cancelled: on a plain queue the one waiting
            // longest (the kernel wakes in order), on the other the one that waited last.
            std::function<void()> stayBody = [&] {
                void* e = nullptr;
                if (ZVIVS_SDK_Osa_QueGet(q, &e, 20000) == 0) stay = e;
            };
            std::function<void()> goBody = [&] {
                void* e = nullptr;
                if (ZVIVS_SDK_Osa_QueGet(q, &e, ZVIVS_SDK_WAIT_FOREVER) == 0) gone = e;
            };
            std::unique_ptr<Parked> first(new Parked(wakeLatest ? stayBody : goBody));
            ASSERT_TRUE(first->parked());
            std::unique_ptr<Parked> second(new Parked(wakeLatest ? goBody : stayBody));
            ASSERT_TRUE(second->parked());
            Parked& staying = wakeLatest ? *first : *second;
            Parked& going = wakeLatest ? *second : *first;
            ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(5), 0));
            going.cancel();
            ASSERT_TRUE(going.endsWithin(10000));
            if (gone.load() == nullptr) {
                ASSERT_TRUE(staying.endsWithin(15000)) << "round " << round;
                ASSERT_EQ(tag(5), stay.load()) << "round " << round;
            } else {
                ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(6), 0));
                ASSERT_TRUE(staying.endsWithin(15000)) << "round " << round;
                ASSERT_EQ(tag(6), stay.load()) << "round " << round;
            }
            ASSERT_TRUE(ZVIVS_SDK_Osa_QueIsEmpty(q));
        }
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
    }
}

// A getter woken for an element that another takes first waits on, and returns the time-out no
// sooner than its one deadline.
TEST_F(Osa_Wait, aTimedGetRunsItsTimeWhenAWakeFindsTheElementGone) {
    for (int32_t wakeLatest : {0, 1}) {
        SCOPED_TRACE(wakeLatest);
        ZVIVS_SDK_Osa_QueHndl q = makeQue(2, "wait", wakeLatest);
        std::atomic<int> result{1};
        const auto start = std::chrono::steady_clock::now();
        std::atomic<long long> tookMs{0};
        Parked getter([&] {
            void* e = nullptr;
            result = ZVIVS_SDK_Osa_QueGet(q, &e, 300);
            tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
        });
        ASSERT_TRUE(getter.parked());
        // Put and take back under the getter's eyes: its wake finds nothing.
        void* e = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePut(q, tag(1), 0));
        int took = ZVIVS_SDK_Osa_QueGet(q, &e, 0);
        ASSERT_TRUE(getter.endsWithin(20000));
        if (took == 0) {
            EXPECT_EQ(-2, result.load());
            EXPECT_GE(tookMs.load(), 300);
        } else {
            EXPECT_EQ(0, result.load()) << "the getter took the element first";
        }
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDelete(q));
    }
}

// A semaphore pend cancelled while it waits leaves the semaphore's lock free: a later post and
// pend go through, with or without a time-out on the cancelled wait.
TEST_F(Osa_Wait, aSemaphorePendCancelledLeavesTheSemaphoreUsable) {
    for (uint32_t wait : {static_cast<uint32_t>(ZVIVS_SDK_WAIT_FOREVER), 600000u}) {
        SCOPED_TRACE(wait);
        ZVIVS_SDK_Osa_SemAttr a{};
        a.maxCount = 1;
        snprintf(a.name, sizeof(a.name), "cancelled_pend");
        ZVIVS_SDK_Osa_SemHndl s = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_SemCreate(&s, &a));
        {
            Parked t([&] { ZVIVS_SDK_Osa_SemPend(s, wait); });
            ASSERT_TRUE(t.parked());
            t.cancel();
            EXPECT_TRUE(t.endsWithin(10000));
            EXPECT_FALSE(t.finished()) << "cancelled inside the wait, not returned from it";
        }
        {
            HangWatch watch(std::chrono::seconds(120), "the post after a cancelled pend");
            EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPost(s));
            EXPECT_EQ(0, ZVIVS_SDK_Osa_SemPend(s, 0));
        }
        EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(s));
    }
}
