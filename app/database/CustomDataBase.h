// The typed database "Custom": one table whose columns, constraints and indexes a JSON schema
// describes; rows are written and read as JSON objects, conditions are JSON documents.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/database/CompatDataBase.h"
#include "app/database/DBConfig.h"

namespace Zorvan::Database {

class CCustomDataBase : public ICompatDataBase {
public:
    explicit CCustomDataBase(const char* path);
    ~CCustomDataBase() override;

    bool start(const Json::Value& cfg) override;
    bool insert(const Json::Value& record) override;
    bool update(const Json::Value& cond, const Json::Value& values) override;
    bool remove(const Json::Value& cond) override;
    bool removeAll() override;
    bool replaceAll(const Json::Value& records, Json::Value& keys) override;
    bool SetQueryInfo(const Json::Value& query, CompatQueryInfo& info) override;
    bool insert(const Json::Value& record, Json::Value& out) override;
    bool syncUpdate(const Json::Value& cond, const Json::Value& values) override {
        return update(cond, values);
    }
    bool syncRemove(const Json::Value& cond) override { return remove(cond); }
    bool flush() override;
    const char* getDbType() override { return "Custom"; }
    bool getDataOneRow(Json::Value& out, ITable* result, int row) override;
    int collect(const char* column, Json::Value& out, CompatQueryInfo& info) override;

    // A value bound to one "?" of a condition.
    struct Bound {
        int type;  // 2, 3, 4 or 5
        int64_t i = 0;
        double d = 0;
        std::string s;
        std::vector<uint8_t> b;
    };
    // The condition text of a JSON condition. Values from the document are bound, column names
    // come from the schema only. False (nothing to run) for a condition with a member that is no
    // schema column nor a known control, a free SQL term, or a term that cannot be built.
    bool SwitchCondition(const Json::Value& cond, std::vector<Bound>& values, std::string& out);

    static bool checkConfigValid(const Json::Value& cfg);
    static int getColType(const std::string& type, const std::string& column);
    static uint16_t getcolattr(const Json::Value& constraints);
    void fileNameConvert(Json::Value& cfg);
    std::string getLastFile(const std::string& path, const Json::Value& cfg);
    bool loadDBConfig(const Json::Value& cfg, DBCfg& out);

private:
    static void timerProc(void* self);
    int writeDB();
    bool setNormalValue(ITable* table, uint32_t col, const std::string& name,
                        const Json::Value& value);
    bool setDefaultValue(ITable* table, uint32_t col, int type);
    // Appends one record to the row set (columns of the write buffer); missing members take
    // defaults.
    void appendRecord(ITable* table, const Json::Value& record);
    // Inserts records[begin, end) through the row set inside the open transaction; ids[i] > 0 for
    // a record that went in. False when the transaction cannot go on.
    bool insertRows(ITable* rows, const Json::Value& records, Json::ArrayIndex begin,
                    Json::ArrayIndex end, std::vector<int64_t>& ids);
    Json::Value toJson(ITable* table, uint32_t col, uint32_t row, const std::string& name);
    bool bindValue(const std::string& column, const Json::Value& value, Bound& out);
    ITable* boundTable(const std::vector<Bound>& values);

    std::map<std::string, std::string> m_textTypes;
    std::string m_tableName;
    std::string m_idColumn;
    int m_maxItems = 0;
    std::map<std::string, int16_t> m_colTypes;
    Json::Value m_keptCfg;
    std::map<std::string, std::string> m_aliases;
    std::mutex m_aliasMutex;
    int16_t m_syncPeriod = 1;
    int16_t m_tick = 0;
    int m_insertCount = 64;
    int64_t m_lastId = -1;
    std::vector<ColCfg> m_cols;
    std::vector<ColCfg> m_rowCols;  // the columns of a written row (the key column left out)
    std::vector<IndexCfg> m_indexes;
};

}  // namespace Zorvan::Database
