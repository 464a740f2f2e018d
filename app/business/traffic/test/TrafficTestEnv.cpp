#include "app/business/traffic/test/TrafficTestEnv.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/analyser/SDStorage.h"
#include "app/analyser/TaskMgr.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/database/CompatDataBase.h"
#include "app/database/IDBHelper.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/CameraPath.h"
#include "platform/sdk/zvop_storage.h"
#include "shared/base/Component.h"

namespace trtest {

const char* const kCard = "/mnt/sd/card";

namespace {

const char* const kPlatform = R"({"appName": "Kestravo", "videoChannels": 2,
    "recordService": {"msPerSecond": 10}})";
// "mountPath" has to be the same text as kCard, because writeCamera makes the card's directory
// from kCard.
const char* const kStorage = R"({"cards": [{"name": "card", "mountPath": "/mnt/sd/card",
    "total": 1000, "remain": 900}]})";

// Runs for the process root and again for each test's root: the card is mounted once, but its
// directory has to exist under whichever root is current.
void writeCamera(const std::string& root) {
    writeFile(root + "/scenario/platform.json", kPlatform);
    writeFile(root + "/scenario/storage.json", kStorage);
    writeFile(root + "/app/pd/ProductDefinition", "{}");
    std::filesystem::create_directories(root + kCard);
    std::filesystem::create_directories(root + "/mnt/appdata");
}

// The platform's component libraries, started once per process as a run starts them.
struct ProcessCamera {
    kv::test::ScopedCameraRoot root;
    ProcessCamera() {
        // Registered first, so that it runs after the singletons made from here on are gone.
        kv::test::removeAtExit(root.path());
        writeCamera(root.path());
        initBCPClientComponentLibrary();
        initIntelliAppAdapterFactory();
        initIntelliAppDevInfo("Kestravo");
        Zorvan::Database::registerCompatDatabaseComponents();
        ZVOP_STORAGE_reset();
        Zorvan::Intelli::CSDStorage::instance();  // the card, mounted once
    }
};

// Never destroyed (its root goes at exit). Handed out, so that the pointer
// is kept where a leak check finds it.
ProcessCamera* processCamera() {
    static ProcessCamera* camera = new ProcessCamera;
    return camera;
}

}  // namespace

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Makes the parent directories and replaces an existing file. The stream is closed when the
// function returns, so a reader sees the whole text.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The link itself is looked at, not its target, so a dangling link counts as present. An error
// counts as absent and does not throw.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<Json::Value> sqlRows(const std::string& dbPath, const std::string& sql) {
    std::vector<Json::Value> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(kv::cameraPath(dbPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // sqlite usually hands out a handle even when the open fails, so it is closed here too.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Json::Value row(Json::objectValue);
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row[sqlite3_column_name(stmt, c)] = text != nullptr ? (const char*)text : "";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Time is counted in sleeps, not by a clock. With 25 ms done() is asked at 0, 10 and 20 and once
// more after the last sleep; with 0 it is still asked once.
bool eventually(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

void TrafficTest::SetUp() {
    processCamera();
    writeCamera(m_root.path());
    ::setenv("KESTRAVO_ROOT", m_root.path().c_str(), 1);
    kv::platform::resetStandInPlatform();
}

// Tasks go first, while the platform and the databases are still there. Releasing the instances
// keeps rows and paths of this test's root from reaching the next one.
void TrafficTest::TearDown() {
    Zorvan::Intelli::CTaskMgr::instance()->eraseTasks();
    kv::platform::resetStandInPlatform();
    Zorvan::Intelli::CSDTrafficDataBase::releaseInstances();
    Zorvan::Intelli::CSDStorageDataBase::releaseInstance();
}

// Replaces the whole platform.json, so the two channels of the default are gone unless the new
// text repeats them. Without "configs" the member list is empty and nothing is pushed.
void TrafficTest::writeScenario(const std::string& platformJson) {
    writeFile(m_root.path() + "/scenario/platform.json", platformJson);
    kv::platform::resetStandInPlatform();
    // The configurations are taken over as the platform pushes them.
    const Json::Value configs = parse(platformJson)["configs"];
    for (const std::string& name : configs.getMemberNames())
        kv::platform::pushConfig(name, configs[name]);
}

std::vector<Json::Value> TrafficTest::outputLines(const std::string& file) {
    std::vector<Json::Value> lines;
    std::ifstream in(m_root.path() + "/scenario/out/" + file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(parse(line));
    return lines;
}

std::string TrafficTest::local(const std::string& cameraPath) const {
    return kv::cameraPath(cameraPath);
}

void TrafficTest::flushDatabases() {
    auto manager =
        Zorvan::Component::getComponentInstance<Zorvan::Database::IDatabaseHelperManager>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    if (manager) manager->flushByType("Custom");
}

}  // namespace trtest
