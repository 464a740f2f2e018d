// Message queues and mailboxes: plain and acknowledged sends, payload ownership, depth.
#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using namespace kvpos;

namespace {

// Runs messages through single queues and through mailboxes built on them, and checks results, log
// lines and report rows. The mailbox tests send from the test thread, or from sender threads, to a
// receiver that takes each message and hands it back with an ack-or-free call; an acknowledged
// send blocks until that call supplies its status. Two tests work on a bare queue instead, to
// reach its message order, its counters and its handle pool. The fixture's tear-down expects every
// module to stop cleanly, so each test returns its messages, joins its threads and then deletes
// its queues and mailboxes.
class Osa_Mbx : public OsaModules {
protected:
    ZVIVS_SDK_Osa_MbxHndl make(const char* name, uint32_t depth) {
        ZVIVS_SDK_Osa_MbxAttr a{};
        snprintf(a.name, sizeof(a.name), "%s", name);
        a.depth = depth;
        ZVIVS_SDK_Osa_MbxHndl m = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxCreate(&m, &a));
        return m;
    }
};

}  // namespace

TEST_F(Osa_Mbx, mailboxOwnsNamedReceiveAndAckQueues) {
    TempDir dir;
    ZVIVS_SDK_Osa_MbxHndl m = make("link0", 4);
    std::string path = dir.file("msgq.txt");
    // The parameter block holds only a pointer into `path`, so the string must be a named object
    // that outlives the debug call.
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(nullptr, &prm));
    std::string report = readFile(path);
    // No queue handle was given, so the report covers the whole module. The count is 2 only
    // because nothing else in this test has created a queue.
    EXPECT_NE(std::string::npos, report.find("MsgQ cnt:2"));
    EXPECT_NE(std::string::npos, report.find("|link0_recv "));
    EXPECT_NE(std::string::npos, report.find("|link0_ack  "));
    // A row: a three-wide id, the name in 80, the depth in 5.
    const std::regex row("\\|[ 0-9]{3}\\|link0_recv {70}\\|    4\\|");
    // The padding follows from the name's length: link0_recv has 10 characters, and 70 blanks fill
    // the column of 80.
    EXPECT_TRUE(std::regex_search(report, row)) << report;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxDelete(m));
}

TEST_F(Osa_Mbx, plainSendsStopAtTheDepthAndFreeTheirPayloadOnReceipt) {
    ZVIVS_SDK_Osa_MbxHndl rx = make("rx", 2);
    // Starts after the mailbox exists, so the check for an empty log sees the sends alone.
    LogCapture log;
    void* p1 = ZVIVS_SDK_MemAlloc(16);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 10, p1, ZVIVS_SDK_OSA_MBX_FREE_PRM));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 11, nullptr, 0));
    EXPECT_EQ("", log.text()) << "a send that went in says nothing";
    // With depth 2 and two messages waiting, the third plain send is refused at once instead of
    // blocking.
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 12, nullptr, 0));
    EXPECT_TRUE(log.has("cmd 12, result -1"));
    log.clear();
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 4, nullptr, 0));
    EXPECT_FALSE(log.has("cmd 4, result")) << "the per-frame command is never logged";

    ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg));
    EXPECT_EQ(10u, ZVIVS_SDK_Osa_MsgGetCmd(msg));
    EXPECT_EQ(p1, ZVIVS_SDK_Osa_MsgGetPrm(msg));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0));
    // The handle is looked at after its return, so this check has to come before any send that
    // could take it again.
    EXPECT_EQ(nullptr, ZVIVS_SDK_Osa_MsgGetPrm(msg)) << "payload freed with the message";
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg));
    EXPECT_EQ(11u, ZVIVS_SDK_Osa_MsgGetCmd(msg));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0));
    // Handles went back to the pool: the mailbox takes two more.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 13, nullptr, 0));
    // Both sends fit only if both earlier messages were given back; one handle kept would make the
    // second fail at depth 2.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 14, nullptr, 0));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg));
        ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0);
    }
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MbxAckOrFreeMsg(nullptr, 0));
    ZVIVS_SDK_Osa_MbxDelete(rx);
}

TEST_F(Osa_Mbx, acknowledgedSendReturnsTheReceiversStatus) {
    ZVIVS_SDK_Osa_MbxHndl rx = make("server", 8);
    ZVIVS_SDK_Osa_MbxHndl tx = make("client", 8);
    struct Case {
        uint32_t cmd;
        int32_t status;
    } cases[] = {{1, 0}, {2, 7}, {4, -5}};
    // Walks the cases in the same order as the loop below. Each send waits for its answer, so
    // message i is answered with status i without further locking.
    std::thread server([&] {
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
            ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
            ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg);
            int32_t* value = static_cast<int32_t*>(ZVIVS_SDK_Osa_MsgGetPrm(msg));
            *value += 100;  // the receiver may answer through the payload
            ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, cases[i].status);
        }
    });
    for (const Case& c : cases) {
        // A new capture for each case, so the line counts below belong to one send.
        LogCapture log;
        int32_t* value = static_cast<int32_t*>(ZVIVS_SDK_MemAlloc(sizeof(int32_t)));
        *value = (int32_t)c.cmd;
        int32_t ret = ZVIVS_SDK_Osa_MbxSendMsg(rx, tx, c.cmd, value, ZVIVS_SDK_OSA_MBX_WAIT_ACK);
        // Without the free flag the payload still belongs to the sender after the answer: it is
        // read first and then freed here.
        int32_t keep = *value;
        ZVIVS_SDK_MemFree(value);
        EXPECT_EQ(c.status, ret);
        EXPECT_EQ((int32_t)c.cmd + 100, keep);
        char line[64];
        snprintf(line, sizeof(line), "cmd %u, result %d", c.cmd, c.status);
        // How often the result is logged depends on status and command: {1, 0} logs nothing, {2,
        // 7} logs "cmd 2, result 7" twice, and {4, -5} logs its line once.
        size_t expected = c.status == 0 ? 0 : (c.cmd == 4 ? 1 : 2);
        EXPECT_EQ(expected, log.count(line)) << line;
        if (c.status != 0) {
            EXPECT_TRUE(log.has("Send From client To server"));
        }
    }
    // The server uses `rx` and `cases` by reference, so it must end before the mailboxes are
    // deleted.
    server.join();
    ZVIVS_SDK_Osa_MbxDelete(rx);
    ZVIVS_SDK_Osa_MbxDelete(tx);
}

TEST_F(Osa_Mbx, acknowledgedMessagesOvertakeQueuedPlainOnes) {
    ZVIVS_SDK_Osa_MsgQHndl q = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQCreate(&q, "heap", 8, 0));
    for (uint32_t cmd = 1; cmd <= 3; ++cmd)
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, cmd, nullptr, 0, nullptr, 0));
    // Queued last but expected first. The oversized values show the cut to 16 bits: 0x1FFFF
    // arrives as 0xFFFF and 0x10006 as 0x6.
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, 0x1FFFF, nullptr, 0x10006, nullptr, 2));
    ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(q, &msg, 0));
    EXPECT_EQ(0xFFFFu, ZVIVS_SDK_Osa_MsgGetCmd(msg)) << "command cut to 16 bits";
    EXPECT_EQ(0x6u, ZVIVS_SDK_Osa_MsgGetFlags(msg));
    ZVIVS_SDK_Osa_MsgQFreeMsgHndl(msg);
    int got = 0;
    // Drains without waiting until a receive fails. Three messages must remain, so overtaking lost
    // none; their order among themselves is not checked.
    while (ZVIVS_SDK_Osa_MsgQRecv(q, &msg, 0) == 0) {
        ++got;
        ZVIVS_SDK_Osa_MsgQFreeMsgHndl(msg);
    }
    EXPECT_EQ(3, got);
    ZVIVS_SDK_Osa_MsgQDelete(q);
}

TEST_F(Osa_Mbx, manySendersShareOneReceiver) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    // Each of the four senders has at most one message under way, so depth 4 is enough and no send
    // should be refused as full.
    ZVIVS_SDK_Osa_MbxHndl rx = make("hub", 4);
    std::vector<ZVIVS_SDK_Osa_MbxHndl> tx;
    // One mailbox per sender to be answered in, so that an answer cannot reach another sender.
    for (int i = 0; i < kSenders; ++i) tx.push_back(make(("tx" + std::to_string(i)).c_str(), 4));
    std::thread server([&] {
        // Ends after exactly 4 * 500 = 2000 messages; a send that got lost would leave this thread
        // waiting and the join below hanging.
        for (int n = 0; n < kSenders * kEach; ++n) {
            ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
            ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg);
            ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0);
        }
    });
    std::vector<std::thread> senders;
    // Shared by all sender threads, which count failures here and leave the check to the test
    // thread.
    std::atomic<int> failures{0};
    for (int i = 0; i < kSenders; ++i)
        senders.emplace_back([&, i] {
            for (int k = 0; k < kEach; ++k)
                if (ZVIVS_SDK_Osa_MbxSendMsg(rx, tx[i], (uint32_t)(k % 8), nullptr,
                                             ZVIVS_SDK_OSA_MBX_WAIT_ACK) != 0)
                    failures++;
        });
    for (auto& t : senders) t.join();
    server.join();
    EXPECT_EQ(0, failures.load());
    for (auto m : tx) ZVIVS_SDK_Osa_MbxDelete(m);
    ZVIVS_SDK_Osa_MbxDelete(rx);
}

namespace {

// The report of one message queue, as the log takes it.
std::string msgqRow(ZVIVS_SDK_Osa_MsgQHndl q, LogCapture& log) {
    // Drops whatever was captured before, so a caller must check earlier log lines before it asks
    // for a row.
    log.clear();
    ZVIVS_SDK_DebugPrm prm = reportTo("");
    // A null path sends the report to the log. It also replaces the pointer that reportTo took
    // from a temporary string.
    prm.path = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(q, &prm));
    // Removes the colour sequences, so that callers can compare the columns as plain text.
    return std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
}

}  // namespace

// A full message queue refuses a send without wait and counts it, reports only every 5000th such
// failure, and holds a waiting send until a receive makes room. The report's reset, flag and
// unknown commands answer as the other queues' do.
TEST_F(Osa_Mbx, fullMessageQueueRefusesOrWaitsAndCountsIt) {
    ZVIVS_SDK_Osa_MsgQHndl q = nullptr, src = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQCreate(&q, "full", 1, 0));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQCreate(&src, "src", 2, 0));
    // Two handles of the source queue's pool, taken back out of it to be sent on.
    ZVIVS_SDK_Osa_MsgHndl m[2] = {nullptr, nullptr};
    // Each pass queues a message and receives it again, which leaves `src` empty and the test
    // holding both handles.
    for (auto& h : m) {
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(src, nullptr, 9, nullptr, 0, nullptr, 0));
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(src, &h, 0));
    }
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQSend(q, m[0], 0, 0));
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MsgQSend(q, m[1], 0, 0));
    EXPECT_FALSE(log.has("full full, send msg[9] failed!")) << "the first failure is not logged";
    std::string row = msgqRow(q, log);
    // Send total 2, ok 1, fail 1; one receive of nothing yet; full 1.
    EXPECT_NE(std::string::npos,
              row.find("|    1|    1|         2|         1|         1(50%)|         "
                       "0|         0|         0( 0%)|         1|         0|"))
        << row;

    // Starts at a value other than success, so the 0 checked after the join must come from the
    // send.
    int32_t waited = 1;
    std::thread sender([&] { waited = ZVIVS_SDK_Osa_MsgQSend(q, m[1], 1, 0); });
    // Polls for up to about 10 s. The log line shows that the sender has found the queue full, so
    // the receive below is what lets it in.
    for (int i = 0; i < 5000 && !log.has("msgq is full!!!,cmd:9 to full wait until ok!"); ++i)
        ZVIVS_SDK_Osa_Msleep(2);
    EXPECT_TRUE(log.has("msgq is full!!!,cmd:9 to full wait until ok!"));
    ZVIVS_SDK_Osa_MsgHndl got = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(q, &got, 1));
    EXPECT_EQ(m[0], got);
    sender.join();
    EXPECT_EQ(0, waited);

    // Still full (the waiting send went in): failures 2 to 5000, one line at the 5000th.
    for (int i = 2; i < 5000; ++i) ZVIVS_SDK_Osa_MsgQSend(q, m[0], 0, 0);
    // The loop made 4998 refusals, 4999 with the first one, so the log is still silent; the next
    // send is the 5000th.
    EXPECT_EQ(0u, log.count("full full, send msg[9] failed!"));
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MsgQSend(q, m[0], 0, 0));
    EXPECT_EQ(1u, log.count("full full, send msg[9] failed!"));

    ZVIVS_SDK_DebugPrm prm = reportTo("", 1);
    prm.path = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(q, &prm));
    // The reset clears the counters but not the contents: the row still shows one queued message.
    row = msgqRow(q, log);
    EXPECT_NE(std::string::npos, row.find("|    1|    1|         0|         0|         0( 0%)|"))
        << row;
    int32_t flag = 1;
    prm.cmd = 0;
    prm.param = &flag;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(nullptr, &prm));
    EXPECT_TRUE(log.has("(ZVIVS_SDK_Osa_MsgQDebugSetEn):Total MsgQ cnt:"));
    prm.cmd = 7;
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MsgQDebug(q, &prm));
    EXPECT_TRUE(log.has("Invalid cmd:0x7"));

    // A plain send of the queue's own handle that finds it full gives the handle back.
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, 5, nullptr, 0, nullptr, 0));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(q, &got, 0));
    EXPECT_EQ(m[1], got);
    ZVIVS_SDK_Osa_MsgHndl own = nullptr;
    // The queue's pool has depth 1, so this succeeds only if the refused send above gave its
    // handle back.
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, 5, nullptr, 0, &own, 0));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(q, &got, 0));
    EXPECT_EQ(own, got);
    EXPECT_EQ(5u, ZVIVS_SDK_Osa_MsgGetCmd(got));
    // A receive without wait on the empty queue fails at once and counts as a failed receive that
    // found it empty. Since the reset: sends 2, 1 in, 1 refused (full 1); receives 3, 2 taken.
    ZVIVS_SDK_Osa_MsgHndl none = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Osa_MsgQRecv(q, &none, 0));
    row = msgqRow(q, log);
    EXPECT_NE(std::string::npos,
              row.find("|    1|    0|         2|         1|         1(50%)|         3|         "
                       "2|         1(33%)|         1|         1|"))
        << row;
    // All handles go back before either queue is deleted; those in `m` belong to the pool of
    // `src`, although they travelled through `q`.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQFreeMsgHndl(got));
    for (auto& h : m) EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQFreeMsgHndl(h));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDelete(q));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDelete(src));
}

TEST_F(Osa_Mbx, sendingToNoMailboxIsFatal) {
    // This style runs the dying statement in a freshly started copy of the test program, because a
    // plain fork is unreliable in a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The log is redirected inside the statement so that it happens in the child, whose standard
    // error is matched against the message.
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Osa_MbxSendMsg(nullptr, nullptr, 1, nullptr, 0)),
                 "pMbxTo is NULL!");
}

// An acknowledged send whose payload the sender gave away (0x4) frees it once the answer is in:
// the receiver only answers.
TEST_F(Osa_Mbx, acknowledgedSendFreesAGivenPayloadAfterTheAnswer) {
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());  // counts the library's own allocations
    ZVIVS_SDK_Osa_MbxHndl rx = make("srv", 2);
    ZVIVS_SDK_Osa_MbxHndl tx = make("cli", 2);
    std::thread server([&] {
        ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
        ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg);
        ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0);
    });
    void* payload = ZVIVS_SDK_MemAlloc(32);
    ZVIVS_SDK_MemAllocStat before, after;
    // Taken after the payload's allocation and before the send, so the difference in frees covers
    // the exchange alone.
    ZVIVS_SDK_MemAllocGetStat(&before);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, tx, 3, payload,
                                          ZVIVS_SDK_OSA_MBX_WAIT_ACK | ZVIVS_SDK_OSA_MBX_FREE_PRM));
    server.join();
    ZVIVS_SDK_MemAllocGetStat(&after);
    // Exactly one more free: the payload is released once, and not by both sides. The test must
    // not touch it after the send.
    EXPECT_EQ(before.freeCnt + 1, after.freeCnt);
    ZVIVS_SDK_Osa_MbxDelete(rx);
    ZVIVS_SDK_Osa_MbxDelete(tx);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
}
