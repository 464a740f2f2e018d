#include "app/config/SDStorageManager.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace Zorvan::Intelli;
namespace fs = std::filesystem;

namespace {

class FakeStorage : public ISDStorage {
public:
    std::string mount;
    std::function<int()> remaining = [] { return 0; };
    // A gate the capability read waits on (for the submission test).
    std::mutex mutex;
    std::condition_variable cv;
    bool gated = false;
    bool entered = false;

    bool getSDcard(std::string& path) override {
        path = mount;
        return !mount.empty();
    }
    bool getCapability(const std::string&, int& total, int& free) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cv.notify_all();
        // Held while the test keeps the gate shut; a test that never opens it (one that failed
        // on the way) lets the clean-up go on after a minute instead of hanging its stop.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return !gated; });
        total = 100000;
        free = remaining();
        return true;
    }
};

class FakeStorageDB : public ISDStorageDataBase {
public:
    Json::Value rows = Json::Value(Json::arrayValue);
    std::vector<int> refused;  // rows whose removal fails
    void add(int id, const std::string& path) {
        Json::Value row;
        row["Id"] = id;
        row["FilePath"] = path;
        rows.append(row);
    }
    bool queryBycondition(Json::Value& out, unsigned lineNum, bool) override {
        out = Json::Value(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < rows.size() && i < lineNum; ++i) out.append(rows[i]);
        return true;
    }
    bool removeById(int id) override {
        if (std::find(refused.begin(), refused.end(), id) != refused.end()) return false;
        Json::Value kept(Json::arrayValue);
        bool found = false;
        for (const Json::Value& row : rows) {
            if (row["Id"].asInt() == id)
                found = true;
            else
                kept.append(row);
        }
        rows = kept;
        return found;
    }
    std::vector<int> ids() const {
        std::vector<int> out;
        for (const Json::Value& row : rows) out.push_back(row["Id"].asInt());
        return out;
    }
};

class FakeTrafficDB : public ITrafficRecordDataBase {
public:
    std::vector<std::string> removed;
    bool removeByDirectory(const std::string& dir) override {
        removed.push_back(dir);
        return true;
    }
};

class Config_SDCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        m_card = m_root.path() + "/mnt/sd0";
        m_outside = m_root.path() + "/outside";
        fs::create_directories(m_card);
        fs::create_directories(m_outside + "/20261201");
        std::ofstream(m_outside + "/20261201/precious.txt") << "keep";
        m_storage = std::make_shared<FakeStorage>();
        m_storage->mount = m_card;
        m_db = std::make_shared<FakeStorageDB>();
    }
    std::string dateDir(const std::string& relative) {
        const std::string dir = m_card + "/" + relative;
        fs::create_directories(dir);
        std::ofstream(dir + "/pic.jpg") << "jpeg";
        return dir;
    }
    std::unique_ptr<CSDStorageManager> make() {
        auto manager = std::make_unique<CSDStorageManager>(m_storage, m_db);
        manager->setTodayForTest("20261205");
        return manager;
    }
    bool trashEmpty() const {
        return !fs::exists(m_card + "/.trash") || fs::is_empty(m_card + "/.trash");
    }
    kv::test::ScopedCameraRoot m_root;
    std::string m_card, m_outside;
    std::shared_ptr<FakeStorage> m_storage;
    std::shared_ptr<FakeStorageDB> m_db;
};

}  // namespace

TEST_F(Config_SDCleanup, removesOnlyTheOldestDateAndRefusesHostileRows) {
    const std::string a1 = dateDir("A/20261201"), b1 = dateDir("B/20261201");
    const std::string a2 = dateDir("A/20261202"), a3 = dateDir("A/20261203");
    fs::create_directory_symlink(m_outside, m_card + "/link");
    m_db->add(1, a1);
    m_db->add(2, m_card + "/../outside/20261201");  // climbs out of the card
    m_db->add(3, m_card + "/link/20261201");        // a link that leads out of the card
    m_db->add(4, m_outside + "/20261201");          // outside outright
    m_db->add(5, "");                               // no path: the row goes
    m_db->add(6, b1);
    m_db->add(7, a2);
    m_db->add(8, a3);
    auto manager = make();
    FakeTrafficDB traffic;
    manager->removeSDFile(&traffic);

    EXPECT_FALSE(fs::exists(a1));
    EXPECT_FALSE(fs::exists(b1));
    EXPECT_TRUE(fs::exists(a2));
    EXPECT_TRUE(fs::exists(a3));
    EXPECT_TRUE(fs::exists(m_outside + "/20261201/precious.txt"));
    EXPECT_TRUE(fs::is_symlink(m_card + "/link"));
    EXPECT_EQ(m_db->ids(), (std::vector<int>{7, 8}));  // hostile rows dropped, files untouched
    EXPECT_EQ(traffic.removed, (std::vector<std::string>{a1, b1}));
    EXPECT_TRUE(trashEmpty());
}

TEST_F(Config_SDCleanup, todaysDirectoriesGoButTheirRowsStay) {
    // The card holds nothing older than today: today's directories are moved and deleted with
    // their traffic rows, while the storage rows stay for the pictures still to come; the next
    // date's directory is left for a later call.
    const std::string a = dateDir("A/20261205"), b = dateDir("B/20261205");
    fs::create_directories(b + "/event7");
    std::ofstream(b + "/event7/full.jpg") << "jpeg";
    const std::string later = dateDir("A/20261206");
    m_db->add(1, a);
    m_db->add(2, b);
    m_db->add(3, later);
    auto manager = make();
    FakeTrafficDB traffic;
    EXPECT_TRUE(manager->removeSDFile(&traffic));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(later + "/pic.jpg"));
    EXPECT_EQ(traffic.removed, (std::vector<std::string>{a, b}));
    EXPECT_EQ(m_db->ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(trashEmpty());
}

TEST_F(Config_SDCleanup, missingDirectoryStillDropsItsRows) {
    m_db->add(1, m_card + "/A/20261101");
    m_db->add(2, m_card + "/B/20261101");
    m_db->add(3, dateDir("A/20261102"));
    auto manager = make();
    EXPECT_TRUE(manager->removeSDFile(nullptr));
    EXPECT_EQ(m_db->ids(), (std::vector<int>{3}));
}

TEST_F(Config_SDCleanup, passesEndAtTheHighMarkOrAfterFive) {
    for (int day = 1; day <= 9; ++day) {
        const std::string dir = dateDir("A/2026110" + std::to_string(day));
        m_db->add(day, dir);
    }
    auto manager = make();
    SDCleanupTask task;
    task.type = 1;
    // Each removed date frees 1000: the high mark is reached after three dates.
    m_storage->remaining = [&] { return 1000 * (9 - static_cast<int>(m_db->rows.size())); };
    EXPECT_FALSE(manager->performCleanup(task));
    EXPECT_EQ(m_db->rows.size(), 6u);
    // Never enough: five passes, then the pause is asked for.
    m_storage->remaining = [] { return 10; };
    EXPECT_TRUE(manager->performCleanup(task));
    EXPECT_EQ(m_db->rows.size(), 1u);
    // A card that is not mounted counts as having space, and nothing is moved anywhere.
    const std::string left = m_db->rows[0u]["FilePath"].asString();
    m_storage->mount.clear();
    EXPECT_TRUE(manager->storageSpaceSafe(999999));
    EXPECT_TRUE(manager->getTrashDir().empty());
    EXPECT_EQ(manager->cleanTrashLeftovers(), 0);
    std::string trash;
    EXPECT_FALSE(manager->moveToTrash(left, trash));
    EXPECT_TRUE(trash.empty());
    EXPECT_TRUE(fs::exists(left + "/pic.jpg"));
}

TEST_F(Config_SDCleanup, aRowThatCannotBeRemovedFailsThePass) {
    const std::string a = dateDir("A/20261201"), b = dateDir("B/20261201");
    m_db->add(1, a);
    m_db->add(2, b);
    m_db->refused = {2};
    auto manager = make();
    EXPECT_FALSE(manager->removeSDFile(nullptr));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(m_db->ids(), (std::vector<int>{2}));
}

TEST_F(Config_SDCleanup, trashLeftoversAreRemovedAtStartUp) {
    fs::create_directories(m_card + "/.trash/A_20261101_123/sub");
    std::ofstream(m_card + "/.trash/loose.tmp") << "x";
    auto manager = make();
    EXPECT_TRUE(trashEmpty());
    fs::create_directories(m_card + "/.trash/again");
    std::ofstream(m_card + "/.trash/file") << "x";
    EXPECT_EQ(manager->cleanTrashLeftovers(), 2);
    EXPECT_EQ(manager->cleanTrashLeftovers(), 0);
}

TEST_F(Config_SDCleanup, sceneDirectoriesOldestFirst) {
    const std::string parent = m_card + "/Rec/";
    dateDir("Rec/ch0/20261203");
    dateDir("Rec/ch1/20261201");
    dateDir("Rec/ch0/20261205");
    dateDir("Scenes/Face_1");
    dateDir("Scenes/Normal_2");
    std::ofstream(m_card + "/Scenes/loose.txt") << "x";
    auto manager = make();

    EXPECT_TRUE(manager->removeSDFileExcept(m_card + "/Scenes", "Face"));
    EXPECT_TRUE(fs::exists(m_card + "/Scenes/Face_1"));
    EXPECT_FALSE(fs::exists(m_card + "/Scenes/Normal_2"));
    EXPECT_FALSE(fs::exists(m_card + "/Scenes/loose.txt"));
    EXPECT_FALSE(manager->removeSDFileExcept(m_outside, "Face"));
    EXPECT_TRUE(fs::exists(m_outside + "/20261201/precious.txt"));

    std::string removed, trash;
    ASSERT_TRUE(manager->removeOldDirectory(parent, removed, trash));
    EXPECT_EQ(removed, parent + "ch1/20261201");
    EXPECT_TRUE(manager->removeTrashTarget(trash));
    ASSERT_TRUE(manager->removeOldDirectory(parent, removed, trash));
    EXPECT_EQ(removed, parent + "ch0/20261203");
    manager->removeTrashTarget(trash);
    ASSERT_TRUE(manager->removeOldDirectory(parent, removed, trash));  // today's goes last
    EXPECT_EQ(removed, parent + "ch0/20261205");
    EXPECT_FALSE(fs::exists(removed));
    manager->removeTrashTarget(trash);
    EXPECT_FALSE(manager->removeOldDirectory(parent, removed, trash));  // nothing is left
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(trashEmpty());

    // A scene's task outside the card does nothing outside it.
    SDCleanupTask task;
    task.type = 2;
    task.strScene = "x";
    task.recPath = m_outside;
    task.strParentDirectory = m_root.path() + "/";
    manager->performCleanup(task);
    EXPECT_TRUE(fs::exists(m_outside + "/20261201/precious.txt"));
}

TEST_F(Config_SDCleanup, secondSubmissionIsDroppedWhileTheFirstRuns) {
    m_storage->remaining = [] { return 5000; };
    auto manager = make();
    {
        std::lock_guard<std::mutex> guard(m_storage->mutex);
        m_storage->gated = true;
        m_storage->entered = false;
    }
    SDCleanupTask task;
    task.type = 1;
    EXPECT_TRUE(manager->submitCleanupTask(task));
    bool entered;
    {
        std::unique_lock<std::mutex> lock(m_storage->mutex);
        entered = m_storage->cv.wait_for(lock, std::chrono::seconds(30),
                                         [&] { return m_storage->entered; });
    }
    if (entered) {
        EXPECT_TRUE(manager->busy());
        EXPECT_FALSE(manager->submitCleanupTask(task));
    }
    {
        std::lock_guard<std::mutex> guard(m_storage->mutex);
        m_storage->gated = false;
    }
    m_storage->cv.notify_all();
    ASSERT_TRUE(entered) << "the first cleanup never started";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager->busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(manager->busy()) << "the cleanup never ended";
    EXPECT_TRUE(manager->submitCleanupTask(task));  // accepted again once done
}

// Below the low mark a check hands a cleanup to the thread; at the mark nothing is touched. A
// scene's task likewise does nothing while the card is at the low mark.
TEST_F(Config_SDCleanup, spaceCheckAndSceneTaskFollowTheLowMark) {
    std::atomic<int> remaining{1024};
    m_storage->remaining = [&] { return remaining.load(); };
    m_db->add(1, dateDir("A/20261101"));
    dateDir("Scenes/Normal_2");
    auto manager = make();
    auto waitIdle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (manager->busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !manager->busy();
    };
    SDCleanupTask scene;
    scene.type = 2;
    scene.strScene = "Face";
    scene.recPath = m_card + "/Scenes";
    scene.strParentDirectory = m_card + "/Rec/";

    EXPECT_TRUE(manager->checkSpaceAndCleanup(nullptr));
    EXPECT_FALSE(manager->busy());  // nothing submitted
    manager->performCleanup(scene);
    EXPECT_TRUE(fs::exists(m_card + "/Scenes/Normal_2"));

    remaining = 1023;
    manager->performCleanup(scene);
    EXPECT_FALSE(fs::exists(m_card + "/Scenes/Normal_2"));
    EXPECT_TRUE(manager->checkSpaceAndCleanup(nullptr));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m_db->ids().empty());
    EXPECT_FALSE(fs::exists(m_card + "/A/20261101"));
}

// A scene's task removes the oldest recording directories one pass at a time, with their traffic
// rows: it ends at the high mark, or after five passes, when it asks for the pause.
TEST_F(Config_SDCleanup, aScenesPassesRemoveOldRecordingsWithTheirRowsUpToFive) {
    const std::string parent = m_card + "/Rec/";
    for (int day = 1; day <= 8; ++day) dateDir("Rec/ch0/2026110" + std::to_string(day));
    auto manager = make();
    SDCleanupTask scene;
    scene.type = 2;
    scene.strScene = "Face";
    scene.recPath = m_card + "/Scenes";
    scene.strParentDirectory = parent;
    FakeTrafficDB traffic;
    scene.pTrafficDB = &traffic;
    auto left = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(parent + "ch0")) n += e.is_directory();
        return n;
    };
    // Two directories bring the card to its high mark: no pause.
    m_storage->remaining = [&] { return traffic.removed.size() >= 2 ? 5000 : 10; };
    EXPECT_FALSE(manager->performCleanup(scene));
    EXPECT_EQ(traffic.removed,
              (std::vector<std::string>{parent + "ch0/20261101", parent + "ch0/20261102"}));
    EXPECT_EQ(left(), 6);
    // Never enough: five directories, then the pause is asked for.
    traffic.removed.clear();
    m_storage->remaining = [] { return 10; };
    EXPECT_TRUE(manager->performCleanup(scene));
    EXPECT_EQ(traffic.removed.size(), 5u);
    EXPECT_EQ(left(), 1);
}
