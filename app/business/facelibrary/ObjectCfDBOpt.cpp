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
#include "app/infra/LastError.h"
#include "platform/path/CameraPath.h"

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

struct Col {
    const char* name;
    uint16_t type;
    uint16_t attr;
    uint32_t length;
};

const Col kGroupCols[] = {
    {"GroupId", COL_TYPE_INTEGER, kKey, 0},
    {"GroupName", COL_TYPE_VARCHAR, COL_ATTR_NOT_NULL, 64},
    {"GroupType", COL_TYPE_VARCHAR, 0, 16},
    {"GroupSize", COL_TYPE_BIGINT, 0, 0},
    {"Scene", COL_TYPE_INTEGER, 0, 0},
    {"DataType", COL_TYPE_INTEGER, 0, 0},
    {"Channels", COL_TYPE_INTEGER, 0, 0},
    {"Persets", COL_TYPE_INTEGER, 0, 0},
    {"Similarity", COL_TYPE_INTEGER, 0, 0},
    {"TimeSection", COL_TYPE_VARCHAR, 0, 898},
    {"GroupDetail", COL_TYPE_VARCHAR, 0, 128},
    {"GroupIntegerOne", COL_TYPE_INTEGER, 0, 0},
    {"GroupVarcharOne", COL_TYPE_VARCHAR, 0, 0},
};
const Col kFaceCols[] = {
    {"FaceId", COL_TYPE_INTEGER, kKey, 0},
    {"FaceGroupId", COL_TYPE_INTEGER, kRef, 0},
    {"UID", COL_TYPE_BIGINT, 0, 0},
    {"Sex", COL_TYPE_TINYINT, 0, 0},
    {"Age", COL_TYPE_TINYINT, 0, 0},
    {"ArgFS", COL_TYPE_TINYINT, 0, 0},
    {"CertType", COL_TYPE_TINYINT, 0, 0},
    {"IdNum", COL_TYPE_CHAR, 0, 32},
    {"Brithday", COL_TYPE_BIGINT, 0, 0},
    {"FaceType", COL_TYPE_TINYINT, 0, 0},
    {"Country", COL_TYPE_VARCHAR, 0, 4},
    {"Province", COL_TYPE_VARCHAR, 0, 64},
    {"City", COL_TYPE_VARCHAR, 0, 64},
    {"CustomType", COL_TYPE_TINYINT, 0, 0},
    {"Important", COL_TYPE_TINYINT, 0, 0},
    {"ImagePath", COL_TYPE_VARCHAR, 0, 128},
    {"Comment", COL_TYPE_VARCHAR, 0, 102},
    {"faceIntegerOne", COL_TYPE_INTEGER, 0, 0},
    {"faceIntegerTwo", COL_TYPE_INTEGER, 0, 0},
    {"faceVarcharOne", COL_TYPE_VARCHAR, 0, 0},
    {"faceVarcharTwo", COL_TYPE_VARCHAR, 0, 0},
};
const Col kLikeCols[] = {
    {"LikeId", COL_TYPE_INTEGER, kKey, 0},
    {"LikeFaceId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef, 0},
    {"LikeGroupId", COL_TYPE_INTEGER, kRef, 0},
    {"Name", COL_TYPE_VARCHAR, COL_ATTR_NOT_NULL, 0},
    {"Address", COL_TYPE_VARCHAR, 0, 0},
    {"faceLikeVarcharOne", COL_TYPE_VARCHAR, 0, 0},
    {"faceLikeVarcharTwo", COL_TYPE_VARCHAR, 0, 0},
};
const Col kFeatureCols[] = {
    {"ID", COL_TYPE_INTEGER, kKey, 0},
    {"ObjectId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef, 0},
    {"ObjectGroupId", COL_TYPE_INTEGER, kRef, 0},
    {"ObjectScene", COL_TYPE_INTEGER, 0, 0},
    {"Algorithm", COL_TYPE_VARCHAR, 0, 32},
    {"ErrorCode", COL_TYPE_TINYINT, 0, 0},
    {"FeatureStat", COL_TYPE_TINYINT, 0, 0},
    {"FeatureValue", COL_TYPE_BLOB, 0, 0},
    {"featureIntegerOne", COL_TYPE_INTEGER, 0, 0},
    {"featureVarcharOne", COL_TYPE_VARCHAR, 0, 0},
};
const Col kFrequencyCols[] = {
    {"FrequencyId", COL_TYPE_INTEGER, kKey, 0},
    {"FrequencyFaceId", COL_TYPE_BIGINT, COL_ATTR_UNIQUE | kRef, 0},
    {"FrequencyGroupId", COL_TYPE_INTEGER, kRef, 0},
    {"FrequencyStartTime", COL_TYPE_INTEGER, 0, 0},
    {"FrequencyEndTime", COL_TYPE_INTEGER, 0, 0},
    {"Frequency", COL_TYPE_INTEGER, 0, 0},
    {"frequencyIntegerOne", COL_TYPE_INTEGER, 0, 0},
    {"frequencyIntegerTwo", COL_TYPE_INTEGER, 0, 0},
    {"frequencyVarcharOne", COL_TYPE_VARCHAR, 0, 0},
    {"frequencyVarcharTwo", COL_TYPE_VARCHAR, 0, 0},
};

template <size_t N>
std::vector<ColCfg> colsOf(const Col (&cols)[N], size_t from = 0, size_t to = N) {
    std::vector<ColCfg> out;
    for (size_t i = from; i < to && i < N; ++i)
        out.push_back(colCfg(cols[i].name, cols[i].type, cols[i].attr, cols[i].length));
    return out;
}

IndexCfg indexCfg(const char* name, const char* column) {
    IndexCfg idx{};
    copyText(idx.name, name, sizeof idx.name);
    copyText(idx.colNames[0], column, sizeof idx.colNames[0]);
    return idx;
}

ForeignKeyCfg foreignKey(const char* column, const char* table, const char* orgColumn) {
    ForeignKeyCfg key{};
    copyText(key.colName, column, sizeof key.colName);
    copyText(key.orgTable, table, sizeof key.orgTable);
    copyText(key.orgColName, orgColumn, sizeof key.orgColName);
    key.attr = FK_CASCADE;
    return key;
}

std::string idCondition(const char* column, uint64_t id) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%" PRIu64, column, id);
    return text;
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
    : m_directory(directory), m_fileName("ObjCfData.db") {}

CObjectCfDBOpt::~CObjectCfDBOpt() {
    for (ITable* t : {m_groupResult, m_faceResult, m_faceJoinedResult, m_featureResult,
                      m_groupInsert, m_faceInsert, m_likeInsert, m_featureInsert})
        if (t != nullptr) destroyTable(t);
    if (m_db) m_db->stop();
}

bool CObjectCfDBOpt::init() {
    std::lock_guard<std::mutex> lock(m_initLock);
    if (m_init) return true;
    if (m_tried) return false;
    m_tried = true;
    if (!createDataBase()) {
        APP_ERROR("database create failed. init failed. return\n");
        m_db = Component::TComPtr<IDBHelper>();
        return false;
    }
    m_init = true;
    countGroupSize();
    return true;
}

bool CObjectCfDBOpt::createDataBase() {
    const std::string dir = kv::cameraPath(m_directory);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        APP_LOG(6, "%s [%d] [%s] makeDirectory on Flash.\n", "ObjectCfDBOpt.cpp", __LINE__,
                "createDataBase");
        ::mkdir(dir.c_str(), 0777);
    }
    Json::Value pd;
    CAppDefinition::instance()->getValue("FaceRecognitionDB", pd);
    const unsigned maxGroupNum = jsonUInt(jsonMember(pd, "GroupNumber"));
    if (maxGroupNum == 0) {
        APP_ERROR("CObjectCfDBOpt createDataBase param maxGroupNum is 0.\n");
        return false;
    }
    APP_INFO("CObjectCfDBOpt() u_maxGroupNum:%u!\n", maxGroupNum);
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR("CObjectCfDBOpt createDataBase Not to save data on Flash or SDCard.\n");
        return false;
    }
    APP_LOG(6, "%s [%d] [%s] Use Flash.\n", "ObjectCfDBOpt.cpp", __LINE__, "createDataBase");

    std::vector<ColCfg> groupCols = colsOf(kGroupCols), faceCols = colsOf(kFaceCols),
                        likeCols = colsOf(kLikeCols), featureCols = colsOf(kFeatureCols),
                        frequencyCols = colsOf(kFrequencyCols);
    IndexCfg faceIdx[] = {indexCfg("FaceGroupId_Index", "FaceGroupId")};
    IndexCfg likeIdx[] = {indexCfg("LikeFaceId_Index", "LikeFaceId"),
                          indexCfg("LikeGroupId_Index", "LikeGroupId")};
    IndexCfg featureIdx[] = {indexCfg("ObjectId_Index", "ObjectId"),
                             indexCfg("ObjectGroupId_Index", "ObjectGroupId")};
    IndexCfg frequencyIdx[] = {indexCfg("FrequencyFaceId_Index", "FrequencyFaceId"),
                               indexCfg("FrequencyGroupId_Index", "FrequencyGroupId")};
    ForeignKeyCfg faceKeys[] = {foreignKey("FaceGroupId", kGroupTable, "GroupId")};
    ForeignKeyCfg likeKeys[] = {foreignKey("LikeFaceId", kFaceTable, "FaceId"),
                                foreignKey("LikeGroupId", kGroupTable, "GroupId")};
    ForeignKeyCfg featureKeys[] = {foreignKey("ObjectId", kFaceTable, "FaceId"),
                                   foreignKey("ObjectGroupId", kGroupTable, "GroupId")};
    ForeignKeyCfg frequencyKeys[] = {foreignKey("FrequencyFaceId", kFaceTable, "FaceId"),
                                     foreignKey("FrequencyGroupId", kGroupTable, "GroupId")};
    TableCfg tables[5] = {};
    auto table = [](TableCfg& t, const char* name, std::vector<ColCfg>& cols, IndexCfg* idx,
                    uint16_t idxNum, ForeignKeyCfg* keys, uint16_t keyNum) {
        copyText(t.name, name, sizeof t.name);
        t.colNum = static_cast<uint32_t>(cols.size());
        t.cols = cols.data();
        t.colindex = idx;
        t.indexNum = idxNum;
        t.foreignKey = keys;
        t.foreignKeyNum = keyNum;
    };
    table(tables[0], kGroupTable, groupCols, nullptr, 0, nullptr, 0);
    table(tables[1], kFaceTable, faceCols, faceIdx, 1, faceKeys, 1);
    table(tables[2], kLikeTable, likeCols, likeIdx, 2, likeKeys, 2);
    table(tables[3], kFeatureTable, featureCols, featureIdx, 2, featureKeys, 2);
    table(tables[4], kFrequencyTable, frequencyCols, frequencyIdx, 2, frequencyKeys, 2);

    const std::string path = filePath();
    DBCfg cfg{};
    copyText(cfg.mainPath, path.c_str(), sizeof cfg.mainPath);
    // No password: the library file is not page-encrypted.
    copyText(cfg.mainTable, kGroupTable, sizeof cfg.mainTable);
    cfg.rowLimit = maxGroupNum;
    cfg.pageSize = 1024;
    cfg.CacheNum = 1024;
    cfg.mainDbSize = 3407872;
    cfg.syncMode = 1;
    cfg.jourMode = 2;
    cfg.checkMode = 1;
    cfg.foreignKeyOff = 1;
    Component::TComPtr<IDBHelper> db = makeDBHelper(path.c_str());
    if (!db) {
        APP_ERROR("CObjectCfDBOpt getComponentInstance ptr is NULL! \n");
        return false;
    }
    int r = db->setDBCfg(&cfg);
    if (r < 0) {
        APP_ERROR("CObjectCfDBOpt setDBCfg failed %d\n", r);
        return false;
    }
    r = db->setTableCfg(tables, 5);
    if (r < 0) {
        APP_ERROR("CObjectCfDBOpt setTableCfg failed : [%d] \n", r);
        return false;
    }
    r = db->start();
    if (r < 0) {
        APP_ERROR("CObjectCfDBOpt start failed : [%d] \n", r);
        return false;
    }
    m_db = db;
    return true;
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
        if (i > 0)
            where += (std::strncmp(p, "limit", 5) == 0 || std::strncmp(p, "offset", 6) == 0)
                         ? " "
                         : " and ";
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
    return LibraryTables::query(*m_db.get(), result, from, where, bound);
}

int CObjectCfDBOpt::queryGroupData(const FaceQueryCondition* conds, int condCount,
                                   FaceGroupInfo* out, int count) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_groupLock);
    ITable* t = resultTable(m_groupResult, colsOf(kGroupCols, 0, 11),
                            static_cast<uint32_t>(std::max(count, 10)), "queryGroupData");
    if (t == nullptr) return -1;
    int rows = runQuery(t, kGroupTable, conds, condCount);
    if (rows < 0) return -1;
    int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        FaceGroupInfo& g = out[i];
        std::memset(&g, 0, sizeof g);
        g.GroupId = static_cast<uint32_t>(intCell(t, 0, r));
        copyCell(t, 1, r, g.GroupName, sizeof g.GroupName);
        copyCell(t, 2, r, g.GroupType, sizeof g.GroupType);
        g.GroupSize = static_cast<uint64_t>(intCell(t, 3, r));
        g.Scene = static_cast<int32_t>(intCell(t, 4, r));
        g.DataType = static_cast<int32_t>(intCell(t, 5, r));
        g.Channels = static_cast<int32_t>(intCell(t, 6, r));
        g.Persets = static_cast<int32_t>(intCell(t, 7, r));
        g.Similarity = static_cast<int32_t>(intCell(t, 8, r));
        copyCell(t, 9, r, g.TimeSection, sizeof g.TimeSection);
        copyCell(t, 10, r, g.GroupDetail, sizeof g.GroupDetail);
    }
    return n;
}

int CObjectCfDBOpt::queryFaceData(const FaceQueryCondition* conds, int condCount,
                                  FacePersonInfo* out, int count, bool joined) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_personLock);
    std::vector<ColCfg> cols = colsOf(kFaceCols, 0, 17);
    if (joined) {
        cols.push_back(colCfg("Name", COL_TYPE_VARCHAR));
        cols.push_back(colCfg("Address", COL_TYPE_VARCHAR));
        cols.push_back(colCfg("Algorithm", COL_TYPE_VARCHAR));
        cols.push_back(colCfg("ErrorCode", COL_TYPE_TINYINT));
        cols.push_back(colCfg("FeatureStat", COL_TYPE_TINYINT));
    }
    ITable* t = resultTable(joined ? m_faceJoinedResult : m_faceResult, cols,
                            static_cast<uint32_t>(std::max(count, 100)), "queryFaceData");
    if (t == nullptr) return -1;
    int rows = runQuery(t, joined ? joinExpression : kFaceTable, conds, condCount);
    if (rows < 0) return -1;
    int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        FacePersonInfo& p = out[i];
        std::memset(&p, 0, sizeof p);
        p.FaceId = static_cast<uint64_t>(intCell(t, 0, r));
        p.GroupId = static_cast<uint32_t>(intCell(t, 1, r));
        p.UID = static_cast<uint64_t>(intCell(t, 2, r));
        p.Age = static_cast<uint8_t>(intCell(t, 4, r));
        p.ArgFS = static_cast<uint8_t>(intCell(t, 5, r));
        p.Packed = personPacked(
            static_cast<uint8_t>(intCell(t, 3, r)), static_cast<uint8_t>(intCell(t, 6, r)),
            static_cast<uint8_t>(intCell(t, 13, r)), static_cast<uint8_t>(intCell(t, 14, r)));
        copyCell(t, 7, r, p.IdNum, sizeof p.IdNum);
        p.Birthday = static_cast<uint64_t>(intCell(t, 8, r));
        p.FaceType = static_cast<uint8_t>(intCell(t, 9, r));
        copyCell(t, 10, r, p.Country, sizeof p.Country);
        copyCell(t, 11, r, p.Province, sizeof p.Province);
        copyCell(t, 12, r, p.City, sizeof p.City);
        copyCell(t, 15, r, p.ImagePath, sizeof p.ImagePath);
        copyCell(t, 16, r, p.Comment, sizeof p.Comment);
        if (joined) {
            copyCell(t, 17, r, p.Name, sizeof p.Name);
            copyCell(t, 18, r, p.Address, sizeof p.Address);
            copyCell(t, 19, r, p.Algorithm, sizeof p.Algorithm);
            p.ErrorCode = static_cast<uint8_t>(intCell(t, 20, r));
            p.FeatureStat = static_cast<uint32_t>(intCell(t, 21, r));
        }
    }
    return n;
}

int CObjectCfDBOpt::queryFeatureData(const FaceQueryCondition* conds, int condCount,
                                     FaceFeatureInfo* out, int count) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_featureLock);
    std::vector<ColCfg> cols = {colCfg("ID", COL_TYPE_INTEGER),
                                colCfg("ObjectId", COL_TYPE_BIGINT),
                                colCfg("ObjectGroupId", COL_TYPE_INTEGER),
                                colCfg("ObjectScene", COL_TYPE_INTEGER),
                                colCfg("Algorithm", COL_TYPE_VARCHAR),
                                colCfg("ErrorCode", COL_TYPE_TINYINT),
                                colCfg("FeatureStat", COL_TYPE_TINYINT),
                                colCfg("FeatureValue", COL_TYPE_BLOB)};
    ITable* t = resultTable(m_featureResult, cols, static_cast<uint32_t>(std::max(count, 100)),
                            "queryFeatureData");
    if (t == nullptr) return -1;
    int rows = runQuery(t, kFeatureTable, conds, condCount);
    if (rows < 0) return -1;
    int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        FaceFeatureInfo& f = out[i];
        Memory::CPacket* packet = f.Feature;
        std::memset(&f, 0, sizeof f);
        f.Feature = packet;
        f.ID = static_cast<uint64_t>(intCell(t, 0, r));
        f.ObjectId = static_cast<uint64_t>(intCell(t, 1, r));
        f.ObjectGroupId = static_cast<uint32_t>(intCell(t, 2, r));
        f.ObjectScene = static_cast<uint32_t>(intCell(t, 3, r));
        copyCell(t, 4, r, f.Algorithm, sizeof f.Algorithm);
        f.ErrorCode = static_cast<uint8_t>(intCell(t, 5, r));
        f.FeatureStat = static_cast<uint8_t>(intCell(t, 6, r));
        if (packet != nullptr) t->getData(7, r, *packet);
    }
    return n;
}

bool CObjectCfDBOpt::queryCountOpt(const char* expression, const FaceQueryCondition* conds,
                                   int condCount, const char* from, int64_t& value) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return false;
    }
    std::vector<ColCfg> cols = {colCfg(expression, COL_TYPE_BIGINT)};
    ITable* t = makeTable(cols, 1, "queryCountOpt");
    if (t == nullptr) return false;
    int rows = runQuery(t, from, conds, condCount);
    bool ok = rows >= 1;
    if (ok)
        value = intCell(t, 0, 0);
    else
        APP_ERROR("%s queryCountOpt query is failed ,ret : %d \n", from, rows);
    destroyTable(t);
    return ok;
}

bool CObjectCfDBOpt::insertTableData(const char* table, ITable* rows, uint64_t& newId) {
    if (rows->getDataRowNum() != 1) {
        APP_ERROR("%s  insertTableData Row Num more than one!\n", table);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    int r = m_db->insert(table, rows, failed, &id);
    if (!failed.empty()) {
        for (int code : failed) APP_ERROR("insertTableData insert failed ret:%d \n", code);
        APP_ERROR("%s insertTableData insert failed !\n", table);
        return false;
    }
    if (r <= 0) {
        APP_ERROR("%s insertTableData insert ret:%d !\n", table, r);
        return false;
    }
    newId = static_cast<uint64_t>(id);
    return true;
}

bool CObjectCfDBOpt::insertGroupData(const FaceGroupInfo& g, uint64_t& newId) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_groupLock);
    if (m_groupInsert == nullptr)
        m_groupInsert = makeTable(colsOf(kGroupCols, 1, 11), 1, "insertGroupData");
    ITable* t = m_groupInsert;
    if (t == nullptr) return false;
    t->reset();
    char name[sizeof g.GroupName], type[sizeof g.GroupType], section[sizeof g.TimeSection],
        detail[sizeof g.GroupDetail];
    copyText(name, g.GroupName, sizeof name);
    copyText(type, g.GroupType, sizeof type);
    copyText(section, g.TimeSection, sizeof section);
    copyText(detail, g.GroupDetail, sizeof detail);
    t->appendData(0, name);
    t->appendData(1, type);
    t->appendData(2, static_cast<int64_t>(g.GroupSize));
    t->appendData(3, static_cast<int>(g.Scene));
    t->appendData(4, static_cast<int>(g.DataType));
    t->appendData(5, static_cast<int>(g.Channels));
    t->appendData(6, static_cast<int>(g.Persets));
    t->appendData(7, static_cast<int>(g.Similarity));
    t->appendData(8, section);
    t->appendData(9, detail);
    t->finishOneLine();
    return insertTableData(kGroupTable, t, newId);
}

bool CObjectCfDBOpt::insertFaceData(const FacePersonInfo& p, uint64_t& newId) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_personLock);
    if (m_faceInsert == nullptr)
        m_faceInsert = makeTable(colsOf(kFaceCols, 1, 17), 1, "insertFaceData");
    ITable* t = m_faceInsert;
    if (t == nullptr) return false;
    t->reset();
    char idNum[sizeof p.IdNum], country[sizeof p.Country], province[sizeof p.Province],
        city[sizeof p.City], image[sizeof p.ImagePath], comment[sizeof p.Comment];
    copyText(idNum, p.IdNum, sizeof idNum);
    copyText(country, p.Country, sizeof country);
    copyText(province, p.Province, sizeof province);
    copyText(city, p.City, sizeof city);
    copyText(image, p.ImagePath, sizeof image);
    copyText(comment, p.Comment, sizeof comment);
    if (!t->appendData(0, static_cast<int>(p.GroupId)))
        APP_ERROR("appendFaceData appendData groupId is falied!\n");
    if (!t->appendData(1, static_cast<int64_t>(p.UID)))
        APP_ERROR("appendFaceData appendData uid is falied!\n");
    t->appendData(2, static_cast<int>(personSex(p.Packed)));
    t->appendData(3, static_cast<int>(p.Age));
    t->appendData(4, static_cast<int>(p.ArgFS));
    t->appendData(5, static_cast<int>(personCertType(p.Packed)));
    t->appendData(6, idNum);
    t->appendData(7, static_cast<int64_t>(p.Birthday));
    t->appendData(8, static_cast<int>(p.FaceType));
    t->appendData(9, country);
    t->appendData(10, province);
    t->appendData(11, city);
    t->appendData(12, static_cast<int>(personCustomType(p.Packed)));
    t->appendData(13, static_cast<int>(personImportant(p.Packed)));
    t->appendData(14, image);
    t->appendData(15, comment);
    t->finishOneLine();
    if (!insertTableData(kFaceTable, t, newId)) return false;
    // A failed second insert leaves the person row in place, as the two are not one transaction.
    return insertFaceLikeData(p, newId);
}

bool CObjectCfDBOpt::insertFaceLikeData(const FacePersonInfo& p, uint64_t faceId) {
    std::lock_guard<std::mutex> lock(m_personLikeLock);
    if (m_likeInsert == nullptr)
        m_likeInsert = makeTable(colsOf(kLikeCols, 1, 5), 1, "insertFaceLikeData");
    ITable* t = m_likeInsert;
    if (t == nullptr) return false;
    t->reset();
    char name[sizeof p.Name], address[sizeof p.Address];
    copyText(name, p.Name, sizeof name);
    copyText(address, p.Address, sizeof address);
    t->appendData(0, static_cast<int64_t>(faceId));
    t->appendData(1, static_cast<int>(p.GroupId));
    t->appendData(2, name);
    t->appendData(3, address);
    t->finishOneLine();
    uint64_t likeId = 0;
    return insertTableData(kLikeTable, t, likeId);
}

bool CObjectCfDBOpt::insertFeatureData(const FaceFeatureInfo& f, uint64_t& newId) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_featureLock);
    if (m_featureInsert == nullptr) {
        std::vector<ColCfg> cols = {
            colCfg("ObjectId", COL_TYPE_BIGINT),     colCfg("ObjectGroupId", COL_TYPE_INTEGER),
            colCfg("ObjectScene", COL_TYPE_INTEGER), colCfg("Algorithm", COL_TYPE_VARCHAR),
            colCfg("ErrorCode", COL_TYPE_TINYINT),   colCfg("FeatureStat", COL_TYPE_TINYINT),
            colCfg("FeatureValue", COL_TYPE_BLOB)};
        m_featureInsert = makeTable(cols, 1, "insertFeatureData");
    }
    ITable* t = m_featureInsert;
    if (t == nullptr) return false;
    t->reset();
    char algorithm[sizeof f.Algorithm];
    copyText(algorithm, f.Algorithm, sizeof algorithm);
    t->appendData(0, static_cast<int64_t>(f.ObjectId));
    t->appendData(1, static_cast<int>(f.ObjectGroupId));
    t->appendData(2, static_cast<int>(f.ObjectScene));
    t->appendData(3, algorithm);
    t->appendData(4, static_cast<int>(f.ErrorCode));
    t->appendData(5, static_cast<int>(f.FeatureStat));
    Memory::CPacket empty = makePacket(nullptr, 0);
    t->appendData(6, f.Feature != nullptr ? *f.Feature : empty);
    t->finishOneLine();
    if (!insertTableData(kFeatureTable, t, newId)) return false;
    updateGroupSize(f.ObjectGroupId, 1);
    return true;
}

int CObjectCfDBOpt::removeTableData(const char* table, const char* where) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return -1;
    }
    int r = m_db->remove(table, where, nullptr);
    if (r < 1) APP_LOG(4, "removeTableData %s remove data is falied ：[%d] \n", table, r);
    return r;
}

bool CObjectCfDBOpt::modifyTableData(const char* table, const char* where,
                                     const std::vector<FaceModItem>& items) {
    if (!m_init) {
        APP_ERROR("database is not init. return\n");
        return false;
    }
    if (items.empty()) {
        APP_ERROR("%s , %s modInfo or modNum is NULL,table is : %s !\n", "ObjectCfDBOpt.cpp",
                  "modifyTableData", table);
        return false;
    }
    const int r = LibraryTables::modify(*m_db.get(), table, where, items);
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
        makeFaceCondition(cond, idCondition("FaceGroupId", groups[i].GroupId).c_str());
        int64_t size = 0;
        std::vector<FaceModItem> items(1);
        items[0].column = "GroupSize";
        items[0].type = 2;
        bool ok = queryCountOpt("count(FaceGroupId)", &cond, 1, joinExpression, size);
        items[0].integer = size;
        if (!ok ||
            !modifyTableData(kGroupTable, idCondition("GroupId", groups[i].GroupId).c_str(), items))
            APP_ERROR("countGroupSize failed groupId : %u !\n", groups[i].GroupId);
    }
}

void CObjectCfDBOpt::updateGroupSize(uint32_t groupId, int64_t delta) {
    std::lock_guard<std::mutex> lock(m_groupSizeLock);
    FaceQueryCondition cond{};
    makeFaceCondition(cond, idCondition("GroupId", groupId).c_str());
    FaceGroupInfo group{};
    if (queryGroupData(&cond, 1, &group, 1) != 1) return;
    std::vector<FaceModItem> items(1);
    items[0].column = "GroupSize";
    items[0].type = 2;
    items[0].integer = static_cast<int64_t>(group.GroupSize) + delta;
    if (!modifyTableData(kGroupTable, idCondition("GroupId", groupId).c_str(), items))
        APP_ERROR("updateGroupSize failed groupId : %u !\n", groupId);
}

}  // namespace Intelli
}  // namespace Zorvan
