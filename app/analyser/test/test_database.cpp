#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DataBase.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/database/IDBHelper.h"
#include "app/database/Table.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

// A database of the business lines: its helper is reachable for the comparison.
class EventDataBase : public IDataBase {
public:
    bool helperRemove(const Json::Value& condition) { return m_pDatabaseHelper->remove(condition); }
};

void setEmmcDying(bool dying) {
    Json::Value life(Json::arrayValue);
    life[0]["IsDying"] = dying;
    Zorvan::SpecialConfigTool::instance()->onConfigEmmcLife("EmmcLife",
                                                            std::make_shared<Json::Value>(life));
}

class DataBaseTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        Zorvan::Database::registerCompatDatabaseComponents();
        Zorvan::Database::registerDBHelper();
        setEmmcDying(false);
    }
    void TearDown() override {
        setEmmcDying(false);
        AnalyserTest::TearDown();
    }
    const Json::Value config = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "event",
        "Columns": [{"ColumnName": "Id", "ColumnType": "integer",
                     "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "EventDate", "ColumnType": "integer"},
                    {"ColumnName": "Path", "ColumnType": "varchar"}]}})");
};

}  // namespace

TEST_F(DataBaseTest, writesSearchesAndPages) {
    {
        EventDataBase never;  // never created: nothing to stop
        EXPECT_FALSE(never.insert(parse(R"({"EventDate": 1})")));
        Json::Value rows;
        EXPECT_FALSE(never.findNextFile(rows, 2));
        uint64_t count = 0;
        EXPECT_FALSE(never.getCount(count));
        EXPECT_FALSE(never.setQueryResultOptions(parse(R"({"offset": 0})")));
        EXPECT_FALSE(never.removeByDirectory("/mnt/sd"));
        EXPECT_TRUE(never.createTables());
    }
    EventDataBase db;
    ASSERT_TRUE(db.createDataBase("/mnt/appdata/Database/events.db", config));
    for (int day = 1; day <= 5; ++day)
        ASSERT_TRUE(db.insert(parse(R"({"EventDate": )" + std::to_string(day) +
                                    R"(, "Path": "/mnt/sd/e)" + std::to_string(day) + R"("})")));
    ASSERT_TRUE(db.update(parse(R"({"Id": 1})"), parse(R"({"Path": "/mnt/sd/changed"})")));
    ASSERT_TRUE(db.findFile(parse("{}")));
    uint64_t count = 0;
    ASSERT_TRUE(db.getCount(count));
    EXPECT_EQ(count, 5u);
    Json::Value rows;
    ASSERT_TRUE(db.findNextFile(rows, 2));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_FALSE(db.setQueryResultOptions(parse(R"({"offset": "x"})")));
    EXPECT_TRUE(db.setQueryResultOptions(parse(R"({"offset": 4})")));

    // The date range delete answers what the helper answers for that condition.
    Json::Value range = parse(R"({"EventDate": ["<>", 2, 4]})");
    bool removed = db.remove(2, 4);
    // The range's days are gone, the days outside it stay.
    ASSERT_TRUE(db.findFile(parse("{}")));
    ASSERT_TRUE(db.getCount(count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(removed, db.helperRemove(range));
    EXPECT_TRUE(db.remove(parse(R"({"Id": 5})")));

    // The DB helper of the path is asked; a result table without columns is refused by it.
    uint64_t session = 0;
    Zorvan::Database::ITable* table = Zorvan::Database::createTable();
    EXPECT_FALSE(db.queryBySql(table, "event", "", session));
    Zorvan::Database::destroyTable(table);
    EXPECT_TRUE(db.resetSession(0));
    // A query that finds no row succeeds, as one that finds rows.
    Zorvan::Database::ColCfg columns[] = {Zorvan::Database::columnCfg("EventDate", 2)};
    Zorvan::Database::TableAttr attr{8, 1, columns};
    table = Zorvan::Database::createTable();
    ASSERT_TRUE(table->setTableAttr(attr));
    EXPECT_TRUE(db.queryBySql(table, "event", "EventDate = 999", session));
    EXPECT_EQ(table->getDataRowNum(), 0);
    EXPECT_TRUE(db.queryBySql(table, "event", "EventDate > 0", session));
    EXPECT_EQ(table->getDataRowNum(), 1);
    Zorvan::Database::destroyTable(table);
}

TEST_F(DataBaseTest, nothingIsWrittenWhileTheFlashIsWornOut) {
    EventDataBase db;
    ASSERT_TRUE(db.createDataBase("/mnt/appdata/Database/worn.db", config));
    ASSERT_TRUE(db.insert(parse(R"({"EventDate": 1})")));
    setEmmcDying(true);
    EXPECT_FALSE(db.insert(parse(R"({"EventDate": 2})")));
    EXPECT_FALSE(db.update(parse(R"({"Id": 1})"), parse(R"({"EventDate": 3})")));
    EXPECT_FALSE(db.remove(parse(R"({"Id": 1})")));
    EXPECT_FALSE(db.remove(0, 10));
    // Searches still run.
    ASSERT_TRUE(db.findFile(parse("{}")));
    uint64_t count = 0;
    ASSERT_TRUE(db.getCount(count));
    EXPECT_EQ(count, 1u);
}

// What the calls leave behind: a changed row, a search that a refused one replaces, a session the
// DB helper does not know, and a database that its end stops.
TEST_F(DataBaseTest, changesAndEndsReachTheLibrary) {
    const std::string path = "/mnt/appdata/Database/ends.db";
    {
        EventDataBase db;
        ASSERT_TRUE(db.createDataBase(path, config));
        ASSERT_TRUE(db.insert(parse(R"({"EventDate": 1, "Path": "/mnt/sd/a"})")));
        ASSERT_TRUE(db.insert(parse(R"({"EventDate": 2, "Path": "/mnt/sd/b"})")));
        EXPECT_TRUE(Zorvan::Database::compatDatabaseStarted(path.c_str()));
        ASSERT_TRUE(db.update(parse(R"({"Id": 1})"), parse(R"({"Path": "/mnt/sd/changed"})")));
        uint64_t count = 0;
        ASSERT_TRUE(db.findFile(parse(R"({"Path": "/mnt/sd/changed"})")));
        ASSERT_TRUE(db.getCount(count));
        EXPECT_EQ(count, 1u);
        ASSERT_TRUE(db.findFile(parse(R"({"Path": "/mnt/sd/a"})")));
        ASSERT_TRUE(db.getCount(count));
        EXPECT_EQ(count, 0u);

        // A refused search leaves no search to page through, not the one before it.
        EXPECT_FALSE(db.findFile(parse(R"({"EventDate": {"bad": 1}})")));
        Json::Value rows;
        EXPECT_FALSE(db.getCount(count));
        EXPECT_FALSE(db.findNextFile(rows, 1));

        EXPECT_FALSE(db.resetSession(987654321));
        // A result table with room for one row keeps the search of the second one open: its
        // session is known to the DB helper and reset once.
        Zorvan::Database::ColCfg columns[] = {Zorvan::Database::columnCfg("EventDate", 2)};
        Zorvan::Database::TableAttr attr{1, 1, columns};
        Zorvan::Database::ITable* table = Zorvan::Database::createTable();
        ASSERT_TRUE(table->setTableAttr(attr));
        uint64_t session = 0;
        EXPECT_TRUE(db.queryBySql(table, "event", "EventDate > 0", session));
        Zorvan::Database::destroyTable(table);
        ASSERT_NE(session, 0u);
        EXPECT_TRUE(db.resetSession(session));
        EXPECT_FALSE(db.resetSession(session));
    }
    EXPECT_FALSE(Zorvan::Database::compatDatabaseStarted(path.c_str()));
}

// A search whose database the library stopped answers no count: the count stays as it was and the
// failure is reported, not a count of zero.
TEST_F(DataBaseTest, aSearchOfAStoppedDatabaseAnswersNoCount) {
    const std::string path = "/mnt/appdata/Database/stopped.db";
    EventDataBase db;
    ASSERT_TRUE(db.createDataBase(path, config));
    ASSERT_TRUE(db.insert(parse(R"({"EventDate": 1})")));
    ASSERT_TRUE(db.findFile(parse("{}")));
    auto manager = Zorvan::Intelli::localComponent<Zorvan::Database::IDatabaseHelperManager>();
    ASSERT_TRUE(manager);
    Json::Value which(Json::objectValue);
    which["Type"] = "Custom";
    which["FilePath"] = path;
    ASSERT_TRUE(manager->stop(which));
    uint64_t count = 77;
    EXPECT_FALSE(db.getCount(count));
    EXPECT_EQ(count, 77u);
    ASSERT_TRUE(manager->resume(which));
    EXPECT_TRUE(db.getCount(count));
    EXPECT_EQ(count, 1u);
}

namespace {

// Stands in for a registered factory of the database library and hands its work to the one it
// replaced, or makes nothing while a test asks it to fail.
class HelperSwitch
    : public Zorvan::Component::TLocalFactory<Zorvan::Database::IDatabaseHelper::IFactory> {
public:
    explicit HelperSwitch(Zorvan::Database::IDatabaseHelper::IFactory* real) : real(real) {}
    Zorvan::Database::IDatabaseHelper* create(const char* path, const char* type,
                                              const Json::Value& cfg) override {
        return fail || real == nullptr ? nullptr : real->create(path, type, cfg);
    }
    Zorvan::Database::IDatabaseHelper::IFactory* real;
    bool fail = false;
};

class DBHelperSwitch
    : public Zorvan::Component::TLocalFactory<Zorvan::Database::IDBHelper::IFactory> {
public:
    explicit DBHelperSwitch(Zorvan::Database::IDBHelper::IFactory* real) : real(real) {}
    Zorvan::Database::IDBHelper* create(const char* path) override {
        return fail || real == nullptr ? nullptr : real->create(path);
    }
    Zorvan::Database::IDBHelper::IFactory* real;
    bool fail = false;
};

template <class I>
typename I::IFactory* registeredFactory() {
    Zorvan::Component::IClient* client = nullptr;
    return Zorvan::Component::Detail::getComponentFactory<I>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none, client);
}

}  // namespace

// A library that makes no database helper: the creation fails, and so do the writes and the
// searches after it; one that makes no DB helper fails the table query and the session reset.
TEST_F(DataBaseTest, aLibraryThatMakesNoHelperFailsTheCalls) {
    static HelperSwitch helpers(registeredFactory<Zorvan::Database::IDatabaseHelper>());
    static DBHelperSwitch dbHelpers(registeredFactory<Zorvan::Database::IDBHelper>());
    struct Failing {
        Failing() { helpers.fail = dbHelpers.fail = true; }
        ~Failing() { helpers.fail = dbHelpers.fail = false; }
    } failing;
    ASSERT_NE(helpers.real, nullptr);
    ASSERT_NE(dbHelpers.real, nullptr);
    EventDataBase db;
    EXPECT_FALSE(db.createDataBase("/mnt/appdata/Database/none.db", config));
    EXPECT_FALSE(db.insert(parse(R"({"EventDate": 1})")));
    EXPECT_FALSE(db.findFile(parse("{}")));
    uint64_t session = 0;
    EXPECT_FALSE(db.queryBySql(nullptr, "event", "", session));
    EXPECT_FALSE(db.resetSession(0));
}
