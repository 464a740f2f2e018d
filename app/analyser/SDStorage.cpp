/*
 * Keeps a map from storage device name to mount path, and watches an NFS mount for stale handles.
 * The map is filled by a scan at construction and then follows the status notices, which reach the
 * singleton through a plain callback; getSDcard, getCapability and devices read it under the same
 * mutex. Separately, a timer started by startSDMountCheck runs MountcheckProc, which remounts the
 * camera directory when df reports its handle stale.
 */
#include "app/analyser/SDStorage.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/infra/SystemCall.h"
#include "platform/path/CameraPath.h"
#include "platform/sdk/zvop_storage.h"
#include "shared/base/Guard.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

namespace {

const int devListSize = 10;
const int ipxCapsAsksMax = 31;

void statusCallback(const ZVOP_STORAGE_STATUS_NOTICE* notice) {
    CSDStorage::instance()->onStatusNotify(notice);
}

// The struct is zeroed and its size member set before the query; callers use its fields only after
// a true result.
bool devInfo(const char* name, ZVOP_STORAGE_DEV_INFO& info) {
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    return ZVOP_STORAGE_getDevInfo(name, &info) == 0;
}

// A path in a shell command line: single-quoted, so a camera root with blanks or shell
// characters stays one word and runs nothing.
std::string shellWord(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

// ---- CSDStorage ----

CSDStorage* CSDStorage::instance() {
    // Neither the mutex nor the storage object is ever deleted, so a notice that comes during
    // process exit still finds both.
    static std::mutex* mutex = new std::mutex;
    static CSDStorage* storage = nullptr;
    std::lock_guard<std::mutex> lock(*mutex);
    if (storage == nullptr) storage = new CSDStorage;
    return storage;
}

CSDStorage::CSDStorage() {
    {
        Infra::CGuard guard(m_mutex);
        m_devMap.clear();
    }
    // Listening starts before the device list is read, so a device that appears in between is not
    // missed. A notice on another thread meanwhile waits in instance(), whose mutex is held until
    // this constructor returns.
    if (ZVOP_STORAGE_startListenStatus(ZVOP_STORAGE_TYPE_SDCARD, &statusCallback) == 0)
        APP_DEBUG("startListenStatus SD_CARD success\n");
    else
        APP_WARN("startListenStatus SD_CARD failed\n");

    ZVOP_STORAGE_DEV_ENTRY list[devListSize];
    std::memset(list, 0, sizeof list);
    for (ZVOP_STORAGE_DEV_ENTRY& e : list) e.size = sizeof e;
    // Goes in as the capacity of the list and comes back as the number of devices. The clamp below
    // keeps the loop inside the array: a reported 12 would be cut to 10.
    int count = devListSize;
    if (ZVOP_STORAGE_getDevList(ZVOP_STORAGE_TYPE_LIST, list, &count) != 0) {
        APP_WARN("ZVOP_STORAGE_getDevList failed\n");
    } else {
        APP_DEBUG("getDevList num[%d]\n", count);
        if (count > devListSize) count = devListSize;
        for (int i = 0; i < count; ++i) {
            // The name is copied into a buffer one byte longer, because it may fill its field
            // without a terminator.
            char name[sizeof list[i].name + 1];
            std::memcpy(name, list[i].name, sizeof list[i].name);
            name[sizeof list[i].name] = '\0';
            APP_DEBUG("getDevList num[%s]\n", name);
            ZVOP_STORAGE_DEV_INFO info;
            if (!devInfo(name, info)) {
                APP_WARN("devName getDevInfo failed\n");
                continue;
            }
            if (info.state != ZVOP_STORAGE_STATE_MOUNTABLE) continue;
            mountAndRecord(name, "dev[%s],mount failed\n");
        }
    }
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("Storage init m_devMap size[%zu]\n", m_devMap.size());
}

CSDStorage::~CSDStorage() {}

// Enters a device in the map only after the mount, the query and the partition check have all
// succeeded; a failure leaves the map as it was. The mutex is taken just for the map write, so
// readers do not wait for a mount. mountFailedFormat must take exactly one string argument, the
// name.
void CSDStorage::mountAndRecord(const char* name, const char* mountFailedFormat) {
    if (ZVOP_STORAGE_mount(name) != 0) {
        APP_WARN(mountFailedFormat, name);
        return;
    }
    APP_DEBUG("dev[%s] mount success\n", name);
    // Queried after the mount, since the mount path is taken from this answer and the callers' own
    // query came before it.
    ZVOP_STORAGE_DEV_INFO info;
    if (!devInfo(name, info)) {
        APP_WARN("devName getDevInfo failed\n");
        return;
    }
    if (info.partitionNum == 0) {
        APP_WARN("partitionNum get failed\n");
        return;
    }
    APP_DEBUG("partitionNum is %d\n", info.partitionNum);
    std::string path(info.mountPath, strnlen(info.mountPath, sizeof info.mountPath));
    {
        Infra::CGuard guard(m_mutex);
        m_devMap[name] = path;
    }
    APP_DEBUG("dev[%s] path is %s,mount success\n", name, path.c_str());
}

// With several devices the first in name order is chosen, not the first mounted. On false, path is
// left untouched.
bool CSDStorage::getSDcard(std::string& path) {
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("getSDcard m_devMap size[%zu]\n", m_devMap.size());
    if (m_devMap.empty()) {
        APP_DEBUG("has no SDcard\n");
        return false;
    }
    const auto& first = *m_devMap.begin();
    APP_DEBUG("getSDcard m_devMap[%s,%s]\n", first.first.c_str(), first.second.c_str());
    path = first.second;
    APP_DEBUG("find SDcard success path[%s]\n", path.c_str());
    return true;
}

// The path must equal a recorded mount path exactly; a directory below it does not match. The
// device is queried afresh on each call with the mutex held, so its entry cannot be erased
// meanwhile. Both outputs stay unchanged on false.
bool CSDStorage::getCapability(const std::string& path, int32_t& total, int32_t& remaining) {
    Infra::CGuard guard(m_mutex);
    for (const auto& entry : m_devMap) {
        if (entry.second != path) continue;
        ZVOP_STORAGE_DEV_INFO info;
        if (!devInfo(entry.first.c_str(), info)) {
            APP_WARN("getDevInfo failed\n");
            return false;
        }
        if (info.partitionNum == 0) {
            APP_WARN("partitionNum get failed\n");
            return false;
        }
        APP_DEBUG("partitionNum is %d\n", info.partitionNum);
        total = static_cast<int32_t>(info.totalCapacity);
        remaining = static_cast<int32_t>(info.remainCapacity);
        APP_DEBUG("%s totalCapa[%d] remainCapa[%d]\n", path.c_str(), total, remaining);
        return true;
    }
    return false;
}

void CSDStorage::onStatusNotify(const void* notice) {
    if (notice == nullptr) return;
    const auto* n = static_cast<const ZVOP_STORAGE_STATUS_NOTICE*>(notice);
    char name[sizeof n->name + 1];
    std::memcpy(name, n->name, sizeof n->name);
    name[sizeof n->name] = '\0';
    APP_INFO("onStatusNotify devName[%s] SDcard change to statusType[%d]\n", name, n->statusType);
    // Status 1 mounts and records the device. Status 2 unmounts it and drops its entry; other
    // values drop the entry without unmounting.
    if (n->statusType == 1) {
        // Serves only as a check that the device answers before the mount; mountAndRecord runs its
        // own query.
        ZVOP_STORAGE_DEV_INFO info;
        if (!devInfo(name, info)) {
            APP_WARN("devName getDevInfo failed\n");
            return;
        }
        mountAndRecord(name, "dev[%s] mount failed\n");
        return;
    }
    if (n->statusType == 2) {
        if (ZVOP_STORAGE_umount(name) == 0)
            APP_DEBUG("dev[%s] umount success\n", name);
        else
            APP_WARN("dev[%s] umount failed\n", name);
    }
    // Reached even when the unmount failed, so the path is no longer handed out.
    APP_DEBUG("erase %s\n", name);
    Infra::CGuard guard(m_mutex);
    m_devMap.erase(name);
}

// Returns a copy, so the caller can walk it without the mutex.
std::map<std::string, std::string> CSDStorage::devices() {
    Infra::CGuard guard(m_mutex);
    return m_devMap;
}

// ---- SDMountCheckHelper ----

SDMountCheckHelper* SDMountCheckHelper::instance(unsigned firstDelayMs, unsigned periodMs) {
    static std::mutex* mutex = new std::mutex;
    static SDMountCheckHelper* helper = nullptr;
    std::lock_guard<std::mutex> lock(*mutex);
    // The two times count only in the call that creates the helper; later calls get the same
    // object and their arguments are ignored.
    if (helper == nullptr) helper = new SDMountCheckHelper(firstDelayMs, periodMs);
    return helper;
}

SDMountCheckHelper::SDMountCheckHelper(unsigned firstDelayMs, unsigned periodMs)
    : m_firstDelay(firstDelayMs), m_period(periodMs), m_timer("mountcheck"), m_ipxAsks(0) {}

SDMountCheckHelper::~SDMountCheckHelper() {
    // The timer's callback works on this object's members, so the timer is stopped before they are
    // destroyed.
    m_timer.stopAndWait();
}

void SDMountCheckHelper::startSDMountCheck() {
    APP_WARN("**************************mountcheck begin*************************\n");
    m_timer.start(Infra::CTimer::Proc(&SDMountCheckHelper::MountcheckProc, this), m_firstDelay,
                  m_period, 0, 60000);
    APP_WARN("**************************mountcheck end*************************\n");
}

Json::Value SDMountCheckHelper::askIpxCaps() {
    Json::Value caps;
    CAppDefinition::instance()->getProductDefinitionFromRemote("IPXCaps", caps);
    return caps;
}

void SDMountCheckHelper::runCommand(const std::string& command) {
    Infra::systemCall(command.c_str());
}

FILE* SDMountCheckHelper::openPipe(const std::string& command) {
    return ::popen(command.c_str(), "r");
}

void SDMountCheckHelper::closePipe(FILE* pipe) {
    ::pclose(pipe);
}

void SDMountCheckHelper::sleepMs(int ms) {
    Infra::CThread::sleep(ms);
}

void SDMountCheckHelper::MountcheckProc(unsigned long) {
    // The capabilities are asked for again on each tick while they are null, at most 31 times, and
    // then kept. With a first delay of 60 s and a period of 10 s, the last ask comes about 360 s
    // after the start.
    if (m_ipxCaps.isNull() && m_ipxAsks < ipxCapsAsksMax) {
        ++m_ipxAsks;
        m_ipxCaps = askIpxCaps();
    }
    const Json::Value& deviceType = jsonMember(m_ipxCaps, "DeviceType");
    const Json::Value& storageType = jsonMember(m_ipxCaps, "StorageType");
    // The type is tested before the conversion because JsonCpp raises an error when asUInt64 meets
    // a value such as a string.
    if (!deviceType.isUInt64() || deviceType.asUInt64() == 0 || !storageType.isString()) return;
    if (storageType.asString() != "NFS") return;
    APP_WARN("---Mountcheck----\n");
    // Both 0 (not stale) and -1 (df could not be run) fall through to the log line, so a failed
    // check never causes a remount.
    if (checkStaleHandle() == 1) {
        std::string dir = shellWord(kv::cameraPath("/mnt/sd/Kestravo"));
        runCommand("umount " + dir);
        sleepMs(1000);
        // The directory is already quoted; the shell joins it to the unquoted host prefix as one
        // word. The same path serves as the export and the mount point.
        runCommand("mount  -t nfs -o nolock,tcp,hard 127.0.0.1:" + dir + " " + dir);
        return;
    }
    APP_WARN("-Mountcheck-not deal----\n");
}

int SDMountCheckHelper::checkStaleHandle() {
    // df reports a stale handle on its error stream, so the first run merges that stream into the
    // grep. A matching line thus comes ahead of the second run's ordinary output, and head passes
    // on just one line.
    FILE* pipe = openPipe("(df 2>&1 | grep -i \"stale file handle\"; df 2>/dev/null) | head -n 1");
    if (pipe == nullptr) {
        APP_WARN("checkStaleHandle Failed to execute df command\n");
        return -1;
    }
    // Zeroed so that the log below prints an empty string when the pipe yields nothing.
    char line[256] = {0};
    int found = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // The directory name is part of the match, so a stale handle on some other mount does not
        // count.
        if (std::strstr(line, "Kestravo: Stale file handle") != nullptr) {
            found = 1;
            break;
        }
    }
    APP_WARN("checkStaleHandle read df:%s\n", line);
    closePipe(pipe);
    return found;
}

}  // namespace Intelli
}  // namespace Zorvan

void startSDMountCheck() {
    Zorvan::Intelli::SDMountCheckHelper::instance(60000, 10000)->startSDMountCheck();
}
