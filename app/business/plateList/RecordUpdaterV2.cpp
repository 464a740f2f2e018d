/*
 * Keeps each named list in a database table of its own and carries out the inserts, updates,
 * removals and batches on it. A write first passes the checks for a running file import or export,
 * for the database and for failing flash, then the checks of the record itself; after it the
 * operation signal is raised and, for most operations, the listener gets the row numbers now in
 * the table. Batches share runBatch, which calls a function per element and collects the codes.
 * setDatabaseConfig must come before use, as without its "Path" there is no database helper. The
 * import records and exporting flags are shared under fileMutex(), the helper under m_helperMutex.
 */
#include "app/business/plateList/RecordUpdaterV2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "platform/path/CameraPath.h"
#include "shared/base/TextConvert.h"

namespace Zorvan {
namespace Intelli {

using namespace Manager;

namespace RecordDetail {

// Made on the heap and never destroyed, so a thread that still runs while the process ends can
// lock it; a plain static object would be destroyed at exit.
std::mutex& fileMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, FileImportData>& importRecords() {
    static auto* records = new std::map<std::string, FileImportData>;
    return *records;
}

// Answers for all lists at once, while importing() asks about its own list only. It takes no lock
// itself: the mutex is not recursive, and the caller holds it already.
bool anyImporting() {
    for (const auto& entry : importRecords())
        if (entry.second.state == 1) return true;
    return false;
}

std::string styled(const Json::Value& v) {
    return v.toStyledString();
}

std::string toGbk(const std::string& utf8) {
    return utf8.empty() ? std::string() : utf8ToGbk(utf8);
}

uint32_t nextObjectId() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

}  // namespace RecordDetail

using namespace RecordDetail;

namespace {

// Both pointers lead to string literals, so columns can be copied freely and outlive the vectors
// that hold them.
struct Column {
    const char* name;
    const char* type;
};

// The order written here does not reach the database, as tableColumns sorts the names. Two names
// have a meaning beyond their type: getDatabaseHelper makes "RecNo" the primary key and
// "PlateNumber" unique.
const Column kBlackList[] = {{"RecNo", "integer"},
                             {"CreateTime", "integer"},
                             {"MasterOfCar", "varchar(64)"},
                             {"PlateNumber", "varchar(15)"},
                             {"PlateColor", "varchar(12)"},
                             {"PlateType", "varchar(12)"},
                             {"VehicleType", "varchar(12)"},
                             {"VehicleColor", "varchar(12)"},
                             {"BeginTime", "datetime"},
                             {"CancelTime", "datetime"},
                             {"ControlledType", "varchar(20)"}};

// The first ten columns are those of the black list; the ones from "AuthorityMask" on exist only
// here. removalCondition goes by these tables, so a condition on "CardID" is taken for this list
// and refused for the black list.
const Column kRedList[] = {{"RecNo", "integer"},
                           {"CreateTime", "integer"},
                           {"MasterOfCar", "varchar(64)"},
                           {"PlateNumber", "varchar(15)"},
                           {"PlateColor", "varchar(12)"},
                           {"PlateType", "varchar(12)"},
                           {"VehicleType", "varchar(12)"},
                           {"VehicleColor", "varchar(12)"},
                           {"BeginTime", "datetime"},
                           {"CancelTime", "datetime"},
                           {"AuthorityMask", "integer"},
                           {"DepartMent", "varchar(640)"},
                           {"TelephoneNumber", "varchar(640)"},
                           {"CardID", "varchar(32)"}};

// "PlateType" is a number here but a text in the plate lists. "PlateNumber" becomes unique in this
// table too, since the constraint goes by the column's name and not by the list.
const Column kEleTagInfo[] = {{"RecNo", "integer"},
                              {"Match", "integer"},
                              {"Channel", "integer"},
                              {"DevID", "integer"},
                              {"CardID", "varchar(20)"},
                              {"CardType", "integer"},
                              {"CardProvince", "integer"},
                              {"PlateNumber", "varchar(20)"},
                              {"ProductionDate", "varchar(10)"},
                              {"CarType", "integer"},
                              {"Power", "integer"},
                              {"Displacement", "integer"},
                              {"AntennaID", "integer"},
                              {"PlateType", "integer"},
                              {"InspectionValidity", "varchar(10)"},
                              {"InspectionFlag", "integer"},
                              {"MandatoryRetirement", "integer"},
                              {"CarColor", "integer"},
                              {"ApprovedCapacity", "integer"},
                              {"ApprovedTotalQuality", "integer"},
                              {"ThroughTime", "integer"},
                              {"UseProperty", "integer"},
                              {"VPlateText", "varchar(20)"},
                              {"VPlateType", "integer"},
                              {"VCarColor", "integer"},
                              {"VCarType", "integer"},
                              {"VThroughTime", "integer"}};

// Traffic flow rows have no "PlateNumber", so lookupPlates finds nothing to report for them and
// remove() raises no signal.
const char* const kFlowIntegers[] = {"RecNo",
                                     "StatisticsTime",
                                     "Period",
                                     "Channel",
                                     "CreateTime",
                                     "Lane",
                                     "Vehicles",
                                     "PassengerCarVehicles",
                                     "LargeTruckVehicles",
                                     "MidTruckVehicles",
                                     "SaloonCarVehicles",
                                     "MicrobusVehicles",
                                     "MicroTruckVehicles",
                                     "TricycleVehicles",
                                     "MotorcycleVehicles",
                                     "PasserbyVehicles",
                                     "SuvMpvVehicles",
                                     "MidPassengerCarVehicles",
                                     "TankCarVehicles",
                                     "SUVVehicles",
                                     "MPVVehicles",
                                     "BusVehicles",
                                     "PickupVehicles",
                                     "UnknownVehicles",
                                     "MiniCarriageVehicles",
                                     "OilTankTruckVehicles",
                                     "SlotTankCarVehicles",
                                     "DregsCarVehicles",
                                     "ConcreteMixerTruckVehicles",
                                     "TaxiVehicles",
                                     "PoliceVehicles",
                                     "AmbulanceVehicles",
                                     "WateringCarVehicles",
                                     "FireEngineVehicles",
                                     "TractorVehicles",
                                     "MachineshopTruckVehicles",
                                     "PowerLotVehicleVehicles",
                                     "SuctionSewageTruckVehicles",
                                     "NormalTankTrunkVehicles",
                                     "SchoolBusVehicles",
                                     "ExcavatorVehicles",
                                     "BulldozerVehicles",
                                     "CraneVehicles",
                                     "PumpTruckVehicles",
                                     "EscortVehicles",
                                     "ShovelLoaderVehicles",
                                     "PoultryVehicles"};
const char* const kFlowFloats[] = {"AverageSpeed",    "TimeOccupyRatio",  "TimeHeadway",
                                   "BackOfQueue",     "SpaceOccupyRatio", "SpaceHeadway",
                                   "FinalVehicleDist"};

// The columns of a list's table, in ascending byte order of their names; empty without a table.
std::vector<Column> tableColumns(const std::string& name) {
    std::vector<Column> columns;
    if (name == "TrafficBlackList")
        columns.assign(std::begin(kBlackList), std::end(kBlackList));
    else if (name == "TrafficRedList")
        columns.assign(std::begin(kRedList), std::end(kRedList));
    else if (name == "TrafficEleTagInfo")
        columns.assign(std::begin(kEleTagInfo), std::end(kEleTagInfo));
    else if (name == "TrafficFlow") {
        // Within each of the two arrays the type is the same, so they hold bare names and the type
        // is added here. A new column goes into the array of its type.
        for (const char* c : kFlowIntegers) columns.push_back({c, "integer"});
        for (const char* c : kFlowFloats) columns.push_back({c, "float"});
        columns.push_back({"JamState", "varchar(20)"});
    }
    // Byte order puts capitals before small letters: "SUVVehicles" comes before
    // "SaloonCarVehicles", as 'U' is less than 'a'. The schema thus has one fixed order, whatever
    // the order of the arrays.
    std::sort(columns.begin(), columns.end(),
              [](const Column& a, const Column& b) { return std::strcmp(a.name, b.name) < 0; });
    return columns;
}

// Recursive, because getInstance holds it while the constructor runs: a call on the same thread
// that came back to the registry would otherwise block itself.
std::recursive_mutex& registryMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

std::map<std::string, CRecordUpdaterV2*>& registry() {
    static auto* updaters = new std::map<std::string, CRecordUpdaterV2*>;
    return *updaters;
}

// Called by each updater's constructor, yet the texts are set once for the process. runBatch reads
// them back through getErrorMessage when an element's check has logged no reason.
void registerErrorTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        const struct {
            int code;
            const char* text;
        } texts[] = {
            {managerErrorFileImporting, "File importing, please try again later!"},
            {managerErrorParamsInvalid, "The params are invalid!"},
            {managerErrorOpenFile, "Open the File failed!"},
            {managerErrorGetsFile, "Gets the File Content failed!"},
            {managerErrorFormHeadKeys, "The File formHead Keys are invalid!"},
            {managerErrorInsertFailed, "The insert Operation failed!"},
            {managerErrorUpdaterDataBaseNotExist, "IDatabaseHelper Object is not exist!"},
            {managerErrorNoRecord, "There is no DataBase Record!"},
            {managerErrorHeadOnly, "The file includes nothing but head info!"},
            {managerErrorFormInfo, "The format of the formInfo is wrong!"},
        };
        for (const auto& t : texts) Infra::setErrorMessage(t.code, t.text);
    });
}

// A value a removal condition may compare a column with.
bool plainValue(const Json::Value& v) {
    // Null, arrays and objects are not plain. An array in a condition has a meaning of its own,
    // the "||" and "==" forms that removalCondition tells apart.
    return v.isString() || v.isIntegral() || v.isDouble() || v.isBool();
}

// The code of a failed write: the database's own, else the insert failure.
int failureCode() {
    // The last error is kept per thread and stays until it is set again, so callers set it to 0
    // right before the write. Without that, a code from some earlier operation would be reported
    // as the reason for this one.
    int code = Infra::getLastError();
    return code != 0 ? code : managerErrorInsertFailed;
}

// The database's refusal of a value that a unique column ("RecNo", "PlateNumber") holds already.
const int kDuplicateRefused = 0x100E0004;

// The code of a failed insert of the record, a duplicate named (logged) as such: the database's
// own lines speak of constraints and row indexes, not of the plate the client sent.
int insertFailureCode(const Json::Value& record, const std::string& list, const char* operation) {
    const int code = failureCode();
    // The lines logged below must keep the words " refused: ": runBatch cuts a line after them and
    // repeats the rest with the element's place in the batch.
    if (code != kDuplicateRefused) return code;
    const std::string plate = jsonText(jsonMember(record, "PlateNumber"));
    const Json::Value& recNo = jsonMember(record, "RecNo");
    // A record without a "RecNo" is numbered by the database itself, so only its plate can clash.
    // With a number given, either of the two may be the duplicate and the line names both.
    if (recNo.isIntegral())
        APP_LOG(3,
                "CRecordUpdaterV2::%s %s refused: the plate \"%s\" or the RecNo %s is already "
                "on the list\n",
                operation, list.c_str(), plate.c_str(), recNo.asString().c_str());
    else
        APP_LOG(3, "CRecordUpdaterV2::%s %s refused: the plate \"%s\" is already on the list\n",
                operation, list.c_str(), plate.c_str());
    return code;
}

// 0, or the record-form code (logged) that refuses a plate-list record without a plate number:
// the lists are kept by their plates, and the one row with an empty plate would refuse every
// later one as a duplicate. A change that leaves the plate alone (no "PlateNumber" member) passes
// when whole is false.
int missingPlateCode(const Json::Value& record, const std::string& list, const char* operation,
                     bool whole) {
    if (list != "TrafficBlackList" && list != "TrafficRedList") return 0;
    // What is no object passes here, because the callers deal with it themselves: batchRecordCode
    // refuses it beforehand and update() puts an empty object in its place.
    if (!record.isObject()) return 0;
    const Json::Value& plate = jsonMember(record, "PlateNumber");
    if (!whole && !record.isMember("PlateNumber")) return 0;
    // The plate must be a text: {"PlateNumber": 12345} is refused just as {"PlateNumber": ""} is,
    // also in an update, where only the absence of the member is allowed.
    if (plate.isString() && !plate.asString().empty()) return 0;
    APP_LOG(3, "CRecordUpdaterV2::%s %s refused: the record has no \"PlateNumber\" (%s)\n",
            operation, list.c_str(),
            record.isMember("PlateNumber") ? jsonCompact(plate).c_str() : "missing");
    return managerErrorRecordsForm;
}

// 0, or the file's cell error (logged) when a member of the record would hold what a cell of the
// list's file cannot carry (the separator or a line end in an unquoted cell, a value its table
// has no text for): the row or the value would be lost at the next import of an export. Such a
// record is refused where it comes in.
int uncarriedCode(const CRecordFileLayout& layout, const Json::Value& record,
                  const std::string& list, const char* operation) {
    std::string why;
    // The layout answers the name of the offending member and puts the reason into why; an empty
    // name means that the record can be carried.
    const std::string member = layout.uncarriedMember(record, &why);
    if (member.empty()) return 0;
    APP_LOG(3, "CRecordUpdaterV2::%s %s refused: \"%s\" %s, which the list's file cannot carry\n",
            operation, list.c_str(), member.c_str(), why.c_str());
    return managerErrorFormInfo;
}

// 0, or the code that refuses an element of a batch of records before it is written: it is no
// record, or it holds what the list's file cannot carry.
int batchRecordCode(const CRecordFileLayout& layout, const Json::Value& record,
                    const std::string& list, const char* operation) {
    // This check has to be the first, since missingPlateCode answers 0 for anything that is no
    // object. The true in the next check says that the record is a whole one, so a missing
    // "PlateNumber" counts as an error.
    if (!record.isObject()) return static_cast<int>(managerErrorRecordsForm);
    if (const int code = missingPlateCode(record, list, operation, true)) return code;
    return uncarriedCode(layout, record, list, operation);
}

}  // namespace

// ---- the database-operation signal ------------------------------------------------------------

int CRecordUpdaterV2::COpSignal::attach(const OpProc& proc) {
    // Answers how many subscribers are attached, the new one included, or a negative code: -4 for
    // an empty procedure, -2 for one that is attached already, -3 when no place is free. With two
    // places in use, the next attach gives 3.
    if (proc.empty()) return -4;
    std::lock_guard<std::mutex> lock(m_mutex);
    Place* free = nullptr;
    int attached = 0;
    // The loop goes on after it has found a free place, because the same procedure may sit in a
    // later one: a detach can leave a gap in front of it.
    for (Place& p : m_places) {
        if (p.used && p.proc == proc) return -2;
        if (p.used)
            ++attached;
        else if (free == nullptr)
            free = &p;
    }
    if (free == nullptr) return -3;
    free->used = true;
    free->proc = proc;
    return attached + 1;
}

int CRecordUpdaterV2::COpSignal::detach(const OpProc& proc) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (Place& p : m_places) {
        if (!p.used || !(p.proc == proc)) continue;
        const std::thread::id self = std::this_thread::get_id();
        // Waits until no other thread is inside this procedure, so after the return its owner may
        // destroy what it uses. The thread's own entries do not count, which lets a subscriber
        // detach itself from within its call. The caller must not hold a lock that the procedure
        // needs, or both would wait for ever.
        m_idle.wait(lock, [&] {
            return std::all_of(p.callers.begin(), p.callers.end(),
                               [&](const std::thread::id& id) { return id == self; });
        });
        p.used = false;
        p.proc = OpProc();
        // The number left may well be 0, which is a success; only -1, for a procedure that was not
        // found, is a failure. detachOpDbs therefore tests for >= 0, where attachOpDbs tests for >
        // 0.
        int left = 0;
        for (const Place& other : m_places) left += other.used ? 1 : 0;
        return left;
    }
    return -1;
}

bool CRecordUpdaterV2::COpSignal::isAttached(const OpProc& proc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Place& p : m_places)
        if (p.used && p.proc == proc) return true;
    return false;
}

void CRecordUpdaterV2::COpSignal::raise(const char* operation, const Json::Value& payload) {
    // Subscribers get a copy in a local buffer; snprintf cuts a name of more than 63 characters
    // and still ends it with a zero.
    char tag[64] = {};
    std::snprintf(tag, sizeof tag, "%s", operation);
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (Place& p : m_places) {
        if (!p.used) continue;
        // The procedure is copied and called with the mutex released, so it may attach, detach or
        // cause another operation on the same list without blocking itself. The thread's id
        // entered below is what tells detach that the call is still running.
        OpProc proc = p.proc;
        p.callers.push_back(self);
        lock.unlock();
        proc(tag, payload);
        lock.lock();
        // Takes out one entry only. A subscriber whose call leads to another raise on the same
        // thread is entered twice, and the outer call must stay recorded when the inner one ends.
        p.callers.erase(std::find(p.callers.begin(), p.callers.end(), self));
        m_idle.notify_all();
    }
}

// ---- registry and construction ----------------------------------------------------------------

CRecordUpdaterV2* CRecordUpdaterV2::getInstance(const std::string& name) {
    if (name.empty()) return nullptr;
    // Held from the search to the emplace, so two threads that ask for a new name at once get the
    // same updater. A name without a table gets an updater too; it is getDatabaseHelper that then
    // answers with no database.
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto& updaters = registry();
    auto found = updaters.find(name);
    if (found != updaters.end()) return found->second;
    // Updaters live as long as the process: request threads may hold them at any time.
    auto* made = new CRecordUpdaterV2(name, nextObjectId());
    updaters.emplace(name, made);
    return made;
}

// Unlike getInstance it makes nothing: a name that nobody has asked for yet gives null.
CRecordUpdaterV2* CRecordUpdaterV2::findInstance(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto found = registry().find(name);
    return found != registry().end() ? found->second : nullptr;
}

bool CRecordUpdaterV2::hasTable(const std::string& name) {
    return !tableColumns(name).empty();
}

CRecordUpdaterV2::CRecordUpdaterV2(const std::string& name, uint32_t objectId)
    : m_recordName(name),
      m_objectId(objectId),
      m_dbConfig(Json::objectValue),
      m_recordUpdaterConfig(Json::objectValue),
      m_fileOptTimer("RecordUpdater") {
    {
        // The block ends the lock before the slower work on error texts and directories. emplace
        // gives the list an all-zero record, which means idle, so checkImportExport lets the first
        // write through.
        std::lock_guard<std::mutex> lock(fileMutex());
        importRecords().emplace(name, FileImportData{});
    }
    registerErrorTexts();
    std::error_code ec;
    // With the error code argument a failure does not throw, and the updater is made all the same.
    // The answer is false also when the directory exists already, so "bm:0" in the log is the
    // usual case after the first start.
    bool made = std::filesystem::create_directories(kv::cameraPath(kRecordFileDir), ec);
    APP_LOG(5, "%s [%d] [%s] makeDirectory on Flash.\n", "CRecordUpdaterV2", __LINE__,
            kRecordFileDir);
    APP_LOG(5, "bm:%d\n", made ? 1 : 0);
}

Infra::CVersion CRecordUpdaterV2::getVersion() {
    return Infra::CVersion("RecordUpdater_v2", 1, 0, 0, "$Rev: 0 $", __DATE__);
}

// The search and the helper are dropped under their own mutexes, one after the other and never
// both at once, so no order of locking arises between them. The full configuration is kept as
// well, as getDatabaseHelper reads "Path" from it.
bool CRecordUpdaterV2::setDatabaseConfig(const Json::Value& config) {
    {
        // A search of the database used so far ends with it.
        std::lock_guard<std::mutex> lock(m_finderMutex);
        m_query = Component::TComPtr<Database::IQueryHelper>();
    }
    std::lock_guard<std::mutex> lock(m_helperMutex);
    m_dbConfig = config;
    // Built anew from an empty object, so a key that the new configuration leaves out does not
    // live on from the old one.
    m_recordUpdaterConfig = Json::Value(Json::objectValue);
    // A key counts only with a value of the expected kind and is otherwise left out without an
    // error: {"MaxItems": "100"} sets nothing, because the text is no number.
    for (const char* key : {"MaxItems", "BackUpPeriod", "SyncPeriod", "MaxLength", "BatchDelNum"})
        if (jsonMember(config, key).isIntegral()) m_recordUpdaterConfig[key] = config[key];
    for (const char* key : {"DisableBackup", "OverWrite"})
        if (jsonMember(config, key).isBool()) m_recordUpdaterConfig[key] = config[key];
    for (const char* key : {"BackupPath", "VfsName", "DBType"})
        if (jsonMember(config, key).isString()) m_recordUpdaterConfig[key] = config[key];
    // The next use makes the helper of the new configuration.
    m_helper = Component::TComPtr<Database::IDatabaseHelper>();
    m_helperPath.clear();
    APP_LOG(4, "m_dbConfig:%s\n", styled(config).c_str());
    return true;
}

// Answers the helper made earlier, or makes one on first use; the pointer is empty when there is
// no path, no table for the list or no database component. Making it under the mutex keeps two
// threads from opening the same file twice.
Component::TComPtr<Database::IDatabaseHelper> CRecordUpdaterV2::getDatabaseHelper() {
    APP_LOG(6, "CRecordUpdaterV2::getDatabaseHelper\n");
    std::lock_guard<std::mutex> lock(m_helperMutex);
    const std::string path = jsonText(jsonMember(m_dbConfig, "Path"));
    if (path.empty()) return Component::TComPtr<Database::IDatabaseHelper>();
    // The file as this machine names it: a changed camera root makes a helper of its own.
    const std::string file = kv::cameraPath(path + m_recordName + ".db");
    if (m_helper && m_helperPath == file) return m_helper;

    const std::vector<Column> columns = tableColumns(m_recordName);
    if (columns.empty()) {
        APP_LOG(3, "CRecordUpdaterV2::getDatabaseHelper name(%s) not support\n",
                m_recordName.c_str());
        return Component::TComPtr<Database::IDatabaseHelper>();
    }
    // The references write into m_recordUpdaterConfig itself, which is handed to the factory
    // below. Both values are reset first, since this runs again after each release of the helper
    // and the columns would otherwise pile up.
    Json::Value& schema = m_recordUpdaterConfig["DataSchema"];
    schema = Json::Value(Json::objectValue);
    schema["TableName"] = m_recordName;
    Json::Value& list = schema["Columns"];
    list = Json::Value(Json::arrayValue);
    for (const Column& c : columns) {
        Json::Value column(Json::objectValue);
        column["ColumnName"] = c.name;
        column["ColumnType"] = c.type;
        if (std::strcmp(c.name, "RecNo") == 0) {
            // The database numbers the rows itself when a record brings no "RecNo". The unique
            // constraint on the plate below is what makes a second insert of the same plate fail
            // with kDuplicateRefused.
            column["ColumnConstraints"].append("primary key");
            column["ColumnConstraints"].append("autoincrement");
        } else if (std::strcmp(c.name, "PlateNumber") == 0) {
            column["ColumnConstraints"].append("unique");
        }
        list.append(column);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    APP_LOG(4, "DBPATH:%s, m_recordUpdaterConfig: %s\n", file.c_str(),
            styled(m_recordUpdaterConfig).c_str());
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<Database::IDatabaseHelper>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    Database::IDatabaseHelper* made =
        factory != nullptr ? factory->create(file.c_str(), "Custom", m_recordUpdaterConfig)
                           : nullptr;
    m_helper = Component::TComPtr<Database::IDatabaseHelper>(
        made != nullptr ? Component::Detail::CComponentHelper::makeComponentObject(made) : nullptr,
        client);
    // The path is kept only together with a helper. After a failure both stay empty, so the next
    // call tries again.
    m_helperPath = m_helper ? file : std::string();
    if (!m_helper) {
        const int code = Infra::getLastError();
        APP_LOG(3,
                "CRecordUpdaterV2::getDatabaseHelper createComponentObject IDatabaseHelper "
                "Failed,%d(%s) line : %d\n",
                code, Infra::getErrorMessage(code).c_str(), 221);
    }
    return m_helper;
}

void CRecordUpdaterV2::releaseDatabaseHelper() {
    std::lock_guard<std::mutex> lock(m_helperMutex);
    m_helper = Component::TComPtr<Database::IDatabaseHelper>();
    m_helperPath.clear();
}

// Looks at this list only: file work on another list does not hold off its writes. The last error
// tells which of the two is running, and an export is reported first if both flags are set.
bool CRecordUpdaterV2::checkImportExport() {
    std::lock_guard<std::mutex> lock(fileMutex());
    if (m_exporting) {
        APP_LOG(3, "CRecordUpdaterV2::checkImportExport File is Exporting\n");
        Infra::setLastError(managerErrorFileExporting);
        return false;
    }
    if (importRecords()[m_recordName].state == 1) {
        APP_LOG(3, "CRecordUpdaterV2::checkImportExport File is Importing\n");
        Infra::setLastError(managerErrorFileImporting);
        return false;
    }
    return true;
}

bool CRecordUpdaterV2::importing() {
    std::lock_guard<std::mutex> lock(fileMutex());
    return importRecords()[m_recordName].state == 1;
}

// The common entry of the single writes. An empty pointer means that the last error is set
// already, by whichever check refused, so callers just return false. The file check comes first
// and opens no database for a write that would be refused anyway.
Component::TComPtr<Database::IDatabaseHelper> CRecordUpdaterV2::writableHelper(
    const char* operation) {
    if (!checkImportExport()) return Component::TComPtr<Database::IDatabaseHelper>();
    auto helper = getDatabaseHelper();
    if (!helper) {
        Infra::setLastError(managerErrorUpdaterDataBaseNotExist);
        return helper;
    }
    if (writeRefused(operation)) return Component::TComPtr<Database::IDatabaseHelper>();
    return helper;
}

bool CRecordUpdaterV2::writeRefused(const char* operation) {
    // The flash's state comes with the configuration component; without it nothing tells it.
    if (!AppIntelli::getExtConfigMgr()) return false;
    SpecialConfigTool* tool = SpecialConfigTool::instance();
    if (tool == nullptr || !tool->isEmmcDying()) return false;
    APP_LOG(3, "appwarn %s failed, Emmc Is Dying\n", operation);
    // The same code stands for each refused operation, removals included; only the log line above
    // names the operation.
    Infra::setLastError(managerErrorInsertFailed);
    return true;
}

void CRecordUpdaterV2::raise(const char* operation, const Json::Value& payload) {
    m_opSignal.raise(operation, payload);
}

// ---- record operations -------------------------------------------------------------------------

bool CRecordUpdaterV2::insert(const Json::Value& record, uint32_t& recNo) {
    APP_LOG(4, "CRecordUpdaterV2::insert, record:%s\n", styled(record).c_str());
    if (!checkImportExport()) return false;
    // The mark for no row: it stays with the caller if a later step refuses the record, and is
    // replaced by the number the database gives.
    recNo = 0xFFFFFFFFu;
    auto helper = writableHelper("insert");
    if (!helper) return false;
    if (!record.isObject()) {
        Infra::setLastError(managerErrorRecordsForm);
        return false;
    }
    if (const int code =
            batchRecordCode(CRecordFileLayout(m_recordName), record, m_recordName, "insert")) {
        Infra::setLastError(code);
        return false;
    }
    // The database gets the copy with its authority encoded, while the checks and error lines keep
    // to the record as the client sent it.
    Json::Value copy = record;
    CRecordFileLayout::encodeAuthority(copy);
    Json::Value result(Json::objectValue);
    // Cleared so that failureCode, called after a failed insert, sees only what this insert has
    // set.
    Infra::setLastError(0);
    if (!helper->insert(copy, result)) {
        Infra::setLastError(insertFailureCode(record, m_recordName, "insert"));
        return false;
    }
    APP_LOG(4, "CRecordUpdaterV2::insert, resultValue:%s\n", styled(result).c_str());
    recNo = jsonUInt(jsonMember(result, "RecNo"));
    const Json::Value& plate = jsonMember(record, "PlateNumber");
    // The copy turns from the stored row into the signal's payload here, with the plate in the
    // two-byte code page. This must follow the insert, or the converted bytes would go into the
    // database.
    copy["PlateNumber"] = plate.isString() ? toGbk(plate.asString()) : std::string();
    copy["RecordName"] = m_recordName;
    raise("Insert", copy);
    notifyDatabaseEvent();
    return true;
}

bool CRecordUpdaterV2::update(uint32_t recNo, const Json::Value& record) {
    auto helper = writableHelper("update");
    if (!helper) return false;
    Json::Value copy = record.isObject() ? record : Json::Value(Json::objectValue);
    // With false a change may leave the plate out: {"PlateColor": "..."} passes, whereas
    // {"PlateNumber": ""} is refused.
    if (const int code = missingPlateCode(copy, m_recordName, "update", false)) {
        Infra::setLastError(code);
        return false;
    }
    if (const int code =
            uncarriedCode(CRecordFileLayout(m_recordName), copy, m_recordName, "update")) {
        Infra::setLastError(code);
        return false;
    }
    CRecordFileLayout::encodeAuthority(copy);
    Json::Value condition(Json::objectValue);
    condition["RecNo"] = recNo;
    bool ok = helper->update(condition, copy);
    // Subscribers get {"RecNo": n} alone; the changed members are not in the payload.
    raise("Update", condition);
    return ok;
}

bool CRecordUpdaterV2::remove(uint32_t recNo) {
    Json::Value list(Json::arrayValue);
    list[0]["RecNo"] = recNo;
    Json::Value found(Json::arrayValue);
    // The plate has to be read before the row is gone, as the signal names it. lookupPlates also
    // lets go of the database helper, so the one for the removal is fetched after it.
    lookupPlates(list, found);
    APP_LOG(4, "CRecordUpdaterV2::remove, queryValue:%s\n", styled(found).c_str());
    Json::Value payload;
    const Json::Value& plate = jsonMember(jsonElement(found, 0), "PlateNumber");
    if (plate.isString()) {
        payload["PlateNumber"] = plate;
        payload["RecordName"] = m_recordName;
        APP_LOG(4, "remove removeValue:%s\n", styled(payload).c_str());
    }
    auto helper = writableHelper("remove");
    if (!helper) return false;
    Json::Value condition(Json::objectValue);
    condition["RecNo"] = recNo;
    if (!helper->remove(condition)) return false;
    // The payload stays null when the row was not found or has no text plate; the removal then
    // ends without a signal or a call of the listener.
    if (!payload.isNull()) {
        raise("Remove", payload);
        notifyDatabaseEvent();
    }
    return true;
}

// A removal condition from a request: an object whose members are all columns of the list, each
// compared with a value or with any of ["||", values...]; or a list [{"RecNo": n}, ...] naming
// rows by number. A member the table does not know or a comparison it cannot make would widen
// the removal to every row, so such a condition is refused.
static bool removalCondition(const std::string& listName, const Json::Value& in, Json::Value& out) {
    out = Json::Value(Json::objectValue);
    if (in.isArray()) {
        Json::Value any(Json::arrayValue);
        // The "||" in front makes the array a choice between values: [{"RecNo": 3}, {"RecNo": 8}]
        // becomes {"RecNo": ["||", 3, 8]}, and a single row becomes plain {"RecNo": 3}. As the
        // mark counts in the size, a size below 2 means an empty list.
        any.append("||");
        for (const Json::Value& e : in) {
            const Json::Value& recNo = jsonMember(e, "RecNo");
            if (!recNo.isIntegral()) return false;
            any.append(recNo);
        }
        if (any.size() < 2) return false;
        out["RecNo"] = any.size() == 2 ? any[1] : any;
        return true;
    }
    // An empty object names no column and so stands for all rows, as in the query of
    // notifyDatabaseEvent. Emptying a list is left to clear().
    if (!in.isObject() || in.empty()) return false;
    const std::vector<Column> columns = tableColumns(listName);
    for (const std::string& name : in.getMemberNames()) {
        const bool known = std::any_of(columns.begin(), columns.end(),
                                       [&](const Column& c) { return name == c.name; });
        const Json::Value& v = in[name];
        if (!known) return false;
        if (plainValue(v)) {
            out[name] = v;
        } else if (v.isArray() && v.size() >= 2 && v[0].isString() && v[0].asString() == "||") {
            // Each value after the mark must be plain, since one that cannot be compared spoils
            // the whole choice. ["||", 5] has one value and is shortened to 5.
            for (Json::ArrayIndex i = 1; i < v.size(); ++i)
                if (!plainValue(v[i])) return false;
            out[name] = v.size() == 2 ? v[1] : v;
        } else if (v.isArray() && v.size() == 2 && v[0].isString() && v[0].asString() == "==" &&
                   v[1].isString()) {
            // The pair ["==", text] is passed on whole, operator included, and takes a text only.
            out[name] = v;
        } else {
            return false;
        }
    }
    return true;
}

bool CRecordUpdaterV2::removeEx(const Json::Value& condition) {
    Json::Value found(Json::arrayValue);
    // Done first, while the rows can still be read. lookupPlates understands only the list form
    // [{"RecNo": n}, ...]; for a condition given as an object it finds nothing, and the signal's
    // payload stays null.
    lookupPlates(condition, found);
    Json::Value payload;
    bool anyPlate = false;
    for (const Json::Value& e : found)
        anyPlate = anyPlate || jsonMember(e, "PlateNumber").isString();
    if (anyPlate) {
        payload["PlateInfo"] = found;
        payload["RecordName"] = m_recordName;
    }
    APP_LOG(4, "CRecordUpdaterV2::remove, removeValue:%s\n", styled(payload).c_str());
    auto helper = writableHelper("removeEx");
    if (!helper) return false;
    Json::Value rows;
    if (!removalCondition(m_recordName, condition, rows)) {
        APP_LOG(3, "CRecordUpdaterV2::removeEx condition refused:%s\n", styled(condition).c_str());
        Infra::setLastError(managerErrorRecordsForm);
        return false;
    }
    bool ok = helper->remove(rows);
    raise("RemoveE", payload);
    notifyDatabaseEvent();
    return ok;
}

namespace {
// The refused elements of a batch its summary names by their places: the others are in
// "FailCodes" and in their own lines.
constexpr uint32_t kNamedRefusals = 20;
}  // namespace

// Gives a batch refused as a whole the same result form as one run element by element: three
// elements and code c make {"FailCodes": [c, c, c], "FailCount": 3}. What is no array counts as no
// elements.
bool CRecordUpdaterV2::refuseBatch(const Json::Value& batch, int code, Json::Value& result) {
    Infra::setLastError(code);
    result = Json::Value(Json::objectValue);
    result["FailCodes"] = Json::Value(Json::arrayValue);
    const Json::ArrayIndex n = batch.isArray() ? batch.size() : 0;
    for (Json::ArrayIndex i = 0; i < n; ++i) result["FailCodes"].append(code);
    result["FailCount"] = n;
    return false;
}

// Runs one for each element; it answers 0 or the code of the refusal. A refused element does not
// stop the others, and what was written stays. The answer is true only if all elements went
// through, and result is then emptied.
bool CRecordUpdaterV2::runBatch(
    const Json::Value& batch, const char* operation,
    const std::function<int(Database::IDatabaseHelper&, const Json::Value&)>& one,
    Json::Value& result) {
    if (!batch.isArray()) {
        APP_LOG(3, "CRecordUpdater::import %s is %s\n",
                std::strcmp(operation, "Import") == 0 ? "records" : "batchCondition",
                styled(batch).c_str());
        // An array with one null element stands in for the malformed batch, so that the client
        // gets one code and a count of 1 instead of 0.
        Json::Value single(Json::arrayValue);
        single.append(Json::Value());
        return refuseBatch(single, managerErrorRecordsForm, result);
    }
    auto helper = getDatabaseHelper();
    if (!helper) {
        APP_LOG(3, "CRecordUpdater::import DataBaseNotExist\n");
        return refuseBatch(batch, managerErrorUpdaterDataBaseNotExist, result);
    }
    if (!checkImportExport() || writeRefused(operation))
        return refuseBatch(batch, Infra::getLastError(), result);
    result = Json::Value(Json::objectValue);
    result["FailCodes"] = Json::Value(Json::arrayValue);
    const bool importing = std::strcmp(operation, "Import") == 0;
    const char* method = importing ? "import" : "remove";
    const char* member = importing ? "records" : "BatchCondition";
    uint32_t failed = 0;
    std::string refused;  // the places of the refused elements, as the summary names them
    for (Json::ArrayIndex i = 0; i < batch.size(); ++i) {
        // Cleared for each element, or failureCode could report the previous element's error for
        // this one.
        Infra::setLastError(0);
        int code = 0;
        std::string why;
        {
            // What the element's check says, said again below with the element's place: the
            // last line of a refusal is the reason its client hears.
            Infra::CLogNotes notes;
            code = one(*helper.get(), batch[i]);
            why = notes.last();
        }
        if (code != 0) {
            // The text " refused: " has 10 characters; what follows it is the reason itself. From
            // "... TrafficRedList refused: the plate ..." only "the plate ..." is kept, since the
            // new line names the list and the place.
            const size_t said = why.find(" refused: ");
            if (said != std::string::npos) why = why.substr(said + 10);
            // Some checks log nothing, such as the one for an element that is no object. The line
            // then shows the code, here "error 0x11010027", with its registered text if there is
            // one.
            if (why.empty()) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
                const std::string text = Infra::getErrorMessage(code);
                why = std::string("error ") + hex + (text.empty() ? "" : " (" + text + ")");
            }
            APP_LOG(3, "CRecordUpdaterV2::%s %s: %s[%u] refused: %s\n", method,
                    m_recordName.c_str(), member, static_cast<unsigned>(i), why.c_str());
            // Set again after the logging, so that the element's code is what remains on the
            // thread.
            Infra::setLastError(code);
            ++failed;
            if (failed <= kNamedRefusals)
                refused += std::string(refused.empty() ? "" : ", ") + member + "[" +
                           std::to_string(i) + "]";
        }
        result["FailCodes"].append(code);
    }
    result["FailCount"] = failed;
    // With 23 refusals the summary names the first 20 places and ends with " and 3 more".
    if (failed > kNamedRefusals)
        refused += " and " + std::to_string(failed - kNamedRefusals) + " more";
    // A single refusal has its own line already, so the summary comes only from the second on.
    if (failed > 1)
        APP_LOG(3, "CRecordUpdaterV2::%s %s: %u of %u refused: %s\n", method, m_recordName.c_str(),
                failed, static_cast<unsigned>(batch.size()), refused.c_str());
    // Subscribers get the batch as the client sent it, refused elements included.
    raise(operation, batch);
    notifyDatabaseEvent();
    if (failed != 0) return false;
    result = Json::Value();
    return true;
}

bool CRecordUpdaterV2::removeEx2(const Json::Value& condition, Json::Value& result) {
    // A plain condition goes the way of removeEx, and result is left as the caller passed it.
    if (!jsonHas(condition, "BatchCondition")) return removeEx(condition);
    return runBatch(
        condition["BatchCondition"], "Remove",
        [this](Database::IDatabaseHelper& helper, const Json::Value& element) {
            Json::Value rows;
            // The cast keeps both returns of the lambda an int; an enum value in one and an int in
            // the other would not compile.
            if (!removalCondition(m_recordName, element, rows))
                return static_cast<int>(managerErrorRecordsForm);
            return helper.remove(rows) ? 0 : failureCode();
        },
        result);
}

// Used by the comprehensive updater for the list a plate leaves. No plates are looked up
// beforehand: the condition itself is the payload, and the signal is raised only after a
// successful removal.
bool CRecordUpdaterV2::removeByCondition(const Json::Value& condition) {
    auto helper = writableHelper("remove");
    if (!helper) return false;
    Json::Value rows;
    if (!removalCondition(m_recordName, condition, rows)) {
        Infra::setLastError(managerErrorRecordsForm);
        return false;
    }
    Infra::setLastError(0);
    if (!helper->remove(rows)) {
        Infra::setLastError(failureCode());
        return false;
    }
    raise("Remove", condition);
    notifyDatabaseEvent();
    return true;
}

bool CRecordUpdaterV2::clear() {
    auto helper = writableHelper("clear");
    if (!helper) return false;
    if (!helper->removeAll()) return false;
    Json::Value payload(Json::objectValue);
    payload["RecordName"] = m_recordName;
    raise("Clear", payload);
    // With the rows gone, the listener normally receives an empty array of numbers.
    notifyDatabaseEvent();
    return true;
}

bool CRecordUpdaterV2::import(const Json::Value& records) {
    Json::Value result;
    // The codes of the single elements are dropped here; this caller learns of a failure from the
    // answer and the last error.
    return import(records, result);
}

bool CRecordUpdaterV2::import(const Json::Value& records, Json::Value& result) {
    APP_LOG(4, "CRecordUpdaterV2::import records is %s\n", styled(records).c_str());
    if (!records.isArray()) {
        APP_LOG(3, " CRecordUpdaterV2::import records is right%s\n", styled(records).c_str());
        Json::Value single(Json::arrayValue);
        single.append(Json::Value());
        return refuseBatch(single, managerErrorRecordsForm, result);
    }
    // A list without a database is told before an import or export that holds it off.
    if (!getDatabaseHelper()) {
        APP_LOG(3,
                " CRecordUpdaterV2::import "
                "Zorvan::Infra::setLastError(managerErrorUpdaterDataBaseNotExist);\n");
        return refuseBatch(records, managerErrorUpdaterDataBaseNotExist, result);
    }
    // Each record is written at once, so a refused one is told (its place in "FailCodes")
    // instead of lost later, and the records taken stay.
    const CRecordFileLayout layout(m_recordName);
    const bool all = runBatch(
        records, "Import",
        [&](Database::IDatabaseHelper& helper, const Json::Value& record) {
            // The check comes before the copy is made and before the database is touched, so a
            // malformed record costs no write.
            if (const int code = batchRecordCode(layout, record, m_recordName, "import"))
                return code;
            Json::Value copy = record;
            CRecordFileLayout::encodeAuthority(copy);
            Json::Value key(Json::objectValue);
            return helper.insert(copy, key) ? 0 : insertFailureCode(record, m_recordName, "import");
        },
        result);
    // runBatch clears the last error for each element, so a good one at the end would hide an
    // earlier failure. Going through the codes in order leaves the last one that is not 0: for [a,
    // b, 0] that is b.
    if (!all)
        for (const Json::Value& code : jsonMember(result, "FailCodes"))
            if (jsonInt(code) != 0) Infra::setLastError(jsonInt(code));
    return all;
}

bool CRecordUpdaterV2::import2(const Json::Value& records, Json::Value& result) {
    const CRecordFileLayout layout(m_recordName);
    return runBatch(
        records, "Import",
        [&](Database::IDatabaseHelper& helper, const Json::Value& record) {
            if (const int code = batchRecordCode(layout, record, m_recordName, "import2"))
                return code;
            // Unlike in import, the authority is not encoded: the record is stored as given, apart
            // from the two times below.
            Json::Value copy = record;
            // Only a missing member gets the default; one that is present stays as it is, even
            // when its text is empty. The span from 2000 to 2100 lets a record come without times.
            if (!copy.isMember("BeginTime")) copy["BeginTime"] = "2000-01-01 00:00:00";
            if (!copy.isMember("CancelTime")) copy["CancelTime"] = "2100-01-01 12:00:00";
            Json::Value key(Json::objectValue);
            return helper.insert(copy, key) ? 0
                                            : insertFailureCode(record, m_recordName, "import2");
        },
        result);
}

bool CRecordUpdaterV2::getSchema(Json::Value& reply) {
    const CRecordFileLayout layout(m_recordName);
    // The reply must be null or an object, as jsoncpp allows member access on nothing else. The
    // names are those of the list's file layout, not the columns of its table.
    Json::Value& keys = reply["key"];
    keys = Json::Value(Json::arrayValue);
    for (const std::string& key : layout.keys()) keys.append(key);
    return true;
}

// ---- listeners ---------------------------------------------------------------------------------

bool CRecordUpdaterV2::attach(const Listener& listener) {
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // There is one listener per list, and a new one replaces the old without a word. The operation
    // signal, in contrast, holds several subscribers.
    m_listener = listener;
    APP_LOG(4, "CRecordUpdaterV2::attach ok\n");
    return true;
}

bool CRecordUpdaterV2::detach() {
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // A notification already under way works on its own copy, so the old listener may still be
    // called shortly after this returns. COpSignal::detach, in contrast, waits for running calls.
    m_listener = Listener();
    return true;
}

bool CRecordUpdaterV2::attachOpDbs(const OpProc& proc) {
    if (m_opSignal.isAttached(proc)) {
        APP_LOG(3, "CRecordUpdaterV2::attachOpDbs(%p) failed! maybe has attached\n", proc.object());
        return false;
    }
    // attach looks for the same procedure once more under the lock it adds it with, so two threads
    // that both passed the test above cannot attach it twice.
    bool ok = m_opSignal.attach(proc) > 0;
    APP_LOG(4, "CRecordUpdaterV2::attachOpDbs(%p) %s\n", proc.object(), ok ? "ok" : "failed");
    return ok;
}

bool CRecordUpdaterV2::detachOpDbs(const OpProc& proc) {
    if (!m_opSignal.isAttached(proc)) {
        APP_LOG(3, "CRecordUpdaterV2::detachOpDbs(%p) failed!maybe not attached\n", proc.object());
        return false;
    }
    bool ok = m_opSignal.detach(proc) >= 0;
    APP_LOG(4, "CRecordUpdaterV2::detachOpDbs(%p) %s!\n", proc.object(), ok ? "ok" : "failed");
    return ok;
}

void CRecordUpdaterV2::lookupPlates(const Json::Value& list, Json::Value& out) {
    APP_LOG(6, "RecNoList:%s\n", styled(list).c_str());
    auto helper = getDatabaseHelper();
    // Without a database or a list, out stays as it was, which callers read as no plates found.
    if (!helper || !list.isArray()) return;
    Json::Value any(Json::arrayValue);
    any.append("||");
    for (const Json::Value& e : list)
        if (jsonMember(e, "RecNo").isIntegral()) any.append(e["RecNo"]);
    // Only the "||" mark is in the array: no element had a usable number, and there is nothing to
    // ask for.
    if (any.size() < 2) return;
    Json::Value condition(Json::objectValue);
    condition["RecNo"] = any.size() == 2 ? any[1] : any;
    APP_LOG(6, "condition:%s\n", styled(condition).c_str());
    std::lock_guard<std::mutex> lock(m_queryMutex);
    Component::TComPtr<Database::IQueryHelper> query;
    if (!helper->query(condition, query) || !query) {
        APP_LOG(3, "CRecordUpdaterV2::notifyDatabaseEvent() query is NULL\n");
    } else {
        Json::ArrayIndex k = 0;
        for (;;) {
            Json::Value page(Json::arrayValue);
            // Rows come in pages of up to 1000, which bounds the memory for one answer; the loop
            // ends when getNext answers false.
            if (!query->getNext(page, 1000)) break;
            for (const Json::Value& row : page) {
                const Json::Value& plate = jsonMember(row, "PlateNumber");
                if (plate.isString()) out[k]["PlateNumber"] = toGbk(plate.asString());
                // Counts rows without a plate as well, so the places in out follow the rows of the
                // query. A row without a plate between two others leaves a null element.
                ++k;
            }
        }
    }
    // The list lets go of its database here; the next use opens it again, and an operation
    // that still holds the helper keeps it until it ends.
    releaseDatabaseHelper();
}

void CRecordUpdaterV2::notifyDatabaseEvent() {
    Listener listener;
    {
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        // Copied under the lock and called without it, so the listener may itself call attach or
        // detach.
        listener = m_listener;
    }
    // Tested before the database is opened: without a listener the whole table would be read for
    // nobody.
    if (listener.empty()) return;
    auto helper = getDatabaseHelper();
    if (!helper) return;
    Component::TComPtr<Database::IQueryHelper> query;
    // The empty condition selects all rows. The listener is told the full set of numbers after a
    // change, not the difference, so the work grows with the length of the list.
    if (!helper->query(Json::Value(Json::objectValue), query) || !query) {
        APP_LOG(3, "CRecordUpdaterV2::notifyDatabaseEvent() query is NULL\n");
        return;
    }
    Json::Value numbers(Json::arrayValue);
    for (;;) {
        Json::Value page(Json::arrayValue);
        if (!query->getNext(page, 1000)) break;
        for (const Json::Value& row : page) numbers.append(jsonMember(row, "RecNo"));
    }
    listener(numbers, Json::Value(), Json::Value());
}

}  // namespace Intelli
}  // namespace Zorvan
