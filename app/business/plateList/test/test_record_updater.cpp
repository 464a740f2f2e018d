// The record updater of a list on a real database: changes, their announcements, the batch
// operations, the authority mask and conditions that come from requests.
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/business/plateList/RecordUpdaterComprehensive.h"
#include "app/business/plateList/test/PlateListTestEnv.h"
#include "app/database/CompatDataBase.h"

using namespace platelist_test;
using Zorvan::Intelli::CRecordUpdaterComprehensive;
using Zorvan::Intelli::CRecordUpdaterV2;
using Zorvan::Manager::IRecordUpdater;

namespace {

// What the database-operation signal and the listener were told.
struct Announcements {
    std::vector<std::string> operations;
    std::vector<Json::Value> payloads;
    Json::Value lastNumbers;
    int listened = 0;
    void onOperation(const char* operation, const Json::Value& payload) {
        operations.push_back(operation);
        payloads.push_back(payload);
    }
    void onChange(const Json::Value& numbers, const Json::Value&, const Json::Value&) {
        lastNumbers = numbers;
        ++listened;
    }
};

Json::Value plate(const std::string& number) {
    Json::Value record(Json::objectValue);
    record["PlateNumber"] = number;
    return record;
}

class PlateList_Updater : public PlateListTest {};

}  // namespace

TEST_F(PlateList_Updater, changesAreStoredAndAnnounced) {
    lists();
    CRecordUpdaterV2& list = red();
    Announcements seen;
    IRecordUpdater::OpProc proc(&Announcements::onOperation, &seen);
    ASSERT_TRUE(list.attachOpDbs(proc));
    EXPECT_FALSE(list.attachOpDbs(proc));  // once
    ASSERT_TRUE(list.attach(IRecordUpdater::Listener(&Announcements::onChange, &seen)));

    uint32_t first = 0, second = 0;
    Json::Value record = plate("A12345");
    record["AuthorityList"]["OpenGate"] = false;
    ASSERT_TRUE(list.insert(record, first));
    ASSERT_TRUE(list.insert(plate("B23456"), second));
    EXPECT_EQ(second, first + 1);
    uint32_t again = 7;
    EXPECT_FALSE(list.insert(plate("A12345"), again));  // the plate is unique
    EXPECT_EQ(again, 0xFFFFFFFFu);
    EXPECT_EQ(scalar("TrafficRedList", "select AuthorityMask from TrafficRedList where RecNo = " +
                                           std::to_string(first)),
              "1");
    {
        // Mask 1 reads back as the authority set to false.
        ASSERT_TRUE(list.startFind(parse(R"({"PlateNumber": "A12345"})")));
        uint32_t found = 0;
        Json::Value rows;
        ASSERT_TRUE(list.doFind(1, found, rows));
        ASSERT_EQ(found, 1u);
        EXPECT_EQ(compact(rows[0]["AuthorityList"]), R"({"OpenGate":false})");
    }
    EXPECT_EQ(seen.operations, (std::vector<std::string>{"Insert", "Insert"}));
    EXPECT_EQ(seen.payloads[0]["RecordName"].asString(), "TrafficRedList");
    EXPECT_EQ(compact(seen.lastNumbers),
              "[" + std::to_string(first) + "," + std::to_string(second) + "]");

    Json::Value change(Json::objectValue);
    change["AuthorityList"]["OpenGate"] = true;
    change["MasterOfCar"] = "Zhang";
    EXPECT_TRUE(list.update(first, change));
    EXPECT_EQ(scalar("TrafficRedList",
                     "select AuthorityMask || MasterOfCar from TrafficRedList where RecNo = " +
                         std::to_string(first)),
              "3Zhang");
    list.update(99999, change);  // a row that is not there is still announced
    EXPECT_EQ(seen.operations.back(), "Update");
    // So is an update the database refuses (the plate belongs to the other row).
    seen.operations.clear();
    EXPECT_FALSE(list.update(second, plate("A12345")));
    EXPECT_EQ(seen.operations, (std::vector<std::string>{"Update"}));
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"A12345", "B23456"}));

    // Read back through the finder, the mask becomes the authority list again.
    ASSERT_TRUE(list.startFind(parse(R"({"PlateNumber": "A12345"})")));
    uint32_t found = 0;
    Json::Value rows;
    ASSERT_TRUE(list.doFind(1, found, rows));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(compact(rows[0]["AuthorityList"]), R"({"OpenGate":true})");

    EXPECT_TRUE(list.remove(first));
    EXPECT_EQ(seen.operations.back(), "Remove");
    EXPECT_EQ(seen.payloads.back()["PlateNumber"].asString(), "A12345");
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"B23456"}));
    // A removal the database refuses is announced all the same.
    ASSERT_TRUE(execute("TrafficRedList",
                        "create trigger keep before delete on TrafficRedList "
                        "begin select raise(abort, 'kept'); end"));
    seen.operations.clear();
    EXPECT_FALSE(list.removeEx(plate("B23456")));
    EXPECT_EQ(seen.operations, (std::vector<std::string>{"RemoveE"}));
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"B23456"}));
    ASSERT_TRUE(execute("TrafficRedList", "drop trigger keep"));
    EXPECT_TRUE(list.clear());
    EXPECT_EQ(seen.operations.back(), "Clear");
    EXPECT_TRUE(seen.lastNumbers.empty());
    EXPECT_TRUE(plates("TrafficRedList").empty());

    EXPECT_TRUE(list.detachOpDbs(proc));
    EXPECT_FALSE(list.detachOpDbs(proc));
    EXPECT_TRUE(list.detach());
}

TEST_F(PlateList_Updater, batchesReportEveryElement) {
    lists();
    CRecordUpdaterV2& list = black();
    Json::Value result;
    EXPECT_FALSE(
        list.import2(parse(R"([{"PlateNumber": "C1"}, {"PlateNumber": "C1"}, "x"])"), result));
    EXPECT_EQ(result["FailCount"].asUInt(), 2u);
    ASSERT_EQ(result["FailCodes"].size(), 3u);
    EXPECT_EQ(result["FailCodes"][0].asInt(), 0);
    EXPECT_NE(result["FailCodes"][1].asInt(), 0);
    EXPECT_EQ(result["FailCodes"][2].asInt(), Zorvan::Manager::managerErrorRecordsForm);
    EXPECT_EQ(
        scalar("TrafficBlackList", "select BeginTime || '/' || CancelTime from TrafficBlackList"),
        "2000-01-01 00:00:00/2100-01-01 12:00:00");
    EXPECT_TRUE(list.import2(parse(R"([{"PlateNumber": "C2"}, {"PlateNumber": "C3"}])"), result));
    EXPECT_TRUE(result.isNull());

    EXPECT_FALSE(list.removeEx2(parse(R"({"BatchCondition": {}})"), result));
    EXPECT_EQ(compact(result), R"({"FailCodes":[285278247],"FailCount":1})");
    EXPECT_FALSE(list.removeEx2(
        parse(R"({"BatchCondition": [{"PlateNumber": "C2"}, {"PlateNumbr": "C3"}, 5]})"), result));
    EXPECT_EQ(result["FailCount"].asUInt(), 2u);
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"C1", "C3"}));
    // Without "BatchCondition" the condition is one removal of its own.
    ASSERT_TRUE(list.import2(parse(R"([{"PlateNumber": "C9"}])"), result));
    EXPECT_TRUE(list.removeEx2(parse(R"({"PlateNumber": "C9"})"), result));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"C1", "C3"}));

    // import answers for every record, not only the last one, and leaves the refused record's
    // code as the last error.
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(list.import(parse(R"([{"PlateNumber": "C1"}, {"PlateNumber": "C4"}])")));
    EXPECT_NE(Zorvan::Infra::getLastError(), 0);
    EXPECT_TRUE(list.import(parse(R"([{"PlateNumber": "C5"}])")));
    EXPECT_FALSE(list.import(parse(R"({"PlateNumber": "C6"})")));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"C1", "C3", "C4", "C5"}));
}

// A batch's refused element is named by its place in the last line of the refusal, the reason
// its client hears: of 1000 records, one plate already on the list was answered in "FailCodes" and
// the other 999 stored, but the reason said only which plate. Several refused are named together.
TEST_F(PlateList_Updater, aRefusedElementOfABatchIsNamedByItsPlace) {
    // The reason is a warning: kept while warnings are logged, as the program logs them.
    struct WarningsLogged {
        const int level = Zorvan::Infra::getLogLevel();
        WarningsLogged() { Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelWarn); }
        ~WarningsLogged() { Zorvan::Infra::setLogLevel(level); }
    } warnings;
    lists();
    CRecordUpdaterV2& list = black();
    uint32_t n = 0;
    ASSERT_TRUE(list.insert(plate("AB123"), n));
    Json::Value records(Json::arrayValue);
    for (int i = 0; i < 1000; ++i) records.append(plate("P" + std::to_string(1000 + i)));
    records[517] = plate("AB123");
    Json::Value result;
    std::string reason;
    {
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(list.import(records, result));
        reason = notes.last();
    }
    EXPECT_EQ(result["FailCount"].asUInt(), 1u);
    ASSERT_EQ(result["FailCodes"].size(), 1000u);
    for (Json::ArrayIndex i = 0; i < 1000; ++i)
        EXPECT_EQ(result["FailCodes"][i].asInt() != 0, i == 517) << i;
    EXPECT_EQ(plates("TrafficBlackList").size(), 1000u);
    EXPECT_EQ(reason,
              R"(CRecordUpdaterV2::import TrafficBlackList: records[517] refused: the plate )"
              R"("AB123" is already on the list)");

    // An element no check names (no record at all) is named with its code; several refused are
    // named together by their places.
    {
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(
            list.import2(parse(R"([{"PlateNumber": "Q1"}, "x", {"PlateNumber": "Q1"}])"), result));
        reason = notes.last();
    }
    EXPECT_EQ(result["FailCount"].asUInt(), 2u);
    EXPECT_EQ(reason,
              "CRecordUpdaterV2::import TrafficBlackList: 2 of 3 refused: records[1], "
              "records[2]");
    // Past twenty the summary counts the others.
    Json::Value none(Json::arrayValue);
    for (int i = 0; i < 25; ++i) none.append("x");
    {
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(list.import2(none, result));
        reason = notes.last();
    }
    std::string places;
    for (int i = 0; i < 20; ++i)
        places += (i > 0 ? ", records[" : "records[") + std::to_string(i) + "]";
    EXPECT_EQ(reason, "CRecordUpdaterV2::import TrafficBlackList: 25 of 25 refused: " + places +
                          " and 5 more");
    {
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(
            list.removeEx2(parse(R"({"BatchCondition": [{"PlateNumber": "Q1"}, 5]})"), result));
        reason = notes.last();
    }
    EXPECT_EQ(result["FailCount"].asUInt(), 1u);
    EXPECT_EQ(reason.rfind("CRecordUpdaterV2::remove TrafficBlackList: BatchCondition[1] refused: "
                           "error 0x",
                           0),
              0u)
        << reason;
    EXPECT_EQ(plates("TrafficBlackList").size(), 1000u);
}

// Conditions of requests reach SQL only as bound values of known columns: a text that leaves
// its literal matches nothing, and a member or form the table does not know is refused instead
// of widening a removal to every row.
TEST_F(PlateList_Updater, requestConditionsNeverWidenIntoSql) {
    lists();
    CRecordUpdaterV2& list = black();
    for (const char* p : {"D1", "D2", "D3"}) {
        uint32_t n = 0;
        ASSERT_TRUE(list.insert(plate(p), n));
    }
    uint32_t found = 0;
    Json::Value rows;
    ASSERT_TRUE(list.startFind(parse(R"({"PlateNumber": "x' OR '1'='1"})")));
    ASSERT_TRUE(list.doFind(10, found, rows));
    EXPECT_EQ(found, 0u);
    ASSERT_TRUE(list.startFind(parse(R"({"PlateNumberVague": "%' OR '1'='1"})")));
    ASSERT_TRUE(list.doFind(10, found, rows));
    EXPECT_EQ(found, 0u);
    // A key that carries SQL is no column: the search is refused, nothing runs.
    EXPECT_FALSE(list.startFind(parse(R"({"PlateNumber = '' OR 1=1 --": 1})")));
    uint64_t size = 0;
    EXPECT_FALSE(list.getQuerySize(size));
    ASSERT_TRUE(list.startFind(Json::Value(Json::objectValue)));
    ASSERT_TRUE(list.getQuerySize(size));
    EXPECT_EQ(size, 3u);

    const char* refused[] = {
        R"({"PlateNumber = '' OR 1=1 --": 1})",
        R"({})",
        R"({"RecNo": []})",
        R"({"PlateNumber": {"a": 1}})",
        R"([{"PlateNumber": "D1"}])",
        R"("D1")",
    };
    for (const char* condition : refused) {
        EXPECT_FALSE(list.removeEx(parse(condition))) << condition;
        EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorRecordsForm)
            << condition;
    }
    EXPECT_TRUE(list.removeEx(parse(R"({"PlateNumber": "x' OR '1'='1"})")));
    EXPECT_EQ(plates("TrafficBlackList").size(), 3u);
    EXPECT_TRUE(list.removeEx(parse(R"({"PlateNumber": ["==", "x' OR '1'='1"]})")));
    EXPECT_EQ(plates("TrafficBlackList").size(), 3u);
    uint32_t d4 = 0;
    ASSERT_TRUE(list.insert(plate("D4"), d4));
    EXPECT_TRUE(list.removeEx(parse(R"({"PlateNumber": ["==", "D4"]})")));
    EXPECT_EQ(plates("TrafficBlackList").size(), 3u);
    // A list of row numbers removes exactly those rows.
    EXPECT_TRUE(list.removeEx(parse(R"([{"RecNo": 1}, {"RecNo": 3}])")));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"D2"}));
    // Any of several plates: each of them goes.
    for (const char* p : {"E1", "E2", "E3"}) {
        uint32_t n = 0;
        ASSERT_TRUE(list.insert(plate(p), n));
    }
    EXPECT_TRUE(list.removeEx(parse(R"({"PlateNumber": ["||", "E1", "E3"]})")));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"D2", "E2"}));
}

// Before any search, or after a search that could not be opened, no page, seek or size is read.
TEST_F(PlateList_Updater, noOpenSearchReadsNothing) {
    lists();
    CRecordUpdaterV2& list = black();
    uint32_t n = 0;
    ASSERT_TRUE(list.insert(plate("N1"), n));
    for (bool refusedStart : {false, true}) {
        SCOPED_TRACE(refusedStart ? "after a refused search" : "before any search");
        if (refusedStart) {
            ASSERT_TRUE(list.startFind(Json::Value(Json::objectValue)));
            EXPECT_FALSE(list.startFind(parse(R"({"NoSuchColumn": 1})")));
        }
        uint32_t found = 7;
        Json::Value rows = parse(R"([1])");
        EXPECT_FALSE(list.doFind(10, found, rows));
        EXPECT_EQ(found, 0u);
        EXPECT_TRUE(rows.isArray() && rows.empty());
        found = 7;
        EXPECT_FALSE(list.doSeekFind(0, 10, found, rows));
        EXPECT_EQ(found, 0u);
        uint64_t size = 9;
        EXPECT_FALSE(list.getQuerySize(size));
        EXPECT_EQ(size, 0u);
    }
    // An offset beyond the signed range is an offset all the same: past the last row it finds
    // nothing, it is not read from 0.
    ASSERT_TRUE(list.startFind(Json::Value(Json::objectValue)));
    uint32_t found = 7;
    Json::Value rows;
    EXPECT_TRUE(list.doSeekFind(0x80000000u, 10, found, rows));
    EXPECT_EQ(found, 0u);
    EXPECT_TRUE(rows.isNull()) << "no row read leaves the records alone";
    EXPECT_TRUE(list.doSeekFind(0, 10, found, rows));
    EXPECT_EQ(found, 1u);
    // A search that matches no row is open all the same: its size is 0, not a failure.
    ASSERT_TRUE(list.startFind(parse(R"({"PlateNumber": "N2"})")));
    uint64_t size = 9;
    EXPECT_TRUE(list.getQuerySize(size));
    EXPECT_EQ(size, 0u);
}

TEST_F(PlateList_Updater, listsWithoutTableOrConfigurationRefuseEveryChange) {
    platform(bothLists());
    CRecordUpdaterV2* other = CRecordUpdaterV2::getInstance("OtherList");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CRecordUpdaterV2::getInstance("OtherList"), other);
    EXPECT_EQ(CRecordUpdaterV2::getInstance(""), nullptr);
    EXPECT_TRUE(other->setDatabaseConfig(parse(R"({"Path": "/mnt/appdata/database/"})")));
    uint32_t n = 0;
    EXPECT_FALSE(other->insert(plate("E1"), n));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorUpdaterDataBaseNotExist);
    EXPECT_FALSE(other->startFind(Json::Value(Json::objectValue)));
    EXPECT_FALSE(other->clear());
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/database/OtherList.db"));

    CRecordUpdaterV2* flow = CRecordUpdaterV2::getInstance("TrafficFlow");
    flow->setDatabaseConfig(Json::Value(Json::objectValue));  // no path
    EXPECT_FALSE(flow->clear());
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorUpdaterDataBaseNotExist);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(flow->startFind(Json::Value(Json::objectValue)));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorUpdaterDataBaseNotExist);
    uint64_t size = 9;
    EXPECT_FALSE(flow->getQuerySize(size)) << "no search was opened";
}

TEST_F(PlateList_Updater, comprehensiveSwitchMovesPlatesBetweenLists) {
    lists();
    CRecordUpdaterComprehensive* switcher = CRecordUpdaterComprehensive::instance();
    Json::Value result;
    EXPECT_FALSE(
        switcher->blockAllowRoleSwitch(parse(R"([{"PlateNumber": "F1", "Action": 2}])"), result));
    EXPECT_EQ(compact(result), R"({"FailCodes":[285278247],"FailCount":1})");
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorRecordsForm);
    EXPECT_TRUE(plates("TrafficRedList").empty());
    const Zorvan::Infra::CVersion version = switcher->getVersion();
    // The record's name field holds 31 characters.
    EXPECT_EQ(std::string(version.name),
              std::string("Intelli::RecordUpdaterComprehensive").substr(0, 31));
    EXPECT_EQ((std::vector<int>{version.major, version.minor, version.revision}),
              (std::vector<int>{1, 0, 0}));

    uint32_t n = 0;
    ASSERT_TRUE(black().insert(plate("F2"), n));
    Announcements seen;
    const IRecordUpdater::OpProc proc(&Announcements::onOperation, &seen);
    ASSERT_TRUE(black().attachOpDbs(proc));
    ASSERT_TRUE(black().attach(IRecordUpdater::Listener(&Announcements::onChange, &seen)));
    // F1 is in neither list: it goes into the red list and the removal from the black list finds
    // nothing.
    EXPECT_TRUE(switcher->blockAllowRoleSwitch(parse(R"([{"PlateNumber": "F1", "Action": 0},
                                                        {"PlateNumber": "F2", "Action": 0}])"),
                                               result));
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"F1", "F2"}));
    EXPECT_TRUE(plates("TrafficBlackList").empty());
    // The black list tells each removal, with its condition, and its listener the rows left.
    EXPECT_EQ(seen.operations, (std::vector<std::string>{"Remove", "Remove"}));
    EXPECT_EQ(compact(seen.payloads[1]), R"({"PlateNumber":"F2"})");
    EXPECT_EQ(seen.listened, 2);
    EXPECT_TRUE(seen.lastNumbers.isArray() && seen.lastNumbers.empty());
    EXPECT_TRUE(black().detachOpDbs(proc));
    EXPECT_TRUE(black().detach());
    // A plate already in the target list fails there and stays where it is.
    EXPECT_FALSE(switcher->blockAllowRoleSwitch(parse(R"([{"PlateNumber": "F1", "Action": 0},
                                                         {"PlateNumber": "F2", "Action": 1}])"),
                                                result));
    EXPECT_EQ(result["FailCount"].asUInt(), 1u);
    EXPECT_NE(result["FailCodes"][0].asInt(), 0);
    EXPECT_EQ(result["FailCodes"][1].asInt(), 0);
    EXPECT_EQ(plates("TrafficRedList"), (std::vector<std::string>{"F1"}));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"F2"}));
}

// A record list of the wrong form is refused whole, before any list changes: the caller reads the
// record-form code as the one failure.
TEST_F(PlateList_Updater, comprehensiveSwitchRefusesMalformedRecordLists) {
    lists();
    uint32_t n = 0;
    ASSERT_TRUE(black().insert(plate("F2"), n));
    const char* const malformed[] = {
        "{}",
        "null",
        R"({"PlateNumber": "F2", "Action": 0})",
        R"([{"PlateNumber": "F2", "Action": 0}, {"PlateNumber": 7, "Action": 0}])",
        R"([{"PlateNumber": "F2", "Action": 0}, {"Action": 0}])",
        R"([{"PlateNumber": "F2", "Action": 0}, {"PlateNumber": "F3"}])",
        R"([{"PlateNumber": "F2", "Action": "0"}])",
        R"([{"PlateNumber": "F2", "Action": -1}])",
        R"([{"PlateNumber": "F2", "Action": 0.5}])",
        R"([{"PlateNumber": "F2", "Action": 0}, 5])",
    };
    for (const char* list : malformed) {
        SCOPED_TRACE(list);
        Json::Value result;
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(
            CRecordUpdaterComprehensive::instance()->blockAllowRoleSwitch(parse(list), result));
        EXPECT_EQ(compact(result), R"({"FailCodes":[285278247],"FailCount":1})");
        EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorRecordsForm);
        EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"F2"}));
        EXPECT_TRUE(plates("TrafficRedList").empty());
    }
}

// Both plate lists are kept by their plates: a record without one is refused with the record-form
// code, the switch of an empty plate too. The tag readings have no such rule.
TEST_F(PlateList_Updater, plateListsRefuseRecordsWithoutAPlate) {
    lists();
    for (CRecordUpdaterV2* list : {&black(), &red()}) {
        uint32_t n = 0;
        EXPECT_FALSE(list->insert(parse(R"({"MasterOfCar": "Lee"})"), n));
        EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorRecordsForm);
        Json::Value result;
        EXPECT_FALSE(list->import2(parse(R"([{"PlateNumber": ""}])"), result));
        EXPECT_EQ(compact(result), R"({"FailCodes":[285278247],"FailCount":1})");
    }
    Json::Value result;
    EXPECT_FALSE(CRecordUpdaterComprehensive::instance()->blockAllowRoleSwitch(
        parse(R"([{"PlateNumber": "", "Action": 0}])"), result));
    EXPECT_EQ(result["FailCodes"][0].asInt(), Zorvan::Manager::managerErrorRecordsForm);
    EXPECT_TRUE(plates("TrafficBlackList").empty());
    EXPECT_TRUE(plates("TrafficRedList").empty());

    CRecordUpdaterV2* tags = CRecordUpdaterV2::getInstance("TrafficEleTagInfo");
    ASSERT_NE(tags, nullptr);
    tags->setDatabaseConfig(parse(R"({"Path": "/mnt/appdata/database/"})"));
    uint32_t n = 0;
    EXPECT_TRUE(tags->insert(parse(R"({"CardID": "C1"})"), n));
}

// Many threads change one list at once: every change lands once, and the listener sees each.
TEST_F(PlateList_Updater, concurrentChangesOfOneList) {
    lists();
    CRecordUpdaterV2& list = black();
    std::atomic<int> stored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                uint32_t n = 0;
                if (list.insert(plate("G" + std::to_string(t) + "-" + std::to_string(i)), n))
                    ++stored;
                uint32_t found = 0;
                Json::Value rows;
                list.startFind(Json::Value(Json::objectValue));
                list.doFind(5, found, rows);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(stored.load(), 200);
    EXPECT_EQ(
        scalar("TrafficBlackList", "select count(distinct PlateNumber) from TrafficBlackList"),
        "200");
}

// The listener gets the number of every row, past the 1000 rows of one read, in reading order;
// a removal by row numbers announces the plates it takes.
TEST_F(PlateList_Updater, largeTableIsAnnouncedWhole) {
    lists();
    CRecordUpdaterV2& list = black();
    Json::Value records(Json::arrayValue);
    for (int i = 0; i < 2500; ++i) records.append(plate("H" + std::to_string(i)));
    Json::Value result;
    ASSERT_TRUE(list.import2(records, result));

    Announcements seen;
    IRecordUpdater::OpProc proc(&Announcements::onOperation, &seen);
    ASSERT_TRUE(list.attachOpDbs(proc));
    ASSERT_TRUE(list.attach(IRecordUpdater::Listener(&Announcements::onChange, &seen)));
    EXPECT_TRUE(list.removeEx(parse(R"([{"RecNo": 2}, {"RecNo": 2500}])")));
    EXPECT_TRUE(list.detachOpDbs(proc));
    EXPECT_TRUE(list.detach());

    ASSERT_EQ(seen.operations, (std::vector<std::string>{"RemoveE"}));
    EXPECT_EQ(compact(seen.payloads[0]),
              R"({"PlateInfo":[{"PlateNumber":"H1"},{"PlateNumber":"H2499"}],)"
              R"("RecordName":"TrafficBlackList"})");
    ASSERT_EQ(seen.listened, 1);
    ASSERT_EQ(seen.lastNumbers.size(), 2498u);
    Json::Value expected(Json::arrayValue);
    for (uint32_t n = 1; n < 2500; ++n)
        if (n != 2) expected.append(n);
    EXPECT_EQ(compact(seen.lastNumbers), compact(expected));
}

// What each change tells the database-operation signal, how many procedures it takes, and what a
// list without a database answers for each element of a batch; the version record names the
// updater.
TEST_F(PlateList_Updater, announcedPayloadsAndBatchesWithoutADatabase) {
    lists();
    CRecordUpdaterV2& list = red();
    Announcements seen;
    IRecordUpdater::OpProc proc(&Announcements::onOperation, &seen);
    ASSERT_TRUE(list.attachOpDbs(proc));
    uint32_t n = 0;
    // The plate is announced in GBK, as the listeners of the traffic business compare it.
    ASSERT_TRUE(list.insert(plate("\xE4\xBA\xAC"
                                  "Y1"),
                            n));
    Json::Value change(Json::objectValue);
    change["MasterOfCar"] = "Wu";
    EXPECT_TRUE(list.update(n, change));
    EXPECT_TRUE(list.clear());
    const uint32_t first = n;
    // A removal that takes no plate announces nothing; one that takes a plate tells the listener
    // the rows left.
    list.remove(n);
    ASSERT_TRUE(list.insert(plate("Y2"), n));
    ASSERT_TRUE(list.attach(IRecordUpdater::Listener(&Announcements::onChange, &seen)));
    EXPECT_TRUE(list.remove(n));
    EXPECT_EQ(seen.listened, 1);
    EXPECT_TRUE(seen.lastNumbers.isArray() && seen.lastNumbers.empty());
    EXPECT_TRUE(list.detach());
    EXPECT_TRUE(list.detachOpDbs(proc));
    ASSERT_EQ(seen.operations,
              (std::vector<std::string>{"Insert", "Update", "Clear", "Insert", "Remove"}));
    EXPECT_EQ(seen.payloads[0]["PlateNumber"].asString(),
              "\xBE\xA9"
              "Y1");
    EXPECT_EQ(compact(seen.payloads[1]), "{\"RecNo\":" + std::to_string(first) + "}");
    EXPECT_EQ(compact(seen.payloads[2]), R"({"RecordName":"TrafficRedList"})");

    // The signal has ten places: an eleventh procedure is refused, and one place freed takes it.
    Announcements many[11];
    std::vector<IRecordUpdater::OpProc> procs;
    for (Announcements& a : many) procs.emplace_back(&Announcements::onOperation, &a);
    for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(list.attachOpDbs(procs[i])) << i;
    EXPECT_FALSE(list.attachOpDbs(procs[10]));
    EXPECT_TRUE(list.detachOpDbs(procs[3]));
    EXPECT_TRUE(list.attachOpDbs(procs[10]));
    for (size_t i = 0; i < procs.size(); ++i) {
        if (i != 3) {
            EXPECT_TRUE(list.detachOpDbs(procs[i])) << i;
        }
    }

    const Zorvan::Infra::CVersion version = list.getVersion();
    EXPECT_EQ(std::string(version.name), "RecordUpdater_v2");
    EXPECT_EQ((std::vector<int>{version.major, version.minor, version.revision}),
              (std::vector<int>{1, 0, 0}));

    CRecordUpdaterV2* other = CRecordUpdaterV2::getInstance("OtherList");
    ASSERT_NE(other, nullptr);
    other->setDatabaseConfig(parse(R"({"Path": "/mnt/appdata/database/"})"));
    const int code = Zorvan::Manager::managerErrorUpdaterDataBaseNotExist;
    const std::string both = "{\"FailCodes\":[" + std::to_string(code) + "," +
                             std::to_string(code) + "],\"FailCount\":2}";
    Json::Value result;
    EXPECT_FALSE(
        other->import2(parse(R"([{"PlateNumber": "Z1"}, {"PlateNumber": "Z2"}])"), result));
    EXPECT_EQ(compact(result), both);
    EXPECT_FALSE(
        other->removeEx2(parse(R"({"BatchCondition": [{"RecNo": 1}, {"RecNo": 2}]})"), result));
    EXPECT_EQ(compact(result), both);
    EXPECT_EQ(Zorvan::Infra::getLastError(), code);
}

// The row limit and overwrite switch of the configuration reach the list's database; values of
// another type are left out. Each case has a database file of its own.
TEST_F(PlateList_Updater, theConfiguredRowLimitReachesTheDatabase) {
    lists();
    struct Case {
        const char* config;
        const char* stored;  // which of the three inserts answered true
        uint64_t rows;       // rows kept; 0: the database's overwrite decides when
    } cases[] = {
        {R"({"Path": "/mnt/appdata/limit2/", "MaxItems": 2, "OverWrite": false})", "110", 2},
        {R"({"Path": "/mnt/appdata/limitText/", "MaxItems": "2", "OverWrite": false})", "111", 3},
        {R"({"Path": "/mnt/appdata/limitOver/", "MaxItems": 2, "OverWrite": true})", "111", 0},
        {R"({"Path": "/mnt/appdata/limitOverText/", "MaxItems": 2, "OverWrite": "no"})", "110", 2},
    };
    CRecordUpdaterV2* tags = CRecordUpdaterV2::getInstance("TrafficEleTagInfo");
    ASSERT_NE(tags, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ASSERT_TRUE(tags->setDatabaseConfig(parse(c.config)));
        std::string stored;
        for (const char* card : {"T1", "T2", "T3"}) {
            uint32_t n = 0;
            Json::Value record(Json::objectValue);
            record["CardID"] = card;
            record["PlateNumber"] = card;
            stored += tags->insert(record, n) ? "1" : "0";
        }
        EXPECT_EQ(stored, c.stored);
        if (c.rows == 0) continue;
        ASSERT_TRUE(tags->startFind(Json::Value(Json::objectValue)));
        uint64_t rows = 0;
        EXPECT_TRUE(tags->getQuerySize(rows));
        EXPECT_EQ(rows, c.rows);
        tags->stopFind();
    }
}

// The listener set last is the one told; an update is announced on the signal only, and both
// imports announce the records as given, without turning an authority list into the mask.
TEST_F(PlateList_Updater, theLastListenerIsToldAndImportsAnnounceTheirRecords) {
    lists();
    CRecordUpdaterV2& list = red();
    Announcements first, second;
    ASSERT_TRUE(list.attach(IRecordUpdater::Listener(&Announcements::onChange, &first)));
    ASSERT_TRUE(list.attach(IRecordUpdater::Listener(&Announcements::onChange, &second)));
    IRecordUpdater::OpProc proc(&Announcements::onOperation, &second);
    ASSERT_TRUE(list.attachOpDbs(proc));
    uint32_t n = 0;
    ASSERT_TRUE(list.insert(plate("L1"), n));
    EXPECT_EQ(first.listened, 0);
    EXPECT_EQ(second.listened, 1);
    EXPECT_TRUE(list.update(n, parse(R"({"MasterOfCar": "Li"})")));
    EXPECT_EQ(second.listened, 1) << "an update does not tell the listener";

    const Json::Value records = parse(R"([{"PlateNumber": "L2"}])");
    EXPECT_TRUE(list.import(records));
    Json::Value result;
    const Json::Value granted =
        parse(R"([{"PlateNumber": "L3", "AuthorityList": {"OpenGate": true}}])");
    EXPECT_TRUE(list.import2(granted, result));
    ASSERT_EQ(second.operations,
              (std::vector<std::string>{"Insert", "Update", "Import", "Import"}));
    EXPECT_EQ(second.payloads[2], records);
    EXPECT_EQ(second.payloads[3], granted);
    EXPECT_EQ(second.listened, 3);
    EXPECT_EQ(scalar("TrafficRedList",
                     "select AuthorityMask from TrafficRedList where "
                     "PlateNumber = 'L3'"),
              "0");
    EXPECT_TRUE(list.detachOpDbs(proc));
    EXPECT_TRUE(list.detach());
}

// A list's updater registers the texts its clients read for the codes it answers.
TEST_F(PlateList_Updater, theErrorCodesHaveTheirTexts) {
    lists();
    using namespace Zorvan::Manager;
    const std::pair<int, const char*> texts[] = {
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
    for (const auto& t : texts) EXPECT_EQ(Zorvan::Infra::getErrorMessage(t.first), t.second);
}

// Clients obtain a list's updater by registration name and list name: the batch interface is the
// same object's, the comprehensive one ignores the name. Reserved slots answer 0; the ones the
// updater leaves to the interface also set the reserved-operation code.
TEST_F(PlateList_Updater, factoriesHandOutTheListsOneUpdater) {
    lists();
    Zorvan::Manager::registerRecordUpdaterFactories();
    namespace C = Zorvan::Component;
    C::IClient* client = nullptr;
    auto* one = C::Detail::getComponentFactory<IRecordUpdater>(C::ClassID::local,
                                                               C::ServerInfo::none, client);
    auto* two = C::Detail::getComponentFactory<Zorvan::Manager::IRecordUpdater2>(
        C::ClassID::local, C::ServerInfo::none, client);
    auto* all = C::Detail::getComponentFactory<Zorvan::Manager::IRecordUpdaterComprehensive>(
        C::ClassID::local, C::ServerInfo::none, client);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(one->create("TrafficRedList"), static_cast<IRecordUpdater*>(&red()));
    EXPECT_EQ(one->create("TrafficBlackList"), static_cast<IRecordUpdater*>(&black()));
    EXPECT_EQ(one->create(""), nullptr);
    Zorvan::Manager::IRecordUpdater2* batch = two->create("TrafficBlackList");
    EXPECT_EQ(batch, static_cast<Zorvan::Manager::IRecordUpdater2*>(&black()));
    EXPECT_EQ(two->create(""), nullptr);
    EXPECT_EQ(all->create("anything"), CRecordUpdaterComprehensive::instance());
    ASSERT_NE(batch, nullptr);
    Json::Value result;
    EXPECT_TRUE(batch->import2(parse(R"([{"PlateNumber": "K1"}])"), result));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"K1"}));

    IRecordUpdater& list = red();
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(list.reserved9(), 0);
    EXPECT_EQ(list.reserved10(), 0);
    EXPECT_EQ(list.reserved14(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0);
    EXPECT_EQ(list.reserved23(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), C::errorReservedOperation);
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(batch->batchReserved6(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), C::errorReservedOperation);
}
