#include <gtest/gtest.h>

#include <fstream>

#include "app/database/ConfigLoader.h"
#include "app/database/ConsoleTableFile.h"
#include "app/database/DBHelper.h"
#include "app/database/DatabaseConsoleCmd.h"
#include "app/database/DbLog.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Database;

namespace {

// The platform console as seen by the library: it keeps the registered command.
class CFakeConsole : public Zorvan::Manager::IConsole {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("Console", 1, 0, 0, "", "");
    }
    int registerCmd(const Proc& proc, const char* name, const char* help) override {
        m_proc = proc;
        m_name = name;
        m_help = help;
        return 0;
    }
    int run(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        return m_proc(static_cast<int>(argv.size()), argv.data());
    }
    Proc m_proc;
    std::string m_name, m_help;
};

class CFakeConsoleFactory
    : public Zorvan::Component::TLocalFactory<Zorvan::Manager::IConsole::IFactory> {
public:
    Zorvan::Manager::IConsole* create() override { return &console; }
    CFakeConsole console;
};

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(Database_Loader, appliesKeysWithTheirLimits) {
    kv::test::ScopedCameraRoot root;
    std::string file = root.path() + "/db.json";
    write(file,
          R"({"mainPath": ")" + std::string(200, 'p') + R"(", "mainTable": ")" +
              std::string(40, 't') +
              R"(", "rowLimit": 0, "pageSize": -1, "syncMode": 9, "jourMode": 20, "password": 7})");
    DBCfg* c = loadDBCfgFile(file.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::strlen(c->mainPath), 127u);
    EXPECT_EQ(std::strlen(c->mainTable), 31u);
    EXPECT_EQ(c->rowLimit, 0u);
    EXPECT_EQ(c->pageSize, 0u);
    EXPECT_EQ(c->syncMode, 1u);
    EXPECT_EQ(c->jourMode, 4u);
    EXPECT_EQ(c->password[0], '\0');
    delete[] c;

    // Every integer key lands in its own field, cut to the field's width.
    {
        struct Key {
            const char* key;
            long long value;
            uint64_t stored;
            uint64_t (*field)(const DBCfg&);
        };
        const Key keys[] = {
            {"rowLimit", 70000, 70000, [](const DBCfg& d) -> uint64_t { return d.rowLimit; }},
            {"backupPeriod", 65537, 1, [](const DBCfg& d) -> uint64_t { return d.backupPeriod; }},
            {"backupSize", 3, 3, [](const DBCfg& d) -> uint64_t { return d.backupSize; }},
            {"pageSize", 4096, 4096, [](const DBCfg& d) -> uint64_t { return d.pageSize; }},
            {"CacheNum", 100, 100, [](const DBCfg& d) -> uint64_t { return d.CacheNum; }},
            {"mainDbSize", 1000, 1000, [](const DBCfg& d) -> uint64_t { return d.mainDbSize; }},
            {"backDbSize", 7, 7, [](const DBCfg& d) -> uint64_t { return d.backDbSize; }},
            {"overWrite", 65535, 65535, [](const DBCfg& d) -> uint64_t { return d.overWrite; }},
            {"overWriteDes", 3, 1, [](const DBCfg& d) -> uint64_t { return d.overWriteDes; }},
            {"mainZip", 1, 1, [](const DBCfg& d) -> uint64_t { return d.mainZip; }},
            {"backZip", 1, 1, [](const DBCfg& d) -> uint64_t { return d.backZip; }},
            {"limitTime", 300, 44, [](const DBCfg& d) -> uint64_t { return d.limitTime; }},
            {"vacuumTime", 0xA2, 0xA2, [](const DBCfg& d) -> uint64_t { return d.vacuumTime; }},
            {"maintainDay", 9, 1, [](const DBCfg& d) -> uint64_t { return d.maintainDay; }},
            {"maintainHour", 17, 1, [](const DBCfg& d) -> uint64_t { return d.maintainHour; }},
            {"backZipMode", 1, 1, [](const DBCfg& d) -> uint64_t { return d.backZipMode; }},
            {"copyLocation", 6, 2, [](const DBCfg& d) -> uint64_t { return d.copyLocation; }},
            {"zipLocation", 1, 1, [](const DBCfg& d) -> uint64_t { return d.zipLocation; }},
            {"autoRecover", 10, 2, [](const DBCfg& d) -> uint64_t { return d.autoRecover; }},
            {"vacuumMode", 5, 1, [](const DBCfg& d) -> uint64_t { return d.vacuumMode; }},
            {"zipTmpPath", 2, 2, [](const DBCfg& d) -> uint64_t { return d.zipTmpPath; }},
            {"timeoutEnable", 33, 1, [](const DBCfg& d) -> uint64_t { return d.timeoutEnable; }},
            {"timeout", 9, 1, [](const DBCfg& d) -> uint64_t { return d.timeout; }},
            {"lockingMode", 1, 1, [](const DBCfg& d) -> uint64_t { return d.lockingMode; }},
            {"foreignKeyOff", 1, 1, [](const DBCfg& d) -> uint64_t { return d.foreignKeyOff; }},
            {"checkMode", 6, 2, [](const DBCfg& d) -> uint64_t { return d.checkMode; }},
        };
        std::string json = "{";
        for (const Key& k : keys)
            json += std::string(json.size() > 1 ? ", " : "") + "\"" + k.key +
                    "\": " + std::to_string(k.value);
        write(file, json + "}");
        DBCfg* all = loadDBCfgFile(file.c_str());
        ASSERT_NE(all, nullptr);
        for (const Key& k : keys) EXPECT_EQ(k.field(*all), k.stored) << k.key;
        delete[] all;
    }
    write(file, "{ not json");
    EXPECT_EQ(loadDBCfgFile(file.c_str()), nullptr);
    // Nested deeper than the reader allows: refused like any malformed file.
    write(file, std::string(1001, '['));
    EXPECT_EQ(loadDBCfgFile(file.c_str()), nullptr);
    int deep = -5;
    EXPECT_EQ(loadTableCfgFile(file.c_str(), deep), nullptr);
    EXPECT_EQ(loadTrigCfgFile(file.c_str(), deep), nullptr);
    EXPECT_EQ(loadArrayConvertCfgFile(file.c_str(), deep), nullptr);
    EXPECT_EQ(deep, -5);

    write(file, R"({"table": [{"name": "t", "colNum": 0, "cols": [
        {"name": "a", "type": 1, "defaultColValue": 5},
        {"name": "b", "type": 4, "defaultColValue": 12},
        {"name": "c", "type": 5, "length": 100, "defaultColValue": "AQID"}],
        "colindex": [{"name": "i", "colNames": ["a", "b"]}], "foreignKey": "wrong kind"}]})");
    int count = -5;
    TableCfg* t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(t[0].colNum, 3u);
    EXPECT_EQ(t[0].cols[0].defaultColValue.i, 5);
    EXPECT_EQ(t[0].cols[1].defaultColValue.s, nullptr);
    EXPECT_EQ(t[0].cols[2].length, 4u);
    EXPECT_EQ(static_cast<const uint8_t*>(t[0].cols[2].defaultColValue.b)[2], 3);
    EXPECT_STREQ(t[0].colindex[0].colNames[1], "b");
    EXPECT_EQ(t[0].foreignKey, nullptr);
    freeLoadedTables(t, count);
    // A "colNum" below the listed columns: the later columns are never read, so no default
    // value is made that the release (counting colNum) would leave behind.
    write(file, R"({"table": [{"name": "t", "colNum": 1, "cols": [
        {"name": "a", "type": 1, "defaultColValue": 5},
        {"name": "b", "type": 4, "length": 8, "defaultColValue": "text"},
        {"name": "c", "type": 5, "length": 100, "defaultColValue": "AQID"}],
        "foreignKeyNum": 5, "foreignKey": [{"colName": "a", "orgTable": "p", "orgColName": "id",
        "attr": 16}]}]})");
    t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0].colNum, 1u);
    ASSERT_EQ(t[0].foreignKeyNum, 1u) << "a count above the array is held to it";
    EXPECT_STREQ(t[0].foreignKey[0].colName, "a");
    EXPECT_STREQ(t[0].foreignKey[0].orgTable, "p");
    EXPECT_STREQ(t[0].foreignKey[0].orgColName, "id");
    EXPECT_EQ(t[0].foreignKey[0].attr, 16);
    EXPECT_EQ(t[0].cols[1].defaultColValue.s, nullptr);
    EXPECT_EQ(t[0].cols[2].defaultColValue.b, nullptr);
    freeLoadedTables(t, count);
    write(file, R"({"triger": []})");
    count = -5;
    EXPECT_EQ(loadTrigCfgFile(file.c_str(), count), nullptr);
    EXPECT_EQ(count, -5);

    // A trigger file: texts cut to 63 characters (also the wider condition and body), the bit
    // fields to their widths, the column list to 8 names.
    write(file, R"({"triger": [{"name": "tr", "table": "t", "cond": ")" + std::string(80, 'c') +
                    R"(", "todo": "delete from t;", "when": 10, "action": 3, "forEach": 3,
        "colName": ["a", "b", 5, "d", "e", "f", "g", "h", "i", "j"]}, {"name": 7}]})");
    count = -5;
    TrigCfg* trig = loadTrigCfgFile(file.c_str(), count);
    ASSERT_NE(trig, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(trig[0].name, "tr");
    EXPECT_STREQ(trig[0].table, "t");
    EXPECT_EQ(std::strlen(trig[0].cond), 63u);
    EXPECT_STREQ(trig[0].todo, "delete from t;");
    EXPECT_EQ(trig[0].when, 2u);
    EXPECT_EQ(trig[0].action, 3u);
    EXPECT_EQ(trig[0].forEach, 1u);
    EXPECT_STREQ(trig[0].colName[1], "b");
    EXPECT_EQ(trig[0].colName[2][0], '\0') << "a name of the wrong kind is skipped";
    EXPECT_STREQ(trig[0].colName[7], "h");
    EXPECT_EQ(trig[1].name[0], '\0');
    delete[] trig;
}

// Integer keys and defaults take only numbers written without fraction or exponent (a whole
// real such as 4096.0 is of the wrong kind); a DOUBLE default takes only reals, whole or not.
TEST(Database_Loader, tellsIntegersFromReals) {
    kv::test::ScopedCameraRoot root;
    std::string file = root.path() + "/db.json";
    write(file, R"({"pageSize": 4096.0, "CacheNum": 1e2, "backupSize": 3000000000,
        "rowLimit": 5, "overWrite": 2147483647})");
    DBCfg* c = loadDBCfgFile(file.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pageSize, 0u);
    EXPECT_EQ(c->CacheNum, 0u);
    EXPECT_EQ(c->backupSize, 0u) << "beyond the signed 32-bit range";
    EXPECT_EQ(c->rowLimit, 5u);
    EXPECT_EQ(c->overWrite, 0xFFFFu);
    delete[] c;

    write(file, R"({"table": [{"name": "t", "rowLimit": 9.0, "FTtable": 2, "cols": [
        {"name": "a", "type": 3, "defaultColValue": 2.5},
        {"name": "b", "type": 3, "defaultColValue": 3.0},
        {"name": "c", "type": 3, "defaultColValue": 1e2},
        {"name": "d", "type": 3, "defaultColValue": 7},
        {"name": "e", "type": 1, "defaultColValue": 5.0},
        {"name": "f", "type": 1, "defaultColValue": -3},
        {"name": "g", "type": 2, "defaultColValue": -9000000000},
        {"name": "h", "type": 2, "defaultColValue": 8.0},
        {"name": "i", "type": 4.0, "attr": 2, "length": 16}]}]})");
    int count = 0;
    TableCfg* t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0].colNum, 9u);
    EXPECT_EQ(t[0].rowLimit, 0u);
    EXPECT_EQ(t[0].FTtable, 2u);
    const ColCfg* col = t[0].cols;
    EXPECT_EQ(col[0].defaultColValue.d, 2.5);
    EXPECT_EQ(col[1].defaultColValue.d, 3.0);
    EXPECT_EQ(col[2].defaultColValue.d, 100.0);
    EXPECT_EQ(col[3].defaultColValue.l, 0);
    EXPECT_EQ(col[4].defaultColValue.i, 0);
    EXPECT_EQ(col[5].defaultColValue.i, -3);
    EXPECT_EQ(col[6].defaultColValue.l, -9000000000LL);
    EXPECT_EQ(col[7].defaultColValue.l, 0);
    EXPECT_EQ(col[8].type, 0u);
    EXPECT_EQ(col[8].attr, 2u);
    EXPECT_EQ(col[8].length, 16u);
    freeLoadedTables(t, count);
}

TEST(Database_TableFile, readsAndWritesRows) {
    kv::test::ScopedCameraRoot root;
    // The Base64 buffer sizes: 4 characters per 3 bytes begun and the NUL; 3 bytes per 4
    // alphabet characters begun and one more.
    EXPECT_EQ(base64EncodedSize(0), 1u);
    EXPECT_EQ(base64EncodedSize(1), 5u);
    EXPECT_EQ(base64EncodedSize(3), 5u);
    EXPECT_EQ(base64EncodedSize(4), 9u);
    EXPECT_EQ(base64DecodedSize(""), 1u);
    EXPECT_EQ(base64DecodedSize("AQ=="), 4u);
    EXPECT_EQ(base64DecodedSize("AQIDBA"), 7u);
    std::string file = root.path() + "/t.csv";
    EXPECT_EQ(importTable(file.c_str()), nullptr);  // no such file yet
    struct Case {
        const char* text;
        bool ok;
        int rows;
    } cases[] = {
        {"a,b\nINT,STRING\n1,x", true, 1},      {"a,b\r\nINT,STRING\r\n1,x\r\n", true, 1},
        {"a,b\nINT,STRING\n1,\n", false, 0},    {"a,b\nINT,STRING\n1,x,y\n", false, 0},
        {"a,b,c\nINT,STRING\n1,x\n", false, 0}, {"a,b\nINT,WORD\n1,x\n", false, 0},
    };
    for (const auto& c : cases) {
        write(file, c.text);
        ITable* t = importTable(file.c_str());
        EXPECT_EQ(t != nullptr, c.ok) << c.text;
        if (t != nullptr) {
            EXPECT_EQ(t->getDataRowNum(), c.rows);
            const char* s = nullptr;
            EXPECT_TRUE(t->getData(1, 0, s));
            EXPECT_STREQ(s, "x");
        }
        destroyTable(t);
    }
    write(file, std::string("a,b\nSTRING,INT\n") + std::string(1200, 'z') + ",1\n");
    EXPECT_EQ(importTable(file.c_str()), nullptr);  // the field is cut after 998 characters

    write(file, "a,b\nINT,BLOB");
    EXPECT_EQ(importQueryTable(file.c_str()), nullptr);
    write(file, "a,b\nINT,BLOB\n");
    ITable* q = importQueryTable(file.c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getRowNum(), 1);
    q->appendData(0, 7);
    CPacket blob = makePacket("\0\1\0", 3);
    q->appendData(1, blob);
    EXPECT_EQ(exportTable(file.c_str(), q), 1);
    EXPECT_EQ(read(file), "a,b\nINT,BLOB\n7,AAEA\n");
    destroyTable(q);
    char cond[] = "a#=#1";
    EXPECT_EQ(replaceChar(cond, '#', ' '), 2);
    EXPECT_STREQ(cond, "a = 1");
}

TEST(Database_Console, databaseRecsDrivesAHelper) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    // The console outlives the command that holds it, as the platform's does.
    static CFakeConsoleFactory factory;
    registerDBHelper();
    CFakeConsole& console = factory.console;
    ASSERT_EQ(console.m_name, "databaseRecs");
    EXPECT_EQ(console.m_help, "databaseRecs -help");

    // The component is reachable by name as well.
    Zorvan::Component::IClient* client = nullptr;
    auto* helperFactory = Zorvan::Component::Detail::getComponentFactory<IDBHelper>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none, client);
    ASSERT_NE(helperFactory, nullptr);

    std::string dir = root.path();
    const std::string db = "/mnt/appdata/Database/console.db";
    write(dir + "/db.json", R"({"mainPath": ")" + db + R"(", "mainTable": "rec", "jourMode": 1})");
    write(
        dir + "/tables.json",
        R"({"table": [{"name": "rec", "cols": [{"name": "id", "type": 1, "attr": 33}, {"name": "v", "type": 18},
              {"name": "note", "type": 4}]}]})");
    write(dir + "/rows.csv", "v,note\nINT,STRING\n1,one\n2,two\n3,three\n");
    write(dir + "/query.csv", "v,note\nINT,STRING\n\n\n\n\n");
    write(dir + "/cond.csv", "v\nINT\n2\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(console.run({}), 0);
    EXPECT_EQ(console.run({"-HELP"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "**********************Database(Start)*******************\nargc == 0\n"
              "**********************Database(End)*********************\n"
              "**********************Database(Start)*******************\nUnknow Command!\n"
              "**********************Database(End)*********************\n");
    EXPECT_EQ(console.run({"-setdb", db, dir + "/missing.json"}), -1);
    EXPECT_EQ(console.run({"-setdb", db}), -1);
    EXPECT_EQ(console.run({"-settable", db}), -1);
    EXPECT_EQ(console.run({"-getForeignColBetweenTable", db, "rec"}), -1);
    EXPECT_EQ(console.run({"-setdb", db, dir + "/db.json"}), 0);
    EXPECT_EQ(console.run({"-settable", db, dir + "/tables.json"}), 1);
    EXPECT_EQ(console.run({"-start", db}), 0);
    EXPECT_EQ(console.run({"-insert", db, "rec", dir + "/rows.csv"}), 3);
    EXPECT_EQ(console.run({"-remove", db, "rec", "v#=#?", dir + "/cond.csv"}), 1);
    EXPECT_EQ(console.run({"-query", db, "rec", "x", dir + "/query.csv", "1=1#order#by#v"}), 2);
    EXPECT_EQ(read(dir + "/query.csv"), "v,note\nINT,STRING\n1,one\n3,three\n");
    EXPECT_EQ(console.run({"-setversion", db, "7"}), 0);
    EXPECT_EQ(console.run({"-getversion", db}), 7);
    EXPECT_EQ(console.run({"-getDBJourMode", db}), 1);
    EXPECT_EQ(console.run({"-getDBInfo", db}), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(console.run({"-getTableOrder", db}), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("getTableOrder Num:1\ntable order is:rec\n"),
        std::string::npos);
    EXPECT_EQ(console.run({"-removeall", db}), 0);
    EXPECT_EQ(console.run({"-pgQuery", db}), 0);
    EXPECT_EQ(console.run({"-setLogCrtl", "0"}), 1);
    EXPECT_EQ(getLogControl(), 0u);
    setLogControl(0x3fffffff);
    EXPECT_EQ(console.run({"-stop", db}), 0);
    EXPECT_EQ(console.run({"-getversion", db}), -1);
    // The console's helper is the one every other user of the path gets.
    CDBHelper* h = getDBHelper(db.c_str());
    EXPECT_EQ(h->start(), 0);
    EXPECT_EQ(h->getTableRowNum("rec"), 0);
    EXPECT_EQ(h->stop(), 0);  // the console keeps it: stopped, it gives its timer slot back
    h->release();
}
