// Threads: policy mapping with its fallback, watchdog callbacks, affinity, tasks, report.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

class Osa_Thr : public OsaModules {};

struct Body {
    std::atomic<int> policy{-1};
    std::atomic<bool> go{false};
    std::atomic<bool> started{false};
    std::atomic<int> tid{0};
};

void* recordPolicy(void* arg) {
    Body* b = static_cast<Body*>(arg);
    int policy;
    sched_param sp;
    pthread_getschedparam(pthread_self(), &policy, &sp);
    b->policy = policy;
    b->tid = ZVIVS_SDK_Osa_GetTid();
    b->started = true;
    while (!b->go) ZVIVS_SDK_Osa_Msleep(1);
    return nullptr;
}

ZVIVS_SDK_Osa_ThrHndl startThread(Body& b, uint32_t policy, uint32_t prio, const char* name) {
    ZVIVS_SDK_Osa_ThrAttr a{};
    a.entry = recordPolicy;
    a.arg = &b;
    a.policy = policy;
    a.priority = prio;
    snprintf(a.name, sizeof(a.name), "%s", name);
    ZVIVS_SDK_Osa_ThrHndl t = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&t, &a));
    for (int i = 0; i < 10000 && !b.started; ++i) ZVIVS_SDK_Osa_Msleep(1);
    EXPECT_TRUE(b.started.load()) << name << " did not start";
    return t;
}

}  // namespace

TEST_F(Osa_Thr, policyIndexMapsToPosixPolicyOrFallsBackUnprivileged) {
    struct Case {
        uint32_t index;
        uint32_t prio;
        int policy;
        uint32_t writtenBack;
        bool rrWarning;
    } cases[] = {
        {3, 200, SCHED_FIFO, 99, false},
        {1, 50, SCHED_OTHER, 50, false},
        {7, 10, SCHED_RR, 10, true},
        {0, 0, SCHED_RR, 1, false},
        {2, (uint32_t)-5, SCHED_RR, 99, false},  // unsigned: negative counts as above the maximum
    };
    for (const Case& c : cases) {
        LogCapture log;
        Body b;
        ZVIVS_SDK_Osa_ThrAttr a{};
        a.entry = recordPolicy;
        a.arg = &b;
        a.policy = c.index;
        a.priority = c.prio;
        snprintf(a.name, sizeof(a.name), "policy%u", c.index);
        ZVIVS_SDK_Osa_ThrHndl t = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&t, &a));
        EXPECT_EQ(c.writtenBack, a.priority) << c.index;
        for (int i = 0; i < 10000 && !b.started; ++i) ZVIVS_SDK_Osa_Msleep(1);
        EXPECT_TRUE(b.started.load()) << c.index;
        bool fellBack = log.has("falls back to the default scheduling policy");
        EXPECT_EQ(fellBack ? SCHED_OTHER : c.policy, b.policy.load()) << c.index;
        if (c.policy == SCHED_OTHER) {
            EXPECT_FALSE(fellBack);
        }
        EXPECT_EQ(c.rrWarning, log.has("Set sched policy to :SCHED_RR")) << c.index;
        b.go = true;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDelete(t, 0));
    }
}

namespace {

struct Watch {
    std::mutex m;
    std::vector<uint32_t> elapsed;
    std::string name;
};

void onOverdue(void* arg, ZVIVS_SDK_Osa_ThrExceptInfo* info) {
    Watch* w = static_cast<Watch*>(arg);
    std::lock_guard<std::mutex> g(w->m);
    w->elapsed.push_back(info->elapsedMs);
    w->name = info->name;
}

}  // namespace

TEST_F(Osa_Thr, watchdogCallsBackWhileArmedWorkIsOverdue) {
    Body b;
    ZVIVS_SDK_Osa_ThrHndl t = startThread(b, 1, 0, "worker");
    Watch w;
    ZVIVS_SDK_Osa_ThrMonitorAttr m{onOverdue, &w, 50, 100};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(t, &m));

    // Disarmed in time: never reported.
    ZVIVS_SDK_Osa_ThrWorkBegin(t);
    ZVIVS_SDK_Osa_ThrWorkEnd(t);
    ZVIVS_SDK_Osa_Msleep(200);
    {
        std::lock_guard<std::mutex> g(w.m);
        EXPECT_TRUE(w.elapsed.empty());
    }

    // Overdue: reported again at each scan while it stays armed (waited for, not timed), with
    // no more than the time it has been armed.
    const int64_t armedAt = ZVIVS_SDK_Osa_GetCurMsTime();
    ZVIVS_SDK_Osa_ThrWorkBegin(t);
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> g(w.m);
            if (w.elapsed.size() >= 2) break;
        }
        ZVIVS_SDK_Osa_Msleep(10);
    }
    ZVIVS_SDK_Osa_ThrWorkEnd(t);
    const int64_t armedFor = ZVIVS_SDK_Osa_GetCurMsTime() - armedAt;
    {
        // Released before the thread goes: the monitor calls back with the thread module locked.
        std::lock_guard<std::mutex> g(w.m);
        ASSERT_GE(w.elapsed.size(), 2u);
        for (size_t i = 0; i < w.elapsed.size(); ++i) {
            EXPECT_GT(w.elapsed[i], 100u);
            EXPECT_LE((int64_t)w.elapsed[i], armedFor);
            if (i) {
                EXPECT_GT(w.elapsed[i], w.elapsed[i - 1]);
            }
        }
        EXPECT_EQ("worker", w.name);
    }
    b.go = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}

// The monitor scans once per the longest period registered: overdue work is reported at most
// once a period (a loaded machine only spaces the reports further).
TEST_F(Osa_Thr, watchdogScansOncePerTheLongestPeriod) {
    Body b;
    ZVIVS_SDK_Osa_ThrHndl t = startThread(b, 1, 0, "slowScan");
    Watch w;
    ZVIVS_SDK_Osa_ThrMonitorAttr m{onOverdue, &w, 300, 10};  // period 300, timeout 10
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(t, &m));
    ZVIVS_SDK_Osa_ThrWorkBegin(t);
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> g(w.m);
            if (w.elapsed.size() >= 3) break;
        }
        ZVIVS_SDK_Osa_Msleep(10);
    }
    ZVIVS_SDK_Osa_ThrWorkEnd(t);
    {
        std::lock_guard<std::mutex> g(w.m);
        ASSERT_GE(w.elapsed.size(), 3u);
        for (size_t i = 1; i < w.elapsed.size(); ++i)
            EXPECT_GE(w.elapsed[i] - w.elapsed[i - 1], 299u) << i;
    }
    b.go = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}

namespace {

// An always-overdue thread (timeout 0) is called back at every scan: it marks the scans, and at
// each one notes the time and how often the watched thread has been called back so far.
struct ScanMarks {
    std::mutex m;
    std::vector<int64_t> at;
    std::vector<size_t> watchedCalls;
    Watch* watched = nullptr;
};

void onScan(void* arg, ZVIVS_SDK_Osa_ThrExceptInfo*) {
    ScanMarks* s = static_cast<ScanMarks*>(arg);
    size_t calls;
    {
        std::lock_guard<std::mutex> g(s->watched->m);
        calls = s->watched->elapsed.size();
    }
    std::lock_guard<std::mutex> g(s->m);
    s->at.push_back(ZVIVS_SDK_Osa_GetCurMsTime());
    s->watchedCalls.push_back(calls);
}

size_t scansSeen(ScanMarks& s) {
    std::lock_guard<std::mutex> g(s.m);
    return s.at.size();
}

}  // namespace

// Work armed longer than its timeout is reported by the first scan that finds it so, not some
// scans later: once a scan began more than the timeout after the arming, the next scan has
// reported it, whichever of the two threads the monitor checks first.
TEST_F(Osa_Thr, watchdogReportsAtTheFirstScanPastTheTimeout) {
    Body tb, wb;
    ZVIVS_SDK_Osa_ThrHndl ticker = startThread(tb, 1, 0, "ticker");
    ZVIVS_SDK_Osa_ThrHndl worker = startThread(wb, 1, 0, "late");
    Watch w;
    ScanMarks s;
    s.watched = &w;
    ZVIVS_SDK_Osa_ThrMonitorAttr tm{onScan, &s, 20, 0};
    ZVIVS_SDK_Osa_ThrMonitorAttr wm{onOverdue, &w, 20, 100};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(ticker, &tm));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(worker, &wm));
    ZVIVS_SDK_Osa_ThrWorkBegin(ticker);
    ZVIVS_SDK_Osa_ThrWorkBegin(worker);
    const int64_t armedBy = ZVIVS_SDK_Osa_GetCurMsTime();
    size_t past = SIZE_MAX;  // the first scan that began more than the timeout after the arming
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> g(s.m);
            for (size_t k = 0; past == SIZE_MAX && k < s.at.size(); ++k)
                if (s.at[k] - armedBy > 100) past = k;
            if (past != SIZE_MAX && s.at.size() > past + 1) break;
        }
        ZVIVS_SDK_Osa_Msleep(10);
    }
    ZVIVS_SDK_Osa_ThrWorkEnd(worker);
    ZVIVS_SDK_Osa_ThrWorkEnd(ticker);
    {
        std::lock_guard<std::mutex> g(s.m);
        ASSERT_NE(SIZE_MAX, past);
        ASSERT_GT(s.at.size(), past + 1);
        EXPECT_GE(s.watchedCalls[past + 1], 1u) << "scan " << past + 1;
    }
    tb.go = true;
    wb.go = true;
    ZVIVS_SDK_Osa_ThrDelete(worker, 0);
    ZVIVS_SDK_Osa_ThrDelete(ticker, 0);
}

// A registration without a callback registers nothing: its period does not stretch the pause
// between the monitor's scans.
TEST_F(Osa_Thr, registrationWithoutACallbackLeavesTheScansAsTheyWere) {
    Body tb, nb;
    ZVIVS_SDK_Osa_ThrHndl ticker = startThread(tb, 1, 0, "ticker");
    ZVIVS_SDK_Osa_ThrHndl none = startThread(nb, 1, 0, "noCallback");
    Watch unused;
    ScanMarks s;
    s.watched = &unused;
    ZVIVS_SDK_Osa_ThrMonitorAttr nm{nullptr, nullptr, 3600000, 0};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(none, &nm));
    ZVIVS_SDK_Osa_ThrMonitorAttr tm{onScan, &s, 10, 0};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrRegExceptCb(ticker, &tm));
    ZVIVS_SDK_Osa_ThrWorkBegin(ticker);
    for (int i = 0; i < 1000 && scansSeen(s) < 3; ++i) ZVIVS_SDK_Osa_Msleep(10);
    ZVIVS_SDK_Osa_ThrWorkEnd(ticker);
    EXPECT_GE(scansSeen(s), 3u);
    tb.go = true;
    nb.go = true;
    ZVIVS_SDK_Osa_ThrDelete(none, 0);
    ZVIVS_SDK_Osa_ThrDelete(ticker, 0);
}

TEST_F(Osa_Thr, affinityMaskFollowsTheBinding) {
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(allowed), &allowed));
    int online = ZVIVS_SDK_Osa_System_GetCpuNum();
    uint32_t allowedMask = 0;
    int first = -1;
    for (int n = 0; n < online && n < 32; ++n)
        if (CPU_ISSET(n, &allowed)) {
            allowedMask |= 1u << n;
            if (first < 0) first = n;
        }
    ASSERT_GE(first, 0);

    Body b;
    ZVIVS_SDK_Osa_ThrHndl t = startThread(b, 1, 0, "bound");
    uint32_t mask = 0;
    int32_t all = -1;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(b.tid, &mask, &all));
    EXPECT_EQ(allowedMask, mask);
    EXPECT_EQ(CPU_COUNT(&allowed) == online ? 1 : 0, all);

    ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrBind(t, first));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(b.tid, &mask, &all));
    EXPECT_EQ(1u << first, mask);
    EXPECT_EQ(online == 1 ? 1 : 0, all);

    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_ThrBind(t, -1));
    EXPECT_TRUE(log.has("Set CPU affinity err: -1."));
    // Tid 0 is the calling thread, as for the system call.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_GetCpuAffinityById(0, &mask, nullptr));
    EXPECT_EQ(allowedMask, mask);
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_GetCpuAffinityById(-3, &mask, nullptr));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_GetCpuAffinityById(b.tid, nullptr, nullptr));

    // A configuration for an unknown tid changes nothing.
    int32_t tid = 0x7FFFFFF0;
    int32_t cfg[2] = {0, 30};
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebugCfg(&tid, cfg));
    EXPECT_TRUE(log.has("tid:2147483632 not found"));
    b.go = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}

// The console's "thread cfg": a priority is stored as asked (granted by the system or not), a
// binding leaves the stored priority as it was.
TEST_F(Osa_Thr, threadConfigurationChangesThePriorityOrTheBindingOfItsTid) {
    Body b;
    ZVIVS_SDK_Osa_ThrHndl t = startThread(b, 1, 0, "configured");
    ZVIVS_SDK_Osa_ThrGetAttributes(t, b.tid);  // the facts a task body records: its tid
    struct Case {
        int32_t kind;
        int32_t value;
        const char* row;
    } cases[] = {
        {1, -1, "|   0|SCHED_OTHER|"},
        {0, 30, "|  30|SCHED_OTHER|"},
    };
    for (const Case& c : cases) {
        LogCapture log;  // the report rows too
        int32_t tid = b.tid;
        int32_t cfg[2] = {c.kind, c.value};
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebugCfg(&tid, cfg));
        EXPECT_FALSE(log.has("not found"));
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = 2;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(t, &prm));
        EXPECT_TRUE(log.has(c.row)) << c.kind << log.text();
        if (c.kind == 0 && !log.has("change pri to")) {
            // Granted: the thread now runs first-in-first-out at the asked priority.
            EXPECT_EQ(SCHED_FIFO, sched_getscheduler(b.tid));
            sched_param sp{};
            EXPECT_EQ(0, sched_getparam(b.tid, &sp));
            EXPECT_EQ(30, sp.sched_priority);
        }
    }
    b.go = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}

namespace {

struct TaskState {
    std::atomic<int> handled{0};
};

// A link-style handler: it keeps receiving by itself until the task is deleted.
int32_t echoHandler(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl msg) {
    TaskState* st = static_cast<TaskState*>(ZVIVS_SDK_Osa_TskGetUserData(tsk));
    for (;;) {
        ZVIVS_SDK_Osa_TskRunCntInc(tsk);
        ZVIVS_SDK_Osa_ThrWorkBegin(ZVIVS_SDK_Osa_TskGetThr(tsk));
        st->handled++;
        ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, (int32_t)ZVIVS_SDK_Osa_MsgGetCmd(msg) * 2);
        ZVIVS_SDK_Osa_ThrWorkEnd(ZVIVS_SDK_Osa_TskGetThr(tsk));
        ZVIVS_SDK_Osa_TskRecvMsg(tsk, &msg);
    }
    return 0;
}

}  // namespace

TEST_F(Osa_Thr, taskAnswersSynchronousCommandsAndIsCancelledOnDelete) {
    // The acknowledged sends and the delete's join wait without a time-out of their own.
    HangWatch watch(std::chrono::seconds(120), "the echo task's commands and delete");
    TaskState st;
    ZVIVS_SDK_Osa_TskAttr a{};
    a.handler = echoHandler;
    a.userData = &st;
    snprintf(a.name, sizeof(a.name), "link0");
    ZVIVS_SDK_Osa_TskHndl tsk = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&tsk, &a));
    // Its thread carries the task's name and user data.
    EXPECT_STREQ("link0", ZVIVS_SDK_Osa_ThrGetName(ZVIVS_SDK_Osa_TskGetThr(tsk)));
    EXPECT_EQ(&st, ZVIVS_SDK_Osa_TskGetUserData(tsk));
    {
        // The task's mailbox is named after the task and holds 256 messages.
        LogCapture log;
        ZVIVS_SDK_DebugPrm prm = reportTo("");
        prm.path = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(nullptr, &prm));
        char row[128];
        snprintf(row, sizeof(row), "|%-80s|  256|", "link0_recv");
        EXPECT_TRUE(log.has(row)) << log.text();
    }

    ZVIVS_SDK_Osa_MbxAttr ma{};
    snprintf(ma.name, sizeof(ma.name), "caller");
    ma.depth = 4;
    ZVIVS_SDK_Osa_MbxHndl caller = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxCreate(&caller, &ma));
    for (uint32_t cmd = 1; cmd <= 5; ++cmd) {
        ZVIVS_SDK_Osa_MutexLock(ZVIVS_SDK_Osa_TskGetMutex(tsk));
        int32_t r = ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_TskGetMbx(tsk), caller, cmd, nullptr,
                                             ZVIVS_SDK_OSA_MBX_WAIT_ACK);
        ZVIVS_SDK_Osa_MutexUnlock(ZVIVS_SDK_Osa_TskGetMutex(tsk));
        EXPECT_EQ((int32_t)cmd * 2, r);
    }
    EXPECT_EQ(5, st.handled.load());
    EXPECT_EQ(5, ZVIVS_SDK_Osa_TskGetRunCnt(tsk));

    // The handler is now blocked in a receive: delete cancels, joins and frees everything;
    // the fixture's module stops fail if anything is left.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_TskDelete(tsk));
    ZVIVS_SDK_Osa_MbxDelete(caller);
}

// The extended create takes the policy index of its record; the plain one always index 0.
TEST_F(Osa_Thr, extendedTaskRunsUnderItsOwnPolicyIndex) {
    HangWatch watch(std::chrono::seconds(120), "the task deletes");
    TaskState st;
    ZVIVS_SDK_Osa_TskAttrEx ax{};
    ax.handler = echoHandler;
    ax.policy = 3;
    ax.priority = 20;
    ax.userData = &st;
    snprintf(ax.name, sizeof(ax.name), "fifoTask");
    ZVIVS_SDK_Osa_TskAttr a{};
    a.handler = echoHandler;
    a.priority = 20;
    a.userData = &st;
    snprintf(a.name, sizeof(a.name), "rrTask");
    LogCapture log;
    ZVIVS_SDK_Osa_TskHndl ex = nullptr, plain = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreateEx(&ex, &ax));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&plain, &a));
    const bool fellBack = log.has("falls back to the default scheduling policy");
    // An answered command: the task's body has started and recorded its process id.
    ZVIVS_SDK_Osa_MbxAttr ma{};
    snprintf(ma.name, sizeof(ma.name), "exCaller");
    ma.depth = 4;
    ZVIVS_SDK_Osa_MbxHndl caller = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxCreate(&caller, &ma));
    EXPECT_EQ(2, ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_TskGetMbx(ex), caller, 1, nullptr,
                                          ZVIVS_SDK_OSA_MBX_WAIT_ACK));
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 2;
    log.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(ZVIVS_SDK_Osa_TskGetThr(ex), &prm));
    char pid[16];
    snprintf(pid, sizeof(pid), "|%8d|", (int)getpid());
    EXPECT_TRUE(log.has(pid)) << log.text();
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(ZVIVS_SDK_Osa_TskGetThr(plain), &prm));
    if (!fellBack) {
        EXPECT_TRUE(log.has("|  20|SCHED_FIFO|")) << log.text();
        EXPECT_TRUE(log.has("|  20|  SCHED_RR|")) << log.text();
    }
    ZVIVS_SDK_Osa_MbxDelete(caller);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_TskDelete(ex));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_TskDelete(plain));
}

// A task made before the task module has started ends in the assertion of the create itself,
// not later in a module it uses.
TEST(Osa_TaskDeath, createBeforeTheTaskModuleStartsIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZVIVS_SDK_Osa_TskHndl tsk = nullptr;
    ZVIVS_SDK_Osa_TskAttr a{};
    a.handler = echoHandler;
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_TskCreate(&tsk, &a)), "Call ZVIVS_SDK_Init First");
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_TskCreate(&tsk, &a)),
                 "ASSERT \\(ZVIVS_SDK_Osa_TskCreate\\|");
    ZVIVS_SDK_Osa_TskAttrEx ax{};
    ax.handler = echoHandler;
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_TskCreateEx(&tsk, &ax)),
                 "ASSERT \\(ZVIVS_SDK_Osa_TskCreateEx\\|");
}

TEST_F(Osa_Thr, reportListsTheMonitorAndEveryThread) {
    TempDir dir;
    Body b;
    ZVIVS_SDK_Osa_ThrHndl t = startThread(b, 1, 0, "reported");
    ZVIVS_SDK_Osa_ThrRunCntInc(t);
    ZVIVS_SDK_Osa_ThrRunCntInc(t);
    std::string path = dir.file("thr.txt");
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(nullptr, &prm));
    std::string text = readFile(path);
    EXPECT_NE(std::string::npos, text.find("Total Thread cnt:2"));
    EXPECT_NE(std::string::npos, text.find("|scheduleThrMonitor "));
    EXPECT_NE(std::string::npos, text.find("|reported "));
    EXPECT_NE(std::string::npos, text.find("SCHED_OTHER|         2|"));
    EXPECT_NE(std::string::npos, text.find("svn:1539889 build:"));

    prm.cmd = 1;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(t, &prm));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrGetRunCnt(t));
    {
        // Setting the debug flag, of one thread or of all, is done and counts the threads.
        LogCapture log;
        int32_t flag = 1;
        ZVIVS_SDK_DebugPrm set{};
        set.cmd = 0;
        set.param = &flag;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(t, &set));
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(nullptr, &set));
        EXPECT_EQ(2u, log.count("Total Thr cnt:2")) << log.text();
    }
    prm.cmd = 42;
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_ThrDebug(t, &prm));
    b.go = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}

namespace {

// A thread that records its own facts as a task's thread does when it starts, and what the
// system says of its stack, then waits to be let go.
struct Facts {
    ZVIVS_SDK_Osa_ThrHndl self = nullptr;  // stored by the create before the thread starts
    std::atomic<bool> ready{false}, go{false};
    int32_t pidSet = -1, attrs = -1, tid = 0;
    void* stack = nullptr;
    size_t size = 0, guard = 0;
};

void* recordFacts(void* arg) {
    Facts* f = static_cast<Facts*>(arg);
    f->pidSet = ZVIVS_SDK_Osa_ThrSetPid(f->self, ZVIVS_SDK_Osa_GetPid());
    f->tid = ZVIVS_SDK_Osa_GetTid();
    f->attrs = ZVIVS_SDK_Osa_ThrGetAttributes(f->self, f->tid);
    pthread_attr_t pa;
    if (pthread_getattr_np(pthread_self(), &pa) == 0) {
        pthread_attr_getstack(&pa, &f->stack, &f->size);
        pthread_attr_getguardsize(&pa, &f->guard);
        pthread_attr_destroy(&pa);
    }
    f->ready = true;
    for (int i = 0; i < 20000 && !f->go; ++i) ZVIVS_SDK_Osa_Msleep(1);
    return nullptr;
}

}  // namespace

// Each thread's rows: its policy by name, the ids it recorded and the stack the system gave it.
TEST_F(Osa_Thr, reportNamesThePolicyAndTheStackFactsTheThreadRecorded) {
    TempDir dir;
    struct Case {
        uint32_t index;
        const char* policy;
    } cases[] = {{0, "SCHED_RR"}, {1, "SCHED_OTHER"}, {3, "SCHED_FIFO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        Facts f;
        ZVIVS_SDK_Osa_ThrAttr a{};
        a.entry = recordFacts;
        a.arg = &f;
        a.policy = c.index;
        a.priority = 10;
        snprintf(a.name, sizeof(a.name), "facts%u", c.index);
        bool fellBack = false;
        {
            LogCapture log;  // the report itself goes past a capture: only the create's lines
            ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&f.self, &a));
            fellBack = log.has("falls back to the default scheduling policy");
        }
        for (int i = 0; i < 10000 && !f.ready; ++i) ZVIVS_SDK_Osa_Msleep(1);
        EXPECT_TRUE(f.ready.load());
        EXPECT_EQ(0, f.pidSet);
        EXPECT_EQ(0, f.attrs);
        EXPECT_GT(f.size, 0u);

        std::string path = dir.file(std::string(a.name) + ".txt");
        ZVIVS_SDK_DebugPrm prm = reportTo(path);
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(f.self, &prm));
        std::string text = readFile(path);
        // id, name, handle, pid, tid, priority, policy, runs, mask, consumed
        std::vector<std::string> row = fieldsOf(text, std::string("|") + a.name + " ");
        f.go = true;
        ZVIVS_SDK_Osa_ThrDelete(f.self, 0);
        ASSERT_EQ(10u, row.size()) << text;
        EXPECT_EQ(std::to_string(getpid()), trimmed(row[3]));
        EXPECT_EQ(std::to_string(f.tid), trimmed(row[4]));
        EXPECT_EQ(fellBack ? "SCHED_OTHER" : c.policy, trimmed(row[6]));
        // id, handle, pid, tid, guard, stack size, stack start, stack end
        std::vector<std::string> facts = fieldsOf(text, "|" + row[0] + "|" + row[2] + "|");
        ASSERT_EQ(8u, facts.size()) << text;
        EXPECT_EQ(std::to_string(f.guard), trimmed(facts[4]));
        EXPECT_EQ(std::to_string(f.size), trimmed(facts[5]));
        char start[32], end[32];
        snprintf(start, sizeof(start), "%p", f.stack);
        snprintf(end, sizeof(end), "%p", static_cast<void*>(static_cast<char*>(f.stack) + f.size));
        EXPECT_EQ(start, trimmed(facts[6]));
        EXPECT_EQ(end, trimmed(facts[7]));
    }
}

namespace {

// A thread that counts its own runs until told to stop, as a task counts its messages.
struct Counting {
    std::atomic<ZVIVS_SDK_Osa_ThrHndl> self{nullptr};
    std::atomic<bool> stop{false}, stopped{false}, leave{false};
    std::atomic<int> runs{0};
};

void* countRuns(void* arg) {
    Counting* c = static_cast<Counting*>(arg);
    for (int i = 0; i < 10000 && !c->self; ++i) ZVIVS_SDK_Osa_Msleep(1);
    if (!c->self) return nullptr;  // the case fails on its count
    while (!c->stop) {
        ZVIVS_SDK_Osa_ThrRunCntInc(c->self);
        c->runs++;
    }
    c->stopped = true;
    while (!c->leave) ZVIVS_SDK_Osa_Msleep(1);
    return nullptr;
}

bool waitUpTo10s(const std::atomic<bool>& flag) {
    for (int i = 0; i < 10000 && !flag; ++i) ZVIVS_SDK_Osa_Msleep(1);
    return flag;
}

}  // namespace

// The console reports and resets the run count while its thread counts on: a reset is never
// undone by a count in flight, and the count stays exact without the console.
TEST_F(Osa_Thr, reportAndResetWhileTheThreadCounts) {
    TempDir dir;
    Counting c;
    ZVIVS_SDK_Osa_ThrAttr a{};
    a.entry = countRuns;
    a.arg = &c;
    snprintf(a.name, sizeof(a.name), "counting");
    ZVIVS_SDK_Osa_ThrHndl t = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrCreate(&t, &a));
    c.self = t;
    for (int i = 0; i < 10000 && c.runs.load() == 0; ++i) ZVIVS_SDK_Osa_Msleep(1);
    ASSERT_GT(c.runs.load(), 0) << "the thread counts while the console reads";
    const std::string path = dir.file("thr.txt");
    for (int i = 0; i < 50; ++i) {
        ZVIVS_SDK_DebugPrm prm = reportTo(path, i % 2 ? 1u : 2u);
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(t, &prm));
        EXPECT_GE(ZVIVS_SDK_Osa_ThrGetRunCnt(t), 0);
    }
    c.stop = true;
    EXPECT_TRUE(waitUpTo10s(c.stopped));
    const int counted = ZVIVS_SDK_Osa_ThrGetRunCnt(t);
    EXPECT_GE(counted, 0);
    EXPECT_LE(counted, c.runs.load()) << "counts after the last reset only";
    ZVIVS_SDK_DebugPrm reset = reportTo(path, 1);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDebug(t, &reset));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrGetRunCnt(t));
    ZVIVS_SDK_Osa_ThrRunCntInc(t);
    EXPECT_EQ(1, ZVIVS_SDK_Osa_ThrGetRunCnt(t));
    c.leave = true;
    ZVIVS_SDK_Osa_ThrDelete(t, 0);
}
