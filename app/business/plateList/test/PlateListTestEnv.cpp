/*
 * Gives each plate-list case a private camera root with its own platform, database files and relay
 * socket. platform() writes the scenario and product definition under m_root, drops the objects
 * built on the previous ones and starts the platform components again; lists() calls it when a
 * case wants the default setup. RelayClient then talks to the relay as an outside process would,
 * one JSON line each way, while scalar(), plates() and execute() open a list's SQLite file
 * directly, past the record services. TearDown() drops the same objects, so the next case builds
 * its own.
 */
#include "app/business/plateList/test/PlateListTestEnv.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sqlcipher/sqlite3.h>

#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/JsonParse.h"
#include "shared/base/Log.h"

namespace platelist_test {

namespace {
// The library logs at information level; the cases keep to errors.
const int quietLog = (Zorvan::Infra::setLogLevel(2), 0);
// Every record change is written through to its file: the cases' roots go to memory when the
// machine has it and no other place is asked for.
const int memoryRoots =
    (std::filesystem::is_directory("/dev/shm") ? ::setenv("TMPDIR", "/dev/shm", 0) : 0);
}  // namespace

Json::Value parse(const std::string& text) {
    Json::Value v;
    Zorvan::Infra::parseJson(text, v, nullptr);
    return v;
}

// An empty indentation makes the writer put the whole value on one line, which RelayClient::call()
// needs because a newline ends a request.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

Json::Value bothLists() {
    return parse(
        R"({"Private": {"Traffic": {"DataBase": {"Type": ["TrafficBlackList", "TrafficRedList"]}}}})");
}

// A failed socket or connect leaves m_fd at -1: connected() is then false and call() answers null.
// The path must fit sun_path together with its terminating zero, as snprintf cuts a longer one.
RelayClient::RelayClient(const std::string& socketPath) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RelayClient::~RelayClient() {
    if (m_fd >= 0) ::close(m_fd);
}

Json::Value RelayClient::call(const Json::Value& request) {
    if (m_fd < 0) return Json::Value();
    std::string line = compact(request) + "\n";
    // send may take only part of the line, so the loop goes on from the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test program.
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return Json::Value();
        done += static_cast<size_t>(n);
    }
    // The 60 seconds cover the whole answer, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Bytes after the newline stay in m_pending for the next call: of "A\nB" this call answers
        // A and keeps B.
        size_t eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            Json::Value answer = parse(m_pending.substr(0, eol));
            m_pending.erase(0, eol + 1);
            return answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return Json::Value();
        pollfd p{m_fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left decides
        // whether to give up.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[65536];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Json::Value();
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

Json::Value RelayClient::call(const std::string& service, const std::string& method,
                              const Json::Value& params, const Json::Value& object,
                              const std::string& data) {
    Json::Value request(Json::objectValue);
    request["service"] = service;
    request["method"] = method;
    // Null params or object and empty data are left out of the request. The data goes as base64,
    // since JSON text cannot carry arbitrary bytes.
    if (!params.isNull()) request["params"] = params;
    if (!object.isNull()) request["object"] = object;
    if (!data.empty())
        request["data"] =
            kv::platform::base64Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return call(request);
}

void PlateListTest::SetUp() {
    Zorvan::Database::registerCompatDatabaseComponents();
}

void PlateListTest::TearDown() {
    // The list object goes first, while the platform it was built on is still there.
    m_lists.reset();
    kv::platform::resetStandInPlatform();
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
}

// A case may call this several times to change products. Both files are in place before the
// components start, and a reference taken from lists() earlier is dead afterwards, because m_lists
// is reset.
void PlateListTest::platform(const Json::Value& productItems, const Json::Value& configs,
                             const Json::Value& pd) {
    Json::Value scenario(Json::objectValue);
    scenario["productDefinition"] = productItems;
    scenario["configs"] = configs.isNull() ? Json::Value(Json::objectValue) : configs;
    writeFile("/scenario/platform.json", compact(scenario));
    writeFile("/app/pd/ProductDefinition", compact(pd));
    m_lists.reset();
    kv::platform::resetStandInPlatform();
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
    initBCPClientComponentLibrary();
}

Zorvan::Intelli::CTrafficBlackRedList& PlateListTest::lists() {
    // With m_lists still empty the default scenario replaces one the case has set up, so cases
    // with their own scenario fill m_lists themselves. The object is made after platform(), which
    // would reset it.
    if (!m_lists) {
        platform(bothLists());
        m_lists.reset(new Zorvan::Intelli::CTrafficBlackRedList);
    }
    return *m_lists;
}

void PlateListTest::writeFile(const std::string& cameraPath, const std::string& content) {
    // Camera paths begin with a slash and are joined as text; the path operator "/" would drop the
    // root before an absolute path.
    std::string file = m_root.path() + cameraPath;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string PlateListTest::readFile(const std::string& cameraPath) {
    std::ifstream in(m_root.path() + cameraPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the first column of the first row as text. No row, an SQL NULL, a bad statement and a
// missing file all give the empty string, so a case cannot tell them apart.
std::string PlateListTest::scalar(const std::string& list, const std::string& sql) {
    std::string file = m_root.path() + "/mnt/appdata/database/" + list + ".db";
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            // The text belongs to the statement and must be copied before sqlite3_finalize.
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

bool PlateListTest::execute(const std::string& list, const std::string& sql) {
    std::string file = m_root.path() + "/mnt/appdata/database/" + list + ".db";
    sqlite3* db = nullptr;
    // Without the create flag a missing database fails instead of appearing empty. The busy
    // timeout waits up to five seconds for a lock the program holds on the same file.
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::vector<std::string> PlateListTest::plates(const std::string& list) {
    // The inner select orders the rows before they are joined; list names both the file and its
    // table.
    std::string all =
        scalar(list, "select group_concat(PlateNumber, '|') from (select PlateNumber from " + list +
                         " order by RecNo)");
    std::vector<std::string> out;
    // Splitting an empty text would give one empty plate, not an empty list.
    if (all.empty()) return out;
    // For "A1|B2" the first bar is at 2: A1 is taken, start becomes 3, and B2 is taken as the rest
    // because no bar follows.
    for (size_t start = 0;;) {
        size_t bar = all.find('|', start);
        out.push_back(
            all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

}  // namespace platelist_test
