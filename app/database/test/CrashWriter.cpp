// The writer of the crash-safety test, a process of its own that the test kills with SIGKILL:
//   database_crash_writer <path> <journal mode> <password> <first batch>
// (camera root from KESTRAVO_ROOT). It commits batches of 10 rows, one transaction each, and
// writes the number of batches committed so far to standard output (an int, native order) after
// every commit, until it is killed.
#include <unistd.h>

#include <cstdlib>

#include "app/database/test/RecTable.h"
#include "shared/base/Log.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    Zorvan::Infra::setLogLevel(3);
    Zorvan::Database::DBCfg c = dbtest::dbCfg(argv[1], "rec", "", argv[3]);
    c.jourMode = static_cast<unsigned>(std::atoi(argv[2]));
    c.syncMode = 2;
    Zorvan::Database::CDBHelper* h = dbtest::openRec(argv[1], c);
    for (int batch = std::atoi(argv[4]);; ++batch) {
        if (h->transBegin(0x05000000) != 0) return 3;
        if (dbtest::insertSeq(h, batch * 10, 10) != 10) return 4;
        if (h->transCommit(0x05000000) != 0) return 5;
        int done = batch + 1;
        if (write(1, &done, sizeof(done)) != sizeof(done)) return 6;
    }
}
