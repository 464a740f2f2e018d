#include "app/business/crowddistrimap/test/StatTestEnv.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Log.h"
#include "shared/base/Time.h"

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

std::vector<Json::Value> StatTest::overlayLines(int kind) const {
    std::vector<Json::Value> lines;
    std::ifstream in(root() + "/scenario/out/platform.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        Json::Value l = parse(line);
        if (l["event"].asString() == "overlayText" && l["kind"].asInt() == kind)
            lines.push_back(std::move(l));
    }
    return lines;
}

std::string StatTest::uniqueDirectory() {
    static std::atomic<int> next{0};
    return "/mnt/appdata/Database/st" + std::to_string(next.fetch_add(1)) + "/";
}

namespace {

// Mounts that nobody else sees: a mount namespace of this process (with a user namespace when
// it is not privileged). False where the machine allows neither.
bool privateMounts() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Writes a file until its file system is full.
bool fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(64 * 1024, 'x');
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
    }
    ::close(fd);
    return true;
}

}  // namespace

FullFlash::FullFlash(const std::string& root) : m_folder(root + "/mnt/appdata/Database") {
    std::filesystem::create_directories(m_folder);
    if (!privateMounts()) {
        m_unavailable = "no mount namespace can be made on this machine";
        return;
    }
    if (::mount("none", m_folder.c_str(), "tmpfs", 0, "size=4m") != 0) {
        m_unavailable = "no small file system can be mounted on this machine";
        return;
    }
    m_mounted = true;
    if (!fill(m_folder + "/filler")) m_unavailable = "the small file system cannot be filled";
}

FullFlash::~FullFlash() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
}

void FullFlash::makeRoom() {
    std::error_code ec;
    std::filesystem::remove(m_folder + "/filler", ec);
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
