// The "rec" table of the maintenance and crash-safety tests: (id, seq, note), written in batches.
#pragma once

#include <list>
#include <vector>

#include "app/database/DBHelper.h"
#include "app/database/test/TestSchema.h"

namespace dbtest {

inline std::vector<Table> recSchema() {
    return {{"rec",
             {col("id", 1, Zorvan::Database::COL_ATTR_PRIMARY | Zorvan::Database::COL_ATTR_AUTOINC),
              col("seq", 2), col("note", 4)}}};
}

// The helper of path with the "rec" table, started.
inline Zorvan::Database::CDBHelper* openRec(const char* path, Zorvan::Database::DBCfg cfg) {
    Zorvan::Database::CDBHelper* h = Zorvan::Database::getDBHelper(path);
    if (h->setDBCfg(&cfg) != 0) return h;
    auto tables = recSchema();
    auto t = cfgs(tables);
    h->setTableCfg(t.data(), 1);
    h->start();
    return h;
}

// Inserts rows with seq from .. from + n - 1; the number inserted.
inline int insertSeq(Zorvan::Database::CDBHelper* h, int from, int n) {
    std::vector<Zorvan::Database::ColCfg> cols = {col("seq", 2), col("note", 4)};
    Zorvan::Database::ITable* t = makeTable(cols, static_cast<uint32_t>(n));
    for (int i = from; i < from + n; ++i) {
        t->appendData(0, static_cast<int64_t>(i));
        t->appendData(1, "some text of a row");
    }
    std::list<int> failed;
    int r = h->insert("rec", t, failed, nullptr);
    Zorvan::Database::destroyTable(t);
    return r;
}

}  // namespace dbtest
