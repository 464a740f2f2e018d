// The event video records of one channel: the business lines ask the platform's record service
// ("IIntelliRecordSvr") to record the video of snapshot groups; this manager starts a group's
// record, stops it, deletes its files and matches the service's end notice with the group's task.
// Timers of the snapshot framework and the split groups, and the traffic snapshot rules, stop and
// delete the records of groups that time out or end.
//
// The table mutex guards the task table; the record service is called and files are deleted after
// it is released (except in the destructor). Files are deleted only inside the SD card.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/analyser/IntelliSnap.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

// What a business hands to updateRecordCfg; the two times go to the record service unchanged.
struct RecordParam {
    uint64_t pts = 0;
    uint32_t recordTime = 0;
    uint32_t preRecord = 0;
    bool isOneBusiness = false;  // cleaned by cleanRecordTask(false)
    bool append = false;
    ISnapRule* owner = nullptr;  // receives the complete record
    std::string baseDirectory;   // the record goes to <base>/<group>/record.dav
};

class CRecordManager {
public:
    struct RecordTask {
        bool recordRun = false;
        bool completeTask = false;
        ISnapRule* owner = nullptr;
        SnapTaskPtr task;
        std::string directory;  // <base>/<group>/
        bool isOneBusiness = false;
    };

    // The channel's manager, made on first use; it lives until the process ends.
    static CRecordManager* getInstance(int channel);

    explicit CRecordManager(int channel);
    virtual ~CRecordManager();
    CRecordManager(const CRecordManager&) = delete;
    CRecordManager& operator=(const CRecordManager&) = delete;

    // Starts the group's record (replacing an earlier task of the group); the service's answer.
    virtual bool updateRecordCfg(uint32_t group, const SnapTaskPtr& task, const RecordParam& param);
    virtual bool uploadRecord(const Json::Value& doc);
    virtual void eraseRecordTask(uint32_t group);
    virtual void stopGroupRecord(uint32_t group);
    // The group's record directory; false for an unknown group.
    virtual bool removeRecodeFile(uint32_t group);
    // The directory (or file) with everything in it, inside the SD card only.
    virtual bool removeRecodeFile(const std::string& directory);
    virtual void stopAllRecord();

    bool isRecording(uint32_t group);
    bool isCompleteRecord(uint32_t group);
    // Marks the group's snapshot task complete: its record then goes to its owner when it ends.
    void setCompleteTask(uint32_t group);
    // The record service's end notice {"GroupID", "path", ...}.
    void endRecord(const Json::Value& doc);
    // Stops, deletes and forgets every task (all) or those of one business (isOneBusiness).
    void cleanRecordTask(bool all);
    // The same for the tasks whose snapshot task has this key {channel, preset, scene type}.
    void cleanRecordTask(const SnapContext& key);

    int getChannel() const { return m_channel; }
    // Test view.
    size_t taskCount();

private:
    AppIntelli::IIntelliRecordSvr::EndProc endProc();
    void cleanGroups(const std::vector<uint32_t>& groups);

    enum { maxEndedDirectories = 256 };

    std::map<uint32_t, RecordTask> m_tasks;
    // Directories of stopped tasks whose end notice came before their deletion.
    std::map<uint32_t, std::string> m_endedDirectories;
    Infra::CMutex m_mutex;
    int m_channel;
    Component::TComPtr<AppIntelli::IIntelliRecordSvr> m_recordSvr;
};

}  // namespace Intelli
}  // namespace Zorvan
