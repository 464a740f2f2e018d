// Keeps one started database within its limits: row-limit passes, vacuum on a period or on one
// hour of the week, and weekly removal of parent rows that no child row references any more.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace Zorvan::Database {

class CDataOperator;
class CRelationHelper;

struct DBLimitCfg {
    char mainPath[128];
    char backPath[128];
    char mainTable[32];
    char overWriteCol[32];
    uint32_t mainSize;
    uint32_t backSize;
    uint64_t rowLimit;
    uint8_t limitTime;
    uint8_t vacuumTime;
    uint8_t maintainDay : 3;
    uint8_t maintainHour : 4;
    uint16_t overWrite;
    uint8_t overWriteDes : 1;
};

class CDBManager {
public:
    explicit CDBManager(const char* path);

    int setDBLimit(const DBLimitCfg* cfg);
    int createMaintainCond();
    int onThread();
    int onThreadForLimit();
    int maintain();
    int vacuumNow();

    // For tests of the schedule: the tick counter normally starts at a random value.
    void setTickCount(uint32_t n) { m_tick = n; }
    const std::list<std::string>& maintainTables() const { return m_maintainTables; }
    const std::list<std::string>& maintainConds() const { return m_maintainConds; }

private:
    DBLimitCfg m_cfg{};
    std::string m_cond;
    std::string m_path;
    CDataOperator* m_operator;
    CRelationHelper* m_relation;
    std::list<std::string> m_maintainTables;
    std::list<std::string> m_maintainConds;
    uint32_t m_tick;
    uint32_t m_position = 0;
};

}  // namespace Zorvan::Database
