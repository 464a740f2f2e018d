// The end of the snapshot road of the traffic business lines: finished snapshot groups and event
// records become rows of the traffic event databases, records are converted into the wanted
// container and uploaded on request, and the platform's file-find service searches the databases
// through the find handler attached per scene.
//
// A snapshot rule stores a group's database document under its group ID before the platform
// encodes it (setGroupInfo); the snapshot result then writes one row per picture and one storage
// row per event directory (onInsertDataBase); the record result writes the record's row
// (onInsertRecordDataBase). The group document: {"NormalData": [rows], "CombineData": [rows],
// "StorageEvent": {"Code", "Date"}, "ClassName"}.
//
// Offered to the platform as "ISnapCallBackPrototype"; the platform calls none of its operations.
// Locks: the group lock guards the group table and the attached scenes, the storage lock the
// storage dates (held across the storage insert: storage lock, then the database's own lock);
// database writes, file access and conversions run outside the group lock.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/components/FileFind.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CDataBaseManager : public AppIntelli::ISnapCallBackPrototype {
public:
    // Container of a converted record (the "Format" of a record result): 0 the platform's own
    // ".dav", 1 AVI, 2 MP4.
    enum { desTypeDav = 0, desTypeAvi = 1, desTypeMp4 = 2 };
    // How long a conversion may take before it counts as failed.
    enum { defaultConvertTimeoutMs = 120000 };

    // The process-wide instance, made on first use; it lives until the process ends.
    static CDataBaseManager* instance();

    CDataBaseManager();
    ~CDataBaseManager() override;
    CDataBaseManager(const CDataBaseManager&) = delete;
    CDataBaseManager& operator=(const CDataBaseManager&) = delete;

    // ---- component operations ----
    void destroy() override;
    Infra::CVersion getVersion() override;
    // The first operation of the callback interface: true.
    virtual bool isReady();
    // The reserved operations: the last error 0x10030010, 0.
    virtual int reservedOperation();

    // ---- the group documents ----
    // Stores a copy of doc (replacing an earlier one) with "ClassName"; true.
    bool setGroupInfo(uint32_t group, const Json::Value& doc, const std::string& className);
    // The stored document into out; out is left as it is for an unknown group.
    void getGroupInfo(uint32_t group, Json::Value& out);
    // Forgets the group; true.
    bool removeGroupInfo(uint32_t group);

    // ---- the platform's file-find service ----
    // Attaches dbFind for the scene once.
    void onDatabaseCreate(const std::string& scene);
    // "FindFile", "FindNextFile", "GetCount", "SetOptions" on the scene's database of channel 0.
    void dbFind(const std::string& scene, const std::string& method, const Json::Value& request,
                Json::Value& reply);

    // ---- results of the snapshot and record services ----
    // One row per picture of the group; one storage row per new event day; false for an unknown
    // group or scene.
    bool onInsertDataBase(const std::string& scene, const Json::Value& result);
    // The record converted as "Format" asks, its row stored, uploaded when "SendFtp" is true;
    // false for an unknown group or a missing database.
    bool onInsertRecordDataBase(const std::string& ruleType, const Json::Value& result);
    // Converts the record into the container of desType (0: nothing to do, true).
    bool convertToSpecify(unsigned desType, const std::string& source,
                          const std::string& destination);

    void setConvertTimeoutMs(unsigned ms) { m_convertTimeoutMs = ms; }
    size_t groupCount();

private:
    // The group's document copied out; erased unless keep. False for an unknown group.
    bool takeGroup(uint32_t group, bool keep, Json::Value& doc, const char* function, int line);
    AppIntelli::IFileFind::FindProc findProc();

    Component::TComPtr<AppIntelli::IFileFind> m_fileFind;
    Infra::CMutex m_groupMutex;
    std::map<uint32_t, Json::Value> m_groups;
    std::set<std::string> m_attachedScenes;
    Infra::CMutex m_storageMutex;
    std::map<std::string, std::string> m_storageDates;
    unsigned m_convertTimeoutMs;
};

}  // namespace Intelli
}  // namespace Zorvan
