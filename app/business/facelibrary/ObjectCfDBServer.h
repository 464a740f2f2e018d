// The face library database server: the library's limits from the product definition, the
// storage left to the library, and the row operations that the face library server, the face
// analysis comparison and the passer-by library call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/business/face/FaceLibraryTypes.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"

namespace Zorvan {
namespace Intelli {

// Disk usage of a tree as "du -sk" counts it (allocated blocks, hard links once, links not
// followed), in bytes of whole 1-KiB blocks; false when the path cannot be read.
bool diskUsageBytes(const std::string& path, uint64_t& bytes);

class CObjectCfDBServer {
public:
    // The largest number of library faces the analysis stack's feature service allows (0: no
    // limit); false when the analysis stack cannot be asked.
    typedef std::function<bool(uint32_t& maxDBFaceNum)> CapsProvider;
    // Seconds of the clock the storage refresh is measured on.
    typedef std::function<int64_t()> Clock;

    static CObjectCfDBServer* instance();

    // Reads the limits of "FaceRecognitionDB" and checks them against the analysis stack.
    CObjectCfDBServer(CObjectCfDBOpt* opt, CapsProvider caps, Clock clock = Clock(),
                      const std::string& baseDir = "/mnt/appdata");
    CObjectCfDBServer(const CObjectCfDBServer&) = delete;
    CObjectCfDBServer& operator=(const CObjectCfDBServer&) = delete;

    CObjectCfDBOpt* opt() const { return m_opt; }

    bool insertGroup(const FaceGroupInfo& group, uint64_t& newId);
    bool insertFace(const FacePersonInfo& person, uint64_t& newId);
    bool insertFeatureValue(const FaceFeatureInfo& feature, uint64_t& newId);
    bool modifyGroupData(const FaceGroupInfo& group);
    bool modifyFaceInfo(const FacePersonInfo& person);
    bool modifyFaceData(const FacePersonInfo& person);
    bool modifyFaceLikeData(const FacePersonInfo& person);
    bool modifyFeatureValue(const FaceFeatureInfo& feature);
    bool removeGroupData(uint32_t groupId);
    bool removeFaceData(uint64_t personId, uint32_t groupId);
    bool removeFeatureData(uint64_t personId, uint32_t groupId);
    bool removeFrequencyData(uint64_t personId, uint32_t groupId);
    int queryGroupData(const FaceQueryCondition* conds, int condCount, FaceGroupInfo* out,
                       int count);
    int queryFaceData(const FaceQueryCondition* conds, int condCount, FacePersonInfo* out,
                      int count, bool joined);
    int queryFeatureData(const FaceQueryCondition* conds, int condCount, FaceFeatureInfo* out,
                         int count);
    bool querySum(const char* expression, const FaceQueryCondition* conds, int condCount,
                  const char* from, int64_t& value);
    bool queryCount(const char* expression, const FaceQueryCondition* conds, int condCount,
                    const char* from, int64_t& value) {
        return querySum(expression, conds, condCount, from, value);
    }

    uint32_t getMaxPersonNum() const { return m_maxPersonNum; }
    uint32_t getMaxGroupNum() const { return m_maxGroupNum; }
    uint64_t getMaxPictureSize() const { return m_maxPictureSize; }
    uint64_t getMaxStorageSpace() const { return m_maxStorageSpace; }
    bool isSupportFaceMemFree() const { return m_supportFaceMemFree; }

    bool getFreeStorageSpace(uint64_t& bytes);
    bool getUsedBytes(const std::string& path, uint64_t& bytes);
    bool getOtherUsedBytes(const std::string& basePath, uint64_t& bytes);

private:
    CObjectCfDBOpt* m_opt;
    Clock m_clock;
    std::string m_baseDir;
    uint32_t m_maxGroupNum = 5;
    uint32_t m_maxPersonNum = 10000;
    uint64_t m_maxStorageSpace = 0;
    uint64_t m_maxPictureSize = 153600;
    uint64_t m_spaceRefreshTimeGap = 60;
    bool m_supportFaceMemFree = false;
    std::mutex m_spaceLock;  // the storage figures below
    uint64_t m_notFRStorageSpace = 0;
    uint64_t m_otherUsedBytes = 0;
    int64_t m_lastMeasured = 0;
    bool m_measured = false;
};

}  // namespace Intelli
}  // namespace Zorvan
