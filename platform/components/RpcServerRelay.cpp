#include "platform/components/RpcServerRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/base/Base64.h"
#include "shared/base/JsonParse.h"
#include "shared/base/LastError.h"
#include "shared/base/Log.h"

namespace kv {
namespace platform {

namespace {

// One request line may not grow beyond this; a client sending more is answered and dropped.
const size_t kMaxLine = 16 * 1024 * 1024;
// What the unfinished request lines of all clients may hold together: a long line that would take
// them past it is answered as too long and its client dropped (lines up to one read's worth are
// always taken). Two lines of the longest size fit, a camera's memory is far smaller than the
// line limit times the clients.
const size_t kMaxHeld = 32 * 1024 * 1024;
// Answers waiting for a client that does not read: beyond this its requests are no longer read.
const size_t kMaxPendingOutput = 4 * 1024 * 1024;
// Connections served at once; further ones wait in the listen queue.
const size_t kMaxClients = 256;
// What one read takes from a client.
const size_t kReadSize = 64 * 1024;

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

// JsonCpp's messages run over several indented lines.
std::string oneLine(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        const bool space = c == '\n' || c == ' ' || c == '\t';
        if (space)
            blank = !out.empty();
        else {
            if (blank) out += ' ';
            out += c;
            blank = false;
        }
    }
    return out;
}

// A refused request names its service and method (when the line has them) and why, in "reason";
// a request that reached no handler keeps its "error" text as well.
Json::Value refusal(const std::string& reason, const Json::Value& request) {
    Json::Value a(Json::objectValue);
    a["result"] = false;
    a["reason"] = reason;
    for (const char* name : {"service", "method"})
        if (request.isObject() && request[name].isString()) a[name] = request[name];
    return a;
}

Json::Value errorAnswer(const char* text, const std::string& reason, const Json::Value& request) {
    Json::Value a = refusal(reason, request);
    a["error"] = text;
    return a;
}

Json::Value errorAnswer(const char* text) {
    return errorAnswer(text, text, Json::Value());
}

// Why a handler refused when it logged nothing: the program's error code of its reply, when it
// gives one, with the code's text where the program registered one.
std::string unloggedReason(const Json::Value& reply) {
    const Json::Value* code =
        reply.isObject() ? reply.find("AppExtraInfos", "AppExtraInfos" + 13) : nullptr;
    code = code != nullptr && code->isObject() ? code->find("errorcode", "errorcode" + 9) : nullptr;
    if (code == nullptr || !code->isInt() || code->asInt() == 0)
        return "the handler refused the request (it logged no reason)";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code->asInt()));
    const std::string text = Zorvan::Infra::getErrorMessage(code->asInt());
    return std::string("the handler refused the request with the error code ") + hex +
           (text.empty() ? std::string() : " (\"" + text + "\")") + " (it logged no reason)";
}

}  // namespace

CRpcServerRelay::CRpcServerRelay() = default;

CRpcServerRelay::~CRpcServerRelay() {
    close();
}

Zorvan::Infra::CVersion CRpcServerRelay::getVersion() {
    return Zorvan::Infra::CVersion("RPCServerRelay", 1, 0, 0, "", __DATE__);
}

bool CRpcServerRelay::setFunctionProc(const std::string& service, const std::string& method,
                                      BPTool::TFunction handler) {
    if (!handler) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handlers.emplace(std::make_pair(service, method), std::move(handler)).second;
}

bool CRpcServerRelay::removeFunctionProc(const std::string& service, const std::string& method) {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool removed = m_handlers.erase(std::make_pair(service, method)) > 0;
    if (removed) waitForOtherCalls(lock);
    return removed;
}

// A handler that removes a handler (its own included) does not wait for itself.
void CRpcServerRelay::waitForOtherCalls(std::unique_lock<std::mutex>& lock) {
    const std::thread::id self = std::this_thread::get_id();
    auto others = [&] { return m_calling.size() > m_calling.count(self); };
    while (others())
        if (!m_callEnded.wait_for(lock, std::chrono::seconds(5), [&] { return !others(); }))
            std::fprintf(
                stderr,
                "stand-in platform: relay: a handler's removal waits for a call in progress\n");
}

bool CRpcServerRelay::setServiceProc(const std::string& service, BPTool::TFunction handler) {
    if (!handler) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serviceHandlers.emplace(service, std::move(handler)).second;
}

bool CRpcServerRelay::removeServiceProc(const std::string& service) {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool removed = m_serviceHandlers.erase(service) > 0;
    if (removed) waitForOtherCalls(lock);
    return removed;
}

std::string CRpcServerRelay::offeredServices() const {
    std::set<std::string> names;
    for (const auto& h : m_handlers) names.insert(h.first.first);
    for (const auto& h : m_serviceHandlers) names.insert(h.first);
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

std::string CRpcServerRelay::call(const std::string& requestLine) {
    Json::Value request;
    std::string parseError;
    if (!Zorvan::Infra::parseJson(requestLine, request, &parseError) || !request.isObject()) {
        std::string reason = "the line is not a JSON object";
        if (!parseError.empty()) reason += ": " + oneLine(parseError);
        return compact(errorAnswer("request is not a JSON object", reason, Json::Value()));
    }
    const Json::Value& service = request["service"];
    const Json::Value& method = request["method"];
    if (!service.isString() || !method.isString())
        return compact(errorAnswer("request needs \"service\" and \"method\" texts",
                                   "the request needs \"service\" and \"method\" texts", request));
    const Json::Value channelValue = request.get("channel", Json::Value());
    if (!channelValue.isNull() && !channelValue.isInt())
        return compact(errorAnswer("\"channel\" is not a number",
                                   "\"channel\" must be a whole number", request));
    int channel = channelValue.isInt() ? channelValue.asInt() : 0;
    std::string data;
    if (request.isMember("data") &&
        (!request["data"].isString() ||
         !Zorvan::Infra::base64Decode(request["data"].asString(), Zorvan::Infra::Base64Mode::strict,
                                      data)))
        return compact(
            errorAnswer("\"data\" is not base64", "\"data\" must be padded base64 text", request));

    BPTool::TFunction handler;
    bool wholeService = false;
    std::string methods;  // of the service, when the method has no handler
    std::string offered;  // every service, when the service has none
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(std::make_pair(service.asString(), method.asString()));
        if (it != m_handlers.end()) {
            handler = it->second;
        } else {
            auto whole = m_serviceHandlers.find(service.asString());
            if (whole != m_serviceHandlers.end()) handler = whole->second;
            wholeService = true;
            for (auto m = m_handlers.lower_bound(std::make_pair(service.asString(), std::string()));
                 m != m_handlers.end() && m->first.first == service.asString(); ++m)
                methods += (methods.empty() ? "" : ", ") + m->first.second;
            if (!handler && methods.empty()) offered = offeredServices();
        }
        if (handler)
            m_calling.emplace(std::this_thread::get_id(),
                              service.asString() + "." + method.asString());
    }
    // Counted as in progress from the look-up to the handler's return (on every path out).
    struct CallEnd {
        CRpcServerRelay* relay;
        bool counted;
        ~CallEnd() {
            if (!counted) return;
            std::lock_guard<std::mutex> lock(relay->m_mutex);
            relay->m_calling.erase(relay->m_calling.find(std::this_thread::get_id()));
            relay->m_callEnded.notify_all();
        }
    } callEnd{this, static_cast<bool>(handler)};
    if (!handler) {
        std::string reason =
            methods.empty()
                ? "no service \"" + service.asString() +
                      "\" is offered now (a business or product-definition item may provide it; " +
                      (offered.empty() ? std::string("none is offered") : "offered: " + offered) +
                      ")"
                : "service \"" + service.asString() + "\" has no method \"" + method.asString() +
                      "\" (it has " + methods + ")";
        return compact(errorAnswer("no handler for this service and method", reason, request));
    }
    Json::Value serviceRequest(Json::objectValue);
    if (wholeService) {
        if (request.isMember("object")) serviceRequest["object"] = request["object"];
        if (request.isMember("params")) serviceRequest["params"] = request["params"];
    }

    BPTool::CBinaryData requestData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    BPTool::CBinaryData replyData;
    Json::Value reply;
    bool result = false;
    std::string logged;
    try {
        // What the handler warns about on this thread is the reason of a refusal.
        Zorvan::Infra::CLogNotes notes;
        result = handler(channel, service.asString(), method.asString(),
                         wholeService ? serviceRequest : request["params"], requestData, reply,
                         replyData);
        logged = notes.last();
    } catch (const std::exception& e) {
        // A handler's failure must not end the relay's thread.
        const std::string text = std::string("handler failed: ") + e.what();
        return compact(errorAnswer(text.c_str(), text, request));
    }
    Json::Value answer(Json::objectValue);
    if (!result) answer = refusal(logged.empty() ? unloggedReason(reply) : logged, request);
    answer["result"] = result;
    answer["reply"] = reply;
    if (replyData.data() != nullptr && replyData.len() > 0)
        answer["data"] = Zorvan::Infra::base64Encode(replyData.data(), replyData.len());
    return compact(answer);
}

bool CRpcServerRelay::listen(const std::string& socketPath) {
    close();
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketPath = socketPath;
    m_thread = std::thread(&CRpcServerRelay::serve, this);
    return true;
}

void CRpcServerRelay::close() {
    if (m_listenFd < 0) return;
    char c = 'q';
    ssize_t n = ::write(m_wakePipe[1], &c, 1);
    (void)n;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listenFd = -1;
    m_wakePipe[0] = m_wakePipe[1] = -1;
    ::unlink(m_socketPath.c_str());
}

std::vector<std::string> CRpcServerRelay::callsInProgress(
    std::chrono::steady_clock::time_point due) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_callEnded.wait_until(lock, due, [&] { return m_calling.size() == m_calling.count(self); });
    std::vector<std::string> calls;
    for (const auto& c : m_calling)
        if (c.first != self) calls.push_back(c.second);
    return calls;
}

void CRpcServerRelay::setIdleTimeout(int ms) {
    m_idleTimeoutMs.store(ms > 0 ? ms : 0);
}

namespace {

// The bytes of a client's request line not complete yet. A long one lives in pages of its own,
// which go back to the system as soon as the line is taken or dropped (a freed heap block of that
// size would stay with the process).
class LineBuffer {
public:
    LineBuffer() = default;
    LineBuffer(LineBuffer&& o) noexcept { swap(o); }
    LineBuffer& operator=(LineBuffer&& o) noexcept {
        if (this != &o) {
            release();
            swap(o);
        }
        return *this;
    }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer() { release(); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // False when no memory could be had (nothing is appended then).
    bool append(const char* bytes, size_t n) {
        if (m_pages == nullptr && m_small.size() + n <= kSmall) {
            m_small.append(bytes, n);
            m_size += n;
            return true;
        }
        if (!reserve(m_size + n)) return false;
        std::memcpy(m_pages + m_size, bytes, n);
        m_size += n;
        return true;
    }
    // Takes the first complete line out (without its newline); false while there is none.
    bool takeLine(std::string& line) {
        const char* d = data();
        const void* eol =
            m_scanned < m_size ? std::memchr(d + m_scanned, '\n', m_size - m_scanned) : nullptr;
        if (eol == nullptr) {
            m_scanned = m_size;
            return false;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(eol) - d);
        line.assign(d, at);
        dropFront(at + 1);
        return true;
    }
    // Takes every byte out (a last line without its newline).
    std::string takeAll() {
        std::string all(data(), m_size);
        release();
        return all;
    }
    // Drops every byte and gives the memory back.
    void release() {
        if (m_pages != nullptr) ::munmap(m_pages, m_capacity);
        m_pages = nullptr;
        m_capacity = 0;
        std::string().swap(m_small);
        m_size = m_scanned = 0;
    }

private:
    static constexpr size_t kSmall = kReadSize;

    const char* data() const { return m_pages != nullptr ? m_pages : m_small.data(); }
    bool reserve(size_t needed) {
        if (m_pages != nullptr && needed <= m_capacity) return true;
        size_t capacity = m_capacity != 0 ? m_capacity : 4 * kSmall;
        while (capacity < needed) capacity *= 2;
        void* pages = m_pages != nullptr ? ::mremap(m_pages, m_capacity, capacity, MREMAP_MAYMOVE)
                                         : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return false;
        if (m_pages == nullptr) {
            std::memcpy(pages, m_small.data(), m_small.size());
            std::string().swap(m_small);
        }
        m_pages = static_cast<char*>(pages);
        m_capacity = capacity;
        return true;
    }
    void dropFront(size_t n) {
        const size_t rest = m_size - n;
        if (m_pages == nullptr) {
            m_small.erase(0, n);
        } else if (rest <= kSmall) {
            // What is left fits the small buffer: the pages go back.
            std::string small(m_pages + n, rest);
            release();
            m_small.swap(small);
        } else {
            std::memmove(m_pages, m_pages + n, rest);
        }
        m_size = rest;
        m_scanned = 0;
    }
    void swap(LineBuffer& o) {
        m_small.swap(o.m_small);
        std::swap(m_pages, o.m_pages);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_size, o.m_size);
        std::swap(m_scanned, o.m_scanned);
    }

    std::string m_small;
    char* m_pages = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0;
    size_t m_scanned = 0;  // bytes known to hold no newline
};

struct Client {
    int fd = -1;
    LineBuffer in;          // bytes of the request line not complete yet
    std::string out;        // answers not sent yet
    bool readDone = false;  // the client half-closed, or is to be dropped once its answers are out
    std::chrono::steady_clock::time_point lastActive;
};

// Sends what the socket takes now; false when the connection is broken.
bool flush(Client& c) {
    while (!c.out.empty()) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
            c.lastActive = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace

// One loop serves every connection: reads and sends never block, so a client that sends nothing,
// holds half a line or never reads its answers delays no other; an idle one is dropped.
void CRpcServerRelay::serve() {
    using Clock = std::chrono::steady_clock;
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    char buffer[kReadSize];
    size_t held = 0;  // bytes of all clients' unfinished lines
    auto drop = [&](LineBuffer& in) {
        held -= in.size();
        in.release();
    };
    for (;;) {
        const int idleMs = m_idleTimeoutMs.load();
        const Clock::time_point now = Clock::now();
        int timeout = -1;
        fds.clear();
        fds.push_back({m_wakePipe[0], POLLIN, 0});
        fds.push_back(
            {m_listenFd, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
        for (const Client& c : clients) {
            short events = 0;
            if (!c.readDone && c.out.size() < kMaxPendingOutput) events |= POLLIN;
            if (!c.out.empty()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            if (idleMs > 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                c.lastActive + std::chrono::milliseconds(idleMs) - now)
                                .count();
                int wait = left < 0 ? 0 : static_cast<int>(left) + 1;
                if (timeout < 0 || wait < timeout) timeout = wait;
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) continue;
        if (fds[0].revents != 0) break;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const short revents = fds[i + 2].revents;
            bool keep = true;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !c.readDone &&
                c.out.size() < kMaxPendingOutput) {
                ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                bool tooLong = false;
                if (n > 0) {
                    c.lastActive = Clock::now();
                    tooLong = !c.in.append(buffer, static_cast<size_t>(n));
                    if (!tooLong) held += static_cast<size_t>(n);
                } else if (n == 0) {
                    c.readDone = true;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    keep = false;
                }
                std::string line;
                const size_t before = c.in.size();
                while (keep && !tooLong && c.in.takeLine(line)) c.out += call(line) + "\n";
                held -= before - c.in.size();
                tooLong = tooLong || c.in.size() > kMaxLine ||
                          (c.in.size() > kReadSize && held > kMaxHeld);
                if (tooLong) {
                    c.out += compact(errorAnswer("request line too long")) + "\n";
                    drop(c.in);
                    c.readDone = true;
                } else if (c.readDone && !c.in.empty()) {
                    // A last request without its newline before the client closed its side.
                    held -= c.in.size();
                    c.out += call(c.in.takeAll()) + "\n";
                }
            }
            if (keep && !c.out.empty()) keep = flush(c);
            if (keep && c.readDone && c.out.empty()) keep = false;
            if (keep && idleMs > 0 &&
                Clock::now() - c.lastActive >= std::chrono::milliseconds(idleMs))
                keep = false;
            if (!keep) {
                ::close(c.fd);
                c.fd = -1;
                drop(c.in);
                std::string().swap(c.out);
            }
        }
        m_heldBytes.store(held);
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const Client& c) { return c.fd < 0; }),
                      clients.end());
        if ((fds[1].revents & POLLIN) != 0) {
            while (clients.size() < kMaxClients) {
                int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                Client c;
                c.fd = fd;
                c.lastActive = Clock::now();
                clients.push_back(std::move(c));
            }
        }
    }
    for (Client& c : clients) ::close(c.fd);
    m_heldBytes.store(0);
}

size_t CRpcServerRelay::heldBytes() const {
    return m_heldBytes.load();
}

}  // namespace platform
}  // namespace kv
