// The request relay's socket under clients that misbehave: silent, slow, never reading, many at
// once, half-closing, or sending documents past the reader's limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/components/RpcServerRelay.h"
#include "platform/components/test/RelaySocket.h"
#include "platform/path/TestRoot.h"
#include "shared/base/JsonParse.h"
#include "shared/base/LastError.h"
#include "shared/base/Log.h"

using kv::platform::CRpcServerRelay;

// The address sanitizer's allocator keeps freed memory in its quarantine, so what a process holds
// says nothing of what it gave back there: the resident-size check holds for other builds.
#if defined(__SANITIZE_ADDRESS__)
#define KV_RELAY_RSS_UNMEASURABLE 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_RELAY_RSS_UNMEASURABLE 1
#endif
#endif

namespace {

bool ping(int, const std::string&, const std::string&, const Json::Value& request,
          const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
    reply["n"] = request["n"];
    return true;
}

bool sendAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// One answer line, or "<timeout>" / "<closed>" when none comes within the time.
std::string readLine(int fd, int timeoutMs = 5000) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return "<timeout>";
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (n == 0) return "<closed>";
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return "<closed>";
        }
        if (c == '\n') return line;
        line += c;
    }
}

Json::Value answerOf(const std::string& line) {
    Json::Value v;
    Zorvan::Infra::parseJson(line, v, nullptr);
    return v;
}

std::string request(int n) {
    return R"({"service":"svc","method":"ping","params":{"n":)" + std::to_string(n) + "}}";
}

class Platform_RelaySocket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_relay.setFunctionProc("svc", "ping", ping));
        m_path = m_root.path() + "/rpc.sock";
        ASSERT_TRUE(m_relay.listen(m_path));
    }
    void TearDown() override { m_relay.close(); }

    kv::test::ScopedCameraRoot m_root;
    CRpcServerRelay m_relay;
    std::string m_path;
};

}  // namespace

TEST_F(Platform_RelaySocket, misbehavingClientsDelayNoOther) {
    int silent = kv::test::connectToRelay(m_path);
    int halfLine = kv::test::connectToRelay(m_path);
    int neverReads = kv::test::connectToRelay(m_path, true);
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfLine, 0);
    ASSERT_GE(neverReads, 0);
    ASSERT_TRUE(sendAll(halfLine, R"({"service":"svc","meth)"));
    // Requests whose answers fill the socket while nobody reads them.
    const std::string many = request(1) + "\n";
    size_t sent = 0;
    for (int i = 0; i < 200000; ++i) {
        ssize_t n = ::send(neverReads, many.data(), many.size(), MSG_NOSIGNAL);
        if (n != static_cast<ssize_t>(many.size())) break;
        sent += static_cast<size_t>(n);
    }
    EXPECT_GT(sent, 0u);

    int fd = kv::test::connectToRelay(m_path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, request(7) + "\n"));
    const std::string line = readLine(fd);
    Json::Value a = answerOf(line);
    EXPECT_TRUE(a["result"].asBool()) << line;
    EXPECT_EQ(a["reply"]["n"].asInt(), 7);
    // The half line, once complete, is answered too.
    ASSERT_TRUE(sendAll(halfLine, R"(od":"ping","params":{"n":3}})"
                                  "\n"));
    EXPECT_EQ(answerOf(readLine(halfLine))["reply"]["n"].asInt(), 3);
    for (int f : {fd, silent, halfLine, neverReads}) ::close(f);
}

TEST_F(Platform_RelaySocket, idleClientsAreDropped) {
    m_relay.setIdleTimeout(100);
    int fd = kv::test::connectToRelay(m_path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readLine(fd, 5000), "<closed>");
    ::close(fd);
    // An active client is served as before.
    fd = kv::test::connectToRelay(m_path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, request(1) + "\n"));
    EXPECT_TRUE(answerOf(readLine(fd))["result"].asBool());
    ::close(fd);
}

TEST_F(Platform_RelaySocket, manyClientsConnectAtOnce) {
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) fds.push_back(kv::test::connectToRelay(m_path, true));
    int refused = 0;
    for (int fd : fds) refused += fd < 0 ? 1 : 0;
    EXPECT_EQ(refused, 0);
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] < 0) continue;
        int flags = ::fcntl(fds[i], F_GETFL);
        ::fcntl(fds[i], F_SETFL, flags & ~O_NONBLOCK);
        ASSERT_TRUE(sendAll(fds[i], request(static_cast<int>(i)) + "\n"));
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] < 0) continue;
        EXPECT_EQ(answerOf(readLine(fds[i]))["reply"]["n"].asUInt(), i);
        ::close(fds[i]);
    }
}

TEST_F(Platform_RelaySocket, lastRequestBeforeAHalfCloseIsAnswered) {
    int fd = kv::test::connectToRelay(m_path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, request(1) + "\n" + request(2)));
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    EXPECT_EQ(answerOf(readLine(fd))["reply"]["n"].asInt(), 1);
    EXPECT_EQ(answerOf(readLine(fd))["reply"]["n"].asInt(), 2);
    EXPECT_EQ(readLine(fd), "<closed>");
    ::close(fd);
}

TEST_F(Platform_RelaySocket, documentsPastTheReaderLimitAreRefused) {
    for (const std::string& line :
         {std::string(1001, '['), std::string(R"({"service":"svc","method":"ping","params":)") +
                                      std::string(2000, '[') + "}"}) {
        Json::Value a = answerOf(m_relay.call(line));
        EXPECT_FALSE(a["result"].asBool());
        EXPECT_TRUE(a.isMember("error"));
    }
    // Over the socket the relay answers and goes on serving.
    int fd = kv::test::connectToRelay(m_path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, std::string(1001, '[') + "\n" + request(5) + "\n"));
    EXPECT_FALSE(answerOf(readLine(fd))["result"].asBool());
    EXPECT_EQ(answerOf(readLine(fd))["reply"]["n"].asInt(), 5);
    ::close(fd);
}

namespace {

// Resident memory of this process in bytes, counted from its page tables (the kernel's running
// count can lag behind a thread's unmapping).
size_t residentBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string key; rollup >> key;) {
        size_t kB = 0;
        if (key == "Rss:" && rollup >> kB) return kB * 1024;
        rollup.ignore(4096, '\n');
    }
    return 0;
}

bool waitForHeld(const CRpcServerRelay& relay, bool (*done)(size_t)) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done(relay.heldBytes()) && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done(relay.heldBytes());
}

}  // namespace

// Long lines without their newline are bounded for all clients together (32 MiB), not only one
// by one (16 MiB each): the line that would take them past it is answered as too long and its
// client dropped, short requests are still served, and the memory of the lines goes back to the
// system once their clients have gone.
TEST_F(Platform_RelaySocket, longLinesAreBoundTogetherAndGoBackWithTheirClients) {
    const size_t MiB = 1024 * 1024;
    const std::string head = R"({"service":"svc","method":"ping","params":{"n":1,"pad":")";
    const std::string pad = head + std::string(10 * MiB - head.size(), 'x');
    std::vector<int> holders;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(kv::test::connectToRelay(m_path));
        ASSERT_GE(holders.back(), 0);
        ASSERT_TRUE(sendAll(holders.back(), pad));
    }
    ASSERT_TRUE(waitForHeld(m_relay, [](size_t held) { return held == 30 * 1024 * 1024; }))
        << m_relay.heldBytes();

    // A fourth long line would take them past the bound: refused, its client dropped.
    int late = kv::test::connectToRelay(m_path);
    ASSERT_GE(late, 0);
    sendAll(late, pad.substr(0, 4 * MiB));  // the relay may close it before it has all
    const Json::Value refused = answerOf(readLine(late));
    EXPECT_EQ(refused["error"].asString(), "request line too long") << refused;
    EXPECT_EQ(readLine(late), "<closed>");
    ::close(late);
    // A short request is served beside them.
    int shortOne = kv::test::connectToRelay(m_path);
    ASSERT_GE(shortOne, 0);
    ASSERT_TRUE(sendAll(shortOne, request(9) + "\n"));
    EXPECT_EQ(answerOf(readLine(shortOne))["reply"]["n"].asInt(), 9);
    ::close(shortOne);

    // Their 30 MiB go back as they go (each one's last line, read as a request at its close,
    // passes through the heap one at a time).
    const size_t holding = residentBytes();
    for (int fd : holders) ::close(fd);
    ASSERT_TRUE(waitForHeld(m_relay, [](size_t held) { return held == 0; })) << m_relay.heldBytes();
#ifndef KV_RELAY_RSS_UNMEASURABLE
    EXPECT_LE(residentBytes() + 16 * MiB, holding) << "the lines' memory stayed with the process";
#else
    (void)holding;
#endif

    // Below the bound a long line is served whole.
    int whole = kv::test::connectToRelay(m_path);
    ASSERT_GE(whole, 0);
    ASSERT_TRUE(sendAll(whole, pad + "\"}}\n"));
    EXPECT_EQ(answerOf(readLine(whole))["reply"]["n"].asInt(), 1);
    ::close(whole);
}

// A service's own handler serves every method without a handler of its own, with the request's
// object and parameters; a method's handler goes first.
TEST(Platform_Relay, serviceHandlersServeTheMethodsWithoutTheirOwn) {
    CRpcServerRelay relay;
    BPTool::TFunction whole = [](int, const std::string& service, const std::string& method,
                                 const Json::Value& request, const BPTool::CBinaryData& data,
                                 Json::Value& reply, BPTool::CBinaryData&) {
        reply["call"] = service + "." + method;
        reply["request"] = request;
        reply["bytes"] = static_cast<Json::UInt>(data.len());
        return method != "refused";
    };
    EXPECT_FALSE(relay.setServiceProc("svc", BPTool::TFunction()));
    ASSERT_TRUE(relay.setServiceProc("svc", whole));
    EXPECT_FALSE(relay.setServiceProc("svc", whole));  // one handler per service
    ASSERT_TRUE(relay.setFunctionProc("svc", "ping", ping));

    Json::Value own =
        answerOf(relay.call(R"({"service":"svc","method":"ping","object":7,"params":{"n":3}})"));
    EXPECT_TRUE(own["result"].asBool());
    EXPECT_EQ(own["reply"], answerOf(R"({"n":3})"));

    Json::Value served = answerOf(relay.call(
        R"({"service":"svc","method":"insert","object":7,"params":{"n":4},"data":"AAEC"})"));
    EXPECT_TRUE(served["result"].asBool());
    EXPECT_EQ(served["reply"]["call"].asString(), "svc.insert");
    EXPECT_EQ(served["reply"]["request"], answerOf(R"({"object":7,"params":{"n":4}})"));
    EXPECT_EQ(served["reply"]["bytes"].asUInt(), 3u);
    served = answerOf(relay.call(R"({"service":"svc","method":"listMethod"})"));
    EXPECT_EQ(served["reply"]["request"], Json::Value(Json::objectValue));
    EXPECT_FALSE(
        answerOf(relay.call(R"({"service":"svc","method":"refused"})"))["result"].asBool());
    EXPECT_TRUE(
        answerOf(relay.call(R"({"service":"other","method":"insert"})"))["error"].isString());

    EXPECT_TRUE(relay.removeServiceProc("svc"));
    EXPECT_FALSE(relay.removeServiceProc("svc"));
    EXPECT_TRUE(answerOf(relay.call(R"({"service":"svc","method":"insert"})"))["error"].isString());
    EXPECT_TRUE(
        answerOf(relay.call(R"({"service":"svc","method":"ping","params":{"n":1}})"))["result"]
            .asBool());
}

// A refusal says why and names the service and method, beside the fields callers read.
TEST(Platform_Relay, refusalsSayWhy) {
    CRpcServerRelay relay;
    ASSERT_TRUE(relay.setFunctionProc("svc", "ping", ping));
    ASSERT_TRUE(relay.setFunctionProc(
        "svc", "limit",
        [](int, const std::string&, const std::string&, const Json::Value& request,
           const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
            reply["result"] = false;
            if (request["time"].asUInt() > 10) {
                KV_LOG(Zorvan::Infra::logLevelWarn, "Test", "appwarn time %u is too long\n",
                       request["time"].asUInt());
            }
            if (request.isMember("code")) reply["AppExtraInfos"]["errorcode"] = request["code"];
            return false;
        }));
    // A code the program gave a text.
    Zorvan::Infra::setErrorMessage(0x10EE0001, "The test refuses it!");
    struct Case {
        const char* line;
        const char* reason;  // a part of it
        bool named;          // service and method are in the answer
        bool error;          // an "error" text (no handler reached) is kept
    } cases[] = {
        {R"({"service":"svc","method":"limit","params":{"time":99}})", "time 99 is too long", true,
         false},
        {R"({"service":"svc","method":"limit","params":{"time":1}})",
         "the handler refused the request (it logged no reason)", true, false},
        // Without a log line, the program's error code of the reply and its text say it.
        {R"({"service":"svc","method":"limit","params":{"time":1,"code":284033025}})",
         R"(the handler refused the request with the error code 0x10EE0001 ("The test refuses )"
         R"(it!") (it logged no reason))",
         true, false},
        {R"({"service":"svc","method":"limit","params":{"time":1,"code":288620547}})",
         "the handler refused the request with the error code 0x11340003 (it logged no reason)",
         true, false},
        {R"({"service":"svc","method":"limit","params":{"time":1,"code":0}})",
         "the handler refused the request (it logged no reason)", true, false},
        {R"({"service":"svc","method":"limit","params":{"time":99,"code":284033025}})",
         "time 99 is too long", true, false},
        {R"({"service":"svc","method":"nothing"})",
         "has no method \"nothing\" (it has limit, ping)", true, true},
        {R"({"service":"nobody","method":"ping"})", "no service \"nobody\" is offered now", true,
         true},
        {R"({"service":"nobody","method":"ping"})", "offered: svc)", true, true},
        {R"({"service":"svc","method":"ping","data":"AB"})", "base64", true, true},
        {R"({"service":"svc","method":"ping","channel":"one"})", "whole number", true, true},
        {R"({"service":"svc"})", "\"service\" and \"method\"", false, true},
        {R"({"service":"svc","method":)", "not a JSON object", false, true},
    };
    for (const Case& c : cases) {
        const std::string line = relay.call(c.line);
        Json::Value a = answerOf(line);
        EXPECT_FALSE(a["result"].asBool()) << line;
        EXPECT_NE(a["reason"].asString().find(c.reason), std::string::npos) << line;
        EXPECT_EQ(a.isMember("method"), c.named) << line;
        if (c.named) {
            EXPECT_EQ(a["service"].asString(), answerOf(c.line)["service"].asString());
        }
        EXPECT_EQ(a["error"].isString(), c.error) << line;
    }
    // The reason is what the handler said, without the level word its log line begins with.
    EXPECT_EQ(answerOf(relay.call(cases[0].line))["reason"].asString(), "time 99 is too long");
    // The handler's reply stays as it made it; an accepted request has no reason.
    Json::Value refused = answerOf(relay.call(R"({"service":"svc","method":"limit"})"));
    EXPECT_EQ(refused["reply"], answerOf(R"({"result":false})"));
    Json::Value accepted =
        answerOf(relay.call(R"({"service":"svc","method":"ping","params":{"n":2}})"));
    EXPECT_TRUE(accepted["result"].asBool());
    EXPECT_FALSE(accepted.isMember("reason"));
}
