#include "app/business/overlay/CarIndexInfoDataBase.h"

#include <json/json.h>

#include <unistd.h>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/File.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kCarIndexPath = "./data/carIndexInfo_db";

Json::Value carIndexConfig() {
    static const char* const columns[][2] = {
        {"Id", "integer"},           {"CarLogoName", "varchar"},     {"CarLogoIndex", "integer"},
        {"SubBrandName", "varchar"}, {"SubBrand", "integer"},        {"BrandYearName", "varchar"},
        {"BrandYear", "integer"},    {"VehicleTypeName", "varchar"}, {"VehicleType", "integer"},
    };
    Json::Value config;
    config["DisableBackup"] = true;
    config["OverWrite"] = true;
    config["MaxItems"] = 65535;
    Json::Value& schema = config["DataSchema"];
    schema["TableName"] = "carIndexInfo";
    Json::Value& list = schema["Columns"];
    for (const auto& column : columns) {
        Json::Value entry;
        entry["ColumnName"] = column[0];
        entry["ColumnType"] = column[1];
        list.append(entry);
    }
    list[0]["ColumnConstraints"].append("primary key");
    list[0]["ColumnConstraints"].append("autoincrement");
    return config;
}

}  // namespace

CCarIndexInfoDataBase* CCarIndexInfoDataBase::instance() {
    static Infra::CMutex* mutex = new Infra::CMutex;
    static CCarIndexInfoDataBase* table = nullptr;
    Infra::CGuard guard(*mutex);
    if (table == nullptr) table = new CCarIndexInfoDataBase(kCarIndexPath);
    return table;
}

CCarIndexInfoDataBase::CCarIndexInfoDataBase(const std::string& path) : m_path(path) {
    startParse();
}

CCarIndexInfoDataBase::~CCarIndexInfoDataBase() = default;

void CCarIndexInfoDataBase::startParse() {
    const Json::Value config = carIndexConfig();
    const std::string file = kv::cameraPath(m_path);
    const char* path = m_path.c_str();
    const bool exists = Infra::CFile::access(file.c_str(), F_OK);
    APP_DEBUG(exists ? "appdebug1 %s is exist\n" : "appdebug1 %s is not exist\n", path);
    APP_DEBUG(Infra::CFile::access(file.c_str(), R_OK) ? "appdebug1 %s is accessRead\n"
                                                       : "appdebug1 %s is not accessRead\n",
              path);
    APP_DEBUG(Infra::CFile::access(file.c_str(), W_OK) ? "appdebug1 %s is accessWrite\n"
                                                       : "appdebug1 %s is not accessWrite\n",
              path);
    // The table comes with the device: opening a missing file through the database library
    // would leave an empty database in its place.
    if (exists) m_database = Database::createDatabaseHelper(path, "Custom", config);
    if (!m_database) APP_WARN("appwarn can't find the db: %s\n", path);
}

bool CCarIndexInfoDataBase::getCarIndexInfo(const CarIndexKey& key, CarIndexInfo& info) {
    if (m_database) {
        Json::Value condition;
        condition["CarLogoIndex"] = key.logoIndex;
        condition["SubBrand"] = key.subBrand;
        condition["BrandYear"] = key.brandYear;
        Component::TComPtr<Database::IQueryHelper> query;
        Json::Value rows(Json::arrayValue);
        if (m_database->query(condition, query) && query && query->getNext(rows, 1) &&
            rows.isArray() && !rows.empty()) {
            const Json::Value& row = rows[0];
            info.logoName = jsonText(jsonMember(row, "CarLogoName"));
            info.subBrandName = jsonText(jsonMember(row, "SubBrandName"));
            info.brandYearName = jsonText(jsonMember(row, "BrandYearName"));
            return true;
        }
    }
    KV_LOG(Infra::logLevelInfo, "IntelliApp", "Cant't Find Car Info! key:%u:%u:%u\n", key.logoIndex,
           key.subBrand, key.brandYear);
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
