// The two databases of a distribution statistic on the camera's flash: the five-minute one and
// the hour one, both typed tables of the same columns (column 0 the row id). The vehicle and the
// crowd distribution tables are two shapes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/business/statistics/StatDatabase.h"
#include "app/database/Table.h"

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
    typedef CStatTable::Fill Fill;
    typedef CStatTable::Read Read;

    // Opens (creating when needed) both databases in a camera directory.
    CStatTables(const std::string& directory, const Spec& spec);
    CStatTables(const CStatTables&) = delete;
    CStatTables& operator=(const CStatTables&) = delete;

    bool isOpen(Which which) const { return m_tables[which].isOpen(); }
    CStatTable& operator[](Which which) { return m_tables[which]; }

private:
    CStatTable m_tables[2];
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

protected:
    CStatStore(const std::string& directory, const CStatTables::Spec& spec)
        : m_tables(directory, spec) {}
    ~CStatStore() = default;

    // Reads the columns every distribution row starts with (Id, UTC, Channel, PresetId) of row r
    // into a cleared record.
    template <class Row>
    static void readRowHead(const Database::ITable& t, uint32_t r, Row& out) {
        out = Row{};
        int64_t id = 0, utc = 0;
        int v = 0;
        t.getData(0, r, id);
        t.getData(1, r, utc);
        out.Id = id;
        out.UTC = utc;
        if (t.getData(2, r, v)) out.Channel = v;
        if (t.getData(3, r, v)) out.PresetId = v;
    }

    CStatTables m_tables;
};

}  // namespace Intelli
}  // namespace Zorvan
