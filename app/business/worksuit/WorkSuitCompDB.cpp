#include "app/business/worksuit/WorkSuitCompDB.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/LibraryTables.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;
using namespace LibraryTables;

namespace {

const char kGroupTable[] = "GroupInfoTable";
const char kSuitTable[] = "WorkSuitInfoTable";
const char kFeatureTable[] = "FeatureValueTable";
enum : uint16_t { kRef = 0x08, kKey = COL_ATTR_PRIMARY | COL_ATTR_AUTOINC };

const Fields<WorkSuitGroupInfo>& groupFields() {
    typedef WorkSuitGroupInfo G;
    static const Fields<G> fields = {
        number<&G::GroupId>("GroupId", COL_TYPE_INTEGER, kKey),
        text<&G::GroupName>("GroupName", COL_TYPE_VARCHAR, 128, COL_ATTR_NOT_NULL,
                            "[%s] append groupName is falied!\n"),
        number<&G::cutoutPolicy>("cutoutPolicy", COL_TYPE_INTEGER, 0,
                                 "[%s] append cutoutPolicy is falied!\n"),
        text<&G::GroupType>("GroupType", COL_TYPE_VARCHAR, 16, 0,
                            "[%s] append groupType is falied!\n"),
        number<&G::GroupSize>("GroupSize", COL_TYPE_BIGINT, 0,
                              "[%s] append groupSize is falied!\n"),
        number<&G::Channels>("Channels", COL_TYPE_INTEGER, 0, "[%s] append channels is falied!\n"),
        number<&G::Similarity>("Similarity", COL_TYPE_INTEGER, 0,
                               "[%s] append similarity is falied!\n"),
        text<&G::GroupDetail>("GroupDetail", COL_TYPE_VARCHAR, 128, 0,
                              "[%s] append groupDetail is falied!\n"),
    };
    return fields;
}

const Fields<WorkSuitInfo>& suitFields() {
    typedef WorkSuitInfo S;
    static const Fields<S> fields = {
        number<&S::WorkSuitId>("WorkSuitId", COL_TYPE_INTEGER, kKey),
        number<&S::GroupId>("WorkSuitGroupId", COL_TYPE_INTEGER, kRef,
                            "[%s] append groupId is falied!\n"),
        number<&S::UID>("UID", COL_TYPE_INTEGER, 0, "[%s] append uid is falied!\n"),
        text<&S::ImagePath>("ImagePath", COL_TYPE_VARCHAR, 128, 0,
                            "[%s] append imagePath is falied!\n"),
        text<&S::SourceUID>("SourceUID", COL_TYPE_VARCHAR, 64, 0,
                            "[%s] append sourceUID is falied!\n"),
        text<&S::SourceFileName>("SourceFileName", COL_TYPE_VARCHAR, 64, 0,
                                 "[%s] append sourceFileName is falied!\n"),
    };
    return fields;
}

// A work suit over the join: its own columns, then its feature's algorithm and state.
const Fields<WorkSuitInfo>& joinedSuitFields() {
    typedef WorkSuitInfo S;
    static const Fields<S> fields = [] {
        Fields<S> f = suitFields();
        f.push_back(text<&S::Algorithm>("Algorithm", COL_TYPE_VARCHAR));
        f.push_back(number<&S::FeatureErrCode>("ErrorCode", COL_TYPE_TINYINT));
        f.push_back(number<&S::FeatureStat>("FeatureStat", COL_TYPE_TINYINT));
        return f;
    }();
    return fields;
}

const Fields<WorkSuitFeatureInfo>& featureFields() {
    typedef WorkSuitFeatureInfo F;
    static const Fields<F> fields = {
        number<&F::FeatureId>("FeatureId", COL_TYPE_INTEGER, kKey),
        number<&F::ObjectId>("ObjectId", COL_TYPE_INTEGER, COL_ATTR_UNIQUE | kRef,
                             "[%s] append objectId is falied!\n"),
        number<&F::ObjectGroupId>("ObjectGroupId", COL_TYPE_BIGINT, kRef,
                                  "[%s] append objectGroupId is falied!\n"),
        text<&F::Algorithm>("Algorithm", COL_TYPE_VARCHAR, 32, 0,
                            "[%s] append algorithm is falied!\n"),
        number<&F::ErrorCode>("ErrorCode", COL_TYPE_TINYINT, 0,
                              "[%s] append errorCode is falied!\n"),
        number<&F::FeatureStat>("FeatureStat", COL_TYPE_TINYINT, 0,
                                "[%s] append featureStat is falied!\n"),
        packet<&F::Feature>("FeatureValue", "[%s] append featureValue name is falied!\n"),
    };
    return fields;
}

CLibraryDatabase::Spec workSuitLibrarySpec(const std::string& directory) {
    return {
        CLibraryDatabase::Words::workSuit,
        directory,
        "WorkSuitCompData.db",
        "WorkSuitCompareDB",
        {{kGroupTable, tableColumns(groupFields()), {}, {}},
         {kSuitTable,
          tableColumns(suitFields()),
          {{"WorkSuitGroupId_Index", "WorkSuitGroupId"}},
          {{"WorkSuitGroupId", kGroupTable, "GroupId"}}},
         {kFeatureTable,
          tableColumns(featureFields()),
          {{"ObjectId_Index", "ObjectId"}, {"ObjectGroupId_Index", "ObjectGroupId"}},
          {{"ObjectId", kSuitTable, "WorkSuitId"}, {"ObjectGroupId", kGroupTable, "GroupId"}}}}};
}

// "a=x and b=y", the where condition of one feature row.
std::string pairWhere(const char* a, uint64_t x, const char* b, uint64_t y) {
    char text[160];
    std::snprintf(text, sizeof text, "%s=%llu and %s=%llu", a, static_cast<unsigned long long>(x),
                  b, static_cast<unsigned long long>(y));
    return text;
}

// The first n rows of a group. DELETE takes no limit in this database: the rows are named by
// their row ids through a selection that does.
std::string firstRows(const char* table, const char* column, uint64_t id, uint32_t n) {
    char limited[128];
    std::snprintf(limited, sizeof limited, "%s=%llu %s %u", column,
                  static_cast<unsigned long long>(id), "limit", n);
    return std::string("rowid in (select rowid from ") + table + " where " + limited + ")";
}

uint32_t g_suitCapacity = 100;
std::mutex g_capacityLock;

}  // namespace

const char* const CWorkSuitCompDBOpt::joinExpression =
    "WorkSuitInfoTable inner join FeatureValueTable on WorkSuitId=ObjectId ";

uint32_t CWorkSuitCompDBOpt::workSuitCapacity() {
    std::lock_guard<std::mutex> lock(g_capacityLock);
    return g_suitCapacity;
}

CWorkSuitCompDBOpt* CWorkSuitCompDBOpt::instance() {
    static std::mutex mutex;
    static CWorkSuitCompDBOpt* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        // Never destroyed: the library's threads use it until the process ends.
        made = new CWorkSuitCompDBOpt;
        made->init();
    }
    return made;
}

CWorkSuitCompDBOpt::CWorkSuitCompDBOpt(const std::string& directory)
    : m_library(workSuitLibrarySpec(directory)) {}

CWorkSuitCompDBOpt::~CWorkSuitCompDBOpt() {
    for (ITable* t : {m_groupResult, m_suitResult, m_featureResult, m_groupInsert, m_suitInsert,
                      m_featureInsert})
        if (t != nullptr) destroyTable(t);
}

bool CWorkSuitCompDBOpt::init() {
    return m_library.init([this] { countGroupSize(); });
}

int CWorkSuitCompDBOpt::queryGroupData(const WorkSuitWhere& where, WorkSuitGroupInfo* out,
                                       int count) {
    APP_INFO("CWorkSuitCompDBOpt::queryGroupData\n");
    if (!m_library.ready("queryGroupData")) return -1;
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_groupLock);
    return m_library.query(m_groupResult, groupFields(), static_cast<uint32_t>(std::max(count, 10)),
                           "queryGroupData", kGroupTable, where.text, where.bound, out, count,
                           "createOptTable fail\n", "createOptTable fail\n");
}

int CWorkSuitCompDBOpt::queryWorkSuitData(const WorkSuitWhere& where, WorkSuitInfo* out,
                                          int count) {
    if (!m_library.ready("queryWorkSuitData")) return -1;
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    uint32_t capacity;
    {
        std::lock_guard<std::mutex> capacityLock(g_capacityLock);
        if (static_cast<uint32_t>(count) > g_suitCapacity)
            g_suitCapacity = static_cast<uint32_t>(count);
        capacity = g_suitCapacity;
    }
    return m_library.query(m_suitResult, joinedSuitFields(), capacity, "queryWorkSuitData",
                           joinExpression, where.text, where.bound, out, count,
                           "[%s] *table == NULL", "[%s] SetTableAttr failed!\n");
}

int CWorkSuitCompDBOpt::queryFeatureData(const WorkSuitWhere& where, WorkSuitFeatureInfo* out,
                                         int count) {
    if (!m_library.ready("queryFeatureData")) return -1;
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_featureLock);
    return m_library.query(m_featureResult, featureFields(),
                           static_cast<uint32_t>(std::max(count, 100)), "queryFeatureData",
                           kFeatureTable, where.text, where.bound, out, count);
}

bool CWorkSuitCompDBOpt::queryCountOpt(const char* expression, const WorkSuitWhere& where,
                                       const char* from, int64_t& value) {
    if (!m_library.ready("queryCountOpt")) return false;
    int rows = 0;
    if (!m_library.aggregate(expression, from, where.text, where.bound, value, rows)) return false;
    if (rows < 0) APP_ERROR("[%s] Query [%s] failed. ret=%d\n", "queryCountOpt", from, rows);
    return rows >= 0;
}

bool CWorkSuitCompDBOpt::insertGroupData(const WorkSuitGroupInfo& g, uint64_t& newId) {
    if (!m_library.isInit()) return false;
    std::lock_guard<std::mutex> lock(m_groupLock);
    return m_library.insert(m_groupInsert, kGroupTable, groupFields(), g, "insertGroupData", newId);
}

bool CWorkSuitCompDBOpt::insertWorkSuitData(const WorkSuitInfo& s, uint64_t& newId) {
    if (!m_library.isInit()) return false;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    return m_library.insert(m_suitInsert, kSuitTable, suitFields(), s, "insertWorkSuitData", newId);
}

bool CWorkSuitCompDBOpt::insertFeatureData(const WorkSuitFeatureInfo& f, uint64_t& newId) {
    if (!m_library.isInit()) return false;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    const bool ok = m_library.insert(m_featureInsert, kFeatureTable, featureFields(), f,
                                     "insertFeatureData", newId);
    if (ok) updateGroupSize(f.ObjectGroupId, 1);
    return ok;
}

int CWorkSuitCompDBOpt::removeTableData(const char* table, const char* where) {
    if (!m_library.isInit()) return -1;
    const int r = m_library.db().remove(table, where, nullptr);
    if (r < 0) APP_ERROR("[%s] %s remove data is falied ：[%d] \n", "removeTableData", table, r);
    return r;
}

bool CWorkSuitCompDBOpt::modifyTableData(const char* table, const char* where,
                                         const std::vector<FaceModItem>& items) {
    if (!m_library.isInit()) return false;
    if (items.empty()) {
        APP_ERROR("[%s] ModInfo or modNum is NULL,table is : %s !\n", "modifyTableData", table);
        return false;
    }
    const int r = LibraryTables::modify(m_library.db(), table, where, items, "modifyTableData");
    if (r <= 0)
        APP_ERROR("[%s] %s table modify data is falied : [%d] \n", "modifyTableData", table, r);
    return r > 0;
}

bool CWorkSuitCompDBOpt::modifyGroupSize(uint64_t groupId, uint64_t size) {
    return modifyTableData(kGroupTable, idWhere("GroupId", groupId).c_str(),
                           {intItem("GroupSize", static_cast<int64_t>(size), 2)});
}

void CWorkSuitCompDBOpt::countGroupSize() {
    std::lock_guard<std::mutex> lock(m_groupSizeLock);
    WorkSuitGroupInfo groups[10];
    const int n = queryGroupData(WorkSuitWhere(), groups, 10);
    for (int i = 0; i < n; ++i) {
        WorkSuitWhere where;
        where.text = idWhere("WorkSuitGroupId", groups[i].GroupId);
        int64_t size = 0;
        if (!queryCountOpt("count(WorkSuitGroupId)", where, joinExpression, size) ||
            !modifyGroupSize(groups[i].GroupId, static_cast<uint64_t>(size)))
            APP_ERROR("[%s] countGroupSize failed groupId : %llu !\n", "countGroupSize",
                      static_cast<unsigned long long>(groups[i].GroupId));
    }
}

void CWorkSuitCompDBOpt::updateGroupSize(uint64_t groupId, int64_t delta) {
    std::lock_guard<std::mutex> lock(m_groupSizeLock);
    WorkSuitWhere where;
    where.text = idWhere("GroupId", groupId);
    WorkSuitGroupInfo g{};
    if (queryGroupData(where, &g, 1) != 1) return;
    if (!modifyGroupSize(groupId, static_cast<uint64_t>(static_cast<int64_t>(g.GroupSize) + delta)))
        APP_ERROR("[%s] modifyGroupSize failed. groupId : %llu.\n", "updateGroupSize",
                  static_cast<unsigned long long>(groupId));
}

// ---- database server ----------------------------------------------------------------------------

CWorkSuitCompDBServer* CWorkSuitCompDBServer::instance() {
    static std::mutex mutex;
    static CWorkSuitCompDBServer* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Never destroyed: the library's threads use it until the process ends.
    if (made == nullptr) made = new CWorkSuitCompDBServer(CWorkSuitCompDBOpt::instance());
    return made;
}

CWorkSuitCompDBServer::CWorkSuitCompDBServer(CWorkSuitCompDBOpt* opt) : m_opt(opt) {
    Json::Value pd;
    CAppDefinition::instance()->getValue("WorkSuitCompareDB", pd);
    auto take = [&](const char* key, uint32_t& value, uint32_t scale, const char* line) {
        if (!jsonMember(pd, key).isUInt()) return;
        value = pd[key].asUInt() * scale;
        APP_INFO(line, "CWorkSuitCompDBServer", value);
    };
    take("ImportBigNumber", m_maxImportBigNum, 1, "[%s] s_maxImportBigNum:%u!\n");
    take("GroupNumber", m_maxGroupNum, 1, "[%s] s_maxGroupNum:%u!\n");
    take("WorkSuitNumber", m_maxWorkSuitNum, 1, "[%s] s_maxWorkSuitNum:%u!\n");
    take("PictureSize", m_maxPictureSize, 1024, "[%s] s_maxPictureSize:%u!\n");
    take("PicBufferSize", m_maxPicBufferSize, 1, "[%s] m_maxPicBufferSize:%u!\n");
    take("WorkSuitSimilarity", m_workSuitSimilarity, 1, "[%s] WorkSuitSimilarity:%u!\n");
    if (jsonMember(pd, "StorageSpace").isUInt()) {
        m_maxStorageSpace = static_cast<uint64_t>(pd["StorageSpace"].asUInt()) * 1048576u;
        APP_INFO("[%s] s_maxStorageSpace:%llu!\n", "CWorkSuitCompDBServer",
                 static_cast<unsigned long long>(m_maxStorageSpace));
    }
}

bool CWorkSuitCompDBServer::modifyGroupData(const WorkSuitGroupInfo& g) {
    std::vector<FaceModItem> items;
    if (g.GroupName[0] != '\0')
        items.push_back(textItem("GroupName", g.GroupName, sizeof g.GroupName));
    if (g.GroupType[0] != '\0')
        items.push_back(textItem("GroupType", g.GroupType, sizeof g.GroupType));
    if (g.Channels != static_cast<int32_t>(0x80000000u))
        items.push_back(intItem("Channels", g.Channels));
    if (g.Similarity != 255) items.push_back(intItem("Similarity", g.Similarity));
    if (g.GroupDetail[0] != '\0')
        items.push_back(textItem("GroupDetail", g.GroupDetail, sizeof g.GroupDetail));
    return m_opt->modifyTableData(kGroupTable, idWhere("GroupId", g.GroupId).c_str(), items);
}

bool CWorkSuitCompDBServer::modifyFeatureData(const WorkSuitFeatureInfo& f) {
    std::vector<FaceModItem> items = {textItem("Algorithm", f.Algorithm, sizeof f.Algorithm)};
    if (f.ErrorCode != 255) items.push_back(intItem("ErrorCode", f.ErrorCode));
    if (f.FeatureStat != 255) items.push_back(intItem("FeatureStat", f.FeatureStat));
    if (f.Feature != nullptr)
        items.push_back(blobItem("FeatureValue", f.Feature->getBuffer(), f.Feature->getLength()));
    return m_opt->modifyTableData(
        kFeatureTable, pairWhere("ObjectId", f.ObjectId, "ObjectGroupId", f.ObjectGroupId).c_str(),
        items);
}

bool CWorkSuitCompDBServer::removeGroupData(uint64_t groupId) {
    return m_opt->removeTableData(kGroupTable, idWhere("GroupId", groupId).c_str()) >= 0;
}

bool CWorkSuitCompDBServer::removeWorkSuitData(uint64_t groupId, uint64_t workSuitId) {
    const int removed =
        m_opt->removeTableData(kSuitTable, idWhere("WorkSuitId", workSuitId).c_str());
    if (removed < 0) return false;
    if (removed > 0) m_opt->updateGroupSize(groupId, -removed);
    return true;
}

bool CWorkSuitCompDBServer::removeGroupWorkSuits(uint64_t groupId, uint32_t n) {
    const int removed = m_opt->removeTableData(
        kSuitTable, firstRows(kSuitTable, "WorkSuitGroupId", groupId, n).c_str());
    if (removed < 0) return false;
    if (removed > 0) m_opt->updateGroupSize(groupId, -removed);
    return true;
}

bool CWorkSuitCompDBServer::removeFeatureData(uint64_t workSuitId) {
    return m_opt->removeTableData(kFeatureTable, idWhere("ObjectId", workSuitId).c_str()) >= 0;
}

bool CWorkSuitCompDBServer::removeGroupFeatures(uint64_t groupId, uint32_t n) {
    return m_opt->removeTableData(
               kFeatureTable, firstRows(kFeatureTable, "ObjectGroupId", groupId, n).c_str()) >= 0;
}

int CWorkSuitCompDBServer::queryGroupById(uint64_t groupId, WorkSuitGroupInfo* out, int count) {
    WorkSuitWhere where;
    where.text = idWhere("GroupId", groupId);
    return m_opt->queryGroupData(where, out, count);
}

int CWorkSuitCompDBServer::queryAllGroups(WorkSuitGroupInfo* out, int count) {
    return m_opt->queryGroupData(WorkSuitWhere(), out, count);
}

int CWorkSuitCompDBServer::queryWorkSuitById(uint64_t workSuitId, WorkSuitInfo* out, int count) {
    WorkSuitWhere where;
    where.text = idWhere("WorkSuitId", workSuitId);
    return m_opt->queryWorkSuitData(where, out, count);
}

int CWorkSuitCompDBServer::queryWorkSuitBySource(uint64_t groupId, const std::string& sourceUid,
                                                 WorkSuitInfo* out, int count) {
    WorkSuitWhere where;
    where.text = idWhere("WorkSuitGroupId", groupId) + " and SourceUID=?";
    where.bound.push_back(sourceUid);
    return m_opt->queryWorkSuitData(where, out, count);
}

int CWorkSuitCompDBServer::queryWorkSuitPage(const WorkSuitWhere& condition, uint32_t limit,
                                             uint32_t offset, WorkSuitInfo* out, int count) {
    WorkSuitWhere where = condition;
    where.text += " limit " + std::to_string(limit) + " offset " + std::to_string(offset);
    return m_opt->queryWorkSuitData(where, out, count);
}

int CWorkSuitCompDBServer::queryFeatureData(uint64_t groupId, uint64_t workSuitId,
                                            WorkSuitFeatureInfo* out, int count) {
    WorkSuitWhere where;
    where.text = pairWhere("ObjectGroupId", groupId, "ObjectId", workSuitId);
    return m_opt->queryFeatureData(where, out, count);
}

int CWorkSuitCompDBServer::queryFeaturePage(uint64_t groupId, const std::string& algorithm,
                                            int state, uint32_t limit, uint32_t offset,
                                            WorkSuitFeatureInfo* out, int count) {
    WorkSuitWhere where;
    where.text = idWhere("ObjectGroupId", groupId) +
                 " and Algorithm=? and FeatureStat=" + std::to_string(state) + " limit " +
                 std::to_string(limit) + " offset " + std::to_string(offset);
    where.bound.push_back(algorithm);
    return m_opt->queryFeatureData(where, out, count);
}

}  // namespace Intelli
}  // namespace Zorvan
