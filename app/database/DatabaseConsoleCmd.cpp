#include "app/database/DatabaseConsoleCmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "app/database/ConfigLoader.h"
#include "app/database/ConsoleTableFile.h"
#include "app/database/DBHelper.h"
#include "app/database/DbLog.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kBit = DB_LOG_CONSOLE;

// The console keeps one reference of every helper it has set up, so that a database can be set
// up step by step from the console before any business line opens it. They are kept by the file
// the path names, as getDBHelper keys them: under another camera root the path is another file.
// A helper that a command made and left without a configuration (a question about a database
// nobody set up, a configuration that could not be loaded) holds nothing worth keeping and is
// given back as the command ends: otherwise every path typed at the console would leave one.
class Helper {
public:
    explicit Helper(const char* path) : m_key(fsPath(path)) {
        std::lock_guard<std::mutex> lock(mutex());
        CDBHelper*& slot = kept()[m_key];
        if (slot == nullptr) {
            slot = getDBHelper(path);
            m_made = true;
        }
        m_h = slot;
    }
    ~Helper() {
        if (!m_made || m_h == nullptr || m_h->configured()) return;
        {
            std::lock_guard<std::mutex> lock(mutex());
            kept().erase(m_key);
        }
        m_h->release();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    CDBHelper* operator->() const { return m_h; }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, CDBHelper*>& kept() {
        static std::map<std::string, CDBHelper*> k;
        return k;
    }
    std::string m_key;
    CDBHelper* m_h = nullptr;
    bool m_made = false;
};

bool argc(const char* handler, int n, int expected) {
    if (n == expected) return true;
    DB_INFO(kBit, "%s argc(%d) is invalid\n", handler, n);
    return false;
}

std::string condition(const char* word) {
    std::string cond = word;
    int n = replaceChar(cond.data(), '#', ' ');
    std::printf("cond value is %s,replace char num is %d\n", cond.c_str(), n);
    return cond;
}

int printed(int value, const char* fmt) {
    if (value != -1) std::printf(fmt, value);
    return value;
}

using Handler = int (CDatabaseConsoleCmd::*)(int, char**);

struct SubCommand {
    const char* word;
    Handler handler;
};

// In the order the words are compared.
const SubCommand kCommands[] = {
    {"-help", &CDatabaseConsoleCmd::printDatabaseRecsHelp},
    {"-setdb", &CDatabaseConsoleCmd::doSetDB},
    {"-settable", &CDatabaseConsoleCmd::doSetTable},
    {"-start", &CDatabaseConsoleCmd::doStartDB},
    {"-stop", &CDatabaseConsoleCmd::doStopDB},
    {"-insert", &CDatabaseConsoleCmd::doInsert},
    {"-remove", &CDatabaseConsoleCmd::doRemove},
    {"-update", &CDatabaseConsoleCmd::doUpdate},
    {"-query", &CDatabaseConsoleCmd::doQuery},
    {"-transBegin", &CDatabaseConsoleCmd::dotransBegin},
    {"-transCommit", &CDatabaseConsoleCmd::dotransCommit},
    {"-transRollBack", &CDatabaseConsoleCmd::dotransRollBack},
    {"-transState", &CDatabaseConsoleCmd::dotransState},
    {"-getversion", &CDatabaseConsoleCmd::doGetVersion},
    {"-setversion", &CDatabaseConsoleCmd::doSetVersion},
    {"-getTablenameByCol", &CDatabaseConsoleCmd::doGetTablenameByCol},
    {"-findPathBetweenTable", &CDatabaseConsoleCmd::doFindPathBetweenTable},
    {"-getForeignColBetweenTable", &CDatabaseConsoleCmd::doGetForeignColBetweenTable},
    {"-getTableOrder", &CDatabaseConsoleCmd::doGetTableOrder},
    {"-getPageSize", &CDatabaseConsoleCmd::doGetPageSize},
    {"-getDBSizeLimit", &CDatabaseConsoleCmd::doGetDBSizeLimit},
    {"-getDBSyncMode", &CDatabaseConsoleCmd::doGetDBSyncMode},
    {"-getDBJourMode", &CDatabaseConsoleCmd::doGetDBJourMode},
    {"-getDBCachSize", &CDatabaseConsoleCmd::doGetDBCachSize},
    {"-setLogCrtl", &CDatabaseConsoleCmd::doSetLogCrtl},
    {"-settrig", &CDatabaseConsoleCmd::doSetTrigCfg},
    {"-arrayConvert", &CDatabaseConsoleCmd::doArrayConvert},
    {"-getDBInfo", &CDatabaseConsoleCmd::doGetDBInfo},
    {"-removeall", &CDatabaseConsoleCmd::doremoveall},
    {"-dumpcfg", &CDatabaseConsoleCmd::dodumpcfg},
};

const char* const kPgCommands[] = {
    "-startPgServer", "-stopPgServer",     "-setPgDBCfg",      "-setPgTable", "-startPgClient",
    "-stopPgClient",  "-pgInsert",         "-pgRemove",        "-pgUpdate",   "-pgQuery",
    "-pgTransBegin",  "-pgTransCommit",    "-pgTransRollBack", "-pgSetTrig",  "-pgBackupData",
    "-pgRecover",     "-pgSetBackupPeriod"};

}  // namespace

int CDatabaseConsoleCmd::printDatabaseRecsHelp(int, char**) {
    static const char* const lines[] = {
        "databaseRecs---->",
        "databaseRecs -setdb    dbpath dbconfigpath:load dbconfig",
        "databaseRecs -settable dbpath tableconfigpath :load tableconfig",
        "databaseRecs -settrig  dbpath trigCfgPath :load trigconfig",
        "databaseRecs -start    dbpath :db start work",
        "databaseRecs -stop     dbpath :db stop  work",
        "databaseRecs -insert   dbpath tablename tablepath:insert data",
        "databaseRecs -remove   dbpath tablename cond [condvaluepath]:remove data",
        "databaseRecs -update   dbpath tablename tablepath cond [condvaluepath]:update data",
        "databaseRecs -query    dbpath tablename sessionID tablepath cond [condvaluepath]:query  "
        "data",
        "databaseRecs -transBegin    dbpath: begin trans",
        "databaseRecs -transCommit   dbpath: commit trans",
        "databaseRecs -transRollBack dbpath: rollback trans",
        "databaseRecs -transState    dbpath: get trans state(true:exception or have no trans, "
        "fasle:have trans)",
        "databaseRecs -getversion dbpath : get DB version",
        "databaseRecs -setversion dbpath version: set DB version",
        "databaseRecs -getTablenameByCol         dbpath colname: get table name",
        "databaseRecs -findPathBetweenTable      dbpath tablename1 tablename2: ",
        "databaseRecs -getForeignColBetweenTable dbpath tablename1 tablename2: ",
        "databaseRecs -getTableOrder             dbpath: ",
        "databaseRecs -arrayConvert              dbpath versionBegin versionEnd "
        "arrayConvertCfgPath:",
        "databaseRecs -getPageSize    dbpath: ",
        "databaseRecs -getDBSizeLimit dbpath: ",
        "databaseRecs -getDBSyncMode  dbpath: ",
        "databaseRecs -getDBJourMode  dbpath: ",
        "databaseRecs -getDBCachSize  dbpath: ",
        "databaseRecs -setLogCrtl     logvalue:set log information",
        "databaseRecs -getDBInfo      dbpath: get DB Info",
        "databaseRecs -removeall      dbpath [tablename ...]: remove all rows of the tables (all "
        "tables when none)",
        "databaseRecs -dumpcfg        dbpath: dump the database and table configuration",
    };
    for (const char* line : lines) std::puts(line);
    printPgHelp(this);
    return 0;
}

int CDatabaseConsoleCmd::doSetDB(int n, char** v) {
    if (!argc("doSetDB", n, 3)) return -1;
    DBCfg* cfg = loadDBCfgFile(v[2]);
    if (cfg == nullptr) {
        DB_INFO(kBit, "loadDBconfig failed\n");
        return -1;
    }
    int r = Helper(v[1])->setDBCfg(cfg);
    if (r == -1) DB_INFO(kBit, "setDBCfg failed\n");
    delete[] cfg;
    return r;
}

int CDatabaseConsoleCmd::doSetTable(int n, char** v) {
    if (!argc("doSetTable", n, 3)) return -1;
    int count = 0;
    TableCfg* tables = loadTableCfgFile(v[2], count);
    if (Helper(v[1])->setTableCfg(tables, tables != nullptr ? count : 0) < 0)
        DB_INFO(kBit, "setTableCfg failed\n");
    freeLoadedTables(tables, count);
    return tables != nullptr ? count : 0;
}

int CDatabaseConsoleCmd::doStartDB(int n, char** v) {
    if (!argc("doStartDB", n, 2)) return -1;
    return Helper(v[1])->start();
}

int CDatabaseConsoleCmd::doStopDB(int n, char** v) {
    if (!argc("doStopDB", n, 2)) return -1;
    return Helper(v[1])->stop();
}

int CDatabaseConsoleCmd::doInsert(int n, char** v) {
    if (!argc("doInsert", n, 4)) return -1;
    long long start = dbNowMs();
    std::printf("Insert start:%lld\n", start);
    ITable* table = importTable(v[3]);
    if (table == nullptr) {
        DB_INFO(kBit, "table is invalid\n");
        return -1;
    }
    std::list<int> failed;
    int rows = table->getDataRowNum();
    std::vector<int64_t> ids(static_cast<size_t>(rows > 0 ? rows : 1));
    int r = Helper(v[1])->insert(v[2], table, failed, ids.data());
    long long end = dbNowMs();
    std::printf("Insert end:%lld\n", end);
    std::printf("Insert cost:%lld\n", end - start);
    for (int id : failed) std::printf("insert failed, rowID:%d\n", id);
    destroyTable(table);
    return r;
}

int CDatabaseConsoleCmd::doRemove(int n, char** v) {
    if (n != 4 && n != 5) {
        DB_INFO(kBit, "doRemove argc(%d) is invalid\n", n);
        return -1;
    }
    std::string cond = condition(v[3]);
    if (n == 4) return Helper(v[1])->remove(v[2], cond.c_str(), nullptr);
    ITable* values = importTable(v[4]);
    if (values == nullptr) {
        DB_INFO(kBit, "importCondValue failed\n");
        return -1;
    }
    int r = Helper(v[1])->remove(v[2], cond.c_str(), values);
    destroyTable(values);
    return r;
}

int CDatabaseConsoleCmd::doUpdate(int n, char** v) {
    if (n != 5 && n != 6) {
        DB_INFO(kBit, "doUpdate argc(%d) is invalid\n", n);
        return -1;
    }
    ITable* table = importTable(v[3]);
    if (table == nullptr) {
        DB_INFO(kBit, "importUpdateTable failed\n");
        return -1;
    }
    std::string cond = condition(v[4]);
    int r = -1;
    if (n == 5) {
        r = Helper(v[1])->update(v[2], table, cond.c_str(), nullptr);
    } else {
        ITable* values = importTable(v[5]);
        if (values == nullptr) {
            DB_INFO(kBit, "importCondValue failed\n");
        } else {
            r = Helper(v[1])->update(v[2], table, cond.c_str(), values);
            destroyTable(values);
        }
    }
    destroyTable(table);
    return r;
}

int CDatabaseConsoleCmd::doQuery(int n, char** v) {
    if (n != 6 && n != 7) {
        DB_INFO(kBit, "doQuery argc(%d) is invalid\n", n);
        return -1;
    }
    ITable* result = importQueryTable(v[4]);
    if (result == nullptr) {
        DB_INFO(kBit, "importQueryTable failed\n");
        return -1;
    }
    ITable* values = nullptr;
    if (n == 7) {
        values = importTable(v[6]);
        if (values == nullptr) {
            DB_INFO(kBit, "importCondValue failed\n");
            destroyTable(result);
            return -1;
        }
    }
    std::string cond = condition(v[5]);
    unsigned long long session = 0;
    if (std::sscanf(v[3], "%llu", &session) != 1) session = 0;
    long long start = dbNowMs();
    std::printf("query start:%lld\n", start);
    uint64_t id = session;
    int r = Helper(v[1])->query(result, v[2], cond.c_str(), id, values, nullptr);
    long long end = dbNowMs();
    std::printf("query end:%lld\n", end);
    std::printf("query num:%d\n", r);
    std::printf("query cost:%lld\n", end - start);
    if (r > 0) {
        std::printf("query SessionID:%llu", static_cast<unsigned long long>(id));
        if (exportTable(v[4], result) == -1) DB_INFO(kBit, "exportQueryValue failed\n");
    }
    result->reset();
    destroyTable(result);
    destroyTable(values);
    return r;
}

int CDatabaseConsoleCmd::dotransBegin(int n, char** v) {
    if (!argc("dotransBegin", n, 2)) return -1;
    std::puts("do transBegin");
    return Helper(v[1])->transBegin(0);
}

int CDatabaseConsoleCmd::dotransCommit(int n, char** v) {
    if (!argc("dotransCommit", n, 2)) return -1;
    std::puts("do transCommit");
    return Helper(v[1])->transCommit(0);
}

int CDatabaseConsoleCmd::dotransRollBack(int n, char** v) {
    if (!argc("dotransRollBack", n, 2)) return -1;
    std::puts("do transRollBack");
    return Helper(v[1])->transRollBack(0);
}

int CDatabaseConsoleCmd::dotransState(int n, char** v) {
    if (!argc("dotransState", n, 2)) return -1;
    std::printf("trans State is:%s\n", Helper(v[1])->transState() != 0 ? "true" : "false");
    return 1;
}

int CDatabaseConsoleCmd::doGetVersion(int n, char** v) {
    if (!argc("doGetVersion", n, 2)) return -1;
    return printed(Helper(v[1])->getDBVersion(), "DBVersion is:%d\n");
}

int CDatabaseConsoleCmd::doSetVersion(int n, char** v) {
    if (!argc("doSetVersion", n, 3)) return -1;
    return Helper(v[1])->setDBVersion(std::atoi(v[2]));
}

int CDatabaseConsoleCmd::doGetTablenameByCol(int n, char** v) {
    if (!argc("doGetTablenameByCol", n, 3)) return -1;
    char type = 0;
    char table[128] = {0};
    int r = Helper(v[1])->getTableNameByCol(v[2], type, table, sizeof(table));
    if (r == 0) std::printf("colname:%s, colType:%c, in Tablename:%s\n", v[2], type, table);
    return r;
}

int CDatabaseConsoleCmd::doFindPathBetweenTable(int n, char** v) {
    if (!argc("doFindPathBetweenTable", n, 4)) return -1;
    std::list<std::string> path;
    int r = Helper(v[1])->findPathBetweenTable(v[2], v[3], path);
    int i = 0;
    for (const auto& t : path) std::printf("path[%d] is %s\n", i++, t.c_str());
    return r;
}

int CDatabaseConsoleCmd::doGetForeignColBetweenTable(int n, char** v) {
    if (!argc("doGetForeignColBetweenTable", n, 4)) return -1;
    char c1[64] = {0}, c2[64] = {0};
    int flag = 0;
    int r = Helper(v[1])->getForeignColBetweenTable(v[2], v[3], c1, c2, 64, flag);
    std::printf("col1:%s,col2:%s\n", c1, c2);
    return r;
}

int CDatabaseConsoleCmd::doGetTableOrder(int n, char** v) {
    if (!argc("doGetTableOrder", n, 2)) return -1;
    std::list<std::string> order;
    uint32_t roots = 0;
    int r = Helper(v[1])->getTableOrder(order, roots);
    std::printf("getTableOrder Num:%d\n", static_cast<int>(roots));
    std::printf("table order is:");
    for (const auto& t : order) std::printf("%s\n", t.c_str());
    return r;
}

int CDatabaseConsoleCmd::doGetPageSize(int n, char** v) {
    if (!argc("doGetPageSize", n, 2)) return -1;
    return printed(Helper(v[1])->getPageSize(), "PageSize is:%d\n");
}

int CDatabaseConsoleCmd::doGetDBSizeLimit(int n, char** v) {
    if (!argc("doGetDBSizeLimit", n, 2)) return -1;
    return printed(Helper(v[1])->getDBSizeLimit(), "DBSizeLimit is:%d\n");
}

int CDatabaseConsoleCmd::doGetDBSyncMode(int n, char** v) {
    if (!argc("doGetDBSyncMode", n, 2)) return -1;
    return printed(Helper(v[1])->getDBSyncMode(), "DBSynMode is:%d\n");
}

int CDatabaseConsoleCmd::doGetDBJourMode(int n, char** v) {
    if (!argc("doGetDBJourMode", n, 2)) return -1;
    return printed(Helper(v[1])->getDBJourMode(), "DBJourMode is:%d\n");
}

int CDatabaseConsoleCmd::doGetDBCachSize(int n, char** v) {
    if (!argc("doGetDBCachSize", n, 2)) return -1;
    return printed(Helper(v[1])->getDBCachSize(), "DBCachSize is:%d\n");
}

int CDatabaseConsoleCmd::doSetLogCrtl(int n, char** v) {
    if (!argc("doSetLogCrtl", n, 2)) return -1;
    setLogControl(static_cast<uint32_t>(std::atoi(v[1])));
    return 1;
}

int CDatabaseConsoleCmd::doSetTrigCfg(int n, char** v) {
    if (!argc("doTrigCfg", n, 3)) return -1;
    int count = 0;
    TrigCfg* trigs = loadTrigCfgFile(v[2], count);
    if (Helper(v[1])->setTrigCfg(trigs, trigs != nullptr ? count : 0) == -1)
        DB_INFO(kBit, "SetTrig failed\n");
    delete[] trigs;
    return trigs != nullptr ? count : 0;
}

int CDatabaseConsoleCmd::doArrayConvert(int n, char** v) {
    if (!argc("doArrayConvert", n, 5)) return -1;
    int begin = 0, end = 0, count = 0;
    std::sscanf(v[2], "%d", &begin);
    std::sscanf(v[3], "%d", &end);
    ArrayConvertCfg* cfgs = loadArrayConvertCfgFile(v[4], count);
    if (Helper(v[1])->arrayConvert(begin, end, cfgs, cfgs != nullptr ? count : 0) < 0)
        DB_INFO(kBit, "ArrayConvert failed\n");
    delete[] cfgs;
    return cfgs != nullptr ? count : 0;
}

int CDatabaseConsoleCmd::doGetDBInfo(int n, char** v) {
    if (!argc("doGetDBInfo", n, 2)) return -1;
    Helper h(v[1]);
    DBCfg c{};
    if (h->getDBConfig(&c) == -1) {
        DB_ERR(kBit, "No %s DB Info\n", v[1]);
        return -1;
    }
    int pages = h->getDBPageCount();
    int pageSize = h->getPageSize();
    std::list<std::string> order;
    uint32_t roots = 0;
    h->getTableOrder(order, roots);
    DB_INFO(kBit, "########## Stat ##########\n");
    DB_INFO(kBit, "CurrentMainTableRowNum: %lld\n",
            static_cast<long long>(h->getTableRowNum(c.mainTable)));
    DB_INFO(kBit, "PageCount: %d\n", pages);
    DB_INFO(kBit, "PageSize: %d\n", pageSize);
    DB_INFO(kBit, "Size: %llu\n",
            static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize));
    DB_INFO(kBit, "SizeLimit: %d\n", h->getDBSizeLimit());
    DB_INFO(kBit, "CachSize: %d\n", h->getDBCachSize());
    DB_INFO(kBit, "SyncMode: %d\n", h->getDBSyncMode());
    DB_INFO(kBit, "JourMode: %d\n", h->getDBJourMode());
    DB_INFO(kBit, "Version: %d\n", h->getDBVersion());
    for (const auto& t : order) DB_INFO(kBit, "Order: %s\n", t.c_str());
    DB_INFO(kBit, "########## Config ##########\n");
    DB_INFO(kBit, "MainPath: %s\n", c.mainPath);
    DB_INFO(kBit, "BackPath: %s\n", c.backPath);
    DB_INFO(kBit, "MainTable: %s\n", c.mainTable);
    DB_INFO(kBit, "OverWriteCol: %s\n", c.overWriteCol);
    DB_INFO(kBit, "MainVfs: %s\n", c.mainVfs);
    DB_INFO(kBit, "BackVfs: %s\n", c.backVfs);
    DB_INFO(kBit, "RowLimit: %llu\n", static_cast<unsigned long long>(c.rowLimit));
    DB_INFO(kBit, "BackupPeriod: %u\n", c.backupPeriod);
    DB_INFO(kBit, "BackupSize: %u\n", c.backupSize);
    DB_INFO(kBit, "PageSize: %u\n", c.pageSize);
    DB_INFO(kBit, "CacheNum: %u\n", c.CacheNum);
    DB_INFO(kBit, "MainDbSize: %u\n", c.mainDbSize);
    DB_INFO(kBit, "BackDbSize: %u\n", c.backDbSize);
    DB_INFO(kBit, "OverWrite: %u\n", c.overWrite);
    DB_INFO(kBit, "OverWriteDes: %u\n", static_cast<unsigned>(c.overWriteDes));
    DB_INFO(kBit, "MainZip: %u\n", static_cast<unsigned>(c.mainZip));
    DB_INFO(kBit, "BackZip: %u\n", static_cast<unsigned>(c.backZip));
    DB_INFO(kBit, "SyncMode: %u\n", static_cast<unsigned>(c.syncMode));
    DB_INFO(kBit, "JourMode: %u\n", static_cast<unsigned>(c.jourMode));
    DB_INFO(kBit, "BackZipMode: %u\n", static_cast<unsigned>(c.backZipMode));
    DB_INFO(kBit, "CopyLocation: %u\n", static_cast<unsigned>(c.copyLocation));
    DB_INFO(kBit, "ZipLocation: %u\n", static_cast<unsigned>(c.zipLocation));
    DB_INFO(kBit, "checkMode: %u\n", static_cast<unsigned>(c.checkMode));
    DB_INFO(kBit, "LimitTime: %u\n", static_cast<unsigned>(c.limitTime));
    DB_INFO(kBit, "VacuumTime: %u\n", static_cast<unsigned>(c.vacuumTime));
    DB_INFO(kBit, "MaintainDay: %u\n", static_cast<unsigned>(c.maintainDay));
    DB_INFO(kBit, "MaintainHour: %u\n", static_cast<unsigned>(c.maintainHour));
    DB_INFO(kBit, "LockingMode: %u\n", static_cast<unsigned>(c.lockingMode));
    DB_INFO(kBit, "ForeignKeyOff: %u\n", static_cast<unsigned>(c.foreignKeyOff));
    DB_INFO(kBit, "AutoRecover: %u\n", static_cast<unsigned>(c.autoRecover));
    DB_INFO(kBit, "backCheckMode: %u\n", static_cast<unsigned>(c.backCheckMode));
    return 0;
}

int CDatabaseConsoleCmd::doremoveall(int n, char** v) {
    if (n < 2) {
        DB_INFO(kBit, "doremoveall argc(%d) is invalid\n", n);
        return -1;
    }
    std::list<std::string> tables;
    for (int i = 2; i < n; ++i) tables.push_back(v[i]);
    return Helper(v[1])->removeAll(tables);
}

int CDatabaseConsoleCmd::dodumpcfg(int n, char** v) {
    if (!argc("dodumpcfg", n, 2)) return -1;
    Helper(v[1])->dumpCfg();
    return 0;
}

int doPgCommand(void*, int, char**) {
    return 0;
}
void* printPgHelp(void* console) {
    return console;
}

CDatabaseConsoleCmd& CDatabaseConsoleCmd::instance() {
    // Never destroyed: at exit its console reference would be dropped after the console itself.
    static CDatabaseConsoleCmd* cmd = new CDatabaseConsoleCmd;
    return *cmd;
}

int CDatabaseConsoleCmd::registerConsole() {
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<Manager::IConsole>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    if (factory != nullptr) {
        m_console =
            Component::Detail::makeComponentInstance<Manager::IConsole>(factory->create(), client);
    }
    if (!m_console) {
        DB_ERR(kBit, "get console failed\n");
        return -1;
    }
    return m_console->registerCmd([this](int n, char** v) { return onDatabaseRecs(n, v); },
                                  "databaseRecs", "databaseRecs -help");
}

int CDatabaseConsoleCmd::onDatabaseRecs(int n, char** v) {
    std::puts("**********************Database(Start)*******************");
    int result = 0;
    if (n <= 0 || v == nullptr) {
        std::puts("argc == 0");
    } else {
        bool found = false;
        for (const auto& c : kCommands) {
            if (std::strcmp(v[0], c.word) == 0) {
                result = (this->*c.handler)(n, v);
                found = true;
                break;
            }
        }
        for (const char* pg : kPgCommands) {
            if (!found && std::strcmp(v[0], pg) == 0) {
                result = doPgCommand(this, n, v);
                found = true;
            }
        }
        if (!found) std::puts("Unknow Command!");
    }
    std::puts("**********************Database(End)*********************");
    return result;
}

void registerConsole() {
    CDatabaseConsoleCmd::instance().registerConsole();
}

}  // namespace Zorvan::Database
