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
#include "app/infra/Packet.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;
using namespace LibraryTables;

namespace {

const char kGroupTable[] = "GroupInfoTable";
const char kSuitTable[] = "WorkSuitInfoTable";
const char kFeatureTable[] = "FeatureValueTable";
enum : uint16_t { kRef = 0x08, kKey = COL_ATTR_PRIMARY | COL_ATTR_AUTOINC };

std::vector<ColCfg> groupCols() {
    return {colCfg("GroupId", COL_TYPE_INTEGER, kKey),
            colCfg("GroupName", COL_TYPE_VARCHAR, COL_ATTR_NOT_NULL, 128),
            colCfg("cutoutPolicy", COL_TYPE_INTEGER),
            colCfg("GroupType", COL_TYPE_VARCHAR, 0, 16),
            colCfg("GroupSize", COL_TYPE_BIGINT),
            colCfg("Channels", COL_TYPE_INTEGER),
            colCfg("Similarity", COL_TYPE_INTEGER),
            colCfg("GroupDetail", COL_TYPE_VARCHAR, 0, 128)};
}
std::vector<ColCfg> suitCols() {
    return {colCfg("WorkSuitId", COL_TYPE_INTEGER, kKey),
            colCfg("WorkSuitGroupId", COL_TYPE_INTEGER, kRef),
            colCfg("UID", COL_TYPE_INTEGER),
            colCfg("ImagePath", COL_TYPE_VARCHAR, 0, 128),
            colCfg("SourceUID", COL_TYPE_VARCHAR, 0, 64),
            colCfg("SourceFileName", COL_TYPE_VARCHAR, 0, 64)};
}
std::vector<ColCfg> featureCols() {
    return {colCfg("FeatureId", COL_TYPE_INTEGER, kKey),
            colCfg("ObjectId", COL_TYPE_INTEGER, COL_ATTR_UNIQUE | kRef),
            colCfg("ObjectGroupId", COL_TYPE_BIGINT, kRef),
            colCfg("Algorithm", COL_TYPE_VARCHAR, 0, 32),
            colCfg("ErrorCode", COL_TYPE_TINYINT),
            colCfg("FeatureStat", COL_TYPE_TINYINT),
            colCfg("FeatureValue", COL_TYPE_BLOB)};
}

std::vector<ColCfg> slice(const std::vector<ColCfg>& cols, size_t from) {
    return std::vector<ColCfg>(cols.begin() + static_cast<long>(from), cols.end());
}

std::string idWhere(const char* column, uint64_t id) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%" PRIu64, column, id);
    return text;
}

FaceModItem intItem(const char* column, int64_t value, uint16_t type = 1) {
    FaceModItem item;
    item.column = column;
    item.type = type;
    item.integer = value;
    return item;
}

FaceModItem textItem(const char* column, const char* text, size_t capacity) {
    FaceModItem item;
    item.column = column;
    item.type = 4;
    item.text.assign(text, strnlen(text, capacity));
    return item;
}

uint32_t g_suitCapacity = 100;
std::mutex g_capacityLock;

bool insertRow(IDBHelper& db, const char* table, ITable* rows, uint64_t& newId) {
    if (rows->getDataRowNum() != 1) {
        APP_ERROR("[%s] Row Num more than one. tabname=%s\n", "insertTableData", table);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    const int r = db.insert(table, rows, failed, &id);
    if (!failed.empty()) {
        APP_ERROR("[%s] insert %s failed num=%zu \n", "insertTableData", table, failed.size());
        return false;
    }
    if (r <= 0) {
        APP_ERROR("[%s] insert %s failed. ret=%d \n", "insertTableData", table, r);
        return false;
    }
    newId = static_cast<uint64_t>(id);
    return true;
}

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
    : m_directory(directory), m_fileName("WorkSuitCompData.db") {}

CWorkSuitCompDBOpt::~CWorkSuitCompDBOpt() {
    for (ITable* t : {m_groupResult, m_suitResult, m_featureResult})
        if (t != nullptr) destroyTable(t);
    if (m_db) m_db->stop();
}

bool CWorkSuitCompDBOpt::init() {
    std::lock_guard<std::mutex> lock(m_initLock);
    if (m_init) return true;
    if (m_tried) return false;
    m_tried = true;
    if (!createDataBase()) {
        APP_ERROR("[%s] database create failed. init failed. return\n", "init");
        m_db = Component::TComPtr<IDBHelper>();
        return false;
    }
    m_init = true;
    countGroupSize();
    return true;
}

bool CWorkSuitCompDBOpt::createDataBase() {
    const std::string dir = kv::cameraPath(m_directory);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        APP_LOG(6, "[%s] makeDirectory on Flash.\n", "createDataBase");
        std::filesystem::create_directories(dir, ec);
    }
    Json::Value pd;
    CAppDefinition::instance()->getValue("WorkSuitCompareDB", pd);
    const unsigned maxGroupNum = jsonUInt(jsonMember(pd, "GroupNumber"));
    if (maxGroupNum == 0) {
        APP_ERROR("[%s] createDataBase param maxGroupNum is 0.\n", "createDataBase");
        return false;
    }
    APP_INFO("[%s] u_maxGroupNum:%u!\n", "createDataBase", maxGroupNum);
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR("[%s] createDataBase Not to save data on Flash or SDCard.\n", "createDataBase");
        return false;
    }
    APP_LOG(6, "[%s] Use Flash.\n", "createDataBase");
    std::vector<ColCfg> groups = groupCols(), suits = suitCols(), features = featureCols();
    IndexCfg suitIdx[1] = {};
    copyText(suitIdx[0].name, "WorkSuitGroupId_Index", sizeof suitIdx[0].name);
    copyText(suitIdx[0].colNames[0], "WorkSuitGroupId", sizeof suitIdx[0].colNames[0]);
    IndexCfg featureIdx[2] = {};
    copyText(featureIdx[0].name, "ObjectId_Index", sizeof featureIdx[0].name);
    copyText(featureIdx[0].colNames[0], "ObjectId", sizeof featureIdx[0].colNames[0]);
    copyText(featureIdx[1].name, "ObjectGroupId_Index", sizeof featureIdx[1].name);
    copyText(featureIdx[1].colNames[0], "ObjectGroupId", sizeof featureIdx[1].colNames[0]);
    auto key = [](const char* col, const char* table, const char* org) {
        ForeignKeyCfg k{};
        copyText(k.colName, col, sizeof k.colName);
        copyText(k.orgTable, table, sizeof k.orgTable);
        copyText(k.orgColName, org, sizeof k.orgColName);
        k.attr = FK_CASCADE;
        return k;
    };
    ForeignKeyCfg suitKeys[] = {key("WorkSuitGroupId", kGroupTable, "GroupId")};
    ForeignKeyCfg featureKeys[] = {key("ObjectId", kSuitTable, "WorkSuitId"),
                                   key("ObjectGroupId", kGroupTable, "GroupId")};
    TableCfg tables[3] = {};
    copyText(tables[0].name, kGroupTable, sizeof tables[0].name);
    tables[0].colNum = static_cast<uint32_t>(groups.size());
    tables[0].cols = groups.data();
    copyText(tables[1].name, kSuitTable, sizeof tables[1].name);
    tables[1].colNum = static_cast<uint32_t>(suits.size());
    tables[1].cols = suits.data();
    tables[1].colindex = suitIdx;
    tables[1].indexNum = 1;
    tables[1].foreignKey = suitKeys;
    tables[1].foreignKeyNum = 1;
    copyText(tables[2].name, kFeatureTable, sizeof tables[2].name);
    tables[2].colNum = static_cast<uint32_t>(features.size());
    tables[2].cols = features.data();
    tables[2].colindex = featureIdx;
    tables[2].indexNum = 2;
    tables[2].foreignKey = featureKeys;
    tables[2].foreignKeyNum = 2;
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
        APP_ERROR("[%s] getComponentInstance ptr is NULL! \n", "createDataBase");
        return false;
    }
    int r = db->setDBCfg(&cfg);
    if (r < 0) {
        APP_ERROR("[%s] setDBCfg failed %d\n", "createDataBase", r);
        return false;
    }
    r = db->setTableCfg(tables, 3);
    if (r < 0) {
        APP_ERROR("[%s] setTableCfg failed : [%d] \n", "createDataBase", r);
        return false;
    }
    r = db->start();
    if (r < 0) {
        APP_ERROR("[%s] start failed : [%d] \n", "createDataBase", r);
        return false;
    }
    m_db = db;
    return true;
}

int CWorkSuitCompDBOpt::queryGroupData(const WorkSuitWhere& where, WorkSuitGroupInfo* out,
                                       int count) {
    APP_INFO("CWorkSuitCompDBOpt::queryGroupData\n");
    if (!m_init) {
        APP_ERROR("[%s] database is not init. return\n", "queryGroupData");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_groupLock);
    ITable* t = resultTable(m_groupResult, groupCols(), static_cast<uint32_t>(std::max(count, 10)),
                            "createOptTable");
    if (t == nullptr) return -1;
    const int rows = query(*m_db.get(), t, kGroupTable, where.text, where.bound);
    if (rows < 0) return rows;
    const int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        WorkSuitGroupInfo& g = out[i];
        std::memset(&g, 0, sizeof g);
        g.GroupId = static_cast<uint64_t>(intCell(t, 0, r));
        copyCell(t, 1, r, g.GroupName, sizeof g.GroupName);
        g.cutoutPolicy = static_cast<int32_t>(intCell(t, 2, r));
        copyCell(t, 3, r, g.GroupType, sizeof g.GroupType);
        g.GroupSize = static_cast<uint64_t>(intCell(t, 4, r));
        g.Channels = static_cast<int32_t>(intCell(t, 5, r));
        g.Similarity = static_cast<uint8_t>(intCell(t, 6, r));
        copyCell(t, 7, r, g.GroupDetail, sizeof g.GroupDetail);
    }
    return n;
}

int CWorkSuitCompDBOpt::queryWorkSuitData(const WorkSuitWhere& where, WorkSuitInfo* out,
                                          int count) {
    if (!m_init) {
        APP_ERROR("[%s] database is not init. return\n", "queryWorkSuitData");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    uint32_t capacity;
    {
        std::lock_guard<std::mutex> capacityLock(g_capacityLock);
        if (static_cast<uint32_t>(count) > g_suitCapacity)
            g_suitCapacity = static_cast<uint32_t>(count);
        capacity = g_suitCapacity;
    }
    std::vector<ColCfg> cols = suitCols();
    cols.push_back(colCfg("Algorithm", COL_TYPE_VARCHAR));
    cols.push_back(colCfg("ErrorCode", COL_TYPE_TINYINT));
    cols.push_back(colCfg("FeatureStat", COL_TYPE_TINYINT));
    ITable* t = resultTable(m_suitResult, cols, capacity, "queryWorkSuitData");
    if (t == nullptr) return -1;
    const int rows = query(*m_db.get(), t, joinExpression, where.text, where.bound);
    if (rows < 0) return rows;
    const int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        WorkSuitInfo& s = out[i];
        std::memset(&s, 0, sizeof s);
        s.WorkSuitId = static_cast<uint64_t>(intCell(t, 0, r));
        s.GroupId = static_cast<uint64_t>(intCell(t, 1, r));
        s.UID = static_cast<uint64_t>(intCell(t, 2, r));
        copyCell(t, 3, r, s.ImagePath, sizeof s.ImagePath);
        copyCell(t, 4, r, s.SourceUID, sizeof s.SourceUID);
        copyCell(t, 5, r, s.SourceFileName, sizeof s.SourceFileName);
        copyCell(t, 6, r, s.Algorithm, sizeof s.Algorithm);
        s.FeatureErrCode = static_cast<uint8_t>(intCell(t, 7, r));
        s.FeatureStat = static_cast<uint8_t>(intCell(t, 8, r));
    }
    return n;
}

int CWorkSuitCompDBOpt::queryFeatureData(const WorkSuitWhere& where, WorkSuitFeatureInfo* out,
                                         int count) {
    if (!m_init) {
        APP_ERROR("[%s] database is not init. return\n", "queryFeatureData");
        return -1;
    }
    if (out == nullptr || count <= 0) return -1;
    std::lock_guard<std::mutex> lock(m_featureLock);
    ITable* t = resultTable(m_featureResult, featureCols(),
                            static_cast<uint32_t>(std::max(count, 100)), "queryFeatureData");
    if (t == nullptr) return -1;
    const int rows = query(*m_db.get(), t, kFeatureTable, where.text, where.bound);
    if (rows < 0) return rows;
    const int n = std::min(rows, count);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<uint32_t>(i);
        WorkSuitFeatureInfo& f = out[i];
        Memory::CPacket* packet = f.Feature;
        std::memset(&f, 0, sizeof f);
        f.Feature = packet;
        f.FeatureId = static_cast<uint64_t>(intCell(t, 0, r));
        f.ObjectId = static_cast<uint64_t>(intCell(t, 1, r));
        f.ObjectGroupId = static_cast<uint64_t>(intCell(t, 2, r));
        copyCell(t, 3, r, f.Algorithm, sizeof f.Algorithm);
        f.ErrorCode = static_cast<uint8_t>(intCell(t, 4, r));
        f.FeatureStat = static_cast<uint8_t>(intCell(t, 5, r));
        if (packet != nullptr) t->getData(6, r, *packet);
    }
    return n;
}

bool CWorkSuitCompDBOpt::queryCountOpt(const char* expression, const WorkSuitWhere& where,
                                       const char* from, int64_t& value) {
    if (!m_init) {
        APP_ERROR("[%s] database is not init. return\n", "queryCountOpt");
        return false;
    }
    ITable* t = makeTable({colCfg(expression, COL_TYPE_BIGINT)}, 1, "queryCountOpt");
    if (t == nullptr) return false;
    const int rows = query(*m_db.get(), t, from, where.text, where.bound);
    if (rows == 1) value = intCell(t, 0, 0);
    destroyTable(t);
    if (rows < 0) APP_ERROR("[%s] Query [%s] failed. ret=%d\n", "queryCountOpt", from, rows);
    return rows >= 0;
}

bool CWorkSuitCompDBOpt::insertGroupData(const WorkSuitGroupInfo& g, uint64_t& newId) {
    if (!m_init) return false;
    std::lock_guard<std::mutex> lock(m_groupLock);
    ITable* t = makeTable(slice(groupCols(), 1), 1, "insertGroupData");
    if (t == nullptr) return false;
    char name[sizeof g.GroupName], type[sizeof g.GroupType], detail[sizeof g.GroupDetail];
    copyText(name, g.GroupName, sizeof name);
    copyText(type, g.GroupType, sizeof type);
    copyText(detail, g.GroupDetail, sizeof detail);
    t->appendData(0, name);
    t->appendData(1, static_cast<int>(g.cutoutPolicy));
    t->appendData(2, type);
    t->appendData(3, static_cast<int64_t>(g.GroupSize));
    t->appendData(4, static_cast<int>(g.Channels));
    t->appendData(5, static_cast<int>(g.Similarity));
    t->appendData(6, detail);
    t->finishOneLine();
    const bool ok = insertRow(*m_db.get(), kGroupTable, t, newId);
    destroyTable(t);
    return ok;
}

bool CWorkSuitCompDBOpt::insertWorkSuitData(const WorkSuitInfo& s, uint64_t& newId) {
    if (!m_init) return false;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    ITable* t = makeTable(slice(suitCols(), 1), 1, "insertWorkSuitData");
    if (t == nullptr) return false;
    char image[sizeof s.ImagePath], source[sizeof s.SourceUID], file[sizeof s.SourceFileName];
    copyText(image, s.ImagePath, sizeof image);
    copyText(source, s.SourceUID, sizeof source);
    copyText(file, s.SourceFileName, sizeof file);
    t->appendData(0, static_cast<int>(s.GroupId));
    t->appendData(1, static_cast<int>(s.UID));
    t->appendData(2, image);
    t->appendData(3, source);
    t->appendData(4, file);
    t->finishOneLine();
    const bool ok = insertRow(*m_db.get(), kSuitTable, t, newId);
    destroyTable(t);
    return ok;
}

bool CWorkSuitCompDBOpt::insertFeatureData(const WorkSuitFeatureInfo& f, uint64_t& newId) {
    if (!m_init) return false;
    std::lock_guard<std::mutex> lock(m_workSuitLock);
    ITable* t = makeTable(slice(featureCols(), 1), 1, "insertFeatureData");
    if (t == nullptr) return false;
    char algorithm[sizeof f.Algorithm];
    copyText(algorithm, f.Algorithm, sizeof algorithm);
    t->appendData(0, static_cast<int>(f.ObjectId));
    t->appendData(1, static_cast<int64_t>(f.ObjectGroupId));
    t->appendData(2, algorithm);
    t->appendData(3, static_cast<int>(f.ErrorCode));
    t->appendData(4, static_cast<int>(f.FeatureStat));
    Memory::CPacket empty = makePacket(nullptr, 0);
    t->appendData(5, f.Feature != nullptr ? *f.Feature : empty);
    t->finishOneLine();
    const bool ok = insertRow(*m_db.get(), kFeatureTable, t, newId);
    destroyTable(t);
    if (ok) updateGroupSize(f.ObjectGroupId, 1);
    return ok;
}

int CWorkSuitCompDBOpt::removeTableData(const char* table, const char* where) {
    if (!m_init) return -1;
    const int r = m_db->remove(table, where, nullptr);
    if (r < 0)
        APP_ERROR("[%s] %s remove data is falied \xef\xbc\x9a[%d] \n", "removeTableData", table, r);
    return r;
}

bool CWorkSuitCompDBOpt::modifyTableData(const char* table, const char* where,
                                         const std::vector<FaceModItem>& items) {
    if (!m_init) return false;
    if (items.empty()) {
        APP_ERROR("[%s] ModInfo or modNum is NULL,table is : %s !\n", "modifyTableData", table);
        return false;
    }
    const int r = LibraryTables::modify(*m_db.get(), table, where, items);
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
    auto take = [&](const char* key, uint32_t& value, uint32_t scale, const char* label) {
        if (!jsonMember(pd, key).isUInt()) return;
        value = pd[key].asUInt() * scale;
        APP_INFO("[%s] %s:%u!\n", "CWorkSuitCompDBServer", label, value);
    };
    take("ImportBigNumber", m_maxImportBigNum, 1, "s_maxImportBigNum");
    take("GroupNumber", m_maxGroupNum, 1, "s_maxGroupNum");
    take("WorkSuitNumber", m_maxWorkSuitNum, 1, "s_maxWorkSuitNum");
    take("PictureSize", m_maxPictureSize, 1024, "s_maxPictureSize");
    take("PicBufferSize", m_maxPicBufferSize, 1, "m_maxPicBufferSize");
    take("WorkSuitSimilarity", m_workSuitSimilarity, 1, "WorkSuitSimilarity");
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
    if (f.Feature != nullptr) {
        FaceModItem blob;
        blob.column = "FeatureValue";
        blob.type = 5;
        blob.blob = f.Feature->getBuffer();
        blob.blobLength = static_cast<uint32_t>(f.Feature->getLength());
        items.push_back(blob);
    }
    char where[128];
    std::snprintf(where, sizeof where, "ObjectId=%" PRIu64 " and ObjectGroupId=%" PRIu64,
                  f.ObjectId, f.ObjectGroupId);
    return m_opt->modifyTableData(kFeatureTable, where, items);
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
    // DELETE takes no limit here: the first n rows are named by their row ids.
    char where[192];
    std::snprintf(where, sizeof where,
                  "rowid in (select rowid from WorkSuitInfoTable where WorkSuitGroupId=%" PRIu64
                  " limit %u)",
                  groupId, n);
    const int removed = m_opt->removeTableData(kSuitTable, where);
    if (removed < 0) return false;
    if (removed > 0) m_opt->updateGroupSize(groupId, -removed);
    return true;
}

bool CWorkSuitCompDBServer::removeFeatureData(uint64_t workSuitId) {
    return m_opt->removeTableData(kFeatureTable, idWhere("ObjectId", workSuitId).c_str()) >= 0;
}

bool CWorkSuitCompDBServer::removeGroupFeatures(uint64_t groupId, uint32_t n) {
    char where[192];
    std::snprintf(where, sizeof where,
                  "rowid in (select rowid from FeatureValueTable where ObjectGroupId=%" PRIu64
                  " limit %u)",
                  groupId, n);
    return m_opt->removeTableData(kFeatureTable, where) >= 0;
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
    where.text = idWhere("ObjectGroupId", groupId) + " and " + idWhere("ObjectId", workSuitId);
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
