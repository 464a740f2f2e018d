// The two databases of a distribution statistic on the camera's flash: the five-minute one and
// the hour one, both holding one table of the same columns (column 0 the row id). The vehicle
// and the crowd distribution tables are two shapes of it. Each database has its own lock; the
// row sets of inserts and reads are made once and kept.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/database/DBConfig.h"
#include "app/database/IDBHelper.h"
#include "app/infra/Component.h"

namespace Zorvan {
namespace Database {
class ITable;
}
namespace Intelli {

class CStatTables {
public:
    enum Which { fiveMinute = 0, oneHour = 1 };
    struct Spec {
        const char* tableName;
        std::vector<Database::ColCfg> columns;
        const char* fileNames[2];
        uint64_t rowLimits[2];
        uint32_t mainDbSizes[2];
    };
    // Writes the columns 1..n-1 of one row into the insert row set; false when one failed.
    typedef std::function<bool(Database::ITable& row)> Fill;
    // Reads row r of the read row set (all columns).
    typedef std::function<void(const Database::ITable& rows, uint32_t r)> Read;

    // Opens (creating when needed) both databases in a camera directory.
    CStatTables(const std::string& directory, Spec spec);
    ~CStatTables();
    CStatTables(const CStatTables&) = delete;
    CStatTables& operator=(const CStatTables&) = delete;

    bool isOpen(Which which) const;
    // At a statistics period: opens again the databases that could not be opened for want of
    // space (said in a line when that happened), so that their rows are written once space has
    // come back; a database that failed for another reason stays closed.
    void reopenAtPeriod();
    // False when the row was not stored (worn flash, no database, refused insert).
    bool insert(Which which, const Fill& fill, int64_t& rowId);
    // One value of a column expression over the rows meeting the condition, its '?' bound to
    // the one row of values (null: none); false when it could not be read.
    bool queryCount(Which which, const char* expression, const char* condition, int64_t& value,
                    Database::ITable* values);
    // Rows read (at most n, each handed to read), -1 when no row set could be made.
    int query(Which which, const char* tableName, const char* condition, Database::ITable* values,
              int n, const Read& read);
    // Deleted rows (below 1 when none, -1 without database).
    int remove(Which which, const char* condition, Database::ITable* values);
    // The rows of a channel whose text column equals name (bound, never spliced).
    int removeByName(Which which, int channel, const char* column, const char* name);
    // The rows of a channel; every row.
    int removeChannel(Which which, int channel);
    int removeAll(Which which);

private:
    struct Store {
        const char* label;
        mutable std::mutex mutex;
        std::string fileName;
        Component::TComPtr<Database::IDBHelper> db;
        Database::ITable* insertTable = nullptr;
        Database::ITable* readTable = nullptr;
        uint32_t readRoom = 0;
        bool reopen = false;  // not opened for want of space: tried again at the next period
    };

    void createDataBase(Which which);
    Database::ITable* makeRowTable(unsigned n, unsigned start, uint32_t rows) const;

    std::string m_directory;
    Spec m_spec;
    Store m_stores[2];
};

// What the distribution stores offer alike over their two databases; each store adds its rows.
class CStatStore {
public:
    // One value of a column expression over the rows meeting the condition, whose '?' take the
    // one row of values (null: none); false when it could not be read (the output is then
    // unchanged).
    bool queryCount5M(const char* expression, const char* condition, int64_t& value,
                      Database::ITable* values = nullptr);
    bool queryCount1H(const char* expression, const char* condition, int64_t& value,
                      Database::ITable* values = nullptr);
    // Deleted rows; -1 without database.
    int delete5MAll();
    int delete1HAll();

    bool is5MOpen() const { return m_tables.isOpen(CStatTables::fiveMinute); }
    bool is1HOpen() const { return m_tables.isOpen(CStatTables::oneHour); }
    // At each period, before its rows: see CStatTables::reopenAtPeriod.
    void reopenAtPeriod() { m_tables.reopenAtPeriod(); }

protected:
    CStatStore(const std::string& directory, CStatTables::Spec spec)
        : m_tables(directory, std::move(spec)) {}
    ~CStatStore() = default;

    CStatTables m_tables;
};

// A column description of a statistics table.
Database::ColCfg statColumn(const char* name, uint16_t type, uint16_t attr = 0,
                            uint32_t length = 0);

}  // namespace Intelli
}  // namespace Zorvan
