#include "app/config/SDStorageManager.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PathConfine.h"
#include "shared/base/Time.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Zorvan {
namespace Intelli {

namespace {

std::mutex g_bindMutex;
std::shared_ptr<ISDStorage> g_storage;
std::shared_ptr<ISDStorageDataBase> g_storageDB;

// The file operations: passed to the file system as they are, never through a shell.
bool rmDirectory(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);  // a symbolic link is removed itself, never followed
    if (ec) {
        CONFIG_WARN("[rmDirectory] failed, cmd=[%s], ret=%d\n", ("rm -rf " + path).c_str(),
                    ec.value());
        return false;
    }
    return true;
}

bool mvDirectory(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) fs::remove_all(target, ec);
    fs::rename(source, target, ec);
    return !ec;
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool isDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameDay(const std::string& today, const std::string& date) {
    const size_t n = std::min(today.size(), date.size());
    return today.compare(0, n, date, 0, n) == 0;
}

}  // namespace

void CSDStorageManager::bind(std::shared_ptr<ISDStorage> storage,
                             std::shared_ptr<ISDStorageDataBase> db) {
    std::lock_guard<std::mutex> guard(g_bindMutex);
    g_storage = std::move(storage);
    g_storageDB = std::move(db);
}

CSDStorageManager* CSDStorageManager::instance() {
    static std::mutex mutex;
    static CSDStorageManager* manager = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (manager == nullptr) {
        std::lock_guard<std::mutex> bindGuard(g_bindMutex);
        manager = new CSDStorageManager(g_storage, g_storageDB);  // never destroyed
    }
    return manager;
}

CSDStorageManager::CSDStorageManager(std::shared_ptr<ISDStorage> storage,
                                     std::shared_ptr<ISDStorageDataBase> db)
    : m_storage(std::move(storage)),
      m_storageDB(std::move(db)),
      m_thread(Infra::CThreadLite::ThreadProc(&CSDStorageManager::cleanupThreadProc, this),
               "SDCleanupThread", 64, Infra::CThread::policyNormal, 0) {
    m_thread.createThread();
    const int cleaned = cleanTrashLeftovers();
    CONFIG_DEBUG("appdebug3 [CSDStorageManager] startup cleanTrashLeftovers, cleaned=%d items\n",
                 cleaned);
}

CSDStorageManager::~CSDStorageManager() {
    {
        std::lock_guard<std::mutex> guard(m_taskMutex);
        m_stopping = true;
    }
    m_taskCond.notify_all();
    m_thread.destroyThread();
}

std::string CSDStorageManager::today() const {
    if (!m_todayOverride.empty()) return m_todayOverride;
    char text[32] = {};
    Infra::CTime::getCurrentTime().format(text, "yyyyMMdd");
    return text;
}

bool CSDStorageManager::busy() {
    std::lock_guard<std::mutex> guard(m_taskMutex);
    return m_busy;
}

bool CSDStorageManager::checkSpaceAndCleanup(ITrafficRecordDataBase* trafficDB) {
    if (!storageSpaceSafe(checkMark)) {
        SDCleanupTask task;
        task.type = 1;
        task.pTrafficDB = trafficDB;
        submitCleanupTask(task);
    }
    return true;
}

bool CSDStorageManager::storageSpaceSafe(int required) {
    if (!m_storage) {
        CONFIG_DEBUG("appdebug1 CSDStorageManager::storageSpaceSafe get CSDStorage ptr error\n");
        return false;
    }
    std::string mount;
    if (!m_storage->getSDcard(mount)) {
        CONFIG_WARN("appwarn There is no SD card.\n");
        return true;
    }
    int total = 0, remaining = 0;
    if (!m_storage->getCapability(mount, total, remaining)) remaining = 0;
    if (remaining < required) {
        CONFIG_WARN("SD card poor space, freeSpace = %d\n", remaining);
        return false;
    }
    return true;
}

bool CSDStorageManager::submitCleanupTask(const SDCleanupTask& task) {
    {
        std::lock_guard<std::mutex> guard(m_taskMutex);
        if (m_busy) {
            CONFIG_WARN("[CleanupThread] previous task still running, skip new task (type=%d)\n",
                        task.type);
            return false;
        }
        m_busy = true;
        m_pendingTask = task;
        m_taskPosted = true;
        CONFIG_DEBUG("appdebug3 [CleanupThread] task submitted, type=%d, pTrafficDB=%p\n",
                     task.type, static_cast<void*>(task.pTrafficDB));
    }
    m_taskCond.notify_all();
    return true;
}

void CSDStorageManager::cleanupThreadProc(Infra::CThreadLite& thread) {
    while (thread.looping()) {
        SDCleanupTask task;
        {
            std::unique_lock<std::mutex> lock(m_taskMutex);
            m_taskCond.wait(lock, [this] { return m_taskPosted || m_stopping; });
            if (m_stopping) return;
            m_taskPosted = false;
            task = m_pendingTask;
            m_pendingTask = SDCleanupTask();
        }
        bool isNeedSleep = false;
        if (task.type != 0) {
            CONFIG_DEBUG("appdebug3 [CleanupThread] starting task, type=%d, pTrafficDB=%p\n",
                         task.type, static_cast<void*>(task.pTrafficDB));
            isNeedSleep = performCleanup(task);
            CONFIG_DEBUG("appdebug3 [CleanupThread] task completed, type=%d, isNeedSleep=%d\n",
                         task.type, isNeedSleep);
        }
        std::unique_lock<std::mutex> lock(m_taskMutex);
        m_busy = false;
        if (isNeedSleep)
            m_taskCond.wait_for(lock, std::chrono::milliseconds(pauseMs),
                                [this] { return m_stopping; });
        if (m_stopping) return;
    }
}

bool CSDStorageManager::performCleanup(const SDCleanupTask& task) {
    bool isNeedSleep = false;
    const int cleaned = cleanTrashLeftovers();
    if (cleaned > 0)
        CONFIG_DEBUG(
            "appdebug3 [performCleanup] cleanTrashLeftovers cleaned=%d items before main "
            "task\n",
            cleaned);
    if (task.type == 1) {
        bool removed = false;
        bool safe = false;
        int passes = 0;
        do {
            safe = storageSpaceSafe(highMark);
            if (safe) break;
            removed = removeSDFile(task.pTrafficDB);
            if (++passes >= maxPasses) {
                CONFIG_WARN("[CleanupThread] reached max %d iterations, breaking out\n", maxPasses);
                isNeedSleep = true;
                break;
            }
        } while (removed);
        CONFIG_DEBUG("appdebug3 [CleanupThread] done, bRemoved=%d, spaceSafe=%d\n", removed, safe);
    } else if (task.type == 2) {
        CONFIG_DEBUG(
            "appdebug3 [CleanupThread] strScene=[%s], recPath=[%s], strParentDirectory=[%s], "
            "pTrafficDB=%p\n",
            task.strScene.c_str(), task.recPath.c_str(), task.strParentDirectory.c_str(),
            static_cast<void*>(task.pTrafficDB));
        if (task.strParentDirectory.empty()) {
            CONFIG_ERROR("[CleanupThread] scene strParentDirectory is null, skip\n");
            return false;
        }
        if (storageSpaceSafe(checkMark)) {
            CONFIG_DEBUG("appdebug3 [CleanupThread] scene space already safe, skip\n");
            return false;
        }
        removeSDFileExcept(task.recPath, task.strScene);
        CONFIG_DEBUG(
            "appdebug3 [CleanupThread] removeSDFileExcept done, recPath=[%s], strScene=[%s]\n",
            task.recPath.c_str(), task.strScene.c_str());
        bool removed = false;
        bool safe = false;
        int passes = 0;
        do {
            safe = storageSpaceSafe(highMark);
            if (safe) break;
            std::string dir, trash;
            removed = removeOldDirectory(task.strParentDirectory, dir, trash);
            if (removed && !dir.empty() && task.pTrafficDB != nullptr) {
                const bool ret = task.pTrafficDB->removeByDirectory(dir);
                CONFIG_DEBUG(
                    "appdebug3 [CleanupThread] scene TrafficDB remove fileDirectory=[%s], "
                    "ret=%d\n",
                    dir.c_str(), ret);
            }
            if (!trash.empty()) removeTrashTarget(trash);
            if (++passes >= maxPasses) {
                CONFIG_WARN("[CleanupThread] scene reached max %d iterations, breaking out\n",
                            maxPasses);
                isNeedSleep = true;
                break;
            }
        } while (removed);
        CONFIG_DEBUG("appdebug3 [CleanupThread] scene done, bRemoved=%d, spaceSafe=%d\n", removed,
                     safe);
    } else {
        CONFIG_WARN("[CleanupThread] unknown task type=%d, skip\n", task.type);
    }
    return isNeedSleep;
}

bool CSDStorageManager::sdRoot(std::string& root) {
    root.clear();
    if (!m_storage || !m_storage->getSDcard(root) || root.empty()) return false;
    if (root.back() != '/') root += '/';
    return true;
}

std::string CSDStorageManager::getTrashDir() {
    if (!m_storage) {
        CONFIG_WARN("[getTrashDir] CSDStorage instance is NULL\n");
        return std::string();
    }
    std::string root;
    if (!sdRoot(root)) {
        CONFIG_WARN("[getTrashDir] getSDcard failed, no SD card\n");
        return std::string();
    }
    const std::string trash = root + ".trash";
    CONFIG_DEBUG("appdebug3 [getTrashDir] trashDir=[%s]\n", trash.c_str());
    return trash;
}

bool CSDStorageManager::ensureTrashDir() {
    const std::string trash = getTrashDir();
    if (trash.empty()) {
        CONFIG_ERROR("[ensureTrashDir] getTrashDir returned empty\n");
        return false;
    }
    if (isDir(trash)) {
        CONFIG_DEBUG("appdebug3 [ensureTrashDir] .trash already exists: [%s]\n", trash.c_str());
        return true;
    }
    std::error_code ec;
    if (fs::create_directory(trash, ec) && !ec) {
        fs::permissions(trash, fs::perms::all, ec);
        CONFIG_DEBUG("appdebug3 [ensureTrashDir] created .trash directory: [%s]\n", trash.c_str());
        return true;
    }
    CONFIG_ERROR("[ensureTrashDir] mkDirectory failed for [%s]\n", trash.c_str());
    return false;
}

bool CSDStorageManager::insideCard(const std::string& path, std::string& resolved) {
    resolved.clear();
    std::string root;
    if (path.empty() || !sdRoot(root)) return false;
    std::string inside;
    if (!resolveInside(root, path, inside)) return false;
    // Not the trash directory as a whole.
    if (fs::path(inside).lexically_relative(canonicalDirectory(root)) == ".trash") return false;
    resolved = inside;
    return true;
}

bool CSDStorageManager::moveToTrash(const std::string& dirToDel, std::string& trashTarget) {
    trashTarget.clear();
    if (dirToDel.empty()) {
        CONFIG_WARN("[moveToTrash] dirToDel is empty\n");
        return false;
    }
    if (!pathExists(dirToDel)) {
        CONFIG_WARN("[moveToTrash] source does not exist, skip mv: [%s]\n", dirToDel.c_str());
        return false;
    }
    if (!ensureTrashDir()) {
        CONFIG_WARN("[moveToTrash] ensureTrashDir failed, cannot move [%s]\n", dirToDel.c_str());
        return false;
    }
    const std::string trash = getTrashDir();
    if (trash.empty()) {
        CONFIG_WARN("[moveToTrash] getTrashDir failed\n");
        return false;
    }
    std::string root;
    if (!sdRoot(root)) {
        CONFIG_WARN("[moveToTrash] cannot get SD root path\n");
        return false;
    }
    std::string source;
    if (!insideCard(dirToDel, source)) {
        CONFIG_WARN("[moveToTrash] refused, [%s] is not inside the SD card\n", dirToDel.c_str());
        return false;
    }
    const std::string cardRoot = canonicalDirectory(root);
    std::string name =
        source.compare(0, cardRoot.size(), cardRoot) == 0 ? source.substr(cardRoot.size()) : source;
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string target =
        trash + "/" + name + "_" + std::to_string(Infra::getCurrentRealUTC());
    if (mvDirectory(source, target)) {
        CONFIG_DEBUG("appdebug3 [moveToTrash] mv succeeded: [%s] -> [%s]\n", source.c_str(),
                     target.c_str());
        trashTarget = target;
        return true;
    }
    CONFIG_WARN("[moveToTrash] mvDirectory failed: [%s] -> [%s]\n", source.c_str(), target.c_str());
    return false;
}

bool CSDStorageManager::removeTrashTarget(const std::string& trashTarget) {
    if (trashTarget.empty()) {
        CONFIG_WARN("[removeTrashTarget] trashTarget is empty\n");
        return false;
    }
    const std::string trash = getTrashDir();
    if (trash.empty() || trashTarget.rfind(trash + "/", 0) != 0) {
        CONFIG_WARN("[removeTrashTarget] refused, [%s] is not inside .trash\n",
                    trashTarget.c_str());
        return false;
    }
    if (rmDirectory(trashTarget)) {
        CONFIG_DEBUG("appdebug3 [removeTrashTarget] rm succeeded: [%s]\n", trashTarget.c_str());
        return true;
    }
    CONFIG_WARN("[removeTrashTarget] rm failed: [%s], leftover will be cleaned on next startup\n",
                trashTarget.c_str());
    return false;
}

int CSDStorageManager::cleanTrashLeftovers() {
    const std::string trash = getTrashDir();
    if (trash.empty()) {
        CONFIG_DEBUG(
            "appdebug3 [cleanTrashLeftovers] getTrashDir empty, no SD card or path "
            "unavailable\n");
        return 0;
    }
    if (!isDir(trash)) {
        CONFIG_DEBUG("appdebug3 [cleanTrashLeftovers] .trash directory does not exist: [%s]\n",
                     trash.c_str());
        return 0;
    }
    int cleaned = 0;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(trash, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    for (const fs::directory_entry& entry : entries) {
        const std::string path = entry.path().string();
        if (isDir(path)) {
            if (rmDirectory(path)) {
                CONFIG_DEBUG("appdebug3 [cleanTrashLeftovers] removed leftover directory: [%s]\n",
                             path.c_str());
                ++cleaned;
            } else {
                CONFIG_WARN("[cleanTrashLeftovers] failed to remove leftover directory: [%s]\n",
                            path.c_str());
            }
        } else {
            CONFIG_DEBUG("appdebug3 [cleanTrashLeftovers] found leftover file: [%s], removing...\n",
                         path.c_str());
            std::error_code rc;
            if (fs::remove(entry.path(), rc)) ++cleaned;
        }
    }
    if (cleaned > 0)
        CONFIG_DEBUG("appdebug3 [cleanTrashLeftovers] total cleaned=%d items from .trash\n",
                     cleaned);
    else
        CONFIG_DEBUG("appdebug3 [cleanTrashLeftovers] .trash is empty, nothing to clean\n");
    return cleaned;
}

bool CSDStorageManager::removeSDFile(ITrafficRecordDataBase* trafficDB) {
    if (!m_storageDB) return false;
    Json::Value rows;
    bool result = m_storageDB->queryBycondition(rows, 100, true);
    CONFIG_DEBUG(
        "appdebug3 [RemoveSDFile] queryBycondition ret=%d, lineNum=%u, items.size=%u, "
        "pTrafficDB=%p\n",
        result, 100u, rows.size(), static_cast<void*>(trafficDB));
    if (!rows.isArray()) return false;
    const std::string now = today();
    std::string firstDate;
    bool haveFirst = false;
    bool needRemoveFromDataBase = true;
    std::vector<std::pair<std::string, std::string>> moved;  // source path, trash target
    for (Json::ArrayIndex i = 0; i < rows.size(); ++i) {
        const Json::Value& row = rows[i];
        const int id = jsonInt(jsonMember(row, "Id"));
        const std::string path = jsonText(jsonMember(row, "FilePath"));
        if (path.empty()) {
            result = m_storageDB->removeById(id) && result;
            continue;
        }
        const std::string date = lastComponent(path);
        CONFIG_DEBUG("appdebug3 [RemoveSDFile] loop i=%d, Id=%d, FilePath=[%s], strDate=[%s]\n",
                     static_cast<int>(i), id, path.c_str(), date.c_str());
        if (!haveFirst) {
            haveFirst = true;
            firstDate = date;
            needRemoveFromDataBase = !sameDay(now, date);
            CONFIG_DEBUG(
                "appdebug3 [RemoveSDFile] firstDate=[%s], needRemoveFromDataBase=%d "
                "(0=strDate is today, 1=strDate is not today)\n",
                firstDate.c_str(), needRemoveFromDataBase);
        } else if (date != firstDate) {
            CONFIG_DEBUG(
                "appdebug3 [RemoveSDFile] date boundary hit, firstDate=[%s] vs strDate=[%s], "
                "breaking loop\n",
                firstDate.c_str(), date.c_str());
            break;
        }
        std::string resolved;
        if (!insideCard(path, resolved)) {
            // A row that points elsewhere: its file is not ours; the row alone is dropped.
            CONFIG_WARN("[RemoveSDFile] refused, FilePath [%s] is not inside the SD card\n",
                        path.c_str());
            result = m_storageDB->removeById(id) && result;
            continue;
        }
        bool gone = false;
        auto already = std::find_if(
            moved.begin(), moved.end(),
            [&](const std::pair<std::string, std::string>& m) { return m.first == resolved; });
        if (already != moved.end()) {
            CONFIG_DEBUG(
                "appdebug3 [RemoveSDFile] FilePath already moved, skip mv (only clean DB): "
                "[%s]\n",
                path.c_str());
            gone = true;
        } else {
            std::string trash;
            if (moveToTrash(resolved, trash)) {
                moved.emplace_back(resolved, trash);
                gone = true;
            } else if (pathExists(resolved)) {
                CONFIG_WARN("[RemoveSDFile] moveToTrash failed, fallback to direct rm for [%s]\n",
                            path.c_str());
                gone = rmDirectory(resolved);
            } else {
                CONFIG_WARN("[RemoveSDFile] source already gone, skip rm: [%s]\n", path.c_str());
                gone = true;
            }
        }
        if (!gone) continue;  // the row stays with its directory
        bool removedRow = true;
        if (needRemoveFromDataBase) {
            removedRow = m_storageDB->removeById(id);
            result = removedRow && result;
        }
        if (trafficDB != nullptr) trafficDB->removeByDirectory(path);
        CONFIG_DEBUG("appdebug3 %s sd full, index[%d] remove db[%d : %d], remove dir: %s\n",
                     __FUNCTION__, static_cast<int>(i), needRemoveFromDataBase, removedRow,
                     path.c_str());
    }
    for (const auto& entry : moved) removeTrashTarget(entry.second);
    return result;
}

bool CSDStorageManager::removeOldDirectory(const std::string& parent, std::string& removed,
                                           std::string& trashTarget) {
    removed.clear();
    trashTarget.clear();
    std::string next;
    {
        std::lock_guard<std::mutex> guard(m_oldDirsMutex);
        if (m_oldDirs.empty()) {
            std::vector<std::pair<std::string, std::string>> found;  // name, full path
            std::error_code ec;
            for (fs::directory_iterator first(parent, ec), end; !ec && first != end;
                 first.increment(ec)) {
                const std::string firstName = first->path().filename().string();
                if (firstName == ".trash" || !isDir(first->path().string())) continue;
                std::error_code inner;
                for (fs::directory_iterator second(first->path(), inner), stop;
                     !inner && second != stop; second.increment(inner)) {
                    const std::string name = second->path().filename().string();
                    if (name == ".trash" || !isDir(second->path().string())) continue;
                    found.emplace_back(name, first->path().string() + "/" + name);
                }
            }
            std::sort(found.begin(), found.end());
            for (const auto& entry : found) m_oldDirs.push_back(entry.second);
        }
        if (!m_oldDirs.empty()) {
            next = m_oldDirs.front();
            m_oldDirs.erase(m_oldDirs.begin());
        }
    }
    if (next.empty()) return false;
    removed = next;
    if (pathExists(next)) {
        const bool ok = moveToTrash(next, trashTarget);
        CONFIG_DEBUG("appdebug3 [removeOldDirectory] mv %s for [%s]\n", ok ? "succeeded" : "failed",
                     next.c_str());
        if (ok) return true;
    }
    std::string resolved;
    if (!insideCard(next, resolved)) {
        CONFIG_WARN("[removeOldDirectory] refused, [%s] is not inside the SD card\n", next.c_str());
        return false;
    }
    const bool ok = rmDirectory(resolved);
    CONFIG_DEBUG("appdebug3 [removeOldDirectory] direct rm %s for [%s]\n",
                 ok ? "succeeded" : "failed", next.c_str());
    return ok;
}

bool CSDStorageManager::removeSDFileExcept(const std::string& recPath, const std::string& scene) {
    if (recPath.empty()) {
        CONFIG_ERROR("CSDStorageManager::removeSDFileExcept: strPath is null\r\n");
        return false;
    }
    std::string resolved;
    if (!insideCard(recPath, resolved)) {
        CONFIG_WARN("CSDStorageManager::removeSDFileExcept: [%s] is not inside the SD card\n",
                    recPath.c_str());
        return false;
    }
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(resolved, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        if (name == ".trash" || name.find(scene) != std::string::npos) continue;
        if (isDir(entry.string())) {
            if (!safeRemoveDirectory(entry.string()))
                CONFIG_WARN(
                    "CSDStorageManager::removeSDFileExcept: safeRemoveDirectory failed for "
                    "[%s]\n",
                    entry.string().c_str());
        } else {
            CONFIG_DEBUG("appdebug3 CSDStorageManager::removeSDFileExcept: rmFile = %s\n",
                         entry.string().c_str());
            std::error_code rc;
            fs::remove(entry, rc);
        }
    }
    return true;
}

bool CSDStorageManager::safeRemoveDirectory(const std::string& dirToDel) {
    if (dirToDel.empty()) {
        CONFIG_WARN("[safeRemoveDirectory] dirToDel is empty\n");
        return false;
    }
    std::string trash;
    if (moveToTrash(dirToDel, trash)) return removeTrashTarget(trash);
    std::string resolved;
    if (!insideCard(dirToDel, resolved)) return false;
    CONFIG_WARN("[safeRemoveDirectory] moveToTrash failed, fallback to direct rm -rf: [%s]\n",
                dirToDel.c_str());
    if (rmDirectory(resolved)) {
        CONFIG_DEBUG("appdebug3 [safeRemoveDirectory] direct rm -rf succeeded (fallback): [%s]\n",
                     dirToDel.c_str());
        return true;
    }
    CONFIG_ERROR("[safeRemoveDirectory] direct rm -rf also failed: [%s]\n", dirToDel.c_str());
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
