#include "app/business/crowddistrimap/test/StatTestEnv.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/Log.h"
#include "app/infra/Time.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

namespace stattest {

namespace {
// The libraries log at information level; the cases keep to errors.
const int quietLog = (Zorvan::Infra::setLogLevel(2), 0);
}  // namespace

Json::Value parse(const std::string& text) {
    Json::Value v;
    Zorvan::Intelli::jsonParse(text, v, nullptr);
    return v;
}

void StatTest::SetUp() {
    Zorvan::Database::registerCompatDatabaseComponents();
}

void StatTest::TearDown() {
    if (m_started) setEmmcDying(false);
    kv::platform::resetStandInPlatform();
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
}

void StatTest::platform(const Json::Value& pd, const Json::Value& configs, int videoChannels) {
    Json::Value scenario(Json::objectValue);
    scenario["appName"] = "Kestravo";
    scenario["videoChannels"] = videoChannels;
    scenario["productDefinition"] = Json::Value(Json::objectValue);
    scenario["configs"] = configs.isNull() ? Json::Value(Json::objectValue) : configs;
    std::filesystem::create_directories(root() + "/scenario");
    std::filesystem::create_directories(root() + "/app/pd");
    std::ofstream(root() + "/scenario/platform.json") << Zorvan::Intelli::jsonCompact(scenario);
    std::ofstream(root() + "/app/pd/ProductDefinition")
        << Zorvan::Intelli::jsonCompact(pd.isNull() ? Json::Value(Json::objectValue) : pd);
    kv::platform::resetStandInPlatform();
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
    initBCPClientComponentLibrary();
    m_started = true;
    initIntelliAppAdapterFactory();
    initIntelliAppDevInfo("Kestravo");
    Zorvan::SpecialConfigTool::instance();
}

void StatTest::push(const std::string& name, const Json::Value& value) {
    kv::platform::pushConfig(name, value);
}

Json::Value StatTest::request(const std::string& service, const std::string& method,
                              const Json::Value& params, int channel) {
    const std::string path = root() + "/scenario/rpc.sock";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return Json::Value();
    }
    Json::Value line(Json::objectValue);
    line["service"] = service;
    line["method"] = method;
    line["params"] = params;
    line["channel"] = channel;
    const std::string text = Zorvan::Intelli::jsonCompact(line) + "\n";
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        ::close(fd);
        return Json::Value();
    }
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t eol = answer.find('\n');
    return eol == std::string::npos ? Json::Value() : parse(answer.substr(0, eol));
}

std::string StatTest::file(const std::string& cameraPath) const {
    return root() + cameraPath;
}

std::string StatTest::uniqueDirectory() {
    static std::atomic<int> next{0};
    return "/mnt/appdata/Database/st" + std::to_string(next.fetch_add(1)) + "/";
}

long long scalar(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

bool execute(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

void setEmmcDying(bool dying) {
    Json::Value config(Json::arrayValue);
    config[0]["IsDying"] = dying;
    Zorvan::SpecialConfigTool::instance()->onConfigEmmcLife("EmmcLife",
                                                            std::make_shared<Json::Value>(config));
}

long long seconds(const char* text) {
    Zorvan::Infra::CTime t;
    t.parse(text);
    return static_cast<long long>(Zorvan::Infra::CTime::calendarSeconds(t));
}

}  // namespace stattest
