/*
 * Drives the traffic and storage databases against files on disk and checks them from two sides:
 * through the database objects' own calls, and through raw SQL or file reads that bypass them.
 * Rows go in with insert, and flushDatabases runs before a test opens the database file itself. A
 * search takes two steps on the same object: findFile sets the conditions, then getCount or
 * findNextFile answers for them. Device paths such as "/mnt/appdata/Traffic.db" go to the database
 * and to sqlRows as they are, while the file helpers get paths that local() has mapped first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/business/traffic/TrafficDataBase.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

class TrafficDataBaseTest : public trtest::TrafficTest {
protected:
    // A row of the traffic event table.
    static Json::Value row(const std::string& plate, unsigned date, const std::string& path,
                           int taskType = 0) {
        Json::Value r(Json::objectValue);
        r["PlateNumber"] = plate;
        r["EventDate"] = date;
        r["FilePath"] = path;
        r["Length"] = 10;
        // TaskType is written in every row because the searches count only rows where it is 0; a
        // row made with 1 is stored but not found.
        r["TaskType"] = taskType;
        return r;
    }
    // The number of rows the file-find query of request finds, through the database.
    static uint64_t findCount(CSDTrafficDataBase& db, const Json::Value& request) {
        // findFile has to come first, since getCount takes no request and answers for the last
        // one. The checks are EXPECT because gtest's ASSERT macros return without a value, which
        // does not compile in a function returning uint64_t.
        uint64_t count = 0;
        EXPECT_TRUE(db.findFile(request));
        EXPECT_TRUE(db.getCount(count));
        return count;
    }
};

}  // namespace

TEST_F(TrafficDataBaseTest, sceneFileTableAndRowsOnDisk) {
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "Traffic");
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->isCreated());
    EXPECT_EQ(db->getDBPath(), "/mnt/appdata/Traffic.db");
    EXPECT_EQ(db->getTableName(), "Traffic_TrafficCar");
    // The same channel and scene must give the same object, so that code asking for it by name
    // shares one database.
    EXPECT_EQ(CSDTrafficDataBase::getInstance(0, "Traffic"), db);
    EXPECT_NE(CSDTrafficDataBase::getInstance(1, "Traffic"), db);  // one per channel

    ASSERT_TRUE(db->insert(row("A12345", 100, "/mnt/sd/card/a/1.jpg")));
    // The next check opens the file by its path instead of asking db, so the inserted row must be
    // written out first.
    flushDatabases();
    auto rows = trtest::sqlRows("/mnt/appdata/Traffic.db",
                                "select PlateNumber, EventDate, FilePath from Traffic_TrafficCar");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["PlateNumber"].asString(), "A12345");
    // sqlRows hands values over as text, so the integer 100 is compared with "100".
    EXPECT_EQ(rows[0]["EventDate"].asString(), "100");
    // The flow statistics have their own 48 columns.
    CSDTrafficDataBase* flow = CSDTrafficDataBase::getInstance(0, "TrafficFlowStat");
    ASSERT_NE(flow, nullptr);
    auto columns =
        trtest::sqlRows("/mnt/appdata/TrafficFlowStat.db",
                        "select name from pragma_table_info('TrafficFlowStat_TrafficCar')");
    EXPECT_EQ(columns.size(), 48u);

    // The configuration and the columns with their types, in order, as the database library
    // gets them (it keeps the types' lengths to itself).
    const std::string traffic =
        "Id integer,GroupID integer,PlateNumber varchar(16),PlateColor varchar(16),"
        "VehicleLogo varchar(32),VehicleSeries varchar(64),VehicleType varchar(16),"
        "VehicleColor varchar(16),Event varchar(32),EventCode varchar(16),EventDate integer,"
        "EventTime integer,EventScene varchar(32),MachineName varchar(32),Md5 varchar(32),"
        "Type integer,FilePath varchar(256),Length integer,CountInGroup integer,"
        "IndexInGroup integer,Channel integer,TaskType integer,";
    // Only the first 18 of the 48 flow columns are spelled out; the column count above and the
    // check of the last column below cover the rest more loosely.
    const std::string flowHead =
        "Id integer,StatisticsTime integer,Period integer,JamState varchar(20),EventDate integer,"
        "Channel integer,Lane integer,Vehicles integer,AverageSpeed float,TimeOccupyRatio float,"
        "SpaceOccupyRatio float,SpaceHeadway float,TimeHeadway float,BackOfQueue float,"
        "FinalVehicleDist float,CreateTime integer,PresetID integer,PassengerCarVehicles integer,";
    // Joins the columns as "name type," in schema order, so a single string comparison catches a
    // changed name, type or position. The last column gets a comma too, which is why the expected
    // texts end in one.
    auto columnsOf = [](const Json::Value& config) {
        std::string text;
        for (const Json::Value& c : config["DataSchema"]["Columns"])
            text += c["ColumnName"].asString() + " " + c["ColumnType"].asString() + ",";
        return text;
    };
    const Json::Value config = db->makeConfig();
    EXPECT_EQ(columnsOf(config), traffic);
    EXPECT_EQ(config["DataSchema"]["Columns"][0]["ColumnConstraints"],
              parse(R"(["primary key", "autoincrement"])"));
    // With the schema taken out of a copy, the remaining settings are compared as a whole: an
    // added or dropped setting fails the test as well as a changed value. The order of the keys
    // does not matter.
    Json::Value settings = config;
    settings.removeMember("DataSchema");
    EXPECT_EQ(settings, parse(R"({"MaxItems": 700000, "DisableBackup": true, "OverWrite": true,
        "SyncPeriod": 60, "BatchDelNum": 100, "MaxInsertCount": 2000, "PageSize": 4096,
        "Synchronous": "NORMAl"})"));
    // SyncPeriod depends on the scene: 5 for Parking, 60 for the other scenes checked here.
    EXPECT_EQ(CSDTrafficDataBase::getInstance(0, "Parking")->makeConfig()["SyncPeriod"], 5);
    EXPECT_EQ(CSDTrafficDataBase::getInstance(0, "ElecPolice")->makeConfig()["SyncPeriod"], 60);
    EXPECT_EQ(flow->makeConfig()["SyncPeriod"], 60);
    const std::string flowColumns = columnsOf(flow->makeConfig());
    EXPECT_EQ(flowColumns.substr(0, flowHead.size()), flowHead);
    // 24 is the length of the expected text: 15 for the name, 1 for the space, 7 for "integer" and
    // 1 for the comma. A changed last column needs a new number here.
    EXPECT_EQ(flowColumns.substr(flowColumns.size() - 24), "UnknownVehicles integer,");
}

TEST_F(TrafficDataBaseTest, leftoverFilesAndTheSceneDirectory) {
    // Three candidates of 1, 2 and 3 '-': the one with 2 becomes the file, the others go.
    const std::string root = local("/mnt/appdata/");
    // Each file holds a different letter, so the content of Park.db tells which candidate was
    // moved there: "y" stands for the one with two '-'.
    trtest::writeFile(root + "Park_a-b.db", "x");
    trtest::writeFile(root + "Park_a-b-c.db", "y");
    trtest::writeFile(root + "Park_a-b-c-d.db", "z");
    // Belongs to another scene and must survive, which shows that candidates are matched by the
    // scene's own name in front of the '_'.
    trtest::writeFile(root + "Other_a-b.db", "o");
    trtest::writeFile(root + "Park/old/1.jpg", "j");
    trtest::writeFile(root + "Park/version", "1700000000");
    CSDTrafficDataBase park("Park");
    EXPECT_EQ(park.getDBFilePath(), "/mnt/appdata/Park.db");
    EXPECT_EQ(trtest::readFile(root + "Park.db"), "y");
    EXPECT_FALSE(trtest::exists(root + "Park_a-b.db"));
    EXPECT_FALSE(trtest::exists(root + "Park_a-b-c-d.db"));
    EXPECT_TRUE(trtest::exists(root + "Other_a-b.db"));
    // The scene's directory goes with everything in it: the next stamp is a new one.
    EXPECT_FALSE(trtest::exists(root + "Park"));
    std::string stamp;
    // The clock is read before and after the call, so the stamp must lie between the two readings
    // and no tolerance is needed.
    const double before = static_cast<double>(time(nullptr));
    park.syncDBInfo(stamp);
    // The old stamp would come back here if the version file in the scene's directory had
    // survived.
    EXPECT_NE(stamp, "1700000000");
    EXPECT_GE(std::stod(stamp), before);
    EXPECT_LE(std::stod(stamp), static_cast<double>(time(nullptr)));
    // A link in the scene directory's place goes, not what it leads to, nor that stamp.
    const std::string elsewhere = local("/mnt/elsewhere/");
    // These files sit behind the link; a removal that followed it would delete them along with the
    // scene's directory.
    trtest::writeFile(elsewhere + "version", "1700000000");
    trtest::writeFile(elsewhere + "keep.jpg", "k");
    std::filesystem::create_directory_symlink(elsewhere, root + "Lane");
    CSDTrafficDataBase lane("Lane");
    EXPECT_EQ(lane.getDBFilePath(), "/mnt/appdata/Lane.db");
    // is_symlink examines the link itself, whereas a plain existence check would follow it to the
    // target.
    EXPECT_FALSE(std::filesystem::is_symlink(root + "Lane"));
    EXPECT_EQ(trtest::readFile(elsewhere + "version"), "1700000000");
    EXPECT_EQ(trtest::readFile(elsewhere + "keep.jpg"), "k");
    lane.syncDBInfo(stamp);
    EXPECT_NE(stamp, "1700000000");
    // Checked again after syncDBInfo, because a link still in place would have let the new stamp
    // be written through to this file.
    EXPECT_EQ(trtest::readFile(elsewhere + "version"), "1700000000");

    // A single candidate is moved; an existing file is kept as it is.
    trtest::writeFile(root + "Gate_x.db", "g");
    // "Gate_x.db" has no '-' at all: with a single candidate the number of dashes does not matter.
    CSDTrafficDataBase gate("Gate");
    gate.getDBFilePath();
    EXPECT_EQ(trtest::readFile(root + "Gate.db"), "g");
    trtest::writeFile(root + "Gate_y.db", "h");
    gate.getDBFilePath();
    EXPECT_EQ(trtest::readFile(root + "Gate.db"), "g");
    // Once Gate.db exists, a later candidate is neither moved over it nor deleted, unlike Park's
    // spare candidates above.
    EXPECT_TRUE(trtest::exists(root + "Gate_y.db"));

    // An empty stamp file gets the current time.
    CSDTrafficDataBase fresh("Fresh");
    std::string now;
    const double asked = static_cast<double>(time(nullptr));
    fresh.syncDBInfo(now);
    EXPECT_GE(std::stod(now), asked);
    EXPECT_LE(std::stod(now), static_cast<double>(time(nullptr)));
    // The returned text and the file's content must be identical, so the file holds the bare
    // number without a line break.
    EXPECT_EQ(trtest::readFile(root + "Fresh/version"), now);
}

TEST_F(TrafficDataBaseTest, scenesThatAreNoPlainNameTouchNothing) {
    const std::string root = local("/mnt/appdata/");
    trtest::writeFile(root + "keep.txt", "k");
    trtest::writeFile(root + "sub/keep.txt", "k");
    // Used as a path, "." and "../appdata" both lead back to /mnt/appdata itself, so clearing such
    // a scene's directory would take the two keep.txt files with it. The empty name would produce
    // a file called ".db".
    for (const char* scene : {"", ".", "..", "../appdata", "a/b", "x\ny"}) {
        EXPECT_EQ(CSDTrafficDataBase::getInstance(0, scene), nullptr) << scene;
        // An object can still be constructed with such a name; the refusal comes from the calls
        // made on it.
        CSDTrafficDataBase db(scene);
        EXPECT_FALSE(db.createTrafficDataBase()) << scene;
        // For a refused name the caller's string must stay as it was, neither cleared nor given a
        // time.
        std::string stamp = "unchanged";
        db.syncDBInfo(stamp);
        EXPECT_EQ(stamp, "unchanged");
    }
    EXPECT_TRUE(trtest::exists(root + "keep.txt"));
    EXPECT_TRUE(trtest::exists(root + "sub/keep.txt"));
    EXPECT_FALSE(trtest::exists(root + ".db"));
}

TEST_F(TrafficDataBaseTest, findConditionsCountAsSqliteDoes) {
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "Traffic");
    ASSERT_NE(db, nullptr);
    Zorvan::Infra::CTime noon(2026, 3, 5, 12, 0, 0);
    const unsigned t = static_cast<unsigned>(noon.makeTime());
    // Six rows of task type 0 follow, at 12:00 (three of them), 13:00, 13:01:40 and 14:00. Plate
    // B2 occurs twice, so a search for A1 and B2 gives 3.
    ASSERT_TRUE(db->insert(row("A1", t, "/mnt/sd/card/1.jpg")));
    ASSERT_TRUE(db->insert(row("B2", t + 3600, "/mnt/sd/card/2.jpg")));
    ASSERT_TRUE(db->insert(row("C3", t + 7200, "/mnt/sd/card/3.jpg")));
    ASSERT_TRUE(db->insert(row("A1", t, "/mnt/sd/card/4.dav", 1)));  // task type 1: never found
    // This plate holds quotes and SQL words. It must be stored literally and must not turn up in a
    // search for A1.
    ASSERT_TRUE(db->insert(row("A1' OR '1'='1", t, "/mnt/sd/card/5.jpg")));
    ASSERT_TRUE(db->insert(row("==", t, "/mnt/sd/card/6.jpg")));  // "==" is no value to find
    ASSERT_TRUE(db->insert(row("B2", t + 3700, "/mnt/sd/card/7.jpg")));
    flushDatabases();
    // Counts independently of the database class, with the task type filter built in. If the query
    // returns nothing the result is the largest 64-bit number, which no real count equals, so a
    // broken condition cannot pass as 0.
    auto sqlCount = [](const std::string& where) {
        auto rows = trtest::sqlRows(
            "/mnt/appdata/Traffic.db",
            "select count(*) as n from Traffic_TrafficCar where TaskType = 0 and " + where);
        return rows.empty() ? ~0ull : std::stoull(rows[0]["n"].asString());
    };

    // Each request is paired with the SQL condition it should amount to. The leading "||" is
    // optional: lists with and without it both mean "one of these".
    struct Case {
        const char* request;
        const char* where;
    } cases[] = {
        {R"({})", "1"},
        {R"({"Traffic": {"PlateNumber": ["||", "A1", "B2"]}})",
         "(PlateNumber = 'A1' or PlateNumber = 'B2')"},
        {R"({"Traffic": {"PlateNumber": ["A1", "C3"]}})",
         "(PlateNumber = 'A1' or PlateNumber = 'C3')"},
        {R"({"Traffic": {"PlateNumber": ["==", "B2"]}})", "PlateNumber = 'B2'"},
        {R"({"Traffic": {"PlateNumber": ["B2"]}, "Other": {"PlateNumber": ["A1"]}})",
         "PlateNumber = 'B2'"},
        // A hostile value is a value; a hostile key is no column and is left out.
        {R"({"Traffic": {"PlateNumber": ["x' OR '1'='1"]}})", "PlateNumber = 'x'' OR ''1''=''1'"},
        {R"({"Traffic": {"PlateNumber) OR 1=1 --": ["z"], "Or": [[{"PlateNumber": "A1"}]],
             "TaskType": [1]}})",
         "1"},
        {R"({"StartTime": "2026-03-05 12:30:00", "EndTime": "2026-03-05 13:30:00"})",
         "EventDate between 0 and 0"},
    };
    // All requests run on the same object, so each findFile must replace the conditions left by
    // the one before.
    for (const Case& c : cases) {
        std::string where = c.where;
        // The event times are known only at run time, so this text marks the range case and the
        // bounds are filled in here: 12:30 is t + 1800 and 13:30 is t + 5400. Both B2 rows, at t +
        // 3600 and t + 3700, fall inside.
        if (where == "EventDate between 0 and 0")
            where = "EventDate between " + std::to_string(t + 1800) + " and " +
                    std::to_string(t + 5400);
        EXPECT_EQ(findCount(*db, parse(c.request)), sqlCount(where)) << c.request;
    }
    // With "StartTime" only, the range ends now.
    EXPECT_EQ(findCount(*db, parse(R"({"StartTime": "2026-03-05 12:30:00"})")),
              sqlCount("EventDate >= " + std::to_string(t + 1800)));
}

TEST_F(TrafficDataBaseTest, foundRowsAsTheFileFindServiceShowsThem) {
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "Traffic");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->insert(row("A1", 1, "/mnt/sd/card/d/1.jpg")));
    ASSERT_TRUE(db->insert(row("B2", 2, "/mnt/sd/card/e/2.jpg")));
    ASSERT_TRUE(db->insert(row("C3", 3, "/mnt/sd/card/dd/3.jpg")));
    // There is no flush before this search, so it must see rows that were only just inserted.
    ASSERT_TRUE(db->findFile(parse("{}")));
    Json::Value rows;
    // Asking for more rows than exist still succeeds and returns the three there are.
    ASSERT_TRUE(db->findNextFile(rows, 5));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["FilePath"].asString(), "/mnt/sd/card/d/1.jpg");
    EXPECT_EQ(rows[0]["Length"].asUInt(), 10u);
    // The path and length stand at the top level of a found row, while the plate is nested under
    // the scene's name in "Summary".
    EXPECT_EQ(rows[0]["Summary"]["Traffic"]["PlateNumber"].asString(), "A1");
    // Rows below a directory go; those of a directory whose name begins alike stay.
    EXPECT_TRUE(db->removeByDirectory("/mnt/sd/card/d"));
    EXPECT_EQ(findCount(*db, parse("{}")), 2u);

    CSDTrafficDataBase* flow = CSDTrafficDataBase::getInstance(0, "TrafficFlowStat");
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->insert(parse(R"({"Lane": 2, "Vehicles": 7, "TaskType": 0})")));
    ASSERT_TRUE(flow->findFile(parse("{}")));
    ASSERT_TRUE(flow->findNextFile(rows, 5));
    // rows still held the three traffic rows, so a size of 1 also shows that findNextFile replaces
    // the content and does not append.
    ASSERT_EQ(rows.size(), 1u);
    // Flow rows use another layout: the scene's name is the value of "Key" and the columns sit
    // under "Value".
    EXPECT_EQ(rows[0]["SummaryNew"]["Key"].asString(), "TrafficFlowStat");
    EXPECT_EQ(rows[0]["SummaryNew"]["Value"]["Vehicles"].asInt(), 7);
}

TEST_F(TrafficDataBaseTest, storageRowsOldestDayFirst) {
    CSDStorageDataBase* storage = CSDStorageDataBase::instance();
    ASSERT_NE(storage, nullptr);
    // The days are out of order and the 1st occurs twice, which exercises both the sorting and the
    // handling of equal days. The day appears only as the end of the path.
    const char* days[] = {"20260305", "20260301", "20260303", "20260301"};
    for (const char* day : days)
        ASSERT_TRUE(storage->insert(
            parse(std::string(R"({"FilePath": "/mnt/sd/card/T/C/)") + day + "\"}")));
    Json::Value rows;
    // The number limits the rows and true means oldest first: of the 1st, 1st, 3rd and 5th, the
    // 5th is cut off.
    ASSERT_TRUE(storage->queryBycondition(rows, 3, true));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["FilePath"].asString(), "/mnt/sd/card/T/C/20260301");
    EXPECT_EQ(rows[1]["FilePath"].asString(), "/mnt/sd/card/T/C/20260301");
    // Among equal days the lower Id, the row inserted earlier, comes first.
    EXPECT_LT(rows[0]["Id"].asInt(), rows[1]["Id"].asInt());
    EXPECT_EQ(rows[2]["FilePath"].asString(), "/mnt/sd/card/T/C/20260303");
    // false reverses the order, so a limit of 1 yields the newest day.
    ASSERT_TRUE(storage->queryBycondition(rows, 1, false));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["FilePath"].asString(), "/mnt/sd/card/T/C/20260305");
    EXPECT_TRUE(storage->removeById(rows[0]["Id"].asInt()));
    ASSERT_TRUE(storage->queryBycondition(rows, 10, true));
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_FALSE(storage->queryBycondition(rows, 0, true));  // no room for a row
    EXPECT_TRUE(rows.empty());
}

TEST_F(TrafficDataBaseTest, newestDailyFileServesAMissingPath) {
    const std::string root = local("/mnt/appdata/");
    trtest::writeFile(root + "Day_20260301.db", "1");
    trtest::writeFile(root + "Day_20260303.db", "3");
    // The middle day is written last, so choosing by the time of writing would pick this file; the
    // day in the name has to decide.
    trtest::writeFile(root + "Day_20260302.db", "2");
    CSDTrafficDataBase db("Day");
    EXPECT_EQ(db.adaptMemroryForDB("/mnt/appdata/Day.db"), "/mnt/appdata/Day_20260303.db");
    // Choosing the newest file also deletes the older daily ones.
    EXPECT_FALSE(trtest::exists(root + "Day_20260301.db"));
    EXPECT_FALSE(trtest::exists(root + "Day_20260302.db"));
    trtest::writeFile(root + "Day.db", "0");
    EXPECT_EQ(db.adaptMemroryForDB("/mnt/appdata/Day.db"), "/mnt/appdata/Day.db");
    CSDTrafficDataBase none("None");
    // With neither the file nor a daily one present, the requested path comes back unchanged.
    EXPECT_EQ(none.adaptMemroryForDB("/mnt/appdata/None.db"), "/mnt/appdata/None.db");
}

// A scene's database that could not be made when the scene first asked for it (no card yet) is
// made at the next row once the card is there: the rows after it are kept, not lost until a
// restart.
TEST_F(TrafficDataBaseTest, aDatabaseThatCouldNotBeMadeAtFirstKeepsTheRowsAfterTheCardCame) {
    const std::string appdata = local("/mnt/appdata");
    std::filesystem::remove_all(appdata);
    // A regular file in the folder's place makes it impossible to create anything below that path.
    trtest::writeFile(appdata, "a file where the card's folder goes");
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "Retry");
    // The object is handed out even though its file cannot be made; the failure shows at insert.
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->insert(row("A11111", 100, "/mnt/sd/card/a/1.jpg")));

    std::filesystem::remove(appdata);
    std::filesystem::create_directories(appdata);
    // The same object is used, without another getInstance, so insert itself has to retry the
    // creation.
    EXPECT_TRUE(db->insert(row("B22222", 200, "/mnt/sd/card/b/1.jpg")));
    flushDatabases();
    auto rows = trtest::sqlRows("/mnt/appdata/Retry.db",
                                "select PlateNumber, EventDate from Retry_TrafficCar");
    // The row refused earlier is not kept for later: only the second one is in the table.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["PlateNumber"].asString(), "B22222");
    EXPECT_EQ(rows[0]["EventDate"].asString(), "200");
}
