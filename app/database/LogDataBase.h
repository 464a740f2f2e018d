// The typed database "Log": log records with time, type, user, device, level and a JSON detail,
// cached in batches of 32, written every 5 seconds and trimmed to their configured share per level.
#pragma once

#include <string>
#include <vector>

#include "app/database/CompatDataBase.h"

namespace Zorvan::Database {

class CLogDataBase : public ICompatDataBase {
public:
    explicit CLogDataBase(const char* path);
    ~CLogDataBase() override;

    bool start(const Json::Value& cfg) override;
    bool insert(const Json::Value& record) override;
    bool remove(const Json::Value& cond) override;
    bool removeAll() override;
    bool SetQueryInfo(const Json::Value& cond, CompatQueryInfo& info) override;
    bool flush() override;
    const char* getDbType() override { return "Log"; }
    bool getDataOneRow(Json::Value& out, ITable* result, int row) override;

    // The SQL condition of a JSON condition; texts from the document go into values (bound to
    // the "?" places in order), never into the text itself.
    std::string SwitchCondition(const Json::Value& cond, std::vector<std::string>& values);
    void writeLog(bool trim);
    void compatProcess();

    struct LevelRule {
        int low;
        int high;
        int kept;
    };
    const std::vector<LevelRule>& rules() const { return m_rules; }

private:
    static void timerProc(void* self);

    std::vector<LevelRule> m_rules;
    int m_queryLimit = 0;
    ITable* m_limitValues = nullptr;
    std::string m_limitCond;
    std::string m_mainPath;
};

// One row of text values for the "?" places of a condition (null when there are none).
ITable* makeCondValues(const std::vector<std::string>& values);

}  // namespace Zorvan::Database
