// Holds rows as typed columns that are filled side by side, and keeps a process-wide set of the
// ids of live tables. CTable picks one IColumn by index and forwards a typed append or read to it;
// the column's class decides whether it takes that type or refuses it with a log line.
// setTableAttr must come first, since it builds the columns at their full capacity; values then go
// in column by column, and finishOneLine evens the columns out with defaults. subTable copies
// chosen columns and rows into a new or a given table. A mutex guards the id set, while table
// contents have no lock of their own.
#define KV_SOURCE_NAME "Src/Table/IColumn.h"

#include "app/database/Table.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/database/DbLog.h"
#include "shared/base/Component.h"
#include "shared/base/LastError.h"

namespace Zorvan::Database {

namespace {

// ---- columns -------------------------------------------------------------------------------

class IColumn {
public:
    IColumn(const char* name, uint16_t capacity)
        : m_name(name != nullptr ? name : ""), m_capacity(capacity) {}
    virtual ~IColumn() = default;
    virtual int getType() const = 0;
    virtual bool reset() = 0;
    virtual int getDataBuffer(uint32_t, const void*&) const { return -1; }
    // These defaults stand for the types a column cannot hold: they warn, answer false and leave
    // the output argument alone. A subclass overrides only what it accepts, and no value is
    // inspected first, so an int64_t offered to ColumnInt is refused even when it would fit. An
    // override hides the other overloads of its name, so calls have to go through IColumn, as
    // those in CTable do.
    virtual bool appendData(int) { return refuse("col %s is not int\n"); }
    virtual bool appendData(int64_t) { return refuse("col %s is not int64\n"); }
    virtual bool appendData(float) { return refuse("col %s is not float\n"); }
    virtual bool appendData(double) { return refuse("col %s is not double\n"); }
    virtual bool appendData(const char*) { return refuse("col %s is not string\n"); }
    virtual bool appendData(const CPacket&) { return refuse("col %s is not blob\n"); }
    virtual bool appendDatas(const void*, uint32_t) { return refuse("col %s is blob or string\n"); }
    virtual bool appendData(bool) { return refuse("col %s is not bool\n"); }
    virtual bool getData(uint32_t, int&) const { return refuse("col %s is not int\n"); }
    virtual bool getData(uint32_t, int64_t&) const { return refuse("col %s is not int64\n"); }
    virtual bool getData(uint32_t, double&) const { return refuse("col %s is not double\n"); }
    virtual bool getData(uint32_t, float&) const { return refuse("col %s is not float\n"); }
    virtual bool getData(uint32_t, const char*&) const { return refuse("col %s is not string\n"); }
    virtual bool getData(uint32_t, CPacket&) const { return refuse("col %s is not blob\n"); }
    virtual bool getData(uint32_t, bool&) const { return refuse("col %s is not bool\n"); }
    virtual bool getDatas(uint32_t, const void*&) const { return refuse("col %s is not int\n"); }

    const std::string& name() const { return m_name; }
    uint16_t count() const { return m_count; }

protected:
    // The format must contain exactly one %s, because the column name is the only argument passed
    // to it.
    bool refuse(const char* fmt) const {
        DB_WARN(DB_LOG_TABLE, fmt, m_name.c_str());
        return false;
    }
    bool full() const {
        if (m_count < m_capacity) return false;
        DB_ERR(DB_LOG_TABLE, "col:%s full %d\n", m_name.c_str(), m_count);
        return true;
    }
    // Rows are checked against the filled count, not the capacity: with room for 10 rows and 3
    // filled, row 2 is readable and row 3 is missing.
    bool missing(uint32_t row) const {
        if (row < m_count) return false;
        DB_ERR(DB_LOG_TABLE, "col:%s has no %d element\n", m_name.c_str(), static_cast<int>(row));
        return true;
    }

    std::string m_name;
    uint16_t m_capacity;
    // Counts the filled rows and is also the index at which the next value goes in.
    uint16_t m_count = 0;
};

template <typename T>
class NumericColumn : public IColumn {
public:
    // The vector gets its full size here and is not resized later, so addresses handed out by
    // getDataBuffer and getDatas stay put while more rows are appended.
    NumericColumn(const char* name, uint16_t capacity)
        : IColumn(name, capacity), m_values(capacity) {}
    bool reset() override {
        // Only the values and the count go back to zero; the storage stays, so the column can be
        // refilled up to the same capacity.
        std::fill(m_values.begin(), m_values.end(), T{});
        m_count = 0;
        return true;
    }
    int getDataBuffer(uint32_t row, const void*& data) const override {
        // A missing row answers length 0 and leaves data unset, so the caller must look at the
        // length before using the pointer.
        if (missing(row)) return 0;
        data = &m_values[row];
        return sizeof(T);
    }
    bool appendDatas(const void* values, uint32_t n) override {
        if (static_cast<uint32_t>(m_count) + n > m_capacity) {
            DB_ERR(DB_LOG_TABLE, "col:%s full %d\n", m_name.c_str(), m_count);
            return false;
        }
        // n counts values, not bytes, and the source must already have this column's width: 3
        // values for a ColumnInt64 read 24 bytes. The test for zero keeps a full column from being
        // indexed one past its last element.
        if (n > 0) std::memcpy(&m_values[m_count], values, n * sizeof(T));
        m_count = static_cast<uint16_t>(m_count + n);
        return true;
    }
    bool getDatas(uint32_t row, const void*& data) const override {
        if (missing(row)) {
            data = nullptr;
            return false;
        }
        // The pointer starts a contiguous run of values from this row on, which is what lets
        // copyTable move a block with one appendDatas call.
        data = &m_values[row];
        return true;
    }

protected:
    bool push(T value) {
        if (full()) return false;
        m_values[m_count++] = value;
        return true;
    }
    // Reads row `row` as the caller's type (a bool is "not zero").
    template <typename V>
    bool read(uint32_t row, V& v) const {
        if (missing(row)) return false;
        // A missing row returned before this, so v keeps whatever the caller had in it.
        v = static_cast<V>(m_values[row]);
        return true;
    }
    std::vector<T> m_values;
};

class ColumnInt : public NumericColumn<int32_t> {
public:
    using NumericColumn::NumericColumn;
    int getType() const override { return COL_KIND_INT; }
    bool appendData(int v) override { return push(v); }
    // A bool is stored as 1 or 0 and reads back through either the int or the bool overload.
    bool appendData(bool v) override { return push(v ? 1 : 0); }
    bool getData(uint32_t row, int& v) const override { return read(row, v); }
    bool getData(uint32_t row, bool& v) const override { return read(row, v); }
};

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/Table/ColumnInt64"

class ColumnInt64 : public NumericColumn<int64_t> {
public:
    using NumericColumn::NumericColumn;
    int getType() const override { return COL_KIND_INT64; }
    bool appendData(int v) override { return push(v); }
    bool appendData(int64_t v) override { return push(v); }
    bool appendData(bool v) override { return push(v ? 1 : 0); }
    bool getData(uint32_t row, int& v) const override {
        if (missing(row)) {
            // Unlike read(), this overload clears the output when the row is missing.
            v = 0;
            return false;
        }
        int64_t value = m_values[row];
        if (value > 2147483647LL) {
            DB_ERR(DB_LOG_TABLE, "col:%s %d value is too large for int32 %lld\n", m_name.c_str(),
                   static_cast<int>(row), static_cast<long long>(value));
        }
        // Narrowing keeps the low 32 bits and the call still succeeds: a stored 4294967301 is
        // logged as too large and comes back as 5. Callers that need the whole value use the
        // int64_t overload.
        v = static_cast<int>(static_cast<uint32_t>(value));
        return true;
    }
    bool getData(uint32_t row, int64_t& v) const override { return read(row, v); }
    bool getData(uint32_t row, bool& v) const override { return read(row, v); }
};

class ColumnDouble : public NumericColumn<double> {
public:
    using NumericColumn::NumericColumn;
    int getType() const override { return COL_KIND_DOUBLE; }
    bool appendData(double v) override { return push(v); }
    // A float widens to double without loss, so reading it back through the float overload gives
    // the same number.
    bool appendData(float v) override { return push(v); }
    bool getData(uint32_t row, double& v) const override { return read(row, v); }
    bool getData(uint32_t row, float& v) const override { return read(row, v); }
};

class ColumnString : public IColumn {
public:
    ColumnString(const char* name, uint16_t capacity)
        : IColumn(name, capacity), m_values(capacity) {}
    int getType() const override { return COL_KIND_STRING; }
    bool reset() override {
        for (auto& v : m_values) v.clear();
        m_count = 0;
        return true;
    }
    bool appendData(const char* v) override {
        if (full()) return false;
        // A null pointer is stored as an empty string and still takes up a row, so a later read
        // cannot tell the two apart. The text is copied, so the caller may free its own.
        m_values[m_count++].assign(v != nullptr ? v : "");
        return true;
    }
    bool getData(uint32_t row, const char*& v) const override {
        if (missing(row)) return false;
        // The pointer refers to the column's own string. It holds until the column is reset or the
        // table destroyed; appending further rows does not move it, because the vector keeps its
        // size.
        v = m_values[row].c_str();
        return true;
    }
    int getDataBuffer(uint32_t row, const void*& data) const override {
        if (missing(row)) return 0;
        data = m_values[row].c_str();
        // The length leaves out the terminating zero. An empty text therefore answers 0 just like
        // a missing row, but with data set.
        return static_cast<int>(m_values[row].size());
    }

private:
    std::vector<std::string> m_values;
};

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/Table/ColumnBlob"

class ColumnBlob : public IColumn {
public:
    ColumnBlob(const char* name, uint16_t capacity) : IColumn(name, capacity), m_values(capacity) {}
    int getType() const override { return COL_KIND_BLOB; }
    bool reset() override {
        for (auto& v : m_values) v.release();
        m_count = 0;
        return true;
    }
    bool appendData(const CPacket& v) override {
        if (m_count >= m_capacity) {
            DB_ERR(DB_LOG_TABLE, "col:%s,full:%d\n", m_name.c_str(), m_count);
            return false;
        }
        m_values[m_count++] = v;
        return true;
    }
    bool getData(uint32_t row, CPacket& v) const override {
        if (missing(row)) return false;
        v = m_values[row];
        return true;
    }
    int getDataBuffer(uint32_t row, const void*& data) const override {
        if (missing(row)) return 0;
        data = m_values[row].getBuffer();
        // The length is returned as an int and the bytes are those of the stored packet, without
        // the CPacket copy that getData makes.
        return static_cast<int>(m_values[row].getLength());
    }

private:
    std::vector<CPacket> m_values;
};

// Folds the declared types into four storage classes, so getColType reports the storage kind and
// not the declared type. A narrow type such as COL_TYPE_TINYINT is kept in 32 bits with no range
// check on append. The caller owns the result; an unknown type gives null, which setTableAttr
// turns into a failure.
IColumn* makeColumn(uint16_t type, const char* name, uint16_t capacity) {
    switch (type) {
        case COL_TYPE_INTEGER:
        case COL_TYPE_BIGINT:
        case COL_TYPE_HASH32:
        case COL_TYPE_HASH64:
            return new ColumnInt64(name, capacity);
        case COL_TYPE_DOUBLE:
            return new ColumnDouble(name, capacity);
        case COL_TYPE_VARCHAR:
        case COL_TYPE_CHAR:
            return new ColumnString(name, capacity);
        case COL_TYPE_BLOB:
            return new ColumnBlob(name, capacity);
        case COL_TYPE_TINYINT:
        case COL_TYPE_SMALLINT:
        case COL_TYPE_INT:
            return new ColumnInt(name, capacity);
        default:
            return nullptr;
    }
}

// ---- registry of unique ids ----------------------------------------------------------------

struct TableRegistry {
    std::mutex mutex;
    // Id 0 is in the set from the start. It marks a table that got no id, and its presence makes
    // the search in the CTable constructor skip 0 if the counter wraps.
    std::set<uint32_t> ids{0};
    // Goes up with each id tried and is not lowered when a table goes away, so a freed id is not
    // taken again before the 32-bit counter has wrapped.
    uint32_t counter = 0;
};

TableRegistry& registry() {
    // Being local to the function, the registry is built on first use, so a table created during
    // static initialization finds it ready. C++ makes that first construction thread-safe.
    static TableRegistry r;
    return r;
}

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/Table/Table"

// ---- table ---------------------------------------------------------------------------------

class CTable final : public ITable {
public:
    CTable() {
        TableRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The first try normally succeeds; more are needed only after a wrap, when the counter
        // meets ids of tables still alive. The limit bounds the time spent holding the lock.
        for (int attempt = 0; attempt < 9999; ++attempt) {
            uint32_t id = ++r.counter;
            if (r.ids.count(id) == 0) {
                m_id = id;
                break;
            }
        }
        if (m_id == 0) {
            DB_ERR(DB_LOG_TABLE, "itable may leak can not find a  unused id\n");
            // The table stays usable without an id: it keeps m_id 0 and is left out of the
            // registry.
            return;
        }
        r.ids.insert(m_id);
        // The set includes the reserved 0, so the warning starts with the 4096th live table, when
        // the size reaches 4097.
        if (r.ids.size() > 4096) {
            DB_WARN(DB_LOG_TABLE, "%d itables have been created, itable leak.this uniqueid is %d\n",
                    static_cast<int>(r.ids.size()), static_cast<int>(m_id));
        }
    }

    ~CTable() override {
        clear();
        // A table without an id must not erase 0, or liveTableCount would come out one too low and
        // 0 would no longer be reserved.
        if (m_id == 0) return;
        TableRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.ids.erase(m_id);
    }

    uint32_t getUniqueId() const override { return m_id; }

    bool setTableAttr(const TableAttr& attr) override {
        if (attr.rowNum == 0 || attr.colNum == 0) {
            DB_ERR(DB_LOG_TABLE, "at least one col one row\n");
            return false;
        }
        if (attr.colInfo == nullptr) {
            DB_ERR(DB_LOG_TABLE, "colInfo is NULL\n");
            return false;
        }
        // A shaped table has at least one column, so an empty m_cols means that no shape is set. A
        // refused shape leaves it empty, and the call may then be repeated.
        if (!m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "setTableAttr can only be call once\n");
            return false;
        }
        // The column capacity is 16-bit; larger shapes are refused rather than silently cut.
        if (attr.rowNum > 65535) {
            DB_ERR(DB_LOG_TABLE, "rowNum %u is above 65535\n", attr.rowNum);
            return false;
        }
        m_rowNum = static_cast<int>(attr.rowNum);
        m_defaults.assign(attr.colNum, ColDefault{});
        m_defaultLengths.assign(attr.colNum, 0);
        for (uint32_t i = 0; i < attr.colNum; ++i) {
            const ColCfg& info = attr.colInfo[i];
            char name[64];
            copyText(name, info.name, sizeof(name));
            IColumn* column = makeColumn(info.type, name, static_cast<uint16_t>(attr.rowNum));
            if (column == nullptr) {
                DB_ERR(DB_LOG_TABLE, "%d colNum, %s colName, %d type is invalid\n",
                       static_cast<int>(i), name, info.type);
                // Frees the default copies and columns made for the earlier indexes, so a bad type
                // in the third column does not leave a table of two.
                clear();
                return false;
            }
            m_cols.emplace_back(column);
            // Copies numbers and pointers alike. For text and blobs the caller's pointer stays
            // here only until its own copy replaces it below; clear() frees this slot, so a
            // borrowed pointer must not remain in it.
            m_defaults[i] = info.defaultColValue;
            // Kept because a blob default is a bare pointer; appendDefault needs the length to
            // build its packet.
            m_defaultLengths[i] = info.length;
            int kind = column->getType();
            if (kind == COL_KIND_STRING) {
                m_defaults[i].s =
                    info.defaultColValue.s != nullptr ? strdup(info.defaultColValue.s) : nullptr;
            } else if (kind == COL_KIND_BLOB) {
                void* copy = nullptr;
                // A blob default without bytes or with length 0 is kept as null, which
                // appendDefault turns into an empty packet.
                if (info.defaultColValue.b != nullptr && info.length > 0) {
                    copy = std::malloc(info.length);
                    std::memcpy(copy, info.defaultColValue.b, info.length);
                }
                m_defaults[i].b = copy;
            }
        }
        return true;
    }

    bool getColName(uint32_t col, char* name) const override {
        const IColumn* c = column(col);
        if (c == nullptr || name == nullptr) {
            DB_ERR(DB_LOG_TABLE, "getColName failed. colIndex is invalid! :%d\n",
                   static_cast<int>(col));
            return false;
        }
        copyText(name, c->name().c_str(), 64);
        return true;
    }

    int getColType(uint32_t col) const override {
        const IColumn* c = column(col);
        if (c == nullptr) {
            DB_ERR(DB_LOG_TABLE, "getColType failed. colIndex is invalid! %d\n",
                   static_cast<int>(col));
            return -1;
        }
        return c->getType();
    }

    int getRowNum() const override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "rowNum is invalid\n");
            return -1;
        }
        return m_rowNum;
    }

    int getColNum() const override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "Col is invalid\n");
            return -1;
        }
        return static_cast<int>(m_cols.size());
    }

    int getDataRowNum() const override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "getDataRowNum failed. colIndex is invalid!\n");
            return -1;
        }
        int count = m_cols[0]->count();
        for (size_t i = 1; i < m_cols.size(); ++i) {
            // Uneven columns mean that a row is only partly filled, so there is no single row
            // count. The answer -1 is the same as for a table without a shape.
            if (m_cols[i]->count() != count) return -1;
        }
        return count;
    }

    bool reset() override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "can not reset no table valid\n");
            return false;
        }
        // Names, types, defaults and capacity survive, so the table can be filled again without
        // another setTableAttr.
        for (auto& c : m_cols) c->reset();
        return true;
    }

    bool appendData(uint32_t col, int v) override {
        // The typed overloads below work alike: append() or get() finds the column, and the
        // argument's C++ type selects the IColumn overload. A wrong type is therefore refused by
        // the column, a wrong index by the helper.
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, int64_t v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, double v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, const char* v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, const CPacket& v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, bool v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool appendData(uint32_t col, float v) override {
        return append(col, [&](IColumn* c) { return c->appendData(v); });
    }
    bool getData(uint32_t col, uint32_t row, int& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, int64_t& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, double& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, const char*& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, CPacket& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, bool& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }
    bool getData(uint32_t col, uint32_t row, float& v) const override {
        return get(col, [&](const IColumn* c) { return c->getData(row, v); });
    }

    bool appendDatas(uint32_t col, const void* values, uint32_t count) override {
        IColumn* c = column(col);
        if (c == nullptr || values == nullptr) {
            DB_ERR(DB_LOG_TABLE, "table not valid or data is null can not append\n");
            return false;
        }
        // Only numeric columns take a block; text and blob columns refuse it, since their rows are
        // separate objects and not one run of memory.
        return c->appendDatas(values, count);
    }

    int getDataBuffer(uint32_t col, uint32_t row, const void*& data) const override {
        const IColumn* c = column(col);
        if (c == nullptr) {
            DB_ERR(DB_LOG_TABLE, "table not valid can not getData\n");
            return 0;
        }
        // The result is the length in bytes. As 0 is also the answer for a bad column or row, it
        // does not by itself prove that an empty value is stored.
        return c->getDataBuffer(row, data);
    }

    bool resetCol(uint32_t col) override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "can not reset no table valid\n");
            return false;
        }
        IColumn* c = column(col);
        return c != nullptr && c->reset();
    }

    void getColDefaultValue(uint32_t col, ColDefault& value) const override {
        // For text and blobs the caller receives the table's own pointer, which must not be freed
        // and ends with the table. An index out of range leaves value unchanged.
        if (col < m_defaults.size()) value = m_defaults[col];
    }

    bool finishOneLine() override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "getDataRowNum failed. colIndex is invalid!\n");
            return false;
        }
        // A single column cannot be uneven, so there is nothing to fill.
        if (m_cols.size() == 1) return true;
        int target = m_cols[0]->count();
        for (size_t i = 0; i < m_cols.size(); ++i) {
            IColumn* c = m_cols[i].get();
            int count = c->count();
            // This column is one row ahead, so a new row was begun after column 0 was judged. With
            // counts 2, 3, 2 the target rises from 2 to 3, and the second walk gives columns 0 and
            // 2 their defaults, ending at 3, 3, 3.
            if (count == target + 1) {
                DB_INFO(DB_LOG_TABLE, "col %d %s go back[%d, %d]\n", static_cast<int>(i),
                        c->name().c_str(), target, count);
                target = count;
                // The loop's increment wraps this to 0. The restart is needed because columns
                // already passed matched the old target and are now one short. It comes to an end,
                // as the target rises on each restart and cannot exceed the largest count.
                i = static_cast<size_t>(-1);  // restart the walk at column 0
                continue;
            }
            if (count == target) continue;
            // Exactly one value is missing. There is room for it, because all columns share one
            // capacity and the target is a count that some column has reached.
            if (count == target - 1) {
                if (!appendDefault(i))
                    DB_WARN(DB_LOG_TABLE, "append data failed[%d]\n", static_cast<int>(i));
                continue;
            }
            DB_ERR(DB_LOG_TABLE, "can not finish this line [%d %d][%d %s]\n", target, count,
                   static_cast<int>(i), c->name().c_str());
            // A gap of two or more rows cannot come from one unfinished line, so nothing is
            // guessed: counts 2 and 4 are refused.
            return false;
        }
        return true;
    }

    bool subTable(const std::vector<int>& cols, ITable*& dst, int rowBegin, int rowEnd,
                  int dstColBegin) override {
        if (m_cols.empty()) {
            DB_ERR(DB_LOG_TABLE, "table not valid can not subTable\n");
            return false;
        }
        if (cols.empty() || rowBegin < 0 || rowBegin > rowEnd || dstColBegin < 0) {
            DB_ERR(DB_LOG_TABLE, "input value is not correct, plase check\n");
            return false;
        }
        for (int index : cols) {
            if (index < 0 || static_cast<size_t>(index) >= m_cols.size()) {
                DB_ERR(DB_LOG_TABLE, "table not valid can not subTable\n");
                return false;
            }
        }
        // The bounds are tested against the capacity, not against the rows filled; copyTable later
        // cuts the range to what a source column holds.
        if (rowBegin >= m_rowNum || rowEnd >= m_rowNum) {
            DB_ERR(DB_LOG_TABLE, "input rowBegin[%d] or rowEnd[%d] should less than rowNum:%d\n",
                   rowBegin, rowEnd, m_rowNum);
            return false;
        }
        // The pair 0, 0 stands for the whole table, not for row 0 alone. In other cases rowEnd is
        // the last row copied, not the one after it.
        bool all = rowBegin == 0 && rowEnd == 0;
        if (dst != nullptr) {
            if (dst->getColNum() == -1) {
                DB_ERR(DB_LOG_TABLE, "plaeae setTableAttr first\n");
                return false;
            }
            int free = dst->getRowNum() - dst->getDataRowNum();
            DB_INFO(DB_LOG_TABLE, "can append %d row\n", free);
            if (dstColBegin + static_cast<int>(cols.size()) > dst->getColNum()) {
                DB_ERR(DB_LOG_TABLE, "subColBegin is too big\n");
                return false;
            }
            if (all) {
                int own = getDataRowNum();
                // Copies as many rows as both sides allow: 8 source rows and 5 free ones give n =
                // 5, passed on as rows 0 to 4. A source with uneven columns counts as having no
                // rows, and having nothing to copy is a success.
                int n = std::min(free, own < 0 ? 0 : own);
                if (n <= 0) return true;
                return copyTable(cols, dst, 0, n - 1, dstColBegin);
            }
            // The range holds one row more than the difference. Rows 2 to 5 are four rows with a
            // difference of 3, so 4 free rows are enough and 3 are not.
            if (rowEnd - rowBegin >= free) {
                DB_ERR(DB_LOG_TABLE, "rowEnd - rowBegin is bigger than the row can append\n");
                return false;
            }
            return copyTable(cols, dst, static_cast<uint32_t>(rowBegin), rowEnd, dstColBegin);
        }
        std::vector<ColCfg> infos(cols.size());
        for (size_t k = 0; k < cols.size(); ++k) {
            // Zeroing leaves the defaults and lengths empty. The new table takes over names and
            // kinds, but not the source's default values.
            std::memset(&infos[k], 0, sizeof(ColCfg));
            copyText(infos[k].name, m_cols[cols[k]]->name().c_str(), 64);
            // The storage kind is passed on as a declared type, so makeColumn has to map each
            // COL_KIND number back to the same column class. Keep this in mind when changing
            // either set of numbers.
            infos[k].type = static_cast<uint16_t>(m_cols[cols[k]]->getType());
        }
        // A full copy gets the source's capacity, even if fewer rows are filled; a range gets just
        // its own size, so rows 2 to 5 make a table of 4 rows.
        int rows = all ? m_rowNum : rowEnd - rowBegin + 1;
        ITable* made = createTable();
        if (made == nullptr) {
            DB_ERR(DB_LOG_TABLE, "create table failed\n");
            return false;
        }
        if (!made->setTableAttr(TableAttr{static_cast<uint32_t>(rows),
                                          static_cast<uint32_t>(cols.size()), infos.data()})) {
            // The new table has not reached dst yet, so it is destroyed here and dst stays null.
            destroyTable(made);
            return false;
        }
        if (all) {
            rowBegin = 0;
            rowEnd = rows - 1;
        }
        copyTable(cols, made, static_cast<uint32_t>(rowBegin), rowEnd, 0);
        // From here the caller owns the new table and has to pass it to destroyTable.
        dst = made;
        return true;
    }

private:
    // Copies the listed columns; rows past what a source column holds are not copied, so the copy
    // never reads outside the storage and never appends an unset text.
    bool copyTable(const std::vector<int>& cols, ITable* dst, uint32_t rowBegin, int rowEnd,
                   int dstColBegin) {
        for (size_t k = 0; k < cols.size(); ++k) {
            IColumn* src = m_cols[cols[k]].get();
            uint32_t dstCol = static_cast<uint32_t>(dstColBegin + static_cast<int>(k));
            // With 3 rows filled and rowEnd 5, last becomes 2. For an empty column it is -1, which
            // is why the next test compares signed numbers: as unsigned, -1 would be a huge row
            // index.
            int last = std::min(rowEnd, static_cast<int>(src->count()) - 1);
            if (last < static_cast<int>(rowBegin)) continue;
            uint32_t n = static_cast<uint32_t>(last) - rowBegin + 1;
            bool ok = true;
            switch (src->getType()) {
                case COL_KIND_INT:
                case COL_KIND_INT64:
                case COL_KIND_DOUBLE: {
                    // A block moves only between columns of one kind: the values of another
                    // have another width, and reading them as such runs past the storage.
                    const void* data = nullptr;
                    ok = dst->getColType(dstCol) == src->getType() &&
                         src->getDatas(rowBegin, data) && dst->appendDatas(dstCol, data, n);
                    break;
                }
                case COL_KIND_STRING:
                    // Text goes over row by row, as each string has its own storage. No kind check
                    // is needed, since a destination column of another kind refuses the text and
                    // ends the loop.
                    for (uint32_t r = rowBegin; ok && r <= static_cast<uint32_t>(last); ++r) {
                        const char* text = nullptr;
                        ok = src->getData(r, text) && dst->appendData(dstCol, text);
                    }
                    break;
                // Blob is the one kind left, so any new column kind needs its own case here or it
                // will be read as packets.
                default:
                    for (uint32_t r = rowBegin; ok && r <= static_cast<uint32_t>(last); ++r) {
                        CPacket packet;
                        ok = src->getData(r, packet) && dst->appendData(dstCol, packet);
                    }
                    break;
            }
            // A failure ends the copying of this column only; it is logged and the walk goes on
            // with the next one.
            if (!ok) DB_WARN(DB_LOG_TABLE, "append data failed\n");
        }
        return true;
    }

    bool appendDefault(size_t i) {
        IColumn* c = m_cols[i].get();
        const ColDefault& d = m_defaults[i];
        // The kind decides which member of the default is meaningful, and the cast picks the
        // appendData overload that this kind accepts.
        switch (c->getType()) {
            case COL_KIND_INT:
                return c->appendData(static_cast<int>(d.i));
            case COL_KIND_INT64:
                return c->appendData(static_cast<int64_t>(d.l));
            case COL_KIND_DOUBLE:
                return c->appendData(d.d);
            case COL_KIND_STRING:
                // A column without a text default passes null, which ColumnString stores as an
                // empty string.
                return c->appendData(d.s);
            default: {
                uint32_t length = d.b != nullptr ? m_defaultLengths[i] : 0;
                CPacket packet = makePacket(d.b, length);
                return c->appendData(packet);
            }
        }
    }

    IColumn* column(uint32_t col) const {
        // A table without a shape has no columns, so it gives null for any index, the same as an
        // index out of range.
        return col < m_cols.size() ? m_cols[col].get() : nullptr;
    }

    template <typename F>
    bool append(uint32_t col, F&& f) {
        IColumn* c = column(col);
        if (c == nullptr) {
            DB_ERR(DB_LOG_TABLE, "table not valid can not append\n");
            return false;
        }
        return f(c);
    }
    template <typename F>
    bool get(uint32_t col, F&& f) const {
        const IColumn* c = column(col);
        if (c == nullptr) {
            DB_ERR(DB_LOG_TABLE, "table not valid can not getData\n");
            return false;
        }
        return f(c);
    }

    void clear() {
        // The defaults are freed before the columns go, because only a column's kind tells whether
        // its slot holds an allocated pointer. Both strdup and malloc results belong to free.
        for (size_t i = 0; i < m_cols.size() && i < m_defaults.size(); ++i) {
            int kind = m_cols[i]->getType();
            if (kind == COL_KIND_STRING) std::free(const_cast<char*>(m_defaults[i].s));
            if (kind == COL_KIND_BLOB) std::free(const_cast<void*>(m_defaults[i].b));
        }
        m_cols.clear();
        m_defaults.clear();
        m_defaultLengths.clear();
        m_rowNum = 0;
    }

    std::vector<std::unique_ptr<IColumn>> m_cols;
    int m_rowNum = 0;
    uint32_t m_id = 0;
    // Runs parallel to m_cols, like m_defaultLengths. Text and blob entries own their memory, so
    // copying this vector would lead to a double free.
    std::vector<ColDefault> m_defaults;
    std::vector<uint32_t> m_defaultLengths;
};

}  // namespace

// CTable does not override these four, so calls on its tables end here. As 0 alone carries no
// error, the caller has to read the last error.
int ITable::reserved1() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int ITable::reserved2() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int ITable::reserved3() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int ITable::reserved4() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}

ITable* createTable() {
    // With nothrow, a failed allocation of the object gives null, which subTable tests for. A
    // table that found no free id is still returned.
    ITable* table = new (std::nothrow) CTable();
    if (table == nullptr) DB_WARN(DB_LOG_TABLE, "createTable failed\n");
    return table;
}

void destroyTable(ITable* table) {
    // Deleting null does nothing, and the virtual destructor frees the columns and gives the id
    // back.
    delete table;
}

size_t liveTableCount() {
    TableRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Takes off the reserved 0. Tables that were left without an id are not in the set and so not
    // counted.
    return r.ids.size() - 1;
}

bool tableExists(uint32_t id) {
    // Id 0 is in the set but belongs to no table, so it has to be turned away before the lookup.
    if (id == 0) return false;
    TableRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The answer holds only while the lock is held; another thread may destroy the table right
    // after, so it does not make a stored pointer usable.
    return r.ids.count(id) != 0;
}

}  // namespace Zorvan::Database
