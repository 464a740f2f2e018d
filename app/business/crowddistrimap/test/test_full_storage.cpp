// A camera whose flash is full when its distribution statistics open, and has room again later:
// both stores that share the statistics tables (vehicles and crowd) stay closed while it is full
// and open at the first period after space has come back, so their rows are written again.
// The case runs in a process of its own, in a mount namespace of that process, with a small file
// system under the camera root's database folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/framework/SpecialConfigTool.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"

namespace fs = std::filesystem;
using namespace Zorvan::Intelli;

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

// One statistic: its store (both databases open or both closed), its manager's timer tick and
// one row written and counted back.
struct Statistic {
    std::function<bool()> open, closed, insert;
    std::function<void()> tick;
};

template <class Store, class Manager, class Row>
Statistic statisticOf(Store* t, Manager* manager) {
    Statistic s;
    s.open = [t] { return t->is5MOpen() && t->is1HOpen(); };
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

TEST_P(StatTables_FullStorage, aStoreFullAtStartOpensAtTheNextPeriodOnceSpaceReturns) {
    if (!kv::test::inOwnProcess()) return;  // its mounts are the process's
    kv::test::ScopedCameraRoot root;
    if (!privateMounts()) GTEST_SKIP() << "no mount namespace can be made on this machine";
    const std::string folder = root.path() + "/mnt/appdata/Database";
    fs::create_directories(folder);
    fs::create_directories(root.path() + "/scenario");
    fs::create_directories(root.path() + "/app/pd");
    std::ofstream(root.path() + "/scenario/platform.json")
        << R"({"appName": "Kestravo", "videoChannels": 1})";
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << "{}";
    if (::mount("none", folder.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "no small file system can be mounted on this machine";
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    initBCPClientComponentLibrary();
    Zorvan::SpecialConfigTool::instance();
    ASSERT_TRUE(fill(folder + "/filler"));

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
    fs::remove(folder + "/filler");
    now = stattest::seconds("2026-12-27 10:02:00");  // no period: nothing is tried
    s.tick();
    EXPECT_TRUE(s.closed());
    now = stattest::seconds("2026-12-27 10:05:00");
    s.tick();
    EXPECT_TRUE(s.open()) << "not opened at the first period after space came back";
    EXPECT_TRUE(s.insert()) << "no row written once open";
    crowdManager.reset();
    vehiclesManager.reset();
}

INSTANTIATE_TEST_SUITE_P(Stores, StatTables_FullStorage, ::testing::Values("vehicles", "crowd"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });
