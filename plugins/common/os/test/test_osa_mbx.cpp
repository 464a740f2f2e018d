// Message queues and mailboxes: plain and acknowledged sends, payload ownership, depth.
#include <atomic>
#include <thread>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"

using namespace kvpos;

namespace {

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
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDebug(nullptr, &prm));
    std::string report = readFile(path);
    EXPECT_NE(std::string::npos, report.find("MsgQ cnt:2"));
    EXPECT_NE(std::string::npos, report.find("|link0_recv "));
    EXPECT_NE(std::string::npos, report.find("|link0_ack  "));
    ZVIVS_SDK_Osa_MbxDelete(m);
}

TEST_F(Osa_Mbx, plainSendsStopAtTheDepthAndFreeTheirPayloadOnReceipt) {
    ZVIVS_SDK_Osa_MbxHndl rx = make("rx", 2);
    LogCapture log;
    void* p1 = ZVIVS_SDK_MemAlloc(16);
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 10, p1, ZVIVS_SDK_OSA_MBX_FREE_PRM));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 11, nullptr, 0));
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
    EXPECT_EQ(nullptr, ZVIVS_SDK_Osa_MsgGetPrm(msg)) << "payload freed with the message";
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg));
    EXPECT_EQ(11u, ZVIVS_SDK_Osa_MsgGetCmd(msg));
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0));
    // Handles went back to the pool: the mailbox takes two more.
    EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxSendMsg(rx, nullptr, 13, nullptr, 0));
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
        LogCapture log;
        int32_t* value = static_cast<int32_t*>(ZVIVS_SDK_MemAlloc(sizeof(int32_t)));
        *value = (int32_t)c.cmd;
        int32_t ret = ZVIVS_SDK_Osa_MbxSendMsg(rx, tx, c.cmd, value, ZVIVS_SDK_OSA_MBX_WAIT_ACK);
        int32_t keep = *value;
        ZVIVS_SDK_MemFree(value);
        EXPECT_EQ(c.status, ret);
        EXPECT_EQ((int32_t)c.cmd + 100, keep);
        char line[64];
        snprintf(line, sizeof(line), "cmd %u, result %d", c.cmd, c.status);
        size_t expected = c.status == 0 ? 0 : (c.cmd == 4 ? 1 : 2);
        EXPECT_EQ(expected, log.count(line)) << line;
        if (c.status != 0) {
            EXPECT_TRUE(log.has("Send From client To server"));
        }
    }
    server.join();
    ZVIVS_SDK_Osa_MbxDelete(rx);
    ZVIVS_SDK_Osa_MbxDelete(tx);
}

TEST_F(Osa_Mbx, acknowledgedMessagesOvertakeQueuedPlainOnes) {
    ZVIVS_SDK_Osa_MsgQHndl q = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQCreate(&q, "heap", 8, 0));
    for (uint32_t cmd = 1; cmd <= 3; ++cmd)
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, cmd, nullptr, 0, nullptr, 0));
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQAllocMsgHndl(q, nullptr, 0x1FFFF, nullptr, 0x10006, nullptr, 2));
    ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQRecv(q, &msg, 0));
    EXPECT_EQ(0xFFFFu, ZVIVS_SDK_Osa_MsgGetCmd(msg)) << "command cut to 16 bits";
    EXPECT_EQ(0x6u, ZVIVS_SDK_Osa_MsgGetFlags(msg));
    ZVIVS_SDK_Osa_MsgQFreeMsgHndl(msg);
    int got = 0;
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
    ZVIVS_SDK_Osa_MbxHndl rx = make("hub", 4);
    std::vector<ZVIVS_SDK_Osa_MbxHndl> tx;
    for (int i = 0; i < kSenders; ++i) tx.push_back(make(("tx" + std::to_string(i)).c_str(), 4));
    std::thread server([&] {
        for (int n = 0; n < kSenders * kEach; ++n) {
            ZVIVS_SDK_Osa_MsgHndl msg = nullptr;
            ZVIVS_SDK_Osa_MbxRecvMsg(rx, &msg);
            ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, 0);
        }
    });
    std::vector<std::thread> senders;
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
