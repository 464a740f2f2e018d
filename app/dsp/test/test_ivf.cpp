// The node and message framework, its block pools and the keyed configuration registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/dsp/IvfInternal.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_cfg.h"
#include "app/dsp/test/DspTestSupport.h"

namespace dsptest {
namespace {

class Ivf_Node : public ::testing::Test {
protected:
    void SetUp() override {
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
    }
    void TearDown() override { IVF_deInit(); }

    struct Rx {
        std::atomic<int> count{0};
        std::atomic<uint32_t> lastSrc{0};
    };
    static int handler(uint32_t src, void* user, void* payload, IVF_MSG_HDR*) {
        auto* rx = static_cast<Rx*>(user);
        rx->lastSrc = src;
        rx->count++;
        static_cast<IVF_CMD_HDR*>(payload)->result = 42;
        return 0;
    }
    IVF_NODE* make(uint32_t id, Rx* rx, uint8_t cap = 4) {
        IVF_NODE_PARAM p{};
        p.id = id;
        p.bindMaxNum = cap;
        p.user = rx;
        p.OpEvtHandler = handler;
        IVF_NODE* n = nullptr;
        EXPECT_EQ(IVF_nodeCreate(&p, &n), 0);
        return n;
    }
    // The handler may still run when the queue is already empty: wait for its count.
    static bool reaches(const std::atomic<int>& c, int n) {
        for (int i = 0; i < 2000 && c.load() < n; ++i) OSA_msleep(1);
        return c.load() == n;
    }
    IVF_CMD_HDR cmd{IVF_TAG('T', 'E', 'S', 'T'), 0, 0, -1, {}};
    LogRecorder m_log;
};

TEST_F(Ivf_Node, idsAndDefaultRouteToSystemNode) {
    Rx sys, a;
    IVF_NODE* s = make(0xffff, &sys);
    IVF_NODE* n = make(0, &a);
    uint32_t id = 0;
    IVF_nodeGetId(s, &id);
    EXPECT_EQ(id, 0x1000ffffu);
    IVF_nodeGetId(n, &id);
    EXPECT_EQ(id, 0x10000001u);
    EXPECT_EQ(IVF_TAG('I', 'C', 'R', 'T'), 0x54524349u);

    // Unbound: the node sends to its system node and the answer comes back over the payload.
    EXPECT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), 0);
    EXPECT_EQ(cmd.result, 42);
    EXPECT_EQ(sys.count.load(), 1);
    EXPECT_EQ(sys.lastSrc.load(), 0x10000001u);

    // After the first binding it no longer does; after the last unbinding it does again.
    Rx b;
    IVF_NODE* m = make(0, &b);
    uint32_t mid = 0;
    IVF_nodeGetId(m, &mid);
    ASSERT_EQ(IVF_nodeBind(n, mid), 0);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    EXPECT_TRUE(reaches(b.count, 1));
    EXPECT_EQ(sys.count.load(), 1);
    ASSERT_EQ(IVF_nodeUnBind(n, mid), 0);
    EXPECT_EQ(IVF_nodeUnBind(n, mid), -1);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    EXPECT_TRUE(reaches(sys.count, 2));
}

// Slots are handed out round robin after the last one given, never slot 0 (the system node's):
// a freed slot is not taken again until the cursor comes round to it.
TEST_F(Ivf_Node, slotsAreHandedOutRoundRobin) {
    Rx rx;
    auto slotOf = [](IVF_NODE* n) {
        uint32_t id = 0;
        IVF_nodeGetId(n, &id);
        return id & 0xffffu;
    };
    IVF_NODE* first = make(0, &rx);
    EXPECT_EQ(slotOf(first), 1u);
    ASSERT_EQ(IVF_nodeDelete(first), 0);
    std::vector<IVF_NODE*> nodes;
    for (uint32_t want = 2; want < 8; ++want) {
        nodes.push_back(make(0, &rx));
        EXPECT_EQ(slotOf(nodes.back()), want);
    }
    nodes.push_back(make(0, &rx));  // wraps past slot 0 to the freed slot 1
    EXPECT_EQ(slotOf(nodes.back()), 1u);
    IVF_NODE_PARAM p{};
    IVF_NODE* none = nullptr;
    EXPECT_EQ(IVF_nodeCreate(&p, &none), -1);
    EXPECT_EQ(m_log.count("node index alloc err!!!\n"), 1);
    for (IVF_NODE* n : nodes) EXPECT_EQ(IVF_nodeDelete(n), 0);
}

TEST_F(Ivf_Node, bindingLimitsAndMultiBindingExecute) {
    Rx sys, a, t;
    make(0xffff, &sys);
    IVF_NODE* n = make(0, &a, 4);
    IVF_NODE* target = make(0, &t);
    uint32_t tid = 0;
    IVF_nodeGetId(target, &tid);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(IVF_nodeBind(n, tid), 0);
    EXPECT_EQ(IVF_nodeBind(n, tid), -1);
    EXPECT_EQ(m_log.count("nBindNum:4 nBindMaxNum:4 !!!\n"), 1);
    // The same id bound four times receives every message four times.
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    EXPECT_TRUE(reaches(t.count, 4));
    // An execute with more than one binding fails before anything is sent.
    EXPECT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), -1);
    EXPECT_EQ(m_log.count("Don't support ack with multi binding!!!\n"), 1);
    IVF_nodeFlush(target);
    EXPECT_EQ(t.count.load(), 4);
    // Two bindings are already too many for an execute.
    ASSERT_EQ(IVF_nodeUnBindAll(n), 0);
    ASSERT_EQ(IVF_nodeBind(n, tid), 0);
    ASSERT_EQ(IVF_nodeBind(n, tid), 0);
    EXPECT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), -1);
    EXPECT_EQ(m_log.count("Don't support ack with multi binding!!!\n"), 2);
    IVF_nodeFlush(target);
    EXPECT_EQ(t.count.load(), 4);
    // A capacity above 4 is 4; other coordinates (a, b or c differing) are not routed, without a
    // log line.
    for (uint32_t other : {0x11000005u, 0x10100005u, 0x10010005u}) {
        ASSERT_EQ(IVF_nodeUnBindAll(n), 0);
        IVF_nodeBind(n, other);
        m_log.clear();
        EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1) << std::hex << other;
        EXPECT_EQ(m_log.count("node["), 0) << std::hex << other;
    }
    // Binding to another chip's system node: one more coordinate this process does not route.
    ASSERT_EQ(IVF_nodeUnBindAll(n), 0);
    EXPECT_EQ(IVF_nodeBindSysNode(n, 2), 0);
    EXPECT_EQ(IVF_nodeBindSysNode(nullptr, 2), -1);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1);
    m_log.clear();
    IVF_nodePrint();
    EXPECT_EQ(m_log.countExact("[0]|0x1200ffff|\n"), 1) << "coordinate a in bits 24-27";
    // Only the low four bits are the coordinate: 0x20 is coordinate 0, the own system node,
    // which takes the posts again; the binding count stays untouched.
    EXPECT_EQ(IVF_nodeBindSysNode(n, 0x20), 0);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    EXPECT_TRUE(reaches(sys.count, 1));
    uint32_t bound = 9;
    EXPECT_EQ(IVF_nodeGetBindNum(n, &bound), 0);
    EXPECT_EQ(bound, 0u);
}

// A handler that reports a failure still answers: the waiting sender gets the payload as the
// handler left it, result code included, instead of waiting for an answer that never comes.
TEST_F(Ivf_Node, aFailingHandlerStillAnswersWithItsResultCode) {
    IVF_NODE_PARAM p{};
    p.id = 0xffff;
    p.OpEvtHandler = [](uint32_t, void*, void* payload, IVF_MSG_HDR*) {
        static_cast<IVF_CMD_HDR*>(payload)->result = -7;
        return -1;
    };
    IVF_NODE* sys = nullptr;
    ASSERT_EQ(IVF_nodeCreate(&p, &sys), 0);
    Rx a;
    IVF_NODE* n = make(0, &a);
    ASSERT_EQ(IVF_nodeSetAnswerWait(n, 5000), 0);
    EXPECT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), 0);
    EXPECT_EQ(cmd.result, -7);
    EXPECT_EQ(m_log.count("[node_0_0_0_0]OpEvtHandler err!!!\n"), 1);
}

TEST_F(Ivf_Node, deleteRefusesNewMessagesAndDrains) {
    Rx sys, a;
    make(0xffff, &sys);
    IVF_NODE* n = make(0, &a);
    uint32_t nid = 0;
    IVF_nodeGetId(n, &nid);
    ASSERT_EQ(IVF_nodeDelete(n), 0);
    Rx b;
    IVF_NODE* m = make(0, &b);
    IVF_nodeBind(m, nid);
    EXPECT_EQ(IVF_nodePost(m, &cmd, sizeof cmd), -1);
    EXPECT_GE(m_log.count("not exit!!!"), 1);
    EXPECT_EQ(IVF_nodeTransmit(nullptr, &cmd, sizeof cmd, nullptr), -1);
}

// A node whose handler holds each command until the gate opens (or `limitMs` have passed), then
// answers 7.
struct Gate {
    explicit Gate(int limit) : limitMs(limit) {}
    IVF_NODE_PARAM param() {
        IVF_NODE_PARAM p{};
        p.id = 0xffff;
        p.user = this;
        p.OpEvtHandler = [](uint32_t, void* user, void* payload, IVF_MSG_HDR*) {
            auto* g = static_cast<Gate*>(user);
            g->entered++;
            for (int i = 0; i < g->limitMs && !g->open.load(); ++i) OSA_msleep(1);
            static_cast<IVF_CMD_HDR*>(payload)->result = 7;
            return 0;
        };
        return p;
    }
    const int limitMs;
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
};

// A handler that does not answer in time: the command fails after the node's answer wait instead
// of holding the node (and every caller behind its lock) for good; its answer, when it comes,
// is dropped and leaves the caller's payload alone; the node's next command is answered.
TEST_F(Ivf_Node, anUnansweredCommandIsGivenUpAndItsLateAnswerDropped) {
    Gate gate(10000);
    IVF_NODE_PARAM p = gate.param();
    IVF_NODE* sys = nullptr;
    ASSERT_EQ(IVF_nodeCreate(&p, &sys), 0);
    Rx a;
    IVF_NODE* n = make(0, &a);
    ASSERT_EQ(IVF_nodeSetAnswerWait(n, 50), 0);
    EXPECT_EQ(IVF_nodeSetAnswerWait(n, 0), -1);

    auto* first = new IVF_CMD_HDR{IVF_TAG('I', 'V', 'E', 'N'), 0, 0, -1, {}};
    EXPECT_EQ(IVF_nodeExecute(n, first, sizeof *first), -1);
    EXPECT_EQ(m_log.count("command IVEN not answered within 50 ms: given up"), 1);
    EXPECT_EQ(first->result, -1);
    // The caller's payload may be gone when the answer comes: poison it, then let the answer go.
    std::memset(first, 0xa5, sizeof *first);
    IVF_CMD_HDR poisoned;
    std::memcpy(&poisoned, first, sizeof poisoned);
    gate.open = true;
    for (int i = 0; i < 5000 && m_log.count("late answer dropped") == 0; ++i) OSA_msleep(1);
    EXPECT_EQ(m_log.count("late answer dropped"), 1);
    EXPECT_EQ(std::memcmp(first, &poisoned, sizeof poisoned), 0);
    delete first;

    // The next command is answered with its own answer.
    ASSERT_EQ(IVF_nodeSetAnswerWait(n, 10000), 0);
    EXPECT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), 0);
    EXPECT_EQ(cmd.result, 7);
    EXPECT_EQ(gate.entered.load(), 2);

    // Posts to a destination that takes no messages: once its queue is full a post fails after
    // the sender's wait instead of blocking for good.
    gate.open = false;
    ASSERT_EQ(IVF_nodeSetAnswerWait(n, 50), 0);
    int sent = 0;
    while (sent < 64 && IVF_nodePost(n, &cmd, sizeof cmd) == 0) ++sent;
    EXPECT_LT(sent, 64);
    EXPECT_GE(m_log.count("put que err!!!"), 1);
    gate.open = true;
    ASSERT_TRUE(reaches(gate.entered, 2 + sent));
}

// The program stops while a handler is stuck in one call: the command waiting for it gives up
// once the handler has been in the call longer than a handler may take, later messages to it fail
// at once, and deleting its node leaves the node parked (its memory, queue and thread stay) with
// the module up for it. A handler that answers in time is still answered after the stop. Once
// the stuck handler comes back, the module goes down whole.
TEST_F(Ivf_Node, aStopGivesUpOnAStuckHandlerAndParksItsNode) {
    Gate gate(20000);
    IVF_NODE_PARAM p = gate.param();
    IVF_NODE* stuck = nullptr;
    ASSERT_EQ(IVF_nodeCreate(&p, &stuck), 0);
    IVF_setStuckAfter(300);
    Rx a, slow;
    IVF_NODE* n = make(0, &a);
    IVF_NODE* other = make(0, &a);
    IVF_NODE* answering = make(0, &slow);
    uint32_t answeringId = 0;
    IVF_nodeGetId(answering, &answeringId);
    ASSERT_EQ(IVF_nodeBind(other, answeringId), 0);

    std::atomic<int> rc{1};
    IVF_CMD_HDR stuckCmd{IVF_TAG('S', 'T', 'U', 'K'), 0, 0, -1, {}};
    std::thread caller([&] { rc = IVF_nodeExecute(n, &stuckCmd, sizeof stuckCmd); });
    ASSERT_TRUE(reaches(gate.entered, 1));
    OSA_msleep(400);  // longer than a handler may take: without a stop that does not matter
    EXPECT_EQ(rc.load(), 1) << "no stop yet: the command waits";
    IVF_requestStop();
    caller.join();  // given up once the handler has been in its call for 300 ms
    EXPECT_EQ(rc.load(), -1);
    EXPECT_EQ(m_log.count("command STUK given up at the stop"), 1);
    EXPECT_EQ(m_log.count("did not return from command STUK"), 1);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1) << "refused at once";
    EXPECT_EQ(m_log.count("messages refused from now on"), 1);
    EXPECT_EQ(IVF_nodeExecute(other, &cmd, sizeof cmd), 0) << "a handler that answers still does";
    EXPECT_EQ(cmd.result, 42);

    EXPECT_EQ(IVF_nodeDelete(stuck), IVF_NODE_PARKED);
    EXPECT_EQ(m_log.count("left parked at the stop: its handler did not return from command STUK"),
              1);
    EXPECT_EQ(IVF_deInit(), IVF_NODE_PARKED) << "the module stays for the parked node";
    EXPECT_EQ(m_log.count("1 node(s) left parked"), 1);

    gate.open = true;  // the stuck call comes back: the parked node goes with the module
    int down = IVF_NODE_PARKED;
    for (int i = 0; i < 100 && down == IVF_NODE_PARKED; ++i) {
        down = IVF_deInit();
        if (down == IVF_NODE_PARKED) OSA_msleep(20);
    }
    EXPECT_EQ(down, 0);
    IVF_setStuckAfter(0);
}

// The binding capacity asked for is bounded to 1..4: binding stops there with the count line;
// unbinding everything logs every entry up to the capacity and routes to the system node again.
// Unbinding the system node a node falls back to is refused: it is no binding.
TEST_F(Ivf_Node, bindingCapacityIsBoundedAndUnbindingAllRestoresTheSystemNode) {
    struct Row {
        uint8_t asked;
        uint32_t kept;
    };
    Rx sys, t;
    make(0xffff, &sys);
    IVF_NODE* target = make(0, &t);
    uint32_t tid = 0;
    IVF_nodeGetId(target, &tid);
    int toSystem = 0;
    for (Row row : {Row{0, 1}, Row{1, 1}, Row{3, 3}, Row{9, 4}}) {
        SCOPED_TRACE(static_cast<int>(row.asked));
        Rx a;
        IVF_NODE* n = make(0, &a, row.asked);
        uint32_t nid = 0, num = 99;
        IVF_nodeGetId(n, &nid);
        EXPECT_EQ(IVF_nodeUnBind(n, 0x1000ffffu), -1);
        ASSERT_EQ(IVF_nodeGetBindNum(n, &num), 0);
        EXPECT_EQ(num, 0u);
        m_log.clear();
        uint32_t bound = 0;
        while (bound < 8 && IVF_nodeBind(n, tid) == 0) ++bound;
        EXPECT_EQ(bound, row.kept);
        ASSERT_EQ(IVF_nodeGetBindNum(n, &num), 0);
        EXPECT_EQ(num, row.kept);
        EXPECT_EQ(m_log.countExact("[node_0_0_0_" + std::to_string(nid & 0xffff) +
                                   "]nBindNum:" + std::to_string(row.kept) +
                                   " nBindMaxNum:" + std::to_string(row.kept) + " !!!\n"),
                  1);
        EXPECT_EQ(m_log.count("]Bind (0 0 0 " + std::to_string(nid & 0xffff) + ") to:(0 0 0 " +
                              std::to_string(tid & 0xffff) + ")\n"),
                  static_cast<int>(row.kept));
        m_log.clear();
        ASSERT_EQ(IVF_nodeUnBindAll(n), 0);
        EXPECT_EQ(m_log.count("]UnBind ("), static_cast<int>(row.kept));
        m_log.clear();
        ASSERT_EQ(IVF_nodeUnBindAll(n), 0);  // free entries are listed too
        EXPECT_EQ(m_log.count("]UnBind ("), static_cast<int>(row.kept));
        ASSERT_EQ(IVF_nodeGetBindNum(n, &num), 0);
        EXPECT_EQ(num, 0u);
        ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
        EXPECT_TRUE(reaches(sys.count, ++toSystem));
        EXPECT_EQ(IVF_nodeDelete(n), 0);
    }
    IVF_nodeFlush(target);
    EXPECT_EQ(t.count.load(), 0) << "only the posts after unbinding were sent, to the system node";
}

// The receive queue holds the depth asked for, 8 when none is: with the handler held in its
// first message, that many more are taken and the next one fails once the sender's wait is over.
TEST_F(Ivf_Node, theReceiveQueueHoldsItsDepth) {
    for (uint8_t asked : {uint8_t{0}, uint8_t{3}}) {
        const int depth = asked == 0 ? 8 : asked;
        SCOPED_TRACE(depth);
        Gate gate(10000);
        IVF_NODE_PARAM p = gate.param();
        p.queDepth = asked;
        IVF_NODE* sys = nullptr;
        ASSERT_EQ(IVF_nodeCreate(&p, &sys), 0);
        Rx a;
        IVF_NODE* n = make(0, &a);
        ASSERT_EQ(IVF_nodeSetAnswerWait(n, 100), 0);
        ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
        ASSERT_TRUE(reaches(gate.entered, 1));
        for (int i = 0; i < depth; ++i) EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0) << i;
        m_log.clear();
        EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1);
        EXPECT_EQ(m_log.countExact("[node_0_0_0_0]put que err!!!\n"), 1);
        gate.open = true;
        ASSERT_TRUE(reaches(gate.entered, 1 + depth));
        EXPECT_EQ(IVF_nodeDelete(n), 0);
        EXPECT_EQ(IVF_nodeDelete(sys), 0);
    }
}

// While a flush drains the queue the node takes no messages ("can not recv") and takes them
// again afterwards; a deletion takes the node out of the table before it drains, so messages
// meanwhile find no node at all.
TEST_F(Ivf_Node, flushAndDeleteRefuseMessagesWhileTheyDrain) {
    auto waitForLog = [&](const std::string& text, int n) {
        for (int i = 0; i < 5000 && m_log.count(text) < n; ++i) OSA_msleep(1);
        return m_log.count(text) >= n;
    };
    Gate gate(10000);
    IVF_NODE_PARAM p = gate.param();
    IVF_NODE* sys = nullptr;
    ASSERT_EQ(IVF_nodeCreate(&p, &sys), 0);
    Rx a;
    IVF_NODE* n = make(0, &a);
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    ASSERT_TRUE(reaches(gate.entered, 1));
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);  // waits in the queue

    std::atomic<int> flushed{1};
    std::thread flusher([&] { flushed = IVF_nodeFlush(sys); });
    ASSERT_TRUE(waitForLog("[node_0_0_0_0]waiting for clear que...\n", 1));
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1);
    EXPECT_EQ(m_log.countExact("node[0] can not recv!!!\n"), 1);
    gate.open = true;
    flusher.join();
    EXPECT_EQ(flushed.load(), 0);
    EXPECT_EQ(gate.entered.load(), 2);
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0) << "receiving again after the flush";
    ASSERT_TRUE(reaches(gate.entered, 3));

    gate.open = false;
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    ASSERT_TRUE(reaches(gate.entered, 4));
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    m_log.clear();
    std::atomic<int> deleted{1};
    std::thread deleter([&] { deleted = IVF_nodeDelete(sys); });
    ASSERT_TRUE(waitForLog("[node_0_0_0_0]waiting for clear que...\n", 1));
    EXPECT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), -1);
    EXPECT_EQ(m_log.countExact("node[0] not exit!!!"), 1);
    EXPECT_EQ(m_log.countExact("node[0] can not recv!!!\n"), 0);
    gate.open = true;
    deleter.join();
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(gate.entered.load(), 5) << "what was queued is handled before the node goes";
    EXPECT_GE(m_log.count("[node_0_0_0_0]Node is dying!!!\n"), 1);
}

// The handler's answer goes back in the block it came in, which the sender's thread then frees:
// the answering side neither frees it again nor reports the return as failed.
TEST_F(Ivf_Node, anAnswerTravelsBackInItsOwnBlock) {
    Rx sys, a, b;
    make(0xffff, &sys);
    IVF_NODE* n = make(0, &a);
    IVF_NODE* m = make(0, &b);
    uint32_t nid = 0;
    IVF_nodeGetId(n, &nid);
    ASSERT_EQ(IVF_nodeExecute(n, &cmd, sizeof cmd), 0);
    EXPECT_EQ(cmd.result, 42);
    // Both threads past that message: the system node's handles the next post, the sender's a
    // message queued behind the answer.
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    ASSERT_TRUE(reaches(sys.count, 2));
    ASSERT_EQ(IVF_nodeBind(m, nid), 0);
    ASSERT_EQ(IVF_nodePost(m, &cmd, sizeof cmd), 0);
    ASSERT_TRUE(reaches(a.count, 1));
    EXPECT_EQ(m_log.count("transmit err!!!"), 0);
    EXPECT_EQ(m_log.count("Put Block to Pool fail"), 0);
    uint32_t sysCnt = 0, cached = 0;
    ASSERT_EQ(IVF_memClassInfo(sizeof cmd + sizeof(IVF_MSG_HDR), nullptr, &sysCnt, &cached), 0);
    EXPECT_EQ(cached, sysCnt) << "every block back in its class once";
    // The node table: one row per node, then its destinations.
    m_log.clear();
    EXPECT_EQ(IVF_nodePrint(), 0);
    EXPECT_EQ(m_log.countExact("| 0|node_0_0_0_0    |0x1000ffff|   8|   0\n"), 1);
    EXPECT_EQ(m_log.countExact("| 2|node_0_0_0_2    |0x10000002|   8|   0\n"), 1);
    char dest[32];
    std::snprintf(dest, sizeof dest, "[0]|0x%8x|\n", nid);
    EXPECT_EQ(m_log.countExact(dest), 1) << "the third node's one destination";
    EXPECT_EQ(m_log.countExact("[0]|0x1000ffff|\n"), 2) << "the others' system node";
}

// A node parked at the stop with a message still queued gets its stop element once it can take
// one: when its handler comes back it handles what was queued, ends, and the module goes down.
TEST_F(Ivf_Node, aParkedNodeWithQueuedMessagesEndsOnceItsHandlerReturns) {
    Gate gate(20000);
    IVF_NODE_PARAM p = gate.param();
    IVF_NODE* stuck = nullptr;
    ASSERT_EQ(IVF_nodeCreate(&p, &stuck), 0);
    IVF_setStuckAfter(100);
    Rx a;
    IVF_NODE* n = make(0, &a);
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);
    ASSERT_TRUE(reaches(gate.entered, 1));
    ASSERT_EQ(IVF_nodePost(n, &cmd, sizeof cmd), 0);  // queued behind the stuck call
    IVF_requestStop();
    EXPECT_EQ(IVF_nodeDelete(stuck), IVF_NODE_PARKED);
    EXPECT_EQ(IVF_deInit(), IVF_NODE_PARKED);
    gate.open = true;
    int down = IVF_NODE_PARKED;
    for (int i = 0; i < 250 && down == IVF_NODE_PARKED; ++i) {
        down = IVF_deInit();
        if (down == IVF_NODE_PARKED) OSA_msleep(20);
    }
    EXPECT_EQ(down, 0);
    EXPECT_EQ(gate.entered.load(), 2) << "the queued message was handled before the end";
    IVF_setStuckAfter(0);
}

// Before the module's start every node call fails with -1 and says so, without touching the
// node it is given.
TEST(Ivf_Start, nodeCallsBeforeTheStartFailWithMinusOne) {
    LogRecorder log;
    uint64_t notANode[8] = {};
    auto* n = reinterpret_cast<IVF_NODE*>(notANode);
    IVF_NODE_PARAM p{};
    IVF_NODE* out = nullptr;
    IVF_CMD_HDR cmd{};
    uint32_t word = 0;
    const int results[] = {IVF_nodeCreate(&p, &out),
                           IVF_nodeDelete(n),
                           IVF_nodeBind(n, 1),
                           IVF_nodeUnBind(n, 1),
                           IVF_nodeUnBindAll(n),
                           IVF_nodeBindSysNode(n, 0),
                           IVF_nodePost(n, &cmd, sizeof cmd),
                           IVF_nodeExecute(n, &cmd, sizeof cmd),
                           IVF_nodeFlush(n),
                           IVF_nodeGetId(n, &word),
                           IVF_nodeGetBindNum(n, &word),
                           IVF_nodePrint()};
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], -1) << i;
    EXPECT_EQ(log.countExact("never init !!!\n"), 12);
    EXPECT_EQ(out, nullptr);
    for (uint64_t w : notANode) EXPECT_EQ(w, 0u);
}

// A request's block is the request plus its 16-byte header rounded up to 256 bytes; 64 sizes
// take all the classes and a 65th size has none, while a size already held is still served.
// The pool print counts the blocks each class took from the system.
TEST(Ivf_Mem, sizesRoundToClassesAndAllClassesCanBeTaken) {
    LogRecorder log;
    IVF_INIT_PARAM p{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&p), 0);
    struct Row {
        uint32_t size, block;
    };
    for (Row row : {Row{0, 256}, Row{240, 256}, Row{241, 512}, Row{496, 512}, Row{497, 768}}) {
        SCOPED_TRACE(row.size);
        void* b = IVF_memAlloc(row.size);
        ASSERT_NE(b, nullptr);
        uint32_t blk = 0;
        ASSERT_EQ(IVF_memClassInfo(row.size, &blk, nullptr, nullptr), 0);
        EXPECT_EQ(blk, row.block);
        EXPECT_EQ(reinterpret_cast<uint32_t*>(b)[-4], (row.block / 256) - 1) << "class id";
        EXPECT_EQ(reinterpret_cast<uint32_t*>(b)[-3], 0xfeb0ca1cu | (((row.block / 256) - 1) << 5));
        EXPECT_EQ(IVF_memFree(b), 0);
    }
    // A size whose block would not fit in 32 bits is refused, not wrapped round to a small one.
    EXPECT_EQ(IVF_memAlloc(0xffffffffu - 256), nullptr);
    EXPECT_EQ(IVF_memAlloc(0xffffffffu), nullptr);
    std::vector<void*> held;
    for (uint32_t k = 1; k <= 64; ++k) {
        held.push_back(IVF_memAlloc(k * 256 - 16));
        ASSERT_NE(held.back(), nullptr) << k;
    }
    EXPECT_EQ(IVF_memAlloc(65 * 256 - 16), nullptr);
    EXPECT_EQ(log.countExact("No suitable mem pool for the size!\n"), 1) << "nothing earlier";
    void* more = IVF_memAlloc(100);
    ASSERT_NE(more, nullptr);
    held.push_back(more);
    log.clear();
    EXPECT_EQ(IVF_memPrint(), 0);
    EXPECT_EQ(log.countExact("poolId[0] size:256, Cnt:2\n"), 1);
    EXPECT_EQ(log.countExact("poolId[63] size:16384, Cnt:1\n"), 1);
    // 256 * 2 + the rest once each: 256 * (2 + 2 + ... + 64) bytes.
    EXPECT_EQ(log.countExact("poolUsedCnt:64, poolMemUsedSize:" +
                             std::to_string(256 * (64 * 65 / 2 + 1)) + " Byte\n"),
              1);
    for (void* b : held) EXPECT_EQ(IVF_memFree(b), 0);
    IVF_deInit();
}

TEST(Ivf_Mem, sizeClassesCacheAndMagic) {
    EXPECT_EQ(IVF_memAlloc(10), nullptr);  // before IVF_init
    EXPECT_EQ(IVF_memPrint(), 0);          // nothing to print yet, and no failure
    EXPECT_EQ(IVF_memClassInfo(10, nullptr, nullptr, nullptr), -1);
    IVF_INIT_PARAM p{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&p), 0);
    EXPECT_EQ(IVF_init(&p), 0);  // once per process
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(IVF_memAlloc(300));
    uint32_t blk = 0, sys = 0, cached = 0;
    ASSERT_EQ(IVF_memClassInfo(300, &blk, &sys, &cached), 0);
    EXPECT_EQ(blk, 512u);
    EXPECT_EQ(sys, 6u);
    for (void* b : blocks) EXPECT_EQ(IVF_memFree(b), 0);
    IVF_memClassInfo(300, &blk, &sys, &cached);
    EXPECT_EQ(cached, 5u);  // five stay cached, the sixth went back
    EXPECT_EQ(sys, 5u);
    void* again = IVF_memAlloc(400);  // same 512-byte class, taken from the cache
    IVF_memClassInfo(300, &blk, &sys, &cached);
    EXPECT_EQ(cached, 4u);
    // A block whose header magic is wrong is not taken back.
    reinterpret_cast<uint32_t*>(again)[-3] ^= 0x1;
    EXPECT_EQ(IVF_memFree(again), -1);
    reinterpret_cast<uint32_t*>(again)[-3] ^= 0x1;
    EXPECT_EQ(IVF_memFree(again), 0);
    EXPECT_EQ(IVF_memFree(nullptr), -1);
    IVF_deInit();
}

int matchFirstWord(uint32_t, const void* rec, uint32_t len, const void* arg) {
    return len >= 4 && *static_cast<const uint32_t*>(rec) == *static_cast<const uint32_t*>(arg);
}

TEST(Ivf_Cfg, newestFirstAndDeletes) {
    LogRecorder log;
    uint32_t out[2] = {};
    uint32_t key = 1;
    EXPECT_EQ(IVF_cfgAdd(0x64737099u, out, 8), -1);
    EXPECT_EQ(IVF_cfgDel(0x64737099u, matchFirstWord, &key), -1);
    EXPECT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, out), -1);
    EXPECT_EQ(IVF_cfgFind(0x64737099u, matchFirstWord, &key), nullptr);
    EXPECT_EQ(IVF_cfgDelKey(0x64737099u), -1);
    EXPECT_EQ(log.count("never init !!!\n"), 5);
    IVF_INIT_PARAM p{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&p), 0);
    uint32_t older[2] = {1, 10}, newer[2] = {1, 20};
    ASSERT_EQ(IVF_cfgAdd(0x64737099u, older, 8), 0);
    ASSERT_EQ(IVF_cfgAdd(0x64737099u, newer, 8), 0);
    ASSERT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, out), 0);
    EXPECT_EQ(out[1], 20u);
    EXPECT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, nullptr), -1);
    EXPECT_NE(IVF_cfgFind(0x64737099u, matchFirstWord, &key), nullptr);
    EXPECT_EQ(IVF_cfgDel(0x64737099u, matchFirstWord, &key), 0);
    ASSERT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, out), 0);
    EXPECT_EQ(out[1], 10u);
    EXPECT_EQ(IVF_cfgDelKey(0x64737099u), 0);
    EXPECT_EQ(IVF_cfgDelKey(0x64737098u), 0);  // absent key
    EXPECT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, out), -1);
    EXPECT_EQ(IVF_cfgDel(0x64737099u, matchFirstWord, &key), -1);
    IVF_deInit();
}

// Records are whole private copies, kept apart per key and found in place; a repeated start
// keeps what is filed, and only the stop throws everything away.
TEST(Ivf_Cfg, wholeCopiesPerKeyUntilTheStop) {
    LogRecorder log;
    IVF_INIT_PARAM p{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&p), 0);
    const uint32_t key = 1;
    uint32_t mine[2] = {1, 0xA1B2C3D4u};
    const uint32_t neighbour[2] = {1, 0x11223344u};
    ASSERT_EQ(IVF_cfgAdd(0x64737098u, mine, 8), 0);
    ASSERT_EQ(IVF_cfgAdd(0x64737099u, neighbour, 8), 0);
    mine[1] = 0;  // the registry holds its own copy
    EXPECT_EQ(IVF_cfgInit(), 0);
    EXPECT_EQ(log.count("already init !!!\n"), 1);

    uint32_t out[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    ASSERT_EQ(IVF_cfgGet(0x64737098u, matchFirstWord, &key, out), 0);
    EXPECT_EQ(out[1], 0xA1B2C3D4u);
    const auto* found =
        static_cast<const uint32_t*>(IVF_cfgFind(0x64737098u, matchFirstWord, &key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[1], 0xA1B2C3D4u);
    EXPECT_EQ(IVF_cfgDelKey(0x64737099u), 0);
    ASSERT_EQ(IVF_cfgGet(0x64737098u, matchFirstWord, &key, out), 0) << "another key's removal";
    EXPECT_EQ(IVF_cfgGet(0x64737099u, matchFirstWord, &key, out), -1);
    // A record of one byte is copied like any other.
    const uint8_t flag = 0x5A;
    ASSERT_EQ(IVF_cfgAdd(0x64737099u, &flag, 1), 0);
    uint8_t flagOut = 0;
    ASSERT_EQ(IVF_cfgGet(
                  0x64737099u,
                  [](uint32_t, const void*, uint32_t len, const void*) { return len == 1 ? 1 : 0; },
                  nullptr, &flagOut),
              0);
    EXPECT_EQ(flagOut, 0x5A);

    IVF_deInit();
    ASSERT_EQ(IVF_init(&p), 0);
    EXPECT_EQ(IVF_cfgGet(0x64737098u, matchFirstWord, &key, out), -1) << "the stop freed it";
    IVF_deInit();
}

// The service-interface and video-source registries: entries found by index, by slot and by the
// video-source record's media code (not its slot); what is missing fails.
int createA(void*, void**, void*) {
    return 1;
}
int createB(void*, void**, void*) {
    return 2;
}

TEST(Ivf_Cfg, serviceInterfacesAndVideoSources) {
    LogRecorder log;
    IVF_INIT_PARAM p{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&p), 0);
    ASSERT_EQ(ANLS_ifAdd(3, createA), 0);
    ASSERT_EQ(ANLS_ifAdd(7, createB), 0);
    ANLS_IF_CREATOR c = nullptr;
    ASSERT_EQ(ANLS_ifGet(7, &c), 0);
    EXPECT_EQ(c, &createB);
    ASSERT_EQ(ANLS_ifGet(3, &c), 0);
    EXPECT_EQ(c, &createA);
    EXPECT_EQ(ANLS_ifDel(3), 0);
    EXPECT_EQ(ANLS_ifGet(3, &c), -1);
    EXPECT_EQ(ANLS_ifDel(3), -1);

    const ANLS_VC_CFG first{9, 11, 12}, second{4, 21, 22};
    ASSERT_EQ(ANLS_vcAdd(4, &first), 0);   // slot 4 carries media 9
    ASSERT_EQ(ANLS_vcAdd(9, &second), 0);  // slot 9 carries media 4
    ANLS_VC_CFG got{};
    ASSERT_EQ(ANLS_vcGet(4, &got), 0);
    EXPECT_EQ(got.word1, 11u);
    ASSERT_EQ(ANLS_vcGetByMedia(4, &got), 0);
    EXPECT_EQ(got.word1, 21u);
    ASSERT_EQ(ANLS_vcGetByMedia(9, &got), 0);
    EXPECT_EQ(got.word1, 11u);
    EXPECT_EQ(ANLS_vcGetByMedia(5, &got), -1);
    EXPECT_EQ(ANLS_vcDel(4), 0);
    EXPECT_EQ(ANLS_vcGet(4, &got), -1);
    EXPECT_EQ(log.count("ASSERT\r\n"), 3);  // each lookup that failed
    EXPECT_EQ(ANLS_ifDel(7), 0);
    EXPECT_EQ(ANLS_vcDel(9), 0);

    // The start files every one of the 31 interface slots, empty ones included, with the
    // creator the table holds; the stop takes every one of them out again.
    ASSERT_EQ(ANLS_ifTableSet(0, createA), 0);
    ASSERT_EQ(ANLS_ifTableSet(ANLS_IF_SLOTS - 1, createB), 0);
    ASSERT_EQ(ANLS_ifInit(), 0);
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) EXPECT_EQ(ANLS_ifGet(i, &c), 0) << i;
    ASSERT_EQ(ANLS_ifGet(0, &c), 0);
    EXPECT_EQ(c, &createA);
    ASSERT_EQ(ANLS_ifGet(ANLS_IF_SLOTS - 1, &c), 0);
    EXPECT_EQ(c, &createB);
    EXPECT_EQ(ANLS_ifDeInit(), 0);
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) EXPECT_EQ(ANLS_ifGet(i, &c), -1) << i;
    EXPECT_EQ(ANLS_ifDeInit(), -1) << "nothing left to take out";
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) ANLS_ifTableSet(i, nullptr);
    IVF_deInit();
}

}  // namespace
}  // namespace dsptest
