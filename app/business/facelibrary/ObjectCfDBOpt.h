// The table layer of the face library database "ObjCfData.db": it creates and opens the file
// through the database component, keeps one lock per table family and converts between table
// rows and the face library's records. Texts from outside reach SQL only as bound values; ids
// only as parsed integers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/face/FaceLibraryTypes.h"
#include "app/business/facelibrary/LibraryTables.h"

namespace Zorvan {
namespace Database {
class ITable;
}
namespace Intelli {

// Last error of a condition too long for the where buffer (1023 characters).
enum : int { faceConditionTooLong = 0x1134040B };

class CObjectCfDBOpt {
public:
    static const char* const joinExpression;  // persons over their three tables

    // The program's table layer, created (and the database opened) on first use.
    static CObjectCfDBOpt* instance();

    // A table layer of the database file directory + "/ObjCfData.db" (a camera path).
    explicit CObjectCfDBOpt(const std::string& directory = "/mnt/appdata/database");
    ~CObjectCfDBOpt();
    CObjectCfDBOpt(const CObjectCfDBOpt&) = delete;
    CObjectCfDBOpt& operator=(const CObjectCfDBOpt&) = delete;

    // Creates and opens the database once; a failure stays for the object's life.
    bool init();
    bool isInit() const { return m_library.isInit(); }
    std::string filePath() const { return m_library.filePath(); }

    bool insertGroupData(const FaceGroupInfo& group, uint64_t& newId);
    // The person row, then its name-and-address row.
    bool insertFaceData(const FacePersonInfo& person, uint64_t& newId);
    // The feature row; the group's size grows by one.
    bool insertFeatureData(const FaceFeatureInfo& feature, uint64_t& newId);

    // Rows converted (at most count), -1 on a failure (last error 0x1134040B for a condition
    // too long).
    int queryGroupData(const FaceQueryCondition* conds, int condCount, FaceGroupInfo* out,
                       int count);
    int queryFaceData(const FaceQueryCondition* conds, int condCount, FacePersonInfo* out,
                      int count, bool joined);
    int queryFeatureData(const FaceQueryCondition* conds, int condCount, FaceFeatureInfo* out,
                         int count);
    // One aggregate (for example "count(FaceGroupId)") over the from-expression.
    bool queryCountOpt(const char* expression, const FaceQueryCondition* conds, int condCount,
                       const char* from, int64_t& value);

    // where holds numbers only (never text from outside). Rows removed, negative on failure.
    int removeTableData(const char* table, const char* where);
    bool modifyTableData(const char* table, const char* where,
                         const std::vector<FaceModItem>& items);

    void countGroupSize();
    void updateGroupSize(uint32_t groupId, int64_t delta);

    // The where text of a condition list ("1=1 " for none) and its bound texts in order; false
    // when it would exceed 1023 characters.
    static bool assembleWhere(const FaceQueryCondition* conds, int condCount, std::string& where,
                              std::vector<std::string>& bound);

private:
    int runQuery(Database::ITable* result, const char* from, const FaceQueryCondition* conds,
                 int condCount);
    bool insertFaceLikeData(const FacePersonInfo& person, uint64_t faceId);

    std::mutex m_groupLock;
    std::mutex m_groupSizeLock;
    std::mutex m_personLock;
    std::mutex m_personLikeLock;
    std::mutex m_featureLock;
    LibraryTables::CLibraryDatabase m_library;
    // Cached tables, each touched only under its operation's lock.
    Database::ITable* m_groupResult = nullptr;
    Database::ITable* m_faceResult = nullptr;
    Database::ITable* m_faceJoinedResult = nullptr;
    Database::ITable* m_featureResult = nullptr;
    Database::ITable* m_groupInsert = nullptr;
    Database::ITable* m_faceInsert = nullptr;
    Database::ITable* m_likeInsert = nullptr;
    Database::ITable* m_featureInsert = nullptr;
};

}  // namespace Intelli
}  // namespace Zorvan
