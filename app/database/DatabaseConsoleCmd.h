// The maintenance command "databaseRecs" of the platform console.
#pragma once

#include "app/database/IConsole.h"

namespace Zorvan::Database {

class CDatabaseConsoleCmd {
public:
    static CDatabaseConsoleCmd& instance();
    int registerConsole();
    int onDatabaseRecs(int argc, char** argv);

private:
    Component::TComPtr<Manager::IConsole> m_console;
};

void registerConsole();

// The empty handlers of the "-pg..." sub-commands and their usage hook.
int doPgCommand(void* console, int argc, char** argv);
void* printPgHelp(void* console);

}  // namespace Zorvan::Database
