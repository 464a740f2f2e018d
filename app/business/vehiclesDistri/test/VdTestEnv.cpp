/*
 * Prepares what the vehicle distribution tests share: a camera root with the platform libraries
 * started on it, fresh database paths, filled statistics rows and a row count. The camera is built
 * at the first call of processCamera and then stays for the whole process. countRows opens the
 * database file itself, so a test sees what reached the file and not what a helper reports.
 */
#include "app/business/vehiclesDistri/test/VdTestEnv.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

#include <filesystem>
#include <fstream>
#include "app/config/SpecialConfigTool.h"
#include "platform/components/PlatformInterfaces.h"

namespace vdtest {

namespace {
struct ProcessCamera {
    kv::test::ScopedCameraRoot root;
    ProcessCamera() {
        // Registered first, so that it runs after the singletons made from here on are gone.
        kv::test::removeAtExit(root.path());
        std::filesystem::create_directories(root.path() + "/scenario");
        std::filesystem::create_directories(root.path() + "/app/pd");
        // Both files are written before the libraries and the configuration tool start, so they
        // are in place for whatever start-up reads.
        std::ofstream(root.path() + "/scenario/platform.json")
            << R"({"appName": "Kestravo", "videoChannels": 2})";
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << "{}";
        initBCPClientComponentLibrary();
        Zorvan::SpecialConfigTool::instance();
    }
};
}  // namespace

// Never destroyed (its root goes at exit). Handed out, so that the pointer
// is kept where a leak check finds it.
const void* processCamera() {
    static ProcessCamera* camera = new ProcessCamera;
    return camera;
}

std::string uniqueDirectory() {
    // The counter is atomic, so calls from several threads still get different paths: vd0, vd1 and
    // so on. The directory is not created here.
    static std::atomic<int> next{0};
    return "/mnt/appdata/Database/vd" + std::to_string(next.fetch_add(1)) + "/";
}

Zorvan::Intelli::VehiclesDistriInfo row(int channel, const char* name, int count, int64_t utc,
                                        int ruleId, int type) {
    Zorvan::Intelli::VehiclesDistriInfo r{};
    r.Channel = channel;
    // The row starts zeroed and the last byte is never written, so a name that is too long is cut
    // but still ends in a zero.
    std::strncpy(r.RuleName, name, sizeof(r.RuleName) - 1);
    r.VehiclesNum = count;
    r.UTC = utc;
    r.RuleId = ruleId;
    r.RuleType = type;
    return r;
}

long long countRows(const std::string& file, const std::string& where) {
    sqlite3* db = nullptr;
    // Stays -1 when the open, the prepare or the step fails, which keeps a missing file or table
    // apart from an empty one, which gives 0.
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The condition is pasted in as SQL text, so it has to be a complete expression such as
        // "1=1".
        const std::string sql = "SELECT count(*) FROM VehiclesDistriInfo WHERE " + where;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    // Closed after a failed open too, because SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return n;
}

void setEmmcDying(bool dying) {
    Json::Value config(Json::arrayValue);
    config[0]["IsDying"] = dying;
    Zorvan::SpecialConfigTool::instance()->onConfigEmmcLife("EmmcLife",
                                                            std::make_shared<Json::Value>(config));
}

}  // namespace vdtest
