// Picture downloads, picture pieces and group deletion of the face library server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/LibraryDownload.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/JsonAccess.h"
#include "app/config/PictureFiles.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool parseUnsigned(const char* text, uint32_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    while (end != nullptr && (*end == '\n' || *end == '\r' || *end == ' ')) ++end;
    if (end == nullptr || *end != '\0' || v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// The real path of p; empty when it cannot be resolved.
std::string resolved(const std::string& p) {
    char buffer[PATH_MAX];
    return ::realpath(p.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

bool CObjectCompareServerJson::httpsDonwnAndWrite(const std::string& url, Memory::CPacket& packet,
                                                  uint64_t& size) {
    APP_DEBUG("appdebug3 CObjectCompareServerJson::httpsDonwnAndWrite\n");
    if (m_curl == nullptr) {
        APP_ERROR("curl_easy_init() failed!\n");
        return false;
    }
    return httpDownload(m_curl, url, m_maxPicSize, packet, size);
}

void CObjectCompareServerJson::startDownloadThread() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_downloadKick = true;
    if (!m_downloadThread)
        m_downloadThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CObjectCompareServerJson::downLoadThreadProc, this),
            "DownLoadThread", 64, Infra::CThread::policyRealtime));
    if (!m_downloadThread->isThreadOver()) {
        // A running thread sees the kick, unless it has already decided to end: then the next
        // one is started here once it is over.
        if (!m_downloadLeaving) return;
        for (int i = 0; i < 5000 && !m_downloadThread->isThreadOver(); ++i)
            Infra::CThread::sleep(1);
        if (!m_downloadThread->isThreadOver()) {
            APP_WARN("DownLoadThread does not end: the downloads wait for the next start\n");
            return;
        }
    }
    m_downloadLeaving = false;
    m_downloadThread->createThread();
}

void CObjectCompareServerJson::downLoadThreadProc(Infra::CThreadLite& thread) {
    // A start request that came while the last pass ended gets one more pass.
    for (;;) {
        {
            // Decided under the starters' lock, so that a start either finds the kick taken by
            // this pass or knows that this thread is ending.
            std::lock_guard<std::mutex> lock(m_threadLock);
            m_downloadLeaving = !(m_downloadKick.exchange(false) && thread.looping());
        }
        if (m_downloadLeaving) {
            if (m_deps.downloadThreadLeaving) m_deps.downloadThreadLeaving();
            return;
        }
        RegDataItem item{};
        int tries = 0;
        while (thread.looping() && m_regData->findNextDownloadItem(item) == 0) {
            if (tries == 3) {
                updateRegData(item, regGivenUp);
                APP_WARN("DownLoadThread try more than %d times. mark it to fail.\n", 3);
                // The person never gets a picture to extract from: a failure of its token, so
                // that the token's report counts each of its persons once.
                countResult(item.token, false, 7, true);
                tries = 0;
                continue;
            }
            if (tries != 0) sleepMs(m_deps.downloadRetryPause);
            APP_DEBUG("appdebug3 DownLoadThread objid = %lu\n",
                      static_cast<unsigned long>(item.objectId));
            std::string upper(item.picUrl);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper.compare(0, 5, "HTTPS") == 0) {
                APP_WARN("DownLoadThread not support https download [%s].\n", item.picUrl);
                tries = 3;
                continue;
            }
            ++tries;
            if (upper.compare(0, 4, "HTTP") != 0) {
                APP_WARN("DownLoadThread not support otherway download [%s].\n", item.picUrl);
                continue;
            }
            Memory::CPacket picture;
            uint64_t size = 0;
            if (!httpsDonwnAndWrite(item.picUrl, picture, size) ||
                !pictureValid(picture, m_maxPicSize)) {
                APP_WARN("DownLoadThread httpsDonwn failed picUrl=%s\n", item.picUrl);
                continue;
            }
            std::string written;
            if (!writePicture(picture, item.groupId, written)) {
                APP_ERROR("DownLoadThread DownLoadThread writeJPG failed!\n");
                continue;
            }
            FacePersonInfo person{};
            person.FaceId = item.objectId;
            std::snprintf(person.ImagePath, sizeof person.ImagePath, "%s", written.c_str());
            if (!sm_pCompareDBServer->modifyFaceData(person)) {
                APP_ERROR("DownLoadThread modifyFaceData is Failed ! obj id : [%lu] \n",
                          static_cast<unsigned long>(item.objectId));
                std::remove(kv::cameraPath(written).c_str());
                continue;
            }
            APP_DEBUG("appdebug3 DownLoadThread success. fileSize=%lu imagePath = %s \n",
                      static_cast<unsigned long>(size), written.c_str());
            item.pictureKind = regPictureOnFlash;
            std::snprintf(item.localPath, sizeof item.localPath, "%s", written.c_str());
            updateRegData(item, regToExtract);
            tries = 0;
        }
    }
}

bool CObjectCompareServerJson::downloadPiece(const std::string& fileName, uint32_t offset,
                                             uint32_t needLength, uint64_t& fileLength,
                                             Memory::CPacket& packet) {
    if (!channelsReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_picLock);
    const bool dotDot = ("/" + fileName + "/").find("/../") != std::string::npos;
    if (fileName.compare(0, m_picRootPath.size(), m_picRootPath) != 0 || dotDot ||
        fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".jpg") != 0) {
        APP_ERROR("ptcturePath error pic:%s\n", fileName.c_str());
        Infra::setLastError(errFile);
        return false;
    }
    // The file, with every link resolved, must be a regular file inside the picture root.
    const std::string root = resolved(kv::cameraPath(m_picRootPath));
    const std::string real = resolved(kv::cameraPath(fileName));
    struct stat st {};
    if (real.empty() || root.empty() || real.compare(0, root.size() + 1, root + "/") != 0 ||
        ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        APP_ERROR("access file is fail!\n");
        Infra::setLastError(errFile);
        return false;
    }
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        APP_ERROR("file is not exist!\n");
        Infra::setLastError(errFile);
        return false;
    }
    struct stat opened {};
    ::fstat(fd, &opened);
    fileLength = static_cast<uint64_t>(opened.st_size);
    if (fileLength > m_maxPicSize) {
        APP_ERROR("fileLength overtake m_maxPicSize!\n");
        Infra::setLastError(errPicture);
        ::close(fd);
        return false;
    }
    if (offset > fileLength) {
        APP_ERROR("downloadPiece offset %u outside the file of %llu bytes\n", offset,
                  static_cast<unsigned long long>(fileLength));
        Infra::setLastError(errFile);
        ::close(fd);
        return false;
    }
    // The packet holds what is read: a need length past the file asks for the rest of it, and
    // never sizes memory by the request alone.
    const uint64_t want = std::min<uint64_t>(needLength, fileLength - offset);
    Memory::CPacket piece(want > 0 ? want : 1);
    if (!piece.valid()) {
        APP_ERROR("apperror pPkt is invalid\n");
        Infra::setLastError(errFile);
        ::close(fd);
        return false;
    }
    uint64_t got = 0;
    while (got < want) {
        const ssize_t r = ::pread(fd, piece.getBuffer() + got, static_cast<size_t>(want - got),
                                  static_cast<off_t>(offset + got));
        if (r <= 0) break;
        got += static_cast<uint64_t>(r);
    }
    ::close(fd);
    APP_DEBUG("appdebug3 downloadPiece fileLength:%u offset:%u needLength:%u  ret:%u\n",
              static_cast<unsigned>(fileLength), offset, needLength, static_cast<unsigned>(got));
    if (got != want) {
        APP_ERROR("apperror read failed\n");
        Infra::setLastError(errFile);
        return false;
    }
    piece.setLength(got);
    packet = piece;
    return true;
}

void CObjectCompareServerJson::rewriteGroupAddr() {
    // Written whole beside the file and renamed over it, so a power loss leaves one of the two.
    const std::string file = kv::cameraPath(m_groupAddrPath);
    if (m_deleteGroupList.empty()) {
        if (::remove(file.c_str()) != 0 && errno != ENOENT) {
            APP_WARN("%s[%d][%s] Remove dir failed!\n", "ServerPictures.cpp", 4358, "DeleteThread");
            Infra::setLastError(errRemoveDir);
        }
        return;
    }
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (uint32_t id : m_deleteGroupList) out << id << "\n";
    }
    std::rename(temp.c_str(), file.c_str());
}

bool CObjectCompareServerJson::deleteGroup(const std::string& groupId) {
    if (!channelsReady()) return false;
    APP_INFO("deleteGroup start, groupID: %s\n", groupId.c_str());
    if (groupId.empty()) {
        Infra::setLastError(errParam);
        return false;
    }
    uint32_t id = 0;
    int64_t count = 0;
    FaceQueryCondition cond{};
    // The group id enters the condition only as a decimal number.
    bool counted = parseUnsigned(groupId.c_str(), id);
    if (counted) {
        char text[48];
        std::snprintf(text, sizeof text, "GroupId=%u", id);
        counted =
            makeFaceCondition(cond, text) &&
            sm_pCompareDBOpt->queryCountOpt("count(GroupId)", &cond, 1, "GroupInfoTable", count);
    }
    if (!counted) {
        APP_WARN("%s[%d] queryCount failed! \n", "ServerPictures.cpp", 978);
        return false;
    }
    if (count == 0) {
        Infra::setLastError(errNoGroup);
        return false;
    }
    if (count < 0) {
        Infra::setLastError(errDatabase);
        return false;
    }
    if (CFeatureCompare* compare = m_featureCompare.load()) {
        compare->executeFeaturedb(2, id, nullptr, 0);
        sendScenes({makeFeaturedbScene(false, id, 0, 0, groupKindOrdinary)});
    }
    if (!sm_pCompareDBServer->removeGroupData(id)) {
        Infra::setLastError(errDatabase);
        APP_ERROR("CObjectCompareServerJson deleteGroup groupid = %u is falied!\n", id);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_specialGroupsLock);
        for (auto it = m_specialGroups.begin(); it != m_specialGroups.end(); ++it) {
            if (it->GroupId == static_cast<int32_t>(id)) {
                m_specialGroups.erase(it);
                break;
            }
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_picLock);
        // Deletions a power loss interrupted are read in before the file is written again:
        // written from the list alone, it would lose them when this deletion comes before the
        // delete timer has read them.
        loadGroupAddr();
        m_deleteGroupList.push_back(id);
        rewriteGroupAddr();
    }
    startDeleteThread();
    APP_INFO("deleteGroup finish\n");
    return true;
}

void CObjectCompareServerJson::startDeleteThread() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_deleteKick = true;
    if (!m_deleteThread)
        m_deleteThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CObjectCompareServerJson::deleteThreadProc, this),
            "DeleteThread", 64, Infra::CThread::policyNormal));
    if (!m_deleteThread->isThreadOver()) {
        // A running thread takes the id just listed, unless it already found the list empty:
        // then it is ending and the next one is started here once it is over.
        if (!m_deleteLeaving) return;
        for (int i = 0; i < 5000 && !m_deleteThread->isThreadOver(); ++i) Infra::CThread::sleep(1);
        if (!m_deleteThread->isThreadOver()) {
            APP_WARN("DeleteThread does not end: the pending groups wait for the next start\n");
            return;
        }
    }
    m_deleteLeaving = false;
    m_deleteThread->createThread();
}

void CObjectCompareServerJson::deleteThreadProc(Infra::CThreadLite& thread) {
    APP_INFO("DeleteThread start!\n");
    m_deleteKick = false;
    static const struct {
        const char* table;
        const char* column;
        int line;
    } tables[] = {{"FaceInfoTable", "FaceGroupId", 4228},
                  {"FeatureValueTable", "ObjectGroupId", 4266},
                  {"FaceLikeInfoTable", "LikeGroupId", 4299}};
    for (;;) {
        uint32_t g = 0;
        bool leaving = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_picLock);
            leaving = m_deleteGroupList.empty() || !thread.looping();
            if (leaving) {
                m_deleteLeaving = true;
                m_appendPicCount = 0;
                APP_INFO("DeleteThread end!\n");
            } else {
                g = m_deleteGroupList.front();
            }
        }
        if (leaving) {
            if (m_deps.deleteThreadLeaving) m_deps.deleteThreadLeaving();
            return;
        }
        for (const auto& t : tables) {
            char where[160];
            std::snprintf(where, sizeof where, "%s=%u", t.column, g);
            FaceQueryCondition cond{};
            makeFaceCondition(cond, where);
            int64_t n = 0;
            char expression[64];
            std::snprintf(expression, sizeof expression, "count(%s)", t.column);
            if (!sm_pCompareDBOpt->queryCountOpt(expression, &cond, 1, t.table, n)) {
                APP_WARN("%s[%d] queryCount failed! \n", "ServerPictures.cpp", t.line);
                m_deleteLeaving = true;
                return;
            }
            char batch[256];
            std::snprintf(batch, sizeof batch,
                          "rowid in (select rowid from %s where %s=%u limit 1000)", t.table,
                          t.column, g);
            while (n > 0) {
                if (sm_pCompareDBOpt->removeTableData(t.table, batch) < 0)
                    APP_ERROR("CObjectCompareServerJson deleteGroup groupid = %u is falied!\n", g);
                sleepMs(m_deps.batchPause);
                n -= 1000;
            }
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_picLock);
            const std::string dir = kv::cameraPath(m_picRootPath + std::to_string(g));
            if (removeDir(dir.c_str()) != 0) {
                APP_WARN("%s[%d][%s] Remove dir failed!\n", "ServerPictures.cpp", 4328,
                         "DeleteThread");
                Infra::setLastError(errRemoveDir);
            }
        }
        if (CObjectAnalysisEventHandler* handler = m_eventHandler.load())
            handler->deleteConfig(std::to_string(g).c_str());
        {
            std::lock_guard<std::mutex> lock(m_featureStateLock);
            m_featureState.erase(g);
            m_featureStateDelta.erase(g);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_picLock);
            m_deleteGroupList.remove(g);
            rewriteGroupAddr();
        }
    }
}

void CObjectCompareServerJson::loadGroupAddr() {
    // An own file, read as outside input: lines that are not group numbers are skipped.
    std::ifstream in(kv::cameraPath(m_groupAddrPath));
    std::string line;
    while (std::getline(in, line)) {
        uint32_t id = 0;
        if (line.size() <= 11 && parseUnsigned(line.c_str(), id)) {
            bool known = false;
            for (uint32_t g : m_deleteGroupList) known = known || g == id;
            if (!known) m_deleteGroupList.push_back(id);
        }
    }
}

void CObjectCompareServerJson::onDeleteTimer(unsigned long) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_picLock);
        loadGroupAddr();
    }
    startDeleteThread();
}

}  // namespace Intelli
}  // namespace Zorvan
