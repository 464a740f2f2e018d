// The databases of the statistics lines on the camera's flash, one family: every statistics
// store (distribution, flow, face flow, people counting) opens, retries and closes its databases
// through CStatDatabase. Opening makes the folder when it is missing and needs it readable and
// writable; a database that cannot be opened for want of space (under 1 MiB free) says so once
// and is opened again at its line's next period, once space has come back; any other failure
// leaves it closed; the store's end closes it. What differs is the kind (a typed table of the
// database library, CStatTable, or a "Custom" database of a JSON configuration,
// CStatJsonDatabase) and the lines' own log texts, which are hooks.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "app/analyser/DataBase.h"
#include "app/database/DBConfig.h"
#include "app/database/IDBHelper.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace Database {
class ITable;
}
namespace Intelli {

class CStatDatabase {
public:
    // The store's own lines of the folder step; each may be empty.
    struct FolderTexts {
        std::function<void()> opening;                           // each time it is opened
        std::function<void(const std::string& dir)> madeFolder;  // it was missing and is made
        std::function<void(const std::string& dir)> noAccess;    // not readable and writable
        std::function<void(const std::string& dir)> usable;
    };

    virtual ~CStatDatabase() = default;
    CStatDatabase(const CStatDatabase&) = delete;
    CStatDatabase& operator=(const CStatDatabase&) = delete;

    // Opens the database unless it is open; false when it could not be opened.
    bool open();
    bool isOpen() const { return created(); }
    // Closes it (a later open opens it again).
    void close();

    const std::string& directory() const { return m_directory; }
    const std::string& fileName() const { return m_fileName; }
    std::string path() const { return m_directory + "/" + m_fileName; }

protected:
    // label: what the database is.
    CStatDatabase(std::string label, FolderTexts texts);
    // Where the database lies (a camera directory and a file in it).
    void setTarget(std::string directory, std::string fileName);

    // The kind's opening of path (the camera path), under the family's opening lock; true when
    // the database can be used.
    virtual bool create(const std::string& path) = 0;
    virtual bool created() const = 0;
    virtual void release() = 0;

private:
    bool folderReady() const;

    std::string m_label;
    FolderTexts m_texts;
    std::string m_directory;
    std::string m_fileName;
    std::mutex m_openMutex;
};

// A typed table of the database library: one database file with one table of columns (column 0
// the row id), opened with a configuration record; its row sets of inserts and reads are made
// once and kept. Row lines name it by its row label.
class CStatTable : public CStatDatabase {
public:
    struct Spec {
        const char* label;     // in the retry lines
        const char* rowLabel;  // in the row lines ("5M", "1H", the table's name)
        std::string directory;
        std::string fileName;
        const char* tableName;
        std::vector<Database::ColCfg> columns;
        // The configuration record's settings (its path and main table are the database's).
        Database::DBCfg settings;
        FolderTexts folder;
        // The opening's failure lines (a format with the result code, the helper's without).
        const char* noHelper;
        const char* setDBCfgFailed;
        const char* setTableCfgFailed;
        const char* startFailed;
        // The store's own lines of a read: its row set made on first use, a read without a
        // database (null: none).
        const char* readTableMade = nullptr;
        const char* readWithoutDatabase = nullptr;
    };
    // Writes the columns 1..n-1 of one row into the insert row set; false when one failed.
    typedef std::function<bool(Database::ITable& row)> Fill;
    // Reads row r of the read row set (all columns).
    typedef std::function<void(const Database::ITable& rows, uint32_t r)> Read;

    explicit CStatTable(Spec spec);
    ~CStatTable() override;

    // False when the row was not stored (worn flash, no database, refused insert). The row
    // holds the columns 1..columns (0: every column after the row id).
    bool insert(const Fill& fill, int64_t& rowId, unsigned columns = 0);
    // One value of a column expression over the rows meeting the condition, its '?' bound to
    // the one row of values (null: none); false when it could not be read.
    bool queryCount(const char* expression, const char* condition, int64_t& value,
                    Database::ITable* values);
    // Rows read (at most n, each handed to read), -1 when no row set could be made.
    int query(const char* tableName, const char* condition, Database::ITable* values, int n,
              const Read& read);
    // Deleted rows (below 1 when none, -1 without database).
    int remove(const char* condition, Database::ITable* values);
    // The rows of a channel whose text column equals name (bound, never spliced).
    int removeByName(int channel, const char* column, const char* name);
    // The rows of a channel; every row.
    int removeChannel(int channel);
    int removeAll();
    // An operation of the table's own on the open database, under its lock; false when the
    // database is not open.
    bool with(const std::function<bool(Database::IDBHelper& db)>& operation);

    const char* tableName() const { return m_spec.tableName; }
    const std::vector<Database::ColCfg>& columns() const { return m_spec.columns; }

protected:
    bool create(const std::string& path) override;
    bool created() const override;
    void release() override;

private:
    Database::ITable* makeRowTable(unsigned n, unsigned start, uint32_t rows) const;

    Spec m_spec;
    mutable std::mutex m_mutex;
    Component::TComPtr<Database::IDBHelper> m_db;
    Database::ITable* m_insertTable = nullptr;
    unsigned m_insertColumns = 0;
    Database::ITable* m_readTable = nullptr;
    uint32_t m_readRoom = 0;
};

// A "Custom" database of a JSON configuration, driven with JSON documents through the
// application's database base (IDataBase). It counts as open once the database library has
// started it. Closing stops it, unless the database is shared by several objects of a line
// (stopAtClose false): then only this object's handle goes.
class CStatJsonDatabase : public CStatDatabase, public IDataBase {
public:
    CStatJsonDatabase(std::string label, FolderTexts texts = FolderTexts(),
                      bool stopAtClose = true);
    ~CStatJsonDatabase() override;

    using CStatDatabase::open;
    // Opens the file of a camera directory with the configuration; true when already open.
    bool open(const std::string& directory, const std::string& fileName, const Json::Value& config);
    // Writes the rows the database still buffers.
    bool flush();
    // The database handle for operations IDataBase has none of; empty while closed.
    Component::TComPtr<Database::IDatabaseHelper> helper() const;

protected:
    bool create(const std::string& path) override;
    bool created() const override;
    void release() override;

private:
    Json::Value m_config;
    bool m_stopAtClose;
};

}  // namespace Intelli
}  // namespace Zorvan
