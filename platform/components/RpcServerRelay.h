// The stand-in request relay: handlers by (service, method) and by service, reachable over a Unix
// socket in the scenario folder ("<scenario>/rpc.sock"). Each line sent is one JSON request
//   {"service": "...", "method": "...", "object": 1, "params": {...}, "channel": 0,
//    "data": "<base64>"}
// ("object", "channel" and "data" optional). A method's own handler gets "params" as its request;
// the service's handler, which serves the methods without one, gets {"object", "params"} (the
// members the line has). Each answer is one line
//   {"result": true|false, "reply": {...}, "data": "<base64>"}   ("data" when the reply has any)
// or {"result": false, "error": "..."} when the request cannot be read or has no handler. Every
// refusal also says why in "reason" (for a handler's false, the last warning it logged) and names
// "service" and "method" when the line has them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Base64.h"

namespace kv {
namespace platform {

class CRpcServerRelay : public Zorvan::AppIntelli::IRPCServerRelay {
public:
    CRpcServerRelay();
    ~CRpcServerRelay() override;

    void destroy() override {}  // lives as long as the process
    Zorvan::Infra::CVersion getVersion() override;

    bool setFunctionProc(const std::string& service, const std::string& method,
                         BPTool::TFunction handler) override;
    // A removal returns once the calls in progress on other threads have returned: what the
    // handler uses (the business that registered it) may go right after.
    bool removeFunctionProc(const std::string& service, const std::string& method) override;
    bool setServiceProc(const std::string& service, BPTool::TFunction handler) override;
    bool removeServiceProc(const std::string& service) override;

    // Runs one request as a client would; the answer line without its newline.
    std::string call(const std::string& requestLine);

    // Listens on socketPath (replacing a stale socket file); false when it cannot. Every
    // connection is served at once; one idle (nothing read or sent) past the idle time-out is
    // dropped.
    bool listen(const std::string& socketPath);
    // Idle time-out of a connection in milliseconds (0: never dropped); 30000 unless set.
    void setIdleTimeout(int ms);
    // Closes the socket and ends the relay's thread.
    void close();
    // Waits until no handler call is in progress on another thread, at most until `due`; the
    // calls still in progress then ("service.method", one per call), none when all returned.
    std::vector<std::string> callsInProgress(std::chrono::steady_clock::time_point due);
    // The bytes of request lines not complete yet that the connections hold together (as of the
    // relay thread's last round). They are bounded together: a long line that would take them
    // past 32 MiB is answered "request line too long" and its client dropped; a client's bytes go
    // back to the system when its line is done or it goes.
    size_t heldBytes() const;

private:
    void serve();
    void waitForOtherCalls(std::unique_lock<std::mutex>& lock);
    // The services that have a handler now, sorted, comma-separated; m_mutex held.
    std::string offeredServices() const;

    std::mutex m_mutex;
    std::condition_variable m_callEnded;
    // Threads inside a handler, with the "service.method" of each call.
    std::multimap<std::thread::id, std::string> m_calling;
    std::map<std::pair<std::string, std::string>, BPTool::TFunction> m_handlers;
    std::map<std::string, BPTool::TFunction> m_serviceHandlers;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_socketPath;
    std::thread m_thread;
    std::atomic<int> m_idleTimeoutMs{30000};
    std::atomic<size_t> m_heldBytes{0};
};

// The relay's "data" members: padded base64, read strictly.
inline std::string base64Encode(const uint8_t* data, size_t len) {
    return Zorvan::Infra::base64Encode(data, len);
}
inline bool base64Decode(const std::string& text, std::string& out) {
    return Zorvan::Infra::base64Decode(text, Zorvan::Infra::Base64Mode::strict, out);
}

}  // namespace platform
}  // namespace kv
