#include "platform/components/RpcServerRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <vector>

namespace kv {
namespace platform {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One request line may not grow beyond this; a client sending more is answered and dropped.
const size_t kMaxLine = 16 * 1024 * 1024;

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

Json::Value errorAnswer(const char* text) {
    Json::Value a(Json::objectValue);
    a["result"] = false;
    a["error"] = text;
    return a;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string base64Encode(const uint8_t* data, size_t len) {
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    for (size_t i = 0; i < len; i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < len) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < len) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    return out;
}

bool base64Decode(const std::string& text, std::string& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        if (pad != 0) return false;
        const char* p = std::strchr(kAlphabet, c);
        if (c == '\0' || p == nullptr) return false;
        acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return pad <= 2 && (text.size() % 4) == 0;
}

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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handlers.erase(std::make_pair(service, method)) > 0;
}

std::string CRpcServerRelay::call(const std::string& requestLine) {
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(requestLine.data(), requestLine.data() + requestLine.size(), &request,
                       &errors) ||
        !request.isObject())
        return compact(errorAnswer("request is not a JSON object"));
    const Json::Value& service = request["service"];
    const Json::Value& method = request["method"];
    if (!service.isString() || !method.isString())
        return compact(errorAnswer("request needs \"service\" and \"method\" texts"));
    const Json::Value& channelValue = request["channel"];
    int channel = channelValue.isInt() ? channelValue.asInt() : 0;
    std::string data;
    if (request.isMember("data") &&
        (!request["data"].isString() || !base64Decode(request["data"].asString(), data)))
        return compact(errorAnswer("\"data\" is not base64"));

    BPTool::TFunction handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(std::make_pair(service.asString(), method.asString()));
        if (it != m_handlers.end()) handler = it->second;
    }
    if (!handler) return compact(errorAnswer("no handler for this service and method"));

    BPTool::CBinaryData requestData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    BPTool::CBinaryData replyData;
    Json::Value reply;
    bool result = false;
    try {
        result = handler(channel, service.asString(), method.asString(), request["params"],
                         requestData, reply, replyData);
    } catch (const std::exception& e) {
        // A handler's failure must not end the relay's thread.
        return compact(errorAnswer((std::string("handler failed: ") + e.what()).c_str()));
    }
    Json::Value answer(Json::objectValue);
    answer["result"] = result;
    answer["reply"] = reply;
    if (replyData.data() != nullptr && replyData.len() > 0)
        answer["data"] = base64Encode(replyData.data(), replyData.len());
    return compact(answer);
}

bool CRpcServerRelay::listen(const std::string& socketPath) {
    close();
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::unlink(socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::pipe(m_wakePipe) != 0) {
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

void CRpcServerRelay::serve() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents != 0) return;
        if (p[0].revents & POLLIN) {
            int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                serveClient(client);
                ::close(client);
            }
        }
    }
}

// Clients are served one after the other; each request is answered before the next is read.
void CRpcServerRelay::serveClient(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents != 0) return;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        pending.append(buffer, static_cast<size_t>(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!writeAll(fd, call(line) + "\n")) return;
        }
        if (pending.size() > kMaxLine) {
            writeAll(fd, compact(errorAnswer("request line too long")) + "\n");
            return;
        }
    }
}

}  // namespace platform
}  // namespace kv
