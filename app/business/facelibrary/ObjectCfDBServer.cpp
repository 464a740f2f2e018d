#include "app/business/facelibrary/ObjectCfDBServer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalyse.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/database/DBConfig.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char kGroupTable[] = "GroupInfoTable";
const char kFaceTable[] = "FaceInfoTable";
const char kLikeTable[] = "FaceLikeInfoTable";
const char kFeatureTable[] = "FeatureValueTable";
const char kFrequencyTable[] = "FrequencyValueTable";

using LibraryTables::blobItem;
using LibraryTables::idWhere;
using LibraryTables::intItem;
using LibraryTables::textItem;

// The feature service's limit of library faces, from the analysis stack's cost table.
bool analysisStackCaps(uint32_t& maxDBFaceNum) {
    VideoAnalyseManager* manager = nullptr;
    if (getVideoAnalyseManager(&manager) != 0 || manager == nullptr) return false;
    maxDBFaceNum = 0;
    uint32_t count = 0;
    const VideoAnalyseCost* table = nullptr;
    if (manager->getCostInfo == nullptr || manager->getCostInfo(&count, &table) != 0 ||
        table == nullptr)
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].sceneType != 31) continue;
        std::memcpy(&maxDBFaceNum, reinterpret_cast<const uint8_t*>(&table[i]) + 4,
                    sizeof maxDBFaceNum);
        break;
    }
    return true;
}

int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void addUsage(const std::string& path, uint64_t& blocks, std::set<std::pair<dev_t, ino_t>>& seen,
              int depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second)
        return;
    blocks += static_cast<uint64_t>(st.st_blocks);
    if (!S_ISDIR(st.st_mode) || depth > 64) return;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        addUsage(path + "/" + entry->d_name, blocks, seen, depth + 1);
    }
    ::closedir(dir);
}

}  // namespace

bool diskUsageBytes(const std::string& path, uint64_t& bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    uint64_t blocks = 0;  // 512-byte units
    std::set<std::pair<dev_t, ino_t>> seen;
    addUsage(path, blocks, seen, 0);
    bytes = (blocks + 1) / 2 * 1024;
    return true;
}

CObjectCfDBServer* CObjectCfDBServer::instance() {
    static std::mutex mutex;
    static CObjectCfDBServer* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        // Never destroyed: the library's threads use it until the process ends.
        made = new CObjectCfDBServer(CObjectCfDBOpt::instance(), analysisStackCaps);
        APP_LOG(5, "%s[%d][%s] %p.\n", "ObjectCfDBServer.cpp", __LINE__, "instance",
                static_cast<void*>(made));
    }
    return made;
}

CObjectCfDBServer::CObjectCfDBServer(CObjectCfDBOpt* opt, CapsProvider caps, Clock clock,
                                     const std::string& baseDir)
    : m_opt(opt), m_clock(clock ? std::move(clock) : Clock(steadySeconds)), m_baseDir(baseDir) {
    if (m_opt == nullptr) APP_ERROR("m_dbOptInstance != NULL\n");
    Json::Value pd;
    CAppDefinition::instance()->getValue("FaceRecognitionDB", pd);
    if (!pd.isNull()) {
        if (jsonMember(pd, "GroupNumber").isUInt()) {
            m_maxGroupNum = pd["GroupNumber"].asUInt();
            APP_INFO("CFaceDBServer() s_maxGroupNum:%u!\n", m_maxGroupNum);
        }
        if (jsonMember(pd, "PersonNumber").isUInt()) {
            m_maxPersonNum = pd["PersonNumber"].asUInt();
            APP_INFO("CFaceDBServer() s_maxPersonNum:%u!\n", m_maxPersonNum);
        }
        if (jsonMember(pd, "StorageSpace").isUInt()) {
            m_maxStorageSpace = static_cast<uint64_t>(pd["StorageSpace"].asUInt()) * 1048576u;
            const uint64_t infoSpace = static_cast<uint64_t>(m_maxPersonNum) * 10240u;
            APP_INFO(
                "CFaceDBServer() s_maxStorageSpace:%lu, infoSpace:%lu , s_maxPicStorageSpace:%lu "
                "!\n",
                static_cast<unsigned long>(m_maxStorageSpace),
                static_cast<unsigned long>(infoSpace),
                static_cast<unsigned long>(
                    infoSpace < m_maxStorageSpace ? m_maxStorageSpace - infoSpace : 0));
        }
        if (jsonMember(pd, "PictureSize").isUInt()) {
            m_maxPictureSize = static_cast<uint64_t>(pd["PictureSize"].asUInt()) * 1024u;
            APP_INFO("CFaceDBServer() s_maxPictureSize:%lu!\n",
                     static_cast<unsigned long>(m_maxPictureSize));
        }
        if (jsonMember(pd, "StorageRefreshTime").isUInt()) {
            m_spaceRefreshTimeGap = pd["StorageRefreshTime"].asUInt();
            APP_INFO("CFaceDBServer() s_spaceRefreshTimeGap:%lu!\n",
                     static_cast<unsigned long>(m_spaceRefreshTimeGap));
        }
        if (jsonMember(pd, "SupportFaceMemFree").isBool()) {
            m_supportFaceMemFree = pd["SupportFaceMemFree"].asBool();
            APP_INFO("CFaceDBServer() s_supportFaceMemFree:%d! \n", m_supportFaceMemFree ? 1 : 0);
        }
    }
    uint32_t maxDBFaceNum = 0;
    if (!caps || !caps(maxDBFaceNum)) {
        APP_WARN("cann't obtain VideoAnalyseManager*!!!\n");
        return;
    }
    APP_INFO("VideoAnalyseManager get maxDBFaceNum = %u, current PD=%d !!!\n", maxDBFaceNum,
             static_cast<int>(m_maxPersonNum));
    if (maxDBFaceNum != 0 && maxDBFaceNum < m_maxPersonNum) {
        m_maxPersonNum = 0;
        APP_WARN("VideoAnalyseManager get Caps error. Force maxPersonNum = 0 !!!\n");
    }
}

bool CObjectCfDBServer::insertGroup(const FaceGroupInfo& group, uint64_t& newId) {
    return m_opt != nullptr && m_opt->insertGroupData(group, newId);
}

bool CObjectCfDBServer::insertFace(const FacePersonInfo& person, uint64_t& newId) {
    return m_opt != nullptr && m_opt->insertFaceData(person, newId);
}

bool CObjectCfDBServer::insertFeatureValue(const FaceFeatureInfo& feature, uint64_t& newId) {
    return m_opt != nullptr && m_opt->insertFeatureData(feature, newId);
}

bool CObjectCfDBServer::modifyGroupData(const FaceGroupInfo& g) {
    if (m_opt == nullptr) return false;
    std::vector<FaceModItem> items;
    if (g.GroupSize != 0)
        items.push_back(intItem("GroupSize", static_cast<int64_t>(g.GroupSize), 2));
    if (g.GroupName[0] != '\0')
        items.push_back(textItem("GroupName", g.GroupName, sizeof g.GroupName));
    if (g.GroupType[0] != '\0')
        items.push_back(textItem("GroupType", g.GroupType, sizeof g.GroupType));
    if (g.Channels != faceChannelsNotGiven) items.push_back(intItem("Channels", g.Channels));
    if (g.Similarity != faceValueNotGiven) items.push_back(intItem("Similarity", g.Similarity));
    if (g.TimeSection[0] != '\0')
        items.push_back(textItem("TimeSection", g.TimeSection, sizeof g.TimeSection));
    if (g.GroupDetail[0] != '\0')
        items.push_back(textItem("GroupDetail", g.GroupDetail, sizeof g.GroupDetail));
    return m_opt->modifyTableData(kGroupTable, idWhere("GroupId", g.GroupId).c_str(), items);
}

bool CObjectCfDBServer::modifyFaceInfo(const FacePersonInfo& p) {
    if (m_opt == nullptr) return false;
    std::vector<FaceModItem> items;
    if (p.UID != 0) items.push_back(intItem("UID", static_cast<int64_t>(p.UID), 2));
    if (personSex(p.Packed) != faceNibbleNotGiven)
        items.push_back(intItem("Sex", personSex(p.Packed)));
    if (p.Age != faceValueNotGiven) items.push_back(intItem("Age", p.Age));
    if (p.ArgFS != faceValueNotGiven) items.push_back(intItem("ArgFS", p.ArgFS));
    if (personCertType(p.Packed) != faceNibbleNotGiven)
        items.push_back(intItem("CertType", personCertType(p.Packed)));
    items.push_back(textItem("IdNum", p.IdNum, sizeof p.IdNum));
    items.push_back(intItem("Brithday", static_cast<int64_t>(p.Birthday), 2));
    if (p.FaceType != faceValueNotGiven) items.push_back(intItem("FaceType", p.FaceType));
    items.push_back(textItem("Country", p.Country, sizeof p.Country));
    items.push_back(textItem("Province", p.Province, sizeof p.Province));
    items.push_back(textItem("City", p.City, sizeof p.City));
    if (personCustomType(p.Packed) != faceNibbleNotGiven)
        items.push_back(intItem("CustomType", personCustomType(p.Packed)));
    if (personImportant(p.Packed) != faceNibbleNotGiven)
        items.push_back(intItem("Important", personImportant(p.Packed)));
    if (p.ImagePath[0] != '\0')
        items.push_back(textItem("ImagePath", p.ImagePath, sizeof p.ImagePath));
    items.push_back(textItem("Comment", p.Comment, sizeof p.Comment));
    if (!m_opt->modifyTableData(kFaceTable, idWhere("FaceId", p.FaceId).c_str(), items))
        return false;
    return modifyFaceLikeData(p);
}

bool CObjectCfDBServer::modifyFaceData(const FacePersonInfo& p) {
    if (m_opt == nullptr || p.ImagePath[0] == '\0') return false;
    std::vector<FaceModItem> items = {textItem("ImagePath", p.ImagePath, sizeof p.ImagePath)};
    return m_opt->modifyTableData(kFaceTable, idWhere("FaceId", p.FaceId).c_str(), items);
}

bool CObjectCfDBServer::modifyFaceLikeData(const FacePersonInfo& p) {
    if (m_opt == nullptr) return false;
    std::vector<FaceModItem> items;
    if (p.Name[0] != '\0') items.push_back(textItem("Name", p.Name, sizeof p.Name));
    items.push_back(textItem("Address", p.Address, sizeof p.Address));
    return m_opt->modifyTableData(kLikeTable, idWhere("LikeFaceId", p.FaceId).c_str(), items);
}

bool CObjectCfDBServer::modifyFeatureValue(const FaceFeatureInfo& f) {
    if (m_opt == nullptr) return false;
    std::vector<FaceModItem> items = {textItem("Algorithm", f.Algorithm, sizeof f.Algorithm)};
    if (f.ErrorCode != faceValueNotGiven) items.push_back(intItem("ErrorCode", f.ErrorCode));
    if (f.FeatureStat != faceValueNotGiven) items.push_back(intItem("FeatureStat", f.FeatureStat));
    if (f.Feature != nullptr)
        items.push_back(blobItem("FeatureValue", f.Feature->getBuffer(), f.Feature->getLength()));
    char where[128];
    std::snprintf(where, sizeof where, "%s=%llu and %s=%u", "ObjectId",
                  static_cast<unsigned long long>(f.ObjectId), "ObjectGroupId", f.ObjectGroupId);
    return m_opt->modifyTableData(kFeatureTable, where, items);
}

bool CObjectCfDBServer::removeGroupData(uint32_t groupId) {
    return m_opt != nullptr &&
           m_opt->removeTableData(kGroupTable, idWhere("GroupId", groupId).c_str()) >= 0;
}

bool CObjectCfDBServer::removeFaceData(uint64_t personId, uint32_t groupId) {
    if (m_opt == nullptr) return false;
    if (groupId != 0) {
        FaceQueryCondition cond{};
        makeFaceCondition(cond, idWhere("FaceId", personId).c_str());
        FacePersonInfo stored{};
        if (m_opt->queryFaceData(&cond, 1, &stored, 1, true) == 1) groupId = stored.GroupId;
    }
    const int removed = m_opt->removeTableData(kFaceTable, idWhere("FaceId", personId).c_str());
    if (removed > 0 && groupId != 0)
        m_opt->updateGroupSize(groupId, -static_cast<int64_t>(removed));
    // The name-and-address row is deleted whatever the person row's delete gave: the two are
    // not one transaction, and a failed first delete still reports false.
    const bool likeRemoved =
        m_opt->removeTableData(kLikeTable, idWhere("LikeFaceId", personId).c_str()) >= 1;
    return removed >= 0 && likeRemoved;
}

bool CObjectCfDBServer::removeFeatureData(uint64_t personId, uint32_t) {
    return m_opt != nullptr &&
           m_opt->removeTableData(kFeatureTable, idWhere("ObjectId", personId).c_str()) >= 1;
}

bool CObjectCfDBServer::removeFrequencyData(uint64_t personId, uint32_t) {
    return m_opt != nullptr &&
           m_opt->removeTableData(kFrequencyTable, idWhere("FrequencyFaceId", personId).c_str()) >=
               0;
}

int CObjectCfDBServer::queryGroupData(const FaceQueryCondition* conds, int condCount,
                                      FaceGroupInfo* out, int count) {
    return m_opt != nullptr ? m_opt->queryGroupData(conds, condCount, out, count) : -1;
}

int CObjectCfDBServer::queryFaceData(const FaceQueryCondition* conds, int condCount,
                                     FacePersonInfo* out, int count, bool joined) {
    return m_opt != nullptr ? m_opt->queryFaceData(conds, condCount, out, count, joined) : -1;
}

int CObjectCfDBServer::queryFeatureData(const FaceQueryCondition* conds, int condCount,
                                        FaceFeatureInfo* out, int count) {
    return m_opt != nullptr ? m_opt->queryFeatureData(conds, condCount, out, count) : -1;
}

bool CObjectCfDBServer::querySum(const char* expression, const FaceQueryCondition* conds,
                                 int condCount, const char* from, int64_t& value) {
    return m_opt != nullptr && m_opt->queryCountOpt(expression, conds, condCount, from, value);
}

bool CObjectCfDBServer::getUsedBytes(const std::string& path, uint64_t& bytes) {
    if (!diskUsageBytes(kv::cameraPath(path), bytes)) {
        APP_ERROR("%s[%d][%s] failed!\n", "ObjectCfDBServer.cpp", __LINE__, "getUsedBytes");
        return false;
    }
    return true;
}

bool CObjectCfDBServer::getOtherUsedBytes(const std::string& basePath, uint64_t& bytes) {
    bytes = 0;
    DIR* dir = ::opendir(kv::cameraPath(basePath).c_str());
    if (dir == nullptr) {
        APP_ERROR("findFile failed. path: %s.\n", (basePath + "/*").c_str());
        return true;
    }
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            std::strcmp(name, "Info") == 0 || std::strcmp(name, "IPCPersonData") == 0 ||
            std::strcmp(name, "database") == 0)
            continue;
        uint64_t used = 0;
        const std::string path = basePath + "/" + name;
        if (getUsedBytes(path, used))
            bytes += used;
        else
            APP_ERROR("getUsedBytes failed. path: %s.\n", path.c_str());
    }
    ::closedir(dir);
    return true;
}

bool CObjectCfDBServer::getFreeStorageSpace(uint64_t& bytes) {
    struct statvfs vfs {};
    if (::statvfs(kv::cameraPath(m_baseDir).c_str(), &vfs) != 0) {
        APP_ERROR("StatFS failed!\n");
        bytes = 0;
        return false;
    }
    const uint64_t freeBytes = static_cast<uint64_t>(vfs.f_bsize) * vfs.f_bavail;
    const uint64_t totalBytes = static_cast<uint64_t>(vfs.f_bsize) * vfs.f_blocks;
    std::lock_guard<std::mutex> lock(m_spaceLock);
    if (totalBytes < m_maxStorageSpace) {
        APP_ERROR("totalBytes(%uMB) is smaller than FR DB size(%uMB)!\n",
                  static_cast<unsigned>(totalBytes >> 20),
                  static_cast<unsigned>(m_maxStorageSpace >> 20));
        bytes = 0;
        return false;
    }
    if (m_notFRStorageSpace == 0) {
        m_notFRStorageSpace = totalBytes - m_maxStorageSpace;
        APP_INFO("totalBytes=%u MB,  s_maxStorageSpace=%u MB  s_NotFRStorageSpace=%uMB\n",
                 static_cast<unsigned>(totalBytes >> 20),
                 static_cast<unsigned>(m_maxStorageSpace >> 20),
                 static_cast<unsigned>(m_notFRStorageSpace >> 20));
    }
    const int64_t now = m_clock();
    if (!m_measured || now - m_lastMeasured > static_cast<int64_t>(m_spaceRefreshTimeGap)) {
        m_measured = true;
        m_lastMeasured = now;
        getOtherUsedBytes(m_baseDir, m_otherUsedBytes);
    }
    if (freeBytes + m_otherUsedBytes > m_notFRStorageSpace) {
        bytes = freeBytes + m_otherUsedBytes - m_notFRStorageSpace;
    } else {
        bytes = 0;
        APP_ERROR("userFreeBytes:%lu  s_NotFRStorageSpace: %lu    otherUsedBytes=%lu\n",
                  static_cast<unsigned long>(freeBytes),
                  static_cast<unsigned long>(m_notFRStorageSpace),
                  static_cast<unsigned long>(m_otherUsedBytes));
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
