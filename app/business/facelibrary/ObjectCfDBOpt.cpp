#include "app/business/facelibrary/ObjectCfDBOpt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <list>

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/LibraryTables.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

bool makeFaceCondition(FaceQueryCondition& cond, const char* predicate, const char* bound) {
    std::memset(&cond, 0, sizeof cond);
    if (predicate == nullptr || std::strlen(predicate) >= sizeof cond.predicate) return false;
    if (bound != nullptr) {
        if (std::strlen(bound) >= sizeof cond.bound) return false;
        cond.hasBound = 1;
        std::snprintf(cond.bound, sizeof cond.bound, "%s", bound);
    }
    std::snprintf(cond.predicate, sizeof cond.predicate, "%s", predicate);
    return true;
}

namespace {

using namespace LibraryTables;

const char kGroupTable[] = "GroupInfoTable";
const char kFaceTable[] = "FaceInfoTable";
const char kLikeTable[] = "FaceLikeInfoTable";
const char kFeatureTable[] = "FeatureValueTable";
const char kFrequencyTable[] = "FrequencyValueTable";

enum : uint16_t { kRef = 0x08, kKey = COL_ATTR_PRIMARY | COL_ATTR_AUTOINC };

typedef FacePersonInfo Person;

// One of the four nibbles of a person's packed field (sex, certificate type, custom type,
// importance), a column of its own.
template <int Shift>
Field<Person> nibble(const char* name) {
    return {columnCfg(name, COL_TYPE_TINYINT),
            [](const ITable& t, uint32_t c, uint32_t r, Person& out, const Person&) {
                out.Packed = static_cast<uint16_t>(
                    out.Packed | (static_cast<uint8_t>(intCell(&t, c, r)) & 0xF) << Shift);
            },
            [](ITable& t, uint32_t c, const ColCfg&, const Person& p) {
                return t.appendData(c, static_cast<int>((p.Packed >> Shift) & 0xF));
            }};
}

const Fields<FaceGroupInfo>& groupFields() {
    typedef FaceGroupInfo G;
    static const Fields<G> fields = {
        number<&G::GroupId>("GroupId", COL_TYPE_INTEGER, kKey),
        text<&G::GroupName>("GroupName", COL_TYPE_VARCHAR, 64, COL_ATTR_NOT_NULL),
        text<&G::GroupType>("GroupType", COL_TYPE_VARCHAR, 16),
        number<&G::GroupSize>("GroupSize", COL_TYPE_BIGINT),
        number<&G::Scene>("Scene", COL_TYPE_INTEGER),
        number<&G::DataType>("DataType", COL_TYPE_INTEGER),
        number<&G::Channels>("Channels", COL_TYPE_INTEGER),
        number<&G::Persets>("Persets", COL_TYPE_INTEGER),
        number<&G::Similarity>("Similarity", COL_TYPE_INTEGER),
        text<&G::TimeSection>("TimeSection", COL_TYPE_VARCHAR, 898),
        text<&G::GroupDetail>("GroupDetail", COL_TYPE_VARCHAR, 128),
        spare<G>("GroupIntegerOne", COL_TYPE_INTEGER),
        spare<G>("GroupVarcharOne", COL_TYPE_VARCHAR),
    };
    return fields;
}

const Fields<Person>& personFields() {
    static const Fields<Person> fields = {
        number<&Person::FaceId>("FaceId", COL_TYPE_INTEGER, kKey),
        number<&Person::GroupId>("FaceGroupId", COL_TYPE_INTEGER, kRef,
                                 "appendFaceData appendData groupId is falied!\n"),
        number<&Person::UID>("UID", COL_TYPE_BIGINT, 0,
                             "appendFaceData appendData uid is falied!\n"),
        nibble<0>("Sex"),
        number<&Person::Age>("Age", COL_TYPE_TINYINT),
        number<&Person::ArgFS>("ArgFS", COL_TYPE_TINYINT),
        nibble<4>("CertType"),
        text<&Person::IdNum>("IdNum", COL_TYPE_CHAR, 32),
        number<&Person::Birthday>("Brithday", COL_TYPE_BIGINT),
        number<&Person::FaceType>("FaceType", COL_TYPE_TINYINT),
        text<&Person::Country>("Country", COL_TYPE_VARCHAR, 4),
        text<&Person::Province>("Province", COL_TYPE_VARCHAR, 64),
        text<&Person::City>("City", COL_TYPE_VARCHAR, 64),
        nibble<8>("CustomType"),
        nibble<12>("Important"),
        text<&Person::ImagePath>("ImagePath", COL_TYPE_VARCHAR, 128),
        text<&Person::Comment>("Comment", COL_TYPE_VARCHAR, 102),
        spare<Person>("faceIntegerOne", COL_TYPE_INTEGER),
        spare<Person>("faceIntegerTwo", COL_TYPE_INTEGER),
        spare<Person>("faceVarcharOne", COL_TYPE_VARCHAR),
        spare<Person>("faceVarcharTwo", COL_TYPE_VARCHAR),
    };
    return fields;
}

// A person over the join: its own columns, then its name and address and its feature's state.
const Fields<Person>& joinedPersonFields() {
    static const Fields<Person> fields = [] {
        Fields<Person> f = personFields();
        f.push_back(text<&Person::Name>("Name", COL_TYPE_VARCHAR));
        f.push_back(text<&Person::Address>("Address", COL_TYPE_VARCHAR));
        f.push_back(text<&Person::Algorithm>("Algorithm", COL_TYPE_VARCHAR));
        f.push_back(number<&Person::ErrorCode>("ErrorCode", COL_TYPE_TINYINT));
        f.push_back(number<&Person::FeatureStat>("FeatureStat", COL_TYPE_TINYINT));
        return f;
    }();
    return fields;
}

// The name-and-address row of a person (FaceId: the person's new row id).
const Fields<Person>& likeFields() {
    static const Fields<Person> fields = {
        spare<Person>("LikeId", COL_TYPE_INTEGER, 0, kKey),
        number<&Person::FaceId>("LikeFaceId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef),
        number<&Person::GroupId>("LikeGroupId", COL_TYPE_INTEGER, kRef),
        text<&Person::Name>("Name", COL_TYPE_VARCHAR, 0, COL_ATTR_NOT_NULL),
        text<&Person::Address>("Address", COL_TYPE_VARCHAR),
        spare<Person>("faceLikeVarcharOne", COL_TYPE_VARCHAR),
        spare<Person>("faceLikeVarcharTwo", COL_TYPE_VARCHAR),
    };
    return fields;
}

const Fields<FaceFeatureInfo>& featureFields() {
    typedef FaceFeatureInfo F;
    static const Fields<F> fields = {
        number<&F::ID>("ID", COL_TYPE_INTEGER, kKey),
        number<&F::ObjectId>("ObjectId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef),
        number<&F::ObjectGroupId>("ObjectGroupId", COL_TYPE_INTEGER, kRef),
        number<&F::ObjectScene>("ObjectScene", COL_TYPE_INTEGER),
        text<&F::Algorithm>("Algorithm", COL_TYPE_VARCHAR, 32),
        number<&F::ErrorCode>("ErrorCode", COL_TYPE_TINYINT),
        number<&F::FeatureStat>("FeatureStat", COL_TYPE_TINYINT),
        packet<&F::Feature>("FeatureValue"),
        spare<F>("featureIntegerOne", COL_TYPE_INTEGER),
        spare<F>("featureVarcharOne", COL_TYPE_VARCHAR),
    };
    return fields;
}

std::vector<ColCfg> frequencyColumns() {
    return {columnCfg("FrequencyId", COL_TYPE_INTEGER, kKey),
            columnCfg("FrequencyFaceId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef),
            columnCfg("FrequencyGroupId", COL_TYPE_INTEGER, kRef),
            columnCfg("FrequencyStartTime", COL_TYPE_INTEGER),
            columnCfg("FrequencyEndTime", COL_TYPE_INTEGER),
            columnCfg("Frequency", COL_TYPE_INTEGER),
            columnCfg("frequencyIntegerOne", COL_TYPE_INTEGER),
            columnCfg("frequencyIntegerTwo", COL_TYPE_INTEGER),
            columnCfg("frequencyVarcharOne", COL_TYPE_VARCHAR),
            columnCfg("frequencyVarcharTwo", COL_TYPE_VARCHAR)};
}

CLibraryDatabase::Spec faceLibrarySpec(const std::string& directory) {
    return {CLibraryDatabase::Words::face,
            directory,
            "ObjCfData.db",
            "FaceRecognitionDB",
            {{kGroupTable, tableColumns(groupFields()), {}, {}},
             {kFaceTable,
              tableColumns(personFields()),
              {{"FaceGroupId_Index", "FaceGroupId"}},
              {{"FaceGroupId", kGroupTable, "GroupId"}}},
             {kLikeTable,
              tableColumns(likeFields()),
              {{"LikeFaceId_Index", "LikeFaceId"}, {"LikeGroupId_Index", "LikeGroupId"}},
              {{"LikeFaceId", kFaceTable, "FaceId"}, {"LikeGroupId", kGroupTable, "GroupId"}}},
             {kFeatureTable,
              tableColumns(featureFields()),
              {{"ObjectId_Index", "ObjectId"}, {"ObjectGroupId_Index", "ObjectGroupId"}},
              {{"ObjectId", kFaceTable, "FaceId"}, {"ObjectGroupId", kGroupTable, "GroupId"}}},
             {kFrequencyTable,
              frequencyColumns(),
              {{"FrequencyFaceId_Index", "FrequencyFaceId"},
               {"FrequencyGroupId_Index", "FrequencyGroupId"}},
              {{"FrequencyFaceId", kFaceTable, "FaceId"},
               {"FrequencyGroupId", kGroupTable, "GroupId"}}}}};
}

}  // namespace

const char* const CObjectCfDBOpt::joinExpression =
    "FaceInfoTable inner join FaceLikeInfoTable on FaceId=LikeFaceId inner join FeatureValueTable "
    "on "
    "FaceId=ObjectId ";

CObjectCfDBOpt* CObjectCfDBOpt::instance() {
    static std::mutex mutex;
    static CObjectCfDBOpt* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        // Never destroyed: the library's threads use it until the process ends.
        made = new CObjectCfDBOpt;
        made->init();
    }
    return made;
}

CObjectCfDBOpt::CObjectCfDBOpt(const std::string& directory)
    : m_library(faceLibrarySpec(directory)) {}

CObjectCfDBOpt::~CObjectCfDBOpt() {
    for (ITable* t : {m_groupResult, m_faceResult, m_faceJoinedResult, m_featureResult,
                      m_groupInsert, m_faceInsert, m_likeInsert, m_featureInsert})
        if (t != nullptr) destroyTable(t);
}

bool CObjectCfDBOpt::init() {
    return m_library.init([this] { countGroupSize(); });
}

bool CObjectCfDBOpt::assembleWhere(const FaceQueryCondition* conds, int condCount,
                                   std::string& where, std::vector<std::string>& bound) {
    where.clear();
    bound.clear();
    if (conds == nullptr || condCount <= 0) {
        where = "1=1 ";
        return true;
    }
    for (int i = 0; i < condCount; ++i) {
        const FaceQueryCondition& c = conds[i];
        const char* p = c.predicate;
        const bool clause = std::strncmp(p, "limit", 5) == 0 || std::strncmp(p, "offset", 6) == 0;
        // A page of a search without filters starts with its limit: "where limit ..." is no
        // statement, so the clause follows a condition that holds for every row.
        if (i == 0 && clause) where = "1=1 ";
        if (i > 0) where += clause ? " " : " and ";
        where += p;
        if (c.hasBound != 0) bound.emplace_back(c.bound);
    }
    if (where.size() > 1023) {
        APP_WARN("face library condition of %zu characters refused\n", where.size());
        Infra::setLastError(faceConditionTooLong);
        return false;
    }
    return true;
}

int CObjectCfDBOpt::runQuery(ITable* result, const char* from, const FaceQueryCondition* conds,
                             int condCount) {
    std::string where;
    std::vector<std::string> bound;
    if (!assembleWhere(conds, condCount, where, bound)) return -1;
    return LibraryTables::query(m_library.db(), result, from, where, bound);
}

namespace {

// The records of a query over the library (-1 on any failure).
template <class Row>
int queryRecords(CLibraryDatabase& library, ITable*& cached, const Fields<Row>& fields, int floor,
                 const char* what, const char* from, const FaceQueryCondition* conds, int condCount,
                 Row* out, int count) {
    if (!library.ready(what)) return -1;
    if (out == nullptr || count <= 0) return -1;
    std::string where;
    std::vector<std::string> bound;
    if (!CObjectCfDBOpt::assembleWhere(conds, condCount, where, bound)) return -1;
    const int n = library.query(cached, fields, static_cast<uint32_t>(std::max(count, floor)), what,
                                from, where, bound, out, count);
    return n < 0 ? -1 : n;
}

}  // namespace

int CObjectCfDBOpt::queryGroupData(const FaceQueryCondition* conds, int condCount,
                                   FaceGroupInfo* out, int count) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    return queryRecords(m_library, m_groupResult, groupFields(), 10, "queryGroupData", kGroupTable,
                        conds, condCount, out, count);
}

int CObjectCfDBOpt::queryFaceData(const FaceQueryCondition* conds, int condCount,
                                  FacePersonInfo* out, int count, bool joined) {
    std::lock_guard<std::mutex> lock(m_personLock);
    return queryRecords(m_library, joined ? m_faceJoinedResult : m_faceResult,
                        joined ? joinedPersonFields() : personFields(), 100, "queryFaceData",
                        joined ? joinExpression : kFaceTable, conds, condCount, out, count);
}

int CObjectCfDBOpt::queryFeatureData(const FaceQueryCondition* conds, int condCount,
                                     FaceFeatureInfo* out, int count) {
    std::lock_guard<std::mutex> lock(m_featureLock);
    return queryRecords(m_library, m_featureResult, featureFields(), 100, "queryFeatureData",
                        kFeatureTable, conds, condCount, out, count);
}

bool CObjectCfDBOpt::queryCountOpt(const char* expression, const FaceQueryCondition* conds,
                                   int condCount, const char* from, int64_t& value) {
    if (!m_library.ready("queryCountOpt")) return false;
    std::string where;
    std::vector<std::string> bound;
    int rows = -1;
    if (assembleWhere(conds, condCount, where, bound) &&
        !m_library.aggregate(expression, from, where, bound, value, rows))
        return false;
    if (rows < 1) APP_ERROR("%s queryCountOpt query is failed ,ret : %d \n", from, rows);
    return rows >= 1;
}

bool CObjectCfDBOpt::insertGroupData(const FaceGroupInfo& g, uint64_t& newId) {
    if (!m_library.ready("insertGroupData")) return false;
    std::lock_guard<std::mutex> lock(m_groupLock);
    return m_library.insert(m_groupInsert, kGroupTable, groupFields(), g, "insertGroupData", newId,
                            "insertGroupData insertTalble is NULL !\n",
                            "insertGroupData setTableAttr is failed!\n");
}

bool CObjectCfDBOpt::insertFaceData(const FacePersonInfo& p, uint64_t& newId) {
    if (!m_library.ready("insertFaceData")) return false;
    std::lock_guard<std::mutex> lock(m_personLock);
    if (!m_library.insert(m_faceInsert, kFaceTable, personFields(), p, "insertFaceData", newId,
                          "insertFaceData insertTalble is NULL !\n",
                          "insertFaceData setTableAttr is failed!\n"))
        return false;
    // A failed second insert leaves the person row in place, as the two are not one transaction.
    return insertFaceLikeData(p, newId);
}

bool CObjectCfDBOpt::insertFaceLikeData(const FacePersonInfo& p, uint64_t faceId) {
    std::lock_guard<std::mutex> lock(m_personLikeLock);
    FacePersonInfo like = p;
    like.FaceId = faceId;
    uint64_t likeId = 0;
    return m_library.insert(m_likeInsert, kLikeTable, likeFields(), like, "insertFaceLikeData",
                            likeId, "insertFaceData likeInsertTable is NULL !\n",
                            "insertFaceLikeData likeInsertTable setTableAttr is failed!\n");
}

bool CObjectCfDBOpt::insertFeatureData(const FaceFeatureInfo& f, uint64_t& newId) {
    if (!m_library.ready("insertFeatureData")) return false;
    std::lock_guard<std::mutex> lock(m_featureLock);
    if (!m_library.insert(m_featureInsert, kFeatureTable, featureFields(), f, "insertFeatureData",
                          newId, "insertFeatureData insertTalble is NULL !\n",
                          "insertFeatureData setTableAttr is failed!\n"))
        return false;
    updateGroupSize(f.ObjectGroupId, 1);
    return true;
}

int CObjectCfDBOpt::removeTableData(const char* table, const char* where) {
    if (!m_library.ready("removeTableData")) return -1;
    int r = m_library.db().remove(table, where, nullptr);
    if (r < 1) APP_LOG(4, "removeTableData %s remove data is falied ：[%d] \n", table, r);
    return r;
}

bool CObjectCfDBOpt::modifyTableData(const char* table, const char* where,
                                     const std::vector<FaceModItem>& items) {
    if (!m_library.ready("modifyTableData")) return false;
    if (items.empty()) {
        APP_ERROR("%s , %s modInfo or modNum is NULL,table is : %s !\n", "ObjectCfDBOpt.cpp",
                  "modifyTableData", table);
        return false;
    }
    const int r = LibraryTables::modify(m_library.db(), table, where, items);
    if (r <= 0) APP_LOG(4, "%s table modify data is falied : [%d] \n", table, r);
    return r > 0;
}

void CObjectCfDBOpt::countGroupSize() {
    std::lock_guard<std::mutex> lock(m_groupSizeLock);
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    FaceGroupInfo groups[10];
    int n = queryGroupData(&all, 1, groups, 10);
    for (int i = 0; i < n; ++i) {
        FaceQueryCondition cond{};
        makeFaceCondition(cond, idWhere("FaceGroupId", groups[i].GroupId).c_str());
        int64_t size = 0;
        std::vector<FaceModItem> items(1);
        items[0].column = "GroupSize";
        items[0].type = 2;
        bool ok = queryCountOpt("count(FaceGroupId)", &cond, 1, joinExpression, size);
        items[0].integer = size;
        if (!ok ||
            !modifyTableData(kGroupTable, idWhere("GroupId", groups[i].GroupId).c_str(), items))
            APP_ERROR("countGroupSize failed groupId : %u !\n", groups[i].GroupId);
    }
}

void CObjectCfDBOpt::updateGroupSize(uint32_t groupId, int64_t delta) {
    std::lock_guard<std::mutex> lock(m_groupSizeLock);
    FaceQueryCondition cond{};
    makeFaceCondition(cond, idWhere("GroupId", groupId).c_str());
    FaceGroupInfo group{};
    if (queryGroupData(&cond, 1, &group, 1) != 1) return;
    std::vector<FaceModItem> items(1);
    items[0].column = "GroupSize";
    items[0].type = 2;
    items[0].integer = static_cast<int64_t>(group.GroupSize) + delta;
    if (!modifyTableData(kGroupTable, idWhere("GroupId", groupId).c_str(), items))
        APP_ERROR("updateGroupSize failed groupId : %u !\n", groupId);
}

}  // namespace Intelli
}  // namespace Zorvan
