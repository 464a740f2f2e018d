// The work-suit library database "WorkSuitCompData.db": the table layer (CWorkSuitCompDBOpt)
// and the database server with the library's limits (CWorkSuitCompDBServer). Texts from outside
// reach SQL only as bound values; ids only as parsed integers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/facelibrary/LibraryTables.h"

namespace Zorvan {
namespace Memory {
class CPacket;
}
namespace Database {
class ITable;
}
namespace Intelli {

struct WorkSuitGroupInfo {
    uint64_t GroupId;
    char GroupName[128];
    int32_t cutoutPolicy;
    int32_t Channels;  // 0x80000000: not given
    uint64_t GroupSize;
    char GroupDetail[256];
    char GroupType[16];
    uint8_t Similarity;  // 255: not given
};

struct WorkSuitInfo {
    uint64_t WorkSuitId;
    uint64_t GroupId;
    uint64_t UID;
    char ImagePath[128];
    char SourceUID[64];
    char SourceFileName[64];
    char Algorithm[32];      // joined query only
    uint8_t FeatureStat;     // joined query only
    uint8_t FeatureErrCode;  // joined query only
};

struct WorkSuitFeatureInfo {
    uint64_t FeatureId;
    uint64_t ObjectId;
    uint64_t ObjectGroupId;
    Memory::CPacket* Feature;  // null: no feature bytes written or read
    char Algorithm[32];
    uint8_t FeatureStat;  // 255: not given
    uint8_t ErrorCode;    // 255: not given
};

// A where condition: its text, with one "?" per bound text.
struct WorkSuitWhere {
    std::string text = "1=1";
    std::vector<std::string> bound;
};

class CWorkSuitCompDBOpt {
public:
    static CWorkSuitCompDBOpt* instance();
    explicit CWorkSuitCompDBOpt(
        const std::string& directory = "/mnt/appdata/WorkSuitData/database");
    ~CWorkSuitCompDBOpt();
    CWorkSuitCompDBOpt(const CWorkSuitCompDBOpt&) = delete;
    CWorkSuitCompDBOpt& operator=(const CWorkSuitCompDBOpt&) = delete;

    bool init();
    bool isInit() const { return m_library.isInit(); }
    std::string filePath() const { return m_library.filePath(); }

    bool insertGroupData(const WorkSuitGroupInfo& group, uint64_t& newId);
    bool insertWorkSuitData(const WorkSuitInfo& suit, uint64_t& newId);
    bool insertFeatureData(const WorkSuitFeatureInfo& feature, uint64_t& newId);
    int queryGroupData(const WorkSuitWhere& where, WorkSuitGroupInfo* out, int count);
    int queryWorkSuitData(const WorkSuitWhere& where, WorkSuitInfo* out, int count);
    int queryFeatureData(const WorkSuitWhere& where, WorkSuitFeatureInfo* out, int count);
    // True when the table could be set up; value unchanged when no row came back.
    bool queryCountOpt(const char* expression, const WorkSuitWhere& where, const char* from,
                       int64_t& value);
    int removeTableData(const char* table, const char* where);
    bool modifyTableData(const char* table, const char* where,
                         const std::vector<FaceModItem>& items);
    bool modifyGroupSize(uint64_t groupId, uint64_t size);
    void countGroupSize();
    void updateGroupSize(uint64_t groupId, int64_t delta);
    static uint32_t workSuitCapacity();

    static const char* const joinExpression;

private:
    std::mutex m_groupLock;
    std::mutex m_workSuitLock;
    std::mutex m_featureLock;
    std::mutex m_groupSizeLock;
    LibraryTables::CLibraryDatabase m_library;
    // Cached tables, each touched only under its operation's lock.
    Database::ITable* m_groupResult = nullptr;
    Database::ITable* m_suitResult = nullptr;
    Database::ITable* m_featureResult = nullptr;
    Database::ITable* m_groupInsert = nullptr;
    Database::ITable* m_suitInsert = nullptr;
    Database::ITable* m_featureInsert = nullptr;
};

class CWorkSuitCompDBServer {
public:
    static CWorkSuitCompDBServer* instance();
    explicit CWorkSuitCompDBServer(CWorkSuitCompDBOpt* opt);

    bool insertGroupData(const WorkSuitGroupInfo& group, uint64_t& id) {
        return m_opt->insertGroupData(group, id);
    }
    bool insertWorkSuitData(const WorkSuitInfo& suit, uint64_t& id) {
        return m_opt->insertWorkSuitData(suit, id);
    }
    bool insertFeatureData(const WorkSuitFeatureInfo& f, uint64_t& id) {
        return m_opt->insertFeatureData(f, id);
    }
    bool modifyGroupData(const WorkSuitGroupInfo& group);
    bool modifyFeatureData(const WorkSuitFeatureInfo& feature);
    bool removeGroupData(uint64_t groupId);
    bool removeWorkSuitData(uint64_t groupId, uint64_t workSuitId);
    bool removeGroupWorkSuits(uint64_t groupId, uint32_t n);
    bool removeFeatureData(uint64_t workSuitId);
    bool removeGroupFeatures(uint64_t groupId, uint32_t n);
    int queryGroupById(uint64_t groupId, WorkSuitGroupInfo* out, int count);
    int queryAllGroups(WorkSuitGroupInfo* out, int count);
    int queryWorkSuitById(uint64_t workSuitId, WorkSuitInfo* out, int count);
    int queryWorkSuitBySource(uint64_t groupId, const std::string& sourceUid, WorkSuitInfo* out,
                              int count);
    int queryWorkSuitPage(const WorkSuitWhere& where, uint32_t limit, uint32_t offset,
                          WorkSuitInfo* out, int count);
    int queryFeatureData(uint64_t groupId, uint64_t workSuitId, WorkSuitFeatureInfo* out,
                         int count);
    int queryFeaturePage(uint64_t groupId, const std::string& algorithm, int state, uint32_t limit,
                         uint32_t offset, WorkSuitFeatureInfo* out, int count);
    bool querySum(const char* expression, const WorkSuitWhere& where, const char* from,
                  int64_t& value) {
        return m_opt->queryCountOpt(expression, where, from, value);
    }
    bool queryCount(const char* expression, const WorkSuitWhere& where, const char* from,
                    int64_t& value) {
        return querySum(expression, where, from, value);
    }

    uint32_t getMaxImportBigNum() const { return m_maxImportBigNum; }
    uint32_t getMaxGroupNum() const { return m_maxGroupNum; }
    uint32_t getMaxWorkSuitNum() const { return m_maxWorkSuitNum; }
    uint64_t getMaxStorageSpace() const { return m_maxStorageSpace; }
    uint32_t getMaxPictureSize() const { return m_maxPictureSize; }
    uint32_t getMaxPicBufferSize() const { return m_maxPicBufferSize; }
    uint32_t getWorkSuitSimilarity() const { return m_workSuitSimilarity; }
    CWorkSuitCompDBOpt* opt() const { return m_opt; }

private:
    CWorkSuitCompDBOpt* m_opt;
    uint32_t m_maxImportBigNum = 40;
    uint32_t m_maxGroupNum = 5;
    uint32_t m_maxWorkSuitNum = 1000;
    uint64_t m_maxStorageSpace = 0;
    uint32_t m_maxPictureSize = 3068;
    uint32_t m_maxPicBufferSize = 0;
    uint32_t m_workSuitSimilarity = 75;
};

}  // namespace Intelli
}  // namespace Zorvan
