// The maintenance command "databaseRecs" of the platform console.
#pragma once

#include "app/database/IConsole.h"

namespace Zorvan::Database {

class CDatabaseConsoleCmd {
public:
    static CDatabaseConsoleCmd& instance();
    int registerConsole();
    int onDatabaseRecs(int argc, char** argv);

    // The sub-commands; argv[0] is the sub-command word, argv[1] the database path.
    int printDatabaseRecsHelp(int argc, char** argv);
    int doSetDB(int argc, char** argv);
    int doSetTable(int argc, char** argv);
    int doStartDB(int argc, char** argv);
    int doStopDB(int argc, char** argv);
    int doInsert(int argc, char** argv);
    int doRemove(int argc, char** argv);
    int doUpdate(int argc, char** argv);
    int doQuery(int argc, char** argv);
    int dotransBegin(int argc, char** argv);
    int dotransCommit(int argc, char** argv);
    int dotransRollBack(int argc, char** argv);
    int dotransState(int argc, char** argv);
    int doGetVersion(int argc, char** argv);
    int doSetVersion(int argc, char** argv);
    int doGetTablenameByCol(int argc, char** argv);
    int doFindPathBetweenTable(int argc, char** argv);
    int doGetForeignColBetweenTable(int argc, char** argv);
    int doGetTableOrder(int argc, char** argv);
    int doGetPageSize(int argc, char** argv);
    int doGetDBSizeLimit(int argc, char** argv);
    int doGetDBSyncMode(int argc, char** argv);
    int doGetDBJourMode(int argc, char** argv);
    int doGetDBCachSize(int argc, char** argv);
    int doSetLogCrtl(int argc, char** argv);
    int doSetTrigCfg(int argc, char** argv);
    int doArrayConvert(int argc, char** argv);
    int doGetDBInfo(int argc, char** argv);
    int doremoveall(int argc, char** argv);
    int dodumpcfg(int argc, char** argv);

private:
    Component::TComPtr<Manager::IConsole> m_console;
};

void registerConsole();

// The empty handlers of the "-pg..." sub-commands and their usage hook.
int doPgCommand(void* console, int argc, char** argv);
void* printPgHelp(void* console);

}  // namespace Zorvan::Database
