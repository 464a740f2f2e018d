// What the traffic business lines keep of their events:
//  - the traffic event database of a scene (CSDTrafficDataBase): "/mnt/appdata/<scene>.db" with
//    the table "<scene>_TrafficCar", one row per stored picture or event record, searched by the
//    platform's file-find service;
//  - the storage database (CSDStorageDataBase): "/mnt/appdata/TrafficRecord/EventList.db" with the
//    table "TrafficStorage", one row per event directory, which the SD-card cleanup reads oldest
//    day first.
// Both are created on first use and live until the process ends; every operation runs under the
// database object's own mutex (IDataBase).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "app/analyser/DataBase.h"
#include "app/config/SDStorageManager.h"

namespace Zorvan {
namespace Intelli {

class CSDTrafficDataBase : public IDataBase, public ITrafficRecordDataBase {
public:
    // The database of the channel and scene, created (and its file opened) on first use; null for
    // a scene name that is not one plain path component (it names the file and a directory that
    // is emptied).
    static CSDTrafficDataBase* getInstance(int channel, const std::string& sceneName);
    // Closes and forgets every database of the registry (test isolation only: the program never
    // destroys them).
    static void releaseInstances();

    explicit CSDTrafficDataBase(const std::string& sceneName);
    ~CSDTrafficDataBase() override;

    // Opens the database first while it is not open ("appwarn creat db failed\n" otherwise).
    bool insert(const Json::Value& row) override;
    // The rows whose "FilePath" lies below the directory.
    bool removeByDirectory(const std::string& directory) override;
    // A file-find request as the query condition: "StartTime"/"EndTime" become an "EventDate"
    // range, the scene member's keys (columns only) become values or "Or" groups; only rows of
    // "TaskType" 0 are found.
    bool findFile(const Json::Value& request) override;
    // The next rows as the file-find service shows them.
    bool findNextFile(Json::Value& rows, uint32_t count) override;
    bool createTables() override { return createTrafficDataBase(); }

    // Opens or creates the database file of the scene; true when it is open.
    bool createTrafficDataBase();
    // Replaces the scene name (path and table stay as they are).
    void setSceneName(const std::string& name);
    // The stamp "<root><scene>/version": created with the current time when empty.
    void syncDBInfo(std::string& out);
    // path when it exists; otherwise the newest "<scene>_<day>.db" of the root (the others are
    // deleted), or path when there is none.
    std::string adaptMemroryForDB(const std::string& path);
    // The database file: "<root><scene>.db", or the best leftover "<scene>_*.db" moved there.
    std::string getDBFilePath();

    bool isCreated() const { return m_created; }
    const std::string& getSceneName() const { return m_sceneName; }
    const std::string& getDBPath() const { return m_dbPath; }
    // "<scene>_TrafficCar".
    std::string getTableName() const { return m_sceneName + "_TrafficCar"; }
    // The process-wide root of the traffic event databases, "/mnt/appdata/".
    static const std::string& rootPath();
    // The database configuration with the scene's schema, as the database library gets it.
    Json::Value makeConfig() const;

private:
    bool isColumn(const std::string& name) const;

    bool m_created;
    std::string m_sceneName;
    std::string m_dbPath;
};

class CSDStorageDataBase : public IDataBase, public ISDStorageDataBase {
public:
    // Constructed and opened on first use.
    static CSDStorageDataBase* instance();
    // Closes and forgets the process-wide database (test isolation only).
    static void releaseInstance();

    CSDStorageDataBase();
    ~CSDStorageDataBase() override;

    // Opens the database first while it is not open.
    bool insert(const Json::Value& row) override;
    // At most limit rows {"Id", "FilePath"}, by the day that ends "FilePath" (ascending or
    // descending), rows of one day in "Id" order.
    bool queryBycondition(Json::Value& rows, unsigned limit, bool ascending) override;
    bool removeById(int id) override;

    bool open();

    static const char* filePath() { return "/mnt/appdata/TrafficRecord/EventList.db"; }
};

}  // namespace Intelli
}  // namespace Zorvan
