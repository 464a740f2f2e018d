// Frees space on the SD card when it runs low: removes the oldest date directory of the stored
// snapshots and records together with its database rows, one date at a time, on its own thread
// ("SDCleanupThread"). Directories are first moved into ".trash" at the card's root and deleted
// there, so a deletion cut short by a power loss is finished by the next start-up.
//
// Deletion is confined to the card: a path (from a database row, a listing or a task) that does
// not lie inside the card's mount directory, after resolving "..", and symbolic links of its
// parent, is refused and logged. When the oldest date is today, its directory goes as well (the
// card holds nothing older), but its database rows stay: the day's pictures go on into it.
#pragma once

#include "shared/base/Thread.h"

#include <json/json.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zorvan {
namespace Intelli {

// The SD storage of the analyser framework, as far as the cleanup uses it.
class ISDStorage {
public:
    virtual ~ISDStorage() = default;
    // Mount path of the first detected card; false when none is mounted.
    virtual bool getSDcard(std::string& mountPath) = 0;
    // Total and remaining capacity in the platform's storage unit.
    virtual bool getCapability(const std::string& mountPath, int& total, int& remaining) = 0;
};

// The storage database: the stored directories ("TrafficStorage" rows {"Id", "FilePath"}).
class ISDStorageDataBase {
public:
    virtual ~ISDStorageDataBase() = default;
    // At most lineNum rows, oldest first.
    virtual bool queryBycondition(Json::Value& rows, unsigned lineNum, bool ascending) = 0;
    virtual bool removeById(int id) = 0;
};

// The traffic event database: removes the rows whose "FilePath" lies below a directory.
class ITrafficRecordDataBase {
public:
    virtual ~ITrafficRecordDataBase() = default;
    virtual bool removeByDirectory(const std::string& directory) = 0;
};

struct SDCleanupTask {
    unsigned type = 0;  // 0 none, 1 database-driven, 2 a scene's record directories
    ITrafficRecordDataBase* pTrafficDB = nullptr;
    std::string strScene;
    std::string recPath;
    std::string strParentDirectory;  // ends with "/"
};

class CSDStorageManager {
public:
    enum {
        checkMark = 1024,  // a check before storing starts a cleanup below this
        highMark = 2048,   // a cleanup pass ends when this is reached
        maxPasses = 5,
        pauseMs = 300000,  // after a task that used all passes
    };

    // The process-wide manager over the bound storage and database (see bind()).
    static CSDStorageManager* instance();
    // Binds what the process-wide manager uses; called by the start-up before instance().
    static void bind(std::shared_ptr<ISDStorage> storage, std::shared_ptr<ISDStorageDataBase> db);

    CSDStorageManager(std::shared_ptr<ISDStorage> storage, std::shared_ptr<ISDStorageDataBase> db);
    ~CSDStorageManager();
    CSDStorageManager(const CSDStorageManager&) = delete;
    CSDStorageManager& operator=(const CSDStorageManager&) = delete;

    bool checkSpaceAndCleanup(ITrafficRecordDataBase* trafficDB);
    bool storageSpaceSafe(int required);
    // Dropped (with a warning) while a task is pending or running.
    bool submitCleanupTask(const SDCleanupTask& task);

    // The steps of a task; run on the cleanup thread (public for the tests).
    bool performCleanup(const SDCleanupTask& task);  // returns whether to pause afterwards
    bool removeSDFile(ITrafficRecordDataBase* trafficDB);
    bool removeOldDirectory(const std::string& parent, std::string& removed,
                            std::string& trashTarget);
    bool removeSDFileExcept(const std::string& recPath, const std::string& scene);
    bool safeRemoveDirectory(const std::string& dir);
    bool moveToTrash(const std::string& dir, std::string& trashTarget);
    bool removeTrashTarget(const std::string& trashTarget);
    int cleanTrashLeftovers();
    std::string getTrashDir();
    bool ensureTrashDir();

    // Today's date as "yyyyMMdd"; replaceable for tests.
    void setTodayForTest(const std::string& today) { m_todayOverride = today; }
    bool busy();

private:
    void cleanupThreadProc(Infra::CThreadLite& thread);
    std::string today() const;
    bool sdRoot(std::string& root);
    // The path resolved and confined to the card (false, logged, for anything else).
    bool insideCard(const std::string& path, std::string& resolved);
    std::shared_ptr<ISDStorage> m_storage;
    std::shared_ptr<ISDStorageDataBase> m_storageDB;
    std::vector<std::string> m_oldDirs;
    std::mutex m_oldDirsMutex;
    std::mutex m_taskMutex;
    std::condition_variable m_taskCond;
    SDCleanupTask m_pendingTask;
    bool m_taskPosted = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::string m_todayOverride;
    Infra::CThreadLite m_thread;  // "SDCleanupThread", priority 64, normal policy
};

}  // namespace Intelli
}  // namespace Zorvan
