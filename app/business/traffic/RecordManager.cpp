/*
 * Keeps a table of one channel's record tasks by group number and drives the platform's record
 * service with JSON requests. updateRecordCfg enters a task and starts its record; a caller then
 * stops, deletes and erases it, or endRecord gets the service's notice and hands a completed
 * record to the task's owner. One mutex guards both the task table and the table of ended
 * directories. Methods copy what they need under it and let it go before they call the service,
 * the owner or the file deletion, apart from the destructor.
 */
#include "app/business/traffic/RecordManager.h"

#include <memory>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Goes into the start and stop requests; uploadRecord passes its caller's document on as it is.
const char* const kAppName = "Kestravo";

// Base "/sd" and group 7 give "/sd/7/". The closing slash matters, because the callers append
// "record.dav" directly.
std::string groupDirectory(const std::string& base, uint32_t group) {
    return base + "/" + std::to_string(group) + "/";
}

}  // namespace

CRecordManager* CRecordManager::getInstance(int channel) {
    // The mutex and the map are allocated and never freed, so getInstance still works while other
    // static objects are being destroyed at exit.
    static std::mutex* mutex = new std::mutex;
    static auto* managers = new std::map<int, CRecordManager*>;
    std::lock_guard<std::mutex> guard(*mutex);
    // operator[] enters a null pointer for a new channel, and the reference lets the assignment
    // below fill that same slot.
    CRecordManager*& manager = (*managers)[channel];
    if (manager == nullptr) {
        APP_INFO("create CRecordManager\n");
        manager = new CRecordManager(channel);  // lives until the process ends
        APP_INFO("CRecordManager ptr is %p\n", static_cast<void*>(manager));
    }
    return manager;
}

CRecordManager::CRecordManager(int channel)
    : m_channel(channel), m_recordSvr(localComponent<AppIntelli::IIntelliRecordSvr>()) {
    // Without the service the manager still keeps its table, but updateRecordCfg and uploadRecord
    // answer false.
    if (!m_recordSvr) {
        APP_WARN("appwarn IIntelliRecordSvr is missing, channel %d records nothing\n", channel);
        return;
    }
    m_recordSvr->initService();
    m_recordSvr->attachEndProc(endProc());
}

CRecordManager::~CRecordManager() {
    // The callback holds a plain pointer to this object, so it is detached before the tables are
    // emptied.
    if (m_recordSvr) m_recordSvr->detachEndProc(endProc());
    // stopAllRecord takes m_mutex itself, hence the call before the guard.
    stopAllRecord();
    Infra::CGuard guard(m_mutex);
    for (const auto& entry : m_tasks) removeRecodeFile(entry.second.directory);
    m_tasks.clear();
}

// Used for both attach and detach, so that both name the same method and object.
AppIntelli::IIntelliRecordSvr::EndProc CRecordManager::endProc() {
    return AppIntelli::IIntelliRecordSvr::EndProc(&CRecordManager::endRecord, this);
}

// The task is in the table before the service is asked to start, so an end notice that comes at
// once finds its group. If the start fails, the entry stays until it is erased or cleaned.
bool CRecordManager::updateRecordCfg(uint32_t group, const SnapTaskPtr& task,
                                     const RecordParam& param) {
    const std::string directory = groupDirectory(param.baseDirectory, group);
    Json::Value doc(Json::objectValue);
    doc["appName"] = kAppName;
    doc["channel"] = m_channel;
    doc["append"] = param.append;
    doc["path"] = directory + "record.dav";
    doc["pts"] = static_cast<Json::UInt64>(param.pts);
    doc["recordTime"] = param.recordTime;
    doc["PreRecord"] = param.preRecord;
    doc["GroupID"] = group;
    {
        Infra::CGuard guard(m_mutex);
        RecordTask& entry = m_tasks[group];
        // Resetting first drops completeTask of an earlier task with this group number; otherwise
        // the new record would count as complete at once.
        entry = RecordTask();
        entry.recordRun = true;
        entry.owner = param.owner;
        entry.task = task;
        entry.directory = directory;
        entry.isOneBusiness = param.isOneBusiness;
    }
    APP_DEBUG("appdebug3 isOneBusiness[%d] recordCfg is : %s\n", param.isOneBusiness ? 1 : 0,
              jsonStyled(doc).c_str());
    return m_recordSvr && m_recordSvr->startRecordTask(doc);
}

bool CRecordManager::uploadRecord(const Json::Value& doc) {
    return m_recordSvr && m_recordSvr->uploadFile(doc);
}

// Forgets the ended directory too, so removeRecodeFile(group) can no longer find the files
// afterwards; delete first.
void CRecordManager::eraseRecordTask(uint32_t group) {
    Infra::CGuard guard(m_mutex);
    m_tasks.erase(group);
    m_endedDirectories.erase(group);
}

// recordRun is cleared before the service is called. An end notice caused by this stop then sees a
// stopped task, and endRecord keeps its directory for the deletion that follows.
void CRecordManager::stopGroupRecord(uint32_t group) {
    std::string directory;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_tasks.find(group);
        if (it == m_tasks.end()) {
            APP_WARN("error id =%u\n", group);
            return;
        }
        directory = it->second.directory;
        it->second.recordRun = false;
    }
    Json::Value doc(Json::objectValue);
    doc["appName"] = kAppName;
    doc["allStop"] = false;
    doc["path"] = directory + "record.dav";
    if (m_recordSvr) m_recordSvr->stopRecordTask(doc);
}

bool CRecordManager::removeRecodeFile(uint32_t group) {
    std::string directory;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_tasks.find(group);
        if (it == m_tasks.end()) {
            // Its end notice may have come between the stop and this call.
            auto ended = m_endedDirectories.find(group);
            if (ended == m_endedDirectories.end()) {
                APP_WARN("appwarn removeRecodeFile not find id =%u\n", group);
                return false;
            }
            directory = ended->second;
        } else {
            directory = it->second.directory;
        }
    }
    return removeRecodeFile(directory);
}

bool CRecordManager::removeRecodeFile(const std::string& directory) {
    APP_DEBUG("appdebug3 will delete dir %s\n", directory.c_str());
    return removeInsideSdCard(directory);
}

void CRecordManager::stopAllRecord() {
    Json::Value doc(Json::objectValue);
    doc["appName"] = kAppName;
    doc["allStop"] = true;
    if (m_recordSvr) m_recordSvr->stopRecordTask(doc);
    Infra::CGuard guard(m_mutex);
    for (auto& entry : m_tasks) entry.second.recordRun = false;
}

bool CRecordManager::isRecording(uint32_t group) {
    Infra::CGuard guard(m_mutex);
    auto it = m_tasks.find(group);
    return it != m_tasks.end() && it->second.recordRun;
}

// Tells whether the snapshot task was marked by setCompleteTask, not whether the video has ended;
// an unknown group gives false.
bool CRecordManager::isCompleteRecord(uint32_t group) {
    Infra::CGuard guard(m_mutex);
    auto it = m_tasks.find(group);
    if (it != m_tasks.end() && it->second.completeTask) {
        APP_DEBUG("appdebug1 isCompleteRecord ret success,groupId[%u]\n", group);
        return true;
    }
    if (it == m_tasks.end()) APP_WARN("appwarn recordFiles has no groupId[%u]\n", group);
    APP_DEBUG("appdebug1 isCompleteRecord ret failed,groupId[%u] completeTask[%d] recordRun[%d]\n",
              group, it != m_tasks.end() && it->second.completeTask ? 1 : 0,
              it != m_tasks.end() && it->second.recordRun ? 1 : 0);
    return false;
}

void CRecordManager::setCompleteTask(uint32_t group) {
    Infra::CGuard guard(m_mutex);
    auto it = m_tasks.find(group);
    if (it != m_tasks.end()) it->second.completeTask = true;
}

// Matches the notice with its task, copies owner and task under the lock, then works without it. A
// complete task's first frame goes to the owner, and the group leaves the table at the end.
void CRecordManager::endRecord(const Json::Value& doc) {
    APP_DEBUG("appdebug1 endRecord param:%s\n", jsonStyled(doc).c_str());
    // Every channel's manager hears every notice: another channel's record is not ours to end or
    // delete.
    const Json::Value& channel = jsonMember(doc, "channel");
    // A notice without an integral channel passes this test in each manager.
    if (channel.isIntegral() && jsonInt(channel) != m_channel) return;
    const uint32_t group = jsonUInt(jsonMember(doc, "GroupID"));
    const std::string path = jsonText(jsonMember(doc, "path"));
    ISnapRule* owner = nullptr;
    SnapTaskPtr task;
    bool found = false;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_tasks.find(group);
        if (it != m_tasks.end()) {
            found = true;
            if (it->second.directory + "record.dav" != path)
                APP_WARN("appwarn recPath[%s] but js path[%s],maybe err\n",
                         (it->second.directory + "record.dav").c_str(), path.c_str());
            // Stopped by a caller that goes on to delete it: its directory stays known.
            if (!it->second.recordRun) {
                // At 256 entries the one with the smallest group number makes room, since the map
                // is ordered by group.
                if (m_endedDirectories.size() >= maxEndedDirectories)
                    m_endedDirectories.erase(m_endedDirectories.begin());
                m_endedDirectories[group] = it->second.directory;
            }
            it->second.recordRun = false;
            owner = it->second.owner;
            task = it->second.task;
        }
    }
    if (!found) {
        APP_WARN("appwarn recordFiles no match GroupID[%u]\n", group);
        removeRecodeFile(path);
    }
    // isCompleteRecord locks m_mutex again, so it is called after the block above has released it.
    if (owner != nullptr && isCompleteRecord(group)) {
        APP_DEBUG("appdebug1 goto real proc\n");
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (task && task->getFrameInfo(0, frame, context) && frame) {
            owner->onRecordComplete(*frame, task);
        } else {
            APP_WARN("appwarn has record but snaptask is err,will lost record\n");
            // Works by group number because the entry is still in the table; it is erased only
            // below.
            removeRecodeFile(group);
        }
    }
    Infra::CGuard guard(m_mutex);
    m_tasks.erase(group);
}

// The order matters: the stop reads the path from the task entry, the deletion needs that entry or
// the ended directory, and the erase drops both.
void CRecordManager::cleanGroups(const std::vector<uint32_t>& groups) {
    for (uint32_t group : groups) {
        stopGroupRecord(group);
        removeRecodeFile(group);
        eraseRecordTask(group);
    }
}

void CRecordManager::cleanRecordTask(bool all) {
    std::vector<uint32_t> groups;
    size_t held = 0;
    {
        // Only the group numbers are collected under the lock, because cleanGroups locks for each
        // step and its erase would upset a running loop over m_tasks.
        Infra::CGuard guard(m_mutex);
        held = m_tasks.size();
        for (const auto& entry : m_tasks)
            if (all || entry.second.isOneBusiness) groups.push_back(entry.first);
    }
    cleanGroups(groups);
    APP_DEBUG("appdebug1 cleanRecordTask left task num:%zu\n", held);
}

void CRecordManager::cleanRecordTask(const SnapContext& key) {
    APP_INFO("CRecordManager::cleanRecordTask enter: presetid[%d] type[%s]\n", key.presetId,
             key.sceneType.c_str());
    std::vector<uint32_t> groups;
    size_t held = 0;
    {
        Infra::CGuard guard(m_mutex);
        APP_INFO("CRecordManager::cleanRecordTask guard\n");
        held = m_tasks.size();
        for (const auto& entry : m_tasks)
            if (entry.second.task && entry.second.task->getSnapContext() == key) {
                APP_INFO("CRecordManager::cleanRecordTask id[%u]\n", entry.first);
                groups.push_back(entry.first);
            }
    }
    cleanGroups(groups);
    APP_DEBUG("appdebug1 cleanRecordTask left task num:%zu\n", held);
}

size_t CRecordManager::taskCount() {
    Infra::CGuard guard(m_mutex);
    return m_tasks.size();
}

}  // namespace Intelli
}  // namespace Zorvan
