// What the face and the work-suit library databases share: column records, result tables that
// keep their shape between calls, cell reads, one query whose condition texts from outside are
// bound values, the typed fields that map a table's columns onto a record, and the database
// itself (its file, its tables, its opening and its row operations in each library's words).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "app/database/DBConfig.h"
#include "app/database/IDBHelper.h"
#include "app/database/Packet.h"
#include "app/database/Table.h"
#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace Intelli {

// One column-value item of an update.
struct FaceModItem {
    std::string column;
    uint16_t type;  // 1/16-18: 32-bit, 2: 64-bit, 3: double, 4/24: text, 5: blob
    int64_t integer = 0;
    double real = 0;
    std::string text;
    const uint8_t* blob = nullptr;
    uint32_t blobLength = 0;
};

namespace LibraryTables {

// A table of the given columns with capacity rows; null (logged with what, or with the lines
// given for a table that cannot be made or shaped, formats of what) when it cannot be shaped.
Database::ITable* makeTable(const std::vector<Database::ColCfg>& cols, uint32_t rows,
                            const char* what, const char* nullLine = nullptr,
                            const char* attrLine = nullptr);
// The cached result table, rebuilt when the capacity asked for changes; reset for the call.
Database::ITable* resultTable(Database::ITable*& cached, const std::vector<Database::ColCfg>& cols,
                              uint32_t rows, const char* what, const char* nullLine = nullptr,
                              const char* attrLine = nullptr);
void copyCell(const Database::ITable* t, uint32_t col, uint32_t row, char* dst, size_t capacity);
int64_t intCell(const Database::ITable* t, uint32_t col, uint32_t row);
// Runs one query of where (its "?" bound to the texts in order) and releases the cursor; the
// rows fetched, or a negative result (logged unless the caller logs it in its own words).
int query(Database::IDBHelper& db, Database::ITable* result, const char* from,
          const std::string& where, const std::vector<std::string>& bound, bool logFailure = true);

// A decimal id of at most 20 digits without sign or blanks; false for anything else.
bool parseDecimalId(const std::string& text, uint64_t& id);

// One row of column-value items written where the condition (numbers only) holds; the
// database's result (rows changed, negative on failure). With an operation, its update table's
// failures are logged in the work-suit library's words.
int modify(Database::IDBHelper& db, const char* table, const char* where,
           const std::vector<FaceModItem>& items, const char* operation = nullptr);

// "column=id", the where condition of one row.
std::string idWhere(const char* column, uint64_t id);
// Update items of an integer (type 1: 32-bit, 2: 64-bit), of a text cut at its bound and of a
// blob (the bytes stay the caller's until the update has run).
FaceModItem intItem(const char* column, int64_t value, uint16_t type = 1);
FaceModItem textItem(const char* column, const char* text, size_t capacity);
FaceModItem blobItem(const char* column, const uint8_t* data, size_t length);

// ---- typed fields --------------------------------------------------------------------------

// A column of a library table and the record field behind it: read from a result row into the
// record (before: the record as the caller handed it), appended from the record to a row being
// inserted. A spare column has neither.
template <class Row>
struct Field {
    Database::ColCfg column;
    void (*read)(const Database::ITable& t, uint32_t col, uint32_t row, Row& out,
                 const Row& before);
    bool (*write)(Database::ITable& t, uint32_t col, const Database::ColCfg& column,
                  const Row& row);
    const char* appendFailed = nullptr;  // a refused append's line (format of the operation)
};
template <class Row>
using Fields = std::vector<Field<Row>>;

namespace detail {
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Row = C;
    using Value = V;
};
template <auto Member>
using RowOf = typename MemberOf<decltype(Member)>::Row;
template <auto Member>
using ValueOf = typename MemberOf<decltype(Member)>::Value;
}  // namespace detail

// An integer field: a 64-bit column (BIGINT) takes 64 bits, every other one 32.
template <auto Member>
Field<detail::RowOf<Member>> number(const char* name, uint16_t type, uint16_t attr = 0,
                                    const char* appendFailed = nullptr) {
    using Row = detail::RowOf<Member>;
    using Value = detail::ValueOf<Member>;
    return {Database::columnCfg(name, type, attr),
            [](const Database::ITable& t, uint32_t c, uint32_t r, Row& out, const Row&) {
                out.*Member = static_cast<Value>(intCell(&t, c, r));
            },
            [](Database::ITable& t, uint32_t c, const Database::ColCfg& col, const Row& row) {
                return col.type == Database::COL_TYPE_BIGINT
                           ? t.appendData(c, static_cast<int64_t>(row.*Member))
                           : t.appendData(c, static_cast<int>(row.*Member));
            },
            appendFailed};
}

// A text field, read and written within its array's bound.
template <auto Member>
Field<detail::RowOf<Member>> text(const char* name, uint16_t type, uint32_t length = 0,
                                  uint16_t attr = 0, const char* appendFailed = nullptr) {
    using Row = detail::RowOf<Member>;
    constexpr size_t n = std::extent_v<detail::ValueOf<Member>>;
    return {Database::columnCfg(name, type, attr, length),
            [](const Database::ITable& t, uint32_t c, uint32_t r, Row& out, const Row&) {
                copyCell(&t, c, r, out.*Member, n);
            },
            [](Database::ITable& t, uint32_t c, const Database::ColCfg&, const Row& row) {
                char bounded[n];
                Database::copyText(bounded, row.*Member, static_cast<unsigned>(n));
                return t.appendData(c, bounded);
            },
            appendFailed};
}

// The feature bytes behind a packet reference: read only into a record whose reference is set,
// written empty when the record has none.
template <auto Member>
Field<detail::RowOf<Member>> packet(const char* name, const char* appendFailed = nullptr) {
    using Row = detail::RowOf<Member>;
    return {Database::columnCfg(name, Database::COL_TYPE_BLOB),
            [](const Database::ITable& t, uint32_t c, uint32_t r, Row& out, const Row& before) {
                out.*Member = before.*Member;
                if (out.*Member != nullptr) t.getData(c, r, *(out.*Member));
            },
            [](Database::ITable& t, uint32_t c, const Database::ColCfg&, const Row& row) {
                Memory::CPacket empty = Database::makePacket(nullptr, 0);
                return t.appendData(c, row.*Member != nullptr ? *(row.*Member) : empty);
            },
            appendFailed};
}

// A column no record field backs.
template <class Row>
Field<Row> spare(const char* name, uint16_t type, uint32_t length = 0, uint16_t attr = 0) {
    return {Database::columnCfg(name, type, attr, length), nullptr, nullptr};
}

// The columns of the fields that read (the result table of a query).
template <class Row>
std::vector<Database::ColCfg> readColumns(const Fields<Row>& fields) {
    std::vector<Database::ColCfg> cols;
    for (const Field<Row>& f : fields)
        if (f.read != nullptr) cols.push_back(f.column);
    return cols;
}

// The columns of the fields after the key that are written (the row of an insert).
template <class Row>
std::vector<Database::ColCfg> writeColumns(const Fields<Row>& fields) {
    std::vector<Database::ColCfg> cols;
    for (size_t i = 1; i < fields.size(); ++i)
        if (fields[i].write != nullptr) cols.push_back(fields[i].column);
    return cols;
}

// Every column of a table's fields (its definition).
template <class Row>
std::vector<Database::ColCfg> tableColumns(const Fields<Row>& fields) {
    std::vector<Database::ColCfg> cols;
    for (const Field<Row>& f : fields) cols.push_back(f.column);
    return cols;
}

// ---- the database --------------------------------------------------------------------------

// One table of a library database: its columns, its indexes (name, column) and its references
// (column, table, referenced column), each deleting in cascade.
struct TableSpec {
    struct Reference {
        const char* column;
        const char* table;
        const char* orgColumn;
    };
    const char* name;
    std::vector<Database::ColCfg> columns;
    std::vector<std::pair<const char*, const char*>> indexes;
    std::vector<Reference> references;
};

// The library database file on the camera's flash: its tables (the first is the main table,
// whose rows the product definition's "GroupNumber" limits), opened once, and its row
// operations. Each library speaks in its own words: the face library names its class or its
// source place, the work-suit library the operation in brackets.
class CLibraryDatabase {
public:
    enum class Words { face, workSuit };
    struct Spec {
        Words words;
        std::string directory;   // a camera path
        const char* fileName;    // in the directory
        const char* productKey;  // the product definition object with "GroupNumber"
        std::vector<TableSpec> tables;
    };

    explicit CLibraryDatabase(Spec spec);
    ~CLibraryDatabase();
    CLibraryDatabase(const CLibraryDatabase&) = delete;
    CLibraryDatabase& operator=(const CLibraryDatabase&) = delete;

    // Creates and opens the database once (then runs opened, under the same lock); a failure
    // stays for the object's life.
    bool init(const std::function<void()>& opened);
    bool isInit() const { return m_init; }
    std::string filePath() const { return m_spec.directory + "/" + m_spec.fileName; }
    Database::IDBHelper& db() { return *m_db.get(); }
    // False, with the library's "database is not init" line, before the database is open.
    bool ready(const char* operation) const;

    // Records read into out (at most count) through the cached result table of the fields: the
    // number read, or the database's negative result.
    // A result table that cannot be made is logged with the lines given (formats of what).
    template <class Row>
    int query(Database::ITable*& cached, const Fields<Row>& fields, uint32_t capacity,
              const char* what, const char* from, const std::string& where,
              const std::vector<std::string>& bound, Row* out, int count,
              const char* nullLine = nullptr, const char* attrLine = nullptr) {
        static_assert(std::is_trivially_copyable<Row>::value, "records are plain");
        Database::ITable* t =
            resultTable(cached, readColumns(fields), capacity, what, nullLine, attrLine);
        if (t == nullptr) return -1;
        const int rows = LibraryTables::query(db(), t, from, where, bound, !named());
        if (rows < 0) {
            if (named()) queryFailed(what, from);
            return rows;
        }
        const int n = rows < count ? rows : count;
        for (int i = 0; i < n; ++i) {
            const Row before = out[i];
            std::memset(&out[i], 0, sizeof(Row));
            uint32_t c = 0;
            for (const Field<Row>& f : fields)
                if (f.read != nullptr) f.read(*t, c++, static_cast<uint32_t>(i), out[i], before);
        }
        return n;
    }

    // One row of the record's written fields into the table through the cached insert table;
    // the new row id. The failures are logged in the library's words (the insert table's own
    // lines when given).
    template <class Row>
    bool insert(Database::ITable*& cached, const char* table, const Fields<Row>& fields,
                const Row& row, const char* what, uint64_t& newId, const char* nullLine = nullptr,
                const char* attrLine = nullptr) {
        if (cached == nullptr)
            cached = makeTable(writeColumns(fields), 1, what, nullLine, attrLine);
        Database::ITable* t = cached;
        if (t == nullptr) return false;
        t->reset();
        uint32_t c = 0;
        for (size_t i = 1; i < fields.size(); ++i) {
            const Field<Row>& f = fields[i];
            if (f.write == nullptr) continue;
            if (!f.write(*t, c++, f.column, row) && f.appendFailed != nullptr)
                appendRefused(f.appendFailed, what);
        }
        t->finishOneLine();
        return insertRow(table, t, newId);
    }

    // One aggregate (an expression such as "count(FaceGroupId)") over the from-expression; rows
    // is what the query gave (value read when it gave a row). False when no result table could
    // be made.
    bool aggregate(const char* expression, const char* from, const std::string& where,
                   const std::vector<std::string>& bound, int64_t& value, int& rows);

private:
    bool createDataBase();
    bool insertRow(const char* table, Database::ITable* rows, uint64_t& newId);
    void appendRefused(const char* line, const char* what) const;
    void queryFailed(const char* what, const char* from) const;
    bool named() const { return m_spec.words == Words::workSuit; }

    Spec m_spec;
    std::mutex m_initLock;
    Component::TComPtr<Database::IDBHelper> m_db;
    bool m_init = false;
    bool m_tried = false;
};

}  // namespace LibraryTables
}  // namespace Intelli
}  // namespace Zorvan
