// A camera whose flash is full when its distribution statistics open, and has room again later:
// both stores (vehicles and crowd) open their databases once, when they are made; one that
// could not be opened stays so for the life of the store, also after space has come back.
// The case runs in a process of its own, with a small full file system as the camera root's
// database folder.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/config/SpecialConfigTool.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"

namespace fs = std::filesystem;
using namespace Zorvan::Intelli;

namespace {

// One statistic: its store (both databases closed), its manager's timer tick and
// one row written and counted back.
struct Statistic {
    std::function<bool()> closed, insert;
    std::function<void()> tick;
};

template <class Store, class Manager, class Row>
Statistic statisticOf(Store* t, Manager* manager) {
    Statistic s;
    s.closed = [t] { return !t->is5MOpen() && !t->is1HOpen(); };
    s.tick = [manager] { manager->onTimer(0); };
    s.insert = [t] {
        Row row{};
        row.UTC = 1;
        int64_t id = 0, count = -1;
        return t->insert5M(row, id) && t->queryCount5M("Count(UTC)", "1=1", count) && count == 1;
    };
    return s;
}

class StatTables_FullStorage : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(StatTables_FullStorage, aStoreFullAtStartStaysClosed) {
    if (!kv::test::inOwnProcess()) return;  // its mounts are the process's
    kv::test::ScopedCameraRoot root;
    stattest::FullFlash flash(root.path());
    if (!flash.unavailable().empty()) GTEST_SKIP() << flash.unavailable();
    fs::create_directories(root.path() + "/scenario");
    fs::create_directories(root.path() + "/app/pd");
    std::ofstream(root.path() + "/scenario/platform.json")
        << R"({"appName": "Kestravo", "videoChannels": 1})";
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << "{}";
    initBCPClientComponentLibrary();
    Zorvan::SpecialConfigTool::instance();

    std::time_t now = stattest::seconds("2026-12-27 09:58:00");
    const std::string dir = "/mnt/appdata/Database/";
    Statistic s;
    std::unique_ptr<CVehiclesDistriDBOpt> vehicles;
    std::unique_ptr<CVehiclesDistriManager> vehiclesManager;
    std::unique_ptr<CCrowdDistriDBOpt> crowd;
    std::unique_ptr<CCrowdDistriMapManager> crowdManager;
    if (GetParam() == "vehicles") {
        vehicles.reset(new CVehiclesDistriDBOpt(dir));
        vehiclesManager.reset(new CVehiclesDistriManager(vehicles.get(), [&] { return now; }));
        s = statisticOf<CVehiclesDistriDBOpt, CVehiclesDistriManager, VehiclesDistriInfo>(
            vehicles.get(), vehiclesManager.get());
    } else {
        crowd.reset(new CCrowdDistriDBOpt(dir));
        crowdManager.reset(new CCrowdDistriMapManager(crowd.get(), [&] { return now; }));
        s = statisticOf<CCrowdDistriDBOpt, CCrowdDistriMapManager, CrowdDistriRow>(
            crowd.get(), crowdManager.get());
    }
    EXPECT_TRUE(s.closed()) << "opened on a full flash";
    now = stattest::seconds("2026-12-27 10:00:00");  // a five-minute and an hour mark, still full
    s.tick();
    EXPECT_TRUE(s.closed());
    flash.makeRoom();
    now = stattest::seconds("2026-12-27 10:02:00");  // no period: nothing is tried
    s.tick();
    EXPECT_TRUE(s.closed());
    now = stattest::seconds("2026-12-27 10:05:00");
    s.tick();
    EXPECT_TRUE(s.closed()) << "the store opened again after its construction";
    EXPECT_FALSE(s.insert());
    crowdManager.reset();
    vehiclesManager.reset();
}

INSTANTIATE_TEST_SUITE_P(Stores, StatTables_FullStorage, ::testing::Values("vehicles", "crowd"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });
