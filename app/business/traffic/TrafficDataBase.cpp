#include "app/business/traffic/TrafficDataBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/Time.h"

namespace fs = std::filesystem;

namespace Zorvan {
namespace Intelli {

namespace {

struct ColumnRow {
    const char* name;
    unsigned type;
};

const char* const kColumnTypes[] = {"integer",     "varchar(20)", "float",       "datetime",
                                    "varchar(16)", "varchar(32)", "varchar(64)", "varchar(256)"};

const ColumnRow kTrafficCarColumns[] = {
    {"GroupID", 0},       {"PlateNumber", 4},  {"PlateColor", 4},   {"VehicleLogo", 5},
    {"VehicleSeries", 6}, {"VehicleType", 4},  {"VehicleColor", 4}, {"Event", 5},
    {"EventCode", 4},     {"EventDate", 0},    {"EventTime", 0},    {"EventScene", 5},
    {"MachineName", 5},   {"Md5", 5},          {"Type", 0},         {"FilePath", 7},
    {"Length", 0},        {"CountInGroup", 0}, {"IndexInGroup", 0}, {"Channel", 0},
    {"TaskType", 0},
};

const ColumnRow kFlowStatColumns[] = {
    {"StatisticsTime", 0},
    {"Period", 0},
    {"JamState", 1},
    {"EventDate", 0},
    {"Channel", 0},
    {"Lane", 0},
    {"Vehicles", 0},
    {"AverageSpeed", 2},
    {"TimeOccupyRatio", 2},
    {"SpaceOccupyRatio", 2},
    {"SpaceHeadway", 2},
    {"TimeHeadway", 2},
    {"BackOfQueue", 2},
    {"FinalVehicleDist", 2},
    {"CreateTime", 0},
    {"PresetID", 0},
    {"PassengerCarVehicles", 0},
    {"NormalTankTrunkVehicles", 0},
    {"SuctionSewageTruckVehicles", 0},
    {"PowerLotVehicleVehicles", 0},
    {"MachineshopTruckVehicles", 0},
    {"TractorVehicles", 0},
    {"FireEngineVehicles", 0},
    {"WateringCarVehicles", 0},
    {"AmbulanceVehicles", 0},
    {"PoliceVehicles", 0},
    {"TaxiVehicles", 0},
    {"LargeTruckVehicles", 0},
    {"MidTruckVehicles", 0},
    {"SaloonCarVehicles", 0},
    {"MicrobusVehicles", 0},
    {"MicroTruckVehicles", 0},
    {"TricycleVehicles", 0},
    {"MotorcycleVehicles", 0},
    {"PasserbyVehicles", 0},
    {"BusVehicles", 0},
    {"MPVVehicles", 0},
    {"MidPassengerCarVehicles", 0},
    {"MiniCarriageVehicles", 0},
    {"PickupVehicles", 0},
    {"SUVVehicles", 0},
    {"SuvMpvVehicles", 0},
    {"TankCarVehicles", 0},
    {"DregsCarVehicles", 0},
    {"ConcreteMixerTruckVehicles", 0},
    {"OilTankTruckVehicles", 0},
    {"UnknownVehicles", 0},
};

const char* const kFlowStatScene = "TrafficFlowStat";

template <size_t N>
const ColumnRow* columnsEnd(const ColumnRow (&rows)[N]) {
    return rows + N;
}

// The scene's columns after "Id".
void sceneColumns(const std::string& scene, const ColumnRow*& begin, const ColumnRow*& end) {
    if (scene == kFlowStatScene) {
        begin = kFlowStatColumns;
        end = columnsEnd(kFlowStatColumns);
    } else {
        begin = kTrafficCarColumns;
        end = columnsEnd(kTrafficCarColumns);
    }
}

Json::Value idColumn() {
    Json::Value id(Json::objectValue);
    id["ColumnName"] = "Id";
    id["ColumnType"] = "integer";
    id["ColumnConstraints"].append("primary key");
    id["ColumnConstraints"].append("autoincrement");
    return id;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool existsNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

size_t dashCount(const std::string& name) {
    return static_cast<size_t>(std::count(name.begin(), name.end(), '-'));
}

// The names of the regular files directly in the directory, in name order.
std::vector<std::string> regularFiles(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (isRegularFile(it->path())) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::mutex& registryMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

typedef std::map<int, std::map<std::string, std::unique_ptr<CSDTrafficDataBase>>> Registry;

Registry& registry() {
    static Registry* table = new Registry;
    return *table;
}

std::mutex& storageMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unique_ptr<CSDStorageDataBase>& storageInstance() {
    static auto* db = new std::unique_ptr<CSDStorageDataBase>;
    return *db;
}

const char* const kStorageDir = "/mnt/appdata/TrafficRecord";
const char* const kStorageTable = "TrafficStorage";

}  // namespace

// ---- CSDTrafficDataBase ----

const std::string& CSDTrafficDataBase::rootPath() {
    static const std::string* root = new std::string("/mnt/appdata/");
    return *root;
}

CSDTrafficDataBase* CSDTrafficDataBase::getInstance(int channel, const std::string& sceneName) {
    if (!isPlainPathComponent(sceneName)) {
        APP_WARN("appwarn CSDTrafficDataBase scene name [%s] refused\n", sceneName.c_str());
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(registryMutex());
    std::unique_ptr<CSDTrafficDataBase>& slot = registry()[channel][sceneName];
    if (!slot) {
        slot.reset(new CSDTrafficDataBase(sceneName));
        if (slot->createTrafficDataBase())
            APP_WARN("appwarn have sd card, will create DataBase\n");
        else
            APP_WARN("appwarn no sd card, will create DataBase\n");
    }
    return slot.get();
}

void CSDTrafficDataBase::releaseInstances() {
    Registry dropped;
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        dropped.swap(registry());
    }
}

CSDTrafficDataBase::CSDTrafficDataBase(const std::string& sceneName)
    : m_created(false), m_sceneName(sceneName) {
    APP_DEBUG("appdebug3 CSDTrafficDataBase DBRootPath:%s\n", rootPath().c_str());
}

CSDTrafficDataBase::~CSDTrafficDataBase() {}

void CSDTrafficDataBase::setSceneName(const std::string& name) {
    Infra::CGuard guard(m_mutex);
    m_sceneName = name;
}

bool CSDTrafficDataBase::isColumn(const std::string& name) const {
    const ColumnRow* begin = nullptr;
    const ColumnRow* end = nullptr;
    sceneColumns(m_sceneName, begin, end);
    for (const ColumnRow* c = begin; c != end; ++c)
        if (name == c->name) return true;
    return name == "Id";
}

Json::Value CSDTrafficDataBase::makeConfig() const {
    const bool highRate =
        m_sceneName == kFlowStatScene || m_sceneName == "Traffic" || m_sceneName == "ElecPolice";
    Json::Value config(Json::objectValue);
    config["MaxItems"] = 700000;
    config["DisableBackup"] = true;
    config["OverWrite"] = true;
    config["SyncPeriod"] = highRate ? 60 : 5;
    config["BatchDelNum"] = 100;
    config["MaxInsertCount"] = 2000;
    config["PageSize"] = 4096;
    config["Synchronous"] = "NORMAl";
    Json::Value& schema = config["DataSchema"];
    schema["TableName"] = getTableName();
    Json::Value& columns = schema["Columns"];
    columns.append(idColumn());
    const ColumnRow* begin = nullptr;
    const ColumnRow* end = nullptr;
    sceneColumns(m_sceneName, begin, end);
    for (const ColumnRow* c = begin; c != end; ++c) {
        if (c->type >= sizeof(kColumnTypes) / sizeof(kColumnTypes[0])) {
            APP_WARN("ColumnType %u is unknow!!!\n", c->type);
            continue;
        }
        Json::Value column(Json::objectValue);
        column["ColumnName"] = c->name;
        column["ColumnType"] = kColumnTypes[c->type];
        columns.append(column);
    }
    return config;
}

bool CSDTrafficDataBase::createTrafficDataBase() {
    Infra::CGuard guard(m_mutex);
    if (m_pDatabaseHelper) {
        APP_DEBUG("appdebug1 createTrafficDataBase  m_pDatabaseHelper is exsit\n");
        return true;
    }
    if (!isPlainPathComponent(m_sceneName)) {
        APP_WARN("appwarn createTrafficDataBase scene name [%s] refused\n", m_sceneName.c_str());
        m_created = false;
        return false;
    }
    std::string path = getDBFilePath();
    APP_INFO("appinfo database file path:%s\n", path.c_str());
    m_created = IDataBase::createDataBase(path, makeConfig());
    if (m_created) m_dbPath = path;
    return m_created;
}

std::string CSDTrafficDataBase::getDBFilePath() {
    const std::string& root = rootPath();
    const std::string path = root + m_sceneName + ".db";
    if (!isPlainPathComponent(m_sceneName)) return path;

    // The scene's directory of an older layout goes with everything in it, its version stamp
    // too: the next stamp asked for dates this database.
    const fs::path sceneDir = kv::cameraPath(root + m_sceneName);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(sceneDir, ec);
    if (fs::is_symlink(status)) {
        fs::remove(sceneDir, ec);
    } else if (fs::is_directory(status)) {
        fs::remove_all(sceneDir, ec);  // links inside are removed, not followed
        APP_INFO("appinfo getDBFilePath rm dir:%s\n", (root + m_sceneName).c_str());
    }

    const fs::path resolved = kv::cameraPath(path);
    if (existsNoFollow(resolved)) return path;

    APP_INFO("appinfo getDBFilePath sFilePath:%s\n", path.c_str());
    const std::string prefix = m_sceneName + "_";
    std::vector<std::string> names = regularFiles(kv::cameraPath(root));
    APP_INFO("appinfo getDBFilePath fileName:%s dbPreName:%s ret:%d\n", (root + "*").c_str(),
             prefix.c_str(), names.empty() ? 0 : 1);
    std::vector<std::string> candidates;
    for (const std::string& name : names) {
        APP_INFO("appinfo getDBFilePath filename:%s\n", name.c_str());
        if (name.compare(0, prefix.size(), prefix) == 0 && name.find(".db") != std::string::npos) {
            APP_INFO("appinfo getDBFilePath allFiles push back filename:%s\n", name.c_str());
            candidates.push_back(name);
        }
    }
    if (candidates.empty()) return path;
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const std::string& a, const std::string& b) { return dashCount(a) < dashCount(b); });
    const size_t keep = candidates.size() >= 2 ? candidates.size() - 2 : 0;
    const fs::path dir = kv::cameraPath(root);
    for (size_t i = 0; i < candidates.size(); ++i) {
        APP_INFO("appinfo getDBFilePath allFiles:%s\n", candidates[i].c_str());
        if (i == keep)
            fs::rename(dir / candidates[i], resolved, ec);
        else
            removeFile(dir / candidates[i]);
    }
    return path;
}

bool CSDTrafficDataBase::insert(const Json::Value& row) {
    if (!createTrafficDataBase()) APP_WARN("appwarn creat db failed\n");
    return IDataBase::insert(row);
}

bool CSDTrafficDataBase::removeByDirectory(const std::string& directory) {
    Json::Value condition(Json::objectValue);
    condition["FuzzyPattern"].append("FilePath");
    condition["FilePath"] = directory + "/%";
    return IDataBase::remove(condition);
}

bool CSDTrafficDataBase::findFile(const Json::Value& request) {
    Json::Value condition(Json::objectValue);
    if (jsonHas(request, "StartTime")) {
        Infra::CTime start;
        start.parse(jsonText(jsonMember(request, "StartTime")).c_str(), "yyyy-MM-dd HH:mm:ss");
        uint64_t end = static_cast<uint64_t>(std::time(nullptr));
        if (jsonHas(request, "EndTime")) {
            Infra::CTime stop;
            stop.parse(jsonText(jsonMember(request, "EndTime")).c_str(), "yyyy-MM-dd HH:mm:ss");
            end = stop.makeTime();
        }
        Json::Value& range = condition["EventDate"];
        range.append(static_cast<Json::UInt64>(start.makeTime()));
        range.append(static_cast<Json::UInt64>(end));
    }
    const Json::Value& scene = jsonMember(request, m_sceneName);
    if (scene.isObject() && !scene.empty()) {
        Json::ArrayIndex group = 0;
        for (const std::string& key : scene.getMemberNames()) {
            // Only columns: the platform's keys never reach the condition's own words.
            if (!isColumn(key) || key == "TaskType") {
                APP_WARN("appwarn findFile key [%s] is not a column, ignored\n", key.c_str());
                continue;
            }
            const Json::Value& values = scene[key];
            if (!values.isArray() || values.empty()) continue;
            const Json::Value& first = values[0];
            if (values.size() == 1) {
                condition[key] = first;
            } else if (first.isString() && first.asString() == "==") {
                condition[key] = values[1];
            } else if (first.isString() && first.asString() == "||") {
                for (Json::ArrayIndex j = 1; j < values.size(); ++j)
                    condition["Or"][group][j - 1][key] = values[j];
                ++group;
            } else {
                for (Json::ArrayIndex j = 0; j < values.size(); ++j)
                    condition["Or"][group][j][key] = values[j];
                ++group;
            }
        }
    }
    // Only rows of task type 0 are found (the flow statistics have no such column).
    if (isColumn("TaskType")) condition["TaskType"] = 0;
    APP_DEBUG("cfgItem:%s\n", jsonStyled(condition).c_str());
    return IDataBase::findFile(condition);
}

bool CSDTrafficDataBase::findNextFile(Json::Value& rows, uint32_t count) {
    rows = Json::Value(Json::arrayValue);
    Json::Value fetched(Json::arrayValue);
    if (!IDataBase::findNextFile(fetched, count)) return false;
    if (!fetched.isArray()) return true;
    for (Json::ArrayIndex i = 0; i < fetched.size(); ++i) {
        const Json::Value& row = fetched[i];
        Json::Value item(Json::objectValue);
        if (m_sceneName == kFlowStatScene) {
            item["SummaryNew"]["Key"] = m_sceneName;
            item["SummaryNew"]["Value"] = row;
        } else {
            item["FilePath"] = jsonText(jsonMember(row, "FilePath"));
            item["Length"] = static_cast<Json::UInt>(jsonUInt(jsonMember(row, "Length")));
            item["Summary"][m_sceneName] = row;
        }
        rows.append(item);
    }
    return true;
}

void CSDTrafficDataBase::syncDBInfo(std::string& out) {
    if (!isPlainPathComponent(m_sceneName)) return;
    const std::string dir = kv::cameraPath(rootPath() + m_sceneName);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string stamp = dir + "/version";
    if (fs::is_symlink(fs::symlink_status(stamp, ec))) {
        APP_WARN("appwarn file open failed!\n");
        return;
    }
    std::FILE* file = std::fopen(stamp.c_str(), "a+");
    if (file == nullptr) {
        APP_WARN("appwarn file open failed!\n");
        return;
    }
    char buffer[31] = {};
    std::rewind(file);
    size_t length = std::fread(buffer, 1, 30, file);
    if (std::ferror(file)) {
        APP_ERROR("apperror file is open but data length less than zero!\n");
        std::fclose(file);
        return;
    }
    APP_DEBUG("appdebug3 length[%ld] buf[%s]\n", static_cast<long>(length), buffer);
    std::string text(buffer, length);
    if (text.empty()) {
        text = std::to_string(static_cast<uint64_t>(std::time(nullptr)));
        std::fputs(text.c_str(), file);
    }
    std::fclose(file);
    out = text;
    APP_DEBUG("appdebug3 sTimeRecord[%s]\n", out.c_str());
}

std::string CSDTrafficDataBase::adaptMemroryForDB(const std::string& path) {
    if (existsNoFollow(kv::cameraPath(path))) {
        APP_WARN("appwarn access[%s] success\n", path.c_str());
        return path;
    }
    const std::string prefix = m_sceneName + "_";
    std::map<int, std::string> days;
    std::vector<std::string> found;
    for (const std::string& name : regularFiles(kv::cameraPath(rootPath()))) {
        size_t at = name.find(prefix);
        size_t db = name.find(".db");
        if (at == std::string::npos || db == std::string::npos || db < at + prefix.size()) continue;
        std::string day = name.substr(at + prefix.size(), db - at - prefix.size());
        APP_DEBUG("appdebug1 fileName is %s, date is %s\n", name.c_str(), day.c_str());
        days[std::atoi(day.c_str())] = name;
        found.push_back(name);
    }
    if (days.empty()) return path;
    const std::string newest = days.rbegin()->second;
    for (const std::string& name : found) {
        if (name == newest) continue;
        APP_DEBUG("appdebug3 %s\n", name.c_str());
        removeFile(fs::path(kv::cameraPath(rootPath())) / name);
    }
    const std::string kept = rootPath() + newest;
    APP_DEBUG("appdebug3 newestLibPath = %s\n", kept.c_str());
    return kept;
}

// ---- CSDStorageDataBase ----

CSDStorageDataBase* CSDStorageDataBase::instance() {
    std::lock_guard<std::mutex> guard(storageMutex());
    std::unique_ptr<CSDStorageDataBase>& db = storageInstance();
    if (!db) {
        db.reset(new CSDStorageDataBase);
        APP_DEBUG("appdebug3 CSDStorageDataBase DBRootPath\n");
        if (!db->open()) APP_WARN("appwarn create DataBase\n");
    }
    return db.get();
}

void CSDStorageDataBase::releaseInstance() {
    std::unique_ptr<CSDStorageDataBase> dropped;
    {
        std::lock_guard<std::mutex> guard(storageMutex());
        dropped.swap(storageInstance());
    }
}

CSDStorageDataBase::CSDStorageDataBase() {}

CSDStorageDataBase::~CSDStorageDataBase() {}

bool CSDStorageDataBase::open() {
    Infra::CGuard guard(m_mutex);
    std::error_code ec;
    fs::create_directories(kv::cameraPath(kStorageDir), ec);
    if (m_pDatabaseHelper) {
        APP_DEBUG("appdebug1 createStorageDataBase m_pDatabaseHelper is exsit\n");
        return true;
    }
    Json::Value config(Json::objectValue);
    config["MaxItems"] = 1000;
    config["DisableBackup"] = true;
    config["OverWrite"] = true;
    config["SyncPeriod"] = 5;
    config["BatchDelNum"] = 100;
    config["MaxInsertCount"] = 2000;
    config["PageSize"] = 4096;
    Json::Value& schema = config["DataSchema"];
    schema["TableName"] = kStorageTable;
    schema["Columns"].append(idColumn());
    Json::Value path(Json::objectValue);
    path["ColumnName"] = "FilePath";
    path["ColumnType"] = "varchar(256)";
    schema["Columns"].append(path);
    return IDataBase::createDataBase(filePath(), config);
}

bool CSDStorageDataBase::insert(const Json::Value& row) {
    open();
    return IDataBase::insert(row);
}

bool CSDStorageDataBase::removeById(int id) {
    Json::Value condition(Json::objectValue);
    condition["Id"] = id;
    return IDataBase::remove(condition);
}

bool CSDStorageDataBase::queryBycondition(Json::Value& rows, unsigned limit, bool ascending) {
    rows = Json::Value(Json::arrayValue);
    Database::ColCfg columns[2] = {};
    std::snprintf(columns[0].name, sizeof columns[0].name, "%s", "Id");
    columns[0].type = Database::COL_TYPE_INTEGER;
    std::snprintf(columns[1].name, sizeof columns[1].name, "%s", "FilePath");
    columns[1].type = Database::COL_TYPE_VARCHAR;
    Database::ITable* table = Database::createTable();
    if (table == nullptr || !table->setTableAttr(Database::TableAttr{limit, 2, columns})) {
        APP_WARN("appwarn %s[%d][%s] setTableAttr err!\n", __FILE__, __LINE__, __FUNCTION__);
        if (table != nullptr) Database::destroyTable(table);
        return false;
    }
    char where[160];
    std::snprintf(where, sizeof where,
                  "Id > 0 ORDER BY CAST(SUBSTR(FilePath, -8) AS INTEGER) %s, Id ASC LIMIT %u",
                  ascending ? "ASC" : "DESC", limit);
    APP_DEBUG("appdebug3 [QueryByCondition] sqlTable=[%s], sqlWhere=[%s]\n", kStorageTable, where);
    {
        // Rows inserted since the last sync are written first, so the query sees them.
        Infra::CGuard guard(m_mutex);
        if (m_pDatabaseHelper) m_pDatabaseHelper->flush();
    }
    uint64_t session = 0;
    if (!queryBySql(table, kStorageTable, where, session)) {
        APP_WARN("appwarn %s[%d][%s] queryBySql err!\n", __FILE__, __LINE__, __FUNCTION__);
        Database::destroyTable(table);
        return false;
    }
    if (!resetSession(session))
        APP_WARN("appwarn %s[%d][%s] resetSession err!\n", __FILE__, __LINE__, __FUNCTION__);
    int rowNum = table->getDataRowNum();
    APP_DEBUG("appdebug3 [QueryByCondition] query result: rowNum=%d, colNum=%d\n", rowNum,
              table->getColNum());
    for (int r = 0; r < rowNum; ++r) {
        int64_t id = 0;
        const char* text = nullptr;
        table->getData(0, static_cast<uint32_t>(r), id);
        table->getData(1, static_cast<uint32_t>(r), text);
        Json::Value row(Json::objectValue);
        row["Id"] = static_cast<Json::Int64>(id);
        row["FilePath"] = text != nullptr ? text : "";
        rows.append(row);
    }
    Database::destroyTable(table);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
