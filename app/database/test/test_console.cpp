/*
 * Checks three parts of the database library from the outside: the JSON configuration loaders, the
 * CSV table reader and writer, and the databaseRecs console command. A loader case writes a small
 * file, loads it, compares the fields and then frees the result in the way that suits it: delete[]
 * for flat records, freeLoadedTables with the loaded count for tables, destroyTable for an ITable.
 * Console cases pass words as argc and argv, either through the command a fake console has kept or
 * straight to the command object, and judge the return value, the captured output and the files
 * left on disk. The log level and the log control mask belong to the whole process, so a case that
 * changes them sets them again afterwards. The cases that start databases do so in a process of
 * their own.
 */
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
#include "shared/base/Log.h"

using namespace Zorvan::Database;

namespace {

// The platform console as seen by the library: it keeps the registered command.
class CFakeConsole : public Zorvan::Manager::IConsole {
public:
    // Frees nothing, because the console is a plain member of its factory and lives exactly as
    // long as the factory does.
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("Console", 1, 0, 0, "", "");
    }
    // Copies the callback and both texts, so the caller's pointers need not outlive the call. A
    // second registration would replace the first.
    int registerCmd(const Proc& proc, const char* name, const char* help) override {
        m_proc = proc;
        m_name = name;
        m_help = help;
        return 0;
    }
    // Calls the registered command as the platform would. The words are taken by value because the
    // handler receives writable char pointers; these point into this copy and die when run
    // returns. There is no program name: run({"-getversion", db}) gives argc 2 with the
    // sub-command in argv[0].
    int run(std::vector<std::string> words) {
        std::vector<char*> argv;
        // The loop variable must be a reference: data() of a per-iteration copy would dangle by
        // the time the command reads it. No closing null pointer is added, so argc is the only
        // bound.
        for (auto& w : words) argv.push_back(w.data());
        return m_proc(static_cast<int>(argv.size()), argv.data());
    }
    // Set by registerCmd; run has nothing to call before that.
    Proc m_proc;
    std::string m_name, m_help;
};

// Hands out the same console on every create, so a case can look into the very object the library
// registered its command with.
class CFakeConsoleFactory
    : public Zorvan::Component::TLocalFactory<Zorvan::Manager::IConsole::IFactory> {
public:
    Zorvan::Manager::IConsole* create() override { return &console; }
    CFakeConsole console;
};

// Replaces the file with exactly these bytes. Binary mode keeps "\r\n" and a raw 0xFF as given,
// and the temporary stream closes at the end of the statement, so the file is complete before a
// loader opens it.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole file unchanged, line ends included. A file that cannot be opened reads as an
// empty string.
std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

// Walks the loaders for the database, table and trigger files through values that are too long,
// too wide, negative, of the wrong kind or absent, and checks what is stored and whether the count
// moves.
TEST(Database_Loader, appliesKeysWithTheirLimits) {
    kv::test::ScopedCameraRoot root;
    std::string file = root.path() + "/db.json";
    write(file,
          R"({"mainPath": ")" + std::string(200, 'p') + R"(", "mainTable": ")" +
              std::string(40, 't') +
              R"(", "rowLimit": 0, "pageSize": -1, "syncMode": 9, "jourMode": 20, "password": 7})");
    // The texts of 200 and 40 characters keep 127 and 31. A negative number becomes 0 instead of
    // wrapping to a huge unsigned one, and the numeric password is of the wrong kind, so the field
    // stays empty. The narrow mode fields keep their low bits: 9 is 8 + 1 and leaves 1, 20 is 16 +
    // 4 and leaves 4.
    DBCfg* c = loadDBCfgFile(file.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::strlen(c->mainPath), 127u);
    EXPECT_EQ(std::strlen(c->mainTable), 31u);
    EXPECT_EQ(c->rowLimit, 0u);
    EXPECT_EQ(c->pageSize, 0u);
    EXPECT_EQ(c->syncMode, 1u);
    EXPECT_EQ(c->jourMode, 4u);
    EXPECT_EQ(c->password[0], '\0');
    // The loader hands over an array allocation, so the array form of delete is required even for
    // one record.
    delete[] c;

    // Every integer key lands in its own field, cut to the field's width.
    {
        // One integer key with the number written to the file and the number expected back. The
        // field is read through a function because a bit field has no address and no pointer to
        // member.
        struct Key {
            const char* key;
            long long value;
            uint64_t stored;
            uint64_t (*field)(const DBCfg&);
        };
        // The stored value is the written one modulo the field's width. maintainHour keeps four
        // bits, so 25 = 16 + 9 leaves 9; maintainDay keeps three, so 13 = 8 + 5 leaves 5;
        // overWriteDes keeps one, so 3 leaves 1; limitTime loses 256 and 300 becomes 44. A field
        // that changes width needs its row here changed too.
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
            {"maintainDay", 13, 5, [](const DBCfg& d) -> uint64_t { return d.maintainDay; }},
            {"maintainHour", 25, 9, [](const DBCfg& d) -> uint64_t { return d.maintainHour; }},
            {"backZipMode", 1, 1, [](const DBCfg& d) -> uint64_t { return d.backZipMode; }},
            {"copyLocation", 6, 2, [](const DBCfg& d) -> uint64_t { return d.copyLocation; }},
            {"zipLocation", 1, 1, [](const DBCfg& d) -> uint64_t { return d.zipLocation; }},
            {"autoRecover", 14, 6, [](const DBCfg& d) -> uint64_t { return d.autoRecover; }},
            {"vacuumMode", 6, 2, [](const DBCfg& d) -> uint64_t { return d.vacuumMode; }},
            {"zipTmpPath", 6, 2, [](const DBCfg& d) -> uint64_t { return d.zipTmpPath; }},
            {"timeoutEnable", 49, 17, [](const DBCfg& d) -> uint64_t { return d.timeoutEnable; }},
            {"timeout", 13, 5, [](const DBCfg& d) -> uint64_t { return d.timeout; }},
            {"lockingMode", 1, 1, [](const DBCfg& d) -> uint64_t { return d.lockingMode; }},
            {"foreignKeyOff", 1, 1, [](const DBCfg& d) -> uint64_t { return d.foreignKeyOff; }},
            {"checkMode", 6, 2, [](const DBCfg& d) -> uint64_t { return d.checkMode; }},
        };
        std::string json = "{";
        // A size above 1 means that something already follows the opening brace, so each entry but
        // the first gets a comma before it.
        for (const Key& k : keys)
            json += std::string(json.size() > 1 ? ", " : "") + "\"" + k.key +
                    "\": " + std::to_string(k.value);
        write(file, json + "}");
        DBCfg* all = loadDBCfgFile(file.c_str());
        ASSERT_NE(all, nullptr);
        // All keys come from one document, so a key stored into a neighbour's field shows up as a
        // wrong value in one of the two rows.
        for (const Key& k : keys) EXPECT_EQ(k.field(*all), k.stored) << k.key;
        delete[] all;
    }
    // The text ends at a first byte 0xFF: what follows it is not read, here the end of the
    // document, so it does not parse.
    write(file, std::string(R"({"mainTable": "ab)") + "\xff" + R"(cd"})");
    EXPECT_EQ(loadDBCfgFile(file.c_str()), nullptr);
    write(file, "{ not json");
    EXPECT_EQ(loadDBCfgFile(file.c_str()), nullptr);
    // Nested deeper than the reader allows: refused like any malformed file.
    write(file, std::string(1001, '['));
    EXPECT_EQ(loadDBCfgFile(file.c_str()), nullptr);
    // A count that no successful load gives. Finding it unchanged after the three calls shows that
    // a failed load leaves the caller's variable alone. The file still holds the 1001 open
    // brackets.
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
    // A colNum of 0 is replaced by the number of columns listed, here 3. The text foreignKey is
    // not an array and is dropped without failing the table.
    int count = -5;
    TableCfg* t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(t[0].colNum, 3u);
    EXPECT_EQ(t[0].cols[0].defaultColValue.i, 5);
    // Column b has type 4, which takes a text default, so the number 12 is ignored and the pointer
    // stays null.
    EXPECT_EQ(t[0].cols[1].defaultColValue.s, nullptr);
    // A blob default sets the length itself, overriding the 100 in the file. "AQID" decodes to the
    // bytes 1, 2, 3, and the length is 4, the size base64DecodedSize gives for four characters: 3
    // + 1.
    EXPECT_EQ(t[0].cols[2].length, 4u);
    EXPECT_EQ(static_cast<const uint8_t*>(t[0].cols[2].defaultColValue.b)[2], 3);
    EXPECT_STREQ(t[0].colindex[0].colNames[1], "b");
    EXPECT_EQ(t[0].indexNum, 1u);
    EXPECT_EQ(t[0].foreignKey, nullptr);
    EXPECT_EQ(t[0].foreignKeyNum, 0u);
    // Tables point at further lists and default values, so they go back through freeLoadedTables
    // with the count the loader reported; a bare delete[] would not reach what they point to.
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
    EXPECT_EQ(t[0].colindex, nullptr);
    EXPECT_EQ(t[0].indexNum, 0u) << "no index array: no indexes";
    ASSERT_EQ(t[0].foreignKeyNum, 1u) << "a count above the array is held to it";
    EXPECT_STREQ(t[0].foreignKey[0].colName, "a");
    EXPECT_STREQ(t[0].foreignKey[0].orgTable, "p");
    EXPECT_STREQ(t[0].foreignKey[0].orgColName, "id");
    EXPECT_EQ(t[0].foreignKey[0].attr, 16);
    // Looking at entries 1 and 2 relies on cols having room for all three listed columns, although
    // colNum says 1.
    EXPECT_EQ(t[0].cols[1].defaultColValue.s, nullptr);
    EXPECT_EQ(t[0].cols[2].defaultColValue.b, nullptr);
    freeLoadedTables(t, count);
    // Index and key counts below their arrays are taken as given, down to 1.
    write(file, R"({"table": [{"name": "t", "cols": [{"name": "a", "type": 1}],
        "indexNum": 1, "colindex": [{"name": "i", "colNames": ["a"]}, {"name": "j"}],
        "foreignKeyNum": 1, "foreignKey": [{"colName": "a"}, {"colName": "b"}]}]})");
    t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0].indexNum, 1u);
    EXPECT_EQ(t[0].foreignKeyNum, 1u);
    EXPECT_STREQ(t[0].colindex[0].name, "i");
    freeLoadedTables(t, count);
    write(file, R"({"triger": []})");
    count = -5;
    // An empty trigger list is treated like a failed load: null is returned and the count is not
    // set to 0.
    EXPECT_EQ(loadTrigCfgFile(file.c_str(), count), nullptr);
    EXPECT_EQ(count, -5);
    // No table list, one of the wrong kind or an empty one: no configuration, the count as it was.
    for (const char* noTables : {R"({})", R"({"table": {"name": "t"}})", R"({"table": []})"}) {
        write(file, noTables);
        count = -5;
        EXPECT_EQ(loadTableCfgFile(file.c_str(), count), nullptr) << noTables;
        EXPECT_EQ(count, -5) << noTables;
    }
    // An empty list inside a table is no list: a full-text table listing no index keeps none.
    write(file, R"({"table": [{"name": "t", "FTtable": 1, "cols": [{"name": "a", "type": 4}],
        "colindex": [], "foreignKey": []}]})");
    t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0].colindex, nullptr);
    EXPECT_EQ(t[0].indexNum, 0u);
    EXPECT_EQ(t[0].foreignKey, nullptr);
    freeLoadedTables(t, count);

    // A trigger file: texts cut to 63 characters (also the wider condition and body), the bit
    // fields to their widths, the column list to 8 names.
    write(file, R"({"triger": [{"name": "tr", "table": "t", "cond": ")" + std::string(80, 'c') +
                    R"(", "todo": "delete from t;", "when": 10, "action": 3, "forEach": 3,
        "colName": ["a", "b", 5, "d", "e", "f", "g", "h", "i", "j"]}, {"name": 7}]})");
    count = -5;
    TrigCfg* trig = loadTrigCfgFile(file.c_str(), count);
    // The second trigger has a number for its name, yet it still counts as a record. A wrong kind
    // spoils only its own key, so count is 2 and that name is empty.
    ASSERT_NE(trig, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(trig[0].name, "tr");
    EXPECT_STREQ(trig[0].table, "t");
    EXPECT_EQ(std::strlen(trig[0].cond), 63u);
    EXPECT_STREQ(trig[0].todo, "delete from t;");
    // when loses the 8 of 10 and keeps 2, action holds 3 whole, and forEach is a single bit, so 3
    // becomes 1.
    EXPECT_EQ(trig[0].when, 2u);
    EXPECT_EQ(trig[0].action, 3u);
    EXPECT_EQ(trig[0].forEach, 1u);
    EXPECT_STREQ(trig[0].colName[1], "b");
    EXPECT_EQ(trig[0].colName[2][0], '\0') << "a name of the wrong kind is skipped";
    // The number at position 2 leaves its slot empty instead of moving the later names up, so "h"
    // is still at index 7. That is the last slot; "i" and "j" are dropped.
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
    // 2147483647 is 0x7FFFFFFF, the largest signed 32-bit number, so it passes the range check and
    // is then cut to the field's 16 bits. The 3000000000 above fails that check and stores
    // nothing.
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
    // The rowLimit of 9.0 follows the same rule as the integer keys of the database file and stays
    // 0.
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
    // Column d offers the integer 7 to a type that takes only reals, so no default is kept.
    // Columns e and h are the reverse, reals offered to integer types.
    EXPECT_EQ(col[3].defaultColValue.l, 0);
    EXPECT_EQ(col[4].defaultColValue.i, 0);
    EXPECT_EQ(col[5].defaultColValue.i, -3);
    // -9000000000 does not fit in 32 bits, so a type 2 default must be carried in 64 bits all the
    // way.
    EXPECT_EQ(col[6].defaultColValue.l, -9000000000LL);
    EXPECT_EQ(col[7].defaultColValue.l, 0);
    // 4.0 is refused as a type, but only that key is skipped: attr and length of the same column
    // are still taken.
    EXPECT_EQ(col[8].type, 0u);
    EXPECT_EQ(col[8].attr, 2u);
    EXPECT_EQ(col[8].length, 16u);
    freeLoadedTables(t, count);
}

// Each text key is cut to its own count of characters, however wide its field is.
TEST(Database_Loader, cutsTextsToTheirCounts) {
    kv::test::ScopedCameraRoot root;
    const std::string file = root.path() + "/db.json";
    // Longer than every limit checked below, the greatest being 127, so each text really is cut.
    const std::string longText(200, 'x');
    // Pairs a text key with the number of characters expected to survive, not counting the
    // terminating NUL.
    struct Key {
        const char* key;
        size_t chars;
        const char* (*field)(const DBCfg&);
    } keys[] = {
        {"mainPath", 127, [](const DBCfg& d) -> const char* { return d.mainPath; }},
        {"backPath", 127, [](const DBCfg& d) -> const char* { return d.backPath; }},
        {"password", 63, [](const DBCfg& d) -> const char* { return d.password; }},
        {"mainTable", 31, [](const DBCfg& d) -> const char* { return d.mainTable; }},
        {"overWriteCol", 31, [](const DBCfg& d) -> const char* { return d.overWriteCol; }},
        {"mainVfs", 15, [](const DBCfg& d) -> const char* { return d.mainVfs; }},
        {"backVfs", 15, [](const DBCfg& d) -> const char* { return d.backVfs; }},
    };
    std::string json = "{";
    for (const Key& k : keys)
        json +=
            std::string(json.size() > 1 ? ", " : "") + "\"" + k.key + "\": \"" + longText + "\"";
    write(file, json + "}");
    DBCfg* c = loadDBCfgFile(file.c_str());
    ASSERT_NE(c, nullptr);
    // Compares the content as well as the length, so a cut that lost the first characters or ran
    // into the next field would fail too.
    for (const Key& k : keys)
        EXPECT_EQ(std::string(k.field(*c)), longText.substr(0, k.chars)) << k.key;
    delete[] c;

    // Uses the long text for every name in a table, its column, its index and its foreign key. The
    // limit is the same 63 characters in all of them, so one expected string serves for all.
    write(file, R"({"table": [{"name": ")" + longText + R"(", "cols": [{"name": ")" + longText +
                    R"(", "type": 1}], "colindex": [{"name": ")" + longText +
                    R"(", "colNames": [")" + longText + R"("]}], "foreignKey": [{"colName": ")" +
                    longText + R"(", "orgTable": ")" + longText + R"(", "orgColName": ")" +
                    longText + R"(", "attr": 128}]}]})");
    int count = 0;
    TableCfg* t = loadTableCfgFile(file.c_str(), count);
    ASSERT_NE(t, nullptr);
    const std::string cut = longText.substr(0, 63);
    EXPECT_EQ(std::string(t[0].name), cut);
    EXPECT_EQ(std::string(t[0].cols[0].name), cut);
    // The type that follows the overlong name is still read, so cutting a text does not disturb
    // the keys after it.
    EXPECT_EQ(t[0].cols[0].type, 1u);
    EXPECT_EQ(std::string(t[0].colindex[0].name), cut);
    EXPECT_EQ(std::string(t[0].colindex[0].colNames[0]), cut);
    EXPECT_EQ(std::string(t[0].foreignKey[0].colName), cut);
    EXPECT_EQ(std::string(t[0].foreignKey[0].orgTable), cut);
    EXPECT_EQ(std::string(t[0].foreignKey[0].orgColName), cut);
    // 128 comes back whole and positive: this field is neither cut to seven bits nor read as a
    // signed byte.
    EXPECT_EQ(t[0].foreignKey[0].attr, 128);
    freeLoadedTables(t, count);
}

// The array-convert file: texts cut to 63 characters, the element kind to 8 bits, the count
// printed; a file without records prints "cfg is null" and leaves the count alone.
TEST(Database_Loader, readsArrayConvertRecords) {
    kv::test::ScopedCameraRoot root;
    std::string file = root.path() + "/convert.json";
    write(file, R"({"arryCfg": [{"oldTableName": ")" + std::string(70, 'o') +
                    R"(", "oldColName": "list", "newColName": ")" + std::string(64, 'n') +
                    R"(", "arryType": 300}, {"oldTableName": "t2", "arryType": -1}]})");
    int count = -5;
    // The capture must be ended with GetCapturedStdout before another one starts, since gtest
    // allows a single stdout capture at a time. Only what is printed between the two calls is
    // compared.
    testing::internal::CaptureStdout();
    ArrayConvertCfg* c = loadArrayConvertCfgFile(file.c_str(), count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "arrayconvert is 2\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(c[0].oldTableName), std::string(63, 'o'));
    EXPECT_STREQ(c[0].oldColName, "list");
    EXPECT_EQ(std::string(c[0].newColName), std::string(63, 'n'));
    // 300 - 256 leaves 44 in eight bits. The -1 of the second record is stored as 0, not wrapped
    // to 255.
    EXPECT_EQ(c[0].arryType, 44u);
    EXPECT_STREQ(c[1].oldTableName, "t2");
    EXPECT_EQ(c[1].arryType, 0u);
    delete[] c;
    // An empty list, an object in place of the list, unfinished JSON and a document without the
    // key all end in the same way, so a caller cannot tell them apart by result or by output.
    for (const char* text : {R"({"arryCfg": []})", R"({"arryCfg": {}})", "[1", "{}"}) {
        write(file, text);
        count = -5;
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadArrayConvertCfgFile(file.c_str(), count), nullptr) << text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "cfg is null\n") << text;
        EXPECT_EQ(count, -5);
    }
    count = -5;
    testing::internal::CaptureStdout();
    // A missing file prints its own line first and then the common one, which sets it apart from a
    // file that opens but holds no records.
    EXPECT_EQ(loadArrayConvertCfgFile((root.path() + "/none.json").c_str(), count), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open file fail\ncfg is null\n");
}

// Covers the buffer sizes, the acceptance rules of importTable, and a query table that is loaded,
// filled by hand and exported.
TEST(Database_TableFile, readsAndWritesRows) {
    kv::test::ScopedCameraRoot root;
    // The Base64 buffer sizes: 4 characters per 3 bytes begun and the NUL; 3 bytes per 4
    // alphabet characters begun and one more.
    EXPECT_EQ(base64EncodedSize(0), 1u);
    EXPECT_EQ(base64EncodedSize(1), 5u);
    EXPECT_EQ(base64EncodedSize(3), 5u);
    // Four bytes begin two groups of three, which makes 2 * 4 + 1 = 9.
    EXPECT_EQ(base64EncodedSize(4), 9u);
    EXPECT_EQ(base64DecodedSize(""), 1u);
    // The padding is not counted: "AQ==" has two alphabet characters, one group begun, so 3 + 1 =
    // 4. "AQIDBA" has six characters, two groups begun, so 2 * 3 + 1 = 7.
    EXPECT_EQ(base64DecodedSize("AQ=="), 4u);
    EXPECT_EQ(base64DecodedSize("AQIDBA"), 7u);
    std::string file = root.path() + "/t.csv";
    EXPECT_EQ(importTable(file.c_str()), nullptr);  // no such file yet
    // A file text, whether it should load, and how many data rows it should give.
    struct Case {
        const char* text;
        bool ok;
        int rows;
    } cases[] = {
        {"a,b\nINT,STRING\n1,x", true, 1},      {"a,b\r\nINT,STRING\r\n1,x\r\n", true, 1},
        {"a,b\nINT,STRING\n1,\n", false, 0},    {"a,b\nINT,STRING\n1,x,y\n", false, 0},
        {"a,b,c\nINT,STRING\n1,x\n", false, 0}, {"a,b\nINT,WORD\n1,x\n", false, 0},
    };
    // The last row may lack its line end, and "\r\n" works as well as "\n". An empty cell, a cell
    // too many, a type missing from the second line and an unknown type word each refuse the whole
    // file, not just one row.
    for (const auto& c : cases) {
        write(file, c.text);
        ITable* t = importTable(file.c_str());
        EXPECT_EQ(t != nullptr, c.ok) << c.text;
        if (t != nullptr) {
            EXPECT_EQ(t->getDataRowNum(), c.rows);
            const char* s = nullptr;
            // The column comes first and the row second, both from 0: this is column b of the
            // first data row.
            EXPECT_TRUE(t->getData(1, 0, s));
            EXPECT_STREQ(s, "x");
        }
        // Also reached with a null pointer after a refused import, so destroyTable has to accept
        // null.
        destroyTable(t);
    }
    // The long text sits in the first of two columns here, and the import is refused. In a last
    // column the same cut still gives a table, as the next case shows.
    write(file, std::string("a,b\nSTRING,INT\n") + std::string(1200, 'z') + ",1\n");
    EXPECT_EQ(importTable(file.c_str()), nullptr);  // the field is cut after 998 characters

    write(file, "a,b\nINT,BLOB");
    // A query file gets its row count from its line ends, and this one has a single line end, so
    // there is no room for results. With one more, as below, the table takes one row.
    EXPECT_EQ(importQueryTable(file.c_str()), nullptr);
    write(file, "a,b\nINT\n");  // a column without a type
    EXPECT_EQ(importQueryTable(file.c_str()), nullptr);
    write(file, "a,b\nINT,BLOB\n");
    ITable* q = importQueryTable(file.c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getRowNum(), 1);
    q->appendData(0, 7);
    // The length is passed explicitly because the bytes contain zeros, where a C string would
    // stop.
    CPacket blob = makePacket("\0\1\0", 3);
    q->appendData(1, blob);
    // Exporting over the file it came from rewrites the header lines and adds the row. The bytes
    // 0, 1, 0 come out as AAEA.
    EXPECT_EQ(exportTable(file.c_str(), q), 1);
    EXPECT_EQ(read(file), "a,b\nINT,BLOB\n7,AAEA\n");
    destroyTable(q);
    // A writable array, because replaceChar edits the text in place and returns how many
    // characters it changed. The console uses this to carry a condition with spaces in a single
    // word, as in v#=#?.
    char cond[] = "a#=#1";
    EXPECT_EQ(replaceChar(cond, '#', ' '), 2);
    EXPECT_STREQ(cond, "a = 1");
}

// Every column kind in and out again; each failure says what and where.
TEST(Database_TableFile, readsEveryKindAndSaysWhereALineIsWrong) {
    kv::test::ScopedCameraRoot root;
    // Spelling of a type word and the code it maps to, or -1 if refused. Only all-lower and
    // all-upper forms are known, so "Int" is not a type.
    struct Word {
        const char* word;
        int type;
    } words[] = {{"string", 4}, {"STRING", 4}, {"INT", 18},  {"int", 18},
                 {"DOUBLE", 3}, {"double", 3}, {"INT64", 2}, {"int64", 2},
                 {"BLOB", 5},   {"blob", 5},   {"Int", -1},  {"", -1}};
    for (const Word& w : words) {
        // Starts from a value that no word maps to, so an unchanged variable proves that a refusal
        // writes nothing.
        int type = -7;
        EXPECT_EQ(parseColType(w.word, type), w.type < 0 ? -1 : 1) << w.word;
        EXPECT_EQ(type, w.type < 0 ? -7 : w.type) << w.word;
    }
    int type = 0;
    EXPECT_EQ(parseColType(nullptr, type), -1);

    const std::string file = root.path() + "/t.csv";
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"a,,c\nINT,INT,INT\n1,2,3\n", "ColName is NULL\n"},
        {"a,b\nINT,INT,INT\n1,2\n", "RowNum is 2\ncoltype num is not correct\n"},
        {"a,b\nINT,WORD\n", "RowNum is 1\nunknown type\ncol type is not allowed\n"},
        {"a,b\nINT,STRING\n1,x\n2,\n", "RowNum is 3\nInput data is NULL in line 6\n"},
        {"a,b\nINT,STRING\n1,x\n2\n", "RowNum is 3\nIn line 5 the colNum is not correct\n"},
        {"a,b\nINT,STRING\n1,x,y\n", "RowNum is 2\nIn line 3 the colNum is not correct\n"},
    };
    // Each output is compared whole, so the order of the checks matters: an empty column name
    // stops the import before the row count is printed, the other failures come after it. RowNum
    // is the number of line ends less one: "a,b\\nINT,WORD\\n" has two, giving 1.
    for (const Case& c : cases) {
        write(file, c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(importTable(file.c_str()), nullptr) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(importTable((root.path() + "/none.csv").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The input file can not open\xA3\xA1\n");

    write(file,
          "i,l,d,s,b\nint,int64,double,string,blob\n-7,-9000000000,2.5,text,AAEC\n"
          "3,4,0.25,t,!\n5,6,1,u,AQ==\n");
    testing::internal::CaptureStdout();
    // All five kinds in one file, with a second row whose blob is not Base64. That cell is
    // reported but does not fail the import.
    ITable* t = importTable(file.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RowNum is 4\nDecode failed Col:4 No blob data\n");
    ASSERT_NE(t, nullptr);
    // getRowNum is the room made from the line ends, five less one. getDataRowNum is the number of
    // rows filled. They differ here because the last row ends with a line end of its own.
    EXPECT_EQ(t->getRowNum(), 4);
    ASSERT_EQ(t->getDataRowNum(), 3);
    int i = 0;
    int64_t l = 0;
    double d = 0;
    const char* s = nullptr;
    EXPECT_TRUE(t->getData(0, 0, i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(t->getData(1, 0, l));
    EXPECT_EQ(l, -9000000000LL);
    EXPECT_TRUE(t->getData(2, 1, d));
    EXPECT_EQ(d, 0.25);
    EXPECT_TRUE(t->getData(3, 0, s));
    EXPECT_STREQ(s, "text");
    const void* blob = nullptr;
    ASSERT_EQ(t->getDataBuffer(4, 0, blob), 4) << "the whole decoding buffer";
    EXPECT_EQ(std::memcmp(blob, "\0\1\2\0", 4), 0);
    EXPECT_EQ(t->getDataBuffer(4, 1, blob), 1) << "an undecodable cell is still appended";
    EXPECT_EQ(t->getDataBuffer(4, 2, blob), 4) << "one byte decoded";
    const std::string out = root.path() + "/out.csv";
    EXPECT_EQ(exportTable(out.c_str(), t), 1);
    // The blobs are encoded from the whole decoding buffer, so they come out longer than they went
    // in: AAEC is held as 0, 1, 2 and a further 0, which encodes to AAECAA==. The undecodable cell
    // is one zero byte, AA==. Doubles are written with six decimals.
    EXPECT_EQ(read(out),
              "i,l,d,s,b\nINT,INT64,DOUBLE,STRING,BLOB\n-7,-9000000000,2.500000,text,AAECAA==\n"
              "3,4,0.250000,t,AA==\n5,6,1.000000,u,AQAAAA==\n");
    testing::internal::CaptureStdout();
    // The directory does not exist. A failed export leaves the table with the caller, who still
    // has to destroy it.
    EXPECT_EQ(exportTable((root.path() + "/no/dir.csv").c_str(), t), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open file failed\n");
    destroyTable(t);

    // A text cut after 998 characters in the last column: its rest starts a row that does not
    // fit the rows counted.
    write(file, "a\nSTRING\n" + std::string(1200, 'z'));
    testing::internal::CaptureStdout();
    t = importTable(file.c_str());
    // Searched for, not compared whole, because the import prints other lines as well. The file
    // has two line ends, so there is room for one row; the remainder of the text would need a
    // second.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("append data failed 0\n"),
              std::string::npos);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getDataRowNum(), 1);
    EXPECT_TRUE(t->getData(0, 0, s));
    EXPECT_EQ(std::strlen(s), 998u);
    destroyTable(t);

    // A query file holds no rows; its line ends after the header give the rows wanted.
    write(file, "a,b\nINT,STRING\n\n\n");
    testing::internal::CaptureStdout();
    // Four line ends in the file, less one for the first header line, give the three rows.
    ITable* q = importQueryTable(file.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RowNum is 3\nimport query table row:3, col:2\n");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getRowNum(), 3);
    EXPECT_EQ(q->getDataRowNum(), 0);
    destroyTable(q);
}

// Takes one database through its whole life by console words alone: configure, start, fill,
// remove, query, empty and stop, then meets the same helper again through the library.
TEST(Database_Console, databaseRecsDrivesAHelper) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    // The console outlives the command that holds it, as the platform's does.
    static CFakeConsoleFactory factory;
    // The factory must exist by now, because this call registers the command with the console that
    // the factory hands out.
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
    // Six line ends in all leave room for five result rows, more than the query will find.
    write(dir + "/query.csv", "v,note\nINT,STRING\n\n\n\n\n");
    write(dir + "/cond.csv", "v\nINT\n2\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(console.run({}), 0);
    // Sub-commands are matched by exact case, so -HELP is unknown. Both an empty call and an
    // unknown word return 0, so only the printed text tells them from success.
    EXPECT_EQ(console.run({"-HELP"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "**********************Database(Start)*******************\nargc == 0\n"
              "**********************Database(End)*********************\n"
              "**********************Database(Start)*******************\nUnknow Command!\n"
              "**********************Database(End)*********************\n");
    // Each of these fails before the database has been configured: a configuration file that does
    // not exist, then three calls with too few words.
    EXPECT_EQ(console.run({"-setdb", db, dir + "/missing.json"}), -1);
    EXPECT_EQ(console.run({"-setdb", db}), -1);
    EXPECT_EQ(console.run({"-settable", db}), -1);
    EXPECT_EQ(console.run({"-getForeignColBetweenTable", db, "rec"}), -1);
    EXPECT_EQ(console.run({"-setdb", db, dir + "/db.json"}), 0);
    // The result is the number of tables loaded, not a status, so 0 would mean none.
    EXPECT_EQ(console.run({"-settable", db, dir + "/tables.json"}), 1);
    EXPECT_EQ(console.run({"-start", db}), 0);
    EXPECT_EQ(console.run({"-insert", db, "rec", dir + "/rows.csv"}), 3);
    // The condition becomes "v = ?" and the file supplies the value 2 for the mark, so exactly the
    // second row goes.
    EXPECT_EQ(console.run({"-remove", db, "rec", "v#=#?", dir + "/cond.csv"}), 1);
    // The result is the number of rows found, and the query file itself is overwritten with them.
    // Its header chooses the columns: v and note, without id.
    EXPECT_EQ(console.run({"-query", db, "rec", "x", dir + "/query.csv", "1=1#order#by#v"}), 2);
    EXPECT_EQ(read(dir + "/query.csv"), "v,note\nINT,STRING\n1,one\n3,three\n");
    EXPECT_EQ(console.run({"-setversion", db, "7"}), 0);
    // The getters return the value itself, so 7 is the version set just before, and a negative
    // result means failure.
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
    // Returns 1 on success, unlike most of the sub-commands here. The mask is shared by the whole
    // process and is set wide again two lines below.
    EXPECT_EQ(console.run({"-setLogCrtl", "0"}), 1);
    EXPECT_EQ(getLogControl(), 0u);
    setLogControl(0x3fffffff);
    EXPECT_EQ(console.run({"-stop", db}), 0);
    // The helper is still known after -stop, but its database is closed, so asking for the version
    // fails.
    EXPECT_EQ(console.run({"-getversion", db}), -1);
    // The console's helper is the one every other user of the path gets.
    CDBHelper* h = getDBHelper(db.c_str());
    // Starting again needs no new configuration, because the helper kept what the console gave it.
    // The table is empty as -removeall left it.
    EXPECT_EQ(h->start(), 0);
    EXPECT_EQ(h->getTableRowNum("rec"), 0);
    EXPECT_EQ(h->stop(), 0);  // the console keeps it: stopped, it gives its timer slot back
    // Gives back only the reference taken by getDBHelper above.
    h->release();
}

namespace {

// Information lines of the library reach standard output only above the tests' quiet level.
struct InfoLevel {
    // Lasts as long as the object lives. The destructor sets the fixed level 3 and does not
    // remember an earlier one, so an inner instance ending would silence an outer one.
    InfoLevel() { Zorvan::Infra::setLogLevel(4); }
    ~InfoLevel() { Zorvan::Infra::setLogLevel(3); }
};

// Calls the command object directly, without a registered console. The strings belong to this call
// for the same reason as in CFakeConsole::run: argv points into them.
int run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return CDatabaseConsoleCmd::instance().onDatabaseRecs(static_cast<int>(argv.size()),
                                                          argv.data());
}

// Runs the words and gives what they printed.
std::string printedBy(std::vector<std::string> words, int& result) {
    // Takes over standard output for the call, so a caller must not have a capture of its own
    // open. The numeric result goes out through the reference because the text is the return
    // value.
    testing::internal::CaptureStdout();
    result = run(std::move(words));
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// Every handler checks its word count before it touches a database or a file.
TEST(Database_Console, refusesWrongWordCounts) {
    // Must live through the whole loop, since the refusal lines are information lines and would
    // not be printed at the quiet level.
    InfoLevel info;
    const std::string db = "/mnt/appdata/Database/none.db";
    // The words of one call and the line it must print. The number in that line includes the
    // sub-command itself: -setdb with only a path is argc(2). Some commands appear twice, once
    // with too few words and once with too many.
    struct Case {
        std::vector<std::string> words;
        const char* line;
    } cases[] = {
        {{"-setdb", db}, "doSetDB argc(2) is invalid"},
        {{"-settable", db, "a", "b"}, "doSetTable argc(4) is invalid"},
        {{"-settrig", db}, "doTrigCfg argc(2) is invalid"},
        {{"-arrayConvert", db, "1", "2"}, "doArrayConvert argc(4) is invalid"},
        {{"-start"}, "doStartDB argc(1) is invalid"},
        {{"-stop", db, "x"}, "doStopDB argc(3) is invalid"},
        {{"-insert", db, "t"}, "doInsert argc(3) is invalid"},
        {{"-remove", db, "t"}, "doRemove argc(3) is invalid"},
        {{"-remove", db, "t", "c", "f", "g"}, "doRemove argc(6) is invalid"},
        {{"-update", db, "t", "f"}, "doUpdate argc(4) is invalid"},
        {{"-update", db, "t", "f", "c", "v", "x"}, "doUpdate argc(7) is invalid"},
        {{"-query", db, "t", "0", "f"}, "doQuery argc(5) is invalid"},
        {{"-query", db, "t", "0", "f", "c", "v", "x"}, "doQuery argc(8) is invalid"},
        {{"-transBegin"}, "dotransBegin argc(1) is invalid"},
        {{"-transCommit", db, db}, "dotransCommit argc(3) is invalid"},
        {{"-transRollBack"}, "dotransRollBack argc(1) is invalid"},
        {{"-transState"}, "dotransState argc(1) is invalid"},
        {{"-getversion"}, "doGetVersion argc(1) is invalid"},
        {{"-setversion", db}, "doSetVersion argc(2) is invalid"},
        {{"-getTablenameByCol", db}, "doGetTablenameByCol argc(2) is invalid"},
        {{"-findPathBetweenTable", db, "a"}, "doFindPathBetweenTable argc(3) is invalid"},
        {{"-getForeignColBetweenTable", db, "a", "b", "c"},
         "doGetForeignColBetweenTable argc(5) is invalid"},
        {{"-getTableOrder"}, "doGetTableOrder argc(1) is invalid"},
        {{"-getPageSize"}, "doGetPageSize argc(1) is invalid"},
        {{"-getDBSizeLimit"}, "doGetDBSizeLimit argc(1) is invalid"},
        {{"-getDBSyncMode"}, "doGetDBSyncMode argc(1) is invalid"},
        {{"-getDBJourMode"}, "doGetDBJourMode argc(1) is invalid"},
        {{"-getDBCachSize"}, "doGetDBCachSize argc(1) is invalid"},
        {{"-setLogCrtl"}, "doSetLogCrtl argc(1) is invalid"},
        {{"-getDBInfo", db, db}, "doGetDBInfo argc(3) is invalid"},
        {{"-removeall"}, "doremoveall argc(1) is invalid"},
        {{"-dumpcfg"}, "argc(1) is invalid"},
    };
    for (const Case& c : cases) {
        int result = 0;
        std::string out = printedBy(c.words, result);
        EXPECT_EQ(result, -1) << c.words[0];
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    // Remembered so that the check at the end can show that asking for help leaves the log mask
    // untouched.
    const uint32_t control = getLogControl();
    int result = 0;
    std::string out = printedBy({"-help"}, result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("Database(Start)*******************\ndatabaseRecs---->\n"
                       "databaseRecs -setdb    dbpath dbconfigpath:load dbconfig\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("databaseRecs -getDBInfo      dbpath: get DB Info\ndatabaseRecs -removeall"),
              std::string::npos);
    EXPECT_NE(out.find("\ndatabaseRecs -dumpcfg"), std::string::npos);
    EXPECT_EQ(getLogControl(), control);
}

// The row and schema sub-commands on a database of two related tables.
TEST(Database_Console, editsRowsAndReadsTheSchema) {
    // The console keeps the helper of this database after the case has ended, so the case does not
    // share a process with others.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    const std::string dir = root.path();
    const std::string db = "/mnt/appdata/Database/related.db";
    // The modes and sizes are read back through the getters below, and the password is there so
    // that its absence from the printed information can be checked.
    write(dir + "/db.json",
          R"({"mainPath": ")" + db +
              R"(", "mainTable": "child", "password": "secret", "syncMode": 2, "jourMode": 1,
        "CacheNum": 300, "mainDbSize": 5000})");
    // child.ppid refers to parent.pid. The foreign key and path queries below depend on that link,
    // and parents are inserted before the children that name them.
    write(dir + "/tables.json", R"({"table": [
        {"name": "parent", "cols": [{"name": "pid", "type": 1, "attr": 1},
                                    {"name": "name", "type": 4}]},
        {"name": "child", "cols": [{"name": "cid", "type": 1, "attr": 33},
                                   {"name": "ppid", "type": 18}, {"name": "v", "type": 18}],
         "foreignKey": [{"colName": "ppid", "orgTable": "parent", "orgColName": "pid"}]}]})");
    write(dir + "/parents.csv", "pid,name\nINT,STRING\n1,a\n2,b\n");
    write(dir + "/children.csv", "ppid,v\nINT,INT\n1,10\n2,20\n1,30\n");
    write(dir + "/set.csv", "v\nINT\n99\n");
    write(dir + "/pid.csv", "ppid\nINT\n2\n");
    write(dir + "/trig.json", R"({"triger": [{"name": "keep", "table": "child", "when": 2,
        "action": 1, "forEach": 1, "todo": "select 1;"}]})");
    // Five line ends give room for four rows. The text is kept because a query that finds rows
    // replaces the file, which then has to be written afresh.
    const std::string query = "v\nINT\n\n\n\n";
    write(dir + "/q.csv", query);

    ASSERT_EQ(run({"-setdb", db, dir + "/db.json"}), 0);
    // A configuration the helper refuses (it names another file) is a failure, not a success.
    write(dir + "/elsewhere.json", R"({"mainPath": "/mnt/appdata/Database/elsewhere.db"})");
    EXPECT_EQ(run({"-setdb", db, dir + "/elsewhere.json"}), -1);
    EXPECT_EQ(run({"-settable", db, dir + "/missing.json"}), 0) << "no tables loaded";
    // Both tables are loaded by the second call; the missing file before it returned 0 and did not
    // spoil the helper.
    ASSERT_EQ(run({"-settable", db, dir + "/tables.json"}), 2);
    EXPECT_EQ(run({"-settrig", db, dir + "/trig.json"}), 1);
    EXPECT_EQ(run({"-settrig", db, dir + "/missing.json"}), 0);
    EXPECT_EQ(run({"-arrayConvert", db, "1", "x", dir + "/missing.json"}), 0);
    ASSERT_EQ(run({"-start", db}), 0);
    EXPECT_EQ(run({"-insert", db, "parent", dir + "/parents.csv"}), 2);
    EXPECT_EQ(run({"-insert", db, "child", dir + "/children.csv"}), 3);
    EXPECT_EQ(run({"-insert", db, "child", dir + "/missing.csv"}), -1);

    // Update with and without condition values; a missing value file changes nothing.
    EXPECT_EQ(run({"-update", db, "child", dir + "/set.csv", "ppid#=#?", dir + "/nofile.csv"}), -1);
    EXPECT_EQ(run({"-update", db, "child", dir + "/missing.csv", "ppid#=#2"}), -1);
    // Only the child with ppid 2 matches, so its v goes from 20 to 99. The set file names the
    // column to change, and the other file fills the question mark.
    EXPECT_GE(run({"-update", db, "child", dir + "/set.csv", "ppid#=#?", dir + "/pid.csv"}), 0);
    int result = 0;
    std::string out = printedBy(
        {"-query", db, "child", "0", dir + "/q.csv", "ppid#=#?", dir + "/pid.csv"}, result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("cond value is ppid = ?,replace char num is 2\n"), std::string::npos);
    EXPECT_EQ(read(dir + "/q.csv"), "v\nINT\n99\n");
    // The query left a file of three line ends, which is room for two rows only. The ordered query
    // further down needs three.
    write(dir + "/q.csv", query);
    // Changes the first child from 10 to 99, so the values of v are now 99, 99 and 30 in order of
    // cid.
    EXPECT_GE(run({"-update", db, "child", dir + "/set.csv", "v#=#10"}), 0);
    EXPECT_EQ(run({"-query", db, "child", "0", dir + "/q.csv", "ppid#=#?", dir + "/nofile.csv"}),
              -1);
    write(dir + "/header.csv", "v\nINT");
    EXPECT_EQ(run({"-query", db, "child", "0", dir + "/header.csv", "1=1"}), -1)
        << "a query file wants at least one row";
    EXPECT_EQ(read(dir + "/header.csv"), "v\nINT");
    EXPECT_EQ(run({"-query", db, "child", "0", dir + "/q.csv", "v#>#100"}), 0);
    EXPECT_EQ(read(dir + "/q.csv"), query) << "nothing found: the file is not written";
    EXPECT_EQ(run({"-query", db, "child", "0", dir + "/q.csv", "1=1#order#by#cid"}), 3);
    EXPECT_EQ(read(dir + "/q.csv"), "v\nINT\n99\n99\n30\n");
    // The session word goes to the helper: a session it never opened is refused, not a new query.
    EXPECT_LT(run({"-query", db, "child", "12345", dir + "/q.csv", "1=1"}), 0);
    EXPECT_EQ(read(dir + "/q.csv"), "v\nINT\n99\n99\n30\n");

    // Leaves two children. The next call names a condition file that does not exist and must
    // remove nothing; the row count of 2 printed by -getDBInfo later depends on both.
    EXPECT_EQ(run({"-remove", db, "child", "v#=#30"}), 1);
    EXPECT_EQ(run({"-remove", db, "child", "ppid#=#?", dir + "/nofile.csv"}), -1);

    out = printedBy({"-getTablenameByCol", db, "name"}, result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("colname:name, colType:"), std::string::npos) << out;
    EXPECT_NE(out.find(", in Tablename:parent\n"), std::string::npos) << out;
    out = printedBy({"-getTablenameByCol", db, "nosuch"}, result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out.find("colname:"), std::string::npos);
    // The columns follow the order of the tables asked for: ppid belongs to child, the first one,
    // and pid to parent.
    out = printedBy({"-getForeignColBetweenTable", db, "child", "parent"}, result);
    EXPECT_NE(out.find("col1:ppid,col2:pid\n"), std::string::npos) << out;
    out = printedBy({"-findPathBetweenTable", db, "child", "parent"}, result);
    EXPECT_GT(result, 0);
    EXPECT_NE(out.find("path[0] is "), std::string::npos) << out;

    // Each getter both prints its value and returns it, and the two are checked together. The size
    // limit comes from mainDbSize and the cache size from CacheNum; db.json gives no page size,
    // yet 4096 is reported.
    struct Getter {
        const char* word;
        const char* line;
        int value;
    } getters[] = {
        {"-getPageSize", "PageSize is:", 4096},  {"-getDBSizeLimit", "DBSizeLimit is:", 5000},
        {"-getDBSyncMode", "DBSynMode is:", 2},  {"-getDBCachSize", "DBCachSize is:", 300},
        {"-getDBJourMode", "DBJourMode is:", 1},
    };
    for (const Getter& g : getters) {
        out = printedBy({g.word, db}, result);
        EXPECT_EQ(result, g.value) << g.word;
        EXPECT_NE(out.find(std::string(g.line) + std::to_string(g.value) + "\n"), std::string::npos)
            << out;
    }

    // A transaction of the console's thread: the state word is not 0 while one is open.
    out = printedBy({"-transBegin", db}, result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("do transBegin\n"), std::string::npos);
    out = printedBy({"-transState", db}, result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("trans State is:true\n"), std::string::npos) << out;
    out = printedBy({"-transRollBack", db}, result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("do transRollBack\n"), std::string::npos);
    out = printedBy({"-transState", db}, result);
    EXPECT_NE(out.find("trans State is:false\n"), std::string::npos) << out;
    // No transaction is open after the rollback; only the printed line is checked here, not the
    // result.
    out = printedBy({"-transCommit", db}, result);
    EXPECT_NE(out.find("do transCommit\n"), std::string::npos);

    {
        // The database information is written as information lines, so without this level the
        // output would lack them. The scope ends before -dumpcfg.
        InfoLevel info;
        out = printedBy({"-getDBInfo", db}, result);
        EXPECT_EQ(result, 0);
        // The row count is that of the main table, child: three inserted less one removed. rowid
        // is shown for a column that db.json never sets.
        for (const char* line : {"CurrentMainTableRowNum: 2\n", "PageSize: 4096\n",
                                 "SizeLimit: 5000\n", "CachSize: 300\n", "SyncMode: 2\n",
                                 "Order: parent\n", "Order: child\n", "MainTable: child\n",
                                 "OverWriteCol: rowid\n", "CacheNum: 300\n", "MainDbSize: 5000\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << "the pass phrase is never shown";
        out = printedBy({"-getDBInfo", "/mnt/appdata/Database/other.db"}, result);
        EXPECT_EQ(result, -1);
        EXPECT_NE(out.find("No /mnt/appdata/Database/other.db DB Info"), std::string::npos);
        // Neither the question (asked again) nor a configuration that cannot be loaded leaves
        // a helper of that database behind: ours is the only reference.
        out = printedBy({"-getDBInfo", "/mnt/appdata/Database/other.db"}, result);
        EXPECT_EQ(result, -1);
        EXPECT_NE(out.find("No /mnt/appdata/Database/other.db DB Info"), std::string::npos);
        EXPECT_EQ(run({"-setdb", "/mnt/appdata/Database/other.db", dir + "/missing.json"}), -1);
        CDBHelper* other = getDBHelper("/mnt/appdata/Database/other.db");
        // release returns the references still held. 0 proves that the call above took the only
        // one and that the failed commands kept none.
        EXPECT_EQ(other->release(), 0);
        EXPECT_EQ(run({"-setLogCrtl", "8192"}), 1);
        EXPECT_EQ(getLogControl(), 8192u) << "the word after the sub-command is the value";
        EXPECT_EQ(run({"-setLogCrtl", "0"}), 1);
        // The log level still lets information through here, so it is the zero mask alone that
        // hides the lines. The command succeeds all the same, and the mask is widened again before
        // the checks.
        out = printedBy({"-getDBInfo", db}, result);
        setLogControl(0x3fffffff);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out.find("MainTable"), std::string::npos) << out;
    }
    EXPECT_EQ(run({"-dumpcfg", db}), 0);
    // Further words name the tables to empty; the call with a path alone, used in the other
    // console case, names none.
    EXPECT_EQ(run({"-removeall", db, "child"}), 0);
    CDBHelper* h = getDBHelper(db.c_str());
    EXPECT_EQ(h->getTableRowNum("child"), 0);
    EXPECT_EQ(h->getTableRowNum("parent"), 2) << "only the tables named are emptied";
    h->release();
    EXPECT_EQ(run({"-stop", db}), 0);
}

namespace {

// A table file read in one go: what it printed, and the table (null when refused).
struct Imported {
    std::string printed;
    ITable* table = nullptr;
    ~Imported() { destroyTable(table); }
};

// Fills a caller's object instead of returning one, so the table keeps a single owner. Use a fresh
// Imported for each call: a second import would overwrite the pointer and lose the first table.
void importText(const std::string& file, const std::string& text, Imported& out) {
    write(file, text);
    testing::internal::CaptureStdout();
    out.table = importTable(file.c_str());
    out.printed = testing::internal::GetCapturedStdout();
}

}  // namespace

// The two header lines alone give a table without rows (the row count is 0), and a column name
// longer than the description holds is cut to its 63 characters.
TEST(Database_TableFile, headerOnlyFileAndLongNames) {
    kv::test::ScopedCameraRoot root;
    const std::string file = root.path() + "/t.csv";
    {
        Imported in;
        importText(file, "a,b\nINT,STRING", in);
        // A table of no rows cannot be shaped: that is said, and the empty table still comes.
        EXPECT_EQ(in.printed.rfind("RowNum is 0\n", 0), 0u) << in.printed;
        EXPECT_NE(in.printed.find("setTableAttr failed\n"), std::string::npos) << in.printed;
        ASSERT_NE(in.table, nullptr);
        EXPECT_LE(in.table->getDataRowNum(), 0);
    }
    {
        Imported in;
        // The data row has no line end, but the two before it give a row count of 1, which is
        // enough.
        importText(file, std::string(70, 'n') + ",b\nSTRING,INT\nx,1", in);
        ASSERT_NE(in.table, nullptr) << in.printed;
        // Room for the 63 characters kept and the terminating NUL.
        char name[64] = {};
        ASSERT_TRUE(in.table->getColName(0, name));
        EXPECT_EQ(std::string(name), std::string(63, 'n'));
        int v = 0;
        // The second column still holds its own value, so the characters cut from the first name
        // were dropped and not taken for another column.
        EXPECT_TRUE(in.table->getData(1, 0, v));
        EXPECT_EQ(v, 1);
    }
}
